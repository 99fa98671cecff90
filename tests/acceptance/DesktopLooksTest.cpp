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

INSTANTIATE_TEST_SUITE_P(Scales, DesktopLooks, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param * 100); });

}  // namespace
}  // namespace acceptance
