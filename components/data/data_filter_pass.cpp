/*
 * Translates a filter's criteria tree, once, into conditions that test field values directly in
 * the record buffers, and applies them to one record or to a list. The constructor settles the
 * tree; if any item cannot be tested this way, the whole pass falls back to the criteria's own
 * DoFilterRecord. Otherwise a plain AND of conditions is run as a flat row, and other trees are
 * evaluated node by node. Operators, constants, options and the record count are taken over at
 * construction, so the typed tests do not see later changes to them. Settling an item also picks
 * the reader function that later loads and tests its value.
 */
#include "components/data/data_filter_pass.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <typeinfo>

#include "components/data/cxCustomData.h"
#include "components/data/cxDataFilter.h"
#include "components/data/cxDataStorage.h"
#include "components/data/cxLike.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"

using hostlib::Variant;
using Number = TcxDataFilterPass::Number;

namespace {

// Uses nothing but <, so a NaN on either side makes both tests false and gives 0.
template <class T>
int Three(T x, T y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

// The order of two numbers as the variant rules give it (a NaN equals
// everything there).
int CompareNumbers(const Number& a, const Number& b)
{
    // One double is enough to compare both as doubles. Two integers stay in 64 bits, which keeps
    // 9007199254740993 apart from 9007199254740992; as doubles they would be equal.
    if (a.IsDouble || b.IsDouble) return Three(a.AsDouble(), b.AsDouble());
    return Three(a.Integer, b.Integer);
}

// Equality as an IN list tests it: a NaN equals only a NaN.
bool ListEquals(const Number& a, const Number& b)
{
    // Decided before CompareNumbers, which gives 0 for a NaN and would let it match whatever
    // number the list holds.
    const bool nanA = a.IsDouble && std::isnan(a.Float);
    const bool nanB = b.IsDouble && std::isnan(b.Float);
    if (nanA || nanB) return nanA == nanB;
    return CompareNumbers(a, b) == 0;
}

int Sign(int c)
{
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool Ordered(TcxFilterOperatorKind order, int c)
{
    // An order not listed means equality. SettleOperator sets no order for the equal and not-equal
    // operators, and the latter differs only by the Negated flag.
    switch (order) {
    case foLess: return c < 0;
    case foLessEqual: return c <= 0;
    case foGreater: return c > 0;
    case foGreaterEqual: return c >= 0;
    default: return c == 0;
    }
}

bool IsDateOperator(const std::type_info& type)
{
    // Compares exact types, so a class derived from one of these is not recognised and leads to
    // the general way. The type_info objects are compared by value, since their addresses need not
    // be unique.
    static const std::type_info* const types[] = {
        &typeid(TcxFilterYesterdayOperator), &typeid(TcxFilterTodayOperator),     &typeid(TcxFilterTomorrowOperator),
        &typeid(TcxFilterLastWeekOperator),  &typeid(TcxFilterLastMonthOperator), &typeid(TcxFilterLastYearOperator),
        &typeid(TcxFilterThisWeekOperator),  &typeid(TcxFilterThisMonthOperator), &typeid(TcxFilterThisYearOperator),
        &typeid(TcxFilterNextWeekOperator),  &typeid(TcxFilterNextMonthOperator), &typeid(TcxFilterNextYearOperator)};
    return std::any_of(std::begin(types), std::end(types), [&](const std::type_info* t) { return *t == type; });
}

bool IsOrderingOperator(const std::type_info& type, TcxFilterOperatorKind& order)
{
    // Writes order only when it returns true, so SettleOperator can pass the condition's own field
    // and go on to other operators after a false.
    if (type == typeid(TcxFilterLessOperator)) order = foLess;
    else if (type == typeid(TcxFilterLessEqualOperator)) order = foLessEqual;
    else if (type == typeid(TcxFilterGreaterOperator)) order = foGreater;
    else if (type == typeid(TcxFilterGreaterEqualOperator)) order = foGreaterEqual;
    else return false;
    return true;
}

// A constant of a number type as the comparison sees it; false for any
// other type (texts convert with the locale, and may fail).
bool NumberOf(const Variant& value, Number& number)
{
    // Integers keep their 64-bit form, while singles, doubles and dates become doubles. Types left
    // to the default, such as strings, make SettleValue fail and with it the typed pass.
    switch (value.VarType()) {
    case hostlib::varSmallint:
    case hostlib::varInteger:
    case hostlib::varShortInt:
    case hostlib::varByte:
    case hostlib::varWord:
    case hostlib::varLongWord:
    case hostlib::varInt64: number = {false, value.AsInt64(), 0}; return true;
    case hostlib::varSingle:
    case hostlib::varDouble: number = {true, 0, value.AsDouble()}; return true;
    case hostlib::varDate: number = {true, 0, value.AsDate()}; return true;
    default: return false;
    }
}

Number DateNumber(double date)
{
    return {true, 0, date};
}

} // namespace

TcxDataFilterPass::TcxDataFilterPass(TcxDataFilterCriteria& criteria) : criteria_(&criteria)
{
    // A criteria class of its own may prepare or test values its own way.
    if (typeid(criteria) != typeid(TcxDataFilterCriteria) || !criteria.DataController()) return;
    storage_ = &criteria.DataController()->DataStorage();
    // Settling appends to conditions_ as it walks the tree and may fail halfway.
    typed_ = SettleList(criteria.Root(), root_);
    if (!typed_) {
        // Drops what a failed walk has left, so no half-built tree remains beside a false typed_.
        root_ = Node{};
        conditions_.clear();
    }
    // Records added later have indexes at or above this count, and Passes and Sift send them the
    // general way.
    recordCount_ = storage_->RecordCount();
    // An AND list without children is flat as well and lets each record through. The partition
    // below moves conditions, so the indexes held in the nodes no longer fit afterwards; that is
    // harmless only because the flat paths never look at the nodes.
    flat_ = root_.Kind == fboAnd &&
            std::all_of(root_.Children.begin(), root_.Children.end(), [](const Node& child) { return child.Condition >= 0; });
    // In a row of typed tests the order is free: numbers, read in the
    // record's buffer, go before texts, which are read through a pointer.
    if (flat_) std::stable_partition(conditions_.begin(), conditions_.end(), [](const Condition& c) { return !c.IsText; });
}

bool TcxDataFilterPass::Passes(int recordIndex) const
{
    // The range test comes before the buffer is fetched, so a negative or too large index never
    // reaches the storage from here.
    if (!typed_ || recordIndex < 0 || recordIndex >= recordCount_) return criteria_->DoFilterRecord(recordIndex);
    const std::uint8_t* buffer = storage_->OrdinaryRecordBuffer(recordIndex);
    if (!flat_) return Evaluate(root_, buffer);
    // Walks the conditions directly, without the tree, and stops at the first that fails.
    return std::all_of(conditions_.begin(), conditions_.end(),
                       [buffer](const Condition& condition) { return EvaluateCondition(condition, buffer); });
}

// Edits the list in place and keeps the survivors in their order. A record equal to keptRecord
// stays without being tested; one that is not in the list is not added.
void TcxDataFilterPass::Sift(std::vector<int>& records, int keptRecord) const
{
    // Records the typed tests cannot read are asked the general way, which
    // may raise: every answer is had before the list changes. The largest
    // index as unsigned (a negative one is larger than any count) tells,
    // in a loop without a branch per record.
    unsigned largest = 0;
    // As unsigned, -1 becomes the largest value there is, so one comparison covers both ends of
    // the range.
    for (const int r : records) largest = std::max(largest, static_cast<unsigned>(r));
    // An empty list is let in separately: its largest stays 0, which would not be below a record
    // count of 0.
    const bool inRange = records.empty() || largest < static_cast<unsigned>(recordCount_);
    if (!typed_ || !inRange) {
        std::vector<char> keep(records.size());
        // The kept record is recognised first and so never reaches Passes, which could raise for
        // it.
        for (std::size_t i = 0; i < records.size(); ++i) keep[i] = records[i] == keptRecord || Passes(records[i]) ? 1 : 0;
        std::size_t survivors = 0;
        // survivors never runs ahead of i, so no entry is overwritten before it has been read.
        for (std::size_t i = 0; i < records.size(); ++i)
            if (keep[i]) records[survivors++] = records[i];
        records.resize(survivors);
        return;
    }
    std::size_t survivors = 0;
    if (!flat_) {
        for (const int record : records)
            if (record == keptRecord || Evaluate(root_, storage_->OrdinaryRecordBuffer(record))) records[survivors++] = record;
        records.resize(survivors);
        return;
    }
    // The kept record splits the list: what comes before it and what comes
    // after are sifted apart, and it stays between them.
    int* const data = records.data();
    const std::size_t count = records.size();
    // With no kept record, or one that is not in the list, this is count, and the list is sifted
    // in one piece.
    const std::size_t at =
        keptRecord < 0 ? count : static_cast<std::size_t>(std::find(data, data + count, keptRecord) - data);
    if (at == count) {
        records.resize(SiftFlat(data, count));
        return;
    }
    // Example: in 4 7 9 2 5 with 9 kept, the split is at 2. If 7 and 5 pass, before is 1, 9 moves
    // to place 1, after is 1, and 5 is copied from place 3 to place 2, leaving 7 9 5.
    const std::size_t before = SiftFlat(data, at);
    data[before] = keptRecord;
    const std::size_t after = SiftFlat(data + at + 1, count - at - 1);
    // before is at most at, so the survivors move towards the front or stay where they are.
    std::copy(data + at + 1, data + at + 1 + after, data + before + 1);
    records.resize(before + 1 + after);
}

// Packs the survivors at the front of the array and returns their number; what lies behind them is
// left over and must be cut off by the caller.
std::size_t TcxDataFilterPass::SiftFlat(int* records, std::size_t count) const
{
    // Each test sifts what the ones before it left, in a loop of its own
    // with the test inlined; a slice of records at a time, so that the
    // later tests find its buffers still in the cache.
    constexpr std::size_t kSlice = 512;
    const std::uint8_t* const* buffers = storage_->OrdinaryRecordBufferArray();
    std::size_t survivors = 0;
    // For 1200 records the slices hold 512, 512 and 176.
    for (std::size_t first = 0; first < count; first += kSlice) {
        int* const slice = records + first;
        std::size_t left = std::min(kSlice, count - first);
        // The output of one condition is the input of the next, so left can only shrink. Without
        // conditions it stays at the full slice.
        for (const Condition& condition : conditions_)
            left = condition.SiftAll(condition, buffers, slice, left);
        // Closes the gap that earlier slices left: if 100 of the first 512 survived, the second
        // slice's survivors go to place 100 onwards.
        std::copy(slice, slice + left, records + survivors);
        survivors += left;
    }
    return survivors;
}

template <TcxDataFilterPass::Reader Read>
void TcxDataFilterPass::UseReader(Condition& condition)
{
    // Both pointers come from the same template argument, so the reader of a single value and the
    // loop over a list cannot end up testing differently. Set them only through here.
    condition.Read = Read;
    condition.SiftAll = SiftBy<Read>;
}

template <TcxDataFilterPass::Reader Read>
std::size_t TcxDataFilterPass::SiftBy(const Condition& condition, const std::uint8_t* const* buffers, int* records,
                                      std::size_t count)
{
    // Points at the value itself; the byte just before it is the flag that is 0 for Null.
    const int offset = condition.Offset;
    const bool nullResult = condition.NullResult;
    std::size_t survivors = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int record = records[i];
        const std::uint8_t* buffer = buffers[record];
        // A record without a buffer counts as Null, and the null pointer is tested before the flag
        // is read. NullResult is the final answer, so Negated is not applied to it, and a Read
        // function may rely on a value being there.
        const bool passes = buffer == nullptr || buffer[offset - 1] == 0 ? nullResult : Read(condition, buffer + offset);
        // Writes each record and advances only past those that pass, which avoids a
        // hard-to-predict branch. With 5 6 8 where 6 fails, 6 lands in place 1, 8 then overwrites
        // it, and 2 is returned.
        records[survivors] = record;
        survivors += passes ? 1 : 0;
    }
    return survivors;
}

// ---- settling the conditions ---------------------------------------------------

bool TcxDataFilterPass::SettleList(TcxFilterCriteriaItemList& list, Node& node)
{
    node.Kind = list.BoolOperatorKind();
    // Sized once before the loop, so the references to child nodes stay valid while the recursion
    // fills them.
    node.Children.resize(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        TcxCustomFilterCriteriaItem* child = list.Items(i);
        Node& childNode = node.Children[static_cast<std::size_t>(i)];
        // GetIsItemList decides which of the two static casts applies.
        const bool settled = child->GetIsItemList() ? SettleList(*static_cast<TcxFilterCriteriaItemList*>(child), childNode)
                                                    : SettleItem(*static_cast<TcxFilterCriteriaItem*>(child), childNode);
        // One item that cannot be settled ends the walk: typed and general tests are not mixed
        // within a pass.
        if (!settled) return false;
    }
    return true;
}

bool TcxDataFilterPass::SettleItem(TcxFilterCriteriaItem& item, Node& node)
{
    // An item class of its own may read or test values its own way.
    if (typeid(item) != typeid(TcxDataFilterCriteriaItem)) return false;
    TcxCustomDataField* field = static_cast<TcxDataFilterCriteriaItem&>(item).GetField();
    // The value must be readable from the record buffer, so a field whose stored values are not
    // what gets read is refused, as is a missing field.
    if (!field || !criteria_->DataController()->ReadsStoredValues(field)) return false;
    Condition condition;
    condition.Def = field->ValueDef();
    if (!condition.Def->PlaceStored()) return false;
    // Skips the Null flag byte in front of the value; SiftBy looks back at it with Offset - 1.
    condition.Offset = condition.Def->Offset() + 1;
    const TcxValueTypeClass type = condition.Def->PlaceType();
    FieldType fieldType = FieldType::Text;
    // The class must match exactly, because it decides which type is loaded from the buffer.
    // Date-times share the float reader, since both are loaded as doubles.
    if (type == TcxStringValueType::Class()) fieldType = FieldType::Text;
    else if (type == TcxSmallintValueType::Class()) fieldType = FieldType::Smallint;
    else if (type == TcxIntegerValueType::Class()) fieldType = FieldType::Integer;
    else if (type == TcxWordValueType::Class()) fieldType = FieldType::Word;
    else if (type == TcxLargeIntValueType::Class()) fieldType = FieldType::LargeInt;
    else if (type == TcxFloatValueType::Class() || type == TcxDateTimeValueType::Class()) fieldType = FieldType::Float;
    else return false;
    condition.IsText = fieldType == FieldType::Text;
    const TcxFilterCriteriaOptions options = criteria_->Options();
    // Set before SettleOperator is called, which consults the options and wildcards while it takes
    // over the constants.
    condition.UpperCase = options.Contains(fcoCaseInsensitive);
    condition.SoftNull = options.Contains(fcoSoftNull);
    condition.Percent = criteria_->PercentWildcard();
    condition.Underscore = criteria_->UnderscoreWildcard();
    if (!SettleOperator(item, condition)) return false;
    // Comes after SettleOperator, as the choice of reader depends on the kind, the order, the LIKE
    // shape and the numbers settled there.
    SetReader(condition, fieldType);
    // What a Null value gives is asked of the operator once.
    try {
        // The operator itself is asked, with Null prepared as the criteria would prepare it, so
        // the readers need no Null rules of their own.
        condition.NullResult = item.Operator().CompareValues(criteria_->PrepareValue(Variant::Null()), item.PreparedValue(*criteria_));
    } catch (const hostlib::EVariantError&) {
        // Without soft comparison the error must not be swallowed, so the typed pass is given up
        // and the records go the general way. With it, a Null value simply does not pass.
        if (!options.Contains(fcoSoftCompare)) return false;
        condition.NullResult = false;
    }
    // The node stores an index and not a pointer, because conditions_ may move its elements as it
    // grows.
    node.Condition = static_cast<int>(conditions_.size());
    conditions_.push_back(std::move(condition));
    return true;
}

bool TcxDataFilterPass::SettleOperator(TcxFilterCriteriaItem& item, Condition& condition)
{
    TcxFilterOperator& op = item.Operator();
    // Operators are matched by exact type, so one of a derived class falls through to the final
    // false and is tested the general way.
    const std::type_info& type = typeid(op);
    const Variant& prepared = item.PreparedValue(*criteria_);
    const bool text = condition.IsText;
    if (type == typeid(TcxFilterNullOperator) || type == typeid(TcxFilterNotNullOperator)) {
        // A value that is not Null gives false here, which Negated turns into true for the
        // not-null operator; a soft Null text is the exception, handled in TestText.
        condition.Kind = Test::Null;
        condition.Negated = type == typeid(TcxFilterNotNullOperator);
        return true;
    }
    if (type == typeid(TcxFilterEqualOperator) || type == typeid(TcxFilterNotEqualOperator)) {
        condition.Negated = type == typeid(TcxFilterNotEqualOperator);
        // Kind and Order keep the values a new Condition has, and the not-equal operator is told
        // apart by Negated alone.
        return !prepared.IsArray() && SettleValue(prepared, condition);
    }
    if (IsOrderingOperator(type, condition.Order)) {
        // Texts ignoring case would need their upper case made to order them.
        return !(text && condition.UpperCase) && SettleValue(prepared, condition);
    }
    if (type == typeid(TcxFilterLikeOperator) || type == typeid(TcxFilterNotLikeOperator)) {
        condition.Kind = Test::Like;
        condition.Negated = type == typeid(TcxFilterNotLikeOperator);
        const std::string* pattern = prepared.StringValue();
        // LIKE on a number field would need the number's text, and a constant that is no string
        // has no pattern, so both are left to the general way.
        if (!text || !pattern) return false;
        // The pattern's shape, settled once as LikeStrUpperCase settles it
        // per call; LikeStr matches those shapes the same way.
        const char wildcards[] = {condition.Percent, condition.Underscore};
        // With % as the wildcard, 'abc' has none and becomes Equals; 'abc%' has it at 3, the last
        // place, and becomes the prefix 'abc'; 'a%c' is kept whole for the matcher. A lone '%' is
        // the empty prefix, which fits any text.
        const std::size_t wildcard = pattern->find_first_of(std::string_view(wildcards, 2));
        if (wildcard == std::string::npos) {
            condition.Shape = LikeShape::Equals;
            condition.Texts.push_back(*pattern);
        } else if (wildcard + 1 == pattern->size() && (*pattern)[wildcard] == condition.Percent) {
            condition.Shape = LikeShape::Prefix;
            condition.Texts.push_back(pattern->substr(0, wildcard));
        } else {
            condition.Texts.push_back(*pattern);
        }
        return true;
    }
    if (type == typeid(TcxFilterBetweenOperator) || type == typeid(TcxFilterNotBetweenOperator)) {
        condition.Kind = Test::Between;
        condition.Negated = type == typeid(TcxFilterNotBetweenOperator);
        // The tests read the two bounds by index without a check of their own, so a shorter array
        // is refused here; further elements are ignored.
        if ((text && condition.UpperCase) || !prepared.IsArray() || prepared.ArrayItems().size() < 2) return false;
        // The && settles element 0 before element 1, so the lower bound is stored first.
        return SettleValue(prepared.ArrayItems()[0], condition) && SettleValue(prepared.ArrayItems()[1], condition);
    }
    if (type == typeid(TcxFilterInListOperator) || type == typeid(TcxFilterNotInListOperator)) {
        condition.Kind = Test::InList;
        condition.Negated = type == typeid(TcxFilterNotInListOperator);
        // A single value counts as a list of one. An empty list settles too: nothing is found in
        // it, so IN fails and NOT IN passes for values that are not Null.
        if (!prepared.IsArray()) return SettleValue(prepared, condition);
        return std::all_of(prepared.ArrayItems().begin(), prepared.ArrayItems().end(),
                           [&](const Variant& element) { return SettleValue(element, condition); });
    }
    if (IsDateOperator(type) && !text) {
        condition.Kind = Test::DateRange;
        const auto& dates = static_cast<const TcxFilterDateOperator&>(op);
        // The two dates form a half-open range: the tests accept Date1 itself but not Date2. Being
        // doubles, they make an integer field take the mixed comparison in ReadNumber.
        condition.Numbers = {DateNumber(dates.Date1), DateNumber(dates.Date2)};
        return true;
    }
    return false;
}

bool TcxDataFilterPass::SettleValue(const Variant& value, Condition& condition)
{
    if (!condition.IsText) {
        Number number;
        // The constant is not converted: one that is no number, such as a text against an integer
        // field, ends the typed pass.
        if (!NumberOf(value, number)) return false;
        condition.Numbers.push_back(number);
        return true;
    }
    // Likewise, a number against a text field has no string to take over and is left to the
    // general way.
    const std::string* text = value.StringValue();
    if (!text) return false;
    // Ignoring case, a record's upper case is compared with the prepared
    // text by comparing both upper cases: the same only where the prepared
    // text is its own upper case.
    if (condition.UpperCase && hostlib::AnsiUpperCase(*text) != *text) return false;
    condition.Texts.push_back(*text);
    return true;
}

// ---- evaluating --------------------------------------------------------------

bool TcxDataFilterPass::Evaluate(const Node& node, const std::uint8_t* buffer) const
{
    // A node with a condition is a leaf; the others combine their children by Kind.
    if (node.Condition >= 0) return EvaluateCondition(conditions_[static_cast<std::size_t>(node.Condition)], buffer);
    // The general way tests every condition; typed tests have no effects,
    // so the rest is skipped once the result cannot change.
    switch (node.Kind) {
    case fboAnd:
        for (const Node& child : node.Children)
            if (!Evaluate(child, buffer)) return false;
        return true;
    case fboOr:
        for (const Node& child : node.Children)
            if (Evaluate(child, buffer)) return true;
        // Reached when no child passed. An empty list still passes, as it does under the other
        // three kinds.
        return node.Children.empty();
    case fboNotAnd:
        for (const Node& child : node.Children)
            if (!Evaluate(child, buffer)) return true;
        // Reached when each child passed, which makes the negated AND false, unless there were no
        // children at all.
        return node.Children.empty();
    // The remaining kind is the negated OR: a single child that passes is enough to reject the
    // record.
    default:
        for (const Node& child : node.Children)
            if (Evaluate(child, buffer)) return false;
        return true;
    }
}

bool TcxDataFilterPass::ReadText(const Condition& condition, const std::uint8_t* place)
{
    // A text place has an unassigned state besides the Null flag and is answered as Null.
    // NullResult is returned as it is, while the outcome of TestText still has to be negated.
    if (!cx_string_place::IsAssigned(place)) return condition.NullResult;
    return TestText(condition, cx_string_place::View(place)) != condition.Negated;
}

template <class T, TcxDataFilterPass::Test K>
bool TcxDataFilterPass::ReadNumber(const Condition& condition, const std::uint8_t* place)
{
    // Integer fields of the four widths are widened to the same 64-bit member, so CompareNumbers
    // sees no difference between them.
    Number value;
    if constexpr (std::is_floating_point_v<T>)
        value = {true, 0, cx_place::Load<T>(place)};
    else
        value.Integer = cx_place::Load<T>(place);
    // SettleOperator guarantees one number for an order and two for a range. For a value of 20 and
    // bounds 10 and 20, Between gives true and DateRange false, as only the latter leaves out its
    // upper bound.
    const std::vector<Number>& numbers = condition.Numbers;
    bool result = false;
    if constexpr (K == Test::Order)
        result = Ordered(condition.Order, CompareNumbers(value, numbers[0]));
    else if constexpr (K == Test::Between)
        result = CompareNumbers(numbers[0], value) <= 0 && CompareNumbers(value, numbers[1]) <= 0;
    else if constexpr (K == Test::InList)
        result = std::any_of(numbers.begin(), numbers.end(), [&](const Number& item) { return ListEquals(value, item); });
    else if constexpr (K == Test::DateRange)
        result = CompareNumbers(numbers[0], value) <= 0 && CompareNumbers(value, numbers[1]) < 0;
    // A number that is not Null is never null, not even a soft one.
    return result != condition.Negated;
}

template <class T, TcxDataFilterPass::Test K, TcxFilterOperatorKind O>
bool TcxDataFilterPass::ReadUniform(const Condition& condition, const std::uint8_t* place)
{
    // Gives the answers ReadNumber would give, but with the order fixed at compile time and the
    // bounds taken from plain arrays, without asking each number for its kind.
    const auto test = [](auto value, const auto* bounds) {
        if constexpr (K == Test::Order)
            return Ordered(O, Three(value, bounds[0]));
        // Both bounds are tested, without a branch on the first.
        else if constexpr (K == Test::Between)
            return (Three(bounds[0], value) <= 0) & (Three(value, bounds[1]) <= 0);
        else
            return (Three(bounds[0], value) <= 0) & (Three(value, bounds[1]) < 0);
    };
    bool result = false;
    // A float field uses the double form of the bounds even when the constants were integers; an
    // integer field gets here only with integer bounds.
    if constexpr (std::is_floating_point_v<T>)
        result = test(static_cast<double>(cx_place::Load<T>(place)), condition.Floats);
    else
        result = test(static_cast<std::int64_t>(cx_place::Load<T>(place)), condition.Integers);
    return result != condition.Negated;
}

void TcxDataFilterPass::SetReader(Condition& condition, FieldType type)
{
    // The argument is a null pointer that merely carries the field's type into the lambda; it is
    // never dereferenced.
    const auto use = [&condition](auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        // Bounds all of the record's kind, or a float field, compare one way.
        const bool ranged = condition.Kind == Test::Order || condition.Kind == Test::Between || condition.Kind == Test::DateRange;
        // An integer field with a bound of 2.5 is not uniform: the integer copy of that bound is
        // 0, so the test has to stay with ReadNumber, which compares as doubles.
        const bool uniform = std::is_floating_point_v<T> || std::none_of(condition.Numbers.begin(), condition.Numbers.end(),
                                                                          [](const Number& n) { return n.IsDouble; });
        if (ranged && uniform) {
            // An order test has one number and a range two; both forms are stored, and ReadUniform
            // picks the one for its type.
            for (std::size_t i = 0; i < condition.Numbers.size() && i < 2; ++i) {
                condition.Integers[i] = condition.Numbers[i].Integer;
                condition.Floats[i] = condition.Numbers[i].AsDouble();
            }
            if (condition.Kind == Test::Between) return UseReader<ReadUniform<T, Test::Between>>(condition);
            if (condition.Kind == Test::DateRange) return UseReader<ReadUniform<T, Test::DateRange>>(condition);
            switch (condition.Order) {
            case foLess: return UseReader<ReadUniform<T, Test::Order, foLess>>(condition);
            case foLessEqual: return UseReader<ReadUniform<T, Test::Order, foLessEqual>>(condition);
            case foGreater: return UseReader<ReadUniform<T, Test::Order, foGreater>>(condition);
            case foGreaterEqual: return UseReader<ReadUniform<T, Test::Order, foGreaterEqual>>(condition);
            default: return UseReader<ReadUniform<T, Test::Order, foEqual>>(condition);
            }
        }
        // Left for this switch are lists, Null tests and ranges that mix integers with doubles.
        // LIKE does not occur here, as SettleOperator refuses it for number fields.
        switch (condition.Kind) {
        case Test::Order: UseReader<ReadNumber<T, Test::Order>>(condition); break;
        case Test::Between: UseReader<ReadNumber<T, Test::Between>>(condition); break;
        case Test::InList: UseReader<ReadNumber<T, Test::InList>>(condition); break;
        case Test::DateRange: UseReader<ReadNumber<T, Test::DateRange>>(condition); break;
        default: UseReader<ReadNumber<T, Test::Null>>(condition); break;
        }
    };
    switch (type) {
    case FieldType::Text:
        // The usual LIKE 'text%' ignoring case goes straight to its test.
        if (condition.Kind == Test::Like && condition.Shape == LikeShape::Prefix && condition.UpperCase)
            UseReader<ReadUpperCasePrefix>(condition);
        else
            UseReader<ReadText>(condition);
        return;
    case FieldType::Smallint: return use(static_cast<std::int16_t*>(nullptr));
    case FieldType::Integer: return use(static_cast<std::int32_t*>(nullptr));
    case FieldType::Word: return use(static_cast<std::uint16_t*>(nullptr));
    case FieldType::LargeInt: return use(static_cast<std::int64_t*>(nullptr));
    default: return use(static_cast<double*>(nullptr));
    }
}

inline bool TcxDataFilterPass::ReadUpperCasePrefix(const Condition& condition, const std::uint8_t* place)
{
    // Has to give the same answer as ReadText for this shape, including the unassigned case; it
    // merely skips the switches in TestText and TestLike.
    if (!cx_string_place::IsAssigned(place)) return condition.NullResult;
    return hostlib::AnsiUpperCaseStartsWith(cx_string_place::View(place), condition.Texts[0]) != condition.Negated;
}

bool TcxDataFilterPass::TestText(const Condition& condition, std::string_view text)
{
    const std::vector<std::string>& texts = condition.Texts;
    switch (condition.Kind) {
    case Test::Order:
        // Ignoring case, only equality arrives here, since SettleOperator turns down the ordering
        // operators, so Order need not be looked at.
        if (condition.UpperCase) return hostlib::AnsiUpperCaseEquals(text, texts[0]);
        return Ordered(condition.Order, Sign(hostlib::CompareStr(text, texts[0])));
    case Test::Like: return TestLike(condition, text);
    // Both ends belong to the range. The case option plays no part, because a BETWEEN on texts
    // that ignores case is never settled.
    case Test::Between: return hostlib::CompareStr(texts[0], text) <= 0 && hostlib::CompareStr(text, texts[1]) <= 0;
    case Test::InList:
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& item) {
            return condition.UpperCase ? hostlib::AnsiUpperCaseEquals(text, item) : text == item;
        });
    // An empty text counts as Null only under the soft Null option. ReadText then negates the
    // result, so the not-null operator rejects the empty text.
    case Test::Null: return condition.SoftNull && text.empty();
    default: return false;
    }
}

bool TcxDataFilterPass::TestLike(const Condition& condition, std::string_view text)
{
    // For the prefix shape this is the pattern without its final percent, otherwise the whole
    // pattern.
    const std::string& pattern = condition.Texts[0];
    switch (condition.Shape) {
    case LikeShape::Equals: return condition.UpperCase ? hostlib::AnsiUpperCaseEquals(text, pattern) : text == pattern;
    case LikeShape::Prefix:
        // A text shorter than the prefix needs no length check: substr then returns the whole
        // text, and 'ab' does not equal 'abc'.
        return condition.UpperCase ? hostlib::AnsiUpperCaseStartsWith(text, pattern) : text.substr(0, pattern.size()) == pattern;
    default:
        return condition.UpperCase ? LikeStrUpperCase(text, pattern, condition.Percent, condition.Underscore)
                                   : LikeStr(text, pattern, condition.Percent, condition.Underscore);
    }
}
