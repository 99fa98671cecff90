/*
 * Keeps a scroll bar's range, page and position, and turns mouse, timer and scroll messages into
 * scrolling. Range, page, position and size are worked out into rectangles for the buttons, thumb
 * and page areas, and both hit testing and painting read those rectangles, so they have to be
 * recalculated before a repaint whenever an input changes. User actions pass through
 * InternalScroll, where an OnScroll handler can still alter the position before it is stored.
 * While the thumb is dragged the flow runs backwards, from the thumb's rectangle to the position.
 * Painting goes to an off-screen bitmap that is then copied to the control.
 */
#include "components/foundation/cxScrollBar.h"

#include <algorithm>
#include <cstdint>

#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxLookAndFeelPainterImages.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/controls/ctldefs.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// How far the mouse may stray from the bar while dragging the thumb before
// it jumps back: along the bar and across it.
constexpr int kTrackingToleranceAlong = 34;
constexpr int kTrackingToleranceAcross = 136;
// Least thumb length for a bar with a page size; a native theme can only raise it.
constexpr int kMinThumbnailSize = 8;
constexpr unsigned kFirstRepeatDelay = 400;
constexpr unsigned kRepeatInterval = 60;
// The scroll-bar theme's gripper parts.
constexpr int kGripperHorizontal = 8;
constexpr int kGripperVertical = 9;

// value * numerator / denominator rounded half away from zero, for ranges of
// up to 2^32 values (min and max at the ends of int): no step may overflow.
std::int64_t Scale(std::int64_t value, std::int64_t numerator, std::int64_t denominator)
{
    // Two factors near 2^32 give a product near 2^64, too large for 64 bits, hence the 128-bit
    // step. The denominator must be positive.
    const __int128 product = static_cast<__int128>(value) * numerator;
    // Rounding is done on the magnitude so that both signs behave alike: 7/2 becomes (7 + 1) / 2 =
    // 4, and -7/2 becomes -4.
    const __int128 magnitude = ((product < 0 ? -product : product) + denominator / 2) / denominator;
    return static_cast<std::int64_t>(product < 0 ? -magnitude : magnitude);
}

// Gives the scroll code for a press on a button or page area. MouseDown handles the thumb
// separately, and OnTimer asks only for parts that repeat.
TScrollCode CodeOf(TcxScrollBarPart part)
{
    switch (part) {
    case sbpLineUp: return scLineUp;
    case sbpLineDown: return scLineDown;
    case sbpPageUp: return scPageUp;
    case sbpPageDown: return scPageDown;
    default: return scTrack;
    }
}

}  // namespace

POINT GetScrollBarSize() { return POINT{GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL)}; }

TClass TcxScrollBar::StaticClass()
{
    return DefineClass<TcxScrollBar, TCustomControl>("TcxScrollBar", [](ClassBuilder<TcxScrollBar>& b) {
        b.Property("Kind", &TcxScrollBar::Kind, &TcxScrollBar::SetKind).Default(sbHorizontal);
        b.Property("LargeChange", &TcxScrollBar::LargeChange, &TcxScrollBar::SetLargeChange).Default(1);
        b.Property("LookAndFeel", &TcxScrollBar::LookAndFeel, &TcxScrollBar::SetLookAndFeel);
        b.Property("Max", &TcxScrollBar::Max, &TcxScrollBar::SetMax).Default(100);
        b.Property("Min", &TcxScrollBar::Min, &TcxScrollBar::SetMin).Default(0);
        b.Property("PageSize", &TcxScrollBar::PageSize, &TcxScrollBar::SetPageSize);
        b.Property("Position", &TcxScrollBar::Position, &TcxScrollBar::SetPosition).Default(0);
        b.Property("SmallChange", &TcxScrollBar::SmallChange, &TcxScrollBar::SetSmallChange).Default(1);
        b.Property("UnlimitedTracking", &TcxScrollBar::UnlimitedTracking, &TcxScrollBar::SetUnlimitedTracking)
            .Default(false);
        b.EventProperty("OnChange", &TcxScrollBar::OnChange);
        b.EventProperty("OnScroll", &TcxScrollBar::OnScroll);
    });
}

void TcxScrollBar::Construct(TComponent* owner)
{
    TCustomControl::Construct(owner);
    bitmap_ = MakeObject<TBitmap>();
    // The canvas wraps the bitmap's own canvas, so the bitmap must exist first and, in Destroy, go
    // last.
    bitmapCanvas_ = std::make_unique<TcxCanvas>(bitmap_->Canvas());
    lookAndFeel_.reset(CreateObject<TcxLookAndFeel>(static_cast<TPersistent*>(this)));
    lookAndFeel_->OnChanged = TcxLookAndFeelChangedEvent::Bind(this, &TcxScrollBar::LookAndFeelChanged);
    themeNotificator_ = MakeObject<TdxThemeChangedNotificator>();
    themeNotificator_->OnThemeChanged = TdxThemeChangedEvent::Bind(this, &TcxScrollBar::ThemeChanged);
    timer_ = MakeObject<TTimer>(static_cast<TComponent*>(nullptr));
    timer_->SetEnabled(false);
    timer_->SetInterval(kFirstRepeatDelay);
    timer_->OnTimer = TNotifyEvent::Bind(this, &TcxScrollBar::OnTimer);
    // Comes after the bitmap is made, because SetBounds skips its own work while there is none.
    SetBounds(Left(), Top(), 121, GetSystemMetrics(SM_CYHSCROLL));
    controlStyle_ = {csCaptureMouse, csFramed, csOpaque};
    // Needs lookAndFeel_, which Painter dereferences. The rectangles are then calculated again, as
    // those from SetBounds did not yet know this minimum.
    CalcMinThumbnailSize();
    CalculateRects();
}

void TcxScrollBar::Destroy()
{
    // The timer and the two notifying objects hold handlers bound to this control, so they are
    // released before the drawing objects and the base part.
    timer_.reset();
    themeNotificator_.reset();
    lookAndFeel_.reset();
    bitmapCanvas_.reset();
    bitmap_.reset();
    TCustomControl::Destroy();
}

void TcxScrollBar::SetBounds(int left, int top, int width, int height)
{
    const RECT before = BoundsRect();
    TCustomControl::SetBounds(left, top, width, height);
    // A bar with no area keeps its previous bitmap and rectangles.
    if (!bitmap_ || cxRectIsEqual(before, BoundsRect()) || Width() <= 0 || Height() <= 0) return;
    bitmap_->SetSize(Width(), Height());
    CalculateRects();
}

void TcxScrollBar::SetKind(TScrollBarKind value)
{
    if (kind_ == value) return;
    kind_ = value;
    CalculateRects();
    Repaint();
}

// ---- model ----------------------------------------------------------------------------

void TcxScrollBar::SetScrollParams(int min, int max, int position, int pageSize, bool redraw)
{
    // The page may reach max, counted from 0; a range that starts below 0 is
    // counted from its min, or it could hold no page at all.
    if (max < min || pageSize > static_cast<long long>(max) - std::min(min, 0))
        throw EInvalidOperation("Scrollbar property out of range");
    // Without a window handle the values and rectangles are still updated, but nothing is painted.
    redraw = redraw && HandleAllocated();
    // Clamping before the comparison makes a request past the end no change at all: with a range
    // of 0 to 100 and the position at 100, asking for 150 returns on the next line.
    position = std::clamp(position, min, max);
    if (min == min_ && max == max_ && pageSize == pageSize_ && position == position_) return;
    min_ = min;
    max_ = max;
    pageSize_ = pageSize;
    // Only the range or page differs here, so the thumb is laid out again but Change is not
    // called.
    if (position == position_) {
        CalculateThumbnailRect();
        if (redraw) Repaint();
        return;
    }
    // A position read from a form is no scroll: the form's own Enabled stands,
    // whichever of the two it holds first.
    if (!IsLoading()) SetEnabled(true);
    // Position and thumb are both up to date before Change runs, so an OnChange handler reads the
    // new state.
    position_ = position;
    CalculateThumbnailRect();
    if (redraw) Repaint();
    Change();
}

void TcxScrollBar::Change()
{
    Changed();
    if (OnChange) OnChange(this);
}

void TcxScrollBar::Scroll(TScrollCode code, int& position)
{
    // The position is passed by reference, and whatever the handler leaves in it is what
    // InternalScroll goes on with.
    if (OnScroll) OnScroll(this, code, position);
}

void TcxScrollBar::InternalScroll(TScrollCode code)
{
    // Held in 64 bits because a step from a position near the limits of int could overflow. With
    // position 95, maximum 100 and a large change of 10, the step is 105 and is clamped to 100.
    std::int64_t step = position_;
    switch (code) {
    case scLineUp: step -= smallChange_; break;
    case scLineDown: step += smallChange_; break;
    case scPageUp: step -= largeChange_; break;
    case scPageDown: step += largeChange_; break;
    case scTop: step = min_; break;
    case scBottom: step = max_; break;
    // Codes such as scTrack, scPosition and scEndScroll move nothing themselves; they offer the
    // current position to OnScroll.
    default: break;
    }
    int position = static_cast<int>(std::clamp<std::int64_t>(step, min_, max_));
    Scroll(code, position);
    // Clamped a second time because the handler may have written a value outside the range.
    position = std::clamp(position, min_, max_);
    if (position == position_) return;
    if (code == scTrack) {
        // The thumb follows the mouse, not the position.
        position_ = position;
        Repaint();
    } else {
        SetPosition(position);
    }
}

TcxCustomLookAndFeelPainterClass TcxScrollBar::Painter() const
{
    return lookAndFeel_->GetAvailablePainter(totScrollBar);
}

TcxScrollBarPart TcxScrollBar::GetScrollBarPart(POINT p)
{
    // The buttons are tested before the thumb because they exist even when it does not. Without a
    // thumb there are no page areas, and the bare track answers sbpNone.
    if (!cxRectPtIn(ClientRect(), p)) return sbpNone;
    if (cxRectPtIn(lineUp_, p)) return sbpLineUp;
    if (cxRectPtIn(lineDown_, p)) return sbpLineDown;
    if (cxRectIsEmpty(thumb_)) return sbpNone;
    if (cxRectPtIn(thumb_, p)) return sbpThumbnail;
    if (cxRectPtIn(pageUp_, p)) return sbpPageUp;
    if (cxRectPtIn(pageDown_, p)) return sbpPageDown;
    return sbpNone;
}

// ---- geometry -------------------------------------------------------------------------

RECT TcxScrollBar::Span(int start, int end)
{
    return IsVertical() ? RECT{0, start, Width(), end} : RECT{start, 0, end, Height()};
}

void TcxScrollBar::CalcMinThumbnailSize()
{
    minThumbnailSize_ = kMinThumbnailSize;
    const auto native = cxRegisteredLookAndFeelPainter(lfsNative);
    // Only the native painter takes its minimum from the theme; other painters keep the constant.
    HTHEME theme = native && Painter() == native ? OpenTheme(totScrollBar) : nullptr;
    if (!theme) return;
    // The gripper that is painted: the vertical one on a vertical bar.
    const int part = IsVertical() ? kGripperVertical : kGripperHorizontal;
    SIZE minSize{}, trueSize{};
    if (dxUxTheme::GetThemePartSize(theme, nullptr, part, 0, TS_MIN, minSize) != S_OK) return;
    const int minLength = IsVertical() ? minSize.cy : minSize.cx;
    int length = minLength;
    // A TS_MIN length of 10 and a TS_TRUE length of 12 give max(12, 14) = 14. If the second query
    // fails, the TS_MIN length is used alone.
    if (dxUxTheme::GetThemePartSize(theme, nullptr, part, 0, TS_TRUE, trueSize) == S_OK)
        length = std::max(IsVertical() ? trueSize.cy : trueSize.cx, minLength + 4);
    minThumbnailSize_ = std::max(length, kMinThumbnailSize);
}

void TcxScrollBar::CalculateRects()
{
    const int length = IsVertical() ? Height() : Width();
    // Each button gets at most half the bar, so the two never overlap: a bar 20 long has buttons
    // of at most 10 and then no track.
    const int button = std::min(GetSystemMetrics(IsVertical() ? SM_CXVSCROLL : SM_CYHSCROLL), length / 2);
    lineUp_ = Span(0, button);
    lineDown_ = Span(length - button, length);
    CalculateThumbnailRect();
}

void TcxScrollBar::CalculateThumbnailRect()
{
    // Thumb and page areas are emptied first, so each early return below leaves a bar without
    // them.
    thumb_ = RECT{};
    CalculatePageRects();
    if (!Enabled()) return;
    const int trackStart = EndOf(lineUp_);
    const int track = StartOf(lineDown_) - trackStart;
    // The difference of two ints may not fit in an int.
    const std::int64_t range = static_cast<std::int64_t>(max_) - min_;
    const std::int64_t along = static_cast<std::int64_t>(position_) - min_;
    int thumb = 0, offset = 0;
    if (pageSize_ > 0) {
        // The thumb takes the page's share of the track. For a range of 0 to 100, a page of 10 and
        // a track of 200, that is 200 * 10 / 101, rounded to 20.
        thumb = static_cast<int>(std::min<std::int64_t>(track, Scale(track, pageSize_, range + 1)));
        if (track < minThumbnailSize_ || range == 0) return;
        thumb = std::max(thumb, minThumbnailSize_);
        // A page as large as the whole range leaves the thumb at the start.
        const std::int64_t steps = range - pageSize_ + 1;
        // Continuing that example at position 45, there are 91 steps and the offset is 180 * 45 /
        // 91, rounded to 89. Positions beyond the last step, such as 95, leave the thumb at the
        // end of the track.
        offset = steps <= 0 ? 0 : static_cast<int>(Scale(track - thumb, std::min(along, steps), steps));
    } else {
        // Without a page the thumb has the system's fixed size, and a track shorter than that
        // shows none.
        thumb = GetSystemMetrics(IsVertical() ? SM_CYVTHUMB : SM_CXHTHUMB);
        if (track < thumb) return;
        offset = track - thumb <= 0 || range == 0 ? 0 : static_cast<int>(Scale(track - thumb, along, range));
    }
    thumb_ = Span(trackStart + offset, trackStart + offset + thumb);
    CalculatePageRects();
}

void TcxScrollBar::CalculatePageRects()
{
    if (cxRectIsEmpty(thumb_)) {
        pageUp_ = pageDown_ = RECT{};
        return;
    }
    // The page areas fill the gaps between buttons and thumb. With the thumb at either end, one of
    // them has no length.
    pageUp_ = Span(EndOf(lineUp_), StartOf(thumb_));
    pageDown_ = Span(EndOf(thumb_), StartOf(lineDown_));
}

// Reverses the layout in CalculateThumbnailRect, using the same count of steps. In the example
// there, offset 89 in a free span of 180 gives 91 * 89 / 180, rounded to 45.
int TcxScrollBar::GetPositionFromThumbnail() const
{
    const int span = StartOf(lineDown_) - EndOf(lineUp_) - (EndOf(thumb_) - StartOf(thumb_));
    // A thumb that fills its track can only mean the start.
    if (span <= 0) return min_;
    std::int64_t range = static_cast<std::int64_t>(max_) - min_;
    if (pageSize_ > 0) range += 1 - pageSize_;
    return static_cast<int>(min_ + Scale(range, StartOf(thumb_) - EndOf(lineUp_), span));
}

// ---- mouse ------------------------------------------------------------------------------

void TcxScrollBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    const TcxScrollBarPart part = GetScrollBarPart(POINT{x, y});
    if (part == sbpNone) return;
    pressedPart_ = hotPart_ = part;
    if (part == sbpThumbnail) {
        // DragThumbnail measures from this starting point and corner, and returns to this position
        // when the mouse strays too far.
        savedPoint_ = POINT{x, y};
        savedPosition_ = position_;
        savedThumbCorner_ = POINT{thumb_.left, thumb_.top};
        InternalScroll(scTrack);
    } else {
        // The first step happens on the press itself; the timer then waits the longer delay before
        // repeating.
        InternalScroll(CodeOf(part));
        timer_->SetInterval(kFirstRepeatDelay);
        timer_->SetEnabled(true);
    }
    Repaint();
}

void TcxScrollBar::MouseMove(TShiftState shift, int x, int y)
{
    TCustomControl::MouseMove(shift, x, y);
    if (pressedPart_ == sbpThumbnail) {
        DragThumbnail(POINT{x, y});
        return;
    }
    const TcxScrollBarPart part = GetScrollBarPart(POINT{x, y});
    // Leaving the pressed part pauses the repeat, and coming back to it resumes it.
    if (pressedPart_ != sbpNone) timer_->SetEnabled(part == pressedPart_);
    if (part == hotPart_) return;
    hotPart_ = part;
    if (HotTracks()) Repaint();
}

void TcxScrollBar::DragThumbnail(POINT p)
{
    const bool vertical = IsVertical();
    // The wide tolerance applies across the bar: a vertical one allows 136 to the left and right
    // but 34 above and below.
    const RECT box = cxRectInflate(ClientRect(), vertical ? kTrackingToleranceAcross : kTrackingToleranceAlong,
                                   vertical ? kTrackingToleranceAlong : kTrackingToleranceAcross);
    if (!unlimitedTracking_ && !cxRectPtIn(box, p)) {
        SetPosition(savedPosition_);
        // The thumb follows the mouse by pixels and may be off its proper place even when the
        // position already equals the saved one, so it is laid out again regardless.
        CalculateThumbnailRect();
        Repaint();
        InternalScroll(scTrack);
        // The thumb stays pressed, so moving back inside the box resumes the drag from the saved
        // corner.
        return;
    }
    const int length = EndOf(thumb_) - StartOf(thumb_);
    const int delta = vertical ? p.y - savedPoint_.y : p.x - savedPoint_.x;
    const int saved = vertical ? savedThumbCorner_.y : savedThumbCorner_.x;
    // The offset is taken from the start of the drag, not from the last move, so an overshoot past
    // the track's end does not shift the thumb against the mouse. A corner saved at 50 and a mouse
    // moved from 55 to 75 give 70.
    const int start = std::clamp(saved + delta, EndOf(lineUp_), StartOf(lineDown_) - length);
    thumb_ = Span(start, start + length);
    CalculatePageRects();
    Repaint();
    const int position = GetPositionFromThumbnail();
    // Several pixels can stand for one position; moving among them repaints the thumb but raises
    // no scroll event.
    if (position == position_) return;
    // Stored first so that InternalScroll offers the new position to OnScroll; it then stores
    // another only if the handler changes it.
    position_ = position;
    InternalScroll(scTrack);
}

void TcxScrollBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseUp(button, shift, x, y);
    CancelScroll();
    // CancelScroll clears the hot part, so the part under the mouse is looked up afterwards.
    hotPart_ = GetScrollBarPart(POINT{x, y});
}

void TcxScrollBar::MouseEnter()
{
    TCustomControl::MouseEnter();
    if (HotTracks() || IsRepeatPart(pressedPart_)) Repaint();
}

void TcxScrollBar::MouseLeave()
{
    TCustomControl::MouseLeave();
    if (!HotTracks() && !IsRepeatPart(pressedPart_)) return;
    // A dragged thumb stays hot outside the bar, or PartState would stop showing it as pressed.
    if (pressedPart_ != sbpThumbnail) hotPart_ = sbpNone;
    Invalidate();
}

void TcxScrollBar::OnTimer(TObject*)
{
    // Without the mouse capture no release may arrive here, so the press is ended instead of
    // repeating on.
    if (!MouseCapture() || !IsRepeatPart(pressedPart_)) {
        CancelScroll();
        return;
    }
    timer_->SetInterval(kRepeatInterval);
    InternalScroll(CodeOf(pressedPart_));
    POINT cursor{};
    GetCursorPos(&cursor);
    // Tested after the scroll, which may have brought the thumb under the cursor; paging then
    // stops there.
    timer_->SetEnabled(GetScrollBarPart(ScreenToClient(cursor)) == pressedPart_);
}

void TcxScrollBar::CancelScroll()
{
    if (pressedPart_ == sbpNone) return;
    if (pressedPart_ == sbpThumbnail) {
        // The position is taken from where the thumb was left, then announced with scPosition.
        position_ = GetPositionFromThumbnail();
        InternalScroll(scPosition);
    }
    timer_->SetEnabled(false);
    // Cleared before scEndScroll is sent, so a nested call from that handler finds nothing pressed
    // and returns.
    pressedPart_ = hotPart_ = sbpNone;
    InternalScroll(scEndScroll);
    // Moves the thumb from the pixel where the mouse left it to the one that belongs to the
    // position.
    CalculateThumbnailRect();
    Invalidate();
}

// ---- painting ---------------------------------------------------------------------------

TcxButtonState TcxScrollBar::PartState(TcxScrollBarPart part) const
{
    if (!Enabled()) return cxbsDisabled;
    if (part == sbpThumbnail && !HotTracks()) return cxbsNormal;
    // While a part is pressed no other part lights up, and the pressed one looks pressed only
    // while it is also the hot part.
    if (pressedPart_ != sbpNone) return part == pressedPart_ && part == hotPart_ ? cxbsPressed : cxbsNormal;
    return part == hotPart_ && !ComponentState().Contains(csDesigning) ? cxbsHot : cxbsNormal;
}

void TcxScrollBar::Paint()
{
    const auto painter = Painter();
    TcxCanvas* canvas = bitmapCanvas_.get();
    const bool horizontal = !IsVertical();
    // Without a thumb the whole client area is painted as track background. This has to come
    // before the buttons, which are drawn over it.
    if (cxRectIsEmpty(thumb_)) painter->DrawScrollBarPart(canvas, horizontal, ClientRect(), sbpPageUp, cxbsNormal);
    else painter->DrawScrollBarPart(canvas, horizontal, thumb_, sbpThumbnail, PartState(sbpThumbnail));
    const std::pair<const RECT*, TcxScrollBarPart> parts[] = {
        {&lineUp_, sbpLineUp}, {&lineDown_, sbpLineDown}, {&pageUp_, sbpPageUp}, {&pageDown_, sbpPageDown}};
    for (const auto& [rect, part] : parts)
        if (!cxRectIsEmpty(*rect)) painter->DrawScrollBarPart(canvas, horizontal, *rect, part, PartState(part));
    Canvas()->Draw(0, 0, bitmap_.get());
}

// ---- environment ----------------------------------------------------------------------

void TcxScrollBar::LookAndFeelChanged(TcxLookAndFeel*, TcxLookAndFeelValues)
{
    // The minimum comes first because the thumb's length in CalculateRects depends on it.
    CalcMinThumbnailSize();
    CalculateRects();
    Invalidate();
}

void TcxScrollBar::ThemeChanged()
{
    UpdateScrollBarBitmaps();
    CalcMinThumbnailSize();
    CalculateRects();
    Invalidate();
    if (Parent()) Parent()->Realign();
}

void TcxScrollBar::EnabledChanged()
{
    TCustomControl::EnabledChanged();
    // The layout depends on Enabled, since a disabled bar has no thumb.
    CalculateRects();
    if (!Enabled()) CancelScroll();
    Invalidate();
}

void TcxScrollBar::VisibleChanged()
{
    TCustomControl::VisibleChanged();
    // A hidden bar can't count on receiving the mouse release, so a press in progress ends here.
    if (!Visible()) CancelScroll();
}

void TcxScrollBar::WMCancelMode(TMessage& message)
{
    CancelScroll();
    // The call names the base class, because a plain Dispatch would come back to this handler
    // through the switch below.
    TCustomControl::Dispatch(message);
}

// The low word of WParam carries the scroll code. The thumb position that Windows can put in the
// high word is not read.
void TcxScrollBar::CNScroll(TMessage& message) { InternalScroll(static_cast<TScrollCode>(LOWORD(message.WParam))); }

void TcxScrollBar::SysColorChanged(TMessage& message)
{
    UpdateScrollBarBitmaps();
    TCustomControl::Dispatch(message);
}

void TcxScrollBar::CNCtlColorScrollBar(TMessage& message)
{
    UpdateScrollBarBitmaps();
    DefaultHandler(message);
}

void TcxScrollBar::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_CANCELMODE: WMCancelMode(message); break;
    // Paint covers the client area from the bitmap, so erasing first would only cause flicker; a
    // nonzero result tells Windows the background is dealt with.
    case WM_ERASEBKGND: message.Result = 1; break;
    case CN_HSCROLL:
    case CN_VSCROLL: CNScroll(message); break;
    case CM_SYSCOLORCHANGE: SysColorChanged(message); break;
    case CN_CTLCOLORSCROLLBAR: CNCtlColorScrollBar(message); break;
    default: TCustomControl::Dispatch(message);
    }
}
