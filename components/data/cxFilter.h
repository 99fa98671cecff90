/*
 * Models a filter as a tree and runs one tree three ways: testing a record, writing filter text
 * and writing a caption. The criteria owns a root list, and lists hold conditions and further
 * lists. Each condition owns one operator, which points back to it and through it reaches the
 * criteria. For a test, the condition fetches the record's value and its operator compares that
 * with the condition's own value. Options, wildcards and the date format are kept once, on the
 * criteria, and date conditions need their operator prepared before they are compared. A separate
 * value list holds the choices a user can pick from.
 */
#pragma once
// A filter as data: a tree of conditions joined by AND, OR, NOT AND and
// NOT OR that is evaluated against one record, written as filter text for
// a data set and as a caption for users, and kept in a binary form. Each
// condition owns an operator that tests, writes and shows it.
//
// The criteria is abstract where it meets its owner: the record value of a
// condition, the names of its field and the identity of what it filters.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/hostlib/core/component.h"
#include "platform/hostlib/core/datetime.h"
#include "platform/hostlib/core/event.h"
#include "platform/hostlib/core/object.h"
#include "platform/hostlib/core/streams.h"
#include "platform/hostlib/core/variant.h"

// One byte wide and numbered by position, from foEqual 0 to foNextYear 23, so a kind inserted in
// the middle renumbers those after it. There is no kind for a null test: that is an equals or like
// kind whose condition has a null value.
enum TcxFilterOperatorKind : std::uint8_t {
    foEqual,
    foNotEqual,
    foLess,
    foLessEqual,
    foGreater,
    foGreaterEqual,
    foLike,
    foNotLike,
    foBetween,
    foNotBetween,
    foInList,
    foNotInList,
    foYesterday,
    foToday,
    foTomorrow,
    foLastWeek,
    foLastMonth,
    foLastYear,
    foThisWeek,
    foThisMonth,
    foThisYear,
    foNextWeek,
    foNextMonth,
    foNextYear,
};
using TcxFilterOperatorKinds = hostlib::TSet<TcxFilterOperatorKind>;

// The joining word belongs to a list and not to its members, so one list cannot mix AND with OR.
// The filter a AND (b OR c) takes an fboAnd list that holds a and a nested fboOr list with b and
// c.
enum TcxFilterBoolOperatorKind : std::uint8_t { fboAnd, fboOr, fboNotAnd, fboNotOr };

// These can affect how a condition's value is prepared for comparing, which is why a condition
// records the option set its prepared value was made under.
enum TcxFilterCriteriaOption { fcoCaseInsensitive, fcoShowOperatorDescription, fcoSoftNull, fcoSoftCompare };
using TcxFilterCriteriaOptions = hostlib::TSet<TcxFilterCriteriaOption>;
// The parameter serves to select this overload by its type, so code that handles enums in general
// can ask for the names of this one.
const hostlib::TEnumInfo& EnumTypeInfo(TcxFilterCriteriaOption*);

// Operators, items and the criteria refer to one another. Until the full definitions further down,
// these names can be used for pointers and references but not for member access.
class TcxFilterCriteria;
class TcxFilterCriteriaItem;
class TcxFilterCriteriaItemList;
class TcxFilterValueList;

// Today for the date operators; replaceable (by tests), the host's Date()
// by default.
std::function<hostlib::TDateTime()>& cxFilterTodayFunc();

// "blank" for Null, else the value's text.
std::string FilterValueText(const hostlib::Variant& value);
// From the 1-based position, the blank-trimmed text up to the next ';'
// (or the end); the position moves past that ';'.
std::string ExtractFilterDisplayValue(const std::string& text, int& position);
std::string VarBetweenArrayToStr(const hostlib::Variant& value);
std::string VarListArrayToStr(const hostlib::Variant& value);

// ---- operators ---------------------------------------------------------------

class TcxFilterOperator : public hostlib::TObject {
public:
    // StaticClass names a class without an object, while ClassType reports the class of an object
    // held through a base pointer. A derived class has to repeat the pair, or its objects would
    // report their base's class.
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // The classes that override IsExpression override this as well: for them one operator word
    // followed by one value is not always enough, so the operator writes the condition itself.
    virtual std::string GetExpressionFilterText(const hostlib::Variant& value);
    virtual std::string GetExpressionValue(const hostlib::Variant& value);
    // Edits the caption's value text in place. An operator whose words already say everything can
    // empty it, as the date operators do.
    virtual void PrepareDisplayValue(std::string& text);
    // Work that depends on the moment of filtering and not on the record. Of the operators here,
    // the date ones override it, to fix their range.
    virtual void Prepare() {}
    virtual bool PrepareExpressionValue(const hostlib::Variant& value, std::string& text);
    // Operators are picked as class values and have no constructor that takes an item, so the link
    // is made here. Before this call CriteriaItem() is null. An override has to keep setting the
    // link, which is private to this class.
    virtual void Construct(TcxFilterCriteriaItem* item) { item_ = item; }
    // The record's value comes first and the condition's second. The ordering operators depend on
    // this: swapped arguments would turn the test 5 < 10 into 10 < 5.
    virtual bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) = 0;
    // A class that does not override this shows users the same text that goes into the filter.
    virtual std::string DisplayText() { return FilterText(); }
    virtual std::string FilterText() = 0;
    virtual bool IsDescription() { return false; }
    virtual bool IsExpression() { return false; }

    TcxFilterCriteriaItem* CriteriaItem() const { return item_; }
    TcxFilterCriteria* Criteria() const;

protected:
    std::string FieldName() const;

private:
    // Not owned. The item owns the operator, so this pointer back must not keep the item alive or
    // free it.
    TcxFilterCriteriaItem* item_ = nullptr;
};
using TcxFilterOperatorClass = hostlib::TClass;

// Equal; with an array value a condition over several key fields.
class TcxFilterEqualOperator : public TcxFilterOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override { return "="; }
    bool IsExpression() override;
    std::string GetExpressionFilterText(const hostlib::Variant& value) override;
};

// Inherits IsExpression from the equals operator, so both agree on when a value needs a whole
// expression. A change to that decision there applies here too.
class TcxFilterNotEqualOperator : public TcxFilterEqualOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override { return "<>"; }
    std::string GetExpressionFilterText(const hostlib::Variant& value) override;
};

// The four orderings share one class shape: a comparison and its words.
template <TcxFilterOperatorKind K, const char* const* Name>
class TcxFilterOrderingOperatorOf : public TcxFilterOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override;
};

namespace cx_filter_names {
// A string literal cannot be a template argument, but the address of a variable can, hence the
// pointer to a pointer in the template. The variables are inline so that each has one address in
// the whole program. With a separate copy per source file, the same alias would name a different
// type in each.
inline constexpr const char* Less = "TcxFilterLessOperator";
inline constexpr const char* LessEqual = "TcxFilterLessEqualOperator";
inline constexpr const char* Greater = "TcxFilterGreaterOperator";
inline constexpr const char* GreaterEqual = "TcxFilterGreaterEqualOperator";
} // namespace cx_filter_names

using TcxFilterLessOperator = TcxFilterOrderingOperatorOf<foLess, &cx_filter_names::Less>;
using TcxFilterLessEqualOperator = TcxFilterOrderingOperatorOf<foLessEqual, &cx_filter_names::LessEqual>;
using TcxFilterGreaterOperator = TcxFilterOrderingOperatorOf<foGreater, &cx_filter_names::Greater>;
using TcxFilterGreaterEqualOperator = TcxFilterOrderingOperatorOf<foGreaterEqual, &cx_filter_names::GreaterEqual>;

// The wildcards of the pattern are set on the criteria, so what a value matches depends on the
// condition's owner as well as on the value. PatternKind is protected so that the negated class
// can sort patterns in the same way.
class TcxFilterLikeOperator : public TcxFilterOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override { return "LIKE"; }
    void PrepareDisplayValue(std::string& text) override;

protected:
    // The kind of the condition value's pattern (0 like .. 3 contains).
    int PatternKind() const;
};

// Inherits PatternKind and PrepareDisplayValue, so a pattern is classified and shown as it is for
// LIKE. The test and the words are what differ.
class TcxFilterNotLikeOperator : public TcxFilterLikeOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override { return "NOT LIKE"; }
};

// The value is a pair of bounds and not a single value, so this class overrides the writing of the
// value as well as the test. IsDescription is fixed, whereas IsExpression is worked out when
// asked.
class TcxFilterBetweenOperator : public TcxFilterOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override { return "BETWEEN"; }
    bool IsDescription() override { return true; }
    bool IsExpression() override;
    std::string GetExpressionFilterText(const hostlib::Variant& value) override;
    bool PrepareExpressionValue(const hostlib::Variant& value, std::string& text) override;
    void PrepareDisplayValue(std::string& text) override;
};

// IsExpression and the preparation of the value come from the BETWEEN class, so both forms handle
// their bounds alike. The expression text is overridden because the negation has to appear in it.
class TcxFilterNotBetweenOperator : public TcxFilterBetweenOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override { return "NOT BETWEEN"; }
    std::string GetExpressionFilterText(const hostlib::Variant& value) override;
};

// The value is a list of any length, so its text cannot be made like that of a single value. The
// overrides match those of the BETWEEN class one for one.
class TcxFilterInListOperator : public TcxFilterOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override { return "IN"; }
    bool IsDescription() override { return true; }
    bool IsExpression() override;
    std::string GetExpressionFilterText(const hostlib::Variant& value) override;
    bool PrepareExpressionValue(const hostlib::Variant& value, std::string& text) override;
    void PrepareDisplayValue(std::string& text) override;
};

// Shares the list handling of the IN class and replaces the test, the words and the expression
// text. A change to how a list is prepared there therefore reaches both.
class TcxFilterNotInListOperator : public TcxFilterInListOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override { return "NOT IN"; }
    std::string GetExpressionFilterText(const hostlib::Variant& value) override;
};

// An equals (or like) condition whose value is null.
class TcxFilterNullOperator : public TcxFilterEqualOperator {
public:
    // FilterText, IsExpression and GetExpressionFilterText are not overridden here, so the filter
    // text keeps the "=" of the equals operator. The test, the words and the display value are
    // what change for null.
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    void PrepareDisplayValue(std::string& text) override;
};

// Derives from the null operator to share its display value, and so would inherit "=" as well.
// That is why FilterText is overridden back to "<>" here.
class TcxFilterNotNullOperator : public TcxFilterNullOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override;
    std::string FilterText() override { return "<>"; }
    std::string GetExpressionFilterText(const hostlib::Variant& value) override;
};

// A date range [Date1, Date2) fixed by Prepare from today.
class TcxFilterDateOperator : public TcxFilterOperator {
public:
    // The end is excluded so that neighbouring periods neither overlap nor leave a gap. For
    // foToday on 10 May the range runs from 10 May 00:00 to 11 May 00:00: a record at 23:59 on the
    // 10th is inside, one at midnight on the 11th belongs to tomorrow.
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool CompareValues(const hostlib::Variant& recordValue, const hostlib::Variant& value) override;
    std::string DisplayText() override { return FilterText(); }
    std::string FilterText() override;
    // A period is two limits on one field, which a single operator and value cannot express.
    bool IsExpression() override { return true; }
    std::string GetExpressionFilterText(const hostlib::Variant& value) override;
    // Words such as "is today" are complete, so a value after them would be noise in the caption.
    void PrepareDisplayValue(std::string& text) override { text.clear(); }
    // The range does not move with the clock. A filter kept past midnight goes on using the old
    // day until this runs again.
    void Prepare() override;

    // Both dates are 0 until Prepare has run, and the range [0, 0) contains no date at all.
    hostlib::TDateTime Date1 = 0;
    hostlib::TDateTime Date2 = 0;

protected:
    // The one thing, apart from its class identity, that a concrete date class supplies.
    virtual TcxFilterOperatorKind Kind() const = 0;
};

// Adds a kind and a class identity and nothing else, so the range, the test and the text stay in
// the base for all periods. A further period needs an enumerator, a name and an alias, not a new
// class body.
template <TcxFilterOperatorKind K, const char* const* Name>
class TcxFilterDateOperatorOf : public TcxFilterDateOperator {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

protected:
    TcxFilterOperatorKind Kind() const override { return K; }
};

namespace cx_filter_names {
// Kind and name are separate template arguments, and the compiler does not check that they belong
// together. An alias that paired foToday with Yesterday would still build.
inline constexpr const char* Yesterday = "TcxFilterYesterdayOperator";
inline constexpr const char* Today = "TcxFilterTodayOperator";
inline constexpr const char* Tomorrow = "TcxFilterTomorrowOperator";
inline constexpr const char* LastWeek = "TcxFilterLastWeekOperator";
inline constexpr const char* LastMonth = "TcxFilterLastMonthOperator";
inline constexpr const char* LastYear = "TcxFilterLastYearOperator";
inline constexpr const char* ThisWeek = "TcxFilterThisWeekOperator";
inline constexpr const char* ThisMonth = "TcxFilterThisMonthOperator";
inline constexpr const char* ThisYear = "TcxFilterThisYearOperator";
inline constexpr const char* NextWeek = "TcxFilterNextWeekOperator";
inline constexpr const char* NextMonth = "TcxFilterNextMonthOperator";
inline constexpr const char* NextYear = "TcxFilterNextYearOperator";
} // namespace cx_filter_names

using TcxFilterYesterdayOperator = TcxFilterDateOperatorOf<foYesterday, &cx_filter_names::Yesterday>;
using TcxFilterTodayOperator = TcxFilterDateOperatorOf<foToday, &cx_filter_names::Today>;
using TcxFilterTomorrowOperator = TcxFilterDateOperatorOf<foTomorrow, &cx_filter_names::Tomorrow>;
using TcxFilterLastWeekOperator = TcxFilterDateOperatorOf<foLastWeek, &cx_filter_names::LastWeek>;
using TcxFilterLastMonthOperator = TcxFilterDateOperatorOf<foLastMonth, &cx_filter_names::LastMonth>;
using TcxFilterLastYearOperator = TcxFilterDateOperatorOf<foLastYear, &cx_filter_names::LastYear>;
using TcxFilterThisWeekOperator = TcxFilterDateOperatorOf<foThisWeek, &cx_filter_names::ThisWeek>;
using TcxFilterThisMonthOperator = TcxFilterDateOperatorOf<foThisMonth, &cx_filter_names::ThisMonth>;
using TcxFilterThisYearOperator = TcxFilterDateOperatorOf<foThisYear, &cx_filter_names::ThisYear>;
using TcxFilterNextWeekOperator = TcxFilterDateOperatorOf<foNextWeek, &cx_filter_names::NextWeek>;
using TcxFilterNextMonthOperator = TcxFilterDateOperatorOf<foNextMonth, &cx_filter_names::NextMonth>;
using TcxFilterNextYearOperator = TcxFilterDateOperatorOf<foNextYear, &cx_filter_names::NextYear>;

// The operator class of a kind (the null classes are chosen by the item).
TcxFilterOperatorClass GetFilterOperatorClassByKind(TcxFilterOperatorKind kind);

// ---- criteria items ----------------------------------------------------------

class TcxCustomFilterCriteriaItem : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    virtual void Changed();
    // A node stores its parent but not its criteria. That pointer is kept in lists, which is why
    // the list class overrides this.
    virtual TcxFilterCriteria* GetCriteria() const;
    // Tells a caller which class a node from Items() can be cast to: true means a list, false a
    // condition.
    virtual bool GetIsItemList() const = 0;
    // Neither the list nor the condition class overrides this, although both override WriteData.
    // Reading goes through the criteria's ReadItem, which is handed the list to fill.
    virtual void ReadData(hostlib::TStream&) {}
    virtual void WriteData(hostlib::TStream& stream);

    TcxFilterCriteriaItemList* Parent() const { return parent_; }
    // Sets the pointer alone and leaves the items of the old and the new list as they are. To move
    // a node, use Detach and Adopt on the lists so that both sides agree.
    void SetParent(TcxFilterCriteriaItemList* parent) { parent_ = parent; }

protected:
    void Destroy() override;

private:
    TcxFilterCriteriaItemList* parent_ = nullptr;
};

class TcxFilterCriteriaItemList : public TcxCustomFilterCriteriaItem {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Starts as an fboAnd list with no parent and no criteria, so SetCriteria or SetParent has to
    // connect it.
    TcxFilterCriteriaItemList() = default;
    TcxFilterCriteriaItemList(TcxFilterCriteriaItemList* parent, TcxFilterBoolOperatorKind kind);

    TcxFilterCriteria* GetCriteria() const override;
    bool GetIsItemList() const override { return true; }
    void WriteData(hostlib::TStream& stream) override;
    virtual void RemoveItem(TcxCustomFilterCriteriaItem* item);

    TcxFilterCriteriaItem* AddItem(hostlib::TObject* itemLink, TcxFilterOperatorKind kind, const hostlib::Variant& value,
                                   const std::string& displayValue);
    TcxFilterCriteriaItemList* AddItemList(TcxFilterBoolOperatorKind kind);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    // Nullptr for an index out of range.
    TcxCustomFilterCriteriaItem* Items(int index) const;
    TcxFilterBoolOperatorKind BoolOperatorKind() const { return kind_; }
    void SetBoolOperatorKind(TcxFilterBoolOperatorKind kind);
    // Reaches this list alone; nested lists are not updated by it.
    void SetCriteria(TcxFilterCriteria* criteria) { criteria_ = criteria; }
    // Appends an item that another list held.
    void Adopt(TcxCustomFilterCriteriaItem* item);
    // Takes an item out without freeing it or telling the criteria.
    void Detach(TcxCustomFilterCriteriaItem* item);

protected:
    void Destroy() override;

private:
    TcxFilterBoolOperatorKind kind_ = fboAnd;
    TcxFilterCriteria* criteria_ = nullptr;
    // Raw pointers, so emptying the vector frees no node. A node has a single parent pointer and
    // can therefore be in one list at a time. Whoever takes one out with Detach has to free it or
    // hand it to another list.
    std::vector<TcxCustomFilterCriteriaItem*> items_;
};

class TcxFilterCriteriaItem : public TcxCustomFilterCriteriaItem {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    bool GetIsItemList() const override { return false; }
    void WriteData(hostlib::TStream& stream) override;
    // Fetches the value of this condition's field from one record, the recordValue that the
    // operator then compares. What data points to is up to the derived class.
    virtual hostlib::Variant GetDataValue(hostlib::TObject* data) = 0;
    virtual std::string GetDisplayValue();
    virtual std::string GetExpressionValue(bool display);
    virtual std::string GetFieldCaption() = 0;
    virtual std::string GetFieldName() = 0;
    // The choice rests on the value as well as the kind: foEqual gives the equals operator for the
    // value 5 but the null operator for Null. A change of either can therefore call for a new
    // operator.
    virtual TcxFilterOperatorClass GetFilterOperatorClass();
    virtual hostlib::TObject* GetItemLink() const { return itemLink_; }
    // Replaces the operator object, so a reference obtained earlier from Operator() must not be
    // used afterwards.
    virtual void RecreateOperator();
    virtual void Construct(TcxFilterCriteriaItemList* parent, hostlib::TObject* itemLink, TcxFilterOperatorKind kind,
                           const hostlib::Variant& value, const std::string& displayValue);
    virtual bool ValueIsNull(const hostlib::Variant& value);

    const std::string& DisplayValue() const { return displayValue_; }
    void SetDisplayValue(const std::string& value);
    // Returns the stored field directly. A class that overrides the virtual GetItemLink does not
    // change what this returns.
    hostlib::TObject* ItemLink() const { return itemLink_; }
    // Dereferences without a check, so an operator must have been created first.
    TcxFilterOperator& Operator() const { return *operator_; }
    TcxFilterOperatorKind OperatorKind() const { return kind_; }
    void SetOperatorKind(TcxFilterOperatorKind kind);
    const hostlib::Variant& Value() const { return value_; }
    void SetValue(const hostlib::Variant& value);
    // The value as the criteria prepares it for comparing, made once per
    // value and criteria options rather than once per record.
    const hostlib::Variant& PreparedValue(TcxFilterCriteria& criteria);

protected:
    void Destroy() override;

private:
    std::string displayValue_;
    hostlib::TObject* itemLink_ = nullptr;
    hostlib::ObjectPtr<TcxFilterOperator> operator_;
    TcxFilterOperatorKind kind_ = foEqual;
    hostlib::Variant value_;
    // Optional because Null is itself a possible prepared value: an empty optional means not
    // prepared yet, which a Null variant could not tell apart.
    std::optional<hostlib::Variant> prepared_;
    // With the options below, records what the prepared value was made for. It must not be reused
    // for another criteria or another option set.
    TcxFilterCriteria* preparedBy_ = nullptr;
    TcxFilterCriteriaOptions preparedOptions_;
};

// ---- the criteria ------------------------------------------------------------

class TcxFilterCriteria : public hostlib::TPersistent {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    TcxFilterCriteria();

    void Assign(hostlib::TPersistent* source) override;
    virtual void CheckChanges();
    virtual std::string ConvertBoolToStr(const hostlib::Variant& value);
    virtual std::string ConvertDateToStr(const hostlib::Variant& value);
    // A hook with the text passed by reference: a derived class may rewrite how a value appears,
    // and by default it stays unchanged.
    virtual void FormatFilterTextValue(TcxFilterCriteriaItem*, const hostlib::Variant&, std::string&) {}
    virtual std::string GetFilterCaption() { return GetFilterExpression(true); }
    // Caption and filter text come from this one function, so the two keep the same structure. The
    // flag decides which wording is used.
    virtual std::string GetFilterExpression(bool display);
    virtual std::string GetFilterText() { return GetFilterExpression(false); }
    // A pointer means nothing once written to a stream, so a link is turned into a number here and
    // back by GetItemLinkByID. The two must be inverses, or a condition read back would filter
    // something else.
    virtual int GetIDByItemLink(hostlib::TObject* itemLink) = 0;
    // The class AddItem creates; the base class is abstract.
    virtual hostlib::TClass GetItemClass() const;
    virtual std::string GetItemExpression(TcxFilterCriteriaItem* item, bool display);
    virtual std::string GetItemExpressionFieldName(TcxFilterCriteriaItem* item, bool display);
    virtual std::string GetItemExpressionOperator(TcxFilterCriteriaItem* item, bool display);
    virtual std::string GetItemExpressionValue(TcxFilterCriteriaItem* item, bool display);
    virtual hostlib::TObject* GetItemLinkByID(int id) = 0;
    virtual hostlib::TClass GetValueListClass() const;
    virtual void Prepare();
    // A class that overrides this must leave likeInPlace_ false. Otherwise a LIKE that ignores
    // case would match the record's raw text and bypass the override.
    virtual hostlib::Variant PrepareValue(const hostlib::Variant& value);
    // The base ignores the text, so what GetFilterText returns cannot be set back unless a derived
    // class parses it.
    virtual void SetFilterText(const std::string&) {}
    virtual void Update();
    virtual void AssignEvents(hostlib::TPersistent* source);
    virtual void AssignItems(TcxFilterCriteria& source);
    virtual TcxFilterCriteriaItem* AddItem(TcxFilterCriteriaItemList* parent, hostlib::TObject* itemLink,
                                           TcxFilterOperatorKind kind, const hostlib::Variant& value,
                                           const std::string& displayValue);
    virtual void Changed();
    virtual TcxFilterCriteriaItem* FindItemByItemLink(hostlib::TObject* itemLink);
    // Looks at the root's direct members only. A root holding one nested list counts as not empty,
    // whatever that list contains.
    virtual bool IsEmpty() const { return root_->Count() == 0; }
    virtual void RestoreDefaults();
    virtual bool ValueIsNull(const hostlib::Variant& value);
    virtual void ReadData(hostlib::TStream& stream);
    virtual void WriteData(hostlib::TStream& stream);
    // The criteria as a component stream: its published properties and
    // what a derived class defines, in the form-resource text.
    void SaveToStream(hostlib::TStream& stream);
    // Reads the rest of the stream; raises EFormResourceError for a
    // malformed one.
    void LoadFromStream(hostlib::TStream& stream);

    // Calls nest: after two BeginUpdate calls, one EndUpdate leaves the count at 1 and the
    // criteria still locked. Pair each call with one EndUpdate or CancelUpdate.
    void BeginUpdate() { ++lockCount_; }
    void EndUpdate();
    // Lowers the count and does nothing more: changed_ keeps its value and no change is reported
    // by this call.
    void CancelUpdate() { --lockCount_; }
    void Clear();
    bool DoFilterData(hostlib::TObject* data);
    void Refresh();
    void RemoveItemByItemLink(hostlib::TObject* itemLink);
    // Not the opposite of IsEmpty: a root without members still counts when its joining word is
    // not the default. An empty fboAnd root gives false, an empty fboOr root gives true.
    bool IsStore() const { return root_->BoolOperatorKind() != fboAnd || root_->Count() > 0; }

    // Hands out a modifiable list even from a const criteria, so const does not protect the tree.
    TcxFilterCriteriaItemList& Root() const { return *root_; }
    int MaxValueListCount() const { return maxValueListCount_; }
    void SetMaxValueListCount(int value) { maxValueListCount_ = value; }
    TcxFilterCriteriaOptions Options() const { return options_; }
    void SetOptions(TcxFilterCriteriaOptions value);
    char PercentWildcard() const { return percentWildcard_; }
    void SetPercentWildcard(char value);
    char UnderscoreWildcard() const { return underscoreWildcard_; }
    void SetUnderscoreWildcard(char value);
    const std::string& DateTimeFormat() const { return dateTimeFormat_; }
    void SetDateTimeFormat(const std::string& value);
    bool SupportedLike() const { return supportedLike_; }
    // Stores the flag without calling Changed, as do the two Translate setters. Filter text
    // written earlier has to be asked for again.
    void SetSupportedLike(bool value) { supportedLike_ = value; }
    bool TranslateBetween() const { return translateBetween_; }
    void SetTranslateBetween(bool value) { translateBetween_ = value; }
    bool TranslateIn() const { return translateIn_; }
    void SetTranslateIn(bool value) { translateIn_ = value; }

    hostlib::TNotifyEvent OnChanged;

protected:
    void Destroy() override;
    void ReadItem(hostlib::TStream& stream, TcxFilterCriteriaItemList& list, int depth);
    // Set by a class whose PrepareValue is this class's: LIKE ignoring case
    // then matches a record's text without making its upper case.
    bool likeInPlace_ = false;

private:
    std::string ListExpression(TcxFilterCriteriaItemList& list, bool display);
    bool EvaluateList(TcxFilterCriteriaItemList& list, hostlib::TObject* data);
    bool EvaluateItem(TcxFilterCriteriaItem& item, hostlib::TObject* data);
    // The action receives conditions, not lists, so it need not deal with nesting.
    void ForEachItem(TcxFilterCriteriaItemList& list, const std::function<void(TcxFilterCriteriaItem&)>& action);
    void TidyAfterRemoval(TcxFilterCriteriaItemList* list);

    // Root(), IsEmpty and IsStore dereference this without a check, so it has to exist for as long
    // as the criteria is used.
    hostlib::ObjectPtr<TcxFilterCriteriaItemList> root_;
    int maxValueListCount_ = 0;
    TcxFilterCriteriaOptions options_;
    // The defaults are those of SQL's LIKE, where % stands for any run of characters and _ for
    // exactly one: "A%" matches "Anna", "A_" matches "Al" but not "Anna".
    char percentWildcard_ = '%';
    char underscoreWildcard_ = '_';
    std::string dateTimeFormat_;
    bool supportedLike_ = true;
    bool translateBetween_ = false;
    bool translateIn_ = false;
    int lockCount_ = 0;
    bool changed_ = false;
};

// Streams a criteria as a component: only its Filter property.
class TFilterWrapper : public hostlib::TComponent {
public:
    // The criteria is a persistent object and not a component, so it needs a component around it
    // to be streamed as one. The wrapper points to the criteria without owning it, and SetFilter
    // has to supply it first.
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    TcxFilterCriteria* Filter() const { return filter_; }
    void SetFilter(TcxFilterCriteria* value) { filter_ = value; }

private:
    TcxFilterCriteria* filter_ = nullptr;
};

// ---- filter value list -------------------------------------------------------

enum TcxFilterValueItemKind : std::uint8_t { fviAll, fviCustom, fviBlanks, fviNonBlanks, fviUser, fviValue, fviMRU, fviMRUSeparator };

struct TcxFilterValueItem {
    TcxFilterValueItemKind Kind = fviValue;
    hostlib::Variant Value;
    std::string DisplayText;
};

// The choices of a filter drop-down: recent values and their separator,
// then special entries, then the distinct values sorted.
class TcxFilterValueList : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Receives both value and text because the list can be ordered by either, as SortByDisplayText
    // says.
    virtual int CompareItem(int index, const hostlib::Variant& value, const std::string& displayText);
    virtual void Construct(TcxFilterCriteria* criteria) { criteria_ = criteria; }
    // With appendUnsorted the caller takes over the order of the values, on which the insert
    // position given by Find depends.
    virtual void Add(TcxFilterValueItemKind kind, const hostlib::Variant& value, const std::string& displayText,
                     bool appendUnsorted = false);
    // Drops the entries but keeps the criteria and the sort setting, so the list can be filled
    // again at once.
    virtual void Clear() { items_.clear(); }
    // Found or not, index is where the value is or would go.
    virtual bool Find(const hostlib::Variant& value, const std::string& displayText, int& index);
    virtual int GetIndexByCriteriaItem(TcxFilterCriteriaItem* item);

    void Delete(int index);
    int FindItemByKind(TcxFilterValueItemKind kind) const;
    int FindItemByValue(const hostlib::Variant& value);
    int Count() const { return static_cast<int>(items_.size()); }
    // A bad index throws std::out_of_range, and a negative one does too because it becomes a huge
    // unsigned number. This differs from Items of a criteria list, which returns null.
    const TcxFilterValueItem& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    int MaxCount() const;
    bool SortByDisplayText() const { return sortByDisplayText_; }
    // Sets the flag without sorting entries already present, so choose the order before adding
    // values.
    void SetSortByDisplayText(bool value) { sortByDisplayText_ = value; }
    TcxFilterCriteria* Criteria() const { return criteria_; }

private:
    // Recent and special entries lie in front of the sorted values and take no part in their
    // order. With an fviAll and an fviCustom entry first, the values start at index 2.
    int ValueSectionStart() const;
    void InsertAt(int index, TcxFilterValueItem item);

    // Not owned, and null until Construct is called.
    TcxFilterCriteria* criteria_ = nullptr;
    std::vector<TcxFilterValueItem> items_;
    bool sortByDisplayText_ = false;
};
