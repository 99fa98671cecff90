// The tray frame: start-up, the window's messages and commands, the watch
// timer, reload requests, feedback and launching.

#include "tests/tray/TrayFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/CIniFile.h"
#include "tests/common/FileKinds.h"
#include "tests/common/TempFolder.h"
#include "tray/TrayTexts.h"

namespace {

using namespace quelvo::tray;
using traytest::RecordingServices;
using traytest::TrayFixture;

// Lowering goes one step down from where a process stands in these tests: from High to Normal, and
// from Normal to Low.
constexpr DWORD kFrameLow = IDLE_PRIORITY_CLASS;
constexpr DWORD kFrameNormal = NORMAL_PRIORITY_CLASS;
constexpr DWORD kFrameHigh = HIGH_PRIORITY_CLASS;

using Frame = TrayFixture;

TEST_F(Frame, StartAddsTheIconAndOneInstanceOnly)
{
    Start();
    ASSERT_NE(App().Window(), nullptr);
    EXPECT_EQ(FindWindowA(kWindowClass, kWindowClass), App().Window());
    ASSERT_EQ(services.calls.size(), 1u);
    const auto& add = services.calls[0];
    EXPECT_EQ(add.message, NIM_ADD);
    // 7 is message, icon and tip together (1 + 2 + 4): the three fields the icon is added with.
    EXPECT_EQ(add.flags, 7u);
    EXPECT_EQ(add.id, 255u);
    // 0x8001 is WM_APP + 1, the message through which the icon reports mouse events to the window.
    EXPECT_EQ(add.callback, 0x8001u);
    // The status from the start, not the bare name until the first change.
    EXPECT_EQ(add.tip, "Quelvo - Watching for processes to tame.");
    EXPECT_EQ(RecordingServices::IconId(add.icon), 103);
    EXPECT_TRUE(fake.MutexHeld(kMutexName));

    // A second tray of the same machine leaves at once, silently.
    ProcessWatcher second;
    ProgramOptions secondOptions;
    RecordingServices secondServices;
    // The second tray has its own watcher, options and services but shares the faked system, so
    // the name lock held by the first one is what stops it.
    TrayApp other(second, secondOptions, secondServices, TrayApp::Setup{folder, false});
    EXPECT_EQ(other.Start(nullptr), TrayApp::StartResult::AlreadyRunning);
    EXPECT_EQ(other.Window(), nullptr);
    // The second tray gives up before it touches the notification area, so the user never sees a
    // second icon.
    EXPECT_TRUE(secondServices.calls.empty());
}

TEST_F(Frame, StartReadsSettingsScansAndLogs)
{
    // The rule must act without a tick: Start reads the file, scans the processes and applies the
    // rules in that one call.
    WriteSettings("[Settings]\nLogging=1\nCpuTriggerHigh=50\n[Rules]\nRuleStrings=game?Force Low\n");
    fake.AddProcess(10, "/usr/bin/game");
    Start();
    EXPECT_EQ(watcher->CpuTriggerHigh, 50);
    EXPECT_EQ(ClassOf(10), kFrameLow) << "rules are applied by the first scan";
    EXPECT_NE(ReadLog().find(" -> Starting Up | hello world!\n"), std::string::npos);
}

TEST_F(Frame, TimerLowersAndRaisesAndUpdatesTheTip)
{
    WriteSettings("[Settings]\nLogging=1\nCpuTriggerHigh=50\nCpuSmoothing=0\nCpuMinInterval=2\n");
    fake.AddProcess(10, "/usr/bin/burner");
    Start();
    // CPU use is the difference between two readings, so the first tick only sets the base and
    // cannot lower anything yet.
    Tick();  // first reading
    fake.AddCpuTime(10, 1000);
    Tick();
    EXPECT_EQ(ClassOf(10), kFrameLow);
    EXPECT_EQ(LastTip().message, NIM_MODIFY);
    EXPECT_EQ(LastTip().tip, "Quelvo - Taming 1 process (burner).");
    EXPECT_EQ(RecordingServices::IconId(LastTip().icon), 106);
    auto balloons = services.Balloons();
    ASSERT_EQ(balloons.size(), 1u);
    // The title ends in a space, and the log puts \" | \" between title and text. That is why the
    // log line expected below has two spaces before the bar.
    EXPECT_EQ(balloons[0].title, "Lowering Process Priority ");
    EXPECT_EQ(balloons[0].info, "burner");
    // 0x17 is the 7 of the icon's own fields plus 0x10, the flag that marks a balloon.
    EXPECT_EQ(balloons[0].flags, 0x17u);
    EXPECT_NE(ReadLog().find(" -> Lowering Process Priority  | burner\n"), std::string::npos);
    // Idle from now on: raised after more than the interval.
    for (int i = 0; i < 4 && ClassOf(10) == kFrameLow; ++i)
        Tick();
    // Up to four idle ticks are allowed for the rise, while the settings ask for a minimum
    // interval of 2; the loop stops at the first change.
    EXPECT_EQ(ClassOf(10), kFrameNormal);
    EXPECT_EQ(LastTip().tip, "Quelvo - Watching for processes to tame.");
    EXPECT_EQ(RecordingServices::IconId(LastTip().icon), 103);
    EXPECT_NE(ReadLog().find(" -> Increasing Process Priority | burner\n"), std::string::npos);
}

TEST_F(Frame, DisablingRestoresAndStopsTheCycle)
{
    WriteSettings("[Settings]\nCpuTriggerHigh=50\nCpuSmoothing=0\n");
    // Starting at High tells restoring from plain raising: the process is lowered to Normal and
    // must come back to High, not stay at Normal.
    fake.AddProcess(10, "/usr/bin/burner").priorityClass = kFrameHigh;
    Start();
    Tick();
    fake.AddCpuTime(10, 1000);
    Tick();
    ASSERT_EQ(ClassOf(10), kFrameNormal);
    // Dropped so that calls[0] below is the first thing that disabling sends.
    services.calls.clear();
    EXPECT_EQ(Command(ID_TRAY_TOGGLE_ENABLED), 1);
    EXPECT_FALSE(App().Enabled());
    EXPECT_EQ(ClassOf(10), kFrameHigh);
    ASSERT_FALSE(services.calls.empty());
    EXPECT_EQ(services.calls[0].tip, "Quelvo - Currently disabled.");
    EXPECT_EQ(RecordingServices::IconId(services.calls[0].icon), 104);
    auto balloons = services.Balloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, "Restoring Process Priority");
    // No cycles while disabled.
    fake.AddCpuTime(10, 1000);
    // Two busy ticks are needed to prove anything, because one alone might merely have taken a new
    // base reading.
    Tick();
    fake.AddCpuTime(10, 1000);
    Tick();
    EXPECT_EQ(ClassOf(10), kFrameHigh);
    // Enabled again: the timer runs without a new scan.
    fake.AddProcess(11, "/usr/bin/late");
    Command(ID_TRAY_TOGGLE_ENABLED);
    EXPECT_TRUE(App().Enabled());
    // Enabling only starts the timer's work again; the newcomer is found by the next tick.
    EXPECT_EQ(watcher->FindProcess(11), nullptr);
    Tick();
    EXPECT_NE(watcher->FindProcess(11), nullptr);
}

TEST_F(Frame, EveryCommandIdentifier)
{
    // The command is set in the options and again in the file, because Start reads the file and
    // later rows rewrite it. Each rewrite repeats the line so that the launch command stays
    // configured.
    options.LeftClickLaunch = "/usr/bin/tool --x";
    WriteSettings("[Settings]\nLeftClickLaunch=/usr/bin/tool --x\n");
    fake.AddFile("/usr/bin/tool");
    Start();
    fake.AddProcess(77, "/usr/bin/newcomer");  // seen by an out-of-turn sample
    // One row per command: its id, the answer expected from the window, a check of the effect and,
    // where needed, a preparation and an lParam. The last two have defaults, so most rows leave
    // them out.
    struct Case {
        UINT id;
        LRESULT result;
        std::function<void()> check;
        std::function<void()> before = [] {};
        LPARAM lParam = 0;
    };
    // Compares the latest shell request only, since earlier rows have left theirs in the list. It
    // returns nothing, as a lambda with a fatal assertion must.
    auto lastShell = [this](const std::string& file, const std::string& parameters) {
        ASSERT_FALSE(fake.shellCalls.empty());
        EXPECT_EQ(fake.shellCalls.back().verb, "open");
        EXPECT_EQ(fake.shellCalls.back().file, file);
        EXPECT_EQ(fake.shellCalls.back().parameters, parameters);
        EXPECT_EQ(fake.shellCalls.back().showCommand, SW_SHOWNORMAL);
    };
    fake.onSend = [](const quelvo::sys::FakeMessage&) { return LRESULT{0}; };
    // The order of the rows matters. Process 77 is found by the sample row before a rule is set
    // for it, the companion is launched before it is closed, and exit comes last because it
    // destroys the window.
    const Case cases[] = {
        {ID_TRAY_ABOUT, 1, [&] { ASSERT_EQ(services.abouts.size(), 1u); }},
        {ID_TRAY_HOMEPAGE, 1, [&] { lastShell(kHomepage, ""); }},
        {ID_TRAY_HELP, 1, [&] { lastShell("Quelvo.chm", ""); }},
        {ID_TRAY_CONFIGURE, 1, [&] { lastShell("QuelvoConfigurator.exe", ""); }},
        {ID_TRAY_LAUNCH_TOOL, 1, [&] { lastShell("/usr/bin/tool", "--x"); }},
        {ID_TRAY_SAMPLE_NOW, 1, [&] { EXPECT_NE(watcher->FindProcess(77), nullptr); }},
        {ID_TRAY_REREAD_SETTINGS, 1, [&] { EXPECT_EQ(watcher->CpuTriggerHigh, 61); },
         [&] { WriteSettings("[Settings]\nLeftClickLaunch=/usr/bin/tool --x\nCpuTriggerHigh=61\n"); }},
        // With the flag set, a changed rule reaches the running processes.
        {ID_TRAY_SETTINGS_CHANGED, 1, [&] { EXPECT_EQ(ClassOf(77), kFrameLow); },
         [&] { WriteSettings("[Settings]\nLeftClickLaunch=/usr/bin/tool --x\n[Rules]\nRuleStrings=newcomer?Force Low\n"); },
         1},
        {ID_TRAY_APP_LAUNCH, 1, [&] { EXPECT_EQ(fake.createdProcesses.size(), 1u); }},
        // The companion started above, once it has a window, is asked to close.
        {ID_TRAY_APP_CLOSE, 1, [&] {
             // The launch row must have left exactly one process; its pid is used to see that the
             // process itself has gone, not just the tray's note of it.
             ASSERT_EQ(fake.createdProcesses.size(), 1u);
             EXPECT_EQ(fake.Process(fake.createdProcesses[0].pid), nullptr);
             EXPECT_FALSE(App().CompanionRunning());
         },
         [&] { fake.AddWindow(fake.createdProcesses.at(0).pid); }},
        {999, 0, [] {}},
        {0, 0, [] {}},
        {ID_TRAY_TOGGLE_ENABLED, 1, [&] { EXPECT_FALSE(App().Enabled()); }},
        {ID_TRAY_EXIT, 1, [&] {
             EXPECT_TRUE(App().ExitRequested());
             EXPECT_EQ(App().Window(), nullptr);
             EXPECT_EQ(services.calls.back().message, NIM_DELETE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        c.before();
        // A handled command answers 1. The unknown ids 999 and 0 answer 0 and change nothing that
        // a check looks at.
        EXPECT_EQ(Command(c.id, c.lParam), c.result);
        c.check();
    }
}

TEST_F(Frame, MenuFollowsStateAndOptions)
{
    // Flattens a menu for comparison: \"-\" is a separator, and \"404* &Enabled\" is the checked
    // item 404 with its text.
    auto texts = [](const std::vector<TrayMenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items)
            out.push_back(i.IsSeparator() ? "-" : std::to_string(i.id) + (i.checked ? "* " : " ") + i.text);
        return out;
    };
    ProgramOptions o;
    const std::vector<std::string> enabled = {
        "404* &Enabled", "-", "403 &Configure", "-", "402 &Help", "102 &About Quelvo..",
        "110 &Visit Quelvo Homepage (check for updates)", "-", "101 &Exit"};
    EXPECT_EQ(texts(TrayMenuItems(true, o)), enabled);
    auto disabled = enabled;
    // Only the first entry depends on the enabled state: it loses its check mark and changes its
    // wording, but keeps its id.
    disabled[0] = "404 &Enable (currently disabled)";
    EXPECT_EQ(texts(TrayMenuItems(false, o)), disabled);
    o.LaunchCaption = "Top";
    EXPECT_EQ(texts(TrayMenuItems(true, o)), enabled) << "caption without a command";
    o.LeftClickLaunch = "/usr/bin/top";
    auto withLaunch = enabled;
    // Position 3 is right behind Configure and before the separator that followed it. The entry
    // needs both a caption and a command, as the checks around it show.
    withLaunch.insert(withLaunch.begin() + 3, "405 &Launch Top");
    EXPECT_EQ(texts(TrayMenuItems(true, o)), withLaunch);
    o.LaunchCaption.clear();
    EXPECT_EQ(texts(TrayMenuItems(true, o)), enabled) << "command without a caption";

    // A right click on the icon shows it; the pick arrives as a command.
    Start();
    // Panels that show the menu themselves have it from the start.
    ASSERT_EQ(services.published.size(), 1u);
    EXPECT_EQ(texts(services.published[0]), enabled);
    // The entry that the recorded menu will report as chosen when it is next shown.
    services.pick = ID_TRAY_TOGGLE_ENABLED;
    EXPECT_EQ(SendMessageA(App().Window(), WM_TRAY_NOTIFY, 255, WM_RBUTTONUP), 0);
    ASSERT_EQ(services.menus.size(), 1u);
    EXPECT_EQ(texts(services.menus[0]), enabled);
    // The pick is not acted on inside the menu call; the command waits in the queue until the
    // program handles its messages.
    App().ProcessPendingMessages();
    EXPECT_FALSE(App().Enabled());
    // Pressing the left button alone opens no menu, so the count stays at one.
    EXPECT_EQ(SendMessageA(App().Window(), WM_TRAY_NOTIFY, 255, WM_LBUTTONDOWN), 0);
    EXPECT_EQ(services.menus.size(), 1u);

    // Every change of the menu reaches them, and only a change.
    ASSERT_EQ(services.published.size(), 2u);
    EXPECT_EQ(texts(services.published[1]), disabled);
    WriteSettings("[Settings]\nLeftClickLaunch=/usr/bin/top\nLaunchCaption=Top\n");
    Command(ID_TRAY_REREAD_SETTINGS);
    // The second reading finds nothing new, so it must not publish the menu again: the total below
    // is 3, not 4.
    Command(ID_TRAY_REREAD_SETTINGS);
    ASSERT_EQ(services.published.size(), 3u);
    // The tray is still disabled at this point, so the launch entry appears together with the
    // disabled wording.
    auto disabledWithLaunch = withLaunch;
    disabledWithLaunch[0] = disabled[0];
    EXPECT_EQ(texts(services.published[2]), disabledWithLaunch);
}

// A menu runs its own loop: timer messages are dispatched there, but the
// watch cycle only runs from the program's loop.
TEST_F(Frame, NoCycleWhileTheMenuIsOpen)
{
    WriteSettings("[Settings]\nCpuTriggerHigh=50\nCpuSmoothing=0\n");
    fake.AddProcess(10, "/usr/bin/burner");
    Start();
    Tick();
    const int samples = watcher->FindProcess(10)->SampleCount;
    int timers = 0;
    // Stands in for the menu's own loop: three seconds pass in which messages, the timer's among
    // them, are taken out and dispatched without the program's loop seeing them.
    services.duringMenu = [&] {
        for (int second = 0; second < 3; ++second) {
            fake.AddCpuTime(10, 1000);
            fake.Clock().Advance(1000);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                timers += msg.message == WM_TIMER;
                DispatchMessageA(&msg);
            }
        }
    };
    SendMessageA(App().Window(), WM_TRAY_NOTIFY, 255, WM_RBUTTONUP);
    // At least one timer message must have been dispatched; otherwise the unchanged sample count
    // would prove nothing.
    EXPECT_GE(timers, 1);
    EXPECT_EQ(watcher->FindProcess(10)->SampleCount, samples);
    EXPECT_EQ(ClassOf(10), kFrameNormal);
    fake.AddCpuTime(10, 1000);
    Tick();
    // One tick after the menu gives one sample: the cycles missed meanwhile are not made up for.
    EXPECT_EQ(watcher->FindProcess(10)->SampleCount, samples + 1);
}

TEST_F(Frame, ReloadRequests)
{
    WriteSettings("[Settings]\nCpuTriggerHigh=50\nCpuSmoothing=0\n");
    fake.AddProcess(10, "/usr/bin/burner");
    fake.AddProcess(11, "/usr/bin/game");
    Start();
    Tick();
    fake.AddCpuTime(10, 1000);
    Tick();
    // Both kinds of reload are tried with a process already lowered, so it shows whether they
    // leave it alone.
    ASSERT_EQ(ClassOf(10), kFrameLow);
    const std::string rules = "[Settings]\nCpuTriggerHigh=60\nCpuTriggerLow=5\n[Rules]\nRuleStrings=game?Force Low\n";

    // 305 and 777/0: settings change in memory, nothing is touched.
    for (const auto& [id, flag] : {std::pair<UINT, LPARAM>{ID_TRAY_REREAD_SETTINGS, 1},
                                   std::pair<UINT, LPARAM>{ID_TRAY_SETTINGS_CHANGED, 0}}) {
        SCOPED_TRACE(id);
        WriteSettings(rules);
        EXPECT_EQ(Command(id, flag), 1);
        EXPECT_EQ(watcher->CpuTriggerHigh, 60);
        EXPECT_EQ(watcher->CpuTriggerLow, 5);
        ASSERT_EQ(watcher->Rules().size(), 1u);
        EXPECT_EQ(ClassOf(11), kFrameNormal);
        EXPECT_EQ(ClassOf(10), kFrameLow);
        // New thresholds do not undo a lowering that is in force; only the values in memory have
        // changed.
        EXPECT_TRUE(watcher->FindProcess(10)->IsTamed());
        // Clears the rules and puts the trigger back, so the second pass starts from the same
        // settings and cannot succeed on what the first one left.
        WriteSettings("[Settings]\nCpuTriggerHigh=50\n");
        Command(ID_TRAY_REREAD_SETTINGS);
        EXPECT_TRUE(watcher->Rules().empty());
    }

    // 777/1 after a class was changed by hand: reset and rules applied.
    WriteSettings(rules);
    // A class changed behind the tray's back: the reload with the flag set has to cope with a
    // process that is no longer where the tray put it.
    fake.Process(10)->priorityClass = kFrameHigh;
    services.calls.clear();
    EXPECT_EQ(Command(ID_TRAY_SETTINGS_CHANGED, 1), 1);
    EXPECT_EQ(ClassOf(11), kFrameLow);
    const ProcessObject* burner = watcher->FindProcess(10);
    EXPECT_FALSE(burner->IsTamed());
    // The smoothed load starts over as well, so load from before the reload cannot lower the
    // process again at once.
    EXPECT_EQ(burner->SmoothedCpuUse, 0.0);
    EXPECT_EQ(watcher->TamedCount, 0);
    ASSERT_FALSE(services.calls.empty());
    EXPECT_EQ(LastTip().tip, "Quelvo - Watching for processes to tame.");
}

TEST_F(Frame, MissingSettingsFileKeepsSettingsAndRules)
{
    WriteSettings("[Settings]\nCpuTriggerHigh=40\n[Rules]\nRuleStrings=game?Ignore|tool?Force High\n");
    Start();
    ASSERT_EQ(watcher->Rules().size(), 2u);
    // With the file gone a reload is still answered as handled, but the values read earlier stay
    // in force instead of falling back to defaults.
    std::filesystem::remove(folder + "/Quelvo.ini");
    EXPECT_EQ(Command(ID_TRAY_SETTINGS_CHANGED, 1), 1);
    EXPECT_EQ(watcher->CpuTriggerHigh, 40);
    EXPECT_EQ(watcher->Rules().size(), 2u);
    WriteSettings("");
    // The file is empty as well as unreadable, so the check also means something for a user whom
    // permissions do not stop.
    std::filesystem::permissions(folder + "/Quelvo.ini", std::filesystem::perms::none);
    Command(ID_TRAY_REREAD_SETTINGS);
    EXPECT_EQ(watcher->Rules().size(), 2u) << "unreadable or empty file";
}

TEST_F(Frame, DamagedOrForeignSettingsKeepTheSettingsHeld)
{
    const std::string good = "[Settings]\nLogging=1\nCpuTriggerHigh=40\n[Rules]\nRuleStrings=game?Ignore|tool?Force High\n";
    WriteSettings(good);
    Start();
    ASSERT_EQ(watcher->Rules().size(), 2u);
    // 131 is odd, so each run of 256 bytes holds every byte value once (0, 131, 6, ...), control
    // characters and line ends included; 64 KiB repeats that run 256 times.
    std::string binary;
    for (int i = 0; i < 64 * 1024; ++i)
        binary += static_cast<char>((i * 131) % 256);
    struct Case {
        const char* what;
        std::string text;
        const char* logged;  // in the log line of the reload; "" for none
        bool noSettings;     // said to hold none, on standard error and in the log
        int high;
        std::size_t rules;
    };
    // The first four rows must leave the held values, 40 and two rules, untouched. The CR row
    // comes last because it does replace them, and the pipe check after the loop counts on its
    // single rule.
    const Case cases[] = {
        {"binary data", binary, "Failing on char ", true, 40, 2},
        {"text without the two sections", "[Other]\nCpuTriggerHigh=90\nRuleStrings=\n", "", true, 40, 2},
        {"an empty file", "", "", true, 40, 2},
        {"the configurator's window section alone", "[GuiConfig]\nActivePage=1\n", "", false, 40, 2},
        {"CR line ends read as lines", "[Settings]\rCpuTriggerHigh=45\r[Rules]\rRuleStrings=game?Ignore\r", "", false, 45, 1},
    };
    const std::string noSettings = folder + "/Quelvo.ini could not be read: it holds no settings";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.text);
        // The log's length before the reload; cutting there keeps lines of earlier rows out of
        // this row's checks.
        const std::size_t logged = ReadLog().size();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Command(ID_TRAY_SETTINGS_CHANGED, 1), 1);
        const std::string printed = testing::internal::GetCapturedStderr();
        const std::string log = ReadLog().substr(logged);
        EXPECT_EQ(watcher->CpuTriggerHigh, c.high);
        EXPECT_EQ(watcher->Rules().size(), c.rules);
        if (*c.logged != '\0') {
            EXPECT_NE(log.find(std::string(" -> ") + c.logged), std::string::npos) << log;
            // The first and the last match being the same place means that the text was printed no
            // more than once.
            EXPECT_EQ(printed.find(c.logged), printed.rfind(c.logged)) << "once per load: " << printed;
        }
        // Compared as two truth values, so the row fails when the message is missing and equally
        // when it appears uncalled for.
        EXPECT_EQ(printed.find("Quelvo: " + noSettings + "; ") != std::string::npos, c.noSettings) << printed;
        EXPECT_EQ(log.find(" -> Settings not read | " + noSettings + "; ") != std::string::npos, c.noSettings) << log;
    }
    // A pipe in the file's place is refused at once, with the reason.
    std::filesystem::remove(folder + "/Quelvo.ini");
    ASSERT_EQ(::mkfifo((folder + "/Quelvo.ini").c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    Command(ID_TRAY_REREAD_SETTINGS);
    // Compared in full: one line with the reason and nothing else, printed although the reload
    // came from a command.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), folder + "/Quelvo.ini: not a regular file\n");
    EXPECT_EQ(watcher->Rules().size(), 1u);
    EXPECT_NE(ReadLog().find(": not a regular file | " + folder + "/Quelvo.ini\n"), std::string::npos) << ReadLog();
}

// Every kind of thing in the settings file's place is read only when it
// is (or leads to) a regular file, never waited on, and never written.
TEST_F(Frame, SettingsOfEveryKindAreReadOnlyWhenRegularAndNeverWritten)
{
    using namespace quelvo::test;
    // Two rules here against one in the placed file: the number of rules afterwards tells which of
    // the two is in force.
    const std::string held = "[Settings]\nCpuTriggerHigh=40\n[Rules]\nRuleStrings=game?Ignore|tool?Force High\n";
    WriteSettings(held);
    Start();
    TempFolder outside;
    const std::string path = folder + "/Quelvo.ini";
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        // The thing in the way can be a folder or a link, so whatever stands there is removed as a
        // tree.
        std::filesystem::remove_all(path);
        const PlacedFile file(kind, path, outside.File(name), "[Rules]\nRuleStrings=mine?Ignore\n",
                              CIniFile::kMaxFileSize);
        {
            // Reading a pipe could wait for ever, so the reload runs under a limit of 20 seconds,
            // with a text that names the kind of file concerned.
            const HangWatch watch(std::string("the tray reading settings that are a ") + name, std::chrono::seconds(20));
            const WithoutFileOverride asAnyone;
            testing::internal::CaptureStderr();
            Command(ID_TRAY_SETTINGS_CHANGED, 1);
            testing::internal::GetCapturedStderr();
        }
        // A plain file and both sorts of link to one are read. A file over the size cap or full of
        // garbage counts as not read, although it is a regular file.
        const bool read = kind == FileKind::Regular || kind == FileKind::LinkToFile || kind == FileKind::HardLink;
        EXPECT_EQ(watcher->Rules().size(), read ? 1u : 2u);
        EXPECT_TRUE(file.Kept());
        EXPECT_TRUE(file.OutsideKept());
        // The settings held again for the next kind.
        std::filesystem::remove_all(path);
        // Without this, a kind that was read would leave one rule behind, and the next kind's
        // check for two would fail.
        WriteSettings(held);
        Command(ID_TRAY_SETTINGS_CHANGED, 1);
    }
}

// The log is appended to only as a regular file of its own at its own
// place: a link (symbolic or hard) is not followed (nor its target made), a
// pipe not waited on, and standard error says why nothing is logged.
TEST_F(Frame, TheLogIsAppendedToOnlyAsARegularFileAtItsOwnPlace)
{
    using namespace quelvo::test;
    WriteSettings("[Settings]\nLogging=1\n");
    Start();
    TempFolder outside;
    const std::string path = folder + "/Quelvo.log";
    for (const auto& [kind, name] : AllFileKinds()) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(path);
        const PlacedFile file(kind, path, outside.File(name), "Fri Dec 11 -> a line | x\n", 64 << 10);
        // Size and content do not matter for the log, unlike for the settings: a file over the cap
        // or full of garbage is still appended to. Links, hard ones too, are refused here.
        const bool appended = kind == FileKind::Regular || kind == FileKind::OverTheCap || kind == FileKind::Garbage;
        // Read beforehand only where it is a regular file, since reading something like a pipe
        // could wait.
        const std::string before = appended ? TempFolder::Read(path) : "";
        // A line it cannot read makes the reload write a log line.
        WriteSettings("[Settings]\nLogging=1\n\x01odd\n");
        // Declared outside the block so that the output can still be examined after the two guards
        // have ended.
        std::string printed;
        {
            const HangWatch watch(std::string("the tray logging to a ") + name, std::chrono::seconds(20));
            const WithoutFileOverride asAnyone;
            testing::internal::CaptureStderr();
            Command(ID_TRAY_REREAD_SETTINGS);
            // Reloading twice makes two attempts to log, which is what lets the check below show
            // that the refusal is said once and not per attempt.
            Command(ID_TRAY_REREAD_SETTINGS);
            printed = testing::internal::GetCapturedStderr();
        }
        const std::string told = "Quelvo: " + path + " is not written: ";
        if (appended) {
            const std::string after = TempFolder::Read(path);
            EXPECT_EQ(after.substr(0, before.size()), before);
            // The search starts behind the old content, so a match must come from the new line.
            // Char 1 is the \\x01 byte that opens the odd line of the settings.
            EXPECT_NE(after.find(" -> Failing on char 1 | ", before.size()), std::string::npos);
            EXPECT_EQ(printed.find(told), std::string::npos) << printed;
        } else {
            EXPECT_TRUE(file.Kept());
            const std::size_t at = printed.find(told);
            EXPECT_NE(at, std::string::npos) << printed;
            // Looks for a second copy of the message behind the first one; there must be none.
            EXPECT_EQ(printed.find(told, at + 1), std::string::npos) << "said once: " << printed;
        }
        if (kind == FileKind::HardLink) {
            EXPECT_NE(printed.find(told + "a file with 2 names (a hard link)\n"), std::string::npos) << printed;
        }
        EXPECT_TRUE(file.OutsideKept());
        // A line that gets through again: the next refusal is said anew.
        std::filesystem::remove_all(path);
        Command(ID_TRAY_REREAD_SETTINGS);
    }
}

TEST_F(Frame, ARecordOfLoweredProcessesOrALockThatCannotBeUsedIsSaidAndLogged)
{
    WriteSettings("[Settings]\nLogging=1\n");
    // The faked adoption reports both problems at once, so neither may hide the other.
    fake.journalAdoption.problem = "the record of lowered processes /state/lowered@host cannot be used (too large)";
    fake.journalAdoption.lockProblem = "the lock /state/mutex.x@host cannot be used (not a regular file); it is kept as "
                                       "/state/mutex.x@host.unusable, and a lock of its own takes its place";
    // The capture spans Start, because the record is taken over there and its problems are told at
    // that moment.
    testing::internal::CaptureStderr();
    Start();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Quelvo: " + fake.journalAdoption.problem + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Quelvo: " + fake.journalAdoption.lockProblem + "\n"), std::string::npos) << printed;
    EXPECT_NE(ReadLog().find(" -> Record unusable | " + fake.journalAdoption.problem + "\n"), std::string::npos)
        << ReadLog();
    EXPECT_NE(ReadLog().find(" -> Lock unusable | " + fake.journalAdoption.lockProblem + "\n"), std::string::npos)
        << ReadLog();
}

// A record of lowered processes that cannot be written (a full or
// read-only state folder) is told once, on standard error, in the log and
// as a balloon even with balloons off; nothing is lowered or forced
// meanwhile, and both resume once it is written again.
TEST_F(Frame, ARecordThatCannotBeWrittenStopsLoweringSaysSoOnceAndResumes)
{
    WriteSettings("[Settings]\nLogging=1\nBalloonTips=0\nCpuSmoothing=0\nCpuTriggerHigh=50\n"
                  "[Rules]\nRuleStrings=forced?Force Low\n");
    fake.AddProcess(20, "/usr/bin/hog");
    fake.AddProcess(21, "/usr/bin/forced");
    // The reason is passed on word for word: it is the start of the message on standard error, in
    // the log and in the balloon.
    const std::string why = "the record of lowered processes /state/lowered@host cannot be written (Read-only file system)";
    fake.journalNotKept = why;
    testing::internal::CaptureStderr();
    Start();
    // A hog that is busy for five ticks would be lowered if the record could be written, so an
    // unchanged class is the refusal at work.
    for (int i = 0; i < 5; ++i) {
        fake.AddCpuTime(20, 1000);
        Tick();
    }
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ClassOf(20), NORMAL_PRIORITY_CLASS);
    EXPECT_EQ(ClassOf(21), NORMAL_PRIORITY_CLASS);
    const std::string told = why + ": no process is lowered until it can be";
    // Exact equality over five cycles: one line in all, not one per cycle.
    EXPECT_EQ(printed, "Quelvo: Not lowering: " + told + "\n");
    ASSERT_EQ(services.Balloons().size(), 1u);
    EXPECT_EQ(services.Balloons()[0].title, "Not lowering");
    // A balloon's text holds at most 255 characters. This message is shorter, so it arrives whole.
    EXPECT_EQ(services.Balloons()[0].info, told.substr(0, 255));
    EXPECT_NE(ReadLog().find(" -> Not lowering | " + told + "\n"), std::string::npos) << ReadLog();
    // Writing the record is tried again in every cycle, which is how the tray notices when it
    // works once more.
    EXPECT_GE(fake.journalRetries, 5);

    fake.journalNotKept.clear();
    testing::internal::CaptureStderr();
    // Several ticks, because new readings have to build up before the hog is lowered again.
    for (int i = 0; i < 10; ++i) {
        fake.AddCpuTime(20, 1000);
        Tick();
    }
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Quelvo: Lowering again: the record of lowered processes is written again\n");
    EXPECT_EQ(ClassOf(20), IDLE_PRIORITY_CLASS);
    EXPECT_EQ(ClassOf(21), IDLE_PRIORITY_CLASS) << "the rule refused meanwhile is applied";
    EXPECT_NE(ReadLog().find(" -> Lowering again | "), std::string::npos) << ReadLog();
}

// A record no later run would find (its folder became a link) gives back
// at once what it lists, and lowers nothing until it is kept again; a run
// whose lock another run took gives back what it lowered and ends.
class FrameLosingItsRecord : public TrayFixture, public testing::WithParamInterface<bool> {};

TEST_P(FrameLosingItsRecord, LeavesNothingLowered)
{
    // The parameter picks the case: true when another run took the lock, false when the record's
    // folder became a link.
    const bool otherRun = GetParam();
    WriteSettings("[Settings]\nLogging=1\nCpuTriggerHigh=50\nCpuSmoothing=0\nCpuMinInterval=1\n");
    fake.AddProcess(20, "/usr/bin/hog");
    Start();
    Tick();
    fake.AddCpuTime(20, 1000);
    Tick();
    // The process has to be lowered first, or there would be nothing to give back.
    ASSERT_EQ(ClassOf(20), kFrameLow);
    const std::string why = otherRun ? "another run of this program took the lock /state/mutex.x@host"
                                     : "the record of lowered processes /state/lowered@host cannot be written "
                                       "(its folder /state is a symbolic link now)";
    fake.journalNotKept = why;
    // Asks for what is listed to be given back at once, whereas the record that merely cannot be
    // written in the test before only stops further lowering.
    fake.journalRetry.giveBack = true;
    if (otherRun)
        fake.journalRetry.otherRun = why;
    testing::internal::CaptureStderr();
    // Ends early when the tray leaves. In the other case three busy ticks show that the process is
    // not lowered again.
    for (int i = 0; i < 3 && !App().ExitRequested(); ++i) {
        fake.AddCpuTime(20, 1000);
        Tick();
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ClassOf(20), kFrameNormal) << "given back at once, not lowered again";
    EXPECT_NE(ReadLog().find(" -> Restoring Process Priority | hog\n"), std::string::npos) << ReadLog();
    // Losing the lock to another run ends this one; losing only the record does not, since it may
    // become usable again.
    EXPECT_EQ(App().ExitRequested(), otherRun);
    if (otherRun) {
        EXPECT_NE(printed.find("Quelvo: " + why + "\n"), std::string::npos) << printed;
        EXPECT_NE(ReadLog().find(" -> Another run | " + why + "\n"), std::string::npos) << ReadLog();
    } else {
        EXPECT_NE(printed.find("Quelvo: Not lowering: " + why), std::string::npos) << printed;
    }
}

// Gives the two cases readable names in the test's output in place of numbers.
INSTANTIATE_TEST_SUITE_P(Frame, FrameLosingItsRecord, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "ToAnotherRun" : "ToALink";
                         });

// Disabled, a tray samples nothing, but still holds the per-user lock
// (taken again should it go), and ends when another run took it.
TEST_F(Frame, ADisabledTrayKeepsItsLockAndEndsWhenAnotherRunTookIt)
{
    WriteSettings("[Settings]\nLogging=1\n");
    Start();
    // Counts how often the lock and record were tended during the given number of ticks, as a
    // difference, so earlier ticks do not matter.
    const auto retriesOver = [&](int ticks) {
        const int before = fake.journalRetries;
        for (int i = 0; i < ticks; ++i)
            Tick();
        return fake.journalRetries - before;
    };
    EXPECT_EQ(retriesOver(2), 2);
    Command(ID_TRAY_TOGGLE_ENABLED);
    ASSERT_FALSE(App().Enabled());
    EXPECT_EQ(retriesOver(3), 3) << "the lock is not kept while disabled";
    Command(ID_TRAY_TOGGLE_ENABLED);
    // Two ticks give two, not four: when enabled, the timer must not tend the lock a second time
    // beside the watch cycle.
    EXPECT_EQ(retriesOver(2), 2) << "enabled, the watch cycle alone keeps it";
    Command(ID_TRAY_TOGGLE_ENABLED);
    EXPECT_FALSE(App().ExitRequested());
    const std::string why = "another run of this program took the lock /state/mutex.x@host";
    fake.journalRetry.otherRun = why;
    // One tick of a disabled tray is enough to notice the other run and leave.
    Tick();
    EXPECT_TRUE(App().ExitRequested()) << "a disabled tray runs beside another";
    EXPECT_NE(ReadLog().find(" -> Another run | " + why + "\n"), std::string::npos) << ReadLog();
}


TEST_F(Frame, KillRuleGraceIsServedFromTheLoop)
{
    WriteSettings("[Rules]\nRuleStrings=stubborn?Force Kill|QuelvoTray.exe?Force Kill\n");
    // This process ignores the polite request, so only the forced end after the grace period can
    // remove it.
    fake.AddProcess(10, "/usr/bin/stubborn").closesOnRequest = false;
    fake.AddProcess(11, "/opt/other/QuelvoTray.exe").closesOnRequest = false;
    Start();
    // The request goes out during Start, and only to the first process: the one carrying the
    // tray's own file name is spared although a rule names it and it lives in another folder.
    EXPECT_EQ(fake.closeRequests, std::vector<DWORD>{10});
    // Sampling goes on through the grace period, off as well as on.
    Command(ID_TRAY_TOGGLE_ENABLED);
    // Seven steps of 250 come to 1750 and must not end the process; the eighth reaches 2000, and
    // there it is terminated.
    for (int i = 0; i < 7; ++i)
        Tick(250);
    EXPECT_TRUE(fake.terminations.empty());
    Tick(250);
    ASSERT_EQ(fake.terminations.size(), 1u);
    EXPECT_EQ(fake.terminations[0].pid, 10u);
    EXPECT_NE(fake.Process(11), nullptr) << "another tray is never killed by a rule";
}

TEST_F(Frame, AnUnusableRuntimeFolderIsToldAndFails)
{
    WriteSettings("[Settings]\nLogging=1\n");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string, because the pointer from getenv may no longer be valid once the
    // variable is set anew.
    const std::string restore = saved != nullptr ? saved : "";
    // A plain file takes the name that the runtime folder needs, so the folder cannot be created
    // or used.
    std::ofstream(folder + "/quelvo") << "a file in the folder's place";
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    quelvo::win::SetRuntimeFolder("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(App().Start(nullptr), TrayApp::StartResult::Failed);
    const std::string reason = "runtime folder " + folder + "/quelvo: not a folder";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quelvo: " + reason + "\n");
    EXPECT_EQ(App().FailureReason(), reason);
    // The reason reaches the log even though the start fails, so the settings that switch logging
    // on are read before the runtime folder is needed.
    EXPECT_NE(ReadLog().find(" -> Cannot start | " + reason + "\n"), std::string::npos) << ReadLog();
    EXPECT_EQ(fake.journalAdoptions, 0) << "only the running instance adopts the record";
    // A variable that was not set before is removed again; leaving it empty would not be the same
    // state for later tests.
    if (saved != nullptr)
        ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(Frame, TheRecordOfLoweredProcessesIsAdoptedAtStartAndClosedAtTheEnd)
{
    Start();
    EXPECT_EQ(fake.journalAdoptions, 1);
    EXPECT_EQ(fake.journalClosings, 0);
    Command(ID_TRAY_EXIT);
    // Exit and CloseDown both belong to the ending, and together they must close the record once,
    // not twice.
    App().CloseDown();
    EXPECT_EQ(fake.journalClosings, 1);
}

TEST_F(Frame, ClosingFromOutsideRestoresLikeExit)
{
    // A window being closed and a session that ends take different messages but must give the same
    // result as the menu's Exit.
    const UINT closers[] = {WM_CLOSE, WM_ENDSESSION};
    for (const UINT closer : closers) {
        SCOPED_TRACE(closer);
        // The tray works with the watcher, so it is destroyed first. All this is rebuilt because
        // the previous pass has shut its tray down.
        app.reset();
        watcher.reset();
        quelvo::win::ResetWindowManager();
        fake.ClearRecords();
        if (!fake.Process(10))
            fake.AddProcess(10, "/usr/bin/burner");
        // The process stays in the faked system between passes, so its class is set back to High
        // for each one.
        fake.Process(10)->priorityClass = kFrameHigh;
        WriteSettings("[Settings]\nLogging=1\nCpuTriggerHigh=50\nCpuSmoothing=0\n");
        std::filesystem::remove(folder + "/Quelvo.log");
        Start();
        Tick();
        fake.AddCpuTime(10, 1000);
        Tick();
        ASSERT_EQ(ClassOf(10), kFrameNormal);
        // TRUE in wParam means, for the end of a session, that it really is ending and was not
        // called off.
        PostMessageA(App().Window(), closer, TRUE, 0);
        // False tells the program's loop to stop.
        EXPECT_FALSE(App().ProcessPendingMessages());
        EXPECT_TRUE(App().ExitRequested());
        EXPECT_EQ(ClassOf(10), kFrameHigh);
        EXPECT_EQ(App().Window(), nullptr);
        App().CloseDown();
        // Checked after CloseDown, by which time the lock has to be free for the next tray to
        // start.
        EXPECT_FALSE(fake.MutexHeld(kMutexName));
        const std::string log = ReadLog();
        EXPECT_NE(log.find("Restoring Process Priority | burner\n"), std::string::npos);
        EXPECT_NE(log.find(" -> Closing Down | goodbye!\n"), std::string::npos);
    }
}

TEST_F(Frame, TaskbarRestartBringsTheIconBack)
{
    Start();
    App().ToggleEnabled();
    services.calls.clear();
    const int loads = services.loads;
    // The shell broadcasts this registered message when the taskbar is created anew, and icons
    // added earlier are gone by then.
    SendMessageA(App().Window(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    // Three more loads: the pictures for enabled, disabled and taming are fetched afresh.
    EXPECT_EQ(services.loads, loads + 3);
    ASSERT_EQ(services.calls.size(), 2u);
    EXPECT_EQ(services.calls[0].message, NIM_ADD);
    // The icon is added first and then modified. The second call carries the current state, here
    // disabled, which must survive the restart.
    EXPECT_EQ(services.calls[1].message, NIM_MODIFY);
    EXPECT_EQ(services.calls[1].tip, "Quelvo - Currently disabled.");
    EXPECT_EQ(RecordingServices::IconId(services.calls[1].icon), 104);
}

TEST_F(Frame, EventsGoToBalloonsAndLogByTheSwitches)
{
    struct Case {
        bool logging, balloons;
        std::size_t balloonCount;
        bool logged;
    };
    // All four combinations, so neither switch can be seen to act on the other's output.
    const Case cases[] = {{true, false, 0, true}, {false, false, 0, false}, {false, true, 1, false}, {true, true, 1, true}};
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.logging) + std::to_string(c.balloons));
        std::filesystem::remove(folder + "/Quelvo.log");
        services.calls.clear();
        // Changed directly in the options object after Start: the tray looks at it for each event,
        // so no reload is needed.
        options.Logging = c.logging;
        options.BalloonTips = c.balloons;
        // The line break in the name must become a question mark, or a process name could split
        // the log line and forge an entry.
        App().OnWatcherEvent("Forcing priority Low due to explicit rule", "bad\nname");
        EXPECT_EQ(services.Balloons().size(), c.balloonCount);
        if (c.balloonCount) {
            EXPECT_EQ(services.Balloons()[0].info, "bad?name");
        }
        EXPECT_EQ(ReadLog().find("explicit rule | bad?name\n") != std::string::npos, c.logged);
    }
}

// Help, the configurator and the homepage may have nothing to open them:
// the user is told what failed and why, even with event balloons off, and
// the log says it too; a success is silent.
TEST_F(Frame, FailedOpensAreShownAndLogged)
{
    WriteSettings("[Settings]\nLogging=1\nBalloonTips=0\n");
    Start();
    struct Case {
        UINT command;
        int shellResult;
        const char* text;  // null: nothing shown
    };
    // Shell results above 32 mean success, so 42 shows nothing. 17 is a failure without wording of
    // its own and is reported by number.
    const Case cases[] = {
        {ID_TRAY_HELP, SE_ERR_FNF, "Quelvo.chm: not found"},
        {ID_TRAY_CONFIGURE, SE_ERR_NOASSOC, "QuelvoConfigurator.exe: no program to open it with"},
        {ID_TRAY_HOMEPAGE, SE_ERR_ACCESSDENIED, "https://quelvo.example.org/: access denied"},
        {ID_TRAY_HELP, 17, "Quelvo.chm: error 17"},
        {ID_TRAY_HELP, 42, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shellResult);
        services.calls.clear();
        // Removing the log each time makes an empty read afterwards mean that nothing was written
        // for this row.
        std::filesystem::remove(folder + "/Quelvo.log");
        fake.SetShellResult(c.shellResult);
        Command(c.command);
        if (c.text == nullptr) {
            EXPECT_TRUE(services.Balloons().empty());
            EXPECT_EQ(ReadLog(), "");
            continue;
        }
        ASSERT_EQ(services.Balloons().size(), 1u);
        EXPECT_EQ(services.Balloons()[0].title, kEventOpenFailed);
        EXPECT_EQ(services.Balloons()[0].info, c.text);
        EXPECT_NE(ReadLog().find(std::string(" -> Could not open | ") + c.text + "\n"), std::string::npos) << ReadLog();
    }
}

// The desktop's opener may fail only seconds after the click (a busy
// machine): that failure is shown when it comes, and an opener still
// running tells nothing.
TEST_F(Frame, AnOpenerThatFailsLateIsShownWhenItEnds)
{
    WriteSettings("[Settings]\nBalloonTips=0\n");
    Start();
    struct Case {
        int exitStatus;
        const char* text;  // null: nothing shown
    };
    // The opener's exit status picks the wording: 3 for no program, 2 for not found. 0 is a
    // success and -1 stands for one still running; both stay silent.
    const Case cases[] = {
        {3, "https://quelvo.example.org/: no program to open it with"},
        {2, "https://quelvo.example.org/: not found"},
        {0, nullptr},
        {-1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitStatus);
        services.calls.clear();
        fake.SetOpenerExit(c.exitStatus);
        Command(ID_TRAY_HOMEPAGE);
        // The command returns before the outcome is known, so a balloon at this point would be too
        // early.
        EXPECT_TRUE(services.Balloons().empty()) << "told before the opener ended";
        MSG msg;
        // A message may post another one, so the queue is emptied several times before the result
        // is judged.
        for (int round = 0; round < 3; ++round)
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (c.text == nullptr) {
            EXPECT_TRUE(services.Balloons().empty());
            continue;
        }
        ASSERT_EQ(services.Balloons().size(), 1u);
        EXPECT_EQ(services.Balloons()[0].title, kEventOpenFailed);
        EXPECT_EQ(services.Balloons()[0].info, c.text);
    }
}

TEST_F(Frame, AboutShowsTheStatusUnderTheText)
{
    Start();
    Command(ID_TRAY_ABOUT);
    ASSERT_EQ(services.abouts.size(), 1u);
    // The dialog gets the bare status sentence, without the program name that precedes it in the
    // icon's tip.
    EXPECT_EQ(services.abouts[0], AboutDialogText("Watching for processes to tame."));
}

TEST_F(Frame, DoubleClickByMethod)
{
    fake.AddFile("/usr/bin/tool");
    WriteSettings("[Settings]\n");
    Start();
    struct Case {
        int method;
        const char* launch;
        const char* shellFile;  // "" for none
        bool enabledAfter;
    };
    // Method 0 opens the configurator, and method 1 the user's tool, or the configurator when no
    // tool is set. Other values toggle: 2 disables the tray, and -1 in the next row enables it
    // again, so the order of the rows matters.
    const Case cases[] = {
        {0, "/usr/bin/tool", "QuelvoConfigurator.exe", true},
        {1, "/usr/bin/tool", "/usr/bin/tool", true},
        {1, "", "QuelvoConfigurator.exe", true},
        {2, "/usr/bin/tool", "", false},
        {-1, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        fake.shellCalls.clear();
        options.DoubleClickMethod = c.method;
        options.LeftClickLaunch = c.launch;
        // The double click arrives as the icon's own message, with the mouse event in lParam, and
        // is always answered with 0.
        EXPECT_EQ(SendMessageA(App().Window(), WM_TRAY_NOTIFY, 255, WM_LBUTTONDBLCLK), 0);
        if (*c.shellFile == '\0') {
            EXPECT_TRUE(fake.shellCalls.empty());
        } else {
            ASSERT_EQ(fake.shellCalls.size(), 1u);
            EXPECT_EQ(fake.shellCalls[0].file, c.shellFile);
        }
        EXPECT_EQ(App().Enabled(), c.enabledAfter);
    }
}

TEST_F(Frame, ConfiguratorIsFoundAfreshAndAskedToClose)
{
    Start();
    Command(ID_TRAY_TOGGLE_ENABLED);  // disabled: the table is not refreshed
    // Started after the tray was disabled, so the watcher's table does not know it; the command
    // has to look for running processes itself.
    fake.AddProcess(50, "/opt/quelvo/QuelvoConfigurator.exe");
    const HWND configWindow = fake.AddWindow(50);
    Command(ID_TRAY_CONFIGURE);
    EXPECT_TRUE(fake.shellCalls.empty()) << "a second configurator must not start";
    bool closeSent = false;
    // Other messages may have been recorded too, so the list is searched for a close request to
    // this very window.
    for (const auto& m : fake.messages)
        closeSent = closeSent || (m.window == configWindow && m.message == WM_CLOSE);
    EXPECT_TRUE(closeSent);
    EXPECT_EQ(fake.Process(50), nullptr);
    // With the first one gone, the same command now starts the configurator.
    Command(ID_TRAY_CONFIGURE);
    ASSERT_EQ(fake.shellCalls.size(), 1u);
    EXPECT_EQ(fake.shellCalls[0].file, "QuelvoConfigurator.exe");
}

// The tool's command line comes from the settings file, so whoever can write that file, or replace
// it through its folder, could choose what the tray runs.
TEST_F(Frame, UserToolOnlyFromAPrivateSettingsFile)
{
    fake.AddFile("/usr/bin/tool");
    WriteSettings("[Settings]\nLeftClickLaunch=/usr/bin/tool -v\nLaunchCaption=Tool\n");
    Start();
    namespace fs = std::filesystem;
    const fs::perms privateFile = fs::perms::owner_read | fs::perms::owner_write;
    struct Case {
        const char* what;
        fs::perms file;
        fs::perms dir;
        bool launched;
    };
    const Case cases[] = {
        {"private", privateFile, fs::perms::owner_all, true},
        {"file writable by others", privateFile | fs::perms::others_write, fs::perms::owner_all, false},
        {"file writable by group", privateFile | fs::perms::group_write, fs::perms::owner_all, false},
        {"folder writable by others", privateFile, fs::perms::owner_all | fs::perms::others_all, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::permissions(folder + "/Quelvo.ini", c.file);
        fs::permissions(folder, c.dir);
        fake.shellCalls.clear();
        services.calls.clear();
        // The rights are looked at when the tool is launched, not when the settings were read:
        // they are changed here after Start, and no reload takes place.
        Command(ID_TRAY_LAUNCH_TOOL);
        EXPECT_EQ(fake.shellCalls.size(), c.launched ? 1u : 0u);
        if (!c.launched) {
            // A refusal is not silent; the user gets one balloon saying so.
            ASSERT_EQ(services.Balloons().size(), 1u);
            EXPECT_EQ(services.Balloons()[0].title, kEventLaunchRefused);
        }
    }
    // Given back to its owner alone, as the last row leaves the folder open to others.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(Frame, CompanionProtocol)
{
    Start();
    fake.onSend = [](const quelvo::sys::FakeMessage&) { return LRESULT{0}; };
    // Not running: started, even without a window yet.
    EXPECT_EQ(SendMessageA(App().Window(), WM_TRAY_LAUNCH_APP, 0, 0), 0);
    ASSERT_EQ(fake.createdProcesses.size(), 1u);
    EXPECT_EQ(fake.createdProcesses[0].request.application, "Quelvo.exe");
    const DWORD pid = fake.createdProcesses[0].pid;
    // The pid is kept from the launch itself, so the companion is known before any window of it
    // can be found.
    EXPECT_EQ(App().CompanionPid(), pid);
    // Running with a window: found, not started again.
    const HWND window = fake.AddWindow(pid);
    // True means that the companion is running afterwards, whether or not this call had to start
    // it; the count below stays at one.
    EXPECT_TRUE(App().LaunchCompanionApp());
    EXPECT_TRUE(App().CompanionRunning());
    EXPECT_EQ(fake.createdProcesses.size(), 1u);
    // Closing: told first, then asked to close.
    EXPECT_TRUE(App().CloseCompanionApp());
    ASSERT_FALSE(fake.messages.empty());
    bool told = false;
    // The notice carries the tray's window in lParam, so the companion can tell which tray it
    // comes from.
    for (const auto& m : fake.messages)
        told = told || (m.window == window && m.message == WM_TRAY_APP_CLOSING &&
                        m.lParam == reinterpret_cast<LPARAM>(App().Window()));
    EXPECT_TRUE(told);
    EXPECT_EQ(fake.Process(pid), nullptr);
    EXPECT_FALSE(App().CompanionRunning());
    fake.SetCreateProcessFails(true);
    // With the old companion gone and process creation failing, there is nothing to find and
    // nothing started, so the call reports false.
    EXPECT_FALSE(App().LaunchCompanionApp());
}

}  // namespace
