/*
 * Implements the settings object behind an editor, together with the buttons, alignment and
 * assigned-value record it owns, and helpers for messages, regions and start-up. A change in an
 * owned part reaches the properties' Changed() through an event or a call to the owner, and leaves
 * as ChangeNotification unless changes are locked or the owner is being destroyed. Read-only state
 * and horizontal alignment fall back on a provider when not assigned locally. Live properties
 * objects are listed in one shared record, which a provider walks to detach itself before it goes.
 * cxEditInitialize and cxEditFinalize are counted and must be called in pairs.
 */
#include "components/editors/cxEdit.h"

#include <algorithm>
#include <memory>

#include "components/data/cxDataConsts.h"
#include "components/data/cxFilterConsts.h"
#include "components/data/cxVariants.h"
#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditControl.h"
#include "components/editors/cxEditViewData.h"
#include "components/editors/cxEditUtils.h"
#include "platform/graphics/wingdi.h"
#include "platform/hostlib/core/update_scope.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

// ---- enumerations ------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TcxEditButtonKind*)
{
    // The function's pointer argument is not read; its type alone selects the overload. Names are
    // given by position without values beside them, so their order has to match the enumerators.
    static const TEnumInfo info{"TcxEditButtonKind", {"bkEllipsis", "bkDown", "bkGlyph", "bkText"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditButtonState*)
{
    static const TEnumInfo info{"TcxEditButtonState", {"ebsDisabled", "ebsNormal", "ebsPressed", "ebsSelected"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditButtonStyle*)
{
    static const TEnumInfo info{"TcxEditButtonStyle", {"btsDefault", "bts3D", "btsFlat", "btsSimple", "btsHotFlat", "btsUltraFlat", "btsOffice11"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditButtonsViewStyle*)
{
    static const TEnumInfo info{"TcxEditButtonsViewStyle", {"bvsNormal", "bvsButtonsOnly", "bvsButtonsAutoWidth"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditButtonTransparency*)
{
    static const TEnumInfo info{"TcxEditButtonTransparency", {"ebtNone", "ebtInactive", "ebtAlways", "ebtHideInactive", "ebtHideUnselected"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditBorderStyle*)
{
    static const TEnumInfo info{"TcxEditBorderStyle", {"ebsNone", "ebsSingle", "ebsThick", "ebsFlat", "ebs3D", "ebsUltraFlat", "ebsOffice11"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditPopupBorderStyle*)
{
    static const TEnumInfo info{"TcxEditPopupBorderStyle", {"epbsDefault", "epbsSingle", "epbsFrame3D", "epbsFlat"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditVertAlignment*)
{
    static const TEnumInfo info{"TcxEditVertAlignment", {"taTopJustify", "taBottomJustify", "taVCenter"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxBlobKind*)
{
    static const TEnumInfo info{"TcxBlobKind", {"bkNone", "bkBlob", "bkGraphic", "bkMemo", "bkOle"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditDisplayFormatOption*)
{
    static const TEnumInfo info{"TcxEditDisplayFormatOption", {"dfoSupports", "dfoNoCurrencyValue"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditEditingStyle*)
{
    static const TEnumInfo info{"TcxEditEditingStyle", {"esEdit", "esEditList", "esFixedList", "esNoEdit"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditPaintOption*)
{
    static const TEnumInfo info{"TcxEditPaintOption", {"epoAllowZeroHeight", "epoAutoHeight", "epoShowEndEllipsis", "epoHasExternalBorder"}, 0};
    return info;
}
const TEnumInfo& EnumTypeInfo(TcxEditSupportedOperation*)
{
    static const TEnumInfo info{"TcxEditSupportedOperation", {"esoAlwaysHotTrack", "esoAutoHeight", "esoFiltering", "esoHorzAlignment", "esoHotTrack", "esoIncSearch", "esoNoFilterItems", "esoSorting", "esoSortingByDisplayText"}, 0};
    return info;
}

namespace {

// State shared by the whole unit: the count of open initializations, the registry, and the list of
// live properties objects.
struct Unit {
    int starts = 0;
    std::unique_ptr<TcxRegisteredClasses, FreeDeleter> registered;
    // Not owned: Construct adds each object and Destroy takes it out again.
    std::vector<TcxCustomEditProperties*> properties;
};

// A local static is built on first use, so code running during static initialization can call this
// regardless of the order in which source files start.
Unit& TheUnit()
{
    static Unit unit;
    return unit;
}

// A null component counts as not being in the state, so the result of a failed cast can be passed
// in directly.
bool InState(TComponent* component, TComponentStateFlag flag)
{
    return component && component->ComponentState().Contains(flag);
}

} // namespace

// ---- TcxEditButton -----------------------------------------------------------------

TClass TcxEditButton::StaticClass()
{
    return DefineClass<TcxEditButton, TCollectionItem>("TcxEditButton", [](ClassBuilder<TcxEditButton>& b) {
        b.Property("Caption", &TcxEditButton::Caption, &TcxEditButton::SetCaption);
        b.Property("Default", &TcxEditButton::Default, &TcxEditButton::SetDefault).Default(false);
        b.Property("Enabled", &TcxEditButton::Enabled, &TcxEditButton::SetEnabled).Default(true);
        b.Property("Glyph", &TcxEditButton::Glyph, &TcxEditButton::SetGlyph);
        b.Property("Kind", &TcxEditButton::Kind, &TcxEditButton::SetKind).Default(bkDown);
        b.Property("LeftAlignment", &TcxEditButton::LeftAlignment, &TcxEditButton::SetLeftAlignment).Default(false);
        b.Property("Stretchable", &TcxEditButton::Stretchable, &TcxEditButton::SetStretchable).Default(true);
        b.Property("Visible", &TcxEditButton::Visible, &TcxEditButton::SetVisible).Default(true);
        b.Property("Width", &TcxEditButton::Width, &TcxEditButton::SetWidth).Default(0);
    });
}

void TcxEditButton::Construct(TCollection* collection)
{
    TCollectionItem::Construct(collection);
    // The first button a designer adds is the default one.
    TComponent* owner = collection ? GetOwnerComponent(collection) : nullptr;
    // The base Construct has already joined this button to the collection, so the first one sees a
    // count of 1, not 0. Loading is excluded so that a stored form keeps its own choice of
    // default.
    if (collection && collection->Count() == 1 && InState(owner, csDesigning) && !InState(owner, csLoading))
        default_ = true;
}

void TcxEditButton::Destroy()
{
    // The bitmap reports its changes to this button, so it is released before the base class takes
    // the button apart.
    glyph_.reset();
    TCollectionItem::Destroy();
}

TcxEditButtons* TcxEditButton::Buttons() const { return As<TcxEditButtons>(Collection()); }

// Shared setter body: an equal value causes no notification, a new one is stored before the
// collection hears of it.
template <class T>
void TcxEditButton::Change(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    Changed(false);
}

void TcxEditButton::SetCaption(const std::string& value)
{
    if (caption_ == value)
        return;
    caption_ = value;
    // Kept in step with caption_ here and in Assign; code that writes caption_ directly has to
    // update this copy too.
    visibleCaption_ = RemoveAccelChars(value);
    Changed(false);
}

// Keeps at most one default among the siblings. Turning the flag off does not pick a successor, so
// a collection may have no default button at all.
void TcxEditButton::SetDefault(bool value)
{
    if (default_ == value)
        return;
    default_ = value;
    TcxEditButtons* buttons = Buttons();
    if (!value || !buttons) {
        Changed(false);
        return;
    }
    // The siblings' fields are cleared directly rather than through SetDefault, so moving the
    // default from one button to another gives one notification instead of two.
    for (int i = 0; i < buttons->Count(); ++i)
        if (buttons->Items(i) != this)
            buttons->Items(i)->default_ = false;
    Changed(true);
}

void TcxEditButton::SetEnabled(bool value) { Change(enabled_, value); }
void TcxEditButton::SetKind(TcxEditButtonKind value) { Change(kind_, value); }
void TcxEditButton::SetLeftAlignment(bool value) { Change(leftAlignment_, value); }
void TcxEditButton::SetStretchable(bool value) { Change(stretchable_, value); }
void TcxEditButton::SetVisible(bool value) { Change(visible_, value); }
void TcxEditButton::SetTextColor(TColor value) { Change(textColor_, value); }

void TcxEditButton::SetWidth(int value)
{
    if (width_ >= 0)
        Change(width_, value);
}

// The bitmap is created on first request, even from a const reader. Its OnChange is bound here, so
// drawing into or resizing the returned bitmap also counts as a change to the button.
TBitmap* TcxEditButton::Glyph() const
{
    if (!glyph_) {
        glyph_.reset(CreateObject<TBitmap>());
        glyph_->OnChange = TNotifyEvent::Bind(const_cast<TcxEditButton*>(this), &TcxEditButton::GlyphChanged);
    }
    return glyph_.get();
}

// Copies the picture into the button's own bitmap; the caller keeps its object.
void TcxEditButton::SetGlyph(TBitmap* value) { Glyph()->Assign(value); }

void TcxEditButton::GlyphChanged(TObject*) { Changed(false); }

void TcxEditButton::Assign(TPersistent* source)
{
    auto* other = As<TcxEditButton>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // Holds the collection's notifications until the guard runs, so the several changes below
    // arrive as one. A button without a collection has nothing to lock.
    if (Collection())
        Collection()->BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] {
        if (Collection())
            Collection()->EndUpdate();
    });
    caption_ = other->caption_;
    visibleCaption_ = other->visibleCaption_;
    // Goes through the setter, unlike the plain fields around it, because taking over the default
    // flag must clear it in this collection's other buttons.
    SetDefault(other->default_);
    enabled_ = other->enabled_;
    // Reads the source's field instead of Glyph(), which would create a bitmap there. A source
    // without one empties any picture this button already has.
    if (other->glyph_)
        Glyph()->Assign(other->glyph_.get());
    else if (glyph_)
        glyph_->Assign(nullptr);
    kind_ = other->kind_;
    leftAlignment_ = other->leftAlignment_;
    stretchable_ = other->stretchable_;
    textColor_ = other->textColor_;
    visible_ = other->visible_;
    width_ = other->width_;
    Changed(false);
}

// ---- TcxEditButtons ----------------------------------------------------------------

TClass TcxEditButtons::StaticClass() { return DefineClass<TcxEditButtons, TOwnedCollection>("TcxEditButtons"); }

int TcxEditButtons::VisibleCount() const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        count += Items(i)->Visible() ? 1 : 0;
    return count;
}

// The item argument is ignored: a change to one button and a change to the whole collection raise
// the same event.
void TcxEditButtons::Update(TCollectionItem*)
{
    if (OnChange)
        OnChange(this);
}

// ---- TcxEditAlignment --------------------------------------------------------------

TClass TcxEditAlignment::StaticClass()
{
    return DefineClass<TcxEditAlignment, TPersistent>("TcxEditAlignment", [](ClassBuilder<TcxEditAlignment>& b) {
        // The value alone cannot tell an assigned alignment from an unassigned one, so storing is
        // left to a test and no default value is declared.
        b.Property("Horz", &TcxEditAlignment::Horz, &TcxEditAlignment::SetHorz)
            .NoDefault()
            .Stored(&TcxEditAlignment::IsHorzStored);
        b.Property("Vert", &TcxEditAlignment::Vert, &TcxEditAlignment::SetVert)
            .NoDefault()
            .Stored(&TcxEditAlignment::IsVertStored);
    });
}

void TcxEditAlignment::DoChanged()
{
    if (OnChanged)
        OnChanged(this);
}

void TcxEditAlignment::SetHorz(TAlignment value)
{
    // Setting the value already held still counts while it is unassigned, since it turns an
    // inherited alignment into an explicit one. Vert has no such mark and compares values alone.
    if (isHorzAssigned_ && horz_ == value)
        return;
    horz_ = value;
    isHorzAssigned_ = true;
    DoChanged();
}

void TcxEditAlignment::SetVert(TcxEditVertAlignment value)
{
    if (vert_ == value)
        return;
    vert_ = value;
    DoChanged();
}

void TcxEditAlignment::Reset()
{
    // Drops the mark alone; horz_ and vert_ keep their values. The event fires even if nothing was
    // assigned.
    isHorzAssigned_ = false;
    DoChanged();
}

void TcxEditAlignment::Assign(TPersistent* source)
{
    auto* other = As<TcxEditAlignment>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // The assigned mark is copied with the value, so an unassigned source leaves this object
    // unassigned as well. The event follows whether or not anything differs, which Alignment() has
    // to allow for.
    vert_ = other->vert_;
    horz_ = other->horz_;
    isHorzAssigned_ = other->isHorzAssigned_;
    DoChanged();
}

// ---- TcxCustomEditPropertiesValues -------------------------------------------------

TClass TcxCustomEditPropertiesValues::StaticClass()
{
    return DefineClass<TcxCustomEditPropertiesValues, TPersistent>(
        "TcxCustomEditPropertiesValues", [](ClassBuilder<TcxCustomEditPropertiesValues>& b) {
            // Not stored by itself: setting the properties' own ReadOnly raises this mark again.
            b.Property("ReadOnly", &TcxCustomEditPropertiesValues::ReadOnly,
                       &TcxCustomEditPropertiesValues::SetReadOnly)
                .Stored(false);
        });
}

TcxCustomEditProperties* TcxCustomEditPropertiesValues::Properties() const
{
    // Null when the owner is not a properties object; change reports and update calls then do
    // nothing.
    return dynamic_cast<TcxCustomEditProperties*>(owner_);
}

void TcxCustomEditPropertiesValues::Changed()
{
    if (auto* properties = Properties())
        properties->Changed();
}

// The flag says that the properties' ReadOnly has been assigned, not that the editor is read-only.
// An assigned value of false has this flag at true.
void TcxCustomEditPropertiesValues::SetReadOnly(bool value)
{
    if (readOnly_ == value)
        return;
    readOnly_ = value;
    Changed();
}

void TcxCustomEditPropertiesValues::BeginUpdate()
{
    if (auto* properties = Properties())
        properties->BeginUpdate();
}

void TcxCustomEditPropertiesValues::EndUpdate(bool invokeChanged)
{
    if (auto* properties = Properties())
        properties->EndUpdate(invokeChanged);
}

// Clearing the mark hands the read-only decision back to the provider; the properties' readOnly_
// field is left alone.
void TcxCustomEditPropertiesValues::RestoreDefaults() { SetReadOnly(false); }

void TcxCustomEditPropertiesValues::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomEditPropertiesValues>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    SetReadOnly(other->readOnly_);
}

// ---- TcxCustomEditDefaultValuesProvider --------------------------------------------

TClass TcxCustomEditDefaultValuesProvider::StaticClass()
{
    return DefineClass<TcxCustomEditDefaultValuesProvider, TcxInterfacedPersistent>(
        "TcxCustomEditDefaultValuesProvider");
}

// Detaches this provider from the live properties objects that use it. The loop runs over the
// shared list itself, so nothing called from it may construct or destroy a properties object.
void TcxCustomEditDefaultValuesProvider::ClearUsers()
{
    for (TcxCustomEditProperties* properties : TheUnit().properties)
        if (properties->IDefaultValuesProvider() && properties->IDefaultValuesProvider()->GetInstance() == this)
            properties->ForgetIDefaultValuesProvider();
}

void TcxCustomEditDefaultValuesProvider::Destroy()
{
    // Done before the base teardown, while GetInstance() comparisons still work, so that no
    // properties object keeps pointing at a provider that is gone.
    ClearUsers();
    TcxInterfacedPersistent::Destroy();
}

// ---- TcxCustomEditProperties -------------------------------------------------------

TClass TcxCustomEditProperties::StaticClass()
{
    return DefineClass<TcxCustomEditProperties, TcxInterfacedPersistent>(
        "TcxCustomEditProperties", [](ClassBuilder<TcxCustomEditProperties>& b) {
            using P = TcxCustomEditProperties;
            // Alignment and ReadOnly use a stored test in place of a fixed default, because their
            // unassigned values depend on the provider.
            b.Property("Alignment", &P::Alignment, &P::SetAlignment).Stored(&P::IsAlignmentStored);
            b.Property("AssignedValues", &P::AssignedValues, &P::SetAssignedValues);
            b.Property("AutoSelect", &P::AutoSelect, &P::SetAutoSelect).Default(true);
            b.Property("BeepOnError", &P::BeepOnError, &P::SetBeepOnError).Default(false);
            b.Property("Buttons", &P::Buttons, &P::SetButtons);
            b.Property("ButtonsViewStyle", &P::ButtonsViewStyle, &P::SetButtonsViewStyle).Default(bvsNormal);
            b.Property("ClearKey", &P::ClearKey, &P::SetClearKey).Default(0);
            b.Property("ClickKey", &P::ClickKey, &P::SetClickKey).Default(16397);
            b.Property("ImmediatePost", &P::ImmediatePost, &P::SetImmediatePost).Default(false);
            b.Property("ReadOnly", &P::ReadOnly, &P::SetReadOnly).Stored(&P::IsReadOnlyStored);
            b.Property("UseLeftAlignmentOnEditing", &P::UseLeftAlignmentOnEditing, &P::SetUseLeftAlignmentOnEditing)
                .Stored(&P::IsUseLeftAlignmentOnEditingStored);
            b.Property("ValidateOnEnter", &P::ValidateOnEnter, &P::SetValidateOnEnter).Default(false);
            b.EventProperty("OnButtonClick", &P::OnButtonClick);
            b.EventProperty("OnChange", &P::OnChange);
            b.EventProperty("OnEditValueChanged", &P::OnEditValueChanged);
            b.EventProperty("OnValidate", &P::OnValidate);
        });
}

void TcxCustomEditProperties::Construct(TPersistent* owner)
{
    // Entering the shared list is what lets a provider find and detach this object later.
    TheUnit().properties.push_back(this);
    TcxInterfacedPersistent::Construct(owner);
    freeNotificator_.reset(CreateObject<TcxFreeNotificator>(nullptr));
    freeNotificator_->OnComponentFreed = TcxFreeNotificationEvent::Bind(this, &TcxCustomEditProperties::FreeNotificationRelay);
    // Two alignments are kept: alignment_ holds the real setting, while workAlignment_ is the copy
    // handed to callers. The change handler is attached to the working copy alone.
    workAlignment_.reset(CreateObject<TcxEditAlignment>(this));
    workAlignment_->OnChanged = TNotifyEvent::Bind(this, &TcxCustomEditProperties::AlignmentChangedHandler);
    alignment_.reset(CreateObject<TcxEditAlignment>(this));
    // The class comes from a method, so a descendant can supply a record with more marks.
    assignedValues_.reset(CreateInstance<TcxCustomEditPropertiesValues>(GetAssignedValuesClass(), this));
    buttons_.reset(CreateObject<TcxEditButtons>(this));
    buttons_->OnChange = TNotifyEvent::Bind(this, &TcxCustomEditProperties::ButtonsChanged);
    useLeftAlignmentOnEditing_ = DefaultUseLeftAlignmentOnEditing();
}

void TcxCustomEditProperties::Destroy()
{
    // Cleared first, so that nothing running during the teardown below can consult the provider.
    provider_ = nullptr;
    buttons_.reset();
    alignment_.reset();
    assignedValues_.reset();
    workAlignment_.reset();
    freeNotificator_.reset();
    std::erase(TheUnit().properties, this);
    TcxInterfacedPersistent::Destroy();
}

bool TcxCustomEditProperties::IsOwnerDestroying() const
{
    // An owner that is missing or is not a component gives false.
    return InState(As<TComponent>(GetOwner()), csDestroying);
}

// A call dropped because of the lock is not remembered. The last EndUpdate calls back here by
// itself, whether or not anything changed in between.
void TcxCustomEditProperties::Changed()
{
    if (ChangedLocked() || IsOwnerDestroying())
        return;
    if (ChangeNotification)
        ChangeNotification(this);
}

void TcxCustomEditProperties::EndUpdate(bool invokeChanged)
{
    // An unmatched call is ignored, keeping the count from going negative. With a count of 2 the
    // first call leaves 1 and stays silent; the second reaches 0 and notifies.
    if (updateCount_ <= 0)
        return;
    if (--updateCount_ == 0 && invokeChanged)
        Changed();
}

void TcxCustomEditProperties::ButtonsChanged(TObject*) { Changed(); }

void TcxCustomEditProperties::AlignmentChangedHandler(TObject*)
{
    // Writes a caller's edit of the working copy back to the real setting. alignment_ has no
    // handler of its own, so the copy does not loop back.
    alignment_->Assign(workAlignment_.get());
    Changed();
}

void TcxCustomEditProperties::BaseSetAlignment(TcxEditAlignment* value)
{
    alignment_->Assign(value);
    Changed();
}

// Refreshes and returns the same working object each time, filling in the default horizontal
// alignment when none is assigned. The contents of an earlier result are therefore overwritten by
// the next call.
TcxEditAlignment* TcxCustomEditProperties::Alignment() const
{
    // Assign raises the event even for equal values; with the handler still attached, merely
    // reading the alignment would report a change.
    workAlignment_->OnChanged.Clear();
    workAlignment_->Assign(alignment_.get());
    // While the owner is being written out the raw setting is shown, so that a provider's default
    // does not pass for the object's own value.
    bool writing = IsAlignmentStored() && InState(GetOwnerComponent(GetOwner()), csWriting);
    if (!writing && !alignment_->IsHorzAssigned())
        workAlignment_->ShowHorz(const_cast<TcxCustomEditProperties*>(this)->GetDefaultHorzAlignment());
    workAlignment_->OnChanged =
        TNotifyEvent::Bind(const_cast<TcxCustomEditProperties*>(this), &TcxCustomEditProperties::AlignmentChangedHandler);
    return workAlignment_.get();
}

TAlignment TcxCustomEditProperties::GetDefaultHorzAlignment()
{
    return provider_ ? provider_->DefaultAlignment() : alignment_->Horz();
}

TClass TcxCustomEditProperties::GetAssignedValuesClass() { return TcxCustomEditPropertiesValues::StaticClass(); }

std::string TcxCustomEditProperties::GetValidateErrorText(int) { return cxGetResourceString(cxSEditValidateErrorText); }

bool TcxCustomEditProperties::GetReadOnly()
{
    // An explicit setting wins, then the provider's default, and without either the answer is
    // false.
    if (assignedValues_->ReadOnly())
        return readOnly_;
    return provider_ ? provider_->DefaultReadOnly() : false;
}

void TcxCustomEditProperties::SetReadOnly(bool value)
{
    // An equal value returns early just when it was already assigned; otherwise an explicit false
    // must still be recorded over the provider's default.
    if (assignedValues_->ReadOnly() && readOnly_ == value)
        return;
    // The mark reports a change only when it flips, so the notification is left to EndUpdate,
    // which gives one in either case.
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    readOnly_ = value;
    assignedValues_->SetReadOnly(true);
}

bool TcxCustomEditProperties::CanModify()
{
    // An explicit false permits changes without asking the provider. If the setting is unassigned,
    // a provider that is not read-only still has the last word through DefaultCanModify; with no
    // provider the answer is true.
    if (assignedValues_->ReadOnly() && !readOnly_)
        return true;
    if (!GetReadOnly() && provider_)
        return provider_->DefaultCanModify();
    return !GetReadOnly();
}

// The owner is classified on the first call and the answer is kept in ownerKind_, so the owner
// must be in place by then and must not change kind later.
void TcxCustomEditProperties::SetIDefaultValuesProvider(IcxEditDefaultValuesProvider* value)
{
    provider_ = value;
    // Editors (controls) re-read their defaults; repository items and
    // columns hear of them through the editors that use them.
    if (ownerKind_ == OwnerKind::Unknown) ownerKind_ = Is<TcxCustomEdit>(GetOwner()) ? OwnerKind::Editor : OwnerKind::Other;
    if (ownerKind_ == OwnerKind::Editor) DefaultValuesChanged();
}

bool TcxCustomEditProperties::DisplayFormatDefined()
{
    // The argument is true unless the options contain dfoNoCurrencyValue. Without a provider no
    // format is defined.
    return provider_ && provider_->IsDisplayFormatDefined(!GetDisplayFormatOptions().Contains(dfoNoCurrencyValue));
}

TcxDataEditValueSource TcxCustomEditProperties::GetValueEditorEditValueSource(bool editFocused)
{
    // A focused editor works on the value itself; formatted text is used for an unfocused one, and
    // then only if formatting is supported and the provider defines a format.
    if (editFocused || !GetDisplayFormatOptions().Contains(dfoSupports) || !provider_)
        return evsValue;
    return DisplayFormatDefined() ? evsText : evsValue;
}

// Picks out editors that show the value while focused and text otherwise. The base
// GetEditValueSource gives evsValue for both, so a descendant must override it for this to be
// true.
bool TcxCustomEditProperties::IsValueEditorWithValueFormatting()
{
    return GetDisplayFormatOptions().Contains(dfoSupports) && GetEditValueSource(true) == evsValue &&
           GetEditValueSource(false) == evsText && DisplayFormatDefined();
}

TcxDataEditValueSource TcxCustomEditProperties::GetEditValueSource(bool) { return evsValue; }

std::string TcxCustomEditProperties::GetDisplayText(const Variant&, bool) { return {}; }

TcxEditSupportedOperations TcxCustomEditProperties::GetSupportedOperations()
{
    // Having a button is enough for hot tracking, even if that button is hidden.
    return buttons_->Count() > 0 ? TcxEditSupportedOperations{esoHotTrack} : TcxEditSupportedOperations{};
}

bool TcxCustomEditProperties::IsEditValueValid(Variant&, bool) { return true; }

void TcxCustomEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool)
{
    displayValue = editValue;
}

// Compares what would be displayed, so two different edit values count as equal when they prepare
// to the same display value.
bool TcxCustomEditProperties::CompareDisplayValues(const Variant& value1, const Variant& value2)
{
    Variant display1, display2;
    PrepareDisplayValue(value1, display1, false);
    PrepareDisplayValue(value2, display2, false);
    return VarEqualsExact(display1, display2);
}

void TcxCustomEditProperties::ValidateDisplayValue(Variant& displayValue, std::string& errorText, bool& error,
                                                   TcxCustomEdit* edit)
{
    if (!CanValidate())
        return;
    // The standard text is filled in before the handler runs, so the handler can see it and
    // replace it. A text supplied by the caller is kept.
    if (errorText.empty())
        errorText = GetValidateErrorText(0);
    bool changed = false;
    if (edit)
        DoValidate(displayValue, errorText, error, edit, changed);
}

void TcxCustomEditProperties::DoValidate(Variant& displayValue, std::string& errorText, bool& error,
                                         TcxCustomEdit* edit, bool& isUserErrorDisplayValue)
{
    isUserErrorDisplayValue = false;
    if (!edit || !edit->IsOnValidateEventAssigned())
        return;
    // Kept to find out afterwards whether the handler put in a display value of its own.
    Variant before = displayValue;
    // The handler may free the editor (and these properties with it).
    auto alive = edit->AliveToken();
    edit->DoOnValidate(displayValue, errorText, error);
    // After the editor has been freed neither it nor this object may be touched, so the token is
    // tested first. Without an error the handler's display value stands as it is.
    if (!*alive || !error)
        return;
    // On an error, a value altered by the handler is kept and flagged; an untouched one is
    // replaced by what the editor shows now. The comparison is on text, so the number 5 turned
    // into the string "5" counts as untouched.
    if (VarToStr(displayValue) != VarToStr(before))
        isUserErrorDisplayValue = true;
    else
        displayValue = Variant(edit->GetDisplayValue());
}

TClass TcxCustomEditProperties::GetContainerClass() { return TcxCustomEdit::StaticClass(); }
TClass TcxCustomEditProperties::GetStyleClass() { return TcxEditStyle::StaticClass(); }
TClass TcxCustomEditProperties::GetStyleExClass() { return TcxEditStyleEx::StaticClass(); }
TClass TcxCustomEditProperties::GetViewInfoClass() { return TcxCustomEditViewInfo::StaticClass(); }
TClass TcxCustomEditProperties::GetViewDataClass() { return TcxCustomEditViewData::StaticClass(); }

// The caller owns the result; the size methods below hold it in an ObjectPtr that frees it on
// return.
TcxCustomEditViewData* TcxCustomEditProperties::CreateViewData(TcxCustomEditStyle* style, bool isInplace)
{
    return CreateInstance<TcxCustomEditViewData>(GetViewDataClass(), this, style, isInplace);
}

SIZE TcxCustomEditProperties::GetEditSize(TcxCanvas* canvas, TcxCustomEditStyle* style, bool isInplace,
                                          const Variant& editValue, const TcxEditSizeProperties& sizeProperties)
{
    ObjectPtr<TcxCustomEditViewData> viewData(CreateViewData(style, isInplace));
    return viewData->GetEditSize(canvas, editValue, sizeProperties);
}

// Gives two results: the constant part is returned, and the minimum content size comes back
// through minContentSize.
SIZE TcxCustomEditProperties::GetEditConstantPartSize(TcxCanvas* canvas, TcxCustomEditStyle* style, bool isInplace,
                                                      const TcxEditSizeProperties& sizeProperties,
                                                      SIZE& minContentSize)
{
    ObjectPtr<TcxCustomEditViewData> viewData(CreateViewData(style, isInplace));
    SIZE size{};
    viewData->GetEditConstantPartSize(canvas, sizeProperties, minContentSize, size);
    return size;
}

SIZE TcxCustomEditProperties::GetEditContentSize(TcxCanvas* canvas, TcxCustomEditStyle* style, bool isInplace,
                                                 const Variant& editValue, const TcxEditSizeProperties& sizeProperties)
{
    ObjectPtr<TcxCustomEditViewData> viewData(CreateViewData(style, isInplace));
    return viewData->GetEditContentSize(canvas, editValue, sizeProperties);
}

void TcxCustomEditProperties::RestoreDefaults()
{
    // Can stand outside the lock because alignment_ has no change handler; the notification from
    // EndUpdate covers it too.
    alignment_->Reset();
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    assignedValues_->RestoreDefaults();
}

void TcxCustomEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomEditProperties>(source);
    if (!other) {
        TcxInterfacedPersistent::Assign(source);
        return;
    }
    BeginUpdate();
    quelvo::sys::ScopeGuard endUpdate([this] { EndUpdate(); });
    SetAutoSelect(other->autoSelect_);
    buttons_->Assign(other->buttons_.get());
    SetButtonsViewStyle(other->buttonsViewStyle_);
    beepOnError_ = other->beepOnError_;
    clearKey_ = other->clearKey_;
    clickKey_ = other->clickKey_;
    SetUseLeftAlignmentOnEditing(other->useLeftAlignmentOnEditing_);
    // Set directly, so DefaultValuesChanged is not called as it may be in
    // SetIDefaultValuesProvider. This object is in the shared list, so the provider can still
    // detach it.
    provider_ = other->provider_;
    BaseSetAlignment(other->Alignment());
    // The mark is cleared first and raised again only for a source with an explicit setting.
    // Otherwise an old assignment here would go on hiding the provider's default.
    assignedValues_->SetReadOnly(false);
    if (other->assignedValues_->ReadOnly())
        SetReadOnly(other->readOnly_);
    immediatePost_ = other->immediatePost_;
    allowMouseWheel_ = other->allowMouseWheel_;
    validateOnEnter_ = other->validateOnEnter_;
    // Both objects now call the same handlers. ChangeNotification is not copied, as it serves
    // whoever listens to this particular object.
    OnButtonClick = other->OnButtonClick;
    OnChange = other->OnChange;
    OnEditValueChanged = other->OnEditValueChanged;
    OnValidate = other->OnValidate;
}

// ---- unit functions ----------------------------------------------------------------

TcxRegisteredClasses* GetRegisteredEditProperties()
{
    auto& registered = TheUnit().registered;
    if (!registered)
        registered.reset(CreateObject<TcxRegisteredClasses>(true));
    return registered.get();
}

// This is the live list, not a snapshot: it changes whenever a properties object is constructed or
// destroyed.
const std::vector<TcxCustomEditProperties*>& cxEditPropertiesList() { return TheUnit().properties; }

TComponent* GetOwnerComponent(TPersistent* persistent)
{
    // Climbs the owners until a component turns up: from a button collection to its properties,
    // and on to the editor that owns them. A chain without a component ends in null.
    while (persistent && !Is<TComponent>(persistent))
        persistent = persistent->GetOwner();
    return As<TComponent>(persistent);
}

TShiftState ButtonToShift(TMouseButton button)
{
    switch (button) {
    case mbLeft: return TShiftState{ssLeft};
    case mbRight: return TShiftState{ssRight};
    case mbMiddle: return TShiftState{ssMiddle};
    }
    return {};
}

TShiftState cxButtonToShift(TcxMouseButton button)
{
    switch (button) {
    case cxmbLeft: return TShiftState{ssLeft};
    case cxmbRight: return TShiftState{ssRight};
    case cxmbMiddle: return TShiftState{ssMiddle};
    // No button maps to the empty set, as does a value outside the listed cases.
    case cxmbNone: break;
    }
    return {};
}

WPARAM ShiftStateToKeys(TShiftState shift)
{
    WPARAM keys = 0;
    // Flags without an entry here, such as Alt, are dropped. Shift with the left button gives 4 |
    // 1 = 5.
    const std::pair<TShiftStateFlag, WPARAM> map[] = {
        {ssShift, MK_SHIFT}, {ssCtrl, MK_CONTROL}, {ssLeft, MK_LBUTTON}, {ssRight, MK_RBUTTON}, {ssMiddle, MK_MBUTTON}};
    for (const auto& [flag, key] : map)
        if (shift.Contains(flag))
            keys |= key;
    return keys;
}

// SendMessage returns after the control has handled the key, so the control may already have
// changed or gone when the caller continues.
void SendKeyDown(TWinControl* control, WORD key) { SendMessageA(control->Handle(), WM_KEYDOWN, key, 0); }
void SendKeyPress(TWinControl* control, char key)
{
    // Where char is signed, a character such as 0xE9 would be sign-extended into a huge key code;
    // the cast keeps it at 233.
    SendMessageA(control->Handle(), WM_CHAR, static_cast<unsigned char>(key), 0);
}
void SendKeyUp(TWinControl* control, WORD key) { SendMessageA(control->Handle(), WM_KEYUP, key, 0); }

// Each dimension is raised separately: 40 by 10 with a minimum of 50 by 5 becomes 50 by 10.
void CheckSize(SIZE& size, const SIZE& minSize)
{
    size.cx = std::max(size.cx, minSize.cx);
    size.cy = std::max(size.cy, minSize.cy);
}

bool InternalVarEqualsExact(const Variant& v1, const Variant& v2)
{
    // The types must match first, so an integer 1 and a floating-point 1.0 are unequal here.
    return VarType(v1) == VarType(v2) && VarEqualsExact(v1, v2);
}

// The union replaces the contents of region; other is only read.
void UniteRegions(TcxRegion* region, TcxRegion* other)
{
    CombineRgn(region->Handle(), region->Handle(), other->Handle(), RGN_OR);
}

namespace {

// A wheel-scrolling cursor: a ring with arrows up and down, hot spot centred.
HCURSOR MakeMouseWheelCursor()
{
    const int size = 32;
    HDC screen = GetDC(nullptr);
    // Made from the screen's context, because a bitmap compatible with a fresh memory context
    // would be monochrome.
    HBITMAP color = CreateCompatibleBitmap(screen, size, size);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, mask);
    RECT all{0, 0, size, size};
    // In the mask, white lets the screen show through and black makes the pixel opaque. The disc
    // and both arrows are therefore cut out in black.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, 8, 8, 24, 24);
    const POINT up[] = {{16, 1}, {11, 7}, {21, 7}}, down[] = {{16, 31}, {11, 25}, {21, 25}};
    Polygon(dc, up, 3);
    Polygon(dc, down, 3);
    // The first SelectObject result stays in old, since that is the bitmap to put back at the end.
    SelectObject(dc, color);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // A white disc 10 across inside the mask's opaque 16 leaves a black rim of about (16 - 10) / 2
    // = 3 pixels. The arrows stay black because nothing is painted over them.
    Ellipse(dc, 11, 11, 21, 21);
    // Both bitmaps have to be out of the context before they are used for the cursor and deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    ICONINFO info{};
    // FALSE asks for a cursor, for which the hot spot is honoured; 32 / 2 puts it at 16, 16.
    info.fIcon = FALSE;
    info.xHotspot = info.yHotspot = size / 2;
    info.hbmMask = mask;
    info.hbmColor = color;
    HICON cursor = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of the bitmaps, so these two would leak if left.
    DeleteObject(mask);
    DeleteObject(color);
    return cursor;
}

std::string FilterText(int identifier) { return cxGetResourceStringNet(LoadStr(identifier)); }

} // namespace

void cxEditInitialize()
{
    // The count goes up on every call, but just the one that finds 0 does the work. Each call
    // needs its own cxEditFinalize.
    if (TheUnit().starts++ > 0)
        return;
    // Without a Screen object the cursor is neither made nor registered, and the rest of the
    // set-up goes on.
    if (Screen)
        Screen->SetCursors(crcxEditMouseWheel, MakeMouseWheelCursor());
    DefaultEditStyleController();
    // Lets the filter and data code fetch their texts through this unit until cxEditFinalize
    // clears the pointers.
    cxFilterGetResourceStringFunc = &FilterText;
    cxDataGetResourceStringFunc = &cxGetResourceString;
}

void cxEditFinalize()
{
    auto& unit = TheUnit();
    // A surplus call leaves the count at 0. After two initializations the first finalize goes from
    // 2 to 1 and returns, and the second does the cleanup.
    if (unit.starts == 0 || --unit.starts > 0)
        return;
    // The hooks are withdrawn before the shared objects are freed.
    cxFilterGetResourceStringFunc = nullptr;
    cxDataGetResourceStringFunc = nullptr;
    // Pointers obtained earlier from GetRegisteredEditProperties are invalid from here on; a later
    // request would build a new, empty registry.
    unit.registered.reset();
    FreeDefaultEditStyleController();
}
