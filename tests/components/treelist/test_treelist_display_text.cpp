// A cell's display text read straight from the storage against the general
// way through the editor properties and variants: the same text in every
// case, and the straight read taken only where it may be.
#include "tests/components/treelist/tree_list_fixture.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "components/editor-catalogue/cxProgressBar.h"
#include "components/editors/cxComboBox.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxTextEdit.h"

using namespace hostlib;
using namespace treelisttest;

namespace {

// Marks its texts, so a straight read that passes it by shows.
class TMarkingColumn : public TcxTreeListColumn {
public:
    static TClass StaticClass() { return DefineClass<TMarkingColumn, TcxTreeListColumn>("TMarkingColumn"); }
    TClass ClassType() const override { return StaticClass(); }
    // The base fills the value first and the mark is appended to its text, so a cell holding
    // "Normal" reads "Normal (marked)" whenever this override has run.
    void DoOnGetDisplayText(TcxTreeListNode* node, bool asText, Variant& value) override
    {
        TcxTreeListColumn::DoOnGetDisplayText(node, asText, value);
        value = Variant(value.AsString() + " (marked)");
    }
};

// One record of its own, read through the source.
class OneRowSource : public TcxCustomDataSource {
public:
    int GetRecordCount() override { return 1; }
    // Ignores both handles, so whatever cell is asked gives this text, which differs from what the
    // test puts into the storage.
    Variant GetValue(TcxDataRecordHandle, TcxDataItemHandle) override { return Variant("from the source"); }
};

// Holds one list at a time. Each test starts with an empty one from SetUp, and FreshList replaces
// it, so properties and handlers of an earlier case cannot leak into the next.
class DisplayTextTest : public TreeListTest {
protected:
    void SetUp() override
    {
        TreeListTest::SetUp();
        MakeTreeList(0);
    }
    void TearDown() override
    {
        // The list goes before the base tears down, the reverse of the order in SetUp.
        FreeList();
        TreeListTest::TearDown();
    }
    // A fresh list of one text column on the form.
    TcxTreeListColumn* FreshList()
    {
        // The previous list is freed here, so columns and nodes taken from it must not be used
        // after this call.
        FreeList();
        list = CreateObject<TcxTreeList>(form);
        list->SetBounds(0, 0, 500, 300);
        list->SetParent(form);
        TcxTreeListColumn* column = list->CreateColumn();
        column->SetPropertiesClassName("TcxTextEditProperties");
        return column;
    }
    // Can be called repeatedly: the null check covers a list already gone, and clearing the
    // pointer keeps TearDown from freeing it twice.
    void FreeList()
    {
        if (!list) return;
        list->Free();
        list = nullptr;
    }
    // GetDisplayText's general way, past the straight read.
    static std::string GeneralText(TcxTreeListColumn* column, TcxTreeListNode* node)
    {
        // Calls the column's virtual method directly, so the straight read has no part in the
        // answer. Null and Empty are turned into an empty string without asking the variant for
        // its text.
        Variant value;
        column->DoOnGetDisplayText(node, true, value);
        return value.IsNull() || value.IsEmpty() ? std::string() : value.AsString();
    }
    // The text every way gives; whether the straight read answered.
    static void ExpectText(TcxTreeListColumn* column, TcxTreeListNode* node, bool straight, const std::string& text)
    {
        std::string_view view;
        // The view does not own its characters, so it is compared before the other readings run.
        // When the straight read declines, the view carries no answer and is not looked at.
        const bool answered = column->ReadStoredDisplayText(node, view);
        EXPECT_EQ(answered, straight);
        if (answered) {
            EXPECT_EQ(view, text);
        }
        EXPECT_EQ(GeneralText(column, node), text);
        EXPECT_EQ(node->GetText(column->ItemIndex()), text);
        EXPECT_EQ(column->GetDisplayText(node->RecordIndex()), text);
    }
};

TEST_F(DisplayTextTest, TheStraightReadGivesTheGeneralTextAndStandsAsideWhereItMayNot)
{
    struct Case {
        const char* name;
        // Runs on the new column before a node exists, so the value below is written with the
        // value type and properties already in place.
        std::function<void(TcxTreeListColumn*)> arrange;
        Variant value;
        // Whether ReadStoredDisplayText is expected to answer. A false here still demands the
        // right text from the other three readings.
        bool straight;
        std::string text;
    };
    const auto nothing = [](TcxTreeListColumn*) {};
    // 61 characters, more than the usual std::string implementations keep inside the object
    // itself.
    const std::string path = "C:\\Program Files\\Some Vendor\\Some Product\\bin\\program7919.exe";
    // The column's value type counts, not the type of the value written: 7 in a String column is
    // read straight as "7", while 42 in an Integer column has to go the general way.
    const std::vector<Case> cases = {
        {"a string", nothing, Variant("Normal"), true, "Normal"},
        {"an empty string", nothing, Variant(std::string()), true, ""},
        {"Null", nothing, Variant::Null(), true, ""},
        {"non-ASCII text", nothing, Variant("Gr\xC3\xB6\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93"), true,
         "Gr\xC3\xB6\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93"},
        {"a text longer than a short string", nothing, Variant(path), true, path},
        {"a number written to a String column", nothing, Variant(7), true, "7"},
        {"an Integer column", [](TcxTreeListColumn* c) { static_cast<TcxItemDataBinding*>(c->DataBinding())->SetValueType("Integer"); },
         Variant(42), false, "42"},
        {"combo-box properties", [](TcxTreeListColumn* c) { c->SetPropertiesClassName("TcxComboBoxProperties"); },
         Variant("High"), true, "High"},
        {"progress-bar properties", [](TcxTreeListColumn* c) { c->SetPropertiesClassName("TcxProgressBarProperties"); },
         Variant("12"), false, "12"},
        {"properties showing the display text",
         [](TcxTreeListColumn* c) {
             // The text comes out the same, "Normal", but with the source set to evsText the
             // straight read has to decline.
             c->SetPropertiesClassName("TTestTextProperties");
             static_cast<TTestTextProperties*>(c->Properties())->source = evsText;
         },
         Variant("Normal"), false, "Normal"},
        // A value editor's handler starts from an empty text.
        {"a display-text handler",
         [](TcxTreeListColumn* c) {
             c->OnGetDisplayText = TcxTreeListGetDisplayTextEvent::FromFunction(
                 [](TcxTreeListColumn*, TcxTreeListNode*, std::string& text) { text += "!"; });
         },
         Variant("Normal"), false, "!"},
        {"a handler choosing the properties",
         [](TcxTreeListColumn* c) {
             // The handler leaves the properties as they are. That it is assigned is enough to
             // rule out the straight read.
             c->OnGetEditProperties = TcxGetEditPropertiesEvent::FromFunction(
                 [](TcxCustomInplaceEditContainer*, void*, TcxCustomEditProperties*&) {});
         },
         Variant("Normal"), false, "Normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcxTreeListColumn* column = FreshList();
        c.arrange(column);
        TcxTreeListNode* node = list->AddChild(nullptr);
        node->SetValue(0, c.value);
        ExpectText(column, node, c.straight, c.text);
        // Both handlers are taken off before the next pass or TearDown frees the list.
        column->OnGetDisplayText = {};
        column->OnGetEditProperties = {};
    }
}

TEST_F(DisplayTextTest, AColumnClassOfItsOwnIsReadTheGeneralWay)
{
    FreshList();
    // Created with the form as owner and attached through SetEditingControl, since CreateColumn
    // would not make this class. FreshList's column is still there, hence ItemIndex() instead of 0
    // for the cell.
    TMarkingColumn* column = CreateObject<TMarkingColumn>(form);
    column->SetPropertiesClassName("TcxTextEditProperties");
    column->SetEditingControl(list);
    TcxTreeListNode* node = list->AddChild(nullptr);
    node->SetValue(column->ItemIndex(), Variant("Normal"));
    // The properties are plain text ones, which alone would allow the straight read. It would give
    // "Normal" and miss the override, so the column's class has to be looked at too.
    ExpectText(column, node, false, "Normal (marked)");
    column->Free();
}

TEST_F(DisplayTextTest, TheStraightReadFollowsChangesAfterItWasTaken)
{
    TcxTreeListColumn* column = FreshList();
    // The second column gives the index change below something to swap with.
    list->CreateColumn()->SetPropertiesClassName("TcxTextEditProperties");
    TcxTreeListNode* node = list->AddChild(nullptr);
    node->AssignValues({Variant("first"), Variant("second")});
    ExpectText(column, node, true, "first");

    // Each change is followed by a full reading on the same column and node, so a decision kept
    // from the previous reading would show up here.
    column->SetPropertiesClassName("TcxProgressBarProperties");
    ExpectText(column, node, false, "first");
    column->SetPropertiesClassName("TcxTextEditProperties");
    ExpectText(column, node, true, "first");

    // Moved behind the other column, it reads its own cell at its new index.
    column->SetItemIndexEx(1);
    ExpectText(column, node, true, "first");
    // The other column has moved to index 0, and its text "second" has moved with it.
    ExpectText(list->GetColumn(0), node, true, "second");

    // The properties are still text ones, so it is the value type alone that turns the straight
    // read off.
    static_cast<TcxItemDataBinding*>(column->DataBinding())->SetValueType("Integer");
    node->SetValue(column->ItemIndex(), Variant(5));
    ExpectText(column, node, false, "5");
}

TEST_F(DisplayTextTest, PropertiesSharedByTwoColumnsHoldTheProviderOfTheColumnLastRead)
{
    FreshList();
    TcxEditRepository* repository = CreateObject<TcxEditRepository>(form);
    TcxEditRepositoryItem* item = repository->CreateItem(TcxEditRepositoryTextItem::StaticClass());
    TcxTreeListColumn* first = list->GetColumn(0);
    TcxTreeListColumn* second = list->CreateColumn();
    first->SetRepositoryItem(item);
    second->SetRepositoryItem(item);
    TcxTreeListNode* node = list->AddChild(nullptr);
    node->AssignValues({Variant("one"), Variant("two")});
    // Reading a cell hands the shared properties its column's provider, as
    // the general way does, whichever way the text was read.
    for (TcxTreeListColumn* column : {first, second, second, first}) {
        SCOPED_TRACE(column->ItemIndex());
        EXPECT_EQ(node->GetText(column->ItemIndex()), column == first ? "one" : "two");
        EXPECT_EQ(item->Properties()->IDefaultValuesProvider(),
                  static_cast<IcxEditDefaultValuesProvider*>(column->DataBinding()->DefaultValuesProvider()));
    }
    // The columns refer to the repository's item, so the list is freed first. Clearing the pointer
    // tells TearDown there is nothing left to free.
    list->Free();
    list = nullptr;
    repository->Free();
}

TEST_F(DisplayTextTest, LockedPropertiesAreReadTheGeneralWayWhichUnlocksThem)
{
    TcxTreeListColumn* column = FreshList();
    TcxTreeListNode* node = list->AddChild(nullptr);
    node->SetValue(0, Variant("Normal"));
    column->PropertiesValue()->LockUpdate(true);
    std::string_view view;
    // Asked directly and not through ExpectText, whose later readings go through the general way
    // and would mix the unlocking into this check.
    EXPECT_FALSE(column->ReadStoredDisplayText(node, view));
    EXPECT_EQ(node->GetText(0), "Normal");
    // The test makes no unlocking call of its own, so the lock was released by the reading above.
    // After that the straight read answers again.
    EXPECT_FALSE(column->PropertiesValue()->ChangedLocked());
    ExpectText(column, node, true, "Normal");
}

TEST_F(DisplayTextTest, TheEditedRowReadsAsTheGeneralWayReadsIt)
{
    TcxTreeListColumn* column = FreshList();
    TcxTreeListNode* node = list->AddChild(nullptr);
    node->SetValue(0, Variant("stored"));
    list->SetFocusedNode(node);
    list->DataController()->Edit();
    ASSERT_TRUE(list->DataController()->GetIsEditing());
    node->SetValue(0, Variant("edited"));
    // The expected text is taken from the general way just before, so the test demands that the
    // readings agree during an edit without fixing which text that is.
    ExpectText(column, node, true, GeneralText(column, node));
    list->DataController()->Cancel();
    // Cancel drops the edit, so the readings must return to the value written before Edit.
    ExpectText(column, node, true, "stored");
}

TEST_F(DisplayTextTest, ARowOfACustomSourceIsReadThroughTheSource)
{
    TcxTreeListColumn* column = FreshList();
    TcxTreeListNode* node = list->AddChild(nullptr);
    node->SetValue(0, Variant("stored"));
    ObjectPtr<OneRowSource> source = MakeObject<OneRowSource>();
    list->DataController()->SetCustomDataSource(source.get());
    // The node pointer is used again below, so this first makes sure that record 0 still belongs
    // to the same node after the source was set.
    ASSERT_EQ(list->GetNodeByID(0), node);
    // The storage was given "stored", and a straight read would return that instead of the
    // source's text.
    ExpectText(column, node, false, "from the source");
    // Detached before the ObjectPtr goes out of scope, so the controller does not keep a pointer
    // to a freed source.
    list->DataController()->SetCustomDataSource(nullptr);
}

} // namespace
