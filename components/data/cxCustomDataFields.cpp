/*
 * Implements the fields of a data controller, the list that holds them, and the sorting and
 * grouping lists that refer to them. A field keeps its data through a value definition in the
 * controller's storage, and changing its type or text mode drops that definition and adds another.
 * A field may instead refer to another field and then takes its type and text mode from the end of
 * that chain. When a field is destroyed, the list takes it out, tells the controller and passes
 * its storage to the first field referring to it. Sorting and grouping lists hold field pointers
 * with an order and raise Changed after edits; AppendFrom alone leaves that to its caller.
 */
#include "components/data/cxCustomData.h"

#include <algorithm>
#include <vector>

#include "components/data/cxDataConsts.h"


// ---- class information -------------------------------------------------------

hostlib::TClass TcxCustomDataField::StaticClass()
{
    return hostlib::DefineClass<TcxCustomDataField, hostlib::TObject>("TcxCustomDataField");
}
hostlib::TClass TcxCustomDataFieldList::StaticClass()
{
    return hostlib::DefineClass<TcxCustomDataFieldList, hostlib::TObject>("TcxCustomDataFieldList");
}
hostlib::TClass TcxSortingFieldList::StaticClass()
{
    return hostlib::DefineClass<TcxSortingFieldList, hostlib::TObject>("TcxSortingFieldList");
}
hostlib::TClass TcxGroupingFieldList::StaticClass()
{
    return hostlib::DefineClass<TcxGroupingFieldList, TcxSortingFieldList>("TcxGroupingFieldList");
}

// ---- TcxCustomDataField ------------------------------------------------------

void TcxCustomDataField::Construct(TcxCustomDataFieldList* fieldList)
{
    fieldList_ = fieldList;
}

// Null once the field is detached or before it has a list, so callers test the result before using
// it.
TcxCustomDataController* TcxCustomDataField::DataController() const
{
    return fieldList_ ? fieldList_->DataController() : nullptr;
}

// The edit source plays no part: a field can be modified when it has a value definition, or when
// the controller works in provider mode.
bool TcxCustomDataField::CanModify(TcxDataEditValueSource) const
{
    const TcxCustomDataController* controller = DataController();
    return ValueDef() != nullptr || (controller && controller->IsProviderMode());
}

// Moves the storage over instead of copying values. The definition is linked to this field, which
// stops being a reference and becomes the end of its own chain.
void TcxCustomDataField::Reassign(TcxCustomDataField* source)
{
    valueDef_ = source->valueDef_;
    if (valueDef_) valueDef_->SetLinkObject(this);
    valueTypeClass_ = source->valueTypeClass_;
    textStored_ = source->textStored_;
    referenceField_ = nullptr;
    // The source is usually about to run ClearData; with its pointer null, that call returns at
    // once and leaves the moved definition alone.
    source->valueDef_ = nullptr;
    source->valueTypeClass_ = nullptr;
}

int TcxCustomDataField::Index() const
{
    return fieldList_ ? fieldList_->IndexOf(this) : -1;
}

// Without a match in the list, Index() gives -1, which Move ignores along with any target out of
// range.
void TcxCustomDataField::SetIndex(int index)
{
    if (fieldList_) fieldList_->Move(Index(), index);
}

void TcxCustomDataField::SetIsInternal(bool value)
{
    isInternal_ = value;
    // The list caches how many fields are internal, and Add uses that number to place the next
    // field, so it has to follow the flag.
    if (fieldList_) fieldList_->UpdateInternalCount();
}

TcxCustomDataField* TcxCustomDataField::ChainEnd() const
{
    const TcxCustomDataField* field = this;
    // A chain is kept acyclic by SetReferenceField; the bound guards against
    // anything else.
    for (int guard = 0; field->referenceField_ && guard < 1 << 20; ++guard)
        field = field->referenceField_;
    return const_cast<TcxCustomDataField*>(field);
}

// Stores the end of the value's chain, not the value itself: if B refers to A, setting C to B
// makes C refer to A. A chain that ends at this field would form a loop, so the call then changes
// nothing.
void TcxCustomDataField::SetReferenceField(TcxCustomDataField* value)
{
    TcxCustomDataField* end = value ? value->ChainEnd() : nullptr;
    if (end == this) return;
    // Must come before referenceField_ is set: SetValueTypeClass and ClearData both return early
    // for a reference, and the field's own definition would stay in the storage.
    if (!referenceField_) SetValueTypeClass(nullptr);
    referenceField_ = end;
}

TcxValueTypeClass TcxCustomDataField::ValueTypeClass() const
{
    return ChainEnd()->valueTypeClass_;
}

// The old definition is removed before the type changes and a new one is added after it. A null
// type leaves the field without storage, and a reference ignores the call because its type comes
// from the chain end.
void TcxCustomDataField::SetValueTypeClass(TcxValueTypeClass value)
{
    if (referenceField_ || valueTypeClass_ == value) return;
    BeginRecreateData();
    valueTypeClass_ = value;
    EndRecreateData();
}

bool TcxCustomDataField::TextStored() const
{
    return ChainEnd()->textStored_;
}

void TcxCustomDataField::SetTextStored(bool value)
{
    if (referenceField_ || textStored_ == value) return;
    // The text mode is handed over when the definition is added, so a change needs a new
    // definition.
    BeginRecreateData();
    textStored_ = value;
    EndRecreateData();
}

// Calls nest, and each needs its EndRecreateData. With two nested pairs the lock goes 0, 1, 2, 1,
// 0: data is cleared on the first step and created again on the last.
void TcxCustomDataField::BeginRecreateData()
{
    if (recreateLock_++ == 0) ClearData();
}

void TcxCustomDataField::EndRecreateData()
{
    if (--recreateLock_ == 0) CreateData();
}

void TcxCustomDataField::CreateData()
{
    if (referenceField_ || !valueTypeClass_) return;
    TcxCustomDataController* controller = DataController();
    if (!controller) return;
    // Drops any definition still held, so a field never owns two.
    ClearData();
    valueDef_ = controller->DataStorage().ValueDefs().Add(valueTypeClass_, IsValueDefInternal(), textStored_, this);
}

void TcxCustomDataField::ClearData()
{
    if (referenceField_ || !valueDef_) return;
    TcxValueDef* def = valueDef_;
    // Forgotten before the removal, so code that Remove may call back into finds the field without
    // storage and cannot remove the definition twice.
    valueDef_ = nullptr;
    def->ValueDefs()->Remove(def);
}

void TcxCustomDataField::Changed()
{
    TcxCustomDataController* controller = DataController();
    if (controller && !controller->Provider().IsFrozen()) controller->Provider().LayoutChanged({lcStructure});
}

// Drops the pointers without releasing anything, for when the list or the storage may already be
// gone. A later ClearData then does nothing.
void TcxCustomDataField::Detach()
{
    fieldList_ = nullptr;
    referenceField_ = nullptr;
    valueDef_ = nullptr;
}

void TcxCustomDataField::Destroy()
{
    // RemoveField returns false when the controller was freed during the call. Detach then keeps
    // ClearData from reaching into storage that went with it.
    if (fieldList_ && !fieldList_->RemoveField(this)) Detach();
    ClearData();
    TObject::Destroy();
}

// ---- TcxCustomDataFieldList --------------------------------------------------

void TcxCustomDataFieldList::Add(TcxCustomDataField* field)
{
    // Internal fields are kept at the end. With 5 fields of which 2 are internal, a plain field
    // goes in at index 3, just before them.
    if (field->IsInternal())
        items_.push_back(field);
    else
        items_.insert(items_.begin() + (Count() - internalCount_), field);
    UpdateInternalCount();
}

// Frees from the back. The loop tests for an empty list instead of counting, because Free is
// relied on to take the field out through RemoveField, and that may free further fields.
void TcxCustomDataFieldList::Clear()
{
    while (!items_.empty()) {
        TcxCustomDataField* field = items_.back();
        if (!field->Destroyed()) {
            field->Free();
            continue;
        }
        // Its destruction is under way (a handler a sub-field's removal
        // raised freed the controller): it finishes without the list.
        items_.pop_back();
        field->Detach();
    }
}

void TcxCustomDataFieldList::IndexError()
{
    TcxCustomDataController::InvalidOperation(cxSDataItemIndexError);
}

// Compares pointers without reading the field, so RemoveNotification can ask about one that an
// earlier step has freed.
int TcxCustomDataFieldList::IndexOf(const TcxCustomDataField* field) const
{
    const auto it = std::find(items_.begin(), items_.end(), field);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TcxCustomDataField* TcxCustomDataFieldList::FieldByItem(const hostlib::TObject* item) const
{
    for (TcxCustomDataField* field : items_)
        if (field->Item() == item) return field;
    return nullptr;
}

// The target is the final position, since the field is taken out first: moving 0 to 2 in A, B, C,
// D gives B, C, A, D.
void TcxCustomDataFieldList::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return;
    TcxCustomDataField* field = items_[static_cast<std::size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, field);
}

// False means the controller was freed while it was being told, so the caller must not use the
// list any more. A field not in the list counts as removed.
bool TcxCustomDataFieldList::RemoveField(TcxCustomDataField* field)
{
    const int index = IndexOf(field);
    if (index < 0) return true;
    fieldDestroyed_ = true;
    // Out of the list before the controller hears, as the control's item
    // already is: a handler the removal raises (the filter's change) may
    // free the controller, and its freeing must not free the field again.
    items_.erase(items_.begin() + index);
    UpdateInternalCount();
    if (controller_) {
        const auto alive = controller_->AliveToken();
        // Only a change from true to false means the controller was freed by this call. If the
        // token is already false on entry, the remaining steps still run.
        const bool wasAlive = *alive;
        controller_->RemoveField(field);
        if (wasAlive && !*alive) return false;
    }
    ReassignFields(field);
    return true;
}

// The first field that refers to the removed one inherits its storage, and the others are pointed
// at that heir. If B and C refer to A, B takes over A's data and C then refers to B.
void TcxCustomDataFieldList::ReassignFields(TcxCustomDataField* field)
{
    TcxCustomDataField* first = nullptr;
    // By index: taking over the storage recreates the data, whose handlers
    // may change the list.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        TcxCustomDataField* other = items_[i];
        if (other == field || other->ReferenceField() != field) continue;
        if (!first) {
            first = other;
            first->Reassign(field);
        } else {
            other->SetReferenceField(first);
        }
    }
}

void TcxCustomDataFieldList::RemoveNotification(hostlib::TComponent* component)
{
    // A field may free others (its sub-fields): only those still listed hear.
    for (TcxCustomDataField* field : std::vector<TcxCustomDataField*>(items_))
        if (IndexOf(field) >= 0) field->RemoveNotification(component);
}

void TcxCustomDataFieldList::UpdateInternalCount()
{
    internalCount_ = static_cast<int>(std::count_if(items_.begin(), items_.end(), [](auto* f) { return f->IsInternal(); }));
}

void TcxCustomDataFieldList::Destroy()
{
    // Fields call back into this list while they are freed, so it has to be emptied before the
    // base class tears it down.
    Clear();
    TObject::Destroy();
}

// ---- sorting lists -----------------------------------------------------------

void TcxSortingFieldList::Add(TcxCustomDataField* field, TcxDataSortOrder order)
{
    // Does not look for duplicates; ChangeSorting searches for the field before it calls this.
    items_.push_back({field, order});
    Changed();
}

void TcxSortingFieldList::Insert(int index, TcxCustomDataField* field, TcxDataSortOrder order)
{
    // Positions out of range are pulled in: with 3 entries, 99 appends and -4 inserts at the
    // front.
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, TcxDataSortInfo{field, order});
    Changed();
}

// Ignoring a bad index lets callers pass the result of Find straight in, where -1 means the field
// is absent.
void TcxSortingFieldList::Delete(int index)
{
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
    Changed();
}

void TcxSortingFieldList::Move(int from, int to)
{
    if (from == to || from < 0 || from >= Count() || to < 0 || to >= Count()) return;
    const TcxDataSortInfo info = items_[static_cast<std::size_t>(from)];
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, info);
    Changed();
}

void TcxSortingFieldList::Remove(TcxCustomDataField* field)
{
    Delete(Find(field));
}

void TcxSortingFieldList::SetSortOrder(int index, TcxDataSortOrder order)
{
    if (index < 0 || index >= Count() || items_[static_cast<std::size_t>(index)].SortOrder == order) return;
    items_[static_cast<std::size_t>(index)].SortOrder = order;
    Changed();
}

// Deletes entry by entry, so Changed is raised once for each of them and not at all for an empty
// list.
void TcxSortingFieldList::Clear()
{
    while (!items_.empty()) Delete(0);
}

int TcxSortingFieldList::Find(const TcxCustomDataField* field) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<std::size_t>(i)].Field == field) return i;
    return -1;
}

TcxDataSortOrder TcxSortingFieldList::SortOrderByField(const TcxCustomDataField* field) const
{
    const int index = Find(field);
    return index < 0 ? soNone : items_[static_cast<std::size_t>(index)].SortOrder;
}

// The reference points into the vector and is valid only until the list is next changed.
const TcxDataSortInfo& TcxSortingFieldList::Items(int index) const
{
    if (index < 0 || index >= Count()) TcxCustomDataController::InvalidOperation(cxSDataItemIndexError);
    return items_[static_cast<std::size_t>(index)];
}

// An order of soNone removes the field. Any other order updates it in place or appends it if it is
// new.
void TcxSortingFieldList::ChangeSorting(TcxCustomDataField* field, TcxDataSortOrder order)
{
    const int index = Find(field);
    if (index >= 0) {
        if (order == soNone)
            Delete(index);
        else
            SetSortOrder(index, order);
    } else if (order != soNone) {
        Add(field, order);
    }
}

void TcxSortingFieldList::CheckField(const TcxCustomDataField* field)
{
    if (Find(field) >= 0) Changed();
}

// Fields already present keep their place and order: appending A descending and B ascending to a
// list with A ascending gives A ascending, B ascending. Changed is not raised.
void TcxSortingFieldList::AppendFrom(const TcxSortingFieldList& list)
{
    for (const TcxDataSortInfo& info : list.items_)
        if (Find(info.Field) < 0) items_.push_back(info);
}

// A grouping field needs an order, so soNone becomes ascending instead of removing it. Ungrouping
// goes through ChangeGrouping with a negative index.
void TcxGroupingFieldList::ChangeSorting(TcxCustomDataField* field, TcxDataSortOrder order)
{
    TcxSortingFieldList::ChangeSorting(field, order == soNone ? soAscending : order);
}

void TcxGroupingFieldList::ChangeGrouping(TcxCustomDataField* field, int index)
{
    const int present = Find(field);
    if (index < 0) {
        Delete(present);
    } else if (present < 0) {
        Insert(std::min(index, Count()), field, soAscending);
    } else {
        // The field is already counted, so the last place is Count() - 1. With 3 entries and index
        // 10, a new field goes to 3 but a present one moves to 2.
        Move(present, std::min(index, Count() - 1));
    }
}

// Grouping orders follow the sorting list, with ascending for fields not sorted there. Orders are
// written directly so that Changed is raised once, after the loop has finished with items_.
void TcxGroupingFieldList::UpdateSorting(const TcxSortingFieldList& sortingList)
{
    bool changed = false;
    for (TcxDataSortInfo& info : items_) {
        TcxDataSortOrder order = sortingList.SortOrderByField(info.Field);
        if (order == soNone) order = soAscending;
        if (info.SortOrder != order) {
            info.SortOrder = order;
            changed = true;
        }
    }
    if (changed) Changed();
}
