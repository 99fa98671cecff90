#include "components/data/cxDBData.h"
#include <algorithm>
#include <memory>
#include <utility>

#include "components/data/cxDBFilter.h"
#include "components/data/cxDataConsts.h"
#include "components/data/cxDataUtils.h"
#include "components/data/cxVariants.h"
#include "platform/hostlib/core/update_scope.h"
#include "platform/hostlib/core/properties.h"
#include "platform/hostlib/data/memdataset.h"
#include "platform/system/scope_guard.h"

using hostlib::Variant;

// ---- TcxDBDataProvider ---------------------------------------------------------

hostlib::TClass TcxDBDataProvider::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataProvider, TcxCustomDataProvider>("TcxDBDataProvider");
}

namespace {
// Every provider, so that those bound to one data set can see each other.
// Never destroyed: a provider freed at exit, after statics made later than
// it went, still leaves it.
std::vector<TcxDBDataProvider*>& Providers()
{
    static auto* providers = new std::vector<TcxDBDataProvider*>;
    return *providers;
}
} // namespace

std::vector<TcxDBDataProvider*> TcxDBDataProvider::ProvidersOf(hostlib::TDataSet* dataSet)
{
    std::vector<TcxDBDataProvider*> result;
    for (TcxDBDataProvider* provider : Providers())
        if (dataSet && provider->DataSet() == dataSet) result.push_back(provider);
    return result;
}

void TcxDBDataProvider::Construct(TcxCustomDataController* controller)
{
    TcxCustomDataProvider::Construct(controller);
    dbController_ = hostlib::As<TcxDBDataController>(controller);
    link_.reset(hostlib::CreateObject<TcxDBDataLink>(this));
    Providers().push_back(this);
}

// Another controller reading the same data set moves its cursor; what it
// causes is no change of the data.
bool TcxDBDataProvider::IsOtherProviderBusy() const
{
    hostlib::TDataSet* dataSet = DataSet();
    for (TcxDBDataProvider* other : Providers())
        if (other != this && dataSet && other->DataSet() == dataSet && (other->IsFrozen() || other->LocateCount() > 0))
            return true;
    return false;
}

// Another controller of the same data set is inside an update or a keyed
// locate: it tells this one afterwards.
bool TcxDBDataProvider::IsOtherDataControllerUpdating()
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet) return false;
    for (TcxDBDataProvider* other : Providers()) {
        // One that is passing its changes on wants them read.
        if (other == this || other->DataSet() != dataSet || other->inNotify_) continue;
        TcxCustomDataController* controller = other->DataController();
        const bool locating = other->LocateCount() > 0 && controller->IsKeyNavigation();
        if (controller->GetLockCount() == 0 && !locating) continue;
        if (!controller->HasListenerLinks()) other->AddListener(this);
        return true;
    }
    return false;
}

// A provider of the data set (this one included) is moving its cursor: the
// change is a move, not new data.
bool TcxDBDataProvider::IsDataSetBusy() const
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet) return false;
    for (TcxDBDataProvider* other : Providers()) {
        if (other->DataSet() != dataSet) continue;
        TcxCustomDataController* controller = other->DataController();
        const bool locating = other->LocateCount() > 0 && (controller->IsKeyNavigation() || other->IsGridMode());
        if (other->inNotify_) return !postLocate_;
        if (controller->GetLockCount() == 0 && !locating) continue;
        if (postLocate_) return false;
        return !IsGridMode() || !DataController()->HasListenerLinks();
    }
    return false;
}

bool TcxDBDataProvider::IsDetailDataSetBusy() const
{
    for (TcxDBDataProvider* provider : ProvidersOf(DataSet())) {
        TcxCustomDataController* controller = provider->DataController();
        if (controller->GetLockCount() > 0 && controller->IsDetailMode()) return true;
    }
    return false;
}

bool TcxDBDataProvider::IsCanInitEditingBusy() const
{
    for (TcxDBDataProvider* provider : ProvidersOf(DataSet()))
        if (provider->inCanInitEditing_) return true;
    return false;
}

bool TcxDBDataProvider::IsOtherInsert() const
{
    hostlib::TDataSet* dataSet = DataSet();
    for (TcxDBDataProvider* other : Providers())
        if (other != this && dataSet && other->DataSet() == dataSet && other->inInsert_) return true;
    return false;
}

void TcxDBDataProvider::AddListener(TcxDBDataProvider* provider)
{
    if (std::find(listeners_.begin(), listeners_.end(), provider) == listeners_.end()) listeners_.push_back(provider);
}

void TcxDBDataProvider::NotifyListeners()
{
    if (inNotify_) return;
    inNotify_ = true;
    quelvo::sys::ScopeGuard reset([this] { inNotify_ = false; });
    while (!listeners_.empty()) {
        TcxDBDataProvider* listener = listeners_.back();
        listeners_.pop_back();
        listener->LinkDataSetChanged();
    }
}

void TcxDBDataProvider::Destroy()
{
    auto& providers = Providers();
    providers.erase(std::remove(providers.begin(), providers.end(), this), providers.end());
    for (TcxDBDataProvider* other : providers)
        other->listeners_.erase(std::remove(other->listeners_.begin(), other->listeners_.end(), this),
                                other->listeners_.end());
    // The link must not call back into a provider being torn down.
    if (link_) hostlib::DestroyStep(this, [this] { link_->SetDataSource(nullptr); });
    link_.reset();
    TcxCustomDataProvider::Destroy();
}

TcxDBDataController* TcxDBDataProvider::DBDataController() const
{
    return dbController_;
}

TcxDBDataModeController* TcxDBDataProvider::Modes() const
{
    TcxDBDataController* controller = DBDataController();
    return controller ? &controller->DataModeController() : nullptr;
}

bool TcxDBDataProvider::DataSetInEditState() const
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet) return false;
    const hostlib::TDataSetState state = dataSet->State();
    return state == hostlib::dsEdit || state == hostlib::dsInsert || state == hostlib::dsSetKey;
}

bool TcxDBDataProvider::IsGridMode() const
{
    TcxDBDataModeController* modes = Modes();
    hostlib::TDataSet* dataSet = DataSet();
    if (!modes || !modes->GridMode()) return false;
    if (dataSet && dataSet->IsUniDirectional()) return false;
    return !LoadAllNeeded() && DataController()->GetDetailMode() != dcdmPattern;
}

bool TcxDBDataProvider::IsActive() const
{
    hostlib::TDataSet* dataSet = DataSet();
    return dataSet && dataSet->Active() && !dataSet->ControlsDisabled();
}

bool TcxDBDataProvider::IsActiveDataSet() const
{
    hostlib::TDataSet* dataSet = DataSet();
    return dataSet && dataSet->FieldCount() > 0 && (dataSet->Active() || !dataSet->DefaultFields());
}

bool TcxDBDataProvider::IsDataSource() const
{
    hostlib::TDataSet* dataSet = DataSet();
    return dataSet && dataSet->State() != hostlib::dsInactive;
}

bool TcxDBDataProvider::IsSyncMode() const
{
    hostlib::TDataSet* dataSet = DataSet();
    TcxDBDataModeController* modes = Modes();
    if (!dataSet || !dataSet->Active() || !modes || dataSet->IsUniDirectional()) return false;
    if (!IsGridMode() && !modes->SyncMode()) return false;
    if (!IsDetail()) return true;
    if (!modes->DetailInSyncMode()) return false;
    if (modes->DetailInSQLMode()) return IsDataSetCurrent();
    return DataController()->IsKeyNavigation() || IsGridMode();
}

bool TcxDBDataProvider::IsDetail() const
{
    TcxDBDataController* controller = DBDataController();
    return controller && controller->DBMasterRelation() && !controller->GetMasterDetailKeyFieldNames().empty();
}

bool TcxDBDataProvider::IsBOF() const
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet) return TcxCustomDataProvider::IsBOF();
    return !link_->Active() || dataSet->Bof();
}

bool TcxDBDataProvider::IsEOF() const
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet) return TcxCustomDataProvider::IsEOF();
    if (readingInPlace_) return readIndex_ >= dataSet->CursorCount();
    if (!IsDetail() || IsGridMode()) return !link_->Active() || dataSet->Eof();
    // A detail's rows stand together in the data set.
    const Variant& keys = DBDataController()->MasterDetailKeyValues();
    if (keys.IsNull() || keys.IsEmpty() || dataSet->Eof()) return true;
    if (DataSetInEditState()) return false;
    return !VarEquals(GetDataSetValues(dataSet, DBDataController()->GetMasterDetailKeyFields()), keys);
}

bool TcxDBDataProvider::IsEditing() const
{
    if (IsUnboundColumnMode()) return TcxCustomDataProvider::IsEditing();
    return DataSetInEditState();
}

bool TcxDBDataProvider::IsInserting() const
{
    if (IsUnboundColumnMode()) return TcxCustomDataProvider::IsInserting();
    return DataSet() && DataSet()->State() == hostlib::dsInsert;
}

bool TcxDBDataProvider::IsModified() const
{
    return TcxCustomDataProvider::IsModified() || (DataSet() && DataSet()->Modified());
}

void TcxDBDataProvider::First()
{
    // The data set's scroll handlers may free the controller, and this with it.
    auto alive = DataController()->AliveToken();
    inFirst_ = true;
    quelvo::sys::ScopeGuard done([this, alive] {
        if (*alive) inFirst_ = false;
    });
    TcxCustomDataProvider::First();
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet) return;
    if (readingInPlace_) {
        ReadAt(ReadableFrom(0));
        return;
    }
    if (!IsDetail() || IsGridMode()) {
        dataSet->First();
        return;
    }
    TcxDBDataController* controller = DBDataController();
    const Variant& keys = controller->MasterDetailKeyValues();
    if (keys.IsNull() || keys.IsEmpty()) return;
    bool reopened = false;
    controller->DataModeController().DoDetailFirst(controller->GetMasterDetailKeyFieldNames(), keys, reopened);
    if (!*alive) return;
    // Reopening made the data set's default fields anew: freeing the old
    // ones raised the fields-recreated flag, and the load binds the new ones.
    if (reopened) SavePos();
    SetIsDataSetCurrent(true);
}

bool TcxDBDataProvider::IsDetailInSyncMode() const
{
    TcxDBDataModeController* modes = Modes();
    return IsDetail() && modes && modes->DetailInSyncMode();
}

// Details of one master share their data set: it stands on one detail's
// rows at a time.
bool TcxDBDataProvider::IsDataSetCurrent() const
{
    TcxDBDataModeController* modes = Modes();
    if (!IsDetail() || !modes || modes->DetailInSQLMode() || !IsSyncMode()) return dataSetCurrent_;
    if (inCanInitEditing_) return true;
    const bool otherInitEditing = IsOtherProvider([](const TcxDBDataProvider& p) { return p.inCanInitEditing_; });
    if (inInsert_ || insertingRecord_) return !otherInitEditing;
    TcxCustomDataController* controller = DataController();
    if ((controller->GetFocusedRowIndex() != -1 || dataSetCurrent_) && !IsOtherInsert()) return true;
    return controller->UseNewItemRowForEditing() && controller->GetNewItemRowFocused() && IsInserting() &&
           !otherInitEditing;
}

void TcxDBDataProvider::SetIsDataSetCurrent(bool value)
{
    if (dataSetCurrent_ == value) return;
    TcxDBDataController* controller = DBDataController();
    TcxCustomDataRelation* relation = controller->GetMasterRelation();
    if (value && relation) {
        controller->ForEachDetail(relation, [controller](TcxCustomDataController* detail) {
            if (auto* dbDetail = hostlib::As<TcxDBDataController>(detail)) controller->ResetDataSetCurrent(dbDetail);
        });
    }
    dataSetCurrent_ = value;
    controller->DoDataSetCurrentChanged(value);
}

bool TcxDBDataProvider::IsOtherProvider(const std::function<bool(const TcxDBDataProvider&)>& test) const
{
    hostlib::TDataSet* dataSet = DataSet();
    for (TcxDBDataProvider* other : Providers())
        if (other != this && dataSet && other->DataSet() == dataSet && test(*other)) return true;
    return false;
}

void TcxDBDataProvider::Prev()
{
    if (DataSet()) DataSet()->Prior();
}

void TcxDBDataProvider::Next()
{
    if (!DataSet()) return;
    if (readingInPlace_)
        ReadAt(ReadableFrom(readIndex_ + 1));
    else
        DataSet()->Next();
}

int TcxDBDataProvider::ReadableFrom(int index) const
{
    hostlib::TDataSet* dataSet = DataSet();
    const bool pending = dataSet->State() == hostlib::dsInsert;
    return pending && index == dataSet->CursorIndex() ? index + 1 : index;
}

void TcxDBDataProvider::ReadAt(int index)
{
    readIndex_ = index;
    DataSet()->SetReadIndex(index);
}

void TcxDBDataProvider::Last()
{
    if (DataSet()) DataSet()->Last();
}

void TcxDBDataProvider::MoveBy(int distance)
{
    if (DataSet()) DataSet()->MoveBy(distance);
}

void TcxDBDataProvider::Scroll(int distance)
{
    if (!DataSet() || !IsGridMode() || !IsActive() || distance == 0) return;
    const int active = link_->ActiveRecord();
    if (distance < 0)
        DataSet()->MoveBy(distance - active);
    else
        DataSet()->MoveBy(distance + link_->RecordCount() - active - 1);
    DataController()->CorrectPrevSelectionChangedInfo();
    DataController()->SyncSelected(true);
}

void TcxDBDataProvider::SavePos()
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet || readingInPlace_) return;
    savePos_ = {};
    if (dataSet->Active() && !dataSet->IsEmpty()) savePos_.bookmark = dataSet->GetBookmark();
    savePos_.activeRecord = link_->Active() ? link_->ActiveRecord() : 0;
    savePos_.bof = dataSet->Bof();
    savePos_.eof = dataSet->Eof();
}

void TcxDBDataProvider::RestoreWindowRow(int storedRow)
{
    hostlib::TDataSet* dataSet = DataSet();
    const int row = link_->ActiveRecord();
    if (row > storedRow) {
        const int count = link_->BufferCount() - 1 - storedRow;
        dataSet->MoveBy(count);
        dataSet->MoveBy(-count);
    } else if (row < storedRow) {
        dataSet->MoveBy(-storedRow);
        dataSet->MoveBy(storedRow);
    }
}

void TcxDBDataProvider::RestorePos()
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet || !dataSet->Active()) return;
    if (readingInPlace_) {
        dataSet->SetReadIndex(-1);
        return;
    }
    // Each move's scroll handlers may free the controller, and this with it.
    const auto alive = DataController()->AliveToken();
    try {
        if (!savePos_.bookmark.empty() && BookmarkValid(savePos_.bookmark)) dataSet->GotoBookmark(savePos_.bookmark);
        if (!*alive) return;
        if (link_->Active()) RestoreWindowRow(savePos_.activeRecord);
        if (!*alive) return;
        if (savePos_.bof && !dataSet->Bof()) dataSet->Prior();
        if (!*alive) return;
        if (savePos_.eof && !dataSet->Eof()) dataSet->Next();
    } catch (const hostlib::EDatabaseError&) {
        // The record may be gone; staying where the data set stands is fine.
    }
}

void TcxDBDataProvider::CorrectRecordIndex(int recordIndex)
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet || DataController()->IsKeyNavigation()) return;
    // Read in place, the cursor stays where it is (no position was saved):
    // its record is the one read at its place.
    if (readingInPlace_) {
        if (readIndex_ == dataSet->CursorIndex()) currentRecordIndex_ = recordIndex;
        return;
    }
    if (savePos_.bookmark.empty()) return;
    if (dataSet->CompareBookmarks(dataSet->GetBookmark(), savePos_.bookmark) == 0) currentRecordIndex_ = recordIndex;
}

bool TcxDBDataProvider::CanModify() const
{
    hostlib::TDataSet* dataSet = DataSet();
    return dataSet && dataSet->Active() && dataSet->CanModify() && IsSyncMode();
}

bool TcxDBDataProvider::CanDelete() const
{
    return CanModify() && !DataSet()->IsEmpty();
}

bool TcxDBDataProvider::CanInitEditing(int recordIndex)
{
    if (IsUnboundColumnMode()) return TcxCustomDataProvider::CanInitEditing(recordIndex);
    inCanInitEditing_ = true;
    quelvo::sys::ScopeGuard reset([this] { inCanInitEditing_ = false; });
    TcxCustomDataController* controller = DataController();
    bool result = true;
    if (controller->UseNewItemRowForEditing() && controller->GetNewItemRowFocused() && !IsInserting())
        Insert();
    else
        result = link_->Edit();
    if (result && IsGridMode() && !TcxCustomDataProvider::IsEditing()) ResumeEditing();
    if (result) SetChanging();
    return result;
}

// A grid window read again ends the controller's editing, not the data
// set's: the record it edits or inserts becomes the controller's again, so
// the values written to it are read and shown. A new record's handlers ran
// as it began; run again they would overwrite what was typed since.
void TcxDBDataProvider::ResumeEditing()
{
    if (DataSet()->State() == hostlib::dsInsert) {
        if (IsDetail() && !IsDataSetCurrent()) return;
        if (TcxCustomDataProvider::IsInserting() || !IsSyncInsert()) return;
        ResumeInserting(DataController()->GetActiveRecordIndex(), cxNullEditingRecordIndex, cxNullEditingRecordIndex);
        SetUpdatingRecord(EditingRecordIndex(), true);
        return;
    }
    if (DataSet()->State() != hostlib::dsEdit) return;
    EditingRecord();
    SetUpdatingRecord(EditingRecordIndex(), false);
}

void TcxDBDataProvider::Delete()
{
    TcxCustomDataController* controller = DataController();
    hostlib::TDataSet* dataSet = DataSet();
    const int focused = controller->GetFocusedRecordIndex();
    if (!dataSet || focused == -1) return;
    const bool smart = IsSmartRefresh();
    deletedFocusedRecordIndex_ = smart ? focused : -1;
    const int nearest = controller->NearestRecordIndex();
    const Variant nearestKey = NearestKeyBeforeDeleting({focused});
    // The data set's handlers of the deletion and of the move after it, and
    // the controller's notices as the data set's controls come back, may
    // free the controller, and this with it.
    const auto alive = controller->AliveToken();
    {
        dataSet->DisableControls();
        quelvo::sys::ScopeGuard enable([dataSet] { dataSet->EnableControls(); });
        dataSet->Delete();
        if (*alive && nearest != -1 && nearest < controller->GetRecordCount())
            DBDataController()->TryFocusRecord(nearest);
    }
    if (!*alive) return;
    if (smart) {
        const int record = deletedFocusedRecordIndex_;
        deletedFocusedRecordIndex_ = -1;
        if (record >= 0 && record < controller->GetRecordCount()) controller->DeleteRecord(record);
        if (!*alive) return;
        FollowedChangeRead();
    }
    FollowNearestKey(nearestKey);
    if (smart) controller->UpdateFocused();
}

void TcxDBDataProvider::DeleteRecords(std::vector<int>& list)
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet || list.empty()) return;
    if (DataController()->IsKeyNavigation())
        DeleteRecordsByKeys(list);
    else
        DeleteRecordsByMoves(list);
}

void TcxDBDataProvider::DeleteRecordsByKeys(const std::vector<int>& list)
{
    TcxDBDataController* controller = DBDataController();
    hostlib::TDataSet* dataSet = DataSet();
    std::vector<TcxCustomDataField*> keyFields;
    controller->GetKeyFields(keyFields);
    std::vector<Variant> keys;
    for (int record : list) keys.push_back(controller->GetInternalRecordId(record, keyFields));
    const Variant nearestKey = NearestKeyBeforeDeleting(list);
    const bool smart = controller->IsSmartRefresh();
    // The first locate would post or drop a pending change unseen: it is
    // settled while the controller still follows the data set. A pending
    // insertion among the records posts with the key the data set gives it,
    // which its record (read as an update ends) may not hold yet.
    // An untouched one is dropped instead: the cursor then stands on another
    // record, whose key is not the insertion's.
    const int inserting = dataSet->State() == hostlib::dsInsert ? EditingRecordIndex() : cxNullEditingRecordIndex;
    const int storedBefore = dataSet->RecordCount();
    awaitingPostedKey_ = inserting != cxNullEditingRecordIndex;
    postedKey_ = Variant::Null();
    // The post's handlers, the data set's handlers of each locate and
    // deletion, and the controller's notices as the data set's controls
    // come back, may free the controller, its key fields and this with it.
    const auto alive = controller->AliveToken();
    {
        quelvo::sys::ScopeGuard stopWaiting([this, alive] {
            if (*alive) awaitingPostedKey_ = false;
        });
        dataSet->CheckBrowseMode();
    }
    if (!*alive) return;
    const bool posted = inserting != cxNullEditingRecordIndex && dataSet->State() == hostlib::dsBrowse &&
                        dataSet->RecordCount() > storedBefore;
    for (std::size_t i = 0; posted && i < list.size(); ++i)
        if (list[i] == inserting) keys[i] = postedKey_;
    {
        dataSet->DisableControls();
        quelvo::sys::ScopeGuard enable([dataSet] { dataSet->EnableControls(); });
        // From the last: a record deleted moves none of those still to go.
        for (std::size_t i = keys.size(); *alive && i-- > 0;) {
            const bool found = dataSet->Locate(controller->KeyFieldNames(), keys[i]);
            if (!found || !*alive) continue;
            if (!smart) {
                dataSet->Delete();
                continue;
            }
            int record = controller->LocateRecordIndex([&keyFields](TcxDataControllerKeyLocateObject& locate) {
                for (TcxCustomDataField* field : keyFields) locate.AddField(field);
            });
            if (record == -1 && posted && list[i] == inserting) record = inserting;
            if (record == -1) continue;
            dataSet->Delete();
            if (!*alive) continue;
            controller->DeleteRecord(record);
            if (*alive) FollowedChangeRead();
        }
    }
    if (!*alive) return;
    FollowNearestKey(nearestKey);
    if (smart) controller->UpdateFocused();
}

// The nearest record is numbered for after the deletion of the sorted
// list; the records may be read again meanwhile, in another order: its key
// (Null without one) follows it.
Variant TcxDBDataProvider::NearestKeyBeforeDeleting(const std::vector<int>& list) const
{
    TcxDBDataController* controller = DBDataController();
    int record = controller->NearestRecordIndex();
    if (record == -1 || !controller->IsKeyNavigation()) return Variant::Null();
    for (const int deleted : list)
        if (deleted <= record) ++record;
    return record < controller->GetRecordCount() ? controller->GetRecordId(record) : Variant::Null();
}

void TcxDBDataProvider::FollowNearestKey(const Variant& key)
{
    if (!key.IsNull()) DataController()->SetNearestRecordIndex(DBDataController()->FindRecordIndexByKey(key));
}

// Records follow the data set's order here: a relative move reaches each.
void TcxDBDataProvider::DeleteRecordsByMoves(const std::vector<int>& list)
{
    TcxCustomDataController* controller = DataController();
    hostlib::TDataSet* dataSet = DataSet();
    // The focus move's handlers, and the data set's of each move and
    // deletion, may free the controller: no record is deleted past that.
    const auto alive = controller->AliveToken();
    if (!controller->ChangeFocusedRecordIndex(list.back()) || !*alive) return;
    dataSet->DisableControls();
    quelvo::sys::ScopeGuard enable([dataSet] { dataSet->EnableControls(); });
    int position = list.back();
    for (auto record = list.rbegin(); *alive && record != list.rend(); ++record) {
        dataSet->MoveBy(*record - position);
        if (!*alive) return;
        position = *record;
        const bool atEnd = dataSet->RecNo() == dataSet->RecordCount();
        dataSet->Delete();
        // Deleting the last record leaves the cursor on the one before.
        if (atEnd) --position;
    }
}

void TcxDBDataProvider::EndDeleting()
{
    TcxCustomDataController* controller = DataController();
    const int nearest = controller->NearestRecordIndex();
    if (nearest != -1 && nearest < controller->GetRecordCount()) controller->ChangeFocusedRecordIndex(nearest);
    TcxCustomDataProvider::EndDeleting();
}

void TcxDBDataProvider::Append()
{
    AddNewRecord(true);
}

void TcxDBDataProvider::Insert()
{
    AddNewRecord(false);
}

// The data set posts what it holds (or drops an untouched record) and the
// controller reads that record alone.
void TcxDBDataProvider::FinishSmartChange()
{
    hostlib::TDataSet* dataSet = DataSet();
    // The editor's value, the post and the record read again reach the
    // application's handlers, which may free the controller, and this with it.
    const auto alive = DataController()->AliveToken();
    link_->UpdateRecord();
    if (!*alive) return;
    if (dataSet->Modified())
        dataSet->Post();
    else
        dataSet->Cancel();
    if (!*alive) return;
    FollowedChangeRead();
    SmartDataChanged();
    if (*alive) ResetSmartRefresh();
}

void TcxDBDataProvider::AddNewRecord(bool append)
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet) return;
    // The post of a pending edit reaches the application's handlers, which
    // may free the controller, and this with it: no record is added then.
    const auto alive = DataController()->AliveToken();
    inInsert_ = true;
    quelvo::sys::ScopeGuard reset([this, alive] {
        if (*alive) inInsert_ = false;
    });
    if (DataSetInEditState()) {
        if (!IsSmartRefresh() && dataSet->State() == hostlib::dsInsert) dataSet->CheckBrowseMode();
        if (!*alive) return;
        {
            dataSet->DisableControls();
            quelvo::sys::ScopeGuard enable([dataSet] { dataSet->EnableControls(); });
            if (IsSmartRefresh() && DataSetInEditState()) FinishSmartChange();
        }
        if (!*alive) return;
        // The edit is posted before the insertion begins, so that its change
        // is read before the new record joins the records.
        if (DataSetInEditState()) dataSet->CheckBrowseMode();
        if (!*alive) return;
    }
    append ? dataSet->Append() : dataSet->Insert();
}

void TcxDBDataProvider::Edit()
{
    if (IsUnboundColumnMode()) return TcxCustomDataProvider::Edit();
    if (DataSet()) DataSet()->Edit();
}

void TcxDBDataProvider::Post()
{
    if (IsUnboundColumnMode()) return TcxCustomDataProvider::Post();
    if (DataSet()) DataSet()->Post();
}

void TcxDBDataProvider::Cancel()
{
    if (IsUnboundColumnMode()) return TcxCustomDataProvider::Cancel();
    if (IsSmartRefresh()) {
        TcxDBDataController* controller = DBDataController();
        controller->SetInUnboundCopy(true);
        cancelling_ = true;
        quelvo::sys::ScopeGuard reset([this, controller] {
            controller->SetInUnboundCopy(false);
            cancelling_ = false;
        });
        TcxCustomDataProvider::Cancel();
    }
    if (DataSet()) DataSet()->Cancel();
}

void TcxDBDataProvider::PostEditingData()
{
    link_->UpdateRecord();
}

hostlib::TField* TcxDBDataProvider::FieldOf(TcxCustomDataField* field) const
{
    auto* dbField = hostlib::As<TcxDBDataField>(field);
    return dbField ? dbField->Field() : nullptr;
}

Variant TcxDBDataProvider::GetEditValue(int recordIndex, TcxCustomDataField* field, TcxDataEditValueSource source)
{
    hostlib::TField* dataSetField = FieldOf(field);
    if (!dataSetField) return TcxCustomDataProvider::GetEditValue(recordIndex, field, source);
    if (source == evsText) return Variant(dataSetField->Text());
    if (source == evsKey && dataSetField->Lookup())
        return DataSet()->FieldValues(dataSetField->KeyFields());
    return dataSetField->IsNull() ? Variant::Null() : dataSetField->Value();
}

bool TcxDBDataProvider::SetEditValue(int recordIndex, TcxCustomDataField* field, const Variant& value,
                                     TcxDataEditValueSource source)
{
    hostlib::TField* dataSetField = FieldOf(field);
    if (!dataSetField) return TcxCustomDataProvider::SetEditValue(recordIndex, field, value, source);
    if (source == evsText || dataSetField->OnSetText.Assigned())
        dataSetField->SetText(hostlib::VarToStr(value));
    else if (source == evsKey && dataSetField->Lookup())
        DataSet()->SetFieldValues(dataSetField->KeyFields(), value);
    else
        SetFieldValue(dataSetField, value);
    return true;
}

void TcxDBDataProvider::AssignItemValue(int recordIndex, TcxCustomDataField* field, const Variant& value)
{
    hostlib::TField* dataSetField = FieldOf(field);
    if (!dataSetField) return TcxCustomDataProvider::AssignItemValue(recordIndex, field, value);
    if (dataSetField->Lookup())
        DataSet()->SetFieldValues(dataSetField->KeyFields(), value);
    else
        SetFieldValue(dataSetField, value);
}

void TcxDBDataProvider::SetPostLocateFlags()
{
    for (TcxDBDataProvider* provider : ProvidersOf(DataSet()))
        if (!provider->DataController()->IsPattern()) provider->postLocate_ = true;
}

void TcxDBDataProvider::BeginLocate()
{
    TcxCustomDataProvider::BeginLocate();
    if (DataSetInEditState()) SetPostLocateFlags();
}

// A locate that ends with the change still pending (refused, or to the
// record the cursor is on) posted nothing: its marks must not let a later
// change through as one it caused, which inside the application's bracket
// would read the records anew while its rows and focus wait for its end.
void TcxDBDataProvider::EndLocate()
{
    TcxCustomDataProvider::EndLocate();
    if (!DataSetInEditState()) return;
    const std::vector<TcxDBDataProvider*> providers = ProvidersOf(DataSet());
    if (std::any_of(providers.begin(), providers.end(), [](const TcxDBDataProvider* p) { return p->LocateCount() > 0; })) return;
    for (TcxDBDataProvider* provider : providers) provider->postLocate_ = false;
}

void TcxDBDataProvider::Freeze()
{
    TcxCustomDataProvider::Freeze();
    if (hostlib::TDataSet* dataSet = DataSet()) {
        dataSet->DisableControls();
        ++heldControls_;
        if (dataSet->Active() && DataSetInEditState() && !readingInPlace_) {
            SetPostLocateFlags();
            dataSet->Cancel();
        }
    }
}

void TcxDBDataProvider::Unfreeze()
{
    // Ending its hold, the data set tells what it held back: the handlers
    // may free the controller, and this with it.
    auto alive = DataController()->AliveToken();
    hostlib::TDataSet* dataSet = DataSet();
    if (dataSet && heldControls_ > 0) {
        --heldControls_;
        dataSet->EnableControls();
    }
    if (*alive) TcxCustomDataProvider::Unfreeze();
}

void TcxDBDataProvider::ReleaseFreeze()
{
    hostlib::TDataSet* dataSet = DataSet();
    if (heldControls_ == 0 || !dataSet) return;
    // The data set tells its links what it held back as the last hold
    // ends: this provider's link hears none of it.
    link_->SetProvider(nullptr);
    quelvo::sys::ScopeGuard back([this] { link_->SetProvider(this); });
    for (; heldControls_ > 0; --heldControls_) dataSet->EnableControls();
}

Variant TcxDBDataProvider::GetExternalDataValue(int recordIndex, TcxCustomDataField* field) const
{
    hostlib::TField* dataSetField = FieldOf(field);
    if (!dataSetField) return TcxCustomDataProvider::GetExternalDataValue(recordIndex, field);
    if (recordIndex >= 0 && recordIndex < link_->RecordCount())
        return link_->ReadInRow(recordIndex, [dataSetField] { return dataSetField->IsNull() ? Variant::Null() : dataSetField->Value(); });
    return IsInserting() ? dataSetField->Value() : Variant::Null();
}

std::string TcxDBDataProvider::GetExternalDataDisplayText(int recordIndex, TcxCustomDataField* field) const
{
    hostlib::TField* dataSetField = FieldOf(field);
    if (!dataSetField) return TcxCustomDataProvider::GetExternalDataDisplayText(recordIndex, field);
    if (recordIndex >= 0 && recordIndex < link_->RecordCount())
        return link_->ReadInRow(recordIndex, [dataSetField] { return dataSetField->DisplayText(); });
    return IsInserting() ? dataSetField->DisplayText() : std::string();
}

int TcxDBDataProvider::GetDataBufferCount() const
{
    TcxDBDataModeController* modes = Modes();
    if (modes && modes->GridModeBufferCount() != 0) return modes->GridModeBufferCount();
    TcxDBDataController* controller = DBDataController();
    return controller ? controller->GetDefaultGridModeBufferCount() : 1;
}

int TcxDBDataProvider::GetRecordIndex() const
{
    if (!TcxCustomDataProvider::IsInserting() || !IsInserting()) return currentRecordIndex_;
    // In grid mode the new record is the window's row the cursor stands on,
    // which a window read again renumbers before editing ends.
    if (!inGridModeUpdate_ && !IsGridMode()) return EditingRecordIndex();
    TcxCustomDataController* controller = DataController();
    return controller->GetNewItemRowFocused() ? controller->GetNewItemRecordIndex() : currentRecordIndex_;
}

void TcxDBDataProvider::LoadDataBuffer()
{
    if (IsGridMode() && IsActive()) {
        link_->SetBufferCount(GetDataBufferCount());
        TcxDataStorage& storage = DataController()->DataStorage();
        storage.Clear(false);
        storage.SetRecordCount(link_->RecordCount());
        currentRecordIndex_ = link_->ActiveRecord();
    }
    TcxCustomDataProvider::LoadDataBuffer();
}

void TcxDBDataProvider::UpdateGridMode()
{
    if (!IsGridMode() || !IsActive()) return;
    const int oldCount = DataController()->GetRecordCount();
    link_->SetBufferCount(GetDataBufferCount());
    currentRecordIndex_ = link_->ActiveRecord();
    if (oldCount == link_->RecordCount()) {
        // A new record keeps its editing through the reload, yet a window
        // that scrolled to make room for it shows other records all the same.
        if (!IsInserting())
            TcxCustomDataProvider::DataChanged(dcRecord, -1, -1);
        else if (!IsFrozen())
            DataController()->DataChanged(dcRecord, -1, -1);
        DataController()->UpdateFocused();
    } else {
        TcxCustomDataProvider::DataChanged(dcTotal, -1, -1);
    }
}

bool TcxDBDataProvider::SearchMatches(hostlib::TField* field, const std::string& text) const
{
    return DataCompareText(field->DisplayText(), text, true);
}

// One step in the search direction; at the end a first search goes on from
// the other end, a next one stops.
bool TcxDBDataProvider::StepLocate(bool forward, bool next)
{
    hostlib::TDataSet* dataSet = DataSet();
    if (dataSet->MoveBy(forward ? 1 : -1) != 0) return true;
    if (next) return false;
    if (forward)
        dataSet->First();
    else
        dataSet->Last();
    return true;
}

bool TcxDBDataProvider::DoLocate(const std::string& text, bool forward, bool next)
{
    hostlib::TDataSet* dataSet = DataSet();
    TcxCustomDataController* controller = DataController();
    if (!dataSet || IsEditing() || !dataSet->Active() || dataSet->IsEmpty()) return false;
    const int item = controller->Search().GetItemIndex();
    auto* field = item >= 0 && item < controller->GetItemCount() ? hostlib::As<TcxDBDataField>(controller->GetField(item)) : nullptr;
    hostlib::TField* dataSetField = field ? field->Field() : nullptr;
    if (!dataSetField) return false;
    if (!next && SearchMatches(dataSetField, text)) {
        controller->UpdateFocused();
        return true;
    }
    bool found = false;
    // Each step's scroll handlers may free the controller, and this with it.
    const auto alive = controller->AliveToken();
    {
        Freeze();
        SavePos();
        quelvo::sys::ScopeGuard unfreeze([this, alive] {
            if (*alive) Unfreeze();
        });
        const hostlib::TBookmark start = dataSet->GetBookmark();
        while (StepLocate(forward, next) && *alive && dataSet->GetBookmark() != start) {
            if (SearchMatches(dataSetField, text)) {
                found = true;
                break;
            }
        }
        if (!found && *alive) RestorePos();
    }
    if (!*alive) return false;
    if (found) {
        controller->CorrectPrevSelectionChangedInfo();
        controller->Change({dccLayout});
    }
    return found;
}

void TcxDBDataProvider::DataScrolled(int distance)
{
    if (IsGridMode()) {
        currentRecordIndex_ = link_->ActiveRecord();
        TcxCustomDataController* controller = DataController();
        controller->BeginUpdate();
        quelvo::sys::ScopeGuard end([controller, alive = controller->AliveToken()] {
            if (*alive) controller->EndUpdate();
        });
        if (distance != 0) DBDataController()->InvalidateDataBuffer();
    } else {
        currentRecordIndex_ += distance;
    }
    // The focus and scroll handlers may free the controller, and this with it.
    auto alive = DataController()->AliveToken();
    TcxCustomDataProvider::DataScrolled(distance);
    if (*alive && IsGridMode() && DBDataController()->IsSequenced()) DBDataController()->UpdateScrollBars();
}

void TcxDBDataProvider::LayoutChanged(TcxDataLayoutChanges changes)
{
    if (!IsOtherProviderBusy()) return TcxCustomDataProvider::LayoutChanged(changes);
    // Another detail is repositioning the shared data set: only the
    // fields follow.
    if (IsActive()) DBDataController()->ResyncDBFields();
}

bool TcxDBDataProvider::DetailHasRows(TcxDBDataController& detail, const Variant& key)
{
    hostlib::TDataSet* dataSet = detail.DataSet();
    if (!dataSet || !dataSet->Active()) return false;
    TcxDBDataProvider& provider = detail.DBProvider();
    // The scroll handlers of the hold (which drops an order being inserted)
    // and of the locate may free the detail, and the provider with it.
    const auto alive = detail.AliveToken();
    provider.Freeze();
    if (!*alive) return false;
    provider.SavePos();
    quelvo::sys::ScopeGuard restore([&provider, alive] {
        if (*alive) provider.RestoreFrozenPos();
    });
    return dataSet->Locate(detail.GetMasterDetailKeyFieldNames(), key);
}

bool TcxDBDataProvider::GetDetailHasChildren(int recordIndex, int relationIndex)
{
    TcxCustomDataController* pattern = DataController()->GetPatternDataController();
    auto* relation = relationIndex >= 0 && relationIndex < pattern->Relations().GetCount()
                         ? hostlib::As<TcxDBDataRelation>(pattern->Relations().GetItem(relationIndex))
                         : nullptr;
    auto* detail = relation ? hostlib::As<TcxDBDataController>(relation->DetailDataController()) : nullptr;
    if (!detail) return TcxCustomDataProvider::GetDetailHasChildren(recordIndex, relationIndex);
    const Variant key = relation->GetMasterRecordID(recordIndex);
    TcxDBDataController* master = DBDataController();
    if (master && master->OnDetailHasChildren.Assigned()) {
        bool hasChildren = true;
        master->OnDetailHasChildren(master, recordIndex, relationIndex, detail->GetMasterDetailKeyFieldNames(), key,
                                    hasChildren);
        return hasChildren;
    }
    if (detail->IsGridMode() || detail->DataModeController().DetailInSQLMode()) return true;
    return DetailHasRows(*detail, key);
}

bool TcxDBDataProvider::BookmarkValid(const hostlib::TBookmark& bookmark) const
{
    hostlib::TDataSet* dataSet = DataSet();
    return dataSet && dataSet->BookmarkValid(bookmark);
}

int TcxDBDataProvider::CompareBookmarks(const hostlib::TBookmark& a, const hostlib::TBookmark& b) const
{
    if (!link_->Active()) return -1;
    return DataSet()->CompareBookmarks(a, b);
}

void TcxDBDataProvider::RecordChanged(hostlib::TField*)
{
    const bool current = !IsDetailInSyncMode() || IsDataSetCurrent();
    if (IsEditing() && !IsUnboundColumnMode() && current) DBDataController()->UpdateEditingRecord();
    ResetChanging();
}

void TcxDBDataProvider::SetDataSource(hostlib::TDataSource* value)
{
    if (link_->DataSource() != value) link_->SetDataSource(value);
}

void TcxDBDataProvider::LinkActiveChanged(bool active)
{
    TcxDBDataController* controller = DBDataController();
    // Default fields die with a closing data set: nothing may keep them.
    if (controller && !active) controller->UnbindDBFields();
    // A controller leaving its data source as it goes away reads nothing:
    // its rows may still be those of an update left open.
    if (controller && controller->InDestroy()) return;
    // A detail reopening a shared query for its own key: the others keep
    // their rows rather than reopen it for theirs in turn.
    if (IsOtherProviderBusy()) return;
    activeChanging_ = true;
    // The controller's handlers may free it, and this provider with it.
    quelvo::sys::ScopeGuard reset([this, alive = DataController()->AliveToken()] {
        if (*alive) activeChanging_ = false;
    });
    ActiveChanged(active);
}

// In SQL mode the query holds one detail's rows; changes to another's are
// not this detail's.
bool TcxDBDataProvider::IsOtherDetailChanged() const
{
    TcxDBDataModeController* modes = Modes();
    if (!IsDetail() || !modes || !modes->DetailInSQLMode()) return false;
    if (!modes->DetailInSyncMode()) return true;
    TcxDBDataController* controller = DBDataController();
    const Variant& keys = controller->MasterDetailKeyValues();
    if (IsDataSetCurrent() || keys.IsNull() || keys.IsEmpty()) return false;
    return !VarEquals(GetDataSetValues(DataSet(), controller->GetMasterDetailKeyFields()), keys);
}

void TcxDBDataProvider::LinkDataSetChanged()
{
    // The application's handlers the change raises (the filter, the
    // summaries, the record and update events) may free the controller,
    // and this with it.
    auto alive = DataController()->AliveToken();
    if (std::exchange(awaitingPostedKey_, false) && DataSet()->State() == hostlib::dsBrowse)
        postedKey_ = DBDataController()->GetKeyFieldsValues();
    if (AnotherHandlesChange()) return;
    if (IsDataSetBusy()) {
        // A change inside the controller's update (the application's or the
        // controller's own) is no move: the records are read once it ends.
        // A locate of its own moves the cursor, which the data set
        // announces as a change too: that is a move.
        const bool ownUpdate = !IsGridMode() && DataController()->GetLockCount() > 0 && LocateCount() == 0 && !IsFrozen();
        // A record the controller itself inserts there is its inserting
        // record at once: it is what editing calls act on, what the post
        // reads, and where the cursor (and the focus) stands. One the
        // application inserts is read with the rest once the update ends.
        if (ownUpdate) {
            changedWhileLocked_ = true;
            if (inInsert_ || inCanInitEditing_) StartInsertingRecord();
        }
        if (*alive) DataScrolled(0);
        return;
    }
    // Records read smartly are read into the records as they were: a
    // change held back while the controller was updating reloads them all.
    const bool held = std::exchange(changedWhileLocked_, false);
    if (IsGridMode()) {
        GridModeDataSetChanged();
        return;
    }
    if (!DataSetInEditState()) {
        // A record the application added or deleted through the data set
        // itself is no record the controller tracks: every record is read.
        const bool sameRecords = updatingRecordIndex_ != cxNullEditingRecordIndex || deletedFocusedRecordIndex_ != -1 ||
                                 DataSet()->RecordCount() == DataController()->GetRecordCount();
        // Out of sync the data set's edits are not the controller's: the
        // record changed is the cursor's, found by its key; one whose key
        // changed is not found, and every record is read.
        const bool changedFound = updatingRecordIndex_ != cxNullEditingRecordIndex || IsSyncMode() ||
                                  DBDataController()->CursorRecordIndex() >= 0;
        if (IsSmartRefresh() && !held && sameRecords && changedFound && ChangesFollowed()) {
            FollowedChangeRead();
            SmartDataChanged();
            if (!*alive) return;
            DataScrolled(0);
        } else {
            // Every record is read: a notice the reading itself raises finds
            // no record left for smart refresh to read again (or drop).
            ResetSmartRefresh();
            TcxCustomDataProvider::DataChanged(dcTotal, -1, -1);
        }
        if (*alive) ResetSmartRefresh();
        return;
    }
    if (held) changedWhileLocked_ = true;
    StartInsertingRecord();
}

void TcxDBDataProvider::StartInsertingRecord()
{
    if (IsDetail() && !IsDataSetCurrent()) return;
    if (DataSet()->State() == hostlib::dsInsert && !TcxCustomDataProvider::IsInserting() && IsSyncInsert())
        DoInsertingRecord();
}

bool TcxDBDataProvider::AnotherHandlesChange()
{
    return IsOtherDataControllerUpdating() || IsOtherProviderBusy() || IsOtherDetailChanged();
}

void TcxDBDataProvider::ApplyHeldChange()
{
    if (!changedWhileLocked_ || IsGridMode() || !DataSet()) return;
    // The records are read again whatever the change was, with or without
    // keys: values changed, records added and deleted (a count kept tells
    // nothing: one of each keeps it) are shown now, not with the post.
    if (DataSetInEditState() && !IsDetail()) {
        changedWhileLocked_ = false;
        if (!AnotherHandlesChange()) ReloadKeepingChange();
        return;
    }
    if (DataSetInEditState()) {
        // A detail's record the data set began inserting inside the update
        // is the controller's inserting record from its end on; the rest is
        // read with its post. The focus goes there as the update ends.
        StartInsertingRecord();
        DataScrolled(0);
        return;
    }
    changedWhileLocked_ = false;
    if (AnotherHandlesChange()) return;
    // Every record is read: a record smart refresh tracked from inside the
    // update was posted or dropped there, and is no change to read later.
    ResetSmartRefresh();
    TcxCustomDataProvider::DataChanged(dcTotal, -1, -1);
}

// The data set changed inside the update and still holds a pending edit or
// insert: its records are read as they are, without moving its cursor
// (which would post or cancel that change), and the controller takes up the
// change again: the record edited, or its new record, pinned where it was.
void TcxDBDataProvider::ReloadKeepingChange()
{
    TcxDBDataController* controller = DBDataController();
    const bool inserting = TcxCustomDataProvider::IsInserting();
    const Variant before = AnchorKey(SurvivingAnchor(BeforeRecordAnchor()));
    const Variant after = AnchorKey(AfterAllAnchor());
    const bool afterItself = AfterAllAnchor() != cxNullEditingRecordIndex && AfterAllAnchor() == EditingRecordIndex();
    // An edit of a record shown before keeps it where its stored values put
    // it; one of a record not read yet has no place but its values' own.
    // Without keys an index names the record read only while no record was
    // posted or deleted since the reading.
    const bool shownEdit =
        !inserting && EditingRecordIndex() >= 0 && (controller->IsKeyNavigation() || UnreadChanges() == 0);
    ResetEditing();
    ResetSmartRefresh();
    // The reading's handlers and the rows' build may free the controller,
    // and this with it; the data set reads its current record again anyway.
    auto alive = controller->AliveToken();
    {
        readingInPlace_ = true;
        // The edited record is read as stored: the edit's values are the
        // edit's, taken up again below, and the record stays where its
        // stored values put it, as without the reading.
        DataSet()->SetReadStored(shownEdit);
        quelvo::sys::ScopeGuard done([this, alive, dataSet = DataSet()] {
            if (*alive) readingInPlace_ = false;
            dataSet->SetReadIndex(-1);
            dataSet->SetReadStored(false);
        });
        TcxCustomDataProvider::DataChanged(dcTotal, -1, -1);
    }
    if (!*alive) return;
    if (DataSet()->State() != hostlib::dsInsert) {
        controller->SetInUnboundCopy(true);
        quelvo::sys::ScopeGuard reset([controller, alive] {
            if (*alive) controller->SetInUnboundCopy(false);
        });
        // The edited record is pinned among the rows of the records read.
        if (!controller->DataControllerInfo().SettleRows()) return;
        EditingRecord();
        SetUpdatingRecord(EditingRecordIndex(), false);
        // Pinned where its stored values put it, it shows the edit's.
        if (shownEdit) controller->DoUpdateRecord(EditingRecordIndex());
        if (!*alive) return;
    } else if (!inserting) {
        StartInsertingRecord();
    } else {
        const int record = controller->AppendRecord();
        const int beforeAnchor = AnchorOf(before);
        int afterAnchor = beforeAnchor == cxNullEditingRecordIndex ? AnchorOf(after) : cxNullEditingRecordIndex;
        // Pinned after a record that is gone, or after itself: the last.
        if (beforeAnchor == cxNullEditingRecordIndex && (afterAnchor == cxNullEditingRecordIndex || afterItself))
            afterAnchor = record;
        ResumeInserting(record, beforeAnchor, afterAnchor);
        controller->UpdateEditingRecord();
    }
    // The focus goes where the cursor stands: the record edited or added.
    DataScrolled(0);
}

Variant TcxDBDataProvider::AnchorKey(int recordIndex) const
{
    TcxDBDataController* controller = DBDataController();
    if (recordIndex < 0 || recordIndex >= controller->GetRecordCount() || recordIndex == EditingRecordIndex())
        return Variant::Null();
    return controller->GetRecordId(recordIndex);
}

// A record deleted from the data set inside the update leaves its place
// before it to the record that follows it in the order, as a deletion by
// the controller does; with none the edited record is the last.
int TcxDBDataProvider::SurvivingAnchor(int recordIndex)
{
    TcxDBDataController* controller = DBDataController();
    const auto gone = [this, controller](int record) {
        const Variant key = AnchorKey(record);
        return !key.IsNull() && DataSet()->Lookup(controller->KeyFieldNames(), key, controller->KeyFieldNames()).IsNull();
    };
    if (AnchorKey(recordIndex).IsNull() || !gone(recordIndex)) return recordIndex;
    const int editing = EditingRecordIndex();
    int record = recordIndex;
    do
        record = controller->DataControllerInfo().NextInOrder(record, [editing](int r) { return r == editing; });
    while (record != -1 && gone(record));
    return record == -1 ? cxNullEditingRecordIndex : record;
}

int TcxDBDataProvider::AnchorOf(const Variant& key) const
{
    if (key.IsNull()) return cxNullEditingRecordIndex;
    const int record = DBDataController()->FindRecordIndexByKey(key);
    return record == -1 ? cxNullEditingRecordIndex : record;
}

bool TcxDBDataProvider::IsSyncInsert() const
{
    TcxDBDataModeController* modes = Modes();
    return DataController()->GetDetailMode() != dcdmPattern && modes && modes->SyncInsert() && IsSyncMode();
}

void TcxDBDataProvider::DoInsertingRecord()
{
    insertingRecord_ = true;
    // The insertion's handlers may free the controller, and this with it.
    auto alive = DataController()->AliveToken();
    quelvo::sys::ScopeGuard reset([this, alive] {
        if (*alive) insertingRecord_ = false;
    });
    insertChanges_ = DataSet()->ChangeCount();
    InsertingRecord(IsEOF());
    if (*alive) SetUpdatingRecord(EditingRecordIndex(), true);
}

void TcxDBDataProvider::GridModeDataSetChanged()
{
    TcxDBDataController* controller = DBDataController();
    inGridModeUpdate_ = true;
    controller->BeginUpdate();
    // The handlers the update's end raises may free the controller, and
    // this with it.
    auto alive = controller->AliveToken();
    quelvo::sys::ScopeGuard end([this, controller, alive] {
        if (!*alive) return;
        controller->EndUpdate();
        if (*alive) inGridModeUpdate_ = false;
    });
    UpdateGridMode();
    if (!*alive) return;
    if (controller->MultiSelect() && controller->DBSelection().RefreshBookmarks()) controller->DBSelection().SyncCount();
    controller->CheckBookmarkValid(-1);
    // A new record in the window is the controller's editing record, as
    // outside grid mode: a filter keeps it and the focus stays on it.
    StartInsertingRecord();
}

void TcxDBDataProvider::LinkEditingChanged()
{
    if (!IsSyncMode()) return;
    if (link_->Active() && DataSetInEditState()) {
        if (DataSet()->State() != hostlib::dsEdit) return;
        TcxDBDataController* controller = DBDataController();
        controller->SetInUnboundCopy(true);
        quelvo::sys::ScopeGuard reset([controller] { controller->SetInUnboundCopy(false); });
        EditingRecord();
        SetUpdatingRecord(EditingRecordIndex(), false);
        editedBookmark_ = DataSet()->GetBookmark();
        return;
    }
    if (IsSmartRefresh()) CopyNewItemRecord();
    if (DropCancelledInsertion()) return;
    // Ended inside the controller's update, the record keeps the values read
    // into it while edited but loses its pin, and the records are read only
    // when the update ends: rows built meanwhile group it again, or a sort
    // would carry it into the group of another value.
    if (EditingRecordIndex() >= 0 && DataController()->GetLockCount() > 0 && !IsGridMode()) {
        // A cancel took the data set's values back, not the record's: read
        // them now, or those rows would group it under the cancelled value.
        // Smart refresh reads it itself after the change.
        if (!IsSmartRefresh() && !ReadEditedRecordBack()) return;
        DataController()->DataControllerInfo().ValuesChanged();
    }
    if (EditingRecordIndex() >= 0)
        DataController()->DataControllerInfo().EditEnded(EditingRecordIndex(), HoldsDataSetGroupValues(EditingRecordIndex()));
    // A new record (no key read yet) posted inside the update.
    const int editing = EditingRecordIndex();
    if (editing >= 0 && editing < DataController()->GetRecordCount() && DataController()->GetLockCount() > 0 &&
        DBDataController()->IsKeyNavigation() && DBDataController()->GetRecordId(editing).IsNull() && !DataSet()->IsEmpty()) {
        postedNewRecord_ = editing;
        postedNewKey_ = DBDataController()->GetKeyFieldsValues();
    }
    // Without keys the provider's record is the cursor's by place alone, and
    // the focus is looked up again from it as the post is announced: the new
    // record posted inside the update is where the cursor stands, not the
    // record it stood on before the insertion.
    if (editing >= 0 && editing < DataController()->GetRecordCount() && DataController()->GetLockCount() > 0 &&
        !DBDataController()->IsKeyNavigation() && EditsNewRecord() && DataSet()->State() == hostlib::dsBrowse &&
        !DataSet()->IsEmpty() && DBDataController()->HoldsValuesRead(editing))
        currentRecordIndex_ = editing;
    editedBookmark_.clear();
    ResetEditing();
}

// An insertion the data set dropped inside the controller's update leaves
// its record in the storage until the update ends reads the records: rows
// built meanwhile would show it and calls acting on rows reach it. It goes
// now, as outside the update. True when the deletion's handlers freed the
// controller.
bool TcxDBDataProvider::DropCancelledInsertion()
{
    TcxCustomDataController* controller = DataController();
    const int editing = EditingRecordIndex();
    if (!EditsNewRecord() || controller->GetLockCount() == 0 || IsGridMode() || editing < 0 ||
        editing >= controller->GetRecordCount() || controller->IsNewItemRecordIndex(editing) ||
        DataSet()->ChangeCount() != insertChanges_)
        return false;
    auto alive = controller->AliveToken();
    updatingRecordIndex_ = cxNullEditingRecordIndex;
    controller->DeleteRecord(editing);
    if (!*alive) return true;
    ResetEditing();
    // Rows answer queries as last built until a call settles them: built
    // now, none names the record gone.
    return !controller->DataControllerInfo().SettleRows();
}

// Whether the record holds the grouping values the data set shows for it
// (the record it edited is its current one): after a post it does; after
// the data set's cancel the record keeps the values taken back until it is
// read again.
bool TcxDBDataProvider::HoldsDataSetGroupValues(int recordIndex)
{
    TcxDBDataController* controller = DBDataController();
    TcxGroupingFieldList& grouping = controller->DataControllerInfo().GroupingFieldList();
    if (grouping.Count() == 0) return false;
    for (int i = 0; i < grouping.Count(); ++i) {
        auto* field = dynamic_cast<TcxDBDataField*>(grouping.Items(i).Field);
        hostlib::TField* source = field ? field->Field() : nullptr;
        if (!source) return false;
        const hostlib::Variant shown = source->Value();
        const hostlib::Variant held = controller->GetInternalValue(recordIndex, field);
        if (shown.IsNull() != held.IsNull() || (!shown.IsNull() && !hostlib::VarSameValue(shown, held))) return false;
    }
    return true;
}

int TcxDBDataProvider::PostedNewRecordAtCursor() const
{
    TcxDBDataController* controller = DBDataController();
    if (postedNewRecord_ < 0 || postedNewRecord_ >= controller->GetRecordCount() || DataSet()->State() != hostlib::dsBrowse ||
        DataSet()->IsEmpty() || !controller->GetRecordId(postedNewRecord_).IsNull())
        return -1;
    const hostlib::Variant key = controller->GetKeyFieldsValues();
    return !key.IsNull() && VarEquals(key, postedNewKey_) ? postedNewRecord_ : -1;
}

// The edited record read again from the cursor's, when it is that record
// (found by key, or without keys by the place the edit began at); false
// when the record's read handler freed the controller.
bool TcxDBDataProvider::ReadEditedRecordBack()
{
    TcxDBDataController* controller = DBDataController();
    const int editing = EditingRecordIndex();
    if (TcxCustomDataProvider::IsInserting() || editing >= controller->GetRecordCount()) return true;
    const bool there = controller->IsKeyNavigation()
                           ? controller->CursorRecordIndex() == editing
                           : !editedBookmark_.empty() && DataSet()->GetBookmark() == editedBookmark_;
    if (!there) return true;
    auto alive = controller->AliveToken();
    controller->DoUpdateRecord(editing);
    return *alive;
}

// The new-item row's record was posted: an ordinary record takes its values
// and is read again once the data set has its key.
void TcxDBDataProvider::CopyNewItemRecord()
{
    TcxCustomDataController* controller = DataController();
    const int editing = EditingRecordIndex();
    if (!controller->IsNewItemRecordIndex(editing) || !updatingInserting_) return;
    const int appended = controller->AppendRecord();
    controller->CopyRecord(editing, appended);
    updatingNewRecordIndex_ = appended;
}

// ---- smart refresh ---------------------------------------------------------------

bool TcxDBDataProvider::IsSmartRefresh() const
{
    TcxDBDataController* controller = DBDataController();
    return controller && controller->IsSmartRefresh();
}

void TcxDBDataProvider::SetUpdatingRecord(int recordIndex, bool inserting)
{
    if (!IsSmartRefresh() || recordIndex == cxNullEditingRecordIndex) return;
    updatingRecordIndex_ = recordIndex;
    updatingInserting_ = inserting;
}

void TcxDBDataProvider::TrackEditingRecord()
{
    if (IsEditing()) SetUpdatingRecord(EditingRecordIndex(), TcxCustomDataProvider::IsInserting());
}

void TcxDBDataProvider::ResetSmartRefresh()
{
    updatingRecordIndex_ = cxNullEditingRecordIndex;
    updatingNewRecordIndex_ = -1;
    updatingInserting_ = false;
}

void TcxDBDataProvider::RecordsRead()
{
    if (DataSet()) readChanges_ = DataSet()->ChangeCount();
}

std::uint64_t TcxDBDataProvider::UnreadChanges() const
{
    return DataSet() ? DataSet()->ChangeCount() - readChanges_ : 0;
}

// Smart refresh reads the one change the controller follows: its record
// edited, inserted or deleted, or out of sync a post at the cursor's record
// (the only one it reads by itself). Any other (made behind disabled
// controls at another record, by a refresh or another controller) could be
// anywhere: every record is read.
bool TcxDBDataProvider::ChangesFollowed() const
{
    const std::uint64_t unread = UnreadChanges();
    if (unread == 0) return true;
    const bool followed =
        updatingRecordIndex_ != cxNullEditingRecordIndex || deletedFocusedRecordIndex_ != -1 || (!IsSyncMode() && ChangedAtCursor());
    return unread == 1 && followed;
}

bool TcxDBDataProvider::ChangedAtCursor() const
{
    const hostlib::TBookmark changed = DataSet()->LastChangeBookmark();
    return !changed.empty() && changed == DataSet()->GetBookmark();
}

void TcxDBDataProvider::FollowedChangeRead()
{
    if (UnreadChanges() == 1) RecordsRead();
}

void TcxDBDataProvider::ForgetRecord(int recordIndex)
{
    if (updatingRecordIndex_ == recordIndex) updatingRecordIndex_ = cxNullEditingRecordIndex;
    if (deletedFocusedRecordIndex_ == recordIndex) deletedFocusedRecordIndex_ = -1;
    // Indices past a deleted record move: the posted record is no longer
    // told by its own.
    postedNewRecord_ = -1;
}

// The focused record, or for the new-item row the record it was copied to.
// A record edited without a row (the filter hides it) has no focus: the
// data set's cursor stands on it, and it is the one read again. So is an
// existing record edited inside an update while the focus waits on another:
// the edit began at the cursor, and the focused record's values were never
// touched.
int TcxDBDataProvider::SmartTargetRecord() const
{
    TcxCustomDataController* controller = DataController();
    const int focused = controller->GetFocusedRecordIndex();
    if (focused < 0 && controller->IsNewItemRecordIndex(updatingRecordIndex_) && updatingNewRecordIndex_ != -1)
        return updatingNewRecordIndex_;
    if (focused < 0 && updatingRecordIndex_ >= 0) return updatingRecordIndex_;
    if (!updatingInserting_ && updatingRecordIndex_ >= 0 && updatingRecordIndex_ < controller->GetRecordCount() &&
        !controller->IsNewItemRecordIndex(updatingRecordIndex_) && controller->GetLockCount() > 0)
        return updatingRecordIndex_;
    return focused;
}

// A posted record with an autoincrement key gets the key the data set gave
// it; true when the record was read.
bool TcxDBDataProvider::ReadInsertedRecord(int recordIndex, const Variant& storedKey)
{
    TcxDBDataController* controller = DBDataController();
    std::vector<hostlib::TField*> keys = controller->GetKeyDBFields();
    if (!updatingInserting_ || !storedKey.IsNull() || keys.size() != 1 || keys.front()->DataType() != hostlib::ftAutoInc)
        return false;
    if (controller->FindRecordIndexByKey(controller->GetKeyFieldsValues()) != -1) return false;
    if (recordIndex < 0) {
        recordIndex = controller->AppendRecord();
        controller->CopyRecord(updatingRecordIndex_, recordIndex);
    }
    controller->DoUpdateRecord(recordIndex);
    return true;
}

void TcxDBDataProvider::SmartDataChanged()
{
    TcxDBDataController* controller = DBDataController();
    // The change a locate let through (the post it caused) is read here:
    // from now on a change is a move again. Filtering below refocuses, and
    // the locate that follows would otherwise be read as new data, filter
    // and refocus again, without end.
    postLocate_ = false;
    // The record, filter and summary handlers may free the controller, and
    // this with it.
    auto alive = controller->AliveToken();
    const int updating = updatingRecordIndex_;
    if (updating != cxNullEditingRecordIndex) {
        // Inside an update the focus may still name a record that went.
        int record = SmartTargetRecord();
        if (record >= controller->GetRecordCount()) record = -1;
        if (updating == record || (controller->IsNewItemRecordIndex(updating) && record == updatingNewRecordIndex_)) {
            const Variant storedKey = record >= 0 ? controller->GetRecordId(record) : Variant::Null();
            // A record read again is the cursor's: it is the provider's
            // current record before the rows are laid out again (an insert
            // left the one the cursor stood on before it there).
            // An empty data set has no record: its Null key is not the
            // Null key of a new record it dropped.
            if (record >= 0 && !DataSet()->IsEmpty() && VarEquals(storedKey, controller->GetKeyFieldsValues())) {
                controller->DoUpdateRecord(record);
                if (!*alive) return;
                SetCurrentRecordIndex(record);
            } else if (ReadInsertedRecord(record, storedKey)) {
                if (!*alive) return;
                if (record >= 0) SetCurrentRecordIndex(record);
            } else {
                const int found = controller->FindRecordIndexByKey(storedKey);
                if ((found == -1 || found == record) && record >= 0) {
                    controller->DeleteRecord(record);
                    if (!*alive) return;
                    record = -1;
                    controller->UpdateFocused();
                    if (!*alive) return;
                }
            }
        }
        if (record >= 0 && record < controller->GetRecordCount()) {
            // No row focused: the record read is the cursor's, hidden when
            // it was moved to. The focus goes to it once the filter shows
            // it, as after a reload, rather than to the first row, which
            // would take the cursor away from the record just posted. Named
            // before the change is laid out: that layout filters again, and
            // the mark an earlier post left would focus the first row.
            if (controller->GetFocusedRowIndex() == -1 && record == CurrentRecordIndex())
                controller->DataControllerInfo().FocusingInfo().RecordIndex = record;
            controller->DataChanged(dcRecord, -1, record);
        }
    } else if (!IsSyncMode()) {
        // The data set's own change, which the focus does not follow: the
        // cursor's record is read again wherever the focus is.
        const int record = controller->CursorRecordIndex();
        if (record >= 0) {
            controller->DoUpdateRecord(record);
            if (!*alive) return;
            controller->DataChanged(dcRecord, -1, record);
        }
    } else if (controller->GetFocusedRowIndex() == -1) {
        // A move with no row focused: the focus follows the cursor before
        // the filter runs again, which would focus the first row and take
        // the cursor away from the record the application moved to.
        controller->UpdateFocused();
    }
    if (!*alive) return;
    controller->FilterChanged();
    if (!*alive) return;
    controller->SummaryChanged(false);
    if (*alive) postLocate_ = false;
}

void TcxDBDataProvider::DoInitInsertingRecord(int recordIndex, const Variant& groupValues)
{
    TcxDBDataController* controller = DBDataController();
    if (inInsert_ || inCanInitEditing_ || IsOtherInsert()) {
        TcxCustomDataProvider::DoInitInsertingRecord(recordIndex, groupValues);
        if (controller->Options().Contains(dcoAssignMasterDetailKeys)) AssignMasterDetailKeys();
        controller->DoInitInsertingRecord(recordIndex);
    }
    controller->UpdateEditingRecord();
}

// A new detail record belongs to its master record.
void TcxDBDataProvider::AssignMasterDetailKeys()
{
    TcxDBDataController* controller = DBDataController();
    const Variant& keys = controller->MasterDetailKeyValues();
    if (!IsDetail() || keys.IsNull() || keys.IsEmpty()) return;
    SetDataSetValues(DataSet(), controller->GetMasterDetailKeyFields(), keys);
}

