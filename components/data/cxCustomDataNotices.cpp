/*
 * Gathers the changes of a data controller as flags while update brackets are open and, once the
 * last one closes, turns them into notices for the control, events for the application and calls
 * to listeners. Change adds flags, CheckChanges waits for the lock count to reach zero, and Update
 * delivers in a fixed order: data or layout, focus, selection, search, bookmark, grouping,
 * sorting. Handlers may free the controller, which is why methods hold an alive token across
 * calls. The same code saves and restores keys around a bracket and keeps the listener lists.
 */
#include "components/data/cxCustomData.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "components/data/cxCustomDataInternal.h"
#include "components/data/cxDataConsts.h"

using namespace custom_data_detail;

// ---- class information -------------------------------------------------------

hostlib::TClass TcxUpdateControlInfo::StaticClass()
{
    return hostlib::DefineClass<TcxUpdateControlInfo, hostlib::TObject>("TcxUpdateControlInfo");
}
hostlib::TClass TcxDataChangedInfo::StaticClass()
{
    // The notice classes share one base so that UpdateControl can pass any of them through a
    // single pointer type.
    return hostlib::DefineClass<TcxDataChangedInfo, TcxUpdateControlInfo>("TcxDataChangedInfo");
}
hostlib::TClass TcxLayoutChangedInfo::StaticClass()
{
    return hostlib::DefineClass<TcxLayoutChangedInfo, TcxUpdateControlInfo>("TcxLayoutChangedInfo");
}
hostlib::TClass TcxBookmarkChangedInfo::StaticClass()
{
    return hostlib::DefineClass<TcxBookmarkChangedInfo, TcxUpdateControlInfo>("TcxBookmarkChangedInfo");
}
hostlib::TClass TcxSearchChangedInfo::StaticClass()
{
    return hostlib::DefineClass<TcxSearchChangedInfo, TcxUpdateControlInfo>("TcxSearchChangedInfo");
}
hostlib::TClass TcxUpdateRecordInfo::StaticClass()
{
    return hostlib::DefineClass<TcxUpdateRecordInfo, TcxUpdateControlInfo>("TcxUpdateRecordInfo");
}
hostlib::TClass TcxFocusedRowChangedInfo::StaticClass()
{
    return hostlib::DefineClass<TcxFocusedRowChangedInfo, TcxUpdateControlInfo>("TcxFocusedRowChangedInfo");
}
hostlib::TClass TcxFocusedRecordChangedInfo::StaticClass()
{
    return hostlib::DefineClass<TcxFocusedRecordChangedInfo, TcxUpdateControlInfo>("TcxFocusedRecordChangedInfo");
}
hostlib::TClass TcxSelectionChangedInfo::StaticClass()
{
    return hostlib::DefineClass<TcxSelectionChangedInfo, TcxUpdateControlInfo>("TcxSelectionChangedInfo");
}

// ---- notices -----------------------------------------------------------------

TcxSelectionChangedInfo::TcxSelectionChangedInfo(int row1, int row2)
{
    // -1 means no row, and a row given twice is listed once: (4, 4) gives one entry, (-1, 7) gives
    // only 7.
    if (row1 != -1) rows_.push_back(row1);
    if (row2 != -1 && row2 != row1) rows_.push_back(row2);
}

int TcxSelectionChangedInfo::GetRowIndex(int index) const
{
    if (index < 0 || index >= GetCount()) TcxCustomDataController::InvalidOperation(cxSDataRowIndexError);
    return rows_[static_cast<std::size_t>(index)];
}

// ---- brackets and notification -----------------------------------------------

void TcxCustomDataController::BeginUpdate()
{
    info_->BeginUpdate();
}

void TcxCustomDataController::EndUpdate()
{
    // Taken before anything runs, since the work below may free the controller.
    auto alive = AliveToken();
    {
        // The guard closes the bracket even if EndingUpdate throws, so the lock count cannot stay
        // raised.
        ScopeGuard end([this, alive] {
            if (*alive) info_->EndUpdate();
        });
        // Only the outermost bracket does the closing work, and it does so while still locked, so
        // changes it raises are gathered rather than sent at once.
        if (GetLockCount() == 1) EndingUpdate();
    }
    // Sends what was gathered. In a nested bracket the lock is still held and this does nothing.
    if (*alive) CheckChanges();
}

void TcxCustomDataController::EndUpdateFields()
{
    // An extra call leaves the count at zero instead of driving it negative.
    if (updateFieldsCount_ > 0) --updateFieldsCount_;
    if (updateFieldsCount_ == 0 && fieldsChangedWhileLocked_) {
        // Cleared before the call, so that a nested end of a field update does not repeat the
        // layout change.
        fieldsChangedWhileLocked_ = false;
        LayoutChanged({lcStructure});
    }
}

void TcxCustomDataController::LockGridModeNotify()
{
    ++gridModeNotifyLock_;
    // The provider's locate count also silences the data listeners, see
    // NotifyDataChangedListeners.
    provider_->BeginLocate();
}

void TcxCustomDataController::UnlockGridModeNotify()
{
    if (gridModeNotifyLock_ == 0) return;  // unbalanced: the provider's count stays whole
    provider_->EndLocate();
    --gridModeNotifyLock_;
}

void TcxCustomDataController::SaveKeys()
{
    // Nested calls only count; the outermost one saves. The bracket it opens stays open until the
    // matching RestoreKeys, so no notice goes out in between.
    if (saveKeysCount_++ != 0) return;
    BeginUpdate();
    ScopeGuard undoOnFailure([this] {
        saveObject_.reset();
        EndUpdate();
    });
    saveObject_.reset(hostlib::CreateObject<TcxSaveObject>(this));
    saveObject_->Save();
    // From here on the saved object and the open bracket belong to RestoreKeys.
    undoOnFailure.Dismiss();
}

void TcxCustomDataController::RestoreKeys()
{
    if (saveKeysCount_ == 0) return;
    // Only the call matching the first SaveKeys restores; calls without a save were turned away
    // above.
    if (--saveKeysCount_ != 0) return;
    // Without key navigation nothing was saved by key; the selection is
    // only trimmed to the records that remain.
    // The restore's handlers may free the controller.
    ScopeGuard end([this, alive = AliveToken()] {
        if (!*alive) return;
        // Dropped before the bracket ends: a handler reached from EndUpdate may call SaveKeys
        // again, and a later reset would destroy the new object.
        saveObject_.reset();
        EndUpdate();
    });
    if (saveObject_) saveObject_->Restore();
}

void TcxCustomDataController::Change(TcxDataControllerChanges changes)
{
    // Flags add up, so a change raised many times in a bracket gives one notice. Outside a bracket
    // it goes out at once.
    changes_ = changes_ + changes;
    CheckChanges();
}

void TcxCustomDataController::CheckChanges()
{
    if (changes_.Empty() || GetLockCount() > 0) return;
    if (layoutChangePending_) {
        // Cleared first, so that a nested CheckChanges does not start the pending layout change
        // again.
        layoutChangePending_ = false;
        auto alive = AliveToken();
        LayoutChanged({lcStructure});
        if (!*alive) return;
    }
    Update();
}

void TcxCustomDataController::Update()
{
    const TcxDataControllerChanges changes = changes_;
    // Cleared before the first notice, so that changes raised by handlers gather for a later round
    // instead of being lost or sent twice.
    changes_ = {};
    auto alive = AliveToken();
    // The strongest change speaks for the weaker ones: data together with layout sends only the
    // data notice, and a single-record update is sent only if neither is flagged.
    if (changes.Contains(dccData))
        DataNotification();
    else if (changes.Contains(dccLayout) || changes.Contains(dccDetail) || changes.Contains(dccSummary))
        NotifyControl(std::make_unique<TcxLayoutChangedInfo>());
    else if (changes.Contains(dccUpdateRecord))
        NotifyControl(std::make_unique<TcxUpdateRecordInfo>(UpdatedRecordIndex()));
    if (!*alive) return;
    if (changes.Contains(dccFocus)) FocusedNotification();
    if (!*alive) return;
    if (changes.Contains(dccSelection)) SelectionNotification();
    if (changes.Contains(dccSearch)) NotifyControl(std::make_unique<TcxSearchChangedInfo>());
    if (!*alive) return;
    if (changes.Contains(dccBookmark)) NotifyControl(std::make_unique<TcxBookmarkChangedInfo>());
    if (!*alive) return;
    if (changes.Contains(dccGrouping)) DoGroupingChanged();
    if (!*alive) return;
    if (changes.Contains(dccSorting)) DoSortingChanged();
    if (!*alive) return;
    // A clone passes its focus change on to its pattern controller; the pattern itself has nobody
    // to tell.
    if (changes.Contains(dccSyncMasterPost) && GetDetailMode() == dcdmClone) {
        TcxCustomDataController* pattern = GetPatternDataController();
        if (pattern != this) pattern->UpdateFocused();
    }
}

// The record an update-record notice names: the focused one, or, with no
// row focused, the record being edited (it keeps its row while edited, even
// where the filter would hide it), so that the control redraws the row
// whose values changed rather than none.
int TcxCustomDataController::UpdatedRecordIndex() const
{
    const int focused = GetFocusedRecordIndex();
    if (focused >= 0) return focused;
    const int editing = provider_->EditingRecordIndex();
    // An editing index outside the records is not passed on; the negative focused index is
    // returned instead.
    return editing >= 0 && editing < GetRecordCount() ? editing : focused;
}

void TcxCustomDataController::NotifyControl(std::unique_ptr<TcxUpdateControlInfo> info)
{
    inNotifyControl_ = true;
    ScopeGuard reset([this, alive = AliveToken()] {
        if (*alive) inNotifyControl_ = false;
    });
    // The control's answer to a notice is the library's own work.
    OwnWork own(*this);
    // The control gets a pointer that is valid only during the call, as the notice is destroyed
    // when this method returns.
    UpdateControl(info.get());
}

void TcxCustomDataController::UpdateControl(TcxUpdateControlInfo* info)
{
    OnUpdateControl(info);
}

void TcxCustomDataController::DataChanged(TcxDataChange kind, int itemIndex, int recordIndex)
{
    // Recorded first, so that the notice sent when the bracket ends covers this change together
    // with earlier ones.
    MergeDataChange(kind, itemIndex, recordIndex);
    // The refresh reaches the filter and summary handlers, which may free
    // the controller.
    auto alive = AliveToken();
    // The refresh depends on this call's own kind, not on the merged one.
    if (kind == dcTotal) {
        // A source's total change is what makes a provider-mode controller
        // reload its handles.
        UpdateStorage(IsProviderMode());
    } else if (kind == dcNew || kind == dcDeleted) {
        info_->FocusedRecordChanged(false);
        info_->Refresh();
    } else if (kind == dcField || kind == dcRecord) {
        // Changed values take a path of their own, apart from the Refresh used when records come
        // or go.
        info_->ValuesChanged();
    } else {
        info_->Refresh();
    }
    if (*alive) ResetMasterHasChildren();
}

void TcxCustomDataController::ResetMasterHasChildren()
{
    // Most controllers have no master: ask for it before the edit state.
    if (TcxCustomDataController* master = GetMasterDataController()) {
        const TcxDataControllerEditState state = GetEditState();
        // While a record is being inserted or edited here, the master keeps its flag as it is.
        if (!state.Contains(dceInsert) && !state.Contains(dceEdit)) master->ResetHasChildrenFlag();
    }
}

void TcxCustomDataController::DataNotification()
{
    DataChangeInfo info = dataChangeInfo_;
    // Reset before delivery; the local copy is what gets sent.
    ResetDataChangeInfo();
    // A field change without an item concerns the whole record, and one whose record cannot be
    // named becomes a total change. A dcField with item -1 and record 3 goes out as dcRecord for
    // 3, or as dcTotal if NamesRecord refuses 3.
    if (info.Kind == dcField && info.ItemIndex == -1) info.Kind = dcRecord;
    if ((info.Kind == dcField || info.Kind == dcRecord) && !NamesRecord(info.RecordIndex)) {
        info.Kind = dcTotal;
        info.ItemIndex = -1;
    }
    // Changes raised while this one is delivered gather afresh and come
    // with their own notice.
    auto alive = AliveToken();
    NotifyControl(std::make_unique<TcxDataChangedInfo>(info.Kind, info.ItemIndex, info.RecordIndex));
    if (!*alive) return;
    // Stored only after the control has been told, for NotifyDataChangedListeners to read; the
    // control hears of a change before the listeners do.
    deliveredDataChange_ = info;
    DoDataChanged();
}

void TcxCustomDataController::DoDataChanged()
{
    if (IsDestroying() || !IsDataChangedListenersExist()) return;
    if (IsLoading()) {
        // During loading only the flag is left behind and nobody is called.
        dataChangedWhileLoading_ = true;
        return;
    }
    dataChangedWhileLoading_ = false;
    NotifyDataChangedListeners();
}

bool TcxCustomDataController::IsDataChangedListenersExist() const
{
    return OnDataChanged.Assigned() || OnRecordChanged.Assigned() || !listeners_.empty();
}

void TcxCustomDataController::NotifyDataChangedListeners()
{
    // Copied because a handler may cause another delivery that overwrites the stored change.
    const DataChangeInfo info = deliveredDataChange_;
    // Each handler may free the controller (with the control that owns it).
    auto alive = AliveToken();
    // A pattern raises no events of its own, but its listeners are still called.
    if (!IsPattern()) {
        if ((info.Kind == dcField || info.Kind == dcRecord) && NamesRecord(info.RecordIndex))
            Raise(OnRecordChanged, this, info.RecordIndex, info.ItemIndex);
        if (!*alive) return;
        Raise(OnDataChanged, this);
        if (!*alive) return;
    }
    // While the provider is locating, the events above are raised but the listeners stay quiet.
    if (provider_->LocateCount() > 0) return;
    // A listener may remove itself or others while being called.
    const std::vector<ListenerEntry> listeners = listeners_;
    for (const ListenerEntry& entry : listeners) {
        entry.Event(this);
        if (!*alive) return;
    }
}

void TcxCustomDataController::AddDataChangedListener(hostlib::TObject* instance, const hostlib::TNotifyEvent& event)
{
    // Duplicates are kept: a pair added twice is called twice and needs two removals, as each
    // removal takes out one match.
    listeners_.push_back({instance, event});
}

void TcxCustomDataController::RemoveDataChangedListener(hostlib::TObject* instance, const hostlib::TNotifyEvent& event)
{
    const auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const ListenerEntry& entry) {
        return entry.Instance == instance && entry.Event == event;
    });
    if (it != listeners_.end()) listeners_.erase(it);
}

// The controller keeps only a plain pointer. The link is given back through RemoveListenerLink,
// which deletes it.
TcxDataListenerLink* TcxCustomDataController::AddListenerLink()
{
    auto* link = new TcxDataListenerLink{this};
    listenerLinks_.push_back(link);
    return link;
}

void TcxCustomDataController::RemoveListenerLink(TcxDataListenerLink* link)
{
    if (!link) return;
    // A null DataController means the controller has already let go of its links, so only the link
    // itself is left to delete.
    if (TcxCustomDataController* controller = link->DataController) {
        auto& links = controller->listenerLinks_;
        links.erase(std::remove(links.begin(), links.end(), link), links.end());
    }
    delete link;
}

void TcxCustomDataController::NotifyListenerLinks()
{
    // Detaches the links without deleting them, so their holders can see that the controller is
    // gone.
    for (auto it = listenerLinks_.rbegin(); it != listenerLinks_.rend(); ++it) (*it)->DataController = nullptr;
    listenerLinks_.clear();
}

void TcxCustomDataController::FocusedNotification()
{
    auto alive = AliveToken();
    const int prevRow = info_->GetPrevFocusedRowIndex();
    const int row = GetFocusedRowIndex();
    // The row notice is sent only if the row moved.
    if (prevRow != row) NotifyControl(std::make_unique<TcxFocusedRowChangedInfo>(prevRow, row));
    if (!*alive) return;
    const int prevRecord = info_->GetPrevFocusedRecordIndex();
    const int record = GetFocusedRecordIndex();
    const bool mark = info_->GetNewItemRowFocusingChanged();
    // The record notice goes out whenever there was or is a focused record, even the same one, or
    // when the new-item row mark is set.
    if (prevRecord >= 0 || record >= 0 || mark) {
        auto notice = std::make_unique<TcxFocusedRecordChangedInfo>();
        notice->PrevFocusedRecordIndex = prevRecord;
        notice->FocusedRecordIndex = record;
        notice->PrevFocusedRowIndex = prevRow;
        notice->FocusedRowIndex = row;
        notice->NewItemRowFocusingChanged = mark;
        NotifyControl(std::move(notice));
        if (!*alive) return;
        search_->Cancel();
    }
    // Done last, since the notices compare against the previous focus; from here the current one
    // counts as told.
    info_->AssignPrevFocusingInfo();
}

void TcxCustomDataController::SelectionNotification()
{
    const int count = GetSelectedCount();
    const int single = count == 1 ? GetSelectedRowIndex(0) : -1;
    auto alive = AliveToken();
    // With at most one row selected before and now, the notice names just the rows to redraw:
    // moving from row 2 to row 5 names both. Otherwise it names no rows.
    if (count <= 1 && prevSelectedCount_ <= 1)
        NotifyControl(std::make_unique<TcxSelectionChangedInfo>(prevSelectedCount_ == 1 ? prevSelectedRowIndex_ : -1, single));
    else
        NotifyControl(std::make_unique<TcxSelectionChangedInfo>());
    if (!*alive) return;
    // Remembered only after delivery, as the state the control was last told.
    prevSelectedCount_ = count;
    prevSelectedRowIndex_ = single;
}

void TcxCustomDataController::CorrectPrevSelectionChangedInfo()
{
    // Only a single remembered row needs correcting, because no row index is kept for other
    // counts.
    if (prevSelectedCount_ != 1) return;
    // What the control was last told names the rows as built: a filter
    // changed inside a bracket must not build them halfway through.
    OwnWork own(*this);
    prevSelectedCount_ = GetSelectedCount();
    prevSelectedRowIndex_ = prevSelectedCount_ == 1 ? GetSelectedRowIndex(0) : -1;
}

void TcxCustomDataController::DoGroupingChanged()
{
    // No event is raised while the owner is still being read from its stream.
    if (owner_ && owner_->ComponentState().Contains(hostlib::csReading)) return;
    Raise(OnGroupingChanged, this);
}

void TcxCustomDataController::DoSortingChanged()
{
    if (owner_ && owner_->ComponentState().Contains(hostlib::csReading)) return;
    // A sorting change made by the handler itself does not raise the event again; the guard lifts
    // this even if the handler throws.
    if (inSortingChangedEvent_) return;
    inSortingChangedEvent_ = true;
    ScopeGuard reset([this, alive = AliveToken()] {
        if (*alive) inSortingChangedEvent_ = false;
    });
    Raise(OnSortingChanged, this);
}

bool TcxCustomDataController::DoFilterRecord(int recordIndex)
{
    // Without a handler every record passes; a handler rejects one by setting accept to false.
    bool accept = true;
    Raise(OnFilterRecord, this, recordIndex, accept);
    return accept;
}
