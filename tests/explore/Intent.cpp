// What the user meant by a gesture, held against what the window did:
// the value a gesture holds before it begins, the item a list showed
// highlighted when a key or click took it, and the row a menu opened on.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/explore/Explorer.h"

namespace explore {

using namespace std::chrono_literals;
using acceptance::Page;
using acceptance::Picture;
using acceptance::Point;
using acceptance::Rect;

namespace {

const std::vector<std::string> kPriorityItems = {"Low", "Below Normal", "Normal", "Above Normal", "High", "Realtime"};
const std::vector<std::string> kProcessRuleItems = {"",           "Ignore",        "Force Low",          "Force High",
                                                    "Force Normal", "Force Below Normal", "Force Above Normal",
                                                    "Force Realtime", "Force Kill"};
const std::vector<std::string> kRuleItems(kProcessRuleItems.begin() + 1, kProcessRuleItems.end());
const std::vector<std::string> kDoubleClickItems = {"Configuration", "3rd Party Tool", "Toggle Enable"};
const std::string kOption = "Double-click Tray";

// The drop-down button at the right end of a combo cell is no text.
constexpr int kButton = 20;
// A value set by a step shows in /proc at once, in a cell at the list's
// next tick, in Quelvo.ini at the save after it.
constexpr auto kProcLag = 1500ms;
constexpr auto kCellLag = 3500ms;
constexpr auto kFileLag = 3000ms;
constexpr auto kTick = 1200ms;

// The value of a line "KEY=VALUE" of a settings file, its line end cut.
std::optional<std::string> Setting(const std::string& file, const std::string& key)
{
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The program names the rules of a settings file are for.
std::vector<std::string> RuleNamesIn(const std::string& file)
{
    std::vector<std::string> names;
    std::istringstream entries(Setting(file, "RuleStrings").value_or(""));
    for (std::string entry; std::getline(entries, entry, '|');)
        if (const std::size_t mark = entry.find('?'); mark != std::string::npos) names.push_back(entry.substr(0, mark));
    return names;
}

// The list's lower border may cut its last row: a name without its
// descenders reads as another ("p002.exe" as "x002.exe").
bool CutShort(const acceptance::ListView& list, std::size_t row)
{
    return row > 0 && list.rows[row].Height() + 1 < list.rows.front().Height();
}

}  // namespace

// ---- holding a value ----------------------------------------------------------------------------

void Session::Hold(const std::vector<std::string>& words)
{
    held_ = {};
    if (!Shown() || OpenPopup() || words.size() < 3) return;
    if (words[1] == "file") return HoldFile(words[2]);
    const int page = ActivePage();
    Held held;
    held.page = static_cast<Page>(page);
    if (words[1] == "ctl") {
        if (page != static_cast<int>(Page::Configuration) || words[2] != "dblclick") return;
        held.items = kDoubleClickItems;
        held_ = held;
        const Picture shot = Shot();
        const std::optional<Rect> box = HeldCell(shot);
        const std::optional<std::string> text = box ? reader_.Read(shot, *box, held.items) : std::nullopt;
        held_ = {};
        if (!text || text->empty()) return;
        held.text = *text;
        held.active = true;
        held_ = held;
        return;
    }
    if ((words[1] != "cell" && words[1] != "busy") ||
        (page != static_cast<int>(Page::Processes) && page != static_cast<int>(Page::Configuration)))
        return;
    const bool busy = words[1] == "busy";
    if (busy && page != static_cast<int>(Page::Processes)) return;
    // "hold busy VALUE HEADER": none such in view, the user clicks the
    // header again, which sorts the other way round.
    if (busy && words.size() > 3 && !CyclingRow(Shot())) {
        const acceptance::ListView now = acceptance::ReadList(Shot(), Inside());
        if (now.columns.empty()) return;
        desktop_.Click(now.columns[static_cast<std::size_t>(Number(words, 3)) % now.columns.size()].Center());
        std::this_thread::sleep_for(1300ms);
    }
    const Picture shot = Shot();
    const acceptance::ListView list = acceptance::ReadList(shot, Inside());
    if (!list.Found() || list.rows.empty()) return;
    const std::size_t value = static_cast<std::size_t>(Number(words, busy ? 2 : 3));
    held.caption = CaptionOf(value);
    const std::optional<std::size_t> column = ColumnOf(shot, list, held.caption);
    const std::optional<std::size_t> names = ColumnOf(shot, list, kProcessCaptions[kNameValue]);
    if (!column || !names || *column == *names) return;
    if (held.caption == kProcessCaptions[kPriorityValue]) held.items = kPriorityItems;
    else if (page == static_cast<int>(Page::Processes)) held.items = kProcessRuleItems;
    else held.items = kRuleItems;
    std::size_t row = static_cast<std::size_t>(Number(words, 2)) % list.rows.size();
    // Every name a row may show, so that a look-alike never passes for one.
    const std::vector<std::string> all = NamesAnyRowShows();
    if (busy) {
        const std::optional<std::size_t> found = CyclingRow(shot);
        if (!found) return;
        row = *found;
    }
    if (CutShort(list, row)) return;
    const std::optional<std::string> name = reader_.Read(shot, list.Cell(row, *names).Inset(2), all);
    Rect cell = list.Cell(row, *column).Inset(2);
    cell.right -= kButton * desktop_.Scale();
    const std::optional<std::string> text = reader_.Read(shot, cell, held.items);
    if (!name || name->empty() || !text) return;
    held.name = *name;
    held.text = *text;
    // "hold busy VALUE HEADER button|text": the cell clicked at once, on
    // its button or its text, before its row moves on.
    if (busy && words.size() > 4) {
        const Rect at = list.Cell(row, *column);
        lastClick_ = words[4] == "button" ? Point{at.right - 8, at.Center().y} : Point{at.left + 12, at.Center().y};
        if (const char* delay = std::getenv("QUELVO_EXPLORE_AIM_DELAY"))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
        // Reading the aim took a while, and the rows move every second: the
        // user clicks the row the screen shows as the button goes down.
        Picture seen = Shot();
        // A tick forced between the look and the press, as a loaded machine gives.
        if (const char* delay = std::getenv("QUELVO_EXPLORE_PRESS_DELAY"))
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
        desktop_.Click(lastClick_);
        const Picture after = Shot();
        const std::optional<RowShown> clicked = RowIn(seen, row, held);
        if (!clicked) return;
        if (std::getenv("QUELVO_EXPLORE_TRACE") && clicked->name != held.name)
            std::cout << "    the row aimed at showed " << Quoted(held.name) << ", as clicked " << Quoted(clicked->name) << std::endl;
        held.name = clicked->name;
        held.text = clicked->text;
        held.place = row;
        held.seen = std::move(seen);
        held.pressed = Pressed(*clicked, after, row, held);
    }
    if (!TakeProcesses(held)) return;
    held.active = true;
    held_ = held;
    if (std::getenv("QUELVO_EXPLORE_TRACE"))
        std::cout << "    held: " << held.caption << " of " << Quoted(held.name) << ", " << Quoted(held.text) << std::endl;
}

bool Session::TakeProcesses(Held& held) const
{
    held.nices.clear();
    held.others.clear();
    for (const pid_t pid : PidsNamed(held.name))
        if (const int nice = acceptance::NiceOf(pid); nice != -100) held.nices[pid] = nice;
    // A priority is judged in /proc: a row of no process is not held, nor
    // one of a name several processes have, which the screen cannot tell apart.
    if (held.caption == kProcessCaptions[kPriorityValue] && held.nices.size() != 1) return false;
    for (const Worker& w : workers_)
        if (!held.nices.count(w.pid))
            if (const int nice = acceptance::NiceOf(w.pid); nice != -100) held.others[w.pid] = nice;
    return true;
}

std::optional<Session::RowShown> Session::RowIn(const Picture& shot, std::size_t row, const Held& held) const
{
    const acceptance::ListView list = acceptance::ReadList(shot, Inside());
    if (!list.Found() || row >= list.rows.size() || CutShort(list, row)) return std::nullopt;
    const std::optional<std::size_t> column = ColumnOf(shot, list, held.caption);
    const std::optional<std::size_t> names = ColumnOf(shot, list, kProcessCaptions[kNameValue]);
    if (!column || !names) return std::nullopt;
    const std::optional<std::string> name = reader_.Read(shot, list.Cell(row, *names).Inset(2), NamesAnyRowShows());
    Rect cell = list.Cell(row, *column).Inset(2);
    cell.right -= kButton * desktop_.Scale();
    const std::optional<std::string> text = reader_.Read(shot, cell, held.items);
    if (!name || name->empty() || !text) return std::nullopt;
    return RowShown{*name, *text};
}

std::vector<Session::RowShown> Session::Pressed(const RowShown& seen, const Picture& after, std::size_t row,
                                                const Held& held) const
{
    // The program takes the press when it gets to it: a tick that sorted
    // the rows in between gave it the row the screen shows just after.
    std::vector<RowShown> pressed{seen};
    if (const std::optional<RowShown> then = RowIn(after, row, held); then && then->name != seen.name)
        pressed.push_back(*then);
    return pressed;
}

std::optional<std::size_t> Session::CyclingRow(const Picture& shot) const
{
    const acceptance::ListView list = acceptance::ReadList(shot, Inside());
    const std::optional<std::size_t> names = ColumnOf(shot, list, kProcessCaptions[kNameValue]);
    if (!list.Found() || !names) return std::nullopt;
    const std::vector<std::string> all = NamesAnyRowShows();
    // The last row may be cut by the list's lower border.
    for (std::size_t row = 0; row + 1 < list.rows.size(); ++row) {
        const std::optional<std::string> read = reader_.Read(shot, list.Cell(row, *names).Inset(2), all);
        const Worker* w = read && !read->empty() ? WorkerNamed(*read) : nullptr;
        if (w && w->cycling) return row;
    }
    return std::nullopt;
}

void Session::HoldFile(const std::string& sets)
{
    if (ActivePage() != static_cast<int>(Page::Configuration) || (sets != "rule" && sets != "launch")) return;
    // A file of its own name each time, in a folder of the session's, so
    // that the name typed is told from any the dialog could offer.
    Held held;
    held.page = Page::Configuration;
    held.dialog = sets;
    std::error_code ec;
    std::filesystem::create_directories(folder_.File("named"), ec);
    held.file = folder_.Write("named/t" + std::to_string(files_++) + ".exe", "");
    held.rules = RuleNames();
    held.active = true;
    held_ = held;
}

Window Session::OpenDialog() const
{
    Window dialog = 0;
    for (const Window w : desktop_.ManagedWindows())
        if (w != window_ && desktop_.Pid(w) == configurator_ && desktop_.Mapped(w)) dialog = w;
    return dialog;
}

std::optional<Rect> Session::HeldCell() const { return HeldCell(Shot()); }

std::optional<Rect> Session::HeldCell(const Picture& shot) const
{
    if (held_.caption.empty()) {
        // The option's combo, left of its button.
        const Point from = OnPage(4 + 188 + 3, 82 + 34 + 3), to = OnPage(4 + 188 + 108 - kButton, 82 + 34 + 21 - 3);
        return Rect{from.x, from.y, to.x, to.y};
    }
    if (ActivePage() != static_cast<int>(held_.page)) return std::nullopt;
    const acceptance::ListView list = acceptance::ReadList(shot, Inside());
    if (!list.Found()) return std::nullopt;
    const std::optional<std::size_t> column = ColumnOf(shot, list, held_.caption);
    const std::optional<std::size_t> names = ColumnOf(shot, list, kProcessCaptions[kNameValue]);
    if (!column || !names) return std::nullopt;
    const std::optional<std::size_t> row = RowNamed(shot, list, *names, held_.name);
    if (!row) return std::nullopt;
    return list.Cell(*row, *column);
}

// ---- what a list showed taken --------------------------------------------------------------------

std::optional<std::string> Session::ItemAt(Window popup, Point at) const
{
    const Rect box = desktop_.Geometry(popup);
    const int items = static_cast<int>(held_.items.size());
    const int pitch = items > 0 ? (box.Height() - 2) / items : 0;
    if (pitch <= 0 || at.y < box.top + 1) return std::nullopt;
    const int item = (at.y - box.top - 1) / pitch;
    if (item >= items) return std::nullopt;
    // The item as the list draws it, where it can be read.
    const Rect slot{box.left + 2, box.top + 1 + pitch * item, box.right - 2, box.top + 1 + pitch * (item + 1)};
    const std::optional<std::string> read = reader_.Read(desktop_.Grab(box), slot, held_.items);
    return read ? read : held_.items[static_cast<std::size_t>(item)];
}

std::optional<std::string> Session::Highlighted(Window popup) const
{
    const Rect box = desktop_.Geometry(popup);
    const Picture picture = desktop_.Grab(box);
    const int items = static_cast<int>(held_.items.size());
    const int pitch = items > 0 ? (box.Height() - 2) / items : 0;
    if (pitch <= 0) return std::nullopt;
    const acceptance::Colour face = picture.Commonest(box.Inset(2));
    std::vector<int> marked;
    for (int item = 0; item < items; ++item) {
        const Rect slot{box.left + 2, box.top + 1 + pitch * item, box.right - 2, box.top + 1 + pitch * (item + 1)};
        if (picture.Commonest(slot) != face) marked.push_back(item);
    }
    // None highlighted: a key that takes takes nothing, which keeps.
    if (marked.empty()) return held_.text;
    if (marked.size() != 1) return std::nullopt;
    return ItemAt(popup, {box.Center().x, box.top + 1 + pitch * marked[0] + pitch / 2});
}

void Session::NoteTaken(const std::optional<Point>& click)
{
    if (!held_.active) return;
    const Window popup = OpenPopup();
    // The held value's list, not a menu.
    if (!popup || (held_.items.size() > 3 && PopupLines(popup).size() <= 3)) return;
    held_.taken = click ? ItemAt(popup, *click) : Highlighted(popup);
    held_.clicked = click.has_value();
    if (std::getenv("QUELVO_EXPLORE_TRACE"))
        std::cout << "    taken: " << (held_.taken ? Quoted(*held_.taken) : "unread") << std::endl;
}

// ---- judging ----------------------------------------------------------------------------------------

std::optional<std::string> Session::HeldInFile() const
{
    const std::string file = Scenario::Read("Quelvo.ini");
    if (held_.caption.empty()) {
        const std::optional<std::string> index = Setting(file, "DoubleClickMethod");
        if (!index) return std::nullopt;
        const int at = index->empty() ? -1 : Number({*index}, 0);
        if (at < 0 || at >= static_cast<int>(held_.items.size())) return *index;
        return held_.items[static_cast<std::size_t>(at)];
    }
    const std::optional<std::string> rules = Setting(file, "RuleStrings");
    if (!rules) return std::nullopt;
    // Entries "NAME?RULE" joined by "|": the first of the held name.
    std::istringstream entries(*rules);
    for (std::string entry; std::getline(entries, entry, '|');)
        if (entry.starts_with(held_.name + "?")) return entry.substr(held_.name.size() + 1);
    return std::string();
}

Finding Session::ExpectInProc(const std::string& want, const std::string& how)
{
    if (held_.caption != kProcessCaptions[kPriorityValue]) return {};
    std::string wrong;
    const auto right = [&] {
        wrong.clear();
        for (const auto& [pid, before] : held_.nices) {
            const int now = acceptance::NiceOf(pid);
            // Kept: the very nice value it had; picked: one of the item's.
            if (now == -100 || (how == "keep" ? now == before : PriorityText(now) == want)) continue;
            wrong += "/proc/" + std::to_string(pid) + " has nice " + std::to_string(now) + " (it had " +
                     std::to_string(before) + "); ";
        }
        return wrong.empty();
    };
    if (acceptance::WaitFor(right, kProcLag, 100ms)) return {};
    return {"intent", how + " " + held_.caption + " in /proc", wrong};
}

Finding Session::ExpectInFile(const std::string& want, const std::string& how)
{
    if (held_.caption == kProcessCaptions[kPriorityValue]) return {};
    std::optional<std::string> saved;
    if (acceptance::WaitFor([&] { return (saved = HeldInFile()) == want; }, kFileLag, 100ms)) return {};
    if (!saved) return {};
    return {"intent", how + " " + (held_.caption.empty() ? kOption : held_.caption) + " in Quelvo.ini",
            "Quelvo.ini holds " + Quoted(*saved) + " for " + Quoted(held_.caption.empty() ? kOption : held_.name)};
}

Finding Session::ExpectInCell(const std::string& want, const std::string& how)
{
    std::optional<std::string> shown;
    const auto right = [&] {
        if (OpenPopup()) return false;
        // Found and read in one picture: the rows of a sorted list move
        // every second, and the place of a moment ago may hold another row.
        const Picture shot = Shot();
        const std::optional<Rect> cell = HeldCell(shot);
        if (!cell) return false;
        Rect text = held_.caption.empty() ? *cell : cell->Inset(2);
        if (!held_.caption.empty()) text.right -= kButton * desktop_.Scale();
        std::vector<std::string> items = held_.items;
        items.push_back("Unknown");
        const std::optional<std::string> read = reader_.Read(shot, text, items);
        if (read) shown = read;
        return read == want;
    };
    if (acceptance::WaitFor(right, kCellLag, 200ms) || !shown) return {};
    // Late, or an old value back: told by a refresh the screen shows.
    std::string witness, when;
    if (!held_.caption.empty()) {
        const std::optional<bool> refreshed = RefreshedSince(&witness);
        if (refreshed == false)
            return {"lag", "", "the window showed no refresh of its list within 30 s: " + witness};
        if (refreshed && acceptance::WaitFor(right, 1s, 200ms)) {
            ++reading_.late;
            return {};
        }
        if (refreshed) when = " after a refresh (" + witness + ")";
    }
    return {"intent", how + " " + (held_.caption.empty() ? kOption : held_.caption) + " on the screen",
            "it shows " + Quoted(*shown) + when};
}

Finding Session::ExpectOthersKept()
{
    std::string wrong;
    for (const auto& [pid, before] : held_.others)
        if (const int now = acceptance::NiceOf(pid); now != -100 && now != before)
            wrong += "/proc/" + std::to_string(pid) + " has nice " + std::to_string(now) + " (it had " +
                     std::to_string(before) + "); ";
    if (wrong.empty()) return {};
    return {"intent", "another process in /proc", "a gesture on the row of " + Quoted(held_.name) + " set other processes: " + wrong};
}

std::vector<std::optional<std::string>> Session::NamesInView(const Picture& shot, const acceptance::ListView& list) const
{
    std::vector<std::optional<std::string>> names(list.rows.size());
    const std::optional<std::size_t> column = ColumnOf(shot, list, kProcessCaptions[kNameValue]);
    if (!column) return names;
    const std::vector<std::string> all = NamesAnyRowShows();
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        names[row] = reader_.Read(shot, list.Cell(row, *column).Inset(3), all);
        if (names[row] && names[row]->empty()) names[row].reset();
    }
    return names;
}

std::optional<std::size_t> Session::PopupRow(Window popup, const Picture& shot, const acceptance::ListView& list) const
{
    // The row whose cell the list lies against, below or above it.
    const Rect box = desktop_.Geometry(popup);
    const int slack = 3 * desktop_.Scale();
    const std::optional<std::size_t> column = ColumnOf(shot, list, held_.caption);
    if (!column) return std::nullopt;
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        const Rect cell = list.Cell(row, *column);
        if (std::abs(box.top - cell.bottom) <= slack || std::abs(box.bottom - cell.top) <= slack) return row;
    }
    return std::nullopt;
}

Session::Against Session::AgainstHeldRow(Window popup) const
{
    if (!desktop_.Mapped(popup)) return Against::Unknown;
    const Picture shot = Shot();
    const acceptance::ListView list = acceptance::ReadList(shot, Inside());
    if (!list.Found()) return Against::Unknown;
    const std::optional<std::size_t> row = PopupRow(popup, shot, list);
    if (!row) return Against::Unknown;
    // A row unread tells nothing: a picture taken as the window paints
    // may read no row at all.
    const std::optional<std::string> name = NamesInView(shot, list)[*row];
    if (!name) return Against::Unknown;
    return *name == held_.name ? Against::Held : Against::Other;
}

bool Session::RowsMovedSinceClick(const Picture& now, const acceptance::ListView& list) const
{
    // Any row that reads on both screens, read as another program: a tick
    // sorted or deleted rows between the click and the list dropping down.
    const acceptance::ListView then = acceptance::ReadList(*held_.seen, Inside());
    const std::vector<std::optional<std::string>> before = NamesInView(*held_.seen, then);
    const std::vector<std::optional<std::string>> after = NamesInView(now, list);
    for (std::size_t row = 0; row < std::min(before.size(), after.size()); ++row)
        if (before[row] && after[row] && before[row] != after[row]) return true;
    return before.size() != after.size();
}

void Session::NoteClickOnHeld(const Picture& seen, const Picture& after, Point at)
{
    const acceptance::ListView list = acceptance::ReadList(seen, Inside());
    const std::optional<std::size_t> names = list.Found() ? ColumnOf(seen, list, kProcessCaptions[kNameValue]) : std::nullopt;
    if (!names) return;
    for (std::size_t row = 0; row < list.rows.size(); ++row) {
        if (at.y < list.rows[row].top || at.y >= list.rows[row].bottom) continue;
        const std::optional<std::string> name = reader_.Read(seen, list.Cell(row, *names).Inset(2), NamesAnyRowShows());
        // The rows moved between finding the held cell and the click: the
        // user clicked another row, which the gesture did not mean.
        if (name && !name->empty() && *name != held_.name) {
            if (std::getenv("QUELVO_EXPLORE_TRACE"))
                std::cout << "    the held row moved: the click met " << Quoted(*name) << std::endl;
            held_ = {};
            return;
        }
        held_.place = row;
        held_.seen = seen;
        held_.pressed = Pressed({held_.name, held_.text}, after, row, held_);
        return;
    }
}

void Session::NoteOpened()
{
    if (!held_.active || held_.caption.empty() || held_.opened) return;
    const Window popup = OpenPopup();
    if (!popup) return;
    held_.opened = popup;
    Opening opening{held_.place, {}, std::nullopt, std::nullopt, false};
    for (const RowShown& row : held_.pressed) opening.pressed.push_back(row.name);
    if (opening.pressed.empty()) opening.pressed.push_back(held_.name);
    // Read alike in two pictures running: one taken as the window paints
    // may show a row half drawn.
    Picture now;
    acceptance::ListView list;
    std::optional<std::string> last;
    acceptance::WaitFor(
        [&] {
            if (!desktop_.Mapped(popup)) return true;
            now = Shot();
            list = acceptance::ReadList(now, Inside());
            opening.row = list.Found() ? PopupRow(popup, now, list) : std::nullopt;
            const std::optional<std::string> read = opening.row ? NamesInView(now, list)[*opening.row] : std::nullopt;
            opening.name = read && read == last ? read : std::nullopt;
            last = read;
            return opening.name.has_value();
        },
        1500ms, 100ms);
    if (held_.seen && opening.row) opening.moved = RowsMovedSinceClick(now, list);
    const Opened judged = JudgeOpening(opening);
    held_.openedAgainst = judged == Opened::OnPressed;
    if (judged == Opened::WrongRow)
        held_.wrongRow = "the click on row " + std::to_string(*held_.place) + ", which showed " + Quoted(held_.name) +
                         ", dropped down the list of row " + std::to_string(*opening.row) + ", which shows " +
                         Quoted(*opening.name) + ", the rows unmoved";
    if (std::getenv("QUELVO_EXPLORE_TRACE") && opening.row)
        std::cout << "    the list lies against row " << *opening.row << " ("
                  << (opening.name ? Quoted(*opening.name) : "unread") << ")"
                  << (held_.place ? ", the click met row " + std::to_string(*held_.place) : "")
                  << (opening.moved ? "; the rows moved since" : "") << std::endl;
    // The press met the row that showed this name as it went down or just
    // after: that row's value is the one the gesture holds.
    if (held_.openedAgainst && *opening.name != held_.name) {
        for (const RowShown& row : held_.pressed)
            if (row.name == *opening.name) {
                held_.name = row.name;
                held_.text = row.text;
            }
        if (!TakeProcesses(held_)) held_.openedAgainst = false;
    }
    if (std::getenv("QUELVO_EXPLORE_TRACE"))
        std::cout << "    list opened " << (held_.openedAgainst ? "against " + Quoted(held_.name) : "elsewhere") << std::endl;
}

Finding Session::ExpectOpen(bool justOpened)
{
    if (!held_.active || held_.caption.empty()) return {};
    if (justOpened) {
        Finding found;
        if (!held_.wrongRow.empty())
            found = {"intent", "opened list " + held_.caption, held_.wrongRow + " (screen: " + Shoot("opened") + ")"};
        // No list came, or the rows moved between the click and the list
        // dropping down, on another row: the gesture is over.
        if (!held_.opened || !held_.openedAgainst) {
            if (OpenPopup()) desktop_.Keys("Escape");
            held_ = {};
        }
        return found;
    }
    // Still open, against its row wherever that is now; a screen that
    // does not tell is read again, and one that never tells judges nothing.
    const Window popup = OpenPopup();
    Against against = Against::Unknown;
    if (popup == held_.opened &&
        acceptance::WaitFor([&] { return (against = AgainstHeldRow(popup)) == Against::Held; }, 2s, 100ms))
        return {};
    if (popup == held_.opened && against == Against::Unknown) {
        desktop_.Keys("Escape");
        held_ = {};
        return {};
    }
    Finding found{"intent", "open list " + held_.caption,
                  "the list dropped down on the row of " + Quoted(held_.name) +
                      (popup == held_.opened ? " lies elsewhere" : " closed") + " before the pick (screen: " +
                      Shoot("open") + ")"};
    if (popup) desktop_.Keys("Escape");
    held_ = {};
    return found;
}

Finding Session::ExpectAdded()
{
    if (!held_.active || held_.file.empty()) return {};
    const Held held = held_;
    held_ = {};
    // No dialog came to type the name into: the gesture did nothing.
    if (!held.typed) return {};
    // The dialog goes with Return, naming the file typed.
    Window dialog = OpenDialog();
    if (dialog && acceptance::WaitFor([&] { return !desktop_.Mapped(dialog); }, 3s)) dialog = 0;
    const std::string name = std::filesystem::path(held.file).filename().string();
    if (dialog) {
        const std::string shot = Shoot("dialog");
        desktop_.Keys("Escape");
        return {"intent", "typed name " + held.dialog,
                "the open dialog stayed after " + Quoted(held.file) + " was typed and Return pressed (screen: " + shot + ")"};
    }
    ++reading_.judged;
    if (held.dialog == "launch") {
        std::optional<std::string> saved;
        const auto named = [&] {
            saved = Setting(Scenario::Read("Quelvo.ini"), "LeftClickLaunch");
            return saved == held.file;
        };
        if (acceptance::WaitFor(named, kFileLag, 100ms)) return {};
        return {"intent", "typed name launch",
                "the launch tool typed into its dialog is " + Quoted(held.file) + ", Quelvo.ini holds " +
                    Quoted(saved.value_or("nothing")) + " (screen: " + Shoot("dialog") + ")"};
    }
    std::vector<std::string> added;
    const auto named = [&] {
        added.clear();
        for (const std::string& rule : RuleNames())
            if (std::find(held.rules.begin(), held.rules.end(), rule) == held.rules.end()) added.push_back(rule);
        return added == std::vector<std::string>{name};
    };
    if (acceptance::WaitFor(named, kFileLag, 100ms)) return {};
    std::string told;
    for (const std::string& rule : added) told += " " + Quoted(rule);
    return {"intent", "typed name rule",
            "Add Rule with " + Quoted(held.file) + " typed into its dialog added the rules of" +
                (told.empty() ? std::string(" no name") : told) + " (screen: " + Shoot("dialog") + ")"};
}

Finding Session::Expect(const std::string& meant)
{
    if (meant == "opened" || meant == "open") return ExpectOpen(meant == "opened");
    if (meant == "added") return ExpectAdded();
    if (!held_.active || (meant != "keep" && meant != "pick")) return {};
    // A click meant to go beside the list that met one of its items picks it.
    const std::string how = held_.clicked ? "pick" : meant;
    if (!held_.wrongRow.empty()) {
        Finding found{"intent", "opened list " + held_.caption, held_.wrongRow + " (screen: " + Shoot("opened") + ")"};
        held_ = {};
        return found;
    }
    // A list that dropped down on another row after the rows moved took
    // its pick for that row's process, as the user saw it.
    if (how == "pick" && held_.opened && !held_.openedAgainst) {
        held_ = {};
        return {};
    }
    // A pick judged is the item the screen showed taken; a list still
    // open took nothing yet.
    const bool open = !acceptance::WaitFor([&] { return !OpenPopup(); }, 2s);
    if (open || (how == "pick" && !held_.taken)) {
        held_ = {};
        return {};
    }
    const std::string want = how == "pick" ? *held_.taken : held_.text;
    // What keeps shows by nothing changing: judged once the window has
    // handled the gesture's input (it answers a ping after that), and
    // the list has ticked and saved after it.
    if (how == "keep") {
        CheckAnswers();
        std::this_thread::sleep_for(kTick);
    }
    Finding found = ExpectInProc(want, how);
    if (!found) found = ExpectOthersKept();
    if (!found) found = ExpectInFile(want, how);
    if (!found) found = ExpectInCell(want, how);
    ++reading_.judged;
    if (found) {
        const std::string what = held_.caption.empty() ? kOption : held_.caption + " of " + Quoted(held_.name);
        found.detail = "the gesture meant to " + how + " " + what + ": it showed " + Quoted(held_.text) +
                       (held_.taken ? ", the list showed " + Quoted(*held_.taken) + " taken" : "") + "; " + found.detail +
                       " (screen: " + Shoot("intent") + ")";
    }
    held_ = {};
    return found;
}

// ---- menus ------------------------------------------------------------------------------------------

std::vector<std::string> Session::RuleNames() const { return RuleNamesIn(Scenario::Read("Quelvo.ini")); }

void Session::NoteMenu()
{
    const Window popup = OpenPopup();
    const bool rules = RuleMenuOpen(popup);
    if (!rules && !ProcessMenuOpen(popup)) {
        menu_.popup = 0;
        return;
    }
    if (menu_.popup == popup) return;
    // A menu newly open: the row focused on the screen as it opened.
    menu_ = Menu{};
    menu_.popup = popup;
    menu_.rules = rules;
    // Read twice: a loaded machine can paint the focus a while after the
    // menu showed, and a reading caught before that is no row the user saw.
    const std::optional<std::string> name = FocusedRow(popup);
    std::this_thread::sleep_for(300ms);
    if (!name || name->empty() || FocusedRow(popup) != name) return;
    menu_.known = true;
    menu_.name = *name;
    if (rules) menu_.ruleNames = RuleNames();
    else menu_.pids = PidsNamed(*name);
    if (std::getenv("QUELVO_EXPLORE_TRACE")) std::cout << "    menu opened on \"" << menu_.name << "\"" << std::endl;
}

Finding Session::CheckRuleMenuActs()
{
    if (!menu_.popup || !menu_.rules || !menu_.known || OpenPopup() == menu_.popup) return {};
    menu_.popup = 0;
    // Rules of other names than the row's, gone by the save after the menu.
    std::string gone;
    const auto kept = [&] {
        gone.clear();
        const std::vector<std::string> now = RuleNames();
        for (const std::string& name : menu_.ruleNames)
            if (name != menu_.name && std::find(now.begin(), now.end(), name) == now.end()) gone += Quoted(name) + " ";
        return gone.empty();
    };
    std::this_thread::sleep_for(1200ms);
    if (kept()) return {};
    return {"intent", "rule menu row",
            "a menu opened on the rule row of " + Quoted(menu_.name) + " removed the rules of " + gone + "(screen: " +
                Shoot("rulemenu") + ")"};
}

Finding Session::CheckMenuActs(const std::vector<Worker>& ended)
{
    for (const Worker& w : ended) {
        // Only the window's menu ends processes of the session.
        if (!menu_.known || menu_.rules || std::find(menu_.pids.begin(), menu_.pids.end(), w.pid) != menu_.pids.end()) continue;
        return {"intent", "menu row",
                "a menu opened on the row of " + Quoted(menu_.name) + " ended process " + std::to_string(w.pid) + " (" +
                    Quoted(w.name) + ") (screen: " + Shoot("menu") + ")"};
    }
    return {};
}

Opened JudgeOpening(const Opening& opening)
{
    if (!opening.row || !opening.name) return Opened::Unjudged;
    if (std::find(opening.pressed.begin(), opening.pressed.end(), *opening.name) != opening.pressed.end())
        return Opened::OnPressed;
    // Elsewhere with every row where the screen showed it at the click;
    // rows that moved since are the user's own race.
    if (opening.place && *opening.row != *opening.place && !opening.moved) return Opened::WrongRow;
    return Opened::Unjudged;
}

}  // namespace explore
