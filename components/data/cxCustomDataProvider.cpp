#include "components/data/cxCustomData.h"

#include <algorithm>
#include <vector>

#include "components/data/cxCustomDataInternal.h"
#include "components/data/cxDataConsts.h"
#include "components/data/cxVariants.h"

using hostlib::Variant;
using namespace custom_data_detail;

namespace {

// In provider mode, deletions keep the selection and details by key. The
// keys are restored also when the work fails; restoring delivers notices,
// whose handlers may raise: that reaches the caller, never a destructor.
template <class Work>
void KeepingKeys(TcxCustomDataController& controller, Work&& work)
{
    if (!controller.IsProviderMode()) {
        work();
        return;
    }
    controller.SaveKeys();
    // The work's handlers may free the controller: no keys are left to restore.
    auto alive = controller.AliveToken();
    try {
        work();
    } catch (...) {
        try {
            if (*alive) controller.RestoreKeys();
        } catch (...) {
        }
        throw;
    }
    if (*alive) controller.RestoreKeys();
}

} // namespace

// ---- class information -------------------------------------------------------

hostlib::TClass TcxCustomDataProvider::StaticClass()
{
    return hostlib::DefineClass<TcxCustomDataProvider, hostlib::TObject>("TcxCustomDataProvider");
}
hostlib::TClass TcxDataControllerNotifier::StaticClass()
{
    return hostlib::DefineClass<TcxDataControllerNotifier, hostlib::TComponent>("TcxDataControllerNotifier");
}

// ---- TcxCustomDataProvider ---------------------------------------------------

void TcxCustomDataProvider::Construct(TcxCustomDataController* controller)
{
    controller_ = controller;
}

bool TcxCustomDataProvider::CanDelete() const
{
    return controller_->GetRecordCount() > 0;
}

bool TcxCustomDataProvider::CanInitEditing(int recordIndex)
{
    controller_->CheckRecordRange(recordIndex);
    if (!IsEditing()) Edit();
    if (IsEditing()) SetChanging();
    return true;
}

void TcxCustomDataProvider::Cancel()
{
    // The application's handlers (of the cancel, the filter, the summaries)
    // may free the controller, and this with it.
    auto alive = controller_->AliveToken();
    controller_->DoBeforeCancel();
    if (!*alive) return;
    {
        UpdateBracket bracket(*controller_);
        const int editing = editingRecordIndex_;
        const bool real = editing != cxNullEditingRecordIndex &&
                          ((editing >= 0 && editing < controller_->GetRecordCount()) ||
                           controller_->IsNewItemRecordIndex(editing));
        if (real) {
            if (IsInserting()) {
                // Only a focus on the dropped record itself, the last one,
                // is left on none: one on a record after it follows that
                // record down, and a focus moving off it (a collapse) names
                // no record here and settles where its move takes it.
                const int focused = controller_->DataControllerInfo().FocusedRecordAsRecordsAre();
                // The deletion reaches the application's source, whose own
                // step after it may free the controller.
                if (editing >= 0) controller_->DeleteRecord(editing);
                if (!*alive) return;
                if (focused == editing && focused >= controller_->GetRecordCount() && controller_->GetRecordCount() > 0)
                    controller_->ChangeFocusedRecordIndex(controller_->GetRecordCount() - 1);
                if (!*alive) return;
            } else if (savedWithoutValues_ && editing >= 0 && !controller_->IsProviderMode()) {
                // It had no values at all: a copy of Nulls would order it
                // among the records holding Null.
                controller_->DataStorage().FreeAndNilRecordBuffer(editing);
                controller_->DataChanged(dcRecord, -1, -1);
            } else if (savedRecordIndex_ != 0) {
                controller_->CopyRecord(savedRecordIndex_, editing);
            }
        }
        ResetEditing();
    }
    if (*alive) controller_->DoAfterCancel();
}

void TcxCustomDataProvider::DoUpdateData()
{
    if (!changing_ || inUpdateData_) return;
    inUpdateData_ = true;
    // The editor's value reaches the application's handlers, which may free
    // the controller, and this with it.
    auto alive = controller_->AliveToken();
    ScopeGuard reset([this, &alive] {
        if (*alive) inUpdateData_ = false;
    });
    controller_->UpdateData();
}

namespace {

// The nearest record index is set for after the deletion of the sorted
// list: the record it names there, as numbered before the deletion (one
// that stays), or -1.
int NearestSurvivor(const TcxCustomDataController& controller, const std::vector<int>& list)
{
    int record = controller.NearestRecordIndex();
    if (record == -1) return -1;
    for (const int deleted : list)
        if (deleted <= record) ++record;
    return record < controller.GetRecordCount() ? record : -1;
}

} // namespace

void TcxCustomDataProvider::DeleteFocusedRecordCore()
{
    const int focused = controller_->GetFocusedRecordIndex();
    if (focused == -1) return;
    // The application's handler of the deletion may change the records: the
    // record and the nearest one are found again after it.
    const int survivor = NearestSurvivor(*controller_, {focused});
    TcxFollowedRecords followed(*controller_, {focused, survivor});
    // Or free the controller, and this with it.
    auto alive = controller_->AliveToken();
    controller_->DoBeforeDelete(focused);
    const int record = followed.At(0);
    if (record != -1) KeepingKeys(*controller_, [&] { controller_->DeleteRecord(record); });
    if (!*alive) return;
    if (survivor != -1) controller_->SetNearestRecordIndex(followed.At(1));
    // Only now are the rows those of the records that remain (a source
    // reloads inside the bracket): the nearest record's row is known.
    controller_->CheckNearestFocusRow();
    if (*alive && record != -1) controller_->DoAfterDelete();
}

void TcxCustomDataProvider::Delete()
{
    DeleteFocusedRecordCore();
}

void TcxCustomDataProvider::DeleteRecords(std::vector<int>& list)
{
    // The application's handlers of the deletions may delete or add records
    // themselves: each record is found again after them, and one already
    // gone is not deleted (nor another in its place).
    std::vector<int> records = list;
    const int survivor = NearestSurvivor(*controller_, list);
    records.push_back(survivor);
    TcxFollowedRecords followed(*controller_, records);
    const int nearest = followed.Count() - 1;
    auto alive = controller_->AliveToken();
    KeepingKeys(*controller_, [&] {
        UpdateBracket bracket(*controller_);
        for (int i = nearest - 1; i >= 0 && *alive; --i) {
            if (followed.At(i) == -1) continue;
            controller_->DoBeforeDelete(followed.At(i));
            const int record = followed.At(i);
            if (record == -1) continue;
            controller_->DeleteRecord(record);
            if (*alive) controller_->DoAfterDelete();
        }
    });
    if (!*alive) return;
    // The nearest record as the deletions and the handlers left it; where
    // the handlers took it away, none.
    if (survivor != -1) controller_->SetNearestRecordIndex(followed.At(nearest));
    controller_->CheckNearestFocusRow();
}

void TcxCustomDataProvider::DeleteSelection()
{
    std::vector<int> records;
    for (int i = 0; i < controller_->GetSelectedCount(); ++i) {
        const int row = controller_->GetSelectedRowIndex(i);
        if (row < 0 || row >= controller_->GetRowCount()) continue;
        if (controller_->GetRowInfo(row).Level < controller_->GetGroupingItemCount())
            controller_->Groups().LoadRecordIndexesByRowIndex(records, row);
        else
            records.push_back(controller_->GetRowInfo(row).RecordIndex);
    }
    controller_->SetInDeleteSelection(true);
    auto alive = controller_->AliveToken();
    ScopeGuard reset([this, alive] {
        if (*alive) controller_->SetInDeleteSelection(false);
    });
    controller_->DeleteRecords(records);
    if (*alive) controller_->ClearSelection();
}

Variant TcxCustomDataProvider::GetEditValue(int recordIndex, TcxCustomDataField* field, TcxDataEditValueSource)
{
    if (recordIndex == cxNullEditingRecordIndex) TcxCustomDataController::InvalidOperation(cxSDataRecordIndexError);
    return controller_->GetInternalValue(recordIndex, field);
}

void TcxCustomDataProvider::Post()
{
    // The application's handlers (of the editor's value, the post, the
    // filter, the summaries) may free the controller, and this with it.
    auto alive = controller_->AliveToken();
    DoUpdateData();
    if (!*alive) return;
    int record = -1;
    const bool realPost = !IsInserting() || modified_;
    if (realPost) {
        controller_->DoBeforePost();
        if (!*alive) return;
        record = editingRecordIndex_;
        if (controller_->IsNewItemRecordIndex(record) && record != cxNullEditingRecordIndex) {
            dataChangedLocked_ = true;
            ScopeGuard unlock([this] { dataChangedLocked_ = false; });
            const int appended = controller_->AppendRecord();
            insertedRecordIndex_ = appended;
            controller_->CopyRecord(record, appended);
            record = appended;
        }
        controller_->DataControllerInfo().EditEnded(record, true);
        ResetEditing();
    } else {
        Cancel();
        record = -1;
    }
    if (!*alive) return;
    controller_->DataChanged(dcRecord, -1, record);
    if (*alive && realPost) controller_->DoAfterPost();
}

void TcxCustomDataProvider::RestoreFrozenPos()
{
    const auto alive = controller_->AliveToken();
    RestorePos();
    if (*alive) Unfreeze();
}

void TcxCustomDataProvider::PostEditingData()
{
    auto alive = controller_->AliveToken();
    DoUpdateData();
    if (*alive) ResetChanging();
}

bool TcxCustomDataProvider::SetEditValue(int recordIndex, TcxCustomDataField* field, const Variant& value,
                                         TcxDataEditValueSource source)
{
    const int itemIndex = controller_->GetItemIndexByField(field);
    // Modified before the value's notices reach the application: its
    // handler of them may move the focus, which posts the record rather
    // than dropping it as an untouched insertion.
    const bool wasModified = modified_;
    SetModified();
    try {
        if (source == evsText && VarToStr(value).empty())
            controller_->SetValue(recordIndex, itemIndex, Variant::Null());
        else
            controller_->SetValue(recordIndex, itemIndex, value);
    } catch (...) {
        if (IsEditing() && editingRecordIndex_ == recordIndex) modified_ = wasModified;
        throw;
    }
    return true;
}

void TcxCustomDataProvider::BeginDeleting()
{
    if (IsGridMode()) return;
    const int focusedRow = controller_->GetFocusedRowIndex();
    if (focusedRow == -1) return;
    int row = focusedRow;
    if (!(controller_->MultiSelect() && !controller_->IsRowSelected(focusedRow) && controller_->GetSelectedCount() > 0))
        row = controller_->GetNearestRowIndex(focusedRow);
    controller_->SetNearestRecordIndex(controller_->GetRowInfo(row).RecordIndex);
}

void TcxCustomDataProvider::EndDeleting()
{
    controller_->SetNearestRecordIndex(-1);
}

void TcxCustomDataProvider::AssignItemValue(int recordIndex, TcxCustomDataField* field, const Variant& value)
{
    controller_->SetValue(recordIndex, controller_->GetItemIndexByField(field), value);
}

void TcxCustomDataProvider::DoInitInsertingRecord(int recordIndex, const Variant& groupValues)
{
    const int count = controller_->GetGroupingItemCount();
    if (count > 0 && controller_->Options().Contains(dcoAssignGroupingValues) && groupValues.IsArray()) {
        for (int i = 0; i < count && i <= groupValues.ArrayHighBound(); ++i) {
            TcxCustomDataField* field = controller_->DataControllerInfo().GroupingFieldList().Items(i).Field;
            AssignItemValue(recordIndex, field, groupValues[i]);
        }
    }
    controller_->DoNewRecord(recordIndex);
}

void TcxCustomDataProvider::EditingRecord()
{
    if (controller_->UseNewItemRowForEditing() && controller_->GetNewItemRowFocused() && !IsInserting()) {
        Insert();
        return;
    }
    editingRecordIndex_ = controller_->CalcEditingRecordIndex();
    if (editingRecordIndex_ >= 0) {
        controller_->DataControllerInfo().EditBegun(editingRecordIndex_);
        afterAllAnchor_ = cxNullEditingRecordIndex;
        beforeRecordAnchor_ = cxNullEditingRecordIndex;
        // Pinned before the record that follows it in the rows' order (the
        // next row's, unless the focused row is a group row), else last.
        const int position = controller_->GetFilteredIndexByRecordIndex(editingRecordIndex_);
        if (position != -1) {
            if (position < controller_->GetFilteredRecordCount() - 1)
                beforeRecordAnchor_ = controller_->GetFilteredRecordIndex(position + 1);
            else
                afterAllAnchor_ = controller_->GetFilteredRecordIndex(position > 0 ? position - 1 : position);
        }
    }
    if (editingRecordIndex_ != cxNullEditingRecordIndex) {
        if ((!IsDataSource() || controller_->IsSmartRefresh()) && !IsInserting()) {
            TcxDataStorage& storage = controller_->DataStorage();
            if (savedRecordIndex_ == 0) savedRecordIndex_ = storage.AddInternalRecord();
            controller_->CopyRecord(editingRecordIndex_, savedRecordIndex_);
            savedWithoutValues_ = editingRecordIndex_ >= 0 && !controller_->IsProviderMode() &&
                                  !controller_->DataStorage().OrdinaryRecordBuffer(editingRecordIndex_);
        }
        controller_->Change({dccUpdateRecord});
    }
}

void TcxCustomDataProvider::InsertingRecord(bool isAppending)
{
    if (!IsDataSource() && IsInserting() && !changing_ && !modified_) return;
    // The application's handlers (of the editor's value, the post, the
    // insertion, the new record, the focus) may free the controller, and
    // this with it.
    auto alive = controller_->AliveToken();
    if (IsEditing() && (changing_ || modified_) && !IsDataSource()) {
        if (changing_) PostEditingData();
        if (!*alive) return;
        Post();
        if (!*alive) return;
    }
    controller_->DoBeforeInsert();
    if (!*alive) return;
    int editing = cxNullEditingRecordIndex;
    {
        UpdateBracket bracket(*controller_);
        Variant groupValues;
        if (controller_->UseNewItemRowForEditing()) {
            int base = controller_->GetFocusedRecordIndex();
            if (base == -1 && controller_->GetRowCount() > 0) base = controller_->GetRowInfo(0).RecordIndex;
            editing = controller_->GetNewItemRecordIndex();
            editingRecordIndex_ = editing;
            controller_->SetNewItemRowFocused(true);
            controller_->GetGroupValues(base, groupValues);
        } else {
            if (!isAppending) controller_->ClearSelection();
            if (controller_->IsGridMode()) {
                // The data set's window holds the new record already, where
                // its cursor stands.
                editing = controller_->GetActiveRecordIndex();
                editingRecordIndex_ = editing;
                controller_->GetGroupValues(editing, groupValues);
            } else if (isAppending) {
                const int rows = controller_->GetRowCount();
                const int base = rows > 0 ? controller_->GetRowInfo(rows - 1).RecordIndex : -1;
                controller_->GetGroupValues(base, groupValues);
                editing = controller_->AppendRecord();
                // A source that made no record leaves nothing to edit.
                if (!*alive || editing == -1) return;
                editingRecordIndex_ = editing;
                afterAllAnchor_ = base;
                beforeRecordAnchor_ = cxNullEditingRecordIndex;
            } else {
                const int base = std::max(controller_->GetFocusedRecordIndex(), 0);
                controller_->GetGroupValues(base, groupValues);
                const int at = std::min(base, controller_->GetRecordCount());
                int next = -1;  // where the record that was at `at` is now
                editing = InsertNewRecord(at, next);
                if (!*alive || editing == -1) return;
                editingRecordIndex_ = editing;
                // The new record stays above the record it was inserted
                // before; with none (an empty list, the end) it is the last.
                afterAllAnchor_ = next == -1 ? editing : cxNullEditingRecordIndex;
                beforeRecordAnchor_ = next == -1 ? cxNullEditingRecordIndex : next;
            }
        }
        DoInitInsertingRecord(editing, groupValues);
        if (!*alive) return;
        ResetChanging();
        inserting_ = true;
    }
    if (!*alive) return;
    // The bracket's end delivered notices, whose handlers may have changed
    // the records: the new record is where editing followed it, or gone.
    if (editing >= 0 && IsEditing() && editingRecordIndex_ >= 0 && editingRecordIndex_ < controller_->GetRecordCount())
        controller_->ChangeFocusedRecordIndex(editingRecordIndex_);
    if (*alive) controller_->DoAfterInsert();
}

// Inserts a record before record `at` (at the end when none) and returns
// its index; `next` is where the record that was at `at` is now (-1: none).
// A source decides where its new record goes, and its reload may reorder
// the records; smart load appends whatever is inserted. The new record and
// the next are found where they went, or the values edited next would be
// written into another record.
int TcxCustomDataProvider::InsertNewRecord(int at, int& next)
{
    const bool hadNext = at < controller_->GetRecordCount();
    if (controller_->IsSmartLoad()) {
        next = hadNext ? at : -1;
        return controller_->AppendRecord();
    }
    if (!controller_->IsProviderMode()) {
        controller_->InsertRecord(at);
        next = hadNext ? at + 1 : -1;
        return at;
    }
    const TcxDataRecordHandle nextHandle = hadNext ? HandleOf(at) : TcxDataRecordHandle{};
    auto alive = controller_->AliveToken();
    const int index = InsertRecord(at);
    next = hadNext && *alive && Source() ? customDataSource_->GetRecordIndexByHandle(nextHandle) : -1;
    return index;
}

void TcxCustomDataProvider::RecordsMoved(int from, int delta)
{
    // The edited record and its anchors follow their records. Deleting the
    // edited record itself ends editing first (DeleteRecord); the place
    // before a deleted record was taken over already (CorrectAnchorForDeletion).
    if (editingRecordIndex_ < 0) return;
    if (delta > 0) {
        for (int* record : {&editingRecordIndex_, &beforeRecordAnchor_, &afterAllAnchor_})
            if (*record != cxNullEditingRecordIndex && *record >= from) ++*record;
        return;
    }
    for (int* record : {&editingRecordIndex_, &afterAllAnchor_})
        if (*record != cxNullEditingRecordIndex && *record > from) --*record;
}

void TcxCustomDataProvider::CorrectAnchorForDeletion(int first, int last)
{
    if (beforeRecordAnchor_ == cxNullEditingRecordIndex || editingRecordIndex_ < 0) return;
    const int count = last - first + 1;
    if (beforeRecordAnchor_ < first) return;
    if (beforeRecordAnchor_ > last) {
        beforeRecordAnchor_ -= count;
        return;
    }
    // The record that follows the anchor in the order takes its part; with
    // none the edited record is the last.
    const int next = controller_->DataControllerInfo().NextInOrder(
        beforeRecordAnchor_, [&](int r) { return (r >= first && r <= last) || r == editingRecordIndex_; });
    if (next == -1) {
        beforeRecordAnchor_ = cxNullEditingRecordIndex;
        afterAllAnchor_ = editingRecordIndex_;
    } else {
        beforeRecordAnchor_ = next > last ? next - count : next;
    }
}

void TcxCustomDataProvider::ResumeInserting(int recordIndex, int beforeRecordAnchor, int afterAllAnchor)
{
    editingRecordIndex_ = recordIndex;
    beforeRecordAnchor_ = beforeRecordAnchor;
    afterAllAnchor_ = afterAllAnchor;
    inserting_ = true;
}

void TcxCustomDataProvider::ResetEditing()
{
    TcxDataStorage& storage = controller_->DataStorage();
    if (editingRecordIndex_ < 0 && editingRecordIndex_ != cxNullEditingRecordIndex &&
        controller_->IsNewItemRecordIndex(editingRecordIndex_)) {
        storage.FreeAndNilRecordBuffer(editingRecordIndex_);
        storage.AllocRecordBuffer(editingRecordIndex_)[0] |= cxRecordFlagInUse;
    }
    editingRecordIndex_ = cxNullEditingRecordIndex;
    afterAllAnchor_ = cxNullEditingRecordIndex;
    beforeRecordAnchor_ = cxNullEditingRecordIndex;
    inserting_ = false;
    changing_ = false;
    modified_ = false;
    if (savedRecordIndex_ != 0) {
        storage.DeleteInternalRecord(savedRecordIndex_);
        savedRecordIndex_ = 0;
    }
    savedWithoutValues_ = false;
}

void TcxCustomDataProvider::ActiveChanged(bool active)
{
    // The controller's handlers may free it, and this provider with it.
    auto alive = controller_->AliveToken();
    controller_->ActiveChanged(active);
    if (*alive) ResetChanging();
}

void TcxCustomDataProvider::DataChanged(TcxDataChange kind, int itemIndex, int recordIndex)
{
    // The controller's handlers may free it, and this provider with it.
    auto alive = controller_->AliveToken();
    if (!IsFrozen()) controller_->DataChanged(kind, itemIndex, recordIndex);
    if (!*alive) return;
    if (dataChangedLocked_) {
        ResetChanging();
        return;
    }
    // The source's change ends the edit; read now what its record left.
    if (IsEditing()) controller_->DataControllerInfo().NoteEditLeftGroups(editingRecordIndex_);
    ResetEditing();
}

void TcxCustomDataProvider::DataScrolled(int distance)
{
    auto alive = controller_->AliveToken();
    controller_->DataScrolled(distance);
    if (*alive) ResetChanging();
}

void TcxCustomDataProvider::LayoutChanged(TcxDataLayoutChanges changes)
{
    controller_->LayoutChanged(changes);
}

// ---- TcxDataControllerNotifier -----------------------------------------------

void TcxDataControllerNotifier::Notification(hostlib::TComponent* component, hostlib::TOperation operation)
{
    hostlib::TComponent::Notification(component, operation);
    if (operation != hostlib::opRemove || !controller_) return;
    if (component == this && IsDestroying()) return;
    controller_->RemoveNotification(component);
}
