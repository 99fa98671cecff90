/*
 * Calculates sums, minimums, maximums, counts and averages of data columns for the footer and for
 * each data group, and turns the results into text. Collections of items say what to calculate; a
 * change in them travels through Changed to the controller's SummaryChanged. Calculate then
 * handles the footer, the group levels and OnAfterSummary in that order. Each pass prepares empty
 * totals, adds record by record and finishes into a Variant array with one element per item, so
 * item index and value index must agree. Event handlers may free the controller, which is why an
 * alive token is tested after calls that can reach one.
 */
#include "components/data/cxDataSummary.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <typeinfo>

#include "components/data/cxCustomData.h"
#include "components/data/cxDataUtils.h"
#include "components/data/cxVariants.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/update_scope.h"
#include "platform/system/scope_guard.h"

using hostlib::TVarType;
using hostlib::Variant;

namespace {

// Tells text values apart, because a text is parsed before it is summed and is shown without a
// number format.
bool IsText(const Variant& v)
{
    return hostlib::VarIsStr(v);
}

// The number a summed value stands for: Int64 for integers and Booleans,
// Double for floats and texts (read with the locale), Currency and Date
// as they are. False when the value is no number.
bool ToSummand(const Variant& v, Variant& number)
{
    const TVarType type = v.VarType();
    if (type == hostlib::varCurrency || type == hostlib::varDate) {
        number = v;
        return true;
    }
    if (type == hostlib::varSingle || type == hostlib::varDouble) {
        number = Variant(v.AsDouble());
        return true;
    }
    // An Empty value counts as the integer 0. Null is not meant to arrive here: DoSummaryValue
    // deals with it before it asks for a summand.
    if (type == hostlib::varEmpty || hostlib::VarIsOrdinal(v)) {
        number = Variant(static_cast<long long>(v.IsEmpty() ? 0 : v.AsInt64()));
        return true;
    }
    if (IsText(v)) {
        double value = 0;
        // A text that does not read as a number makes the function fail and leaves number
        // untouched, so the caller has to test the result.
        if (!hostlib::TryStrToFloat(v.AsString(), value)) return false;
        number = Variant(value);
        return true;
    }
    return false;
}

// Adds two summands: a Date with anything stays a Date, a Double makes a
// Double, Currency with an integer stays Currency, integers stay Int64
// (or become a Double when they would overflow).
Variant AddSummands(const Variant& a, const Variant& b)
{
    const TVarType ta = a.VarType();
    const TVarType tb = b.VarType();
    // The order of the tests sets which type wins: Date before Double before Currency. Currency
    // plus Double therefore gives a Double, and Currency plus Date gives a Date.
    if (ta == hostlib::varDate || tb == hostlib::varDate)
        return Variant::FromDate(hostlib::TDateTime(a.AsDouble() + b.AsDouble()));
    if (ta == hostlib::varDouble || tb == hostlib::varDouble) return Variant(a.AsDouble() + b.AsDouble());
    // The scaled integers are added directly, so a Currency total never passes through a double
    // and picks up no binary rounding.
    if (ta == hostlib::varCurrency || tb == hostlib::varCurrency)
        return Variant(hostlib::Currency::FromScaled(a.AsCurrency().Scaled() + b.AsCurrency().Scaled()));
    long long sum = 0;
    // The builtin returns true when the result does not fit 64 bits. The addition is then repeated
    // in doubles, which keeps the magnitude but not each of the low digits.
    if (__builtin_add_overflow(a.AsInt64(), b.AsInt64(), &sum)) return Variant(a.AsDouble() + b.AsDouble());
    return Variant(sum);
}

// Divides a finished total and keeps Date and Currency as they are; everything else becomes a
// Double, so an integer sum of 7 over 2 records gives 3.5. The count must not be 0, which
// DoFinishSummaryValue checks before it calls.
Variant Average(const Variant& sum, int count)
{
    switch (sum.VarType()) {
    case hostlib::varDate:
        return Variant::FromDate(hostlib::TDateTime(sum.AsDouble() / count));
    case hostlib::varCurrency:
        // The division is made on the scaled integer and rounded half away from zero: a scaled
        // total of 100001 over 2 is 50000.5 and becomes 50001.
        return Variant(hostlib::Currency::FromScaled(
            static_cast<long long>(std::llround(static_cast<double>(sum.AsCurrency().Scaled()) / count))));
    default:
        return Variant(sum.AsDouble() / count);
    }
}

// The formats for one summary kind. Currency entries hold %s where DefaultFormat puts the currency
// display format, Date entries are plain prefixes that FormatValue sets before the date text, and
// the others go to FormatFloat as they stand, with the part behind the semicolon for negative
// numbers.
struct DefaultFormats {
    const char* groupCurrency;
    const char* footerCurrency;
    const char* groupDate;
    const char* footerDate;
    const char* groupOther;
    const char* footerOther;
};

// Indexed by kind, skSum to skAverage.
constexpr DefaultFormats kDefaultFormats[] = {
    {"SUM=%s;SUM=-%s", "%s;-%s", "SUM=", "", "SUM=0.00;SUM=-0.00", "0.00;-0.00"},
    {"MIN=%s;MIN=-%s", "MIN=%s;MIN=-%s", "MIN=", "MIN=", "MIN=0.00;MIN=-0.00", "MIN=0.00;MIN=-0.00"},
    {"MAX=%s;MAX=-%s", "MAX=%s;MAX=-%s", "MAX=", "MAX=", "MAX=0.00;MAX=-0.00", "MAX=0.00;MAX=-0.00"},
    {"COUNT=0", "0", "COUNT=0", "0", "COUNT=0", "0"},
    {"AVG=%s;AVG=-%s", "AVG=%s;AVG=-%s", "AVG=", "AVG=", "AVG=0.00;AVG=-0.00", "AVG=0.00;AVG=-0.00"},
};

// Replaces each occurrence, so "%s;-%s" with "0.00" becomes "0.00;-0.00". The text to look for
// must not be empty.
std::string ReplaceAll(std::string text, const std::string& what, const std::string& with)
{
    // The search goes on behind the inserted text. Starting again at the same place would never
    // end when the replacement itself contains the searched text.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Shows just the part of a date value that is set: 0.5 appears as a time, 2.0 as a date and 2.5 as
// both. The date part is tested first, so a value of 0 appears as a time.
std::string DateText(const Variant& value)
{
    const double dateTime = value.AsDouble();
    const hostlib::TDateTime v(dateTime);
    if (DateOf(dateTime) == 0) return hostlib::TimeToStr(v);
    if (TimeOf(dateTime) == 0) return hostlib::DateToStr(v);
    return hostlib::DateTimeToStr(v);
}

} // namespace

// ---- class information -------------------------------------------------------

hostlib::TClass TcxCustomDataSummaryItem::StaticClass()
{
    return hostlib::DefineClass<TcxCustomDataSummaryItem, hostlib::TCollectionItem>("TcxCustomDataSummaryItem");
}
hostlib::TClass TcxDataSummaryItem::StaticClass()
{
    return hostlib::DefineClass<TcxDataSummaryItem, TcxCustomDataSummaryItem>(
        "TcxDataSummaryItem", [](hostlib::ClassBuilder<TcxDataSummaryItem>& b) {
            using I = TcxDataSummaryItem;
            b.Property("Format", &I::Format, &I::SetFormat).Default(std::string());
            b.Property("Kind", &I::Kind, &I::SetKind).Default(skNone);
            // Whether the position is stored is asked of the item instead of compared with a fixed
            // default, because the answer depends on the collection that holds the item.
            b.Property("Position", &I::Position, &I::SetPosition).Stored(&I::IsPositionStored);
            b.EventProperty("OnGetText", &I::OnGetText);
        });
}
hostlib::TClass TcxDataSummaryItems::StaticClass()
{
    return hostlib::DefineClass<TcxDataSummaryItems, hostlib::TCollection>(
        "TcxDataSummaryItems",
        [](hostlib::ClassBuilder<TcxDataSummaryItems>& b) { b.EventProperty("OnSummary", &TcxDataSummaryItems::OnSummary); });
}
hostlib::TClass TcxDataFooterSummaryItems::StaticClass()
{
    return hostlib::DefineClass<TcxDataFooterSummaryItems, TcxDataSummaryItems>("TcxDataFooterSummaryItems");
}
hostlib::TClass TcxDataGroupSummaryItems::StaticClass()
{
    return hostlib::DefineClass<TcxDataGroupSummaryItems, TcxDataSummaryItems>(
        "TcxDataGroupSummaryItems", [](hostlib::ClassBuilder<TcxDataGroupSummaryItems>& b) {
            using I = TcxDataGroupSummaryItems;
            b.Property("BeginText", &I::BeginText, &I::SetBeginText).Default(std::string("("));
            b.Property("EndText", &I::EndText, &I::SetEndText).Default(std::string(")"));
            b.Property("Separator", &I::Separator, &I::SetSeparator).Default(std::string(","));
        });
}
hostlib::TClass TcxDataSummaryGroupItemLink::StaticClass()
{
    return hostlib::DefineClass<TcxDataSummaryGroupItemLink, TcxCustomDataSummaryItem>("TcxDataSummaryGroupItemLink");
}
hostlib::TClass TcxDataSummaryGroupItemLinks::StaticClass()
{
    return hostlib::DefineClass<TcxDataSummaryGroupItemLinks, hostlib::TCollection>("TcxDataSummaryGroupItemLinks");
}
hostlib::TClass TcxDataSummaryGroup::StaticClass()
{
    return hostlib::DefineClass<TcxDataSummaryGroup, hostlib::TCollectionItem>(
        "TcxDataSummaryGroup", [](hostlib::ClassBuilder<TcxDataSummaryGroup>& b) {
            using G = TcxDataSummaryGroup;
            // The setter copies the contents through Assign. The group keeps its own collection
            // object, and the one passed in stays with its owner. The other collection properties
            // below work the same way.
            b.Property("Links", [](const G& g) { return &g.Links(); },
                       [](G& g, TcxDataSummaryGroupItemLinks* v) { g.Links().Assign(v); });
            b.Property("SummaryItems", [](const G& g) { return &g.SummaryItems(); },
                       [](G& g, TcxDataGroupSummaryItems* v) { g.SummaryItems().Assign(v); });
        });
}
hostlib::TClass TcxDataSummaryGroups::StaticClass()
{
    return hostlib::DefineClass<TcxDataSummaryGroups, hostlib::TCollection>("TcxDataSummaryGroups");
}
hostlib::TClass TcxDataSummary::StaticClass()
{
    return hostlib::DefineClass<TcxDataSummary, hostlib::TPersistent>(
        "TcxDataSummary", [](hostlib::ClassBuilder<TcxDataSummary>& b) {
            using S = TcxDataSummary;
            b.Property("DefaultGroupSummaryItems", [](const S& s) { return &s.DefaultGroupSummaryItems(); },
                       [](S& s, TcxDataGroupSummaryItems* v) { s.DefaultGroupSummaryItems().Assign(v); });
            b.Property("FooterSummaryItems", [](const S& s) { return &s.FooterSummaryItems(); },
                       [](S& s, TcxDataFooterSummaryItems* v) { s.FooterSummaryItems().Assign(v); });
            b.Property("SummaryGroups", [](const S& s) { return &s.SummaryGroups(); },
                       [](S& s, TcxDataSummaryGroups* v) { s.SummaryGroups().Assign(v); });
            b.Property("Options", &S::Options, &S::SetOptions).Default(TcxSummaryOptions{});
            b.EventProperty("OnAfterSummary", &S::OnAfterSummary);
        });
}

// The unnamed pointer parameter carries no data; its type alone selects the overload for the
// enumeration. The static is built on the first call and then shared, so the returned reference
// stays valid.
const hostlib::TEnumInfo& EnumTypeInfo(TcxSummaryKind*)
{
    static const hostlib::TEnumInfo info{"TcxSummaryKind", {"skNone", "skSum", "skMin", "skMax", "skCount", "skAverage"}};
    return info;
}
const hostlib::TEnumInfo& EnumTypeInfo(TcxSummaryPosition*)
{
    static const hostlib::TEnumInfo info{"TcxSummaryPosition", {"spGroup", "spFooter"}};
    return info;
}
const hostlib::TEnumInfo& EnumTypeInfo(TcxSummaryOption*)
{
    static const hostlib::TEnumInfo info{"TcxSummaryOption", {"soNullIgnore", "soSelectedRecords"}};
    return info;
}

// ---- TcxCustomDataSummaryItem ------------------------------------------------

hostlib::TObject* TcxCustomDataSummaryItem::GetItemLink() const
{
    return field_ ? field_->Item() : nullptr;
}

// Links the item to the controller's field for the given object. A null object, or an item that
// reaches no controller, ends up without a field.
void TcxCustomDataSummaryItem::SetItemLink(hostlib::TObject* item)
{
    if (GetItemLink() == item) return;
    TcxCustomDataController* controller = GetDataController();
    TcxCustomDataField* field = item && controller ? controller->Fields().FieldByItem(item) : nullptr;
    // The scope is opened before the link changes and left after field_ is set, so a notice given
    // on leaving it meets the new field. An item outside a collection has nothing to bracket.
    std::optional<hostlib::UpdateScope<hostlib::TCollection>> scope;
    if (Collection()) scope.emplace(*Collection());
    // Called before field_ changes so that a derived class can first take the field away from
    // others; TcxDataSummaryGroupItemLink does so.
    ItemLinkChanging(field);
    field_ = field;
}

void TcxCustomDataSummaryItem::Assign(hostlib::TPersistent* source)
{
    auto* other = dynamic_cast<TcxCustomDataSummaryItem*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    TcxCustomDataController* controller = GetDataController();
    // The source may belong to another controller, so its link is not copied as it is. The item's
    // own controller is asked for the matching object, and without a controller the link is
    // cleared.
    SetItemLink(controller ? controller->FindProperItemLink(other->GetItemLink()) : nullptr);
}

// ---- TcxDataSummaryItem ------------------------------------------------------

TcxDataSummaryItems* TcxDataSummaryItem::SummaryItems() const
{
    return dynamic_cast<TcxDataSummaryItems*>(Collection());
}

TcxCustomDataController* TcxDataSummaryItem::GetDataController() const
{
    TcxDataSummaryItems* items = SummaryItems();
    return items ? items->DataController() : nullptr;
}

void TcxDataSummaryItem::Destroy()
{
    TcxCustomDataController* controller = GetDataController();
    // The controller must not keep a sorted item that is going away. This is done before the base
    // Destroy, while the item still reaches its controller through its collection.
    if (controller && controller->SortedSummaryItem() == this) controller->SetSortedSummaryItem(nullptr);
    TcxCustomDataSummaryItem::Destroy();
}

void TcxDataSummaryItem::Assign(hostlib::TPersistent* source)
{
    auto* other = dynamic_cast<TcxDataSummaryItem*>(source);
    if (!other) {
        TcxCustomDataSummaryItem::Assign(source);
        return;
    }
    // Several setters follow, and the scope on the collection brackets them together with the new
    // link as one change.
    std::optional<hostlib::UpdateScope<hostlib::TCollection>> scope;
    if (Collection()) scope.emplace(*Collection());
    TcxCustomDataSummaryItem::Assign(source);
    SetFormat(other->Format());
    SetKind(other->Kind());
    // Position() gives the position in effect, not the stored one. An item copied out of a footer
    // collection therefore brings spFooter with it.
    SetPosition(other->Position());
    OnGetText = other->OnGetText;
}

bool TcxDataSummaryItem::IsDataBinded() const
{
    // A count for group rows needs no field, because it counts records and not values. Every other
    // item without a field is skipped by the calculation.
    return DataField() != nullptr || (Kind() == skCount && Position() == spGroup);
}

bool TcxDataSummaryItem::IsPositionStored() const
{
    TcxDataSummaryItems* items = SummaryItems();
    return items ? items->IsPositionStored(this) : true;
}

TcxSummaryPosition TcxDataSummaryItem::Position() const
{
    TcxDataSummaryItems* items = SummaryItems();
    // The collection decides: a footer collection answers spFooter whatever position_ holds. The
    // item's own value is used directly when it is in no such collection.
    return items ? items->GetItemPosition(this) : position_;
}

void TcxDataSummaryItem::SetFormat(const std::string& value)
{
    if (format_ == value) return;
    format_ = value;
    Changed(false);
}

// Passes true to Changed where the format and position setters pass false, because the kind
// decides how the stored value is calculated and not just how it is shown.
void TcxDataSummaryItem::SetKind(TcxSummaryKind value)
{
    if (kind_ == value) return;
    kind_ = value;
    Changed(true);
}

void TcxDataSummaryItem::SetPosition(TcxSummaryPosition value)
{
    if (position_ == value) return;
    position_ = value;
    Changed(false);
}

std::string TcxDataSummaryItem::FormatValue(const Variant& value, bool isFooter) const
{
    std::string text;
    FormatValue(value, isFooter, text);
    return text;
}

// Builds the text in three steps: the value is shown as it is or through a format, a failure falls
// back to plain text, and OnGetText has the last word. The handler is also called for Null and
// Empty values, so it can supply a text where there would be none.
void TcxDataSummaryItem::FormatValue(const Variant& value, bool isFooter, std::string& text) const
{
    text.clear();
    if (value.IsNull() || value.IsEmpty()) {
        // nothing to show
    } else if (Kind() == skNone || IsText(value)) {
        // A text (Min or Max of a text column) is shown as it is.
        text = hostlib::VarToStr(value);
    } else {
        std::string format = Format();
        // The item's own format goes first. The default depends on the type of the value at hand,
        // so one item can use different formats as its values change type.
        if (format.empty() && SummaryItems()) format = SummaryItems()->DefaultFormat(value.VarType(), Kind(), isFooter);
        try {
            // For a date the format is no pattern but a prefix: "MIN=" is joined with the date
            // text. A count is a plain number, so it goes through FormatFloat.
            if (value.VarType() == hostlib::varDate && Kind() != skCount)
                text = format + DateText(value);
            else
                text = hostlib::FormatFloat(format, value.AsDouble());
        } catch (const std::exception&) {
            // A format that cannot be applied must not stop the display, so the bare value is
            // shown instead.
            text = hostlib::VarToStr(value);
        }
    }
    if (OnGetText) OnGetText(const_cast<TcxDataSummaryItem*>(this), value, isFooter, text);
}

// ---- TcxDataSummaryItems -----------------------------------------------------

void TcxDataSummaryItems::Construct(TcxDataSummary* summary, hostlib::TClass itemClass)
{
    // Set before the base Construct, so that GetOwner and Update already find the summary if the
    // base asks for them. The other collections here keep the same order.
    summary_ = summary;
    TCollection::Construct(itemClass);
}

hostlib::TPersistent* TcxDataSummaryItems::GetOwner() const
{
    return summary_;
}

TcxCustomDataController* TcxDataSummaryItems::DataController() const
{
    return summary_ ? summary_->DataController() : nullptr;
}

void TcxDataSummaryItems::Assign(hostlib::TPersistent* source)
{
    TCollection::Assign(source);
    // The collection's Assign deals with the items; the events belong to this class and are copied
    // apart, and just from a source of the same class family.
    if (auto* other = dynamic_cast<TcxDataSummaryItems*>(source)) AssignEvents(other);
}

void TcxDataSummaryItems::AssignEvents(TcxDataSummaryItems* source)
{
    OnSummary = source->OnSummary;
}

void TcxDataSummaryItems::Update(hostlib::TCollectionItem* item)
{
    // A notice that names an item asks for a redraw, one without an item for a new calculation.
    // ChangedView relies on this.
    if (summary_) summary_->Changed(item != nullptr);
}

TcxSummaryPosition TcxDataSummaryItems::GetItemPosition(const TcxDataSummaryItem* item) const
{
    return item->OwnPosition();
}

bool TcxDataSummaryItems::IsPositionStored(const TcxDataSummaryItem* item) const
{
    // Group is the usual position, so just a differing one has to be stored.
    return item->Position() != spGroup;
}

TcxDataSummaryItem* TcxDataSummaryItems::Items(int index) const
{
    return static_cast<TcxDataSummaryItem*>(TCollection::Items(index));
}

// Finds an item by column and position together, since one column may have both a group item and a
// footer item. With duplicates the first one wins. The collection must belong to a summary,
// because the controller is used without a test.
TcxDataSummaryItem* TcxDataSummaryItems::GetDataItem(int itemIndex, TcxSummaryPosition position) const
{
    TcxCustomDataField* field = DataController()->GetField(itemIndex);
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Field() == field && Items(i)->Position() == position) return Items(i);
    return nullptr;
}

// Tells whether the properties named in the set all have their empty value, so that the
// SetDataItem methods need not create an item for nothing. With spKind alone the format is
// ignored: skSum gives false and an item is made, skNone gives true and none is.
bool TcxDataSummaryItems::IsPropertiesEmpty(TcxSummaryProperties properties, const std::string& format,
                                            TcxSummaryKind kind) const
{
    if (properties.Contains(spKind)) return kind == skNone && (!properties.Contains(spFormat) || format.empty());
    return format.empty();
}

std::string TcxDataSummaryItems::DefaultFormat(TVarType varType, TcxSummaryKind kind, bool isFooter) const
{
    // This return also guards the index below: kind minus skSum would be -1 for skNone, while
    // skMin gives 1, the second row.
    if (kind == skNone) return std::string();
    const DefaultFormats& row = kDefaultFormats[kind - skSum];
    if (varType == hostlib::varCurrency) {
        const char* entry = isFooter ? row.footerCurrency : row.groupCurrency;
        return ReplaceAll(entry, "%s", DefaultCurrencyDisplayFormat());
    }
    if (varType == hostlib::varDate) return isFooter ? row.footerDate : row.groupDate;
    return isFooter ? row.footerOther : row.groupOther;
}

// Plain summary items have no group text; TcxDataGroupSummaryItems supplies one.
void TcxDataSummaryItems::GetGroupText(const Variant&, std::string& text) const
{
    text.clear();
}

int TcxDataSummaryItems::IndexOf(const TcxDataSummaryItem* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i) == item) return i;
    return -1;
}

// Returns the first match or -1. An item without a field has a null link, so passing null finds
// the first unlinked item.
int TcxDataSummaryItems::IndexOfItemLink(const hostlib::TObject* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->GetItemLink() == item) return i;
    return -1;
}

TcxDataSummaryItem* TcxDataSummaryItems::ItemOfItemLink(const hostlib::TObject* item) const
{
    const int index = IndexOfItemLink(item);
    return index == -1 ? nullptr : Items(index);
}

int TcxDataSummaryItems::IndexOfField(const TcxCustomDataField* field) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Field() == field) return i;
    return -1;
}

TcxDataSummaryItem* TcxDataSummaryItems::ItemOfField(const TcxCustomDataField* field) const
{
    const int index = IndexOfField(field);
    return index == -1 ? nullptr : Items(index);
}

// Adds an item for the column and sets its position within one scope, so that the collection is
// not reported while the item is still half set up. The caller must have checked that no such item
// exists, as this method does not.
TcxDataSummaryItem* TcxDataSummaryItems::AddDataItem(int itemIndex, TcxSummaryPosition position)
{
    hostlib::UpdateScope scope(*this);
    TcxDataSummaryItem* item = Add();
    item->SetItemLink(DataController()->GetItem(itemIndex));
    item->SetPosition(position);
    return item;
}

void TcxDataSummaryItems::ChangedView()
{
    // Passing an item makes Update ask for a redraw without a new calculation. With no items there
    // is no text that could change.
    if (Count() > 0) Update(Items(0));
}

std::string TcxDataSummaryItems::GetDataItemFormat(int itemIndex, TcxSummaryPosition position) const
{
    TcxDataSummaryItem* item = GetDataItem(itemIndex, position);
    return item ? item->Format() : std::string();
}

TcxSummaryKind TcxDataSummaryItems::GetDataItemKind(int itemIndex, TcxSummaryPosition position) const
{
    TcxDataSummaryItem* item = GetDataItem(itemIndex, position);
    return item ? item->Kind() : skNone;
}

// Creates the item on demand and removes it again when nothing is left to keep. An empty format
// for a column without an item does nothing, and an empty format on an item with skSum keeps that
// item.
void TcxDataSummaryItems::SetDataItemFormat(int itemIndex, TcxSummaryPosition position, const std::string& value)
{
    TcxDataSummaryItem* item = GetDataItem(itemIndex, position);
    if (!item) {
        if (IsPropertiesEmpty({spFormat}, value, skNone)) return;
        item = AddDataItem(itemIndex, position);
    }
    item->SetFormat(value);
    // An item with neither format nor kind says nothing and is freed, so the pointer must not be
    // used after this line. Pointers that callers got from GetDataItem end here too.
    if (item->Format().empty() && item->Kind() == skNone) item->Free();
}

// The counterpart of SetDataItemFormat. Setting skNone removes the item unless it still has a
// format.
void TcxDataSummaryItems::SetDataItemKind(int itemIndex, TcxSummaryPosition position, TcxSummaryKind value)
{
    TcxDataSummaryItem* item = GetDataItem(itemIndex, position);
    if (!item) {
        if (IsPropertiesEmpty({spKind}, std::string(), value)) return;
        item = AddDataItem(itemIndex, position);
    }
    item->SetKind(value);
    if (item->Format().empty() && item->Kind() == skNone) item->Free();
}

// ---- footer and group items --------------------------------------------------

TcxSummaryPosition TcxDataFooterSummaryItems::GetItemPosition(const TcxDataSummaryItem*) const
{
    // The position is fixed, so whatever SetPosition stored in an item of this collection has no
    // effect.
    return spFooter;
}

bool TcxDataFooterSummaryItems::IsPositionStored(const TcxDataSummaryItem*) const
{
    // Nothing has to be stored for a position that cannot vary.
    return false;
}

// Items that belong to a summary group name that group as owner; the default group items have no
// group and fall back to the summary.
hostlib::TPersistent* TcxDataGroupSummaryItems::GetOwner() const
{
    if (summaryGroup_) return summaryGroup_;
    return TcxDataSummaryItems::GetOwner();
}

void TcxDataGroupSummaryItems::Assign(hostlib::TPersistent* source)
{
    hostlib::UpdateScope scope(*this);
    TcxDataSummaryItems::Assign(source);
    // A source that is another kind of collection leaves the brackets and the separator as they
    // are.
    if (auto* other = dynamic_cast<TcxDataGroupSummaryItems*>(source)) {
        SetBeginText(other->BeginText());
        SetEndText(other->EndText());
        SetSeparator(other->Separator());
    }
}

// Shared by the three text setters. The texts are joined on each call of GetGroupText, so a change
// needs a redraw but no calculation, and an equal value needs neither.
void TcxDataGroupSummaryItems::SetText(std::string& target, const std::string& value)
{
    if (target == value) return;
    target = value;
    ChangedView();
}

void TcxDataGroupSummaryItems::SetBeginText(const std::string& value)
{
    SetText(beginText_, value);
}

void TcxDataGroupSummaryItems::SetEndText(const std::string& value)
{
    SetText(endText_, value);
}

void TcxDataGroupSummaryItems::SetSeparator(const std::string& value)
{
    SetText(separator_, value);
}

// Joins the texts of the items shown in the group row. With the brackets "(" and ")" and the
// separator ",", the parts SUM=5.00 and COUNT=3 become "(SUM=5.00, COUNT=3)".
void TcxDataGroupSummaryItems::GetGroupText(const Variant& values, std::string& text) const
{
    text.clear();
    for (int i = 0; i < Count(); ++i) {
        TcxDataSummaryItem* item = Items(i);
        if (item->Position() != spGroup) continue;
        // The values array also has elements for the items skipped above, so it must be read with
        // the item's own index i and not with a count of shown items. A missing element is treated
        // as Null.
        const Variant value = Summary()->IsValidSummaryValuesIndex(values, i) ? values[i] : Variant::Null();
        const std::string part = item->FormatValue(value, false);
        // Items without text leave no gap and no stray separator.
        if (part.empty()) continue;
        if (!text.empty()) text += separator_ + " ";
        text += part;
    }
    // Without any part the brackets are left out too, so the row does not end in an empty pair.
    if (text.empty()) return;
    text = beginText_ + text + endText_;
}

// ---- summary groups and their links ------------------------------------------

TcxDataSummaryGroup* TcxDataSummaryGroupItemLink::SummaryGroup() const
{
    auto* links = dynamic_cast<TcxDataSummaryGroupItemLinks*>(Collection());
    return links ? links->SummaryGroup() : nullptr;
}

TcxCustomDataController* TcxDataSummaryGroupItemLink::GetDataController() const
{
    TcxDataSummaryGroup* group = SummaryGroup();
    TcxDataSummary* summary = group ? group->Summary() : nullptr;
    // A link outside a group, or a group outside a summary, reaches no controller; SetItemLink
    // then leaves the link without a field.
    return summary ? summary->DataController() : nullptr;
}

void TcxDataSummaryGroupItemLink::ItemLinkChanging(TcxCustomDataField* field)
{
    // A field belongs to at most one summary group.
    TcxDataSummaryGroup* group = SummaryGroup();
    // Clearing a link cannot clash with another one, and a group outside a collection has no
    // neighbours to search.
    if (!field || !group || !group->SummaryGroups()) return;
    TcxDataSummaryGroups& groups = *group->SummaryGroups();
    hostlib::UpdateScope scope(groups);
    // The walk includes the link's own group, so a second link to the same field there is cleared
    // as well. A cleared link stays in its collection and just loses its field.
    for (int g = 0; g < groups.Count(); ++g) {
        TcxDataSummaryGroupItemLinks& links = groups.Items(g)->Links();
        for (int i = 0; i < links.Count(); ++i)
            if (links.Items(i) != this && links.Items(i)->Field() == field) links.Items(i)->ClearField();
    }
}

void TcxDataSummaryGroupItemLinks::Construct(TcxDataSummaryGroup* group, hostlib::TClass itemClass)
{
    group_ = group;
    TCollection::Construct(itemClass);
}

hostlib::TPersistent* TcxDataSummaryGroupItemLinks::GetOwner() const
{
    return group_;
}

TcxDataSummaryGroupItemLink* TcxDataSummaryGroupItemLinks::Items(int index) const
{
    return static_cast<TcxDataSummaryGroupItemLink*>(TCollection::Items(index));
}

int TcxDataSummaryGroupItemLinks::IndexOfItemLink(const hostlib::TObject* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->GetItemLink() == item) return i;
    return -1;
}

void TcxDataSummaryGroupItemLinks::Update(hostlib::TCollectionItem*)
{
    // Links decide which items serve a group level, so any change to them asks for a new
    // calculation and not just a redraw.
    if (TcxDataSummary* summary = group_ ? group_->Summary() : nullptr) summary->Changed(false);
}

TcxDataSummaryGroups* TcxDataSummaryGroup::SummaryGroups() const
{
    return dynamic_cast<TcxDataSummaryGroups*>(Collection());
}

TcxDataSummary* TcxDataSummaryGroup::Summary() const
{
    TcxDataSummaryGroups* groups = SummaryGroups();
    // Null as long as the group is in no collection of summary groups; the callers test for it.
    return groups ? groups->Summary() : nullptr;
}

void TcxDataSummaryGroup::Construct(hostlib::TCollection* collection)
{
    // The owned collections exist before the group joins its collection,
    // whose change notice already asks for them.
    auto* groups = dynamic_cast<TcxDataSummaryGroups*>(collection);
    // The summary is taken from the parameter, because SummaryGroups() finds nothing until the
    // base Construct below has run.
    TcxDataSummary* summary = groups ? groups->Summary() : nullptr;
    links_.reset(hostlib::CreateObject<TcxDataSummaryGroupItemLinks>(
        this, summary ? summary->GetSummaryGroupItemLinkClass() : TcxDataSummaryGroupItemLink::StaticClass()));
    summaryItems_.reset(hostlib::CreateObject<TcxDataGroupSummaryItems>(
        summary, summary ? summary->GetSummaryItemClass() : TcxDataSummaryItem::StaticClass()));
    // From here on the items name this group as their owner, while their summary still comes from
    // the constructor argument.
    summaryItems_->SetSummaryGroup(this);
    TCollectionItem::Construct(collection);
}

void TcxDataSummaryGroup::Destroy()
{
    // The owned collections go before the base Destroy, while the group can still reach its
    // summary.
    summaryItems_.reset();
    links_.reset();
    TCollectionItem::Destroy();
}

void TcxDataSummaryGroup::Assign(hostlib::TPersistent* source)
{
    auto* other = dynamic_cast<TcxDataSummaryGroup*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    links_->Assign(&other->Links());
    summaryItems_->Assign(&other->SummaryItems());
}

void TcxDataSummaryGroups::Construct(TcxDataSummary* summary)
{
    summary_ = summary;
    TCollection::Construct(TcxDataSummaryGroup::StaticClass());
}

hostlib::TPersistent* TcxDataSummaryGroups::GetOwner() const
{
    return summary_;
}

TcxDataSummaryGroup* TcxDataSummaryGroups::Items(int index) const
{
    return static_cast<TcxDataSummaryGroup*>(TCollection::Items(index));
}

// SetItemLink keeps a field in one group at most, so the first match is the one that counts. Null
// means that the default group items apply.
TcxDataSummaryGroup* TcxDataSummaryGroups::FindByItemLink(const hostlib::TObject* item) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Links().IndexOfItemLink(item) != -1) return Items(i);
    return nullptr;
}

void TcxDataSummaryGroups::Update(hostlib::TCollectionItem*)
{
    if (summary_) summary_->Changed(false);
}

// ---- TcxDataSummary: set-up --------------------------------------------------

void TcxDataSummary::Construct(TcxCustomDataController* controller)
{
    // Must come first: the item classes asked for in the next lines come from the controller.
    controller_ = controller;
    defaultGroupSummaryItems_.reset(hostlib::CreateObject<TcxDataGroupSummaryItems>(this, GetSummaryItemClass()));
    footerSummaryItems_.reset(hostlib::CreateObject<TcxDataFooterSummaryItems>(this, GetSummaryItemClass()));
    summaryGroups_.reset(hostlib::CreateObject<TcxDataSummaryGroups>(this));
}

void TcxDataSummary::BeforeDestruction()
{
    // From now on Update reports nothing, so clearing the owned collections during destruction
    // does not call the controller.
    destroying_ = true;
    TPersistent::BeforeDestruction();
}

void TcxDataSummary::Destroy()
{
    // Set here again because Destroy may be reached without BeforeDestruction having run in this
    // object.
    destroying_ = true;
    summaryGroups_.reset();
    footerSummaryItems_.reset();
    defaultGroupSummaryItems_.reset();
    TPersistent::Destroy();
}

hostlib::TPersistent* TcxDataSummary::GetOwner() const
{
    return controller_;
}

hostlib::TClass TcxDataSummary::GetSummaryGroupItemLinkClass() const
{
    return controller_->GetSummaryGroupItemLinkClass();
}

hostlib::TClass TcxDataSummary::GetSummaryItemClass() const
{
    return controller_->GetSummaryItemClass();
}

void TcxDataSummary::Assign(hostlib::TPersistent* source)
{
    auto* other = dynamic_cast<TcxDataSummary*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Each step below would give its own notice. The scope holds them back and leads to a single
    // one when it is left.
    hostlib::UpdateScope scope(*this);
    defaultGroupSummaryItems_->Assign(&other->DefaultGroupSummaryItems());
    footerSummaryItems_->Assign(&other->FooterSummaryItems());
    summaryGroups_->Assign(&other->SummaryGroups());
    SetOptions(other->Options());
    AssignEvents(other);
}

void TcxDataSummary::AssignEvents(TcxDataSummary* source)
{
    OnAfterSummary = source->OnAfterSummary;
}

void TcxDataSummary::SetOptions(TcxSummaryOptions value)
{
    if (options_ == value) return;
    options_ = value;
    // Both options change which records take part, so the values have to be calculated again.
    Changed(false);
}

// ---- change brackets ---------------------------------------------------------

void TcxDataSummary::Changed(bool redrawOnly)
{
    // A change made by the OnAfterSummary handler would otherwise start a calculation that calls
    // the handler again. A notice dropped under the lock is not remembered; EndUpdate makes up for
    // it by always giving one of its own.
    if (inAfterSummary_ || lockCount_ > 0) return;
    Update(redrawOnly);
}

void TcxDataSummary::Update(bool redrawOnly)
{
    if (!destroying_) controller_->SummaryChanged(redrawOnly);
}

void TcxDataSummary::BeginUpdate()
{
    // The controller is locked as well, so each BeginUpdate must be matched by exactly one
    // EndUpdate or CancelUpdate.
    controller_->BeginUpdate();
    ++lockCount_;
}

void TcxDataSummary::EndUpdate()
{
    // Lowered before Changed, which would otherwise drop the notice. In nested brackets the count
    // is still above 0 here and the outermost EndUpdate reports.
    --lockCount_;
    // The summary handlers may free the controller, and this with it.
    quelvo::sys::ScopeGuard end([controller = controller_, alive = controller_->AliveToken()] {
        if (*alive) controller->EndUpdate();
    });
    Changed(false);
}

void TcxDataSummary::CancelUpdate()
{
    // Closes the bracket without a notice. The lock is lowered last, so notices that reach the
    // summary while the controller unlocks are dropped too.
    controller_->EndUpdate();
    --lockCount_;
}

// Takes a field out of the footer items, the default group items and all groups with their links.
// The items stay in place without a field, and a new calculation is asked for just when one of
// them had used it.
void TcxDataSummary::RemoveItemByField(TcxCustomDataField* field)
{
    BeginUpdate();
    bool unbound = false;
    const auto unbind = [&](TcxCustomDataSummaryItem* item) {
        if (item->Field() != field) return;
        item->ClearField();
        unbound = true;
    };
    const auto unbindItems = [&](TcxDataSummaryItems& items) {
        for (int i = 0; i < items.Count(); ++i) unbind(items.Items(i));
    };
    unbindItems(*footerSummaryItems_);
    unbindItems(*defaultGroupSummaryItems_);
    for (int g = 0; g < summaryGroups_->Count(); ++g) {
        TcxDataSummaryGroup* group = summaryGroups_->Items(g);
        unbindItems(group->SummaryItems());
        for (int i = 0; i < group->Links().Count(); ++i) unbind(group->Links().Items(i));
    }
    if (unbound)
        EndUpdate();
    else
        CancelUpdate();
}

// ---- calculation -------------------------------------------------------------

void TcxDataSummary::Calculate()
{
    // SetCustomValue reports its change while this flag is set. Calculating then would overwrite
    // the value that was just put in.
    if (customValue_) return;
    // The summary handlers may free the controller, and this with it.
    auto alive = controller_->AliveToken();
    CalculateFooterSummary();
    if (*alive) CalculateGroupSummary();
    if (*alive) DoAfterSummary();
}

void TcxDataSummary::CalculateFooterSummary()
{
    TcxDataSummaryValues values;
    TcxDataSummaryCountValues counts;
    BeginCalculateSummary(*footerSummaryItems_, values, counts);
    auto alive = controller_->AliveToken();
    // Covers all filtered positions: 10 records give 0 to 9, and no records give a last position
    // of -1, so the loop does nothing. In grid mode no record is read, but the values are still
    // finished, so a count becomes 0 and a sum Null.
    if (!controller_->IsGridMode())
        CalculateSummary(*footerSummaryItems_, 0, controller_->GetFilteredRecordCount() - 1, values, counts);
    if (!*alive) return;
    EndCalculateSummary(*footerSummaryItems_, counts, values, footerValues_);
}

void TcxDataSummary::CalculateGroupSummary()
{
    const TcxDataGroups& groups = controller_->DataControllerInfo().DataGroups();
    auto alive = controller_->AliveToken();
    for (int level = 0; level < groups.GetFieldCount(); ++level) {
        // The items may differ from level to level, because a column can be linked to its own
        // summary group.
        TcxDataGroupSummaryItems* items = GetGroupSummaryItems(level);
        if (items) SummarizeGroups(level, *items);
        if (!*alive) return;
    }
}

// A group's values cover the records of all its innermost descendants,
// which lie in one run of positions.
void TcxDataSummary::SummarizeGroups(int level, TcxDataSummaryItems& items)
{
    // The groups lie in one flat list, each parent before its children. With innermost level 1,
    // take group 0 at level 0 with End 2, group 1 with positions 0 to 4 and group 2 with 5 to 7:
    // for group 0, first becomes 1 and last 2, so positions 0 to 7 are summed.
    TcxDataGroups& groups = controller_->DataControllerInfo().DataGroups();
    const int innermost = groups.InnermostLevel();
    auto alive = controller_->AliveToken();
    for (int g = 0; g < groups.GetItemCount(); ++g) {
        TcxDataGroupInfo& group = groups.ItemRef(g);
        if (group.Level != level) continue;
        int first = g;
        while (groups.GetLevel(first) < innermost) ++first;
        // End means two things: in an innermost group it is a record position, in an outer group
        // the index of its last innermost descendant.
        const int last = level == innermost ? g : group.End;
        TcxDataSummaryValues values;
        TcxDataSummaryCountValues counts;
        BeginCalculateSummary(items, values, counts);
        CalculateSummary(items, groups.GetItem(first).Begin, groups.GetItem(last).End, values, counts);
        // The group reference points into the controller's data, so it must not be written once
        // the controller is gone.
        if (!*alive) return;
        EndCalculateSummary(items, counts, values, group.SummaryValues);
    }
}

// Starts every total as Empty, meaning no value so far. This differs from Null, which marks a
// total that can no longer be calculated.
void TcxDataSummary::BeginCalculateSummary(TcxDataSummaryItems& items, TcxDataSummaryValues& values,
                                           TcxDataSummaryCountValues& counts)
{
    values.assign(static_cast<std::size_t>(items.Count()), Variant());
    counts.assign(static_cast<std::size_t>(items.Count()), 0);
}

// Adds the records of a run of positions to the totals in one of three ways: record by record
// through DoSummaryValue, item by item over stored floats, or a mix of both. The ways must agree
// in result and in order of addition, since floating-point sums depend on the order.
void TcxDataSummary::CalculateSummary(TcxDataSummaryItems& items, int first, int last, TcxDataSummaryValues& values,
                                      TcxDataSummaryCountValues& counts)
{
    if (items.Count() == 0) return;  // no need to walk every record
    // The previous collection is put back at the end, so a calculation started from within another
    // one leaves the outer one intact.
    TcxDataSummaryItems* const outer = calculating_;
    calculating_ = &items;
    auto alive = controller_->AliveToken();
    quelvo::sys::ScopeGuard restore([this, outer, alive] {
        if (*alive) calculating_ = outer;
    });
    const std::vector<const TcxValueDef*> stored = StoredFloatSums(items);
    // With no item fit for direct reading the general way does everything. A collection with an
    // OnSummary handler also ends up here, as StoredFloatSums then names no definition.
    if (std::all_of(stored.begin(), stored.end(), [](const TcxValueDef* def) { return def == nullptr; })) {
        for (int position = first; position <= last; ++position) {
            const int record = GetRecordIndex(position);
            if (record == -1) continue;
            for (int i = 0; i < items.Count(); ++i) {
                DoSummaryValue(*items.Items(i), record, values[static_cast<std::size_t>(i)], counts[static_cast<std::size_t>(i)]);
                if (!*alive) return;
            }
        }
        return;
    }
    // Every item adds stored values and every position counts: the list is
    // read as it is, item after item (their sums do not meet).
    const TcxCustomDataControllerInfo& info = controller_->DataControllerInfo();
    // Direct access to the record list needs a range that lies fully inside it, and no selection
    // that could leave out positions. An empty range fails the test and passes through the loop
    // below without effect.
    if (std::all_of(stored.begin(), stored.end(), [](const TcxValueDef* def) { return def != nullptr; }) &&
        !options_.Contains(soSelectedRecords) && first >= 0 && first <= last && last < info.GetInternalRecordCount())
        return SumStoredFloats(items, stored, info.InternalRecords(first, last), values, counts);
    // While an item's sum is a Double (or nothing yet) and its record holds
    // a number, DoSummaryValue's sum is made here, in the same order: the
    // sum stays a double until another record takes the general way.
    const TcxDataStorage& storage = controller_->DataStorage();
    const int recordCount = storage.RecordCount();
    // While held is set, the current total is in sums and the Variant is out of date. This spares
    // building a Variant for each record.
    std::vector<double> sums(stored.size(), 0);
    std::vector<char> held(stored.size(), 0);
    for (int position = first; position <= last; ++position) {
        const int record = GetRecordIndex(position);
        if (record == -1) continue;
        const std::uint8_t* buffer = record >= 0 && record < recordCount ? storage.OrdinaryRecordBuffer(record) : nullptr;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const TcxValueDef* def = stored[i];
            Variant& value = values[i];
            // The byte at the offset tells whether a value is present, and the double starts one
            // byte behind it. A total that is Null or of another type is left to DoSummaryValue.
            if (def && buffer && buffer[def->Offset()] != 0 &&
                (held[i] || value.IsEmpty() || value.VarType() == hostlib::varDouble)) {
                const double v = cx_place::Load<double>(buffer + def->Offset() + 1);
                // The first number becomes the total itself, as in DoSummaryValue, and a total
                // already begun is continued.
                sums[i] = held[i] ? sums[i] + v : (value.IsEmpty() ? v : value.AsDouble() + v);
                held[i] = 1;
                ++counts[i];
                continue;
            }
            // DoSummaryValue reads and changes the Variant, so the running sum is written back
            // first. Take 1.5, 2.5, a blank that reads as Null, and 4: the blank stores 4.0 in the
            // Variant, and the next number picks it up from there and makes 8.0.
            if (held[i]) value = Variant(sums[i]);
            held[i] = 0;
            DoSummaryValue(*items.Items(static_cast<int>(i)), record, value, counts[i]);
        }
    }
    // Sums still held at the end have to reach the Variants, or the last run of numbers would be
    // lost.
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (held[i]) values[i] = Variant(sums[i]);
}

// CalculateSummary's sums of stored values, one item at a time over the
// records, in the same order.
void TcxDataSummary::SumStoredFloats(TcxDataSummaryItems& items, const std::vector<const TcxValueDef*>& stored,
                                     std::span<const int> records, TcxDataSummaryValues& values,
                                     TcxDataSummaryCountValues& counts)
{
    const TcxDataStorage& storage = controller_->DataStorage();
    const auto recordCount = static_cast<unsigned>(storage.RecordCount());
    const std::uint8_t* const* buffers = storage.OrdinaryRecordBufferArray();
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const int offset = stored[i]->Offset();
        Variant& value = values[i];
        double sum = 0;
        bool held = false;
        for (const int record : records) {
            if (record == -1) continue;
            // As an unsigned number a negative record becomes very large, so one comparison
            // rejects both ends of the range.
            const std::uint8_t* buffer = static_cast<unsigned>(record) < recordCount ? buffers[record] : nullptr;
            if (buffer && buffer[offset] != 0 && (held || value.IsEmpty() || value.VarType() == hostlib::varDouble)) {
                const double v = cx_place::Load<double>(buffer + offset + 1);
                sum = held ? sum + v : (value.IsEmpty() ? v : value.AsDouble() + v);
                held = true;
                ++counts[i];
                continue;
            }
            // As in CalculateSummary, the Variant must be current before the general way uses it.
            if (held) value = Variant(sum);
            held = false;
            DoSummaryValue(*items.Items(static_cast<int>(i)), record, value, counts[i]);
        }
        if (held) value = Variant(sum);
    }
}

// For each item, the definition whose stored Float values DoSummaryValue
// would add as they are, or nullptr: the summary, the item and the
// controller are of classes that read and add values as the library does,
// and no summary event is set.
std::vector<const TcxValueDef*> TcxDataSummary::StoredFloatSums(TcxDataSummaryItems& items) const
{
    std::vector<const TcxValueDef*> stored(static_cast<std::size_t>(items.Count()), nullptr);
    // The exact type is compared, because a derived summary may read or add values in its own way,
    // and a handler must see each record. In either case no item may be taken past DoSummaryValue.
    if (typeid(*this) != typeid(TcxDataSummary) || items.OnSummary) return stored;
    for (int i = 0; i < items.Count(); ++i) {
        TcxDataSummaryItem* item = items.Items(i);
        // Just sums and averages can be made by adding; the other kinds keep their nullptr and
        // take the general way.
        if (!item || typeid(*item) != typeid(TcxDataSummaryItem) || (item->Kind() != skSum && item->Kind() != skAverage) ||
            !item->IsDataBinded() || item->SummaryItems() != &items)
            continue;
        TcxCustomDataField* field = item->DataField();
        if (!field || !controller_->ReadsStoredValues(field)) continue;
        const TcxValueDef* def = field->ValueDef();
        if (def->PlaceStored() && def->PlaceType() == TcxFloatValueType::Class()) stored[static_cast<std::size_t>(i)] = def;
    }
    return stored;
}

// Turns a position into a record, or -1 when the record is not to be summed. With
// soSelectedRecords, focused-selected mode leaves at most the focused record; otherwise the
// selection decides.
int TcxDataSummary::GetRecordIndex(int position) const
{
    const int record = controller_->GetFilteredRecordIndex(position);
    if (!options_.Contains(soSelectedRecords)) return record;
    if (controller_->IsFocusedSelectedMode())
        return controller_->FocusedSelected() && record == controller_->GetFocusedRecordIndex() ? record : -1;
    return controller_->DataControllerInfo().Selection().IsRecordSelected(record) ? record : -1;
}

// Adds one record to an item's total and count. Unbound items leave before the event and are not
// counted.
void TcxDataSummary::DoSummaryValue(TcxDataSummaryItem& item, int recordIndex, Variant& value, int& count)
{
    if (!item.IsDataBinded()) return;
    TcxCustomDataField* field = item.DataField();
    Variant v = field ? controller_->GetInternalValue(recordIndex, field) : Variant::Null();
    bool done = false;
    // During a calculation the collection is already known, which saves looking it up through the
    // item for each record.
    TcxDataSummaryItems* items =
        calculating_ && item.Collection() == calculating_ ? calculating_ : item.SummaryItems();
    if (items && items->OnSummary) {
        TcxSummaryEventArguments arguments{recordIndex, &item};
        TcxSummaryEventOutArguments out{v, value, count, false};
        auto alive = controller_->AliveToken();
        items->OnSummary(items, arguments, out);
        // Nothing of this object may be touched after the controller is gone, so the test stands
        // before the results are taken over.
        if (!*alive) return;
        v = out.Value;
        value = out.SummaryValue;
        count = out.CountValue;
        // With Done set the handler has added the record itself, and neither the total nor the
        // count is changed further.
        done = out.Done;
    }
    const TcxSummaryKind kind = item.Kind();
    // An ignored Null is not counted either, which shifts averages: 4, Null and 8 give 12 over 2,
    // that is 6, with soNullIgnore, and 12 over 3, that is 4, without it.
    if (done || kind == skNone || (options_.Contains(soNullIgnore) && v.IsNull())) return;
    const bool adds = kind == skSum || kind == skAverage;
    // Values that are no numbers, or do not compare, end the item's
    // calculation with Null instead of leaving it with an exception.
    try {
        // First value for this item. A Null starts a sum at 0, but leaves a minimum or maximum
        // Empty so that the next real value starts it. A count keeps its total Empty and uses just
        // the counter.
        if (value.IsEmpty()) {
            if (adds) {
                Variant number;
                if (v.IsNull()) value = Variant(0);
                else if (ToSummand(v, number)) value = number;
                else value = Variant::Null();
            } else if (kind != skCount && !v.IsNull()) {
                value = v;
            }
        } else if (!v.IsNull() && !value.IsNull()) {
            // Reached only while the total is not Null, so a failure is final: one text such as
            // "abc" makes the sum Null, and later numbers do not revive it. The total is itself
            // converted before adding, because it may be the plain 0 of a leading Null or a value
            // set by the handler.
            Variant number;
            // Floats, the common sum, add as AddSummands adds them.
            if (adds && v.VarType() == hostlib::varDouble && value.VarType() == hostlib::varDouble)
                value = Variant(value.AsDouble() + v.AsDouble());
            else if (adds) value = ToSummand(v, number) && ToSummand(value, value) ? AddSummands(value, number) : Variant::Null();
            else if (kind == skMin && v < value) value = v;
            else if (kind == skMax && v > value) value = v;
        }
    } catch (const std::exception&) {
        value = Variant::Null();
    }
    // Also reached for a Null that is not ignored and for a value that failed, so the count is
    // that of the records and not of the numbers.
    ++count;
}

void TcxDataSummary::DoFinishSummaryValue(TcxDataSummaryItem& item, Variant& value, int& count)
{
    if (!item.IsDataBinded()) return;
    // No value arrived, for example a minimum over Nulls; to the outside this is Null.
    if (value.IsEmpty()) value = Variant::Null();
    if (item.Kind() == skCount) {
        // The counter replaces any total, so a handler influences a count through CountValue and
        // not through SummaryValue.
        value = Variant(static_cast<std::int32_t>(count));
    } else if (item.Kind() == skAverage && count > 0 && !value.IsNull()) {
        try {
            // The total may come from a handler in any type, so it is converted before the
            // division; if it is no number, the average is Null.
            Variant number;
            value = ToSummand(value, number) ? Average(number, count) : Variant::Null();
        } catch (const std::exception&) {
            value = Variant::Null();
        }
    }
}

void TcxDataSummary::EndCalculateSummary(TcxDataSummaryItems& items, TcxDataSummaryCountValues& counts,
                                         TcxDataSummaryValues& values, Variant& result)
{
    for (int i = 0; i < items.Count(); ++i)
        DoFinishSummaryValue(*items.Items(i), values[static_cast<std::size_t>(i)], counts[static_cast<std::size_t>(i)]);
    // Element i belongs to item i. Without items the result is Null, which
    // IsValidSummaryValuesIndex rejects for every index.
    result = items.Count() == 0 ? Variant::Null() : Variant::ArrayOf(values);
}

void TcxDataSummary::DoAfterSummary()
{
    if (!OnAfterSummary) return;
    if (controller_->IsLoading()) {
        // The event is not raised while loading; the flag tells the controller that it is still
        // due.
        controller_->SetAfterSummaryFlag(true);
        return;
    }
    controller_->SetAfterSummaryFlag(false);
    if (controller_->IsPattern() || controller_->LockOnAfterSummary()) return;
    // Changes made by the handler are not reported while this is set, see Changed.
    inAfterSummary_ = true;
    // The handler may free the controller, and this with it.
    quelvo::sys::ScopeGuard reset([this, alive = controller_->AliveToken()] {
        if (*alive) inAfterSummary_ = false;
    });
    OnAfterSummary(this);
}

// ---- values and texts --------------------------------------------------------

bool TcxDataSummary::IsValidSummaryValuesIndex(const Variant& values, int index) const
{
    // Both bounds belong to the array. Null and Empty are no arrays, so values that were never
    // calculated fail here too.
    return values.IsArray() && index >= values.ArrayLowBound() && index <= values.ArrayHighBound();
}

Variant TcxDataSummary::GetFooterSummaryValue(int index) const
{
    return IsValidSummaryValuesIndex(footerValues_, index) ? footerValues_[index] : Variant::Null();
}

std::string TcxDataSummary::GetFooterSummaryText(int index) const
{
    // The values come from the last calculation and the items may have changed since, so the item
    // list has its own test beside the one for the values.
    if (index < 0 || index >= footerSummaryItems_->Count()) return std::string();
    return footerSummaryItems_->Items(index)->FormatValue(GetFooterSummaryValue(index), true);
}

// Overwrites one calculated value in place and asks for a redraw. The value lasts until the next
// calculation, which replaces the whole array.
void TcxDataSummary::SetCustomValue(Variant& values, int index, const Variant& value)
{
    if (!IsValidSummaryValuesIndex(values, index)) return;
    const Variant& current = values[index];
    // The type is compared first, so replacing an integer 1 by a Double 1 counts as a change,
    // since the type also selects the default format.
    if (current.VarType() == value.VarType() && VarCompare(current, value) == 0) return;
    customValue_ = true;
    // Clears the flag on every way out, an exception from Changed included; left set, it would
    // switch off Calculate for good.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{customValue_};
    values[index] = value;
    Changed(true);
}

void TcxDataSummary::SetFooterSummaryValue(int index, const Variant& value)
{
    SetCustomValue(footerValues_, index, value);
}

TcxDataGroupSummaryItems* TcxDataSummary::GetGroupSummaryItems(int level) const
{
    if (level < 0 || level >= controller_->GetGroupingItemCount()) return nullptr;
    // The level leads to its grouping column, and the column to the summary group linked with it.
    // A column without such a group uses the default items.
    TcxDataSummaryGroup* group =
        summaryGroups_->FindByItemLink(controller_->GetItem(controller_->Groups().GetGroupingItemIndex(level)));
    return group ? &group->SummaryItems() : defaultGroupSummaryItems_.get();
}

Variant TcxDataSummary::GetGroupSummaryValues(int groupIndex) const
{
    const TcxDataGroups& groups = controller_->DataControllerInfo().DataGroups();
    // A bad index gives Empty, which is no array, so the callers' index test turns it into a Null
    // value or an empty text.
    if (groupIndex < 0 || groupIndex >= groups.GetItemCount()) return Variant();
    return groups.GetItem(groupIndex).SummaryValues;
}

Variant TcxDataSummary::GetGroupSummaryValue(int groupIndex, int index) const
{
    const Variant values = GetGroupSummaryValues(groupIndex);
    return IsValidSummaryValuesIndex(values, index) ? values[index] : Variant::Null();
}

void TcxDataSummary::SetGroupSummaryValue(int groupIndex, int index, const Variant& value)
{
    TcxDataGroups& groups = controller_->DataControllerInfo().DataGroups();
    if (groupIndex < 0 || groupIndex >= groups.GetItemCount()) return;
    // ItemRef reaches the group's own array; a copy, as GetGroupSummaryValues returns, would lose
    // the change.
    SetCustomValue(groups.ItemRef(groupIndex).SummaryValues, index, value);
}

// Finds the group that a row belongs to at a level, or -1 for a row outside the view. The group
// getters and setters accept -1 and then return nothing or do nothing.
int TcxDataSummary::GroupIndexOf(int rowIndex, int level) const
{
    const TcxDataGroups& groups = controller_->DataControllerInfo().DataGroups();
    if (rowIndex < 0 || rowIndex >= controller_->GetRowCount()) return -1;
    return groups.GetIndexByRowIndexLevel(rowIndex, level);
}

Variant TcxDataSummary::GetGroupSummaryDisplayValue(int rowIndex, int level, int index) const
{
    return GetGroupSummaryValue(GroupIndexOf(rowIndex, level), index);
}

void TcxDataSummary::SetGroupSummaryDisplayValue(int rowIndex, int level, int index, const Variant& value)
{
    SetGroupSummaryValue(GroupIndexOf(rowIndex, level), index, value);
}

std::string TcxDataSummary::GetGroupSummaryText(int rowIndex) const
{
    // Level -1 leaves the level open, and the one actually found is read from the group to choose
    // its items.
    const int group = GroupIndexOf(rowIndex, -1);
    if (group == -1) return std::string();
    TcxDataGroupSummaryItems* items =
        GetGroupSummaryItems(controller_->DataControllerInfo().DataGroups().GetLevel(group));
    const Variant values = GetGroupSummaryValues(group);
    if (!items || !values.IsArray()) return std::string();
    std::string text;
    items->GetGroupText(values, text);
    return text;
}

// The result is an index among all items of the level and not just the footer ones, so it fits
// GetGroupFooterSummaryText as it is.
int TcxDataSummary::GetGroupFooterIndexOfItemLink(int level, const hostlib::TObject* item) const
{
    TcxDataGroupSummaryItems* items = GetGroupSummaryItems(level);
    if (!items) return -1;
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->Position() == spFooter && items->Items(i)->GetItemLink() == item) return i;
    return -1;
}

std::string TcxDataSummary::GetGroupFooterSummaryText(int rowIndex, int level, int index) const
{
    const int group = GroupIndexOf(rowIndex, level);
    TcxDataGroupSummaryItems* items = GetGroupSummaryItems(level);
    const Variant values = GetGroupSummaryValues(group);
    // The lookups above accept a missing group, so all tests can stand together here, before the
    // item and its value are used.
    if (group == -1 || !items || index < 0 || index >= items->Count() || !IsValidSummaryValuesIndex(values, index))
        return std::string();
    // Passing true selects the footer formats, where a default sum carries no "SUM=" in front.
    return items->Items(index)->FormatValue(values[index], true);
}
