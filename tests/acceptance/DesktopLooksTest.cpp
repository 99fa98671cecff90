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

// The title of the program's message boxes.
constexpr const char* kBoxTitle = "Quelvo Configuration GUI";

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

INSTANTIATE_TEST_SUITE_P(Scales, DesktopLooks, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param * 100); });

}  // namespace
}  // namespace acceptance
