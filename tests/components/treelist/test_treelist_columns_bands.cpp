// Columns and bands of the tree list: the proportional width distribution,
// the two width layers of a column, positions and band rows, which
// neighbours absorb a resize, band widths, the fixed kinds and the visible
// band order.
#include "tests/components/treelist/tree_list_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// ---- distribution ---------------------------------------------------------------------

struct DistributionCase {
    const char* name;
    // Width to share out. It may be less than the minimums need: in the second case three minimums
    // of 90 add up to 270, more than the 200 given, and the items still get 90 each.
    int available;
    std::vector<int> widths;
    int minWidth;
    // May be shorter than widths or empty; an item without an entry counts as not fixed, so most
    // cases can leave the list out.
    std::vector<bool> fixed;
    std::vector<int> expected;
};

// Each case feeds its items to a fresh controller and compares the AutoWidth values it writes
// back. In the third case a plain share of 200 would give the two 50s about 33 each, below their
// minimum of 40, so both are held at 40 and the first item gets the remaining 120.
TEST(TreeListAutoWidth, SharesInProportionHoldingMinimumsAndFixedItems)
{
    const std::vector<DistributionCase> cases = {
        {"exact fit", 300, {100, 100, 100}, 20, {}, {100, 100, 100}},
        {"raised to the minimum sum", 200, {100, 100, 100}, 90, {}, {90, 90, 90}},
        {"two items held at their minimum", 200, {200, 50, 50}, 40, {}, {120, 40, 40}},
        {"growing shares exactly", 301, {100, 100, 100}, 20, {}, {100, 101, 100}},
        {"a fixed last item keeps its width", 400, {100, 100, 100}, 20, {false, false, true}, {150, 150, 100}},
        {"a fixed leading item keeps its width", 400, {100, 100, 100}, 20, {true, false, false}, {100, 150, 150}},
    };
    for (const DistributionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sized once before the loop below, because the controller is handed the address of each
        // element; growing the vector after an Add could move the elements and leave those
        // pointers dangling.
        std::vector<cxtl::TcxAutoWidthItem> items(c.widths.size());
        TcxTreeListAutoWidthController controller;
        controller.Init(c.available, static_cast<int>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i].Width = c.widths[i];
            items[i].MinWidth = c.minWidth;
            // The index check comes first, so a short fixed list is not read past its end.
            items[i].Fixed = i < c.fixed.size() && c.fixed[i];
            controller.Add(&items[i]);
        }
        // Runs after the last Add, since a share depends on all the items together. In the case of
        // 301 over three equal widths the odd pixel goes to the middle item, so the results still
        // add up to 301.
        controller.Calculate();
        std::vector<int> result;
        for (auto& item : items) result.push_back(item.AutoWidth);
        EXPECT_EQ(result, c.expected);
    }
}

// ---- column widths ----------------------------------------------------------------------

using ColumnsTest = TreeListTest;

TEST_F(ColumnsTest, AColumnMakesItselfThePreviewColumnAndStops)
{
    MakeTreeList(2);
    Column(1)->SetIsPreview(true);
    EXPECT_EQ(list->Preview()->Column(), Column(1));
    EXPECT_TRUE(Column(1)->IsPreview());
    // Column 0 is not the preview column, so clearing its flag must not clear the list's preview,
    // which still points at column 1.
    Column(0)->SetIsPreview(false);
    EXPECT_EQ(list->Preview()->Column(), Column(1)) << "another column stopping changes nothing";
    Column(1)->SetIsPreview(false);
    EXPECT_EQ(list->Preview()->Column(), nullptr);
}

TEST_F(ColumnsTest, TheViewOptionsAndThePreviewNameTheirList)
{
    MakeTreeList(1);
    IcxTreeListSubClass* parts[] = {list->OptionsView(), list->Preview()};
    for (IcxTreeListSubClass* part : parts) EXPECT_EQ(part->GetControl(), list);
    // The cast gives the null owner a definite type. With no owner the preview belongs to no list,
    // and the test has to free it itself.
    auto* loose = CreateObject<TcxTreeListPreview>(static_cast<TPersistent*>(nullptr));
    EXPECT_EQ(static_cast<IcxTreeListSubClass*>(loose)->GetControl(), nullptr) << "a preview of no list";
    loose->Free();
}

TEST_F(ColumnsTest, ABandsColumnAtAnIndexTakesTheGivenColumnsSettings)
{
    MakeTreeList(3);
    TcxTreeListBand* band = list->Bands()->Items(0);
    Column(2)->SetWidth(140);
    Column(2)->Caption()->SetText("Source");
    // Copies settings into the column already at index 0 and does not put the source column there:
    // Column(0) is still the one that is read, now with width 140 and the new caption.
    band->SetColumn(0, Column(2));
    EXPECT_EQ(Column(0)->Width(), 140);
    EXPECT_EQ(Column(0)->Caption()->Text(), "Source");
    // A width different from both the 140 copied above and the default 100, so the second copy can
    // be told apart from a leftover value.
    Column(2)->SetWidth(60);
    TcxTreeListColumn* second = band->GetVisibleColumn(1);
    // If the band's second visible column were the source itself, the width check below would pass
    // without any copying.
    ASSERT_NE(second, Column(2));
    band->SetVisibleColumn(1, Column(2));
    EXPECT_EQ(second->Width(), 60);
}

TEST_F(ColumnsTest, MinWidthAndWidthClampEachOther)
{
    MakeTreeList(1);
    TcxTreeListColumn* column = Column(0);
    EXPECT_EQ(column->MinWidth(), 20);
    EXPECT_EQ(column->Width(), 100);
    // Raising the minimum above the current width of 100 lifts the width along with it.
    column->SetMinWidth(150);
    EXPECT_EQ(column->Width(), 150);
    // 30 lies below the minimum of 150, so the width stays at 150; a negative minimum, set next,
    // becomes 0.
    column->SetWidth(30);
    EXPECT_EQ(column->Width(), 150);
    column->SetMinWidth(-5);
    EXPECT_EQ(column->MinWidth(), 0);
}

TEST_F(ColumnsTest, WidthOfAHiddenColumnIsOnlyStoredUntilShown)
{
    MakeTreeList(2);
    TcxTreeListColumn* hidden = Column(1);
    hidden->SetVisible(false);
    Pump();
    EXPECT_EQ(list->GetVisibleColumnCount(), 1);
    int sizeEvents = 0;
    // Attached after the column was hidden, so the counter sees just the effect of setting a width
    // on a hidden column.
    list->OnColumnSizeChanged = TcxTreeListItemChangedEvent::FromFunction([&](TObject*, TObject*) { ++sizeEvents; });
    hidden->SetWidth(170);
    EXPECT_EQ(hidden->Width(), 170);
    EXPECT_EQ(hidden->CurrentWidth(), 170);
    // The stored and current widths already hold 170 while the displayed width stays 0, so code
    // that needs the space a column takes on screen must read DisplayWidth.
    EXPECT_EQ(hidden->DisplayWidth(), 0);
    EXPECT_EQ(sizeEvents, 0);
    hidden->SetVisible(true);
    Pump();
    EXPECT_EQ(list->GetVisibleColumnCount(), 2);
    EXPECT_EQ(hidden->DisplayWidth(), 170);
    // The band has no width of its own and follows its visible columns: 100 for the first plus the
    // stored 170 for the one shown again.
    EXPECT_EQ(list->Bands()->Items(0)->CurrentWidth(), 270);
}

TEST_F(ColumnsTest, AvailableMaxWidthIsUnlimitedInABandThatFollowsItsColumns)
{
    MakeTreeList(2);
    // The band's width is 0 here, so no neighbour has to give way and the answer is a very large
    // constant instead of a real limit.
    EXPECT_EQ(Column(0)->GetAvailableMaxWidth(), 536870911);
    list->Bands()->Items(0)->SetWidth(300);
    Pump();
    // The neighbour after it keeps at least its minimum.
    EXPECT_EQ(Column(0)->GetAvailableMaxWidth(), 300 - 20);
}

// In a band of fixed width, a column that is not last takes its change from
// the columns after it; the last column takes it from all before it.
TEST_F(ColumnsTest, ResizeIsAbsorbedByTheRightNeighbours)
{
    MakeTreeList(3);
    TcxTreeListBand* band = list->Bands()->Items(0);
    // Equal to the sum of three default widths of 100, so fixing the band's width leaves the
    // columns unchanged and the later numbers come from the resizes alone.
    band->SetWidth(300);
    Pump();
    auto widths = [&] {
        return std::vector<int>{Column(0)->CurrentWidth(), Column(1)->CurrentWidth(), Column(2)->CurrentWidth()};
    };
    ASSERT_EQ(widths(), (std::vector<int>{100, 100, 100}));
    // The 50 pixels gained come from column 2, which drops from 100 to 50; column 0 stands before
    // the resized column and keeps its 100.
    Column(1)->SetWidth(150);
    Pump();
    EXPECT_EQ(widths(), (std::vector<int>{100, 150, 50}));
    // Growing the last column to 150 leaves 150 for the other two, which had 100 and 150: 150 *
    // 100 / 250 is 60 and 150 * 150 / 250 is 90.
    Column(2)->SetWidth(150);
    Pump();
    EXPECT_EQ(widths(), (std::vector<int>{60, 90, 150})) << "the two before share 150 in proportion 100:150";
    EXPECT_EQ(band->CurrentWidth(), 300);
}

TEST_F(ColumnsTest, SortingOffKeepsNoSortOrder)
{
    MakeTreeList(1);
    TcxTreeListColumn* column = Column(0);
    column->Options()->SetSorting(false);
    // With sorting switched off the request is dropped, so neither the column nor the list reports
    // a sort order. The same setter works again once the option is back on.
    column->SetSortOrder(soAscending);
    EXPECT_EQ(column->SortOrder(), soNone);
    EXPECT_FALSE(list->Sorted());
    column->Options()->SetSorting(true);
    column->SetSortOrder(soDescending);
    EXPECT_EQ(column->SortOrder(), soDescending);
    EXPECT_TRUE(list->Sorted());
}

// ---- positions and rows -----------------------------------------------------------------

TEST_F(ColumnsTest, SetPositionExInsertingARowPushesTheRowsBelowDown)
{
    MakeTreeList(3);
    Column(0)->Position()->SetPositionEx(0, 0, false, 0);
    Column(1)->Position()->SetPositionEx(0, 0, false, 1);
    // The last argument is the row and the flag asks for a new row there. Column 1 stood in row 1
    // and is pushed down to row 2; without the flag the two columns would share row 1.
    Column(2)->Position()->SetPositionEx(0, 0, true, 1);
    Pump();
    EXPECT_EQ(Column(0)->Position()->RowIndex(), 0);
    EXPECT_EQ(Column(2)->Position()->RowIndex(), 1);
    EXPECT_EQ(Column(1)->Position()->RowIndex(), 2);
    TcxTreeListBand* band = list->Bands()->Items(0);
    EXPECT_EQ(band->Rows()->Count(), 3);
    EXPECT_EQ(band->Rows()->Items(1)->First(), Column(2));
    EXPECT_EQ(list->HeaderLineCount(), 3);
}

TEST_F(ColumnsTest, SetPositionExWithinARowShiftsTheFollowingColumns)
{
    MakeTreeList(3);
    // The same call without the flag joins the existing row 0 at its front, so columns 0 and 1
    // each move one place to the right.
    Column(2)->Position()->SetPositionEx(0, 0, false, 0);
    Pump();
    EXPECT_EQ(list->GetVisibleColumn(0), Column(2));
    EXPECT_EQ(list->GetVisibleColumn(1), Column(0));
    EXPECT_EQ(list->GetVisibleColumn(2), Column(1));
}

TEST_F(ColumnsTest, RowsWithAGapAreRenumberedConsecutively)
{
    MakeTreeList(2);
    // Rows 2 and 5 leave empty rows before and between them. After the layout has run the columns
    // keep their order but sit in rows 0 and 1, so a row index that was set is not sure to be read
    // back unchanged.
    Column(0)->Position()->SetRowIndex(2);
    Column(1)->Position()->SetRowIndex(5);
    Pump();
    EXPECT_EQ(Column(0)->Position()->RowIndex(), 0);
    EXPECT_EQ(Column(1)->Position()->RowIndex(), 1);
    EXPECT_EQ(list->Bands()->Items(0)->Rows()->Count(), 2);
}

TEST_F(ColumnsTest, HeaderSingleLineForcesRowZeroAndOneLine)
{
    MakeTreeList(2);
    Column(1)->Position()->SetRowIndex(1);
    Column(1)->Position()->SetLineCount(3);
    Pump();
    // One line for row 0 plus three for the column in row 1.
    ASSERT_EQ(list->HeaderLineCount(), 4);
    list->OptionsView()->SetHeaderSingleLine(true);
    Pump();
    EXPECT_EQ(Column(1)->Position()->RowIndex(), 0);
    EXPECT_EQ(Column(1)->Position()->LineCount(), 1);
    // Every later change is forced too, and vertical sizing is off.
    Column(0)->Position()->SetRowIndex(3);
    EXPECT_EQ(Column(0)->Position()->RowIndex(), 0);
    // The option allows vertical sizing, yet a single-line header takes precedence and CanSizing
    // still answers false.
    list->OptionsCustomizing()->SetColumnVertSizing(true);
    EXPECT_FALSE(Column(0)->CanSizing(dsdVert));
    list->OptionsView()->SetHeaderSingleLine(false);
    EXPECT_EQ(Column(1)->Position()->RowIndex(), 0) << "turning it off restores nothing";
}

TEST_F(ColumnsTest, SetItemIndexExchangesTheColumnsAndRenumbers)
{
    MakeTreeList(3);
    TcxTreeListColumn* first = Column(0);
    TcxTreeListColumn* last = Column(2);
    // An exchange and not a shift: moving the first column to the end by shifting would leave the
    // middle column at index 0, while here the former last column lands there.
    first->SetItemIndexEx(2);
    EXPECT_EQ(list->GetColumn(2), first);
    EXPECT_EQ(list->GetColumn(0), last);
    EXPECT_EQ(list->GetColumn(0)->ItemIndex(), 0);
    EXPECT_EQ(list->GetColumn(2)->ItemIndex(), 2);
    // The data controller keeps its items in the same order as the columns; if the two drifted
    // apart, an item index would read another column's values.
    EXPECT_EQ(list->DataController()->GetItem(2), list->GetColumn(2));
    // An index past the end of three columns must not add or lose a column.
    Column(0)->SetItemIndexEx(7);
    EXPECT_EQ(list->GetColumnCount(), 3);
}

// ---- life ------------------------------------------------------------------------------

// Columns belong to the tree list's owner, so a form frees them in its own
// order; whatever goes first, nothing freed may be reached afterwards.
TEST_F(ColumnsTest, FreeingTheFormTheListOrAColumnFirstIsSafe)
{
    // Which object is freed before the form. With form there is no earlier step, and the form
    // takes down the list and its columns itself.
    enum class First { form, list, column };
    struct Case {
        const char* name;
        bool parented;
        First first;
    } cases[] = {
        {"form of an unparented list", false, First::form},
        {"form of a parented list", true, First::form},
        {"list, then the form", false, First::list},
        {"a column, then the form", false, First::column},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since the previous round freed the form and cleared both
        // pointers.
        MakeTreeList(3, c.parented);
        MakeInteger(Column(1));
        AddRow(nullptr, {Variant("a"), Variant(2), Variant("x")});
        AddRow(nullptr, {Variant("b"), Variant(1), Variant("y")});
        // From here on the columns are referred to from several places at once: the sort order,
        // the preview, the focused item and, in the parented case, an open editor. Each of these
        // could hold on to a freed column.
        Column(1)->SetSortOrder(soAscending);
        list->Preview()->SetColumn(Column(0));
        list->Items(0)->SetFocused(true);
        list->Controller()->SetFocusedItem(Column(2));
        if (c.parented) {
            list->Controller()->EditingController()->ShowEdit(Column(2));
            Pump();
            ASSERT_NE(list->Controller()->EditingController()->Edit(), nullptr);
        }
        if (c.first == First::list) list->Free();
        if (c.first == First::column) {
            // This is the focused column, so freeing it also tests that the controller lets go of
            // it. Its data item has to go with it, which the two counts confirm.
            Column(2)->Free();
            EXPECT_EQ(list->GetColumnCount(), 2);
            EXPECT_EQ(list->DataController()->GetItemCount(), 2);
        }
        // The pointer may already refer to a freed list, so it is cleared before the form is
        // destroyed.
        list = nullptr;
        form->Free();
        form = nullptr;
    }
}

// ---- display text ------------------------------------------------------------------------

using ColumnDisplayTextTest = TreeListTest;

// The column asks its handler for the text. What an empty answer means depends on the editor's
// value source: a value editor falls back to the value, here "7", while a text editor shows the
// empty text.
TEST_F(ColumnDisplayTextTest, TheHandlerAnswersForEitherValueSourceAndAnEmptyAnswerOfAValueEditorKeepsTheValue)
{
    struct Case {
        const char* name;
        TcxDataEditValueSource source;
        bool handled;
        std::string answer;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"value editor, no handler", evsValue, false, "", "7"},
        {"value editor, handler answers", evsValue, true, "seven", "seven"},
        {"value editor, empty answer keeps the value", evsValue, true, "", "7"},
        {"text editor, no handler", evsText, false, "", "7"},
        {"text editor, handler answers", evsText, true, "seven", "seven"},
        {"text editor, empty answer is shown empty", evsText, true, "", ""},
    };
    MakeTreeList(1);
    MakeInteger(Column(0));
    TcxTreeListNode* node = AddRow(nullptr, {Variant(7)});
    // Gives access to the source field, which the loop switches in place so that one column and
    // one record serve all the cases. The cast is unchecked and relies on the column using the
    // test's own text properties.
    auto* properties = static_cast<TTestTextProperties*>(Column(0)->Properties());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        properties->source = c.source;
        // Read once before the handler is set, so nothing from an earlier
        // read may stand in for the handler's answer.
        Column(0)->OnGetDisplayText = {};
        // The result is dropped on purpose. The read gives any stored text a chance to be filled
        // with "7", which a later handler would then have to replace.
        node->GetText(0);
        // A marker that neither kind of editor passes in, so a handler that was not called is told
        // apart from one called with an empty text.
        std::string seen = "unset";
        if (c.handled)
            Column(0)->OnGetDisplayText = TcxTreeListGetDisplayTextEvent::FromFunction(
                [&](TcxTreeListColumn*, TcxTreeListNode*, std::string& text) {
                    // Keeps the incoming text before it is overwritten by the answer; the check at
                    // the end of the loop needs it.
                    seen = text;
                    text = c.answer;
                });
        EXPECT_EQ(node->GetText(0), c.expected);
        // The same text asked for by record index through the column, so the path through the node
        // and the path through the column cannot drift apart.
        EXPECT_EQ(Column(0)->GetDisplayText(node->RecordIndex()), c.expected);
        // A value editor's handler is asked with an empty text; a text
        // editor's with the display text.
        if (c.handled) {
            EXPECT_EQ(seen, c.source == evsValue ? "" : "7");
        }
    }
    // The last handler holds references to seen and c, which ended with the loop; a text request
    // after this point would otherwise use them.
    Column(0)->OnGetDisplayText = {};
}

TEST_F(ColumnDisplayTextTest, AHandlerThatWritesTheRecordAndAnswersEmptyShowsTheWrittenValue)
{
    MakeTreeList(1);
    TcxTreeListNode* node = AddRow(nullptr, {Variant("old")});
    Column(0)->OnGetDisplayText = TcxTreeListGetDisplayTextEvent::FromFunction(
        [](TcxTreeListColumn*, TcxTreeListNode* row, std::string& text) {
            // Changes the record while its text is being worked out. The empty answer sends the
            // column back to the value, which must be read after the handler has run; a value
            // fetched beforehand would still show "old".
            row->SetValue(0, Variant("new"));
            text.clear();
        });
    EXPECT_EQ(node->GetText(0), "new");
    Column(0)->OnGetDisplayText = {};
}

TEST_F(ColumnDisplayTextTest, AColumnMovedToAnotherListReadsThatList)
{
    MakeTreeList(1);
    // A second list without an owner, held by the smart pointer so that it is released when the
    // test ends.
    ObjectPtr<TcxTreeList> other = MakeObject<TcxTreeList>(nullptr);
    TcxTreeListColumn* column = other->CreateColumn();
    TcxTreeListNode* first = AddRow(nullptr, {Variant("first list")});
    TcxTreeListNode* second = other->AddChild(nullptr);
    second->SetValue(0, Variant("second list"));
    ASSERT_EQ(column->TreeList(), other.get());
    EXPECT_EQ(second->GetText(0), "second list");
    // Detaches the column from the second list. Without a list it has to answer with an empty text
    // and not reach into the list it came from.
    column->SetEditingControl(nullptr);
    EXPECT_EQ(column->TreeList(), nullptr);
    EXPECT_EQ(column->GetDisplayText(0), "");
    // The column joins behind the one already there and gets index 1. Record lookups must now go
    // to this list, so the value written below at index 1 is what it shows.
    column->SetEditingControl(list);
    EXPECT_EQ(column->TreeList(), list);
    ASSERT_EQ(column->ItemIndex(), 1);
    first->SetValue(1, Variant("moved"));
    EXPECT_EQ(first->GetText(1), "moved");
    EXPECT_EQ(column->GetDisplayText(first->RecordIndex()), "moved");
    // Freed by hand while both lists are still alive.
    column->Free();
}

// ---- bands ------------------------------------------------------------------------------

using BandsTest = TreeListTest;

TEST_F(BandsTest, ABandWithoutColumnsIsAHundredWideAndOneWithColumnsFollowsThem)
{
    MakeTreeList(0);
    TcxTreeListBand* empty = list->Bands()->Add();
    Pump();
    EXPECT_EQ(empty->Width(), 0);
    // A Width of 0 means the band has no width of its own; with no columns to follow it falls back
    // to 100.
    EXPECT_EQ(empty->CurrentWidth(), 100);
    TcxTreeListColumn* a = list->CreateColumn(empty);
    TcxTreeListColumn* b = list->CreateColumn(empty);
    // Separate rows are compared, not added: the band becomes 130 wide, where both columns in one
    // row would give 80 + 130 = 210.
    b->Position()->SetRowIndex(1);
    a->SetWidth(80);
    b->SetWidth(130);
    Pump();
    EXPECT_EQ(empty->CurrentWidth(), 130) << "the widest row";
    empty->SetMinWidth(200);
    Pump();
    EXPECT_EQ(empty->CurrentWidth(), 200) << "never below its minimal width";
}

TEST_F(BandsTest, FixedKindMovesToTheEdgeAndHidingResetsIt)
{
    MakeTreeList(0);
    TcxTreeListBand* b0 = list->Bands()->Add();
    TcxTreeListBand* b1 = list->Bands()->Add();
    TcxTreeListBand* b2 = list->Bands()->Add();
    Pump();
    b2->SetFixedKind(tlbfLeft);
    Pump();
    EXPECT_EQ(b2->VisibleIndex(), 0);
    EXPECT_TRUE(b2->IsLeftMost());
    EXPECT_FALSE(b2->CanMoving());
    // The first band of the collection becomes the last one shown, so the visible order is now b2,
    // b1, b0 and differs from the collection order.
    b0->SetFixedKind(tlbfRight);
    Pump();
    EXPECT_EQ(b0->VisibleIndex(), 2);
    EXPECT_EQ(b1->VisibleIndex(), 1);
    EXPECT_EQ(list->GetFixedBandCount(), 2);
    // Hiding drops the fixed kind for good; showing the band again does not bring it back, so it
    // returns as a free band.
    b2->SetVisible(false);
    b2->SetVisible(true);
    Pump();
    EXPECT_EQ(b2->FixedKind(), tlbfNone);
    EXPECT_EQ(b2->VisibleIndex(), 1) << "back in collection order between the free band and the right-fixed one";
    // A hidden band ignores a fixed kind.
    b1->SetVisible(false);
    b1->SetFixedKind(tlbfLeft);
    EXPECT_EQ(b1->FixedKind(), tlbfNone);
}

TEST_F(BandsTest, RefreshBandStatesKeepsFixedBandsOnlyAtTheEdges)
{
    MakeTreeList(0);
    TcxTreeListBand* b0 = list->Bands()->Add();
    TcxTreeListBand* b1 = list->Bands()->Add();
    TcxTreeListBand* b2 = list->Bands()->Add();
    Pump();
    b0->SetFixedKind(tlbfLeft);
    // Only a fixed band at the edge keeps its kind. Both ask for the left edge, b0 wins it, and b1
    // is set back to none during the update.
    b1->SetFixedKind(tlbfLeft);
    Pump();
    // Equal weights go by collection order: b0 stays first, b1 loses its kind.
    EXPECT_EQ(b0->VisibleIndex(), 0);
    EXPECT_EQ(b0->FixedKind(), tlbfLeft);
    EXPECT_EQ(b1->FixedKind(), tlbfNone);
    b1->SetFixedKind(tlbfRight);
    Pump();
    EXPECT_EQ(b1->VisibleIndex(), 2) << "a right-fixed band in the middle of the collection is shown last";
    EXPECT_EQ(b2->VisibleIndex(), 1);
    // A further refresh must leave a settled order alone: b0, b2, b1 stays as it is.
    list->Bands()->RefreshBandStates();
    EXPECT_EQ(b1->VisibleIndex(), 2);
}

TEST_F(BandsTest, VisibleIndexSetterPlacesTheBandWhereTheGetterReadsIt)
{
    MakeTreeList(0);
    TcxTreeListBand* b0 = list->Bands()->Add();
    TcxTreeListBand* b1 = list->Bands()->Add();
    TcxTreeListBand* b2 = list->Bands()->Add();
    Pump();
    // Positions are counted after the move: b0 ends at index 2 and the other two close up, giving
    // b1, b2, b0.
    b0->SetVisibleIndex(2);
    EXPECT_EQ(b0->VisibleIndex(), 2);
    EXPECT_EQ(b1->VisibleIndex(), 0);
    b2->SetFixedKind(tlbfLeft);
    Pump();
    // The order is b2, b1, b0 with b2 fixed on the left. Index 0 is taken by the fixed band, so b0
    // stops at 1 and b1 moves behind it.
    b0->SetVisibleIndex(0);
    EXPECT_EQ(b0->VisibleIndex(), 1) << "not in front of a left-fixed band";
    b2->SetVisibleIndex(2);
    EXPECT_EQ(b2->VisibleIndex(), 0) << "a fixed band does not move";
    // A negative index hides the band instead of placing it.
    b1->SetVisibleIndex(-2);
    EXPECT_FALSE(b1->Visible());
}

TEST_F(BandsTest, WidthOfABandIsClampedAndZeroFollowsTheColumns)
{
    MakeTreeList(2);
    TcxTreeListBand* band = list->Bands()->Items(0);
    int sizeEvents = 0;
    list->OnBandSizeChanged = TcxTreeListItemChangedEvent::FromFunction([&](TObject*, TObject*) { ++sizeEvents; });
    // The columns' minimums are 20 each, which makes 40 the narrowest the band can be. Both
    // corrections belong to one change, so a single size event is expected.
    band->SetWidth(5);
    EXPECT_EQ(band->Width(), 40) << "clamped to MinWidth, then no narrower than the columns' minimums";
    EXPECT_EQ(band->CurrentWidth(), 40);
    EXPECT_EQ(sizeEvents, 1);
    // Zero is not clamped to the minimum, as it means following the columns: two of the default
    // 100 give 200.
    band->SetWidth(0);
    Pump();
    EXPECT_EQ(band->Width(), 0);
    EXPECT_EQ(band->CurrentWidth(), 200);
}

// A band's natural width, as calculated from the rows it rebuilds out of
// its columns: widths written as fields count only once it is calculated.
TEST_F(BandsTest, CalculateBandDisplayWidthFollowsTheRowsItsOwnWidthAndItsMinimum)
{
    MakeTreeList(0);
    TcxTreeListBand* band = list->Bands()->Add();
    TcxTreeListColumn* a = list->CreateColumn(band);
    TcxTreeListColumn* b = list->CreateColumn(band);
    AddRow(nullptr, {"x", "y"});
    Pump();
    struct Case {
        const char* what;
        // A bandWidth of 0 lets the columns decide; rowOfB puts the second column beside the first
        // (0) or below it (1).
        int bandWidth, minWidth, rowOfB;
        bool shown;
        int natural;
    };
    const Case cases[] = {
        {"one row: the sum of its columns", 0, 20, 0, true, 210},
        {"two rows: the widest", 0, 20, 1, true, 130},
        {"a width of its own", 150, 20, 0, true, 150},
        {"never below its minimum", 0, 300, 0, true, 300},
        {"no shown column", 0, 20, 0, false, 100},
    };
    for (const Case& c : cases) {
        a->SetVisible(c.shown);
        b->SetVisible(c.shown);
        b->Position()->SetRowIndex(c.rowOfB);
        Pump();
        // The fields are written after Pump, so the layout run for the visibility and row changes
        // cannot work with them or adjust them before the explicit calculation.
        a->SetWidthField(80);
        b->SetWidthField(130);
        band->SetWidthField(c.bandWidth);
        band->SetMinWidthField(c.minWidth);
        // Rebuilds the rows, then picks the width. With columns of 80 and 130, one row gives 210
        // and two rows give 130; a band width of 150 replaces the sum, and a minimum of 300
        // overrides it.
        band->CalculateBandDisplayWidth();
        EXPECT_EQ(band->NaturalWidth(), c.natural) << c.what;
        EXPECT_EQ(band->VisibleColumnCount(), c.shown ? 2 : 0) << c.what;
        // The layout shows the band that wide, after the left-most indent.
        list->LayoutChanged();
        Pump();
        // The natural width leaves out the indent, so it is added here; code that compares the two
        // widths has to do the same.
        EXPECT_EQ(band->DisplayWidth(), band->IndentWidth() + c.natural) << c.what;
    }
    // Column auto width: the band and its indent fill the view exactly.
    a->SetVisible(true);
    b->SetVisible(true);
    // Sets the minimum explicitly, so this part does not depend on which case ran last.
    band->SetMinWidthField(20);
    list->OptionsView()->SetColumnAutoWidth(true);
    list->LayoutChanged();
    Pump();
    const RECT client = list->GetClientBounds();
    EXPECT_EQ(band->DisplayWidth(), client.right - client.left);
}

TEST_F(BandsTest, ColumnAutoWidthSharesTheClientWidthOverTheBands)
{
    MakeTreeList(0);
    TcxTreeListBand* b0 = list->Bands()->Add();
    TcxTreeListBand* b1 = list->Bands()->Add();
    // One default column in each band gives both the same natural width, so a proportional split
    // must come out equal.
    list->CreateColumn(b0);
    list->CreateColumn(b1);
    list->OptionsView()->SetColumnAutoWidth(true);
    list->LayoutChanged();
    Pump();
    const RECT client = list->GetClientBounds();
    EXPECT_EQ(b0->CurrentWidth() + b1->CurrentWidth(), client.right - client.left);
    // Two equal whole numbers can only add up to an even client width, so this check also relies
    // on the size the fixture gives the list.
    EXPECT_EQ(b0->CurrentWidth(), b1->CurrentWidth());
}

} // namespace
