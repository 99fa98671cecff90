// The data-set controller's focus follows the data set's cursor, and keeps
// its record through changes of the rows.

#include <gtest/gtest.h>

#include <string>

#include "components/data/cxDBData.h"
#include "tests/components/data/test_data_db_fixture.h"

using hostlib::MakeObject;
using hostlib::ObjectPtr;
using hostlib::Variant;

namespace {

class DBFocus : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        table->FieldDefs().Add("ID", hostlib::ftAutoInc);
        table->FieldDefs().Add("N", hostlib::ftInteger);
        table->FieldDefs().Add("T", hostlib::ftString, 4);
        table->Open();
        source->SetDataSet(table.get());
        n = controller->AddColumn("N");
        t = controller->AddColumn("T");
        controller->SetKeyFieldNames("ID");
        controller->DataModeController().SetSmartRefresh(GetParam());
        controller->SetDataSource(source.get());
    }
    void Add(const Variant& number, const Variant& text)
    {
        table->Append();
        table->FieldByName("N")->SetValue(number);
        table->FieldByName("T")->SetValue(text);
        table->Post();
    }
    // Records 1/a, 2/b, 2/c grouped by N, every group open (rows: 1, 1/a,
    // 2, 2/b, 2/c), under the key fields given, b focused.
    void GroupByNumberAndFocusB(const char* keys)
    {
        controller->SetKeyFieldNames(keys);
        controller->Groups().ClearGrouping();
        controller->Groups().ChangeGrouping(n, 0);
        controller->Groups().FullExpand();
        ASSERT_EQ(controller->GetRowCount(), 5);
        ASSERT_TRUE(controller->ChangeFocusedRowIndex(3));
    }
    int FocusedId() const
    {
        const int record = controller->GetFocusedRecordIndex();
        return record < 0 ? -1 : controller->GetRecordId(record).AsInteger();
    }

    ObjectPtr<hostlib::TMemDataSet> table = MakeObject<hostlib::TMemDataSet>(nullptr);
    ObjectPtr<hostlib::TDataSource> source = MakeObject<hostlib::TDataSource>(nullptr);
    ObjectPtr<db_test::TestDBController> controller = MakeObject<db_test::TestDBController>(nullptr);
    int n = 0;
    int t = 0;
};

} // namespace

// Grouping keeps the focus on its record's own row, expanding its group,
// also when the deletion before it left the focus on the same row number
// (the data set's cursor moved, not the focused row).
TEST_P(DBFocus, GroupingAfterASortedDeletionKeepsTheFocusedRecordsRow)
{
    Add(Variant(1), Variant::Null());
    Add(Variant(3), Variant("b"));
    controller->ChangeSorting(t, soDescending);
    controller->DeleteFocused();
    ASSERT_EQ(table->RecordCount(), 1);
    ASSERT_EQ(FocusedId(), 1);
    controller->Groups().ChangeGrouping(t, 1);
    ASSERT_EQ(controller->GetRowCount(), 2);
    EXPECT_EQ(controller->GetFocusedRowIndex(), 1);
    EXPECT_EQ(FocusedId(), 1);
}

// Collapsing every group posts the edited record first: the focus goes to
// the group row that holds it now, and the data set stays on it.
TEST_P(DBFocus, FullCollapseKeepsTheEditedRecordWhoseGroupTheEditChanged)
{
    Add(Variant(4), Variant("b"));
    Add(Variant(2), Variant("b"));
    controller->Groups().ChangeGrouping(t, 1);
    controller->Groups().FullExpand();
    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(controller->FindRecordIndexByKey(Variant(2))));
    controller->SetEditValue(t, Variant("e"), evsValue);
    controller->Groups().FullCollapse();
    EXPECT_EQ(table->State(), hostlib::dsBrowse);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 2);
    ASSERT_EQ(controller->GetRowCount(), 2);
    EXPECT_EQ(controller->GetFocusedRowIndex(), 1);
    EXPECT_EQ(FocusedId(), 2);
}

// A record the application appends takes the focus on its own row; a sort
// that follows keeps it there, not on the group row its record starts
// (the focus had kept the row number the record before it had).
TEST_P(DBFocus, ASortKeepsTheRowOfARecordTheApplicationAppended)
{
    controller->Groups().ChangeGrouping(n, 0);
    Add(Variant(3), Variant("b"));
    controller->Groups().FullExpand();
    Add(Variant::Null(), Variant("a"));
    ASSERT_EQ(FocusedId(), 2);
    ASSERT_EQ(controller->GetRowInfo(controller->GetFocusedRowIndex()).Level, 1);
    controller->ChangeSorting(n, soDescending);
    EXPECT_EQ(FocusedId(), 2);
    EXPECT_EQ(controller->GetRowInfo(controller->GetFocusedRowIndex()).Level, 1);
}

// The focus is on the group row the data set's record starts; the
// application's edit then moves the record into another group, onto the
// row number the group row had (where smart refresh does not order it
// first there, on its own row). Collapsing another group keeps the focus
// on that record and row kind, and the data set on its record.
TEST_P(DBFocus, ACollapseElsewhereKeepsARecordTheApplicationMovedIntoAnotherGroup)
{
    controller->Groups().ChangeGrouping(n, 0);
    Add(Variant(1), Variant("a"));
    Add(Variant(3), Variant("b"));
    Add(Variant(4), Variant("c"));
    controller->Groups().FullExpand();
    ASSERT_TRUE(controller->ChangeFocusedRowIndex(4));
    ASSERT_EQ(controller->GetRowInfo(4).Level, 0);
    ASSERT_EQ(table->FieldByName("ID")->AsInteger(), 3);
    table->Edit();
    table->FieldByName("N")->SetValue(Variant(3));
    table->Post();
    ASSERT_EQ(controller->GetRowCount(), 5);
    ASSERT_EQ(FocusedId(), 3);
    const int level = controller->GetRowInfo(controller->GetFocusedRowIndex()).Level;
    controller->Groups().ChangeExpanding(0, false, true);
    EXPECT_EQ(FocusedId(), 3);
    EXPECT_EQ(controller->GetRowInfo(controller->GetFocusedRowIndex()).Level, level);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 3);
}

// The controller's Append keeps its new record on the last row of a sorted
// list until it is posted, its Insert just above the focused row; the new
// record is focused either way.
TEST_P(DBFocus, AnAppendedRecordStaysLastAndAnInsertedOneAboveTheFocusedRow)
{
    Add(Variant(1), Variant("a"));
    Add(Variant(2), Variant("b"));
    Add(Variant(3), Variant("c"));
    controller->ChangeSorting(n, soAscending);
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "insert");
        ASSERT_TRUE(controller->ChangeFocusedRowIndex(1));
        append ? controller->Append() : controller->Insert();
        ASSERT_EQ(table->State(), hostlib::dsInsert);
        ASSERT_EQ(controller->GetRowCount(), 4);
        const int row = controller->GetFocusedRowIndex();
        EXPECT_EQ(row, append ? 3 : 1);
        EXPECT_EQ(controller->GetRowInfo(row).RecordIndex, controller->Provider().EditingRecordIndex());
        controller->Cancel();
        ASSERT_EQ(table->RecordCount(), 3);
    }
}

// A filter that hides the data set's record and then a record the
// application appends leave no row focused. The controller's new record
// then comes first among its records, while the data set inserts it before
// the hidden one. Moving down from it posts it, and the data set reads
// every record again in its own order: the focus lands on the record the
// user moved to, not on the one its old index names now (whose group row
// took the focus, or a record of another group).
TEST_P(DBFocus, MovingOnFromANewRecordLandsOnTheRecordMovedTo)
{
    Add(Variant::Null(), Variant("c"));
    Add(Variant(1), Variant("e"));
    controller->ChangeSorting(t, soDescending);
    controller->Groups().ChangeGrouping(t, 0);
    controller->Filter().AddItem(nullptr, controller->GetItem(n), foLess, Variant(0), "0");
    controller->Filter().SetActive(true);
    Add(Variant(3), Variant("a"));
    controller->Insert();
    ASSERT_EQ(table->State(), hostlib::dsInsert);
    controller->SetEditValue(t, Variant("a"), evsValue);
    const int next = controller->GetFocusedRowIndex() + 1;
    ASSERT_LT(next, controller->GetRowCount());
    const TcxRowInfo below = controller->GetRowInfo(next);
    const int id = controller->GetRecordId(below.RecordIndex).AsInteger();
    controller->GotoNext();
    EXPECT_EQ(table->State(), hostlib::dsBrowse);
    EXPECT_EQ(FocusedId(), id);
    EXPECT_EQ(controller->GetRowInfo(controller->GetFocusedRowIndex()).Level, below.Level);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), id);
}

// The application locates the new record it is adding, which posts it into
// a group of its own: the focus stays on the record's own row, its group
// opened, as it does when the controller posts it. No row was focused when
// the controller added the record (the data set stood on a record the
// filter hides), so the controller's place for it is not the data set's.
TEST_P(DBFocus, LocatingTheNewRecordPostsItAndKeepsTheFocusOnItsRow)
{
    Add(Variant(2), Variant("a"));
    Add(Variant(3), Variant("b"));
    Add(Variant(1), Variant("c"));
    controller->Groups().ChangeGrouping(n, 0);
    controller->Filter().AddItem(nullptr, controller->GetItem(n), foGreater, Variant(1), "1");
    controller->Filter().SetActive(true);
    controller->Groups().FullExpand();
    for (const bool byLocate : {false, true}) {
        SCOPED_TRACE(byLocate ? "located" : "posted");
        table->Last();
        controller->Insert();
        ASSERT_EQ(table->State(), hostlib::dsInsert);
        const int number = byLocate ? 8 : 9;
        controller->SetEditValue(n, Variant(number), evsValue);
        ASSERT_EQ(controller->GetRowInfo(controller->GetFocusedRowIndex()).Level, 1);
        if (byLocate)
            EXPECT_TRUE(table->Locate("N", Variant(number)));
        else
            controller->Post();
        EXPECT_EQ(table->State(), hostlib::dsBrowse);
        const int row = controller->GetFocusedRowIndex();
        ASSERT_NE(row, -1);
        EXPECT_EQ(controller->GetRowInfo(row).Level, 1);
        EXPECT_EQ(controller->GetValue(controller->GetFocusedRecordIndex(), n).AsInteger(), number);
        EXPECT_EQ(table->FieldByName("N")->AsInteger(), number);
    }
}

// A record inserted inside a bracket is the controller's last record but
// stands first in the data set (with smart refresh). Edited into a group of
// its own and posted without smart refresh, every record is read again in
// the data set's order: the focus stays on the record's own row, its new
// group opened, as when its index does not change.
TEST_P(DBFocus, APostThatReadsEveryRecordKeepsTheEditedRecordsRowInItsNewGroup)
{
    Add(Variant(3), Variant("b"));
    controller->Groups().ChangeGrouping(t, 0);
    controller->Groups().FullExpand();
    controller->BeginUpdate();
    controller->Insert();
    controller->EndUpdate();
    ASSERT_TRUE(controller->SetEditValue(n, Variant(1), evsValue));
    controller->Post();
    ASSERT_EQ(FocusedId(), 2);
    controller->Edit();
    ASSERT_TRUE(controller->SetEditValue(t, Variant::Null(), evsValue));
    controller->DataModeController().SetSmartRefresh(false);
    controller->Post();
    EXPECT_EQ(FocusedId(), 2);
    const int row = controller->GetFocusedRowIndex();
    ASSERT_NE(row, -1);
    EXPECT_EQ(controller->GetRowInfo(row).Level, 1);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 2);
}

// A record inserted inside a bracket and posted under smart refresh is the
// controller's last record but stands where the data set inserted it.
// Cancelling an edit of it with smart refresh off reads every record again,
// in the data set's order: the focus and the data set's cursor stay on the
// edited record, not on the record now at its old index.
TEST_P(DBFocus, ACancelThatReadsEveryRecordKeepsTheEditedRecordFocused)
{
    Add(Variant(1), Variant("a"));
    Add(Variant(2), Variant("b"));
    ASSERT_TRUE(controller->ChangeFocusedRowIndex(0));
    controller->BeginUpdate();
    controller->Insert();
    controller->EndUpdate();
    ASSERT_TRUE(controller->SetEditValue(n, Variant(3), evsValue));
    controller->Post();
    ASSERT_EQ(FocusedId(), 3);
    controller->DataModeController().SetSmartRefresh(false);
    controller->Edit();
    ASSERT_TRUE(controller->SetEditValue(t, Variant("c"), evsValue));
    controller->Cancel();
    EXPECT_EQ(table->State(), hostlib::dsBrowse);
    EXPECT_EQ(FocusedId(), 3);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 3);
    EXPECT_TRUE(table->Lookup("ID", Variant(3), "T").IsNull());
}

// Without key fields a cancel reads every record again and finds no edited
// record by its key: the focus stays where the reading put it, on the
// record the data set's cancel left the cursor on. An edit of a grouping
// value gave the record a group of its own, and rows built again meanwhile
// moved it to another row number, which names another record's row or a
// group row once its values are back.
TEST_P(DBFocus, ACancelWithoutKeysKeepsTheEditedRecordFocusedWhereverItsRowWas)
{
    controller->SetKeyFieldNames("");
    const int id = controller->AddColumn("ID");
    Add(Variant(1), Variant("a"));
    Add(Variant(1), Variant("b"));
    Add(Variant(2), Variant("a"));
    Add(Variant(2), Variant("b"));
    controller->Groups().ChangeGrouping(n, 0);
    controller->Groups().ChangeGrouping(t, 1);
    const auto idOf = [&](int record) { return record < 0 ? -1 : controller->GetValue(record, id).AsInteger(); };
    for (int record = 1; record <= 4; ++record) {
        for (const int item : {n, t}) {
            SCOPED_TRACE("ID " + std::to_string(record) + (item == n ? ", N" : ", T"));
            controller->Groups().FullExpand();
            int row = 0;
            while (row < controller->GetRowCount() &&
                   (controller->GetRowInfo(row).Level < 2 || idOf(controller->GetRowInfo(row).RecordIndex) != record))
                ++row;
            ASSERT_TRUE(controller->ChangeFocusedRowIndex(row));
            ASSERT_TRUE(controller->SetEditValue(item, item == n ? Variant(3) : Variant("c"), evsValue));
            // The user types into the filter row and clears it again.
            controller->SetIncrementalFilter(t, "a");
            controller->ResetIncrementalFilter();
            controller->Groups().FullExpand();
            controller->Cancel();
            EXPECT_EQ(table->State(), hostlib::dsBrowse);
            EXPECT_EQ(table->FieldByName("ID")->AsInteger(), record);
            const int focused = controller->GetFocusedRowIndex();
            ASSERT_NE(focused, -1);
            EXPECT_EQ(controller->GetRowInfo(focused).Level, 2);
            EXPECT_EQ(idOf(controller->GetFocusedRecordIndex()), record);
        }
    }
}

// Without key fields a post reads every record again and finds the record
// a move picked by no key. Whatever posts (a full collapse, a sort, a focus
// move to another record), the rows the edit changed may be fewer or
// others: the focus then follows the data set's cursor, to the row or group
// row that shows its record, and a value typed next shows there. A collapse
// of another group leaves the focus on the edited record's group row: as
// with keys, the edit goes on.
TEST_P(DBFocus, APostWithoutKeysLeavesTheCursorsRecordFocusedForTheNextValue)
{
    controller->SetKeyFieldNames("");
    const int id = controller->AddColumn("ID");
    const auto idOf = [&](int record) { return record < 0 ? -1 : controller->GetValue(record, id).AsInteger(); };
    const auto recordOf = [&](int wanted) {
        for (int record = 0; record < controller->GetRecordCount(); ++record)
            if (idOf(record) == wanted) return record;
        return -1;
    };
    enum class By { Collapse, FullCollapse, Sort, FocusMove };
    const std::pair<By, const char*> triggers[] = {
        {By::Collapse, "collapse"}, {By::FullCollapse, "full collapse"}, {By::Sort, "sort"}, {By::FocusMove, "focus move"}};
    for (const auto& [by, name] : triggers) {
        for (const int item : {n, t}) {
            SCOPED_TRACE(std::string(name) + (item == n ? ", N" : ", T"));
            if (table->State() != hostlib::dsBrowse) table->Cancel();
            controller->Groups().ClearGrouping();
            controller->ClearSorting(false);
            while (!table->IsEmpty()) table->Delete();
            Add(Variant(3), Variant::Null());
            const int edited = table->FieldByName("ID")->AsInteger();
            Add(Variant(1), Variant("a"));
            Add(Variant(4), Variant("e"));
            // Rows: e, e/4, r3, a, a/1, r2, null, null/3, r1.
            controller->ChangeSorting(t, soDescending);
            controller->Groups().ChangeGrouping(t, 0);
            controller->Groups().ChangeGrouping(n, 1);
            controller->Groups().FullExpand();
            // Each case stops at its first failure; the table goes on.
            [&] {
                ASSERT_TRUE(controller->ChangeFocusedRecordIndex(recordOf(edited)));
                // The edit gives the record a group of its own, closed once built.
                ASSERT_TRUE(controller->SetEditValue(item, item == n ? Variant(0) : Variant("c"), evsValue));
                switch (by) {
                case By::Collapse: controller->Groups().ChangeExpanding(3, false, false); break;
                case By::FullCollapse: controller->Groups().FullCollapse(); break;
                case By::Sort: controller->ChangeSorting(id, soDescending); break;
                case By::FocusMove: {
                    // The group row of record 3.
                    ASSERT_TRUE(controller->ChangeFocusedRowIndex(1));
                    break;
                }
                }
                ASSERT_EQ(table->State(), by == By::Collapse ? hostlib::dsEdit : hostlib::dsBrowse);
                const int focused = controller->GetFocusedRowIndex();
                ASSERT_NE(focused, -1);
                const int cursor = table->FieldByName("ID")->AsInteger();
                if (by != By::FocusMove) {
                    EXPECT_EQ(cursor, edited);
                }
                EXPECT_EQ(idOf(controller->GetFocusedRecordIndex()), cursor);
                ASSERT_TRUE(controller->SetEditValue(t, Variant("z"), evsValue));
                EXPECT_EQ(table->FieldByName("ID")->AsInteger(), cursor);
                EXPECT_EQ(controller->GetValue(recordOf(cursor), t).AsString(), "z");
                controller->Post();
                EXPECT_EQ(table->Lookup("ID", Variant(cursor), "T").AsString(), "z");
            }();
        }
    }
}

// A focus move between the rows of the record being edited (its own row
// and its group row) keeps the edit going, with or without key fields:
// without them the data set must not be moved by nought, which posts. A
// move to another record's row posts the edit.
TEST_P(DBFocus, AMoveWithinTheEditedRecordsRowsKeepsTheEditAndAMoveToAnotherPostsIt)
{
    Add(Variant(1), Variant("a"));
    Add(Variant(2), Variant("b"));
    Add(Variant(2), Variant("c"));
    const int id = controller->AddColumn("ID");
    const auto cursorId = [&] { return table->FieldByName("ID")->AsInteger(); };
    enum class Move { GotoPrev, GroupRow, OtherRecord };
    const std::pair<Move, const char*> moves[] = {
        {Move::GotoPrev, "GotoPrev to the group row"},
        {Move::GroupRow, "focus on the group row"},
        {Move::OtherRecord, "focus on another record"}};
    for (const char* keys : {"ID", ""}) {
        for (const auto& [move, name] : moves) {
            SCOPED_TRACE(std::string(name) + (*keys ? ", keyed" : ", keyless"));
            ASSERT_NO_FATAL_FAILURE(GroupByNumberAndFocusB(keys));
            const int edited = controller->GetValue(controller->GetFocusedRecordIndex(), id).AsInteger();
            ASSERT_EQ(cursorId(), edited);
            ASSERT_TRUE(controller->SetEditValue(t, Variant("x"), evsValue));
            switch (move) {
            case Move::GotoPrev: controller->GotoPrev(); break;
            case Move::GroupRow: ASSERT_TRUE(controller->ChangeFocusedRowIndex(2)); break;
            case Move::OtherRecord: ASSERT_TRUE(controller->ChangeFocusedRowIndex(1)); break;
            }
            const int focused = controller->GetFocusedRecordIndex();
            ASSERT_NE(focused, -1);
            if (move == Move::OtherRecord) {
                EXPECT_EQ(table->State(), hostlib::dsBrowse);
                EXPECT_EQ(table->Lookup("ID", Variant(edited), "T").AsString(), "x");
                EXPECT_EQ(cursorId(), controller->GetValue(focused, id).AsInteger());
                EXPECT_NE(cursorId(), edited);
            } else {
                EXPECT_EQ(controller->GetFocusedRowIndex(), 2);
                EXPECT_EQ(table->State(), hostlib::dsEdit);
                EXPECT_EQ(cursorId(), edited);
                EXPECT_EQ(controller->GetValue(focused, id).AsInteger(), edited);
                EXPECT_EQ(table->FieldByName("T")->AsString(), "x");
                // The edit goes on: a cancel brings the old value back.
                controller->Cancel();
                EXPECT_EQ(table->Lookup("ID", Variant(edited), "T").AsString(), "b");
            }
            if (table->State() != hostlib::dsBrowse) table->Cancel();
            // Put the record back for the next case.
            table->Locate("ID", Variant(edited));
            table->Edit();
            table->FieldByName("T")->SetValue(Variant("b"));
            table->Post();
        }
    }
}

// A focus move from a record being inserted to its group row (by GotoPrev
// or by focusing that row) keeps the insertion going, with key fields or
// without, as for an edit: the data set is not moved, which would post it.
// (Grid mode has no group rows: grouping reads every record.)
TEST_P(DBFocus, AMoveFromAnInsertedRecordToItsGroupRowKeepsTheInsertion)
{
    Add(Variant(1), Variant("a"));
    Add(Variant(2), Variant("b"));
    Add(Variant(2), Variant("c"));
    enum class Move { GotoPrev, GroupRow };
    for (const bool typed : {false, true})
        for (const char* keys : {"ID", ""})
            for (const Move move : {Move::GotoPrev, Move::GroupRow}) {
                SCOPED_TRACE(std::string(typed ? "typed" : "untouched") + (*keys ? ", keyed" : ", keyless") +
                             (move == Move::GotoPrev ? ", GotoPrev" : ", group row focused"));
                ASSERT_NO_FATAL_FAILURE(GroupByNumberAndFocusB(keys));
                // The new record goes above b.
                controller->Insert();
                ASSERT_EQ(table->State(), hostlib::dsInsert);
                if (typed) {
                    ASSERT_TRUE(controller->SetEditValue(t, Variant("x"), evsValue));
                }
                ASSERT_EQ(controller->GetFocusedRowIndex(), 3);
                switch (move) {
                case Move::GotoPrev: controller->GotoPrev(); break;
                case Move::GroupRow: ASSERT_TRUE(controller->ChangeFocusedRowIndex(2)); break;
                }
                EXPECT_EQ(controller->GetFocusedRowIndex(), 2);
                EXPECT_EQ(table->State(), hostlib::dsInsert);
                controller->Cancel();
                if (table->State() != hostlib::dsBrowse) table->Cancel();
                EXPECT_EQ(table->RecordCount(), 3);
                // Anything posted goes, for the next case.
                while (table->RecordCount() > 3) {
                    table->Last();
                    table->Delete();
                }
            }
}

// The focused new record is deleted inside a bracket while the filter
// hides the record the data set then stands on: no row has the focus, and
// so no level. Once an edit lets the filter show that record, the focus
// follows the cursor to the group row the record starts, as for any record
// the data set moved to, not to the row kind the deleted record had.
TEST_P(DBFocus, AFocusLeftOnNoRowForgetsTheLevelOfTheRowItLeft)
{
    controller->Filter().AddItem(nullptr, controller->GetItem(n), foLess, Variant(3), "3");
    controller->Filter().SetActive(true);
    controller->Groups().ChangeGrouping(t, 0);
    Add(Variant(4), Variant("a"));
    controller->Append();
    ASSERT_EQ(controller->GetRowInfo(controller->GetFocusedRowIndex()).Level, 1);
    controller->BeginUpdate();
    controller->DeleteFocused();
    controller->EndUpdate();
    ASSERT_EQ(table->RecordCount(), 1);
    ASSERT_EQ(controller->GetFocusedRowIndex(), -1);
    ASSERT_TRUE(controller->SetEditValue(n, Variant(2), evsValue));
    controller->Filter().SetActive(false);
    EXPECT_EQ(controller->GetFocusedRowIndex(), 0);
    EXPECT_EQ(controller->GetRowInfo(0).Level, 0);
    EXPECT_EQ(FocusedId(), 1);
    EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 1);
}

// The user closed a group and appends or inserts a record in another, then
// cancels it: the data set's cursor, leaving a dropped appended record,
// stands on its last record for a while, in the closed group. The group
// stays closed and the focus goes back to the row the new record had (the
// last one when it was last), the data set's cursor with it.
TEST_P(DBFocus, CancellingANewRecordKeepsTheUsersClosedGroupsClosed)
{
    Add(Variant(1), Variant("a"));
    Add(Variant(2), Variant("b"));
    Add(Variant(3), Variant("b"));
    Add(Variant(4), Variant("a"));
    controller->Groups().ChangeGrouping(t, 0);
    controller->Groups().FullCollapse();
    // Rows: a (closed), b, r2, r3.
    controller->Groups().ChangeExpanding(1, true, false);
    for (const bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "insert");
        ASSERT_TRUE(controller->ChangeFocusedRowIndex(2));
        append ? controller->Append() : controller->Insert();
        ASSERT_EQ(table->State(), hostlib::dsInsert);
        const int row = controller->GetFocusedRowIndex();
        ASSERT_EQ(row, append ? 4 : 2);
        controller->Cancel();
        EXPECT_EQ(table->State(), hostlib::dsBrowse);
        ASSERT_EQ(controller->GetRowCount(), 4);
        EXPECT_FALSE(controller->GetRowInfo(0).Expanded);
        EXPECT_EQ(controller->GetFocusedRowIndex(), append ? 3 : 2);
        const int id = append ? 3 : 2;
        EXPECT_EQ(FocusedId(), id);
        EXPECT_EQ(table->FieldByName("ID")->AsInteger(), id);
    }
}

// Without key fields a record is known only by its place. The controller's
// new record, posted by a move to another row, makes the data set read
// every record again: the move still lands on the row picked (a record in
// a closed group, which opens for it alone, or a group row), and the data
// set's cursor on its record, wherever the new record stood.
TEST_P(DBFocus, WithoutKeysAMoveThatPostsANewRecordLandsOnTheRowPicked)
{
    Add(Variant(1), Variant("a"));
    Add(Variant(2), Variant("b"));
    Add(Variant(2), Variant("c"));
    Add(Variant(3), Variant("d"));
    controller->SetKeyFieldNames("");
    controller->Groups().ChangeGrouping(n, 0);
    // The row showing T at the level, or -1.
    const auto rowOf = [this](const char* text, int level) {
        for (int row = 0; row < controller->GetRowCount(); ++row) {
            const TcxRowInfo info = controller->GetRowInfo(row);
            if (info.Level == level && controller->GetValue(info.RecordIndex, t).AsString() == text) return row;
        }
        return -1;
    };
    const struct {
        bool append;
        bool groupRow;
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.append ? "append" : "insert") + (c.groupRow ? ", group row" : ", record"));
        controller->Groups().FullCollapse();
        ASSERT_TRUE(table->Locate("T", Variant("b")));
        c.append ? controller->Append() : controller->Insert();
        ASSERT_EQ(table->State(), hostlib::dsInsert);
        ASSERT_TRUE(controller->SetEditValue(n, Variant(5), evsValue));
        ASSERT_TRUE(controller->SetEditValue(t, Variant("z"), evsValue));
        if (c.groupRow) {
            const int row = rowOf("a", 0);
            ASSERT_NE(row, -1);
            EXPECT_TRUE(controller->ChangeFocusedRowIndex(row));
            EXPECT_EQ(controller->GetFocusedRowIndex(), rowOf("a", 0));
        } else {
            int record = -1;
            for (int r = 0; r < controller->GetRecordCount(); ++r)
                if (controller->GetValue(r, t).AsString() == "d") record = r;
            ASSERT_NE(record, -1);
            controller->ChangeFocusedRecordIndex(record);
            EXPECT_EQ(controller->GetFocusedRowIndex(), rowOf("d", 1));
            EXPECT_EQ(controller->GetValue(controller->GetFocusedRecordIndex(), t).AsString(), "d");
        }
        EXPECT_EQ(table->State(), hostlib::dsBrowse);
        EXPECT_EQ(table->FieldByName("T")->AsString(), c.groupRow ? "a" : "d");
        // No group opened but the picked record's (and, for an insertion,
        // the one it was begun in).
        for (const char* closed : {"a", "b"}) {
            if (!c.append && std::string(closed) == "b") continue;
            const int row = rowOf(closed, 0);
            ASSERT_NE(row, -1) << closed;
            EXPECT_FALSE(controller->GetRowInfo(row).Expanded) << closed;
        }
        table->Locate("T", Variant("z"));
        table->Delete();
    }
}

INSTANTIATE_TEST_SUITE_P(SmartRefresh, DBFocus, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });
