/*
 * Works out how an editor looks and where its parts lie, and compares two such results to repaint
 * just what changed. Calculate is the main path: it fixes the mouse and focus state first, then
 * the common fields and colours, then places the buttons, and last takes the client rectangle from
 * what the border and buttons leave free. Later steps read members set by earlier ones, such as
 * the container state, the selected flag and the outer and inner button index of each side, so the
 * order matters. Rectangles are relative to the editor when the calculation goes through
 * CalculateEx, and Left and Top carry its position. The size methods reuse the same calculation on
 * a huge rectangle to measure everything that is not content.
 */
#include "components/editors/cxEditViewData.h"

#include <algorithm>

#include "components/editors/cxEditControl.h"
#include "components/editors/cxEditUtils.h"
#include "components/foundation/dxThemeManager.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/hostlib/core/update_scope.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// Crossed edges count as empty too, so a rectangle reduced by more than its size needs no separate
// check.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The extent holds four widths, not a rectangle: {0,0,100,20} reduced by {2,2,19,2} gives
// {2,2,81,18}. The edges are not clamped and may cross, which IsEmptyRect then reports as empty.
RECT Reduced(const RECT& r, const RECT& extent)
{
    return RECT{r.left + extent.left, r.top + extent.top, r.right - extent.right, r.bottom - extent.bottom};
}

// Right and bottom edges are outside, so a point on the border between two neighbouring buttons
// hits one of them, not both.
bool Contains(const RECT& r, const POINT& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Outer minus inner as four strips; all of outer when inner is empty.
void InvalidateRing(HWND window, const RECT& outer, const RECT& inner, bool erase)
{
    if (IsEmptyRect(inner)) {
        ::InvalidateRect(window, &outer, erase);
        return;
    }
    // The side strips run the full height and the top and bottom ones just the width of inner, so
    // they do not overlap as long as inner lies within outer. Outer {0,0,100,20} with inner
    // {2,2,81,18} gives {0,0,2,20}, {2,0,81,2}, {81,0,100,20} and {2,18,81,20}.
    const RECT strips[] = {{outer.left, outer.top, inner.left, outer.bottom},
                           {inner.left, outer.top, inner.right, inner.top},
                           {inner.right, outer.top, outer.right, outer.bottom},
                           {inner.left, inner.bottom, inner.right, outer.bottom}};
    // A strip is empty where inner touches or passes the edge of outer, and is then skipped.
    for (const RECT& r : strips)
        if (!IsEmptyRect(r))
            ::InvalidateRect(window, &r, erase);
}

// Stands in for btsDefault in an in-place editor, which has no border of its own to derive a
// button style from.
TcxEditButtonStyle ButtonStyleByLookAndFeel(TcxLookAndFeelKind kind)
{
    switch (kind) {
    case lfFlat: return btsFlat;
    case lfStandard: return bts3D;
    case lfUltraFlat: return btsUltraFlat;
    default: return btsOffice11;
    }
}

TcxEditButtonStyle ButtonStyleByBorder(TcxEditBorderStyle border)
{
    // The border style's numeric value is the index, so the entries must follow the order of
    // TcxEditBorderStyle, with one for each of its values.
    static const TcxEditButtonStyle styles[] = {btsSimple, btsHotFlat, bts3D, btsFlat, bts3D, btsUltraFlat, btsOffice11};
    return styles[border];
}

} // namespace

// ---- TcxEditButtonViewInfo ---------------------------------------------------------

TClass TcxEditButtonViewInfo::StaticClass()
{
    return DefineClass<TcxEditButtonViewInfo, TPersistent>("TcxEditButtonViewInfo");
}

// Copies the two rectangles and the four fields DiffersFrom compares, which is enough for the copy
// to serve as the old state in a later Repaint. Kind, caption, glyph and width keep their values.
void TcxEditButtonViewInfo::Assign(TPersistent* source)
{
    auto* other = As<TcxEditButtonViewInfo>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    Bounds = other->Bounds;
    VisibleBounds = other->VisibleBounds;
    Data.BackgroundColor = other->Data.BackgroundColor;
    Data.Style = other->Data.Style;
    Data.State = other->Data.State;
    Data.NativeState = other->Data.NativeState;
}

// Looks at style, state and colour, not at geometry: a button that merely moved counts as equal
// here.
bool TcxEditButtonViewInfo::DiffersFrom(const TcxEditButtonViewInfo* other) const
{
    return Data.Style != other->Data.Style || Data.State != other->Data.State ||
           Data.BackgroundColor != other->Data.BackgroundColor || Data.NativeState != other->Data.NativeState;
}

// The result is a new region in either case and never null, so it can be handed straight to
// Combine; an unchanged button contributes an empty one.
TcxRegion* TcxEditButtonViewInfo::GetUpdateRegion(TcxEditButtonViewInfo* viewInfo)
{
    return DiffersFrom(viewInfo) ? new TcxRegion(Bounds) : new TcxRegion();
}

// Bounds are relative to the editor, and offset brings them into the coordinates of the control's
// window. The result tells whether the button differs, also when the control has no window handle
// yet and nothing could be invalidated.
bool TcxEditButtonViewInfo::Repaint(TWinControl* control, TcxEditButtonViewInfo* viewInfo, const POINT& offset)
{
    if (!DiffersFrom(viewInfo))
        return false;
    RECT r = Bounds;
    OffsetRect(&r, offset.x, offset.y);
    if (control->HandleAllocated())
        ::InvalidateRect(control->Handle(), &r, HasBackground);
    return true;
}

// ---- TcxCustomEditViewInfo ---------------------------------------------------------

TClass TcxCustomEditViewInfo::StaticClass()
{
    return DefineClass<TcxCustomEditViewInfo, TcxContainerViewInfo>("TcxCustomEditViewInfo");
}

// Adds or drops entries at the end and keeps the others with their data. That matters for the
// buttons: CalculateEnabledButtonState reads the state left in an entry by the previous pass to
// tell whether the button was pressed. A negative count is taken as 0.
void TcxCustomEditViewInfo::SetButtonCount(int count)
{
    count = std::max(count, 0);
    while (ButtonCount() > count)
        ButtonsInfo.pop_back();
    while (ButtonCount() < count)
        ButtonsInfo.emplace_back(CreateInstance<TcxEditButtonViewInfo>(GetButtonViewInfoClass()));
}

void TcxCustomEditViewInfo::InternalPaint(TcxCanvas* canvas) { DrawCustomEdit(canvas, this, true, bpsSolid); }

// Paints at Left, Top by shifting the window origin the opposite way: with origin (0,0), Left 10
// and Top 5 it becomes (-10,-5), so the logical point (0,0) lands on (10,5).
void TcxCustomEditViewInfo::PaintEx(TcxCanvas* canvas)
{
    const POINT origin = canvas->WindowOrg();
    canvas->SetWindowOrg(POINT{origin.x - Left, origin.y - Top});
    // The guard puts the origin back on leaving, even if Paint throws; otherwise later drawing on
    // this canvas would be displaced.
    quelvo::sys::ScopeGuard restore([canvas, origin] { canvas->SetWindowOrg(origin); });
    Paint(canvas);
}

void TcxCustomEditViewInfo::DrawButton(TcxCanvas* canvas, int buttonVisibleIndex)
{
    DrawEditButton(canvas, this, buttonVisibleIndex);
}

void TcxCustomEditViewInfo::DrawButtonBorder(TcxCanvas* canvas, int buttonVisibleIndex, TcxEditButtonStyle style,
                                             RECT& rect)
{
    DrawEditButtonBorder(canvas, this, buttonVisibleIndex, style, rect);
}

void TcxCustomEditViewInfo::DrawButtonContent(TcxCanvas* canvas, int buttonVisibleIndex, const RECT& contentRect,
                                              TColor backgroundColor, TColor foregroundColor)
{
    DrawEditButtonContent(canvas, this, buttonVisibleIndex, contentRect, backgroundColor, foregroundColor);
}

// Goes by the state of the last calculation. A pressed button does not count, since its state is
// ebsPressed and not ebsSelected.
bool TcxCustomEditViewInfo::IsHotTrack() const
{
    return std::any_of(ButtonsInfo.begin(), ButtonsInfo.end(),
                       [](const auto& button) { return button->Data.State == ebsSelected; });
}

// Takes p in the coordinates of Left and Top and makes it relative before the test. It tests
// Bounds, not VisibleBounds, so the cut-off part of a button that did not fit counts as well.
bool TcxCustomEditViewInfo::IsHotTrack(POINT p) const
{
    p.x -= Left;
    p.y -= Top;
    return std::any_of(ButtonsInfo.begin(), ButtonsInfo.end(),
                       [&p](const auto& button) { return Contains(button->Bounds, p); });
}

bool TcxCustomEditViewInfo::NeedShowHint(TcxCanvas* canvas, const POINT& p, std::string& text, bool& isMultiLine)
{
    RECT textRect{};
    return NeedShowHint(canvas, p, cxEmptyRect, text, isMultiLine, textRect);
}

// The basic answer is that there is no hint; text is cleared so that the caller does not keep an
// older one, while the other output arguments stay untouched.
bool TcxCustomEditViewInfo::NeedShowHint(TcxCanvas*, const POINT&, const RECT&, std::string& text, bool&, RECT&)
{
    text.clear();
    return false;
}

// A rectangle added to this class in the same coordinates must be moved here too, or it stays
// behind when the editor is shifted.
void TcxCustomEditViewInfo::Offset(int dx, int dy)
{
    TcxContainerViewInfo::Offset(dx, dy);
    OffsetRect(&InnerEditRect, dx, dy);
    OffsetRect(&ShadowRect, dx, dy);
    for (auto& button : ButtonsInfo) {
        OffsetRect(&button->Bounds, dx, dy);
        OffsetRect(&button->VisibleBounds, dx, dy);
    }
}

void TcxCustomEditViewInfo::Assign(TcxContainerViewInfo* source)
{
    if (auto* other = As<TcxCustomEditViewInfo>(source)) {
        SetBackgroundColor(other->BackgroundColor());
        BorderColor = other->BorderColor;
        EditBorderStyle = other->EditBorderStyle;
        ContainerState = other->ContainerState;
        NativeState = other->NativeState;
        // The counts must be equal before the loop, which pairs the buttons by index.
        SetButtonCount(other->ButtonCount());
        for (int i = 0; i < ButtonCount(); ++i)
            ButtonsInfo[static_cast<size_t>(i)]->Assign(other->ButtonsInfo[static_cast<size_t>(i)].get());
        PressedButton = other->PressedButton;
        SelectedButton = other->SelectedButton;
    }
    // Runs for any source, also when it is not an edit view info and the block above was skipped.
    TcxContainerViewInfo::Assign(source);
}

// A changed container state alone forces a repaint just when IsRepaintOnStateChangingNeeded says
// that the state shows; the other three differences do so unconditionally.
bool TcxCustomEditViewInfo::NeedsFullRepaint(const TcxCustomEditViewInfo* old) const
{
    return NativeState != old->NativeState || BackgroundColor() != old->BackgroundColor() ||
           ButtonCount() != old->ButtonCount() ||
           (ContainerState != old->ContainerState && IsRepaintOnStateChangingNeeded());
}

// Bounds are shifted by Left and Top while innerEditRect is used as it comes, so the caller must
// pass it in window coordinates. The inner edit's area is left out of the invalidation.
void TcxCustomEditViewInfo::RepaintWhole(TWinControl* control, const RECT& innerEditRect)
{
    RECT r = Bounds;
    OffsetRect(&r, Left, Top);
    if (control->HandleAllocated())
        InvalidateRing(control->Handle(), r, innerEditRect, HasBackground);
}

bool TcxCustomEditViewInfo::Repaint(TWinControl* control, TcxContainerViewInfo* viewInfo, const RECT& innerEditRect)
{
    auto* old = As<TcxCustomEditViewInfo>(viewInfo);
    // Without an old view info of this class there is nothing to compare, so everything is
    // invalidated; the result is false all the same.
    if (!old) {
        RepaintWhole(control, innerEditRect);
        return false;
    }
    RECT r = cxEmptyRect;
    // Decides between the whole frame and nothing: r stays empty when neither the look as a whole
    // nor the border changed. A new border colour matters just while there is a border to show it.
    if (NeedsFullRepaint(old))
        r = Bounds;
    else if ((HasBorder() && BorderColor != old->BorderColor) || EditBorderStyle != old->EditBorderStyle)
        r = Bounds;
    bool repainted = false;
    // When the inner edit covers the bounds exactly, no ring is left around it and there is
    // nothing to invalidate.
    if (!IsEmptyRect(r) && !EqualRect(&r, &innerEditRect)) {
        RepaintWhole(control, innerEditRect);
        repainted = true;
    }
    // The entries are paired by index, so the counts must match; a differing count has already led
    // to the full repaint above. Repaint stands on the left of the || so that it runs for each
    // button, even after an earlier one has set the result.
    if (ButtonCount() == old->ButtonCount())
        for (int i = 0; i < ButtonCount(); ++i)
            repainted = ButtonsInfo[static_cast<size_t>(i)]->Repaint(
                            control, old->ButtonsInfo[static_cast<size_t>(i)].get(), POINT{Left, Top}) ||
                        repainted;
    return repainted;
}

TcxRegion* TcxCustomEditViewInfo::GetUpdateRegion(TcxContainerViewInfo* viewInfo)
{
    TcxRegion* region = TcxContainerViewInfo::GetUpdateRegion(viewInfo);
    auto* old = As<TcxCustomEditViewInfo>(viewInfo);
    if (!old)
        return region;
    // The button count belongs to this test for the sake of the loop below, which indexes the old
    // buttons with the new count.
    bool sameFrame = BorderColor == old->BorderColor && EditBorderStyle == old->EditBorderStyle &&
                     ButtonCount() == old->ButtonCount() && NativeState == old->NativeState;
    // A changed frame adds the whole bounds, which makes a comparison of single buttons pointless.
    if (!sameFrame) {
        if (!IsEmptyRect(Bounds))
            region->Combine(new TcxRegion(Bounds), roAdd);
        return region;
    }
    for (int i = 0; i < ButtonCount(); ++i)
        region->Combine(
            ButtonsInfo[static_cast<size_t>(i)]->GetUpdateRegion(old->ButtonsInfo[static_cast<size_t>(i)].get()),
            roAdd);
    return region;
}

bool TcxCustomEditViewInfo::HasBorder() const { return EditBorderStyle != ebsNone; }

// ---- TcxCustomEditViewData ---------------------------------------------------------

TClass TcxCustomEditViewData::StaticClass()
{
    return DefineClass<TcxCustomEditViewData, TPersistent>("TcxCustomEditViewData");
}

// Both pointers must be set before InitCacheData, which reads through them without a null check.
void TcxCustomEditViewData::Construct(TcxCustomEditProperties* properties, TcxCustomEditStyle* style, bool isInplace)
{
    properties_ = properties;
    style_ = style;
    IsInplace = isInplace;
    Initialize();
    SelTextColor = clDefault;
    SelBackgroundColor = clDefault;
    InitCacheData();
}

void TcxCustomEditViewData::Initialize()
{
    ContentOffset = cxEmptyRect;
    Enabled = true;
}

// Takes a snapshot of the properties and style. If the visible buttons, the alignment or the look
// change later, this has to run again: ButtonVisibleCount sizes ButtonsInfo and is where
// PlaceButtons starts counting down.
void TcxCustomEditViewData::InitCacheData()
{
    ButtonVisibleCount = properties_->Buttons()->VisibleCount();
    IsValueSource = properties_->GetEditValueSource(false) != evsValue;
    TcxEditAlignment* alignment = properties_->Alignment();
    HorzAlignment = alignment->Horz();
    VertAlignment = alignment->Vert();
    NativeStyle = IsNativeStyle(style_->LookAndFeel());
}

// The plain answers: a button may be pressed, and none is held down of its own accord. When
// IsButtonPressed returns true, an enabled button is drawn pressed wherever the mouse is.
bool TcxCustomEditViewData::CanPressButton(TcxCustomEditViewInfo*, int) { return true; }
bool TcxCustomEditViewData::IsButtonPressed(TcxCustomEditViewInfo*, int) { return false; }
std::string TcxCustomEditViewData::InternalEditValueToDisplayText(const Variant&) { return {}; }
SIZE TcxCustomEditViewData::InternalGetEditContentSize(TcxCanvas*, const Variant&, const TcxEditSizeProperties&)
{
    return SIZE{0, 0};
}
void TcxCustomEditViewData::EditValueToDrawValue(TcxCanvas*, const Variant&, TcxCustomEditViewInfo*) {}
void TcxCustomEditViewData::CalculateButtonNativeInfo(TcxEditButtonViewInfo* buttonViewInfo)
{
    CalculateEditButtonState(buttonViewInfo);
}
RECT TcxCustomEditViewData::GetBorderExtent() { return GetEditBorderExtent(this); }
RECT TcxCustomEditViewData::GetButtonsExtent(TcxCanvas* canvas) { return GetEditButtonsExtent(canvas, this); }
bool TcxCustomEditViewData::HasShadow() { return IsShadowDrawingNeeded(this); }
TColor TcxCustomEditViewData::GetBorderColor() { return GetEditBorderColor(this); }

// Without a look and feel the answer is false.
bool TcxCustomEditViewData::IsNativeStyle(TcxLookAndFeel* lookAndFeel)
{
    return lookAndFeel && AreVisualStylesMustBeUsed(lookAndFeel->NativeStyle(), totEdit);
}

// The ultra-flat and Office 11 borders are reduced to a single line; the other styles pass
// unchanged.
TcxEditBorderStyle TcxCustomEditViewData::CorrectBorderStyle(TcxEditBorderStyle style)
{
    return style == ebsUltraFlat || style == ebsOffice11 ? ebsSingle : style;
}

TcxEditBorderStyle TcxCustomEditViewData::GetBorderStyle()
{
    return IsInplace ? ebsNone : CorrectBorderStyle(style_->BorderStyle());
}

// The OnGetDisplayText handler, if set, runs last, on the text the conversion has produced.
void TcxCustomEditViewData::EditValueToDisplayText(const Variant& editValue, std::string& text)
{
    Variant copy = editValue;
    text = InternalEditValueToDisplayText(copy);
    DoOnGetDisplayText(text);
}

void TcxCustomEditViewData::DoOnGetDisplayText(std::string& text)
{
    if (OnGetDisplayText)
        OnGetDisplayText(this, text);
}

// ---- Calculate ---------------------------------------------------------------------

void TcxCustomEditViewData::CalculateEx(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                                        TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    // Moves the editor to the origin, and the mouse with it: bounds {10,5,110,25} and p (60,15)
    // become {0,0,100,20} and (50,10). Left and Top keep the real position, which PaintEx and
    // Repaint add back.
    RECT r = bounds;
    OffsetRect(&r, -bounds.left, -bounds.top);
    Calculate(canvas, r, POINT{p.x - bounds.left, p.y - bounds.top}, button, shift, viewInfo, isMouseEvent);
    viewInfo->Left = bounds.left;
    viewInfo->Top = bounds.top;
}

// Disabled wins over everything, and a designed editor stays csNormal whatever the focus or mouse.
// Otherwise focus gives csActive or csNormal, and csHotTrack may come on top of either.
void TcxCustomEditViewData::CalculateState(const RECT& bounds, const POINT& p, bool isMouseEvent,
                                           TcxCustomEditViewInfo* viewInfo)
{
    TcxContainerState state{csNormal};
    if (!Enabled)
        state = {csDisabled};
    else if (!IsDesigning) {
        state = Focused ? TcxContainerState{csActive} : TcxContainerState{csNormal};
        // An empty VisibleBounds means that no visible part was given; the bounds less
        // ContentOffset are then used for the hit test.
        RECT visible = IsEmptyRect(VisibleBounds) ? Reduced(bounds, ContentOffset) : VisibleBounds;
        // For a mouse event the position is not enough: the mouse must also be captured. Other
        // calls go by the position alone.
        if (Contains(visible, p) && (!isMouseEvent || IsMouseCaptured))
            state.Include(csHotTrack);
    }
    viewInfo->ContainerState = state;
    // Kept as a member because CalculateButtonViewInfo needs it later in the same pass to decide
    // on transparency.
    Selected = state.Contains(csActive) || state.Contains(csHotTrack);
    if (IsDesigning || !style_->HotTrack() || IsInplace)
        viewInfo->HotState = chsNoHotTrack;
    else
        viewInfo->HotState = Selected ? chsSelected : chsNormal;
    // A stand-alone native editor takes the border style of the base style as it is; the others go
    // through GetBorderStyle, which gives ebsNone in place and corrects the style otherwise.
    viewInfo->EditBorderStyle = IsInplace || !NativeStyle ? GetBorderStyle() : style_->GetEditBaseStyle()->BorderStyle();
}

// Edit and InnerEdit may be null; the flags taken from them are then false, and the dynamic_cast
// of a null pointer gives false as well.
void TcxCustomEditViewData::CalculateViewInfoFields(const RECT& bounds, TcxCustomEditViewInfo* viewInfo)
{
    Bounds = bounds;
    viewInfo->Bounds = bounds;
    viewInfo->Enabled = Enabled;
    viewInfo->Focused = Focused;
    viewInfo->HasBackground = Edit && Edit->HasBackground();
    viewInfo->HasInnerEdit = InnerEdit && InnerEdit->Visible();
    viewInfo->IsDBEditPaintCopyDrawing = Edit && Edit->IsDBEditPaintCopyDrawing();
    viewInfo->IsContainerInnerControl = dynamic_cast<IcxContainerInnerControl*>(Edit) != nullptr;
    viewInfo->IsDesigning = IsDesigning;
    viewInfo->IsInplace = IsInplace;
    viewInfo->IsSelected = IsSelected;
    viewInfo->PaintOptions = PaintOptions;
    viewInfo->Edges = style_->Edges();
    viewInfo->Font = style_->IsHolder() ? style_->Font() : style_->GetVisibleFont();
    viewInfo->Shadow = !IsInplace && HasShadow();
    // Asked after CalculateState, so that style and width belong to the state of this pass.
    viewInfo->BorderStyle = viewInfo->GetContainerBorderStyle();
    viewInfo->BorderWidth = GetContainerBorderWidth(viewInfo->BorderStyle);
}

void TcxCustomEditViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                                      TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    // The button logic compares shift with exact sets such as {ssLeft} and tests it for being
    // empty. With Ctrl left in, a Ctrl+click would not press a button and hovering with Ctrl held
    // would not highlight one.
    shift = shift - TShiftState{ssShift, ssAlt, ssCtrl};
    // Read before CalculateState, so this is still the border width of the previous pass.
    const int borderWidth = GetContainerBorderWidth(viewInfo->GetContainerBorderStyle());
    CalculateState(bounds, p, isMouseEvent, viewInfo);
    if (!IsInplace && !NativeStyle && GetContainerBorderWidth(viewInfo->GetContainerBorderStyle()) < borderWidth)
        CalculateState(bounds, p, isMouseEvent, viewInfo);
    viewInfo->EditProperties = properties_;
    // ButtonsHidden reads this member, so it must be set before the buttons are calculated.
    ContainerState = viewInfo->ContainerState;
    // In place, a width of INT_MAX marks a measuring pass, in which the buttons must keep their
    // own width instead of filling the row. A stand-alone editor stretches its buttons in that
    // case too.
    ButtonsOnlyStyle = IsInplace ? properties_->ButtonsViewStyle() != bvsNormal && bounds.right != INT_MAX
                                 : properties_->ButtonsViewStyle() == bvsButtonsOnly;
    CalculateViewInfoFields(bounds, viewInfo);
    // Must precede the buttons, which copy the background colour and native style from the view
    // info.
    CalculateCustomEditViewInfo(this, viewInfo);
    CalculateButtonsViewInfo(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    // Needs the buttons in place, because GetClientExtent measures from their bounds.
    viewInfo->ClientRect = Reduced(bounds, GetClientExtent(canvas, viewInfo));
    viewInfo->InnerEditRect = InnerEdit ? InnerEdit->BoundsRect() : viewInfo->ClientRect;
    TcxEditPopupBorderStyle popup = style_->PopupBorderStyle();
    // A default popup border follows the look and feel in place, where the table is indexed by its
    // kind. Stand-alone it follows the editor's border: flat for none or flat, single for the
    // rest.
    if (popup == epbsDefault) {
        static const TcxEditPopupBorderStyle byKind[] = {epbsFlat, epbsFrame3D, epbsSingle, epbsSingle};
        if (IsInplace)
            popup = byKind[style_->LookAndFeel()->Kind()];
        else
            popup = viewInfo->EditBorderStyle == ebsNone || viewInfo->EditBorderStyle == ebsFlat ? epbsFlat : epbsSingle;
    }
    viewInfo->PopupBorderStyle = popup;
}

RECT TcxCustomEditViewData::GetClientExtent(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo)
{
    RECT extent = GetBorderExtent();
    // With a button view, the side extents of the button area replace those of the border, while
    // top and bottom stay.
    if (properties_->ButtonsViewStyle() != bvsNormal && viewInfo->ButtonCount() > 0) {
        RECT buttons = GetButtonsExtent(canvas);
        extent.left = buttons.left;
        extent.right = buttons.right;
    }
    if (HScrollBarVisible)
        extent.bottom += GetSystemMetrics(SM_CYHSCROLL);
    if (VScrollBarVisible)
        extent.right += GetSystemMetrics(SM_CXVSCROLL);
    // The innermost button on each side decides, hence the maximum and not a sum. With bounds
    // 0..100, a border of 2 and right-hand buttons at 81..98 and 64..81, the right extent grows
    // from 2 to 19 to 36, and the client area ends at 64.
    for (const auto& button : viewInfo->ButtonsInfo) {
        if (button->Data.LeftAlignment)
            extent.left = std::max(extent.left, static_cast<LONG>(button->Bounds.right - viewInfo->Bounds.left));
        else
            extent.right = std::max(extent.right, static_cast<LONG>(viewInfo->Bounds.right - button->Bounds.left));
    }
    return extent;
}

// ---- buttons -----------------------------------------------------------------------

bool TcxCustomEditViewData::ButtonsHidden() const
{
    if (ButtonVisibleCount == 0)
        return true;
    if (ContainerState.Contains(csActive))
        return false;
    TcxEditButtonTransparency transparency = style_->ButtonTransparency();
    return transparency == ebtHideInactive ||
           (!ContainerState.Contains(csHotTrack) && transparency == ebtHideUnselected);
}

TcxEditButtonStyle TcxCustomEditViewData::ResolveButtonStyle()
{
    TcxEditButtonStyle style = style_->ButtonStyle();
    if (style != btsDefault)
        return style;
    // Uses the border style as set, not as corrected: an ultra-flat border is drawn as a single
    // line but still gives ultra-flat buttons.
    return IsInplace ? ButtonStyleByLookAndFeel(style_->LookAndFeel()->Kind())
                     : ButtonStyleByBorder(style_->BorderStyle());
}

void TcxCustomEditViewData::CalculateButtonsViewInfo(TcxCanvas* canvas, const RECT& bounds, const POINT& p,
                                                     TcxMouseButton button, TShiftState shift,
                                                     TcxCustomEditViewInfo* viewInfo, bool isMouseEvent)
{
    if (ButtonsHidden()) {
        viewInfo->SetButtonCount(0);
        return;
    }
    viewInfo->SetButtonCount(ButtonVisibleCount);
    viewInfo->IsButtonReallyPressed = false;
    // Saved before the reset on the next line. Outside mouse events it is -1, which matches no
    // button.
    const int previousPressed = isMouseEvent ? viewInfo->PressedButton : -1;
    viewInfo->PressedButton = viewInfo->SelectedButton = -1;
    // -1 stands for no button on that side; CalculateButtonBounds fills these in and
    // MarkButtonEdges relies on them.
    LeftSideLeftmostButtonIndex = LeftSideRightmostButtonIndex = -1;
    RightSideLeftmostButtonIndex = RightSideRightmostButtonIndex = -1;
    RECT buttonsRect = Reduced(bounds, GetButtonsExtent(canvas));
    const int widthBefore = buttonsRect.right - buttonsRect.left;
    PlaceButtons(canvas, viewInfo, buttonsRect);
    // PlaceButtons has cut the buttons off buttonsRect, so its width is now what they left over.
    // From 100 pixels, two buttons of 17 leave an extra of 66 with 34 taken.
    const int extra = buttonsRect.right - buttonsRect.left;
    if (ButtonsOnlyStyle && extra > 0)
        StretchButtons(viewInfo, extra, widthBefore - extra);
    // Comes after stretching, since the mouse is tested against the final VisibleBounds.
    CalculateButtonStates(p, button, shift, viewInfo, isMouseEvent, previousPressed);
    // Comes last: it needs the native state set by the step before, and it may clear
    // LeftAlignment, which placing and stretching still had to read.
    MarkButtonEdges(viewInfo, buttonsRect);
}

// Runs from the last button to the first, each taking its strip from the outer edge of what is
// left. On either side the highest index therefore lies outermost and lower ones further in.
void TcxCustomEditViewData::PlaceButtons(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo, RECT& buttonsRect)
{
    const TcxEditButtonStyle style = ResolveButtonStyle();
    TcxEditButtons* buttons = properties_->Buttons();
    bool fontPrepared = false;
    // Counts visible buttons, while i counts the whole collection: of four items with item 1
    // hidden, items 3, 2 and 0 go to entries 2, 1 and 0.
    int visibleIndex = ButtonVisibleCount - 1;
    for (int i = buttons->Count() - 1; i >= 0 && visibleIndex >= 0; --i) {
        TcxEditButton* b = buttons->Items(i);
        if (!b->Visible())
            continue;
        // A caption's width depends on the canvas font, so the font must be ready before the
        // bounds are calculated. Once per pass is enough, and without text buttons it is not
        // touched.
        if (b->Kind() == bkText && !fontPrepared) {
            canvas->SetFont(style_->GetVisibleFont());
            viewInfo->PrepareCanvasFont(canvas);
            fontPrepared = true;
        }
        TcxEditButtonViewInfo* info = viewInfo->ButtonsInfo[static_cast<size_t>(visibleIndex)].get();
        info->ButtonIndex = i;
        info->Data.Style = style;
        // The data must be filled before the bounds, which read the alignment and measure the
        // width from it.
        CalculateButtonViewInfo(canvas, viewInfo, visibleIndex, buttonsRect);
        CalculateButtonBounds(canvas, viewInfo, visibleIndex, buttonsRect);
        --visibleIndex;
    }
}

void TcxCustomEditViewData::CalculateButtonViewInfo(TcxCanvas*, TcxCustomEditViewInfo* viewInfo,
                                                    int buttonVisibleIndex, RECT&)
{
    TcxEditButtonViewInfo* info = viewInfo->ButtonsInfo[static_cast<size_t>(buttonVisibleIndex)].get();
    TcxEditButton* b = properties_->Buttons()->Items(info->ButtonIndex);
    TcxEditButtonViewInfoData& data = info->Data;
    // The combo box look is for a drop-down button that is the sole visible one.
    data.ComboBoxStyle = ButtonVisibleCount == 1 && b->Kind() == bkDown;
    data.Kind = b->Kind();
    if (b->Kind() == bkText) {
        data.Caption = b->Caption();
        data.TextColor = b->TextColor();
        data.VisibleCaption = b->VisibleCaption();
    }
    data.Default = b->Default();
    info->Glyph = b->Glyph();
    info->HasBackground = viewInfo->HasBackground;
    data.IsInplace = IsInplace;
    data.LeftAlignment = b->LeftAlignment();
    // Entries are reused between passes, so the edge marks are cleared here; MarkButtonEdges sets
    // them again once all buttons have their places.
    data.Leftmost = data.Rightmost = false;
    data.NativeStyle = viewInfo->NativeStyle;
    info->Stretchable = b->Stretchable();
    info->Width = b->Width();
    const TcxEditButtonTransparency transparency = style_->ButtonTransparency();
    // With ebtInactive the button is transparent until the editor is focused or under the mouse.
    data.Transparent = transparency == ebtAlways || (transparency == ebtInactive && !Selected);
    data.BackgroundColor = viewInfo->BackgroundColor();
}

void TcxCustomEditViewData::CalculateButtonBounds(TcxCanvas* canvas, TcxCustomEditViewInfo* viewInfo,
                                                  int buttonVisibleIndex, RECT& buttonsRect)
{
    TcxEditButtonViewInfo* info = viewInfo->ButtonsInfo[static_cast<size_t>(buttonVisibleIndex)].get();
    // No room left: the button gets empty rectangles and does not enter the side indices, so it
    // cannot be marked as an edge button.
    if (IsEmptyRect(buttonsRect)) {
        info->Bounds = info->VisibleBounds = cxEmptyRect;
        return;
    }
    const int w = CalculateEditDefaultButtonWidth(canvas, info);
    // Bounds keep the full width w while VisibleBounds stop at the room left, v. A button of 17 in
    // a remaining 10 pixels has 17 wide bounds, 10 of them visible, and uses up the rectangle, so
    // the buttons after it come out empty.
    const int v = std::min(w, static_cast<int>(buttonsRect.right - buttonsRect.left));
    if (info->Data.LeftAlignment) {
        info->Bounds = RECT{buttonsRect.left, buttonsRect.top, buttonsRect.left + w, buttonsRect.bottom};
        info->VisibleBounds = RECT{buttonsRect.left, buttonsRect.top, buttonsRect.left + v, buttonsRect.bottom};
        buttonsRect.left += v;
        // The first button placed on a side is the outermost and is recorded once; the inner index
        // is overwritten by each further one and ends at the innermost.
        if (LeftSideLeftmostButtonIndex < 0)
            LeftSideLeftmostButtonIndex = buttonVisibleIndex;
        LeftSideRightmostButtonIndex = buttonVisibleIndex;
    } else {
        info->Bounds = RECT{buttonsRect.right - w, buttonsRect.top, buttonsRect.right, buttonsRect.bottom};
        info->VisibleBounds = RECT{buttonsRect.right - v, buttonsRect.top, buttonsRect.right, buttonsRect.bottom};
        buttonsRect.right -= v;
        if (RightSideRightmostButtonIndex < 0)
            RightSideRightmostButtonIndex = buttonVisibleIndex;
        RightSideLeftmostButtonIndex = buttonVisibleIndex;
    }
}

// The extra width W goes to the stretchable buttons (all of them when none
// is) by their share of the width; the last one handled takes the remainder.
void TcxCustomEditViewData::StretchButtons(TcxCustomEditViewInfo* viewInfo, int extra, int taken)
{
    auto& buttons = viewInfo->ButtonsInfo;
    const bool anyStretchable =
        std::any_of(buttons.begin(), buttons.end(), [](const auto& b) { return b->Stretchable; });
    auto takesPart = [anyStretchable](const TcxEditButtonViewInfo* b) { return !anyStretchable || b->Stretchable; };
    // When no button is stretchable, all take part, and their summed width is the width already
    // taken.
    int total = taken, last = -1;
    if (anyStretchable) {
        total = 0;
        for (const auto& b : buttons)
            total += b->Stretchable ? static_cast<int>(b->Bounds.right - b->Bounds.left) : 0;
    }
    // Finds the lowest index that takes part, which is the one the loop below reaches last.
    for (int i = viewInfo->ButtonCount() - 1; i >= 0; --i)
        if (takesPart(buttons[static_cast<size_t>(i)].get()))
            last = i;
    // Also keeps the division below from dividing by zero.
    if (total <= 0)
        return;
    int given = 0;
    // The shares are rounded down and the last button gets the rest, so that no pixel is lost: an
    // extra of 10 over three buttons of 17 gives 17 * 10 / 51 = 3, again 3, then 10 - 6 = 4.
    for (int i = viewInfo->ButtonCount() - 1; i >= 0; --i) {
        TcxEditButtonViewInfo* b = buttons[static_cast<size_t>(i)].get();
        if (!takesPart(b))
            continue;
        // In 64 bits: a measuring pass stretches into a width of INT_MAX.
        const int e = i == last ? extra - given
                                : static_cast<int>(static_cast<std::int64_t>(b->Bounds.right - b->Bounds.left) * extra / total);
        given += e;
        GrowButton(viewInfo, i, e);
    }
}

// Grows a button by e on the side away from its edge and moves the inner
// buttons of its side along.
void TcxCustomEditViewData::GrowButton(TcxCustomEditViewInfo* viewInfo, int visibleIndex, int e)
{
    TcxEditButtonViewInfo* b = viewInfo->ButtonsInfo[static_cast<size_t>(visibleIndex)].get();
    const bool left = b->Data.LeftAlignment;
    if (left) {
        b->Bounds.right += e;
        b->VisibleBounds.right = b->Bounds.right;
    } else {
        b->Bounds.left -= e;
        b->VisibleBounds.left = b->Bounds.left;
    }
    // Lower indices lie further in, so these must move; higher ones lie further out and stay.
    // Right-hand buttons at 83..100 and 66..83 growing by 33 each: the first becomes 50..100 and
    // pushes the second to 33..50, which then grows to 0..50.
    for (int j = visibleIndex - 1; j >= 0; --j) {
        TcxEditButtonViewInfo* other = viewInfo->ButtonsInfo[static_cast<size_t>(j)].get();
        if (other->Data.LeftAlignment != left)
            continue;
        OffsetRect(&other->Bounds, left ? e : -e, 0);
        // Nothing is cut off here, since stretching happens just when the buttons left room over.
        other->VisibleBounds = other->Bounds;
    }
}

void TcxCustomEditViewData::CalculateButtonStates(const POINT& p, TcxMouseButton button, TShiftState shift,
                                                  TcxCustomEditViewInfo* viewInfo, bool isMouseEvent,
                                                  int previousPressed)
{
    for (int i = 0; i < viewInfo->ButtonCount(); ++i) {
        TcxEditButtonViewInfo* info = viewInfo->ButtonsInfo[static_cast<size_t>(i)].get();
        CalculateButtonState(info, i, IsButtonPressed(viewInfo, i), p, button, shift, viewInfo, isMouseEvent,
                             previousPressed);
        // Follows the state calculation, as the native look is derived from the button's state.
        CalculateButtonNativeInfo(info);
    }
}

void TcxCustomEditViewData::CalculateButtonState(TcxEditButtonViewInfo* info, int i, bool pressed, const POINT& p,
                                                 TcxMouseButton mouseButton, TShiftState shift,
                                                 TcxCustomEditViewInfo* viewInfo, bool isMouseEvent,
                                                 int previousPressed)
{
    // Either the editor or the single button can be disabled. The mouse is then ignored, and the
    // button does not become the pressed or selected one.
    if (!Enabled || !properties_->Buttons()->Items(info->ButtonIndex)->Enabled()) {
        info->Data.State = ebsDisabled;
        return;
    }
    CalculateEnabledButtonState(info, i, pressed, p, mouseButton, shift, viewInfo, isMouseEvent, previousPressed);
}

void TcxCustomEditViewData::CalculateEnabledButtonState(TcxEditButtonViewInfo* info, int i, bool pressed,
                                                        const POINT& p, TcxMouseButton mouseButton, TShiftState shift,
                                                        TcxCustomEditViewInfo* viewInfo, bool isMouseEvent,
                                                        int previousPressed)
{
    // The state of the previous pass, still held in the reused entry; it has to be read before it
    // is overwritten.
    const TcxEditButtonState was = info->Data.State;
    // Away from the mouse, or at design time, a button is normal unless IsButtonPressed holds it
    // down.
    if (!pressed && (IsDesigning || !Contains(info->VisibleBounds, p))) {
        info->Data.State = ebsNormal;
        return;
    }
    const bool leftHeld = shift.Contains(ssLeft);
    // Exact sets: a second mouse button held along with the left one rules this out, while a
    // double-click counts as a press.
    const bool leftOnly = shift == TShiftState{ssLeft} || shift == TShiftState{ssLeft, ssDouble};
    const bool leftEvent = isMouseEvent && mouseButton == cxmbLeft;
    // The mouse moves with the left button held and comes back over the button that has the
    // capture: it had turned normal outside and is to look pressed again.
    const bool captured = mouseButton == cxmbNone && leftHeld && was == ebsNormal && i == GetCaptureButtonVisibleIndex();
    const bool heldPressed = was == ebsPressed && leftHeld;
    // Records the attempt even if CanPressButton refuses it, so this can be true while
    // PressedButton stays -1.
    if (pressed || (leftEvent && leftOnly) || heldPressed || captured)
        viewInfo->IsButtonReallyPressed = true;
    // Mere hovering: no mouse button is held, the modifier keys having been removed in Calculate.
    if (!pressed && shift.Empty() && !captured) {
        info->Data.State = ebsSelected;
        viewInfo->SelectedButton = i;
    } else if (pressed || (captured && CanPressButton(viewInfo, i)) ||
               (leftOnly && ((leftEvent && CanPressButton(viewInfo, i)) || i == previousPressed)) || heldPressed) {
        // Reached by a button that is held down by the editor, freshly clicked, re-entered with
        // capture, or still held from the previous pass. CanPressButton is asked for a new click
        // or a re-entry, not for a button that was already pressed.
        info->Data.State = ebsPressed;
        viewInfo->PressedButton = i;
    } else {
        // For example, the right mouse button held over a button that was not pressed.
        info->Data.State = ebsNormal;
    }
}

void TcxCustomEditViewData::MarkButtonEdges(TcxCustomEditViewInfo* viewInfo, const RECT& buttonsRect)
{
    auto at = [viewInfo](int index) { return viewInfo->ButtonsInfo[static_cast<size_t>(index)].get(); };
    const bool leftSide = LeftSideLeftmostButtonIndex >= 0, rightSide = RightSideRightmostButtonIndex >= 0;
    if (leftSide) {
        at(LeftSideLeftmostButtonIndex)->Data.Leftmost = true;
        // With buttons only, the left and right groups form one row, so where both exist their
        // meeting ends are not edges; just the two outer ends are marked.
        if (!(ButtonsOnlyStyle && rightSide))
            at(LeftSideRightmostButtonIndex)->Data.Rightmost = true;
    }
    if (rightSide) {
        if (!(ButtonsOnlyStyle && leftSide))
            at(RightSideLeftmostButtonIndex)->Data.Leftmost = true;
        at(RightSideRightmostButtonIndex)->Data.Rightmost = true;
    }
    // From here on the row counts as right-aligned, so GetClientExtent measures it from its
    // leftmost button. There is no text area for a button to overlap, hence the return.
    if (ButtonsOnlyStyle) {
        for (auto& b : viewInfo->ButtonsInfo)
            b->Data.LeftAlignment = false;
        return;
    }
    // A hot-flat inner button overlaps the text area by one pixel.
    auto widen = [&](int index, int dx, bool visibleToo) {
        TcxEditButtonViewInfo* b = at(index);
        // Native buttons, other styles and buttons that found no room keep their bounds.
        if (b->Data.Style != btsHotFlat || b->Data.NativeState != 0 || IsEmptyRect(b->Bounds))
            return;
        (dx > 0 ? b->Bounds.right : b->Bounds.left) += dx;
        RECT grown = b->VisibleBounds;
        (dx > 0 ? grown.right : grown.left) += dx;
        if (visibleToo && grown.left >= buttonsRect.left - 1 && grown.right <= buttonsRect.right + 1)
            b->VisibleBounds = grown;
    };
    if (leftSide)
        widen(LeftSideRightmostButtonIndex, 1, !rightSide);
    if (rightSide)
        widen(RightSideLeftmostButtonIndex, -1, !leftSide);
}

// ---- sizes -------------------------------------------------------------------------

void TcxCustomEditViewData::GetEditConstantPartSize(TcxCanvas* canvas, const TcxEditSizeProperties& sizeProperties,
                                                    SIZE& minContentSize, SIZE& size, TcxCustomEditViewInfo* viewInfo)
{
    // Without a view info from the caller, a temporary one is calculated for an unlimited area,
    // with the mouse at (-1,-1) so that nothing is hot. It is freed on return.
    ObjectPtr<TcxCustomEditViewInfo> temporary;
    if (!viewInfo) {
        temporary.reset(CreateInstance<TcxCustomEditViewInfo>(properties_->GetViewInfoClass()));
        viewInfo = temporary.get();
        Calculate(canvas, RECT{0, 0, INT_MAX, INT_MAX}, POINT{-1, -1}, cxmbNone, {}, viewInfo, false);
    }
    InternalGetEditConstantPartSize(canvas, IsInplace, sizeProperties, minContentSize, viewInfo, size);
}

void TcxCustomEditViewData::InternalGetEditConstantPartSize(TcxCanvas* canvas, bool isInplace,
                                                            const TcxEditSizeProperties&, SIZE& minContentSize,
                                                            TcxCustomEditViewInfo* viewInfo, SIZE& size)
{
    const RECT& b = viewInfo->Bounds;
    const RECT& c = viewInfo->ClientRect;
    // Whatever lies between bounds and client area is constant, however large the bounds: a client
    // area of {2,2,81,18} in {0,0,100,20} gives 21 by 4.
    size = SIZE{(b.right - b.left) - (c.right - c.left), (b.bottom - b.top) - (c.bottom - c.top)};
    minContentSize = SIZE{0, 0};
    // A stand-alone editor of fixed height does not grow with its buttons, so no minimum is
    // needed.
    if (!isInplace && !AutoHeight)
        return;
    int h = 0;
    TcxEditButtons* buttons = properties_->Buttons();
    for (int i = 0; i < buttons->Count(); ++i) {
        TcxEditButton* button = buttons->Items(i);
        if (button->Kind() == bkGlyph && VerifyBitmap(button->Glyph()))
            h = std::max(h, button->Glyph()->Height());
        if (isInplace && button->Kind() == bkText) {
            canvas->SetFont(style_->GetVisibleFont());
            h = std::max(h, canvas->TextHeight(button->VisibleCaption()));
        }
    }
    if (h <= 0)
        return;
    RECT extent = GetButtonsExtent(canvas);
    const TcxEditButtonStyle style = viewInfo->ButtonCount() > 0 ? viewInfo->ButtonsInfo[0]->Data.Style : btsDefault;
    // Turns the tallest glyph or caption into the full height a button needs around it.
    h += extent.top + extent.bottom + GetEditButtonsContentVerticalOffset(canvas, style, NativeStyle);
    // Just what the constant part does not cover is asked of the content: a needed height of 22
    // with a constant 4 gives 18, and one of 3 gives 0.
    minContentSize.cy = std::max(0, static_cast<int>(h - size.cy));
}

SIZE TcxCustomEditViewData::GetEditContentSize(TcxCanvas* canvas, const Variant& editValue,
                                               const TcxEditSizeProperties& sizeProperties)
{
    // In the button views no value is shown, so the content has no width of its own and the height
    // of one line of text.
    if (properties_->ButtonsViewStyle() == bvsNormal)
        return InternalGetEditContentSize(canvas, editValue, sizeProperties);
    canvas->SetFont(style_->GetVisibleFont());
    return SIZE{0, canvas->TextHeight("Zg") + GetTextEditContentSizeCorrection(this).cy};
}

SIZE TcxCustomEditViewData::GetEditSize(TcxCanvas* canvas, const Variant& editValue,
                                        TcxEditSizeProperties sizeProperties, TcxCustomEditViewInfo* viewInfo)
{
    SIZE constant{}, minContent{};
    GetEditConstantPartSize(canvas, sizeProperties, minContent, constant, viewInfo);
    // A negative width means that none is given; the width then comes from the content.
    const int givenWidth = sizeProperties.Width;
    // The content is measured in what the constant part leaves: 100 given and 21 constant leave
    // 79, and never less than 0.
    if (givenWidth >= 0)
        sizeProperties.Width = std::max(0, static_cast<int>(givenWidth - constant.cx));
    SIZE content = GetEditContentSize(canvas, editValue, sizeProperties);
    CheckSize(content, minContent);
    // A given width is returned as it is, even if the content is wider; the height is the sum in
    // both cases.
    return SIZE{givenWidth >= 0 ? givenWidth : constant.cx + content.cx, constant.cy + content.cy};
}
