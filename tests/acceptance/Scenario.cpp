#include "tests/acceptance/Scenario.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <sstream>

#include "tests/common/live.h"

namespace acceptance {

namespace fs = std::filesystem;

namespace {

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Where the programs are: those of this build for the sanitizer run of a
// scenario, those of $QUELVO_ACCEPTANCE_BIN (the Release build) for its
// Release run; a run of no variant takes the latter when it is set. Empty
// when the Release run has no programs to drive.
// How a started program stands, for a failure's report: a program that
// never showed its window either ended (how) or waits somewhere (where).
std::string StateOf(pid_t pid)
{
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
        if (info.si_code == CLD_EXITED) return "ended with status " + std::to_string(info.si_status);
        return "ended by signal " + std::to_string(info.si_status);
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string stat, wchan, name;
    std::getline(std::ifstream(proc + "/stat"), stat);
    std::getline(std::ifstream(proc + "/comm"), name);
    std::getline(std::ifstream(proc + "/wchan"), wchan);
    const std::size_t close = stat.rfind(')');
    const std::string state = close == std::string::npos || close + 2 >= stat.size() ? "?" : stat.substr(close + 2, 1);
    return name + " running, state " + state + ", waiting in " + (wchan.empty() ? "-" : wchan);
}

std::string ProgramFolder()
{
    const std::string variant = Variable("QUELVO_TEST_VARIANT");
    const std::string given = Variable("QUELVO_ACCEPTANCE_BIN");
    if (variant == "asan") return QUELVO_BUILD_BIN;
    if (variant == "release" || !given.empty()) return given;
    return QUELVO_BUILD_BIN;
}

// The last lines of a file, for a report.
std::string Tail(const std::string& path, std::size_t bytes)
{
    const std::string text = TempFolder::Read(path);
    return text.size() <= bytes ? text : text.substr(text.size() - bytes);
}

}  // namespace

bool HasLine(const std::string& text, const std::string& line)
{
    std::istringstream lines(text);
    for (std::string read; std::getline(lines, read);) {
        // The settings file ends its lines in carriage returns and a newline.
        while (!read.empty() && read.back() == '\r') read.pop_back();
        if (read == line) return true;
    }
    return false;
}

void Scenario::SetUp()
{
    if (::geteuid() == 0) {
        ASSERT_TRUE(quelvo::test::live::Sealed()) << "not in a pid namespace of its own";
    }
    const std::string programs = ProgramFolder();
    if (programs.empty()) GTEST_SKIP() << "no Release programs: set QUELVO_ACCEPTANCE_BIN to build/release/bin";
    ASSERT_FALSE(folder_.Path().empty());
    for (const char* sub : {"app", "home", "config", "data", "cache", "state", "runtime", "tools"}) {
        fs::create_directory(folder_.File(sub));
        fs::permissions(folder_.File(sub), fs::perms::owner_all);
    }
    fs::permissions(folder_.Path(), fs::perms::owner_all);
    Install(kConfigurator, programs + "/" + kConfigurator);
    Install(kTray, programs + "/" + kTray);
    std::string error;
    ASSERT_TRUE(desktop_.Start(folder_.File("home"), &error, shell_, scale_, screen_)) << error;
}

void Scenario::TearDown()
{
    if (HasFailure()) Report();
    // The window first: it saves on the way out. Then the trays, which
    // give back what they lowered, whoever started them.
    Stop(configurator_, 10s);
    for (const char* program : {kConfigurator, kTray})
        for (const pid_t pid : Running(program)) Stop(pid, 10s);
    for (const pid_t pid : started_)
        if (::waitpid(pid, nullptr, WNOHANG) == 0) Stop(pid, 10s);
    // Every program has ended, so the leak checker has had its say too.
    const std::string reports = SanitizerReports(SanitizerLogs(), folder_.File("output.log"));
    EXPECT_TRUE(reports.empty()) << "the programs' sanitizer reports:\n" << reports;
}

void Scenario::Report() const
{
    const char* shots = std::getenv("QUELVO_ACCEPTANCE_SHOTS");
    const fs::path folder = shots && *shots ? fs::path(shots) : fs::current_path() / "acceptance-shots";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have slashes in their names.
    std::string name = std::string(test->test_suite_name()) + "." + test->name() + ".png";
    std::replace(name.begin(), name.end(), '/', '-');
    const std::string shot = (folder / name).string();
    if (desktop_.Connection() && desktop_.GrabScreen().SavePng(shot)) std::cout << "screen: " << shot << "\n";
    std::cout << "programs started:\n";
    for (const pid_t pid : started_) std::cout << "  " << pid << ": " << StateOf(pid) << "\n";
    std::cout << "programs' output:\n" << Tail(folder_.File("output.log"), 4000) << "\nQuelvo.ini:\n"
              << Read("Quelvo.ini") << "\n";
    // The window manager's, the panel's and the notification daemon's.
    std::cout << "the desktop's output:\n" << Tail(folder_.File("home/desktop.log"), 4000) << "\n";
}

void Scenario::Install(const std::string& name, const std::string& from) const
{
    std::error_code ec;
    fs::create_hard_link(from, App(name), ec);
    if (ec) fs::copy_file(from, App(name), fs::copy_options::overwrite_existing);
}

void Scenario::Write(const std::string& name, const std::string& text) const
{
    std::ofstream(App(name), std::ios::binary) << text;
}

void Scenario::PutOnPath(const std::string& name, const std::string& script) const
{
    const std::string path = folder_.File("tools/" + name);
    std::ofstream(path) << script;
    fs::permissions(path, fs::perms::owner_all);
}

bool Scenario::SettingsShow(const std::string& line, bool present) const
{
    return WaitFor([&] { return HasLine(Read("Quelvo.ini"), line) == present; });
}

std::vector<std::string> Scenario::Environment() const
{
    std::vector<std::string> env = {
        "DISPLAY=" + desktop_.DisplayName(),
        "DBUS_SESSION_BUS_ADDRESS=" + desktop_.BusAddress(),
        "HOME=" + folder_.File("home"),
        "XDG_CONFIG_HOME=" + folder_.File("config"),
        "XDG_DATA_HOME=" + folder_.File("data"),
        "XDG_CACHE_HOME=" + folder_.File("cache"),
        "XDG_STATE_HOME=" + folder_.File("state"),
        "XDG_RUNTIME_DIR=" + folder_.File("runtime"),
        "PATH=" + folder_.File("tools") + ":/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
    };
    for (const std::string& v : desktop_.SessionEnvironment()) env.push_back(v);
    env.insert(env.end(), moreEnvironment_.begin(), moreEnvironment_.end());
    // A sanitizer build's programs report as the test run asks, into
    // files the scenario reads at its end.
    for (const std::string& v : SanitizerEnvironment(SanitizerLogs())) env.push_back(v);
    return env;
}

pid_t Scenario::Start(const std::string& name, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{App(name)};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = Spawn(argv, Environment(), "/", folder_.File("output.log"));
    started_.push_back(pid);
    return pid;
}

pid_t Scenario::StartBurner(const std::string& name, bool busy)
{
    Install(name, QUELVO_BURNER);
    return busy ? Start(name) : Start(name, {"idle"});
}

std::string Scenario::ItemName(Which which, int k)
{
    char name[16];
    std::snprintf(name, sizeof name, which == Which::Processes ? "p%02d" : "r%02d.exe", k);
    return name;
}

std::string Scenario::ListedItems(Which which, const std::vector<int>& rows)
{
    std::string text;
    for (const int k : rows) text += " " + (k < 0 ? std::string("-") : ItemName(which, k));
    return text;
}

void Scenario::FillList(Which which, int items, const std::string& processRules)
{
    if (which == Which::Processes) {
        Write("Quelvo.ini",
              RoomyWindow(Page::Processes) + (processRules.empty() ? "" : "[Rules]\nRuleStrings=" + processRules + "\n"));
        for (int k = 0; k < items; ++k) {
            Install(ItemName(which, k), "/bin/sleep");
            Start(ItemName(which, k), {"3600"});
        }
        return;
    }
    std::string rules;
    for (int k = 0; k < items; ++k) rules += (k ? "|" : "") + ItemName(which, k) + "?Ignore";
    Write("Quelvo.ini", RoomyWindow(Page::Configuration) + "[Rules]\nRuleStrings=" + rules + "\n");
}

// ---- the configuration window --------------------------------------------------------------

std::string RoomyWindow(Page page)
{
    return "[GuiConfig]\nWindow.Left=40\nWindow.Top=40\nWindow.Width=640\nWindow.Height=560\nHideLowCPUs=0\n"
           "ActivePage=" + std::to_string(static_cast<int>(page)) + "\n";
}

bool Scenario::OpenWindow()
{
    configurator_ = Start(kConfigurator);
    window_ = desktop_.WaitWindow(configurator_, kTitle);
    if (window_ == 0) return false;
    // Active, as a user sees it before they click: the window manager has
    // given it the keyboard.
    if (!WaitFor([&] { return desktop_.FocusedWindow() == window_; })) return false;
    // The first tick writes the tray status, red or green.
    return WaitFor([&] {
        return !StatusLabel(Reddish).Empty() || !StatusLabel(Greenish).Empty();
    });
}

std::vector<Rect> Scenario::Tabs() const
{
    // The columns of the tab row that hold anything but the face colour,
    // joined across gaps narrower than the space between two tabs.
    constexpr int kRowHeight = 24;
    constexpr int kWidestGapInATab = 8;
    const Rect inside = Inside();
    const Picture row = desktop_.Grab({inside.left, inside.top, inside.right, inside.top + kRowHeight});
    const Colour face = row.At(inside.right - 12, inside.top + kRowHeight / 2);
    std::vector<Rect> tabs;
    for (int x = inside.left; x < inside.right; ++x) {
        bool marked = false;
        for (int y = inside.top; y < inside.top + kRowHeight && !marked; ++y) marked = row.At(x, y) != face;
        if (!marked) continue;
        if (tabs.empty() || x - tabs.back().right >= kWidestGapInATab)
            tabs.push_back({x, inside.top, x, inside.top + kRowHeight});
        tabs.back().right = x + 1;
    }
    return tabs;
}

bool Scenario::ShowPage(Page page)
{
    const auto index = static_cast<std::size_t>(page);
    std::vector<Rect> tabs;
    if (!WaitFor([&] { return (tabs = Tabs()).size() > index; })) return false;
    desktop_.Click(tabs[index].Center());
    // Pressed: its box drawn all along its top.
    const bool pressed = WaitFor([&] {
        const Rect inside = Inside();
        const Picture row = desktop_.Grab({inside.left, inside.top, inside.right, inside.top + 8});
        const Colour face = row.At(inside.right - 12, inside.top + 4);
        for (int x = tabs[index].left + 1; x + 1 < tabs[index].right; ++x)
            if (row.At(x, inside.top + 4) == face) return false;
        return true;
    });
    if (!pressed) return false;
    // The page's controls paint after its tab; on a slow machine a reader
    // could still find the old page's list there and click beside the new
    // one. A page that keeps changing (a live list) is taken as it is.
    std::string before;
    WaitFor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string now = Shot().Shape(Inside());
        const bool same = now == before;
        before = std::move(now);
        return same;
    }, std::chrono::seconds(3));
    return true;
}

Rect Scenario::StatusLabel(const ColourTest& colour) const
{
    // Where either label can be: the top of the Configuration page, or
    // the bottom left below the pages.
    const Picture shot = Shot();
    const Rect inside = Inside();
    const int s = scale_;
    const Rect top{inside.left, inside.top + 24 * s, inside.left + 200 * s, inside.top + 60 * s};
    const Rect bottom{inside.left, inside.bottom - 60 * s, inside.left + 200 * s, inside.bottom - 19 * s};
    for (const Rect& where : {top, bottom}) {
        const Rect box = shot.Bounds(colour, where);
        if (shot.Count(colour, box) > 20 * s) return box;
    }
    return {};
}

bool Scenario::NoPopup(std::chrono::milliseconds limit) const
{
    return WaitFor([&] { return desktop_.PopupsOf(configurator_).empty(); }, limit);
}

Window Scenario::WaitDialog(std::chrono::milliseconds limit) const
{
    Window found = 0;
    WaitFor([&] {
        found = ShownDialog();
        // Active, so that keys reach it.
        return found != 0 && desktop_.FocusedWindow() == found;
    }, limit);
    return found;
}

std::vector<Rect> Scenario::PopupLines(Window popup) const
{
    const Rect box = desktop_.Geometry(popup);
    return desktop_.Grab(box).InkBands(box.Inset(2));
}

bool Scenario::ClickPopupLine(Window popup, std::size_t line)
{
    const std::vector<Rect> lines = PopupLines(popup);
    if (lines.size() <= line) return false;
    desktop_.Click({desktop_.Geometry(popup).Center().x, lines[line].Center().y});
    return true;
}

std::vector<std::size_t> Scenario::RowsWithText(const ListView& list, std::size_t column) const
{
    constexpr int kButton = 20;
    const Picture shot = Shot();
    std::vector<std::size_t> rows;
    // A list caught while it repaints may show fewer columns.
    if (column >= list.columns.size()) return rows;
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        Rect cell = list.Cell(row, column);
        cell.right -= kButton;
        if (shot.Count(Dark, cell) > 4) rows.push_back(row);
    }
    return rows;
}

std::string Scenario::CellShape(const Picture& shot, const ListView& list, std::size_t row, std::size_t column) const
{
    // A list caught while it repaints may show fewer columns or rows.
    if (column >= list.columns.size() || row >= list.rows.size()) return {};
    // Inside the focus rectangle, and left of where a button would be.
    constexpr int kButton = 20;
    Rect inside = list.Cell(row, column).Inset(2);
    inside.right -= kButton;
    return shot.Shape(inside);
}

std::vector<std::string> Scenario::CellShapes(const Picture& shot, const ListView& list, std::size_t column) const
{
    std::vector<std::string> shapes;
    for (std::size_t row = 0; row < list.rows.size(); ++row) shapes.push_back(CellShape(shot, list, row, column));
    return shapes;
}

bool Scenario::WaitMarkedRow(std::size_t column, ListView& list, std::size_t& row) const
{
    return WaitFor([&] {
        list = List();
        if (!list.Found()) return false;
        const std::vector<std::size_t> marked = RowsWithText(list, column);
        if (marked.size() != 1) return false;
        row = marked[0];
        return true;
    });
}

void Scenario::GiveTheListTheKeyboard()
{
    const ListView list = List();
    if (!list.rows.empty()) desktop_.Click(list.Cell(list.rows.size() - 1, 0).Center());
}

void Scenario::Wheel(int notches)
{
    const Picture shot = Shot();
    const std::string before = shot.Shape(Inside());
    desktop_.MoveTo(ReadList(shot, Inside()).Body().Center());
    std::this_thread::sleep_for(40ms);
    const int button = notches > 0 ? 5 : 4;
    for (int i = 0; i < std::abs(notches); ++i) {
        desktop_.Press(button);
        desktop_.Release(button);
        std::this_thread::sleep_for(10ms);
    }
    // A list already at its end does not move.
    WaitFor([&] { return Shot().Shape(Inside()) != before; }, 2s);
    Settle();
}

void Scenario::Settle() const
{
    WaitFor([&] {
        const std::string now = Shot().Shape(Inside());
        std::this_thread::sleep_for(250ms);
        return Shot().Shape(Inside()) == now;
    }, 10s);
}

Window Scenario::OpenCellList(const ListView& list, std::size_t row, std::size_t column)
{
    const Rect cell = list.Cell(row, column);
    desktop_.Click({cell.right - 8, cell.Center().y});
    return WaitPopup();
}

const char* PickName(Pick pick)
{
    switch (pick) {
    case Pick::Mouse: return "Mouse";
    case Pick::ListKeys: return "ListKeys";
    case Pick::Wheel: return "Wheel";
    case Pick::Letter: return "Letter";
    case Pick::Pointer: return "Pointer";
    }
    return "?";
}

void PrintTo(Pick pick, std::ostream* out) { *out << PickName(pick); }

const char* WhichName(Which which) { return which == Which::Processes ? "ProcessList" : "RuleList"; }
void PrintTo(Which which, std::ostream* out) { *out << WhichName(which); }

namespace {

// A click on a cell's text, left of its button: the cell takes the focus
// and its editor opens.
Point CellText(const ListView& list, std::size_t row, std::size_t column)
{
    const Rect cell = list.Cell(row, column);
    return {cell.left + 12, cell.Center().y};
}

}  // namespace

Window Scenario::OpenCellList(const ListView& list, std::size_t row, std::size_t column, Pick by)
{
    if (by == Pick::Mouse) return OpenCellList(list, row, column);
    desktop_.Click(CellText(list, row, column));
    if (by == Pick::Pointer) {
        const Rect place = ListPlace();
        if (place.Empty()) return 0;
        desktop_.MoveTo({place.Center().x, place.bottom - 4});
    }
    desktop_.Keys("Alt+Down");
    return WaitPopup();
}

void Scenario::ChooseInList(Window popup, const std::vector<std::string>& items, std::size_t from, std::size_t to,
                            Pick by)
{
    if (by == Pick::Mouse) {
        ClickListItem(popup, to, items.size());
    } else if (by == Pick::Pointer) {
        ASSERT_NO_FATAL_FAILURE(FollowAndTake(popup, to, items.size()));
    } else {
        for (std::size_t at = from; at != to; at += to > from ? 1 : -1) desktop_.Keys(to > from ? "Down" : "Up");
        desktop_.Keys("Return");
    }
    ASSERT_TRUE(NoPopup()) << "the list stays open";
}

void Scenario::PickInCell(const ListView& list, std::size_t row, std::size_t column,
                          const std::vector<std::string>& items, std::size_t from, std::size_t to, Pick by)
{
    ASSERT_LT(to, items.size());
    if (by == Pick::Mouse) {
        const Window popup = OpenCellList(list, row, column, by);
        ASSERT_NE(popup, 0u) << "no list drops down";
        ASSERT_NO_FATAL_FAILURE(ChooseInList(popup, items, from, to, by));
        return;
    }
    if (by == Pick::ListKeys) {
        desktop_.Click(CellText(list, row, column));
        const Rect place = ListPlace();
        ASSERT_FALSE(place.Empty()) << "no list drops down";
        const auto shows = [&] { return CellShape(Shot(), list, row, column); };
        ASSERT_NO_FATAL_FAILURE(KeepWhereverThePointerRests(place, items.size(), from, to < from, shows));
        desktop_.Keys("Alt+Down");
        const Window popup = WaitPopup();
        ASSERT_NE(popup, 0u) << "no list drops down";
        ASSERT_NO_FATAL_FAILURE(ChooseInList(popup, items, from, to, by));
        return;
    }
    if (by == Pick::Pointer) {
        const Window popup = OpenCellList(list, row, column, by);
        ASSERT_NE(popup, 0u) << "no list drops down";
        ASSERT_NO_FATAL_FAILURE(ChooseInList(popup, items, from, to, by));
        return;
    }
    desktop_.Click(CellText(list, row, column));
    if (by == Pick::Wheel) {
        // F2 opens the cell's editor, where the wheel steps through the items.
        desktop_.Keys("F2");
        for (std::size_t at = from; at != to; at += to > from ? 1 : -1)
            desktop_.Click(CellText(list, row, column), to > from ? 5 : 4);
        EXPECT_TRUE(NoPopup()) << "a list dropped down";
        return;
    }
    ASSERT_FALSE(items[to].empty());
    desktop_.Type(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(items[to][0])))));
    // A letter that opens the editor drops its list down too, on the item
    // found: Return takes it.
    if (WaitPopup(1500ms)) {
        desktop_.Keys("Return");
        EXPECT_TRUE(NoPopup()) << "the list stays open";
    }
}

Window Scenario::ShownDialog() const
{
    Window found = 0;
    for (const Window w : desktop_.ManagedWindows())
        if (w != window_ && desktop_.Pid(w) == configurator_ && desktop_.Mapped(w)) found = w;
    return found;
}

void Scenario::ClickListItem(Window popup, std::size_t item, std::size_t items)
{
    desktop_.Click(ItemAt(desktop_.Geometry(popup), item, items));
}

// ---- a list dropped down under a resting pointer ------------------------------------------

namespace {

// The band of a list's n-th item, inside its one-pixel border.
Rect ItemBand(Rect place, std::size_t item, std::size_t items)
{
    const int pitch = (place.Height() - 2) / static_cast<int>(items);
    const int top = place.top + 1 + pitch * static_cast<int>(item);
    return {place.left + 1, top, place.right - 1, top + pitch};
}

}  // namespace

Point Scenario::ItemAt(Rect place, std::size_t item, std::size_t items)
{
    return {place.Center().x, ItemBand(place, item, items).Center().y};
}

bool Scenario::Highlighted(Window popup, std::size_t item, std::size_t items) const
{
    // The highlight is the face of its band, unlike the list's own.
    const Rect place = desktop_.Geometry(popup);
    const Picture shot = desktop_.Grab(place);
    return shot.Commonest(ItemBand(place, item, items).Inset(1)) != shot.Commonest(place.Inset(1));
}

Rect Scenario::ListPlace()
{
    desktop_.Keys("Alt+Down");
    const Window popup = WaitPopup();
    if (!popup) return {};
    const Rect place = desktop_.Geometry(popup);
    desktop_.Keys("Escape");
    return NoPopup() ? place : Rect{};
}

void Scenario::KeepWhereverThePointerRests(Rect place, std::size_t items, std::size_t from, bool flipped,
                                           const std::function<std::string()>& shows)
{
    const std::string before = shows();
    for (std::size_t item = 0; item < items; ++item) {
        const char* key = (item % 2 == 0) != flipped ? "Return" : "Escape";
        SCOPED_TRACE(testing::Message() << key << " with the pointer resting over item " << item);
        desktop_.MoveTo(ItemAt(place, item, items));
        desktop_.Keys("Alt+Down");
        const Window popup = WaitPopup();
        ASSERT_NE(popup, 0u) << "no list drops down";
        EXPECT_TRUE(WaitFor([&] { return Highlighted(popup, from, items); }, 5s))
            << "the list shows another item than the value highlighted";
        desktop_.Keys(key);
        ASSERT_TRUE(NoPopup()) << "the list stays open";
        ASSERT_EQ(shows(), before) << "the value changed";
    }
}

void Scenario::FollowAndTake(Window popup, std::size_t item, std::size_t items)
{
    // A hand moves a mouse in many small steps; the user looks, and
    // presses Return once the item shows highlighted.
    const Point target = ItemAt(desktop_.Geometry(popup), item, items);
    int step = 0;
    EXPECT_TRUE(WaitFor([&] {
        desktop_.MoveTo({target.x + step++ % 3 - 1, target.y});
        return Highlighted(popup, item, items);
    }, 10s, 100ms)) << "the list does not follow the mouse to item " << item;
    desktop_.Keys("Return");
    ASSERT_TRUE(NoPopup()) << "the list stays open";
}

int Scenario::CloseWithOk()
{
    // Where the button shows its green tick: a window just sized may not
    // have laid out its controls yet.
    const auto button = [&] {
        const Point from = FromBottomRight(436, 238), to = FromBottomRight(508, 263);
        return Rect{from.x, from.y, to.x, to.y};
    };
    if (!WaitFor([&] { return Shot().Count(Greenish, button()) > 5; })) return -1;
    desktop_.Click(button().Center());
    int code = -1;
    if (!WaitFor([&] { return Ended(configurator_, &code); })) return -1;
    configurator_ = -1;
    return code;
}

}  // namespace acceptance
