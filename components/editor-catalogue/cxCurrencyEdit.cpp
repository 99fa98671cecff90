/*
 * Edits a floating-point amount as text: the properties class holds the settings and turns values
 * into display text, and the editor filters keystrokes and turns text back into values. A typed
 * character passes through KeyPress and IsValidChar, which tests the text it would produce. The
 * finished text becomes the edit value in PrepareEditValue, and PrepareDisplayValue goes the other
 * way. StrToFloatEx is the shared parser behind these checks, so typing, validation and reading
 * agree on what counts as a number. Separators are read from the global FormatSettings at each
 * use, so nothing here caches the locale.
 */
#include "components/editor-catalogue/cxCurrencyEdit.h"

#include <cmath>

#include "components/data/cxVariants.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxFormats.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

// ---- properties ---------------------------------------------------------------------------------

TClass TcxCustomCurrencyEditProperties::StaticClass()
{
    return DefineClass<TcxCustomCurrencyEditProperties, TcxCustomTextEditProperties>(
        "TcxCustomCurrencyEditProperties");
}

TClass TcxCurrencyEditProperties::StaticClass()
{
    // The Default(...) values below have to match what a newly constructed object holds, because a
    // property equal to its default is left out of the stream. Formats and limits have no fixed
    // default, so a Stored predicate decides for them.
    return DefineClass<TcxCurrencyEditProperties, TcxCustomCurrencyEditProperties>(
        "TcxCurrencyEditProperties", [](ClassBuilder<TcxCurrencyEditProperties>& b) {
            using P = TcxCurrencyEditProperties;
            b.Property("DecimalPlaces", &P::DecimalPlaces, &P::SetDecimalPlaces).Default(2);
            b.Property("DisplayFormat", &P::DisplayFormat, &P::SetDisplayFormat).Stored(&P::IsDisplayFormatStored);
            b.Property("EchoMode", &P::EchoMode, &P::SetEchoMode).Default(eemNormal);
            b.Property("EditFormat", &P::EditFormat, &P::SetEditFormat).Stored(&P::IsEditFormatStored);
            b.Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("MaxValue", &P::MaxValue, &P::SetMaxValue).Stored(&P::IsMaxValueStored);
            b.Property("MinValue", &P::MinValue, &P::SetMinValue).Stored(&P::IsMinValueStored);
            b.Property("Nullable", &P::Nullable, &P::SetNullable).Default(true);
            b.Property("NullString", &P::NullString, &P::SetNullString);
            b.Property("PasswordChar", &P::PasswordChar, &P::SetPasswordChar).Default('\0');
            b.Property("UseDisplayFormatWhenEditing", &P::UseDisplayFormatWhenEditing,
                       &P::SetUseDisplayFormatWhenEditing)
                .Default(false);
            b.Property("UseThousandSeparator", &P::UseThousandSeparator, &P::SetUseThousandSeparator).Default(false);
            // A new editor validates on Enter, so False is the value to write: with
            // a stream default of False it was never written and read back True.
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
        });
}

void TcxCustomCurrencyEditProperties::Construct(TPersistent* owner)
{
    TcxCustomTextEditProperties::Construct(owner);
    // Set after the inherited Construct so that these values have the last word. The 2 and the
    // true repeat the stream defaults of DecimalPlaces and Nullable; change them in both places,
    // or a form saved with the default loads with something else.
    decimalPlaces_ = 2;
    nullable_ = true;
    SetValidateOnEnter(true);
}

void TcxCustomCurrencyEditProperties::Assign(TPersistent* source)
{
    cxAssignKind(*this, source, [this](TPersistent* s) { TcxCustomTextEditProperties::Assign(s); },
                 [this](const TcxCustomCurrencyEditProperties& other) {
                     decimalPlaces_ = other.decimalPlaces_;
                     SetNullable(other.nullable_);
                     SetNullString(other.nullString_);
                     SetUseThousandSeparator(other.useThousandSeparator_);
                 });
}

void TcxCustomCurrencyEditProperties::SetNullable(bool value)
{
    // An equal value returns before Changed(), so assigning the same setting again notifies
    // nobody. The next two setters follow the same pattern.
    if (value == nullable_)
        return;
    nullable_ = value;
    Changed();
}

void TcxCustomCurrencyEditProperties::SetNullString(const std::string& value)
{
    if (value == nullString_)
        return;
    nullString_ = value;
    Changed();
}

void TcxCustomCurrencyEditProperties::SetUseThousandSeparator(bool value)
{
    if (value == useThousandSeparator_)
        return;
    useThousandSeparator_ = value;
    Changed();
}

std::string TcxCustomCurrencyEditProperties::GetDefaultDisplayFormat() { return cxFormatController()->CurrencyFormat(); }

// Parses text after dropping thousand separators wherever they stand, so with ',' as separator
// "1,234.5" is read as 1234.5. The value is zeroed first and stays 0 when the result is false.
bool TcxCustomCurrencyEditProperties::StrToFloatEx(const std::string& text, double& value)
{
    value = 0;
    std::string digits;
    for (char c : text)
        if (c != FormatSettings().ThousandSeparator)
            digits += c;
    long double number = 0;
    if (!TryStrToFloat(digits, number))
        return false;
    // The number is parsed as long double and checked against the range of a double before
    // narrowing, so 1e309 is refused instead of turning into infinity. Zero is exempt because it
    // would fail the lower bound.
    const long double magnitude = std::fabs(number);
    if (number != 0 && (magnitude < 5.0e-324L || magnitude > 1.7e308L))
        return false;
    value = static_cast<double>(number);
    return true;
}

bool TcxCustomCurrencyEditProperties::IsTextFormatted(TcxCustomEdit* edit)
{
    bool isCurrency = false, isOnGetTextAssigned = false;
    // Text counts as formatted when there is an edit format or an OnGetText handler. It may then
    // hold characters that are not part of a number, so IsDisplayValueValid and IsValidChar both
    // skip their numeric checks.
    return !InternalGetEditFormat(isCurrency, isOnGetTextAssigned, edit).empty() || isOnGetTextAssigned;
}

TcxDataEditValueSource TcxCustomCurrencyEditProperties::GetEditValueSource(bool editFocused)
{
    // While focused the editor works from the value itself; the text of an OnGetText handler is
    // used only for display without focus.
    if (editFocused)
        return evsValue;
    IcxEditDefaultValuesProvider* provider = IDefaultValuesProvider();
    return provider && provider->IsOnGetTextAssigned() ? evsText : evsValue;
}

bool TcxCustomCurrencyEditProperties::IsDisplayValueValid(Variant& displayValue, bool editFocused)
{
    // Only unformatted text in a focused editor has to parse. Display text without focus may be a
    // null string or carry a currency format, neither of which StrToFloatEx is meant to read.
    if (!editFocused || IsTextFormatted())
        return true;
    double value = 0;
    try {
        return StrToFloatEx(VarToStr(displayValue), value);
    } catch (const Exception&) {
        return false;
    }
}

void TcxCustomCurrencyEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                          bool editFocused)
{
    // A missing value becomes blank text while editing, so the user starts from an empty field.
    // Without focus it shows NullString if Nullable is set; otherwise it is formatted as if it
    // were 0.
    if (VarIsSoftNull(editValue) || editValue.IsEmpty()) {
        if (editFocused)
            displayValue = Variant(std::string());
        else if (nullable_)
            displayValue = Variant(nullString_);
        else
            TcxCustomTextEditProperties::PrepareDisplayValue(Variant(0), displayValue, false);
        return;
    }
    // A value that cannot be converted must not stop painting or focusing with an exception: it
    // shows as its plain text without focus and as blank text while editing.
    try {
        TcxCustomTextEditProperties::PrepareDisplayValue(editValue, displayValue, editFocused);
    } catch (const EConvertError&) {
        displayValue = Variant(editFocused ? std::string() : VarToStr(editValue));
    } catch (const EVariantError&) {
        displayValue = Variant(editFocused ? std::string() : VarToStr(editValue));
    }
}

void TcxCustomCurrencyEditProperties::ValidateDisplayValue(Variant& displayValue, std::string& errorText,
                                                           bool& error, TcxCustomEdit* edit)
{
    // Cleared first so that the inherited validation does not start from a flag left over in the
    // caller's variable.
    error = false;
    TcxCustomTextEditProperties::ValidateDisplayValue(displayValue, errorText, error, edit);
}

// ---- the editor ---------------------------------------------------------------------------------

TClass TcxCustomCurrencyEdit::StaticClass()
{
    return DefineClass<TcxCustomCurrencyEdit, TcxCustomTextEdit>("TcxCustomCurrencyEdit");
}

TClass TcxCurrencyEdit::StaticClass()
{
    return DefineClass<TcxCurrencyEdit, TcxCustomCurrencyEdit>("TcxCurrencyEdit", [](ClassBuilder<TcxCurrencyEdit>& b) {
        using C = TcxCurrencyEdit;
        b.Property("BeepOnEnter", &C::BeepOnEnter, &C::SetBeepOnEnter).Default(true);
        PublishStandAloneEdit(b);
        PublishEditValue(b);
        // Not stored: EditValue carries it.
        b.Property("Value", [](const C& c) { return static_cast<double>(const_cast<C&>(c).Value()); },
                   [](C& c, double value) { c.SetValue(value); })
            .Stored(false);
    });
}

// The two kinds name each other here: the properties ask for TcxCurrencyEdit as their editor, and
// the editor asks for the published TcxCurrencyEditProperties, not the custom base.
TClass TcxCustomCurrencyEditProperties::GetContainerClass() { return TcxCurrencyEdit::StaticClass(); }
TClass TcxCustomCurrencyEdit::GetPropertiesClass() const { return TcxCurrencyEditProperties::StaticClass(); }

// Null, empty and unreadable values all give 0, so a caller that must tell "no value" from zero
// has to look at EditValue. String values go through StrToFloatEx and may therefore contain
// thousand separators.
double TcxCustomCurrencyEdit::Value()
{
    const Variant editValue = GetEditValue();
    if (editValue.IsNull() || editValue.IsEmpty())
        return 0;
    if (VarIsStr(editValue)) {
        double value = 0;
        return TcxCustomCurrencyEditProperties::StrToFloatEx(editValue.AsString(), value) ? value : 0;
    }
    try {
        return editValue.AsDouble();
    } catch (const Exception&) {
        return 0;
    }
}

void TcxCustomCurrencyEdit::SetValue(double value)
{
    TcxCustomCurrencyEditProperties* properties = ActiveProperties();
    // Limits apply only when MinValue is below MaxValue; equal limits mean no limit. With 0 and
    // 100, 150 is stored as 100; with 0 and 0 it stays 150. The test also keeps reversed bounds
    // away from std::clamp, whose behaviour is undefined for them.
    if (properties->MinValue() < properties->MaxValue())
        value = std::clamp(value, properties->MinValue(), properties->MaxValue());
    SetEditValue(Variant(value));
}

void TcxCustomCurrencyEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    TcxCustomCurrencyEditProperties* properties = ActiveProperties();
    const std::string text = VarToStr(displayValue);
    double value = 0;
    // NullString is compared before parsing, so a NullString of "0" makes a typed "0" count as no
    // value. Blank or unreadable text ends the same way: Null when Nullable is set, otherwise 0.0.
    if (!text.empty() && text != properties->NullString() && TcxCustomCurrencyEditProperties::StrToFloatEx(text, value))
        editValue = Variant(value);
    else
        editValue = properties->Nullable() ? Variant::Null() : Variant(0.0);
}

// Checks the whole text the character would make, so that typing from left
// to right passes through texts such as "12." that are numbers already.
bool TcxCustomCurrencyEdit::IsValidChar(char key)
{
    TcxCustomCurrencyEditProperties* properties = ActiveProperties();
    if (properties->IsTextFormatted(this))
        return true;
    const TFormatSettings& fs = FormatSettings();
    const bool allowed = (key >= '0' && key <= '9') || key == '+' || key == '-' || key == 'E' || key == 'e' ||
                         key == fs.DecimalSeparator ||
                         (properties->UseThousandSeparator() && key == fs.ThousandSeparator);
    if (!allowed)
        return false;
    // Builds the text as it would be after the key, with the selection replaced. The selection is
    // converted to byte offsets because std::string::replace counts bytes.
    std::string text = Text();
    const size_t start = TextByteOffset(text, SelStart());
    const size_t end = TextByteOffset(text, SelStart() + SelLength());
    text.replace(start, end - start, 1, key);
    // A lone minus is not a number yet, but it has to be let through or a negative amount could
    // not be typed from left to right.
    if (key == '-' && text == "-")
        return true;
    double value = 0;
    if (!TcxCustomCurrencyEditProperties::StrToFloatEx(text, value))
        return false;
    // Counts the digits after the decimal separator and stops at an exponent. With DecimalPlaces
    // 2, adding 5 to "12.34" makes three decimals and is refused, while typing 5 over the selected
    // 4 gives "12.35" and passes.
    const size_t point = text.find(fs.DecimalSeparator);
    if (point == std::string::npos)
        return true;
    size_t digits = 0;
    for (size_t i = point + 1; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i)
        digits += text[i] >= '0' && text[i] <= '9';
    return static_cast<int>(digits) <= properties->DecimalPlaces();
}

void TcxCustomCurrencyEdit::KeyPress(char& key)
{
    TcxCustomCurrencyEditProperties* properties = ActiveProperties();
    const TFormatSettings& fs = FormatSettings();
    // Either '.' or ',' enters the locale's decimal separator, unless that key is the thousand
    // separator and those are in use. This has to come before IsValidChar, which accepts only the
    // locale's own separator.
    if ((key == ',' || key == '.') && !(properties->UseThousandSeparator() && key == fs.ThousandSeparator))
        key = fs.DecimalSeparator;
    // Control characters up to 31, such as Backspace and Enter, skip the check. The cast keeps
    // characters above 127 from turning negative where char is signed and slipping past it.
    if (static_cast<unsigned char>(key) > 31 && !IsValidChar(key)) {
        key = 0;
        MessageBeep(0);
        return;
    }
    TcxCustomTextEdit::KeyPress(key);
}

void TcxCustomCurrencyEdit::PropertiesChanged(TObject* sender)
{
    // The value shown anew raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    // A focused editor keeps its text, so a property change does not overwrite what the user is
    // typing.
    if (!InternalFocused())
        DataBinding()->UpdateDisplayValue();
    if (*alive)
        TcxCustomTextEdit::PropertiesChanged(sender);
}

void TcxCustomCurrencyEdit::PasteFromClipboard()
{
    if (CanModify())
        TcxCustomTextEdit::PasteFromClipboard();
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Initialised at compile time, so it is ready even if start-up code runs before dynamic
// initialisers.
constinit TcxEditUnitStarts gCurrencyEditStarts;
}  // namespace

void cxCurrencyEditInitialize()
{
    // Registration happens only when Start() reports true; pair each call with
    // cxCurrencyEditFinalize to keep the starts balanced.
    if (gCurrencyEditStarts.Start())
        GetRegisteredEditProperties()->Register(TcxCurrencyEditProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryCurrencyItem));
}

void cxCurrencyEditFinalize() { gCurrencyEditStarts.End(); }
