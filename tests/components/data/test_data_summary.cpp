// Summaries: footer and group values, their texts, what recalculates them,
// values set by hand, and sorting groups by a summary value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/data/cxDataSummary.h"
#include "data_controller_fixture.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"

using hostlib::Variant;

namespace {

// Appends one record per value of the item, inside one update.
void Fill(TestDataController& dc, int item, const std::vector<Variant>& values)
{
    // The records go in under one update, so summaries are worked out after the batch instead of
    // between records. An empty list still runs the pair and leaves the controller without
    // records, which the "nothing" cases rely on.
    dc.BeginUpdate();
    for (const Variant& v : values) dc.SetValue(dc.AppendRecord(), item, v);
    dc.EndUpdate();
}

// Adds a summary item to the footer, the default group items or a summary group's items, whichever
// collection is passed. A negative itemIndex leaves the item without a link, the form used for a
// count tied to no column. The collection keeps the item; the returned pointer is for later
// changes.
TcxDataSummaryItem* AddItem(TcxDataSummaryItems& items, TestDataController& dc, int itemIndex, TcxSummaryKind kind)
{
    TcxDataSummaryItem* item = items.Add();
    if (itemIndex >= 0) item->SetItemLink(dc.GetItem(itemIndex));
    item->SetKind(kind);
    return item;
}

// Null and Empty get distinct marks, because the tests tell them apart: a sum over no records is
// Null, while a summary item that lost its link yields Empty.
std::string ValueText(const Variant& v)
{
    if (v.IsNull()) return "<null>";
    if (v.IsEmpty()) return "<empty>";
    return v.AsString();
}

hostlib::TFormatSettings Dollars()
{
    hostlib::TFormatSettings fs = hostlib::EnglishFormatSettings();
    fs.CurrencyString = "$";
    fs.CurrencyDecimals = 2;
    // Format 0 puts the symbol directly before the digits, as in "$1,234.50".
    fs.CurrencyFormat = 0;
    return fs;
}

} // namespace

// Each case builds its own controller with one column and one footer item, then checks the value
// and its text separately. The two differ on purpose: a Null value has an empty text, and an
// average of 2 reads "AVG=2.00".
TEST(DataSummary, FooterValuesAndTexts)
{
    // Kept as a named local so the settings stay in force until the test ends; the expected
    // decimal points depend on them.
    const hostlib::ScopedFormatSettings english(hostlib::EnglishFormatSettings());
    struct Case {
        const char* name;
        TcxValueTypeClass type;
        std::vector<Variant> values;
        TcxSummaryKind kind;
        TcxSummaryOptions options;
        // Compared with the output of ValueText, so a Null result is written "<null>" here.
        std::string value;
        std::string text;
    };
    const Variant null = Variant::Null();
    // Averages show the effect of soNullIgnore: for 2, Null, 4 the plain average divides 6 by
    // three records and gives 2, with the option it divides by two and gives 3. Min and max pass
    // over Null even without the option. One text that is no number turns the whole sum Null;
    // "12", "x", "3" does not give 15.
    const std::vector<Case> cases = {
        {"sum of nothing", TcxFloatValueType::Class(), {}, skSum, {}, "<null>", ""},
        {"count of nothing", TcxFloatValueType::Class(), {}, skCount, {}, "0", "0"},
        {"average counts Null", TcxFloatValueType::Class(), {Variant(2.0), null, Variant(4.0)}, skAverage, {}, "2", "AVG=2.00"},
        {"average ignores Null", TcxFloatValueType::Class(), {Variant(2.0), null, Variant(4.0)}, skAverage, {soNullIgnore}, "3",
         "AVG=3.00"},
        {"count ignores Null", TcxFloatValueType::Class(), {Variant(2.0), null, Variant(4.0)}, skCount, {soNullIgnore}, "2", "2"},
        {"min skips a first Null", TcxFloatValueType::Class(), {null, Variant(5.0), Variant(3.0)}, skMin, {}, "3", "MIN=3.00"},
        {"max", TcxFloatValueType::Class(), {Variant(5.0), null, Variant(7.5)}, skMax, {}, "7.5", "MAX=7.50"},
        {"negative sum", TcxFloatValueType::Class(), {Variant(-1.0), Variant(-2.0)}, skSum, {}, "-3", "-3.00"},
        {"sum starts at 0 on Null", TcxIntegerValueType::Class(), {null, Variant(4)}, skSum, {}, "4", "4.00"},
        {"min of texts", TcxStringValueType::Class(), {Variant("b"), Variant("a")}, skMin, {}, "a", "a"},
        {"sum of texts as numbers", TcxStringValueType::Class(), {Variant("12"), Variant("3")}, skSum, {}, "15", "15.00"},
        {"sum with a text no number", TcxStringValueType::Class(), {Variant("12"), Variant("x"), Variant("3")}, skSum, {},
         "<null>", ""},
        {"average of texts", TcxStringValueType::Class(), {Variant("1"), Variant("2")}, skAverage, {}, "1.5", "AVG=1.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dc = MakeTestDataController();
        const int item = dc->AddColumn(c.type);
        Fill(*dc, item, c.values);
        TcxDataSummary& summary = dc->Summary();
        summary.SetOptions(c.options);
        AddItem(summary.FooterSummaryItems(), *dc, item, c.kind);
        EXPECT_EQ(ValueText(summary.GetFooterSummaryValue(0)), c.value);
        EXPECT_EQ(summary.GetFooterSummaryText(0), c.text);
        // Only item 0 exists, so index 1 checks that an index past the end gives Null.
        EXPECT_TRUE(summary.GetFooterSummaryValue(1).IsNull());
    }
}

// Checks the variant type of the result and not only its amount. 2147483647 + 1 is 2147483648,
// which a 32-bit integer cannot hold, so the integer sum must come back as a 64-bit one. Currency
// stays currency, and an average of dates stays a date.
TEST(DataSummary, SumsKeepTheirValueType)
{
    const hostlib::ScopedFormatSettings english(hostlib::EnglishFormatSettings());
    struct Case {
        TcxValueTypeClass type;
        std::vector<Variant> values;
        TcxSummaryKind kind;
        hostlib::TVarType expected;
    };
    const double day = hostlib::EncodeDate(2024, 1, 1);
    const std::vector<Case> cases = {
        {TcxIntegerValueType::Class(), {Variant(2147483647), Variant(1)}, skSum, hostlib::varInt64},
        {TcxCurrencyValueType::Class(), {Variant(hostlib::Currency(2)), Variant(hostlib::Currency(3))}, skSum, hostlib::varCurrency},
        {TcxDateTimeValueType::Class(), {Variant::FromDate(day), Variant::FromDate(day + 2)}, skAverage, hostlib::varDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->ClassName());
        auto dc = MakeTestDataController();
        const int item = dc->AddColumn(c.type);
        Fill(*dc, item, c.values);
        AddItem(dc->Summary().FooterSummaryItems(), *dc, item, c.kind);
        EXPECT_EQ(dc->Summary().GetFooterSummaryValue(0).VarType(), c.expected);
    }
    // A fresh controller checks the amount and text of the date average: day and day + 2 average
    // to day + 1, and the text shows it as a date after the "AVG=" prefix.
    auto dc = MakeTestDataController();
    const int item = dc->AddColumn(TcxDateTimeValueType::Class());
    Fill(*dc, item, {Variant::FromDate(day), Variant::FromDate(day + 2)});
    AddItem(dc->Summary().FooterSummaryItems(), *dc, item, skAverage);
    EXPECT_EQ(dc->Summary().GetFooterSummaryValue(0).AsDouble(), day + 1);
    EXPECT_EQ(dc->Summary().GetFooterSummaryText(0), "AVG=" + hostlib::DateToStr(day + 1));
}

TEST(DataSummary, CurrencyTextsFollowTheLocale)
{
    const hostlib::ScopedFormatSettings dollars(Dollars());
    auto dc = MakeTestDataController();
    const int group = dc->AddColumn(TcxStringValueType::Class());
    const int amount = dc->AddColumn(TcxCurrencyValueType::Class());
    dc->BeginUpdate();
    const std::vector<std::pair<const char*, double>> rows = {{"a", 1000}, {"a", 239.5}, {"b", -5}};
    for (const auto& [g, a] : rows) {
        const int r = dc->AppendRecord();
        dc->SetValue(r, group, Variant(g));
        // FromScaled takes ten-thousandths, so 239.5 becomes 2395000 and -5 becomes -50000. The
        // cast drops nothing, since these amounts scale to whole numbers.
        dc->SetValue(r, amount, Variant(hostlib::Currency::FromScaled(static_cast<long long>(a * 10000))));
    }
    dc->EndUpdate();
    dc->Groups().ChangeGrouping(group, 0);
    AddItem(dc->Summary().FooterSummaryItems(), *dc, amount, skSum);
    AddItem(dc->Summary().DefaultGroupSummaryItems(), *dc, amount, skSum);
    // The footer covers both groups: 1000 + 239.5 - 5 = 1234.5. Footer sums carry no prefix,
    // whereas the group text below has "SUM=".
    EXPECT_EQ(dc->Summary().GetFooterSummaryText(0), "$1,234.50");
    // Rows: a, b (collapsed).
    EXPECT_EQ(dc->Summary().GetGroupSummaryText(1), "(SUM=-$5.00)");
}

class GroupSummary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Group "a" sums 10 over 3 records, "b" 4 over 2, "c" 7 over 1.
        const std::vector<std::pair<const char*, double>> rows = {{"a", 1}, {"b", 3}, {"a", 4}, {"c", 7}, {"b", 1}, {"a", 5}};
        // Records keep the order of the list, and later tests address them by these indexes: "a"
        // holds records 0, 2 and 5, "b" holds 1 and 4, "c" holds 3.
        dc->BeginUpdate();
        for (const auto& [g, v] : rows) {
            const int r = dc->AppendRecord();
            dc->SetValue(r, group, Variant(g));
            dc->SetValue(r, amount, Variant(v));
        }
        dc->EndUpdate();
        dc->Groups().ChangeGrouping(group, 0);
        dc->Groups().FullCollapse();
        sum = AddItem(dc->Summary().DefaultGroupSummaryItems(), *dc, amount, skSum);
        // Becomes item 1 of the default group items, after the sum at 0; the texts and the value
        // lookups by index depend on that order.
        AddItem(dc->Summary().DefaultGroupSummaryItems(), *dc, -1, skCount);
        // Attached after the data, grouping and items are in place, so the counter is still 0 when
        // a test body starts. The notices are emptied next for the same reason.
        dc->Summary().OnAfterSummary = TcxAfterSummaryEvent::FromFunction([this](TcxDataSummary*) { ++afterSummary; });
        dc->notices.clear();
    }

    // Asks for a text per visible row. After SetUp these are group rows alone; once a group is
    // expanded, record rows would be included too.
    std::vector<std::string> GroupTexts()
    {
        std::vector<std::string> result;
        for (int row = 0; row < dc->GetRowCount(); ++row) result.push_back(dc->Summary().GetGroupSummaryText(row));
        return result;
    }

    // Shows the order of the groups through the grouping column. An expanded group repeats its
    // value for each record row, so "b" with two records appears three times.
    std::vector<std::string> GroupValues() { return RowTexts(*dc, group); }

    const hostlib::ScopedFormatSettings english{hostlib::EnglishFormatSettings()};
    // Must stand before group and amount, whose initializers add columns to this controller;
    // members are initialized in order of declaration.
    TestDataControllerPtr dc = MakeTestDataController();
    const int group = dc->AddColumn(TcxStringValueType::Class());
    const int amount = dc->AddColumn(TcxFloatValueType::Class());
    TcxDataSummaryItem* sum = nullptr;
    int afterSummary = 0;
};

// Here the count does carry a prefix, "COUNT=3", unlike in the footer. The begin text, end text
// and separator belong to the item collection, not to single items.
TEST_F(GroupSummary, GroupTexts)
{
    EXPECT_EQ(GroupTexts(), (std::vector<std::string>{"(SUM=10.00, COUNT=3)", "(SUM=4.00, COUNT=2)", "(SUM=7.00, COUNT=1)"}));
    TcxDataGroupSummaryItems& items = dc->Summary().DefaultGroupSummaryItems();
    items.SetBeginText("");
    items.SetEndText("");
    items.SetSeparator(";");
    // The separator was set to ";" alone, and the space after it is added when the texts are
    // joined.
    EXPECT_EQ(dc->Summary().GetGroupSummaryText(0), "SUM=10.00; COUNT=3");
    EXPECT_EQ(dc->Summary().GetGroupSummaryValue(0, 1).AsInteger(), 3);
    // Item 2 is past the two items, and row 9 is past the three group rows; both lookups give
    // Null.
    EXPECT_TRUE(dc->Summary().GetGroupSummaryValue(0, 2).IsNull());
    EXPECT_TRUE(dc->Summary().GetGroupSummaryValue(9, 0).IsNull());
}

// The same unlinked count works in a group, where it gives the number of records, but leaves the
// footer text empty.
TEST_F(GroupSummary, CountWithoutFieldCountsOnlyInGroups)
{
    AddItem(dc->Summary().FooterSummaryItems(), *dc, -1, skCount);
    EXPECT_EQ(dc->Summary().GetFooterSummaryText(0), "");
    EXPECT_EQ(dc->Summary().GetGroupSummaryValue(0, 1).AsInteger(), 3);
}

// Both levels use the default group items. The outer group still sums 1 + 4 + 5 = 10, and the
// subgroup for amount 1 covers its single record.
TEST_F(GroupSummary, TwoLevelsSummarizeEachLevel)
{
    dc->Groups().ChangeGrouping(amount, 1);
    dc->Groups().FullExpand();
    // Group "a" is row 0; its first subgroup (amount 1) row 1.
    EXPECT_EQ(dc->Summary().GetGroupSummaryText(0), "(SUM=10.00, COUNT=3)");
    EXPECT_EQ(dc->Summary().GetGroupSummaryText(1), "(SUM=1.00, COUNT=1)");
}

// A summary group linked to the grouping column replaces the default items for that level instead
// of adding to them. That is why the text holds only MAX, the largest of 1, 4 and 5, with no sum
// or count.
TEST_F(GroupSummary, ASummaryGroupGivesItsLevelOwnItems)
{
    TcxDataSummaryGroup* own = dc->Summary().SummaryGroups().Add();
    own->Links().Add()->SetItemLink(dc->GetItem(group));
    AddItem(own->SummaryItems(), *dc, amount, skMax);
    EXPECT_EQ(dc->Summary().GetGroupSummaryItems(0), &own->SummaryItems());
    EXPECT_EQ(dc->Summary().GetGroupSummaryText(0), "(MAX=5.00)");
    // A second group taking the same item takes it from the first.
    TcxDataSummaryGroup* other = dc->Summary().SummaryGroups().Add();
    other->Links().Add()->SetItemLink(dc->GetItem(group));
    // The first group keeps its link entry, but the entry no longer points at an item.
    EXPECT_EQ(own->Links().Items(0)->GetItemLink(), nullptr);
    EXPECT_EQ(dc->Summary().SummaryGroups().FindByItemLink(dc->GetItem(group)), other);
}

TEST_F(GroupSummary, SelectedRecordsOnly)
{
    AddItem(dc->Summary().FooterSummaryItems(), *dc, amount, skSum);
    AddItem(dc->Summary().FooterSummaryItems(), *dc, amount, skCount);
    // With multi-select on and nothing selected, sums have no records to work on and are Null,
    // while counts are 0. In the group text the Null sum drops out together with its separator,
    // leaving "(COUNT=0)".
    dc->SetMultiSelect(true);
    dc->Summary().SetOptions({soSelectedRecords});
    EXPECT_TRUE(dc->Summary().GetFooterSummaryValue(0).IsNull());
    EXPECT_EQ(dc->Summary().GetFooterSummaryValue(1).AsInteger(), 0);
    EXPECT_EQ(dc->Summary().GetGroupSummaryText(0), "(COUNT=0)");

    // Selecting a row recalculates.
    dc->Groups().FullExpand();
    // The steps above have already raised the event, so the check compares with the count at this
    // point.
    const int before = afterSummary;
    // The index is a row, not a record: group "a" takes row 0, its records rows 1 to 3, group "b"
    // row 4, and row 5 is the first record of "b".
    dc->ChangeRowSelection(5, true); // record 1, amount 3
    EXPECT_EQ(dc->Summary().GetFooterSummaryValue(0).AsDouble(), 3.0);
    EXPECT_EQ(afterSummary, before + 1);
}

// Multi-select stays off here, so the focused record stands in for the selection. With no focus
// the sum is Null; focusing record 3 gives 7, and record 5 gives 5.
TEST_F(GroupSummary, FocusRecalculatesInFocusedSelectedMode)
{
    AddItem(dc->Summary().FooterSummaryItems(), *dc, amount, skSum);
    dc->Summary().SetOptions({soSelectedRecords});
    dc->Groups().FullExpand();
    EXPECT_TRUE(dc->Summary().GetFooterSummaryValue(0).IsNull());
    dc->ChangeFocusedRecordIndex(3);
    EXPECT_EQ(dc->Summary().GetFooterSummaryValue(0).AsDouble(), 7.0);
    dc->ChangeFocusedRecordIndex(5);
    EXPECT_EQ(dc->Summary().GetFooterSummaryValue(0).AsDouble(), 5.0);
}

TEST_F(GroupSummary, AfterSummaryOncePerUpdate)
{
    dc->BeginUpdate();
    dc->SetValue(0, amount, Variant(2.0));
    dc->SetValue(1, amount, Variant(2.0));
    // Two changes and an explicit request fall inside one update, yet the event comes once, at its
    // end. Group "a" then sums 2 + 4 + 5 = 11.
    dc->Summary().Recalculate();
    dc->EndUpdate();
    EXPECT_EQ(afterSummary, 1);
    EXPECT_EQ(dc->Summary().GetGroupSummaryText(0), "(SUM=11.00, COUNT=3)");
}

TEST(DataSummaryLoading, AfterSummaryWaitsForLoaded)
{
    // Declared first, so it outlives the controller, which may sum as it goes.
    int afterSummary = 0;
    auto owner = hostlib::MakeObject<hostlib::TComponent>(static_cast<hostlib::TComponent*>(nullptr));
    auto dc = hostlib::MakeObject<TestDataController>(owner.get());
    const int item = dc->AddColumn(TcxFloatValueType::Class());
    dc->Summary().OnAfterSummary = TcxAfterSummaryEvent::FromFunction([&](TcxDataSummary*) { ++afterSummary; });
    // While the owner is loading, values can already be read (the sum is 3), but the event is held
    // back.
    owner->IncludeState(hostlib::csLoading);
    AddItem(dc->Summary().FooterSummaryItems(), *dc, item, skSum);
    Fill(*dc, item, {Variant(1.0), Variant(2.0)});
    EXPECT_EQ(afterSummary, 0);
    EXPECT_EQ(dc->Summary().GetFooterSummaryValue(0).AsDouble(), 3.0);
    // The loading state has to be cleared before Loaded is called. The first call then raises the
    // held event; the second finds none waiting and raises nothing.
    owner->ExcludeState(hostlib::csLoading);
    dc->Loaded();
    EXPECT_EQ(afterSummary, 1);
    dc->Loaded();
    EXPECT_EQ(afterSummary, 1);
}

// A value set by hand lives until the next recalculation. Changes that affect only the look, such
// as a format or separator, must therefore not recalculate, or they would wipe it out.
TEST_F(GroupSummary, RedrawOnlyAgainstRecalculating)
{
    AddItem(dc->Summary().FooterSummaryItems(), *dc, amount, skSum);
    const int before = afterSummary;
    dc->notices.clear();

    // The amounts 1 + 3 + 4 + 7 + 1 + 5 already make 21, so setting 21 changes nothing and sends
    // no notice. Setting 99 sends a single "layout" notice.
    dc->Summary().SetFooterSummaryValue(0, Variant(21.0)); // its own value
    EXPECT_TRUE(dc->notices.empty());
    dc->Summary().SetFooterSummaryValue(0, Variant(99.0));
    EXPECT_EQ(dc->notices, (std::vector<std::string>{"layout"}));
    EXPECT_EQ(dc->Summary().GetFooterSummaryValue(0).AsDouble(), 99.0);
    sum->SetFormat("0.0");
    dc->Summary().DefaultGroupSummaryItems().SetSeparator(";");
    EXPECT_EQ(afterSummary, before);
    EXPECT_EQ(dc->Summary().GetFooterSummaryValue(0).AsDouble(), 99.0);

    // Changing the kind of a group item recalculates the footer as well, which is why the 99 set
    // by hand gives way to 21.
    sum->SetKind(skMax);
    EXPECT_EQ(afterSummary, before + 1);
    EXPECT_EQ(dc->Summary().GetFooterSummaryValue(0).AsDouble(), 21.0);
    // A format of the item's own replaces the default one.
    EXPECT_EQ(dc->Summary().GetGroupSummaryText(0), "(5.0; COUNT=3)");
}

// Removing a column clears the links to it in footer and group items alike, but the summary items
// themselves remain, so the pointers can still be read here.
TEST_F(GroupSummary, RemovingAnItemUnbindsItsSummaries)
{
    TcxDataSummaryItem* footer = AddItem(dc->Summary().FooterSummaryItems(), *dc, amount, skSum);
    dc->RemoveItem(dc->GetItem(amount));
    EXPECT_EQ(footer->GetItemLink(), nullptr);
    EXPECT_EQ(sum->GetItemLink(), nullptr);
    // An unbound item is not calculated.
    EXPECT_TRUE(dc->Summary().GetFooterSummaryValue(0).IsEmpty());
    EXPECT_EQ(dc->Summary().GetFooterSummaryText(0), "");
}

// An item made through these setters exists as long as one of its properties is set. Setting the
// kind creates it; with kind skNone it survives because the format "0" remains, and clearing that
// format frees it.
TEST_F(GroupSummary, DataItemsAreMadeAndFreedByTheirProperties)
{
    TcxDataFooterSummaryItems& footer = dc->Summary().FooterSummaryItems();
    footer.SetDataItemKind(amount, spFooter, skMin);
    ASSERT_EQ(footer.Count(), 1);
    EXPECT_EQ(footer.GetDataItemKind(amount, spFooter), skMin);
    footer.SetDataItemFormat(amount, spFooter, "0");
    EXPECT_EQ(dc->Summary().GetFooterSummaryText(0), "1");
    footer.SetDataItemKind(amount, spFooter, skNone);
    EXPECT_EQ(footer.Count(), 1);
    footer.SetDataItemFormat(amount, spFooter, "");
    EXPECT_EQ(footer.Count(), 0);
    EXPECT_EQ(footer.IndexOfItemLink(dc->GetItem(amount)), -1);
}

TEST_F(GroupSummary, SortingGroupsBySummary)
{
    // Choosing an item without an order sorts ascending: sums 4, 7 and 10 give "b", "c", "a".
    dc->SetSortedSummaryItem(sum);
    EXPECT_EQ(dc->GetSummaryItemSortOrder(), soAscending);
    EXPECT_EQ(GroupValues(), (std::vector<std::string>{"b", "c", "a"}));
    dc->SetSummaryItemSortOrder(soDescending);
    EXPECT_EQ(GroupValues(), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(GroupTexts(), (std::vector<std::string>{"(SUM=10.00, COUNT=3)", "(SUM=7.00, COUNT=1)", "(SUM=4.00, COUNT=2)"}));

    // Focus and expansion stay with their groups and records.
    dc->Groups().ChangeExpanding(2, true, false); // "b"
    dc->ChangeFocusedRecordIndex(4);
    EXPECT_EQ(dc->GetFocusedRowIndex(), 4);
    dc->SetValue(3, amount, Variant(1.0)); // "c" now sums 1
    EXPECT_EQ(GroupValues(), (std::vector<std::string>{"a", "b", "b", "b", "c"}));
    EXPECT_EQ(dc->GetFocusedRecordIndex(), 4);
    EXPECT_EQ(dc->GetFocusedRowIndex(), 3);

    // Only an item of the default group items can sort.
    TcxDataSummaryItem* footer = AddItem(dc->Summary().FooterSummaryItems(), *dc, amount, skSum);
    // A footer item clears the current sorting instead of being ignored. The rows look the same as
    // before because the grouping order "a", "b", "c" now matches the descending sums 10, 4 and 1.
    dc->SetSortedSummaryItem(footer);
    EXPECT_EQ(dc->SortedSummaryItem(), nullptr);
    EXPECT_EQ(GroupValues(), (std::vector<std::string>{"a", "b", "b", "b", "c"}));
}

TEST_F(GroupSummary, FreeingTheSortedItemRestoresTheGroupingOrder)
{
    dc->SetSortedSummaryItem(sum);
    // The controller drops its reference and resets the order to soNone when the item goes. The
    // sum member must not be used after this line.
    sum->Free();
    EXPECT_EQ(dc->SortedSummaryItem(), nullptr);
    EXPECT_EQ(dc->GetSummaryItemSortOrder(), soNone);
    EXPECT_EQ(GroupValues(), (std::vector<std::string>{"a", "b", "c"}));
}

// With two grouping levels the summary order has no effect on the rows. Descending sums would give
// "a", "c", "b", so the expected "a", "b", "c" shows the plain grouping order.
TEST_F(GroupSummary, TwoGroupingLevelsAreNotSortedBySummary)
{
    dc->Groups().ChangeGrouping(amount, 1);
    dc->Groups().FullCollapse();
    dc->SetSortedSummaryItem(sum);
    dc->SetSummaryItemSortOrder(soDescending);
    EXPECT_EQ(GroupValues(), (std::vector<std::string>{"a", "b", "c"}));
}
