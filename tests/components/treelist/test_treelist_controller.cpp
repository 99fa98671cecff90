// What a user does to the tree list with keys and the mouse on the headless
// display: clicks that focus, arrows, Home and End, Tab, paging, numpad
// expansion, inserting and deleting rows, header clicks that sort, double
// clicks, multi-selection, incremental search, gaining the focus, and
// focus kept when rows go away.
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "components/editors/cxMaskEdit.h"
#include "components/editors/cxTextEdit.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "tests/components/treelist/tree_list_layout_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// A colour as the screen's pixels hold it.
std::uint32_t ScreenRgb(TColor color)
{
    // ColorToRGB resolves a symbolic colour to real channel values first, so a theme colour and a
    // plain one can both be compared with a pixel.
    const COLORREF c = ColorToRGB(color);
    // A COLORREF keeps red in its lowest byte and blue in its third, the reverse of what a screen
    // pixel holds, so the channels are taken out one by one and put back in the other order. Pure
    // red is 0x0000FF as a COLORREF and comes out as 0xFF0000.
    return static_cast<std::uint32_t>((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
}

// Clicks are given in client coordinates of fixture T. The header takes the first 19 pixels and
// rows are 18 high below it, so y 25, 45, 62 and 80 land on N0, C0, C1 and N1 while N0 is expanded
// and nothing is scrolled, and y 5 lands on the header. Column A covers x 0 to 100 and B the next
// 80, so x 50 and 150 pick the column, and x 7 hits a row's expand button.
class ControllerTest : public TreeListLayoutTest {
protected:
    // Handlers set by a test capture locals of its body by reference, and those are gone by now.
    // The ones on the list are emptied before the base class takes the fixture apart. The message
    // box responder hangs on Application, which outlives the test, so it has to be taken off as
    // well.
    void TearDown() override
    {
        // Tests that free the list themselves leave this pointer null, so the handlers can be
        // reached only when it is still set.
        if (list) {
            list->OnColumnHeaderClick = {};
            list->OnHotTrackNode = {};
        }
        Application->SetMessageBoxResponder(nullptr);
        TreeListLayoutTest::TearDown();
    }
    // Fixture T without editors, so clicks and keys stay with the list.
    void MakeList()
    {
        MakeT();
        // Two separate switches: the first keeps a click from opening an editor at once, the
        // second forbids editing altogether. Tests that want an editor opened by a key or by
        // typing turn the second back on and leave the first off.
        list->OptionsBehavior()->SetImmediateEditor(false);
        list->OptionsData()->SetEditing(false);
    }
    // A list for the click tables: one or many selected, an editor a click opens or none.
    void MakeClickList(bool multi, bool editor)
    {
        MakeList();
        list->OptionsSelection()->SetMultiSelect(multi);
        list->OptionsBehavior()->SetImmediateEditor(editor);
        list->OptionsData()->SetEditing(editor);
    }
    // The list hands out its controller as a base type; the cast is unchecked and relies on a tree
    // list having a tree list controller.
    TcxTreeListController* Controller() const { return static_cast<TcxTreeListController*>(list->Controller()); }
    TcxTreeListHitTest* HitTest() const { return Controller()->HitTest(); }
    // Clicks far enough apart in time that none makes a double click.
    void Click(int x, int y)
    {
        Advance(1000);
        ClickAt(list, x, y);
    }
    // The modifier goes down before the press and comes up after the release, so both halves of
    // the click see it held. Messages are pumped once the modifier is up again, so posted work
    // runs without it.
    void ClickWith(int modifier, int x, int y)
    {
        Advance(1000);
        Screen().KeyDown(modifier);
        Screen().Click(At(list, x, y));
        Screen().KeyUp(modifier);
        Pump();
    }
    // The pause in front keeps an earlier click from being counted together with this one. A test
    // that needs a double click with nothing pumped after it calls Screen() directly instead.
    void DoubleClick(int x, int y)
    {
        Advance(1000);
        Screen().DoubleClick(At(list, x, y));
        Pump();
    }
    // Sends one byte straight to the list's window with no key press before it. That allows half
    // of a two-byte character to be delivered, and a character for which no key down was seen. It
    // bypasses the keyboard focus, so it reaches the list even when another window has the keys.
    void Char(unsigned char c)
    {
        SendMessageA(list->Handle(), WM_CHAR, c, 0);
        Pump();
    }
    // The text goes through the display's keyboard and not to a fixed window, so once an in-place
    // editor has the keyboard the characters land there and not in the list.
    void Type(const std::string& text)
    {
        Screen().TypeText(text);
        Pump();
    }
    // The focused cell a step must end on, as a pair of row and column.
    struct Place {
        TcxTreeListNode* node;
        TcxTreeListColumn* column;
    };
    // The action is stored as a function so that a whole table can be built first and acted out
    // later. The text in what is printed when the check fails.
    struct Step {
        const char* what;
        std::function<void()> act;
        Place expected;
    };
    // Acts out the steps in order on the same list, so a step starts from where the previous one
    // left the focus. The checks do not stop the test, which means one wrong move can make the
    // steps after it fail too; read the first failure.
    void Run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            step.act();
            EXPECT_EQ(list->FocusedNode(), step.expected.node) << step.what;
            EXPECT_EQ(list->FocusedColumn(), step.expected.column) << step.what;
        }
    }
    // Returns the key press as a function for a step table without pressing anything yet. The key
    // code is captured by value because the parameter is gone by the time the step runs.
    std::function<void()> Press(int vk)
    {
        return [this, vk] { Key(vk); };
    }
    std::function<void()> PressWith(int modifier, int vk)
    {
        return [this, modifier, vk] { KeyWith(modifier, vk); };
    }
};

TEST_F(ControllerTest, AClickFocusesTheCellAndKeysMoveIt)
{
    MakeList();
    // Row N0 spans y 19 to 37 and column A spans x 0 to 100, so this point is N0's first cell.
    Click(50, 25);
    ASSERT_TRUE(list->Focused());
    // The expected nodes and columns are copied while the table is built, before the first action
    // runs, so they must exist already. An empty action only checks the state that the click above
    // left.
    Run({
        {"the click", [] {}, {n0, a}},
        {"Right", Press(VK_RIGHT), {n0, b}},
        {"Right at the last cell", Press(VK_RIGHT), {n0, b}},
        {"Down keeps the column", Press(VK_DOWN), {c0, b}},
        {"Left", Press(VK_LEFT), {c0, a}},
        {"Down", Press(VK_DOWN), {c1, a}},
        {"Down", Press(VK_DOWN), {n1, a}},
        {"Down past the end without inserting", Press(VK_DOWN), {n1, a}},
        {"Page Down on the last node", Press(VK_NEXT), {n1, a}},
        {"numpad + expands, Down enters the children",
         [this] {
             // N1 is focused here and collapsed. Expanding it makes D0 the next visible row, which
             // is why Down now moves where it stood still two steps before.
             Key(VK_ADD);
             Key(VK_DOWN);
         },
         {d0, a}},
        {"Ctrl+Home", PressWith(VK_CONTROL, VK_HOME), {n0, a}},
        {"End", Press(VK_END), {n0, b}},
        {"Home", Press(VK_HOME), {n0, a}},
        {"numpad - collapses, Down skips the children",
         [this] {
             // Collapsing N0 hides C0 and C1, so the row after N0 is N1.
             Key(VK_SUBTRACT);
             Key(VK_DOWN);
         },
         {n1, a}},
        {"Ctrl+End", PressWith(VK_CONTROL, VK_END), {d0, a}},
        {"Up", Press(VK_UP), {n1, a}},
    });
    // The minus key acted on N0 alone: N1 still shows D0, which is why Ctrl+End above went to D0
    // and not to N1.
    EXPECT_TRUE(n1->Expanded());
    EXPECT_FALSE(n0->Expanded());
    EXPECT_FALSE(list->Controller()->IsEditing()) << "the numpad keys' characters are swallowed";
    EXPECT_FALSE(list->GetSearching());
}

TEST_F(ControllerTest, TabWrapsIntoTheNextRowAndNumpadStarExpandsTheBranch)
{
    MakeList();
    // Cycling is what lets Tab leave a row: N0's last cell B is followed by A of the next visible
    // row, C0, and Shift+Tab takes the same way back.
    list->OptionsBehavior()->SetFocusCellOnCycle(true);
    list->OptionsBehavior()->SetGoToNextCellOnTab(true);
    Click(150, 25);
    Run({
        {"the click", [] {}, {n0, b}},
        {"Tab", Press(VK_TAB), {c0, a}},
        {"Shift+Tab", PressWith(VK_SHIFT, VK_TAB), {n0, b}},
    });
    // Gives N1 two levels below it, D0 and E0 under D0, so that expanding one level can be told
    // from expanding the whole branch. Both are hidden under the collapsed N1, so the rows on
    // screen do not move and y 80 still hits N1.
    TcxTreeListNode* e0 = AddRow(d0, {"E0", "e0"});
    Click(50, 80);
    ASSERT_EQ(list->FocusedNode(), n1);
    Key(VK_MULTIPLY);
    EXPECT_TRUE(n1->Expanded());
    EXPECT_TRUE(d0->Expanded()) << "every level below";
    // E0 is visible only if both N1 and D0 above it are expanded.
    EXPECT_TRUE(e0->IsVisible());
}

TEST_F(ControllerTest, WithoutCellSelectLeftAndRightScrollAndOneColumnExpandsAndCollapses)
{
    MakeList();
    // With no cell to move between, Left and Right turn into scrolling keys, while Up and Down go
    // on moving the row.
    list->OptionsSelection()->SetCellSelect(false);
    // The two columns take 100 + 80 = 180 pixels, so a width of 120 leaves something to scroll;
    // without that the checks on the scroll position would prove nothing.
    list->SetBounds(0, 0, 120, 200);
    Pump();
    Click(50, 25);
    ASSERT_EQ(list->FocusedNode(), n0);
    TcxTreeListViewInfo* layout = ViewInfo();
    ASSERT_GT(layout->ContentWidth, layout->ViewportWidth);
    Key(VK_RIGHT);
    EXPECT_GT(layout->HorzScrollPos, 0) << "Right scrolls";
    Key(VK_LEFT);
    EXPECT_EQ(layout->HorzScrollPos, 0) << "Left scrolls back";
    Key(VK_DOWN);
    EXPECT_EQ(list->FocusedNode(), c0);
    Key(VK_UP);
    EXPECT_EQ(list->FocusedNode(), n0);

    // Cells can be selected again, but hiding B leaves a single column. Left and Right have no
    // neighbouring cell then and act on the branch of the focused row instead.
    list->OptionsSelection()->SetCellSelect(true);
    b->SetVisible(false);
    Pump();
    Key(VK_LEFT);
    EXPECT_FALSE(n0->Expanded()) << "one column: Left collapses";
    Key(VK_RIGHT);
    EXPECT_TRUE(n0->Expanded()) << "one column: Right expands";
    EXPECT_EQ(list->FocusedNode(), n0);
}

TEST_F(ControllerTest, InsertingRows)
{
    MakeList();
    list->OptionsData()->SetInserting(true);
    // N1 is the last visible row because it is collapsed, so Down has nowhere to go and, with
    // inserting allowed, adds a row instead of staying put.
    Click(50, 80);
    Key(VK_DOWN);
    ASSERT_EQ(list->Count(), 3) << "Down past the end adds a row";
    TcxTreeListNode* added = n1->getNextSibling();
    EXPECT_EQ(list->FocusedNode(), added) << "after the last row, at its level";
    EXPECT_EQ(list->FocusedColumn(), a);

    // The new row went in at the end, so the rows above kept their places and C1 is still at y 55
    // to 73.
    Click(150, 62);
    ASSERT_EQ(list->FocusedNode(), c1);
    // The focus is on C1, a child, yet the new row becomes a top-level one in front of N0. Since
    // N0 came first, the new row is now the list's top node.
    KeyWith(VK_CONTROL, VK_INSERT);
    EXPECT_EQ(n0->Count(), 2) << "Ctrl+Insert on a child goes one level up";
    EXPECT_EQ(list->TopNode(), list->FocusedNode());
    EXPECT_EQ(list->FocusedNode()->getNextSibling(), n0) << "just before the child's parent";

    // The row put in front of N0 pushed the others down by 18, so C1 now spans y 73 to 91 and has
    // to be clicked at 80 instead of 62.
    Click(150, 80);
    ASSERT_EQ(list->FocusedNode(), c1);
    Key(VK_INSERT);
    EXPECT_EQ(c1->Count(), 1) << "Insert adds a last child";
    EXPECT_EQ(list->FocusedNode(), c1->getFirstChild());

    // Focused from code, so this part does not depend on where the inserts above have moved N0 to.
    n0->SetFocused(true);
    Pump();
    // Must be read before the insert: afterwards N0's previous sibling is the new row itself. The
    // old neighbour then has to stand just in front of the new row.
    TcxTreeListNode* above = n0->getPrevSibling();
    KeyWith(VK_CONTROL, VK_INSERT);
    EXPECT_EQ(list->FocusedNode()->getNextSibling(), n0) << "just before a top-level node";
    EXPECT_EQ(list->FocusedNode()->getPrevSibling(), above);
    EXPECT_EQ(list->FocusedNode()->Parent(), n0->Parent());
}

TEST_F(ControllerTest, CtrlDeleteAsksFirst)
{
    MakeList();
    list->OptionsBehavior()->SetConfirmDelete(true);
    std::vector<std::string> asked;
    int answer = IDCANCEL;
    // Answers in place of a message box and records what would have been shown. It captures answer
    // by reference, so changing that variable later changes the reply to the next question.
    // TearDown removes it before a later test can run into it.
    Application->SetMessageBoxResponder([&](const std::string& text, const std::string& caption, UINT flags) {
        asked.push_back(text + "|" + caption + "|" + std::to_string(flags));
        return answer;
    });
    Click(50, 62);
    ASSERT_EQ(list->FocusedNode(), c1);
    // Checked first with no modifier: neither the question nor the deletion may follow, so the
    // list of questions has to be still empty.
    Key(VK_DELETE);
    EXPECT_TRUE(asked.empty()) << "Delete alone is no command";
    KeyWith(VK_CONTROL, VK_DELETE);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Delete record(s)?|Confirm|" + std::to_string(MB_OKCANCEL | MB_ICONQUESTION));
    EXPECT_EQ(n0->Count(), 2) << "Cancel keeps the row";
    answer = IDOK;
    KeyWith(VK_CONTROL, VK_DELETE);
    EXPECT_EQ(n0->Count(), 1);
    // The visible rows were N0, C0, C1, N1. With C1 gone from the third place N1 moves up into it,
    // and the focus lands there and not on the sibling C0.
    EXPECT_EQ(list->FocusedNode(), n1) << "the focus stays at the row's place: " << list->FocusedNode()->GetText(0);
}

TEST_F(ControllerTest, TheFocusKeepsItsRowWhenOtherRowsGo)
{
    MakeList();
    Click(50, 62);
    ASSERT_EQ(list->FocusedNode(), c1);
    // C0 sat above the focused row, so C1 moves up one place to y 37 and N1 follows to y 55. The
    // focus must go with the node and not stay at the old index.
    c0->Delete();
    Pump();
    EXPECT_EQ(list->FocusedNode(), c1) << "a row above went: the focus stays on its row";
    // The same point as the first click, which now hits N1 because of the row removed above it.
    Click(50, 62);
    ASSERT_EQ(list->FocusedNode(), n1);
    n1->Delete();
    Pump();
    EXPECT_EQ(list->FocusedNode(), c1) << "the focused last row went: the new last row";
    c1->SetFocused(true);
    ASSERT_EQ(list->FocusedNode(), c1);
    // The fixture's n1 still points at the node deleted above. It is pointed at the surviving last
    // row before it is used again.
    n1 = c1;

    std::vector<std::pair<TcxTreeListNode*, TcxTreeListNode*>> changes;
    // Installed after the focus has settled on the last row, so the one change recorded is the one
    // that the next line causes.
    list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
        [&](TObject*, TcxTreeListNode* from, TcxTreeListNode* to) { changes.emplace_back(from, to); });
    // Taking the focus from the focused node focuses no other one; the event reports the old node
    // and null as the new one.
    n1->SetFocused(false);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, n1);
    EXPECT_EQ(changes[0].second, nullptr);
}

TEST_F(ControllerTest, HeaderClicksSort)
{
    MakeList();
    std::vector<TcxTreeListColumn*> clicks;
    list->OnColumnHeaderClick =
        TcxTreeListColumnChangedEvent::FromFunction([&](TObject*, TcxTreeListColumn* column) { clicks.push_back(column); });
    // With multi-sort off, a click on a header makes its column the only sorted one, whether or
    // not Shift is held.
    list->OptionsBehavior()->SetMultiSort(false);
    // Starts with the order before any click, so the list of four values shows the whole run:
    // none, then ascending, descending and ascending again. Further clicks flip the direction and
    // do not go back to unsorted.
    std::vector<TcxDataSortOrder> orders{a->SortOrder()};
    for (int i = 0; i < 3; ++i) {
        Click(50, 5);
        orders.push_back(a->SortOrder());
    }
    EXPECT_EQ(orders, (std::vector<TcxDataSortOrder>{soNone, soAscending, soDescending, soAscending}));
    EXPECT_EQ(clicks, (std::vector<TcxTreeListColumn*>{a, a, a}));
    Click(150, 5);
    EXPECT_EQ(a->SortOrder(), soNone) << "a plain click replaces the sort";
    EXPECT_EQ(b->SortOrder(), soAscending);
    ClickWith(VK_SHIFT, 50, 5);
    EXPECT_EQ(b->SortOrder(), soNone) << "Shift keeps others only with multi-sort";
    EXPECT_EQ(a->SortOrder(), soAscending);
    // From here Shift adds B to the sort that A already has, and Ctrl removes the clicked column
    // without touching the others.
    list->OptionsBehavior()->SetMultiSort(true);
    ClickWith(VK_SHIFT, 150, 5);
    EXPECT_EQ(a->SortOrder(), soAscending);
    EXPECT_EQ(b->SortOrder(), soAscending);
    ClickWith(VK_CONTROL, 150, 5);
    EXPECT_EQ(b->SortOrder(), soNone) << "Ctrl takes a column out";
    EXPECT_EQ(a->SortOrder(), soAscending);
    // The pressed header is remembered between press and release. A leftover here would mean that
    // a release did not clear it.
    EXPECT_EQ(HitTest()->PressedHeader(), nullptr);
}

TEST_F(ControllerTest, DoubleClicksExpandRowsAndFitColumns)
{
    MakeList();
    DoubleClick(50, 80);
    EXPECT_TRUE(n1->Expanded()) << "a double click on a row toggles it";
    DoubleClick(50, 80);
    EXPECT_FALSE(n1->Expanded());
    // The option covers only double clicks on a row. The click on the expand button further down
    // still has to work with it off.
    list->OptionsBehavior()->SetExpandOnDblClick(false);
    DoubleClick(50, 80);
    EXPECT_FALSE(n1->Expanded());

    // The button lies at the left of the row, inside column A. One click expands the row, whose
    // focus was set by the earlier double clicks.
    Click(7, 80);
    EXPECT_TRUE(n1->Expanded()) << "a click on the button";
    EXPECT_EQ(list->FocusedNode(), n1) << "the row was focused before";

    const int width = a->Width();
    // Column A ends at x 100, so 99 is still inside its header but within reach of the edge. The
    // press is taken as one on the edge, which fits the width and must not count as a header click
    // that sorts.
    DoubleClick(99, 5);
    EXPECT_NE(a->Width(), width) << "a double click on a header edge fits the column";
    EXPECT_EQ(a->SortOrder(), soNone) << "and sorts nothing";
}

// A double click keeps the hit test's result for a few calculations; a row
// deleted meanwhile (here by the double click's own handler) must not be
// read by the next press at the same place.
TEST_F(ControllerTest, ARowDeletedByTheDoubleClickIsNotReadByTheNextPress)
{
    MakeList();
    list->OptionsBehavior()->SetExpandOnDblClick(false);
    int deleted = 0;
    list->OnDblClick = TNotifyEvent::FromFunction([&](TObject*) {
        // Deletes one node only: a second double click finds the counter at one and leaves the
        // list alone. The focused node is C1, the one the double click landed on.
        if (TcxTreeListNode* node = deleted == 0 ? list->FocusedNode() : nullptr) {
            node->Delete();
            ++deleted;
        }
    });
    Click(50, 62);
    ASSERT_EQ(list->FocusedNode(), c1);
    // Both go straight to the display, with neither the pause nor the pumping of the helpers
    // between them. The second press therefore comes at the very point for which the result with
    // the deleted C1 was found.
    Screen().DoubleClick(At(list, 50, 62));
    Screen().Click(At(list, 50, 62));
    Pump();
    // The handler refers to locals of this test, so it is taken off once its work is done.
    list->OnDblClick = {};
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(n0->Count(), 1);
    // N0, C0 and N1 remain, so N1 has moved up into y 55 to 73, where the click at 62 hits it.
    EXPECT_EQ(list->FocusedNode(), n1) << "the press focused the row now at that place";
}

// A frozen list does not look under the mouse again; what it last found
// there, a cell of a node deleted since, is not kept for the next press.
TEST_F(ControllerTest, AFrozenListForgetsTheCellOfADeletedNodeUnderTheMouse)
{
    MakeList();
    Click(50, 62);
    ASSERT_EQ(list->FocusedNode(), c1);
    // While frozen, the list does not lay out, so the deletion on the next line leaves the picture
    // and what was found under the mouse as they were.
    list->Freeze();
    c1->Delete();
    // Two presses during the freeze: one on the header, one at the point where the deleted C1 was
    // last found. The second is the one that would touch the node if it were still remembered.
    Click(50, 5);
    Click(50, 62);
    list->UnFreeze();
    Pump();
    EXPECT_EQ(list->FocusedNode(), n1) << "the node now at the focused position";
    // After the thaw the list has laid out again, so the hit test finds live rows and a click
    // focuses as usual.
    Click(50, 25);
    EXPECT_EQ(list->FocusedNode(), n0) << "clicks work again once the list lays out";
}

TEST_F(ControllerTest, TheMiddleButtonNeverFocuses)
{
    MakeList();
    Click(50, 25);
    // Lands on N1, the row a left click at this point would focus, so a focus still on N0 shows
    // that the button made the difference.
    Screen().Click(At(list, 50, 80), quelvo::win::MouseButton::Middle);
    Pump();
    EXPECT_EQ(list->FocusedNode(), n0);
}

TEST_F(ControllerTest, MultiSelectionWithShiftAndCtrl)
{
    MakeList();
    list->OptionsSelection()->SetMultiSelect(true);
    // A plain click selects N0 and makes it the anchor from which the next Shift click measures
    // its range.
    Click(50, 25);
    ClickWith(VK_SHIFT, 50, 62);
    EXPECT_EQ(list->SelectionCount(), 3) << "N0 to C1";
    // C0 spans y 37 to 55. Ctrl turns the selected C0 off and leaves N0 and C1 selected, which is
    // a selection with a gap.
    ClickWith(VK_CONTROL, 50, 45);
    EXPECT_FALSE(c0->Selected()) << "Ctrl toggles";
    EXPECT_EQ(list->SelectionCount(), 2);
    // Ctrl also moves the anchor. N0, C1 and N1 are selected now, with N1 as the anchor for the
    // next range.
    ClickWith(VK_CONTROL, 50, 80);
    EXPECT_TRUE(n1->Selected());
    EXPECT_EQ(Controller()->SelectionAnchor(), n1);
    // The range runs upwards from the anchor N1 to C1, and N0 falls out because a plain Shift
    // click replaces what was selected before. Three selected rows thus become two.
    ClickWith(VK_SHIFT, 50, 62);
    EXPECT_EQ(list->SelectionCount(), 2) << "a range from the anchor, the rest dropped";
    EXPECT_TRUE(c1->Selected());
    EXPECT_TRUE(n1->Selected());
    Click(50, 25);
    EXPECT_EQ(list->SelectionCount(), 1) << "a plain click selects its row alone";
    EXPECT_TRUE(n0->Selected());
    KeyWith(VK_SHIFT, VK_DOWN);
    EXPECT_EQ(list->SelectionCount(), 2) << "Shift+Down extends";
    // Drops the anchor together with the selection, so a later Shift click cannot measure from a
    // row of the old selection.
    Controller()->CancelSelection(false);
    EXPECT_EQ(list->SelectionCount(), 0);
    EXPECT_EQ(Controller()->SelectionAnchor(), nullptr);
}

TEST_F(ControllerTest, TabbingInWithoutAFocusedRowFocusesTheTopRowInView)
{
    MakeList();
    // Something else has to hold the keyboard first, or giving the list the focus further down
    // would be no change. The edit stands to the right of the list, clear of its bounds.
    auto* before = CreateObject<TEdit>(form);
    before->SetParent(form);
    before->SetBounds(310, 10, 60, 20);
    before->SetFocus();
    // Room for the 19 pixel header and exactly two rows of 18, so that the list can scroll and N0
    // can be out of view.
    list->SetBounds(0, 0, 300, 19 + 2 * 18);
    Pump();
    // Index 1 is C0, which puts N0, the first record, just above the visible area. The focused
    // node is cleared after the scroll, so the list waits with a scrolled view and no focused row.
    list->SetTopVisibleIndex(1);
    list->SetFocusedNode(nullptr);
    Pump();
    ASSERT_EQ(list->FocusedNode(), nullptr);
    list->SetFocus();
    Pump();
    ASSERT_NE(list->FocusedNode(), nullptr);
    EXPECT_EQ(list->FocusedNode(), c0) << "the top row in view, not record 0: " << list->FocusedNode()->GetText(0);
    EXPECT_EQ(list->FocusedColumn(), a);
    EXPECT_EQ(list->GetTopVisibleIndex(), 1) << "nothing scrolls";
}

// N0 apple, C0 apricot, C1 banana, N1 avocado, D0 blueberry under collapsed N1.
class IncSearchTest : public ControllerTest {
protected:
    // Only the texts of the fixture's nodes change, so n0 to d0 still name the same rows. The
    // click at the end focuses N0 and gives the list the keyboard, which the typed characters
    // need.
    void MakeFruit()
    {
        MakeList();
        const std::pair<TcxTreeListNode*, const char*> texts[] = {
            {n0, "apple"}, {c0, "apricot"}, {c1, "banana"}, {n1, "avocado"}, {d0, "blueberry"}};
        for (const auto& [node, text] : texts) node->SetText(0, text);
        list->OptionsBehavior()->SetIncSearch(true);
        // The search looks at column A alone, the column the texts above are written to.
        list->OptionsBehavior()->SetIncSearchItem(a);
        Click(50, 25);
    }
    std::string Text() { return list->SearchingText(); }
};

TEST_F(IncSearchTest, TypingFindsRowsAndMissesTakeTheCharacterBack)
{
    MakeFruit();
    // The focused row counts as a match, so typing "ap" stays on apple. Ctrl+Down then goes on to
    // apricot. After that come banana and avocado, neither of which starts with "ap", so the
    // second Ctrl+Down changes nothing.
    Run({
        {"a", [this] { Type("a"); }, {n0, a}},
        {"ap", [this] { Type("p"); }, {n0, a}},
        {"Ctrl+Down finds the next", PressWith(VK_CONTROL, VK_DOWN), {c0, a}},
        {"a miss of Ctrl+Down keeps focus and text", PressWith(VK_CONTROL, VK_DOWN), {c0, a}},
    });
    EXPECT_EQ(Text(), "ap");
    // Removes one character and keeps the search going; Escape ends it whatever text it holds.
    Key(VK_BACK);
    EXPECT_EQ(Text(), "a");
    Key(VK_ESCAPE);
    EXPECT_FALSE(list->GetSearching());
    Type("b");
    EXPECT_EQ(list->FocusedNode(), c1);
    // Only blueberry starts with "bl", and it hides under the collapsed N1. The miss takes the "l"
    // back out of the text and leaves the focus on banana.
    Type("l");
    EXPECT_EQ(Text(), "b") << "collapsed children are not searched";
    EXPECT_EQ(list->FocusedNode(), c1);
    Key(VK_ESCAPE);
    // With this option a hidden match counts too: the search reaches D0 and expands N1 so that it
    // can be shown.
    list->OptionsBehavior()->SetExpandOnIncSearch(true);
    Type("bl");
    EXPECT_EQ(list->FocusedNode(), d0);
    EXPECT_TRUE(n1->Expanded());
    EXPECT_EQ(Text(), "bl");
    Key(VK_ESCAPE);
    // With a single character typed, taking it back leaves an empty text, and so the search is
    // over. The focus stays where the last hit put it.
    Type("z");
    EXPECT_FALSE(list->GetSearching()) << "a miss on the first character ends the search";
    EXPECT_EQ(list->FocusedNode(), d0);
    EXPECT_FALSE(list->Controller()->IsEditing());
}

TEST_F(IncSearchTest, ACharacterOfTwoBytesIsSearchedOnce)
{
    MakeFruit();
    // The two escaped bytes are one accented letter in UTF-8. The literal is split because a hex
    // escape runs on for as long as hex digits follow, and the "c" of the rest would be read as
    // part of it.
    c1->SetText(0, "\xC3\xA9" "clair");
    int searches = 0;
    // Counts moves of the focus, so a search that ran for the first byte as well and moved the row
    // would show as a count other than one.
    list->OnFocusedNodeChanged =
        TcxTreeListFocusedChangedEvent::FromFunction([&](TObject*, TcxTreeListNode*, TcxTreeListNode*) { ++searches; });
    Char(0xC3);
    EXPECT_FALSE(list->GetSearching()) << "half a character is no search";
    EXPECT_EQ(list->FocusedNode(), n0);
    // The second byte completes the letter. Only now does the search start, with both bytes as its
    // text, and it moves the focus from N0 to C1.
    Char(0xA9);
    EXPECT_EQ(list->FocusedNode(), c1);
    EXPECT_EQ(Text(), "\xC3\xA9");
    EXPECT_EQ(searches, 1);
    Key(VK_BACK);
    EXPECT_FALSE(list->GetSearching()) << "Backspace takes the whole character";
}

// Nodes coming and going elsewhere leave the found node focused: the search
// goes on; losing the found node ends it.
TEST_F(IncSearchTest, ASearchOutlivesNodesAddedOrDeletedElsewhere)
{
    MakeFruit();
    Type("b");
    ASSERT_EQ(list->FocusedNode(), c1);
    // The insert shifts the found node one place down, and the search has to hold on to the node
    // itself, not to its position.
    list->AddFirst()->SetText(0, "cherry");
    EXPECT_EQ(Text(), "b") << "a node added above";
    d0->Delete();
    EXPECT_EQ(Text(), "b") << "a node deleted elsewhere";
    // Typing goes on from the text kept so far: "ba" still matches banana, so the search was not
    // quietly restarted with an "a" alone.
    Type("a");
    EXPECT_EQ(Text(), "ba");
    EXPECT_EQ(list->FocusedNode(), c1);
    c1->Delete();
    EXPECT_FALSE(list->GetSearching()) << "the found node deleted";
}

TEST_F(IncSearchTest, EscapeWithoutASearchCancelsTheRowsEdit)
{
    MakeFruit();
    // Puts the record into edit state through the data controller, with no in-place editor
    // involved. With no search to end, Escape has to reach the record and cancel that state.
    list->DataController()->Edit();
    ASSERT_TRUE(list->DataController()->GetEditState().Contains(dceEdit));
    Key(VK_ESCAPE);
    EXPECT_FALSE(list->DataController()->GetEditState().Contains(dceEdit));
}


TEST_F(ControllerTest, AFocusedListCanBeFreedWithItsEditorOpen)
{
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editor open" : "no editor");
        MakeT();
        list->OptionsBehavior()->SetImmediateEditor(editing);
        Click(50, 25);
        // Once an editor is open the keyboard belongs to its window and not to the list's, so
        // either one counts as the list having been clicked into.
        ASSERT_TRUE(list->Focused() || list->Controller()->IsEditing());
        ASSERT_EQ(list->Controller()->IsEditing(), editing);
        list->Free();
        // Clears the fixture's pointer, so TearDown does not touch the freed list. The next round
        // builds a new one.
        list = nullptr;
        // Runs the messages that were still waiting when the windows went; none of them may reach
        // the freed objects.
        Pump();
        EXPECT_FALSE(form->ActiveControl()) << "the focus went with it";
    }
}

// ---- an application's handler that frees the list in the middle of a press or a key -----

class FreedByHandlerTest : public ControllerTest {
protected:
    // Freed as an application closes it: the list itself or its owner
    // form. The handler that calls this reads nothing of its own after it.
    void FreeNow()
    {
        // The members are copied and then cleared before anything is freed, so code that runs
        // during the destruction, and the test afterwards, sees null and not a pointer to an
        // object half gone. Freeing the form takes the list with it, so then the form's pointer is
        // cleared as well.
        TcxTreeList* freed = list;
        TForm* owner = form;
        list = nullptr;
        if (byForm) form = nullptr;
        if (byForm) owner->Free();
        else freed->Free();
    }
    // Makes a handler for any of the event types, whatever their parameters, because the lambda
    // takes any arguments and ignores them. It captures the fixture, which outlives the list, and
    // so may still be used while the list goes.
    template <class E>
    E Freeing()
    {
        return E::FromFunction([this](auto&&...) { FreeNow(); });
    }
    // Set by the test loops before each round: false frees the list itself, true frees its owner
    // form.
    bool byForm = false;
};

TEST_F(FreedByHandlerTest, NothingOfThePressOrKeyRunsOnAfterAHandlerFreesTheList)
{
    // How a round begins: no focused row, N0 focused with editing off, or N0 focused with editing
    // on and an editor that opens at a click.
    enum Start { Unfocused, OnN0, OnN0Editing };
    // The preparation, arm, runs once the list stands in its starting state, and act then does
    // what the user does. Keeping them apart makes sure that the setup clicks do not set the
    // handler off.
    struct Case {
        const char* what;
        Start start;
        bool multi;
        std::function<void()> arm;
        std::function<void()> act;
        bool alwaysShowEditor = false;
    };
    // The functions capture the fixture and read its list, nodes and columns when they run. That
    // matters because every round builds a new list, long after this table was made.
    const Case cases[] = {
        {"first click, focused node changed", Unfocused, false,
         [this] { list->OnFocusedNodeChanged = Freeing<TcxTreeListFocusedChangedEvent>(); },
         [this] { Click(50, 80); }},
        {"click, focused node changed", OnN0, false,
         [this] { list->OnFocusedNodeChanged = Freeing<TcxTreeListFocusedChangedEvent>(); },
         [this] { Click(50, 80); }},
        {"click, selection changed", OnN0, false,
         [this] { list->OnSelectionChanged = Freeing<TNotifyEvent>(); }, [this] { Click(50, 80); }},
        {"click, focused column changed", OnN0, false,
         [this] { list->OnFocusedColumnChanged = Freeing<TcxTreeListFocusedColumnChanged>(); },
         [this] { Click(150, 25); }},
        {"click, mouse down", OnN0, false, [this] { list->OnMouseDown = Freeing<TMouseEvent>(); },
         [this] { Click(50, 80); }},
        {"Ctrl click, can select", OnN0, true,
         [this] { list->OnCanSelectNode = Freeing<TcxTreeListNodeChangingEvent>(); },
         [this] { ClickWith(VK_CONTROL, 50, 80); }},
        {"Ctrl click, selection changed", OnN0, true,
         [this] { list->OnSelectionChanged = Freeing<TNotifyEvent>(); },
         [this] { ClickWith(VK_CONTROL, 50, 80); }},
        {"Shift click, selection changed", OnN0, true,
         [this] { list->OnSelectionChanged = Freeing<TNotifyEvent>(); },
         [this] { ClickWith(VK_SHIFT, 50, 80); }},
        {"Shift click, focused node changed", OnN0, true,
         [this] { list->OnFocusedNodeChanged = Freeing<TcxTreeListFocusedChangedEvent>(); },
         [this] { ClickWith(VK_SHIFT, 50, 80); }},
        {"click opening the editor, editing", OnN0Editing, false,
         [this] { list->OnEditing = Freeing<TcxecEditingEvent>(); }, [this] { Click(50, 80); }},
        {"click opening the editor, init edit", OnN0Editing, false,
         [this] { list->OnInitEdit = Freeing<TcxecInitEditEvent>(); }, [this] { Click(50, 80); }},
        {"expand button, expanding", OnN0, false,
         [this] { list->OnExpanding = Freeing<TcxTreeListNodeChangingEvent>(); }, [this] { Click(7, 80); }},
        {"expand button, collapsing", OnN0, false,
         [this] { list->OnCollapsing = Freeing<TcxTreeListNodeChangingEvent>(); }, [this] { Click(7, 25); }},
        {"expand button, expanded", OnN0, false,
         [this] { list->OnExpanded = Freeing<TcxTreeListNodeChangedEvent>(); }, [this] { Click(7, 80); }},
        {"release, mouse up", OnN0, false, [this] { list->OnMouseUp = Freeing<TMouseEvent>(); },
         [this] { Click(50, 80); }},
        {"release, click", OnN0, false, [this] { list->OnClick = Freeing<TNotifyEvent>(); },
         [this] { Click(50, 80); }},
        {"Down, focused node changed", OnN0, false,
         [this] { list->OnFocusedNodeChanged = Freeing<TcxTreeListFocusedChangedEvent>(); },
         [this] { Key(VK_DOWN); }},
        {"Shift+Down, selection changed", OnN0, true,
         [this] { list->OnSelectionChanged = Freeing<TNotifyEvent>(); },
         [this] { KeyWith(VK_SHIFT, VK_DOWN); }},
        {"numpad minus, collapsing", OnN0, false,
         [this] { list->OnCollapsing = Freeing<TcxTreeListNodeChangingEvent>(); },
         [this] { Key(VK_SUBTRACT); }},
        {"Down, the editor shown anew, init edit", OnN0Editing, false,
         [this] { list->OnInitEdit = Freeing<TcxecInitEditEvent>(); }, [this] { Key(VK_DOWN); }, true},
        {"click, an editor the focus handler opened, edited", OnN0Editing, false,
         [this] {
             // Only the editor the handler opened frees the list when it hides.
             auto opened = std::make_shared<bool>(false);
             // The two handlers share the flag through a shared pointer, since the function that
             // installs them has returned before either of them runs. The first focus change opens
             // an editor; later ones find the flag set and return.
             list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction([this, opened](auto&&...) {
                 if (*opened) return;
                 list->ShowEdit();
                 *opened = list->GetIsEditing();
             });
             // The editor already open on N0 also reports its end here, while the flag is still
             // false, and passes. Only when the editor opened by the focus handler closes is the
             // list freed.
             list->OnEdited = TcxecItemEvent::FromFunction([this, opened](auto&&...) {
                 if (*opened) FreeNow();
             });
         },
         [this] { Click(50, 80); }},
        {"double click on a parent, collapsing", OnN0, false,
         [this] { list->OnCollapsing = Freeing<TcxTreeListNodeChangingEvent>(); }, [this] { DoubleClick(50, 25); }},
        {"double click on a parent, collapsed", OnN0, false,
         [this] { list->OnCollapsed = Freeing<TcxTreeListNodeChangedEvent>(); }, [this] { DoubleClick(50, 25); }},
        {"double click opening the editor, dbl click", OnN0Editing, false,
         [this] { list->OnDblClick = Freeing<TNotifyEvent>(); }, [this] { DoubleClick(50, 80); }},
        {"click away from the open editor, edited", OnN0Editing, false,
         [this] { list->OnEdited = Freeing<TcxecItemEvent>(); }, [this] { Click(50, 80); }},
        {"header click, sorting", OnN0, false, [this] { list->OnSorting = Freeing<TNotifyEvent>(); },
         [this] { Click(50, 5); }},
        {"header click, after sorting", OnN0, false, [this] { list->OnAfterSorting = Freeing<TNotifyEvent>(); },
         [this] { Click(50, 5); }},
        {"a value set, data changed", OnN0, false, [this] { list->OnDataChanged = Freeing<TNotifyEvent>(); },
         [this] { n1->SetValue(0, Variant("Z")); }},
        {"a value set, node changed", OnN0, false,
         [this] { list->OnNodeChanged = Freeing<TcxTreeListNodeDataChangedEvent>(); },
         [this] { n1->SetValue(0, Variant("Z")); }},
        {"a column widened, layout changed", OnN0, false, [this] { list->OnLayoutChanged = Freeing<TNotifyEvent>(); },
         [this] { b->SetWidth(90); }},
        {"Enter on a value typed, node changed", OnN0Editing, false,
         [this] {
             // The text is typed before the handler is installed, so nothing but the Enter that
             // follows can set it off. The other cases with typed text keep the same order.
             list->ShowEdit();
             Type("Z");
             list->OnNodeChanged = Freeing<TcxTreeListNodeDataChangedEvent>();
         },
         [this] { Key(VK_RETURN); }},
        {"Enter on a value typed, data changed", OnN0Editing, false,
         [this] {
             list->ShowEdit();
             Type("Z");
             list->OnDataChanged = Freeing<TNotifyEvent>();
         },
         [this] { Key(VK_RETURN); }},
        {"click away from a value typed in a sorted column, sorting", OnN0Editing, false,
         [this] {
             // The column is sorted before the handler goes in, so this first sort is not taken
             // for the one that the click causes.
             a->SetSortOrder(soAscending);
             list->ShowEdit();
             Type("Z");
             list->OnSorting = Freeing<TNotifyEvent>();
         },
         [this] { Click(50, 80); }},
        {"click away from a value typed in a sorted column, the row's own sorting", OnN0Editing, false,
         [this] {
             a->SetSortOrder(soAscending);
             list->ShowEdit();
             Type("Z");
             // The list's sort comes first, then the posted row's own.
             auto sortings = std::make_shared<int>(0);
             // The count lives in a shared pointer for the same reason as the flag above. The
             // first sort passes and the second one frees the list.
             list->OnSorting = TNotifyEvent::FromFunction([this, sortings](auto&&...) {
                 if (++*sortings == 2) FreeNow();
             });
         },
         [this] { Click(50, 80); }},
        {"header click, compare", OnN0, false, [this] { list->OnCompare = Freeing<TcxTreeListNodeCompareEvent>(); },
         [this] { Click(50, 5); }},
        {"header click, layout changed", OnN0, false, [this] { list->OnLayoutChanged = Freeing<TNotifyEvent>(); },
         [this] { Click(50, 5); }},
        {"a value set in a sorted column, compare", OnN0, false,
         [this] {
             // The sort is set first and the compare handler after it, so the comparing that calls
             // the handler comes from the value set by the action.
             a->SetSortOrder(soAscending);
             list->OnCompare = Freeing<TcxTreeListNodeCompareEvent>();
         },
         [this] { n0->SetValue(0, Variant("Z")); }},
        {"Enter on a value typed, edited", OnN0Editing, false,
         [this] {
             list->ShowEdit();
             Type("Z");
             list->OnEdited = Freeing<TcxecItemEvent>();
         },
         [this] { Key(VK_RETURN); }},
        {"Escape on a value typed, edited", OnN0Editing, false,
         [this] {
             list->ShowEdit();
             Type("Z");
             list->OnEdited = Freeing<TcxecItemEvent>();
         },
         [this] { Key(VK_ESCAPE); }},
        {"Enter going on to the next cell, focused column changed", OnN0Editing, false,
         [this] {
             // Without this option Enter would stay on the cell, the focused column would not
             // change and the handler would not be called.
             list->OptionsBehavior()->SetGoToNextCellOnEnter(true);
             list->ShowEdit();
             list->OnFocusedColumnChanged = Freeing<TcxTreeListFocusedColumnChanged>();
         },
         [this] { Key(VK_RETURN); }},
        {"a key in the editor, key down", OnN0Editing, false,
         [this] {
             list->ShowEdit();
             list->OnKeyDown = Freeing<TKeyEvent>();
         },
         [this] { Key(VK_END); }},
        {"a character typed in the editor, key press", OnN0Editing, false,
         [this] {
             list->ShowEdit();
             list->OnKeyPress = Freeing<TKeyPressEvent>();
         },
         [this] { Type("Z"); }},
        {"Down from the editor, focused node changed", OnN0Editing, false,
         [this] {
             list->ShowEdit();
             list->OnFocusedNodeChanged = Freeing<TcxTreeListFocusedChangedEvent>();
         },
         [this] { Key(VK_DOWN); }},
        {"Tab from the editor, focused column changed", OnN0Editing, false,
         [this] {
             list->OptionsBehavior()->SetGoToNextCellOnTab(true);
             list->ShowEdit();
             list->OnFocusedColumnChanged = Freeing<TcxTreeListFocusedColumnChanged>();
         },
         [this] { Key(VK_TAB); }},
    };
    for (const Case& c : cases) {
        // Runs each case twice, because freeing the owner form takes away more than the list: the
        // window around it goes in the middle of the press too.
        for (const bool owner : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (owner ? ", its form freed" : ", the list freed"));
            byForm = owner;
            // The round before ended with the list freed, and perhaps the form, so everything is
            // built again.
            MakeT();
            list->OptionsBehavior()->SetImmediateEditor(c.start == OnN0Editing);
            list->OptionsData()->SetEditing(c.start == OnN0Editing);
            list->OptionsSelection()->SetMultiSelect(c.multi);
            list->OptionsBehavior()->SetAlwaysShowEditor(c.alwaysShowEditor);
            // Clearing the focused node makes the press of the action the first one into the list.
            // The other starts click N0, which with an immediate editor opens it.
            if (c.start == Unfocused) list->SetFocusedNode(nullptr);
            else Click(50, 25);
            // If the setup had freed the list, the action would prove nothing, so the starting
            // state is checked before the handler is armed.
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->FocusedNode(), c.start == Unfocused ? nullptr : n0);
            c.arm();
            c.act();
            // In this test only FreeNow clears the pointer, so null proves that the handler was
            // reached and the case did not pass by doing nothing.
            EXPECT_EQ(list, nullptr) << "the handler ran";
            // Work that the press or key posted for later runs now, with the list gone.
            Pump();
        }
    }
}

// Typed text changes the value of an editor of each kind, whose change
// handler (the list's or the column's properties') frees the list.
TEST_F(FreedByHandlerTest, NothingOfTheEditorRunsOnAfterAChangeHandlerFreesTheList)
{
    // These four look up the list and the column at the time they are called, so they arm whatever
    // the current round has built. Two hang on the list's own events, two on the properties of
    // column A.
    const std::function<void()> listValueChanged = [this] {
        list->OnEditValueChanged = Freeing<TcxecItemEvent>();
    };
    const std::function<void()> listChanged = [this] { list->OnEditChanged = Freeing<TcxecItemEvent>(); };
    const std::function<void()> columnChanged = [this] { a->Properties()->OnChange = Freeing<TNotifyEvent>(); };
    const std::function<void()> columnValueChanged = [this] {
        a->Properties()->OnEditValueChanged = Freeing<TNotifyEvent>();
    };
    const TClass testText = TTestTextProperties::StaticClass();
    const TClass text = TcxTextEditProperties::StaticClass();
    const TClass mask = TcxMaskEditProperties::StaticClass();
    // The text kinds change their value only when it is validated, not per key.
    const std::tuple<const char*, TClass, std::function<void()>> cases[] = {
        {"test text, the list's value changed", testText, listValueChanged},
        {"test text, the list's edit changed", testText, listChanged},
        {"test text, the column's change", testText, columnChanged},
        {"test text, the column's value changed", testText, columnValueChanged},
        {"text, the list's edit changed", text, listChanged},
        {"text, the column's change", text, columnChanged},
        {"mask, the list's edit changed", mask, listChanged},
        {"mask, the column's change", mask, columnChanged},
    };
    for (const auto& [what, propertiesClass, arm] : cases) {
        for (const bool owner : {false, true}) {
            SCOPED_TRACE(std::string(what) + (owner ? ", its form freed" : ", the list freed"));
            byForm = owner;
            MakeT();
            // Comes before arming, because the column's handlers are put on the properties object
            // the column has at that moment.
            a->SetPropertiesClass(propertiesClass);
            arm();
            Click(50, 25);
            list->ShowEdit();
            Pump();
            ASSERT_NE(list, nullptr);
            // The character typed next must reach an editor. Without one open it would go to the
            // list, and the change events under test might not come from the editor's own input.
            ASSERT_TRUE(list->GetIsEditing());
            Type("x");
            EXPECT_EQ(list, nullptr) << "the handler ran";
            Pump();
        }
    }
}

// A handler that deletes the pressed node while a Shift or Ctrl click
// selects it: the selection code reads the node no more.
TEST_F(ControllerTest, ASelectingClickLeavesANodeAHandlerDeletedAlone)
{
    const std::pair<const char*, int> cases[] = {{"Ctrl click", VK_CONTROL}, {"Shift click", VK_SHIFT}};
    for (const auto& [what, modifier] : cases) {
        SCOPED_TRACE(what);
        MakeClickList(true, false);
        // Gives the Shift click an anchor on N0 and the Ctrl click an existing selection, so both
        // really have to select N1.
        Click(50, 25);
        ASSERT_EQ(list->FocusedNode(), n0);
        bool deleted = false;
        // The flag is tested before the node is compared: after the deletion n1 is a stale
        // pointer, and the handler may be asked about other rows of a range.
        list->OnCanSelectNode = TcxTreeListNodeChangingEvent::FromFunction([&](TObject*, TcxTreeListNode* node, bool&) {
            if (deleted || node != n1) return;
            deleted = true;
            n1->Delete();
        });
        ClickWith(modifier, 50, 80);
        // The flag belongs to this round of the loop, so the handler that refers to it has to go
        // before the round ends.
        list->OnCanSelectNode = {};
        EXPECT_TRUE(deleted) << "the handler ran";
        Pump();
    }
}

// Ctrl+Space selects the focused node again; a can-select handler deletes
// it. With one column the key would also expand or collapse the node.
TEST_F(ControllerTest, CtrlSpaceLeavesANodeAHandlerDeletedAlone)
{
    for (const bool oneColumn : {false, true}) {
        SCOPED_TRACE(oneColumn ? "one column" : "two columns");
        MakeClickList(true, false);
        if (oneColumn) b->SetVisible(false);
        Click(50, 25);
        ASSERT_EQ(list->FocusedNode(), n0);
        // The click had selected N0. This first Ctrl+Space takes it out of the selection, so that
        // the second one selects it again and asks the handler. Without it the second press would
        // deselect.
        KeyWith(VK_CONTROL, VK_SPACE);
        ASSERT_FALSE(n0->Selected());
        bool deleted = false;
        list->OnCanSelectNode = TcxTreeListNodeChangingEvent::FromFunction([&](TObject*, TcxTreeListNode* node, bool&) {
            // Deletes the focused node from inside the question whether it may be selected, and
            // does so once only. What follows in the key's handling must then manage without the
            // node.
            if (deleted || node != n0) return;
            deleted = true;
            n0->Delete();
        });
        KeyWith(VK_CONTROL, VK_SPACE);
        list->OnCanSelectNode = {};
        EXPECT_TRUE(deleted) << "the handler ran";
        Pump();
    }
}

// A composed character arrives as WM_CHAR alone, without a key of its own.
TEST_F(IncSearchTest, HomeAndEndLeaveTheNextCharacterAlone)
{
    MakeFruit();
    for (const int vk : {VK_HOME, VK_END}) {
        // Ends the search that the previous round left open, since Home and End are to be tried
        // without one.
        Key(VK_ESCAPE);
        Key(vk);
        // Comes with no key down of its own. If Home or End had left word to swallow the next
        // character, as the numpad keys do with theirs, this "b" would be lost and the focus would
        // not reach banana.
        Char('b');
        EXPECT_EQ(list->FocusedNode(), c1) << vk;
        EXPECT_EQ(Text(), "b") << vk;
        // Back to N0 for the next round, so that finding C1 is a move again and not a focus that
        // was there all along.
        c1->SetFocused(false);
        n0->SetFocused(true);
    }
    Key(VK_ESCAPE);
    Key(VK_ADD);
    EXPECT_FALSE(list->GetSearching()) << "numpad + expands; its character is swallowed";
}


// ---- editing from the keyboard, a pressed header, columns brought into view --------------

class KeyEditingTest : public ControllerTest {
protected:
    // Fixture T with editing and no editor on a click.
    void MakeEditable()
    {
        // MakeT is used directly because MakeList would switch editing off. The click focuses N0
        // in column A and, with the immediate editor off, must leave no editor open.
        MakeT();
        list->OptionsBehavior()->SetImmediateEditor(false);
        Click(50, 25);
        ASSERT_FALSE(list->Controller()->IsEditing());
    }
    // The editor in use at the moment. Editors come and go with the focused cell, so it is fetched
    // anew for each check and not kept.
    TTestEdit* Edit() const { return As<TTestEdit>(list->Controller()->EditingController()->Edit()); }
};

TEST_F(KeyEditingTest, F2EnterAndATypedCharacterOpenTheEditor)
{
    MakeEditable();
    struct Case {
        const char* what;
        std::function<void()> open;
        std::string text;
    };
    // F2 and Enter open the editor with the cell's own text. A typed character opens it too but
    // replaces the text: the result is "x" and not "N0x".
    const Case cases[] = {
        {"F2", [this] { Key(VK_F2); }, "N0"},
        {"Enter", [this] { Key(VK_RETURN); }, "N0"},
        {"a character", [this] { Type("x"); }, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        ASSERT_TRUE(list->Controller()->IsEditing());
        ASSERT_NE(Edit(), nullptr);
        EXPECT_EQ(list->Controller()->EditingItem(), a);
        EXPECT_EQ(Edit()->text, c.text);
        EXPECT_TRUE(Edit()->Focused());
        // Closes the editor without posting and returns the keyboard to the list, which the next
        // case needs to open it again.
        Key(VK_ESCAPE);
        EXPECT_FALSE(list->Controller()->IsEditing());
        EXPECT_EQ(n0->GetText(0), "N0") << "Escape discards";
        EXPECT_TRUE(list->Focused());
    }
    KeyWith(VK_SHIFT, VK_F2);
    EXPECT_FALSE(list->Controller()->IsEditing()) << "only a plain F2";
}

TEST_F(KeyEditingTest, EnterWithGoToNextCellPostsMovesAndReopens)
{
    MakeEditable();
    list->OptionsBehavior()->SetGoToNextCellOnEnter(true);
    // The text typed after F2 replaces what the cell held, so "zz" is the whole value posted by
    // Enter.
    Key(VK_F2);
    Type("zz");
    Key(VK_RETURN);
    EXPECT_EQ(n0->GetText(0), "zz") << "posted";
    EXPECT_EQ(list->FocusedNode(), n0);
    EXPECT_EQ(list->FocusedColumn(), b);
    ASSERT_TRUE(list->Controller()->IsEditing()) << "reopened on the next cell";
    EXPECT_EQ(list->Controller()->EditingItem(), b);
    ASSERT_NE(Edit(), nullptr);
    // The editor now shows B's text, so it was filled anew for the cell it moved to and did not
    // keep what was typed in A.
    EXPECT_EQ(Edit()->text, "n0");
    Key(VK_ESCAPE);
    list->OptionsBehavior()->SetGoToNextCellOnEnter(false);
    // The first Enter opens the editor on the focused cell, the second one closes it. With the
    // option off neither moves on, so the focus is still on B.
    Key(VK_RETURN);
    Key(VK_RETURN);
    EXPECT_EQ(list->FocusedColumn(), b) << "without the option Enter stays on the cell";
    EXPECT_FALSE(list->Controller()->IsEditing());
}

TEST_F(ControllerTest, APressedHeaderLooksPressedUntilTheButtonGoesUp)
{
    MakeList();
    // Reads the whole header of column A, 100 pixels by 19, row by row. Two such readings can be
    // compared position by position.
    const auto header = [this] {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 100; ++x) pixels.push_back(Screen().ClientPixel(list->Handle(), x, y));
        return pixels;
    };
    const std::vector<std::uint32_t> raised = header();
    Screen().ButtonDown(At(list, 50, 5));
    Pump();
    EXPECT_NE(HitTest()->PressedHeader(), nullptr);
    EXPECT_NE(header(), raised) << "pressed while the button is held";
    Screen().ButtonUp(At(list, 50, 5));
    Pump();
    EXPECT_EQ(HitTest()->PressedHeader(), nullptr);
    // Paints everything again, so the comparison with the first picture does not depend on which
    // parts the release had invalidated.
    list->Repaint();
    Pump();
    // The release sorted A: the mark is drawn, the rest is the raised look.
    int differing = 0;
    const std::vector<std::uint32_t> after = header();
    for (std::size_t i = 0; i < after.size(); ++i) differing += after[i] != raised[i];
    // Of the 1900 pixels read, fewer than 144 may differ. A header still drawn pressed would
    // differ along its edges as well as at the mark.
    EXPECT_LT(differing, 12 * 12) << "no more than the sort mark differs";
}

TEST_F(ControllerTest, AColumnBroughtIntoViewOnAListScrolledRight)
{
    MakeList();
    // The columns are now 100, 80 and 60 wide. A covers 0 to 100 of the content, B 100 to 180 and
    // C 180 to 240.
    TcxTreeListColumn* c = AddColumn("C", 60);
    list->SetBounds(0, 0, 120, 200);
    Pump();
    TcxTreeListViewInfo* layout = ViewInfo();
    ASSERT_EQ(layout->ContentWidth, 240);
    ASSERT_EQ(layout->ViewportWidth, 120);
    // Read from the options, since the list leaves this much room to the left of a column that was
    // cut off on that side.
    const int increment = list->OptionsView()->HorzIncrement();
    struct Case {
        const char* what;
        int from;
        TcxTreeListColumn* column;
        int to;
    };
    // Positions are offsets into the 240 wide content seen through a 120 wide window. B cut on the
    // right ends at 180, and 180 - 120 = 60 puts its right edge at the window's. C ends at 240,
    // which gives 120. B cut on the left goes to its start at 100, less one increment. A starts
    // the content and goes to 0.
    const Case cases[] = {
        {"the left-most column goes to the start", 120, a, 0},
        {"cut on the left: its left edge at the area's", 120, b, 100 - increment},
        {"cut on the right: its right edge at the area's", 0, b, 60},
        {"wholly in view: stays", 60, b, 60},
        {"the last column", 0, c, 120},
    };
    for (const Case& k : cases) {
        layout->DoScrollHorizontal(k.from);
        Pump();
        // Makes sure that the starting offset was accepted, as an offset out of range could be cut
        // back and the case would begin somewhere else.
        ASSERT_EQ(layout->HorzScrollPos, k.from) << k.what;
        k.column->MakeVisible();
        Pump();
        EXPECT_EQ(layout->HorzScrollPos, k.to) << k.what;
    }
    // A band fixed on the right does not take part in the scrolling, so its column is in view at
    // any offset and nothing has to move.
    AddBand(c, tlbfRight);
    Pump();
    layout->DoScrollHorizontal(0);
    // Read back and not taken to be 0, because what matters is that the call on the next line does
    // not change it.
    const int position = layout->HorzScrollPos;
    c->MakeVisible();
    EXPECT_EQ(layout->HorzScrollPos, position) << "a fixed band's column is always in view";
}

// Keys that move the focus to a column cut off or out of view scroll the
// list until the whole header of that column shows.
TEST_F(ControllerTest, KeysBringTheFocusedColumnIntoView)
{
    MakeList();
    TcxTreeListColumn* c = AddColumn("C", 60);
    list->OptionsBehavior()->SetGoToNextCellOnTab(true);
    list->SetBounds(0, 0, 120, 200);
    Pump();
    TcxTreeListViewInfo* layout = ViewInfo();
    ASSERT_EQ(layout->ContentWidth, 240);
    Click(50, 25);
    ASSERT_EQ(list->FocusedColumn(), a);
    struct Case {
        const char* what;
        std::function<void()> press;
        TcxTreeListColumn* column;
        int position;
    };
    // One walk, each key starting where the last one stopped. Right to B scrolls to 180 - 120 = 60
    // and Right to C to 240 - 120 = 120. From there B, which starts at 100, is cut on the left, so
    // Left goes back to 100 less one increment. Home and Shift+Tab end on A at 0.
    const Case cases[] = {
        {"Right to a column cut on the right", Press(VK_RIGHT), b, 60},
        {"Right to a column out of view", Press(VK_RIGHT), c, 120},
        {"Home to the left-most column", Press(VK_HOME), a, 0},
        {"End to the last column", Press(VK_END), c, 120},
        {"Left to a column cut on the left", Press(VK_LEFT), b, 100 - list->OptionsView()->HorzIncrement()},
        {"Shift+Tab back to the first column", PressWith(VK_SHIFT, VK_TAB), a, 0},
        {"Tab", Press(VK_TAB), b, 60},
    };
    for (const Case& k : cases) {
        k.press();
        EXPECT_EQ(list->FocusedColumn(), k.column) << k.what;
        EXPECT_EQ(layout->HorzScrollPos, k.position) << k.what;
        // The header's rectangle is in window coordinates with the scrolling already taken off, so
        // 0 to 120 means that the whole header can be seen.
        const RECT header = HeaderRect(k.column);
        EXPECT_GE(header.left, 0) << k.what;
        EXPECT_LE(header.right, 120) << k.what;
    }
}

// A key typed into the editor of a row the user scrolled away from (the
// wheel leaves the editor open) brings that row back into view.
TEST_F(KeyEditingTest, KeysInTheEditorBringAScrolledAwayRowBack)
{
    MakeEditable();
    // Thirty more top-level rows make the list long enough for index 20 to be the top row while N0
    // is far above the visible area.
    for (int i = 0; i < 30; ++i) AddRow(nullptr, {"R" + std::to_string(i), "r"});
    Pump();
    const struct {
        const char* what;
        std::function<void()> press;
    } cases[] = {
        {"a character", [this] { Type("x"); }},
        {"a key the list takes (Down)", [this] { Key(VK_DOWN); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the previous round, whose key may have moved the focus down or scrolled the list.
        list->SetTopVisibleIndex(0);
        n0->SetFocused(true);
        Pump();
        Key(VK_F2);
        ASSERT_TRUE(list->Controller()->IsEditing());
        // Scrolls from code and leaves the editor open on N0, the state in which the wheel would
        // leave it.
        list->SetTopVisibleIndex(20);
        Pump();
        ASSERT_EQ(list->GetTopVisibleIndex(), 20);
        c.press();
        // Fetched after the key, because Down moves the focus on to the next row while a character
        // leaves it on N0. In both cases the row with the focus must be the one in view.
        TcxTreeListNode* focused = list->FocusedNode();
        ASSERT_NE(focused, nullptr);
        EXPECT_LE(list->GetTopVisibleIndex(), focused->VisibleIndex()) << "the focused row is in view again";
        EXPECT_LT(focused->VisibleIndex(), list->GetTopVisibleIndex() + 10);
        // Sent at most twice and only while an editor is open, so the next round begins without
        // one.
        if (list->Controller()->IsEditing()) Key(VK_ESCAPE);
        if (list->Controller()->IsEditing()) Key(VK_ESCAPE);
    }
}

// Only what the list invalidates is painted again: the selection colours
// must follow the focus with no repaint forced, also right after a layout.
TEST_F(ControllerTest, TheFocusedCellsSelectionColoursMoveWithDown)
{
    MakeList();
    Click(50, 25);
    const std::uint32_t selection = ScreenRgb(ViewInfo()->SelectionParams().Color);
    // Inside B's cell of the row at a visible index, away from its text:
    // with the focus on A, the rest of the row shows the selection.
    const auto cell = [this](int row) { return Screen().ClientPixel(list->Handle(), 177, 19 + 18 * row + 9); };
    ASSERT_EQ(cell(0), selection);
    // Taken from a row without the focus. The check after it that the two colours differ keeps the
    // later comparisons from passing on a list that paints both alike.
    const std::uint32_t plain = cell(1);
    ASSERT_NE(plain, selection);
    struct Case {
        const char* what;
        std::function<void()> before;
    };
    // Three ways to come to the key press. Widening B by one pixel forces a layout, and the
    // measured point stays inside B. An empty update does the same through the update lock.
    const Case cases[] = {
        {"plain", [] {}},
        {"after a layout", [this] { b->SetWidth(b->Width() + 1); }},
        {"inside an update", [this] {
             list->BeginUpdate();
             list->EndUpdate();
         }},
    };
    int row = 0;
    // The focus starts on row 0 and goes down one row per case, so the three cases end on row 3,
    // which is N1. Both the row gained and the row lost are read, as either could have been left
    // unpainted.
    for (const Case& c : cases) {
        c.before();
        Pump();
        Key(VK_DOWN);
        ++row;
        EXPECT_EQ(cell(row), selection) << c.what << ": the newly focused cell";
        EXPECT_EQ(cell(row - 1), plain) << c.what << ": the cell left behind";
    }
}

// Scrolled cells are painted where they now stand: the focused row keeps its
// selection colour and every cell its text.
TEST_F(ControllerTest, ScrolledCellsArePaintedInPlace)
{
    MakeList();
    list->SetBounds(0, 0, 150, 200);
    Pump();
    Click(50, 25);
    TcxTreeListViewInfo* layout = ViewInfo();
    // The columns need 180 pixels and 150 are there, so the offsets used below can go up to 30 and
    // no further.
    ASSERT_EQ(layout->ContentWidth - layout->ViewportWidth, 30);
    const std::uint32_t selection = ScreenRgb(ViewInfo()->SelectionParams().Color);
    const HWND handle = list->Handle();
    // Inside B's cell of a row at a visible index, away from its text.
    const auto cell = [&](int row) {
        // The point is fixed in the content, at 145 inside B, and the scroll offset is taken off
        // to find it on screen: x 145 at offset 0 and x 115 at offset 30.
        return Screen().ClientPixel(handle, 145 - layout->HorzScrollPos, 19 + 18 * row + 9);
    };
    // Pixels unlike the cell's background over the text at the left of B's cell.
    const auto inked = [&](int row) {
        // B starts at 100 in the content, so its text moves left with the offset. Two pixels are
        // left out at the edges of the box so that lines between cells are not counted as text.
        const int left = 100 - layout->HorzScrollPos;
        const int top = 19 + 18 * row;
        const std::uint32_t background = cell(row);
        int count = 0;
        for (int y = top + 2; y < top + 16; ++y)
            for (int x = left + 2; x < left + 30; ++x) count += Screen().ClientPixel(handle, x, y) != background;
        return count;
    };
    const std::uint32_t plain = cell(1);
    ASSERT_EQ(cell(0), selection);
    ASSERT_NE(plain, selection);
    ASSERT_GT(inked(1), 0);
    // Scrolls right, back to the start and then as far as it goes, so cells are moved in both
    // directions and by different distances.
    for (const int position : {20, 0, 30}) {
        layout->DoScrollHorizontal(position);
        Pump();
        ASSERT_EQ(layout->HorzScrollPos, position);
        EXPECT_EQ(cell(0), selection) << "the focused row at " << position;
        EXPECT_EQ(cell(1), plain) << "another row at " << position;
        EXPECT_GT(inked(0), 0) << "the focused row's text at " << position;
        EXPECT_GT(inked(1), 0) << "another row's text at " << position;
    }
}

// The wheel scrolls through the controller alone: the bar's thumb must
// follow the rows without waiting for another layout.
TEST_F(ControllerTest, TheVerticalBarFollowsTheWheel)
{
    MakeList();
    // The update lock joins the forty inserts into one change, so the list lays out once at the
    // end.
    list->BeginUpdate();
    for (int i = 0; i < 40; ++i) AddRow(nullptr, {"R", "r"});
    list->EndUpdate();
    Pump();
    TcxControlScrollBar* bar = list->VScrollBar();
    ASSERT_TRUE(bar->Visible());
    const HWND handle = bar->Handle();
    // A single line of pixels down the middle of the bar is enough, since the thumb moves only up
    // and down.
    const auto thumb = [&] {
        std::vector<std::uint32_t> column;
        for (int y = 0; y < bar->Height(); ++y) column.push_back(Screen().ClientPixel(handle, bar->Width() / 2, y));
        return column;
    };
    const std::vector<std::uint32_t> atTop = thumb();
    const auto wheel = [&](int delta) {
        Screen().Wheel(At(list, 50, 60), delta);
        Pump();
    };
    for (int i = 0; i < 4; ++i) wheel(-WHEEL_DELTA);
    ASSERT_GT(list->GetTopVisibleIndex(), 0);
    EXPECT_EQ(bar->Position(), list->GetTopVisibleIndex()) << "down";
    EXPECT_NE(thumb(), atTop) << "the thumb is drawn lower";
    // Two notches more than were scrolled down, so the list also has to stop at the top and the
    // bar with it.
    for (int i = 0; i < 6; ++i) wheel(WHEEL_DELTA);
    ASSERT_EQ(list->GetTopVisibleIndex(), 0);
    EXPECT_EQ(bar->Position(), 0) << "back at the top";
    // The picture is compared as well as the position: the bar could hold the right number and
    // still show the thumb where it was before.
    EXPECT_EQ(thumb(), atTop) << "the thumb is drawn at the top again";
}

// A tree list that can hold its focused record where it is.
class THoldingTreeList : public TcxTreeList {
public:
    // Describes the class to the runtime type system, so that the fixture can create this list
    // from a class reference like an ordinary one.
    static TClass StaticClass() { return DefineClass<THoldingTreeList, TcxTreeList>("THoldingTreeList"); }
    TClass ClassType() const override { return StaticClass(); }
    // The list asks this before it moves its focused record; true makes it keep the record it has.
    // The test switches the answer by setting hold.
    bool SkipFocusedRecordChanged() override { return hold; }
    bool hold = false;
};

TEST_F(ControllerTest, ADescendantSkippingFocusChangesKeepsTheFocusedRow)
{
    // Has to come before MakeList, which creates the list from this class. The cast two lines down
    // relies on it.
    listClass = THoldingTreeList::StaticClass();
    MakeList();
    auto* holding = static_cast<THoldingTreeList*>(list);
    Click(50, 25);
    ASSERT_EQ(list->FocusedNode(), n0);
    holding->hold = true;
    // Tries the three ways to move the focus one after the other: a key, a click on N1 and a call
    // from code. N0 has to keep it through all of them.
    Key(VK_DOWN);
    Click(50, 80);
    n1->SetFocused(true);
    EXPECT_EQ(list->FocusedNode(), n0) << "keys, clicks and code leave the focus";
    holding->hold = false;
    // Goes from N0 to C0, the row right after it, so none of the refused moves was remembered and
    // made up for later.
    Key(VK_DOWN);
    EXPECT_EQ(list->FocusedNode(), c0);
}

} // namespace

// The row a press lands on is scrolled into view by whole rows: the rest of
// the press, and what it tells, still belongs to that row.
TEST_F(ControllerTest, AClickOnAPartlyShownRowFocusesThatRow)
{
    struct Case {
        const char* what;
        bool focusFirst, multi, editor;
        int modifier;
    };
    // The flags say whether a row is focused before the press, whether several can be selected and
    // whether the click opens an editor. The modifier is held during the press, 0 for none.
    const Case cases[] = {
        {"the first click into the list", false, false, false, 0},
        {"a click with a row focused", true, false, false, 0},
        {"Ctrl+click in a multi-select list", true, true, false, VK_CONTROL},
        {"a click that opens the editor", true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeClickList(c.multi, c.editor);
        // Nine rows fit; the tenth (R5, after N0 C0 C1 N1 R0..R4) shows its top half.
        list->SetBounds(0, 0, 300, 190);
        std::vector<TcxTreeListNode*> rows;
        for (int i = 0; i < 8; ++i) rows.push_back(AddRow(nullptr, {"R" + std::to_string(i), "r"}));
        Pump();
        // The header and nine rows take 19 + 9 * 18 = 181 of the 190 pixels, so the tenth shows
        // only 9 of its 18. The last row counted as visible is therefore R4, the ninth.
        ASSERT_EQ(list->GetLastVisibleNode(), rows[4]);
        if (c.focusFirst) Click(50, 25);
        std::vector<TcxTreeListNode*> told;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode*, TcxTreeListNode* to) { told.push_back(to); });
        // At y 185 the pointer is in the shown half of the tenth row. Once the list has scrolled
        // that row up, the same point no longer shows what was pressed, so looking there again
        // would choose a wrong row.
        c.modifier ? ClickWith(c.modifier, 50, 185) : Click(50, 185);
        list->OnFocusedNodeChanged = {};
        TcxTreeListNode* focused = list->FocusedNode();
        EXPECT_EQ(focused, rows[5]) << (focused ? focused->GetText(0) : "none");
        // Compares the whole list of reported moves, so a focus that first went to a neighbour and
        // was then put right would fail too.
        EXPECT_EQ(told, std::vector<TcxTreeListNode*>{rows[5]}) << "one move, to that row";
        EXPECT_LE(rows[5]->DisplayRect(false).bottom, 190) << "then wholly in view";
        if (c.multi) {
            // The first click selected N0, and Ctrl adds R5 to it.
            EXPECT_TRUE(rows[5]->Selected() && n0->Selected() && list->SelectionCount() == 2);
        }
        if (!c.editor) continue;
        ASSERT_TRUE(list->Controller()->IsEditing());
        TcxCustomEdit* editor = list->GetInplaceEditor();
        ASSERT_NE(editor, nullptr);
        // The editor ends one pixel above the bottom of its row. The position is compared with the
        // row's place after the scroll, so an editor left at the old place would show.
        EXPECT_EQ(editor->Top() + editor->Height(), rows[5]->DisplayRect(false).bottom - 1) << "on the row, in view";
    }
}

// A press that moves the focus posts the record being edited, which sorts
// its row among its siblings again: the rows under the pointer change in
// the middle of the press, which still belongs to the row pressed.
TEST_F(ControllerTest, AClickThatPostsAnEditFocusesTheRowPressed)
{
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi-select" : "single select");
        MakeList();
        list->OptionsSelection()->SetMultiSelect(multi);
        std::vector<TcxTreeListNode*> rows;
        for (int i = 0; i < 5; ++i) rows.push_back(AddRow(nullptr, {"R" + std::to_string(i), "r"}));
        a->SetSortOrder(soAscending);
        Pump();
        // N0 C0 C1 N1 R0..R4, 18 high from 19.
        const auto rowY = [](int row) { return 19 + 18 * row + 9; };
        // Row 8 is centred at 19 + 144 + 9 = 172, which is R4, the last one.
        Click(50, rowY(8));
        ASSERT_EQ(list->FocusedNode(), rows[4]);
        // The record is put into edit state from code and given a value in B, a column that is not
        // sorted. The next move of the focus then has to post it.
        list->DataController()->Edit();
        rows[4]->SetValue(1, "edited");
        // Out of order until the next sort: N0 C0 C1 N1 R1 R2 R0 R3 R4.
        rows[0]->MoveTo(rows[3], tlamInsert);
        Pump();
        std::vector<TcxTreeListNode*> told;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode*, TcxTreeListNode* to) { told.push_back(to); });
        // Row 5 shows R2 at the press. The post sorts R0 back to the front of the R rows, and then
        // row 5 is R1. Focusing R1 would mean that the point was looked up a second time.
        Click(50, rowY(5));
        list->OnFocusedNodeChanged = {};
        TcxTreeListNode* focused = list->FocusedNode();
        EXPECT_EQ(focused, rows[2]) << (focused ? focused->GetText(0) : "none");
        EXPECT_EQ(told, std::vector<TcxTreeListNode*>{rows[2]}) << "one move, to the row pressed";
        EXPECT_EQ(rows[4]->GetText(1), "edited");
        EXPECT_EQ(rows[0]->getNextSibling(), rows[1]) << "sorted again once the press is done";
        if (multi) {
            EXPECT_TRUE(rows[2]->Selected() && list->SelectionCount() == 1);
        }
    }
}

// A focus-changed handler that changes the rows (drops the row the focus
// leaves, adds one above, deletes the row pressed) moves the rows under the
// pointer in the middle of the press: the rest of the press belongs to the
// row pressed, or, when that row went, does nothing.
TEST_F(ControllerTest, AFocusHandlerThatChangesTheRowsLeavesThePressWithTheRowPressed)
{
    // What the handler does to the rows: it deletes the row the focus came from, adds one at the
    // very top or deletes the row just pressed.
    enum Change { dropLeft, addAbove, dropPressed };
    struct Case {
        const char* what;
        Change change;
        bool focusFirst, multi, editor;
        int modifier;
    };
    const Case cases[] = {
        {"a click, the row left dropped", dropLeft, true, false, false, 0},
        {"a click, a row added above", addAbove, true, false, false, 0},
        {"the first click into the list, a row added above", addAbove, false, false, false, 0},
        {"Ctrl+click in a multi-select list, the row left dropped", dropLeft, true, true, false, VK_CONTROL},
        {"Shift+click in a multi-select list, a row added above", addAbove, true, true, false, VK_SHIFT},
        {"a click that opens the editor, the row left dropped", dropLeft, true, false, true, 0},
        {"a click, the row pressed dropped", dropPressed, true, false, false, 0},
        {"a click that opens the editor, the row pressed dropped", dropPressed, true, false, true, 0},
        {"Ctrl+click in a multi-select list, the row pressed dropped", dropPressed, true, true, false, VK_CONTROL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeClickList(c.multi, c.editor);
        std::vector<TcxTreeListNode*> rows;
        for (int i = 0; i < 4; ++i) rows.push_back(AddRow(nullptr, {"R" + std::to_string(i), "r"}));
        Pump();
        // N0 C0 C1 N1 R0..R3, 18 high from 19.
        const auto rowY = [](int row) { return 19 + 18 * row + 9; };
        if (c.focusFirst) Click(50, rowY(4));
        else list->SetFocusedNode(nullptr);
        ASSERT_EQ(list->FocusedNode(), c.focusFirst ? rows[0] : nullptr);
        // R2 is at row 6. If the row left, R0, is dropped, R3 moves under the pointer; if a row is
        // added on top, R1 does. In both cases a second look at the point would find the wrong
        // row.
        TcxTreeListNode* pressed = rows[2];
        std::vector<TcxTreeListNode*> told;
        bool changed = false;
        std::size_t toldOnDrop = 0;
        TcxTreeListNode* focusOnDrop = nullptr;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode* from, TcxTreeListNode* to) {
                told.push_back(to);
                // Acts once, when the focus reaches the pressed row. The flag is set before the
                // rows are changed, because a deletion moves the focus and calls this handler
                // again from inside.
                if (to != pressed || std::exchange(changed, true)) return;
                if (c.change == dropLeft) from->Delete();
                if (c.change == addAbove) list->AddFirst()->AssignValues({"T", "t"});
                if (c.change != dropPressed) return;
                pressed->Delete();
                pressed = nullptr;
                // Read after the deletion, which has itself moved the focus and added to the list.
                // What the rest of the press would add can then be told apart from it.
                toldOnDrop = told.size();
                focusOnDrop = list->FocusedNode();
            });
        c.modifier ? ClickWith(c.modifier, 50, rowY(6)) : Click(50, rowY(6));
        list->OnFocusedNodeChanged = {};
        ASSERT_TRUE(changed);
        TcxTreeListNode* focused = list->FocusedNode();
        if (c.change == dropPressed) {
            EXPECT_EQ(told.size(), toldOnDrop) << "the rest of the press moves nothing";
            EXPECT_EQ(focused, focusOnDrop);
            EXPECT_FALSE(list->Controller()->IsEditing());
            if (c.multi) {
                EXPECT_LE(list->SelectionCount(), 1);
            }
            continue;
        }
        EXPECT_EQ(focused, rows[2]) << (focused ? focused->GetText(0) : "none");
        EXPECT_EQ(told, std::vector<TcxTreeListNode*>{rows[2]}) << "one move, to the row pressed";
        // Deleting R0 took it out of the selection, so R2 is left alone there, where Ctrl would
        // otherwise have added to it.
        if (c.modifier == VK_CONTROL) {
            EXPECT_TRUE(rows[2]->Selected() && list->SelectionCount() == 1) << "the row left went";
        }
        // The range is R0 to R2, three rows. The row added at the top lies outside it and must not
        // get in through a range counted by old positions.
        if (c.modifier == VK_SHIFT) {
            EXPECT_TRUE(rows[0]->Selected() && rows[1]->Selected() && rows[2]->Selected());
            EXPECT_EQ(list->SelectionCount(), 3);
        }
        if (!c.editor) continue;
        ASSERT_TRUE(list->Controller()->IsEditing());
        TcxCustomEdit* editor = list->GetInplaceEditor();
        ASSERT_NE(editor, nullptr);
        // The row's place after the handler, one row higher than when it was pressed. The editor
        // has to open within it.
        const RECT row = rows[2]->DisplayRect(false);
        EXPECT_TRUE(editor->Top() >= row.top && editor->Top() + editor->Height() <= row.bottom) << "on the row pressed";
    }
}

// A press on the list takes the keyboard from the open editor, whose post
// sorts the rows again: the rows under the pointer change in the middle of
// the press, which still belongs to the row pressed, and the scroll that
// keeps the edited row in view waits for it.
TEST_F(ControllerTest, AClickThatTakesTheKeyboardFromAnEditorFocusesTheRowPressed)
{
    struct Case {
        const char* what;
        bool multi, scrolled;
        int modifier;
    };
    const Case cases[] = {
        {"a click", false, false, 0},
        {"Shift+click in a multi-select list", true, false, VK_SHIFT},
        {"Ctrl+click in a multi-select list", true, false, VK_CONTROL},
        {"a click on a partly shown row of a scrolled list", false, true, 0},
        {"Shift+click on a partly shown row of a scrolled multi-select list", true, true, VK_SHIFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeList();
        list->OptionsSelection()->SetMultiSelect(c.multi);
        // MakeList has switched editing off. It is switched on again, with the immediate editor
        // still off, so clicks only focus and typing opens the editor.
        list->OptionsData()->SetEditing(true);
        // Nine rows fit from 19, 18 high; the tenth shows its top half.
        list->SetBounds(0, 0, 300, 190);
        std::vector<TcxTreeListNode*> rows;
        for (int i = 0; i < 8; ++i) rows.push_back(AddRow(nullptr, {"R" + std::to_string(i), "r"}));
        a->SetSortOrder(soAscending);
        Pump();
        // N0 C0 C1 N1 R0..R7; scrolled, C1 is on top.
        const int top = c.scrolled ? 2 : 0;
        list->SetTopVisibleIndex(top);
        Pump();
        // Uses a point 4 pixels into the row and not its middle. The tenth row begins at 19 + 162
        // = 181 and the list ends at 190, so its middle would already be outside.
        const auto rowY = [top](int row) { return 19 + 18 * (row - top) + 4; };
        // The pressed row is the edited one's neighbour in both setups: R1 just above R2, or R7
        // just below R6. Scrolled by two, R7 is row 11 and stands in the tenth place, the partly
        // shown one.
        TcxTreeListNode* edited = c.scrolled ? rows[6] : rows[2];
        TcxTreeListNode* pressed = c.scrolled ? rows[7] : rows[1];
        Click(50, rowY(c.scrolled ? 10 : 6));
        ASSERT_EQ(list->FocusedNode(), edited);
        // Sorts first, above the rows in view when scrolled, once posted.
        Type("A");
        // The typed character both opened the editor and became its text, so the value waiting to
        // be posted is "A".
        ASSERT_TRUE(list->Controller()->IsEditing());
        std::vector<TcxTreeListNode*> told;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode*, TcxTreeListNode* to) { told.push_back(to); });
        // Unscrolled, this is row 5, R1. Once "A" is posted it sorts in front of N0 and pushes the
        // rows between down, so row 5 would then be R0.
        const int y = rowY(c.scrolled ? 11 : 5);
        c.modifier ? ClickWith(c.modifier, 50, y) : Click(50, y);
        list->OnFocusedNodeChanged = {};
        TcxTreeListNode* focused = list->FocusedNode();
        EXPECT_EQ(focused, pressed) << (focused ? focused->GetText(0) : "none");
        EXPECT_EQ(told, std::vector<TcxTreeListNode*>{pressed}) << "one move, to the row pressed";
        EXPECT_EQ(edited->GetText(0), "A");
        // N0 was the first row, so the edited one is now in front of it. This sort may take place
        // only after the press has chosen its row.
        EXPECT_EQ(edited->getNextSibling(), n0) << "sorted again once the press is done";
        EXPECT_LE(pressed->DisplayRect(false).bottom, 190) << "then wholly in view";
        if (c.modifier == VK_SHIFT) {
            // At the press the two rows were neighbours and the range held just them. Measured
            // after the sort, it would run from the top of the list and take in the rows between.
            EXPECT_TRUE(pressed->Selected() && edited->Selected() && list->SelectionCount() == 2)
                << "the rows between as shown when pressed";
        }
        if (c.modifier == VK_CONTROL) {
            EXPECT_TRUE(pressed->Selected());
        }
    }
}

// Nodes added to a frozen list are sorted in once it lays out again: a click
// on it meanwhile leaves them where they were put.
TEST_F(ControllerTest, AClickOnAFrozenListLeavesTheSortOfNewRowsToItsThaw)
{
    MakeList();
    a->SetSortOrder(soAscending);
    Pump();
    list->Freeze();
    // Without values it sorts before every row with them.
    TcxTreeListNode* added = list->Add(nullptr, nullptr);
    // The frozen list still shows its last layout, with N0 in the first place, so the click has to
    // focus N0 although a row is waiting to be sorted in front of it.
    Click(50, 19 + 4);
    EXPECT_EQ(list->FocusedNode(), n0);
    // The row was added last, after N1, and the click must not be what sorts it.
    EXPECT_EQ(n1->getNextSibling(), added) << "still where it was put";
    list->UnFreeze();
    Pump();
    EXPECT_EQ(list->TopNode(), added) << "sorted in at the thaw";
}

// A sorting handler may delete the row whose change sorts it among its
// siblings again (a value set, or the post of the editor a press takes the
// keyboard from): the sort leaves that row alone and still reports its end.
TEST_F(ControllerTest, ASortingHandlerMayDeleteTheRowBeingSorted)
{
    struct Case {
        const char* what;
        bool byPress;
        int deleteOn;  // the sort whose handler deletes the row
    };
    // A value set from code sorts once before the deletion. A press that posts an editor sorts
    // twice, first the list and then the row on its own, and the row is deleted in one or the
    // other.
    const Case cases[] = {
        {"a value set on a sorted list", false, 1},
        {"a click that takes the keyboard from an editor, the list's sort", true, 1},
        {"a click that takes the keyboard from an editor, the row's own sort", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeList();
        list->OptionsData()->SetEditing(true);
        std::vector<TcxTreeListNode*> rows;
        for (int i = 0; i < 8; ++i) rows.push_back(AddRow(nullptr, {"R" + std::to_string(i), "r"}));
        a->SetSortOrder(soAscending);
        Pump();
        // N0 C0 C1 N1 R0..R7, 18 high from 19.
        const auto rowY = [](int row) { return 19 + 18 * row + 4; };
        // Opens an editor on R2, row 6, with "A" in it. The press on row 5 further down takes the
        // keyboard away and so posts it.
        if (c.byPress) {
            Click(50, rowY(6));
            ASSERT_EQ(list->FocusedNode(), rows[2]);
            Type("A");
            ASSERT_TRUE(list->Controller()->IsEditing());
        }
        // A separate pointer to the row to delete. It is emptied in the handler, which shows
        // afterwards that the handler got that far.
        TcxTreeListNode* doomed = rows[2];
        int sortings = 0, ends = 0;
        list->OnSorting = TNotifyEvent::FromFunction([&](TObject*) {
            // The pointer is emptied before the deletion starts, so nothing called from inside the
            // deletion can use it again.
            if (++sortings == c.deleteOn) std::exchange(doomed, nullptr)->Delete();
        });
        list->OnAfterSorting = TNotifyEvent::FromFunction([&](TObject*) { ++ends; });
        if (c.byPress) Click(50, rowY(5));
        else rows[2]->SetValue(0, "A");
        list->OnSorting = {};
        list->OnAfterSorting = {};
        Pump();
        EXPECT_EQ(doomed, nullptr) << "the handler ran";
        // A sort that lost its row still has to report its end, or a caller that pairs the two
        // events would wait for good.
        EXPECT_EQ(ends, sortings);
        // R2 is gone and its neighbours have closed up, still in their order.
        EXPECT_EQ(rows[1]->getNextSibling(), rows[3]);
        if (c.byPress) {
            EXPECT_EQ(list->FocusedNode(), rows[1]) << "the row pressed";
        }
    }
}

// A handler that aborts a press that takes the keyboard from an editor
// leaves the edited row posted: it is still sorted among its siblings, and
// the row pressed still brought wholly into view.
TEST_F(ControllerTest, AnAbortedPressStillSortsThePostedRowAndShowsTheFocusedOne)
{
    for (const bool scrolled : {false, true}) {
        SCOPED_TRACE(scrolled ? "a partly shown row of a scrolled list" : "a row in view");
        MakeList();
        list->OptionsData()->SetEditing(true);
        // Nine rows fit from 19, 18 high; the tenth shows its top half.
        list->SetBounds(0, 0, 300, 190);
        std::vector<TcxTreeListNode*> rows;
        for (int i = 0; i < 8; ++i) rows.push_back(AddRow(nullptr, {"R" + std::to_string(i), "r"}));
        a->SetSortOrder(soAscending);
        Pump();
        const int top = scrolled ? 2 : 0;
        list->SetTopVisibleIndex(top);
        Pump();
        const auto rowY = [top](int row) { return 19 + 18 * (row - top) + 4; };
        TcxTreeListNode* edited = scrolled ? rows[6] : rows[2];
        TcxTreeListNode* pressed = scrolled ? rows[7] : rows[1];
        Click(50, rowY(scrolled ? 10 : 6));
        ASSERT_EQ(list->FocusedNode(), edited);
        Type("A");
        ASSERT_TRUE(list->Controller()->IsEditing());
        int told = 0;
        // Abort leaves by an exception, so the code after the event call in the press does not
        // run. The sort and the scroll that were put off until the end of the press must be done
        // all the same.
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode*, TcxTreeListNode*) {
                ++told;
                Abort();
            });
        Click(50, rowY(scrolled ? 11 : 5));
        list->OnFocusedNodeChanged = {};
        // One call, so the press was cut short at its first move of the focus and was not tried
        // again.
        ASSERT_EQ(told, 1);
        EXPECT_EQ(list->FocusedNode(), pressed);
        EXPECT_EQ(edited->GetText(0), "A");
        EXPECT_EQ(edited->getNextSibling(), n0) << "sorted though the press was aborted";
        EXPECT_LE(pressed->DisplayRect(false).bottom, 190) << "wholly in view";
    }
}

// The release of a press whose row went meanwhile (a refresh's tick while
// the button is held) opens no editor on the row that took its place.
TEST_F(ControllerTest, ARowDeletedBetweenPressAndReleaseGetsNoEditor)
{
    // When the pressed row is deleted: not at all, while the button is held, or after the release
    // but before the timer that opens the editor has run out.
    enum Drop { none, beforeRelease, afterRelease };
    struct Case {
        const char* what;
        Drop drop;
        bool immediate;
    };
    const Case cases[] = {
        {"a second click on the focused cell", none, false},
        {"the row dropped before the release, editor on a second click", beforeRelease, false},
        {"the row dropped before the release, immediate editor", beforeRelease, true},
        {"the row dropped before the editor's timer", afterRelease, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeList();
        list->OptionsData()->SetEditing(true);
        list->OptionsBehavior()->SetImmediateEditor(c.immediate);
        std::vector<TcxTreeListNode*> rows;
        for (int i = 0; i < 4; ++i) rows.push_back(AddRow(nullptr, {"R" + std::to_string(i), "r"}));
        Pump();
        // Row 5 is R1, with its middle at 19 + 90 + 9 = 118. After R1 is deleted, R2 stands at
        // this point and is the row that might wrongly get an editor.
        const POINT at{50, 19 + 18 * 5 + 9};
        Click(at.x, at.y);
        ASSERT_EQ(list->FocusedNode(), rows[1]);
        // With the immediate editor on, the first click has already opened one. It is closed here,
        // so all cases go into the second press with R1 focused and no editor.
        if (c.immediate) list->Controller()->EditingController()->HideEdit(true);
        ASSERT_FALSE(list->Controller()->IsEditing());
        Advance(1000);
        // The button is pressed and released in separate steps, with messages pumped between them,
        // so the row can be deleted while the button is down.
        Screen().ButtonDown(At(list, at.x, at.y));
        Pump();
        if (c.drop == beforeRelease) rows[1]->Delete();
        Screen().ButtonUp(At(list, at.x, at.y));
        Pump();
        if (c.drop == afterRelease) rows[1]->Delete();
        // Long enough for the timer to fire that opens the editor on a second click, so a missing
        // editor is not simply one that had yet to come.
        Advance(2000);
        Pump();
        TcxTreeListNode* focused = list->FocusedNode();
        EXPECT_EQ(list->Controller()->IsEditing(), c.drop == none)
            << "editing " << (focused ? focused->GetText(0) : "none");
    }
}

// A focus handler that makes the rows lower leaves the rest of the press
// on the row pressed, though its point lay below the row's new height.
TEST_F(ControllerTest, AFocusHandlerThatMakesTheRowsLowerLeavesThePressOnTheRowPressed)
{
    MakeList();
    list->SetDefaultRowHeight(30);
    std::vector<TcxTreeListNode*> rows;
    for (int i = 0; i < 2; ++i) rows.push_back(AddRow(nullptr, {"R" + std::to_string(i), "r"}));
    Pump();
    std::vector<TcxTreeListNode*> told;
    list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
        [&](TObject*, TcxTreeListNode*, TcxTreeListNode* to) {
            told.push_back(to);
            // Runs in the middle of the press and makes the rows 18 high, which moves R0 up and
            // leaves the pointer below it.
            list->SetDefaultRowHeight(18);
        });
    // Low on R0's row (N0 C0 C1 N1 above it), 30 high until the handler runs.
    Click(50, 19 + 30 * 4 + 25);
    list->OnFocusedNodeChanged = {};
    TcxTreeListNode* focused = list->FocusedNode();
    EXPECT_EQ(focused, rows[0]) << (focused ? focused->GetText(0) : "none");
    EXPECT_EQ(told, std::vector<TcxTreeListNode*>{rows[0]}) << "one move, to the row pressed";
}

// A display-text handler that writes a record of another list (laid out
// for its own row's change) lays that list's row out again at once: only
// a write to the list whose row is being laid out waits.
TEST_F(ControllerTest, AWriteFromAnotherListsDisplayTextHandlerLaysTheRowOutAgain)
{
    MakeList();
    // Has no owner and is held by the pointer here. It is put below the first list on the same
    // form, so both are shown and laid out.
    ObjectPtr<TcxTreeList> other = MakeObject<TcxTreeList>(nullptr);
    other->SetBounds(0, 200, 300, 100);
    other->SetParent(form);
    TcxTreeListColumn* column = other->CreateColumn();
    TcxTreeListNode* row = other->AddChild(nullptr);
    row->SetValue(0, Variant("old"));
    Pump();
    int asked = 0;
    // Counts how often the text of the second list's row is asked for, which happens when that row
    // is laid out.
    column->OnGetDisplayText = TcxTreeListGetDisplayTextEvent::FromFunction(
        [&](TcxTreeListColumn*, TcxTreeListNode* node, std::string&) { asked += node == row; });
    bool written = false;
    // Starts at -1, a value no count can have, so a write that did not happen is not mistaken for
    // one that asked for nothing.
    int askedOnWrite = -1;
    a->OnGetDisplayText = TcxTreeListGetDisplayTextEvent::FromFunction(
        [&](TcxTreeListColumn*, TcxTreeListNode* node, std::string&) {
            // Writes once, and only while N0 is laid out. Later requests for the same text pass
            // by.
            if (node != n0 || std::exchange(written, true)) return;
            // The count is set to zero just before the write and read right after it, still inside
            // the handler. Requests from earlier layouts, or from one that came later, are
            // therefore not counted.
            asked = 0;
            row->SetValue(0, Variant("new"));
            askedOnWrite = asked;
        });
    // The change to N0 lays its row out again, which asks for its text and so sets off the handler
    // above.
    n0->SetValue(0, Variant("N0 again"));
    // Both handlers refer to locals of this test and are taken off before those go.
    a->OnGetDisplayText = {};
    column->OnGetDisplayText = {};
    ASSERT_TRUE(written) << "the row laid out again";
    EXPECT_GT(askedOnWrite, 0) << "the other list's row laid out again for the write";
}
