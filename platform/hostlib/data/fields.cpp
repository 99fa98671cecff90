/*
 * Gives database fields their behaviour: class registration, conversion of values to the field's
 * type, and text for showing and editing. A field that belongs to a data set keeps no record value
 * of its own; reads and writes pass through GetAsVariant and SetAsVariant to the owning data set,
 * or for a lookup field to a second data set. Typed classes replace ConvertValue, GetText and
 * SetTextValue, while Null handling and event handlers stay in the TField base. Construct runs
 * from the base class down, so a descendant sets its data type after the inherited call.
 */
#include "platform/hostlib/data/fields.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/hostlib/data/dataset.h"
#include "platform/hostlib/core/format.h"

namespace hostlib {

// ---- shared -------------------------------------------------------------------

void DatabaseError(const std::string& message, const TComponent* component)
{
    // A missing component and one without a name are treated alike: the message goes out without a
    // prefix. A field named "Field1" would give "Field1: message".
    if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

// The pointer parameter is unnamed and unused; its type just selects the overload for this enum.
// The names below follow the order of the enumerators, so a new field type has to go into both
// lists at the same position.
const TEnumInfo& EnumTypeInfo(TFieldType*)
{
    static const TEnumInfo info{"TFieldType",
                                {"ftUnknown",  "ftString",    "ftSmallint", "ftInteger",     "ftWord",     "ftBoolean",
                                 "ftFloat",    "ftCurrency",  "ftBCD",      "ftDate",        "ftTime",     "ftDateTime",
                                 "ftBytes",    "ftVarBytes",  "ftAutoInc",  "ftBlob",        "ftMemo",     "ftGraphic",
                                 "ftFmtMemo",  "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",   "ftFixedChar",
                                 "ftWideString", "ftLargeint", "ftADT",     "ftArray",       "ftReference", "ftDataSet",
                                 "ftOraBlob",  "ftOraClob",   "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
                                 "ftTimeStamp", "ftFMTBcd"},
                                0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TFieldKind*)
{
    static const TEnumInfo info{"TFieldKind", {"fkData", "fkCalculated", "fkLookup", "fkInternalCalc", "fkAggregate"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TLocateOption*)
{
    static const TEnumInfo info{"TLocateOption", {"loCaseInsensitive", "loPartialKey"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TFilterOption*)
{
    static const TEnumInfo info{"TFilterOption", {"foCaseInsensitive", "foNoPartialCompare"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TAlignment*)
{
    static const TEnumInfo info{"TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}, 0};
    return info;
}

// Splits a semicolon list such as "KeyFields" into trimmed names, dropping empty parts but keeping
// order and duplicates. "A; B;;C" gives A, B and C; an empty string gives an empty list.
std::vector<std::string> SplitFieldNames(const std::string& names)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The test is <= so that start may equal the length, where substr still yields an empty view.
    // For "A;" the second pass starts at 2, finds no separator, takes an empty name and moves
    // start to 3, which ends the loop. A start beyond the length would make substr throw.
    while (start <= names.size()) {
        std::size_t end = names.find(';', start);
        if (end == std::string::npos) end = names.size();
        std::string name = Trim(std::string_view(names).substr(start, end - start));
        if (!name.empty()) out.push_back(std::move(name));
        start = end + 1;
    }
    return out;
}

// ---- TField -------------------------------------------------------------------

TClass TField::StaticClass()
{
    return DefineClass<TField, TComponent>("TField", [](ClassBuilder<TField>& b) {
        b.Property("FieldName", &TField::FieldName, &TField::SetFieldName);
        b.Property("FieldKind", &TField::FieldKind, &TField::SetFieldKind).Default(fkData);
        b.Property("Alignment", &TField::Alignment, &TField::SetAlignment);
        b.Property("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel);
        b.Property("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth);
        b.Property("EditMask", &TField::EditMask, &TField::SetEditMask);
        b.Property("Origin", &TField::Origin, &TField::SetOrigin);
        b.Property("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly).Default(false);
        b.Property("Required", &TField::Required, &TField::SetRequired).Default(false);
        b.Property("Visible", &TField::Visible, &TField::SetVisible).Default(true);
        b.Property("Size", &TField::Size, &TField::SetSize).Default(0);
        b.Property("KeyFields", &TField::KeyFields, &TField::SetKeyFields);
        b.Property("LookupKeyFields", &TField::LookupKeyFields, &TField::SetLookupKeyFields);
        b.Property("LookupResultField", &TField::LookupResultField, &TField::SetLookupResultField);
        b.Property("LookupDataSet", &TField::LookupDataSet, &TField::SetLookupDataSet);
        b.Property("Lookup", &TField::Lookup, &TField::SetLookup).Default(false).Stored(false);
        b.EventProperty("OnGetText", &TField::OnGetText);
        b.EventProperty("OnSetText", &TField::OnSetText);
        b.EventProperty("OnChange", &TField::OnChange);
        b.EventProperty("OnValidate", &TField::OnValidate);
    });
}

void TField::Construct(TComponent* owner)
{
    TComponent::Construct(owner);
    // A class of another module may convert or read by its own rules; the
    // library's own are known, and the object's class never changes.
    const TClass cls = ClassType();
    // The match is on the exact class, so a class derived from one of these does not count as
    // plain, and neither does TAggregateField, which is not listed. A new library class gets the
    // plain treatment after it is added here.
    const TClass plain[] = {TField::StaticClass(),         TStringField::StaticClass(),   TWideStringField::StaticClass(),
                            TNumericField::StaticClass(),  TIntegerField::StaticClass(),  TSmallintField::StaticClass(),
                            TWordField::StaticClass(),     TAutoIncField::StaticClass(),  TLargeintField::StaticClass(),
                            TFloatField::StaticClass(),    TCurrencyField::StaticClass(), TBCDField::StaticClass(),
                            TFMTBCDField::StaticClass(),   TBooleanField::StaticClass(),  TDateTimeField::StaticClass(),
                            TDateField::StaticClass(),     TTimeField::StaticClass(),     TSQLTimeStampField::StaticClass(),
                            TBlobField::StaticClass(),     TMemoField::StaticClass(),     TGraphicField::StaticClass(),
                            TVariantField::StaticClass()};
    convertsPlainly_ = std::find(std::begin(plain), std::end(plain), cls) != std::end(plain);
    // A wide string reads as an OleStr.
    readsStoredValue_ = convertsPlainly_ && cls != TWideStringField::StaticClass();
}

// Detaches from both data sets before the inherited Destroy, so neither is left with a pointer to
// a field that is gone. The lookup data set is merely observed through a free notification, not
// owned.
void TField::Destroy()
{
    if (dataSet_) dataSet_->RemoveField(this);
    dataSet_ = nullptr;
    if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(this);
    lookupDataSet_ = nullptr;
    TComponent::Destroy();
}

void TField::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // The lookup data set is being removed, so the pointer is just dropped. LookupValue then reads
    // as Null, and WriteLookup raises an error instead of touching the old object.
    if (operation == opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

// Moves the field between data sets; null detaches it. Setting the current data set again does
// nothing, so the field keeps its place in the list.
void TField::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->RemoveField(this);
    // Cleared before AddField and set again after it returns. If AddField throws, the field is
    // left detached, and Destroy will not try to remove it from a data set that did not take it.
    dataSet_ = nullptr;
    if (dataSet) {
        dataSet->AddField(this);
        dataSet_ = dataSet;
    }
}

void TField::SetFieldName(const std::string& name)
{
    // SameText ignores case, so changing "id" to "ID" skips the search, which would otherwise find
    // this very field and report a duplicate. A field without a data set takes any name here.
    if (dataSet_ && !SameText(name, fieldName_) && dataSet_->FindField(name))
        DatabaseError(Format(db_messages::SDuplicateFieldName, name), dataSet_);
    fieldName_ = name;
}

// Position in the data set's field list, found by a linear search. The result is -1 when the field
// has no data set or is not in the list.
int TField::Index() const
{
    if (!dataSet_) return -1;
    const auto& list = dataSet_->FieldList();
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Drops the free notification on the old data set before asking for one on the new. The
// notification is what lets Notification clear the pointer when the lookup data set goes away
// first.
void TField::SetLookupDataSet(TDataSet* dataSet)
{
    if (dataSet == lookupDataSet_) return;
    if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(this);
    lookupDataSet_ = dataSet;
    if (dataSet) dataSet->FreeNotification(this);
}

// The common source for the As... readers and the text methods. A detached field reads as Null,
// whereas SetAsVariant raises an error in that state. A lookup field is worked out anew on each
// read.
Variant TField::GetAsVariant() const
{
    if (!dataSet_) return Variant::Null();
    if (fieldKind_ == fkLookup) return LookupValue();
    return dataSet_->ReadFieldValue(*this);
}

// Finds the lookup record whose key fields equal this record's key values and returns its result
// field. Incomplete lookup settings or a closed lookup data set give Null, not an error. The field
// must have a data set, which GetAsVariant checks before calling.
Variant TField::LookupValue() const
{
    if (!lookupDataSet_ || keyFields_.empty() || lookupKeyFields_.empty() || lookupResultField_.empty())
        return Variant::Null();
    if (!lookupDataSet_->Active()) return Variant::Null();
    const Variant keys = dataSet_->FieldValues(keyFields_);
    if (keys.IsNull()) return Variant::Null();
    // Several key fields give an array of values, and one Null among them is enough to stop the
    // search: keys of 7 and Null yield Null without asking the lookup data set.
    if (keys.IsArray())
        for (const Variant& v : keys.ArrayItems())
            if (v.IsNull()) return Variant::Null();
    return lookupDataSet_->Lookup(lookupKeyFields_, keys, lookupResultField_);
}

void TField::WriteLookup(const Variant& value)
{
    // Writing a lookup field chooses the lookup record whose result is the
    // value and copies its keys into the key fields.
    if (!lookupDataSet_ || keyFields_.empty() || lookupKeyFields_.empty() || lookupResultField_.empty())
        DatabaseError(Format(db_messages::SLookupInfoError, DisplayName()), dataSet_);
    Variant keys = Variant::Null();
    // The search of LookupValue turned round: it looks in the result field and returns the key
    // fields. A Null value skips the search and writes Null keys, which clears the choice.
    if (!value.IsNull()) keys = lookupDataSet_->Lookup(lookupResultField_, value, lookupKeyFields_);
    dataSet_->SetFieldValues(keyFields_, keys);
    OnChange(this);
}

// Writes through the data set after StoredValue has prepared the value. A lookup field leaves
// early because it has no stored value of its own; its key fields are changed instead.
void TField::SetAsVariant(const Variant& value)
{
    if (!dataSet_) DatabaseError(db_messages::SDataSetClosed, this);
    if (fieldKind_ == fkLookup) {
        WriteLookup(value);
        return;
    }
    dataSet_->WriteFieldValue(*this, StoredValue(value));
}

void TField::CheckRange(const Variant& value, const Variant& min, const Variant& max) const
{
    // Two zero limits mean that no range is set, and Null passes under any limits. Otherwise both
    // ends are inclusive and both count: 0 to 10 accepts 10 and refuses 11, while a minimum of 5
    // with the maximum left at 0 accepts no value. Limits therefore have to be set as a pair.
    if (value.IsNull() || (min == max && min == Variant(0))) return;
    if (value < min || max < value)
        DatabaseError(Format(db_messages::SFieldRangeError, VarToStr(value), DisplayName(), VarToStr(min), VarToStr(max)));
}

std::string TField::AsString() const
{
    const Variant v = GetAsVariant();
    return v.IsNull() ? std::string() : GetAsString();
}

// Goes through SetTextValue, so the typed classes parse the text by their own rules. The OnSetText
// handler is not called on this path; SetText is the one that calls it.
void TField::SetAsString(const std::string& value) { SetTextValue(value); }

// Null reads as 0 here, and likewise as 0.0, false or a default Currency in the readers below. A
// caller that must tell Null from zero has to look at the variant itself.
int TField::AsInteger() const
{
    const Variant v = GetAsVariant();
    return v.IsNull() ? 0 : v.AsInteger();
}

double TField::AsFloat() const
{
    const Variant v = GetAsVariant();
    return v.IsNull() ? 0.0 : v.AsDouble();
}

bool TField::AsBoolean() const
{
    const Variant v = GetAsVariant();
    return v.IsNull() ? false : v.AsBoolean();
}

TDateTime TField::AsDateTime() const
{
    const Variant v = GetAsVariant();
    return v.IsNull() ? 0.0 : v.AsDate();
}

Currency TField::AsCurrency() const
{
    const Variant v = GetAsVariant();
    return v.IsNull() ? Currency() : v.AsCurrency();
}

std::string TField::GetText(bool) const { return VarToStr(GetAsVariant()); }

void TField::SetTextValue(const std::string& text) { SetAsVariant(Variant(text)); }

// Text for editing, with false passed on as the display flag; DisplayText is the same with true. A
// handler replaces the whole result and is also called for Null, starting from an empty text.
std::string TField::Text() const
{
    std::string text;
    if (OnGetText) OnGetText(const_cast<TField*>(this), text, false);
    else text = GetAsVariant().IsNull() ? std::string() : GetText(false);
    // Without a handler, Null becomes an empty text before GetText is reached. The typed GetText
    // methods rely on this and convert the value with no Null test of their own.
    return text;
}

std::string TField::DisplayText() const
{
    std::string text;
    if (OnGetText) OnGetText(const_cast<TField*>(this), text, true);
    else text = GetAsVariant().IsNull() ? std::string() : GetText(true);
    return text;
}

// Entry for text typed by a user. An OnSetText handler takes over completely. Otherwise an empty
// text clears the field to Null, except for the three string types, where an empty string is a
// value in its own right.
void TField::SetText(const std::string& text)
{
    if (OnSetText) OnSetText(this, text);
    else if (text.empty() && dataType_ != ftString && dataType_ != ftWideString && dataType_ != ftFixedChar)
        Clear();
    else SetTextValue(text);
}

bool TField::CanModify() const
{
    if (readOnly_ || !dataSet_ || !dataSet_->CanModify()) return false;
    // A lookup field can be changed because writing it changes its key fields, so it needs some.
    // Of the other kinds just fkData passes, and then with a field number above 0; calculated and
    // aggregate fields are refused.
    if (fieldKind_ == fkLookup) return !keyFields_.empty();
    return fieldKind_ == fkData && fieldNo_ > 0;
}

// The cast matters where char is signed: bytes of a multi-byte UTF-8 character would otherwise be
// negative and be refused as control characters.
bool TField::IsValidChar(char ch) const { return static_cast<unsigned char>(ch) >= 0x20 || ch == '\t'; }

void TField::FocusControl()
{
    if (!dataSet_) return;
    TField* field = this;
    // The event carries the address of the local pointer, not the field itself, so a receiver must
    // read it as a TField** and must not keep it after this call returns.
    dataSet_->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(&field));
}

// ---- string fields ----------------------------------------------------------------

TClass TStringField::StaticClass() { return DefineClass<TStringField, TField>("TStringField"); }

// The inherited call comes first, then the string defaults. Size counts bytes, as ConvertValue
// measures it; 20 applies until another size is set.
void TStringField::Construct(TComponent* owner)
{
    TField::Construct(owner);
    SetDataType(ftString);
    SetSize(20);
    SetStoresAsIs(AsIs::Text);
}

Variant TStringField::ConvertValue(const Variant& value) const
{
    // A text that fits is already the field's value.
    if (value.VarType() == varString && (Size() <= 0 || static_cast<int>(value.StringValue()->size()) <= Size())) return value;
    std::string text = value.AsString();
    if (Size() > 0 && static_cast<int>(text.size()) > Size()) {
        // Steps back to the start of a UTF-8 character so that the cut does not leave half of one.
        // With Size 4, "abcé" takes 5 bytes; byte 4 is a continuation byte, so the cut moves to 3
        // and "abc" is kept. The index is within the text because this branch needs a text longer
        // than Size.
        std::size_t cut = static_cast<std::size_t>(Size());
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    return Variant(std::move(text));
}

TClass TWideStringField::StaticClass() { return DefineClass<TWideStringField, TStringField>("TWideStringField"); }

void TWideStringField::Construct(TComponent* owner)
{
    TStringField::Construct(owner);
    SetDataType(ftWideString);
}

// Wraps the stored text again as an OleStr on each read but passes Null through. This is why
// Construct leaves readsStoredValue_ false for this class: the stored variant is not what a reader
// gets.
Variant TWideStringField::GetAsVariant() const
{
    const Variant v = TStringField::GetAsVariant();
    return v.IsNull() ? v : Variant::FromOleStr(v.AsString());
}

// ---- numeric fields -----------------------------------------------------------------

namespace {

// Typed number text without blanks; a money text may carry the currency
// symbol.
std::string NumberText(const std::string& text, bool currency)
{
    std::string t = Trim(text);
    const std::string& symbol = FormatSettings().CurrencyString;
    // Trimmed a second time because removing the symbol can leave a blank: with "$" as the symbol,
    // "$ 12.50" becomes " 12.50" and then "12.50". An empty symbol is skipped, as there is nothing
    // to replace.
    if (currency && !symbol.empty()) t = Trim(StringReplace(t, symbol, "", rfReplaceAll));
    return t;
}

}  // namespace

TClass TNumericField::StaticClass()
{
    return DefineClass<TNumericField, TField>("TNumericField", [](ClassBuilder<TNumericField>& b) {
        b.Property("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat);
        b.Property("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat);
    });
}

void TNumericField::Construct(TComponent* owner)
{
    TField::Construct(owner);
    SetAlignment(taRightJustify);
}

// The edit format counts for edit text alone, and an empty one falls back to the display format.
// An empty result tells GetText to use its default form.
const std::string& TNumericField::FormatFor(bool displayText) const
{
    return displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
}

// Tests one character, not whether the whole text is a number; "e" and the decimal separator are
// let in for floating-point input. Integer fields narrow this to digits and signs.
bool TNumericField::IsValidChar(char ch) const
{
    return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == 'e' || ch == 'E' ||
           ch == FormatSettings().DecimalSeparator;
}

TClass TIntegerField::StaticClass()
{
    return DefineClass<TIntegerField, TNumericField>("TIntegerField", [](ClassBuilder<TIntegerField>& b) {
        b.Property("MinValue", &TIntegerField::MinValue, &TIntegerField::SetMinValue).Default(0);
        b.Property("MaxValue", &TIntegerField::MaxValue, &TIntegerField::SetMaxValue).Default(0);
    });
}

void TIntegerField::Construct(TComponent* owner)
{
    TNumericField::Construct(owner);
    SetDataType(ftInteger);
    // The type limits are read once and kept for ConvertValue. They must be set before
    // KnowStoredRange, which uses them to work out the range it reports.
    typeMin_ = TypeMin();
    typeMax_ = TypeMax();
    KnowStoredRange();
}

// Tells the base which integers need no conversion: those within both the type's limits and the
// MinValue to MaxValue range. With type limits of -32768 to 32767 and a range of 0 to 100, that is
// 0 to 100. The bounds are worked out from the current limits, so a later change counts after
// another call.
void TIntegerField::KnowStoredRange()
{
    // A larger integer converts to another type.
    if (ClassType() == TLargeintField::StaticClass()) return;
    const bool ranged = minValue_ != 0 || maxValue_ != 0;
    SetStoresAsIs(AsIs::Integer, ranged ? std::max(typeMin_, minValue_) : typeMin_, ranged ? std::min(typeMax_, maxValue_) : typeMax_);
}

bool TIntegerField::IsValidChar(char ch) const { return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-'; }

// Brings an integer, a text or another number to 64 bits first, so that a value too large for the
// field is seen before it is narrowed. With type limits of -32768 to 32767, "40000" raises an
// error instead of wrapping to -25536.
Variant TIntegerField::ConvertValue(const Variant& value) const
{
    const std::int64_t v = value.VarType() == varInteger ? value.AsInteger()
                           : VarIsStr(value)             ? StrToInt64(Trim(value.AsString()))
                                                         : value.AsInt64();
    if (v < typeMin_ || v > typeMax_)
        DatabaseError(Format(db_messages::SFieldRangeError, IntToStr(v), DisplayName(), IntToStr(typeMin_), IntToStr(typeMax_)));
    // The range as CheckRange applies it, on the integers themselves.
    if ((minValue_ != 0 || maxValue_ != 0) && (v < minValue_ || v > maxValue_))
        DatabaseError(Format(db_messages::SFieldRangeError, IntToStr(v), DisplayName(), IntToStr(minValue_), IntToStr(maxValue_)));
    // The narrowing keeps the value because the type limits were checked above; it relies on those
    // limits lying within 32 bits. TLargeintField replaces this method for that reason.
    return Variant(static_cast<std::int32_t>(v));
}

std::string TIntegerField::GetText(bool displayText) const
{
    const Variant v = GetAsVariant();
    const std::string& format = FormatFor(displayText);
    // With a format set, the number goes through double, which is exact for whole numbers up to
    // 2^53. Without one the full 64 bits are written, which matters to TLargeintField as it shares
    // this method.
    if (!format.empty()) return FormatFloat(format, static_cast<double>(v.AsInt64()));
    return IntToStr(v.AsInt64());
}

void TIntegerField::SetTextValue(const std::string& text)
{
    // Blank text means Null. The test is needed although SetText clears on empty text, because
    // SetAsString comes here directly and SetText does not catch a text made of blanks.
    if (Trim(text).empty()) Clear();
    else SetAsVariant(Variant(static_cast<long long>(StrToInt64(Trim(text)))));
}

TClass TSmallintField::StaticClass() { return DefineClass<TSmallintField, TIntegerField>("TSmallintField"); }
// The data type is set after the inherited Construct, which would otherwise overwrite it with
// ftInteger. The other integer classes below follow the same order.
void TSmallintField::Construct(TComponent* owner)
{
    TIntegerField::Construct(owner);
    SetDataType(ftSmallint);
}

TClass TWordField::StaticClass() { return DefineClass<TWordField, TIntegerField>("TWordField"); }
void TWordField::Construct(TComponent* owner)
{
    TIntegerField::Construct(owner);
    SetDataType(ftWord);
}

TClass TAutoIncField::StaticClass() { return DefineClass<TAutoIncField, TIntegerField>("TAutoIncField"); }
void TAutoIncField::Construct(TComponent* owner)
{
    TIntegerField::Construct(owner);
    SetDataType(ftAutoInc);
}

TClass TLargeintField::StaticClass() { return DefineClass<TLargeintField, TIntegerField>("TLargeintField"); }
void TLargeintField::Construct(TComponent* owner)
{
    TIntegerField::Construct(owner);
    SetDataType(ftLargeint);
}

// Keeps the full 64 bits and does not test the type limits of TIntegerField. MinValue and MaxValue
// still apply through CheckRange, where two zeros mean no range.
Variant TLargeintField::ConvertValue(const Variant& value) const
{
    const std::int64_t v = VarIsStr(value) ? StrToInt64(Trim(value.AsString())) : value.AsInt64();
    CheckRange(Variant(static_cast<long long>(v)), Variant(static_cast<long long>(MinValue())),
               Variant(static_cast<long long>(MaxValue())));
    return Variant(static_cast<long long>(v));
}

TClass TFloatField::StaticClass()
{
    return DefineClass<TFloatField, TNumericField>("TFloatField", [](ClassBuilder<TFloatField>& b) {
        b.Property("Currency", &TFloatField::Currency, &TFloatField::SetCurrency).Default(false);
        b.Property("Precision", &TFloatField::Precision, &TFloatField::SetPrecision).Default(15);
        b.Property("MinValue", &TFloatField::MinValue, &TFloatField::SetMinValue);
        b.Property("MaxValue", &TFloatField::MaxValue, &TFloatField::SetMaxValue);
    });
}

void TFloatField::Construct(TComponent* owner)
{
    TNumericField::Construct(owner);
    SetDataType(ftFloat);
}

// Out-of-range settings are adjusted silently: 1 becomes 2 and 20 becomes 15. Fifteen significant
// decimal digits are what a double holds reliably.
void TFloatField::SetPrecision(int value) { precision_ = std::clamp(value, 2, 15); }

Variant TFloatField::ConvertValue(const Variant& value) const
{
    const double v = VarIsStr(value) ? StrToFloat(Trim(value.AsString())) : value.AsDouble();
    // Infinity and not-a-number are refused on their own, because CheckRange lets any value
    // through when both limits are 0.
    if (!std::isfinite(v)) DatabaseError(Format(db_messages::SFieldTypeMismatch, DisplayName()));
    CheckRange(Variant(v), Variant(minValue_), Variant(maxValue_));
    return Variant(v);
}

std::string TFloatField::GetText(bool displayText) const
{
    const double v = GetAsVariant().AsDouble();
    const std::string& format = FormatFor(displayText);
    if (!format.empty()) return FormatFloat(format, v);
    // Used when no format applies. Display text gets the currency form, while edit text gets plain
    // fixed decimals, without symbol or thousands separators, so that it can be typed over and
    // parsed again.
    if (currency_)
        return FloatToStrF(v, displayText ? ffCurrency : ffFixed, precision_, FormatSettings().CurrencyDecimals);
    return FloatToStrF(v, ffGeneral, precision_, 0);
}

void TFloatField::SetTextValue(const std::string& text)
{
    const std::string t = NumberText(text, currency_);
    if (t.empty()) Clear();
    else SetAsVariant(Variant(StrToFloat(t)));
}

TClass TCurrencyField::StaticClass() { return DefineClass<TCurrencyField, TFloatField>("TCurrencyField"); }
// Changes just the type and the money text form. Conversion is inherited from TFloatField, so the
// value is still a double and not a Currency; TBCDField is the one that stores Currency.
void TCurrencyField::Construct(TComponent* owner)
{
    TFloatField::Construct(owner);
    SetDataType(ftCurrency);
    SetCurrency(true);
}

TClass TBCDField::StaticClass()
{
    return DefineClass<TBCDField, TNumericField>("TBCDField", [](ClassBuilder<TBCDField>& b) {
        b.Property("Currency", &TBCDField::Currency, &TBCDField::SetCurrency).Default(false);
        b.Property("Precision", &TBCDField::Precision, &TBCDField::SetPrecision).Default(0);
    });
}

void TBCDField::Construct(TComponent* owner)
{
    TNumericField::Construct(owner);
    SetDataType(ftBCD);
    SetSize(4);
}

Variant TBCDField::ConvertValue(const Variant& value) const
{
    // The type is written as hostlib::Currency because inside this class plain Currency names the
    // property's getter. The range test that follows works on Currency values directly, with
    // CheckRange's rule that two zero limits mean no range.
    const hostlib::Currency v = VarIsStr(value) ? StrToCurr(Trim(value.AsString())) : value.AsCurrency();
    if (!(minValue_ == hostlib::Currency() && maxValue_ == hostlib::Currency()) && (v < minValue_ || v > maxValue_))
        DatabaseError(Format(db_messages::SFieldRangeError, CurrToStr(v), DisplayName(), CurrToStr(minValue_), CurrToStr(maxValue_)));
    return Variant(v);
}

std::string TBCDField::GetText(bool displayText) const
{
    const hostlib::Currency v = GetAsVariant().AsCurrency();
    const std::string& format = FormatFor(displayText);
    if (!format.empty()) return FormatCurr(format, v);
    if (currency_) return CurrToStrF(v, displayText ? ffCurrency : ffFixed, FormatSettings().CurrencyDecimals);
    return CurrToStr(v);
}

void TBCDField::SetTextValue(const std::string& text)
{
    const std::string t = NumberText(text, currency_);
    if (t.empty()) Clear();
    else SetAsVariant(Variant(StrToCurr(t)));
}

TClass TFMTBCDField::StaticClass() { return DefineClass<TFMTBCDField, TBCDField>("TFMTBCDField"); }
// Differs from TBCDField in its data type alone, so its values also pass through Currency and have
// that type's range and decimals.
void TFMTBCDField::Construct(TComponent* owner)
{
    TBCDField::Construct(owner);
    SetDataType(ftFMTBcd);
}

// ---- Boolean ----------------------------------------------------------------------

TClass TBooleanField::StaticClass()
{
    return DefineClass<TBooleanField, TField>("TBooleanField", [](ClassBuilder<TBooleanField>& b) {
        b.Property("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
    });
}

void TBooleanField::Construct(TComponent* owner)
{
    TField::Construct(owner);
    SetDataType(ftBoolean);
}

// Splits at the first semicolon: "Yes;No" gives "Yes" for true and "No" for false. One side may be
// empty, so "Yes" alone shows nothing for false, but "" and ";" are refused. The check comes
// before the members change, so a refused value leaves the old texts in place.
void TBooleanField::SetDisplayValues(const std::string& values)
{
    const std::size_t sep = values.find(';');
    std::string t = sep == std::string::npos ? values : values.substr(0, sep);
    std::string f = sep == std::string::npos ? std::string() : values.substr(sep + 1);
    if (t.empty() && f.empty()) DatabaseError(Format("Invalid display values '%s'", values), this);
    displayValues_ = values;
    trueText_ = t;
    falseText_ = f;
}

Variant TBooleanField::ConvertValue(const Variant& value) const
{
    // Text assigned as a value is read by TryStrToBool, not by the field's display texts. Those
    // are recognised in SetTextValue, which passes on a real Boolean.
    if (VarIsStr(value)) {
        bool b = false;
        if (!TryStrToBool(Trim(value.AsString()), b))
            DatabaseError(Format(db_messages::SNotBoolean, value.AsString(), DisplayName()));
        return Variant(b);
    }
    return Variant(value.AsBoolean());
}

std::string TBooleanField::GetText(bool) const { return GetAsVariant().AsBoolean() ? trueText_ : falseText_; }

void TBooleanField::SetTextValue(const std::string& text)
{
    const std::string t = Trim(text);
    if (t.empty()) {
        Clear();
        return;
    }
    // A prefix of either display value picks it, like typing into a grid.
    auto matches = [&](const std::string& candidate) {
        return !candidate.empty() && AnsiSameText(t, Copy(candidate, 1, static_cast<int>(t.size())));
    };
    // A prefix counts when it fits one side alone: with "Yes;No", "y" sets true. With "On;Off",
    // "o" fits both and raises an error, while "of" sets false. The whole-text tests after it
    // settle a display text that begins the other: with "A;AB", typing "A" sets true.
    if (matches(trueText_) && !matches(falseText_)) SetAsVariant(Variant(true));
    else if (matches(falseText_) && !matches(trueText_)) SetAsVariant(Variant(false));
    else if (AnsiSameText(t, trueText_)) SetAsVariant(Variant(true));
    else if (AnsiSameText(t, falseText_)) SetAsVariant(Variant(false));
    else DatabaseError(Format(db_messages::SNotBoolean, t, DisplayName()));
}

int TBooleanField::DefaultWidth() const
{
    // The longer of the two texts in bytes, but at least 5: "Yes;No" gives 5 and
    // "Approved;Refused" gives 8.
    return static_cast<int>(std::max({trueText_.size(), falseText_.size(), std::size_t{5}}));
}

// ---- date and time --------------------------------------------------------------

TClass TDateTimeField::StaticClass()
{
    return DefineClass<TDateTimeField, TField>("TDateTimeField", [](ClassBuilder<TDateTimeField>& b) {
        b.Property("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat);
    });
}

void TDateTimeField::Construct(TComponent* owner)
{
    TField::Construct(owner);
    SetDataType(ftDateTime);
}

// Text is read by ParseText, which the date and time classes replace with their own parser. A
// value that is not text is taken whole, so a TDateField given a date with a time keeps both parts
// here.
Variant TDateTimeField::ConvertValue(const Variant& value) const
{
    if (VarIsStr(value)) return Variant::FromDate(ParseText(Trim(value.AsString())));
    return Variant::FromDate(value.AsDate());
}

std::string TDateTimeField::DefaultText(TDateTime value) const { return DateTimeToStr(value); }
TDateTime TDateTimeField::ParseText(const std::string& text) const { return StrToDateTime(text); }

std::string TDateTimeField::GetText(bool displayText) const
{
    const TDateTime v = GetAsVariant().AsDate();
    // The format is left out of edit text, which uses DefaultText instead. DefaultText and
    // ParseText form a pair, so a class that replaces one should replace the other to keep edited
    // text readable.
    if (displayText && !displayFormat_.empty()) return FormatDateTime(displayFormat_, v);
    return DefaultText(v);
}

void TDateTimeField::SetTextValue(const std::string& text)
{
    const std::string t = Trim(text);
    if (t.empty()) Clear();
    else SetAsVariant(Variant::FromDate(ParseText(t)));
}

TClass TDateField::StaticClass() { return DefineClass<TDateField, TDateTimeField>("TDateField"); }
void TDateField::Construct(TComponent* owner)
{
    TDateTimeField::Construct(owner);
    SetDataType(ftDate);
}
std::string TDateField::DefaultText(TDateTime value) const { return DateToStr(value); }
TDateTime TDateField::ParseText(const std::string& text) const { return StrToDate(text); }

TClass TTimeField::StaticClass() { return DefineClass<TTimeField, TDateTimeField>("TTimeField"); }
void TTimeField::Construct(TComponent* owner)
{
    TDateTimeField::Construct(owner);
    SetDataType(ftTime);
}
std::string TTimeField::DefaultText(TDateTime value) const { return TimeToStr(value); }
TDateTime TTimeField::ParseText(const std::string& text) const { return StrToTime(text); }

TClass TSQLTimeStampField::StaticClass() { return DefineClass<TSQLTimeStampField, TDateTimeField>("TSQLTimeStampField"); }
void TSQLTimeStampField::Construct(TComponent* owner)
{
    TDateTimeField::Construct(owner);
    SetDataType(ftTimeStamp);
}

// ---- binary, variant, aggregate ----------------------------------------------------

TClass TBlobField::StaticClass() { return DefineClass<TBlobField, TField>("TBlobField"); }
void TBlobField::Construct(TComponent* owner)
{
    TField::Construct(owner);
    SetDataType(ftBlob);
}

// Content is held as a string of bytes whatever the variant held before. Memo and graphic fields
// share this conversion, and no length limit is applied, unlike in TStringField.
Variant TBlobField::ConvertValue(const Variant& value) const { return Variant(value.AsString()); }

// Binary content is not shown as text.
std::string TBlobField::GetText(bool) const { return "(" + std::string(ClassName() == "TGraphicField" ? "GRAPHIC" : "BLOB") + ")"; }

TClass TMemoField::StaticClass() { return DefineClass<TMemoField, TBlobField>("TMemoField"); }
void TMemoField::Construct(TComponent* owner)
{
    TBlobField::Construct(owner);
    SetDataType(ftMemo);
}
// Display text is a fixed marker, so a grid does not show the whole memo; edit text is the real
// content. The base TBlobField gives its marker in both cases.
std::string TMemoField::GetText(bool displayText) const
{
    return displayText ? std::string("(MEMO)") : GetAsVariant().AsString();
}

TClass TGraphicField::StaticClass() { return DefineClass<TGraphicField, TBlobField>("TGraphicField"); }
void TGraphicField::Construct(TComponent* owner)
{
    TBlobField::Construct(owner);
    SetDataType(ftGraphic);
}

TClass TVariantField::StaticClass() { return DefineClass<TVariantField, TField>("TVariantField"); }
void TVariantField::Construct(TComponent* owner)
{
    TField::Construct(owner);
    SetDataType(ftVariant);
}

TClass TAggregateField::StaticClass()
{
    return DefineClass<TAggregateField, TField>("TAggregateField", [](ClassBuilder<TAggregateField>& b) {
        b.Property("DisplayFormat", &TAggregateField::DisplayFormat, &TAggregateField::SetDisplayFormat);
        b.Property("Currency", &TAggregateField::Currency, &TAggregateField::SetCurrency).Default(false);
        b.Property("Precision", &TAggregateField::Precision, &TAggregateField::SetPrecision).Default(15);
    });
}

// Sets no data type, as the result may be of different types. The kind and the read-only flag each
// make CanModify refuse the field.
void TAggregateField::Construct(TComponent* owner)
{
    TField::Construct(owner);
    SetFieldKind(fkAggregate);
    SetReadOnly(true);
}

std::string TAggregateField::GetText(bool displayText) const
{
    // Reads the field's own value_, not the data set. A result that is not numeric is turned to
    // text as it is, before the number formats are tried.
    const Variant v = value_;
    if (!VarIsNumeric(v)) return VarToStr(v);
    if (displayText && !displayFormat_.empty()) return FormatFloat(displayFormat_, v.AsDouble());
    if (currency_) return FloatToStrF(v.AsDouble(), displayText ? ffCurrency : ffFixed, precision_, FormatSettings().CurrencyDecimals);
    return FloatToStrF(v.AsDouble(), ffGeneral, precision_, 0);
}

// Chooses the class to create for a column type. Several types share a class, and the new field
// starts with that class's own type: ftGuid gives a TStringField, whose Construct sets ftString.
TClass DefaultFieldClass(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
        return TStringField::StaticClass();
    case ftWideString:
        return TWideStringField::StaticClass();
    case ftSmallint:
        return TSmallintField::StaticClass();
    case ftInteger:
        return TIntegerField::StaticClass();
    case ftWord:
        return TWordField::StaticClass();
    case ftAutoInc:
        return TAutoIncField::StaticClass();
    case ftLargeint:
        return TLargeintField::StaticClass();
    case ftBoolean:
        return TBooleanField::StaticClass();
    case ftFloat:
        return TFloatField::StaticClass();
    case ftCurrency:
        return TCurrencyField::StaticClass();
    case ftBCD:
        return TBCDField::StaticClass();
    case ftFMTBcd:
        return TFMTBCDField::StaticClass();
    case ftDate:
        return TDateField::StaticClass();
    case ftTime:
        return TTimeField::StaticClass();
    case ftDateTime:
        return TDateTimeField::StaticClass();
    case ftTimeStamp:
        return TSQLTimeStampField::StaticClass();
    case ftMemo:
    case ftFmtMemo:
        return TMemoField::StaticClass();
    case ftGraphic:
        return TGraphicField::StaticClass();
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
        return TBlobField::StaticClass();
    case ftVariant:
        return TVariantField::StaticClass();
    default:
        // Types without a field class end here, among them ftUnknown, ftCursor, ftDataSet,
        // ftOraBlob and ftInterface. A caller has to test for null before creating a field.
        return nullptr;
    }
}

}  // namespace hostlib
