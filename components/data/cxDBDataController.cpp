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

// ---- TcxDBDataController -------------------------------------------------------

hostlib::TClass TcxDBDataController::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataController, TcxCustomDataController>("TcxDBDataController");
}

void TcxDBDataController::Construct(hostlib::TComponent* owner)
{
    TcxCustomDataController::Construct(owner);
    modeController_.reset(hostlib::CreateObject<TcxDBDataModeController>(this));
}

void TcxDBDataController::Destroy()
{
    destroying_ = true;
    // A handler that freed the controller in the middle of a load left the
    // load's freeze held: the data set's other controls hear of changes
    // again.
    hostlib::DestroyStep(this, [this] { DBProvider().ReleaseFreeze(); });
    // Unbinding reaches the application's handlers; the rest goes anyway.
    hostlib::DestroyStep(this, [this] { DBProvider().SetDataSource(nullptr); });
    TcxCustomDataController::Destroy();
    modeController_.reset();
    keyField_ = nullptr; // freed with the field list
}

TcxDBDataProvider& TcxDBDataController::DBProvider() const
{
    return static_cast<TcxDBDataProvider&>(Provider());
}

hostlib::TDataSource* TcxDBDataController::DataSource() const
{
    return DBProvider().DataSource();
}

void TcxDBDataController::SetDataSource(hostlib::TDataSource* value)
{
    if (DataSource() == value) return;
    DBProvider().SetDataSource(value);
    DoDataSourceChanged();
}

hostlib::TDataSet* TcxDBDataController::DataSet() const
{
    return DBProvider().DataSet();
}

int TcxDBDataController::DataSetRecordCount() const
{
    hostlib::TDataSet* dataSet = DataSet();
    return dataSet && dataSet->Active() ? dataSet->RecordCount() : 0;
}

int TcxDBDataController::RecNo() const
{
    hostlib::TDataSet* dataSet = DataSet();
    return dataSet && dataSet->Active() ? dataSet->RecNo() : -1;
}

void TcxDBDataController::SetRecNo(int value)
{
    if (hostlib::TDataSet* dataSet = DataSet()) dataSet->SetRecNo(value);
}

TcxDBDataField* TcxDBDataController::DBFields(int index) const
{
    return hostlib::As<TcxDBDataField>(Fields().Items(index));
}

TcxDBDataField* TcxDBDataController::DBFieldByItem(const hostlib::TObject* item) const
{
    return hostlib::As<TcxDBDataField>(Fields().FieldByItem(item));
}

bool TcxDBDataController::IsDataField(const TcxCustomDataField* field) const
{
    auto* dbField = hostlib::As<TcxDBDataField>(const_cast<TcxCustomDataField*>(field));
    return TcxCustomDataController::IsDataField(field) || (dbField && dbField->Field());
}

void TcxDBDataController::ChangeFieldName(int itemIndex, const std::string& fieldName)
{
    TcxDBDataField* field = DBFields(itemIndex);
    if (field && field->FieldName() != fieldName) UpdateField(field, fieldName, false);
}

hostlib::TField* TcxDBDataController::GetItemField(int itemIndex) const
{
    TcxDBDataField* field = DBFields(itemIndex);
    return field ? field->Field() : nullptr;
}

std::string TcxDBDataController::GetItemFieldName(int itemIndex) const
{
    TcxDBDataField* field = DBFields(itemIndex);
    return field ? field->FieldName() : std::string();
}

hostlib::TObject* TcxDBDataController::GetItemByFieldName(const std::string& fieldName) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (IsEqualFieldNames(GetItemFieldName(i), fieldName)) return GetItem(i);
    return nullptr;
}

void TcxDBDataController::ChangeValueTypeClass(int itemIndex, TcxValueTypeClass valueTypeClass)
{
    // A bound item's type follows its data-set field.
    if (GetItemField(itemIndex)) return;
    TcxCustomDataController::ChangeValueTypeClass(itemIndex, valueTypeClass);
}

// ---- fields bound by name ------------------------------------------------------

TcxDBDataField* TcxDBDataController::AddInternalDBField()
{
    return static_cast<TcxDBDataField*>(AddInternalField());
}

TcxDBDataField* TcxDBDataController::FindFieldByName(const std::string& name, const TcxDBDataField* except) const
{
    if (name.empty()) return nullptr;
    for (int i = 0; i < Fields().Count(); ++i) {
        TcxDBDataField* field = DBFields(i);
        if (field && field != except && IsEqualFieldNames(field->FieldName(), name)) return field;
    }
    return nullptr;
}

void TcxDBDataController::UpdateField(TcxDBDataField* field, const std::string& fieldNames, bool asList)
{
    field->ClearFields();
    if (!asList && field->FieldName() != fieldNames) {
        Fields().ReassignFields(field);
        field->SetFieldName(fieldNames);
    }
    if (!asList && !IsMultipleFieldNames(fieldNames)) {
        ShareFieldByName(field);
        return;
    }
    if (!asList) field->SetReferenceField(nullptr);
    std::vector<std::string> names;
    GetFieldNames(fieldNames, names);
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    for (const std::string& name : names) {
        TcxDBDataField* sub = AddInternalDBField();
        field->AddField(sub);
        UpdateField(sub, name, false);
    }
}

// Two fields of one name share the first one's data-set field and values.
void TcxDBDataController::ShareFieldByName(TcxDBDataField* field)
{
    TcxDBDataField* other = FindFieldByName(field->FieldName(), field);
    if (other && other->ReferenceField() == field) other = nullptr;
    const TcxValueTypeClass oldType = field->ValueTypeClass();
    field->SetReferenceField(other);
    if (other && oldType != field->ValueTypeClass() && !field->IsInternal()) DoValueTypeClassChanged(field->Index());
    if (other)
        Change({dccData});
    else
        LayoutChanged({lcStructure});
}

void TcxDBDataController::UpdateInternalKeyFields(const std::string& fieldNames, TcxDBDataField*& field)
{
    if (!fieldNames.empty()) {
        if (!field) field = AddInternalDBField();
        UpdateField(field, fieldNames, false);
        return;
    }
    if (field) {
        TcxDBDataField* gone = field;
        field = nullptr;
        gone->Free();
    }
    Change({dccData});
}

void TcxDBDataController::SetKeyFieldNames(const std::string& value)
{
    if (keyFieldNames_ == value) return;
    keyFieldNames_ = value;
    UpdateInternalKeyFields(value, keyField_);
}

void TcxDBDataController::PrepareField(TcxCustomDataField* field)
{
    TcxCustomDataController::PrepareField(field);
    if (auto* dbField = hostlib::As<TcxDBDataField>(field)) RetrieveField(dbField, false);
}

void TcxDBDataController::RetrieveField(TcxDBDataField* field, bool lookupOnly)
{
    hostlib::TDataSet* dataSet = DataSet();
    if (field->ReferenceField() || !dataSet) return;
    if (lookupOnly && !(field->ParentField() && field->ParentField()->IsLookup())) return;
    if (resetDBFields_) {
        field->SetField(nullptr);
        return;
    }
    // FindField finds aggregate fields too.
    hostlib::TField* dataSetField = field->FieldName().empty() ? nullptr : dataSet->FindField(field->FieldName());
    const bool same = dataSetField && dataSetField == field->Field();
    field->SetField(dataSetField);
    if (!dataSetField || (same && IsOtherDetailCreating())) return;
    field->SetPropertiesByField(dataSetField);
    if (dataSetField->Lookup() && field->FieldCount() == 0) UpdateField(field, dataSetField->KeyFields(), true);
}

void TcxDBDataController::ForEachDBField(const std::function<void(TcxDBDataField*)>& proc)
{
    // A field may free sub-fields: only fields still listed are visited.
    std::vector<TcxDBDataField*> fields;
    for (int i = 0; i < Fields().Count(); ++i)
        if (TcxDBDataField* field = DBFields(i)) fields.push_back(field);
    for (TcxDBDataField* field : fields)
        if (Fields().IndexOf(field) >= 0) proc(field);
}

void TcxDBDataController::UpdateFields()
{
    TcxCustomDataController::UpdateFields();
    ForEachDBField([this](TcxDBDataField* field) { RetrieveField(field, true); });
}

void TcxDBDataController::ResetDBFields()
{
    resetDBFields_ = true;
    quelvo::sys::ScopeGuard reset([this] { resetDBFields_ = false; });
    UpdateFields();
}

void TcxDBDataController::UnbindDBFields()
{
    ForEachDBField([](TcxDBDataField* field) { field->SetField(nullptr); });
}

// ---- keys ----------------------------------------------------------------------

bool TcxDBDataController::IsKeyNavigation() const
{
    return keyField_ != nullptr && !IsGridMode();
}

bool TcxDBDataController::IsSmartRefresh() const
{
    return IsKeyNavigation() && DataModeController().SmartRefresh();
}

void TcxDBDataController::GetKeyFields(std::vector<TcxCustomDataField*>& list) const
{
    if (keyField_) keyField_->GetLeafFields(list);
}

std::vector<hostlib::TField*> TcxDBDataController::GetKeyDBFields() const
{
    std::vector<TcxCustomDataField*> keyFields;
    GetKeyFields(keyFields);
    std::vector<hostlib::TField*> result;
    for (TcxCustomDataField* field : keyFields) {
        hostlib::TField* dataSetField = static_cast<TcxDBDataField*>(field)->Field();
        if (!dataSetField) InvalidOperation(cxSDBKeyFieldNotFound);
        result.push_back(dataSetField);
    }
    return result;
}

Variant TcxDBDataController::GetKeyFieldsValues() const
{
    return GetDataSetValues(DataSet(), GetKeyDBFields());
}

Variant TcxDBDataController::GetRecordId(int recordIndex) const
{
    std::vector<TcxCustomDataField*> keyFields;
    GetKeyFields(keyFields);
    return GetInternalRecordId(recordIndex, keyFields);
}

int TcxDBDataController::FindRecordIndexByKey(const Variant& keyValue) const
{
    std::vector<TcxCustomDataField*> keyFields;
    GetKeyFields(keyFields);
    if (keyFields.empty() || (keyFields.size() > 1 && !keyValue.IsArray())) return -1;
    for (int record = 0; record < GetRecordCount(); ++record)
        if (VarEquals(GetInternalRecordId(record, keyFields), keyValue)) return record;
    return -1;
}

bool TcxDBDataController::LocateByKey(const Variant& keyValue)
{
    int record = FindRecordIndexByKey(keyValue);
    hostlib::TDataSet* dataSet = DataSet();
    // The move's handlers (the data set's, the focus notices) may free the
    // controller.
    auto alive = AliveToken();
    if (record == -1 && IsGridMode() && dataSet) {
        BeginLocate();
        quelvo::sys::ScopeGuard end([this, alive] {
            if (*alive) EndLocate();
        });
        if (dataSet->Locate(keyFieldNames_, keyValue) && *alive) {
            record = DBProvider().CurrentRecordIndex();
            SyncSelectionFocusedRecord();
        }
        if (!*alive) return false;
    }
    ChangeFocusedRecordIndex(record);
    return *alive && record != -1 && GetFocusedRowIndex() != -1;
}

int TcxDBDataController::LocateRecordIndex(const TcxDBDataLocateFillProc& fill)
{
    hostlib::ObjectPtr<TcxDataControllerKeyLocateObject> locate(hostlib::CreateObject<TcxDataControllerKeyLocateObject>());
    locate->Construct(this);
    fill(*locate);
    hostlib::ObjectPtr<TcxValueDefDBReader> reader(hostlib::CreateObject<TcxValueDefDBReader>());
    locate->ReadData(*reader);
    return locate->FindRecordIndex();
}

void TcxDBDataController::BeginLocate()
{
    DBProvider().BeginLocate();
}

void TcxDBDataController::EndLocate()
{
    DBProvider().EndLocate();
}

// ---- focus and the cursor ------------------------------------------------------

bool TcxDBDataController::CanFocusRecord(int recordIndex)
{
    TcxDBDataProvider& provider = DBProvider();
    if (provider.IsInserting() && recordIndex == provider.EditingRecordIndex()) return true;
    // No record focused is the new-item row: the cursor stays.
    if (recordIndex < 0 && UseNewItemRowForEditing()) return true;
    // The post's and the locate's handlers may free the controller: a
    // freed one focuses nothing.
    auto alive = AliveToken();
    if (!provider.IsInserting() && recordIndex < -1) Post();
    if (!*alive) return false;
    // Undoing a new record focuses another, but moving the data set there
    // would post what is being cancelled: the data set's own cancel, which
    // follows, takes its cursor back.
    if (provider.IsCancelling()) return TcxCustomDataController::CanFocusRecord(recordIndex);
    bool result = true;
    {
        provider.BeginLocate();
        quelvo::sys::ScopeGuard end([&provider, alive] {
            if (*alive) provider.EndLocate();
        });
        result = LocateFocusedRecord(recordIndex);
    }
    if (!*alive) return false;
    SyncMasterPos();
    return result;
}

bool TcxDBDataController::LocateFocusedRecord(int recordIndex)
{
    TcxDBDataProvider& provider = DBProvider();
    if (provider.IsDetailInSyncMode()) {
        // Losing the data set to another detail moves nothing.
        if (inResetDataSetCurrent_) return TcxCustomDataController::CanFocusRecord(recordIndex);
        const auto alive = AliveToken();
        CheckCurrentQuery();
        if (!*alive) return false;
    }
    return provider.IsSyncMode() ? TryFocusRecord(recordIndex) : TcxCustomDataController::CanFocusRecord(recordIndex);
}

void TcxDBDataController::SetFocus()
{
    if (DBProvider().IsDetailInSyncMode()) CheckCurrentQuery();
}

// In SQL mode the shared query may hold another detail's rows: it is
// reopened for this one's keys.
void TcxDBDataController::CheckCurrentQuery()
{
    if (!DataModeController().DetailInSQLMode() || !DataSet()) return;
    if (DataModeController().DetailIsCurrentQuery(GetMasterDetailKeyFieldNames(), masterDetailKeyValues_)) {
        DBProvider().SetIsDataSetCurrent(true);
        return;
    }
    TcxDBDataProvider& provider = DBProvider();
    // The scroll handlers of the hold (which drops a record being inserted)
    // and of the moves below may free this controller.
    const auto alive = AliveToken();
    provider.Freeze();
    if (!*alive) return;
    inCheckCurrentQuery_ = true;
    quelvo::sys::ScopeGuard unfreeze([this, &provider, alive] {
        if (!*alive) return;
        inCheckCurrentQuery_ = false;
        provider.Unfreeze();
    });
    provider.First();
    if (!*alive) return;
    // The query opened for this detail has fields made anew (its old ones
    // went when another detail reopened it): the key is read through them
    // as the focus lands, so they are bound first, as a load binds them.
    UpdateFields();
    provider.SavePos();
    provider.RestorePos();
    if (*alive) provider.SetCurrentRecordIndex(0);
}

void TcxDBDataController::ResetDataSetCurrent(TcxDBDataController* controller)
{
    controller->inResetDataSetCurrent_ = true;
    quelvo::sys::ScopeGuard reset([controller] { controller->inResetDataSetCurrent_ = false; });
    controller->DBProvider().ClearDataSetCurrent();
    controller->ChangeFocusedRecordIndex(-1);
}

bool TcxDBDataController::IsOtherDetailCreating() const
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet) return false;
    for (TcxDBDataProvider* provider : TcxDBDataProvider::ProvidersOf(dataSet)) {
        TcxDBDataController* controller = provider->DBDataController();
        TcxCustomDataController* master = controller ? controller->GetMasterDataController() : nullptr;
        if (controller && (controller->inCheckCurrentQuery_ || (master && master->IsCreatingLinkObject()))) return true;
    }
    return false;
}

bool TcxDBDataController::TryFocusRecord(int recordIndex)
{
    // Inside an update the rows may still name records read before it
    // changed them: one that is gone is not focused.
    if (recordIndex < 0 || recordIndex >= GetRecordCount()) return false;
    TcxDBDataProvider& provider = DBProvider();
    if (!IsKeyNavigation()) {
        // A pending change settles before the data set moves, and a new
        // record dropped then shifts the window under a relative move: the
        // picked record is gone to by its bookmark.
        hostlib::TDataSet* dataSet = DataSet();
        // Another row of the record the cursor stands on (its group row):
        // moving the data set, even by nought, would post its edit.
        if (!IsGridMode() && dataSet->State() != hostlib::dsInsert && recordIndex == provider.CurrentRecordIndex())
            return true;
        const hostlib::TBookmark picked = IsGridMode() && dataSet->State() == hostlib::dsInsert
                                              ? DBSelection().GetRecordBookmark(recordIndex)
                                              : hostlib::TBookmark();
        // The move's scroll handlers, and the focus notice, may free the
        // controller: a freed one focuses nothing.
        const auto alive = AliveToken();
        TcxCustomDataControllerInfo& info = DataControllerInfo();
        const bool picking = info.PickedRecord() >= 0;
        // A new record's post reads every record again, and the relative
        // move, counted from the new record's old place, would miss: the
        // post comes first, and the move is counted from where it put it.
        if (!IsGridMode() && picking && dataSet->State() == hostlib::dsInsert) {
            recordIndex = PostBeforeMove(recordIndex);
            if (!*alive) return false;
            if (recordIndex < 0) return false;
        }
        if (!picked.empty())
            dataSet->GotoBookmark(picked);
        else if (!MoveToRecordsValues(recordIndex))
            return false;
        if (!*alive) return false;
        // The window's records are read again as it moves: the focus goes
        // to the record the cursor stands on.
        if (IsGridMode() && info.PickedRecord() >= 0) info.SetPickedRecord(provider.DataLink().ActiveRecord());
        // A post the move made read every record again, and with no key the
        // picked one was not found among them: the cursor, moved on to it
        // after the reading, stands on it.
        if (!IsGridMode() && picking && info.PickedRecord() == -1 && provider.IsSyncMode())
            info.SetPickedRecord(provider.CurrentRecordIndex());
        return true;
    }
    const Variant key = GetRecordId(recordIndex);
    if (recordIndex == provider.CurrentRecordIndex() && VarEquals(key, GetKeyFieldsValues())) return true;
    return DataSet()->Locate(keyFieldNames_, key);
}

// Without keys a record is known by its place: the picked record's place
// after the new record's post is its old one with the new record moved from
// its old place to the cursor's, checked against the values it had. -1 when
// the post changed more than that (the record is not known then).
int TcxDBDataController::PostBeforeMove(int recordIndex)
{
    const int posted = GetEditingRecordIndex();
    const int count = GetRecordCount();
    std::vector<Variant> values;
    for (int item = 0; item < GetItemCount(); ++item) values.push_back(GetValue(recordIndex, item));
    const auto alive = AliveToken();
    DataSet()->CheckBrowseMode();
    if (!*alive) return -1;
    TcxCustomDataControllerInfo& info = DataControllerInfo();
    if (info.PickedRecord() >= 0) return info.PickedRecord();
    if (posted < 0 || posted >= count || GetRecordCount() != count || DataSet()->State() != hostlib::dsBrowse)
        return -1;
    const int place = CursorPlace();
    if (place < 0) return -1;
    int moved = recordIndex;
    if (moved == posted) {
        moved = place;
    } else {
        if (moved > posted) --moved;
        if (moved >= place) ++moved;
    }
    for (int item = 0; item < GetItemCount(); ++item)
        if (!VarEquals(GetValue(moved, item), values[static_cast<std::size_t>(item)])) return -1;
    info.SetPickedRecord(moved);
    return moved;
}

namespace {

// The place among count nearest to centre (the lower first) that holds;
// -1 when none does.
template <typename Holds>
int NearestTo(int centre, int count, Holds holds)
{
    for (int step = 0; step < count; ++step)
        for (const int place : {centre - step, centre + step})
            if (place >= 0 && place < count && holds(place)) return place;
    return -1;
}

}  // namespace

// Without keys a record is gone to by its distance from the provider's
// record. Inside the update that record follows neither the application's
// moves of the cursor nor the changes of the data set the controller has not
// read (its own post, the application's additions and deletions): the
// distance would end on another record, whose values the focused row would
// show and an edit would take. There the distance is counted from the
// cursor's place while the data set holds the records as read, and the
// cursor goes to the record holding the values read into this one, nearest
// to where the distance ends. False when none holds them (the record changed
// or went): the focus stays.
bool TcxDBDataController::MoveToRecordsValues(int recordIndex)
{
    hostlib::TDataSet* dataSet = DataSet();
    TcxDBDataProvider& provider = DBProvider();
    const int distance = recordIndex - provider.CurrentRecordIndex();
    const hostlib::TDataSetState state = dataSet->State();
    if (GetLockCount() == 0 || (state != hostlib::dsBrowse && state != hostlib::dsEdit)) {
        dataSet->MoveBy(distance);
        return true;
    }
    // The record edited is the one the cursor stands on.
    if (state == hostlib::dsEdit && recordIndex == provider.EditingRecordIndex()) {
        provider.SetCurrentRecordIndex(recordIndex);
        return true;
    }
    const int cursor = dataSet->RecNo() - 1;
    const int count = dataSet->CursorCount();
    const bool asRead = provider.UnreadChanges() == 0 && CursorPlace() >= 0;
    const int aimed = std::clamp(asRead ? recordIndex : cursor + distance, 0, std::max(count - 1, 0));
    int found = -1;
    {
        quelvo::sys::ScopeGuard back([dataSet] { dataSet->SetReadIndex(-1); });
        found = NearestTo(aimed, count, [&](int place) {
            dataSet->SetReadIndex(place);
            return HoldsValuesRead(recordIndex);
        });
    }
    if (found < 0) return false;
    // The provider counts the scroll from its record: counted from the one
    // the cursor stands on, it ends on this record.
    provider.SetCurrentRecordIndex(recordIndex - (found - cursor));
    if (found != cursor) dataSet->MoveBy(found - cursor);
    return true;
}

// Whether the data set's record the field reads see holds the values read
// into the record (true when no field of the data set is shown to compare).
// A new record posted inside the update has no automatic number read yet.
bool TcxDBDataController::HoldsValuesRead(int recordIndex) const
{
    for (int item = 0; item < GetItemCount(); ++item) {
        auto* field = hostlib::As<TcxDBDataField>(GetField(item));
        hostlib::TField* source = field && !field->IsLookup() ? field->Field() : nullptr;
        if (!source || source->FieldKind() != hostlib::fkData) continue;
        const Variant shown = source->Value();
        const Variant held = GetStoredValue(recordIndex, field);
        if (held.IsNull() && source->DataType() == hostlib::ftAutoInc) continue;
        if (shown.IsNull() != held.IsNull() || (!shown.IsNull() && !hostlib::VarSameValue(shown, held))) return false;
    }
    return true;
}

// Without keys the record the cursor stands on by its place in the records
// as read; -1 off them.
int TcxDBDataController::CursorPlace()
{
    const int place = DataSet()->RecNo() - 1;
    return place >= 0 && place < GetRecordCount() ? place : -1;
}

void TcxDBDataController::UpdateFocused()
{
    // The provider's record is the cursor's before the focus is looked up
    // again: a reload of the focused record then keeps the row it had.
    if (DBProvider().IsSyncMode() && IsKeyNavigation() && !IsPattern() && !destroying_ && !IsDestroying() &&
        !DBProvider().TcxCustomDataProvider::IsInserting()) {
        const int cursor = PostedOrCursorRecordIndex();
        if (followPosted_) FollowPosted(cursor);
        DBProvider().SetCurrentRecordIndex(cursor);
    }
    // The focus and update handlers may free the controller.
    auto alive = AliveToken();
    {
        BeginUpdate();
        quelvo::sys::ScopeGuard end([this, alive] {
            if (*alive) EndUpdate();
        });
        TcxCustomDataController::UpdateFocused();
    }
    if (*alive && DBProvider().IsSyncMode()) SyncDataSetPos();
}

// The cursor's record; inside an update, the controller's new record just
// posted where the cursor stands on it: its key is read only when the
// update ends, and the focus keeps its row until then.
int TcxDBDataController::PostedOrCursorRecordIndex()
{
    const int cursor = CursorRecordIndex();
    if (cursor >= 0 || GetLockCount() == 0) return cursor;
    const int posted = DBProvider().PostedNewRecordAtCursor();
    return posted >= 0 ? posted : cursor;
}

void TcxDBDataController::FollowPosted(int record)
{
    followPosted_ = false;
    if (record < 0) return;
    DBProvider().SetCurrentRecordIndex(record);
    DataControllerInfo().FocusingInfo().RecordIndex = record;
}

// A focused record the reload dropped leaves the focus on its index.
void TcxDBDataController::KeepFocusedRecord(const Variant& key)
{
    const int record = FindRecordIndexByKey(key);
    if (record >= 0) DataControllerInfo().FocusingInfo().RecordIndex = record;
}

bool TcxDBDataController::CursorOnRecord(int recordIndex)
{
    if (GetRecordId(recordIndex).IsNull()) return FindRecordIndexByKey(GetKeyFieldsValues()) == -1;
    return CursorRecordIndex() == recordIndex;
}

int TcxDBDataController::CursorRecordIndex()
{
    std::vector<TcxCustomDataField*> keyFields;
    GetKeyFields(keyFields);
    return LocateRecordIndex([&keyFields](TcxDataControllerKeyLocateObject& locate) {
        for (TcxCustomDataField* field : keyFields) locate.AddField(field);
    });
}

// The data set edits its current record. Inside an update the focus has not
// followed the cursor yet: the record edited is the cursor's, not the
// focused one (which would take the other record's values), and none while
// the cursor's record is not loaded yet (it is read when the update ends).
// Without keys the cursor's record is the one at its place while the data
// set is as read, else the one the provider followed it to.
int TcxDBDataController::CalcEditingRecordIndex()
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet || dataSet->State() != hostlib::dsEdit || !DBProvider().IsSyncMode())
        return TcxCustomDataController::CalcEditingRecordIndex();
    if (!IsKeyNavigation()) {
        if (GetLockCount() == 0 || IsGridMode() || GetNewItemRowFocused())
            return TcxCustomDataController::CalcEditingRecordIndex();
        // Inside the update the provider's record follows neither the
        // application's moves of the cursor nor a cancelled insertion; while
        // the data set holds the records as read, the cursor's place names
        // its record.
        if (DBProvider().UnreadChanges() == 0 && CursorPlace() >= 0) return CursorPlace();
        return RecordHoldingCursorsValues(DBProvider().CurrentRecordIndex());
    }
    const int cursor = CursorRecordIndex();
    return cursor >= 0 ? cursor : cxNullEditingRecordIndex;
}

// Without keys, after changes not read yet, the provider's record is the
// cursor's only while it holds the values the cursor's record has stored;
// else the record that holds them nearest to it, and none when none does
// (the cursor's record is read when the update ends).
int TcxDBDataController::RecordHoldingCursorsValues(int current)
{
    hostlib::TDataSet* dataSet = DataSet();
    const bool stored = dataSet->ReadStored();
    dataSet->SetReadStored(true);
    quelvo::sys::ScopeGuard back([dataSet, stored] { dataSet->SetReadStored(stored); });
    const int count = GetRecordCount();
    if (current < 0 || current >= count) current = 0;
    const int found = NearestTo(current, count,
                                [&](int record) { return !IsNewItemRecordIndex(record) && HoldsValuesRead(record); });
    return found >= 0 ? found : cxNullEditingRecordIndex;
}

void TcxDBDataController::EndingUpdate()
{
    if (!destroying_ && !IsDestroying()) DBProvider().ApplyHeldChange();
}

void TcxDBDataController::SyncDataSetPos()
{
    TcxDBDataProvider& dbProvider = DBProvider();
    // A controller going away moves nothing.
    if (destroying_ || IsDestroying()) return;
    if (IsPattern()) {
        if (!dbProvider.ActiveChanging() && !dbProvider.IsDataSetBusy()) SyncMasterDetailDataSetPos();
        return;
    }
    if (!IsKeyNavigation()) return;
    const int record = PostedOrCursorRecordIndex();
    TcxDBDataProvider& provider = DBProvider();
    if (record == provider.CurrentRecordIndex()) return;
    provider.SetCurrentRecordIndex(record);
    TcxCustomDataController::UpdateFocused();
}

void TcxDBDataController::SyncMasterDetailDataSetPos()
{
    if (updateDataSetPos_ || inCheckBrowseMode_) return;
    SyncMasterDetail();
}

bool TcxDBDataController::IsMasterChainReady() const
{
    for (const TcxDBDataController* c = this; c;) {
        hostlib::TDataSet* dataSet = c->DataSet();
        const bool editing = c->DBProvider().IsEditing() || c->inCheckBrowseMode_ ||
                             (dataSet && (dataSet->State() == hostlib::dsEdit || dataSet->State() == hostlib::dsInsert));
        // One that is destroyed or reloading would lose the detail it expands.
        if (c->destroying_ || c->IsDestroying() || c->GetLockCount() > 0) return false;
        if (!c->DBProvider().IsSyncMode() || !c->IsKeyNavigation() || editing) return false;
        TcxDBDataRelation* relation = c->DBMasterRelation();
        c = relation ? hostlib::As<TcxDBDataController>(relation->GetDataController()) : nullptr;
    }
    return true;
}

// True when the master's data set stands on the record whose key the
// detail data set's cursor holds.
bool TcxDBDataController::LocateMasterRecord(TcxDBDataController& master, const TcxDBDataRelation& relation)
{
    hostlib::TDataSet* masterSet = master.DataSet();
    const std::string masterNames = relation.GetMasterKeyFieldNames();
    const Variant detailValues = GetDataSetValues(DataSet(), DataSet()->GetFieldList(relation.GetDetailKeyFieldNames()));
    const Variant masterValues = GetDataSetValues(masterSet, masterSet->GetFieldList(masterNames));
    if (VarEquals(detailValues, masterValues)) return !master.InFocusDetails();
    TcxDBDataProvider& provider = master.DBProvider();
    // The locate's scroll handlers, and the master's focus notice, may free
    // the master.
    const auto alive = master.AliveToken();
    provider.BeginLocate();
    quelvo::sys::ScopeGuard end([&provider, alive] {
        if (*alive) provider.EndLocate();
    });
    return masterSet->Locate(masterNames, detailValues) && *alive;
}

TcxCustomDataController* TcxDBDataController::SyncMasterDetail()
{
    TcxCustomDataRelation* relation = GetMasterRelation();
    if (!relation || GetMasterDetailKeyFieldNames().empty()) return this;
    auto* dbRelation = hostlib::As<TcxDBDataRelation>(relation);
    if (!dbRelation) return nullptr;
    auto* master = hostlib::As<TcxDBDataController>(relation->GetDataController());
    if (!master || !DBProvider().IsSyncMode() || !master->IsMasterChainReady() || master->IsCreatingLinkObject())
        return nullptr;
    {
        master->updateDataSetPos_ = true;
        quelvo::sys::ScopeGuard reset([master, alive = master->AliveToken()] {
            if (*alive) master->updateDataSetPos_ = false;
        });
        // False too where the locate freed the master.
        if (!LocateMasterRecord(*master, *dbRelation)) return nullptr;
    }
    TcxCustomDataController* synced = master->SyncMasterDetail();
    if (!synced) return nullptr;
    const int record = synced->GetFocusedRecordIndex();
    if (synced->GetFocusedRowIndex() == -1 || record < 0) return nullptr;
    const int relationIndex = relation->GetIndex();
    // The expansion's handlers may free the master.
    const auto alive = synced->AliveToken();
    synced->ChangeDetailExpanding(record, true);
    if (!*alive || !synced->GetDetailExpanding(record)) return nullptr;
    synced->ChangeDetailActiveRelationIndex(record, relationIndex);
    return *alive ? synced->GetDetailDataController(record, relationIndex) : nullptr;
}

// ---- records read again ---------------------------------------------------------

void TcxDBDataController::DoUpdateRecord(int recordIndex)
{
    if (recordIndex < 0 || recordIndex >= GetRecordCount()) return;
    hostlib::ObjectPtr<TcxValueDefDBReader> reader(hostlib::CreateObject<TcxValueDefDBReader>());
    DataStorage().ReadRecord(recordIndex, *reader, true);
    DoReadRecord(recordIndex);
    if (!DBProvider().InCanInitEditing()) Change({dccUpdateRecord});
}

void TcxDBDataController::UpdateEditingRecord()
{
    TcxDBDataProvider& provider = DBProvider();
    const int editing = provider.EditingRecordIndex();
    if (editing == cxNullEditingRecordIndex) return;
    provider.SetUpdatingRecord(editing, provider.TcxCustomDataProvider::IsInserting());
    DoUpdateRecord(editing);
}

void TcxDBDataController::CorrectAfterDelete(int recordIndex)
{
    TcxCustomDataController::CorrectAfterDelete(recordIndex);
    DBProvider().ForgetRecord(recordIndex);
}

// ---- lookup fields as group and filter values ----------------------------------

Variant TcxDBDataController::LookupKeyValue(int recordIndex, TcxDBDataField* field) const
{
    if (field->FieldCount() == 0) return Variant::Null();
    if (field->FieldCount() == 1) return GetInternalValue(recordIndex, field->Fields(0));
    std::vector<Variant> values;
    for (int i = 0; i < field->FieldCount(); ++i) values.push_back(GetInternalValue(recordIndex, field->Fields(i)));
    return Variant::ArrayOf(values);
}

Variant TcxDBDataController::GetGroupValue(int recordIndex, TcxCustomDataField* field) const
{
    auto* dbField = hostlib::As<TcxDBDataField>(field);
    if (dbField && dbField->IsLookup() && dbField->FieldCount() > 0) return LookupKeyValue(recordIndex, dbField);
    return TcxCustomDataController::GetGroupValue(recordIndex, field);
}

// Inside the update the rows may still name a record the data set has
// deleted since: a new record takes no values of it. A record read without
// its key yet may have been posted since; it is gone once none is left.
void TcxDBDataController::GetGroupValues(int recordIndex, Variant& values) const
{
    hostlib::TDataSet* dataSet = DataSet();
    if (recordIndex >= 0 && recordIndex < GetRecordCount() && DBProvider().HoldsChange() && IsKeyNavigation() && dataSet) {
        const Variant key = GetRecordId(recordIndex);
        const bool gone = key.IsNull() ? dataSet->RecordCount() == 0
                                       : dataSet->Lookup(keyFieldNames_, key, keyFieldNames_).IsNull();
        if (gone) recordIndex = -1;
    }
    TcxCustomDataController::GetGroupValues(recordIndex, values);
}

Variant TcxDBDataController::GetFilterDataValue(int recordIndex, TcxCustomDataField* field) const
{
    auto* dbField = hostlib::As<TcxDBDataField>(field);
    if (dbField && dbField->IsLookup()) return LookupKeyValue(recordIndex, dbField);
    return TcxCustomDataController::GetFilterDataValue(recordIndex, field);
}

std::string TcxDBDataController::GetFilterItemFieldName(hostlib::TObject* item) const
{
    TcxDBDataField* field = DBFieldByItem(item);
    if (!field || !field->Field()) return std::string();
    const bool ignoreOrigin = FilterIgnoresOrigin();
    if (!field->IsLookup()) return GetFilterFieldName(field->Field(), ignoreOrigin);
    std::string names;
    for (int i = 0; i < field->FieldCount(); ++i) {
        if (i > 0) names += ';';
        names += GetFilterFieldName(field->Fields(i)->Field(), ignoreOrigin);
    }
    return names;
}

bool TcxDBDataController::FilterIgnoresOrigin() const
{
    auto* filter = hostlib::As<TcxDBDataFilterCriteria>(&Filter());
    return !filter || filter->IgnoreOrigin();
}

// ---- data set ------------------------------------------------------------------

void TcxDBDataController::RestructData()
{
    if (!IsGridMode()) DBProvider().DataLink().SetBufferCount(1);
    // Smart refresh names the record it tracks by its place among the
    // records read: read again (a grid window for all of them or back), that
    // place may hold another record, which a later change would read alone
    // (or drop). Every record read, a change pending is read with them.
    DBProvider().ResetSmartRefresh();
    TcxCustomDataController::RestructData();
}

void TcxDBDataController::LoadStorage()
{
    // A closed data set shows no rows, whatever was copied from it; the rows
    // built over those records go with them before anyone is told.
    const bool closed = !DBProvider().IsActive() && !DBProvider().IsDataSource();
    if (closed) DataStorage().Clear(false);
    // A focus move whose check posted (the data set reloads as it moves to
    // the picked row's record) lands on that record by its key, not on
    // whatever record the old index names now.
    TcxCustomDataControllerInfo& info = DataControllerInfo();
    const int picked = info.PickedRecord();
    const Variant pickedKey =
        picked >= 0 && picked < GetRecordCount() && IsKeyNavigation() ? GetRecordId(picked) : Variant::Null();
    // The record the focus is on, where the cursor stands (a new record
    // posted now: on a key no record had): the focus stays on it under the
    // index it is read at, which the data set's order may change, so a
    // focus on its own row stays there.
    const int focused = info.FocusingInfo().RecordIndex;
    followPosted_ = IsKeyNavigation() && !closed && focused >= 0 && focused < GetRecordCount() && DataSet() &&
                    DataSet()->State() == hostlib::dsBrowse && !DataSet()->IsEmpty() && CursorOnRecord(focused);
    // In sync the focus then goes to the cursor's record. Where that is
    // another record, the index the reload gives it may be the one the
    // focus had: the focused row's level is the other record's, and is
    // dropped so the row is chosen as for any move of the cursor.
    if (!closed && !followPosted_ && DBProvider().IsSyncMode() && IsKeyNavigation() && focused >= 0 &&
        focused < GetRecordCount() && DataSet() && DataSet()->State() == hostlib::dsBrowse && !DataSet()->IsEmpty())
        info.FocusingInfo().Level = -1;
    // Out of sync the focus does not follow the cursor: it stays with its
    // record, found by its key under the index it is read at.
    const Variant focusedKey = !closed && !DBProvider().IsSyncMode() && IsKeyNavigation() && focused >= 0 &&
                                       focused < GetRecordCount()
                                   ? GetRecordId(focused)
                                   : Variant::Null();
    SaveKeys();
    // The reading's and the focus move's handlers may free the controller.
    auto alive = AliveToken();
    {
        quelvo::sys::ScopeGuard restore([this, alive] {
            if (!*alive) return;
            followPosted_ = false;
            RestoreKeys();
        });
        if (closed && !destroying_ && !IsDestroying()) Refresh();
        if (!*alive) return;
        if (DBProvider().IsActive()) DBProvider().RecordsRead();
        TcxCustomDataController::LoadStorage();
        if (!*alive) return;
        if (followPosted_) FollowPosted(CursorRecordIndex());
        if (!focusedKey.IsNull()) KeepFocusedRecord(focusedKey);
    }
    if (!*alive) return;
    // In grid mode the records are the window's, which the move itself
    // settles (TryFocusRecord).
    if (picked >= 0 && !IsGridMode()) info.SetPickedRecord(pickedKey.IsNull() ? -1 : FindRecordIndexByKey(pickedKey));
    DBProvider().ResetPostLocate();
    // Every record was read: nothing held back is left to show, and no
    // index read before names the same record now.
    DBProvider().DropHeldChange();
    DBProvider().ForgetDeletedRecord();
    DBProvider().ForgetPostedNewRecord();
}

void TcxDBDataController::ActiveChanged(bool active)
{
    const auto alive = AliveToken();
    TcxCustomDataController::ActiveChanged(active);
    if (*alive && !active) LoadStorage();
}

void TcxDBDataController::CheckBrowseMode()
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet || inCheckBrowseMode_) return;
    inCheckBrowseMode_ = true;
    // The post's handlers may free the controller.
    quelvo::sys::ScopeGuard reset([this, alive = AliveToken()] {
        if (*alive) inCheckBrowseMode_ = false;
    });
    dataSet->CheckBrowseMode();
}

void TcxDBDataController::RefreshExternalData()
{
    if (hostlib::TDataSet* dataSet = DataSet()) dataSet->Refresh();
}

bool TcxDBDataController::ExecuteAction(hostlib::TComponent* action)
{
    return TcxCustomDataController::ExecuteAction(action) || DBProvider().DataLink().ExecuteAction(action);
}

bool TcxDBDataController::UpdateAction(hostlib::TComponent* action)
{
    return TcxCustomDataController::UpdateAction(action) || DBProvider().DataLink().UpdateAction(action);
}

void TcxDBDataController::UpdateGridModeBufferCount()
{
    if (!IsGridMode()) return;
    lockOnAfterSummary_ = true;
    quelvo::sys::ScopeGuard reset([this, alive = AliveToken()] {
        if (*alive) lockOnAfterSummary_ = false;
    });
    DBProvider().UpdateGridMode();
}

// A grid-mode detail whose shared data set stands on another master's rows
// has nothing to report.
bool TcxDBDataController::LockOnAfterSummary() const
{
    if (TcxCustomDataController::LockOnAfterSummary() || lockOnAfterSummary_) return true;
    TcxDBDataProvider& provider = DBProvider();
    hostlib::TDataSet* dataSet = DataSet();
    if (!IsGridMode() || IsPattern() || !provider.IsDetail() || !dataSet || !dataSet->Active()) return false;
    return !VarEquals(GetDataSetValues(dataSet, GetMasterDetailKeyFields()), masterDetailKeyValues_);
}

int TcxDBDataController::GetActiveRecordIndex() const
{
    if (!IsGridMode()) return TcxCustomDataController::GetActiveRecordIndex();
    return DBProvider().DataLink().ActiveRecord();
}

bool TcxDBDataController::IsSequenced() const
{
    hostlib::TDataSet* dataSet = DataSet();
    return dataSet && dataSet->IsSequenced();
}

void TcxDBDataController::Loaded()
{
    // A data set active before loading sent no activation: the fields are
    // bound here.
    if (!activatedWhileLoading_ && DBProvider().IsActiveDataSet()) LayoutChanged({lcStructure});
    TcxCustomDataController::Loaded();
    loaded_ = true;
}

void TcxDBDataController::NotifyDataControllers()
{
    DBProvider().NotifyListeners();
}

bool TcxDBDataController::CheckMasterBrowseMode()
{
    TcxDBDataRelation* relation = DBMasterRelation();
    auto* master = relation ? hostlib::As<TcxDBDataController>(relation->GetDataController()) : nullptr;
    if (inResetDataSetCurrent_ || !master) return true;
    if (!master->CheckMasterBrowseMode()) return false;
    // Posting may reload the master and free its details, this one among
    // them.
    TcxDataListenerLink* masterLink = master->AddListenerLink();
    TcxDataListenerLink* ownLink = AddListenerLink();
    quelvo::sys::ScopeGuard release([masterLink, ownLink] {
        RemoveListenerLink(ownLink);
        RemoveListenerLink(masterLink);
    });
    master->CheckBrowseMode();
    if (ownLink->DataController) CheckBrowseMode();
    return masterLink->DataController && ownLink->DataController;
}

bool TcxDBDataController::CanChangeDetailExpanding(int recordIndex, bool expanded)
{
    if (IsGridMode() && expanded) {
        // Focusing scrolls the buffer window: the record may have moved.
        // The scroll's handlers may free the controller; nothing is asked
        // of a freed one.
        const auto alive = AliveToken();
        const bool focused = ChangeFocusedRecordIndex(recordIndex);
        if (!*alive) return false;
        if (!focused || GetFocusedRecordIndex() != recordIndex) ChangeFocusedRecordIndex(recordIndex);
        if (!*alive || GetFocusedRecordIndex() != recordIndex) return false;
    }
    return TcxCustomDataController::CanChangeDetailExpanding(recordIndex, expanded);
}

// ---- grid mode: bookmarks and selection ----------------------------------------

TcxDBDataSelection& TcxDBDataController::DBSelection() const
{
    return static_cast<TcxDBDataSelection&>(DataControllerInfo().Selection());
}

bool TcxDBDataController::IsBookmarkAvailable() const
{
    return IsGridMode() ? !bookmark_.empty() : TcxCustomDataController::IsBookmarkAvailable();
}

bool TcxDBDataController::IsBookmarkRow(int rowIndex) const
{
    if (!IsGridMode()) return TcxCustomDataController::IsBookmarkRow(rowIndex);
    return !bookmark_.empty() && DBSelection().GetRowBookmark(rowIndex) == bookmark_;
}

bool TcxDBDataController::InternalSaveBookmark()
{
    if (!IsGridMode()) return TcxCustomDataController::InternalSaveBookmark();
    // Grid mode keeps the data set's bookmark and announces nothing.
    if (DataSet()) bookmark_ = DataSet()->GetBookmark();
    return false;
}

void TcxDBDataController::InternalGotoBookmark()
{
    if (!IsGridMode()) return TcxCustomDataController::InternalGotoBookmark();
    if (DataSet()) DataSet()->GotoBookmark(bookmark_);
    CorrectPrevSelectionChangedInfo();
}

bool TcxDBDataController::InternalCheckBookmark(int deletedRecordIndex)
{
    if (!IsGridMode()) return TcxCustomDataController::InternalCheckBookmark(deletedRecordIndex);
    return !DBProvider().BookmarkValid(bookmark_);
}

void TcxDBDataController::InternalClearBookmark()
{
    TcxCustomDataController::InternalClearBookmark();
    bookmark_.clear();
}

Variant TcxDBDataController::GetRowId(int rowIndex) const
{
    if (!IsGridMode()) return TcxCustomDataController::GetRowId(rowIndex);
    return Variant(DBSelection().GetRowBookmark(rowIndex));
}

void TcxDBDataController::SelectAll()
{
    if (IsGridMode())
        DBSelection().SelectAll();
    else
        TcxCustomDataController::SelectAll();
}

void TcxDBDataController::SetSelectionAnchor(int rowIndex)
{
    if (!IsGridMode()) return TcxCustomDataController::SetSelectionAnchor(rowIndex);
    DataControllerInfo().CheckRowIndex(rowIndex);
    DBSelection().SetAnchorBookmark(DBSelection().GetRowBookmark(rowIndex));
}

void TcxDBDataController::SelectFromAnchor(int rowIndex, bool keepSelection)
{
    if (!IsGridMode()) return TcxCustomDataController::SelectFromAnchor(rowIndex, keepSelection);
    if (IsSelectionAnchorExist()) DBSelection().SelectFromAnchor(DBSelection().GetRowBookmark(rowIndex), keepSelection);
}

int TcxDBDataController::GetSelectionAnchorRowIndex() const
{
    return IsGridMode() ? -1 : TcxCustomDataController::GetSelectionAnchorRowIndex();
}

bool TcxDBDataController::IsSelectionAnchorExist() const
{
    if (!IsGridMode()) return TcxCustomDataController::IsSelectionAnchorExist();
    return !DBSelection().AnchorBookmark().empty();
}

const hostlib::TBookmark& TcxDBDataController::GetSelectionAnchorBookmark() const
{
    if (!IsGridMode()) InvalidOperation(cxSDBNotInGridMode);
    return DBSelection().AnchorBookmark();
}

hostlib::TBookmark TcxDBDataController::GetSelectedBookmark(int index) const
{
    if (!IsGridMode()) InvalidOperation(cxSDBNotInGridMode);
    if (IsFocusedSelectedMode()) return DBSelection().GetRowBookmark(GetFocusedRowIndex());
    return DBSelection().Bookmarks(index);
}

int TcxDBDataController::GetSelectedRowIndex(int index) const
{
    if (!IsGridMode() || IsFocusedSelectedMode()) return TcxCustomDataController::GetSelectedRowIndex(index);
    const hostlib::TBookmark& bookmark = DBSelection().Bookmarks(index);
    for (int row = 0; row < GetRowCount(); ++row)
        if (DBSelection().GetRowBookmark(row) == bookmark) return row;
    return -1;
}

bool TcxDBDataController::FocusSelectedRow(int index)
{
    if (!IsGridMode()) return TcxCustomDataController::FocusSelectedRow(index);
    if (!DataSet()) return false;
    DataSet()->GotoBookmark(GetSelectedBookmark(index));
    return true;
}

void TcxDBDataController::ForEachRow(bool selectedOnly, const TcxDataControllerEachRowProc& proc)
{
    hostlib::TDataSet* dataSet = DataSet();
    if (!IsGridMode() || !dataSet) return TcxCustomDataController::ForEachRow(selectedOnly, proc);
    const auto focused = [this, &proc] { proc(GetFocusedRowIndex(), GetRowInfo(GetFocusedRowIndex())); };
    if (selectedOnly && IsFocusedSelectedMode()) {
        if (GetFocusedRowIndex() != -1) focused();
        return;
    }
    if (selectedOnly) {
        for (int i = 0; i < DBSelection().BookmarkCount(); ++i) {
            dataSet->GotoBookmark(DBSelection().Bookmarks(i));
            focused();
        }
        return;
    }
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) focused();
}

bool TcxDBDataController::DoSearchInGridMode(const std::string& text, bool forward, bool next)
{
    Search().Lock();
    // The search's steps may free the controller, its search with it.
    quelvo::sys::ScopeGuard unlock([this, alive = AliveToken()] {
        if (*alive) Search().Unlock();
    });
    return DBProvider().DoLocate(text, forward, next);
}

// ---- master-detail -----------------------------------------------------------------

void TcxDBDataController::Assign(hostlib::TPersistent* source)
{
    TcxCustomDataController::Assign(source);
    auto* other = hostlib::As<TcxDBDataController>(source);
    if (!other) return;
    DataModeController().Assign(&other->DataModeController());
    SetDataSource(other->DataSource());
    SetKeyFieldNames(other->keyFieldNames_);
    SetMasterKeyFieldNames(other->masterKeyFieldNames_);
    SetDetailKeyFieldNames(other->detailKeyFieldNames_);
    OnDetailHasChildren = other->OnDetailHasChildren;
}

TcxDBDataRelation* TcxDBDataController::DBMasterRelation() const
{
    return hostlib::As<TcxDBDataRelation>(GetMasterRelation());
}

void TcxDBDataController::SetMasterKeyFieldNames(const std::string& value)
{
    if (masterKeyFieldNames_ == value) return;
    masterKeyFieldNames_ = value;
    if (TcxDBDataRelation* relation = DBMasterRelation()) relation->UpdateMasterDetailKeyFieldNames();
}

void TcxDBDataController::SetDetailKeyFieldNames(const std::string& value)
{
    if (detailKeyFieldNames_ == value) return;
    detailKeyFieldNames_ = value;
    if (TcxDBDataRelation* relation = DBMasterRelation()) relation->UpdateMasterDetailKeyFieldNames();
}

std::string TcxDBDataController::GetMasterDetailKeyFieldNames() const
{
    return masterKeyFieldNames_.empty() ? std::string() : detailKeyFieldNames_;
}

std::vector<hostlib::TField*> TcxDBDataController::GetMasterDetailKeyFields() const
{
    hostlib::TDataSet* dataSet = DataSet();
    const std::string names = GetMasterDetailKeyFieldNames();
    if (!dataSet || names.empty()) return {};
    return dataSet->GetFieldList(names);
}

TcxDBProviderDetailFilterAdapter* TcxDBDataController::GetDetailFilterAdapter() const
{
    int index = -1;
    hostlib::TDataSet* dataSet = DataSet();
    if (!dataSet || !cxDetailFilterControllers().FindAdapter(dataSet->ClassType(), index))
        InvalidOperation(cxSDBDetailFilterControllerNotFound);
    return hostlib::As<TcxDBProviderDetailFilterAdapter>(cxDetailFilterControllers().Items(index));
}

void TcxDBDataController::SetMasterRelation(TcxCustomDataRelation* relation, int masterRecordIndex)
{
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    TcxCustomDataController::SetMasterRelation(relation, masterRecordIndex);
    auto* dbRelation = hostlib::As<TcxDBDataRelation>(relation);
    if (!dbRelation || masterRecordIndex == -1) return;
    masterDetailKeyValues_ = dbRelation->GetMasterRecordID(masterRecordIndex);
    LayoutChanged({lcData});
}

void TcxDBDataController::UpdateRelations(TcxCustomDataRelation* relation)
{
    TcxCustomDataController::UpdateRelations(relation);
    if (IsDestroying() || !RelationsExist()) return;
    for (int i = 0; i < Relations().GetCount(); ++i)
        if (auto* dbRelation = hostlib::As<TcxDBDataRelation>(Relations().GetItem(i)))
            if (const std::string names = dbRelation->GetMasterKeyFieldNames(); !names.empty() || dbRelation->MasterKeyField())
                UpdateInternalKeyFields(names, dbRelation->MasterKeyField());
}

