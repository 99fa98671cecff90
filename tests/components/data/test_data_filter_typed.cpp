// The filter pass's typed tests against the criteria's general evaluation:
// every filter of a table and many random ones, over records of every
// number type, texts in mixed case and beyond ASCII, empty and Null
// values, numbers at their bounds and dates, give the same answer for
// every record; what the typed tests cannot express, and controllers or
// criteria that read or test values their own way, take the general way.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "components/data/cxDataFilter.h"
#include "components/data/cxVariants.h"
#include "components/data/data_filter_pass.h"
#include "platform/hostlib/core/datetime.h"
#include "platform/hostlib/core/exceptions.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

// The day the fixture reports as today, as a date serial. Dates in the rows are offsets from it,
// so the relative operators give the same answer whenever the tests run: 46000 - 0.25 is yesterday
// at 18:00, 46000 + 0.5 is today at noon.
constexpr double kTypedFilterToday = 46000;  // a Saturday

// Item indexes the controller gave out for the columns. The same order, Text to Date, is repeated
// in TypedRow and in the cells and items arrays, which are matched by position; a new column has
// to go into each of them.
struct TypedColumns {
    int Text, Integer, Small, Word, Large, Float, Date;
};

// OneCondition record's cells in column order; Null where not set.
struct TypedRow {
    // Each column's type is set by its Variant here matching the column class in the fixture:
    // Small goes to the Smallint column, Large to the LargeInt one, and so on.
    Variant Text, Integer, Small, Word, Large, Float, Date;
};

// The position of a row is its record index, because SetUp appends the rows in this order to an
// empty controller. Several tests name records by number (3 is the empty text, 17 the 16-byte
// text), so new rows belong at the end.
const std::vector<TypedRow>& TypedRows()
{
    // The parameter types of these helpers choose the Variant constructor. A bare literal such as
    // 1 is an int, so without them the Small, Word and Large cells would not be built from values
    // of their own width.
    const auto i32 = [](std::int32_t v) { return Variant(v); };
    const auto i16 = [](std::int16_t v) { return Variant(v); };
    const auto u16 = [](std::uint16_t v) { return Variant(v); };
    const auto i64 = [](long long v) { return Variant(v); };
    const auto date = [](double d) { return Variant::FromDate(d); };
    const Variant null = Variant::Null();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Values are picked where a typed comparison could part from the general one. 9007199254740993
    // is 2^53 + 1, which a double cannot hold and rounds to 2^53, so records 4 and 5 differ as
    // Int64 but are equal once converted. NaN, the infinities, -0.0 and the integer limits serve
    // the same end. The vector is static, so it is built once and the returned reference stays
    // valid.
    static const std::vector<TypedRow> rows = {
        {Variant("Apple"), i32(1), i16(1), u16(1), i64(1), Variant(0.5), date(kTypedFilterToday)},
        {Variant("apple"), i32(100), i16(-32768), u16(65535), i64(std::numeric_limits<long long>::min()), Variant(10.0),
         date(kTypedFilterToday - 1)},
        {Variant("APPLE"), i32(800), i16(32767), u16(0), i64(std::numeric_limits<long long>::max()), Variant(10.5),
         date(kTypedFilterToday + 1.75)},
        {Variant(""), i32(0), i16(0), u16(0), i64(0), Variant(-0.0), date(kTypedFilterToday - 7)},
        {Variant("\xC3\x84pfel"), i32(std::numeric_limits<std::int32_t>::min()), i16(-1), u16(1), i64(9007199254740993LL),
         Variant(nan), date(kTypedFilterToday + 30)},
        {Variant("\xC3\xA4pfel"), i32(std::numeric_limits<std::int32_t>::max()), i16(2), u16(2), i64(9007199254740992LL),
         Variant(inf), date(kTypedFilterToday - 400)},
        {Variant("stra\xC3\x9F" "e"), i32(-1), i16(3), u16(3), i64(-1), Variant(-inf), date(kTypedFilterToday + 370)},
        {Variant("STRASSE"), i32(10), i16(10), u16(10), i64(10), Variant(10.0), date(kTypedFilterToday - 0.25)},
        {Variant("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), i32(101), i16(101), u16(101), i64(101), Variant(100.25),
         date(kTypedFilterToday + 6)},
        {Variant("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), i32(799), i16(799), u16(799), i64(799), Variant(800.0),
         date(kTypedFilterToday - 31)},
        {Variant("ab%c"), null, null, null, null, null, null},
        {Variant("a_b"), i32(5), null, u16(5), null, Variant(5.0), null},
        {Variant("\xE6\x97\xA5\xE6\x9C\xAC"), i32(6), i16(6), u16(6), i64(6), Variant(6.0), date(kTypedFilterToday + 2)},
        {null, i32(7), i16(7), u16(7), i64(7), Variant(7.0), date(kTypedFilterToday)},
        {Variant("abc"), i32(100), i16(100), u16(100), i64(100), Variant(100.0), date(kTypedFilterToday + 0.5)},
        {Variant("ABd7"), i32(800), i16(800), u16(800), i64(800), Variant(800.0), date(kTypedFilterToday - 365)},
        // Texts on both sides of what a record holds in place (15 bytes).
        {Variant("abcdefghijklmno"), i32(8), i16(8), u16(8), i64(8), Variant(8.0), date(kTypedFilterToday + 3)},
        {Variant("ABCDEFGHIJKLMNOP"), i32(9), i16(9), u16(9), i64(9), Variant(9.0), date(kTypedFilterToday - 2)},
        {Variant("Ã¤pfel und Birnen"), i32(11), i16(11), u16(11), i64(11), Variant(11.0), date(kTypedFilterToday)},
        {Variant("apple pie with cream and more"), i32(12), i16(12), u16(12), i64(12), Variant(12.0), null},
    };
    return rows;
}

// Builds the conditions of one case into a criteria.
using BuildConditions = std::function<void(TcxDataFilterCriteria&, TcxCustomDataController&, const TypedColumns&)>;

// One entry of the table test. It holds no expected records: those come from the general
// evaluation when the case runs, and the entry states just whether the pass should be typed.
struct TypedFilterCase {
    const char* Name;
    TcxFilterCriteriaOptions Options;
    BuildConditions Conditions;
    // Entries with three initialisers expect a typed pass; the ones meant for the general way
    // spell out false.
    bool Typed = true;
};

// Packs two bounds into the single value that foBetween and foNotBetween take. The bounds are
// neither ordered nor brought to one type here, so callers can pass a double with an integer, or a
// low above the high.
Variant BetweenValue(const Variant& low, const Variant& high)
{
    Variant bounds;
    VarBetweenArrayCreate(bounds, low, high);
    return bounds;
}

// Packs the items into the single value of the list operators. The first item creates the list and
// the loop adds the rest from index 1, so items must not be empty: front() of an empty vector is
// undefined.
Variant ListValue(const std::vector<Variant>& items)
{
    Variant list;
    VarListArrayCreate(list, items.front());
    for (std::size_t i = 1; i < items.size(); ++i) VarListArrayAddValue(list, items[i]);
    return list;
}

// OneCondition condition on one column, as a case's whole filter.
BuildConditions OneCondition(int TypedColumns::*column, TcxFilterOperatorKind kind, Variant value)
{
    // Captures by copy, since the returned function outlives the arguments of this call. The
    // column is a pointer to member and is resolved by c.*column when the case runs, so a table
    // entry can name a column without knowing its index.
    return [=](TcxDataFilterCriteria& f, TcxCustomDataController& dc, const TypedColumns& c) {
        f.AddItem(nullptr, dc.GetItem(c.*column), kind, value, "");
    };
}

// Gives each test a new controller with the rows of TypedRows() as records 0 to 19 and an
// unwritten record 20, and pins the filter's notion of today. Tests set up dc->Filter() themselves
// and then usually call ExpectSameAnswers.
class TypedFilter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The function is shared beyond this fixture, so the one in place is saved before it is
        // replaced and put back in TearDown. Otherwise later tests in the same process would go on
        // seeing the fixed day.
        savedToday_ = cxFilterTodayFunc();
        cxFilterTodayFunc() = [] { return hostlib::TDateTime(kTypedFilterToday); };
        dc->BeginUpdate();
        for (const TypedRow& row : TypedRows()) {
            const int r = dc->AppendRecord();
            // Cells and items are parallel: cells[i] is written to column items[i].
            const Variant* cells[] = {&row.Text, &row.Integer, &row.Small, &row.Word, &row.Large, &row.Float, &row.Date};
            const int items[] = {c.Text, c.Integer, c.Small, c.Word, c.Large, c.Float, c.Date};
            // Null cells are skipped rather than written, so a record such as 10, which has a text
            // and nothing else, keeps its other values unset.
            for (int i = 0; i < 7; ++i)
                if (!cells[i]->IsNull()) dc->SetValue(r, items[i], *cells[i]);
        }
        // OneCondition record that was never written: no buffer at all.
        dc->AppendRecord();
        dc->EndUpdate();
    }
    void TearDown() override { cxFilterTodayFunc() = savedToday_; }

    // Each record's answer of the pass against the general way's.
    void ExpectSameAnswers(const std::string& name, bool typed)
    {
        TcxDataFilterCriteria& filter = dc->Filter();
        const TcxDataFilterPass pass(filter);
        // An EXPECT, so a pass of the wrong kind is reported and its answers are still compared.
        EXPECT_EQ(pass.IsTyped(), typed) << name;
        for (int r = 0; r < dc->GetRecordCount(); ++r) {
            bool general = false;
            // An EVariantError from the general way leaves nothing to compare with, so it is
            // recorded as a failure of that record and the loop moves on to the next.
            try {
                general = filter.DoFilterRecord(r);
            } catch (const hostlib::EVariantError&) {
                ADD_FAILURE() << name << ": the general way raised for record " << r;
                continue;
            }
            EXPECT_EQ(pass.Passes(r), general) << name << ", record " << r;
        }
        // Sifting a list keeps those records in their order, and the kept
        // one wherever it stands: first, in the middle, last or nowhere.
        std::vector<int> all;
        // The list runs downwards, so a Sift that returned its records in ascending order would be
        // noticed.
        for (int r = dc->GetRecordCount() - 1; r >= 0; --r) all.push_back(r);
        // With the fixture's 21 records these are -1 for no kept record, then 20, 10 and 0. Record
        // 20 is the one never written, so keeping a record without a buffer is covered too.
        for (const int kept : {-1, all.front(), all[all.size() / 2], all.back()}) {
            std::vector<int> expected;
            for (const int r : all)
                if (r == kept || filter.DoFilterRecord(r)) expected.push_back(r);
            // Sift changes the list it is given, so each kept value starts from a new copy.
            std::vector<int> sifted = all;
            pass.Sift(sifted, kept);
            EXPECT_EQ(sifted, expected) << name << ", kept " << kept;
        }
    }

    // Must stay declared before c: members are initialised in declaration order, and the
    // initialiser of c already calls dc.
    TestDataControllerPtr dc = MakeTestDataController();
    // A braced list is evaluated left to right, so the columns are added in the order of the
    // fields.
    const TypedColumns c{dc->AddColumn(TcxStringValueType::Class()),   dc->AddColumn(TcxIntegerValueType::Class()),
                    dc->AddColumn(TcxSmallintValueType::Class()), dc->AddColumn(TcxWordValueType::Class()),
                    dc->AddColumn(TcxLargeIntValueType::Class()), dc->AddColumn(TcxFloatValueType::Class()),
                    dc->AddColumn(TcxDateTimeValueType::Class())};

private:
    std::function<hostlib::TDateTime()> savedToday_;
};

} // namespace

TEST_F(TypedFilter, EveryFilterOfTheTableAnswersAsTheGeneralWay)
{
    using C = TypedColumns;
    // A default set, with no option included. The soft set below is used by the cases that put a
    // column against a value or operator of another kind, such as an integer column against the
    // text "100".
    const TcxFilterCriteriaOptions none;
    const TcxFilterCriteriaOptions noCase{fcoCaseInsensitive};
    const TcxFilterCriteriaOptions softNull{fcoSoftNull};
    const TcxFilterCriteriaOptions soft{fcoSoftCompare};
    // Each entry gives a name, the options, the builder and, where the general way is expected,
    // false. What a case pins down is agreement, not a result: for "Int64 above 2^53" the pass
    // must treat records 4 and 5 (2^53 + 1 and 2^53) just as the general way does, whichever way
    // that is.
    const std::vector<TypedFilterCase> cases = {
        {"text equals", none, OneCondition(&C::Text, foEqual, Variant("apple"))},
        {"text equals ignoring case", noCase, OneCondition(&C::Text, foEqual, Variant("apple"))},
        {"text equals beyond ASCII ignoring case", noCase, OneCondition(&C::Text, foEqual, Variant("\xC3\xA4pfel"))},
        {"sharp s equals ignoring case", noCase, OneCondition(&C::Text, foEqual, Variant("stra\xC3\x9F" "e"))},
        {"Cyrillic equals ignoring case", noCase,
         OneCondition(&C::Text, foEqual, Variant("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"))},
        {"text not equal", none, OneCondition(&C::Text, foNotEqual, Variant("Apple"))},
        {"empty text equals", none, OneCondition(&C::Text, foEqual, Variant(""))},
        {"text less", none, OneCondition(&C::Text, foLess, Variant("apple"))},
        {"text greater or equal", none, OneCondition(&C::Text, foGreaterEqual, Variant("STRASSE"))},
        {"text between", none, OneCondition(&C::Text, foBetween, BetweenValue(Variant("B"), Variant("b")))},
        {"text not between", none, OneCondition(&C::Text, foNotBetween, BetweenValue(Variant("A"), Variant("a")))},
        {"text between records' own texts", none,
         OneCondition(&C::Text, foBetween, BetweenValue(Variant("APPLE"), Variant("apple")))},
        {"text not between records' own texts", none,
         OneCondition(&C::Text, foNotBetween, BetweenValue(Variant("APPLE"), Variant("apple")))},
        {"text in list ignoring case", noCase, OneCondition(&C::Text, foInList, ListValue({Variant("APPLE"), Variant(""), Variant("ABC")}))},
        {"text not in list", none, OneCondition(&C::Text, foNotInList, ListValue({Variant("apple"), Variant("a_b")}))},
        {"LIKE a prefix ignoring case", noCase, OneCondition(&C::Text, foLike, Variant("ab%"))},
        {"LIKE a prefix beyond ASCII ignoring case", noCase, OneCondition(&C::Text, foLike, Variant("\xC3\xA4p%"))},
        {"LIKE a prefix", none, OneCondition(&C::Text, foLike, Variant("ab%"))},
        {"LIKE without wildcards ignoring case", noCase, OneCondition(&C::Text, foLike, Variant("Apple"))},
        {"LIKE without wildcards", none, OneCondition(&C::Text, foLike, Variant("apple"))},
        {"LIKE contains", none, OneCondition(&C::Text, foLike, Variant("%pp%"))},
        {"LIKE contains ignoring case", noCase, OneCondition(&C::Text, foLike, Variant("%PP%"))},
        {"LIKE an underscore", noCase, OneCondition(&C::Text, foLike, Variant("a_b"))},
        {"LIKE a percent alone", none, OneCondition(&C::Text, foLike, Variant("%"))},
        {"NOT LIKE a prefix ignoring case", noCase, OneCondition(&C::Text, foNotLike, Variant("a%"))},
        {"text is blank", none, OneCondition(&C::Text, foEqual, Variant::Null())},
        {"text is blank, soft", softNull, OneCondition(&C::Text, foEqual, Variant::Null())},
        {"text is not blank, soft", softNull, OneCondition(&C::Text, foNotEqual, Variant::Null())},
        {"empty text is blank, soft", softNull, OneCondition(&C::Text, foEqual, Variant(""))},
        {"integer equals", none, OneCondition(&C::Integer, foEqual, Variant(100))},
        {"integer less than the least", none,
         OneCondition(&C::Integer, foLessEqual, Variant(std::numeric_limits<std::int32_t>::min()))},
        {"integer greater than a double", none, OneCondition(&C::Integer, foGreater, Variant(99.5))},
        {"integer between", none, OneCondition(&C::Integer, foBetween, BetweenValue(Variant(100), Variant(800)))},
        {"integer between a double and an integer", none, OneCondition(&C::Integer, foBetween, BetweenValue(Variant(0.5), Variant(800)))},
        {"integer not between", none, OneCondition(&C::Integer, foNotBetween, BetweenValue(Variant(100), Variant(800)))},
        {"integer in list", none, OneCondition(&C::Integer, foInList, ListValue({Variant(1), Variant(100.0), Variant(-1)}))},
        {"integer in a list with NaN", none,
         OneCondition(&C::Integer, foInList, ListValue({Variant(std::numeric_limits<double>::quiet_NaN()), Variant(7)}))},
        {"integer is not blank", none, OneCondition(&C::Integer, foNotEqual, Variant::Null())},
        {"integer against Currency", none, OneCondition(&C::Integer, foGreaterEqual, Variant(hostlib::Currency::FromScaled(1000000)))},
        {"smallint at its bounds", none, OneCondition(&C::Small, foBetween, BetweenValue(Variant(-32768), Variant(32767)))},
        {"smallint greater than an Int64", none, OneCondition(&C::Small, foGreater, Variant(5LL))},
        {"word at its top", none, OneCondition(&C::Word, foGreaterEqual, Variant(static_cast<std::uint16_t>(65535)))},
        {"word less than a Byte", none, OneCondition(&C::Word, foLess, Variant(static_cast<std::uint8_t>(3)))},
        {"Int64 above 2^53", none, OneCondition(&C::Large, foGreater, Variant(9007199254740992LL))},
        {"Int64 equals 2^53 as a double", none, OneCondition(&C::Large, foEqual, Variant(9007199254740992.0))},
        {"Int64 at its bounds", none,
         OneCondition(&C::Large, foNotBetween,
             BetweenValue(Variant(std::numeric_limits<long long>::min() + 1), Variant(std::numeric_limits<long long>::max())))},
        {"float equals", none, OneCondition(&C::Float, foEqual, Variant(10.0))},
        {"float greater", none, OneCondition(&C::Float, foGreater, Variant(10))},
        {"float less than minus zero", none, OneCondition(&C::Float, foLess, Variant(-0.0))},
        {"float against NaN", none, OneCondition(&C::Float, foLessEqual, Variant(std::numeric_limits<double>::quiet_NaN()))},
        {"float in a list with NaN", none,
         OneCondition(&C::Float, foInList, ListValue({Variant(std::numeric_limits<double>::quiet_NaN()), Variant(0.5)}))},
        {"float between infinities", none,
         OneCondition(&C::Float, foBetween,
             BetweenValue(Variant(-std::numeric_limits<double>::infinity()), Variant(std::numeric_limits<double>::infinity())))},
        {"date after a date", none, OneCondition(&C::Date, foGreater, Variant::FromDate(kTypedFilterToday))},
        {"date between integers", none, OneCondition(&C::Date, foBetween, BetweenValue(Variant(45999), Variant(46001)))},
        {"date today", none, OneCondition(&C::Date, foToday, Variant::Null())},
        {"date yesterday", none, OneCondition(&C::Date, foYesterday, Variant::Null())},
        {"date this week", none, OneCondition(&C::Date, foThisWeek, Variant::Null())},
        {"date next month", none, OneCondition(&C::Date, foNextMonth, Variant::Null())},
        {"date last year", none, OneCondition(&C::Date, foLastYear, Variant::Null())},
        {"float today", none, OneCondition(&C::Float, foToday, Variant::Null())},
        {"AND, OR, NOT AND and NOT OR", noCase,
         [](TcxDataFilterCriteria& f, TcxCustomDataController& dc, const TypedColumns& c) {
             // Builds Text LIKE a% AND (Integer < 50 OR NOT (Float > 5 AND Date this year)) AND
             // NOT (Word = 65535 OR Text blank). Record 0 gets through: Apple matches without
             // case, 1 < 50, and its word is 1. Record 1 does not: its word is 65535, so the NOT
             // OR group is false.
             f.AddItem(nullptr, dc.GetItem(c.Text), foLike, Variant("a%"), "");
             TcxFilterCriteriaItemList* any = f.Root().AddItemList(fboOr);
             any->AddItem(dc.GetItem(c.Integer), foLess, Variant(50), "");
             // Nested inside the OR group, so the filter is three levels deep and a negated
             // group's answer feeds into another group.
             TcxFilterCriteriaItemList* notAll = any->AddItemList(fboNotAnd);
             notAll->AddItem(dc.GetItem(c.Float), foGreater, Variant(5), "");
             notAll->AddItem(dc.GetItem(c.Date), foThisYear, Variant::Null(), "");
             // This none is the NOT OR list and has nothing to do with the empty option set of the
             // same name outside the lambda.
             TcxFilterCriteriaItemList* none = f.Root().AddItemList(fboNotOr);
             none->AddItem(dc.GetItem(c.Word), foEqual, Variant(65535), "");
             none->AddItem(dc.GetItem(c.Text), foEqual, Variant::Null(), "");
         }},
        {"an empty NOT AND root", none,
         [](TcxDataFilterCriteria& f, TcxCustomDataController&, const TypedColumns&) { f.Root().SetBoolOperatorKind(fboNotAnd); }},
        {"an empty OR group", none,
         [](TcxDataFilterCriteria& f, TcxCustomDataController& dc, const TypedColumns& c) {
             // The returned list is dropped on purpose of the case: the group stays without
             // conditions beside a real one, and both ways must agree on what an empty OR means.
             f.Root().AddItemList(fboOr);
             f.AddItem(nullptr, dc.GetItem(c.Integer), foGreater, Variant(5), "");
         }},
        // What stays with the general way.
        {"text ordered ignoring case", noCase, OneCondition(&C::Text, foLess, Variant("b")), false},
        {"integer against a text", soft, OneCondition(&C::Integer, foEqual, Variant("100")), false},
        {"text against a number", soft, OneCondition(&C::Text, foGreater, Variant(5)), false},
        {"LIKE on a number", none, OneCondition(&C::Integer, foLike, Variant("1%")), false},
        {"date operator on a text", soft, OneCondition(&C::Text, foToday, Variant::Null()), false},
        {"one untyped condition among typed ones", soft,
         [](TcxDataFilterCriteria& f, TcxCustomDataController& dc, const TypedColumns& c) {
             // This condition could be tested typed by itself. The float column against the text
             // "x" cannot, and the case expects that to send the whole filter the general way.
             f.AddItem(nullptr, dc.GetItem(c.Integer), foGreater, Variant(5), "");
             f.AddItem(nullptr, dc.GetItem(c.Float), foEqual, Variant("x"), "");
         },
         false},
    };
    for (const TypedFilterCase& filterCase : cases) {
        TcxDataFilterCriteria& filter = dc->Filter();
        // The cases share one controller and one filter, so each starts by clearing the conditions
        // and setting its own options, even when the set is empty. The comparison comes after
        // EndUpdate, when the filter is complete.
        filter.BeginUpdate();
        filter.Clear();
        filter.SetOptions(filterCase.Options);
        filterCase.Conditions(filter, *dc, c);
        filter.EndUpdate();
        ExpectSameAnswers(filterCase.Name, filterCase.Typed);
    }
}

TEST_F(TypedFilter, RandomFiltersAnswerAsTheGeneralWay)
{
    // A fixed seed makes a failing round repeatable by its number. Adding or removing a draw
    // anywhere below changes every filter that follows it.
    std::mt19937 random(20261212);
    // Gives 0 to n - 1, for n above zero. The plain remainder keeps the sequence the same on each
    // platform; the standard fixes the output of mt19937 but not that of its distributions.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int items[] = {c.Text, c.Integer, c.Small, c.Word, c.Large, c.Float, c.Date};
    const TcxFilterOperatorKind kinds[] = {foEqual,   foNotEqual,   foLess,   foLessEqual, foGreater,
                                           foGreaterEqual, foLike, foNotLike, foBetween, foNotBetween,
                                           foInList,  foNotInList,  foToday,  foThisWeek,  foLastMonth};
    // Constants drawn from the records themselves, so that equal values
    // and bounds meet.
    const auto someValue = [&]() -> Variant {
        // Row and column are drawn apart from the column that will be tested, so texts often meet
        // number columns. Such conditions are what send some rounds the general way.
        const TypedRow& row = TypedRows()[static_cast<std::size_t>(pick(static_cast<int>(TypedRows().size())))];
        const Variant* cells[] = {&row.Text, &row.Integer, &row.Small, &row.Word, &row.Large, &row.Float, &row.Date};
        const Variant& v = *cells[pick(7)];
        // A Null cell is replaced by the pattern "a%" or a number from 0 to 999, so a drawn
        // constant is never Null and LIKE gets a real wildcard now and then.
        if (v.IsNull()) return pick(2) ? Variant("a%") : Variant(pick(1000));
        return v;
    };
    // Counts the rounds whose pass is typed. Should few filters qualify, the test would mostly
    // compare the general way with itself; more than 100 of the 400 rounds must be typed for it to
    // pass.
    int typed = 0;
    for (int round = 0; round < 400; ++round) {
        TcxDataFilterCriteria& filter = dc->Filter();
        filter.BeginUpdate();
        filter.Clear();
        // Soft comparison is on in every round because columns and constants of different kinds
        // are mixed freely. Ignoring case is added in about half of the rounds and soft Null in
        // about a third.
        TcxFilterCriteriaOptions options{fcoSoftCompare};
        if (pick(2)) options.Include(fcoCaseInsensitive);
        if (pick(3) == 0) options.Include(fcoSoftNull);
        filter.SetOptions(options);
        // pick(4) gives 0 to 3, so the cast relies on the bool operators being numbered in that
        // range.
        filter.Root().SetBoolOperatorKind(static_cast<TcxFilterBoolOperatorKind>(pick(4)));
        // The lists a condition or group can be added to, starting with the root. It is made anew
        // each round because its pointers belong to the filter just built.
        std::vector<TcxFilterCriteriaItemList*> lists{&filter.Root()};
        for (int n = 1 + pick(4); n > 0; --n) {
            TcxFilterCriteriaItemList* list = lists[static_cast<std::size_t>(pick(static_cast<int>(lists.size())))];
            // About one step in four opens a group in place of a condition. A group may never be
            // drawn again, so empty groups, and filters with no condition at all, do occur.
            if (pick(4) == 0) {
                lists.push_back(list->AddItemList(static_cast<TcxFilterBoolOperatorKind>(pick(4))));
                continue;
            }
            const TcxFilterOperatorKind kind = kinds[pick(static_cast<int>(std::size(kinds)))];
            // Drawn for the date operators too, which then carry a value they are not given in the
            // table test.
            Variant value = someValue();
            // The second bound is drawn independently, so the bounds may be reversed or of
            // different types, for instance a text and a number.
            if (kind == foBetween || kind == foNotBetween) value = BetweenValue(value, someValue());
            if (kind == foInList || kind == foNotInList) value = ListValue({value, someValue(), someValue()});
            list->AddItem(dc->GetItem(items[pick(7)]), kind, value, "");
        }
        filter.EndUpdate();
        typed += TcxDataFilterPass(filter).IsTyped() ? 1 : 0;
        // The expected kind is taken from the pass itself, as a random filter has no known one;
        // what counts here is the comparison of the answers.
        ExpectSameAnswers("random filter " + std::to_string(round), TcxDataFilterPass(filter).IsTyped());
    }
    // Enough of them compared typed to mean something.
    EXPECT_GT(typed, 100);
}

// Both bounds of a text BETWEEN are inclusive: a record holding either
// bound's text passes it and fails NOT BETWEEN (texts in place and beyond).
TEST_F(TypedFilter, ATextBetweenTakesInTheRecordsEqualToEitherBound)
{
    // The record numbers are positions in TypedRows() whose text is the low or the high bound.
    struct Case {
        const char* low;
        const char* high;
        int lowRecord, highRecord;
    };
    // The pairs cover both lengths of text: two short ones, then 16 bytes against 15, then 7
    // against a long one. In each pair the low bound starts with a capital, which comes before
    // small letters in ASCII.
    const Case cases[] = {
        {"APPLE", "apple", 2, 1},
        {"ABCDEFGHIJKLMNOP", "abcdefghijklmno", 17, 16},
        {"STRASSE", "apple pie with cream and more", 7, 19},
    };
    for (const Case& bounds : cases) {
        for (const TcxFilterOperatorKind kind : {foBetween, foNotBetween}) {
            SCOPED_TRACE(std::string(bounds.low) + ".." + bounds.high + (kind == foBetween ? " between" : " not between"));
            TcxDataFilterCriteria& filter = dc->Filter();
            filter.BeginUpdate();
            filter.Clear();
            filter.AddItem(nullptr, dc->GetItem(c.Text), kind, BetweenValue(Variant(bounds.low), Variant(bounds.high)), "");
            filter.EndUpdate();
            const TcxDataFilterPass pass(filter);
            // Without this the checks below could succeed through the general way and say nothing
            // about the typed tests. The options are left at their defaults, since ordering texts
            // without case is not done typed.
            ASSERT_TRUE(pass.IsTyped());
            for (const int record : {bounds.lowRecord, bounds.highRecord}) {
                // Guards the record numbers above: if the rows are ever reordered, the test stops
                // here instead of judging the wrong record.
                ASSERT_EQ(TypedRows()[static_cast<std::size_t>(record)].Text.AsString(),
                          record == bounds.lowRecord ? bounds.low : bounds.high);
                // The answer is stated outright and not taken from the general way, so a mistake
                // shared by both ways would show.
                EXPECT_EQ(pass.Passes(record), kind == foBetween) << "record " << record;
                // Sift is asked separately with a list of one record and none kept, so the record
                // has to stay or go on its own answer.
                std::vector<int> one{record};
                pass.Sift(one, -1);
                EXPECT_EQ(one.size(), kind == foBetween ? 1U : 0U) << "record " << record << " sifted";
            }
        }
    }
}

TEST_F(TypedFilter, FilteringKeepsTheRowsTheGeneralWayKeeps)
{
    TcxDataFilterCriteria& filter = dc->Filter();
    filter.BeginUpdate();
    filter.SetOptions({fcoCaseInsensitive});
    filter.AddItem(nullptr, dc->GetItem(c.Text), foLike, Variant("a%"), "");
    filter.AddItem(nullptr, dc->GetItem(c.Integer), foBetween, BetweenValue(Variant(0), Variant(800)), "");
    filter.EndUpdate();
    // Makes sure that the rows built by SetActive below belong to a filter the typed pass can
    // handle.
    ASSERT_TRUE(TcxDataFilterPass(filter).IsTyped());
    // Collected before the filter is switched on, record by record, as the reference for the
    // controller's rows. Record 2, APPLE with 800, lies right on the upper bound.
    std::vector<int> expected;
    for (int r = 0; r < dc->GetRecordCount(); ++r)
        if (filter.DoFilterRecord(r)) expected.push_back(r);
    filter.SetActive(true);
    std::vector<int> rows;
    for (int row = 0; row < dc->GetRowCount(); ++row) rows.push_back(dc->GetRowInfo(row).RecordIndex);
    EXPECT_EQ(rows, expected);
    // Has to come before expected.back(), which is undefined for an empty vector. The last kept
    // record must then stand in the last row, at size - 1.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(dc->GetRowIndexByRecordIndex(expected.back(), false), static_cast<int>(expected.size()) - 1);
    EXPECT_EQ(dc->GetRowIndexByRecordIndex(3, false), -1);  // the empty text
}

TEST_F(TypedFilter, ALongListIsSiftedInItsOrderWithTheKeptRecordInItsPlace)
{
    dc->BeginUpdate();
    // Adds records 21 to 3020. For i = 123 the text is "Ab" with 8 c's, the integer 123 and the
    // float 26 * 0.5 = 13.0, so record 144 meets all three conditions below.
    for (int i = 0; i < 3000; ++i) {
        const int r = dc->AppendRecord();
        // The texts run from 1 to 24 bytes, so they fall on both sides of the 15 bytes a record
        // holds in place.
        dc->SetValue(r, c.Text, Variant((i % 3 == 0 ? "Ab" : "x") + std::string(static_cast<std::size_t>(i % 23), 'c')));
        // Each fifth record keeps its integer unset, so missing values are spread through the long
        // list.
        if (i % 5 != 0) dc->SetValue(r, c.Integer, Variant(i % 1000));
        dc->SetValue(r, c.Float, Variant((i % 97) * 0.5));
    }
    dc->EndUpdate();
    TcxDataFilterCriteria& filter = dc->Filter();
    filter.BeginUpdate();
    filter.SetOptions({fcoCaseInsensitive});
    filter.AddItem(nullptr, dc->GetItem(c.Text), foLike, Variant("ab%"), "");
    filter.AddItem(nullptr, dc->GetItem(c.Integer), foBetween, BetweenValue(Variant(100), Variant(800)), "");
    filter.AddItem(nullptr, dc->GetItem(c.Float), foGreater, Variant(10.0), "");
    filter.EndUpdate();
    const TcxDataFilterPass pass(filter);
    ASSERT_TRUE(pass.IsTyped());
    // Even records upwards, then odd ones downwards.
    std::vector<int> all;
    // The resulting order is neither ascending nor descending, so the order of the sifted list can
    // come from nowhere but the list passed in.
    for (int r = 0; r < dc->GetRecordCount(); r += 2) all.push_back(r);
    for (int r = dc->GetRecordCount() - 1; r >= 0; --r)
        if (r % 2 == 1) all.push_back(r);
    // With 3021 records the kept ones are 2, 3007 and 3. Their texts are "APPLE", one starting
    // with x, and the empty text; none matches ab%, so they appear in the result just because they
    // are kept.
    for (const int kept : {-1, all[1], all[all.size() / 2 + 7], all[all.size() - 2]}) {
        std::vector<int> expected;
        for (const int r : all)
            if (r == kept || filter.DoFilterRecord(r)) expected.push_back(r);
        std::vector<int> sifted = all;
        pass.Sift(sifted, kept);
        EXPECT_EQ(sifted, expected) << "kept " << kept;
        // Keeps the comparison from succeeding on an almost empty result.
        ASSERT_GT(expected.size(), 100u);
    }
}

namespace {

// Reads its integers doubled for the filter: the override must count.
class DoublingController : public TestDataController {
public:
    // Takes the value the base class reads and doubles it if it is an integer; other values, Null
    // among them, go through unchanged. Unlike TruncatingController, this class does not register
    // itself as a plain reader, and the test expects its filter to go the general way.
    Variant GetFilterDataValue(int recordIndex, TcxCustomDataField* field) const override
    {
        const Variant value = TestDataController::GetFilterDataValue(recordIndex, field);
        return value.VarType() == hostlib::varInteger ? Variant(value.AsInteger() * 2) : value;
    }
};

// Compares texts by their first two characters: its PrepareValue must count.
class TruncatingCriteria : public TcxDataFilterCriteria {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TruncatingCriteria, TcxDataFilterCriteria>("TruncatingCriteria");
    }
    // Returns the same class as StaticClass, which is what GetFilterCriteriaClass hands out below
    // and what the test then checks with Is.
    hostlib::TClass ClassType() const override { return StaticClass(); }
    // Texts are cut to two bytes, and values without a text go to the base class. substr(0, 2)
    // also accepts shorter and empty texts. Both "abz" and "abc" become "ab" and so compare equal.
    Variant PrepareValue(const Variant& value) override
    {
        const std::string* text = value.StringValue();
        return text ? Variant(text->substr(0, 2)) : TcxDataFilterCriteria::PrepareValue(value);
    }
};

} // namespace

TEST(TypedFilterOverrides, AControllerThatReadsItsOwnWayKeepsItsValues)
{
    auto dc = hostlib::MakeObject<DoublingController>(static_cast<hostlib::TComponent*>(nullptr));
    const int number = dc->AddColumn(TcxIntegerValueType::Class());
    dc->BeginUpdate();
    for (const int v : {1, 2, 3, 4}) dc->SetValue(dc->AppendRecord(), number, Variant(v));
    dc->EndUpdate();
    TcxDataFilterCriteria& filter = dc->Filter();
    // The filter sees 2, 4, 6 and 8, so the records holding 3 and 4 pass. Read directly, no stored
    // value is above 4 and the list would be empty. The rows still show the stored 3 and 4,
    // because doubling applies to the filter's reading alone.
    filter.AddItem(nullptr, dc->GetItem(number), foGreater, Variant(4), "");
    EXPECT_FALSE(TcxDataFilterPass(filter).IsTyped());
    filter.SetActive(true);
    EXPECT_EQ(RowTexts(*dc, number), (std::vector<std::string>{"3", "4"}));
}

namespace {

// Reads as the library does, with criteria of a class of its own.
class TruncatingController : public TestDataController {
public:
    // Declares this class a plain reader, so that the controller gives no reason to avoid the
    // typed tests and the criteria class is what decides the outcome.
    TruncatingController() { SetPlainValueReadClass(typeid(TruncatingController)); }
    hostlib::TClass GetFilterCriteriaClass() const override { return TruncatingCriteria::StaticClass(); }
};

} // namespace

TEST(TypedFilterOverrides, ACriteriaThatPreparesItsOwnWayKeepsItsValues)
{
    auto dc = hostlib::MakeObject<TruncatingController>(static_cast<hostlib::TComponent*>(nullptr));
    const int name = dc->AddColumn(TcxStringValueType::Class());
    dc->BeginUpdate();
    for (const char* n : {"abc", "xyz", "abd"}) dc->SetValue(dc->AppendRecord(), name, Variant(n));
    dc->EndUpdate();
    TcxDataFilterCriteria& filter = dc->Filter();
    // Confirms that the controller created its filter from the class it names; with the standard
    // criteria the rest of the test would prove nothing.
    ASSERT_TRUE(hostlib::Is<TruncatingCriteria>(&filter));
    // No record holds "abz". An exact comparison would leave no rows, while the cut texts match
    // abc and abd.
    filter.AddItem(nullptr, dc->GetItem(name), foEqual, Variant("abz"), "");
    EXPECT_FALSE(TcxDataFilterPass(filter).IsTyped());
    filter.SetActive(true);
    EXPECT_EQ(RowTexts(*dc, name), (std::vector<std::string>{"abc", "abd"}));
}

TEST_F(TypedFilter, ARecordTheTypedTestsCannotReadLeavesTheListAsItWasWhenTheGeneralWayRaises)
{
    TcxDataFilterCriteria& filter = dc->Filter();
    filter.AddItem(nullptr, dc->GetItem(c.Integer), foGreater, Variant(5), "");
    const TcxDataFilterPass pass(filter);
    ASSERT_TRUE(pass.IsTyped());
    // Record 3 fails, 1 and 2 pass; the last is no record of the storage.
    std::vector<int> records{3, 1, 2, dc->GetRecordCount() + 5};
    const std::vector<int> before = records;
    // Sift must not leave a half-sifted list behind: had it already moved 1 and 2 over the failing
    // 3, the comparison with the copy would show it.
    EXPECT_ANY_THROW(pass.Sift(records, -1));
    EXPECT_EQ(records, before);
    records.pop_back();
    // The same pass is used again after the exception and must still work. Record 3 holds 0 and
    // fails > 5, but stays in first place as the kept record.
    pass.Sift(records, 3);
    EXPECT_EQ(records, (std::vector<int>{3, 1, 2}));  // 3 kept as the edited record
    // Record 0 holds 1 and fails as well. With nothing kept, 3 and 0 both drop out, and 1 and 2,
    // holding 100 and 800, remain in their order.
    records.push_back(0);
    pass.Sift(records, -1);
    EXPECT_EQ(records, (std::vector<int>{1, 2}));
}
