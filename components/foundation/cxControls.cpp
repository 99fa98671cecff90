/*
 * Extends the host library's windowed control with its own drag and drop, popup menus, scroll
 * bars, focus and capture handling, and supplies the helpers around it: drag detection, mouse
 * tracking, work areas, cursors and popup windows. A message enters a control through WndProc,
 * reaches its handler through Dispatch and ends in AfterMessage, where middle-button scrolling and
 * automatic dragging begin. Handlers may free the control, so much of the code checks a link or an
 * alive token before going on. Drag object, settings controller, tracking timers and hourglass
 * count are shared by the whole program. cxControlsInitialize comes first, cxControlsFinalize
 * last.
 */
#include "components/foundation/cxControls.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "platform/hostlib/visual/pictures.h"
#include "platform/hostlib/visual/timer.h"
#include "platform/system/scope_guard.h"
#include "platform/system/winbase.h"
#include "platform/windows/loop.h"
#include "platform/windows/winuser.h"

namespace quelvo_resources {
void Register_foundation();
}

using namespace hostlib;

namespace {

// The host drag over a library control (DragOver keeps it current). The
// platform frees its own drag objects at the drag's end, which a control
// hears of only by a drop or a leave; the control under the drag is kept so
// the object is forgotten when that control goes. The library's own objects
// clear this themselves when they go.
TDragObject* gDragObject = nullptr;
// Compared by address in BeforeDestruction, so that a control that goes takes the remembered drag
// object with it.
TControl* gDragObjectTarget = nullptr;
// Noted while the drag object is known to exist, so that DragDrop can decide after the drop
// without touching the object itself.
bool gDragObjectIsOwn = false;

void ForgetDragObject()
{
    gDragObject = nullptr;
    gDragObjectTarget = nullptr;
    gDragObjectIsOwn = false;
}

// A link to an object for as long as the scope runs.
class LinkScope {
public:
    // TcxControl::Destroy clears the links to the control, after which Alive answers false. The
    // scope must be opened before the call that may free the object; afterwards it would be too
    // late.
    explicit LinkScope(TObject* object) : link_(cxAddObjectLink(object)) {}
    LinkScope(const LinkScope&) = delete;
    LinkScope& operator=(const LinkScope&) = delete;
    ~LinkScope() { cxRemoveObjectLink(link_); }
    bool Alive() const { return link_->Ref != nullptr; }

private:
    TcxObjectLink* link_;
};

// Whatever is neither the right nor the middle button counts as left; AfterMessage passes the
// three plain press messages and no others.
TMouseButton ButtonOfDown(UINT msg)
{
    if (msg == WM_RBUTTONDOWN) return mbRight;
    if (msg == WM_MBUTTONDOWN) return mbMiddle;
    return mbLeft;
}

}  // namespace

const TEnumInfo& EnumTypeInfo(TcxControlBorderStyle*)
{
    static const TEnumInfo info{"TcxControlBorderStyle", {"cxcbsNone", "cxcbsDefault"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxKey*)
{
    static const TEnumInfo info{"TcxKey", {"kAll", "kArrows", "kChars", "kTab"}, 0};
    return info;
}

// ---- TcxDragAndDropObject ----------------------------------------------------------

TClass TcxDragAndDropObject::StaticClass() { return DefineClass<TcxDragAndDropObject, TObject>("TcxDragAndDropObject"); }

void TcxDragAndDropObject::Construct(TcxControl* control) { control_ = control; }

// Null until Construct has set the control.
TcxCanvas* TcxDragAndDropObject::Canvas() const { return control_ ? control_->Canvas() : nullptr; }

// DirtyChanged runs on a real change alone, so setting the same value twice is told once.
void TcxDragAndDropObject::SetDirty(bool value)
{
    if (dirty_ == value) return;
    dirty_ = value;
    DirtyChanged();
}

// Both positions start at the cursor, so a descendant comparing them in BeginDragAndDrop sees no
// movement yet. The control must be set by now.
void TcxDragAndDropObject::DoBeginDragAndDrop()
{
    curMousePos_ = control_->ScreenToClient(GetMouseCursorPos());
    prevMousePos_ = curMousePos_;
    BeginDragAndDrop();
}

// The positions move on before the virtual call, which can thus compare the new point with the one
// before it.
void TcxDragAndDropObject::DoDragAndDrop(const POINT& p, bool& accepted)
{
    prevMousePos_ = curMousePos_;
    curMousePos_ = p;
    DragAndDrop(p, accepted);
}

// Two steps, so that a descendant can put clean-up in AfterDragAndDrop and rely on EndDragAndDrop
// having run.
void TcxDragAndDropObject::DoEndDragAndDrop(bool accepted)
{
    EndDragAndDrop(accepted);
    AfterDragAndDrop(accepted);
}

void TcxDragAndDropObject::ChangeMousePos(const POINT& p)
{
    prevMousePos_ = curMousePos_;
    curMousePos_ = p;
}

TCursor TcxDragAndDropObject::GetDragAndDropCursor(bool accepted) { return accepted ? crDrag : crNoDrop; }

void TcxDragAndDropObject::DragAndDrop(const POINT&, bool& accepted)
{
    // Cleared directly and not through SetDirty, so DirtyChanged is not called here.
    dirty_ = false;
    if (hostlib::Screen) hostlib::Screen->SetCursor(GetDragAndDropCursor(accepted));
}

// ---- host drag objects and images ---------------------------------------------------

TClass TcxDragControlObject::StaticClass()
{
    return DefineClass<TcxDragControlObject, TDragControlObject>("TcxDragControlObject");
}

// The inherited step runs while the object is still the current one. The object frees itself at
// the end, so no member may be used after Free.
void TcxDragControlObject::Finished(TObject* target, int x, int y, bool accepted)
{
    TDragControlObject::Finished(target, x, y, accepted);
    if (gDragObject == this) ForgetDragObject();
    Free();
}

// The control went in mid-drag: no Finished, whose end-of-drag step would
// reach it, but the object is freed all the same.
void TcxDragControlObject::Abandoned()
{
    if (gDragObject == this) ForgetDragObject();
    Free();
}

TCursor TcxDragControlObject::GetDragCursor(bool accepted, int x, int y)
{
    // The copy cursor needs both an accepting target and a dragged library control that answers
    // IsCopyDragDrop, by default while Ctrl is held. Otherwise the host library chooses.
    auto* control = As<TcxControl>(Control());
    if (accepted && control && control->IsCopyDragDrop()) return cxcrDragCopy;
    return TDragControlObject::GetDragCursor(accepted, x, y);
}

TClass TcxDragImageList::StaticClass() { return DefineClass<TcxDragImageList, TDragImageList>("TcxDragImageList"); }

// Null while no drag is over a library control, so callers have to test the answer.
TDragObject* GetDragObject() { return gDragObject; }

// ---- the settings controller ----------------------------------------------------------

namespace {

// Tells every control with scroll bars when the system's scroll-bar size
// changed. Its hidden window exists while a control is registered.
class TcxSettingsController {
public:
    TcxSettingsController() = default;
    TcxSettingsController(const TcxSettingsController&) = delete;
    TcxSettingsController& operator=(const TcxSettingsController&) = delete;
    ~TcxSettingsController() { ReleaseWindow(); }

    void Register(TcxControl* control);
    void Unregister(TcxControl* control);

private:
    void WndProc(TMessage& m);
    void ReleaseWindow();

    // The controls are not owned; each one takes itself out in DestroyScrollBars before it goes.
    std::vector<TcxControl*> controls_;
    HWND window_ = nullptr;
};

// Gives access to the holder without creating the controller. DestroyScrollBars uses it to
// unregister and cxControlsFinalize to end the controller, and neither should bring a new one to
// life.
std::unique_ptr<TcxSettingsController>& SettingsControllerInstance()
{
    static std::unique_ptr<TcxSettingsController> instance;
    return instance;
}

// Created at the first registration, and again if a control registers after the holder was reset.
TcxSettingsController& SettingsController()
{
    auto& instance = SettingsControllerInstance();
    if (!instance) instance = std::make_unique<TcxSettingsController>();
    return *instance;
}

void TcxSettingsController::Register(TcxControl* control)
{
    // A control registered twice would be told twice, so the second call changes nothing.
    if (std::find(controls_.begin(), controls_.end(), control) != controls_.end()) return;
    // A window manager reset (tests) may have taken the window away.
    if (window_ && !IsWindow(window_)) window_ = nullptr;
    if (!window_) window_ = AllocateHWnd([this](TMessage& m) { WndProc(m); });
    controls_.push_back(control);
}

void TcxSettingsController::Unregister(TcxControl* control)
{
    // A control that is not in the list is no error. The hidden window goes with the last control
    // and comes back with the next Register.
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    if (controls_.empty()) ReleaseWindow();
}

void TcxSettingsController::ReleaseWindow()
{
    if (window_ && IsWindow(window_)) DeallocateHWnd(window_);
    window_ = nullptr;
}

void TcxSettingsController::WndProc(TMessage& m)
{
    // WM_SETTINGCHANGE reports many kinds of settings; scroll-bar sizes belong to the non-client
    // metrics, so the rest takes the default way.
    if (m.Msg != WM_SETTINGCHANGE || m.WParam != SPI_SETNONCLIENTMETRICS) {
        m.Result = DefWindowProcA(window_, m.Msg, m.WParam, m.LParam);
        return;
    }
    // A control told may free another one.
    const auto controls = controls_;
    // Walks the copy but asks the live list before each call: a control freed by an earlier one
    // has left that list and is skipped. SendNotifyMessage calls straight into windows of the same
    // thread, so this can happen within the loop.
    for (TcxControl* c : controls)
        if (std::find(controls_.begin(), controls_.end(), c) != controls_.end() && c->HandleAllocated())
            SendNotifyMessageA(c->Handle(), CM_NCSIZECHANGED, 0, 0);
    m.Result = 0;
}

}  // namespace

// ---- TcxControl: construction ------------------------------------------------------

TClass TcxControl::StaticClass()
{
    return DefineClass<TcxControl, TCustomControl>("TcxControl", [](ClassBuilder<TcxControl>& b) {
        b.Property("Keys", &TcxControl::Keys, &TcxControl::SetKeys);
        // The declared default should agree with the value Construct sets, which is true as well.
        b.Property("ParentBackground", &TcxControl::ParentBackground, &TcxControl::SetParentBackground).Default(true);
        // Ours, not the host control's: a form resource's menu is the one
        // WM_CONTEXTMENU shows.
        b.Property("PopupMenu", &TcxControl::PopupMenu, &TcxControl::SetPopupMenu);
        b.EventProperty("OnFocusChanged", &TcxControl::OnFocusChanged);
    });
}

// Builds the parts in the order they depend on each other: the canvas wraps the host's, and the
// look and feel comes before the scroll bars. Scroll bars exist only for a control whose
// NeedsScrollBars says so, hence the null tests on them elsewhere.
void TcxControl::Construct(TComponent* owner)
{
    TCustomControl::Construct(owner);
    if (HasDragImages()) controlStyle_.Include(csDisplayDragImage);
    cxCanvas_.reset(CreateObject<TcxCanvas>(TCustomControl::Canvas()));
    defaultCursor_ = Cursor();
    focusOnMouseClick_ = true;
    // Needed before CreateScrollBars, since the Construct of each bar ties its own look and feel
    // to this one.
    lookAndFeel_.reset(CreateObject<TcxLookAndFeel>(this));
    lookAndFeel_->OnChanged = TcxLookAndFeelChangedEvent::Bind(this, &TcxControl::LookAndFeelChangeHandler);
    scrollBars_ = ssBoth;
    if (NeedsScrollBars()) CreateScrollBars();
    SetTabStop(MayFocus());
    // Equal from the start, so the first WM_PAINT does not report a change of background that
    // never took place.
    parentBackground_ = lastParentBackground_ = true;
}

void TcxControl::BeforeDestruction()
{
    // The drag can outlive the control it hovers over; its object must not be reachable through a
    // control that is gone.
    if (gDragObjectTarget == this) ForgetDragObject();
    TCustomControl::BeforeDestruction();
}

// The bars get their kind, the system's thickness and the scroll handler here, but no parent:
// InitControl adds that with the window. The control then registers for later changes of the
// system's sizes.
void TcxControl::CreateScrollBars()
{
    hScrollBar_ = CreateObject<TcxControlScrollBar>(this);
    hScrollBar_->SetKind(sbHorizontal);
    hScrollBar_->SetHeight(GetSystemMetrics(SM_CYHSCROLL));
    hScrollBar_->OnScroll = TScrollEvent::Bind(this, &TcxControl::ScrollEvent);
    vScrollBar_ = CreateObject<TcxControlScrollBar>(this);
    vScrollBar_->SetKind(sbVertical);
    vScrollBar_->SetWidth(GetSystemMetrics(SM_CXVSCROLL));
    vScrollBar_->OnScroll = TScrollEvent::Bind(this, &TcxControl::ScrollEvent);
    sizeGrip_ = CreateObject<TcxSizeGrip>(this);
    sizeGrip_->SetVisible(false);
    SettingsController().Register(this);
}

void TcxControl::DestroyScrollBars()
{
    if (!hScrollBar_ && !vScrollBar_ && !sizeGrip_) return;
    // Looks at the holder directly, so that taking a control down does not create a controller.
    if (auto& controller = SettingsControllerInstance()) controller->Unregister(this);
    // Forgotten before they go: freeing one may lay out the others.
    TControl* parts[] = {sizeGrip_, vScrollBar_, hScrollBar_};
    // With the members null, HScrollBarVisible and its counterpart answer false and
    // UpdateScrollBars returns at once, whatever freeing a part sets off.
    sizeGrip_ = nullptr;
    vScrollBar_ = nullptr;
    hScrollBar_ = nullptr;
    for (TControl* part : parts)
        if (part) part->Free();
}

// Takes the control apart from the outside in. The bars go while the look and feel they are tied
// to still exists, and the canvas goes before the inherited step, since it wraps the host's
// canvas. Clearing the links tells the LinkScopes still open on the stack that the control is
// gone.
void TcxControl::Destroy()
{
    DestroyScrollBars();
    // Releases the capture only if this control holds it on behalf of a capture object; another
    // control's capture stays untouched.
    if (mouseCaptureObject_ && GetCaptureControl() == this) SetCaptureControl(nullptr);
    dragAndDropObject_.reset();
    dragImages_.reset();
    fontListeners_.clear();
    screenCanvas_.reset();
    cxCanvas_.reset();
    lookAndFeel_.reset();
    cxClearObjectLinks(this);
    TCustomControl::Destroy();
}

void TcxControl::LookAndFeelChangeHandler(TcxLookAndFeel* sender, TcxLookAndFeelValues values)
{
    LookAndFeelChanged(sender, values);
}

TcxCanvas* TcxControl::ActiveCanvas()
{
    if (HandleAllocated()) {
        screenCanvas_.reset();
        return cxCanvas_.get();
    }
    if (!screenCanvas_) screenCanvas_.reset(CreateObject<TcxScreenCanvas>());
    return screenCanvas_.get();
}

void TcxControl::SetBorderStyle(TcxControlBorderStyle value)
{
    if (borderStyle_ == value) return;
    borderStyle_ = value;
    // The border is part of the client bounds, so the layout follows first and the repaint after
    // it.
    BoundsChanged();
    Invalidate();
}

void TcxControl::SetScrollBars(TScrollStyle value)
{
    if (scrollBars_ == value) return;
    scrollBars_ = value;
    BoundsChanged();
}

void TcxControl::SetPopupMenu(TComponent* value)
{
    // A component that is neither a host popup menu nor an IcxPopupMenu is taken as none.
    if (value && !As<TPopupMenu>(value) && !Supports<IcxPopupMenu>(value)) value = nullptr;
    if (popupMenu_ == value) return;
    // Notifications move from the old menu to the new one, so that Notification hears when the
    // current menu is freed and the pointer does not dangle.
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = value;
    if (popupMenu_) popupMenu_->FreeNotification(this);
    // Inner controls ask their container's host menu.
    TCustomControl::SetPopupMenu(As<TPopupMenu>(value));
}

void TcxControl::Notification(TComponent* component, TOperation operation)
{
    TCustomControl::Notification(component, operation);
    // The menu is being freed elsewhere; just forgetting it is enough.
    if (operation == opRemove && component == popupMenu_) popupMenu_ = nullptr;
}

// Capture object and mouse capture change together: an object turns the capture on, null turns it
// off. The former object hears CaptureLost before it is replaced.
void TcxControl::SetMouseCaptureObject(TObject* value)
{
    if (value != mouseCaptureObject_) {
        if (auto* old = dynamic_cast<IcxMouseCaptureObject*>(mouseCaptureObject_)) old->CaptureLost();
        mouseCaptureObject_ = value;
    }
    const bool had = MouseCapture();
    SetMouseCapture(value != nullptr);
    // Losing the capture while a press still waits to become a drag leaves that press without an
    // end, since the release may go elsewhere. WM_CANCELMODE sets the state back through
    // WMCancelMode.
    if (had && !MouseCapture() && dragAndDropState_ == ddsStarting) Perform(WM_CANCELMODE);
}

bool TcxControl::IsCopyDragDrop() const { return IsCtrlPressed(); }

void TcxControl::AddFontListener(IcxFontListener* listener)
{
    // A listener added twice is kept once, so one RemoveFontListener is enough to remove it.
    if (std::find(fontListeners_.begin(), fontListeners_.end(), listener) == fontListeners_.end())
        fontListeners_.push_back(listener);
}

void TcxControl::RemoveFontListener(IcxFontListener* listener)
{
    fontListeners_.erase(std::remove(fontListeners_.begin(), fontListeners_.end(), listener), fontListeners_.end());
}

// The new font's handlers, and the listeners told of it, may free this
// control.
void TcxControl::FontChanged()
{
    const auto alive = AliveToken();
    TCustomControl::FontChanged();
    if (!*alive) return;
    // A listener may add or remove listeners while being told; the copy keeps the walk in order.
    const auto listeners = fontListeners_;
    for (IcxFontListener* l : listeners) {
        l->Changed(this, Font());
        if (!*alive) return;
    }
    Invalidate();
}

void TcxControl::InvalidateRect(const RECT& r, bool erase)
{
    if (HandleAllocated()) ::InvalidateRect(Handle(), &r, erase);
}

void TcxControl::InvalidateRgn(TcxRegion* region, bool erase)
{
    if (HandleAllocated() && region && !region->IsEmpty()) ::InvalidateRgn(Handle(), region->Handle(), erase);
}

void TcxControl::PostMouseMove() { PostMouseMove(ScreenToClient(GetMouseCursorPos())); }

// The coordinates are client ones, packed into 16 bits each. -5 is stored as 0xFFFB, and
// MessagePoint reads it back as -5 through a signed cast.
void TcxControl::PostMouseMove(POINT p)
{
    if (!HandleAllocated()) return;
    const LPARAM l = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    PostMessageA(Handle(), WM_MOUSEMOVE, 0, l);
}

// Scrolling moves the pixels on the screen, and a drag image left visible would be moved along and
// leave traces. The guard shows it again once the strip is invalidated.
void TcxControl::ScrollWindow(int dx, int dy, const RECT& r)
{
    HideDragImage();
    quelvo::sys::ScopeGuard show([this] { ShowDragImage(); });
    ScrollWindowEx(Handle(), dx, dy, &r, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
}

bool TcxControl::IsMouseInPressedArea(int x, int y) const { return IsPointInDragDetectArea(mouseDownPos_, x, y); }

void TcxControl::Modified()
{
    if (IsDesigning()) SetDesignerModified(this);
}

// Asks this control's menu first and then those of its parents, so the nearest menu with the
// shortcut wins. Parents that are not library controls are passed over.
bool TcxControl::IsMenuKey(TMessage& message)
{
    if (IsDesigning()) return false;
    for (TControl* c = this; c; c = c->Parent()) {
        auto* cx = As<TcxControl>(c);
        if (cx && cx->PopupMenu() && IsPopupMenuShortCut(cx->PopupMenu(), message)) return true;
    }
    return false;
}

// ---- TcxControl: virtual operations -------------------------------------------------

bool TcxControl::DoShowPopupMenu(TComponent* menu, int x, int y) { return ShowPopupMenu(this, menu, x, y); }

// Belongs to the release of a button: a drag in progress ends as accepted, unlike in WMCancelMode
// and on Escape, which pass false. The capture object goes last.
void TcxControl::CancelMouseOperations()
{
    FinishDragAndDrop(true);
    SetMouseCaptureObject(nullptr);
}

bool TcxControl::CanFocusOnClick() { return !IsDesigning() && focusOnMouseClick_ && MayFocus() && CanFocus(); }

// The painter defines the border's width; without a painter there is none.
int TcxControl::GetBorderSize()
{
    if (borderStyle_ == cxcbsNone) return 0;
    TcxCustomLookAndFeelPainterClass painter = GetLookAndFeelPainter();
    return painter ? painter->BorderSize() : 0;
}

// Explicit bounds win when they are not empty, then the window's client area, then the plain size
// while no window exists. An empty rectangle thus means that no explicit bounds are set.
RECT TcxControl::GetBounds()
{
    if (!IsRectEmpty(&explicitBounds_)) return explicitBounds_;
    if (HandleAllocated()) return ClientRect();
    return RECT{0, 0, Width(), Height()};
}

void TcxControl::SetExplicitBounds(const RECT& value)
{
    if (EqualRect(&explicitBounds_, &value)) return;
    explicitBounds_ = value;
    BoundsChanged();
    Invalidate();
}

// The area left for content: the border goes off on four sides, then each visible bar. A 200 x 100
// control with a border of 2 and a 17-pixel vertical bar keeps 2, 2, 181, 98.
RECT TcxControl::GetClientBounds()
{
    RECT r = GetBounds();
    const int border = GetBorderSize();
    InflateRect(&r, -border, -border);
    if (HScrollBarVisible()) r.bottom -= hScrollBar_->Height();
    if (VScrollBarVisible()) r.right -= vScrollBar_->Width();
    return r;
}

TcxMouseWheelScrollingKind TcxControl::GetMouseWheelScrollingKind()
{
    return VScrollBarVisible() ? mwskVertical : mwskNone;
}

bool TcxControl::CanFocusEx()
{
    // A control outside a form depends on itself alone; within one, the form must be able to take
    // the focus, be enabled and be visible.
    if (!CanFocus()) return false;
    TCustomForm* form = GetParentForm(this);
    return !form || (form->CanFocus() && form->Enabled() && form->Visible());
}

bool TcxControl::AcceptMousePosForClick(int x, int y)
{
    // With automatic dragging, a release away from the press point belongs to a drag and not to a
    // click.
    return DragMode() == dmManual || IsPointInDragDetectArea(mouseDownPos_, x, y);
}

// Clears the marks of a press without touching the drag state, which FinishDragAndDrop looks
// after.
void TcxControl::DoCancelMode()
{
    mouseButtonPressed_ = false;
    SetMouseCaptureObject(nullptr);
}

bool TcxControl::GetDesignHitTest(int, int, TShiftState)
{
    // Once a press or a drag has begun in the designer, the control goes on getting the mouse
    // until it is over.
    return dragAndDropState_ != ddsNone || mouseButtonPressed_;
}

TcxDragControlObjectClass TcxControl::GetDragObjectClass()
{
    return [](TControl* control) { return CreateObject<TcxDragControlObject>(control); };
}

// ---- TcxControl: the library's drag and drop ---------------------------------------

TcxDragAndDropObjectClass TcxControl::GetDragAndDropObjectClass()
{
    // A class set on this control comes before the general one.
    return dragAndDropObjectClass_ ? dragAndDropObjectClass_ : &cxDragAndDropObjectClass<TcxDragAndDropObject>;
}

// Created on first use and thrown away by FinishDragAndDrop, so the next operation starts with a
// fresh object.
TcxDragAndDropObject* TcxControl::DragAndDropObject()
{
    if (!dragAndDropObject_) dragAndDropObject_.reset(GetDragAndDropObjectClass()(this));
    return dragAndDropObject_.get();
}

void TcxControl::SetDragAndDropState(TcxDragAndDropState value)
{
    if (dragAndDropState_ == value) return;
    dragAndDropState_ = value;
    // Going back to ddsNone also drops press and capture, except within FinishDragAndDrop, where
    // EndDragAndDrop does this in its own order.
    if (value == ddsNone && !finishingDragAndDrop_) DoCancelMode();
}

void TcxControl::BeginDragAndDrop()
{
    DragAndDropObject()->DoBeginDragAndDrop();
    SetMouseCapture(true);
    // Remembered for EndDragAndDrop, because the drag object sets the screen cursor as the mouse
    // moves.
    dragAndDropPrevCursor_ = hostlib::Screen ? hostlib::Screen->Cursor() : crDefault;
    SetDragAndDropState(ddsInProcess);
}

void TcxControl::DragAndDrop(const POINT& p, bool& accepted) { DragAndDropObject()->DoDragAndDrop(p, accepted); }

// State, cursor and capture are back to normal before the object hears of the end, so its code can
// open a window or start something new from an idle control.
void TcxControl::EndDragAndDrop(bool accepted)
{
    SetDragAndDropState(ddsNone);
    if (hostlib::Screen) hostlib::Screen->SetCursor(dragAndDropPrevCursor_);
    SetMouseCapture(false);
    SetMouseCaptureObject(nullptr);
    DragAndDropObject()->DoEndDragAndDrop(accepted);
}

void TcxControl::FinishDragAndDrop(bool accepted)
{
    // Giving up the capture can lead back here; the second call must not end the same drag again.
    if (finishingDragAndDrop_) return;
    finishingDragAndDrop_ = true;
    quelvo::sys::ScopeGuard done([this] { finishingDragAndDrop_ = false; });
    // A drag that began gets its full end. One still waiting for enough movement has shown nothing
    // yet, so resetting the state is enough.
    if (dragAndDropState_ == ddsInProcess) EndDragAndDrop(accepted);
    else SetDragAndDropState(ddsNone);
    dragAndDropObject_.reset();
}

// ---- TcxControl: the host's drag -----------------------------------------------------

void TcxControl::DoStartDrag(TDragObject*& dragObject)
{
    // The application's start handler may free the control.
    const auto alive = AliveToken();
    // The application's handler has the first say; an object it supplies is used and the library
    // makes none.
    TCustomControl::DoStartDrag(dragObject);
    if (!*alive) return;
    if (!dragObject) {
        if (TcxDragControlObjectClass make = GetDragObjectClass()) dragObject = make(this);
    }
    // StartDrag can refuse. The object is then freed and the caller's reference cleared, so that
    // no freed object is left in the host's hands.
    if (dragObject && !StartDrag(dragObject)) {
        dragObject->Free();
        dragObject = nullptr;
        CancelDrag();
    }
}

void TcxControl::DoEndDrag(TObject* target, int x, int y)
{
    // The application's end handler may free the control.
    const auto alive = AliveToken();
    TCustomControl::DoEndDrag(target, x, y);
    if (!*alive) return;
    // The images show what was dragged this time; the next drag has them drawn anew.
    dragImages_.reset();
}

void TcxControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    // The source can be the dragged control instead of a drag object; the host's current object is
    // taken then. A leave forgets the object and other states record it, both before the inherited
    // call, so handlers see the right answer from GetDragObject.
    TDragObject* drag = As<TDragObject>(source);
    if (!drag) drag = CurrentDragObject();
    if (drag && state == dsDragLeave) ForgetDragObject();
    else if (drag) {
        gDragObject = drag;
        gDragObjectTarget = this;
        gDragObjectIsOwn = As<TcxDragControlObject>(drag) != nullptr;
    }
    TCustomControl::DragOver(source, x, y, state, accept);
}

void TcxControl::DragDrop(TObject* source, int x, int y)
{
    TCustomControl::DragDrop(source, x, y);
    // The platform's object is freed once the drop returns; the library's is
    // still current through its end-of-drag step.
    if (!gDragObjectIsOwn) ForgetDragObject();
}

void TcxControl::HideDragImage()
{
    if (TDragObject* drag = CurrentDragObject()) drag->HideDragImage();
}

void TcxControl::ShowDragImage()
{
    if (TDragObject* drag = CurrentDragObject()) drag->ShowDragImage();
}

// Drawn on the first request and kept until DoEndDrag. Null tells the host that this control has
// no images.
TDragImageList* TcxControl::GetDragImages()
{
    if (!HasDragImages()) return nullptr;
    if (!dragImages_) {
        dragImages_.reset(CreateDragImages());
        InitDragImages(dragImages_.get());
    }
    return dragImages_.get();
}

TDragImageList* TcxControl::CreateDragImages() { return CreateObject<TcxDragImageList>(nullptr); }

void TcxControl::InitDragImages(TDragImageList* list)
{
    const SIZE size = GetDragImagesSize();
    list->SetSize(size.cx, size.cy);
    // A descendant that gives no size gets an empty list, and DrawDragImage is not called for a
    // bitmap without pixels.
    if (size.cx <= 0 || size.cy <= 0) return;
    auto bitmap = MakeObject<TBitmap>();
    bitmap->SetSize(size.cx, size.cy);
    TcxCanvas canvas(bitmap->Canvas());
    DrawDragImage(&canvas, RECT{0, 0, size.cx, size.cy});
    // Pixels in the bitmap's transparent colour are masked out, so the image need not look
    // rectangular.
    list->AddMasked(bitmap.get(), bitmap->TransparentColor());
}

// ---- TcxControl: messages ------------------------------------------------------------

POINT TcxControl::MessagePoint(const TMessage& m)
{
    // Coordinates beyond 16 bits do not fit the message.
    if ((Width() > 32768 || Height() > 32768) && HandleAllocated()) return ScreenToClient(GetMouseCursorPos());
    // Read as signed: under capture the pointer can be left of or above the control, and 0xFFFF
    // must then mean -1 and not 65535.
    return POINT{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
}

// Picks out the presses on which the host would begin its own drag: a left press, single or
// double, with nothing being dragged yet. In a designer the hit test decides in place of the drag
// mode.
bool TcxControl::IsAutoDragPress(const TMessage& m, POINT p)
{
    if ((m.Msg != WM_LBUTTONDOWN && m.Msg != WM_LBUTTONDBLCLK) || Dragging()) return false;
    if (IsDesigning()) return GetDesignHitTest(p.x, p.y, TShiftState{ssLeft});
    return DragMode() == dmAutomatic;
}

void TcxControl::WndProc(TMessage& m)
{
    LinkScope link(this);
    // Point and message are saved before handling: MessagePoint needs the live control, and
    // handlers may change the message.
    const POINT p = MessagePoint(m);
    const TMessage original = m;
    // Runs last whichever way the function is left. Guards end in reverse order, so on the path
    // below csLButtonDown is cleared before AfterMessage starts a drag or the scrolling mode.
    quelvo::sys::ScopeGuard after([&] {
        if (link.Alive()) AfterMessage(original, p);
    });
    if (!IsAutoDragPress(m, p)) return TCustomControl::WndProc(m);
    // Straight to the handlers, so the host does not start its own drag:
    // AfterMouseDown decides by the library's drag detection.
    if (IsControlMouseMsg(m)) return;
    // Holds for the duration of the handlers; the guard takes it back even when one of them
    // throws.
    controlState_.Include(csLButtonDown);
    quelvo::sys::ScopeGuard clear([&] {
        if (link.Alive()) controlState_.Exclude(csLButtonDown);
    });
    Dispatch(m);
}

// Work that has to wait until the message has been handled. A middle or automatic-drag press runs
// its own message loop from here, which would otherwise hold up the handlers of the press.
void TcxControl::AfterMessage(const TMessage& m, POINT p)
{
    switch (m.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: return FocusChanged();
    case WM_PAINT:
        // A new ParentBackground is told after the next paint and once per change, because the old
        // value is brought up to date first.
        if (parentBackground_ != lastParentBackground_) {
            lastParentBackground_ = parentBackground_;
            ParentBackgroundChanged();
        }
        return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: return AfterMouseDown(ButtonOfDown(m.Msg), p.x, p.y);
    default: return;
    }
}

void TcxControl::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_PAINT: return WMPaint(m);
    case WM_ERASEBKGND: return WMEraseBkgnd(m);
    case WM_CANCELMODE: return WMCancelMode(m);
    case WM_SETCURSOR: return WMSetCursor(m);
    case WM_CONTEXTMENU: return WMContextMenu(m);
    case WM_NCCALCSIZE: return WMNCCalcSize(m);
    case WM_GETDLGCODE: return WMGetDlgCode(m);
    case CM_CURSORCHANGED:
        CursorChanged();
        return TCustomControl::Dispatch(m);
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: return CMMouseEnterLeave(m);
    case CM_DESIGNHITTEST: return CMDesignHitTest(m);
    case CM_NCSIZECHANGED: return CMNCSizeChanged(m);
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: return CNKeyDown(m);
    default: return TCustomControl::Dispatch(m);
    }
}

void TcxControl::WMPaint(TMessage& m)
{
    // Painting beneath a visible drag image would spoil what it has saved of the screen, so the
    // image is off until the paint is done.
    HideDragImage();
    quelvo::sys::ScopeGuard show([this] { ShowDragImage(); });
    TCustomControl::Dispatch(m);
}

void TcxControl::WMEraseBkgnd(TMessage& m)
{
    if (HasBackground()) return TCustomControl::Dispatch(m);
    // Claims that the erasing is done: the control paints its whole area itself, and erasing
    // before that would flicker.
    m.Result = 1;
}

void TcxControl::WMCancelMode(TMessage& m)
{
    LinkScope link(this);
    TCustomControl::Dispatch(m);
    if (!link.Alive()) return;
    // A cancelled mode ends a drag as not accepted.
    FinishDragAndDrop(false);
    // With no drag going on, FinishDragAndDrop leaves press flag and capture alone, so they are
    // cleared here.
    if (link.Alive()) DoCancelMode();
}

void TcxControl::WMSetCursor(TMessage& m)
{
    // A designer would show its own cursor. Where the control claims the point it sets its own,
    // and the result of 1 keeps others from replacing it.
    if (IsDesigning() && dragAndDropState_ == ddsNone) {
        const POINT p = ScreenToClient(GetMouseCursorPos());
        if (GetDesignHitTest(p.x, p.y, TShiftState{ssLeft}) && hostlib::Screen) {
            ::SetCursor(hostlib::Screen->Cursors(GetCursor(p.x, p.y)));
            m.Result = 1;
            return;
        }
    }
    TCustomControl::Dispatch(m);
}

void TcxControl::WMContextMenu(TMessage& m)
{
    // A result already set means that the menu has been dealt with.
    if (m.Result) return;
    if (IsDesigning()) return TCustomControl::Dispatch(m);
    POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
    // -1, -1 means the menu was asked for by keyboard; there is no point to convert or test then,
    // and DoContextPopup recognises the pair.
    if (p.x != -1 || p.y != -1) {
        p = ScreenToClient(p);
        const RECT client = ClientRect();
        // Outside the client area (a bar, the border): the window's default,
        // which asks the parent.
        if (!PtInRect(&client, p)) return DefaultHandler(m);
    }
    LinkScope link(this);
    bool handled = false;
    DoContextPopup(p, handled);
    if (!link.Alive()) return;
    m.Result = handled ? 1 : 0;
    // Not handled here: the default processing hands the question on to the parent window.
    if (!handled) DefaultHandler(m);
}

void TcxControl::DoContextPopup(POINT mousePos, bool& handled)
{
    LinkScope link(this);
    TCustomControl::DoContextPopup(mousePos, handled);
    if (handled || !link.Alive()) return;
    // From the keyboard the menu opens at the control's top left corner. Application handlers ran
    // before this with the original -1, -1.
    POINT p = mousePos.x == -1 && mousePos.y == -1 ? POINT{0, 0} : mousePos;
    p = ClientToScreen(p);
    handled = DoShowPopupMenu(PopupMenu(), p.x, p.y);
}

void TcxControl::WMNCCalcSize(TMessage& m)
{
    TCustomControl::Dispatch(m);
    // Posted, not sent: new bar sizes lead to a layout, which must not happen in the middle of the
    // size calculation.
    if (HandleAllocated()) PostMessageA(Handle(), CM_NCSIZECHANGED, 0, 0);
}

// Translates the Keys set into what a dialog leaves to the control. The codes are separate bits,
// so adding equals combining: kArrows and kTab give 1 + 2 = 3. An empty set leaves every key to
// the dialog.
void TcxControl::WMGetDlgCode(TMessage& m)
{
    LRESULT code = 0;
    if (keys_.Contains(kAll)) code += DLGC_WANTALLKEYS;
    if (keys_.Contains(kArrows)) code += DLGC_WANTARROWS;
    if (keys_.Contains(kChars)) code += DLGC_WANTCHARS;
    if (keys_.Contains(kTab)) code += DLGC_WANTTAB;
    m.Result = code;
}

void TcxControl::CMMouseEnterLeave(TMessage& m)
{
    LinkScope link(this);
    TCustomControl::Dispatch(m);
    if (!link.Alive()) return;
    // The message names the child entered or left; zero stands for this control itself.
    TControl* control = m.LParam ? reinterpret_cast<TControl*>(m.LParam) : this;
    if (m.Msg == CM_MOUSEENTER) MouseEnter(control);
    else MouseLeave(control);
}

void TcxControl::CMDesignHitTest(TMessage& m)
{
    TCustomControl::Dispatch(m);
    // A yes from the host library stands; the control's own test is asked when the answer was no.
    if (m.Result == 0)
        m.Result = GetDesignHitTest(MessageX(m.LParam), MessageY(m.LParam), KeysToShiftState(m.WParam)) ? 1 : 0;
}

void TcxControl::CNKeyDown(TMessage& m)
{
    // Menu shortcuts come before the ordinary key handling, and a result of 1 marks the key as
    // used up.
    if (IsMenuKey(m)) {
        m.Result = 1;
        return;
    }
    TCustomControl::Dispatch(m);
}

void TcxControl::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    // Keeps the control's painting off its child windows, among them the scroll bars and the grip.
    params.Style |= WS_CLIPCHILDREN;
}

void TcxControl::CreateWnd()
{
    TCustomControl::CreateWnd();
    // Repeated whenever the window is created, a recreated one included.
    InitControl();
}

void TcxControl::Paint()
{
    if (borderStyle_ == cxcbsDefault) {
        if (TcxCustomLookAndFeelPainterClass painter = GetLookAndFeelPainter())
            painter->DrawBorder(cxCanvas_.get(), GetBounds());
        // Set after the border is drawn: from here on, descendants cannot paint over border or
        // bars.
        cxCanvas_->IntersectClipRect(GetClientBounds());
    }
    TCustomControl::Paint();
}

void TcxControl::KeyDown(WORD& key, TShiftState shift)
{
    // Escape gives up a running or waiting drag. The key still goes on to the handlers, which have
    // to expect it.
    if (key == VK_ESCAPE && dragAndDropState_ != ddsNone) {
        LinkScope link(this);
        FinishDragAndDrop(false);
        if (!link.Alive()) return;
    }
    TCustomControl::KeyDown(key, shift);
}

void TcxControl::Resize()
{
    LinkScope link(this);
    TCustomControl::Resize();
    if (link.Alive()) BoundsChanged();
}

// ---- TcxControl: mouse ------------------------------------------------------------------

void TcxControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // Kept first, because the drag tests and AcceptMousePosForClick measure from this point.
    mouseDownPos_ = POINT{x, y};
    LinkScope link(this);
    // The second press of a double click neither moves the focus again nor starts a drag.
    const bool twice = shift.Contains(ssDouble);
    if (CanFocusOnClick() && !twice) {
        SetFocus();
        if (!link.Alive()) return;
        TCustomForm* form = GetParentForm(this);
        // The form may regard this control as active while Windows has the focus elsewhere;
        // SetFocus on the control then need not bring it back, so the window is focused directly.
        if (form && form->ActiveControl() == this && !Focused() && HandleAllocated()) ::SetFocus(Handle());
        if (!link.Alive()) return;
        // The focus was refused, for instance because leaving another control failed. The press is
        // dropped unless drags are allowed without focus.
        if (!IsFocused() && !AllowDragAndDropWithoutFocus()) {
            SetMouseCapture(false);
            return;
        }
    }
    // An accepted left press either begins the drag at once or waits in ddsStarting until
    // MouseMove leaves the detection area. Other presses give up whatever drag was left.
    if (button == mbLeft && !twice && StartDragAndDrop(mouseDownPos_)) {
        if (DragAndDropObject()->GetImmediateStart()) BeginDragAndDrop();
        else SetDragAndDropState(ddsStarting);
    } else {
        FinishDragAndDrop(false);
    }
    if (!link.Alive()) return;
    BeforeMouseDown(button, shift, x, y);
    if (!link.Alive()) return;
    TCustomControl::MouseDown(button, shift, x, y);
    // Handlers may have given the capture away, for example by opening a window; the press is then
    // no longer this control's.
    if (link.Alive() && MouseCapture()) mouseButtonPressed_ = true;
}

void TcxControl::MouseMove(TShiftState shift, int x, int y)
{
    LinkScope link(this);
    // The cursor set for this position is temporary; the default must survive it, or the next
    // position would start from the wrong cursor.
    const TCursor keep = defaultCursor_;
    SetCursor(GetCursor(x, y));
    defaultCursor_ = keep;
    TCustomControl::MouseMove(shift, x, y);
    if (!link.Alive()) return;
    // Leaving the area begins the drag and nothing more; DragAndDrop gets its first point with the
    // next move.
    if (dragAndDropState_ == ddsStarting && !IsPointInDragDetectArea(mouseDownPos_, x, y)) {
        BeginDragAndDrop();
    } else if (dragAndDropState_ == ddsInProcess) {
        bool accepted = false;
        DragAndDrop(POINT{x, y}, accepted);
    }
}

void TcxControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    LinkScope link(this);
    // Press and drag are over before the inherited handlers run, so those see an idle control.
    mouseButtonPressed_ = false;
    CancelMouseOperations();
    if (link.Alive()) TCustomControl::MouseUp(button, shift, x, y);
}

void TcxControl::AfterMouseDown(TMouseButton button, int x, int y)
{
    // Returns when the auto-scroll mode is over; the control may be gone by then, so nothing
    // follows.
    if (button == mbMiddle) return DoScrolling();
    // Automatic dragging needs the left button, and a capture still held after the handlers of the
    // press.
    if (button != mbLeft || DragMode() != dmAutomatic || !MouseCapture()) return;
    if (IsDesigning() && !AllowAutoDragAndDropAtDesignTime(x, y, TShiftState{})) return;
    if (!CanDrag(x, y)) return;
    // The detection dispatches the mouse's messages; their handlers may free
    // the control.
    const auto alive = AliveToken();
    // The pointer has already left the detection area, so BeginDrag is told to start at once and
    // not to wait for more movement.
    if (DragDetect(Handle(), ClientToScreen(POINT{x, y})) == ddDrag && *alive) BeginDrag(true, -1);
}

bool TcxControl::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos)
{
    LinkScope link(this);
    bool handled = TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos);
    // The application and the host library come first; the content scrolls if neither took the
    // wheel.
    if (handled || !link.Alive()) return handled;
    const TcxMouseWheelScrollingKind kind = GetMouseWheelScrollingKind();
    if (kind == mwskNone) return false;
    TcxDirection direction = dirNone;
    if (kind == mwskHorizontal) direction = wheelDelta >= 0 ? dirLeft : dirRight;
    else direction = wheelDelta >= 0 ? dirUp : dirDown;
    const int lines = hostlib::Mouse ? hostlib::Mouse->WheelScrollLines() : 3;
    // Each message scrolls by the set number of lines, whatever the size of wheelDelta: with a
    // setting of 3, ScrollContent runs three times. Scrolling calls descendants' code, hence the
    // test on every turn.
    for (int i = 0; i < lines && link.Alive(); ++i) ScrollContent(direction);
    return true;
}

// ---- TcxControlChildComponent ----------------------------------------------------------

TClass TcxControlChildComponent::StaticClass()
{
    return DefineClass<TcxControlChildComponent, TcxComponent>("TcxControlChildComponent");
}

void TcxControlChildComponent::Construct(TcxControl* control, bool ownedByControlOwner)
{
    // The component belongs to the control's owner, typically the form, if asked for; otherwise it
    // has no owner and its creator frees it.
    TcxComponent::Construct(ownedByControlOwner && control ? control->Owner() : nullptr);
    SetControl(control);
}

TComponent* TcxControlChildComponent::GetParentComponent() const { return control_; }

void TcxControlChildComponent::SetParentComponent(TComponent* parent)
{
    auto* control = As<TcxControl>(parent);
    if (control) control->AddChildComponent(this);
}

void TcxControlChildComponent::Destroy()
{
    // Detached while still whole, so that the control does not keep a half-destroyed child.
    if (control_) control_->RemoveChildComponent(this);
    TcxComponent::Destroy();
}

void TcxControl::AddChildComponent(TcxControlChildComponent* child) { child->SetControl(this); }
void TcxControl::RemoveChildComponent(TcxControlChildComponent* child) { child->SetControl(nullptr); }

// ---- drag detection ----------------------------------------------------------------------

namespace {

bool IsEscape(const MSG& msg) { return (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) && msg.wParam == VK_ESCAPE; }

bool IsButtonUp(UINT msg) { return msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP; }

// Button state as of the messages taken from the queue so far.
bool AnyButtonDown() { return GetKeyState(VK_LBUTTON) < 0 || GetKeyState(VK_RBUTTON) < 0 || GetKeyState(VK_MBUTTON) < 0; }

// Screen coordinates, signed because monitors left of or above the main one have negative
// positions.
POINT LastMessagePos()
{
    const DWORD pos = GetMessagePos();
    return POINT{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
}

// What a message taken while waiting decides; nothing while the wait goes on.
std::optional<TcxDragDetect> DragDetectOutcome(const MSG& msg, POINT start)
{
    if (IsEscape(msg)) return ddCancel;
    if (IsButtonUp(msg.message)) return ddNone;
    if (msg.message != WM_MOUSEMOVE) return std::nullopt;
    POINT p{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    // The move's coordinates belong to the window that got it, which need not be the one being
    // watched, so they are brought to the screen, where start lies.
    ClientToScreen(msg.hwnd, &p);
    if (IsPointInDragDetectArea(start, p.x, p.y)) return std::nullopt;
    return ddDrag;
}

// Every message, the deciding one too, is dispatched as usual.
TcxDragDetect WaitForDragOut(HWND wnd, POINT start)
{
    // Runs a message loop under capture until the press is decided. Another window taking the
    // capture ends the wait too.
    SetCapture(wnd);
    quelvo::sys::ScopeGuard release([wnd] {
        if (GetCapture() == wnd) ReleaseCapture();
    });
    std::optional<TcxDragDetect> result;
    while (!result && GetCapture() == wnd) {
        MSG msg{};
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT was taken from the queue here; it is posted again so that the program's main
            // loop ends as well.
            if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Decided before the dispatch, whose handlers may destroy the window that the coordinates
        // refer to.
        result = DragDetectOutcome(msg, start);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // No decision means that the wait was broken off: capture lost, WM_QUIT or a failing
    // GetMessage.
    return result.value_or(ddCancel);
}

}  // namespace

TcxDragDetect DragDetect(HWND wnd) { return WaitForDragOut(wnd, GetMouseCursorPos()); }

TcxDragDetect DragDetect(HWND wnd, POINT start)
{
    // A handler of the press may have pumped messages already: the pointer
    // can be out of the area with no more motion to come.
    const POINT last = LastMessagePos();
    // A button must still be down; without one the press is over, and an old pointer position says
    // nothing.
    if (AnyButtonDown() && !IsPointInDragDetectArea(start, last.x, last.y)) return ddDrag;
    return WaitForDragOut(wnd, start);
}

// ---- mouse tracking ------------------------------------------------------------------------

namespace {

// A pointer at rest cannot leave: once a timer has found it at one point
// for kRestingChecks checks in a row it looks only every kRestingInterval
// ms, and any mouse input of the thread (seen by a hook while a timer
// runs) brings every timer back to kTrackingInterval. A resting pointer
// over a tracked control thus wakes the program twice a second, not
// a hundred; a moving one is followed as closely as ever. Leaving the
// program's windows from rest is also told at once by the host library's
// own enter and leave notices, which need no timer.
constexpr unsigned kTrackingInterval = 10;
constexpr unsigned kRestingInterval = 500;
constexpr int kRestingChecks = 10;

void WakeTrackingTimers();

// Watches the pointer for one caller and tells it once when the pointer has left. The timer is
// reached through TrackingTimers and freed by EndMouseTracking.
class TMouseTrackingTimer : public TTimer {
public:
    // Takes the bounds in screen coordinates, as BeginMouseTracking has converted them. The
    // notification clears the control pointer should the control go before the tracking ends.
    void Setup(TWinControl* control, const RECT& bounds, IcxMouseTrackingCaller* caller)
    {
        control_ = control;
        bounds_ = bounds;
        caller_ = caller;
        if (control_) control_->FreeNotification(this);
        SetInterval(kTrackingInterval);
    }
    void Wake()
    {
        restingChecks_ = 0;
        // Called for each mouse event of the thread, so the interval is set only if it really
        // differs.
        if (Interval() != kTrackingInterval) SetInterval(kTrackingInterval);
    }
    IcxMouseTrackingCaller* Caller() const { return caller_; }
    void Notification(TComponent* component, TOperation operation) override
    {
        TTimer::Notification(component, operation);
        if (operation == opRemove && component == control_) control_ = nullptr;
    }

protected:
    void Destroy() override
    {
        // The control would otherwise go on notifying a timer that no longer exists.
        if (control_) control_->RemoveFreeNotification(this);
        TTimer::Destroy();
    }
    void Timer() override;

private:
    bool StillInside(POINT cursor);
    void NoteRest(POINT cursor);
    TWinControl* control_ = nullptr;
    RECT bounds_{};
    IcxMouseTrackingCaller* caller_ = nullptr;
    POINT lastCursor_{-1, -1};
    int restingChecks_ = 0;
};

// Never destroyed: a control freed at exit still ends its tracking here.
std::vector<TMouseTrackingTimer*>& TrackingTimers()
{
    static auto* list = new std::vector<TMouseTrackingTimer*>;
    return *list;
}

// A caller has at most one timer, so the caller's address serves as the key.
TMouseTrackingTimer* FindTrackingTimer(IcxMouseTrackingCaller* caller)
{
    for (TMouseTrackingTimer* t : TrackingTimers())
        if (t->Caller() == caller) return t;
    return nullptr;
}

// A caller with its own test is asked with client coordinates, and without a window to convert
// them the pointer counts as gone. Others get the fixed rectangle, whose right and bottom edges
// lie outside: with right at 20, x = 20 has left.
bool TMouseTrackingTimer::StillInside(POINT cursor)
{
    if (auto* caller2 = dynamic_cast<IcxMouseTrackingCaller2*>(caller_)) {
        if (!control_ || !control_->HandleAllocated()) return false;
        return caller2->PtInCaller(control_->ScreenToClient(cursor));
    }
    return PtInRect(&bounds_, cursor) != FALSE;
}

HHOOK& TrackingHook()
{
    static HHOOK hook = nullptr;
    return hook;
}

LRESULT TrackingMouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    // A negative code must be passed on without being looked at; the next hook is called either
    // way.
    if (code >= 0) WakeTrackingTimers();
    return CallNextHookEx(TrackingHook(), code, wParam, lParam);
}

void WakeTrackingTimers()
{
    for (TMouseTrackingTimer* t : TrackingTimers()) t->Wake();
}

// The hook lives while any timer does.
void UpdateTrackingHook()
{
    HHOOK& hook = TrackingHook();
    if (!TrackingTimers().empty() && !hook) {
        // Limited to the current thread, whose mouse input is what the resting timers wait for.
        hook = SetWindowsHookExA(WH_MOUSE, &TrackingMouseHook, nullptr, GetCurrentThreadId());
    } else if (TrackingTimers().empty() && hook) {
        UnhookWindowsHookEx(hook);
        hook = nullptr;
    }
}

void TMouseTrackingTimer::NoteRest(POINT cursor)
{
    // The start value of lastCursor_ makes the first check count as movement in nearly every case,
    // so counting starts from a real position.
    if (cursor.x != lastCursor_.x || cursor.y != lastCursor_.y) {
        lastCursor_ = cursor;
        Wake();
        return;
    }
    // The first check notes the position and the next ten find it unchanged: after some 110 ms the
    // slow interval begins. Testing for equality sets it once and not at every later check.
    if (++restingChecks_ == kRestingChecks) SetInterval(kRestingInterval);
}

void TMouseTrackingTimer::Timer()
{
    const POINT cursor = GetMouseCursorPos();
    if (StillInside(cursor)) return NoteRest(cursor);
    // The caller may end the tracking (and free this timer) itself, also
    // while the control handles its leave message.
    IcxMouseTrackingCaller* caller = caller_;
    // The tracked rectangle can be smaller than the control. The control hears of a leave only
    // when the pointer is outside its client area as well.
    if (control_ && control_->HandleAllocated()) {
        const RECT client = control_->ClientRect();
        const POINT local = control_->ScreenToClient(cursor);
        if (!PtInRect(&client, local))
            SendMessageA(control_->Handle(), CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(control_));
    }
    // Asks the list by the saved caller and uses no member, since this timer may be freed by now.
    if (FindTrackingTimer(caller) != this) return;
    caller->MouseLeave();
    // Harmless if MouseLeave has ended the tracking itself: no timer is found then and nothing
    // happens.
    EndMouseTracking(caller);
}

}  // namespace

// Starts watching on behalf of the caller. While a caller is being tracked, further calls change
// nothing, not even the bounds.
void BeginMouseTracking(TWinControl* control, const RECT& bounds, IcxMouseTrackingCaller* caller)
{
    if (!caller || IsMouseTracking(caller)) return;
    RECT screen = bounds;
    // With a control the bounds are client coordinates, without one they are already screen
    // coordinates. They are converted once, so a control that moves later leaves its rectangle
    // behind.
    if (control) {
        const POINT topLeft = control->ClientToScreen(POINT{bounds.left, bounds.top});
        const POINT bottomRight = control->ClientToScreen(POINT{bounds.right, bounds.bottom});
        screen = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    auto* timer = CreateObject<TMouseTrackingTimer>(nullptr);
    timer->Setup(control, screen, caller);
    TrackingTimers().push_back(timer);
    UpdateTrackingHook();
}

void EndMouseTracking(IcxMouseTrackingCaller* caller)
{
    TMouseTrackingTimer* timer = FindTrackingTimer(caller);
    if (!timer) return;
    auto& list = TrackingTimers();
    // Out of the list before it is freed, so that neither the hook nor a search meets a dying
    // timer. The hook is then dropped if this was the last one.
    list.erase(std::remove(list.begin(), list.end(), timer), list.end());
    timer->Free();
    UpdateTrackingHook();
}

bool IsMouseTracking(IcxMouseTrackingCaller* caller) { return FindTrackingTimer(caller) != nullptr; }

// ---- popup menus ------------------------------------------------------------------------------

bool IsPopupMenuShortCut(TComponent* popupMenu, TMessage& message)
{
    // A menu with the library's interface decides for itself. A host menu is asked only if it has
    // items.
    if (auto* menu = Supports<IcxPopupMenu>(popupMenu)) return menu->IsShortCut(message);
    auto* menu = As<TPopupMenu>(popupMenu);
    return menu && menu->Items()->Count() > 0 && menu->IsShortCut(message);
}

// Answers whether a menu was shown; WMContextMenu passes the question on to the parent if not. A
// host menu with AutoPopup off counts as not shown.
bool ShowPopupMenu(TComponent* caller, TComponent* popupMenu, int x, int y)
{
    if (auto* menu = Supports<IcxPopupMenu>(popupMenu)) {
        menu->Popup(x, y);
        return true;
    }
    auto* menu = As<TPopupMenu>(popupMenu);
    if (!menu || !menu->AutoPopup()) return false;
    // Lets the menu's handlers find out which component it was opened for.
    menu->SetPopupComponent(caller);
    menu->Popup(x, y);
    return true;
}

bool ShowPopupMenuFromCursorPos(TComponent* caller, TComponent* popupMenu)
{
    const POINT p = GetMouseCursorPos();
    return ShowPopupMenu(caller, popupMenu, p.x, p.y);
}

namespace {

// Menu items carry images through the menu's image list only.
bool MeasuresItself(TPopupMenu* menu) { return menu->OwnerDraw() || menu->Images(); }

}  // namespace

// Estimates the height before the menu is open. Plain items take the text height plus 4, and 4
// more are added at the end: three visible items with text 13 high give 3 * 17 + 4 = 55. Items
// that draw themselves are measured one by one.
int GetPopupMenuHeight(TPopupMenu* popupMenu)
{
    if (!popupMenu) return 0;
    TScreenCanvas canvas;
    if (hostlib::Screen) canvas.Font()->Assign(hostlib::Screen->MenuFont());
    const int textHeight = canvas.TextHeight("Qg") + 4;
    int height = 0;
    TMenuItem* items = popupMenu->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        if (!item->Visible()) continue;
        if (!MeasuresItself(popupMenu)) {
            height += textHeight;
            continue;
        }
        int w = 0;
        int h = 0;
        item->MeasureItem(&canvas, w, h);
        height += h;
    }
    return height + 4;
}

// ---- desktop ------------------------------------------------------------------------------------

namespace {

// Function pointers stay null when the lookup fails; GetDesktopWorkArea tests both and falls back
// to the main monitor's work area.
struct MonitorFunctions {
    HMODULE user32 = nullptr;
    HMONITOR (*fromPoint)(POINT, DWORD) = nullptr;
    BOOL (*info)(HMONITOR, MONITORINFO*) = nullptr;
};

MonitorFunctions& Monitors()
{
    static MonitorFunctions functions;
    return functions;
}

void LoadMonitorFunctions()
{
    MonitorFunctions& m = Monitors();
    // Loaded once; a further call would otherwise raise the library's load count without a
    // matching free.
    if (m.user32) return;
    m.user32 = LoadLibraryA("USER32");
    if (!m.user32) return;
    m.fromPoint = reinterpret_cast<HMONITOR (*)(POINT, DWORD)>(GetProcAddress(m.user32, "MonitorFromPoint"));
    m.info = reinterpret_cast<BOOL (*)(HMONITOR, MONITORINFO*)>(GetProcAddress(m.user32, "GetMonitorInfoA"));
}

void FreeMonitorFunctions()
{
    MonitorFunctions& m = Monitors();
    if (m.user32) FreeLibrary(m.user32);
    // The pointers are void once the library is released; clearing them brings the fallback back
    // and lets a later load start over.
    m = MonitorFunctions{};
}

}  // namespace

RECT GetDesktopWorkArea(const POINT& p)
{
    const MonitorFunctions& m = Monitors();
    if (m.fromPoint && m.info) {
        MONITORINFO info;
        // The nearest monitor is taken, so a point beyond the screens still gets a work area.
        if (m.info(m.fromPoint(p, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
    }
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Left and top are put right last, so a box too large for the work area keeps its top left corner
// in view. With a work area 1000 wide, 900 to 1100 becomes 800 to 1000, while 0 to 1200 moves to
// -200 and back to 0.
void MakeVisibleOnDesktop(RECT& bounds, const POINT& p)
{
    const RECT work = GetDesktopWorkArea(p);
    if (bounds.right > work.right) OffsetRect(&bounds, work.right - bounds.right, 0);
    if (bounds.bottom > work.bottom) OffsetRect(&bounds, 0, work.bottom - bounds.bottom);
    if (bounds.left < work.left) OffsetRect(&bounds, work.left - bounds.left, 0);
    if (bounds.top < work.top) OffsetRect(&bounds, 0, work.top - bounds.top);
}

// ---- small utilities --------------------------------------------------------------------------

void MapWindowPoint(HWND from, HWND to, POINT& p) { MapWindowPoints(from, to, &p, 1); }

// A RECT is laid out as two points, top left and bottom right, so both corners are mapped in one
// call.
void MapWindowRect(HWND from, HWND to, RECT& r) { MapWindowPoints(from, to, reinterpret_cast<POINT*>(&r), 2); }

POINT GetMouseCursorPos()
{
    POINT p{};
    GetCursorPos(&p);
    return p;
}

int GetDblClickInterval() { return static_cast<int>(GetDoubleClickTime()); }

// The high bit marks a key that is down, which makes the signed result negative. This is the state
// at the moment of the call, not that of the message being handled.
bool IsCtrlPressed() { return GetAsyncKeyState(VK_CONTROL) < 0; }

// Puts the buttons and modifier keys together the way the WParam of a mouse message carries them.
WPARAM GetMouseKeys()
{
    WPARAM keys = 0;
    if (GetAsyncKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
    if (GetAsyncKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
    if (GetAsyncKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
    if (GetAsyncKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
    if (GetAsyncKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
    return keys;
}

bool IsPointInDragDetectArea(const POINT& mouseDownPos, int x, int y)
{
    const int threshold = hostlib::Mouse ? hostlib::Mouse->DragThreshold() : GetSystemMetrics(SM_CXDRAG);
    // Strictly less than the threshold: with 5 and a press at x = 100, 104 is still inside and 105
    // is out. Leaving along one axis is enough.
    return std::abs(x - mouseDownPos.x) < threshold && std::abs(y - mouseDownPos.y) < threshold;
}

// No form designer runs in this program.
void SetDesignerModified(TComponent*) {}

WORD TranslateKey(WORD key) { return key; }

// ---- hourglass ------------------------------------------------------------------------------------

namespace {

// Shared by all callers, so nested waits show a single hourglass.
struct Hourglass {
    int count = 0;
    TCursor saved = crDefault;
};

Hourglass& HourglassState()
{
    static Hourglass state;
    return state;
}

}  // namespace

void ShowHourglassCursor()
{
    Hourglass& h = HourglassState();
    // Only the step from 0 to 1 saves the cursor; a nested call would save the hourglass itself,
    // and it would then stay for good.
    if (h.count++ == 0 && hostlib::Screen) {
        h.saved = hostlib::Screen->Cursor();
        hostlib::Screen->SetCursor(crHourGlass);
    }
}

void HideHourglassCursor()
{
    Hourglass& h = HourglassState();
    // A Hide without a Show is ignored, which keeps the count from going negative and the next
    // Show from missing its step from 0.
    if (h.count == 0) return;
    if (--h.count == 0 && hostlib::Screen) hostlib::Screen->SetCursor(h.saved);
}

// ---- cursors -----------------------------------------------------------------------------------

namespace {

// Gives the library's cursor numbers their images, so that Screen can look them up. Without a
// Screen there is nowhere to put them.
void RegisterCursors()
{
    if (!hostlib::Screen) return;
    const std::pair<TCursor, const char*> cursors[] = {
        {cxcrDragCopy, "CX_DRAGCOPYCURSOR"},     {cxcrFullScroll, "CX_FULLSCROLLCURSOR"},
        {cxcrHorScroll, "CX_HORSCROLLCURSOR"},   {cxcrVerScroll, "CX_VERSCROLLCURSOR"},
        {cxcrUpScroll, "CX_UPSCROLLCURSOR"},     {cxcrRightScroll, "CX_RIGHTSCROLLCURSOR"},
        {cxcrDownScroll, "CX_DOWNSCROLLCURSOR"}, {cxcrLeftScroll, "CX_LEFTSCROLLCURSOR"},
        {cxcrRemove, "CX_REMOVECURSOR"},         {cxcrVertSize, "CX_VERTSIZECURSOR"},
        {cxcrHorzSize, "CX_HORZSIZECURSOR"},     {cxcrMultiDrag, "CX_MULTIDRAGCURSOR"},
        {cxcrNoDrop, "CX_NODROPCURSOR"},         {cxcrDrag, "CX_DRAGCURSOR"},
    };
    // The cursors are loaded by resource name, so the resources have to be registered first.
    quelvo_resources::Register_foundation();
    for (const auto& [id, name] : cursors) hostlib::Screen->SetCursors(id, hostlib::LoadCursorFromResourceName(name));
}

}  // namespace

// ---- unit start-up and shut-down ---------------------------------------------------------------

// The library's own messages (CM_CLOSEPOPUPWINDOW up to CM_NCSIZECHANGED) name
// its objects; they never come from, nor go to, another program.
constexpr UINT kFirstLibraryMessage = 0x8065;

// Must run before the library's messages, cursors or monitor lookup are used.
void cxControlsInitialize()
{
    quelvo::win::KeepMessagesInProcess(kFirstLibraryMessage, CM_NCSIZECHANGED);
    RegisterCursors();
    LoadMonitorFunctions();
}

void cxControlsFinalize()
{
    auto& timers = TrackingTimers();
    // Left-over tracking is a caller's fault; ending the program over it
    // would be worse.
    if (!timers.empty()) std::cerr << "MouseTrackingTimerList.Count <> 0\n";
    while (!timers.empty()) {
        TMouseTrackingTimer* t = timers.back();
        // Taken out before being freed, so the list holds no freed timer while its Destroy runs.
        timers.pop_back();
        t->Free();
    }
    FreeMonitorFunctions();
    // The controller's destructor takes its hidden window along.
    SettingsControllerInstance().reset();
}

// ---- TcxSizeGrip ---------------------------------------------------------------------------------

TClass TcxSizeGrip::StaticClass() { return DefineClass<TcxSizeGrip, TCustomControl>("TcxSizeGrip"); }

void TcxSizeGrip::Construct(TComponent* owner)
{
    TCustomControl::Construct(owner);
    SetColor(clBtnFace);
    controlStyle_.Include(csNoDesignVisible);
}

// Fills the corner between the two bars with the plain face colour.
void TcxSizeGrip::Paint()
{
    TCustomControl::Canvas()->Brush()->SetColor(Color());
    TCustomControl::Canvas()->FillRect(ClientRect());
}

// ---- TcxPopupWindow ------------------------------------------------------------------------------

TClass TcxPopupWindow::StaticClass() { return DefineClass<TcxPopupWindow, TForm>("TcxPopupWindow"); }

// The owner passed in is ignored, so the creator has to free the window. It has no border of its
// own from Windows; DrawFrame draws one inside.
void TcxPopupWindow::Construct(TComponent*)
{
    TForm::Construct(nullptr);
    TForm::SetBorderStyle(bsNone);
    SetDefaultMonitor(dmDesktop);
    SetFormStyle(fsStayOnTop);
    cxCanvas_.reset(CreateObject<TcxCanvas>(TForm::Canvas()));
}

void TcxPopupWindow::Destroy()
{
    // The canvas wraps the form's and goes before it.
    cxCanvas_.reset();
    TForm::Destroy();
}

// Moves the children back by what the last fitting moved them: a border
// set before the first popup, or a second popup, must not move them twice.
void TcxPopupWindow::RestoreControlsBounds()
{
    // The offset is reset before the children move, so a resize handler that leads back here finds
    // nothing left to undo.
    const int dx = appliedOffset_.x;
    const int dy = appliedOffset_.y;
    appliedOffset_ = POINT{0, 0};
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left() - dx, c->Top() - dy, c->Width(), c->Height());
    }
}

void TcxPopupWindow::SetBorderStyle(TcxPopupBorderStyle value)
{
    if (borderStyle_ == value) return;
    // The children go back while the old offset still holds; CalculateSize moves them by the new
    // border.
    RestoreControlsBounds();
    borderStyle_ = value;
}

void TcxPopupWindow::SetBorderSpace(int value)
{
    if (borderSpace_ == value) return;
    RestoreControlsBounds();
    borderSpace_ = value;
}

// Has to match what DrawFrame draws, or the frame would cover the children or leave a gap.
int TcxPopupWindow::GetFrameWidth(TcxBorder)
{
    switch (borderStyle_) {
    case pbsUltraFlat:
    case pbsFlat: return 1;
    case pbs3D: return 2;
    default: return 0;
    }
}

void TcxPopupWindow::InitPopup()
{
    // The popup looks like the control it belongs to; this runs at each Popup, so a font changed
    // in between is picked up.
    if (anchorParent_) Font()->Assign(anchorParent_->Font());
}

// Moves the children inside the border and fits the window around them. With borders of 3, a child
// of 100 x 50 at 0, 0 moves to 3, 3 and the window becomes 106 x 56.
void TcxPopupWindow::CalculateSize()
{
    if (!autoFit_) return;
    RestoreControlsBounds();
    const int left = GetBorderWidth(bLeft);
    const int top = GetBorderWidth(bTop);
    appliedOffset_ = POINT{left, top};
    int right = 0;
    int bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Measured before the child is moved; the border is added once at the end.
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
        c->SetBounds(c->Left() + left, c->Top() + top, c->Width(), c->Height());
    }
    // A window without children keeps its size.
    if (right > 0 || ControlCount() > 0) SetWidth(left + right + GetBorderWidth(bRight));
    if (bottom > 0 || ControlCount() > 0) SetHeight(top + bottom + GetBorderWidth(bBottom));
}

namespace {

// Where the popup goes for one placement (step 3); also the point whose
// monitor counts.
struct Placement {
    int x = 0;
    int y = 0;
    POINT anchor{};
};

void Place(Placement& p, TcxPopupDirection direction, TcxPopupAlignHorz h, TcxPopupAlignVert v, const RECT& owner,
           SIZE size)
{
    // Vertical puts the popup above or below the owner, with left or right edges in line;
    // horizontal puts it beside the owner. With an owner from 100, 50 to 200, 70, vertical, left
    // and bottom give 100, 70. Centred axes are left as CalculatePosition set them.
    const bool vertical = direction == pdVertical;
    if (h == pahLeft) {
        p.x = vertical ? owner.left : owner.left - size.cx;
        p.anchor.x = owner.left;
    } else if (h == pahRight) {
        p.x = vertical ? owner.right - size.cx : owner.right;
        p.anchor.x = owner.right;
    }
    if (v == pavTop) {
        p.y = vertical ? owner.top - size.cy : owner.top;
        p.anchor.y = owner.top;
    } else if (v == pavBottom) {
        p.y = vertical ? owner.bottom : owner.bottom - size.cy;
        p.anchor.y = owner.bottom;
    }
}

// Flips a placement to the other side when it sticks out and the other
// side has strictly more room.
template <class Align>
Align Flip(Align value, Align before, Align after, int pos, int size, int lowEdge, int highEdge, int ownerLow,
           int ownerHigh)
{
    // With a work area from 0 to 600, an owner from 500 to 520 and a size of 100, the popup would
    // end at 620. There are 80 pixels after the owner and 500 before it, so it goes before. Equal
    // room counts for the side after.
    const bool moreRoomBefore = highEdge - ownerHigh < ownerLow - lowEdge;
    if (value == after && highEdge < pos + size && moreRoomBefore) return before;
    if (value == before && pos < lowEdge && !moreRoomBefore) return after;
    return value;
}

int Clamp(int pos, int size, int low, int high)
{
    if (pos + size > high) pos = high - size;
    // Tested last, so a popup larger than the work area shows its beginning.
    if (pos < low) pos = low;
    return pos;
}

}  // namespace

// Places the popup once to learn which monitor counts, flips it along the placement direction if
// that helps, places it again and then keeps it within the work area.
POINT TcxPopupWindow::CalculatePosition()
{
    RECT owner = anchorBounds_;
    if (anchorParent_) {
        const POINT tl = anchorParent_->ClientToScreen(POINT{owner.left, owner.top});
        const POINT br = anchorParent_->ClientToScreen(POINT{owner.right, owner.bottom});
        owner = RECT{tl.x, tl.y, br.x, br.y};
    }
    const SIZE size{Width(), Height()};
    TcxPopupAlignHorz h = horzPlacement_;
    TcxPopupAlignVert v = vertPlacement_;
    Placement p;
    // Place has no branch for centring, so position and anchor are set here beforehand and survive
    // both calls.
    if (h == pahCenter) p.x = p.anchor.x = (owner.left + owner.right - size.cx) / 2;
    if (v == pavCenter) p.y = p.anchor.y = (owner.top + owner.bottom - size.cy) / 2;
    Place(p, placementDirection_, h, v, owner, size);
    const RECT work = GetDesktopWorkArea(p.anchor);
    if (placementDirection_ == pdVertical)
        v = Flip(v, pavTop, pavBottom, p.y, size.cy, work.top, work.bottom, owner.top, owner.bottom);
    else
        h = Flip(h, pahLeft, pahRight, p.x, size.cx, work.left, work.right, owner.left, owner.right);
    Place(p, placementDirection_, h, v, owner, size);
    // The placement axis is clamped only when centred: pushing a popup back along it would cover
    // the owner. Across it, sliding along the owner's edge does no harm.
    if (placementDirection_ == pdVertical || h == pahCenter) p.x = Clamp(p.x, size.cx, work.left, work.right);
    if (placementDirection_ == pdHorizontal || v == pavCenter) p.y = Clamp(p.y, size.cy, work.top, work.bottom);
    return POINT{p.x, p.y};
}

// The order matters: the font can change the children's sizes, these give the window's size, and
// the position depends on that.
void TcxPopupWindow::Popup()
{
    InitPopup();
    CalculateSize();
    SetLeft(CalculatePosition().x);
    SetTop(CalculatePosition().y);
    Show();
}

void TcxPopupWindow::DrawFrame()
{
    const RECT r{0, 0, Width(), Height()};
    switch (borderStyle_) {
    case pbsUltraFlat: cxCanvas_->FrameRect(r, outlineColor_); break;
    case pbsFlat: cxCanvas_->DrawEdge(r, false, false); break;
    case pbs3D:
        // Two edges, one pixel apart, make up the frame width of 2 that GetFrameWidth answers.
        cxCanvas_->DrawEdge(r, false, true);
        cxCanvas_->DrawEdge(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, false, false);
        break;
    default: break;
    }
}

void TcxPopupWindow::Paint()
{
    TForm::Paint();
    DrawFrame();
}

void TcxPopupWindow::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_ACTIVATE: return WMActivate(m);
    case WM_ACTIVATEAPP: return WMActivateApp(m);
    default: return TForm::Dispatch(m);
    }
}

void TcxPopupWindow::WMActivate(TMessage& m)
{
    auto alive = AliveToken();
    TForm::Dispatch(m);
    // Only becoming active matters here; LParam then names the window that was active before.
    if (!*alive || LOWORD(m.WParam) == WA_INACTIVE) return;
    // The owner's caption stays active while its drop-down is.
    previousActive_ = reinterpret_cast<HWND>(m.LParam);
    // WM_NCACTIVATE redraws the caption as active without giving that window the activation.
    if (previousActive_) SendMessageA(previousActive_, WM_NCACTIVATE, TRUE, 0);
}

void TcxPopupWindow::WMActivateApp(TMessage& m)
{
    TForm::Dispatch(m);
    // Nonzero means that the application is becoming active, which needs no closing.
    if (m.WParam) return;
    // The caption held active by WMActivate must not stay so when another program takes over. The
    // window may have gone in the meantime, hence the test.
    if (previousActive_ && IsWindow(previousActive_)) SendMessageA(previousActive_, WM_NCACTIVATE, FALSE, 0);
    CloseUp();
}

// A popup closes as soon as another window is activated.
void TcxPopupWindow::Deactivate()
{
    TForm::Deactivate();
    CloseUp();
}

// ---- TcxCustomizeListBox ------------------------------------------------------------------------

TClass TcxCustomizeListBox::StaticClass() { return DefineClass<TcxCustomizeListBox, TListBox>("TcxCustomizeListBox"); }

TObject* TcxCustomizeListBox::ItemObject() const
{
    const int index = ItemIndex();
    // Without a selection the index is negative and there is no object.
    return index < 0 ? nullptr : ItemObject(index);
}

void TcxCustomizeListBox::SetItemObject(TObject* value)
{
    if (ItemObject() == value) return;
    SetItemIndex(Items()->IndexOfObject(value));
    // Setting the index from code does not count as a click, so handlers are told here as if the
    // user had chosen. The same object again tells nothing.
    Click();
}

TObject* TcxCustomizeListBox::DragAndDropItemObject() const
{
    // A negative index means that no item is being pressed or dragged.
    return dragAndDropItemIndex_ < 0 ? nullptr : ItemObject(dragAndDropItemIndex_);
}

void TcxCustomizeListBox::CreateParams(TCreateParams& params)
{
    TListBox::CreateParams(params);
    // A change of width repaints whole items and not just the strip that became visible.
    params.WindowClass.style |= CS_HREDRAW;
}

void TcxCustomizeListBox::Dispatch(TMessage& m)
{
    if (m.Msg == WM_MOUSEMOVE && dragAndDropItemIndex_ >= 0) {
        // The list's own selection tracking would follow the mouse.
        MouseMove(KeysToShiftState(m.WParam), MessageX(m.LParam), MessageY(m.LParam));
        return;
    }
    // Whatever took the mouse away also ends the press on the item.
    if (m.Msg == WM_CANCELMODE) dragAndDropItemIndex_ = -1;
    TListBox::Dispatch(m);
}

void TcxCustomizeListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TListBox::MouseDown(button, shift, x, y);
    if (!*alive || button != mbLeft) return;
    // A drag needs a press on a real item that carries an object; the space below the last item
    // starts none.
    if (ItemAtPos(POINT{x, y}, true) >= 0 && ItemObject()) {
        dragAndDropItemIndex_ = ItemIndex();
        mouseDownPos_ = POINT{x, y};
    }
}

void TcxCustomizeListBox::MouseMove(TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TListBox::MouseMove(shift, x, y);
    if (!*alive || dragAndDropItemIndex_ < 0) return;
    // The drag begins when the pointer leaves the detection area or the pressed item. Near an
    // item's edge, a single pixel can thus be enough.
    if (IsPointInDragDetectArea(mouseDownPos_, x, y) && ItemAtPos(POINT{x, y}, true) == dragAndDropItemIndex_) return;
    // The selection may have moved since the press; the drag concerns the item that was pressed.
    SetItemIndex(dragAndDropItemIndex_);
    BeginDragAndDrop();
    // Cleared after the drag has begun, so that DragAndDropItemObject still answers within
    // BeginDragAndDrop.
    if (*alive) dragAndDropItemIndex_ = -1;
}

void TcxCustomizeListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // Cleared before the inherited handlers, which thus see no item waiting to be dragged.
    dragAndDropItemIndex_ = -1;
    TListBox::MouseUp(button, shift, x, y);
}

void TcxCustomizeListBox::BeginDragAndDrop()
{
    // With single selection the pressed item is already the only one. With multiple selection the
    // others are dropped, so that one item is dragged.
    if (!MultiSelect()) return;
    Items()->BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { Items()->EndUpdate(); });
    // Read before ClearSelection, which may change the current item. The update lock turns both
    // steps into one repaint.
    const int current = ItemIndex();
    ClearSelection();
    if (current >= 0) SetSelected(current, true);
}
