// The real program on a desktop of the test's own: shown at the desktop's
// scale (twice as large at 200 %, half as large again at 150 %, its text
// with it), and at 100 % and 200 %: captions whole, labels and focus cues
// that leave nothing behind, opening where it closed under a real window
// manager.
#include "tests/configurator/ConfiguratorX11Fixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

using namespace configuratortest;

namespace {

// The Configuration page's check boxes, in the form's pixels: the group's 4
// plus the box's own place.
struct CheckBoxPlace {
    const char* caption;
    int left, right;
};
constexpr CheckBoxPlace kCheckBoxes[] = {{"Start with Windows", 4 + 178, 4 + 178 + 124},
                                         {"Log File", 4 + 304, 4 + 304 + 66},
                                         {"Show Balloon Tips", 4 + 372, 4 + 372 + 120}};

class ConfiguratorOnADesktop : public ConfiguratorX11 {
protected:
    // Room for the window at 200 % where the form places it.
    ConfiguratorOnADesktop() { screen_ = "2048x1536x24"; }

    // The program on a desktop scaled by the given factor, and its window.
    Window StartAt(int scale)
    {
        environment_ = {{"QUELVO_SCALE", std::to_string(scale)}};
        AtTheDesignSize();
        Start();
        return FindWindow();
    }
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

    // The tab row's extent at a scale (as the fixture's Tabs finds it at
    // 100 %): the same whatever the tray status, which another test's tray
    // running beside this one may turn.
    Area TabRow(Window w, double factor = 1.0)
    {
        const int rowHeight = static_cast<int>(24 * factor), widestGap = static_cast<int>(8 * factor);
        std::vector<Area> tabs;
        WaitFor([&] {
            const Geometry g = GeometryOf(w);
            const std::vector<unsigned long> row = Pixels(w, Area{0, 0, g.width, rowHeight, 1});
            const unsigned long face = row[static_cast<std::size_t>(rowHeight / 2 * g.width + g.width - 12)];
            tabs.clear();
            for (int x = 0; x < g.width; ++x) {
                bool marked = false;
                for (int y = 0; y < rowHeight && !marked; ++y) marked = row[static_cast<std::size_t>(y * g.width + x)] != face;
                if (!marked) continue;
                if (tabs.empty() || x - tabs.back().right >= widestGap) tabs.push_back({x, 0, x, rowHeight, 0});
                tabs.back().right = x + 1;
            }
            return tabs.size() == 3;
        }, 30s);
        return tabs.size() == 3 ? Area{tabs.front().left, 0, tabs.back().right, rowHeight, 3} : Area{};
    }

    // What the server shows of a part of a window as the raw bytes of its
    // image: quick to read and compare.
    std::string Raw(Window w, const Area& part)
    {
        XImage* image = XGetImage(dpy_, w, part.left, part.top, static_cast<unsigned>(part.right - part.left),
                                  static_cast<unsigned>(part.bottom - part.top), AllPlanes, ZPixmap);
        if (!image) return {};
        std::string bytes(image->data, static_cast<std::size_t>(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return bytes;
    }

    // A part of a window once it has stopped changing: the same in a few
    // reads in a row, 20 ms apart (what a paint in progress never is). A
    // page paints its controls one by one and a loaded machine may pause
    // between them, so what a later look is judged against waits longer.
    std::string Steady(Window w, const Area& part, int reads = 3)
    {
        std::string last = Raw(w, part);
        int same = 0;
        WaitFor([&] {
            std::string now = Raw(w, part);
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            return same >= reads;
        }, 10s);
        return last;
    }

    // For a report: how many pixels of a part differ now from a raw read of
    // it, and the box, in window pixels, around them.
    std::string Changed(const std::string& before, Window w, const Area& part)
    {
        const std::string now = Steady(w, part);
        Area box;
        const int height = part.bottom - part.top;
        if (now.size() != before.size() || height <= 0) return "a read of another size";
        const std::size_t line = now.size() / static_cast<std::size_t>(height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < part.right - part.left; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x) * 4;
                if (now.compare(at, 4, before, at, 4) == 0) continue;
                const int px = part.left + x, py = part.top + y;
                box = {std::min(box.left, px), std::min(box.top, py), std::max(box.right, px + 1),
                       std::max(box.bottom, py + 1), box.count + 1};
            }
        if (box.count == 0) return "none";
        return std::to_string(box.count) + " pixels in " + std::to_string(box.left) + "," + std::to_string(box.top) +
               ".." + std::to_string(box.right) + "," + std::to_string(box.bottom);
    }

    // Waits for a tick of the program's: a line added to the log shows on
    // the Log page, which reloads the log once a tick.
    bool LogTick(Window w, const Area& logView, int line)
    {
        const std::string before = Raw(w, logView);
        std::ofstream(folder_.File("Quelvo.log"), std::ios::app) << "Lowered burner.exe to Idle " << line << "\n";
        return WaitFor([&] { return Raw(w, logView) != before; }, 30s);
    }

    static void ExpectSame(const std::vector<unsigned long>& before, const std::vector<unsigned long>& after,
                           const char* when)
    {
        ASSERT_EQ(after.size(), before.size());
        int changed = 0;
        for (std::size_t i = 0; i < before.size(); ++i) changed += after[i] != before[i] ? 1 : 0;
        EXPECT_EQ(changed, 0) << "pixels of the labels that changed " << when;
    }

    // A window of the program's shown over its main window: a dropped list.
    Window Popup(Window main)
    {
        Window root = 0, parent = 0, *children = nullptr, found = 0;
        unsigned count = 0;
        XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes wa{};
            if (children[i] != main && Cardinal(children[i], "_NET_WM_PID") == pid_ &&
                XGetWindowAttributes(dpy_, children[i], &wa) && wa.map_state == IsViewable)
                found = children[i];
        }
        if (children) XFree(children);
        return found;
    }

    static bool Dark(unsigned long c)
    {
        return ((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF) < 0x60 * 10;
    }

    // The inactive-caption grey of the hint labels.
    static bool Greyish(unsigned long c)
    {
        const long r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return std::abs(r - g) < 24 && std::abs(g - b) < 24 && r > 0x60 && r < 0xC0;
    }

    pid_t wm_ = -1;
};

TEST_F(ConfiguratorOnADesktop, AScaledDesktopShowsTheWindowAndItsTextScaled)
{
    Start();
    Window w = FindWindow();
    ASSERT_NE(w, 0u);
    const Geometry plain = GeometryOf(w);
    const Area tabs = TabRow(w);
    ASSERT_EQ(tabs.count, 3) << "the three page tabs";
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
        // The tabs' captions and boxes, from the first tab's left edge to the last one's right.
        const Area scaled = TabRow(w, c.factor);
        const int width = tabs.right - tabs.left;
        EXPECT_NEAR(scaled.left, tabs.left * c.factor, 2.0) << "where the tabs start";
        EXPECT_NEAR(scaled.right - scaled.left, width * c.factor, 2.0) << "the tab row's width";
        // The captions are drawn at the screen's resolution: at 200 % glyph
        // edges fall between the two device pixels of a pixel of the
        // program's, which a 2 x 2 enlargement never shows.
        const std::vector<unsigned long> row = Pixels(w, scaled);
        const int rowWidth = scaled.right - scaled.left;
        int inside = 0;
        for (int y = 0; y < scaled.bottom - scaled.top; ++y)
            for (int x = 1; x < rowWidth; ++x) {
                const unsigned long p = row[static_cast<std::size_t>(y * rowWidth + x)];
                if ((scaled.left + x) % 2 == 1 && p != row[static_cast<std::size_t>(y * rowWidth + x - 1)]) ++inside;
            }
        if (c.factor == 2.0) {
            EXPECT_GT(inside, 40) << "glyph edges inside the device blocks of the program's pixels";
        }
        std::cout << c.what << ": window " << g.width << " x " << g.height << " (" << plain.width << " x " << plain.height
                  << " unscaled), tab row " << scaled.right - scaled.left << " (" << width << ")\n";
        Stop();
    }
    XDeleteProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER);
    XSync(dpy_, False);
}

// The labels under the Log page are drawn anew at every tick over their
// background, not over what they drew before (which would darken them and
// make them look bold), while the page follows a growing log and when the
// user leaves the page and comes back; at 100 % and 200 %.
TEST_F(ConfiguratorOnADesktop, TheLabelsUnderTheLogPageKeepTheirLookTickAfterTick)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Window w = StartAt(scale);
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(ClickTab(w, 2)) << "the Log page did not open";
        // "Double-click on status to toggle." (the status beside "Quelvo Tray:"
        // follows any tray that runs, another test's too).
        const Area labels{0, 254 * scale, 300 * scale, 270 * scale, 1};
        ASSERT_TRUE(WaitFor([&] { return Find(w, Greyish, labels).count > 20 * scale; }, 30s))
            << "no label under the page";
        const Area logView{4 * scale, 30 * scale, 300 * scale, 230 * scale, 1};
        int line = 0;
        ASSERT_TRUE(LogTick(w, logView, line++)) << "the Log page shows no new line";
        Steady(w, labels);
        const std::vector<unsigned long> first = Pixels(w, labels);
        // The tray writing its log meanwhile: the page reloads, and scrolls
        // once the lines fill it.
        for (int tick = 0; tick < 3; ++tick) {
            for (int more = 0; more < 7; ++more)
                std::ofstream(folder_.File("Quelvo.log"), std::ios::app) << "Lowered burner.exe to Idle " << line++ << "\n";
            ASSERT_TRUE(LogTick(w, logView, line++)) << "no tick " << tick + 1;
        }
        ExpectSame(first, Pixels(w, labels), "after three more ticks");
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(ClickTab(w, 0)) << "the Processes page did not open";
            ASSERT_TRUE(ClickTab(w, 2)) << "the Log page did not open again";
        }
        ASSERT_TRUE(LogTick(w, logView, line++)) << "no tick after coming back";
        ExpectSame(first, Pixels(w, labels), "after leaving the page and coming back twice");
        Stop();
    }
}

// The check boxes' captions show whole at 100 % and at 200 % (text drawn
// at the screen's resolution): each ends inside its own box, clear of
// the box's right edge and so of the next control.
TEST_F(ConfiguratorOnADesktop, TheCheckBoxCaptionsEndInsideTheirBoxesAtEveryScale)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Window w = StartAt(scale);
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(ClickTab(w, 1)) << "the Configuration page did not open";
        for (const CheckBoxPlace& box : kCheckBoxes) {
            const Area area{box.left * scale, 41 * scale, box.right * scale, 56 * scale, 1};
            Area ink;
            ASSERT_TRUE(WaitFor([&] { return (ink = Find(w, Dark, area)).count > 20 * scale; }, 30s))
                << box.caption << " shows nothing";
            EXPECT_LE(ink.right, area.right - 2 * scale)
                << box.caption << " reaches its box's right edge: ink " << ink.left << ".." << ink.right << " in "
                << area.left << ".." << area.right;
        }
        Stop();
    }
}

// A rule cell's in-place editor draws its text in the font of the row it
// stands in: with its list dropped, the second rule's "Ignore" shows as
// large as the first one's, at 100 % and 200 %.
TEST_F(ConfiguratorOnADesktop, ACellsEditorDrawsInItsRowsFont)
{
    std::ofstream(folder_.File("Quelvo.ini")) << "[GuiConfig]\nWindow.Left=40\nWindow.Top=40\nWindow.Width=640\n"
                                                 "Window.Height=560\nActivePage=1\n"
                                                 "[Rules]\nRuleStrings=abc.exe?Ignore|hog.exe?Ignore\n";
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Window w = StartAt(scale);
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(WaitFor([&] { return Pressed(w, 1); }, 30s)) << "not on the Configuration page";
        // The rule column's text, left of its drop-down button, in the
        // first two rows of the rule list, within their grid lines (form
        // pixels; the dropped list starts below the second row).
        const Area first{419 * scale, 216 * scale, 600 * scale, 230 * scale, 1};
        const Area second{419 * scale, 233 * scale, 600 * scale, 247 * scale, 1};
        Area plain, edited;
        ASSERT_TRUE(WaitFor([&] { return (plain = Find(w, Dark, first)).count > 10 * scale; }, 30s)) << "no rule shown";
        Click(w, 609 * scale, 240 * scale);
        ASSERT_TRUE(WaitFor([&] { return Popup(w) != 0; }, 30s)) << "the cell's list did not drop";
        Steady(w, second);
        edited = Find(w, Dark, second);
        EXPECT_NEAR(edited.bottom - edited.top, plain.bottom - plain.top, scale) << "text height";
        EXPECT_NEAR(edited.right - edited.left, plain.right - plain.left, scale) << "text width";
        Stop();
    }
}

// Tab passing over the check boxes and the buttons leaves no dotted focus
// rectangle or default-button frame behind: once the focus has been on
// both rows and gone on, they look as before it came; at 100 % and 200 %.
TEST_F(ConfiguratorOnADesktop, TabOverTheConfigurationPageLeavesNoFocusCuesBehind)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Window w = StartAt(scale);
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(ClickTab(w, 1)) << "the Configuration page did not open";
        // "Start with Windows", "Log File", "Show Balloon Tips"; "Set
        // Defaults", "Help", "OK" (the default button), where the form has them.
        const Area boxes{180 * scale, 40 * scale, 490 * scale, 57 * scale, 1};
        const Area buttons{287 * scale, 237 * scale, 502 * scale, 264 * scale, 1};
        const Area window{0, 0, GeometryOf(w).width, GeometryOf(w).height, 1};
        // Before the first Tab: the three captions and the buttons drawn,
        // and both rows quiet for a second (the program may have opened on
        // this page, the tab already pressed, its first paints still to come).
        for (const CheckBoxPlace& box : kCheckBoxes) {
            const Area place{box.left * scale, 41 * scale, box.right * scale, 56 * scale, 1};
            ASSERT_TRUE(WaitFor([&] { return Find(w, Dark, place).count > 20 * scale; }, 30s)) << box.caption << " shows nothing";
        }
        ASSERT_TRUE(WaitFor([&] { return Find(w, Dark, buttons).count > 60 * scale; }, 30s)) << "no buttons shown";
        const std::string boxesBefore = Steady(w, boxes, 50), buttonsBefore = Steady(w, buttons, 50);
        int boxesFocused = 0, buttonsFocused = 0, presses = 0;
        bool clear = false;
        for (; !clear && presses < 40; ++presses) {
            // Each Tab moves the focus and its cue: the window changes (a
            // caret blinking in a field may come first), the two rows settle.
            const std::string before = Raw(w, window);
            Key(XK_Tab);
            WaitFor([&] { return Raw(w, window) != before; }, 1s);
            const bool boxesAsBefore = Steady(w, boxes) == boxesBefore;
            const bool buttonsAsBefore = Steady(w, buttons) == buttonsBefore;
            boxesFocused += boxesAsBefore ? 0 : 1;
            buttonsFocused += buttonsAsBefore ? 0 : 1;
            clear = boxesFocused > 0 && buttonsFocused > 0 && boxesAsBefore && buttonsAsBefore;
        }
        EXPECT_TRUE(clear) << "after " << presses << " Tabs: the check boxes showed the focus " << boxesFocused
                           << " times, the buttons " << buttonsFocused
                           << " times, and not both look as before; changed at the end: check boxes "
                           << Changed(boxesBefore, w, boxes) << ", buttons " << Changed(buttonsBefore, w, buttons);
        Stop();
    }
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
