/*
 * Implements a month calendar with an optional clock and time edit, plus the drop-down list that
 * picks its month. Setters that change the layout end in Calculate, which measures the font, sizes
 * the control, places the child controls and computes the rectangles that painting and hit testing
 * share. Mouse, wheel, keys and timers change two values: selectDate_, the chosen day, and
 * firstDate_, the first day of the month on show. The list takes its font and row height from the
 * calendar and hands its choice back through SetFirstDate, so the metrics must exist before it
 * pops up. Painting runs from front to back, each part cutting its area out of the clip region
 * before the background is filled.
 */
#include "components/editor-catalogue/cxCalendar.h"

#include <algorithm>
#include <cmath>

#include "components/editors/cxDateUtils.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditUtils.h"
#include "components/editors/cxFormats.h"
#include "components/foundation/cxLookAndFeelPainters.h"
#include "components/foundation/dxThemeManager.h"
#include "platform/graphics/wingdi.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/muldiv.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// Milliseconds between two steps while an arrow is held down. The month list starts with the same
// value, but its MouseMove sets another before switching the timer on.
constexpr unsigned kArrowInterval = 200;
constexpr double kPi = 3.14159265358979323846;

// The time of day is cut off so that the result compares equal to the whole dates of the grid
// cells.
TDateTime Today() { return std::trunc(cxDateUtils::NowFunc()()); }

// Encoding the date anew also drops the time of day: 17 March 18:00 becomes 1 March 00:00.
TDateTime FirstOfMonth(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return EncodeDate(y, m, 1);
}

// The date D plus the time T, the time counted backwards before 1899-12-30.
TDateTime WithTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

void Fill(TcxCanvas* canvas, const RECT& r, TColor color)
{
    cxEditFillRect(canvas->Handle(), r, GetSolidBrush(color));
}

// Year, month and day in the widths the month stepping takes.
void DecodeDate(TDateTime date, std::uint16_t& year, std::uint16_t& month, std::uint16_t& day)
{
    int y = 0, m = 0, d = 0;
    hostlib::DecodeDate(date, y, m, d);
    year = static_cast<std::uint16_t>(y), month = static_cast<std::uint16_t>(m), day = static_cast<std::uint16_t>(d);
}

// The upper bound is the day after the last one, exclusive, so that 9999-12-31 with a time of day
// still counts as inside.
bool InCalendarRange(TDateTime date) { return date >= EncodeDate(1, 1, 1) && date < EncodeDate(9999, 12, 31) + 1; }

int FontSize(TcxControl* control) { return control->Font()->Size(); }

// The first character of a UTF-8 text, or its last.
std::string FirstChar(const std::string& text)
{
    if (text.empty())
        return {};
    // Bytes of the form 10xxxxxx continue a UTF-8 character, and the mask 0xC0 picks them out. For
    // a text starting with the bytes C3 89, n grows from 1 to 2 and both bytes are returned.
    size_t n = 1;
    while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        ++n;
    return text.substr(0, n);
}

std::string LastChar(const std::string& text)
{
    if (text.empty())
        return {};
    // Walks back from the last byte over continuation bytes to the lead byte. With two characters
    // of three bytes, start goes from 5 to 3 and the last three bytes are returned.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return text.substr(start);
}

}  // namespace

// The pointer argument is not read; its type alone selects the overload. The names are listed by
// position, so a change to the enumeration has to be repeated here.
const TEnumInfo& EnumTypeInfo(TcxCalendarKind*)
{
    static const TEnumInfo info{"TcxCalendarKind", {"ckDate", "ckDateTime"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TDateButton*)
{
    static const TEnumInfo info{"TDateButton", {"btnClear", "btnNow", "btnToday"}, 0};
    return info;
}

// ---- clock --------------------------------------------------------------------------------------

TClass TcxClock::StaticClass()
{
    return DefineClass<TcxClock, TcxControl>("TcxClock", [](ClassBuilder<TcxClock>& b) {
        // The default declared here equals the colour that Construct sets; the two have to change
        // together.
        b.Property("MinuteDotColor", &TcxClock::MinuteDotColor, &TcxClock::SetMinuteDotColor)
            .Default(clWindow)
            .Idents(&ColorIdents());
        b.Property("Time", &TcxClock::Time, &TcxClock::SetTime);
    });
}

void TcxClock::Construct(TComponent* owner)
{
    TcxControl::Construct(owner);
    minuteDotColor_ = clWindow;
    SetColor(clWindow);
    SetTabStop(false);
}

// Keeps the time of day alone, as a fraction of a day from 0 up to 1. Dates before the zero day
// carry a negative fraction, hence the absolute value: -1.25 gives 0.25, which is 06:00. An
// unchanged time causes no repaint.
void TcxClock::SetTime(TDateTime value)
{
    value = std::fabs(value - std::trunc(value));
    if (value == time_)
        return;
    time_ = value;
    Invalidate();
}

void TcxClock::SetMinuteDotColor(TColor value)
{
    if (value == minuteDotColor_)
        return;
    minuteDotColor_ = value;
    Invalidate();
}

// Maps an angle and a fraction of the radius to a pixel on the clock's ellipse, which stays two
// pixels inside the control. Angle 0 points right, and angles grow clockwise because y runs
// downwards. In a control of 100 by 100, angle 0 with fraction 1 gives (98, 50).
POINT TcxClock::At(double angle, double fraction) const
{
    const double a = Width() / 2.0 - 2, b = Height() / 2.0 - 2;
    return POINT{static_cast<LONG>(std::lround(Width() / 2 + fraction * a * std::cos(angle))),
                 static_cast<LONG>(std::lround(Height() / 2 + fraction * b * std::sin(angle)))};
}

// Draws twelve marks of 3 by 3 pixels, one per five minutes, and cuts each out of the clip region.
// Paint depends on that, since it fills the whole background afterwards.
void TcxClock::DrawHourMarks()
{
    TcxCanvas* canvas = Canvas();
    for (int i = 0; i < 60; i += 5) {
        const POINT p = At(i * 2 * kPi / 60, 1);
        const RECT dot{p.x - 1, p.y - 1, p.x + 2, p.y + 2};
        // The fills overlap, so their order matters: the dark square first, then the light left
        // column and top row, then the centre. Three dark pixels remain at the lower right and
        // give the mark its raised look.
        Fill(canvas, RECT{p.x - 1, p.y - 1, p.x + 2, p.y + 2}, clBtnText);
        Fill(canvas, RECT{p.x - 1, p.y - 1, p.x, p.y + 2}, clAqua);
        Fill(canvas, RECT{p.x - 1, p.y - 1, p.x + 2, p.y}, clAqua);
        Fill(canvas, RECT{p.x, p.y, p.x + 1, p.y + 1}, clTeal);
        canvas->ExcludeClipRect(dot);
    }
}

// The hand is a four-cornered shape around the centre, closed by repeating the tip. The tip and
// tail are fractions of the radius and grow with the control, while side is in pixels, so the
// thickness stays the same at any size.
void TcxClock::DrawHand(double angle, double tip, double side, double tail)
{
    const POINT c{Width() / 2, Height() / 2};
    auto sidePoint = [&](double t) {
        return POINT{static_cast<LONG>(std::lround(c.x + side * std::cos(t))),
                     static_cast<LONG>(std::lround(c.y + side * std::sin(t)))};
    };
    const std::vector<POINT> points{At(angle, tip), sidePoint(angle + kPi / 2), At(angle + kPi, tail),
                                    sidePoint(angle + 3 * kPi / 2), At(angle, tip)};
    Canvas()->Pen()->SetColor(clTeal);
    Canvas()->Brush()->SetColor(clTeal);
    Canvas()->Polygon(points);
}

// The marks come before the background because they protect themselves through the clip region.
// The hands must come after the background, or the fill would wipe them out.
void TcxClock::Paint()
{
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(time_, h, m, s, ms);
    DrawHourMarks();
    Fill(Canvas(), ClientRect(), Color());
    // Seconds since twelve o'clock become an angle, with 43200 of them to a full turn. Subtracting
    // 10800, a quarter turn, moves the zero from the right to the top. At 15:00:00 the sum is
    // 10800 - 10800 = 0, so the hand points right.
    DrawHand((h % 12 * 3600 + m * 60 + s - 10800) * 2 * kPi / 43200, 0.75, 4.5, 0.15);
    // The same with 3600 seconds to a turn and a quarter of 900. At half past, 1800 - 900 is a
    // quarter turn on from the right, which points down.
    DrawHand((m * 60 + s - 900) * 2 * kPi / 3600, 0.85, 3.5, 0.2);
    Canvas()->Pen()->SetColor(clRed);
    const POINT c{Width() / 2, Height() / 2}, tip = At((s - 15) * 2 * kPi / 60, 0.9);
    Canvas()->MoveTo(c.x, c.y);
    Canvas()->LineTo(tip.x, tip.y);
}

// ---- month list ---------------------------------------------------------------------------------

TClass TMonthListBox::StaticClass() { return DefineClass<TMonthListBox, TcxCustomPopupWindow>("TMonthListBox"); }

// Automatic sizing is off because Popup computes the bounds itself. The timer has no owner and is
// held by timer_; it stays off until the pointer is dragged above or below the list.
void TMonthListBox::Construct(TWinControl* ownerControl)
{
    TcxCustomPopupWindow::Construct(ownerControl);
    SetBorderStyle(pbsFlat);
    SetAutoFit(false);
    timer_ = MakeObject<TTimer>(static_cast<TComponent*>(nullptr));
    timer_->SetEnabled(false);
    timer_->SetInterval(kArrowInterval);
    timer_->OnTimer = TNotifyEvent::Bind(this, &TMonthListBox::TimerTick);
}

void TMonthListBox::Destroy()
{
    // The timer goes before the base teardown, so that it cannot tick into a window that is
    // already coming down.
    timer_.reset();
    TcxCustomPopupWindow::Destroy();
}

// The cast is unchecked, so the list must be created with a calendar as its owner control, as
// TcxCustomCalendar::Construct does.
TcxCustomCalendar* TMonthListBox::Calendar() const { return static_cast<TcxCustomCalendar*>(OwnerControl()); }

// Chooses between two ways of working. In year mode the rows are consecutive months with their
// year, the list scrolls, and releasing the mouse button picks the row. Otherwise the rows are the
// months from January on, the year stays as it is, and a click picks.
bool TMonthListBox::IsYearMode() const { return !Calendar()->ArrowsForYear() || Calendar()->YearsInMonthList; }

void TMonthListBox::CreateParams(TCreateParams& params)
{
    TcxCustomPopupWindow::CreateParams(params);
    // With this style Windows keeps the pixels under the popup and puts them back on closing,
    // which spares the windows below a repaint.
    params.WindowClass.style |= 0x0800;  // CS_SAVEBITS
}

std::string TMonthListBox::RowText(int row) const
{
    const TFormatSettings& fs = FormatSettings();
    if (!IsYearMode())
        return fs.LongMonthNames[static_cast<size_t>(std::clamp(row, 0, 11))];
    std::uint16_t year = 0, month = 0, day = 0;
    DecodeDate(topDate_, year, month, day);
    // In year mode a row counts months from topDate_ and may cross into the next year: with
    // November 2023 on top, row 3 reads February 2024.
    cxDateUtils::ChangeMonth(year, month, row);
    return fs.LongMonthNames[month - 1u] + " " + std::to_string(year);
}

// Turns the distance from the list, in whole rows, into a scrolling interval in milliseconds. The
// sign is ignored: 0 gives 500, 1 or -1 gives 250, 2 gives 100, and 3 or more gives 50.
unsigned TMonthListBox::IntervalForRows(int rows)
{
    static const unsigned intervals[] = {500, 250, 100, 50};
    return intervals[std::min(std::abs(rows), 3)];
}

void TMonthListBox::Popup(TWinControl* focusedControl)
{
    TcxCustomCalendar* calendar = Calendar();
    std::uint16_t year = 0, month = 0, day = 0;
    DecodeDate(calendar->FirstDate(), year, month, day);
    // The list starts three months before the month on show, so that this month lands on row 3,
    // the row made hot below. For June 2024 the top row is March 2024.
    cxDateUtils::ChangeMonth(year, month, -3);
    topDate_ = EncodeDate(year, month, 1);
    Font()->Assign(calendar->Font());
    // Uses the calendar's metrics, which are filled in by its CalculateMetrics. The extra two
    // pixels in the width and height below are the one-pixel frame on both sides.
    rowHeight_ = calendar->HeaderHeight() - 2;
    const int width = 6 * calendar->ColWidth() + 2, height = rowHeight_ * RowCount() + 2;
    const RECT text = calendar->MonthTextRect();
    // The list is centred over the month text, in screen coordinates, because it is a window of
    // its own.
    const POINT centre = calendar->ClientToScreen(POINT{(text.left + text.right) / 2, (text.top + text.bottom) / 2});
    position_ = POINT{centre.x - width / 2, centre.y - height / 2};
    SetBounds(position_.x, position_.y, width, height);
    hotRow_ = 3;
    direction_ = 1;
    TcxCustomPopupWindow::Popup(focusedControl);
}

void TMonthListBox::DoShowed()
{
    TcxCustomPopupWindow::DoShowed();
    // Year mode works by dragging: the button pressed on the calendar is released over the list.
    // The capture brings in the moves outside the window, which MouseMove needs for scrolling, and
    // the release itself.
    if (IsYearMode())
        SetCapture(Handle());
}

void TMonthListBox::CloseUp(bool askCloseQuery)
{
    // The capture is given up before the visibility test, so a hidden list does not go on holding
    // the mouse.
    if (HandleAllocated() && GetCapture() == Handle())
        ReleaseCapture();
    // A second call on a closed list ends here and does not apply the month again.
    if (!IsVisible())
        return;
    TcxCustomPopupWindow::CloseUp(askCloseQuery);
    timer_->SetEnabled(false);
    // In year mode closing is what applies the choice, whoever calls CloseUp. With the pointer
    // outside the rows hotRow_ is -1, and the calendar keeps its month.
    if (IsYearMode() && hotRow_ >= 0) {
        std::uint16_t year = 0, month = 0, day = 0;
        DecodeDate(topDate_, year, month, day);
        cxDateUtils::ChangeMonth(year, month, hotRow_);
        Calendar()->SetFirstDate(EncodeDate(year, month, 1));
    }
}

void TMonthListBox::Click()
{
    TcxCustomPopupWindow::Click();
    if (IsYearMode())
        return;
    // The row is read before CloseUp, so nothing that happens during closing can alter the choice.
    // CloseUp itself applies no month in this mode.
    const int row = hotRow_;
    CloseUp(false);
    if (row < 0)
        return;
    std::uint16_t year = 0, month = 0, day = 0;
    DecodeDate(Calendar()->FirstDate(), year, month, day);
    // Rows count from 0 and months from 1; the year of the page on show is kept.
    Calendar()->SetFirstDate(EncodeDate(year, row + 1, 1));
}

// The value -1 stands for no row and is ignored. The rectangle has to match the one Paint uses for
// the same row, inside the one-pixel frame.
void TMonthListBox::InvalidateRow(int row)
{
    if (row < 0 || !HandleAllocated())
        return;
    const RECT r{1, 1 + row * rowHeight_, ClientWidth() - 1, 1 + (row + 1) * rowHeight_};
    ::InvalidateRect(Handle(), &r, FALSE);
}

void TMonthListBox::SetHotRow(int row)
{
    if (row == hotRow_)
        return;
    // The old row is invalidated before the change and the new one after it, so both are redrawn
    // in their new colours.
    InvalidateRow(hotRow_);
    hotRow_ = row;
    InvalidateRow(hotRow_);
}

void TMonthListBox::MouseMove(TShiftState shift, int x, int y)
{
    TcxCustomPopupWindow::MouseMove(shift, x, y);
    // The row height is zero until the first Popup, and the divisions below need it.
    if (rowHeight_ <= 0)
        return;
    const RECT client = ClientRect();
    if (x >= client.left && x < client.right && y >= client.top && y < client.bottom) {
        timer_->SetEnabled(false);
        // The frame makes the window two pixels higher than its rows, so the division can run one
        // too far. With seven rows of 15 pixels, y = 105 gives 7, which is lowered to 6.
        SetHotRow(std::min(y / rowHeight_, RowCount() - 1));
        return;
    }
    SetHotRow(-1);
    // Beside the list, level with its rows, nothing is hot and nothing scrolls.
    if (y >= 0 && y < client.bottom) {
        timer_->SetEnabled(false);
        return;
    }
    // The distance is negative above the list and starts at 1 just below it. With rows of 15
    // pixels, d = -40 is -2 rows, so the list scrolls to earlier months every 100 ms.
    const int d = y < 0 ? y : y + 1 - client.bottom;
    direction_ = d < 0 ? -1 : 1;
    const unsigned interval = IntervalForRows(d / rowHeight_);
    // A timer that already runs at the right speed is left alone, so a stream of mouse moves does
    // not keep starting its wait afresh.
    if (timer_->Enabled() && timer_->Interval() == interval)
        return;
    timer_->SetInterval(interval);
    timer_->SetEnabled(true);
}

void TMonthListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxCustomPopupWindow::MouseUp(button, shift, x, y);
    // CloseUp applies the hot row in year mode. In the other mode Click does the work.
    if (IsYearMode())
        CloseUp(false);
}

void TMonthListBox::TimerTick(TObject*)
{
    std::uint16_t year = 0, month = 0, day = 0;
    DecodeDate(topDate_, year, month, day);
    cxDateUtils::ChangeMonth(year, month, direction_);
    // A step before January of year 1 or past December 9999 is dropped and topDate_ keeps its
    // value. The year is unsigned, so the lower test catches 0.
    if (year < 1 || year > 9999)
        return;
    topDate_ = EncodeDate(year, month, 1);
    Invalidate();
}

void TMonthListBox::Paint()
{
    TcxCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    const RECT client = ClientRect();
    canvas->FrameRect(client, clBlack);
    for (int row = 0; row < RowCount(); ++row) {
        const RECT r{1, 1 + row * rowHeight_, client.right - 1, 1 + (row + 1) * rowHeight_};
        const bool hot = row == hotRow_;
        Fill(canvas, r, hot ? clWindowText : clWindow);
        canvas->Font()->SetColor(hot ? clWindow : clWindowText);
        canvas->Brush()->SetStyle(bsClear);
        RECT textRect = r;
        canvas->Canvas()->DrawText(RowText(row), textRect, cxFlagsToDTFlags(cxtfHCenter | cxtfVCenter | cxtfSingleLine));
    }
}

// ---- calendar: set-up and settings --------------------------------------------------------------

TClass TcxCustomCalendar::StaticClass() { return DefineClass<TcxCustomCalendar, TcxControl>("TcxCustomCalendar"); }

// The order matters: SetKind and SetCalendarButtons come after CreateButtons because
// SetCalendarButtons uses the button pointers at once. The list is given this calendar as its
// owner control, which its Calendar method relies on.
void TcxCustomCalendar::Construct(TComponent* owner)
{
    TcxControl::Construct(owner);
    SetControlStyle(ControlStyle() + TControlStyle{csCaptureMouse, csOpaque});
    SetBounds(Left(), Top(), 20, 20);
    timer_ = MakeObject<TTimer>(static_cast<TComponent*>(nullptr));
    timer_->SetEnabled(false);
    timer_->SetInterval(kArrowInterval);
    timer_->OnTimer = TNotifyEvent::Bind(this, &TcxCustomCalendar::DoScrollArrow);
    monthListBox_.reset(CreateObject<TMonthListBox>(static_cast<TWinControl*>(this)));
    monthListBox_->SetCaptureFocus(false);
    monthListBox_->SetIsTopMost(true);
    SetKeys(TcxKeys{kAll, kArrows, kChars, kTab});
    selectDate_ = Today();
    firstDate_ = FirstOfMonth(selectDate_);
    CreateButtons();
    SetKind(ckDate);
    SetCalendarButtons(TDateButtons{btnClear, btnToday});
}

void TcxCustomCalendar::BeforeDestruction()
{
    // The scroll timer stops existing here, ahead of the rest of the teardown. HidePopup and the
    // mouse handlers use timer_ without a test, so they must not run after this point.
    timer_.reset();
    TcxControl::BeforeDestruction();
}

void TcxCustomCalendar::Destroy()
{
    // The mouse tracking was started with a pointer to this calendar, so it has to end before the
    // object goes. The list follows, as it refers to the calendar too.
    if (tracking_)
        EndMouseTracking(this);
    monthListBox_.reset();
    TcxControl::Destroy();
}

// The buttons made here share one handler, and ButtonClick tells them apart by the sender. The
// calendar becomes the owner now, but the parent is set later, in InitControl.
TcxButton* TcxCustomCalendar::NewButton(const TcxResourceString& caption, int tabOrder)
{
    auto* button = CreateObject<TcxButton>(static_cast<TComponent*>(this));
    button->SetCaption(cxGetResourceString(caption));
    button->SetTabOrder(tabOrder);
    button->SetUseSystemPaint(false);
    button->OnClick = TNotifyEvent::Bind(this, &TcxCustomCalendar::ButtonClick);
    return button;
}

void TcxCustomCalendar::CreateButtons()
{
    todayButton_ = NewButton(cxSDateTodayButton, 1);
    nowButton_ = NewButton(cxSDateNowButton, 2);
    clearButton_ = NewButton(cxSDateClear, 3);
    okButton_ = NewButton(cxSDateOK, 4);
    okButton_->SetDefault(true);
    clock_ = CreateObject<TcxClock>(static_cast<TComponent*>(this));
    clock_->SetTabStop(false);
    timeEdit_ = CreateObject<TcxTimeEdit>(static_cast<TComponent*>(this));
    timeEdit_->Properties()->SetCircular(true);
    timeEdit_->Properties()->OnChange = TNotifyEvent::Bind(this, &TcxCustomCalendar::TimeChanged);
    timeEdit_->SetTabOrder(0);
}

// The child controls get their parent before FontChanged runs, so that the Calculate it leads to
// measures and places them inside the calendar.
void TcxCustomCalendar::InitControl()
{
    TcxControl::InitControl();
    for (TControl* child : std::initializer_list<TControl*>{todayButton_, nowButton_, clearButton_, okButton_,
                                                             clock_, timeEdit_})
        child->SetParent(this);
    FontChanged();
}

void TcxCustomCalendar::SetArrowsForYear(bool value)
{
    if (value == arrowsForYear_)
        return;
    arrowsForYear_ = value;
    Calculate();
}

void TcxCustomCalendar::SetFlat(bool value)
{
    if (value == flat_)
        return;
    flat_ = value;
    Calculate();
}

// There is no early return for an equal value, so the call in Construct sets the click styles
// whatever kind_ held before. Click and double-click are needed for ckDateTime, where DblClick
// confirms the day; in ckDate the release of the button does that.
void TcxCustomCalendar::SetKind(TcxCalendarKind value)
{
    kind_ = value;
    Calculate();
    const TControlStyle clicks{csClickEvents, csDoubleClicks};
    SetControlStyle(value == ckDateTime ? ControlStyle() + clicks : ControlStyle() - clicks);
}

void TcxCustomCalendar::SetCalendarButtons(TDateButtons value)
{
    calendarButtons_ = value;
    // Visibility is set before Calculate because GetShowButtonsRegion reads it to decide on the
    // height. The Now button is shown here whatever the kind; AdjustCalendarControlsPosition then
    // hides it for ckDate.
    clearButton_->SetVisible(value.Contains(btnClear));
    nowButton_->SetVisible(value.Contains(btnNow));
    todayButton_->SetVisible(value.Contains(btnToday));
    Calculate();
}

TcxTimeEditTimeFormat TcxCustomCalendar::GetTimeFormat() const { return timeEdit_->Properties()->TimeFormat(); }

void TcxCustomCalendar::SetTimeFormat(TcxTimeEditTimeFormat value)
{
    if (value == GetTimeFormat())
        return;
    // The format lives in the time edit, not in the calendar. A new format can change the width of
    // the edit and with it the width of the whole control, hence Calculate.
    timeEdit_->Properties()->SetTimeFormat(value);
    Calculate();
}

bool TcxCustomCalendar::GetUse24HourFormat() const { return timeEdit_->Properties()->Use24HourFormat(); }

void TcxCustomCalendar::SetUse24HourFormat(bool value)
{
    if (value == GetUse24HourFormat())
        return;
    timeEdit_->Properties()->SetUse24HourFormat(value);
    Calculate();
}

bool TcxCustomCalendar::HasBackground()
{
    return todayButton_->LookAndFeel()->NativeStyle() && AreVisualStylesAvailable();
}

// The new font's handlers may free the calendar.
void TcxCustomCalendar::FontChanged()
{
    // The token is taken before the handlers can run and tested after them; once it reads false no
    // member may be touched.
    const auto alive = AliveToken();
    TcxControl::FontChanged();
    if (*alive) Calculate();
}

// ---- calendar: dates ----------------------------------------------------------------------------

int TcxCustomCalendar::ColOfDate(TDateTime date)
{
    // DayOfWeek counts from 1 for Sunday, StartOfWeek from 0 for Sunday. With weeks starting on
    // Monday (1), a Monday gives 2 - 1 - 1 = 0 and a Sunday gives 1 - 1 + 6 = 6, so the result
    // stays within 0 to 6.
    const int w = DayOfWeek(date);
    const int s = cxFormatController()->StartOfWeek();
    return w - s > 0 ? w - s - 1 : w - s + 6;
}

void TcxCustomCalendar::SetFirstDate(TDateTime value)
{
    // The value is brought to the first of its month; GetLastDate, GetRealFirstDate and the
    // drawing of grey days count on that.
    const TDateTime first = FirstOfMonth(value);
    if (first == firstDate_)
        return;
    firstDate_ = first;
    Invalidate();
}

TDateTime TcxCustomCalendar::GetLastDate()
{
    int y = 0, m = 0, d = 0;
    DecodeDate(firstDate_, y, m, d);
    return EncodeDate(y, m, DaysInMonth(y, m));
}

TDateTime TcxCustomCalendar::GetRealFirstDate()
{
    // The date of the top left cell. When the month starts in column 0 a full week of the month
    // before is shown above it. With weeks from Monday, March 2024 starts on a Friday, so the grid
    // begins four days earlier, on 26 February; April 2024 starts on a Monday, so it begins on 25
    // March.
    const int k = ColOfDate(firstDate_);
    return firstDate_ - (k == 0 ? 7 : k);
}

// The grid has six rows of seven days, so the last cell lies 41 days after the first.
TDateTime TcxCustomCalendar::GetRealLastDate() { return GetRealFirstDate() + 41; }

// Selects a date and moves the page only if the date is not on the grid already. The null date
// means that nothing is selected; it belongs to no month, so the page stays.
void TcxCustomCalendar::SetSelectDate(TDateTime value)
{
    if (value == selectDate_)
        return;
    selectDate_ = value;
    if (value == cxCalendarNullDate)
        return;
    const TDateTime day = std::trunc(value);
    // For a day before the grid the page first goes to the month before that day's month, where
    // early days still show in the last rows. With weeks from Monday, 10 March 2024 is the last
    // cell of the February page, so February is shown.
    if (GetRealFirstDate() > day) {
        std::uint16_t y = 0, m = 0, d = 0;
        DecodeDate(day, y, m, d);
        cxDateUtils::DecMonth(y, m);
        // January of year 1 has no month before it.
        firstDate_ = y >= 1 ? EncodeDate(y, m, 1) : FirstOfMonth(day);
    }
    // Must follow the step above, since it tests the page just chosen. For 20 March 2024 the
    // February page ends too early, on 10 March, so the page moves on to March itself.
    if (GetRealLastDate() < day)
        firstDate_ = FirstOfMonth(day);
    Invalidate();
}

// The grid starts right of the side margin and below the row of weekday letters. PosToDateTime
// reverses this sum, so the two must use the same origin.
RECT TcxCustomCalendar::CellRect(int row, int col) const
{
    const int left = daysRect_.left + sideWidth_ + col * colWidth_;
    const int top = daysRect_.top + daysOfWeekHeight_ + row * rowHeight_;
    return RECT{left, top, left + colWidth_, top + rowHeight_};
}

TDateTime TcxCustomCalendar::PosToDateTime(POINT p)
{
    const RECT client = ClientRect();
    if (!PtInRect(&client, p) || colWidth_ <= 0 || rowHeight_ <= 0)
        return cxCalendarNullDate;
    const int left = daysRect_.left + sideWidth_, top = daysRect_.top + daysOfWeekHeight_;
    // The bounds are tested before dividing, because integer division rounds towards zero and
    // would put a point just left of the grid into column 0.
    if (p.x < left || p.x >= left + 7 * colWidth_ || p.y < top || p.y >= top + 6 * rowHeight_)
        return cxCalendarNullDate;
    // With cells of 18 by 15 pixels, a point 40 to the right and 20 down is in column 2 of row 1,
    // nine days after the first cell.
    return GetRealFirstDate() + 7 * ((p.y - top) / rowHeight_) + (p.x - left) / colWidth_;
}

bool TcxCustomCalendar::IsDateOnGrid(POINT p, TDateTime& date)
{
    // The output is written either way; off the grid it holds the null date.
    date = PosToDateTime(p);
    return date != cxCalendarNullDate;
}

// Moves the page by a month or a year and leaves selectDate_ alone. A step out of the years 1 to
// 9999 changes nothing, so an arrow held at either end is harmless. A year step keeps the month.
void TcxCustomCalendar::DoStep(TcxCalendarArrow arrow)
{
    std::uint16_t year = 0, month = 0, day = 0;
    DecodeDate(firstDate_, year, month, day);
    const std::uint16_t oldYear = year, oldMonth = month;
    switch (arrow) {
    case caPrevMonth:
        if (year > 1 || month > 1)
            cxDateUtils::DecMonth(year, month);
        break;
    case caNextMonth:
        if (year < 9999 || month < 12)
            cxDateUtils::IncMonth(year, month);
        break;
    case caPrevYear:
        if (year > 1)
            --year;
        break;
    case caNextYear:
        if (year < 9999)
            ++year;
        break;
    }
    if (year == oldYear && month == oldMonth)
        return;
    SetFirstDate(EncodeDate(year, month, 1));
}

void TcxCustomCalendar::StepToFuture()
{
    if (FirstOfMonth(firstDate_) < EncodeDate(9999, 12, 1))
        DoStep(caNextMonth);
}

void TcxCustomCalendar::StepToPast()
{
    if (firstDate_ > EncodeDate(1, 1, 1))
        DoStep(caPrevMonth);
}

void TcxCustomCalendar::DoDateTimeChanged() { OnDateTimeChanged(this); }

// Both timers are stopped first, so no scroll step arrives after closing. In year mode closing the
// list also applies its hot row.
void TcxCustomCalendar::HidePopup()
{
    timer_->SetEnabled(false);
    monthListBox_->Timer()->SetEnabled(false);
    if (monthListBox_->IsVisible())
        monthListBox_->CloseUp(false);
}

// ---- calendar: metrics and layout ---------------------------------------------------------------

bool TcxCustomCalendar::GetShowButtonsRegion()
{
    // A visible Now button alone does not count: it is shown for ckDateTime, which has the region
    // anyway.
    return kind_ == ckDateTime || todayButton_->Visible() || clearButton_->Visible();
}

int TcxCustomCalendar::GetButtonsRegionOffset() { return FontSize(this) / 2; }

POINT TcxCustomCalendar::GetMonthCalendarOffset()
{
    const int v = MulDiv(FontSize(this), 3, 4);
    return POINT{v, v};
}

// With the clock shown, Tab walks through the buttons and the time edit, so the calendar must not
// claim the key. As a plain date grid it takes Tab itself and its buttons are no tab stops.
void TcxCustomCalendar::UpdateTabStops()
{
    const bool tabs = kind_ == ckDateTime;
    for (TWinControl* c : std::initializer_list<TWinControl*>{todayButton_, nowButton_, clearButton_, okButton_,
                                                              timeEdit_})
        c->SetTabStop(tabs);
    TcxKeys keys = Keys();
    if (tabs)
        keys.Exclude(kTab);
    else
        keys.Include(kTab);
    SetKeys(keys);
}

// Derives the sizes from the digit 0 in the current font, so the layout scales with it. A digit of
// 6 by 13 pixels gives columns of 18, side margins of 12, rows of 15, a header of 18 and a weekday
// row of 16.
void TcxCustomCalendar::CalculateMetrics()
{
    TcxCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    const SIZE zero = canvas->TextExtent("0");
    colWidth_ = 3 * zero.cx;
    sideWidth_ = 2 * zero.cx;
    rowHeight_ = zero.cy + 2;
    headerHeight_ = zero.cy + 5;
    daysOfWeekHeight_ = rowHeight_ + 1;
    int widest = 0;
    // The four buttons share the width of the widest caption, hidden ones included, so showing or
    // hiding a button does not change the width.
    for (TcxButton* b : {todayButton_, nowButton_, clearButton_, okButton_})
        widest = std::max(widest, canvas->TextWidth(b->Caption()));
    buttonWidth_ = widest + colWidth_;
    const int wg = canvas->TextHeight("Wg");
    buttonHeight_ = MulDiv(wg, 20, 13) + 1;
    const int size = FontSize(this);
    if (kind_ == ckDateTime) {
        const int b = MulDiv(size, 5, 4);
        // An odd b is raised by one so that ClockAreaGap can halve it evenly. At font size 9, b is
        // 11 and a button height of 21 makes a region of 34, leaving a gap of 6 above and below.
        buttonsRegionHeight_ = b + 1 + (b % 2 == 1 ? 1 : 0) + buttonHeight_;
    } else {
        buttonsRegionHeight_ = MulDiv(size, 3, 4) + MulDiv(wg, 20, 13) + size / 2;
    }
}

// The order is fixed: GetSize needs the metrics, and CalculateViewInfo needs both the metrics and
// the final width. Without a window handle there is no canvas to measure on, so settings are just
// stored until a later call.
void TcxCustomCalendar::Calculate()
{
    if (!HandleAllocated())
        return;
    UpdateTabStops();
    CalculateMetrics();
    SetSize();
    CalculateViewInfo();
    Invalidate();
}

// The free space above or below the buttons in their region, less the line on top. The same gap
// surrounds the clock and the time edit.
int TcxCustomCalendar::ClockAreaGap() const { return (buttonsRegionHeight_ - buttonHeight_ - 1) / 2; }

int TcxCustomCalendar::GetTimeEditWidth()
{
    TcxCanvas* canvas = ActiveCanvas();
    canvas->SetFont(Font());
    const SIZE size = timeEdit_->Properties()->GetEditSize(canvas, timeEdit_->Style(), false,
                                                           Variant::FromDate(0), TcxEditSizeProperties{});
    return size.cx + canvas->TextWidth("0");
}

// Besides returning the outer size this stores clockSize_ for ckDateTime, which
// PlaceDateTimeButtons uses later. With the sample metrics above and a button region of 30, ckDate
// comes to 16 + 90 + 18 + 1 + 30 + 1 = 156 pixels high.
void TcxCustomCalendar::GetSize(int& width, int& height)
{
    const POINT offset = GetMonthCalendarOffset();
    width = DateRegionWidth();
    height = daysOfWeekHeight_ + 6 * rowHeight_ + headerHeight_ + 1;
    if (GetShowButtonsRegion())
        height += buttonsRegionHeight_;
    if (kind_ == ckDate) {
        ++height;
        return;
    }
    height += offset.y + headerHeight_ + GetButtonsRegionOffset();
    const int g = ClockAreaGap();
    // The clock is a square that takes the height left over by the header, the offset, the buttons
    // and the time edit. The three gaps lie above the clock, between clock and edit, and below the
    // edit.
    clockSize_ = height - headerHeight_ - offset.y - buttonsRegionHeight_ - timeEdit_->Height() - 3 * g;
    width += 2 * offset.x + colWidth_ + 2 * g + std::max(clockSize_, GetTimeEditWidth());
}

void TcxCustomCalendar::SetSize()
{
    int width = 0, height = 0;
    GetSize(width, height);
    SetBounds(Left(), Top(), width, height);
    AdjustCalendarControlsPosition();
}

// Replaces the requested size with the computed one, so the calendar cannot be stretched. Before
// the first measurement colWidth_ is zero and the request passes unchanged, as with the 20 by 20
// set in Construct.
bool TcxCustomCalendar::CanResize(int& width, int& height)
{
    if (colWidth_ > 0)
        GetSize(width, height);
    return true;
}

RECT TcxCustomCalendar::CorrectHeaderTextRect(RECT r) const
{
    // Leaves out the frame pixel at the top, if there is one, and the line at the bottom. Painting
    // and the mouse handlers use the same corrected rectangle, so the clickable area matches the
    // drawn one.
    const int e = kind_ == ckDateTime || !flat_ ? 1 : 0;
    r.top += e;
    r.bottom -= 1;
    return r;
}

// Lays out the header as if it began at (0, 0), with e as the frame width; CalculateViewInfo
// shifts it afterwards. An arrow is two pixels narrower than a column.
void TcxCustomCalendar::CalculateArrows(int e)
{
    const int w = DateRegionWidth();
    arrowRects_[caPrevMonth] = RECT{e, e, colWidth_ + e - 2, headerHeight_ - 1};
    const RECT last{w - e - colWidth_ + 2, e, w - e, headerHeight_ - 1};
    if (!arrowsForYear_) {
        arrowCount_ = 2;
        arrowRects_[caNextMonth] = last;
        // The year arrows are emptied because ArrowAt tests four rectangles whatever arrowCount_
        // says, and an empty one contains no point.
        arrowRects_[caPrevYear] = arrowRects_[caNextYear] = RECT{};
        monthTextRect_ = RECT{arrowRects_[caPrevMonth].right, 0, last.left, headerHeight_};
        yearTextRect_ = RECT{};
        return;
    }
    arrowCount_ = 4;
    TcxCanvas* canvas = Canvas();
    int m = 0;
    // Measures the widest month name, not the one on show, so the arrows stay in place while the
    // months change.
    for (const std::string& name : FormatSettings().LongMonthNames)
        m = std::max(m, canvas->TextWidth(name));
    const int y = canvas->TextWidth("9999");
    // The width left after both texts and four arrows is shared between month and year in
    // proportion to their text widths. With w = 150, e = 1, m = 54, y = 24 and columns of 18,
    // spare is 6; the month gets 54 * 6 / 78 = 4 of it, and nextLeft is 17 + 54 + 4 = 75.
    const int spare = w - 2 * e - m - y - 4 * colWidth_ + 8;
    const int nextLeft = arrowRects_[caPrevMonth].right + m + (m + y > 0 ? m * spare / (m + y) : 0);
    arrowRects_[caNextMonth] = RECT{nextLeft, e, nextLeft + colWidth_ - 2, headerHeight_ - 1};
    arrowRects_[caPrevYear] = RECT{nextLeft + colWidth_ - 2, e, nextLeft + 2 * (colWidth_ - 2), headerHeight_ - 1};
    arrowRects_[caNextYear] = last;
    monthTextRect_ = RECT{arrowRects_[caPrevMonth].right, 0, nextLeft, headerHeight_};
    yearTextRect_ = RECT{arrowRects_[caPrevYear].right, 0, last.left, headerHeight_};
}

void TcxCustomCalendar::CalculateViewInfo()
{
    const int e = kind_ == ckDateTime ? 1 : flat_ ? 0 : 1;
    dateTimeHeaderRect_ = kind_ == ckDateTime ? RECT{0, 0, Width(), headerHeight_} : RECT{};
    // Has to run before headerRect_ is set, which takes its top and bottom from monthTextRect_.
    CalculateArrows(e);
    headerRect_ = RECT{0, monthTextRect_.top, DateRegionWidth(), monthTextRect_.bottom};
    daysRect_ = RECT{0, headerHeight_ + 1, DateRegionWidth(),
                     headerHeight_ + 1 + daysOfWeekHeight_ + 6 * rowHeight_ + 1};
    if (kind_ != ckDateTime)
        return;
    // For ckDateTime the finished rectangles move down and right as a group, below the date and
    // time header. Empty ones are left at zero.
    const POINT offset = GetMonthCalendarOffset();
    const int dx = offset.x, dy = offset.y + dateTimeHeaderRect_.bottom;
    for (RECT* r : {&arrowRects_[0], &arrowRects_[1], &arrowRects_[2], &arrowRects_[3], &monthTextRect_,
                    &yearTextRect_, &headerRect_, &daysRect_})
        if (!IsRectEmpty(r))
            OffsetRect(r, dx, dy);
}

void TcxCustomCalendar::AdjustCalendarControlsPosition()
{
    if (!HandleAllocated())
        return;
    const bool dateTime = kind_ == ckDateTime;
    // Visibility is settled again here because it depends on the kind as well as on the chosen
    // buttons: Now and OK belong to ckDateTime.
    clearButton_->SetVisible(calendarButtons_.Contains(btnClear));
    nowButton_->SetVisible(dateTime && calendarButtons_.Contains(btnNow));
    okButton_->SetVisible(dateTime);
    todayButton_->SetVisible(calendarButtons_.Contains(btnToday));
    clock_->SetVisible(dateTime);
    timeEdit_->SetVisible(dateTime);
    for (TcxButton* b : {todayButton_, nowButton_, clearButton_, okButton_})
        b->SetBounds(b->Left(), b->Top(), buttonWidth_ + 1, buttonHeight_);
    if (dateTime)
        PlaceDateTimeButtons();
    else
        PlaceDateButtons();
}

// One button is centred in the date region; two split the free width in thirds.
void TcxCustomCalendar::PlaceDateButtons()
{
    const int w = DateRegionWidth(), top = ClientHeight() - buttonsRegionHeight_ + GetButtonsRegionOffset();
    const bool clear = clearButton_->Visible(), today = todayButton_->Visible();
    // In a region 150 wide with buttons of 50, Today alone sits at 50. With both shown, Today is
    // at 50 / 3 = 16 and Clear mirrors it at 150 - 50 - 16 = 84.
    todayButton_->SetBounds((w - buttonWidth_ - (clear ? buttonWidth_ : 0)) / (clear ? 3 : 2), top,
                            buttonWidth_ + 1, buttonHeight_);
    clearButton_->SetBounds(w - buttonWidth_ - (w - buttonWidth_ - (today ? buttonWidth_ : 0)) / (today ? 3 : 2),
                            top, buttonWidth_ + 1, buttonHeight_);
}

void TcxCustomCalendar::PlaceDateTimeButtons()
{
    std::vector<TcxButton*> shown;
    for (TcxButton* b : {todayButton_, nowButton_, clearButton_, okButton_})
        if (b->Visible())
            shown.push_back(b);
    const int c = MulDiv(FontSize(this), 5, 4);
    const int top = Height() - buttonsRegionHeight_ + 1 + (buttonsRegionHeight_ - buttonHeight_ - 1) / 2;
    const int lastLeft = Width() - c - buttonWidth_ - 1;
    // The last button keeps to the right edge, and a pair stands together there; with more, the
    // others line up from the left. For a width of 300, c = 10 and buttons of 50, two stand at 178
    // and 239, three at 10, 71 and 239.
    for (size_t i = 0; i < shown.size(); ++i) {
        int left = c + static_cast<int>(i) * (c + buttonWidth_ + 1);
        if (i + 1 == shown.size())
            left = lastLeft;
        else if (shown.size() == 2)
            left = lastLeft - c - buttonWidth_ - 1;
        shown[i]->SetBounds(left, top, buttonWidth_ + 1, buttonHeight_);
    }
    const POINT offset = GetMonthCalendarOffset();
    const int g = ClockAreaGap(), editWidth = GetTimeEditWidth();
    // The area right of the grid is as wide as the clock or the time edit, whichever is wider,
    // plus a gap on both sides. This repeats the sum in GetSize and must agree with it.
    const int areaLeft = Width() - offset.x - 2 * g - std::max(clockSize_, editWidth);
    const int areaWidth = Width() - offset.x - areaLeft;
    timeEdit_->SetBounds(areaLeft + (areaWidth - editWidth) / 2,
                         Height() - buttonsRegionHeight_ - timeEdit_->Height() - g, editWidth, timeEdit_->Height());
    clock_->SetBounds(Width() - offset.x - g - clockSize_, offset.y + headerHeight_ + g, clockSize_, clockSize_);
}

std::string TcxCustomCalendar::WeekdayLetter(int column)
{
    // Day names are indexed from Sunday as 0. With weeks from Monday, column 6 gives (1 + 6) % 7 =
    // 0, which is Sunday.
    const int day = (cxFormatController()->StartOfWeek() + column) % 7;
    const std::string& name = FormatSettings().ShortDayNames[static_cast<size_t>(day)];
    const int charset = GetTextCharset(Canvas()->Handle());
    // Short Chinese day names begin with the same character and differ in the last one, so the
    // first letter would not tell the days apart.
    const bool last = charset == GB2312_CHARSET || charset == CHINESEBIG5_CHARSET || charset == ARABIC_CHARSET;
    return last ? LastChar(name) : FirstChar(name);
}

// ---- calendar: keys, wheel and mouse ------------------------------------------------------------

TDateTime TcxCustomCalendar::KeyMove(WORD key, TShiftState shift)
{
    // Returns the day a key leads to, or the null date when the key is no move. Without a
    // selection the move starts from today.
    const TDateTime d = std::trunc(selectDate_ == cxCalendarNullDate ? Today() : selectDate_);
    std::uint16_t year = 0, month = 0, day = 0;
    DecodeDate(d, year, month, day);
    const bool ctrl = shift == TShiftState{ssCtrl};
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
        cxDateUtils::ChangeMonth(year, month, key == VK_PRIOR ? -1 : 1);
        if (year < 1 || year > 9999)
            return cxCalendarNullDate;
        // The day is fitted to the new month, since a date such as 31 February cannot be encoded.
        return EncodeDate(year, month, cxDateUtils::CheckDay(year, month, day));
    // Home and End go to the ends of the week row, or with Ctrl to the ends of the month. The
    // shift state must be Ctrl alone; with Shift added the key acts on the week.
    case VK_HOME: return ctrl ? EncodeDate(year, month, 1) : d - ColOfDate(d);
    case VK_END: return ctrl ? EncodeDate(year, month, DaysInMonth(year, month)) : d + 6 - ColOfDate(d);
    case VK_LEFT: return d - 1;
    case VK_RIGHT: return d + 1;
    // Alt with Up or Down is not taken as a move, so the selection stays and the key goes on to
    // the base class.
    case VK_UP: return shift == TShiftState{ssAlt} ? cxCalendarNullDate : d - 7;
    case VK_DOWN: return shift == TShiftState{ssAlt} ? cxCalendarNullDate : d + 7;
    default: return cxCalendarNullDate;
    }
}

// A move that would leave the years 1 to 9999 is ignored, as the arrows do.
void TcxCustomCalendar::KeyDown(WORD& key, TShiftState shift)
{
    const TDateTime moved = KeyMove(key, shift);
    if (moved != cxCalendarNullDate && InCalendarRange(moved))
        SetSelectDate(moved);
    TcxControl::KeyDown(key, shift);
}

bool TcxCustomCalendar::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos)
{
    if (TcxControl::DoMouseWheel(shift, wheelDelta, mousePos))
        return true;
    // While the list is open the page stays put under it. Without year arrows the year rectangle
    // is empty, and the wheel over the header text steps by months.
    if (monthListBox_->IsVisible())
        return false;
    const POINT p = ScreenToClient(mousePos);
    if (PtInRect(&monthTextRect_, p))
        DoStep(wheelDelta > 0 ? caPrevMonth : caNextMonth);
    else if (PtInRect(&yearTextRect_, p))
        DoStep(wheelDelta > 0 ? caPrevYear : caNextYear);
    else
        return false;
    return true;
}

bool TcxCustomCalendar::ArrowAt(POINT p, TcxCalendarArrow& arrow) const
{
    for (int i = 0; i < 4; ++i)
        if (PtInRect(&arrowRects_[i], p)) {
            arrow = static_cast<TcxCalendarArrow>(i);
            return true;
        }
    return false;
}

void TcxCustomCalendar::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseDown(button, shift, x, y);
    if (button != mbLeft)
        return;
    const POINT p{x, y};
    TDateTime date = 0;
    TcxCalendarArrow arrow = caPrevMonth;
    const RECT monthText = CorrectHeaderTextRect(monthTextRect_);
    // The grid is tested first, then the arrows, then the month text, which opens the list.
    if (IsDateOnGrid(p, date))
        SetSelectDate(date);
    else if (ArrowAt(p, arrow)) {
        DoStep(arrow);
        // The first step happens at once and the timer repeats it. A running timer also tells
        // MouseMove and MouseUp that an arrow is being held.
        timer_->SetEnabled(true);
    } else if (PtInRect(&monthText, p))
        monthListBox_->Popup(nullptr);
}

void TcxCustomCalendar::MouseMove(TShiftState shift, int x, int y)
{
    TcxControl::MouseMove(shift, x, y);
    if (!tracking_) {
        tracking_ = true;
        BeginMouseTracking(this, GetControlRect(this), this);
    }
    CheckHotTrack();
    TDateTime date = 0;
    // While an arrow is held, dragging over the grid must not select days.
    if (timer_->Enabled() || !shift.Contains(ssLeft) || !IsDateOnGrid(POINT{x, y}, date) || date == selectDate_)
        return;
    // Set directly, not through SetSelectDate, which could turn the page under the pointer during
    // a drag onto a grey day. Repainting the cells is enough.
    selectDate_ = date;
    RECT days = daysRect_;
    days.top += daysOfWeekHeight_;
    InvalidateRect(days, false);
}

void TcxCustomCalendar::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseUp(button, shift, x, y);
    // A release after holding an arrow ends the scrolling and must not choose a day or close
    // anything.
    if (timer_->Enabled()) {
        timer_->SetEnabled(false);
        return;
    }
    const POINT p{x, y};
    const RECT client = ClientRect(), month = CorrectHeaderTextRect(monthTextRect_),
               year = CorrectHeaderTextRect(yearTextRect_);
    // In ckDate a release finishes the choice. The header texts are left out, or the release that
    // follows opening the list would close it again.
    if (kind_ != ckDate || !PtInRect(&client, p) || PtInRect(&month, p) || PtInRect(&year, p))
        return;
    TDateTime date = 0;
    // Read before HidePopup, because closing the list may turn the page and put another day under
    // the pointer. A release off the grid still closes, but raises no change event.
    const bool onGrid = IsDateOnGrid(p, date);
    // The close and change handlers may free the editor, and this with it.
    const auto alive = AliveToken();
    HidePopup();
    if (*alive && onGrid)
        DoDateTimeChanged();
}

void TcxCustomCalendar::DblClick()
{
    // The double-click handlers may free the calendar.
    const auto alive = AliveToken();
    TcxControl::DblClick();
    if (!*alive || kind_ != ckDateTime)
        return;
    // The event brings no coordinates, so the pointer position is asked for.
    POINT p{};
    GetCursorPos(&p);
    TDateTime date = 0;
    if (!IsDateOnGrid(ScreenToClient(p), date))
        return;
    SetSelectDate(date);
    HidePopup();
    if (*alive)
        DoDateTimeChanged();
}

void TcxCustomCalendar::DoScrollArrow(TObject*)
{
    POINT p{};
    GetCursorPos(&p);
    p = ScreenToClient(p);
    // Steps only while the pointer is over an arrow. Moving off pauses the scrolling and moving
    // back resumes it, as the timer runs until MouseUp.
    for (int i = 0; i < arrowCount_; ++i)
        if (PtInRect(&arrowRects_[i], p))
            DoStep(static_cast<TcxCalendarArrow>(i));
}

void TcxCustomCalendar::ButtonClick(TObject* sender)
{
    // The null date stands for the Clear button. Now takes the current time, while Today and OK
    // keep the time of the clock, which is read before it is overwritten below.
    TDateTime date = cxCalendarNullDate;
    const TDateTime clockTime = clock_->Time();
    if (sender == nowButton_)
        date = cxDateUtils::NowFunc()();
    else if (sender == todayButton_)
        date = WithTime(Today(), clockTime);
    else if (sender == okButton_)
        date = WithTime(selectDate_, clockTime);
    // The absolute value is needed because dates before the zero day have a negative fraction.
    const TDateTime time = date == cxCalendarNullDate ? 0 : std::fabs(date - std::trunc(date));
    clock_->SetTime(time);
    timeEdit_->SetTime(time);
    SetSelectDate(date);
    // The change handlers may free the editor, and this with it.
    const auto alive = AliveToken();
    // Here the change event comes before closing, the reverse of MouseUp, so the token is tested
    // between the two.
    DoDateTimeChanged();
    if (*alive)
        HidePopup();
}

void TcxCustomCalendar::TimeChanged(TObject*)
{
    clock_->SetTime(timeEdit_->GetTime());
    // The header text contains the time, so that strip is repainted along with the clock, without
    // its lower line or frame.
    RECT strip{0, 0, Width(), headerHeight_ - 1};
    if (!flat_)
        InflateRect(&strip, -1, -1);
    InvalidateRect(strip, false);
}

// ---- calendar: hot tracking ---------------------------------------------------------------------

TcxCalendarHotTrackRegion TcxCustomCalendar::RegionAt(POINT p) const
{
    if (PtInRect(&monthTextRect_, p))
        return chrMonth;
    if (PtInRect(&yearTextRect_, p))
        return chrYear;
    return chrNone;
}

RECT TcxCustomCalendar::RegionRect(TcxCalendarHotTrackRegion region) const
{
    return region == chrMonth ? monthTextRect_ : region == chrYear ? yearTextRect_ : RECT{};
}

void TcxCustomCalendar::CheckHotTrack()
{
    POINT p{};
    GetCursorPos(&p);
    // No hot text while the list is open or the mouse is captured, for example during a drag.
    const bool blocked = monthListBox_->IsVisible() || GetCapture() != nullptr;
    SetHotTrackRegion(blocked || !HandleAllocated() ? chrNone : RegionAt(ScreenToClient(p)));
}

void TcxCustomCalendar::SetHotTrackRegion(TcxCalendarHotTrackRegion value)
{
    if (value == hotTrackRegion_)
        return;
    if (HandleAllocated()) {
        InvalidateRect(RegionRect(hotTrackRegion_), false);
        InvalidateRect(RegionRect(value), false);
    }
    // The cursor is saved on leaving chrNone and restored on returning to it. Going straight from
    // month to year does neither, so the saved value is not overwritten.
    if (hotTrackRegion_ == chrNone)
        savedCursor_ = Screen->Cursor();
    else if (value == chrNone)
        Screen->SetCursor(savedCursor_);
    hotTrackRegion_ = value;
}

void TcxCustomCalendar::MouseEnter(TControl* control)
{
    TcxControl::MouseEnter(control);
    // The flag pairs each start of tracking with one end. MouseMove does the same, for the case
    // where the pointer moves without an enter event having come first.
    if (!tracking_) {
        tracking_ = true;
        BeginMouseTracking(this, GetControlRect(this), this);
    }
}

void TcxCustomCalendar::MouseLeave(TControl* control)
{
    TcxControl::MouseLeave(control);
    MouseLeave();
}

void TcxCustomCalendar::MouseLeave()
{
    CheckHotTrack();
    if (tracking_) {
        // Cleared before the call, so a nested MouseLeave finds nothing left to end.
        tracking_ = false;
        EndMouseTracking(this);
    }
}

// ---- calendar: painting -------------------------------------------------------------------------

void TcxCustomCalendar::DrawText(const std::string& text, RECT r, unsigned flags, TColor color, TColor brush)
{
    TcxCanvas* canvas = Canvas();
    Fill(canvas, r, brush);
    canvas->Font()->SetColor(color);
    // The background is filled above, so the text itself is drawn with a clear brush.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Canvas()->DrawText(text, r, cxFlagsToDTFlags(static_cast<int>(flags) | cxtfSingleLine));
}

void TcxCustomCalendar::PaintDateTimeHeader()
{
    TcxCanvas* canvas = Canvas();
    RECT r = dateTimeHeaderRect_;
    if (flat_) {
        Fill(canvas, RECT{r.left, r.bottom - 1, r.right, r.bottom}, clBtnText);
        --r.bottom;
    } else {
        canvas->DrawEdge(r, false, false);
        InflateRect(&r, -1, -1);
    }
    // The time comes from the edit, so the header follows it as it changes, before OK puts it into
    // selectDate_.
    const TDateTime shown = selectDate_ == cxCalendarNullDate ? 0 : WithTime(std::trunc(selectDate_), timeEdit_->GetTime());
    std::string text;
    // A value that cannot be formatted leaves the header blank; an exception must not escape from
    // painting.
    try {
        text = DateTimeToStr(shown);
    } catch (const Exception&) {
        text.clear();
    }
    DrawText(text, r, cxtfHCenter | cxtfVCenter, clBtnText, clBtnFace);
    canvas->ExcludeClipRect(dateTimeHeaderRect_);
}

void TcxCustomCalendar::PaintArrows()
{
    TcxCanvas* canvas = Canvas();
    const TcxCustomLookAndFeelPainterClass painter = cxLookAndFeelPainterOfStyle(lfsUltraFlat);
    for (int i = 0; i < arrowCount_; ++i) {
        RECT r = arrowRects_[i];
        Fill(canvas, RECT{r.left, r.bottom - 1, r.right, r.bottom}, clBtnFace);
        --r.bottom;
        // In this style the arrow rectangles reach the top edge of the control, so one line there
        // is filled by hand and the arrow starts below it.
        if (flat_ && kind_ == ckDate) {
            Fill(canvas, RECT{r.left, r.top, r.right, r.top + 1}, clBtnFace);
            ++r.top;
        }
        const bool previous = i == caPrevMonth || i == caPrevYear;
        painter->DrawArrow(canvas, r, cxbsDefault, previous ? adLeft : adRight, true);
        canvas->ExcludeClipRect(arrowRects_[i]);
    }
}

void TcxCustomCalendar::PaintHeaderTexts()
{
    TcxCanvas* canvas = Canvas();
    const TFormatSettings& fs = FormatSettings();
    int year = 0, month = 0, day = 0;
    DecodeDate(firstDate_, year, month, day);
    const std::string monthName = fs.LongMonthNames[static_cast<size_t>(month - 1)];
    const TColor hot = GetHotTrackColor();
    const unsigned flags = cxtfHCenter | cxtfVCenter;
    if (arrowsForYear_) {
        DrawText(monthName, CorrectHeaderTextRect(monthTextRect_), flags, hotTrackRegion_ == chrMonth ? hot : clBtnText,
                 clBtnFace);
        DrawText(std::to_string(year), CorrectHeaderTextRect(yearTextRect_), flags,
                 hotTrackRegion_ == chrYear ? hot : clBtnText, clBtnFace);
    } else {
        DrawText(monthName + " " + std::to_string(year), CorrectHeaderTextRect(monthTextRect_), flags,
                 hotTrackRegion_ == chrMonth ? hot : clBtnText, clBtnFace);
    }
    // The arrows have already been cut out of the clip region, so the frame and lines drawn here
    // do not touch them.
    const RECT h = headerRect_;
    if (!flat_)
        canvas->DrawEdge(h, false, false);
    else if (kind_ == ckDateTime)
        canvas->FrameRect(h, clBtnShadow);
    else
        Fill(canvas, RECT{h.left, h.bottom - 1, h.right, h.bottom}, clBtnText);
    canvas->ExcludeClipRect(headerRect_);
}

void TcxCustomCalendar::PaintDaysOfWeek()
{
    TcxCanvas* canvas = Canvas();
    const RECT row{daysRect_.left, daysRect_.top, daysRect_.right, daysRect_.top + daysOfWeekHeight_};
    const int gridLeft = daysRect_.left + sideWidth_, gridRight = gridLeft + 7 * colWidth_;
    Fill(canvas, RECT{row.left, row.top, gridLeft, row.bottom}, Color());
    Fill(canvas, RECT{gridRight, row.top, row.right, row.bottom}, Color());
    Fill(canvas, RECT{gridLeft, row.top, gridRight, row.bottom}, Color());
    const int lineY = row.top + daysOfWeekHeight_ - 2;
    Fill(canvas, RECT{gridLeft, lineY, gridRight, lineY + 1}, clBtnShadow);
    Fill(canvas, RECT{gridLeft, lineY + 1, gridRight, lineY + 2}, clWindow);
    // The line above the buttons is drawn ahead of its turn and excluded, so that the background
    // fill in PaintRest does not cover it.
    if (kind_ == ckDate && GetShowButtonsRegion()) {
        const int y = ClientHeight() - buttonsRegionHeight_ - 1;
        Fill(canvas, RECT{gridLeft, y, gridRight, y + 1}, clBtnShadow);
        canvas->ExcludeClipRect(RECT{gridLeft, y, gridRight, y + 1});
    }
    for (int c = 0; c < 7; ++c) {
        // The cell ends three pixels early, the same margin PaintCell leaves, so the letters stand
        // right-aligned above the numbers.
        const RECT cell{gridLeft + c * colWidth_, row.top, gridLeft + (c + 1) * colWidth_ - 3, lineY};
        canvas->Font()->SetColor(clBtnText);
        canvas->Brush()->SetStyle(bsClear);
        RECT textRect = cell;
        canvas->Canvas()->DrawText(WeekdayLetter(c), textRect, cxFlagsToDTFlags(cxtfRight | cxtfVCenter | cxtfSingleLine));
    }
    canvas->ExcludeClipRect(row);
}

void TcxCustomCalendar::PaintCell(int row, int col, TDateTime date, TDateTime today)
{
    TcxCanvas* canvas = Canvas();
    RECT r = CellRect(row, col);
    // The selected value may carry a time, so it is cut to the day before comparing. With nothing
    // selected, today is highlighted instead.
    const bool selected = date == std::trunc(selectDate_) || (selectDate_ == cxCalendarNullDate && date == today);
    Fill(canvas, r, selected ? clHighlight : Color());
    if (date == today) {
        canvas->FrameRect(r, clMaroon);
        InflateRect(&r, -1, -1);
    }
    const bool outside = date < firstDate_ || date > GetLastDate();
    const TColor text = selected ? clHighlightText : outside ? clGrayText : clWindowText;
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    r.right -= 3;
    canvas->Font()->SetColor(text);
    canvas->Brush()->SetStyle(bsClear);
    // The cells before 0001-01-01 in January of year 1 stay blank.
    if (d > 0)
        canvas->Canvas()->DrawText(std::to_string(d), r, cxFlagsToDTFlags(cxtfRight | cxtfVCenter | cxtfSingleLine));
    // The rectangle is computed again because r has been shrunk by now, and the whole cell must be
    // excluded.
    canvas->ExcludeClipRect(CellRect(row, col));
}

void TcxCustomCalendar::PaintCells()
{
    const TDateTime today = Today();
    TDateTime date = GetRealFirstDate();
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 7; ++col, date += 1)
            if (date >= EncodeDate(1, 1, 1) && date <= EncodeDate(9999, 12, 31))
                PaintCell(row, col, date, today);
}

void TcxCustomCalendar::PaintRest()
{
    TcxCanvas* canvas = Canvas();
    if (kind_ == ckDate && GetShowButtonsRegion())
        canvas->ExcludeClipRect(RECT{sideWidth_, ClientHeight() - buttonsRegionHeight_, DateRegionWidth() - sideWidth_,
                                     ClientHeight()});
    if (kind_ == ckDateTime) {
        RECT b{0, Height() - buttonsRegionHeight_, Width(), Height()};
        Fill(canvas, RECT{b.left, b.top, b.right, b.top + 1}, clBtnText);
        ++b.top;
        if (!flat_) {
            canvas->DrawEdge(b, false, false);
            InflateRect(&b, -1, -1);
        }
        Fill(canvas, b, Color());
        canvas->ExcludeClipRect(RECT{0, Height() - buttonsRegionHeight_, Width(), Height()});
    }
    // Runs after the other parts have been excluded, so the fill reaches just the areas nobody has
    // drawn.
    Fill(canvas, ClientRect(), Color());
    if (kind_ == ckDateTime) {
        // The dividing line between the grid and the clock lies on the background, so it has to be
        // drawn after the fill.
        const int x = daysRect_.right + colWidth_ / 2;
        Fill(canvas, RECT{x, daysRect_.top, x + 1, timeEdit_->Top() + timeEdit_->Height()}, clBtnShadow);
    }
}

void TcxCustomCalendar::Paint()
{
    if (colWidth_ <= 0)
        return;
    Canvas()->SetFont(Font());
    // The parts below keep shrinking the clip region. The guard restores the saved state on
    // leaving, even through an exception, so that the next use of the canvas is not clipped.
    const int saved = SaveDC(Canvas()->Handle());
    quelvo::sys::ScopeGuard restore([this, saved] { RestoreDC(Canvas()->Handle(), saved); });
    if (kind_ == ckDateTime)
        PaintDateTimeHeader();
    PaintArrows();
    PaintHeaderTexts();
    PaintDaysOfWeek();
    PaintCells();
    PaintRest();
}
