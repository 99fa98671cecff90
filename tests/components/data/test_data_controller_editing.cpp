// The edit buffer: edit, insert, append, set value, post, cancel, and
// deletion with the focus moving to the right record.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "components/data/cxDataFilter.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

class ControllerEditing : public ::testing::Test {
protected:
    // Records "r0".."r<n-1>" in the text item.
    void Load(int count)
    {
        dc->SetRecordCount(count);
        for (int r = 0; r < count; ++r) dc->SetValue(r, text, Variant("r" + std::to_string(r)));
        dc->notices.clear();
    }

    std::vector<std::string> Column() { return RowTexts(*dc, text); }

    std::string State()
    {
        const TcxDataControllerEditState s = dc->GetEditState();
        std::string result;
        if (s.Contains(dceInsert)) result += "I";
        if (s.Contains(dceEdit)) result += "E";
        if (s.Contains(dceChanging)) result += "C";
        if (s.Contains(dceModified)) result += "M";
        return result.empty() ? "-" : result;
    }

    TestDataControllerPtr dc = MakeTestDataController();
    int text = dc->AddColumn(TcxStringValueType::Class());
};

TEST_F(ControllerEditing, EditPostAndCancelTransitions)
{
    Load(3);
    dc->ChangeFocusedRowIndex(1);
    EXPECT_EQ(State(), "-");
    EXPECT_FALSE(dc->GetIsEditing());

    dc->Edit();
    EXPECT_EQ(State(), "E");
    EXPECT_TRUE(dc->GetIsEditing());
    EXPECT_EQ(dc->GetEditingRecordIndex(), 1);
    EXPECT_EQ(dc->NoticesOf("record"), std::vector<std::string>{"record 1"});

    EXPECT_TRUE(dc->SetEditValue(text, Variant("changed"), evsValue));
    EXPECT_EQ(State(), "ECM");
    EXPECT_EQ(dc->GetEditValue(text, evsValue).AsString(), "changed");
    dc->PostEditingData();
    EXPECT_EQ(State(), "EM");

    // Cancel restores the values saved when editing started.
    dc->Cancel();
    EXPECT_EQ(State(), "-");
    EXPECT_EQ(dc->GetValue(1, text).AsString(), "r1");
    EXPECT_EQ(dc->GetFocusedRowIndex(), 1);

    dc->Edit();
    dc->SetEditValue(text, Variant("kept"), evsValue);
    dc->Edit(); // editing again keeps the saved copy
    dc->Post();
    EXPECT_EQ(State(), "-");
    EXPECT_EQ(dc->GetValue(1, text).AsString(), "kept");
    // Posting with nothing edited does nothing.
    dc->notices.clear();
    dc->Post();
    EXPECT_TRUE(dc->NoticesOf("data").empty());
}

TEST_F(ControllerEditing, EventsAroundPostAndCancel)
{
    Load(2);
    std::vector<std::string> events;
    auto note = [&](const char* name) {
        return TcxDataControllerNotifyEvent::FromFunction([&events, name](TcxCustomDataController*) { events.push_back(name); });
    };
    dc->OnBeforePost = note("before post");
    dc->OnAfterPost = note("after post");
    dc->OnBeforeCancel = note("before cancel");
    dc->OnAfterCancel = note("after cancel");
    dc->OnBeforeInsert = note("before insert");
    dc->OnAfterInsert = note("after insert");
    dc->OnNewRecord = TcxDataControllerRecordEvent::FromFunction(
        [&](TcxCustomDataController*, int r) { events.push_back("new " + std::to_string(r)); });

    dc->ChangeFocusedRowIndex(0);
    dc->Edit();
    dc->SetEditValue(text, Variant("x"), evsValue);
    dc->Post();
    dc->Append();
    dc->Cancel();
    EXPECT_EQ(events, (std::vector<std::string>{"before post", "after post", "before insert", "new 2", "after insert",
                                                "before cancel", "after cancel"}));
}

TEST_F(ControllerEditing, InsertAndAppendFocusTheNewRecord)
{
    Load(3);
    dc->ChangeFocusedRowIndex(1);
    dc->Insert();
    EXPECT_EQ(State(), "I");
    EXPECT_EQ(dc->GetRecordCount(), 4);
    EXPECT_EQ(dc->GetFocusedRecordIndex(), 1);
    dc->SetEditValue(text, Variant("ins"), evsValue);
    dc->Post();
    EXPECT_EQ(Column(), (std::vector<std::string>{"r0", "ins", "r1", "r2"}));

    dc->Append();
    EXPECT_EQ(State(), "I");
    EXPECT_EQ(dc->GetFocusedRecordIndex(), 4);
    EXPECT_EQ(dc->GetFocusedRowIndex(), 4);
    dc->SetEditValue(text, Variant("app"), evsValue);
    dc->Post();
    EXPECT_EQ(Column(), (std::vector<std::string>{"r0", "ins", "r1", "r2", "app"}));
}

TEST_F(ControllerEditing, UntouchedInsertionIsDroppedByPostAndCancel)
{
    Load(2);
    dc->ChangeFocusedRowIndex(1);
    dc->Insert();
    EXPECT_EQ(dc->GetRecordCount(), 3);
    dc->Post();
    EXPECT_EQ(dc->GetRecordCount(), 2);
    EXPECT_EQ(State(), "-");

    dc->Append();
    dc->SetEditValue(text, Variant("gone"), evsValue);
    dc->Cancel();
    EXPECT_EQ(dc->GetRecordCount(), 2);
    EXPECT_EQ(Column(), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(dc->GetFocusedRowIndex(), 1);
}

// Keeps (group, name) rows and inserts a new one before the record it is
// given, reporting each change of its list.
class GroupNameSource : public TcxCustomDataSource {
public:
    struct Row {
        int id = 0;
        Variant cells[2];
    };

    TcxDataRecordHandle AppendRecord() override { return Add(rows.end()); }
    TcxDataRecordHandle InsertRecord(TcxDataRecordHandle before) override { return Add(Find(before)); }
    void DeleteRecord(TcxDataRecordHandle handle) override
    {
        rows.erase(Find(handle));
        DataChanged();
    }
    int GetRecordCount() override { return static_cast<int>(rows.size()); }
    TcxDataRecordHandle GetRecordHandle(int index) override { return rows.at(static_cast<std::size_t>(index)).id; }
    Variant GetValue(TcxDataRecordHandle handle, TcxDataItemHandle item) override
    {
        const auto at = Find(handle);
        return at == rows.end() ? Variant::Null() : at->cells[item];
    }
    void SetValue(TcxDataRecordHandle handle, TcxDataItemHandle item, const Variant& value) override
    {
        if (const auto at = Find(handle); at != rows.end()) at->cells[item] = value;
    }

    std::vector<Row> rows;

private:
    std::vector<Row>::iterator Find(TcxDataRecordHandle handle)
    {
        return std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.id == handle; });
    }
    TcxDataRecordHandle Add(std::vector<Row>::iterator at)
    {
        const int id = nextId_++;
        rows.insert(at, Row{id, {Variant::Null(), Variant::Null()}});
        DataChanged();
        return id;
    }
    int nextId_ = 1;
};

struct CancelledInsertCase {
    const char* name;
    bool grouped;
    bool assignGroupingValues;
    const char* expanded;  // the groups left open: "" all
    const char* from;      // the focused row: a name, or "g:" and a group
    bool append;
    const char* focus;     // where the cancel leaves the focus
};

// Cancelling a new record gives the focus back to the row it was on, the
// last row where that is gone: an insertion comes back to the record it was
// inserted above, an append to the last record, one from a group row to the
// group's first record, and one that split its group with a Null one to
// whatever row then takes its place, a group row too. In storage and provider mode alike, touched or not,
// and an update bracket around the cancel, or the insertion too, ends with
// the focus where no bracket leaves it.
TEST(ControllerEditingCancel, ACancelledInsertionFocusesTheRowItWasOnClampedToTheLast)
{
    const CancelledInsertCase cases[] = {
        {"insert on a middle record", false, true, "", "n2", false, "n2"},
        {"insert on the first record", false, true, "", "n0", false, "n0"},
        {"insert on the last record", false, true, "", "n3", false, "n3"},
        {"append from the first record", false, true, "", "n0", true, "n3"},
        {"grouped: insert on a second record", true, true, "", "n3", false, "n3"},
        {"grouped: insert on a group row", true, true, "", "g:b", false, "n2"},
        {"grouped: insert on a closed group row", true, true, "a", "g:b", false, "n2"},
        {"grouped: append from the first record", true, true, "", "n0", true, "n3"},
        // Pinned above the record it was inserted on, its Null group splits
        // that record's: two rows more, gone with it.
        {"grouped, no values: insert on the last group's second record", true, false, "", "n3", false, "n3"},
        {"grouped, no values: insert on the first group's second record", true, false, "", "n1", false, "g:b"},
        {"grouped, no values: insert with the first group closed", true, false, "b", "n3", false, "n3"},
        {"grouped, no values: append", true, false, "", "n1", true, "n3"},
    };
    const auto focused = [](TcxCustomDataController& dc, bool grouped) -> std::string {
        const int row = dc.GetFocusedRowIndex();
        if (row == -1) return "none";
        const TcxRowInfo info = dc.GetRowInfo(row);
        if (grouped && info.Level == 0) return "g:" + dc.GetDisplayText(info.RecordIndex, 0);
        return dc.GetDisplayText(info.RecordIndex, 1);
    };
    const char* const brackets[] = {"no bracket", "bracket around the cancel", "bracket around both"};
    for (const CancelledInsertCase& c : cases)
        for (const bool provider : {false, true})
            for (const bool touched : {false, true})
                for (int bracket = 0; bracket < 3; ++bracket) {
                    SCOPED_TRACE(std::string(c.name) + (provider ? ", provider" : ", storage") + (touched ? ", touched, " : ", untouched, ") +
                                 brackets[bracket]);
                    const std::pair<const char*, const char*> records[] = {{"a", "n0"}, {"a", "n1"}, {"b", "n2"}, {"b", "n3"}};
                    auto source = hostlib::MakeObject<GroupNameSource>();
                    TestDataControllerPtr dc = MakeTestDataController();
                    dc->AddColumn(TcxStringValueType::Class());
                    dc->AddColumn(TcxStringValueType::Class());
                    if (provider) {
                        for (const auto& [group, name] : records) source->rows.push_back({static_cast<int>(source->rows.size()) + 100, {Variant(group), Variant(name)}});
                        dc->SetCustomDataSource(source.get());
                    } else {
                        dc->SetRecordCount(4);
                        for (int r = 0; r < 4; ++r) {
                            dc->SetValue(r, 0, Variant(records[r].first));
                            dc->SetValue(r, 1, Variant(records[r].second));
                        }
                    }
                    if (!c.assignGroupingValues) dc->SetOptions(dc->Options() - TcxDataControllerOptions{dcoAssignGroupingValues});
                    if (c.grouped) {
                        dc->Groups().ChangeGrouping(0, 0);
                        dc->Groups().FullCollapse();
                        for (int row = dc->GetRowCount(); row-- > 0;)
                            if (*c.expanded == 0 || dc->GetDisplayText(dc->GetRowInfo(row).RecordIndex, 0) == c.expanded)
                                dc->Groups().ChangeExpanding(row, true, false);
                    }
                    for (int row = 0; row < dc->GetRowCount() && focused(*dc, c.grouped) != c.from; ++row) dc->ChangeFocusedRowIndex(row);
                    ASSERT_EQ(focused(*dc, c.grouped), c.from);
                    if (bracket == 2) dc->BeginUpdate();
                    if (c.append)
                        dc->Append();
                    else
                        dc->Insert();
                    ASSERT_TRUE(dc->GetIsEditing());
                    if (touched) dc->SetEditValue(1, Variant("new"), evsValue);
                    if (bracket == 1) dc->BeginUpdate();
                    dc->Cancel();
                    if (bracket != 0) dc->EndUpdate();
                    EXPECT_FALSE(dc->GetIsEditing());
                    EXPECT_EQ(dc->GetRecordCount(), 4);
                    EXPECT_EQ(focused(*dc, c.grouped), c.focus);
                    dc->SetCustomDataSource(nullptr);
                }
}

TEST_F(ControllerEditing, InsertIntoAnEmptyController)
{
    dc->Insert();
    EXPECT_EQ(dc->GetRecordCount(), 1);
    EXPECT_EQ(dc->GetFocusedRowIndex(), 0);
    dc->SetEditValue(text, Variant("first"), evsValue);
    dc->Post();
    EXPECT_EQ(Column(), std::vector<std::string>{"first"});
}

TEST_F(ControllerEditing, TextSourceStoresEmptyTextAsNull)
{
    Load(1);
    dc->ChangeFocusedRowIndex(0);
    EXPECT_TRUE(dc->SetEditValue(text, Variant(""), evsText));
    EXPECT_TRUE(dc->GetValue(0, text).IsNull());
    EXPECT_TRUE(dc->SetEditValue(text, Variant(""), evsValue));
    EXPECT_EQ(dc->GetValue(0, text).VarType(), hostlib::varString);
}

TEST_F(ControllerEditing, ImmediatePostPostsEverySetEditValue)
{
    Load(2);
    dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoImmediatePost});
    dc->ChangeFocusedRowIndex(0);
    int posts = 0;
    dc->OnAfterPost = TcxDataControllerNotifyEvent::FromFunction([&](TcxCustomDataController*) { ++posts; });
    dc->SetEditValue(text, Variant("a"), evsValue);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(State(), "-");
    dc->SetEditValue(text, Variant("b"), evsValue);
    EXPECT_EQ(posts, 2);
}

TEST_F(ControllerEditing, EditingNeedsAFocusedRecord)
{
    Load(2);
    EXPECT_THROW(dc->SetEditValue(text, Variant("x"), evsValue), EcxInvalidDataControllerOperation);
    EXPECT_THROW(dc->GetEditValue(text, evsValue), EcxInvalidDataControllerOperation);
    EXPECT_THROW(dc->SetEditValue(5, Variant("x"), evsValue), EcxInvalidDataControllerOperation);
    EXPECT_EQ(State(), "-");
}

TEST_F(ControllerEditing, MovingTheFocusPostsTheEdit)
{
    Load(3);
    dc->ChangeFocusedRowIndex(0);
    dc->SetEditValue(text, Variant("moved"), evsValue);
    EXPECT_EQ(State(), "ECM");
    dc->GotoNext();
    EXPECT_EQ(State(), "-");
    EXPECT_EQ(dc->GetValue(0, text).AsString(), "moved");
}

TEST_F(ControllerEditing, EditOperations)
{
    TcxDataControllerEditOperations ops = dc->GetEditOperations();
    EXPECT_TRUE(ops.Contains(dceoAppend) && ops.Contains(dceoEdit) && ops.Contains(dceoInsert) && ops.Contains(dceoShowEdit));
    EXPECT_FALSE(ops.Contains(dceoDelete));
    Load(1);
    EXPECT_TRUE(dc->GetEditOperations().Contains(dceoDelete));
}

// ---- deletion ----------------------------------------------------------------

TEST_F(ControllerEditing, DeleteFocusedMovesToTheNearestRow)
{
    struct Case {
        int count;
        int focused;
        std::vector<std::string> rows;
        int focusedRow;
        const char* focusedText;
    };
    const Case cases[] = {
        {5, 2, {"r0", "r1", "r3", "r4"}, 2, "r3"},
        {5, 0, {"r1", "r2", "r3", "r4"}, 0, "r1"},
        {5, 4, {"r0", "r1", "r2", "r3"}, 3, "r3"},
        {1, 0, {}, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.focused));
        dc->SetRecordCount(0);
        Load(c.count);
        dc->ChangeFocusedRowIndex(c.focused);
        std::vector<int> deleted;
        dc->OnBeforeDelete =
            TcxDataControllerRecordEvent::FromFunction([&](TcxCustomDataController*, int r) { deleted.push_back(r); });
        dc->DeleteFocused();
        EXPECT_EQ(deleted, std::vector<int>{c.focused});
        EXPECT_EQ(Column(), c.rows);
        EXPECT_EQ(dc->GetFocusedRowIndex(), c.focusedRow);
        if (c.focusedText) {
            EXPECT_EQ(dc->GetValue(dc->GetFocusedRecordIndex(), text).AsString(), c.focusedText);
        }
        EXPECT_EQ(dc->NearestRecordIndex(), -1);
    }
}

TEST_F(ControllerEditing, DeleteFocusedInASortedList)
{
    Load(4); // r0..r3 shown descending: r3 r2 r1 r0
    dc->ChangeSorting(text, soDescending);
    dc->ChangeFocusedRowIndex(1); // r2
    dc->DeleteFocused();
    EXPECT_EQ(Column(), (std::vector<std::string>{"r3", "r1", "r0"}));
    EXPECT_EQ(dc->GetFocusedRowIndex(), 1);
    EXPECT_EQ(dc->GetValue(dc->GetFocusedRecordIndex(), text).AsString(), "r1");
}

TEST_F(ControllerEditing, DeleteSelectionKeepsTheFocusOnTheRecordAfterIt)
{
    // Rows 3, 4 and 5 selected with 5 focused: the nearest record is 6, and
    // after the three deletions it is record 3.
    Load(9);
    dc->SetMultiSelect(true);
    dc->ChangeFocusedRowIndex(5);
    dc->SelectRows(3, 5);
    EXPECT_EQ(dc->GetSelectedCount(), 3);
    dc->DeleteSelection();
    EXPECT_EQ(Column(), (std::vector<std::string>{"r0", "r1", "r2", "r6", "r7", "r8"}));
    EXPECT_EQ(dc->GetFocusedRecordIndex(), 3);
    EXPECT_EQ(dc->GetValue(3, text).AsString(), "r6");
    EXPECT_EQ(dc->GetSelectedCount(), 0);
}

TEST_F(ControllerEditing, DeleteSelectionWithTheFocusOutsideIt)
{
    Load(6);
    dc->SetMultiSelect(true);
    dc->ChangeFocusedRowIndex(4);
    dc->ClearSelection();
    dc->SelectRows(1, 2);
    dc->DeleteSelection();
    EXPECT_EQ(Column(), (std::vector<std::string>{"r0", "r3", "r4", "r5"}));
    EXPECT_EQ(dc->GetValue(dc->GetFocusedRecordIndex(), text).AsString(), "r4");
}

TEST_F(ControllerEditing, DeleteRecordsSortsAndDropsDuplicates)
{
    Load(6);
    std::vector<int> order;
    dc->OnBeforeDelete = TcxDataControllerRecordEvent::FromFunction([&](TcxCustomDataController*, int r) { order.push_back(r); });
    dc->notices.clear();
    dc->DeleteRecords({4, 1, 4, 2});
    EXPECT_EQ(order, (std::vector<int>{4, 2, 1}));
    EXPECT_EQ(Column(), (std::vector<std::string>{"r0", "r3", "r5"}));
    // One bracket: one data notice.
    EXPECT_EQ(dc->NoticesOf("data").size(), 1u);
    EXPECT_THROW(dc->DeleteRecords({0, 3}), EcxInvalidDataControllerOperation);
    EXPECT_EQ(dc->GetRecordCount(), 3);
}

// Deleting the edited record ends editing; deleting another, before or
// after it, leaves the edit on its record.
TEST_F(ControllerEditing, DeletingTheEditedRecordEndsEditingAndOthersLeaveIt)
{
    Load(4);
    dc->ChangeFocusedRowIndex(2);
    dc->Edit();
    dc->DeleteRecord(0);
    EXPECT_EQ(State(), "E");
    EXPECT_EQ(dc->GetEditingRecordIndex(), 1);
    EXPECT_EQ(dc->GetValue(dc->GetEditingRecordIndex(), text).AsString(), "r2");
    dc->DeleteRecord(2);
    EXPECT_EQ(State(), "E");
    EXPECT_EQ(dc->GetEditingRecordIndex(), 1);
    dc->DeleteRecord(dc->GetEditingRecordIndex());
    EXPECT_EQ(State(), "-");
}

TEST_F(ControllerEditing, EditedLastRowStaysLastUntilPosted)
{
    Load(3); // r0 r1 r2 ascending
    dc->ChangeSorting(text, soAscending);
    dc->ChangeFocusedRowIndex(2);
    dc->Edit();
    dc->SetEditValue(text, Variant("a"), evsValue);
    EXPECT_EQ(Column(), (std::vector<std::string>{"r0", "r1", "a"}));
    dc->Post();
    EXPECT_EQ(Column(), (std::vector<std::string>{"a", "r0", "r1"}));
    EXPECT_EQ(dc->GetFocusedRowIndex(), 0);
}

TEST_F(ControllerEditing, InsertedRecordStaysAboveTheFocusedRowUntilPosted)
{
    Load(3);
    dc->ChangeSorting(text, soAscending);
    dc->ChangeFocusedRowIndex(1); // r1
    dc->Insert();
    dc->SetEditValue(text, Variant("zz"), evsValue);
    EXPECT_EQ(Column(), (std::vector<std::string>{"r0", "zz", "r1", "r2"}));
    dc->Post();
    EXPECT_EQ(Column(), (std::vector<std::string>{"r0", "r1", "r2", "zz"}));

    dc->Append();
    dc->SetEditValue(text, Variant("a"), evsValue);
    EXPECT_EQ(Column().back(), "a");
    dc->Post();
    EXPECT_EQ(Column().front(), "a");
}

TEST_F(ControllerEditing, NewItemRowEditsAnInternalRecordAndAppendsOnPost)
{
    Load(2);
    dc->SetUseNewItemRowForEditing(true);
    dc->SetNewItemRowFocused(true);
    EXPECT_TRUE(dc->GetNewItemRowFocused());
    EXPECT_EQ(dc->GetFocusedRowIndex(), -1);
    EXPECT_TRUE(dc->GetEditValue(text, evsValue).IsNull());
    EXPECT_TRUE(dc->SetEditValue(text, Variant("new"), evsValue));
    EXPECT_EQ(State(), "ICM");
    EXPECT_EQ(dc->GetRecordCount(), 2);
    dc->Post();
    EXPECT_EQ(dc->GetRecordCount(), 3);
    EXPECT_EQ(dc->GetValue(2, text).AsString(), "new");
    EXPECT_EQ(State(), "-");
}

// A text column sorted by a second, numeric one: rows follow the numbers,
// records the order they were given in.
class ControllerEditingSorted : public ControllerEditing {
protected:
    void LoadNumbers(const std::vector<int>& numbers)
    {
        Load(static_cast<int>(numbers.size()));
        for (int r = 0; r < static_cast<int>(numbers.size()); ++r) dc->SetValue(r, number, Variant(numbers[r]));
        dc->ChangeSorting(number, soAscending);
    }

    std::vector<std::string> Numbers()
    {
        std::vector<std::string> result;
        for (int row = 0; row < dc->GetRowCount(); ++row) {
            const TcxRowInfo info = dc->GetRowInfo(row);
            if (info.Level == dc->GetGroupingItemCount()) result.push_back(dc->GetValue(info.RecordIndex, number).AsString());
        }
        return result;
    }

    int number = dc->AddColumn(TcxIntegerValueType::Class());
};

// The edited record keeps its place before the record that followed it
// when editing began; when that record goes, before the one that followed
// it in turn, or last when none did.
TEST_F(ControllerEditingSorted, EditedRecordKeepsItsPlaceWhenRecordsAfterItGo)
{
    struct Case {
        const char* what;
        std::vector<int> numbers;
        std::function<void(TcxCustomDataController&)> remove;
        std::vector<std::string> rows;
    };
    // Each time record 1 (20) is edited and rows show 10, 20, 30, ...;
    // its place is pinned before record 2 (30), which it is then set past.
    const Case cases[] = {
        {"the anchor deleted, others after it", {10, 20, 30, 50, 40}, [](auto& c) { c.DeleteRecord(2); },
         {"10", "99", "40", "50"}},
        {"the anchor deleted, the last record", {10, 20, 30}, [](auto& c) { c.DeleteRecord(2); }, {"10", "99"}},
        {"a record between deleted", {10, 20, 50, 30}, [](auto& c) { c.DeleteRecord(2); }, {"10", "99", "30"}},
        {"the anchor cut off", {10, 20, 40, 30}, [](auto& c) { c.SetRecordCount(3); }, {"10", "99", "40"}},
        {"the anchor and all after it cut off", {10, 20, 30}, [](auto& c) { c.SetRecordCount(2); }, {"10", "99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dc->SetRecordCount(0);
        LoadNumbers(c.numbers);
        dc->ChangeFocusedRecordIndex(1);
        dc->Edit();
        dc->SetEditValue(number, Variant(99), evsValue);
        c.remove(*dc);
        EXPECT_EQ(State(), "ECM");
        EXPECT_EQ(Numbers(), c.rows);
        EXPECT_EQ(dc->GetFocusedRecordIndex(), 1);
        dc->Post();
        EXPECT_EQ(Numbers().back(), "99");
        EXPECT_EQ(dc->GetFocusedRecordIndex(), 1);
    }
}

// Appending or inserting while the filter hides records and no row is
// focused: the new record is the one edited and focused, and every row
// names a record that exists.
TEST_F(ControllerEditingSorted, NewRecordUnderAFilterWithNoFocusedRow)
{
    for (const bool append : {true, false}) {
        for (const bool grouped : {false, true}) {
            SCOPED_TRACE(std::string(append ? "append" : "insert") + (grouped ? ", grouped" : ""));
            dc->Filter().Clear();
            dc->Groups().ClearGrouping();
            LoadNumbers({10, 20, 30});
            if (grouped) dc->Groups().ChangeGrouping(text, 0);
            dc->Filter().AddItem(nullptr, dc->GetItem(number), foGreater, Variant(10), "10");
            dc->Filter().SetActive(true);
            dc->ChangeFocusedRowIndex(-1);
            dc->Post();
            if (append)
                dc->Append();
            else
                dc->Insert();
            EXPECT_EQ(State(), "I");
            EXPECT_EQ(dc->GetRecordCount(), 4);
            EXPECT_EQ(dc->GetFocusedRecordIndex(), dc->GetEditingRecordIndex());
            for (int row = 0; row < dc->GetRowCount(); ++row) EXPECT_LT(dc->GetRowInfo(row).RecordIndex, dc->GetRecordCount());
            dc->Post(); // untouched: dropped again
            EXPECT_EQ(dc->GetRecordCount(), 3);
            dc->Append();
            dc->SetEditValue(number, Variant(40), evsValue);
            dc->Post();
            dc->ChangeSorting(number, soDescending);
            dc->Groups().FullExpand();
            EXPECT_EQ(Numbers(), grouped ? (std::vector<std::string>{"20", "40", "30"})
                                         : (std::vector<std::string>{"40", "30", "20"}));
            dc->ChangeSorting(number, soAscending);
            dc->Filter().SetActive(false);
            dc->SetRecordCount(0);
        }
    }
}

// Insert posts a changed edit first; when that post filters the edited
// record out with no row focused, the first row takes the focus and the new
// record goes above its record. The posted values stay in their record.
TEST_F(ControllerEditingSorted, InsertAfterAPostThatFiltersTheEditedRecordOut)
{
    LoadNumbers({10, 20});
    dc->SetValue(0, text, Variant("b"));
    dc->SetValue(1, text, Variant("a"));
    dc->Groups().ChangeGrouping(text, 0);
    dc->Filter().AddItem(nullptr, dc->GetItem(number), foNotEqual, Variant(5), "5");
    dc->Filter().SetActive(true);
    dc->ChangeFocusedRowIndex(1); // the group "b"
    dc->SetEditValue(text, Variant("a"), evsValue);
    ASSERT_EQ(dc->GetEditingRecordIndex(), 0);
    dc->DeleteRecord(1); // the focused group's first record: no row is focused
    ASSERT_EQ(dc->GetFocusedRowIndex(), -1);
    dc->AppendRecord();
    dc->SetValue(0, number, Variant(5));
    dc->Insert();
    EXPECT_EQ(State(), "I");
    ASSERT_EQ(dc->GetRecordCount(), 3);
    EXPECT_EQ(dc->GetEditingRecordIndex(), 1);
    EXPECT_EQ(dc->GetFocusedRecordIndex(), 1);
    EXPECT_EQ(dc->GetValue(0, number).AsInteger(), 5);
    EXPECT_EQ(dc->GetValue(0, text).AsString(), "a");
    EXPECT_TRUE(dc->GetValue(1, number).IsNull());
    EXPECT_TRUE(dc->GetValue(2, number).IsNull());
}

// A change made by the row engine's own focusing step (here posting the
// edited record) is carried out by the same update, not dropped with the
// changes it forwards.
TEST_F(ControllerEditingSorted, ChangesMadeWhileTheRowsUpdateAreCarriedOut)
{
    LoadNumbers({10, 20, 30});
    dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoFocusTopRowAfterSorting});
    dc->BeginUpdate();
    dc->ChangeSorting(number, soDescending);
    // The rows are sorted already for a call inside the bracket: row 2 is 10.
    dc->ChangeFocusedRowIndex(2);
    dc->Edit();
    dc->SetEditValue(number, Variant(25), evsValue);
    dc->EndUpdate(); // focusing the top row posts the edit
    EXPECT_EQ(State(), "-");
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"30", "25", "20"}));
}

} // namespace
