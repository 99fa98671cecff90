// What a program's calls leave where it was: the focus, the selection, the
// bookmark and the record being edited stay on their records while others
// come and go, a focus move that posts lands where it was aimed, and
// grouping, collapsing and cancelling keep the focused record and its row.

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "components/data/cxDataFilter.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

class ControllerUpkeep : public ::testing::Test {
protected:
    // Records "r0".."r<n-1>" in the text item.
    void Load(int count)
    {
        dc->SetRecordCount(count);
        for (int r = 0; r < count; ++r) dc->SetValue(r, text, Variant("r" + std::to_string(r)));
    }

    std::string TextOf(int record) { return record < 0 ? "none" : dc->GetValue(record, text).AsString(); }
    std::string Focused() { return TextOf(dc->GetFocusedRecordIndex()); }

    std::vector<std::string> Selected()
    {
        std::vector<std::string> result;
        for (int i = 0; i < dc->GetSelectedCount(); ++i) result.push_back(TextOf(dc->GetRowInfo(dc->GetSelectedRowIndex(i)).RecordIndex));
        return result;
    }

    TestDataControllerPtr dc = MakeTestDataController();
    int text = dc->AddColumn(TcxStringValueType::Class());
    int number = dc->AddColumn(TcxIntegerValueType::Class());
};

TEST_F(ControllerUpkeep, RecordsInsertedAndDeletedBeforeOthersMoveNothingElse)
{
    Load(4);
    dc->SetMultiSelect(true);
    dc->ChangeRowSelection(2, true);
    dc->ChangeRowSelection(3, true);
    dc->ChangeFocusedRecordIndex(1);
    dc->SaveBookmark();
    dc->Edit();
    dc->SetEditValue(number, Variant(7), evsValue);
    dc->InsertRecord(0);
    dc->InsertRecord(2);
    EXPECT_EQ(Focused(), "r1");
    EXPECT_EQ(Selected(), (std::vector<std::string>{"r2", "r3"}));
    EXPECT_EQ(TextOf(dc->GetEditingRecordIndex()), "r1");
    EXPECT_TRUE(dc->IsBookmarkRow(dc->GetFocusedRowIndex()));
    dc->SetEditValue(number, Variant(8), evsValue);
    dc->Post();
    EXPECT_EQ(dc->GetValue(dc->GetFocusedRecordIndex(), number).AsInteger(), 8);

    dc->DeleteRecord(0); // the first new one
    EXPECT_EQ(Focused(), "r1");
    EXPECT_EQ(Selected(), (std::vector<std::string>{"r2", "r3"}));
    dc->DeleteRecord(dc->GetRowInfo(dc->GetSelectedRowIndex(0)).RecordIndex); // r2 leaves the selection
    EXPECT_EQ(Selected(), (std::vector<std::string>{"r3"}));
    EXPECT_EQ(Focused(), "r1");
    EXPECT_TRUE(dc->IsBookmarkRow(dc->GetFocusedRowIndex()));
}

// Moving the focus posts the edited record first: an untouched new record
// is dropped and a changed one sorts to its place. The focus then goes to
// the record that was shown where it was aimed.
TEST_F(ControllerUpkeep, AFocusMoveThatPostsLandsOnThePickedRecord)
{
    dc->Insert(); // an untouched new record in an empty list
    const int other = dc->AppendRecord();
    dc->SetValue(other, text, Variant("other"));
    dc->ChangeFocusedRowIndex(1);
    EXPECT_EQ(dc->GetRecordCount(), 1);
    EXPECT_EQ(Focused(), "other");

    dc->SetRecordCount(0);
    Load(3);
    for (int r = 0; r < 3; ++r) dc->SetValue(r, number, Variant(10 * (r + 1)));
    dc->ChangeSorting(number, soAscending);
    dc->ChangeFocusedRowIndex(0);
    dc->Edit();
    dc->SetEditValue(number, Variant(25), evsValue); // pinned first: 25 20 30
    dc->ChangeFocusedRowIndex(1);                     // 20, which the post moves up
    EXPECT_EQ(Focused(), "r1");
    EXPECT_EQ(dc->GetFocusedRowIndex(), 0);
}

TEST_F(ControllerUpkeep, GroupingKeepsAFocusedRecordRowAndAFocusedGroupRow)
{
    Load(3);
    dc->ChangeFocusedRecordIndex(0);
    dc->Groups().ChangeGrouping(number, 0); // all Null: one group
    EXPECT_EQ(dc->GetRowInfo(dc->GetFocusedRowIndex()).Level, 1);
    EXPECT_EQ(Focused(), "r0");

    // A group row stays on its group when another record comes first in it.
    dc->ChangeSorting(text, soAscending);
    dc->Groups().FullCollapse();
    ASSERT_EQ(dc->GetFocusedRowIndex(), 0);
    dc->SetValue(2, text, Variant("a"));
    EXPECT_EQ(dc->GetFocusedRowIndex(), 0);
    EXPECT_EQ(dc->GetRowInfo(0).Level, 0);
    EXPECT_EQ(dc->GetRowCount(), 1);
}

TEST_F(ControllerUpkeep, CollapsingWhileEditingCollapses)
{
    Load(4);
    for (int r = 0; r < 4; ++r) dc->SetValue(r, number, Variant(r % 2));
    dc->Groups().ChangeGrouping(number, 0);
    dc->ChangeSorting(text, soAscending);
    dc->Groups().FullExpand();
    dc->ChangeFocusedRecordIndex(3);
    dc->Edit();
    dc->SetEditValue(text, Variant("a"), evsValue); // the post sorts it first in its group
    dc->Groups().FullCollapse();
    EXPECT_FALSE(dc->GetIsEditing());
    EXPECT_EQ(dc->GetRowCount(), 2);
    EXPECT_EQ(dc->GetFocusedRowIndex(), 1);
}

// The edited record's row moves into a new group, shown to keep it in
// view: it stays selected.
TEST_F(ControllerUpkeep, AFocusedRecordInANewGroupKeepsItsSelection)
{
    dc->Groups().ChangeGrouping(text, 0);
    dc->Append();
    dc->SetMultiSelect(true);
    ASSERT_EQ(dc->GetSelectedCount(), 1);
    dc->SetEditValue(text, Variant("c"), evsValue);
    EXPECT_EQ(dc->GetSelectedCount(), 1);
    EXPECT_TRUE(dc->IsRowSelected(dc->GetFocusedRowIndex()));
}

TEST_F(ControllerUpkeep, CancelGivesBackNoValuesAndKeepsTheFocusOnItsRecord)
{
    dc->SetRecordCount(2);
    dc->SetValue(0, text, Variant("held")); // its number is Null; record 1 has no values
    dc->ChangeSorting(number, soAscending);   // no values first: r1, r0
    dc->ChangeFocusedRecordIndex(1);
    dc->Edit();
    dc->SetEditValue(number, Variant(4), evsValue);
    dc->Cancel();
    EXPECT_EQ(dc->GetRowInfo(0).RecordIndex, 1);
    EXPECT_EQ(dc->GetFocusedRecordIndex(), 1);

    // A record added meanwhile after the pinned one: the focus stays on the
    // edited record, not on its row.
    dc->SetRecordCount(0);
    dc->SetRecordCount(2);
    dc->ChangeSorting(number, soDescending);
    dc->ChangeFocusedRecordIndex(1);
    dc->SetEditValue(number, Variant(4), evsValue); // pinned last
    dc->AppendRecord();                             // before it
    dc->Cancel();
    EXPECT_EQ(dc->GetFocusedRecordIndex(), 1);
}

TEST_F(ControllerUpkeep, ASelectedGroupStaysSelectedWhenRecordsGo)
{
    Load(3); // three groups, one record each
    dc->Groups().ChangeGrouping(text, 0);
    dc->SetMultiSelect(true);
    dc->ClearSelection();
    dc->ChangeRowSelection(2, true); // group r2, the third group
    dc->DeleteRecord(0);
    ASSERT_EQ(dc->GetSelectedCount(), 1);
    EXPECT_EQ(TextOf(dc->GetRowInfo(dc->GetSelectedRowIndex(0)).RecordIndex), "r2");
}

TEST_F(ControllerUpkeep, SelectingRowsBeyondTheLastSelectsNone)
{
    Load(3);
    dc->SetMultiSelect(true);
    dc->ClearSelection();
    EXPECT_THROW(dc->SelectRows(1, 5), EcxInvalidDataControllerOperation);
    EXPECT_EQ(dc->GetSelectedCount(), 0);
}

// The focused row is deleted even when other rows are selected and it is
// not: the focus goes to its nearest row.
TEST_F(ControllerUpkeep, DeleteFocusedBesideASelectionFocusesTheNearestRow)
{
    Load(3);
    dc->SetMultiSelect(true);
    dc->ClearSelection();
    dc->ChangeRowSelection(0, true);
    dc->ChangeFocusedRowIndex(1);
    dc->DeleteFocused();
    EXPECT_EQ(dc->GetRecordCount(), 2);
    EXPECT_EQ(Focused(), "r2");
}

// A data change that hides the record a focused group row stands for
// leaves no row focused; the first row then takes the focus, but without
// posting the record being edited.
TEST_F(ControllerUpkeep, HidingAFocusedGroupsRecordKeepsTheEdit)
{
    dc->Filter().SetActive(true);
    dc->ChangeSorting(text, soDescending);
    dc->Filter().AddItem(nullptr, dc->GetItem(number), foLess, Variant(1), "1");
    dc->SetRecordCount(2);                          // r0 and r1 without values
    dc->SetValue(1, text, Variant("b"));            // r1 holds a Null number
    dc->Groups().ChangeGrouping(number, 0);         // groups: no values (r0), Null (r1)
    dc->InsertRecord(2);                            // r2 without values
    dc->SetValue(0, number, Variant::Null());       // r0 joins r1: Null (r1 r0), no values (r2)
    dc->ChangeSorting(number, soDescending);
    dc->ChangeFocusedRowIndex(1);                   // the group of r2
    dc->SetEditValue(text, Variant("e"), evsValue); // r2 joins the Null group, after r1
    ASSERT_EQ(dc->GetRowCount(), 1);
    dc->SetValue(1, number, Variant(4));            // r1 leaves the rows
    EXPECT_TRUE(dc->GetIsEditing());
    EXPECT_EQ(dc->GetEditingRecordIndex(), 2);
}

// A focused group row stands for the group, not for the record that came
// first in it when it was focused: that one leaving the rows leaves the
// group focused, and Insert puts the new record before the group's first.
TEST_F(ControllerUpkeep, AFocusedGroupRowOutlivesItsFirstRecord)
{
    dc->Filter().AddItem(nullptr, dc->GetItem(number), foGreater, Variant(1), "1");
    dc->ChangeSorting(number, soAscending);
    dc->Groups().ChangeGrouping(text, 0);
    dc->SetRecordCount(4);
    dc->SetValue(2, number, Variant(3));
    dc->SetValue(3, number, Variant(4));
    dc->Filter().SetActive(true);        // one group: r2, r3
    dc->ChangeFocusedRowIndex(0);        // the group row, r2 first
    dc->SetValue(2, number, Variant(5)); // r3 first now
    dc->SetValue(2, number, Variant(0)); // r2 leaves the rows
    EXPECT_EQ(dc->GetFocusedRowIndex(), 0);
    dc->Insert();
    EXPECT_EQ(dc->GetEditingRecordIndex(), 3); // before r3
}

// A focus move that drops an untouched new record tells the control where
// the focus lands, also after the drop's own notices named the row it left.
TEST_F(ControllerUpkeep, AFocusMoveThatDropsANewRecordTellsWhereItLands)
{
    dc->ChangeSorting(number, soAscending);
    dc->Insert(); // an untouched new record, focused
    dc->InsertRecord(1);
    dc->SetValue(1, text, Variant("other"));
    dc->notices.clear();
    dc->ChangeFocusedRecordIndex(1); // drops the new record: "other" is record 0, row 0
    ASSERT_EQ(Focused(), "other");
    const std::vector<std::string> focus = dc->NoticesOf("focus");
    ASSERT_FALSE(focus.empty());
    // "focus <prev>><record> <prev row>><row>"
    const std::string& last = focus.back();
    EXPECT_EQ(last.substr(last.find('>') + 1, last.find(' ', last.find('>')) - last.find('>') - 1), "0") << last;
    EXPECT_EQ(last.substr(last.rfind('>') + 1), "0") << last;
}

// Focusing the top row after a sort clears the focus first: with no row
// left to take it (the filter hides every record), the control is still
// told the focus is gone.
TEST_F(ControllerUpkeep, ASortThatFocusesTheTopRowOfNoRowsTellsTheFocusWent)
{
    Load(2);
    TcxDataControllerOptions options = dc->Options();
    options.Include(dcoFocusTopRowAfterSorting);
    dc->SetOptions(options);
    dc->ChangeFocusedRecordIndex(1);
    dc->notices.clear();
    dc->BeginUpdate();
    dc->OnFilterRecord = TcxDataFilterRecordEvent::FromFunction([](TcxCustomDataController*, int, bool& accept) { accept = false; });
    dc->Refresh();
    dc->ChangeSorting(text, soDescending);
    dc->EndUpdate();
    ASSERT_EQ(dc->GetFocusedRowIndex(), -1);
    const std::vector<std::string> focus = dc->NoticesOf("focus");
    ASSERT_FALSE(focus.empty());
    const std::string& last = focus.back();
    EXPECT_EQ(last.substr(last.find('>') + 1, last.find(' ', last.find('>')) - last.find('>') - 1), "-1") << last;
}

// Inside a bracket, after records were deleted or cut off, a call acts on
// the records as they are: it ends as the same calls end without the
// bracket, and nothing names a record or a row that is gone.
TEST(ControllerUpkeepInBrackets, CallsAfterRecordsWentActOnTheRecordsAsTheyAre)
{
    using Call = std::function<void(TestDataController&)>;
    const int text = 0;
    const std::pair<const char*, Call> removals[] = {
        {"the last deleted", [](TestDataController& c) { c.DeleteRecord(c.GetRecordCount() - 1); }},
        {"the first deleted", [](TestDataController& c) { c.DeleteRecord(0); }},
        {"cut to three", [](TestDataController& c) { c.SetRecordCount(3); }},
    };
    const std::pair<const char*, Call> calls[] = {
        {"Edit, SetEditValue", [](TestDataController& c) { c.Edit(); c.SetEditValue(text, Variant("x"), evsValue); }},
        {"SetEditValue", [](TestDataController& c) { c.SetEditValue(text, Variant("x"), evsValue); }},
        {"DeleteFocused", [](TestDataController& c) { c.DeleteFocused(); }},
        {"DeleteSelection", [](TestDataController& c) { c.DeleteSelection(); }},
        {"SaveBookmark", [](TestDataController& c) { c.SaveBookmark(); }},
        {"GotoBookmark", [](TestDataController& c) { c.GotoBookmark(); }},
        {"GotoNext", [](TestDataController& c) { c.GotoNext(); }},
        {"GotoPrev", [](TestDataController& c) { c.GotoPrev(); }},
        {"focus row 1", [](TestDataController& c) { c.ChangeFocusedRowIndex(1); }},
        {"Append", [](TestDataController& c) { c.Append(); c.SetEditValue(text, Variant("new"), evsValue); }},
        {"Insert", [](TestDataController& c) { c.Insert(); c.SetEditValue(text, Variant("new"), evsValue); }},
        {"Cancel", [](TestDataController& c) { c.Cancel(); }},
        {"nothing", [](TestDataController&) {}},
    };
    // What a program sees afterwards: what raised, the record edited, the
    // focused record and row, the rows, the bookmark.
    const auto run = [&](int layout, bool editing, int focusFromEnd, const Call& remove, const Call& call, bool bracket) {
        auto dc = MakeTestDataController();
        dc->AddColumn(TcxStringValueType::Class());
        const int group = dc->AddColumn(TcxIntegerValueType::Class());
        dc->SetRecordCount(6);
        for (int r = 0; r < 6; ++r) {
            dc->SetValue(r, text, Variant("r" + std::to_string(r)));
            dc->SetValue(r, group, Variant(r % 2));
        }
        if (layout == 1) dc->ChangeSorting(text, soDescending);
        if (layout == 2) {
            dc->Groups().ChangeGrouping(group, 0);
            dc->Groups().FullExpand();
        }
        dc->ChangeFocusedRowIndex(dc->GetRowCount() - 1 - focusFromEnd);
        dc->SaveBookmark();
        if (editing) dc->Edit();
        std::string seen;
        try {
            if (bracket) dc->BeginUpdate();
            remove(*dc);
            call(*dc);
            if (bracket) dc->EndUpdate();
        } catch (const std::exception& e) {
            seen += std::string("raised ") + e.what() + ";";
            while (dc->GetLockCount() > 0) dc->EndUpdate();
        }
        const int count = dc->GetRecordCount();
        const auto textOf = [&](int r) { return r < 0 ? std::string("-") : r >= count ? std::string("GONE") : dc->GetValue(r, text).AsString(); };
        const int edited = dc->Provider().EditingRecordIndex();
        seen += " edited " + (edited == cxNullEditingRecordIndex ? std::string("none") : textOf(edited));
        seen += " focus " + textOf(dc->GetFocusedRecordIndex()) + " at " + std::to_string(dc->GetFocusedRowIndex());
        seen += " rows";
        for (int row = 0; row < dc->GetRowCount(); ++row) seen += " " + textOf(dc->GetRowInfo(row).RecordIndex);
        seen += dc->IsBookmarkAvailable() ? " bookmark " + textOf(dc->BookmarkRecordIndex()) : " no bookmark";
        return seen;
    };
    for (int layout = 0; layout < 3; ++layout)
        for (const bool editing : {false, true})
            for (const int focusFromEnd : {0, 2})
                for (const auto& [removal, remove] : removals)
                    for (const auto& [name, call] : calls) {
                        SCOPED_TRACE(std::string(layout == 0 ? "unsorted" : layout == 1 ? "sorted" : "grouped") +
                                     (editing ? ", editing" : "") + ", focus " + std::to_string(focusFromEnd) +
                                     " from the end, " + removal + ", " + name);
                        const std::string inBracket = run(layout, editing, focusFromEnd, remove, call, true);
                        EXPECT_EQ(inBracket, run(layout, editing, focusFromEnd, remove, call, false));
                        EXPECT_EQ(inBracket.find("GONE"), std::string::npos) << inBracket;
                    }
}

// A filter, a sorting, a grouping or a written value that reorders the
// rows inside a bracket waits for its end to be delivered, but a call that
// acts on rows meanwhile acts on them as they are, as it would without the
// bracket: never on the rows of before.
TEST(ControllerUpkeepInBrackets, CallsAfterTheRowsWereReshapedActOnTheRowsAsTheyAre)
{
    using Call = std::function<void(TestDataController&)>;
    const int text = 0;
    const int group = 1;
    const std::pair<const char*, Call> reshapes[] = {
        {"sorted descending", [](TestDataController& c) { c.ChangeSorting(text, soDescending); }},
        {"sorting cleared", [](TestDataController& c) { c.ClearSorting(false); }},
        {"filtered", [](TestDataController& c) {
             c.Filter().AddItem(nullptr, c.GetItem(group), foEqual, Variant(0), "0");
             c.Filter().SetActive(true);
         }},
        {"grouped", [](TestDataController& c) { c.Groups().ChangeGrouping(group, 0); }},
        {"grouping cleared", [](TestDataController& c) { c.Groups().ClearGrouping(); }},
        {"a value moved", [](TestDataController& c) { c.SetValue(1, text, Variant("r9")); }},
        {"a record added, sorted descending", [](TestDataController& c) {
             c.SetValue(c.AppendRecord(), text, Variant("r7"));
             c.ChangeSorting(text, soDescending);
         }},
    };
    const std::pair<const char*, Call> calls[] = {
        {"Edit, SetEditValue", [](TestDataController& c) { c.Edit(); c.SetEditValue(text, Variant("x"), evsValue); }},
        {"DeleteFocused", [](TestDataController& c) { c.DeleteFocused(); }},
        {"DeleteSelection", [](TestDataController& c) { c.DeleteSelection(); }},
        {"SaveBookmark", [](TestDataController& c) { c.SaveBookmark(); }},
        {"GotoNext", [](TestDataController& c) { c.GotoNext(); }},
        {"focus row 1", [](TestDataController& c) { c.ChangeFocusedRowIndex(1); }},
        {"select row 0", [](TestDataController& c) {
             c.SetMultiSelect(true);
             c.ChangeRowSelection(0, true);
             c.DeleteSelection();
         }},
        {"expand row 0", [](TestDataController& c) {
             if (c.GetRowCount() > 0) c.Groups().ChangeExpanding(0, true, false);
         }},
        {"Insert", [](TestDataController& c) { c.Insert(); c.SetEditValue(text, Variant("new"), evsValue); }},
        {"Append", [](TestDataController& c) { c.Append(); }},
        {"Append, a record added", [](TestDataController& c) {
             c.Append();
             c.SetValue(c.AppendRecord(), text, Variant("r8"));
         }},
    };
    // With the top row focused after sorting, a sorting inside a bracket
    // focuses it when the bracket ends, after the calls, which act on the
    // focus they find: as the calls without the option and the bracket,
    // then the top row focused, and nothing raises.
    const auto run = [&](int layout, int focus, bool focusTop, const Call& reshape, const Call& call, bool bracket) {
        auto dc = MakeTestDataController();
        if (focusTop && bracket) dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoFocusTopRowAfterSorting});
        dc->AddColumn(TcxStringValueType::Class());
        dc->AddColumn(TcxIntegerValueType::Class());
        dc->SetRecordCount(6);
        for (int r = 0; r < 6; ++r) {
            dc->SetValue(r, text, Variant("r" + std::to_string(r)));
            dc->SetValue(r, group, Variant(r % 2));
        }
        if (layout == 1) dc->ChangeSorting(text, soAscending);
        if (layout == 2) {
            dc->Groups().ChangeGrouping(group, 0);
            dc->Groups().FullExpand();
        }
        dc->ChangeFocusedRowIndex(focus);
        std::string seen;
        try {
            if (bracket) dc->BeginUpdate();
            reshape(*dc);
            call(*dc);
            if (bracket) dc->EndUpdate();
            // Focusing posts an edit, which may sort another record first.
            if (!bracket && focusTop)
                for (int i = 0; i < 2; ++i) dc->ChangeFocusedRowIndex(0);
        } catch (const std::exception& e) {
            seen += std::string("raised ") + e.what() + ";";
            while (dc->GetLockCount() > 0) dc->EndUpdate();
        }
        const auto textOf = [&](int r) {
            if (r < 0) return std::string("-");
            const Variant v = dc->GetValue(r, text);
            return v.IsNull() ? std::string("null") : v.AsString();
        };
        const int edited = dc->Provider().EditingRecordIndex();
        seen += " edited " + (edited == cxNullEditingRecordIndex ? std::string("none") : textOf(edited));
        seen += " focus " + textOf(dc->GetFocusedRecordIndex());
        seen += " records";
        for (int r = 0; r < dc->GetRecordCount(); ++r) seen += " " + textOf(r);
        // (Which group a cancelled insertion left expanded differs there.)
        if (!focusTop) {
            seen += " rows";
            for (int row = 0; row < dc->GetRowCount(); ++row) seen += " " + textOf(dc->GetRowInfo(row).RecordIndex);
        }
        seen += dc->IsBookmarkAvailable() ? " bookmark " + textOf(dc->BookmarkRecordIndex()) : " no bookmark";
        return seen;
    };
    const std::pair<const char*, Call> sortings[] = {reshapes[0], reshapes[std::size(reshapes) - 1]};
    for (int layout = 0; layout < 3; ++layout)
        for (const int focus : {1, 3})
            for (const bool focusTop : {false, true})
                for (const auto& [reshaping, reshape] : focusTop ? std::span<const std::pair<const char*, Call>>(sortings) : std::span<const std::pair<const char*, Call>>(reshapes))
                    for (const auto& [name, call] : calls) {
                        SCOPED_TRACE(std::string(layout == 0 ? "unsorted" : layout == 1 ? "sorted" : "grouped") + ", focus row " +
                                     std::to_string(focus) + (focusTop ? ", top row after sorting, " : ", ") + reshaping +
                                     ", " + name);
                        EXPECT_EQ(run(layout, focus, focusTop, reshape, call, true),
                                  run(layout, focus, focusTop, reshape, call, false));
                    }
}

namespace {

// Records "r0".."r<count-1>" in item 0, grouped by item 1: those before
// `firstOfSecond` in group 0, the rest in group 1; every group collapsed.
TestDataControllerPtr TwoCollapsedGroups(int count, int firstOfSecond)
{
    auto dc = MakeTestDataController();
    const int text = dc->AddColumn(TcxStringValueType::Class());
    const int group = dc->AddColumn(TcxIntegerValueType::Class());
    dc->SetRecordCount(count);
    for (int r = 0; r < count; ++r) {
        dc->SetValue(r, text, Variant("r" + std::to_string(r)));
        dc->SetValue(r, group, Variant(r < firstOfSecond ? 0 : 1));
    }
    dc->Groups().ChangeGrouping(group, 0);
    dc->Groups().FullCollapse();
    return dc;
}

}  // namespace

namespace {

// Records "r0".."r3" in three groups (r0 and r1 together), the first expanded.
void FillThreeGroupsFirstExpanded(TestDataController& dc, int text, int group)
{
    dc.SetRecordCount(4);
    for (int r = 0; r < 4; ++r) {
        dc.SetValue(r, text, Variant("r" + std::to_string(r)));
        dc.SetValue(r, group, Variant(std::max(r - 1, 0)));
    }
    dc.Groups().ChangeGrouping(group, 0);
    dc.Groups().ChangeExpanding(0, true, false);
}

// The rows: a group row as its value, "+" when expanded, a record row as
// its text.
std::string ShownRows(TestDataController& dc, int text, int group)
{
    std::string rows;
    for (int row = 0; row < dc.GetRowCount(); ++row) {
        const TcxRowInfo info = dc.GetRowInfo(row);
        if (info.Level < dc.Groups().GetGroupingItemCount())
            rows += (rows.empty() ? "" : " ") + dc.GetValue(info.RecordIndex, group).AsString() + (info.Expanded ? "+" : "");
        else
            rows += " " + dc.GetValue(info.RecordIndex, text).AsString();
    }
    return rows;
}

}  // namespace

// Inside a bracket, focusing a record of a collapsed group above the
// focused row expands the group, which moves the rows below it: the move
// is made, and ends an untouched new record, as without the bracket.
TEST(ControllerUpkeepInBrackets, FocusingARecordOfACollapsedGroupMovesTheFocus)
{
    const auto run = [](bool bracket) {
        auto dc = TwoCollapsedGroups(4, 3);
        // Rows: group 0, group 1, r3: the new record goes at row 3.
        dc->ChangeFocusedRecordIndex(3);
        dc->Append();
        if (bracket) dc->BeginUpdate();
        dc->ChangeFocusedRecordIndex(2);
        std::string seen = "focus " + std::to_string(dc->GetFocusedRecordIndex()) + " records " +
                           std::to_string(dc->GetRecordCount()) + (dc->GetIsEditing() ? " editing" : "");
        if (bracket) dc->EndUpdate();
        return seen + ", focus " + std::to_string(dc->GetFocusedRecordIndex());
    };
    EXPECT_EQ(run(false), "focus 2 records 4, focus 2");
    EXPECT_EQ(run(true), run(false));
}

// Without the expansion saved, the groups are formed afresh collapsed and
// the focused record's group opens again: a record selected beside it
// stays selected, and a bracket's DeleteSelection deletes it.
TEST(ControllerUpkeepInBrackets, ARecordSelectedBesideTheFocusStaysSelectedWhenTheGroupsAreFormedAfresh)
{
    for (const bool bracket : {false, true}) {
        auto dc = MakeTestDataController();
        const int group = dc->AddColumn(TcxIntegerValueType::Class());
        dc->SetOptions(dc->Options() - TcxDataControllerOptions{dcoSaveExpanding});
        dc->SetRecordCount(4);
        for (int r = 0; r < 4; ++r) dc->SetValue(r, group, Variant(0));
        dc->Groups().ChangeGrouping(group, 0);
        dc->ChangeFocusedRecordIndex(0);
        dc->SetMultiSelect(true);
        // Rows: group 0, r0 (focused), r1, r2, r3.
        dc->ChangeRowSelection(1, false);
        dc->ChangeRowSelection(3, true);
        ASSERT_EQ(dc->GetSelectedCount(), 1);
        if (bracket) dc->BeginUpdate();
        dc->SetValue(3, group, Variant(1));
        if (bracket) {
            dc->DeleteSelection();
            dc->EndUpdate();
            EXPECT_EQ(dc->GetRecordCount(), 3) << "the selected record is deleted";
            continue;
        }
        ASSERT_EQ(dc->GetSelectedCount(), 1);
        EXPECT_EQ(dc->GetRowInfo(dc->GetSelectedRowIndex(0)).RecordIndex, 2);
    }
}

// Rows built inside a bracket for a call that needs them form the groups
// afresh: their summaries are computed again when the bracket ends.
TEST(ControllerUpkeepInBrackets, GroupSummariesHoldAfterRowsWereBuiltInsideABracket)
{
    auto dc = MakeTestDataController();
    const int value = dc->AddColumn(TcxIntegerValueType::Class());
    const int group = dc->AddColumn(TcxIntegerValueType::Class());
    TcxDataSummaryItem* sum = dc->Summary().DefaultGroupSummaryItems().Add();
    sum->SetItemLink(dc->GetItem(value));
    sum->SetKind(skSum);
    dc->SetRecordCount(2);
    for (int r = 0; r < 2; ++r) dc->SetValue(r, value, Variant(r + 1));
    dc->Groups().ChangeGrouping(group, 0);
    dc->BeginUpdate();
    dc->ChangeSorting(value, soDescending);
    dc->ChangeFocusedRecordIndex(1);  // builds the rows
    dc->EndUpdate();
    ASSERT_EQ(dc->Groups().GetChildCount(-1), 1);
    EXPECT_EQ(dc->Summary().GetGroupSummaryValue(dc->Groups().GetChildDataGroupIndex(-1, 0), 0).AsDouble(), 3);
}

// A move inside a bracket that drops an untouched new record lands on the
// record it was aimed at, though the drop renumbers the records after it and
// a record before them is filtered out, as outside a bracket.
TEST(ControllerUpkeepInBrackets, AMoveThatDropsANewRecordLandsOnTheRecordItWasAimedAt)
{
    const auto run = [](bool bracket) {
        auto dc = MakeTestDataController();
        const int number = dc->AddColumn(TcxIntegerValueType::Class());
        dc->SetRecordCount(4);
        dc->SetValue(2, number, Variant(10));  // left out by the filter
        dc->Filter().BeginUpdate();
        dc->Filter().AddItem(nullptr, dc->GetItem(number), foLess, Variant(0), "0");
        dc->Filter().EndUpdate();
        dc->Filter().SetActive(true);
        dc->ChangeFocusedRowIndex(0);
        if (bracket) dc->BeginUpdate();
        dc->Insert();                          // record 0, above the old r0
        dc->ChangeFocusedRecordIndex(4);       // the old r3: the new record goes
        const int inside = dc->GetFocusedRecordIndex();
        if (bracket) dc->EndUpdate();
        return std::to_string(inside) + " " + std::to_string(dc->GetFocusedRecordIndex()) + " of " +
               std::to_string(dc->GetRecordCount());
    };
    EXPECT_EQ(run(false), "3 3 of 4");
    EXPECT_EQ(run(true), run(false));
}

// A filter that leaves records out focuses the first row in the build that
// ran it, when no row is focused then: a later build inside the bracket,
// after the focus was cleared, leaves no row focused, as outside one.
TEST(ControllerUpkeepInBrackets, AFilterFocusesTheFirstRowOnlyInTheBuildThatRanIt)
{
    const auto run = [](bool bracket) {
        auto dc = MakeTestDataController();
        const int number = dc->AddColumn(TcxIntegerValueType::Class());
        const auto filter = [&](TcxFilterOperatorKind kind, int value) {
            dc->Filter().BeginUpdate();
            dc->Filter().Clear();
            dc->Filter().AddItem(nullptr, dc->GetItem(number), kind, Variant(value), std::to_string(value));
            dc->Filter().EndUpdate();
        };
        dc->SetRecordCount(3);
        dc->SetValue(2, number, Variant(10));
        dc->Filter().SetActive(true);
        if (bracket) dc->BeginUpdate();
        filter(foGreater, 0);              // r2 alone
        dc->ChangeFocusedRowIndex(0);      // builds the rows: r2 focused
        dc->SetValue(0, number, Variant(-1));
        dc->ChangeFocusedRowIndex(-1);     // builds them again, r0 and r1 left out
        filter(foNotEqual, 4);             // nothing left out
        if (bracket) dc->EndUpdate();
        return dc->GetFocusedRowIndex();
    };
    EXPECT_EQ(run(false), -1);
    EXPECT_EQ(run(true), run(false));
}

// A group the bracket's calls hide and bring back comes back as it was
// when the bracket began, also after a call inside it built the rows
// without that group: as when the rows are built once, at its end.
TEST(ControllerUpkeepInBrackets, AGroupTheBracketHidAndBroughtBackComesBackAsItWas)
{
    using Call = std::function<void(TestDataController&)>;
    const int text = 0;
    const int group = 1;
    struct Case {
        const char* name;
        bool alwaysExpanded;  // at the start; off inside the bracket
        Call hide;
        Call bringBack;
        const char* rows;  // expanded groups marked "+"
    };
    const auto move = [](int to) {
        return [to](TestDataController& c) {
            for (int r = 0; r < c.GetRecordCount(); ++r)
                if (c.GetValue(r, text).AsString() < "r2") c.SetValue(r, group, Variant(to));
        };
    };
    const Case cases[] = {
        {"values moved away and back", false, move(5), move(0), "0+ r0 r1 1 2"},
        {"always expanded, values moved away and back", true, move(5), move(0), "0+ r0 r1 1+ r2 2+ r3"},
        {"deleted and appended", false,
         [](TestDataController& c) { c.DeleteRecord(1); c.DeleteRecord(0); },
         [](TestDataController& c) {
             const int r = c.AppendRecord();
             c.SetValue(r, text, Variant("r0"));
             c.SetValue(r, group, Variant(0));
         },
         "0+ r0 1 2"},
        {"every record deleted and one appended", false, [](TestDataController& c) { c.SetRecordCount(0); },
         [](TestDataController& c) {
             const int r = c.AppendRecord();
             c.SetValue(r, text, Variant("r0"));
             c.SetValue(r, group, Variant(0));
         },
         "0+ r0"},
        {"opened by a call, every record deleted and two appended", false,
         [](TestDataController& c) {
             c.AppendRecord();
             c.ChangeFocusedRecordIndex(2);
             c.SetRecordCount(0);
         },
         [](TestDataController& c) {
             for (const int value : {0, 1}) {
                 const int r = c.AppendRecord();
                 c.SetValue(r, text, Variant("r" + std::to_string(2 * value)));
                 c.SetValue(r, group, Variant(value));
             }
         },
         "0+ r0 1+ r2"},
        {"filtered out and back", false,
         [](TestDataController& c) {
             c.Filter().AddItem(nullptr, c.GetItem(group), foNotEqual, Variant(0), "0");
             c.Filter().SetActive(true);
         },
         [](TestDataController& c) { c.Filter().SetActive(false); }, "0+ r0 r1 1 2"},
        {"grouping cleared and back", false, [](TestDataController& c) { c.Groups().ClearGrouping(); },
         [](TestDataController& c) { c.Groups().ChangeGrouping(group, 0); }, "0+ r0 r1 1 2"},
        {"grouped by another item and back", false,
         [](TestDataController& c) {
             c.Groups().ChangeGrouping(group, -1);
             c.Groups().ChangeGrouping(text, 0);
         },
         [](TestDataController& c) {
             c.Groups().ChangeGrouping(text, -1);
             c.Groups().ChangeGrouping(group, 0);
         },
         "0+ r0 r1 1 2"},
        {"collapsed, moved away and back", false,
         [&](TestDataController& c) {
             c.Groups().ChangeExpanding(0, false, false);
             move(5)(c);
         },
         move(0), "0 1 2"},
    };
    const std::pair<const char*, Call> builds[] = {
        {"nothing between", [](TestDataController&) {}},
        {"no record focused", [](TestDataController& c) { c.ChangeFocusedRecordIndex(-1); }},
        {"selection cleared", [](TestDataController& c) { c.ClearSelection(); }},
    };
    for (const Case& test : cases)
        for (const auto& [between, build] : builds) {
            SCOPED_TRACE(std::string(test.name) + ", " + between);
            auto dc = MakeTestDataController();
            dc->AddColumn(TcxStringValueType::Class());
            dc->AddColumn(TcxIntegerValueType::Class());
            if (test.alwaysExpanded) dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoGroupsAlwaysExpanded});
            FillThreeGroupsFirstExpanded(*dc, text, group);
            dc->BeginUpdate();
            if (test.alwaysExpanded) dc->SetOptions(dc->Options() - TcxDataControllerOptions{dcoGroupsAlwaysExpanded});
            test.hide(*dc);
            build(*dc);
            test.bringBack(*dc);
            dc->EndUpdate();
            EXPECT_EQ(ShownRows(*dc, text, group), test.rows);
        }
}

// Rows built for a call inside a bracket keep the groups' expansion also
// while it is not saved: the bracket's end keeps or drops it as the option
// says then, as it does when the rows are built once, at the end.
TEST(ControllerUpkeepInBrackets, TheExpansionOptionActsAsTheBracketEnds)
{
    using Call = std::function<void(TestDataController&)>;
    const int text = 0;
    const int group = 1;
    const std::pair<const char*, Call> builds[] = {
        {"nothing between", [](TestDataController&) {}},
        {"no record focused", [](TestDataController& c) { c.ChangeFocusedRecordIndex(-1); }},
        {"the group row focused", [](TestDataController& c) { c.ChangeFocusedRowIndex(0); }},
    };
    for (const bool onAtTheEnd : {true, false})
        for (const auto& [between, build] : builds) {
            SCOPED_TRACE(std::string(between) + (onAtTheEnd ? ", turned on" : ", left off"));
            auto dc = MakeTestDataController();
            dc->AddColumn(TcxStringValueType::Class());
            dc->AddColumn(TcxIntegerValueType::Class());
            dc->SetOptions(dc->Options() - TcxDataControllerOptions{dcoSaveExpanding});
            FillThreeGroupsFirstExpanded(*dc, text, group);
            dc->BeginUpdate();
            dc->SetValue(3, text, Variant("r3"));
            build(*dc);
            if (onAtTheEnd) dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoSaveExpanding});
            dc->EndUpdate();
            EXPECT_EQ(ShownRows(*dc, text, group), onAtTheEnd ? "0+ r0 r1 1 2" : "0 1 2");
        }
}

// A bracket begun with no records keeps the groups of the grouping it began
// with, not of the first grouping its calls built rows under: they come
// back as its calls left them once that grouping returns.
TEST(ControllerUpkeepInBrackets, ABracketBegunWithNoRecordsKeepsItsGroupingsGroups)
{
    auto dc = MakeTestDataController();
    const int text = dc->AddColumn(TcxStringValueType::Class());
    const int group = dc->AddColumn(TcxIntegerValueType::Class());
    const auto groupBy = [&](int from, int to) {
        dc->Groups().ChangeGrouping(from, -1);
        dc->Groups().ChangeGrouping(to, 0);
    };
    dc->Groups().ChangeGrouping(group, 0);
    dc->BeginUpdate();
    for (int r = 0; r < 2; ++r) {
        const int record = dc->AppendRecord();
        dc->SetValue(record, text, Variant("r" + std::to_string(r)));
        dc->SetValue(record, group, Variant(r));
    }
    groupBy(group, text);
    dc->GetRowCount();
    groupBy(text, group);
    dc->Groups().ChangeExpanding(0, true, false);
    dc->ChangeFocusedRecordIndex(1);
    groupBy(group, text);
    dc->GetRowCount();
    groupBy(text, group);
    dc->EndUpdate();
    EXPECT_EQ(ShownRows(*dc, text, group), "0+ r0 1+ r1");
}

// A controller whose records are known by their text, as a source's are.
class KeyedTestDataController : public TestDataController {
public:
    bool IsKeyNavigation() const override { return true; }
    void GetKeyFields(std::vector<TcxCustomDataField*>& fields) const override { fields.push_back(GetField(0)); }
};

// The source saves the selection's keys while the rows stand under other
// grouping (built for a call inside the bracket); the grouping comes back
// before the bracket ends, which must find the groups the bracket kept.
TEST(ControllerUpkeepInBrackets, AGroupComesBackAsItWasAfterTheSourceSavedKeysUnderOtherGrouping)
{
    using Call = std::function<void(TestDataController&)>;
    const int text = 0;
    const int group = 1;
    const std::pair<const char*, Call> hides[] = {
        {"grouping cleared", [](TestDataController& c) { c.Groups().ClearGrouping(); }},
        {"grouped by another item",
         [](TestDataController& c) {
             c.Groups().ChangeGrouping(group, -1);
             c.Groups().ChangeGrouping(text, 0);
         }},
    };
    for (const auto& [name, hide] : hides) {
        SCOPED_TRACE(name);
        hostlib::ObjectPtr<KeyedTestDataController> dc =
            hostlib::MakeObject<KeyedTestDataController>(static_cast<hostlib::TComponent*>(nullptr));
        dc->AddColumn(TcxStringValueType::Class());
        dc->AddColumn(TcxIntegerValueType::Class());
        dc->SetMultiSelect(true);
        FillThreeGroupsFirstExpanded(*dc, text, group);
        dc->BeginUpdate();
        hide(*dc);
        dc->ChangeRowSelection(dc->GetRowCount() - 1, true);
        dc->SaveKeys();
        dc->RestoreKeys();
        dc->Groups().ChangeGrouping(text, -1);
        dc->Groups().ChangeGrouping(group, 0);
        dc->EndUpdate();
        EXPECT_EQ(ShownRows(*dc, text, group), "0+ r0 r1 1 2");
    }
}

} // namespace

// Inside a bracket, opening groups above the focused row moves it down: the
// focus stays on its record, and a call that edits acts on that record.
TEST(ControllerUpkeepInBrackets, OpeningGroupsAboveTheFocusedRowKeepsTheFocusOnItsRecord)
{
    using Call = std::function<void(TestDataController&)>;
    const std::pair<const char*, Call> openings[] = {
        {"expand row 0", [](TestDataController& c) { c.Groups().ChangeExpanding(0, true, false); }},
        {"expand row 0 and below", [](TestDataController& c) { c.Groups().ChangeExpanding(0, true, true); }},
        {"full expand", [](TestDataController& c) { c.Groups().FullExpand(); }},
    };
    const auto run = [](const Call& open, bool bracket) {
        auto dc = TwoCollapsedGroups(3, 2);
        const int text = 0;
        dc->Groups().ChangeExpanding(1, true, false);
        // Rows: group 0, group 1, r2 focused.
        dc->ChangeFocusedRecordIndex(2);
        if (bracket) dc->BeginUpdate();
        open(*dc);
        std::string seen = "focus " + std::to_string(dc->GetFocusedRecordIndex());
        dc->Edit();
        dc->SetEditValue(text, Variant("x"), evsValue);
        if (bracket) dc->EndUpdate();
        dc->Post();
        for (int r = 0; r < 3; ++r) seen += " " + dc->GetValue(r, text).AsString();
        return seen + ", focus " + std::to_string(dc->GetFocusedRecordIndex());
    };
    for (const auto& [name, open] : openings) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(open, false), "focus 2 r0 r1 x, focus 2");
        EXPECT_EQ(run(open, true), run(open, false));
    }
}

// Inside a bracket, groups opened above selected rows move them down: the
// selection follows its records at once, so that a DeleteSelection before
// the bracket's end deletes what was selected, as without the bracket.
TEST(ControllerUpkeepInBrackets, OpeningGroupsAboveTheSelectionKeepsItOnItsRecords)
{
    using Call = std::function<void(TestDataController&)>;
    const std::pair<const char*, Call> openings[] = {
        {"expand row 0", [](TestDataController& c) { c.Groups().ChangeExpanding(0, true, false); }},
        {"full expand", [](TestDataController& c) { c.Groups().FullExpand(); }},
        {"focus r0", [](TestDataController& c) { c.ChangeFocusedRecordIndex(0); }},
    };
    const auto run = [](const Call& open, bool bracket) {
        auto dc = TwoCollapsedGroups(5, 3);
        const int text = 0;
        dc->SetMultiSelect(true);
        dc->Groups().ChangeExpanding(1, true, false);
        // Rows: group 0, group 1, r3, r4: r4 focused, r3 selected.
        dc->ChangeFocusedRecordIndex(4);
        dc->ChangeRowSelection(2, true);
        if (bracket) dc->BeginUpdate();
        open(*dc);
        dc->DeleteSelection();
        if (bracket) dc->EndUpdate();
        std::string left;
        for (int r = 0; r < dc->GetRecordCount(); ++r) left += " " + dc->GetValue(r, text).AsString();
        return left;
    };
    for (const auto& [name, open] : openings) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(open, false), " r0 r1 r2 r4");
        EXPECT_EQ(run(open, true), run(open, false));
    }
}
