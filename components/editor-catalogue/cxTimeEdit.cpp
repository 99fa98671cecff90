/*
 * Edits a time of day as a spin editor whose number is the seconds since midnight, while its edit
 * value is a date-time. The properties choose a display format and a matching mask from shared
 * tables; the 12-hour masks are rebuilt when the locale's formats change. The editor keeps the
 * whole days of the value last set in savedDate_ and joins them again to the times it writes. The
 * caret's place gives a zone (hour, minute, second or designator), and the zone decides the size
 * of a step, the keys accepted and what is selected after a step.
 */
#include "components/editor-catalogue/cxTimeEdit.h"

#include <array>
#include <cctype>
#include <cmath>

#include "components/data/cxVariants.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxFormats.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// Spinning counts in seconds, whereas a TDateTime counts in days, so this is the divisor between
// the two. kHalfDay is noon, the first second that belongs to PM.
constexpr int kSecondsPerDay = 86400;
constexpr int kHalfDay = 43200;

// Rows follow TcxTimeEditTimeFormat, and the columns are the 12-hour and the 24-hour form. The
// minutes are written nn. EditingPlace looks up the caret's place in these strings, so their digit
// part must match the shown text character for character.
const std::array<std::array<const char*, 2>, 3> kDisplayFormats{{
    {"hh:nn:ss ampm", "hh:nn:ss"},
    {"hh:nn ampm", "hh:nn"},
    {"hh ampm", "hh"},
}};

// Index: time format, then 0 for the 12-hour and 1 for the 24-hour form.
std::array<std::array<std::string, 2>, 3>& Masks()
{
    // One table for the whole program, changed in place by cxTimeEditUpdateMasks. That function
    // rewrites just the 12-hour column, so the 24-hour masks stay as they are written here.
    static std::array<std::array<std::string, 2>, 3> masks{{
        {"00:00:00 LL;1;0", "00:00:00;1;0"},
        {"00:00 LL;1;0", "00:00;1;0"},
        {"00 LL;1;0", "00;1;0"},
    }};
    return masks;
}

// Length of the part before the designator, by time format: 8 for 00:00:00, 5 for 00:00 and 2 for
// 00. The designator, where there is one, is looked for after this many characters.
constexpr int kDigitsLength[] = {8, 5, 2};

// Needed because the 12-hour formats put a blank before the designator, and that blank is left
// hanging when the locale's designator is empty.
std::string TrimRightBlanks(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Two digits from a 0-based place of the text; 0 where there are none.
int TwoDigits(const std::string& text, size_t at)
{
    // A place without a digit counts as 0 but keeps its weight, so a 1 followed by a blank gives
    // 10 and not 1.
    int value = 0;
    for (size_t i = at; i < at + 2; ++i)
        value = value * 10 + (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : 0);
    return value;
}

// The whole days of a value (a string is read as a date-time first).
bool WholeDays(const Variant& value, TDateTime& days)
{
    TDateTime dt = 0;
    if (VarIsStr(value)) {
        if (!TryStrToDateTime(value.AsString(), dt))
            return false;
    } else if (VarIsNumericEx(value) || VarIsDate(value)) {
        dt = value.AsDouble();
    } else {
        return false;
    }
    // Cuts towards zero, which is what Combine expects: -1.25 gives -1, and -1 minus 0.25 is -1.25
    // again. Rounding down would give -2 and lose the original value.
    days = std::trunc(dt);
    return true;
}

// The saved date with a time of day: subtracted for dates before 1899-12-30.
TDateTime Combine(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// Keeps the shared masks in step with the locale for as long as it exists. It does not touch the
// properties; they fetch their new mask in their own FormatChanged.
class TcxTimeEditFormatListener : public IcxFormatControllerListener {
public:
    TcxTimeEditFormatListener() { cxFormatController()->AddListener(this); }
    ~TcxTimeEditFormatListener() override { cxFormatController()->RemoveListener(this); }
    void FormatChanged() override { cxTimeEditUpdateMasks(); }
};

}  // namespace

const TEnumInfo& EnumTypeInfo(TcxTimeEditTimeFormat*)
{
    static const TEnumInfo info{"TcxTimeEditTimeFormat", {"tfHourMinSec", "tfHourMin", "tfHour"}, 0};
    return info;
}

std::string cxTimeEditDisplayFormat(TcxTimeEditTimeFormat format, bool use24HourFormat)
{
    return kDisplayFormats[format][use24HourFormat ? 1 : 0];
}

std::string cxTimeEditMask(TcxTimeEditTimeFormat format, bool use24HourFormat)
{
    return Masks()[format][use24HourFormat ? 1 : 0];
}

void cxTimeEditUpdateMasks()
{
    // Noon is formatted to see how the locale writes its designator. With PM the text is 12:00:00
    // PM, the loop starts at the blank in place 8, and the result is a blank and two c.
    const std::string noon = FormatDateTime("hh:mm:ss AMPM", 0.5);
    std::string designator;
    for (size_t i = 8; i < noon.size(); ++i)
        designator += noon[i] == ' ' ? ' ' : 'c';
    designator = TrimRightBlanks(designator);
    for (int format = tfHourMinSec; format <= tfHour; ++format) {
        std::string& mask = Masks()[format][0];
        // Only the digit part of the old mask is kept, so repeated calls do not pile up
        // designators. With PM the first row becomes 00:00:00 cc;1;0; with an empty designator it
        // becomes 00:00:00;1;0.
        mask = mask.substr(0, kDigitsLength[format]) + designator + ";1;0";
    }
}

// ---- properties ---------------------------------------------------------------------------------

TClass TcxCustomTimeEditProperties::StaticClass()
{
    return DefineClass<TcxCustomTimeEditProperties, TcxCustomSpinEditProperties>("TcxCustomTimeEditProperties");
}

TClass TcxTimeEditProperties::StaticClass()
{
    // The defaults given here have to agree with the values set in Construct, such as tfHourMinSec
    // and the 24-hour form; otherwise a setting left out as default would come back as something
    // else.
    return DefineClass<TcxTimeEditProperties, TcxCustomTimeEditProperties>(
        "TcxTimeEditProperties", [](ClassBuilder<TcxTimeEditProperties>& b) {
            using P = TcxTimeEditProperties;
            b.Property("Circular", &P::Circular, &P::SetCircular).Default(false);
            b.Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("ShowDate", &P::ShowDate, &P::SetShowDate).Default(false);
            b.Property("TimeFormat", &P::TimeFormat, &P::SetTimeFormat).Default(tfHourMinSec);
            b.Property("UseCtrlIncrement", &P::UseCtrlIncrement, &P::SetUseCtrlIncrement).Default(false);
            b.Property("Use24HourFormat", &P::Use24HourFormat, &P::SetUse24HourFormat).Default(true);
            b.Property("UseTimeFormatWhenUnfocused", &P::UseTimeFormatWhenUnfocused,
                       &P::SetUseTimeFormatWhenUnfocused)
                .Default(true);
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
        });
}

void TcxCustomTimeEditProperties::Construct(TPersistent* owner)
{
    TcxCustomSpinEditProperties::Construct(owner);
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(false); });
    // The fields are filled directly, and before UpdateEditMask, because the mask is chosen from
    // the time format and the 12-hour or 24-hour form.
    timeFormat_ = tfHourMinSec;
    SetValueType(vtFloat);
    use24HourFormat_ = true;
    useTimeFormatWhenUnfocused_ = true;
    UpdateEditMask();
    SetIgnoreMaskBlank(true);
    SetIncrement(1.0);
    // The range is in seconds, matching GetValue, and runs from 0 to 86399, which is 23:59:59. The
    // value 86400 would already be midnight of the next day.
    SetMinMaxValues(0, kSecondsPerDay - 1);
    SetAlwaysShowBlanksAndLiterals(true);
}

void TcxCustomTimeEditProperties::Assign(TPersistent* source)
{
    // Goes through the setters, so a setting that differs also brings its mask and its notice with
    // it, while an equal one does nothing.
    cxAssignKind(*this, source, [this](TPersistent* s) { TcxCustomSpinEditProperties::Assign(s); },
                 [this](const TcxCustomTimeEditProperties& other) {
                     SetShowDate(other.showDate_);
                     SetTimeFormat(other.timeFormat_);
                     SetUse24HourFormat(other.use24HourFormat_);
                     SetUseTimeFormatWhenUnfocused(other.useTimeFormatWhenUnfocused_);
                 });
}

void TcxCustomTimeEditProperties::SetShowDate(bool value)
{
    if (value == showDate_)
        return;
    showDate_ = value;
    Changed();
}

// One notice for the format and its mask: the editor's handlers may free the
// editor, and these properties with it, at the first.
void TcxCustomTimeEditProperties::ChangedOnceWithMask()
{
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    UpdateEditMask();
}

void TcxCustomTimeEditProperties::SetTimeFormat(TcxTimeEditTimeFormat value)
{
    if (value == timeFormat_)
        return;
    // Must be stored before the call below, which picks the mask by this field.
    timeFormat_ = value;
    ChangedOnceWithMask();
}

void TcxCustomTimeEditProperties::SetUse24HourFormat(bool value)
{
    if (value == use24HourFormat_)
        return;
    use24HourFormat_ = value;
    ChangedOnceWithMask();
}

void TcxCustomTimeEditProperties::SetUseTimeFormatWhenUnfocused(bool value)
{
    if (value == useTimeFormatWhenUnfocused_)
        return;
    useTimeFormatWhenUnfocused_ = value;
    Changed();
}

void TcxCustomTimeEditProperties::UpdateEditMask() { SetEditMask(cxTimeEditMask(timeFormat_, use24HourFormat_)); }

std::string TcxCustomTimeEditProperties::TimeDisplayFormat() const
{
    return cxTimeEditDisplayFormat(timeFormat_, use24HourFormat_);
}

int TcxCustomTimeEditProperties::DigitsLength() const { return kDigitsLength[timeFormat_]; }

// The unit's listener may hear of the change after these properties do, so
// the shared masks are brought up to date here as well.
void TcxCustomTimeEditProperties::FormatChanged()
{
    // Has to come before UpdateEditMask, which would otherwise copy the mask of the former locale.
    cxTimeEditUpdateMasks();
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    UpdateEditMask();
}

std::string TcxCustomTimeEditProperties::DefaultFocusedDisplayValue()
{
    // Value 0 is midnight, so an empty editor that gets the focus starts with 00:00:00, or with
    // 12:00:00 and the AM designator in the 12-hour form.
    return TrimRightBlanks(FormatDateTime(TimeDisplayFormat(), 0));
}

bool TcxCustomTimeEditProperties::IsDisplayValueValid(Variant& displayValue, bool)
{
    TDateTime value = 0;
    try {
        if (!TryStrToDateTime(Trim(VarToStr(displayValue)), value))
            return false;
        // Accepted text is handed back in the editor's own format. In the full 24-hour form, with
        // a colon as the locale's separator, 9:05 becomes 09:05:00.
        displayValue = Variant(TrimRightBlanks(FormatDateTime(TimeDisplayFormat(), value)));
    } catch (const Exception&) {
        return false;
    }
    return true;
}

bool TcxCustomTimeEditProperties::IsEditValueValid(Variant& editValue, bool editFocused)
{
    if (VarIsStr(editValue)) {
        // The test rewrites its argument, so it works on a copy and the caller's string stays
        // untouched.
        Variant copy = editValue;
        return IsDisplayValueValid(copy, editFocused);
    }
    return VarIsDate(editValue) || VarIsNumericEx(editValue);
}

std::string TcxCustomTimeEditProperties::TimeText(TDateTime value, bool editFocused)
{
    // The day counts by its whole part: 0.75 has none, and 2.75 has one. While focused, the time
    // format is used in all cases, because the mask has no room for a date. Unfocused, a value
    // with a day is shown with its date if showDate_ is set, whatever useTimeFormatWhenUnfocused_
    // says.
    const bool hasDay = std::trunc(value) != 0;
    if (editFocused || (useTimeFormatWhenUnfocused_ && !(showDate_ && hasDay)))
        return FormatDateTime(TimeDisplayFormat(), value);
    // Reached when the editor's own format is not used; without a date to show, the locale's time
    // format takes its place.
    if (!useTimeFormatWhenUnfocused_ && !(value != 0 && showDate_ && hasDay))
        return TimeToStr(value);
    return DateTimeToStr(value);
}

void TcxCustomTimeEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                      bool editFocused)
{
    auto nullText = [&] { return editFocused ? DefaultFocusedDisplayValue() : std::string(); };
    if (editValue.IsNull() || editValue.IsEmpty()) {
        displayValue = Variant(nullText());
        return;
    }
    // Thrown outside the try block below, so a value of an unsupported kind reaches the caller as
    // an error, while a string that does not convert is merely shown as no value.
    if (!VarIsDate(editValue) && !VarIsNumericEx(editValue) && !VarIsStr(editValue))
        throw EConvertError(cxGetResourceString(cxSEditTimeConvertError));
    // A value that does not convert shows as no value: showing the clock
    // instead would have it posted as if typed.
    std::string text = nullText();
    try {
        TDateTime value = 0;
        if (VarIsStr(editValue)) {
            if (TryStrToDateTime(editValue.AsString(), value))
                text = TimeText(value, editFocused);
        } else {
            text = TimeText(editValue.AsDouble(), editFocused);
        }
    } catch (const Exception&) {
        text = nullText();
    }
    displayValue = Variant(TrimRightBlanks(text));
}

void TcxCustomTimeEditProperties::ValidateDisplayValue(Variant& displayValue, std::string& errorText, bool& error,
                                                       TcxCustomEdit* edit)
{
    // A message supplied by the caller is kept; the standard one fills in just when there is none.
    // The text is not parsed here, and the decision is left to DoValidate.
    if (errorText.empty())
        errorText = cxGetResourceString(cxSEditTimeConvertError);
    bool isUserErrorDisplayValue = false;
    DoValidate(displayValue, errorText, error, edit, isUserErrorDisplayValue);
}

// ---- the editor ---------------------------------------------------------------------------------

TClass TcxCustomTimeEdit::StaticClass() { return DefineClass<TcxCustomTimeEdit, TcxCustomSpinEdit>("TcxCustomTimeEdit"); }

TClass TcxTimeEdit::StaticClass()
{
    return DefineClass<TcxTimeEdit, TcxCustomTimeEdit>("TcxTimeEdit", [](ClassBuilder<TcxTimeEdit>& b) {
        using C = TcxTimeEdit;
        b.Property("BeepOnEnter", &C::BeepOnEnter, &C::SetBeepOnEnter).Default(true);
        PublishStandAloneEdit(b);
        PublishEditValue(b);
        // Not stored because it is taken from the edit value, which is published on its own.
        b.Property("Time", &C::Time, &C::SetTime).Stored(false);
    });
}

TClass TcxCustomTimeEditProperties::GetContainerClass() { return TcxTimeEdit::StaticClass(); }
TClass TcxCustomTimeEdit::GetPropertiesClass() const { return TcxTimeEditProperties::StaticClass(); }

TDateTime TcxCustomTimeEdit::GetTime()
{
    TDateTime value = 0;
    // While focused, the text may be ahead of the edit value, so the time is read from what is
    // typed.
    if (InternalFocused()) {
        Variant editValue;
        PrepareEditValue(Variant(Text()), editValue, true);
        value = editValue.AsDouble();
    } else {
        const Variant editValue = GetEditValue();
        if (VarIsStr(editValue))
            TryStrToDateTime(editValue.AsString(), value);
        else if (VarIsDate(editValue) || VarIsNumericEx(editValue))
            value = editValue.AsDouble();
    }
    // Drops the day and the sign: 2.75 gives 0.75, and -1.25 gives 0.25, since the fraction of a
    // negative date-time still counts forward from midnight.
    return std::fabs(value - std::trunc(value));
}

void TcxCustomTimeEdit::SetTime(TDateTime value)
{
    const TDateTime time = std::fabs(value - std::trunc(value));
    // Replaces the time and leaves the day alone. With a saved day of 2, setting 0.5 gives 2.5; a
    // day contained in the argument was dropped just above.
    SetEditValue(Variant::FromDate(Combine(savedDate_, time)));
}

void TcxCustomTimeEdit::InternalSetEditValue(const Variant& value, bool validateEditValue)
{
    Variant copy = value;
    TDateTime days = 0;
    const bool valid = !value.IsNull() && (!validateEditValue || ActiveProperties()->IsEditValueValid(copy, InternalFocused()));
    // Null, a value that fails the test or one without a readable day resets the saved day to 0,
    // so a later time is not joined to the day of an earlier value.
    savedDate_ = valid && WholeDays(value, days) ? days : 0;
    TcxCustomSpinEdit::InternalSetEditValue(value, validateEditValue);
}

void TcxCustomTimeEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    TcxCustomTimeEditProperties* properties = ActiveProperties();
    std::string text = VarToStr(displayValue);
    std::string rest;
    // Separates the designator from the digits: in the full 12-hour form, 01:30:00 PM splits into
    // 01:30:00 and the rest after the eighth character.
    if (Is12Hour() && static_cast<int>(text.size()) > properties->DigitsLength()) {
        rest = text.substr(static_cast<size_t>(properties->DigitsLength()));
        text.resize(static_cast<size_t>(properties->DigitsLength()));
    }
    // The hour-only format leaves two digits, which do not read as a time by themselves; 05
    // becomes 05:00.
    if (text.size() == 2)
        text += ":00";
    if (Is12Hour()) {
        const TFormatSettings& fs = FormatSettings();
        // The designator is AM if the AM string is found in the rest, and PM in all other cases, a
        // missing designator included.
        const bool am = !fs.TimeAMString.empty() && rest.find(fs.TimeAMString) != std::string::npos;
        text += " " + (am ? fs.TimeAMString : fs.TimePMString);
    }
    TDateTime time = 0;
    // Text that does not convert gives midnight of the saved day instead of an error.
    if (!Trim(text).empty() && !TryStrToTime(Trim(text), time))
        time = 0;
    const TDateTime value = Combine(savedDate_, time);
    // The plain number 0 comes out for midnight without a saved day; other results are marked as
    // dates.
    editValue = value != 0 ? Variant::FromDate(value) : Variant(value);
}

void TcxCustomTimeEdit::PropertiesChanged(TObject* sender)
{
    // The value shown anew raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    // A focused editor keeps its text, so that a change of settings does not overwrite what is
    // being typed.
    if (!InternalFocused())
        DataBinding()->UpdateDisplayValue();
    if (!*alive)
        return;
    if (InnerTextEdit())
        SetSelStart(TextCharCount(Text()));
    TcxCustomSpinEdit::PropertiesChanged(sender);
}

void TcxCustomTimeEdit::InternalSetDisplayValue(const Variant& value)
{
    if (!Is12Hour() || !VarToStr(value).empty() || !InnerEdit()) {
        TcxCustomSpinEdit::InternalSetDisplayValue(value);
        return;
    }
    // The mask's blanks would show where no time is.
    InnerEdit()->SetEditValue(value);
}

// ---- spinning -----------------------------------------------------------------------------------

Variant TcxCustomTimeEdit::GetValue()
{
    TcxCustomTimeEditProperties* properties = ActiveProperties();
    const std::string text = Text();
    int hours = TwoDigits(text, 0);
    // In the 12-hour form 12 stands for 0, and the designator adds its half day further down. So
    // 12:30:00 AM is 1800 seconds and 12:30:00 PM is 45000.
    if (Is12Hour())
        hours %= 12;
    long long seconds = hours * 3600LL;
    if (properties->TimeFormat() != tfHour)
        seconds += TwoDigits(text, 3) * 60;
    if (properties->TimeFormat() == tfHourMinSec)
        seconds += TwoDigits(text, 6);
    const std::string& pm = FormatSettings().TimePMString;
    // Compares the end of the text exactly, case included. TypeInDesignator gives typed letters
    // the designator's own case, which keeps this match working.
    if (Is12Hour() && !pm.empty() && text.size() >= pm.size() && text.compare(text.size() - pm.size(), pm.size(), pm) == 0)
        seconds += kHalfDay;
    return Variant(seconds);
}

void TcxCustomTimeEdit::SetValue(const Variant& value)
{
    // The number is seconds, and SetTime drops whole days. So 90000 becomes 1.0417 days and sets
    // one o'clock, with the saved day unchanged.
    if (VarIsNumericEx(value))
        SetTime(value.AsDouble() / kSecondsPerDay);
}

std::string TcxCustomTimeEdit::IncrementValueToStr(const Variant& value)
{
    // The stepped number is in seconds and has to become a fraction of a day before it is
    // formatted: 36000 gives 0.4167, which is ten o'clock.
    return TcxCustomSpinEdit::IncrementValueToStr(Variant::FromDate(value.AsDouble() / kSecondsPerDay));
}

double TcxCustomTimeEdit::GetIncrement(TcxSpinEditButton button)
{
    const TcxTimeEditZoneKind zone = EditingPlace();
    // On the designator the button's direction does not matter. Half a day is added before noon
    // and taken off from noon on, so 10:00 AM (36000) goes to 10:00 PM (79200) and back without
    // leaving the day.
    if (zone == tzTimeSuffix)
        return GetValue().AsDouble() < kHalfDay ? kHalfDay : -kHalfDay;
    static const double steps[] = {3600, 60, 1};
    // Indexed by the zone, so the zones must run hour, minute, second. The designator was dealt
    // with above and has no entry.
    double step = steps[zone];
    // The fast buttons move minutes and seconds by ten; hours move by one with either pair.
    if ((button == sebFastBackward || button == sebFastForward) && zone != tzHour)
        step *= 10;
    return button == sebBackward || button == sebFastBackward ? -step : step;
}

bool TcxCustomTimeEdit::Increment(TcxSpinEditButton button)
{
    // Zone and caret are taken before the step, because the step writes new text and can move the
    // selection from which both are derived.
    const TcxTimeEditZoneKind zone = EditingPlace();
    const int caret = SelStart();
    const bool result = TcxCustomSpinEdit::Increment(button);
    SelectZone(zone, caret);
    return result;
}

void TcxCustomTimeEdit::SelectZone(TcxTimeEditZoneKind zone, int caret)
{
    if (zone == tzTimeSuffix) {
        // GetSuffixPos counts from 1 and the selection from 0, hence the 1 taken off. The
        // selection then runs to the end of the text, so the whole designator is marked.
        const int start = GetSuffixPos() - 1;
        SetSelection(start, std::max(0, TextCharCount(Text()) - start));
        return;
    }
    // Selects the second digit of the pair that was stepped. In 00:00:00 a caret at 0 or 1 selects
    // place 1, 2 to 4 select place 4, and later ones place 7. A caret on a separator belongs to
    // the pair after it, as in EditingPlace.
    SetSelection(caret < 2 ? 1 : caret <= 4 ? 4 : 7, 1);
}

TcxTimeEditZoneKind TcxCustomTimeEdit::EditingPlace()
{
    TcxCustomTimeEditProperties* properties = ActiveProperties();
    // Counts from 1 here, so place p is the character right after the caret.
    int p = SelStart() + 1;
    if (properties->MaxLength() > 0)
        p = std::min(p, properties->MaxLength());
    if (Is12Hour() && p > properties->DigitsLength())
        return tzTimeSuffix;
    std::string format = UpperCase(properties->TimeDisplayFormat());
    // Cuts off the designator's part of the format, so that the lookup below sees digits and
    // separators alone.
    format.resize(static_cast<size_t>(properties->DigitsLength()));
    p = std::clamp(p, 1, static_cast<int>(format.size()));
    // A separator counts as the zone after it: in HH:NN:SS a caret at 2 gives p = 3, which is the
    // colon, and the next letter N makes it the minutes.
    char c = format[static_cast<size_t>(p - 1)];
    if (c != 'H' && c != 'N' && c != 'S' && p < static_cast<int>(format.size()))
        c = format[static_cast<size_t>(p)];
    return c == 'N' ? tzMin : c == 'S' ? tzSec : tzHour;
}

int TcxCustomTimeEdit::GetSuffixPos()
{
    const std::string text = Text();
    // Starts right after the digits and steps over blanks. For 01:30:00 PM it goes from 9 to 10,
    // the place of the P counted from 1. Without a designator it ends one past the text.
    int p = ActiveProperties()->DigitsLength() + 1;
    while (p <= static_cast<int>(text.size()) && text[static_cast<size_t>(p - 1)] == ' ')
        ++p;
    return p;
}

// ---- keys ---------------------------------------------------------------------------------------

bool TcxCustomTimeEdit::IsHourValid(char key)
{
    std::string hour = Text().substr(0, 2);
    hour.resize(2, '0');
    const int caret = SelStart();
    if (caret > 1)
        return true;
    // Tries the key in the place it would overwrite and judges the whole hour. In the 24-hour
    // form, a 2 typed over the first digit of 19 would give 29 and is refused; in the 12-hour form
    // the hour must be from 1 to 12.
    hour[static_cast<size_t>(caret)] = key;
    const int value = TwoDigits(hour, 0);
    return Is12Hour() ? value >= 1 && value <= 12 : value <= 23;
}

bool TcxCustomTimeEdit::IsValidChar(char key)
{
    if (key == '\b' || key == '.')
        return true;
    const bool digit = key >= '0' && key <= '9';
    switch (EditingPlace()) {
    case tzHour: return digit && IsHourValid(key);
    case tzMin:
    case tzSec:
        // Places 3 and 6 hold the tens of the minutes and seconds, which go up to 5.
        if (SelStart() == 3 || SelStart() == 6)
            return key >= '0' && key <= '5';
        return true;
    default: return true;
    }
}

void TcxCustomTimeEdit::DoEditKeyDown(WORD& key, TShiftState shift)
{
    if (EditingPlace() == tzTimeSuffix) {
        // In the designator, Backspace moves the caret left and deletes nothing. It goes through
        // as Backspace when the selection ends right at the designator's start, unless Shift alone
        // is held.
        if (key == VK_BACK && !(SelStart() + SelLength() == GetSuffixPos() - 1 && shift != TShiftState{ssShift})) {
            key = VK_LEFT;
            // The key press that belongs to this key still arrives as a character, and
            // DoEditKeyPress uses the flag to drop it.
            swallowBackspace_ = true;
        } else if (key == VK_DELETE) {
            // The inherited handler is skipped for Delete, so this call is made here before the
            // key is used up.
            DoAfterKeyDown(key, shift);
            key = 0;
            return;
        }
    }
    TcxCustomSpinEdit::DoEditKeyDown(key, shift);
}

// A letter in the designator continues the one shown or, starting the
// other, toggles AM and PM; the typed text takes the designator's case.
bool TcxCustomTimeEdit::TypeInDesignator(char& key)
{
    const TFormatSettings& fs = FormatSettings();
    const std::string text = Text();
    const int start = GetSuffixPos() - 1;
    const int caret = std::max(SelStart(), start);
    // The designator up to the caret with the new letter added. With PM shown and the caret after
    // the P, typing m gives Pm, which matches without regard to case.
    std::string typed = text.substr(static_cast<size_t>(start), static_cast<size_t>(caret - start)) + key;
    const bool isPm = GetValue().AsDouble() >= kHalfDay;
    const std::string& shown = isPm ? fs.TimePMString : fs.TimeAMString;
    const std::string& other = isPm ? fs.TimeAMString : fs.TimePMString;
    auto startsWith = [&typed](const std::string& designator) {
        return designator.size() >= typed.size() && SameText(designator.substr(0, typed.size()), typed);
    };
    if (startsWith(shown)) {
        key = shown[typed.size() - 1];
        return true;
    }
    // With PM shown, an a typed at the start of the designator switches to AM through one step.
    // The result is still false, so the caller drops the letter and does not insert it into the
    // text just changed.
    if (startsWith(other))
        Increment(sebForward);
    return false;
}

void TcxCustomTimeEdit::DoEditKeyPress(char& key)
{
    if (key == '\b' && swallowBackspace_) {
        swallowBackspace_ = false;
        key = 0;
        return;
    }
    // Codes below 32 are control characters such as Backspace and pass by the designator's test.
    if (static_cast<unsigned char>(key) >= 32 && Is12Hour() && EditingPlace() == tzTimeSuffix &&
        !TypeInDesignator(key)) {
        key = 0;
        MessageBeep(0);
        return;
    }
    TcxCustomSpinEdit::DoEditKeyPress(key);
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Initialised at compile time, so it is ready even if start-up is called while other static
// objects are still being built.
constinit TcxEditUnitStarts gTimeEditStarts;
// Lives for the program: the format controller keeps it among its listeners.
TcxTimeEditFormatListener* gFormatListener = nullptr;
}  // namespace

void cxTimeEditInitialize()
{
    if (!gTimeEditStarts.Start())
        return;
    // The listener hears of later changes only, so the masks are first fitted to the present
    // locale by hand.
    cxTimeEditUpdateMasks();
    // The listener is not removed at shut-down, so a further start finds it still there and must
    // not add a second one.
    if (!gFormatListener)
        gFormatListener = new TcxTimeEditFormatListener;
    GetRegisteredEditProperties()->Register(TcxTimeEditProperties::StaticClass(),
                                            cxGetResourceString(scxSEditRepositoryTimeItem));
}

// Undoes the count alone: the registered editor kind, the listener and the masks stay.
void cxTimeEditFinalize() { gTimeEditStarts.End(); }
