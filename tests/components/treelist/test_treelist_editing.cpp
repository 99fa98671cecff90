// Editing cells of the tree list on the headless display: where a column's
// cell of a node is, the editor shown over it, posting and discarding its
// value, the keys it hands on, the delayed show after a click, the editor
// following scrolling, and a combo-box cell posting at once.
#include "tests/components/treelist/tree_list_layout_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "components/editors/cxComboBox.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

constexpr int kOutOfSight = 1073741823;
constexpr TColor kEditColor = 0x00FF00; // lime: no cell or header uses it

// Records the keys the editor hands to the list.
class TRecordingController : public TcxTreeListController {
public:
    static TClass StaticClass()
    {
        return DefineClass<TRecordingController, TcxTreeListController>("TRecordingController");
    }
    TClass ClassType() const override { return StaticClass(); }
    void KeyDown(WORD& key, TShiftState shift) override
    {
        keys.push_back(key);
        TcxTreeListController::KeyDown(key, shift);
    }
    static inline std::vector<WORD> keys;
};

class TEditingRecordingTreeList : public TcxTreeList {
public:
    static TClass StaticClass() { return DefineClass<TEditingRecordingTreeList, TcxTreeList>("TRecordingTreeList"); }
    TClass ClassType() const override { return StaticClass(); }
    TClass GetControllerClass() override { return TRecordingController::StaticClass(); }
};

// A column whose cells take the properties the test names instead of
// their own.
class TSwappedColumn : public TcxTreeListColumn {
public:
    static TClass StaticClass() { return DefineClass<TSwappedColumn, TcxTreeListColumn>("TSwappedColumn"); }
    TClass ClassType() const override { return StaticClass(); }
    TcxCustomEditProperties* DoGetEditProperties(void* data) override
    {
        return swapped ? swapped : TcxTreeListColumn::DoGetEditProperties(data);
    }
    static inline TcxCustomEditProperties* swapped = nullptr;
};

// Expanding or collapsing posts an open editor first and waits for it.
class TPostingTreeList : public TcxTreeList {
public:
    static TClass StaticClass() { return DefineClass<TPostingTreeList, TcxTreeList>("TPostingTreeList"); }
    TClass ClassType() const override { return StaticClass(); }
    bool SkipCancelOperation() override { return false; }
    TClass GetTreeListColumnClass() override { return TSwappedColumn::StaticClass(); }
};

class EditingTest : public TreeListLayoutTest {
protected:
    void TearDown() override
    {
        if (list) {
            list->OnEditing = {};
            list->OnEdited = {};
            list->OnInitEdit = {};
        }
        TTestTextProperties::rejected.clear();
        TRecordingController::keys.clear();
        TSwappedColumn::swapped = nullptr;
        TreeListLayoutTest::TearDown();
    }
    TcxTreeListController* Controller() const { return static_cast<TcxTreeListController*>(list->Controller()); }
    TcxEditingController* Editing() const { return list->Controller()->EditingController(); }
    TcxCustomEdit* Edit() const { return Editing()->Edit(); }
    // Fixture T, focused, with the editors painted lime; no editor yet.
    void Prepare()
    {
        MakeT();
        list->OptionsBehavior()->SetImmediateEditor(false);
        list->OnInitEdit = TcxecInitEditEvent::FromFunction(
            [](TObject*, TObject*, TcxCustomEdit* edit) { edit->Style()->SetColor(kEditColor); });
        list->SetFocus();
        Pump();
    }
    void Focus(TcxTreeListNode* node, TcxTreeListColumn* column)
    {
        list->SetFocusedNode(node);
        list->SetFocusedColumn(column);
        Pump();
    }
    // Fixture T with "zz" typed into n0's editor in column a; whether it is editing.
    bool TypedIntoN0()
    {
        Prepare();
        list->OptionsBehavior()->SetImmediateEditor(true);
        Focus(n0, a);
        Screen().TypeText("zz");
        Pump();
        return Editing()->IsEditing();
    }
    // The editor opened on c0 and "z" typed, the value-changed handler
    // deleting the focused row: the focus goes to c1.
    void TypeWhileAChangeHandlerDeletesTheRow()
    {
        list->OptionsBehavior()->SetAlwaysShowEditor(true);
        list->OptionsBehavior()->SetImmediateEditor(true);
        Focus(c0, a);
        ASSERT_TRUE(Editing()->IsEditing());
        bool armed = true;
        list->OnEditValueChanged = TcxecItemEvent::FromFunction([&](TObject*, TObject*) {
            if (std::exchange(armed, false)) list->FocusedNode()->Delete();
        });
        Screen().TypeText("z");
        Pump();
        list->OnEditValueChanged = {};
        ASSERT_FALSE(armed) << "the handler ran";
        ASSERT_EQ(list->FocusedNode(), c1);
    }
    // Rows take their positions lazily, before a paint or an editor shows.
    void Place()
    {
        Pump();
        Controller()->BeforeShowEdit();
    }
    TcxTreeListEditCellViewInfo* Cell(TcxTreeListNode* node, TcxTreeListColumn* column)
    {
        return Controller()->GetCellFromViewInfoEx(column, node);
    }
    std::string Value(TcxTreeListNode* node, TcxTreeListColumn* column) const
    {
        return VarToStr(node->GetValue(column->ItemIndex()));
    }
    std::uint32_t Pixel(int x, int y) { return Screen().ClientPixel(list->Handle(), x, y); }
    bool Lime(int x, int y) { return Pixel(x, y) == static_cast<std::uint32_t>(kEditColor); }
    // Lime pixels along the middle of each row of the node area.
    int LimeInRows()
    {
        int n = 0;
        for (int y = 28; y < 200; y += 18)
            for (int x = 0; x < 300; ++x) n += Lime(x, y);
        return n;
    }
    static POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // The editor stands exactly on the cell's edit rectangle.
    void ExpectOver(TcxTreeListNode* node, TcxTreeListColumn* column)
    {
        TcxTreeListEditCellViewInfo* cell = Cell(node, column);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(Edit(), nullptr);
        const RECT r = cell->EditRect;
        EXPECT_FALSE(IsRectEmpty(&r));
        EXPECT_EQ(Edit()->Left(), r.left);
        EXPECT_EQ(Edit()->Top(), r.top);
        EXPECT_EQ(Edit()->Width(), r.right - r.left);
        EXPECT_EQ(Edit()->Height(), r.bottom - r.top);
        EXPECT_TRUE(Edit()->Visible());
        const POINT m = Middle(r);
        EXPECT_TRUE(Lime(m.x, m.y)) << "the editor shows on the cell at " << m.x << "," << m.y;
    }
};

// ---- cell look-up ------------------------------------------------------------------------

TEST_F(EditingTest, ACellIsFoundByColumnAndNodeOnlyWhileItsRowIsInView)
{
    MakeT();
    struct Case {
        const char* what;
        TcxTreeListColumn* column;
        TcxTreeListNode* node;
        RECT rect; // left < 0: no cell
    };
    const Case cases[] = {
        {"A of N0", a, n0, {15, 19, 100, 37}},
        {"A of C0", a, c0, {30, 37, 100, 55}},
        {"B of C1", b, c1, {100, 55, 180, 73}},
        {"a child of a collapsed node", a, d0, {-1, 0, 0, 0}},
        {"no column", nullptr, n0, {-1, 0, 0, 0}},
        {"no node", a, nullptr, {-1, 0, 0, 0}},
    };
    Place();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TcxTreeListEditCellViewInfo* cell = Cell(c.node, c.column);
        if (c.rect.left < 0) {
            EXPECT_EQ(cell, nullptr);
            continue;
        }
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetNode(), c.node);
        EXPECT_EQ(cell->GetColumn(), c.column);
        EXPECT_EQ(cell->DisplayRect.left, c.rect.left);
        EXPECT_EQ(cell->DisplayRect.top, c.rect.top);
        EXPECT_EQ(cell->DisplayRect.right, c.rect.right);
        EXPECT_EQ(cell->DisplayRect.bottom, c.rect.bottom);
    }

    list->SetBounds(0, 0, 300, 19 + 36); // two rows
    list->SetTopVisibleIndex(2);
    Place();
    EXPECT_EQ(Cell(n0, a), nullptr) << "scrolled out of view";
    ASSERT_NE(Cell(c1, a), nullptr);
    EXPECT_EQ(Cell(c1, a)->DisplayRect.top, 19);

    b->SetVisible(false);
    Place();
    EXPECT_EQ(Cell(c1, b), nullptr) << "a hidden column has no cell";
}

TEST_F(EditingTest, TheFocusedCellIsTheFocusedNodesCellButNeverThePreview)
{
    Prepare();
    Focus(c0, a);
    EXPECT_EQ(Controller()->GetFocusedCellViewInfo(a), Cell(c0, a));
    EXPECT_EQ(Controller()->GetFocusedCellViewInfo(b), Cell(c0, b));
    EXPECT_EQ(Controller()->GetFocusedCellViewInfo(nullptr), nullptr);

    list->Preview()->SetColumn(b);
    list->Preview()->SetVisible(true);
    Pump();
    TcxTreeListNodeViewInfo* row = nullptr;
    ASSERT_TRUE(list->TreeListViewInfo()->NodesViewInfo()->FindNodeViewInfo(c0, row));
    ASSERT_TRUE(row->HasPreview);
    EXPECT_EQ(Controller()->GetCellFromViewInfo(b, row), row->Preview()) << "the preview column's cell is the preview";
    EXPECT_EQ(Controller()->GetFocusedCellViewInfo(b), nullptr) << "the preview is not edited";
    EXPECT_EQ(Controller()->GetFocusedCellViewInfo(a), Cell(c0, a));
}

// ---- showing, posting, discarding --------------------------------------------------------

TEST_F(EditingTest, TheEditorAppearsOnTheCellAndEnterPostsItsValue)
{
    Prepare();
    Focus(c0, a);
    std::vector<TObject*> edited;
    list->OnEdited = TcxecItemEvent::FromFunction([&edited](TObject*, TObject* item) { edited.push_back(item); });
    Editing()->ShowEdit(a);
    Pump();
    ExpectOver(c0, a);
    EXPECT_EQ(Edit()->Parent(), list);
    EXPECT_EQ(Editing()->EditingItem(), a);
    auto* edit = As<TTestEdit>(Edit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text, "C0");
    EXPECT_TRUE(edit->allSelected) << "the value is selected so that typing replaces it";

    Screen().TypeText("zz");
    Pump();
    EXPECT_EQ(Value(c0, a), "C0") << "nothing reaches the node while editing";
    Key(VK_RETURN);
    Pump();
    EXPECT_EQ(Value(c0, a), "zz");
    EXPECT_EQ(Edit(), nullptr);
    EXPECT_EQ(Editing()->EditingItem(), nullptr);
    EXPECT_FALSE(edit->Visible()) << "the editor stays cached, hidden";
    EXPECT_TRUE(list->Focused()) << "the focus is back on the list";
    EXPECT_EQ(edited, std::vector<TObject*>{a});
    EXPECT_EQ(LimeInRows(), 0);

    Editing()->ShowEdit(a);
    Pump();
    EXPECT_EQ(Edit(), edit) << "the same properties reuse their editor";
}

// The list's own editing operations drive the focused cell's editor.
// An editor kept open by AlwaysShowEditor across focus changes (no editing
// event assigned) stands on the focused node: with none focused it closes,
// and what was typed stays with its row.
TEST_F(EditingTest, AnAlwaysShownEditorClosesWhenNoNodeIsFocused)
{
    const struct {
        const char* what;
        std::function<void(TcxTreeList*, TcxTreeListNode*)> unfocus;
        const char* typed;
    } cases[] = {
        {"SetFocused(false)", [](TcxTreeList*, TcxTreeListNode* n) { n->SetFocused(false); }, ""},
        {"SetFocusedNode(none)", [](TcxTreeList* l, TcxTreeListNode*) { l->SetFocusedNode(nullptr); }, ""},
        {"typed, then SetFocused(false)", [](TcxTreeList*, TcxTreeListNode* n) { n->SetFocused(false); }, "zz"},
        {"typed, then SetFocusedNode(none)", [](TcxTreeList* l, TcxTreeListNode*) { l->SetFocusedNode(nullptr); },
         "zz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        list->OnInitEdit = {};
        list->OptionsBehavior()->SetAlwaysShowEditor(true);
        Focus(c0, a);
        ASSERT_NE(Edit(), nullptr);
        Screen().TypeText(c.typed);
        Pump();
        EXPECT_NO_THROW(c.unfocus(list, c0));
        Pump();
        EXPECT_EQ(list->FocusedNode(), nullptr);
        EXPECT_FALSE(Editing()->IsEditing());
        EXPECT_EQ(list->GetInplaceEditor(), nullptr);
        EXPECT_EQ(Value(c0, a), *c.typed ? c.typed : "C0");
        c1->SetFocused(true);
        Pump();
        EXPECT_NE(Edit(), nullptr) << "a focused node gets the editor again";
    }
}

// Inside an update whose deletions wait to settle the focus, a program that
// takes the focus away takes the editor on it too, keeping what was typed.
TEST_F(EditingTest, TakingTheFocusAwayInsideAnUpdateClosesTheEditorAtOnce)
{
    Prepare();
    Focus(c0, a);
    list->ShowEdit();
    Pump();
    ASSERT_NE(Edit(), nullptr);
    Screen().TypeText("zz");
    Pump();
    list->BeginUpdate();
    c1->Delete();
    list->SetFocusedNode(nullptr);
    EXPECT_FALSE(Editing()->IsEditing());
    EXPECT_EQ(list->FocusedNode(), nullptr);
    list->EndUpdate();
    Pump();
    EXPECT_EQ(list->FocusedNode(), nullptr);
    EXPECT_EQ(Value(c0, a), "zz");
}

// Inside an update, DeleteSelection takes the focused D0 (the last record)
// with C0 and an added node renumbers the records left, yet the focused row
// names D0's old record until the update ends. N0 focused meanwhile, out of
// view: an editor demanded for it (AlwaysShowEditor as its column is
// focused, or ShowEdit) read that record, one past the end; it waits for
// the update's end and opens on N0 with N0's value.
TEST_F(EditingTest, AnEditorDemandedWhileDeletionsSettleWaitsForTheUpdatesEnd)
{
    for (const bool byColumn : {true, false}) {
        SCOPED_TRACE(byColumn ? "a column focused" : "ShowEdit");
        Prepare();
        list->OptionsSelection()->SetMultiSelect(true);
        list->OptionsBehavior()->SetAlwaysShowEditor(true);
        n1->SetExpanded(true);
        list->SetHeight(60); // two rows: N0 leaves the view as D0 is focused
        Focus(d0, a);
        list->BeginUpdate();
        c0->SetSelected(true);
        list->DeleteSelection();
        list->AddChild(n0);
        list->SetFocusedNode(n0);
        if (byColumn) EXPECT_NO_THROW(list->SetFocusedColumn(b));
        else EXPECT_NO_THROW(list->ShowEdit());
        EXPECT_FALSE(Editing()->IsEditing()) << "no record to stand on yet";
        list->EndUpdate();
        Pump();
        EXPECT_EQ(list->FocusedNode(), n0);
        TcxTreeListColumn* column = list->FocusedColumn();
        ExpectOver(n0, column);
        if (Edit()) {
            EXPECT_EQ(VarToStr(Edit()->EditValue()), Value(n0, column));
        }
    }
}

// ShowEdit while deletions settle is a request for the focused node: its
// editor opens as the update ends, unless the program dismisses it or
// moves the focus first.
TEST_F(EditingTest, AnEditorAskedForWhileDeletionsSettleOpensAsTheUpdateEnds)
{
    const struct {
        const char* what;
        std::function<void()> after;
        bool opens;
    } cases[] = {
        {"nothing after", {}, true},
        {"HideEdit after", [this] { list->HideEdit(); }, false},
        {"CancelEdit after", [this] { list->CancelEdit(); }, false},
        {"the focus taken away", [this] { list->SetFocusedNode(nullptr); }, false},
        {"another node focused", [this] { list->SetFocusedNode(n0); }, false},
        {"the node deleted", [this] { c1->Delete(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        Focus(c1, a);
        list->BeginUpdate();
        c0->Delete();
        EXPECT_NO_THROW(list->ShowEdit());
        EXPECT_FALSE(Editing()->IsEditing()) << "no record to stand on yet";
        if (c.after) c.after();
        list->EndUpdate();
        Pump();
        EXPECT_EQ(Editing()->IsEditing(), c.opens);
        if (c.opens) {
            EXPECT_EQ(list->FocusedNode(), c1);
            ExpectOver(c1, a);
            EXPECT_EQ(VarToStr(Edit()->EditValue()), "C1");
        }
    }
}

// The children of the focused node go before it: the editor AlwaysShowEditor
// keeps on it goes with the node all the same, though the focus came to the
// node inside the update and is told only when the update ends.
TEST_F(EditingTest, AnAlwaysShownEditorGoesWithItsNodeThoughItsChildrenGoFirst)
{
    const struct {
        const char* what;
        bool inside;  // the focus comes to the node inside the update
        std::function<void(TcxTreeList*, TcxTreeListNode*)> remove;
    } cases[] = {
        {"focused inside, Delete", true, [](TcxTreeList*, TcxTreeListNode* n) { n->Delete(); }},
        {"focused inside, DeleteSelection", true, [](TcxTreeList* l, TcxTreeListNode*) { l->DeleteSelection(); }},
        {"focused before, Delete", false, [](TcxTreeList*, TcxTreeListNode* n) { n->Delete(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        list->OptionsBehavior()->SetAlwaysShowEditor(true);
        Focus(c.inside ? n1 : n0, a);
        list->BeginUpdate();
        if (c.inside) list->SetFocusedNode(n0);
        ASSERT_TRUE(Editing()->IsEditing());
        c.remove(list, n0);
        EXPECT_EQ(list->FocusedNode(), nullptr);
        EXPECT_FALSE(Editing()->IsEditing()) << "an editor on no focused node";
        list->EndUpdate();
        Pump();
        EXPECT_EQ(list->FocusedNode(), n1) << "the node now at the focused position";
        ExpectOver(n1, a);
        EXPECT_EQ(Value(n1, a), "N1");
    }
}

// A focus given and taken away again inside an update is told only when
// the update ends: the editor AlwaysShowEditor opened on the node closes
// at once all the same, though no node was focused before the update.
TEST_F(EditingTest, AnEditorOpenedInsideAnUpdateClosesWhenTheFocusIsTakenAway)
{
    const struct {
        const char* what;
        std::function<void(TcxTreeList*, TcxTreeListNode*)> unfocus;
    } ways[] = {
        {"SetFocusedNode(none)", [](TcxTreeList* l, TcxTreeListNode*) { l->SetFocusedNode(nullptr); }},
        {"SetFocused(false)", [](TcxTreeList*, TcxTreeListNode* n) { n->SetFocused(false); }},
    };
    for (const auto& way : ways)
        for (const bool frozen : {false, true}) {
            SCOPED_TRACE(std::string(way.what) + (frozen ? ", frozen" : ""));
            Prepare();
            list->OptionsBehavior()->SetAlwaysShowEditor(true);
            list->SetFocusedNode(nullptr);
            Pump();
            if (frozen) list->Freeze();
            list->BeginUpdate();
            list->SetFocusedNode(n1);
            ASSERT_TRUE(Editing()->IsEditing());
            way.unfocus(list, n1);
            EXPECT_EQ(list->FocusedNode(), nullptr);
            EXPECT_FALSE(Editing()->IsEditing()) << "an editor on no focused node";
            list->EndUpdate();
            if (frozen) list->UnFreeze();
            Pump();
            EXPECT_EQ(list->FocusedNode(), nullptr);
            EXPECT_FALSE(Editing()->IsEditing());
            EXPECT_EQ(Value(n1, a), "N1");
        }
}

// A frozen list keeps the rows of its last layout, deleted nodes' among
// them, until it lays out again: an editor demanded meanwhile reads none.
TEST_F(EditingTest, AnEditorDemandedInAFrozenListReadsNoRowOfADeletedNode)
{
    Prepare();
    list->OptionsBehavior()->SetAlwaysShowEditor(true);
    Focus(c1, a);
    a->SetSortOrder(soDescending);
    list->Freeze();
    list->DeleteSelection();
    list->SetFocusedNode(n0);
    EXPECT_EQ(list->FocusedNode(), n0);
    list->UnFreeze();
    Pump();
    EXPECT_EQ(list->FocusedNode(), n0);
    ExpectOver(n0, a);
}

// Rows deleted inside an update keep the top row where it was, and a node
// focused after them far below is scrolled into view; the update's end
// put the old top row back, out of view went the focused node and the
// editor AlwaysShowEditor keeps on it had no cell to stand on.
TEST_F(EditingTest, AnAlwaysShownEditorFollowsAFocusScrolledIntoViewAfterDeletions)
{
    const struct {
        const char* what;
        bool frozen;
        bool update;
    } cases[] = {{"frozen, an update", true, true}, {"frozen", true, false}, {"an update", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        list->OptionsBehavior()->SetAlwaysShowEditor(true);
        std::vector<TcxTreeListNode*> rows;
        for (int i = 0; i < 30; ++i) rows.push_back(list->AddChild(nullptr));
        Focus(n0, a);
        ASSERT_TRUE(Editing()->IsEditing());
        if (c.frozen) list->Freeze();
        if (c.update) list->BeginUpdate();
        c0->Delete();
        list->AddChild(nullptr);
        list->SetFocusedNode(rows[25]);
        if (c.update) list->EndUpdate();
        if (c.frozen) list->UnFreeze();
        Pump();
        EXPECT_EQ(list->FocusedNode(), rows[25]);
        ExpectOver(rows[25], a);
    }
}

TEST_F(EditingTest, TheListShowsHidesAndCancelsTheFocusedCellsEditor)
{
    struct Case {
        const char* what;
        std::function<void(TcxTreeList*)> end;
        const char* value;
    };
    const Case cases[] = {
        {"HideEdit posts", [](TcxTreeList* l) { l->HideEdit(); }, "zz"},
        {"CancelEdit discards", [](TcxTreeList* l) { l->CancelEdit(); }, "C0"},
        {"Clear ends the edit", [](TcxTreeList* l) { l->Clear(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        Focus(c0, b);
        EXPECT_EQ(list->GetInplaceEditor(), nullptr);
        EXPECT_EQ(list->GetInplaceColumnIndex(), -1);
        Focus(c0, a);
        list->ShowEdit();
        Pump();
        ExpectOver(c0, a);
        EXPECT_EQ(list->GetInplaceEditor(), Edit());
        EXPECT_EQ(list->GetInplaceColumnIndex(), a->ItemIndex());
        EXPECT_TRUE(list->IsNodeEdited());
        EXPECT_FALSE(list->IsNodeInserted());
        Screen().TypeText("zz");
        Pump();
        c.end(list);
        Pump();
        EXPECT_FALSE(list->IsNodeEdited()) << "the node's record is posted or cancelled with its editor";
        EXPECT_EQ(list->GetInplaceEditor(), nullptr);
        EXPECT_EQ(list->GetInplaceColumnIndex(), -1);
        EXPECT_EQ(Editing()->EditingItem(), nullptr);
        EXPECT_EQ(LimeInRows(), 0) << "no editor is left on the rows";
        if (c.value)
            EXPECT_EQ(Value(c0, a), c.value);
        else
            EXPECT_EQ(list->Count(), 0);
    }
}

TEST_F(EditingTest, AKeyOrAClickShowsTheEditorOfTheFocusedCell)
{
    Prepare();
    Focus(c1, b);
    list->ShowEditByKey('q');
    Pump();
    ExpectOver(c1, b);
    list->CancelEdit();
    Pump();
    const RECT r = list->GetEditRect(c1, b);
    list->ShowEditByMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2, TShiftState{ssLeft});
    Pump();
    ExpectOver(c1, b);

    list->OptionsData()->SetEditing(false);
    list->CancelEdit();
    list->ShowEdit();
    Pump();
    EXPECT_EQ(list->GetInplaceEditor(), nullptr) << "a list that may not be edited shows no editor";
}

TEST_F(EditingTest, CellRectanglesAndTheNodeAtAPointAreThoseOfTheView)
{
    MakeT();
    Place();
    const RECT cell = list->CellRect(c1, b);
    EXPECT_EQ(cell.left, 100);
    EXPECT_EQ(cell.top, 55);
    EXPECT_EQ(cell.right, 180);
    EXPECT_EQ(cell.bottom, 73);
    const RECT edit = list->GetEditRect(c1, b);
    EXPECT_FALSE(IsRectEmpty(&edit));
    RECT inside{};
    EXPECT_TRUE(IntersectRect(&inside, &edit, &cell) && EqualRect(&inside, &edit)) << "the edit area lies in the cell";
    const RECT hidden = list->CellRect(d0, a);
    EXPECT_TRUE(IsRectEmpty(&hidden)) << "a collapsed child has no cell";
    EXPECT_EQ(list->GetNodeAt(120, 64), c1);
    EXPECT_EQ(list->GetNodeAt(20, 28), n0);
    EXPECT_EQ(list->GetNodeAt(20, 5), nullptr) << "the header is no node";
    EXPECT_EQ(list->GetNodeAt(20, 190), nullptr) << "below the last row";
    EXPECT_FALSE(list->IsUpdating());
}

TEST_F(EditingTest, SettingAColumnsSortOrderSortsAsAHeaderClickWould)
{
    MakeT();
    list->SetColumnSortOrder(a, soDescending, TShiftState{});
    EXPECT_EQ(a->SortOrder(), soDescending);
    EXPECT_EQ(list->Items(0), n1);
    list->OptionsBehavior()->SetMultiSort(true);
    list->SetColumnSortOrder(b, soAscending, TShiftState{ssShift});
    EXPECT_EQ(a->SortOrder(), soDescending) << "Shift adds a column";
    EXPECT_EQ(b->SortOrder(), soAscending);
    list->SetColumnSortOrder(a, soAscending, TShiftState{ssCtrl});
    EXPECT_EQ(a->SortOrder(), soNone) << "Ctrl removes it";
    list->SetColumnSortOrder(b, soDescending, TShiftState{});
    EXPECT_EQ(list->GetSortedColumnCount(), 1);
}

TEST_F(EditingTest, EscapeDiscardsAndOnlyAnUnmodifiedEscapeReachesTheForm)
{
    struct Case {
        const char* typed;
        bool reachesForm;
    };
    const Case cases[] = {{"", true}, {"q", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.typed ? "modified" : "unmodified");
        Prepare();
        Focus(c0, a);
        auto* cancel = Add<visualtest::TTestButton>(form, "Cancel", 320, 250, 60, 20);
        cancel->isCancel = true;
        cancel->modalResult = mrCancel;
        form->SetModalResult(mrNone);
        Editing()->ShowEdit(a);
        Pump();
        ASSERT_NE(Edit(), nullptr);
        Screen().TypeText(c.typed);
        Pump();
        Key(VK_ESCAPE);
        Pump();
        EXPECT_EQ(Edit(), nullptr);
        EXPECT_EQ(Value(c0, a), "C0");
        EXPECT_EQ(form->ModalResult() == mrCancel, c.reachesForm);
        form->SetModalResult(mrNone);
    }
}

TEST_F(EditingTest, AnEditorIsRefusedByTheItemOrTheEditingEvent)
{
    struct Case {
        const char* what;
        std::function<void()> refuse;
    };
    const Case cases[] = {
        {"OnEditing",
         [this] {
             list->OnEditing = TcxecEditingEvent::FromFunction([](TObject*, TObject*, bool& allow) { allow = false; });
         }},
        {"column not editable", [this] { a->Options()->SetEditing(false); }},
        {"list not editable", [this] { list->OptionsData()->SetEditing(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        Focus(c0, a);
        c.refuse();
        Editing()->ShowEdit(a);
        Pump();
        EXPECT_EQ(Editing()->EditingItem(), nullptr);
        EXPECT_EQ(Edit(), nullptr);
        EXPECT_EQ(LimeInRows(), 0);
        list->OnEditing = {};
    }
}

TEST_F(EditingTest, ARefusedValueKeepsTheEditorOnItsCell)
{
    Prepare();
    Focus(c0, a);
    TTestTextProperties::rejected = "bad";
    Editing()->ShowEdit(a);
    Pump();
    Screen().TypeText("bad");
    Pump();
    Key(VK_RETURN);
    Pump();
    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(Editing()->EditingItem(), a);
    EXPECT_EQ(Value(c0, a), "C0");
    ExpectOver(c0, a);

    TTestTextProperties::rejected.clear();
    Key(VK_RETURN);
    Pump();
    EXPECT_EQ(Edit(), nullptr);
    EXPECT_EQ(Value(c0, a), "bad");
}

TEST_F(EditingTest, ADerivedListCancelsAnExpansionWhileTheEditorRefusesItsValue)
{
    listClass = TPostingTreeList::StaticClass();
    Prepare();
    Focus(c0, a);
    TTestTextProperties::rejected = "bad";
    Editing()->ShowEdit(a);
    Pump();
    Screen().TypeText("bad");
    Pump();
    n1->SetExpanded(true);
    Pump();
    EXPECT_FALSE(n1->Expanded()) << "the refused value keeps the rows as they are";
    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(Editing()->EditingItem(), a);

    TTestTextProperties::rejected.clear();
    n1->SetExpanded(true);
    Pump();
    EXPECT_TRUE(n1->Expanded());
    EXPECT_EQ(Edit(), nullptr);
    EXPECT_EQ(Value(c0, a), "bad") << "the editor posted before the rows moved";
}

TEST_F(EditingTest, TheEditorIsOfThePropertiesACellsSlotGives)
{
    listClass = TPostingTreeList::StaticClass();
    Prepare();
    b->SetPropertiesClass(TcxComboBoxProperties::StaticClass());
    for (TcxCustomEditProperties* swapped : {static_cast<TcxCustomEditProperties*>(nullptr), b->Properties()}) {
        SCOPED_TRACE(swapped ? "combo-box properties" : "the column's own");
        TSwappedColumn::swapped = swapped;
        Focus(c0, a);
        Editing()->ShowEdit(a);
        Pump();
        ASSERT_NE(Edit(), nullptr);
        EXPECT_EQ(As<TcxComboBox>(Edit()) != nullptr, swapped != nullptr);
        list->CancelEdit();
        Pump();
    }
}

TEST_F(EditingTest, ShowingIntoAnUnfocusedListDoesNothing)
{
    Prepare();
    Focus(c0, a);
    auto* other = Add<visualtest::TTestButton>(form, "Other", 320, 250, 60, 20);
    other->SetFocus();
    Pump();
    Editing()->ShowEdit(a);
    Pump();
    EXPECT_EQ(Edit(), nullptr);
    EXPECT_EQ(Editing()->EditingItem(), nullptr);
}

// ---- placement -----------------------------------------------------------------------------

TEST_F(EditingTest, TheEditorLeavesWithItsScrolledCellAndComesBackAtTheNextPaint)
{
    Prepare();
    list->SetBounds(0, 0, 300, 19 + 36); // two rows: N0 and C0
    Focus(c0, a);
    Editing()->ShowEdit(a);
    Pump();
    ExpectOver(c0, a);
    EXPECT_EQ(Cell(c0, a)->DisplayRect.top, 37);

    list->SetTopVisibleIndex(2);
    Pump();
    EXPECT_EQ(Cell(c0, a), nullptr);
    ASSERT_NE(Edit(), nullptr) << "scrolling does not end editing";
    EXPECT_EQ(Edit()->Left(), kOutOfSight);
    EXPECT_EQ(LimeInRows(), 0);

    list->SetTopVisibleIndex(1);
    EXPECT_TRUE(Editing()->EditUpdateNeeded()) << "placed at the next paint, not at once";
    Pump();
    EXPECT_FALSE(Editing()->EditUpdateNeeded());
    ExpectOver(c0, a);
    EXPECT_EQ(Cell(c0, a)->DisplayRect.top, 19);
}

// Rows N0, C0, C1, N1 in view, the editor open on N1. As a program refreshing
// on a timer does, one bracket deletes rows right above the edited one and
// then the edited row or asks for its cell: the rows laid out before now
// stand a place off, one of them on a deleted node, so nothing may find the
// edited cell among them until the bracket closes and lays them out again.
// A frozen list keeps the rows of its last layout while the nodes' own top
// waits for the next one; the two came apart and the list thawed where the
// focused node, and the editor AlwaysShowEditor keeps on it, was out of
// view: a count asked for after a node was added forgot the nodes' top (the
// list came back at its first row); with nodes added above the rows, these
// judged the focused node in view, but the list thawed at the nodes' top.
TEST_F(EditingTest, AFrozenListThawsWithTheFocusedNodeInView)
{
    using Rows = std::vector<TcxTreeListNode*>;
    const struct {
        const char* what;
        int top; // the top row before the list is frozen
        std::function<TcxTreeListNode*(TcxTreeList*, const Rows&)> act; // answers the node focused at the end
    } cases[] = {
        {"a count asked for", 12,
         [](TcxTreeList* l, const Rows& r) {
             l->AddChild(nullptr);
             l->Nodes()->GetVisibleCount();
             l->SetFocusedNode(r[14]);
             return r[14];
         }},
        {"nodes added above the rows, then two focused", 0,
         [](TcxTreeList* l, const Rows& r) {
             for (int i = 0; i < 5; ++i) l->AddFirst();
             l->AddChild(nullptr);
             l->SetFocusedNode(r[2]);
             l->SetFocusedNode(r[4]);
             return r[4];
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        list->OptionsBehavior()->SetAlwaysShowEditor(true);
        Rows rows;
        for (int i = 0; i < 30; ++i) rows.push_back(AddRow(nullptr, {"R" + std::to_string(i), "r"}));
        Focus(rows[12], a);
        list->SetTopVisibleIndex(c.top);
        Pump();
        ASSERT_EQ(list->GetTopVisibleIndex(), c.top);
        list->Freeze();
        TcxTreeListNode* focused = c.act(list, rows);
        list->UnFreeze();
        Pump();
        EXPECT_EQ(list->FocusedNode(), focused);
        if (c.top > 0) {
            EXPECT_EQ(list->GetTopVisibleIndex(), c.top) << "the list stays where it was";
        }
        ExpectOver(focused, a);
    }
}

TEST_F(EditingTest, RowsDeletedAboveTheEditorAreNotReadBeforeTheListIsLaidOutAgain)
{
    struct Case {
        const char* why;
        int above; // rows deleted right above the edited one
        bool ownGoes;
    };
    const Case cases[] = {
        {"its own row goes after the row above", 1, true},
        {"its own row goes after the two rows above", 2, true},
        {"its cell is asked for", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Prepare();
        Focus(n1, a);
        Editing()->ShowEdit(a);
        Pump();
        ASSERT_NE(Edit(), nullptr);
        list->BeginUpdate();
        c1->Delete();
        if (c.above == 2) c0->Delete();
        if (c.ownGoes) n1->Delete();
        else EXPECT_EQ(Editing()->EditingItem()->FocusedCellViewInfo(), nullptr) << "no row shows it yet";
        list->EndUpdate();
        Pump();
        EXPECT_EQ(Edit() != nullptr, !c.ownGoes);
        if (!c.ownGoes) ExpectOver(n1, a);
    }
}

// The same bracket also writes another column of the edited row, as the
// refresh writes a row's changing figures: the typed text still goes into
// the edited row once the deleted records have moved it, not into the row
// that took its old record index (its collapsed child D0).
TEST_F(EditingTest, TypedTextStaysWithItsRowWhenRowsAboveGoAndTheRowIsWritten)
{
    Prepare();
    Focus(n1, a);
    Editing()->ShowEdit(a);
    Pump();
    ASSERT_NE(Edit(), nullptr);
    Key('Z');
    Key('Z');
    Pump();
    list->BeginUpdate();
    c1->Delete();
    n1->SetValue(b->ItemIndex(), Variant("x"));
    list->EndUpdate();
    Pump();
    ASSERT_NE(Edit(), nullptr) << "the editor stays open on its row";
    EXPECT_EQ(list->FocusedNode(), n1);
    Key(VK_RETURN);
    Pump();
    EXPECT_EQ(Value(n1, a), "zz");
    EXPECT_EQ(Value(n1, b), "x");
    EXPECT_EQ(Value(d0, a), "D0") << "no other row takes the typed text";
}

// Inside an update, N0 goes with its children and a node added first
// renumbers the records left, yet the focused row names N1's old record
// until the update ends. The editor on N1 posted what was typed into that
// record as it closed: past the end ("RecordIndex out of range"), or, with
// rows below, into another node's record. It goes into N1's own.
TEST_F(EditingTest, TypedTextPostedWhileDeletionsSettleGoesIntoItsOwnRecord)
{
    const struct {
        const char* what;
        int below; // root nodes after N1
        std::function<void(TcxTreeList*, TcxTreeListColumn*)> close;
    } cases[] = {
        {"another column focused", 0, [](TcxTreeList* l, TcxTreeListColumn* col) { l->SetFocusedColumn(col); }},
        {"HideEdit", 0, [](TcxTreeList* l, TcxTreeListColumn*) { l->HideEdit(); }},
        {"rows below, another column focused", 3,
         [](TcxTreeList* l, TcxTreeListColumn* col) { l->SetFocusedColumn(col); }},
        {"rows below, HideEdit", 3, [](TcxTreeList* l, TcxTreeListColumn*) { l->HideEdit(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        std::vector<TcxTreeListNode*> below;
        for (int i = 0; i < c.below; ++i) below.push_back(AddRow(nullptr, {"E" + std::to_string(i), "e"}));
        Focus(n1, a);
        list->ShowEdit();
        Pump();
        ASSERT_NE(Edit(), nullptr);
        Key('1');
        Pump();
        list->BeginUpdate();
        n0->Delete();
        TcxTreeListNode* added = list->AddFirst();
        EXPECT_NO_THROW(c.close(list, b));
        EXPECT_NO_THROW(list->EndUpdate());
        Pump();
        list->HideEdit();
        EXPECT_EQ(list->FocusedNode(), n1);
        EXPECT_EQ(Value(n1, a), "1");
        EXPECT_EQ(Value(d0, a), "D0");
        EXPECT_EQ(Value(added, a), "");
        for (TcxTreeListNode* node : below) EXPECT_EQ(Value(node, b), "e") << "no other row takes the typed text";
        for (int i = 0; i < c.below; ++i) EXPECT_EQ(Value(below[i], a), "E" + std::to_string(i));
    }
}

// ---- keys handed on ----------------------------------------------------------------------

TEST_F(EditingTest, CtrlDeleteGoesToTheListAndDeleteStaysInTheEditor)
{
    listClass = TEditingRecordingTreeList::StaticClass();
    struct Case {
        int modifier; // 0: none
        bool toList;
    };
    const Case cases[] = {{0, false}, {VK_CONTROL, true}, {VK_SHIFT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifier);
        Prepare();
        Focus(c0, a);
        Editing()->ShowEdit(a);
        Pump();
        ASSERT_NE(Edit(), nullptr);
        TRecordingController::keys.clear();
        if (c.modifier) KeyWith(c.modifier, VK_DELETE);
        else Key(VK_DELETE);
        Pump();
        const bool handed = std::count(TRecordingController::keys.begin(), TRecordingController::keys.end(),
                                       static_cast<WORD>(VK_DELETE)) > 0;
        EXPECT_EQ(handed, c.toList);
    }
}

TEST_F(EditingTest, AKeyTheListTakesIsHandedOnAfterTheEditorLeftItUnused)
{
    listClass = TEditingRecordingTreeList::StaticClass();
    Prepare();
    Focus(c0, a);
    Editing()->ShowEdit(a);
    Pump();
    TRecordingController::keys.clear();
    Key(VK_NEXT);
    Pump();
    EXPECT_NE(std::find(TRecordingController::keys.begin(), TRecordingController::keys.end(),
                        static_cast<WORD>(VK_NEXT)),
              TRecordingController::keys.end());
}

// ---- delayed show ----------------------------------------------------------------------------

TEST_F(EditingTest, TheDelayedShowWaitsForTheDoubleClickTimeAndAStopCancelsIt)
{
    const std::uint64_t wait = static_cast<std::uint64_t>(GetDoubleClickTime());
    struct Case {
        bool stopHalfway;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.stopHalfway ? "stopped" : "waited");
        Prepare();
        Focus(c0, a);
        Editing()->StartEditShowingTimer(a);
        Advance(wait / 2);
        Pump();
        EXPECT_EQ(Edit(), nullptr);
        if (c.stopHalfway) Editing()->StopEditShowingTimer();
        Advance(wait / 2 - 1);
        Pump();
        EXPECT_EQ(Edit(), nullptr) << "not before the double-click time";
        Advance(1);
        Pump();
        EXPECT_EQ(Edit() != nullptr, !c.stopHalfway);
        EXPECT_FALSE(Editing()->EditShowingTimerActive());
        EXPECT_EQ(list->Controller()->WasEditingAtMouseDown(), !c.stopHalfway);
        if (Edit()) ExpectOver(c0, a);
    }
}

TEST_F(EditingTest, TheDelayedShowForACellScrolledOutOfViewOpensNoEditor)
{
    Prepare();
    list->SetBounds(0, 0, 300, 19 + 2 * 18);
    Focus(n0, a);
    Editing()->StartEditShowingTimer(a);
    list->SetTopVisibleIndex(2);
    Pump();
    ASSERT_EQ(Cell(n0, a), nullptr) << "the row is out of view";
    Advance(static_cast<std::uint64_t>(GetDoubleClickTime()));
    Pump();
    EXPECT_EQ(Edit(), nullptr);
    EXPECT_EQ(Editing()->EditingItem(), nullptr);
    EXPECT_EQ(LimeInRows(), 0);
    list->SetTopVisibleIndex(0);
    Editing()->ShowEdit(a);
    Pump();
    ExpectOver(n0, a);
}

// ---- repository items ----------------------------------------------------------------------

TEST_F(EditingTest, ARemovedRepositoryItemTakesItsEditorAlongWithoutPosting)
{
    Prepare();
    Focus(c0, a);
    ObjectPtr<TTestRepositoryItem> item(CreateObject<TTestRepositoryItem>(nullptr));
    a->SetRepositoryItem(item.get());
    Pump();
    Editing()->ShowEdit(a);
    Pump();
    ASSERT_NE(Edit(), nullptr);
    EXPECT_EQ(Editing()->EditList()->Count(), 1);
    Screen().TypeText("lost");
    Pump();
    item.reset();
    Pump();
    EXPECT_EQ(Edit(), nullptr);
    EXPECT_EQ(Editing()->EditingItem(), nullptr);
    EXPECT_EQ(Editing()->EditList()->Count(), 0) << "the editor is freed with its properties";
    EXPECT_EQ(Value(c0, a), "C0");
    EXPECT_EQ(LimeInRows(), 0);
}

// The cache of editors is keyed by properties: properties replaced by new
// ones (which may well stand at the old address) take their editor along,
// so a new kind never finds the editor of an old one.
TEST_F(EditingTest, ReplacedPropertiesOfAColumnTakeTheirEditorAlong)
{
    Prepare();
    Focus(n0, b);
    for (int round = 0; round < 2; ++round) {
        b->SetPropertiesClass(TcxComboBoxProperties::StaticClass());
        Editing()->ShowEdit(b);
        Pump();
        ASSERT_NE(As<TcxCustomComboBox>(Edit()), nullptr) << round;
        const int cached = Editing()->EditList()->Count();
        b->SetPropertiesClass(TcxTextEditProperties::StaticClass());
        EXPECT_EQ(Edit(), nullptr) << round << ": hidden with its properties";
        EXPECT_EQ(Editing()->EditList()->Count(), cached - 1) << round;
        Editing()->ShowEdit(b);
        Pump();
        ASSERT_NE(Edit(), nullptr) << round;
        EXPECT_EQ(As<TcxCustomComboBox>(Edit()), nullptr) << round << ": the text kind's own editor";
        EXPECT_EQ(Value(n0, b), "n0") << round;
        Editing()->HideEdit(false);
        Pump();
    }
    for (int i = 0; i < Editing()->EditList()->Count(); ++i)
        EXPECT_EQ(Editing()->EditList()->Items(i)->Properties->ClassType(),
                  Editing()->EditList()->Items(i)->Edit->Properties()->ClassType())
            << "every cached editor belongs to properties of its own kind";
    // A column that goes takes its editor along too.
    const int cached = Editing()->EditList()->Count();
    ASSERT_NE(Editing()->EditList()->FindEdit(b->Properties()), nullptr);
    b->Free();
    b = nullptr;
    EXPECT_EQ(Editing()->EditList()->Count(), cached - 1);
}

// ---- a combo-box cell ---------------------------------------------------------------------

TEST_F(EditingTest, AnImmediatePostComboPostsEachChoiceAtOnceAndKeepsItsOwnHandlers)
{
    Prepare();
    Focus(n0, b);
    b->SetPropertiesClass(TcxComboBoxProperties::StaticClass());
    auto* combo = As<TcxComboBoxProperties>(b->Properties());
    ASSERT_NE(combo, nullptr);
    combo->Items()->Add("Low");
    combo->Items()->Add("Normal");
    combo->Items()->Add("High");
    combo->SetDropDownListStyle(lsFixedList);
    combo->SetImmediatePost(true);
    int changes = 0;
    combo->OnChange = TNotifyEvent::FromFunction([&changes](TObject*) { ++changes; });
    n0->SetValue(b->ItemIndex(), Variant("Normal"));
    Pump();

    Editing()->ShowEdit(b);
    Pump();
    ExpectOver(n0, b);
    EXPECT_EQ(changes, 0) << "the editor taking the cell's value is no change";
    // In a cell the arrows move between rows; the choice is made in the
    // list that drops down.
    KeyWith(VK_MENU, VK_DOWN);
    Pump();
    ASSERT_TRUE(As<TcxCustomDropDownEdit>(Edit())->HasPopupWindow());
    Key(VK_DOWN);
    Key(VK_RETURN);
    Pump();
    EXPECT_EQ(Value(n0, b), "High") << "posted without leaving the cell";
    ASSERT_NE(Edit(), nullptr);
    EXPECT_GE(changes, 1) << "the properties' own handler still runs";
    KeyWith(VK_MENU, VK_DOWN);
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_RETURN);
    Pump();
    EXPECT_EQ(Value(n0, b), "Low");
    Key(VK_ESCAPE);
    Pump();
    EXPECT_EQ(Edit(), nullptr);
    EXPECT_EQ(Value(n0, b), "Low") << "what was posted stays";
    const int seen = changes;
    combo->OnChange(combo);
    EXPECT_EQ(changes, seen + 1) << "the handler is the properties' own again";
}

// A change handler that takes the focus off the row, as a list that acts on
// a choice at once does: the choice still lands in its own row, the handler
// reads it there, and nothing is left to post into a row focused later (or
// none).
TEST_F(EditingTest, AChoiceWhoseHandlerTakesTheFocusAwayLandsInItsOwnRow)
{
    struct Case {
        const char* how;
        bool immediatePost;
        bool immediateUpdateText;
        std::vector<int> keys;  // 0 stands for Alt+Down
        const char* chosen;
    };
    const Case cases[] = {
        {"open, down", true, true, {0, VK_DOWN}, "High"},
        {"open, down, enter", true, false, {0, VK_DOWN, VK_RETURN}, "High"},
        {"a typed first letter", true, false, {'L'}, "Low"},
        {"a typed first letter, posted by the focus move", false, false, {'L'}, "Low"},
        {"open, down, enter, posted by the focus move", false, false, {0, VK_DOWN, VK_RETURN}, "High"},
    };
    Prepare();
    b->SetPropertiesClass(TcxComboBoxProperties::StaticClass());
    auto* combo = As<TcxComboBoxProperties>(b->Properties());
    for (const char* item : {"Low", "Normal", "High"}) combo->Items()->Add(item);
    combo->SetDropDownListStyle(lsFixedList);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        combo->SetImmediatePost(c.immediatePost);
        combo->SetImmediateUpdateText(c.immediateUpdateText);
        for (TcxTreeListNode* node : {n0, n1}) node->SetValue(b->ItemIndex(), Variant("Normal"));
        std::vector<std::string> seen;
        combo->OnChange = TNotifyEvent::FromFunction([&](TObject*) {
            TcxTreeListNode* row = list->FocusedNode();
            if (!row) return;
            seen.push_back(Value(row, b));
            row->SetFocused(false);
        });
        Focus(n0, b);
        Editing()->ShowEdit(b);
        Pump();
        ASSERT_NE(Edit(), nullptr);
        for (int key : c.keys) {
            if (key == 0) KeyWith(VK_MENU, VK_DOWN);
            else if (key == 'L') Screen().TypeText("l");
            else Key(key);
            Pump();
        }
        EXPECT_EQ(Value(n0, b), c.chosen) << "in the row it was made in";
        EXPECT_EQ(Value(n1, b), "Normal");
        EXPECT_EQ(list->FocusedNode(), nullptr);
        EXPECT_EQ(Edit(), nullptr) << "the editor went with the focus";
        if (c.immediatePost) {
            EXPECT_EQ(seen, std::vector<std::string>{c.chosen}) << "the handler read the choice";
        }
        // The list goes on: another row takes the focus and an editor.
        Focus(n1, b);
        Editing()->ShowEdit(b);
        Pump();
        EXPECT_NE(Edit(), nullptr);
        combo->OnChange = {};
        Key(VK_ESCAPE);
        Pump();
    }
}

} // namespace

// Moving the focus posts the record it leaves, pulling the typed value in,
// and then hides the editor, accepting: the value already taken leaves no
// new edit behind on that record, so values a program gives the node later
// stay when an edit is cancelled.
TEST_F(EditingTest, TheRecordTheFocusLeavesKeepsNoEditOnceItsTypedValueIsPosted)
{
    const struct {
        const char* what;
        std::function<void()> move;
    } ways[] = {
        {"SetFocusedNode", [this] { list->SetFocusedNode(n1); }},
        {"the Down key", [this] { Screen().PressKey(VK_DOWN), Pump(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(TypedIntoN0());
        way.move();
        EXPECT_NE(list->FocusedNode(), n0);
        EXPECT_EQ(Value(n0, a), "zz");
        EXPECT_FALSE(list->IsNodeEdited());
        n0->SetValue(a->ItemIndex(), Variant("given"));
        list->CancelEdit();
        EXPECT_EQ(Value(n0, a), "given");
    }
}

// A change handler that deletes the edited row ends its edit; the editor
// AlwaysShowEditor keeps open goes to the row taking its place, showing
// that row's value, though the typing that changed it marks it changed once
// the handler returns. A focus move from there, by key or by the program,
// writes nothing into that row and leaves no edit open on it: a value the
// program gives it later stays when an edit is cancelled.
TEST_F(EditingTest, AnEditWhoseRowAChangeHandlerDeletedLeavesNoEditOnTheRowAfter)
{
    const struct {
        const char* what;
        std::function<void()> move;
    } ways[] = {
        {"the PageDown key", [this] { Screen().PressKey(VK_NEXT), Pump(); }},
        {"the Down key", [this] { Screen().PressKey(VK_DOWN), Pump(); }},
        {"SetFocusedNode", [this] { list->SetFocusedNode(n1), Pump(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        Prepare();
        // An OnInitEdit handler would have the editor hidden on every focus move.
        list->OnInitEdit = {};
        ASSERT_NO_FATAL_FAILURE(TypeWhileAChangeHandlerDeletesTheRow());
        ASSERT_TRUE(Editing()->IsEditing());
        way.move();
        EXPECT_EQ(list->FocusedNode(), n1);
        EXPECT_EQ(Value(c1, a), "C1");
        c1->SetValue(a->ItemIndex(), Variant("given"));
        list->CancelEdit();
        EXPECT_EQ(Value(c1, a), "given");
    }
}

// The same with the editor hidden by the move (an OnInitEdit handler
// assigned, or the focus going to no row): hiding accepts what the editor
// holds, which must not open an edit on the row left that nothing posts.
TEST_F(EditingTest, AnEditWhoseRowAChangeHandlerDeletedLeavesNoEditWhenTheMoveHidesTheEditor)
{
    const struct {
        const char* what;
        bool initEdit;
        std::function<void()> move;
        bool toN1;
    } cases[] = {
        {"init-edit handler, the Down key", true, [this] { Screen().PressKey(VK_DOWN), Pump(); }, true},
        {"init-edit handler, SetFocusedNode", true, [this] { list->SetFocusedNode(n1), Pump(); }, true},
        {"init-edit handler, no row", true, [this] { list->SetFocusedNode(nullptr), Pump(); }, false},
        {"no handler, no row", false, [this] { list->SetFocusedNode(nullptr), Pump(); }, false},
        {"no handler, SetFocused(false)", false, [this] { c1->SetFocused(false), Pump(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Prepare();
        if (!c.initEdit) list->OnInitEdit = {};
        ASSERT_NO_FATAL_FAILURE(TypeWhileAChangeHandlerDeletesTheRow());
        c.move();
        EXPECT_EQ(list->FocusedNode(), c.toN1 ? n1 : nullptr);
        EXPECT_EQ(Value(c1, a), "C1");
        EXPECT_FALSE(list->IsNodeEdited());
        c1->SetValue(a->ItemIndex(), Variant("given"));
        list->CancelEdit();
        EXPECT_EQ(Value(c1, a), "given");
    }
}

// Inside an update a deletion holds the focus back until the update ends;
// a program moving the focus meanwhile leaves the edited record all the
// same: its edit is posted then, so values given that node later are not
// caught in an edit buffer that CancelEdit drops.
TEST_F(EditingTest, AFocusMovedWhileADeletionWaitsPostsTheRecordItLeaves)
{
    for (const bool toNone : {false, true}) {
        SCOPED_TRACE(toNone ? "to none" : "to another node");
        ASSERT_TRUE(TypedIntoN0());
        TcxTreeListNode* const to = toNone ? nullptr : n1;
        list->BeginUpdate();
        d0->Delete();
        list->SetFocusedNode(to);
        EXPECT_EQ(Value(n0, a), "zz");
        n0->SetValue(b->ItemIndex(), Variant("given"));
        list->CancelEdit();
        list->EndUpdate();
        Pump();
        EXPECT_EQ(list->FocusedNode(), to);
        EXPECT_EQ(Value(n0, a), "zz");
        EXPECT_EQ(Value(n0, b), "given");
        EXPECT_FALSE(list->IsNodeEdited());
    }
}
