// Smart refresh: a change posted to the data set is read into its record
// alone instead of reloading every record.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "components/data/cxDBData.h"
#include "tests/components/data/test_data_db_fixture.h"

using hostlib::MakeObject;
using hostlib::ObjectPtr;
using hostlib::Variant;

namespace {

class CountingController : public db_test::TestDBController {
public:
    int loads = 0;
    void LoadStorage() override
    {
        ++loads;
        TestDBController::LoadStorage();
    }
};

class DBSmartRefresh : public ::testing::Test, public db_test::CustomersFixture {
protected:
    void SetUp() override
    {
        controller->AddColumn("ID");
        name = controller->AddColumn("Name");
        controller->SetKeyFieldNames("ID");
        controller->DataModeController().SetSmartRefresh(true);
        controller->SetDataSource(source.get());
        ASSERT_TRUE(controller->IsSmartRefresh());
        controller->OnUpdateControl = TcxUpdateControlEvent::FromFunction([this](TcxUpdateControlInfo* info) {
            if (auto* record = hostlib::As<TcxUpdateRecordInfo>(info)) updatedRecords.push_back(record->RecordIndex);
        });
        loadsBefore = controller->loads;
    }
    std::string NameOfKey(int id) const
    {
        const int record = controller->FindRecordIndexByKey(Variant(id));
        return record == -1 ? "<none>" : Name(*controller, record, name);
    }

    ObjectPtr<CountingController> controller = MakeObject<CountingController>(nullptr);
    int name = 0;
    int loadsBefore = 0;
    std::vector<int> updatedRecords;
};

} // namespace

TEST_F(DBSmartRefresh, APostReadsThatRecordAlone)
{
    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(4));
    customers->Edit();
    customers->FieldByName("Name")->SetAsString("Edited");
    customers->Post();
    EXPECT_EQ(NameOfKey(5), "Edited");
    EXPECT_EQ(controller->loads, loadsBefore); // nothing else was read
    ASSERT_FALSE(updatedRecords.empty());
    EXPECT_EQ(updatedRecords.back(), 4);

    // A cancelled edit brings the record back.
    customers->Edit();
    customers->FieldByName("Name")->SetAsString("Dropped");
    customers->Cancel();
    EXPECT_EQ(NameOfKey(5), "Edited");
    EXPECT_EQ(controller->GetFocusedRecordIndex(), 4);
    EXPECT_EQ(controller->loads, loadsBefore);
}

TEST_F(DBSmartRefresh, AnInsertedRecordGetsItsAutoIncrementKey)
{
    customers->Append();
    customers->FieldByName("Name")->SetAsString("Newcomer");
    EXPECT_EQ(controller->GetRecordCount(), 21); // the record being inserted
    customers->Post();
    EXPECT_EQ(controller->GetRecordCount(), 21);
    EXPECT_EQ(NameOfKey(21), "Newcomer");
    EXPECT_EQ(Name(*controller, controller->GetFocusedRecordIndex(), name), "Newcomer");
    EXPECT_EQ(controller->loads, loadsBefore);

    customers->Append();
    customers->FieldByName("Name")->SetAsString("Dropped");
    customers->Cancel();
    EXPECT_EQ(controller->GetRecordCount(), 21);
    EXPECT_EQ(NameOfKey(22), "<none>");

    // Through the controller: the pending insert is posted before the next.
    controller->Append();
    customers->FieldByName("Name")->SetAsString("First");
    controller->Append();
    customers->FieldByName("Name")->SetAsString("Second");
    customers->Post();
    EXPECT_EQ(NameOfKey(22), "First");
    EXPECT_EQ(NameOfKey(23), "Second");
    EXPECT_EQ(controller->GetRecordCount(), 23);
    EXPECT_EQ(controller->loads, loadsBefore);
}

TEST_F(DBSmartRefresh, ACancelledNewRecordIsNeitherPostedNorShown)
{
    // Appended, the new record is the last one: cancelling it focuses the
    // record before, which must not post it on the way.
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "insert");
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(4));
        const std::string focused = CurrentName();
        append ? controller->Append() : controller->Insert();
        controller->SetEditValue(name, Variant(std::string("Typed")), evsValue);
        controller->Cancel();
        EXPECT_EQ(customers->State(), hostlib::dsBrowse);
        EXPECT_EQ(customers->RecordCount(), 20);
        EXPECT_EQ(controller->GetRecordCount(), 20);
        EXPECT_EQ(NameOfKey(21), "<none>");
        const int record = controller->GetFocusedRecordIndex();
        ASSERT_GE(record, 0);
        EXPECT_EQ(Name(*controller, record, name), CurrentName());
        if (!append) {
            EXPECT_EQ(CurrentName(), focused);
        }
    }
}

TEST_F(DBSmartRefresh, ANewRecordTheEmptyDataSetDropsLeavesNoRow)
{
    while (!customers->IsEmpty()) customers->Delete();
    ASSERT_EQ(controller->GetRecordCount(), 0);
    controller->Insert();
    ASSERT_EQ(controller->GetRowCount(), 1);
    customers->CheckBrowseMode(); // untouched: dropped
    EXPECT_EQ(customers->RecordCount(), 0);
    EXPECT_EQ(controller->GetRecordCount(), 0);
    EXPECT_EQ(controller->GetRowCount(), 0);
}

TEST_F(DBSmartRefresh, DeletingTheFocusedRecordDropsItWithoutAReload)
{
    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(6));
    controller->DeleteFocused();
    EXPECT_EQ(controller->GetRecordCount(), 19);
    EXPECT_EQ(customers->RecordCount(), 19);
    EXPECT_EQ(NameOfKey(7), "<none>");
    EXPECT_EQ(controller->loads, loadsBefore);
    EXPECT_EQ(CurrentName(), Name(*controller, controller->GetFocusedRecordIndex(), name));

    controller->DeleteRecords({0, 1});
    EXPECT_EQ(controller->GetRecordCount(), 17);
    EXPECT_EQ(NameOfKey(1), "<none>");
    EXPECT_EQ(NameOfKey(2), "<none>");
    EXPECT_EQ(customers->RecordCount(), 17);
}

TEST_F(DBSmartRefresh, ARecordPostedFromTheNewItemRowBecomesAnOrdinaryRecordWithItsKey)
{
    controller->SetUseNewItemRowForEditing(true);
    controller->SetNewItemRowFocused(true);
    ASSERT_TRUE(controller->CanInitEditing(name));
    EXPECT_EQ(customers->State(), hostlib::dsInsert);
    EXPECT_EQ(controller->GetRecordCount(), 20); // the new-item row holds it
    ASSERT_TRUE(controller->SetEditValue(name, Variant("Newcomer"), evsValue));
    controller->Post();
    EXPECT_EQ(customers->State(), hostlib::dsBrowse);
    EXPECT_EQ(controller->GetRecordCount(), 21);
    EXPECT_EQ(NameOfKey(21), "Newcomer");
    EXPECT_EQ(controller->loads, loadsBefore);

    // Editing a shown record puts the data set into edit, not insert.
    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(2));
    ASSERT_TRUE(controller->CanInitEditing(name));
    EXPECT_EQ(customers->State(), hostlib::dsEdit);
    EXPECT_EQ(CurrentName(), "C3");
    controller->Cancel();
}

// Collapsing moves the focus to the group row, whose locate posts the
// second edit; its change is read smartly, which filters again and
// refocuses: that locate is a move (no change to read again, nor to reload
// once the collapse's update ends).
TEST_F(DBSmartRefresh, CollapsingAfterEditsAndAnAppendInAGroupedViewEnds)
{
    const int country = controller->AddColumn("CountryID");
    controller->Groups().ChangeGrouping(country, 0);
    controller->Groups().FullExpand();
    const int loads = controller->loads;
    ASSERT_TRUE(controller->ChangeFocusedRowIndex(1));
    controller->Edit();
    ASSERT_TRUE(controller->SetEditValue(name, Variant("First"), evsValue));
    controller->Append();
    ASSERT_TRUE(controller->ChangeFocusedRowIndex(3));
    controller->Edit();
    ASSERT_TRUE(controller->SetEditValue(name, Variant("Second"), evsValue));
    const int second = controller->GetFocusedRecordIndex();
    controller->Groups().FullCollapse();
    EXPECT_EQ(customers->State(), hostlib::dsBrowse);
    EXPECT_EQ(controller->GetRecordCount(), customers->RecordCount());
    EXPECT_EQ(controller->loads, loads);
    EXPECT_EQ(controller->GetRowCount(), 3);
    const int row = controller->GetFocusedRowIndex();
    ASSERT_NE(row, -1);
    EXPECT_EQ(controller->GetRowInfo(row).Level, 0);
    EXPECT_EQ(controller->GetValue(controller->GetRowInfo(row).RecordIndex, country), controller->GetValue(second, country));
    EXPECT_EQ(NameOfKey(customers->FieldByName("ID")->AsInteger()), Name(*controller, controller->GetFocusedRecordIndex(), name));
}

// Records the application adds or deletes through the data set itself are
// none the controller tracks: they are read, smart refresh or not.
TEST_F(DBSmartRefresh, ARecordTheApplicationDeletesLeavesTheRows)
{
    customers->SetRecNo(5);
    customers->Delete();
    EXPECT_EQ(controller->GetRecordCount(), 19);
    EXPECT_EQ(NameOfKey(5), "<none>");
    EXPECT_EQ(Name(*controller, controller->GetFocusedRecordIndex(), name), CurrentName());
}

// Turned on while a record is inserted, smart refresh reads that record
// when it is posted: it gets its key.
TEST_F(DBSmartRefresh, TurnedOnDuringAnInsertionItReadsThePostedRecord)
{
    controller->DataModeController().SetSmartRefresh(false);
    controller->Append();
    customers->FieldByName("Name")->SetAsString("Late");
    controller->DataModeController().SetSmartRefresh(true);
    controller->Post();
    EXPECT_EQ(NameOfKey(21), "Late");
    for (int r = 0; r < controller->GetRecordCount(); ++r) EXPECT_FALSE(controller->GetRecordId(r).IsNull());
}

// The application moves the data set while the filter hides the record the
// cursor stood on and no row is focused: the focus follows it to the record
// it moved to, and what the application then edits is that record, not the
// first row's.
TEST_F(DBSmartRefresh, AMoveFromAHiddenRecordFocusesTheRecordMovedTo)
{
    const int id = 0;
    controller->Filter().AddItem(nullptr, controller->GetItem(id), foGreater, Variant(5), "5");
    controller->Filter().SetActive(true);
    customers->SetRecNo(3);
    ASSERT_EQ(controller->GetFocusedRowIndex(), -1);
    customers->SetRecNo(10);
    EXPECT_EQ(customers->FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(controller->GetFocusedRecordIndex(), controller->FindRecordIndexByKey(Variant(10)));
    customers->Edit();
    customers->FieldByName("Name")->SetAsString("Edited");
    customers->Post();
    EXPECT_EQ(NameOfKey(10), "Edited");
    EXPECT_EQ(NameOfKey(6), "C6");
}

// Deleting a selection while a new record waits untouched: locating the
// first record to delete drops the new record from the data set, and from
// the controller too, though the records deleted before it moved it down.
TEST_F(DBSmartRefresh, DeletingASelectionBesideAnUntouchedNewRecordLeavesNoRecordBehind)
{
    controller->SetMultiSelect(true);  // selects the focused first row
    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(2));
    controller->ChangeRowSelection(controller->GetFocusedRowIndex(), true);
    controller->Append();
    ASSERT_EQ(customers->State(), hostlib::dsInsert);
    controller->DeleteSelection();
    EXPECT_EQ(customers->State(), hostlib::dsBrowse);
    EXPECT_EQ(customers->RecordCount(), 18);
    EXPECT_EQ(NameOfKey(1), "<none>");
    EXPECT_EQ(NameOfKey(3), "<none>");
    ASSERT_EQ(controller->GetRecordCount(), 18);
    for (int r = 0; r < controller->GetRecordCount(); ++r) EXPECT_FALSE(controller->GetRecordId(r).IsNull()) << r;
}

// A record the filter hides has no row, so no focus, while it is edited;
// smart refresh, turned on meanwhile, still reads that record again when
// the edit is cancelled.
TEST_F(DBSmartRefresh, ACancelledEditOfARecordTheFilterHidesIsReadAgain)
{
    controller->Filter().AddItem(nullptr, controller->GetItem(0), foGreater, Variant(5), "5");
    controller->Filter().SetActive(true);
    customers->SetRecNo(3);
    ASSERT_EQ(controller->GetFocusedRowIndex(), -1);
    controller->DataModeController().SetSmartRefresh(false);
    controller->Edit();
    controller->SetEditValue(name, Variant("Dropped"), evsValue);
    controller->DataModeController().SetSmartRefresh(true);
    controller->Cancel();
    EXPECT_EQ(NameOfKey(3), "C3");
    EXPECT_EQ(customers->Lookup("ID", Variant(3), "Name").AsString(), "C3");
}

// Turned on during an edit inside an update whose data set change (the post
// a move made) is read at the update's end: that read is the record's, and
// a later move reads nothing again, nor drops the record.
TEST_F(DBSmartRefresh, AnEditPostedInsideAnUpdateIsNotReadAgainByALaterMove)
{
    controller->DataModeController().SetSmartRefresh(false);
    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(0));
    controller->BeginUpdate();
    controller->Edit();
    controller->SetEditValue(name, Variant("Edited"), evsValue);
    controller->DataModeController().SetSmartRefresh(true);
    customers->First();
    controller->EndUpdate();
    customers->Last();
    EXPECT_EQ(controller->GetRecordCount(), 20);
    EXPECT_EQ(NameOfKey(1), "Edited");
    EXPECT_EQ(Name(*controller, controller->GetFocusedRecordIndex(), name), "C20");
}

// A selection across a record the application deletes: the reload keeps
// every other record selected, each on its own row, also where the last
// record (sorted first here) is no longer within the count before the keys
// put the selection back.
TEST_F(DBSmartRefresh, ARecordTheApplicationDeletesLeavesTheRestOfTheSelectionOnItsRows)
{
    controller->ChangeSorting(0, soDescending);
    controller->SetMultiSelect(true);
    controller->SelectAll();
    ASSERT_EQ(controller->GetSelectedCount(), 20);
    customers->SetRecNo(5);
    customers->Delete();
    ASSERT_EQ(controller->GetRowCount(), 19);
    std::vector<std::string> selected;
    for (int i = 0; i < controller->GetSelectedCount(); ++i)
        selected.push_back(Name(*controller, controller->GetRowInfo(controller->GetSelectedRowIndex(i)).RecordIndex, name));
    std::vector<std::string> want;
    for (int id = 20; id >= 1; --id)
        if (id != 5) want.push_back("C" + std::to_string(id));
    EXPECT_EQ(selected, want);
}

// The application moves the data set to a record the filter hides and
// edits it so that the filter shows it: once posted, the focus is on it and
// the data set stays there, as when every record is read, not on the first
// row, which would move the data set away from the record just posted.
TEST_F(DBSmartRefresh, AnEditThatShowsTheHiddenRecordMovedToFocusesIt)
{
    const int country = controller->AddColumn("CountryID");
    controller->Filter().AddItem(nullptr, controller->GetItem(country), foEqual, Variant(1), "1");
    controller->Filter().SetActive(true);
    for (const bool smart : {false, true}) {
        SCOPED_TRACE(smart ? "smart refresh" : "every record read");
        controller->DataModeController().SetSmartRefresh(smart);
        ASSERT_TRUE(controller->ChangeFocusedRowIndex(1));
        const int id = smart ? 5 : 8;
        customers->Locate("ID", Variant(id));
        ASSERT_EQ(controller->GetFocusedRowIndex(), -1);
        customers->Edit();
        customers->FieldByName("CountryID")->SetAsInteger(1);
        customers->Post();
        EXPECT_EQ(customers->FieldByName("ID")->AsInteger(), id);
        EXPECT_EQ(controller->GetFocusedRecordIndex(), controller->FindRecordIndexByKey(Variant(id)));
        EXPECT_NE(controller->GetFocusedRowIndex(), -1);
    }
}

// A record edited while no row is focused (the data set was moved to a
// record the filter hides): a value written tells the control of that
// record, not of none.
TEST_F(DBSmartRefresh, AValueWrittenWithNoRowFocusedNamesTheEditedRecord)
{
    const int country = controller->AddColumn("CountryID");
    controller->Filter().AddItem(nullptr, controller->GetItem(country), foEqual, Variant(1), "1");
    controller->Filter().SetActive(true);
    customers->Locate("ID", Variant(5));
    ASSERT_EQ(controller->GetFocusedRowIndex(), -1);
    controller->Edit();
    updatedRecords.clear();
    ASSERT_TRUE(controller->SetEditValue(name, Variant("Edited"), evsValue));
    EXPECT_EQ(customers->FieldByName("Name")->AsString(), "Edited");
    EXPECT_EQ(updatedRecords, std::vector<int>{controller->FindRecordIndexByKey(Variant(5))});
}

// A record posted from the new-item row is the controller's last record but
// stands where the data set inserted it. A deletion with smart refresh
// turned off reads every record again, in the data set's order: the focus
// goes to the nearest row's record all the same, not to the record now at
// its old index.
TEST_F(DBSmartRefresh, ADeletionThatReadsEveryRecordFocusesTheNearestRowsRecord)
{
    const int amount = controller->AddColumn("Amount");
    const struct {
        const char* name;
        int postedAt;  // the ID of the record the data set inserts before
        int deleted;
        TcxDataSortOrder order;
        bool filtered;
        bool selection;
    } cases[] = {
        {"the next record", 3, 3, soNone, false, false},
        {"a selection, sorted and filtered", 14, 15, soDescending, true, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        controller->DataModeController().SetSmartRefresh(true);
        controller->ChangeSorting(amount, entry.order);
        controller->Filter().Clear();
        if (entry.filtered) controller->Filter().AddItem(nullptr, controller->GetItem(amount), foGreater, Variant(0), "0");
        controller->Filter().SetActive(entry.filtered);
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(controller->FindRecordIndexByKey(Variant(entry.postedAt))));
        controller->SetUseNewItemRowForEditing(true);
        controller->SetNewItemRowFocused(true);
        ASSERT_TRUE(controller->CanInitEditing(name));
        ASSERT_TRUE(controller->SetEditValue(name, Variant("Newcomer"), evsValue));
        controller->Post();
        controller->SetUseNewItemRowForEditing(false);
        ASSERT_EQ(Name(*controller, controller->GetRecordCount() - 1, name), "Newcomer");
        controller->DataModeController().SetSmartRefresh(false);
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(controller->FindRecordIndexByKey(Variant(entry.deleted))));
        const int row = controller->GetFocusedRowIndex();
        const int nearest = row + 1 < controller->GetRowCount() ? row + 1 : row - 1;
        const int nearestId = controller->GetRecordId(controller->GetRowInfo(nearest).RecordIndex).AsInteger();
        controller->SetMultiSelect(entry.selection);
        if (entry.selection) {
            controller->ChangeRowSelection(row, true);
            controller->DeleteSelection();
        } else {
            controller->DeleteFocused();
        }
        ASSERT_NE(controller->GetFocusedRecordIndex(), -1);
        EXPECT_EQ(controller->GetRecordId(controller->GetFocusedRecordIndex()).AsInteger(), nearestId);
        EXPECT_EQ(customers->FieldByName("ID")->AsInteger(), nearestId);
    }
}

// A post with nothing to post still marks the focus to be checked at the
// next filtering that changes the rows. The application writes a value while
// the filter hides every row, then changes the filter: the post this settles
// shows the record just posted, which takes the focus and keeps the data
// set's cursor, with or without the empty post before.
TEST_F(DBSmartRefresh, AnEmptyPostBeforeLeavesTheRecordPostedNextFocused)
{
    const int country = controller->AddColumn("CountryID");
    for (const bool emptyPost : {false, true}) {
        SCOPED_TRACE(emptyPost ? "an empty post before" : "no post before");
        controller->Filter().Clear();
        controller->Filter().SetActive(false);
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(controller->FindRecordIndexByKey(Variant(5))));
        controller->Filter().AddItem(nullptr, controller->GetItem(country), foEqual, Variant(9), "9");
        controller->Filter().SetActive(true);
        ASSERT_EQ(controller->GetRowCount(), 0);
        ASSERT_EQ(customers->FieldByName("ID")->AsInteger(), 5);
        if (emptyPost) controller->Post();
        ASSERT_TRUE(controller->SetEditValue(country, Variant(4), evsValue));
        controller->Filter().BeginUpdate();
        controller->Filter().Clear();
        controller->Filter().AddItem(nullptr, controller->GetItem(country), foGreater, Variant(1), "1");
        controller->Filter().EndUpdate();
        EXPECT_EQ(customers->State(), hostlib::dsBrowse);
        EXPECT_EQ(controller->GetFocusedRecordIndex(), controller->FindRecordIndexByKey(Variant(5)));
        EXPECT_EQ(customers->FieldByName("ID")->AsInteger(), 5);
    }
}

// A change the application makes behind disabled controls reaches the
// controller once they are enabled again (and again after the data set's
// own Refresh): its rows and focus show the data set as it is, with smart
// refresh as without, inside an update bracket or not.
TEST(DBDisabledControls, AChangeBehindDisabledControlsIsShownOnceTheyAreEnabled)
{
    struct Change {
        const char* name;
        std::function<void(hostlib::TDataSet&)> apply;
        std::map<int, std::string> changed; // ID -> name, "" = gone
    };
    const auto postName = [](hostlib::TDataSet& ds, const char* value) {
        ds.FieldByName("Name")->SetAsString(value);
        ds.Post();
    };
    const std::vector<Change> changes = {
        {"edit posted", [&](hostlib::TDataSet& ds) {
             ds.Edit();
             postName(ds, "Edited");
         }, {{5, "Edited"}}},
        {"edit of another record", [&](hostlib::TDataSet& ds) {
             ds.SetRecNo(9);
             ds.Edit();
             postName(ds, "Nine");
         },
         {{9, "Nine"}}},
        {"append", [&](hostlib::TDataSet& ds) {
             ds.Append();
             postName(ds, "New");
         }, {{21, "New"}}},
        {"insert", [&](hostlib::TDataSet& ds) {
             ds.Insert();
             postName(ds, "New");
         }, {{21, "New"}}},
        {"delete", [](hostlib::TDataSet& ds) { ds.Delete(); }, {{5, ""}}},
        {"delete and append", [&](hostlib::TDataSet& ds) {
             ds.Delete();
             ds.Append();
             postName(ds, "New");
         },
         {{5, ""}, {21, "New"}}},
        {"moves only", [](hostlib::TDataSet& ds) {
             ds.First();
             ds.Last();
             ds.SetRecNo(12);
         }, {}},
    };
    for (const Change& change : changes)
        for (const bool smart : {false, true})
            for (const bool bracket : {false, true})
                for (const bool refresh : {false, true}) {
                    SCOPED_TRACE(std::string(change.name) + (smart ? ", smart" : "") + (bracket ? ", bracket" : "") +
                                 (refresh ? ", refresh" : ""));
                    db_test::CustomersFixture f;
                    auto controller = MakeObject<db_test::TestDBController>(nullptr);
                    controller->AddColumn("ID");
                    const int name = controller->AddColumn("Name");
                    controller->SetKeyFieldNames("ID");
                    controller->DataModeController().SetSmartRefresh(smart);
                    controller->SetDataSource(f.source.get());
                    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(4));
                    ASSERT_EQ(f.CurrentName(), "C5");

                    if (bracket) controller->BeginUpdate();
                    f.customers->DisableControls();
                    change.apply(*f.customers);
                    f.customers->EnableControls();
                    if (bracket) controller->EndUpdate();
                    if (refresh) f.customers->Refresh();

                    std::map<int, std::string> expected;
                    for (int id = 1; id <= 20; ++id) expected[id] = "C" + std::to_string(id);
                    for (const auto& [id, value] : change.changed) {
                        if (!value.empty()) expected[id] = value;
                        else expected.erase(id);
                    }
                    std::map<int, std::string> shown;
                    for (int row = 0; row < controller->GetRowCount(); ++row) {
                        const int record = controller->GetRowInfo(row).RecordIndex;
                        shown[controller->GetValue(record, 0).AsInteger()] = f.Name(*controller, record, name);
                    }
                    EXPECT_EQ(shown, expected);
                    EXPECT_EQ(controller->GetRecordCount(), f.customers->RecordCount());
                    const int focused = controller->GetFocusedRecordIndex();
                    ASSERT_GE(focused, 0);
                    EXPECT_EQ(controller->GetValue(focused, 0).AsInteger(), f.customers->FieldByName("ID")->AsInteger());
                    EXPECT_EQ(f.Name(*controller, focused, name), f.CurrentName());
                }
}

// A new record begun while every record is loaded and posted in grid mode:
// back to every record, the record now at the place it was begun at is no
// change to read alone, nor is any other; every record is read, none lost.
TEST_F(DBSmartRefresh, ARecordTrackedBeforeGridModeIsForgottenWhenTheRecordsAreReadAgain)
{
    std::vector<std::pair<int, int>> changed; // record, the ID it held
    controller->OnRecordChanged = TcxDataRecordChangedEvent::FromFunction([&changed](TcxCustomDataController* c, int record, int) {
        changed.emplace_back(record, c->GetValue(record, 0).IsNull() ? -1 : c->GetValue(record, 0).AsInteger());
    });
    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(1));
    controller->Insert();
    customers->FieldByName("Name")->SetAsString("Newcomer");
    controller->DataModeController().SetGridModeBufferCount(5);
    controller->DataModeController().SetGridMode(true);
    controller->ChangeFocusedRowIndex(3); // posts it
    customers->First();
    customers->Next();
    ASSERT_EQ(customers->FieldByName("ID")->AsInteger(), 21);
    changed.clear();
    controller->DataModeController().SetGridMode(false);
    EXPECT_TRUE(changed.empty()) << changed.front().first << " (ID " << changed.front().second << ")";
    EXPECT_EQ(controller->GetRecordCount(), 21);
    EXPECT_EQ(NameOfKey(21), "Newcomer");
}

// Inside an update the focus waits while the data set's cursor moves on: an
// edit begun then is the cursor's record. The move that ends it (posting a
// change, or dropping an untouched edit) reads that record alone and names
// it, never the record still focused, whose values nothing touched.
TEST_F(DBSmartRefresh, AnEditEndedInsideAnUpdateNamesTheEditedRecordNotTheFocusedOne)
{
    struct Case {
        const char* value; // written to the edit, or none
    };
    for (const Case& c : {Case{"Edited"}, Case{nullptr}}) {
        SCOPED_TRACE(c.value ? c.value : "untouched");
        std::vector<int> changed; // the ID each record-changed event's record held
        controller->OnRecordChanged = TcxDataRecordChangedEvent::FromFunction([&changed](TcxCustomDataController* ctl, int record, int) {
            changed.push_back(ctl->GetValue(record, 0).IsNull() ? -1 : ctl->GetValue(record, 0).AsInteger());
        });
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(controller->FindRecordIndexByKey(Variant(1))));
        const std::string shown = c.value ? c.value : NameOfKey(2);
        controller->BeginUpdate();
        customers->Next();
        controller->Edit();
        ASSERT_EQ(customers->State(), hostlib::dsEdit);
        ASSERT_EQ(customers->FieldByName("ID")->AsInteger(), 2);
        if (c.value) {
            ASSERT_TRUE(controller->SetEditValue(name, Variant(c.value), evsValue));
        }
        controller->ChangeFocusedRecordIndex(controller->FindRecordIndexByKey(Variant(3)));
        EXPECT_EQ(customers->State(), hostlib::dsBrowse);
        controller->EndUpdate();
        EXPECT_EQ(NameOfKey(2), shown);
        EXPECT_EQ(NameOfKey(1), "C1");
        EXPECT_EQ(changed, std::vector<int>{2});
        controller->OnRecordChanged = {};
    }
}
