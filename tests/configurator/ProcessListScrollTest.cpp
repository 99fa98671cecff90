// The Processes page scrolled by the user while the watch cycle adds,
// removes and updates rows: the view stays where the user put it.
#include "tests/configurator/ListsFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace configuratortest;
using namespace hostlib;

namespace {

class ProcessListScrollTest : public ScriptedTest {
protected:
    static constexpr DWORD kFirst = 200;

    // More rows than the page shows, named so that sorting by name keeps
    // the order they were started in.
    void ShowMany(int count)
    {
        for (int i = 0; i < count; ++i) fake.AddProcess(kFirst + i, "/usr/bin/p" + std::to_string(100 + i) + ".exe");
        Open();
        form->PageControl->SetActivePage(form->ProcessTabSheet);
        form->HideLowCheckBox->SetChecked(false);
        Tick();
        Pump();
    }
    POINT CellCentre(DWORD pid, int column)
    {
        const RECT r = Cell(Processes(), Row(pid), column)->EditRect;
        return Processes()->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    void Click(POINT at)
    {
        Screen().Click(at);
        Pump();
    }
    // A click on a row's third cell, then a key.
    void KeyOnRow(TcxTreeListNode* row, WORD key)
    {
        Click(CellCentre(PidOf(row), 2));
        Screen().PressKey(key);
        Pump();
    }
    // A row focused by a click, the list wheeled away from it, then ticks
    // that add, end and update processes.
    void ExpectTicksToKeepTheWheeledView(bool sorted)
    {
        ShowMany(60);
        if (sorted) {
            const POINT name = CellCentre(kFirst, 2);
            Click(POINT{name.x, Processes()->ClientToScreen(POINT{0, 4}).y});
            ASSERT_EQ(Processes()->GetColumn(2)->SortOrder(), soAscending);
        }
        Click(CellCentre(kFirst + 3, 2));
        ASSERT_EQ(Processes()->FocusedNode(), Row(kFirst + 3));
        for (int i = 0; i < 5; ++i) Screen().Wheel(Processes()->ClientToScreen(POINT{50, 50}), -120);
        Pump();
        const int top = Processes()->GetTopVisibleIndex();
        ASSERT_GT(top, 10);
        const TcxTreeListNode* topRow = Processes()->GetTopVisibleNode();
        EXPECT_EQ(Processes()->FocusedNode(), nullptr) << "scrolling takes the focus off the row";
        // One process ends below the view, one above it; the new ones sort last.
        const DWORD ends[] = {kFirst + 50, kFirst + 1};
        for (int tick = 0; tick < 2; ++tick) {
            fake.AddProcess(400 + tick, "/usr/bin/q" + std::to_string(tick) + ".exe");
            fake.EndProcess(ends[tick]);
            Busy(kFirst + 10 + tick, 30);
            Tick();
            Pump();
            ASSERT_NE(Row(400 + tick), nullptr);
            // The rows in view stay put: one ending above them moves the
            // view's index, not its rows.
            EXPECT_EQ(Processes()->GetTopVisibleNode(), topRow) << "tick " << tick;
            EXPECT_EQ(Processes()->GetTopVisibleIndex(), top - tick) << "tick " << tick;
        }
    }
    int FocusedColumn() const
    {
        const TcxTreeListColumn* column = Processes()->FocusedColumn();
        return column ? column->ItemIndex() : -1;
    }
    DWORD PidOf(const TcxTreeListNode* row) const { return static_cast<ProcessObject*>(row->Data())->Pid; }
    // The rows in view, top down.
    std::vector<TcxTreeListNode*> RowsInView() const
    {
        std::vector<TcxTreeListNode*> rows;
        const int count = Processes()->GetVisibleCount();
        for (TcxTreeListNode* row = Processes()->GetTopVisibleNode(); row && static_cast<int>(rows.size()) < count;
             row = row->GetNextVisible())
            rows.push_back(row);
        return rows;
    }
};

TEST_F(ProcessListScrollTest, ACellClickFocusesItsColumnUnlessTheColumnRefusesTheFocus)
{
    ShowMany(5);
    struct Case {
        DWORD pid;
        int column;
        int focusedColumn;
    };
    const Case cases[] = {{kFirst + 1, 2, 2}, {kFirst + 2, 3, 3}, {kFirst + 3, 0, 3}, {kFirst + 4, 1, 3}};
    for (const Case& c : cases) {
        Click(CellCentre(c.pid, c.column));
        EXPECT_EQ(Processes()->FocusedNode(), Row(c.pid)) << c.column;
        EXPECT_EQ(FocusedColumn(), c.focusedColumn) << "a processor column keeps the one focused before";
    }
}

// A scroll that shows the row the user picked keeps the focus there: a
// click on the row the lower edge cuts, a key past the last whole row, a
// notch that leaves the focused row in view. A scroll that leaves it out
// of view takes the focus off (the wheel cases above).
TEST_F(ProcessListScrollTest, AScrollThatShowsTheFocusedRowWholeKeepsTheFocus)
{
    ShowMany(60);
    // A window half a row shorter: the list's lower edge cuts a row.
    const RECT top = Cell(Processes(), Processes()->GetTopVisibleNode(), 2)->EditRect;
    form->SetHeight(form->Height() - (top.bottom - top.top) / 2);
    Pump();
    struct Case {
        const char* how;
        // From the view as it is, acts and gives the row it picked.
        std::function<TcxTreeListNode*(const std::vector<TcxTreeListNode*>&)> act;
    };
    const Case cases[] = {
        {"a click on the row cut by the lower edge",
         [&](const std::vector<TcxTreeListNode*>& view) {
             // Just below the last whole row: the cut one, above the list's edge.
             const RECT r = Cell(Processes(), view.back(), 2)->EditRect;
             const POINT at{(r.left + r.right) / 2, r.bottom + 3};
             EXPECT_LT(at.y, Processes()->ClientHeight()) << "no row is cut by the list's lower edge";
             Click(Processes()->ClientToScreen(at));
             return view.back()->GetNextVisible();
         }},
        {"Down on the last whole row",
         [&](const std::vector<TcxTreeListNode*>& view) {
             KeyOnRow(view.back(), VK_DOWN);
             return view.back()->GetNextVisible();
         }},
        {"Page Down on the last whole row",
         [&](const std::vector<TcxTreeListNode*>& view) {
             KeyOnRow(view.back(), VK_NEXT);
             return Processes()->FocusedNode() == view.back() ? nullptr : Processes()->FocusedNode();
         }},
        {"a notch down, the focused row still in view",
         [&](const std::vector<TcxTreeListNode*>& view) {
             Click(CellCentre(PidOf(view[view.size() - 2]), 2));
             Screen().Wheel(Processes()->ClientToScreen(POINT{50, 50}), -120);
             Pump();
             return view[view.size() - 2];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::vector<TcxTreeListNode*> before = RowsInView();
        ASSERT_GT(before.size(), 4u);
        const TcxTreeListNode* picked = c.act(before);
        ASSERT_NE(picked, nullptr);
        const std::vector<TcxTreeListNode*> after = RowsInView();
        EXPECT_NE(after.front(), before.front()) << "the list scrolled";
        EXPECT_NE(std::find(after.begin(), after.end(), picked), after.end()) << "the row picked in view, whole";
        EXPECT_EQ(Processes()->FocusedNode(), picked);
    }
}

TEST_F(ProcessListScrollTest, TicksLeaveTheViewWhereTheWheelPutIt) { ExpectTicksToKeepTheWheeledView(false); }

TEST_F(ProcessListScrollTest, TicksLeaveTheViewOfAListSortedByNameWhereTheWheelPutIt)
{
    ExpectTicksToKeepTheWheeledView(true);
}

// Which rows end, by their place in the list at the moment (t: the top row
// in view, f = t + 3: the focused row), and the row that has the focus after.
struct Ending {
    const char* name;
    std::vector<int> rows;
    int focusedAfter;
    bool aTickApart = false;  // each process ends in a tick of its own
};

class ProcessListEndingTest : public ProcessListScrollTest, public testing::WithParamInterface<int> {
protected:
    // The rows read above the view, and the row of the view clicked.
    static constexpr int kAbove = 2;
    static constexpr int kClicked = 3;
};

// The list wheeled down, the fourth row in view clicked, then processes end:
// the user did not scroll, so the focus stays on the process they chose,
// in view, and passes to the row that takes its place when that one ends.
TEST_P(ProcessListEndingTest, TheFocusStaysOnTheChosenRowInViewWhileRowsEnd)
{
    const Ending endings[] = {
        {"above the view", {-2, -1}, 3},
        {"above the view and the focus", {-2, -1, 0, 1, 2}, 3},
        {"in view above the focus", {1, 2}, 3},
        {"in view below the focus", {4, 5}, 3},
        {"the focused row", {3}, 4},
        {"the focused row and the one below it", {3, 4}, 5},
        {"above the view and the focus, a tick apart", {-2, -1, 0, 1, 2}, 3, true},
        {"the focused row and the one below it, a tick apart", {3, 4}, 5, true},
    };
    ShowMany(60);
    if (GetParam() >= 0) {
        const POINT name = CellCentre(kFirst, GetParam());
        Click(POINT{name.x, Processes()->ClientToScreen(POINT{0, 4}).y});
        ASSERT_NE(Processes()->GetColumn(GetParam())->SortOrder(), soNone);
    }
    // The wheel turns the list under the pointer.
    Click(CellCentre(kFirst, 0));
    for (int i = 0; i < 5; ++i) Screen().Wheel(Processes()->ClientToScreen(POINT{50, 50}), -120);
    Pump();
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        const int t = Processes()->GetTopVisibleIndex();
        ASSERT_GT(t, 5);
        // From the rows above the view on, by their place relative to its top.
        std::vector<DWORD> order;
        int above = t - kAbove;
        for (TcxTreeListNode* row = Processes()->Nodes()->GetVisibleNode(above); row; row = row->GetNextVisible())
            order.push_back(PidOf(row));
        const auto at = [&](int r) { return order[static_cast<std::size_t>(kAbove + r)]; };
        Click(CellCentre(at(kClicked), 2));
        ASSERT_EQ(Processes()->FocusedNode(), Row(at(kClicked)));
        for (const int r : ending.rows) {
            fake.EndProcess(at(r));
            if (ending.aTickApart) Tick();
        }
        Tick();
        Pump();
        const DWORD expected = at(ending.focusedAfter);
        ASSERT_NE(Processes()->FocusedNode(), nullptr);
        EXPECT_EQ(PidOf(Processes()->FocusedNode()), expected);
        const std::vector<TcxTreeListNode*> view = RowsInView();
        EXPECT_NE(std::find(view.begin(), view.end(), Row(expected)), view.end()) << "the focused row in view";
    }
}

std::string SortName(const testing::TestParamInfo<int>& info)
{
    static const char* const kBy[] = {"CpuInst", "CpuAvg", "Name", "Priority", "Rule"};
    return info.param < 0 ? std::string("Unsorted") : std::string("SortedBy") + kBy[info.param];
}

// Unsorted, and sorted by a click on each column's header.
INSTANTIATE_TEST_SUITE_P(Sorts, ProcessListEndingTest, testing::Values(-1, 0, 1, 2, 3, 4), SortName);

}  // namespace
