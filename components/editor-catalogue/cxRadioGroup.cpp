/*
 * Draws radio buttons and runs the radio group editor built from them. The group turns a value
 * into an item index by comparing it with the items' values or captions, and turns an index back
 * into a value the same way; -1 means that no item matches. The value is the source of truth: the
 * selected index, the checks on the child buttons and the index in the view info are kept in step
 * with it. Focus on a button, or a new value, leads to the group, which updates these and then
 * raises its events. Handlers may free the group, so liveness tokens are tested after such calls.
 */
#include "components/editor-catalogue/cxRadioGroup.h"
#include "components/editors/cxEditStyles.h"

#include <algorithm>
#include <cstdint>

#include "components/data/cxVariants.h"
#include "components/editor-catalogue/cxExtEditConsts.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditUtils.h"
#include "components/foundation/cxGeometry.h"
#include "components/foundation/dxThemeManager.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/controls/ctldefs.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/hostlib/visual/messages.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using quelvo::sys::ScopeGuard;

namespace {

constexpr int kRadioThemePart = 2;  // BP_RADIOBUTTON

// The columns and rows of a black cell that hold a pixel of the flat
// checked radio mask.
SIZE MeasureRadioGlyph()
{
    // The system bitmap serves only to learn the cell size, so it is deleted as soon as its
    // dimensions are read. The zeroed BITMAP makes a failed load give w = h = 0, which ends in the
    // 13 by 13 fallback below.
    HBITMAP system = LoadBitmapA(nullptr, OBM_CHECKBOXES);
    BITMAP info{};
    if (system) GetObjectA(system, sizeof info, &info);
    if (system) DeleteObject(system);
    // The bitmap is taken as a grid of 4 columns and 3 rows, so 52 by 39 pixels would give cells
    // of 13 by 13.
    const int w = info.bmWidth / 4;
    const int h = info.bmHeight / 3;
    if (w <= 0 || h <= 0) return SIZE{13, 13};
    auto cell = MakeObject<TBitmap>();
    cell->SetSize(w, h);
    RECT r{0, 0, w, h};
    cell->Canvas()->Brush()->SetColor(clBlack);
    cell->Canvas()->FillRect(r);
    DrawFrameControl(cell->Canvas()->Handle(), &r, DFC_BUTTON, DFCS_FLAT | DFCS_CHECKED | DFCS_BUTTONRADIOMASK);
    const quelvo::gfx::Picture p = cell->ToPicture();
    // The mask drops the top byte of the pixel, so only its three colour channels decide whether
    // it counts as black.
    auto black = [&](int x, int y) { return (p.pixels[static_cast<std::size_t>(y) * p.width + x] & 0xFFFFFF) == 0; };
    SIZE size{0, 0};
    // Counts the columns that hold a black pixel, not the distance from the first to the last. The
    // inner loop stops at the first hit, so a column adds one at most; the rows are counted
    // likewise below.
    for (int x = 0; x < w; ++x) {
        bool any = false;
        for (int y = 0; y < h && !any; ++y) any = black(x, y);
        size.cx += any ? 1 : 0;
    }
    for (int y = 0; y < h; ++y) {
        bool any = false;
        for (int x = 0; x < w && !any; ++x) any = black(x, y);
        size.cy += any ? 1 : 0;
    }
    return size;
}

TcxButtonState ButtonStateOf(TcxRadioButtonState state)
{
    // Normal takes the default branch, as would a state value outside the enumeration.
    switch (state) {
    case rbsDisabled: return cxbsDisabled;
    case rbsHot: return cxbsHot;
    case rbsPressed: return cxbsPressed;
    default: return cxbsNormal;
    }
}

int ThemeStateOf(TcxRadioButtonState state, bool checked)
{
    // Indexed by the state itself, so the order of the entries must follow the enumeration. The
    // checked states lie four above the unchecked ones: hot and checked gives 2 + 4 = 6.
    static const int unchecked[] = {4, 2, 1, 3};  // disabled, hot, normal, pressed
    return unchecked[state] + (checked ? 4 : 0);
}

}  // namespace

SIZE cxRadioButtonGlyphSize()
{
    // Measured on the first call and kept for the life of the process, so later changes to the
    // system's drawing are not picked up here.
    static const SIZE size = MeasureRadioGlyph();
    return size;
}

// ---- construction ------------------------------------------------------------------------------

TClass TcxRadioButton::StaticClass()
{
    return DefineClass<TcxRadioButton, TRadioButton>("TcxRadioButton", [](ClassBuilder<TcxRadioButton>& b) {
        b.Property("LookAndFeel", &TcxRadioButton::LookAndFeel, &TcxRadioButton::SetLookAndFeel);
        // The declared default has to agree with the true that Construct gives parentBackground_;
        // change both together.
        b.Property("ParentBackground", &TcxRadioButton::ParentBackground, &TcxRadioButton::SetParentBackground)
            .Default(true);
        b.Property("PopupMenu", &TcxRadioButton::PopupMenu, &TcxRadioButton::SetPopupMenu);
        b.Property("WordWrap", &TcxRadioButton::WordWrap, &TcxRadioButton::SetWordWrap).Default(false);
    });
}

void TcxRadioButton::Construct(TComponent* owner)
{
    TRadioButton::Construct(owner);
    controlStyle_.Include(csDoubleClicks);
    canvas_ = MakeObject<TControlCanvas>();
    canvas_->SetControl(this);
    // The drawing canvas is built on a plain pointer to canvas_, so canvas_ has to exist first and
    // outlive it. Destroy therefore releases the two in the opposite order.
    cxCanvas_.reset(CreateObject<TcxCanvas>(canvas_.get()));
    lookAndFeel_.reset(CreateObject<TcxLookAndFeel>(this));
    lookAndFeel_->OnChanged = TcxLookAndFeelChangedEvent::Bind(this, &TcxRadioButton::LookAndFeelChanged);
    state_ = rbsNormal;
    parentBackground_ = true;
}

void TcxRadioButton::Destroy()
{
    // Tracking is ended first, while the button is still whole, because it was started with the
    // address of trackingCaller_, a member of this object.
    EndMouseTracking(&trackingCaller_);
    lookAndFeel_.reset();
    cxCanvas_.reset();
    canvas_.reset();
    TRadioButton::Destroy();
}

void TcxRadioButton::CreateParams(TCreateParams& params)
{
    TRadioButton::CreateParams(params);
    // The button type occupies the low bits of the style, so they are cleared before owner drawing
    // is put in; OR alone would mix two types. Painting then arrives as CN_DRAWITEM, and the
    // remaining style bits stay as the base set them.
    params.Style = (params.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

void TcxRadioButton::CreateHandle()
{
    TRadioButton::CreateHandle();
    // A new window may appear under a resting pointer, so the state is read from the real pointer
    // position instead of waiting for a mouse move.
    ShortUpdateState();
}

void TcxRadioButton::Notification(TComponent* component, TOperation operation)
{
    TRadioButton::Notification(component, operation);
    // The menu belongs to someone else. When it is freed the pointer is dropped here, so later
    // popups and shortcut tests do not reach a dead object.
    if (operation == opRemove && component == popupMenu_) SetPopupMenu(nullptr);
}

// ---- properties --------------------------------------------------------------------------------

void TcxRadioButton::SetPopupMenu(TComponent* value)
{
    // A component that is neither kind of popup menu counts as nullptr, so passing one clears the
    // present menu instead of being ignored.
    if (value && !As<TPopupMenu>(value) && !Supports<IcxPopupMenu>(value)) value = nullptr;
    if (value == popupMenu_) return;
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = value;
    if (value) value->FreeNotification(this);
}

void TcxRadioButton::SetParentBackground(bool value)
{
    if (value == parentBackground_) return;
    parentBackground_ = value;
    Invalidate();
}

void TcxRadioButton::SetWordWrap(bool value)
{
    if (value == wordWrap_) return;
    wordWrap_ = value;
    Invalidate();
}

bool TcxRadioButton::IsNativeStyle()
{
    return lookAndFeel_->NativeStyle() && AreVisualStylesAvailable(totButton);
}

void TcxRadioButton::LookAndFeelChanged(TcxLookAndFeel*, TcxLookAndFeelValues) { Invalidate(); }

bool TcxRadioButton::Focused()
{
    // At design time the button reports no focus, so Paint draws no focus rectangle there.
    return !ComponentState().Contains(csDesigning) && TRadioButton::Focused();
}

void TcxRadioButton::Invalidate()
{
    if (!HandleAllocated()) return;
    const RECT r{0, 0, Width(), Height()};
    // The background is not erased (FALSE): PaintGlyph covers the whole client area itself, and
    // Dispatch answers the erase message without drawing.
    InvalidateRect(Handle(), &r, FALSE);
}

void TcxRadioButton::InvalidateGlyph(int inflate)
{
    if (!HandleAllocated()) return;
    // Uses the rectangle worked out by the last Paint, so a change of size or alignment needs the
    // full Invalidate instead.
    const RECT r = cxRectInflate(glyphRect_, inflate, inflate);
    InvalidateRect(Handle(), &r, FALSE);
}

// ---- mouse state -------------------------------------------------------------------------------

void TcxRadioButton::UpdateState(TMouseButton, TShiftState shift, const POINT& p)
{
    // The tests run in order of rank: disabled, design time, mouse captured, plain pointer
    // position. With the capture held, leaving the button gives hot instead of normal, and
    // returning gives pressed again. Without it, hot also needs an empty shift state, so a pointer
    // that enters with the left button held down leaves the button normal. The button argument
    // plays no part.
    RECT client = ClientRect();
    const bool inside = PtInRect(&client, p) != FALSE;
    if (!Enabled()) SetState(rbsDisabled);
    else if (ComponentState().Contains(csDesigning)) SetState(rbsNormal);
    else if (HandleAllocated() && GetCapture() == Handle()) SetState(inside ? rbsPressed : rbsHot);
    else SetState(inside && shift.Empty() ? rbsHot : rbsNormal);
}

void TcxRadioButton::SetState(TcxRadioButtonState value)
{
    if (value == state_) return;
    state_ = value;
    // Only the glyph depends on the state, so the caption is left alone; the extra pixel on each
    // side covers the glyph's edge.
    InvalidateGlyph(1);
}

void TcxRadioButton::ShortUpdateState()
{
    if (!HandleAllocated()) return;
    // Rebuilds the pointer position and shift state from the system for events that carry neither,
    // such as enter, handle creation and a change of the enabled flag. A negative GetKeyState
    // result means that the key is down.
    const POINT p = ScreenToClient(GetMouseCursorPos());
    TShiftState shift;
    if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
    if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
    if (GetKeyState(VK_LBUTTON) < 0) shift.Include(ssLeft);
    if (GetKeyState(VK_RBUTTON) < 0) shift.Include(ssRight);
    UpdateState(mbLeft, shift, p);
}

void TcxRadioButton::StartTracking()
{
    if (!HandleAllocated()) return;
    RECT r = ClientRect();
    // The client rectangle is mapped to screen coordinates before tracking begins. TrackingEnded
    // and Destroy end the tracking through the same trackingCaller_.
    MapWindowRect(Handle(), nullptr, r);
    BeginMouseTracking(this, r, &trackingCaller_);
}

void TcxRadioButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TRadioButton::MouseDown(button, shift, x, y);
    // Runs after the base, so that the capture test in UpdateState sees the capture as the base
    // has left it.
    UpdateState(button, shift, POINT{x, y});
}

void TcxRadioButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TRadioButton::MouseUp(button, shift, x, y);
    UpdateState(button, shift, POINT{x, y});
}

void TcxRadioButton::MouseMove(TShiftState shift, int x, int y)
{
    TRadioButton::MouseMove(shift, x, y);
    UpdateState(mbLeft, shift, POINT{x, y});
    StartTracking();
}

void TcxRadioButton::MouseEnter()
{
    TRadioButton::MouseEnter();
    ShortUpdateState();
    StartTracking();
}

void TcxRadioButton::MouseLeave()
{
    TRadioButton::MouseLeave();
    TrackingEnded();
}

void TcxRadioButton::TrackingEnded()
{
    // The point (-1, -1) lies outside the client area, so the button becomes normal, unless it is
    // disabled or still holds the capture, in which case it is disabled or hot.
    UpdateState(mbLeft, {}, POINT{-1, -1});
    EndMouseTracking(&trackingCaller_);
}

// ---- focus, keys and menus ---------------------------------------------------------------------

void TcxRadioButton::DoEnter()
{
    // The enter's handlers may free the button.
    const auto alive = AliveToken();
    TRadioButton::DoEnter();
    // The token is read before any member, as the object may be gone. A button that is already
    // checked needs neither a new check nor a click.
    if (!*alive || Checked()) return;
    // The check is set with clicks switched off, and the one click is then raised explicitly
    // below, except while the form is loading. The guard switches clicks on again even if setting
    // the check throws.
    SetClicksDisabled(true);
    {
        quelvo::sys::ScopeGuard enable([this] { SetClicksDisabled(false); });
        SetChecked(true);
    }
    if (!ComponentState().Contains(csLoading)) Click();
}

void TcxRadioButton::DoContextPopup(POINT mousePos, bool& handled)
{
    TRadioButton::DoContextPopup(mousePos, handled);
    if (handled) return;
    // The pair (-1, -1) stands for a request from the keyboard, which has no position; the menu
    // then opens at the button's top left corner.
    if (mousePos.x == -1 && mousePos.y == -1) mousePos = POINT{0, 0};
    const POINT p = ClientToScreen(mousePos);
    handled = DoShowPopupMenu(popupMenu_, p.x, p.y);
}

bool TcxRadioButton::DoShowPopupMenu(TComponent* menu, int x, int y) { return ShowPopupMenu(this, menu, x, y); }

void TcxRadioButton::WMContextMenu(TMessage& m)
{
    if (m.Result != 0) return;
    if (ComponentState().Contains(csDesigning)) return TRadioButton::Dispatch(m);
    POINT p{MessageX(m.LParam), MessageY(m.LParam)};
    // Only when both coordinates are -1 is this a keyboard request. A pointer at screen position
    // (-1, 50), possible with a monitor to the left, is still converted to client coordinates.
    // DoContextPopup thus receives either a client point or the untouched (-1, -1).
    if (p.x != -1 || p.y != -1) {
        p = ScreenToClient(p);
        RECT client = ClientRect();
        // The window system's handling, not the control's popup.
        if (!PtInRect(&client, p)) return DefaultHandler(m);
    }
    bool handled = false;
    DoContextPopup(p, handled);
    m.Result = handled ? 1 : 0;
    if (!handled) TRadioButton::Dispatch(m);
}

void TcxRadioButton::CNKeyDown(TMessage& m)
{
    // A key that the popup menu takes as its shortcut is marked as handled and goes no further;
    // other keys follow the base's route.
    if (IsPopupMenuShortCut(popupMenu_, m)) {
        m.Result = 1;
        return;
    }
    TRadioButton::Dispatch(m);
}

void TcxRadioButton::WMWindowPosChanged(TMessage& m)
{
    TRadioButton::Dispatch(m);
    // With a themed parent background the button shows the part of the parent that lies beneath
    // it, so a move makes the painted picture stale even though the button itself has not changed.
    if (!ComponentState().Contains(csDestroying) && parentBackground_ && IsNativeStyle()) Invalidate();
}

void TcxRadioButton::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CN_DRAWITEM: return CNDrawItem(m);
    case CN_MEASUREITEM: return CNMeasureItem(m);
    // Reports the background as erased without drawing. Paint fills the client area itself, and a
    // separate erase would only make the button flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    case WM_CONTEXTMENU: return WMContextMenu(m);
    case WM_WINDOWPOSCHANGED: return WMWindowPosChanged(m);
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: return CNKeyDown(m);
    // The glyph is repainted after the base has handled the message, since an owner-drawn button
    // gets no picture of its check from the system.
    case BM_SETCHECK:
        TRadioButton::Dispatch(m);
        InvalidateGlyph(0);
        return;
    case CM_SYSCOLORCHANGE:
        TRadioButton::Dispatch(m);
        Invalidate();
        return;
    // Updating the state repaints the glyph at most, but the caption's colour also depends on the
    // enabled flag, so the whole button is invalidated as well.
    case CM_ENABLEDCHANGED:
        TRadioButton::Dispatch(m);
        ShortUpdateState();
        Invalidate();
        return;
    default: TRadioButton::Dispatch(m);
    }
}

// ---- painting ----------------------------------------------------------------------------------

void TcxRadioButton::CNMeasureItem(TMessage& m)
{
    auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    item->itemWidth = static_cast<UINT>(Width());
    item->itemHeight = static_cast<UINT>(Height());
    m.Result = TRUE;
}

void TcxRadioButton::CNDrawItem(TMessage& m)
{
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
    canvas_->SetHandle(item.hDC);
    // The device context is only lent for this message. The guard detaches it even when painting
    // throws, so the canvas does not keep a handle that has expired.
    quelvo::sys::ScopeGuard release([this] { canvas_->SetHandle(nullptr); });
    Paint();
    m.Result = TRUE;
}

RECT TcxRadioButton::CorrectTextRect(const RECT& r, bool native)
{
    // The left and top amounts are added and the right and bottom ones subtracted, so positive
    // numbers shrink the rectangle and a top of -1 lifts the text by one pixel. For a stand-alone,
    // unthemed button without word wrap and with the glyph on the left, {14, 0, 100, 20} becomes
    // {19, -1, 100, 20}.
    struct Amounts {
        int left, top, right, bottom;
    };
    const bool leftJustify = Alignment() == taLeftJustify;
    Amounts a{};
    if (IsInplace()) a = native ? Amounts{3, 0, 0, 0} : Amounts{5, 0, 1, 0};
    else if (!native && !wordWrap_) a = leftJustify ? Amounts{2, -1, 1, 0} : Amounts{5, -1, 0, 0};
    else if (!native) a = leftJustify ? Amounts{2, -1, 6, 0} : Amounts{5, -1, 2, 0};
    else if (!wordWrap_) a = leftJustify ? Amounts{0, -1, 1, 0} : Amounts{3, -1, 0, 0};
    else a = leftJustify ? Amounts{0, -1, 3, 0} : Amounts{3, -1, 0, 0};
    return RECT{r.left + a.left, r.top + a.top, r.right - a.right, r.bottom - a.bottom};
}

int TcxRadioButton::TextFlags() const
{
    int flags = cxtfLeft | cxtfVCenter | cxtfShowPrefix;
    return flags | (wordWrap_ ? cxtfNoClip | cxtfWordBreak : cxtfSingleLine);
}

SIZE TcxRadioButton::PaintGlyphSize(bool native, int themeState)
{
    // The unthemed size is measured once and shared. The themed one depends on the state and needs
    // the canvas handle, so this must run while CNDrawItem has the device context attached.
    if (!native) return cxRadioButtonGlyphSize();
    SIZE size{};
    dxUxTheme::GetThemePartSize(OpenTheme(totButton), cxCanvas_->Handle(), kRadioThemePart, themeState, TS_TRUE, size);
    return size;
}

void TcxRadioButton::PaintGlyph(bool native, int themeState)
{
    const RECT client{0, 0, Width(), Height()};
    // Both branches cover the whole client area, in opposite order. The themed glyph goes on top
    // of a background painted first. The unthemed one is drawn first and then cut out of the clip
    // region, so that the fill cannot overwrite it.
    if (native) {
        if (IsInplace() || !parentBackground_) cxCanvas_->FillRect(client, nullptr);
        else dxUxTheme::DrawThemeParentBackground(Handle(), cxCanvas_->Handle(), &client);
        dxUxTheme::DrawThemeBackground(OpenTheme(totButton), cxCanvas_->Handle(), kRadioThemePart, themeState,
                                       glyphRect_);
        return;
    }
    TcxCustomLookAndFeelPainterClass painter = lookAndFeel_->GetAvailablePainter(totButton);
    painter->DrawRadioButton(cxCanvas_.get(), glyphRect_.left, glyphRect_.top, ButtonStateOf(state_), Checked(),
                             Focused(), Color(), ComponentState().Contains(csDesigning));
    cxCanvas_->ExcludeClipRect(glyphRect_);
    cxCanvas_->SetBrushColor(Color());
    cxCanvas_->FillRect(client);
}

void TcxRadioButton::PaintCaption(bool native, RECT& textRect)
{
    cxCanvas_->Font()->Assign(Font());
    const bool disabled = !Enabled();
    if (disabled) cxCanvas_->Font()->SetColor(clBtnShadow);
    // Needs glyphRect_ from the current Paint: the text gets the space on the other side of the
    // glyph. The corrected rectangle goes back to the caller, which places the focus rectangle by
    // it.
    textRect = Alignment() == taRightJustify ? RECT{glyphRect_.right, 0, Width(), Height()}
                                             : RECT{0, 0, glyphRect_.left, Height()};
    textRect = CorrectTextRect(textRect, native);
    cxCanvas_->Brush()->SetStyle(bsClear);
    // A disabled themed button is drawn as enabled text in the shadow colour set above, while a
    // disabled unthemed one passes false and leaves the disabled look to the text routine. The
    // clear brush keeps the text from painting over the background.
    cxCanvas_->DrawTexT(Caption(), textRect, TextFlags(), !(disabled && !native));
    cxCanvas_->Brush()->SetStyle(bsSolid);
}

void TcxRadioButton::PaintFocus(const RECT& textRect, int flags)
{
    RECT r = textRect;
    // Shrinks the rectangle to the measured text, with the same flags as the drawing so that both
    // wrap and centre alike. It is then grown, and clipped last: in a cell 20 pixels high a bottom
    // of 21 becomes 19, while a stand-alone button allows 20.
    cxCanvas_->TextExtent(Caption(), r, flags);
    r = cxRectInflate(r, 1, 1);
    r.bottom += 1;
    if (IsInplace()) {
        r.top = std::max<LONG>(r.top, 1);
        r.bottom = std::min<LONG>(r.bottom, Height() - 1);
        r.right = std::min<LONG>(r.right, Width());
    } else {
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, Width());
        r.bottom = std::min<LONG>(r.bottom, Height());
        // With the glyph on the right, the focus rectangle stops at the glyph's left edge instead
        // of running across it.
        if (Alignment() == taLeftJustify) r.right = std::min<LONG>(r.right, glyphRect_.left);
    }
    cxCanvas_->SetBrushColor(Color());
    cxCanvas_->Font()->SetColor(Font()->Color());
    cxCanvas_->DrawFocusRect(r);
}

void TcxRadioButton::Paint()
{
    const bool native = IsNativeStyle();
    const int themeState = ThemeStateOf(state_, Checked());
    const SIZE glyph = PaintGlyphSize(native, themeState);
    // The glyph's place must be settled before anything is drawn, because the glyph, the caption,
    // the focus rectangle and later partial repaints all read glyphRect_. A height of 17 with a
    // glyph of 13 gives top 2 and bottom 15.
    glyphRect_.top = (Height() - glyph.cy) / 2;
    glyphRect_.bottom = glyphRect_.top + glyph.cy;
    if (Alignment() == taRightJustify) {
        glyphRect_.left = !native && !IsInplace() ? 1 : 0;
        glyphRect_.right = glyphRect_.left + glyph.cx;
    } else {
        glyphRect_.right = Width();
        glyphRect_.left = glyphRect_.right - glyph.cx;
    }
    PaintGlyph(native, themeState);
    RECT textRect{};
    PaintCaption(native, textRect);
    if (Focused() && !Caption().empty()) PaintFocus(textRect, TextFlags());
}

// ---- radio group items -------------------------------------------------------------------------

TClass TcxRadioGroupItem::StaticClass()
{
    return DefineClass<TcxRadioGroupItem, TcxButtonGroupItem>(
        "TcxRadioGroupItem", [](ClassBuilder<TcxRadioGroupItem>& b) {
            using I = TcxRadioGroupItem;
            b.Property("Caption", &I::Caption, &I::SetCaption);
            b.Property("Value", &I::Value, &I::SetValue).Stored(&I::IsValueStored);
            b.Property("Tag", &I::Tag, &I::SetTag).Default(0);
        });
}

void TcxRadioGroupItem::Construct(TCollection* collection)
{
    // Null means that the item has no value of its own, and its caption then serves as the value
    // in both directions.
    value_ = Variant::Null();
    TcxButtonGroupItem::Construct(collection);
}

void TcxRadioGroupItem::SetValue(const Variant& value)
{
    if (InternalVarEqualsExact(value_, value)) return;
    value_ = value;
    NotifyChanged();
}

void TcxRadioGroupItem::Assign(TPersistent* source)
{
    // The value is copied only from another radio item; the base then deals with the source,
    // whatever its type.
    if (auto* s = As<TcxRadioGroupItem>(source)) SetValue(s->value_);
    TcxButtonGroupItem::Assign(source);
}

TClass TcxRadioGroupItems::StaticClass()
{
    return DefineClass<TcxRadioGroupItems, TcxButtonGroupItems>("TcxRadioGroupItems");
}

// ---- radio group properties --------------------------------------------------------------------

TClass TcxCustomRadioGroupProperties::StaticClass()
{
    return DefineClass<TcxCustomRadioGroupProperties, TcxCustomButtonGroupProperties>("TcxCustomRadioGroupProperties");
}

void TcxCustomRadioGroupProperties::Construct(TPersistent* owner)
{
    TcxCustomButtonGroupProperties::Construct(owner);
    defaultCaption_ = cxGetResourceString(cxSRadioGroupDefaultCaption);
}

TcxButtonGroupItems* TcxCustomRadioGroupProperties::CreateItems()
{
    auto* items = CreateObject<TcxRadioGroupItems>();
    // The item class given here decides what the collection creates, which lets the properties
    // treat its entries as radio items with a value.
    items->Construct(this, TcxRadioGroupItem::StaticClass());
    return items;
}

TClass TcxCustomRadioGroupProperties::GetViewDataClass() { return TcxCustomRadioGroupViewData::StaticClass(); }
TClass TcxCustomRadioGroupProperties::GetContainerClass() { return TcxRadioGroup::StaticClass(); }
TClass TcxCustomRadioGroupProperties::GetViewInfoClass() { return TcxCustomRadioGroupViewInfo::StaticClass(); }

void TcxCustomRadioGroupProperties::Assign(TPersistent* source)
{
    auto* s = As<TcxCustomRadioGroupProperties>(source);
    if (!s) {
        TcxCustomButtonGroupProperties::Assign(source);
        return;
    }
    // The copies run as one update, and the guard closes it even if a setter throws, so the update
    // count stays balanced.
    BeginUpdate();
    ScopeGuard end([this] { EndUpdate(); });
    TcxCustomButtonGroupProperties::Assign(source);
    SetDefaultValue(s->defaultValue_);
    SetWordWrap(s->WordWrap());
}

bool TcxCustomRadioGroupProperties::ItemHoldsValue(int index, const Variant& value)
{
    if (index < 0 || index >= Items()->Count()) return false;
    TcxRadioGroupItem* item = Items()->Items(index);
    // An item without a value is matched by its caption against the value's text, so the caption
    // "2" matches the number 2. An item with a value is matched by that value alone, and its
    // caption is ignored.
    return item->Value().IsNull() ? item->Caption() == VarToStr(value) : VarEqualsExact(value, item->Value());
}

int TcxCustomRadioGroupProperties::GetRadioGroupItemIndex(const Variant& value)
{
    // The first match wins, so of two items holding the same value the later one is not found by
    // value.
    for (int i = 0; i < Items()->Count(); ++i)
        if (ItemHoldsValue(i, value)) return i;
    return -1;
}

std::string TcxCustomRadioGroupProperties::GetDisplayText(const Variant& editValue, bool)
{
    const int index = GetRadioGroupItemIndex(editValue);
    return index < 0 ? defaultCaption_ : Items()->Items(index)->Caption();
}

void TcxCustomRadioGroupProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool)
{
    // The display value is the item's index, not its text; the control's PrepareEditValue makes
    // the opposite step.
    displayValue = Variant(static_cast<std::int32_t>(GetRadioGroupItemIndex(editValue)));
}

bool TcxCustomRadioGroupProperties::CompareDisplayValues(const Variant& value1, const Variant& value2)
{
    // Compares what would be shown, not the raw values: two different values that match no item
    // both give -1 and so count as equal.
    return GetRadioGroupItemIndex(value1) == GetRadioGroupItemIndex(value2);
}

TcxEditSupportedOperations TcxCustomRadioGroupProperties::GetSupportedOperations()
{
    TcxEditSupportedOperations operations{esoAlwaysHotTrack, esoAutoHeight,     esoFiltering,
                                          esoHorzAlignment,  esoSorting,        esoSortingByDisplayText};
    if (Items()->Count() > 0) operations.Include(esoHotTrack);
    return operations;
}

int TcxCustomRadioGroupProperties::GetColumnCount()
{
    // More columns than items would leave empty ones, so 3 columns with 2 items give 2. A group
    // without items gives 1 instead of 0.
    const int columns = std::min(Columns(), Items()->Count());
    return columns == 0 ? 1 : columns;
}

void TcxCustomRadioGroupProperties::SetDefaultCaption(const std::string& value)
{
    if (value == defaultCaption_) return;
    defaultCaption_ = value;
    Changed();
}

bool TcxCustomRadioGroupProperties::IsDefaultCaptionStored() const
{
    // Compared with the resource string itself, so a caption that was set explicitly but equals
    // that string counts as not stored.
    return defaultCaption_ != cxGetResourceString(cxSRadioGroupDefaultCaption);
}

void TcxCustomRadioGroupProperties::SetDefaultValue(const Variant& value)
{
    if (InternalVarEqualsExact(value, defaultValue_)) return;
    // This is the value the group takes when no item is selected.
    defaultValue_ = value;
    Changed();
}

TClass TcxRadioGroupProperties::StaticClass()
{
    return DefineClass<TcxRadioGroupProperties, TcxCustomRadioGroupProperties>(
        "TcxRadioGroupProperties", [](ClassBuilder<TcxRadioGroupProperties>& b) {
            using P = TcxRadioGroupProperties;
            b.Property("AssignedValues", &P::AssignedValues, &P::SetAssignedValues);
            b.Property("Columns", &P::Columns, &P::SetColumns).Default(1);
            b.Property("DefaultCaption", &P::DefaultCaption, &P::SetDefaultCaption).Stored(&P::IsDefaultCaptionStored);
            b.Property("DefaultValue", &P::DefaultValue, &P::SetDefaultValue).Stored(&P::IsDefaultValueStored);
            b.Property("ImmediatePost", &P::ImmediatePost, &P::SetImmediatePost).Default(false);
            b.Property("Items", &P::Items, &P::SetItems);
            b.Property("ReadOnly", &P::ReadOnly, &P::SetReadOnly).Stored(&P::IsReadOnlyStored);
            b.Property("WordWrap", &P::WordWrap, &P::SetWordWrap).Default(false);
            b.EventProperty("OnChange", &P::OnChange);
            b.EventProperty("OnEditValueChanged", &P::OnEditValueChanged);
        });
}

// ---- radio group view --------------------------------------------------------------------------

int RadioGroupButtonThemeState(TcxEditButtonState state, bool checked)
{
    // The edit button states are ordered differently from those of the stand-alone button, so this
    // table must not be exchanged with the one in ThemeStateOf. Selected and checked gives 2 + 4 =
    // 6.
    static const int unchecked[] = {4, 1, 3, 2};  // disabled, normal, pressed, selected
    return unchecked[state] + (checked ? 4 : 0);
}

TClass TcxCustomRadioGroupViewData::StaticClass()
{
    return DefineClass<TcxCustomRadioGroupViewData, TcxButtonGroupViewData>("TcxCustomRadioGroupViewData");
}

void TcxCustomRadioGroupViewData::Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p,
                                            TcxMouseButton button, TShiftState shift, TcxCustomEditViewInfo* viewInfo,
                                            bool isMouseEvent)
{
    TcxButtonGroupViewData::Calculate(canvas, bounds, p, button, shift, viewInfo, isMouseEvent);
    // Set after the base calculation, so that the style's colour replaces whatever background the
    // base chose.
    viewInfo->SetBackgroundColor(Style()->Color());
}

void TcxCustomRadioGroupViewData::EditValueToDrawValue(TcxCanvas*, const Variant& editValue,
                                                       TcxCustomEditViewInfo* viewInfo)
{
    // Only the index goes into the view info; drawing a button and choosing its theme state
    // compare against it, so it has to be up to date before either runs.
    static_cast<TcxCustomRadioGroupViewInfo*>(viewInfo)->ItemIndex =
        GetRadioProperties()->GetRadioGroupItemIndex(editValue);
    if (PaintOptions.Contains(epoAutoHeight)) viewInfo->PaintOptions.Include(epoAutoHeight);
}

void TcxCustomRadioGroupViewData::GetEditMetrics(bool autoHeight, TcxCanvas* canvas, TcxEditMetrics& m)
{
    const bool native = IsButtonNativeStyle(Style()->LookAndFeel());
    m.ColumnOffset = IsInplace ? 1 : 6;
    m.ColumnWidthCorrection = IsInplace ? -2 : -6;
    m.ColumnGap = 0;
    // The column metrics above need no canvas. Without one the rest of the structure is left as
    // the caller passed it.
    if (!canvas) return;
    (void)autoHeight;
    m.TextWidthCorrection = native ? 1 : 3;
    m.AutoHeightWidthCorrection = IsInplace ? -5 : -6;
    m.ButtonExtraWidth = native ? 5 : 7;
    m.ExtraTotalWidth = IsInplace ? 1 : 6;
    // The measured size is the default; with themes it is replaced by the size of the unchecked
    // normal part, whose state number is 1.
    m.GlyphSize = cxRadioButtonGlyphSize();
    if (native)
        dxUxTheme::GetThemePartSize(OpenTheme(totButton), canvas->Handle(), kRadioThemePart, 1, TS_TRUE, m.GlyphSize);
}

void TcxCustomRadioGroupViewData::CalculateButtonNativeState(TcxCustomEditViewInfo* viewInfo,
                                                             TcxGroupBoxButtonViewInfo* button)
{
    if (!button->Data.NativeStyle) return;
    // The selected index must already be in the view info, otherwise the state is worked out for
    // the previous selection. NativeState is then set before the transparency query below, which
    // asks about exactly that state.
    const bool checked = button->ButtonIndex == static_cast<TcxCustomRadioGroupViewInfo*>(viewInfo)->ItemIndex;
    button->Data.NativePart = kRadioThemePart;
    button->Data.NativeState = RadioGroupButtonThemeState(button->Data.State, checked);
    button->Data.BackgroundPartiallyTransparent =
        dxUxTheme::IsThemeBackgroundPartiallyTransparent(OpenTheme(totButton), kRadioThemePart,
                                                         button->Data.NativeState) != FALSE;
}

TClass TcxCustomRadioGroupViewInfo::StaticClass()
{
    return DefineClass<TcxCustomRadioGroupViewInfo, TcxButtonGroupViewInfo>("TcxCustomRadioGroupViewInfo");
}

RECT TcxCustomRadioGroupViewInfo::GlyphRect(TcxEditButtonViewInfo* button, const SIZE& glyph) const
{
    const RECT& b = button->Bounds;
    // The glyph sits at the left edge, centred vertically: bounds from 10 to 30 and a glyph 13
    // high give a top of 13 and a bottom of 26.
    const int top = b.top + (cxRectHeight(b) - glyph.cy) / 2;
    const int shift = IsDBEditPaintCopyDrawing && !button->Data.NativeStyle ? 1 : 0;
    return RECT{b.left + shift, top, b.left + shift + glyph.cx, top + glyph.cy};
}

void TcxCustomRadioGroupViewInfo::DrawButtonCaption(TcxCanvas* canvas, TcxGroupBoxButtonViewInfo* button,
                                                     const RECT& glyph)
{
    PrepareCanvasFont(canvas);
    canvas->SetFont(Font);
    canvas->Font()->SetColor(TextColor);
    RECT text{glyph.right, button->Bounds.top, button->Bounds.right, button->Bounds.bottom};
    ExtendRect(text, button->Data.NativeStyle ? RECT{3, -1, 0, -1} : RECT{5, 0, 1, 0});
    if (IsDBEditPaintCopyDrawing) OffsetRect(&text, 0, -1);
    canvas->Brush()->SetStyle(bsClear);
    canvas->DrawTexT(button->Caption, text, static_cast<int>(DrawTextFlags), true);
    canvas->Brush()->SetStyle(bsSolid);
    // In a cell this draws no focus rectangle. For a stand-alone group the text is measured again
    // with the flags it was drawn with, so the frame fits the text and not the whole button.
    if (IsInplace || !Focused) return;
    RECT focus = text;
    canvas->TextExtent(button->Caption, focus, static_cast<int>(DrawTextFlags));
    InflateRect(&focus, 1, 1);
    ++focus.bottom;
    canvas->SetBrushColor(BackgroundColor());
    canvas->DrawFocusRect(focus);
}

void TcxCustomRadioGroupViewInfo::DrawButton(TcxCanvas* canvas, int buttonVisibleIndex)
{
    auto* button = static_cast<TcxGroupBoxButtonViewInfo*>(ButtonsInfo[static_cast<std::size_t>(buttonVisibleIndex)].get());
    // The same number picks the button's layout and is compared with the selected item, so the
    // buttons in the view have to stand in the order of the items.
    const bool checked = buttonVisibleIndex == ItemIndex;
    const bool native = button->Data.NativeStyle;
    SIZE size = cxRadioButtonGlyphSize();
    if (native)
        dxUxTheme::GetThemePartSize(OpenTheme(totButton), canvas->Handle(), kRadioThemePart, button->Data.NativeState,
                                    TS_TRUE, size);
    const RECT glyph = GlyphRect(button, size);
    // Saving the device context lets the two clip changes below be undone together, also on an
    // exception; otherwise the next button would be drawn with this one's clipping.
    const int saved = SaveDC(canvas->Handle());
    ScopeGuard restore([&] { RestoreDC(canvas->Handle(), saved); });
    canvas->IntersectClipRect(button->Bounds);
    if (native) {
        dxUxTheme::DrawThemeBackground(OpenTheme(totButton), canvas->Handle(), kRadioThemePart,
                                       button->Data.NativeState, &glyph, nullptr);
    } else {
        // Both tables are indexed by enumeration values, so their order is part of their meaning.
        // State 3, selected, becomes hot, and style 2 becomes the flat look. The painter is told
        // there is no focus because the caption routine draws that.
        static const TcxButtonState byState[] = {cxbsDisabled, cxbsNormal, cxbsPressed, cxbsHot};
        static const TcxLookAndFeelKind byStyle[] = {lfStandard, lfStandard, lfFlat,     lfStandard,
                                                     lfStandard, lfUltraFlat, lfOffice11};
        GetPainterClass(false, byStyle[button->Data.Style])
            ->DrawRadioButton(canvas, glyph.left, glyph.top, byState[button->Data.State], checked, false,
                              BackgroundColor(), IsDesigning);
    }
    // The glyph is cut out of the clip region before the fill, which would otherwise erase it. A
    // transparent view skips the fill and keeps what is already beneath.
    canvas->ExcludeClipRect(glyph);
    if (!Transparent) {
        canvas->SetBrushColor(BackgroundColor());
        canvas->FillRect(button->Bounds);
    }
    DrawButtonCaption(canvas, button, glyph);
}

// ---- radio group buttons -----------------------------------------------------------------------

TClass TcxCustomRadioGroupButton::StaticClass()
{
    return DefineClass<TcxCustomRadioGroupButton, TcxRadioButton>("TcxCustomRadioGroupButton");
}

void TcxCustomRadioGroupButton::Construct(TComponent* owner)
{
    TcxRadioButton::Construct(owner);
    // The base has to run first, since the group is found through the owner. From then on the
    // button's look follows the group's style.
    if (TcxCustomRadioGroup* group = RadioGroup()) LookAndFeel()->SetMasterLookAndFeel(group->Style()->LookAndFeel());
}

void TcxCustomRadioGroupButton::SetCheckedSilently(bool value)
{
    // Lets the group change a check without the button reporting it as a click; the guard restores
    // clicks even if the change throws.
    SetClicksDisabled(true);
    ScopeGuard enable([this] { SetClicksDisabled(false); });
    SetChecked(value);
}

TcxCustomRadioGroup* TcxCustomRadioGroupButton::RadioGroup() const { return As<TcxCustomRadioGroup>(Owner()); }

int TcxCustomRadioGroupButton::ButtonIndex() const
{
    // Searched for on each call instead of being stored, so the result stays right when buttons
    // are added or removed. It is -1 without a group or when the group does not list this button.
    TcxCustomRadioGroup* group = RadioGroup();
    if (!group) return -1;
    for (int i = 0; i < group->ButtonCount(); ++i)
        if (group->Buttons(i) == this) return i;
    return -1;
}

// These four questions are passed on to the group, so its buttons behave alike. Without a group
// the button is neither in a cell nor themed and has no menu, and only focus falls back to the
// base.
bool TcxCustomRadioGroupButton::IsInplace() { return RadioGroup() && RadioGroup()->IsInplace(); }
bool TcxCustomRadioGroupButton::IsNativeStyle() { return RadioGroup() && RadioGroup()->IsButtonNativeStyle(); }
bool TcxCustomRadioGroupButton::CanFocus() { return RadioGroup() ? RadioGroup()->CanFocusEx() : TcxRadioButton::CanFocus(); }
TPopupMenu* TcxCustomRadioGroupButton::GetPopupMenu() { return RadioGroup() ? RadioGroup()->GetPopupMenu() : nullptr; }

void TcxCustomRadioGroupButton::Click()
{
    TcxRadioButton::Click();
    // A click on a button also counts as a click on the group, but not while the group is loading.
    if (TcxCustomRadioGroup* group = RadioGroup(); group && !group->IsLoading()) group->Click();
}

// Focus arriving on a button selects its item, as far as editing allows.
void TcxCustomRadioGroupButton::DoEnter()
{
    TcxCustomRadioGroup* group = RadioGroup();
    if (!group) return;
    group->ShortRefreshContainer(false);
    // The base's enter, which checks the button and clicks it, is not called here. Selection runs
    // through the group instead, so that the value changes along with the check, and nothing
    // happens if the item is already selected.
    if (ButtonIndex() == group->ItemIndex()) return;
    // The editing and change handlers may free the group, this button with it.
    const auto alive = group->AliveToken();
    group->LockChangeEvents(true);
    // Captures the group and its token by value, not the button, because the button may be gone
    // when the guard runs. A group that has been freed is not touched.
    ScopeGuard unlock([group, alive] {
        if (*alive) group->LockChangeEvents(false);
    });
    SelectOnEnter();
}

void TcxCustomRadioGroupButton::SelectOnEnter()
{
    TcxCustomRadioGroup* group = RadioGroup();
    // Focus may move while the group itself is changing checks; that must not count as a choice by
    // the user.
    if (group->IsUpdatingButtons()) return;
    // Read once at the start, since the handlers called below may move the focus. It marks the
    // change as the user's, which calls for permission to edit before and allows an immediate post
    // after.
    const bool focused = Focused();
    const auto alive = group->AliveToken();
    if (focused && !group->DoEditing()) return;
    if (!*alive) return;
    group->SetUserChangeFlag(focused);
    {
        ScopeGuard clear([group, alive] {
            if (*alive) group->SetUserChangeFlag(false);
        });
        group->SetItemIndex(ButtonIndex());
    }
    if (focused && *alive) group->PostFromButton();
}

void TcxCustomRadioGroupButton::DoExit()
{
    // The exit's handlers may free the group, this button with it.
    const auto alive = AliveToken();
    TcxRadioButton::DoExit();
    if (!*alive) return;
    if (TcxCustomRadioGroup* group = RadioGroup()) group->ShortRefreshContainer(false);
}

void TcxCustomRadioGroupButton::KeyPress(char& key)
{
    TcxRadioButton::KeyPress(key);
    // Space and backspace are swallowed when the group may not be changed. The base has already
    // run, so its handlers still see the key.
    if ((key == '\b' || key == ' ') && RadioGroup() && !RadioGroup()->CanModify()) key = 0;
}

void TcxCustomRadioGroupButton::WndProc(TMessage& m)
{
    TcxCustomRadioGroup* group = RadioGroup();
    const bool press = m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK;
    if (group && press && group->DragMode() == dmAutomatic && !group->IsDesigning()) {
        // The press starts a drag of the whole group and is not passed on, so the button is
        // neither pressed nor selected by it.
        group->BeginDrag(false);
        return;
    }
    TcxRadioButton::WndProc(m);
}

void TcxCustomRadioGroupButton::DefaultHandler(TMessage& m) { TcxRadioButton::DefaultHandler(m); }

void TcxCustomRadioGroupButton::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CN_COMMAND: return CNCommand(m);
    case WM_GETDLGCODE:
        TcxRadioButton::Dispatch(m);
        // In a cell the button asks for the arrow and Tab keys, which dialog navigation would
        // otherwise consume. The bits are added after the base has written its own answer.
        if (IsInplace()) m.Result |= DLGC_WANTARROWS | DLGC_WANTTAB;
        return;
    default: return TcxRadioButton::Dispatch(m);
    }
}

// Only the selected button, or one the group lets change, takes a click.
void TcxCustomRadioGroupButton::CNCommand(TMessage& m)
{
    // Handlers run from here can cause another command for the same button; it is dropped instead
    // of being handled inside the first.
    if (inCommand_) return;
    inCommand_ = true;
    ScopeGuard done([this] { inCommand_ = false; });
    const WORD code = HIWORD(m.WParam);
    if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return;
    TcxCustomRadioGroup* group = RadioGroup();
    try {
        // The order matters: the selected button passes without a question, and editing is
        // requested only if the group can be modified at all. Exceptions go to the application's
        // handler, so they do not escape through the window procedure.
        if (!group || ButtonIndex() == group->ItemIndex() || (group->CanModify() && group->DoEditing()))
            TcxRadioButton::Dispatch(m);
    } catch (...) {
        Application->HandleException(this);
    }
}

// ---- radio group control -----------------------------------------------------------------------

TClass TcxCustomRadioGroup::StaticClass()
{
    return DefineClass<TcxCustomRadioGroup, TcxCustomButtonGroup>("TcxCustomRadioGroup");
}

TClass TcxCustomRadioGroup::GetPropertiesClass() const { return TcxRadioGroupProperties::StaticClass(); }

void TcxCustomRadioGroup::Construct(TComponent* owner)
{
    TcxCustomButtonGroup::Construct(owner);
    SetControlStyle(TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable});
    itemIndex_ = -1;
    // Switched off before the bounds are set, so that automatic sizing does not replace the
    // starting size.
    SetAutoSize(false);
    SetBounds(Left(), Top(), 185, 105);
    SetParentColor(!IsInplace());
}

// The group must be the owner, because the button finds its group through its owner and not
// through its parent.
TWinControl* TcxCustomRadioGroup::GetButtonInstance() { return CreateObject<TcxCustomRadioGroupButton>(this); }

void TcxCustomRadioGroup::CheckButton(int index, bool checked)
{
    // Indexes out of range, -1 included, are ignored, which lets callers pass the old or the new
    // selection without a test.
    if (index < 0 || index >= ButtonCount()) return;
    updating_ = true;
    ScopeGuard done([this] { updating_ = false; });
    RadioButton(index)->SetCheckedSilently(checked);
}

void TcxCustomRadioGroup::SetItemIndex(int value)
{
    if (IsLoading()) {
        // During loading the index is only remembered, as the items and buttons it refers to may
        // not be there yet; Loaded applies it.
        loadedItemIndex_ = value;
        return;
    }
    // With 3 buttons, 5 becomes 2 and -7 becomes -1. Without buttons both limits are -1, so the
    // result is no selection.
    value = std::clamp(value, -1, ButtonCount() - 1);
    if (value == itemIndex_) {
        // Setting the present index again changes nothing, but when it comes from code and not
        // from the user it also clears the modified mark.
        if (!IsUserChange()) SetModified(false);
        return;
    }
    CheckButton(itemIndex_, false);
    Variant editValue;
    PrepareEditValue(Variant(static_cast<std::int32_t>(value)), editValue, InternalFocused());
    SetInternalEditValue(editValue);
    itemIndex_ = value;
    CheckButton(value, true);
}

void TcxCustomRadioGroup::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    TcxCustomRadioGroupProperties* p = ActiveProperties();
    // Null and empty count as -1 and so give the default value, as does an index beyond the items.
    // An item captioned "Two" gives the text "Two" if it has no value, and 20 if its value is 20.
    const int index = displayValue.IsNull() || displayValue.IsEmpty() ? -1 : displayValue.AsInteger();
    if (index < 0 || index >= p->Items()->Count()) {
        editValue = p->DefaultValue();
        return;
    }
    TcxRadioGroupItem* item = p->Items()->Items(index);
    editValue = item->Value().IsNull() ? Variant(item->Caption()) : item->Value();
}

void TcxCustomRadioGroup::InternalSetEditValue(const Variant& value, bool validateEditValue)
{
    // The old index is kept before the base runs, since the code below needs it to clear the old
    // check and to tell whether the selection changed.
    const int old = itemIndex_;
    // The value-changed, click and change handlers may free the group.
    const auto alive = AliveToken();
    TcxCustomButtonGroup::InternalSetEditValue(value, validateEditValue);
    if (!*alive)
        return;
    itemIndex_ = ActiveProperties()->GetRadioGroupItemIndex(value);
    if (itemIndex_ != old) {
        // The buttons and the view are brought up to date before the events, so handlers see a
        // consistent selection. Moving to no item raises the change event but no click.
        CheckButton(old, false);
        CheckButton(itemIndex_, true);
        static_cast<TcxCustomRadioGroupViewInfo*>(ViewInfo())->ItemIndex = itemIndex_;
        if (itemIndex_ >= 0) Click();
        if (*alive) DoChange();
    }
    if (*alive) ShortRefreshContainer(false);
}

void TcxCustomRadioGroup::PostFromButton()
{
    // Tested from left to right, so validation runs only when immediate posting is on and posting
    // is possible.
    if (ActiveProperties()->ImmediatePost() && CanPostEditValue() && ValidateEdit(true)) InternalPostEditValue(false);
}

void TcxCustomRadioGroup::Activate(TcxCustomEditData*& editData)
{
    TcxCustomButtonGroup::Activate(editData);
    if (ButtonCount() == 0) return;
    // Focus goes to the selected button, or to the first one if nothing is selected. In the second
    // case its arrival starts the selection of item 0 through the button's DoEnter, if editing is
    // allowed.
    TWinControl* button = Buttons(itemIndex_ >= 0 && itemIndex_ < ButtonCount() ? itemIndex_ : 0);
    if (button->CanFocus()) button->SetFocus();
}

void TcxCustomRadioGroup::Loaded()
{
    // Has to come first: while the control still counts as loading, SetItemIndex would only store
    // the index again.
    TcxCustomButtonGroup::Loaded();
    const int stored = loadedItemIndex_;
    // No index after clamping equals -2, so the call below cannot stop at its test for an
    // unchanged index. A stored -1 therefore still sets the default value.
    itemIndex_ = -2;
    SetItemIndex(stored);
}

void TcxCustomRadioGroup::UpdateButtons()
{
    TcxCustomButtonGroup::UpdateButtons();
    TcxRadioGroupItems* items = ActiveProperties()->Items();
    // Other items (edited, or another repository item's) keep the selection
    // only where it still holds the value; else the value picks the item, as
    // it does when set, and a form written now reads back the same.
    if (!IsLoading() && itemIndex_ >= 0 && !ActiveProperties()->ItemHoldsValue(itemIndex_, EditValue())) {
        // Only the selection is found anew here. The value has not changed, so neither a click nor
        // a change event is raised.
        CheckButton(itemIndex_, false);
        itemIndex_ = ActiveProperties()->GetRadioGroupItemIndex(EditValue());
        static_cast<TcxCustomRadioGroupViewInfo*>(ViewInfo())->ItemIndex = itemIndex_;
    }
    // Limited by both counts, so that a button without an item, or an item without a button, is
    // left alone.
    for (int i = 0; i < ButtonCount() && i < items->Count(); ++i) {
        RadioButton(i)->SetCaption(items->Items(i)->Caption());
        RadioButton(i)->SetWordWrap(ActiveProperties()->WordWrap());
    }
    CheckButton(itemIndex_, true);
}

void TcxCustomRadioGroup::SynchronizeButtonsStyle()
{
    TcxCustomButtonGroup::SynchronizeButtonsStyle();
    TcxCustomEditViewInfo* vi = ViewInfo();
    // The kind is read from the first button's layout, so there must be one.
    if (vi->ButtonCount() == 0) return;
    // Repeats the style table of the view's DrawButton. The two have to agree, or the real buttons
    // would look different from the painted ones.
    static const TcxLookAndFeelKind byStyle[] = {lfStandard, lfStandard, lfFlat,     lfStandard,
                                                 lfStandard, lfUltraFlat, lfOffice11};
    const TcxLookAndFeelKind kind = byStyle[vi->ButtonsInfo[0]->Data.Style];
    for (int i = 0; i < ButtonCount(); ++i) RadioButton(i)->LookAndFeel()->SetKind(kind);
}

void TcxCustomRadioGroup::CursorChanged()
{
    TcxCustomButtonGroup::CursorChanged();
    // The buttons are windows of their own and cover the group, so a setting made only on the
    // group would not show over them. The drag settings and the parent background below are handed
    // on for the same reason.
    for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->SetCursor(Cursor());
}

void TcxCustomRadioGroup::SetDragMode(TDragMode value)
{
    TcxCustomButtonGroup::SetDragMode(value);
    for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->SetDragMode(value);
}

void TcxCustomRadioGroup::SetDragKind(TDragKind value)
{
    TcxCustomButtonGroup::SetDragKind(value);
    for (int i = 0; i < ButtonCount(); ++i) Buttons(i)->SetDragKind(value);
}

void TcxCustomRadioGroup::ParentBackgroundChanged()
{
    TcxCustomButtonGroup::ParentBackgroundChanged();
    for (int i = 0; i < ButtonCount(); ++i) RadioButton(i)->SetParentBackground(ParentBackground());
}

bool TcxCustomRadioGroup::IsInternalControl(TControl* control)
{
    if (!control) return false;
    if (TcxCustomButtonGroup::IsInternalControl(control)) return true;
    for (int i = 0; i < ButtonCount(); ++i)
        if (Buttons(i) == control) return true;
    return false;
}

bool TcxCustomRadioGroup::IsButtonDC(HDC dc)
{
    HWND window = WindowFromDC(dc);
    // Testing for an existing handle first avoids creating windows just to compare them. A memory
    // context belongs to no window and so matches no button.
    for (int i = 0; i < ButtonCount(); ++i)
        if (Buttons(i)->HandleAllocated() && Buttons(i)->Handle() == window) return true;
    return false;
}

void TcxCustomRadioGroup::GetTabOrderList(std::vector<TWinControl*>& list)
{
    TcxCustomButtonGroup::GetTabOrderList(list);
    // A group that is no tab stop drops out of the list itself, while its buttons keep their
    // places. In a cell the parent is dropped as well, so that tabbing does not stop there.
    if (!TabStop()) std::erase(list, static_cast<TWinControl*>(this));
    if (IsInplace() && Visible() && Parent()) std::erase(list, Parent());
}

void TcxCustomRadioGroup::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CM_DIALOGCHAR: return CMDialogChar(m);
    case CM_FOCUSRADIOBUTTON: return CMFocusRadioButton(m);
    default: return TcxCustomButtonGroup::Dispatch(m);
    }
}

void TcxCustomRadioGroup::CMDialogChar(TMessage& m)
{
    // The group answers only to the accelerator in its own text, and only when it can take the
    // focus; otherwise the message stays unhandled here and goes to the base.
    if (!IsAccel(static_cast<WORD>(m.WParam), Text()) || !CanFocus()) {
        TcxCustomButtonGroup::Dispatch(m);
        return;
    }
    SelectFirst();
    m.Result = 1;
}

void TcxCustomRadioGroup::CMFocusRadioButton(TMessage& m)
{
    const auto index = static_cast<int>(m.WParam);
    // The index comes from a message, so it is checked against the buttons as well as the items
    // before use.
    if (index < 0 || index >= ButtonCount() || index >= ActiveProperties()->Items()->Count()) return;
    if (Buttons(index)->CanFocus()) Buttons(index)->SetFocus();
}

TClass TcxRadioGroup::StaticClass()
{
    return DefineClass<TcxRadioGroup, TcxCustomRadioGroup>("TcxRadioGroup", [](ClassBuilder<TcxRadioGroup>& b) {
        using C = TcxRadioGroup;
        b.Property("Alignment", &C::Alignment, &C::SetAlignment).Default(alTopLeft);
        b.Property("ItemIndex", &C::ItemIndex, &C::SetItemIndex).Default(-1);
        b.Property("Properties", &C::Properties, &C::SetProperties);
        PublishEditStyles(b);
        b.EventProperty("OnEditing", &C::OnEditing);
    });
}

// ---- registration ------------------------------------------------------------------------------

namespace {
int gRadioGroupStarts = 0;
}  // namespace

void cxRadioGroupInitialize()
{
    // Only the first of several starts registers the kind; later ones just raise the count. The
    // glyph is measured here too, so later painting finds the size ready.
    if (gRadioGroupStarts++ > 0) return;
    cxRadioButtonGlyphSize();
    GetRegisteredEditProperties()->Register(TcxRadioGroupProperties::StaticClass(),
                                            cxGetResourceString(scxSEditRepositoryRadioGroupItem));
}

void cxRadioGroupFinalize()
{
    // A finish without a start is ignored, so the count cannot fall below zero. After two starts,
    // the first finish only lowers the count to 1 and the second one unregisters the kind.
    if (gRadioGroupStarts == 0 || --gRadioGroupStarts > 0) return;
    GetRegisteredEditProperties()->Unregister(TcxRadioGroupProperties::StaticClass());
}
