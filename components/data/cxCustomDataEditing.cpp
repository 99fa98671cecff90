#include "components/data/cxCustomData.h"

#include <algorithm>
#include <vector>

#include "components/data/cxCustomDataInternal.h"
#include "components/data/cxDataConsts.h"

using hostlib::Variant;
using namespace custom_data_detail;

// ---- editing -----------------------------------------------------------------

void TcxCustomDataController::Edit()
{
    if (!info_->SettleRows()) return;
    if (provider_->CanModify()) provider_->Edit();
}

void TcxCustomDataController::Insert()
{
    if (!info_->SettleRows()) return;
    if (provider_->CanInsert()) provider_->Insert();
}

void TcxCustomDataController::Append()
{
    if (!info_->SettleRows()) return;
    if (provider_->CanAppend()) provider_->Append();
}

void TcxCustomDataController::Post()
{
    TcxDataListenerLink* link = AddListenerLink();
    ScopeGuard release([link] { RemoveListenerLink(link); });
    checkFocusingAfterFilter_ = true;
    if (provider_->IsEditing()) provider_->Post();
    if (link->DataController) provider_->SetInsertedRecordIndex(-1);
}

void TcxCustomDataController::Cancel()
{
    // Nothing to cancel: the focus stays where it is.
    if (!provider_->IsEditing()) return;
    // The cancel's handlers (and the filter's and summaries') may free the
    // controller.
    auto alive = AliveToken();
    if (!info_->SettleRows()) return;
    // The focus stays on its record, which the restored values may sort
    // elsewhere; on its row only when the record was the inserted one.
    const int row = GetFocusedRowIndex();
    const int record = GetFocusedRecordIndex();
    const bool inserting = provider_->IsInserting();
    const bool groupRow = row != -1 && GetRowInfo(row).Level < GetGroupingItemCount();
    // The cancel may read every record again in the source's order (a data
    // set without smart refresh): the record is followed under its new index,
    // as a focus move's picked record is.
    int followed = record;
    // A dropped new record gives the focus back to its row: the cursor of a
    // source the focus follows, on its way elsewhere meanwhile, opens none
    // of the user's closed groups.
    const bool refocusRow =
        inserting && row != -1 && !IsGridMode() && provider_->IsDataSource() && provider_->IsSyncMode();
    {
        const int outer = info_->PickedRecord();
        const bool outerKeep = info_->KeepsGroupsClosed();
        info_->SetPickedRecord(record);
        if (refocusRow) info_->SetKeepGroupsClosed(true);
        ScopeGuard restore([&] {
            if (!*alive) return;
            followed = info_->PickedRecord();
            info_->SetPickedRecord(outer);
            info_->SetKeepGroupsClosed(outerKeep);
        });
        provider_->Cancel();
    }
    if (!*alive) return;
    // In grid mode the rows are the data set's window, read again as its
    // cancel places the cursor: an old row names another record now. A
    // group row stays focused as the rows keep it, by its record and level.
    if (row == -1 || IsGridMode() || (groupRow && !inserting)) return;
    // A source read again whose records have no key to find the edited one
    // by: the focus went with the reading to where the source's cursor
    // stands, the record its cancel left; the old row may show another now.
    if (!inserting && followed == -1 && provider_->IsDataSource() && provider_->IsSyncMode()) return;
    if (!inserting && followed >= 0 && followed < GetRecordCount() && GetRowIndexByRecordIndex(followed, false) != -1)
        ChangeFocusedRecordIndex(followed);
    else
        ChangeFocusedRowIndex(std::min(row, GetRowCount() - 1));
}

void TcxCustomDataController::PostEditingData()
{
    provider_->PostEditingData();
}

bool TcxCustomDataController::CanInitEditing(int itemIndex)
{
    if (!info_->SettleRows()) return false;
    TcxCustomDataField* field = GetField(itemIndex);
    if (!provider_->CanModify() && !field->IsUnbound()) return false;
    if (!field->CanModify(GetItemValueSource(itemIndex))) return false;
    return provider_->CanInitEditing(GetEditingRecordIndex());
}

Variant TcxCustomDataController::GetEditValue(int itemIndex, TcxDataEditValueSource source)
{
    if (!info_->SettleRows()) return Variant::Null();
    TcxCustomDataField* field = GetField(itemIndex);
    if (useNewItemRowForEditing_ && GetNewItemRowFocused() && !provider_->IsEditing()) return Variant::Null();
    return provider_->GetEditValue(GetEditingRecordIndex(), field, source);
}

bool TcxCustomDataController::SetEditValue(int itemIndex, const Variant& value, TcxDataEditValueSource source)
{
    if (!info_->SettleRows()) return false;
    if (!IsImmediatePost()) return CanInitEditing(itemIndex) && provider_->SetEditValue(GetEditingRecordIndex(), GetField(itemIndex), value, source);
    // Written and posted in one: the rows are built once, after the post,
    // never with the written record pinned where it was, splitting a group
    // whose halves' expansion would then be saved for one.
    bool result = false;
    UpdateBracket bracket(*this);
    if (CanInitEditing(itemIndex)) result = provider_->SetEditValue(GetEditingRecordIndex(), GetField(itemIndex), value, source);
    if (result) Post();
    return result;
}

bool TcxCustomDataController::IsImmediatePost() const
{
    return options_.Contains(dcoImmediatePost) || provider_->IsUnboundColumnMode();
}

int TcxCustomDataController::GetEditingRecordIndex()
{
    const int editing = provider_->EditingRecordIndex();
    return editing != cxNullEditingRecordIndex ? editing : CalcEditingRecordIndex();
}

int TcxCustomDataController::CalcEditingRecordIndex()
{
    if (GetNewItemRowFocused()) return GetNewItemRecordIndex();
    const int row = GetFocusedRowIndex();
    if (row == -1) return cxNullEditingRecordIndex;
    return GetRowInfo(row).RecordIndex;
}

TcxDataControllerEditState TcxCustomDataController::GetEditState() const
{
    TcxDataControllerEditState state;
    if (provider_->IsInserting())
        state.Include(dceInsert);
    else if (provider_->IsEditing())
        state.Include(dceEdit);
    if (!state.Empty()) {
        if (provider_->IsChanging()) state.Include(dceChanging);
        if (provider_->IsModified()) state.Include(dceModified);
    }
    return state;
}

bool TcxCustomDataController::IsEditStateEditing() const
{
    const TcxDataControllerEditState state = GetEditState();
    return state.Contains(dceInsert) || state.Contains(dceEdit);
}

TcxDataControllerEditOperations TcxCustomDataController::GetEditOperations() const
{
    TcxDataControllerEditOperations result;
    if (provider_->CanAppend()) result.Include(dceoAppend);
    if (provider_->CanDelete()) result.Include(dceoDelete);
    if (provider_->CanModify()) result.Include(dceoEdit);
    if (provider_->CanInsert()) result.Include(dceoInsert);
    if (!provider_->IsDataSource() || provider_->IsSyncMode()) result.Include(dceoShowEdit);
    return result;
}

bool TcxCustomDataController::CanFocusRecord(int recordIndex)
{
    if (!provider_->IsDataSource() && recordIndex != provider_->EditingRecordIndex()) Post();
    return true;
}

void TcxCustomDataController::BeforeSorting()
{
    if (provider_->IsEditing()) Post();
}

void TcxCustomDataController::CheckEditingRecordIndex(int)
{
    // A deleted record before the edited one moved it down with the others
    // (RecordsMoved), the edited one itself ended editing as it went: only
    // an edited record cut off is left to end.
    const int editing = provider_->EditingRecordIndex();
    if (editing == cxNullEditingRecordIndex || editing < 0) return;
    if (editing >= GetRecordCount()) provider_->ResetEditing();
}

void TcxCustomDataController::CopyRecord(int fromRecordIndex, int toRecordIndex)
{
    const bool intoSource = IsProviderMode() && toRecordIndex >= 0;
    for (int i = 0; i < fields_->Count(); ++i) {
        TcxCustomDataField* field = fields_->Items(i);
        // A record owns its detail objects: a copy sharing them would free
        // them with itself.
        if (field->ReferenceField() || (relations_ && field == relations_->DataField())) continue;
        TcxValueDef* def = field->ValueDef();
        if (!def) continue;
        if (intoSource) {
            ProviderValueDefSetProc(field, fromRecordIndex, toRecordIndex);
            continue;
        }
        // Read as the controller reads the record: a source record's values
        // are the source's, not the storage's.
        storage_->SetValue(toRecordIndex, def, GetInternalValue(fromRecordIndex, field));
        if (def->TextStored()) storage_->SetDisplayText(toRecordIndex, def, GetInternalDisplayText(fromRecordIndex, field));
    }
    if (toRecordIndex >= 0) DataChanged(dcRecord, -1, -1);
}

void TcxCustomDataController::ProviderValueDefSetProc(TcxCustomDataField* field, int fromRecordIndex, int toRecordIndex)
{
    if (field->IsInternal()) return;
    TcxValueDef* def = field->ValueDef();
    provider_->SetValue(toRecordIndex, field, GetInternalValue(fromRecordIndex, field));
    if (def->TextStored()) provider_->SetDisplayText(toRecordIndex, field, GetInternalDisplayText(fromRecordIndex, field));
}

void TcxCustomDataController::SetUseNewItemRowForEditing(bool value)
{
    if (useNewItemRowForEditing_ == value) return;
    Cancel();
    ClearSelection();
    useNewItemRowForEditing_ = value;
    Change({dccData});
}

bool TcxCustomDataController::GetNewItemRowFocused() const
{
    return newItemRowFocused_ && useNewItemRowForEditing_ && GetFocusedRecordIndex() == -1;
}

void TcxCustomDataController::SetNewItemRowFocused(bool value)
{
    if (newItemRowFocused_ == value) return;
    {
        UpdateBracket bracket(*this);
        if (value)
            ChangeFocusedRowIndex(-1);
        else if (!IsDestroying())
            Post();
        info_->FocusedRecordChanged(true);
        newItemRowFocused_ = value;
    }
    if (options_.Contains(dcoInsertOnNewItemRowFocusing) && GetNewItemRowFocused() && !provider_->IsInserting()) Insert();
}

void TcxCustomDataController::ResetNewItemRowFocused()
{
    const bool was = newItemRowFocused_;
    newItemRowFocused_ = false;
    if (was) info_->PrevFocusingInfo().Changed = true;
}

void TcxCustomDataController::DeleteFocused()
{
    // The deletion's handlers (and the filter's and summaries') may free
    // the controller.
    auto alive = AliveToken();
    if (!info_->SettleRows()) return;
    const int row = GetFocusedRowIndex();
    if (row == -1 || !provider_->CanDelete()) return;
    provider_->BeginDeleting();
    ScopeGuard end([this, alive] {
        if (*alive) provider_->EndDeleting();
    });
    // The focused row goes itself: the focus cannot stay on it, even when
    // other rows are selected and it is not.
    if (nearestRecordIndex_ == GetFocusedRecordIndex()) nearestRecordIndex_ = GetRowInfo(GetNearestRowIndex(row)).RecordIndex;
    if (GetRowInfo(row).Level < GetGroupingItemCount()) {
        std::vector<int> records;
        groups_->LoadRecordIndexesByRowIndex(records, row);
        DeleteRecords(records);
    } else {
        DeleteFocusedRecord();
    }
    if (*alive) ClearSelection();
}

void TcxCustomDataController::DeleteSelection()
{
    auto alive = AliveToken();
    if (!info_->SettleRows() || GetSelectedCount() == 0 || !provider_->CanDelete()) return;
    provider_->BeginDeleting();
    ScopeGuard end([this, alive] {
        if (*alive) provider_->EndDeleting();
    });
    if (IsFocusedSelectedMode())
        DeleteFocusedRecord();
    else
        provider_->DeleteSelection();
}

void TcxCustomDataController::DeleteRecords(std::vector<int> list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    const int count = GetRecordCount();
    for (int r : list)
        if (r < 0 || r >= count) InvalidOperation(cxSDataRecordIndexError);
    // Every deleted record below the nearest one moves it down by one.
    if (nearestRecordIndex_ != -1) {
        const int below = static_cast<int>(std::lower_bound(list.begin(), list.end(), nearestRecordIndex_) - list.begin());
        nearestRecordIndex_ -= below;
    }
    provider_->DeleteRecords(list);
}

void TcxCustomDataController::DeleteFocusedRecord()
{
    if (nearestRecordIndex_ != -1 && nearestRecordIndex_ >= GetFocusedRecordIndex()) --nearestRecordIndex_;
    provider_->Delete();
}

void TcxCustomDataController::CheckNearestFocusRow()
{
    if (nearestRecordIndex_ == -1) {
        if (GetLockCount() > 0 || GetFocusedRecordIndex() != -1) return;
        const int last = GetLastRecordIndex();
        if (last != -1) ChangeFocusedRecordIndex(last);
    } else if (nearestRecordIndex_ < GetRecordCount()) {
        ChangeFocusedRecordIndex(nearestRecordIndex_);
    }
}

// ---- TcxFollowedRecords ------------------------------------------------------

TcxFollowedRecords::TcxFollowedRecords(TcxCustomDataController& controller, const std::vector<int>& records)
    : controller_(controller), alive_(controller.AliveToken()), records_(records)
{
    if (TcxCustomDataSource* source = controller.GetCustomDataSource()) {
        const int count = controller.DataStorage().RecordCount();
        for (const int r : records_) handles_.push_back(r >= 0 && r < count ? source->GetRecordHandleByIndex(r) : cxNullRecordHandle);
    }
    controller_.followedRecords_.push_back(this);
}

TcxFollowedRecords::~TcxFollowedRecords()
{
    if (*alive_) std::erase(controller_.followedRecords_, this);
}

int TcxFollowedRecords::At(int i) const
{
    const int record = records_.at(static_cast<std::size_t>(i));
    if (record < 0 || !*alive_) return -1;
    if (!controller_.IsProviderMode()) return record < controller_.GetRecordCount() ? record : -1;
    // A source reloads on every change it reports: its handle names the
    // record, wherever the reload put it.
    const TcxDataRecordHandle handle = handles_.empty() ? cxNullRecordHandle : handles_[static_cast<std::size_t>(i)];
    if (handle == cxNullRecordHandle) return -1;
    const TcxCustomDataSource* source = controller_.GetCustomDataSource();
    if (record < controller_.DataStorage().RecordCount() && source->GetRecordHandleByIndex(record) == handle) return record;
    return source->GetRecordIndexByHandle(handle);
}

void TcxFollowedRecords::Moved(int from, int delta)
{
    for (int& record : records_) {
        if (record < 0) continue;
        if (delta == 0)
            record = record >= from ? -1 : record;
        else if (delta < 0 && record == from)
            record = -1;
        else if (record > from || (delta > 0 && record == from))
            record += delta;
    }
}
