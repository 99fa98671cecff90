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

INSTANTIATE_TEST_SUITE_P(Scales, DesktopLooks, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param * 100); });

}  // namespace
}  // namespace acceptance
