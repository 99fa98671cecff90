// The layout after an update equals the layout of a list built afresh in
// the same state: what the layout keeps from one calculation to the next
// (measured heights, row objects, typed owners) never shows a stale value.
// Each case changes a shown list the way a program does and compares every
// rectangle, height and text of its layout with those of a new list.
#include <functional>

#include "components/editors/cxTextEdit.h"
#include "tests/components/treelist/tree_list_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

constexpr int kNodes = 40;

// Everything a list's layout depends on in these cases.
struct ListState {
    // The test kind measures rows of text without wrapping them.
    const char* editor = "TcxTextEditProperties";
    int tick = 0;
    int fontHeight = -11;
    TcxLookAndFeelKind kind = lfStandard;
    int nameWidth = 120;
    bool autoHeight = false;
    bool tallRow = false;
    TcxDataSortOrder numberOrder = soNone;
    int top = 0;
};

std::string Name(int node, int tick) { return "name" + std::to_string((node * 7 + tick) % kNodes); }
std::string Note(int node, const ListState& state)
{
    return state.tallRow && node == 3 ? std::string("one\ntwo\nthree") : "note" + std::to_string(node);
}

class RelayoutTest : public TreeListTest {
protected:
    void TearDown() override
    {
        for (TForm* f : {built, form})
            if (f) f->Free();
        built = form = nullptr;
        list = nullptr;
        TreeListTest::TearDown();
    }

    // A shown list of a number column and two text columns in the state.
    TcxTreeList* Build(TForm*& owner, const ListState& state)
    {
        owner = NewForm(500, 300);
        auto* target = CreateObject<TcxTreeList>(owner);
        target->BeginUpdate();
        target->SetBounds(0, 0, 400, 220);
        for (int c = 0; c < 3; ++c) {
            TcxTreeListColumn* column = target->CreateColumn();
            column->SetPropertiesClassName(state.editor);
            column->SetWidth(c == 1 ? state.nameWidth : 90);
        }
        static_cast<TcxItemDataBinding*>(target->GetColumn(0)->DataBinding())->SetValueType("Integer");
        for (int i = 0; i < kNodes; ++i)
            target->AddChild(nullptr)->AssignValues({Variant(Number(i, state.tick)), Variant(Name(i, state.tick)),
                                                     Variant(Note(i, state))});
        Style(target, state);
        target->SetParent(owner);
        target->EndUpdate();
        owner->Show();
        Pump();
        target->SetTopVisibleIndex(state.top);
        Pump();
        return target;
    }
    static int Number(int node, int tick) { return (node * 13 + tick * 5) % 17; }
    static void Style(TcxTreeList* target, const ListState& state)
    {
        target->Font()->SetHeight(state.fontHeight);
        target->LookAndFeel()->SetKind(state.kind);
        target->OptionsView()->SetCellAutoHeight(state.autoHeight);
        target->GetColumn(0)->SetSortOrder(state.numberOrder);
    }
    // One watch tick: every value set again inside one update.
    static void Tick(TcxTreeList* target, const ListState& state)
    {
        target->BeginUpdate();
        int i = 0;
        for (TcxTreeListNode* node = target->TopNode(); node; node = node->getNextSibling(), ++i) {
            const int record = node->RecordIndex();
            node->SetValue(0, Variant(Number(record, state.tick)));
            node->SetValue(1, Variant(Name(record, state.tick)));
            node->SetValue(2, Variant(Note(record, state)));
        }
        target->EndUpdate();
    }

    // The layout as lines of text, rows positioned as the painter sees them.
    std::vector<std::string> Layout(TcxTreeList* target)
    {
        Pump();
        TcxTreeListViewInfo* info = target->TreeListViewInfo();
        TcxTreeListNodesViewInfo* rows = info->NodesViewInfo();
        rows->PostViewInfoUpdate();
        std::vector<std::string> lines;
        lines.push_back("heights " + std::to_string(info->DefaultEditHeight()) + " " +
                        std::to_string(info->HeaderLineHeight) + " " + std::to_string(info->BandLineHeight) + " " +
                        std::to_string(info->FooterLineHeight) + " " + std::to_string(info->HorzScrollStep) + " " +
                        std::to_string(info->GetDefaultHeight()));
        lines.push_back("cells " + Text(info->CellsRect) + " content " + std::to_string(info->ContentWidth) + " rows " +
                        std::to_string(rows->Count) + " whole " + std::to_string(rows->VisibleCount));
        for (int c = 0; c < target->GetColumnCount(); ++c)
            lines.push_back("header " + Text(target->GetColumn(c)->ViewInfo()->ColumnHeader()->DisplayRect));
        for (int r = 0; r < rows->Count; ++r) AddRow(lines, rows->GetNodeViewInfo(r));
        return lines;
    }
    static void AddRow(std::vector<std::string>& lines, TcxTreeListNodeViewInfo* row)
    {
        lines.push_back("row " + std::to_string(row->Node->RecordIndex()) + " " + Text(row->ContentRect) + " " +
                        Text(row->CellsArea) + " " + std::to_string(row->CellsMaxHeight) + " " +
                        std::to_string(row->IndentLeft) + (row->Visible ? " shown" : " hidden"));
        for (int g = 0; g < row->GetGroupCount(); ++g)
            lines.push_back("  group " + Text(row->GetGroup(g)->DisplayRect) + " " + Text(row->GetGroup(g)->ClipRect));
        for (int i = 0; i < row->GetIndentCount(); ++i)
            lines.push_back("  indent " + Text(row->GetIndent(i)->DisplayRect));
        for (int c = 0; c < row->GetCellCount(); ++c) {
            TcxTreeListEditCellViewInfo* cell = row->GetCell(c);
            lines.push_back("  cell " + Text(cell->DisplayRect) + " " + Text(cell->ClipRect) + " " +
                            Text(cell->ContentRect) + " " + Text(cell->EditRect) + " " +
                            std::to_string(cell->Borders.Contains(bBottom)) + " '" + cell->Value.AsString() + "'");
        }
    }
    static std::string Text(const RECT& r)
    {
        return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom) + ")";
    }

    TForm* built = nullptr;
};

TEST_F(RelayoutTest, ALayoutAfterAChangeEqualsOneBuiltAfresh)
{
    struct Case {
        const char* name;
        ListState start;
        std::function<void(ListState&)> change;
        // Applies the change to the shown list; state already holds it.
        std::function<void(TcxTreeList*, const ListState&)> apply;
    };
    const auto tick = [](ListState& s) { ++s.tick; };
    const auto tickList = [](TcxTreeList* l, const ListState& s) { Tick(l, s); };
    const Case cases[] = {
        {"a watch tick", {}, tick, tickList},
        {"a tick on a scrolled list", {.top = 12}, tick, tickList},
        {"a tick on a sorted list", {.numberOrder = soDescending}, tick, tickList},
        {"scrolling", {}, [](ListState& s) { s.top = 7; },
         [](TcxTreeList* l, const ListState& s) { l->SetTopVisibleIndex(s.top); }},
        {"a value that makes a row taller", {.editor = "TTestTextProperties", .autoHeight = true},
         [](ListState& s) { s.tallRow = true; }, tickList},
        {"a value that makes a tall row short again",
         {.editor = "TTestTextProperties", .autoHeight = true, .tallRow = true}, [](ListState& s) { s.tallRow = false; },
         tickList},
        // The text editor wraps the tall value: measuring it must not
        // overflow the unbounded rectangle it is measured in.
        {"a wrapped value in the text editor", {.autoHeight = true}, [](ListState& s) { s.tallRow = true; }, tickList},
        {"a larger font", {}, [](ListState& s) { s.fontHeight = -19; },
         [](TcxTreeList* l, const ListState& s) { l->Font()->SetHeight(s.fontHeight); }},
        {"a larger font, then a tick", {}, [](ListState& s) { s.fontHeight = -19, ++s.tick; },
         [](TcxTreeList* l, const ListState& s) {
             l->Font()->SetHeight(s.fontHeight);
             Tick(l, s);
         }},
        {"another look and feel", {}, [](ListState& s) { s.kind = lfUltraFlat; },
         [](TcxTreeList* l, const ListState& s) { l->LookAndFeel()->SetKind(s.kind); }},
        {"a wider column", {}, [](ListState& s) { s.nameWidth = 200; },
         [](TcxTreeList* l, const ListState& s) { l->GetColumn(1)->SetWidth(s.nameWidth); }},
        {"sorting switched on", {}, [](ListState& s) { s.numberOrder = soAscending; },
         [](TcxTreeList* l, const ListState& s) { l->GetColumn(0)->SetSortOrder(s.numberOrder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListState state = c.start;
        TcxTreeList* live = Build(form, state);
        Tick(live, state); // a first tick, so that whatever the layout keeps is in use
        Layout(live);
        c.change(state);
        c.apply(live, state);
        TcxTreeList* fresh = Build(built, state);
        EXPECT_EQ(Layout(live), Layout(fresh));
        for (TForm* f : {built, form}) f->Free();
        built = form = nullptr;
    }
}

} // namespace
