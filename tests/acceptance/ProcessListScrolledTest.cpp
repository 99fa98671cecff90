// The process list scrolled down, as a user works a long list: a row
// focused below a scrolled top while processes above, at and below it, in
// view and out of it, end; the list unsorted and sorted by each column.
// What the user sees: the focus stays on the process they chose, in view;
// when that process itself ends, it passes to the row that takes its place.
#include "tests/acceptance/NameShapes.h"
#include "tests/acceptance/Scenario.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace acceptance {
namespace {

// Enough processes for the cases of three sort orders (fourteen end in each)
// with a list still long enough to scroll for the last of them.
constexpr int kProcesses = 96;
constexpr std::size_t kName = 2, kRule = 4, kColumns = 5;
// Wheel notches from the top, and the row of the view the user clicks.
constexpr int kNotches = 5;
constexpr std::size_t kClicked = 3;

// Which processes end, by their rows in the list order of the moment
// (t: the top row of the view, f = t + 3: the focused row).
enum class Ending {
    AboveTheViewAndAboveTheFocus,  // the two rows above the view and those from the top of the view to the focus
    AboveTheView,                  // the two rows above the view
    InViewAboveTheFocus,           // two rows between the top of the view and the focus
    InViewBelowTheFocus,           // the two rows below the focus
    BelowTheView,                  // two processes whose rows lie below the view
    TheFocused,                    // the focused row's own
};
constexpr Ending kEveryEnding[] = {Ending::AboveTheViewAndAboveTheFocus, Ending::AboveTheView,
                                   Ending::InViewAboveTheFocus,          Ending::InViewBelowTheFocus,
                                   Ending::BelowTheView,                 Ending::TheFocused};
const char* EndingName(Ending e)
{
    switch (e) {
    case Ending::AboveTheViewAndAboveTheFocus: return "above the view and above the focus";
    case Ending::AboveTheView: return "above the view";
    case Ending::InViewAboveTheFocus: return "in view above the focus";
    case Ending::InViewBelowTheFocus: return "in view below the focus";
    case Ending::BelowTheView: return "below the view";
    case Ending::TheFocused: return "the focused";
    }
    return "?";
}

// The list unsorted, or sorted by a click on a column's header. One program
// start serves a group of sort orders, the unsorted list first (a header
// click cannot undo a sort); the groups hold every order but one.
constexpr int kUnsorted = -1;
struct SortGroup {
    const char* name;
    std::vector<int> sorts;
};
const SortGroup kSortGroups[] = {{"UnsortedAndByEachProcessorColumn", {kUnsorted, 0, 1}},
                                 {"ByNamePriorityAndRule", {2, 3, 4}}};

const char* SortName(int sort)
{
    static const char* const kBy[] = {"by CPU Inst.", "by CPU Avg.", "by name", "by priority", "by rule"};
    return sort == kUnsorted ? "unsorted" : kBy[sort];
}
std::string GroupName(const testing::TestParamInfo<SortGroup>& info) { return info.param.name; }
void PrintTo(const SortGroup& group, std::ostream* out) { *out << group.name; }

// Whether the rows of a view continue those of another from row t on: the
// same processes where both views tell them (a row clicked a moment ago
// may not).
bool Continues(const std::vector<int>& top, std::size_t t, const std::vector<int>& view)
{
    int same = 0;
    for (std::size_t r = t; r < top.size() && r - t < view.size(); ++r) {
        if (top[r] < 0 || view[r - t] < 0) continue;
        if (top[r] != view[r - t]) return false;
        ++same;
    }
    return same >= 5;
}

class TheScrolledProcessList : public Scenario, public testing::WithParamInterface<SortGroup> {
protected:
    static std::string NameOf(int k) { return ItemName(Which::Processes, k); }
    static std::string Listed(const std::vector<int>& rows) { return ListedItems(Which::Processes, rows); }

    // Idle processes of their own names, the first with a rule that marks
    // its row; the window roomy and unsorted.
    void SetUp() override
    {
        Scenario::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Write("Quelvo.ini", RoomyWindow(Page::Processes) + "[Rules]\nRuleStrings=p00?Ignore\n");
        for (int k = 0; k < kProcesses; ++k) {
            Install(NameOf(k), "/bin/sleep");
            pids_.push_back(Start(NameOf(k), {"3600"}));
        }
        ASSERT_TRUE(OpenWindow());
    }

    // The rows in view: for each, the index of its process (-1 for
    // processes not the scenario's), and the list as shown.
    std::vector<int> View(ListView* shown = nullptr) const
    {
        const Picture shot = Shot();
        const ListView list = ReadList(shot, Inside());
        if (shown) *shown = list;
        return names_.Items(CellShapes(shot, list, kName));
    }
    // Learns the shape of every process's name from the unsorted list,
    // whose rows follow the order the processes started in, the first
    // marked by its rule.
    void LearnNames()
    {
        ListView list;
        std::size_t first = 0;
        ASSERT_TRUE(WaitMarkedRow(kRule, list, first)) << "no row for p00";
        ASSERT_TRUE(WaitFor([&] { return (list = List()).rows.size() > first + 10; }));
        names_.LearnRows(CellShapes(Shot(), list, kName), -static_cast<int>(first), kProcesses);
        GiveTheListTheKeyboard();
        for (int step = 0; step < 10 && names_.size() < static_cast<std::size_t>(kProcesses); ++step) {
            Wheel(kNotches);
            const Picture view = Shot();
            ASSERT_TRUE(names_.LearnPlaced(CellShapes(view, ReadList(view, Inside()), kName), kProcesses))
                << "the list scrolled past every row it showed";
        }
        ASSERT_EQ(names_.size(), static_cast<std::size_t>(kProcesses)) << "names told apart";
    }

    // The row of the view whose name shows the focus (filled dark); -1
    // when none does.
    int FocusedRow(const ListView& list) const
    {
        const Picture shot = Shot();
        for (std::size_t r = 0; r < list.rows.size() && kName < list.columns.size(); ++r)
            if (Dark(shot.Commonest(list.Cell(r, kName).Inset(2)))) return static_cast<int>(r);
        return -1;
    }
    // The scroll bar beside the list: it changes when rows go.
    std::string ScrollBar(const ListView& list) const
    {
        return Shot().Shape({list.header.right, list.header.top, list.header.right + 16, list.body.bottom});
    }

    // The list order from its top, read in the top view; then the wheel
    // scrolls the list down, to a view whose rows continue that order.
    void ReadScrolledOrder()
    {
        GiveTheListTheKeyboard();
        Wheel(-25);
        const std::vector<int> top = View();
        Wheel(kNotches);
        order_ = top;
    }
    // Places the rows in view in the list order read before, from which
    // they differ only by the rows of ended processes (the user did not
    // scroll): t, the index of the view's top row.
    void PlaceView(std::size_t& t, ListView& list)
    {
        const std::vector<int> view = View(&list);
        ASSERT_GT(view.size(), kClicked + 4);
        t = 1;
        while (t < order_.size() && !Continues(order_, t, view)) ++t;
        ASSERT_LT(t, order_.size()) << "the view does not continue the list:" << Listed(order_) << "\nthen"
                                    << Listed(view);
        ASSERT_GE(t, 2u) << "the view is at the top";
        order_.resize(t);
        order_.insert(order_.end(), view.begin(), view.end());
    }
    // The scenario's processes that end in a case.
    std::vector<int> Victims(Ending ending, const std::vector<int>& order, std::size_t t) const
    {
        std::vector<std::size_t> rows;
        switch (ending) {
        case Ending::AboveTheViewAndAboveTheFocus: rows = {t - 2, t - 1, t, t + 1, t + 2}; break;
        case Ending::AboveTheView: rows = {t - 2, t - 1}; break;
        case Ending::InViewAboveTheFocus: rows = {t + 1, t + 2}; break;
        case Ending::InViewBelowTheFocus: rows = {t + 4, t + 5}; break;
        case Ending::TheFocused: rows = {t + kClicked}; break;
        case Ending::BelowTheView: break;
        }
        std::vector<int> victims;
        for (const std::size_t r : rows)
            if (order[r] >= 0) victims.push_back(order[r]);
        if (ending == Ending::BelowTheView) {
            const std::set<int> seen(order.begin(), order.end());
            for (int k = kProcesses - 1; k >= 0 && victims.size() < 2; --k)
                if (!seen.count(k) && Alive(pids_[k])) victims.push_back(k);
        }
        return victims;
    }
    // Waits until a row in view shows the focus on a process.
    void ExpectFocusOn(int expected)
    {
        int focused = -1;
        std::vector<int> shown;
        const bool held = WaitFor([&] {
            ListView now;
            shown = View(&now);
            const int row = FocusedRow(now);
            focused = row < 0 ? -2 : shown[static_cast<std::size_t>(row)];
            return focused == expected;
        }, 5s);
        EXPECT_TRUE(held) << "the focus should be on " << NameOf(expected) << " in view, but "
                          << (focused == -2 ? std::string("no row in view has it")
                                            : "it is on " + (focused < 0 ? std::string("another row") : NameOf(focused)))
                          << "\nthe list read before:" << Listed(order_) << "\nthe view:" << Listed(shown);
    }

    // One case: the fourth row in view clicked, processes ended; the focus
    // judged after the tick that saw them go.
    void RunCase(Ending ending)
    {
        SCOPED_TRACE(EndingName(ending));
        std::size_t t = 0;
        ListView list;
        ASSERT_NO_FATAL_FAILURE(PlaceView(t, list));
        const std::vector<int>& order = order_;
        const int chosen = order[t + kClicked];
        ASSERT_GE(chosen, 0) << "the fourth row in view is not one of the scenario's processes";
        desktop_.Click(list.Cell(kClicked, kName).Center());
        ASSERT_TRUE(WaitFor([&] { return FocusedRow(List()) == static_cast<int>(kClicked); })) << "no focus";

        const std::vector<int> victims = Victims(ending, order, t);
        ASSERT_FALSE(victims.empty());
        // The focused row's own process gone, the row that takes its place.
        const int expected = ending == Ending::TheFocused ? order[t + kClicked + 1] : chosen;
        ASSERT_GE(expected, 0);
        const std::string bar = ScrollBar(list);
        End(victims);
        const auto ended = [&](int k) { return std::find(victims.begin(), victims.end(), k) != victims.end(); };
        std::erase_if(order_, ended);
        // Judged once the list has dropped them all: a tick that came while
        // they ended may have taken only some.
        EXPECT_TRUE(WaitFor([&] {
            if (ScrollBar(List()) == bar) return false;
            const std::vector<int> shown = View();
            return std::none_of(shown.begin(), shown.end(), ended);
        })) << "the rows of the ended stay";
        ExpectFocusOn(expected);
        EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
    }
    // Ends processes together, as near one moment as the system allows, so
    // that one tick of the list sees them all gone.
    void End(const std::vector<int>& victims)
    {
        for (const int k : victims) ::kill(pids_[k], SIGTERM);
        for (const int k : victims) Stop(pids_[k], 10s);
    }
    // Sorts the list by a column's header, or leaves it unsorted; done once
    // the header, no longer pressed, shows its sort mark: the list read
    // next is the sorted one.
    void SortBy(int sort)
    {
        if (sort == kUnsorted) return;
        const ListView list = List();
        ASSERT_EQ(list.columns.size(), kColumns);
        const Rect header = list.columns[static_cast<std::size_t>(sort)].Inset(2);
        const Picture before = Shot();
        const Colour face = before.Commonest(header);
        const std::string unmarked = before.Shape(header);
        desktop_.Click(header.Center());
        ASSERT_TRUE(WaitFor([&] {
            const Picture now = Shot();
            return now.Commonest(header) == face && now.Shape(header) != unmarked;
        })) << "the header shows no sort mark";
    }

    std::vector<pid_t> pids_;
    NameShapes names_;
    // The list order from its top to the bottom of the view, as last read.
    std::vector<int> order_;
};

TEST_P(TheScrolledProcessList, KeepsTheFocusOnTheChosenProcessWhileOthersEnd)
{
    ASSERT_NO_FATAL_FAILURE(LearnNames());
    for (const int sort : GetParam().sorts) {
        SCOPED_TRACE(SortName(sort));
        ASSERT_NO_FATAL_FAILURE(SortBy(sort));
        ASSERT_NO_FATAL_FAILURE(ReadScrolledOrder());
        for (const Ending ending : kEveryEnding) ASSERT_NO_FATAL_FAILURE(RunCase(ending));
    }
    EXPECT_EQ(CloseWithOk(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sorts, TheScrolledProcessList, testing::ValuesIn(kSortGroups), GroupName);

}  // namespace
}  // namespace acceptance
