/*
 * Carries the selection and expanded details over a reload by matching records on key values
 * instead of indexes. Saving collects an entry per selected record or expanded detail and sorts
 * them; restoring walks the new records, finds each key by binary search and drops the entry once
 * used. A save object runs both key sets for one controller, details first. A detail of the
 * master's kind gets a nested save object, so the scheme recurses down the levels. Alive tokens
 * are checked because handlers may free the controller.
 */
#include "components/data/cxDataKeys.h"

#include <algorithm>

#include "components/data/cxCustomData.h"
#include "components/data/cxVariants.h"

using hostlib::Variant;

namespace cx_data_keys {

hostlib::TClass TcxKeyInfo::StaticClass()
{
    return hostlib::DefineClass<TcxKeyInfo, hostlib::TObject>("TcxKeyInfo");
}
hostlib::TClass TcxSelectedKeyInfo::StaticClass()
{
    return hostlib::DefineClass<TcxSelectedKeyInfo, TcxKeyInfo>("TcxSelectedKeyInfo");
}
hostlib::TClass TcxDetailKeyInfo::StaticClass()
{
    return hostlib::DefineClass<TcxDetailKeyInfo, TcxKeyInfo>("TcxDetailKeyInfo");
}
hostlib::TClass TcxKeys::StaticClass()
{
    return hostlib::DefineClass<TcxKeys, hostlib::TObject>("TcxKeys");
}
hostlib::TClass TcxSelectedKeys::StaticClass()
{
    return hostlib::DefineClass<TcxSelectedKeys, TcxKeys>("TcxSelectedKeys");
}
hostlib::TClass TcxDetailKeys::StaticClass()
{
    return hostlib::DefineClass<TcxDetailKeys, TcxKeys>("TcxDetailKeys");
}
hostlib::TClass TcxSaveObject::StaticClass()
{
    return hostlib::DefineClass<TcxSaveObject, hostlib::TObject>("TcxSaveObject");
}

// ---- TcxKeys -----------------------------------------------------------------

void TcxKeys::Save()
{
    // The order matters: old entries go first, KeyOf needs the key fields before DoSave runs, and
    // Find relies on the final sort.
    Clear();
    ReadKeyFields();
    DoSave();
    SortByKey();
}

// The restore's handlers may free the controller, and these keys with it.
void TcxKeys::Restore()
{
    // Read again, because the keys of the reloaded records are computed from this list and the
    // fields collected by Save may be out of date.
    ReadKeyFields();
    if (items_.empty()) return;
    const auto alive = controller_->AliveToken();
    DoRestore();
    // Entries that matched no record are dropped here, so they cannot leak into a later restore.
    if (*alive) Clear();
}

void TcxKeys::FreeItem(int index)
{
    // Destroys the entry, so references to it end here and later entries move down by one. The
    // rest stays sorted.
    items_.erase(items_.begin() + index);
}

void TcxKeys::Clear()
{
    items_.clear();
}

void TcxKeys::ReadKeyFields()
{
    keyFields_.clear();
    controller_->GetKeyFields(keyFields_);
}

Variant TcxKeys::KeyOf(int recordIndex) const
{
    // Valid only after ReadKeyFields; the key is built from those fields.
    return controller_->GetInternalRecordId(recordIndex, keyFields_);
}

void TcxKeys::Add(TcxKeyInfo* info)
{
    // Takes ownership of the entry.
    items_.emplace_back(info);
}

void TcxKeys::SortByKey()
{
    // Stable, so entries with equal keys keep the order in which they were saved. Restoring then
    // hands them out in that order.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto& a, const auto& b) { return VarCompare(a->Key, b->Key) < 0; });
}

int TcxKeys::Find(const Variant& key) const
{
    // Needs the entries sorted. With keys 3, 7, 7 and 12, looking for 7 stops at index 1. Looking
    // for 8 stops at the 12, which differs, and gives -1.
    const auto it = std::lower_bound(items_.begin(), items_.end(), key,
                                     [](const auto& item, const Variant& k) { return VarCompare(item->Key, k) < 0; });
    if (it == items_.end() || VarCompare((*it)->Key, key) != 0) return -1;
    return static_cast<int>(it - items_.begin());
}

// ---- TcxSelectedKeys ---------------------------------------------------------

void TcxSelectedKeys::DoSave()
{
    TcxCustomDataController* controller = DataController();
    TcxDataSelection& selection = controller->DataControllerInfo().Selection();
    for (int i = 0; i < selection.Count(); ++i) {
        const TcxDataSelectionInfo& entry = selection.Items(i);
        // Entries with level -1 or a record index outside the current records get no key.
        if (entry.Level == -1 || entry.RecordIndex < 0 || entry.RecordIndex >= controller->GetRecordCount()) continue;
        auto* info = new TcxSelectedKeyInfo();
        info->Key = KeyOf(entry.RecordIndex);
        // Sorting by key loses the selection order, so each entry remembers its position in the
        // selection.
        info->SelectionIndex = i;
        Add(info);
    }
    controller->DataControllerInfo().SaveExpanding({eisExpanded, eisSelected});
}

// Example: selection entries 0 and 1 were saved with keys 10 and 20. After the reload key 20 is at
// record 3 and key 10 is gone. Entry 1 gets record 3, entry 0 is marked -1 and deleted, and one
// selected record is left.
void TcxSelectedKeys::DoRestore()
{
    TcxCustomDataController* controller = DataController();
    TcxDataSelection& selection = controller->DataControllerInfo().Selection();
    if (selection.Count() == 0) return;
    for (int record = 0; record < controller->GetRecordCount() && Count() > 0; ++record) {
        const int found = Find(KeyOf(record));
        if (found == -1) continue;
        const int entry = static_cast<TcxSelectedKeyInfo&>(Items(found)).SelectionIndex;
        // The selection may have shrunk since the save, so the remembered position is checked
        // before it is used.
        if (entry >= 0 && entry < selection.Count()) selection.ItemRef(entry).RecordIndex = record;
        // Each entry serves one record. With duplicate keys the next record then finds the next
        // entry, and the outer loop can stop once none are left.
        FreeItem(found);
    }
    // Records that are gone leave the selection.
    for (int i = 0; i < Count(); ++i) {
        const int entry = static_cast<TcxSelectedKeyInfo&>(Items(i)).SelectionIndex;
        if (entry >= 0 && entry < selection.Count()) selection.ItemRef(entry).RecordIndex = -1;
    }
    // Deleting waits until now because the steps above address entries by position. It runs
    // backwards so that a deletion does not shift entries still to be checked.
    for (int i = selection.Count() - 1; i >= 0; --i)
        if (selection.Items(i).RecordIndex == -1) selection.Delete(i);
    controller->DataControllerInfo().ExpandingChanged();
}

// ---- TcxDetailKeys -----------------------------------------------------------

namespace {
// A detail is saved and restored with its own keys only when it is a
// controller of the master's kind.
TcxCustomDataController* SameKindDetail(TcxCustomDataController* master, int recordIndex, int relationIndex)
{
    // The existence test comes first, so that asking for a detail is left to cases where one is
    // already there.
    if (relationIndex < 0 || !master->IsDetailDataControllerExist(recordIndex, relationIndex)) return nullptr;
    TcxCustomDataController* detail = master->GetDetailDataController(recordIndex, relationIndex);
    return detail && detail->InheritsFrom(master->ClassType()) ? detail : nullptr;
}
} // namespace

void TcxDetailKeys::DoSave()
{
    TcxCustomDataController* controller = DataController();
    if (!controller->RelationsExist()) return;
    for (int record = 0; record < controller->GetRecordCount(); ++record) {
        if (!controller->GetDetailExpanding(record)) continue;
        auto* info = new TcxDetailKeyInfo();
        // Added before it is filled, so the list already owns the entry if reading the key or
        // saving the detail throws.
        Add(info);
        info->Key = KeyOf(record);
        info->RelationIndex = controller->GetDetailActiveRelationIndex(record);
        if (TcxCustomDataController* detail = SameKindDetail(controller, record, info->RelationIndex)) {
            info->SaveObject.reset(hostlib::CreateObject<TcxSaveObject>(detail));
            // Recurses: the detail saves its own selection and its own expanded details.
            info->SaveObject->Save();
        }
    }
}

// Opening details posts and raises the expansion events, whose handlers
// (the detail's too) may free the controller and these keys with it.
void TcxDetailKeys::DoRestore()
{
    TcxCustomDataController* controller = DataController();
    const auto alive = controller->AliveToken();
    for (int record = 0; record < controller->GetRecordCount() && Count() > 0; ++record) {
        const int found = Find(KeyOf(record));
        if (found == -1) continue;
        auto& info = static_cast<TcxDetailKeyInfo&>(Items(found));
        // The detail is opened before its relation is chosen and before the nested restore, which
        // needs the detail controller to exist.
        controller->ChangeDetailExpanding(record, true);
        if (!*alive) return;
        controller->ChangeDetailActiveRelationIndex(record, info.RelationIndex);
        if (!*alive) return;
        // Expanding may have been refused, so the state is asked again before going down into the
        // detail.
        if (info.SaveObject && controller->GetDetailExpanding(record))
            if (TcxCustomDataController* detail = SameKindDetail(controller, record, info.RelationIndex))
                if (detail != controller) info.SaveObject->RestoreInto(detail);
        if (!*alive) return;
        // Last step for this record, since it destroys the entry that info refers to.
        FreeItem(found);
    }
}

// ---- TcxSaveObject -----------------------------------------------------------

TcxSaveObject::TcxSaveObject(TcxCustomDataController* controller)
    : controller_(controller), detailKeys_(controller), selectedKeys_(controller)
{
}

void TcxSaveObject::Save()
{
    // Without key navigation there is nothing to match records by, so nothing is saved; Restore
    // tests the same condition.
    if (controller_->IsCreatingLinkObject() || controller_->IsDestroying() || !controller_->IsKeyNavigation()) return;
    detailKeys_.Save();
    selectedKeys_.Save();
}

void TcxSaveObject::RestoreInto(TcxCustomDataController* controller)
{
    // The detail saved before a reload is a new controller after it.
    controller_ = controller;
    detailKeys_.SetDataController(controller);
    selectedKeys_.SetDataController(controller);
    Restore();
}

void TcxSaveObject::Restore()
{
    if (controller_->IsCreatingLinkObject()) return;
    if (!controller_->IsKeyNavigation()) {
        // No keys were used, so the selection is only checked, not remapped.
        controller_->CheckSelectedCount(-1);
        return;
    }
    const auto alive = controller_->AliveToken();
    detailKeys_.Restore();
    // The token guards the member as well: restoring details can free the controller and this
    // object with it.
    if (*alive) selectedKeys_.Restore();
}

} // namespace cx_data_keys
