/*
 * Implements the common core of the edit controls, standalone on a form or in place inside a
 * container. A user's change asks DoEditing for permission, and InternalSetEditValue then stores
 * it, updates the text and raises events. Leaving, Enter or a post takes the text through
 * ValidateEdit and InternalPostEditValue to the data binding or, in place, to DoPostEditValue. The
 * flags modified_, modifiedAfterEnter_, validated_ and userChange_ steer this path and are saved
 * around steps that would disturb them. Since handlers may free the editor, an AliveToken taken
 * beforehand decides whether members may still be touched.
 */
#include "components/editors/cxEditControl.h"

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxEditViewData.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/update_scope.h"

#include <map>
#include <tuple>

using namespace hostlib;

// ---- TcxEditChangeEventsCatcher ----------------------------------------------------

TClass TcxEditChangeEventsCatcher::StaticClass()
{
    return DefineClass<TcxEditChangeEventsCatcher, TObject>("TcxEditChangeEventsCatcher");
}

// Holds back change events and merges them. While the count is above zero, DoChange and
// DoEditValueChanged just set a flag here, and the last unlock fires each flagged event once.
// Example: two locks, three changes, one unlock leaves the count at 1 and fires nothing; the
// second unlock fires OnChange a single time.
void TcxEditChangeEventsCatcher::Lock(bool lock, bool invokeChangedOnUnlock)
{
    if (lock) {
        // The flags are cleared by the outermost lock alone; a nested lock that cleared them would
        // lose events already recorded.
        if (lockCount_++ == 0)
            OnChangeEvent = OnEditValueChangedEvent = false;
        return;
    }
    // The order of the tests matters: an unlock without a lock stops at the first one, so the
    // count never goes below zero, and the decrement takes place even when the caller wants no
    // events or the editor is loading.
    if (lockCount_ == 0 || --lockCount_ > 0 || !invokeChangedOnUnlock || edit_->IsLoadingOrDestroying())
        return;
    // The change handlers may free the editor, and this with it.
    auto alive = edit_->AliveToken();
    if (OnChangeEvent && edit_->IsOnChangeEventAssigned())
        edit_->DoOnChange();
    // The token is tested first because the flag next to it is a member of this catcher, which
    // dies with the editor.
    if (*alive && OnEditValueChangedEvent && edit_->IsOnEditValueChangedEventAssigned())
        edit_->DoOnEditValueChanged();
}

// ---- repository listener -----------------------------------------------------------

void TcxCustomEdit::RepositoryListener::ItemRemoved(TcxEditRepositoryItem*) { edit_->RepositoryItemRemoved(); }

void TcxCustomEdit::RepositoryListener::PropertiesChanged(TcxEditRepositoryItem* item)
{
    // Nothing is lost by skipping this while loading: Loaded calls PropertiesChanged itself at the
    // end.
    if (!edit_->IsLoadingOrDestroying())
        edit_->PropertiesChanged(item->Properties());
}

// ---- TcxCustomEdit -----------------------------------------------------------------

TClass TcxCustomEdit::StaticClass()
{
    return DefineClass<TcxCustomEdit, TcxContainer>("TcxCustomEdit", [](ClassBuilder<TcxCustomEdit>& b) {
        using C = TcxCustomEdit;
        b.EventProperty("PropertiesEvents", &C::PropertiesEvents);
        // Writing the property goes through SetRepositoryItem, so the class check and the exchange
        // of listeners apply to it too.
        b.Property("RepositoryItem", &C::RepositoryItem, &C::SetRepositoryItem);
    });
}

// The class given here has two uses: Construct creates the editor's own properties from it, and
// IsRepositoryItemAcceptable measures a repository item against it.
TClass TcxCustomEdit::GetPropertiesClass() const { return TcxCustomEditProperties::StaticClass(); }
TClass TcxCustomEdit::GetDataBindingClass() const { return TcxEditDataBinding::StaticClass(); }

TcxContainerStyleClass TcxCustomEdit::GetStyleClass() const
{
    // The cast is needed because asking for the active properties is not a const operation: with a
    // repository item it also hands over the default values provider.
    return const_cast<TcxCustomEdit*>(this)->ActiveProperties()->GetStyleClass();
}

TcxContainerStyleClass TcxCustomEdit::GetStyleExClass() const
{
    return const_cast<TcxCustomEdit*>(this)->ActiveProperties()->GetStyleExClass();
}

TcxContainerViewInfoClass TcxCustomEdit::GetViewInfoClass() const
{
    return const_cast<TcxCustomEdit*>(this)->ActiveProperties()->GetViewInfoClass();
}

TcxContainerStyleValues TcxCustomEdit::GetNotPublishedStyleValues() const
{
    return {csvButtonStyle, csvButtonTransparency, csvPopupBorderStyle};
}

void TcxCustomEdit::Construct(bool isInplace, TComponent* owner)
{
    // Has to be set before the common construction, which reads it to choose auto-sizing and the
    // keys the editor wants.
    isInplace_ = isInplace;
    Construct(owner);
}

void TcxCustomEdit::Construct(TComponent* owner)
{
    // The container asks the properties for its style classes.
    properties_.reset(CreateInstance<TcxCustomEditProperties>(GetPropertiesClass(), this));
    TcxContainer::Construct(owner);
    catcher_.reset(CreateObject<TcxEditChangeEventsCatcher>(this));
    SetControlStyle(ControlStyle() + TControlStyle{csCaptureMouse, csSetCaption});
    SetTabStop(true);
    // The inner edit and the data binding must both exist before ChangeNotification is bound
    // below, because PropertiesChanged uses the two of them.
    CreateInnerEdit();
    if (innerEdit_)
        InitializeInnerEdit();
    dataBinding_.reset(CreateInstance<TcxEditDataBinding>(GetDataBindingClass(), this));
    // An in-place editor starts without auto-size, and SetEditAutoSize refuses to change that
    // later.
    autoSize_ = !isInplace_;
    editValue_ = Variant::Null();
    properties_->ChangeNotification = TNotifyEvent::Bind(this, &TcxCustomEdit::PropertiesChanged);
    if (isInplace_)
        SetKeys(Keys() + TcxKeys{kAll, kArrows});
    // Without an inner edit class the editor's own window receives the keys, so in place it asks
    // for Tab as well.
    if (isInplace_ && !GetInnerEditClass())
        SetKeys(Keys() + TcxKeys{kTab});
    listener_ = std::make_unique<RepositoryListener>(this);
    dblClickTimer_ = CreateObject<TTimer>(static_cast<TComponent*>(this));
    // The timer stays off until ActivateByMouse starts it; its interval is the system's
    // double-click time.
    dblClickTimer_->SetEnabled(false);
    dblClickTimer_->SetInterval(GetDoubleClickTime());
    dblClickTimer_->OnTimer = TNotifyEvent::Bind(this, &TcxCustomEdit::DblClickTimerHandler);
}

void TcxCustomEdit::CreateInnerEdit()
{
    if (!GetInnerEditClass())
        return;
    auto* control = CreateInstance<TWinControl>(GetInnerEditClass(), static_cast<TComponent*>(this));
    // The control and the inner edit interface are separate types, so this cast can fail. The
    // control is then freed and innerEdit_ stays null, which keeps PropertiesChangeLocked true for
    // the editor, since a class is named but no inner edit exists.
    innerEdit_ = dynamic_cast<IcxCustomInnerEdit*>(control);
    if (!innerEdit_)
        control->Free();
}

void TcxCustomEdit::InitializeInnerEdit()
{
    innerEdit_->SetParent(this);
    // From here on a text change in the inner control arrives in ChangeHandler; Destroy takes the
    // binding away again before the editor's parts are freed.
    innerEdit_->SetOnChange(TNotifyEvent::Bind(this, &TcxCustomEdit::ChangeHandler));
    innerEdit_->GetControl()->SetParentShowHint(false);
    SetInnerControl(innerEdit_->GetControl());
}

void TcxCustomEdit::AfterConstruction()
{
    TcxContainer::AfterConstruction();
    // An in-place editor gets neither the provider nor a first display update here. Destroy
    // mirrors this by making the properties forget the provider for standalone editors only.
    if (isInplace_)
        return;
    properties_->SetIDefaultValuesProvider(dataBinding_->IDefaultValuesProvider());
    dataBinding_->UpdateNotConnectedDBEditDisplayValue();
    PropertiesChanged(properties_.get());
    dataBinding_->UpdateDisplayValue();
}

void TcxCustomEdit::BeforeDestruction()
{
    // Set before the base class runs, so that focus, click, refresh and property callbacks
    // arriving during the teardown return early.
    destroying_ = true;
    TcxContainer::BeforeDestruction();
}

// Cuts the ways back into the editor before freeing what they would use: the timer, the inner
// edit's change event, the replaced window procedure, the repository item and the properties'
// notification. Only then do the binding, the properties and the catcher go.
void TcxCustomEdit::Destroy()
{
    destroying_ = true;
    if (dblClickTimer_)
        dblClickTimer_->SetEnabled(false);
    if (innerEdit_)
        innerEdit_->SetOnChange({});
    // The table of locked inner edits holds a plain pointer to this editor, and its entry must not
    // outlive it.
    UnlockInnerEditRepainting();
    if (repositoryItem_) {
        // The item was given a raw pointer to the listener, so it must let go of it before
        // listener_ is reset below.
        repositoryItem_->RemoveListener(listener_.get());
        RemoveFreeNotification(repositoryItem_);
        repositoryItem_ = nullptr;
    }
    listener_.reset();
    if (properties_) {
        properties_->ChangeNotification.Clear();
        if (!isInplace_)
            properties_->ForgetIDefaultValuesProvider();
    }
    dataBinding_.reset();
    properties_.reset();
    catcher_.reset();
    TcxContainer::Destroy();
}

void TcxCustomEdit::Loaded()
{
    TcxContainer::Loaded();
    // The updates below assign values and texts as a by-product of loading. With both locks held
    // they raise no click and their change events are at most recorded.
    LockChangeEvents(true);
    LockClick(true);
    quelvo::sys::ScopeGuard unlock([this] {
        LockClick(false);
        LockChangeEvents(false);
    });
    dataBinding_->UpdateNotConnectedDBEditDisplayValue();
    ShortRefreshContainer(false);
    // ReadState cleared this notification. With a repository item it stays cleared, since changes
    // then arrive through the listener.
    if (!repositoryItem_)
        properties_->ChangeNotification = TNotifyEvent::Bind(this, &TcxCustomEdit::PropertiesChanged);
    // One call catches up with the property changes that went unheard during reading.
    PropertiesChanged(ActiveProperties());
}

void TcxCustomEdit::ReadState(TReader& reader)
{
    // Without this, properties being read would refresh a half-loaded editor; Loaded binds the
    // notification again.
    properties_->ChangeNotification.Clear();
    TcxContainer::ReadState(reader);
}

void TcxCustomEdit::SetName(const std::string& name)
{
    TcxContainer::SetName(name);
    // Comes after the base call so that the binding already sees the new name.
    dataBinding_->UpdateNotConnectedDBEditDisplayValue();
}

void TcxCustomEdit::Notification(TComponent* component, TOperation operation)
{
    TcxContainer::Notification(component, operation);
    // The item is being freed elsewhere; clearing it here keeps repositoryItem_ from dangling and
    // returns the editor to its own properties.
    if (operation == opRemove && component == repositoryItem_)
        SetRepositoryItem(nullptr);
}

// ---- properties and repository item ------------------------------------------------

TcxCustomEditProperties* TcxCustomEdit::InternalGetActiveProperties()
{
    if (!repositoryItem_)
        return properties_.get();
    TcxCustomEditProperties* properties = repositoryItem_->Properties();
    // An item is no control: its properties take the provider silently.
    properties->SetIDefaultValuesProvider(dataBinding_->IDefaultValuesProvider());
    return properties;
}

bool TcxCustomEdit::IsRepositoryItemAcceptable(TcxEditRepositoryItem* item)
{
    // Null is acceptable, because it means detaching the current item.
    return !item || item->Properties()->InheritsFrom(GetPropertiesClass());
}

void TcxCustomEdit::AttachOwnProperties()
{
    // While loading, the binding is left to Loaded, which makes the same one for an editor without
    // an item.
    if (IsLoadingOrDestroying())
        return;
    properties_->ChangeNotification = TNotifyEvent::Bind(this, &TcxCustomEdit::PropertiesChanged);
    properties_->SetIDefaultValuesProvider(dataBinding_->IDefaultValuesProvider());
}

void TcxCustomEdit::SetRepositoryItem(TcxEditRepositoryItem* value)
{
    // Besides saving work, this keeps the listener from being registered a second time with the
    // same item.
    if (value == repositoryItem_)
        return;
    // Checked before anything is changed, so a refused item leaves the editor attached as it was.
    if (!IsRepositoryItemAcceptable(value))
        throw Exception(cxGetResourceString(cxSEditInvalidRepositoryItem));
    RepositoryItemAssigning();
    if (repositoryItem_) {
        repositoryItem_->RemoveListener(listener_.get());
        RemoveFreeNotification(repositoryItem_);
    }
    // Must be stored before the listener is called below: PropertiesChanged works from the active
    // properties, which are chosen by this field.
    repositoryItem_ = value;
    if (value) {
        value->AddListener(listener_.get());
        FreeNotification(value);
        properties_->ForgetIDefaultValuesProvider();
        // The item reports later changes by itself; this direct call applies the state it already
        // has.
        listener_->PropertiesChanged(value);
        properties_->ChangeNotification.Clear();
    } else {
        AttachOwnProperties();
    }
    RepositoryItemAssigned();
}

// The item is going away: the editor falls back to its own properties,
// which must be heard again.
void TcxCustomEdit::RepositoryItemRemoved()
{
    if (repositoryItem_)
        RemoveFreeNotification(repositoryItem_);
    // Cleared first, so that the refresh below reads the editor's own properties and no longer
    // those of the departing item.
    repositoryItem_ = nullptr;
    AttachOwnProperties();
    if (!IsLoadingOrDestroying())
        PropertiesChanged(properties_.get());
}

void TcxCustomEdit::SetDataBinding(TcxEditDataBinding* value)
{
    dataBinding_->GetEditDataBindingInstance();
    // The value's settings are taken over by Assign; the editor goes on owning the binding object
    // it created.
    dataBinding_->Assign(value);
}

bool TcxCustomEdit::IsDBEdit()
{
    // An editor whose binding has no provider counts as not being a database editor.
    IcxEditDefaultValuesProvider* provider = dataBinding_->IDefaultValuesProvider();
    return provider && provider->IsDataStorage();
}

bool TcxCustomEdit::PropertiesChangeLocked() const
{
    // The last test covers construction and a failed inner edit: the class asks for one, but none
    // exists, so there is nothing yet to apply properties to.
    return destroying_ || IsDestroying() || (GetInnerEditClass() && !innerEdit_);
}

void TcxCustomEdit::PropertiesChanged(TObject*)
{
    // Reset even when the rest is locked: a text accepted under the old properties may be refused
    // under the new ones, so it has to be validated again.
    validated_ = false;
    if (PropertiesChangeLocked())
        return;
    if (innerEdit_)
        InternalSetReadOnly(ActiveProperties()->GetReadOnly() || !dataBinding_->GetIsDataAvailable());
    ShortRefreshContainer(false);
}

void TcxCustomEdit::InternalSetReadOnly(bool value)
{
    if (innerEdit_)
        innerEdit_->SetReadOnly(value);
}

bool TcxCustomEdit::IsDBEditPaintCopyDrawing()
{
    return IsDBEdit() && ControlState().Contains(csPaintCopy);
}

// ---- values ------------------------------------------------------------------------

void TcxCustomEdit::LockEditValueChanging(bool lock)
{
    // Locks nest, and a surplus unlock is ignored. While the count is above zero, SetEditValue and
    // SetInternalEditValue return without an error or an event.
    if (lock)
        ++editValueChangingLock_;
    else if (editValueChangingLock_ > 0)
        --editValueChangingLock_;
}

// Decides by the nearest source that has an opinion: in place the properties alone; otherwise a
// ReadOnly set explicitly, in either direction; and failing that the provider's default together
// with the binding's ability to enter edit mode.
bool TcxCustomEdit::CanModify()
{
    TcxCustomEditProperties* properties = ActiveProperties();
    if (isInplace_)
        return properties->CanModify();
    if (properties->IsReadOnlyStored())
        return !properties->ReadOnly();
    IcxEditDefaultValuesProvider* provider = dataBinding_->IDefaultValuesProvider();
    return (!provider || provider->DefaultCanModify()) && dataBinding_->CanSetEditMode();
}

// Asks whether the user's change may go ahead. A binding already modified answers yes at once, so
// OnEditing is not raised for each further keystroke.
bool TcxCustomEdit::DoEditing()
{
    if (!InternalDoEditing())
        return false;
    if (dataBinding_->GetModified())
        return true;
    insideEditing_ = true;
    // Values the OnEditing handler assigns are ignored, since it runs before the change it is
    // asked about.
    LockEditValueChanging(true);
    // The editing handler may free the editor: nothing is edited then.
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard release([this, alive] {
        if (!*alive)
            return;
        LockEditValueChanging(false);
        insideEditing_ = false;
    });
    bool result = CanModify();
    // The handler receives the result by reference and can turn it to false; it is not asked when
    // CanModify has already refused.
    if (result && OnEditing)
        OnEditing(this, result);
    if (!*alive)
        return false;
    // A standalone editor must also get its data source into edit mode, and a failure there
    // refuses the change as well.
    if (result && !isInplace_)
        result = dataBinding_->SetEditMode();
    return result;
}

void TcxCustomEdit::SetEditValue(const Variant& value)
{
    // A locked assignment is dropped, not postponed.
    if (editValueChangingLock_ > 0)
        return;
    LockClick(true);
    // The change handlers may free the editor.
    quelvo::sys::ScopeGuard unlock([this, alive = AliveToken()] {
        if (*alive)
            LockClick(false);
    });
    // Assignments by the program skip the question; userChange_ marks those that come from the
    // user's keys or clipboard.
    if (userChange_ && !DoEditing())
        return;
    InternalSetEditValue(value, true);
}

void TcxCustomEdit::LockClick(bool lock)
{
    if (lock)
        ++clickLock_;
    else if (clickLock_ > 0)
        --clickLock_;
}

void TcxCustomEdit::EnableValidate()
{
    // Stops at zero. ValidateEdit accepts the text unchecked as long as this count is not zero.
    if (validateDisableCount_ > 0)
        --validateDisableCount_;
}

bool TcxCustomEdit::IsValidChar(char key)
{
    IcxEditDefaultValuesProvider* provider = dataBinding_->IDefaultValuesProvider();
    // Without a provider no character is refused here; the provider is the one that knows what the
    // data accepts.
    return !provider || provider->IsValidChar(key);
}

void TcxCustomEdit::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused)
{
    ActiveProperties()->PrepareDisplayValue(editValue, displayValue, editFocused);
}

void TcxCustomEdit::ChangeHandler(TObject*)
{
    // A text change counts as the user's when the editor has the focus; otherwise it is passed on
    // without marking the editor modified.
    if (InternalFocused())
        SetModifiedAfterEnter(true);
    DoChange();
}

void TcxCustomEdit::DoClick()
{
    // Recorded even while clicks are locked, since the lock concerns the Click event and not the
    // change that led here.
    SetModifiedAfterEnter(true);
    if (!IsClickLocked())
        Click();
}

void TcxCustomEdit::SetInternalEditValue(const Variant& value)
{
    if (editValueChangingLock_ > 0)
        return;
    if (userChange_ && !DoEditing())
        return;
    InternalSetEditValue(value, true);
}

void TcxCustomEdit::InternalSetEditValue(const Variant& value, bool)
{
    if (userChange_ && !DoEditing())
        return;
    TcxCustomEditProperties* properties = ActiveProperties();
    // Compared before the old value is overwritten. If the properties do not compare values, this
    // stays false and the value event comes by way of DoChange instead.
    bool changed = properties->CompareEditValue() && !InternalVarEqualsExact(editValue_, value);
    // Stored even when equal, because the comparison decides about events and not about keeping
    // the value.
    editValue_ = value;
    // The change handlers (the text shown, the value changed) may free the
    // editor and its properties.
    const auto alive = AliveToken();
    SynchronizeDisplayValue();
    if (!*alive)
        return;
    // A user's value leaves the editor modified and due for validation; a value set by the program
    // makes it unmodified.
    if (userChange_)
        SetModifiedAfterEnter(true);
    else
        SetModified(false);
    if (!changed)
        return;
    DoEditValueChanged();
    // The token is tested before properties is read, as the pointer may have died with the editor.
    if (*alive && !properties->HasDisplayValue())
        DoChange();
}

// Answers Escape: puts back the stored value of a database editor or, without one, the value saved
// by DoEnter. It does nothing if the user has changed nothing since entering or the properties do
// not support resetting.
void TcxCustomEdit::ResetEditValue()
{
    if (!modifiedAfterEnter_ || !ActiveProperties()->IsResetEditClass())
        return;
    // Holds the events until the method ends, so that handlers see the value after it is restored
    // and, with ImmediatePost, posted.
    ChangeEventsLock unlock(*this);
    modifiedAfterEnter_ = false;
    SetInternalEditValue(IsDBEdit() ? dataBinding_->GetStoredValue() : valueAtEntry_);
    // The value assignment above may have cleared modified_; it is set again so that the restored
    // value still counts as a change to post.
    SetModified(true);
    SelectAll();
    if (ActiveProperties()->ImmediatePost() && CanPostEditValue())
        InternalPostEditValue(false);
}

void TcxCustomEdit::SetModified(bool value)
{
    modified_ = value;
    // An editor that is not modified cannot be modified since entry, so clearing one flag clears
    // the other; SetModifiedAfterEnter keeps the same rule from its side.
    if (!value)
        modifiedAfterEnter_ = false;
}

void TcxCustomEdit::SetModifiedAfterEnter(bool value)
{
    modifiedAfterEnter_ = value;
    if (value) {
        modified_ = true;
        // A new change outdates an earlier successful validation.
        validated_ = false;
    }
}

void TcxCustomEdit::RestoreModified()
{
    if (savedModified_.empty())
        return;
    // The saved flags form a stack, so saves can nest as long as each is paired with one restore.
    // Example: saved as true and true, then cleared by a handler, both come back true. On an empty
    // stack nothing changes.
    std::tie(modified_, modifiedAfterEnter_) = savedModified_.back();
    savedModified_.pop_back();
}

// ---- change events -----------------------------------------------------------------

bool TcxCustomEdit::IsOnChangeEventAssigned()
{
    // Handlers may sit on the editor's own properties and on the repository item's; either one is
    // enough to make the event worth raising.
    return properties_->OnChange || ActiveProperties()->OnChange;
}

bool TcxCustomEdit::IsOnEditValueChangedEventAssigned()
{
    return properties_->OnEditValueChanged || ActiveProperties()->OnEditValueChanged;
}

bool TcxCustomEdit::IsOnValidateEventAssigned()
{
    return properties_->OnValidate || ActiveProperties()->OnValidate;
}

// In place the handlers see the editor modified; the flags come back after.
template <class Fire>
void TcxCustomEdit::FireInplaceGuarded(Fire&& fire)
{
    if (!isInplace_) {
        fire();
        return;
    }
    SaveModified();
    quelvo::sys::ScopeGuard restore([this, alive = AliveToken()] {
        if (*alive)
            RestoreModified();
    });
    modified_ = modifiedAfterEnter_ = true;
    fire();
}

void TcxCustomEdit::DoChange()
{
    if (IsLoadingOrDestroying())
        return;
    // The change handlers may free the editor (an in-place one with its container).
    auto alive = AliveToken();
    if (IsOnChangeEventAssigned()) {
        // While locked, repeated changes collapse into one flag that the catcher replays.
        if (AreChangeEventsLocked())
            catcher_->OnChangeEvent = true;
        else
            FireInplaceGuarded([this] { DoOnChange(); });
    }
    if (!*alive)
        return;
    TcxCustomEditProperties* properties = ActiveProperties();
    // With properties that neither keep a display value nor compare edit values, no other place
    // reports a new value, so a change is taken as one.
    if (!properties->HasDisplayValue() && !properties->CompareEditValue())
        DoEditValueChanged();
}

void TcxCustomEdit::DoEditValueChanged()
{
    if (IsLoadingOrDestroying() || !IsOnEditValueChangedEventAssigned())
        return;
    if (AreChangeEventsLocked())
        catcher_->OnEditValueChangedEvent = true;
    else
        FireInplaceGuarded([this] { DoOnEditValueChanged(); });
}

void TcxCustomEdit::DoOnChange()
{
    auto alive = AliveToken();
    // The editor's own handler runs first and the item's second. The repositoryItem_ test below
    // prevents a double call, since without an item the active properties are these same ones.
    if (properties_->OnChange)
        properties_->OnChange(this);
    if (*alive && repositoryItem_ && ActiveProperties()->OnChange)
        ActiveProperties()->OnChange(this);
}

void TcxCustomEdit::DoOnEditValueChanged()
{
    auto alive = AliveToken();
    if (properties_->OnEditValueChanged)
        properties_->OnEditValueChanged(this);
    if (*alive && repositoryItem_ && ActiveProperties()->OnEditValueChanged)
        ActiveProperties()->OnEditValueChanged(this);
}

// Both handlers work on the same three references, so the item's handler sees the text and the
// error state the editor's own handler left.
void TcxCustomEdit::DoOnValidate(Variant& displayValue, std::string& errorText, bool& error)
{
    auto alive = AliveToken();
    if (properties_->OnValidate)
        properties_->OnValidate(this, displayValue, errorText, error);
    if (*alive && repositoryItem_ && ActiveProperties()->OnValidate)
        ActiveProperties()->OnValidate(this, displayValue, errorText, error);
}

// ---- in-place activation -----------------------------------------------------------

void TcxCustomEdit::Activate(TcxCustomEditData*& editData)
{
    // A double click pending from an earlier press that opened this editor
    // belongs to that editing: a press on the editor opened anew is a click.
    if (dblClickTimer_)
        dblClickTimer_->SetEnabled(false);
    // Created on the first activation and returned through the reference, so the caller can pass
    // the same object in again next time.
    if (!editData && GetEditDataClass())
        editData = CreateInstance<TcxCustomEditData>(GetEditDataClass(), this);
    editData_ = editData;
    if (editData_)
        DoClearEditData(editData_);
    SetVisible(true);
    if (HandleAllocated() && CanFocus()) {
        SetFocus();
        if (ActiveProperties()->AutoSelect())
            SelectAll();
    }
    SynchronizeDisplayValue();
    // Comes last: focusing and synchronising the text may mark the editor modified, though the
    // user has typed nothing yet.
    SetModified(false);
}

void TcxCustomEdit::DoClearEditData(TcxCustomEditData* editData)
{
    // Initialises just the data of the current activation, and just when it is marked cleared; the
    // mark is then taken off, so the next activation finds the data as it was left.
    if (editData != editData_ || !editData->Cleared())
        return;
    InitializeEditData();
    editData->SetCleared(false);
}

// ---- validation --------------------------------------------------------------------

bool TcxCustomEdit::ValidateEdit(bool raiseError)
{
    // There is nothing to check if the user changed nothing since entering, the text was already
    // accepted, or validation is switched off. All three count as valid.
    if (!modifiedAfterEnter_ || validated_ || validateDisableCount_ != 0)
        return true;
    Variant displayValue(GetDisplayValue());
    std::string errorText;
    bool error = false;
    TcxCustomEditProperties* properties = ActiveProperties();
    // The validate handler may free the editor: nothing is validated then.
    auto alive = AliveToken();
    if (properties->CanValidate())
        properties->ValidateDisplayValue(displayValue, errorText, error, this);
    if (!*alive)
        return false;
    if (!error) {
        // The validated text may differ from the typed one, so it is set as a new value; a change
        // by the user needs permission for that first.
        if (!userChange_ || DoEditing())
            InternalValidateDisplayValue(displayValue);
        if (!*alive)
            return false;
        if (!isInplace_ && !InternalFocused())
            modifiedAfterEnter_ = false;
        // Spares the handlers a second run when leaving and posting follow each other. New input
        // or changed properties reset it.
        validated_ = true;
        return true;
    }
    const std::string validatedText = VarToStr(displayValue);
    // The text validation produced comes back whether or not an error is
    // raised; the error's focus and the messages let through may reach
    // handlers that free the editor (a form released by its handler).
    quelvo::sys::ScopeGuard restore([this, validatedText, &alive] {
        if (*alive)
            RestoreDisplayAfterError(validatedText);
    });
    if (raiseError) {
        // Throws when there is an error text, so the message pump below is reached just for an
        // error without a text.
        HandleValidationError(errorText);
        if (*alive)
            Application->ProcessMessages();
    }
    return false;
}

void TcxCustomEdit::RestoreDisplayAfterError(const std::string& displayValue)
{
    // An unchanged text is left alone, which also avoids needless change events.
    if (destroying_ || GetDisplayValue() == displayValue)
        return;
    SetInternalDisplayValue(Variant(displayValue));
    if (!Visible())
        return;
    SelectAll();
    if (!IsEditClass())
        UpdateDrawValue();
}

void TcxCustomEdit::InternalValidateDisplayValue(const Variant& displayValue)
{
    // Setting the text alters the modified flags, yet validating is no edit by the user, so they
    // are put back afterwards.
    SaveModified();
    // The change handlers may free the editor.
    quelvo::sys::ScopeGuard restore([this, alive = AliveToken()] {
        if (*alive)
            RestoreModified();
    });
    InternalSetDisplayValue(displayValue);
}

// Taking the focus back reaches the handlers of the control that had it,
// which may free the editor: its error is no one's then and is not raised.
void TcxCustomEdit::HandleValidationError(const std::string& errorText)
{
    if (!InternalFocused() && Visible() && CanFocus()) {
        const auto alive = AliveToken();
        {
            // Taking the focus would otherwise start the normal enter and exit work, including
            // another validation. DoEnter, DoHideEdit and FocusChanged read this flag and skip
            // that work.
            errorHandling_ = true;
            quelvo::sys::ScopeGuard done([this, &alive] {
                if (*alive)
                    errorHandling_ = false;
            });
            // The inner control is preferred because typing goes there; the editor's own window is
            // the fallback.
            if (innerEdit_ && innerEdit_->GetControl()->CanFocus())
                innerEdit_->GetControl()->SetFocus();
            else
                SetFocus();
        }
        if (!*alive)
            return;
    }
    if (Visible())
        SelectAll();
    if (ActiveProperties()->BeepOnError())
        MessageBeep(0);
    // An empty text gives the focus, the selection and perhaps a beep, but no exception.
    // PostingFailed relies on this.
    if (!errorText.empty())
        throw Exception(errorText);
}

void TcxCustomEdit::PostValidationError(const std::string& text)
{
    // The message carries a number instead of the text: the text waits in the map under that
    // number, and the exception is raised later from the message loop.
    const WPARAM serial = nextErrorSerial_++;
    pendingErrors_[serial] = text;
    if (HandleAllocated())
        PostMessageA(Handle(), CM_EDITVALIDATIONERROR, serial, 0);
}

// Only a text this editor posted itself is raised; any other number is a
// stray message and changes nothing.
void TcxCustomEdit::CMEditValidationError(TMessage& m)
{
    auto pending = pendingErrors_.find(m.WParam);
    if (pending == pendingErrors_.end())
        return;
    std::string text = std::move(pending->second);
    // Taken out before throwing, so the same text cannot be raised twice.
    pendingErrors_.erase(pending);
    throw Exception(text);
}

// ---- posting -----------------------------------------------------------------------

bool TcxCustomEdit::CanPostEditValue() { return dataBinding_->GetModified() && !IsDesigning(); }

void TcxCustomEdit::PostEditValue()
{
    // A modified binding is validated and posted. Without a modification, the focused editor may
    // still post its value, if DoEditing agrees.
    if (CanPostEditValue()) {
        InternalPostEditValue(true);
        return;
    }
    if (!InternalFocused() || !DoEditing())
        return;
    SetModifiedAfterEnter(true);
    // Marks the value as accepted, since the post below runs without validation.
    validated_ = true;
    // The post's handlers may free the editor.
    quelvo::sys::ScopeGuard done([this, alive = AliveToken()] {
        if (*alive)
            modifiedAfterEnter_ = false;
    });
    InternalPostEditValue(false);
}

// The validate, post and change handlers may free the editor: nothing of it
// is touched after them then.
void TcxCustomEdit::InternalPostEditValue(bool validateEdit)
{
    const auto alive = AliveToken();
    if (validateEdit) {
        const bool userChange = userChange_;
        // Validation may assign a corrected value. That is no input by the user, so it must not
        // ask OnEditing for permission.
        userChange_ = false;
        quelvo::sys::ScopeGuard restore([this, userChange, &alive] {
            if (*alive)
                userChange_ = userChange;
        });
        if (!ValidateEdit(true) || !*alive)
            return;
    }
    // Copied because the catch block needs it even if the editor has been freed by then.
    const bool inplace = isInplace_;
    BeforePosting();
    try {
        // Its scope ends inside the try block, so AfterPosting runs before PostingFailed when the
        // post throws.
        quelvo::sys::ScopeGuard after([this, &alive] {
            if (*alive)
                AfterPosting();
        });
        if (inplace) {
            DoPostEditValue();
            // Skipped when the post throws, which leaves the value marked modified and ready for
            // another attempt.
            if (*alive)
                SetModified(false);
        } else {
            dataBinding_->SetStoredValue(GetEditValue());
        }
    } catch (...) {
        if (inplace)
            return;  // the list control has reported it already
        if (*alive)
            PostingFailed();
        throw;
    }
}

// The empty text brings the user back to the field without throwing, because the caller rethrows
// the original exception itself.
void TcxCustomEdit::PostingFailed() { HandleValidationError({}); }

// ---- keys --------------------------------------------------------------------------

bool TcxCustomEdit::IsEditorKey(WORD key, TShiftState shift)
{
    // A key that clicks the button is kept from the container's own key handling; this applies
    // only if the editor has a button to click.
    return ViewInfo()->ButtonCount() > 0 && ShortCut(key, shift) == ActiveProperties()->ClickKey();
}

void TcxCustomEdit::KeyDown(WORD& key, TShiftState shift)
{
    // Valid just between one key-down and the character that follows it, so a new key starts
    // clean.
    escapeHandled_ = false;
    // The application's key handlers may free the editor.
    auto alive = AliveToken();
    if (!IsEditorKey(key, shift))
        TcxContainer::KeyDown(key, shift);
    if (*alive && key != 0)
        DoEditKeyDown(key, shift);
}

void TcxCustomEdit::KeyPress(char& key)
{
    // The key-down has already restored the value. Its character is dropped so that the same press
    // does not act a second time elsewhere.
    if (key == '\x1B' && escapeHandled_) {
        escapeHandled_ = false;
        key = 0;
        return;
    }
    auto alive = AliveToken();
    TcxContainer::KeyPress(key);
    if (*alive && key != 0)
        DoEditKeyPress(key);
}

void TcxCustomEdit::KeyUp(WORD& key, TShiftState shift)
{
    auto alive = AliveToken();
    TcxContainer::KeyUp(key, shift);
    if (*alive && key != 0)
        DoEditKeyUp(key, shift);
}

void TcxCustomEdit::ValidateKeyPress(char& key)
{
    // Control characters pass unchecked. The cast matters for characters above 127: a signed char
    // holding 0xE9 would be -23 and pass as a control character, while unsigned it is 233 and gets
    // checked.
    bool valid = static_cast<unsigned char>(key) < 32 || IsValidChar(key);
    if (valid && !dataBinding_->GetModified() && CanKeyPressModifyEdit(key))
        valid = DoEditing();
    if (!valid)
        key = 0;
}

bool TcxCustomEdit::ValidateKeyDown(WORD& key, TShiftState shift)
{
    // Asks for permission only when the key would change the text and nothing has been modified so
    // far.
    return dataBinding_->GetModified() || !CanKeyDownModifyEdit(key, shift) || DoEditing();
}

void TcxCustomEdit::DoAfterKeyDown(WORD& key, TShiftState shift) { OnAfterKeyDown(this, key, shift); }

// Handles a key in a fixed order: clear key, click key, permission, then Tab, Enter and Escape,
// and navigation keys last. A step that uses up the key sets it to 0, which stops the following
// ones.
void TcxCustomEdit::DoEditKeyDown(WORD& key, TShiftState shift)
{
    TcxCustomEditProperties* properties = ActiveProperties();
    const TShortCut shortCut = ShortCut(key, shift);
    // Each step may reach the application's handlers, which may free the editor.
    auto alive = AliveToken();
    if (properties->ClearKey() != 0 && shortCut == properties->ClearKey())
        ClearKeyPressed(key);
    if (*alive && key != 0 && ViewInfo()->ButtonCount() > 0 && shortCut == properties->ClickKey())
        ClickKeyPressed(key);
    if (!*alive || key == 0)
        return;
    // A key refused here is still reported through OnAfterKeyDown before it is swallowed.
    if (!ValidateKeyDown(key, shift)) {
        if (*alive)
            DoAfterKeyDown(key, shift);
        key = 0;
        return;
    }
    switch (key) {
    case VK_TAB: TabPressed(key, shift); break;
    case VK_RETURN:
        if (properties->ValidateOnEnter())
            EnterPressed(key);
        break;
    case VK_ESCAPE:
        // Escape in an unmodified editor is not consumed, so it stays available to whatever
        // handles it next.
        if (modifiedAfterEnter_) {
            ResetEditValue();
            key = 0;
            if (*alive)
                escapeHandled_ = true;
        }
        break;
    default: break;
    }
    // VK_PRIOR to VK_DOWN are the paging, Home, End and arrow keys. Unless the editor wants them
    // itself, OnAfterKeyDown receives them and they end here, so the inner edit does not move its
    // caret.
    if (!*alive || key == 0 || WantNavigationKeys() || key < VK_PRIOR || key > VK_DOWN)
        return;
    DoAfterKeyDown(key, shift);
    key = 0;
}

void TcxCustomEdit::ClearKeyPressed(WORD& key)
{
    const bool userChange = userChange_;
    // Clearing by key is the user's change, so it has to pass DoEditing.
    userChange_ = true;
    // The change handlers may free the editor.
    const auto alive = AliveToken();
    quelvo::sys::ScopeGuard restore([this, userChange, alive] {
        if (*alive)
            userChange_ = userChange;
    });
    key = 0;
    SetInternalEditValue(Variant::Null());
    if (*alive)
        validated_ = true;
}

void TcxCustomEdit::ClickKeyPressed(WORD& key)
{
    // Done before the click, because a button handler that runs its own message loop would
    // otherwise let the character through.
    RemovePendingChar();
    DefaultButtonClick();
    key = 0;
}

// The character the click key's key-down produced must not reach the text.
void TcxCustomEdit::RemovePendingChar()
{
    // The character may be queued for the editor's window or for the inner edit, depending on
    // which has the focus; the first one found ends the search.
    HWND windows[] = {HandleAllocated() ? Handle() : nullptr,
                      innerEdit_ && innerEdit_->GetControl()->HandleAllocated() ? innerEdit_->GetControl()->Handle()
                                                                              : nullptr};
    for (HWND wnd : windows) {
        MSG msg{};
        if (!wnd || !PeekMessageA(&msg, wnd, WM_CHAR, WM_CHAR, PM_REMOVE))
            continue;
        // PeekMessage delivers WM_QUIT whatever the filter says. It is posted again, or the
        // application would never see its request to end.
        if (msg.message == WM_QUIT)
            PostQuitMessage(static_cast<int>(msg.wParam));
        return;
    }
}

void TcxCustomEdit::TabPressed(WORD& key, TShiftState shift)
{
    // Ctrl+Tab and Alt+Tab keep their usual meaning, and properties that need tabs leave the key
    // to the text.
    if (!InternalFocused() || shift.Contains(ssCtrl) || shift.Contains(ssAlt) || ActiveProperties()->TabsNeed())
        return;
    auto alive = AliveToken();
    DoEditProcessTab(shift);
    if (*alive)
        DoAfterKeyDown(key, shift);
    if (!*alive || key == 0)
        return;
    key = 0;
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return;
    // Leaving posts the value; its handlers may free the editor.
    form->SelectNext(form->ActiveControl(), !shift.Contains(ssShift), true);
    // When the move ends on the editor's own window, as with no other control to go to, the focus
    // is passed on to the inner edit, where typing is possible.
    if (*alive && HandleAllocated() && GetFocus() == Handle() && innerEdit_)
        innerEdit_->SafelySetFocus();
}

void TcxCustomEdit::EnterPressed(WORD& key)
{
    key = 0;
    // Validation and post run as one step for the handlers: change events wait until both are
    // over.
    ChangeEventsLock unlock(*this);
    if (ValidateEdit(true) && CanPostEditValue())
        InternalPostEditValue(false);
}

// ---- buttons -----------------------------------------------------------------------

int TcxCustomEdit::ButtonVisibleIndexAt(POINT p)
{
    TcxCustomEditViewInfo* viewInfo = ViewInfo();
    for (int i = 0; i < viewInfo->ButtonCount(); ++i)
        if (PtInRect(&viewInfo->ButtonsInfo[static_cast<size_t>(i)]->Bounds, p))
            return i;
    // The result counts entries of the view info, not the button collection, and -1 means no
    // button there.
    return -1;
}

void TcxCustomEdit::DoButtonClick(int buttonVisibleIndex)
{
    TcxCustomEditViewInfo* viewInfo = ViewInfo();
    if (buttonVisibleIndex < 0 || buttonVisibleIndex >= viewInfo->ButtonCount())
        return;
    // Handlers expect the position in the button collection, which can differ from the visible
    // one: if the first button is not shown, visible index 0 may stand for button 1. It is read
    // before the handlers run, as they may rebuild the view.
    const int index = viewInfo->ButtonsInfo[static_cast<size_t>(buttonVisibleIndex)]->ButtonIndex;
    if (properties_->OnButtonClick)
        properties_->OnButtonClick(this, index);
    if (repositoryItem_ && ActiveProperties()->OnButtonClick)
        ActiveProperties()->OnButtonClick(this, index);
}

void TcxCustomEdit::DefaultButtonClick()
{
    TcxCustomEditViewInfo* viewInfo = ViewInfo();
    for (int i = 0; i < viewInfo->ButtonCount(); ++i) {
        // The first default button wins, and without one nothing happens.
        if (viewInfo->ButtonsInfo[static_cast<size_t>(i)]->Data.Default) {
            DoButtonClick(i);
            return;
        }
    }
}

bool TcxCustomEdit::CheckButtonShortCuts(char key)
{
    TcxCustomEditViewInfo* viewInfo = ViewInfo();
    for (int i = 0; i < viewInfo->ButtonCount(); ++i) {
        const int index = viewInfo->ButtonsInfo[static_cast<size_t>(i)]->ButtonIndex;
        TcxEditButton* button = ActiveProperties()->Buttons()->Items(index);
        // Hidden or disabled buttons do not react to their accelerator. The caption is looked up
        // through the collection index, while the click needs the visible one.
        if (button->Visible() && button->Enabled() &&
            IsAccel(static_cast<unsigned char>(key), button->Caption())) {
            DoButtonClick(i);
            return true;
        }
    }
    return false;
}

void TcxCustomEdit::CMDialogChar(TMessage& m)
{
    if (CheckButtonShortCuts(static_cast<char>(m.WParam)))
        m.Result = 1;
    else
        TcxContainer::Dispatch(m);
}

// ---- mouse -------------------------------------------------------------------------

void TcxCustomEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // A double click's handler may free the editor (an in-place one with its container).
    auto alive = AliveToken();
    // A running timer means that the press which opened this in-place editor was just replayed, so
    // this press is the second half of a double click that Windows could not recognise across two
    // windows.
    if (button == mbLeft && dblClickTimer_->Enabled()) {
        dblClickTimer_->SetEnabled(false);
        if (ButtonVisibleIndexAt(POINT{x, y}) == -1)
            DblClick();
        if (!*alive)
            return;
    }
    TcxContainer::MouseDown(button, shift, x, y);
    // A button pressed may have raised handlers that freed the editor.
    if (!*alive || button != mbLeft || !HandleAllocated() || GetCapture() != Handle())
        return;
    const int index = ButtonVisibleIndexAt(POINT{x, y});
    // Remembers the pressed button while the mouse is captured. InitializeViewData passes it on,
    // and RefreshContainer forgets it once the capture is lost.
    if (index != -1 && ViewInfo()->ButtonsInfo[static_cast<size_t>(index)]->Data.State == ebsPressed)
        capturedButtonIndex_ = index;
}

void TcxCustomEdit::DblClick()
{
    // The event brings no coordinates, so the cursor is asked for its position. The call to
    // MouseDown below cannot loop back here, because MouseDown calls DblClick only away from the
    // buttons.
    const POINT p = ScreenToClient(InternalGetCursorPos());
    if (ButtonVisibleIndexAt(p) == -1) {
        TcxContainer::DblClick();
        return;
    }
    // A double click on a button is one more press of it.
    MouseDown(mbLeft, InternalGetShiftState() + TShiftState{ssLeft}, p.x, p.y);
    Click();
}

void TcxCustomEdit::Click()
{
    if (destroying_ || IsDestroying() || IsClickLocked() || (IsLoading() && !IsClickEnabledDuringLoading()))
        return;
    TcxContainer::Click();
}

void TcxCustomEdit::MouseLeave(TControl* control)
{
    TcxContainer::MouseLeave(control);
    if (destroying_)
        return;
    for (auto& button : ViewInfo()->ButtonsInfo) {
        // Only the highlighted state is taken back; a pressed button keeps its state, as the mouse
        // may still return to it.
        if (button->Data.State != ebsSelected)
            continue;
        button->Data.State = ebsNormal;
        if (HandleAllocated())
            InternalInvalidateRect(this, button->Bounds, false);
    }
}

// Derives button events from two states of the view, where -1 means no button. Pressing button 0
// changes PressedButton from -1 to 0 and raises DoButtonDown. Releasing over it leaves
// SelectedButton at 0, giving an up and a click; releasing elsewhere gives the up alone.
void TcxCustomEdit::ProcessViewInfoChanges(TcxCustomEditViewInfo* prevViewInfo, bool)
{
    TcxCustomEditViewInfo* viewInfo = ViewInfo();
    if (prevViewInfo->PressedButton == viewInfo->PressedButton &&
        prevViewInfo->SelectedButton == viewInfo->SelectedButton)
        return;
    const int pressed = prevViewInfo->PressedButton;
    if (pressed != -1) {
        DoButtonUp(pressed);
        if (pressed == viewInfo->SelectedButton)
            DoButtonClick(pressed);
    } else if (viewInfo->PressedButton != -1) {
        DoButtonDown(viewInfo->PressedButton);
    }
}

bool TcxCustomEdit::HandleMouseWheel(TShiftState shift)
{
    // In place the wheel normally belongs to the container, unless the properties allow it or Ctrl
    // is held.
    return !isInplace_ || ActiveProperties()->AllowMouseWheel() || shift.Contains(ssCtrl);
}

// Makes the timer a single shot: once the interval has passed, a press is an ordinary click again.
void TcxCustomEdit::DblClickTimerHandler(TObject*) { dblClickTimer_->SetEnabled(false); }

bool TcxCustomEdit::IsDblClickTimerRunning() const { return dblClickTimer_ && dblClickTimer_->Enabled(); }

// ---- in-place activation -----------------------------------------------------------

void TcxCustomEdit::ActivateByKey(char key, TcxCustomEditData*& editData)
{
    LockInnerEditRepainting();
    // The key's change may reach a handler that frees the editor with its owner.
    quelvo::sys::ScopeGuard unlock([this, alive = AliveToken()] {
        if (*alive) UnlockInnerEditRepainting();
    });
    Activate(editData);
    // Replays the key that opened the editor as its first typed character, after Activate has
    // selected the old text if AutoSelect is on, so that the character replaces it.
    if (SendActivationKey(key) && HandleAllocated())
        SendMessageA(Handle(), WM_CHAR, static_cast<unsigned char>(key), 0);
}

void TcxCustomEdit::ActivateByMouse(TShiftState shift, int x, int y, TcxCustomEditData*& editData)
{
    Activate(editData);
    if (HandleAllocated()) {
        POINT p{x, y};
        if (Parent())
            p = ScreenToClient(Parent()->ClientToScreen(p));
        // The point comes in the parent's client coordinates and goes by way of the screen to the
        // editor's. For a borderless editor at 40, 20 in its parent, the point 45, 25 becomes 5,
        // 5.
        const LPARAM where = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
        if (shift.Contains(ssLeft)) {
            SendMessageA(Handle(), WM_LBUTTONDOWN, ShiftStateToKeys(shift), where);
            // The real button may be up again by now, and its release went to another window, so
            // the capture taken by the replayed press has to be dropped here.
            if (GetCapture() == Handle() && GetKeyState(VK_LBUTTON) >= 0)
                ReleaseCapture();
        } else {
            SendMessageA(Handle(), WM_LBUTTONUP, ShiftStateToKeys(shift), where);
        }
    }
    // Started after the replayed press; otherwise MouseDown would take that very press for the
    // second one.
    dblClickTimer_->SetEnabled(true);
}

bool TcxCustomEdit::Deactivate()
{
    // A failed validation normally throws; when it just returns false, the caller learns that the
    // editor has to stay open.
    if (!ValidateEdit(true))
        return false;
    SynchronizeDisplayValue();
    validated_ = true;
    return true;
}

void TcxCustomEdit::GetTabOrderList(std::vector<TWinControl*>& list)
{
    TcxContainer::GetTabOrderList(list);
    // The editor's parent is taken out of the list, so that Tab leaves an in-place editor without
    // stopping at its own container.
    if (isInplace_ && Visible())
        std::erase(list, Parent());
}

namespace {

// The editors whose inner edit paints through LockedInnerEditWindowProc.
// Never destroyed: an editor freed at exit still leaves it.
std::map<HWND, TcxCustomEdit*>& LockedInnerEdits()
{
    static auto* edits = new std::map<HWND, TcxCustomEdit*>;
    return *edits;
}

}  // namespace

// Reaches the protected hook from the window procedure that replaces the
// inner edit's while repainting is locked.
struct TcxCustomEditAccess {
    static LRESULT LockedProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        auto found = LockedInnerEdits().find(wnd);
        // A window without an entry still needs an answer to its messages, which the default
        // procedure gives.
        if (found == LockedInnerEdits().end())
            return DefWindowProcA(wnd, msg, wParam, lParam);
        return found->second->LockedInnerEditWindowProc(wnd, msg, wParam, lParam);
    }
};

void TcxCustomEdit::LockInnerEditRepainting()
{
    // The lock does not nest: an already saved procedure means it is in force, and saving again
    // would store the replacement as the original and recurse without end.
    if (!innerEdit_ || savedInnerEditProc_ || !innerEdit_->GetControl()->HandleAllocated())
        return;
    HWND wnd = innerEdit_->GetControl()->Handle();
    // Entered before the procedure is exchanged, so that the first message through the new one
    // finds its editor.
    LockedInnerEdits()[wnd] = this;
    savedInnerEditProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&TcxCustomEditAccess::LockedProc)));
}

void TcxCustomEdit::UnlockInnerEditRepainting()
{
    if (!savedInnerEditProc_)
        return;
    // Searched by editor and not by handle, because the inner control's window may have been
    // recreated since the lock.
    for (auto it = LockedInnerEdits().begin(); it != LockedInnerEdits().end();) {
        if (it->second != this) {
            ++it;
            continue;
        }
        // A window destroyed in the meantime needs no procedure restored, just its entry removed.
        if (IsWindow(it->first))
            SetWindowLongPtrA(it->first, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(savedInnerEditProc_));
        it = LockedInnerEdits().erase(it);
    }
    savedInnerEditProc_ = nullptr;
}

LRESULT TcxCustomEdit::LockedInnerEditWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The saved value may be a handle instead of a plain address, so it must go through
    // CallWindowProcA and not be called directly.
    return CallWindowProcA(savedInnerEditProc_, wnd, msg, wParam, lParam);
}

// ---- focus -------------------------------------------------------------------------

void TcxCustomEdit::DoEnter()
{
    if (destroying_)
        return;
    // The enter's handlers may free the editor.
    const auto alive = AliveToken();
    // When an error has brought the focus back, the user never properly left: the flags and the
    // value at entry stay, and the display is merely refreshed.
    if (!errorHandling_) {
        SaveModified();
        quelvo::sys::ScopeGuard restore([this, &alive] {
            if (!*alive)
                return;
            RestoreModified();
            // Set after the restore, which may bring back true: from this point on, changes count
            // as made since entering.
            modifiedAfterEnter_ = false;
        });
        TcxContainer::DoEnter();
        if (!*alive)
            return;
        if (UpdateContentOnFocusChanging())
            dataBinding_->UpdateDisplayValue();
        if (ActiveProperties()->IsResetEditClass())
            valueAtEntry_ = GetEditValue();
        if (UpdateContentOnFocusChanging())
            SynchronizeDisplayValue();
    }
    ShortRefreshContainer(false);
}

void TcxCustomEdit::DoExit()
{
    const bool userChange = userChange_;
    // What validation and posting assign on the way out is no typing, so it does not ask
    // DoEditing.
    userChange_ = false;
    // The exit's handlers may free the editor (an in-place one with its container).
    quelvo::sys::ScopeGuard restore([this, userChange, alive = AliveToken()] {
        if (*alive)
            userChange_ = userChange;
    });
    DoHideEdit(true);
}

// Ends an editing session: validate, post if standalone, refresh, then the base exit when asked
// for. If validation fails, the base exit is not reached and the guard restores the saved flags.
void TcxCustomEdit::DoHideEdit(bool exit)
{
    if (destroying_ || errorHandling_)
        return;
    SaveModified();
    bool restored = false;
    // The validation, the post and the change handlers may free the editor.
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard restore([this, &restored, alive] {
        if (!restored && *alive)
            RestoreModified();
    });
    if (modifiedAfterEnter_) {
        ChangeEventsLock unlock(*this);
        if (!ValidateEdit(true))
            return;
        if (!isInplace_ && CanPostEditValue())
            InternalPostEditValue(false);
    }
    if (!*alive)
        return;
    if (UpdateContentOnFocusChanging())
        dataBinding_->UpdateDisplayValue();
    UpdateDrawValue();
    ShortRefreshContainer(false);
    // Set before the explicit restore, so that the guard does not take a second entry off the
    // stack.
    restored = true;
    RestoreModified();
    if (exit)
        TcxContainer::DoExit();
    if (*alive)
        modifiedAfterEnter_ = false;
}

void TcxCustomEdit::FocusChanged()
{
    if (destroying_ || IsDestroying() || errorHandling_)
        return;
    // The focus does not count while the application is inactive, so switching away and back
    // registers as losing and regaining it.
    const bool focused = InternalFocused() && Application->Active();
    if (focused != lastFocused_) {
        lastFocused_ = focused;
        // The focus-change handlers may free the editor.
        const auto alive = AliveToken();
        TcxContainer::FocusChanged();
        if (!*alive)
            return;
        UpdateDrawValue();
    }
    // Validates without raising, because an exception would come too late on a form that is
    // already hidden.
    if (IsModalFormClosing())
        ValidateEdit(false);
}

bool TcxCustomEdit::IsModalFormClosing()
{
    TCustomForm* form = GetParentForm(this);
    // A cancelled form is left out: its input is being abandoned, so there is no reason to check
    // it.
    return form && !form->Visible() && form->FormState().Contains(fsModal) && form->ModalResult() != mrNone &&
           form->ModalResult() != mrCancel;
}

bool TcxCustomEdit::IsActiveControl()
{
    if (Focused())
        return true;
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return false;
    TWinControl* active = form->ActiveControl();
    // The form may name the inner edit as its active control; for the caller that is the same as
    // the editor itself.
    return active == this || (innerEdit_ && active == innerEdit_->GetControl());
}

void TcxCustomEdit::CreateHandle()
{
    TcxContainer::CreateHandle();
    if (innerEdit_ && Focused())
        innerEdit_->SafelySetFocus();
}

void TcxCustomEdit::SafeSelectionFocusInnerControl()
{
    if (innerEdit_)
        innerEdit_->SafelySetFocus();
}

// ---- refresh and size --------------------------------------------------------------

TcxCustomEditViewInfo* TcxCustomEdit::ViewInfo() const
{
    // Unchecked, so the class from GetViewInfoClass has to derive from TcxCustomEditViewInfo.
    return static_cast<TcxCustomEditViewInfo*>(TcxContainer::ViewInfo());
}

bool TcxCustomEdit::IsNativeStyle()
{
    ObjectPtr<TcxCustomEditViewData> viewData(ActiveProperties()->CreateViewData(Style(), isInplace_));
    return viewData->IsNativeStyle(Style()->LookAndFeel());
}

// Returns a new object for the caller to own; the callers here put it in an ObjectPtr. It is
// linked to the editor only when the editor is complete and not being destroyed.
TcxCustomEditViewData* TcxCustomEdit::CreateViewData()
{
    auto* style = static_cast<TcxCustomEditStyle*>(GetActiveStyle());
    TcxCustomEditViewData* viewData = ActiveProperties()->CreateViewData(style, isInplace_);
    if (!PropertiesChangeLocked())
        viewData->Edit = this;
    if (HandleAllocated())
        viewData->WindowHandle = Handle();
    return viewData;
}

void TcxCustomEdit::InitializeViewData(TcxCustomEditViewData* viewData)
{
    viewData->Enabled = Enabled();
    viewData->Focused = InternalFocused();
    viewData->InnerEdit = innerEdit_ ? innerEdit_->GetControl() : nullptr;
    viewData->IsDesigning = IsDesigning();
    viewData->EditData = editData_;
    viewData->CaptureButtonVisibleIndex = capturedButtonIndex_;
    viewData->IsMouseCaptured = HandleAllocated() && GetCapture() == Handle();
    // The shadow strip and a transparent border are not the editor's own.
    viewData->VisibleBounds = GetVisibleBounds();
}

void TcxCustomEdit::CalculateViewInfo(POINT p, bool mouseTracking)
{
    CalculateViewInfo(p, cxmbNone, InternalGetShiftState(), mouseTracking);
}

void TcxCustomEdit::CalculateViewInfo(POINT p, TcxMouseButton button, TShiftState shift, bool isMouseEvent)
{
    ObjectPtr<TcxCustomEditViewData> viewData(CreateViewData());
    InitializeViewData(viewData.get());
    viewData->Calculate(Canvas(), GetControlRect(this), p, button, shift, ViewInfo(), isMouseEvent);
}

// Recalculates the view, repaints, sizes the editor, sets its region and raises button events, in
// that order. A mouse event that changes nothing visible stops after the repaint check; other
// refreshes go through to the end. False also means that a handler freed the editor.
bool TcxCustomEdit::RefreshContainer(POINT p, TcxMouseButton button, TShiftState shift, bool isMouseEvent)
{
    if (!HandleAllocated() || destroying_ || GetIsDestroying())
        return false;
    if (capturedButtonIndex_ != -1 && GetCapture() != Handle())
        capturedButtonIndex_ = -1;
    ObjectPtr<TcxCustomEditViewInfo> previous;
    if (isMouseEvent) {
        previous.reset(CreateInstance<TcxCustomEditViewInfo>(GetViewInfoClass()));
        // The copy must be taken before the recalculation, which writes into the same view info,
        // since the button events come from comparing the two.
        previous->Assign(ViewInfo());
    }
    CalculateViewInfo(p, button, shift, isMouseEvent);
    const RECT innerEditRect =
        innerEdit_ && IsEditClass() ? innerEdit_->GetControl()->BoundsRect() : RECT{0, 0, 0, 0};
    const bool changed = ViewInfo()->Repaint(this, previous.get(), innerEditRect);
    if (previous && !changed)
        return false;
    sizing_ = true;
    // Sizing may reach a resize handler that frees the editor.
    const auto alive = AliveToken();
    {
        quelvo::sys::ScopeGuard sized([this, &alive] {
            if (*alive) sizing_ = false;
        });
        SetSize();
    }
    if (!*alive)
        return false;
    // While this is set, WndProc answers WM_NCCALCSIZE itself.
    settingShadowRegion_ = true;
    {
        quelvo::sys::ScopeGuard set([this] { settingShadowRegion_ = false; });
        SetShadowRegion();
    }
    // A button pressed or released may raise handlers that free the editor.
    if (previous)
        ProcessViewInfoChanges(previous.get(), true);
    return *alive;
}

bool TcxCustomEdit::CanAutoWidth()
{
    return autoSize_ && ActiveProperties()->ButtonsViewStyle() == bvsButtonsAutoWidth && !isInplace_;
}

void TcxCustomEdit::FillSizeProperties(TcxEditSizeProperties& sizeProperties)
{
    sizeProperties.MaxLineCount = 1;
    sizeProperties.Width = Width();
}

SIZE TcxCustomEdit::ComputedEditSize()
{
    ObjectPtr<TcxCustomEditViewData> viewData(CreateViewData());
    InitializeViewData(viewData.get());
    TcxEditSizeProperties sizeProperties;
    FillSizeProperties(sizeProperties);
    // With automatic width the current width must not limit the measurement, so -1 is passed in
    // place of it.
    if (CanAutoWidth())
        sizeProperties.Width = -1;
    return viewData->GetEditSize(Canvas(), GetEditValue(), sizeProperties, sizing_ ? ViewInfo() : nullptr);
}

void TcxCustomEdit::SetSize()
{
    // SetBounds below can lead back here; the flag ends that loop.
    if (!HandleAllocated() || resizing_)
        return;
    // The new size's resize handler may free the editor.
    const auto alive = AliveToken();
    if (autoSize_ && CanAutoSize()) {
        resizing_ = true;
        quelvo::sys::ScopeGuard done([this, &alive] {
            if (*alive) resizing_ = false;
        });
        const SIZE size = ComputedEditSize();
        const TAlign align = Align();
        // An aligned edge is fixed by the parent and not by the content. Example with alTop: at
        // 200 by 21 and a computed 120 by 24, the width stays 200 and the height becomes 24.
        const bool fixedWidth = align == alTop || align == alBottom || align == alClient || align == alCustom;
        const bool fixedHeight =
            !isInplace_ && (align == alLeft || align == alRight || align == alClient || align == alCustom);
        const int width = CanAutoWidth() && !fixedWidth ? static_cast<int>(size.cx) : Width();
        const int height = fixedHeight ? Height() : static_cast<int>(size.cy);
        if (width != Width() || height != Height())
            SetBounds(Left(), Top(), width, height);
    }
    if (*alive && innerEdit_)
        AdjustInnerEditPosition();
}

void TcxCustomEdit::AdjustInnerEditPosition() { TcxContainer::SetSize(); }

bool TcxCustomEdit::CanResize(int& width, int& height)
{
    if (!TcxContainer::CanResize(width, height))
        return false;
    const TAlign align = Align();
    const bool fixedHeight = align == alLeft || align == alRight || align == alClient || align == alCustom;
    // Replaces a requested height by the computed one, so an auto-sized editor cannot be dragged
    // taller. During SetSize this is skipped, as the size being applied is already the computed
    // one.
    if (autoSize_ && !IsLoading() && HandleAllocated() && !resizing_ && (isInplace_ || !fixedHeight))
        height = static_cast<int>(ComputedEditSize().cy);
    return true;
}

void TcxCustomEdit::SetEditAutoSize(bool value)
{
    if (isInplace_ || value == autoSize_)
        return;
    autoSize_ = value;
    if (!value)
        return;
    SetSize();
    ShortRefreshContainer(false);
}

RECT TcxCustomEdit::GetBorderExtent()
{
    const TcxCustomEditViewInfo* viewInfo = ViewInfo();
    const RECT& b = viewInfo->Bounds;
    const RECT& c = viewInfo->ClientRect;
    // These are widths per side, not a position: bounds 0, 0, 100, 20 with a client area of 2, 2,
    // 83, 18 give 2, 2, 17, 2.
    return RECT{c.left - b.left, c.top - b.top, b.right - c.right, b.bottom - c.bottom};
}

// The window's region follows the frame, not the text area: the buttons
// beside the text belong to the editor and must take clicks.
RECT TcxCustomEdit::GetShadowBounds()
{
    TcxCustomEditViewInfo* viewInfo = ViewInfo();
    RECT r = viewInfo->Bounds;
    ExtendRect(r, viewInfo->BorderExtent);
    const int w = GetContainerBorderWidth(viewInfo->GetContainerBorderStyle());
    InflateRect(&r, w, w);
    return InflateRectByBorders(r, w, GetActiveStyle()->Edges());
}

void TcxCustomEdit::RequestAlign()
{
    TcxContainer::RequestAlign();
    ShortRefreshContainer(false);
}

// ---- painting and messages ---------------------------------------------------------

void TcxCustomEdit::Paint()
{
    if (IsDBEditPaintCopyDrawing())
        PaintCopyDraw();
    else
        TcxContainer::Paint();
}

void TcxCustomEdit::PaintCopyDraw()
{
    // A view info of its own keeps the editor's current view, with its button states, untouched by
    // painting another record.
    ObjectPtr<TcxCustomEditViewInfo> viewInfo(CreateInstance<TcxCustomEditViewInfo>(GetViewInfoClass()));
    ObjectPtr<TcxCustomEditViewData> viewData(CreateViewData());
    InitializeViewData(viewData.get());
    viewData->EditValueToDrawValue(Canvas(), dataBinding_->GetStoredValue(), viewInfo.get());
    // The point -1, -1 lies outside the editor, so no button is drawn as highlighted.
    viewData->Calculate(Canvas(), GetControlRect(this), POINT{-1, -1}, cxmbNone, {}, viewInfo.get(), false);
    viewInfo->Paint(Canvas());
}

void TcxCustomEdit::CMShowingChanged(TMessage& m)
{
    TcxContainer::Dispatch(m);
    // Sizing needs a window handle, so a size put off for lack of one is made up for when the
    // control appears.
    if (Showing())
        SetSize();
}

// The cut or pasted text's change handler may free the editor.
void TcxCustomEdit::WMCut()
{
    const bool userChange = userChange_;
    userChange_ = true;
    quelvo::sys::ScopeGuard restore([this, userChange, alive = AliveToken()] {
        if (*alive)
            userChange_ = userChange;
    });
    // Where the text may not be changed, cutting still copies.
    if (!ActiveProperties()->ReadOnly() && dataBinding_->GetIsDataAvailable())
        CutToClipboard();
    else
        CopyToClipboard();
}

void TcxCustomEdit::WMPaste()
{
    if (ActiveProperties()->ReadOnly() || !dataBinding_->GetIsDataAvailable())
        return;
    const bool userChange = userChange_;
    userChange_ = true;
    quelvo::sys::ScopeGuard restore([this, userChange, alive = AliveToken()] {
        if (*alive)
            userChange_ = userChange;
    });
    PasteFromClipboard();
}

void TcxCustomEdit::WndProc(TMessage& m)
{
    // Setting the region makes Windows recalculate the frame; answering 0 without the base
    // handling leaves the client area as proposed.
    if (m.Msg == WM_NCCALCSIZE && settingShadowRegion_) {
        m.Result = 0;
        return;
    }
    TcxContainer::WndProc(m);
}

void TcxCustomEdit::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CM_DIALOGCHAR: return CMDialogChar(m);
    case CM_EDITVALIDATIONERROR: return CMEditValidationError(m);
    case CM_SHOWINGCHANGED: return CMShowingChanged(m);
    case WM_COPY: return CopyToClipboard();
    case WM_CUT: return WMCut();
    case WM_PASTE: return WMPaste();
    default: return TcxContainer::Dispatch(m);
    }
}
