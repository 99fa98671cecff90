// A tree list derived the way a program would derive it: each slot the
// list routes its behaviour through is overridden, is called when the list
// does that work, and what it answers is what the list then does.
#include "tests/components/treelist/tree_list_layout_fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "components/treelist/cxTLCustomizationForm.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// What the overrides answer, and the calls they saw.
struct Answers {
    // These defaults let the list work as usual, so a case table only has to name the one answer
    // it changes.
    bool allow = true;
    bool cancel = false;
    bool group = false;
    bool copy = false;
    bool done = false;
    bool move = true;
    bool active = true;
    bool dragging = false;
};
// Shared by the list's and the controller's overrides, which have no link to the fixture. It
// outlives a single test, so SetUp puts the defaults back.
Answers answers;
// One entry per override call, oldest first. Most entries are the bare slot name; UpdateColumn
// adds the node's and the column's text.
std::vector<std::string> calls;
std::vector<int> queued;
// One inner vector per call of DoDeleteRecords, so the outer size tells how many batches were
// sent.
std::vector<std::vector<int>> deleted;

// Compares whole entries, so a bare "UpdateColumn" would count nothing: its entries carry the node
// and column as well.
int Calls(const std::string& slot) { return static_cast<int>(std::count(calls.begin(), calls.end(), slot)); }

class TMultiSelection : public TcxTreeListOptionsSelection {
public:
    static TClass StaticClass()
    {
        return DefineClass<TMultiSelection, TcxTreeListOptionsSelection>("TMultiSelection");
    }
    TClass ClassType() const override { return StaticClass(); }
    void Construct(TPersistent* owner) override
    {
        // The base sets itself up first, so the value given next is the one that stays. The other
        // option classes below follow the same order.
        TcxTreeListOptionsSelection::Construct(owner);
        SetMultiSelect(true);
    }
};

class TFixedCustomizing : public TcxTreeListOptionsCustomizing {
public:
    static TClass StaticClass()
    {
        return DefineClass<TFixedCustomizing, TcxTreeListOptionsCustomizing>("TFixedCustomizing");
    }
    TClass ClassType() const override { return StaticClass(); }
    void Construct(TPersistent* owner) override
    {
        TcxTreeListOptionsCustomizing::Construct(owner);
        SetColumnMoving(false);
    }
};

class TIndentedPreview : public TcxTreeListPreview {
public:
    static TClass StaticClass() { return DefineClass<TIndentedPreview, TcxTreeListPreview>("TIndentedPreview"); }
    TClass ClassType() const override { return StaticClass(); }
    void Construct(TPersistent* owner) override
    {
        TcxTreeListPreview::Construct(owner);
        SetLeftIndent(9);
    }
};

class TShortCustomizing : public TcxTreeListCustomizing {
public:
    static TClass StaticClass() { return DefineClass<TShortCustomizing, TcxTreeListCustomizing>("TShortCustomizing"); }
    TClass ClassType() const override { return StaticClass(); }
    void Construct(TPersistent* owner) override
    {
        TcxTreeListCustomizing::Construct(owner);
        SetRowCount(4);
    }
};

class TDraggingController : public TcxTreeListController {
public:
    static TClass StaticClass()
    {
        return DefineClass<TDraggingController, TcxTreeListController>("TDraggingController");
    }
    TClass ClassType() const override { return StaticClass(); }
    bool GetIsDragging() override
    {
        // The base is not asked, so the controller counts as dragging exactly when the test says
        // so, without any mouse input.
        calls.push_back("GetIsDragging");
        return answers.dragging;
    }
};

class TSlotTreeList : public TcxTreeList {
public:
    static TClass StaticClass() { return DefineClass<TSlotTreeList, TcxTreeList>("TSlotTreeList"); }
    TClass ClassType() const override { return StaticClass(); }

    void DoOnExpanding(TcxTreeListNode*, bool& allow) override { Note("DoOnExpanding", allow, answers.allow); }
    void DoOnCollapsing(TcxTreeListNode*, bool& allow) override { Note("DoOnCollapsing", allow, answers.allow); }
    bool IsCancelOperation() override
    {
        calls.push_back("IsCancelOperation");
        return answers.cancel;
    }
    void DoOnIsGroupNode(TcxTreeListNode*, bool& group) override { Note("DoOnIsGroupNode", group, answers.group); }
    void DoOnMoveTo(TcxTreeListNode*, TcxTreeListNodeAttachMode, TList*, bool& copy, bool& done) override
    {
        // Note writes a single flag, so copy goes through it and done is set separately.
        Note("DoOnMoveTo", copy, answers.copy);
        done = answers.done;
    }
    void DoMoveTo(TcxTreeListNode* attachNode, TcxTreeListNodeAttachMode mode, TList* nodes, bool copy) override
    {
        // Logged before the answer is looked at, so a move that is swallowed here still counts as
        // one call.
        calls.push_back("DoMoveTo");
        if (answers.move) TcxTreeList::DoMoveTo(attachNode, mode, nodes, copy);
    }
    void AddToDelitionList(int recordIndex) override
    {
        queued.push_back(recordIndex);
        TcxTreeList::AddToDelitionList(recordIndex);
    }
    void DoDeleteRecords(std::vector<int>& records) override
    {
        // The copy is taken before the base runs, because the base receives the vector by mutable
        // reference and may change it.
        deleted.push_back(records);
        TcxTreeList::DoDeleteRecords(records);
    }
    void DoOnBandSizeChanged(TcxTreeListBand*) override { calls.push_back("DoOnBandSizeChanged"); }
    void DoOnColumnSizeChanged(TcxTreeListColumn*) override { calls.push_back("DoOnColumnSizeChanged"); }
    void UpdateColumn(TcxTreeListNode* node, TcxTreeListColumn* column) override
    {
        // Gives entries such as "UpdateColumn C1 B": the node's value in the first column, then
        // the caption of the column that changed.
        calls.push_back("UpdateColumn " + VarToStr(node->GetValue(0)) + " " + column->Caption()->Text());
        TcxTreeList::UpdateColumn(node, column);
    }
    bool GetIsActive() override
    {
        calls.push_back("GetIsActive");
        return answers.active;
    }
    int GetVersion() override { return 0x00050001; }
    TClass GetControllerClass() override { return TDraggingController::StaticClass(); }
    TClass GetOptionsSelectionClass() override { return TMultiSelection::StaticClass(); }
    TClass GetOptionsCustomizingClass() override { return TFixedCustomizing::StaticClass(); }
    TClass GetPreviewClass() override { return TIndentedPreview::StaticClass(); }
    TClass GetTreeListCustomizingClass() override { return TShortCustomizing::StaticClass(); }

private:
    // Writes the test's answer over whatever the list passed in, so the list's own default for the
    // flag plays no part.
    static void Note(const char* slot, bool& value, bool answer)
    {
        calls.push_back(slot);
        value = answer;
    }
};

class OverridesTest : public TreeListLayoutTest {
protected:
    void SetUp() override
    {
        TreeListLayoutTest::SetUp();
        answers = {};
        calls.clear();
        queued.clear();
        deleted.clear();
        // The class has to be chosen before MakeT, which builds the list from it.
        listClass = TSlotTreeList::StaticClass();
        MakeT();
        // Building the list already calls some slots. Clearing again makes every count in a test
        // start from zero.
        calls.clear();
    }
    std::vector<std::string> Children(TcxTreeListNode* parent) const
    {
        std::vector<std::string> texts;
        // Follows sibling links from the first child, so only direct children are listed. A node
        // without children gives an empty vector.
        for (TcxTreeListNode* n = parent->getFirstChild(); n; n = n->getNextSibling())
            texts.push_back(VarToStr(n->GetValue(0)));
        return texts;
    }
};

// ---- answers the list obeys -----------------------------------------------------------------

TEST_F(OverridesTest, ExpandingAndCollapsingFollowTheSlotsAnswers)
{
    struct Case {
        const char* what;
        Answers answer;
        bool expand;  // what is asked of the node
        const char* slot;
        bool changes;
    };
    const Case cases[] = {
        {"an allowed expansion", {.allow = true}, true, "DoOnExpanding", true},
        {"a refused expansion", {.allow = false}, true, "DoOnExpanding", false},
        {"an allowed collapse", {.allow = true}, false, "DoOnCollapsing", true},
        {"a refused collapse", {.allow = false}, false, "DoOnCollapsing", false},
        {"a cancelled expansion", {.cancel = true}, true, "IsCancelOperation", false},
        {"a cancelled collapse", {.cancel = true}, false, "IsCancelOperation", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree is rebuilt with the default answers and the case's answer is set only
        // afterwards, so a refusal cannot disturb the building itself.
        answers = {};
        MakeT();
        answers = c.answer;
        calls.clear();
        // In a fresh tree n1 is collapsed and n0 expanded, so each request asks for a real change.
        TcxTreeListNode* node = c.expand ? n1 : n0;
        node->SetExpanded(c.expand);
        EXPECT_EQ(Calls(c.slot), 1);
        EXPECT_EQ(Calls("IsCancelOperation"), 1) << "every expansion and collapse asks first";
        // A refused expansion has expand true and changes false, so the node must still report
        // false, its state before the request.
        EXPECT_EQ(node->Expanded(), c.changes ? c.expand : !c.expand);
    }
}

TEST_F(OverridesTest, AGroupNodeIsWhatTheSlotAnswersInCategorizedPainting)
{
    list->OptionsView()->SetPaintStyle(tlpsCategorized);
    answers.group = false;
    EXPECT_FALSE(n0->IsGroupNode()) << "a node with children, refused by the slot";
    answers.group = true;
    EXPECT_TRUE(c0->IsGroupNode()) << "a leaf the slot makes a group";
    // Only a lower bound: the list may ask more than once for the same node.
    EXPECT_GE(Calls("DoOnIsGroupNode"), 2);

    list->OptionsView()->SetPaintStyle(tlpsStandard);
    // Cleared after the style change, so only questions raised by the next IsGroupNode call are
    // counted.
    calls.clear();
    EXPECT_FALSE(c0->IsGroupNode());
    EXPECT_EQ(Calls("DoOnIsGroupNode"), 0) << "standard painting has no groups to ask about";
}

TEST_F(OverridesTest, MovingNodesFollowsTheMoveSlots)
{
    struct Case {
        const char* what;
        Answers answer;
        // The first-column texts expected under each root after the move. D0 starts under N1.
        std::vector<std::string> n0, n1;
        int moves;
    };
    // In the copy case D0 ends up under both roots. With done set, DoMoveTo is not reached at all,
    // while in the last case it is called once but the override leaves out the base's work.
    const Case cases[] = {
        {"a plain move", {}, {"C0", "C1", "D0"}, {}, 1},
        {"the event slot turns it into a copy", {.copy = true}, {"C0", "C1", "D0"}, {"D0"}, 1},
        {"the event slot says it is done", {.done = true}, {"C0", "C1"}, {"D0"}, 0},
        {"the move slot does nothing", {.move = false}, {"C0", "C1"}, {"D0"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers = {};
        MakeT();
        answers = c.answer;
        calls.clear();
        // The call itself asks for a move, copy being false, so a copy can only come from the
        // event slot's answer.
        list->DoInternalMoveTo(n0, tlamAddChild, false, {d0});
        EXPECT_EQ(Calls("DoOnMoveTo"), 1);
        EXPECT_EQ(Calls("DoMoveTo"), c.moves);
        EXPECT_EQ(Children(n0), c.n0);
        EXPECT_EQ(Children(n1), c.n1);
    }
}

TEST_F(OverridesTest, DeletedNodesQueueTheirRecordsAndGoInOneBatch)
{
    // Read while the nodes still exist, because they are gone once the update ends.
    const int first = c0->RecordIndex();
    const int second = d0->RecordIndex();
    list->BeginUpdate();
    d0->Delete();
    c0->Delete();
    EXPECT_TRUE(deleted.empty()) << "records wait for the end of the update";
    list->EndUpdate();
    // The queue keeps the order of the Delete calls, d0 before c0, while the batch below arrives
    // with c0's record first.
    EXPECT_EQ(queued, (std::vector<int>{second, first}));
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0], (std::vector<int>{first, second}));
    // Five records at the start, for N0, C0, C1, N1 and D0, less the two deleted.
    EXPECT_EQ(list->DataController()->GetRecordCount(), 3);
}

TEST_F(OverridesTest, SizeChangesAndOneChangedValueReachTheirSlots)
{
    a->SetWidth(120);
    EXPECT_EQ(Calls("DoOnColumnSizeChanged"), 1);
    list->OptionsView()->SetBands(true);
    list->Bands()->Items(0)->SetWidth(250);
    EXPECT_GE(Calls("DoOnBandSizeChanged"), 1);

    calls.clear();
    c1->SetValue(1, Variant("x"));
    // Comparing the complete log also proves that setting one value calls no other recorded slot.
    EXPECT_EQ(calls, (std::vector<std::string>{"UpdateColumn C1 B"}));
}

TEST_F(OverridesTest, TheNavigatorAsksWhetherTheListIsActive)
{
    for (bool active : {true, false}) {
        answers.active = active;
        EXPECT_EQ(list->GetNavigatorIsActive(), active);
    }
    // One question for each of the two calls above, so the answer is neither cached nor asked
    // twice.
    EXPECT_EQ(Calls("GetIsActive"), 2);
}

// A hidden focused column is mended at the next layout change, except
// while the controller says that it drags.
TEST_F(OverridesTest, TheFocusedColumnWaitsWhileTheControllerDrags)
{
    for (bool dragging : {false, true}) {
        SCOPED_TRACE(dragging ? "dragging" : "not dragging");
        // A new tree for each round, since the previous one was left with b hidden.
        MakeT();
        list->SetFocusedNode(c0);
        list->SetFocusedColumn(b);
        answers.dragging = dragging;
        calls.clear();
        b->SetVisible(false);
        // The focus is mended by the layout change that hiding b leaves pending, so it has to run
        // before the focused item is read.
        Pump();
        EXPECT_GE(Calls("GetIsDragging"), 1);
        // The cast gives both branches of the conditional a common pointer type. While dragging
        // the hidden b keeps the focus; otherwise it passes to a.
        EXPECT_EQ(list->Controller()->FocusedItem(), dragging ? static_cast<TcxCustomInplaceEditContainer*>(b) : a);
    }
}

TEST_F(OverridesTest, TheClassFactoriesMakeTheListsOwnParts)
{
    EXPECT_EQ(list->OptionsSelection()->ClassType(), TMultiSelection::StaticClass());
    // Shows that the list works with the replaced options object and does not merely hold it: the
    // flag was set in TMultiSelection's Construct.
    EXPECT_TRUE(list->IsMultiSelect());
    EXPECT_EQ(list->OptionsCustomizing()->ClassType(), TFixedCustomizing::StaticClass());
    EXPECT_FALSE(list->OptionsCustomizing()->ColumnMoving());
    EXPECT_EQ(list->Preview()->ClassType(), TIndentedPreview::StaticClass());
    EXPECT_EQ(list->Preview()->LeftIndent(), 9);
    // Fatal, because the checks below dereference the pointer.
    ASSERT_NE(list->Customizing(), nullptr);
    EXPECT_EQ(list->Customizing()->ClassType(), TShortCustomizing::StaticClass());
    EXPECT_EQ(list->Customizing()->RowCount(), 4);
}

TEST_F(OverridesTest, TheDataStreamCarriesTheListsVersion)
{
    auto stream = MakeObject<TMemoryStream>();
    list->SaveToStream(*stream);
    ASSERT_GE(stream->Size(), 4);
    std::int32_t version = 0;
    // The version is the first thing in the stream. The four bytes are copied out, since the
    // buffer has no type or alignment to rely on.
    std::memcpy(&version, stream->Memory(), sizeof version);
    EXPECT_EQ(version, 0x00050001);
}

// ---- what the list offers a design environment ------------------------------------------------

TEST_F(OverridesTest, OnlyThePlacedListOffersItsBandAndColumnEditors)
{
    struct Case {
        const char* what;
        TcxCustomTreeListControl* control;
        bool bandColumns, items;
    };
    // The base class is created directly, to show that the editors come with the derived list and
    // not with the control underneath.
    TcxCustomTreeListControl* custom = CreateObject<TcxCustomTreeListControl>(form);
    const Case cases[] = {
        {"the placed list", list, true, true},
        {"the base control", custom, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.control->SupportsBandColumnEditor(), c.bandColumns);
        EXPECT_EQ(c.control->SupportsItemsEditor(), c.items);
        EXPECT_FALSE(c.control->SupportsCreateAllItems());
        const int columns = c.control->GetColumnCount();
        // Called although it is reported as unsupported: it must leave the number of columns as it
        // was.
        c.control->CreateAllItems();
        EXPECT_EQ(c.control->GetColumnCount(), columns) << "no fields to make columns of";
    }
}

} // namespace
