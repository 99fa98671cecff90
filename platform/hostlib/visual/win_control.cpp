/*
 * Ties a control object to a native window and runs what hangs on that tie: creating and
 * destroying the window, routing its messages, aligning children, moving the focus, handling keys
 * and painting. Messages enter through HostWindowProc, pass to the control's WindowProc, and what
 * Dispatch and the base class leave goes to DefaultHandler, which calls the window class's own
 * procedure. Child controls stand in controls_, those with windows also in tabList_, and the two
 * lists must agree with each child's parent_. Application handlers can free a control in the
 * middle of an operation, so liveness tokens are taken before such calls and checked after them.
 */
#include "platform/hostlib/visual/bidi_mode.h"
#include "platform/hostlib/visual/win_control.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/hostlib/visual/actnlist.h"
#include "platform/hostlib/visual/control_canvas.h"
#include "platform/hostlib/visual/control_internal.h"
#include "platform/hostlib/visual/dragdrop.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/loop.h"
#include "platform/windows/winuser.h"

namespace hostlib {

namespace {

// Gives back the canvas handles taken while one message is handled. The frame notes the length of
// the shared list and on leaving frees from the end until that length is back. Messages nest: if
// an outer message has taken two canvases, the inner frame starts with mark 2 and frees only what
// came after them. The loop ends only because FreeHandle shortens the list.
struct CanvasFrame {
    std::size_t mark = detail::TakenCanvases().size();
    ~CanvasFrame()
    {
        auto& list = detail::TakenCanvases();
        while (list.size() > mark) {
            TControlCanvas* c = list.back();
            c->FreeHandle();  // removes itself from the list
        }
    }
};

}  // namespace

// The procedure CreateWnd registers for its window classes. A window is tied to its control by a
// property, which does not exist yet when the first message of a new window arrives, so that
// message takes the control from gCreating. Clearing gCreating at once keeps a window made during
// the creation from being tied to the same control.
LRESULT HostWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* control = static_cast<TWinControl*>(GetPropA(hwnd, detail::kControlProp));
    if (!control && detail::gCreating) {
        control = detail::gCreating;
        detail::gCreating = nullptr;
        control->handle_ = hwnd;
        SetPropA(hwnd, detail::kControlProp, control);
    }
    if (!control) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // The last message of a window. The tie is cut in both directions before the default handling,
    // so FindControl no longer finds the control by this window and the control knows it has none.
    if (msg == WM_NCDESTROY) {
        RemovePropA(hwnd, detail::kControlProp);
        WNDPROC def = control->defWndProc_;
        control->handle_ = nullptr;
        return def ? CallWindowProcA(def, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    // A control being torn down gets no more of its own handling.
    if (control->IsDestroying() && !control->HandleAllocated()) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // The window still exists while its control is being destroyed, so its messages go straight to
    // the class's own procedure and reach no handler of the control.
    if (control->IsDestroying()) {
        WNDPROC def = control->defWndProc_;
        return def ? CallWindowProcA(def, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    TMessage m{msg, wParam, lParam, 0};
    CanvasFrame frame;
    // The token is taken before the call because the control may be freed inside it. An exception
    // is then reported with null instead of a pointer to a freed object, and the result is read
    // from the local message.
    auto alive = control->AliveToken();
    try {
        control->WindowProc(m);
    } catch (...) {
        if (Application) Application->HandleException(*alive ? control : nullptr);
    }
    return m.Result;
}

// ---- TWinControl -----------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TImeMode*)
{
    static const TEnumInfo info{"TImeMode",
                                {"imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha", "imHira",
                                 "imSKata", "imKata", "imChinese", "imSHanguel", "imHanguel"},
                                0};
    return info;
}

TClass TWinControl::StaticClass()
{
    return DefineClass<TWinControl, TControl>("TWinControl", [](ClassBuilder<TWinControl>& b) {
        b.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
        // Without a parent TabOrder gives -1, which is no position worth storing.
        b.Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder)
            .Stored([](const TWinControl& c) { return c.Parent() != nullptr; });
        b.EventProperty("OnEnter", &TWinControl::OnEnter);
        b.EventProperty("OnExit", &TWinControl::OnExit);
        b.EventProperty("OnKeyDown", &TWinControl::OnKeyDown);
        b.EventProperty("OnKeyPress", &TWinControl::OnKeyPress);
        b.EventProperty("OnKeyUp", &TWinControl::OnKeyUp);
        b.Property("ImeMode", &TWinControl::ImeMode, &TWinControl::SetImeMode).Default(imDontCare);
        b.Property("ImeName", &TWinControl::ImeName, &TWinControl::SetImeName);
        // Stored only where the control has a value of its own; a control that follows its parent
        // takes the value from there.
        b.Property("Ctl3D", &TWinControl::Ctl3D, &TWinControl::SetCtl3D)
            .Default(true)
            .Stored([](const TWinControl& c) { return !c.ParentCtl3D(); });
        b.Property("ParentCtl3D", &TWinControl::ParentCtl3D, &TWinControl::SetParentCtl3D).Default(true);
    });
}

TWinControl::TWinControl() = default;

TClass TWinControl::GetActionLinkClass() { return TWinControlActionLink::StaticClass(); }

void TWinControl::Construct(TComponent* owner)
{
    TControl::Construct(owner);
    brush_.reset(CreateObject<TBrush>());
    BrushColorFromControl();
}

void TWinControl::BrushColorFromControl()
{
    // A colour change may come while there is no brush, before Construct has made it or after
    // Destroy has released it.
    if (brush_) brush_->SetColor(Color());
}

// The order matters. The focus moves on while the window still exists, since MoveFocusAway does
// nothing without one. The window goes before the brush, because erasing the background and
// answering colour requests use the brush without a check. The children go before the base class
// is torn down.
void TWinControl::Destroy()
{
    // Moving the focus runs the application's exit handlers.
    DestroyStep(this, [&] { MoveFocusAway(); });
    if (handle_) DestroyHandle();
    // Child controls go with their parent whoever owns them; freeing
    // takes them off their owner's list.
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        DestroyStep(this, [&] { RemoveControl(c); });
        // Where RemoveControl did its work this returns at once, as parent_ is already null. Where
        // it was cut short, this takes the child off both lists, so the loop comes to an end and
        // the child is freed without a parent.
        ForgetControl(c);
        c->Free();
    }
    brush_.reset();
    TControl::Destroy();
}

TWinControl* TWinControl::FindControl(HWND hwnd)
{
    return hwnd ? static_cast<TWinControl*>(GetPropA(hwnd, detail::kControlProp)) : nullptr;
}

namespace {

std::vector<TWinControl*> WindowedChildren(const std::vector<TControl*>& controls)
{
    std::vector<TWinControl*> windowed;
    for (TControl* c : controls)
        if (auto* w = As<TWinControl>(c)) windowed.push_back(w);
    return windowed;
}

// The control holding the focus within a control (itself or one inside it),
// with its liveness.
struct HeldFocus {
    TWinControl* control = nullptr;
    std::shared_ptr<const bool> alive;
};

// Has to be asked before the window is destroyed, as the destruction moves the focus elsewhere.
// The token lets the caller find out later whether the control is still there.
HeldFocus FocusWithin(TWinControl& control)
{
    TWinControl* focused = TWinControl::FindControl(GetFocus());
    if (!focused || !control.ContainsControl(focused)) return {};
    return {focused, focused->AliveToken()};
}

// Where a window's going and coming leave the focus: on no window, on one
// around it, or on the new window itself (a form activated).
bool FocusLeftByTheGoing(TWinControl& control)
{
    const HWND now = GetFocus();
    if (!now) return true;
    TWinControl* at = TWinControl::FindControl(now);
    return at && at->ContainsControl(&control);
}

// A window made anew gives the focus back to the control that held it, so
// the user goes on typing there; not where a handler freed that control or
// sent the focus elsewhere.
void GiveBackFocus(const HeldFocus& held, TWinControl& control)
{
    // The liveness is tested before the control is touched. HandleAllocated comes before Handle,
    // because Handle would make a window that is missing.
    if (!held.control || !*held.alive || !held.control->HandleAllocated()) return;
    const HWND h = held.control->Handle();
    if (!IsWindowVisible(h) || !IsWindowEnabled(h) || !FocusLeftByTheGoing(control)) return;
    ::SetFocus(h);
}

// A control put in a parent takes the values it follows of it, one after
// another while it and the parent live; false where a handler freed either.
bool TellInsertedOfFollowedValues(TControl& control, const std::shared_ptr<const bool>& parentAlive)
{
    const auto alive = control.AliveToken();
    const auto live = [&] { return *alive && *parentAlive; };
    // Each row pairs a question with the notice sent when the answer is yes: a control that
    // follows the parent's font but not its colour gets the font notice and no colour notice. The
    // Ctl3D notice is sent after the loop without asking, since CMParentCtl3DChanged looks at its
    // own flag.
    const std::pair<bool (TControl::*)() const, UINT> followed[] = {
        {&TControl::ParentColor, CM_PARENTCOLORCHANGED},
        {&TControl::ParentFont, CM_PARENTFONTCHANGED},
        {&TControl::ParentShowHint, CM_PARENTSHOWHINTCHANGED},
        {&TControl::ParentBiDiMode, CM_PARENTBIDIMODECHANGED},
    };
    for (const auto& [follows, notice] : followed) {
        if ((control.*follows)()) control.Perform(notice);
        if (!live()) return false;
    }
    control.Perform(CM_PARENTCTL3DCHANGED);
    return live();
}

}  // namespace

// True means the window exists, whether made now or before. False means the control was freed
// while its window was being made, so the caller must not touch it again. A control in
// destruction, or a creation that left no window, throws.
bool TWinControl::MakeHandle()
{
    if (handle_) return true;
    if (IsDestroying()) throw EInvalidOperation("Control '" + Name() + "' is being destroyed");
    const auto alive = AliveToken();
    CreateHandle();
    if (!*alive) return false;
    if (!handle_) throw EOutOfResources("Error creating window");
    return true;
}

// A control freed by a handler its own window's creation reached has no
// window to give: the caller stops silently.
HWND TWinControl::Handle()
{
    if (!MakeHandle()) Abort();
    return handle_;
}

// Describes the window from the control's present state, so a setting changed while there is no
// window takes effect when one is made. Asking the parent for its Handle makes the parent's window
// if need be. The procedure named here is not the one registered: CreateWnd keeps it as the
// default procedure and registers HostWindowProc.
void TWinControl::CreateParams(TCreateParams& p)
{
    p.Caption = text_;
    p.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (controlStyle_.Contains(csAcceptsControls)) p.Style |= WS_CLIPCHILDREN;
    if (!Enabled()) p.Style |= WS_DISABLED;
    if (tabStop_) p.Style |= WS_TABSTOP;
    if (UseRightToLeftReading(*this)) p.ExStyle |= WS_EX_RTLREADING;
    if (UseRightToLeftScrollBar(*this)) p.ExStyle |= WS_EX_LEFTSCROLLBAR;
    if (UseRightToLeftAlignment(*this)) p.ExStyle |= WS_EX_RIGHT;
    p.X = Left();
    p.Y = Top();
    p.Width = Width();
    p.Height = Height();
    if (Parent()) p.WndParent = Parent()->Handle();
    else p.WndParent = parentWindow_;
    p.WindowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    p.WindowClass.lpfnWndProc = DefWindowProcA;
    p.WindowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    p.WinClassName = ClassName();
}

// Takes over the settings of an existing window class, its procedure included, so that unhandled
// messages end in that class's code. Whether double clicks are reported stays the control's
// choice: with CS_DBLCLKS set in p the result has it even if the class lacks it, and with it
// cleared the result lacks it even if the class has it. Call it after p has its style, since the
// bit is read from there.
void TWinControl::CreateSubClass(TCreateParams& p, const char* className)
{
    WNDCLASSA wc;
    if (!GetClassInfoA(nullptr, className, &wc)) throw EOutOfResources(std::string("Unknown window class ") + className);
    const UINT keep = p.WindowClass.style & CS_DBLCLKS;
    p.WindowClass = wc;
    p.WindowClass.style = (wc.style & ~CS_DBLCLKS) | keep;
}

void TWinControl::CreateWnd()
{
    TCreateParams p;
    CreateParams(p);
    // A child-style window cannot exist without a parent window. A control without a parent gets
    // past this only with a parentWindow_ or a style that is not WS_CHILD.
    if (!p.WndParent && (p.Style & WS_CHILD) && !Parent()) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
    // Stored before the window is made, because messages sent during the creation already end in
    // DefaultHandler, which calls this procedure.
    defWndProc_ = p.WindowClass.lpfnWndProc;
    WNDCLASSA existing;
    // A class is registered once for each name. Later controls with the same name use that
    // registration, so the class style and cursor of the first one stay in force for them.
    if (!GetClassInfoA(nullptr, p.WinClassName.c_str(), &existing)) {
        WNDCLASSA wc = p.WindowClass;
        wc.lpfnWndProc = &HostWindowProc;
        wc.lpszClassName = p.WinClassName.c_str();
        wc.lpszMenuName = nullptr;
        if (!RegisterClassA(&wc)) throw EOutOfResources("Cannot register window class " + p.WinClassName);
        // The library's notifications name controls by address.
        quelvo::win::KeepMessagesInProcess(CM_BASE, CN_BASE + 0x3FF);
    }
    CreateWindowHandle(p);
    if (!handle_) throw EOutOfResources("Error creating window");
    // Our font for the window's own drawing.
    ::SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
}

namespace {

// Ids stay in a word (WM_COMMAND carries them so), above the dialog command
// ids, and unique among the window's siblings.
int FreeChildId(HWND parent)
{
    // The counter is shared by all parents and moves on before it is used: the first id is 0x4001,
    // and after 0xFFFF comes 0x4001 again. The 0xC000 tries are enough to visit each of these ids,
    // so 0 comes back only when the parent has a child for every one. Without a parent the next
    // number is taken unchecked.
    constexpr int first = 0x4000;
    constexpr int last = 0xFFFF;
    static int next = first;
    for (int tries = 0; tries <= last - first; ++tries) {
        next = next >= last ? first + 1 : next + 1;
        if (!parent || !GetDlgItem(parent, next)) return next;
    }
    return 0;
}

}  // namespace

void TWinControl::CreateWindowHandle(const TCreateParams& p)
{
    // HostWindowProc picks the control up from here at the window's first message and clears it.
    // If creation fails before any message, the entry is still there and must be taken back, or
    // the next window made would be tied to this control.
    TWinControl* previous = detail::gCreating;
    detail::gCreating = this;
    // A child window carries its id in the menu argument; draw and measure
    // requests find their control by it.
    HMENU id = (p.Style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(FreeChildId(p.WndParent))) : nullptr;
    HWND h = CreateWindowExA(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                             p.Height, p.WndParent, id, nullptr, p.Param);
    if (detail::gCreating == this) detail::gCreating = previous;
    // Makes the tie for a window whose first message did not go through HostWindowProc, for
    // instance one of a class that was registered elsewhere with another procedure.
    if (h && !handle_) {
        handle_ = h;
        SetPropA(h, detail::kControlProp, this);
    }
}

// A child's window made or shown may reach an application's handler that
// frees or moves any control: each step goes on only while this control
// lives, and only to children still alive.
void TWinControl::CreateHandle()
{
    if (handle_) return;
    const auto alive = AliveToken();
    // The parent's window first: making it makes this one too, or frees it.
    if (Parent()) (void)Parent()->MakeHandle();
    if (!*alive || handle_) return;
    {
        controlState_.Include(csCreating);
        // The guard clears the flag also when CreateWnd throws, but leaves the state alone if the
        // control was freed, because the flag would lie in released memory.
        quelvo::sys::ScopeGuard created([this, alive] {
            if (*alive) controlState_.Exclude(csCreating);
        });
        CreateWnd();
    }
    if (!*alive) return;
    // The window's own size may differ from what was asked (frames).
    UpdateBounds();
    if (!*alive) return;
    // Windows are made in tab order, for hidden children too. The loop after this one then raises
    // them in the order of controls_: with A, B and C in the list, C ends on top. ControlAtPos
    // relies on the same rule when it searches from the back.
    for (const auto& [child, childAlive] : LiveChildren(tabList_)) {
        if (!*childAlive || !child->MakeHandle()) continue;
        if (!*alive) return;
        SetWindowPos(child->handle_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (!*alive) return;
    // Keep the window stacking in the order of the controls list.
    for (TControl* c : controls_)
        if (auto* w = As<TWinControl>(c); w && w->handle_)
            SetWindowPos(w->handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Alignment comes before showing, so that the children are in place when the window appears. A
    // child's resize handler may free this control, hence the check in between.
    Realign();
    if (*alive) UpdateShowing();
}

// Returns false when a handler freed this control, which tells UpdateShowing to send nothing more.
bool TWinControl::UpdateChildrenShowing()
{
    const auto alive = AliveToken();
    for (const auto& [child, childAlive] : LiveChildren(WindowedChildren(controls_))) {
        if (*childAlive) child->UpdateShowing();
        if (!*alive) return false;
    }
    return true;
}

// Brings the window into line with what Showing says, making it only when it is to be seen.
// CreateHandle ends by calling this method, so after it returns here the work is usually done and
// the comparison below ends the call. ShowWindow is used only for a control with a parent; the
// visibility of a window without one is not changed here.
void TWinControl::UpdateShowing()
{
    const bool show = Showing();
    if (!handle_ && !show) return;
    const auto alive = AliveToken();
    if (show && !handle_) CreateHandle();
    if (!*alive) return;
    if (show == showing_ && handle_ && ((IsWindowVisible(handle_) != 0) == show || Parent() == nullptr)) return;
    showing_ = show;
    if (Parent()) ShowWindow(handle_, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (*alive && UpdateChildrenShowing()) Perform(CM_SHOWINGCHANGED);
}

// A focused window's destruction moves the focus on, whose exit and enter
// handlers may free any control: the walk stops with this control and
// passes over children gone.
void TWinControl::DestroyHandle()
{
    // Takes down the windows of the whole branch, children first, so that each child's DestroyWnd
    // can still read its text. The controls and their lists stay as they are, and CreateHandle can
    // build the branch again.
    if (!handle_) return;
    const auto alive = AliveToken();
    controlState_.Include(csDestroyingHandle);
    for (const auto& [child, childAlive] : LiveChildren(WindowedChildren(controls_))) {
        if (*childAlive) child->DestroyHandle();
        if (!*alive) return;
    }
    DestroyWnd();
    if (!*alive) return;
    controlState_.Exclude(csDestroyingHandle);
    showing_ = false;
}

void TWinControl::DestroyWnd()
{
    if (!handle_) return;
    // The window may have changed its text itself (typing).
    text_ = Text();
    // HostWindowProc normally clears handle_ at WM_NCDESTROY, while DestroyWindow runs. The code
    // after the call covers a window whose message did not get there. Comparing with h keeps it
    // from dropping a new window that a handler made in the meantime.
    HWND h = handle_;
    const auto alive = AliveToken();
    DestroyWindow(h);
    if (*alive && handle_ == h) {
        RemovePropA(h, detail::kControlProp);
        handle_ = nullptr;
    }
}

void TWinControl::RecreateWnd()
{
    // Without a window there is nothing to renew: the next creation reads the current settings
    // anyway. Otherwise the work is done by Dispatch under CM_RECREATEWND.
    if (!handle_) return;
    Perform(CM_RECREATEWND);
}

// Looks at a message before the base class does. A form that refuses the new focused control ends
// WM_SETFOCUS here, and losing the focus ends a drag. Mouse messages are offered to children
// without a window first. The wheel is left out because its position is in screen coordinates,
// while IsControlMouseMsg reads client coordinates.
void TWinControl::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SETFOCUS:
        if (TCustomForm* form = GetParentForm(this); form && form != this) {
            if (!form->SetFocusedControl(this)) return;
        }
        break;
    case WM_KILLFOCUS:
        if (DraggingAny()) CancelDrag();
        break;
    default:
        if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST && m.Msg != WM_MOUSEWHEEL) {
            if (IsControlMouseMsg(m)) return;
        }
        break;
    }
    TControl::WndProc(m);
}

// Children without a window get no mouse messages from the system, so their parent passes them on.
// A capture decides first: if the capturing control is such a child of this one it gets the
// message even with the pointer outside it, and under any other capture no child does. Without a
// capture the child under the pointer is taken.
bool TWinControl::IsControlMouseMsg(TMessage& m)
{
    TControl* target = nullptr;
    TControl* capture = GetCaptureControl();
    if (capture) {
        if (capture->Parent() == this && !As<TWinControl>(capture)) target = capture;
    } else {
        TControl* c = ControlAtPos(detail::PointFromLParam(m.LParam), false);
        if (c && !As<TWinControl>(c)) target = c;
    }
    if (!target) return false;
    const POINT p = detail::PointFromLParam(m.LParam);
    // The child gets the position in its own coordinates: a click at (50, 30) on a child with Left
    // 40 and Top 20 arrives there as (10, 10).
    m.Result = target->Perform(m.Msg, m.WParam, MAKELPARAM(p.x - target->Left(), p.y - target->Top()));
    return true;
}

void TWinControl::Dispatch(TMessage& m)
{
    // A case that returns has dealt with the message completely; one that breaks lets
    // TControl::Dispatch see it as well. Where a handler could free this control, the token must
    // be checked before the break, because the base call uses the object.
    switch (m.Msg) {
    case WM_PAINT:
        WMPaint(m);
        return;
    case WM_ERASEBKGND:
        WMEraseBkgnd(m);
        return;
    case WM_SETFOCUS:
        WMSetFocus(m);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        WMKeyDown(m);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        WMKeyUp(m);
        return;
    case WM_CHAR:
        WMChar(m);
        return;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN:
        CNKeyDown(m);
        return;
    case CN_CHAR:
        CNChar(m);
        return;
    case CN_SYSCHAR:
        CNSysChar(m);
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        if (m.Msg == CM_DIALOGKEY) CMDialogKey(m);
        else Broadcast(m);
        return;
    case WM_SETCURSOR:
        WMSetCursor(m);
        return;
    case WM_SIZE:
    case WM_MOVE:
    case WM_WINDOWPOSCHANGED: {
        // The default handling of a moved window sends the size message,
        // whose resize handlers may free this control.
        const auto alive = AliveToken();
        DefaultHandler(m);
        // One move can lead to several of these messages. UpdateBounds returns early when the
        // fields already match the window, so the repeats cost nothing.
        if (*alive) UpdateBounds();
        return;
    }
    case CM_COLORCHANGED: {
        // A child's handler for its new colour may free this control.
        const auto alive = AliveToken();
        BrushColorFromControl();
        NotifyControls(CM_PARENTCOLORCHANGED);
        if (!*alive) return;
        break;
    }
    case CM_FONTCHANGED: {
        // The window's handler, or a child's for its new font, may free
        // this control.
        const auto alive = AliveToken();
        if (handle_) ::SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
        if (*alive) NotifyControls(CM_PARENTFONTCHANGED);
        if (!*alive) return;
        break;
    }
    case CM_SHOWHINTCHANGED:
        NotifyControls(CM_PARENTSHOWHINTCHANGED);
        return;
    case CM_BIDIMODECHANGED: {
        // The window's extended style carries the direction. The old
        // window's focus moving on may reach a handler that frees this
        // control.
        const auto alive = AliveToken();
        // A nonzero WParam keeps the present window and only passes the notice on to the children.
        if (handle_ && m.WParam == 0) RecreateWnd();
        if (*alive) NotifyControls(CM_PARENTBIDIMODECHANGED);
        return;
    }
    case CM_CTL3DCHANGED:
        NotifyControls(CM_PARENTCTL3DCHANGED);
        return;
    case CM_PARENTCTL3DCHANGED:
        CMParentCtl3DChanged();
        return;
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case CM_ENABLEDCHANGED: {
        // The focus moving on, or the window's own handling, may reach a
        // handler that frees this control.
        const auto alive = AliveToken();
        if (!Enabled()) MoveFocusAway();
        if (*alive && handle_) EnableWindow(handle_, Enabled() ? TRUE : FALSE);
        if (!*alive) return;
        break;
    }
    case CM_VISIBLECHANGED: {
        const auto alive = AliveToken();
        if (!Visible()) MoveFocusAway();
        if (!*alive) return;
        UpdateShowing();
        if (!*alive) return;
        break;
    }
    case CM_RECREATEWND: {
        // Read before the window is destroyed, as the answer is lost afterwards; the same goes for
        // the focus below. A window that was not visible and should not show now is not rebuilt at
        // once but when it is next needed.
        const bool wasShowing = handle_ && IsWindowVisible(handle_);
        // The old window's focus moving on, or the new window's alignment,
        // may reach a handler that frees this control.
        const auto alive = AliveToken();
        const HeldFocus held = FocusWithin(*this);
        DestroyHandle();
        if (!*alive) return;
        if (wasShowing || Showing()) {
            CreateHandle();
            // UpdateShowing shows only windows of controls with a parent, so a window without one
            // has to be shown here after it is rebuilt.
            if (*alive && !Parent() && Visible()) ShowWindow(handle_, SW_SHOW);
            if (*alive) GiveBackFocus(held, *this);
        }
        return;
    }
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        break;
    case WM_DESTROY:
        DefaultHandler(m);
        return;
    default:
        // Child windows send some messages to their parent, which passes them back to the child
        // that they concern. The child's window is found differently for each: WM_COMMAND has it
        // in LParam, WM_NOTIFY as the first field of the structure LParam points to, and the draw
        // and measure requests give an id, the second UINT of their structure. FreeChildId keeps
        // those ids distinct among siblings.
        if (IsReflectedMessage(m.Msg)) {
            HWND child = nullptr;
            if (m.Msg == WM_COMMAND) child = reinterpret_cast<HWND>(m.LParam);
            else if (m.Msg == WM_NOTIFY && m.LParam) child = *reinterpret_cast<HWND*>(m.LParam);
            else if (m.Msg == WM_DRAWITEM || m.Msg == WM_MEASUREITEM) {
                // The item structures start with the control type and id; the
                // window is found by id among the children.
                const auto* ids = reinterpret_cast<const UINT*>(m.LParam);
                if (ids && handle_) child = GetDlgItem(handle_, static_cast<int>(ids[1]));
            } else child = reinterpret_cast<HWND>(m.LParam);
            DoControlMsg(child, m);
            return;
        }
        break;
    }
    TControl::Dispatch(m);
}

// A reflected message reaches the child as CN_BASE plus its number, so the child can tell it from
// a message sent to itself. A menu command has no window in LParam, finds no control and gets the
// default handling, as does a window without a control.
void TWinControl::DoControlMsg(HWND child, TMessage& m)
{
    TWinControl* control = FindControl(child);
    if (control && control != this) {
        m.Result = control->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::DefaultHandler(TMessage& m)
{
    if (!handle_) {
        TControl::DefaultHandler(m);
        return;
    }
    // A child asks through its parent for the colours to draw with. The answer is its own font
    // colour and brush, and the brush handle is the result. This range lies among the reflected
    // messages, so it must be tested before the general one below, which returns without an
    // answer.
    if (m.Msg >= CN_CTLCOLORMSGBOX && m.Msg <= CN_CTLCOLORSTATIC) {
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        SetTextColor(dc, ColorToRGB(Font()->Color()));
        SetBkColor(dc, ColorToRGB(brush_->Color()));
        m.Result = reinterpret_cast<LRESULT>(brush_->Handle());
        return;
    }
    if (m.Msg >= CN_BASE && m.Msg < CN_BASE + 0x400) {
        // Reflections nobody handled: the window's own class sees the
        // original message only where it is meant for it.
        return;
    }
    // The library's own notices mean nothing to the window class's procedure and stop here.
    if (m.Msg >= CM_BASE && m.Msg < CN_BASE) return;
    WNDPROC def = defWndProc_ ? defWndProc_ : DefWindowProcA;
    m.Result = CallWindowProcA(def, handle_, m.Msg, m.WParam, m.LParam);
}

// Copies the window's real place and size into the fields, without SetBounds, which would move the
// window again. Coordinates are those of the parent's client area: a child at screen (110, 220) in
// a client area starting at (100, 200) gets Left 10 and Top 20. The style is checked because
// GetParent also gives the owner of a popup window, whose position stays in screen coordinates.
void TWinControl::UpdateBounds()
{
    if (!handle_) return;
    RECT r{};
    GetWindowRect(handle_, &r);
    if (HWND parent = GetParent(handle_); parent && (GetWindowLongA(handle_, GWL_STYLE) & WS_CHILD)) {
        POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
        MapWindowPoints(nullptr, parent, pts, 2);
        r = RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
    }
    const bool resized = (r.right - r.left) != Width() || (r.bottom - r.top) != Height();
    // SetBounds stores the new values before it moves the window, so the messages of that move
    // find no difference here and cause no second resize.
    if (r.left == Left() && r.top == Top() && !resized) return;
    TControl::left_ = r.left;
    TControl::top_ = r.top;
    TControl::width_ = r.right - r.left;
    TControl::height_ = r.bottom - r.top;
    if (resized) RealignAndResize();
}

// A child's resize handler may free this control: its own resize runs only
// while it lives.
void TWinControl::RealignAndResize()
{
    const auto alive = AliveToken();
    Realign();
    if (*alive) Resize();
}

// Limits are applied and CanResize is asked before the comparison, so a request that the
// constraints bring back to the present bounds does nothing. The fields are set before the window
// moves, which lets UpdateBounds see a finished change. With updatingFromParent_ set, the anchor
// rules stay as they are and no further alignment is requested. The control's own children are
// aligned last, and only for a new size.
void TWinControl::SetBounds(int left, int top, int width, int height)
{
    width = Constraints() ? Constraints()->ClampWidth(std::max(0, width)) : width;
    height = Constraints() ? Constraints()->ClampHeight(std::max(0, height)) : height;
    if (!CanResize(width, height)) return;
    if (left == Left() && top == Top() && width == Width() && height == Height()) return;
    const bool resized = width != Width() || height != Height();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // The parent's alignment may reach a sibling's handler that frees this
    // control.
    const auto alive = AliveToken();
    if (handle_) SetWindowPos(handle_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!*alive) return;
    if (!updatingFromParent_) {
        UpdateAnchorRules();
        RequestAlign();
        if (!*alive) return;
    }
    if (resized) RealignAndResize();
}

RECT TWinControl::ClientRect()
{
    // With a window its own measure counts, since frames and scroll bars take space from it;
    // without one the base class answers.
    if (handle_) {
        RECT r{};
        GetClientRect(handle_, &r);
        return r;
    }
    return TControl::ClientRect();
}

// ---- children ------------------------------------------------------------------

TControl* TWinControl::Controls(int index) const
{
    if (index < 0 || index >= ControlCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return controls_[static_cast<std::size_t>(index)];
}

void TWinControl::InsertControl(TControl* control)
{
    // Adding null or a control already here does nothing. The control itself and any control
    // around this one are refused, because the walks along Parent would never end in a ring. A
    // former parent's lists are not touched, so the control must have been removed there first.
    if (!control || control->parent_ == this) return;
    if (auto* w = As<TWinControl>(control); w && w->ContainsControl(this))
        throw EInvalidOperation("A control cannot contain its own parent");
    controls_.push_back(control);
    control->parent_ = this;
    // The control's window made anew, and each value it takes from this
    // control, may reach a handler that frees it or this control: the
    // insertion stops there.
    const auto alive = AliveToken();
    const auto controlAlive = control->AliveToken();
    const auto live = [&alive, &controlAlive] { return *alive && *controlAlive; };
    if (auto* w = As<TWinControl>(control)) {
        tabList_.push_back(w);
        // A window is made for one parent window, so one from before is destroyed and built again
        // here. It is made at once only if this control has a window and the child is visible;
        // otherwise it comes later, with the parent's window or when the child is shown.
        if (handle_ || w->handle_) {
            if (w->handle_) w->DestroyHandle();
            if (live() && handle_ && w->Visible()) w->CreateHandle();
        }
    }
    if (!live() || !TellInsertedOfFollowedValues(*control, alive)) return;
    control->UpdateAnchorRules();
    if (control->Align() != alNone) Realign();
    if (!live()) return;
    control->InvalidateControl(control->Visible(), false);
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 1);
}

// The focus leaves first, while the control still has its parent and window, and the form is told
// to let go of it. While this control is being destroyed the child's window is left alone, since
// Destroy has already taken down the branch, and neither alignment nor the list notice follows. A
// control that is not in the list is ignored.
void TWinControl::RemoveControl(TControl* control)
{
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it == controls_.end()) return;
    if (auto* w = As<TWinControl>(control)) {
        if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(w, true);
        w->MoveFocusAway();
        if (w->handle_ && !IsDestroying()) w->DestroyHandle();
        tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), w), tabList_.end());
    }
    control->InvalidateControl(control->Visible(), false);
    if (detail::gCaptureControl == control) SetCaptureControl(nullptr);
    // Searched again instead of reusing the iterator, because the handlers run since then may have
    // changed the list and made it invalid.
    controls_.erase(std::find(controls_.begin(), controls_.end(), control));
    control->parent_ = nullptr;
    if (!IsDestroying()) {
        if (control->Align() != alNone) Realign();
        Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 0);
    }
}

void TWinControl::ForgetControl(TControl* control) noexcept
{
    // Only unlinks the child, with no message and no handler run, so nothing here can throw.
    if (control->parent_ != this) return;
    std::erase(controls_, control);
    std::erase(tabList_, control);
    control->parent_ = nullptr;
}

bool TWinControl::ContainsControl(TControl* control) const
{
    while (control && control != this) control = control->Parent();
    return control == this;
}

TControl* TWinControl::ControlAtPos(POINT pos, bool allowDisabled, bool allowWinControls)
{
    // Searched from the back, because the last control in the list lies on top. Hidden controls
    // are passed over, disabled ones too unless the caller allows them.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (!allowWinControls && As<TWinControl>(c)) continue;
        if (!c->Visible() || (!allowDisabled && !c->Enabled())) continue;
        RECT r = c->BoundsRect();
        if (!PtInRect(&r, pos)) continue;
        // The child has a say about the point, given in its own coordinates: for a child at (40,
        // 20) the position (50, 30) is asked as (10, 10). An answer of 0 lets the search go on to
        // the controls beneath.
        if (c->Perform(CM_HITTEST, 0, MAKELPARAM(pos.x - c->Left(), pos.y - c->Top())) == 0) continue;
        return c;
    }
    if (!allowWinControls) {
        // Graphic children of windowed children are reached through them.
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
            auto* w = As<TWinControl>(*it);
            if (!w || !w->Visible() || (!allowDisabled && !w->Enabled())) continue;
            RECT r = w->BoundsRect();
            if (PtInRect(&r, pos)) return nullptr;
        }
    }
    return nullptr;
}

TControl* TWinControl::FindChildControl(const std::string& name) const
{
    // Letter case does not count, only direct children are looked at, and without a match the
    // result is null.
    for (TControl* c : controls_)
        if (strcasecmp(c->Name().c_str(), name.c_str()) == 0) return c;
    return nullptr;
}

void TWinControl::Loaded()
{
    TControl::Loaded();
    // AlignControl only marks the work as pending while the control is loading, so the alignment
    // is asked for once more here.
    Realign();
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    // Children of another owner are left out, and the children of children are not visited.
    for (TControl* c : controls_)
        if (c->Owner() == root) proc(c);
}

// A child's handler may free any control, this one too: the walks stop with
// this control, pass over children freed or moved away, and go into no child
// its own handler freed.
void TWinControl::BroadcastAll(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Each child handles the message before its own children do, and no result stops the walk,
    // unlike Broadcast, which stays on one level and ends at the first nonzero result.
    const auto alive = AliveToken();
    for (const auto& [c, childAlive] : LiveChildren(controls_)) {
        if (!*childAlive || c->Parent() != this) continue;
        c->Perform(msg, wParam, lParam);
        if (!*alive) return;
        if (!*childAlive) continue;
        if (auto* w = As<TWinControl>(c)) w->BroadcastAll(msg, wParam, lParam);
        if (!*alive) return;
    }
}

void TWinControl::Broadcast(TMessage& m)
{
    const auto alive = AliveToken();
    for (const auto& [c, childAlive] : LiveChildren(controls_)) {
        if (!*childAlive || c->Parent() != this) continue;
        c->WindowProc(m);
        if (!*alive || m.Result != 0) return;
    }
}

void TWinControl::NotifyControls(UINT msg)
{
    // Goes to the direct children only and does not look at the result, so one child's answer
    // cannot keep the others from hearing of the change.
    TMessage m{msg, 0, 0, 0};
    const auto alive = AliveToken();
    for (const auto& [c, childAlive] : LiveChildren(controls_)) {
        if (*childAlive) c->WindowProc(m);
        if (!*alive) return;
    }
}

// ---- alignment ---------------------------------------------------------------

void TWinControl::EnableAlign()
{
    // The calls are counted. After two disables the first call brings 2 down to 1 and does
    // nothing, the second reaches 0 and aligns, and that only if a request came meanwhile. A call
    // too many is ignored, so the count never falls below 0.
    if (alignDisabled_ > 0 && --alignDisabled_ == 0 && alignPending_) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::RequestAlign() { TControl::RequestAlign(); }

void TWinControl::AlignControl(TControl* control)
{
    // Moving a child can ask for alignment again, and aligning_ stops that from running inside
    // itself. A request that cannot be met now is remembered in alignPending_. The guard further
    // down clears aligning_ also when a handler throws, as a flag left set would block every later
    // alignment.
    if (alignDisabled_ > 0 || aligning_ || IsDestroying() || IsLoading()) {
        alignPending_ = true;
        return;
    }
    alignPending_ = false;
    aligning_ = true;
    quelvo::sys::ScopeGuard aligned([this, alive = AliveToken()] {
        if (*alive) aligning_ = false;
    });
    RECT rect = ClientRect();
    AdjustClientRect(rect);
    AlignControls(control, rect);
}

void TWinControl::ListChildren(std::vector<TControl*>& list, TAlign align)
{
    list.clear();
    for (TControl* c : controls_)
        if (c->Align() == align && c->Visible()) list.push_back(c);
    // Sorts the children so that the one nearest its edge is placed first. For the bottom and
    // right the far edge is negated: bottoms at 300 and 280 give keys -300 and -280, so the child
    // at 300 comes first. Equal keys keep the order of controls_, as do the alClient and alCustom
    // lists, where the key is always 0.
    auto key = [align](TControl* c) {
        switch (align) {
        case alTop: return c->Top();
        case alBottom: return -(c->Top() + c->Height());
        case alLeft: return c->Left();
        case alRight: return -(c->Left() + c->Width());
        default: return 0;
        }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) { return key(a) < key(b); });
}

// A child's resize handler may free any control, this one too: the walk
// stops with this control and passes over children gone.
void TWinControl::AlignControls(TControl*, RECT& rect)
{
    const auto alive = AliveToken();
    const RECT client = ClientRect();
    std::vector<TControl*> list;
    // Each aligned child takes a strip of what is left, so this order decides who gets the
    // corners. In a 200 by 100 area a top child 20 high gets the full width, a left child 50 wide
    // then gets (0, 20) with height 80, and an alClient child gets the remaining 150 by 80 at (50,
    // 20). An alClient child does not shrink the rectangle, so several share the same area.
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient, alCustom}) {
        ListChildren(list, align);
        for (const auto& [c, childAlive] : LiveChildren(list)) {
            if (!*childAlive) continue;
            int l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
            const bool horizontal = align == alTop || align == alBottom;
            const bool vertical = align == alLeft || align == alRight;
            if (horizontal || align == alClient) {
                l = rect.left;
                w = rect.right - rect.left;
            }
            if (vertical || align == alClient) {
                t = rect.top;
                h = rect.bottom - rect.top;
            }
            if (align == alTop) t = rect.top;
            if (align == alBottom) t = rect.bottom - h;
            if (align == alLeft) l = rect.left;
            if (align == alRight) l = rect.right - w;
            if (align == alCustom) CustomAlignPosition(c, l, t, w, h);
            c->UpdateBoundsFromAlign(l, t, std::max(0, w), std::max(0, h));
            if (!*alive) return;
            if (!*childAlive) continue;
            // The size constraints may have refused part of the space.
            switch (align) {
            case alTop: rect.top += c->Height(); break;
            case alBottom: rect.bottom -= c->Height(); break;
            case alLeft: rect.left += c->Width(); break;
            case alRight: rect.right -= c->Width(); break;
            default: break;
            }
        }
    }
    // Anchored children come after the aligned ones and are measured against the whole client
    // area, not against what the alignment left over.
    for (const auto& [c, childAlive] : LiveChildren(controls_)) {
        if (*childAlive && c->Align() == alNone) c->ApplyAnchorRules(client);
        if (!*alive) return;
    }
}

// ---- focus ------------------------------------------------------------------

void TWinControl::SetCtl3D(bool value) { SetOwnValue(ctl3D_, parentCtl3D_, value, CM_CTL3DCHANGED); }

void TWinControl::SetParentCtl3D(bool value) { SetFollowsParent(parentCtl3D_, value, CM_PARENTCTL3DCHANGED); }

void TWinControl::CMParentCtl3DChanged()
{
    if (!parentCtl3D_ || !Parent()) return;
    SetCtl3D(Parent()->Ctl3D());
    // SetCtl3D hands parentCtl3D_ to SetOwnValue as well; setting it again makes sure that a value
    // taken from the parent leaves the control following it.
    parentCtl3D_ = true;
}

void TWinControl::SetTabStop(bool value)
{
    if (tabStop_ == value) return;
    tabStop_ = value;
    // The style bit of a living window is changed in place, with no need to rebuild it. Without a
    // window CreateParams reads tabStop_ later.
    if (handle_) {
        LONG_PTR style = GetWindowLongA(handle_, GWL_STYLE);
        SetWindowLongA(handle_, GWL_STYLE, value ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP)));
    }
    Perform(CM_TABSTOPCHANGED);
}

int TWinControl::TabOrder() const
{
    // The position is the index in the parent's tabList_; it is not kept anywhere else, so it
    // shifts when a sibling is moved, added or removed.
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int value)
{
    if (!Parent()) return;
    auto& list = Parent()->tabList_;
    // The control is taken out before the value is limited, so the list's size is then the last
    // valid position. Among three children a value of 10 becomes 2, the end, and a negative one
    // becomes 0. The siblings close up around it.
    list.erase(std::find(list.begin(), list.end(), this));
    value = std::clamp(value, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + value, this);
}

// In a form, the control and everything around it up to and including the form must be visible and
// enabled; what lies beyond the form does not count. Outside a form the control's own state
// decides, together with that of its window if it has one.
bool TWinControl::CanFocus()
{
    TCustomForm* form = GetParentForm(this);
    if (!form) return Visible() && Enabled() && (!handle_ || (IsWindowVisible(handle_) && IsWindowEnabled(handle_)));
    for (TControl* c = this; c; c = c->Parent()) {
        if (!c->Visible() || !c->Enabled()) return false;
        if (c == form) break;
    }
    return true;
}

bool TWinControl::Focused() { return handle_ && GetFocus() == handle_; }

void TWinControl::SetFocus()
{
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    TCustomForm* form = GetParentForm(this);
    // Inside a form the form moves the focus, so that its record of the focused control stays
    // right. Otherwise the system is asked directly, and Handle makes the window if it is missing.
    if (form && form != this) form->FocusControl(this);
    else ::SetFocus(Handle());
}

// Called before a control is hidden, disabled, removed or destroyed. It does nothing unless the
// focus is on this window or on one inside it. The new place is the nearest control around this
// one that is visible and enabled itself; the form drops the control first, then that window gets
// the focus if it exists.
void TWinControl::MoveFocusAway()
{
    if (!handle_) return;
    HWND focus = GetFocus();
    if (!focus || (focus != handle_ && !IsChild(handle_, focus))) return;
    TWinControl* parent = Parent();
    while (parent && !(parent->Visible() && parent->Enabled())) parent = parent->Parent();
    if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(this, false);
    if (parent && parent->HandleAllocated()) ::SetFocus(parent->Handle());
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list)
{
    // A container comes right before its own children: with A holding A1 and A2, and B after it,
    // the list is A, A1, A2, B.
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

// Goes once around the tab order of all levels, starting beside current, and gives null if it
// comes back to current without a match. A current that is not in the list makes the search begin
// at the first entry going forward and at the last going back.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent)
{
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    const int n = static_cast<int>(list.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[static_cast<std::size_t>(i)] == current) start = i;
    if (start < 0) start = goForward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // The second remainder keeps the index from going negative. With four entries, going back
        // from 0 gives -1, then 3; going forward from 3 gives 4, then 0.
        const int i = ((goForward ? start + step : start - step) % n + n) % n;
        TWinControl* c = list[static_cast<std::size_t>(i)];
        if (c == current) break;
        if (!c->CanFocus()) continue;
        if (checkTabStop && !c->TabStop()) continue;
        if (checkParent && c->Parent() != this) continue;
        return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop)
{
    // With tab stops checked the search covers all levels; without them it stays among this
    // control's direct children.
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) next->SetFocus();
}

void TWinControl::SelectFirst()
{
    // A control with a tab stop is preferred; if there is none, the first that can take the focus
    // will do.
    TWinControl* first = FindNextControl(nullptr, true, true, false);
    if (!first) first = FindNextControl(nullptr, true, false, false);
    if (first) first->SetFocus();
}

void TWinControl::SetVisible(bool value)
{
    const auto alive = AliveToken();
    // The focus leaves before the flag changes, while the control still counts as visible.
    if (!value) MoveFocusAway();
    if (*alive) TControl::SetVisible(value);
}

// The focus moving on may reach an exit handler that frees this control.
void TWinControl::SetEnabled(bool value)
{
    const auto alive = AliveToken();
    if (!value) MoveFocusAway();
    if (*alive) TControl::SetEnabled(value);
}

bool TWinControl::Showing() const
{
    // A control shows only if each control around it does. At the top the answer depends on
    // parentWindow_, so a control with neither a parent nor such a window does not show.
    if (!Visible()) return false;
    if (Parent()) return Parent()->Showing();
    return parentWindow_ != nullptr && IsWindowVisible(parentWindow_);
}

// The window taking the text tells the control's change handler, which may
// free it.
void TWinControl::SetText(const std::string& value)
{
    if (!handle_) return TControl::SetText(value);
    // Compared with the window's present text and not with text_, which does not follow what the
    // user types.
    if (Text() == value) return;
    text_ = value;
    const auto alive = AliveToken();
    ::SetWindowTextA(handle_, value.c_str());
    if (*alive) Perform(CM_TEXTCHANGED);
}

std::string TWinControl::Text() const
{
    if (!handle_) return text_;
    const int n = GetWindowTextLengthA(handle_);
    // One character more than the length, for the closing zero that GetWindowTextA writes; the
    // resize takes it off again.
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    GetWindowTextA(handle_, s.data(), n + 1);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

void TWinControl::WMSetFocus(TMessage& m) { DefaultHandler(m); }

// ---- keys ---------------------------------------------------------------------

bool TWinControl::IsMenuKey(TMessage& m)
{
    // The popup menus are asked from this control outwards, so the nearest menu with a matching
    // shortcut wins, and the form comes last.
    for (TControl* c = this; c; c = c->Parent())
        if (TPopupMenu* menu = c->PopupMenu(); menu && menu->IsShortCut(m)) return true;
    if (TCustomForm* form = GetParentForm(this); form && form->IsShortCut(m)) return true;
    return false;
}

void TWinControl::CNKeyDown(TMessage& m)
{
    // A result of 1 means the key is used up and 0 that it goes on to the window. It is set at the
    // start so that the early returns report the key as used.
    m.Result = 1;
    if (IsMenuKey(m)) return;
    LRESULT mask = 0;
    switch (static_cast<int>(m.WParam)) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: break;
    }
    // A special key goes to the form only if the control does not want it. An edit field that
    // answers WM_GETDLGCODE with DLGC_WANTARROWS keeps the arrow keys, yet Tab still reaches the
    // form, because its mask is DLGC_WANTTAB. Keys without a mask go to the window directly.
    if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam, m.LParam) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0) {
        if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0)
            return;
    }
    m.Result = 0;
}

void TWinControl::CNChar(TMessage& m)
{
    m.Result = 1;
    // A control that wants characters gets them as typing; for the others the form may first take
    // the character as a command.
    if ((Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) == 0) {
        if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0)
            return;
    }
    m.Result = 0;
}

void TWinControl::CNSysChar(TMessage& m)
{
    m.Result = 0;
    // VK_SPACE has the same value as the space character, so it can be compared with a character
    // code. Other characters typed with Alt are offered to the form.
    if (m.WParam == VK_SPACE) {
        if (TCustomForm* form = GetParentForm(this); form && form->ShowSystemMenu()) m.Result = 1;
        return;
    }
    if (TCustomForm* form = GetParentForm(this); form && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0)
        m.Result = 1;
}

void TWinControl::CMDialogKey(TMessage& m) { Broadcast(m); }

// The common path of key down, key up and key press; true means the caller must do nothing more. A
// form with KeyPreview sees the key first through its own version of the same method, and the test
// against this keeps a form from previewing its own keys. A control freed on the way also gives
// true, so the caller does not touch it.
bool TWinControl::DoKeyEvent(TMessage& m, bool (TWinControl::*preview)(TMessage&),
                             const std::function<void(WORD&)>& handler)
{
    TCustomForm* form = GetParentForm(this);
    auto alive = AliveToken();
    if (form && form != this && form->KeyPreview() && (form->*preview)(m)) return true;
    if (!*alive) return true;
    if (controlStyle_.Contains(csNoStdEvents)) return false;
    WORD key = static_cast<WORD>(m.WParam);
    handler(key);
    if (!*alive) return true;
    // The handler may change the key or set it to 0 to swallow it. The change is written back, so
    // if a key press of 97 (a) becomes 65 (A), DefaultHandler passes 65 on.
    m.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyDown(TMessage& m)
{
    return DoKeyEvent(m, &TWinControl::DoKeyDown, [&](WORD& key) { KeyDown(key, KeyDataToShiftState(m.LParam)); });
}

bool TWinControl::DoKeyUp(TMessage& m)
{
    return DoKeyEvent(m, &TWinControl::DoKeyUp, [&](WORD& key) { KeyUp(key, KeyDataToShiftState(m.LParam)); });
}

bool TWinControl::DoKeyPress(TMessage& m)
{
    return DoKeyEvent(m, &TWinControl::DoKeyPress, [&](WORD& key) {
        char ch = static_cast<char>(key);
        KeyPress(ch);
        // The cast keeps the upper byte clear: where char is signed, the character 0xE9 would
        // otherwise be widened to 0xFFE9.
        key = static_cast<unsigned char>(ch);
    });
}

void TWinControl::WMKeyDown(TMessage& m)
{
    if (!DoKeyDown(m)) DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m)
{
    if (!DoKeyUp(m)) DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m)
{
    if (!DoKeyPress(m)) DefaultHandler(m);
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) { OnKeyDown(this, key, shift); }
void TWinControl::KeyUp(WORD& key, TShiftState shift) { OnKeyUp(this, key, shift); }
void TWinControl::KeyPress(char& key) { OnKeyPress(this, key); }

void TWinControl::WMSetCursor(TMessage& m)
{
    // WM_SETCURSOR also comes up from child windows, so both the window and the client area are
    // checked. The screen's cursor goes before all others, then that of the child under the
    // pointer, then this control's own. If all are crDefault, the window class decides through
    // DefaultHandler. Elsewhere only the screen's cursor is applied. A result of 1 stops further
    // handling.
    if (LOWORD(m.LParam) == HTCLIENT && reinterpret_cast<HWND>(m.WParam) == handle_) {
        TCursor cursor = Screen ? Screen->Cursor() : crDefault;
        if (cursor == crDefault) {
            POINT p{};
            GetCursorPos(&p);
            TControl* c = ControlAtPos(ScreenToClient(p), false);
            cursor = c ? c->Cursor() : Cursor();
            if (c && cursor == crDefault) cursor = Cursor();
        }
        if (cursor != crDefault && Screen) {
            ::SetCursor(Screen->Cursors(cursor));
            m.Result = 1;
            return;
        }
    } else if (Screen && Screen->Cursor() != crDefault) {
        ::SetCursor(Screen->Cursors(Screen->Cursor()));
        m.Result = 1;
        return;
    }
    DefaultHandler(m);
}

// ---- painting -------------------------------------------------------------------

void TWinControl::WMPaint(TMessage& m)
{
    // A device context in WParam comes from a caller drawing elsewhere, such as PaintTo, and is
    // used as it is. Only a real paint request needs BeginPaint, which also marks the area as
    // painted; without it the system would keep sending WM_PAINT.
    if (m.WParam) {
        PaintHandler(m);
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(handle_, &ps);
    quelvo::sys::ScopeGuard endPaint([&] { EndPaint(handle_, &ps); });
    TMessage inner{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
    PaintHandler(inner);
}

void TWinControl::PaintHandler(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    {
        // What PaintWindow changes in the device context is undone before the children without
        // windows are drawn over it.
        const int saved = SaveDC(dc);
        quelvo::sys::ScopeGuard restore([&] { RestoreDC(dc, saved); });
        PaintWindow(dc);
    }
    PaintControls(dc, nullptr);
}

void TWinControl::PaintWindow(HDC dc)
{
    // Goes straight to DefaultHandler, since Perform would bring the message back to WMPaint
    // without end. The class's procedure gets the device context in WParam.
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(dc), 0, 0};
    DefaultHandler(m);
}

void TWinControl::WMEraseBkgnd(TMessage& m)
{
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    RECT r = ClientRect();
    ::FillRect(dc, &r, brush_->Handle());
    // Tells the system that the background is done, so it does not erase it again.
    m.Result = 1;
}

void TWinControl::PaintControls(HDC dc, TControl* first)
{
    auto it = controls_.begin();
    if (first) {
        // Drawing starts at first and goes on to the controls above it; if first is not a child,
        // all are drawn. The list is copied because a paint handler may change controls_ during
        // the walk.
        it = std::find(controls_.begin(), controls_.end(), first);
        if (it == controls_.end()) it = controls_.begin();
    }
    const std::vector<TControl*> list(it, controls_.end());
    for (TControl* c : list) {
        if (As<TWinControl>(c) || !c->Visible()) continue;
        RECT r = c->BoundsRect();
        if (!RectVisible(dc, &r)) continue;
        const int saved = SaveDC(dc);
        quelvo::sys::ScopeGuard restore([&] { RestoreDC(dc, saved); });
        POINT org{};
        GetViewportOrgEx(dc, &org);
        // Each child draws as if its corner were (0, 0): with the origin at (5, 5), a child at
        // (40, 20) gets the origin (45, 25). The clip keeps it within its bounds, and the guard
        // restores both before the next child.
        SetViewportOrgEx(dc, org.x + c->Left(), org.y + c->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    }
}

void TWinControl::PaintTo(HDC dc, int x, int y)
{
    const int saved = SaveDC(dc);
    POINT org{};
    GetViewportOrgEx(dc, &org);
    // The offset is added to the present origin, so nested calls add up: a control drawn at 100
    // puts a child with Left 10 at 110. Children with windows are drawn after this control's own
    // content, because PaintControls leaves them out.
    SetViewportOrgEx(dc, org.x + x, org.y + y, nullptr);
    IntersectClipRect(dc, 0, 0, Width(), Height());
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    for (TControl* c : controls_)
        if (auto* w = As<TWinControl>(c); w && w->Visible()) w->PaintTo(dc, w->Left(), w->Top());
    RestoreDC(dc, saved);
}

void TWinControl::Invalidate()
{
    // An opaque control covers its whole area itself, so its background is not erased first, which
    // avoids flicker.
    if (handle_) InvalidateRect(handle_, nullptr, !controlStyle_.Contains(csOpaque));
}

void TWinControl::Update()
{
    if (handle_) UpdateWindow(handle_);
}

void TWinControl::Repaint()
{
    // The area has to be marked first, because UpdateWindow paints only what is marked as invalid.
    Invalidate();
    Update();
}

}  // namespace hostlib
