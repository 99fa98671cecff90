/*
 * Runs a control that draws its own border, shadow and background around an optional inner
 * control. RefreshContainer is the centre: it derives state, style, border and rectangles into
 * viewInfo_, then resizes and recolours the inner control, sets the window region, and
 * invalidates. Paint later draws from viewInfo_ without recalculating. Mouse, focus, size, colour,
 * font and style changes reach the refresh, mainly through ShortRefreshContainer, which does
 * nothing until a window handle exists. User handlers can free the container in mid-call, so
 * several methods take an AliveToken before calling out and test it before touching members.
 * cxContainerInitialize and cxContainerFinalize are counted and must be paired.
 */
#include "components/foundation/cxContainer.h"

#include <algorithm>

#include "components/foundation/cxContainerPopup.h"
#include "components/foundation/dxOffice11.h"
#include "platform/graphics/uxtheme.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/libraries.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

// Null until cxContainerInitialize resolves it, and null again after the last cxContainerFinalize.
// GetScrollBarInfo tests it and reports failure when it is null, which makes
// AdjustScrollBarPosition hide the mirror bar.
TcxGetScrollBarInfoProc GetScrollBarInfoProc = nullptr;

namespace {

// Indexed directly by the border style's numeric value, with no range check, so the entries must
// keep the order of that enum and grow with it.
constexpr int kBorderWidths[] = {0, 1, 2, 2, 2, 1, 1};
// Indexed by the look-and-feel kind in the same unchecked way.
constexpr int kKindBorderWidths[] = {2, 2, 1, 1};
// STATE_SYSTEM_INVISIBLE and STATE_SYSTEM_OFFSCREEN.
constexpr DWORD kHiddenScrollBarStates = 0x18000;
constexpr UINT kScrollInfoMask = 0x17;

// Start-up state of the unit: starts counts nested initializations, and screenCanvas is owned here
// from the first initialization to the last finalization.
struct Unit {
    int starts = 0;
    TcxScreenCanvas* screenCanvas = nullptr;
};

// A function-local static is built on first use, so the state is ready even for a caller that runs
// during static initialization.
Unit& U()
{
    static Unit unit;
    return unit;
}

// Compares coordinates, not areas: two empty rectangles at different places count as different.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Right and bottom are exclusive, so zero width or height is empty, and so is an inverted
// rectangle such as {5, 0, 3, 10}.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Moves inward by width every side that IS in borders.
RECT DeflateByBorders(RECT r, int width, TcxBorders borders)
{
    // The counterpart of InflateRectByBorders, which moves the sides missing from the set. With
    // width 1 and only bLeft and bTop set, {0, 0, 10, 10} becomes {1, 1, 10, 10}.
    if (borders.Contains(bLeft)) r.left += width;
    if (borders.Contains(bTop)) r.top += width;
    if (borders.Contains(bRight)) r.right -= width;
    if (borders.Contains(bBottom)) r.bottom -= width;
    return r;
}

// Returns a region the caller owns. With a shadow it is the union of rect and the same rect moved
// right and down by the shadow width, which leaves the top right and bottom left corners of the
// enclosing box cut out.
HRGN ShadowRegion(const RECT& rect, bool shadow)
{
    HRGN region = CreateRectRgnIndirect(&rect);
    if (!shadow) return region;
    RECT moved = rect;
    OffsetRect(&moved, cxContainerShadowWidth, cxContainerShadowWidth);
    HRGN second = CreateRectRgnIndirect(&moved);
    // The destination may also be a source, so the union replaces the first region; the second is
    // then only a temporary and has to be deleted.
    CombineRgn(region, region, second, RGN_OR);
    DeleteObject(second);
    return region;
}

// The fallback covers both a type without an open theme and a theme that does not define the
// property.
TColor ThemeColor(TdxThemedObjectType type, int part, int state, int property, TColor fallback)
{
    HTHEME theme = OpenTheme(type);
    COLORREF color = 0;
    if (!theme || dxUxTheme::GetThemeColor(theme, part, state, property, &color) != S_OK) return fallback;
    return static_cast<TColor>(color);
}

}  // namespace

int GetContainerBorderWidth(TcxContainerBorderStyle borderStyle) { return kBorderWidths[borderStyle]; }

int GetContainerBorderWidth(TcxLookAndFeelKind kind) { return kKindBorderWidths[kind]; }

// A button other than left or right maps to the middle one.
TcxMouseButton ButtonTocxButton(TMouseButton button)
{
    switch (button) {
    case mbLeft: return cxmbLeft;
    case mbRight: return cxmbRight;
    default: return cxmbMiddle;
    }
}

// Null before the first initialization and after the last finalization.
TcxScreenCanvas* ScreenCanvas() { return U().screenCanvas; }

// ---- view info ---------------------------------------------------------------------------

TClass TcxContainerViewInfo::StaticClass() { return DefineClass<TcxContainerViewInfo, TObject>("TcxContainerViewInfo"); }

// Copies the client rectangle alone; the remaining fields keep their values, and a null source
// changes nothing.
void TcxContainerViewInfo::Assign(TcxContainerViewInfo* source)
{
    if (source) ClientRect = source->ClientRect;
}

// Each call allocates a new region and keeps no pointer to it, so the caller has to take it over.
// The argument is ignored here.
TcxRegion* TcxContainerViewInfo::GetUpdateRegion(TcxContainerViewInfo*) { return new TcxRegion(); }

// The three rectangles move together because each is derived from the one before; moving a single
// one would shift the border against its content.
void TcxContainerViewInfo::Offset(int dx, int dy)
{
    OffsetRect(&BorderRect, dx, dy);
    OffsetRect(&Bounds, dx, dy);
    OffsetRect(&ClientRect, dx, dy);
}

// BorderRect is the area inside the border, so the frame is rebuilt by growing it by the border
// width. A side without an edge is grown too, which pushes its line out of sight: for a 100 by 20
// control with width 1, no shadow and no right edge, BorderRect {1, 1, 100, 19} becomes {0, 0,
// 101, 20}, and the right line falls at x = 100, off the control.
void TcxContainerViewInfo::InternalPaint(TcxCanvas* canvas)
{
    if (NativeStyle) return PaintNative(canvas);
    const int w = BorderWidth;
    RECT r = BorderRect;
    r.left -= w;
    r.top -= w;
    if (Edges.Contains(bRight)) r.right += w;
    if (Edges.Contains(bBottom)) r.bottom += w;
    if (Shadow) DrawContainerShadow(canvas, r);
    // These sides grow only after the shadow is drawn, so that the shadow sits against the visible
    // box. DrawContainerShadow has also excluded the shadow strips from clipping, so the extra
    // lines cannot paint over them.
    if (!Edges.Contains(bRight)) r.right += w;
    if (!Edges.Contains(bBottom)) r.bottom += w;
    DrawBorder(canvas, r);
    canvas->SetBrushColor(backgroundColor_);
    canvas->FillRect(BorderRect);
}

// cbsUltraFlat and cbsOffice11 need no case, since CalculateBorderStyle turns them into cbsSingle
// when the container paints itself. The flat and 3D styles draw two rings of one pixel; the second
// is moved in only on sides that have an edge, because the first takes no room on the others.
void TcxContainerViewInfo::DrawBorder(TcxCanvas* canvas, RECT r)
{
    switch (BorderStyle) {
    case cbsSingle:
    case cbsThick: return canvas->FrameRect(r, BorderColor, BorderWidth);
    case cbsFlat:
        canvas->DrawEdge(r, true, true, Edges);
        return canvas->FrameRect(DeflateByBorders(r, 1, Edges), clBtnFace, 1, Edges);
    case cbs3D:
        canvas->DrawEdge(r, true, true, Edges);
        return canvas->DrawComplexFrame(DeflateByBorders(r, 1, Edges), cl3DDkShadow, cl3DLight, Edges);
    default: return;
    }
}

// The theme's content rectangle in the background colour, the ring around
// it in the combo box's border colour.
void TcxContainerViewInfo::PaintNative(TcxCanvas* canvas)
{
    canvas->SetBrushColor(backgroundColor_);
    if (BorderStyle == cbsNone) return canvas->FillRect(Bounds);
    // Without a theme the content stays equal to Bounds, and the comparison below then skips the
    // ring.
    RECT content = Bounds;
    if (HTHEME theme = OpenTheme(ThemedObjectType))
        dxUxTheme::GetThemeBackgroundContentRect(theme, canvas->Handle(), NativePart, NativeState, &Bounds, &content);
    canvas->FillRect(content);
    if (IsEmpty(Bounds) || SameRect(Bounds, content)) return;
    canvas->SetBrushColor(ThemeColor(totComboBox, 1, 1, TMT_BORDERCOLOR, clBtnShadow));
    if (IsEmpty(content)) return canvas->FillRect(Bounds);
    // Top and bottom strips take the full width and the side strips only the height between, so
    // nothing is painted twice. For Bounds {0, 0, 100, 20} and content {1, 1, 99, 19} they are {0,
    // 0, 100, 1}, {0, 19, 100, 20}, {0, 1, 1, 19} and {99, 1, 100, 19}.
    canvas->FillRect(RECT{Bounds.left, Bounds.top, Bounds.right, content.top});
    canvas->FillRect(RECT{Bounds.left, content.bottom, Bounds.right, Bounds.bottom});
    canvas->FillRect(RECT{Bounds.left, content.top, content.left, content.bottom});
    canvas->FillRect(RECT{content.right, content.top, Bounds.right, content.bottom});
}

// ---- mouse tracking helper -----------------------------------------------------------------

TClass TcxContainerMouseTrackingHelper::StaticClass()
{
    return DefineClass<TcxContainerMouseTrackingHelper, TObject>("TcxContainerMouseTrackingHelper");
}

// Tracking is ended before the container is told, and the container then runs its ordinary leave
// handling through EndMouseTracking.
void TcxContainerMouseTrackingHelper::MouseLeave()
{
    ::EndMouseTracking(this);
    if (container_) container_->EndMouseTracking();
}

// ---- construction -------------------------------------------------------------------------

TClass TcxContainer::StaticClass()
{
    return DefineClass<TcxContainer, TcxControl>("TcxContainer", [](ClassBuilder<TcxContainer>& b) {
        b.Property("TabStop", &TcxContainer::TabStop, &TcxContainer::SetTabStop).Default(true);
    });
}

// Creates the parts in order of need: the styles before the view info, as GetActiveStyle falls
// back on Style() while viewInfo_ is null. The class getters are called here, so a descendant's
// overrides decide which style and view info classes are built.
void TcxContainer::Construct(TComponent* owner)
{
    TcxControl::Construct(owner);
    constructing_ = true;
    // While the flag is set, style changes, child alignment and resizes skip their work, so the
    // colour set below cannot start a refresh. The guard clears it even when a step throws.
    quelvo::sys::ScopeGuard constructed([this] { constructing_ = false; });
    trackingHelper_.reset(CreateObject<TcxContainerMouseTrackingHelper>(this));
    styles_.reset(CreateInstance<TcxContainerStyles>(GetStylesClass(), static_cast<TPersistent*>(this), GetStyleClass(),
                                                     GetStyleExClass()));
    styles_->SetOnChanged(TNotifyEvent::Bind(this, &TcxContainer::ContainerStyleChanged));
    activeStyleState_ = {csNormal};
    activeStyle_ = Style();
    viewInfo_.reset(CreateInstance<TcxContainerViewInfo>(GetViewInfoClass()));
    LookAndFeel()->SetMasterLookAndFeel(Style()->GetLookAndFeel());
    SetControlStyle(ControlStyle() + TControlStyle{csCaptureMouse, csSetCaption});
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

// Tracking has to stop while trackingHelper_ still exists, because the tracker is given its bare
// pointer. Destroy repeats both steps.
void TcxContainer::BeforeDestruction()
{
    if (trackingHelper_) ::EndMouseTracking(trackingHelper_.get());
    destroying_ = true;
    TcxControl::BeforeDestruction();
}

void TcxContainer::Destroy()
{
    destroying_ = true;
    if (trackingHelper_) ::EndMouseTracking(trackingHelper_.get());
    viewInfo_.reset();
    // The event is disconnected first, so that styles changing while they are torn down cannot
    // call back into the container. activeStyle_ is not an owning pointer and is cleared with
    // them.
    if (styles_) styles_->SetOnChanged({});
    styles_.reset();
    activeStyle_ = nullptr;
    trackingHelper_.reset();
    TcxControl::Destroy();
}

void TcxContainer::Loaded()
{
    TcxControl::Loaded();
    // The style's font was read as the form holds it; one it holds none of
    // follows the control's.
    if (styles_ && !Style()->RawAssigned(csvFont)) FollowFontInStyle();
    // ContainerStyleChanged ignores changes made during loading, so this one call brings view,
    // colour and font in line with the loaded style.
    ContainerStyleChanged(Style());
}

TcxContainerStyleClass TcxContainer::GetStyleClass() const { return TcxContainerStyle::StaticClass(); }
TcxContainerStyleClass TcxContainer::GetStyleExClass() const { return TcxContainerStyleEx::StaticClass(); }
TcxContainerStylesClass TcxContainer::GetStylesClass() const { return TcxContainerStyles::StaticClass(); }
TcxContainerViewInfoClass TcxContainer::GetViewInfoClass() const { return TcxContainerViewInfo::StaticClass(); }

// Locks nest: two locks need two unlocks. A surplus unlock is ignored, so the count cannot go
// below zero.
void TcxContainer::LockAlignControls(bool lock)
{
    if (lock) ++alignControlsLock_;
    else if (alignControlsLock_ > 0) --alignControlsLock_;
}

// Counted in the same way; DoContextPopup suppresses the menu while the count is above zero.
void TcxContainer::LockPopupMenu(bool lock)
{
    if (lock) ++popupMenuLock_;
    else if (popupMenuLock_ > 0) --popupMenuLock_;
}

TWinControl* TcxContainer::GetActiveControl() { return innerControl_ ? innerControl_ : this; }

// ---- active style and view calculation ----------------------------------------------------------

TcxCustomContainerStyle* TcxContainer::GetActiveStyle()
{
    // The chosen style is cached together with the state it was chosen for and looked up again
    // only when viewInfo_->ContainerState differs. Code that needs the style of a new state must
    // therefore store that state first, as CalculateState does.
    if (!viewInfo_) return Style();
    if (!(viewInfo_->ContainerState == activeStyleState_) || !activeStyle_) {
        activeStyle_ = InternalGetActiveStyle();
        activeStyleState_ = viewInfo_->ContainerState;
    }
    return activeStyle_;
}

// Fixed priority: disabled, then active, then hot. A focused control under the mouse has csActive
// and csHotTrack together and gets the focused style.
TcxCustomContainerStyle* TcxContainer::InternalGetActiveStyle()
{
    const TcxContainerState state = viewInfo_->ContainerState;
    if (state.Contains(csDisabled)) return StyleDisabled();
    if (state.Contains(csActive)) return StyleFocused();
    if (state.Contains(csHotTrack)) return StyleHot();
    return Style();
}

// Asks the base style, not the active one, so a change of state cannot switch native painting on
// or off.
bool TcxContainer::IsNativeStyle()
{
    return AreVisualStylesMustBeUsed(Style()->GetLookAndFeel()->NativeStyle(), GetBackgroundThemedObjectType());
}

// Fills viewInfo_ in order of dependency: native flag, state with border style, theme part and
// state, rectangles, then colours. CalculateBorderStyle reads the native flag, and the rectangles
// need the border width, so these steps cannot be swapped freely.
void TcxContainer::CalculateViewInfo(POINT p, bool mouseTracking)
{
    TcxContainerViewInfo& vi = *viewInfo_;
    vi.NativeStyle = IsNativeStyle();
    const int oldWidth = GetContainerBorderWidth(vi.BorderStyle);
    vi.ContainerState = CalculateState(p, mouseTracking);
    // The first hot test used the previous border. With a transparent border, width 2 insets the
    // visible bounds by 0 and width 1 by 1, so a point on the outermost pixel may pass the first
    // test and fail with the narrower border; a second pass settles it.
    if (!vi.NativeStyle && GetContainerBorderWidth(vi.BorderStyle) < oldWidth)
        vi.ContainerState = CalculateState(p, mouseTracking);
    if (vi.NativeStyle) {
        vi.ThemedObjectType = GetBackgroundThemedObjectType();
        vi.NativePart = GetBackgroundNativePart();
        vi.NativeState = GetBackgroundNativeState();
    }
    // Bounds is the whole control in its own coordinates; subtracting the border and shadow
    // margins gives BorderRect, which is also the area given to the inner control.
    vi.Bounds = RECT{0, 0, Width(), Height()};
    vi.BorderRect = vi.Bounds;
    ExtendRect(vi.BorderRect, GetBorderExtent());
    vi.ClientRect = vi.BorderRect;
    vi.BorderWidth = GetContainerBorderWidth(vi.BorderStyle);
    // Edges and Shadow are stored after the hot test, so GetVisibleBounds, when called from
    // CalculateState, still sees those of the previous calculation.
    vi.Edges = GetActiveStyle()->Edges();
    vi.Shadow = HasShadow();
    CalculateBorderColor();
    CalculateBackgroundColor();
}

// The state, and from the active style of that state the hot state and
// the border style; the visible bounds of the hot test see the new border.
TcxContainerState TcxContainer::CalculateState(POINT p, bool mouseTracking)
{
    // Disabled and design-time states stand alone; csHotTrack is only ever added to normal or
    // active.
    TcxContainerState state;
    if (!Enabled()) state = {csDisabled};
    else if (IsDesigning()) state = {csNormal};
    else {
        state = Focused() ? TcxContainerState{csActive} : TcxContainerState{csNormal};
        const RECT visible = GetVisibleBounds();
        if (mouseTracking && PtInRect(&visible, p)) state.Include(csHotTrack);
    }
    // Stored before GetActiveStyle is called, because that cache compares against this field;
    // otherwise the hot state and border would come from the old state's style.
    viewInfo_->ContainerState = state;
    TcxCustomContainerStyle* style = GetActiveStyle();
    if (!style->HotTrack()) viewInfo_->HotState = chsNoHotTrack;
    else if (state.Contains(csActive) || state.Contains(csHotTrack)) viewInfo_->HotState = chsSelected;
    else viewInfo_->HotState = chsNormal;
    CalculateBorderStyle();
    return state;
}

// Native painting takes the border from the base style, so it stays the same in each state. The
// two styles replaced by cbsSingle differ from it in colour, which CalculateBorderColor works out.
void TcxContainer::CalculateBorderStyle()
{
    TcxContainerViewInfo& vi = *viewInfo_;
    TcxContainerBorderStyle style = vi.NativeStyle ? Style()->BorderStyle() : GetActiveStyle()->BorderStyle();
    if (!vi.NativeStyle && (style == cbsUltraFlat || style == cbsOffice11)) style = cbsSingle;
    vi.BorderStyle = style;
    vi.BorderWidth = GetContainerBorderWidth(style);
}

void TcxContainer::CalculateBorderColor()
{
    TcxContainerViewInfo& vi = *viewInfo_;
    TcxCustomContainerStyle* style = GetActiveStyle();
    // Read from the style and not from viewInfo_, where cbsUltraFlat and cbsOffice11 have already
    // been replaced by cbsSingle.
    const TcxContainerBorderStyle borderStyle = style->BorderStyle();
    if (borderStyle != cbsUltraFlat && borderStyle != cbsOffice11) {
        vi.BorderColor = style->BorderColor();
        return;
    }
    // An enabled control in the designer is shown as selected, although its state there is only
    // csNormal.
    const bool selected = vi.ContainerState.Contains(csActive) ||
                          (vi.ContainerState.Contains(csHotTrack) && style->HotTrack()) || (IsDesigning() && Enabled());
    if (!selected) vi.BorderColor = clBtnShadow;
    else vi.BorderColor = borderStyle == cbsOffice11 ? dxOffice11SelectedBorderColor : clHighlight;
}

void TcxContainer::CalculateBackgroundColor()
{
    TcxContainerViewInfo& vi = *viewInfo_;
    // The theme supplies the colour only for a disabled native control; in the other cases the
    // active style decides.
    if (!vi.NativeStyle || Enabled()) return vi.SetBackgroundColor(GetActiveStyle()->GetColor());
    vi.SetBackgroundColor(ThemeColor(vi.ThemedObjectType, vi.NativePart, vi.NativeState, TMT_FILLCOLOR, clBtnFace));
}

// The order of the tests is the priority: a focused control under the mouse gives 5, not 2. The
// state must be calculated before the call, since the hot test reads ContainerState.
int TcxContainer::GetBackgroundNativeState()
{
    if (!Enabled()) return 4;
    if (Focused()) return 5;
    if (viewInfo_->ContainerState.Contains(csHotTrack)) return 2;
    return 1;
}

bool TcxContainer::HasShadow() { return GetActiveStyle()->Shadow() && !IsNativeStyle(); }

// ---- geometry -----------------------------------------------------------------------------------------

RECT TcxContainer::GetBorderExtent()
{
    // The result holds four margins for ExtendRect, not a rectangle. A transparent border is
    // tested first and takes the default extent even without a visible border, so the content
    // keeps its place when the border width changes with the state.
    TcxCustomContainerStyle* style = GetActiveStyle();
    const TcxContainerViewInfo& vi = *viewInfo_;
    RECT r{0, 0, 0, 0};
    if (style->TransparentBorder()) r = cxContainerDefaultBorderExtent;
    else if (!style->HasBorder() || (vi.NativeStyle && Style()->BorderStyle() == cbsNone)) r = RECT{0, 0, 0, 0};
    else if (vi.NativeStyle) r = cxContainerDefaultBorderExtent;
    else {
        const int w = GetContainerBorderWidth(vi.BorderStyle);
        const TcxBorders edges = style->Edges();
        r = RECT{edges.Contains(bLeft) ? w : 0, edges.Contains(bTop) ? w : 0, edges.Contains(bRight) ? w : 0,
                 edges.Contains(bBottom) ? w : 0};
    }
    // The shadow lies inside the control, so it takes its room from the right and bottom margins.
    if (HasShadow()) {
        r.right += cxContainerShadowWidth;
        r.bottom += cxContainerShadowWidth;
    }
    return r;
}

// The part of the control that counts for hot tracking: the whole when in place, otherwise without
// the shadow and the unpainted rim of a transparent border.
RECT TcxContainer::GetVisibleBounds()
{
    RECT r{0, 0, Width(), Height()};
    if (IsInplace()) return r;
    const TcxContainerViewInfo& vi = *viewInfo_;
    if (vi.Shadow) {
        r.right -= cxContainerShadowWidth;
        r.bottom -= cxContainerShadowWidth;
    }
    TcxCustomContainerStyle* style = Style();
    if (!style->HasBorder()) {
        if (style->TransparentBorder()) InflateRect(&r, -2, -2);
    } else if (!vi.NativeStyle) {
        if (style->TransparentBorder()) {
            // Together the two calls account for 2 pixels on each side. With width 1, a side with
            // an edge moves in by 1; a side without one moves in by 1 and then by the width 1
            // again, making 2.
            InflateRect(&r, vi.BorderWidth - 2, vi.BorderWidth - 2);
            r = InflateRectByBorders(r, vi.BorderWidth, vi.Edges);
        }
    } else if (style->BorderStyle() == cbsNone && style->TransparentBorder()) {
        InflateRect(&r, -2, -2);
    }
    return r;
}

// Goes in to the content and back out by the border width, which drops the shadow and the
// transparent rim, then pulls back the sides without an edge. For 100 by 20, width 1, no right
// edge and no shadow: {1, 1, 100, 19}, then {0, 0, 101, 20}, then {0, 0, 100, 20}.
RECT TcxContainer::GetShadowBounds()
{
    RECT r = viewInfo_->Bounds;
    ExtendRect(r, GetBorderExtent());
    const int w = GetContainerBorderWidth(viewInfo_->GetContainerBorderStyle());
    InflateRect(&r, w, w);
    return InflateRectByBorders(r, w, GetActiveStyle()->Edges());
}

// The base is asked while viewInfo_ does not exist, which is the case early in Construct and after
// Destroy has freed it.
RECT TcxContainer::GetClientBounds() { return viewInfo_ ? viewInfo_->ClientRect : TcxControl::GetClientBounds(); }

void TcxContainer::AdjustClientRect(RECT& rect)
{
    if (!GetIsDestroying() && viewInfo_) rect = viewInfo_->ClientRect;
}

void TcxContainer::SetShadowRegion()
{
    if (!HandleAllocated()) return;
    const TcxContainerViewInfo& vi = *viewInfo_;
    // A native container with a border asks for no region of its own, which also removes one left
    // from an earlier style.
    SetWindowShadowRegion(Handle(), GetShadowBounds(), vi.NativeStyle && vi.BorderStyle != cbsNone, std::nullopt, vi.Shadow);
}

// ---- refresh ------------------------------------------------------------------------------------------

bool TcxContainer::RefreshContainer(POINT p, TcxMouseButton, TShiftState shift, bool)
{
    // Resizing the inner control can lead back here, and resizingInnerControl_ ends that
    // recursion. The calculation has to come first, since the later steps read its rectangles,
    // colours and shadow.
    if (resizingInnerControl_ || GetIsDestroying() || !viewInfo_) return true;
    // The mouse position counts for hot tracking only while no mouse button or shift key is held,
    // and only if the style active before this refresh uses it.
    CalculateViewInfo(p, shift.Empty() && GetActiveStyle()->HotTrack());
    SetSize();
    AdjustInnerControl();
    SetShadowRegion();
    InvalidateAfterRefresh();
    // A hot container must learn that the mouse has left, or it would go on showing the hot style.
    if (viewInfo_->ContainerState.Contains(csHotTrack)) BeginMouseTracking(this, GetVisibleBounds(), trackingHelper_.get());
    return true;
}

void TcxContainer::InvalidateAfterRefresh()
{
    if (!HandleAllocated()) return;
    const RECT whole = GetControlRect(this);
    // The inner control fills BorderRect, so only the frame around it needs repainting.
    if (innerControl_) InternalInvalidate(Handle(), whole, viewInfo_->BorderRect, false);
    else ::InvalidateRect(Handle(), &whole, FALSE);
}

void TcxContainer::ShortRefreshContainer(bool isMouseEvent)
{
    // Without a window there is nothing to invalidate or shape; CreateHandle runs the refresh once
    // there is one.
    if (!HandleAllocated() || GetIsDestroying()) return;
    RefreshContainer(ScreenToClient(InternalGetCursorPos()), cxmbNone, InternalGetShiftState(), isMouseEvent);
}

// ---- inner control ------------------------------------------------------------------------------------

void TcxContainer::SetSize()
{
    // Leaving early on equal bounds keeps a refresh that changes nothing from raising another
    // resize.
    if (!innerControl_ || SameRect(innerControl_->BoundsRect(), viewInfo_->ClientRect)) return;
    resizingInnerControl_ = true;
    // The inner control's resize may reach a handler that frees the container.
    const auto alive = AliveToken();
    // alive has to be declared before the guard: locals are destroyed in reverse order, and the
    // guard reads the token on the way out, when the container may be gone.
    quelvo::sys::ScopeGuard resized([this, &alive] {
        if (*alive) resizingInnerControl_ = false;
    });
    innerControl_->SetBoundsRect(viewInfo_->ClientRect);
}

void TcxContainer::AdjustInnerControl()
{
    if (!innerControl_) return;
    innerControl_->SetColor(viewInfo_->BackgroundColor());
    innerControl_->SetFont(GetActiveStyle()->GetVisibleFont());
}

void TcxContainer::AlignControls(TControl* control, RECT& rect)
{
    // A container that does not accept controls leaves a child where it is and clips it to rect
    // with a window region instead of aligning it.
    if (ControlStyle().Contains(csAcceptsControls)) return TcxControl::AlignControls(control, rect);
    if (IsAlignControlsLocked() || (control && IsInternalControl(control))) return;
    if (!control) return TcxControl::AlignControls(control, rect);
    auto* child = As<TWinControl>(control);
    if (!child || !child->HandleAllocated() || constructing_) return;
    std::optional<RECT> region;
    GetChildControlBounds(rect, child, region);
    if (!IsChildControlRegionChanged(child, region)) return;
    SetWindowRegion(child, region);
    SaveChildControlRegion(child, region);
}

// The visible part of the child, in the child's own coordinates; an empty optional means no
// clipping. With bounds {2, 2, 98, 18} and a child at {10, 5, 110, 25}, the right side becomes 100
// - 12 = 88 and the bottom 20 - 7 = 13, giving {0, 0, 88, 13}.
void TcxContainer::GetChildControlBounds(const RECT& bounds, TControl* child, std::optional<RECT>& region)
{
    region.reset();
    if (!child) return;
    RECT r{0, 0, child->Width(), child->Height()};
    const RECT k = child->BoundsRect();
    if (k.left < bounds.left) r.left = bounds.left - k.left;
    if (k.top < bounds.top) r.top = bounds.top - k.top;
    if (bounds.right < k.right) r.right += bounds.right - k.right;
    if (bounds.bottom < k.bottom) r.bottom += bounds.bottom - k.bottom;
    if (!SameRect(r, RECT{0, 0, child->Width(), child->Height()})) region = r;
}

// Only the inner control's last region is remembered, so for other children this reports a change
// each time and the region is set anew.
bool TcxContainer::IsChildControlRegionChanged(TControl* child, const std::optional<RECT>& region)
{
    if (child != innerControl_) return true;
    if (savedChildControlRegion_.has_value() != region.has_value()) return true;
    return region && !SameRect(*region, *savedChildControlRegion_);
}

void TcxContainer::SaveChildControlRegion(TControl* child, const std::optional<RECT>& region)
{
    if (child == innerControl_) savedChildControlRegion_ = region;
}

// ---- painting --------------------------------------------------------------------------------------------

void TcxContainer::Paint()
{
    if (!Canvas()->RectVisible(viewInfo_->Bounds)) return;
    // A painted copy does not get the clipping of the window's region, so the same shape is
    // applied to the canvas.
    if (ControlState().Contains(csPaintCopy)) SetVisibleBoundsClipRect();
    viewInfo_->Paint(Canvas());
}

void TcxContainer::SetVisibleBoundsClipRect()
{
    const TcxContainerViewInfo& vi = *viewInfo_;
    if (vi.NativeStyle && vi.BorderStyle != cbsNone) return;
    Canvas()->SetClipRegion(new TcxRegion(ShadowRegion(GetShadowBounds(), vi.Shadow)), roIntersect);
}

void TcxContainer::CreateHandle()
{
    TcxControl::CreateHandle();
    ShortRefreshContainer(false);
}

void TcxContainer::CreateParams(TCreateParams& params)
{
    TcxControl::CreateParams(params);
    // Without these class styles Windows does not invalidate the whole window on each size change;
    // the refresh after a resize invalidates what is needed.
    params.WindowClass.style &= ~(CS_VREDRAW | CS_HREDRAW);
}

// ---- styles, colour and font ---------------------------------------------------------------

// The refresh, the new colour and the new font may reach handlers (a
// resize as the editor sizes itself anew) that free the container.
void TcxContainer::ContainerStyleChanged(TObject*)
{
    // Pushes the style's colour and font into the control. This is one half of a two-way link;
    // ColorChanged and FontChanged carry outside changes back to the style.
    if (constructing_ || IsLoading() || !styles_) return;
    const auto alive = AliveToken();
    ShortRefreshContainer(false);
    if (!*alive) return;
    const TColor styleColor = Style()->GetStyleColor();
    if (styleColor != Color()) {
        if (ParentColor()) SetParentColor(false);
        SetEchoColor(styleColor);
        if (!*alive) return;
    }
    SetEchoFont(Style()->Font());
}

// While echo_ is set, ColorChanged knows that the value came from the style and does not write it
// back; without the flag the two would keep calling each other.
void TcxContainer::SetEchoColor(TColor value)
{
    echo_ = true;
    const auto alive = AliveToken();
    quelvo::sys::ScopeGuard done([this, &alive] {
        if (*alive) echo_ = false;
    });
    SetColor(value);
}

void TcxContainer::SetEchoFont(TFont* value)
{
    if (!value) return;
    echo_ = true;
    const auto alive = AliveToken();
    quelvo::sys::ScopeGuard done([this, &alive] {
        if (*alive) echo_ = false;
    });
    SetFont(value);
}

void TcxContainer::ColorChanged()
{
    // A colour set from outside goes to the style, whose change event then leads to
    // ContainerStyleChanged and the refresh.
    if (!echo_ && styles_) return Style()->SetColor(Color());
    TcxControl::ColorChanged();
    ShortRefreshContainer(false);
}

// The font follows the container without becoming a stored style value.
// The style's change may reach a handler that frees the container.
void TcxContainer::FollowFontInStyle()
{
    // Noted before SetFont, so that the assigned flag can be put back to what it was.
    const bool assigned = Style()->RawAssigned(csvFont);
    const auto alive = AliveToken();
    Style()->SetFont(Font());
    if (*alive && !assigned) Style()->ExcludeAssigned(csvFont);
}

void TcxContainer::FontChanged()
{
    // While loading, the style keeps its own font until Loaded: a style font
    // equal to the control's would otherwise read as no change, stay
    // unassigned, and give way to the style controller's.
    const auto alive = AliveToken();
    if (!echo_ && styles_ && !IsLoading()) FollowFontInStyle();
    if (!*alive) return;
    // The style's echo finds the same font and changes nothing, so the
    // control's own handling runs here for changes from outside too. Its
    // handlers may free the container.
    TcxControl::FontChanged();
    if (!*alive || !viewInfo_) return;
    SetSize();
    SetScrollBarsParameters(false);
    ShortRefreshContainer(false);
}

// Taking the parent's colour or font tells the container of its new value,
// whose handlers may free it.
void TcxContainer::CMParentColorChanged(TMessage& m)
{
    // Has to be read before the dispatch: taking the parent's colour runs ColorChanged, which
    // stores it in the style and would hide that none had been assigned.
    const bool wasAssigned = Style()->RawAssigned(csvColor);
    const auto alive = AliveToken();
    TcxControl::Dispatch(m);
    if (!*alive) return;
    // Once the flag is dropped the style may resolve to another colour, which the line below then
    // pushes back into the control.
    if (!wasAssigned || ParentColor()) Style()->ExcludeAssigned(csvColor);
    if (Style()->GetColor() != Color()) ContainerStyleChanged(Style());
}

void TcxContainer::CMParentFontChanged(TMessage& m)
{
    const bool wasAssigned = Style()->RawAssigned(csvFont);
    const auto alive = AliveToken();
    TcxControl::Dispatch(m);
    if (!*alive) return;
    if (!ParentFont()) Style()->UpdateFont();
    if (!wasAssigned) Style()->ExcludeAssigned(csvFont);
}

void TcxContainer::EnabledChanged()
{
    TcxControl::EnabledChanged();
    if (NeedsScrollBars()) {
        for (TScrollBarKind kind : {sbHorizontal, sbVertical})
            if (TcxScrollBar* bar = GetMirrorScrollBar(kind)) bar->SetEnabled(Enabled());
    }
    ShortRefreshContainer(false);
}

void TcxContainer::CursorChanged()
{
    TcxControl::CursorChanged();
    if (innerControl_) innerControl_->SetCursor(Cursor());
}

void TcxContainer::FocusChanged()
{
    // The focus-change handlers may free the container.
    const auto alive = AliveToken();
    TcxControl::FocusChanged();
    if (*alive) ShortRefreshContainer(false);
}

// The resize handler may free the container.
void TcxContainer::Resize()
{
    const auto alive = AliveToken();
    TcxControl::Resize();
    if (*alive && !constructing_) ShortRefreshContainer(false);
}

// ---- drag ------------------------------------------------------------------------------------------------

TDragImageList* TcxContainer::GetDragImages()
{
    return innerControl_ ? innerControl_->GetDragImages() : TcxControl::GetDragImages();
}

// The inner control covers the client area, where a drag would begin, so it gets the same drag
// settings and cancellation as the container.
void TcxContainer::SetDragMode(TDragMode value)
{
    TcxControl::SetDragMode(value);
    if (innerControl_) innerControl_->SetDragMode(value);
}

void TcxContainer::SetDragKind(TDragKind value)
{
    TcxControl::SetDragKind(value);
    if (innerControl_) innerControl_->SetDragKind(value);
}

void TcxContainer::DragCanceled()
{
    TcxControl::DragCanceled();
    if (innerControl_) innerControl_->DragCanceled();
}

// ---- messages --------------------------------------------------------------------------------------------

bool TcxContainer::IsKeyMessage(UINT msg) const
{
    return msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == CN_KEYDOWN || msg == CN_KEYUP || msg == CN_CHAR;
}

void TcxContainer::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SETFOCUS:
        // A hidden container drops the message, so neither its enter handling nor the move to the
        // inner control runs.
        if (!Visible()) return;
        return WMSetFocus(m);
    case WM_KILLFOCUS: return WMKillFocus(m);
    default:
        // Keys that reach the container's own window are sent on to the inner control, and its
        // answer becomes the result. Without an inner window the base handles them.
        if (IsKeyMessage(m.Msg) && InnerControlHasWindow()) {
            m.Result = SendMessageA(innerControl_->Handle(), m.Msg, m.WParam, m.LParam);
            return;
        }
        return TcxControl::WndProc(m);
    }
}

void TcxContainer::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    // The border is painted within the client area by Paint, so there is no non-client part to
    // draw.
    case WM_NCPAINT: m.Result = 0; return;
    case WM_SETCURSOR: return WMSetCursor(m);
    case WM_WINDOWPOSCHANGED: return WMWindowPosChanged(m);
    case WM_WINDOWPOSCHANGING: return WMWindowPosChanging(m);
    case CM_CTL3DCHANGED:
    case CM_SYSCOLORCHANGE:
        TcxControl::Dispatch(m);
        return ShortRefreshContainer(false);
    case CM_PARENTCOLORCHANGED: return CMParentColorChanged(m);
    case CM_PARENTFONTCHANGED: return CMParentFontChanged(m);
    default: return TcxControl::Dispatch(m);
    }
}

// The focus coming back from the inner control is swallowed: neither side
// runs its enter handling for a move inside the container.
void TcxContainer::WMSetFocus(TMessage& m)
{
    if (GetIsDestroying() || !HandleAllocated() || !InnerControlHasWindow()) return TcxControl::WndProc(m);
    if (reinterpret_cast<HWND>(m.WParam) == innerControl_->Handle()) {
        m.Result = 0;
        return;
    }
    // The enter and focus-change handlers may free the container.
    const auto alive = AliveToken();
    TcxControl::WndProc(m);
    // Tested again because the handlers just run may have started destruction or removed the inner
    // window. Moving the focus on sends the container a WM_KILLFOCUS that names the inner control,
    // which WMKillFocus swallows.
    if (*alive && !GetIsDestroying() && InnerControlHasWindow() && innerControl_->CanFocus())
        innerControl_->SetFocus();
}

// WParam names the window that receives the focus; when that is the inner control, the focus stays
// inside the container and no exit handling may run.
void TcxContainer::WMKillFocus(TMessage& m)
{
    if (InnerControlHasWindow() && reinterpret_cast<HWND>(m.WParam) == innerControl_->Handle()) {
        m.Result = 0;
        return;
    }
    TcxControl::WndProc(m);
}

void TcxContainer::WMSetCursor(TMessage& m)
{
    const bool ownClient = innerControl_ && HandleAllocated() && reinterpret_cast<HWND>(m.WParam) == Handle() &&
                           LOWORD(m.LParam) == HTCLIENT;
    if (ownClient) {
        const POINT p = ScreenToClient(InternalGetCursorPos());
        // The border belongs to the window's client area, so it would get the control's own
        // cursor; outside ClientRect the arrow is set instead. Result 1 tells Windows that the
        // cursor has been dealt with.
        if (!PtInRect(&viewInfo_->ClientRect, p)) {
            ::SetCursor(Screen->Cursors(crArrow));
            m.Result = 1;
            return;
        }
    }
    TcxControl::Dispatch(m);
}

void TcxContainer::WMWindowPosChanged(TMessage& m)
{
    TcxControl::Dispatch(m);
    if (!GetIsDestroying() && IsRefreshOnWindowPosChangedNeeded()) ShortRefreshContainer(false);
}

void TcxContainer::WMWindowPosChanging(TMessage& m)
{
    if (GetIsDestroying()) {
        m.Result = 0;
        return;
    }
    TcxControl::Dispatch(m);
    // If the container's own window holds the focus when it is moved or shown, the focus goes to
    // the inner control through the form, which then records it as the active control.
    if (!HandleAllocated() || GetFocus() != Handle() || !InnerControlHasWindow() || !innerControl_->CanFocus()) return;
    if (TCustomForm* form = GetParentForm(this)) form->FocusControl(innerControl_);
}

// ---- focus and keys ------------------------------------------------------------------------------------

bool TcxContainer::Focused()
{
    // The focus counts as the container's while the inner control has it, and this is what keeps
    // csActive in the state. In the designer it never counts.
    if (IsDesigning()) return false;
    return TcxControl::Focused() || (InnerControlHasWindow() && innerControl_->Focused());
}

void TcxContainer::SetFocus()
{
    if (IsDesigning() || Focused()) return;
    // The enter and focus-change handlers may free the container.
    const auto alive = AliveToken();
    TcxControl::SetFocus();
    // GetFocus differs from Handle when WMSetFocus has already passed the focus to the inner
    // control or a handler has moved it elsewhere; neither must be undone here.
    if (!*alive || !InnerControlHasWindow() || !HandleAllocated() || GetFocus() != Handle()) return;
    SafeSelectionFocusInnerControl();
    if (TCustomForm* form = GetParentForm(this); form && innerControl_->CanFocus()) form->FocusControl(innerControl_);
}

void TcxContainer::SafeSelectionFocusInnerControl()
{
    if (InnerControlHasWindow() && innerControl_->CanFocus()) innerControl_->SetFocus();
}

bool TcxContainer::MayFocus() { return !(InnerControlHasWindow() && innerControl_->Focused()); }

bool TcxContainer::CanFocusOnClick()
{
    if (InnerControlHasWindow() && innerControl_->Focused()) return false;
    return !innerControlMouseDown_ && TcxControl::CanFocusOnClick();
}

void TcxContainer::GetTabOrderList(std::vector<TWinControl*>& list)
{
    TcxControl::GetTabOrderList(list);
    if (IsContainerClass() || !innerControl_) return;
    TCustomForm* form = GetParentForm(this);
    // HandleTab starts its search from the form's active control, so that control must be in the
    // list. With the inner control active, {a, container, inner, b} becomes {a, inner, b}, and the
    // container is not visited as a stop of its own.
    if (!form || form->ActiveControl() == this || !CanFocus() || form->ActiveControl() != innerControl_) return;
    // The inner control stands in the container's place.
    std::erase(list, innerControl_);
    std::ranges::replace(list, static_cast<TWinControl*>(this), innerControl_);
}

void TcxContainer::KeyDown(WORD& key, TShiftState shift)
{
    // The key handler may free the control.
    auto alive = AliveToken();
    TcxControl::KeyDown(key, shift);
    if (!*alive) return;
    // Tab is left alone when combined with Ctrl or Alt, when the focus is elsewhere, or when the
    // container wants tabs for itself. Setting key to 0 marks it as used.
    if (key != VK_TAB || shift.Contains(ssCtrl) || shift.Contains(ssAlt) || !Focused() || TabsNeeded()) return;
    key = 0;
    HandleTab(shift);
}

void TcxContainer::HandleTab(TShiftState shift)
{
    TCustomForm* form = GetParentForm(this);
    if (!form) return;
    // The exit and enter handlers the move raises may free the control.
    auto alive = AliveToken();
    form->SelectNext(form->ActiveControl(), !shift.Contains(ssShift), true);
    if (!*alive) return;
    // The search can end at the container's own window, for example when there is no other tab
    // stop; the focus then goes on to the inner control.
    if (HandleAllocated() && GetFocus() == Handle() && InnerControlHasWindow() && innerControl_->CanFocus())
        innerControl_->SetFocus();
}

// Claims a menu key for the caller: Result 1 reports it as handled, and true tells the caller to
// stop processing.
bool TcxContainer::InnerControlMenuHandler(TMessage& message)
{
    if (message.Msg != CN_KEYDOWN && message.Msg != CN_SYSKEYDOWN) return false;
    if (!IsMenuKey(message)) return false;
    message.Result = 1;
    return true;
}

// ---- mouse -----------------------------------------------------------------------------------------------

void TcxContainer::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseDown(button, shift, x, y);
    RefreshContainer(POINT{x, y}, ButtonTocxButton(button), shift, true);
}

void TcxContainer::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseUp(button, shift, x, y);
    RefreshContainer(POINT{x, y}, ButtonTocxButton(button), shift, true);
}

void TcxContainer::MouseMove(TShiftState shift, int x, int y)
{
    TcxControl::MouseMove(shift, x, y);
    RefreshContainer(POINT{x, y}, cxmbNone, shift, true);
    // RefreshContainer starts tracking only in the hot state. Starting it here too makes the leave
    // noticed when the style does not track the mouse.
    if (!GetIsDestroying()) BeginMouseTracking(this, GetVisibleBounds(), trackingHelper_.get());
}

void TcxContainer::MouseEnter(TControl* control)
{
    TcxControl::MouseEnter(control);
    ShortRefreshContainer(true);
    if (!GetIsDestroying()) BeginMouseTracking(this, GetVisibleBounds(), trackingHelper_.get());
}

void TcxContainer::MouseLeave(TControl* control)
{
    TcxControl::MouseLeave(control);
    ShortRefreshContainer(true);
    // Ended after the refresh, because the refresh begins tracking again when the cursor still
    // lies within the visible bounds.
    if (trackingHelper_) ::EndMouseTracking(trackingHelper_.get());
}

// Called by the tracking helper; runs the normal leave path with no control named.
void TcxContainer::EndMouseTracking()
{
    MouseLeave(nullptr);
    if (trackingHelper_) ::EndMouseTracking(trackingHelper_.get());
}

void TcxContainer::DoContextPopup(POINT mousePos, bool& handled)
{
    // A position of (-1, -1) means the menu was asked for by keyboard, so the test of the mouse
    // position is skipped. A refused menu is reported as handled, which stops the default one.
    const bool keyboard = mousePos.x == -1 && mousePos.y == -1;
    if (!IsPopupMenuLocked() && (keyboard || CanShowPopupMenu(mousePos))) return TcxControl::DoContextPopup(mousePos, handled);
    handled = true;
}

// ---- mirrored scroll bars -----------------------------------------------------------------------------------

TcxScrollBar* TcxContainer::GetMirrorScrollBar(TScrollBarKind kind)
{
    return kind == sbHorizontal ? static_cast<TcxScrollBar*>(HScrollBar()) : VScrollBar();
}

void TcxContainer::UpdateScrollBars()
{
    if (innerControl_ && UsecxScrollBars()) return SetScrollBarsParameters(false);
    TcxControl::UpdateScrollBars();
}

void TcxContainer::Scroll(TScrollBarKind kind, TScrollCode code, int& position)
{
    if (!InnerControlHasWindow()) return TcxControl::Scroll(kind, code, position);
    // Sent as the window's own bar: naming the mirror would reflect the
    // message back to it.
    HWND inner = innerControl_->Handle();
    SendMessageA(inner, kind == sbHorizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, position), 0);
    // The inner control may limit the requested position, so the one really reached is read back
    // for the mirror bar. Its message handler may also destroy the window, hence the test on the
    // saved handle.
    if (IsWindow(inner)) position = GetScrollPos(inner, kind == sbHorizontal ? SB_HORZ : SB_VERT);
}

void TcxContainer::SetScrollBarsParameters(bool isScrolling)
{
    if (!innerControl_ || !NeedsScrollBars() || GetIsDestroying() || !UsecxScrollBars()) return;
    if (TcxScrollBar* bar = GetMirrorScrollBar(sbHorizontal)) MirrorScrollBar(bar, SB_HORZ, isScrolling);
    if (TcxScrollBar* bar = GetMirrorScrollBar(sbVertical)) MirrorScrollBar(bar, SB_VERT, isScrolling);
}

// During scrolling only the position is copied. Otherwise the bar is first placed and shown or
// hidden, and range, page and position follow only if it is visible.
void TcxContainer::MirrorScrollBar(TcxScrollBar* bar, int nativeBar, bool isScrolling)
{
    if (!isScrolling) AdjustScrollBarPosition(bar);
    if (!bar->Visible() || !InnerControlHasWindow()) return;
    if (isScrolling) return bar->SetPosition(GetScrollPos(innerControl_->Handle(), nativeBar));
    SCROLLINFO info{};
    info.cbSize = sizeof(SCROLLINFO);
    info.fMask = kScrollInfoMask;
    if (!GetScrollInfo(innerControl_->Handle(), nativeBar, &info)) return;
    int page = static_cast<int>(info.nPage);
    // Keeps the page within the range: with nMax 5 and nPage 10 the bar gets a page of 5.
    if (info.nMax < page) page = info.nMax;
    bar->SetScrollParams(info.nMin, info.nMax, info.nPos, page, true);
}

void TcxContainer::AdjustScrollBarPosition(TcxScrollBar* scrollBar)
{
    // The mirror bar is laid over the inner control's native bar. It is hidden when that bar
    // cannot be queried, is itself hidden, or lies outside the container.
    SCROLLBARINFO info{};
    if (!GetScrollBarInfo(info, scrollBar->Kind()) || !IsAdjustingScrollBarPositionNeeded(info))
        return SetScrollBarVisible(scrollBar, false);
    scrollBar->SetEnabled(GetScrollBarEnabled(scrollBar, info));
    const RECT bounds = GetScrollBarBounds(info.rcScrollBar);
    scrollBar->SetBoundsRect(bounds);
    SetScrollBarVisible(scrollBar, !SameRect(bounds, cxEmptyRect));
}

bool TcxContainer::GetScrollBarInfo(SCROLLBARINFO& info, TScrollBarKind kind)
{
    if (GetIsDestroying() || !Parent() || !HandleAllocated() || !InnerControlHasWindow() || !GetScrollBarInfoProc)
        return false;
    // Windows checks the structure's size and fails the call if it is not set first.
    info.cbSize = sizeof(SCROLLBARINFO);
    return GetScrollBarInfoProc(innerControl_->Handle(), kind == sbHorizontal ? OBJID_HSCROLL : OBJID_VSCROLL, &info) != FALSE;
}

bool TcxContainer::IsAdjustingScrollBarPositionNeeded(const SCROLLBARINFO& info)
{
    // The first state entry describes the scroll bar as a whole; the others describe its parts.
    return (info.rgstate[0] & kHiddenScrollBarStates) == 0;
}

bool TcxContainer::GetScrollBarEnabled(TcxScrollBar* scrollBar, const SCROLLBARINFO& info)
{
    return scrollBar->Parent() && scrollBar->Parent()->Enabled() && (info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) == 0;
}

RECT TcxContainer::GetScrollBarBounds(const RECT& screenRect)
{
    const POINT p = ScreenToClient(POINT{screenRect.left, screenRect.top});
    const int width = screenRect.right - screenRect.left;
    const int height = screenRect.bottom - screenRect.top;
    // A bar that starts left of or above the container, or is larger than it, yields the empty
    // rectangle, which the caller takes as a reason to hide the mirror.
    if (p.x < 0 || width > Width() || p.y < 0 || height > Height()) return cxEmptyRect;
    return RECT{p.x, p.y, p.x + width, p.y + height};
}

void TcxContainer::SetScrollBarVisible(TcxScrollBar* scrollBar, bool visible)
{
    scrollBar->SetVisible(visible);
    if (!visible) return;
    scrollBar->SetCtl3D(false);
    // The inner control covers the same place, so the mirror has to be raised above it to be seen.
    scrollBar->BringToFront();
}

// ---- free functions -----------------------------------------------------------------------------------------

TcxContainer* GetcxContainer(TWinControl* control)
{
    if (auto* container = As<TcxContainer>(control)) return container;
    if (auto* inner = dynamic_cast<IcxContainerInnerControl*>(control)) return inner->GetControlContainer();
    return nullptr;
}

bool HasNativeHandle(TWinControl* control, HWND wnd) { return control && control->HandleAllocated() && control->Handle() == wnd; }

bool HasHandle(TWinControl* control, HWND wnd) { return HasNativeHandle(control, wnd); }

namespace {

// Follows the control tree as well as the window tree, since a child control's window need not be
// a child window of this one. A child without a handle is skipped together with everything below
// it.
bool IsInChildControls(TWinControl* control, HWND wnd)
{
    for (int i = 0; i < control->ControlCount(); ++i) {
        auto* child = As<TWinControl>(control->Controls(i));
        if (!child || !child->HandleAllocated()) continue;
        if (child->Handle() == wnd || IsChild(child->Handle(), wnd) || IsInChildControls(child, wnd)) return true;
    }
    return false;
}

// Popups opened from a control on this popup, and theirs.
bool IsInNestedPopups(TWinControl* popup, HWND wnd)
{
    for (int i = 0; i < TcxCustomPopupWindow::OpenPopupCount(); ++i) {
        TcxCustomPopupWindow* other = TcxCustomPopupWindow::OpenPopup(i);
        if (!other || other == popup || !other->OwnerControl()) continue;
        // Only popups whose owner control sits on this popup count. IsChildWindow calls back here
        // for each of them, so chains are followed: if A opened B and B opened C, a window in C is
        // found from A.
        if (GetParentForm(other->OwnerControl()) != popup) continue;
        if (HasNativeHandle(other, wnd) || IsChildWindow(other, wnd)) return true;
    }
    return false;
}

}  // namespace

bool IsChildWindow(TWinControl* control, HWND wnd)
{
    // The control's own window is not its child, so callers that accept it test the handle
    // separately.
    if (!control || !wnd || !control->HandleAllocated() || control->Handle() == wnd) return false;
    if (IsChild(control->Handle(), wnd) || IsInChildControls(control, wnd)) return true;
    return As<TcxCustomPopupWindow>(control) && IsInNestedPopups(control, wnd);
}

bool CheckParentsNativeHandle(TWinControl* control, HWND wnd)
{
    TCustomForm* form = control ? GetParentForm(control) : nullptr;
    if (!form || !form->HandleAllocated()) return false;
    if (form->Handle() == wnd || IsChildWindow(form, wnd)) return true;
    if (form->Parent()) return false;
    HWND top = form->Handle();
    // A form without a parent control may still be embedded in a foreign window. The climb goes on
    // while the window is a child, up to the top-level one; if it never leaves the form, the
    // result is false.
    while ((GetWindowLongA(top, GWL_STYLE) & WS_CHILD) != 0) {
        HWND parent = GetParent(top);
        if (!parent) break;
        top = parent;
    }
    return top != form->Handle() && (top == wnd || IsChild(top, wnd));
}

// r is the box without its shadow. Both strips start one shadow width in, and the right one also
// covers the lower corner. The excluded strips start at the very edge of the box, so the two
// notches beside the shadow are kept free of later painting as well.
void DrawContainerShadow(TcxCanvas* canvas, const RECT& r)
{
    canvas->SetBrushColor(cxContainerShadowColor);
    canvas->FillRect(RECT{r.left + cxContainerShadowWidth, r.bottom, r.right, r.bottom + cxContainerShadowWidth});
    canvas->FillRect(RECT{r.right, r.top + cxContainerShadowWidth, r.right + cxContainerShadowWidth,
                          r.bottom + cxContainerShadowWidth});
    canvas->ExcludeClipRect(RECT{r.left, r.bottom, r.right, r.bottom + cxContainerShadowWidth});
    canvas->ExcludeClipRect(RECT{r.right, r.top, r.right + cxContainerShadowWidth, r.bottom + cxContainerShadowWidth});
}

// Despite the name, positive margins shrink the rectangle: {0, 0, 100, 20} with {1, 1, 3, 3}
// becomes {1, 1, 97, 17}. It is changed in place and returned for chaining.
RECT& ExtendRect(RECT& rect, const RECT& margins)
{
    rect.left += margins.left;
    rect.top += margins.top;
    rect.right -= margins.right;
    rect.bottom -= margins.bottom;
    return rect;
}

RECT GetControlRect(TControl* control) { return RECT{0, 0, control->Width(), control->Height()}; }

// A positive width moves inward the sides that are not in borders. Callers use it after
// InflateRect to take back the growth on sides without an edge.
RECT InflateRectByBorders(RECT rect, int width, TcxBorders borders)
{
    if (!borders.Contains(bLeft)) rect.left += width;
    if (!borders.Contains(bTop)) rect.top += width;
    if (!borders.Contains(bRight)) rect.right -= width;
    if (!borders.Contains(bBottom)) rect.bottom -= width;
    return rect;
}

bool InternalCompareString(const std::string& a, const std::string& b, bool caseSensitive)
{
    if (caseSensitive) return AnsiCompareStr(a, b) == 0;
    return AnsiUpperCase(a) == AnsiUpperCase(b);
}

POINT InternalGetCursorPos()
{
    POINT p{};
    GetCursorPos(&p);
    return p;
}

TShiftState InternalGetShiftState() { return GetShiftState(); }

void InternalInvalidate(HWND wnd, const RECT& outer, const RECT& inner, bool erase)
{
    const BOOL e = erase ? TRUE : FALSE;
    if (IsEmpty(inner)) {
        ::InvalidateRect(wnd, &outer, e);
        return;
    }
    // Left and right strips have the full height, top and bottom lie between them, so they do not
    // overlap. With outer {0, 0, 100, 20} and inner {2, 2, 98, 18} they are {0, 0, 2, 20}, {2, 0,
    // 98, 2}, {98, 0, 100, 20} and {2, 18, 98, 20}.
    const RECT strips[] = {
        {outer.left, outer.top, inner.left, outer.bottom},
        {inner.left, outer.top, inner.right, inner.top},
        {inner.right, outer.top, outer.right, outer.bottom},
        {inner.left, inner.bottom, inner.right, outer.bottom},
    };
    for (const RECT& strip : strips)
        if (!IsEmpty(strip)) ::InvalidateRect(wnd, &strip, e);
}

void InternalInvalidateRect(TWinControl* control, const RECT& rect, bool erase)
{
    if (control && control->HandleAllocated()) ::InvalidateRect(control->Handle(), &rect, erase ? TRUE : FALSE);
}

bool InternalIsWindowVisible(TWinControl* control)
{
    return control && control->HandleAllocated() && IsWindowVisible(control->Handle());
}

TShiftState MouseButtonToShift(TMouseButton button)
{
    switch (button) {
    case mbLeft: return {ssLeft};
    case mbRight: return {ssRight};
    default: return {ssMiddle};
    }
}

void SetWindowRegion(TWinControl* control, const std::optional<RECT>& rect)
{
    if (!control || !control->HandleAllocated()) return;
    // Windows owns the region once it is set, so it must not be deleted or used here afterwards.
    // Null removes the clipping.
    SetWindowRgn(control->Handle(), rect ? CreateRectRgnIndirect(&*rect) : nullptr, TRUE);
}

void SetWindowShadowRegion(HWND wnd, const RECT& rect, bool native, const std::optional<RECT>& exclude, bool shadow)
{
    HRGN region = nullptr;
    if (!native) {
        region = ShadowRegion(rect, shadow);
        if (exclude) {
            HRGN cut = CreateRectRgnIndirect(&*exclude);
            CombineRgn(region, region, cut, RGN_DIFF);
            DeleteObject(cut);
        }
    }
    // GetWindowRgn copies into an existing region, so an empty one is made to receive the result.
    HRGN current = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(wnd, current);
    const bool hasCurrent = kind != RGN_ERROR && kind != NULLREGION;
    // Setting a region makes Windows send position messages, and WMWindowPosChanged can answer
    // them with another refresh that comes back here. Skipping an equal region ends that circle.
    const bool equal = region && hasCurrent && EqualRgn(region, current);
    DeleteObject(current);
    // A region that is set passes to Windows; one that is not needed is deleted below. When none
    // is wanted but the window has one, null is passed to remove it.
    if ((region || hasCurrent) && !equal) SetWindowRgn(wnd, region, TRUE);
    else if (region) DeleteObject(region);
}

// Asking for the native style is not enough: without a theme for this type the result is false and
// the container paints itself.
bool AreVisualStylesMustBeUsed(bool nativeStyle, TdxThemedObjectType type) { return nativeStyle && OpenTheme(type) != nullptr; }

// The corner between two visible scroll bars, in the inner control's window coordinates. With that
// window at (100, 50), the corner at (283, 133) on screen and bars 17 thick, the result is {183,
// 83, 200, 100}.
RECT GetSizeGripRect(TWinControl* innerControl)
{
    TcxContainer* container = GetcxContainer(innerControl);
    if (!container || !innerControl->HandleAllocated()) return cxEmptyRect;
    TcxScrollBar* horizontal = container->GetMirrorScrollBar(sbHorizontal);
    TcxScrollBar* vertical = container->GetMirrorScrollBar(sbVertical);
    if (!horizontal || !vertical || !horizontal->Visible() || !vertical->Visible()) return cxEmptyRect;
    const POINT corner = container->ClientToScreen(POINT{vertical->Left(), horizontal->Top()});
    RECT window{};
    GetWindowRect(innerControl->Handle(), &window);
    const int left = corner.x - window.left;
    const int top = corner.y - window.top;
    return RECT{left, top, left + vertical->Width(), top + horizontal->Height()};
}

// ---- unit ------------------------------------------------------------------------------------------------------

void cxContainerInitialize()
{
    // Only the first of several calls does the work; the others just raise the count.
    if (U().starts++ > 0) return;
    cxContainerStylesInitialize();
    if (HMODULE user32 = LoadLibraryA("User32.dll")) {
        GetScrollBarInfoProc = reinterpret_cast<TcxGetScrollBarInfoProc>(GetProcAddress(user32, "GetScrollBarInfo"));
        // This drops only the reference taken just above. The process itself uses User32 and keeps
        // it loaded, so the stored address stays valid.
        FreeLibrary(user32);
    }
    U().screenCanvas = new TcxScreenCanvas();
}

void cxContainerFinalize()
{
    // A call without a matching start is ignored. After two starts the first call only lowers the
    // count to 1, and the second one releases everything, the styles last because they were set up
    // first.
    if (U().starts == 0 || --U().starts > 0) return;
    delete U().screenCanvas;
    U().screenCanvas = nullptr;
    GetScrollBarInfoProc = nullptr;
    cxContainerStylesFinalize();
}
