#include "tests/explore/Explorer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/common/live.h"

namespace explore {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using acceptance::Page;
using acceptance::Picture;
using acceptance::Point;
using acceptance::Rect;

namespace {

constexpr std::size_t kFewestProcesses = 60, kMostProcesses = 200;
// The drop-down button at the right end of a combo cell.
constexpr int kCellButton = 20;
constexpr auto kAnswerLimit = 5s;
// How long a row may lag /proc before the session asks the window to show
// that it has refreshed since (RefreshedSince): the list is refreshed every
// second, a loaded machine makes that later.
constexpr auto kRowLag = 3500ms;
// How long a refresh may take to show on a loaded machine before the
// window counts as lagging.
constexpr auto kRefreshLimit = 30s;

const std::vector<std::string> kPriorityTexts = {"Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime",
                                                 "Unknown", ""};

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The program file of a process: its name as the engine reports it.
std::string ProgramName(pid_t pid)
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return {};
    std::string name = exe.filename().string();
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.ends_with(deleted)) name.resize(name.size() - deleted.size());
    return name;
}

// Whether a process has a handler of its own for a signal: a worker just
// started may not have set it yet, and the signal's default ends it.
bool Catches(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

std::vector<pid_t> AllProcesses()
{
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) pids.push_back(std::stoi(name));
    }
    return pids;
}

template <typename T>
const T& Pick(std::mt19937_64& rng, const std::vector<T>& from)
{
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

int Between(std::mt19937_64& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// The keys a user presses, most of them anywhere; Alt+F4, Alt+Space and
// the window manager's desktop keys are left out: they close or move the
// window rather than use it.
const std::vector<std::string> kKeys = {
    "Up", "Down", "Left", "Right", "Prior", "Next", "Home", "End", "Tab", "Shift+Tab", "Alt+Down", "Alt+Up",
    "Escape", "Return", "space", "F2", "Shift+F10", "Menu", "Ctrl+Delete", "Delete", "BackSpace", "Ctrl+Home",
    "Ctrl+End", "Shift+Down", "Shift+Up", "Ctrl+Down", "Ctrl+Up", "Alt+a", "Alt+c", "Alt+d", "Alt+f", "Alt+h",
    "Alt+l", "Alt+o", "Alt+p", "Alt+s", "Ctrl+c", "Ctrl+a", "Ctrl+Tab", "Ctrl+Shift+Tab", "Shift+Home",
    "Shift+End"};
const std::vector<std::string> kLetters = {"a", "b", "c", "d", "f", "h", "i", "l", "n", "r", "u", "x", "1", "5",
                                           "9", "0", "b", "l", "n"};
const std::vector<std::string> kControls = {
    "hidelow", "traystatus", "defaults", "help", "statusbar", "cfglabel", "running", "startwin", "logfile",
    "balloon", "launchapp", "browse", "caption", "low", "high", "interval", "dblclick", "smoothing", "logview"};

}  // namespace

std::string PriorityText(int nice)
{
    if (nice >= 15) return "Low";
    if (nice >= 5) return "Below Normal";
    if (nice >= -2) return "Normal";
    if (nice >= -7) return "Above Normal";
    if (nice >= -15) return "High";
    return "Realtime";
}

int Number(const std::vector<std::string>& words, std::size_t at, int otherwise)
{
    if (at >= words.size()) return otherwise;
    try {
        return std::stoi(words[at]);
    } catch (const std::exception&) {
        return otherwise;
    }
}

// ---- the session -----------------------------------------------------------------------------

namespace {

// Odd seeds from 1000 on run on a desktop at 200 %; CI's fixed seeds at 100 %.
int ScaleOf(std::uint64_t seed) { return seed >= 1000 && seed % 2 == 1 ? 2 : 1; }

}  // namespace

Session::Session(std::uint64_t seed) : seed_(seed), rng_(seed), reader_("MS Sans Serif", 11, ScaleOf(seed))
{
    scale_ = ScaleOf(seed);
}

Session::~Session()
{
    if (begun_) End();
    if (pinger_) XCloseDisplay(pinger_);
}

bool Session::Begin(std::string* error)
{
    // The programs of this build: the sanitizer's when it is one.
    ::setenv("QUELVO_ACCEPTANCE_BIN", QUELVO_BUILD_BIN, 1);
    sanitizerLog_ = folder_.File("sanitizer");
    std::string options = "log_path=" + sanitizerLog_ + ":detect_leaks=1:abort_on_error=0:print_stacktrace=1";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    ::setenv("UBSAN_OPTIONS", (options + ":halt_on_error=0").c_str(), 1);
    Scenario::SetUp();
    begun_ = true;
    if (HasFatalFailure()) {
        *error = "the desktop did not start";
        return false;
    }
    // No tray program of the real kind: a double-click on the status
    // starts this idle stand-in, which rules and reload requests leave be.
    fs::remove(App(acceptance::kTray));
    Install(acceptance::kTray, QUELVO_EXPLORE_WORKER);
    // Help opens nothing; the rest of the desktop is the test's own.
    PutOnPath("xdg-open", "#!/bin/sh\nexit 0\n");
    Write("Quelvo.chm", "");
    Write("Quelvo.ini", acceptance::RoomyWindow(Page::Processes) +
                            "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n[Rules]\nRuleStrings=p001.exe?Ignore|"
                            "p002.exe?Force Low|other.exe?Force High\n");
    const std::size_t count = static_cast<std::size_t>(Between(rng_, kFewestProcesses, 120));
    for (std::size_t i = 0; i < count; ++i) StartWorker(rng_);
    for (int phase = 0; phase < 4; ++phase) StartCyclingWorker(phase);
    if (!OpenWindow()) {
        *error = "the window did not open";
        return false;
    }
    for (const pid_t pid : AllProcesses()) {
        const int nice = acceptance::NiceOf(pid);
        if (nice != -100 && !WorkerNamed(ProgramName(pid))) firstNice_[pid] = nice;
    }
    pinger_ = XOpenDisplay(desktop_.DisplayName().c_str());
    if (!pinger_) {
        *error = "no second connection to the display";
        return false;
    }
    XSelectInput(pinger_, DefaultRootWindow(pinger_), SubstructureNotifyMask);
    if (std::getenv("QUELVO_EXPLORE_TRACE")) std::cout << "screen at the start: " << Shoot("start") << std::endl;
    return true;
}

void Session::End()
{
    begun_ = false;
    // Every process the session started, the window first.
    Scenario::TearDown();
    workers_.clear();
}

// ---- processes --------------------------------------------------------------------------------

void Session::StartWorker(std::mt19937_64& rng)
{
    const int number = made_++;
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.exe", number);
    Install(name, QUELVO_EXPLORE_WORKER);
    // A few use some of the processor, so that "Hide < 1% CPU" keeps them.
    const int busy = Between(rng, 0, 9) == 0 ? Between(rng, 20, 60) : 0;
    std::vector<std::string> args{std::to_string(busy)};
    Worker w;
    w.name = name;
    madeNames_.push_back(name);
    if (Between(rng, 0, 4) == 0) {
        char other[32];
        std::snprintf(other, sizeof other, "x%03d.exe", number);
        Install(other, QUELVO_EXPLORE_WORKER);
        w.becomes = other;
        madeNames_.push_back(other);
        args.push_back("exec");
        args.push_back(App(other));
    }
    w.pid = Start(name, args);
    workers_.push_back(w);
}

void Session::StartCyclingWorker(int phase)
{
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.exe", made_++);
    Install(name, QUELVO_EXPLORE_WORKER);
    Worker w;
    w.name = name;
    w.cycling = true;
    madeNames_.push_back(name);
    w.pid = Start(name, {"c" + std::to_string(phase)});
    workers_.push_back(w);
}

void Session::EndWorker(std::size_t index, bool kill)
{
    Worker& w = workers_[index];
    ::kill(w.pid, kill ? SIGKILL : SIGTERM);
    ::waitpid(w.pid, nullptr, 0);
    workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(index));
}

void Session::Churn(std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    ReapWorkers();
    const int ending = Between(rng, 0, 6), starting = Between(rng, 0, 6), turning = Between(rng, 0, 2);
    for (int i = 0; i < ending && workers_.size() > kFewestProcesses; ++i) {
        const auto index = static_cast<std::size_t>(Between(rng, 0, static_cast<int>(workers_.size()) - 1));
        const bool kill = Between(rng, 0, 1);
        if (!workers_[index].cycling) EndWorker(index, kill);
    }
    for (int i = 0; i < starting && workers_.size() < kMostProcesses; ++i) StartWorker(rng);
    for (int i = 0; i < turning && !workers_.empty(); ++i) {
        Worker& w = workers_[static_cast<std::size_t>(Between(rng, 0, static_cast<int>(workers_.size()) - 1))];
        if (w.becomes.empty() || !Catches(w.pid, SIGUSR2)) continue;
        ::kill(w.pid, SIGUSR2);
        w.was = w.name;
        w.name = w.becomes;
        w.becomes.clear();
    }
}

void Session::Renice(std::size_t index, int nice)
{
    if (workers_.empty()) return;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(workers_[index % workers_.size()].pid), nice);
}

std::vector<Session::Worker> Session::ReapWorkers()
{
    // Ended by the configurator's menu: gone from the session's list.
    std::vector<Worker> ended;
    std::erase_if(workers_, [&](const Worker& w) {
        if (!acceptance::Ended(w.pid)) return false;
        ended.push_back(w);
        return true;
    });
    reading_.endedByMenu += static_cast<long>(ended.size());
    return ended;
}

std::vector<pid_t> Session::PidsNamed(const std::string& name) const
{
    std::vector<pid_t> pids;
    for (const pid_t pid : AllProcesses())
        if (ProgramName(pid) == name) pids.push_back(pid);
    // A process that became another program shows its old name for a tick.
    for (const Worker& w : workers_)
        if (w.was == name && std::find(pids.begin(), pids.end(), w.pid) == pids.end()) pids.push_back(w.pid);
    return pids;
}

const Session::Worker* Session::WorkerNamed(const std::string& name) const
{
    for (const Worker& w : workers_)
        if (w.name == name) return &w;
    return nullptr;
}

void Session::RestoreOthers()
{
    for (const auto& [pid, nice] : firstNice_) {
        // A held row's process keeps what its gesture gave it until judged.
        if (held_.active && held_.nices.count(pid)) continue;
        if (const int now = acceptance::NiceOf(pid); now != -100 && now != nice)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice);
    }
}

// ---- the screen ---------------------------------------------------------------------------------

bool Session::Shown() const { return desktop_.Mapped(window_); }

int Session::ActivePage() const
{
    // The pressed tab is boxed all along its top edge.
    const std::vector<Rect> tabs = Tabs();
    const Rect inside = Inside();
    const int s = desktop_.Scale();
    const Picture row = desktop_.Grab({inside.left, inside.top, inside.right, inside.top + 8 * s});
    const acceptance::Colour face = row.At(inside.right - 12 * s, inside.top + 4 * s);
    for (std::size_t i = 0; i < tabs.size() && i < 3; ++i) {
        bool boxed = tabs[i].Width() > 4;
        for (int x = tabs[i].left + 1; boxed && x + 1 < tabs[i].right; ++x) boxed = row.At(x, inside.top + 4 * s) != face;
        if (boxed) return static_cast<int>(i);
    }
    return -1;
}

Point Session::Control(const std::string& name) const
{
    static const std::map<std::string, std::pair<int, int>> kOnPage = {
        {"running", {4 + 84 + 20, 18 + 6}},   {"startwin", {4 + 178 + 6, 16 + 8}}, {"logfile", {4 + 304 + 6, 16 + 8}},
        {"balloon", {4 + 372 + 6, 16 + 8}},   {"launchapp", {4 + 8 + 100, 52 + 10}}, {"browse", {4 + 308 + 11, 52 + 10}},
        {"caption", {4 + 336 + 50, 52 + 10}}, {"low", {4 + 154 + 12, 82 + 14 + 10}}, {"high", {4 + 154 + 12, 82 + 38 + 10}},
        {"interval", {4 + 154 + 12, 82 + 62 + 10}}, {"dblclick", {4 + 188 + 54, 82 + 34 + 10}},
        {"smoothing", {4 + 304 + 93, 82 + 10 + 12}}, {"logview", {250, 100}}};
    if (const auto at = kOnPage.find(name); at != kOnPage.end()) return OnPage(at->second.first, at->second.second);
    if (name == "hidelow") return FromBottom(190 + 6, 240 + 8);
    if (name == "traystatus") return FromBottom(80 + 20, 240 + 6);
    if (name == "cfglabel") return FromBottom(4 + 30, 254 + 6);
    if (name == "defaults") return FromBottomRight(288 + 38, 238 + 12);
    if (name == "help") return FromBottomRight(368 + 32, 238 + 12);
    return StatusBar();
}

std::optional<Point> Session::Target(const std::vector<std::string>& words, std::size_t at) const
{
    if (at >= words.size()) return std::nullopt;
    const std::string& what = words[at];
    if (what == "ctl" && at + 1 < words.size()) return Control(words[at + 1]);
    if (what == "title") return Point{Inside().Center().x, Inside().top - 8};
    if (what == "tab") {
        const std::vector<Rect> tabs = Tabs();
        if (tabs.empty()) return std::nullopt;
        return tabs[static_cast<std::size_t>(Number(words, at + 1)) % tabs.size()].Center();
    }
    if (what == "popup") {
        const Window popup = OpenPopup();
        if (!popup) return std::nullopt;
        const Rect box = desktop_.Geometry(popup);
        const std::vector<Rect> lines = PopupLines(popup);
        if (lines.empty()) return box.Center();
        return Point{box.Center().x, lines[static_cast<std::size_t>(Number(words, at + 1)) % lines.size()].Center().y};
    }
    // "under N": N pixels below the last click, where a list drops down.
    if (what == "under") return Point{lastClick_.x, lastClick_.y + Number(words, at + 1) * desktop_.Scale()};
    const bool button = std::find(words.begin() + static_cast<std::ptrdiff_t>(at), words.end(), "button") != words.end();
    if (what == "held") {
        const std::optional<Rect> cell = HeldCell();
        if (!cell) return std::nullopt;
        // Its text, left of the button, takes the focus and opens the editor.
        return button ? Point{cell->right - 8, cell->Center().y} : Point{cell->left + 12, cell->Center().y};
    }
    const Picture shot = Shot();
    const acceptance::ListView list = acceptance::ReadList(shot, Inside());
    if (!list.Found()) return std::nullopt;
    if (ActivePage() == static_cast<int>(Page::Processes) && !OpenPopup()) lastList_ = list;
    // A cell's column by the caption of its value: users move columns.
    const std::size_t value = static_cast<std::size_t>(Number(words, at + 2));
    const std::size_t column = ColumnOf(shot, list, CaptionOf(value)).value_or(value % list.columns.size());
    if (what == "header") return list.columns[static_cast<std::size_t>(Number(words, at + 1)) % list.columns.size()].Center();
    if (what == "body" || list.rows.empty()) {
        const Rect body = list.Body();
        return Point{body.left + body.Width() / 2, body.bottom - 6};
    }
    const Rect cell = list.Cell(static_cast<std::size_t>(Number(words, at + 1)) % list.rows.size(), column);
    // "button": the drop-down button at a cell's right end.
    if (button) return Point{cell.right - 8, cell.Center().y};
    return cell.Center();
}

Window Session::OpenPopup() const
{
    std::vector<Window> popups = desktop_.PopupsOf(configurator_);
    // A hint, on its pale yellow face, is no menu or list to work.
    std::erase_if(popups, [&](Window w) {
        const Rect box = desktop_.Geometry(w);
        const acceptance::Colour face = desktop_.Grab(box).Commonest(box);
        return (face >> 16) >= 0xF0 && ((face >> 8) & 0xFF) >= 0xF0 && (face & 0xFF) < 0xF0;
    });
    return popups.empty() ? 0 : popups.back();
}

bool Session::RuleMenuOpen(Window popup) const
{
    // The rule list's menu has two items; the option's list three.
    return popup && ActivePage() == static_cast<int>(Page::Configuration) && PopupLines(popup).size() == 2;
}

std::vector<std::string> Session::NamesAnyRowShows() const
{
    std::vector<std::string> names = NamesShown().all;
    // Each once: a reader takes a text it cannot tell from another for none.
    for (const std::string& rule : RuleNames())
        if (std::find(names.begin(), names.end(), rule) == names.end()) names.push_back(rule);
    return names;
}

bool Session::ProcessMenuOpen(Window popup) const
{
    // The process list's menu has two items; its combos' lists six and nine.
    return popup && ActivePage() == static_cast<int>(Page::Processes) && PopupLines(popup).size() <= 3;
}

std::string Session::FocusedProcessRow(Window popup) const { return FocusedRow(popup).value_or(""); }

std::optional<std::string> Session::FocusedRow(Window popup) const
{
    const Picture shot = Shot();
    // An open menu breaks the grid lines it covers: the rows as last seen
    // whole, when they are no longer found.
    acceptance::ListView list = acceptance::ReadList(shot, Inside());
    if (list.Found() && list.rows.size() >= lastList_.rows.size()) lastList_ = list;
    list = lastList_;
    if (!list.Found()) return std::nullopt;
    const Rect menu = popup ? desktop_.Geometry(popup) : Rect{};
    const auto covered = [&](const Rect& r) {
        return !menu.Empty() && r.left < menu.right && menu.left < r.right && r.top < menu.bottom && menu.top < r.bottom;
    };
    // The columns of text, names first: the bars of the others have faces
    // of their own.
    const bool rules = ActivePage() == static_cast<int>(Page::Configuration);
    std::vector<std::size_t> texts;
    for (const std::string& caption : {kProcessCaptions[kNameValue], kProcessCaptions[kPriorityValue],
                                       kProcessCaptions[kRuleValue]})
        if (const auto column = ColumnOf(shot, list, caption)) texts.push_back(*column);
    if (texts.size() != (rules ? 2u : 3u) || ColumnOf(shot, list, kProcessCaptions[kNameValue]) != texts[0])
        return std::nullopt;
    // The focused row is the one drawn apart from the rest: its focused
    // cell has a face other than the list's, in the part no menu covers.
    const acceptance::Colour plain = shot.Commonest(list.Body());
    std::vector<std::size_t> marked;
    for (std::size_t row = 0; row < list.rows.size(); ++row)
        for (const std::size_t column : texts) {
            Rect cell = list.Cell(row, column).Inset(1);
            if (covered(cell)) cell.right = std::min(cell.right, menu.left);
            if (cell.Width() >= 10 && shot.Commonest(cell) != plain) {
                marked.push_back(row);
                break;
            }
        }
    if (marked.empty()) return std::string();
    if (marked.size() != 1) return std::nullopt;
    // Every name a row may show, so that a look-alike never passes for one
    // of the session's own; a name the menu cuts short reads as none.
    Rect cell = list.Cell(marked[0], texts[0]).Inset(2);
    if (covered(cell)) cell.right = std::min(cell.right, menu.left);
    const std::optional<std::string> name = reader_.Read(shot, cell, NamesAnyRowShows());
    if (!name || name->empty()) return std::nullopt;
    return name;
}

std::vector<std::string> Session::Captions(const Picture& shot, const acceptance::ListView& list) const
{
    std::vector<std::string> captions;
    for (const Rect& header : list.columns) {
        // Inside the header's raised edges; a sort mark at its right end is
        // no text, so it is read without that end too.
        std::optional<std::string> caption = reader_.Read(shot, header.Inset(3), kProcessCaptions);
        if (!caption || caption->empty()) {
            Rect left = header.Inset(3);
            left.right -= 14 * desktop_.Scale();
            caption = reader_.Read(shot, left, kProcessCaptions);
        }
        captions.push_back(caption.value_or(""));
    }
    // One caption unread is the one no other header shows.
    const std::vector<std::string>& all = list.columns.size() == kRuleCaptions.size() ? kRuleCaptions : kProcessCaptions;
    if (all.size() == captions.size() && std::count(captions.begin(), captions.end(), "") == 1)
        for (const std::string& caption : all)
            if (std::find(captions.begin(), captions.end(), caption) == captions.end())
                *std::find(captions.begin(), captions.end(), "") = caption;
    return captions;
}

std::optional<std::size_t> Session::ColumnOf(const Picture& shot, const acceptance::ListView& list,
                                             const std::string& caption) const
{
    const std::vector<std::string> captions = Captions(shot, list);
    const auto at = std::find(captions.begin(), captions.end(), caption);
    if (at == captions.end()) return std::nullopt;
    return static_cast<std::size_t>(at - captions.begin());
}

std::string Session::CaptionOf(std::size_t value) const
{
    if (ActivePage() == static_cast<int>(Page::Configuration)) return kRuleCaptions[value % kRuleCaptions.size()];
    return kProcessCaptions[value % kProcessCaptions.size()];
}

std::optional<std::size_t> Session::RowNamed(const Picture& shot, const acceptance::ListView& list, std::size_t column,
                                             const std::string& name) const
{
    std::vector<std::string> names = NamesShown().all;
    // Each once: a reader takes a text it cannot tell from another for none.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    for (std::size_t row = 0; row < list.rows.size(); ++row)
        if (reader_.Read(shot, list.Cell(row, column).Inset(2), names) == name) return row;
    return std::nullopt;
}

bool Session::MayEndFocusedProcess(Window popup) const
{
    const std::string name = FocusedProcessRow(popup);
    if (std::getenv("QUELVO_EXPLORE_TRACE")) std::cout << "    focused row: \"" << name << "\"" << std::endl;
    return !name.empty() && WorkerNamed(name) != nullptr;
}

void Session::MakePopupSafe()
{
    // A menu of the process list open over a row that is not the
    // session's own: closed before a key or click could pick an item.
    const Window popup = OpenPopup();
    if (ProcessMenuOpen(popup) && !MayEndFocusedProcess(popup)) {
        desktop_.Keys("Escape");
        acceptance::WaitFor([&] { return !desktop_.Mapped(popup); }, 2s);
    }
}

// ---- steps -----------------------------------------------------------------------------------------

std::string Session::RestingPlace()
{
    // Where a user leaves the pointer before reaching for the keys: often
    // where the list is about to drop down, over other rows, the header.
    std::mt19937_64& r = rng_;
    switch (Between(r, 0, 6)) {
    case 0:
    case 1:
    case 2: return "move under " + std::to_string(Between(r, 6, 150));
    case 3: return "move cell " + std::to_string(Between(r, 0, 30)) + " " + std::to_string(Between(r, 0, 4));
    case 4: return "move header " + std::to_string(Between(r, 0, 4));
    case 5: return "move body";
    default: return "move held";
    }
}

std::vector<std::string> Session::Gesture()
{
    // What users do in a few steps: pick in a combo by keyboard or mouse,
    // open a row's menu and pick from it, scroll and work a row while
    // processes come and go, type into an option field, work the rules.
    std::mt19937_64& r = rng_;
    const std::string row = std::to_string(Between(r, 0, 30));
    const std::string combo = std::to_string(Between(r, 3, 4));
    const std::string churn = "churn " + std::to_string(r() % 100000);
    const int kind = Between(r, 0, 22);
    if (kind >= 10) return MeantGesture(kind - 10);
    switch (kind) {
    case 0:
        return {"click cell " + row + " " + combo, RestingPlace(),
                Pick(r, std::vector<std::string>{"keys Alt+Down", "type b", "type n", "type l", "keys Down", "keys Up"}),
                Pick(r, std::vector<std::string>{"keys Down", "keys Up", "keys Return", "keys Escape", "keys Tab"}), "keys Return"};
    case 1:
        return {"click cell " + row + " " + combo + " button", "click popup " + std::to_string(Between(r, 0, 8))};
    case 2:
        return {Pick(r, std::vector<std::string>{"rclick cell " + row + " 2", "rclick cell " + row + " 4"}),
                "click popup " + std::to_string(Between(r, 0, 1))};
    case 3:
        return {"click cell " + row + " 2", RestingPlace(), Pick(r, std::vector<std::string>{"keys Shift+F10", "keys Menu"}),
                "keys Down", "keys Return"};
    case 4:
        return {"wheel " + std::to_string(Between(r, 1, 6)) + " cell 0 2", "click cell " + row + " " + std::to_string(Between(r, 2, 4)),
                churn, "wait 1100", "churn " + std::to_string(r() % 100000), "wait 1100"};
    case 5:
        return {"click cell " + row + " " + combo, RestingPlace(), "keys Alt+Down", churn, "wait 1100", "keys Down", "keys Return"};
    case 6:
        return {"click tab 1", "click ctl " + Pick(r, std::vector<std::string>{"low", "high", "interval", "launchapp", "caption"}),
                "keys Home", "keys Shift+End", "type " + std::to_string(Between(r, 0, 99)), "keys Tab"};
    case 7:
        return {"click tab 1", "click cell " + std::to_string(Between(r, 0, 4)) + " 1", Pick(r, std::vector<std::string>{"keys Alt+Down", "type f", "keys Down"}),
                "keys Return", Pick(r, std::vector<std::string>{"keys Ctrl+Delete", "rclick cell 0 0"}), "keys Return", "click tab 0"};
    case 8:
        return {"keys Next", "keys Next", "click cell " + row + " " + std::to_string(Between(r, 2, 4)), RestingPlace(), "keys Home",
                "keys End", churn, "wait 1100"};
    default:
        return {"click header " + std::to_string(Between(r, 0, 4)), "click cell " + row + " " + combo + " button",
                churn, "wait 1100", "click popup " + std::to_string(Between(r, 0, 8))};
    }
}

std::vector<std::string> Session::MeantGesture(int kind)
{
    // Gestures that say what they mean: "hold" the value first, "expect"
    // it kept or the item taken at the end.
    std::mt19937_64& r = rng_;
    const std::string hold = "hold cell " + std::to_string(Between(r, 0, 30)) + " " + std::to_string(Between(r, 3, 4));
    const auto arrows = [&] {
        std::vector<std::string> keys;
        for (int i = Between(r, 1, 3); i > 0; --i) keys.push_back(Pick(r, std::vector<std::string>{"keys Down", "keys Up"}));
        return keys;
    };
    const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string opening = Pick(r, std::vector<std::string>{"keys Alt+Down", "keys Alt+Down", "keys F4"});
    const std::string keeping = Pick(r, std::vector<std::string>{"keys Return", "keys Escape", "keys Alt+Up", "keys F4"});
    switch (kind) {
    case 0:  // a list opened by keyboard and closed again
        return {hold, "click held", RestingPlace(), opening, keeping, "expect keep"};
    case 1:  // arrows in the list dropped down, Return
        return join(join({hold, "click held", RestingPlace(), opening}, arrows()), {"keys Return", "expect pick"});
    case 2:  // a click on an item, or the pointer moved onto one and Return
        if (Between(r, 0, 1))
            return {hold, "click held button", "click popup " + std::to_string(Between(r, 0, 8)), "expect pick"};
        return {hold, "click held button", "move popup " + std::to_string(Between(r, 0, 8)), "keys Return", "expect pick"};
    case 3:  // a click away from a list dropped down
        return {hold, "click held button",
                "click " + Pick(r, std::vector<std::string>{"body", "cell " + std::to_string(Between(r, 0, 30)) + " 2", "ctl statusbar"}),
                "expect keep"};
    case 4:  // Escape in the cell's editor
        return {hold, "click held", RestingPlace(), Pick(r, std::vector<std::string>{"keys F2", "keys Escape", "type x"}),
                "keys Escape", "expect keep"};
    case 5: {  // the option's combo, by keyboard
        std::vector<std::string> steps = {"click tab 1", "hold ctl dblclick", "click ctl dblclick", "keys Escape", RestingPlace(), opening};
        if (Between(r, 0, 1)) steps = join(join(steps, arrows()), {"keys Return", "expect pick"});
        else steps = join(steps, {keeping, "expect keep"});
        return join(steps, {"click tab 0"});
    }
    case 6: {  // the rule list's combo
        const std::string held = "hold cell " + std::to_string(Between(r, 0, 4)) + " 1";
        std::vector<std::string> steps = {"click tab 1", held, "click held", RestingPlace(), opening};
        if (Between(r, 0, 1)) steps = join(join(steps, arrows()), {"keys Return", "expect pick"});
        else steps = join(steps, {keeping, "expect keep"});
        return join(steps, {"click tab 0"});
    }
    case 7:  // resting for hints, headers dragged
        return {Pick(r, std::vector<std::string>{"rest 1500 cell " + std::to_string(Between(r, 0, 30)) + " " + std::to_string(Between(r, 0, 4)),
                                                 "rest 1200 header " + std::to_string(Between(r, 0, 4)),
                                                 "drag header " + std::to_string(Between(r, 0, 4)) + " " + std::to_string(Between(r, 0, 4)),
                                                 "drag edge " + std::to_string(Between(r, 0, 4)) + " " + std::to_string(Between(r, -80, 80))})};
    case 10: {  // the wheel turned away from a cell whose editor is open: only the view changes
        const std::string notches = std::to_string(Pick(r, std::vector<int>{-3, -1, 1, 1, 2, 4}));
        if (Between(r, 0, 2) == 0) {
            const std::string held = "hold cell " + std::to_string(Between(r, 0, 4)) + " 1";
            return {"click tab 1", held, "click held",
                    "wheel " + notches + " " +
                        Pick(r, std::vector<std::string>{"body", "cell " + std::to_string(Between(r, 0, 4)) + " 0",
                                                         "cell " + std::to_string(Between(r, 0, 4)) + " 1", "ctl statusbar"}),
                    "expect keep", "click tab 0"};
        }
        return {hold, "click held",
                "wheel " + notches + " " +
                    Pick(r, std::vector<std::string>{"cell " + std::to_string(Between(r, 0, 30)) + " " + std::to_string(Between(r, 0, 4)),
                                                     "header " + std::to_string(Between(r, 0, 4)), "body", "ctl statusbar"}),
                "expect keep"};
    }
    case 11: {  // a pick in a list sorted by use, among rows whose use changes every second
        const std::string header = std::to_string(Between(r, 0, 1));
        const bool mouse = Between(r, 0, 1);
        const std::string busy =
            "hold busy " + std::to_string(Between(r, 3, 4)) + " " + header + (mouse ? " button" : " text");
        std::vector<std::string> steps = {"click header " + header, "wait 1100", busy};
        if (!mouse) steps.push_back("keys Alt+Down");
        steps = join(steps, {"expect opened", "wait " + std::to_string(Between(r, 11, 25) * 100), "expect open"});
        if (mouse) return join(steps, {"click popup " + std::to_string(Between(r, 0, 8)), "expect pick"});
        return join(join(steps, arrows()), {"keys Return", "expect pick"});
    }
    case 12: {  // a file named in the open dialog of "Add Rule" or of the launch tool
        if (Between(r, 0, 1))
            return {"click tab 1", "hold file rule", "rclick body", "click popup 0", "wait 500", "type file", "keys Return",
                    "expect added", "click tab 0"};
        return {"click tab 1", "hold file launch", "click ctl browse", "wait 500", "type file", "keys Return", "expect added",
                "click tab 0"};
    }
    case 8:  // rows dragged, within the list and out of the window
        return {Pick(r, std::vector<std::string>{"drag row " + std::to_string(Between(r, 0, 30)) + " " + std::to_string(Between(r, 0, 30)),
                                                 "drag out " + std::to_string(Between(r, 0, 30)),
                                                 "drag out header " + std::to_string(Between(r, 0, 4))})};
    default:  // the window sized small or large
        return {Between(r, 0, 1) ? "size " + std::to_string(Between(r, 200, 420)) + " " + std::to_string(Between(r, 150, 320))
                                 : "size " + std::to_string(Between(r, 640, 980)) + " " + std::to_string(Between(r, 520, 720))};
    }
}

std::string Session::NextStep()
{
    std::mt19937_64& r = rng_;
    if (pending_.empty() && Between(r, 0, 3) == 0) {
        const std::vector<std::string> gesture = Gesture();
        pending_.assign(gesture.begin(), gesture.end());
    }
    if (!pending_.empty()) {
        std::string step = pending_.front();
        pending_.pop_front();
        return step;
    }
    const int roll = Between(r, 0, 99);
    const auto cell = [&] {
        return "cell " + std::to_string(Between(r, 0, 30)) + " " + std::to_string(Between(r, 0, 4)) +
               (Between(r, 0, 2) == 0 ? " button" : "");
    };
    const auto place = [&]() -> std::string {
        const int where = Between(r, 0, 9);
        if (where < 5) return cell();
        if (where == 5) return "header " + std::to_string(Between(r, 0, 4));
        if (where == 6) return "body";
        if (where == 7) return "tab " + std::to_string(Between(r, 0, 2));
        return "ctl " + Pick(r, kControls);
    };
    if (roll < 22) return "click " + place();
    if (roll < 27) return "dclick " + place();
    if (roll < 32) return "rclick " + place();
    if (roll < 37) return "wheel " + std::to_string(Between(r, -6, 6)) + " " + cell();
    if (roll < 55) return "keys " + Pick(r, kKeys);
    if (roll < 61) return "type " + Pick(r, kLetters);
    if (roll < 67) return "click popup " + std::to_string(Between(r, 0, 8));
    if (roll < 70) return "click tab " + std::to_string(Between(r, 0, 2) == 0 ? Between(r, 1, 2) : 0);
    if (roll < 72) return "drag smoothing " + std::to_string(Between(r, 0, 100)) + " " + std::to_string(Between(r, 0, 100));
    if (roll < 73) return "showdesktop";
    if (roll < 74) return Between(r, 0, 1) ? "dclick title" : "click title";
    if (roll < 88) return "churn " + std::to_string(r() % 100000);
    // Mostly processes of the first rows, which the unsorted list shows.
    if (roll < 93) return "renice " + std::to_string(Between(r, 0, 1) ? Between(r, 0, 25) : Between(r, 0, 199)) + " " +
                          std::to_string(Pick(r, std::vector<int>{19, 10, 0, -5, -10, -20, 3, 12}));
    return "wait " + std::to_string(Between(r, 1, 15) * 100);
}

void Session::Keys(const std::string& chord)
{
    static const std::vector<std::string> kPicking = {"Return", "space", "c", "f", "Alt+c", "Alt+f", "KP_Enter"};
    if (std::find(kPicking.begin(), kPicking.end(), chord) != kPicking.end()) MakePopupSafe();
    // Keys that close a list taking what it shows highlighted (Tab where
    // the column posts on Tab; Alt+Up, Alt+Down and F4 toggle with acceptance).
    static const std::vector<std::string> kTaking = {"Return", "KP_Enter", "Tab", "Alt+Up", "Alt+Down", "F4"};
    if (std::find(kTaking.begin(), kTaking.end(), chord) != kTaking.end()) NoteTaken(std::nullopt);
    desktop_.Keys(chord);
}

void Session::Click(const std::vector<std::string>& words, int button, bool twice)
{
    if (!Shown()) return;
    const std::optional<Point> at = Target(words, 1);
    if (!at) return;
    // Only inside the window or on one of its popups: elsewhere is the
    // window manager's, whose menus can end the desktop.
    bool onPopup = false;
    Window popup = OpenPopup();
    if (popup) {
        const Rect box = desktop_.Geometry(popup);
        onPopup = at->x >= box.left && at->x < box.right && at->y >= box.top && at->y < box.bottom;
    }
    const Rect inside = Inside();
    const bool inWindow = at->x >= inside.left && at->x < inside.right && at->y >= inside.top && at->y < inside.bottom;
    // The title bar too, whose double-click maximises and restores.
    const bool onTitle = words.size() > 1 && words[1] == "title";
    if (!onPopup && !inWindow && !onTitle) return;
    if (onPopup && ProcessMenuOpen(popup) && !MayEndFocusedProcess(popup)) {
        desktop_.Keys("Escape");
        return;
    }
    if (onPopup && button == 1) NoteTaken(*at);
    lastClick_ = *at;
    // The held cell, found on the screen a moment ago: the click goes to
    // whatever row the screen shows there as the button goes down.
    const bool onHeld = words.size() > 1 && words[1] == "held" && held_.active && !held_.caption.empty() && !held_.opened;
    std::optional<Picture> seen;
    if (onHeld) seen = Shot();
    if (twice) desktop_.DoubleClick(*at);
    else desktop_.Click(*at, button);
    if (seen) NoteClickOnHeld(*seen, Shot(), *at);
}

void Session::Wheel(const std::vector<std::string>& words)
{
    if (!Shown()) return;
    const std::optional<Point> at = Target(words, 2);
    if (!at) return;
    desktop_.MoveTo(*at);
    const int notches = Number(words, 1);
    for (int i = 0; i < std::abs(notches); ++i) {
        // The list scrolls under the pointer: the held cell may come there.
        if (held_.active && !held_.caption.empty()) {
            const std::optional<Rect> cell = HeldCell();
            if (cell && at->x >= cell->left && at->x < cell->right && at->y >= cell->top && at->y < cell->bottom) return;
        }
        desktop_.Press(notches < 0 ? 4 : 5);
        desktop_.Release(notches < 0 ? 4 : 5);
        if (held_.active) {
            desktop_.Sync();
            std::this_thread::sleep_for(100ms);
        }
    }
}

void Session::Rest(const std::vector<std::string>& words)
{
    // "move TARGET" leaves the pointer there; "rest MS TARGET" waits there
    // too, as long as it takes a hint to show.
    const bool rest = words[0] == "rest";
    if (!Shown()) return;
    const std::optional<Point> at = Target(words, rest ? 2 : 1);
    if (!at) return;
    desktop_.MoveTo(*at);
    if (rest) std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(Number(words, 1), 0, 5000)));
}

void Session::DragStep(const std::vector<std::string>& words)
{
    // "drag header A B" moves a column onto another's place, "drag edge A
    // D" sizes it by D pixels, "drag row R S" drags a row onto another,
    // "drag out R" and "drag out header A" out of the window.
    if (!Shown() || OpenPopup()) return;
    const acceptance::ListView list = List();
    if (!list.Found()) return;
    const auto column = [&](std::size_t at) { return list.columns[static_cast<std::size_t>(Number(words, at)) % list.columns.size()]; };
    const auto row = [&](std::size_t at) {
        const Rect r = list.rows.empty() ? list.Body() : list.rows[static_cast<std::size_t>(Number(words, at)) % list.rows.size()];
        return Point{list.Body().left + list.Body().Width() / 2, r.Center().y};
    };
    const Rect inside = Inside();
    const int screenWidth = DisplayWidth(desktop_.Connection(), DefaultScreen(desktop_.Connection()));
    const auto outside = [&](Point from) {
        return Point{inside.right + 40 < screenWidth ? inside.right + 40 : std::max(inside.left - 40, 2), from.y};
    };
    const std::string& what = words.size() > 1 ? words[1] : "";
    if (what == "header") return desktop_.Drag(column(2).Center(), {column(3).Center().x + column(3).Width() / 4, column(3).Center().y});
    if (what == "edge") {
        const Rect header = column(2);
        return desktop_.Drag({header.right - 1, header.Center().y}, {header.right - 1 + Number(words, 3) * desktop_.Scale(), header.Center().y});
    }
    if (what == "row") return desktop_.Drag(row(2), row(3));
    if (what == "out") {
        const Point from = words.size() > 2 && words[2] == "header" ? column(3).Center() : row(2);
        return desktop_.Drag(from, outside(from));
    }
}

void Session::Size(const std::vector<std::string>& words)
{
    // As a user sizes a window on this desktop: Alt and the right button
    // dragged from near its lower right corner.
    if (!Shown() || OpenPopup()) return;
    const Rect inside = Inside();
    Display* dpy = desktop_.Connection();
    const int width = DisplayWidth(dpy, DefaultScreen(dpy)), height = DisplayHeight(dpy, DefaultScreen(dpy));
    const Point from{inside.right - 8, inside.bottom - 8};
    const Point to{std::clamp(inside.left + Number(words, 1) * desktop_.Scale(), inside.left + 40, width - 4),
                   std::clamp(inside.top + Number(words, 2) * desktop_.Scale(), inside.top + 40, height - 4)};
    desktop_.HoldKey("Alt", true);
    desktop_.Drag(from, to, 3);
    desktop_.HoldKey("Alt", false);
    desktop_.WindowManagerCaughtUp();
    // The window lays itself out at its new size.
    std::this_thread::sleep_for(300ms);
}

void Session::Act(const std::vector<std::string>& words)
{
    const std::string& verb = words[0];
    if (verb == "click") return Click(words, 1, false);
    if (verb == "dclick") return Click(words, 1, true);
    if (verb == "rclick") return Click(words, 3, false);
    if (verb == "keys" && words.size() > 1) return Keys(words[1]);
    if (verb == "type" && words.size() > 1) {
        MakePopupSafe();
        // "type file": the held file's path, in the dialog meant for it.
        if (words[1] == "file" && held_.file.empty()) return;
        // A user types the name once the dialog shows, which a loaded
        // machine takes a while to: none by then, none is typed.
        if (words[1] == "file") {
            if (!acceptance::WaitFor([&] { return OpenDialog() != 0; }, 3s, 100ms)) return;
            held_.typed = true;
        }
        desktop_.Type(words[1] == "file" ? held_.file : words[1]);
        return;
    }
    if (verb == "wheel") return Wheel(words);
    if (verb == "move" || verb == "rest") return Rest(words);
    if (verb == "hold") return Hold(words);
    if (verb == "size") return Size(words);
    if (verb == "drag" && words.size() > 1 && words[1] != "smoothing") return DragStep(words);
    if (verb == "drag") {
        if (!Shown() || ActivePage() != static_cast<int>(Page::Configuration)) return;
        const Point from = OnPage(4 + 304 + 8 + Number(words, 2) * 170 / 100, 82 + 10 + 12);
        const Point to = OnPage(4 + 304 + 8 + Number(words, 3) * 170 / 100, 82 + 10 + 12);
        desktop_.Drag(from, to);
        return;
    }
    if (verb == "showdesktop") {
        desktop_.Keys("Super_L+d");
        return;
    }
    if (verb == "churn") return Churn(static_cast<std::uint64_t>(Number(words, 1)));
    // "end NAME": that process of the session ends on its own, as a
    // replay written by hand wants it.
    if (verb == "end" && words.size() > 1) {
        for (std::size_t i = 0; i < workers_.size(); ++i)
            if (workers_[i].name == words[1]) return EndWorker(i, false);
        return;
    }
    if (verb == "renice") return Renice(static_cast<std::size_t>(Number(words, 1)), Number(words, 2));
    if (verb == "wait") std::this_thread::sleep_for(std::chrono::milliseconds(Number(words, 1)));
}

Finding Session::Do(const std::string& step, std::size_t index)
{
    const std::vector<std::string> words = Words(step);
    if (words.empty()) return {};
    const auto start = std::chrono::steady_clock::now();
    Act(words);
    desktop_.Sync();
    std::this_thread::sleep_for(150ms);
    NoteOpened();
    Finding found = CheckMenuActs(ReapWorkers());
    if (!found) found = CheckRuleMenuActs();
    if (!found && words[0] == "expect" && words.size() > 1) found = Expect(words[1]);
    RestoreOthers();
    if (step.find("Delete") != std::string::npos) lastDelete_ = index;
    const auto acted = std::chrono::steady_clock::now();
    if (!found) found = Check(step, index);
    if (!found && configurator_ > 0) NoteMenu();
    if (std::getenv("QUELVO_EXPLORE_TRACE"))
        std::cout << "    act " << std::chrono::duration_cast<std::chrono::milliseconds>(acted - start).count()
                  << " ms, check "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - acted).count()
                  << " ms" << std::endl;
    found.step = index;
    return found;
}

// ---- checks ------------------------------------------------------------------------------------------

Finding Session::Check(const std::string& step, std::size_t index)
{
    int code = 0;
    if (acceptance::Ended(configurator_, &code)) return Ended(step, code);
    if (Finding f = CheckSanitizer(configurator_)) return f;
    if (Finding f = CheckDialogs(step, index)) return f;
    if (Finding f = CheckAnswers()) {
        // A window closed by a key on its OK button leaves a program that
        // saves and ends, which takes a sanitizer build a while: an end,
        // not a hang.
        const bool gone = !desktop_.Mapped(window_) && acceptance::WaitFor([&] {
            return acceptance::Ended(configurator_, &code);
        }, 30s);
        return gone ? Ended(step, code) : f;
    }
    return CheckRows();
}

Finding Session::Ended(const std::string& step, int code)
{
    const pid_t ended = configurator_;
    configurator_ = -1;
    if (Finding f = CheckSanitizer(ended)) return f;
    // A key on the focused OK button closes the window as it should.
    if (code == 0 && step.starts_with("keys")) return {"closed", "", "the window was closed by " + step};
    return {"ended", std::to_string(code), "the program ended with exit code " + std::to_string(code)};
}

Finding Session::CheckSanitizer(pid_t program)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_.Path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("sanitizer.")) continue;
        const std::string pid = name.substr(std::string("sanitizer.").size());
        if (pid != std::to_string(program)) continue;
        const std::string report = TempFolder::Read(entry.path().string());
        if (report.empty()) continue;
        // Told apart by the kind of report and the first frame of ours.
        std::string key;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            if (key.empty() && (line.find("ERROR:") != std::string::npos || line.find("runtime error") != std::string::npos)) {
                const std::size_t cut = line.find(" on address");
                key = line.substr(0, cut);
                const std::size_t pidEnd = key.find("==ERROR");
                if (pidEnd != std::string::npos) key = key.substr(pidEnd + 2);
            } else if (!key.empty() && line.find(" in ") != std::string::npos &&
                       (line.find("/components/") != std::string::npos || line.find("/configurator/") != std::string::npos)) {
                const std::size_t from = line.find(" in ") + 4, to = line.rfind(" /");
                key += " in " + line.substr(from, to > from ? to - from : std::string::npos);
                break;
            }
        }
        return {"sanitizer", key, report.substr(0, 6000)};
    }
    return {};
}

std::string Session::MessageShape(Window dialog) const
{
    // Boxes of one title tell their messages apart by the widths of their
    // lines of text, right of the icon: a box's own width varies.
    constexpr int kIcon = 50;
    const Rect box = desktop_.Geometry(dialog);
    const Picture picture = desktop_.Grab(box);
    std::string shape;
    for (const Rect& band : picture.InkBands(box.Inset(2))) {
        const Rect ink = picture.Bounds(acceptance::Dark, {box.left + kIcon, band.top, box.right - 2, band.bottom});
        shape += (shape.empty() ? "" : "/") + std::to_string(ink.Width());
    }
    return "lines " + shape;
}

Finding Session::CheckDialogs(const std::string& step, std::size_t index)
{
    for (int round = 0; round < 4; ++round) {
        Window dialog = 0;
        for (const Window w : desktop_.ManagedWindows())
            if (w != window_ && desktop_.Pid(w) == configurator_ && desktop_.Mapped(w)) dialog = w;
        if (!dialog) return {};
        const std::string title = desktop_.Title(dialog);
        // The open dialog of "Add Rule" and of the browse button; the
        // list's question before it deletes a row. Both are closed again.
        const bool asked = index - lastDelete_ <= 2;
        // The dialog a gesture names a file in stays for it.
        if (title == "Select Application File" && !held_.file.empty()) return {};
        if (title != "Select Application File" && !asked) {
            const std::string shot = Shoot("box");
            return {"box", title + " " + MessageShape(dialog),
                    "a box titled \"" + title + "\" came after \"" + step + "\" (screen: " + shot + ")"};
        }
        desktop_.Keys("Escape");
        acceptance::WaitFor([&] { return !desktop_.Mapped(dialog); }, 3s);
    }
    return {};
}

Finding Session::CheckAnswers()
{
    // The window manager's ping, answered by the program's event loop.
    const Atom protocols = XInternAtom(pinger_, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(pinger_, "_NET_WM_PING", False);
    const Window root = DefaultRootWindow(pinger_);
    const long stamp = static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFFF);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = static_cast<long>(window_);
    XSendEvent(pinger_, window_, False, NoEventMask, &e);
    XFlush(pinger_);
    const auto end = std::chrono::steady_clock::now() + kAnswerLimit;
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(pinger_)) {
            XEvent reply{};
            XNextEvent(pinger_, &reply);
            if (reply.type == ClientMessage && reply.xclient.window == root &&
                reply.xclient.data.l[0] == static_cast<long>(ping) && reply.xclient.data.l[1] == stamp)
                return {};
        }
        std::this_thread::sleep_for(20ms);
    }
    return {"hang", "", "the window did not answer within 5 s"};
}

Session::Names Session::NamesShown() const
{
    Names names;
    for (const pid_t pid : AllProcesses()) {
        const std::string name = ProgramName(pid);
        if (name.empty()) continue;
        if (names.pids[name].empty()) names.all.push_back(name);
        names.pids[name].push_back(pid);
    }
    // Rows of processes that ended or became another program show their
    // old names for a tick: read as such, never as a look-alike.
    for (const std::string& name : madeNames_)
        if (names.pids.find(name) == names.pids.end()) names.all.push_back(name);
    return names;
}

std::string Session::RowsAgainstProc(const Picture& shot, const acceptance::ListView& list, Reading& reading) const
{
    Names names = NamesShown();
    std::string wrong;
    const std::optional<std::size_t> nameColumn = ColumnOf(shot, list, kProcessCaptions[kNameValue]);
    const std::optional<std::size_t> priorityColumn = ColumnOf(shot, list, kProcessCaptions[kPriorityValue]);
    if (!nameColumn || !priorityColumn) return {};
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        const std::optional<std::string> name = reader_.Read(shot, list.Cell(row, *nameColumn).Inset(2), names.all);
        Rect cell = list.Cell(row, *priorityColumn).Inset(2);
        cell.right -= kCellButton * desktop_.Scale();
        const std::optional<std::string> priority = reader_.Read(shot, cell, kPriorityTexts);
        if (!name || !priority || name->empty()) continue;
        ++reading.read;
        reading.unusual += *priority != "Normal";
        // One process of that name, still there.
        const std::vector<pid_t>& pids = names.pids[*name];
        const int nice = pids.size() == 1 ? acceptance::NiceOf(pids[0]) : -100;
        if (nice != -100 && *priority != PriorityText(nice))
            wrong += "row " + std::to_string(row) + " \"" + *name + "\" shows \"" + *priority + "\", /proc/" +
                     std::to_string(pids[0]) + " has nice " + std::to_string(nice) + "; ";
    }
    return wrong;
}

Finding Session::CheckRows()
{
    if (!Shown() || OpenPopup() || ActivePage() != static_cast<int>(Page::Processes)) return {};
    ++reading_.checks;
    std::string wrong;
    // The list follows /proc at its next tick: a row may lag that long.
    const auto end = std::chrono::steady_clock::now() + kRowLag;
    do {
        const Picture shot = Shot();
        // A list a loaded program drops down late covers the cells under it.
        if (OpenPopup()) return {};
        const acceptance::ListView list = acceptance::ReadList(shot, Inside());
        if (!list.Found() || list.columns.size() != kProcessCaptions.size()) return {};
        lastList_ = list;
        Reading reading;
        wrong = RowsAgainstProc(shot, list, reading);
        if (wrong.empty()) {
            reading_.rows += static_cast<long>(list.rows.size());
            reading_.read += reading.read;
            reading_.unusual += reading.unusual;
            return {};
        }
        std::this_thread::sleep_for(300ms);
    } while (std::chrono::steady_clock::now() < end);
    // Late, or an old value back: told by a refresh the screen shows.
    std::string witness;
    const std::optional<bool> refreshed = RefreshedSince(&witness);
    if (refreshed == false) return {"lag", "", "the window showed no refresh of its list within 30 s: " + witness};
    if (refreshed) {
        const Picture shot = Shot();
        const acceptance::ListView list = acceptance::ReadList(shot, Inside());
        if (OpenPopup() || !list.Found() || list.columns.size() != kProcessCaptions.size()) return {};
        Reading reading;
        wrong = RowsAgainstProc(shot, list, reading);
        if (wrong.empty()) {
            ++reading_.late;
            return {};
        }
        wrong += "after a refresh (" + witness + "); ";
    }
    return {"priority", "", wrong + "(screen: " + Shoot("rows") + ")"};
}

std::optional<bool> Session::RefreshedSince(std::string* witness)
{
    if (!Shown() || OpenPopup() || ActivePage() != static_cast<int>(Page::Processes)) return std::nullopt;
    const Picture shot = Shot();
    const acceptance::ListView list = acceptance::ReadList(shot, Inside());
    if (!list.Found()) return std::nullopt;
    const std::optional<std::size_t> names = ColumnOf(shot, list, kProcessCaptions[kNameValue]);
    const std::optional<std::size_t> priorities = ColumnOf(shot, list, kProcessCaptions[kPriorityValue]);
    if (!names || !priorities) return std::nullopt;
    const std::vector<std::string> all = NamesShown().all;
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        const std::optional<std::string> name = reader_.Read(shot, list.Cell(row, *names).Inset(2), all);
        const Worker* w = name && !name->empty() && *name != held_.name ? WorkerNamed(*name) : nullptr;
        // A row whose use changes every second moves in a list sorted by
        // use, out of view as often as not: it witnesses nothing.
        if (!w || w->cycling || w->was.size() || PidsNamed(w->name).size() != 1) continue;
        const int nice = acceptance::NiceOf(w->pid);
        const int other = nice >= 15 ? 10 : 19;
        if (nice == -100 || ::setpriority(PRIO_PROCESS, static_cast<id_t>(w->pid), other) != 0) continue;
        if (held_.others.count(w->pid)) held_.others[w->pid] = other;
        const std::string want = PriorityText(other), of = w->name;
        *witness = of + " given \"" + want + "\"";
        return acceptance::WaitFor([&] {
            const Picture now = Shot();
            const acceptance::ListView seen = acceptance::ReadList(now, Inside());
            if (!seen.Found() || OpenPopup()) return false;
            const std::optional<std::size_t> at = RowNamed(now, seen, *names, of);
            if (!at || *priorities >= seen.columns.size()) return false;
            Rect cell = seen.Cell(*at, *priorities).Inset(2);
            cell.right -= kCellButton * desktop_.Scale();
            return reader_.Read(now, cell, kPriorityTexts) == want;
        }, kRefreshLimit, 200ms);
    }
    return std::nullopt;
}

std::string Session::Shoot(const std::string& name) const
{
    const char* shots = std::getenv("QUELVO_ACCEPTANCE_SHOTS");
    const fs::path folder = shots && *shots ? fs::path(shots) : fs::current_path() / "explore-shots";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = (folder / ("seed" + std::to_string(seed_) + "-" + name + ".png")).string();
    if (desktop_.Connection()) desktop_.GrabScreen().SavePng(path);
    return path;
}

// ---- runs, replays and shrinking -------------------------------------------------------------------

Replay RunSteps(std::uint64_t seed, const std::vector<std::string>& steps)
{
    Replay replay;
    Session session(seed);
    if (!session.Begin(&replay.error)) return replay;
    const bool trace = std::getenv("QUELVO_EXPLORE_TRACE") != nullptr;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (trace) std::cout << "  step " << i << ": " << steps[i] << std::endl;
        replay.finding = session.Do(steps[i], i);
        if (trace) session.Shoot("replay" + std::to_string(i));
        if (replay.finding) break;
    }
    return replay;
}

std::vector<std::string> Shrink(std::uint64_t seed, std::vector<std::string> steps, const Finding& finding,
                                std::chrono::seconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    const auto reproduces = [&](const std::vector<std::string>& candidate) {
        const Replay replay = RunSteps(seed, candidate);
        return replay.finding.Same(finding);
    };
    steps.resize(std::min(steps.size(), finding.step + 1));
    // Most faults need only the last few steps: the shortest such tail first.
    for (std::size_t tail = 1; tail < steps.size() && std::chrono::steady_clock::now() < end; tail *= 2) {
        const std::vector<std::string> last(steps.end() - static_cast<std::ptrdiff_t>(tail), steps.end());
        if (reproduces(last)) {
            steps = last;
            break;
        }
    }
    // Leave out ever smaller runs of steps while the finding stays.
    for (std::size_t chunk = std::max<std::size_t>(1, steps.size() / 2); chunk >= 1; chunk /= 2) {
        for (std::size_t at = 0; at < steps.size() && std::chrono::steady_clock::now() < end;) {
            std::vector<std::string> candidate(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(at));
            candidate.insert(candidate.end(), steps.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, steps.size())),
                             steps.end());
            if (!candidate.empty() && reproduces(candidate)) steps = candidate;
            else at += chunk;
        }
        if (chunk == 1 || std::chrono::steady_clock::now() >= end) break;
    }
    return steps;
}

Summary Explore(std::uint64_t firstSeed, std::chrono::seconds run, std::size_t stepsPerSession,
                std::chrono::seconds shrinkBudget, std::ostream& out, std::size_t seeds)
{
    Summary summary;
    // QUELVO_EXPLORE_TRACE prints every step as it runs.
    const bool trace = std::getenv("QUELVO_EXPLORE_TRACE") != nullptr;
    std::vector<std::string> shrunk;
    const auto end = std::chrono::steady_clock::now() + run;
    for (std::uint64_t seed = firstSeed; std::chrono::steady_clock::now() < end && (seeds == 0 || seed < firstSeed + seeds); ++seed) {
        std::vector<std::string> steps;
        Finding finding;
        {
            Session session(seed);
            std::string error;
            if (!session.Begin(&error)) {
                out << "seed " << seed << ": " << error << std::endl;
                summary.findings.push_back("seed " + std::to_string(seed) + ": " + error);
                continue;
            }
            ++summary.sessions;
            for (std::size_t i = 0; i < stepsPerSession && std::chrono::steady_clock::now() < end; ++i) {
                steps.push_back(session.NextStep());
                if (trace) out << "  step " << i << ": " << steps.back() << std::endl;
                finding = session.Do(steps.back(), i);
                ++summary.steps;
                if (finding) break;
            }
            summary.reading.rows += session.Read().rows;
            summary.reading.read += session.Read().read;
            summary.reading.checks += session.Read().checks;
            summary.reading.unusual += session.Read().unusual;
            summary.reading.endedByMenu += session.Read().endedByMenu;
            summary.reading.judged += session.Read().judged;
            summary.reading.late += session.Read().late;
        }
        out << "seed " << seed << ": " << steps.size() << " steps" << (finding ? ", " + finding.kind : "") << std::endl;
        if (!finding || finding.kind == "closed") continue;
        // A fault seen before is told again by its seed only; shrinking
        // it once is enough.
        const std::string name = finding.kind + " " + finding.key;
        if (std::find(shrunk.begin(), shrunk.end(), name) != shrunk.end()) {
            out << "FINDING seed " << seed << ": " << name << " again, after step " << finding.step << std::endl;
            summary.findings.push_back("seed " + std::to_string(seed) + ": " + name + " again");
            continue;
        }
        shrunk.push_back(name);
        const std::vector<std::string> shortest = Shrink(seed, steps, finding, shrinkBudget);
        std::ostringstream told;
        told << "FINDING seed " << seed << ": " << finding.kind << " " << finding.key << "\n" << finding.detail
             << "\nsteps (" << shortest.size() << " of " << steps.size() << "):\n";
        for (const std::string& s : shortest) told << "  " << s << "\n";
        out << told.str() << std::endl;
        summary.findings.push_back(told.str());
    }
    return summary;
}

}  // namespace explore
