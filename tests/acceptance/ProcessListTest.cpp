// The process list as a user works it, with real processes beside the
// programs: the combos of a row that reach the tray, their lists while
// other processes come and go, the row's menu (by mouse and by keys, at
// the focused row), "Hide < 1% CPU".
#include "tests/acceptance/Scenario.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "tests/common/live.h"

namespace acceptance {
namespace {

namespace live = quelvo::test::live;

// Columns of the list, and the items of its two combos.
constexpr std::size_t kName = 2, kPriority = 3, kRule = 4;
const std::vector<std::string> kPriorities = {"Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};
constexpr std::size_t kLow = 0, kBelowNormal = 1;
const std::vector<std::string> kRules = {"",           "Ignore",        "Force Low",          "Force High",
                                         "Force Normal", "Force Below Normal", "Force Above Normal",
                                         "Force Realtime", "Force Kill"};
constexpr std::size_t kIgnore = 1, kForceLow = 2;

// "hog.exe" has a rule, so its row is the one whose rule cell shows text;
// the tray lowers nothing on its own.
std::string Settings(const std::string& rules = "hog.exe?Ignore")
{
    return RoomyWindow(Page::Processes) + "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n[Rules]\nRuleStrings=" +
           rules + "\n";
}

class TheProcessList : public Scenario {
protected:
    // Opens the window with "hog.exe" running; its row in *row.
    void OpenWithHog(const std::string& settings = Settings())
    {
        Write("Quelvo.ini", settings);
        hog_ = StartBurner("hog.exe");
        ASSERT_TRUE(OpenWindow());
        ASSERT_TRUE(WaitMarkedRow(kRule, list_, row_)) << "no row for hog.exe";
    }
    // Picks an item of a combo of the hog's row in place of the one shown.
    void PickInRow(std::size_t column, const std::vector<std::string>& items, std::size_t from, std::size_t to,
                   Pick by)
    {
        ASSERT_TRUE(WaitMarkedRow(kRule, list_, row_)) << "no row for hog.exe";
        ASSERT_NO_FATAL_FAILURE(PickInCell(list_, row_, column, items, from, to, by));
    }
    bool NiceComes(int nice) { return WaitFor([&] { return NiceOf(hog_) == nice; }); }

    pid_t hog_ = -1;
    ListView list_;
    std::size_t row_ = 0;
};

// The same scenarios picked every way a user can.
class TheProcessListPickedInEveryWay : public TheProcessList, public testing::WithParamInterface<Pick> {};

// Each pick moves one item up or down: the row gives up its focus as soon
// as a pick is taken, so a second arrow would go to the list, not the cell.
TEST_P(TheProcessListPickedInEveryWay, PriorityAndRulePickedInARowReachTheTray)
{
    if (!live::MayRaisePriorities()) GTEST_SKIP() << "needs root, or RLIMIT_NICE of 20, to give priorities back";
    Start(kTray);
    ASSERT_NO_FATAL_FAILURE(OpenWithHog());
    ASSERT_TRUE(WaitFor([&] { return !StatusLabel(Greenish).Empty(); })) << "the tray does not show running";

    // A rule: only the tray applies it.
    ASSERT_NO_FATAL_FAILURE(PickInRow(kRule, kRules, kIgnore, kForceLow, GetParam()));
    EXPECT_TRUE(SettingsShow("RuleStrings=hog.exe?Force Low"));
    EXPECT_TRUE(NiceComes(19)) << NiceOf(hog_);
    // The window shows it before the next pick: a priority that changes
    // under a row takes the focus off it.
    EXPECT_TRUE(WaitFor([&] {
        const Picture shot = Shot();
        const ListView list = List();
        const std::size_t other = row_ == 0 ? 1 : 0;
        return list.rows.size() > std::max(row_, other) &&
               CellShape(shot, list, row_, kPriority) != CellShape(shot, list, other, kPriority);
    })) << "the priority shown stays \"Normal\"";
    ASSERT_NO_FATAL_FAILURE(PickInRow(kRule, kRules, kForceLow, kIgnore, GetParam()));
    EXPECT_TRUE(SettingsShow("RuleStrings=hog.exe?Ignore"));

    // A priority: the window sets it, and the tray, told, keeps it.
    ASSERT_NO_FATAL_FAILURE(PickInRow(kPriority, kPriorities, kLow, kBelowNormal, GetParam()));
    EXPECT_TRUE(NiceComes(10)) << NiceOf(hog_);
    ASSERT_NO_FATAL_FAILURE(PickInRow(kPriority, kPriorities, kBelowNormal, kLow, GetParam()));
    EXPECT_TRUE(NiceComes(19)) << NiceOf(hog_);

    // No message box came, and none stands in the way of OK.
    EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
    EXPECT_EQ(CloseWithOk(), 0);
}

TEST_P(TheProcessListPickedInEveryWay, AProcessThatBecomesAnotherProgramShowsAndTakesRulesUnderItsNewName)
{
    Write("Quelvo.ini", Settings("renamed.exe?Force Low"));
    ASSERT_TRUE(OpenWindow());
    std::size_t rows = 0;
    ASSERT_TRUE(WaitFor([&] { return (rows = List().rows.size()) > 0; }));
    // A launcher that becomes the program it was started for, idle on both sides.
    Install("renamed.exe", QUELVO_BURNER);
    Install("launcher.exe", QUELVO_BURNER);
    const pid_t launcher = Start("launcher.exe", {"exec", App("renamed.exe")});
    // Its signals are its own once its threads run.
    const auto runs = [&](const char* name) {
        return WaitFor([&] { return ProcessesOf(App(name)).size() == 1 && live::ThreadNices(launcher).size() > 1; });
    };
    ASSERT_TRUE(runs("launcher.exe"));
    ::kill(launcher, SIGUSR1);
    ASSERT_TRUE(WaitFor([&] { return List().rows.size() == rows + 1; })) << "no row for the launcher";
    ::kill(launcher, SIGUSR2);
    ASSERT_TRUE(runs("renamed.exe")) << "no exec";
    ::kill(launcher, SIGUSR1);

    // Its row names the new program: the rule of that name shows in it, and
    // a rule picked there is that program's.
    ASSERT_TRUE(WaitMarkedRow(kRule, list_, row_)) << "the row keeps the launcher's name";
    EXPECT_EQ(list_.rows.size(), rows + 1);
    ASSERT_NO_FATAL_FAILURE(PickInCell(list_, row_, kRule, kRules, kForceLow, kIgnore, GetParam()));
    EXPECT_TRUE(SettingsShow("RuleStrings=renamed.exe?Ignore")) << Read("Quelvo.ini");
    EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
}

INSTANTIATE_TEST_SUITE_P(Picks, TheProcessListPickedInEveryWay, testing::ValuesIn(kEveryPick),
                         [](const testing::TestParamInfo<Pick>& info) { return PickName(info.param); });

class TheProcessListPickedFromItsList : public TheProcessList, public testing::WithParamInterface<Pick> {};

TEST_P(TheProcessListPickedFromItsList, AnOpenCellListStaysOpenAndUsableWhileOtherProcessesComeAndGo)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithHog());
    const std::size_t rows = list_.rows.size();
    const Window popup = OpenCellList(list_, row_, kRule, GetParam());
    ASSERT_NE(popup, 0u) << "no list drops down";

    // Two processes come, get rows, and go again.
    for (const char* name : {"one.exe", "two.exe"}) {
        const pid_t other = StartBurner(name);
        EXPECT_TRUE(WaitFor([&] { return List().rows.size() == rows + 1; })) << "no row for " << name;
        Stop(other, 10s);
        EXPECT_TRUE(WaitFor([&] { return List().rows.size() == rows; })) << "the row of " << name << " stays";
        ASSERT_TRUE(desktop_.Mapped(popup)) << "the list closed when " << name << " ended";
    }
    ASSERT_NO_FATAL_FAILURE(ChooseInList(popup, kRules, kIgnore, kForceLow, GetParam()));
    EXPECT_TRUE(SettingsShow("RuleStrings=hog.exe?Force Low"));
    EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
}

INSTANTIATE_TEST_SUITE_P(Picks, TheProcessListPickedFromItsList, testing::ValuesIn(kListPicks),
                         [](const testing::TestParamInfo<Pick>& info) { return PickName(info.param); });

TEST_F(TheProcessList, AClickOnTheStatusBarALabelOrAnotherControlClosesAnOpenCellList)
{
    PutOnPath("xdg-open", "#!/bin/sh\nexit 0\n");
    ASSERT_NO_FATAL_FAILURE(OpenWithHog());
    const Point elsewhere[] = {StatusBar(), FromBottom(4 + 20, 240 + 6), FromBottomRight(368 + 32, 238 + 12)};
    for (const Point& at : elsewhere) {
        ASSERT_NE(OpenCellList(list_, row_, kRule), 0u) << "no list drops down";
        desktop_.Click(at);
        EXPECT_TRUE(NoPopup()) << "the list stays open after a click at " << at.x << ", " << at.y;
        desktop_.Keys("Escape");
        ASSERT_TRUE(NoPopup());
    }
    EXPECT_TRUE(SettingsShow("RuleStrings=hog.exe?Ignore"));
}

TEST_F(TheProcessList, ASecondClickOnTheDropDownButtonClosesItsList)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithHog());
    for (const std::size_t column : {kPriority, kRule}) {
        ASSERT_NE(OpenCellList(list_, row_, column), 0u) << "no list drops down";
        const Rect cell = list_.Cell(row_, column);
        desktop_.Click({cell.right - 8, cell.Center().y});
        EXPECT_TRUE(NoPopup(5s)) << "column " << column << ": the list stays open";
        desktop_.Keys("Escape");
        ASSERT_TRUE(NoPopup());
    }
}

TEST_F(TheProcessList, ItsMenuClosesOrKillsARealProcess)
{
    // One after the other, each with the rule that marks its row.
    Write("Quelvo.ini", Settings("one.exe?Ignore|two.exe?Ignore"));
    ASSERT_TRUE(OpenWindow());
    const std::size_t kClose = 0, kKill = 1;
    for (const auto& [name, item] : {std::pair{"one.exe", kClose}, std::pair{"two.exe", kKill}}) {
        const pid_t victim = StartBurner(name);
        ASSERT_TRUE(WaitMarkedRow(kRule, list_, row_)) << "no row for " << name;
        desktop_.Click(list_.Cell(row_, kName).Center(), 3);
        const Window menu = WaitPopup();
        ASSERT_NE(menu, 0u) << "no menu";
        ASSERT_TRUE(WaitFor([&] { return PopupLines(menu).size() == 2u; })) << "\"&Close This Process\" and \"&Forced Termination of Process\"";
        ASSERT_TRUE(ClickPopupLine(menu, item));
        EXPECT_TRUE(WaitFor([&] { return Ended(victim); })) << name << " still runs";
        // Gone still a tick later: a list caught as it repaints can show
        // fewer rows, and the next process's row must not be taken for this.
        const auto gone = [&] {
            if (!RowsWithText(List(), kRule).empty()) return false;
            std::this_thread::sleep_for(1200ms);
            return RowsWithText(List(), kRule).empty();
        };
        EXPECT_TRUE(WaitFor(gone)) << "the row of " << name << " stays";
    }
}

TEST_F(TheProcessList, HideLowCpuHidesTheIdleAndShowsThemAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithHog());
    const Point box = FromBottom(190 + 6, 240 + 8);
    desktop_.Click(box);
    EXPECT_TRUE(WaitFor([&] { return RowsWithText(List(), kRule).empty(); })) << "the idle hog keeps its row";
    desktop_.Click(box);
    EXPECT_TRUE(WaitMarkedRow(kRule, list_, row_)) << "the hog's row does not come back";
    // Kept for the next start.
    desktop_.Click(box);
    ASSERT_EQ(CloseWithOk(), 0);
    EXPECT_TRUE(HasLine(Read("Quelvo.ini"), "HideLowCPUs=1")) << Read("Quelvo.ini");
}

// The menu opens at the focused row, under the cell clicked, not at the
// list's corner.
TEST_F(TheProcessList, ShiftF10AndTheMenuKeyOpenTheMenusOfBothListsAtTheFocusedRow)
{
    ASSERT_NO_FATAL_FAILURE(OpenWithHog(Settings("hog.exe?Ignore|a.exe?Ignore")));
    for (const Page page : {Page::Processes, Page::Configuration}) {
        ASSERT_TRUE(ShowPage(page));
        ListView list;
        ASSERT_TRUE(WaitFor([&] { return (list = List()).rows.size() >= 2; })) << "no rows";
        const Rect cell = list.Cell(list.rows.size() - 1, page == Page::Processes ? kName : 0);
        desktop_.Click(cell.Center());
        for (const char* keys : {"Shift+F10", "Menu"}) {
            desktop_.Keys(keys);
            const Window menu = WaitPopup();
            EXPECT_NE(menu, 0u) << keys << " opens no menu on page " << static_cast<int>(page);
            if (menu) {
                EXPECT_TRUE(WaitFor([&] { return PopupLines(menu).size() == 2u; }));
                const Rect at = desktop_.Geometry(menu);
                EXPECT_TRUE(at.left >= cell.left - 2 && at.left < cell.right && at.top >= cell.top - 2 &&
                            at.top <= cell.bottom + 2)
                    << keys << " on page " << static_cast<int>(page) << ": the menu opens at " << at.left << ", "
                    << at.top << ", not at the focused cell " << cell.left << ", " << cell.top << " - " << cell.right
                    << ", " << cell.bottom;
            }
            desktop_.Keys("Escape");
            ASSERT_TRUE(NoPopup());
        }
    }
}

}  // namespace
}  // namespace acceptance
