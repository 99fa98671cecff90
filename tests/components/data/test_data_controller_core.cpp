// Items and fields, records and values with their range checks, update
// brackets and the delivery and merging of change notices.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

// Drives a test controller through its public calls and checks the values it holds and the strings
// it logs in notices, where NoticesOf picks out one kind. The fixture gives its tests three
// records, with the texts "t0" to "t2" in item 0 and the integers 0, 10 and 20 in item 1, and a
// log emptied after that setup. Since changes outside an update bracket are logged at once, many
// tests clear the log again just before the step they check. The tests on loading and on removed
// components build their own controller instead.
class ControllerCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc = MakeTestDataController();
        text = dc->AddColumn(TcxStringValueType::Class());
        number = dc->AddColumn(TcxIntegerValueType::Class());
        // Records 0 to 2 have to exist before the loop, as SetValue refuses an index outside the
        // record count.
        dc->SetRecordCount(3);
        for (int r = 0; r < 3; ++r) {
            dc->SetValue(r, text, Variant("t" + std::to_string(r)));
            dc->SetValue(r, number, Variant(static_cast<std::int32_t>(r * 10)));
        }
        // Drops the notices of the setup itself, so that a test can compare the whole log with
        // what its own calls sent.
        dc->notices.clear();
    }

    // Turns a refused call into its message, so that it can be compared with the expected text.
    // The last return is reached only when f throws nothing; an exception of another type passes
    // through and fails the test.
    std::string ErrorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EcxInvalidDataControllerOperation& e) {
            return e.Message();
        }
        return "";
    }

    TestDataControllerPtr dc;
    // Item indexes from AddColumn: 0 for text and 1 for number after SetUp. Several tests use
    // these literals, so the order of the two AddColumn calls matters.
    int text = -1;
    int number = -1;
};

TEST_F(ControllerCore, ValuesByRecordAndItemWithTheirErrors)
{
    struct Case {
        int record;
        int item;
        const char* value; // expected text, or nullptr when an error is expected
        const char* error;
    };
    // With three records and two items the valid ranges are 0 to 2 and 0 to 1, so record 3 and
    // item 2 are the first ones past the end.
    const Case cases[] = {
        {0, 0, "t0", ""},
        {2, 1, "20", ""},
        {3, 0, nullptr, cxSDataRecordIndexError.Text},
        {-1, 0, nullptr, cxSDataRecordIndexError.Text},
        {-2147483647, 0, nullptr, cxSDataRecordIndexError.Text},
        {0, 2, nullptr, cxSDataItemIndexError.Text},
        {0, -1, nullptr, cxSDataItemIndexError.Text},
        // The record is checked first.
        {5, 9, nullptr, cxSDataRecordIndexError.Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.record) + "," + std::to_string(c.item));
        if (c.value) {
            EXPECT_EQ(dc->GetValue(c.record, c.item).AsString(), c.value);
            EXPECT_EQ(dc->GetDisplayText(c.record, c.item), c.value);
        } else {
            EXPECT_EQ(ErrorOf([&] { dc->GetValue(c.record, c.item); }), c.error);
            EXPECT_EQ(ErrorOf([&] { dc->GetDisplayText(c.record, c.item); }), c.error);
            // Writing has to fail with the same message as reading, which the shared error column
            // makes sure of.
            EXPECT_EQ(ErrorOf([&] { dc->SetValue(c.record, c.item, Variant("x")); }), c.error);
        }
    }
    // A failed check changes nothing and sends nothing.
    EXPECT_TRUE(dc->notices.empty());
    EXPECT_EQ(dc->GetValue(0, text).AsString(), "t0");
}

TEST_F(ControllerCore, NewValuesAreNullAndTakeTheFieldType)
{
    // The setup made records 0 to 2, so the appended one is record 3.
    dc->AppendRecord();
    EXPECT_TRUE(dc->GetValue(3, text).IsNull());
    // The text "42" is converted by the item's integer type before it is stored, which is why the
    // value read back is an integer and not a string.
    dc->SetValue(3, number, Variant("42"));
    EXPECT_EQ(dc->GetValue(3, number).VarType(), hostlib::varInteger);
    EXPECT_EQ(dc->GetValue(3, number).AsInteger(), 42);
    // A value that does not convert leaves the old one.
    EXPECT_ANY_THROW(dc->SetValue(3, number, Variant("many")));
    EXPECT_EQ(dc->GetValue(3, number).AsInteger(), 42);
}

TEST_F(ControllerCore, InsertRecordBoundsAndSetRecordCount)
{
    EXPECT_EQ(ErrorOf([&] { dc->InsertRecord(-1); }), cxSDataRecordIndexError.Text);
    // An insertion may go at any index from 0 up to the record count itself: with three records 3
    // appends, while 4 is refused.
    EXPECT_EQ(ErrorOf([&] { dc->InsertRecord(4); }), cxSDataRecordIndexError.Text);
    dc->InsertRecord(3); // at the end
    EXPECT_EQ(dc->GetRecordCount(), 4);
    // Inserting at 0 moves the old records up by one, so "t0" is now read from record 1.
    dc->InsertRecord(0);
    EXPECT_TRUE(dc->GetValue(0, text).IsNull());
    EXPECT_EQ(dc->GetValue(1, text).AsString(), "t0");

    dc->notices.clear();
    // Three records and two insertions make five, so this call asks for the count already there.
    dc->SetRecordCount(5); // unchanged: nothing
    EXPECT_TRUE(dc->NoticesOf("data").empty());
    // A negative count is taken as 0. All five records go in one step and give a single notice,
    // with -1 for both item and record because it names no particular one.
    dc->SetRecordCount(-5);
    EXPECT_EQ(dc->GetRecordCount(), 0);
    EXPECT_EQ(dc->NoticesOf("data"), std::vector<std::string>{"data deleted -1 -1"});
}

TEST_F(ControllerCore, RecordIdAndRowIdChecks)
{
    EXPECT_TRUE(dc->GetRecordId(0).IsNull());
    EXPECT_EQ(ErrorOf([&] { dc->GetRecordId(3); }), cxSDataRecordIndexError.Text);
    // Unlike GetRecordId, this does no range check here: 7 is past the three records and simply
    // comes back as the id.
    EXPECT_EQ(dc->GetRowId(7).AsInteger(), 7);
    // The shape of the key depends on the number of fields: none gives Null, one gives the plain
    // value, and several give an array starting at 0 in the order of the fields. For record 1 that
    // is Null, then 10, then "t1" and 10.
    EXPECT_TRUE(dc->GetInternalRecordId(1, {}).IsNull());
    EXPECT_EQ(dc->GetInternalRecordId(1, {dc->GetField(number)}).AsInteger(), 10);
    const Variant key = dc->GetInternalRecordId(1, {dc->GetField(text), dc->GetField(number)});
    ASSERT_TRUE(key.IsArray());
    EXPECT_EQ(key.ArrayLowBound(), 0);
    EXPECT_EQ(key[0].AsString(), "t1");
    EXPECT_EQ(key[1].AsInteger(), 10);
}

TEST_F(ControllerCore, NewItemRecordPassesTheCheckOnlyOnceItExists)
{
    dc->SetUseNewItemRowForEditing(true);
    // Checking never creates the record.
    EXPECT_EQ(ErrorOf([&] { dc->GetValue(-1, text); }), cxSDataRecordIndexError.Text);
    // From here on the new item record exists under a negative index. That one index now passes
    // the check and reads as Null, the index below it is still refused, and the record count stays
    // at 3.
    const int newItem = dc->GetNewItemRecordIndex();
    EXPECT_LT(newItem, 0);
    EXPECT_TRUE(dc->GetValue(newItem, text).IsNull());
    EXPECT_EQ(ErrorOf([&] { dc->GetValue(newItem - 1, text); }), cxSDataRecordIndexError.Text);
    EXPECT_EQ(dc->GetRecordCount(), 3);
}

TEST_F(ControllerCore, ItemsAndFields)
{
    hostlib::TObject* first = dc->GetItem(0);
    // The same object can't be added twice; the refused call leaves the item count as it was.
    EXPECT_EQ(ErrorOf([&] { dc->AddItem(first); }), cxSDataItemExistError.Text);
    EXPECT_EQ(dc->GetItemCount(), 2);
    // Nil items never collide.
    dc->AddItem(nullptr);
    dc->AddItem(nullptr);
    EXPECT_EQ(dc->GetItemCount(), 4);

    // Internal fields stay behind the items.
    TcxCustomDataField* internal = dc->AddInternalField();
    // The internal field was at index 4, behind four items. The fifth item takes that place and
    // pushes it to 5, which keeps an item's index equal to the index of its field.
    dc->AddItem(nullptr);
    EXPECT_EQ(dc->GetItemCount(), 5);
    EXPECT_EQ(dc->Fields().Count(), 6);
    EXPECT_EQ(dc->Fields().Items(5), internal);
    for (int i = 0; i < dc->GetItemCount(); ++i) EXPECT_EQ(dc->GetField(i)->Index(), i);

    EXPECT_EQ(dc->GetItemValueTypeClass(1), TcxIntegerValueType::Class());
    // Index 5 is a valid field but not an item, so the check has to go by the item count and not
    // by the field count.
    EXPECT_EQ(ErrorOf([&] { dc->GetItemValueTypeClass(5); }), cxSDataItemIndexError.Text);
    EXPECT_FALSE(dc->GetItemTextStored(0));
    dc->ChangeTextStored(0, true);
    EXPECT_TRUE(dc->GetItemTextStored(0));
}

// A field that refers to another has no value definition of its own: type and stored values come
// from the field it refers to. When that field goes, the first referring field inherits the
// definition and the remaining one is pointed at it, so the data outlives its first owner.
TEST_F(ControllerCore, ReferenceFieldsShareAndTakeOverData)
{
    TcxCustomDataField* owner = dc->GetField(number);
    TcxCustomDataField* a = dc->AddInternalField();
    TcxCustomDataField* b = dc->AddInternalField();
    a->SetReferenceField(owner);
    b->SetReferenceField(owner);
    EXPECT_EQ(a->ValueTypeClass(), TcxIntegerValueType::Class());
    EXPECT_EQ(a->ValueDef(), owner->ValueDef());
    a->SetValueTypeClass(TcxStringValueType::Class()); // ignored
    EXPECT_EQ(a->ValueTypeClass(), TcxIntegerValueType::Class());

    // Taken before the item is removed, to show afterwards that the very same definition was
    // handed over and not a copy.
    TcxValueDef* def = owner->ValueDef();
    hostlib::TObject* item = dc->GetItem(number);
    dc->RemoveItem(item);
    EXPECT_EQ(a->ReferenceField(), nullptr);
    EXPECT_EQ(a->ValueDef(), def);
    EXPECT_EQ(def->LinkObject(), a);
    EXPECT_EQ(b->ReferenceField(), a);
    EXPECT_EQ(dc->GetStoredValue(2, a).AsInteger(), 20);
    // A field referencing itself through a chain is refused.
    a->SetReferenceField(b);
    EXPECT_EQ(a->ReferenceField(), nullptr);
}

TEST_F(ControllerCore, SettingTheSameOptionsDoesNotRefresh)
{
    dc->SetOptions(dc->Options());
    EXPECT_TRUE(dc->notices.empty());
    // The option added must be one that is not set yet, or this call would be as silent as the one
    // before.
    dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoAnsiSort});
    EXPECT_FALSE(dc->notices.empty());
}

// ---- change notices ----------------------------------------------------------

TEST_F(ControllerCore, NestedBracketsDeliverOnceInOrder)
{
    std::vector<std::string> heard;
    dc->OnDataChanged = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) { heard.push_back("changed"); });
    dc->OnRecordChanged = TcxDataRecordChangedEvent::FromFunction(
        [&](TcxCustomDataController*, int r, int i) { heard.push_back("record " + std::to_string(r) + " " + std::to_string(i)); });
    hostlib::TObject listener;
    dc->AddDataChangedListener(&listener, hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) { heard.push_back("listener"); }));

    // Gives the later move a known start, which is why the notice reads "row 0>2".
    dc->ChangeFocusedRowIndex(0);
    dc->notices.clear();
    dc->BeginUpdate();
    dc->BeginUpdate();
    dc->SetValue(1, text, Variant("a"));
    dc->ChangeFocusedRowIndex(2);
    dc->SaveBookmark();
    // Only closes the inner bracket; delivery waits until the outermost one ends.
    dc->EndUpdate();
    EXPECT_TRUE(dc->notices.empty());
    EXPECT_TRUE(heard.empty());
    dc->EndUpdate();
    // Data goes out first, then the row and focus moves, then the bookmark, whatever the order of
    // the calls.
    EXPECT_EQ(dc->notices, (std::vector<std::string>{"data field 0 1", "row 0>2", "focus 0>2 0>2", "bookmark"}));
    // The event for the single record comes before the general one, and added listeners come last.
    // This text puts the record before the item, while the notice "data field 0 1" has item 0
    // first and then record 1.
    EXPECT_EQ(heard, (std::vector<std::string>{"record 1 0", "changed", "listener"}));
    // Nothing is left over.
    dc->notices.clear();
    dc->BeginUpdate();
    dc->EndUpdate();
    EXPECT_TRUE(dc->notices.empty());
}

// A stray unlock (one more than the locks) is ignored: the counters never
// go below zero, so the next lock locks again.
TEST_F(ControllerCore, UnlocksWithoutTheirLocksChangeNothing)
{
    dc->UnlockDataChangedNotify();
    EXPECT_FALSE(dc->DataChangedNotifyLocked());
    dc->LockDataChangedNotify();
    EXPECT_TRUE(dc->DataChangedNotifyLocked()) << "one lock after a stray unlock";
    dc->UnlockDataChangedNotify();
    EXPECT_FALSE(dc->DataChangedNotifyLocked());

    // The same rule for the grid mode lock, whose counter is read through the provider's
    // LocateCount.
    dc->UnlockGridModeNotify();
    EXPECT_EQ(dc->Provider().LocateCount(), 0);
    dc->LockGridModeNotify();
    EXPECT_EQ(dc->Provider().LocateCount(), 1);
    dc->UnlockGridModeNotify();
    dc->UnlockGridModeNotify();
    EXPECT_EQ(dc->Provider().LocateCount(), 0);
}

// Changes in one bracket are folded into the narrowest notice that covers them. A repeat changes
// nothing, two items of one record widen to that record, and a record absorbs its own fields.
// Different records, or a new or deleted notice mixed with another kind, widen to total, which
// nothing narrows again.
TEST_F(ControllerCore, MergedDataChanges)
{
    struct Change {
        TcxDataChange kind;
        int item;
        int record;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes;
        const char* expected;
    };
    const Case cases[] = {
        {"one cell", {{dcField, 0, 1}}, "data field 0 1"},
        {"same cell twice", {{dcField, 0, 1}, {dcField, 0, 1}}, "data field 0 1"},
        {"two items of one record", {{dcField, 0, 1}, {dcField, 1, 1}}, "data record -1 1"},
        {"two records", {{dcField, 0, 1}, {dcField, 0, 2}}, "data total -1 -1"},
        {"field on record -1", {{dcField, 0, -1}}, "data total -1 -1"},
        {"record then its field", {{dcRecord, -1, 1}, {dcField, 0, 1}}, "data record -1 1"},
        {"field then its record", {{dcField, 0, 1}, {dcRecord, -1, 1}}, "data record -1 1"},
        {"record then another record", {{dcRecord, -1, 1}, {dcRecord, -1, 2}}, "data total -1 -1"},
        {"field, other item, first item again", {{dcField, 0, 1}, {dcField, 1, 1}, {dcField, 0, 1}}, "data record -1 1"},
        {"total then a field", {{dcTotal, -1, -1}, {dcField, 0, 1}}, "data total -1 -1"},
        {"field then total", {{dcField, 0, 1}, {dcTotal, -1, -1}}, "data total -1 -1"},
        {"new twice", {{dcNew, -1, -1}, {dcNew, -1, -1}}, "data new -1 -1"},
        {"deleted twice", {{dcDeleted, -1, -1}, {dcDeleted, -1, -1}}, "data deleted -1 -1"},
        {"new then a field", {{dcNew, -1, -1}, {dcField, 0, 1}}, "data total -1 -1"},
        {"a field then new", {{dcField, 0, 1}, {dcNew, -1, -1}}, "data total -1 -1"},
        {"new then deleted", {{dcNew, -1, -1}, {dcDeleted, -1, -1}}, "data total -1 -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dc->notices.clear();
        // Without the bracket each change would be sent by itself and there would be nothing to
        // merge.
        dc->BeginUpdate();
        for (const Change& change : c.changes) dc->DataChanged(change.kind, change.item, change.record);
        dc->EndUpdate();
        EXPECT_EQ(dc->NoticesOf("data"), std::vector<std::string>{c.expected});
    }
}

TEST_F(ControllerCore, SetValueMergesThroughTheSameRules)
{
    // Three brackets, three notices: the same cell twice stays a field, two items of record 1
    // become a record, and records 1 and 2 become a total.
    dc->BeginUpdate();
    dc->SetValue(1, text, Variant("x"));
    dc->SetValue(1, text, Variant("y"));
    dc->EndUpdate();
    dc->BeginUpdate();
    dc->SetValue(1, text, Variant("x"));
    dc->SetValue(1, number, Variant(1));
    dc->EndUpdate();
    dc->BeginUpdate();
    dc->SetValue(1, text, Variant("x"));
    dc->SetValue(2, text, Variant("x"));
    dc->EndUpdate();
    EXPECT_EQ(dc->NoticesOf("data"), (std::vector<std::string>{"data field 0 1", "data record -1 1", "data total -1 -1"}));
}

TEST_F(ControllerCore, DataAndLayoutTogetherSendOnlyTheDataNotice)
{
    dc->BeginUpdate();
    dc->Change({dccLayout});
    dc->SetValue(0, text, Variant("z"));
    dc->EndUpdate();
    EXPECT_EQ(dc->notices, std::vector<std::string>{"data field 0 0"});
    dc->notices.clear();
    // Outside a bracket this is delivered at once, and the layout notice stands for the summary
    // change too.
    dc->Change({dccLayout, dccSummary});
    EXPECT_EQ(dc->notices, std::vector<std::string>{"layout"});
}

TEST_F(ControllerCore, ListenersAreRemovedByInstanceAndHandler)
{
    int calls = 0;
    hostlib::TObject a;
    hostlib::TObject b;
    const auto handler = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) { ++calls; }, &calls);
    dc->AddDataChangedListener(&a, handler);
    dc->AddDataChangedListener(&b, handler);
    dc->SetValue(0, text, Variant("1"));
    EXPECT_EQ(calls, 2);
    // Takes out the entry of a only; b was added with the same handler and still hears the next
    // change, so calls goes from 2 to 3.
    dc->RemoveDataChangedListener(&a, handler);
    dc->SetValue(0, text, Variant("2"));
    EXPECT_EQ(calls, 3);
    // The instance matches but the handler doesn't, so b stays registered and calls rises to 4.
    dc->RemoveDataChangedListener(&b, hostlib::TNotifyEvent());
    dc->SetValue(0, text, Variant("3"));
    EXPECT_EQ(calls, 4);
}

TEST_F(ControllerCore, ANoticeIsFreedAndTheControllerUsableWhenTheHandlerThrows)
{
    dc->OnUpdateControl = TcxUpdateControlEvent::FromFunction([](TcxUpdateControlInfo*) { throw hostlib::Exception("boom"); });
    EXPECT_THROW(dc->SetValue(0, text, Variant("q")), hostlib::Exception);
    // The notifying state has to be undone on the way out of the exception too, or the controller
    // would go on as if still inside a delivery.
    EXPECT_FALSE(dc->InNotifyControl());
    dc->OnUpdateControl.Clear();
    dc->notices.clear();
    dc->SetValue(0, text, Variant("r"));
    EXPECT_EQ(dc->NoticesOf("data"), std::vector<std::string>{"data field 0 0"});
    EXPECT_EQ(dc->GetLockCount(), 0);
}

TEST_F(ControllerCore, AChangeRaisedWhileDeliveringComesWithItsOwnNotice)
{
    bool once = false;
    dc->OnDataChanged = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) {
        // The SetValue below raises this same event again, so without the flag the handler would
        // call itself without end.
        if (once) return;
        once = true;
        dc->SetValue(2, number, Variant(7));
    });
    dc->SetValue(0, text, Variant("s"));
    // The inner change is not merged into the notice being delivered: record 2 and item 1 get a
    // notice of their own.
    EXPECT_EQ(dc->NoticesOf("data"), (std::vector<std::string>{"data field 0 0", "data field 1 2"}));
}

TEST_F(ControllerCore, ListenerLinksAreClearedWhenTheControllerGoes)
{
    auto other = MakeTestDataController();
    TcxDataListenerLink* link = other->AddListenerLink();
    EXPECT_EQ(link->DataController, other.get());
    // The link outlives its controller, which clears the pointer as it goes, so a holder can test
    // it for null.
    other.reset();
    EXPECT_EQ(link->DataController, nullptr);
    // Being static, this needs no controller and still works once the link's own is gone.
    TcxCustomDataController::RemoveListenerLink(link);
}

TEST_F(ControllerCore, RemovingASortedItemResorts)
{
    dc->ChangeSorting(number, soDescending);
    EXPECT_EQ(dc->GetSortingItemCount(), 1);
    // The descending sort showed t2, t1, t0. Removing the item drops its sorting as well, so the
    // rows return to record order.
    dc->RemoveItem(dc->GetItem(number));
    EXPECT_EQ(dc->GetSortingItemCount(), 0);
    EXPECT_EQ(RowTexts(*dc, text), (std::vector<std::string>{"t0", "t1", "t2"}));
}

TEST_F(ControllerCore, ItemIndexesFollowTheControlsOrder)
{
    dc->SwapItems(text, number);
    dc->notices.clear();
    dc->UpdateItemIndexes();
    // The values moved along with their fields: item 0 is now the integer column and item 1 the
    // text, so the fixture's text and number no longer name their columns here. No value changed,
    // hence only a layout notice.
    EXPECT_EQ(dc->GetValue(2, 0).AsInteger(), 20);
    EXPECT_EQ(dc->GetValue(2, 1).AsString(), "t2");
    EXPECT_EQ(dc->GetItemValueTypeClass(0), TcxIntegerValueType::Class());
    EXPECT_EQ(dc->notices, std::vector<std::string>{"layout"});
}

TEST_F(ControllerCore, ItemPropertiesChangedRefreshesOnlyForSortedItems)
{
    EXPECT_FALSE(dc->ItemPropertiesChanged(text));
    EXPECT_TRUE(dc->notices.empty());
    dc->ChangeSorting(text, soAscending);
    dc->notices.clear();
    EXPECT_TRUE(dc->ItemPropertiesChanged(text));
    // With a sorted item present, -1 in place of an item index counts as a change that matters.
    EXPECT_TRUE(dc->ItemPropertiesChanged(-1));
    EXPECT_FALSE(dc->notices.empty());
}

TEST(ControllerLoading, ListenersHearOnceFromLoaded)
{
    auto owner = hostlib::MakeObject<hostlib::TComponent>(static_cast<hostlib::TComponent*>(nullptr));
    auto dc = hostlib::MakeObject<TestDataController>(owner.get());
    const int item = dc->AddColumn(TcxStringValueType::Class());
    int heard = 0;
    dc->OnDataChanged = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) { ++heard; });
    // The loading state is set on the owner, not on the controller, which holds back OnDataChanged
    // for as long as its owner is loading.
    owner->IncludeState(hostlib::csLoading);
    dc->SetRecordCount(2);
    dc->SetValue(0, item, Variant("a"));
    dc->SetValue(1, item, Variant("b"));
    EXPECT_EQ(heard, 0);
    // The control still hears of every change.
    EXPECT_EQ(dc->NoticesOf("data").size(), 3u);
    owner->ExcludeState(hostlib::csLoading);
    dc->Loaded();
    EXPECT_EQ(heard, 1);
    // The first call used up the pending change, so a second one has nothing to announce.
    dc->Loaded();
    EXPECT_EQ(heard, 1);
}

TEST(ControllerNotifier, RemovedComponentsReachTheFields)
{
    // Records what it is told, which shows that the controller passes a component's removal on to
    // its fields. The pointers are only compared, never followed.
    class WatchingField : public TcxCustomDataField {
    public:
        void RemoveNotification(hostlib::TComponent* component) override { removed.push_back(component); }
        std::vector<hostlib::TComponent*> removed;
    };
    auto dc = MakeTestDataController();
    auto* field = hostlib::CreateObject<WatchingField>();
    field->Construct(&dc->Fields());
    // The controller reaches the field through this list, so it has to be added before
    // RemoveNotification is called.
    dc->Fields().Add(field);
    auto component = hostlib::MakeObject<hostlib::TComponent>(static_cast<hostlib::TComponent*>(nullptr));
    dc->RemoveNotification(component.get());
    EXPECT_EQ(field->removed, std::vector<hostlib::TComponent*>{component.get()});
}

} // namespace
