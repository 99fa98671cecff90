// Filter criteria and their operators: evaluation, filter text and
// caption, date ranges, editing the tree and the binary form.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "components/data/cxFilter.h"
#include "components/data/cxFilterConsts.h"
#include "components/data/cxVariants.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/hostlib/core/streams.h"

using hostlib::Variant;
using FilterBytes = std::vector<std::uint8_t>;

namespace {

// What a condition filters: a field known by its name.
class Field : public hostlib::TObject {
public:
    explicit Field(std::string name) : Name(std::move(name)) {}
    std::string Name;
};

// One record: values by field name.
class Row : public hostlib::TObject {
public:
    // A name absent from the map reads as null through `GetDataValue`, so a test names just the
    // fields its record has.
    std::map<std::string, Variant> Values;
};

// Binds a condition to the test's own types: `ItemLink()` is taken to be a `Field` and the
// filtered object a `Row`, both through unchecked casts. Criteria using this item class must
// therefore be given those types and no others.
class TestItem : public TcxFilterCriteriaItem {
public:
    static hostlib::TClass StaticClass() { return hostlib::DefineClass<TestItem, TcxFilterCriteriaItem>("TestItem"); }
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Looks the value up by field name, not by id. A field the row doesn't hold yields null rather
    // than an error, so a condition on it behaves as on a blank value.
    Variant GetDataValue(hostlib::TObject* data) override
    {
        auto& values = static_cast<Row*>(data)->Values;
        const auto it = values.find(GetFieldName());
        return it == values.end() ? Variant::Null() : it->second;
    }
    // A condition without a link still gets a name, "?". That happens when its id has no field in
    // the criteria, as with the last text checked in `BinaryForm`.
    std::string GetFieldName() override { return ItemLink() ? static_cast<Field*>(ItemLink())->Name : std::string("?"); }
    // The caption is the name in upper case, so an expected string shows which of the two was
    // used: "(a = 1)" is built from names, "(A = 1)" from captions.
    std::string GetFieldCaption() override { return hostlib::AnsiUpperCase(GetFieldName()); }
};

// Criteria whose field ids are positions in `fields`. `F` supplies the links that tests pass to
// `AddItem`, and the two id methods translate between a link and its position, so the order in
// which a test first names its fields decides their ids.
class TestCriteria : public TcxFilterCriteria {
public:
    // The items this criteria creates have to be `TestItem`, since that class supplies the value,
    // name and caption lookups the tests rely on.
    hostlib::TClass GetItemClass() const override { return TestItem::StaticClass(); }
    int GetIDByItemLink(hostlib::TObject* link) override
    {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].get() == link) return static_cast<int>(i);
        return -1;
    }
    // An id outside the vector, negative ones included, gives null instead of raising. The
    // condition then has no link and shows its name as "?".
    hostlib::TObject* GetItemLinkByID(int id) override
    {
        return id >= 0 && id < static_cast<int>(fields.size()) ? fields[static_cast<std::size_t>(id)].get() : nullptr;
    }
    // Returns the field of that name, appending it on first use, so repeated calls give the same
    // pointer and a link can be compared by address. The null check is needed because `BinaryForm`
    // leaves empty slots in the vector.
    Field* F(const std::string& name)
    {
        for (auto& f : fields)
            if (f && f->Name == name) return f.get();
        fields.push_back(std::make_unique<Field>(name));
        return fields.back().get();
    }
    // Fields are held by pointer so that links already given to conditions stay valid when the
    // vector grows. Inserting or reordering entries would change the ids of existing fields.
    std::vector<std::unique_ptr<Field>> fields;
};

using CriteriaPtr = hostlib::ObjectPtr<TestCriteria>;

CriteriaPtr MakeCriteria()
{
    return CriteriaPtr(new TestCriteria());
}

Variant Between(const Variant& a, const Variant& b)
{
    Variant v;
    VarBetweenArrayCreate(v, a, b);
    return v;
}

// Starts from an unset variant and lets each call add one value, so the values keep the order
// given. An empty list leaves the variant unset.
Variant List(std::initializer_list<Variant> items)
{
    Variant v;
    for (const Variant& item : items) VarListArrayAddValue(v, item);
    return v;
}

// Runs one record through the whole criteria: `DoFilterData` receives the row as a plain object,
// and `TestItem::GetDataValue` casts it back. The row lives for this call only.
bool Passes(TestCriteria& c, std::map<std::string, Variant> values)
{
    Row row;
    row.Values = std::move(values);
    return c.DoFilterData(&row);
}

// Today is fixed for the date operators of a test.
class FixedToday {
public:
    // The previous clock is saved in the initializer list, before the body replaces it. The hook
    // is shared by the whole process, so an instance has to stay in scope for as long as the test
    // depends on the date.
    explicit FixedToday(double today) : saved_(cxFilterTodayFunc()) { cxFilterTodayFunc() = [today] { return today; }; }
    ~FixedToday() { cxFilterTodayFunc() = saved_; }

private:
    std::function<hostlib::TDateTime()> saved_;
};

// Both separators are set, so the decimal comma can't also be read as the thousand separator.
hostlib::TFormatSettings CommaLocale()
{
    hostlib::TFormatSettings fs = hostlib::EnglishFormatSettings();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    return fs;
}

} // namespace

TEST(FilterCriteria, TextAndCaption)
{
    const hostlib::ScopedFormatSettings english(hostlib::EnglishFormatSettings());
    struct Case {
        const char* name;
        std::function<void(TestCriteria&)> build;
        std::string text;
        std::string caption;
    };
    // Each case checks two renderings of the same conditions. The text takes field names and the
    // values themselves, quoting strings; the caption takes field captions and the display text
    // passed to `AddItem`. With an empty display text the value 1 still appears in "(f IN (1))",
    // but the caption is "(F in ())".
    const std::vector<Case> cases = {
        {"and", [](TestCriteria& c) {
             c.AddItem(nullptr, c.F("a"), foEqual, Variant(1), "1");
             c.AddItem(nullptr, c.F("b"), foEqual, Variant(2), "2");
         }, "(a = 1) AND (b = 2)", "(A = 1) and (B = 2)"},
        {"nested or", [](TestCriteria& c) {
             // The group is added before the condition on c, and both renderings keep that order.
             TcxFilterCriteriaItemList* any = c.Root().AddItemList(fboOr);
             any->AddItem(c.F("a"), foEqual, Variant(1), "1");
             any->AddItem(c.F("b"), foEqual, Variant(2), "2");
             c.AddItem(nullptr, c.F("c"), foEqual, Variant(3), "3");
         }, "((a = 1) OR (b = 2)) AND (c = 3)", "((A = 1) or (B = 2)) and (C = 3)"},
        {"not or", [](TestCriteria& c) {
             // The negation belongs to the whole root, so NOT stands before one pair of
             // parentheses around both conditions, not before each of them.
             c.Root().SetBoolOperatorKind(fboNotOr);
             c.AddItem(nullptr, c.F("a"), foLess, Variant(1), "1");
             c.AddItem(nullptr, c.F("b"), foGreaterEqual, Variant(2), "2");
         }, "NOT ((a < 1) OR (b >= 2))", "not ((A < 1) or (B >= 2))"},
        {"null", [](TestCriteria& c) { c.AddItem(nullptr, c.F("f"), foEqual, Variant::Null(), ""); }, "(f = NULL)", "(F = blank)"},
        {"not null", [](TestCriteria& c) { c.AddItem(nullptr, c.F("f"), foNotLike, Variant::Null(), ""); },
         "(f <> NULL)", "(F <> blank)"},
        {"between", [](TestCriteria& c) { c.AddItem(nullptr, c.F("f"), foBetween, Between(Variant(5), Variant(10)), "5;10"); },
         "(f BETWEEN 5 AND 10)", "(F between 5 and 10)"},
        {"between translated", [](TestCriteria& c) {
             // Translation affects the text alone: the range becomes two comparisons under a NOT,
             // while the caption still says "not between".
             c.SetTranslateBetween(true);
             c.AddItem(nullptr, c.F("f"), foNotBetween, Between(Variant(5), Variant(10)), "5;10");
         }, "(NOT ((f >= 5) AND (f <= 10)))", "(F not between 5 and 10)"},
        {"in", [](TestCriteria& c) { c.AddItem(nullptr, c.F("f"), foInList, List({Variant("a"), Variant("b")}), "a;b"); },
         "(f IN ('a', 'b'))", "(F in (a, b))"},
        {"in translated", [](TestCriteria& c) {
             // Here too just the text changes, to one equality per listed value joined by OR. The
             // caption keeps the list.
             c.SetTranslateIn(true);
             c.AddItem(nullptr, c.F("f"), foInList, List({Variant("a"), Variant("b")}), "a;b");
         }, "((f = 'a') OR (f = 'b'))", "(F in (a, b))"},
        {"in without display value", [](TestCriteria& c) { c.AddItem(nullptr, c.F("f"), foInList, List({Variant(1)}), ""); },
         "(f IN (1))", "(F in ())"},
        {"like", [](TestCriteria& c) { c.AddItem(nullptr, c.F("f"), foLike, Variant("Jo%"), "Jo%"); }, "(f LIKE 'Jo%')",
         "(F LIKE Jo%)"},
        {"key fields", [](TestCriteria& c) {
             c.F("a;b");
             // One link stands for two fields separated by a semicolon, and the list gives one
             // value to each in order: 1 goes to a and 'x' to b. The caption treats the pair as a
             // single field with a single display text.
             c.AddItem(nullptr, c.F("a;b"), foEqual, List({Variant(1), Variant("x")}), "1;x");
         }, "((a = 1) AND (b = 'x'))", "(A;B = 1;x)"},
        {"boolean", [](TestCriteria& c) { c.AddItem(nullptr, c.F("f"), foEqual, Variant(true), "True"); }, "(f = True)",
         "(F = True)"},
        {"apostrophe", [](TestCriteria& c) { c.AddItem(nullptr, c.F("f"), foEqual, Variant("O'Brien"), "O'Brien"); },
         "(f = 'O''Brien')", "(F = O'Brien)"},
        {"empty not root", [](TestCriteria& c) { c.Root().SetBoolOperatorKind(fboNotAnd); }, "", "not ()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New criteria for each case keep the root kind and translation switches of one case out
        // of the next.
        auto criteria = MakeCriteria();
        c.build(*criteria);
        EXPECT_EQ(criteria->GetFilterText(), c.text);
        EXPECT_EQ(criteria->GetFilterCaption(), c.caption);
    }
}

TEST(FilterCriteria, DescriptionsInTheCaption)
{
    auto c = MakeCriteria();
    // With this option a pattern is described by where its wildcards stand: "Jo%" reads as "begins
    // with Jo" and "%ab%" as containing ab. "a%b" has its wildcard in the middle, fits neither
    // wording and keeps the operator's own word with the pattern unchanged.
    c->SetOptions({fcoShowOperatorDescription});
    c->AddItem(nullptr, c->F("f"), foEqual, Variant::Null(), "");
    c->AddItem(nullptr, c->F("g"), foLike, Variant("Jo%"), "Jo%");
    c->AddItem(nullptr, c->F("h"), foNotLike, Variant("%ab%"), "%ab%");
    c->AddItem(nullptr, c->F("i"), foNotLike, Variant("a%b"), "a%b");
    c->AddItem(nullptr, c->F("j"), foNotLike, Variant("ab%"), "ab%");
    EXPECT_EQ(c->GetFilterCaption(),
              "(F is blank) and (G begins with Jo) and (H does not contain ab) and (I not like a%b) and (J does not begin with ab)");
}

TEST(FilterCriteria, NumbersInTextAndCaption)
{
    // Must be in force before `FloatToStr` below, which makes the display text "1,5" from it. The
    // filter text ignores the locale and writes 1.5, so a decimal comma can't be confused with the
    // comma between list values.
    const hostlib::ScopedFormatSettings comma(CommaLocale());
    auto c = MakeCriteria();
    c->AddItem(nullptr, c->F("f"), foEqual, Variant(1.5), hostlib::FloatToStr(1.5));
    EXPECT_EQ(c->GetFilterText(), "(f = 1.5)");
    EXPECT_EQ(c->GetFilterCaption(), "(F = 1,5)");
}

TEST(FilterCriteria, TheHookReplacesEveryWord)
{
    // Replaces the word lookup for the whole process. Each word becomes its number, so any word of
    // the caption that bypassed the hook would show up as plain text.
    cxFilterGetResourceStringFunc = [](int id) { return "#" + std::to_string(id); };
    auto c = MakeCriteria();
    c->Root().SetBoolOperatorKind(fboNotOr);
    // The display text "1;" leaves the upper bound's part empty, which is why the expected caption
    // has a space right before a closing parenthesis.
    c->AddItem(nullptr, c->F("f"), foBetween, Between(Variant(1), Variant::Null()), "1;");
    c->AddItem(nullptr, c->F("g"), foToday, Variant::Null(), "");
    const std::string caption = c->GetFilterCaption();
    // The hook is removed before the comparison, with the caption already stored in a local
    // string, so later tests get the standard words again.
    cxFilterGetResourceStringFunc = nullptr;
    EXPECT_EQ(caption, "#65431 ((F #65445 1 #65429 ) #65430 (G #65450))");
}

TEST(FilterCriteria, Evaluation)
{
    struct Case {
        TcxFilterBoolOperatorKind kind;
        bool a;
        bool b;
        bool expected;
    };
    // The two negated kinds are the exact opposites of AND and OR: for true and false, `fboAnd`
    // rejects the record and `fboNotAnd` accepts it.
    const std::vector<Case> cases = {
        {fboAnd, true, true, true},     {fboAnd, true, false, false},    {fboOr, false, true, true},
        {fboOr, false, false, false},   {fboNotAnd, true, true, false},  {fboNotAnd, true, false, true},
        {fboNotOr, false, false, true}, {fboNotOr, false, true, false},
    };
    for (const Case& k : cases) {
        auto c = MakeCriteria();
        c->Root().SetBoolOperatorKind(k.kind);
        c->AddItem(nullptr, c->F("a"), foEqual, Variant(1), "");
        c->AddItem(nullptr, c->F("b"), foEqual, Variant(1), "");
        // Both conditions ask for 1, so giving a field 1 or 0 makes its condition true or false.
        EXPECT_EQ(Passes(*c, {{"a", Variant(k.a ? 1 : 0)}, {"b", Variant(k.b ? 1 : 0)}}), k.expected)
            << k.kind << " " << k.a << k.b;
    }
    // A root without conditions accepts a record even under `fboNotAnd`; it isn't evaluated as a
    // negated empty AND, which would reject it. Such criteria count as empty and still report true
    // from `IsStore`, so the two calls can't be used as opposites.
    auto empty = MakeCriteria();
    empty->Root().SetBoolOperatorKind(fboNotAnd);
    EXPECT_TRUE(Passes(*empty, {}));
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_TRUE(empty->IsStore());
}

TEST(FilterCriteria, Comparisons)
{
    struct Case {
        const char* name;
        TcxFilterOperatorKind kind;
        Variant value;
        TcxFilterCriteriaOptions options;
        Variant record;
        bool expected;
    };
    // The pairs of cases mark the borders of each rule. Both ends of a range belong to it, and
    // integer bounds don't round the record: 10.5 lies outside 5 to 10, though cut to 10 it would
    // pass. Blank text equals null only under `fcoSoftNull`. The text "4" is compared as a number
    // with 5, while "abc" under `fcoSoftCompare` simply doesn't match.
    const std::vector<Case> cases = {
        {"between low", foBetween, Between(Variant(5), Variant(10)), {}, Variant(5), true},
        {"between high", foBetween, Between(Variant(5), Variant(10)), {}, Variant(10), true},
        {"between below", foBetween, Between(Variant(5), Variant(10)), {}, Variant(4), false},
        {"between above", foBetween, Between(Variant(5), Variant(10)), {}, Variant(11), false},
        {"not between", foNotBetween, Between(Variant(5), Variant(10)), {}, Variant(11), true},
        {"case", foEqual, Variant("ABC"), {}, Variant("abc"), false},
        {"no case", foEqual, Variant("ABC"), {fcoCaseInsensitive}, Variant("abc"), true},
        {"like no case", foLike, Variant("A%"), {fcoCaseInsensitive}, Variant("abc"), true},
        {"in no case", foInList, List({Variant("a"), Variant("B")}), {fcoCaseInsensitive}, Variant("b"), true},
        {"between no case", foBetween, Between(Variant("A"), Variant("C")), {fcoCaseInsensitive}, Variant("b"), true},
        {"in", foInList, List({Variant(1), Variant(3)}), {}, Variant(2), false},
        {"not in", foNotInList, List({Variant(1), Variant(3)}), {}, Variant(2), true},
        {"currency as double", foEqual, Variant(hostlib::Currency(2)), {}, Variant(2.0), true},
        {"null", foEqual, Variant::Null(), {}, Variant::Null(), true},
        {"empty text is no null", foEqual, Variant::Null(), {}, Variant(""), false},
        {"soft null", foEqual, Variant(""), {fcoSoftNull}, Variant::Null(), true},
        {"soft null text", foEqual, Variant::Null(), {fcoSoftNull}, Variant(""), true},
        {"not null", foNotEqual, Variant::Null(), {}, Variant(3), true},
        {"soft compare", foLess, Variant(5), {fcoSoftCompare}, Variant("abc"), false},
        {"greater, doubles", foGreater, Variant(10.0), {}, Variant(10.5), true},
        {"greater, equal doubles", foGreater, Variant(10.0), {}, Variant(10.0), false},
        {"between integers, a double", foBetween, Between(Variant(5), Variant(10)), {}, Variant(10.5), false},
        {"less, a text of a number", foLess, Variant(5), {}, Variant("4"), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeCriteria();
        c->SetOptions(k.options);
        c->AddItem(nullptr, c->F("f"), k.kind, k.value, "");
        EXPECT_EQ(Passes(*c, {{"f", k.record}}), k.expected);
    }
    // The same comparison as the "soft compare" case but without the option: a text that is no
    // number raises out of `DoFilterData` instead of counting as a mismatch.
    auto strict = MakeCriteria();
    strict->AddItem(nullptr, strict->F("f"), foLess, Variant(5), "");
    EXPECT_THROW(Passes(*strict, {{"f", Variant("abc")}}), hostlib::EVariantError);
}

TEST(FilterCriteria, ConditionValueIsPreparedAfreshWhenItOrTheOptionsChange)
{
    auto c = MakeCriteria();
    TcxFilterCriteriaItem* item = c->AddItem(nullptr, c->F("f"), foEqual, Variant("ABC"), "");
    // This first evaluation matters: anything the condition prepared under the case-sensitive
    // options must be dropped when the options change on the next line.
    EXPECT_FALSE(Passes(*c, {{"f", Variant("abc")}}));
    c->SetOptions({fcoCaseInsensitive});
    EXPECT_TRUE(Passes(*c, {{"f", Variant("abc")}}));
    // The new value is set while case is ignored, so "XYZ" in a record has to match it.
    item->SetValue(Variant("xyz"));
    EXPECT_FALSE(Passes(*c, {{"f", Variant("abc")}}));
    EXPECT_TRUE(Passes(*c, {{"f", Variant("XYZ")}}));
    // Back to exact comparison. The condition has to use "xyz" as it was set, not a form adapted
    // for the comparisons that ignored case.
    c->SetOptions({});
    EXPECT_FALSE(Passes(*c, {{"f", Variant("XYZ")}}));
    EXPECT_TRUE(Passes(*c, {{"f", Variant("xyz")}}));
}

TEST(FilterCriteria, DateRanges)
{
    const double sunday = hostlib::EncodeDate(2024, 6, 16);
    struct Case {
        const char* name;
        double today;
        TcxFilterOperatorKind kind;
        // The range is half-open: `from` belongs to it and `to` is the first moment after it.
        double from;
        double to;
    };
    // Weeks run from Monday here. For Sunday 16 June 2024 this week starts six days earlier, on
    // the 10th, and ends before the 17th; last week is the 3rd up to the 10th. "tomorrow" starts
    // from noon, sunday + 0.5, and must still give whole days. The month cases cross the year in
    // both directions.
    const std::vector<Case> cases = {
        {"today", sunday, foToday, sunday, sunday + 1},
        {"yesterday", sunday, foYesterday, sunday - 1, sunday},
        {"tomorrow", sunday + 0.5, foTomorrow, sunday + 1, sunday + 2},
        {"this week", sunday, foThisWeek, sunday - 6, sunday + 1},
        {"last week", sunday, foLastWeek, sunday - 13, sunday - 6},
        {"this month", hostlib::EncodeDate(2024, 12, 31), foThisMonth, hostlib::EncodeDate(2024, 12, 1),
         hostlib::EncodeDate(2025, 1, 1)},
        {"next month", hostlib::EncodeDate(2024, 11, 15), foNextMonth, hostlib::EncodeDate(2024, 12, 1),
         hostlib::EncodeDate(2025, 1, 1)},
        {"next month in December", hostlib::EncodeDate(2024, 12, 3), foNextMonth, hostlib::EncodeDate(2025, 1, 1),
         hostlib::EncodeDate(2025, 2, 1)},
        {"last month in January", hostlib::EncodeDate(2024, 1, 9), foLastMonth, hostlib::EncodeDate(2023, 12, 1),
         hostlib::EncodeDate(2024, 1, 1)},
        {"next year", sunday, foNextYear, hostlib::EncodeDate(2025, 1, 1), hostlib::EncodeDate(2026, 1, 1)},
    };
    hostlib::TFormatSettings monday = hostlib::EnglishFormatSettings();
    // Day 0 stands for Monday in these settings. With another first day the two week ranges would
    // shift.
    monday.FirstDayOfWeek = 0;
    const hostlib::ScopedFormatSettings locale(monday);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The clock has to be fixed before the condition is added, because the operator's dates
        // are read below before any record has been filtered.
        const FixedToday fixed(k.today);
        auto c = MakeCriteria();
        auto* item = c->AddItem(nullptr, c->F("d"), k.kind, Variant::Null(), "");
        // The cast is unchecked and holds only while every kind in the table is a date operator.
        auto& op = static_cast<TcxFilterDateOperator&>(item->Operator());
        EXPECT_EQ(op.Date1, k.from);
        EXPECT_EQ(op.Date2, k.to);
        EXPECT_TRUE(Passes(*c, {{"d", Variant::FromDate(k.from)}}));
        // Dates count in days, so 0.001 is about 86 seconds: the last moments of the range pass,
        // and `to` itself on the next line doesn't.
        EXPECT_TRUE(Passes(*c, {{"d", Variant::FromDate(k.to - 0.001)}}));
        EXPECT_FALSE(Passes(*c, {{"d", Variant::FromDate(k.to)}}));
        EXPECT_FALSE(Passes(*c, {{"d", Variant::Null()}}));
    }
    // The clocks of the loop have been restored by now, so the text check needs its own.
    const FixedToday fixed(sunday);
    auto c = MakeCriteria();
    c->AddItem(nullptr, c->F("d"), foToday, Variant::Null(), "");
    // The text spells the range out as two comparisons with dates in the current locale. The
    // caption names the operator and shows no date.
    EXPECT_EQ(c->GetFilterText(), "((d >= '" + hostlib::DateToStr(sunday) + "') AND (d < '" + hostlib::DateToStr(sunday + 1) + "'))");
    EXPECT_EQ(c->GetFilterCaption(), "(D is today)");
}

TEST(FilterCriteria, RemovingConditions)
{
    auto c = MakeCriteria();
    int notices = 0;
    c->OnChanged = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) { ++notices; });
    c->AddItem(nullptr, c->F("x"), foEqual, Variant(0), "0");
    TcxFilterCriteriaItemList* all = c->Root().AddItemList(fboAnd);
    all->AddItem(c->F("a"), foEqual, Variant(1), "1");
    all->AddItem(c->F("b"), foEqual, Variant(2), "2");
    TcxFilterCriteriaItemList* notAll = c->Root().AddItemList(fboNotAnd);
    notAll->AddItem(c->F("a"), foEqual, Variant(1), "1");
    notAll->AddItem(c->F("c"), foEqual, Variant(3), "3");
    // The record has no value for a, so a = 1 fails and the AND group rejects it.
    EXPECT_FALSE(Passes(*c, {{"x", Variant(0)}, {"b", Variant(2)}, {"c", Variant(3)}}));

    // Building the criteria raised notices of its own; counting starts again here.
    notices = 0;
    c->RemoveItemByItemLink(c->F("a"));
    // Two conditions on a are removed, one from each group, yet the change is reported once.
    EXPECT_EQ(notices, 1);
    // The AND group of one is dissolved; the NOT group keeps its child negated.
    EXPECT_EQ(c->GetFilterText(), "(x = 0) AND (NOT ((c = 3))) AND (b = 2)");
    // Rejected now because of the negated group: c = 3 holds and NOT turns it into false. Had that
    // group been dissolved like the other, the record would pass.
    EXPECT_FALSE(Passes(*c, {{"x", Variant(0)}, {"b", Variant(2)}, {"c", Variant(3)}}));

    // `F` creates this field, and no condition refers to it. Nothing is removed, so no notice
    // follows.
    c->RemoveItemByItemLink(c->F("nothing"));
    EXPECT_EQ(notices, 1);
    // This takes the last condition out of the NOT group, and the emptied group disappears from
    // the text as well.
    c->RemoveItemByItemLink(c->F("c"));
    EXPECT_EQ(c->GetFilterText(), "(x = 0) AND (b = 2)");
}

TEST(FilterCriteria, ValueChanges)
{
    auto c = MakeCriteria();
    int notices = 0;
    c->OnChanged = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) { ++notices; });
    TcxFilterCriteriaItem* item = c->AddItem(nullptr, c->F("f"), foBetween, Between(Variant(1), Variant(2)), "1;2");
    // Kept for comparing addresses only. An item can replace its operator, as the null value at
    // the end shows, so the pointer mustn't be used after a change.
    TcxFilterOperator* before = &item->Operator();
    notices = 0;
    // A newly built but equal pair counts as no change: no notice, and the operator object stays.
    item->SetValue(Between(Variant(1), Variant(2)));
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(&item->Operator(), before);
    // One bound differs, in type as well as value, and that is enough to count as a change.
    item->SetValue(Between(Variant(1), Variant("x")));
    EXPECT_EQ(notices, 1);
    item->SetOperatorKind(foEqual);
    item->SetValue(Variant(3));
    item->SetValue(Variant("three"));
    // One notice from the changed bound, one from the operator kind and two from the values 3 and
    // "three" make 4.
    EXPECT_EQ(notices, 4);
    // The kind was set to `foEqual`, but a null value brings in the null operator, whose class
    // differs from that of an ordinary equality.
    item->SetValue(Variant::Null());
    EXPECT_TRUE(hostlib::Is<TcxFilterNullOperator>(&item->Operator()));
}

TEST(FilterCriteria, BinaryForm)
{
    auto c = MakeCriteria();
    // Three empty slots push "f" to position 3, so the stream carries an id other than zero.
    c->fields.resize(3);
    c->fields.push_back(std::make_unique<Field>("f"));
    c->AddItem(nullptr, c->F("f"), foEqual, Variant(5), "5");
    hostlib::TMemoryStream stream;
    c->WriteData(stream);
    // The whole stream is compared, so a change in the order or width of any written part shows up
    // here.
    EXPECT_EQ(stream.Bytes(), (FilterBytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, '5', 3, 0, 0, 0, 2, 5}));

    // Nested round trip.
    auto source = MakeCriteria();
    source->Root().SetBoolOperatorKind(fboOr);
    TcxFilterCriteriaItemList* inner = source->Root().AddItemList(fboNotAnd);
    inner->AddItem(source->F("a"), foLike, Variant("x%"), "x%");
    inner->AddItem(source->F("b"), foBetween, Between(Variant(1), Variant(2)), "1;2");
    source->AddItem(nullptr, source->F("c"), foEqual, Variant::Null(), "");
    auto target = MakeCriteria();
    // The names are created in the same order as in the source, so an id means the same field in
    // both: a is 0, b is 1, c is 2.
    target->F("a"), target->F("b"), target->F("c");
    target->Assign(source.get());
    EXPECT_EQ(target->GetFilterText(), source->GetFilterText());
    EXPECT_EQ(target->GetFilterCaption(), source->GetFilterCaption());

    // The older form: a count without marker and root kind.
    FilterBytes older(stream.Bytes().begin() + 5, stream.Bytes().end());
    hostlib::TMemoryStream olderStream(older);
    target->ReadData(olderStream);
    // Reading replaced the nested conditions assigned before. The id is 3 and the target has
    // fields 0 to 2 only, so the link is null and the name falls back to "?".
    EXPECT_EQ(target->GetFilterText(), "(? = 5)");
}

TEST(FilterCriteria, HostileBinaryForms)
{
    FilterBytes deep = {0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0};
    // Adds 1100 times 6 bytes to the first 9, giving a stream of 6609 bytes.
    for (int i = 0; i < 1100; ++i) deep.insert(deep.end(), {1, 0, 1, 0, 0, 0});
    // The same bytes that `BinaryForm` expects from `WriteData`; the "cut" case drops just the
    // last one.
    const FilterBytes good = {0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, '5', 3, 0, 0, 0, 2, 5};
    struct Case {
        const char* name;
        FilterBytes bytes;
    };
    const std::vector<Case> cases = {
        {"cut", FilterBytes(good.begin(), good.end() - 1)},
        {"oversized count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0}},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"unknown list kind", {0xFF, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 0}},
        {"unknown operator", {0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"deep nesting", deep},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeCriteria();
        hostlib::TMemoryStream stream(k.bytes);
        // Every malformed stream has to end in the same exception type, so a caller needs to
        // handle only `EReadError`.
        EXPECT_THROW(c->ReadData(stream), hostlib::EReadError);
    }
    // What was read before the failure stays.
    auto c = MakeCriteria();
    hostlib::TMemoryStream stream(deep);
    EXPECT_THROW(c->ReadData(stream), hostlib::EReadError);
    // Reading isn't undone on failure: the root, empty before, now holds one item. A caller that
    // catches the error and wants empty criteria has to clear them itself.
    EXPECT_EQ(c->Root().Count(), 1);
}

namespace {

// Flattens the list for comparison in its own order. The separator is shown as "--" whatever its
// display text.
std::vector<std::string> Texts(const TcxFilterValueList& list)
{
    std::vector<std::string> result;
    for (int i = 0; i < list.Count(); ++i)
        result.push_back(list.Items(i).Kind == fviMRUSeparator ? std::string("--") : list.Items(i).DisplayText);
    return result;
}

hostlib::ObjectPtr<TcxFilterValueList> MakeValueList(TestCriteria& criteria)
{
    // The cast passes the base pointer type on through `MakeObject`. Tests declare the criteria
    // before the list, so the criteria are destroyed after it.
    return hostlib::MakeObject<TcxFilterValueList>(static_cast<TcxFilterCriteria*>(&criteria));
}

} // namespace

TEST(FilterValueList, Sections)
{
    auto c = MakeCriteria();
    auto list = MakeValueList(*c);
    list->Add(fviMRU, Variant(7), "7");
    list->Add(fviMRU, Variant(8), "8");
    list->Add(fviAll, Variant::Null(), "(All)");
    // Values are added unsorted, with 2 twice and 7 already among the recent entries. The result
    // has them sorted, 2 once and no second 7. The separator appears without being added, and
    // "(Blanks)" moves ahead of the values although it comes last.
    for (const int v : {3, 1, 2, 2, 7}) list->Add(fviValue, Variant(v), std::to_string(v));
    list->Add(fviBlanks, Variant::Null(), "(Blanks)");
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"7", "8", "--", "(All)", "(Blanks)", "1", "2", "3"}));
    // Indexes count all entries, the separator too: five stand before the value 1, so 2 is at 6.
    // The search also covers the recent entries, which is why 8 is found at 1.
    EXPECT_EQ(list->FindItemByValue(Variant(2)), 6);
    EXPECT_EQ(list->FindItemByValue(Variant(8)), 1);
    EXPECT_EQ(list->FindItemByValue(Variant(5)), -1);
}

TEST(FilterValueList, TheLimitCountsEveryEntry)
{
    auto c = MakeCriteria();
    c->SetMaxValueListCount(3);
    auto list = MakeValueList(*c);
    list->Add(fviAll, Variant::Null(), "(All)");
    list->Add(fviCustom, Variant::Null(), "(Custom...)");
    list->Add(fviValue, Variant(1), "1");
    // "(All)", "(Custom...)" and 1 already fill the limit of 3, so this value is dropped without
    // an error.
    list->Add(fviValue, Variant(2), "2");
    EXPECT_EQ(list->Count(), 3);
    // The last argument lets the entry in past the limit. It goes to the end, after 1, and not to
    // its sorted place.
    list->Add(fviValue, Variant(0), "0", true);
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"(All)", "(Custom...)", "1", "0"}));
}

TEST(FilterValueList, DisplayTextOrderIgnoringCase)
{
    auto c = MakeCriteria();
    c->SetOptions({fcoCaseInsensitive});
    auto list = MakeValueList(*c);
    list->SetSortByDisplayText(true);
    // With case ignored, "a" is a duplicate of "A"; the one added first stays.
    for (const char* t : {"b", "A", "c", "a"}) list->Add(fviValue, Variant(t), t);
    EXPECT_EQ(Texts(*list), (std::vector<std::string>{"A", "b", "c"}));
}

TEST(FilterValueList, EntryOfACondition)
{
    auto c = MakeCriteria();
    auto list = MakeValueList(*c);
    // The order of these calls fixes the indexes expected below: 0 for all, 1 for custom, 2 and 3
    // for blanks and non-blanks, 4 for the value 4.
    list->Add(fviAll, Variant::Null(), "(All)");
    list->Add(fviCustom, Variant::Null(), "(Custom...)");
    list->Add(fviBlanks, Variant::Null(), "(Blanks)");
    list->Add(fviNonBlanks, Variant::Null(), "(NonBlanks)");
    list->Add(fviValue, Variant(4), "4");
    EXPECT_EQ(list->GetIndexByCriteriaItem(nullptr), -1);
    EXPECT_EQ(list->GetIndexByCriteriaItem(c->AddItem(nullptr, c->F("f"), foEqual, Variant(4), "4")), 4);
    // An equality with a value the list doesn't hold selects the first entry, not the custom one.
    EXPECT_EQ(list->GetIndexByCriteriaItem(c->AddItem(nullptr, c->F("f"), foEqual, Variant(5), "5")), 0);
    // The value 4 is listed, but an operator other than equality makes the condition a custom one.
    // Earlier conditions on f remain in the criteria and don't affect the answer.
    EXPECT_EQ(list->GetIndexByCriteriaItem(c->AddItem(nullptr, c->F("f"), foLess, Variant(4), "4")), 1);
    TcxFilterCriteriaItemList* group = c->Root().AddItemList(fboOr);
    // The same equality gave 4 directly under the root; inside a nested OR group it counts as
    // custom.
    EXPECT_EQ(list->GetIndexByCriteriaItem(group->AddItem(c->F("f"), foEqual, Variant(4), "4")), 1);
    EXPECT_EQ(list->GetIndexByCriteriaItem(c->AddItem(nullptr, c->F("f"), foEqual, Variant::Null(), "")), 2);
    EXPECT_EQ(list->GetIndexByCriteriaItem(c->AddItem(nullptr, c->F("f"), foNotEqual, Variant::Null(), "")), 3);
}
