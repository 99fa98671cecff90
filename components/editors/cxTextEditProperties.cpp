// The text editor's properties and the unit's text helpers.
#include <algorithm>
#include <cctype>

#include "components/data/bcd_timestamp.h"
#include "components/data/cxVariants.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditControl.h"
#include "components/editors/cxTextEdit.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/system/scope_guard.h"
#include "platform/system/text_conversion.h"

using namespace hostlib;

// The unnamed pointer is never read; its type alone picks the overload for the enum, so callers
// may pass a null pointer. The static is built on the first call and the reference stays valid
// afterwards.
const TEnumInfo& EnumTypeInfo(TcxEditEchoMode*)
{
    static const TEnumInfo info{"TcxEditEchoMode", {"eemNormal", "eemPassword"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxTextEditViewStyle*)
{
    static const TEnumInfo info{"TcxTextEditViewStyle", {"vsNormal", "vsHideCursor", "vsButtonsOnly", "vsButtonsAutoWidth"}, 0};
    return info;
}

namespace {


// Numeric variants are read directly, without a detour through text. Anything else is parsed from
// its text, and a false result tells the caller to go on with that text as it is.
bool TryTextToDouble(const Variant& value, double& result)
{
    if (VarIsNumericEx(value)) {
        result = value.AsDouble();
        return true;
    }
    return TryStrToFloat(VarToStr(value), result);
}

// The value as text, or as a formatted number when it reads as one.
std::string FormatNumber(const std::string& format, const Variant& value)
{
    double number = 0;
    return TryTextToDouble(value, number) ? FormatFloat(format, number) : VarToStr(value);
}

} // namespace

// ---- TcxTextEditPropertiesValues ---------------------------------------------------

TClass TcxTextEditPropertiesValues::StaticClass()
{
    return DefineClass<TcxTextEditPropertiesValues, TcxCustomEditPropertiesValues>(
        "TcxTextEditPropertiesValues", [](ClassBuilder<TcxTextEditPropertiesValues>& b) {
            using V = TcxTextEditPropertiesValues;
            b.Property("DisplayFormat", &V::DisplayFormat, &V::SetDisplayFormat).Stored(&V::IsDisplayFormatStored);
            b.Property("EditFormat", &V::EditFormat, &V::SetEditFormat).Stored(&V::IsEditFormatStored);
            // The flag is never written out: setting the length itself raises it again through
            // TcxCustomTextEditProperties::SetMaxLength.
            b.Property("MaxLength", &V::MaxLength, &V::SetMaxLength).Stored(false);
            b.Property("MaxValue", &V::MaxValue, &V::SetMaxValue).Stored(&V::IsMaxValueStored);
            b.Property("MinValue", &V::MinValue, &V::SetMinValue).Stored(&V::IsMinValueStored);
        });
}

TcxCustomTextEditProperties* TcxTextEditPropertiesValues::TextProperties() const
{
    // Null when there are no owning properties or they are of another kind, so callers test the
    // result before using it.
    return dynamic_cast<TcxCustomTextEditProperties*>(Properties());
}

void TcxTextEditPropertiesValues::Set(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    Changed();
}

// Works apart from Set because a changed length limit is reported to the owning properties through
// MaxLengthChanged, not through this object's Changed.
void TcxTextEditPropertiesValues::SetMaxLength(bool value)
{
    if (maxLength_ == value)
        return;
    maxLength_ = value;
    if (auto* properties = TextProperties())
        properties->MaxLengthChanged();
}

bool TcxTextEditPropertiesValues::IsDisplayFormatStored() const
{
    auto* properties = TextProperties();
    // An assigned empty format is not the same as an unassigned one, which falls back to the
    // provider, and an empty string alone cannot show the difference. A non-empty format raises
    // the flag itself when it is set, so the flag is kept only for the empty case.
    return displayFormat_ && properties && properties->DisplayFormat().empty();
}

bool TcxTextEditPropertiesValues::IsEditFormatStored() const
{
    auto* properties = TextProperties();
    return editFormat_ && properties && properties->EditFormat().empty();
}

bool TcxTextEditPropertiesValues::IsMaxValueStored() const
{
    auto* properties = TextProperties();
    // Same rule as for the formats, with 0 as the ambiguous value: an assigned maximum of 0 needs
    // the flag, while one of 100 raises it again by being set.
    return maxValue_ && properties && properties->MaxValue() == 0.0;
}

bool TcxTextEditPropertiesValues::IsMinValueStored() const
{
    auto* properties = TextProperties();
    return minValue_ && properties && properties->MinValue() == 0.0;
}

void TcxTextEditPropertiesValues::Assign(TPersistent* source)
{
    cxAssignKind(*this, source, [this](TPersistent* s) { TcxCustomEditPropertiesValues::Assign(s); },
                 [this](const TcxTextEditPropertiesValues& other) {
                     SetDisplayFormat(other.displayFormat_);
                     SetEditFormat(other.editFormat_);
                     // Goes through the setter so that a differing flag also reaches
                     // MaxLengthChanged of the owning properties.
                     SetMaxLength(other.maxLength_);
                     SetMaxValue(other.maxValue_);
                     SetMinValue(other.minValue_);
                 });
}

void TcxTextEditPropertiesValues::RestoreDefaults()
{
    cxWithinUpdate(*this, [this] {
        TcxCustomEditPropertiesValues::RestoreDefaults();
        // Lowering a flag does not erase the value kept in the properties. The getters there
        // merely stop using it and answer with the provider's or class default.
        SetDisplayFormat(false);
        SetEditFormat(false);
        SetMaxLength(false);
        SetMaxValue(false);
        SetMinValue(false);
    });
}

// ---- TcxCustomTextEditProperties: life and copies ----------------------------------

TClass TcxCustomTextEditProperties::StaticClass()
{
    return DefineClass<TcxCustomTextEditProperties, TcxCustomEditProperties>("TcxCustomTextEditProperties");
}

void TcxCustomTextEditProperties::Construct(TPersistent* owner)
{
    TcxCustomEditProperties::Construct(owner);
    lookupItems_.reset(CreateObject<TStringList>());
    // From here on every edit of the list is reported to LookupItemsChanged, including the copying
    // done in Assign.
    lookupItems_->OnChange() = TNotifyEvent::Bind(this, &TcxCustomTextEditProperties::LookupItemsChanged);
    cxFormatController()->AddListener(this);
}

void TcxCustomTextEditProperties::Destroy()
{
    // Leave the controller first, so that no format notice can reach the object once its list is
    // gone. This is the counterpart of AddListener in Construct.
    cxFormatController()->RemoveListener(this);
    lookupItems_.reset();
    TcxCustomEditProperties::Destroy();
}

void TcxCustomTextEditProperties::DefineProperties(TFiler& filer)
{
    TcxCustomEditProperties::DefineProperties(filer);
    // Older forms said so in a property of its own; it is never written.
    filer.DefineProperty(
        "IsDisplayFormatAssigned",
        [this](TReader& reader) { AssignedValues()->SetDisplayFormat(reader.ReadBoolean()); }, nullptr, false);
}

void TcxCustomTextEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomTextEditProperties>(source);
    if (!other) {
        TcxCustomEditProperties::Assign(source);
        return;
    }
    BeginUpdate();
    // The guard closes the update on every way out, also when one of the setters below throws, so
    // BeginUpdate never stays unmatched.
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomEditProperties::Assign(source);
    SetCharCase(other->charCase_);
    SetEchoMode(other->echoMode_);
    SetFixedListSelection(other->fixedListSelection_);
    SetHideCursor(other->hideCursor_);
    SetHideSelection(other->hideSelection_);
    immediateUpdateText_ = other->immediateUpdateText_;
    SetMRUMode(other->mruMode_);
    validChars_ = other->validChars_;
    // Sorting is switched off before the copy so that the items arrive in the source's own order,
    // and the source's sort setting is taken over only afterwards.
    SetLookupItemsSorted(false);
    lookupItems_->Assign(other->lookupItems_.get());
    SetLookupItemsSorted(other->LookupItemsSorted());
    AssignFormatsAndBounds(other);
    SetOEMConvert(other->oemConvert_);
    SetImeMode(other->imeMode_);
    SetImeName(other->imeName_);
    SetPasswordChar(other->passwordChar_);
    SetUseDisplayFormatWhenEditing(other->useDisplayFormatWhenEditing_);
    OnNewLookupDisplayText = other->OnNewLookupDisplayText;
}

// Only what the source set explicitly is set here; the rest falls back to
// the defaults again.
void TcxCustomTextEditProperties::AssignFormatsAndBounds(TcxCustomTextEditProperties* source)
{
    TcxTextEditPropertiesValues* values = AssignedValues();
    TcxTextEditPropertiesValues* from = source->AssignedValues();
    // The flag is lowered first, so a source without a format of its own leaves this one
    // unassigned. If the source has one, the setter raises the flag again. The other values below
    // follow the same pattern.
    values->SetDisplayFormat(false);
    if (from->DisplayFormat())
        SetDisplayFormat(source->displayFormat_);
    values->SetEditFormat(false);
    if (from->EditFormat())
        SetEditFormat(source->editFormat_);
    values->SetMaxLength(false);
    if (from->MaxLength())
        SetMaxLength(source->maxLength_);
    // Both flags go down before either bound is set, because SetMaxValue and SetMinValue clamp
    // against the opposite bound while it is assigned. With an old minimum of 50 still in force, a
    // copied maximum of 10 would be stored as 50.
    values->SetMaxValue(false);
    values->SetMinValue(false);
    if (from->MaxValue())
        SetMaxValue(source->maxValue_);
    if (from->MinValue())
        SetMinValue(source->minValue_);
}

void TcxCustomTextEditProperties::AlignmentChangedHandler(TObject* sender)
{
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomEditProperties::AlignmentChangedHandler(sender);
}

void TcxCustomTextEditProperties::BaseSetAlignment(TcxEditAlignment* value)
{
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomEditProperties::BaseSetAlignment(value);
}

void TcxCustomTextEditProperties::FormatChanged()
{
    // Raised only while Changed runs, so that code reacting to it can tell a change of the
    // regional formats from a change of a property. The guard lowers it even if a listener throws.
    formatChanging_ = true;
    quelvo::sys::ScopeGuard clear([this] { formatChanging_ = false; });
    Changed();
}

void TcxCustomTextEditProperties::LookupDataChanged(TObject*) { Changed(); }

// ---- answers of the kind -----------------------------------------------------------

TcxDataEditValueSource TcxCustomTextEditProperties::GetEditValueSource(bool editFocused)
{
    return editFocused ? evsText : GetValueEditorEditValueSource(editFocused);
}

TcxEditSupportedOperations TcxCustomTextEditProperties::GetSupportedOperations()
{
    TcxEditSupportedOperations result{esoAutoHeight, esoFiltering, esoHorzAlignment, esoIncSearch, esoSorting};
    if (Buttons()->Count() > 0)
        result.Include(esoHotTrack);
    return result;
}

TClass TcxCustomTextEditProperties::GetAssignedValuesClass() { return TcxTextEditPropertiesValues::StaticClass(); }

TClass TcxCustomTextEditProperties::GetViewDataClass() { return TcxCustomTextEditViewData::StaticClass(); }
TClass TcxCustomTextEditProperties::GetViewInfoClass() { return TcxCustomTextEditViewInfo::StaticClass(); }

TClass TcxCustomTextEditProperties::GetLookupDataClass() { return TcxCustomTextEditLookupData::StaticClass(); }

std::string TcxCustomTextEditProperties::GetValidateErrorText(int errorKind)
{
    // Kind 1 is the one CheckEditorValueBounds asks for when a value is out of range; other kinds
    // are left to the base class.
    if (errorKind == 1)
        return cxGetResourceString(cxSEditValueOutOfBounds);
    return TcxCustomEditProperties::GetValidateErrorText(errorKind);
}

int TcxCustomTextEditProperties::GetDefaultMaxLength()
{
    return IDefaultValuesProvider() ? IDefaultValuesProvider()->DefaultMaxLength() : 0;
}

// ---- formats, length and bounds ----------------------------------------------------

std::string TcxCustomTextEditProperties::GetDisplayFormat()
{
    // An assigned format wins even when it is empty. Next comes a non-empty format of the
    // provider, and the class default is used only when both have nothing to say.
    if (AssignedValues()->DisplayFormat())
        return displayFormat_;
    if (IDefaultValuesProvider()) {
        std::string format = IDefaultValuesProvider()->DefaultDisplayFormat();
        if (!format.empty())
            return format;
    }
    return GetDefaultDisplayFormat();
}

void TcxCustomTextEditProperties::SetDisplayFormat(const std::string& value)
{
    // Comparing the text alone would not do: setting an empty format on fresh properties must
    // still raise the flag, because it then blocks the provider's default.
    if (AssignedValues()->DisplayFormat() && displayFormat_ == value)
        return;
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    AssignedValues()->SetDisplayFormat(true);
    displayFormat_ = value;
    Changed();
}

std::string TcxCustomTextEditProperties::GetEditFormat()
{
    bool isCurrency = false, isOnGetText = false;
    // The two extra answers are dropped here. Without an edit the in-place exception does not
    // apply, so a provider with OnGetText assigned yields an empty format.
    return InternalGetEditFormat(isCurrency, isOnGetText, nullptr);
}

void TcxCustomTextEditProperties::SetEditFormat(const std::string& value)
{
    if (AssignedValues()->EditFormat() && editFormat_ == value)
        return;
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    AssignedValues()->SetEditFormat(true);
    editFormat_ = value;
    Changed();
}

int TcxCustomTextEditProperties::GetMaxLength()
{
    return AssignedValues()->MaxLength() ? maxLength_ : GetDefaultMaxLength();
}

void TcxCustomTextEditProperties::SetMaxLength(int value)
{
    // Negative lengths are stored as 0, so -5 and 0 have the same effect.
    value = std::max(value, 0);
    if (AssignedValues()->MaxLength() && maxLength_ == value)
        return;
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    maxLength_ = value;
    // MaxLengthChanged has to run once either way. With the flag already up, its setter would
    // return early, hence the direct call; otherwise raising the flag makes the call. The new
    // length is stored before that, so the handler already sees it.
    if (AssignedValues()->MaxLength())
        MaxLengthChanged();
    else
        AssignedValues()->SetMaxLength(true);
}

double TcxCustomTextEditProperties::GetMaxValue()
{
    if (AssignedValues()->MaxValue())
        return maxValue_;
    return IDefaultValuesProvider() ? IDefaultValuesProvider()->DefaultMaxValue() : 0.0;
}

double TcxCustomTextEditProperties::GetMinValue()
{
    if (AssignedValues()->MinValue())
        return minValue_;
    return IDefaultValuesProvider() ? IDefaultValuesProvider()->DefaultMinValue() : 0.0;
}

void TcxCustomTextEditProperties::SetMaxValue(double value)
{
    // An assigned minimum is a floor for the maximum: with a minimum of 10, setting 5 stores 10.
    // An unassigned minimum, even one supplied by the provider, does not limit the value.
    if (AssignedValues()->MinValue())
        value = std::max(value, minValue_);
    if (AssignedValues()->MaxValue() && maxValue_ == value)
        return;
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    AssignedValues()->SetMaxValue(true);
    maxValue_ = value;
    Changed();
}

void TcxCustomTextEditProperties::SetMinValue(double value)
{
    // Mirror of SetMaxValue: with an assigned maximum of 10, setting 20 stores 10. Moving a range
    // of 0 to 10 up to 20 to 30 therefore needs the maximum first, or SetMinMaxValues.
    if (AssignedValues()->MaxValue())
        value = std::min(value, maxValue_);
    if (AssignedValues()->MinValue() && minValue_ == value)
        return;
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    AssignedValues()->SetMinValue(true);
    minValue_ = value;
    Changed();
}

void TcxCustomTextEditProperties::SetMinMaxValues(double minValue, double maxValue)
{
    // A reversed pair collapses onto the maximum: 9 and 5 become 5 and 5. Equal bounds switch
    // range checking off, as CheckValueBounds and ValidateDisplayValue both want the maximum to be
    // greater.
    minValue = std::min(minValue, maxValue);
    TcxTextEditPropertiesValues* values = AssignedValues();
    if (values->MinValue() && values->MaxValue() && minValue_ == minValue && maxValue_ == maxValue)
        return;
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    values->SetMinValue(true);
    values->SetMaxValue(true);
    // Written straight to the fields, since the single setters would clamp each new bound against
    // the old opposite one.
    minValue_ = minValue;
    maxValue_ = maxValue;
    Changed();
}

Variant TcxCustomTextEditProperties::CheckValueBounds(const Variant& value)
{
    double minValue = MinValue(), maxValue = MaxValue();
    // A maximum not above the minimum means no limits, which is also the state with nothing
    // assigned and no provider, where both are 0. With bounds of 0 and 10, a value of 12 comes
    // back as 10 and -1 as 0. Values that are not numeric pass unchanged.
    if (!VarIsNumericEx(value) || maxValue <= minValue)
        return value;
    if (VarCompare(value, Variant(minValue)) < 0)
        return Variant(minValue);
    if (VarCompare(value, Variant(maxValue)) > 0)
        return Variant(maxValue);
    return value;
}

void TcxCustomTextEditProperties::SetFixedListSelection(bool value)
{
    if (fixedListSelection_ == value)
        return;
    fixedListSelection_ = value;
    // The setting matters to the display only in the fixed list style, so in other styles it is
    // stored without a notice.
    if (GetEditingStyle() == esFixedList)
        Changed();
}

TcxTextEditViewStyle TcxCustomTextEditProperties::ViewStyle() const
{
    // The view style has no field of its own; it is derived from the buttons' style and
    // hideCursor_. The buttons' style takes precedence, and hideCursor_ decides only when the
    // buttons are normal.
    switch (ButtonsViewStyle()) {
    case bvsButtonsOnly: return vsButtonsOnly;
    case bvsButtonsAutoWidth: return vsButtonsAutoWidth;
    case bvsNormal: break;
    }
    return hideCursor_ ? vsHideCursor : vsNormal;
}

void TcxCustomTextEditProperties::SetViewStyle(TcxTextEditViewStyle value)
{
    if (ViewStyle() == value)
        return;
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    // Indexed by the view style, so its order must follow that enum. Normal and hidden cursor
    // share bvsNormal and differ only in hideCursor_, which lets ViewStyle read back the value set
    // here.
    const TcxEditButtonsViewStyle buttonsStyle[] = {bvsNormal, bvsNormal, bvsButtonsOnly, bvsButtonsAutoWidth};
    SetButtonsViewStyle(buttonsStyle[value]);
    SetHideCursor(value != vsNormal);
}

// ---- display values ----------------------------------------------------------------

std::string TcxCustomTextEditProperties::GetDisplayText(const Variant& editValue, bool)
{
    std::string text;
    // An editor that formats its values itself gets the value's plain text. Otherwise the value is
    // formatted as for an unfocused editor. Character case or password masking is applied last in
    // both cases.
    if (IsValueEditorWithValueFormatting()) {
        text = VarToStr(editValue);
    } else {
        Variant displayValue;
        GetDefaultDisplayValue(editValue, false, displayValue);
        text = VarToStr(displayValue);
    }
    DisplayValueToDisplayText(text);
    return text;
}

void TcxCustomTextEditProperties::GetDefaultDisplayValue(const Variant& editValue, bool editFocused,
                                                         Variant& displayValue)
{
    // A copy, because the validity check may rewrite its argument: with upper case in force "abc"
    // becomes "ABC" before it is prepared. The fallbacks below use the untouched original.
    Variant value = editValue;
    if (IsEditValueValid(value, editFocused))
        PrepareDisplayValue(value, displayValue, editFocused);
    else if (VarIsDate(editValue))
        displayValue = Variant(DateTimeToStr(VarToDateTime(editValue)));
    else
        displayValue = Variant(VarToStr(editValue));
}

bool TcxCustomTextEditProperties::IsEditValueValid(Variant& editValue, bool editFocused)
{
    // Only strings are checked against the lookup list. Null and values of other types count as
    // valid and stay unchanged.
    if (VarIsNull(editValue) || !VarIsStr(editValue))
        return true;
    return IsDisplayValueValid(editValue, editFocused);
}

bool TcxCustomTextEditProperties::IsDisplayValueValid(Variant& displayValue, bool)
{
    std::string text = VarToStr(displayValue);
    const TcxEditEditingStyle style = GetEditingStyle();
    const bool listStyle = style == esEditList || style == esFixedList;
    // In the two list styles a text must be among the lookup items when lookup data is in use;
    // empty text is accepted all the same. On refusal the caller's value is left alone, while on
    // success it is replaced by the text in the required case.
    if (!text.empty() && listStyle && UseLookupData() && !FindLookupText(text))
        return false;
    CheckCharsRegister(text, charCase_);
    displayValue = Variant(text);
    return true;
}

bool TcxCustomTextEditProperties::FindLookupText(const std::string& text)
{
    // The search ignores case, so "red" finds "Red". The key is converted once, outside the loop,
    // which walks the whole list and does not rely on its being sorted.
    const std::string key = AnsiUpperCase(text);
    for (int i = 0; i < lookupItems_->Count(); ++i)
        if (AnsiUpperCase(lookupItems_->Get(i)) == key)
            return true;
    return false;
}

void TcxCustomTextEditProperties::DisplayValueToDisplayText(std::string& text)
{
    if (echoMode_ == eemPassword)
        text.assign(quelvo::sys::Utf8CharacterCount(text), passwordChar_ ? passwordChar_ : '*');
    else
        CheckCharsRegister(text, charCase_);
}

bool TcxCustomTextEditProperties::CompareDisplayValues(const Variant& value1, const Variant& value2)
{
    // Values are equal when they look equal: with upper case in force "ab" and "AB" match, because
    // both are converted before the case-sensitive comparison.
    return AnsiCompareStr(GetDisplayText(value1, true), GetDisplayText(value2, true)) == 0;
}

void TcxCustomTextEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                      bool editFocused)
{
    if (!IsEditValueNumeric()) {
        displayValue = Variant(VarToStr(editValue));
        return;
    }
    // Must come before the type check below, so that an empty value shows as blank text instead of
    // raising the conversion error.
    if (VarIsSoftNull(editValue) || VarIsEmpty(editValue)) {
        displayValue = Variant(std::string());
        return;
    }
    // Strings are let through because they may hold a number, and the text functions keep those
    // that do not as they are. Other types, such as dates, cannot be shown in a numeric editor.
    if (!VarIsNumericEx(editValue) && !VarIsStr(editValue))
        throw EConvertError(cxGetResourceString(cxSEditNumericValueConvertError));
    displayValue = Variant(editFocused ? FocusedNumericText(editValue) : UnfocusedNumericText(editValue));
}

std::string TcxCustomTextEditProperties::FocusedNumericText(const Variant& editValue)
{
    bool isCurrency = false, isOnGetText = false;
    const std::string format = InternalGetEditFormat(isCurrency, isOnGetText, nullptr);
    const int precision = IDefaultValuesProvider() ? IDefaultValuesProvider()->DefaultPrecision() : 15;
    std::string text = VarToStr(editValue);
    // Empty when the text is not a number in the current regional format; such text is then shown
    // unformatted in the currency and general cases.
    const auto bcd = TryStrToBcd(text, FormatSettings().DecimalSeparator);
    // Currency comes first and uses a fixed number of decimals: with two currency decimals, 1234.5
    // reads 1234.50. Next comes an explicit format, and only without one is the general form used,
    // with thousands grouped on request.
    if (isCurrency)
        return bcd ? FloatToStrF(BcdToDouble(*bcd), ffFixed, precision, FormatSettings().CurrencyDecimals) : text;
    if (!format.empty())
        return FormatNumber(format, editValue);
    if (bcd)
        text = FloatToStrF(BcdToDouble(*bcd), ffGeneral, precision, 0);
    if (HasDigitGrouping(false))
        InsertThousandSeparator(text);
    return text;
}

std::string TcxCustomTextEditProperties::UnfocusedNumericText(const Variant& editValue)
{
    const std::string format = DisplayFormat();
    return format.empty() ? VarToStr(editValue) : FormatNumber(format, editValue);
}

std::string TcxCustomTextEditProperties::InternalGetEditFormat(bool& isCurrency, bool& isOnGetTextAssigned,
                                                               TcxCustomEdit* edit)
{
    isCurrency = false;
    isOnGetTextAssigned = false;
    // An assigned edit format ends the search, even when it is empty, and leaves both flags false.
    if (AssignedValues()->EditFormat())
        return editFormat_;
    IcxEditDefaultValuesProvider* provider = IDefaultValuesProvider();
    // A provider whose OnGetText is assigned supplies the text itself, so no format is returned
    // and the flag says why. An in-place edit skips this step and goes on to the formats.
    if ((!edit || !edit->IsInplace()) && provider && provider->IsOnGetTextAssigned()) {
        isOnGetTextAssigned = true;
        return {};
    }
    if (provider && !provider->DefaultEditFormat().empty())
        return provider->DefaultEditFormat();
    std::string format;
    if (AssignedValues()->DisplayFormat())
        format = DisplayFormat();
    else if (provider && !provider->DefaultDisplayFormat().empty())
        format = provider->DefaultDisplayFormat();
    else if (provider)
        isCurrency = provider->IsCurrency() && !GetDisplayFormatOptions().Contains(dfoNoCurrencyValue);
    // What was gathered from the display side counts during editing only with this option. Without
    // it the currency flag has to be taken back too, or FocusedNumericText would still use
    // currency formatting.
    if (useDisplayFormatWhenEditing_)
        return format;
    isCurrency = false;
    return {};
}

// ---- validation --------------------------------------------------------------------

void TcxCustomTextEditProperties::ValidateDisplayValue(Variant& displayValue, std::string& errorText, bool& error,
                                                       TcxCustomEdit* edit)
{
    if (IsEditValueNumeric() && MaxValue() > MinValue())
        CheckEditorValueBounds(displayValue, errorText, error, edit);
    TcxCustomEditProperties::ValidateDisplayValue(displayValue, errorText, error, edit);
}

void TcxCustomTextEditProperties::CheckEditorValueBounds(Variant& displayValue, std::string& errorText, bool& error,
                                                         TcxCustomEdit* edit)
{
    (void)edit;
    const Variant& value = displayValue;
    // Text that is not a number cannot be compared with the bounds and is left to the base
    // validation. Unlike CheckValueBounds, this function reports a value outside the range and
    // does not move it to the nearest bound.
    if (!VarIsNumericEx(value) && !VarIsDate(value))
        return;
    if (VarCompare(value, Variant(MinValue())) < 0 || VarCompare(value, Variant(MaxValue())) > 0) {
        error = true;
        errorText = GetValidateErrorText(1);
    }
}

// ---- TcxTextEditProperties ---------------------------------------------------------

TClass TcxTextEditProperties::StaticClass()
{
    return DefineClass<TcxTextEditProperties, TcxCustomTextEditProperties>(
        "TcxTextEditProperties", [](ClassBuilder<TcxTextEditProperties>& b) {
            using P = TcxTextEditProperties;
            b.Property("CharCase", &P::CharCase, &P::SetCharCase).Default(ecNormal);
            b.Property("EchoMode", &P::EchoMode, &P::SetEchoMode).Default(eemNormal);
            b.Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("LookupItems", &P::LookupItems, &P::SetLookupItems);
            b.Property("LookupItemsSorted", &P::LookupItemsSorted, &P::SetLookupItemsSorted).Default(false);
            b.Property("MaxLength", &P::MaxLength, &P::SetMaxLength).Stored(&P::IsMaxLengthStored);
            b.Property("OEMConvert", &P::OEMConvert, &P::SetOEMConvert).Default(false);
            b.Property("PasswordChar", &P::PasswordChar, &P::SetPasswordChar).Default('\0');
            b.EventProperty("OnNewLookupDisplayText", &P::OnNewLookupDisplayText);
        });
}

// ---- unit functions ----------------------------------------------------------------

void CheckCharsRegister(std::string& text, TEditCharCase charCase)
{
    // Only the ASCII letters change, whose two cases lie 32 apart ('a' is 97, 'A' is 65). The
    // bytes of longer UTF-8 characters are outside these ranges, so the text stays well formed and
    // keeps its length.
    if (charCase == ecUpperCase)
        std::ranges::transform(text, text.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
    else if (charCase == ecLowerCase)
        std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
}

void RemoveThousandSeparator(std::string& text)
{
    std::erase(text, FormatSettings().ThousandSeparator);
}

void RemoveExponentialPart(std::string& text, std::string& exponent)
{
    // The exponent keeps its letter and sign: "1.5E+10" is split into "1.5" and "E+10", ready to
    // be joined again. Without an exponent the second string is cleared, so no old content
    // survives.
    const size_t at = text.find_first_of("eE");
    if (at == std::string::npos) {
        exponent.clear();
        return;
    }
    exponent = text.substr(at);
    text.erase(at);
}

namespace {

void SplitBlanks(std::string& text, std::string& leading, std::string& trailing)
{
    const size_t first = text.find_first_not_of(' ');
    // Text made up of blanks only goes entirely into the leading part, so putting the three parts
    // together again restores it without doubling.
    if (first == std::string::npos) {
        leading = text;
        trailing.clear();
        text.clear();
        return;
    }
    const size_t last = text.find_last_not_of(' ');
    leading = text.substr(0, first);
    trailing = text.substr(last + 1);
    text = text.substr(first, last + 1 - first);
}

// Separators before every third digit from the right of the integer part,
// never before its first digit (a sign is no digit).
void GroupIntegerPart(std::string& number)
{
    const char separator = FormatSettings().ThousandSeparator;
    size_t end = number.find(FormatSettings().DecimalSeparator);
    if (end == std::string::npos)
        end = number.size();
    size_t first = 0;
    while (first < end && !std::isdigit(static_cast<unsigned char>(number[first])))
        ++first;
    // Working from right to left keeps the positions still to come valid after each insertion.
    // "-1234567.5" has its integer part end at 8 and its first digit at 1, so separators go in at
    // 5 and 2, giving "-1,234,567.5". The counter is signed because it may drop below zero, where
    // an unsigned one would wrap round.
    for (ptrdiff_t at = static_cast<ptrdiff_t>(end) - 3; at > static_cast<ptrdiff_t>(first); at -= 3)
        number.insert(static_cast<size_t>(at), 1, separator);
}

} // namespace

void InsertThousandSeparator(std::string& text)
{
    std::string leading, trailing, exponent;
    // The blanks and the exponent are set aside first so that only the number is grouped. Old
    // separators are then removed, which makes a second call harmless: "1,2345E+10" becomes
    // "12,345E+10" with a comma as separator.
    SplitBlanks(text, leading, trailing);
    RemoveExponentialPart(text, exponent);
    RemoveThousandSeparator(text);
    GroupIntegerPart(text);
    text = leading + text + exponent + trailing;
}

// ---- unit start-up -----------------------------------------------------------------

namespace {
// constinit guarantees constant initialisation, so the object is ready even if
// cxTextEditInitialize is called from another unit's static start-up code.
constinit TcxEditUnitStarts gTextEditPropertiesStarts;
}  // namespace

void cxTextEditInitialize()
{
    if (gTextEditPropertiesStarts.Start())
        GetRegisteredEditProperties()->Register(TcxTextEditProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryTextItem));
}

void cxTextEditFinalize()
{
    gTextEditPropertiesStarts.End();
}
