#pragma once
// The real configuration program on a private X server of the test's own:
// started from elsewhere with a private runtime, configuration and home
// folder, its top-level window found by its process id, and what the
// server shows of it read back as pixels; clicks come through XTest.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/TempFolder.h"
#include "tests/common/live.h"
#include "tests/configurator/ExpectedSettings.h"
#include "tests/platform/windows/x11/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace configuratortest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using quelvo::test::live::WaitFor;

// A box in a window and how many pixels of a kind it holds.
struct Area {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

class ConfiguratorX11 : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server_.Start(&error, 60000, screen_)) << error;
        dpy_ = XOpenDisplay(server_.Name().c_str());
        ASSERT_NE(dpy_, nullptr);
        for (const char* sub : {"runtime", "config", "home"}) fs::create_directory(private_.File(sub));
        fs::permissions(private_.File("runtime"), fs::perms::owner_all);
        fs::copy_file(QUELVO_CONFIGURATOR, folder_.File("QuelvoConfigurator.exe"));
        fs::permissions(folder_.File("QuelvoConfigurator.exe"), fs::perms::owner_all);
    }
    void TearDown() override
    {
        // A tray the program started is not our child: asked first, so it
        // leaves as it should.
        for (const pid_t tray : Running("QuelvoTray.exe")) ::kill(tray, SIGTERM);
        if (!WaitFor([&] { return Running("QuelvoTray.exe").empty(); }, 10s))
            for (const pid_t tray : Running("QuelvoTray.exe")) ::kill(tray, SIGKILL);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (dpy_) XCloseDisplay(dpy_);
    }

    // The window at the size it was designed for, 520 x 320, as a user who
    // saved that size has it: for tests that look for the controls below
    // the pages where that size puts them. A settings file there stays.
    void AtTheDesignSize() const
    {
        if (!fs::exists(folder_.File("Quelvo.ini")))
            std::ofstream(folder_.File("Quelvo.ini")) << "[GuiConfig]\nWindow.Width=520\nWindow.Height=320\n";
    }

    void Start()
    {
        const std::string program = folder_.File("QuelvoConfigurator.exe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", server_.Name().c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", private_.File("runtime").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", private_.File("config").c_str(), 1);
            ::setenv("HOME", private_.File("home").c_str(), 1);
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            // The desktop's scale is the test's to choose.
            for (const char* name : {"QUELVO_SCALE", "GDK_SCALE", "QT_SCALE_FACTOR"}) ::unsetenv(name);
            for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
            // Started from elsewhere: the program finds its own folder.
            if (::chdir("/") != 0) ::_exit(126);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            if (!errorFile_.empty()) {
                const int errors = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ::dup2(errors, 2);
            }
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Exit status, or -1 when it runs on past the limit.
    int WaitExit(std::chrono::milliseconds limit)
    {
        int status = 0;
        if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    long Cardinal(Window w, const char* property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success && data && count == 1)
            value = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return value;
    }
    std::string Utf8(Window w, const char* property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 1024, False,
                               XInternAtom(dpy_, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
            data)
            value.assign(reinterpret_cast<char*>(data), count);
        if (data) XFree(data);
        return value;
    }
    // The program's mapped top-level window, by its process id; of that
    // title when one is given.
    Window FindWindow(const std::string& title = {}, std::chrono::milliseconds limit = 60s)
    {
        Window found = 0;
        WaitFor([&] {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count);
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes wa{};
                if (Cardinal(children[i], "_NET_WM_PID") == pid_ &&
                    (title.empty() || Utf8(children[i], "_NET_WM_NAME") == title) &&
                    XGetWindowAttributes(dpy_, children[i], &wa) && wa.map_state == IsViewable)
                    found = children[i];
            }
            if (children) XFree(children);
            return found != 0;
        }, limit);
        return found;
    }
    struct Geometry {
        int x, y, width, height;
    };
    Geometry GeometryOf(Window w)
    {
        XWindowAttributes wa{};
        XGetWindowAttributes(dpy_, w, &wa);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
        return {x, y, wa.width, wa.height};
    }
    unsigned long Pixel(Window w, int x, int y)
    {
        XImage* image = XGetImage(dpy_, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0ul;
        const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return p;
    }
    // The pixels of a part of a window, row by row.
    std::vector<unsigned long> Pixels(Window w, const Area& part)
    {
        std::vector<unsigned long> out;
        XImage* image = XGetImage(dpy_, w, part.left, part.top, static_cast<unsigned>(part.right - part.left),
                                  static_cast<unsigned>(part.bottom - part.top), AllPlanes, ZPixmap);
        if (!image) return out;
        for (int y = 0; y < part.bottom - part.top; ++y)
            for (int x = 0; x < part.right - part.left; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return out;
    }
    // Where a window shows a colour: the box around its pixels of it, within
    // a part of the window (all of it when empty). Text is drawn smoothed on
    // a real server, so a colour is told by its hue.
    Area Find(Window w, bool (*wanted)(unsigned long), const Area& within = Area{})
    {
        const Geometry g = GeometryOf(w);
        Area area;
        XImage* image = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height),
                                  AllPlanes, ZPixmap);
        if (!image) return area;
        const bool all = within.count == 0;
        for (int y = all ? 0 : within.top; y < (all ? g.height : std::min(g.height, within.bottom)); ++y)
            for (int x = all ? 0 : within.left; x < (all ? g.width : std::min(g.width, within.right)); ++x) {
                if (!wanted(XGetPixel(image, x, y) & 0xFFFFFF)) continue;
                area = {std::min(area.left, x), std::min(area.top, y), std::max(area.right, x + 1),
                        std::max(area.bottom, y + 1), area.count + 1};
            }
        XDestroyImage(image);
        return area;
    }
    static bool Reddish(unsigned long c)
    {
        const long r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r >= g + 0x80 && r >= b + 0x80;
    }
    static bool Greenish(unsigned long c)
    {
        const long r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return g >= r + 0x40 && g >= b + 0x40;
    }
    void DoubleClick(Window w, int x, int y)
    {
        const Geometry g = GeometryOf(w);
        XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), g.x + x, g.y + y, CurrentTime);
        for (int i = 0; i < 2; ++i) {
            XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
        }
        XFlush(dpy_);
    }
    // Processes running a program of the folder.
    std::vector<pid_t> Running(const std::string& name) const
    {
        return quelvo::test::live::ProcessesRunning(folder_.File(name));
    }
    void Click(Window w, int x, int y)
    {
        const Geometry g = GeometryOf(w);
        XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), g.x + x, g.y + y, CurrentTime);
        XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
        XFlush(dpy_);
    }
    void Key(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        XFlush(dpy_);
    }
    // A 32-bit property as the client library gives it (longs).
    std::vector<long> Longs(Window w, const char* property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 1 << 20, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success && data && format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        return out;
    }
    bool Viewable(Window w)
    {
        XWindowAttributes wa{};
        return XGetWindowAttributes(dpy_, w, &wa) && wa.map_state == IsViewable;
    }
    // The page tabs as the server shows them, left to right: the columns
    // of the tab row (above the pages' border) that hold anything but the
    // face colour, a label or a pressed tab's box, joined across gaps
    // narrower than the space that parts two tabs. Where the tabs really
    // are, whatever the fonts make of their widths.
    std::vector<Area> Tabs(Window w)
    {
        constexpr int kRowHeight = 24;
        constexpr int kWidestGapInATab = 8;
        const Geometry g = GeometryOf(w);
        XImage* image = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(g.width), kRowHeight, AllPlanes, ZPixmap);
        std::vector<Area> tabs;
        if (!image) return tabs;
        const unsigned long face = XGetPixel(image, g.width - 12, kRowHeight / 2) & 0xFFFFFF;
        for (int x = 0; x < g.width; ++x) {
            bool marked = false;
            for (int y = 0; y < kRowHeight && !marked; ++y) marked = (XGetPixel(image, x, y) & 0xFFFFFF) != face;
            if (!marked) continue;
            if (tabs.empty() || x - tabs.back().right >= kWidestGapInATab) tabs.push_back({x, 0, x, kRowHeight, 0});
            tabs.back().right = x + 1;
            ++tabs.back().count;
        }
        XDestroyImage(image);
        return tabs;
    }
    // Whether the server shows a tab pressed: its box all along its top.
    bool Pressed(Window w, std::size_t index)
    {
        const std::vector<Area> tabs = Tabs(w);
        if (tabs.size() <= index) return false;
        const unsigned long face = Pixel(w, GeometryOf(w).width - 12, 4);
        for (int x = tabs[index].left + 1; x + 1 < tabs[index].right; ++x)
            if (Pixel(w, x, 4) == face) return false;
        return true;
    }
    // Clicks a page's tab where the server shows it; whether it then
    // shows pressed, so that what follows sees that page.
    bool ClickTab(Window w, std::size_t index)
    {
        std::vector<Area> tabs;
        if (!WaitFor([&] { return (tabs = Tabs(w)).size() > index; }, 30s)) return false;
        Click(w, (tabs[index].left + tabs[index].right) / 2, tabs[index].bottom / 2);
        return WaitFor([&] { return Pressed(w, index); }, 30s);
    }

    std::string screen_ = "1024x768x24";  // the server's screen, chosen before SetUp
    x11test::XvfbServer server_;
    // Variables the next Start gives the program besides its private folders.
    std::vector<std::pair<std::string, std::string>> environment_;
    // Where the next Start sends the program's standard error; the test's own when empty.
    std::string errorFile_;
    Display* dpy_ = nullptr;
    TempFolder folder_;
    TempFolder private_;
    pid_t pid_ = -1;
};

}  // namespace configuratortest
