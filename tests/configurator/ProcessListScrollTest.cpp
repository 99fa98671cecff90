// The Processes page scrolled by the user while the watch cycle adds,
// removes and updates rows: the view stays where the user put it.
#include "tests/configurator/ListsFixture.h"

#include <string>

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

TEST_F(ProcessListScrollTest, TicksLeaveTheViewWhereTheWheelPutIt) { ExpectTicksToKeepTheWheeledView(false); }

TEST_F(ProcessListScrollTest, TicksLeaveTheViewOfAListSortedByNameWhereTheWheelPutIt)
{
    ExpectTicksToKeepTheWheeledView(true);
}

}  // namespace
