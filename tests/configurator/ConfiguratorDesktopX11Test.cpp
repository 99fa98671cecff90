// The real program on a desktop of the test's own: shown at the desktop's
// scale (twice as large at 200 %, half as large again at 150 %, its text
// with it), and opening where it closed under a real window manager, at
// 100 % and 200 %.
#include "tests/configurator/ConfiguratorX11Fixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

using namespace configuratortest;

namespace {

class ConfiguratorOnADesktop : public ConfiguratorX11 {
protected:
    // Room for the window at 200 % where the form places it.
    ConfiguratorOnADesktop() { screen_ = "2048x1536x24"; }
    void TearDown() override
    {
        Stop();
        if (wm_ > 0) {
            ::kill(wm_, SIGTERM);
            ::waitpid(wm_, nullptr, 0);
        }
        ConfiguratorX11::TearDown();
    }

    // Ends the running program the way a desktop asks it to.
    void Stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (WaitExit(30s) < 0) {
            ::kill(pid_, SIGKILL);
            WaitExit(30s);
        }
    }

    // Openbox with its own settings, there once it announces itself.
    void StartWindowManager()
    {
        wm_ = ::fork();
        if (wm_ == 0) {
            ::setenv("DISPLAY", server_.Name().c_str(), 1);
            ::setenv("HOME", private_.File("home").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", private_.File("config").c_str(), 1);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(WaitFor([&] { return RootWindows("_NET_SUPPORTING_WM_CHECK").size() == 1; }, 30s))
            << "openbox did not start (the openbox package is in scripts/packages.txt)";
    }

    std::vector<Window> RootWindows(const char* property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Window> out;
        if (XGetWindowProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, property, False), 0, 1024, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        if (data) XFree(data);
        return out;
    }

    // The program's window as the window manager lists it (inside its frame).
    Window FindClient()
    {
        Window found = 0;
        WaitFor([&] {
            for (Window w : RootWindows("_NET_CLIENT_LIST")) {
                XWindowAttributes wa{};
                if (Cardinal(w, "_NET_WM_PID") == pid_ && XGetWindowAttributes(dpy_, w, &wa) && wa.map_state == IsViewable)
                    found = w;
            }
            return found != 0;
        }, 60s);
        return found;
    }

    // Where a window settles once the window manager has placed it.
    Geometry Settled(Window w)
    {
        Geometry last = GeometryOf(w);
        int same = 0;
        WaitFor([&] {
            const Geometry now = GeometryOf(w);
            same = now.x == last.x && now.y == last.y && now.width == last.width ? same + 1 : 0;
            last = now;
            return same >= 10;
        }, 10s);
        return last;
    }

    // The red tray status, once the first tick has drawn it.
    Area RedStatus(Window w)
    {
        Area red;
        WaitFor([&] { return (red = Find(w, Reddish)).count > 20; }, 30s);
        return red;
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

    pid_t wm_ = -1;
};

TEST_F(ConfiguratorOnADesktop, AScaledDesktopShowsTheWindowAndItsTextScaled)
{
    Start();
    Window w = FindWindow();
    ASSERT_NE(w, 0u);
    const Geometry plain = GeometryOf(w);
    const Area red = RedStatus(w);
    ASSERT_GT(red.count, 20);
    Stop();

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> environment;
        const char* resources;
        double factor;
    };
    const Case cases[] = {{"GDK_SCALE=2", {{"GDK_SCALE", "2"}}, nullptr, 2.0},
                          {"Xft.dpi 192", {}, "Xft.dpi:\t192\n", 2.0},
                          {"Xft.dpi 144", {}, "Xft.dpi:\t144\n", 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.resources)
            XChangeProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.resources), static_cast<int>(std::strlen(c.resources)));
        else
            XDeleteProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER);
        XSync(dpy_, False);
        environment_ = c.environment;
        Start();
        w = FindWindow();
        ASSERT_NE(w, 0u);
        const Geometry g = GeometryOf(w);
        EXPECT_EQ(g.width, std::lround((plain.x + plain.width) * c.factor) - std::lround(plain.x * c.factor));
        EXPECT_EQ(g.height, std::lround((plain.y + plain.height) * c.factor) - std::lround(plain.y * c.factor));
        EXPECT_EQ(g.x, std::lround(plain.x * c.factor));
        const Area scaled = RedStatus(w);
        const int width = red.right - red.left, height = red.bottom - red.top;
        EXPECT_NEAR(scaled.right - scaled.left, width * c.factor, 2.0) << "the status text's width";
        EXPECT_NEAR(scaled.bottom - scaled.top, height * c.factor, 2.0) << "the status text's height";
        std::cout << c.what << ": window " << g.width << " x " << g.height << " (" << plain.width << " x " << plain.height
                  << " unscaled), status text " << scaled.right - scaled.left << " x " << scaled.bottom - scaled.top
                  << " (" << width << " x " << height << ")\n";
        Stop();
    }
    XDeleteProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER);
    XSync(dpy_, False);
}

// The labels under the Log page are drawn anew at every tick over their
// background, not over what they drew before (which would darken them),
// while the page follows a growing log.
TEST_F(ConfiguratorOnADesktop, TheLabelsUnderTheLogPageKeepTheirLookTickAfterTick)
{
    Start();
    const Window w = FindWindow();
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(ClickTab(w, 2)) << "the Log page did not open";
    const Area labels{0, 236, 300, 270, 1};
    std::vector<unsigned long> first;
    ASSERT_TRUE(WaitFor([&] { return Find(w, Reddish, labels).count > 20; }, 30s)) << "no tray status under the page";
    std::this_thread::sleep_for(1500ms);
    first = Pixels(w, labels);
    // The tray writing its log meanwhile: the page reloads and scrolls.
    for (int line = 0; line < 24; ++line) {
        std::ofstream(folder_.File("Quelvo.log"), std::ios::app) << "Lowered burner.exe to Idle " << line << "\n";
        std::this_thread::sleep_for(150ms);
    }
    std::this_thread::sleep_for(1500ms);
    const std::vector<unsigned long> later = Pixels(w, labels);
    ASSERT_EQ(later.size(), first.size());
    int darker = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (later[i] != first[i]) ++darker;
    EXPECT_EQ(darker, 0) << "pixels that changed after three more ticks";
}

TEST_F(ConfiguratorOnADesktop, TheWindowOpensWhereItClosedUnderAWindowManager)
{
    StartWindowManager();
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        environment_ = {{"QUELVO_SCALE", scale}};
        Start();
        Window w = FindClient();
        ASSERT_NE(w, 0u) << "no window listed by the window manager";
        const Geometry first = Settled(w);
        Stop();  // closing saves the place
        const std::string saved = TempFolder::Read(folder_.File("Quelvo.ini"));
        for (int run = 0; run < 2; ++run) {
            Start();
            w = FindClient();
            ASSERT_NE(w, 0u);
            const Geometry again = Settled(w);
            EXPECT_EQ(again.x, first.x) << "reopened " << run + 1 << " times";
            EXPECT_EQ(again.y, first.y) << "reopened " << run + 1 << " times";
            Stop();
        }
        EXPECT_EQ(TempFolder::Read(folder_.File("Quelvo.ini")), saved) << "the saved place stays";
    }
}

}  // namespace
