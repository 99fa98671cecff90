/*
 * Runs the windows of a program: the application object, the screen, forms, the hint window and
 * the message loop that ties them together. InitVisualLibrary creates the global Mouse, Screen and
 * Application in that order, and forms add themselves to Screen as they are constructed.
 * TApplication takes messages from the queue, offers keys to the controls first and dispatches the
 * rest to the windows, where forms handle theirs in Dispatch; with the queue empty, its idle step
 * tracks the control under the mouse and its hint. Handlers may free the form that called them, so
 * form methods test an AliveToken after calling out.
 */
#include "platform/hostlib/visual/forms.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/controls/winctl.h"
#include "platform/hostlib/visual/dragdrop.h"
#include "platform/hostlib/visual/timer.h"
#include "platform/hostlib/visual/imagelist.h"
#include "platform/hostlib/visual/menus.h"
#include "platform/hostlib/visual/property_set.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/display.h"
#include "platform/windows/winuser.h"

#include <unistd.h>

namespace hostlib {

namespace {
constexpr const char* kSystemMenuProp = "hostlib.sysmenu";
}

TApplication* Application = nullptr;
TScreen* Screen = nullptr;
TMouse* Mouse = nullptr;

void RegisterVisualClasses()
{
    RegisterClasses({TForm::StaticClass(), TTimer::StaticClass(), TPopupMenu::StaticClass(), TMenuItem::StaticClass(),
                     TImageList::StaticClass(), TFont::StaticClass(), TBrush::StaticClass(), TPen::StaticClass(),
                     TSizeConstraints::StaticClass()});
}

// Each object is made only if it is missing, so a second call keeps the existing ones. Screen
// comes before Application because forms and hint windows look it up while they are constructed.
void InitVisualLibrary()
{
    RegisterVisualClasses();
    if (!Mouse) Mouse = CreateObject<TMouse>();
    if (!Screen) Screen = CreateObject<TScreen>(nullptr);
    if (!Application) Application = CreateObject<TApplication>(nullptr);
    // What a destruction raises is shown as the message loop shows its own.
    SetApplicationHandleException([](TObject* sender) {
        if (!Application) return false;
        Application->HandleException(sender);
        return true;
    });
}

// Application goes first because freeing it destroys the forms it owns, and each form takes itself
// off Screen in its Destroy. The exception hook stays until then, so that what those destructions
// raise can still be shown.
void DoneVisualLibrary()
{
    if (Application) {
        Application->Free();
        Application = nullptr;
    }
    SetApplicationHandleException(nullptr);
    if (Screen) {
        Screen->Free();
        Screen = nullptr;
    }
    if (Mouse) {
        Mouse->Free();
        Mouse = nullptr;
    }
}

// Searches depth first and without regard to case: a child is compared before its own children,
// and the first match wins when names repeat. The parent's own name is not tested. Returns nullptr
// for a null parent or no match.
TControl* FindControlByName(TWinControl* parent, const std::string& name)
{
    if (!parent) return nullptr;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (strcasecmp(c->Name().c_str(), name.c_str()) == 0) return c;
        if (auto* w = As<TWinControl>(c))
            if (TControl* found = FindControlByName(w, name)) return found;
    }
    return nullptr;
}

namespace {
TControl* NamedControl(TWinControl* form, const std::string& name)
{
    TControl* c = FindControlByName(form, name);
    if (!c) throw EComponentError("No control named " + name);
    return c;
}
}  // namespace

// Clicks the middle of the control, so that a 75 by 25 button is hit at 37, 12 in its own
// coordinates, and handles the waiting messages before returning. Throws EComponentError when no
// control has the name.
void ClickControl(TWinControl* form, const std::string& name)
{
    TControl* c = NamedControl(form, name);
    const POINT p = c->ClientToScreen(POINT{c->Width() / 2, c->Height() / 2});
    quelvo::win::Headless().Click(p);
    if (Application) Application->ProcessMessages();
}

void TypeIntoControl(TWinControl* form, const std::string& name, const std::string& text)
{
    auto* c = As<TWinControl>(NamedControl(form, name));
    if (!c) throw EComponentError(name + " cannot take typing");
    c->SetFocus();
    // Messages from the focus change are handled before the keys are sent, so that handlers which
    // react to the focus have run by then.
    if (Application) Application->ProcessMessages();
    quelvo::win::Headless().TypeText(text);
    if (Application) Application->ProcessMessages();
}

const TEnumInfo& EnumTypeInfo(TScrollBarKind*)
{
    static const TEnumInfo info{"TScrollBarKind", {"sbHorizontal", "sbVertical"}, 0};
    return info;
}

const TEnumInfo& EnumTypeInfo(TFormBorderStyle*)
{
    static const TEnumInfo info{
        "TFormBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TBorderIcon*)
{
    static const TEnumInfo info{"TBorderIcon", {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TFormStyle*)
{
    static const TEnumInfo info{"TFormStyle", {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TPosition*)
{
    static const TEnumInfo info{"TPosition",
                                {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
                                 "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
                                0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TWindowState*)
{
    static const TEnumInfo info{"TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}, 0};
    return info;
}

// ---- TCustomForm ------------------------------------------------------------------

TClass TCustomForm::StaticClass()
{
    return DefineClass<TCustomForm, TWinControl>("TCustomForm", [](ClassBuilder<TCustomForm>& b) {
        b.Property("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons)
            .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize});
        b.Property("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle).Default(bsSizeable);
        b.Property("ClientWidth", [](const TCustomForm& f) { return const_cast<TCustomForm&>(f).ClientWidth(); },
                   &TCustomForm::SetClientWidth)
            .Stored(false);
        b.Property("ClientHeight", [](const TCustomForm& f) { return const_cast<TCustomForm&>(f).ClientHeight(); },
                   &TCustomForm::SetClientHeight)
            .Stored(false);
        b.Property("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle).Default(fsNormal);
        b.Property("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview).Default(false);
        b.Property("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch).Stored(false);
        b.Property("Position", &TCustomForm::Position, &TCustomForm::SetPosition).Default(poDesigned);
        b.Property("Scaled", &TCustomForm::Scaled, &TCustomForm::SetScaled).Default(true);
        b.Property("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight).Stored(false);
        b.Property("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState).Default(wsNormal);
        b.EventProperty("OnActivate", &TCustomForm::OnActivate);
        b.EventProperty("OnClose", &TCustomForm::OnClose);
        b.EventProperty("OnCloseQuery", &TCustomForm::OnCloseQuery);
        b.EventProperty("OnCreate", &TCustomForm::OnCreate);
        b.EventProperty("OnDeactivate", &TCustomForm::OnDeactivate);
        b.EventProperty("OnDestroy", &TCustomForm::OnDestroy);
        b.EventProperty("OnHide", &TCustomForm::OnHide);
        b.EventProperty("OnPaint", &TCustomForm::OnPaint);
        b.EventProperty("OnShow", &TCustomForm::OnShow);
    });
}

void TCustomForm::Construct(TComponent* owner)
{
    formState_.Include(fsCreating);
    TWinControl::Construct(owner);
    InitVisible(false);
    controlStyle_ = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    SetParentColor(false);
    SetParentFont(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    canvas_.reset(CreateObject<TControlCanvas>());
    canvas_->SetControl(this);
    if (Screen) Screen->AddForm(this);
}

void TCustomForm::PaintWindow(HDC dc)
{
    canvas_->PaintOn(dc, [this] { Paint(); });
}

void TCustomForm::AfterConstruction()
{
    TWinControl::AfterConstruction();
    formState_.Exclude(fsCreating);
    OnCreate(this);
}

void TCustomForm::BeforeDestruction()
{
    TWinControl::BeforeDestruction();
    DestroyStep(this, [&] { OnDestroy(this); });
}

void TCustomForm::DestroyWnd()
{
    // The menu made by SystemMenu hangs on the window as a property, so it has to be taken off and
    // destroyed while the handle still exists.
    if (HandleAllocated())
        if (auto menu = static_cast<HMENU>(RemovePropA(Handle(), kSystemMenuProp))) DestroyMenu(menu);
    TWinControl::DestroyWnd();
}

void TCustomForm::Destroy()
{
    // The form leaves Screen and the application before its own parts go, so that neither keeps a
    // pointer to it. The focus pointers are cleared before the base class takes over.
    if (Screen) Screen->RemoveForm(this);
    if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
    activeControl_ = nullptr;
    focusedControl_ = nullptr;
    canvas_.reset();
    TWinControl::Destroy();
}

TClass TForm::StaticClass() { return DefineClass<TForm, TCustomForm>("TForm"); }

// Works out the window style from the form's properties. On a parent the form is a plain child
// window without a frame, so border style, icons and stay-on-top are ignored; otherwise the border
// style picks the frame, and popupOwner_ becomes the owner window.
void TCustomForm::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    p.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    p.ExStyle = 0;
    if (Parent()) {
        p.Style |= WS_CHILD;
        if (!Enabled()) p.Style |= WS_DISABLED;
        return;
    }
    p.WndParent = popupOwner_;
    switch (borderStyle_) {
    case bsNone: p.Style |= WS_POPUP; break;
    case bsSingle: p.Style |= WS_CAPTION | WS_BORDER; break;
    case bsSizeable: p.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case bsDialog:
        p.Style |= WS_POPUP | WS_CAPTION;
        p.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    case bsToolWindow:
        p.Style |= WS_CAPTION | WS_BORDER;
        p.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        p.Style |= WS_CAPTION | WS_THICKFRAME;
        p.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    // Without the system menu there are no minimize or maximize boxes either, and dialogs and tool
    // windows have none in any case.
    if (borderStyle_ != bsNone && borderIcons_.Contains(biSystemMenu)) {
        p.Style |= WS_SYSMENU;
        if (borderStyle_ != bsDialog && borderStyle_ != bsToolWindow && borderStyle_ != bsSizeToolWin) {
            if (borderIcons_.Contains(biMinimize)) p.Style |= WS_MINIMIZEBOX;
            if (borderIcons_.Contains(biMaximize)) p.Style |= WS_MAXIMIZEBOX;
        }
    }
    if (!Enabled()) p.Style |= WS_DISABLED;
    if (formStyle_ == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
}

void TCustomForm::CreateWnd() { TWinControl::CreateWnd(); }

// Before a window exists, the client area is reckoned by growing an empty rectangle by the frame
// the style would get and taking that off the form's size: a frame 16 wide and 39 high leaves 304
// by 201 of a 320 by 240 form. A form smaller than its frame yields zero, not a negative size.
RECT TCustomForm::ClientRect()
{
    if (HandleAllocated()) return TWinControl::ClientRect();
    TCreateParams p;
    CreateParams(p);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, p.Style, FALSE, p.ExStyle);
    return RECT{0, 0, std::max<LONG>(0, Width() - (frame.right - frame.left)),
                std::max<LONG>(0, Height() - (frame.bottom - frame.top))};
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value)
{
    SetIfChanged(borderStyle_, value, [this] { RecreateWnd(); });
}

void TCustomForm::SetBorderIcons(TBorderIcons value)
{
    SetIfChanged(borderIcons_, value, [this] { RecreateWnd(); });
}

void TCustomForm::SetFormStyle(TFormStyle value)
{
    // MDI styles are taken as fsNormal before the comparison, so that setting one on a normal form
    // changes nothing.
    if (value == fsMDIChild || value == fsMDIForm) value = fsNormal;
    if (formStyle_ == value) return;
    formStyle_ = value;
    if (HandleAllocated())
        SetWindowPos(Handle(), value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState value)
{
    windowState_ = value;
    if (HandleAllocated() && Visible())
        ShowWindow(Handle(), value == wsMinimized ? SW_MINIMIZE : value == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

bool TCustomForm::Showing() const { return formState_.Contains(fsShowing); }

void TCustomForm::Show()
{
    const auto alive = AliveToken();
    SetVisible(true);
    if (*alive && HandleAllocated()) BringWindowToTop(Handle());
}

void TCustomForm::SetVisible(bool value) { TWinControl::SetVisible(value); }

void TCustomForm::SetParent(TWinControl* parent)
{
    if (parent == Parent()) return;
    // Filling the new parent may reach a resize handler that frees the form.
    const auto alive = AliveToken();
    TWinControl::SetParent(parent);
    if (!*alive || IsDestroying() || !Visible()) return;
    // The window is made anew, as a child or as a top-level window.
    formState_.Exclude(fsShowing);
    // With fsShowing off, UpdateShowing sees a change and goes through the whole show sequence
    // again, DoShow included.
    UpdateShowing();
}

// Places the form once, at its first show as a top-level window; a later show leaves it where it
// is. Centred in a 1024 by 768 work area, a 320 by 240 form gets left 352 and top 264.
void TCustomForm::PlaceOnShow()
{
    if (placed_) return;
    placed_ = true;
    RECT area = Screen ? Screen->WorkAreaRect() : RECT{0, 0, 1024, 768};
    RECT around = area;
    TCustomForm* other = nullptr;
    if (position_ == poOwnerFormCenter) other = As<TCustomForm>(Owner());
    // A form of no form: over the window that owns it, else the main form.
    if (position_ == poOwnerFormCenter && !other) other = As<TCustomForm>(FindControl(popupOwner_));
    if ((position_ == poMainFormCenter || (position_ == poOwnerFormCenter && !other)) && Application)
        other = Application->MainForm();
    if (other == this || (other && !other->HandleAllocated())) other = nullptr;
    switch (position_) {
    case poScreenCenter:
    case poDesktopCenter: break;
    case poMainFormCenter:
    case poOwnerFormCenter:
        if (other) around = other->BoundsRect();
        break;
    default: return;
    }
    const int x = around.left + ((around.right - around.left) - Width()) / 2;
    const int y = around.top + ((around.bottom - around.top) - Height()) / 2;
    // Centring over a smaller form at the screen's edge can give a position outside: 320 wide over
    // a form 200 wide at left 0 yields -60, which is raised to the left of the work area.
    SetBounds(std::max<int>(area.left, x), std::max<int>(area.top, y), Width(), Height());
}

// Brings the window in line with what Visible and the parent ask for, and returns at once when
// fsShowing already agrees. Showing makes the handle, places the form, runs DoShow, updates the
// children and only then shows the window, so that the show handler can still change the form
// before it appears.
void TCustomForm::UpdateShowing()
{
    const bool show = Visible() && (!Parent() || Parent()->Showing());
    if (show == formState_.Contains(fsShowing)) return;
    auto alive = AliveToken();
    if (show) {
        if (!MakeHandle()) return;
        if (!Parent()) PlaceOnShow();
        if (!activeControl_) {
            if (TWinControl* first = FindNextControl(nullptr, true, true, false)) activeControl_ = first;
        }
        DoShow();
        // The show handler may have freed the form or hidden it again. fsShowing is still clear at
        // that point, so a nested UpdateShowing finds nothing to undo, and the show is given up
        // here.
        if (!*alive || !Visible()) return;
        formState_.Include(fsShowing);
        if (!UpdateChildrenShowing()) return;
        const int cmd = Parent()                      ? SW_SHOWNOACTIVATE
                        : windowState_ == wsMaximized ? SW_SHOWMAXIMIZED
                        : windowState_ == wsMinimized ? SW_SHOWMINIMIZED
                                                      : SW_SHOW;
        ShowWindow(Handle(), cmd);
    } else {
        // Cleared first, so that an UpdateShowing called from the hide handler does not start
        // hiding again.
        formState_.Exclude(fsShowing);
        DoHide();
        if (!*alive) return;
        if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
        if (!*alive || !UpdateChildrenShowing()) return;
    }
    if (*alive) Perform(CM_SHOWINGCHANGED);
}

// A modal form is only marked with mrCancel; ShowModal's loop sees that and asks the close
// handlers through CloseModal. Other forms ask CloseQuery and then DoClose, with caHide as the
// action unless a handler changes it. For the main form, an action other than caNone ends the
// application instead of being applied.
void TCustomForm::Close()
{
    if (formState_.Contains(fsModal)) {
        modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    auto alive = AliveToken();
    DoClose(action);
    if (!*alive || action == caNone) return;
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
    }
}

bool TCustomForm::CloseQuery()
{
    bool canClose = true;
    OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(TCloseAction& action) { OnClose(this, action); }

// Posts the deletion instead of doing it, so that a form can release itself from one of its own
// handlers: CM_RELEASE comes back through the message loop and frees the form there.
// releasePosted_ keeps a second call from posting again.
void TCustomForm::Release()
{
    if (releasePosted_) return;
    releasePosted_ = true;
    PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

// Asks the close handlers whether the result given to a modal form may stand. A refusal, by
// CloseQuery or by the action caNone, sets modalResult_ back to mrNone, and the loop in ShowModal
// goes on. With caFree the form is also released, by a posted message.
void TCustomForm::CloseModal()
{
    TCloseAction action = caNone;
    auto alive = AliveToken();
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    if (!*alive) return;
    switch (action) {
    case caNone: modalResult_ = mrNone; break;
    case caFree: Release(); break;
    default: break;
    }
}

// Shows the form and handles messages until modalResult_ is set and CloseModal lets it stand.
// Meanwhile the windows of the other forms on Screen's list are disabled. Needs a hidden, enabled
// form and an Application, else it throws EInvalidOperation. Returns mrCancel if the form is freed
// while it is open.
TModalResult TCustomForm::ShowModal()
{
    if (Visible() || !Enabled() || formState_.Contains(fsModal))
        throw EInvalidOperation("Cannot make a visible window modal");
    if (!Application) throw EInvalidOperation("No application object");
    // A window holding the mouse would go on getting the input meant for the modal form, so it is
    // told to cancel and the capture is released.
    if (HWND capture = GetCapture()) {
        SendMessageA(capture, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    {
        // An owned window stays above its owner. Without an active window the main form is used; a
        // window that is not visible, or the form's own, is not taken.
        HWND owner = GetActiveWindow();
        TCustomForm* main = Application->MainForm();
        if (!owner && main && main != this && main->HandleAllocated()) owner = main->Handle();
        SetPopupOwner(owner && !(HandleAllocated() && owner == Handle()) && IsWindowVisible(owner) ? owner : nullptr);
    }
    formState_.Include(fsModal);
    std::vector<HWND> disabled;
    if (Screen) {
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* f = Screen->Forms(i);
            if (f == this || !f->HandleAllocated()) continue;
            HWND h = f->Handle();
            // Only windows found enabled go on the list, so those that a surrounding modal form
            // disabled stay disabled when this one ends.
            if (IsWindowEnabled(h)) {
                EnableWindow(h, FALSE);
                disabled.push_back(h);
            }
        }
    }
    auto alive = AliveToken();
    TModalResult result = mrCancel;
    {
        // Runs on an exception too. It also runs before Hide below: with the other forms still
        // disabled, the system could activate none of them when this one disappears. Windows
        // destroyed meanwhile are passed over.
        quelvo::sys::ScopeGuard leave([&] {
            for (HWND h : disabled)
                if (IsWindow(h)) EnableWindow(h, TRUE);
            if (*alive) formState_.Exclude(fsModal);
        });
        modalResult_ = mrNone;
        Show();
        while (*alive && modalResult_ == mrNone) {
            Application->HandleMessage();
            if (!*alive) break;
            if (Application->Terminated()) modalResult_ = mrCancel;
            else if (modalResult_ != mrNone) CloseModal();
        }
        if (*alive) result = modalResult_;
    }
    if (*alive) {
        Hide();
        SetPopupOwner(nullptr);
    }
    return result;
}

void TCustomForm::SetPopupOwner(HWND owner)
{
    popupOwner_ = owner;
    // A window made before: the desktop learns of its owner when shown.
    if (HandleAllocated() && !Parent()) SetWindowLongPtrA(Handle(), GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

// While the form is inactive the control is only remembered, and SetWindowFocus gives it the focus
// at activation. Null clears the choice; the form itself, a control of another form or one that
// cannot take the focus raises EInvalidOperation.
void TCustomForm::SetActiveControl(TWinControl* control)
{
    if (activeControl_ == control) return;
    if (control && (control == this || GetParentForm(control) != this || !control->CanFocus()))
        throw EInvalidOperation("Invalid activation of a control that cannot take the focus");
    activeControl_ = control;
    if (active_ && control) control->SetFocus();
}

void TCustomForm::FocusControl(TWinControl* control)
{
    if (!control->CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    // Set before the form is activated, so that the SetWindowFocus run by the activation goes to
    // this same control. On a hidden form this is all that happens, and the focus follows later.
    activeControl_ = control;
    if (!Visible()) return;
    if (!active_ && HandleAllocated()) SetActiveWindow(Handle());
    ::SetFocus(control->Handle());
}

namespace {

using FocusPathList = std::vector<std::pair<TWinControl*, std::shared_ptr<const bool>>>;

// The controls from from up to common (neither it nor the form), each with
// its liveness, so that an exit or enter handler may free any of them.
FocusPathList FocusPath(TWinControl* from, TWinControl* common, TWinControl* form)
{
    FocusPathList path;
    for (TWinControl* c = from; c && c != common && c != form; c = c->Parent()) path.emplace_back(c, c->AliveToken());
    return path;
}

}  // namespace

// Moves the focus record from the old control to the new one and tells those concerned: CM_EXIT
// from the old control upwards, CM_ENTER from the outside in. Both stop at the nearest common
// container, which is neither left nor entered. The form itself is recorded as no control. Returns
// false once a handler has freed the form or moved the focus on, since the rest of the sequence
// would then be out of date.
bool TCustomForm::SetFocusedControl(TWinControl* control)
{
    if (control == this) control = nullptr;
    if (Screen) {
        Screen->SetActiveForm(this);
        Screen->SetActiveControl(control);
    }
    activeControl_ = control;
    TWinControl* old = focusedControl_;
    if (old == control) return true;
    focusedControl_ = control;
    // Going from Edit1 on Panel1 to Edit2 on Panel2, the climb from Edit2 passes Panel2, which
    // does not hold Edit1, and ends at the form. Edit1 and then Panel1 get an exit, Panel2 and
    // then Edit2 an enter.
    TWinControl* common = control ? control : this;
    while (common && common != this && !common->ContainsControl(old)) common = common->Parent();
    if (!common) common = this;
    // An exit or enter handler may move the focus on, or free the form or
    // any control on either path: both paths are read before any handler runs.
    auto alive = AliveToken();
    const auto left = FocusPath(old, common, this);
    const auto entered = FocusPath(control, common, this);
    for (const auto& [c, cAlive] : left) {
        // A control freed by an earlier exit handler has no exit of its own.
        if (*cAlive) c->Perform(CM_EXIT);
        if (!*alive || focusedControl_ != control) return false;
    }
    for (auto it = entered.rbegin(); it != entered.rend(); ++it) {
        if (!*it->second) return false;
        it->first->Perform(CM_ENTER);
        if (!*alive || focusedControl_ != control) return false;
    }
    // Buttons move the default look after the focus; a control told of it
    // may free the form, or the control focused.
    BroadcastAll(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    return *alive && focusedControl_ == control;
}

// Drops the form's pointers into control or its children. The active control is forgotten in any
// case; with removing set, the focus record also passes to control's parent, or to null if that is
// the form, and Screen forgets its active control.
void TCustomForm::DefocusControl(TWinControl* control, bool removing)
{
    if (control == this) return;
    if (activeControl_ && control->ContainsControl(activeControl_)) activeControl_ = nullptr;
    if (removing && focusedControl_ && control->ContainsControl(focusedControl_)) {
        TWinControl* parent = control->Parent();
        focusedControl_ = parent == this ? nullptr : parent;
    }
    if (removing && Screen && Screen->ActiveControl() && control->ContainsControl(Screen->ActiveControl()))
        Screen->SetActiveControl(nullptr);
}

void TCustomForm::SendCancelMode(TControl* sender)
{
    if (activeControl_ && activeControl_ != sender) activeControl_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
    if (TControl* capture = GetCaptureControl(); capture && capture != sender && GetParentForm(capture) == this)
        capture->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
}

bool TCustomForm::IsShortCut(TMessage& m)
{
    bool handled = false;
    OnShortCut(m, handled);
    return handled;
}

void TCustomForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    if (root == this)
        for (int i = 0; i < ComponentCount(); ++i)
            if (!Components(i)->HasParent()) proc(Components(i));
    TWinControl::GetChildren(proc, root);
}

// The menu is made at the first request and kept as a window property, so edits last until a
// revert or until DestroyWnd. A revert destroys the old menu, so handles from earlier calls are no
// longer valid after it.
HMENU TCustomForm::SystemMenu(bool revert)
{
    // The window layer draws no system menu of its own; the form keeps one
    // that programs may edit and that WM_SYSCOMMAND items come from.
    HWND h = Handle();
    auto menu = static_cast<HMENU>(GetPropA(h, kSystemMenuProp));
    if (menu && revert) {
        DestroyMenu(menu);
        RemovePropA(h, kSystemMenuProp);
        menu = nullptr;
    }
    if (!menu) {
        menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, SC_RESTORE, "&Restore");
        AppendMenuA(menu, MF_STRING, SC_MOVE, "&Move");
        AppendMenuA(menu, MF_STRING, SC_SIZE, "&Size");
        AppendMenuA(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
        AppendMenuA(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        SetPropA(h, kSystemMenuProp, menu);
    }
    return menu;
}

bool TCustomForm::ShowSystemMenu()
{
    if (borderStyle_ == bsNone || !borderIcons_.Contains(biSystemMenu)) return false;
    RECT r{};
    GetWindowRect(Handle(), &r);
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(SystemMenu(), TPM_RETURNCMD | TPM_LEFTALIGN, r.left, r.top + GetSystemMetrics(SM_CYCAPTION), 0,
                       Handle(), nullptr));
    if (command) SendMessageA(Handle(), WM_SYSCOMMAND, command, 0);
    return true;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    auto* form = As<TCustomForm>(TWinControl::FindControl(hwnd));
    return form ? form->SystemMenu(revert != FALSE) : nullptr;
}

void TCustomForm::SetWindowFocus()
{
    if (activeControl_ && activeControl_->CanFocus() && activeControl_->HandleAllocated()) ::SetFocus(activeControl_->Handle());
    else if (HandleAllocated()) ::SetFocus(Handle());
}

// active_ is set before any handler runs, so that SetActiveControl called from one moves the focus
// directly. The activation handler may free the form, and a minimized form is not given the focus.
void TCustomForm::WMActivate(TMessage& m)
{
    const bool activating = LOWORD(m.WParam) != WA_INACTIVE;
    if (activating) {
        active_ = true;
        if (Screen) Screen->SetActiveForm(this);
        formState_.Include(fsActivated);
        auto alive = AliveToken();
        Activate();
        if (!*alive) return;
        if (!IsIconic(Handle())) SetWindowFocus();
    } else {
        active_ = false;
        Deactivate();
    }
}

// Tab moves to the next control and Shift+Tab to the previous one; with Ctrl or Alt held the key
// is not taken here. GetKeyState is negative while a key is down, so a value of 0 or more means it
// is up.
void TCustomForm::CMDialogKey(TMessage& m)
{
    if (GetKeyState(VK_MENU) >= 0 && m.WParam == static_cast<WPARAM>(VK_TAB) && GetKeyState(VK_CONTROL) >= 0) {
        SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
        m.Result = 1;
        return;
    }
    TWinControl::Dispatch(m);
}

namespace {

// Sends msg to every control of the form; false where a handler freed it.
bool BroadcastToAll(TCustomForm& form, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    const auto alive = form.AliveToken();
    form.BroadcastAll(msg, wParam, lParam);
    return *alive;
}

}  // namespace

void TCustomForm::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_ACTIVATE:
        WMActivate(m);
        return;
    case WM_SETFOCUS: {
        // A form on another form is one of that form's controls.
        if (Parent()) break;
        // The focus's handlers, and the controls told of it, may free the form.
        const auto alive = AliveToken();
        SetFocusedControl(this);
        if (*alive) DefaultHandler(m);
        return;
    }
    case WM_CLOSE:
        Close();
        return;
    case CM_RELEASE:
        // The form is gone after this, so nothing may touch its members on the way out.
        Free();
        return;
    case WM_SYSCOLORCHANGE:
        if (!BroadcastToAll(*this, CM_SYSCOLORCHANGE)) return;
        break;
    case WM_ACTIVATEAPP:
        if (Application) Application->SetActive(m.WParam != 0);
        break;
    case WM_SETTINGCHANGE:
        if (!BroadcastToAll(*this, CM_WININICHANGE, m.WParam, m.LParam)) return;
        break;
    case CM_DIALOGKEY:
        CMDialogKey(m);
        return;
    case WM_GETMINMAXINFO: {
        // The default handler fills in the usual limits first; then the constraints above zero
        // replace single values, and a zero leaves the default as it is.
        DefaultHandler(m);
        auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
        if (info && Constraints()) {
            if (Constraints()->MinWidth() > 0) info->ptMinTrackSize.x = Constraints()->MinWidth();
            if (Constraints()->MinHeight() > 0) info->ptMinTrackSize.y = Constraints()->MinHeight();
            if (Constraints()->MaxWidth() > 0) info->ptMaxTrackSize.x = Constraints()->MaxWidth();
            if (Constraints()->MaxHeight() > 0) info->ptMaxTrackSize.y = Constraints()->MaxHeight();
        }
        return;
    }
    default: break;
    }
    TWinControl::Dispatch(m);
}

// ---- THintWindow -----------------------------------------------------------------

TClass THintWindow::StaticClass() { return DefineClass<THintWindow, TCustomControl>("THintWindow"); }

void THintWindow::Construct(TComponent* owner)
{
    TCustomControl::Construct(owner);
    InitVisible(false);
    SetColor(Application ? Application->HintColor() : clInfoBk);
    if (Screen) Font()->Assign(Screen->HintFont());
    Font()->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& p)
{
    TCustomControl::CreateParams(p);
    p.Style = WS_POPUP | WS_BORDER;
    p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
    p.WndParent = nullptr;
}

// Measures the text wrapped to maxWidth on a memory device context, so no window is needed yet.
// The additions leave room around the text, which Paint draws 2 to the right and 1 down: text of
// 100 by 13 gives a rectangle of 106 by 15 at the origin.
RECT THintWindow::CalcHintRect(int maxWidth, const std::string& hint)
{
    RECT r{0, 0, std::max(1, maxWidth), 0};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    DrawTextA(dc, hint.c_str(), static_cast<int>(hint.size()), &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteDC(dc);
    r.right += 6;
    r.bottom += 2;
    return r;
}

void THintWindow::ActivateHint(RECT rect, const std::string& hint)
{
    SetCaption(hint);
    SetBoundsRect(rect);
    HWND h = Handle();
    SetWindowPos(h, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    InitVisible(true);
    Invalidate();
}

// Destroys the window instead of hiding it; the object stays, and the next ActivateHint asks for a
// handle again.
void THintWindow::ReleaseHandle()
{
    InitVisible(false);
    if (HandleAllocated()) DestroyHandle();
}

void THintWindow::Paint()
{
    RECT r = ClientRect();
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(r);
    r.left += 2;
    r.top += 1;
    Canvas()->Brush()->SetStyle(bsClear);
    std::string text = Caption();
    Canvas()->DrawText(text, r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// ---- TApplication ---------------------------------------------------------------------

TClass TApplication::StaticClass() { return DefineClass<TApplication, TComponent>("TApplication"); }

void TApplication::Construct(TComponent* owner)
{
    TComponent::Construct(owner);
    title_ = program_invocation_short_name ? program_invocation_short_name : "";
    hintWindowClass_ = THintWindow::StaticClass();
}

void TApplication::Destroy()
{
    CancelHint();
    if (hintWindow_) hintWindow_->Free();
    // Cleared, as the timer is below, so that a CancelHint run while the owned components go does
    // not reach a freed object.
    hintWindow_ = nullptr;
    if (hintTimer_) hintTimer_->Free();
    hintTimer_ = nullptr;
    // Forms and other owned components go first, while Application is whole.
    DestroyComponents();
    TComponent::Destroy();
}

std::string TApplication::ExeName() const
{
    char buffer[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. A
    // failure gives an empty string, and a path longer than 4095 bytes is cut.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The application owns the form. The first one created becomes the main form, which Run shows and
// whose closing ends the program.
TCustomForm* TApplication::CreateForm(TClass formClass)
{
    auto* form = static_cast<TCustomForm*>(CreateInstance<TCustomForm>(formClass, this));
    if (!mainForm_) mainForm_ = form;
    return form;
}

void TApplication::Run()
{
    running_ = true;
    if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
    while (!terminated_) {
        // The try block sits inside the loop, so an exception costs only the message that raised
        // it and the loop goes on.
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    }
    running_ = false;
}

void TApplication::Terminate()
{
    // The flag stops the loops in Run and ShowModal; the quit message wakes a loop that is blocked
    // in WaitMessage.
    terminated_ = true;
    PostQuitMessage(0);
}

// Offers a key to a drag in progress and then, as CN_BASE plus the message, to the control
// concerned. True means the key was used, and ProcessMessage then neither translates nor
// dispatches it. With no mouse capture, the search climbs from the message's window to the nearest
// one that belongs to a control, so that a key typed in an inner window reaches the control around
// it.
bool TApplication::IsKeyMsg(MSG& msg)
{
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    if (DragKeyMessage(msg)) return true;
    HWND wnd = GetCapture();
    if (wnd) {
        // A window holding the mouse that is no control of ours (a combo
        // box's dropped list) leaves the keys to the focused window as
        // they are: its owner, the form, must not take Escape or Enter for
        // its own buttons meanwhile.
        if (!TWinControl::FindControl(wnd)) return false;
    } else {
        wnd = msg.hwnd;
        while (wnd && !TWinControl::FindControl(wnd)) wnd = GetParent(wnd);
        if (!wnd) return false;
    }
    return SendMessageA(wnd, CN_BASE + msg.message, msg.wParam, msg.lParam) != 0;
}

bool TApplication::ProcessMessage(MSG& msg)
{
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    const UINT m = msg.message;
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN)
        CancelHint();
    if (!IsKeyMsg(msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

void TApplication::ProcessMessages()
{
    MSG msg;
    while (ProcessMessage(msg)) {
    }
}

void TApplication::HandleMessage()
{
    MSG msg;
    if (!ProcessMessage(msg)) {
        // Waits only when the queue is empty and OnIdle left done true; a handler that sets it to
        // false is called again without blocking as long as no message comes.
        if (DoIdle()) WaitMessage();
    }
}

bool TApplication::DoIdle()
{
    UpdateMouseControl();
    bool done = true;
    try {
        OnIdle(this, done);
    } catch (...) {
        HandleException(this);
    }
    return done;
}

// Follows the mouse at idle time: tells the old control that the mouse left and the new one that
// it entered, takes the application's hint from the nearest control upwards that has one, and
// starts the timer for the hint window.
void TApplication::UpdateMouseControl()
{
    POINT p{};
    GetCursorPos(&p);
    TControl* control = FindDragTarget(p, true);
    if (control == mouseControl_) return;
    TControl* old = mouseControl_;
    mouseControl_ = control;
    if (old) old->Perform(CM_MOUSELEAVE);
    // The leave handler may have freed the new control, in which case ControlDestroyed has cleared
    // mouseControl_, or a nested run may have moved it on. Either way the rest is out of date.
    if (mouseControl_ != control) return;
    if (control) control->Perform(CM_MOUSEENTER);
    if (mouseControl_ != control) return;
    std::string hint;
    for (TControl* c = control; c; c = c->Parent())
        if (!c->Hint().empty()) {
            hint = c->Hint();
            break;
        }
    SetHint(GetLongHint(hint));
    CancelHint();
    if (control && showHint_ && control->ShowHint() && !GetShortHint(control->Hint()).empty()) {
        hintControl_ = control;
        if (!hintTimer_) {
            hintTimer_ = CreateObject<TTimer>(this);
            hintTimer_->OnTimer = TNotifyEvent::Bind(this, &TApplication::HintTimerFired);
        }
        hintTimer_->SetEnabled(false);
        hintTimer_->SetInterval(static_cast<unsigned>(std::max(1, hintPause_)));
        hintTimer_->SetEnabled(true);
    }
}

// One timer serves two steps: the first tick shows the hint and sets the timer again with the hide
// pause, the second finds the window visible and takes it away. A tick for a control the mouse has
// left shows nothing. Without a positive hide pause the hint stays until something cancels it.
void TApplication::HintTimerFired(TObject*)
{
    hintTimer_->SetEnabled(false);
    if (!hintControl_ || hintControl_ != mouseControl_) return;
    if (hintWindow_ && hintWindow_->HandleAllocated() && IsWindowVisible(hintWindow_->Handle())) {
        // Shown long enough.
        CancelHint();
        return;
    }
    POINT p{};
    GetCursorPos(&p);
    ActivateHint(p);
    if (hintWindow_ && hintWindow_->HandleAllocated() && hintHidePause_ > 0) {
        hintTimer_->SetInterval(static_cast<unsigned>(hintHidePause_));
        hintTimer_->SetEnabled(true);
    }
}

void TApplication::SetActive(bool value)
{
    if (active_ == value) return;
    active_ = value;
    if (value) OnActivate(this);
    else OnDeactivate(this);
}

// Fills in the defaults and lets the control change them through CM_HINTSHOW; a nonzero answer or
// an emptied text means no hint. Unchanged, a hint of 106 by 15 with the cursor at 100, 100 covers
// 100, 120 to 206, 135.
void TApplication::ActivateHint(POINT cursorPos)
{
    if (!hintControl_) return;
    THintInfo info;
    info.HintControl = hintControl_;
    info.HintPos = POINT{cursorPos.x, cursorPos.y + 20};
    info.HintMaxWidth = 300;
    info.HintColor = hintColor_;
    info.HintStr = GetShortHint(hintControl_->Hint());
    if (hintControl_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) != 0) return;
    if (info.HintStr.empty()) return;
    if (!hintWindow_) {
        TClass cls = hintWindowClass_ ? hintWindowClass_ : THintWindow::StaticClass();
        hintWindow_ = static_cast<THintWindow*>(CreateInstance<THintWindow>(cls, this));
    }
    hintWindow_->SetColor(info.HintColor);
    RECT r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr);
    OffsetRect(&r, info.HintPos.x, info.HintPos.y);
    hintWindow_->ActivateHint(r, info.HintStr);
}

void TApplication::CancelHint()
{
    if (hintTimer_) hintTimer_->SetEnabled(false);
    if (hintWindow_) hintWindow_->ReleaseHandle();
}

void TApplication::SetShowHint(bool value)
{
    showHint_ = value;
    if (!value) CancelHint();
}

void TApplication::SetHint(const std::string& value)
{
    if (hint_ == value) return;
    hint_ = value;
    OnHint(this);
}

// Forgets a control that is being destroyed. The hint window is a control too, and its pointer is
// cleared first, so that CancelHint below does not call into a window that is going away.
void TApplication::ControlDestroyed(TControl* control)
{
    if (control == hintWindow_) hintWindow_ = nullptr;
    if (mouseControl_ == control) mouseControl_ = nullptr;
    if (hintControl_ == control) {
        hintControl_ = nullptr;
        CancelHint();
    }
}

// Has to be called from a catch block: it takes the exception being handled and rethrows it here
// to sort it by type. EAbort ends silently, an Exception goes to OnException or else
// ShowException, and others are wrapped in an Exception first.
void TApplication::HandleException(TObject* sender)
{
    std::exception_ptr current = std::current_exception();
    if (!current) return;
    auto report = [&](Exception& e) {
        try {
            if (OnException) OnException(sender, e);
            else ShowException(e);
        } catch (...) {
            // A failing handler must not end the loop that called it.
        }
    };
    try {
        std::rethrow_exception(current);
    } catch (EAbort&) {
    } catch (Exception& e) {
        report(e);
    } catch (std::exception& e) {
        Exception wrapped(e.what());
        report(wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        report(wrapped);
    }
}

void TApplication::ShowException(const Exception& e)
{
    std::string text = e.Message();
    // Adds a full stop when the last character sorts after one, as letters and digits do: "Disk
    // full" gets it, while "Done." and "Stop!" stay as they are.
    if (!text.empty() && text.back() > '.') text += '.';
    MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags)
{
    if (responder_) return responder_(text, caption, flags);
    HWND owner = GetActiveWindow();
    return MessageBoxA(owner, text.c_str(), caption.c_str(), flags);
}

// ---- TScreen ----------------------------------------------------------------------------

TClass TScreen::StaticClass() { return DefineClass<TScreen, TComponent>("TScreen"); }

void TScreen::Construct(TComponent* owner)
{
    TComponent::Construct(owner);
    const std::pair<TCursor, LPCSTR> standard[] = {
        {crDefault, IDC_ARROW},  {crArrow, IDC_ARROW},     {crCross, IDC_CROSS},     {crIBeam, IDC_IBEAM},
        {crSizeNESW, IDC_SIZENESW}, {crSizeNS, IDC_SIZENS}, {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE},
        {crUpArrow, IDC_UPARROW}, {crHourGlass, IDC_WAIT}, {crDrag, IDC_ARROW},      {crNoDrop, IDC_NO},
        {crHSplit, IDC_SIZEWE},  {crVSplit, IDC_SIZENS},   {crMultiDrag, IDC_ARROW}, {crNo, IDC_NO},
        {crAppStart, IDC_APPSTARTING}, {crHelp, IDC_HELP}, {crHandPoint, IDC_HAND},  {crSizeAll, IDC_SIZEALL},
    };
    for (const auto& [id, name] : standard) cursors_[id] = LoadCursorA(nullptr, name);
    // Stored as a null handle, so that Cursors finds the entry and returns null; without it,
    // crNone would give the default cursor.
    cursors_[crNone] = nullptr;
    menuFont_.reset(CreateObject<TFont>());
    hintFont_.reset(CreateObject<TFont>());
    iconFont_.reset(CreateObject<TFont>());
    NONCLIENTMETRICSA metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        auto load = [](TFont& font, const LOGFONTA& lf) {
            if (HFONT f = CreateFontIndirectA(&lf)) {
                font.SetHandle(f);
                DeleteObject(f);
            }
        };
        load(*menuFont_, metrics.lfMenuFont);
        load(*hintFont_, metrics.lfStatusFont);
        load(*iconFont_, metrics.lfMessageFont);
    }
}

void TScreen::Destroy()
{
    forms_.clear();
    menuFont_.reset();
    hintFont_.reset();
    iconFont_.reset();
    TComponent::Destroy();
}

TCustomForm* TScreen::Forms(int index) const
{
    if (index < 0 || index >= FormCount()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return forms_[static_cast<std::size_t>(index)];
}

void TScreen::AddForm(TCustomForm* form)
{
    if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form)
{
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    if (activeForm_ == form) {
        activeForm_ = nullptr;
        activeControl_ = nullptr;
        OnActiveFormChange(this);
    }
}

void TScreen::SetActiveForm(TCustomForm* form)
{
    if (activeForm_ == form) return;
    activeForm_ = form;
    // The active form goes to the front of the list.
    auto it = std::find(forms_.begin(), forms_.end(), form);
    // The rotation keeps the order of the others: with A, B, C in the list, making C active gives
    // C, A, B.
    if (it != forms_.end()) std::rotate(forms_.begin(), it, it + 1);
    OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* control)
{
    if (activeControl_ == control) return;
    activeControl_ = control;
    OnActiveControlChange(this);
}

// A cursor other than crDefault is put up at once. For crDefault the window under the mouse is
// asked by WM_SETCURSOR to choose its own, as if the mouse had moved over its client area.
void TScreen::SetCursor(TCursor value)
{
    if (cursor_ == value) return;
    cursor_ = value;
    POINT p{};
    GetCursorPos(&p);
    if (value != crDefault) {
        ::SetCursor(Cursors(value));
    } else if (HWND h = WindowFromPoint(p)) {
        SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
}

// An unknown index gives the default cursor, so the crDefault entry must be present; SetCursors
// therefore ignores a null handle for it.
HCURSOR TScreen::Cursors(TCursor index) const
{
    auto it = cursors_.find(index);
    if (it != cursors_.end()) return it->second;
    return cursors_.at(crDefault);
}

void TScreen::SetCursors(TCursor index, HCURSOR handle)
{
    if (index == crDefault && !handle) return;
    cursors_[index] = handle ? handle : cursors_.at(crDefault);
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

RECT TScreen::WorkAreaRect() const
{
    // Starts as the full screen, which remains the answer if the query below fails.
    RECT r{0, 0, Width(), Height()};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

HMONITOR TScreen::MonitorFromPoint(POINT pt) const { return ::MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST); }

// ---- TMouse -----------------------------------------------------------------------------

TClass TMouse::StaticClass() { return DefineClass<TMouse, TObject>("TMouse"); }

POINT TMouse::CursorPos() const
{
    POINT p{};
    GetCursorPos(&p);
    return p;
}

void TMouse::SetCursorPos(POINT pt) { ::SetCursorPos(pt.x, pt.y); }
HWND TMouse::GetCaptureWindow() { return GetCapture(); }

int TMouse::WheelScrollLines() const
{
    // The 3 stands if the query fails. The setting for scrolling by whole pages, the largest UINT,
    // comes out as -1.
    UINT lines = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    return static_cast<int>(lines);
}

}  // namespace hostlib
