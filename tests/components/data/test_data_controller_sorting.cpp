// Sorting by one or more items and the record comparison with its options.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "components/data/record_sort_keys.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

// Fixture of six records in a text and a number item, whose texts mix upper case, lower case, a
// repeat and a Null. SetUp fills the controller before each test, a test then sorts it, and Rows
// reads the visible order back as short strings. Repeated values matter: records 4 and 5 both hold
// "a", so sorting by text alone also shows how ties are settled.
class ControllerSorting : public ::testing::Test {
protected:
    void SetUp() override
    {
        text = dc->AddColumn(TcxStringValueType::Class());
        number = dc->AddColumn(TcxIntegerValueType::Class());
        // text, number; a Null text and a Null number included
        const std::vector<std::pair<const char*, int>> rows = {
            {"b", 2}, {"A", 1}, {"B", 1}, {nullptr, 3}, {"a", 2}, {"a", 1},
        };
        dc->SetRecordCount(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            // A null pointer skips SetValue, so the cell is never written and reads back as Null,
            // which Rows prints as "-".
            if (rows[r].first) dc->SetValue(r, text, Variant(rows[r].first));
            dc->SetValue(r, number, Variant(static_cast<std::int32_t>(rows[r].second)));
        }
    }

    // Walks the rows in view order, maps each one to its record and joins text and number. Record
    // 0 gives "b2" and record 3 gives "-3", so expected lists show both the order and which of two
    // equal texts came first.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> result;
        for (int row = 0; row < dc->GetRowCount(); ++row) {
            const int r = dc->GetRowInfo(row).RecordIndex;
            const Variant t = dc->GetValue(r, text);
            result.push_back((t.IsNull() ? std::string("-") : t.AsString()) + dc->GetValue(r, number).AsString());
        }
        return result;
    }

    TestDataControllerPtr dc = MakeTestDataController();
    int text = -1;
    int number = -1;
};

TEST_F(ControllerSorting, ByOneAndTwoItemsWithTheStringOptions)
{
    // One sorting request with the rows it must give. The order of the entries in sorting is the
    // priority: the first decides and later ones only break its ties.
    struct Case {
        const char* name;
        TcxDataControllerOptions options;
        std::vector<std::pair<int, TcxDataSortOrder>> sorting; // item index 0 text, 1 number
        std::vector<std::string> rows;
    };
    const TcxDataControllerOptions none;
    // The data separates the options. By bytes "A" < "B" < "a" < "b"; with dcoAnsiSort a < A < b <
    // B; with dcoCaseInsensitive alone "A", "a", "a" tie and stand in record order 1, 4, 5, hence
    // "A1", "a2", "a1". Descending reverses the values but not the ties: "a2" still precedes "a1",
    // and Null moves to the end.
    const Case cases[] = {
        {"text ascending, byte order", none, {{0, soAscending}}, {"-3", "A1", "B1", "a2", "a1", "b2"}},
        {"text descending, byte order", none, {{0, soDescending}}, {"b2", "a2", "a1", "B1", "A1", "-3"}},
        {"text ascending, ansi", {dcoAnsiSort}, {{0, soAscending}}, {"-3", "a2", "a1", "A1", "b2", "B1"}},
        {"text descending, ansi", {dcoAnsiSort}, {{0, soDescending}}, {"B1", "b2", "A1", "a2", "a1", "-3"}},
        {"text ascending, case-insensitive", {dcoCaseInsensitive}, {{0, soAscending}}, {"-3", "A1", "a2", "a1", "b2", "B1"}},
        {"text ascending, ansi case-insensitive",
         {dcoAnsiSort, dcoCaseInsensitive},
         {{0, soAscending}},
         {"-3", "A1", "a2", "a1", "b2", "B1"}},
        {"number ascending", none, {{1, soAscending}}, {"A1", "B1", "a1", "b2", "a2", "-3"}},
        {"number descending then text ascending", none, {{1, soDescending}, {0, soAscending}},
         {"-3", "a2", "b2", "A1", "B1", "a1"}},
        {"text ascending ansi then number descending", {dcoAnsiSort}, {{0, soAscending}, {1, soDescending}},
         {"-3", "a2", "a1", "A1", "b2", "B1"}},
        {"text case-insensitive then number ascending", {dcoCaseInsensitive}, {{0, soAscending}, {1, soAscending}},
         {"-3", "A1", "a1", "a2", "B1", "b2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller is shared by all cases, so the previous sorting has to go first;
        // otherwise its items would remain ahead of the ones added below.
        dc->ClearSorting(false);
        dc->SetOptions(c.options);
        // Each call for an item not yet sorted appends it, so the call order becomes the sorting
        // index checked further down.
        for (const auto& [item, order] : c.sorting) dc->ChangeSorting(item, order);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(dc->GetSortingItemCount(), static_cast<int>(c.sorting.size()));
        for (int i = 0; i < static_cast<int>(c.sorting.size()); ++i) {
            EXPECT_EQ(dc->GetSortingItemIndex(i), c.sorting[static_cast<std::size_t>(i)].first);
            EXPECT_EQ(dc->GetItemSortOrder(c.sorting[static_cast<std::size_t>(i)].first),
                      c.sorting[static_cast<std::size_t>(i)].second);
        }
    }
}

TEST_F(ControllerSorting, CompareRecordsAsTheTreeListCallsIt)
{
    dc->SetOptions({dcoAnsiSort});
    // The sort infos carry the field and the direction themselves, so the comparisons below need
    // no sorting set on the controller.
    const TcxDataSortInfo ascending{dc->GetField(text), soAscending};
    const TcxDataSortInfo descending{dc->GetField(text), soDescending};
    // records: 0 "b", 1 "A", 4 "a", 3 Null
    EXPECT_LT(dc->CompareRecords(4, 1, ascending), 0);  // a < A
    EXPECT_LT(dc->CompareRecords(1, 0, ascending), 0);  // A < b
    EXPECT_LT(dc->CompareRecords(3, 4, ascending), 0);  // Null first
    EXPECT_GT(dc->CompareRecords(4, 1, descending), 0);
    EXPECT_EQ(dc->CompareRecords(4, 5, ascending), 0);  // "a" and "a"
    // CompareRecords reports equal texts as 0, and CompareEqualRecords is the separate step that
    // puts record 4 before record 5.
    EXPECT_LT(dc->CompareEqualRecords(4, 5), 0);
    // Dropping dcoAnsiSort flips the pair tested first: "A" is byte 0x41 and "a" is 0x61, so
    // record 1 now precedes record 4.
    dc->SetOptions({});
    EXPECT_LT(dc->CompareRecords(1, 4, ascending), 0);  // byte order: A < a
}

TEST_F(ControllerSorting, TiesKeepRecordOrder)
{
    dc->ChangeSorting(number, soAscending);
    std::vector<int> records;
    for (int row = 0; row < dc->GetRowCount(); ++row) records.push_back(dc->GetRowInfo(row).RecordIndex);
    // Number 1 is held by records 1, 2 and 5, number 2 by 0 and 4, number 3 by 3; within each
    // value the record indexes rise.
    EXPECT_EQ(records, (std::vector<int>{1, 2, 5, 0, 4, 3}));
}

TEST_F(ControllerSorting, ClearingTheSortReturnsToRecordOrder)
{
    dc->ChangeSorting(text, soDescending);
    // soNone takes the item out of the sorting list rather than leaving it there without a
    // direction, which is why the count falls to 0. With no levels left, rows follow the record
    // index.
    dc->ChangeSorting(text, soNone);
    EXPECT_EQ(dc->GetSortingItemCount(), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b2", "A1", "B1", "-3", "a2", "a1"}));
    dc->ChangeSorting(number, soDescending);
    dc->ClearSorting(false);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"b2", "A1", "B1", "-3", "a2", "a1"}));
}

TEST_F(ControllerSorting, SortingChangedEventAndNotices)
{
    int events = 0;
    dc->OnSortingChanged = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) { ++events; });
    // Loading the fixture may have left notices behind, so the list is emptied to make front() the
    // first notice caused by the sorting change.
    dc->notices.clear();
    dc->ChangeSorting(text, soAscending);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(dc->notices.front(), "layout");
    // Asking for the direction already in force raises no event, and neither does clearing an
    // empty sorting below. A handler may rely on being called only when the sorting differs.
    dc->ChangeSorting(text, soAscending); // unchanged
    EXPECT_EQ(events, 1);
    dc->ClearSorting(false);
    EXPECT_EQ(events, 2);
    dc->ClearSorting(false);
    EXPECT_EQ(events, 2);
    // The fixture has items 0 and 1 only, so index 2 is the first one out of range and must be
    // refused with an exception.
    EXPECT_THROW(dc->ChangeSorting(2, soAscending), EcxInvalidDataControllerOperation);
}

TEST_F(ControllerSorting, SortingIndexMovesAnItem)
{
    dc->ChangeSorting(text, soAscending);
    dc->ChangeSorting(number, soDescending);
    EXPECT_EQ(dc->GetItemSortingIndex(number), 1);
    // Moving number to the front pushes text to index 1, so number descending becomes the main
    // level and text only breaks ties. Records with number 2 then read "a2", "b2", and those with
    // number 1 read "A1", "B1", "a1" in byte order.
    dc->ChangeItemSortingIndex(number, 0);
    EXPECT_EQ(dc->GetItemSortingIndex(number), 0);
    EXPECT_EQ(dc->GetSortingItemIndex(1), text);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"-3", "a2", "b2", "A1", "B1", "a1"}));
    dc->ChangeItemSortingIndex(number, 99); // clamped to the end
    EXPECT_EQ(dc->GetItemSortingIndex(number), 1);
}

TEST_F(ControllerSorting, CompareEventDecides)
{
    // Longest text first, by the event; the event sees item and values.
    dc->OnCompare = TcxDataControllerCompareEvent::FromFunction(
        [&](TcxCustomDataController*, int, int, int item, const Variant& v1, const Variant& v2, int& compare) {
            // Other items fall back to the plain comparison; only the text item is ranked by
            // length.
            if (item != text) {
                compare = VarCompare(v1, v2);
                return;
            }
            // The lengths are subtracted in reverse so the longer text gives a negative result and
            // comes first: "BB" against "b" is 1 - 2 = -1. Null converts to an empty text and ends
            // up last, although it comes first in the default comparison. The three texts of
            // length one tie and keep record order 0, 4, 5.
            compare = static_cast<int>(hostlib::VarToStr(v2).size()) - static_cast<int>(hostlib::VarToStr(v1).size());
        });
    dc->SetValue(1, text, Variant("AAA"));
    dc->SetValue(2, text, Variant("BB"));
    dc->ChangeSorting(text, soAscending);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"AAA1", "BB1", "b2", "a2", "a1", "-3"}));
}

TEST_F(ControllerSorting, ByDisplayText)
{
    // The new numbers make numeric and text order differ: records 0 to 5 now hold 9, 100, 10, 3,
    // 2, 1.
    dc->SetValue(0, number, Variant(9));
    dc->SetValue(1, number, Variant(100));
    dc->SetValue(2, number, Variant(10));
    dc->ChangeSorting(number, soAscending);
    std::vector<int> records;
    for (int row = 0; row < dc->GetRowCount(); ++row) records.push_back(dc->GetRowInfo(row).RecordIndex);
    EXPECT_EQ(records, (std::vector<int>{5, 4, 3, 0, 2, 1}));
    // The option is added to those in force and the sorting is left alone, so the new order below
    // must come from the option change itself.
    dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoSortByDisplayText});
    records.clear();
    for (int row = 0; row < dc->GetRowCount(); ++row) records.push_back(dc->GetRowInfo(row).RecordIndex);
    // "1" (records 5), "10", "100", "2" (record 4), "3", "9"
    EXPECT_EQ(records, (std::vector<int>{5, 2, 1, 4, 3, 0}));
}

TEST_F(ControllerSorting, GroupingListEntriesAreNeverUnsorted)
{
    // These lists are used on their own; the controller only supplies the two fields as keys, and
    // nothing here changes its view.
    TcxGroupingFieldList grouping;
    TcxSortingFieldList sorting;
    TcxCustomDataField* a = dc->GetField(text);
    TcxCustomDataField* b = dc->GetField(number);
    grouping.ChangeGrouping(a, 0);
    grouping.ChangeGrouping(b, 5); // clamped to the end
    EXPECT_EQ(grouping.GroupIndexByField(b), 1);
    // A grouping entry needs a direction, so soNone becomes soAscending instead of removing the
    // entry, unlike in the sorting list.
    grouping.ChangeSorting(a, soNone);
    EXPECT_EQ(grouping.SortOrderByField(a), soAscending);
    sorting.ChangeSorting(a, soDescending);
    // UpdateSorting takes the direction of each grouped field from the sorting list. A field
    // absent there goes back to ascending, as the second call shows once a has been removed from
    // sorting.
    grouping.UpdateSorting(sorting);
    EXPECT_EQ(grouping.SortOrderByField(a), soDescending);
    sorting.ChangeSorting(a, soNone);
    grouping.UpdateSorting(sorting);
    EXPECT_EQ(grouping.SortOrderByField(a), soAscending);
    grouping.ChangeGrouping(a, 1);
    EXPECT_EQ(grouping.GroupIndexByField(a), 1);
    // A negative index removes the field from the grouping, leaving b as the only entry.
    grouping.ChangeGrouping(a, -1);
    EXPECT_EQ(grouping.Count(), 1);

    int changes = 0;
    sorting.OnChanged = TcxNoParamsEvent::FromFunction([&] { ++changes; });
    sorting.Add(a, soAscending);
    sorting.Add(b, soAscending);
    // Moving an entry onto its own place and setting the direction it already has change nothing,
    // so the two Add calls account for both notifications counted below.
    sorting.Move(0, 0);
    sorting.SetSortOrder(0, soAscending);
    EXPECT_EQ(changes, 2);
    sorting.Clear();
    EXPECT_EQ(changes, 4); // one call per entry
}

// Sorting builds a key per record and compares keys; this controller
// declines them, so every comparison goes through CompareByField: the
// order the keys must give.
class PerComparisonController : public TestDataController {
public:
    bool GetSortKey(int, TcxCustomDataField*, std::string&) override { return false; }
};

// Records over every value type, drawn from small pools so that many tie:
// texts that differ only in case or accent, letters with more than one
// upper or lower case, malformed bytes, NaN, -0, infinities, extremes,
// Null, records without a buffer, and a Variant item mixing numbers and
// texts.
void LoadKeyedData(TestDataController& dc, int records)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each column pairs a value type with the pool its cells are drawn from. The column's position
    // is its item index, which the tests use directly: 0 string, 1 wide string, 3 integer, 5
    // float, 9 Boolean, so inserting a column in the middle changes what those tests sort by.
    const std::vector<std::pair<TcxValueTypeClass, std::vector<Variant>>> columns = {
        {TcxStringValueType::Class(),
         {Variant("a"), Variant("A"), Variant("b"), Variant("B"), Variant(""), Variant("ab"), Variant("aB"), Variant("\u00E9"),
          Variant("\u00C9"), Variant("e"), Variant("\u0130"), Variant("i"), Variant("I"), Variant("\u0131"),
          Variant("stra\u00DFe"), Variant("STRASSE"), Variant("\xFF"), Variant("a\xFF"), Variant("10"), Variant("9"),
          Variant::Null()}},
        {TcxWideStringValueType::Class(), {Variant("x"), Variant("X"), Variant("\u00E4"), Variant("\u00C4"), Variant::Null()}},
        {TcxSmallintValueType::Class(), {Variant(-32768), Variant(-1), Variant(0), Variant(1), Variant(32767), Variant::Null()}},
        {TcxIntegerValueType::Class(),
         {Variant(std::numeric_limits<std::int32_t>::min()), Variant(-5), Variant(0), Variant(7),
          Variant(std::numeric_limits<std::int32_t>::max()), Variant::Null()}},
        {TcxWordValueType::Class(), {Variant(0), Variant(1), Variant(65535), Variant::Null()}},
        {TcxFloatValueType::Class(),
         {Variant(nan), Variant(-inf), Variant(-1.5), Variant(-0.0), Variant(0.0), Variant(1e-300), Variant(2.5), Variant(inf),
          Variant::Null()}},
        {TcxCurrencyValueType::Class(), {Variant(-1.25), Variant(0.0), Variant(3.5), Variant(922337203685477.0), Variant::Null()}},
        {TcxDateTimeValueType::Class(),
         {Variant::FromDate(-1.5), Variant::FromDate(0), Variant::FromDate(45000.25), Variant::Null()}},
        {TcxLargeIntValueType::Class(),
         {Variant(static_cast<long long>(std::numeric_limits<std::int64_t>::min())), Variant(-1LL), Variant(0LL),
          Variant(static_cast<long long>(std::numeric_limits<std::int64_t>::max())), Variant::Null()}},
        {TcxBooleanValueType::Class(), {Variant(true), Variant(false), Variant::Null()}},
        {TcxVariantValueType::Class(), {Variant(9), Variant("10"), Variant("a"), Variant(2.5), Variant::Null()}},
    };
    for (const auto& column : columns) dc.AddColumn(column.first);
    dc.BeginUpdate();
    dc.SetRecordCount(records);
    // A fixed seed makes each call produce the same data for the same record count. The test
    // depends on this, since it loads two controllers separately and compares their orders.
    unsigned seed = 12345;
    for (int r = 0; r < records; ++r) {
        for (int item = 0; item < static_cast<int>(columns.size()); ++item) {
            // Linear congruential step on an unsigned value, where overflow wraps by definition; a
            // signed seed would be undefined here.
            seed = seed * 1103515245u + 12345u;
            const std::vector<Variant>& pool = columns[static_cast<std::size_t>(item)].second;
            // The high bits choose the value because the low bits of such a generator repeat after
            // short periods. With 32-bit arithmetic the first step gives 3554416254, shifted right
            // by 16 this is 54236, and 54236 % 21 = 14 picks entry 14 of the string pool,
            // "straße".
            dc.SetValue(r, item, pool[(seed >> 16) % pool.size()]);
        }
    }
    // Buffers are dropped only after all values are written, so no later SetValue touches these
    // records. The caller must ask for at least 32 records, or index 31 would not exist.
    for (const int r : {7, 31}) dc.DataStorage().FreeAndNilRecordBuffer(r);
    dc.EndUpdate();
}

// Every row as its level and record.
std::vector<std::pair<int, int>> RowOrder(TcxCustomDataController& dc)
{
    std::vector<std::pair<int, int>> rows;
    for (int row = 0; row < dc.GetRowCount(); ++row) rows.emplace_back(dc.GetRowInfo(row).Level, dc.GetRowInfo(row).RecordIndex);
    return rows;
}

// 60 records sort by keys alone; from 64 on, the first level's distinct
// keys are ranked and each run of equal ones sorted apart.
class ControllerSortKeys : public ::testing::TestWithParam<int> {};

TEST_P(ControllerSortKeys, OrderAsTheComparisonPerComparison)
{
    auto keyed = MakeTestDataController();
    auto compared = hostlib::MakeObject<PerComparisonController>(static_cast<hostlib::TComponent*>(nullptr));
    // Both controllers get identical data and settings and differ only in whether GetSortKey
    // supplies keys, so a difference in row order points to the keys.
    LoadKeyedData(*keyed, GetParam());
    LoadKeyedData(*compared, GetParam());
    const int items = keyed->GetItemCount();
    const TcxDataControllerOptions optionSets[] = {
        {}, {dcoAnsiSort}, {dcoCaseInsensitive}, {dcoAnsiSort, dcoCaseInsensitive}, {dcoSortByDisplayText},
        {dcoAnsiSort, dcoCaseInsensitive, dcoSortByDisplayText},
    };
    // One item at a time, then items together and under grouping.
    std::vector<std::vector<std::pair<int, TcxDataSortOrder>>> sortings;
    // Eleven items in two directions give 22 single sortings; with the two combined ones there are
    // 24, each run under 3 groupings and 6 option sets.
    for (int item = 0; item < items; ++item)
        for (const TcxDataSortOrder order : {soAscending, soDescending}) sortings.push_back({{item, order}});
    sortings.push_back({{0, soAscending}, {3, soDescending}});
    sortings.push_back({{9, soDescending}, {5, soAscending}, {1, soAscending}});
    const std::vector<std::vector<int>> groupings = {{}, {0}, {9, 1}};
    for (const TcxDataControllerOptions& options : optionSets) {
        for (const std::vector<int>& grouping : groupings) {
            for (const auto& sorting : sortings) {
                for (TcxCustomDataController* dc : {static_cast<TcxCustomDataController*>(keyed.get()),
                                                    static_cast<TcxCustomDataController*>(compared.get())}) {
                    dc->BeginUpdate();
                    dc->SetOptions(options);
                    // The two controllers serve every combination, so sorting and grouping left
                    // from the previous round are removed before the new ones are set.
                    dc->ClearSorting(false);
                    dc->Groups().ClearGrouping();
                    for (std::size_t level = 0; level < grouping.size(); ++level)
                        dc->Groups().ChangeGrouping(grouping[level], static_cast<int>(level));
                    for (const auto& [item, order] : sorting) dc->ChangeSorting(item, order);
                    dc->EndUpdate();
                    // RowOrder sees only visible rows, so groups are expanded to bring their
                    // records into the comparison; a wrong order inside a collapsed group would go
                    // unnoticed.
                    dc->Groups().FullExpand();
                }
                const std::vector<std::pair<int, int>> expected = RowOrder(*compared);
                ASSERT_EQ(RowOrder(*keyed), expected)
                    << "options " << options.Bits() << ", grouped by " << grouping.size() << ", first sorted item "
                    << sorting.front().first << (sorting.front().second == soDescending ? " descending" : " ascending");
            }
        }
    }
}

// One size lies below and one above the 64 records at which ranking starts, so both ways of
// sorting run. Both also exceed the 32 records LoadKeyedData needs.
INSTANTIATE_TEST_SUITE_P(Records, ControllerSortKeys, ::testing::Values(60, 200));

} // namespace

// Sort keys compare first by their leading bytes held as numbers, then by
// the rest: every pair must still order as the whole byte strings do,
// where keys share their first 8 or 16 bytes, hold zero bytes, or one is
// the beginning of the other.
TEST(RecordSortKeys, PairsOrderAsTheirBytes)
{
    using namespace std::string_literals;
    // The s suffix keeps embedded zero bytes, which a plain literal would end at. "a" and "a\0"
    // are the hard kind of pair: padded with zeros to eight bytes they give the same number, so
    // the length has to decide. "\x80\x01" and "\xFF" must sort after the letters, which fails if
    // bytes are compared as signed.
    const std::vector<std::string> keys = {
        ""s,
        "a"s,
        "a\0"s,
        "ab"s,
        "abcdefgh"s,
        "abcdefgh\0"s,
        "abcdefghi"s,
        "abcdefghijklmnop"s,
        "abcdefghijklmnop\0"s,
        "abcdefghijklmnopq"s,
        "abcdefghijklmnopr"s,
        "abcdefghijklmnopqrstuvwxyz"s,
        "\xFF"s,
        "\x80\x01"s,
        "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s,
    };
    std::vector<int> records(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) records[i] = static_cast<int>(i);
    RecordSortKeys sortKeys;
    // The callback appends the record's key bytes and returns true to say that the record has a
    // key; false means it has none.
    sortKeys.AddLevel(records, static_cast<int>(keys.size()), [&keys](int record, std::string& key) {
        key += keys[static_cast<std::size_t>(record)];
        return true;
    });
    ASSERT_TRUE(sortKeys.Complete(0));
    // Comparisons promise only a sign, not a size, so results are reduced to -1, 0 or 1 before
    // they are matched.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (int a = 0; a < static_cast<int>(keys.size()); ++a)
        for (int b = 0; b < static_cast<int>(keys.size()); ++b) {
            const int expected = sign(keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]));
            EXPECT_EQ(sign(sortKeys.Compare(0, a, b)), expected) << a << " against " << b;
            // CompareLevels takes one flag per level, and true reverses that level, so the
            // expected sign is negated. Equal keys still give 0.
            EXPECT_EQ(sign(sortKeys.CompareLevels(a, b, {true})), -expected) << a << " against " << b;
        }
}

TEST(RecordSortKeys, ALevelWithoutKeysOrWithRecordsOutOfRangeIsNotComplete)
{
    RecordSortKeys sortKeys;
    // Two ways to be incomplete: the first level's callback declines each record, and the second
    // is given record 5 where only 0 and 1 are in range. Record 1 is never given to the second
    // level, so the pair 0 and 1 cannot be compared there either.
    sortKeys.AddLevel({0, 1}, 2, [](int, std::string&) { return false; });
    sortKeys.AddLevel({0, 5}, 2, [](int, std::string& key) {
        key += "x";
        return true;
    });
    EXPECT_FALSE(sortKeys.Complete(0));
    EXPECT_FALSE(sortKeys.Has(0, 0, 1));
    EXPECT_FALSE(sortKeys.Complete(1));
    EXPECT_FALSE(sortKeys.Has(1, 0, 1));
    // No level 2 was added; asking about it answers false.
    EXPECT_FALSE(sortKeys.Complete(2));
}

TEST(RecordSortKeys, RankedLevelsOrderAsTheKeysWithFewOrManyDistinctKeys)
{
    // Keys sharing long prefixes, past the first 16 bytes too, and keys
    // that differ only in length or in a zero byte.
    const std::string z(1, '\0');
    const std::vector<std::string> keys = {
        "b", "", "a", "a" + z, "prefix of sixteen bytes, then 2", "a", "prefix of sixteen bytes, then 1",
        "", "prefix of sixteen", "prefix of sixteen bytes, then 2", "a" + z, "b", "prefix of sixteen bytes, then 1x",
    };
    std::vector<int> records(keys.size());
    // Records are handed over from last to first, so ranks given out in order of arrival would not
    // match the order of the keys.
    for (std::size_t i = 0; i < keys.size(); ++i) records[i] = static_cast<int>(keys.size() - 1 - i);
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    // 8 distinct keys: ranked within the bound, keys past it.
    for (const std::size_t maxDistinct : {keys.size(), std::size_t{8}, std::size_t{7}}) {
        RecordSortKeys sortKeys;
        sortKeys.AddRankedLevel(records, static_cast<int>(keys.size()), [&keys](int record, std::string& key) {
            key += keys[static_cast<std::size_t>(record)];
            return true;
        }, maxDistinct);
        EXPECT_EQ(sortKeys.RankCount(0), maxDistinct >= 8 ? 8u : 0u) << maxDistinct;
        ASSERT_TRUE(sortKeys.Complete(0));
        for (int a = 0; a < static_cast<int>(keys.size()); ++a)
            for (int b = 0; b < static_cast<int>(keys.size()); ++b)
                EXPECT_EQ(sign(sortKeys.Compare(0, a, b)), sign(keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)])))
                    << a << " against " << b << ", at most " << maxDistinct;
    }
}

TEST(RecordSortKeys, ARankedLevelWithoutKeysOrWithRecordsOutOfRange)
{
    RecordSortKeys sortKeys;
    sortKeys.AddRankedLevel({0, 1}, 2, [](int, std::string&) { return false; }, 2);
    // Record 5 is out of range, so the level as a whole is incomplete, but records 0 and 1 were
    // given and keep usable ranks. "x" and "y" make two distinct keys, just within the bound of 2.
    sortKeys.AddRankedLevel({0, 5, 1}, 2, [](int record, std::string& key) {
        key += record == 0 ? "x" : "y";
        return true;
    }, 2);
    EXPECT_FALSE(sortKeys.Complete(0));
    EXPECT_FALSE(sortKeys.Has(0, 0, 1));
    EXPECT_FALSE(sortKeys.Complete(1));
    ASSERT_TRUE(sortKeys.Has(1, 0, 1));
    EXPECT_LT(sortKeys.Compare(1, 0, 1), 0);
    EXPECT_EQ(sortKeys.RankCount(1), 2u);
}

// Number levels hold each key's 16 bytes as two numbers, ranked levels of
// numbers their ranks: both must order as the same keys written as bytes,
// and a number level leads with the numbers.
TEST(RecordSortKeys, NumberLevelsOrderAsTheirBytes)
{
    // High decides first and Low only among equal High values, so {2, UINT64_MAX} precedes {3, 5}.
    // Values with the top bit of a word set would sort wrongly if handled as signed. {2, 1} occurs
    // twice, which leaves 8 distinct numbers among 9 records.
    const std::vector<RecordSortKeys::Number> numbers = {
        {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 0x80000000u}, {2, UINT64_MAX}, {3, 5}, {UINT64_MAX - 1, 0}, {2, 1},
    };
    std::vector<int> records(numbers.size());
    std::iota(records.begin(), records.end(), 0);
    const auto numberOf = [&numbers](int record) { return numbers[static_cast<std::size_t>(record)]; };
    RecordSortKeys sortKeys;
    sortKeys.AddNumberLevel(records, static_cast<int>(numbers.size()), numberOf);
    sortKeys.AddLevel(records, static_cast<int>(numbers.size()), [&numbers](int record, std::string& key) {
        // Writes High and then Low with the most significant byte first, so comparing bytes gives
        // numeric order: 256 ends in 01 00 and sorts after 255, which ends in 00 FF. The lowest
        // byte first would reverse that pair.
        for (const std::uint64_t word : {numbers[static_cast<std::size_t>(record)].High, numbers[static_cast<std::size_t>(record)].Low})
            for (int shift = 56; shift >= 0; shift -= 8) key.push_back(static_cast<char>(word >> shift));
        return true;
    });
    // 8 distinct numbers: ranked within the bound only.
    EXPECT_FALSE(sortKeys.AddRankedKeys(records, static_cast<int>(numbers.size()), numberOf, 7));
    ASSERT_TRUE(sortKeys.AddRankedKeys(records, static_cast<int>(numbers.size()), numberOf, 8));
    EXPECT_EQ(sortKeys.RankCount(2), 8u);
    ASSERT_TRUE(sortKeys.Complete(0));
    ASSERT_TRUE(sortKeys.Complete(2));
    // A number level's lead holds the entire key, so two equal leads mean equal keys. The byte
    // level does not claim this, although its keys here are 16 bytes long too.
    EXPECT_TRUE(sortKeys.LeadDecides(0));
    EXPECT_FALSE(sortKeys.LeadDecides(1));
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (int a = 0; a < static_cast<int>(numbers.size()); ++a) {
        const RecordSortKeys::Lead lead = sortKeys.LeadOf(0, a);
        EXPECT_EQ(lead.First, numbers[static_cast<std::size_t>(a)].High);
        EXPECT_EQ(lead.Second, numbers[static_cast<std::size_t>(a)].Low);
        EXPECT_EQ(lead.Record, a);
        for (int b = 0; b < static_cast<int>(numbers.size()); ++b) {
            // The byte level serves as the reference for the number level and the ranked one.
            const int expected = sign(sortKeys.Compare(1, a, b));
            EXPECT_EQ(sign(sortKeys.Compare(0, a, b)), expected) << a << " against " << b;
            EXPECT_EQ(sign(sortKeys.Compare(2, a, b)), expected) << a << " against " << b << ", ranked";
        }
    }
    // A record not given has no key; one out of range leaves the level incomplete.
    sortKeys.AddNumberLevel({0, 2, 9}, 3, numberOf);
    EXPECT_FALSE(sortKeys.Complete(3));
    EXPECT_TRUE(sortKeys.Has(3, 0, 2));
    EXPECT_FALSE(sortKeys.Has(3, 0, 1));
}

// Texts with tiers rank as (tier, text) pairs order: tiers first, then the
// texts' bytes, also where texts share their first 8 or 16 bytes, hold
// zero bytes or are empty; a thousand distinct texts probe past each other.
TEST(RecordSortKeys, RankedTextsOrderByTierThenText)
{
    using namespace std::string_literals;
    using Pair = std::pair<int, std::string>;
    std::vector<Pair> pairs = {
        {3, "b"s}, {3, ""s}, {0, ""s}, {1, ""s}, {3, "a"s}, {3, "a\0"s}, {2, ""s}, {3, "abcdefgh"s}, {3, "abcdefgh\0"s},
        {3, "abcdefghijklmnopq"s}, {3, "abcdefghijklmnopr"s}, {3, "abcdefghijklmnop"s}, {3, "\xFF"s}, {3, "a"s}, {1, ""s},
    };
    // 7919 and 1000 share no factor, so the products modulo 1000 run through each value from 0 to
    // 999 once: i = 1 gives "text 919", i = 2 gives "text 838". The texts are all distinct and
    // arrive unsorted.
    for (int i = 0; i < 1000; ++i) pairs.emplace_back(3, "text " + std::to_string(i * 7919 % 1000));
    std::vector<int> records(pairs.size());
    // Filling from the back makes the record list descend, again so that order of arrival cannot
    // pass for rank.
    std::iota(records.rbegin(), records.rend(), 0);
    const auto partsOf = [&pairs](int record) {
        return RecordSortKeys::TieredText{pairs[static_cast<std::size_t>(record)].first, pairs[static_cast<std::size_t>(record)].second};
    };
    RecordSortKeys sortKeys;
    ASSERT_TRUE(sortKeys.AddRankedKeys(records, static_cast<int>(pairs.size()), partsOf, pairs.size()));
    ASSERT_TRUE(sortKeys.Complete(0));
    // Sorting and removing repeats gives the reference list, since std::pair orders by tier first
    // and then by text. A record's rank must be its pair's position there: {0, ""} is 0, {1, ""}
    // is 1, {2, ""} is 2, {3, ""} is 3 and {3, "a"} is 4. The 1015 pairs contain two repeats, so
    // 1013 ranks are expected.
    std::vector<Pair> distinct = pairs;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(sortKeys.RankCount(0), distinct.size());
    for (std::size_t r = 0; r < pairs.size(); ++r)
        EXPECT_EQ(sortKeys.Rank(0, static_cast<int>(r)),
                  std::lower_bound(distinct.begin(), distinct.end(), pairs[r]) - distinct.begin())
            << pairs[r].first << " " << pairs[r].second;
    // Past the bound, or with no record in range, no level is added.
    EXPECT_FALSE(sortKeys.AddRankedKeys(records, static_cast<int>(pairs.size()), partsOf, distinct.size() - 1));
    EXPECT_FALSE(sortKeys.AddRankedKeys({7}, 3, partsOf, 8));
    // Level 1 does not exist after the two refused calls, and its rank count reads as 0. The next
    // successful call takes that index.
    EXPECT_EQ(sortKeys.RankCount(1), 0u);
    // Record 9 is skipped and leaves the level incomplete, while records 0 and 1 with "b" and ""
    // supply the two ranks.
    ASSERT_TRUE(sortKeys.AddRankedKeys({0, 1, 9}, 3, partsOf, 8));
    EXPECT_FALSE(sortKeys.Complete(1));
    EXPECT_EQ(sortKeys.RankCount(1), 2u);
}

namespace {

// A grouping and sorting asked of the controller: item indexes 0 text,
// 1 number, 2 value.
using SortLevels = std::vector<std::pair<int, TcxDataSortOrder>>;

// The grouping entries are the outer levels, outermost first, and carry their own direction;
// sorting orders the records inside the innermost group.
struct GroupedSortCase {
    const char* name;
    SortLevels grouping;
    SortLevels sorting;
};

// Records of (text, number, value) from value pools; Nulls where a pool
// holds none. Values are tenths, so the order of addition shows in sums.
struct GroupedSortData {
    const char* name;
    std::vector<std::optional<std::string>> texts;
    std::vector<std::optional<std::int32_t>> numbers;
};

constexpr int kGroupedSortRecords = 240;

TestDataControllerPtr GroupedSortController(const GroupedSortData& data)
{
    TestDataControllerPtr dc = MakeTestDataController();
    dc->AddColumn(TcxStringValueType::Class());
    dc->AddColumn(TcxIntegerValueType::Class());
    dc->AddColumn(TcxFloatValueType::Class());
    dc->SetRecordCount(kGroupedSortRecords);
    for (int r = 0; r < kGroupedSortRecords; ++r) {
        // Multiplying by 7919 scatters the pool entries over the records, and dividing by 3 keeps
        // the number from following the text in step. For the first data set, record 1 has spread
        // 7919: 7919 % 11 = 10 picks the last text and 2639 % 7 = 0 picks -3.
        const auto spread = static_cast<std::size_t>(r) * 7919u;
        // An empty optional skips the write, which leaves the cell Null.
        if (const auto& text = data.texts[spread % data.texts.size()]) dc->SetValue(r, 0, Variant(*text));
        if (const auto& number = data.numbers[(spread / 3) % data.numbers.size()]) dc->SetValue(r, 1, Variant(*number));
        dc->SetValue(r, 2, Variant(0.1 * (r % 13)));
    }
    return dc;
}

// The order the controller promises, level by level: Nulls first, texts
// by the controller's text comparison (equal records: by record index,
// left to the caller).
int CompareAsPromised(TestDataController& dc, int a, int b, const SortLevels& levels)
{
    // The first level that differs decides, and later ones are not looked at. Levels may name only
    // items 0 and 1: item 2 holds fractions, which the integer comparison below would not tell
    // apart.
    for (const auto& [item, order] : levels) {
        const Variant x = dc.GetValue(a, item);
        const Variant y = dc.GetValue(b, item);
        int result = 0;
        if (x.IsNull() || y.IsNull())
            result = x.IsNull() == y.IsNull() ? 0 : (x.IsNull() ? -1 : 1);
        else if (item == 0)
            result = dc.CompareTexts(x.AsString(), y.AsString());
        else
            result = x.AsInteger() < y.AsInteger() ? -1 : (y.AsInteger() < x.AsInteger() ? 1 : 0);
        // Descending negates the result for Nulls as well, so they move from first to last.
        if (result != 0) return order == soDescending ? -result : result;
    }
    return 0;
}

// Groups and sorts as the case says, with a footer and a group sum of the
// value, all in one update bracket.
void GroupSortAndSum(TestDataController& dc, const GroupedSortCase& c)
{
    dc.BeginUpdate();
    for (std::size_t g = 0; g < c.grouping.size(); ++g) {
        dc.Groups().ChangeGrouping(c.grouping[g].first, static_cast<int>(g));
        // ChangeGrouping sets only the level; the direction of a group comes from this separate
        // sorting call on the same item.
        dc.ChangeSorting(c.grouping[g].first, c.grouping[g].second);
    }
    for (const auto& [item, order] : c.sorting) dc.ChangeSorting(item, order);
    TcxDataSummary& summary = dc.Summary();
    for (TcxDataSummaryItem* sum : {summary.FooterSummaryItems().Add(), summary.DefaultGroupSummaryItems().Add()}) {
        sum->SetItemLink(dc.GetItem(2));
        sum->SetKind(skSum);
    }
    dc.EndUpdate();
}

// Record indexes in the promised order; ties keep record order.
std::vector<int> PromisedRows(TestDataController& dc, const SortLevels& levels)
{
    std::vector<int> rows(kGroupedSortRecords);
    std::iota(rows.begin(), rows.end(), 0);
    // The stable sort settles ties by record index, as the starting list is ascending. The
    // comparison uses the controller's CompareTexts, so the options must be set before this runs.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return CompareAsPromised(dc, a, b, levels) < 0; });
    return rows;
}

// A top group starts where the first grouping level's value changes; its
// sum and the footer's add in row order.
void ExpectSums(TestDataController& dc, const std::vector<int>& rows, const SortLevels& top)
{
    std::vector<double> sums;
    double footer = 0;
    for (std::size_t p = 0; p < rows.size(); ++p) {
        // With case ignored, "b" and "B" compare equal and stay in one group, so group borders
        // depend on the options too. An empty top compares everything as equal and yields a single
        // sum.
        if (p == 0 || CompareAsPromised(dc, rows[p - 1], rows[p], top) != 0) sums.push_back(0);
        sums.back() += dc.GetValue(rows[p], 2).AsDouble();
        footer += dc.GetValue(rows[p], 2).AsDouble();
    }
    // Exact equality of doubles is intended: multiples of 0.1 are rounded in binary, so only
    // additions made in the same order are sure to give the same result.
    EXPECT_EQ(dc.Summary().GetFooterSummaryValue(0).AsDouble(), footer);
    if (top.empty()) return;
    // Parent index -1 stands for the root, whose children are the top groups. The count is
    // asserted because each child is matched with the sum at the same position.
    ASSERT_EQ(dc.Groups().GetChildCount(-1), static_cast<int>(sums.size()));
    for (int child = 0; child < dc.Groups().GetChildCount(-1); ++child) {
        const int group = dc.Groups().GetChildDataGroupIndex(-1, child);
        EXPECT_EQ(dc.Summary().GetGroupSummaryValue(group, 0).AsDouble(), sums[static_cast<std::size_t>(child)]) << "group " << child;
    }
}

std::string OptionsText(const TcxDataControllerOptions& options)
{
    return std::string(options.Contains(dcoAnsiSort) ? " ansi" : "") + (options.Contains(dcoCaseInsensitive) ? " case-insensitive" : "");
}

} // namespace

TEST(ControllerGroupedSorting, RowsGroupsAndSumsFollowTheLevelsWhateverTheData)
{
    const GroupedSortCase cases[] = {
        {"text groups, number ascending", {{0, soAscending}}, {{1, soAscending}}},
        {"text groups descending, number descending", {{0, soDescending}}, {{1, soDescending}}},
        {"number groups, text ascending", {{1, soAscending}}, {{0, soAscending}}},
        {"text then number groups, unsorted", {{0, soAscending}, {1, soDescending}}, {}},
        {"text groups, no sorting", {{0, soAscending}}, {}},
        {"no groups, text then number", {}, {{0, soDescending}, {1, soAscending}}},
    };
    std::vector<std::optional<std::string>> manyTexts;
    // 241 is prime and i stays below it, so i * 37 % 241 never repeats and all 240 texts differ.
    // The record spread steps through this pool without repeats as well, so each record gets a
    // text of its own.
    for (int i = 0; i < kGroupedSortRecords; ++i) manyTexts.emplace_back("t" + std::to_string(i * 37 % 241));
    const GroupedSortData data[] = {
        {"few texts: mixed case, non-ASCII, long, Nulls; equal numbers",
         {"b", "B", "a", "A", "\xC3\xA4", "\xC3\x84", "\xC3\xA9", "", std::nullopt, "a text well past sixteen bytes: x",
          "a text well past sixteen bytes: X"},
         {-3, 0, 2, 2, 7, std::nullopt, -2147483647 - 1}},
        {"as many texts as records", manyTexts, {1, 2, 3}},
        {"one text, one number", {"same"}, {5}},
    };
    const TcxDataControllerOptions optionSets[] = {{}, {dcoCaseInsensitive}, {dcoAnsiSort}, {dcoAnsiSort, dcoCaseInsensitive}};
    for (const GroupedSortData& d : data)
        for (const TcxDataControllerOptions& options : optionSets)
            for (const GroupedSortCase& c : cases) {
                SCOPED_TRACE(std::string(d.name) + "; " + c.name + ";" + OptionsText(options));
                // A new controller for each combination, because GroupSortAndSum adds summary
                // items every time and reads of summary index 0 should mean the one just added.
                TestDataControllerPtr dc = GroupedSortController(d);
                dc->SetOptions(options);
                GroupSortAndSum(*dc, c);
                SortLevels levels = c.grouping;
                // Grouping levels come before sorting levels, so the whole view can be checked as
                // one flat sort.
                levels.insert(levels.end(), c.sorting.begin(), c.sorting.end());
                const std::vector<int> expected = PromisedRows(*dc, levels);
                std::vector<int> rows;
                // Reads the sorted records directly instead of the visible rows, so groups need
                // not be expanded and group rows do not have to be skipped.
                for (int p = 0; p < dc->GetFilteredRecordCount(); ++p) rows.push_back(dc->GetFilteredRecordIndex(p));
                // The sums are added along these rows, so a wrong order ends the test here instead
                // of causing misleading sum failures.
                ASSERT_EQ(rows, expected);
                // Passes only the outermost grouping level. The check for an empty grouping keeps
                // the end iterator from stepping past an empty vector.
                ExpectSums(*dc, rows, SortLevels(c.grouping.begin(), c.grouping.begin() + (c.grouping.empty() ? 0 : 1)));
            }
}
