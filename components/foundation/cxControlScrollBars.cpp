// The control's own scroll bars: what a descendant asks for, which bars end
// up visible, and where bars and grip go.
#include <algorithm>

#include "components/foundation/cxControls.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// Descendants normally settle in two or three rounds; one whose answers
// never settle must not hang the program.
constexpr int kMaxCalculationRounds = 8;

// A bar kept on screen but disabled has nothing to scroll, so it does not count here; nor does one
// that must stay shown.
bool HidesWhenIdle(const TcxScrollBarData& d) { return d.Visible && d.Enabled && d.AllowHide; }

// The page, widened by the other bar, covers the whole range.
bool FitsWith(const TcxScrollBarData& d, int extra)
{
    // Min and Max both belong to the range, hence the + 1. With Min 0, Max 99, PageSize 83 and
    // extra 17 the sum is 100 against 100 positions: it fits. The sums are 64-bit so that extreme
    // values cannot overflow.
    return static_cast<long long>(d.PageSize) + extra >= static_cast<long long>(d.Max) - d.Min + 1;
}

// Shows a bar that flipped since the outermost update, disabled.
void KeepShownDisabled(TcxControlScrollBar* bar, bool initiallyVisible)
{
    // Compares what is on screen now with the state recorded by the outermost update. Disabling
    // comes first, so the bar does not appear enabled for a moment.
    if (bar->Visible() == initiallyVisible) return;
    bar->SetEnabled(false);
    bar->SetVisible(true);
}

}  // namespace

// ---- TcxControlScrollBar ------------------------------------------------------------

TClass TcxControlScrollBar::StaticClass()
{
    return DefineClass<TcxControlScrollBar, TcxScrollBar>("TcxControlScrollBar");
}

void TcxControlScrollBar::Construct(TComponent* owner)
{
    TcxScrollBar::Construct(owner);
    SetColor(clBtnFace);
    controlStyle_.Exclude(csFramed);
    controlStyle_.Include(csNoDesignVisible);
    SetTabStop(false);
    SetVisible(false);
    // The bar's look follows that of the control owning it, which must therefore have its look and
    // feel before it creates its bars.
    if (auto* control = As<TcxControl>(owner)) LookAndFeel()->SetMasterLookAndFeel(control->LookAndFeel());
}

void TcxControlScrollBar::WndProc(TMessage& m)
{
    if (m.Msg == WM_LBUTTONDOWN) {
        // Moving the focus runs handlers that may free the bar, so the press is passed on only if
        // the bar still exists.
        auto alive = AliveToken();
        FocusParent();
        if (!*alive) return;
    }
    TcxScrollBar::WndProc(m);
}

void TcxControlScrollBar::Dispatch(TMessage& m)
{
    // The bar works in a form designer too.
    if (m.Msg == CM_DESIGNHITTEST) {
        m.Result = 1;
        return;
    }
    TcxScrollBar::Dispatch(m);
}

// A click on a bar focuses the control it belongs to, as a click on the content would. A library
// control decides for itself through FocusWhenChildIsClicked; other parents just need to be
// focusable.
void TcxControlScrollBar::FocusParent()
{
    TWinControl* parent = Parent();
    if (!parent) return;
    if (auto* control = As<TcxControl>(parent)) {
        if (control->FocusWhenChildIsClicked(this)) control->SetFocus();
    } else if (parent->CanFocus()) {
        parent->SetFocus();
    }
}

// Carries the pending data over to the real bar. A bar about to be hidden keeps its former range
// and position, and Enabled is set before Visible so that the bar shows up in its final state.
void TcxControlScrollBar::ApplyData()
{
    if (data_.Visible) {
        SetScrollParams(data_.Min, data_.Max, data_.Position, data_.PageSize, true);
        SetSmallChange(data_.SmallChange);
        SetLargeChange(data_.LargeChange);
    }
    SetEnabled(data_.Enabled);
    SetVisible(data_.Visible);
}

// ---- TcxControl: the bars ------------------------------------------------------------

bool TcxControl::HScrollBarVisible() const
{
    // While the parameters are being calculated, the pending data answers instead of the real bar.
    // GetClientBounds thus already reflects the bars of the current round, although nothing on
    // screen has changed yet.
    if (!hScrollBar_) return false;
    return calculatingScrollBarsParams_ ? hScrollBar_->Data().Visible : hScrollBar_->Visible();
}

bool TcxControl::VScrollBarVisible() const
{
    if (!vScrollBar_) return false;
    return calculatingScrollBarsParams_ ? vScrollBar_->Data().Visible : vScrollBar_->Visible();
}

bool TcxControl::IsInternalControl(TControl* control)
{
    return control && (control == hScrollBar_ || control == vScrollBar_ || control == sizeGrip_);
}

// Bars and grip are created without a parent; they get one here, which CreateWnd calls once the
// control's window exists.
void TcxControl::InitControl()
{
    if (hScrollBar_) hScrollBar_->SetParent(this);
    if (vScrollBar_) vScrollBar_->SetParent(this);
    if (sizeGrip_) sizeGrip_->SetParent(this);
}

void TcxControl::ScrollEvent(TObject* sender, TScrollCode scrollCode, int& scrollPos)
{
    if (auto* bar = As<TcxScrollBar>(sender)) Scroll(bar->Kind(), scrollCode, scrollPos);
}

// Turns a direction into one line step, as if an arrow of the bar had been clicked; dirLeft gives
// sbHorizontal with scLineUp. Scroll gets a local copy of the position, so what it writes there
// does not reach the bar from here.
void TcxControl::ScrollContent(TcxDirection direction)
{
    if (direction == dirNone || !NeedsScrollBars()) return;
    const TScrollBarKind kind = direction == dirUp || direction == dirDown ? sbVertical : sbHorizontal;
    const TScrollCode code = direction == dirLeft || direction == dirUp ? scLineUp : scLineDown;
    TcxControlScrollBar* bar = kind == sbHorizontal ? hScrollBar_ : vScrollBar_;
    int position = bar ? bar->Position() : 0;
    Scroll(kind, code, position);
}

// Changes the pending data alone; the bar on screen follows in ApplyData. The work starts from the
// current data, so a bar that is hidden or disabled here keeps its last range.
void TcxControl::SetScrollBarInfo(TScrollBarKind kind, int min, int max, int step, int page, int pos, bool allowShow,
                                  bool allowHide)
{
    TcxControlScrollBar* bar = kind == sbHorizontal ? hScrollBar_ : vScrollBar_;
    if (!bar) return;
    TcxScrollBarData d = bar->Data();
    const TScrollStyle own = kind == sbHorizontal ? ssHorizontal : ssVertical;
    d.AllowShow = allowShow && (scrollBars_ == own || scrollBars_ == ssBoth);
    d.AllowHide = allowHide;
    // With min 0 and max 99 there are 100 positions, so a page of 100 leaves nothing to scroll
    // while a page of 99 still does.
    const bool nothingToScroll =
        max < min || static_cast<long long>(page) >= static_cast<long long>(max) - min + 1 || pos < min;
    if (!d.AllowShow) {
        d.Visible = false;
    } else if (nothingToScroll) {
        // Without allow-hide the bar stays, disabled.
        if (!allowHide) d.Enabled = false;
        d.Visible = !allowHide;
    } else {
        d.Min = min;
        d.Max = max;
        d.SmallChange = static_cast<std::int16_t>(step);
        d.PageSize = page;
        d.LargeChange = page;
        d.Position = pos;
        d.Enabled = d.Visible = true;
    }
    bar->Data() = d;
}

// GetClientBounds already leaves out the visible bars, so the bar starts exactly at its bottom
// edge. In a borderless 200 x 100 control with two 17-pixel bars the client part is 183 x 83, and
// this bar takes 0, 83, 183, 100.
RECT TcxControl::GetHScrollBarBounds()
{
    RECT r = GetClientBounds();
    r.top = r.bottom;
    r.bottom = r.top + (hScrollBar_ ? hScrollBar_->Height() : 0);
    return r;
}

RECT TcxControl::GetVScrollBarBounds()
{
    RECT r = GetClientBounds();
    r.left = r.right;
    r.right = r.left + (vScrollBar_ ? vScrollBar_->Width() : 0);
    return r;
}

// The corner is read from where the bars stand, not calculated from the client bounds, so
// SetInternalControlsBounds has to place both bars first.
RECT TcxControl::GetSizeGripBounds()
{
    if (!hScrollBar_ || !vScrollBar_) return RECT{};
    return RECT{vScrollBar_->Left(), hScrollBar_->Top(), vScrollBar_->Left() + vScrollBar_->Width(),
                hScrollBar_->Top() + hScrollBar_->Height()};
}

void TcxControl::SetInternalControlsBounds()
{
    if (HScrollBarVisible()) hScrollBar_->SetBoundsRect(GetHScrollBarBounds());
    if (VScrollBarVisible()) vScrollBar_->SetBoundsRect(GetVScrollBarBounds());
    if (sizeGrip_ && sizeGrip_->Visible()) sizeGrip_->SetBoundsRect(GetSizeGripBounds());
}

// ---- TcxControl: settling the bars -----------------------------------------------------

// A visible bar can make the other one necessary; an update that would
// flip the bars back to what they were when it started leaves them shown
// and disabled instead of oscillating.
void TcxControl::UpdateScrollBars()
{
    if (!NeedsScrollBars() || !hScrollBar_ || !vScrollBar_) return;
    // Nested means that another update of this control is still running further up the stack. Only
    // the outermost one records the visibility against which a flip back is recognised.
    const bool nested = updatingScrollBars_;
    if (!nested) {
        initialHScrollBarVisible_ = hScrollBar_->Visible();
        initialVScrollBarVisible_ = vScrollBar_->Visible();
    }
    updatingScrollBars_ = true;
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard leave([&] {
        if (!*alive) return;
        // The outermost update ends the frozen state. A nested one writes true back, so the update
        // around it still counts as running.
        if (!nested) initialScrollBarsParams_ = false;
        updatingScrollBars_ = nested;
    });
    const bool hWas = hScrollBar_->Visible();
    const bool vWas = vScrollBar_->Visible();
    // Set once a flip back was found; updates nested deeper then skip the calculation and keep the
    // bars as they are.
    if (!initialScrollBarsParams_) {
        CalculateScrollBarsParams();
        if (!*alive) return;
        ApplyScrollBarsData(nested);
    }
    // A changed bar means a changed client area. BoundsChanged runs before the guard above is
    // left, so an update it leads to counts as nested.
    if (hScrollBar_->Visible() != hWas || vScrollBar_->Visible() != vWas) return BoundsChanged();
    LayOutScrollBars();
}

void TcxControl::CalculateScrollBarsParams()
{
    // A descendant's InitScrollBarsParameters may lead back here; the calculation already running
    // then goes on alone.
    if (calculatingScrollBarsParams_) return;
    calculatingScrollBarsParams_ = true;
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard done([&] {
        if (*alive) calculatingScrollBarsParams_ = false;
    });
    TcxScrollBarData& h = hScrollBar_->Data();
    TcxScrollBarData& v = vScrollBar_->Data();
    // Both bars start hidden, and rounds follow until one changes nothing. For example, round one
    // shows the vertical bar, round two finds the narrower area needs the horizontal one too, and
    // round three confirms both.
    h.Visible = v.Visible = false;
    for (int round = 0; round < kMaxCalculationRounds; ++round) {
        const bool hBefore = h.Visible;
        const bool vBefore = v.Visible;
        InitScrollBarsParameters();
        if (!*alive) return;
        if (h.Visible == hBefore && v.Visible == vBefore) break;
    }
    AdjustPixelScrollBars();
}

// Pixel-scrolled content that would fit once the other bar is gone needs
// neither bar.
void TcxControl::AdjustPixelScrollBars()
{
    // Copies, because the first SetScrollBarInfo below rewrites the live data while the second
    // still needs the old values.
    const TcxScrollBarData h = hScrollBar_->Data();
    const TcxScrollBarData v = vScrollBar_->Data();
    if (!HidesWhenIdle(h) || !HidesWhenIdle(v)) return;
    if (!IsPixelScrollBar(sbHorizontal) || !IsPixelScrollBar(sbVertical)) return;
    const int hExtra = vScrollBar_->Width();
    const int vExtra = hScrollBar_->Height();
    if (!FitsWith(h, hExtra) || !FitsWith(v, vExtra)) return;
    // The widened page covers the range, so SetScrollBarInfo hides the bar. Content of 100 x 100
    // with pages of 83 and bars of 17 gives 83 + 17 = 100 both ways, and both bars go.
    SetScrollBarInfo(sbHorizontal, h.Min, h.Max, h.SmallChange, h.PageSize + hExtra, h.Position, h.AllowShow,
                     h.AllowHide);
    SetScrollBarInfo(sbVertical, v.Min, v.Max, v.SmallChange, v.PageSize + vExtra, v.Position, v.AllowShow,
                     v.AllowHide);
}

void TcxControl::ApplyScrollBarsData(bool nested)
{
    const bool hPending = hScrollBar_->Data().Visible;
    const bool vPending = vScrollBar_->Data().Visible;
    // If the outer update showed a bar that was hidden at first and this one wants it hidden
    // again, applying that would go on forever. The flag stops further calculation, and the bars
    // that flipped stay shown.
    if (nested && hPending == initialHScrollBarVisible_ && vPending == initialVScrollBarVisible_) {
        initialScrollBarsParams_ = true;
        KeepShownDisabled(hScrollBar_, initialHScrollBarVisible_);
        KeepShownDisabled(vScrollBar_, initialVScrollBarVisible_);
        return;
    }
    hScrollBar_->ApplyData();
    vScrollBar_->ApplyData();
}

void TcxControl::LayOutScrollBars()
{
    sizeGrip_->SetVisible(hScrollBar_->Visible() && vScrollBar_->Visible());
    SetInternalControlsBounds();
    // Raising a child window repaints it: bars already on top in this order
    // stay as they are rather than being repainted at every layout.
    if (ScrollBarsOnTop()) return;
    // The last one raised ends up on top, so the grip lies above the vertical bar and that one
    // above the horizontal bar, the order ScrollBarsOnTop looks for.
    hScrollBar_->BringToFront();
    vScrollBar_->BringToFront();
    sizeGrip_->BringToFront();
}

// The horizontal bar, the vertical bar and the size grip, in this order,
// are the topmost controls and windows of their parent.
bool TcxControl::ScrollBarsOnTop() const
{
    TWinControl* const bars[] = {hScrollBar_, vScrollBar_, sizeGrip_};
    TWinControl* parent = hScrollBar_->Parent();
    const int count = parent ? parent->ControlCount() : 0;
    if (count < 3 || !parent->HandleAllocated()) return false;
    HWND above = nullptr;
    // Runs from the topmost down. Controls lists the topmost last: with 5 controls the grip must
    // be at index 4, the vertical bar at 3 and the horizontal one at 2. The windows are compared
    // along with the list, since the two orders can differ.
    for (int i = 2; i >= 0; --i) {
        TWinControl* bar = bars[i];
        if (bar->Parent() != parent || parent->Controls(count - 3 + i) != bar || bar->Align() != alNone ||
            !bar->HandleAllocated())
            return false;
        const HWND expected = above ? GetWindow(above, GW_HWNDNEXT) : GetTopWindow(parent->Handle());
        if (expected != bar->Handle()) return false;
        above = bar->Handle();
    }
    return true;
}

void TcxControl::CMNCSizeChanged(TMessage& m)
{
    m.Result = 0;
    if (!NeedsScrollBars() || !hScrollBar_ || !vScrollBar_) return;
    const int height = GetSystemMetrics(SM_CYHSCROLL);
    const int width = GetSystemMetrics(SM_CXVSCROLL);
    // The message is posted after each WM_NCCALCSIZE, mostly with unchanged sizes; without this
    // test every one of them would cause a new layout.
    if (hScrollBar_->Height() == height && vScrollBar_->Width() == width) return;
    hScrollBar_->SetHeight(height);
    vScrollBar_->SetWidth(width);
    BoundsChanged();
}
