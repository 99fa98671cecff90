// The window's smaller duties as a user meets them: the tray status that
// starts and stops the tray, "Start with Windows", "Clear Log", Help, OK,
// a window that reopens where the user left it, and a runtime folder it
// cannot use.
#include "tests/acceptance/Scenario.h"

#include <filesystem>
#include <fstream>

namespace acceptance {
namespace {

// Thresholds nothing here reaches, so the tray lowers nothing on its own.
constexpr const char* kCalmTray = "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n";

using TheWindow = Scenario;

TEST_F(TheWindow, DoubleClicksOnTheTrayStatusStartAndStopTheTray)
{
    Write("Quelvo.ini", RoomyWindow(Page::Processes) + kCalmTray);
    ASSERT_TRUE(OpenWindow());
    Rect red;
    ASSERT_TRUE(WaitFor([&] { return !(red = StatusLabel(Reddish)).Empty(); })) << "no red status";

    desktop_.DoubleClick(red.Center());
    EXPECT_TRUE(WaitFor([&] { return Running(kTray).size() == 1; })) << Running(kTray).size() << " trays run";
    Rect green;
    EXPECT_TRUE(WaitFor([&] { return !(green = StatusLabel(Greenish)).Empty() && StatusLabel(Reddish).Empty(); }))
        << "the status does not turn green";

    desktop_.DoubleClick(green.Center());
    EXPECT_TRUE(WaitFor([&] { return Running(kTray).empty(); })) << Running(kTray).size() << " trays still run";
    EXPECT_TRUE(WaitFor([&] { return !StatusLabel(Reddish).Empty() && StatusLabel(Greenish).Empty(); }))
        << "the status does not turn red again";
}

TEST_F(TheWindow, StartWithWindowsMakesAndRemovesTheAutostartEntry)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    const Point box = OnPage(4 + 178 + 8, 16 + 8);

    desktop_.Click(box);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(AutostartEntry()); })) << "no autostart entry";
    const std::string entry = TempFolder::Read(AutostartEntry());
    EXPECT_NE(entry.find("Exec=" + App(kTray) + "\n"), std::string::npos) << entry;
    EXPECT_TRUE(SettingsShow("StartWithWindows=1"));

    desktop_.Click(box);
    EXPECT_TRUE(WaitFor([&] { return !std::filesystem::exists(AutostartEntry()); })) << "the entry stays";
    EXPECT_TRUE(SettingsShow("StartWithWindows=0"));
}

TEST_F(TheWindow, ClearLogFromTheLogViewsMenuEmptiesTheLog)
{
    Write("Quelvo.log", "Fri Dec 11 10:00:00 2026  -> Starting Up | hello world!\n"
                        "Fri Dec 11 10:00:01 2026  -> Lowering Process Priority | hog.exe\n");
    Write("Quelvo.ini", RoomyWindow(Page::Log));
    ASSERT_TRUE(OpenWindow());
    const Rect view{Inside().left + 8, Inside().top + 30, Inside().right - 30, Inside().top + 120};
    ASSERT_TRUE(WaitFor([&] { return Shot().Count(Dark, view) > 100; })) << "the log is not shown";

    desktop_.Click(view.Center(), 3);
    const Window menu = WaitPopup();
    ASSERT_NE(menu, 0u) << "no menu";
    ASSERT_TRUE(WaitFor([&] { return PopupLines(menu).size() == 1u; })) << "\"&Clear Log\" alone";
    ASSERT_TRUE(ClickPopupLine(menu, 0));
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::file_size(App("Quelvo.log")) == 0; })) << Read("Quelvo.log");
    EXPECT_TRUE(WaitFor([&] { return Shot().Count(Dark, view) == 0; })) << "the view still shows the lines";
}

TEST_F(TheWindow, HelpOpensTheHelpFile)
{
    Write("Quelvo.chm", "help");
    // The desktop's opener, as the user's desktop would provide it.
    PutOnPath("xdg-open", "#!/bin/sh\necho \"$@\" >> \"" + App("opened") + "\"\n");
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    desktop_.Click(FromBottomRight(368 + 32, 238 + 12));
    EXPECT_TRUE(WaitFor([&] { return Read("opened") == App("Quelvo.chm") + "\n"; })) << Read("opened");
}

TEST_F(TheWindow, OkClosesTheWindowAndSavesTheSettings)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration) + "[Rules]\nRuleStrings=a.exe?Ignore\n");
    ASSERT_TRUE(OpenWindow());
    // The page shown is kept only when the window closes.
    ASSERT_TRUE(ShowPage(Page::Log));
    EXPECT_EQ(CloseWithOk(), 0);
    EXPECT_FALSE(desktop_.Mapped(window_));
    const std::string settings = Read("Quelvo.ini");
    for (const char* line : {"ActivePage=2", "RuleStrings=a.exe?Ignore", "CpuSmoothing=80"})
        EXPECT_TRUE(HasLine(settings, line)) << line << " in\n" << settings;
}

TEST_F(TheWindow, ReopenedItKeepsThePlaceAndSizeTheUserGaveIt)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    const Rect before = Inside();
    // Moved by its title bar and sized by the grip at the bottom right of
    // its frame, both the window manager's.
    const auto movedBy = [&](int x, int y) {
        return Inside().left == before.left + x && Inside().top == before.top + y;
    };
    desktop_.Drag({before.left + 100, before.top - 8}, {before.left + 160, before.top + 32}, 1,
                  [&] { return movedBy(60, 40); });
    ASSERT_TRUE(WaitFor([&] { return movedBy(60, 40); })) << "not moved";
    const Rect grip = Inside();
    const auto sized = [&] {
        return movedBy(60, 40) && Inside().Width() == before.Width() + 50 && Inside().Height() == before.Height() + 30;
    };
    desktop_.Drag({grip.right - 4, grip.bottom + 2}, {grip.right + 46, grip.bottom + 32}, 1, sized);
    ASSERT_TRUE(WaitFor(sized)) << "the window manager did not size the window";
    const Rect moved = Inside();
    ASSERT_EQ(CloseWithOk(), 0);
    ASSERT_TRUE(OpenWindow());
    const Rect again = Inside();
    EXPECT_EQ(again.left, moved.left);
    EXPECT_EQ(again.top, moved.top);
    EXPECT_EQ(again.Width(), moved.Width());
    EXPECT_EQ(again.Height(), moved.Height());
}

// A press and a release that come at once, as a touchpad's tap sends them,
// are one click each time.
TEST_F(TheWindow, EveryTapOnACheckBoxTogglesIt)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    // "Log File": its box, filled blue while checked, and its caption.
    const Rect box{OnPage(4 + 304 + 3, 18 + 3).x, OnPage(0, 18 + 3).y, OnPage(4 + 304 + 10, 0).x, OnPage(0, 18 + 10).y};
    const auto checked = [&] {
        return Shot().Count([](Colour c) { return (c & 0xFF) >= ((c >> 16) & 0xFF) + 0x80; }, box) > box.Width();
    };
    const Point spots[] = {box.Center(), OnPage(4 + 304 + 40, 16 + 8)};
    for (int tap = 0; tap < 12; ++tap) {
        const bool was = checked();
        desktop_.Tap(spots[tap % 2]);
        ASSERT_TRUE(WaitFor([&] { return checked() != was; }, 5s)) << "tap " << tap << " was lost";
    }
}

// A runtime folder it cannot use (a file in its place here; the
// configurator's own tests go through every kind) ends it before any
// window with 1, and it says why on standard error and in its log.
TEST_F(TheWindow, ARuntimeFolderItCannotUseEndsItSayingWhy)
{
    const std::string runtime = folder_.File("runtime/quelvo");
    std::ofstream(runtime) << "a file";
    configurator_ = Start(kConfigurator);
    int code = -1;
    ASSERT_TRUE(WaitFor([&] { return Ended(configurator_, &code); })) << "it runs on";
    configurator_ = -1;
    EXPECT_EQ(code, 1);
    const std::string reason = "runtime folder " + runtime + ": not a folder";
    const std::string output = TempFolder::Read(folder_.File("output.log"));
    EXPECT_TRUE(HasLine(output, "QuelvoConfigurator: " + reason)) << output;
    EXPECT_NE(Read("Quelvo.log").find(" -> Cannot start | " + reason + "\n"), std::string::npos) << Read("Quelvo.log");
}

}  // namespace
}  // namespace acceptance
