/*
 * Resolves the button and popup settings of an edit style and holds the default controller that
 * supplies them to edits without settings of their own. A value is looked for in the style itself,
 * then along its controllers, then in the base style, and last comes a fixed default; holder
 * styles skip the controllers. The default controller is made on first use and shared by the whole
 * program. TcxDefaultEditStyleController components store no styles: they pass each request on to
 * that controller and count themselves, and when the last one goes the styles are restored.
 */
#include "components/editors/cxEditStyles.h"

#include "components/editors/cxEditControl.h"
#include "components/foundation/cxContainer.h"
#include "platform/hostlib/core/update_scope.h"
#include "platform/hostlib/visual/graphics.h"

using namespace hostlib;

// Indexed by the value number less cxContainerStyleValueCount, so the order must follow the
// numbering of the edit values: cxContainerStyleValueCount + 1 gives entry 1,
// "ButtonTransparency".
const std::array<const char*, 3> cxEditStyleValueNameA = {"ButtonStyle", "ButtonTransparency", "PopupBorderStyle"};

namespace {

// The controller slot, the number of living TcxDefaultEditStyleController components, and a flag
// that is set while the controller is being made.
struct DefaultController {
    ObjectPtr<TcxEditStyleController> controller;
    int instances = 0;
    bool creating = false;
};

DefaultController& TheDefault()
{
    static DefaultController unit;
    return unit;
}

} // namespace

// ---- TcxCustomEditStyle ------------------------------------------------------------

TClass TcxCustomEditStyle::StaticClass()
{
    return DefineClass<TcxCustomEditStyle, TcxCustomContainerStyle>("TcxCustomEditStyle");
}

void TcxCustomEditStyle::Construct(TPersistent* owner, bool isHolder)
{
    // Set ahead of the base call, so whatever runs during the base construction already finds the
    // button on.
    popupCloseButton_ = true;
    TcxCustomContainerStyle::Construct(owner, isHolder);
}

TcxCustomEdit* TcxCustomEditStyle::GetEdit() const { return dynamic_cast<TcxCustomEdit*>(GetOwner()); }

// The cast is unchecked: the base style of an edit style must itself be an edit style.
TcxCustomEditStyle* TcxCustomEditStyle::GetEditBaseStyle() const
{
    return static_cast<TcxCustomEditStyle*>(const_cast<TcxCustomEditStyle*>(this)->GetBaseStyle());
}

// A holder style and the style of an in-place edit get no default controller. A style without an
// edit, or with a stand-alone one, gets the shared one, which is null while that controller is
// still being made.
TcxStyleController* TcxCustomEditStyle::GetDefaultStyleController() const
{
    if (IsHolder())
        return nullptr;
    TcxCustomEdit* edit = GetEdit();
    return !edit || !edit->IsInplace() ? DefaultEditStyleController() : nullptr;
}

bool TcxCustomEditStyle::GetStyleValueName(int index, std::string& name) const
{
    if (index < cxContainerStyleValueCount || index >= cxEditStyleValueCount)
        return TcxCustomContainerStyle::GetStyleValueName(index, name);
    name = cxEditStyleValueNameA[static_cast<size_t>(index - cxContainerStyleValueCount)];
    return true;
}

// Looks for the nearest assigned value: this style first, then its controller's style, which asks
// its own controller in turn. The field pointer lets one body serve all three values. When none
// has it assigned, or a controller's style is not an edit style, the result is false and value
// stays untouched.
template <class V>
bool TcxCustomEditStyle::InternalGet(TcxContainerStyleValue index, V TcxCustomEditStyle::*field, V& value) const
{
    if (RawAssigned(index)) {
        value = this->*field;
        return true;
    }
    auto* controllerStyle = dynamic_cast<TcxCustomEditStyle*>(ControllerStyle());
    return controllerStyle && controllerStyle->InternalGet(index, field, value);
}

bool TcxCustomEditStyle::InternalGetButtonStyle(TcxEditButtonStyle& value) const
{
    return InternalGet(csvButtonStyle, &TcxCustomEditStyle::buttonStyle_, value);
}

bool TcxCustomEditStyle::InternalGetButtonTransparency(TcxEditButtonTransparency& value) const
{
    return InternalGet(csvButtonTransparency, &TcxCustomEditStyle::buttonTransparency_, value);
}

bool TcxCustomEditStyle::InternalGetPopupBorderStyle(TcxEditPopupBorderStyle& value) const
{
    return InternalGet(csvPopupBorderStyle, &TcxCustomEditStyle::popupBorderStyle_, value);
}

// An edit value also counts as assigned when a controller supplies it, unlike RawAssigned, which
// InternalGet uses to test a single style. The locals just receive the values and are dropped.
bool TcxCustomEditStyle::IsValueAssigned(int index) const
{
    TcxEditButtonStyle buttonStyle;
    TcxEditButtonTransparency transparency;
    TcxEditPopupBorderStyle popupBorderStyle;
    switch (index) {
    case csvButtonStyle: return InternalGetButtonStyle(buttonStyle);
    case csvButtonTransparency: return InternalGetButtonTransparency(transparency);
    case csvPopupBorderStyle: return InternalGetPopupBorderStyle(popupBorderStyle);
    default: return TcxCustomContainerStyle::IsValueAssigned(index);
    }
}

// Ends the search for an unassigned value. A style that is not the base asks the base style's full
// getter, so the base's own controllers are searched too. Example: neither an active style nor its
// controllers assign a button style, so the base style is asked; if it and its controllers have
// none either, the answer is btsDefault.
TcxEditButtonStyle TcxCustomEditStyle::DefaultButtonStyle() const
{
    return IsBaseStyle() ? btsDefault : GetEditBaseStyle()->ButtonStyle();
}

TcxEditButtonTransparency TcxCustomEditStyle::DefaultButtonTransparency() const
{
    return IsBaseStyle() ? ebtNone : GetEditBaseStyle()->ButtonTransparency();
}

TcxEditPopupBorderStyle TcxCustomEditStyle::DefaultPopupBorderStyle() const
{
    return IsBaseStyle() ? epbsDefault : GetEditBaseStyle()->PopupBorderStyle();
}

TcxEditButtonStyle TcxCustomEditStyle::ButtonStyle() const
{
    TcxEditButtonStyle value = buttonStyle_;
    // A holder does not look at controllers: it answers its own assigned value or goes straight to
    // the default.
    if (IsHolder())
        return RawAssigned(csvButtonStyle) ? value : DefaultButtonStyle();
    return InternalGetButtonStyle(value) ? value : DefaultButtonStyle();
}

TcxEditButtonTransparency TcxCustomEditStyle::ButtonTransparency() const
{
    TcxEditButtonTransparency value = buttonTransparency_;
    if (IsHolder())
        return RawAssigned(csvButtonTransparency) ? value : DefaultButtonTransparency();
    return InternalGetButtonTransparency(value) ? value : DefaultButtonTransparency();
}

TcxEditPopupBorderStyle TcxCustomEditStyle::PopupBorderStyle() const
{
    TcxEditPopupBorderStyle value = popupBorderStyle_;
    if (IsHolder())
        return RawAssigned(csvPopupBorderStyle) ? value : DefaultPopupBorderStyle();
    return InternalGetPopupBorderStyle(value) ? value : DefaultPopupBorderStyle();
}

// Has no assigned flag and no controller lookup: the base style's field is the single source for
// all states.
bool TcxCustomEditStyle::PopupCloseButton() const
{
    return IsBaseStyle() ? popupCloseButton_ : GetEditBaseStyle()->PopupCloseButton();
}

void TcxCustomEditStyle::SetButtonStyle(TcxEditButtonStyle value)
{
    // An equal value is skipped just when it is already assigned. Setting the value the field
    // happens to hold must still mark it as assigned, or the style would go on taking it from a
    // controller or the base style. Unlike the three setters below, this one writes to the style
    // it is called on, so each state can have its own button style.
    if (RawAssigned(csvButtonStyle) && buttonStyle_ == value)
        return;
    buttonStyle_ = value;
    IncludeAssigned(csvButtonStyle);
    Changed();
}

void TcxCustomEditStyle::SetButtonTransparency(TcxEditButtonTransparency value)
{
    // Kept for all states together: a state style hands the value to its base style and stays
    // unmarked itself.
    if (!IsBaseStyle()) {
        GetEditBaseStyle()->SetButtonTransparency(value);
        return;
    }
    if (RawAssigned(csvButtonTransparency) && buttonTransparency_ == value)
        return;
    buttonTransparency_ = value;
    IncludeAssigned(csvButtonTransparency);
    Changed();
}

void TcxCustomEditStyle::SetPopupBorderStyle(TcxEditPopupBorderStyle value)
{
    if (!IsBaseStyle()) {
        GetEditBaseStyle()->SetPopupBorderStyle(value);
        return;
    }
    if (RawAssigned(csvPopupBorderStyle) && popupBorderStyle_ == value)
        return;
    popupBorderStyle_ = value;
    IncludeAssigned(csvPopupBorderStyle);
    Changed();
}

void TcxCustomEditStyle::SetPopupCloseButton(bool value)
{
    if (!IsBaseStyle()) {
        GetEditBaseStyle()->SetPopupCloseButton(value);
        return;
    }
    if (popupCloseButton_ == value)
        return;
    popupCloseButton_ = value;
    Changed();
}

TcxEditStyleController* TcxCustomEditStyle::StyleController() const
{
    // Null also when a controller is set that is not an edit style controller.
    return dynamic_cast<TcxEditStyleController*>(BaseGetStyleController());
}

void TcxCustomEditStyle::SetStyleController(TcxEditStyleController* value) { BaseSetStyleController(value); }

// Decides whether a value is written with the form: it must be assigned in this very style, not
// just supplied by a controller, and the container, if there is one, must not list it as
// unpublished.
bool TcxCustomEditStyle::IsEditValueStored(TcxContainerStyleValue index) const
{
    if (!RawAssigned(index))
        return false;
    TcxContainer* container = GetContainer();
    return !container || !container->GetNotPublishedStyleValues().Contains(index);
}

void TcxCustomEditStyle::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomEditStyle>(source);
    if (!other) {
        TcxCustomContainerStyle::Assign(source);
        return;
    }
    BeginUpdate();
    // The guard ends the update on every way out, also when the base Assign throws, so the begin
    // and end calls stay paired.
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    // The fields are copied directly. The setters would mark each value as assigned, even one the
    // source merely inherits, and would send three of the four to the base style.
    buttonStyle_ = other->buttonStyle_;
    buttonTransparency_ = other->buttonTransparency_;
    popupBorderStyle_ = other->popupBorderStyle_;
    popupCloseButton_ = other->popupCloseButton_;
    TcxCustomContainerStyle::Assign(source);
    Changed();
}

// ---- published styles --------------------------------------------------------------

TClass TcxEditStyle::StaticClass()
{
    using S = TcxCustomEditStyle;
    using C = TcxCustomContainerStyle;
    return DefineClass<TcxEditStyle, TcxCustomEditStyle>("TcxEditStyle", [](ClassBuilder<TcxEditStyle>& b) {
        // The set of assigned values is not written out. Reading a stored value back runs its
        // setter, and the edit setters mark the value as assigned themselves.
        b.Property("AssignedValues", &C::AssignedValues, &C::SetAssignedValues).Stored(false);
        b.Property("BorderColor", &C::BorderColor, &C::SetBorderColor).Stored(&C::IsBorderColorStored).Idents(&ColorIdents());
        b.Property("BorderStyle", &S::BorderStyle, &S::SetBorderStyle).Stored(&S::IsBorderStyleStored);
        b.Property("ButtonStyle", &S::ButtonStyle, &S::SetButtonStyle).Stored(&S::IsButtonStyleStored);
        b.Property("ButtonTransparency", &S::ButtonTransparency, &S::SetButtonTransparency)
            .Stored(&S::IsButtonTransparencyStored);
        b.Property("Color", &C::Color, &C::SetColor).Stored(&C::IsColorStored).Idents(&ColorIdents());
        b.Property("Edges", &C::Edges, &C::SetEdges).Stored(&C::IsEdgesStored);
        b.Property("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored);
        b.Property("HotTrack", &C::HotTrack, &C::SetHotTrack).Stored(&C::IsHotTrackStored);
        b.Property("LookAndFeel", &C::LookAndFeel, &C::SetLookAndFeel).Stored(true);
        b.Property("PopupBorderStyle", &S::PopupBorderStyle, &S::SetPopupBorderStyle)
            .Stored(&S::IsPopupBorderStyleStored);
        b.Property("Shadow", &C::Shadow, &C::SetShadow).Stored(&C::IsShadowStored);
        b.Property("StyleController", &S::StyleController, &S::SetStyleController).Stored(true);
        b.Property("TextColor", &C::TextColor, &C::SetTextColor).Stored(&C::IsTextColorStored).Idents(&ColorIdents());
        b.Property("TextStyle", &C::TextStyle, &C::SetTextStyle).Stored(&C::IsTextStyleStored);
        b.Property("TransparentBorder", &C::TransparentBorder, &C::SetTransparentBorder)
            .Stored(&C::IsTransparentBorderStored);
    });
}

TClass TcxEditStyleEx::StaticClass()
{
    using S = TcxCustomEditStyle;
    using C = TcxCustomContainerStyle;
    // The shorter list for the state styles. Of the edit values it has ButtonStyle alone, the one
    // whose setter keeps the value in the state style; the others belong to the base style.
    return DefineClass<TcxEditStyleEx, TcxCustomEditStyle>("TcxEditStyleEx", [](ClassBuilder<TcxEditStyleEx>& b) {
        b.Property("AssignedValues", &C::AssignedValues, &C::SetAssignedValues).Stored(false);
        b.Property("BorderColor", &C::BorderColor, &C::SetBorderColor).Stored(&C::IsBorderColorStored).Idents(&ColorIdents());
        b.Property("BorderStyle", &S::BorderStyle, &S::SetBorderStyle).Stored(&S::IsBorderStyleStored);
        b.Property("ButtonStyle", &S::ButtonStyle, &S::SetButtonStyle).Stored(&S::IsButtonStyleStored);
        b.Property("Color", &C::Color, &C::SetColor).Stored(&C::IsColorStored).Idents(&ColorIdents());
        b.Property("TextColor", &C::TextColor, &C::SetTextColor).Stored(&C::IsTextColorStored).Idents(&ColorIdents());
        b.Property("TextStyle", &C::TextStyle, &C::SetTextStyle).Stored(&C::IsTextStyleStored);
    });
}

// ---- TcxEditStyleController --------------------------------------------------------

TClass TcxEditStyleController::StaticClass()
{
    using S = TcxEditStyleController;
    return DefineClass<TcxEditStyleController, TcxStyleController>(
        "TcxEditStyleController", [](ClassBuilder<TcxEditStyleController>& b) {
            PublishEditStyles(b);
            b.EventProperty("OnStyleChanged", &S::OnStyleChanged);
        });
}

// The accessors below cast without a check, the normal style to TcxEditStyle and the focused,
// disabled and hot ones to TcxEditStyleEx, so a change of class here must be matched there.
TcxContainerStyleClass TcxEditStyleController::GetStyleClass() const { return TcxEditStyle::StaticClass(); }
TcxContainerStyleClass TcxEditStyleController::GetStyleExClass() const { return TcxEditStyleEx::StaticClass(); }

TcxCustomEditStyle* TcxEditStyleController::GetInternalStyle(TcxContainerStateItem state) const
{
    return static_cast<TcxCustomEditStyle*>(TcxStyleController::GetInternalStyle(state));
}

TcxEditStyle* TcxEditStyleController::Style() const { return static_cast<TcxEditStyle*>(GetInternalStyle(csNormal)); }
TcxEditStyleEx* TcxEditStyleController::StyleFocused() const
{
    return static_cast<TcxEditStyleEx*>(GetInternalStyle(csActive));
}
TcxEditStyleEx* TcxEditStyleController::StyleDisabled() const
{
    return static_cast<TcxEditStyleEx*>(GetInternalStyle(csDisabled));
}
TcxEditStyleEx* TcxEditStyleController::StyleHot() const
{
    return static_cast<TcxEditStyleEx*>(GetInternalStyle(csHotTrack));
}

TcxEditStyleController* DefaultEditStyleController()
{
    auto& unit = TheDefault();
    // Its own styles ask for it while it is being made: they take none.
    if (!unit.controller && !unit.creating) {
        // Set before the construction starts, so a nested call skips this block and returns null
        // instead of making a second controller without end.
        unit.creating = true;
        // Clears the flag even if the construction throws, so that a later call can try again.
        quelvo::sys::ScopeGuard created([&unit] { unit.creating = false; });
        unit.controller.reset(CreateObject<TcxEditStyleController>(static_cast<TComponent*>(nullptr)));
        // Container code finds the same controller through this pointer, which does not own it.
        cxContainerDefaultStyleController = unit.controller.get();
    }
    return unit.controller.get();
}

void FreeDefaultEditStyleController()
{
    // The shared pointer is cleared before the controller is freed, so it does not dangle, and it
    // is left alone if it has since been set to another controller.
    if (cxContainerDefaultStyleController == TheDefault().controller.get())
        cxContainerDefaultStyleController = nullptr;
    TheDefault().controller.reset();
}

// ---- TcxDefaultEditStyleController -------------------------------------------------

TClass TcxDefaultEditStyleController::StaticClass()
{
    return DefineClass<TcxDefaultEditStyleController, TComponent>(
        "TcxDefaultEditStyleController", [](ClassBuilder<TcxDefaultEditStyleController>& b) {
            PublishEditStyles(b);
            // The event lives in the shared controller, so streaming gets a reference to it there.
            // The OnStyleChanged getter would not do, as it returns a copy.
            b.EventProperty("OnStyleChanged", [](TcxDefaultEditStyleController&) -> TNotifyEvent& {
                return DefaultEditStyleController()->OnStyleChanged;
            });
        });
}

void TcxDefaultEditStyleController::Construct(TComponent* owner)
{
    TComponent::Construct(owner);
    ++TheDefault().instances;
}

void TcxDefaultEditStyleController::Destroy()
{
    auto& unit = TheDefault();
    // Just the last component to go resets the shared state: with two alive, the first takes the
    // count from 2 to 1 and changes nothing, the second takes it to 0 and restores the styles. The
    // controller is tested directly, because DefaultEditStyleController would create one merely to
    // reset it. Clearing the event keeps its handler from being called after the components are
    // gone.
    if (unit.instances > 0 && --unit.instances == 0 && unit.controller) {
        unit.controller->RestoreStyles();
        unit.controller->OnStyleChanged.Clear();
    }
    TComponent::Destroy();
}

int TcxDefaultEditStyleController::InstanceCount() { return TheDefault().instances; }

void TcxDefaultEditStyleController::Loaded()
{
    TComponent::Loaded();
    // The shared controller gets its settings through this component, so the end of loading is
    // passed on to it.
    DefaultEditStyleController()->Loaded();
}

void TcxDefaultEditStyleController::RestoreStyles() { DefaultEditStyleController()->RestoreStyles(); }

TcxCustomEditStyle* TcxDefaultEditStyleController::GetInternalStyle(TcxContainerStateItem state) const
{
    return DefaultEditStyleController()->GetInternalStyle(state);
}

// Changes the one shared controller, so the new style shows in every other component of this class
// as well.
void TcxDefaultEditStyleController::SetInternalStyle(TcxContainerStateItem state, TcxCustomEditStyle* value)
{
    DefaultEditStyleController()->SetInternalStyle(state, value);
}

TcxEditStyle* TcxDefaultEditStyleController::Style() const { return DefaultEditStyleController()->Style(); }
TcxEditStyleEx* TcxDefaultEditStyleController::StyleFocused() const
{
    return DefaultEditStyleController()->StyleFocused();
}
TcxEditStyleEx* TcxDefaultEditStyleController::StyleDisabled() const
{
    return DefaultEditStyleController()->StyleDisabled();
}
TcxEditStyleEx* TcxDefaultEditStyleController::StyleHot() const { return DefaultEditStyleController()->StyleHot(); }

TNotifyEvent TcxDefaultEditStyleController::OnStyleChanged() const
{
    return DefaultEditStyleController()->OnStyleChanged;
}

// Replaces the single shared handler: with several components, the last one to set it wins.
void TcxDefaultEditStyleController::SetOnStyleChanged(const TNotifyEvent& value)
{
    DefaultEditStyleController()->OnStyleChanged = value;
}
