/*
 * Implements a numeric editor whose value is typed or stepped with two or four spin buttons. A
 * button press, repeat timer, stepping key or wheel turn ends in Increment, which asks
 * CalculateNewValue for the next number, keeps it in internalValue_ and shows its text. Typing
 * takes the other way: typing_ marks the coming change, ChangeHandler turns it into textIsNewer_,
 * and the text is parsed when a number is needed. The properties convert numbers to the current
 * type and judge limits, while view data and view info lay out and paint the buttons. Event
 * handlers may free the editor, so several methods test an alive token before going on.
 */
#include "components/editor-catalogue/cxSpinEdit.h"

#include <cfenv>
#include <cmath>
#include <limits>

#include "components/data/cxVariants.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditUtils.h"
#include "components/foundation/cxClasses.h"
#include "components/foundation/dxOffice11.h"
#include "components/foundation/dxThemeManager.h"
#include "platform/graphics/uxtheme.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// Milliseconds. HandleTimer recognises the first tick by the interval still having this value and
// then switches to the shorter one, so holding a button steps at about 0, 400, 500 and 600 ms.
constexpr unsigned kSpinFirstRepeatDelay = 400;
constexpr unsigned kSpinRepeatInterval = 100;

// Round half to even, whatever rounding mode the caller left behind.
long double RoundHalfEven(long double value)
{
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // nearbyintl follows the rounding mode in force, which is why the mode is switched before it
    // and put back after it. Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    const long double result = std::nearbyintl(value);
    std::fesetround(saved);
    return result;
}

// A number from a numeric, date or string variant; False for anything else.
bool VariantToNumber(const Variant& value, long double& number)
{
    // Strings are trimmed and must parse as a whole, so a failed parse is reported through the
    // result and does not throw.
    if (VarIsStr(value))
        return TryStrToFloat(Trim(value.AsString()), number);
    // Dates and Booleans count as numbers here too. Callers that do not want them have to refuse
    // them before calling, as IsEditValueValid does with its own type test.
    if (VarIsNumericEx(value) || VarIsDate(value) || value.VarType() == varBoolean) {
        number = value.AsDouble();
        return true;
    }
    return false;
}

bool IsForward(TcxSpinEditButton button) { return button == sebForward || button == sebFastForward; }

void FillRectColor(TcxCanvas* canvas, const RECT& r, TColor color)
{
    cxEditFillRect(canvas->Handle(), r, GetSolidBrush(color));
}

}  // namespace

const TEnumInfo& EnumTypeInfo(TcxSpinEditButton*)
{
    static const TEnumInfo info{"TcxSpinEditButton", {"sebBackward", "sebForward", "sebFastBackward", "sebFastForward"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxSpinEditButtonsPosition*)
{
    static const TEnumInfo info{"TcxSpinEditButtonsPosition", {"sbpHorzLeftRight", "sbpHorzRight", "sbpVert"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxSpinEditPressedState*)
{
    static const TEnumInfo info{"TcxSpinEditPressedState", {"epsNone", "epsDown", "epsUp", "epsFastDown", "epsFastUp"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxSpinEditValueType*)
{
    static const TEnumInfo info{"TcxSpinEditValueType", {"vtInt", "vtFloat"}, 0};
    return info;
}

// ---- spin buttons and assigned values ----------------------------------------------------------

TClass TcxSpinEditButtons::StaticClass()
{
    return DefineClass<TcxSpinEditButtons, TPersistent>("TcxSpinEditButtons", [](ClassBuilder<TcxSpinEditButtons>& b) {
        using B = TcxSpinEditButtons;
        b.Property("Position", &B::Position, &B::SetPosition).Default(sbpVert);
        b.Property("ShowFastButtons", &B::ShowFastButtons, &B::SetShowFastButtons).Default(false);
    });
}

// The buttons object knows its owner only as a general object. If that owner is not an editor's
// properties, the cast gives null and the change stays unreported.
void TcxSpinEditButtons::OwnerChanged()
{
    if (auto* properties = As<TcxCustomEditProperties>(owner_))
        properties->Changed();
}

void TcxSpinEditButtons::SetPosition(TcxSpinEditButtonsPosition value)
{
    if (value == position_)
        return;
    position_ = value;
    OwnerChanged();
}

void TcxSpinEditButtons::SetShowFastButtons(bool value)
{
    if (value == showFastButtons_)
        return;
    showFastButtons_ = value;
    OwnerChanged();
}

void TcxSpinEditButtons::Assign(TPersistent* source)
{
    auto* other = As<TcxSpinEditButtons>(source);
    // Any other kind of source is left to the base class, which decides what to do with a type it
    // does not know.
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    auto* properties = As<TcxCustomEditProperties>(owner_);
    if (properties)
        properties->BeginUpdate();
    // The guard closes the update bracket on every way out, also when a setter throws, so that
    // BeginUpdate is never left without its EndUpdate. Both setters below compare with the old
    // value first, so equal settings report nothing.
    quelvo::sys::ScopeGuard endUpdate([properties] {
        if (properties)
            properties->EndUpdate();
    });
    SetPosition(other->position_);
    SetShowFastButtons(other->showFastButtons_);
}

TClass TcxSpinEditPropertiesValues::StaticClass()
{
    return DefineClass<TcxSpinEditPropertiesValues, TcxTextEditPropertiesValues>(
        "TcxSpinEditPropertiesValues", [](ClassBuilder<TcxSpinEditPropertiesValues>& b) {
            using V = TcxSpinEditPropertiesValues;
            // The flag only says that the value type was chosen explicitly. It is not written out
            // itself, because the ValueType property is stored when needed and sets the flag again
            // through its setter.
            b.Property("ValueType", &V::ValueType, &V::SetValueType).Stored(false);
        });
}

void TcxSpinEditPropertiesValues::SetValueType(bool value)
{
    if (value == valueType_)
        return;
    valueType_ = value;
    Changed();
}

void TcxSpinEditPropertiesValues::Assign(TPersistent* source)
{
    cxAssignKind(
        *this, source, [this](TPersistent* s) { TcxTextEditPropertiesValues::Assign(s); },
        [this](const TcxSpinEditPropertiesValues& other) { SetValueType(other.valueType_); });
}

// Clearing the flag gives up the explicit value type. From then on GetValueType asks the default
// values provider, or answers vtFloat if there is none.
void TcxSpinEditPropertiesValues::RestoreDefaults()
{
    cxWithinUpdate(*this, [this] {
        TcxTextEditPropertiesValues::RestoreDefaults();
        SetValueType(false);
    });
}

// ---- properties ---------------------------------------------------------------------------------

TClass TcxCustomSpinEditProperties::StaticClass()
{
    return DefineClass<TcxCustomSpinEditProperties, TcxCustomMaskEditProperties>("TcxCustomSpinEditProperties");
}

TClass TcxSpinEditProperties::StaticClass()
{
    return DefineClass<TcxSpinEditProperties, TcxCustomSpinEditProperties>(
        "TcxSpinEditProperties", [](ClassBuilder<TcxSpinEditProperties>& b) {
            using P = TcxSpinEditProperties;
            b.Property("CanEdit", &P::CanEdit, &P::SetCanEdit).Default(true);
            b.Property("DisplayFormat", &P::DisplayFormat, &P::SetDisplayFormat).Stored(&P::IsDisplayFormatStored);
            b.Property("EchoMode", &P::EchoMode, &P::SetEchoMode).Default(eemNormal);
            b.Property("EditFormat", &P::EditFormat, &P::SetEditFormat).Stored(&P::IsEditFormatStored);
            b.Property("ExceptionOnInvalidInput", &P::ExceptionOnInvalidInput, &P::SetExceptionOnInvalidInput)
                .Default(false);
            b.Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("Increment", &P::Increment, &P::SetIncrement).Stored(&P::IsIncrementStored);
            b.Property("LargeIncrement", &P::LargeIncrement, &P::SetLargeIncrement).Stored(&P::IsLargeIncrementStored);
            b.Property("MaxValue", &P::MaxValue, &P::SetMaxValue).Stored(&P::IsMaxValueStored);
            b.Property("MinValue", &P::MinValue, &P::SetMinValue).Stored(&P::IsMinValueStored);
            b.Property("PasswordChar", &P::PasswordChar, &P::SetPasswordChar).Default('\0');
            b.Property("SpinButtons", &P::SpinButtons, &P::SetSpinButtons);
            b.Property("UseCtrlIncrement", &P::UseCtrlIncrement, &P::SetUseCtrlIncrement).Default(false);
            b.Property("UseDisplayFormatWhenEditing", &P::UseDisplayFormatWhenEditing,
                       &P::SetUseDisplayFormatWhenEditing)
                .Default(false);
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
            b.Property("ValueType", &P::ValueType, &P::SetValueType).Stored(&P::IsValueTypeStored);
            b.EventProperty("OnGetValue", &P::OnGetValue);
        });
}

// The first two buttons are the backward and the forward one, at indexes 0 and 1, and the layout
// and painting code relies on these places. They are added before spinButtons_ exists, so a
// Changed raised meanwhile skips SyncFastButtons, which would need that object.
void TcxCustomSpinEditProperties::Construct(TPersistent* owner)
{
    TcxCustomMaskEditProperties::Construct(owner);
    BeginUpdate();
    Buttons()->Add();
    Buttons()->Add();
    EndUpdate(false);
    spinButtons_.reset(CreateObject<TcxSpinEditButtons>(this));
    canEdit_ = true;
    increment_ = 1.0;
    largeIncrement_ = 10.0;
}

// The pointer is emptied before the base class is torn down. Changed tests it, so a late
// notification no longer touches the buttons object.
void TcxCustomSpinEditProperties::Destroy()
{
    spinButtons_.reset();
    TcxCustomMaskEditProperties::Destroy();
}

TClass TcxCustomSpinEditProperties::GetAssignedValuesClass() { return TcxSpinEditPropertiesValues::StaticClass(); }
TClass TcxCustomSpinEditProperties::GetViewDataClass() { return TcxSpinEditViewData::StaticClass(); }
TClass TcxCustomSpinEditProperties::GetViewInfoClass() { return TcxSpinEditViewInfo::StaticClass(); }

// Brings the button collection in line with ShowFastButtons by adding or removing the pair at
// indexes 2 and 3. Only counts of exactly 2 and 4 are acted on, so calling it again changes
// nothing, and a collection of another size is left alone.
void TcxCustomSpinEditProperties::SyncFastButtons()
{
    TcxEditButtons* buttons = Buttons();
    const bool fast = spinButtons_->ShowFastButtons();
    if (fast && buttons->Count() == 2) {
        buttons->Add();
        buttons->Add();
    } else if (!fast && buttons->Count() == 4) {
        // The higher index goes first. Deleting button 2 first would move button 3 down to index
        // 2, and index 3 would no longer exist.
        buttons->Delete(3);
        buttons->Delete(2);
    }
}

void TcxCustomSpinEditProperties::Changed()
{
    if (spinButtons_) {
        // Adding or deleting buttons changes a collection that belongs to these same properties,
        // so it is done inside an update bracket. The guard lives in this inner block, which
        // closes the bracket before the base Changed below is called.
        BeginUpdate();
        quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(false); });
        SyncFastButtons();
    }
    TcxCustomMaskEditProperties::Changed();
}

void TcxCustomSpinEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomSpinEditProperties>(source);
    if (!other) {
        TcxCustomMaskEditProperties::Assign(source);
        return;
    }
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    // The provider and the value type come before the base class copies its share, so that
    // whatever the base does already sees the right type.
    SetIDefaultValuesProvider(other->IDefaultValuesProvider());
    // The flag is cleared first and set again only if the source has an explicit type. Without
    // this, an explicit vtInt here would survive an assignment from properties that leave the type
    // to their provider.
    AssignedValues()->SetValueTypeDirectly(false);
    if (other->AssignedValues()->ValueType())
        SetValueType(other->valueType_);
    TcxCustomMaskEditProperties::Assign(source);
    // Fields written directly raise no Changed of their own, unlike SetCircular and the assignment
    // of the spin buttons. The update bracket around the whole method is what covers them.
    canEdit_ = other->canEdit_;
    SetCircular(other->circular_);
    exceptionOnInvalidInput_ = other->exceptionOnInvalidInput_;
    increment_ = other->increment_;
    largeIncrement_ = other->largeIncrement_;
    spinButtons_->Assign(other->spinButtons_.get());
    useCtrlIncrement_ = other->useCtrlIncrement_;
    OnGetValue = other->OnGetValue;
}

void TcxCustomSpinEditProperties::SetCircular(bool value)
{
    if (value == circular_)
        return;
    circular_ = value;
    Changed();
}

// Looks in order of strength: the explicitly set type, then what the provider says about the bound
// data, then vtFloat. The field valueType_ means nothing while the assigned flag is off, so read
// the type through here.
TcxSpinEditValueType TcxCustomSpinEditProperties::GetValueType()
{
    if (AssignedValues()->ValueType())
        return valueType_;
    if (IcxEditDefaultValuesProvider* provider = IDefaultValuesProvider())
        return provider->DefaultIsFloatValue() ? vtFloat : vtInt;
    return vtFloat;
}

void TcxCustomSpinEditProperties::SetValueType(TcxSpinEditValueType value)
{
    // Equality alone is not enough to leave early. If the field already holds vtInt but the flag
    // is off, the effective type may still be vtFloat, and setting vtInt must turn the flag on.
    if (AssignedValues()->ValueType() && value == valueType_)
        return;
    AssignedValues()->SetValueTypeDirectly(true);
    valueType_ = value;
    Changed();
}

double TcxCustomSpinEditProperties::DoubleAsValueType(double value, TcxSpinEditValueType valueType)
{
    return valueType == vtInt ? static_cast<double>(RoundHalfEven(value)) : value;
}

double TcxCustomSpinEditProperties::InternalMaxValue() { return DoubleAsValueType(MaxValue(), ValueType()); }
double TcxCustomSpinEditProperties::InternalMinValue() { return DoubleAsValueType(MinValue(), ValueType()); }

bool TcxCustomSpinEditProperties::IsValueBoundsValid(long double value)
{
    // The float limit lies a little below the largest double, so a long double that passes can be
    // narrowed without overflow. A NaN fails both comparisons and is refused.
    if (ValueType() == vtFloat)
        return value >= -1.7E308L && value <= 1.7E308L;
    // 2^63 itself does not fit; its neighbour below is the largest that does.
    return value >= -9223372036854775808.0L && value < 9223372036854775808.0L;
}

Variant TcxCustomSpinEditProperties::ExtendedToCurrentValueType(long double value)
{
    if (ValueType() == vtFloat)
        return Variant(static_cast<double>(value));
    // Rounding comes before the range test, because it is the rounded number that gets cast. The
    // test is written as a negation so that NaN, for which every comparison is false, also ends in
    // the exception instead of an undefined cast.
    const long double rounded = RoundHalfEven(value);
    if (!(rounded >= -9223372036854775808.0L && rounded < 9223372036854775808.0L))
        throw EConvertError(cxGetResourceString(cxSEditValueOutOfBounds));
    return Variant(static_cast<long long>(rounded));
}

// The strict conversion: whatever VariantToNumber cannot read raises EConvertError, as does an
// integer out of range. Callers either let it through or catch it and fall back.
Variant TcxCustomSpinEditProperties::VarToCurrentValueType(const Variant& value)
{
    long double number = 0;
    if (!VariantToNumber(value, number))
        throw EConvertError(cxGetResourceString(cxSEditNumericValueConvertError));
    return ExtendedToCurrentValueType(number);
}

// Only numeric variants are converted. Strings, Null and the like come back unchanged, which lets
// a blank value pass without turning into 0.
Variant TcxCustomSpinEditProperties::SetVariantType(const Variant& value)
{
    return VarIsNumericEx(value) ? VarToCurrentValueType(value) : value;
}

// In contrast to SetVariantType, a soft-null value counts as 0 here, and text that is not a number
// raises an exception.
Variant TcxCustomSpinEditProperties::PrepareValue(const Variant& value)
{
    return VarToCurrentValueType(VarIsSoftNull(value) ? Variant(0) : value);
}

// Wrapping wins over stretching: with Circular on, ExtendValueUpToBound is not even asked.
// CalculateNewValue acts on the answer when a step leaves the range.
TcxSpinEditBoundsCheckingKind TcxCustomSpinEditProperties::GetBoundsCheckingKind()
{
    if (circular_)
        return bckCircular;
    return ExtendValueUpToBound() ? bckExtendToBound : bckNone;
}

// The number itself is the source while the editor has focus or a display format was set
// explicitly. Otherwise the data's own text is used.
TcxDataEditValueSource TcxCustomSpinEditProperties::GetEditValueSource(bool editFocused)
{
    return editFocused || AssignedValues()->DisplayFormat() ? evsValue : evsText;
}

// Starts from 0, passes it through CheckValueBounds for the limits in force, and formats the
// result as for a focused editor.
std::string TcxCustomSpinEditProperties::DefaultFocusedDisplayValue()
{
    Variant displayValue;
    PrepareDisplayValue(CheckValueBounds(Variant(0)), displayValue, true);
    return VarToStr(displayValue);
}

TcxCustomEditViewData* TcxCustomSpinEditProperties::CreateViewData(TcxCustomEditStyle* style, bool isInplace)
{
    TcxCustomEditViewData* viewData = TcxCustomMaskEditProperties::CreateViewData(style, isInplace);
    // Without an editor of this kind, for example when a cell is only painted, the cast gives null
    // and PressedState keeps its initial value. With one, a button held down by a key also shows
    // as pressed in this view data.
    if (auto* edit = dynamic_cast<TcxCustomSpinEdit*>(viewData->Edit))
        static_cast<TcxSpinEditViewData*>(viewData)->PressedState = edit->PressedState();
    return viewData;
}

// On success editValue is replaced by the converted number, so pass a copy if the original is
// still needed. For integers 2.5 comes back as 2, and a soft-null value comes back as 0.
bool TcxCustomSpinEditProperties::IsEditValueValid(Variant& editValue, bool)
{
    if (!VarIsSoftNull(editValue) && !VarIsDate(editValue)) {
        long double number = 0;
        if (!(VarIsStr(editValue) || VarIsNumericEx(editValue)) || !VariantToNumber(editValue, number) ||
            !IsValueBoundsValid(number))
            return false;
    }
    // Dates get past the test above without a bounds check, so a conversion that fails here is
    // turned into False and not passed on to the caller.
    try {
        editValue = SetVariantType(PrepareValue(editValue));
    } catch (const Exception&) {
        return false;
    }
    return true;
}

bool TcxCustomSpinEditProperties::IsDisplayValueValid(Variant& displayValue, bool editFocused)
{
    if (!TcxCustomMaskEditProperties::IsDisplayValueValid(displayValue, editFocused))
        return false;
    if (!IsDisplayValueNumeric())
        return true;
    // Blank text counts as valid, since it can stand for no value. What it turns into is decided
    // later, in InternalPrepareEditValue.
    const std::string text = Trim(VarToStr(displayValue));
    if (text.empty())
        return true;
    long double number = 0;
    if (!TryStrToFloat(text, number) || !IsValueBoundsValid(number))
        return false;
    // Equal limits mean no limits. A number outside real ones is not refused here: with 0 to 10
    // and the text 15, the display value is prepared anew from 15 and the answer is still True.
    if (MaxValue() != MinValue()) {
        const Variant value = ExtendedToCurrentValueType(number);
        if (value.AsDouble() < InternalMinValue() || value.AsDouble() > InternalMaxValue())
            PrepareDisplayValue(value, displayValue, editFocused);
    }
    return true;
}

void TcxCustomSpinEditProperties::ValidateDisplayValue(Variant& displayValue, std::string& errorText, bool& error,
                                                       TcxCustomEdit* edit)
{
    auto* spin = dynamic_cast<TcxCustomSpinEdit*>(edit);
    Variant value;
    // The number comes from the best source at hand: typed text is parsed, an editor whose text is
    // not newer already knows its number, and without an editor the text is parsed directly, with
    // Null for what cannot be read. Only the typed case can set an error here.
    if (spin && spin->IsTextNewer())
        error = !spin->InternalPrepareEditValue(VarToStr(displayValue), false, value, errorText);
    else if (spin)
        value = spin->InternalValue();
    else {
        long double number = 0;
        value = TryStrToFloat(Trim(VarToStr(displayValue)), number) && IsValueBoundsValid(number)
                    ? ExtendedToCurrentValueType(number)
                    : Variant::Null();
    }
    if (!error) {
        // No number is shown as 0 after CheckValueBounds, so that the text and the range test
        // below have something to work on.
        if (value.IsNull())
            value = SetVariantType(CheckValueBounds(Variant(0)));
        PrepareDisplayValue(value, displayValue, true);
        const double max = InternalMaxValue(), min = InternalMinValue();
        // Limits count only if the maximum is above the minimum. The message set here can still be
        // changed by DoValidate, which comes last and receives the text, the message and the error
        // flag by reference.
        if (max > min && VarIsNumericEx(value) && (value.AsDouble() < min || value.AsDouble() > max)) {
            error = true;
            errorText = cxGetResourceString(cxSEditValueOutOfBounds);
        }
    }
    bool isUserErrorDisplayValue = false;
    DoValidate(displayValue, errorText, error, edit, isUserErrorDisplayValue);
}

// ---- view data ----------------------------------------------------------------------------------

TClass TcxSpinEditViewData::StaticClass()
{
    return DefineClass<TcxSpinEditViewData, TcxCustomTextEditViewData>("TcxSpinEditViewData");
}

// While a key holds a button down, the mouse cannot press another one, so only one source of steps
// is active at a time.
bool TcxSpinEditViewData::CanPressButton(TcxCustomEditViewInfo*, int) { return PressedState == epsNone; }

bool TcxSpinEditViewData::IsButtonPressed(TcxCustomEditViewInfo*, int buttonVisibleIndex)
{
    // The pressed states follow the order of the buttons, shifted by one for epsNone: epsDown is 1
    // and stands for button 0, epsFastUp is 4 and stands for button 3. Reordering either
    // enumeration breaks this.
    return static_cast<int>(PressedState) == buttonVisibleIndex + 1;
}

void TcxSpinEditViewData::CalculateButtonViewInfo(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo,
                                                  int buttonVisibleIndex, RECT& buttonsRect)
{
    TcxCustomTextEditViewData::CalculateButtonViewInfo(canvas, viewInfo, buttonVisibleIndex, buttonsRect);
    // With the buttons split to both ends, the backward pair belongs to the left one. The base
    // call has to come first, as it fills in the data that is adjusted here.
    if (SpinProperties()->SpinButtons()->Position() == sbpHorzLeftRight &&
        (buttonVisibleIndex == sebBackward || buttonVisibleIndex == sebFastBackward))
        viewInfo->ButtonsInfo[static_cast<size_t>(buttonVisibleIndex)]->Data.LeftAlignment = true;
}

// The framework asks from the last button to the first; the whole layout
// is made on the first question and the rectangle left as it came.
void TcxSpinEditViewData::CalculateButtonBounds(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo,
                                                int buttonVisibleIndex, RECT& buttonsRect)
{
    // The spin layout names each button by its place; with one hidden by
    // the program the buttons are laid out side by side as any editor's.
    if (viewInfo->ButtonCount() != SpinProperties()->Buttons()->Count()) {
        TcxCustomTextEditViewData::CalculateButtonBounds(canvas, viewInfo, buttonVisibleIndex, buttonsRect);
        return;
    }
    if (buttonVisibleIndex != viewInfo->ButtonCount() - 1)
        return;
    LayoutButtons(canvas, static_cast<TcxSpinEditViewInfo*>(viewInfo), buttonsRect);
}

// The rectangle is taken by value and eaten up from the outside in as buttons are placed, so the
// caller's copy stays as it was. The sizes are worked out first, then the places, then the theme
// parts.
void TcxSpinEditViewData::LayoutButtons(TcxCanvas* canvas, TcxSpinEditViewInfo* viewInfo, RECT r)
{
    const bool themed = viewInfo->NativeStyle && AreVisualStylesMustBeUsed(true, totSpin);
    TcxSpinEditButtons* spinButtons = SpinProperties()->SpinButtons();
    viewInfo->ButtonsPosition = spinButtons->Position();
    canvas->SetFont(Style()->GetVisibleFont());
    TcxEditButtonViewInfo* first = viewInfo->ButtonsInfo[0].get();
    const int w = CalculateEditDefaultButtonWidth(canvas, first);
    int h = 0;
    if (themed) {
        const RECT client = GetBorderExtent(), buttons = GetButtonsExtent(canvas);
        const int sum = canvas->TextHeight("Zg") + GetTextEditContentSizeCorrection(this).cy + client.top +
                        client.bottom - buttons.top - buttons.bottom - 1;
        // Half the sum, rounded up, so 15 gives 8. In the horizontal layouts h serves as the width
        // of a button.
        h = (sum + 1) / 2;
    } else {
        const SIZE arrow = GetArrowSize(SIZE{w + 2, (r.bottom - r.top) / 2 + 2}, adUp);
        viewInfo->ArrowSize = arrow.cy;
        // Ties the button width to the arrow: an arrow of 3 gives 9, one of 4 gives 13.
        h = 4 * arrow.cy - 3;
    }
    // One and a half times h, rounded up, which leaves room for the double arrow: 9 gives 14.
    const int fastWidth = (3 * h + 1) / 2;
    const bool hotFlat = first->Data.Style == btsHotFlat && !themed;
    // The fast forward button sits at the right end in all layouts, so it is placed first and its
    // width is taken off before the others are laid out.
    if (spinButtons->ShowFastButtons() && viewInfo->ButtonCount() == 4) {
        viewInfo->ButtonsInfo[3]->Bounds = RECT{r.right - fastWidth, r.top, r.right, r.bottom};
        r.right -= fastWidth;
    }
    if (spinButtons->Position() == sbpVert)
        PlaceVertical(viewInfo, r, w, fastWidth, themed, hotFlat);
    else
        PlaceHorizontal(viewInfo, r, h, fastWidth, themed, hotFlat);
    SetThemeParts(viewInfo, themed);
    for (auto& button : viewInfo->ButtonsInfo)
        button->VisibleBounds = button->Bounds;
}

void TcxSpinEditViewData::PlaceVertical(TcxSpinEditViewInfo* viewInfo, RECT& r, int w, int fastWidth, bool themed,
                                        bool hotFlat)
{
    const int t = themed ? 1 : 0;
    RECT& up = viewInfo->ButtonsInfo[sebForward]->Bounds;
    RECT& down = viewInfo->ButtonsInfo[sebBackward]->Bounds;
    // The themed layout leaves one row between the two buttons for the delimiter line. With a
    // height of 21 both get 10 rows and the line gets the middle one. Without a theme the upper
    // gets 10 and the lower 11.
    up = RECT{r.right - w, r.top, r.right, r.top + (r.bottom - r.top - t) / 2};
    down = RECT{r.right - w, up.bottom + t, r.right, r.bottom};
    // In the hot-flat style the odd row goes to the upper button instead: 10 and 11 become 11 and
    // 10.
    if (hotFlat && up.bottom - up.top < down.bottom - down.top) {
        ++up.bottom;
        ++down.top;
    }
    r.right -= w;
    if (viewInfo->ButtonCount() == 4)
        viewInfo->ButtonsInfo[sebFastBackward]->Bounds =
            RECT{r.right - fastWidth - (hotFlat ? 1 : 0), r.top, r.right, r.bottom};
    // Both end points are inside the line, hence the right edge less one. InternalPaint adds that
    // one back when it fills the line.
    if (themed)
        viewInfo->DelimiterLine[0] = POINT{up.left, up.bottom}, viewInfo->DelimiterLine[1] = POINT{up.right - 1, up.bottom};
}

void TcxSpinEditViewData::PlaceHorizontal(TcxSpinEditViewInfo* viewInfo, RECT& r, int h, int fastWidth, bool themed,
                                          bool hotFlat)
{
    const bool leftRight = viewInfo->ButtonsPosition == sbpHorzLeftRight;
    const bool fast = viewInfo->ButtonCount() == 4;
    RECT& forward = viewInfo->ButtonsInfo[sebForward]->Bounds;
    RECT& backward = viewInfo->ButtonsInfo[sebBackward]->Bounds;
    forward = RECT{r.right - h, r.top, r.right, r.bottom};
    r.right -= h;
    // Frees one column to the left of the forward button for the delimiter that is drawn between
    // two themed buttons side by side.
    if (themed)
        --r.right;
    else if (hotFlat && leftRight) {
        --forward.left;
        --r.right;
    }
    // The backward pair is placed from the left edge inwards. With the free space from 0 to 86, h
    // at 9 and fastWidth at 14, a plain style gives fast backward 0 to 14, backward 14 to 23, and
    // forward 77 to 86. The two groups do not touch, so no delimiter is set before returning.
    if (leftRight) {
        if (fast) {
            viewInfo->ButtonsInfo[sebFastBackward]->Bounds = RECT{r.left, r.top, r.left + fastWidth, r.bottom};
            r.left += fastWidth;
        }
        const int width = h + (hotFlat ? 1 : 0);
        backward = RECT{r.left, r.top, r.left + width, r.bottom};
        r.left += width;
        return;
    }
    // All buttons stay at the right, placed from right to left. With the same numbers forward is
    // 77 to 86, backward 68 to 77 and fast backward 54 to 68. In the hot-flat style the leftmost
    // button is one pixel wider.
    backward = RECT{r.right - h - (hotFlat && !fast ? 1 : 0), r.top, r.right, r.bottom};
    r.right = backward.left;
    if (fast)
        viewInfo->ButtonsInfo[sebFastBackward]->Bounds =
            RECT{r.right - fastWidth - (hotFlat ? 1 : 0), r.top, r.right, r.bottom};
    if (themed)
        viewInfo->DelimiterLine[0] = POINT{backward.right, backward.top},
        viewInfo->DelimiterLine[1] = POINT{backward.right, backward.bottom - 1};
}

void TcxSpinEditViewData::SetThemeParts(TcxSpinEditViewInfo* viewInfo, bool themed)
{
    const bool vertical = viewInfo->ButtonsPosition == sbpVert;
    for (int i = 0; i < viewInfo->ButtonCount(); ++i) {
        // Part 0 means painting without a theme, and InternalPaint and Calculate both test for it.
        // The fast buttons take the horizontal parts even in the vertical layout, as their arrows
        // point sideways there too.
        int part = 0;
        if (NativeStyle && themed) {
            if (i == sebBackward)
                part = vertical ? SPNP_DOWN : SPNP_DOWNHORZ;
            else if (i == sebForward)
                part = vertical ? SPNP_UP : SPNP_UPHORZ;
            else
                part = i == sebFastBackward ? SPNP_DOWNHORZ : SPNP_UPHORZ;
        }
        viewInfo->ButtonsInfo[static_cast<size_t>(i)]->Data.NativePart = part;
    }
}

void TcxSpinEditViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                                    TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    // The base calculation has to run first, because it sets the button states and leads to the
    // layout that chooses the theme parts read below.
    TcxCustomTextEditViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    const bool themed = NativeStyle && AreVisualStylesMustBeUsed(true, totSpin);
    HTHEME theme = themed ? OpenTheme(totSpin) : nullptr;
    // Indexed by the button state and giving the spin part states of the Windows theme, where 1 is
    // normal, 2 hot, 3 pressed and 4 disabled. The result 0 is kept for buttons drawn without a
    // theme, which is what DrawButtonBorder looks at.
    static const int states[] = {4, 1, 3, 2};  // disabled, normal, pressed, selected
    for (auto& info : viewInfo->ButtonsInfo) {
        TcxEditButtonViewInfoData& data = info->Data;
        data.NativeState = theme && data.NativePart != 0 ? states[data.State] : 0;
        data.BackgroundPartiallyTransparent =
            data.NativeState != 0 && IsThemeBackgroundPartiallyTransparent(theme, data.NativePart, data.NativeState);
    }
}

// ---- view info ----------------------------------------------------------------------------------

TClass TcxSpinEditViewInfo::StaticClass()
{
    return DefineClass<TcxSpinEditViewInfo, TcxCustomTextEditViewInfo>("TcxSpinEditViewInfo");
}

void TcxSpinEditViewInfo::InternalPaint(TcxCanvas* canvas)
{
    TcxCustomTextEditViewInfo::InternalPaint(canvas);
    // The delimiter is filled in only for themed buttons that touch. With the buttons at both ends
    // there is nothing to separate, and PlaceHorizontal sets no line for that case.
    if (ButtonCount() == 0 || ButtonsInfo[0]->Data.NativePart == 0 || ButtonsPosition == sbpHorzLeftRight)
        return;
    const POINT a = DelimiterLine[0], b = DelimiterLine[1];
    // The line's ends are inclusive while a filled rectangle leaves out its right and bottom
    // edges, hence the added one: from 80,10 to 95,10 it fills 16 pixels by 1.
    FillRectColor(canvas, RECT{a.x, a.y, b.x + 1, b.y + 1}, BackgroundColor());
}

void TcxSpinEditViewInfo::DrawButtonBorder(TcxCanvas* canvas, int index, TcxEditButtonStyle style, RECT& rect)
{
    TcxEditButtonViewInfo* button = ButtonsInfo[static_cast<size_t>(index)].get();
    // The theme paints background and arrow in one go over the full bounds, so nothing of the
    // style-based drawing below may follow it.
    if (button->Data.NativeState != 0) {
        DrawThemeBackground(OpenTheme(totSpin), canvas->Handle(), button->Data.NativePart, button->Data.NativeState,
                            &button->Bounds, nullptr);
        return;
    }
    switch (style) {
    case bts3D:
    case btsFlat:
    case btsSimple: DrawEditButtonBorder(canvas, this, index, style, rect); break;
    case btsHotFlat: DrawHotFlatButton(canvas, index, rect); break;
    case btsUltraFlat:
    case btsOffice11: DrawUltraFlatButton(canvas, index, rect, style == btsOffice11); break;
    default: break;
    }
}

void TcxSpinEditViewInfo::DrawButtonContent(TcxCanvas* canvas, int index, const RECT& contentRect, TColor fill,
                                            TColor arrowColor)
{
    FillRectColor(canvas, contentRect, fill);
    const TcxEditButtonViewInfo* button = ButtonsInfo[static_cast<size_t>(index)].get();
    static const TcxArrowDirection horizontal[] = {adLeft, adRight, adLeft, adRight};
    static const TcxArrowDirection vertical[] = {adDown, adUp, adLeft, adRight};
    // Both tables are indexed by button: backward, forward, fast backward, fast forward. The mask
    // keeps the index within the four entries.
    const TcxArrowDirection direction = (ButtonsPosition == sbpVert ? vertical : horizontal)[index & 3];
    const int n = ArrowSize;
    // An arrow n deep is 2n - 1 wide at its base, so 3 gives 5 by 3. Sideways arrows swap the two
    // numbers.
    const SIZE size = direction == adUp || direction == adDown ? SIZE{2 * n - 1, n} : SIZE{n, 2 * n - 1};
    const bool isDouble = index >= sebFastBackward;
    if (button->Data.State != ebsDisabled) {
        DrawArrow(canvas, size, contentRect, direction, button->Data.State == ebsPressed, isDouble, arrowColor);
        return;
    }
    // The disabled look is made of two arrows: a light one drawn with the pressed flag, then a
    // dark one without it on top. In the other order the light arrow would cover part of the dark
    // one.
    DrawArrow(canvas, size, contentRect, direction, true, isDouble, clBtnHighlight);
    DrawArrow(canvas, size, contentRect, direction, false, isDouble, clBtnShadow);
}

// Gives a shape number that DrawHotFlatButton turns into the sides to frame. The column is the
// button, the row tells whether the fast pair is shown. In the vertical layout without it, forward
// gets 6, a full frame, and backward gets 7, which leaves out its top so that the two share one
// line.
int TcxSpinEditViewInfo::HotFlatShape(int button) const
{
    const bool fast = ButtonCount() == 4;
    switch (ButtonsPosition) {
    case sbpHorzLeftRight: {
        static const int shapes[] = {1, 3, 0, 2};
        return shapes[button];
    }
    case sbpHorzRight: {
        static const int shapes[2][4] = {{3, 2, 3, 2}, {2, 2, 3, 2}};
        return shapes[fast][button];
    }
    default: {
        static const int shapes[2][4] = {{7, 6, 3, 2}, {5, 4, 3, 2}};
        return shapes[fast][button];
    }
    }
}

void TcxSpinEditViewInfo::DrawHotFlatButton(TcxCanvas* canvas, int index, RECT& rect)
{
    const TcxEditButtonViewInfoData& d = ButtonsInfo[static_cast<size_t>(index)]->Data;
    TColor fill = clBtnFace, arrow = clBtnText;
    if (d.Transparent)
        fill = d.BackgroundColor;
    else if (d.State == ebsPressed)
        fill = clBtnText;
    else if (d.State == ebsSelected)
        fill = clBtnShadow;
    // Pressed and selected buttons have a dark fill, so the arrow turns light. A selected
    // transparent button keeps its background as fill and gets a shadow-coloured arrow instead.
    if (d.State == ebsPressed || d.State == ebsSelected)
        arrow = d.State == ebsSelected && d.Transparent ? clBtnShadow : clBtnHighlight;
    TcxBorders sides = cxBordersAll;
    // Where a side is left unframed, the rectangle first grows by one pixel on that side. The
    // shrink by one further down then brings it back to the original edge, and the fill covers the
    // place where the line would have been. Shapes 1, 3 and 6 keep all four sides.
    switch (HotFlatShape(index)) {
    case 0: sides = TcxBorders{bBottom, bLeft, bTop}; ++rect.right; break;
    case 2:
    case 4: sides = TcxBorders{bTop, bRight, bBottom}; --rect.left; break;
    case 5: sides = TcxBorders{bBottom, bRight}; --rect.left; --rect.top; break;
    case 7: sides = TcxBorders{bLeft, bBottom, bRight}; --rect.top; break;
    default: break;
    }
    canvas->FrameRect(rect, clBtnShadow, 1, sides);
    InflateRect(&rect, -1, -1);
    DrawButtonContent(canvas, index, rect, fill, arrow);
}

// Names the button's place in its group, which decides the lit edges: 0 is the left end, 1 a
// middle place, 2 the right end, 3 and 4 the upper and lower button beside a fast one, 5 and 6 the
// upper and lower button at the right border.
int TcxSpinEditViewInfo::UltraFlatShape(int button) const
{
    const bool fast = ButtonCount() == 4;
    const bool vertical = ButtonsPosition == sbpVert;
    switch (button) {
    case sebBackward:
        if (vertical)
            return fast ? 4 : 6;
        return ButtonsPosition == sbpHorzLeftRight && ButtonCount() == 2 ? 0 : 1;
    case sebForward:
        if (vertical)
            return fast ? 3 : 5;
        return fast ? 1 : 2;
    case sebFastBackward: return ButtonsPosition == sbpHorzLeftRight ? 0 : 1;
    default: return 2;
    }
}

void TcxSpinEditViewInfo::DrawUltraFlatButton(TcxCanvas* canvas, int index, RECT& rect, bool office)
{
    const TcxEditButtonViewInfoData& d = ButtonsInfo[static_cast<size_t>(index)]->Data;
    // A quiet button shows no highlight. Each of the three branches that draw a frame below also
    // shrinks the rectangle by one pixel, so the content is painted inside the frame whichever was
    // taken.
    const bool quiet = d.State == ebsDisabled || d.State == ebsNormal;
    TColor fill = clBtnFace;
    if (d.Transparent)
        fill = d.BackgroundColor;
    else if (d.State == ebsNormal && office)
        fill = dxOffice11DockColor1;
    else if (!quiet)
        fill = GetEditButtonHighlightColor(d.State == ebsPressed, office);
    const TColor highlight = GetEditBorderHighlightColor(office);
    if (quiet) {
        if (!Transparent)
            canvas->FrameRect(rect, d.BackgroundColor);
        InflateRect(&rect, -1, -1);
    } else if (d.IsInplace) {
        canvas->FrameRect(rect, highlight);
        InflateRect(&rect, -1, -1);
    } else {
        DrawUltraFlatHotFrame(canvas, index, rect, highlight, fill);
    }
    DrawButtonContent(canvas, index, rect, fill, clBtnText);
}

// One pixel on every side, each edge in the highlight or the fill colour by
// the button's shape; the rectangle shrinks past it.
void TcxSpinEditViewInfo::DrawUltraFlatHotFrame(TcxCanvas* canvas, int index, RECT& r, TColor highlight, TColor fill)
{
    const RECT& bounds = ButtonsInfo[static_cast<size_t>(index)]->Bounds;
    const bool atLeftBorder = bounds.left <= BorderExtent.left;
    int shape = UltraFlatShape(index);
    // A middle button that reaches the editor's left border is treated as a left end, so its left
    // edge is filled and not lit next to the border.
    if (shape == 1 && atLeftBorder)
        shape = 0;
    const RECT left{r.left, r.top, r.left + 1, r.bottom}, right{r.right - 1, r.top, r.right, r.bottom};
    const RECT top{r.left, r.top, r.right, r.top + 1}, bottom{r.left, r.bottom - 1, r.right, r.bottom};
    auto edge = [&](const RECT& e, bool lit) { FillRectColor(canvas, e, lit ? highlight : fill); };
    switch (shape) {
    case 0: edge(top, false), edge(bottom, false), edge(left, false), edge(right, true); break;
    case 1: edge(top, false), edge(bottom, false), edge(left, true), edge(right, true); break;
    case 2: edge(top, false), edge(bottom, false), edge(right, false), edge(left, true); break;
    case 3:
        edge(left, true), edge(bottom, true), edge(right, true);
        edge(RECT{r.left + 1, r.top, r.right - 2, r.top + 1}, false);
        break;
    case 4:
        edge(left, true), edge(top, true), edge(right, true);
        edge(RECT{r.left + 1, r.bottom - 1, r.right - 2, r.bottom}, false);
        break;
    case 5:
        edge(top, false), edge(RECT{r.right - 1, r.top, r.right, r.bottom - 1}, false);
        edge(bottom, true);
        // With the button right at the editor's left border, the left edge takes the fill colour
        // and stops short of the lit bottom line. Elsewhere the whole edge is lit. The last shape
        // mirrors this with its top line.
        if (atLeftBorder)
            edge(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, false);
        else
            edge(left, true);
        break;
    default:
        edge(bottom, false), edge(RECT{r.right - 1, r.top + 1, r.right, r.bottom}, false);
        edge(top, true);
        if (atLeftBorder)
            edge(RECT{r.left, r.top + 1, r.left + 1, r.bottom}, false);
        else
            edge(left, true);
        break;
    }
    InflateRect(&r, -1, -1);
}

// ---- the editor ---------------------------------------------------------------------------------

TClass TcxCustomSpinEdit::StaticClass() { return DefineClass<TcxCustomSpinEdit, TcxCustomMaskEdit>("TcxCustomSpinEdit"); }

TClass TcxSpinEdit::StaticClass()
{
    return DefineClass<TcxSpinEdit, TcxCustomSpinEdit>("TcxSpinEdit", [](ClassBuilder<TcxSpinEdit>& b) {
        using C = TcxSpinEdit;
        b.Property("BeepOnEnter", &C::BeepOnEnter, &C::SetBeepOnEnter).Default(true);
        PublishStandAloneEdit(b);
        b.Property("Value", &C::Value, &C::SetValue).Stored(&C::IsValueStored);
    });
}

TClass TcxCustomSpinEditProperties::GetContainerClass() { return TcxSpinEdit::StaticClass(); }
TClass TcxCustomSpinEdit::GetPropertiesClass() const { return TcxSpinEditProperties::StaticClass(); }

// The internal value starts as 0, so there is a number to step from before any edit value has been
// taken over.
void TcxCustomSpinEdit::Construct(TComponent* owner)
{
    TcxCustomMaskEdit::Construct(owner);
    internalValue_ = Variant(0);
    pressedState_ = epsNone;
}

void TcxCustomSpinEdit::Destroy()
{
    // The timer is created without an owner and calls back into this editor, so it must be gone
    // before the rest is torn down.
    timer_.reset();
    TcxCustomMaskEdit::Destroy();
}

TcxCustomEditViewData* TcxCustomSpinEdit::CreateViewData()
{
    TcxCustomEditViewData* viewData = TcxCustomMaskEdit::CreateViewData();
    // The key-held state lives in the editor and is handed to each new view data, which uses it to
    // draw the button as pressed and to refuse mouse presses. The cast relies on the properties
    // naming TcxSpinEditViewData as their view data class.
    static_cast<TcxSpinEditViewData*>(viewData)->PressedState = pressedState_;
    return viewData;
}

TcxContainerStyleValues TcxCustomSpinEdit::GetNotPublishedStyleValues() const { return {csvPopupBorderStyle}; }

bool TcxCustomSpinEdit::IsValueStored() const
{
    const Variant value = Value();
    // Only an integer 0 is left out when storing. A float 0 is not an ordinal and is written, and
    // so are Null and text.
    return !(VarIsOrdinal(value) && value.VarType() != varBoolean && value.AsInt64() == 0);
}

void TcxCustomSpinEdit::SetInternalValue(const Variant& value)
{
    internalValue_ = ActiveProperties()->SetVariantType(value);
}

// With focus the newest input wins: typed text is parsed, otherwise the internal value is current.
// Without focus the edit value is read. Anything that is not a number becomes 0, or 0 after
// CheckValueBounds when there is no focus, and a number that the type cannot hold becomes 0 as
// well.
Variant TcxCustomSpinEdit::GetValue()
{
    TcxCustomSpinEditProperties* properties = ActiveProperties();
    Variant result;
    if (InternalFocused()) {
        if (textIsNewer_)
            PrepareEditValue(Variant(Text()), result, true);
        else
            result = internalValue_;
        if (!VarIsNumericEx(result))
            result = Variant(0);
    } else {
        result = GetEditValue();
        if (!VarIsNumericEx(result) && !VarIsStr(result))
            result = properties->CheckValueBounds(Variant(0));
    }
    try {
        return properties->SetVariantType(result);
    } catch (const Exception&) {
        return Variant(0);
    }
}

void TcxCustomSpinEdit::SetValue(const Variant& value)
{
    if (!VarIsNumericEx(value))
        return;
    Variant copy = value;
    if (ActiveProperties()->IsEditValueValid(copy, InternalFocused()))
        SetEditValue(copy);
}

double TcxCustomSpinEdit::GetIncrement(TcxSpinEditButton button)
{
    TcxCustomSpinEditProperties* properties = ActiveProperties();
    double step = button == sebBackward || button == sebForward ? properties->Increment() : properties->LargeIncrement();
    // Rounded like the values, so that stepping an integer by 1.5 moves it by 2. The sign is added
    // last, and callers simply add the result.
    if (properties->ValueType() == vtInt)
        step = static_cast<double>(RoundHalfEven(step));
    return IsForward(button) ? step : -step;
}

std::string TcxCustomSpinEdit::IncrementValueToStr(const Variant& value)
{
    Variant displayValue;
    ActiveProperties()->PrepareDisplayValue(value, displayValue, InternalFocused());
    return VarToStr(displayValue);
}

// Works out the next number without changing the editor, and returns False when the step is not
// allowed.
bool TcxCustomSpinEdit::CalculateNewValue(TcxSpinEditButton button, Variant& value)
{
    TcxCustomSpinEditProperties* properties = ActiveProperties();
    const double min = properties->InternalMinValue(), max = properties->InternalMaxValue();
    const TcxSpinEditBoundsCheckingKind kind = properties->GetBoundsCheckingKind();
    const Variant current = GetValue();
    const double v = current.AsDouble();
    const double step = GetIncrement(button);
    // Without a real range the step is simply added, and wrapping or stretching to a bound has no
    // meaning. The sum is converted again to the current type.
    if (max <= min) {
        value = properties->SetVariantType(current + properties->ExtendedToCurrentValueType(step));
        return true;
    }
    double n = v + step;
    if (v < min || v > max) {
        // From outside the range a step towards it lands on the near bound;
        // a step away from it is refused unless the range wraps.
        const bool below = v < min;
        // True for both steps towards the range: forward from below or backward from above. With
        // limits 0 and 10, backward from 15 gives 10, while forward from 15 gives 0 if the range
        // wraps and is refused if not.
        if (below == IsForward(button))
            n = below ? min : max;
        else if (kind == bckCircular)
            n = below ? max : min;
        else
            return false;
    } else if (n < min || n > max) {
        if (kind == bckNone)
            return false;
        // With limits 0 and 10 and a step of 2 from 9, stretching gives 10, while bckNone has
        // already refused the step above.
        if (kind == bckExtendToBound)
            n = n < min ? min : max;
        else {
            // One period may not be enough (a fast step, a fine range): the
            // remainder keeps the value inside, above Max it starts over.
            const double period = max - min + properties->Increment();
            n = min + std::fmod(n - min, period);
            // fmod keeps the sign of its first argument. Backward from 0 gives -1, which stays -1
            // and becomes 10 once the period is added.
            if (n < min)
                n += period;
            // The period reaches past the maximum, so a remainder can land in the gap. With 0 to
            // 10 and an increment of 4 the period is 14, and forward from 9 gives 13, which starts
            // over at 0.
            if (n > max)
                n = IsForward(button) ? min : max;
        }
    }
    value = properties->SetVariantType(Variant(n));
    return true;
}

bool TcxCustomSpinEdit::Increment(TcxSpinEditButton button)
{
    // The editing, value-changed and validation handlers may free the editor.
    const auto alive = AliveToken();
    // Change events are held back for the whole step and released by the guard on every return.
    // The guard asks the alive token first, because unlocking a freed editor would touch dead
    // memory.
    LockChangeEvents(true);
    quelvo::sys::ScopeGuard unlock([this, &alive] {
        if (*alive)
            LockChangeEvents(false);
    });
    if (!DoEditing())
        return false;
    Variant value;
    if (!CalculateNewValue(button, value))
        return false;
    // Text and selection are read before the new text goes in, since setting it would lose them.
    const std::string oldText = Text();
    const std::string newText = IncrementValueToStr(value);
    const int selStart = SelStart(), selLength = SelLength();
    // The number is stored before its text, so code that runs on the text change already finds the
    // matching internal value.
    SetInternalValue(value);
    {
        SetUserChange(true);
        quelvo::sys::ScopeGuard clear([this] { SetUserChange(false); });
        SetInternalDisplayValue(Variant(newText));
    }
    // A step that leaves the text as it was, such as forward at the maximum with stretching to the
    // bound, counts as no step: the editor is not marked as modified and nothing is posted.
    if (InternalCompareString(oldText, Text(), true))
        return false;
    AfterIncrement(oldText, selStart, selLength);
    return true;
}

void TcxCustomSpinEdit::AfterIncrement(const std::string&, int selStart, int selLength)
{
    TcxCustomSpinEditProperties* properties = ActiveProperties();
    SetModifiedAfterEnter(true);
    // Puts back the selection read before the step if the properties ask for it, otherwise the
    // caret goes to the end of the new text. Posting follows only with ImmediatePost and after
    // validation, and then the display is refreshed from the posted value.
    if (properties->PreserveSelection())
        SetSelection(selStart, selLength);
    else
        SetSelStart(TextCharCount(Text()));
    if (properties->ImmediatePost() && CanPostEditValue() && ValidateEdit(true)) {
        InternalPostEditValue(false);
        SynchronizeDisplayValue();
    }
}

bool TcxCustomSpinEdit::IsOnGetValueEventAssigned()
{
    if (ActiveProperties()->OnGetValue)
        return true;
    // The active properties may be a different object from the editor's own, and a handler on
    // either counts. Once they are the same object, the first test has already answered.
    return Properties() != ActiveProperties() && Properties()->OnGetValue;
}

void TcxCustomSpinEdit::DoOnGetValue(const std::string& text, Variant& value, std::string& errorText, bool& error)
{
    // The editor's own handler runs first, then that of the active properties, which sees the
    // value, message and error flag left by the first. The comparison keeps one handler from
    // running twice when both are the same object.
    if (Properties()->OnGetValue)
        Properties()->OnGetValue(this, text, value, errorText, error);
    if (Properties() != ActiveProperties() && ActiveProperties()->OnGetValue)
        ActiveProperties()->OnGetValue(this, text, value, errorText, error);
}

// Turns text into an edit value of the current type and returns False on an error. With raiseError
// it throws instead, but only if ExceptionOnInvalidInput is on, or if an OnGetValue handler itself
// threw.
bool TcxCustomSpinEdit::InternalPrepareEditValue(const std::string& displayValue, bool raiseError, Variant& editValue,
                                                 std::string& errorText)
{
    TcxCustomSpinEditProperties* properties = ActiveProperties();
    editValue = Variant();
    errorText.clear();
    const std::string text = Trim(displayValue);
    // Blank text is not an error. It gives Null, or 0 after CheckValueBounds if the provider says
    // that a value is required.
    if (text.empty()) {
        IcxEditDefaultValuesProvider* provider = properties->IDefaultValuesProvider();
        editValue = provider && provider->DefaultRequired() ? properties->CheckValueBounds(Variant(0)) : Variant::Null();
        return true;
    }
    Variant value(0);
    bool error = false;
    long double number = 0;
    if (!TryStrToFloat(text, number)) {
        // The event is asked only about text that does not parse as a number, so a handler for
        // words such as units never sees a plain 12. It may supply the value or report an error of
        // its own.
        if (IsOnGetValueEventAssigned()) {
            try {
                DoOnGetValue(displayValue, value, errorText, error);
            } catch (const Exception& e) {
                if (raiseError)
                    throw Exception(e.Message());
                errorText = e.Message();
                // This early return leaves editValue unassigned, unlike the error path further
                // down, which fills in the last good number.
                return false;
            }
        } else {
            error = true;
        }
    } else if (!properties->IsValueBoundsValid(number)) {
        error = true;
        errorText = cxGetResourceString(cxSEditValueOutOfBounds);
    } else {
        value = properties->ExtendedToCurrentValueType(number);
    }
    if (error) {
        if (errorText.empty())
            errorText = cxGetResourceString(cxSSpinEditInvalidNumericValue);
        // Without ExceptionOnInvalidInput the message is dropped and the caller learns of the
        // failure only from the result. The edit value then falls back to the last internal
        // number, so bad input does not replace a good one.
        if (!properties->ExceptionOnInvalidInput())
            errorText.clear();
        else if (raiseError)
            throw Exception(errorText);
        value = internalValue_;
    }
    editValue = properties->SetVariantType(value);
    return !error;
}

void TcxCustomSpinEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    std::string errorText;
    InternalPrepareEditValue(VarToStr(displayValue), true, editValue, errorText);
}

void TcxCustomSpinEdit::SynchronizeDisplayValue()
{
    TcxCustomSpinEditProperties* properties = ActiveProperties();
    // The validity check converts this local copy, which is why the result can go into the
    // internal value directly. It is set before the base class shows the text, so that number and
    // text match from then on.
    Variant value = GetEditValue();
    if (properties->IsEditValueValid(value, InternalFocused()))
        internalValue_ = value;
    else
        internalValue_ = properties->SetVariantType(properties->CheckValueBounds(Variant(0)));
    TcxCustomMaskEdit::SynchronizeDisplayValue();
}

void TcxCustomSpinEdit::SynchronizeEditValue()
{
    // The value taken raises the change handlers, which may free the editor.
    const auto alive = AliveToken();
    TcxCustomMaskEdit::SynchronizeEditValue();
    if (!*alive)
        return;
    try {
        SetInternalValue(GetEditValue());
    } catch (const Exception&) {
        // A value the type cannot hold keeps the last good number.
    }
}

void TcxCustomSpinEdit::CheckEditorValueBounds()
{
    // ChangeHandler copies typing_ into textIsNewer_. Raising it here for an editor the user has
    // modified makes a corrected value count as user input, and the guard lowers it afterwards.
    typing_ = ModifiedAfterEnter();
    quelvo::sys::ScopeGuard clear([this] { typing_ = false; });
    TcxCustomSpinEditProperties* properties = ActiveProperties();
    const double min = properties->InternalMinValue(), max = properties->InternalMaxValue();
    if (max <= min)
        return;
    // Pulls the value to the nearer bound: if the limits become 0 and 10 while 15 is shown, 10 is
    // set. Limits that form no range have already returned above.
    const double value = GetValue().AsDouble();
    if (value < min)
        SetValue(Variant(min));
    else if (value > max)
        SetValue(Variant(max));
}

void TcxCustomSpinEdit::PropertiesChanged(TObject* sender)
{
    // The value shown anew raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    TcxCustomMaskEdit::PropertiesChanged(sender);
    // The number is corrected only if the data binding does not check it itself and the user has
    // changed it since entering the editor.
    if (*alive && !DataBinding()->CanCheckEditorValue() && ModifiedAfterEnter())
        CheckEditorValueBounds();
}

void TcxCustomSpinEdit::ChangeHandler(TObject* sender)
{
    // typing_ serves a single change: keys and paste raise it, the next change takes it over as
    // textIsNewer_, and it is lowered below. A change made by code finds it down, so its text is
    // not parsed back into a number.
    textIsNewer_ = typing_;
    // The change handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomMaskEdit::ChangeHandler(sender);
    if (*alive) typing_ = false;
}

// ---- keys ---------------------------------------------------------------------------------------

bool TcxCustomSpinEdit::IsSteppingKey(WORD key, TShiftState shift)
{
    if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT)
        return false;
    // With UseCtrlIncrement on, the arrow and page keys step only together with Ctrl and otherwise
    // keep their usual meaning.
    return !ActiveProperties()->UseCtrlIncrement() || shift.Contains(ssCtrl);
}

void TcxCustomSpinEdit::StepByKey(WORD& key)
{
    TcxSpinEditButton button = sebBackward;
    TcxSpinEditPressedState state = epsDown;
    switch (key) {
    case VK_PRIOR: button = sebFastForward, state = epsFastUp; break;
    case VK_UP: button = sebForward, state = epsUp; break;
    case VK_NEXT: button = sebFastBackward, state = epsFastDown; break;
    default: break;
    }
    // Showing the button as held comes before the step. The same state also keeps the mouse from
    // pressing a button and DoButtonDown from starting the timer, as a held key repeats by itself.
    SetPressedState(state);
    if (MouseCapture())
        SetMouseCapture(false);
    Increment(button);
    // A key set to 0 counts as handled, so the text box does not also move its caret.
    key = 0;
}

void TcxCustomSpinEdit::DoEditKeyDown(WORD& key, TShiftState shift)
{
    // What was typed is the number a step starts from, not the one before it.
    if (textIsNewer_) {
        Variant typed;
        std::string errorText;
        InternalPrepareEditValue(Text(), false, typed, errorText);
        // If the text cannot be parsed, this sets the old internal number again, and the step goes
        // on from there.
        SetInternalValue(typed);
    }
    textIsNewer_ = false;
    if (IsSteppingKey(key, shift)) {
        // If editing cannot begin, the key is left as it is and no button is shown as pressed.
        if (!DataBinding()->GetModified() && !DoEditing())
            return;
        StepByKey(key);
        return;
    }
    StopTracking();
    // Escape takes input back and does not add to it, so the change it causes must not count as
    // typed text.
    if (key != VK_ESCAPE)
        typing_ = true;
    // With CanEdit off, keys that would alter the text are swallowed, while moving and selecting
    // still work. The after-key handling has to run before the key is set to 0.
    if (!ActiveProperties()->CanEdit() && CanKeyDownModifyEdit(key, shift)) {
        DoAfterKeyDown(key, shift);
        key = 0;
        return;
    }
    TcxCustomMaskEdit::DoEditKeyDown(key, shift);
}

void TcxCustomSpinEdit::DoEditKeyUp(WORD& key, TShiftState shift)
{
    typing_ = false;
    // Kept aside because the base class receives the key by reference and may clear it, and the
    // test below needs the key that was really released.
    const WORD original = key;
    TcxCustomMaskEdit::DoEditKeyUp(key, shift);
    if (original == VK_UP || original == VK_DOWN || original == VK_PRIOR || original == VK_NEXT)
        StopTracking();
}

void TcxCustomSpinEdit::DoEditKeyPress(char& key)
{
    // Either character enters the decimal separator of the current locale, so the numeric keypad
    // works whichever one it sends.
    if (key == ',' || key == '.')
        key = FormatSettings().DecimalSeparator;
    // Only printable characters and Backspace are checked. Other control codes, such as those sent
    // by Ctrl with a letter, go on to the base class.
    if (key == '\b' || static_cast<unsigned char>(key) >= 32) {
        if (!IsValidChar(key)) {
            key = 0;
            MessageBeep(0);
            return;
        }
        typing_ = true;
    }
    TcxCustomMaskEdit::DoEditKeyPress(key);
}

bool TcxCustomSpinEdit::IsValidChar(char key)
{
    TcxCustomSpinEditProperties* properties = ActiveProperties();
    const auto c = static_cast<unsigned char>(key);
    // An OnGetValue handler may understand any text, so no character can be refused in advance.
    if (properties->CanEdit() && IsOnGetValueEventAssigned())
        return true;
    // In an editor that cannot be typed into, control codes still pass, except Backspace, which
    // would delete.
    if (!properties->CanEdit())
        return c < 32 && key != '\b';
    // Signs and the exponent letter are allowed for integers too, since 1E3 parses to the whole
    // number 1000. Whether the text makes sense as a whole is decided when it is parsed.
    if (c < 32 || (key >= '0' && key <= '9') || key == '+' || key == '-' || key == 'E' || key == 'e')
        return true;
    if (properties->ValueType() == vtFloat && key == FormatSettings().DecimalSeparator)
        return true;
    return properties->ValidChars()[c];
}

// ---- mouse, timer and clipboard -----------------------------------------------------------------

void TcxCustomSpinEdit::SetPressedState(TcxSpinEditPressedState value)
{
    // Without buttons there is nothing to show as held, so the state does not change either.
    if (ViewInfo()->ButtonCount() == 0 || value == pressedState_)
        return;
    pressedState_ = value;
    // The view is worked out again before the buttons are invalidated, so the repaint uses the new
    // state.
    ShortRefreshContainer(false);
    for (const auto& button : ViewInfo()->ButtonsInfo)
        InternalInvalidateRect(this, button->Bounds, false);
}

void TcxCustomSpinEdit::StopTracking()
{
    // Ends a step sequence whatever started it: the key-held state, the pressed look, the repeat
    // timer and the mouse capture. It is called on release, loss of focus and ordinary typing,
    // often with nothing held, and has to put up with that.
    SetPressedState(epsNone);
    for (int i = 0; i < std::min(2, ViewInfo()->ButtonCount()); ++i) {
        TcxEditButtonViewInfo* button = ViewInfo()->ButtonsInfo[static_cast<size_t>(i)].get();
        if (button->Data.State != ebsPressed)
            continue;
        button->Data.State = ebsNormal;
        InternalInvalidateRect(this, button->Bounds, false);
    }
    timer_.reset();
    if (MouseCapture())
        SetMouseCapture(false);
}

void TcxCustomSpinEdit::DoButtonDown(int buttonVisibleIndex)
{
    // The step's handlers may free the editor: no repeat is set up then.
    const auto alive = AliveToken();
    TcxCustomMaskEdit::DoButtonDown(buttonVisibleIndex);
    if (!*alive)
        return;
    // A position among the visible buttons, or -1. Its ButtonIndex names the button in the
    // collection, and the two differ once a button is hidden, so the step must go by the latter.
    const int pressed = ViewInfo()->PressedButton;
    if (pressedState_ == epsNone && pressed != -1)
        Increment(static_cast<TcxSpinEditButton>(ViewInfo()->ButtonsInfo[static_cast<size_t>(pressed)]->ButtonIndex));
    if (!*alive)
        return;
    // A button held by a key repeats with the keyboard, not with a timer.
    if (pressedState_ != epsNone || ActiveProperties()->ReadOnly() || !DataBinding()->GetIsDataAvailable())
        return;
    // The editor alone holds the timer, without a component owner, and replacing or resetting the
    // pointer stops the repeat. A new press therefore starts with the long first delay again.
    timer_ = MakeObject<TTimer>(static_cast<TComponent*>(nullptr));
    timer_->SetInterval(kSpinFirstRepeatDelay);
    timer_->OnTimer = TNotifyEvent::Bind(this, &TcxCustomSpinEdit::HandleTimer);
    timer_->SetEnabled(true);
}

void TcxCustomSpinEdit::HandleTimer(TObject*)
{
    if (timer_ && timer_->Interval() == kSpinFirstRepeatDelay)
        timer_->SetInterval(kSpinRepeatInterval);
    // If the pointer has slid off the button, the tick makes no step, but the timer keeps running
    // until StopTracking.
    const int pressed = ViewInfo()->PressedButton;
    if (pressed != -1)
        Increment(static_cast<TcxSpinEditButton>(ViewInfo()->ButtonsInfo[static_cast<size_t>(pressed)]->ButtonIndex));
}

void TcxCustomSpinEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxCustomMaskEdit::MouseUp(button, shift, x, y);
    StopTracking();
}

void TcxCustomSpinEdit::FocusChanged()
{
    // The focus-change handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomMaskEdit::FocusChanged();
    if (*alive) StopTracking();
}

void TcxCustomSpinEdit::DblClick()
{
    // The double-click handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomMaskEdit::DblClick();
    if (!*alive)
        return;
    POINT p{};
    GetCursorPos(&p);
    // The second of two quick presses arrives as a double click. Over a button the repeat goes on
    // as for a normal press, anywhere else it is ended. The event brings no position, so the
    // cursor is asked.
    if (ButtonVisibleIndexAt(ScreenToClient(p)) == -1)
        StopTracking();
}

bool TcxCustomSpinEdit::RefreshContainer(POINT p, TcxMouseButton button, TShiftState shift, bool isMouseEvent)
{
    // Sizing may reach a resize handler that frees the editor.
    const auto alive = AliveToken();
    const bool result = TcxCustomMaskEdit::RefreshContainer(p, button, shift, isMouseEvent);
    if (!*alive)
        return false;
    // Ends a leftover repeat or held state once the refreshed view has neither a pressed nor a
    // captured button.
    if (ViewInfo()->ButtonCount() > 0 && ViewInfo()->PressedButton == -1 && CapturedButtonIndex() == -1 &&
        (timer_ || pressedState_ != epsNone))
        StopTracking();
    return result;
}

bool TcxCustomSpinEdit::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos)
{
    if (TcxCustomMaskEdit::DoMouseWheel(shift, wheelDelta, mousePos))
        return true;
    if (wheelDelta == 0 || !HandleMouseWheel(shift))
        return false;
    // One step per wheel message, whatever the size of the turn: a delta of 120 and one of 240
    // both step once, and only the sign counts. The message is taken as handled even if the step
    // is refused at a limit.
    Increment(wheelDelta > 0 ? sebForward : sebBackward);
    return true;
}

void TcxCustomSpinEdit::CutToClipboard()
{
    // Only cuts made by the user are stopped. A program may still call this on an editor that does
    // not allow typing.
    if (IsUserChange() && !ActiveProperties()->CanEdit())
        return;
    TcxCustomMaskEdit::CutToClipboard();
}

void TcxCustomSpinEdit::PasteFromClipboard()
{
    if (IsUserChange() && !ActiveProperties()->CanEdit())
        return;
    // Pasted text counts as typed, so the number is parsed from it. The guard lowers the flag even
    // if the paste changed nothing, which would otherwise leave it up for a later change made by
    // code.
    typing_ = true;
    quelvo::sys::ScopeGuard clear([this] { typing_ = false; });
    TcxCustomMaskEdit::PasteFromClipboard();
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Initialised at compile time, so the counter is ready even if another unit's start-up code calls
// cxSpinEditInitialize before this unit's own start-up has run.
constinit TcxEditUnitStarts gSpinEditStarts;
}  // namespace

void cxSpinEditInitialize()
{
    // The kind is registered only when Start reports True, so repeated initialisation does not
    // enter it in the list again.
    if (gSpinEditStarts.Start())
        GetRegisteredEditProperties()->Register(TcxSpinEditProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositorySpinItem));
}

// Has to be called once for each cxSpinEditInitialize, to keep the count of starts in balance.
void cxSpinEditFinalize() { gSpinEditStarts.End(); }
