// The tree list's cell editor in a real X11 window under the test's own
// Xvfb: the server shows the editor on its cell, and no longer once the
// cell has scrolled away; an editor holding a typed value stays with its
// own row while the program deletes others, and ends when its row goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <string>
#include <vector>

#include "components/editors/cxTextEdit.h"
#include "tests/components/treelist/tree_list_x11_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

constexpr TColor kEditColor = 0x00FF00;

class TreeListEditingOnX11 : public TreeListX11Test {};

TEST_F(TreeListEditingOnX11, TheServerShowsTheEditorOnItsCellUntilTheCellScrollsAway)
{
    TcxTreeList* list = NewList(19 + 36);
    list->OptionsBehavior()->SetImmediateEditor(false);
    list->OnInitEdit = TcxecInitEditEvent::FromFunction(
        [](TObject*, TObject*, TcxCustomEdit* edit) { edit->Style()->SetColor(kEditColor); });
    TcxTreeListColumn* column = list->CreateColumn();
    column->SetWidth(150);
    TcxTreeListNode* nodes[4] = {};
    for (int i = 0; i < 4; ++i) nodes[i] = list->AddChild(nullptr);
    for (int i = 0; i < 4; ++i) nodes[i]->SetValue(0, Variant("row" + std::to_string(i)));
    list->SetParent(form);
    list->EndUpdate();
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    list->SetFocus();
    list->SetFocusedNode(nodes[1]);
    list->SetFocusedColumn(column);
    list->Controller()->EditingController()->ShowEdit(column);
    Settle();

    auto* controller = static_cast<TcxTreeListController*>(list->Controller());
    TcxTreeListEditCellViewInfo* cell = controller->GetCellFromViewInfoEx(column, nodes[1]);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(list->Controller()->EditingController()->Edit(), nullptr);
    const POINT middle{(cell->EditRect.left + cell->EditRect.right) / 2, (cell->EditRect.top + cell->EditRect.bottom) / 2};
    EXPECT_EQ(ListPixel(list, middle), 0x00FF00u) << "the editor on its cell";
    EXPECT_EQ(Mismatches(form->Handle()), 0);

    list->SetTopVisibleIndex(2);
    Settle();
    EXPECT_NE(ListPixel(list, middle), 0x00FF00u) << "the editor left with its cell";
    EXPECT_EQ(Mismatches(form->Handle()), 0);
    list->OnInitEdit = {};
}

// A click opens the editor on a cell; the pointer then crosses the first
// column's header sizing edge on its way back, and a second click lands in
// the editor within the double-click time. The editor takes that as a double
// click on its cell: the edge the pointer crossed before is nothing of it,
// so no column is best-fitted and the editor stays open.
TEST_F(TreeListEditingOnX11, ADoubleClickInTheEditorActsOnItsCellNotWhereThePointerCrossedBefore)
{
    TcxTreeList* list = NewList(19 + 18 * 3);
    TcxTreeListColumn* first = list->CreateColumn();
    first->SetWidth(100);
    TcxTreeListColumn* second = list->CreateColumn();
    second->SetWidth(150);
    TcxTreeListNode* row = list->AddChild(nullptr);
    row->SetValue(0, Variant("a"));
    row->SetValue(1, Variant("b"));
    list->SetParent(form);
    list->EndUpdate();
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    list->SetFocus();
    Settle();
    TcxEditingController* editing = list->Controller()->EditingController();
    const POINT cell = list->ClientToScreen(POINT{170, 19 + 9});
    ClickScreen(cell);
    ASSERT_TRUE(PumpUntil([&] { return editing->Edit() && editing->Edit()->Focused(); }));
    ASSERT_EQ(list->FocusedColumn(), second);
    const POINT edge{first->ViewInfo()->ColumnHeader()->ClipRect.right - 1, 9};
    ClickScreen(list->ClientToScreen(edge), 1, false, false);
    TcxCustomHitTestController* hit = list->Controller()->HitTestController();
    ASSERT_TRUE(PumpUntil([&] { return hit->HitPoint().x == edge.x && hit->HitPoint().y == edge.y; }));
    ClickScreen(cell);
    Settle();
    EXPECT_EQ(first->Width(), 100) << "no column best-fitted";
    EXPECT_TRUE(editing->IsEditing()) << "the editor stays open on its cell";
    EXPECT_EQ(list->FocusedColumn(), second);
}

// Five rows "r0" to "r4" of one text column, shown; the editor opens on the
// row of the given index by a click on its focused cell and takes "zz" from
// the keyboard in place of the row's text.
class TreeListRowsOnX11 : public TreeListX11Test {
protected:
    void ShowRowsAndType(int edited)
    {
        list = NewList(200);
        TcxTreeListColumn* column = list->CreateColumn();
        column->SetPropertiesClassName("TcxTextEditProperties");
        column->SetWidth(150);
        for (int i = 0; i < 5; ++i) {
            rows.push_back(list->AddChild(nullptr));
            rows.back()->SetValue(0, Variant("r" + std::to_string(i)));
        }
        list->SetParent(form);
        list->EndUpdate();
        form->Show();
        ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
        list->SetFocus();
        rows[static_cast<std::size_t>(edited)]->SetFocused(true);
        list->SetFocusedColumn(column);
        Settle();
        ClickScreen(list->ClientToScreen(POINT{60, 19 + 18 * edited + 9}));
        ASSERT_TRUE(PumpUntil([&] { return Editor() != nullptr && Editor()->Focused(); }));
        for (int i = 0; i < 2; ++i) TypeKey(XK_z);
        ASSERT_TRUE(PumpUntil([&] { return Typed().find("zz") != std::string::npos; }));
    }
    TcxCustomEdit* Editor() const { return list->Controller()->EditingController()->Edit(); }
    std::string Typed() const { return static_cast<TcxCustomTextEdit*>(Editor())->EditingText(); }
    // Every row's text, in order.
    std::string Texts() const
    {
        std::string out;
        for (int i = 0; i < list->Count(); ++i) out += (i ? "," : "") + list->Items(i)->GetText(0);
        return out;
    }

    TcxTreeList* list = nullptr;
    std::vector<TcxTreeListNode*> rows;
};

TEST_F(TreeListRowsOnX11, AnEditorFollowsItsRowWhileOthersGoAndEndsWithItsOwn)
{
    struct Case {
        int edited;
        std::vector<int> deleted;
        const char* after;  // the rows once Enter is pressed
    };
    const Case cases[] = {
        {3, {1}, "r0,r2,zz,r4"},    // a row above it
        {1, {3, 4}, "r0,zz,r2"},    // rows below it
        {3, {0, 1, 4}, "r2,zz"},    // both sides
        {3, {3}, "r0,r1,r2,r4"},    // its own row: nothing is written
        {0, {0, 1}, "r2,r3,r4"},    // its own row among others
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        ShowRowsAndType(c.edited);
        if (HasFatalFailure()) return;
        const bool ownGoes = std::find(c.deleted.begin(), c.deleted.end(), c.edited) != c.deleted.end();
        // As the owning program deletes rows on a timer: in one bracket.
        list->BeginUpdate();
        for (int index : c.deleted) rows[static_cast<std::size_t>(index)]->Delete();
        list->EndUpdate();
        Settle();
        if (ownGoes) {
            EXPECT_EQ(Editor(), nullptr) << "the editor ended with its row";
        } else {
            ASSERT_NE(Editor(), nullptr) << "the editor stays open";
            EXPECT_EQ(list->FocusedNode(), rows[static_cast<std::size_t>(c.edited)]);
            EXPECT_NE(Typed().find("zz"), std::string::npos) << "with the typed value";
        }
        TypeKey(XK_Return);
        Settle();
        EXPECT_EQ(Texts(), c.after);
        form->Free();
        form = nullptr;
        rows.clear();
    }
}

} // namespace

// Twelve top-level rows "t0" to "t11", of which t2 and t5 have two expanded
// children each ("t2a", "t2b", ...): sixteen rows, five in view, scrolled so
// that t2b is the top row and t5 the fourth. The program then deletes rows
// in one bracket, as the configurator does when processes end: nothing may
// read the rows laid out before the deletion, the focus keeps its own row
// and that row stays in view with the editor on its cell.
class TreeListScrolledRowsOnX11 : public TreeListX11Test {
protected:
    enum class Editing { Off, Shown, Typed };

    void ShowScrolled(Editing editing)
    {
        list = NewList(19 + 18 * 5);
        list->OptionsBehavior()->SetAlwaysShowEditor(editing != Editing::Off);
        column = list->CreateColumn();
        column->SetPropertiesClassName("TcxTextEditProperties");
        column->SetWidth(150);
        for (int i = 0; i < 12; ++i) {
            const std::string name = "t" + std::to_string(i);
            TcxTreeListNode* row = Add(nullptr, name);
            if (i != 2 && i != 5) continue;
            Add(row, name + "a");
            Add(row, name + "b");
            row->Expand(false);
        }
        list->SetParent(form);
        list->EndUpdate();
        form->Show();
        ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
        list->SetFocus();
        list->SetFocusedColumn(column);
        list->SetTopVisibleIndex(4);
        Row("t5")->SetFocused(true);
        Settle();
        ASSERT_EQ(list->GetTopVisibleNode(), Row("t2b"));
        if (editing == Editing::Off) return;
        ASSERT_TRUE(PumpUntil([&] { return Editor() != nullptr && Editor()->Focused(); }));
        if (editing == Editing::Shown) return;
        for (int i = 0; i < 2; ++i) TypeKey(XK_z);
        ASSERT_TRUE(PumpUntil([&] { return Typed().find("zz") != std::string::npos; }));
    }
    TcxTreeListNode* Add(TcxTreeListNode* parent, const std::string& name)
    {
        TcxTreeListNode* row = list->AddChild(parent);
        row->SetValue(0, Variant(name));
        rows.emplace_back(name, row);
        return row;
    }
    TcxTreeListNode* Row(const std::string& name) const
    {
        for (const auto& [text, row] : rows)
            if (text == name) return row;
        return nullptr;
    }
    // The named rows and, with them, their children.
    void Delete(const std::vector<std::string>& names)
    {
        std::vector<TcxTreeListNode*> doomed;
        for (const std::string& name : names) doomed.push_back(Row(name));
        list->BeginUpdate();
        for (TcxTreeListNode* row : doomed) row->Delete();
        list->EndUpdate();
        std::erase_if(rows, [&](const auto& entry) { return Gone(entry.first, names); });
    }
    // A child is named after its parent and a letter.
    static bool Gone(const std::string& text, const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            const bool child = text.size() == name.size() + 1 && text.rfind(name, 0) == 0 && std::isalpha(static_cast<unsigned char>(text.back()));
            if (text == name || child) return true;
        }
        return false;
    }
    bool InView(TcxTreeListNode* row) const
    {
        const int top = list->GetTopVisibleIndex();
        return row->VisibleIndex() >= top && row->VisibleIndex() < top + list->GetVisibleCount();
    }
    TcxCustomEdit* Editor() const { return list->Controller()->EditingController()->Edit(); }
    std::string Typed() const { return static_cast<TcxCustomTextEdit*>(Editor())->EditingText(); }

    TcxTreeList* list = nullptr;
    TcxTreeListColumn* column = nullptr;
    std::vector<std::pair<std::string, TcxTreeListNode*>> rows;
};

TEST_F(TreeListScrolledRowsOnX11, DeletedRowsLeaveTheFocusOnItsOwnRowInViewWithItsEditor)
{
    struct Case {
        std::vector<std::string> deleted;
        const char* focused;  // the focused row afterwards
        const char* why;
    };
    const Case cases[] = {
        {{"t0", "t1"}, "t5", "rows above the view"},
        {{"t3", "t4"}, "t5", "rows between the top row and the focused row"},
        {{"t0", "t1", "t2b", "t3", "t4"}, "t5", "above the view and down to the focused row"},
        {{"t2"}, "t5", "a top-level row with its children, the top row among them"},
        {{"t6", "t7"}, "t5", "rows below the focused row"},
        {{"t9", "t10", "t11"}, "t5", "rows below the view"},
        // The focused row goes: the row then at its place in the list.
        {{"t5"}, "t6", "the focused row with its children"},
        {{"t1", "t5"}, "t7", "the focused row and a row above the view"},
        {{"t3", "t5"}, "t7", "the focused row and a row above it in view"},
    };
    for (Editing editing : {Editing::Off, Editing::Shown, Editing::Typed}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.why) + ", editing " + std::to_string(static_cast<int>(editing)));
            ShowScrolled(editing);
            if (HasFatalFailure()) return;
            const bool ownGoes = std::string(c.focused) != "t5";
            Delete(c.deleted);
            Settle();
            TcxTreeListNode* focused = list->FocusedNode();
            ASSERT_NE(focused, nullptr);
            EXPECT_EQ(focused->GetText(0), c.focused);
            EXPECT_TRUE(InView(focused)) << "the focused row is in view";
            if (editing != Editing::Off) {
                ASSERT_NE(Editor(), nullptr) << "an editor is always shown";
                TcxTreeListEditCellViewInfo* cell =
                    static_cast<TcxTreeListController*>(list->Controller())->GetCellFromViewInfoEx(column, focused);
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(Editor()->Top(), cell->EditRect.top) << "the editor is on the focused row's cell";
                const bool keepsTyped = editing == Editing::Typed && !ownGoes;
                EXPECT_EQ(Typed().find("zz") != std::string::npos, keepsTyped);
                TypeKey(XK_Return);
                Settle();
                EXPECT_EQ(focused->GetText(0), keepsTyped ? "zz" : c.focused) << "what Enter wrote";
            }
            form->Free();
            form = nullptr;
            rows.clear();
        }
    }
}
