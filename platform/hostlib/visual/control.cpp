/*
 * Implements the base of the visual controls: position, parent, text, colour, mouse and the
 * messages that join them. Setters store a value and then send a notice through Perform, which
 * runs WindowProc, WndProc and Dispatch down to a handler or DefaultHandler. Bounds changes go to
 * the parent for alignment, while changes made by the parent come back through
 * UpdateBoundsFromAlign without asking again. Values such as colour and font can follow the parent
 * until they are set directly. Event handlers may free the control, so code that goes on after one
 * first tests a copy of the alive token.
 */
#include "platform/hostlib/visual/control.h"

#include <algorithm>

#include "platform/hostlib/visual/actnlist.h"
#include "platform/hostlib/visual/control_internal.h"
#include "platform/hostlib/visual/dragdrop.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/hostlib/visual/win_control.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

namespace hostlib {

const TEnumInfo& EnumTypeInfo(TAlign*)
{
    static const TEnumInfo info{"TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TAnchorKind*)
{
    static const TEnumInfo info{"TAnchorKind", {"akLeft", "akTop", "akRight", "akBottom"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TDragMode*)
{
    static const TEnumInfo info{"TDragMode", {"dmManual", "dmAutomatic"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TDragKind*)
{
    static const TEnumInfo info{"TDragKind", {"dkDrag", "dkDock"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TBiDiMode*)
{
    static const TEnumInfo info{
        "TBiDiMode", {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(THelpType*)
{
    static const TEnumInfo info{"THelpType", {"htKeyword", "htContext"}, 0};
    return info;
}

// ---- helpers ------------------------------------------------------------------

TShiftState KeysToShiftState(WPARAM keys)
{
    TShiftState s;
    if (keys & MK_SHIFT) s.Include(ssShift);
    if (keys & MK_CONTROL) s.Include(ssCtrl);
    if (keys & MK_LBUTTON) s.Include(ssLeft);
    if (keys & MK_RBUTTON) s.Include(ssRight);
    if (keys & MK_MBUTTON) s.Include(ssMiddle);
    // The key mask of a mouse message has no bit for Alt, so its state is asked from the keyboard.
    if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData)
{
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
    // Bit 29 of a key message's lParam is the context code, set while Alt is held. The keyboard
    // state covers callers that have no key data.
    if ((keyData & 0x20000000) || GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    return s;
}

TShiftState GetShiftState()
{
    // Zero key data leaves the Alt bit clear, so here Alt depends on GetKeyState alone.
    TShiftState s = KeyDataToShiftState(0);
    if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
    if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
    if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
    return s;
}

std::string GetShortHint(const std::string& hint)
{
    const auto bar = hint.find('|');
    // For "Save|Saves the file" this gives "Save", and GetLongHint gives "Saves the file". Without
    // a bar both return the whole hint.
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}

std::string GetLongHint(const std::string& hint)
{
    const auto bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

bool IsAccel(WORD ch, const std::string& caption)
{
    // Folds only the ASCII letters; other characters must match exactly.
    auto upper = [](int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
    // The first single '&' decides the answer. A doubled one is a literal ampersand and is skipped
    // as a pair, so "A && &B" answers to B. Stopping one short of the end keeps a trailing '&'
    // from reading past the text.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        return upper(static_cast<unsigned char>(caption[i + 1])) == upper(ch);
    }
    return false;
}

TControl* GetCaptureControl()
{
    HWND capture = GetCapture();
    if (!capture) {
        detail::gCaptureControl = nullptr;
        return nullptr;
    }
    if (detail::gCaptureControl) {
        // The system knows only which window has the capture, and a control without a window
        // shares its parent's. The recorded control therefore counts only while its own or its
        // parent's window really holds the capture; otherwise the window's control is the answer.
        TWinControl* owner = As<TWinControl>(detail::gCaptureControl) ? static_cast<TWinControl*>(detail::gCaptureControl)
                                                               : detail::gCaptureControl->Parent();
        if (owner && owner->HandleAllocated() && owner->Handle() == capture) return detail::gCaptureControl;
    }
    return TWinControl::FindControl(capture);
}

void SetCaptureControl(TControl* control)
{
    // Cleared before the window calls below, which can send messages at once, so that code run by
    // them does not find the old control still recorded.
    detail::gCaptureControl = nullptr;
    if (!control) {
        ReleaseCapture();
        return;
    }
    auto* win = As<TWinControl>(control);
    // A control without a window captures through its parent; with no parent either, there is
    // nothing to capture with.
    if (!win) win = control->Parent();
    if (!win) {
        ReleaseCapture();
        return;
    }
    // Recorded before SetCapture, so messages sent during that call already see the new control.
    detail::gCaptureControl = control;
    // A window that holds the capture already keeps it undisturbed.
    if (GetCapture() != win->Handle()) SetCapture(win->Handle());
}

TCustomForm* GetParentForm(TControl* control)
{
    while (control && control->Parent()) control = control->Parent();
    // The walk ends at the topmost parent, which need not be a form; the result is then nullptr.
    return As<TCustomForm>(control);
}

TControl* FindDragTarget(POINT pos, bool allowDisabled)
{
    // The window under the point may be one that no control stands for, so the loop climbs to the
    // nearest ancestor that has a control. A child found at the point goes before the window
    // control itself.
    HWND wnd = WindowFromPoint(pos);
    TWinControl* win = nullptr;
    while (wnd && !(win = TWinControl::FindControl(wnd))) wnd = GetParent(wnd);
    if (!win) return nullptr;
    POINT local = win->ScreenToClient(pos);
    if (TControl* child = win->ControlAtPos(local, allowDisabled)) return child;
    return win;
}

// ---- TSizeConstraints ------------------------------------------------------------

TClass TSizeConstraints::StaticClass()
{
    return DefineClass<TSizeConstraints, TPersistent>("TSizeConstraints", [](ClassBuilder<TSizeConstraints>& b) {
        b.Property("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Default(0LL);
        b.Property("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Default(0LL);
        b.Property("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Default(0LL);
        b.Property("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Default(0LL);
    });
}

void TSizeConstraints::SetMinWidth(int v)
{
    // Negative limits count as 0, which means no limit. A minimum above the maximum pulls the
    // maximum up: with 50 to 80, SetMinWidth(100) gives 100 to 100.
    minWidth_ = std::max(0, v);
    if (maxWidth_ > 0 && maxWidth_ < minWidth_) maxWidth_ = minWidth_;
    Changed();
}
void TSizeConstraints::SetMinHeight(int v)
{
    minHeight_ = std::max(0, v);
    if (maxHeight_ > 0 && maxHeight_ < minHeight_) maxHeight_ = minHeight_;
    Changed();
}
void TSizeConstraints::SetMaxWidth(int v)
{
    maxWidth_ = std::max(0, v);
    // The limit set last wins: with 50 to 80, a maximum of 30 lowers the minimum to 30. A maximum
    // of 0 is no limit and leaves the minimum alone.
    if (maxWidth_ > 0 && maxWidth_ < minWidth_) minWidth_ = maxWidth_;
    Changed();
}
void TSizeConstraints::SetMaxHeight(int v)
{
    maxHeight_ = std::max(0, v);
    if (maxHeight_ > 0 && maxHeight_ < minHeight_) minHeight_ = maxHeight_;
    Changed();
}
int TSizeConstraints::ClampWidth(int w) const
{
    // The minimum is applied last and would win over a smaller maximum. With 50 to 80, a width of
    // 500 becomes 80 and 10 becomes 50.
    if (maxWidth_ > 0) w = std::min(w, maxWidth_);
    return std::max(w, minWidth_);
}
int TSizeConstraints::ClampHeight(int h) const
{
    if (maxHeight_ > 0) h = std::min(h, maxHeight_);
    return std::max(h, minHeight_);
}
void TSizeConstraints::Assign(TPersistent* source)
{
    auto* c = As<TSizeConstraints>(source);
    if (!c) return TPersistent::Assign(source);
    // The fields are copied directly instead of through the setters, so half-copied limits do not
    // adjust each other and the owner hears of one change, not four.
    minWidth_ = c->minWidth_;
    minHeight_ = c->minHeight_;
    maxWidth_ = c->maxWidth_;
    maxHeight_ = c->maxHeight_;
    Changed();
}

// ---- TControl --------------------------------------------------------------------

TClass TControl::StaticClass()
{
    return DefineClass<TControl, TComponent>("TControl", [](ClassBuilder<TControl>& b) {
        b.Property("Left", &TControl::Left, &TControl::SetLeft);
        b.Property("Top", &TControl::Top, &TControl::SetTop);
        b.Property("Width", &TControl::Width, &TControl::SetWidth);
        b.Property("Height", &TControl::Height, &TControl::SetHeight);
        b.Property("Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
        b.Property("Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
        b.Property("Hint", &TControl::Hint, &TControl::SetHint);
        b.Property("ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(false);
        b.Property("Caption", &TControl::Caption, &TControl::SetCaption);
        b.Property("Color", &TControl::Color, &TControl::SetColor).Idents(&ColorIdents());
        b.Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor);
        b.Property("ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
        b.Property("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(0LL);
        b.Property("Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
        b.Property("Anchors", &TControl::Anchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop});
        b.Property("Constraints", &TControl::Constraints);
        // A font is stored only when it is the control's own; one that follows the parent is left
        // out.
        b.Property("Font", &TControl::Font, &TControl::SetFont).Stored([](const TControl& c) { return !c.ParentFont(); });
        b.Property("DragMode", &TControl::DragMode, &TControl::SetDragMode).Default(dmManual);
        b.Property("DragKind", &TControl::DragKind, &TControl::SetDragKind).Default(dkDrag);
        b.Property("DragCursor", &TControl::DragCursor, &TControl::SetDragCursor).Default(static_cast<long long>(crDrag));
        b.Property("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint).Default(true);
        b.Property("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu);
        b.Property("Action", &TControl::Action, &TControl::SetAction);
        b.EventProperty("OnClick", &TControl::OnClick);
        b.EventProperty("OnDblClick", &TControl::OnDblClick);
        b.EventProperty("OnMouseDown", &TControl::OnMouseDown);
        b.EventProperty("OnMouseMove", &TControl::OnMouseMove);
        b.EventProperty("OnMouseUp", &TControl::OnMouseUp);
        b.EventProperty("OnMouseWheel", &TControl::OnMouseWheel);
        b.EventProperty("OnMouseEnter", &TControl::OnMouseEnter);
        b.EventProperty("OnMouseLeave", &TControl::OnMouseLeave);
        b.EventProperty("OnResize", &TControl::OnResize);
        b.EventProperty("OnContextPopup", &TControl::OnContextPopup);
        b.EventProperty("OnDragOver", &TControl::OnDragOver);
        b.EventProperty("OnDragDrop", &TControl::OnDragDrop);
        b.EventProperty("OnStartDrag", &TControl::OnStartDrag);
        b.EventProperty("OnEndDrag", &TControl::OnEndDrag);
        // As with the font, a direction that follows the parent is not stored.
        b.Property("BiDiMode", &TControl::BiDiMode, &TControl::SetBiDiMode)
            .Default(bdLeftToRight)
            .Stored([](const TControl& c) { return !c.ParentBiDiMode(); });
        b.Property("ParentBiDiMode", &TControl::ParentBiDiMode, &TControl::SetParentBiDiMode).Default(true);
        b.Property("HelpType", &TControl::HelpType, &TControl::SetHelpType).Default(htContext);
        b.Property("HelpKeyword", &TControl::HelpKeyword, &TControl::SetHelpKeyword);
        b.Property("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext).Default(0LL);
        b.EventProperty("OnStartDock", &TControl::OnStartDock);
        b.EventProperty("OnEndDock", &TControl::OnEndDock);
    });
}

TControl::TControl() = default;
// Copies of the token outlive the control, so a method still running after a handler freed it can
// read false there instead of touching a member.
TControl::~TControl() { *alive_ = false; }

void TControl::Construct(TComponent* owner)
{
    TComponent::Construct(owner);
    // Perform calls through this replaceable hook, so code that swaps WindowProc sees the messages
    // before WndProc does.
    WindowProc = [this](TMessage& m) { WndProc(m); };
    font_.reset(CreateObject<TFont>());
    // Editing the font object directly must have the same effect as setting the property, so its
    // change notice leads back to FontObjectChanged.
    font_->OnChange = TNotifyEvent::Bind(this, &TControl::FontObjectChanged);
    constraints_.reset(CreateObject<TSizeConstraints>());
    constraints_->OnChange = TNotifyEvent::Bind(this, &TControl::ConstraintsChanged);
}

void TControl::BeforeDestruction()
{
    destroyingControl_ = true;
    // Out of any drag before the derived parts go: their teardown (an
    // editor losing the focus) may end the drag, which must not reach them.
    EndDragFor(this);
    TComponent::BeforeDestruction();
}

void TControl::Destroy()
{
    *alive_ = false;
    // The global capture record must not keep pointing at a control that is going away.
    if (detail::gCaptureControl == this) SetCaptureControl(nullptr);
    if (Application) Application->ControlDestroyed(this);
    EndDragFor(this);
    // Realigning the parent may reach its application's handlers.
    if (parent_) DestroyStep(this, [&] { parent_->RemoveControl(this); });
    // Tested again because the removal step above may already have cleared parent_.
    if (parent_) parent_->ForgetControl(this);
    actionLink_.reset();
    font_.reset();
    constraints_.reset();
    TComponent::Destroy();
}

TComponent* TControl::GetParentComponent() const { return parent_; }

void TControl::Loaded()
{
    TComponent::Loaded();
    // Measures the anchors from the bounds the control has once loading is over, not from those it
    // had halfway through.
    UpdateAnchorRules();
}

void TControl::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // SetPopupMenu asked for this notice. Without clearing the pointer, ContextMenu would later
    // use a freed menu.
    if (operation == opRemove && component == popupMenu_) popupMenu_ = nullptr;
}
void TControl::SetParentComponent(TComponent* parent)
{
    // A parent component that is not a window control is ignored, as it cannot hold controls.
    if (auto* w = As<TWinControl>(parent)) SetParent(w);
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Runs the message at once, without the message queue. Result starts at 0, which callers such
    // as WMMouseWheel read as not handled.
    TMessage m{msg, wParam, lParam, 0};
    if (WindowProc) WindowProc(m);
    else WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& m)
{
    // The wheel lies within the mouse message range but is left out, so it is dispatched normally
    // even during a drag.
    if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) {
        // While a drag that began here runs, mouse messages steer it and do not reach the
        // control's own mouse handlers.
        if (DraggingFrom(this)) {
            DragMouseMessage(this, m);
            return;
        }
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) {
            // In automatic mode the press starts a drag and is not dispatched, so it raises no
            // OnMouseDown and does not arm a click.
            if (dragMode_ == dmAutomatic) {
                BeginAutoDrag(this);
                return;
            }
            controlState_.Include(csLButtonDown);
        } else if (m.Msg == WM_LBUTTONUP) {
            controlState_.Exclude(csLButtonDown);
        }
    } else if (m.Msg >= WM_KEYFIRST && m.Msg <= WM_KEYLAST && DraggingFrom(this)) {
        // Escape ends the drag and is swallowed; other keys are still dispatched.
        if (m.Msg == WM_KEYDOWN && m.WParam == static_cast<WPARAM>(VK_ESCAPE)) {
            CancelDrag();
            return;
        }
    }
    Dispatch(m);
}

void TControl::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: return WMButtonDown(m, false);
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: return WMButtonDown(m, true);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: return WMButtonUp(m);
    case WM_MOUSEMOVE: return WMMouseMove(m);
    case WM_MOUSEWHEEL:
    case CM_MOUSEWHEEL: return WMMouseWheel(m);
    case WM_CONTEXTMENU: return WMContextMenu(m);
    // The result is 1 or 0 for the point in the message, taken in the control's own coordinates.
    case CM_HITTEST: m.Result = HitTest(MessageX(m.LParam), MessageY(m.LParam)) ? 1 : 0; return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: return CMMouseEnterLeave(m);
    case CM_ENABLEDCHANGED: return CMEnabledChanged();
    case CM_VISIBLECHANGED: return VisibleChanged();
    case CM_COLORCHANGED: return CMColorChanged();
    case CM_FONTCHANGED: return Invalidate();
    case CM_TEXTCHANGED: return CMTextChanged();
    case CM_PARENTCOLORCHANGED: return CMParentColorChanged();
    case CM_PARENTFONTCHANGED: return CMParentFontChanged();
    case CM_PARENTSHOWHINTCHANGED: return CMParentShowHintChanged();
    case CM_PARENTBIDIMODECHANGED: return CMParentBiDiModeChanged();
    case CM_DRAG: return DragMessage(this, m);
    case WM_CANCELMODE:
    case CM_CANCELMODE: return WMCancelMode(m);
    default: return DefaultHandler(m);
    }
}

namespace {
// Whatever is not a left or right button message counts as the middle button, so callers must pass
// button messages only.
TMouseButton ButtonOf(UINT msg)
{
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: return mbLeft;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP: return mbRight;
    default: return mbMiddle;
    }
}
}  // namespace

void TControl::WMButtonDown(TMessage& m, bool twice)
{
    const TMouseButton button = ButtonOf(m.Msg);
    auto alive = alive_;
    // Sent before the press is handled, so that whatever reacts to it through the form can finish
    // first.
    SendCancelMode(this);
    // The window's own class sees the press first (a wrapped button).
    DefaultHandler(m);
    if (!*alive) return;
    if (button == mbLeft) {
        // With the capture held, the release arrives here even when the pointer has left the
        // control by then.
        if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
        // A single press only arms csClicked, and WMButtonUp turns it into a Click. The second
        // press of a double click runs DblClick without arming, so its release brings no further
        // Click.
        if (controlStyle_.Contains(csClickEvents)) {
            if (twice) DblClick();
            else controlState_.Include(csClicked);
        }
        // DblClick runs a handler that may free the control, so the token is tested before any
        // member is used again.
        if (!*alive) return;
    }
    DoMouseDown(m, button, twice ? TShiftState{ssDouble} : TShiftState{});
}

void TControl::WMButtonUp(TMessage& m)
{
    const TMouseButton button = ButtonOf(m.Msg);
    auto alive = alive_;
    // For a window this is where a right release asks for the context
    // menu (WM_CONTEXTMENU from the default handling).
    DefaultHandler(m);
    if (!*alive) return;
    if (button == mbLeft) {
        // The capture is given back before Click, so the handler runs with the mouse free.
        if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(false);
        if (controlState_.Contains(csClicked)) {
            // Disarmed before Click, so one press gives one click even if the handler processes
            // further messages.
            controlState_.Exclude(csClicked);
            RECT r = ClientRect();
            // A release outside cancels the click. PtInRect leaves out the right and bottom edges:
            // on a control 75 wide, x = 74 clicks and x = 75 does not.
            if (PtInRect(&r, detail::PointFromLParam(m.LParam))) Click();
            if (!*alive) return;
        }
    }
    // OnMouseUp comes after OnClick, and with csCaptureMouse the capture is already released by
    // then.
    DoMouseUp(m, button);
    if (!*alive) return;
    if (button == mbRight && !As<TWinControl>(this)) {
        // A graphic control asks for its context menu itself.
        POINT p = ClientToScreen(detail::PointFromLParam(m.LParam));
        // WM_CONTEXTMENU carries screen coordinates, hence the conversion of the release point
        // before it is packed.
        TMessage cm{WM_CONTEXTMENU, 0, MAKELPARAM(p.x, p.y), 0};
        ContextMenu(cm);
    }
}

void TControl::WMMouseMove(TMessage& m)
{
    // A move may start a drag whose handlers free the control.
    auto alive = alive_;
    if (!controlStyle_.Contains(csNoStdEvents))
        MouseMove(KeysToShiftState(m.WParam), MessageX(m.LParam), MessageY(m.LParam));
    if (*alive) DefaultHandler(m);
}

void TControl::WMMouseWheel(TMessage& m)
{
    const TShiftState shift = KeysToShiftState(LOWORD(m.WParam));
    // The high word is signed: 0xFF88 must become -120, not 65416, hence the cast to SHORT.
    const int delta = static_cast<SHORT>(HIWORD(m.WParam));
    if (DoMouseWheel(shift, delta, detail::PointFromLParam(m.LParam))) {
        m.Result = 1;
        return;
    }
    // A wheel passed up by a child stops here when unused. Result stays 0, and the child goes on
    // to its own default handling.
    if (m.Msg == CM_MOUSEWHEEL) return;
    // Unused, the wheel goes to the parent.
    if (parent_) {
        m.Result = parent_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam);
        if (m.Result) return;
    }
    DefaultHandler(m);
}

void TControl::WMContextMenu(TMessage& m)
{
    ContextMenu(m);
    // Default handling runs only when neither a handler nor a popup menu took the request.
    if (!m.Result) DefaultHandler(m);
}

void TControl::CMMouseEnterLeave(TMessage& m)
{
    // An LParam of 0 means the pointer entered or left this control itself. On the way up it names
    // the control where the notice began, so a parent passes it on without raising its own event.
    if (m.LParam == 0 || m.LParam == reinterpret_cast<LPARAM>(this)) {
        if (m.Msg == CM_MOUSEENTER) MouseEnter();
        else MouseLeave();
    }
    if (parent_) parent_->Perform(m.Msg, 0, m.LParam ? m.LParam : reinterpret_cast<LPARAM>(this));
}

// A component's handling of its new state, colour or text tells the
// application, whose handler may free the control.
void TControl::CMEnabledChanged()
{
    const auto alive = AliveToken();
    EnabledChanged();
    if (*alive) Invalidate();
}

void TControl::CMColorChanged()
{
    const auto alive = AliveToken();
    ColorChanged();
    if (*alive) Invalidate();
}

void TControl::CMTextChanged()
{
    const auto alive = AliveToken();
    TextChanged();
    if (*alive) Invalidate();
}

// Taking the parent's value clears the following flag and tells this
// control of its new value, whose handlers may free it: the flag is set
// again only while it lives.
void TControl::CMParentColorChanged()
{
    // Parents may send this notice to any child; one with a colour of its own ignores it.
    if (!parentColor_ || !parent_) return;
    const auto alive = AliveToken();
    SetColor(parent_->Color());
    if (*alive) parentColor_ = true;
}

void TControl::CMParentFontChanged()
{
    if (!parentFont_ || !parent_) return;
    const auto alive = AliveToken();
    // When the font reports the change, FontObjectChanged marks it as the control's own, which is
    // why the flag is set again below.
    font_->Assign(parent_->Font());
    if (*alive) parentFont_ = true;
}

void TControl::CMParentShowHintChanged()
{
    if (!parentShowHint_ || !parent_) return;
    const auto alive = AliveToken();
    SetShowHint(parent_->ShowHint());
    if (*alive) parentShowHint_ = true;
}

// The new direction may make the window anew, whose focus moving on may
// reach a handler that frees this control.
void TControl::CMParentBiDiModeChanged()
{
    if (!parentBiDiMode_ || !parent_) return;
    const auto alive = AliveToken();
    SetBiDiMode(parent_->BiDiMode());
    if (*alive) parentBiDiMode_ = true;
}

void TControl::WMCancelMode(TMessage& m)
{
    // Only the recorded capture control gives up the capture, so cancelling one control does not
    // take it from another.
    if (detail::gCaptureControl == this) SetCaptureControl(nullptr);
    DefaultHandler(m);
}

void TControl::DefaultHandler(TMessage& m)
{
    switch (m.Msg) {
    case WM_GETTEXTLENGTH:
        // Without a window to hold it, the text lives in text_, and these three messages read and
        // write it.
        m.Result = static_cast<LRESULT>(text_.size());
        break;
    case WM_GETTEXT:
        // WParam is the buffer size with its terminator: for "Caption" and a size of 5, four
        // characters and a zero are written and Result is 4. Size 0 is refused because WParam - 1
        // would wrap to a huge count.
        if (m.WParam > 0 && m.LParam) {
            const std::size_t n = std::min<std::size_t>(text_.size(), m.WParam - 1);
            std::memcpy(reinterpret_cast<char*>(m.LParam), text_.data(), n);
            reinterpret_cast<char*>(m.LParam)[n] = 0;
            m.Result = static_cast<LRESULT>(n);
        }
        break;
    case WM_SETTEXT:
        text_ = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
        m.Result = 1;
        break;
    default:
        break;
    }
}

void TControl::DoMouseDown(const TMessage& m, TMouseButton button, TShiftState shift)
{
    if (controlStyle_.Contains(csNoStdEvents)) return;
    // The press is reported with the keys and buttons held, plus ssDouble for the second press of
    // a double click.
    MouseDown(button, KeysToShiftState(m.WParam) + shift, MessageX(m.LParam), MessageY(m.LParam));
}

void TControl::DoMouseUp(const TMessage& m, TMouseButton button)
{
    if (controlStyle_.Contains(csNoStdEvents)) return;
    MouseUp(button, KeysToShiftState(m.WParam), MessageX(m.LParam), MessageY(m.LParam));
}

void TControl::Click()
{
    // An OnClick of the control's own takes the place of the action; the action runs only when no
    // handler is assigned.
    if (!OnClick && actionLink_ && actionLink_->Action()) {
        actionLink_->Execute(this);
        return;
    }
    OnClick(this);
}

TBasicAction* TControl::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TControl::SetAction(TBasicAction* value)
{
    if (!value) {
        actionLink_.reset();
        controlStyle_.Exclude(csActionClient);
        return;
    }
    controlStyle_.Include(csActionClient);
    // The link is made once, of the class GetActionLinkClass names, and kept when another action
    // is set. A derived control can thus supply a link that carries more properties.
    if (!actionLink_) actionLink_.reset(CreateInstance<TControlActionLink>(GetActionLinkClass(), static_cast<TObject*>(this)));
    // The link must know the action before ActionChange copies its values, since those setters may
    // run code that asks for Action().
    actionLink_->SetAction(value);
    // While loading, what the resource gave the control wins.
    ActionChange(value, ComponentState().Contains(csLoading));
}

TClass TControl::GetActionLinkClass() { return TControlActionLink::StaticClass(); }

void TControl::ActionChange(TObject* sender, bool checkDefaults)
{
    auto* action = As<TCustomAction>(sender);
    if (!action) return;
    // With checkDefaults an action's value replaces only one that still looks like the default: a
    // caption "Save" stays, an empty one is filled. Likewise a control already disabled or hidden
    // keeps that state.
    if (!checkDefaults || Caption().empty()) SetCaption(action->Caption());
    if (!checkDefaults || Enabled()) SetEnabled(action->Enabled());
    if (!checkDefaults || Hint().empty()) SetHint(action->Hint());
    if (!checkDefaults || Visible()) SetVisible(action->Visible());
}
void TControl::DblClick() { OnDblClick(this); }
void TControl::MouseDown(TMouseButton b, TShiftState s, int x, int y) { OnMouseDown(this, b, s, x, y); }
void TControl::MouseMove(TShiftState s, int x, int y) { OnMouseMove(this, s, x, y); }
void TControl::MouseUp(TMouseButton b, TShiftState s, int x, int y) { OnMouseUp(this, b, s, x, y); }

bool TControl::DoMouseWheel(TShiftState shift, int delta, POINT pos)
{
    // Starts as false, so without a handler the wheel counts as unused and moves on to the parent.
    bool handled = false;
    OnMouseWheel(this, shift, delta, pos, handled);
    return handled;
}

void TControl::DoContextPopup(POINT pos, bool& handled) { OnContextPopup(this, pos, handled); }

void TControl::ContextMenu(TMessage& m)
{
    if (m.Result) return;
    POINT pos{MessageX(m.LParam), MessageY(m.LParam)};
    // A request from the keyboard has no pointer position and comes as (-1, -1). The pair is
    // passed on unconverted, so the handler can tell it from a real point.
    const bool fromKeyboard = pos.x == -1 && pos.y == -1;
    POINT local = fromKeyboard ? POINT{-1, -1} : ScreenToClient(pos);
    bool handled = false;
    auto alive = alive_;
    DoContextPopup(local, handled);
    if (!*alive) return;
    if (handled) {
        m.Result = 1;
        return;
    }
    // The nearest menu wins, beginning with the control's own. Menus with AutoPopup off are
    // skipped, not treated as the end of the search.
    for (TControl* c = this; c; c = c->parent_) {
        TPopupMenu* menu = c->GetPopupMenu();
        if (!menu || !menu->AutoPopup()) continue;
        // A keyboard request opens the menu at the client corner of the control that was asked,
        // even when a parent supplies the menu.
        if (fromKeyboard) pos = ClientToScreen(POINT{0, 0});
        // Names the control the request was for, which may differ from the one that holds the
        // menu.
        menu->SetPopupComponent(this);
        menu->Popup(pos.x, pos.y);
        m.Result = 1;
        return;
    }
}

void TControl::SendCancelMode(TControl* sender)
{
    if (TCustomForm* form = GetParentForm(this)) form->SendCancelMode(sender);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_) return;
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    // The old parent lets go before the new one takes the control, so it is never in two lists.
    // parent_ is not assigned here but left to these two calls.
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Negative sizes become 0 before the limits apply, so -5 with a minimum of 20 gives 20. The
    // constraints object may be absent, as it is created only in Construct and dropped in Destroy.
    width = constraints_ ? constraints_->ClampWidth(std::max(0, width)) : std::max(0, width);
    height = constraints_ ? constraints_->ClampHeight(std::max(0, height)) : std::max(0, height);
    if (!CanResize(width, height)) return;
    // Setting the same bounds again ends here, so a parent that aligns a control to where it
    // already is causes no repaint and no further alignment.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    const bool resized = width != width_ || height != height_;
    // The old area is invalidated before the fields change and the new one after, because
    // InvalidateControl reads the current bounds.
    InvalidateControl(visible_, false);
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    InvalidateControl(visible_, false);
    // Bounds that come from the parent skip both steps: asking it to align again would loop, and
    // measuring anew would shift the base the anchors are computed from.
    if (!updatingFromParent_) {
        UpdateAnchorRules();
        // The parent's alignment may reach a sibling's handler that frees
        // this control.
        const auto alive = AliveToken();
        RequestAlign();
        if (!*alive) return;
    }
    if (resized) Resize();
}

void TControl::UpdateBoundsFromAlign(int left, int top, int width, int height)
{
    // Tells SetBounds that the parent is placing this control; the guard clears it on every way
    // out, exceptions included.
    updatingFromParent_ = true;
    // The resize's handler may free this control.
    quelvo::sys::ScopeGuard done([this, alive = AliveToken()] {
        if (*alive) updatingFromParent_ = false;
    });
    SetBounds(left, top, width, height);
}

void TControl::UpdateAnchorRules()
{
    // Without a parent there is no size to measure against, so ApplyAnchorRules does nothing until
    // the next measurement.
    if (!parent_) {
        anchorRulesValid_ = false;
        return;
    }
    RECT pc = parent_->ClientRect();
    // The control's bounds and the parent's client size are taken together; ApplyAnchorRules works
    // from this pair.
    anchorBounds_ = BoundsRect();
    anchorParentSize_ = SIZE{pc.right - pc.left, pc.bottom - pc.top};
    anchorRulesValid_ = true;
}

void TControl::ApplyAnchorRules(const RECT& pc)
{
    if (!anchorRulesValid_ || anchors_ == TAnchors{akLeft, akTop}) {
        return;
    }
    // The growth is counted from the measured size, not from the last one, so halves lost to
    // rounding do not add up over many resizes.
    const int dx = (pc.right - pc.left) - anchorParentSize_.cx;
    const int dy = (pc.bottom - pc.top) - anchorParentSize_.cy;
    RECT r = anchorBounds_;
    // For a control at 10 to 60 in a parent growing by 60, both anchors stretch it to 10 to 120,
    // the high one alone moves it to 70 to 120, and none moves it by half to 40 to 90. With the
    // low one alone nothing changes.
    auto axis = [](LONG& lo, LONG& hi, bool low, bool high, int delta) {
        if (low && high) hi += delta;
        else if (high) {
            lo += delta;
            hi += delta;
        } else if (!low) {
            lo += delta / 2;
            hi += delta / 2;
        }
    };
    axis(r.left, r.right, anchors_.Contains(akLeft), anchors_.Contains(akRight), dx);
    axis(r.top, r.bottom, anchors_.Contains(akTop), anchors_.Contains(akBottom), dy);
    UpdateBoundsFromAlign(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

RECT TControl::ClientRect() { return RECT{0, 0, width_, height_}; }

// Keeps the frame's share of the width: with 200 outside and 184 inside, a client width of 100
// asks for 116.
void TControl::SetClientWidth(int v) { SetWidth(width_ - ClientWidth() + v); }
void TControl::SetClientHeight(int v) { SetHeight(height_ - ClientHeight() + v); }

POINT TControl::ClientOrigin()
{
    // A window's client area sits inside its frame (caption bar, borders):
    // the window layer knows where it starts on the screen.
    if (auto* win = As<TWinControl>(this); win && win->HandleAllocated()) {
        POINT p{0, 0};
        ::ClientToScreen(win->Handle(), &p);
        return p;
    }
    // With neither a window nor a parent, the control's own position serves as its screen
    // position.
    if (!parent_) return POINT{left_, top_};
    // Adds up the positions along the parents until one has a window: an origin of (100, 50) and a
    // place of (10, 20) give (110, 70).
    POINT p = parent_->ClientOrigin();
    return POINT{p.x + left_, p.y + top_};
}

POINT TControl::ClientToScreen(POINT p)
{
    POINT o = ClientOrigin();
    return POINT{p.x + o.x, p.y + o.y};
}

POINT TControl::ScreenToClient(POINT p)
{
    POINT o = ClientOrigin();
    return POINT{p.x - o.x, p.y - o.y};
}

void TControl::SetAlign(TAlign value)
{
    if (align_ == value) return;
    const TAlign old = align_;
    align_ = value;
    // Each alignment brings its matching anchors and overwrites those set earlier, so anchors of
    // one's own must be set after Align.
    anchors_ = value == alNone || value == alCustom ? TAnchors{akLeft, akTop}
               : value == alTop                      ? TAnchors{akLeft, akTop, akRight}
               : value == alBottom                   ? TAnchors{akLeft, akRight, akBottom}
               : value == alLeft                     ? TAnchors{akLeft, akTop, akBottom}
               : value == alRight                    ? TAnchors{akRight, akTop, akBottom}
                                                     : TAnchors{akLeft, akTop, akRight, akBottom};
    if (old != alNone || value != alNone) RequestAlign();
}

void TControl::SetAnchors(TAnchors value)
{
    if (anchors_ == value) return;
    anchors_ = value;
    // Measured from the present bounds, so changing the anchors does not move the control; they
    // take effect when the parent next changes size.
    UpdateAnchorRules();
}

// Setting the current bounds again applies the new limits to them and changes nothing when they
// already fit.
void TControl::ConstraintsChanged(TObject*) { SetBounds(left_, top_, width_, height_); }

void TControl::RequestAlign()
{
    if (parent_) parent_->AlignControl(this);
}

void TControl::BringToFront() { SetZOrder(true); }
void TControl::SendToBack() { SetZOrder(false); }

void TControl::SetZOrder(bool topMost)
{
    if (!parent_) {
        // A control without a parent has no siblings to be sorted among, so only its window moves
        // in the system's order.
        if (auto* w = As<TWinControl>(this); w && w->HandleAllocated())
            SetWindowPos(w->Handle(), topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
    }
    // The list runs from back to front: its last entry is the topmost control. The erase relies on
    // the parent's list holding this control.
    auto& list = parent_->controls_;
    list.erase(std::find(list.begin(), list.end(), this));
    if (topMost) list.push_back(this);
    else list.insert(list.begin(), this);
    if (auto* w = As<TWinControl>(this); w && w->HandleAllocated())
        SetWindowPos(w->Handle(), topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    InvalidateControl(visible_, true);
    // The order in the list has changed, so the parent is asked to lay out an aligned control
    // again.
    if (align_ != alNone) RequestAlign();
}

void TControl::SetVisible(bool value)
{
    if (visible_ == value) return;
    // Passes true instead of visible_, so the area is repainted both when the control disappears
    // and when it appears.
    InvalidateControl(true, false);
    visible_ = value;
    // Showing may reach a handler that frees this control.
    const auto alive = AliveToken();
    Perform(CM_VISIBLECHANGED, value ? 1 : 0, 0);
    if (*alive) RequestAlign();
}

// Asks up the chain, so one hidden parent hides all below it. Without a parent the answer here is
// false, whatever visible_ says.
bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool value)
{
    if (enabled_ == value) return;
    // Stored before the notice goes out, so handlers read the new state.
    enabled_ = value;
    Perform(CM_ENABLEDCHANGED);
}

void TControl::SetFollowsParent(bool& follows, bool value, UINT changed)
{
    if (follows == value) return;
    follows = value;
    // Turning the flag on fetches the parent's value through the same message the parent's own
    // changes use. Turning it off keeps the current value.
    if (value && parent_) Perform(changed);
}

void TControl::SetColor(TColor value)
{
    // Setting the colour the control already has still matters while it follows the parent: it
    // stops following, though no change is announced.
    if (color_ == value && !parentColor_) return;
    const bool changed = color_ != value;
    color_ = value;
    parentColor_ = false;
    if (changed) Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool value) { SetFollowsParent(parentColor_, value, CM_PARENTCOLORCHANGED); }

void TControl::FontObjectChanged(TObject*)
{
    // Any direct change makes the font the control's own. CMParentFontChanged sets the flag again
    // when the change came from the parent.
    parentFont_ = false;
    FontChanged();
}

void TControl::FontChanged() { Perform(CM_FONTCHANGED); }

void TControl::SetParentFont(bool value) { SetFollowsParent(parentFont_, value, CM_PARENTFONTCHANGED); }

void TControl::SetShowHint(bool value) { SetOwnValue(showHint_, parentShowHint_, value, CM_SHOWHINTCHANGED); }

void TControl::SetParentShowHint(bool value) { SetFollowsParent(parentShowHint_, value, CM_PARENTSHOWHINTCHANGED); }

void TControl::SetBiDiMode(TBiDiMode value) { SetOwnValue(biDiMode_, parentBiDiMode_, value, CM_BIDIMODECHANGED); }

void TControl::SetParentBiDiMode(bool value) { SetFollowsParent(parentBiDiMode_, value, CM_PARENTBIDIMODECHANGED); }

// A form resource sets the type itself; its order must not decide it.
void TControl::SetHelpContext(THelpContext value)
{
    if (!IsLoading()) helpType_ = htContext;
    helpContext_ = value;
}

void TControl::SetHelpKeyword(const std::string& value)
{
    if (!IsLoading()) helpType_ = htKeyword;
    helpKeyword_ = value;
}

void TControl::SetText(const std::string& value)
{
    if (Text() == value) return;
    // The text is stored by message, so a control that keeps it elsewhere can handle WM_SETTEXT
    // itself. CM_TEXTCHANGED follows, when Text() can already give the new value.
    Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
    Perform(CM_TEXTCHANGED);
}

void TControl::SetCursor(TCursor value)
{
    if (cursor_ == value) return;
    cursor_ = value;
    Perform(CM_CURSORCHANGED);
}

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool value)
{
    // Does nothing when the state already fits, so a control without the capture cannot release
    // one that another control holds.
    if (MouseCapture() == value) return;
    SetCaptureControl(value ? this : nullptr);
}

void TControl::SetPopupMenu(TPopupMenu* value)
{
    // The old registration goes before the new one is made, so setting the same menu again leaves
    // it registered.
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = value;
    if (value) value->FreeNotification(this);
}

void TControl::InvalidateControl(bool isVisible, bool)
{
    // Only a control without a window is handled here: it is drawn on its parent's window, so its
    // bounds there are invalidated. A window control returns early.
    if (!isVisible || !parent_ || As<TWinControl>(this) || !parent_->HandleAllocated()) return;
    RECT r = BoundsRect();
    InvalidateRect(parent_->Handle(), &r, TRUE);
}

void TControl::Invalidate() { InvalidateControl(visible_, controlStyle_.Contains(csOpaque)); }

void TControl::Update()
{
    // Painting happens in a window, so the request climbs to the parent.
    if (parent_) parent_->Update();
}

void TControl::Repaint()
{
    if (!visible_ || !parent_ || !parent_->HandleAllocated()) return;
    // Marks the area first and then has the parent paint at once, instead of waiting for the next
    // paint message.
    Invalidate();
    parent_->Update();
}

}  // namespace hostlib
