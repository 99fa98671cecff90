// What a user sees of the desktop's side of the programs, at 100 % and
// 200 %: a Help whose opener fails only after seconds still says so, Escape
// in the open dialog's file-type list closes only that list, the tray's
// icon fills a tall old-style tray, an error box shows its whole title, and
// the OK button's tick is enlarged along its edges rather than in blocks.
#include "tests/acceptance/Scenario.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace acceptance {
namespace {

// Thresholds nothing here reaches, so the tray lowers nothing on its own.
constexpr const char* kCalmTray = "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n";
// The title of the program's message boxes.
constexpr const char* kBoxTitle = "Quelvo Configuration GUI";

int Luma(Colour c)
{
    return (static_cast<int>((c >> 16) & 0xFF) * 3 + static_cast<int>((c >> 8) & 0xFF) * 6 + static_cast<int>(c & 0xFF)) /
           10;
}

// Whether two colours differ clearly in any channel.
bool Apart(Colour a, Colour b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 0x30) return true;
    return false;
}

class DesktopLooks : public Scenario, public testing::WithParamInterface<int> {
protected:
    DesktopLooks() { scale_ = GetParam(); }

    // The Help button below the pages.
    Point HelpButton() const { return FromBottomRight(368 + 32, 238 + 12); }

    // The window manager's frame around a client: the child of the root
    // that holds it.
    Window FrameOf(Window client) const
    {
        Display* dpy = desktop_.Connection();
        for (Window w = client;;) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return 0;
            if (children) XFree(children);
            if (parent == root || parent == 0) return w;
            w = parent;
        }
    }

    // Where the window manager writes a window's title: the widest window
    // of its frame above the client with nothing inside (its label, apart
    // from the icon and buttons of the title bar).
    Rect TitleLabel(Window client) const
    {
        Display* dpy = desktop_.Connection();
        const int top = desktop_.Geometry(client).top;
        Rect label;
        std::vector<std::pair<Window, int>> todo{{FrameOf(client), 0}};
        while (!todo.empty()) {
            const auto [w, depth] = todo.back();
            todo.pop_back();
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) continue;
            for (unsigned i = 0; i < count; ++i)
                if (depth < 3 && children[i] != client && desktop_.Mapped(children[i])) todo.push_back({children[i], depth + 1});
            if (children) XFree(children);
            const Rect r = desktop_.Geometry(w);
            if (count == 0 && depth > 0 && r.bottom <= top && r.Height() >= 8 && r.Width() > label.Width()) label = r;
        }
        return label;
    }

    // The width of the title's letters: from the first to the last column
    // of the label with ink (far from its row's background, which may run
    // in a gradient from top to bottom).
    int TitleInk(Window client) const
    {
        const Rect label = TitleLabel(client);
        if (label.Empty()) return 0;
        const Picture shot = desktop_.Grab(label);
        int first = label.right, last = label.left - 1;
        for (int y = label.top; y < label.bottom; ++y) {
            const int face = Luma(shot.Commonest({label.left, y, label.right, y + 1}));
            for (int x = label.left; x < label.right; ++x)
                if (std::abs(Luma(shot.At(x, y)) - face) > 0x40) first = std::min(first, x), last = std::max(last, x);
        }
        return last - first + 1;
    }

    // A window of the test's own with a title and room for it, shown until
    // it goes.
    class TitledWindow {
    public:
        TitledWindow(const Desktop& desktop, const std::string& title, int width) : dpy_(desktop.Connection())
        {
            window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, static_cast<unsigned>(width), 80, 0, 0,
                                          0xFFFFFF);
            XChangeProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_NAME", False),
                            XInternAtom(dpy_, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
            XMapWindow(dpy_, window_);
            XSync(dpy_, False);
        }
        ~TitledWindow()
        {
            XDestroyWindow(dpy_, window_);
            XSync(dpy_, False);
        }
        TitledWindow(const TitledWindow&) = delete;
        TitledWindow& operator=(const TitledWindow&) = delete;
        Window Id() const { return window_; }

    private:
        Display* dpy_;
        Window window_ = 0;
    };
};

// ---- a failure that comes late ------------------------------------------------------------

// The desktop's opener of a busy machine: it fails, but only after seconds.
constexpr const char* kLateFailingOpener = "#!/bin/sh\nsleep 4\nexit 4\n";

TEST_P(DesktopLooks, AHelpFileTheOpenerFailsOnlyLateIsToldInABox)
{
    Write("Quelvo.chm", "help");
    PutOnPath("xdg-open", kLateFailingOpener);
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    desktop_.Click(HelpButton());
    const Window box = WaitDialog();
    ASSERT_NE(box, 0u) << "no box says that the help file could not be opened";
    EXPECT_EQ(desktop_.Title(box), kBoxTitle);
    desktop_.Keys("Return");
    EXPECT_TRUE(WaitFor([&] { return !desktop_.Mapped(box); })) << "the box stays";
}

// ---- the open dialog's file-type list ------------------------------------------------------

TEST_P(DesktopLooks, EscapeInTheOpenDialogsTypeListClosesOnlyTheList)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    // The folder button beside the tool's path.
    desktop_.Click(At(323, 86));
    const Window dialog = WaitDialog();
    ASSERT_NE(dialog, 0u) << "no open dialog";
    // The list of file types below the name field, dropped by a click.
    const Rect inside = desktop_.Geometry(dialog);
    desktop_.Click(inside.At((10 + 150) * scale_, (248 + 10) * scale_));
    const Window list = WaitPopup();
    ASSERT_NE(list, 0u) << "the file types do not drop down";

    desktop_.Keys("Escape");
    EXPECT_TRUE(NoPopup()) << "Escape leaves the list dropped";
    EXPECT_TRUE(desktop_.Mapped(dialog)) << "Escape in the list closed the dialog";
    EXPECT_EQ(desktop_.FocusedWindow(), dialog);

    // A second Escape is the dialog's own.
    desktop_.Keys("Escape");
    EXPECT_TRUE(WaitFor([&] { return !desktop_.Mapped(dialog); })) << "Escape leaves the dialog open";
}

// ---- the icon in a tall old-style tray -------------------------------------------------------

// Windows below `top` that carry the embedding information of a docked icon.
void FindEmbedded(Display* dpy, Window top, std::vector<Window>& out)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, top, &root, &parent, &children, &count)) return;
    const Atom info = XInternAtom(dpy, "_XEMBED_INFO", False);
    for (unsigned i = 0; i < count; ++i) {
        int n = 0;
        Atom* props = XListProperties(dpy, children[i], &n);
        if (props && std::find(props, props + n, info) != props + n) out.push_back(children[i]);
        if (props) XFree(props);
        FindEmbedded(dpy, children[i], out);
    }
    if (children) XFree(children);
}

TEST_P(DesktopLooks, TheTraysIconFillsATallOldStyleTray)
{
    Write("Quelvo.ini", kCalmTray);
    // trayer 64 pixels high, as a user of a scaled screen makes it.
    const pid_t trayer = Spawn({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                "--height", "64", "--SetDockType", "true", "--SetPartialStrut", "false"},
                               {"DISPLAY=" + desktop_.DisplayName(), "HOME=" + folder_.File("home")}, "/",
                               folder_.File("output.log"));
    Display* dpy = desktop_.Connection();
    const Atom selection = XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False);
    ASSERT_TRUE(WaitFor([&] { return XGetSelectionOwner(dpy, selection) != None; })) << "trayer did not start";
    Start(kTray);

    std::vector<Window> icons;
    ASSERT_TRUE(WaitFor([&] {
        icons.clear();
        FindEmbedded(dpy, DefaultRootWindow(dpy), icons);
        return !icons.empty() && desktop_.Mapped(icons.front());
    })) << "no icon docks in trayer";
    // The picture's ink: what differs from the tray's background at the
    // icon's corner.
    Rect ink;
    Rect area;
    WaitFor([&] {
        area = desktop_.Geometry(icons.front());
        const Picture shot = desktop_.Grab(area);
        const Colour background = shot.At(area.left, area.top);
        ink = shot.Bounds([&](Colour c) { return Apart(c, background); }, area);
        return ink.Height() >= 40 && ink.Width() >= 40;
    }, 10s);
    std::cout << "icon window " << area.Width() << " x " << area.Height() << ", picture " << ink.Width() << " x "
              << ink.Height() << "\n";
    EXPECT_GE(ink.Height(), 40) << "the icon stays small in a tray 64 pixels high";
    EXPECT_GE(ink.Width(), 40) << "the icon stays small in a tray 64 pixels high";
    Stop(trayer, 5s);
}

// ---- the error box's title -------------------------------------------------------------------

TEST_P(DesktopLooks, AnErrorBoxShowsItsWholeTitle)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    // The title as the window manager writes it where there is room.
    int whole = 0;
    {
        const TitledWindow wide(desktop_, kBoxTitle, 600 * scale_);
        ASSERT_TRUE(WaitFor([&] {
            return desktop_.Mapped(wide.Id()) && desktop_.FocusedWindow() == wide.Id() &&
                   (whole = TitleInk(wide.Id())) > 0;
        })) << "the window manager shows no title for a window of the test's own";
    }
    ASSERT_TRUE(WaitFor([&] { return desktop_.FocusedWindow() == window_; }));

    // Help without a help file: a box says so, under the program's title.
    desktop_.Click(HelpButton());
    const Window box = WaitDialog();
    ASSERT_NE(box, 0u) << "no box says that the help file is missing";
    ASSERT_EQ(desktop_.Title(box), kBoxTitle);
    // A title without room is shortened in the middle ("Quelvo Con...ration
    // GUI") to the width of its label: the label must hold the whole one.
    Rect label;
    WaitFor([&] { return (label = TitleLabel(box)).Width() >= whole; }, 5s);
    std::cout << "title " << whole << " px where there is room; on the box " << desktop_.Geometry(box).Width()
              << " px wide its label is " << label.Width() << " px\n";
    EXPECT_GE(label.Width(), whole) << "the box's title is cut";
}

// ---- the glyphs at 200 % ---------------------------------------------------------------------

// The OK button's green tick at the bottom right: at 200 % each of its
// pixels covers two by two of the screen's. Enlarged in blocks, every such
// block of the tick is one colour; enlarged along its edges, the tick's
// slanted sides step by one screen pixel.
TEST_P(DesktopLooks, TheOkButtonsTickIsEnlargedAlongItsEdges)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    const Point from = FromBottomRight(436, 238), to = FromBottomRight(436 + 30, 238 + 25);
    const Rect button{from.x, from.y, to.x, to.y};
    Picture shot;
    ASSERT_TRUE(WaitFor([&] { return (shot = Shot()).Count(Greenish, button) > 5 * scale_ * scale_; }))
        << "no tick on the OK button";
    const Rect tick = shot.Bounds(Greenish, button);
    // Blocks of the form's pixels: they start at the window's inside.
    int blocks = 0, split = 0;
    for (int y = Inside().top + (tick.top - Inside().top) / scale_ * scale_; y < tick.bottom; y += scale_)
        for (int x = Inside().left + (tick.left - Inside().left) / scale_ * scale_; x < tick.right; x += scale_) {
            bool green = false, uniform = true;
            for (int dy = 0; dy < scale_; ++dy)
                for (int dx = 0; dx < scale_; ++dx) {
                    green = green || Greenish(shot.At(x + dx, y + dy));
                    uniform = uniform && shot.At(x + dx, y + dy) == shot.At(x, y);
                }
            if (!green) continue;
            ++blocks;
            split += uniform ? 0 : 1;
        }
    std::cout << "tick " << tick.Width() << " x " << tick.Height() << ": " << split << " of " << blocks
              << " blocks split\n";
    EXPECT_GT(blocks, 5);
    if (scale_ > 1) {
        EXPECT_GE(split, 4) << "the tick is the 16-pixel picture's blocks";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, DesktopLooks, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param * 100); });

}  // namespace
}  // namespace acceptance
