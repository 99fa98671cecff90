/*
 * Lays out, paints and resizes a popup window that hangs on an editor. The view info turns the
 * window's size and style flags into rectangles in window coordinates, and painting and mouse hit
 * tests then read those rectangles. The window supplies the size, asks the editor, through an
 * interface, for its bounds, preferred size and row snapping, and turns mouse drags into new
 * bounds. UpdateOwnerBounds has to run before positions or free room are worked out, and
 * GetBorderExtent before the panel height is read. The grip corner links the two classes: it is
 * chosen from the popup's position and steers which edges can be dragged.
 */
#include "components/editors/cxDropDownEdit.h"

#include <algorithm>

#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxLookAndFeelPainters.h"
#include "components/foundation/dxThemeManager.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// The shadow strip on the right and bottom is part of the window's size, so code that needs the
// visible frame takes these pixels off first.
constexpr int kShadowWidth = 3;

// Negative amounts grow the rectangle; DrawClientEdge uses that to step outwards from the client
// area.
RECT Deflate(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right - dx, r.bottom - dy}; }

int RectWidth(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }

// The right and bottom edges are exclusive, so an emptied rectangle contains no point and a
// cleared button or grip cannot be hit.
bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The size stays zero when no theme can be opened; GetSysPanelHeight takes a maximum, so there a
// zero leaves the system metric in force.
SIZE ThemedPartSize(TdxThemedObjectType type, int part, int state)
{
    SIZE size{};
    if (HTHEME theme = OpenTheme(type)) dxUxTheme::GetThemePartSize(theme, nullptr, part, state, TS_TRUE, size);
    return size;
}

// Draws the grip as for the bottom-right corner into a bitmap and copies it
// mirrored into the wanted corner.
template <class Draw>
void DrawMirrored(TcxCanvas* canvas, const RECT& r, TcxEditPopupGripCorner corner, Draw draw)
{
    const int w = RectWidth(r);
    const int h = RectHeight(r);
    if (w <= 0 || h <= 0) return;
    HDC screen = canvas->Handle();
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The old bitmap is selected back before the deletions, because GDI does not delete a bitmap
    // that is still selected into a device context. The guard also runs if draw throws.
    quelvo::sys::ScopeGuard release([&] {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    });
    RECT local{0, 0, w, h};
    // A new compatible bitmap has undefined contents, and the grip need not cover all of it.
    FillRect(dc, &local, GetSysColorBrush(COLOR_BTNFACE));
    draw(dc, local);
    // A negative extent makes StretchBlt mirror, starting from the last pixel and running
    // backwards. With r.left 10 and r.right 25 the flipped copy starts at 24 with width -15 and so
    // covers 24 down to 10.
    const bool flipX = corner == egcTopLeft || corner == egcBottomLeft;
    const bool flipY = corner == egcTopLeft || corner == egcTopRight;
    StretchBlt(screen, flipX ? r.right - 1 : r.left, flipY ? r.bottom - 1 : r.top, flipX ? -w : w, flipY ? -h : h, dc,
               0, 0, w, h, SRCCOPY);
}

// Uses the numbering of SetCloseButtonState: 2 is hot, 3 is pressed, and other values, 0 included,
// count as normal.
TcxButtonState ButtonStateOf(int state)
{
    switch (state) {
    case 2: return cxbsHot;
    case 3: return cxbsPressed;
    default: return cxbsNormal;
    }
}

}  // namespace

// Gives both the least height of the panel and the reach of the corner zones in IsSizingPlace.
int cxEditPopupSizingOffset()
{
    return std::max(GetSystemMetrics(SM_CYHSCROLL), GetSystemMetrics(SM_CYSIZE));
}

// ---- view info ----------------------------------------------------------------------------------

TClass TcxCustomEditPopupWindowViewInfo::StaticClass()
{
    return DefineClass<TcxCustomEditPopupWindowViewInfo, TcxContainerViewInfo>("TcxCustomEditPopupWindowViewInfo");
}

// SizingOffset gets a value here so that it is set before the first layout; GetBorderExtent reads
// it again later and so follows changed system metrics.
void TcxCustomEditPopupWindowViewInfo::Construct()
{
    TcxContainerViewInfo::Construct();
    SizingOffset = cxEditPopupSizingOffset();
}

bool TcxCustomEditPopupWindowViewInfo::UsesThemes() const { return AreVisualStylesMustBeUsed(NativeStyle, totWindow); }

// The table is indexed by the border style's numeric value, so its order must follow the enum. The
// widths must equal what DrawBorder takes off its rectangle: 1 for a single line, 4 for the 3D
// frame, 2 for the flat one.
int TcxCustomEditPopupWindowViewInfo::FrameWidth() const
{
    if (NativeStyle) return 1;
    static constexpr int widths[] = {0, 1, 4, 2};
    return widths[PopupBorderStyle];
}

// Indexed like the table in FrameWidth. DrawClientEdge adds its second ring only for widths above
// 1, so the two must be changed together.
int TcxCustomEditPopupWindowViewInfo::ClientEdgeWidth() const
{
    if (!ClientEdge) return 0;
    if (NativeStyle) return 2;
    static constexpr int widths[] = {0, 2, 2, 1};
    return widths[PopupBorderStyle];
}

// MinSysPanelHeight can only raise the result; zero or a negative value means no wish.
int TcxCustomEditPopupWindowViewInfo::GetSysPanelHeight()
{
    int height = cxEditPopupSizingOffset();
    if (UsesThemes()) {
        height = std::max<int>(height, ThemedPartSize(totWindow, WP_SMALLCLOSEBUTTON, CBS_NORMAL).cy);
        height = std::max<int>(height, ThemedPartSize(totScrollBar, SBP_SIZEBOX, 1).cy);
    }
    return MinSysPanelHeight > 0 ? std::max(height, MinSysPanelHeight) : height;
}

// More than a getter: it also stores SysPanelHeight and SizingOffset, which Calculate and
// GetMinSize use right after calling it. With a native frame of 1, no client edge, no shadow and a
// 17 pixel panel at the bottom, the extent is 1 on three sides and 1 + 17 + 1 = 19 at the bottom.
RECT TcxCustomEditPopupWindowViewInfo::GetBorderExtent()
{
    const int width = FrameWidth() + ClientEdgeWidth();
    RECT extent{width, width, width, width};
    if (Shadow) {
        extent.right += kShadowWidth;
        extent.bottom += kShadowWidth;
    }
    SysPanelHeight = SysPanelStyle ? GetSysPanelHeight() : 0;
    if (SysPanelStyle) {
        // The extra pixel holds the separator line that DrawPanelSeparator paints between panel
        // and client area.
        const int panel = SysPanelHeight + (NativeStyle || PopupBorderStyle == epbsSingle ? 1 : 0);
        (PanelAtBottom() ? extent.bottom : extent.top) += panel;
    }
    SizingOffset = cxEditPopupSizingOffset();
    return extent;
}

void TcxCustomEditPopupWindowViewInfo::Calculate()
{
    // Only the size of Bounds counts; the layout starts at 0,0 wherever the window stands.
    const RECT origin{0, 0, RectWidth(Bounds), RectHeight(Bounds)};
    // With a panel, the client edge surrounds the client area alone, so it is not taken off here
    // and the panel reaches to the frame. Without one, the client edge counts as border that can
    // be grabbed for resizing.
    const int inset = FrameWidth() + (SysPanelStyle ? 0 : ClientEdgeWidth());
    SizingRegionBounds = Deflate(origin, inset, inset);
    if (Shadow) {
        SizingRegionBounds.right -= kShadowWidth;
        SizingRegionBounds.bottom -= kShadowWidth;
    }
    ClientRect = origin;
    ExtendRect(ClientRect, GetBorderExtent());
    CloseButtonNativeState = SysPanelStyle && UsesThemes() ? CloseButtonState : 0;
    // Cleared first, so that switching off the panel, grip or close button leaves no old rectangle
    // to be painted or hit.
    SizeGripRect = SizeGripSizingRect = CloseButtonRect = RECT{};
    if (!SysPanelStyle) return;
    if (Sizeable) CalculateGrip(SysPanelHeight);
    if (CloseButton) CalculateCloseButton(SysPanelHeight);
}

// Cut from SizingRegionBounds with SysPanelHeight, so it is right only after Calculate has set
// both.
RECT TcxCustomEditPopupWindowViewInfo::PanelRect() const
{
    RECT panel = SizingRegionBounds;
    if (PanelAtBottom()) {
        panel.top = panel.bottom - SysPanelHeight;
    } else {
        panel.bottom = panel.top + SysPanelHeight;
    }
    return panel;
}

// Makes two squares in the grip's corner: a larger one for the mouse and one for painting, trimmed
// by 2 pixels on its inner sides. With a classic panel height of 17 and a region ending at
// 200,150, the mouse area runs from 185,135 to 200,150 and the painted grip starts at 187,137.
void TcxCustomEditPopupWindowViewInfo::CalculateGrip(int panelHeight)
{
    int size = panelHeight - 2;
    if (UsesThemes()) size = std::max<int>(size, ThemedPartSize(totScrollBar, SBP_SIZEBOX, 1).cy + 2);
    const RECT s = SizingRegionBounds;
    const int left = GripAtRight() ? s.right - size : s.left;
    const int top = PanelAtBottom() ? s.bottom - size : s.top;
    SizeGripSizingRect = RECT{left, top, left + size, top + size};
    SizeGripRect = SizeGripSizingRect;
    (GripAtRight() ? SizeGripRect.left : SizeGripRect.right) += GripAtRight() ? 2 : -2;
    (PanelAtBottom() ? SizeGripRect.top : SizeGripRect.bottom) += PanelAtBottom() ? 2 : -2;
}

// The button sits at the end of the panel opposite the grip. Classic style uses a square 4 pixels
// smaller than the panel, 2 pixels from the edges; a theme dictates its own size, which is then
// centred vertically.
void TcxCustomEditPopupWindowViewInfo::CalculateCloseButton(int panelHeight)
{
    const bool themed = UsesThemes();
    SIZE size{panelHeight - 4, panelHeight - 4};
    if (themed) size = ThemedPartSize(totWindow, WP_SMALLCLOSEBUTTON, CBS_NORMAL);
    const RECT panel = PanelRect();
    const int left = GripAtRight() ? panel.left + 2 : panel.right - 2 - size.cx;
    int top = PanelAtBottom() ? panel.bottom - 2 - size.cy : panel.top + 2;
    if (themed) top = panel.top + (RectHeight(panel) - size.cy) / 2;
    CloseButtonRect = RECT{left, top, left + size.cx, top + size.cy};
}

// Reports the edges a drag from this point would move: -1 for left or top, 1 for right or bottom,
// 0 for none. Both stay 0 when the result is false. For a 200 by 150 popup with a 1 pixel frame, a
// bottom-right grip and an offset of 17, the point 190,149 gives 1,1. At 100,149 the result is 0,1
// without a panel and no sizing at all with one.
bool TcxCustomEditPopupWindowViewInfo::IsSizingPlace(int x, int y, int& horz, int& vert)
{
    horz = vert = 0;
    RECT bounds{0, 0, RectWidth(Bounds), RectHeight(Bounds)};
    // The shadow strip is not part of the frame, so the mouse over it starts no resize.
    if (Shadow) {
        bounds.right -= kShadowWidth;
        bounds.bottom -= kShadowWidth;
    }
    if (!Sizeable || !Contains(bounds, x, y)) return false;
    const int gripHorz = GripAtRight() ? 1 : -1;
    const int gripVert = PanelAtBottom() ? 1 : -1;
    // Tested before the region check below, because the grip lies inside SizingRegionBounds and
    // would be turned down there.
    if (SysPanelStyle && Contains(SizeGripSizingRect, x, y)) {
        horz = gripHorz;
        vert = gripVert;
        return true;
    }
    if (Contains(SizingRegionBounds, x, y)) return false;
    if (x < bounds.left + SizingOffset) horz = -1;
    else if (x >= bounds.right - SizingOffset) horz = 1;
    if (y < bounds.top + SizingOffset) vert = -1;
    else if (y >= bounds.bottom - SizingOffset) vert = 1;
    // Only the two edges that meet at the grip's corner may move; the others face the editor or
    // hold the popup's alignment.
    if (horz != gripHorz) horz = 0;
    if (vert != gripVert) vert = 0;
    // The panel's edge starts a resize only at its corners.
    if (SysPanelStyle && vert != 0 && horz == 0) vert = 0;
    return horz != 0 || vert != 0;
}

// ---- view info painting ----

void TcxCustomEditPopupWindowViewInfo::DrawBorder(TcxCanvas* canvas, RECT& r)
{
    // Paints ring by ring and shrinks r after each, leaving it just inside the frame; the total
    // must stay equal to FrameWidth.
    if (NativeStyle || PopupBorderStyle == epbsSingle) {
        canvas->FrameRect(r, clBtnText);
    } else if (PopupBorderStyle == epbsFrame3D || PopupBorderStyle == epbsFlat) {
        canvas->DrawEdge(r, false, true);
        r = Deflate(r, 1, 1);
        canvas->DrawEdge(r, false, false);
        if (PopupBorderStyle == epbsFrame3D) {
            r = Deflate(r, 1, 1);
            canvas->FrameRect(r, ClientEdge ? clInactiveBorder : clBtnFace);
            r = Deflate(r, 1, 1);
            if (ClientEdge) canvas->FrameRect(r, clBtnFace);
            else canvas->DrawEdge(r, true, true);
        }
    } else {
        return;
    }
    r = Deflate(r, 1, 1);
}

// The line lies just outside PanelRect, on the client side, in the pixel GetBorderExtent adds for
// it.
void TcxCustomEditPopupWindowViewInfo::DrawPanelSeparator(TcxCanvas* canvas)
{
    const RECT panel = PanelRect();
    const int y = PanelAtBottom() ? panel.top - 1 : panel.bottom;
    canvas->FrameRect(RECT{panel.left, y, panel.right, y + 1}, clBtnText);
}

// Draws outwards from the client rectangle, into the space that ClientEdgeWidth reserved in the
// border extent.
void TcxCustomEditPopupWindowViewInfo::DrawClientEdge(TcxCanvas* canvas, const RECT& client)
{
    const int width = ClientEdgeWidth();
    const RECT outer = Deflate(client, -width, -width);
    canvas->DrawEdge(outer, true, true);
    if (width > 1) canvas->DrawEdge(Deflate(outer, 1, 1), true, false);
}

void TcxCustomEditPopupWindowViewInfo::DrawSizeGrip(TcxCanvas* canvas)
{
    const bool themed = UsesThemes();
    DrawMirrored(canvas, SizeGripRect, SizeGripCorner, [themed](HDC dc, RECT r) {
        if (themed) {
            if (HTHEME theme = OpenTheme(totScrollBar)) dxUxTheme::DrawThemeBackground(theme, dc, SBP_SIZEBOX, 1, r);
        } else {
            DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
        }
    });
}

void TcxCustomEditPopupWindowViewInfo::DrawCloseButton(TcxCanvas* canvas)
{
    if (UsesThemes()) {
        HTHEME theme = OpenTheme(totWindow);
        // Partly transparent theme art lets earlier pixels show through, so the button's area is
        // filled first.
        if (dxUxTheme::IsThemeBackgroundPartiallyTransparent(theme, WP_SMALLCLOSEBUTTON, CloseButtonNativeState)) {
            canvas->SetBrushColor(clBtnFace);
            canvas->FillRect(CloseButtonRect);
        }
        dxUxTheme::DrawThemeBackground(theme, canvas->Handle(), WP_SMALLCLOSEBUTTON, CloseButtonNativeState, CloseButtonRect);
        return;
    }
    const auto style = static_cast<TcxLookAndFeelStyle>(LookAndFeelKind);
    if (auto painter = cxLookAndFeelPainterOfStyle(style))
        painter->DrawFilterCloseButton(canvas, CloseButtonRect, ButtonStateOf(CloseButtonState));
}

void TcxCustomEditPopupWindowViewInfo::InternalPaint(TcxCanvas* canvas)
{
    RECT r{0, 0, RectWidth(Bounds), RectHeight(Bounds)};
    // The shadow is painted around the reduced rectangle, and the border then uses that same
    // rectangle.
    if (Shadow) {
        r.right -= kShadowWidth;
        r.bottom -= kShadowWidth;
        DrawContainerShadow(canvas, r);
    }
    DrawBorder(canvas, r);
    if (SysPanelStyle && (NativeStyle || PopupBorderStyle == epbsSingle || UsesThemes())) DrawPanelSeparator(canvas);
    if (ClientEdge) DrawClientEdge(canvas, ClientRect);
    if (SysPanelStyle && Sizeable) {
        DrawSizeGrip(canvas);
        // Grip and button are painted before the background and then cut out of the clip region,
        // so the panel fill below goes around them instead of wiping them out.
        canvas->ExcludeClipRect(SizeGripRect);
    }
    if (SysPanelStyle && CloseButton) {
        DrawCloseButton(canvas);
        canvas->ExcludeClipRect(CloseButtonRect);
    }
    canvas->SetBrushColor(clBtnFace);
    canvas->FillRect(ClientRect);
    if (SysPanelStyle) canvas->FillRect(PanelRect());
}

// ---- popup window ---------------------------------------------------------------------------------

TClass TcxCustomEditPopupWindow::StaticClass()
{
    return DefineClass<TcxCustomEditPopupWindow, TcxCustomPopupWindow>("TcxCustomEditPopupWindow");
}

void TcxCustomEditPopupWindow::Construct(TWinControl* ownerControl)
{
    TcxCustomPopupWindow::Construct(ownerControl);
    // Created through the virtual class getter, so a descendant can supply its own view info.
    // Until this line viewInfo_ is empty, which is why AdjustClientRect and Resize test it.
    viewInfo_.reset(CreateInstance<TcxCustomEditPopupWindowViewInfo>(GetViewInfoClass()));
    viewInfo_->IsEditPopup = true;
    // Preset to TRUE, so a failed query leaves resizing with live contents.
    BOOL full = TRUE;
    SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
    showContentWhileResize_ = full != FALSE;
}

void TcxCustomEditPopupWindow::Destroy()
{
    // A drag in progress ends without moving the window that goes.
    resizing_ = false;
    // Must come before viewInfo_ is released, because DrawSizeFrame reads the frame width from it.
    EraseSizeFrame();
    TcxCustomPopupWindow::Destroy();
    viewInfo_.reset();
}

TClass TcxCustomEditPopupWindow::GetViewInfoClass() const { return TcxCustomEditPopupWindowViewInfo::StaticClass(); }

// Null when there is no owner or it does not implement the interface; callers have to test the
// result.
IcxEditPopupWindowOwner* TcxCustomEditPopupWindow::GetEdit() const
{
    return dynamic_cast<IcxEditPopupWindowOwner*>(OwnerControl());
}

bool TcxCustomEditPopupWindow::AcceptsAnySize()
{
    auto* edit = GetEdit();
    return edit && edit->PopupWindowAcceptsAnySize();
}

void TcxCustomEditPopupWindow::AdjustClientRect(RECT& rect)
{
    if (viewInfo_) ExtendRect(rect, viewInfo_->GetClientExtent());
}

// Refreshes ownerScreenBounds_, on which placement, free room, shadow and drag limits are based.
// The editor gives its bounds in its parent's coordinates; only the corner is converted and the
// size is added. Bounds 10,20,110,41 in a parent at screen 300,200 become 310,220,410,241. Without
// an editor the old values stay.
void TcxCustomEditPopupWindow::UpdateOwnerBounds()
{
    auto* edit = GetEdit();
    TWinControl* owner = OwnerControl();
    if (!edit || !owner) return;
    const RECT bounds = edit->GetPopupWindowOwnerControlBounds();
    TControl* parent = owner->Parent();
    SetAnchorBounds(bounds);
    SetAnchorParent(parent);
    const POINT tl = parent ? parent->ClientToScreen(POINT{bounds.left, bounds.top}) : POINT{bounds.left, bounds.top};
    ownerScreenBounds_ = RECT{tl.x, tl.y, tl.x + RectWidth(bounds), tl.y + RectHeight(bounds)};
}

POINT TcxCustomEditPopupWindow::CalculatePosition()
{
    UpdateOwnerBounds();
    POINT position = TcxCustomPopupWindow::CalculatePosition();
    // Has to follow the base calculation, since the corner depends on which side of the editor the
    // popup landed.
    ChooseGripCorner(position);
    // A popup above the editor moves down by the shadow's width, so that its visible frame, not
    // its shadow, meets the editor. UpdateShadowRegion cuts out the resulting overlap.
    if (Shadow() && position.y < ownerScreenBounds_.top) position.y += kShadowWidth;
    return position;
}

// The grip lies away from the editor.
void TcxCustomEditPopupWindow::ChooseGripCorner(POINT position)
{
    // Touching counts as below, and equal left edges count as right, so a popup directly under its
    // editor and aligned with it gets the bottom-right grip.
    const bool below = position.y >= ownerScreenBounds_.bottom;
    const bool right = position.x >= ownerScreenBounds_.left;
    viewInfo_->SizeGripCorner =
        below ? (right ? egcBottomRight : egcBottomLeft) : (right ? egcTopRight : egcTopLeft);
}

// The smallest size that still holds the borders and, in a sizeable popup, the panel's contents.
// GetBorderExtent comes first because it sets SysPanelHeight. A 17 pixel panel with a close button
// adds 15 + 13 + 10 = 38 to the width.
SIZE TcxCustomEditPopupWindow::GetMinSize()
{
    const RECT extent = viewInfo_->GetBorderExtent();
    SIZE size{extent.left + extent.right, extent.top + extent.bottom};
    if (Sizeable() && SysPanelStyle()) {
        const int panel = viewInfo_->SysPanelHeight;
        size.cx += (panel - 2) + (CloseButton() ? panel - 4 : 0) + 10;
    }
    return size;
}

// Sizes the popup before its position is known, so the grip corner goes back to bottom-right
// instead of keeping the one from an earlier showing. A stored width or height wins over the
// editor's width and the minimum height, and automatic sizing replaces both. With borders of 2 and
// a preferred width of 120 that gives 122, which a sizeable popup with minWidth_ 150 raises to
// 150.
void TcxCustomEditPopupWindow::CalculateSize()
{
    viewInfo_->SizeGripCorner = egcBottomRight;
    UpdateOwnerBounds();
    auto* edit = GetEdit();
    const RECT extent = viewInfo_->GetBorderExtent();
    const SIZE minSize = GetMinSize();
    const SIZE preferred = edit ? edit->GetPopupWindowClientPreferredSize() : SIZE{};
    int width = popupWidth_ > 0 ? popupWidth_ : RectWidth(ownerScreenBounds_);
    int height = popupHeight_ > 0 ? popupHeight_ : std::max<int>(minHeight_, minSize.cy);
    if (popupAutoSize_) {
        width = extent.left + extent.right + preferred.cx;
        height = extent.top + extent.bottom + preferred.cy;
    }
    if (Sizeable()) {
        if (minWidth_ > 0) width = std::max(width, minWidth_);
        if (minHeight_ > 0) height = std::max(height, minHeight_);
    }
    ApplySize(width, height);
}

// A height asked for or stored beyond the room beside the editor would be cut
// at the screen's edge, through a row of a list: it takes the room instead, in
// the whole rows the list fits into it.
void TcxCustomEditPopupWindow::ApplySize(int width, int height)
{
    const SIZE minSize = GetMinSize();
    width = std::max<int>(width, minSize.cx);
    height = std::max<int>(height, minSize.cy);
    const int room = LargestRoomBesideEditor();
    auto* edit = GetEdit();
    if (height > room && AcceptsAnySize()) {
        height = room;
        if (edit && edit->IsPopupLookupDataVisual()) {
            // The editor works in client sizes, so the borders come off before the call and go
            // back on after it. With a room of 200 and vertical borders of 20 it is offered 180;
            // if it cuts that to 170 for whole rows, the height becomes 190. If it refuses, the
            // full room is used.
            const RECT extent = viewInfo_->GetBorderExtent();
            const int vertical = extent.top + extent.bottom;
            SIZE client{width - extent.left - extent.right, room - vertical};
            if (edit->CanResizePopupVisualArea(client, room - vertical))
                height = client.cy + vertical;
        }
        // The minimum wins over the room, so borders and panel keep their space even where the
        // room is very small.
        height = std::max<int>(height, minSize.cy);
    }
    SetWidth(width);
    SetHeight(height);
}

// Asked before a side is chosen, so it takes the better of both, each measured in the work area at
// that edge of the editor. The side above gains the shadow's width because CalculatePosition moves
// such a popup down by it. With a work area from 0 to 1000 and an editor from 600 to 621, a
// shadowed popup has 603 above and 379 below, so the result is 603.
int TcxCustomEditPopupWindow::LargestRoomBesideEditor() const
{
    const RECT& owner = ownerScreenBounds_;
    const RECT areaAbove = GetDesktopWorkArea(POINT{owner.left, owner.top});
    const RECT areaBelow = GetDesktopWorkArea(POINT{owner.left, owner.bottom});
    const int above = owner.top - areaAbove.top + (Shadow() ? kShadowWidth : 0);
    const int below = areaBelow.bottom - owner.bottom;
    return std::max(above, below);
}

void TcxCustomEditPopupWindow::CalculateViewInfo()
{
    viewInfo_->Bounds = RECT{0, 0, Width(), Height()};
    viewInfo_->Calculate();
    if (auto* edit = GetEdit()) viewInfo_->LookAndFeelKind = edit->GetPopupLookAndFeelKind();
}

// The layout must be fresh before the children are placed, since they are positioned in the new
// ClientRect.
void TcxCustomEditPopupWindow::RefreshPopupWindow()
{
    UpdateOwnerBounds();
    CalculateViewInfo();
    if (auto* edit = GetEdit()) edit->PositionPopupWindowChilds(viewInfo_->ClientRect);
    Invalidate();
    Update();
}

// Keeps the size and moves the window only if the position differs. CalculatePosition chooses the
// grip corner again even when nothing moves.
void TcxCustomEditPopupWindow::FollowOwner()
{
    if (!IsVisible()) return;
    const POINT p = CalculatePosition();
    if (p.x != Left() || p.y != Top()) SetBounds(p.x, p.y, Width(), Height());
}

void TcxCustomEditPopupWindow::Paint()
{
    // Laid out again on each paint, so changed style flags and the close button's state reach the
    // rectangles and the native state.
    CalculateViewInfo();
    viewInfo_->Paint(Canvas());
}

void TcxCustomEditPopupWindow::Resize()
{
    TcxCustomPopupWindow::Resize();
    if (!viewInfo_) return;
    CalculateViewInfo();
    UpdateShadowRegion();
}

void TcxCustomEditPopupWindow::SetBounds(int left, int top, int width, int height)
{
    // Compared before the base call overwrites the old position. A move alone also changes the
    // overlap with the editor, and with it the shadow region.
    const bool moved = left != Left() || top != Top();
    TcxCustomPopupWindow::SetBounds(left, top, width, height);
    if (moved) UpdateShadowRegion();
}

// Needs a window handle. Only a popup that starts above the editor gets an exclusion, converted
// from screen to window coordinates: with the window at 100 to 223 and the editor's top at 220,
// the overlap is rows 120 to 123 of the window.
void TcxCustomEditPopupWindow::UpdateShadowRegion()
{
    if (!HandleAllocated()) return;
    std::optional<RECT> exclude;
    const RECT window{Left(), Top(), Left() + Width(), Top() + Height()};
    RECT overlap{};
    if (Top() < ownerScreenBounds_.top && IntersectRect(&overlap, &window, &ownerScreenBounds_))
        exclude = RECT{overlap.left - Left(), overlap.top - Top(), overlap.right - Left(), overlap.bottom - Top()};
    SetWindowShadowRegion(Handle(), RECT{0, 0, Width(), Height()}, NativeStyle(), exclude, Shadow());
}

// Takes a proposed size and changes it to the permitted one. False tells DraggedBounds to keep the
// last bounds. A refusal by the editor's list is answered differently: the current size is written
// back and the result is true.
bool TcxCustomEditPopupWindow::CanResizePopup(int& width, int& height)
{
    if (!Sizeable() || (width == Width() && height == Height())) return false;
    const SIZE minSize = GetMinSize();
    width = std::max<int>({width, minSize.cx, minWidth_});
    height = std::max<int>({height, minSize.cy, minHeight_});
    auto* edit = GetEdit();
    if ((width == Width() && height == Height()) || !edit || !edit->IsPopupLookupDataVisual()) return true;
    const RECT extent = viewInfo_->GetBorderExtent();
    SIZE client{width - extent.left - extent.right, height - extent.top - extent.bottom};
    // The limit is the room on the popup's present side less the borders, because the editor
    // judges the client area alone.
    if (!edit->CanResizePopupVisualArea(client, RoomBesideEditor() - extent.top - extent.bottom)) {
        width = Width();
        height = Height();
        return true;
    }
    width = std::max<int>(client.cx + extent.left + extent.right, minSize.cx);
    height = std::max<int>(client.cy + extent.top + extent.bottom, minSize.cy);
    return true;
}

// Unlike LargestRoomBesideEditor this measures only the side the popup is on, which it tells from
// the panel's edge.
int TcxCustomEditPopupWindow::RoomBesideEditor() const
{
    const RECT area = GetDesktopWorkArea(POINT{ownerScreenBounds_.left, ownerScreenBounds_.top});
    if (viewInfo_->PanelAtBottom()) return area.bottom - ownerScreenBounds_.bottom;
    return ownerScreenBounds_.top - area.top;
}

// ---- keys and messages ----

void TcxCustomEditPopupWindow::DoPopupControlKey(char key)
{
    if (!IsVisible()) return;
    // The cast to unsigned keeps characters above 127 intact: 0xE9 is sent as 0xE9, where a signed
    // char would be widened to a huge value.
    if (HWND focus = GetFocus()) SendMessageA(focus, WM_CHAR, static_cast<unsigned char>(key), 0);
}

void TcxCustomEditPopupWindow::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CM_POPUPCONTROLKEY: return CMPopupControlKey(m);
    case WM_MOUSEACTIVATE: return WMMouseActivate(m);
    default: return TcxCustomPopupWindow::Dispatch(m);
    }
}

// A popup that leaves the keyboard to its editor is not activated by a
// click either: the editor would take it as leaving and close the popup.
void TcxCustomEditPopupWindow::WMMouseActivate(TMessage& m)
{
    if (CaptureFocus())
        return TcxCustomPopupWindow::Dispatch(m);
    // MA_NOACTIVATE keeps the focus where it is but does not discard the click, so the close
    // button and the grip still receive it.
    m.Result = MA_NOACTIVATE;
}

void TcxCustomEditPopupWindow::CMPopupControlKey(TMessage& m) { DoPopupControlKey(static_cast<char>(m.WParam)); }

void TcxCustomEditPopupWindow::DoClosing()
{
    // The outline is drawn on the screen itself, so it is removed before the closing goes on.
    EraseSizeFrame();
    TcxCustomPopupWindow::DoClosing();
}

void TcxCustomEditPopupWindow::DoClosed()
{
    // If a drag with an outline is still running, EndDrag gives the window the last outlined
    // bounds.
    EndDrag();
    TcxCustomPopupWindow::DoClosed();
}

// ---- mouse: the close button and resizing ----

void TcxCustomEditPopupWindow::SetCloseButtonState(int state)
{
    // Mouse moves call this constantly; leaving early on an unchanged state avoids repainting the
    // button each time.
    if (viewInfo_->CloseButtonState == state) return;
    viewInfo_->CloseButtonState = state;
    if (HandleAllocated()) InvalidateRect(Handle(), &viewInfo_->CloseButtonRect, FALSE);
}

void TcxCustomEditPopupWindow::UpdateCursor(int x, int y)
{
    int horz = 0;
    int vert = 0;
    TCursor cursor = crDefault;
    if (viewInfo_->IsSizingPlace(x, y, horz, vert)) {
        // Equal signs mean the top-left or bottom-right corner and so the NW-SE arrow; opposite
        // signs mean the other diagonal.
        if (vert == 0) cursor = crSizeWE;
        else if (horz == 0) cursor = crSizeNS;
        else cursor = horz == vert ? crSizeNWSE : crSizeNESW;
    }
    SetCursor(cursor);
}

void TcxCustomEditPopupWindow::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxCustomPopupWindow::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    int horz = 0;
    int vert = 0;
    if (CloseButton() && SysPanelStyle() && Contains(viewInfo_->CloseButtonRect, x, y)) {
        // With the capture, the release is reported even when the mouse has left the window.
        SetMouseCapture(true);
        closeButtonPressed_ = true;
        SetCloseButtonState(3);
    } else if (viewInfo_->IsSizingPlace(x, y, horz, vert)) {
        SetMouseCapture(true);
        StartDrag(x, y, horz, vert);
    }
}

void TcxCustomEditPopupWindow::MouseMove(TShiftState shift, int x, int y)
{
    TcxCustomPopupWindow::MouseMove(shift, x, y);
    // Screen coordinates are needed because dragging the left or top edge moves the window itself,
    // which shifts client coordinates under a mouse that is still.
    if (resizing_) return Drag(ClientToScreen(POINT{x, y}));
    UpdateCursor(x, y);
    if (!CloseButton() || !SysPanelStyle()) return;
    const bool inside = Contains(viewInfo_->CloseButtonRect, x, y);
    // A press that slides off the button shows it as normal but is remembered, so sliding back
    // shows it pressed again.
    if (closeButtonPressed_) SetCloseButtonState(inside ? 3 : 1);
    else SetCloseButtonState(inside ? 2 : 1);
}

void TcxCustomEditPopupWindow::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxCustomPopupWindow::MouseUp(button, shift, x, y);
    if (button != mbLeft) return;
    // Copied and cleared at once, so the flag is already reset on each way out, including the
    // resize branch and a close.
    const bool pressed = closeButtonPressed_;
    closeButtonPressed_ = false;
    if (MouseCapture()) SetMouseCapture(false);
    if (resizing_) {
        EndDrag();
        UpdateCursor(x, y);
        return;
    }
    const bool inside = CloseButton() && SysPanelStyle() && Contains(viewInfo_->CloseButtonRect, x, y);
    SetCloseButtonState(inside ? 2 : 1);
    // The press and the release must both fall on the button, and CloseQuery can still refuse.
    if (!pressed || !inside || !CloseQuery()) return;
    // Closing may destroy this window, so the token is taken beforehand and tested before any
    // member is used again.
    auto alive = AliveToken();
    if (auto* edit = GetEdit()) edit->ClosePopupWindowByButton();
    if (*alive && IsVisible()) SetCloseButtonState(2);
}

void TcxCustomEditPopupWindow::MouseLeave(TControl* control)
{
    TcxCustomPopupWindow::MouseLeave(control);
    // While the mouse is captured, MouseMove decides the button's state.
    if (!MouseCapture()) SetCloseButtonState(1);
}

void TcxCustomEditPopupWindow::StartDrag(int x, int y, int horz, int vert)
{
    resizing_ = true;
    horzDirection_ = horz;
    vertDirection_ = vert;
    // Stores the distance from the mouse to each moving edge, so the edge does not jump to the
    // pointer. Grabbing at x 195 of a 200 wide popup gives 5, and a mouse at screen x 500 then
    // puts the right edge at 505.
    grabOffset_ = POINT{horz > 0 ? Width() - x : x, vert > 0 ? Height() - y : y};
    lastBounds_ = RECT{Left(), Top(), Left() + Width(), Top() + Height()};
    UpdateCursor(x, y);
    if (!showContentWhileResize_) DrawSizeFrame(lastBounds_);
}

// Moves the dragged edges, has the size corrected, and then fits that size back against the fixed
// opposite edge. Dragging the left edge to 250 with the right at 300 proposes a width of 50; with
// a minimum of 80 the left edge ends at 220.
RECT TcxCustomEditPopupWindow::DraggedBounds(POINT screen)
{
    RECT r = lastBounds_;
    if (horzDirection_ > 0) r.right = screen.x + grabOffset_.x;
    if (horzDirection_ < 0) r.left = screen.x - grabOffset_.x;
    if (vertDirection_ > 0) r.bottom = screen.y + grabOffset_.y;
    if (vertDirection_ < 0) r.top = screen.y - grabOffset_.y;
    int width = RectWidth(r);
    int height = RectHeight(r);
    if (!CanResizePopup(width, height)) return lastBounds_;
    if (horzDirection_ < 0) r.left = r.right - width;
    else r.right = r.left + width;
    if (vertDirection_ < 0) r.top = r.bottom - height;
    else r.bottom = r.top + height;
    // The popup stays on its side of the editor and inside the work area.
    if (viewInfo_->PanelAtBottom()) r.top = std::max(r.top, ownerScreenBounds_.bottom);
    else r.bottom = std::min(r.bottom, ownerScreenBounds_.top + (Shadow() ? kShadowWidth : 0));
    // The work area limits come after the size correction and cut off whatever still reaches past
    // the edge of the editor's monitor.
    const RECT area = GetDesktopWorkArea(POINT{ownerScreenBounds_.left, ownerScreenBounds_.top});
    r.left = std::max(r.left, area.left);
    r.top = std::max(r.top, area.top);
    r.right = std::min(r.right, area.right);
    r.bottom = std::min(r.bottom, area.bottom);
    return r;
}

void TcxCustomEditPopupWindow::Drag(POINT screen)
{
    const RECT r = DraggedBounds(screen);
    // Unchanged bounds cause no redraw and no resize notice to the editor.
    if (EqualRect(&r, &lastBounds_)) return;
    if (showContentWhileResize_) {
        ApplyDraggedBounds(r);
    } else {
        // The old outline has to be erased before the new one is drawn, since sizeFrame_ remembers
        // just one rectangle.
        EraseSizeFrame();
        DrawSizeFrame(r);
    }
    lastBounds_ = r;
    if (auto* edit = GetEdit()) edit->PopupWindowResizedByUser();
}

void TcxCustomEditPopupWindow::ApplyDraggedBounds(const RECT& r)
{
    SetBounds(r.left, r.top, RectWidth(r), RectHeight(r));
    RefreshPopupWindow();
}

// Safe to call twice: the flag is cleared before the capture is released, so a nested or later
// call returns at once. With an outline, the window takes its new bounds only here.
void TcxCustomEditPopupWindow::EndDrag()
{
    if (!resizing_) return;
    resizing_ = false;
    if (MouseCapture()) SetMouseCapture(false);
    if (showContentWhileResize_) return;
    // Erased before the window changes, because the second XOR restores the screen only while the
    // pixels beneath are still the same.
    EraseSizeFrame();
    ApplyDraggedBounds(lastBounds_);
}

// DrawFocusRect draws with XOR, so drawing the same rectangle again removes it. sizeFrame_ records
// what is on the screen: a repeat of that rectangle counts as erasing and clears it, another one
// is stored.
void TcxCustomEditPopupWindow::DrawSizeFrame(const RECT& r)
{
    HDC dc = GetDC(nullptr);
    if (!dc) return;
    quelvo::sys::ScopeGuard release([dc] { ReleaseDC(nullptr, dc); });
    RECT frame = r;
    if (Shadow()) {
        frame.right -= kShadowWidth;
        frame.bottom -= kShadowWidth;
    }
    // At least 2 pixels, so that a popup without a border still shows an outline.
    const int width = std::max(viewInfo_->FrameWidth(), 2);
    for (int i = 0; i < width; ++i) {
        const RECT line = Deflate(frame, i, i);
        ::DrawFocusRect(dc, &line);
    }
    const bool erasing = sizeFrame_ && EqualRect(&*sizeFrame_, &r);
    sizeFrame_ = erasing ? std::nullopt : std::optional<RECT>(r);
}

void TcxCustomEditPopupWindow::EraseSizeFrame()
{
    // The argument refers to the value inside sizeFrame_, so DrawSizeFrame must finish reading it
    // before it resets the optional.
    if (sizeFrame_) DrawSizeFrame(*sizeFrame_);
}
