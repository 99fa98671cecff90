// The rule list on the Configuration page as a user works it: files
// dropped from a file manager, its menu on a right click, Ctrl+Del, a
// cell's editor left without a change.
#include "tests/acceptance/Scenario.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

namespace acceptance {
namespace {

using TheRuleList = Scenario;

TEST_F(TheRuleList, AFileDroppedOnItBecomesAnIgnoreRule)
{
    std::filesystem::create_directory(folder_.File("x"));
    const std::string app = folder_.Write("x/app.exe", "");
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    ListView list = List();
    ASSERT_TRUE(list.Found()) << "no rule list shown";
    ASSERT_TRUE(list.rows.empty());

    ASSERT_TRUE(desktop_.DropFiles(window_, list.Body().Center(), {app})) << "the drop was refused";
    EXPECT_TRUE(WaitFor([&] { return List().rows.size() == 1; })) << "no row shown";
    EXPECT_TRUE(SettingsShow("RuleStrings=app.exe?Ignore"));
}

TEST_F(TheRuleList, ARightClickOnARowOpensTheMenuWhoseDeleteRemovesTheRule)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration) + "[Rules]\nRuleStrings=a.exe?Ignore|b.exe?Force Low\n");
    ASSERT_TRUE(OpenWindow());
    ListView list;
    ASSERT_TRUE(WaitFor([&] { return (list = List()).rows.size() == 2; })) << "two rule rows";

    desktop_.Click(list.Cell(0, 0).Center(), 3);
    const Window menu = WaitPopup();
    ASSERT_NE(menu, 0u) << "no menu";
    ASSERT_TRUE(WaitFor([&] { return PopupLines(menu).size() == 2u; })) << "\"&Add Rule\" and \"&Delete Rule\"";
    ASSERT_TRUE(ClickPopupLine(menu, 1));
    EXPECT_TRUE(NoPopup());
    EXPECT_TRUE(WaitFor([&] { return List().rows.size() == 1; })) << "the row stays";
    EXPECT_TRUE(SettingsShow("RuleStrings=b.exe?Force Low"));
}

// The dialog starts with the keyboard in its name field, the name left
// from last time selected: what the user types replaces it.
TEST_F(TheRuleList, ARightClickOnItsEmptyPartOpensTheMenuWhoseAddRuleAddsTheTypedName)
{
    std::filesystem::create_directory(folder_.File("x"));
    const std::string app = folder_.Write("x/burnbin", "");
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    const ListView list = List();
    ASSERT_TRUE(list.Found()) << "no rule list shown";

    const auto addRule = [&](const std::string& typed) {
        desktop_.Click(list.Body().Center(), 3);
        const Window menu = WaitPopup();
        ASSERT_NE(menu, 0u) << "no menu";
        ASSERT_TRUE(WaitFor([&] { return PopupLines(menu).size() == 2u; })) << "\"&Add Rule\" and \"&Delete Rule\"";
        ASSERT_TRUE(ClickPopupLine(menu, 0));
        const Window dialog = WaitDialog();
        ASSERT_NE(dialog, 0u) << "no open dialog";
        EXPECT_EQ(desktop_.Title(dialog), "Select Application File");
        desktop_.Type(typed);
        desktop_.Keys("Return");
        EXPECT_TRUE(WaitFor([&] { return !desktop_.Mapped(dialog); })) << "the dialog stays";
    };
    ASSERT_NO_FATAL_FAILURE(addRule(app));
    EXPECT_TRUE(WaitFor([&] { return List().rows.size() == 1; })) << "no row shown";
    EXPECT_TRUE(SettingsShow("RuleStrings=burnbin?Ignore"));
    // Again: the dialog opens in that file's folder with its name.
    ASSERT_NO_FATAL_FAILURE(addRule("My Tool.exe"));
    EXPECT_TRUE(WaitFor([&] { return List().rows.size() == 2; })) << "no second row shown";
    EXPECT_TRUE(SettingsShow("RuleStrings=burnbin?Ignore|My Tool.exe?Ignore")) << Read("Quelvo.ini");
}

class TheRuleListPickedInEveryWay : public Scenario, public testing::WithParamInterface<Pick> {};

TEST_P(TheRuleListPickedInEveryWay, ARulePickedInItsRowReachesTheFile)
{
    const std::vector<std::string> rules = {"Ignore",           "Force Low",          "Force High",
                                            "Force Normal",     "Force Below Normal", "Force Above Normal",
                                            "Force Realtime",   "Force Kill"};
    constexpr std::size_t kIgnore = 0, kForceLow = 1;
    Write("Quelvo.ini", RoomyWindow(Page::Configuration) + "[Rules]\nRuleStrings=a.exe?Ignore|b.exe?Ignore\n");
    ASSERT_TRUE(OpenWindow());
    ListView list;
    ASSERT_TRUE(WaitFor([&] { return (list = List()).rows.size() == 2; })) << "two rule rows";

    ASSERT_NO_FATAL_FAILURE(PickInCell(list, 1, 1, rules, kIgnore, kForceLow, GetParam()));
    EXPECT_TRUE(SettingsShow("RuleStrings=a.exe?Ignore|b.exe?Force Low"));
    ASSERT_NO_FATAL_FAILURE(PickInCell(list, 1, 1, rules, kForceLow, kIgnore, GetParam()));
    EXPECT_TRUE(SettingsShow("RuleStrings=a.exe?Ignore|b.exe?Ignore"));
    EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
    EXPECT_EQ(CloseWithOk(), 0);
}

INSTANTIATE_TEST_SUITE_P(Picks, TheRuleListPickedInEveryWay, testing::ValuesIn(kEveryPick),
                         [](const testing::TestParamInfo<Pick>& info) { return PickName(info.param); });

// A cell's editor opened and left without a pick keeps the rule: the file
// stays byte for byte as it is and the tray is not asked to reload it. A
// rule only the file holds shows that: a tray told to reload would lower
// the process it names.
TEST_F(TheRuleList, ACellEditorLeftWithoutAPickWritesNothingAndTellsTheTrayNothing)
{
    // The tray lowers nothing on its own.
    Write("Quelvo.ini", RoomyWindow(Page::Configuration) + "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n" +
                            "[Rules]\nRuleStrings=a.exe?Ignore|b.exe?Force High\n");
    const pid_t probe = StartBurner("probe.exe");
    Start(kTray);
    ASSERT_TRUE(OpenWindow());
    ListView list;
    ASSERT_TRUE(WaitFor([&] { return (list = List()).rows.size() == 2; })) << "two rule rows";
    ASSERT_TRUE(WaitFor([&] { return !StatusLabel(Greenish).Empty(); })) << "the tray does not show running";
    // Whatever the window writes as it opens, it has written a tick later.
    constexpr auto kTick = 1500ms;
    std::string settings;
    ASSERT_TRUE(WaitFor([&] {
        settings = Read("Quelvo.ini");
        std::this_thread::sleep_for(kTick);
        return Read("Quelvo.ini") == settings;
    }));
    const std::string key = "RuleStrings=";
    const std::size_t rules = settings.find(key + "a.exe");
    ASSERT_NE(rules, std::string::npos) << settings;
    settings.insert(rules + key.size(), "probe.exe?Force Low|");
    Write("Quelvo.ini", settings);

    const Rect cell = list.Cell(0, 1);
    const Point text{cell.left + 12, cell.Center().y}, button{cell.right - 8, cell.Center().y};
    const Point away = list.Cell(1, 0).Center();
    const auto click = [&](Point at) { return [&, at] { desktop_.Click(at); }; };
    const auto keys = [&](const char* chord) { return [&, chord] { desktop_.Keys(chord); }; };
    // A step that drops the cell's list down; the list shows.
    const auto drops = [&](const std::function<void()>& step) {
        return [&, step] {
            step();
            EXPECT_NE(WaitPopup(), 0u) << "no list drops down";
        };
    };
    const struct {
        const char* name;
        std::vector<std::function<void()>> steps;
    } gestures[] = {
        {"a click on the cell, Escape", {click(text), keys("Escape")}},
        {"a click on the cell, a click on the other row", {click(text), click(away)}},
        {"a click on the cell, Escape, F2, Escape", {click(text), keys("Escape"), keys("F2"), keys("Escape")}},
        {"its list dropped down by its button, Escape, Escape",
         {drops(click(button)), keys("Escape"), keys("Escape")}},
        {"its list dropped down by Alt+Down, a click on the other row",
         {click(text), drops(keys("Alt+Down")), click(away)}},
    };
    for (const auto& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        for (const auto& step : gesture.steps) step();
        EXPECT_TRUE(NoPopup()) << "a list stays dropped down";
        std::this_thread::sleep_for(kTick);
        EXPECT_EQ(Read("Quelvo.ini"), settings) << "the rules file changed";
        EXPECT_EQ(NiceOf(probe), 0) << "the tray reloaded the rules";
    }
    // Closing writes nothing either: nothing changed.
    EXPECT_EQ(CloseWithOk(), 0);
    EXPECT_EQ(Read("Quelvo.ini"), settings) << "closing changed the rules file";
    EXPECT_EQ(NiceOf(probe), 0) << "the tray reloaded the rules";
}

// The rules "Quelvo.ini" names.
std::size_t RulesIn(const std::string& settings)
{
    const std::size_t at = settings.find("\nRuleStrings=");
    if (at == std::string::npos) return 0;
    const std::string rules = settings.substr(at + 13, settings.find_first_of("\r\n", at + 1) - at - 13);
    return rules.empty() ? 0 : static_cast<std::size_t>(std::count(rules.begin(), rules.end(), '|')) + 1;
}

TEST_F(TheRuleList, CtrlDelOnARowLeavesTheListAndTheFileAgreeingAfterAReopen)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration) + "[Rules]\nRuleStrings=a.exe?Ignore|b.exe?Force Low\n");
    ASSERT_TRUE(OpenWindow());
    ListView list;
    ASSERT_TRUE(WaitFor([&] { return (list = List()).rows.size() == 2; })) << "two rule rows";

    desktop_.Click(list.Cell(0, 0).Center());
    desktop_.Keys("Ctrl+Delete");
    // A question, when one comes, answered with its default: yes.
    if (const Window question = WaitDialog(5s)) {
        desktop_.Keys("Return");
        EXPECT_TRUE(WaitFor([&] { return !desktop_.Mapped(question); }));
    }
    // Whatever the list shows then, the file says the same, and so does
    // the list when the window opens again.
    std::size_t shown = 0;
    EXPECT_TRUE(WaitFor([&] { return (shown = List().rows.size()) == RulesIn(Read("Quelvo.ini")); }))
        << shown << " rows shown\n" << Read("Quelvo.ini");
    ASSERT_EQ(CloseWithOk(), 0);
    EXPECT_EQ(RulesIn(Read("Quelvo.ini")), shown) << Read("Quelvo.ini");
    ASSERT_TRUE(OpenWindow());
    EXPECT_TRUE(WaitFor([&] { return List().rows.size() == shown; })) << List().rows.size() << " rows after a reopen";
}

// The window at its first size, before any size was saved, gives the rule
// list room for four rows at 100, 150 and 200 %: one desktop with room for
// the largest, the program's scale set at each start.
class TheRuleListAtTheFirstSize : public Scenario {
protected:
    TheRuleListAtTheFirstSize() { scale_ = 2; }
};

TEST_F(TheRuleListAtTheFirstSize, ShowsFourRowsAtEveryScale)
{
    for (const int percent : {100, 150, 200}) {
        SCOPED_TRACE(std::to_string(percent) + " %");
        Write("Quelvo.ini", "[Rules]\nRuleStrings=a.exe?Ignore|b.exe?Ignore|c.exe?Ignore|d.exe?Ignore|e.exe?Ignore|"
                            "f.exe?Ignore\n");
        moreEnvironment_ = {"QUELVO_SCALE=" + std::to_string(percent / 100.0)};
        configurator_ = Start(kConfigurator);
        window_ = desktop_.WaitWindow(configurator_, kTitle);
        ASSERT_NE(window_, 0u) << "no window";
        std::size_t rows = 0;
        EXPECT_TRUE(WaitFor([&] { return (rows = List().rows.size()) >= 4; }))
            << rows << " rows shown in " << Inside().Width() << " x " << Inside().Height();
        Stop(configurator_, 10s);
        configurator_ = -1;
    }
}

}  // namespace
}  // namespace acceptance
