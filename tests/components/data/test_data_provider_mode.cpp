// Provider mode: a custom data source holds the records and the controller
// keeps their handles; values, edits, sorting, keys, streams and smart load
// go through the source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "platform/hostlib/core/streams.h"
#include "tests/components/data/detail_fixture.h"

namespace {

using hostlib::Variant;

// Records (name, value) whose handles lie above 2^32; a record's ID is
// its own number, which survives reordering.
class ListSource : public TcxCustomDataSource {
public:
    static constexpr TcxDataRecordHandle kBase = TcxDataRecordHandle{1} << 40;
    struct Row {
        int id = 0;
        std::string name;
        std::int32_t value = 0;
    };

    void Add(const std::string& name, std::int32_t value) { rows.push_back({nextId++, name, value}); }
    Row* Find(TcxDataRecordHandle handle)
    {
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return kBase + r.id == handle; });
        return it == rows.end() ? nullptr : &*it;
    }

    TcxDataRecordHandle AppendRecord() override
    {
        Add("", 0);
        if (reportChanges) DataChanged();
        return kBase + rows.back().id;
    }
    void DeleteRecord(TcxDataRecordHandle handle) override
    {
        deleted.push_back(handle);
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Row& r) { return kBase + r.id == handle; }), rows.end());
        if (reportChanges) DataChanged();
    }
    int GetRecordCount() override { return static_cast<int>(rows.size()); }
    TcxDataRecordHandle GetRecordHandle(int index) override { return kBase + rows.at(static_cast<std::size_t>(index)).id; }
    Variant GetRecordId(TcxDataRecordHandle handle) override
    {
        const Row* row = Find(handle);
        return row ? Variant(static_cast<std::int32_t>(row->id)) : Variant::Null();
    }
    Variant GetValue(TcxDataRecordHandle handle, TcxDataItemHandle item) override
    {
        const Row* row = Find(handle);
        if (!row) return Variant::Null();
        if (item == 0) return row->name == "array" ? Variant::ArrayOf({Variant(1), Variant(2)}) : Variant(row->name);
        return Variant(row->value);
    }
    void SetValue(TcxDataRecordHandle handle, TcxDataItemHandle item, const Variant& value) override
    {
        Row* row = Find(handle);
        if (!row) return;
        if (item == 0)
            row->name = hostlib::VarToStr(value);
        else
            row->value = value.IsNull() ? 0 : value.AsInteger();
    }
    bool GetDetailHasChildren(int recordIndex, int) override
    {
        ++hasChildrenAsked;
        return recordIndex % 2 == 0;
    }
    bool IsRecordIdSupported() override { return recordIds; }
    bool IsNativeCompare() override { return nativeCompare; }
    bool IsNativeCompareFunc() override { return nativeCompareFunc; }
    int NativeCompareFunc(TcxDataRecordHandle h1, TcxDataRecordHandle h2, TcxDataItemHandle) override
    {
        ++compareFuncCalls;
        return Find(h1)->value - Find(h2)->value;
    }
    bool IsCustomSorting() override { return customSorting; }
    void CustomSort() override { ++customSorts; }

    std::vector<Row> rows;
    std::vector<TcxDataRecordHandle> deleted;
    int nextId = 1;
    bool reportChanges = true;
    bool recordIds = false;
    bool nativeCompare = false;
    bool nativeCompareFunc = false;
    bool customSorting = false;
    int compareFuncCalls = 0;
    int customSorts = 0;
    int hasChildrenAsked = 0;
};

// Hands out its values in place, as the value types compare them.
class ComparingSource : public ListSource {
public:
    bool GetInfoForCompare(TcxDataRecordHandle handle, TcxDataItemHandle item, const void*& value) override
    {
        Row* row = Find(handle);
        if (item == 0)
            value = &row->name;
        else
            value = &row->value;
        return true;
    }
};

struct Bound {
    hostlib::ObjectPtr<ListSource> source;
    TestDataControllerPtr dc = MakeTestDataController();

    explicit Bound(ListSource* s, std::vector<std::pair<std::string, int>> rows = {{"b", 2}, {"c", 3}, {"a", 1}})
        : source(s)
    {
        for (const auto& [name, value] : rows) source->Add(name, value);
        dc->AddColumn(TcxStringValueType::Class());
        dc->AddColumn(TcxIntegerValueType::Class());
        dc->SetCustomDataSource(source.get());
    }
    std::vector<int> Ids()
    {
        std::vector<int> ids;
        for (int row = 0; row < dc->GetRowCount(); ++row)
            ids.push_back(dc->GetValue(dc->GetRowInfo(row).RecordIndex, 1).AsInteger());
        return ids;
    }
};

TEST(DataProviderMode, WithoutASourceEveryOperationIsInert)
{
    auto dc = MakeTestDataController();
    dc->AddColumn(TcxStringValueType::Class());
    dc->SetRecordCount(1);
    TcxCustomDataProvider& provider = dc->Provider();
    EXPECT_FALSE(dc->IsProviderMode());
    EXPECT_EQ(provider.AppendRecord(), -1);
    EXPECT_TRUE(provider.GetValue(0, dc->GetField(0)).IsNull());
    EXPECT_EQ(provider.GetDisplayText(0, dc->GetField(0)), "");
    EXPECT_TRUE(provider.GetRecordId(0).IsNull());
    EXPECT_FALSE(provider.IsRecordIdSupported());

    // A source with nothing overridden answers with its inert defaults.
    auto source = hostlib::MakeObject<TcxCustomDataSource>();
    dc->SetCustomDataSource(source.get());
    EXPECT_TRUE(dc->IsProviderMode());
    EXPECT_EQ(dc->GetRecordCount(), 0);
    EXPECT_EQ(dc->AppendRecord(), -1);
    EXPECT_EQ(dc->GetRecordCount(), 0);
}

TEST(DataProviderMode, TheControllerKeepsHandlesAndReadsValuesThroughTheSource)
{
    Bound b(new ListSource);
    EXPECT_EQ(b.dc->GetRecordCount(), 3);
    EXPECT_EQ(b.dc->Fields().InternalCount(), 1); // the handle field
    EXPECT_EQ(b.dc->GetDisplayText(1, 0), "c");
    EXPECT_EQ(b.dc->GetValue(2, 1).AsInteger(), 1);
    // Handles above 2^32 map to their records and back.
    EXPECT_EQ(b.source->GetRecordHandleByIndex(1), ListSource::kBase + 2);
    EXPECT_EQ(b.source->GetRecordIndexByHandle(ListSource::kBase + 3), 2);
    EXPECT_EQ(b.source->GetRecordIndexByHandle(ListSource::kBase + 9), -1);
    EXPECT_EQ(b.source->GetDataController(), b.dc.get());

    b.dc->notices.clear();
    b.dc->SetValue(0, 0, Variant("x"));
    EXPECT_EQ(b.source->rows[0].name, "x");
    EXPECT_EQ(b.dc->NoticesOf("data"), (std::vector<std::string>{"data field 0 0"}));
}

// A String cell viewed in place is GetValue's text; anything GetValue reads
// elsewhere or makes from another type is left to it.
TEST(DataProviderMode, AStoredStringIsViewedInPlaceOnlyWhereGetValueReadsTheStorage)
{
    auto dc = MakeTestDataController();
    const int text = dc->AddColumn(TcxStringValueType::Class());
    const int number = dc->AddColumn(TcxIntegerValueType::Class());
    const int wide = dc->AddColumn(TcxWideStringValueType::Class());
    dc->SetRecordCount(4);
    dc->SetValue(0, text, Variant("Gr\xC3\xB6\xC3\x9F" "e"));
    dc->SetValue(1, text, Variant(std::string()));
    dc->SetValue(3, text, Variant("stale"));
    dc->SetValue(3, text, Variant::Null());
    dc->SetValue(0, number, Variant(5));
    dc->SetValue(0, wide, Variant("wide"));
    struct Case {
        const char* name;
        int record, item;
        bool viewed;
    };
    const std::vector<Case> cases = {
        {"a string", 0, text, true},          {"an empty string", 1, text, true},
        {"never written", 2, text, true},     {"Null after a string", 3, text, true},
        {"an Integer", 0, number, false},     {"a wide string", 0, wide, false},
        {"an internal record", -1, text, false}, {"past the last record", 4, text, false},
        {"past the last item", 0, 3, false},
    };
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        std::string_view view = "unset";
        ASSERT_EQ(dc->ReadStoredStringValue(c.record, c.item, view), c.viewed);
        if (!c.viewed) return;
        const Variant value = dc->GetValue(c.record, c.item);
        EXPECT_EQ(view, value.IsNull() ? std::string() : value.AsString());
        EXPECT_EQ(value.IsNull(), c.record >= 2);
    };
    for (const Case& c : cases) check(c);

    // Bound to a source, the cells are the source's.
    ListSource* source = new ListSource;
    hostlib::ObjectPtr<ListSource> owner(source);
    source->Add("b", 2);
    dc->SetCustomDataSource(source);
    std::string_view view;
    EXPECT_FALSE(dc->ReadStoredStringValue(0, text, view));
    dc->SetCustomDataSource(nullptr);
}

TEST(DataProviderMode, AValueWithoutTextShowsAnEmptyText)
{
    Bound b(new ListSource, {{"array", 1}});
    EXPECT_EQ(b.dc->GetDisplayText(0, 0), "");
    EXPECT_EQ(b.dc->GetDisplayText(0, 1), "1");
}

TEST(DataProviderMode, IncrementalFilterAndTextSearchReadTheSourceEachTime)
{
    Bound b(new ListSource, {{"Beta", 2}, {"alpha", 1}, {"Alpine", 3}});
    b.dc->SetIncrementalFilter(0, "AL");
    EXPECT_EQ(b.Ids(), (std::vector<int>{1, 3}));
    EXPECT_EQ(b.dc->FindRecordIndexByText(0, 0, "alp", true, false, true), 1);
    // The controller keeps no copy of the texts: a pass sees the source's own.
    b.source->rows[0].name = "altitude";
    b.dc->Refresh();
    EXPECT_EQ(b.Ids(), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(b.dc->FindRecordIndexByText(0, 0, "ALTITUDE", false, false, true), 0);
}

TEST(DataProviderMode, AppendingAndDeletingGoToTheSource)
{
    Bound b(new ListSource);
    const int appended = b.dc->AppendRecord();
    EXPECT_EQ(appended, 3);
    EXPECT_EQ(b.dc->GetRecordCount(), 4);
    EXPECT_EQ(b.source->GetRecordHandleByIndex(appended), ListSource::kBase + 4);

    b.dc->DeleteRecord(0);
    EXPECT_EQ(b.source->deleted, (std::vector<TcxDataRecordHandle>{ListSource::kBase + 1}));
    EXPECT_EQ(b.dc->GetRecordCount(), 3);
    EXPECT_EQ(b.dc->GetDisplayText(0, 0), "c");

    // A source that does not report its new record still gets it mapped,
    // and shown.
    b.source->reportChanges = false;
    const int quiet = b.dc->AppendRecord();
    EXPECT_EQ(b.source->GetRecordHandleByIndex(quiet), ListSource::kBase + 5);
    EXPECT_EQ(b.dc->GetRowCount(), 4);
}

// The application drops the new record again before the source returns it
// (a handler of the reload's notices did): it is not mapped as a record.
class DroppingSource : public ListSource {
public:
    TcxDataRecordHandle AppendRecord() override
    {
        const TcxDataRecordHandle handle = ListSource::AppendRecord();
        DeleteRecord(handle);
        return handle;
    }
};

TEST(DataProviderMode, ANewRecordTheApplicationDroppedAgainIsNotMapped)
{
    Bound b(new DroppingSource);
    EXPECT_EQ(b.dc->AppendRecord(), -1);
    EXPECT_EQ(b.dc->GetRecordCount(), 3);
    b.dc->InsertRecord(3);
    EXPECT_EQ(b.dc->GetRecordCount(), 3);
}

// Inserting or appending into it edits nothing: the focused record stays
// as it was, and a value set next starts an edit of it as usual.
TEST(DataProviderMode, AnInsertionTheSourceDroppedEditsNothing)
{
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "insert");
        Bound b(new DroppingSource);
        TestDataController& dc = *b.dc;
        ASSERT_TRUE(dc.ChangeFocusedRowIndex(1));
        if (append)
            dc.Append();
        else
            dc.Insert();
        EXPECT_FALSE(dc.GetIsEditing());
        EXPECT_EQ(dc.GetRecordCount(), 3);
        EXPECT_EQ(dc.GetFocusedRowIndex(), 1);
        EXPECT_TRUE(dc.SetEditValue(0, Variant("x"), evsValue));
        dc.Post();
        EXPECT_EQ(b.source->rows[1].name + std::to_string(b.source->rows[1].value), "x3");
    }
}

// A handler of the notices the new record's reload delivers drops the
// record the focus leaves: appending then neither fails nor focuses a
// record that is not there.
TEST(DataProviderMode, AppendingSurvivesAHandlerThatDropsTheRecordTheFocusLeaves)
{
    Bound b(new ListSource);
    b.dc->ChangeFocusedRecordIndex(0);
    bool dropped = false;
    b.dc->OnUpdateControl = TcxUpdateControlEvent::FromFunction([&](TcxUpdateControlInfo* info) {
        auto* focus = hostlib::As<TcxFocusedRecordChangedInfo>(info);
        if (dropped || !focus || focus->PrevFocusedRecordIndex < 0) return;
        dropped = true;
        b.dc->DeleteRecord(focus->PrevFocusedRecordIndex);
    });
    EXPECT_NO_THROW(b.dc->Append());
    EXPECT_TRUE(dropped);
    EXPECT_EQ(b.dc->GetRecordCount(), static_cast<int>(b.source->rows.size()));
    EXPECT_LT(b.dc->GetFocusedRecordIndex(), b.dc->GetRecordCount());
}

TEST(DataProviderMode, InsertingAfterTheLastRecordAppendsToTheSource)
{
    Bound b(new ListSource);
    b.dc->InsertRecord(3);
    ASSERT_EQ(b.source->rows.size(), 4u);
    EXPECT_EQ(b.dc->GetRecordCount(), 4);
    EXPECT_EQ(b.source->GetRecordHandleByIndex(3), ListSource::kBase + 4);
}

TEST(DataProviderMode, CancellingAnEditGivesTheSourceItsValuesBack)
{
    Bound b(new ListSource);
    b.dc->ChangeFocusedRecordIndex(0);
    b.dc->Edit();
    b.dc->SetEditValue(0, Variant("x"), evsValue);
    b.dc->SetEditValue(1, Variant::Null(), evsValue);
    ASSERT_EQ(b.source->rows[0].name, "x");
    b.dc->Cancel();
    EXPECT_EQ(b.source->rows[0].name, "b");
    EXPECT_EQ(b.source->rows[0].value, 2);
    EXPECT_EQ(b.dc->GetDisplayText(0, 0), "b");
}

// A reload keeps the focused record where it is: its own row stays focused
// through later changes, it does not become its group's row.
TEST(DataProviderMode, AReloadKeepsTheFocusedRecordsRow)
{
    Bound b(new ListSource, {{"a", 1}, {"b", 1}, {"c", 2}});
    b.dc->Groups().ChangeGrouping(1, 0);
    b.dc->Groups().FullExpand();
    b.dc->ChangeFocusedRowIndex(1);  // "a", the first record of group 1
    ASSERT_EQ(b.dc->GetRowInfo(1).Level, 1);
    b.source->DataChanged();
    ASSERT_EQ(b.dc->GetFocusedRowIndex(), 1);
    b.dc->Edit();
    // Collapsing a record row collapses nothing: the focus and the edit stay.
    b.dc->Groups().ChangeExpanding(2, false, true);
    EXPECT_EQ(b.dc->GetFocusedRowIndex(), 1);
    EXPECT_TRUE(b.dc->GetIsEditing());
    b.dc->Post();
    b.dc->Groups().ClearGrouping();
    b.dc->Groups().ChangeGrouping(0, 0);
    EXPECT_EQ(b.dc->GetRowInfo(b.dc->GetFocusedRowIndex()).Level, 1);
    EXPECT_EQ(b.dc->GetFocusedRecordIndex(), 0);
}

// The source reloads inside the deletion: the focus goes to the nearest
// record once its row is known, also when a record between is filtered out.
TEST(DataProviderMode, DeletingTheFocusedRecordFocusesTheNearestOne)
{
    Bound b(new ListSource, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
    b.dc->Filter().AddItem(nullptr, b.dc->GetItem(1), foNotEqual, Variant(3), "3");
    b.dc->Filter().SetActive(true);
    b.dc->ChangeFocusedRecordIndex(1);
    b.dc->DeleteFocused();
    ASSERT_NE(b.dc->GetFocusedRecordIndex(), -1);
    EXPECT_EQ(b.dc->GetDisplayText(b.dc->GetFocusedRecordIndex(), 0), "d");
}

TEST(DataProviderMode, PostingTheNewItemRowAppendsASourceRecord)
{
    Bound b(new ListSource);
    b.dc->SetUseNewItemRowForEditing(true);
    b.dc->SetNewItemRowFocused(true);
    b.dc->Insert();
    b.dc->SetEditValue(0, Variant("new"), evsValue);
    b.dc->SetEditValue(1, Variant(7), evsValue);
    b.dc->Post();
    ASSERT_EQ(b.source->rows.size(), 4u);
    EXPECT_EQ(b.source->rows.back().name, "new");
    EXPECT_EQ(b.source->rows.back().value, 7);
    EXPECT_EQ(b.dc->GetRecordCount(), 4);
}

// Inserts its new record before the one it is given, as a list does.
class InsertingSource : public ListSource {
public:
    TcxDataRecordHandle InsertRecord(TcxDataRecordHandle before) override
    {
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return kBase + r.id == before; });
        rows.insert(at, Row{nextId++, "", 0});
        const TcxDataRecordHandle handle = kBase + nextId - 1;
        if (reportChanges) DataChanged();
        return handle;
    }
};

struct MoveOffInsertionCase {
    const char* name;
    bool modified;
    bool recordIds;
    std::function<void(TcxCustomDataController&)> move;
    std::string focused;  // the record the program moved to
    int count;
};

// The focus leaves a new record inserted before "b": posting it keeps it, an
// untouched one is dropped from the source, which reloads. Either way the
// focus is on the record the program moved to, not on the one that took its
// index.
TEST(DataProviderMode, MovingOffANewRecordFocusesTheRecordMovedTo)
{
    const std::vector<MoveOffInsertionCase> cases = {
        {"record after, untouched", false, false, [](auto& dc) { dc.ChangeFocusedRecordIndex(3); }, "c", 4},
        {"record after, with ids", false, true, [](auto& dc) { dc.ChangeFocusedRecordIndex(3); }, "c", 4},
        {"record after, modified", true, false, [](auto& dc) { dc.ChangeFocusedRecordIndex(3); }, "c", 5},
        {"last record, untouched", false, false, [](auto& dc) { dc.ChangeFocusedRecordIndex(4); }, "d", 4},
        {"record before, untouched", false, false, [](auto& dc) { dc.ChangeFocusedRecordIndex(0); }, "a", 4},
        {"next row, untouched", false, false, [](auto& dc) { dc.GotoNext(); }, "b", 4},
        {"row below, untouched", false, false, [](auto& dc) { dc.ChangeFocusedRowIndex(3); }, "c", 4},
        {"previous row, untouched", false, false, [](auto& dc) { dc.GotoPrev(); }, "a", 4},
    };
    for (const MoveOffInsertionCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* source = new InsertingSource;
        source->recordIds = c.recordIds;
        Bound b(source, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
        b.dc->ChangeFocusedRecordIndex(1);
        b.dc->Insert();
        ASSERT_TRUE(b.dc->GetIsEditing());
        ASSERT_EQ(b.dc->GetFocusedRecordIndex(), 1);
        if (c.modified) b.dc->SetEditValue(0, Variant("n"), evsValue);
        c.move(*b.dc);
        EXPECT_FALSE(b.dc->GetIsEditing());
        EXPECT_EQ(b.dc->GetRecordCount(), c.count);
        ASSERT_NE(b.dc->GetFocusedRecordIndex(), -1);
        EXPECT_EQ(b.dc->GetDisplayText(b.dc->GetFocusedRecordIndex(), 0), c.focused);
    }
}

struct SortCase {
    const char* name;
    bool nativeCompare;
    bool nativeCompareFunc;
    bool comparingSource;
};

TEST(DataProviderMode, SortingComparesByTheSourcesRulesOrByValue)
{
    const SortCase cases[] = {
        {"by value", false, false, false},
        {"native compare function", false, true, false},
        {"native compare of raw values", true, false, true},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bound b(c.comparingSource ? new ComparingSource : new ListSource);
        b.source->nativeCompare = c.nativeCompare;
        b.source->nativeCompareFunc = c.nativeCompareFunc;
        b.dc->ChangeSorting(1, soDescending);
        EXPECT_EQ(b.Ids(), (std::vector<int>{3, 2, 1}));
        EXPECT_EQ(b.source->compareFuncCalls > 0, c.nativeCompareFunc);
        b.dc->ChangeSorting(1, soNone);
        b.dc->ChangeSorting(0, soAscending);
        EXPECT_EQ(RowTexts(*b.dc, 0), (std::vector<std::string>{"a", "b", "c"}));
    }
}

TEST(DataProviderMode, NativeCompareWithoutCompareInformationFails)
{
    Bound b(new ListSource);
    b.source->nativeCompare = true;
    try {
        b.dc->ChangeSorting(1, soAscending);
        FAIL() << "no exception";
    } catch (const EcxInvalidDataControllerOperation& e) {
        EXPECT_EQ(std::string(e.what()), "GetInfoForCompare not implemented");
    }
}

TEST(DataProviderMode, ACustomSortingSourceSortsInsteadOfTheController)
{
    Bound b(new ListSource);
    b.source->customSorting = true;
    b.dc->ChangeSorting(1, soAscending);
    EXPECT_GE(b.source->customSorts, 1);
    EXPECT_EQ(b.Ids(), (std::vector<int>{2, 3, 1})); // the source's order
}

TEST(DataProviderMode, AReloadKeepsTheSelectionByRecordId)
{
    for (const bool recordIds : {true, false}) {
        SCOPED_TRACE(recordIds);
        Bound b(new ListSource, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
        b.source->recordIds = recordIds;
        EXPECT_EQ(b.dc->IsKeyNavigation(), recordIds);
        b.dc->SetMultiSelect(true);
        b.dc->ChangeRowSelection(0, true);
        b.dc->ChangeRowSelection(1, true);
        std::reverse(b.source->rows.begin(), b.source->rows.end());
        b.source->rows.pop_back(); // "a" goes
        b.source->DataChanged();
        std::vector<std::string> selected;
        for (int i = 0; i < b.dc->GetSelectedCount(); ++i)
            selected.push_back(b.dc->GetDisplayText(b.dc->GetRowInfo(b.dc->GetSelectedRowIndex(i)).RecordIndex, 0));
        if (recordIds)
            EXPECT_EQ(selected, (std::vector<std::string>{"b"}));
        else
            EXPECT_EQ(selected, (std::vector<std::string>{"d", "c"}));
    }
}

// The names of the selected rows' records, in row order.
std::string SelectedNames(TcxCustomDataController& dc)
{
    std::string text;
    for (int i = 0; i < dc.GetSelectedCount(); ++i)
        text += (i ? " " : "") + dc.GetDisplayText(dc.GetRowInfo(dc.GetSelectedRowIndex(i)).RecordIndex, 0);
    return text;
}

// With record IDs every deletion reloads the source and puts the selection
// back by key: the selected records left stay selected, and only they,
// wherever the deleted record stood and whoever deleted it.
TEST(DataProviderMode, ADeletionKeepsTheRestOfTheSelectionOnItsRecords)
{
    struct Case {
        const char* name;
        std::function<void(Bound&)> remove;
        const char* selected;
    };
    const auto sourceDeletes = [](const char* name) {
        return [name](Bound& b) {
            std::erase_if(b.source->rows, [&](const ListSource::Row& r) { return r.name == name; });
            b.source->DataChanged();
        };
    };
    const Case cases[] = {
        {"the controller deletes a record before them", [](Bound& b) { b.dc->DeleteRecord(0); }, "b e f"},
        {"the controller deletes a selected record", [](Bound& b) { b.dc->DeleteRecord(4); }, "b f"},
        {"the source deletes a selected record", sourceDeletes("b"), "e f"},
        {"the source deletes the last selected record", sourceDeletes("f"), "b e"},
        {"the source deletes two records at once",
         [](Bound& b) {
             std::erase_if(b.source->rows, [](const ListSource::Row& r) { return r.name == "a" || r.name == "e"; });
             b.source->DataChanged();
         },
         "b f"},
        {"a deletion inside a bracket",
         [](Bound& b) {
             b.dc->BeginUpdate();
             b.dc->DeleteRecord(1);
             b.dc->EndUpdate();
         },
         "e f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bound b(new ListSource, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}, {"f", 6}});
        b.source->recordIds = true;
        b.dc->SetMultiSelect(true);
        for (const int row : {1, 4, 5}) b.dc->ChangeRowSelection(row, true);
        ASSERT_EQ(SelectedNames(*b.dc), "b e f");
        c.remove(b);
        EXPECT_EQ(SelectedNames(*b.dc), c.selected);
    }
}

// The rows as "group value" (+ when expanded) or record name, * when selected.
std::string Shown(TcxCustomDataController& dc)
{
    std::string text;
    for (int row = 0; row < dc.GetRowCount(); ++row) {
        const TcxRowInfo info = dc.GetRowInfo(row);
        const bool group = info.Level < dc.Groups().GetGroupingItemCount();
        const std::string value =
            group ? dc.GetValue(info.RecordIndex, dc.Groups().GetGroupingItemIndex(info.Level)).AsString() : "";
        text += (row ? " " : "") + (group ? "g" + value + (info.Expanded ? "+" : "") : dc.GetDisplayText(info.RecordIndex, 0));
        if (dc.IsRowSelected(row)) text += "*";
    }
    return text;
}

// The source reloads inside a bracket while the grouping is changed and
// changed back: the groups come back as they were, so does what was
// expanded and selected in them. Grouped otherwise, nothing stays selected.
TEST(DataProviderMode, AReloadWhileTheGroupingChangesKeepsWhatTheSameGroupingShowed)
{
    struct Case {
        const char* name;
        int regroupItem;
        const char* shown;
    };
    const Case cases[] = {
        {"the same grouping", 1, "g1+ a* b g2* g3"},
        {"another grouping", 0, "ga gb gc gd ge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bound b(new ListSource, {{"a", 1}, {"b", 1}, {"c", 2}, {"d", 3}});
        b.source->recordIds = true;
        b.dc->Groups().ChangeGrouping(1, 0);
        b.dc->SetMultiSelect(true);
        b.dc->Groups().ChangeExpanding(0, true, false);
        b.dc->ChangeRowSelection(1, true);
        b.dc->ChangeRowSelection(3, true);
        ASSERT_EQ(Shown(*b.dc), "g1+ a* b g2* g3");
        b.dc->BeginUpdate();
        b.dc->Groups().ClearGrouping();
        b.source->rows.push_back({b.source->nextId++, "e", 3});
        b.source->DataChanged();
        b.dc->Groups().ChangeGrouping(c.regroupItem, 0);
        b.dc->EndUpdate();
        EXPECT_EQ(Shown(*b.dc), c.shown);
    }
}

// Inside a bracket begun grouped, records selected ungrouped, then the
// source reloads while the bracket's grouping is back: when the grouping
// comes back to the rows' own before the end, the selection is still there
// for DeleteSelection; ending under the bracket's grouping, nothing stays
// selected, as without a reload.
TEST(DataProviderMode, ASelectionKeptThroughARegroupingThatComesBackInABracketIsDeleted)
{
    struct Case {
        const char* name;
        bool saveExpanding;
        bool backUngrouped;
        const char* left;
    };
    const Case cases[] = {
        {"back ungrouped", true, true, "d"},
        {"back ungrouped, expansion not saved", false, true, "d"},
        {"ending grouped", true, false, "a b c d"},
        {"ending grouped, expansion not saved", false, false, "a b c d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bound b(new ListSource, {{"a", 1}, {"b", 1}, {"c", 2}});
        b.source->recordIds = true;
        TcxDataControllerOptions options = b.dc->Options();
        if (!c.saveExpanding) options.Exclude(dcoSaveExpanding);
        b.dc->SetOptions(options);
        b.dc->SetMultiSelect(true);
        b.dc->Groups().ChangeGrouping(1, 0);
        b.dc->BeginUpdate();
        b.dc->Groups().ChangeGrouping(1, -1);
        b.dc->SelectAll();
        ASSERT_EQ(b.dc->GetSelectedCount(), 3);
        b.dc->Groups().ChangeGrouping(1, 0);
        b.source->Add("d", 3);
        b.source->DataChanged();
        if (c.backUngrouped) {
            b.dc->Groups().ChangeGrouping(1, -1);
            b.dc->DeleteSelection();
        }
        b.dc->EndUpdate();
        if (!c.backUngrouped) {
            EXPECT_EQ(b.dc->GetSelectedCount(), 0);
            b.dc->DeleteSelection();
        }
        std::string left;
        for (const ListSource::Row& r : b.source->rows) left += (left.empty() ? "" : " ") + r.name;
        EXPECT_EQ(left, c.left);
    }
}

// With multi-select on, the source's change saves the selection's keys
// inside the bracket before any build there: a group the bracket deleted
// whole, built the rows without and formed again comes back expanded, as
// when the rows are built once at its end.
TEST(DataProviderMode, AGroupDeletedAndFormedAgainInABracketComesBackExpanded)
{
    Bound b(new ListSource, {{"a", 1}, {"b", 1}, {"c", 2}});
    b.source->recordIds = true;
    b.dc->Groups().ChangeGrouping(1, 0);
    b.dc->Groups().ChangeExpanding(0, true, false);
    b.dc->ChangeFocusedRowIndex(0);
    ASSERT_EQ(Shown(*b.dc), "g1+* a b g2");
    b.dc->BeginUpdate();
    b.dc->SetMultiSelect(true);
    // The focused group row goes with its records.
    b.dc->DeleteFocused();
    const int r = b.dc->AppendRecord();
    b.dc->SetValue(r, 0, Variant("d"));
    b.dc->SetValue(r, 1, Variant(1));
    b.dc->EndUpdate();
    EXPECT_EQ(Shown(*b.dc).substr(0, 6), "g1+ d ");
}

// Records the source deleted and reported, then a filter, a grouping and a
// sorting changed inside nested brackets: the outer EndUpdate builds one
// row per shown record (and group), raises nothing, and the source can be
// unbound afterwards, as a closing window does.
TEST(DataProviderMode, DeletionsAndViewChangesInNestedBracketsEndInRowsOfTheRecordsLeft)
{
    for (const bool ids : {false, true})
        for (const int deleted : {0, 2, 5})
            for (const int focus : {-1, 0, 5})
                for (const bool selecting : {false, true})
                    for (const bool editing : {false, true})
                        for (const int order : {0, 1}) {
                            SCOPED_TRACE(std::string(ids ? "ids" : "no ids") + ", delete " + std::to_string(deleted) + ", focus " +
                                         std::to_string(focus) + (selecting ? ", selecting" : "") + (editing ? ", editing" : "") +
                                         (order ? ", sort first" : ", filter first"));
                            Bound b(new ListSource, {{"a", 1}, {"b", 2}, {"c", 1}, {"d", 3}, {"e", 2}, {"f", 1}});
                            b.source->recordIds = ids;
                            b.dc->Groups().ChangeGrouping(0, 0);
                            b.dc->Groups().FullExpand();
                            if (selecting) {
                                b.dc->SetMultiSelect(true);
                                b.dc->SelectAll();
                            }
                            b.dc->ChangeFocusedRowIndex(focus == -1 ? -1 : std::min(focus * 2 + 1, b.dc->GetRowCount() - 1));
                            if (editing && focus != -1) b.dc->SetEditValue(1, Variant(3), evsValue);
                            try {
                                b.dc->BeginUpdate();
                                b.source->rows.erase(b.source->rows.begin() + deleted);
                                b.source->DataChanged();
                                b.source->rows.erase(b.source->rows.begin());
                                b.source->DataChanged();
                                b.dc->BeginUpdate();
                                const auto filter = [&] {
                                    b.dc->Filter().AddItem(nullptr, b.dc->GetItem(1), foNotEqual, Variant(2), "2");
                                    b.dc->Filter().SetActive(true);
                                };
                                if (order == 0) filter();
                                b.dc->Groups().ClearGrouping();
                                b.dc->Groups().ChangeGrouping(1, 0);
                                b.dc->ChangeSorting(0, soDescending);
                                if (order == 1) filter();
                                b.dc->EndUpdate();
                                b.dc->EndUpdate();
                            } catch (const std::exception& e) {
                                ADD_FAILURE() << "raised " << e.what();
                                while (b.dc->GetLockCount() > 0) b.dc->EndUpdate();
                            }
                            int records = 0;
                            for (int row = 0; row < b.dc->GetRowCount(); ++row)
                                if (b.dc->GetRowInfo(row).Level == b.dc->GetGroupingItemCount()) ++records;
                            b.dc->Groups().FullExpand();
                            records = 0;
                            for (int row = 0; row < b.dc->GetRowCount(); ++row) {
                                const TcxRowInfo info = b.dc->GetRowInfo(row);
                                ASSERT_LT(info.RecordIndex, b.dc->GetRecordCount());
                                if (info.Level == b.dc->GetGroupingItemCount()) ++records;
                            }
                            EXPECT_EQ(records, b.dc->GetFilteredRecordCount());
                            EXPECT_EQ(b.dc->GetRecordCount(), static_cast<int>(b.source->rows.size()));
                            EXPECT_NO_THROW(b.dc->SetCustomDataSource(nullptr));
                        }
}

TEST(DataProviderMode, DestroyingTheSourceUnbindsItsControllers)
{
    Bound b(new ListSource);
    auto other = MakeTestDataController();
    other->AddColumn(TcxIntegerValueType::Class());
    other->SetCustomDataSource(b.source.get());
    EXPECT_EQ(b.source->ProviderCount(), 2);
    b.source.reset();
    for (TestDataController* dc : {b.dc.get(), other.get()}) {
        EXPECT_FALSE(dc->IsProviderMode());
        EXPECT_EQ(dc->GetRecordCount(), 0);
        EXPECT_EQ(dc->Fields().InternalCount(), 0);
        EXPECT_EQ(dc->AppendRecord(), 0); // unbound again
    }
}

// A source goes while a controller's handler raises as the controller
// restructures (as a closing window destroys its source): every controller
// is unbound all the same and nothing leaves the source's destruction.
TEST(DataProviderMode, DestroyingTheSourceUnbindsAControllerWhoseHandlerRaises)
{
    Bound b(new ListSource);
    auto other = MakeTestDataController();
    other->AddColumn(TcxIntegerValueType::Class());
    other->SetCustomDataSource(b.source.get());
    for (TestDataController* dc : {b.dc.get(), other.get()})
        dc->OnDataChanged = hostlib::TNotifyEvent::FromFunction([](hostlib::TObject*) { throw std::runtime_error("handler"); });
    b.source.reset();
    for (TestDataController* dc : {b.dc.get(), other.get()}) {
        EXPECT_FALSE(dc->IsProviderMode());
        EXPECT_EQ(dc->GetRecordCount(), 0);
        EXPECT_EQ(dc->GetLockCount(), 0);
    }
}

// The notices a deletion delivers once the keys are restored may run a
// handler that raises: the exception reaches the caller, the brackets are
// closed, and the records are gone.
TEST(DataProviderMode, AHandlerRaisingAfterADeletionReachesTheCaller)
{
    for (const bool recordIds : {false, true}) {
        SCOPED_TRACE(recordIds);
        Bound b(new ListSource);
        b.source->recordIds = recordIds;
        b.dc->ChangeFocusedRowIndex(0);
        b.dc->OnDataChanged = hostlib::TNotifyEvent::FromFunction([](hostlib::TObject*) { throw std::runtime_error("handler"); });
        EXPECT_THROW(b.dc->DeleteFocused(), std::runtime_error);
        EXPECT_EQ(b.dc->GetLockCount(), 0);
        std::vector<int> first{0};
        EXPECT_THROW(b.dc->DeleteRecords(first), std::runtime_error);
        EXPECT_EQ(b.dc->GetLockCount(), 0);
        EXPECT_EQ(b.dc->GetRecordCount(), 1);
        EXPECT_EQ(b.source->rows.size(), 1u);
    }
}

TEST(DataProviderMode, TheStreamNamesEveryDefinitionAndLoadingIsRefused)
{
    Bound b(new ListSource);
    hostlib::TMemoryStream stream;
    b.dc->SaveToStream(stream);
    stream.SetPosition(0);
    TcxReader reader(stream);
    EXPECT_EQ(reader.ReadString(), "DataController1");
    ASSERT_EQ(reader.ReadInteger(), 3);
    EXPECT_EQ(reader.ReadString(), "TcxStringValueType");
    EXPECT_EQ(reader.ReadString(), "TcxIntegerValueType");
    EXPECT_EQ(reader.ReadString(), "TcxLargeIntValueType");
    EXPECT_EQ(reader.ReadInteger(), 3);

    stream.SetPosition(0);
    try {
        b.dc->LoadFromStream(stream);
        FAIL() << "no exception";
    } catch (const EcxInvalidDataControllerOperation& e) {
        EXPECT_EQ(std::string(e.what()), "This operation is not supported in provider mode");
    }
    EXPECT_EQ(b.dc->GetRecordCount(), 3);
}

class SmartLoadController : public TestDataController {
public:
    bool IsSmartLoad() const override { return smartLoad; }
    bool smartLoad = false;
};

TEST(DataProviderMode, SmartLoadAddsRecordsByHandleAndDeletesThroughTheSource)
{
    auto source = hostlib::MakeObject<ListSource>();
    source->Add("a", 1);
    source->reportChanges = false;
    auto dc = hostlib::MakeObject<SmartLoadController>(static_cast<hostlib::TComponent*>(nullptr));
    dc->AddColumn(TcxStringValueType::Class());
    dc->SetCustomDataSource(source.get());
    dc->smartLoad = true;
    dc->BeginSmartLoad();
    const int appended = dc->AppendRecord();
    EXPECT_EQ(appended, 1);
    EXPECT_EQ(source->GetRecordHandleByIndex(1), ListSource::kBase + 2);
    dc->DeleteInSmartLoad(0);
    dc->EndSmartLoad();
    EXPECT_EQ(source->deleted, (std::vector<TcxDataRecordHandle>{ListSource::kBase + 1}));
    EXPECT_EQ(dc->GetRecordCount(), 1);
    EXPECT_EQ(source->GetRecordHandleByIndex(0), ListSource::kBase + 2);
}

TEST(DataProviderMode, DetailsAskTheSourceWhetherTheyHaveRowsOnceUntilReset)
{
    auto source = hostlib::MakeObject<ListSource>();
    source->Add("a", 1);
    source->Add("b", 2);
    auto master = hostlib::MakeObject<MasterController>(static_cast<hostlib::TComponent*>(nullptr));
    master->AddColumn(TcxStringValueType::Class());
    master->SetCustomDataSource(source.get());
    hostlib::TObject item;
    auto pattern = MakeTestDataController();
    pattern->SetCustomDataSource(source.get());
    pattern->SetMasterRelation(master->Relations().Add(&item), -1);
    EXPECT_EQ(pattern->GetRecordCount(), 0); // a pattern loads nothing

    EXPECT_TRUE(master->GetDetailHasChildren(0, 0));
    EXPECT_FALSE(master->GetDetailHasChildren(1, 0));
    EXPECT_TRUE(master->GetDetailHasChildren(0, 0));
    EXPECT_EQ(source->hasChildrenAsked, 2);
    master->ResetHasChildrenFlag();
    master->GetDetailHasChildren(0, 0);
    EXPECT_EQ(source->hasChildrenAsked, 3);

    // A clone shares its pattern's source.
    TcxCustomDataController* clone = master->GetDetailDataController(1, 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetCustomDataSource(), source.get());
}

namespace {

// The groups shown (value, "+" expanded, "*" selected) and the selected
// records' names.
std::string GroupsAndSelection(TcxCustomDataController& dc)
{
    std::string rows;
    for (int row = 0; row < dc.GetRowCount(); ++row) {
        const TcxRowInfo info = dc.GetRowInfo(row);
        rows += row ? " " : "";
        if (info.Level == 0)
            rows += std::to_string(dc.GetValue(info.RecordIndex, 1).AsInteger()) + (info.Expanded ? "+" : "");
        else
            rows += dc.GetValue(info.RecordIndex, 0).AsString();
        rows += dc.IsRowSelected(row) ? "*" : "";
    }
    return rows;
}

} // namespace

// Groups shown expanded while they are always expanded stay so when the
// option goes off, as outside a bracket, also after the source changed
// inside the bracket, when the selected records' keys saved the expansion
// while the option was still on.
TEST(DataProviderMode, AlwaysExpandedGroupsStayExpandedWhenTheOptionGoesOffAfterTheSourceChanged)
{
    const auto run = [](bool bracket) {
        Bound b(new ListSource, {{"a", 1}, {"b", 2}, {"c", 2}});
        b.source->recordIds = true;
        TestDataController& dc = *b.dc;
        dc.SetOptions(dc.Options() + TcxDataControllerOptions{dcoGroupsAlwaysExpanded});
        dc.Groups().ChangeGrouping(1, 0);
        dc.SetMultiSelect(true);
        dc.ChangeRowSelection(1, true);
        if (bracket) dc.BeginUpdate();
        b.source->Add("d", 2);
        b.source->DataChanged();
        dc.SetOptions(dc.Options() - TcxDataControllerOptions{dcoGroupsAlwaysExpanded});
        if (bracket) dc.EndUpdate();
        return GroupsAndSelection(dc) + " | selected " + std::to_string(dc.GetSelectedCount());
    };
    EXPECT_EQ(run(false), "1+ a* 2+ b c d | selected 1");
    EXPECT_EQ(run(true), run(false));
}

} // namespace

// A record edited alone in its group keeps that group: no other holds its
// value. A source's reload that ends the edit (an append through the source)
// keeps the group open and selected, and the record selected in it, whether
// the edited record is the last row or not. (The new record takes the last
// row's group.)
TEST(DataProviderMode, AGroupHeldByTheEditedRecordAloneKeepsItsStateThroughAReload)
{
    struct Case {
        const char* edited;
        const char* after;
    };
    const Case cases[] = {
        {"c", "1* 2* 3+* c* x"},
        {"b", "1* 2+* b* 3+* c x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edited);
        Bound b(new ListSource, {{"a", 1}, {"b", 2}, {"c", 3}});
        b.source->recordIds = true;
        TestDataController& dc = *b.dc;
        dc.Groups().ChangeGrouping(1, 0);
        dc.Groups().FullCollapse();
        const int group = std::string(c.edited) == "b" ? 1 : 2;
        dc.Groups().ChangeExpanding(group, true, false);
        dc.SetMultiSelect(true);
        dc.SelectAll();
        ASSERT_TRUE(dc.ChangeFocusedRowIndex(group + 1));
        ASSERT_EQ(dc.GetDisplayText(dc.GetFocusedRecordIndex(), 0), c.edited);
        dc.Edit();
        dc.Append();
        ASSERT_TRUE(dc.SetEditValue(0, Variant("x"), evsValue));
        dc.Post();
        EXPECT_EQ(GroupsAndSelection(dc), c.after);
    }
}

// The edited record, pinned in its place, shows a group of its own beside
// the closed group of its new value. A source's reload inside a bracket ends
// the edit and keeps the focus on its record index, which names another
// record now: the group the record joins stays closed, as the user left it.
TEST(DataProviderMode, TheEditedRecordsOwnGroupOpensNoTwinWhenAReloadEndsTheEdit)
{
    Bound b(new ListSource, {{"z", 3}, {"a", 1}, {"c", 2}, {"b", 2}, {"d", 2}});
    TestDataController& dc = *b.dc;
    dc.Groups().ChangeGrouping(1, 0);
    dc.Groups().FullCollapse();
    dc.Groups().ChangeExpanding(1, true, false);
    ASSERT_TRUE(dc.ChangeFocusedRowIndex(3));
    ASSERT_EQ(GroupsAndSelection(dc), "1 2+ c b* d 3");
    dc.BeginUpdate();
    ASSERT_TRUE(dc.SetEditValue(1, Variant(1), evsValue));
    dc.Edit();
    ASSERT_EQ(GroupsAndSelection(dc), "1 2+ c 1+ b* 2+ d 3");
    dc.DeleteRecord(0);
    ASSERT_FALSE(dc.GetIsEditing());
    EXPECT_EQ(GroupsAndSelection(dc), "1 2+ c d*");
    dc.EndUpdate();
    EXPECT_EQ(GroupsAndSelection(dc), "1 2+ c d*");
}

// The edited record, given the value of a closed group, is pinned apart in
// a half of that value, open for the focus. Posted in that value (or left
// by a focus move, which posts), it joins the twin in the value it was
// seen in: the joined group is open and the record stays shown, as the user
// left it, whether in storage or provider mode, inside a bracket or not.
// Cancelled, it goes back to its own value and the twin stays closed.
TEST(DataProviderMode, AnOpenHalfPostedInItsValueKeepsTheJoinedGroupOpen)
{
    enum class End { Post, Focus, Cancel };
    for (const bool provider : {false, true})
        for (const bool bracket : {false, true})
            for (const End end : {End::Post, End::Focus, End::Cancel}) {
                SCOPED_TRACE(std::string(provider ? "provider" : "storage") + (bracket ? ", bracket" : "") +
                             (end == End::Post ? ", posted" : end == End::Focus ? ", focus moved" : ", cancelled"));
                Bound b(new ListSource, {{"a", 1}, {"b", 2}, {"c", 3}});
                TestDataControllerPtr storage = MakeTestDataController();
                if (!provider) {
                    storage->AddColumn(TcxStringValueType::Class());
                    storage->AddColumn(TcxIntegerValueType::Class());
                    storage->SetRecordCount(3);
                    for (int r = 0; r < 3; ++r) {
                        storage->SetValue(r, 0, Variant(std::string(1, static_cast<char>('a' + r))));
                        storage->SetValue(r, 1, Variant(r + 1));
                    }
                }
                TestDataController& dc = provider ? *b.dc : *storage;
                dc.Groups().ChangeGrouping(1, 0);
                dc.Groups().FullCollapse();
                ASSERT_TRUE(dc.ChangeFocusedRecordIndex(0));
                ASSERT_EQ(GroupedRowTexts(dc, 1, 0), "1+ >a 2 3");
                if (bracket) dc.BeginUpdate();
                dc.Edit();
                ASSERT_TRUE(dc.SetEditValue(1, Variant(3), evsValue));
                ASSERT_EQ(GroupedRowTexts(dc, 1, 0), "3+ >a 2 3");
                if (end == End::Focus)
                    dc.ChangeFocusedRecordIndex(1);
                else if (end == End::Post)
                    dc.Post();
                else
                    dc.Cancel();
                ASSERT_FALSE(dc.GetIsEditing());
                if (bracket) dc.EndUpdate();
                EXPECT_EQ(GroupedRowTexts(dc, 1, 0), end == End::Focus ? "2+ >b 3+ a c" : end == End::Post ? "2 3+ >a c" : "1+ >a 2 3");
            }
}

// A source that appends what it is asked to insert (the base class's
// default) and reports it: the values entered go into the new record, not
// into the record now at the focused one's index, and the new row stays
// above the row that was focused until it is posted.
TEST(DataProviderMode, InsertingIntoASourceThatAppendsEditsTheNewRecordAboveTheFocusedOne)
{
    Bound b(new ListSource, {{"a", 1}, {"c", 3}});
    TestDataController& dc = *b.dc;
    dc.ChangeSorting(1, soAscending);
    ASSERT_TRUE(dc.ChangeFocusedRowIndex(1));
    dc.Insert();
    ASSERT_TRUE(dc.SetEditValue(0, Variant("n"), evsValue));
    ASSERT_TRUE(dc.SetEditValue(1, Variant(9), evsValue));
    EXPECT_EQ(b.Ids(), (std::vector<int>{1, 9, 3}));
    EXPECT_EQ(dc.GetDisplayText(dc.GetFocusedRecordIndex(), 0), "n");
    dc.Post();
    EXPECT_EQ(b.Ids(), (std::vector<int>{1, 3, 9}));
    ASSERT_EQ(b.source->rows.size(), 3u);
    EXPECT_EQ(b.source->rows[1].name + std::to_string(b.source->rows[1].value), "c3");
    EXPECT_EQ(b.source->rows[2].name + std::to_string(b.source->rows[2].value), "n9");
}

// A new record, pinned before the focused one, shows a group of its own
// above the closed group of its value. A focus move that posts it in that
// value passes the open state to the joined group, inside a bracket as
// outside one.
TEST(DataProviderMode, APostedRecordsOwnGroupOpensNoTwinInsideABracketAsOutside)
{
    for (const bool bracket : {false, true}) {
        SCOPED_TRACE(bracket ? "bracket" : "no bracket");
        Bound b(new ListSource, {{"a", 3}, {"c", 2}});
        TestDataController& dc = *b.dc;
        dc.Groups().ChangeGrouping(1, 0);
        dc.Groups().FullCollapse();
        dc.Groups().ChangeExpanding(0, true, false);
        ASSERT_TRUE(dc.ChangeFocusedRowIndex(1));
        ASSERT_EQ(GroupsAndSelection(dc), "2+ c* 3");
        if (bracket) dc.BeginUpdate();
        dc.Insert();
        ASSERT_TRUE(dc.SetEditValue(1, Variant(3), evsValue));
        ASSERT_TRUE(dc.SetEditValue(0, Variant("n"), evsValue));
        EXPECT_EQ(GroupsAndSelection(dc), "3+ n* 2+ c 3");
        ASSERT_TRUE(dc.ChangeFocusedRecordIndex(1));
        EXPECT_FALSE(dc.GetIsEditing());
        EXPECT_EQ(GroupsAndSelection(dc), "2+ c* 3+ a n");
        if (bracket) dc.EndUpdate();
        EXPECT_EQ(GroupsAndSelection(dc), "2+ c* 3+ a n");
    }
}

// A source may insert where it is asked or append (the base class's
// default), and announce its new record or not: whichever it does, the
// values typed go into the new record, which shows above the row that was
// focused while it is edited; nothing else changes, and the post keeps it.
TEST(DataProviderMode, ANewRecordTakesTheTypedValuesWhereverTheSourcePutsItAnnouncedOrNot)
{
    const auto insert = [](bool appends, bool announces) {
        Bound b(appends ? new ListSource : new InsertingSource, {{"a", 1}, {"c", 3}, {"e", 5}});
        b.source->reportChanges = announces;
        TestDataController& dc = *b.dc;
        dc.ChangeSorting(1, soAscending);
        ASSERT_TRUE(dc.ChangeFocusedRowIndex(1));
        dc.Insert();
        ASSERT_TRUE(dc.GetIsEditing());
        ASSERT_EQ(b.source->rows.size(), 4u);
        ASSERT_TRUE(dc.SetEditValue(0, Variant("n"), evsValue));
        ASSERT_TRUE(dc.SetEditValue(1, Variant(9), evsValue));
        EXPECT_EQ(b.Ids(), (std::vector<int>{1, 9, 3, 5}));
        EXPECT_EQ(dc.GetDisplayText(dc.GetFocusedRecordIndex(), 0), "n");
        dc.Post();
        EXPECT_FALSE(dc.GetIsEditing());
        EXPECT_EQ(b.Ids(), (std::vector<int>{1, 3, 5, 9}));
        std::string rows;
        for (const ListSource::Row& row : b.source->rows) rows += row.name + std::to_string(row.value) + " ";
        EXPECT_EQ(rows, appends ? "a1 c3 e5 n9 " : "a1 n9 c3 e5 ");
    };
    for (const bool appends : {true, false})
        for (const bool announces : {true, false}) {
            SCOPED_TRACE(std::string(appends ? "appends" : "inserts") + (announces ? ", announced" : ", unannounced"));
            insert(appends, announces);
        }
}

// During smart load a new record is appended whatever the place asked: an
// insertion edits that record, above the row that was focused, and leaves
// the others as they were, from a source and from the controller's storage.
TEST(SmartLoadInsertion, EditsTheAppendedRecordAboveTheFocusedRow)
{
    const auto insert = [](bool provider) {
        auto source = hostlib::MakeObject<ListSource>();
        auto dc = hostlib::MakeObject<SmartLoadController>(static_cast<hostlib::TComponent*>(nullptr));
        dc->AddColumn(TcxStringValueType::Class());
        dc->AddColumn(TcxIntegerValueType::Class());
        const std::vector<std::pair<std::string, int>> rows = {{"a", 1}, {"c", 3}, {"e", 5}};
        if (provider) {
            for (const auto& [name, value] : rows) source->Add(name, value);
            source->reportChanges = false;
            dc->SetCustomDataSource(source.get());
        } else {
            dc->SetRecordCount(3);
            for (int r = 0; r < 3; ++r) {
                dc->SetValue(r, 0, Variant(rows[static_cast<std::size_t>(r)].first));
                dc->SetValue(r, 1, Variant(rows[static_cast<std::size_t>(r)].second));
            }
        }
        dc->smartLoad = true;
        dc->ChangeSorting(1, soAscending);
        ASSERT_TRUE(dc->ChangeFocusedRowIndex(1));
        dc->Insert();
        ASSERT_TRUE(dc->GetIsEditing());
        ASSERT_EQ(dc->GetRecordCount(), 4);
        ASSERT_TRUE(dc->SetEditValue(0, Variant("n"), evsValue));
        ASSERT_TRUE(dc->SetEditValue(1, Variant(9), evsValue));
        const auto shown = [&] {
            std::string text;
            for (int row = 0; row < dc->GetRowCount(); ++row) {
                const int r = dc->GetRowInfo(row).RecordIndex;
                text += dc->GetDisplayText(r, 0) + dc->GetDisplayText(r, 1) + (row == dc->GetFocusedRowIndex() ? "* " : " ");
            }
            return text;
        };
        EXPECT_EQ(shown(), "a1 n9* c3 e5 ");
        dc->Post();
        EXPECT_FALSE(dc->GetIsEditing());
        EXPECT_EQ(shown(), "a1 c3 e5 n9* ");
        std::string stored;
        for (int r = 0; r < dc->GetRecordCount(); ++r) stored += dc->GetDisplayText(r, 0) + dc->GetDisplayText(r, 1) + " ";
        EXPECT_EQ(stored, "a1 c3 e5 n9 ");
        if (provider) {
            EXPECT_EQ(source->rows.back().name + std::to_string(source->rows.back().value), "n9");
        }
    };
    for (const bool provider : {true, false}) {
        SCOPED_TRACE(provider ? "source" : "storage");
        insert(provider);
    }
}

// The untouched append, shown in the focused record's open group, is taken
// back when the grouping is cleared; the focus falls on a record of a
// closed group, which opens for it in the tree about to go. Clearing the
// grouping forgets that: when the grouping returns, that group is closed,
// inside a bracket as outside one.
TEST(DataProviderMode, AGroupTheFocusOpenedAsTheGroupingWasClearedComesBackClosed)
{
    for (const bool bracket : {false, true}) {
        SCOPED_TRACE(bracket ? "bracket" : "no bracket");
        Bound b(new ListSource, {{"a", 2}, {"b", 1}});
        TestDataController& dc = *b.dc;
        dc.Groups().ChangeGrouping(1, 0);
        dc.Groups().FullCollapse();
        dc.Groups().ChangeExpanding(1, true, false);
        ASSERT_TRUE(dc.ChangeFocusedRowIndex(2));
        ASSERT_EQ(GroupedRowTexts(dc, 1, 0), "1 2+ >a");
        if (bracket) dc.BeginUpdate();
        dc.Append();
        ASSERT_TRUE(dc.GetIsEditing());
        dc.Groups().ClearGrouping();
        EXPECT_FALSE(dc.GetIsEditing());
        ASSERT_TRUE(dc.ChangeFocusedRowIndex(0));
        EXPECT_EQ(GroupedRowTexts(dc, 1, 0), ">2 1");
        dc.Groups().ChangeGrouping(1, 0);
        EXPECT_EQ(GroupedRowTexts(dc, 1, 0), "1 2+ >a");
        if (bracket) dc.EndUpdate();
        EXPECT_EQ(GroupedRowTexts(dc, 1, 0), "1 2+ >a");
        EXPECT_EQ(dc.GetRecordCount(), 2);
    }
}
