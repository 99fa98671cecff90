// The data-set controller under an application that changes its data set
// itself (records loaded, key navigation, sync mode): the focus follows the
// cursor, edits reach the cursor's record only, and changes made while the
// controller is locked are shown once it is unlocked.

#include <gtest/gtest.h>

#include <string>
#include <initializer_list>

#include "components/data/cxDBData.h"
#include "components/data/cxVariants.h"
#include "tests/components/data/test_data_db_fixture.h"

using db_test::TestDBController;
using hostlib::MakeObject;
using hostlib::ObjectPtr;
using hostlib::Variant;

namespace {

// Records with an ID key, a group value G and a text T; the view groups by
// G and sorts by T.
class DBSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        table->FieldDefs().Add("ID", hostlib::ftInteger);
        table->FieldDefs().Add("G", hostlib::ftInteger);
        table->FieldDefs().Add("T", hostlib::ftString, 8);
        table->Open();
        source->SetDataSet(table.get());
        group = controller->AddColumn("G");
        text = controller->AddColumn("T");
        controller->SetKeyFieldNames("ID");
    }
    struct Row {
        int id;
        int g;
        const char* t;
    };
    void Add(const Row& row) { table->AppendRecord({Variant(row.id), Variant(row.g), Variant(row.t)}); }
    // The rows bound to a multi-selecting controller, grouped by G and
    // sorted by T when asked.
    void Open(std::initializer_list<Row> rows, bool grouped)
    {
        for (const Row& row : rows) Add(row);
        controller->SetDataSource(source.get());
        controller->SetMultiSelect(true);
        if (!grouped) return;
        controller->ChangeSorting(text, soAscending);
        controller->Groups().ChangeGrouping(group, 0);
        controller->Groups().FullExpand();
    }
    // The data set's own edit of its current record, not yet posted.
    void Write(const char* field, const Variant& value)
    {
        table->Edit();
        table->FieldByName(field)->SetValue(value);
    }
    void Goto(int id) { ASSERT_TRUE(table->Locate("ID", Variant(id))); }
    std::string Text(int record) const { return hostlib::VarToStr(controller->GetValue(record, text)); }
    int RecordOfId(int id) const { return controller->FindRecordIndexByKey(Variant(id)); }
    std::string Rows() const
    {
        std::string rows;
        for (int r = 0; r < controller->GetRowCount(); ++r) {
            const TcxRowInfo info = controller->GetRowInfo(r);
            rows += (r == controller->GetFocusedRowIndex() ? ">" : "") +
                    (info.Level == 0 ? "g" : Text(info.RecordIndex)) + " ";
        }
        return rows;
    }

    ObjectPtr<hostlib::TMemDataSet> table = MakeObject<hostlib::TMemDataSet>(nullptr);
    ObjectPtr<hostlib::TDataSource> source = MakeObject<hostlib::TDataSource>(nullptr);
    ObjectPtr<TestDBController> controller = MakeObject<TestDBController>(nullptr);
    int group = 0, text = 0;
};

} // namespace

// The cursor on the record that comes first in its group focuses the group
// row; once that record is deleted, the cursor's next record is not first
// in the group: its own row takes the focus, and the data set's edit of it
// changes that record alone.
TEST_F(DBSync, AfterADeleteTheFocusStaysOnTheCursorsRecord)
{
    Open({{1, 7, "b"}, {2, 7, "a"}, {3, 7, "c"}}, true);
    Goto(2);
    ASSERT_EQ(Rows(), ">g a b c ");
    table->Delete(); // "a" goes; the cursor is on "c"
    ASSERT_EQ(table->FieldByName("T")->AsString(), "c");
    EXPECT_EQ(Rows(), "g b >c ");
    EXPECT_EQ(controller->GetFocusedRecordIndex(), RecordOfId(3));

    controller->ChangeRowSelection(1, true); // "b"
    Write("T", Variant("d"));
    EXPECT_EQ(Text(RecordOfId(1)), "b");
    EXPECT_EQ(Text(RecordOfId(3)), "d");
    table->Post();
    EXPECT_EQ(Rows(), "g b >d ");
    ASSERT_EQ(controller->GetSelectedCount(), 1);
    EXPECT_EQ(controller->GetSelectedRowIndex(0), 1);
}

// The cursor's record moved into a collapsed group, where it is not first:
// its own row takes the focus and is shown, selected as it was.
TEST_F(DBSync, ARecordMovedIntoACollapsedGroupKeepsItsSelection)
{
    Open({{1, 1, "a"}, {2, 1, "b"}, {3, 2, "c"}}, true);
    controller->Groups().ChangeExpanding(0, false, false);
    table->First();
    Goto(3); // the first record of its group: the group row
    ASSERT_EQ(Rows(), "g >g c ");
    controller->ChangeRowSelection(2, true);
    Write("G", Variant(1));
    table->Post();
    EXPECT_EQ(Rows(), "g a b >c ");
    ASSERT_EQ(controller->GetSelectedCount(), 1);
    EXPECT_EQ(controller->GetSelectedRowIndex(0), 3);
}

// Changes made while the controller's update is open are no moves of the
// cursor: the rows show them once the update ends.
TEST_F(DBSync, ChangesMadeInsideAnUpdateAreShownWhenItEnds)
{
    Open({{1, 1, "a"}, {2, 1, "b"}, {3, 2, "c"}}, true);
    controller->BeginUpdate();
    Goto(2);
    table->Delete();
    Add({4, 2, "d"});
    Goto(1);
    Write("T", Variant("e"));
    table->Post();
    controller->EndUpdate();
    EXPECT_EQ(controller->GetRecordCount(), 3);
    EXPECT_EQ(Rows(), ">g e g c d ");

    // The controller's own deletion too.
    controller->BeginUpdate();
    controller->DeleteFocused();
    controller->EndUpdate();
    EXPECT_EQ(controller->GetRecordCount(), 2);
    EXPECT_EQ(Rows().find('e'), std::string::npos);
}

// Inside an update the focus has not followed the cursor yet: the data
// set's edit still changes the cursor's record alone, and the selection of
// both records stays.
TEST_F(DBSync, AnEditInsideAnUpdateChangesTheCursorsRecord)
{
    Open({{1, 1, "a"}, {2, 1, "b"}}, false);
    controller->SelectAll();
    controller->BeginUpdate();
    table->First();
    Write("T", Variant("c"));
    EXPECT_EQ(Text(RecordOfId(2)), "b");
    table->Post();
    controller->EndUpdate();
    EXPECT_EQ(Text(RecordOfId(1)), "c");
    EXPECT_EQ(Text(RecordOfId(2)), "b");
    EXPECT_EQ(controller->GetSelectedCount(), 2);

    // A record the controller has not read yet: no loaded one is edited.
    controller->BeginUpdate();
    Add({3, 1, "d"});
    Write("T", Variant("e"));
    EXPECT_EQ(Text(RecordOfId(1)), "c");
    EXPECT_EQ(Text(RecordOfId(2)), "b");
    table->Post();
    controller->EndUpdate();
    EXPECT_EQ(Text(RecordOfId(3)), "e");
    EXPECT_EQ(Text(RecordOfId(2)), "b");
    EXPECT_EQ(controller->GetSelectedCount(), 2);
}

// Out of sync the focus stays where the user put it while the application
// changes another record through the data set: smart refresh reads that
// record again all the same, and one whose key the change gave anew too.
TEST_F(DBSync, OutOfSyncSmartRefreshReadsTheRecordTheDataSetChanged)
{
    Open({{1, 1, "a"}, {2, 1, "b"}, {3, 1, "c"}}, true);
    controller->DataModeController().SetSyncMode(false);
    controller->DataModeController().SetSmartRefresh(true);
    ASSERT_TRUE(controller->IsSmartRefresh());
    controller->SetFocusedRowIndex(1);
    Goto(3);
    Write("T", Variant("d"));
    table->Post();
    EXPECT_EQ(Text(RecordOfId(3)), "d");
    EXPECT_EQ(Rows(), "g >a b d ");

    Write("ID", Variant(5));
    table->Post();
    EXPECT_EQ(RecordOfId(3), -1);
    ASSERT_NE(RecordOfId(5), -1);
    EXPECT_EQ(Text(RecordOfId(5)), "d");
    EXPECT_EQ(Rows(), "g >a b d ");
}

// Out of sync the one change made behind disabled controls may be at any
// record, not only the cursor's: once they are enabled the rows show the
// record the data set changed, wherever its cursor went back to, and the
// focus stays where the user put it; with smart refresh as without, inside
// an update bracket or not.
TEST_F(DBSync, OutOfSyncAChangeBehindDisabledControlsIsShownWhereverTheCursorIs)
{
    struct Case {
        const char* name;
        int edited;   // the record the application edits
        int cursorAt; // where it leaves the cursor before enabling
        const char* rows;
    };
    const Case cases[] = {
        {"another record, cursor back", 2, 3, "g >a c x "},
        {"another record, cursor left there", 2, 2, "g >a c x "},
        {"the cursor's record", 3, 3, "g >a b x "},
        {"the focused record, cursor back", 1, 3, "g b c >x "},
    };
    for (const Case& c : cases)
        for (const bool smart : {false, true})
            for (const bool bracket : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (smart ? ", smart" : "") + (bracket ? ", bracket" : ""));
                // A fresh set for each case: the controller goes first.
                controller = MakeObject<TestDBController>(nullptr);
                source = MakeObject<hostlib::TDataSource>(nullptr);
                table = MakeObject<hostlib::TMemDataSet>(nullptr);
                SetUp();
                controller->DataModeController().SetSmartRefresh(smart);
                Open({{1, 1, "a"}, {2, 1, "b"}, {3, 1, "c"}}, true);
                controller->DataModeController().SetSyncMode(false);
                controller->SetFocusedRowIndex(1);
                Goto(3);
                ASSERT_EQ(Rows(), "g >a b c ");

                if (bracket) controller->BeginUpdate();
                table->DisableControls();
                Goto(c.edited);
                Write("T", Variant("x"));
                table->Post();
                Goto(c.cursorAt);
                table->EnableControls();
                if (bracket) controller->EndUpdate();

                EXPECT_EQ(Rows(), c.rows);
                EXPECT_EQ(Text(RecordOfId(c.edited)), "x");
            }
}

// Out of sync every record is read again after the application inserts or
// deletes one; the focus stays with its record, not with its old index.
TEST_F(DBSync, OutOfSyncTheFocusStaysWithItsRecordThroughAReload)
{
    Open({{1, 1, "a"}, {2, 1, "b"}, {3, 1, "c"}}, true);
    controller->DataModeController().SetSyncMode(false);
    controller->SetFocusedRowIndex(2);
    ASSERT_EQ(Rows(), "g a >b c ");

    table->First();
    table->Insert();
    table->FieldByName("ID")->SetValue(Variant(4));
    table->FieldByName("G")->SetValue(Variant(1));
    table->FieldByName("T")->SetValue(Variant("d"));
    table->Post();
    EXPECT_EQ(Rows(), "g a >b c d ");
    EXPECT_EQ(controller->GetFocusedRecordIndex(), RecordOfId(2));

    table->First();
    table->Delete();
    EXPECT_EQ(Rows(), "g a >b c ");
    EXPECT_EQ(controller->GetFocusedRecordIndex(), RecordOfId(2));

    // The focused record itself gone: the focus stays on a row.
    Goto(2);
    table->Delete();
    EXPECT_NE(controller->GetFocusedRowIndex(), -1);
}

// A reload may give the cursor's record the index the focused one had: the
// focus still moves to another record, and takes the row a move of the
// cursor gives (the group row it starts), not the level of the row it left.
TEST_F(DBSync, AReloadThatMovesTheCursorTakesNoLevelOfTheRecordLeft)
{
    Open({{1, 1, "a"}, {2, 1, "b"}, {3, 2, "c"}}, true);
    Goto(2);
    ASSERT_EQ(Rows(), "g a >b g c ");
    ASSERT_EQ(RecordOfId(2), 1);
    table->Delete(); // "b" goes; the cursor is on "c", now record 1
    ASSERT_EQ(RecordOfId(3), 1);
    EXPECT_EQ(Rows(), "g a >g c ");
    EXPECT_EQ(controller->GetFocusedRecordIndex(), RecordOfId(3));
}
