/*
 * Runs a native list box as the inner part of a container control and keeps two separate scroll
 * bar controls aligned with the list's own bars. A message enters through WndProc, where the
 * container may consume it. Otherwise the list handles it, and if it may have scrolled or resized
 * the list, SetExternalScrollBarsParameters copies the native bars' place, range and position to
 * the external ones. Scrolling an external bar goes the other way, through NativeScroll or
 * SetTopIndex into the list. Handlers may free the list or its container, so code that continues
 * after such a call takes an AliveToken first and tests it before touching members.
 */
#include "components/foundation/cxContainerListBox.h"

#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// STATE_SYSTEM_INVISIBLE and STATE_SYSTEM_OFFSCREEN.
constexpr DWORD kListBoxHiddenScrollBarStates = 0x18000;
constexpr UINT kListBoxScrollInfoMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// GetKeyState sets the high bit of its SHORT result while a key is down, so a held key reads as
// negative.
bool IsCtrlDown() { return GetKeyState(VK_CONTROL) < 0; }

}  // namespace

TClass TcxCustomInnerListBox::StaticClass()
{
    return DefineClass<TcxCustomInnerListBox, TListBox>("TcxCustomInnerListBox");
}

void TcxCustomInnerListBox::Construct(TComponent* owner)
{
    TListBox::Construct(owner);
    // The canvas wraps the list's own Canvas(), so it can only be made after the base Construct
    // and has to go before the base Destroy.
    cxCanvas_.reset(CreateObject<TcxCanvas>(TListBox::Canvas()));
    CreateScrollBars();
    lookAndFeel_.reset(CreateObject<TcxLookAndFeel>(this));
    lookAndFeel_->OnChanged = TcxLookAndFeelChangedEvent::Bind(this, &TcxCustomInnerListBox::LookAndFeelChangeHandler);
    // The list's look-and-feel becomes the master of both bars' settings, which is why the bars
    // are created before this point.
    hScrollBar_->LookAndFeel()->SetMasterLookAndFeel(lookAndFeel_.get());
    vScrollBar_->LookAndFeel()->SetMasterLookAndFeel(lookAndFeel_.get());
    SetBorderStyle(bsNone);
    controlStyle_.Exclude(csOpaque);
    controlStyle_.Include(csDoubleClicks);
    SetParentColor(false);
    SetParentFont(true);
}

void TcxCustomInnerListBox::CreateScrollBars()
{
    hScrollBar_ = CreateScrollBar(sbHorizontal);
    vScrollBar_ = CreateScrollBar(sbVertical);
}

TcxScrollBar* TcxCustomInnerListBox::CreateScrollBar(TScrollBarKind kind)
{
    auto* bar = CreateObject<TcxScrollBar>(this);
    // Asks for the opRemove notice, so that Notification can clear the field if the bar is freed
    // by something other than Destroy.
    bar->FreeNotification(this);
    bar->SetKind(kind);
    bar->OnScroll = kind == sbHorizontal ? TScrollEvent::Bind(this, &TcxCustomInnerListBox::HScrollHandler)
                                         : TScrollEvent::Bind(this, &TcxCustomInnerListBox::VScrollHandler);
    bar->SetSmallChange(1);
    // A new bar stays hidden until PlaceScrollBar finds a visible native bar to cover.
    bar->SetVisible(false);
    return bar;
}

void TcxCustomInnerListBox::Destroy()
{
    // Detaching first withdraws the free notification and makes the container_ tests fail, so
    // nothing that runs during the teardown is forwarded to the container.
    SetContainer(nullptr);
    // Forgotten before they go: freeing one moves focus and windows around.
    TControl* bars[] = {hScrollBar_, vScrollBar_};
    // The local array still holds the pointers for freeing, while code that runs meanwhile sees
    // null fields and skips the bars.
    hScrollBar_ = vScrollBar_ = nullptr;
    for (TControl* bar : bars)
        if (bar) bar->Free();
    // Released after the bars, because their look-and-feel objects have this one as master.
    lookAndFeel_.reset();
    cxCanvas_.reset();
    TListBox::Destroy();
}

// The container is referenced, not owned. The free notification moves along with the pointer: it
// is withdrawn from the old container and requested from the new one, and setting the same
// container again changes nothing.
void TcxCustomInnerListBox::SetContainer(TcxContainer* value)
{
    if (container_ == value) return;
    if (container_) container_->RemoveFreeNotification(this);
    container_ = value;
    if (container_) container_->FreeNotification(this);
}

// Clears whichever pointer refers to the component being removed. The null tests on the bars and
// the container elsewhere in the class depend on this.
void TcxCustomInnerListBox::Notification(TComponent* component, TOperation operation)
{
    TListBox::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == hScrollBar_) hScrollBar_ = nullptr;
    if (component == vScrollBar_) vScrollBar_ = nullptr;
    if (component == container_) container_ = nullptr;
}

bool TcxCustomInnerListBox::ItemVisible(int index) const
{
    const RECT r = ItemRect(index);
    const RECT bounds{0, 0, Width(), Height()};
    // Right and bottom edges are exclusive, hence the - 1. In a 100 by 100 list, an item spanning
    // y 90 to 106 counts as visible through its top corners, while one starting at y 100 does not,
    // since PtInRect also leaves out the bottom edge.
    const POINT corners[] = {{r.left, r.top}, {r.right - 1, r.top}, {r.left, r.bottom - 1}, {r.right - 1, r.bottom - 1}};
    for (const POINT& p : corners)
        if (PtInRect(&bounds, p)) return true;
    return false;
}

bool TcxCustomInnerListBox::BothScrollBarsVisible() const
{
    return hScrollBar_ && vScrollBar_ && hScrollBar_->Visible() && vScrollBar_->Visible();
}

// Takes x from the vertical bar and y from the horizontal one, converts that point to the screen
// and subtracts the window's origin. With the parent's client origin at (190, 90), the list window
// at (200, 100), a vertical bar at Left 110 and a horizontal bar at Top 210, both 17 thick, the
// corner is (300, 300) on screen and the result is {100, 200, 117, 217}.
RECT TcxCustomInnerListBox::GetSizeGripRect() const
{
    if (!BothScrollBarsVisible() || !handle_ || !vScrollBar_->Parent()) return cxEmptyRect;
    const POINT corner = vScrollBar_->Parent()->ClientToScreen(POINT{vScrollBar_->Left(), hScrollBar_->Top()});
    RECT window{};
    GetWindowRect(handle_, &window);
    const int left = corner.x - window.left;
    const int top = corner.y - window.top;
    return RECT{left, top, left + vScrollBar_->Width(), top + hScrollBar_->Height()};
}

void TcxCustomInnerListBox::LookAndFeelChangeHandler(TcxLookAndFeel* sender, TcxLookAndFeelValues changedValues)
{
    LookAndFeelChanged(sender, changedValues);
}

void TcxCustomInnerListBox::LookAndFeelChanged(TcxLookAndFeel*, TcxLookAndFeelValues)
{
    // Without a window there is nothing to repaint yet.
    if (HandleAllocated()) Invalidate();
}

// ---- the external scroll bars ---------------------------------------------------------------------------

void TcxCustomInnerListBox::SetExternalScrollBarsParameters()
{
    // The lock count is above zero while PlaceScrollBar reparents a bar; messages sent by that
    // step would otherwise start a second layout inside the first.
    if (IsDestroying() || scrollBarsLockCount_ > 0 || !UsecxScrollBars()) return;
    // WMNCCalcSize tests this flag, so a frame calculation that arrives during the layout does not
    // start another one. The guard clears it on every way out.
    scrollBarsCalculating_ = true;
    quelvo::sys::ScopeGuard done([this] { scrollBarsCalculating_ = false; });
    if (hScrollBar_) {
        PlaceScrollBar(hScrollBar_, OBJID_HSCROLL);
        // The field is read again because placing a bar moves windows about, and Notification may
        // have cleared it meanwhile. A hidden bar needs no range.
        if (hScrollBar_ && hScrollBar_->Visible()) SetScrollBarParams(hScrollBar_, SB_HORZ);
    }
    if (vScrollBar_) {
        PlaceScrollBar(vScrollBar_, OBJID_VSCROLL);
        if (vScrollBar_ && vScrollBar_->Visible()) SetScrollBarParams(vScrollBar_, SB_VERT);
    }
}

// Shows the bar over its native counterpart, or hides it when the list has no parent or window,
// the native bar is invisible or off screen, or the rectangle does not fit. A native bar at screen
// {300, 100, 317, 300}, with the parent's client origin at (190, 90), gives a bar at (110, 10), 17
// wide and 200 high.
void TcxCustomInnerListBox::PlaceScrollBar(TcxScrollBar* bar, LONG objectId)
{
    bool visible = false;
    SCROLLBARINFO info{};
    info.cbSize = sizeof(SCROLLBARINFO);
    if (Parent() && HandleAllocated() && GetScrollBarInfoProc(handle_, objectId, &info) &&
        (info.rgstate[0] & kListBoxHiddenScrollBarStates) == 0) {
        visible = true;
        bar->SetEnabled((info.rgstate[0] & STATE_SYSTEM_UNAVAILABLE) == 0 && bar->Parent() && bar->Parent()->HandleAllocated() &&
                        IsWindowEnabled(bar->Parent()->Handle()));
        const POINT p = Parent()->ScreenToClient(POINT{info.rcScrollBar.left, info.rcScrollBar.top});
        const int w = info.rcScrollBar.right - info.rcScrollBar.left;
        const int h = info.rcScrollBar.bottom - info.rcScrollBar.top;
        // A bar that would start left of or above the parent's client area, or that is larger than
        // the list itself, is hidden instead of being placed.
        if (p.x < 0 || w > Width() || p.y < 0 || h > Height()) visible = false;
        else bar->SetBounds(p.x, p.y, w, h);
    }
    if (visible) {
        // Changing the parent and the stacking order can send messages that lead back to
        // SetExternalScrollBarsParameters, which returns at once while this count is raised.
        ++scrollBarsLockCount_;
        quelvo::sys::ScopeGuard unlock([this] { --scrollBarsLockCount_; });
        bar->SetParent(Parent());
        bar->SetCtl3D(false);
        bar->BringToFront();
    } else {
        bar->SetBounds(0, 0, 0, 0);
    }
    bar->SetVisible(visible);
}

void TcxCustomInnerListBox::SetScrollBarParams(TcxScrollBar* bar, int nativeBar)
{
    SCROLLINFO info{};
    info.cbSize = sizeof(SCROLLINFO);
    info.fMask = kListBoxScrollInfoMask;
    // If the native bar cannot be read, the external one keeps its previous values.
    if (!GetScrollInfo(handle_, nativeBar, &info)) return;
    int page = static_cast<int>(info.nPage);
    // The page is capped at the range's maximum: with nMax 3 and nPage 10 the bar gets a page of
    // 3, while with nMax 99 the page stays 10. The cast to int above keeps this comparison signed.
    if (info.nMax < page) page = info.nMax;
    bar->SetScrollParams(info.nMin, info.nMax, info.nPos, page, true);
}

void TcxCustomInnerListBox::HScrollHandler(TObject*, TScrollCode code, int& position)
{
    NativeScroll(WM_HSCROLL, SB_HORZ, code, position, hScrollBar_);
}

// Line steps move the top item directly: the native bar's line step would
// not land on the position the external bar asks for.
void TcxCustomInnerListBox::VScrollHandler(TObject*, TScrollCode code, int& position)
{
    if (!vScrollBar_ || !vScrollBar_->HandleAllocated()) return;
    if (code == scLineUp || code == scLineDown) return SetTopIndex(position);
    NativeScroll(WM_VSCROLL, SB_VERT, code, position, vScrollBar_);
}

// Replays an external bar's scroll as a native scroll message, then reports through position where
// the list really ended up.
void TcxCustomInnerListBox::NativeScroll(UINT msg, int bar, TScrollCode code, int& position, TcxScrollBar* scrollBar)
{
    if (!scrollBar || !scrollBar->HandleAllocated() || !HandleAllocated()) return;
    // Packed as WM_HSCROLL and WM_VSCROLL expect, with the code in the low word and the position
    // in the high word: code 4 at position 5 gives 0x00050004.
    const WPARAM wParam = (static_cast<WPARAM>(static_cast<WORD>(position)) << 16) | static_cast<WORD>(code);
    // Calls the stored window procedure directly instead of going through WndProc, so this message
    // does not itself trigger a new layout of the bars while one of them is still in its scroll
    // event.
    CallWindowProcA(defWndProc_ ? defWndProc_ : DefWindowProcA, handle_, msg, wParam,
                    reinterpret_cast<LPARAM>(scrollBar->Handle()));
    // The list may settle on another position than the one requested, so the caller's value is
    // replaced with the native bar's.
    position = GetScrollPos(handle_, bar);
}

// ---- messages ---------------------------------------------------------------------------------------------

bool TcxCustomInnerListBox::IsScrollBarsMessage(const TMessage& m) const
{
    switch (m.Msg) {
    // WParam is nonzero when the window is being shown; hiding needs no new layout.
    case WM_SHOWWINDOW: return m.WParam != 0;
    // Keys and a held button scroll the list without a scroll message.
    case WM_MOUSEMOVE: return (m.WParam & MK_LBUTTON) != 0;
    // The messages from here on can change the items, the top item, the horizontal extent, the
    // window's size or the system metrics, and with them the native bars.
    case WM_KEYDOWN:
    case WM_WINDOWPOSCHANGED:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_SETCURSEL:
    case LB_SETHORIZONTALEXTENT:
    case LB_SETTOPINDEX:
    case LB_SETCARETINDEX:
    case WM_MOUSEWHEEL:
    case CM_WININICHANGE: return true;
    default: return false;
    }
}

void TcxCustomInnerListBox::WndProc(TMessage& m)
{
    // A message the container consumes here reaches neither the list nor the scroll bar update
    // below.
    if (container_ && container_->InnerControlMenuHandler(m)) return;
    auto alive = AliveToken();
    if (m.Msg == WM_LBUTTONDOWN && IsContainerAutoDrag()) WMLButtonDown(m);
    else if (m.Msg == WM_LBUTTONDBLCLK && IsContainerAutoDrag()) WMLButtonDblClk(m);
    else TListBox::WndProc(m);
    // Runs after the message was handled, so that the native bars already show its effect when
    // they are read.
    if (*alive && IsScrollBarsMessage(m)) SetExternalScrollBarsParameters();
}

// Each handler below passes the message to TListBox::Dispatch first and then adds its own work, so
// results and state from the base are already in place.
void TcxCustomInnerListBox::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_GETDLGCODE: return WMGetDlgCode(m);
    case WM_SETFOCUS: return WMSetFocus(m);
    case WM_KILLFOCUS: return WMKillFocus(m);
    case WM_NCPAINT: return WMNCPaint(m);
    case WM_NCCALCSIZE: return WMNCCalcSize(m);
    case WM_WINDOWPOSCHANGED: return WMWindowPosChanged(m);
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: return CMMouseEnterLeave(m);
    default: return TListBox::Dispatch(m);
    }
}

void TcxCustomInnerListBox::DefaultHandler(TMessage& m)
{
    if (container_ && container_->InnerControlDefaultHandler(m)) return;
    TListBox::DefaultHandler(m);
}

// Inside a container the list asks for characters, and for Tab unless Ctrl is held, so that plain
// Tab arrives as a key that KeyDown can offer to the container. A list on its own keeps the base
// answer.
void TcxCustomInnerListBox::WMGetDlgCode(TMessage& m)
{
    TListBox::Dispatch(m);
    if (!container_) return;
    m.Result |= DLGC_WANTCHARS;
    if (!IsCtrlDown()) m.Result |= DLGC_WANTTAB;
}

void TcxCustomInnerListBox::WMSetFocus(TMessage& m)
{
    auto alive = AliveToken();
    TListBox::Dispatch(m);
    if (!*alive || !container_ || container_->GetIsDestroying() || IsDestroying()) return;
    const HWND from = reinterpret_cast<HWND>(m.WParam);
    // WParam names the window that lost the focus. When that is the container itself, focus has
    // only moved inward, so no focus change is reported.
    if (!container_->HandleAllocated() || from != container_->Handle()) container_->FocusChanged();
}

void TcxCustomInnerListBox::WMKillFocus(TMessage& m)
{
    auto alive = AliveToken();
    TListBox::Dispatch(m);
    if (*alive && container_ && !container_->GetIsDestroying()) container_->FocusChanged();
}

void TcxCustomInnerListBox::WMNCPaint(TMessage& m)
{
    TListBox::Dispatch(m);
    if (!UsecxScrollBars() || !BothScrollBarsVisible() || !HandleAllocated()) return;
    // A window DC is used because the grip lies in the non-client area and GetSizeGripRect
    // measures from the window's corner.
    HDC dc = GetWindowDC(handle_);
    if (!dc) return;
    quelvo::sys::ScopeGuard release([&] { ReleaseDC(handle_, dc); });
    const RECT grip = GetSizeGripRect();
    FillRect(dc, &grip, GetSysColorBrush(COLOR_BTNFACE));
}

void TcxCustomInnerListBox::WMNCCalcSize(TMessage& m)
{
    TListBox::Dispatch(m);
    // Native bars appear and disappear as the frame is recalculated, so the external bars are laid
    // out again here unless a layout is already under way.
    if (!scrollBarsCalculating_) SetExternalScrollBarsParameters();
}

void TcxCustomInnerListBox::WMWindowPosChanged(TMessage& m)
{
    auto alive = AliveToken();
    TListBox::Dispatch(m);
    if (*alive) RepaintSizeGrip();
}

void TcxCustomInnerListBox::RepaintSizeGrip()
{
    if (IsDestroying() || !BothScrollBarsVisible() || !HandleAllocated()) return;
    const RECT grip = GetSizeGripRect();
    HRGN region = CreateRectRgnIndirect(&grip);
    quelvo::sys::ScopeGuard free([&] { DeleteObject(region); });
    // SendMessage returns only after WMNCPaint has run, so the guard can delete the region
    // afterwards.
    SendMessageA(handle_, WM_NCPAINT, reinterpret_cast<WPARAM>(region), 0);
}

void TcxCustomInnerListBox::CMMouseEnterLeave(TMessage& m)
{
    auto alive = AliveToken();
    TListBox::Dispatch(m);
    if (!*alive) return;
    auto* control = m.LParam ? reinterpret_cast<TControl*>(m.LParam) : this;
    if (m.Msg == CM_MOUSEENTER) MouseEnter(control);
    else MouseLeave(control);
}

void TcxCustomInnerListBox::MouseLeave(TControl*)
{
    if (container_) container_->ShortRefreshContainer(true);
}

// ---- automatic drag --------------------------------------------------------------------------------------

bool TcxCustomInnerListBox::IsContainerAutoDrag() const
{
    return container_ && container_->DragMode() == dmAutomatic && !container_->IsDesigning();
}

// A press on a selected item of a multi-select list starts dragging the
// whole selection without touching it; other presses select first.
void TcxCustomInnerListBox::WMLButtonDown(TMessage& m)
{
    const TDragMode savedMode = DragMode();
    // The list's own drag mode is manual for the duration of the press, so that TListBox does not
    // begin a drag besides the container's. The guard puts the old mode back on each return,
    // provided the list still exists.
    TListBox::SetDragMode(dmManual);
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard restore([&] {
        if (*alive) TListBox::SetDragMode(savedMode);
    });
    const TShiftState shift = KeysToShiftState(m.WParam);
    const bool extending = shift.Contains(ssCtrl) || shift.Contains(ssShift);
    // Shift alone extends a range and so must reach the list. A plain, Ctrl or Ctrl+Shift press is
    // checked for an already selected item, and if it hits one, the drag starts without the list
    // seeing the press.
    if (MultiSelect() && (!shift.Contains(ssShift) || shift.Contains(ssCtrl))) {
        const int index = ItemAtPos(POINT{MessageX(m.LParam), MessageY(m.LParam)}, true);
        if (index >= 0 && Selected(index)) return container_->BeginDrag(false, -1);
    }
    // Goes to the base WndProc, since the list's own would route the press back here.
    TListBox::WndProc(m);
    if (!*alive || !container_) return;
    // After a Ctrl or Shift press in a multi-select list only the selection changes. In a
    // single-select list those keys do not prevent the drag.
    if (!(MultiSelect() && extending)) container_->BeginDrag(false, -1);
}

// The container's drag mode reaches the list too: a double click must not
// start a drag of the list's own.
void TcxCustomInnerListBox::WMLButtonDblClk(TMessage& m)
{
    const TDragMode savedMode = DragMode();
    TListBox::SetDragMode(dmManual);
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard restore([&] {
        if (*alive) TListBox::SetDragMode(savedMode);
    });
    TListBox::WndProc(m);
}

// ---- delegation to the container --------------------------------------------------------------------------

TPopupMenu* TcxCustomInnerListBox::GetPopupMenu()
{
    if (!container_) return TListBox::GetPopupMenu();
    // The menu assigned to the container wins if it is a TPopupMenu; otherwise the container's
    // GetPopupMenu decides.
    if (auto* menu = As<TPopupMenu>(container_->PopupMenu())) return menu;
    return container_->GetPopupMenu();
}

void TcxCustomInnerListBox::Click()
{
    auto alive = AliveToken();
    TListBox::Click();
    if (!*alive) return;
    // A click can scroll the list, so the vertical bar is set to the current top item.
    if (vScrollBar_) vScrollBar_->SetPosition(TopIndex());
    if (container_) container_->Click();
}

void TcxCustomInnerListBox::DblClick()
{
    auto alive = AliveToken();
    TListBox::DblClick();
    if (*alive && container_) container_->DblClick();
}

bool TcxCustomInnerListBox::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos)
{
    auto alive = AliveToken();
    // The container has first call on the wheel; the list scrolls only if the container declines
    // and the list survived the call.
    if (container_ && container_->DoMouseWheel(shift, wheelDelta, mousePos)) return true;
    return *alive && TListBox::DoMouseWheel(shift, wheelDelta, mousePos);
}

void TcxCustomInnerListBox::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    if (!container_) return TListBox::DragOver(source, x, y, state, accept);
    // Adding Left and Top turns list coordinates into container ones, which relies on the list
    // lying directly in the container. With the list at (3, 20), the point (10, 5) becomes (13,
    // 25). The mouse methods below do the same.
    container_->DragOver(source, x + Left(), y + Top(), state, accept);
}

void TcxCustomInnerListBox::DragDrop(TObject* source, int x, int y)
{
    if (!container_) return TListBox::DragDrop(source, x, y);
    container_->DragDrop(source, x + Left(), y + Top());
}

void TcxCustomInnerListBox::KeyDown(WORD& key, TShiftState shift)
{
    auto alive = AliveToken();
    // The key is passed by reference: a container that sets it to 0 has used it up, and the list
    // then does not handle it.
    if (container_) container_->KeyDown(key, shift);
    if (*alive && key != 0) TListBox::KeyDown(key, shift);
}

// Tab is zeroed before the container is called, so the container receives 0 for it. Enter is
// zeroed only afterwards, so the container sees it but the list does not.
void TcxCustomInnerListBox::KeyPress(char& key)
{
    auto alive = AliveToken();
    if (key == '\t') key = 0;
    if (container_) container_->KeyPress(key);
    if (key == '\r') key = 0;
    if (*alive && key != 0) TListBox::KeyPress(key);
}

void TcxCustomInnerListBox::KeyUp(WORD& key, TShiftState shift)
{
    auto alive = AliveToken();
    // Like the Tab character in KeyPress, the release of Tab is dropped for both the container and
    // the list.
    if (key == VK_TAB) key = 0;
    if (container_) container_->KeyUp(key, shift);
    if (*alive && key != 0) TListBox::KeyUp(key, shift);
}

void TcxCustomInnerListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TListBox::MouseDown(button, shift, x, y);
    if (!*alive || !container_) return;
    // The list and the container can each go away during the forwarded call, and container_ may be
    // cleared, so the guard works on a local pointer with the container's own token.
    TcxContainer* container = container_;
    auto containerAlive = container->AliveToken();
    // The flag is raised just across the forwarded call, marking the press as one that came from
    // the inner control.
    container->SetInnerControlMouseDown(true);
    quelvo::sys::ScopeGuard clear([&] {
        if (*containerAlive) container->SetInnerControlMouseDown(false);
    });
    container->MouseDown(button, shift, x + Left(), y + Top());
}

// For mouse events the list acts first and the container is told afterwards, the reverse of the
// order used for keys.
void TcxCustomInnerListBox::MouseMove(TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TListBox::MouseMove(shift, x, y);
    if (*alive && container_) container_->MouseMove(shift, x + Left(), y + Top());
}

void TcxCustomInnerListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TListBox::MouseUp(button, shift, x, y);
    if (*alive && container_) container_->MouseUp(button, shift, x + Left(), y + Top());
}
