// The popup editor: its settings, its popup window, and the control that
// moves the popup control in and back.
#include "components/editors/cxPopupEdit.h"

#include <functional>
#include <optional>
#include "components/editors/cxEditStyles.h"

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxTextEditLookup.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// ---- TcxCustomPopupEditProperties ------------------------------------------------------

TClass TcxCustomPopupEditProperties::StaticClass()
{
    return DefineClass<TcxCustomPopupEditProperties, TcxCustomDropDownEditProperties>("TcxCustomPopupEditProperties");
}

// The numbers set here are declared again as Default values in TcxPopupEditProperties; change both
// together, or a new object no longer starts at its declared defaults.
void TcxCustomPopupEditProperties::Construct(TPersistent* owner)
{
    TcxCustomDropDownEditProperties::Construct(owner);
    SetPopupAutoSize(true);
    // The minimums go in before the height and width they bound, the same order as the published
    // properties keep.
    SetPopupMinHeight(100);
    SetPopupMinWidth(100);
    SetPopupHeight(200);
    SetPopupWidth(250);
    SetPopupSizeable(true);
}

void TcxCustomPopupEditProperties::Destroy()
{
    // Cleared through the setter while the base part is still whole, because the setter uses the
    // notificator and calls Changed.
    SetPopupControl(nullptr);
    TcxCustomDropDownEditProperties::Destroy();
}

// Only a source of this class or a descendant brings a popup control along; for another source the
// base decides what can be copied.
void TcxCustomPopupEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomPopupEditProperties>(source);
    if (!other)
        return TcxCustomDropDownEditProperties::Assign(source);
    BeginUpdate();
    // The guard ends the update on every way out, also when the base Assign or the setter throws.
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    TcxCustomDropDownEditProperties::Assign(source);
    // Just the reference is copied, so both settings then name the same control. Going through the
    // setter registers this object for its own notice of the control's end.
    SetPopupControl(other->popupControl_);
}

void TcxCustomPopupEditProperties::FreeNotification(TComponent* sender)
{
    TcxCustomDropDownEditProperties::FreeNotification(sender);
    // A freed control is dropped through the setter, so the notificator forgets it too and Changed
    // tells the editor that nothing is left to drop down.
    if (sender == popupControl_)
        SetPopupControl(nullptr);
}

TClass TcxCustomPopupEditProperties::GetLookupDataClass() { return TcxCustomTextEditLookupData::StaticClass(); }

TClass TcxCustomPopupEditProperties::GetPopupWindowClass() { return TcxPopupEditPopupWindow::StaticClass(); }

void TcxCustomPopupEditProperties::SetPopupControl(TControl* value)
{
    // Setting the same control again neither registers it twice nor raises Changed.
    if (value == popupControl_)
        return;
    // The old control is unregistered before the pointer is replaced; afterwards nothing here
    // would remember which one to remove.
    if (popupControl_)
        FreeNotificator()->RemoveSender(popupControl_);
    popupControl_ = value;
    if (popupControl_)
        FreeNotificator()->AddSender(popupControl_);
    // Raised last, so whoever reacts already reads the new control.
    Changed();
}

// ---- TcxPopupEditProperties ------------------------------------------------------------

TClass TcxPopupEditProperties::StaticClass()
{
    return DefineClass<TcxPopupEditProperties, TcxCustomPopupEditProperties>(
        "TcxPopupEditProperties", [](ClassBuilder<TcxPopupEditProperties>& b) {
            using P = TcxPopupEditProperties;
            b.Property("ButtonGlyph", &P::ButtonGlyph, &P::SetButtonGlyph).Stored(&P::IsButtonGlyphStored);
            b.Property("CaseInsensitive", &P::CaseInsensitive, &P::SetCaseInsensitive).Default(true);
            b.Property("CharCase", &P::CharCase, &P::SetCharCase).Default(ecNormal);
            b.Property("EchoMode", &P::EchoMode, &P::SetEchoMode).Default(eemNormal);
            b.Property("HideSelection", &P::HideSelection, &P::SetHideSelection).Default(true);
            b.Property("IgnoreMaskBlank", &P::IgnoreMaskBlank, &P::SetIgnoreMaskBlank).Default(false);
            b.Property("ImeMode", &P::ImeMode, &P::SetImeMode).Default(imDontCare);
            b.Property("ImeName", &P::ImeName, &P::SetImeName);
            b.Property("ImmediateDropDown", &P::ImmediateDropDown, &P::SetImmediateDropDown).Default(true);
            b.Property("ImmediatePopup", &P::ImmediatePopup, &P::SetImmediatePopup).Default(true);
            b.Property("LookupItems", &P::LookupItems, &P::SetLookupItems);
            b.Property("LookupItemsSorted", &P::LookupItemsSorted, &P::SetLookupItemsSorted).Default(false);
            b.Property("MaxLength", &P::MaxLength, &P::SetMaxLength).Stored(&P::IsMaxLengthStored);
            // The kind first: the mask is compiled as one of its kind.
            b.Property("MaskKind", &P::MaskKind, &P::SetMaskKind).Default(emkStandard);
            b.Property("EditMask", &P::EditMask, &P::SetEditMask).Stored(&P::IsEditMaskStored);
            b.Property("OEMConvert", &P::OEMConvert, &P::SetOEMConvert).Default(false);
            b.Property("PasswordChar", &P::PasswordChar, &P::SetPasswordChar).Default('\0');
            b.Property("PopupAlignment", &P::PopupAlignment, &P::SetPopupAlignment).Default(taLeftJustify);
            b.Property("PopupAutoSize", &P::PopupAutoSize, &P::SetPopupAutoSize).Default(true);
            b.Property("PopupClientEdge", &P::PopupClientEdge, &P::SetPopupClientEdge).Default(false);
            b.Property("PopupControl", &P::PopupControl, &P::SetPopupControl);
            // The minimums before the sizes they bound.
            b.Property("PopupMinHeight", &P::PopupMinHeight, &P::SetPopupMinHeight).Default(100);
            b.Property("PopupMinWidth", &P::PopupMinWidth, &P::SetPopupMinWidth).Default(100);
            b.Property("PopupHeight", &P::PopupHeight, &P::SetPopupHeight).Default(200);
            b.Property("PopupSizeable", &P::PopupSizeable, &P::SetPopupSizeable).Default(true);
            b.Property("PopupSysPanelStyle", &P::PopupSysPanelStyle, &P::SetPopupSysPanelStyle).Default(false);
            b.Property("PopupWidth", &P::PopupWidth, &P::SetPopupWidth).Default(250);
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(true);
            b.EventProperty("OnCloseQuery", &P::OnCloseQuery);
            b.EventProperty("OnCloseUp", &P::OnCloseUp);
            b.EventProperty("OnInitPopup", &P::OnInitPopup);
            b.EventProperty("OnPopup", &P::OnPopup);
        });
}

void TcxPopupEditProperties::Construct(TPersistent* owner)
{
    TcxCustomPopupEditProperties::Construct(owner);
    // Both agree with the Default(true) declared for these properties above.
    SetImmediateDropDown(true);
    SetImmediatePopup(true);
}

// ---- popup window ----------------------------------------------------------------------

TClass TcxPopupEditPopupWindowViewInfo::StaticClass()
{
    return DefineClass<TcxPopupEditPopupWindowViewInfo, TcxCustomEditPopupWindowViewInfo>(
        "TcxPopupEditPopupWindowViewInfo");
}

// Draws four nested rings, each one pixel wide, and leaves in r the area inside them for the
// caller. A rectangle of 0, 0, 100, 60 comes back as 4, 4, 96, 56. Other border styles and native
// drawing are left to the base.
void TcxPopupEditPopupWindowViewInfo::DrawBorder(TcxCanvas* canvas, RECT& r)
{
    if (PopupBorderStyle != epbsFrame3D || NativeStyle)
        return TcxCustomEditPopupWindowViewInfo::DrawBorder(canvas, r);
    canvas->DrawEdge(r, false, true);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    canvas->DrawEdge(r, false, false);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    canvas->FrameRect(r, clInactiveBorder);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    canvas->FrameRect(r, clBtnFace);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

TClass TcxPopupEditPopupWindow::StaticClass()
{
    return DefineClass<TcxPopupEditPopupWindow, TcxCustomEditPopupWindow>("TcxPopupEditPopupWindow");
}

TClass TcxPopupEditPopupWindow::GetViewInfoClass() const { return TcxPopupEditPopupWindowViewInfo::StaticClass(); }

// ---- the editor ------------------------------------------------------------------------

TClass TcxCustomPopupEdit::StaticClass()
{
    return DefineClass<TcxCustomPopupEdit, TcxCustomDropDownEdit>("TcxCustomPopupEdit");
}

TClass TcxCustomPopupEdit::GetPropertiesClass() const { return TcxPopupEditProperties::StaticClass(); }

TClass TcxCustomPopupEditProperties::GetContainerClass() { return TcxPopupEdit::StaticClass(); }

void TcxCustomPopupEdit::Destroy()
{
    // The control goes home before the popup window, its parent now, is
    // freed: also while being set up, before the popup shows.
    if (movedControl_)
        RestorePopupControlData();
    TcxCustomDropDownEdit::Destroy();
}

void TcxCustomPopupEdit::Notification(TComponent* component, TOperation operation)
{
    TcxCustomDropDownEdit::Notification(component, operation);
    if (operation != opRemove)
        return;
    // With the moved control forgotten, RestorePopupControlData finds nothing to put back and
    // returns at once.
    if (component == movedControl_)
        movedControl_ = nullptr;
    // A home that is freed while its control is in the popup leaves a null parent, and the control
    // later ends up without one.
    if (component == savedParent_)
        savedParent_ = nullptr;
}

bool TcxCustomPopupEdit::CanDropDown() { return ActiveProperties()->PopupControl() != nullptr; }

void TcxCustomPopupEdit::DoInitPopup()
{
    // Checked before the base prepares the popup, so a circular control raises while everything is
    // still in its place.
    CheckPopupControl(ActiveProperties()->PopupControl());
    TcxCustomDropDownEdit::DoInitPopup();
}

// Refuses the popup window itself, the editor and each of the editor's parents, since moving one
// of these into the popup would make it contain itself. With the editor on a panel on a form, the
// loop visits editor, panel and form; another control on that panel passes. No control at all is
// accepted.
void TcxCustomPopupEdit::CheckPopupControl(TControl* control)
{
    if (!control)
        return;
    bool circular = control == PopupWindow();
    for (TControl* c = this; c && !circular; c = c->Parent())
        circular = c == control;
    if (circular)
        throw Exception(cxGetResourceString(cxSEditPopupCircularReferencingError));
}

TWinControl* TcxCustomPopupEdit::GetPopupFocusedControl()
{
    // The cast gives null for a control that is not a TWinControl, so such a control is not
    // offered for the focus.
    return As<TWinControl>(ActiveProperties()->PopupControl());
}

SIZE TcxCustomPopupEdit::GetPopupWindowClientPreferredSize()
{
    TControl* control = ActiveProperties()->PopupControl();
    return control ? SIZE{control->Width(), control->Height()} : SIZE{};
}

void TcxCustomPopupEdit::PositionPopupWindowChilds(const RECT& clientRect)
{
    // Works on the control that really sits in the popup, not on the one the settings name: a
    // newly named control may still be at home and must not be moved there.
    TControl* control = movedControl_;
    if (!control)
        return;
    control->SetLeft(clientRect.left);
    control->SetTop(clientRect.top);
    control->SetWidth(clientRect.right - clientRect.left);
    control->SetHeight(clientRect.bottom - clientRect.top);
}

// Set up again while open: a control already inside stays as it is, one no
// longer named goes home first. The control lines up as it moves and its
// resize handler may free it (the editor is told and forgets it) or the
// editor.
void TcxCustomPopupEdit::SetupPopupWindow()
{
    // Taken up front, because once a handler has freed the editor no member may be touched, not
    // even to ask whether it is alive.
    const auto alive = AliveToken();
    if (ActiveProperties()->PopupControl() != movedControl_) {
        // On the first opening nothing has been moved yet and this returns without effect.
        RestorePopupControlData();
        if (!*alive)
            return;
        // The settings are read again, since handlers run while the old control went home may have
        // named another control or already moved this one in.
        if (TControl* control = ActiveProperties()->PopupControl(); control && control != movedControl_) {
            // Must come before SetParent, which replaces the parent that has to be remembered.
            SavePopupControlData();
            const auto controlAlive = control->AliveToken();
            control->SetParent(PopupWindow());
            if (!*alive)
                return;
            // The control may have been hidden at home; its former visibility is saved and comes
            // back on closing.
            if (*controlAlive)
                control->SetVisible(true);
            if (!*alive)
                return;
        }
    }
    TcxCustomDropDownEdit::SetupPopupWindow();
    if (!*alive)
        return;
    // Tested again because the control may have been freed during the base setup, in which case
    // Notification has cleared the field.
    if (movedControl_)
        movedControl_->SetAlign(alClient);
}

// Needs a named control; SetupPopupWindow checks that before calling.
void TcxCustomPopupEdit::SavePopupControlData()
{
    TControl* control = ActiveProperties()->PopupControl();
    movedControl_ = control;
    // Watched so that Notification can clear the pointer if the control is freed while in the
    // popup.
    Watch(control);
    savedAlign_ = control->Align();
    // Emptied first, so the style of a form shown earlier is never applied to a later control.
    savedBorderStyle_.reset();
    if (auto* form = As<TCustomForm>(control)) {
        savedBorderStyle_ = form->BorderStyle();
        form->SetBorderStyle(bsNone);
    }
    // Read after the frame is gone. Restoring sets these bounds before it gives the frame back, so
    // both times they describe the frameless form.
    savedBounds_ = control->BoundsRect();
    savedParent_ = control->Parent();
    Watch(savedParent_);
    savedVisible_ = control->Visible();
}

// Each step lines the control up and may reach its resize handler, which
// may free the control, its home or the editor: the saved values are
// taken first and the steps stop where the control is gone.
void TcxCustomPopupEdit::RestorePopupControlData()
{
    TControl* control = movedControl_;
    TWinControl* parent = savedParent_;
    // Cleared before any step runs: a handler that gets back here finds nothing moved and returns,
    // instead of restoring twice.
    movedControl_ = nullptr;
    savedParent_ = nullptr;
    if (!control || control->IsDestroying())
        return;
    Unwatch(control);
    Unwatch(parent);
    // From here the tokens replace the notifications, as the fields that Notification would clear
    // are already null.
    const auto controlAlive = control->AliveToken();
    const auto parentAlive = parent ? parent->AliveToken() : nullptr;
    const TAlign align = savedAlign_;
    const RECT bounds = savedBounds_;
    const std::optional<TFormBorderStyle> borderStyle = savedBorderStyle_;
    const bool visible = savedVisible_;
    // The steps use only local copies and no member, so they can carry on after the editor is
    // freed. The control is hidden first and gets its visibility back last, which keeps the moves
    // in between out of sight.
    const std::function<void()> steps[] = {
        [&] { control->SetVisible(false); },
        // A home freed meanwhile is none: the control leaves the popup all the same.
        [&] { control->SetParent(parentAlive && *parentAlive ? parent : nullptr); },
        [&] { control->SetAlign(align); },
        [&] { control->SetBoundsRect(bounds); },
        // The frame before the form shows again, so it is never seen without.
        [&] {
            if (auto* form = As<TCustomForm>(control); form && borderStyle)
                form->SetBorderStyle(*borderStyle);
        },
        [&] { control->SetVisible(visible); },
    };
    for (const auto& step : steps) {
        step();
        // Only the control's own end stops the loop; if just the editor is gone, the control still
        // gets all the way home.
        if (!*controlAlive)
            return;
    }
}

// Putting the control back may reach a handler that frees the editor.
void TcxCustomPopupEdit::PopupWindowClosed(TObject* sender)
{
    const auto alive = AliveToken();
    // Done before the base handles the closing, so the control is already out of the popup window
    // by then.
    RestorePopupControlData();
    if (*alive)
        TcxCustomDropDownEdit::PopupWindowClosed(sender);
}

void TcxCustomPopupEdit::Watch(TComponent* component)
{
    // Null is let through because a control may have had no parent to watch.
    if (component)
        component->FreeNotification(this);
}

void TcxCustomPopupEdit::Unwatch(TComponent* component)
{
    if (component)
        component->RemoveFreeNotification(this);
}

TClass TcxPopupEdit::StaticClass()
{
    return DefineClass<TcxPopupEdit, TcxCustomPopupEdit>("TcxPopupEdit", [](ClassBuilder<TcxPopupEdit>& b) {
        PublishTextEdit(b);
    });
}
