/*
 * Holds a tree of conditions, tests records against it, and turns it into filter text, a caption
 * or a stream. Each group joins its children by one boolean kind; each condition owns an operator
 * object picked from its kind and from whether its value counts as null. Edits travel up the
 * parents to the criteria, which runs Prepare and then OnChanged once no update lock is held; date
 * operators get their range from that Prepare. Record values and condition values pass through the
 * same PrepareValue before they are compared. The value list at the end orders its entries by
 * prepared value or by display text.
 */
#include "components/data/cxFilter.h"

#include <typeinfo>
#include <algorithm>

#include "components/data/cxDataConsts.h"
#include "components/data/cxDataUtils.h"
#include "components/data/cxFilterConsts.h"
#include "components/data/cxLike.h"
#include "components/data/cxVariants.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/core/update_scope.h"

using hostlib::Variant;

namespace {

// Bounds the recursion of ReadItem, so a stream of endlessly nested groups ends in a read error
// rather than an exhausted stack.
constexpr int kMaxNesting = 1000;

std::string NotWrapped(const std::string& text)
{
    return "NOT (" + text + ")";
}

// A value's elements from the lower to the upper bound; a value that is no
// array is its own single element.
std::vector<Variant> Elements(const Variant& value)
{
    if (!value.IsArray()) return {value};
    return value.ArrayItems();
}

// A String or OleStr in place, anything else as its text in holder.
std::string_view TextOf(const Variant& value, std::string& holder)
{
    // The returned view points into value or into holder, so both must outlive it. That is why
    // callers declare the holder outside the call.
    if (const std::string* text = value.StringValue()) return *text;
    holder = hostlib::VarToStr(value);
    return holder;
}

std::string Trim(const std::string& text)
{
    // Strips spaces alone; tabs and line ends stay. A text of nothing but spaces becomes empty.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void ReadError()
{
    throw hostlib::EReadError(cxSDataString(cxSDataReadError));
}

template <class T>
int Three(T x, T y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

// The shared ordering (Null first), raising the variant error of values
// that cannot be compared, so that soft compare can turn it into a failed
// condition.
int Compare(const Variant& a, const Variant& b)
{
    // Arrays go to VarCompare, since the comparisons below are for single values.
    if (a.IsArray() || b.IsArray()) return VarCompare(a, b);
    // Two Integers or two Doubles order as their numbers, as the Variant
    // rules have them, without the rules' conversions.
    if (a.VarType() == b.VarType() && a.VarType() == hostlib::varInteger) return Three(a.AsInteger(), b.AsInteger());
    if (a.VarType() == b.VarType() && a.VarType() == hostlib::varDouble) return Three(a.AsDouble(), b.AsDouble());
    if (!a.IsNull() && !b.IsNull()) {
        // One comparison where neither is Null, with the same rules.
        const hostlib::TVariantRelationship r = hostlib::VarCompareValue(a, b);
        return r == hostlib::vrLessThan ? -1 : (r == hostlib::vrGreaterThan ? 1 : 0);
    }
    // At least one side is Null from here on. Two Nulls are equal; otherwise the Null one sorts
    // first.
    if (a == b) return 0;
    return a < b ? -1 : 1;
}

} // namespace

std::function<hostlib::TDateTime()>& cxFilterTodayFunc()
{
    // Returned by reference, so a caller can replace the clock for the whole program. Date
    // operators read it in Prepare, so a new function has no effect on ranges that are already
    // computed.
    static std::function<hostlib::TDateTime()> today = [] { return hostlib::Date(); };
    return today;
}

std::string FilterValueText(const Variant& value)
{
    if (value.IsNull()) return cxSFilterString(cxSFilterBlankCaption);
    return hostlib::VarToStr(value);
}

// Cuts the next ';'-separated part out of text and moves the 1-based position past it. For "a; b"
// (4 characters) the first call returns "a" and sets position to 3, the second returns "b" and
// sets it to 5. A position beyond the size means the text is used up, which is how callers end
// their loops.
std::string ExtractFilterDisplayValue(const std::string& text, int& position)
{
    const std::size_t start = static_cast<std::size_t>(std::max(position, 1) - 1);
    // At or past the end the part is empty and position settles at size + 1, so further calls keep
    // giving empty parts.
    if (start >= text.size()) {
        position = static_cast<int>(text.size()) + 1;
        return std::string();
    }
    const std::size_t end = text.find(';', start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The separator's 0-based index plus 2 is the 1-based place just after it. With "a;" that is
    // 3, already past the end, so a trailing ';' adds no further part to a loop over the text.
    position = end == std::string::npos ? static_cast<int>(text.size()) + 1 : static_cast<int>(end) + 2;
    return Trim(part);
}

std::string VarBetweenArrayToStr(const Variant& value)
{
    const std::vector<Variant> items = Elements(value);
    // A value with a single element gets Null as its second bound, which FilterValueText shows as
    // the blank caption.
    const Variant second = items.size() > 1 ? items[1] : Variant::Null();
    return FilterValueText(items.front()) + " " + cxSFilterString(cxSFilterAndCaption) + " " + FilterValueText(second);
}

std::string VarListArrayToStr(const Variant& value)
{
    std::string text = "(";
    const std::vector<Variant> items = Elements(value);
    // The elements 1 and 2 give "(1, 2)", and an array without elements gives "()".
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + FilterValueText(items[i]);
    return text + ")";
}

// ---- class information -------------------------------------------------------

hostlib::TClass TcxFilterOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterOperator, hostlib::TObject>("TcxFilterOperator");
}
hostlib::TClass TcxFilterEqualOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterEqualOperator, TcxFilterOperator>("TcxFilterEqualOperator");
}
hostlib::TClass TcxFilterNotEqualOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterNotEqualOperator, TcxFilterEqualOperator>("TcxFilterNotEqualOperator");
}
hostlib::TClass TcxFilterLikeOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterLikeOperator, TcxFilterOperator>("TcxFilterLikeOperator");
}
hostlib::TClass TcxFilterNotLikeOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterNotLikeOperator, TcxFilterLikeOperator>("TcxFilterNotLikeOperator");
}
hostlib::TClass TcxFilterBetweenOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterBetweenOperator, TcxFilterOperator>("TcxFilterBetweenOperator");
}
hostlib::TClass TcxFilterNotBetweenOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterNotBetweenOperator, TcxFilterBetweenOperator>("TcxFilterNotBetweenOperator");
}
hostlib::TClass TcxFilterInListOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterInListOperator, TcxFilterOperator>("TcxFilterInListOperator");
}
hostlib::TClass TcxFilterNotInListOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterNotInListOperator, TcxFilterInListOperator>("TcxFilterNotInListOperator");
}
hostlib::TClass TcxFilterNullOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterNullOperator, TcxFilterEqualOperator>("TcxFilterNullOperator");
}
// Deriving from the null operator matters beyond shared code: the Is test in
// TcxFilterCriteriaItem::Construct matches both classes, so both get the blank caption.
hostlib::TClass TcxFilterNotNullOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterNotNullOperator, TcxFilterNullOperator>("TcxFilterNotNullOperator");
}
hostlib::TClass TcxFilterDateOperator::StaticClass()
{
    return hostlib::DefineClass<TcxFilterDateOperator, TcxFilterOperator>("TcxFilterDateOperator");
}
hostlib::TClass TcxCustomFilterCriteriaItem::StaticClass()
{
    return hostlib::DefineClass<TcxCustomFilterCriteriaItem, hostlib::TObject>("TcxCustomFilterCriteriaItem");
}
hostlib::TClass TcxFilterCriteriaItemList::StaticClass()
{
    return hostlib::DefineClass<TcxFilterCriteriaItemList, TcxCustomFilterCriteriaItem>("TcxFilterCriteriaItemList");
}
hostlib::TClass TcxFilterCriteriaItem::StaticClass()
{
    return hostlib::DefineClass<TcxFilterCriteriaItem, TcxCustomFilterCriteriaItem>("TcxFilterCriteriaItem");
}
const hostlib::TEnumInfo& EnumTypeInfo(TcxFilterCriteriaOption*)
{
    static const hostlib::TEnumInfo info{
        "TcxFilterCriteriaOption", {"fcoCaseInsensitive", "fcoShowOperatorDescription", "fcoSoftNull", "fcoSoftCompare"}, 0};
    return info;
}

hostlib::TClass TcxFilterCriteria::StaticClass()
{
    return hostlib::DefineClass<TcxFilterCriteria, hostlib::TPersistent>(
        "TcxFilterCriteria", [](hostlib::ClassBuilder<TcxFilterCriteria>& c) {
            // The defaults given here for Options and the two wildcards are the values
            // RestoreDefaults sets, so the two places have to change together.
            c.Property("MaxValueListCount", &TcxFilterCriteria::MaxValueListCount, &TcxFilterCriteria::SetMaxValueListCount)
                .Default(0);
            c.Property("Options", &TcxFilterCriteria::Options, &TcxFilterCriteria::SetOptions).Default(TcxFilterCriteriaOptions{});
            c.Property("PercentWildcard", &TcxFilterCriteria::PercentWildcard, &TcxFilterCriteria::SetPercentWildcard).Default('%');
            c.Property("UnderscoreWildcard", &TcxFilterCriteria::UnderscoreWildcard, &TcxFilterCriteria::SetUnderscoreWildcard)
                .Default('_');
            c.EventProperty("OnChanged", &TcxFilterCriteria::OnChanged);
        });
}

// Gives the criteria, which is no component itself, a component to stand under in a form resource.
// SaveToStream and LoadFromStream build one for the length of the call, and the property name
// "Filter" is the one LoadFromStream passes to the reader.
hostlib::TClass TFilterWrapper::StaticClass()
{
    return hostlib::DefineClass<TFilterWrapper, hostlib::TComponent>(
        "TFilterWrapper", [](hostlib::ClassBuilder<TFilterWrapper>& c) { c.Property("Filter", &TFilterWrapper::Filter); });
}

template <TcxFilterOperatorKind K, const char* const* Name>
hostlib::TClass TcxFilterDateOperatorOf<K, Name>::StaticClass()
{
    // Name points to a pointer variable because a string literal cannot be a template argument. It
    // is followed here to get the class name.
    return hostlib::DefineClass<TcxFilterDateOperatorOf<K, Name>, TcxFilterDateOperator>(*Name);
}

// Maps a kind to its operator class without looking at the value. The two null operators have no
// kind of their own; TcxFilterCriteriaItem::GetFilterOperatorClass chooses them before it falls
// back to this table.
TcxFilterOperatorClass GetFilterOperatorClassByKind(TcxFilterOperatorKind kind)
{
    switch (kind) {
    case foEqual: return TcxFilterEqualOperator::StaticClass();
    case foNotEqual: return TcxFilterNotEqualOperator::StaticClass();
    case foLess: return TcxFilterLessOperator::StaticClass();
    case foLessEqual: return TcxFilterLessEqualOperator::StaticClass();
    case foGreater: return TcxFilterGreaterOperator::StaticClass();
    case foGreaterEqual: return TcxFilterGreaterEqualOperator::StaticClass();
    case foLike: return TcxFilterLikeOperator::StaticClass();
    case foNotLike: return TcxFilterNotLikeOperator::StaticClass();
    case foBetween: return TcxFilterBetweenOperator::StaticClass();
    case foNotBetween: return TcxFilterNotBetweenOperator::StaticClass();
    case foInList: return TcxFilterInListOperator::StaticClass();
    case foNotInList: return TcxFilterNotInListOperator::StaticClass();
    case foYesterday: return TcxFilterYesterdayOperator::StaticClass();
    case foToday: return TcxFilterTodayOperator::StaticClass();
    case foTomorrow: return TcxFilterTomorrowOperator::StaticClass();
    case foLastWeek: return TcxFilterLastWeekOperator::StaticClass();
    case foLastMonth: return TcxFilterLastMonthOperator::StaticClass();
    case foLastYear: return TcxFilterLastYearOperator::StaticClass();
    case foThisWeek: return TcxFilterThisWeekOperator::StaticClass();
    case foThisMonth: return TcxFilterThisMonthOperator::StaticClass();
    case foThisYear: return TcxFilterThisYearOperator::StaticClass();
    case foNextWeek: return TcxFilterNextWeekOperator::StaticClass();
    case foNextMonth: return TcxFilterNextMonthOperator::StaticClass();
    case foNextYear: return TcxFilterNextYearOperator::StaticClass();
    }
    // A kind outside the list is treated as equality.
    return TcxFilterEqualOperator::StaticClass();
}

// ---- TcxFilterOperator -------------------------------------------------------

TcxFilterCriteria* TcxFilterOperator::Criteria() const
{
    // Null when the operator has no item, or when its item is not yet in a criteria's tree.
    return item_ ? item_->GetCriteria() : nullptr;
}

std::string TcxFilterOperator::FieldName() const
{
    return item_->GetFieldName();
}

std::string TcxFilterOperator::GetExpressionFilterText(const Variant& value)
{
    return GetExpressionValue(value);
}

// Filter text goes to a data set: apostrophes are doubled so a value
// cannot end its string, and numbers use '.' whatever the locale.
std::string TcxFilterOperator::GetExpressionValue(const Variant& value)
{
    std::string text;
    // An operator that builds its own text, such as "low AND high", does so in this hook and
    // returns true. It calls back into GetExpressionValue for each element, and those calls get
    // false here and are formatted by type.
    if (!PrepareExpressionValue(value, text)) {
        TcxFilterCriteria* criteria = Criteria();
        const hostlib::TVarType type = value.VarType();
        if (value.IsNull()) {
            text = "NULL";
        } else if (type == hostlib::varDate) {
            text = "'" + criteria->ConvertDateToStr(value) + "'";
        } else if (hostlib::VarIsStr(value)) {
            // O'Brien becomes 'O''Brien'.
            std::string quoted;
            for (const char c : value.AsString()) quoted += c == '\'' ? std::string("''") : std::string(1, c);
            text = "'" + quoted + "'";
        } else if (type == hostlib::varBoolean) {
            text = criteria->ConvertBoolToStr(value);
        } else if (hostlib::VarIsFloat(value)) {
            // Works on a copy of the format settings, so the locale used elsewhere keeps its own
            // separators.
            hostlib::TFormatSettings fs = hostlib::FormatSettings();
            fs.DecimalSeparator = '.';
            fs.ThousandSeparator = ',';
            text = type == hostlib::varCurrency ? hostlib::CurrToStr(value.AsCurrency(), fs) : hostlib::FloatToStr(value.AsDouble(), fs);
        } else {
            text = hostlib::VarToStr(value);
        }
    }
    // The criteria gets the last word on the text. For a list this runs once for each element and
    // then once more for the joined text with the whole array as value.
    if (TcxFilterCriteria* criteria = Criteria()) criteria->FormatFilterTextValue(item_, value, text);
    return text;
}

void TcxFilterOperator::PrepareDisplayValue(std::string&) {}

// False means that no text was made and GetExpressionValue has to format the value by its type.
bool TcxFilterOperator::PrepareExpressionValue(const Variant&, std::string&)
{
    return false;
}

// ---- equal and the orderings -------------------------------------------------

bool TcxFilterEqualOperator::CompareValues(const Variant& recordValue, const Variant& value)
{
    return Compare(recordValue, value) == 0;
}

std::string TcxFilterEqualOperator::DisplayText()
{
    return cxSFilterString(cxSFilterOperatorEqual);
}

// An array cannot follow a single "=", so such a condition is written whole by
// GetExpressionFilterText.
bool TcxFilterEqualOperator::IsExpression()
{
    return CriteriaItem()->Value().IsArray();
}

std::string TcxFilterEqualOperator::GetExpressionFilterText(const Variant& value)
{
    // A condition over several key fields: "f1;f2" against [v1, v2].
    const std::string names = FieldName();
    // Carries the place in the name list from one pass to the next, which pairs each value with
    // its field. Names "Id;Line" against [7, 2] give "(Id = 7) AND (Line = 2)".
    int position = 1;
    std::string text;
    const std::vector<Variant> items = Elements(value);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text += " AND ";
        text += "(" + ExtractFilterDisplayValue(names, position) + " = " + GetExpressionValue(items[i]) + ")";
    }
    return text;
}

bool TcxFilterNotEqualOperator::CompareValues(const Variant& recordValue, const Variant& value)
{
    return !TcxFilterEqualOperator::CompareValues(recordValue, value);
}

std::string TcxFilterNotEqualOperator::DisplayText()
{
    return cxSFilterString(cxSFilterOperatorNotEqual);
}

std::string TcxFilterNotEqualOperator::GetExpressionFilterText(const Variant& value)
{
    // Negates the joined text as one: "NOT ((Id = 7) AND (Line = 2))", which holds when at least
    // one field differs.
    return NotWrapped(TcxFilterEqualOperator::GetExpressionFilterText(value));
}

template <TcxFilterOperatorKind K, const char* const* Name>
hostlib::TClass TcxFilterOrderingOperatorOf<K, Name>::StaticClass()
{
    return hostlib::DefineClass<TcxFilterOrderingOperatorOf<K, Name>, TcxFilterOperator>(*Name);
}

template <TcxFilterOperatorKind K, const char* const* Name>
bool TcxFilterOrderingOperatorOf<K, Name>::CompareValues(const Variant& recordValue, const Variant& value)
{
    // Null sorts first, so a Null record value counts as less than 5 and passes "<" and "<=" but
    // fails ">" and ">=".
    const int c = Compare(recordValue, value);
    switch (K) {
    case foLess: return c < 0;
    case foLessEqual: return c <= 0;
    case foGreater: return c > 0;
    default: return c >= 0;
    }
}

template <TcxFilterOperatorKind K, const char* const* Name>
std::string TcxFilterOrderingOperatorOf<K, Name>::DisplayText()
{
    static const hostlib::TResourceString* const words[] = {&cxSFilterOperatorLess, &cxSFilterOperatorLessEqual,
                                                             &cxSFilterOperatorGreater, &cxSFilterOperatorGreaterEqual};
    // The table is indexed by distance from foLess, so its order must follow the four ordering
    // kinds, which have to stay consecutive. FilterText relies on the same order.
    return cxSFilterString(*words[K - foLess]);
}

template <TcxFilterOperatorKind K, const char* const* Name>
std::string TcxFilterOrderingOperatorOf<K, Name>::FilterText()
{
    static const char* const keywords[] = {"<", "<=", ">", ">="};
    return keywords[K - foLess];
}

// The member bodies of this template are in a source file, so the four uses are instantiated here
// for other sources to link against.
template class TcxFilterOrderingOperatorOf<foLess, &cx_filter_names::Less>;
template class TcxFilterOrderingOperatorOf<foLessEqual, &cx_filter_names::LessEqual>;
template class TcxFilterOrderingOperatorOf<foGreater, &cx_filter_names::Greater>;
template class TcxFilterOrderingOperatorOf<foGreaterEqual, &cx_filter_names::GreaterEqual>;

// ---- like --------------------------------------------------------------------

bool TcxFilterLikeOperator::CompareValues(const Variant& recordValue, const Variant& value)
{
    TcxFilterCriteria* criteria = Criteria();
    // Texts are read in place; other values go through their text.
    std::string textHolder;
    std::string patternHolder;
    // The record value is the text and the condition's value is the pattern. The wildcards are
    // read from the criteria at each comparison, so a changed wildcard needs no new operator.
    return LikeStr(TextOf(recordValue, textHolder), TextOf(value, patternHolder), criteria->PercentWildcard(),
                   criteria->UnderscoreWildcard());
}

// Classifies the pattern for the word tables in the two DisplayText methods: 0 is plain like, 1
// begins with, 2 ends with, 3 contains. Both tables must keep that order.
int TcxFilterLikeOperator::PatternKind() const
{
    // A local copy of the value's text is handed over, which leaves the condition's value as it
    // is.
    std::string pattern = hostlib::VarToStr(CriteriaItem()->Value());
    return LikeOperatorByPattern(pattern, Criteria()->PercentWildcard());
}

std::string TcxFilterLikeOperator::DisplayText()
{
    static const hostlib::TResourceString* const words[] = {&cxSFilterOperatorLike, &cxSFilterOperatorBeginsWith,
                                                             &cxSFilterOperatorEndsWith, &cxSFilterOperatorContains};
    return cxSFilterString(*words[PatternKind()]);
}

void TcxFilterLikeOperator::PrepareDisplayValue(std::string& text)
{
    // When the operator is shown in words such as "begins with", the pattern's wildcards would say
    // the same thing twice. Here the call is made for what it does to text, and its result is not
    // needed.
    if (Criteria()->Options().Contains(fcoShowOperatorDescription)) LikeOperatorByPattern(text, Criteria()->PercentWildcard());
}

bool TcxFilterNotLikeOperator::CompareValues(const Variant& recordValue, const Variant& value)
{
    return !TcxFilterLikeOperator::CompareValues(recordValue, value);
}

std::string TcxFilterNotLikeOperator::DisplayText()
{
    static const hostlib::TResourceString* const words[] = {&cxSFilterOperatorNotLike, &cxSFilterOperatorDoesNotBeginWith,
                                                             &cxSFilterOperatorDoesNotEndWith, &cxSFilterOperatorDoesNotContain};
    return cxSFilterString(*words[PatternKind()]);
}

// ---- between -----------------------------------------------------------------

bool TcxFilterBetweenOperator::CompareValues(const Variant& recordValue, const Variant& value)
{
    // The bounds are read in place: this runs once per record.
    if (!value.IsArray()) return false;
    const std::vector<Variant>& bounds = value.ArrayItems();
    // A value without two bounds matches no record here, and so every record in the negated
    // operator.
    if (bounds.size() < 2) return false;
    // Both ends belong to the range: with [10, 20] the values 10 and 20 pass. A Null lower bound
    // lets every value through the first test, because Null sorts first.
    return Compare(bounds[0], recordValue) <= 0 && Compare(recordValue, bounds[1]) <= 0;
}

std::string TcxFilterBetweenOperator::DisplayText()
{
    return cxSFilterString(cxSFilterOperatorBetween);
}

// With TranslateBetween set, filter text spells the range out as two comparisons; otherwise the
// value becomes "low AND high" behind the operator's own text.
bool TcxFilterBetweenOperator::IsExpression()
{
    return Criteria()->TranslateBetween();
}

// Bounds 10 and 20 on Price give "(Price >= 10) AND (Price <= 20)", inclusive like CompareValues.
std::string TcxFilterBetweenOperator::GetExpressionFilterText(const Variant& value)
{
    const std::vector<Variant> bounds = Elements(value);
    const std::string f = FieldName();
    const Variant high = bounds.size() > 1 ? bounds[1] : Variant::Null();
    return "(" + f + " >= " + GetExpressionValue(bounds.front()) + ") AND (" + f + " <= " + GetExpressionValue(high) + ")";
}

bool TcxFilterBetweenOperator::PrepareExpressionValue(const Variant& value, std::string& text)
{
    // The bounds themselves come back through here from GetExpressionValue. Returning false for
    // them ends the recursion.
    if (!value.IsArray()) return false;
    const std::vector<Variant> bounds = Elements(value);
    const Variant high = bounds.size() > 1 ? bounds[1] : Variant::Null();
    // A missing bound is written as NULL.
    text = GetExpressionValue(bounds.empty() ? Variant::Null() : bounds[0]) + " AND " + GetExpressionValue(high);
    return true;
}

void TcxFilterBetweenOperator::PrepareDisplayValue(std::string& text)
{
    int position = 1;
    // The two parts are taken in separate statements because each call moves position. As
    // arguments of one call their order would not be fixed, and the bounds could be swapped.
    const std::string low = ExtractFilterDisplayValue(text, position);
    const std::string high = ExtractFilterDisplayValue(text, position);
    Variant bounds;
    VarBetweenArrayCreate(bounds, Variant(low), Variant(high));
    // The stored display value "10;20" is thus shown as both bounds with the caption for "and"
    // between them.
    text = VarBetweenArrayToStr(bounds);
}

bool TcxFilterNotBetweenOperator::CompareValues(const Variant& recordValue, const Variant& value)
{
    return !TcxFilterBetweenOperator::CompareValues(recordValue, value);
}

std::string TcxFilterNotBetweenOperator::DisplayText()
{
    return cxSFilterString(cxSFilterOperatorNotBetween);
}

std::string TcxFilterNotBetweenOperator::GetExpressionFilterText(const Variant& value)
{
    return NotWrapped(TcxFilterBetweenOperator::GetExpressionFilterText(value));
}

// ---- in list -----------------------------------------------------------------

bool TcxFilterInListOperator::CompareValues(const Variant& recordValue, const Variant& value)
{
    const std::vector<Variant> items = Elements(value);
    // One equal element is enough, and an empty list matches nothing. A value that is no array
    // acts as a list of one.
    return std::any_of(items.begin(), items.end(), [&](const Variant& item) { return VarEquals(recordValue, item); });
}

std::string TcxFilterInListOperator::DisplayText()
{
    return cxSFilterString(cxSFilterOperatorInList);
}

// With TranslateIn set, the list is written as one equality test per element instead of a
// bracketed list.
bool TcxFilterInListOperator::IsExpression()
{
    return Criteria()->TranslateIn();
}

// The elements 'A' and 'B' on City give "(City = 'A') OR (City = 'B')".
std::string TcxFilterInListOperator::GetExpressionFilterText(const Variant& value)
{
    const std::string f = FieldName();
    std::string text;
    const std::vector<Variant> items = Elements(value);
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? " OR " : "") + ("(" + f + " = " + GetExpressionValue(items[i]) + ")");
    return text;
}

// Builds the bracketed form "('A', 'B')". As in the between operator, a single element returns
// false so that it is formatted by type.
bool TcxFilterInListOperator::PrepareExpressionValue(const Variant& value, std::string& text)
{
    if (!value.IsArray()) return false;
    text = "(";
    const std::vector<Variant> items = Elements(value);
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ", " : "") + GetExpressionValue(items[i]);
    text += ")";
    return true;
}

void TcxFilterInListOperator::PrepareDisplayValue(std::string& text)
{
    // An empty display value still shows one (empty) element: "()".
    int position = 1;
    Variant list;
    VarListArrayCreate(list, Variant(ExtractFilterDisplayValue(text, position)));
    while (position <= static_cast<int>(text.size())) VarListArrayAddValue(list, Variant(ExtractFilterDisplayValue(text, position)));
    // text is replaced only after the loop, which still reads its parts from it.
    text = VarListArrayToStr(list);
}

bool TcxFilterNotInListOperator::CompareValues(const Variant& recordValue, const Variant& value)
{
    return !TcxFilterInListOperator::CompareValues(recordValue, value);
}

std::string TcxFilterNotInListOperator::DisplayText()
{
    return cxSFilterString(cxSFilterOperatorNotInList);
}

std::string TcxFilterNotInListOperator::GetExpressionFilterText(const Variant& value)
{
    return NotWrapped(TcxFilterInListOperator::GetExpressionFilterText(value));
}

// ---- null --------------------------------------------------------------------

bool TcxFilterNullOperator::CompareValues(const Variant& recordValue, const Variant&)
{
    // The condition's own value plays no part. Going through the item makes fcoSoftNull apply to
    // record values just as it did when this operator was chosen.
    return CriteriaItem()->ValueIsNull(recordValue);
}

std::string TcxFilterNullOperator::DisplayText()
{
    return cxSFilterString(cxSFilterOperatorIsNull);
}

void TcxFilterNullOperator::PrepareDisplayValue(std::string& text)
{
    // The operator's words already say that the value is null. With an empty text,
    // GetItemExpression leaves out the value and the space before it.
    if (Criteria()->Options().Contains(fcoShowOperatorDescription)) text.clear();
}

bool TcxFilterNotNullOperator::CompareValues(const Variant& recordValue, const Variant& value)
{
    return !TcxFilterNullOperator::CompareValues(recordValue, value);
}

std::string TcxFilterNotNullOperator::DisplayText()
{
    return cxSFilterString(cxSFilterOperatorIsNotNull);
}

std::string TcxFilterNotNullOperator::GetExpressionFilterText(const Variant& value)
{
    return NotWrapped(TcxFilterNullOperator::GetExpressionFilterText(value));
}

// ---- dates -------------------------------------------------------------------

bool TcxFilterDateOperator::CompareValues(const Variant& recordValue, const Variant&)
{
    // Without this test a Null would only meet the range by its place in the ordering; a record
    // without a date is in no period.
    if (CriteriaItem()->ValueIsNull(recordValue)) return false;
    // The range includes Date1 and excludes Date2, so a time late on the last day still counts.
    // Date1 and Date2 come from Prepare, which must have run before records are tested.
    return Compare(Variant::FromDate(Date1), recordValue) <= 0 && Compare(recordValue, Variant::FromDate(Date2)) < 0;
}

std::string TcxFilterDateOperator::FilterText()
{
    // Indexed by distance from foYesterday, so the order must follow the date kinds of the
    // enumeration up to foNextYear.
    static const hostlib::TResourceString* const words[] = {
        &cxSFilterOperatorYesterday, &cxSFilterOperatorToday,     &cxSFilterOperatorTomorrow, &cxSFilterOperatorLastWeek,
        &cxSFilterOperatorLastMonth, &cxSFilterOperatorLastYear,  &cxSFilterOperatorThisWeek, &cxSFilterOperatorThisMonth,
        &cxSFilterOperatorThisYear,  &cxSFilterOperatorNextWeek,  &cxSFilterOperatorNextMonth, &cxSFilterOperatorNextYear};
    return cxSFilterString(*words[Kind() - foYesterday]);
}

std::string TcxFilterDateOperator::GetExpressionFilterText(const Variant&)
{
    const std::string f = FieldName();
    // Uses ">=" and "<" to describe the same half-open range that CompareValues tests.
    return "(" + f + " >= " + GetExpressionValue(Variant::FromDate(Date1)) + ") AND (" + f + " < " +
           GetExpressionValue(Variant::FromDate(Date2)) + ")";
}

// Turns the relative period into two fixed dates, so today is not worked out again for each
// record. The range stays as it is past midnight until Prepare runs again.
void TcxFilterDateOperator::Prepare()
{
    const double today = DateOf(cxFilterTodayFunc()());
    const double weekStart = GetStartDateOfWeek(today);
    int year = 0, month = 0, day = 0;
    hostlib::DecodeDate(today, year, month, day);
    // The first day of the month `offset` months from this one.
    const auto monthStart = [&](int offset) {
        // Counting months from year 0 makes the year roll over by plain division. January 2024
        // with offset -1 gives 2024 * 12 + 0 - 1 = 24287, which is year 2023 and remainder 11, so
        // December 2023.
        const int index = year * 12 + (month - 1) + offset;
        return hostlib::EncodeDate(index / 12, index % 12 + 1, 1);
    };
    const auto yearStart = [&](int offset) { return hostlib::EncodeDate(year + offset, 1, 1); };
    // Each Date2 is the first day after the period. On a Wednesday with weeks starting on Monday,
    // weekStart is two days back, so last week runs from nine days ago up to, but not including,
    // that Monday.
    switch (Kind()) {
    case foYesterday: Date1 = today - 1, Date2 = today; break;
    case foToday: Date1 = today, Date2 = today + 1; break;
    case foTomorrow: Date1 = today + 1, Date2 = today + 2; break;
    case foLastWeek: Date1 = weekStart - 7, Date2 = weekStart; break;
    case foThisWeek: Date1 = weekStart, Date2 = weekStart + 7; break;
    case foNextWeek: Date1 = weekStart + 7, Date2 = weekStart + 14; break;
    case foLastMonth: Date1 = monthStart(-1), Date2 = monthStart(0); break;
    case foThisMonth: Date1 = monthStart(0), Date2 = monthStart(1); break;
    case foNextMonth: Date1 = monthStart(1), Date2 = monthStart(2); break;
    case foLastYear: Date1 = yearStart(-1), Date2 = yearStart(0); break;
    case foThisYear: Date1 = yearStart(0), Date2 = yearStart(1); break;
    default: Date1 = yearStart(1), Date2 = yearStart(2); break;
    }
}

// ---- TcxCustomFilterCriteriaItem ---------------------------------------------

void TcxCustomFilterCriteriaItem::Changed()
{
    // An item outside a criteria's tree changes silently.
    if (TcxFilterCriteria* criteria = GetCriteria()) criteria->Changed();
}

TcxFilterCriteria* TcxCustomFilterCriteriaItem::GetCriteria() const
{
    // Climbs parent by parent until a list holding a criteria answers, which is the root.
    return parent_ ? parent_->GetCriteria() : nullptr;
}

void TcxCustomFilterCriteriaItem::WriteData(hostlib::TStream& stream)
{
    // This leading flag is what ReadItem reads first to tell a group from a condition, so an
    // override has to call this before it writes its own data.
    WriteBooleanProc(stream, GetIsItemList());
}

void TcxCustomFilterCriteriaItem::Destroy()
{
    // The parent must forget the item before it is gone. RemoveItem also reports the change, for
    // which the parent has to be known still.
    if (parent_) parent_->RemoveItem(this);
    parent_ = nullptr;
    TObject::Destroy();
}

// ---- TcxFilterCriteriaItemList -----------------------------------------------

TcxFilterCriteriaItemList::TcxFilterCriteriaItemList(TcxFilterCriteriaItemList* parent, TcxFilterBoolOperatorKind kind)
    : kind_(kind)
{
    // Sets the link upwards only. Whoever creates the list must also put it among the parent's
    // items, as AddItemList does.
    SetParent(parent);
}

TcxFilterCriteria* TcxFilterCriteriaItemList::GetCriteria() const
{
    return criteria_ ? criteria_ : TcxCustomFilterCriteriaItem::GetCriteria();
}

// The order is flag, kind, count, then the children, each writing itself. ReadItem reads in
// exactly this order, so the two must be changed together.
void TcxFilterCriteriaItemList::WriteData(hostlib::TStream& stream)
{
    TcxCustomFilterCriteriaItem::WriteData(stream);
    WriteByteProc(stream, kind_);
    WriteIntegerProc(stream, Count());
    for (TcxCustomFilterCriteriaItem* item : items_) item->WriteData(stream);
}

// Takes the item out without freeing it. An item that is not in the list causes no change notice.
void TcxFilterCriteriaItemList::RemoveItem(TcxCustomFilterCriteriaItem* item)
{
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    Changed();
}

// Unlike RemoveItem this gives no notice, and it leaves the item without a parent. The caller then
// has to give it a new place or free it.
void TcxFilterCriteriaItemList::Detach(TcxCustomFilterCriteriaItem* item)
{
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
    item->SetParent(nullptr);
}

// Gives no change notice either; AddItem and TidyAfterRemoval call Changed themselves once the
// item is in order.
void TcxFilterCriteriaItemList::Adopt(TcxCustomFilterCriteriaItem* item)
{
    item->SetParent(this);
    items_.push_back(item);
}

TcxFilterCriteriaItem* TcxFilterCriteriaItemList::AddItem(hostlib::TObject* itemLink, TcxFilterOperatorKind kind,
                                                          const Variant& value, const std::string& displayValue)
{
    // The criteria creates the condition because it decides the item class. The list must
    // therefore already belong to a criteria's tree.
    return GetCriteria()->AddItem(this, itemLink, kind, value, displayValue);
}

TcxFilterCriteriaItemList* TcxFilterCriteriaItemList::AddItemList(TcxFilterBoolOperatorKind kind)
{
    auto* list = new TcxFilterCriteriaItemList(this, kind);
    items_.push_back(list);
    Changed();
    return list;
}

// Each child leaves items_ by itself, through Destroy and RemoveItem, which is what ends the loop.
// The update lock turns one notice per child into a single one.
void TcxFilterCriteriaItemList::Clear()
{
    TcxFilterCriteria* criteria = GetCriteria();
    if (criteria) criteria->BeginUpdate();
    while (!items_.empty()) items_.back()->Free();
    if (criteria) criteria->EndUpdate();
}

TcxCustomFilterCriteriaItem* TcxFilterCriteriaItemList::Items(int index) const
{
    // An index out of range gives null, so callers need not check it first.
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

void TcxFilterCriteriaItemList::SetBoolOperatorKind(TcxFilterBoolOperatorKind kind)
{
    if (kind_ == kind) return;
    kind_ = kind;
    Changed();
}

void TcxFilterCriteriaItemList::Destroy()
{
    // Children leave without telling a criteria that may be going away.
    while (!items_.empty()) {
        TcxCustomFilterCriteriaItem* item = items_.back();
        items_.pop_back();
        // Without a parent the child's Destroy skips RemoveItem, so it neither searches this list
        // nor reports a change.
        item->SetParent(nullptr);
        item->Free();
    }
    TcxCustomFilterCriteriaItem::Destroy();
}

// ---- TcxFilterCriteriaItem ---------------------------------------------------

void TcxFilterCriteriaItem::Construct(TcxFilterCriteriaItemList* parent, hostlib::TObject* itemLink, TcxFilterOperatorKind kind,
                                      const Variant& value, const std::string& displayValue)
{
    // The parent comes first because it leads to the criteria, whose fcoSoftNull option takes part
    // in choosing the operator.
    SetParent(parent);
    itemLink_ = itemLink;
    displayValue_ = displayValue;
    kind_ = kind;
    value_ = value;
    // Needs kind_ and value_ in place, since the operator class depends on both.
    RecreateOperator();
    // Can be asked only now that the operator exists. It applies to "is null" and "is not null"
    // alike.
    if (displayValue_.empty() && hostlib::Is<TcxFilterNullOperator>(operator_.get()))
        displayValue_ = cxSFilterString(cxSFilterBlankCaption);
}

void TcxFilterCriteriaItem::Destroy()
{
    // The operator refers back to this item, so it goes while the item is still whole.
    operator_.reset();
    TcxCustomFilterCriteriaItem::Destroy();
}

void TcxFilterCriteriaItem::WriteData(hostlib::TStream& stream)
{
    TcxCustomFilterCriteriaItem::WriteData(stream);
    WriteByteProc(stream, kind_);
    WriteStringProc(stream, displayValue_);
    // A link is an object in memory and cannot be stored, so its number is written and ReadItem
    // turns it back with GetItemLinkByID.
    WriteIntegerProc(stream, GetCriteria()->GetIDByItemLink(itemLink_));
    WriteVariantProc(stream, value_);
}

std::string TcxFilterCriteriaItem::GetDisplayValue()
{
    // Works on a copy: the operator may reshape the text for show, while displayValue_ keeps the
    // form that is streamed and parsed again.
    std::string text = displayValue_;
    operator_->PrepareDisplayValue(text);
    return text;
}

std::string TcxFilterCriteriaItem::GetExpressionValue(bool display)
{
    return display ? GetDisplayValue() : operator_->GetExpressionValue(value_);
}

TcxFilterOperatorClass TcxFilterCriteriaItem::GetFilterOperatorClass()
{
    // Equality and like against a null value turn into the null test, and their negations into the
    // not-null test. Other kinds keep their own operator even with a null value, so "less than
    // Null" stays an ordering.
    const bool null = ValueIsNull(value_);
    if (null && (kind_ == foEqual || kind_ == foLike)) return TcxFilterNullOperator::StaticClass();
    if (null && (kind_ == foNotEqual || kind_ == foNotLike)) return TcxFilterNotNullOperator::StaticClass();
    return GetFilterOperatorClassByKind(kind_);
}

// The operator's class cannot change in place, so a new kind or value means a new object. A
// reference obtained earlier from Operator() is dead after this call. The Changed at the end leads
// to Prepare, which gives a new date operator its range.
void TcxFilterCriteriaItem::RecreateOperator()
{
    operator_.reset();
    operator_.reset(hostlib::CreateInstance<TcxFilterOperator>(GetFilterOperatorClass(), this));
    Changed();
}

bool TcxFilterCriteriaItem::ValueIsNull(const Variant& value)
{
    TcxFilterCriteria* criteria = GetCriteria();
    // Outside a tree there are no options to ask, so only a true Null counts.
    return criteria ? criteria->ValueIsNull(value) : value.IsNull();
}

void TcxFilterCriteriaItem::SetDisplayValue(const std::string& value)
{
    if (displayValue_ == value) return;
    displayValue_ = value;
    Changed();
}

void TcxFilterCriteriaItem::SetOperatorKind(TcxFilterOperatorKind kind)
{
    if (kind_ == kind) return;
    kind_ = kind;
    RecreateOperator();
}

void TcxFilterCriteriaItem::SetValue(const Variant& value)
{
    // Another type, or another value by the shared ordering (arrays element
    // by element), is a change; comparing never raises.
    if (value_.VarType() == value.VarType() && VarCompare(value_, value) == 0) return;
    value_ = value;
    // The cached prepared form belongs to the old value, and PreparedValue would not notice a new
    // value by itself.
    prepared_.reset();
    RecreateOperator();
}

// Keeps the condition's value in its comparable form, so that a scan over many records converts it
// once. The cache depends on the criteria and its options, as fcoCaseInsensitive alters the
// result. The reference holds until the value is set again or a later call finds different
// options.
const Variant& TcxFilterCriteriaItem::PreparedValue(TcxFilterCriteria& criteria)
{
    if (!prepared_ || preparedBy_ != &criteria || !(preparedOptions_ == criteria.Options())) {
        prepared_.reset();
        prepared_ = criteria.PrepareValue(value_);
        preparedBy_ = &criteria;
        preparedOptions_ = criteria.Options();
    }
    return *prepared_;
}

// ---- TcxFilterCriteria -------------------------------------------------------

TcxFilterCriteria::TcxFilterCriteria()
{
    root_.reset(new TcxFilterCriteriaItemList(nullptr, fboAnd));
    // Only the root holds the criteria directly, and every GetCriteria in the tree ends here.
    root_->SetCriteria(this);
}

void TcxFilterCriteria::Destroy()
{
    lockCount_ = 1; // no notices while the tree goes
    root_.reset();
    TPersistent::Destroy();
}

hostlib::TClass TcxFilterCriteria::GetValueListClass() const
{
    return TcxFilterValueList::StaticClass();
}

// AddItem creates its conditions from this class, which must be TcxFilterCriteriaItem or a
// descendant of it.
hostlib::TClass TcxFilterCriteria::GetItemClass() const
{
    return TcxFilterCriteriaItem::StaticClass();
}

void TcxFilterCriteria::Assign(hostlib::TPersistent* source)
{
    auto* other = dynamic_cast<TcxFilterCriteria*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Copying touches many settings and all items; the scope gathers them into one notice at the
    // end.
    hostlib::UpdateScope scope(*this);
    dateTimeFormat_ = other->DateTimeFormat();
    maxValueListCount_ = other->MaxValueListCount();
    SetOptions(other->Options());
    SetPercentWildcard(other->PercentWildcard());
    translateBetween_ = other->TranslateBetween();
    translateIn_ = other->TranslateIn();
    supportedLike_ = other->SupportedLike();
    SetUnderscoreWildcard(other->UnderscoreWildcard());
    AssignItems(*other);
    // Still inside the update scope, so the closing notice goes to the handler just copied from
    // the source.
    AssignEvents(other);
}

void TcxFilterCriteria::AssignEvents(hostlib::TPersistent* source)
{
    if (auto* other = dynamic_cast<TcxFilterCriteria*>(source)) OnChanged = other->OnChanged;
}

// Copies the tree by writing it to memory and reading it back, which yields new item objects.
// Links travel as numbers, so each is resolved by this criteria's own GetItemLinkByID instead of
// pointing at the source's objects.
void TcxFilterCriteria::AssignItems(TcxFilterCriteria& source)
{
    hostlib::UpdateScope scope(*this);
    Clear();
    hostlib::TMemoryStream stream;
    source.WriteData(stream);
    stream.SetPosition(0);
    ReadData(stream);
}

void TcxFilterCriteria::EndUpdate()
{
    // Locks nest: only the call that brings the count back to 0 can release the pending notice.
    --lockCount_;
    CheckChanges();
}

// Two option changes between BeginUpdate and EndUpdate each set changed_ and return here at once.
// The last EndUpdate then runs Prepare and Update a single time.
void TcxFilterCriteria::CheckChanges()
{
    if (!changed_ || lockCount_ != 0) return;
    // Cleared before the handler runs, so a change made inside OnChanged is recorded as a new one
    // and not wiped out afterwards.
    changed_ = false;
    // Comes before Update so that a handler which filters at once finds date ranges that are up to
    // date.
    Prepare();
    Update();
}

void TcxFilterCriteria::Changed()
{
    changed_ = true;
    CheckChanges();
}

void TcxFilterCriteria::Update()
{
    if (OnChanged) OnChanged(this);
}

std::string TcxFilterCriteria::ConvertBoolToStr(const Variant& value)
{
    return hostlib::VarToStr(value);
}

std::string TcxFilterCriteria::ConvertDateToStr(const Variant& value)
{
    // Without a format the date is written by the general Variant conversion. The format affects
    // filter text, not the comparison of records.
    if (dateTimeFormat_.empty()) return hostlib::VarToStr(value);
    return hostlib::FormatDateTime(dateTimeFormat_, value.AsDate());
}

// Visits the conditions depth first in list order; groups themselves are not passed to the action.
// The action must not add or remove items, because the walk goes by index. RemoveItemByItemLink
// therefore searches first and frees after the walk.
void TcxFilterCriteria::ForEachItem(TcxFilterCriteriaItemList& list, const std::function<void(TcxFilterCriteriaItem&)>& action)
{
    for (int i = 0; i < list.Count(); ++i) {
        TcxCustomFilterCriteriaItem* item = list.Items(i);
        if (auto* sub = hostlib::As<TcxFilterCriteriaItemList>(item))
            ForEachItem(*sub, action);
        else
            action(*static_cast<TcxFilterCriteriaItem*>(item));
    }
}

void TcxFilterCriteria::Prepare()
{
    ForEachItem(*root_, [](TcxFilterCriteriaItem& item) { item.Operator().Prepare(); });
}

// Makes each condition choose its operator class again under the current options, for instance
// after fcoSoftNull has changed what counts as null. Each new operator reports a change, and the
// scope merges these.
void TcxFilterCriteria::Refresh()
{
    hostlib::UpdateScope scope(*this);
    ForEachItem(*root_, [](TcxFilterCriteriaItem& item) { item.RecreateOperator(); });
}

// Brings a value into the form in which it is compared. Record and condition values both pass
// through here; treating one side alone would make equal texts or amounts differ.
Variant TcxFilterCriteria::PrepareValue(const Variant& value)
{
    if (value.IsArray()) {
        std::vector<Variant> items = value.ArrayItems();
        // Elements are prepared one by one, so range bounds and list entries follow the same rules
        // as single values.
        for (Variant& item : items) item = PrepareValue(item);
        return Variant::ArrayOf(items);
    }
    // As a Double the amount can take the direct number path in Compare when the other side is a
    // Double too.
    if (value.VarType() == hostlib::varCurrency) return Variant(value.AsDouble());
    if (hostlib::VarIsStr(value) && options_.Contains(fcoCaseInsensitive)) {
        const std::string* text = value.StringValue();
        return Variant(hostlib::AnsiUpperCase(text != nullptr ? *text : value.AsString()));
    }
    return value;
}

bool TcxFilterCriteria::ValueIsNull(const Variant& value)
{
    // With fcoSoftNull the wider test of VarIsSoftNull decides. This answer affects both the
    // choice of operator and the null tests on records.
    return options_.Contains(fcoSoftNull) ? VarIsSoftNull(value) : value.IsNull();
}

TcxFilterCriteriaItem* TcxFilterCriteria::AddItem(TcxFilterCriteriaItemList* parent, hostlib::TObject* itemLink,
                                                  TcxFilterOperatorKind kind, const Variant& value,
                                                  const std::string& displayValue)
{
    // Construct and the Changed below would each give a notice; under the scope there is one, when
    // the condition is complete.
    hostlib::UpdateScope scope(*this);
    TcxFilterCriteriaItemList* list = parent ? parent : root_.get();
    // Makes a bare object of the chosen class. Its fields are filled by Construct further down,
    // which lets descendants take part in construction.
    hostlib::TObject* object = GetItemClass() ? GetItemClass()->NewInstance() : nullptr;
    auto* item = dynamic_cast<TcxFilterCriteriaItem*>(object);
    if (!item) {
        if (object) object->Free();
        throw hostlib::EAbstractError("Abstract error");
    }
    // Adopted before Construct so that a failure can be undone simply: Free then finds the parent
    // and takes the half-built item out of the list again.
    list->Adopt(item);
    try {
        item->Construct(list, itemLink, kind, value, displayValue);
    } catch (...) {
        item->Free();
        throw;
    }
    item->AfterConstruction();
    Changed();
    return item;
}

TcxFilterCriteriaItem* TcxFilterCriteria::FindItemByItemLink(hostlib::TObject* itemLink)
{
    TcxFilterCriteriaItem* found = nullptr;
    ForEachItem(*root_, [&](TcxFilterCriteriaItem& item) {
        // The walk cannot be stopped early, so the test on found keeps the first match in tree
        // order.
        if (!found && item.ItemLink() == itemLink) found = &item;
    });
    return found;
}

void TcxFilterCriteria::Clear()
{
    hostlib::UpdateScope scope(*this);
    root_->Clear();
    // The root itself survives Clear, so its kind has to be put back by hand.
    root_->SetBoolOperatorKind(fboAnd);
}

// Resets how conditions are compared and written, and leaves the conditions, the date format and
// the value list limit as they are.
void TcxFilterCriteria::RestoreDefaults()
{
    hostlib::UpdateScope scope(*this);
    SetOptions({});
    SetPercentWildcard('%');
    supportedLike_ = true;
    translateBetween_ = false;
    translateIn_ = false;
    SetUnderscoreWildcard('_');
}

void TcxFilterCriteria::SetOptions(TcxFilterCriteriaOptions value)
{
    if (options_ == value) return;
    options_ = value;
    // Prepared values need no reset here; PreparedValue compares the options it used with the
    // current ones.
    Changed();
}

void TcxFilterCriteria::SetPercentWildcard(char value)
{
    if (percentWildcard_ == value) return;
    percentWildcard_ = value;
    Changed();
}

void TcxFilterCriteria::SetUnderscoreWildcard(char value)
{
    if (underscoreWildcard_ == value) return;
    underscoreWildcard_ = value;
    Changed();
}

void TcxFilterCriteria::SetDateTimeFormat(const std::string& value)
{
    if (dateTimeFormat_ == value) return;
    dateTimeFormat_ = value;
    Changed();
}

// ---- evaluation --------------------------------------------------------------

bool TcxFilterCriteria::DoFilterData(hostlib::TObject* data)
{
    // A criteria without conditions accepts every record, because an empty list evaluates to true.
    return EvaluateList(*root_, data);
}

bool TcxFilterCriteria::EvaluateItem(TcxFilterCriteriaItem& item, hostlib::TObject* data)
{
    try {
        // Fetched inside the try block, so a variant error while reading the record is handled
        // like one from comparing.
        const Variant value = item.GetDataValue(data);
        TcxFilterOperator& op = item.Operator();
        // A shortcut for case-insensitive like on text: the record's text is compared as
        // upper-cased, without making an upper-cased copy per record. The pattern comes from
        // PreparedValue and is upper-cased already. The exact typeid test keeps descendants out,
        // since they may compare in their own way.
        if (const std::string* text = value.StringValue();
            text && likeInPlace_ && options_.Contains(fcoCaseInsensitive) &&
            (typeid(op) == typeid(TcxFilterLikeOperator) || typeid(op) == typeid(TcxFilterNotLikeOperator))) {
            std::string patternHolder;
            const bool like = LikeStrUpperCase(*text, TextOf(item.PreparedValue(*this), patternHolder), percentWildcard_,
                                               underscoreWildcard_);
            return typeid(op) == typeid(TcxFilterNotLikeOperator) ? !like : like;
        }
        // The general path: both sides are prepared, then the operator decides.
        return op.CompareValues(PrepareValue(value), item.PreparedValue(*this));
    } catch (const hostlib::EVariantError&) {
        // Values that cannot be compared fail the condition itself. This holds for negated
        // operators too: "not equal" also gives false, not true.
        if (options_.Contains(fcoSoftCompare)) return false;
        throw;
    }
}

bool TcxFilterCriteria::EvaluateList(TcxFilterCriteriaItemList& list, hostlib::TObject* data)
{
    // Every condition is tested: no short-circuit.
    bool result = true;
    const TcxFilterBoolOperatorKind kind = list.BoolOperatorKind();
    // The negation is applied to each child as it is joined: NOT (a AND b) is computed as !a ||
    // !b, and NOT (a OR b) as !a && !b.
    const bool negated = kind == fboNotAnd || kind == fboNotOr;
    for (int i = 0; i < list.Count(); ++i) {
        TcxCustomFilterCriteriaItem* child = list.Items(i);
        const bool r = child->GetIsItemList() ? EvaluateList(*static_cast<TcxFilterCriteriaItemList*>(child), data)
                                              : EvaluateItem(*static_cast<TcxFilterCriteriaItem*>(child), data);
        // The first child sets the result and the later ones are joined to it. For fboNotAnd with
        // true and false, the first gives false and the second gives false || !false = true. With
        // no child the initial true stands, for negated kinds as well.
        if (i == 0) result = negated ? !r : r;
        else if (kind == fboAnd) result = result && r;
        else if (kind == fboOr) result = result || r;
        else if (kind == fboNotAnd) result = result || !r;
        else result = result && !r;
    }
    return result;
}

// ---- filter text and caption -------------------------------------------------

std::string TcxFilterCriteria::GetFilterExpression(bool display)
{
    // An empty NOT root filters nothing: its filter text is empty too.
    if (!display && root_->Count() == 0) return std::string();
    return ListExpression(*root_, display);
}

// Wraps each child in brackets, so the precedence of AND and OR does not matter to the reader of
// the text. Two conditions under fboNotOr give "NOT ((A = 1) OR (B = 2))". The caption takes the
// same route with localized words.
std::string TcxFilterCriteria::ListExpression(TcxFilterCriteriaItemList& list, bool display)
{
    const TcxFilterBoolOperatorKind kind = list.BoolOperatorKind();
    const bool isAnd = kind == fboAnd || kind == fboNotAnd;
    const std::string word = display ? cxSFilterString(isAnd ? cxSFilterAndCaption : cxSFilterOrCaption) : (isAnd ? "AND" : "OR");
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
        TcxCustomFilterCriteriaItem* child = list.Items(i);
        if (i) text += " " + word + " ";
        const std::string part = child->GetIsItemList() ? ListExpression(*static_cast<TcxFilterCriteriaItemList*>(child), display)
                                                        : GetItemExpression(static_cast<TcxFilterCriteriaItem*>(child), display);
        text += "(" + part + ")";
    }
    if (kind == fboNotAnd || kind == fboNotOr) text = (display ? cxSFilterString(cxSFilterNotCaption) : "NOT") + " (" + text + ")";
    return text;
}

std::string TcxFilterCriteria::GetItemExpression(TcxFilterCriteriaItem* item, bool display)
{
    // Conditions that do not fit the pattern of field, operator and value write themselves whole.
    // A caption does not take this way and is always put together from its parts below.
    if (!display && item->Operator().IsExpression()) return item->Operator().GetExpressionFilterText(item->Value());
    const std::string value = GetItemExpressionValue(item, display);
    std::string text = GetItemExpressionFieldName(item, display) + " " + GetItemExpressionOperator(item, display);
    // Some operators need no value; leaving it out avoids a trailing space.
    if (!value.empty()) text += " " + value;
    return text;
}

std::string TcxFilterCriteria::GetItemExpressionFieldName(TcxFilterCriteriaItem* item, bool display)
{
    return display ? item->GetFieldCaption() : item->GetFieldName();
}

std::string TcxFilterCriteria::GetItemExpressionOperator(TcxFilterCriteriaItem* item, bool display)
{
    TcxFilterOperator& op = item->Operator();
    // The caption uses words if the operator asks for them or the option does. Filter text, and a
    // caption without either, gets the operator's FilterText.
    if (display && (op.IsDescription() || options_.Contains(fcoShowOperatorDescription))) return op.DisplayText();
    return op.FilterText();
}

std::string TcxFilterCriteria::GetItemExpressionValue(TcxFilterCriteriaItem* item, bool display)
{
    return item->GetExpressionValue(display);
}

// ---- removing conditions -----------------------------------------------------

void TcxFilterCriteria::RemoveItemByItemLink(hostlib::TObject* itemLink)
{
    // Opened by hand instead of through a scope because the way of closing depends on whether
    // anything was removed.
    BeginUpdate();
    bool removed = false;
    try {
        // Searches afresh from the root after each removal, as tidying may have freed or moved
        // parts of the tree.
        while (TcxFilterCriteriaItem* item = FindItemByItemLink(itemLink)) {
            // Must be read before the item is freed, because the group it leaves is tidied next.
            TcxFilterCriteriaItemList* parent = item->Parent();
            item->Free();
            removed = true;
            TidyAfterRemoval(parent);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    // With no match there is nothing to report, so the lock is dropped through CancelUpdate.
    if (removed)
        EndUpdate();
    else
        CancelUpdate();
}

void TcxFilterCriteria::TidyAfterRemoval(TcxFilterCriteriaItemList* list)
{
    // The root stays, even when empty or left with a single child.
    if (!list || list == root_.get()) return;
    if (list->Count() == 0) {
        list->Free();
        return;
    }
    // A NOT group keeps its single child negated; AND and OR groups of one
    // are dissolved into their parent.
    const TcxFilterBoolOperatorKind kind = list->BoolOperatorKind();
    if (list->Count() != 1 || kind == fboNotAnd || kind == fboNotOr) return;
    // Parent and child are both read before the group is freed. If C is removed from A AND (B OR
    // C), the group holds B alone, and the result is A AND B.
    TcxFilterCriteriaItemList* parent = list->Parent();
    TcxCustomFilterCriteriaItem* child = list->Items(0);
    // Taken out first, because freeing the group would free the children it still holds.
    list->Detach(child);
    list->Free();
    // The child goes to the end of the parent's items, not to the place where the group was.
    parent->Adopt(child);
    Changed();
}

// ---- component stream --------------------------------------------------------

void TcxFilterCriteria::SaveToStream(hostlib::TStream& stream)
{
    // The wrapper serves as the root component of the resource and exists only for this call.
    auto wrapper = hostlib::MakeObject<TFilterWrapper>(static_cast<hostlib::TComponent*>(nullptr));
    wrapper->SetFilter(this);
    const std::string text = hostlib::WriteFormResource(wrapper.get());
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TcxFilterCriteria::LoadFromStream(hostlib::TStream& stream)
{
    // Takes everything from the current position to the end of the stream, so nothing may follow
    // the filter in it. The limit at 0 covers a position beyond the end.
    std::string text(static_cast<std::size_t>(std::max<std::int64_t>(stream.Size() - stream.Position(), 0)), '\0');
    stream.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // Opened after the stream has been read, so a failed read leaves the criteria as it was.
    // Setting the properties then leads to one notice.
    hostlib::UpdateScope scope(*this);
    auto wrapper = hostlib::MakeObject<TFilterWrapper>(static_cast<hostlib::TComponent*>(nullptr));
    wrapper->SetFilter(this);
    hostlib::ReadFormResource(wrapper.get(), text, "Filter");
}

// ---- binary form -------------------------------------------------------------

void TcxFilterCriteria::WriteData(hostlib::TStream& stream)
{
    // No count can be negative, so a leading -1 tells ReadData that the root's kind follows before
    // the count.
    WriteIntegerProc(stream, -1);
    WriteByteProc(stream, root_->BoolOperatorKind());
    WriteIntegerProc(stream, root_->Count());
    for (int i = 0; i < root_->Count(); ++i) root_->Items(i)->WriteData(stream);
}

void TcxFilterCriteria::ReadData(hostlib::TStream& stream)
{
    hostlib::UpdateScope scope(*this);
    Clear();
    std::int32_t count = ReadIntegerFunc(stream);
    // A stream may also start with the count itself. The root then keeps fboAnd, which Clear has
    // just set.
    if (count == -1) {
        const std::uint8_t kind = ReadByteFunc(stream);
        // Checked before the cast, because a kind outside the enumeration would match none of the
        // cases tested later.
        if (kind > fboNotOr) ReadError();
        root_->SetBoolOperatorKind(static_cast<TcxFilterBoolOperatorKind>(kind));
        count = ReadIntegerFunc(stream);
    }
    // Every element takes at least one byte.
    if (count < 0 || count > stream.Size() - stream.Position()) ReadError();
    // The count is at most the number of bytes left, so a damaged one such as 500 with 20 bytes
    // remaining is refused before the loop starts. The root's children are at depth 1.
    for (int i = 0; i < count; ++i) ReadItem(stream, *root_, 1);
}

void TcxFilterCriteria::ReadItem(hostlib::TStream& stream, TcxFilterCriteriaItemList& list, int depth)
{
    if (depth > kMaxNesting) ReadError();
    TcxCustomFilterCriteriaItem* item = nullptr;
    if (ReadBooleanFunc(stream)) {
        const std::uint8_t kind = ReadByteFunc(stream);
        if (kind > fboNotOr) ReadError();
        // Attached to the tree before its children are read, as AddItem needs the way up to the
        // criteria.
        TcxFilterCriteriaItemList* sub = list.AddItemList(static_cast<TcxFilterBoolOperatorKind>(kind));
        const std::int32_t count = ReadIntegerFunc(stream);
        // The same bound as for the root, now against what is left of the stream.
        if (count < 0 || count > stream.Size() - stream.Position()) ReadError();
        for (int i = 0; i < count; ++i) ReadItem(stream, *sub, depth + 1);
        item = sub;
    } else {
        const std::uint8_t kind = ReadByteFunc(stream);
        // foNextYear is taken as the highest kind, so a kind added behind it in the enumeration
        // would be refused here.
        if (kind > foNextYear) ReadError();
        // Text, number and value are read in the order in which TcxFilterCriteriaItem::WriteData
        // writes them. They go into separate variables because the order of evaluation inside a
        // call would not be fixed.
        const std::string displayValue = ReadStringFunc(stream);
        const std::int32_t id = ReadIntegerFunc(stream);
        const Variant value = ReadVariantFunc(stream);
        item = list.AddItem(GetItemLinkByID(id), static_cast<TcxFilterOperatorKind>(kind), value, displayValue);
    }
    // Comes last, when the common part has been read and the item is in the tree; for a group that
    // is after its children.
    item->ReadData(stream);
}

// ---- TcxFilterValueList ------------------------------------------------------

hostlib::TClass TcxFilterValueList::StaticClass()
{
    return hostlib::DefineClass<TcxFilterValueList, hostlib::TObject>("TcxFilterValueList");
}

int TcxFilterValueList::MaxCount() const
{
    // 0 means no limit, and it is also the answer without a criteria.
    return criteria_ ? criteria_->MaxValueListCount() : 0;
}

// Defines the order of the value section: by display text if sortByDisplayText_ is set, otherwise
// by prepared value. Find searches by halves, so it is right only while the entries were inserted
// under this same order; the case option takes part in it both ways.
int TcxFilterValueList::CompareItem(int index, const Variant& value, const std::string& displayText)
{
    const TcxFilterValueItem& item = Items(index);
    if (sortByDisplayText_) {
        const bool fold = criteria_ && criteria_->Options().Contains(fcoCaseInsensitive);
        const std::string a = fold ? hostlib::AnsiUpperCase(item.DisplayText) : item.DisplayText;
        const std::string b = fold ? hostlib::AnsiUpperCase(displayText) : displayText;
        return hostlib::AnsiCompareStr(a, b);
    }
    if (!criteria_) return VarCompare(item.Value, value);
    return VarCompare(criteria_->PrepareValue(item.Value), criteria_->PrepareValue(value));
}

// The entries are laid out as recent values, their separator, special entries, then the values.
// Without a value this is the count, which is where the first one belongs.
int TcxFilterValueList::ValueSectionStart() const
{
    const auto it = std::find_if(items_.begin(), items_.end(), [](const TcxFilterValueItem& i) { return i.Kind == fviValue; });
    return static_cast<int>(it - items_.begin());
}

bool TcxFilterValueList::Find(const Variant& value, const std::string& displayText, int& index)
{
    // Recent values are in order of arrival, so they are searched one by one. Without a separator
    // this is -1 and the loop does not run.
    const int separator = FindItemByKind(fviMRUSeparator);
    for (int i = 0; i < separator; ++i) {
        if (CompareItem(i, value, displayText) == 0) {
            index = i;
            return true;
        }
    }
    bool found = false;
    // Halves the value section. With 10, 20, 30 at indexes 2 to 4 and 25 wanted, index 3 is too
    // small and index 4 too large, so low ends at 4.
    int low = ValueSectionStart();
    int high = Count() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const int c = CompareItem(middle, value, displayText);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                // Puts low above high, which ends the loop with index at the match.
                low = middle;
            }
        }
    }
    // When nothing was found this is the place at which inserting the value keeps the section
    // sorted. Add depends on that.
    index = low;
    return found;
}

void TcxFilterValueList::InsertAt(int index, TcxFilterValueItem item)
{
    items_.insert(items_.begin() + std::clamp(index, 0, Count()), std::move(item));
}

void TcxFilterValueList::Add(TcxFilterValueItemKind kind, const Variant& value, const std::string& displayText,
                             bool appendUnsorted)
{
    TcxFilterValueItem item{kind, value, displayText};
    if (kind == fviMRU) {
        int separator = FindItemByKind(fviMRUSeparator);
        // The separator is made with the first recent value. Inserting at its index puts each new
        // one before it and after the earlier ones.
        if (separator == -1) {
            InsertAt(0, {fviMRUSeparator, Variant::Null(), std::string()});
            separator = 0;
        }
        InsertAt(separator, std::move(item));
    } else if (kind == fviValue) {
        // Appending skips the limit, the duplicate check and the sorting. The caller has to
        // deliver values in the list's order if Find is to work on them.
        if (appendUnsorted) {
            items_.push_back(std::move(item));
            return;
        }
        // The limit counts all entries of the list, including recent and special ones. Beyond it
        // the value is dropped without an error.
        if (MaxCount() != 0 && Count() >= MaxCount()) return;
        int index = 0;
        // One search serves two ends: a value already present is not added again, and otherwise
        // index is its sorted place.
        if (Find(value, displayText, index)) return;
        InsertAt(index, std::move(item));
    } else {
        // Special entries go after earlier ones and before the first value, so the value section
        // stays unbroken at the end.
        InsertAt(ValueSectionStart(), std::move(item));
    }
}

void TcxFilterValueList::Delete(int index)
{
    if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

int TcxFilterValueList::FindItemByKind(TcxFilterValueItemKind kind) const
{
    const auto it = std::find_if(items_.begin(), items_.end(), [kind](const TcxFilterValueItem& i) { return i.Kind == kind; });
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

int TcxFilterValueList::FindItemByValue(const Variant& value)
{
    int index = 0;
    // The text made from the value matters only when the list is sorted by display text.
    return Find(value, hostlib::VarToStr(value), index) ? index : -1;
}

// Finds the entry that stands for a condition. Null tests map to the blanks or non-blanks entry; a
// condition inside a group, or of a kind other than equality, maps to the custom one. The result
// is -1 if there is no item or the list lacks that entry.
int TcxFilterValueList::GetIndexByCriteriaItem(TcxFilterCriteriaItem* item)
{
    if (!item) return -1;
    const TcxFilterOperatorKind kind = item->OperatorKind();
    if (item->ValueIsNull(item->Value()) && (kind == foEqual || kind == foNotEqual))
        return FindItemByKind(kind == foEqual ? fviBlanks : fviNonBlanks);
    if (!criteria_ || item->Parent() != &criteria_->Root() || kind != foEqual) return FindItemByKind(fviCustom);
    int index = 0;
    if (Find(item->Value(), item->DisplayValue(), index)) return index;
    // An equality with a value that is not in the list falls back to the entry for all values.
    return FindItemByKind(fviAll);
}

// Instantiated at the end, after the bodies of the template's members, so that other sources can
// link to the twelve date operators.
template class TcxFilterDateOperatorOf<foYesterday, &cx_filter_names::Yesterday>;
template class TcxFilterDateOperatorOf<foToday, &cx_filter_names::Today>;
template class TcxFilterDateOperatorOf<foTomorrow, &cx_filter_names::Tomorrow>;
template class TcxFilterDateOperatorOf<foLastWeek, &cx_filter_names::LastWeek>;
template class TcxFilterDateOperatorOf<foLastMonth, &cx_filter_names::LastMonth>;
template class TcxFilterDateOperatorOf<foLastYear, &cx_filter_names::LastYear>;
template class TcxFilterDateOperatorOf<foThisWeek, &cx_filter_names::ThisWeek>;
template class TcxFilterDateOperatorOf<foThisMonth, &cx_filter_names::ThisMonth>;
template class TcxFilterDateOperatorOf<foThisYear, &cx_filter_names::ThisYear>;
template class TcxFilterDateOperatorOf<foNextWeek, &cx_filter_names::NextWeek>;
template class TcxFilterDateOperatorOf<foNextMonth, &cx_filter_names::NextMonth>;
template class TcxFilterDateOperatorOf<foNextYear, &cx_filter_names::NextYear>;
