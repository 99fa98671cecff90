/*
 * Opens, places and closes popup windows and keeps the shared list of open ones that the rest of
 * the code reads. Popup puts a window on the list and CloseUp takes it off, so being on the list,
 * not the state of the native window, is what counts as open. The three thread hooks look through
 * the list on sent messages, system keys and mouse presses, and close popups through Close or
 * CloseUp. Closing changes the list, so the walks copy it first or stop after one popup and start
 * again. Event handlers can destroy a popup, which is why alive tokens are tested after them.
 * cxContainerPopupInitialize must run on the user-interface thread before the hooks can work.
 */
#include "components/foundation/cxContainerPopup.h"

#include <algorithm>
#include <vector>

#include "components/foundation/cxContainer.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// State shared by the hook procedures, which are plain callbacks and get no object to work on.
struct PopupUnit {
    // Pointers that are not owned, oldest first; Destroy and CloseUp take a popup out.
    std::vector<TcxCustomPopupWindow*> open;
    // True just while CloseByMouse runs; LockInactiveCaption then swallows the message for
    // whichever window it is given.
    bool mouseClosing = false;
    // Non-null while a window has LockedWindowProc in place of its own procedure;
    // SwallowNextMessage refuses a second window until then.
    HWND lockedWindow = nullptr;
    // The procedure to put back; it has meaning only together with lockedWindow.
    WNDPROC lockedProc = nullptr;
    // Also serves as the mark that the unit is initialized.
    HHOOK callWndProcHook = nullptr;
    HHOOK getMessageHook = nullptr;
    HHOOK mouseHook = nullptr;
};

PopupUnit& Unit()
{
    static PopupUnit unit;
    return unit;
}

std::vector<TcxCustomPopupWindow*>& OpenList() { return Unit().open; }

// A null component counts as not dying, so callers that need one must test for null themselves.
bool IsDying(const TComponent* c) { return c && c->ComponentState().Contains(csDestroying); }

// Null stands for "no window yet": the handle is asked for only when one is already allocated.
HWND WindowOf(TWinControl* c) { return c && c->HandleAllocated() ? c->Handle() : nullptr; }

TCustomForm* OwnerForm(TcxCustomPopupWindow* popup)
{
    return popup->OwnerControl() ? GetParentForm(popup->OwnerControl()) : nullptr;
}

// Reads the style the window really has, not the form's FormStyle property.
bool HasTopMostStyle(HWND wnd) { return wnd && (GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// ---- message locking ----

LRESULT LockedWindowProc(HWND wnd, UINT, WPARAM, LPARAM)
{
    // Takes itself out before answering, so exactly one message is swallowed. The call-window hook
    // runs before the window procedure, so a lock set there for WM_NCACTIVATE catches that same
    // message; the answer 1 lets the activation change go on while the caption is not redrawn as
    // inactive.
    PopupUnit& u = Unit();
    SetWindowLongPtrA(wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(u.lockedProc));
    u.lockedWindow = nullptr;
    u.lockedProc = nullptr;
    return 1;
}

// ---- call-window hook ----

void ClosePopupsOfDestroyedWindow(HWND wnd)
{
    // Returning together with Close ends the walk over the live list before its iterator is used
    // again.
    for (TcxCustomPopupWindow* p : OpenList())
        if (!IsDying(p) && WindowOf(p) == wnd) return p->Close();
}

void ClosePopupsOfClosedWindow(HWND wnd)
{
    // A copy, because closing a popup removes it from the live list.
    const auto open = OpenList();
    for (TcxCustomPopupWindow* p : open) {
        if (IsDying(p)) continue;
        TWinControl* owner = p->OwnerControl();
        if (WindowOf(p) == wnd) {
            p->Close();
            HWND form = WindowOf(OwnerForm(p));
            // A popup that takes the focus hands the close request on to its owner's form, but
            // only once it has really left the open list.
            if (!p->IsVisible() && p->CaptureFocus() && !IsDying(owner) && form) SendMessageA(form, WM_CLOSE, 0, 0);
            return;
        }
        // From here on just popups that leave the focus with their owner are closed: when their
        // owner form is the window being closed, or when that form has no window at all. At most
        // one is closed for each message.
        if (p->CaptureFocus() || IsDying(owner)) continue;
        HWND form = WindowOf(OwnerForm(p));
        if (!form || form == wnd) return p->CloseUp(false);
    }
}

// Hiding an owner closes its popup and every popup opened after it.
void ClosePopupsOfHiddenWindow(HWND wnd)
{
    auto& open = OpenList();
    // Goes from the newest to the oldest, so the match is the latest popup of that owner.
    for (int i = static_cast<int>(open.size()) - 1; i >= 0; --i) {
        TcxCustomPopupWindow* p = open[static_cast<std::size_t>(i)];
        TWinControl* owner = p->OwnerControl();
        if (IsDying(p) || IsDying(owner) || WindowOf(owner) != wnd) continue;
        // With open popups A, B, C and the owner of B hidden, i is 1, the copy holds B and C, and
        // C closes before B while A stays. The copy is needed because CloseUp erases from the
        // list.
        const std::vector<TcxCustomPopupWindow*> closing(open.begin() + i, open.end());
        for (auto it = closing.rbegin(); it != closing.rend(); ++it) (*it)->CloseUp(false);
        return;
    }
}

// One popup closed a pass; false when a pass found none.
bool CloseOnePopupOnAppDeactivation()
{
    // The caller repeats the pass until it returns false. That ends because CloseUp(false) asks no
    // close query and drops the popup from the list; an override of CloseUp has to keep this up,
    // or the loop would not finish.
    const auto open = OpenList();
    for (TcxCustomPopupWindow* p : open) {
        // Posted rather than sent: posted messages do not pass the call-window hook, so
        // LockInactiveCaption cannot swallow this one and the caption can turn inactive.
        if (HWND form = WindowOf(OwnerForm(p))) PostMessageA(form, WM_NCACTIVATE, FALSE, 0);
        // A popup that takes the focus and is still the active form stays open.
        if (p->CaptureFocus() && p->Active()) continue;
        p->CloseUp(false);
        if (auto* owner = dynamic_cast<TcxControl*>(p->OwnerControl())) owner->FocusChanged();
        return true;
    }
    return false;
}

bool CloseOnePopupOfHiddenOwner(HWND wnd)
{
    for (TcxCustomPopupWindow* p : OpenList()) {
        TWinControl* owner = p->OwnerControl();
        if (IsDying(p) || !p->HandleAllocated() || IsDying(owner) || WindowOf(owner) != wnd) continue;
        // WM_WINDOWPOSCHANGED also arrives for moves and resizes, so only a window that is really
        // invisible counts. IsWindowVisible is false for a hidden ancestor too.
        if (IsWindowVisible(wnd)) continue;
        p->CloseUp(false);
        return true;
    }
    return false;
}

bool IsOwnerFormOfOpenPopup(HWND wnd)
{
    for (TcxCustomPopupWindow* p : OpenList())
        if (!IsDying(p) && WindowOf(OwnerForm(p)) == wnd) return true;
    return false;
}

void LockInactiveCaption(HWND wnd)
{
    // Keeps the caption of the owner's form looking active while the activation moves to its
    // popup. During a close by mouse the test of the owner is skipped.
    if (Unit().mouseClosing || IsOwnerFormOfOpenPopup(wnd)) SwallowNextMessage(wnd);
}

void CallWndProcAction(const CWPSTRUCT& m)
{
    switch (m.message) {
    case WM_DESTROY: return ClosePopupsOfDestroyedWindow(m.hwnd);
    case WM_CLOSE: return ClosePopupsOfClosedWindow(m.hwnd);
    case WM_SHOWWINDOW:
        if (m.wParam == 0) ClosePopupsOfHiddenWindow(m.hwnd);
        return;
    case WM_ACTIVATEAPP:
        if (m.wParam == 0)
            while (CloseOnePopupOnAppDeactivation()) {}
        return;
    case WM_WINDOWPOSCHANGED:
        while (CloseOnePopupOfHiddenOwner(m.hwnd)) {}
        return;
    case WM_NCACTIVATE:
        if (m.wParam == 0) LockInactiveCaption(m.hwnd);
        return;
    default: return;
    }
}

LRESULT CallWndProcHook(int code, WPARAM wParam, LPARAM lParam)
{
    // With no popup open the hook does nothing but pass the message on, which matters because it
    // runs for the messages sent to windows of the thread.
    if (code == HC_ACTION && !OpenList().empty()) CallWndProcAction(*reinterpret_cast<const CWPSTRUCT*>(lParam));
    return CallNextHookEx(Unit().callWndProcHook, code, wParam, lParam);
}

// ---- get-message hook ----

LRESULT GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    const auto& open = OpenList();
    // The hook is also called for messages that are only peeked at; testing PM_REMOVE makes a key
    // count once, when it leaves the queue.
    if (code == HC_ACTION && (wParam & PM_REMOVE) && !open.empty() && msg->message == WM_SYSKEYDOWN) {
        TcxCustomPopupWindow* last = open.back();
        // A popup with its own modal loop drops unwanted system keys in RunModalLoop, so they are
        // left alone here.
        const bool modal = last->CaptureFocus() && last->ModalMode();
        // The hook cannot take a message out of the queue, but it can turn it into WM_NULL, which
        // windows ignore. Only the popup opened last is asked.
        if (!modal && !last->IsSysKeyAccepted(static_cast<WORD>(msg->wParam))) msg->message = WM_NULL;
    }
    return CallNextHookEx(Unit().getMessageHook, code, wParam, lParam);
}

// ---- mouse hook ----

bool IsOnOwnerAnchor(TcxCustomPopupWindow* p, HWND wnd, UINT msg, POINT pt)
{
    TWinControl* owner = p->OwnerControl();
    if (WindowOf(owner) != wnd && !IsChildWindow(owner, wnd)) return false;
    // Other presses, such as those in the non-client area, never count as a click on the anchor.
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) return false;
    // The anchor is moved to screen coordinates with its size kept. Bounds of (10, 20, 110, 41) in
    // a parent whose client origin is at (300, 200) become (310, 220, 410, 241). PtInRect leaves
    // out the right and bottom edges, so x = 410 misses. Without an anchor parent the bounds are
    // taken as screen coordinates already.
    RECT r = p->AnchorBounds();
    if (TControl* parent = p->AnchorParent()) {
        const POINT tl = parent->ClientToScreen(POINT{r.left, r.top});
        r = RECT{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
    }
    return PtInRect(&r, pt) != FALSE;
}

bool ClosedByClickOutside(TcxCustomPopupWindow* p, HWND wnd)
{
    TCustomForm* form = OwnerForm(p);
    auto* formPopup = dynamic_cast<TcxCustomPopupWindow*>(form);
    // The second test is for nested popups: when the owner sits on a form that is itself a popup
    // and that one has closed, this one has to close as well.
    return CheckParentsNativeHandle(p->OwnerControl(), wnd) || (formPopup && !formPopup->IsVisible());
}

void CloseByMouse(TcxCustomPopupWindow* p)
{
    // Hiding the popup can deactivate it, and Deactivate would then close other popups too, so it
    // is locked for the time of the closing. The guard restores both flags even on an exception,
    // and touches the popup only if its handlers have not destroyed it.
    PopupUnit& u = Unit();
    u.mouseClosing = true;
    p->LockDeactivate(true);
    auto alive = p->AliveToken();
    quelvo::sys::ScopeGuard unlock([&] {
        u.mouseClosing = false;
        if (*alive) p->LockDeactivate(false);
    });
    p->CloseUp(false);
}

// One pass over the open popups; true when it closed one (the scan starts
// again). False in `allow` swallows the click.
bool CloseOnePopupByClick(HWND wnd, UINT msg, POINT pt, bool& allow)
{
    for (TcxCustomPopupWindow* p : OpenList()) {
        // A popup that takes the focus closes by a click only while it is the active form.
        if (p->CaptureFocus() && !p->Active()) continue;
        if (WindowOf(p) == wnd || IsChildWindow(p, wnd)) continue;
        if (!ClosedByClickOutside(p, wnd)) continue;
        TWinControl* owner = p->OwnerControl();
        const bool onOwner = IsOnOwnerAnchor(p, wnd, msg, pt);
        // Set before closing, so that handlers run by the closing, and the owner receiving the
        // click afterwards, can tell that this click closed the popup and need not open it again.
        if (onOwner) p->SetJustClosed(true);
        auto ownerAlive = owner->AliveToken();
        CloseByMouse(p);
        // The click was meant for an owner that the closing has destroyed or hidden, so it must
        // not be delivered.
        if (onOwner && (!*ownerAlive || IsDying(owner) || !owner->Visible())) allow = false;
        return true;
    }
    return false;
}

// A nonzero answer from a mouse hook keeps the message from its window. Double-click messages are
// tested too, since Windows sends them in place of the second press. Once a pass has cleared
// allow, later passes leave it cleared.
LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto msg = static_cast<UINT>(wParam);
    const bool press = msg == WM_NCLBUTTONDOWN || msg == WM_NCLBUTTONDBLCLK || msg == WM_LBUTTONDOWN ||
                       msg == WM_LBUTTONDBLCLK;
    if (code == HC_ACTION && press && !OpenList().empty()) {
        const auto* mh = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        bool allow = true;
        while (CloseOnePopupByClick(mh->hwnd, msg, mh->pt, allow)) {}
        if (!allow) return 1;
    }
    return CallNextHookEx(Unit().mouseHook, code, wParam, lParam);
}

// Some form that stays on top is hidden.
bool HiddenStayOnTopFormExists()
{
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        if (f->FormStyle() == fsStayOnTop && !f->Visible()) return true;
    }
    return false;
}

bool IsModalSysKey(const MSG& m)
{
    return m.message == WM_SYSKEYDOWN && (m.wParam == VK_RETURN || m.wParam == VK_MENU || m.wParam == VK_SPACE);
}

}  // namespace

// ---- TcxCustomPopupWindow --------------------------------------------------------------------

TClass TcxCustomPopupWindow::StaticClass()
{
    return DefineClass<TcxCustomPopupWindow, TcxPopupWindow>("TcxCustomPopupWindow");
}

// An owner that is not a windowed control gives null, and the popup then has no owner control.
void TcxCustomPopupWindow::Construct(TComponent* owner) { Construct(dynamic_cast<TWinControl*>(owner)); }

void TcxCustomPopupWindow::Construct(TWinControl* ownerControl)
{
    TcxPopupWindow::Construct(ownerControl);
    SetFormStyle(fsNormal);
    SetVisible(false);
    // Passing false makes this a full base style with its own font, not a holder. The handler is
    // bound after creation, so changes made while the style is built are not reported.
    style_.reset(CreateInstance<TcxCustomContainerStyle>(GetStyleClass(), static_cast<TPersistent*>(this), false));
    style_->OnChanged = TNotifyEvent::Bind(this, &TcxCustomPopupWindow::PopupWindowStyleChanged);
    ownerControl_ = ownerControl;
    // Lets KeyDown of the form see Escape before the focused child control does.
    SetKeyPreview(true);
}

void TcxCustomPopupWindow::Destroy()
{
    // Leaves the list first, so that no hook finds a popup that is being taken apart. The style's
    // handler is cleared before the style goes, for the same reason.
    auto& open = OpenList();
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (style_) style_->OnChanged.Clear();
    style_.reset();
    TcxPopupWindow::Destroy();
}

int TcxCustomPopupWindow::OpenPopupCount() { return static_cast<int>(OpenList().size()); }

TcxCustomPopupWindow* TcxCustomPopupWindow::OpenPopup(int index)
{
    // An index out of range throws; a negative one becomes a huge unsigned number and throws as
    // well.
    return OpenList().at(static_cast<std::size_t>(index));
}

// Tells list membership, which differs from Visible(): it is true while CreateHandle makes the
// window of a closed popup, and already false when OnClosing fires.
bool TcxCustomPopupWindow::IsVisible() const
{
    const auto& open = OpenList();
    return std::find(open.begin(), open.end(), this) != open.end();
}

bool TcxCustomPopupWindow::HasCapture() { return HandleAllocated() && GetCapture() == Handle(); }

void TcxCustomPopupWindow::ClosePopup() { PostMessageA(Handle(), CM_CLOSEPOPUPWINDOW, 0, 0); }

void TcxCustomPopupWindow::RecreateWindow()
{
    if (HandleAllocated()) RecreateWnd();
}

void TcxCustomPopupWindow::DoShowing() { OnShowing(this); }
void TcxCustomPopupWindow::DoShowed() { OnShowed(this); }
void TcxCustomPopupWindow::DoClosing() { OnClosing(this); }
void TcxCustomPopupWindow::DoClosed() { OnClosed(this); }

// VK_PRIOR to VK_DOWN are the codes 0x21 to 0x28: Page Up, Page Down, End, Home and the four
// arrows. With F4 they are the system keys that GetMessageHook lets through.
bool TcxCustomPopupWindow::IsSysKeyAccepted(WORD key) { return (key >= VK_PRIOR && key <= VK_DOWN) || key == VK_F4; }

void TcxCustomPopupWindow::SetCaptureFocus(bool value)
{
    if (captureFocus_ == value) return;
    captureFocus_ = value;
    // CreateParams turns this flag into window styles, so an existing window has to be made anew.
    RecreateAndReopen();
}

void TcxCustomPopupWindow::SetIsTopMost(bool value)
{
    if (isTopMost_ == value) return;
    isTopMost_ = value;
    RecreateAndReopen();
}

// Destroying the window may already close the popup (its deactivation).
void TcxCustomPopupWindow::RecreateAndReopen()
{
    // Both are read first, since making the window anew can close the popup. CloseUp then makes
    // sure that it is off the list, because Popup returns at once for a popup that is still open.
    const bool wasOpen = IsVisible();
    TWinControl* focused = focusedControl_;
    RecreateWindow();
    if (!wasOpen) return;
    CloseUp(false);
    Popup(focused);
}

bool TcxCustomPopupWindow::Focused()
{
    if (!IsVisible() || !captureFocus_ || !HandleAllocated()) return false;
    HWND focus = GetFocus();
    return focus == Handle() || IsChildWindow(this, focus);
}

TWinControl* TcxCustomPopupWindow::GetFirstFocusControl(TWinControl* control)
{
    // The result is never null: the wanted control, else the first one found in tab order, else
    // the popup.
    if (!control) return this;
    if (control->CanFocus() && control->TabStop()) return control;
    TWinControl* first = FindNextControl(nullptr, true, true, false);
    return first ? first : this;
}

void TcxCustomPopupWindow::CorrectBoundsWithDesktopWorkArea(POINT& position)
{
    // Popups with a size of their own stay where CalculatePosition put them.
    if (!AcceptsAnySize()) return;
    const RECT area = GetDesktopWorkArea(position);
    int w = Width();
    int h = Height();
    if (position.x < area.left) {
        // The part that sticks out is cut off, so the opposite edge stays in place: with area.left
        // 0, x = -30 and a width of 200, the result is x = 0 and a width of 170.
        w -= area.left - position.x;
        position.x = area.left;
    }
    if (position.y < area.top) {
        h -= area.top - position.y;
        position.y = area.top;
    }
    h = std::min<int>(h, area.bottom - position.y);
    SetWidth(std::min<int>(w, area.right - position.x));
    SetHeight(h);
    // The window may refuse the height asked for. At the top of the area the bottom edge is kept
    // instead: with h = 300 and an actual height of 320, y moves up by 20.
    if (Height() != h && position.y == area.top) position.y += h - Height();
}

bool TcxCustomPopupWindow::IsTopMostOverOwner()
{
    // Over a topmost owner form an ordinary popup would be hidden behind it. Having no owner form
    // window counts as topmost too.
    HWND form = WindowOf(OwnerForm(this));
    if (!form || HasTopMostStyle(form)) return true;
    return !captureFocus_ && HiddenStayOnTopFormExists();
}

void TcxCustomPopupWindow::Popup(TWinControl* focusedControl)
{
    if (IsVisible()) return;
    InitPopup();
    CalculateSize();
    POINT p = CalculatePosition();
    CorrectBoundsWithDesktopWorkArea(p);
    // Reads Width and Height again, since the correction above may have changed them.
    SetBounds(p.x, p.y, Width(), Height());
    // Listed before OnShowing, so its handlers and the hooks already see the popup as open.
    OpenList().push_back(this);
    auto alive = AliveToken();
    DoShowing();
    if (!*alive) return;
    Show();
    // With captureFocus_ set this is never null, so the popup focuses itself below only if it
    // leaves the focus with others and no control was named.
    focusedControl_ = captureFocus_ ? GetFirstFocusControl(focusedControl) : focusedControl;
    if (focusedControl_ && focusedControl_->CanFocus()) focusedControl_->SetFocus();
    else if (!focusedControl_) SetFocus();
    // Sets the stacking order without activating, which leaves the focus just given untouched.
    SetWindowPos(Handle(), IsTopMostOverOwner() ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    // A result left from the last use would make the modal loop close the popup on its first pass.
    SetModalResult(mrNone);
    DoShowed();
    // A modal popup keeps the caller here until it has closed.
    if (*alive && captureFocus_ && modalMode_) RunModalLoop();
}

void TcxCustomPopupWindow::PostPopup(TWinControl* focusedControl)
{
    // Numbers start at 1, so 0 can mean that no request is waiting.
    postedPopup_ = nextPostedPopup_++;
    postedFocus_ = focusedControl;
    postedFocusAlive_ = focusedControl ? focusedControl->AliveToken() : nullptr;
    PostMessageA(Handle(), CM_SHOWPOPUPWINDOW, postedPopup_, 0);
}

void TcxCustomPopupWindow::CancelPostedPopup()
{
    postedPopup_ = 0;
    postedFocus_ = nullptr;
    postedFocusAlive_.reset();
}

void TcxCustomPopupWindow::CMShowPopupWindow(TMessage& m)
{
    // After two requests numbered 1 and 2, postedPopup_ is 2: message 1 is ignored and message 2
    // opens the popup.
    if (postedPopup_ == 0 || m.WParam != postedPopup_) return;
    TWinControl* focus = postedFocusAlive_ && *postedFocusAlive_ ? postedFocus_ : nullptr;
    // Cleared before Popup, which may stay in its modal loop for long; clearing afterwards would
    // wipe out a request posted in the meantime.
    CancelPostedPopup();
    Popup(focus);
}

// Alt+Enter, Alt and Alt+Space would reach the owner's form menu or its
// system menu; they are dropped unseen.
void TcxCustomPopupWindow::RunModalLoop()
{
    auto alive = AliveToken();
    while (*alive && Visible() && !Application->Terminated()) {
        MSG m{};
        if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && IsModalSysKey(m)) PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        // If the close query refuses, CloseUp sets the result back to mrNone and the loop goes on.
        if (ModalResult() != mrNone) CloseUp(true);
        // Closed by its result: waiting for one more message would keep
        // the caller until the next input.
        if (!*alive || !Visible()) break;
        Application->HandleMessage();
    }
}

void TcxCustomPopupWindow::CloseUp(bool askCloseQuery)
{
    if (!IsVisible()) return;
    if (askCloseQuery && !CloseQuery()) {
        // Without this reset the modal loop would ask the close query again on each pass.
        SetModalResult(mrNone);
        return;
    }
    auto& open = OpenList();
    // Off the list before the events fire, so a CloseUp called from a handler returns at once.
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    auto alive = AliveToken();
    DoClosing();
    if (!*alive) return;
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
    Hide();
    DoClosed();
    if (*alive && HasCapture()) ReleaseCapture();
}

void TcxCustomPopupWindow::Deactivate()
{
    TCustomForm::Deactivate();
    // Set while a popup is closed by a click or by its own message, so that the closing does not
    // take other popups along.
    if (deactivateLocked_) return;
    const auto open = OpenList();
    HWND active = GetActiveWindow();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        TcxCustomPopupWindow* p = *it;
        if (!p->IsVisible()) continue;
        // The walk goes from newest to oldest and stops at the active popup. With A, B, C open and
        // B active, C closes while B and A stay.
        if (WindowOf(p) && WindowOf(p) == active) return;
        // Disabled windows are passed over, such as those disabled by a modal dialog.
        if (WindowOf(p) && IsWindowEnabled(p->Handle())) p->CloseUp(false);
    }
    if (!OpenList().empty()) CloseUp(false);
}

void TcxCustomPopupWindow::KeyDown(WORD& key, TShiftState shift)
{
    // Escape during a mouse capture ends just the capture; zeroing the key stops further handling,
    // so the popup stays open.
    if (key == VK_ESCAPE && IsVisible() && HasCapture()) {
        SetCaptureControl(nullptr);
        key = 0;
        return;
    }
    TcxPopupWindow::KeyDown(key, shift);
}

void TcxCustomPopupWindow::VisibleChanged()
{
    TcxPopupWindow::VisibleChanged();
    if (!HandleAllocated() || Visible() || !ownerControl_) return;
    TCustomForm* form = OwnerForm(this);
    // Gives the focus to the owner only if it fell on the form window itself; a control that has
    // it already keeps it.
    if (form && WindowOf(form) == GetFocus() && ownerControl_->CanFocus() && !IsDying(ownerControl_) &&
        !form->ComponentState().Contains(csDesigning))
        ownerControl_->SetFocus();
}

// ---- window ----

void TcxCustomPopupWindow::CreateParams(TCreateParams& params)
{
    TcxPopupWindow::CreateParams(params);
    if (captureFocus_) {
        TCustomForm* form = OwnerForm(this);
        // For a WS_POPUP window this is its owner, above which Windows keeps it.
        if (form) params.WndParent = form->Handle();
        params.Style = (params.Style & ~WS_CHILD) | WS_POPUP;
        if (isTopMost_ && (!form || HasTopMostStyle(WindowOf(form)))) params.ExStyle |= WS_EX_TOPMOST;
    } else {
        // A child window is not activated, so the owner's form stays active. It needs a parent at
        // creation, hence the owner's handle here; CreateWnd then moves it to the desktop so that
        // it is not clipped to the owner.
        params.Style = WS_CHILD;
        params.ExStyle |= WS_EX_TOOLWINDOW;
        if (!params.WndParent && ownerControl_) params.WndParent = ownerControl_->Handle();
    }
    params.Style |= WS_CLIPCHILDREN;
}

void TcxCustomPopupWindow::CreateWnd()
{
    TcxPopupWindow::CreateWnd();
    if (!captureFocus_) ::SetParent(Handle(), nullptr);
}

// The hooks treat a popup whose window is being made as open.
void TcxCustomPopupWindow::CreateHandle()
{
    // A popup already listed must not be added twice, and the guard below would also take an open
    // one off the list. The guard runs even if making the window throws.
    if (IsVisible()) return TcxPopupWindow::CreateHandle();
    OpenList().push_back(this);
    quelvo::sys::ScopeGuard leave([this] {
        auto& open = OpenList();
        open.erase(std::remove(open.begin(), open.end(), this), open.end());
    });
    TcxPopupWindow::CreateHandle();
}

// ---- messages ----

void TcxCustomPopupWindow::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    // Dropped here, since the call-window hook has already closed the popups for it.
    case WM_ACTIVATEAPP: return;
    case WM_ERASEBKGND: return WMEraseBkgnd(m);
    case CM_CLOSEPOPUPWINDOW: return CMClosePopupWindow(m);
    case CM_SHOWPOPUPWINDOW: return CMShowPopupWindow(m);
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: return CMMouseEnterLeave(m);
    default: return TcxPopupWindow::Dispatch(m);
    }
}

void TcxCustomPopupWindow::WMEraseBkgnd(TMessage& m)
{
    if (HasBackground()) return TcxPopupWindow::Dispatch(m);
    // Says that the background is erased, which avoids flicker; popups that do have one go to the
    // base class.
    m.Result = 1;
}

void TcxCustomPopupWindow::CMClosePopupWindow(TMessage&)
{
    auto alive = AliveToken();
    // The inner block lifts the lock before the owner is sent its message, so the lock covers no
    // more than the closing.
    LockDeactivate(true);
    {
        quelvo::sys::ScopeGuard unlock([&] {
            if (*alive) LockDeactivate(false);
        });
        CloseUp(false);
    }
    if (*alive && ownerControl_ && ownerControl_->HandleAllocated())
        SendMessageA(ownerControl_->Handle(), WM_SETFOCUS, 0, 0);
}

void TcxCustomPopupWindow::CMMouseEnterLeave(TMessage& m)
{
    auto alive = AliveToken();
    TcxPopupWindow::Dispatch(m);
    if (!*alive) return;
    // A zero LParam means the popup itself, not one of its controls.
    TControl* control = m.LParam ? reinterpret_cast<TControl*>(m.LParam) : this;
    if (m.Msg == CM_MOUSEENTER) MouseEnter(control);
    else MouseLeave(control);
}

// ---- message locking and the unit ----

void SwallowNextMessage(HWND wnd)
{
    PopupUnit& u = Unit();
    // There is one slot for a saved procedure. A second lock would overwrite it, and the first
    // window could not get its own back.
    if (u.lockedWindow || !IsWindow(wnd)) return;
    u.lockedWindow = wnd;
    u.lockedProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(wnd, GWL_WNDPROC));
    SetWindowLongPtrA(wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&LockedWindowProc));
}

void cxContainerPopupInitialize()
{
    PopupUnit& u = Unit();
    // Makes a second call harmless: hooks installed twice would act twice on each message.
    if (u.callWndProcHook) return;
    u.open.clear();
    const DWORD thread = GetCurrentThreadId();
    u.callWndProcHook = SetWindowsHookExA(WH_CALLWNDPROC, &CallWndProcHook, nullptr, thread);
    u.getMessageHook = SetWindowsHookExA(WH_GETMESSAGE, &GetMessageHook, nullptr, thread);
    u.mouseHook = SetWindowsHookExA(WH_MOUSE, &MouseHook, nullptr, thread);
}

void cxContainerPopupFinalize()
{
    PopupUnit& u = Unit();
    // The hooks go before the list is cleared, and null handles let the unit be initialized again.
    if (u.mouseHook) UnhookWindowsHookEx(u.mouseHook);
    if (u.getMessageHook) UnhookWindowsHookEx(u.getMessageHook);
    if (u.callWndProcHook) UnhookWindowsHookEx(u.callWndProcHook);
    u.mouseHook = u.getMessageHook = u.callWndProcHook = nullptr;
    u.open.clear();
    u.lockedWindow = nullptr;
    u.lockedProc = nullptr;
}
