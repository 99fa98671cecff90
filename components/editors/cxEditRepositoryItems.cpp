/*
 * Keeps shared editor properties in named items and tells an item's listeners when those
 * properties change or the item goes away. Item and repository point at each other, and
 * SetRepository, AddItem and RemoveItem call one another until both sides agree, so a change may
 * start from either side. A repository frees its items when it is cleared or destroyed, and an
 * item takes itself off the list as it dies. Start-up registers the item classes for streaming,
 * and shut-down frees the default repository, which is made on first request.
 */
#include "components/editors/cxEditRepositoryItems.h"

#include <algorithm>

#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/controls.h"

using namespace hostlib;

namespace {

ObjectPtr<TcxEditRepository>& DefaultRepository()
{
    static ObjectPtr<TcxEditRepository> repository;
    return repository;
}

} // namespace

// The repository has no owner, so it lives until cxEditRepositoryItemsFinalize empties the slot; a
// call after that makes a new one.
TcxEditRepository* GetDefaultEditRepository()
{
    auto& repository = DefaultRepository();
    if (!repository)
        repository.reset(CreateObject<TcxEditRepository>(nullptr));
    return repository.get();
}

// ---- TcxEditRepositoryItem ---------------------------------------------------------

TClass TcxEditRepositoryItem::StaticClass()
{
    return DefineClass<TcxEditRepositoryItem, TComponent>(
        "TcxEditRepositoryItem", [](ClassBuilder<TcxEditRepositoryItem>& b) {
            b.Property("Properties", &TcxEditRepositoryItem::Properties, &TcxEditRepositoryItem::SetProperties);
            b.EventProperty("PropertiesEvents", &TcxEditRepositoryItem::PropertiesEvents);
        });
}

void TcxEditRepositoryItem::Construct(TComponent* owner)
{
    TComponent::Construct(owner);
    // The class comes from the virtual EditPropertiesClassName, so an item gets the properties of
    // its own kind. The notification is bound afterwards, so changes made while the properties are
    // being constructed reach no listener.
    properties_.reset(CreateInstance<TcxCustomEditProperties>(GetEditPropertiesClass(), this));
    properties_->ChangeNotification = TNotifyEvent::Bind(this, &TcxEditRepositoryItem::PropertiesChanged);
}

TClass TcxEditRepositoryItem::GetEditPropertiesClass() const
{
    const char* name = EditPropertiesClassName();
    return name ? FindClass(name) : TcxCustomEditProperties::StaticClass();
}

// Users hear of the removal while the item is still whole.
void TcxEditRepositoryItem::BeforeDestruction()
{
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); it = listeners_.rbegin()) {
        IcxEditRepositoryItemListener* listener = *it;
        // std::next(it).base() is the forward iterator to the element that it refers to. The
        // listener leaves the list before it is told, and each pass takes the last one afresh, so
        // listeners may remove themselves or others during the call. With A, B, C the order is C,
        // B, A.
        listeners_.erase(std::next(it).base());
        hostlib::DestroyStep(this, [&] { listener->ItemRemoved(this); });
        if (listeners_.empty())
            break;
    }
    TComponent::BeforeDestruction();
}

void TcxEditRepositoryItem::Destroy()
{
    // This takes the item off the repository's list; otherwise the list would keep a dangling
    // pointer and TcxEditRepository::Clear would not see it shrink.
    SetRepository(nullptr);
    properties_.reset();
    TComponent::Destroy();
}

void TcxEditRepositoryItem::PropertiesChanged(TObject*)
{
    // A copy: a listener may leave while it is told.
    std::vector<IcxEditRepositoryItemListener*> listeners = listeners_;
    // The live list is searched before each call, so a listener removed by an earlier one is
    // skipped, and one added meanwhile first hears of the next change.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        if (std::ranges::find(listeners_, *it) != listeners_.end())
            (*it)->PropertiesChanged(this);
}

void TcxEditRepositoryItem::AddListener(IcxEditRepositoryItemListener* listener)
{
    if (listener && std::ranges::find(listeners_, listener) == listeners_.end())
        listeners_.push_back(listener);
}

void TcxEditRepositoryItem::RemoveListener(IcxEditRepositoryItemListener* listener)
{
    std::erase(listeners_, listener);
}

TcxCustomEditProperties* TcxEditRepositoryItem::Properties() const
{
    if (properties_ && !properties_->InheritsFrom(GetEditPropertiesClass()))
        ClassCastError(properties_->ClassType(), GetEditPropertiesClass());
    return properties_.get();
}

void TcxEditRepositoryItem::SetRepository(TcxEditRepository* value)
{
    if (repository_ == value)
        return;
    TcxEditRepository* old = repository_;
    // The new link is set before either repository is called: RemoveItem then finds that the item
    // no longer points to it, and AddItem that it already does, so neither calls back here.
    repository_ = value;
    if (old)
        old->RemoveItem(this);
    if (value)
        value->AddItem(this);
}

TComponent* TcxEditRepositoryItem::GetParentComponent() const { return repository_; }

void TcxEditRepositoryItem::SetParentComponent(TComponent* parent)
{
    // While loading, the parent is ignored here; ReadState takes the link from the reader's
    // parent.
    if (ComponentState().Contains(csLoading))
        return;
    auto* repository = As<TcxEditRepository>(parent);
    if (!repository)
        throw EInvalidOperation("The parent of a repository item must be an edit repository");
    SetRepository(repository);
}

void TcxEditRepositoryItem::ReadState(TReader& reader)
{
    TComponent::ReadState(reader);
    if (auto* repository = As<TcxEditRepository>(reader.Parent()))
        SetRepository(repository);
}

// ---- TcxEditRepositoryImageComboBoxItem --------------------------------------------

TClass TcxEditRepositoryImageComboBoxItem::StaticClass()
{
    return DefineClass<TcxEditRepositoryImageComboBoxItem, TcxEditRepositoryItem>(
        cx_repository_names::ImageComboBoxItem);
}

void TcxEditRepositoryImageComboBoxItem::Notification(TComponent* component, TOperation operation)
{
    TcxEditRepositoryItem::Notification(component, operation);
    // An item that is itself going away leaves its properties alone, as they are freed with it.
    if (operation != opRemove || component == this || ComponentState().Contains(csDestroying))
        return;
    auto* images = dynamic_cast<IcxImageComboBoxImages*>(Properties());
    if (!images)
        return;
    // One list may serve both sizes, so both links are tested.
    if (images->Images() == component)
        images->SetImages(nullptr);
    if (images->LargeImages() == component)
        images->SetLargeImages(nullptr);
}

// ---- TcxEditRepository -------------------------------------------------------------

TClass TcxEditRepository::StaticClass() { return DefineClass<TcxEditRepository, TComponent>("TcxEditRepository"); }

void TcxEditRepository::Destroy()
{
    Clear();
    TComponent::Destroy();
}

TcxEditRepositoryItem* TcxEditRepository::CreateItemEx(TClass itemClass, TComponent* owner)
{
    TcxEditRepositoryItem* item = CreateInstance<TcxEditRepositoryItem>(itemClass, owner);
    item->SetRepository(this);
    return item;
}

// The loop ends because each freed item leaves the list through its Destroy. Items go whoever
// their owner is.
void TcxEditRepository::Clear()
{
    while (!items_.empty())
        items_.back()->Free();
}

TcxEditRepositoryItem* TcxEditRepository::ItemByName(const std::string& name) const
{
    auto it = std::ranges::find_if(items_, [&](TcxEditRepositoryItem* item) { return AnsiSameText(item->Name(), name); });
    return it == items_.end() ? nullptr : *it;
}

TcxEditRepositoryItem* TcxEditRepository::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)];
}

void TcxEditRepository::AddItem(TcxEditRepositoryItem* item)
{
    if (std::ranges::find(items_, item) != items_.end())
        return;
    // Appended before SetRepository, which calls AddItem again; that second call finds the item
    // and returns, ending the recursion.
    items_.push_back(item);
    if (item->Repository() != this)
        item->SetRepository(this);
}

void TcxEditRepository::RemoveItem(TcxEditRepositoryItem* item)
{
    std::erase(items_, item);
    // True for a direct call; when SetRepository made the call, the link has already changed.
    if (item->Repository() == this)
        item->SetRepository(nullptr);
}

void TcxEditRepository::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    // Items owned by something other than the root are left out, though they are in the list.
    for (TcxEditRepositoryItem* item : items_)
        if (item->Owner() == root)
            proc(item);
}

void cxEditRepositoryItemsInitialize()
{
    RegisterClasses({TcxEditRepositoryItem::StaticClass(), TcxEditRepositoryTextItem::StaticClass(),
                     TcxEditRepositoryButtonItem::StaticClass(), TcxEditRepositoryImageItem::StaticClass(),
                     TcxEditRepositoryComboBoxItem::StaticClass(), TcxEditRepositoryMaskItem::StaticClass(),
                     TcxEditRepositoryPopupItem::StaticClass(), TcxEditRepositoryCalcItem::StaticClass(),
                     TcxEditRepositoryDateItem::StaticClass(), TcxEditRepositoryCurrencyItem::StaticClass(),
                     TcxEditRepositorySpinItem::StaticClass(), TcxEditRepositoryMemoItem::StaticClass(),
                     TcxEditRepositoryImageComboBoxItem::StaticClass(), TcxEditRepositoryBlobItem::StaticClass(),
                     TcxEditRepositoryCheckBoxItem::StaticClass(), TcxEditRepositoryTimeItem::StaticClass(),
                     TcxEditRepositoryMRUItem::StaticClass(), TcxEditRepositoryHyperLinkItem::StaticClass(),
                     TcxEditRepositoryRadioGroupItem::StaticClass(),
                     TcxEditRepositoryLookupComboBoxItem::StaticClass()});
    GroupDescendentsWith(TcxEditRepositoryItem::StaticClass(), TControl::StaticClass());
    GroupDescendentsWith(TcxEditRepository::StaticClass(), TControl::StaticClass());
}

void cxEditRepositoryItemsFinalize() { DefaultRepository().reset(); }
