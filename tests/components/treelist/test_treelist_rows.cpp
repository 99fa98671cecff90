// Rows of the node area: where rows, cells, indents and buttons go, paging
// with a cut last row and a last page filled upward, scrolling by adding
// rows or rebuilding, making a node visible, tree-line flags and grid
// borders of indents, group rows; the cells' selection and button rules,
// grid-line sharing and the preview's height; pooled rows and indents off
// limits to the sanitizer.
#include "tests/components/treelist/tree_list_layout_fixture.h"

#include "platform/system/memory_poison.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// Each test changes the list built by MakeT or MakeTen and then reads the rows through Placed() or
// Row(). Both bring the layout up to date first, so a test needs no Pump of its own before it
// looks at a row.
class RowsTest : public TreeListLayoutTest {
protected:
    TcxTreeListNodesViewInfo* Rows() const { return ViewInfo()->NodesViewInfo(); }
    // The rows after the lazy positioning the painter triggers.
    TcxTreeListNodesViewInfo* Placed()
    {
        // The order matters: pending messages are handled first, then the layout is calculated,
        // and only then are the rows it produced placed. Read through Rows() alone, the rectangles
        // may not be filled in yet.
        Pump();
        list->TreeListViewInfo()->Calculate();
        Rows()->PostViewInfoUpdate();
        return Rows();
    }
    // Lays out anew on every call, so a row pointer kept from an earlier call may by then show
    // another node. A node without a row fails the expectation here, but the test goes on with
    // whatever the pointer holds, so callers that cannot be sure check for null.
    TcxTreeListNodeViewInfo* Row(TcxTreeListNode* node)
    {
        TcxTreeListNodeViewInfo* row = nullptr;
        EXPECT_TRUE(Placed()->FindNodeViewInfo(node, row));
        return row;
    }
    // Ten visible nodes (N0, C0, C1, N1 and six more) in a node area of
    // the given height.
    void MakeTen(int area)
    {
        MakeT();
        list->BeginUpdate();
        for (int i = 0; i < 6; ++i) AddRow(nullptr, {"X" + std::to_string(i), "x"});
        // The column header takes the top 19 pixels, so an area of 100 reaches from y = 19 to y =
        // 119.
        list->SetBounds(0, 0, 300, 19 + area);
        list->EndUpdate();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(list->Nodes()->GetVisibleCount(), 10);
    }
    // Runs to Count and not to VisibleCount, so a last row that is cut off is listed too.
    std::vector<int> RowIndexes()
    {
        std::vector<int> result;
        TcxTreeListNodesViewInfo* rows = Placed();
        for (int i = 0; i < rows->Count; ++i) result.push_back(rows->GetNodeViewInfo(i)->Node->VisibleIndex());
        return result;
    }
};

// RECT is a plain struct without a comparison operator, so EXPECT_EQ cannot take it; Text()
// supplies the readable form for the failure message.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

TEST_F(RowsTest, RowsCellsAndTheButtonOfFixtureT)
{
    MakeT();
    struct Case {
        TcxTreeListNode* node;
        int top, bottom;
    };
    // Rows are 18 pixels high and start below the 19-pixel header: 19, 37, 55, 73, with the last
    // one ending at 91.
    const Case cases[] = {{n0, 19, 37}, {c0, 37, 55}, {c1, 55, 73}, {n1, 73, 91}};
    TcxTreeListNodesViewInfo* rows = Placed();
    ASSERT_EQ(rows->Count, 4);
    EXPECT_EQ(rows->VisibleCount, 4);
    for (int i = 0; i < 4; ++i) {
        TcxTreeListNodeViewInfo* row = rows->GetNodeViewInfo(i);
        EXPECT_EQ(row->Node, cases[i].node);
        EXPECT_EQ(row->ContentRect.top, cases[i].top) << i;
        EXPECT_EQ(row->ContentRect.bottom, cases[i].bottom) << i;
    }
    // One indent of 15 pixels goes before a root node's text and two before a child's, hence 15
    // and 30. The indents are taken out of the first column, whose right edge stays at 100.
    EXPECT_TRUE(SameRect(Row(n0)->GetCell(0)->DisplayRect, RECT{15, 19, 100, 37})) << Text(Row(n0)->GetCell(0)->DisplayRect);
    EXPECT_TRUE(SameRect(Row(c0)->GetCell(0)->DisplayRect, RECT{30, 37, 100, 55})) << Text(Row(c0)->GetCell(0)->DisplayRect);
    // The second column starts at 100 whatever the node's level.
    EXPECT_TRUE(SameRect(Row(n0)->GetCell(1)->DisplayRect, RECT{100, 19, 180, 37}));
    ASSERT_EQ(Row(n0)->GetIndentCount(), 1);
    // The button is 9 by 9 pixels, centred in an indent of 15 by 18: (15 - 9) / 2 = 3 from the
    // left, and 4 below the row's top at 19.
    EXPECT_TRUE(SameRect(Row(n0)->GetIndent(0)->GetButtonRect(), RECT{3, 23, 12, 32}))
        << Text(Row(n0)->GetIndent(0)->GetButtonRect());
    EXPECT_TRUE(Row(n0)->Expanded);
    EXPECT_FALSE(Row(n1)->Expanded);
    EXPECT_TRUE(Row(n1)->HasButton);
    EXPECT_FALSE(Row(c0)->HasButton);
    // A rectangle of all -1 stands for no button.
    EXPECT_TRUE(SameRect(Row(c0)->GetIndent(1)->GetButtonRect(), RECT{-1, -1, -1, -1}));
    // The space below the last row is background.
    EXPECT_EQ(rows->SpaceArea.top, 91);
}

TEST_F(RowsTest, TenNodesInAHundredPixelsGiveSixRowsTheLastCut)
{
    MakeTen(100);
    TcxTreeListNodesViewInfo* rows = Placed();
    // Five rows take 90 of the 100 pixels. The sixth begins at 109 and would need to reach 127,
    // past the area's end at 119, so it counts in Count but not in VisibleCount.
    EXPECT_EQ(rows->Count, 6);
    EXPECT_EQ(rows->VisibleCount, 5);
    EXPECT_EQ(list->GetVisibleCount(), 5) << "the scroll page";
    // The cut row keeps its full height; its rectangle is not clipped to the area.
    EXPECT_EQ(rows->GetNodeViewInfo(5)->ContentRect.bottom, 19 + 6 * 18);
    EXPECT_GE(rows->Capacity(), 32) << "the pool grows in steps of 32";
}

TEST_F(RowsTest, TenNodesInTenRowsAllFit)
{
    // Ten rows need 180 pixels, so this leaves one to spare and no row is cut.
    MakeTen(181);
    TcxTreeListNodesViewInfo* rows = Placed();
    EXPECT_EQ(rows->Count, 10);
    EXPECT_EQ(rows->VisibleCount, 10);
    EXPECT_EQ(list->GetVisibleCount(), list->Nodes()->GetVisibleCount()) << "no vertical scrolling is offered";
}

TEST_F(RowsTest, TheLastPageFillsUpward)
{
    MakeTen(100);
    // With ten nodes and a page of five whole rows the greatest top index is 10 - 5 = 5, so 7 is
    // brought back to 5.
    list->SetTopVisibleIndex(7);
    EXPECT_EQ(list->GetTopVisibleIndex(), 5);
    // Only five rows here, not six: no node follows index 9, and the 10 pixels left over stay
    // empty.
    EXPECT_EQ(RowIndexes(), (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(Placed()->VisibleCount, 5);
}

TEST_F(RowsTest, ScrollingUpAddsRowsScrollingDownRebuilds)
{
    MakeTen(100);
    list->SetTopVisibleIndex(3);
    ASSERT_EQ(RowIndexes(), (std::vector<int>{3, 4, 5, 6, 7, 8}));
    // The object itself is kept, not just its index, because the next check is about identity: the
    // same row object must move down one place.
    TcxTreeListNodeViewInfo* oldTop = Placed()->GetNodeViewInfo(0);
    list->SetTopVisibleIndex(2);
    EXPECT_EQ(Placed()->GetNodeViewInfo(1), oldTop) << "the old rows stay, one is added above";
    EXPECT_EQ(RowIndexes(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    // The kept row must also be placed again, one row height lower, at 37.
    EXPECT_EQ(Placed()->GetNodeViewInfo(1)->ContentRect.top, 19 + 18);
    // Index 4 is still below the limit of 5, so a sixth, cut row is shown. After scrolling down
    // only the nodes and places are checked, not which row objects show them.
    list->SetTopVisibleIndex(4);
    EXPECT_EQ(RowIndexes(), (std::vector<int>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Placed()->GetNodeViewInfo(0)->ContentRect.top, 19);
    EXPECT_EQ(list->Nodes()->TopIndex(), 4);
}

TEST_F(RowsTest, MakingANodeVisibleBelowTheWholeRows)
{
    MakeTen(100);
    int five = 5;
    TcxTreeListNode* fifth = list->Nodes()->GetVisibleNode(five);
    // From top index 0 the whole rows are 0 to 4. Node 5 already has a row, but a cut one, which
    // does not count as visible.
    list->MakeNodeVisible(fifth);
    EXPECT_EQ(list->GetTopVisibleIndex(), 1) << "just below the last whole row: one row down";
    int nine = 9;
    // For node 9 to be the last of five whole rows the top must be 9 - 5 + 1 = 5.
    list->MakeNodeVisible(list->Nodes()->GetVisibleNode(nine));
    EXPECT_EQ(list->GetTopVisibleIndex(), 5) << "further down: the node is the last whole row";
    std::vector<int> indexes = RowIndexes();
    EXPECT_EQ(indexes[static_cast<std::size_t>(Placed()->VisibleCount - 1)], 9);
    list->MakeNodeVisible(n0);
    EXPECT_EQ(list->GetTopVisibleIndex(), 0) << "above: the node becomes the first row";
}

TEST_F(RowsTest, ALevelTwoRowWithRootAndImagesHasFourIndents)
{
    MakeT();
    auto* images = CreateObject<TImageList>(form);
    images->SetSize(16, 16);
    list->SetImages(images);
    TcxTreeListNode* e0 = AddRow(c0, {"E0", "e0"});
    // Without expanding C0 its child would have no row, and Row() would fail.
    c0->SetExpanded(true);
    TcxTreeListNodeViewInfo* row = Row(e0);
    ASSERT_NE(row, nullptr);
    const int w = list->LevelIndentWidth();
    // The 16-pixel images widen an indent from the 15 pixels of the plain fixture to 19.
    ASSERT_EQ(w, 19);
    // Level two gives three level indents, counting the root's, and the node image adds one more:
    // 4 * 19 = 76 pixels before the text.
    ASSERT_EQ(row->GetIndentCount(), 4);
    EXPECT_EQ(row->IndentLeft, row->GetGroup(0)->BandViewInfo->DisplayRect.left + 4 * w);
    EXPECT_EQ(row->GetCell(0)->DisplayRect.left, 4 * w);
    EXPECT_FALSE(row->GetIndent(3)->IsLevel) << "the image indent is the rightmost";
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(row->GetIndent(i)->IsLevel) << i;
    // Each level indent belongs to the node of that level on the path down to the row: the
    // leftmost to the root ancestor, the last one to the row's own node.
    EXPECT_EQ(row->GetIndent(2)->Node, e0);
    EXPECT_EQ(row->GetIndent(0)->Node, n0);
}

TEST_F(RowsTest, OnlyARowWithAStateImageGetsTheStateImageIndent)
{
    MakeT();
    auto* images = CreateObject<TImageList>(form);
    images->SetSize(16, 16);
    ObjectPtr<TBitmap> glyph = MakeObject<TBitmap>();
    glyph->SetSize(16, 16);
    // The list holds a single image, so 0 is its only valid index.
    images->AddMasked(glyph.get(), clNone);
    list->SetStateImages(images);
    c0->SetNodeImageIndex(tlitStateIndex, 0);
    n1->SetNodeImageIndex(tlitStateIndex, 3);  // beyond the list: the indent stays, its image does not
    struct Case {
        TcxTreeListNode* node;
        int indents;
        bool stateImage;
        bool imageValid;
    };
    // Root nodes have one level indent and children two; a state image index adds one. So C0 has 2
    // + 1 = 3 and N1 has 1 + 1 = 2, though N1's index 3 has no image to draw.
    const Case cases[] = {{n0, 1, false, false}, {c0, 3, true, true}, {c1, 2, false, false}, {n1, 2, true, false}};
    const int w = list->LevelIndentWidth();
    for (const Case& c : cases) {
        TcxTreeListNodeViewInfo* row = Row(c.node);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->GetIndentCount(), c.indents) << c.node->GetText(0);
        // The list's own count for a node must agree with the indents its row really got, since
        // the cell's left edge follows from it.
        EXPECT_EQ(list->GetLevelIndentCount(c.node->Level(), true, c.node), c.indents) << c.node->GetText(0);
        EXPECT_EQ(row->IndentLeft, row->GetGroup(0)->BandViewInfo->DisplayRect.left + c.indents * w);
        // The state image indent comes last, right before the text. In a row without one the last
        // indent is an ordinary level indent.
        TcxTreeListIndentViewInfo* last = row->GetIndent(c.indents - 1);
        EXPECT_EQ(last->IsStateImage, c.stateImage) << c.node->GetText(0);
        EXPECT_EQ(!last->IsLevel, c.stateImage) << c.node->GetText(0);
        EXPECT_EQ(last->ImageValid, c.imageValid) << c.node->GetText(0);
    }
    // C0 keeps its state image index; it is the missing list that takes the indent away.
    list->SetStateImages(nullptr);
    EXPECT_EQ(Row(c0)->GetIndentCount(), 2) << "without the list no row has the indent";
}

TEST_F(RowsTest, TreeLineFlags)
{
    MakeT();
    // Gives D0 a row, needed for the last case.
    n1->SetExpanded(true);
    struct Case {
        TcxTreeListNode* node;
        int indent;
        int lines;
    };
    // Each flag is one arm of the line seen from the indent's middle. In a row's own indent the
    // right arm leads to its text; an ancestor's indent only passes a line through while that
    // ancestor has a next sibling.
    const Case cases[] = {
        {n0, 0, tlifRight | tlifDown},          // the first node: no line above its button
        {c0, 0, tlifUp | tlifDown},             // N0 continues below
        {c1, 1, tlifUp | tlifRight},            // the last child: no line below
        {n1, 0, tlifUp | tlifRight},
        {d0, 0, 0},                             // N1 has no next sibling: no line passes
    };
    for (const Case& c : cases) EXPECT_EQ(Row(c.node)->GetIndent(c.indent)->Lines, c.lines);
    // C1's row spans 55 to 73, and as the last child it has only the upper part of the vertical
    // line.
    const RECT vert = Row(c1)->GetIndent(1)->VertLineRect;
    EXPECT_EQ(vert.top, 55);
    EXPECT_LT(vert.bottom, 73) << "the line ends at the row's middle";
    list->OptionsView()->SetTreeLineStyle(tllsNone);
    EXPECT_EQ(Row(c0)->GetIndent(0)->Lines, 0);
}

// The border under an indent depends on the row below: it is drawn where that row has no indent in
// the same position, or where there is no next row.
TEST_F(RowsTest, IndentsGetGridBottomBordersWhereTheNextRowDoesNotContinue)
{
    MakeT();
    list->OptionsView()->SetGridLines(tlglHorz);
    EXPECT_FALSE(Row(n0)->GetIndent(0)->Borders.Contains(bBottom)) << "C0 continues N0's indent";
    EXPECT_FALSE(Row(c1)->GetIndent(0)->Borders.Contains(bBottom));
    EXPECT_TRUE(Row(c1)->GetIndent(1)->Borders.Contains(bBottom)) << "N1 has one indent only";
    EXPECT_TRUE(Row(n1)->GetIndent(0)->Borders.Contains(bBottom)) << "the last row";
    list->OptionsView()->SetGridLines(tlglNone);
    EXPECT_FALSE(Row(n1)->GetIndent(0)->Borders.Contains(bBottom));
}

TEST_F(RowsTest, AGroupRowShowsOneCellAcrossTheRow)
{
    MakeT();
    // A group row needs both the categorized paint style and a categorized column. N0, which has
    // children, becomes a group, while its child C0 stays an ordinary row.
    list->OptionsView()->SetCategorizedColumn(a);
    list->OptionsView()->SetPaintStyle(tlpsCategorized);
    TcxTreeListNodeViewInfo* group = Row(n0);
    EXPECT_TRUE(group->IsGroup);
    EXPECT_FALSE(Row(c0)->IsGroup);
    const RECT cell = group->GroupNodeEdit()->DisplayRect;
    // The cell starts after the indent and runs over both columns, 100 + 80 = 180, instead of
    // ending at the first column's edge.
    EXPECT_EQ(cell.left, group->IndentLeft);
    EXPECT_EQ(cell.right, 180);
    EXPECT_EQ(cell.top, 19);
    EXPECT_EQ(cell.bottom, 37);
}

TEST_F(RowsTest, AutoHeightRowsFollowTheirTallestCell)
{
    MakeT();
    list->OptionsView()->SetCellAutoHeight(true);
    const int plain = Row(n0)->CellsMaxHeight;
    EXPECT_GE(plain, ViewInfo()->DefaultEditHeight()) << "at least the default edit height, not the row height";
    // The count tells how many cells share the greatest height. While it is above one, a single
    // cell can shrink without making the row lower.
    EXPECT_EQ(Row(n0)->CellsMaxHeightCount, 2) << "both cells at that height";
    c0->SetText(1, "one\ntwo\nthree");
    list->LayoutChanged();
    TcxTreeListNodeViewInfo* tall = Row(c0);
    const int three = tall->GetCell(1)->Height();
    // Two more lines than the plain text, each at least 13 pixels high.
    EXPECT_GE(three, plain + 2 * 13);
    EXPECT_EQ(tall->CellsMaxHeight, three);
    EXPECT_EQ(tall->CellsMaxHeightCount, 1);
    EXPECT_EQ(tall->GetCell(0)->DisplayRect.bottom - tall->GetCell(0)->DisplayRect.top, three) << "the row's cells span it";
    EXPECT_EQ(Row(c1)->ContentRect.top, tall->ContentRect.bottom) << "the next row moves down";
    // This cell alone sets the row's height, so going from the tall height back to the plain one
    // changes the row.
    EXPECT_TRUE(tall->GetCell(1)->ChangedHeight(three, plain)) << "shrinking asks for a new layout";
    c0->SetText(1, "c0");
    list->LayoutChanged();
    EXPECT_EQ(Row(c0)->CellsMaxHeight, plain);
}

// ---- cells ----------------------------------------------------------------------------------

TEST_F(RowsTest, SelectionOfCells)
{
    MakeT();
    struct Case {
        bool cellSelect, invertSelect;
        bool selectedA, selectedB;  // A is the focused column
    };
    // On the focused, selected row: no cell is marked with both options off; invert alone marks
    // the whole row; cell select alone marks just the focused cell; both together mark all but the
    // focused cell.
    const Case cases[] = {
        {false, false, false, false},
        {false, true, true, true},
        {true, false, true, false},
        {true, true, false, true},
    };
    list->SetFocus();
    Pump();
    list->SetFocusedColumn(a);
    list->SetFocusedNode(c0);
    c0->SetSelected(true);
    n1->SetSelected(true);
    for (const Case& c : cases) {
        list->OptionsSelection()->SetCellSelect(c.cellSelect);
        list->OptionsSelection()->SetInvertSelect(c.invertSelect);
        list->OptionsSelection()->SetMultiSelect(true);
        // Selected again in each round, so that the expectations do not depend on what changing
        // the options did to the selection.
        c0->SetSelected(true);
        TcxTreeListNodeViewInfo* row = Row(c0);
        ASSERT_TRUE(row->Focused);
        EXPECT_EQ(row->GetCell(0)->GetSelected(), c.selectedA) << c.cellSelect << c.invertSelect;
        EXPECT_EQ(row->GetCell(1)->GetSelected(), c.selectedB) << c.cellSelect << c.invertSelect;
    }
    // Checked under the last case's options, with both on. The comparison is with the row's own
    // flag, so it holds whether or not N1 is still selected.
    TcxTreeListNodeViewInfo* other = Row(n1);
    EXPECT_EQ(other->GetCell(0)->GetSelected(), other->Selected) << "a row without focus: its selection";
    EXPECT_FALSE(Row(n0)->GetCell(0)->GetSelected());
}

TEST_F(RowsTest, EditButtonsOnTheFocusedRowOnly)
{
    MakeT();
    // The view's setting decides for columns that have none of their own: buttons show on the
    // focused row and are hidden on the others.
    list->OptionsView()->SetShowEditButtons(ecsbFocused);
    list->SetFocusedNode(c0);
    EXPECT_EQ(Row(c0)->GetCell(1)->GetButtonTransparency(), ebtNone);
    EXPECT_EQ(Row(n0)->GetCell(1)->GetButtonTransparency(), ebtHideInactive);
    // The column's own setting overrides the view's in both directions: Always shows the button on
    // an unfocused row, and Never hides it even on the focused one.
    b->Options()->SetShowEditButtons(eisbAlways);
    EXPECT_EQ(Row(n0)->GetCell(1)->GetButtonTransparency(), ebtNone);
    b->Options()->SetShowEditButtons(eisbNever);
    EXPECT_EQ(Row(c0)->GetCell(1)->GetButtonTransparency(), ebtHideInactive);
}

TEST_F(RowsTest, CellsShareGridPixels)
{
    MakeT();
    list->OptionsView()->SetGridLines(tlglBoth);
    TcxTreeListEditCellViewInfo* second = Row(n0)->GetCell(1);
    // With vertical grid lines the cell starts on the last pixel of the cell before it, so the two
    // share one line instead of drawing two side by side.
    EXPECT_EQ(second->DisplayRect.left, b->ViewInfo()->XOfs - 1) << "one pixel left of its XOfs";
    EXPECT_TRUE(second->Borders.Contains(bLeft));
    EXPECT_FALSE(second->Borders.Contains(bTop)) << "a first-line cell has no top border";
    // Vertical lines alone are enough for the shift; without any lines the cell starts exactly at
    // its column's offset.
    list->OptionsView()->SetGridLines(tlglVert);
    EXPECT_EQ(Row(n0)->GetCell(1)->DisplayRect.left, b->ViewInfo()->XOfs - 1);
    list->OptionsView()->SetGridLines(tlglNone);
    EXPECT_EQ(Row(n0)->GetCell(1)->DisplayRect.left, b->ViewInfo()->XOfs);
}

TEST_F(RowsTest, PreviewHeights)
{
    MakeT();
    list->Preview()->SetColumn(b);
    list->Preview()->SetVisible(true);
    TcxTreeListNodeViewInfo* row = Row(n0);
    ASSERT_TRUE(row->HasPreview);
    TcxTreeListNodePreviewViewInfo* preview = row->Preview();
    EXPECT_EQ(row->GetRealHeight(), 18 + preview->PreviewHeight);
    EXPECT_EQ(row->CellsOffset, row->Top) << "the preview is below the cells by default";

    // Cut to whole lines of the line height plus the offsets.
    list->Preview()->SetMaxLineCount(3);
    // The fields are set by hand and CheckPreviewHeight is called directly. Calling Row() or
    // Placed() in between could lay out again and replace these values.
    ViewInfo()->PreviewLineHeight = 13;
    preview->PreviewHeight = 80;
    // A line takes 13 + 2 = 15 pixels, so three lines allow 45 and the measured 80 is cut to that.
    // The 30 below is under the limit and stays.
    EXPECT_EQ(preview->CheckPreviewHeight(2), 45);
    preview->PreviewHeight = 30;
    EXPECT_EQ(preview->CheckPreviewHeight(2), 30);
    // Without a line count or a line height the measured height stays.
    list->Preview()->SetMaxLineCount(0);
    ViewInfo()->PreviewLineHeight = 0;
    preview->PreviewHeight = 50;
    EXPECT_EQ(preview->CheckPreviewHeight(2), 50);
    ViewInfo()->PreviewLineHeight = 13;
    // Four lines of 15 would be 60, more than the measured 50, so the expected height is still 50.
    EXPECT_EQ(preview->CheckPreviewHeight(2), std::min(50, 4 * 15));

    list->OnGetNodePreviewHeight = TcxTreeListGetNodePreviewHeightEvent::FromFunction(
        [](TObject*, TcxTreeListNode*, const Variant&, int& height) { height = 0; });
    list->LayoutChanged();
    // The row is fetched again after the new layout, as the earlier pointer may no longer stand
    // for N0.
    row = Row(n0);
    EXPECT_FALSE(row->HasPreview) << "a handler answering 0 hides the preview";
    EXPECT_EQ(row->GetRealHeight(), 18);
    list->OnGetNodePreviewHeight = {};
}

TEST_F(RowsTest, TheFocusRectAndIndicatorKinds)
{
    MakeT();
    list->SetFocusedNode(c0);
    TcxTreeListNodeViewInfo* row = Row(c0);
    const RECT focus = row->GetFocusRect();
    EXPECT_EQ(focus.left, row->CellsArea.left);
    EXPECT_EQ(focus.top, 37);
    EXPECT_EQ(focus.bottom, 55);
    // As with buttons, a rectangle of all -1 means there is none: only the focused row has a focus
    // rectangle.
    EXPECT_TRUE(SameRect(Row(n0)->GetFocusRect(), RECT{-1, -1, -1, -1}));
    EXPECT_EQ(row->GetNodeIndicatorKind(), ikArrow);
    EXPECT_EQ(Row(n0)->GetNodeIndicatorKind(), ikNone);
}


// The top row goes, with its children, inside an update bracket while a row
// below it is focused: closing the bracket settles the focus from a layout
// that must not reach the freed rows.
TEST_F(RowsTest, RowsDeletedFromTheTopInsideAnUpdateLeaveTheLayoutSound)
{
    MakeTen(100);
    n1->SetFocused(true);
    // Lets the layout settle with N0 on top, so that the deletion meets rows that still point to
    // the nodes about to be freed.
    Pump();
    ASSERT_EQ(Rows()->TopNode, n0);
    list->BeginUpdate();
    n0->Delete();
    list->EndUpdate();
    Pump();
    EXPECT_EQ(list->FocusedNode(), n1) << "the focus keeps its row";
    // N0 takes C0 and C1 with it, leaving seven of the ten nodes. N1 moves from index 3 to 0, and
    // six rows show again, the last one cut.
    EXPECT_EQ(RowIndexes(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Placed()->GetNodeViewInfo(0)->Node, n1);
}

// Row and indent objects are pooled and handed out again from node to node;
// in the sanitizer build the ones back in their pool are off limits, with
// the items a row holds, until handed out again.
TEST_F(RowsTest, RowsAndIndentsBackInTheirPoolAreOffLimitsUntilHandedOutAgain)
{
    using quelvo::sys::IsMemoryPoisoned;
    using quelvo::sys::kMemoryPoisoning;
    MakeT();
    TcxTreeListNodesViewInfo* rows = Placed();
    ASSERT_EQ(rows->Count, 4);
    // These pointers are taken before the collapse on purpose: the checks below follow the same
    // objects into the pool and out again.
    TcxTreeListNodeViewInfo* second = rows->GetNodeViewInfo(1);
    TcxTreeListNodeViewInfo* last = rows->GetNodeViewInfo(3);
    TcxTreeListEditCellViewInfo* lastCell = last->GetCell(0);
    ASSERT_EQ(second->GetIndentCount(), 2) << "C0";
    TcxTreeListIndentViewInfo* inner = second->GetIndent(1);
    // Collapsing N0 leaves the rows of N0 and N1. The second row object passes from C0 to N1, and
    // the last two rows go back to the pool.
    n0->SetExpanded(false);
    rows = Placed();
    ASSERT_EQ(rows->Count, 2);
    ASSERT_EQ(rows->GetNodeViewInfo(1), second) << "the row now shows N1";
    EXPECT_FALSE(IsMemoryPoisoned(second));
    EXPECT_EQ(second->GetIndentCount(), 1);
    EXPECT_FALSE(IsMemoryPoisoned(second->GetIndent(0)));
    // Compared with the build constant rather than with true, so the test also holds in a build
    // without the sanitizer, where nothing is ever poisoned.
    EXPECT_EQ(IsMemoryPoisoned(inner), kMemoryPoisoning) << "N1 has one indent only";
    EXPECT_EQ(IsMemoryPoisoned(last), kMemoryPoisoning);
    EXPECT_EQ(IsMemoryPoisoned(lastCell), kMemoryPoisoning) << "with the row go its items";
    n0->SetExpanded(true);
    rows = Placed();
    ASSERT_EQ(rows->Count, 4);
    EXPECT_EQ(rows->GetNodeViewInfo(3), last) << "handed out again before the pool grows";
    // The indent pool works like the row pool: C0 needs two indents again and gets the same second
    // one back.
    EXPECT_EQ(second->GetIndent(1), inner);
    for (const TObject* item : std::vector<const TObject*>{last, lastCell, inner}) EXPECT_FALSE(IsMemoryPoisoned(item));
    EXPECT_EQ(last->Node, n1);
    EXPECT_EQ(inner->Node, c0);
}

using RowPoolDeathTest = RowsTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which is what the alias
// of the fixture is for.
TEST_F(RowPoolDeathTest, APointerKeptIntoAPooledRowOrIndentFailsAsAFreedOne)
{
    // Without poisoning the reads below would simply succeed, and each EXPECT_DEATH would fail.
    if (!quelvo::sys::kMemoryPoisoning) GTEST_SKIP() << "no sanitizer in this build";
    MakeT();
    TcxTreeListNodesViewInfo* rows = Placed();
    TcxTreeListNodeViewInfo* last = rows->GetNodeViewInfo(3);
    TcxTreeListEditCellViewInfo* lastCell = last->GetCell(0);
    TcxTreeListIndentViewInfo* inner = rows->GetNodeViewInfo(1)->GetIndent(1);
    n0->SetExpanded(false);
    ASSERT_EQ(Placed()->Count, 2);
    // The volatile local keeps the read from being optimized away. Each statement dies in a child
    // process, so the test goes on to the next, and the pattern is the error name AddressSanitizer
    // prints for poisoned memory.
    EXPECT_DEATH({ [[maybe_unused]] TcxTreeListNode* volatile node = last->Node; }, "use-after-poison");
    EXPECT_DEATH({ [[maybe_unused]] TcxTreeListNode* volatile node = lastCell->GetNode(); }, "use-after-poison");
    EXPECT_DEATH({ [[maybe_unused]] TcxTreeListNode* volatile node = inner->Node; }, "use-after-poison");
}

} // namespace
