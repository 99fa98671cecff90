// The data-set controller inside its own update bracket: the controller's
// insertions and the application's changes of the data set made there.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/data/cxDBData.h"
#include "components/data/cxDataFilter.h"
#include "tests/components/data/data_controller_fixture.h"
#include "tests/components/data/test_data_db_fixture.h"

using hostlib::MakeObject;
using hostlib::ObjectPtr;
using hostlib::Variant;

namespace {

// A table of numbers and texts keyed by ID, shown by a controller of its
// own; the controller goes first, before the table it reads.
struct NumberTextTable {
    explicit NumberTextTable(bool smartRefresh)
    {
        table->FieldDefs().Add("ID", hostlib::ftAutoInc);
        table->FieldDefs().Add("N", hostlib::ftInteger);
        table->FieldDefs().Add("T", hostlib::ftString, 4);
        table->Open();
        source->SetDataSet(table.get());
        n = c->AddColumn("N");
        t = c->AddColumn("T");
        c->SetKeyFieldNames("ID");
        c->DataModeController().SetSmartRefresh(smartRefresh);
        c->SetDataSource(source.get());
    }

    ObjectPtr<hostlib::TMemDataSet> table = MakeObject<hostlib::TMemDataSet>(nullptr);
    ObjectPtr<hostlib::TDataSource> source = MakeObject<hostlib::TDataSource>(nullptr);
    ObjectPtr<db_test::TestDBController> c = MakeObject<db_test::TestDBController>(nullptr);
    int n = 0;
    int t = 0;
};

// Each record once, "id=NT", sorted, whatever order the controller holds
// them in.
std::string SortedRecords(TcxCustomDataController& c, int id, int n, int t)
{
    std::vector<std::string> all;
    for (int r = 0; r < c.GetRecordCount(); ++r)
        all.push_back(hostlib::VarToStr(c.GetValue(r, id)) + "=" + hostlib::VarToStr(c.GetValue(r, n)) +
                      hostlib::VarToStr(c.GetValue(r, t)));
    std::sort(all.begin(), all.end());
    std::string s;
    for (const std::string& r : all) s += r + " ";
    return s;
}

class DBBrackets : public ::testing::TestWithParam<bool>, public db_test::CustomersFixture {
protected:
    void SetUp() override
    {
        controller->AddColumn("ID");
        name = controller->AddColumn("Name");
        controller->SetKeyFieldNames("ID");
        controller->DataModeController().SetSmartRefresh(GetParam());
        controller->SetDataSource(source.get());
    }
    std::string NameOfKey(int id) const
    {
        const int record = controller->FindRecordIndexByKey(Variant(id));
        return record == -1 ? "<none>" : Name(*controller, record, name);
    }
    std::string FocusedName() const
    {
        const int record = controller->GetFocusedRecordIndex();
        return record < 0 ? "<none>" : Name(*controller, record, name);
    }

    ObjectPtr<db_test::TestDBController> controller = MakeObject<db_test::TestDBController>(nullptr);
    int name = 0;
};

} // namespace

// The record the controller adds inside its bracket is its inserting
// record, shown and focused once the bracket ends, and posted like any.
TEST_P(DBBrackets, AnInsertionInsideTheBracketIsShownFocusedAndPosted)
{
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append ? "Append" : "Insert");
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(4));
        const int records = controller->GetRecordCount();
        controller->BeginUpdate();
        append ? controller->Append() : controller->Insert();
        controller->EndUpdate();
        ASSERT_EQ(customers->State(), hostlib::dsInsert);
        EXPECT_TRUE(controller->GetEditState().Contains(dceInsert));
        EXPECT_EQ(controller->GetRecordCount(), records + 1);
        const int editing = controller->Provider().EditingRecordIndex();
        EXPECT_EQ(controller->GetFocusedRecordIndex(), editing);
        EXPECT_NE(controller->GetRowIndexByRecordIndex(editing, false), -1);
        ASSERT_TRUE(controller->SetEditValue(name, Variant(append ? "Appended" : "Inserted"), evsValue));
        controller->Post();
        EXPECT_EQ(customers->State(), hostlib::dsBrowse);
        EXPECT_EQ(controller->GetRecordCount(), records + 1);
        EXPECT_EQ(NameOfKey(records + 1), append ? "Appended" : "Inserted");
        EXPECT_EQ(FocusedName(), append ? "Appended" : "Inserted");
    }
}

// A record the application deletes through the data set inside the
// controller's bracket: every focus and delete call there acts on the
// records that remain, and nothing raises.
TEST_P(DBBrackets, CallsAfterTheApplicationDeletesInsideTheBracketActOnWhatRemains)
{
    using Call = std::function<void(TcxDBDataController&)>;
    const struct {
        const char* name;
        Call call;
    } calls[] = {
        {"GotoNext", [](TcxDBDataController& c) { c.GotoNext(); }},
        {"GotoPrev", [](TcxDBDataController& c) { c.GotoPrev(); }},
        {"FocusRow last", [](TcxDBDataController& c) { c.ChangeFocusedRowIndex(c.GetRowCount() - 1); }},
        {"FocusRecord last", [](TcxDBDataController& c) { c.ChangeFocusedRecordIndex(c.GetRecordCount() - 1); }},
        {"DeleteFocused", [](TcxDBDataController& c) { c.DeleteFocused(); }},
        {"DeleteSelection", [](TcxDBDataController& c) { c.DeleteSelection(); }},
    };
    for (const auto& entry : calls) {
        for (const int doomed : {19, 5}) {
            SCOPED_TRACE(std::string(entry.name) + " after deleting record " + std::to_string(doomed));
            const int records = customers->RecordCount();
            ASSERT_TRUE(controller->ChangeFocusedRecordIndex(records - 1));
            const std::string focusedBefore = FocusedName();
            controller->BeginUpdate();
            customers->SetRecNo(std::min(doomed, records - 1) + 1);
            const std::string gone = CurrentName();
            customers->Delete();
            EXPECT_NO_THROW(entry.call(*controller));
            EXPECT_NO_THROW(entry.call(*controller));
            EXPECT_NO_THROW(controller->EndUpdate());
            EXPECT_EQ(controller->GetRecordCount(), customers->RecordCount());
            for (int r = 0; r < controller->GetRecordCount(); ++r) EXPECT_NE(Name(*controller, r, name), gone);
            if (controller->GetFocusedRecordIndex() >= 0) {
                EXPECT_EQ(FocusedName(), CurrentName());
            }
            (void)focusedBefore;
        }
    }
}

// Focus calls after the controller's own deletion and insertion inside its
// update: its rows still name records that are gone, which are not
// focused (and nothing raises).
TEST_P(DBBrackets, FocusCallsInsideTheBracketAfterItsOwnDeletionRaiseNothing)
{
    const int amount = controller->AddColumn("Amount");
    controller->ChangeSorting(amount, soDescending);
    ASSERT_TRUE(controller->ChangeFocusedRowIndex(0));
    controller->BeginUpdate();
    controller->DeleteFocused();
    controller->Append();
    EXPECT_NO_THROW(controller->ChangeFocusedRecordIndex(1));
    for (int row = 0; row < 3; ++row) EXPECT_NO_THROW(controller->ChangeFocusedRowIndex(row));
    EXPECT_NO_THROW(controller->EndUpdate());
    EXPECT_EQ(controller->GetRecordCount(), customers->RecordCount());
    EXPECT_EQ(NameOfKey(20), "<none>");
}

// An edit of an empty data set inserts: begun inside the update, the
// record is the controller's inserting record once the update ends.
TEST_P(DBBrackets, AnEditOfAnEmptyDataSetInsideTheBracketInserts)
{
    while (customers->RecordCount() > 0) customers->Delete();
    ASSERT_EQ(controller->GetRecordCount(), 0);
    controller->BeginUpdate();
    controller->Edit();
    controller->EndUpdate();
    ASSERT_EQ(customers->State(), hostlib::dsInsert);
    EXPECT_TRUE(controller->GetEditState().Contains(dceInsert));
    EXPECT_EQ(controller->GetRecordCount(), 1);
    EXPECT_EQ(controller->GetFocusedRecordIndex(), controller->Provider().EditingRecordIndex());
}

// Inside the update the rows still name records deleted there: a new
// record takes no group values from one of them. Emptied, the data set
// inserts as a value is written (appending after the last row, which is
// gone, also when that was a new record without its key yet); with records
// left, an insert at the focus, which is gone too.
TEST_P(DBBrackets, ANewRecordTakesNoGroupValuesFromARecordDeletedInsideTheBracket)
{
    const int amount = controller->AddColumn("Amount");
    controller->Groups().ChangeGrouping(name, 0);
    const auto write = [this, amount] { ASSERT_TRUE(controller->SetEditValue(amount, Variant(2.5), evsValue)); };
    const auto emptyTable = [this] {
        while (customers->RecordCount() > 0) customers->Delete();
    };
    const struct {
        const char* name;
        std::function<void()> before;
        std::function<void()> inside;
    } cases[] = {
        {"Edit of the emptied data set", [] {},
         [&] {
             emptyTable();
             write();
         }},
        {"Insert at a deleted record", [] {},
         [this] {
             ASSERT_TRUE(customers->Locate("ID", controller->GetRecordId(controller->GetFocusedRecordIndex())));
             customers->Delete();
             controller->Insert();
         }},
        {"Edit after the new record was deleted",
         [&] {
             emptyTable();
             ASSERT_TRUE(controller->SetEditValue(name, Variant("Pending"), evsValue));
         },
         [&] {
             controller->DeleteSelection();
             write();
         }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        if (customers->State() != hostlib::dsBrowse) customers->Cancel();
        if (customers->RecordCount() == 0) customers->AppendRecord({Variant::Null(), Variant("Back")});
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(0));
        entry.before();
        controller->BeginUpdate();
        entry.inside();
        ASSERT_EQ(customers->State(), hostlib::dsInsert);
        EXPECT_TRUE(customers->FieldByName("Name")->IsNull()) << customers->FieldByName("Name")->AsString();
        controller->EndUpdate();
    }
}

// A filter changed inside the update focuses the first row when the update
// ends, if no row has the focus then. Laid out earlier, for a call inside
// the update, the rows keep that mark for the end: the application's later
// move of the data set stands, and the call acts on the record it moved to.
TEST_P(DBBrackets, AFilterChangedInsideTheBracketLeavesTheApplicationsMoveToItsEnd)
{
    NumberTextTable fixture(GetParam());
    auto& [table, source, c, n, t] = fixture;
    // A new record the controller holds without its key yet.
    ASSERT_TRUE(c->SetEditValue(n, Variant(4), evsValue));
    c->BeginUpdate();
    table->AppendRecord({Variant::Null(), Variant(1), Variant("b")});
    TcxDataFilterCriteria& filter = c->Filter();
    filter.BeginUpdate();
    filter.AddItem(nullptr, c->GetItem(n), foGreater, Variant(3), "3");
    filter.EndUpdate();
    filter.SetActive(true);
    // The edit of the record the application appended, which the filter
    // hides, is posted by a focus move: the records are read again.
    ASSERT_TRUE(c->SetEditValue(t, Variant("a"), evsValue));
    c->ChangeFocusedRowIndex(0);
    ASSERT_EQ(table->State(), hostlib::dsBrowse);
    ASSERT_EQ(c->GetRecordCount(), 2);
    ASSERT_EQ(table->FieldByName("ID")->AsInteger(), 2);
    ASSERT_TRUE(c->SetEditValue(t, Variant("c"), evsValue));
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(table->FieldByName("N")->AsInteger(), 1);
    c->EndUpdate();
    c->Post();
    EXPECT_EQ(table->Lookup("ID", Variant(1), "T").IsNull(), true);
    EXPECT_EQ(table->Lookup("ID", Variant(2), "T").AsString(), "c");
}

// The controller's new record deleted inside the update, after the
// application appended a record there: the deletion reads every record
// again, the application's among them, which stays.
TEST_P(DBBrackets, DeletingTheNewRecordInsideTheBracketKeepsARecordTheApplicationAdded)
{
    for (const bool unfocus : {false, true}) {
        SCOPED_TRACE(unfocus ? "after a move to no record" : "at once");
        controller->BeginUpdate();
        customers->AppendRecord({Variant::Null(), Variant(unfocus ? "Second" : "First")});
        controller->Append();
        if (unfocus) controller->ChangeFocusedRecordIndex(-1);
        controller->DeleteFocused();
        controller->EndUpdate();
        EXPECT_EQ(customers->State(), hostlib::dsBrowse);
        EXPECT_EQ(controller->GetRecordCount(), customers->RecordCount());
        EXPECT_EQ(NameOfKey(customers->RecordCount()), unfocus ? "Second" : "First");
    }
}

// The records stay those the rows were built from until the update ends:
// an edit inside it reads no change the update holds back, so that a group
// row's records are still there to delete.
TEST_P(DBBrackets, AGroupRowDeletedInsideTheBracketAfterAnEditHoldsItsRecords)
{
    NumberTextTable fixture(GetParam());
    auto& [table, source, c, n, t] = fixture;
    c->Groups().ChangeGrouping(t, 1);
    c->Insert();
    c->BeginUpdate();
    c->DeleteFocused();
    c->Groups().ChangeGrouping(n, 2);
    c->Edit();
    EXPECT_NO_THROW(c->DeleteFocused());
    EXPECT_NO_THROW(c->EndUpdate());
    EXPECT_EQ(c->GetRecordCount(), table->RecordCount() + (table->State() == hostlib::dsInsert ? 1 : 0));
}

// A group row deleted while the controller's insertion in its group is
// pending: the deletion posts the insertion and deletes it with the group's
// other records, whether or not a value was written, outside a bracket or
// inside one begun before the insertion or after it.
TEST_P(DBBrackets, DeletingAGroupRowTakesItsPendingInsertion)
{
    for (int variant = 0; variant < 6; ++variant) {
        const bool written = variant & 1;
        const int bracket = variant / 2; // 0: none, 1: begun before the insertion, 2: after it
        SCOPED_TRACE(std::string(written ? "written" : "untouched") + ", bracket " + std::to_string(bracket));
        NumberTextTable fixture(GetParam());
        auto& [table, source, c, n, t] = fixture;
        for (const char* text : {"a", "a", "b"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
        c->Groups().ChangeGrouping(t, 0);
        c->Groups().FullExpand();
        ASSERT_TRUE(c->ChangeFocusedRowIndex(1)); // in group a: the insertion takes its value
        if (bracket == 1) c->BeginUpdate();
        c->Insert();
        if (written) c->SetEditValue(n, Variant(7), evsValue);
        if (bracket == 2) c->BeginUpdate();
        ASSERT_TRUE(c->ChangeFocusedRowIndex(0));
        ASSERT_EQ(c->GetRowCount(), 6); // -[a] three records -[b] one
        c->DeleteFocused();
        if (bracket != 0) c->EndUpdate();
        EXPECT_EQ(table->State(), hostlib::dsBrowse);
        ASSERT_EQ(table->RecordCount(), 1);
        table->First();
        EXPECT_EQ(table->FieldByName("T")->AsString(), "b");
        EXPECT_EQ(c->GetRecordCount(), 1);
    }
}

// A selection of the controller's pending insertion alone: a written one is
// posted and deleted, an untouched one only dropped, and no other record goes,
// though dropping it puts the data set's cursor back on another record.
TEST_P(DBBrackets, DeletingASelectionOfThePendingInsertionAloneKeepsEveryOtherRecord)
{
    for (int variant = 0; variant < 4; ++variant) {
        const bool written = variant & 1;
        const bool bracket = variant & 2;
        SCOPED_TRACE(std::string(written ? "written" : "untouched") + (bracket ? ", in a bracket" : ""));
        NumberTextTable fixture(GetParam());
        auto& [table, source, c, n, t] = fixture;
        for (const char* text : {"a", "b"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
        c->SetMultiSelect(true);
        ASSERT_TRUE(c->ChangeFocusedRowIndex(1));
        if (bracket) c->BeginUpdate();
        c->Insert();
        if (written) c->SetEditValue(n, Variant(7), evsValue);
        c->ClearSelection();
        c->ChangeRowSelection(c->GetFocusedRowIndex(), true);
        ASSERT_EQ(c->GetSelectedCount(), 1);
        c->DeleteSelection();
        if (bracket) c->EndUpdate();
        EXPECT_EQ(table->State(), hostlib::dsBrowse);
        ASSERT_EQ(table->RecordCount(), 2);
        table->First();
        EXPECT_EQ(table->FieldByName("T")->AsString(), "a");
        table->Next();
        EXPECT_EQ(table->FieldByName("T")->AsString(), "b");
        EXPECT_EQ(c->GetRecordCount(), 2);
    }
}

// The controller's new record, written so that the filter hides it once
// posted, selected alone and deleted: the deletion's post hides it and the
// first row takes the focus and the cursor, yet the posted record goes, not
// that row's.
TEST_P(DBBrackets, DeletingAnInsertionTheFilterHidesOncePostedDeletesThatRecord)
{
    NumberTextTable fixture(GetParam());
    auto& [table, source, c, n, t] = fixture;
    for (const char* text : {"a", "b"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
    c->Filter().AddItem(nullptr, c->GetItem(n), foEqual, Variant(1), "1");
    c->Filter().SetActive(true);
    c->Append();
    ASSERT_TRUE(c->SetEditValue(n, Variant(2), evsValue));
    c->SetMultiSelect(true);
    c->ClearSelection();
    c->ChangeRowSelection(c->GetFocusedRowIndex(), true);
    c->DeleteSelection();
    EXPECT_EQ(table->State(), hostlib::dsBrowse);
    std::vector<std::string> left;
    for (table->First(); !table->Eof(); table->Next())
        left.push_back(table->FieldByName("T")->AsString() + table->FieldByName("N")->AsString());
    EXPECT_EQ(left, (std::vector<std::string>{"a1", "b1"}));
}

// A record posted inside the bracket while the data set goes on with a new
// change (the controller's Append after an edit, or the application's move
// and then an edit, or its own insert): the bracket's end reads every record
// as the data set holds it, the posted one with its key, and the pending
// change stays pending, on the controller's record for it.
TEST_P(DBBrackets, TheBracketsEndReadsRecordsPostedInsideItAndKeepsThePendingChange)
{
    const struct {
        const char* name;
        hostlib::TDataSetState state;
        std::function<void()> after;
    } cases[] = {
        {"Append", hostlib::dsInsert, [this] { controller->Append(); }},
        {"Last and Edit", hostlib::dsEdit,
         [this] {
             customers->Last();
             controller->Edit();
         }},
        {"the data set's Insert", hostlib::dsInsert,
         [this] {
             customers->First();
             customers->Insert();
             customers->FieldByName("Name")->SetValue(Variant("Pending"));
         }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        if (customers->State() != hostlib::dsBrowse) customers->Cancel();
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(2));
        const int records = customers->RecordCount();
        controller->BeginUpdate();
        controller->Insert();
        const std::string posted = std::string("Posted ") + entry.name[0];
        ASSERT_TRUE(controller->SetEditValue(name, Variant(posted), evsValue));
        entry.after();
        controller->EndUpdate();
        ASSERT_EQ(customers->State(), entry.state);
        ASSERT_EQ(customers->RecordCount(), records + 1);
        const int pending = entry.state == hostlib::dsInsert ? 1 : 0;
        EXPECT_EQ(controller->GetRecordCount(), records + 1 + pending);
        EXPECT_EQ(NameOfKey(customers->RecordCount()), posted);
        const int editing = controller->Provider().EditingRecordIndex();
        ASSERT_GE(editing, 0);
        EXPECT_TRUE(controller->GetEditState().Contains(entry.state == hostlib::dsInsert ? dceInsert : dceEdit));
        EXPECT_EQ(controller->GetFocusedRecordIndex(), editing);
        EXPECT_EQ(Name(*controller, editing, name), CurrentName());
        // Posting the pending change shows it too.
        customers->Post();
        EXPECT_EQ(controller->GetRecordCount(), customers->RecordCount());
        EXPECT_EQ(FocusedName(), CurrentName());
    }
}

// Inside the bracket a record the application appended is held back; the
// focus move that posts the controller's new record then reads every
// record. The data set's own notice from that reading finds no record left
// for smart refresh to read again: none is dropped.
TEST_P(DBBrackets, ARecordReadInsideTheBracketIsNotDroppedBySmartRefresh)
{
    controller->BeginUpdate();
    controller->Groups().ChangeGrouping(name, 0);
    controller->Append();
    controller->Insert();
    customers->Append();
    customers->FieldByName("Name")->SetValue(Variant("By the application"));
    customers->Post();
    controller->Append();
    controller->GotoPrev();
    controller->EndUpdate();
    const int pending = customers->State() == hostlib::dsInsert ? 1 : 0;
    EXPECT_EQ(controller->GetRecordCount(), customers->RecordCount() + pending);
    for (int id = 1; id <= customers->RecordCount(); ++id) EXPECT_NE(NameOfKey(id), "<none>") << "record " << id;
}

// The application deletes the focused record inside the bracket and the
// controller then inserts there: in sorted rows its new record takes the
// place before the record that followed the deleted one, not the last row.
TEST_P(DBBrackets, ARecordInsertedBeforeARecordDeletedInsideTheBracketTakesTheNextOnesPlace)
{
    const int amount = controller->AddColumn("Amount");
    const struct {
        TcxDataSortOrder order;
        int deleted;
        int next;  // the ID after the deleted one's in that order
    } cases[] = {{soAscending, 5, 6}, {soDescending, 10, 9}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.order == soAscending ? "ascending" : "descending");
        controller->ChangeSorting(amount, entry.order);
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(controller->FindRecordIndexByKey(Variant(entry.deleted))));
        controller->BeginUpdate();
        ASSERT_TRUE(customers->Locate("ID", Variant(entry.deleted)));
        customers->Delete();
        controller->Insert();
        controller->EndUpdate();
        ASSERT_EQ(customers->State(), hostlib::dsInsert);
        const int editing = controller->Provider().EditingRecordIndex();
        const int next = controller->FindRecordIndexByKey(Variant(entry.next));
        EXPECT_EQ(controller->GetRowIndexByRecordIndex(editing, false) + 1, controller->GetRowIndexByRecordIndex(next, false));
        EXPECT_EQ(controller->GetFocusedRecordIndex(), editing);
        customers->Cancel();
    }
}

// The new record, pinned before the focused one, opens a group of its own
// while it differs from its neighbours. That group takes its value along
// when the record's value changes: saved by value it would take the
// expansion of the group of its new value, and a post would hand it on.
TEST_P(DBBrackets, ANewRecordsOwnGroupTakesNoOtherGroupsExpansion)
{
    for (const bool cOpen : {true, false}) {
        SCOPED_TRACE(cOpen ? "c open" : "c closed");
        NumberTextTable fixture(GetParam());
        auto& [table, source, c, n, t] = fixture;
        for (const char* text : {"a", "c", "e"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
        c->Groups().ChangeGrouping(t, 0);
        c->Groups().FullCollapse();
        ASSERT_EQ(c->GetRowCount(), 3);
        if (cOpen) c->Groups().ChangeExpanding(1, true, false);
        c->Groups().ChangeExpanding(0, true, false);
        const auto cShows = [&] { return c->GetRowIndexByRecordIndex(c->FindRecordIndexByKey(Variant(2)), false) != -1; };
        ASSERT_EQ(cShows(), cOpen);
        ASSERT_TRUE(c->ChangeFocusedRecordIndex(c->FindRecordIndexByKey(Variant(1))));
        c->BeginUpdate();
        c->Insert();
        ASSERT_TRUE(c->SetEditValue(t, Variant::Null(), evsValue));
        ASSERT_TRUE(c->SetEditValue(t, Variant("c"), evsValue));
        c->EndUpdate();
        EXPECT_EQ(cShows(), cOpen);
        ASSERT_TRUE(c->SetEditValue(t, Variant("e"), evsValue));
        c->Post();
        ASSERT_EQ(table->State(), hostlib::dsBrowse);
        EXPECT_EQ(cShows(), cOpen);
        EXPECT_EQ(c->GetRecordCount(), 4);
    }
}

// The new record's own group keeps the value it was built with while its
// value changes in place; the post ends the edit before the rows' update
// saves their groups, and that group, taken by its old value, would open
// the closed group of that value.
TEST_P(DBBrackets, APostedRecordsOwnGroupOpensNoGroupOfItsOldValue)
{
    NumberTextTable fixture(GetParam());
    auto& [table, source, c, n, t] = fixture;
    for (const char* text : {"c", "d", "e"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
    c->Groups().ChangeGrouping(t, 0);
    c->Groups().FullCollapse();
    ASSERT_EQ(c->GetRowCount(), 3);
    const auto cShows = [&] { return c->GetRowIndexByRecordIndex(c->FindRecordIndexByKey(Variant(1)), false) != -1; };
    ASSERT_TRUE(c->ChangeFocusedRecordIndex(c->FindRecordIndexByKey(Variant(3))));
    ASSERT_FALSE(cShows());
    c->BeginUpdate();
    c->Insert();
    ASSERT_TRUE(c->SetEditValue(t, Variant("c"), evsValue));
    c->EndUpdate();
    ASSERT_FALSE(cShows());
    ASSERT_TRUE(c->SetEditValue(t, Variant::Null(), evsValue));
    c->Post();
    ASSERT_EQ(table->State(), hostlib::dsBrowse);
    EXPECT_FALSE(cShows());
    EXPECT_EQ(c->GetRecordCount(), 4);
}

// An edit posted inside the bracket (here by the sort) leaves its values in
// the record, unpinned, while the records are read only at the bracket's
// end. The rows a focus call builds meanwhile sort it by its new value: on
// the old groups it would land in the closed group of another value, which
// revealing the focused record would open.
TEST_P(DBBrackets, ARecordPostedInsideTheBracketIsGroupedByItsNewValue)
{
    NumberTextTable fixture(GetParam());
    auto& [table, source, c, n, t] = fixture;
    for (const char* text : {"c", "e"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
    c->Groups().ChangeGrouping(t, 0);
    c->Groups().FullCollapse();
    ASSERT_EQ(c->GetRowCount(), 2);
    c->Groups().ChangeExpanding(1, true, false);
    const auto shows = [&](int id) { return c->GetRowIndexByRecordIndex(c->FindRecordIndexByKey(Variant(id)), false) != -1; };
    ASSERT_TRUE(c->ChangeFocusedRecordIndex(c->FindRecordIndexByKey(Variant(2))));
    ASSERT_FALSE(shows(1));
    c->BeginUpdate();
    ASSERT_TRUE(c->SetEditValue(t, Variant("a"), evsValue));
    c->ChangeSorting(t, soAscending);
    ASSERT_EQ(table->State(), hostlib::dsBrowse);
    ASSERT_TRUE(c->ChangeFocusedRecordIndex(c->FindRecordIndexByKey(Variant(2))));
    c->EndUpdate();
    EXPECT_FALSE(shows(1));
    EXPECT_TRUE(shows(2));
    // Group "a" open with its record, group "c" closed.
    ASSERT_EQ(c->GetRowCount(), 3);
    EXPECT_EQ(c->GetFocusedRowIndex(), 1);
    EXPECT_EQ(c->GetRowInfo(2).Level, 0);
    EXPECT_EQ(Name(*c, c->GetRowInfo(2).RecordIndex, t), "c");
}

// Pinned before the focused record, the new record's group is a half of
// its value's split group, ahead of its twin, and opened there. Its value
// then changes in place and the edit ends before the rows' update saves the
// groups: taken by the value it was built with, the half would open the
// closed group of that value.
TEST_P(DBBrackets, AnEndedEditsOpenHalfOpensNoGroupOfItsOldValue)
{
    const struct {
        const char* name;
        Variant value;
        bool byFocus;  // ended by focusing another record, else a post
    } cases[] = {
        {"posted", Variant::Null(), false},
        {"focus moved", Variant("a"), true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        NumberTextTable fixture(GetParam());
        auto& [table, source, c, n, t] = fixture;
        for (const char* text : {"a", "c"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
        c->Groups().ChangeGrouping(t, 0);
        c->Groups().FullCollapse();
        ASSERT_EQ(c->GetRowCount(), 2);
        const auto cShows = [&] { return c->GetRowIndexByRecordIndex(c->FindRecordIndexByKey(Variant(2)), false) != -1; };
        ASSERT_TRUE(c->ChangeFocusedRecordIndex(c->FindRecordIndexByKey(Variant(1))));
        c->BeginUpdate();
        c->Insert();
        ASSERT_TRUE(c->SetEditValue(t, Variant("c"), evsValue));
        c->EndUpdate();
        const int edited = c->Provider().EditingRecordIndex();
        ASSERT_EQ(c->GetRowInfo(0).RecordIndex, edited);
        c->Groups().ChangeExpanding(0, true, false);
        ASSERT_NE(c->GetRowIndexByRecordIndex(edited, false), -1);
        ASSERT_FALSE(cShows());
        ASSERT_TRUE(c->SetEditValue(t, entry.value, evsValue));
        if (entry.byFocus)
            c->ChangeFocusedRecordIndex(c->FindRecordIndexByKey(Variant(1)));
        else
            c->Post();
        ASSERT_EQ(table->State(), hostlib::dsBrowse);
        EXPECT_FALSE(cShows());
        EXPECT_EQ(c->GetRecordCount(), 3);
    }
}

// A new record given the value of a closed group, pinned before the focused
// record when a bracket's rows are built, shows a half of that value, opened
// for it. Posted in that value (or left by a focus move, which posts), it
// joins the twin in the value it was seen in: the joined group is open and
// the record stays shown, whether the post is inside a bracket or not.
TEST_P(DBBrackets, AnOpenHalfPostedInItsValueKeepsTheJoinedGroupOpen)
{
    for (const bool bracket : {false, true})
        for (const bool byFocus : {false, true}) {
            SCOPED_TRACE(std::string(bracket ? "bracket, " : "") + (byFocus ? "focus moved" : "posted"));
            NumberTextTable fixture(GetParam());
            auto& [table, source, c, n, t] = fixture;
            table->AppendRecord({Variant::Null(), Variant(1), Variant("a")});
            table->AppendRecord({Variant::Null(), Variant(2), Variant("c")});
            const auto shown = [&, &c = c, &n = n, &t = t] {
                std::string rows;
                for (int row = 0; row < c->GetRowCount(); ++row) {
                    const TcxRowInfo info = c->GetRowInfo(row);
                    rows += row ? " " : "";
                    rows += row == c->GetFocusedRowIndex() ? ">" : "";
                    if (info.Level == 0)
                        rows += c->GetValue(info.RecordIndex, t).AsString() + (info.Expanded ? "+" : "");
                    else
                        rows += c->GetValue(info.RecordIndex, n).AsString();
                }
                return rows;
            };
            c->Groups().ChangeGrouping(t, 0);
            c->Groups().FullCollapse();
            ASSERT_TRUE(c->ChangeFocusedRecordIndex(c->FindRecordIndexByKey(Variant(1))));
            c->BeginUpdate();
            c->Insert();
            ASSERT_TRUE(c->SetEditValue(t, Variant("c"), evsValue));
            ASSERT_TRUE(c->SetEditValue(n, Variant(9), evsValue));
            c->EndUpdate();
            c->Groups().ChangeExpanding(0, true, false);
            ASSERT_TRUE(c->ChangeFocusedRowIndex(1));
            ASSERT_TRUE(c->GetIsEditing());
            ASSERT_EQ(shown(), "c+ >9 a+ 1 c");
            if (bracket) c->BeginUpdate();
            if (byFocus)
                c->ChangeFocusedRecordIndex(c->FindRecordIndexByKey(Variant(1)));
            else
                c->Post();
            ASSERT_EQ(table->State(), hostlib::dsBrowse);
            if (bracket) c->EndUpdate();
            // The groups and the focused record (its row's level when a
            // group row); the order inside a group is the reload's.
            std::string groups;
            for (int row = 0; row < c->GetRowCount(); ++row)
                if (c->GetRowInfo(row).Level == 0)
                    groups += c->GetValue(c->GetRowInfo(row).RecordIndex, t).AsString() + (c->GetRowInfo(row).Expanded ? "+ " : " ");
            const int focused = c->GetFocusedRowIndex();
            ASSERT_NE(focused, -1);
            groups += "| focus " + c->GetValue(c->GetRowInfo(focused).RecordIndex, n).AsString();
            EXPECT_EQ(groups, byFocus ? "a+ c+ | focus 1" : "a+ c+ | focus 9");
            // The post leaves the focus on the record's own row, not on its
            // group's, inside a bracket as outside.
            EXPECT_NE(c->GetRowInfo(focused).Level, 0) << shown();
        }
}

// A new record dropped inside the bracket (by the controller's cancel or the
// data set's own) is gone from the rows at once, as outside the bracket: no
// row shows it, and a call acting on rows reaches only the records that are.
TEST_P(DBBrackets, AnInsertionCancelledInsideTheBracketLeavesNoRowBehind)
{
    for (int variant = 0; variant < 4; ++variant) {
        const bool append = variant & 1;
        const bool byDataSet = variant & 2;
        SCOPED_TRACE(std::string(append ? "Append" : "Insert") + (byDataSet ? ", the data set's cancel" : ", Cancel"));
        NumberTextTable fixture(GetParam());
        auto& [table, source, c, n, t] = fixture;
        for (const char* text : {"a", "b", "c"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
        const auto rows = [&c = *c, t = t] {
            std::string shown;
            for (int row = 0; row < c.GetRowCount(); ++row) {
                const int record = c.GetRowInfo(row).RecordIndex;
                const std::string text =
                    record >= 0 && record < c.GetRecordCount() ? hostlib::VarToStr(c.GetValue(record, t)) : "?";
                shown += text.empty() ? "_" : text;
            }
            return shown;
        };
        ASSERT_TRUE(c->ChangeFocusedRowIndex(1));
        c->BeginUpdate();
        append ? c->Append() : c->Insert();
        ASSERT_EQ(table->State(), hostlib::dsInsert);
        byDataSet ? table->Cancel() : c->Cancel();
        EXPECT_EQ(c->GetRecordCount(), 3);
        EXPECT_EQ(rows(), "abc");
        // The row the new record had: the last for an append, the focused
        // one's for an insert. Its deletion takes the record shown there.
        c->ChangeFocusedRowIndex(append ? c->GetRowCount() - 1 : 1);
        EXPECT_EQ(hostlib::VarToStr(c->GetValue(c->GetFocusedRecordIndex(), t)), append ? "c" : "b");
        c->DeleteFocused();
        std::string kept;
        for (table->First(); !table->Eof(); table->Next()) kept += table->FieldByName("T")->AsString();
        EXPECT_EQ(kept, append ? "ab" : "ac");
        c->EndUpdate();
        EXPECT_EQ(table->State(), hostlib::dsBrowse);
        EXPECT_EQ(c->GetRecordCount(), 2);
        EXPECT_EQ(rows(), append ? "ab" : "ac");
    }
}

// The data set's cursor put on a record the filter hides (by the
// application, or by the data set's cancel of an insertion begun there)
// leaves the focus on its row, waiting inside a bracket for its end. Asking
// for that row then takes the focus and the cursor to the row's record,
// with or without the bracket.
TEST_P(DBBrackets, FocusingTheRowTheCursorLeftForAHiddenRecordTakesTheCursorBack)
{
    using Call = std::function<void(TcxDBDataController&, hostlib::TMemDataSet&)>;
    const struct {
        const char* name;
        bool inserting;  // an insertion begun on the hidden record first
        Call call;
        int row;  // the row asked for, and its record's text
        const char* text;
    } cases[] = {
        // The cursor's move to a hidden record leaves no row focused: the
        // controller inserts at the first record.
        {"Cancel of an insertion begun on the hidden record", true,
         [](TcxDBDataController& c, hostlib::TMemDataSet&) { c.Cancel(); }, 0, "a"},
        {"ChangeFocusedRowIndex after a Locate to the hidden record", false,
         [](TcxDBDataController& c, hostlib::TMemDataSet& table) {
             table.Locate("ID", Variant(2));
             c.ChangeFocusedRowIndex(1);
         },
         1, "c"},
    };
    for (const auto& [name, inserting, call, row, text] : cases)
        for (const bool bracket : {false, true}) {
            SCOPED_TRACE(std::string(name) + (bracket ? ", in a bracket" : ", alone"));
            NumberTextTable fixture(GetParam());
            auto& [table, source, c, n, t] = fixture;
            for (const auto& [number, text] : {std::pair{1, "a"}, {2, "b"}, {1, "c"}})
                table->AppendRecord({Variant::Null(), Variant(number), Variant(text)});
            c->Filter().AddItem(nullptr, c->GetItem(n), foEqual, Variant(1), "1");
            c->Filter().SetActive(true);
            ASSERT_TRUE(c->ChangeFocusedRowIndex(1));
            if (inserting) {
                table->Locate("ID", Variant(2));
                c->Insert();
                ASSERT_EQ(table->State(), hostlib::dsInsert);
            }
            if (bracket) c->BeginUpdate();
            call(*c, *table);
            if (bracket) c->EndUpdate();
            EXPECT_EQ(table->State(), hostlib::dsBrowse);
            EXPECT_EQ(c->GetRecordCount(), 3);
            ASSERT_EQ(c->GetFocusedRowIndex(), row);
            EXPECT_EQ(hostlib::VarToStr(c->GetValue(c->GetFocusedRecordIndex(), t)), text);
            EXPECT_EQ(table->FieldByName("T")->AsString(), text);
        }
}

// A focus move refused while the controller's new record is pending (to a
// record the filter hides) moves no cursor and posts nothing: the post made
// inside a bracket after it still waits for the bracket's end, and until
// then the focus names the record posted, not another that the records
// read meanwhile put at its index.
TEST_P(DBBrackets, ARefusedFocusMoveLeavesAPostInsideTheBracketToItsEnd)
{
    for (const bool focusedFirst : {false, true}) {
        SCOPED_TRACE(focusedFirst ? "inserted on a shown record" : "inserted with no row focused");
        NumberTextTable fixture(GetParam());
        auto& [table, source, c, n, t] = fixture;
        for (const auto& [number, text] : {std::pair{4, "a"}, {1, "b"}, {5, "c"}})
            table->AppendRecord({Variant::Null(), Variant(number), Variant(text)});
        c->Filter().AddItem(nullptr, c->GetItem(n), foGreater, Variant(3), "3");
        c->Filter().SetActive(true);
        // A record the filter hides, added last: the cursor is on it.
        table->AppendRecord({Variant::Null(), Variant::Null(), Variant("d")});
        if (focusedFirst) {
            ASSERT_TRUE(c->ChangeFocusedRowIndex(1));
        }
        c->Insert();
        ASSERT_EQ(table->State(), hostlib::dsInsert);
        const int hidden = c->FindRecordIndexByKey(Variant(4));
        ASSERT_NE(hidden, -1);
        ASSERT_TRUE(c->SetEditValue(n, Variant(7), evsValue));
        ASSERT_TRUE(c->SetEditValue(t, Variant("new"), evsValue));
        EXPECT_FALSE(c->ChangeFocusedRecordIndex(hidden));
        ASSERT_EQ(table->State(), hostlib::dsInsert);
        c->BeginUpdate();
        c->Post();
        ASSERT_EQ(table->State(), hostlib::dsBrowse);
        const int focused = c->GetFocusedRecordIndex();
        ASSERT_GE(focused, 0);
        const Variant id = c->GetRecordId(focused);
        EXPECT_TRUE(id.IsNull() || id.AsInteger() == 5) << hostlib::VarToStr(id);
        EXPECT_EQ(hostlib::VarToStr(c->GetValue(focused, t)), "new");
        c->EndUpdate();
        ASSERT_GE(c->GetFocusedRecordIndex(), 0);
        EXPECT_EQ(hostlib::VarToStr(c->GetValue(c->GetFocusedRecordIndex(), t)), "new");
        EXPECT_EQ(table->FieldByName("T")->AsString(), "new");
    }
}

INSTANTIATE_TEST_SUITE_P(SmartRefresh, DBBrackets, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// The focused record edited to a value of its own opens that value's group
// (the focus's groups are shown); cancelled, the group goes with the value.
// A record given that value behind the controls forms a group nobody
// opened: closed, also where a query built the rows inside the bracket.
// (Smart refresh reads no change made behind the controls.)
TEST(DBBracketsRead, AGroupTheFocusOpenedForACancelledValueIsNotOpenedForAnotherRecord)
{
    const auto run = [](bool bracket, bool query) {
        NumberTextTable fixture(false);
        auto& [table, source, c, n, t] = fixture;
        for (const char* text : {"a", "c", "e"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
        c->Groups().ChangeGrouping(t, 0);
        c->Groups().FullCollapse();
        EXPECT_TRUE(c->ChangeFocusedRecordIndex(c->FindRecordIndexByKey(Variant(1))));  // opens group a
        if (bracket) c->BeginUpdate();
        c->Edit();
        EXPECT_TRUE(c->SetEditValue(t, Variant("x"), evsValue));
        if (query) c->GetRowCount();  // group x, the record's own, opened for the focus
        c->Cancel();
        if (query) c->GetRowCount();
        table->DisableControls();
        table->Locate("ID", Variant(3));
        table->Edit();
        table->FieldByName("T")->SetAsString("x");
        table->Post();
        table->Locate("ID", Variant(1));
        table->EnableControls();
        if (bracket) c->EndUpdate();
        std::string rows;
        for (int row = 0; row < c->GetRowCount(); ++row) {
            const TcxRowInfo info = c->GetRowInfo(row);
            rows += c->GetValue(info.RecordIndex, t).AsString() + (info.Level == 0 ? (info.Expanded ? "+ " : " ") : "/1 ");
        }
        return rows + "| focus " + std::to_string(c->GetFocusedRowIndex());
    };
    EXPECT_EQ(run(false, false), "a+ a/1 c x | focus 1");
    EXPECT_EQ(run(true, false), run(false, false));
    EXPECT_EQ(run(true, true), run(false, false));
}

// An edit cancelled inside the bracket shows the data set's values again,
// with or without key fields, also while another edit goes on until the
// bracket's end and after it (without keys the record is found by the
// place its edit began at).
TEST(DBBracketsRead, AnEditCancelledInsideTheBracketShowsNoCancelledValueWithOrWithoutKeys)
{
    for (const bool keyed : {true, false})
        for (const bool smart : {false, true})
            for (const bool another : {false, true}) {
                SCOPED_TRACE(std::string(keyed ? "keyed" : "keyless") + (smart ? ", smart refresh" : "") +
                             (another ? ", another record edited next" : ", the same record edited next"));
                NumberTextTable fixture(smart);
                auto& [table, source, c, n, t] = fixture;
                if (!keyed) c->SetKeyFieldNames("");
                for (const char* text : {"a", "c", "e"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
                c->Groups().ChangeGrouping(t, 0);
                c->Groups().FullExpand();
                EXPECT_TRUE(c->ChangeFocusedRowIndex(3));  // record c
                const auto rows = [&] {
                    std::string s;
                    for (int row = 0; row < c->GetRowCount(); ++row) {
                        const TcxRowInfo info = c->GetRowInfo(row);
                        s += (info.Level == 0 ? "" : c->GetValue(info.RecordIndex, n).AsString()) +
                             c->GetValue(info.RecordIndex, t).AsString() + " ";
                    }
                    return s + "| focus " + std::to_string(c->GetFocusedRowIndex());
                };
                c->BeginUpdate();
                c->Edit();
                EXPECT_TRUE(c->SetEditValue(t, Variant("x"), evsValue));
                c->Cancel();
                EXPECT_EQ(rows(), "a 1a c 1c e 1e | focus 3");
                if (another) {
                    EXPECT_TRUE(c->ChangeFocusedRowIndex(5));
                }
                c->Edit();
                EXPECT_TRUE(c->SetEditValue(n, Variant(7), evsValue));
                const std::string edited = another ? "a 1a c 1c e 7e | focus 5" : "a 1a c 7c e 1e | focus 3";
                EXPECT_EQ(rows(), edited);
                c->EndUpdate();
                EXPECT_EQ(rows(), edited);
                c->Post();
                EXPECT_EQ(rows(), edited);
                EXPECT_EQ(table->FieldByName("T")->AsString(), another ? "e" : "c");
            }
}

// A focus move inside the bracket posts an edit and moves the data set's
// cursor on, while the focus waits for the bracket's end on the record
// posted: an edit begun then is the cursor's record's, with or without key
// fields, and no other record takes its values (shown twice, the posted one
// gone, the typed values shown in the other's row).
TEST(DBBracketsRead, AnEditBegunWhileTheFocusWaitsIsTheCursorsRecordWithOrWithoutKeys)
{
    for (const bool keyed : {true, false})
        for (const bool smart : {false, true}) {
            SCOPED_TRACE(std::string(keyed ? "keyed" : "keyless") + (smart ? ", smart refresh" : ""));
            NumberTextTable fixture(smart);
            auto& [table, source, c, n, t] = fixture;
            if (!keyed) c->SetKeyFieldNames("");
            const int id = c->AddColumn("ID");
            for (const char* text : {"a", "b", "c"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
            c->Groups().ChangeGrouping(t, 0);
            c->Groups().FullCollapse();
            EXPECT_TRUE(c->ChangeFocusedRecordIndex(0));  // opens group a
            // Each record of the data set once, as the data set holds it.
            const auto records = [&] {
                std::string s;
                for (int r = 0; r < c->GetRecordCount(); ++r)
                    s += c->GetValue(r, id).AsString() + "=" + c->GetValue(r, n).AsString() + c->GetValue(r, t).AsString() + " ";
                return s;
            };
            c->BeginUpdate();
            EXPECT_TRUE(c->SetEditValue(t, Variant("b"), evsValue));
            c->GotoNext();  // to group b's row: posts record 1, the cursor goes on to record 2
            ASSERT_EQ(table->FieldByName("ID")->AsInteger(), 2);
            c->Edit();
            EXPECT_EQ(records(), "1=1b 2=1b 3=1c ");
            EXPECT_EQ(c->Provider().EditingRecordIndex(), 1);
            c->EndUpdate();
            EXPECT_EQ(records(), "1=1b 2=1b 3=1c ");
            EXPECT_EQ(c->Provider().EditingRecordIndex(), 1);
            EXPECT_EQ(c->GetFocusedRecordIndex(), 1);
            EXPECT_TRUE(c->SetEditValue(n, Variant(7), evsValue));
            EXPECT_EQ(records(), "1=1b 2=7b 3=1c ");
            c->Post();
            EXPECT_EQ(table->Lookup("ID", Variant(2), "N").AsInteger(), 7);
            EXPECT_EQ(records(), "1=1b 2=7b 3=1c ");
        }
}

// Inside the bracket the cursor leaves the focused record (the application
// moves it, or the controller's new record is cancelled): an edit begun then
// is the cursor's record, and no other record's row shows its value, with or
// without keys.
TEST(DBBracketsRead, AnEditBegunAfterTheCursorLeftTheFocusedRecordIsTheCursorsRecord)
{
    for (const bool keyed : {true, false})
        for (const bool smart : {false, true})
            for (const bool cancelled : {false, true}) {
                SCOPED_TRACE(std::string(keyed ? "keyed" : "keyless") + (smart ? ", smart refresh" : "") +
                             (cancelled ? ", new record cancelled" : ", cursor moved"));
                NumberTextTable fixture(smart);
                auto& [table, source, c, n, t] = fixture;
                if (!keyed) c->SetKeyFieldNames("");
                for (const char* text : {"a", "b", "c", "d"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
                const auto texts = [&] {
                    std::string s;
                    for (int r = 0; r < c->GetRecordCount(); ++r) s += c->GetValue(r, t).AsString();
                    return s;
                };
                EXPECT_TRUE(c->ChangeFocusedRecordIndex(1));
                if (cancelled) c->Append();
                c->BeginUpdate();
                if (cancelled) c->Cancel();
                table->Last();
                ASSERT_EQ(table->FieldByName("T")->AsString(), "d");
                EXPECT_TRUE(c->SetEditValue(t, Variant("x"), evsValue));
                const std::string inside = texts();
                EXPECT_TRUE(inside == "abcx" || inside == "abcd") << inside;
                c->EndUpdate();
                c->Post();
                EXPECT_EQ(texts(), "abcx");
                EXPECT_EQ(table->Lookup("ID", Variant(4), "T").AsString(), "x");
            }
}

// Inside the bracket the data set changes unheard (the controller posts its
// new record, the application adds a record or moves the cursor): a record
// focused then takes the cursor with it, and an edit begun then is the
// cursor's record, shown in its own row only, with or without keys.
TEST(DBBracketsRead, AnEditBegunAfterUnreadChangesIsTheFocusedRecord)
{
    struct Case {
        const char* name;
        std::function<void(NumberTextTable&)> inBracket;
        int focus;           // the record focused then (-1: none)
        const char* cursor;  // the T the cursor then stands on
        const char* after;   // T of the data set's records at the end
    };
    const auto append = [](NumberTextTable& f, const char* text) {
        f.table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
    };
    const Case cases[] = {
        {"cursor moved", [](NumberTextTable& f) { f.table->Last(); }, 0, "a", "xbcd"},
        {"own new record posted", [](NumberTextTable& f) { f.c->Append(); f.c->Post(); }, 0, "a", "xbcd"},
        {"own new record posted, the next record", [](NumberTextTable& f) { f.c->Append(); f.c->Post(); }, 2, "c", "abxd"},
        {"record appended", [&](NumberTextTable& f) { append(f, "e"); }, 0, "a", "xbcde"},
        {"record inserted first",
         [](NumberTextTable& f) {
             f.table->First();
             f.table->InsertRecord({Variant::Null(), Variant(1), Variant("z")});
         },
         2, "c", "zabxd"},
        {"record appended, cursor moved",
         [&](NumberTextTable& f) {
             append(f, "e");
             f.table->First();
         },
         -1, "a", "xbcde"},
        {"record appended, cursor moved, its record edited",
         [&](NumberTextTable& f) {
             append(f, "e");
             f.table->First();
             f.c->SetEditValue(f.t, Variant("y"), evsValue);
         },
         2, "c", "ybxde"},
        {"record deleted before the focused one",
         [](NumberTextTable& f) {
             f.table->First();
             f.table->Delete();
         },
         2, "c", "bxd"},
    };
    for (const Case& k : cases)
        for (const bool keyed : {true, false})
            for (const bool smart : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + (keyed ? ", keyed" : ", keyless") + (smart ? ", smart refresh" : ""));
                NumberTextTable fixture(smart);
                auto& [table, source, c, n, t] = fixture;
                if (!keyed) c->SetKeyFieldNames("");
                const int id = c->AddColumn("ID");
                for (const char* text : {"a", "b", "c", "d"}) append(fixture, text);
                EXPECT_TRUE(c->ChangeFocusedRecordIndex(1));
                c->BeginUpdate();
                k.inBracket(fixture);
                if (k.focus >= 0) {
                    EXPECT_TRUE(c->ChangeFocusedRecordIndex(k.focus));
                    EXPECT_EQ(c->GetFocusedRecordIndex(), k.focus);
                }
                EXPECT_EQ(table->FieldByName("T")->AsString(), k.cursor) << "the cursor left the focused record";
                const int cursorId = table->FieldByName("ID")->AsInteger();
                EXPECT_TRUE(c->SetEditValue(t, Variant("x"), evsValue));
                // Each record once; the one showing the edit is the cursor's
                // (and the focused one, when one was focused).
                std::vector<int> ids;
                for (int r = 0; r < c->GetRecordCount(); ++r) {
                    if (!c->GetValue(r, id).IsNull()) ids.push_back(c->GetValue(r, id).AsInteger());
                    if (hostlib::VarToStr(c->GetValue(r, t)) != "x") continue;
                    EXPECT_EQ(c->GetValue(r, id).AsInteger(), cursorId);
                    if (k.focus >= 0) {
                        EXPECT_EQ(r, c->GetFocusedRecordIndex());
                    }
                }
                std::sort(ids.begin(), ids.end());
                EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "a record shown twice";
                c->EndUpdate();
                c->Post();
                std::string texts;
                for (table->First(); !table->Eof(); table->Next()) texts += table->FieldByName("T")->AsString();
                EXPECT_EQ(texts, k.after);
                EXPECT_EQ(table->Lookup("ID", Variant(cursorId), "T").AsString(), "x");
            }
}

// A cancel inside the bracket reads the record back, so the bracket's end
// builds the rows with the next edit open: the record is
// pinned in a group of its typed value, a twin of another record's closed
// group. Posted into another parent group, it leaves that group of its own
// too, and its state passes to no group of the value, as without the
// bracket.
TEST(DBBracketsRead, AnEditsOwnGroupPostedIntoAnotherParentOpensNoTwinOfItsValue)
{
    const auto run = [](bool smart, bool bracket, bool keyed) {
        NumberTextTable fixture(smart);
        auto& [table, source, c, n, t] = fixture;
        if (!keyed) c->SetKeyFieldNames("");
        for (const Variant& text : {Variant("e"), Variant::Null(), Variant("a")})
            table->AppendRecord({Variant::Null(), Variant(2), text});
        c->Groups().ChangeGrouping(n, 0);
        c->Groups().ChangeGrouping(t, 1);
        c->Groups().FullCollapse();
        EXPECT_TRUE(c->ChangeFocusedRecordIndex(1));  // opens 2 and 2/null
        if (bracket) c->BeginUpdate();
        EXPECT_TRUE(c->SetEditValue(t, Variant("a"), evsValue));
        c->Cancel();
        EXPECT_TRUE(c->SetEditValue(t, Variant("e"), evsValue));
        if (bracket) c->EndUpdate();
        EXPECT_TRUE(c->SetEditValue(n, Variant(0), evsValue));
        c->Post();
        std::string rows;
        for (int row = 0; row < c->GetRowCount(); ++row) {
            const TcxRowInfo info = c->GetRowInfo(row);
            const Variant text = c->GetValue(info.RecordIndex, t);
            rows += c->GetValue(info.RecordIndex, n).AsString() + (info.Level > 0 ? "/" + text.AsString() : "") +
                    (info.Level == 2 ? "." : "") + (info.Expanded && info.Level < 2 ? "+ " : " ");
        }
        return rows + "| focus " + std::to_string(c->GetFocusedRowIndex());
    };
    for (const bool smart : {false, true})
        for (const bool keyed : {false, true}) {
            SCOPED_TRACE(std::string(smart ? "smart refresh" : "plain") + (keyed ? ", keyed" : ", keyless"));
            EXPECT_EQ(run(smart, false, keyed), "0+ 0/e+ 0/e. 2+ 2/a 2/e | focus 2");
            EXPECT_EQ(run(smart, true, keyed), run(smart, false, keyed));
        }
}

// The application adds a record through the data set (which posts the
// controller's pending edit first) and the controller edits on, all inside
// the bracket: its end shows every record the data set holds, with or
// without key fields, and the edit goes on on its own record.
TEST(DBBracketsRead, ARecordTheApplicationAddsWhileAnEditIsPendingIsShownAtTheBracketsEnd)
{
    for (const bool keyed : {true, false})
        for (const bool smart : {false, true})
            for (const bool bracket : {true, false})
                for (const bool append : {true, false})
                    for (const bool again : {true, false}) {
                        SCOPED_TRACE(std::string(keyed ? "keyed" : "keyless") + (smart ? ", smart refresh" : "") +
                                     (bracket ? ", bracket" : "") + (append ? ", append" : ", insert") +
                                     (again ? ", edited again" : ""));
                        NumberTextTable fixture(smart);
                        auto& [table, source, c, n, t] = fixture;
                        if (!keyed) c->SetKeyFieldNames("");
                        const int id = c->AddColumn("ID");
                        for (const char* text : {"a", "b", "c"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
                        EXPECT_TRUE(c->ChangeFocusedRecordIndex(1));
                        const auto records = [&] { return SortedRecords(*c, id, n, t); };
                        if (bracket) c->BeginUpdate();
                        EXPECT_TRUE(c->SetEditValue(n, Variant(7), evsValue));
                        if (append) {
                            table->Append();
                        } else {
                            table->SetRecNo(1);
                            table->Insert();
                        }
                        table->FieldByName("N")->SetValue(Variant(5));
                        table->FieldByName("T")->SetValue(Variant("x"));
                        table->Post();
                        if (again) {
                            EXPECT_TRUE(c->SetEditValue(n, Variant(8), evsValue));
                        }
                        if (bracket) c->EndUpdate();
                        EXPECT_EQ(records(), again ? "1=1a 2=7b 3=1c 4=8x " : "1=1a 2=7b 3=1c 4=5x ");
                        if (again) {
                            EXPECT_EQ(hostlib::VarToStr(c->GetValue(c->Provider().EditingRecordIndex(), id)), "4");
                            c->Post();
                            EXPECT_EQ(table->Lookup("ID", Variant(4), "N").AsInteger(), 8);
                            EXPECT_EQ(records(), "1=1a 2=7b 3=1c 4=8x ");
                        }
                    }
}

// Records grouped by N then T: the focused one in 2/null, then 2/a, and a
// closed 2/e. The focused record, edited into "e", is pinned before 2/a in a
// group of its own, apart from the closed twin. A filter that hides every
// other record while the edit is open leaves that group without its twin;
// once the filter goes, the twin stays closed: the edit's own group keeps
// its state to itself, in any mode, with or without a bracket. A change of
// the filter criteria ends the edit first (posted, in storage and data-set
// modes alike): the record then joins its value's group as after a post.
TEST(DBBracketsRead, AFilterDuringAnEditOpensNoTwinOfItsOwnGroup)
{
    enum class Mode { Storage, Keyed, Keyless, KeyedSmart, KeylessSmart };
    using Filter = std::function<void(TcxCustomDataController&, int n, int t)>;
    const std::pair<const char*, Filter> filters[] = {
        {"none", [](TcxCustomDataController&, int, int) {}},
        {"typed and reset",
         [](TcxCustomDataController& c, int, int t) {
             c.SetIncrementalFilter(t, "z");
             c.ResetIncrementalFilter();
         }},
        {"posted", [](TcxCustomDataController& c, int, int) { c.Post(); }},
        {"criterion every record passes",
         [](TcxCustomDataController& c, int n, int) {
             c.Filter().AddItem(nullptr, c.GetItem(n), foGreaterEqual, Variant(0), "0");
             c.Filter().SetActive(true);
         }},
    };
    // The kinds from here on end the edit: they are compared with a post.
    const std::size_t firstPosting = 2;
    const auto rowsOf = [](TcxCustomDataController& c, int n, int t) {
        std::string rows;
        for (int row = 0; row < c.GetRowCount(); ++row) {
            const TcxRowInfo info = c.GetRowInfo(row);
            const Variant text = c.GetValue(info.RecordIndex, t);
            const std::string shown = text.IsNull() ? "null" : text.AsString();  // a cancelled edit's
            rows += c.GetValue(info.RecordIndex, n).AsString() + (info.Level > 0 ? "/" + shown : "") +
                    (info.Level == 2 ? "." : "") + (info.Expanded && info.Level < 2 ? "+ " : " ");
        }
        return rows + "focus " + std::to_string(c.GetFocusedRowIndex()) + " ";
    };
    // The rows after the filter, and after the edit is posted as it is or
    // with N=0 too.
    const auto run = [&](Mode mode, const Filter& filter, bool bracket, bool moved) {
        std::unique_ptr<NumberTextTable> table;
        TestDataControllerPtr storage;
        TcxCustomDataController* c = nullptr;
        int n = 0;
        int t = 0;
        if (mode == Mode::Storage) {
            storage = MakeTestDataController();
            n = storage->AddColumn(TcxIntegerValueType::Class());
            t = storage->AddColumn(TcxStringValueType::Class());
            storage->SetRecordCount(3);
            for (int r = 0; r < 3; ++r) storage->SetValue(r, n, Variant(2));
            storage->SetValue(1, t, Variant("a"));
            storage->SetValue(2, t, Variant("e"));
            c = storage.get();
        } else {
            table = std::make_unique<NumberTextTable>(mode == Mode::KeyedSmart || mode == Mode::KeylessSmart);
            if (mode == Mode::Keyless || mode == Mode::KeylessSmart) table->c->SetKeyFieldNames("");
            for (const Variant& text : {Variant::Null(), Variant("a"), Variant("e")})
                table->table->AppendRecord({Variant::Null(), Variant(2), text});
            c = table->c.get();
            n = table->n;
            t = table->t;
        }
        c->Groups().ChangeGrouping(n, 0);
        c->Groups().ChangeGrouping(t, 1);
        c->Groups().FullCollapse();
        EXPECT_TRUE(c->ChangeFocusedRecordIndex(0));  // opens 2 and 2/null
        if (bracket) c->BeginUpdate();
        EXPECT_TRUE(c->SetEditValue(t, Variant("e"), evsValue));
        filter(*c, n, t);
        if (bracket) c->EndUpdate();
        const std::string rows = rowsOf(*c, n, t) + (c->GetEditState().Contains(dceEdit) ? "editing " : "") + "| ";
        if (moved) {
            EXPECT_TRUE(c->SetEditValue(n, Variant(0), evsValue));
        }
        c->Post();
        return rows + rowsOf(*c, n, t);
    };
    // Unfiltered, the edit's own group shows beside the closed twin.
    EXPECT_EQ(run(Mode::Keyed, filters[0].second, false, false),
              "2+ 2/e+ 2/e. 2/a 2/e focus 2 editing | 2+ 2/a 2/e+ 2/e. 2/e. focus 3 ");
    // Posted, it joins the twin, which opens for the focus.
    EXPECT_EQ(run(Mode::Keyed, filters[firstPosting].second, false, false),
              "2+ 2/a 2/e+ 2/e. 2/e. focus 3 | 2+ 2/a 2/e+ 2/e. 2/e. focus 3 ");
    for (const Mode mode : {Mode::Storage, Mode::Keyed, Mode::Keyless, Mode::KeyedSmart, Mode::KeylessSmart})
        for (std::size_t kind = 1; kind < std::size(filters); ++kind) {
            const Filter& alike = filters[kind < firstPosting ? 0 : firstPosting].second;
            for (const bool bracket : {false, true})
                for (const bool moved : {false, true}) {
                    SCOPED_TRACE(std::string(filters[kind].first) + (bracket ? ", bracket" : "") + (moved ? ", moved" : "") +
                                 ", mode " + std::to_string(static_cast<int>(mode)));
                    EXPECT_EQ(run(mode, filters[kind].second, bracket, moved), run(mode, alike, false, moved));
                }
        }
}

// A closed group 0 and an open group 4 with the focus. Inside a bracket the
// application deletes the focused record through the data set, inserts a
// record and gives it N=0: the bracket's end shows it apart, in a group of
// its own beside the closed 0, open with the focus. Cancelled (with N=0 or
// moved on to 4 first), the record goes and takes its group's state with
// it: group 0 stays closed, as the user left it.
TEST(DBBracketsRead, ACancelledInsertionOpensNoTwinOfItsOwnGroup)
{
    const auto rowsOf = [](TcxCustomDataController& c, int n, int t) {
        std::string rows;
        for (int row = 0; row < c.GetRowCount(); ++row) {
            const TcxRowInfo info = c.GetRowInfo(row);
            const Variant value = c.GetValue(info.RecordIndex, info.Level == 0 ? n : t);
            rows += (value.IsNull() ? std::string("null") : value.AsString()) + (info.Level == 0 ? (info.Expanded ? "+ " : "- ") : " ");
        }
        return rows + "focus " + std::to_string(c.GetFocusedRowIndex());
    };
    const auto run = [&](bool smart, bool keyless, bool moved) {
        NumberTextTable fixture(smart);
        TcxCustomDataController& c = *fixture.c;
        if (keyless) fixture.c->SetKeyFieldNames("");
        for (const auto& [n, t] : {std::pair{0, "a"}, std::pair{4, "b"}, std::pair{4, "c"}, std::pair{4, "d"}})
            fixture.table->AppendRecord({Variant::Null(), Variant(n), Variant(t)});
        c.Groups().ChangeGrouping(fixture.n, 0);
        c.Groups().FullCollapse();
        EXPECT_TRUE(c.ChangeFocusedRecordIndex(3));  // opens 4
        c.BeginUpdate();
        fixture.table->Delete();
        c.Insert();
        EXPECT_TRUE(c.SetEditValue(fixture.n, Variant(0), evsValue));
        c.EndUpdate();
        // Its own group, open as the focus shows it; the record the data set
        // deleted is gone, with or without keys.
        EXPECT_EQ(rowsOf(c, fixture.n, fixture.t), "0- 4+ b c 0+ null focus 5") << "the bracket's end";
        if (moved) {
            EXPECT_TRUE(c.SetEditValue(fixture.n, Variant(4), evsValue));
        }
        c.Cancel();
        return rowsOf(c, fixture.n, fixture.t);
    };
    for (const bool smart : {false, true})
        for (const bool keyless : {false, true})
            for (const bool moved : {false, true}) {
                SCOPED_TRACE(std::string(smart ? "smart" : "full") + (keyless ? ", keyless" : ", keyed") + (moved ? ", moved" : ""));
                EXPECT_EQ(run(smart, keyless, moved), "0- 4+ b c focus 3");
            }
}

namespace {

// The records shown, in text order: a storage controller pins the edited
// record among its rows, which the data-set controller does not build again
// during an edit.
std::string ShownTexts(TcxCustomDataController& dc, int text)
{
    std::vector<std::string> texts;
    for (int row = 0; row < dc.GetRowCount(); ++row)
        if (const TcxRowInfo info = dc.GetRowInfo(row); info.Level > 0) texts.push_back(dc.GetValue(info.RecordIndex, text).AsString());
    std::sort(texts.begin(), texts.end());
    std::string shown;
    for (const std::string& t : texts) shown += (shown.empty() ? "" : " ") + t;
    return shown;
}

} // namespace

// The edited record given another value, pinned to its place in its open
// group, splits it in storage rows: the half after it is the group the user
// had open, and stays open, as the data-set controller's rows show it. Once
// the edit ends (posted or cancelled, inside a bracket or not) the joined
// group is open in both.
TEST_P(DBBrackets, AnOpenGroupTheEditedRecordSplitsStaysOpenInBothHalves)
{
    for (const bool bracket : {false, true})
        for (const bool post : {true, false}) {
            SCOPED_TRACE(std::string(bracket ? "bracket, " : "") + (post ? "posted" : "cancelled"));
            const char* const texts[] = {"a", "b", "c", "d", "x"};
            const int numbers[] = {2, 2, 2, 2, 1};
            NumberTextTable fixture(GetParam());
            auto& [table, source, c, n, t] = fixture;
            for (int r = 0; r < 5; ++r) table->AppendRecord({Variant::Null(), Variant(numbers[r]), Variant(texts[r])});
            auto storage = MakeTestDataController();
            const int number = storage->AddColumn(TcxIntegerValueType::Class());
            const int text = storage->AddColumn(TcxStringValueType::Class());
            storage->SetRecordCount(5);
            for (int r = 0; r < 5; ++r) {
                storage->SetValue(r, number, Variant(numbers[r]));
                storage->SetValue(r, text, Variant(texts[r]));
            }
            struct Side {
                TcxCustomDataController& dc;
                int number, text, b;
            };
            const Side sides[] = {{*storage, number, text, 1}, {*c, n, t, c->FindRecordIndexByKey(Variant(2))}};
            std::string during[2];
            std::string after[2];
            for (int side = 0; side < 2; ++side) {
                const Side& s = sides[side];
                s.dc.ChangeSorting(s.text, soAscending);
                s.dc.Groups().ChangeGrouping(s.number, 0);
                s.dc.Groups().FullCollapse();
                ASSERT_TRUE(s.dc.ChangeFocusedRecordIndex(s.b));  // opens group 2
                ASSERT_EQ(GroupedRowTexts(s.dc, s.number, s.text), "1 2+ a >b c d");
                if (bracket) s.dc.BeginUpdate();
                s.dc.Edit();
                ASSERT_TRUE(s.dc.SetEditValue(s.number, Variant(3), evsValue));
                if (!bracket) during[side] = ShownTexts(s.dc, s.text);
                if (post)
                    s.dc.Post();
                else
                    s.dc.Cancel();
                if (bracket) s.dc.EndUpdate();
                after[side] = GroupedRowTexts(s.dc, s.number, s.text);
            }
            if (!bracket) {
                EXPECT_EQ(during[0], "a b c d");
                EXPECT_EQ(during[0], during[1]);
            }
            EXPECT_EQ(after[0], post ? "1 2+ a c d 3+ >b" : "1 2+ a >b c d");
            EXPECT_EQ(after[0], after[1]);
            c->SetDataSource(nullptr);
        }
}

// The application changes the data set through its own calls while the
// controller's edit is open, and the controller edits on (the cursor's
// record): the bracket's end shows every record as the data set holds it,
// with or without key fields, as the same calls without the bracket do,
// also where a deletion and an addition leave the count as it was.
TEST(DBBracketsRead, WhatTheApplicationChangesWhileAnEditIsPendingIsShownAtTheBracketsEnd)
{
    using Change = std::function<void(hostlib::TDataSet&)>;
    const auto append = [](hostlib::TDataSet& table) {
        table.Append();
        table.FieldByName("N")->SetValue(Variant(5));
        table.FieldByName("T")->SetValue(Variant("x"));
        table.Post();
    };
    const std::pair<const char*, Change> changes[] = {
        {"a value changed",
         [](hostlib::TDataSet& table) {
             table.Locate("ID", Variant(3));
             table.Edit();
             table.FieldByName("T")->SetValue(Variant("z"));
             table.Post();
         }},
        {"one deleted, one added",
         [&](hostlib::TDataSet& table) {
             table.Locate("ID", Variant(1));
             table.Delete();
             append(table);
         }},
        {"one deleted",
         [](hostlib::TDataSet& table) {
             table.Locate("ID", Variant(1));
             table.Delete();
         }},
    };
    const auto run = [](const Change& change, bool keyed, bool smart, bool bracket) {
        NumberTextTable fixture(smart);
        auto& [table, source, c, n, t] = fixture;
        if (!keyed) c->SetKeyFieldNames("");
        const int id = c->AddColumn("ID");
        for (const char* text : {"a", "b", "c"}) table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
        EXPECT_TRUE(c->ChangeFocusedRecordIndex(1));
        const auto records = [&] { return SortedRecords(*c, id, n, t); };
        if (bracket) c->BeginUpdate();
        EXPECT_TRUE(c->SetEditValue(n, Variant(7), evsValue));
        change(*table);
        EXPECT_TRUE(c->SetEditValue(n, Variant(8), evsValue));
        if (bracket) c->EndUpdate();
        std::string shown = records() + "| editing " + hostlib::VarToStr(c->GetValue(c->Provider().EditingRecordIndex(), id)) +
                            " focus " + hostlib::VarToStr(c->GetValue(c->GetFocusedRecordIndex(), id)) + " | ";
        c->Post();
        return shown + records();
    };
    for (const auto& [name, change] : changes)
        for (const bool keyed : {true, false})
            for (const bool smart : {false, true}) {
                SCOPED_TRACE(std::string(name) + (keyed ? ", keyed" : ", keyless") + (smart ? ", smart refresh" : ""));
                EXPECT_EQ(run(change, keyed, smart, true), run(change, keyed, smart, false));
                EXPECT_EQ(run(change, keyed, smart, true), run(change, true, false, false));
            }
    EXPECT_EQ(run(changes[1].second, false, false, true), "2=7b 3=1c 4=8x | editing 4 focus 4 | 2=7b 3=1c 4=8x ");
}

// The controller's insertion stays open across the bracket's end while the
// application deleted and changed records through the data set inside it:
// without key fields the end shows the records the data set holds, as they
// are, and the new record, focused, as with keys and as without the
// bracket (where it stands is not judged here: the focus waited on a record
// the application's moves left behind, and a row the keys find differs).
TEST(DBBracketsRead, AnInsertionPendingAtTheBracketsEndShowsWhatTheApplicationChanged)
{
    const auto run = [](bool keyed, bool smart, bool grouped, bool bracket) {
        NumberTextTable fixture(smart);
        auto& [table, source, c, n, t] = fixture;
        if (!keyed) c->SetKeyFieldNames("");
        for (const auto& [value, text] : {std::pair{0, "a"}, std::pair{4, "b"}, std::pair{4, "c"}, std::pair{4, "d"}})
            table->AppendRecord({Variant::Null(), Variant(value), Variant(text)});
        if (grouped) {
            c->Groups().ChangeGrouping(n, 0);
            c->Groups().FullCollapse();
        }
        EXPECT_TRUE(c->ChangeFocusedRecordIndex(2));  // c, opens 4
        // The records shown on data rows (group 0 stays closed), in order of
        // their values.
        const auto shown = [&] {
            std::vector<std::string> all;
            for (int row = 0; row < c->GetRowCount(); ++row) {
                const TcxRowInfo info = c->GetRowInfo(row);
                if (grouped && info.Level == 0) continue;
                all.push_back(hostlib::VarToStr(c->GetValue(info.RecordIndex, n)) + hostlib::VarToStr(c->GetValue(info.RecordIndex, t)));
            }
            std::sort(all.begin(), all.end());
            std::string s;
            for (const std::string& r : all) s += r + " ";
            return s + "records " + std::to_string(c->GetRecordCount());
        };
        if (bracket) c->BeginUpdate();
        table->Locate("ID", Variant(4));
        table->Delete();
        table->Locate("ID", Variant(2));
        table->Edit();
        table->FieldByName("T")->SetValue(Variant("z"));
        table->Post();
        c->Insert();
        EXPECT_TRUE(c->SetEditValue(n, Variant(4), evsValue));
        EXPECT_TRUE(c->SetEditValue(t, Variant("n"), evsValue));
        if (bracket) c->EndUpdate();
        const int focused = c->GetFocusedRecordIndex();
        std::string result = shown() + (c->GetEditState().Contains(dceInsert) ? " inserting" : "") + " focus " +
                             (focused < 0 ? "<none>" : hostlib::VarToStr(c->GetValue(focused, t))) + " | ";
        c->Post();
        return result + shown() + " table " + std::to_string(table->RecordCount());
    };
    for (const bool grouped : {false, true})
        for (const bool smart : {false, true})
            for (const bool keyed : {false, true}) {
                SCOPED_TRACE(std::string(smart ? "smart refresh" : "full") + (grouped ? ", grouped" : "") + (keyed ? ", keyed" : ", keyless"));
                EXPECT_EQ(run(keyed, smart, grouped, true), run(true, false, grouped, false));
            }
    EXPECT_EQ(run(false, false, true, true), "4c 4n 4z records 4 inserting focus n | 4c 4n 4z records 4 table 4");
}

// The controller's own new record, posted, stays focused, and the next edit
// is its own, with or without keys, inside the bracket as outside it:
// without keys the focus is looked up again from the record the cursor
// stands on, which is the new one.
TEST(DBBracketsRead, TheControllersOwnPostedNewRecordStaysFocusedThroughTheNextEdit)
{
    for (const bool append : {true, false})
    for (const bool keyed : {true, false})
        for (const bool bracket : {false, true})
            for (const bool smart : {false, true}) {
                SCOPED_TRACE(std::string(append ? "Append, " : "Insert, ") + (keyed ? "keyed" : "keyless") +
                             (bracket ? ", in a bracket" : "") + (smart ? ", smart refresh" : ""));
                NumberTextTable fixture(smart);
                auto& [table, source, c, n, t] = fixture;
                if (!keyed) c->SetKeyFieldNames("");
                for (const char* text : {"a", "b", "c", "d"})
                    table->AppendRecord({Variant::Null(), Variant(1), Variant(text)});
                EXPECT_TRUE(c->ChangeFocusedRecordIndex(1));
                if (bracket) c->BeginUpdate();
                if (append)
                    c->Append();
                else
                    c->Insert();
                EXPECT_TRUE(c->SetEditValue(t, Variant("e"), evsValue));
                c->Post();
                const auto focusedText = [&] {
                    const int r = c->GetFocusedRecordIndex();
                    return r < 0 ? std::string("(none)") : hostlib::VarToStr(c->GetValue(r, t));
                };
                EXPECT_EQ(focusedText(), "e") << "after the post";
                EXPECT_TRUE(c->SetEditValue(n, Variant(7), evsValue));
                EXPECT_EQ(focusedText(), "e") << "after the edit began";
                EXPECT_EQ(table->FieldByName("T")->AsString(), "e") << "the cursor left the new record";
                if (bracket) c->EndUpdate();
                c->Post();
                EXPECT_EQ(focusedText(), "e") << "at the end";
                EXPECT_EQ(table->Lookup("T", Variant("e"), "N").AsInteger(), 7);
                EXPECT_EQ(table->Lookup("T", Variant("b"), "N").AsInteger(), 1);
            }
}
