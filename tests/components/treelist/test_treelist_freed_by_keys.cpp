// Keys and calls whose handler frees the list (or its owner form), as an
// application closing its window from that event: nothing of the key or
// the call runs on after the handler.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/components/treelist/tree_list_fixture.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// A tree list whose handler for its new font runs before its own handling.
class THookedFontTreeList : public TcxTreeList {
public:
    std::function<void()> onFontChanged;

protected:
    void Dispatch(TMessage& m) override
    {
        const auto alive = AliveToken();
        if (m.Msg == CM_FONTCHANGED && onFontChanged) onFontChanged();
        if (*alive) TcxTreeList::Dispatch(m);
    }
};

class FreedFromKeyHandlerTest : public TreeListTest {
protected:
    void MakeRows()
    {
        MakeTreeList(2);
        list->SetHeight(110);
        list->OptionsBehavior()->SetImmediateEditor(false);
        list->OptionsData()->SetEditing(false);
        rows.clear();
        for (int i = 0; i < 30; ++i) rows.push_back(AddRow(nullptr, {Variant("r" + std::to_string(i)), Variant(i)}));
        list->SetFocus();
        Pump();
    }
    void FreeNow(bool byForm)
    {
        TcxTreeList* freed = std::exchange(list, nullptr);
        TForm* owner = form;
        if (byForm) form = nullptr;
        if (byForm) owner->Free();
        else freed->Free();
    }
    // The form a case's handler left, freed before the next case.
    void EndCase()
    {
        if (form) form->Free();
        form = nullptr;
        list = nullptr;
    }
    static std::string CaseName(const std::string& what, bool byForm)
    {
        return what + (byForm ? ", its form freed" : ", the list freed");
    }
    std::vector<TcxTreeListNode*> rows;
};

TEST_F(FreedFromKeyHandlerTest, NothingOfThePageKeyRunsOnAfterAFocusHandlerFreesTheList)
{
    const std::pair<const char*, int> cases[] = {
        {"Page Down", 0}, {"Ctrl+Page Down", VK_CONTROL}, {"Ctrl+Page Up", VK_CONTROL}};
    for (const auto& [what, modifier] : cases) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(CaseName(what, byForm));
            MakeRows();
            const bool up = std::string(what).find("Up") != std::string::npos;
            list->SetFocusedNode(rows[up ? 15 : 0]);
            Pump();
            list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
                [this, byForm](auto&&...) { FreeNow(byForm); });
            if (modifier) Screen().KeyDown(modifier);
            Screen().PressKey(up ? VK_PRIOR : VK_NEXT);
            if (modifier) Screen().KeyUp(modifier);
            Pump();
            EXPECT_EQ(list, nullptr) << "the handler ran";
            EndCase();
        }
    }
}

// Numpad *, + and - open or close the focused node (* all below it), as
// Expand, Collapse and MakeVisible do; the expanding or collapsing handler
// frees the list.
TEST_F(FreedFromKeyHandlerTest, NothingOfAnExpansionRunsOnAfterItsHandlerFreesTheList)
{
    enum How { NumpadStar, NumpadPlus, NumpadMinus, ExpandAll, CollapseAll, MakeVisible };
    const std::pair<const char*, How> cases[] = {{"numpad *", NumpadStar},
                                                 {"numpad +", NumpadPlus},
                                                 {"numpad -", NumpadMinus},
                                                 {"Expand(true)", ExpandAll},
                                                 {"Collapse(true)", CollapseAll},
                                                 {"MakeVisible of a grandchild", MakeVisible}};
    for (const auto& [what, how] : cases) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(CaseName(what, byForm));
            MakeRows();
            TcxTreeListNode* parent = rows[0];
            TcxTreeListNode* kid = AddRow(parent, {Variant("k"), Variant(100)});
            TcxTreeListNode* grandchild = AddRow(kid, {Variant("g"), Variant(101)});
            const bool closing = how == NumpadMinus || how == CollapseAll;
            if (closing) parent->Expand(true);
            list->SetFocusedNode(parent);
            Pump();
            const auto freeing = TcxTreeListNodeChangingEvent::FromFunction(
                [this, byForm](auto&&...) { FreeNow(byForm); });
            if (closing) list->OnCollapsing = freeing;
            else list->OnExpanding = freeing;
            if (how == ExpandAll) parent->Expand(true);
            else if (how == CollapseAll) parent->Collapse(true);
            else if (how == MakeVisible) grandchild->MakeVisible();
            else Screen().PressKey(how == NumpadStar ? VK_MULTIPLY : how == NumpadPlus ? VK_ADD : VK_SUBTRACT);
            Pump();
            EXPECT_EQ(list, nullptr) << "the handler ran";
            EndCase();
        }
    }
}

// The program's EndUpdate reports the focus change it held back; that
// handler frees the list.
TEST_F(FreedFromKeyHandlerTest, NothingOfEndUpdateRunsOnAfterTheFocusChangeItReportsFreesTheList)
{
    for (const bool byForm : {false, true}) {
        SCOPED_TRACE(byForm ? "its form freed" : "the list freed");
        MakeRows();
        list->SetFocusedNode(rows[0]);
        Pump();
        list->BeginUpdate();
        list->SetFocusedNode(rows[1]);
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [this, byForm](auto&&...) { FreeNow(byForm); });
        TcxTreeList* held = list;
        held->EndUpdate();
        Pump();
        EXPECT_EQ(list, nullptr) << "the handler ran";
        EndCase();
    }
}

// A node collapsed while the list is frozen keeps the focus inside it
// until the thaw lays the rows out: the focus then moves to the node, and
// that report reaches a handler that frees the list.
TEST_F(FreedFromKeyHandlerTest, NothingOfTheThawRunsOnAfterTheFocusMoveItReportsFreesTheList)
{
    for (const bool byForm : {false, true}) {
        SCOPED_TRACE(byForm ? "its form freed" : "the list freed");
        MakeRows();
        TcxTreeListNode* kid = AddRow(rows[0], {Variant("k"), Variant(100)});
        rows[0]->Expand(false);
        list->SetFocusedNode(kid);
        Pump();
        TcxTreeList* held = list;
        held->Freeze();
        rows[0]->Collapse(false);
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [this, byForm](auto&&...) { FreeNow(byForm); });
        held->UnFreeze();
        Pump();
        EXPECT_EQ(list, nullptr) << "the handler ran";
        EndCase();
    }
}

// A typed key opens the editor with its character; the value it changes
// reaches a handler that frees the list.
TEST_F(FreedFromKeyHandlerTest, NothingOfATypedKeyRunsOnAfterTheValueHandlerFreesTheList)
{
    for (const bool byForm : {false, true}) {
        SCOPED_TRACE(byForm ? "its form freed" : "the list freed");
        MakeRows();
        MakeInteger(Column(1));
        list->OptionsData()->SetEditing(true);
        list->SetFocusedNode(rows[0]);
        Column(1)->SetFocused(true);
        Pump();
        list->OnEditValueChanged = TcxecItemEvent::FromFunction([this, byForm](auto&&...) { FreeNow(byForm); });
        Screen().TypeText("1");
        Pump();
        EXPECT_EQ(list, nullptr) << "the handler ran";
        EndCase();
    }
}

// SelectAll asks each node whether it may be selected; the handler deletes
// the node asked about, or frees the list.
TEST_F(FreedFromKeyHandlerTest, SelectAllStopsWhereTheCanSelectHandlerDeletedTheNodeOrFreedTheList)
{
    enum How { DeletesNode, FreesList, FreesForm };
    const std::pair<const char*, How> cases[] = {
        {"the node deleted", DeletesNode}, {"the list freed", FreesList}, {"its form freed", FreesForm}};
    for (const auto& [what, how] : cases) {
        SCOPED_TRACE(what);
        MakeRows();
        list->OptionsSelection()->SetMultiSelect(true);
        TcxTreeListNode* asked = rows[3];
        list->OnCanSelectNode = TcxTreeListNodeChangingEvent::FromFunction(
            [this, how, &asked](TObject*, TcxTreeListNode* node, bool&) {
                if (node != asked) return;
                asked = nullptr;
                if (how == DeletesNode) node->Delete();
                else FreeNow(how == FreesForm);
            });
        list->SelectAll();
        Pump();
        EXPECT_EQ(asked, nullptr) << "the handler ran";
        if (how == DeletesNode) {
            ASSERT_NE(list, nullptr);
            const std::vector<TcxTreeListNode*> selected = list->GetSelectionsEx();
            EXPECT_EQ(selected, std::vector<TcxTreeListNode*>(rows.begin(), rows.begin() + 3));
        } else {
            EXPECT_EQ(list, nullptr);
        }
        EndCase();
    }
}

// A double click on a row whose handler frees the list, itself or through
// the deletion of the row it asks for: the handler runs to its end on its
// own captures, and nothing of the click runs on after it.
TEST_F(FreedFromKeyHandlerTest, ADoubleClickHandlerThatFreesTheListRunsToItsEnd)
{
    for (const bool byDeletion : {false, true}) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(std::string(byDeletion ? "the row deleted, whose OnDeletion" : "OnDblClick") +
                         (byForm ? " frees its form" : " frees the list"));
            MakeRows();
            list->SetFocusedNode(rows[0]);
            Pump();
            const RECT r = rows[0]->DisplayRect(false);
            const POINT at = list->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            if (byDeletion) {
                list->OnDeletion = TcxTreeListNodeChangedEvent::FromFunction([this, byForm](auto&&...) {
                    if (list) FreeNow(byForm);
                });
            }
            std::vector<std::string> said;
            // Long enough to live on the heap, with the handler's other captures.
            const std::string words = "the double click's handler ran to its end";
            list->OnDblClick = TNotifyEvent::FromFunction([this, byForm, byDeletion, &said, words](TObject*) {
                if (byDeletion) list->FocusedNode()->Delete();
                else FreeNow(byForm);
                said.push_back(words);
            });
            Screen().DoubleClick(at);
            Pump();
            EXPECT_EQ(said, std::vector<std::string>{words});
            EXPECT_EQ(list, nullptr);
            EndCase();
        }
    }
}

// A call or a press that ends the open editor first (a focus move ends it on
// the node left), whose edited handler frees the list: nothing of the call
// runs on after it.
TEST_F(FreedFromKeyHandlerTest, NothingRunsOnAfterTheEditorItEndsFreesTheList)
{
    enum How {
        ColumnBestFit,
        ListBestFit,
        Clear,
        EditedNodeDeleted,
        ColumnUnfocused,
        EdgePressed,
        Focused,
        Down,
        GoNext,
        NodeFocused
    };
    const std::pair<const char*, How> ways[] = {{"a column's best fit", ColumnBestFit},
                                                {"the list's best fit", ListBestFit},
                                                {"Clear", Clear},
                                                {"the edited node deleted", EditedNodeDeleted},
                                                {"the edited column unfocused", ColumnUnfocused},
                                                {"a header's edge pressed to size it", EdgePressed},
                                                {"another node focused", Focused},
                                                {"Down pressed", Down},
                                                {"GotoNext", GoNext},
                                                {"another node's SetFocused", NodeFocused}};
    for (const auto& [what, how] : ways) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(CaseName(what, byForm));
            MakeRows();
            MakeInteger(Column(1));
            list->OptionsData()->SetEditing(true);
            list->OptionsData()->SetDeleting(true);
            list->SetFocusedNode(rows[0]);
            Column(1)->SetFocused(true);
            list->ShowEdit();
            Pump();
            ASSERT_TRUE(list->Controller()->EditingController()->IsEditing());
            bool ran = false;
            list->OnEdited = TcxecItemEvent::FromFunction([this, byForm, &ran](auto&&...) {
                if (!std::exchange(ran, true)) FreeNow(byForm);
            });
            const RECT header = Column(0)->ViewInfo()->ColumnHeader()->DisplayRect;
            const POINT edge = list->ClientToScreen(POINT{header.right - 1, (header.top + header.bottom) / 2});
            if (how == ColumnBestFit) Column(1)->ApplyBestFit();
            else if (how == ListBestFit) list->ApplyBestFit();
            else if (how == Clear) list->Clear();
            else if (how == EditedNodeDeleted) rows[0]->Delete();
            else if (how == ColumnUnfocused) Column(1)->SetFocused(false);
            else if (how == Focused) list->SetFocusedNode(rows[5]);
            else if (how == Down) Screen().PressKey(VK_DOWN);
            else if (how == GoNext) list->GotoNext();
            else if (how == NodeFocused) rows[5]->SetFocused(true);
            else Screen().MoveMouse(edge), Screen().ButtonDown(edge);
            Pump();
            if (how == EdgePressed) Screen().ButtonUp(edge);
            Pump();
            EXPECT_TRUE(ran) << "the handler ran";
            EXPECT_EQ(list, nullptr);
            EndCase();
        }
    }
}

// With the editor always shown it stays open as the focus leaves the list;
// the list's own exit then posts the value typed, whose handlers free the
// list: nothing of the exit runs on after them.
TEST_F(FreedFromKeyHandlerTest, NothingOfTheListsExitRunsOnAfterTheValueItPostsFreesTheList)
{
    enum Handler { NodeChanged, DataChanged };
    const std::pair<const char*, Handler> handlers[] = {{"OnNodeChanged", NodeChanged},
                                                        {"OnDataChanged", DataChanged}};
    for (const auto& [what, handler] : handlers) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(CaseName(what, byForm));
            MakeRows();
            auto* other = Add<visualtest::TTraceControl>(form, "Other", 500, 350, 50, 20);
            other->SetTabStop(true);
            MakeInteger(Column(1));
            list->OptionsData()->SetEditing(true);
            list->OptionsBehavior()->SetAlwaysShowEditor(true);
            list->SetFocusedNode(rows[0]);
            Column(1)->SetFocused(true);
            Pump();
            Screen().TypeText("7");
            Pump();
            ASSERT_TRUE(list->Controller()->EditingController()->IsEditing());
            bool ran = false;
            const auto freeIt = [this, byForm, &ran](auto&&...) {
                if (!std::exchange(ran, true)) FreeNow(byForm);
            };
            if (handler == NodeChanged) list->OnNodeChanged = TcxTreeListNodeDataChangedEvent::FromFunction(freeIt);
            else list->OnDataChanged = TNotifyEvent::FromFunction(freeIt);
            other->SetFocus();
            Pump();
            EXPECT_TRUE(ran) << "the handler ran";
            EXPECT_EQ(list, nullptr);
            EndCase();
        }
    }
}

// A deletion whose handler frees the list: OnDeletion of the node going,
// or the focus move it reports. The node and its children are freed once
// (the sanitizer's leak check sees any left), and nothing of the deletion
// runs on after the handler.
TEST_F(FreedFromKeyHandlerTest, NothingOfADeletionRunsOnAfterItsHandlerFreesTheList)
{
    enum How { DeleteLeaf, DeleteParent, DeleteChildren, CtrlDelete, ClearNodes, ClearList };
    const std::pair<const char*, How> ways[] = {{"Delete of a leaf", DeleteLeaf},
                                                {"Delete of a parent", DeleteParent},
                                                {"DeleteChildren", DeleteChildren},
                                                {"Ctrl+Delete", CtrlDelete},
                                                {"Clear of the nodes", ClearNodes},
                                                {"Clear of the list", ClearList}};
    for (const auto& [what, how] : ways) {
        for (const bool onDeletion : {true, false}) {
            // Clear tells the deletions, not the focus it takes with them.
            if (!onDeletion && (how == ClearNodes || how == ClearList)) continue;
            for (const bool byForm : {false, true}) {
                SCOPED_TRACE(std::string(what) + (onDeletion ? ", OnDeletion" : ", focus changed") +
                             (byForm ? ", its form freed" : ", the list freed"));
                MakeRows();
                list->OptionsData()->SetDeleting(true);
                list->OptionsBehavior()->SetConfirmDelete(false);
                TcxTreeListNode* parent = rows[2];
                TcxTreeListNode* kid = AddRow(parent, {Variant("k"), Variant(100)});
                AddRow(kid, {Variant("g"), Variant(101)});
                AddRow(parent, {Variant("k2"), Variant(102)});
                parent->Expand(true);
                const bool leaf = how == DeleteLeaf || how == CtrlDelete || how == ClearNodes || how == ClearList;
                TcxTreeListNode* going = leaf ? rows[1] : how == DeleteParent ? parent : kid;
                list->SetFocusedNode(going);
                Pump();
                bool ran = false;
                const auto freeing = [this, byForm, &ran] {
                    if (std::exchange(ran, true)) return;
                    FreeNow(byForm);
                };
                if (onDeletion) {
                    list->OnDeletion = TcxTreeListNodeChangedEvent::FromFunction(
                        [freeing, going](TObject*, TcxTreeListNode* node) {
                            if (node == going) freeing();
                        });
                } else {
                    list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
                        [freeing](auto&&...) { freeing(); });
                }
                if (how == CtrlDelete) {
                    Screen().KeyDown(VK_CONTROL);
                    Screen().PressKey(VK_DELETE);
                    Screen().KeyUp(VK_CONTROL);
                } else if (how == DeleteChildren) {
                    parent->DeleteChildren();
                } else if (how == ClearNodes) {
                    list->Nodes()->Clear();
                } else if (how == ClearList) {
                    list->Clear();
                } else {
                    going->Delete();
                }
                Pump();
                EXPECT_TRUE(ran) << "the handler ran";
                EXPECT_EQ(list, nullptr);
                EndCase();
            }
        }
    }
}

// Keys and clicks that move the focus and select in a multi-select list:
// the focus move's, the can-select or the selection change's handler frees
// the list. The focused row starts unselected, so every gesture asks about
// a row to select, as Shift+Down on the last row asks about the focused
// one, the anchor of its range.
TEST_F(FreedFromKeyHandlerTest, NothingOfASelectingKeyOrClickRunsOnAfterItsHandlerFreesTheList)
{
    enum Handler { FocusChanged, CanSelect, SelectionChanged };
    struct Gesture {
        const char* what;
        std::vector<int> modifiers;
        int key = 0;  // none: a click on the row below the focus
        int focused = 5;
        bool movesFocus = true;
    };
    const Gesture gestures[] = {
        {"Down", {}, VK_DOWN},
        {"Shift+Down", {VK_SHIFT}, VK_DOWN},
        {"Shift+Up", {VK_SHIFT}, VK_UP},
        {"Shift+Down on the last row", {VK_SHIFT}, VK_DOWN, 29, false},
        {"Ctrl+Shift+Down", {VK_CONTROL, VK_SHIFT}, VK_DOWN},
        {"Shift+Page Down", {VK_SHIFT}, VK_NEXT},
        {"Ctrl+Shift+Home", {VK_CONTROL, VK_SHIFT}, VK_HOME},
        {"Shift+Space", {VK_SHIFT}, VK_SPACE, 5, false},
        {"Ctrl+Space", {VK_CONTROL}, VK_SPACE, 5, false},
        {"a click", {}, 0},
        {"a Shift+click", {VK_SHIFT}, 0},
        {"a Ctrl+click", {VK_CONTROL}, 0},
        {"a Ctrl+Shift+click", {VK_CONTROL, VK_SHIFT}, 0},
    };
    const std::pair<const char*, Handler> handlers[] = {
        {"OnFocusedNodeChanged", FocusChanged},
        {"OnCanSelectNode", CanSelect},
        {"OnSelectionChanged", SelectionChanged}};
    for (const Gesture& g : gestures) {
        for (const auto& [handlerName, handler] : handlers) {
            if (handler == FocusChanged && !g.movesFocus) continue;
            for (const bool byForm : {false, true}) {
                SCOPED_TRACE(std::string(g.what) + ", " + handlerName +
                             (byForm ? " frees its form" : " frees the list"));
                MakeRows();
                list->OptionsSelection()->SetMultiSelect(true);
                list->SetFocusedNode(rows[g.focused]);
                list->ClearSelection();
                Pump();
                ASSERT_EQ(list->SelectionCount(), 0);
                const RECT r = rows[g.focused + 1 < 30 ? g.focused + 1 : g.focused]->DisplayRect(false);
                const POINT at = list->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                bool ran = false;
                const auto freeing = [this, byForm, &ran] {
                    if (!std::exchange(ran, true)) FreeNow(byForm);
                };
                if (handler == FocusChanged)
                    list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
                        [freeing](auto&&...) { freeing(); });
                else if (handler == CanSelect)
                    list->OnCanSelectNode = TcxTreeListNodeChangingEvent::FromFunction(
                        [freeing](auto&&...) { freeing(); });
                else
                    list->OnSelectionChanged = TNotifyEvent::FromFunction([freeing](auto&&...) { freeing(); });
                for (const int modifier : g.modifiers) Screen().KeyDown(modifier);
                if (g.key) Screen().PressKey(g.key);
                else Screen().Click(at);
                Pump();
                for (const int modifier : g.modifiers) Screen().KeyUp(modifier);
                Pump();
                EXPECT_TRUE(ran) << "the handler ran";
                EXPECT_EQ(list, nullptr);
                EndCase();
            }
        }
    }
}

// Select of several nodes asks about each; the can-select handler deletes
// a node still to come, or frees the list: the deleted node is passed
// over, and nothing runs on after the list went.
TEST_F(FreedFromKeyHandlerTest, SelectOfSeveralNodesPassesOverANodeItsHandlerDeletedAndStopsWhereItFreedTheList)
{
    enum How { DeletesLater, FreesList, FreesForm };
    const std::pair<const char*, How> cases[] = {
        {"a later node deleted", DeletesLater}, {"the list freed", FreesList}, {"its form freed", FreesForm}};
    for (const auto& [what, how] : cases) {
        SCOPED_TRACE(what);
        MakeRows();
        list->OptionsSelection()->SetMultiSelect(true);
        list->SetFocusedNode(rows[0]);
        Pump();
        TcxTreeListNode* asked = rows[3];
        TcxTreeListNode* later = rows[5];
        list->OnCanSelectNode = TcxTreeListNodeChangingEvent::FromFunction(
            [this, how, &asked, later](TObject*, TcxTreeListNode* node, bool&) {
                if (node != asked) return;
                asked = nullptr;
                if (how == DeletesLater) later->Delete();
                else FreeNow(how == FreesForm);
            });
        list->Select(std::vector<TcxTreeListNode*>{rows[2], rows[3], rows[4], rows[5], rows[6]});
        Pump();
        EXPECT_EQ(asked, nullptr) << "the handler ran";
        if (how == DeletesLater) {
            ASSERT_NE(list, nullptr);
            std::vector<TcxTreeListNode*> selected;
            for (int i = 0; i < list->SelectionCount(); ++i) selected.push_back(list->Selections(i));
            EXPECT_EQ(selected, (std::vector<TcxTreeListNode*>{rows[2], rows[3], rows[4], rows[6]}));
        } else {
            EXPECT_EQ(list, nullptr);
        }
        EndCase();
    }
}

// The focused node moved under a collapsed one is hidden: the focus goes
// up to a row in view as the move lays the rows out, and that report's
// handler frees the list.
TEST_F(FreedFromKeyHandlerTest, NothingOfAMoveRunsOnAfterTheFocusMoveItReportsFreesTheList)
{
    const std::pair<const char*, TcxTreeListNodeAttachMode> modes[] = {
        {"as the last child", tlamAddChild}, {"as the first child", tlamAddChildFirst}, {"before a child", tlamInsert}};
    for (const auto& [what, mode] : modes) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(CaseName(what, byForm));
            MakeRows();
            TcxTreeListNode* kid = AddRow(rows[0], {Variant("k"), Variant(100)});
            list->SetFocusedNode(rows[3]);
            Pump();
            ASSERT_FALSE(rows[0]->Expanded());
            bool ran = false;
            list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction([this, byForm, &ran](auto&&...) {
                if (!std::exchange(ran, true)) FreeNow(byForm);
            });
            rows[3]->MoveTo(mode == tlamInsert ? kid : rows[0], mode);
            Pump();
            EXPECT_TRUE(ran) << "the handler ran";
            EXPECT_EQ(list, nullptr);
            EndCase();
        }
    }
}

// Keys that add a row and focus it: Insert under a collapsed node shows the
// new child (its parent's expanding handler acts), Tab past the last cell
// and Down on the last row append a row (the focus move's handler acts).
// The handler frees the list, or deletes the row just added.
TEST_F(FreedFromKeyHandlerTest, NothingOfAKeyThatAddsARowRunsOnAfterItsHandlerFreesTheListOrDeletesTheRow)
{
    enum How { FreesList, FreesForm, DeletesAdded };
    const std::pair<const char*, How> hows[] = {
        {"the list freed", FreesList}, {"its form freed", FreesForm}, {"the added row deleted", DeletesAdded}};
    const std::pair<const char*, int> keys[] = {
        {"Insert", VK_INSERT}, {"Tab past the last cell", VK_TAB}, {"Down on the last row", VK_DOWN}};
    for (const auto& [key, vk] : keys) {
        for (const auto& [what, how] : hows) {
            SCOPED_TRACE(std::string(key) + ", " + what);
            const bool appends = vk != VK_INSERT;
            MakeRows();
            list->OptionsData()->SetInserting(true);
            list->OptionsBehavior()->SetFocusCellOnCycle(true);
            list->OptionsBehavior()->SetGoToNextCellOnTab(true);
            AddRow(rows[0], {Variant("k"), Variant(100)});
            list->SetFocusedNode(appends ? rows[29] : rows[0]);
            Column(1)->SetFocused(true);
            Pump();
            const int before = list->Nodes()->GetCount();
            bool ran = false;
            const auto acting = [this, how, &ran](TcxTreeListNode* node) {
                if (std::exchange(ran, true)) return;
                if (how == DeletesAdded) node->Delete();
                else FreeNow(how == FreesForm);
            };
            if (appends) {
                list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
                    [acting](TObject*, TcxTreeListNode*, TcxTreeListNode* node) { acting(node); });
            } else {
                list->OnExpanding = TcxTreeListNodeChangingEvent::FromFunction(
                    [acting](TObject*, TcxTreeListNode* parent, bool&) { acting(parent->GetLastChild()); });
            }
            Screen().PressKey(vk);
            Pump();
            EXPECT_TRUE(ran) << "the handler ran";
            if (how == DeletesAdded) {
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->Nodes()->GetCount(), before);
            } else {
                EXPECT_EQ(list, nullptr);
            }
            EndCase();
        }
    }
}

// A drag whose handler frees the list: the application's own drag
// handlers, the focus move to the row under the mouse, or the edited
// handler of the editor the drag ends. Another control drags over the list
// and drops on it; the list's own node drag starts and ends there (a list
// freed over itself takes its drag object with it). Nothing of the drag
// runs on after the handler.
TEST_F(FreedFromKeyHandlerTest, NothingOfADragRunsOnAfterItsHandlerFreesTheList)
{
    enum How { DragOver, DragFocus, EditorEnded, DragDrop, StartDrag, EndDrag, OwnDragOver };
    const std::pair<const char*, How> ways[] = {{"OnDragOver", DragOver},
                                                {"OnDragOver of a node drag", OwnDragOver},
                                                {"the focus moved to the row under the mouse", DragFocus},
                                                {"the editor the drag ends", EditorEnded},
                                                {"OnDragDrop", DragDrop},
                                                {"OnStartDrag of a node drag", StartDrag},
                                                {"OnEndDrag of a node drag", EndDrag}};
    for (const auto& [what, how] : ways) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(CaseName(what, byForm));
            MakeRows();
            MakeInteger(Column(1));
            list->OptionsData()->SetEditing(true);
            list->OptionsBehavior()->SetDragFocusing(true);
            auto* source = Add<visualtest::TTraceControl>(form, "source", 510, 10, 50, 50);
            source->SetDragMode(dmAutomatic);
            const bool ownDrag = how == StartDrag || how == EndDrag || how == OwnDragOver;
            if (ownDrag) list->SetDragMode(dmAutomatic);
            list->SetFocusedNode(rows[0]);
            Column(1)->SetFocused(true);
            if (how == EditorEnded) list->ShowEdit();
            Pump();
            ASSERT_EQ(list->Controller()->EditingController()->IsEditing(), how == EditorEnded);
            bool ran = false;
            const auto freeing = [this, byForm, &ran] {
                if (!std::exchange(ran, true)) FreeNow(byForm);
            };
            list->OnDragOver = TDragOverEvent::FromFunction(
                [how, freeing](TObject*, TObject*, int, int, TDragState state, bool& accept) {
                    accept = true;
                    if ((how == DragOver || how == OwnDragOver) && state == dsDragMove) freeing();
                });
            if (how == DragFocus)
                list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction([freeing](auto&&...) { freeing(); });
            if (how == EditorEnded) list->OnEdited = TcxecItemEvent::FromFunction([freeing](auto&&...) { freeing(); });
            if (how == DragDrop) list->OnDragDrop = TDragDropEvent::FromFunction([freeing](auto&&...) { freeing(); });
            if (how == StartDrag) list->OnStartDrag = TStartDragEvent::FromFunction([freeing](auto&&...) { freeing(); });
            if (how == EndDrag) list->OnEndDrag = TEndDragEvent::FromFunction([freeing](auto&&...) { freeing(); });
            const auto middle = [this](TcxTreeListNode* node) {
                const RECT r = node->DisplayRect(false);
                return (r.top + r.bottom) / 2;
            };
            const POINT from = ownDrag ? At(list, 60, middle(rows[1])) : At(source, 10, 10);
            const POINT to = At(list, 60, middle(rows[3]));
            Advance(1000);
            Screen().ButtonDown(from);
            Screen().MoveMouse(POINT{from.x, from.y + 10});
            Screen().MoveMouse(to);
            Screen().MoveMouse(POINT{to.x + 2, to.y + 1});
            Pump();
            Screen().ButtonUp(POINT{to.x + 2, to.y + 1});
            Pump();
            EXPECT_TRUE(ran) << "the handler ran";
            EXPECT_EQ(list, nullptr);
            EndCase();
        }
    }
}

// The list's own node dragged onto another row and dropped: the drop's,
// the move's or the drag end's handler frees the list, as a window closed
// on a drop.
TEST_F(FreedFromKeyHandlerTest, NothingOfANodesDropRunsOnAfterItsHandlerFreesTheList)
{
    enum Handler { DragDrop, MoveTo, EndDrag };
    const std::pair<const char*, Handler> handlers[] = {
        {"OnDragDrop", DragDrop}, {"OnMoveTo", MoveTo}, {"OnEndDrag", EndDrag}};
    for (const auto& [what, handler] : handlers) {
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(std::string(what) + (byForm ? " frees its form" : " frees the list"));
            MakeRows();
            list->SetDragMode(dmAutomatic);
            list->OnDragOver = TDragOverEvent::FromFunction(
                [](TObject*, TObject*, int, int, TDragState, bool& accept) { accept = true; });
            const auto middle = [this](TcxTreeListNode* node) {
                const RECT r = node->DisplayRect(false);
                return list->ClientToScreen(POINT{60, (r.top + r.bottom) / 2});
            };
            const POINT from = middle(rows[1]), to = middle(rows[4]);
            bool ran = false;
            const auto freeing = [this, byForm, &ran](auto&&...) {
                if (!std::exchange(ran, true)) FreeNow(byForm);
            };
            Advance(1000);
            Screen().Click(from);
            Pump();
            Advance(1000);
            Screen().ButtonDown(from);
            Screen().MoveMouse(POINT{from.x, from.y + 10});
            Screen().MoveMouse(POINT{from.x + 10, from.y + 12});
            Pump();
            ASSERT_TRUE(list->Dragging());
            Screen().MoveMouse(to);
            Pump();
            if (handler == DragDrop) list->OnDragDrop = TDragDropEvent::FromFunction(freeing);
            else if (handler == MoveTo) list->OnMoveTo = TcxTreeListMoveToEvent::FromFunction(freeing);
            else list->OnEndDrag = TEndDragEvent::FromFunction(freeing);
            Screen().ButtonUp(to);
            Pump();
            EXPECT_TRUE(ran) << "the handler ran";
            EXPECT_EQ(list, nullptr);
            EndCase();
        }
    }
}

// A list following its form's font hears of the new font; its handler for
// it frees the list or the form. The list's own handling of the font stops
// there.
TEST_F(FreedFromKeyHandlerTest, NothingOfANewFontRunsOnAfterItsHandlerFreesTheList)
{
    for (const bool byForm : {false, true}) {
        SCOPED_TRACE(byForm ? "its form freed" : "the list freed");
        form = NewForm(600, 400);
        auto* hooked = CreateObject<THookedFontTreeList>(form);
        list = hooked;
        list->SetBounds(0, 0, 500, 300);
        for (int i = 0; i < 2; ++i) list->CreateColumn();
        list->SetParent(form);
        form->Show();
        for (int i = 0; i < 5; ++i) AddRow(nullptr, {Variant("r" + std::to_string(i)), Variant(i)});
        Pump();
        ASSERT_TRUE(list->ParentFont());
        int runs = 0;
        hooked->onFontChanged = [this, byForm, &runs] {
            if (runs++ == 0) FreeNow(byForm);
        };
        form->Font()->SetColor(clRed);
        Pump();
        EXPECT_EQ(runs, 1) << "the handler ran once";
        EXPECT_EQ(list, nullptr);
        EndCase();
    }
}

}  // namespace
