// The mouse button held down on a process's Priority or Explicit Rule cell
// while a process ends (the pressed one's own, the one right above it, the
// one right below it) and the list refreshes past that, then let go; at the
// list's top and scrolled down by the wheel. The press opens the cell's
// editor on the process the user chose. The release opens none on another
// process: when the pressed process ended, the row that slid under the
// pointer takes the focus, as a focused row's place does, its cell filled
// and Alt+Down dropping no list; otherwise the editor stays with the pressed
// process, wherever its row went, and Alt+Down drops its list there. No
// process gets another priority and the settings file stays as it was.
#include "tests/acceptance/NameShapes.h"
#include "tests/acceptance/Scenario.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

namespace acceptance {
namespace {

// Enough idle processes for a list that scrolls past a view and keeps
// scrolling after the cases ended four of them.
constexpr int kItems = 48;
constexpr std::size_t kName = 2, kPriority = 3, kRule = 4;
constexpr int kNotches = 5;
// Longer than a tick of the list's refresh.
constexpr auto kTick = 1500ms;

// The cell pressed, and which process ends while the button is held: by
// its row, relative to the pressed one, in the list as it was before.
struct Case {
    const char* name;
    std::size_t column;
    int offset;
};
const Case kCases[] = {
    {"Priority pressed, its process ends", kPriority, 0},
    {"Priority pressed, the process right above ends", kPriority, -1},
    {"Priority pressed, the process right below ends", kPriority, 1},
    {"Explicit Rule pressed, its process ends", kRule, 0},
};

// Where in the list the user works.
enum class Where { Top, Scrolled };

class TheHeldPress : public Scenario, public testing::WithParamInterface<Where> {
protected:
    static std::string NameOf(int k) { return ItemName(Which::Processes, k); }
    static std::string Listed(const std::vector<int>& rows) { return ListedItems(Which::Processes, rows); }

    // Idle processes p00 to p47, p00 marked by a rule; the window roomy,
    // the list unsorted.
    void SetUp() override
    {
        Scenario::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        FillList(Which::Processes, kItems, "p00?Ignore");
        for (int k = 0; k < kItems; ++k) {
            const std::vector<pid_t> pids = Running(NameOf(k));
            ASSERT_EQ(pids.size(), 1u) << NameOf(k);
            pids_[k] = pids[0];
            nices_[k] = NiceOf(pids[0]);
        }
        ASSERT_TRUE(OpenWindow());
    }

    // The shape of every name in view: from the top view, whose rows
    // follow the order the processes started in from the marked p00, then,
    // for a list to be scrolled, from views further down, placed by the
    // names they share; back at the top.
    void LearnNames()
    {
        ListView list;
        std::size_t first = 0;
        ASSERT_TRUE(WaitMarkedRow(kRule, list, first)) << "no row for p00";
        ASSERT_TRUE(WaitFor([&] { return (list = List()).rows.size() > first + 10; }));
        names_.LearnRows(CellShapes(Shot(), list, kName), -static_cast<int>(first), kItems);
        GiveTheListTheKeyboard();
        if (GetParam() == Where::Top) return;
        for (int step = 0; step < 30 && names_.size() < static_cast<std::size_t>(kItems); ++step) {
            Wheel(2);
            const Picture shot = Shot();
            ASSERT_TRUE(names_.LearnPlaced(CellShapes(shot, ReadList(shot, Inside()), kName), kItems))
                << "the list scrolled past every row it showed";
        }
        ASSERT_EQ(names_.size(), static_cast<std::size_t>(kItems)) << "names told apart";
        Wheel(-30);
    }

    // The rows in view, each the process whose name it shows (-1: another
    // program's, or a name cut short).
    std::vector<int> View(const Picture& shot, const ListView& list) const
    {
        return names_.Items(CellShapes(shot, list, kName));
    }

    // Whether a line of a box is dotted: a focus rectangle runs along it.
    static bool Dotted(const Picture& shot, int y, int left, int right)
    {
        return shot.Count(Dark, {left, y, right, y + 1}) * 4 >= right - left;
    }
    static bool Filled(const Picture& shot, const Rect& cell) { return Dark(shot.Commonest(cell.Inset(2))); }
    // The rows that show a focus rectangle around the whole row and no cell
    // filled: the row's editor open (an open editor looks like its cell),
    // or the row focused in no cell.
    static std::vector<std::size_t> RowsFramed(const Picture& shot, const ListView& list)
    {
        std::vector<std::size_t> rows;
        if (list.columns.size() <= kRule) return rows;
        for (std::size_t r = 0; r < list.rows.size(); ++r) {
            const Rect name = list.Cell(r, kName);
            const bool filled =
                Filled(shot, name) || Filled(shot, list.Cell(r, kPriority)) || Filled(shot, list.Cell(r, kRule));
            if (!filled && Dotted(shot, name.top, name.left + 2, name.right - 2) &&
                Dotted(shot, name.bottom - 1, name.left + 2, name.right - 2))
                rows.push_back(r);
        }
        return rows;
    }
    // The rows whose cell in a column is filled: focused, its editor closed.
    static std::vector<std::size_t> RowsFilled(const Picture& shot, const ListView& list, std::size_t column)
    {
        std::vector<std::size_t> rows;
        for (std::size_t r = 0; r < list.rows.size() && column < list.columns.size(); ++r)
            if (Filled(shot, list.Cell(r, column))) rows.push_back(r);
        return rows;
    }
    // The processes of rows, by a view.
    static std::vector<int> Of(const std::vector<std::size_t>& rows, const std::vector<int>& view)
    {
        std::vector<int> processes;
        for (const std::size_t r : rows) processes.push_back(r < view.size() ? view[r] : -1);
        return processes;
    }

    // The settings file once the window has written what it writes as it
    // opens: the same a tick later.
    std::string SettledSettings() const
    {
        std::string settings;
        WaitFor([&] {
            settings = Read("Quelvo.ini");
            std::this_thread::sleep_for(kTick);
            return Read("Quelvo.ini") == settings;
        });
        return settings;
    }

    // Every process of the scenario still running keeps its nice value.
    void ExpectNicesKept()
    {
        for (const auto& [k, pid] : pids_) EXPECT_EQ(NiceOf(pid), nices_[k]) << NameOf(k) << " got another priority";
    }

    void End(int k)
    {
        Stop(pids_[k], 10s);
        pids_.erase(k);
        nices_.erase(k);
    }

    // One case: the button pressed on a cell's text in a row in the middle
    // of the view, a process ended, a tick more, the release.
    void RunCase(const Case& c)
    {
        SCOPED_TRACE(c.name);
        Settle();
        Picture shot = Shot();
        ListView list = ReadList(shot, Inside());
        const std::vector<int> before = View(shot, list);
        std::size_t r = 8;
        while (r + 2 < before.size() && (before[r - 1] < 0 || before[r] < 0 || before[r + 1] < 0)) ++r;
        ASSERT_LT(r + 2, before.size()) << "no three of the scenario's rows together in view:" << Listed(before);
        const int pressed = before[r];
        const int victim = before[r + c.offset];
        const int next = before[r + 1];
        // A row the view shows once the victim's went: the pressed one's,
        // or the one that took its place.
        const int stays = victim == pressed ? next : pressed;

        const Rect cell = list.Cell(r, c.column);
        const Point at{cell.left + 12, cell.Center().y};
        desktop_.MoveTo(at);
        std::this_thread::sleep_for(100ms);
        desktop_.Press(1);
        ASSERT_TRUE(WaitFor([&] {
            shot = Shot();
            return RowsFramed(shot, ReadList(shot, Inside())) == std::vector<std::size_t>{r};
        }, 10s)) << "the press opens no editor on " << NameOf(pressed);

        End(victim);
        std::vector<int> view;
        ASSERT_TRUE(WaitFor([&] {
            shot = Shot();
            view = View(shot, ReadList(shot, Inside()));
            return std::find(view.begin(), view.end(), victim) == view.end() &&
                   std::find(view.begin(), view.end(), stays) != view.end();
        })) << "the row of " << NameOf(victim) << " stays:" << Listed(view);
        std::this_thread::sleep_for(kTick);
        desktop_.Release(1);
        std::this_thread::sleep_for(kTick);
        Settle();

        shot = Shot();
        list = ReadList(shot, Inside());
        view = View(shot, list);
        const std::vector<int> framed = Of(RowsFramed(shot, list), view);
        const std::vector<int> filled = Of(RowsFilled(shot, list, c.column), view);
        std::size_t under = 0;
        while (under < list.rows.size() && list.rows[under].bottom <= at.y) ++under;
        const std::string report = "\nbefore:" + Listed(before) + "\nafter: " + Listed(view) + "\nunder the pointer:" +
                                   (under < view.size() ? Listed({view[under]}) : " nothing") +
                                   "\nframed whole:" + Listed(framed) + "\nthe cell filled:" + Listed(filled);
        EXPECT_TRUE(desktop_.PopupsOf(configurator_).empty()) << "a list dropped down";
        // Alt+Down drops the list of an editor open on the focused row; with
        // none open it only moves the focus a row down.
        desktop_.Keys("Alt+Down");
        const Window popup = WaitPopup(victim == pressed ? 3000ms : kPatience);
        if (victim == pressed) {
            EXPECT_TRUE(framed.empty() && filled == std::vector<int>{next})
                << "the row that took the pressed one's place does not show the focus with its editor closed" << report;
            EXPECT_TRUE(under < view.size() && view[under] == next) << "another row slid under the pointer" << report;
            EXPECT_EQ(popup, 0u) << "an editor opened on a process the user never pressed" << report;
        } else {
            EXPECT_TRUE(framed == std::vector<int>{pressed} && filled.empty())
                << "the editor left the pressed process" << report;
            EXPECT_NE(popup, 0u) << "no editor stays open on the pressed process" << report;
            const auto row = std::find(view.begin(), view.end(), pressed);
            if (popup && row != view.end()) {
                const Rect pressedCell = list.Cell(static_cast<std::size_t>(row - view.begin()), c.column);
                const Rect box = desktop_.Geometry(popup);
                EXPECT_TRUE(std::abs(box.top - pressedCell.bottom) <= 3 || std::abs(box.bottom - pressedCell.top) <= 3)
                    << "the list drops down elsewhere than on the pressed process's row" << report;
            }
        }
        // The list closed, then the editor: the next case starts from none.
        if (popup) {
            desktop_.Keys("Escape");
            ASSERT_TRUE(NoPopup()) << "the list stays open";
            desktop_.Keys("Escape");
            ASSERT_TRUE(WaitFor([&] { return RowsFramed(shot = Shot(), ReadList(shot, Inside())).empty(); }))
                << "Escape leaves the editor open";
        }
        EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
        ExpectNicesKept();
        EXPECT_EQ(Read("Quelvo.ini"), settings_) << "the settings changed";
    }

    NameShapes names_;
    std::string settings_;
    std::map<int, pid_t> pids_;
    std::map<int, int> nices_;
};

TEST_P(TheHeldPress, OpensNoEditorOnAnotherProcessWhenProcessesEndBeforeTheRelease)
{
    ASSERT_NO_FATAL_FAILURE(LearnNames());
    settings_ = SettledSettings();
    if (GetParam() == Where::Scrolled) Wheel(kNotches);
    for (const Case& c : kCases) ASSERT_NO_FATAL_FAILURE(RunCase(c));
    // A pick is written at the tick after it.
    std::this_thread::sleep_for(kTick);
    EXPECT_EQ(Read("Quelvo.ini"), settings_) << "the settings changed";
    EXPECT_EQ(CloseWithOk(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, TheHeldPress, testing::Values(Where::Top, Where::Scrolled),
                         [](const testing::TestParamInfo<Where>& info) {
                             return info.param == Where::Top ? "AtItsTop" : "ScrolledByTheWheel";
                         });

}  // namespace
}  // namespace acceptance
