/*
 * Implements a date or date-and-time editor with a drop-down calendar, from its published
 * properties down to single typed characters. The properties object holds the rules: it derives
 * the edit mask from kind and input kind, turns text into dates and back, and validates what was
 * typed. The editor keeps the value, and for date-only editing a remembered time of day that the
 * shown text lacks. On opening, the calendar is bound and set up silently, then its picks flow
 * back through DateChange into the edit value. Many steps raise handlers that may free the editor,
 * so code that continues afterwards first checks an alive token.
 */
#include "components/editor-catalogue/cxDateEdit.h"

#include <cctype>
#include <cmath>

#include "components/data/cxVariants.h"
#include "components/editors/cxDateUtils.h"
#include "components/editors/cxEditConsts.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

using Kind = TcxDateTimeFormatItemKind;

// The null date is one exact value, so the comparison must see it before any cutting or combining
// of the date.
bool IsNullDate(TDateTime date) { return date == cxCalendarNullDate; }

// A date with a time of day: the time runs backwards before 1899-12-30.
TDateTime Combine(TDateTime days, TDateTime time) { return days < 0 ? days - time : days + time; }

// Cuts toward zero, not down, to match Combine: -1.25 is day -1 at 06:00, and cutting gives -1
// where rounding down would give -2.
TDateTime WholeDays(TDateTime date) { return std::trunc(date); }

TDateTime WallClock() { return cxDateUtils::NowFunc()(); }

// Strips blanks only; other trailing characters, such as separators, stay.
std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

bool UsesHostFormats() { return cxFormatController()->UseOstraDateTimeFormats(); }

// The finest part in the locale's format decides: hours and minutes without seconds give
// tfHourMin. A format with no time part at all falls back to the full tfHourMinSec.
TcxTimeEditTimeFormat LocaleTimeFormat(const TcxDateTimeFormatInfo& info)
{
    if (info.Defined(Kind::dtikSec))
        return tfHourMinSec;
    if (info.Defined(Kind::dtikMin))
        return tfHourMin;
    return info.Defined(Kind::dtikHour) ? tfHour : tfHourMinSec;
}

// Only the first hour item counts, judged by whether its data contains "24". A format without an
// hour item is treated as 24-hour.
bool LocaleUses24Hours(const TcxDateTimeFormatInfo& info)
{
    for (const TcxDateTimeFormatItem& item : info.Items)
        if (item.Kind == Kind::dtikHour)
            return item.Data.find("24") != std::string::npos;
    return true;
}

}  // namespace

// The pointer parameter is never read; its type alone selects the overload. The names are matched
// by position, so their order must follow the enumerators.
const TEnumInfo& EnumTypeInfo(TDateOnError*)
{
    static const TEnumInfo info{"TDateOnError", {"deNoChange", "deToday", "deNull"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxInputKind*)
{
    static const TEnumInfo info{"TcxInputKind", {"ikStandard", "ikMask", "ikRegExpr"}, 0};
    return info;
}

// ---- assigned values ----------------------------------------------------------------------------

TClass TcxDateEditPropertiesValues::StaticClass()
{
    return DefineClass<TcxDateEditPropertiesValues, TcxTextEditPropertiesValues>(
        "TcxDateEditPropertiesValues", [](ClassBuilder<TcxDateEditPropertiesValues>& b) {
            using V = TcxDateEditPropertiesValues;
            // These two flags only say whether the property of the same name was set explicitly,
            // so they are not streamed themselves.
            b.Property("DateButtons", &V::DateButtons, &V::SetDateButtons).Stored(false);
            b.Property("InputKind", &V::InputKind, &V::SetInputKind).Stored(false);
        });
}

// Notifies only on a real change, so setting the same flag again is silent.
void TcxDateEditPropertiesValues::SetDateButtons(bool value)
{
    if (value == dateButtons_)
        return;
    dateButtons_ = value;
    Changed();
}

void TcxDateEditPropertiesValues::SetInputKind(bool value)
{
    if (value == inputKind_)
        return;
    inputKind_ = value;
    Changed();
}

// The flags are copied through their setters, so each one that differs is also announced.
void TcxDateEditPropertiesValues::Assign(TPersistent* source)
{
    cxAssignKind(
        *this, source, [this](TPersistent* s) { TcxTextEditPropertiesValues::Assign(s); },
        [this](const TcxDateEditPropertiesValues& other) {
            SetDateButtons(other.dateButtons_);
            SetInputKind(other.inputKind_);
        });
}

// Dropping the flags is enough to restore the defaults: the properties' getters then ignore their
// stored fields and compute a value from the kind. The shared update block groups the separate
// changes.
void TcxDateEditPropertiesValues::RestoreDefaults()
{
    cxWithinUpdate(*this, [this] {
        TcxTextEditPropertiesValues::RestoreDefaults();
        SetDateButtons(false);
        SetInputKind(false);
    });
}

// ---- properties ---------------------------------------------------------------------------------

TClass TcxCustomDateEditProperties::StaticClass()
{
    return DefineClass<TcxCustomDateEditProperties, TcxCustomPopupEditProperties>("TcxCustomDateEditProperties");
}

TClass TcxDateEditProperties::StaticClass()
{
    return DefineClass<TcxDateEditProperties, TcxCustomDateEditProperties>(
        "TcxDateEditProperties", [](ClassBuilder<TcxDateEditProperties>& b) {
            using P = TcxDateEditProperties;
            // A property that equals its declared default is left out of the stream, so each
            // default here must agree with the value a new object starts with. Properties whose
            // default varies, such as DateButtons and InputKind, ask a method instead.
            b.Property("ArrowsForYear", &P::ArrowsForYear, &P::SetArrowsForYear).Default(true);
            b.Property("ButtonGlyph", &P::ButtonGlyph, &P::SetButtonGlyph).Stored(&P::IsButtonGlyphStored);
            b.Property("DateButtons", &P::DateButtons, &P::SetDateButtons).Stored(&P::IsDateButtonsStored);
            b.Property("DateOnError", &P::DateOnError, &P::SetDateOnError).Default(deNoChange);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("InputKind", &P::InputKind, &P::SetInputKind).Stored(&P::IsInputKindStored);
            b.Property("Kind", &P::Kind, &P::SetKind).Default(ckDate);
            b.Property("MaxDate", &P::MaxDate, &P::SetMaxDate).Stored(&P::IsMaxValueStored);
            b.Property("MinDate", &P::MinDate, &P::SetMinDate).Stored(&P::IsMinValueStored);
            b.Property("PostPopupValueOnTab", &P::PostPopupValueOnTab, &P::SetPostPopupValueOnTab).Default(false);
            b.Property("SaveTime", &P::SaveTime, &P::SetSaveTime).Default(true);
            b.Property("ShowTime", &P::ShowTime, &P::SetShowTime).Default(true);
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
            b.Property("YearsInMonthList", &P::YearsInMonthList, &P::SetYearsInMonthList).Default(true);
            b.EventProperty("OnCloseUp", &P::OnCloseUp);
            b.EventProperty("OnInitPopup", &P::OnInitPopup);
            b.EventProperty("OnPopup", &P::OnPopup);
        });
}

// The update lock is taken before the first setter and released by the guard even if one throws.
// The mask is built explicitly at the end, because Changed does not rebuild it while changes are
// locked.
void TcxCustomDateEditProperties::Construct(TPersistent* owner)
{
    TcxCustomPopupEditProperties::Construct(owner);
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(false); });
    SetCaseInsensitive(true);
    SetImmediateDropDown(false);
    SetPopupSizeable(false);
    BuildEditMask();
}

TClass TcxCustomDateEditProperties::GetAssignedValuesClass() { return TcxDateEditPropertiesValues::StaticClass(); }

// Copies explicit settings as explicit and computed ones as computed, so a target whose source
// never set its buttons goes on following its own kind.
void TcxCustomDateEditProperties::Assign(TPersistent* source)
{
    cxAssignKind(*this, source, [this](TPersistent* s) { TcxCustomPopupEditProperties::Assign(s); },
                 [this](TcxCustomDateEditProperties& other) {
                     SetArrowsForYear(other.arrowsForYear_);
                     // The flag is cleared first; otherwise a target with explicit buttons would
                     // keep them when the source has none.
                     AssignedValues()->SetDateButtons(false);
                     if (other.AssignedValues()->DateButtons())
                         SetDateButtons(other.dateButtons_);
                     SetDateOnError(other.dateOnError_);
                     // Same order as for the buttons: forget the target's own choice, then take
                     // over the source's only if it was explicit.
                     AssignedValues()->SetInputKind(false);
                     if (other.AssignedValues()->InputKind())
                         SetInputKind(other.inputKind_);
                     SetKind(other.kind_);
                     SetSaveTime(other.saveTime_);
                     SetShowTime(other.showTime_);
                     SetYearsInMonthList(other.yearsInMonthList_);
                 });
}

// Every change rebuilds the mask first, so it follows the kind, the input
// kind and the locale before the editors hear of it.
void TcxCustomDateEditProperties::Changed()
{
    // Building the mask calls setters that can report changes of their own; the update block keeps
    // those from starting another rebuild. While changes are already locked, the rebuild is
    // skipped and only the inherited notification runs.
    if (!ChangedLocked()) {
        BeginUpdate();
        quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(false); });
        BuildEditMask();
    }
    TcxCustomPopupEditProperties::Changed();
}

// Gives the mask that the present settings call for without applying it, so the editor can also
// compare it with the mask in force. For ikStandard the result is an empty mask.
TcxEditMask TcxCustomDateEditProperties::KindEditMask() const
{
    TcxFormatController* controller = cxFormatController();
    switch (InputKind()) {
    case ikMask:
        return kind_ == ckDateTime ? controller->StandardDateTimeEditMask() : controller->StandardDateEditMask();
    case ikRegExpr:
        return kind_ == ckDateTime ? controller->RegExprDateTimeEditMask() : controller->RegExprDateEditMask();
    default: return {};
    }
}

// Applies KindEditMask under an update lock that the guard lifts on every way out.
void TcxCustomDateEditProperties::BuildEditMask()
{
    LockUpdate(true);
    quelvo::sys::ScopeGuard unlock([this] { LockUpdate(false); });
    // The mask kind goes first because switching it can clear the mask. For ikStandard the kind is
    // left as it was, and the empty mask alone turns masking off.
    if (InputKind() != ikStandard)
        SetMaskKind(InputKind() == ikMask ? emkStandard : emkRegExprEx);
    SetEditMask(KindEditMask());
}

// Shared body of the plain setters: an equal value returns early, so Changed and its mask rebuild
// run only for a real difference.
template <class T>
void TcxCustomDateEditProperties::Store(T& field, T value)
{
    if (field == value)
        return;
    field = value;
    Changed();
}

void TcxCustomDateEditProperties::SetArrowsForYear(bool value) { Store(arrowsForYear_, value); }
void TcxCustomDateEditProperties::SetDateOnError(TDateOnError value) { Store(dateOnError_, value); }
// Changing the kind also moves the defaults that were not set explicitly. Going from ckDate to
// ckDateTime turns the buttons from clear and today into clear and now, and the input kind from
// ikRegExpr into ikMask; Changed then builds the matching mask.
void TcxCustomDateEditProperties::SetKind(TcxCalendarKind value) { Store(kind_, value); }
void TcxCustomDateEditProperties::SetSaveTime(bool value) { Store(saveTime_, value); }
void TcxCustomDateEditProperties::SetShowTime(bool value) { Store(showTime_, value); }
void TcxCustomDateEditProperties::SetYearsInMonthList(bool value) { Store(yearsInMonthList_, value); }

// An explicit set wins, even an empty one; otherwise the answer is computed from the kind on each
// call.
TDateButtons TcxCustomDateEditProperties::DateButtons() const
{
    if (AssignedValues()->DateButtons())
        return dateButtons_;
    return kind_ == ckDateTime ? TDateButtons{btnClear, btnNow} : TDateButtons{btnClear, btnToday};
}

// Returning early needs both the flag and an equal value. Setting a value that happens to equal
// the default still marks it explicit, so it survives a later change of kind.
void TcxCustomDateEditProperties::SetDateButtons(TDateButtons value)
{
    if (AssignedValues()->DateButtons() && value == dateButtons_)
        return;
    AssignedValues()->SetDateButtons(true);
    dateButtons_ = value;
    Changed();
}

// Callers must use this getter and not the field, which holds a meaningful value only while the
// assigned flag is set.
TcxInputKind TcxCustomDateEditProperties::InputKind() const
{
    if (AssignedValues()->InputKind())
        return inputKind_;
    return kind_ == ckDateTime ? ikMask : ikRegExpr;
}

// Works like SetDateButtons: the flag is raised even when the value equals the computed default,
// and that pins the input kind against later changes of kind.
void TcxCustomDateEditProperties::SetInputKind(TcxInputKind value)
{
    if (AssignedValues()->InputKind() && value == inputKind_)
        return;
    AssignedValues()->SetInputKind(true);
    inputKind_ = value;
    Changed();
}

TClass TcxCustomDateEditProperties::GetContainerClass() { return TcxDateEdit::StaticClass(); }
TClass TcxCustomDateEditProperties::GetPopupWindowClass() { return TcxDateEditPopupWindow::StaticClass(); }

// Builds a temporary mask mode on each call and asks it for its empty string, so the answer
// follows the present mask. Without a mask, or without a mode for it, the empty text is a plain
// empty string.
std::string TcxCustomDateEditProperties::MaskEmptyText()
{
    if (!IsMasked())
        return {};
    const auto mode = CreateMode();
    return mode ? mode->GetEmptyString() : std::string();
}

// Decides by text whether the user has entered anything. Under a standard mask there can be
// several empty shapes: the mask's own empty string, the formatted empty text, and the focused
// null text whose time part shows zeros.
bool TcxCustomDateEditProperties::IsEmptyText(const std::string& text)
{
    if (text == MaskEmptyText())
        return true;
    if (!IsMasked() || MaskKind() != emkStandard)
        return false;
    Variant focusedNull;
    // Null takes the NullText branch, which parses nothing, so this call does not lead back into
    // IsEmptyText through the parser.
    PrepareDisplayValue(Variant::Null(), focusedNull, true);
    return text == CreateMode()->GetFormattedText(std::string()) || text == VarToStr(focusedNull);
}

// Only standard masks need the date-specific mode, which supplies its own blanks for the time
// digits; other mask kinds use the inherited one. The caller owns the returned mode.
std::unique_ptr<TcxMaskEditCustomMode> TcxCustomDateEditProperties::GetModeClass(TcxEditMaskKind kind,
                                                                                  IcxMaskEditModeEdit* edit)
{
    if (kind != emkStandard)
        return TcxCustomPopupEditProperties::GetModeClass(kind, edit);
    return std::make_unique<TcxDateEditMaskStandardMode>(edit, this);
}

// Takes a 1-based position. An erased hour, minute or second digit becomes '0', so the time stays
// readable; the date parts and the AM/PM designator get the null character.
char TcxCustomDateEditProperties::GetStandardMaskBlank(int position)
{
    TcxTimeZoneInfo zone;
    if (!GetTimeZoneInfo(position, zone) || zone.Kind == tzTimeSuffix)
        return '\0';
    return '0';
}

// The mode counts characters from 0 and the properties from 1, hence the added one. Properties of
// another class fall back to the inherited blank.
char32_t TcxDateEditMaskStandardMode::GetBlank(int position) const
{
    auto* properties = dynamic_cast<TcxCustomDateEditProperties*>(GetProperties());
    return properties ? properties->GetStandardMaskBlank(position + 1) : TcxMaskEditStandardMode::GetBlank(position);
}

// Finds which time part covers a 1-based character position. This works only while the mask comes
// from the locale's own format: a mask assigned to the controller need not have its parts in the
// same places. On False the info argument is left untouched.
bool TcxCustomDateEditProperties::GetTimeZoneInfo(int position, TcxTimeZoneInfo& info)
{
    TcxFormatController* controller = cxFormatController();
    if (kind_ != ckDateTime || InputKind() != ikMask || controller->AssignedStandardDateTimeEditMask())
        return false;
    TcxDateTimeFormatItemInfo item;
    if (!TcxFormatController::GetDateTimeFormatItemStandardMaskInfo(controller->DateTimeFormatInfo(), position, item))
        return false;
    switch (item.Kind) {
    case Kind::dtikHour: info.Kind = tzHour; break;
    case Kind::dtikMin: info.Kind = tzMin; break;
    case Kind::dtikSec: info.Kind = tzSec; break;
    case Kind::dtikTimeSuffix: info.Kind = tzTimeSuffix; break;
    default: return false;
    }
    // Start is 1-based, like the position: if the hours take characters 12 and 13, both positions
    // give a start of 12. Callers that index a string subtract one.
    info.Start = item.ZoneStart;
    info.Length = item.ZoneLength;
    info.TimeSuffixKind = item.TimeSuffixKind;
    return true;
}

// Text that reads as the null date counts as a failure, so callers never receive that special
// value as a real date.
bool TcxCustomDateEditProperties::ParseDate(const std::string& text, TDateTime& date)
{
    return cxDateUtils::cxStrToDateTime(text, !UsesHostFormats(), date) && !IsNullDate(date);
}

// Converts text to an edit value without raising an error for text that cannot be read. Empty and
// unreadable text share one path: today under deToday, otherwise null. For ckDateTime today
// includes the clock time, for ckDate only the day.
void TcxCustomDateEditProperties::InternalPrepareEditValue(const std::string& text, Variant& editValue)
{
    editValue = Variant::Null();
    TDateTime date = 0;
    if (!IsEmptyText(text) && ParseDate(text, date))
        editValue = Variant::FromDate(date);
    else if (dateOnError_ == deToday)
        editValue = Variant::FromDate(kind_ == ckDateTime ? WallClock() : WholeDays(WallClock()));
}

// With a mask the inherited check judges the text; only unmasked input has to parse as a date
// here.
bool TcxCustomDateEditProperties::IsDisplayValueValid(Variant& displayValue, bool editFocused)
{
    if (InputKind() != ikStandard)
        return TcxCustomPopupEditProperties::IsDisplayValueValid(displayValue, editFocused);
    TDateTime date = 0;
    return ParseDate(VarToStr(displayValue), date);
}

// Nulls, dates and numbers pass as they are. A string passes when it converts to something other
// than null, so under deToday even unreadable text passes, as today. Other types are refused, and
// an exception counts as invalid.
bool TcxCustomDateEditProperties::IsEditValueValid(Variant& editValue, bool)
{
    if (VarIsSoftNull(editValue) || VarIsDate(editValue) || VarIsNumericEx(editValue))
        return true;
    if (!VarIsStr(editValue))
        return false;
    try {
        Variant value;
        InternalPrepareEditValue(VarToStr(editValue), value);
        return !value.IsNull();
    } catch (const std::exception&) {
        return false;
    }
}

// Decides whether the time belongs in the text. Unfocused, the kind or ShowTime decides. Focused,
// a date-and-time editor shows midnight only under ikMask, and a date-only editor shows a time
// only when there is one, ShowTime is on and the input is unmasked.
bool TcxCustomDateEditProperties::ShowsTime(TDateTime value, bool editFocused)
{
    const bool hasTime = value != WholeDays(value);
    if (editFocused) {
        if (kind_ == ckDateTime)
            return hasTime || InputKind() == ikMask;
        return showTime_ && hasTime && InputKind() == ikStandard;
    }
    return kind_ == ckDateTime || showTime_;
}

// The time is hidden by cutting the value itself before formatting: 45000.5 is written as 45000.
// Only a focused ikMask editor uses the formatter that takes the masked layout and the kind.
std::string TcxCustomDateEditProperties::DateText(TDateTime value, bool editFocused)
{
    if (!ShowsTime(value, editFocused))
        value = WholeDays(value);
    if (editFocused && InputKind() == ikMask)
        return TrimRight(cxDateUtils::DateTimeToTextEx(value, true, kind_ == ckDateTime));
    return TrimRight(cxDateUtils::DateTimeToText(value));
}

// The empty text; a focused date-and-time mask of the locale shows the
// time as zero.
std::string TcxCustomDateEditProperties::NullText(bool editFocused)
{
    std::string text = MaskEmptyText();
    TcxFormatController* controller = cxFormatController();
    if (!editFocused || kind_ != ckDateTime || InputKind() != ikMask || controller->AssignedStandardDateTimeEditMask())
        return text;
    // Relies on the time standing at the end of both strings: the last characters of the empty
    // text are replaced by those of a formatted midnight. With an 8-character 24-hour time, the
    // tail becomes 00:00:00 and the date places stay blank. If either string is too short, nothing
    // is replaced.
    const size_t length =
        static_cast<size_t>(TcxFormatController::GetDateTimeStandardMaskStringLength(controller->TimeFormatInfo()));
    const std::string zero = FormatDateTime(controller->MaskedDateTimeEditFormat(), 0);
    if (length <= text.size() && length <= zero.size())
        text.replace(text.size() - length, length, zero.substr(zero.size() - length));
    return text;
}

// Accepts null, strings, dates and numbers; anything else, or a string that converts to null,
// raises EConvertError. Callers that must not fail on bad input have to catch it, as the
// validation does.
void TcxCustomDateEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue,
                                                      bool editFocused)
{
    std::string text;
    if (VarIsSoftNull(editValue)) {
        text = NullText(editFocused);
    } else {
        TDateTime value = 0;
        if (VarIsStr(editValue)) {
            Variant converted;
            InternalPrepareEditValue(VarToStr(editValue), converted);
            if (converted.IsNull())
                throw EConvertError(cxGetResourceString(cxSEditDateConvertError));
            value = converted.AsDouble();
        } else if (VarIsDate(editValue) || VarIsNumericEx(editValue)) {
            value = editValue.AsDouble();
        } else {
            throw EConvertError(cxGetResourceString(cxSEditDateConvertError));
        }
        text = IsNullDate(value) ? std::string() : DateText(value, editFocused);
    }
    displayValue = Variant(text);
    // A focused masked editor needs the text fitted to its mask, which the inherited method does.
    // It gets a fresh copy of the text because displayValue is its output.
    if (editFocused && IsMasked())
        TcxCustomPopupEditProperties::PrepareDisplayValue(Variant(text), displayValue, true);
}

// Parses the text or resolves a failure; False when validation ends with
// an error.
bool TcxCustomDateEditProperties::ResolveDate(Variant& displayValue, std::string& errorText, bool& error,
                                              TcxCustomDateEdit* edit, TDateTime& date)
{
    // Empty text is not an error and leaves the date at 0; AcceptDate recognises that case by the
    // text, not by the date. Each run resets the date, so a failed second parse cannot leave the
    // first result behind.
    auto parse = [&] {
        date = 0;
        if (!IsEmptyText(VarToStr(displayValue)) && !cxDateUtils::TextToDateEx(VarToStr(displayValue), date))
            error = true;
    };
    bool displayChangedByHandler = false;
    try {
        parse();
        // An assigned validation handler replaces the DateOnError rule: the branch that applies
        // that rule runs only without a handler.
        if (edit && edit->IsOnValidateEventAssigned()) {
            // A readable date is rewritten in its focused form first, so the handler sees the same
            // shape however the user typed it.
            if (!IsEmptyText(VarToStr(displayValue)) && !error) {
                Variant normalised;
                PrepareDisplayValue(Variant::FromDate(date), normalised, true);
                displayValue = Variant(TrimRight(VarToStr(normalised)));
            }
            // Taken after the rewriting, so only the handler's own edits count as a change.
            const std::string before = VarToStr(displayValue);
            bool isUserErrorDisplayValue = false;
            DoValidate(displayValue, errorText, error, edit, isUserErrorDisplayValue);
            displayChangedByHandler = VarToStr(displayValue) != before;
            // The handler may have put in other text, so it is parsed again. Clearing the error
            // flag does not help unreadable text: this parse raises it once more.
            if (!error && !IsEmptyText(VarToStr(displayValue)))
                parse();
        } else if (error && dateOnError_ != deNoChange) {
            // Text that could not be read is resolved by rule: deNull gives the null date, deToday
            // gives now for ckDateTime and the bare day for ckDate. The error is then withdrawn.
            date = dateOnError_ == deNull ? cxCalendarNullDate : kind_ == ckDateTime ? WallClock() : WholeDays(WallClock());
            error = false;
        }
    } catch (const std::exception&) {
        error = true;
    }
    // After a failure the editor's present text is handed back, unless the handler chose a text of
    // its own, which must not be overwritten.
    if (error && !displayChangedByHandler && edit)
        displayValue = Variant(edit->GetDisplayValue());
    return !error;
}

// Runs only on a date that ResolveDate let through. The range is checked before the saved time is
// touched, so a rejected date leaves that time as it was.
void TcxCustomDateEditProperties::AcceptDate(TDateTime date, Variant& displayValue, std::string& errorText,
                                             bool& error, TcxCustomDateEdit* edit)
{
    // Clearing the text clears the value: a saved time alone would be a
    // date the user never entered.
    if (IsNullDate(date) || IsEmptyText(VarToStr(displayValue))) {
        if (edit)
            edit->SetSavedTime(0);
        displayValue = Variant(MaskEmptyText());
        return;
    }
    // The range counts only when the maximum lies above the minimum; equal bounds mean no limit
    // here.
    if (MaxDate() > MinDate()) {
        Variant value = Variant::FromDate(date);
        CheckEditorValueBounds(value, errorText, error, edit);
        if (error) {
            if (edit)
                displayValue = Variant(edit->GetDisplayValue());
            return;
        }
    }
    // Keeps the remembered time in step with the entry. A typed time replaces it: 45000.5 saves
    // 0.5. A bare day takes it back under SaveTime: 45000 with 0.25 saved becomes 45000.25. With
    // SaveTime off, a bare day clears it.
    if (kind_ == ckDate && edit) {
        if (date != WholeDays(date))
            edit->SetSavedTime(cxDateUtils::TimeOf(date));
        else if (saveTime_)
            date = Combine(date, edit->SavedTime());
        else
            edit->SetSavedTime(0);
    }
    // The accepted date is written back in focused form, so the editor shows the date as it was
    // understood and not as it was typed.
    Variant normalised;
    PrepareDisplayValue(Variant::FromDate(date), normalised, true);
    displayValue = Variant(TrimRight(VarToStr(normalised)));
}

// Runs in two stages: ResolveDate gets a date or ends with an error, then AcceptDate applies range
// and saved time. Without a date editor the text is still checked, but no handler is called and no
// saved time is used.
void TcxCustomDateEditProperties::ValidateDisplayValue(Variant& displayValue, std::string& errorText, bool& error,
                                                       TcxCustomEdit* edit)
{
    auto* dateEdit = dynamic_cast<TcxCustomDateEdit*>(edit);
    error = false;
    // Set before anything can fail, so a failure has a message even if no handler supplies one. On
    // success the text is left filled in, and only the error flag tells the outcome.
    errorText = cxGetResourceString(cxSDateError);
    TDateTime date = 0;
    if (!ResolveDate(displayValue, errorText, error, dateEdit, date))
        return;
    try {
        AcceptDate(date, displayValue, errorText, error, dateEdit);
    } catch (const std::exception&) {
        // Exceptions from formatting or range checks become an ordinary validation error with the
        // editor's present text.
        error = true;
        if (dateEdit)
            displayValue = Variant(dateEdit->GetDisplayValue());
    }
}

// ---- the drop-down calendar ---------------------------------------------------------------------

TClass TcxPopupCalendar::StaticClass() { return DefineClass<TcxPopupCalendar, TcxCustomCalendar>("TcxPopupCalendar"); }

// Hot tracking makes sense only while the popup window exists; otherwise the region is reset, so
// no highlight is left over for the next opening.
void TcxPopupCalendar::CheckHotTrack()
{
    if (edit_ && edit_->HasPopupWindow())
        TcxCustomCalendar::CheckHotTrack();
    else
        SetHotTrackRegion(chrNone);
}

// The notification is the last step on purpose: it makes the editor close up, whose handlers may
// free the editor and this calendar with it.
void TcxPopupCalendar::HidePopup()
{
    TcxCustomCalendar::HidePopup();
    OnHidePopup(this);
}

// The inherited calendar handles the key first; afterwards the keys that close the drop-down are
// dealt with. Without an editor there is nothing to close, and the method stops after the
// inherited part.
void TcxPopupCalendar::KeyDown(WORD& key, TShiftState shift)
{
    TcxCustomCalendar::KeyDown(key, shift);
    if (!edit_)
        return;
    TMonthListBox* list = MonthListBox();
    // The close and change handlers may free the editor, and this with it.
    const auto alive = AliveToken();
    switch (key) {
    // Only a date-only calendar closes on Tab; for the other kinds the key gets no further
    // treatment here.
    case VK_TAB:
        if (Kind() != ckDate)
            return;
        // With this option Tab reports the picked date before closing; without it Tab closes
        // without that report.
        if (edit_->ActiveProperties()->PostPopupValueOnTab()) {
            DoDateTimeChanged();
            if (!*alive)
                return;
        }
        // Focus moves on from the editor, so the calendar closes first.
        HidePopup();
        // The key is passed on to the editor, so Tab still does there what it would have done
        // without the drop-down.
        if (*alive)
            edit_->DoEditKeyDown(key, shift);
        break;
    case VK_RETURN:
        // While the month list is open, Enter belongs to the list and the calendar stays open.
        if (list->IsVisible())
            return;
        // The calendar closes first and reports afterwards, so the change handlers run with the
        // drop-down already shut.
        HidePopup();
        if (*alive)
            DoDateTimeChanged();
        break;
    case VK_ESCAPE:
        // Escape goes back one level at a time: an open month list is dismissed without a choice,
        // and only the next Escape closes the calendar. In year mode the calendar closes at once.
        if (list->IsVisible() && !list->IsYearMode())
            list->CloseUp(false);
        else
            HidePopup();
        break;
    case VK_UP:
    case VK_DOWN:
        // Requires Alt and nothing else, so Alt+Shift+Down does not close the calendar.
        if (shift == TShiftState{ssAlt})
            HidePopup();
        break;
    case VK_F4:
        // Alt+F4 is left out because Windows uses it to close the window.
        if (!shift.Contains(ssAlt))
            HidePopup();
        break;
    default: break;
    }
}

// Dragging out of the calendar gives up the day the drag picked.
void TcxPopupCalendar::MouseMove(TShiftState shift, int x, int y)
{
    TcxCustomCalendar::MouseMove(shift, x, y);
    // While the arrow timer runs, the button is held on an arrow and not dragging a day, so the
    // selection is left alone.
    if (!edit_ || ArrowTimer()->Enabled() || !shift.Contains(ssLeft))
        return;
    const RECT client = ClientRect();
    const POINT p{x, y};
    if (PtInRect(&client, p))
        return;
    const TDateTime date = edit_->Date();
    // The null date is passed on uncut, since cutting could turn it into an ordinary day.
    SetSelectDate(IsNullDate(date) ? date : WholeDays(date));
    InvalidateRect(DaysRect(), false);
}

// ---- the drop-down window ----------------------------------------------------------------------

TClass TcxDateEditPopupWindow::StaticClass()
{
    return DefineClass<TcxDateEditPopupWindow, TcxPopupEditPopupWindow>("TcxDateEditPopupWindow");
}

void TcxDateEditPopupWindow::Construct(TWinControl* ownerControl)
{
    TcxPopupEditPopupWindow::Construct(ownerControl);
    // Key preview lets the window see keys before the focused button or time editor does, which is
    // how KeyDown can hand them to the calendar.
    SetKeyPreview(true);
}

// Names the keys that should act on the calendar although another control in the window has the
// focus.
bool TcxDateEditPopupWindow::IsPopupCalendarKey(WORD key, TShiftState shift)
{
    switch (key) {
    case VK_ESCAPE: {
        // The focus may be on the time editor's inner edit.
        for (TWinControl* c = ActiveControl(); c && c != this; c = c->Parent()) {
            // Walks up from the focused control to the window. On a button Escape goes to the
            // calendar; in a time editor it does so only if the time is unchanged, so a changed
            // time editor keeps the key for itself. Anywhere else the answer is no.
            if (As<TcxButton>(c))
                return true;
            if (auto* timeEdit = As<TcxTimeEdit>(c))
                return !timeEdit->ModifiedAfterEnter();
        }
        return false;
    }
    case VK_UP:
    case VK_DOWN: return shift.Contains(ssAlt);
    case VK_F4: return !shift.Contains(ssAlt);
    default: return false;
    }
}

void TcxDateEditPopupWindow::KeyDown(WORD& key, TShiftState shift)
{
    TcxPopupEditPopupWindow::KeyDown(key, shift);
    auto* edit = dynamic_cast<TcxCustomDateEdit*>(OwnerControl());
    // A key of 0 was used up by the inherited handling and must not act a second time.
    if (key == 0 || !edit || !IsPopupCalendarKey(key, shift))
        return;
    // The calendar itself hears its keys once, not again through here.
    if (ActiveControl() == edit->Calendar())
        return;
    edit->Calendar()->KeyDown(key, shift);
}

// ---- the editor ---------------------------------------------------------------------------------

TClass TcxCustomDateEdit::StaticClass() { return DefineClass<TcxCustomDateEdit, TcxCustomPopupEdit>("TcxCustomDateEdit"); }

TClass TcxDateEdit::StaticClass()
{
    return DefineClass<TcxDateEdit, TcxCustomDateEdit>("TcxDateEdit", [](ClassBuilder<TcxDateEdit>& b) {
        using C = TcxDateEdit;
        b.Property("BeepOnEnter", &C::BeepOnEnter, &C::SetBeepOnEnter).Default(true);
        // Date is another view of the edit value, so it is not streamed.
        b.Property("Date", &C::GetDate, &C::SetDate).Stored(false);
        PublishStandAloneEdit(b);
        PublishEditValue(b);
    });
}

TClass TcxCustomDateEdit::GetPropertiesClass() const { return TcxDateEditProperties::StaticClass(); }

void TcxCustomDateEdit::Construct(TComponent* owner)
{
    TcxCustomPopupEdit::Construct(owner);
    // Without this style flag, naming the control does not copy the name into its text, where it
    // would be no date.
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
    // The editor owns the calendar as a component. The steps below depend on it: look and feel,
    // popup binding and the close notification all reach into the calendar.
    calendar_ = CreateObject<TcxPopupCalendar>(static_cast<TComponent*>(this));
    calendar_->SetEdit(this);
    calendar_->SetVisible(false);
    // Closing from inside the calendar comes back through HideCalendar, which closes up without
    // accepting.
    calendar_->OnHidePopup = TNotifyEvent::Bind(this, &TcxCustomDateEdit::HideCalendar);
    FollowLookAndFeel();
    BindCalendar();
    popupStartDate_ = cxCalendarNullDate;
}

void TcxCustomDateEdit::Destroy()
{
    // The properties must let go of the calendar before the inherited Destroy frees the components
    // the editor owns, or they would keep a dangling pointer.
    if (Properties() && Properties()->PopupControl() == calendar_)
        Properties()->SetPopupControl(nullptr);
    TcxCustomPopupEdit::Destroy();
    // Cleared last, so a late notification can tell that the calendar is gone, as
    // PopupWindowClosed does.
    calendar_ = nullptr;
}

// Switching between the standard and the expression masks clears the mask
// in the mask editor; the date editor's mask comes from its kind, so it is
// built again.
void TcxCustomDateEdit::PropertiesChanged(TObject* sender)
{
    // The value shown anew raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    TcxCustomPopupEdit::PropertiesChanged(sender);
    if (!*alive)
        return;
    TcxCustomDateEditProperties* properties = ActiveProperties();
    // Only a mask that differs from the wanted one starts a rebuild. Once the two agree, the
    // notification from that rebuild finds nothing to do, and this ends the cycle.
    if (!PropertiesChangeLocked() && properties->EditMask() != properties->KindEditMask())
        properties->Changed();
}

// The calendar's buttons and time editor are painted in the editor's look
// and feel and follow its changes.
void TcxCustomDateEdit::FollowLookAndFeel()
{
    TcxLookAndFeel* master = Style()->LookAndFeel();
    for (TcxButton* button : {calendar_->TodayButton(), calendar_->NowButton(), calendar_->ClearButton(),
                              calendar_->OKButton()})
        button->LookAndFeel()->SetMasterLookAndFeel(master);
    calendar_->TimeEdit()->Style()->LookAndFeel()->SetMasterLookAndFeel(master);
}

// The active properties can be replaced during the editor's life, so the binding is checked at
// construction and again whenever the drop-down opens. When the calendar is already bound, nothing
// is touched.
void TcxCustomDateEdit::BindCalendar()
{
    TcxCustomDateEditProperties* properties = ActiveProperties();
    if (properties->PopupControl() == calendar_)
        return;
    properties->LockUpdate(true);
    quelvo::sys::ScopeGuard unlock([properties] { properties->LockUpdate(false); });
    properties->SetPopupControl(calendar_);
}

// Reads the stored edit value, not the text being typed. Numbers count as date serials, strings
// are parsed with the editor's rules, and any other type gives the null date.
TDateTime TcxCustomDateEdit::Date()
{
    const Variant value = EditValue();
    if (VarIsDate(value) || VarIsNumericEx(value))
        return value.AsDouble();
    if (VarIsStr(value))
        return GetDateFromStr(VarToStr(value));
    return cxCalendarNullDate;
}

void TcxCustomDateEdit::SetDate(TDateTime value)
{
    if (IsNullDate(value)) {
        SetInternalEditValue(Variant::Null());
        return;
    }
    TcxCustomDateEditProperties* properties = ActiveProperties();
    // A bare day set on a date-only editor takes on the saved time under SaveTime: 45000 with 0.25
    // saved is stored as 45000.25. A value with its own time is stored unchanged.
    if (properties->Kind() == ckDate && value == WholeDays(value))
        value = properties->SaveTime() ? Combine(value, savedTime_) : value;
    SetInternalEditValue(Variant::FromDate(value));
}

// While the user is typing, the shown text is newer than the edit value, so the text is parsed
// instead.
TDateTime TcxCustomDateEdit::CurrentDate()
{
    if (InternalFocused() && ModifiedAfterEnter())
        return GetDateFromStr(GetDisplayValue());
    return Date();
}

// Goes through PrepareEditValue, so the DateOnError rule and the saved time apply here too: under
// deToday, unreadable text gives today and not the null date.
TDateTime TcxCustomDateEdit::GetDateFromStr(const std::string& text)
{
    Variant value;
    PrepareEditValue(Variant(text), value, InternalFocused());
    return value.IsNull() ? cxCalendarNullDate : value.AsDouble();
}

void TcxCustomDateEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    TcxCustomDateEditProperties* properties = ActiveProperties();
    properties->InternalPrepareEditValue(VarToStr(displayValue), editValue);
    if (editValue.IsNull())
        return;
    TDateTime date = editValue.AsDouble();
    // The saved time replaces any time in the parsed text. A newly typed time is not lost when
    // validation ran first, because AcceptDate has then already saved it.
    if (properties->Kind() == ckDate && properties->SaveTime())
        date = Combine(WholeDays(date), savedTime_);
    editValue = Variant::FromDate(date);
}

void TcxCustomDateEdit::InternalSetEditValue(const Variant& value, bool validateEditValue)
{
    if (IsDestroying())
        return;
    TcxCustomDateEditProperties* properties = ActiveProperties();
    if (properties->Kind() == ckDate) {
        TDateTime date = 0;
        // Reset on each new value, so a null, an unreadable string or SaveTime turned off does not
        // inherit the time of the value before. For 45000.75 the saved time becomes 0.75.
        savedTime_ = 0;
        if (properties->SaveTime() && VarIsStr(value)) {
            if (cxDateUtils::cxStrToDateTime(VarToStr(value), !UsesHostFormats(), date) && !IsNullDate(date))
                savedTime_ = cxDateUtils::TimeOf(date);
        } else if (properties->SaveTime() && (VarIsDate(value) || VarIsNumericEx(value))) {
            savedTime_ = cxDateUtils::TimeOf(value.AsDouble());
        }
    }
    // Called after the saved time is updated, so a text conversion it sets off combines with the
    // new time and not the old one.
    TcxCustomPopupEdit::InternalSetEditValue(value, validateEditValue);
}

// An empty editor is never pulled into the range: there is no date to move.
void TcxCustomDateEdit::CheckEditorValueBounds()
{
    const bool savedUserChange = IsUserChange();
    // For the length of the check, a correction counts as the user's change exactly when the user
    // has edited the text. The guard restores the former state on every return.
    SetUserChange(ModifiedAfterEnter());
    quelvo::sys::ScopeGuard restore([this, savedUserChange] { SetUserChange(savedUserChange); });
    TcxCustomDateEditProperties* properties = ActiveProperties();
    const TDateTime date = Date();
    if (IsNullDate(date))
        return;
    if (date < properties->MinDate())
        SetDate(properties->MinDate());
    else if (date > properties->MaxDate())
        SetDate(properties->MaxDate());
}

void TcxCustomDateEdit::HideCalendar(TObject*) { CloseUp(false); }

// Carries a pick from the calendar into the editor. The calendar supplies only the day; the time
// comes from its time editor for ckDateTime, or under SaveTime from the date the drop-down opened
// with.
void TcxCustomDateEdit::DateChange(TObject*)
{
    TcxCustomDateEditProperties* properties = ActiveProperties();
    TDateTime date = calendar_->SelectDate();
    if (!IsNullDate(date)) {
        if (properties->Kind() == ckDateTime)
            date = Combine(WholeDays(date), cxDateUtils::TimeOf(calendar_->TimeEdit()->Time()));
        else if (properties->SaveTime())
            date = Combine(WholeDays(date), cxDateUtils::TimeOf(popupStartDate_));
    }
    const Variant value = IsNullDate(date) ? Variant::Null() : Variant::FromDate(date);
    Variant shown;
    // The text is compared in its focused form as well as the date. If both already match, the
    // method leaves without raising handlers or marking the editor as modified.
    properties->PrepareDisplayValue(value, shown, true);
    if (Date() == date && GetDisplayValue() == VarToStr(shown))
        return;
    // The editing and change handlers may free the editor.
    const auto alive = AliveToken();
    // Editing can be refused, and then the value stays as it was.
    if (!DoEditing())
        return;
    SetInternalEditValue(value);
    if (!*alive)
        return;
    if (!IsNullDate(date))
        SelectAll();
    // Marks the pick as the user's own edit: CurrentDate then reads the text, and a range
    // correction counts as a user change.
    SetModifiedAfterEnter(true);
}

bool TcxCustomDateEdit::CanDropDown() { return !ActiveProperties()->ReadOnly() && DataBinding()->GetIsDataAvailable(); }

void TcxCustomDateEdit::DropDown()
{
    // Bound before the inherited drop-down starts, so that it finds this calendar as the popup
    // control.
    BindCalendar();
    TcxCustomPopupEdit::DropDown();
}

void TcxCustomDateEdit::DoInitPopup()
{
    // The popup's start handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomPopupEdit::DoInitPopup();
    // Checked again after the handlers, which may have changed the popup control or the
    // properties.
    if (*alive) BindCalendar();
}

// The drop-down runs no message loop of its own while it shows.
void TcxCustomDateEdit::CreatePopupWindow()
{
    TcxCustomPopupEdit::CreatePopupWindow();
    PopupWindow()->SetModalMode(false);
}

void TcxCustomDateEdit::SetUpCalendarLook()
{
    TcxCustomDateEditProperties* properties = ActiveProperties();
    // The window handle is created before the look is applied to the calendar.
    calendar_->HandleNeeded();
    calendar_->SetColor(Style()->Color());
    calendar_->SetFlat(Style()->LookAndFeel()->Kind() != lfStandard);
    calendar_->SetCalendarButtons(properties->DateButtons());
    calendar_->Font()->Assign(Style()->GetVisibleFont());
    // Must follow the font assignment, which would overwrite the colour.
    calendar_->Font()->SetColor(clBtnText);
    calendar_->SetArrowsForYear(properties->ArrowsForYear());
    calendar_->SetKind(properties->Kind());
    calendar_->YearsInMonthList = properties->YearsInMonthList();
    const TcxDateTimeFormatInfo& info = cxFormatController()->DateTimeFormatInfo();
    // The time editor follows the locale's format: its finest part sets how much is shown, and its
    // hour item chooses between 12 and 24 hours.
    calendar_->SetTimeFormat(LocaleTimeFormat(info));
    calendar_->SetUse24HourFormat(LocaleUses24Hours(info));
}

// The calendar opens on the editor's date (today when it has none) and
// tells nothing while it is being set up.
void TcxCustomDateEdit::InitializePopupWindow()
{
    TcxCustomPopupEdit::InitializePopupWindow();
    // Unbound during set-up because changing kind, time or selection could otherwise reach
    // DateChange and alter the value merely by opening the drop-down.
    calendar_->OnDateTimeChanged = {};
    SetUpCalendarLook();
    // Keeps the editor's true date, even if null, while the fallback to today goes only into what
    // is shown. Opening an empty editor therefore does not give it a value.
    popupStartDate_ = CurrentDate();
    const TDateTime shown = IsNullDate(popupStartDate_) ? WholeDays(WallClock()) : popupStartDate_;
    if (ActiveProperties()->Kind() == ckDateTime)
        calendar_->TimeEdit()->SetTime(cxDateUtils::TimeOf(shown));
    calendar_->SetFirstDate(WholeDays(shown));
    calendar_->SetSelectDate(WholeDays(shown));
    // Sized after kind, buttons, font and dates are set, since the layout can depend on them.
    calendar_->SetSize();
    calendar_->OnDateTimeChanged = TNotifyEvent::Bind(this, &TcxCustomDateEdit::DateChange);
}

void TcxCustomDateEdit::PopupWindowShowed(TObject* sender)
{
    TcxCustomPopupEdit::PopupWindowShowed(sender);
    // Done once the window is up, because CheckHotTrack clears the region as long as the editor
    // has no popup window.
    calendar_->Calculate();
    calendar_->CheckHotTrack();
}

void TcxCustomDateEdit::PopupWindowClosed(TObject* sender)
{
    // The close-up handler may free the editor.
    const auto alive = AliveToken();
    TcxCustomPopupEdit::PopupWindowClosed(sender);
    // The calendar pointer is tested as well, since Destroy clears it while the editor object
    // still exists.
    if (*alive && calendar_)
        calendar_->CheckHotTrack();
}

// ---- typing into the time part ------------------------------------------------------------------

// The position is the 0-based index of the character in the text.
// The time parts read digits and the designators' ASCII letters: any other
// character is left to the mask in a number and fits no designator.
bool TcxCustomDateEdit::IsCharValidForPos(char32_t& ch, int position)
{
    TcxTimeZoneInfo zone;
    // The zone lookup counts from 1. A character outside the time parts is accepted here and left
    // to the mask.
    if (!ActiveProperties()->GetTimeZoneInfo(position + 1, zone))
        return true;
    if (ch >= 0x80)
        return zone.Kind != tzTimeSuffix;
    char typed = static_cast<char>(ch);
    const bool valid =
        zone.Kind == tzTimeSuffix ? TypeInDesignator(typed, position, zone) : TypeInTimeNumber(typed, position, zone);
    // A typing method that has already written the text sets the character to 0 and returns False,
    // so the key is not entered a second time.
    ch = static_cast<unsigned char>(typed);
    return valid;
}

// Replaces characters from a 0-based index and puts the caret there.
void TcxCustomDateEdit::WriteAt(int index, const std::string& text, int caret)
{
    std::string shown = GetDisplayValue();
    const size_t at = static_cast<size_t>(index);
    // An index past the end of the text writes nothing.
    if (at >= shown.size())
        return;
    // Overwrites without lengthening the text: five characters written at index 17 of a
    // 19-character text are cut to two.
    shown.replace(at, std::min(text.size(), shown.size() - at), text.substr(0, shown.size() - at));
    SetInternalDisplayValue(Variant(shown));
    SetSelection(std::min(caret, static_cast<int>(shown.size())), 1);
}

// A letter where AM and PM part writes the whole designator it starts;
// before that place it must match, after it it must repeat what is there.
bool TcxCustomDateEdit::TypeInDesignator(char& ch, int position, const TcxTimeZoneInfo& zone)
{
    const TFormatSettings& fs = FormatSettings();
    // The strings follow the format's designator style: AM and PM by default, single letters for
    // tskAP, the host's own strings for tskAMPMString.
    std::string am = "AM", pm = "PM";
    if (zone.TimeSuffixKind == TcxTimeSuffixKind::tskAP)
        am = "A", pm = "P";
    else if (zone.TimeSuffixKind == TcxTimeSuffixKind::tskAMPMString)
        am = fs.TimeAMString, pm = fs.TimePMString;
    int differs = -1;  // 0-based place where the two part
    // Finds the first place where the two strings differ, ignoring case. AM and PM part at 0; if
    // one is the beginning of the other, they part where the shorter ends. Equal strings leave -1.
    for (size_t i = 0; i < std::max(am.size(), pm.size()); ++i)
        if (i >= am.size() || i >= pm.size() || !SameText(am.substr(i, 1), pm.substr(i, 1))) {
            differs = static_cast<int>(i);
            break;
        }
    const int zoneStart = zone.Start - 1;
    const std::string typed(1, ch);
    const size_t offset = static_cast<size_t>(position - zoneStart);
    // Up to the parting place both strings are the same, so comparing with the AM string is
    // enough.
    if (differs < 0 || position < zoneStart + differs)
        return offset < am.size() && SameText(am.substr(offset, 1), typed);
    if (position > zoneStart + differs) {
        const std::string shown = GetDisplayValue();
        return static_cast<size_t>(position) < shown.size() && SameText(shown.substr(position, 1), typed);
    }
    const std::string* designator = nullptr;
    if (offset < am.size() && SameText(am.substr(offset, 1), typed))
        designator = &am;
    else if (offset < pm.size() && SameText(pm.substr(offset, 1), typed))
        designator = &pm;
    if (!designator)
        return false;
    std::string text = *designator;
    // Filled up or cut to the zone's length, so a shorter designator leaves nothing behind of a
    // longer one. Typing p on the first letter of AM writes PM and moves the caret past the zone.
    text.resize(static_cast<size_t>(zone.Length), ' ');
    WriteAt(zoneStart, text, zoneStart + zone.Length);
    ch = 0;
    return false;
}

// Two digits within their bounds; an out-of-range digit is turned into the
// nearest time the user can have meant.
bool TcxCustomDateEdit::TypeInTimeNumber(char& ch, int position, const TcxTimeZoneInfo& zone)
{
    // Characters other than digits are left to the mask.
    if (ch < '0' || ch > '9')
        return true;
    const bool hasDesignator = cxFormatController()->DateTimeFormatInfo().Defined(Kind::dtikTimeSuffix);
    // With a designator hours run from 1 to 12, without one from 0 to 23; minutes and seconds run
    // from 0 to 59.
    const int low = zone.Kind == tzHour && hasDesignator ? 1 : 0;
    const int high = zone.Kind != tzHour ? 59 : hasDesignator ? 12 : 23;
    const int zoneStart = zone.Start - 1;
    const std::string shown = GetDisplayValue();
    std::string digits = shown.substr(static_cast<size_t>(zoneStart), 2);
    digits.resize(2, '0');
    const bool first = position == zoneStart;
    const char old = digits[first ? 0 : 1];
    // Builds the number that would result from the key. Blanks count as zero, so a half-filled
    // part can be tested too.
    digits[first ? 0 : 1] = ch;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : 0; };
    const int value = digit(digits[0]) * 10 + digit(digits[1]);
    if (value >= low && value <= high)
        return true;
    // A wrong second digit gives up the tens: 9 typed after the 2 of a 24-hour part would make 29,
    // so the tens become 0 and the accepted 9 gives 09. A 0 is refused, as it would leave a
    // 12-hour part at 00.
    if (!first) {
        if (ch == '0')
            return false;
        WriteAt(zoneStart, "0", position);
        return true;
    }
    // A first digit too large for the tens moves to the units: 7 over 12 in a 24-hour part gives
    // 07. One that fits only without the old units resets them: 2 over 19 would be 29 and gives
    // 20.
    std::string written;
    if (ch == '0')
        written = std::string{'0', old};
    else if (ch - '0' > high / 10)
        written = std::string{'0', ch};
    else
        written = std::string{ch, '0'};
    WriteAt(position, written, position + 1);
    // Both digits are already in the text, so the key itself must not be entered again.
    ch = 0;
    return false;
}

// ---- unit start-up ------------------------------------------------------------------------------

namespace {
// Constant-initialised, so it is ready before any start-up code that might call
// cxDateEditInitialize.
constinit TcxEditUnitStarts gDateEditStarts;
}  // namespace

void cxDateEditInitialize()
{
    // Registration happens only when Start says so, which keeps a repeated initialisation from
    // registering the class again.
    if (gDateEditStarts.Start())
        GetRegisteredEditProperties()->Register(TcxDateEditProperties::StaticClass(),
                                                cxGetResourceString(scxSEditRepositoryDateItem));
}

void cxDateEditFinalize() { gDateEditStarts.End(); }
