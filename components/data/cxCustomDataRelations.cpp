/*
 * Keeps master-detail links between data controllers. A controller's relation list adds one
 * internal field, where each record can hold the address of a detail object with one slot per
 * relation; a slot's link object leads to the detail controller. Slots are filled on demand
 * through GetDetailLinkObject, while lookups that must not create anything go through
 * GetValueAsDetailObject. A change to the relations runs through Changed and Update, which drop
 * the links built so far and then notify the controller. Slots are numbered by relation position,
 * so the list's order and the records' slots must stay in step.
 */
#include "components/data/cxCustomDataRelations.h"

#include <algorithm>
#include <cstdint>

#include "components/data/cxCustomData.h"
#include "components/data/cxCustomDataInternal.h"
#include "platform/hostlib/core/update_scope.h"
#include "platform/system/scope_guard.h"

using hostlib::Variant;
using quelvo::sys::ScopeGuard;

namespace {
using custom_data_detail::UpdateBracket;

// Packs the pointer as a 64-bit integer so that it fits an ordinary field value;
// GetValueAsDetailObject casts it back.
Variant AddressOf(hostlib::TObject* object)
{
    return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(object)));
}
} // namespace

hostlib::TClass TcxDetailInfoObject::StaticClass()
{
    return hostlib::DefineClass<TcxDetailInfoObject, hostlib::TObject>("TcxDetailInfoObject");
}
hostlib::TClass TcxDetailObject::StaticClass()
{
    return hostlib::DefineClass<TcxDetailObject, hostlib::TObject>("TcxDetailObject");
}
hostlib::TClass TcxCustomDataRelation::StaticClass()
{
    return hostlib::DefineClass<TcxCustomDataRelation, hostlib::TObject>("TcxCustomDataRelation");
}
hostlib::TClass TcxCustomDataRelationList::StaticClass()
{
    return hostlib::DefineClass<TcxCustomDataRelationList, hostlib::TObject>("TcxCustomDataRelationList");
}

// ---- TcxDetailObject -----------------------------------------------------------

bool TcxDetailObject::Clear()
{
    bool cleared = false;
    // Only the contents of the slots are freed. The slots, the active relation and the expanded
    // state stay, and the result tells the caller whether anything was there to free.
    for (auto& info : infos_) {
        cleared = cleared || info != nullptr;
        info.reset();
    }
    return cleared;
}

bool TcxDetailObject::ClearInfoObject(int index)
{
    // An index out of range and an empty slot both give false. The emptied slot is kept, so the
    // slots after it still match their relations.
    if (!GetInfoObject(index)) return false;
    infos_[static_cast<std::size_t>(index)].reset();
    return true;
}

bool TcxDetailObject::ClearHasChildrenFlag()
{
    bool cleared = false;
    for (auto& info : infos_) {
        if (!info || !info->HasChildrenAssigned) continue;
        // HasChildren keeps its old value, but with this flag off GetDetailHasChildren asks the
        // provider again before using it.
        info->HasChildrenAssigned = false;
        cleared = true;
    }
    return cleared;
}

void TcxDetailObject::Grow(int count)
{
    // The slots only grow: a smaller count leaves the extra ones in place.
    if (count > GetLinkObjectCount()) infos_.resize(static_cast<std::size_t>(count));
}

void TcxDetailObject::CorrectCount(int count)
{
    // With a count of 3, a fresh object gets three empty slots and an active index of -1 becomes
    // 0; an active index of 4 becomes 2.
    Grow(count);
    if (infos_.empty())
        ActiveRelationIndex = -1;
    else if (ActiveRelationIndex < 0)
        ActiveRelationIndex = 0;
    else if (ActiveRelationIndex >= count)
        ActiveRelationIndex = count - 1;
}

TcxDetailInfoObject* TcxDetailObject::GetInfoObject(int index) const
{
    if (index < 0 || index >= GetLinkObjectCount()) return nullptr;
    return infos_[static_cast<std::size_t>(index)].get();
}

// Takes ownership of info and frees what the slot held. The index must not be negative; index 2 on
// an object without slots first makes three.
void TcxDetailObject::SetInfoObject(int index, TcxDetailInfoObject* info)
{
    Grow(index + 1);
    infos_[static_cast<std::size_t>(index)].reset(info);
}

hostlib::TObject* TcxDetailObject::GetLinkObject(int index) const
{
    const TcxDetailInfoObject* info = GetInfoObject(index);
    return info ? info->LinkObject.get() : nullptr;
}

void TcxDetailObject::SetLinkObject(int index, hostlib::TObject* linkObject)
{
    // The slot may already hold an info object made only to remember the has-children answer; it
    // is kept and the link is added to it. The link object is owned from here on, and an earlier
    // one is freed.
    if (!GetInfoObject(index)) SetInfoObject(index, hostlib::CreateObject<TcxDetailInfoObject>());
    infos_[static_cast<std::size_t>(index)]->LinkObject.reset(linkObject);
}

bool TcxDetailObject::GetIsEmpty() const
{
    // An info object without a link, as GetDetailHasChildren makes, does not count as a detail.
    return std::none_of(infos_.begin(), infos_.end(), [](const auto& info) { return info && info->LinkObject; });
}

// ---- TcxCustomDataRelation ---------------------------------------------------

void TcxCustomDataRelation::Construct(TcxCustomDataRelationList* relationList, hostlib::TObject* item)
{
    // Set before AddItem, which notifies the controller at once: searches by item must already
    // find this relation.
    item_ = item;
    relationList->AddItem(this);
}

void TcxCustomDataRelation::Destroy()
{
    // The pattern controller leaves while this relation is still in its list. If the pattern has
    // relations of its own, leaving climbs through this relation to the root controller to clear
    // the details there; once unlisted, the climb would stop at the pattern itself.
    if (TcxCustomDataController* detail = detailDataController_) {
        hostlib::DestroyStep(this, [detail] { detail->SetMasterMode(nullptr, detail->IsPattern()); });
        detailDataController_ = nullptr;
    }
    if (relationList_) relationList_->RemoveItem(this);
    TObject::Destroy();
}

void TcxCustomDataRelation::Changed()
{
    if (relationList_) relationList_->Changed(this);
}

TcxCustomDataController* TcxCustomDataRelation::GetDataController() const
{
    return relationList_ ? relationList_->DataController() : nullptr;
}

int TcxCustomDataRelation::GetIndex() const
{
    return relationList_ ? relationList_->IndexOf(this) : -1;
}

// ---- TcxCustomDataRelationList -----------------------------------------------

void TcxCustomDataRelationList::Construct(TcxCustomDataController* controller)
{
    controller_ = controller;
}

void TcxCustomDataRelationList::Destroy()
{
    // Freeing the relations updates the controller and the data field, so it comes before the
    // list's own destruction.
    Clear();
    TObject::Destroy();
}

TcxCustomDataRelation* TcxCustomDataRelationList::Add(hostlib::TObject* item)
{
    // The relation enters the list from its own Construct, so the caller must not add it again.
    return hostlib::CreateInstance<TcxCustomDataRelation>(controller_->GetRelationClass(), this, item);
}

void TcxCustomDataRelationList::AddItem(TcxCustomDataRelation* relation)
{
    items_.push_back(relation);
    // The back pointer is set before the notice, so that the relation can reach its controller
    // while the update runs.
    relation->SetRelationList(this);
    Changed(relation);
}

void TcxCustomDataRelationList::RemoveItem(TcxCustomDataRelation* relation)
{
    // Must come before the erase: the detail controllers are found by the relation's index, and an
    // unlisted relation has index -1, which would leave them pointing at a relation about to be
    // freed.
    controller_->ClearDetailsMasterRelation(relation);
    items_.erase(std::remove(items_.begin(), items_.end(), relation), items_.end());
    relation->SetRelationList(nullptr);
    Changed(relation);
}

void TcxCustomDataRelationList::Assign(TcxCustomDataRelationList* source)
{
    // The outer lock makes the whole copy one update: the EndUpdate inside Clear only brings the
    // count from 2 to 1, and the guard here brings it to 0.
    BeginUpdate();
    ScopeGuard end([this] { EndUpdate(); });
    Clear();
    for (int i = 0; i < source->GetCount(); ++i) Add(source->GetItem(i)->Item())->Assign(source->GetItem(i));
}

void TcxCustomDataRelationList::Clear()
{
    // Each Free takes the relation out of items_ through its Destroy and RemoveItem, which is what
    // ends the loop. The lock saves an update per relation.
    BeginUpdate();
    ScopeGuard end([this] { EndUpdate(); });
    while (!items_.empty()) items_.back()->Free();
}

void TcxCustomDataRelationList::Move(int from, int to)
{
    if (from == to) return;
    TcxCustomDataRelation* relation = GetItem(from);
    // The target is a position in the list without the moved relation. Moving 0 to 2 in A, B, C
    // leaves B, C after the erase, and the insert at 2 gives B, C, A. A target past the end is
    // clamped to the end.
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + std::clamp(to, 0, GetCount()), relation);
    // The records' slots still follow the old order, so the update has to drop their details.
    Changed(nullptr);
}

void TcxCustomDataRelationList::RemoveByItem(hostlib::TObject* item)
{
    if (TcxCustomDataRelation* relation = FindByItem(item)) relation->Free();
}

TcxCustomDataRelation* TcxCustomDataRelationList::FindByItem(hostlib::TObject* item) const
{
    const auto it = std::find_if(items_.begin(), items_.end(), [item](auto* r) { return r->Item() == item; });
    return it == items_.end() ? nullptr : *it;
}

int TcxCustomDataRelationList::IndexOf(const TcxCustomDataRelation* relation) const
{
    const auto it = std::find(items_.begin(), items_.end(), relation);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TcxCustomDataRelationList::EndUpdate()
{
    // An unmatched call leaves the count at 0. Changes made under the lock are not recorded, so
    // the last EndUpdate runs an update whether or not something changed.
    if (lockCount_ > 0) --lockCount_;
    Changed(nullptr);
}

void TcxCustomDataRelationList::Changed(TcxCustomDataRelation* relation)
{
    if (lockCount_ == 0) Update(relation);
}

void TcxCustomDataRelationList::Update(TcxCustomDataRelation* relation)
{
    // Three cases: the last relation is gone and the field goes with it, the field exists and its
    // details are out of date, or the first relation arrived and needs the field. The bracket
    // holds the field change and the controller's notice together.
    UpdateBracket bracket(*controller_);
    if (items_.empty()) {
        if (TcxCustomDataField* field = dataField_) {
            // Forgotten before it is freed, so that code running during the free finds no field
            // rather than one half destroyed.
            dataField_ = nullptr;
            field->Free(); // frees every detail object with it
        }
    } else if (dataField_) {
        // Relations may have shifted, and a link kept in its slot could then belong to another
        // relation.
        controller_->ClearDetails();
    } else {
        TcxCustomDataField* field = controller_->AddInternalField();
        // The object value type makes the record's place own the detail object whose address it
        // stores.
        field->SetValueTypeClass(TcxObjectValueType::Class());
        dataField_ = field;
    }
    controller_->UpdateRelations(relation);
}

void TcxCustomDataRelationList::RemoveDataField(TcxCustomDataField* field)
{
    if (field == dataField_) dataField_ = nullptr;
    for (TcxCustomDataRelation* relation : items_) relation->RemoveDataField(field);
}

// Looks without creating: null means the record has no detail object yet. The record keeps
// ownership, so the pointer is good only until another value is stored there or the field is
// freed.
TcxDetailObject* TcxCustomDataRelationList::GetValueAsDetailObject(int recordIndex) const
{
    if (!dataField_) return nullptr;
    const Variant value = controller_->GetStoredValue(recordIndex, dataField_);
    if (value.IsNull() || value.IsEmpty()) return nullptr;
    return reinterpret_cast<TcxDetailObject*>(static_cast<std::intptr_t>(value.AsInt64()));
}

void TcxCustomDataRelationList::StoreDetailObject(int recordIndex, TcxDetailObject* detail)
{
    // The record's place owns the object: storing another frees the old.
    controller_->SetStoredValue(recordIndex, dataField_, AddressOf(detail));
}

bool TcxCustomDataRelationList::IsEmpty() const
{
    // Judged by the pattern's relations, not by this list's own: a list with relations still
    // counts as empty while none of the pattern's relations has a detail controller.
    TcxCustomDataController* pattern = controller_->GetPatternDataController();
    if (!pattern || !pattern->RelationsExist()) return true;
    const TcxCustomDataRelationList& list = pattern->Relations();
    return std::none_of(list.items_.begin(), list.items_.end(), [](auto* r) { return r->DetailDataController(); });
}

// Creates the record's detail object on first request, so even a plain query through here may
// write to the record. It returns null when there is no data field or no relation has a pattern.
TcxDetailObject* TcxCustomDataRelationList::GetDetailObject(int recordIndex)
{
    controller_->CheckRecordRange(recordIndex);
    if (!dataField_) return nullptr;
    TcxDetailObject* detail = GetValueAsDetailObject(recordIndex);
    if (IsEmpty()) {
        // An object left from the time when the relations had patterns is released here, on the
        // next access to its record.
        if (detail) ReleaseDetailObject(recordIndex, detail);
        return nullptr;
    }
    if (!detail) {
        detail = hostlib::CreateObject<TcxDetailObject>();
        detail->ActiveRelationIndex = controller_->GetDefaultActiveRelationIndex();
        StoreDetailObject(recordIndex, detail);
    }
    // Relations may have been added or removed since the last access, so the slots and the active
    // index are brought into line each time.
    detail->CorrectCount(GetCount());
    return detail;
}

void TcxCustomDataRelationList::ReleaseDetailObject(int recordIndex, TcxDetailObject* detail)
{
    // The detail controllers are reached through the link objects, so they are detached before the
    // store below frees the detail object and its links.
    for (int i = 0; i < detail->GetLinkObjectCount(); ++i) {
        hostlib::TObject* link = detail->GetLinkObject(i);
        if (!link) continue;
        if (TcxCustomDataController* clone = controller_->GetDetailDataControllerByLinkObject(link))
            clone->SetMasterRelation(nullptr, -1);
    }
    StoreDetailObject(recordIndex, nullptr);
}

bool TcxCustomDataRelationList::IsDetailObjectExist(int recordIndex, int relationIndex)
{
    controller_->CheckRecordRange(recordIndex);
    const TcxDetailObject* detail = GetValueAsDetailObject(recordIndex);
    if (!detail) return false;
    // A relation index of -1 asks whether the record has a link for at least one relation.
    return relationIndex == -1 ? !detail->GetIsEmpty() : detail->GetLinkObject(relationIndex) != nullptr;
}

bool TcxCustomDataRelationList::ClearDetailObject(int recordIndex, int relationIndex)
{
    controller_->CheckRecordRange(recordIndex);
    TcxDetailObject* detail = GetValueAsDetailObject(recordIndex);
    if (!detail) return false;
    // The detail object itself stays in the record, and with it the expanded state and the active
    // relation. An index of -1 clears all the slots.
    return relationIndex == -1 ? detail->Clear() : detail->ClearInfoObject(relationIndex);
}

// ---- TcxCustomDataController: master-detail ---------------------------------

hostlib::TClass TcxCustomDataController::GetRelationClass() const
{
    return TcxCustomDataRelation::StaticClass();
}

TcxCustomDataRelationList& TcxCustomDataController::Relations()
{
    // Created on the first call. Code that only wants to look tests relations_ instead, so that a
    // controller without details stays without a list.
    if (!relations_) relations_.reset(hostlib::CreateObject<TcxCustomDataRelationList>(this));
    return *relations_;
}

TcxCustomDataController* TcxCustomDataController::GetMasterDataController() const
{
    TcxCustomDataRelation* relation = GetMasterRelation();
    return relation ? relation->GetDataController() : nullptr;
}

TcxCustomDataController* TcxCustomDataController::GetRootDataController()
{
    // Climbs until a controller has no master relation, or one that belongs to no list.
    TcxCustomDataController* root = this;
    while (TcxCustomDataController* master = root->GetMasterDataController()) root = master;
    return root;
}

namespace {
TcxCustomDataController* FindPatternByItem(TcxCustomDataController* controller, hostlib::TObject* item, int depth)
{
    // A pattern chain deeper than this is a cycle the control made.
    if (!controller || !controller->RelationsExist() || depth > 64) return nullptr;
    // All the relations of this level are tried before going deeper, so a match in the root's
    // second relation wins over one nested under its first. A relation with the right item but no
    // detail controller is passed over.
    TcxCustomDataRelationList& list = controller->Relations();
    for (int i = 0; i < list.GetCount(); ++i) {
        TcxCustomDataRelation* relation = list.GetItem(i);
        if (relation->Item() == item && relation->DetailDataController()) return relation->DetailDataController();
    }
    for (int i = 0; i < list.GetCount(); ++i)
        if (TcxCustomDataController* found = FindPatternByItem(list.GetItem(i)->DetailDataController(), item, depth + 1))
            return found;
    return nullptr;
}
} // namespace

TcxCustomDataController* TcxCustomDataController::GetPatternDataController()
{
    TcxCustomDataRelation* relation = GetMasterRelation();
    // Without a master relation the controller is its own pattern. The same answer serves when the
    // search by item from the root finds none, so the result is never null.
    if (!relation) return this;
    TcxCustomDataController* pattern = FindPatternByItem(GetRootDataController(), relation->Item(), 0);
    return pattern ? pattern : this;
}

TcxDataControllerDetailMode TcxCustomDataController::GetDetailMode() const
{
    // With a master relation the record index decides: -1 makes a pattern, and any other index
    // makes a clone that serves that master record. Without one, only the flag counts.
    if (GetMasterRelation()) return GetMasterRecordIndex() == -1 ? dcdmPattern : dcdmClone;
    return isPattern_ ? dcdmPattern : dcdmNone;
}

void TcxCustomDataController::LeaveMasterRelation(int newMasterRecordIndex)
{
    TcxCustomDataRelation* old = masterRelation_;
    const bool pattern = old->DetailDataController() == this;
    // A relation never keeps a controller that left it as its pattern.
    if (pattern) old->SetDetailDataController(nullptr);
    // A pattern that stays one, or is merely detached, keeps its data source. A clone that leaves,
    // and a pattern about to become a clone, lose theirs.
    if (!(pattern && newMasterRecordIndex == -1)) SetCustomDataSource(nullptr);
    // Runs while masterRelation_ is still the old one: a pattern needs it to find the root
    // controller whose details are to be cleared.
    if (relations_) relations_->Changed(nullptr);
}

void TcxCustomDataController::SetMasterRelation(TcxCustomDataRelation* relation, int masterRecordIndex)
{
    // Already detached: returning here spares a layout change that would have nothing to show.
    if (!relation && !masterRelation_ && masterRecordIndex == -1 && masterRecordIndex_ == -1) return;
    UpdateBracket bracket(*this);
    if (masterRelation_) LeaveMasterRelation(masterRecordIndex);
    masterRelation_ = relation;
    if (relation && masterRecordIndex == -1) {
        // Index -1 registers this controller as the relation's pattern. The notice that follows
        // makes the master drop the details built before it.
        relation->SetDetailDataController(this);
        relation->Changed();
    } else if (relation) {
        // A clone shows the same source as its pattern. The pattern is found through
        // masterRelation_, which is why that is set first; getting this controller back means none
        // was found.
        TcxCustomDataController* pattern = GetPatternDataController();
        if (pattern != this) SetCustomDataSource(pattern->GetCustomDataSource());
    }
    masterRecordIndex_ = masterRecordIndex;
    LayoutChanged({lcData});
}

void TcxCustomDataController::SetMasterMode(TcxCustomDataRelation* relation, bool isPattern)
{
    UpdateBracket bracket(*this);
    SetMasterRelation(relation, -1);
    SetIsPattern(isPattern);
}

void TcxCustomDataController::SetIsPattern(bool value)
{
    if (value && dataChangeRefCount_ > 0 && masterRelation_) throw hostlib::Exception("!");
    // The wish is kept apart from the flag in force, because data change references suspend the
    // pattern state. With a request of true and one reference isPattern_ is false; when the count
    // returns to 0, RemoveDataChangeRefCount applies the request again and it becomes true.
    isPatternRequest_ = value;
    const bool old = isPattern_;
    isPattern_ = value && dataChangeRefCount_ == 0;
    // The data is rebuilt only when the flag in force really changes, and not during destruction.
    if (isPattern_ != old && !destroying_ && !IsDestroying()) RestructData();
}

void TcxCustomDataController::AddDataChangeRefCount()
{
    ++dataChangeRefCount_;
    SetIsPattern(isPatternRequest_);
}

void TcxCustomDataController::RemoveDataChangeRefCount()
{
    --dataChangeRefCount_;
    SetIsPattern(isPatternRequest_);
}

hostlib::TObject* TcxCustomDataController::CreateLinkObject(TcxDetailObject* detail, int recordIndex, int relationIndex)
{
    if (relationIndex < 0 || relationIndex >= relations_->GetCount()) return nullptr;
    TcxCustomDataController* pattern = GetPatternDataController();
    // Set on both controllers, so that a handler asking for a detail during the creation gets only
    // what exists and does not start a second creation.
    creatingLinkObject_ = true;
    pattern->creatingLinkObject_ = true;
    ScopeGuard clear([this, pattern] {
        creatingLinkObject_ = false;
        pattern->creatingLinkObject_ = false;
    });
    // The link is owned here until the detail object takes it, so each early return below frees
    // it.
    hostlib::ObjectPtr<hostlib::TObject> link(CreateDetailLinkObject(relations_->GetItem(relationIndex), recordIndex));
    if (!link) return nullptr;
    // The control's handlers may have removed the record or its details
    // meanwhile: a link made for them is dropped.
    const bool inRange = (recordIndex >= 0 && recordIndex < GetRecordCount()) || IsNewItemRecordIndex(recordIndex);
    if (!inRange || !relations_ || relations_->GetValueAsDetailObject(recordIndex) != detail) return nullptr;
    detail->SetLinkObject(relationIndex, link.release());
    return detail->GetLinkObject(relationIndex);
}

hostlib::TObject* TcxCustomDataController::GetDetailLinkObject(int recordIndex, int relationIndex)
{
    TcxDetailObject* detail = relations_ ? relations_->GetDetailObject(recordIndex) : nullptr;
    if (!detail) return nullptr;
    hostlib::TObject* link = detail->GetLinkObject(relationIndex);
    if (!link && !creatingLinkObject_) link = CreateLinkObject(detail, recordIndex, relationIndex);
    // One more attempt: the handlers run by the creation may have replaced the record's detail
    // object, and the nested call fetches the present one. The flag limits this to a single retry.
    if (!link && !retryingLinkObject_) {
        retryingLinkObject_ = true;
        ScopeGuard clear([this] { retryingLinkObject_ = false; });
        link = GetDetailLinkObject(recordIndex, relationIndex);
    }
    return link;
}

TcxCustomDataController* TcxCustomDataController::GetDetailDataController(int recordIndex, int relationIndex)
{
    // Creates the link when it is missing; IsDetailDataControllerExist answers without creating
    // one.
    hostlib::TObject* link = GetDetailLinkObject(recordIndex, relationIndex);
    return link ? GetDetailDataControllerByLinkObject(link) : nullptr;
}

bool TcxCustomDataController::IsDetailDataControllerExist(int recordIndex, int relationIndex)
{
    return relations_ && relations_->IsDetailObjectExist(recordIndex, relationIndex);
}

// Visits the details already created and makes none, passing the relation index with each
// controller. Slots without a link or a controller are skipped.
void TcxCustomDataController::ForEachExistingDetail(int recordIndex,
                                                    const std::function<void(int, TcxCustomDataController*)>& proc)
{
    TcxDetailObject* detail = relations_ ? relations_->GetValueAsDetailObject(recordIndex) : nullptr;
    if (!detail) return;
    for (int i = 0; i < detail->GetLinkObjectCount(); ++i) {
        hostlib::TObject* link = detail->GetLinkObject(i);
        TcxCustomDataController* controller = link ? GetDetailDataControllerByLinkObject(link) : nullptr;
        if (controller) proc(i, controller);
    }
}

int TcxCustomDataController::GetDetailActiveRelationIndex(int recordIndex)
{
    // -1 when no relation has a pattern. Otherwise the call below may create the record's detail
    // object.
    if (!relations_ || relations_->IsEmpty()) return -1;
    const TcxDetailObject* detail = relations_->GetDetailObject(recordIndex);
    return detail ? detail->ActiveRelationIndex : -1;
}

void TcxCustomDataController::ChangeDetailActiveRelationIndex(int recordIndex, int relationIndex)
{
    if (GetDetailActiveRelationIndex(recordIndex) == relationIndex) return;
    // The post's handlers may free the controller.
    auto alive = AliveToken();
    CheckBrowseMode();
    if (!*alive) return;
    // Fetched only after the post, whose handlers may have replaced the record's detail object.
    TcxDetailObject* detail = relations_ ? relations_->GetDetailObject(recordIndex) : nullptr;
    if (!detail) return;
    // Stored unchecked; the next GetDetailObject clamps it, so 5 with two relations then reads as
    // 1.
    detail->ActiveRelationIndex = relationIndex;
    Change({dccDetail});
}

bool TcxCustomDataController::GetDetailExpanding(int recordIndex)
{
    if (!relations_ || recordIndex < 0 || recordIndex >= GetRecordCount()) return false;
    const TcxDetailObject* detail = relations_->GetDetailObject(recordIndex);
    return detail && detail->Expanded;
}

// Returns true only when the state changed and the handlers were told. A record already in that
// state, a refusal and a freed controller all give false.
bool TcxCustomDataController::ChangeDetailExpanding(int recordIndex, bool expanded)
{
    if (GetDetailExpanding(recordIndex) == expanded) return false;
    // The post's handlers, and the one asked whether the details may open or
    // close, may free the controller.
    auto alive = AliveToken();
    CheckBrowseMode();
    // The index is checked again because the post may have changed the number of records.
    if (!*alive || recordIndex < 0 || recordIndex >= GetRecordCount() || !relations_) return false;
    TcxDetailObject* detail = relations_->GetDetailObject(recordIndex);
    if (!detail || !CanChangeDetailExpanding(recordIndex, expanded) || !*alive) return false;
    detail->Expanded = expanded;
    // The control's layout notice may free the controller too: the caller
    // then has nothing to go on with.
    Change({dccDetail});
    if (!*alive) return false;
    if (expanded)
        DoDetailExpanded(recordIndex);
    else
        DoDetailCollapsed(recordIndex);
    return true;
}

bool TcxCustomDataController::CanChangeDetailExpanding(int recordIndex, bool expanded)
{
    // Allowed unless a handler clears the flag.
    bool allow = true;
    if (expanded)
        DoDetailExpanding(recordIndex, allow);
    else
        DoDetailCollapsing(recordIndex, allow);
    return allow;
}

void TcxCustomDataController::CollapseDetails()
{
    // The post's handlers may free the controller.
    auto alive = AliveToken();
    CheckBrowseMode();
    if (!*alive || !relations_) return;
    UpdateBracket bracket(*this);
    for (int r = 0; r < GetRecordCount(); ++r) {
        // Frees the links but keeps the detail object, whose expanded state is then reset below.
        // Records that never had one are not given one.
        relations_->ClearDetailObject(r, -1);
        if (TcxDetailObject* detail = relations_->GetValueAsDetailObject(r)) {
            detail->Expanded = false;
            Change({dccDetail});
        }
    }
}

void TcxCustomDataController::ClearDetailLinkObject(int recordIndex, int relationIndex)
{
    // The notice goes out only when something was freed.
    if (relations_ && relations_->ClearDetailObject(recordIndex, relationIndex)) Change({dccDetail});
}

void TcxCustomDataController::ClearDetails()
{
    UpdateBracket bracket(*this);
    // Unlike CollapseDetails, this leaves the expanded state alone, so an open record stays open
    // and its links are made again on demand.
    for (int r = 0; r < GetRecordCount(); ++r) ClearDetailLinkObject(r, -1);
}

void TcxCustomDataController::ClearDetailsMasterRelation(TcxCustomDataRelation* relation)
{
    // Works only while the relation is still listed, which is why RemoveItem calls this first.
    const int index = relations_ ? relations_->IndexOf(relation) : -1;
    if (index == -1) return;
    for (int r = 0; r < GetRecordCount(); ++r)
        ForEachExistingDetail(r, [index](int i, TcxCustomDataController* detail) {
            // Only the tie to the relation is cut here; the link objects stay until the list's
            // update clears them.
            if (i == index) detail->SetMasterRelation(nullptr, -1);
        });
}

bool TcxCustomDataController::GetDetailHasChildren(int recordIndex, int relationIndex)
{
    // An existing detail answers from its own records, which is more exact than the remembered
    // answer further down.
    if (IsDetailDataControllerExist(recordIndex, relationIndex))
        if (TcxCustomDataController* detail = GetDetailDataController(recordIndex, relationIndex))
            return detail->GetRecordCount() > 0;
    if (!IsProviderMode() && !provider_->IsDataSource()) return false;
    TcxDetailObject* detail = relations_ ? relations_->GetDetailObject(recordIndex) : nullptr;
    // With no detail object or no particular relation there is no slot to remember an answer in,
    // so children are assumed.
    if (!detail || relationIndex < 0) return true;
    TcxDetailInfoObject* info = detail->GetInfoObject(relationIndex);
    if (!info) {
        // An info object without a link, made only to hold the answer.
        info = hostlib::CreateObject<TcxDetailInfoObject>();
        detail->SetInfoObject(relationIndex, info);
    }
    // The provider is asked once per record and relation; the answer is kept until
    // ResetHasChildrenFlag or the clearing of the details drops it.
    if (!info->HasChildrenAssigned) {
        info->HasChildren = provider_->GetDetailHasChildren(recordIndex, relationIndex);
        info->HasChildrenAssigned = true;
    }
    return info->HasChildren;
}

void TcxCustomDataController::ResetHasChildrenFlag()
{
    if (!relations_ || !relations_->DataField()) return;
    bool cleared = false;
    // The clearing call stands on the left of the or: the other way round, the first success would
    // skip the remaining records.
    for (int r = 0; r < GetRecordCount(); ++r)
        if (TcxDetailObject* detail = relations_->GetValueAsDetailObject(r)) cleared = detail->ClearHasChildrenFlag() || cleared;
    if (cleared) Change({dccLayout});
}

void TcxCustomDataController::FocusDetails(int recordIndex)
{
    const int active = GetDetailActiveRelationIndex(recordIndex);
    // Only a detail that already exists is reached; an active index of -1 matches none.
    ForEachExistingDetail(recordIndex, [active](int i, TcxCustomDataController* detail) {
        if (i == active) detail->CheckFocusedRow();
    });
}

void TcxCustomDataController::ForEachDetail(TcxCustomDataRelation* relation, const TcxDataControllerEachDetailProc& proc)
{
    std::vector<int> chain;
    TcxCustomDataController* top = this;
    // Walks from the relation up to the top controller, putting each index in front. For relation
    // 1 of a detail under the root's relation 0 the chain becomes 0, 1 and top is the root. The
    // size limit ends the walk if the relations form a cycle.
    for (TcxCustomDataRelation* r = relation; r && chain.size() <= 64; r = r->GetDataController()->GetMasterRelation()) {
        if (!r->GetDataController()) return;
        chain.insert(chain.begin(), r->GetIndex());
        top = r->GetDataController();
    }
    if (!chain.empty()) top->ForEachDetailOnChain(chain, 0, proc);
}

void TcxCustomDataController::ForEachDetailOnChain(const std::vector<int>& chain, std::size_t depth,
                                                   const TcxDataControllerEachDetailProc& proc)
{
    for (int r = 0; r < GetRecordCount(); ++r)
        ForEachExistingDetail(r, [&](int i, TcxCustomDataController* detail) {
            // Each depth follows one entry of the chain. With 0, 1 the details in slot 0 of the
            // top's records are entered, and proc gets those in slot 1 of their records.
            if (i != chain[depth]) return;
            if (depth + 1 == chain.size())
                proc(detail);
            else
                detail->ForEachDetailOnChain(chain, depth + 1, proc);
        });
}

void TcxCustomDataController::ResetRelationByItem(hostlib::TObject* item)
{
    // The controller that owns the relation clears its details and the search goes no deeper
    // there; otherwise it passes down through the existing details.
    if (relations_ && relations_->FindByItem(item)) {
        ClearDetails();
        return;
    }
    for (int r = 0; r < GetRecordCount(); ++r)
        ForEachExistingDetail(r, [item](int, TcxCustomDataController* detail) { detail->ResetRelationByItem(item); });
}

void TcxCustomDataController::UpdateRelations(TcxCustomDataRelation*)
{
    if (destroying_ || IsDestroying()) return;
    // Clones made from a pattern hang under the records of the root, so a change to the pattern's
    // relations is sent there to drop them. Other controllers just report a data change.
    if (GetDetailMode() == dcdmPattern && masterRelation_)
        GetRootDataController()->ResetRelationByItem(masterRelation_->Item());
    else
        Change({dccData});
}

void TcxCustomDataController::SyncMasterPos()
{
    if (GetDetailMode() == dcdmClone) Change({dccSyncMasterPost});
    NotifyDataControllers();
}

void TcxCustomDataController::CorrectAfterInsert(int recordIndex)
{
    if (!relations_ || !relations_->DataField()) return;
    // Runs after the insertion, when the later records have already moved down. Inserting at 2
    // among five records leaves records 3 to 5 with details still naming 2 to 4, and each gets one
    // more.
    for (int r = recordIndex + 1; r < GetRecordCount(); ++r)
        ForEachExistingDetail(r, [](int, TcxCustomDataController* detail) {
            detail->SetMasterRecordIndex(detail->GetMasterRecordIndex() + 1);
        });
}

void TcxCustomDataController::CorrectAfterDelete(int recordIndex)
{
    // A negative index, such as a new item record's, moves no other record.
    if (recordIndex < 0) return;
    CheckEditingRecordIndex(recordIndex);
    if (!relations_ || !relations_->DataField()) return;
    // Starts at the deleted index itself, since the next record has moved into it. After deleting
    // 2 of five records, records 2 and 3 have details still naming 3 and 4.
    for (int r = recordIndex; r < GetRecordCount(); ++r)
        ForEachExistingDetail(r, [](int, TcxCustomDataController* detail) {
            detail->SetMasterRecordIndex(detail->GetMasterRecordIndex() - 1);
        });
}
