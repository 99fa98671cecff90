/*
 * Gives each item of an editing control its editor properties, value type, options and cells, and
 * links it to the control's data and controllers. A change of properties, repository item or value
 * type ends in InternalPropertiesChanged, which chooses the properties again, rebuilds the item's
 * view data and has the control refresh its styles. A cell first takes its properties and view
 * data in InitEditViewInfo; drawing and measuring then work from them. Values stay in the
 * control's data controller under the item's index, and focus and editing stay in its controller,
 * so an item without a control has neither.
 */
#include "components/treelist/cxInplaceContainerItems.h"

#include <memory>
#include <typeinfo>

#include "components/editors/cxComboBox.h"
#include "components/editors/cxEditDataRegisteredRepositoryItems.h"
#include "components/editors/cxTextEdit.h"
#include "components/treelist/cxInplaceContainerControllers.h"
#include "components/treelist/cxInplaceContainerViewInfo.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// ---- default values provider and data bindings ------------------------------------------

TClass TcxContainerItemDefaultValuesProvider::StaticClass()
{
    return DefineClass<TcxContainerItemDefaultValuesProvider, TcxCustomEditDefaultValuesProvider>(
        "TcxContainerItemDefaultValuesProvider");
}

TClass TcxCustomItemDataBinding::StaticClass()
{
    return DefineClass<TcxCustomItemDataBinding, TcxOwnedPersistent>("TcxCustomItemDataBinding");
}

// The base class takes the owner first, because GetEditContainer finds the item through it. The
// provider in turn gets this binding as its owner.
void TcxCustomItemDataBinding::Construct(TPersistent* owner)
{
    TcxOwnedPersistent::Construct(owner);
    provider_.reset(CreateInstance<TcxCustomEditDefaultValuesProvider>(GetDefaultValuesProviderClass(),
                                                                       static_cast<TPersistent*>(this)));
}

void TcxCustomItemDataBinding::Destroy()
{
    // The provider was made with this binding as its owner, so it goes while the binding is still
    // whole.
    provider_.reset();
    TcxOwnedPersistent::Destroy();
}

// Last resort of the item's GetDefaultEditProperties: with no repository item and no properties of
// its own, the value type decides which editor is used.
TcxEditRepositoryItem* TcxCustomItemDataBinding::DefaultRepositoryItem()
{
    return GetDefaultEditDataRepositoryItems()->GetItem(GetValueTypeClass());
}

// The properties asked about make no difference: one provider serves them all. It stays owned by
// the binding, so properties that outlive the binding must not go on using it.
IcxEditDefaultValuesProvider* TcxCustomItemDataBinding::GetDefaultValuesProvider(TcxCustomEditProperties*)
{
    return provider_.get();
}

TClass TcxCustomItemDataBinding::GetDefaultValuesProviderClass()
{
    return TcxContainerItemDefaultValuesProvider::StaticClass();
}

TcxValueTypeClass TcxCustomItemDataBinding::GetValueTypeClass() { return TcxStringValueType::Class(); }

TcxCustomInplaceEditContainer* TcxCustomItemDataBinding::GetEditContainer() const
{
    return As<TcxCustomInplaceEditContainer>(GetOwner());
}

// Null while the binding has no item or the item has no control. Callers have to test for it, as
// ValueTypeClassChanged does.
TcxControlDataController* TcxCustomItemDataBinding::GetDataController() const
{
    TcxCustomInplaceEditContainer* item = GetEditContainer();
    return item ? item->GetDataController() : nullptr;
}

// The data controller learns the new type before the properties are chosen again, since the type
// may decide the default properties. Without a control the first step is skipped;
// DoSetEditingControl calls this method again once the item has joined one, so the type still
// reaches the data.
void TcxCustomItemDataBinding::ValueTypeClassChanged()
{
    TcxCustomInplaceEditContainer* item = GetEditContainer();
    if (!item) return;
    if (TcxControlDataController* data = GetDataController())
        data->ChangeValueTypeClass(item->ItemIndex(), GetValueTypeClass());
    item->InternalPropertiesChanged();
}

TClass TcxItemDataBinding::StaticClass()
{
    return DefineClass<TcxItemDataBinding, TcxCustomItemDataBinding>("TcxItemDataBinding", [](ClassBuilder<TcxItemDataBinding>& b) {
        // The type is streamed by its registered name, and only when IsValueTypeStored finds that
        // it differs from the string type.
        b.Property("ValueType", &TcxItemDataBinding::ValueType, &TcxItemDataBinding::SetValueType)
            .Stored(&TcxItemDataBinding::IsValueTypeStored);
    });
}

// A null valueTypeClass_ means that no type was chosen, and the base class then answers with the
// string type. Code here compares this effective type, not the field.
TcxValueTypeClass TcxItemDataBinding::GetValueTypeClass()
{
    return valueTypeClass_ ? valueTypeClass_ : TcxCustomItemDataBinding::GetValueTypeClass();
}

bool TcxItemDataBinding::IsValueTypeStored() const
{
    return const_cast<TcxItemDataBinding*>(this)->GetValueTypeClass() != TcxStringValueType::Class();
}

// Gives the name under which the class is registered, or an empty string for a class the
// repository does not know.
std::string TcxItemDataBinding::ValueType() const
{
    return cxieValueTypeClassRepository()->FindByClassType(const_cast<TcxItemDataBinding*>(this)->GetValueTypeClass());
}

void TcxItemDataBinding::SetValueType(const std::string& value)
{
    // An unknown name leaves the present type as it is and raises no error.
    if (TcxValueTypeClass cls = cxieValueTypeClassRepository()->FindByDescription(value)) SetValueTypeClass(cls);
}

void TcxItemDataBinding::SetValueTypeClass(TcxValueTypeClass value)
{
    // The comparison is with the effective type: setting the string type on a fresh binding
    // returns here, leaves the field null and rebuilds nothing.
    if (value == GetValueTypeClass()) return;
    valueTypeClass_ = value;
    ValueTypeClassChanged();
}

void TcxItemDataBinding::Assign(TPersistent* source)
{
    auto* other = As<TcxItemDataBinding>(source);
    if (!other) return TcxCustomItemDataBinding::Assign(source);
    // The name goes first, then the class itself. When the name was found, the second call sees an
    // equal type and returns; when the source's class is not registered, only the second call
    // carries it over.
    SetValueType(other->ValueType());
    SetValueTypeClass(other->GetValueTypeClass());
}

// ---- control data controller ---------------------------------------------------------------

TClass TcxControlDataController::StaticClass()
{
    return DefineClass<TcxControlDataController, TcxDataController>("TcxControlDataController");
}

TcxEditingControl* TcxControlDataController::GetControl() const { return As<TcxEditingControl>(GetOwner()); }

// Gives -1 for an object that is not an item of an editing control.
int TcxControlDataController::GetItemID(TObject* item) const
{
    auto* container = As<TcxCustomInplaceEditContainer>(item);
    return container ? container->ItemIndex() : -1;
}

// A control being freed hears nothing more: its parts are going, and a
// change still pending (a handler's exception cut its delivery short) is
// no news to its application.
void TcxControlDataController::UpdateControl(TcxUpdateControlInfo* info)
{
    TcxEditingControl* control = GetControl();
    if (control && !control->IsDestroying()) control->ControlUpdateData(info);
}

void TcxControlDataController::UpdateItemIndexes()
{
    // The control's items are brought up to date before the base class runs, because GetItemID
    // answers with each item's own ItemIndex.
    if (TcxEditingControl* control = GetControl()) control->UpdateIndexes();
    TcxDataController::UpdateItemIndexes();
}

TObject* TcxControlDataController::GetItem(int index) const { return GetControl()->Items(index); }

TcxDataEditValueSource TcxControlDataController::GetItemValueSource(int itemIndex) const
{
    TcxCustomEditProperties* properties = GetControl()->Items(itemIndex)->PropertiesValue();
    // An item without properties is edited by plain value. The argument true is the one
    // PrepareEdit passes for the live editor, so both agree on the source; GetDisplayValue asks
    // with false.
    return properties ? properties->GetEditValueSource(true) : evsValue;
}

void TcxControlDataController::UpdateData()
{
    if (TcxEditingControl* control = GetControl()) control->UpdateData();
}

// The control may know the edited record before its rows are rebuilt: a
// value posted meanwhile goes into that record, not the one the focused
// row named before records moved.
int TcxControlDataController::CalcEditingRecordIndex()
{
    TcxEditingControl* control = GetControl();
    // An empty optional means that the controller has nothing pending, and the base class decides.
    // A pending record 5 is returned as 5, while a pending -1 becomes cxNullEditingRecordIndex, so
    // that no record is taken as edited. The new item row skips all this and goes to the base
    // class.
    if (!GetNewItemRowFocused() && control && control->Controller())
        if (const std::optional<int> record = control->Controller()->GetPendingEditingRecordIndex())
            return *record >= 0 ? *record : cxNullEditingRecordIndex;
    return TcxDataController::CalcEditingRecordIndex();
}

void TcxControlDataController::DoBeforeFocusedRowChange(int row)
{
    TcxEditingControl* control = GetControl();
    // The controller thinks in records, not rows, so the row is translated: if row 2 shows record
    // 7, it is told 7. Row -1 stands for no row and is passed on as -1 without looking up a row.
    if (control && control->Controller())
        control->Controller()->FocusedRecordChanging(row == -1 ? -1 : GetRowInfo(row).RecordIndex);
}

// ---- value-type repository ------------------------------------------------------------------

TClass TcxValueTypeClassRepository::StaticClass()
{
    return DefineClass<TcxValueTypeClassRepository, TObject>("TcxValueTypeClassRepository");
}

// The first registration of a class wins: a second one under another name is ignored. Two classes
// may share a name, and FindByDescription then returns the one registered earlier.
void TcxValueTypeClassRepository::RegisterValueTypeClass(const std::string& description, TcxValueTypeClass cls)
{
    for (const Entry& e : entries_)
        if (e.cls == cls) return;
    entries_.push_back(Entry{description, cls});
}

void TcxValueTypeClassRepository::UnRegisterValueTypeClass(TcxValueTypeClass cls)
{
    // Removing a class that was not registered changes nothing.
    std::erase_if(entries_, [cls](const Entry& e) { return e.cls == cls; });
}

std::string TcxValueTypeClassRepository::FindByClassType(TcxValueTypeClass cls) const
{
    for (const Entry& e : entries_)
        if (e.cls == cls) return e.description;
    return {};
}

TcxValueTypeClass TcxValueTypeClassRepository::FindByDescription(const std::string& description) const
{
    for (const Entry& e : entries_)
        if (SameText(e.description, description)) return e.cls;
    return nullptr;
}

namespace {

// A static inside the function is made at the first call, so registering from another unit's
// start-up code does not depend on the order in which units are initialised. The reference lets
// creating and freeing act on the same pointer.
std::unique_ptr<TcxValueTypeClassRepository, FreeDeleter>& RepositoryHolder()
{
    static std::unique_ptr<TcxValueTypeClassRepository, FreeDeleter> holder;
    return holder;
}

void RegisterStandardValueTypes(TcxValueTypeClassRepository* r)
{
    r->RegisterValueTypeClass("Boolean", TcxBooleanValueType::Class());
    r->RegisterValueTypeClass("String", TcxStringValueType::Class());
    r->RegisterValueTypeClass("Integer", TcxIntegerValueType::Class());
    r->RegisterValueTypeClass("Currency", TcxCurrencyValueType::Class());
    r->RegisterValueTypeClass("Float", TcxFloatValueType::Class());
    r->RegisterValueTypeClass("DateTime", TcxDateTimeValueType::Class());
    r->RegisterValueTypeClass("Variant", TcxVariantValueType::Class());
}

} // namespace

// Builds the repository on first use, standard types included. After
// cxieFreeValueTypeClassRepository the next call builds a new one with the standard types only;
// types registered by others have to be registered again. A pointer kept from before the freeing
// is dead.
TcxValueTypeClassRepository* cxieValueTypeClassRepository()
{
    auto& holder = RepositoryHolder();
    if (!holder) {
        holder.reset(CreateObject<TcxValueTypeClassRepository>());
        RegisterStandardValueTypes(holder.get());
    }
    return holder.get();
}

void cxieRegisterValueTypeClass(const std::string& description, TcxValueTypeClass cls)
{
    cxieValueTypeClassRepository()->RegisterValueTypeClass(description, cls);
}

void cxieUnRegisterValueTypeClass(TcxValueTypeClass cls) { cxieValueTypeClassRepository()->UnRegisterValueTypeClass(cls); }

void cxieFreeValueTypeClassRepository() { RepositoryHolder().reset(); }

// ---- item options ------------------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TcxEditItemShowEditButtons*)
{
    static const TEnumInfo info{"TcxEditItemShowEditButtons", {"eisbDefault", "eisbNever", "eisbAlways"}};
    return info;
}

TClass TcxCustomEditContainerItemOptions::StaticClass()
{
    return DefineClass<TcxCustomEditContainerItemOptions, TcxOwnedPersistent>("TcxCustomEditContainerItemOptions");
}

TcxCustomInplaceEditContainer* TcxCustomEditContainerItemOptions::Item() const
{
    return As<TcxCustomInplaceEditContainer>(GetOwner());
}

// Passes the change to the item, which has its control update the view styles. Options without an
// item just keep the new value.
void TcxCustomEditContainerItemOptions::Changed()
{
    if (TcxCustomInplaceEditContainer* item = Item()) item->Changed();
}

void TcxCustomEditContainerItemOptions::SetEditing(bool value)
{
    if (editing_ == value) return;
    // The flag is stored before the running edit is ended: handlers called on the way already find
    // CanEdit false and cannot start editing this item again.
    editing_ = value;
    if (!value && Item()) Item()->SetEditing(false);
}

void TcxCustomEditContainerItemOptions::SetFiltering(bool value)
{
    if (filtering_ == value) return;
    filtering_ = value;
    Changed();
}

void TcxCustomEditContainerItemOptions::SetFocusing(bool value)
{
    if (focusing_ == value) return;
    focusing_ = value;
    // Giving up the focus accepts what was typed, unlike SetEditing(false), which only asks for
    // the editing item to be cleared. The flag is already off, so CanFocus refuses the item while
    // handlers run.
    if (!value && Item()) Item()->SetFocused(false);
}

void TcxCustomEditContainerItemOptions::SetIncSearch(bool value)
{
    if (incSearch_ == value) return;
    // Here the flag changes last, unlike in the setters above: a running search is cancelled while
    // the item still counts as searchable.
    if (!value && Item() && Item()->IncSearching()) Item()->CancelIncSearching();
    incSearch_ = value;
}

void TcxCustomEditContainerItemOptions::SetShowEditButtons(TcxEditItemShowEditButtons value)
{
    if (showEditButtons_ == value) return;
    showEditButtons_ = value;
    Changed();
}

// Options whose change has an effect go through their setters, so a source with editing off also
// ends an edit running on the target. The remaining flags have no effect to trigger and are copied
// directly.
void TcxCustomEditContainerItemOptions::Assign(TPersistent* source)
{
    auto* o = As<TcxCustomEditContainerItemOptions>(source);
    if (!o) return TcxOwnedPersistent::Assign(source);
    customizing_ = o->customizing_;
    SetEditing(o->editing_);
    SetFiltering(o->filtering_);
    SetFocusing(o->focusing_);
    SetIncSearch(o->incSearch_);
    moving_ = o->moving_;
    SetShowEditButtons(o->showEditButtons_);
    sorting_ = o->sorting_;
    tabStop_ = o->tabStop_;
}

// ---- the item: life ------------------------------------------------------------------------------

TClass TcxCustomInplaceEditContainer::StaticClass()
{
    return DefineClass<TcxCustomInplaceEditContainer, TComponent>("TcxCustomInplaceEditContainer", [](ClassBuilder<TcxCustomInplaceEditContainer>& b) {
        using C = TcxCustomInplaceEditContainer;
        b.Property("PropertiesClassName", &C::PropertiesClassName, &C::SetPropertiesClassName);
        b.Property("Properties", &C::Properties, &C::SetProperties);
        b.EventProperty("PropertiesEvents", &C::PropertiesEvents);
        b.Property("RepositoryItem", &C::RepositoryItem, &C::SetRepositoryItem);
        b.Property("Styles", &C::Styles, &C::SetStyles);
    });
}

void TcxCustomInplaceEditContainer::Construct(TComponent* owner)
{
    TComponent::Construct(owner);
    // The parts' Construct methods take a TPersistent owner, so the pointer is converted once,
    // before it is handed to CreateInstance. The Get...Class methods name the class of each part.
    TPersistent* self = this;
    dataBinding_.reset(CreateInstance<TcxCustomItemDataBinding>(GetDataBindingClass(), self));
    options_.reset(CreateInstance<TcxCustomEditContainerItemOptions>(GetOptionsClass(), self));
    styles_.reset(CreateInstance<TcxEditContainerStyles>(GetStylesClass(), self));
}

void TcxCustomInplaceEditContainer::Destroy()
{
    // Properties can be shared through a repository item, and the notification then belongs to the
    // item that bound it first. Only a handler pointing at this item is cleared; another item's
    // stays in place.
    if (propertiesValue_ && propertiesValue_->ChangeNotification.Target() == this)
        propertiesValue_->ChangeNotification.Clear();
    if (editingControl_ && !editingControl_->IsDestroying() && editingControl_->IsDesigning())
        if (TcxCustomDesignSelectionHelper* helper = editingControl_->Controller()->DesignSelectionHelper())
            helper->UnselectObject(this);
    // The repository item and the control are left while the parts still exist, because leaving
    // the control uses properties_ to find the cached editor. The view data goes before the
    // properties, which may have created it. InternalPropertiesChanged returns at once during
    // destruction, so nothing is rebuilt on the way.
    SetRepositoryItem(nullptr);
    DoSetEditingControl(nullptr);
    options_.reset();
    dataBinding_.reset();
    styles_.reset();
    FreeEditParts();
    properties_.reset();
    TComponent::Destroy();
}

void TcxCustomInplaceEditContainer::FreeEditParts()
{
    FreeAndNil(editData_);
    editViewData_.reset();
}

TClass TcxCustomInplaceEditContainer::GetDataBindingClass() { return TcxItemDataBinding::StaticClass(); }
TClass TcxCustomInplaceEditContainer::GetOptionsClass() { return TcxCustomEditContainerItemOptions::StaticClass(); }
TClass TcxCustomInplaceEditContainer::GetStylesClass() { return TcxEditContainerStyles::StaticClass(); }

void TcxCustomInplaceEditContainer::SetStyles(TcxEditContainerStyles* value) { styles_->Assign(value); }

void TcxCustomInplaceEditContainer::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomInplaceEditContainer>(source);
    if (!other) return TComponent::Assign(source);
    // The class name has to come before the properties: SetProperties copies settings into an
    // object that already exists, and SetPropertiesClassName is what creates it. The repository
    // item is shared with the source, not copied.
    dataBinding_->Assign(other->DataBinding());
    SetPropertiesClassName(other->PropertiesClassName());
    SetProperties(other->Properties());
    SetRepositoryItem(other->RepositoryItem());
    styles_->Assign(other->Styles());
    OnGetEditProperties = other->OnGetEditProperties;
}

// Moves the item from one control to another; null only takes it out. The old control is left
// completely before the new one is entered, so the item is never listed in both.
void TcxCustomInplaceEditContainer::DoSetEditingControl(TcxEditingControl* value)
{
    if (editingControl_ == value) return;
    if (value && value->ViewInfo()) value->ViewInfo()->SetState(cxvisStylesChanged, true);
    // A control that is being destroyed but still alive (its owner frees
    // the items first) must not keep the item in its lists either.
    if (editingControl_) {
        // Its cached editor is keyed by properties that go with the item.
        if (properties_ && !editingControl_->IsDestroying())
            editingControl_->Controller()->EditingController()->RemoveEdit(properties_.get());
        editingControl_->DoInplaceEditContainerItemRemoved(this);
    }
    editingControl_ = value;
    if (!value) return;
    value->BeginUpdate();
    // Runs on every way out, also when joining throws: it closes the BeginUpdate above, then
    // chooses the properties again, now with the control's style and controller at hand.
    quelvo::sys::ScopeGuard close([this, value] {
        value->CancelUpdate();
        InternalPropertiesChanged();
    });
    value->DoInplaceEditContainerItemAdded(this);
    // The type is sent under the item's ItemIndex, so this must follow the joining of the control.
    dataBinding_->ValueTypeClassChanged();
}

// Drops the link without calling the control back, where DoSetEditingControl(nullptr) would have
// the control remove the item. The edit parts go too, since the view data was made with the
// control's style.
void TcxCustomInplaceEditContainer::ForgetEditingControl()
{
    editingControl_ = nullptr;
    FreeEditParts();
}

// ---- the item: editor choice ------------------------------------------------------------------------

void TcxCustomInplaceEditContainer::SetProperties(TcxCustomEditProperties* value)
{
    // Copies the settings; the object passed in is not kept. Nothing happens when the item has no
    // properties of its own or the argument is null.
    if (properties_ && value) properties_->Assign(value);
}

std::string TcxCustomInplaceEditContainer::PropertiesClassName() const
{
    return properties_ ? properties_->ClassName() : std::string();
}

void TcxCustomInplaceEditContainer::SetPropertiesClassName(const std::string& value)
{
    if (value == PropertiesClassName()) return;
    SetPropertiesClass(GetRegisteredEditProperties()->FindByClassName(value));
}

// Replaces the item's own properties by new ones of the given class. Null leaves it with none, so
// that the repository item or the value type decides the editor.
void TcxCustomInplaceEditContainer::SetPropertiesClass(TClass value)
{
    if (value == propertiesClass_) return;
    // The view data may have been made by the properties about to be freed, so it goes first.
    FreeEditParts();
    // The editor cached for these properties goes with them: new ones may
    // be made at the same address, and must not find it.
    if (TcxCustomControlController* controller = properties_ ? GetController() : nullptr)
        controller->EditingController()->RemoveEdit(properties_.get());
    properties_.reset();
    propertiesClass_ = value;
    if (value) properties_.reset(CreateInstance<TcxCustomEditProperties>(value, static_cast<TPersistent*>(this)));
    // Until this call propertiesValue_ can still point at the object freed above, so nothing that
    // reads it may be put in between.
    InternalPropertiesChanged();
}

// A repository item takes precedence over the item's own properties, which are kept and come back
// into use once it is set to null.
void TcxCustomInplaceEditContainer::SetRepositoryItem(TcxEditRepositoryItem* value)
{
    if (value == repositoryItem_) return;
    if (repositoryItem_) {
        repositoryItem_->RemoveListener(this);
        // RemoveEdit also closes an open editor that uses these properties, discarding unposted
        // input. It recognises that editor through propertiesValue_, so it must run before
        // InternalPropertiesChanged replaces it.
        if (TcxCustomControlController* controller = GetController())
            controller->EditingController()->RemoveEdit(repositoryItem_->Properties());
    }
    repositoryItem_ = value;
    if (value) value->AddListener(this);
    InternalPropertiesChanged();
}

void TcxCustomInplaceEditContainer::ItemRemoved(TcxEditRepositoryItem*) { SetRepositoryItem(nullptr); }

void TcxCustomInplaceEditContainer::PropertiesChanged(TcxEditRepositoryItem*) { DoOnPropertiesChanged(nullptr); }

// The order is repository item, own properties, value type. An item with its own combo box
// properties and a repository item uses the latter; with neither, the default for its value type;
// null if there is none for that type.
TcxCustomEditProperties* TcxCustomInplaceEditContainer::GetDefaultEditProperties()
{
    if (repositoryItem_) return repositoryItem_->Properties();
    if (properties_) return properties_.get();
    TcxEditRepositoryItem* item = dataBinding_->DefaultRepositoryItem();
    return item ? item->Properties() : nullptr;
}

// Brings all that depends on the choice of properties up to date, and is also the handler of their
// change notification. It may run often and in the middle of an edit.
void TcxCustomInplaceEditContainer::InternalPropertiesChanged()
{
    if (IsDestroying()) return;
    TcxCustomControlController* controller = GetController();
    TcxEditingController* editing = controller ? controller->EditingController() : nullptr;
    // The editor was activated with a reference to this edit data, so the data stays while an
    // editor is open or being hidden. With no control, or no editor, it is freed.
    if (!editing || (!editing->Edit() && !editing->IsHiding())) FreeAndNil(editData_);
    editViewData_.reset();
    // What was noted here held for the previous properties.
    rawValues_ = RawValues::Unknown;
    propertiesValue_ = GetDefaultEditProperties();
    if (!propertiesValue_) return PropertiesChanged();
    InitProperties(propertiesValue_);
    // The style comes from the control, so an item without one has no view data, and measuring it
    // gives 0.
    if (editingControl_) editViewData_.reset(propertiesValue_->CreateViewData(GetEditStyle(nullptr), true));
    // A handler already bound is left alone, be it this item's or that of another item sharing the
    // properties. Destroy relies on this when it checks the target.
    if (!propertiesValue_->ChangeNotification.Assigned())
        propertiesValue_->ChangeNotification = TNotifyEvent::Bind(this, &TcxCustomInplaceEditContainer::DoOnPropertiesChanged);
    PropertiesChanged();
}

void TcxCustomInplaceEditContainer::InitProperties(TcxCustomEditProperties* properties)
{
    if (!properties) return;
    // The lock keeps setting the provider from counting as a change of the properties: the
    // notification leads to InternalPropertiesChanged, which calls this method again.
    properties->LockUpdate(true);
    quelvo::sys::ScopeGuard unlock([properties] { properties->LockUpdate(false); });
    properties->SetIDefaultValuesProvider(dataBinding_->GetDefaultValuesProvider(properties));
}

// The handler gets the properties by reference and may put others in their place; if it sets null,
// the ones passed in are used. The result is initialised in either case, because properties from
// elsewhere, or shared ones last used by another item, may not carry this item's provider.
TcxCustomEditProperties* TcxCustomInplaceEditContainer::DoGetPropertiesFromEvent(void* data,
                                                                                 TcxCustomEditProperties* properties,
                                                                                 const TcxGetEditPropertiesEvent& event)
{
    TcxCustomEditProperties* result = properties;
    if (event.Assigned()) {
        event(this, data, result);
        if (!result) result = properties;
    }
    InitProperties(result);
    return result;
}

TcxCustomEditProperties* TcxCustomInplaceEditContainer::DoGetEditProperties(void* data)
{
    return DoGetPropertiesFromEvent(data, propertiesValue_, OnGetEditProperties);
}

// Compares exact types: a class derived from one of these may treat values differently, so it
// gives false. Needs propertiesValue_ to be set, as typeid on a dereferenced null pointer throws
// std::bad_typeid.
bool TcxCustomInplaceEditContainer::HasRawValueKinds() const
{
    const std::type_info& kind = typeid(*propertiesValue_);
    if (kind != typeid(TcxTextEditProperties) && kind != typeid(TcxComboBoxProperties)) return false;
    const TcxCustomItemDataBinding& binding = *dataBinding_;
    const TcxCustomEditDefaultValuesProvider* provider = binding.DefaultValuesProvider();
    return typeid(binding) == typeid(TcxItemDataBinding) && provider &&
           typeid(*provider) == typeid(TcxContainerItemDefaultValuesProvider);
}

void TcxCustomInplaceEditContainer::DoGetEditingProperties(void* data, TcxCustomEditProperties*& properties)
{
    // Starts from the properties the cell is shown with, so a handler can give the live editor
    // different ones while the cell keeps its look. Without a handler both are the same.
    properties = DoGetPropertiesFromEvent(data, properties, OnGetEditingProperties);
}

void TcxCustomInplaceEditContainer::DoOnPropertiesChanged(TObject*) { InternalPropertiesChanged(); }

void TcxCustomInplaceEditContainer::PropertiesChanged() { Changed(); }

void TcxCustomInplaceEditContainer::Changed()
{
    if (editingControl_) editingControl_->UpdateViewStyles();
}

void TcxCustomInplaceEditContainer::DataChanged()
{
    // The binding comes first, because its value type may decide which default properties are
    // chosen next.
    dataBinding_->Init();
    InternalPropertiesChanged();
}

// ---- the item: values ------------------------------------------------------------------------------

TcxControlDataController* TcxCustomInplaceEditContainer::GetDataController() const
{
    return editingControl_ ? editingControl_->DataController() : nullptr;
}

TcxCustomControlController* TcxCustomInplaceEditContainer::GetController()
{
    return editingControl_ ? editingControl_->Controller() : nullptr;
}

Variant TcxCustomInplaceEditContainer::GetValue(int recordIndex)
{
    // Needs a control, as there is no data controller without one. GetValueCount gives 0 in that
    // case, so a loop over the records does not get here.
    return GetDataController()->GetValue(recordIndex, itemIndex_);
}

void TcxCustomInplaceEditContainer::SetValue(int recordIndex, const Variant& value)
{
    GetDataController()->SetValue(recordIndex, itemIndex_, value);
}

Variant TcxCustomInplaceEditContainer::GetCurrentValue() { return GetValue(GetDataController()->GetFocusedRecordIndex()); }

void TcxCustomInplaceEditContainer::SetCurrentValue(const Variant& value)
{
    SetValue(GetDataController()->GetFocusedRecordIndex(), value);
}

int TcxCustomInplaceEditContainer::GetValueCount()
{
    TcxControlDataController* data = GetDataController();
    return data ? data->GetRecordCount() : 0;
}

// Properties whose source is not the plain value show the data controller's display text; the
// others, and a cell without properties, get the stored value.
Variant TcxCustomInplaceEditContainer::GetDisplayValue(TcxCustomEditProperties* properties, int recordIndex)
{
    if (properties && properties->GetEditValueSource(false) != evsValue)
        return Variant(GetDataController()->GetDisplayText(recordIndex, itemIndex_));
    return GetValue(recordIndex);
}

// Three answers are possible: an unassigned Variant when this item is not being edited, Null when
// there are no records, and otherwise the data controller's edit value, read by the source
// PrepareEdit stored in editValueSource_.
Variant TcxCustomInplaceEditContainer::GetEditValue()
{
    if (!GetEditing()) return Variant();
    TcxControlDataController* data = GetDataController();
    if (data->GetRecordCount() == 0) return Variant::Null();
    return data->GetEditValue(itemIndex_, editValueSource_);
}

void TcxCustomInplaceEditContainer::SetEditValue(const Variant& value)
{
    // Written with the same source as it was read, so a display text is not stored as a plain
    // value. A call that comes after editing has ended is ignored.
    if (GetEditing()) GetDataController()->SetEditValue(itemIndex_, value, editValueSource_);
}

// ---- the item: state and questions ------------------------------------------------------------------

bool TcxCustomInplaceEditContainer::GetEditing()
{
    TcxCustomControlController* controller = GetController();
    return controller && controller->EditingItem() == this;
}

void TcxCustomInplaceEditContainer::SetEditing(bool value)
{
    TcxCustomControlController* controller = GetController();
    if (!controller) return;
    if (value) controller->SetEditingItem(this);
    else if (GetEditing()) controller->SetEditingItem(nullptr);
}

bool TcxCustomInplaceEditContainer::Focused()
{
    TcxCustomControlController* controller = GetController();
    return controller && controller->FocusedItem() == this;
}

void TcxCustomInplaceEditContainer::SetFocused(bool value)
{
    TcxCustomControlController* controller = GetController();
    if (!controller) return;
    if (value) return controller->SetFocusedItem(this);
    if (controller->FocusedItem() != this) return;
    // The focus leaves the item with what was typed into it; the derived
    // control gives it to another one at its next layout change.
    // Its handlers may free the control.
    const auto alive = controller->EditingControl()->AliveToken();
    // The value is posted while the item still has the focus, since the editing cell is found
    // through it. If the editor refuses the value, HideEdit leaves by an exception and the focus
    // stays where it is.
    controller->EditingController()->HideEdit(true);
    if (*alive) controller->InternalSetFocusedItem(nullptr);
}

bool TcxCustomInplaceEditContainer::IncSearching()
{
    TcxCustomControlController* controller = GetController();
    return controller && controller->GetIncSearchingItem() == this;
}

void TcxCustomInplaceEditContainer::CancelIncSearching()
{
    if (TcxCustomControlController* controller = GetController()) controller->CancelIncSearching();
}

TcxEditCellViewInfo* TcxCustomInplaceEditContainer::FocusedCellViewInfo()
{
    TcxCustomControlController* controller = GetController();
    return controller ? controller->GetFocusedCellViewInfo(this) : nullptr;
}

// False both when the focused record has no cell in view and when its cell is clipped away
// entirely. AfterViewInfoCalculate then moves the editor out of sight.
bool TcxCustomInplaceEditContainer::IsEditPartVisible()
{
    TcxEditCellViewInfo* cell = FocusedCellViewInfo();
    return cell && !IsRectEmpty(&cell->ClipRect);
}

bool TcxCustomInplaceEditContainer::CanFocus() { return options_->Focusing(); }
bool TcxCustomInplaceEditContainer::CanTabStop() { return options_->TabStop(); }

bool TcxCustomInplaceEditContainer::CanInitEditing()
{
    TcxControlDataController* data = GetDataController();
    return data && data->CanInitEditing(itemIndex_);
}

bool TcxCustomInplaceEditContainer::CanEdit()
{
    // The control is tested first, and the lines below rely on it. Item, control and data must all
    // allow editing, and with no records there is nothing to edit.
    if (!editingControl_ || !CanFocus() || !options_->Editing()) return false;
    if (!editingControl_->Options()->GetOptionsData()->Editing()) return false;
    TcxControlDataController* data = GetDataController();
    return data->GetEditOperations().Contains(dceoShowEdit) && data->GetRecordCount() > 0;
}

bool TcxCustomInplaceEditContainer::CanIncSearch()
{
    if (!editingControl_ || !propertiesValue_) return false;
    // The editor's kind, the control's behaviour options and the item's own option must all allow
    // the search.
    return propertiesValue_->GetSupportedOperations().Contains(esoIncSearch) &&
           editingControl_->Options()->GetOptionsBehavior()->IncSearch() && options_->IncSearch();
}

TcxCustomEditStyle* TcxCustomInplaceEditContainer::GetEditStyle(void*)
{
    return editingControl_ ? editingControl_->EditStyle() : nullptr;
}

TcxCanvas* TcxCustomInplaceEditContainer::GetControlCanvas()
{
    return editingControl_ ? editingControl_->ActiveCanvas() : nullptr;
}

TcxValueTypeClass TcxCustomInplaceEditContainer::GetEditDataValueTypeClass() { return dataBinding_->GetValueTypeClass(); }

// ---- the item: cells ----------------------------------------------------------------------------

void TcxCustomInplaceEditContainer::InitEditViewInfo(TcxEditCellViewInfo* cell)
{
    // Kept before it is overwritten: PrepareCellViewData compares old and new to decide whether
    // the cell's view info can stay.
    TcxCustomEditProperties* previous = cell->Properties;
    cell->Properties = DoGetEditProperties(cell->GetViewInfoData());
    cell->Value = cell->GetDisplayValue();
    cell->ViewParams = cell->GetEditViewParams();
    PrepareCellViewData(cell, previous);
    if (TcxCustomEditViewData* data = cell->ViewData()) {
        // Cells share the item's view data, so the options left by the previous cell are cleared
        // before this one's are added.
        data->PaintOptions = TcxEditPaintOptions{};
        if (cell->IsAutoHeight()) data->PaintOptions.Include(epoAutoHeight);
        if (cell->IsEndEllipsis()) data->PaintOptions.Include(epoShowEndEllipsis);
    }
}

// A cell using the item's own choice of properties borrows the item's view data. If
// OnGetEditProperties gives other properties for one record, that cell gets view data of its own
// and frees it, while its neighbours go on sharing.
void TcxCustomInplaceEditContainer::PrepareCellViewData(TcxEditCellViewInfo* cell, TcxCustomEditProperties* previous)
{
    TcxCustomEditProperties* properties = cell->Properties;
    if (!properties) return cell->SetViewData(nullptr, false);
    const bool shared = properties == propertiesValue_;
    if (previous && previous == properties) {
        // The properties are the same, but InternalPropertiesChanged may have rebuilt the item's
        // view data since, so a borrowing cell takes the pointer again. View data and view info of
        // its own remain valid.
        if (!cell->ViewDataOwned()) cell->SetViewData(editViewData_.get(), false);
        return;
    }
    if (shared) cell->SetViewData(editViewData_.get(), false);
    else cell->SetViewData(properties->CreateViewData(GetEditStyle(cell->GetViewInfoData()), true), true);
    // The class of the view info depends on the properties, so a new one is made only when they
    // have changed.
    cell->SetViewInfo(CreateInstance<TcxCustomEditViewInfo>(properties->GetViewInfoClass()));
    if (shared && editViewData_) editViewData_->InitCacheData();
}

// Marks the searched text in a single place: the cell of the searching item on the focused record.
void TcxCustomInplaceEditContainer::ApplyIncSearchHighlight(TcxEditCellViewInfo* cell)
{
    TcxCustomEditViewData* data = cell->ViewData();
    TcxCustomControlController* controller = GetController();
    const bool highlight = controller && controller->GetIncSearchingItem() == this &&
                           controller->GetFocusedRecordIndex() == cell->GetRecordIndex();
    if (!highlight) {
        // The length must be cleared, not just left alone: with shared view data the mark of one
        // cell would show up in the next one drawn.
        data->SelLength = 0;
        return;
    }
    data->SelTextColor = cell->GetSelectedTextColor();
    data->SelBackgroundColor = cell->GetSelectedBKColor();
    data->SelStart = 0;
    // The match is at the start of the text: with "ab" typed, the selection starts at 0 and is 2
    // long.
    data->SelLength = static_cast<int>(controller->GetIncSearchingText().size());
}

// Style, highlight, position, line count and offset are set anew for each cell, before anything is
// calculated, because the view data may last have served another cell. A cell without view data or
// view info is passed over.
void TcxCustomInplaceEditContainer::CalculateEditViewInfo(const Variant& value, TcxEditCellViewInfo* cell,
                                                          const POINT& mousePos)
{
    TcxCustomEditViewData* data = cell->ViewData();
    if (!data || !cell->ViewInfo()) return;
    TcxCanvas* canvas = GetControlCanvas();
    cxAssignEditStyle(cell);
    ApplyIncSearchHighlight(cell);
    data->InplaceEditParams.Position = TcxInplaceEditPosition{this, cell->GetRecordIndex()};
    data->MaxLineCount = cell->GetMaxLineCount();
    data->EditValueToDrawValue(canvas, value, cell->ViewInfo());
    data->ContentOffset = cell->ContentOffset();
    // The mouse counts as absent only when both coordinates are -1: (-1, -1) gives false, (-1, 5)
    // gives true.
    const bool hot = mousePos.x != -1 || mousePos.y != -1;
    data->CalculateEx(canvas, cell->ContentRect, mousePos, cxmbNone, TShiftState{}, cell->ViewInfo(), hot);
}

// Height of an editor for a Null value in the given font, or in the control's font when none is
// given. It is 0 before the item has a control and view data.
int TcxCustomInplaceEditContainer::GetEditDefaultHeight(TFont* font)
{
    if (!editViewData_ || !editingControl_) return 0;
    editViewData_->Style()->SetFont(font ? font : editingControl_->Font());
    // Removes the offset left by the cell last drawn or measured with this shared view data, which
    // would otherwise enter the height.
    editViewData_->ContentOffset = RECT{};
    TcxEditSizeProperties size;
    return editViewData_->GetEditSize(GetControlCanvas(), Variant::Null(), size).cy;
}

// Sets the font, offset and position on the view data just as drawing needs them, since it may
// last have served another cell. It reads cell->Value and cell->ViewParams, so InitEditViewInfo
// must have run before.
SIZE TcxCustomInplaceEditContainer::MeasureCell(TcxEditCellViewInfo* cell, int width)
{
    TcxCustomEditViewData* data = cell->ViewData();
    if (!data) return SIZE{0, 0};
    data->Style()->SetFont(cell->ViewParams.Font ? cell->ViewParams.Font : editingControl_->Font());
    data->ContentOffset = cell->ContentOffset();
    data->InplaceEditParams.Position = TcxInplaceEditPosition{this, cell->GetRecordIndex()};
    TcxEditSizeProperties size;
    size.MaxLineCount = cell->GetMaxLineCount();
    size.Width = width;
    return data->GetEditSize(GetControlCanvas(), cell->Value, size);
}

int TcxCustomInplaceEditContainer::GetEditHeight(TcxEditCellViewInfo* cell)
{
    // The text is measured at the width of the cell's content: a ContentRect from 10 to 110 gives
    // 100, and a measured height of 17 is returned as 19. A cell without view data gets 2.
    return MeasureCell(cell, cell->ContentRect.right - cell->ContentRect.left).cy + 2;
}

// The width is what is sought here, so -1 is passed where GetEditHeight gives the content's width.
// Nothing is added to the result.
int TcxCustomInplaceEditContainer::GetEditWidth(TcxEditCellViewInfo* cell) { return MeasureCell(cell, -1).cx; }
