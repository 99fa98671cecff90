// The wheel as a user turns it: it scrolls what lies under the pointer.
// After a click on a cell (its editor open) a turn over another row, the
// processor columns, the status bar or the empty part of the rule list
// changes nothing but the view: no process re-niced, "Quelvo.ini" left as
// it was; a turn over the list scrolls it, also right after a tab switch,
// before any click into the list.
#include "tests/acceptance/Scenario.h"

#include <thread>

namespace acceptance {
namespace {

constexpr std::size_t kCpuInstant = 0, kName = 2, kPriority = 3, kRule = 4;
// Enough idle processes beside the hog for a list that scrolls.
constexpr int kSleepers = 40;
// Long enough for a watch tick to act on a change (the window posts a
// pick at once and writes the file on the next tick).
constexpr auto kTick = 1500ms;

// Where the pointer rests for a turn.
struct Place {
    const char* name;
    Point at;
};

class TheWheel : public Scenario {
protected:
    // A notch of the wheel at a point: up for a positive count.
    void Turn(Point at, int notches)
    {
        desktop_.MoveTo(at);
        std::this_thread::sleep_for(40ms);
        const int button = notches > 0 ? 4 : 5;
        for (int i = 0; i < std::abs(notches); ++i) {
            desktop_.Press(button);
            desktop_.Release(button);
        }
        desktop_.Sync();
    }
    // What the list shows in a column, below its header.
    std::string ColumnShape(const ListView& list, std::size_t column) const
    {
        const Rect c = list.columns.at(column);
        return Shot().Shape({c.left + 2, list.body.top, c.right - 2, list.body.bottom});
    }
    // A click on a cell's text, left of its button: its editor opens.
    void ClickCellText(const ListView& list, std::size_t row, std::size_t column)
    {
        const Rect cell = list.Cell(row, column);
        desktop_.Click({cell.left + 12, cell.Center().y});
        std::this_thread::sleep_for(300ms);
    }
};

TEST_F(TheWheel, OverTheProcessListScrollsItAndLeavesTheCellLastClickedAlone)
{
    Write("Quelvo.ini", RoomyWindow(Page::Processes) +
                            "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n[Rules]\nRuleStrings=hog.exe?Ignore\n");
    const pid_t hog = StartBurner("hog.exe");
    for (int k = 0; k < kSleepers; ++k) {
        const std::string name = "p" + std::to_string(k);
        Install(name, "/bin/sleep");
        Start(name, {"3600"});
    }
    ASSERT_TRUE(OpenWindow());
    ListView list;
    std::size_t row = 0;
    ASSERT_TRUE(WaitFor([&] { return WaitMarkedRow(kRule, list, row) && list.rows.size() > row + 6; }))
        << "no row for hog.exe among enough others";
    ASSERT_EQ(NiceOf(hog), 0);
    const std::size_t other = row + 4;

    // Up: the list stands at its top, so nothing may move at all.
    const Place places[] = {
        {"the status bar", StatusBar()},
        {"another row's processor column", list.Cell(other, kCpuInstant).Center()},
        {"another row's name", list.Cell(other, kName).Center()},
        {"another row's priority", list.Cell(other, kPriority).Center()},
    };
    for (const Place& place : places) {
        ClickCellText(list, row, kPriority);
        Turn(place.at, 1);
        std::this_thread::sleep_for(kTick);
        EXPECT_EQ(NiceOf(hog), 0) << "a turn up over " << place.name << " re-niced the process of the cell clicked";
    }

    // Down over another row: the list scrolls, the cell clicked keeps its value.
    ClickCellText(list, row, kPriority);
    const std::string names = ColumnShape(list, kName);
    Turn(list.Cell(other, kName).Center(), -1);
    EXPECT_TRUE(WaitFor([&] { return ColumnShape(list, kName) != names; }, 5s)) << "the list does not scroll";
    std::this_thread::sleep_for(kTick);
    EXPECT_EQ(NiceOf(hog), 0) << "a turn down over another row re-niced the process of the cell clicked";

    // Another page and back by their tabs: the list scrolls back up under
    // the pointer, the keyboard still on the tabs.
    ASSERT_TRUE(ShowPage(Page::Configuration));
    ASSERT_TRUE(ShowPage(Page::Processes));
    list = List();
    ASSERT_TRUE(list.Found());
    const std::string scrolled = ColumnShape(list, kName);
    Turn(list.Body().Center(), 1);
    EXPECT_TRUE(WaitFor([&] { return ColumnShape(list, kName) != scrolled; }, 5s))
        << "after a tab switch the wheel does not scroll the list";
    EXPECT_EQ(NiceOf(hog), 0);
    EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
}

TEST_F(TheWheel, OverTheRuleListOrTheStatusBarLeavesTheRuleLastClickedAlone)
{
    // A rule in the middle of the list of rule texts: either way a turn
    // over it would change it.
    Write("Quelvo.ini", RoomyWindow(Page::Configuration) + "[Rules]\nRuleStrings=a.exe?Force Low|b.exe?Ignore\n");
    ASSERT_TRUE(OpenWindow());
    ListView list;
    ASSERT_TRUE(WaitFor([&] { return (list = List()).rows.size() == 2; })) << "two rule rows";
    std::this_thread::sleep_for(kTick);
    const std::string settings = Read("Quelvo.ini");
    const std::string shown = CellShape(Shot(), list, 0, 1);
    ASSERT_FALSE(shown.empty());

    const Rect body = list.Body();
    const Place places[] = {{"the empty part of the list", {body.Center().x, (list.rows.back().bottom + body.bottom) / 2}},
                            {"the other row", list.Cell(1, 0).Center()},
                            {"the status bar", StatusBar()}};
    for (const Place& place : places)
        for (const int notches : {1, -1}) {
            ClickCellText(list, 0, 1);
            Turn(place.at, notches);
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(CellShape(Shot(), List(), 0, 1), shown)
                << "a turn " << (notches > 0 ? "up" : "down") << " over " << place.name << " changed the rule clicked";
        }
    std::this_thread::sleep_for(kTick);
    EXPECT_EQ(Read("Quelvo.ini"), settings) << "a turn of the wheel changed the rules";
}

}  // namespace
}  // namespace acceptance
