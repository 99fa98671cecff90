// Nodes and the tree-list control: linking, moving, deletion with the batch
// removal of records, navigation, values, expansion with its events, focus
// across deletions, selection, and the change notice with its delay timer.
#include "tests/components/treelist/tree_list_fixture.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/hostlib/core/format.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

using NodesTest = TreeListTest;

TEST_F(NodesTest, AddChildUnderACollapsedNodeLeavesItCollapsed)
{
    MakeTreeList(1);
    TcxTreeListNode* parent = list->AddChild(nullptr);
    TcxTreeListNode* child = parent->AddChild();
    EXPECT_EQ(child->Parent(), parent);
    EXPECT_TRUE(parent->HasChildren());
    EXPECT_FALSE(parent->Expanded());
    EXPECT_FALSE(child->IsVisible());
    EXPECT_EQ(child->VisibleIndex(), -1);
    EXPECT_EQ(list->Nodes()->GetVisibleCount(), 1);
    parent->SetExpanded(true);
    EXPECT_TRUE(child->IsVisible());
    EXPECT_EQ(child->VisibleIndex(), 1);
}

TEST_F(NodesTest, DeletingTheLastChildClearsHasChildrenAndCollapses)
{
    MakeTreeList(1);
    TcxTreeListNode* parent = list->AddChild(nullptr);
    TcxTreeListNode* child = parent->AddChild();
    parent->Expand(false);
    ASSERT_TRUE(parent->Expanded());
    child->Delete();
    EXPECT_EQ(parent->Count(), 0);
    EXPECT_FALSE(parent->HasChildren());
    EXPECT_EQ(parent->State() & TcxTreeListNode::nsHasChildren, 0u);
    EXPECT_NE(parent->State() & TcxTreeListNode::nsCollapsed, 0u);
    EXPECT_EQ(list->DataController()->GetRecordCount(), 1);
}

TEST_F(NodesTest, LinksIndexesAndNavigation)
{
    MakeTreeList(1);
    TcxTreeListNode* a = list->Add();
    TcxTreeListNode* c = list->Add();
    TcxTreeListNode* b = list->Insert(c);
    TcxTreeListNode* first = list->AddFirst();
    TcxTreeListNode* a1 = a->AddChild();
    TcxTreeListNode* a0 = a->AddChildFirst();
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(list->Items(0), first);
    EXPECT_EQ(list->Items(2), b);
    EXPECT_EQ(b->Index(), 2);
    EXPECT_EQ(c->Index(), 3);
    EXPECT_EQ(a->GetItem(0), a0);
    EXPECT_EQ(a0->Level(), 1);
    EXPECT_EQ(a1->GetRootParent(), a);
    // Pre-order over all nodes, expanded or not.
    EXPECT_EQ(first->GetPrev(), nullptr);
    EXPECT_EQ(a->GetNext(), a0);
    EXPECT_EQ(a1->GetNext(), b);
    EXPECT_EQ(b->GetPrev(), a1);
    EXPECT_EQ(c->GetNext(), nullptr);
    EXPECT_EQ(list->LastNode(), c);
    EXPECT_EQ(a1->AbsoluteIndex(), 3);
    EXPECT_EQ(list->Nodes()->GetAbsoluteItem(3), a1);
    // Visible navigation skips the collapsed children.
    EXPECT_EQ(a->GetNextVisible(), b);
    EXPECT_EQ(b->GetPrevVisible(), a);
    EXPECT_EQ(first->GetPrevVisible(), nullptr);
    EXPECT_TRUE(c->GetIsLastVisible());
    EXPECT_TRUE(first->GetIsFirstVisible());
}

TEST_F(NodesTest, GetItemOutOfRangeRaisesWithTheIndex)
{
    MakeTreeList(1);
    TcxTreeListNode* parent = list->Add();
    for (int i = 0; i < 3; ++i) parent->AddChild();
    EXPECT_EQ(parent->GetItem(2), parent->GetLastChild());
    for (int index : {3, -1}) {
        try {
            parent->GetItem(index);
            ADD_FAILURE() << index;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), Format("Index %d out of bounds", index));
        }
    }
}

// The collection's setters assign into the node at an index: pre-order
// over all nodes, or the record map.
TEST_F(NodesTest, TheCollectionAssignsIntoTheNodeAtAnIndex)
{
    struct Case {
        const char* what;
        void (TcxTreeListNodes::*set)(int, TcxTreeListNode*);
        int index;
        int target;  // position in nodes of the node that changes
    };
    const Case cases[] = {
        {"pre-order: the child of the first node", &TcxTreeListNodes::SetAbsoluteItem, 1, 1},
        {"record map: the third record", &TcxTreeListNodes::SetItem, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTreeList(2, false);
        std::vector<TcxTreeListNode*> nodes;
        nodes.push_back(AddRow(nullptr, {"p", "0"}));
        nodes.push_back(AddRow(nodes[0], {"c", "1"}));
        nodes.push_back(AddRow(nullptr, {"q", "2"}));
        int data = 7;
        TcxTreeListNode* source = AddRow(nullptr, {"s", "9"});
        source->SetData(&data);
        (list->Nodes()->*c.set)(c.index, source);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const bool target = static_cast<int>(i) == c.target;
            EXPECT_EQ(VarToStr(nodes[i]->GetValue(0)), target ? "s" : std::string(i == 0 ? "p" : i == 1 ? "c" : "q"));
            EXPECT_EQ(nodes[i]->Data(), target ? &data : nullptr);
        }
        EXPECT_THROW((list->Nodes()->*c.set)(9, source), EListError) << "no node there";
        FreeForm();
    }
}

TEST_F(NodesTest, ImagesAndANodesStateImageAreTheListsAndTheNodes)
{
    MakeTreeList(1);
    TcxTreeListNode* marked = list->Add();
    TcxTreeListNode* plain = list->Add();
    marked->SetNodeImageIndex(tlitStateIndex, 0);
    TcxTreeListOptionsView* view = list->OptionsView();
    EXPECT_FALSE(view->HasImages());
    EXPECT_FALSE(view->HasStateImages(marked));
    auto* images = CreateObject<TImageList>(form);
    list->SetImages(images);
    list->SetStateImages(images);
    EXPECT_TRUE(view->HasImages());
    EXPECT_TRUE(view->HasStateImages());
    EXPECT_TRUE(view->HasStateImages(marked));
    EXPECT_FALSE(view->HasStateImages(plain)) << "a node without a state image";
}

TEST_F(NodesTest, MovingUnderAnOwnDescendantDoesNothing)
{
    MakeTreeList(1);
    TcxTreeListNode* a = list->Add();
    TcxTreeListNode* child = a->AddChild();
    TcxTreeListNode* grandChild = child->AddChild();
    TcxTreeListNode* b = list->Add();
    a->MoveTo(grandChild, tlamAddChild);
    a->MoveTo(child, tlamAdd);
    a->MoveTo(a, tlamAddChild);
    EXPECT_EQ(a->Parent(), Root());
    EXPECT_EQ(list->Count(), 2);
    EXPECT_FALSE(a->CanMove(grandChild, tlamAddChild));
    b->MoveTo(grandChild, tlamAddChild);
    EXPECT_EQ(b->Parent(), grandChild);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(b->Level(), 3);
    b->MoveTo(a, tlamInsert);
    EXPECT_EQ(list->Items(0), b);
    EXPECT_FALSE(grandChild->HasChildren());
}

TEST_F(NodesTest, AssignValuesSetsNoMoreValuesThanColumns)
{
    MakeTreeList(2);
    TcxTreeListNode* node = list->Add();
    node->AssignValues({Variant("x"), Variant("y"), Variant("z")});
    EXPECT_EQ(node->GetValue(0).AsString(), "x");
    EXPECT_EQ(node->GetText(1), "y");
    EXPECT_EQ(node->GetValueCount(), 2);
    node->AssignValues({Variant("only")});
    EXPECT_EQ(node->GetValue(0).AsString(), "only");
    EXPECT_EQ(node->GetValue(1).AsString(), "y");
}

TEST_F(NodesTest, ExpandingRaisesEachEventOnceAndMayBeRefused)
{
    MakeTreeList(1);
    TcxTreeListNode* parent = list->Add();
    parent->AddChild();
    int expanded = 0, collapsed = 0;
    bool allow = true;
    list->OnExpanding = TcxTreeListNodeChangingEvent::FromFunction([&](TObject*, TcxTreeListNode*, bool& a) { a = allow; });
    list->OnExpanded = TcxTreeListNodeChangedEvent::FromFunction([&](TObject*, TcxTreeListNode*) { ++expanded; });
    list->OnCollapsed = TcxTreeListNodeChangedEvent::FromFunction([&](TObject*, TcxTreeListNode*) { ++collapsed; });
    allow = false;
    parent->Expand(false);
    EXPECT_FALSE(parent->Expanded());
    EXPECT_EQ(expanded, 0);
    allow = true;
    parent->Expand(true);
    parent->SetExpanded(true);
    EXPECT_TRUE(parent->Expanded());
    EXPECT_EQ(expanded, 1);
    parent->Collapse(false);
    EXPECT_EQ(collapsed, 1);
}

TEST_F(NodesTest, ExpandingANodeThatOnlyClaimsChildrenDropsTheClaim)
{
    MakeTreeList(1);
    TcxTreeListNode* node = list->Add();
    node->SetHasChildren(true);
    int expanded = 0;
    list->OnExpanded = TcxTreeListNodeChangedEvent::FromFunction([&](TObject*, TcxTreeListNode*) { ++expanded; });
    node->SetExpanded(true);
    EXPECT_EQ(expanded, 1);
    EXPECT_FALSE(node->HasChildren());
    EXPECT_FALSE(node->Expanded());
}

TEST_F(NodesTest, DeletionHandlerRaisingInsideClearStillRemovesEveryRecord)
{
    MakeTreeList(1);
    for (int i = 0; i < 4; ++i) list->Add()->SetText(0, "n" + std::to_string(i));
    int deletions = 0;
    list->OnDeletion = TcxTreeListNodeChangedEvent::FromFunction([&](TObject*, TcxTreeListNode*) {
        if (++deletions == 2) throw Exception("refused");
    });
    EXPECT_THROW(list->Clear(), Exception);
    EXPECT_EQ(deletions, 4);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Nodes()->GetCount(), 0);
    EXPECT_EQ(list->DataController()->GetRecordCount(), 0);
    // The list stays usable.
    list->OnDeletion = {};
    TcxTreeListNode* node = list->Add();
    EXPECT_EQ(node->RecordIndex(), 0);
}

// A deletion handler adds a row while the list clears or a node's children
// go: the row goes with the others, node and record alike, whether it was
// added as the last of the rows going or beside rows still to go.
TEST_F(NodesTest, ARowAddedByADeletionHandlerWhileChildrenGoGoesWithThem)
{
    const struct {
        const char* what;
        int rows;
        bool underParent;
    } cases[] = {{"clear, one row", 1, false}, {"clear, three rows", 3, false},
                 {"a node's children, one child", 1, true}, {"a node's children, three", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTreeList(1);
        TcxTreeListNode* parent = c.underParent ? list->Add() : nullptr;
        for (int i = 0; i < c.rows; ++i) (parent ? parent->AddChild() : list->Add())->SetText(0, "n" + std::to_string(i));
        int added = 0;
        list->OnDeletion = TcxTreeListNodeChangedEvent::FromFunction([&](TObject*, TcxTreeListNode*) {
            if (added++ == 0) (parent ? parent->AddChild() : list->Add())->SetText(0, "added");
        });
        if (parent) parent->DeleteChildren();
        else list->Clear();
        list->OnDeletion = {};
        EXPECT_EQ(added, c.rows + 1) << "each row told once, the added one too";
        EXPECT_EQ(parent ? parent->Count() : list->Count(), 0);
        EXPECT_EQ(list->Nodes()->GetCount(), parent ? 1 : 0);
        EXPECT_EQ(list->DataController()->GetRecordCount(), list->Nodes()->GetCount());
        // The list stays usable: a new row links where it belongs.
        TcxTreeListNode* node = parent ? parent->AddChild() : list->Add();
        EXPECT_EQ(parent ? parent->Count() : list->Count(), 1);
        EXPECT_EQ(node->getPrevSibling(), nullptr);
        FreeForm();
    }
}

// ---- the control ----------------------------------------------------------------------

using NodeControlTest = TreeListTest;

TEST_F(NodeControlTest, ConstructionDefaults)
{
    form = NewForm();
    list = CreateObject<TcxTreeList>(form);
    EXPECT_EQ(list->Width(), 250);
    EXPECT_EQ(list->Height(), 150);
    EXPECT_FALSE(list->DefaultLayout());
    EXPECT_EQ(list->GetVersion(), 0x00040002);
    EXPECT_EQ(TcxCustomTreeListControl::DragCursorOfKind(0), crDrag);
    EXPECT_EQ(TcxCustomTreeListControl::DragCursorOfKind(1), 2100);
    EXPECT_EQ(TcxCustomTreeListControl::DragCursorOfKind(2), -23424);
    EXPECT_EQ(TcxCustomTreeListControl::DragCursorOfKind(3), 101);
}

TEST_F(NodeControlTest, AddChildInsideAnUpdateSortsOnceAtItsEnd)
{
    MakeTreeList(1);
    int sorts = 0;
    list->OnSorting = TNotifyEvent::FromFunction([&](TObject*) { ++sorts; });
    int payload = 7;
    list->BeginUpdate();
    TcxTreeListNode* node = list->AddChild(nullptr, &payload);
    list->AddChild(nullptr);
    EXPECT_EQ(sorts, 0);
    list->EndUpdate();
    Pump();
    EXPECT_EQ(sorts, 1);
    EXPECT_EQ(node->Data(), &payload);
    EXPECT_EQ(node->RecordIndex(), 0);
    EXPECT_EQ(node->State(), TcxTreeListNode::nsCollapsed);
    EXPECT_EQ(node->StoredImageIndex(tlitImageIndex), 0);
    EXPECT_EQ(node->StoredImageIndex(tlitSelectedIndex), 0);
    EXPECT_EQ(node->StoredImageIndex(tlitStateIndex), -1);
    EXPECT_EQ(list->Items(0), node);
}

TEST_F(NodeControlTest, DeletionsInOneUpdateRenumberTheSurvivingRecords)
{
    MakeTreeList(1);
    std::vector<TcxTreeListNode*> nodes;
    for (int i = 0; i < 5; ++i) {
        nodes.push_back(list->Add());
        nodes.back()->SetText(0, "v" + std::to_string(i));
    }
    list->BeginUpdate();
    nodes[1]->Delete();
    nodes[3]->Delete();
    EXPECT_EQ(list->DataController()->GetRecordCount(), 5) << "removed in one batch at the end";
    list->EndUpdate();
    TcxControlDataController* data = list->DataController();
    ASSERT_EQ(data->GetRecordCount(), 3);
    const std::vector<std::string> expected = {"v0", "v2", "v4"};
    for (int i = 0; i < 3; ++i) {
        TcxTreeListNode* node = list->Items(i);
        EXPECT_EQ(node->RecordIndex(), i);
        EXPECT_EQ(list->GetNodeByID(i), node);
        EXPECT_EQ(node->GetValue(0).AsString(), expected[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(list->GetNodeByID(3), nullptr);
}

// The focus marks the row the user picked: rows going elsewhere leave it
// there; when the focused row itself goes, the row that takes its place.
TEST_F(NodeControlTest, FocusStaysOnItsNodeAcrossDeletionsElsewhere)
{
    MakeTreeList(1);
    std::vector<TcxTreeListNode*> nodes;
    for (int i = 0; i < 5; ++i) nodes.push_back(list->Add());
    nodes[2]->SetFocused(true);
    ASSERT_EQ(list->FocusedNode(), nodes[2]);
    nodes[2]->Delete();
    Pump();
    EXPECT_EQ(list->FocusedNode(), nodes[3]) << "the node now at the focused position";
    nodes[0]->Delete();
    Pump();
    EXPECT_EQ(list->FocusedNode(), nodes[3]) << "a deletion above leaves the focus on its node";
    nodes[4]->Delete();
    nodes[3]->Delete();
    Pump();
    EXPECT_EQ(list->FocusedNode(), nodes[1]) << "clamped into the visible range";
}

TEST_F(NodeControlTest, UnfocusingTheFocusedNodeReportsOldAndNone)
{
    MakeTreeList(1);
    TcxTreeListNode* a = list->Add();
    list->Add();
    a->SetFocused(true);
    TcxTreeListNode* reportedOld = nullptr;
    TcxTreeListNode* reportedNew = a;
    list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
        [&](TObject*, TcxTreeListNode* before, TcxTreeListNode* after) {
            reportedOld = before;
            reportedNew = after;
        });
    a->SetFocused(false);
    EXPECT_EQ(list->FocusedNode(), nullptr);
    EXPECT_EQ(reportedOld, a);
    EXPECT_EQ(reportedNew, nullptr);
    EXPECT_EQ(list->SelectionCount(), 0);
}

// Nodes 0-3 valued 40, 30, 20, 10 with node 2 focused; each action reports
// exactly the focus changes it makes, nodes named by their index (4: the
// added node, -1: none). Records added or removed elsewhere move no focus;
// the focused node gone with none to follow it is a change to none, and
// freeing the list tells nothing.
TEST_F(NodeControlTest, FocusEventsReportOnlyRealChangesOfTheFocusedNode)
{
    using Nodes = std::vector<TcxTreeListNode*>;
    using Change = std::pair<int, int>;
    const struct {
        const char* what;
        std::function<void(TcxTreeList*, const Nodes&)> act;
        int focused;
        std::vector<Change> changes;
    } cases[] = {
        {"insert above", [](TcxTreeList* l, const Nodes& n) { l->Insert(n[1]); }, 2, {}},
        {"add first", [](TcxTreeList* l, const Nodes&) { l->AddFirst(); }, 2, {}},
        {"add last", [](TcxTreeList* l, const Nodes&) { l->Add(); }, 2, {}},
        {"add a child of the focused node", [](TcxTreeList*, const Nodes& n) { n[2]->AddChild(); }, 2, {}},
        {"insert inside an update",
         [](TcxTreeList* l, const Nodes& n) {
             l->BeginUpdate();
             l->Insert(n[0]);
             l->EndUpdate();
         },
         2, {}},
        {"delete below", [](TcxTreeList*, const Nodes& n) { n[3]->Delete(); }, 2, {}},
        {"delete above", [](TcxTreeList*, const Nodes& n) { n[0]->Delete(); }, 2, {}},
        {"delete the focused node", [](TcxTreeList*, const Nodes& n) { n[2]->Delete(); }, 3, {{-1, 3}}},
        {"move a node above", [](TcxTreeList*, const Nodes& n) { n[3]->MoveTo(n[0], tlamInsert); }, 2, {}},
        {"sort moves the focused node", [](TcxTreeList* l, const Nodes&) { l->GetColumn(0)->SetSortOrder(soAscending); },
         2, {}},
        {"focus another node", [](TcxTreeList*, const Nodes& n) { n[0]->SetFocused(true); }, 0, {{2, 0}}},
        {"clear", [](TcxTreeList* l, const Nodes&) { l->Clear(); }, -1, {{-1, -1}}},
        {"delete the top level's children", [](TcxTreeList* l, const Nodes&) { l->Nodes()->Root()->DeleteChildren(); }, -1, {{-1, -1}}},
        {"delete the selection", [](TcxTreeList* l, const Nodes&) { l->DeleteSelection(); }, 3, {{-1, 3}}},
        {"delete the only node left",
         [](TcxTreeList*, const Nodes& n) {
             for (int i : {0, 1, 3, 2}) n[i]->Delete();
         },
         -1, {{-1, -1}}},
        {"delete every node inside an update",
         [](TcxTreeList* l, const Nodes& n) {
             l->BeginUpdate();
             for (int i : {2, 0, 3, 1}) n[i]->Delete();
             l->EndUpdate();
         },
         -1, {{-1, -1}}},
        {"clear, then focus none", [](TcxTreeList* l, const Nodes&) {
             l->Clear();
             l->SetFocusedNode(nullptr);
         },
         -1, {{-1, -1}}},
        {"clear, then focus a new node", [](TcxTreeList* l, const Nodes&) {
             l->Clear();
             l->Add()->SetFocused(true);
         },
         4, {{-1, -1}, {-1, 4}}},
        {"focus none, then clear", [](TcxTreeList* l, const Nodes&) {
             l->SetFocusedNode(nullptr);
             l->Clear();
         },
         -1, {{2, -1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTreeList(1);
        MakeInteger(Column(0));
        Nodes nodes;
        for (int value : {40, 30, 20, 10}) {
            nodes.push_back(AddRow(nullptr, {value}));
            nodes.back()->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(nodes.size())));
        }
        nodes[2]->SetFocused(true);
        // By the data each node carries: a node added may take a freed one's address.
        const auto name = [](TcxTreeListNode* node) {
            const auto data = node ? reinterpret_cast<std::intptr_t>(node->Data()) : 0;
            return !node ? -1 : data ? static_cast<int>(data) - 1 : 4;
        };
        std::vector<Change> changes;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode* from, TcxTreeListNode* to) { changes.emplace_back(name(from), name(to)); });
        c.act(list, nodes);
        Pump();
        EXPECT_EQ(name(list->FocusedNode()), c.focused);
        EXPECT_EQ(changes, c.changes);
        changes.clear();
        form->Free();
        EXPECT_EQ(changes, std::vector<Change>{}) << "freeing the list";
        form = nullptr;
        list = nullptr;
    }
}

// An application may filter or sort the records of the list's data
// controller: its rows are then numbered apart from the records. Focus
// events still name the nodes left and focused, and reordering the rows
// alone moves no focus.
TEST_F(NodeControlTest, FocusEventsNameTheNodesWhenTheDataControllerReordersItsRows)
{
    const struct {
        const char* what;
        std::function<void(TcxControlDataController*)> reorder;
    } cases[] = {
        {"the first record filtered out",
         [](TcxControlDataController* dc) {
             dc->OnFilterRecord = TcxDataFilterRecordEvent::FromFunction(
                 [](TcxCustomDataController*, int record, bool& accept) { accept = record != 0; });
             dc->Refresh();
         }},
        {"the records sorted descending", [](TcxControlDataController* dc) { dc->ChangeSorting(0, soDescending); }},
    };
    const auto name = [](TcxTreeListNode* node) { return node ? node->GetText(0) : std::string("none"); };
    for (const auto& c : cases)
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (shown ? ", shown" : ", no window"));
            const std::vector<TcxTreeListNode*> rows = ThreeRowsFirstFocused(shown);
            rows[1]->SetFocused(true);
            std::vector<std::string> changes;
            list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
                [&](TObject*, TcxTreeListNode* from, TcxTreeListNode* to) { changes.push_back(name(from) + ">" + name(to)); });
            c.reorder(list->DataController());
            EXPECT_EQ(name(list->FocusedNode()), "R1");
            rows[2]->SetFocused(true);
            EXPECT_EQ(name(list->FocusedNode()), "R2");
            rows[1]->SetFocused(true);
            rows[1]->SetFocused(false);
            EXPECT_EQ(changes, (std::vector<std::string>{"R1>R2", "R2>R1", "R1>none"}));
            list->OnFocusedNodeChanged = {};
            list->DataController()->OnFilterRecord = {};
            FreeForm();
        }
}

TEST_F(NodeControlTest, AddingANodeKeepsAMultiSelection)
{
    MakeTreeList(1);
    list->OptionsSelection()->SetMultiSelect(true);
    TcxTreeListNode* a = list->Add();
    TcxTreeListNode* b = list->Add();
    b->SetFocused(true);
    list->Select(std::vector<TcxTreeListNode*>{a, b});
    int changes = 0;
    list->OnSelectionChanged = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    list->Insert(a);
    list->Add();
    EXPECT_EQ(list->SelectionCount(), 2);
    EXPECT_TRUE(a->Selected());
    EXPECT_TRUE(b->Selected());
    EXPECT_EQ(changes, 0);
}

TEST_F(NodeControlTest, NodesAddedWhileScrolledAwayLeaveTheViewWhereItIs)
{
    MakeTreeList(1);
    std::vector<TcxTreeListNode*> nodes;
    for (int i = 0; i < 100; ++i) nodes.push_back(list->Add());
    nodes[1]->SetFocused(true);
    list->SetFocusedColumn(Column(0));
    list->SetTopVisibleNode(nodes[50]);
    Pump();
    ASSERT_EQ(list->GetTopVisibleIndex(), 50);
    list->Add();
    Pump();
    EXPECT_EQ(list->GetTopVisibleIndex(), 50) << "a node added at the end";
    list->Insert(nodes[0]);
    Pump();
    EXPECT_EQ(list->GetTopVisibleIndex(), 50) << "a node inserted above the focused one";
    nodes[2]->SetFocused(true);
    EXPECT_LE(list->GetTopVisibleIndex(), nodes[2]->VisibleIndex()) << "a real focus change brings the node into view";
}

// Deletions keep the top row in place till the update's end; a scroll the
// program asks for after them moves that row, and stays.
TEST_F(NodeControlTest, AScrollAskedForInsideAnUpdateOutlivesTheDeletionsBeforeIt)
{
    for (const bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "an update");
        MakeTreeList(1);
        std::vector<TcxTreeListNode*> nodes;
        for (int i = 0; i < 100; ++i) nodes.push_back(list->Add());
        nodes[1]->SetFocused(true);
        list->SetTopVisibleNode(nodes[50]);
        Pump();
        if (frozen) list->Freeze();
        list->BeginUpdate();
        nodes[0]->Delete();
        list->SetTopVisibleIndex(20);
        nodes[5]->Delete();
        list->EndUpdate();
        if (frozen) list->UnFreeze();
        Pump();
        EXPECT_EQ(list->GetTopVisibleNode(), nodes[21]) << "the row the scroll put on top, though a row above it went";
        EXPECT_EQ(list->GetTopVisibleIndex(), 19);
        FreeForm();
    }
}

// With cell selection the list mends a focused row without a focused
// column at every layout change, and deletions post a check of the focused
// row. Neither is a reason to scroll while the focused node stays: the view
// stays where the user scrolled it, whether the first column takes the focus
// or refuses it.
TEST_F(NodeControlTest, ChangesElsewhereLeaveAViewScrolledFromTheFocusedNodeWhereItIs)
{
    struct Case {
        const char* what;
        bool firstFocusable;
        int focusedColumn;  // the column the mending leaves focused, -1 none
    };
    const Case cases[] = {
        {"first column focusable", true, 0},
        {"first column refuses the focus", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTreeList(2);
        ASSERT_TRUE(list->OptionsSelection()->CellSelect());
        Column(0)->Options()->SetFocusing(c.firstFocusable);
        std::vector<TcxTreeListNode*> nodes;
        for (int i = 0; i < 100; ++i) nodes.push_back(list->Add());
        nodes[1]->SetFocused(true);
        list->SetFocusedColumn(nullptr);
        list->SetTopVisibleNode(nodes[50]);
        Pump();
        ASSERT_EQ(list->GetTopVisibleIndex(), 50);
        const std::pair<const char*, std::function<void()>> changes[] = {
            {"a node added", [&] { list->Add(); }},
            {"a node deleted", [&] { nodes[99]->Delete(); }},
            {"a value changed", [&] { nodes[3]->SetValue(1, Variant(7)); }},
        };
        for (const auto& [change, apply] : changes) {
            apply();
            Pump();
            EXPECT_EQ(list->GetTopVisibleIndex(), 50) << change;
        }
        EXPECT_EQ(list->FocusedNode(), nodes[1]);
        EXPECT_EQ(list->FocusedColumn() ? list->FocusedColumn()->ItemIndex() : -1, c.focusedColumn);
        nodes[1]->Delete();
        Pump();
        EXPECT_EQ(list->FocusedNode(), nodes[2]) << "the focused node deleted";
        EXPECT_LE(list->GetTopVisibleIndex(), 2) << "its successor takes the focus and is shown";
        FreeForm();
    }
}

TEST_F(NodeControlTest, SubselectNeedsMultiSelect)
{
    MakeTreeList(1);
    TcxTreeListNode* node = list->Add();
    try {
        list->Subselect(node);
        ADD_FAILURE();
    } catch (const EcxTreeList& e) {
        EXPECT_STREQ(e.what(), "Multi select required");
    }
    list->OptionsSelection()->SetMultiSelect(true);
    list->Subselect(node);
    EXPECT_TRUE(node->Selected());
}

TEST_F(NodeControlTest, SelectAllSkipsTheNodesTheHandlerRefuses)
{
    MakeTreeList(1);
    list->OptionsSelection()->SetMultiSelect(true);
    TcxTreeListNode* a = list->Add();
    TcxTreeListNode* refused = a->AddChild();
    TcxTreeListNode* b = list->Add();
    int changes = 0;
    list->OnCanSelectNode =
        TcxTreeListNodeChangingEvent::FromFunction([&](TObject*, TcxTreeListNode* n, bool& allow) { allow = n != refused; });
    list->OnSelectionChanged = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    list->SelectAll();
    EXPECT_EQ(changes, 1) << "one notice for the whole selection update";
    ASSERT_EQ(list->SelectionCount(), 2);
    EXPECT_EQ(list->Selections(0), a);
    EXPECT_EQ(list->Selections(1), b);
    EXPECT_FALSE(refused->Selected());
    // Deleting a selected node takes it out of the selection.
    b->Delete();
    EXPECT_EQ(list->SelectionCount(), 1);
}

TEST_F(NodeControlTest, ChangeNoticeComesAtOnceWithoutDelay)
{
    MakeTreeList(1);
    int changes = 0;
    list->OnChange = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    list->DoChanged(true);
    changes = 0;
    list->DoChanged(true);
    EXPECT_EQ(changes, 0) << "nothing happened since";
    list->Add();
    list->DoChanged(true);
    EXPECT_EQ(changes, 1);
    list->DoChanged(true);
    EXPECT_EQ(changes, 1) << "the flag was consumed";
}

TEST_F(NodeControlTest, ChangeDelayLimitsTheNoticeToOnePerInterval)
{
    MakeTreeList(1);
    int changes = 0;
    list->OnChange = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    list->OptionsBehavior()->SetChangeDelay(500);
    EXPECT_TRUE(list->ChangeTimer()->Enabled());
    list->Add();
    list->DoChanged(true);
    EXPECT_EQ(changes, 0) << "a delayed call waits for the timer";
    Advance(499);
    EXPECT_EQ(changes, 0);
    Advance(1);
    EXPECT_EQ(changes, 1);
    for (int i = 0; i < 5; ++i) {
        list->Add();
        Advance(100);
    }
    EXPECT_EQ(changes, 2) << "five changes within 500 ms give one notice";
    Advance(1000);
    EXPECT_EQ(changes, 2) << "nothing new happened";
    list->OptionsBehavior()->SetChangeDelay(-1);
    EXPECT_EQ(list->OptionsBehavior()->ChangeDelay(), 0);
    EXPECT_FALSE(list->ChangeTimer()->Enabled());
}

TEST_F(NodeControlTest, DeleteSelectionRemovesSelectedNodesAndTheirDescendants)
{
    MakeTreeList(1);
    list->OptionsSelection()->SetMultiSelect(true);
    TcxTreeListNode* a = list->Add();
    TcxTreeListNode* a0 = a->AddChild();
    TcxTreeListNode* b = list->Add();
    // Focusing a node from code leaves it the only selected one.
    b->SetFocused(true);
    a0->SetSelected(true);
    a->SetSelected(true);
    list->DeleteSelection();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->DataController()->GetRecordCount(), 0);
    EXPECT_EQ(list->SelectionCount(), 0);
}

// The names of every node in pre-order, so that no freed node is read.
std::vector<std::string> Names(TcxTreeList* list)
{
    std::vector<std::string> names;
    for (TcxTreeListNode* n = list->TopNode(); n; n = n->GetNext()) names.push_back(n->GetText(0));
    return names;
}

// A list that does not lay out (frozen, or without a window yet) keeps the
// focus on its node as soon as a deletion elsewhere returns, so that the
// next call acts on the node the program focused.
TEST_F(NodeControlTest, TheFocusStaysOnItsNodeAtOnceInAListThatDoesNotLayOut)
{
    const struct {
        const char* what;
        bool shown;
        bool frozen;
    } cases[] = {{"frozen", true, true}, {"without a window", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTreeList(1, c.shown);
        TcxTreeListNode* n0 = AddRow(nullptr, {"N0"});
        TcxTreeListNode* c0 = AddRow(n0, {"C0"});
        TcxTreeListNode* c1 = AddRow(n0, {"C1"});
        AddRow(AddRow(nullptr, {"N1"}), {"D0"});
        n0->Expand(false);
        c1->SetFocused(true);
        Pump();
        ASSERT_EQ(list->FocusedNode(), c1);
        if (c.frozen) list->Freeze();
        c0->Delete();
        EXPECT_EQ(list->FocusedNode(), c1);
        list->DeleteSelection();
        EXPECT_EQ(Names(list), (std::vector<std::string>{"N0", "N1", "D0"})) << "the focused node went, no other";
        if (c.frozen) list->UnFreeze();
        Pump();
        EXPECT_EQ(Names(list), (std::vector<std::string>{"N0", "N1", "D0"}));
        FreeForm();
    }
}

// Without a window the focus still follows the ruling when its node goes,
// and reports each change; showing the list later moves nothing.
TEST_F(NodeControlTest, AWindowlessListReportsTheFocusAfterItsNodeWent)
{
    MakeTreeList(1, false);
    std::vector<TcxTreeListNode*> rows;
    for (const char* name : {"R0", "R1", "R2"}) rows.push_back(AddRow(nullptr, {name}));
    std::vector<std::pair<std::string, std::string>> changes;
    const auto name = [](TcxTreeListNode* node) { return node ? node->GetText(0) : std::string("none"); };
    list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
        [&](TObject*, TcxTreeListNode* from, TcxTreeListNode* to) { changes.emplace_back(name(from), name(to)); });
    rows[1]->SetFocused(true);
    rows[1]->Delete();
    EXPECT_EQ(list->FocusedNode(), rows[2]) << "the node now at the focused position";
    rows[0]->SetFocused(true);
    using Changes = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(changes, (Changes{{"none", "R1"}, {"none", "R2"}, {"R2", "R0"}}));
    list->SetParent(form);
    form->Show();
    Pump();
    EXPECT_EQ(list->FocusedNode(), rows[0]) << "showing the list moves no focus";
    EXPECT_EQ(changes.size(), 3u);
}

// Inside an update, deletions wait for its end to settle the focus; until
// then the focus is on no node when its node went, never on the node that
// took its record's number (which a node added meanwhile renumbers).
TEST_F(NodeControlTest, InsideAnUpdateTheFocusOfADeletedNodeIsNoneUntilItsEnd)
{
    MakeTreeList(1);
    TcxTreeListNode* r0 = AddRow(nullptr, {"R0"});
    TcxTreeListNode* r1 = AddRow(nullptr, {"R1"});
    r0->SetFocused(true);
    list->BeginUpdate();
    r0->Delete();
    AddRow(nullptr, {"R2"});
    EXPECT_EQ(list->FocusedNode(), nullptr);
    EXPECT_FALSE(r1->Focused());
    list->DeleteSelection();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"R1", "R2"})) << "nothing focused, nothing deleted";
    EXPECT_NO_THROW(list->ShowEdit());
    EXPECT_FALSE(list->IsNodeEdited()) << "no node to edit";
    list->EndUpdate();
    Pump();
    EXPECT_EQ(list->FocusedNode(), r1) << "the node now at the focused position";
}

// A focus moved inside an update to a node deleted there settles on the row
// it left: for the update as a whole the focus never moved, so neither does
// the multi-selection, and nothing is reported.
TEST_F(NodeControlTest, AFocusThatReturnsToItsNodeAsTheUpdateEndsKeepsTheSelection)
{
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "without a window");
        MakeTreeList(1, shown);
        list->OptionsSelection()->SetMultiSelect(true);
        TcxTreeListNode* r0 = AddRow(nullptr, {"R0"});
        TcxTreeListNode* r1 = AddRow(nullptr, {"R1"});
        TcxTreeListNode* r2 = AddRow(nullptr, {"R2"});
        r1->SetFocused(true);
        list->Select(std::vector<TcxTreeListNode*>{r0});
        Pump();
        int changes = 0;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode*, TcxTreeListNode*) { ++changes; });
        list->BeginUpdate();
        list->SetFocusedNode(r2);
        r2->Delete();
        list->EndUpdate();
        Pump();
        EXPECT_EQ(list->FocusedNode(), r1);
        ASSERT_EQ(list->SelectionCount(), 1);
        EXPECT_EQ(list->Selections(0), r0);
        EXPECT_EQ(changes, 0);
        list->OnFocusedNodeChanged = {};
        FreeForm();
    }
}

// A focused node hidden inside the update under a collapsed node shows its
// focus on that node's row: when that node goes with it, the focus goes to
// the row that took that row's place.
TEST_F(NodeControlTest, AFocusedNodeHiddenInsideAnUpdateGoesToTheRowInPlaceOfTheOneShowingIt)
{
    const struct {
        const char* what;
        bool moved;  // the focused node is moved under the collapsed node, or is its child collapsed
    } cases[] = {{"moved under a collapsed node", true}, {"its parent collapsed", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTreeList(1);
        AddRow(nullptr, {"R0"});
        TcxTreeListNode* r1 = AddRow(nullptr, {"R1"});
        AddRow(nullptr, {"R2"});
        TcxTreeListNode* holder = AddRow(nullptr, {"H"});
        AddRow(holder, {"K0"});
        TcxTreeListNode* k1 = AddRow(holder, {"K1"});
        TcxTreeListNode* r4 = AddRow(nullptr, {"R4"});
        AddRow(nullptr, {"R5"});
        if (!c.moved) holder->Expand(false);
        // Either way the focus row moves: from R1 (1) or K1 (5) to H (2 or 3).
        TcxTreeListNode* focused = c.moved ? r1 : k1;
        focused->SetFocused(true);
        Pump();
        list->BeginUpdate();
        if (c.moved) focused->MoveTo(holder, tlamAddChild);
        else holder->Collapse(false);
        holder->Delete();
        list->EndUpdate();
        Pump();
        EXPECT_EQ(list->FocusedNode(), r4) << "focused: " << (list->FocusedNode() ? list->FocusedNode()->GetText(0) : "none");
        FreeForm();
    }
}

// The same for a hidden node the program focuses while deletions wait.
TEST_F(NodeControlTest, AHiddenNodeFocusedWhileDeletionsWaitPassesTheFocusOnAsTheRowShowingIt)
{
    MakeTreeList(1);
    TcxTreeListNode* r0 = AddRow(nullptr, {"R0"});
    AddRow(nullptr, {"R1"});
    TcxTreeListNode* holder = AddRow(nullptr, {"H"});
    TcxTreeListNode* kid = AddRow(holder, {"K"});
    TcxTreeListNode* r3 = AddRow(nullptr, {"R3"});
    TcxTreeListNode* r4 = AddRow(nullptr, {"R4"});
    r4->SetFocused(true);
    Pump();
    list->BeginUpdate();
    r0->Delete();
    kid->SetFocused(true);
    holder->Delete();
    list->EndUpdate();
    Pump();
    EXPECT_EQ(list->FocusedNode(), r3) << "focused: " << (list->FocusedNode() ? list->FocusedNode()->GetText(0) : "none");
}

// A focused node that outlives the deletions of an update but ends it
// hidden under a collapsed node gives the focus to that node as the update
// ends, as without the deletions, whether it was focused before them or
// after; a node added meanwhile has the deleted records removed already.
TEST_F(NodeControlTest, AFocusedNodeHiddenByTheUpdateOfItsDeletionsGivesTheFocusUp)
{
    for (const bool focusedAfter : {false, true}) {
        SCOPED_TRACE(focusedAfter ? "focused after the deletion" : "focused before the deletion");
        MakeTreeList(1);
        TcxTreeListNode* r0 = AddRow(nullptr, {"R0"});
        TcxTreeListNode* r1 = AddRow(nullptr, {"R1"});
        TcxTreeListNode* holder = AddRow(nullptr, {"H"});
        AddRow(holder, {"K"});
        TcxTreeListNode* r3 = AddRow(nullptr, {"R3"});
        (focusedAfter ? r3 : r1)->SetFocused(true);
        Pump();
        list->BeginUpdate();
        r0->Delete();
        AddRow(nullptr, {"R4"});
        if (focusedAfter) list->SetFocusedNode(r1);
        r1->MoveTo(holder, tlamAddChild);
        list->EndUpdate();
        EXPECT_EQ(list->FocusedNode(), holder) << "focused: " << (list->FocusedNode() ? list->FocusedNode()->GetText(0) : "none");
        Pump();
        EXPECT_EQ(list->FocusedNode(), holder);
        FreeForm();
    }
}

// Deleting a parent deletes its children first: the focus on one of them
// still goes to the row at its place as the rows were before the deletion.
TEST_F(NodeControlTest, AFocusedChildDeletedWithItsParentPassesTheFocusToTheRowAtItsPlace)
{
    const struct {
        const char* what;
        bool shown, frozen, selection;
    } cases[] = {{"shown", true, false, false},
                 {"frozen", true, true, false},
                 {"without a window", false, false, false},
                 {"frozen, DeleteSelection", true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTreeList(1, c.shown);
        list->OptionsSelection()->SetMultiSelect(true);
        AddRow(nullptr, {"A0"});
        AddRow(nullptr, {"A1"});
        TcxTreeListNode* parent = AddRow(nullptr, {"P"});
        AddRow(parent, {"K0"});
        TcxTreeListNode* k1 = AddRow(parent, {"K1"});
        AddRow(parent, {"K2"});
        AddRow(nullptr, {"B0"});
        AddRow(nullptr, {"B1"});
        TcxTreeListNode* b2 = AddRow(nullptr, {"B2"});
        parent->Expand(false);
        k1->SetFocused(true);
        Pump();
        if (c.frozen) list->Freeze();
        // Rows counted again the next time they are asked for: a list that
        // does not lay out counts them during the deletion.
        AddRow(nullptr, {"B3"});
        if (c.selection) {
            list->Subselect(parent);
            list->DeleteSelection();
        } else {
            parent->Delete();
        }
        EXPECT_EQ(list->FocusedNode(), b2) << "at once";
        if (c.frozen) list->UnFreeze();
        Pump();
        EXPECT_EQ(list->FocusedNode(), b2) << "focused: " << (list->FocusedNode() ? list->FocusedNode()->GetText(0) : "none");
        FreeForm();
    }
}

// Records are renumbered when the update ends: a node focused after the
// deletions keeps the focus then, as one focused before them does.
TEST_F(NodeControlTest, ANodeFocusedAfterDeletionsInAnUpdateKeepsTheFocus)
{
    MakeTreeList(1);
    std::vector<TcxTreeListNode*> rows;
    for (const char* name : {"R0", "R1", "R2"}) rows.push_back(AddRow(nullptr, {name}));
    int changes = 0;
    list->OnFocusedNodeChanged =
        TcxTreeListFocusedChangedEvent::FromFunction([&](TObject*, TcxTreeListNode*, TcxTreeListNode*) { ++changes; });
    list->BeginUpdate();
    rows[0]->Delete();
    rows[2]->SetFocused(true);
    list->EndUpdate();
    Pump();
    EXPECT_EQ(list->FocusedNode(), rows[2]);
    EXPECT_EQ(changes, 1);
}

// A handler may drop the row the user leaves (an empty one): however the
// focus moves, the list then goes on with the focus where it went, and reads
// nothing of the node that went.
TEST_F(NodeControlTest, AFocusChangedHandlerMayDeleteTheNodeTheFocusLeaves)
{
    using Rows = std::vector<TcxTreeListNode*>;
    const struct {
        const char* what;
        std::function<void(TcxTreeList*, const Rows&)> move;
        const char* focused;
        bool needsWindow = false;
    } cases[] = {
        {"SetFocused(false)", [](TcxTreeList*, const Rows& r) { r[1]->SetFocused(false); }, "none"},
        {"SetFocused(true) of another", [](TcxTreeList*, const Rows& r) { r[2]->SetFocused(true); }, "R2"},
        {"SetFocusedNode(another)", [](TcxTreeList* l, const Rows& r) { l->SetFocusedNode(r[0]); }, "R0"},
        {"SetFocusedNode(none)", [](TcxTreeList* l, const Rows&) { l->SetFocusedNode(nullptr); }, "none"},
        {"inside an update",
         [](TcxTreeList* l, const Rows& r) {
             l->BeginUpdate();
             r[2]->SetFocused(true);
             l->EndUpdate();
         },
         "R2"},
        {"the Down key",
         [this](TcxTreeList*, const Rows&) {
             Screen().PressKey(VK_DOWN);
             Pump();
         },
         "R2", true},
    };
    for (const auto& c : cases)
        for (const bool shown : {true, false})
            for (const bool multi : {false, true}) {
                if (c.needsWindow && !shown) continue;
                SCOPED_TRACE(std::string(c.what) + (shown ? ", shown" : ", no window") + (multi ? ", multi" : ""));
                MakeTreeList(1, shown);
                list->OptionsSelection()->SetMultiSelect(multi);
                Rows rows;
                for (const char* name : {"R0", "R1", "R2"}) rows.push_back(AddRow(nullptr, {name}));
                if (shown) list->SetFocus();
                rows[1]->SetFocused(true);
                Pump();
                TcxTreeListNode* left = rows[1];
                std::vector<std::string> told;
                list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
                    [&](TObject*, TcxTreeListNode* from, TcxTreeListNode* to) {
                        told.push_back((from ? from->GetText(0) : "none") + ">" + (to ? to->GetText(0) : "none"));
                        if (from && from == left) {
                            left = nullptr;
                            from->Delete();
                        }
                    });
                c.move(list, rows);
                Pump();
                ASSERT_EQ(left, nullptr) << "the handler ran";
                TcxTreeListNode* focused = list->FocusedNode();
                EXPECT_EQ(focused ? focused->GetText(0) : "none", c.focused);
                ASSERT_EQ(told.size(), 1u);
                EXPECT_EQ(told[0], std::string("R1>") + c.focused);
                ASSERT_EQ(list->Count(), 2);
                ASSERT_EQ(list->DataController()->GetRecordCount(), 2);
                for (int i = 0; i < 2; ++i) EXPECT_EQ(list->GetNodeByID(list->Items(i)->RecordIndex()), list->Items(i));
                EXPECT_EQ(list->Items(0)->GetText(0), "R0");
                EXPECT_EQ(list->Items(1)->GetText(0), "R2");
                EXPECT_EQ(list->SelectionCount(), focused ? 1 : 0);
                if (focused) {
                    EXPECT_EQ(list->Selections(0), focused);
                }
                // The list goes on working: a key, a focus and a deletion.
                list->Items(0)->SetFocused(true);
                EXPECT_EQ(list->FocusedNode(), list->Items(0));
                list->Items(0)->Delete();
                Pump();
                EXPECT_EQ(list->FocusedNode(), list->Items(0));
                list->OnFocusedNodeChanged = {};
                FreeForm();
            }
}

// Moving the focus posts the record being edited; a post handler may
// delete the node the focus goes to. The move then has nowhere to go: it
// raises nothing, and the focus stays on the node posted.
TEST_F(NodeControlTest, APostHandlerMayDeleteTheNodeTheFocusGoesTo)
{
    using Rows = std::vector<TcxTreeListNode*>;
    const struct {
        const char* what;
        std::function<void(TcxTreeList*, const Rows&)> move;
    } cases[] = {
        {"SetFocused(true)", [](TcxTreeList*, const Rows& r) { r[2]->SetFocused(true); }},
        {"SetFocusedNode", [](TcxTreeList* l, const Rows& r) { l->SetFocusedNode(r[2]); }},
        {"inside an update",
         [](TcxTreeList* l, const Rows& r) {
             l->BeginUpdate();
             r[2]->SetFocused(true);
             l->EndUpdate();
         }},
    };
    for (const auto& c : cases)
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (shown ? ", shown" : ", no window"));
            const std::vector<TcxTreeListNode*> rows = ThreeRowsFirstFocused(shown);
            TcxCustomDataController* data = list->DataController();
            data->Edit();
            ASSERT_TRUE(data->SetEditValue(0, Variant("R0 written"), evsValue));
            TcxTreeListNode* target = rows[2];
            data->OnAfterPost = TcxDataControllerNotifyEvent::FromFunction([&](TcxCustomDataController*) {
                if (TcxTreeListNode* node = std::exchange(target, nullptr)) node->Delete();
            });
            EXPECT_NO_THROW(c.move(list, rows));
            Pump();
            data->OnAfterPost = {};
            ASSERT_EQ(target, nullptr) << "the handler ran";
            ASSERT_EQ(list->Count(), 2);
            ASSERT_EQ(data->GetRecordCount(), 2);
            EXPECT_EQ(list->Items(0)->GetText(0), "R0 written");
            EXPECT_EQ(list->FocusedNode() ? list->FocusedNode()->GetText(0) : "none", "R0 written");
            // The list goes on working.
            list->Items(0)->SetFocused(true);
            EXPECT_EQ(list->FocusedNode(), list->Items(0));
            FreeForm();
        }
}

// A post handler that moves the focus itself and raises ends the focus
// move that posted: the list then frees without telling anything of it to
// its half-freed self.
TEST_F(NodeControlTest, AListFreedAfterAPostHandlerRaisedInAFocusMoveFreesQuietly)
{
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "no window");
        const std::vector<TcxTreeListNode*> rows = ThreeRowsFirstFocused(shown);
        TcxCustomDataController* data = list->DataController();
        data->Edit();
        ASSERT_TRUE(data->SetEditValue(0, Variant("R0 written"), evsValue));
        data->OnAfterPost = TcxDataControllerNotifyEvent::FromFunction([&](TcxCustomDataController*) {
            rows[1]->SetFocused(true);
            throw Exception("refused by the application");
        });
        EXPECT_THROW(rows[2]->SetFocused(true), Exception);
        data->OnAfterPost = {};
        int told = 0;
        list->OnFocusedNodeChanged =
            TcxTreeListFocusedChangedEvent::FromFunction([&](TObject*, TcxTreeListNode*, TcxTreeListNode*) { ++told; });
        FreeForm();
        EXPECT_EQ(told, 0);
    }
}

// A focus handler raising as an update ends closes the update all the
// same: the list is not left locked, and lays out and deletes at once.
TEST_F(NodeControlTest, AFocusHandlerRaisingAsAnUpdateEndsLeavesTheListUnlocked)
{
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "no window");
        const std::vector<TcxTreeListNode*> rows = ThreeRowsFirstFocused(shown);
        bool raise = true;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction([&](auto&&...) {
            if (std::exchange(raise, false)) throw Exception("refused by the application");
        });
        list->BeginUpdate();
        rows[1]->SetFocused(true);
        EXPECT_THROW(list->EndUpdate(), Exception);
        EXPECT_EQ(list->LockCount(), 0);
        EXPECT_EQ(list->DataController()->GetLockCount(), 0);
        rows[2]->Delete();
        EXPECT_EQ(list->DataController()->GetRecordCount(), 2) << "the deletion is not held back";
        list->Items(0)->SetFocused(true);
        EXPECT_EQ(list->FocusedNode(), list->Items(0));
        list->OnFocusedNodeChanged = {};
        FreeForm();
    }
}

// A selection handler raising as SelectAll's selection bracket ends, and a
// layout or focus handler raising as a freeze ends, close their bracket all
// the same: the next selection change is told, and the list lays out again
// (the freeze's end may keep what the handler raised from the caller).
TEST_F(NodeControlTest, AHandlerRaisingAsASelectionOrFreezeEndsLeavesTheListUnlocked)
{
    const std::vector<TcxTreeListNode*> rows = ThreeRowsFirstFocused(true);
    list->OptionsSelection()->SetMultiSelect(true);
    bool raise = true;
    int told = 0;
    list->OnSelectionChanged = TNotifyEvent::FromFunction([&](TObject*) {
        ++told;
        if (std::exchange(raise, false)) throw Exception("refused by the application");
    });
    EXPECT_THROW(list->SelectAll(), Exception);
    EXPECT_EQ(list->SelectionCount(), 3);
    told = 0;
    list->ClearSelection();
    EXPECT_EQ(told, 1) << "the selection bracket stayed open";
    list->OnSelectionChanged = {};

    raise = true;
    const auto raiseOnce = [&](auto&&...) {
        if (std::exchange(raise, false)) throw Exception("refused by the application");
    };
    list->OnLayoutChanged = TNotifyEvent::FromFunction(raiseOnce);
    list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(raiseOnce);
    list->Freeze();
    rows[0]->Delete();
    try {
        list->UnFreeze();
    } catch (const Exception&) {
    }
    EXPECT_FALSE(raise) << "no handler ran as the freeze ended";
    EXPECT_FALSE(list->IsLocked()) << "the freeze stayed";
    rows[2]->Delete();
    EXPECT_EQ(list->DataController()->GetRecordCount(), 1) << "the deletion is not held back";
    EXPECT_EQ(list->FocusedNode(), rows[1]);
    list->OnLayoutChanged = {};
    list->OnFocusedNodeChanged = {};
}

// An OnLayoutChanged handler that raises as a layout ends: after a plain
// change its exception reaches the caller; after a change that raised
// itself (a handler of the layout, of the focus it settles or of the sort
// it runs), that change's exception does. Either way the list is left
// unlocked: it lays out again and deletes at once.
TEST_F(NodeControlTest, ALayoutHandlerRaisingLeavesTheListUnlocked)
{
    using Rows = std::vector<TcxTreeListNode*>;
    const auto refuse = [](const char* what) { throw Exception(std::string(what) + " refused"); };
    const struct {
        const char* what;
        std::function<void(TcxTreeList*, const Rows&)> arm;
        std::function<void(TcxTreeList*, const Rows&)> act;
        const char* arrives;
    } cases[] = {
        {"a plain layout", [](TcxTreeList*, const Rows&) {}, [](TcxTreeList* l, const Rows&) { l->LayoutChanged(); },
         "layout refused"},
        {"a display text handler raising in the layout",
         [&](TcxTreeList* l, const Rows&) {
             l->GetColumn(0)->OnGetDisplayText = TcxTreeListGetDisplayTextEvent::FromFunction(
                 [&](TcxTreeListColumn*, TcxTreeListNode*, std::string&) { refuse("display text"); });
         },
         [](TcxTreeList* l, const Rows&) { l->LayoutChanged(); }, "display text refused"},
        {"a focus handler raising as the focus settles after children went",
         [&](TcxTreeList* l, const Rows& r) {
             r[1]->AddChild()->SetText(0, "C");
             r[1]->SetExpanded(true);
             r[1]->getFirstChild()->SetFocused(true);
             l->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction([&](auto&&...) { refuse("focus"); });
         },
         [](TcxTreeList*, const Rows& r) { r[1]->DeleteChildren(); }, "focus refused"},
        {"a compare handler raising in the sort a new row posts",
         [&](TcxTreeList* l, const Rows&) {
             l->GetColumn(0)->SetSortOrder(soAscending);
             l->OnCompare = TcxTreeListNodeCompareEvent::FromFunction([&](auto&&...) { refuse("compare"); });
         },
         [](TcxTreeList* l, const Rows&) { l->Add()->SetText(0, "R3"); }, "compare refused"},
    };
    for (const auto& c : cases)
        for (const bool update : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (update ? ", inside an update" : ""));
            const Rows rows = ThreeRowsFirstFocused(true);
            c.arm(list, rows);
            int layouts = 0;
            bool armed = true;
            list->OnLayoutChanged = TNotifyEvent::FromFunction([&](TObject*) {
                ++layouts;
                if (armed) refuse("layout");
            });
            std::string arrived = "nothing";
            try {
                if (update) list->BeginUpdate();
                c.act(list, rows);
                if (update) list->EndUpdate();
            } catch (const Exception& e) {
                arrived = e.Message();
            }
            EXPECT_EQ(arrived, c.arrives);
            EXPECT_GT(layouts, 0) << "the layout's end is told";
            armed = false;
            list->GetColumn(0)->OnGetDisplayText = {};
            list->OnFocusedNodeChanged = {};
            list->OnCompare = {};
            EXPECT_EQ(list->LockCount(), 0);
            EXPECT_EQ(list->LayoutChangeDepth(), 0);
            EXPECT_EQ(list->DataController()->GetLockCount(), 0);
            EXPECT_FALSE(list->IsLocked());
            layouts = 0;
            list->LayoutChanged();
            EXPECT_EQ(layouts, 1) << "the list lays out again";
            const int records = list->DataController()->GetRecordCount();
            list->Items(0)->Delete();
            EXPECT_EQ(list->DataController()->GetRecordCount(), records - 1) << "the deletion is not held back";
            list->OnLayoutChanged = {};
            FreeForm();
        }
}

// An OnDeletion handler that deletes again what is going (the node itself
// or a node above it) deletes nothing twice: the whole branch goes once.
TEST_F(NodeControlTest, ADeletionHandlerDeletingWhatGoesDeletesItOnce)
{
    const struct {
        const char* what;
        int deletedInHandler;  // 0: the node going, 1: its parent, 2: the parent's parent
    } cases[] = {{"the node itself", 0}, {"its parent", 1}, {"its grandparent", 2}};
    for (const auto& c : cases)
        for (const bool update : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (update ? ", inside an update" : ""));
            MakeTreeList(1);
            TcxTreeListNode* top = AddRow(nullptr, {"TOP"});
            TcxTreeListNode* mid = AddRow(top, {"MID"});
            TcxTreeListNode* leaf = AddRow(mid, {"LEAF"});
            AddRow(nullptr, {"OTHER"});
            TcxTreeListNode* const chain[] = {leaf, mid, top};
            TcxTreeListNode* target = chain[c.deletedInHandler];
            bool once = true;
            std::vector<std::string> deleted;
            list->OnDeletion = TcxTreeListNodeChangedEvent::FromFunction([&](TObject*, TcxTreeListNode* node) {
                deleted.push_back(node->GetText(0));
                if (node == leaf && std::exchange(once, false)) target->Delete();
            });
            if (update) list->BeginUpdate();
            leaf->Delete();
            if (update) list->EndUpdate();
            Pump();
            std::vector<std::string> want = {"LEAF"};
            if (c.deletedInHandler >= 1) want.push_back("MID");
            if (c.deletedInHandler >= 2) want.push_back("TOP");
            std::sort(deleted.begin(), deleted.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(deleted, want);
            EXPECT_EQ(list->Nodes()->GetCount(), 4 - static_cast<int>(want.size()));
            EXPECT_EQ(list->DataController()->GetRecordCount(), list->Nodes()->GetCount());
            list->OnDeletion = {};
            FreeForm();
        }
}

// A handler of the expansion events may delete the node they name: the
// expansion, recursive or of the whole list, goes on with what stays.
TEST_F(NodeControlTest, AnExpansionHandlerMayDeleteTheNodeItNames)
{
    enum Event { kExpanding, kExpanded, kCollapsing, kCollapsed };
    const char* const events[] = {"OnExpanding", "OnExpanded", "OnCollapsing", "OnCollapsed"};
    const struct {
        const char* what;
        bool expand;
        std::function<void(TcxTreeList*, TcxTreeListNode*)> act;
    } calls[] = {
        {"SetExpanded", true, [](TcxTreeList*, TcxTreeListNode* n) { n->SetExpanded(true); }},
        {"Expand(true)", true, [](TcxTreeList*, TcxTreeListNode* n) { n->Expand(true); }},
        {"FullExpand", true, [](TcxTreeList* l, TcxTreeListNode*) { l->FullExpand(); }},
        {"Collapse(true)", false, [](TcxTreeList*, TcxTreeListNode* n) { n->Collapse(true); }},
        {"FullCollapse", false, [](TcxTreeList* l, TcxTreeListNode*) { l->FullCollapse(); }},
    };
    for (const auto& call : calls)
        for (int event = 0; event < 4; ++event) {
            if ((event < kCollapsing) != call.expand) continue;
            for (const char* victim : {"A", "A1", "B"}) {
                SCOPED_TRACE(std::string(call.what) + ", " + events[event] + " deletes " + victim);
                MakeTreeList(1);
                TcxTreeListNode* a = AddRow(nullptr, {"A"});
                TcxTreeListNode* a1 = AddRow(a, {"A1"});
                AddRow(a1, {"A11"});
                AddRow(a, {"A2"});
                TcxTreeListNode* b = AddRow(nullptr, {"B"});
                AddRow(b, {"B1"});
                if (!call.expand) list->FullExpand();
                bool once = true;
                const auto handler = [&](TcxTreeListNode* node) {
                    if (node->GetText(0) == victim && std::exchange(once, false)) node->Delete();
                };
                const auto changed = TcxTreeListNodeChangedEvent::FromFunction(
                    [&](TObject*, TcxTreeListNode* node) { handler(node); });
                const auto changing = TcxTreeListNodeChangingEvent::FromFunction(
                    [&](TObject*, TcxTreeListNode* node, bool&) { handler(node); });
                if (event == kExpanding) list->OnExpanding = changing;
                if (event == kExpanded) list->OnExpanded = changed;
                if (event == kCollapsing) list->OnCollapsing = changing;
                if (event == kCollapsed) list->OnCollapsed = changed;
                call.act(list, a);
                Pump();
                EXPECT_EQ(list->DataController()->GetRecordCount(), list->Nodes()->GetCount());
                // What the call covers: A alone, A's branch, or every node.
                const std::string name = call.what;
                const auto covered = [&](TcxTreeListNode* node) {
                    if (name.rfind("Full", 0) == 0) return true;
                    const bool inA = node->GetText(0)[0] == 'A';
                    return name == "SetExpanded" ? node->GetText(0) == "A" : inA;
                };
                for (TcxTreeListNode* node = list->TopNode(); node; node = node->GetNext()) {
                    if (!once) {
                        EXPECT_NE(node->GetText(0), victim);
                    }
                    if (node->HasChildren() && covered(node)) {
                        EXPECT_EQ(node->Expanded(), call.expand) << node->GetText(0);
                    }
                }
                list->OnExpanding = {};
                list->OnExpanded = {};
                list->OnCollapsing = {};
                list->OnCollapsed = {};
                FreeForm();
            }
        }
}

// A list that fills itself inside an update may focus what it has just
// added; the change is told as the update ends.
TEST_F(NodeControlTest, ANodeAddedInsideAnUpdateTakesTheFocus)
{
    const struct {
        const char* what;
        std::function<void(TcxTreeListNode*)> focus;
    } ways[] = {
        {"SetFocused", [](TcxTreeListNode* n) { n->SetFocused(true); }},
        {"SetFocusedNode", [](TcxTreeListNode* n) { n->TreeList()->SetFocusedNode(n); }},
    };
    for (const auto& way : ways)
        for (const bool shown : {true, false})
            for (const bool focusedBefore : {false, true}) {
                SCOPED_TRACE(std::string(way.what) + (shown ? ", shown" : ", no window") +
                             (focusedBefore ? ", a node focused before" : ""));
                MakeTreeList(1, shown);
                TcxTreeListNode* old = AddRow(nullptr, {"OLD"});
                if (focusedBefore) old->SetFocused(true);
                std::vector<std::string> told;
                list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
                    [&](TObject*, TcxTreeListNode* from, TcxTreeListNode* to) {
                        told.push_back((from ? from->GetText(0) : "none") + ">" + (to ? to->GetText(0) : "none"));
                    });
                list->BeginUpdate();
                TcxTreeListNode* a = AddRow(nullptr, {"A"});
                TcxTreeListNode* b = AddRow(a, {"B"});
                a->SetExpanded(true);
                way.focus(b);
                EXPECT_EQ(list->FocusedNode(), b) << "the focus is on it at once";
                list->EndUpdate();
                Pump();
                EXPECT_EQ(list->FocusedNode(), b);
                EXPECT_TRUE(b->Focused());
                EXPECT_EQ(told, std::vector<std::string>{std::string(focusedBefore ? "OLD" : "none") + ">B"});
                EXPECT_EQ(list->SelectionCount(), 1);
                list->OnFocusedNodeChanged = {};
                FreeForm();
            }
}

// Whether the list has built rows for the nodes added so far (a call on the
// focus builds them) changes nothing: a node focused inside the update and
// deleted later gives the focus to the node that took its place then.
TEST_F(NodeControlTest, ANodeAddedAndFocusedInsideAnUpdateThenDeletedPassesTheFocusOnFromItsPlaceThen)
{
    for (const bool rowsBuilt : {false, true}) {
        SCOPED_TRACE(rowsBuilt ? "rows built before the focus" : "no rows built");
        MakeTreeList(1);
        AddRow(nullptr, {"R0"});
        list->BeginUpdate();
        // Nodes added without values: nothing has made the list build rows.
        TcxTreeListNode* r1 = list->AddChild(nullptr);
        list->AddChild(nullptr)->SetData(reinterpret_cast<void*>(std::intptr_t{2}));
        if (rowsBuilt) list->SetFocusedNode(nullptr);
        r1->SetFocused(true);
        list->Insert(r1);
        r1->Delete();
        list->EndUpdate();
        Pump();
        ASSERT_TRUE(list->FocusedNode());
        EXPECT_EQ(list->FocusedNode()->Data(), reinterpret_cast<void*>(std::intptr_t{2})) << "R2";
        FreeForm();
    }
}

// A focus the program sets inside the update is the one it ends with.
TEST_F(NodeControlTest, AFocusSetInsideAnUpdateOutlivesTheDeletionsBeforeIt)
{
    const struct {
        const char* what;
        std::function<void(TcxTreeListNode*)> focus;
    } cases[] = {
        {"SetFocused", [](TcxTreeListNode* n) { n->SetFocused(true); }},
        {"SetFocusedNode", [](TcxTreeListNode* n) { n->TreeList()->SetFocusedNode(n); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTreeList(1);
        std::vector<TcxTreeListNode*> rows;
        for (const char* name : {"R0", "R1", "R2"}) rows.push_back(AddRow(nullptr, {name}));
        rows[1]->SetFocused(true);
        std::vector<std::pair<std::string, std::string>> changes;
        list->OnFocusedNodeChanged = TcxTreeListFocusedChangedEvent::FromFunction(
            [&](TObject*, TcxTreeListNode* from, TcxTreeListNode* to) {
                changes.emplace_back(from ? from->GetText(0) : "none", to ? to->GetText(0) : "none");
            });
        list->BeginUpdate();
        rows[0]->Delete();
        c.focus(rows[2]);
        list->EndUpdate();
        Pump();
        EXPECT_EQ(list->FocusedNode(), rows[2]);
        EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::string>>{{"R1", "R2"}}));
        list->OnFocusedNodeChanged = {};
        FreeForm();
    }
}

TEST_F(NodeControlTest, CopyAndMoveThroughTheDragEntry)
{
    MakeTreeList(1);
    TcxTreeListNode* a = list->Add();
    a->SetText(0, "a");
    a->AddChild()->SetText(0, "a0");
    TcxTreeListNode* target = list->Add();
    list->DoInternalMoveTo(target, tlamAddChild, true, {a});
    ASSERT_EQ(target->Count(), 1);
    TcxTreeListNode* copy = target->getFirstChild();
    EXPECT_EQ(copy->GetText(0), "a");
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->getFirstChild()->GetText(0), "a0");
    EXPECT_EQ(list->Count(), 2);
    bool vetoed = false;
    list->OnMoveTo = TcxTreeListMoveToEvent::FromFunction(
        [&](TObject*, TcxTreeListNode*, TcxTreeListNodeAttachMode, TList* nodes, bool&, bool& done) {
            vetoed = nodes->Count() == 1;
            done = true;
        });
    list->DoInternalMoveTo(target, tlamAddChild, false, {a});
    EXPECT_TRUE(vetoed);
    EXPECT_EQ(a->Parent(), Root());
}

} // namespace

// ShowEdit starts the focused record's edit even where no editor can show.
// A deletion inside an update then holds the focus back; moving it away
// meanwhile posts that edit, so values given the node later stay when the
// program cancels an edit.
TEST_F(NodesTest, AListWithoutAWindowPostsTheEditTheFocusLeavesWhileADeletionWaits)
{
    for (const bool toNone : {true, false}) {
        SCOPED_TRACE(toNone ? "to none" : "to another node");
        MakeTreeList(2, false);
        TcxTreeListNode* n0 = AddRow(nullptr, {"a", "0"});
        TcxTreeListNode* n1 = AddRow(nullptr, {"b", "1"});
        TcxTreeListNode* n2 = AddRow(nullptr, {"c", "2"});
        list->SetFocusedNode(n0);
        list->ShowEdit();
        ASSERT_TRUE(list->IsNodeEdited());
        list->BeginUpdate();
        n2->Delete();
        list->SetFocusedNode(toNone ? nullptr : n1);
        n0->SetValue(1, hostlib::Variant("given"));
        list->CancelEdit();
        list->EndUpdate();
        EXPECT_EQ(VarToStr(n0->GetValue(1)), "given");
        EXPECT_EQ(list->FocusedNode(), toNone ? nullptr : n1);
        EXPECT_FALSE(list->IsNodeEdited());
        // The fixture frees only the last list, after the editor kinds the
        // earlier ones used: each goes with its turn.
        FreeForm();
    }
}
