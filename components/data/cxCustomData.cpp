/*
 * Ties a record storage, a field list, a data provider, grouping, filters, summaries and search
 * into one controller that hands out cells by record and item index. In provider and grid mode the
 * data cells of ordinary records come from the provider; other cells, and those of negative record
 * indexes, come from the storage. An unbound insert or delete changes the storage, shifts the
 * indexes held elsewhere and then reports through DataChanged. Layout and mode changes run through
 * UpdateItems, UpdateStorage, UpdateFields and LoadStorage, which refill the storage from the
 * source. Construct has to run before other use, and methods whose handlers may free the
 * controller hold an AliveToken to notice it.
 */
#include "components/data/cxCustomData.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "components/data/cxCustomDataInternal.h"
#include "components/data/cxDataConsts.h"

using hostlib::Variant;
using namespace custom_data_detail;

// The pointer parameter has no name and is not read: it serves overload selection alone. The
// static is built on the first call, so the returned reference stays valid until the program
// exits.
const hostlib::TEnumInfo& EnumTypeInfo(TcxDataSortOrder*)
{
    static const hostlib::TEnumInfo info{"TcxDataSortOrder", {"soNone", "soAscending", "soDescending"}};
    return info;
}

// ---- class information -------------------------------------------------------

hostlib::TClass TcxCustomDataController::StaticClass()
{
    return hostlib::DefineClass<TcxCustomDataController, hostlib::TPersistent>("TcxCustomDataController");
}

// ---- TcxCustomDataController: construction -----------------------------------

void TcxCustomDataController::Construct(hostlib::TComponent* owner)
{
    // The parts are built in order of need: the field list and the provider exist before the info
    // object, the filter and the summary receive this controller. Parts with a replaceable class
    // are made in two steps, an instance of the class named by the matching Get...Class method and
    // then Construct(this).
    owner_ = owner;
    focusedSelected_ = true;
    options_ = cxDataControllerDefaultOptions;
    storage_.reset(hostlib::CreateObject<TcxDataStorage>());
    groups_.reset(hostlib::CreateObject<TcxDataControllerGroups>(this));
    fields_.reset(hostlib::CreateObject<TcxCustomDataFieldList>(this));
    provider_.reset(NewInstanceOf<TcxCustomDataProvider>(GetDataProviderClass()));
    provider_->Construct(this);
    info_.reset(hostlib::CreateObject<TcxCustomDataControllerInfo>(this));
    bookmarkRecordIndex_ = -1;
    nearestRecordIndex_ = -1;
    ResetDataChangeInfo();
    notifier_.reset(hostlib::CreateObject<TcxDataControllerNotifier>(nullptr));
    notifier_->SetDataController(this);
    // Bound after the provider is created, because the handler calls provider_ without testing it.
    storage_->OnClearInternalRecords =
        hostlib::TNotifyEvent::Bind(this, &TcxCustomDataController::DataStorageClearInternalRecords);
    filters_.reset(hostlib::CreateObject<TcxDataFilterList>());
    filter_.reset(NewInstanceOf<TcxDataFilterCriteria>(GetFilterCriteriaClass()));
    filter_->Construct(this);
    summary_.reset(NewInstanceOf<TcxDataSummary>(GetSummaryClass()));
    summary_->Construct(this);
    search_.reset(hostlib::CreateObject<TcxDataControllerSearch>(this));
    // Needs storage_, so it cannot move ahead of the storage's creation.
    UpdateUseRecordIDState();
}

void TcxCustomDataController::BeforeDestruction()
{
    destroying_ = true;
    TPersistent::BeforeDestruction();
}

// Tears the parts down in a fixed order. The alive flag drops first, so a method further up the
// call stack that holds a token returns instead of touching freed members. Relations go before the
// storage that holds their details, and the provider goes last of the parts because the storage
// and the fields are released while it still exists.
void TcxCustomDataController::Destroy()
{
    *alive_ = false;
    destroying_ = true;
    notifier_.reset();
    FreeRelations();
    sortedSummaryItem_ = nullptr;
    saveObject_.reset();
    info_.reset();
    summary_.reset();
    filter_.reset();
    filters_.reset();
    search_.reset();
    if (storage_) {
        // The handler is unhooked before Clear, so emptying the storage during destruction no
        // longer calls back into DataStorageClearInternalRecords.
        storage_->OnClearInternalRecords.Clear();
        storage_->Clear(false);
    }
    groups_.reset();
    fields_.reset();
    storage_.reset();
    provider_.reset();
    listeners_.clear();
    NotifyListenerLinks();
    TPersistent::Destroy();
}

void TcxCustomDataController::FreeRelations()
{
    // The relations go while the storage with the details still exists.
    if (relations_) {
        // Free destroys the object while relations_ still points to it, so calls that arrive
        // meanwhile can reach it. The release afterwards only drops the pointer; a reset here
        // would destroy the object a second time.
        relations_->Free();
        (void)relations_.release();
    }
    // The master relation may already point to another detail controller; its link is cleared only
    // when it still names this one.
    if (masterRelation_ && masterRelation_->DetailDataController() == this) masterRelation_->SetDetailDataController(nullptr);
    masterRelation_ = nullptr;
}

// Copies options, filter, summary and the listed event handlers from another controller; records,
// fields and grouping are not taken over. A source of any other class, or null, goes to the base
// class.
void TcxCustomDataController::Assign(hostlib::TPersistent* source)
{
    auto* other = dynamic_cast<TcxCustomDataController*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    SetOptions(other->Options());
    filter_->Assign(&other->Filter());
    summary_->Assign(&other->Summary());
    OnCompare = other->OnCompare;
    OnDataChanged = other->OnDataChanged;
    OnDetailCollapsing = other->OnDetailCollapsing;
    OnDetailCollapsed = other->OnDetailCollapsed;
    OnDetailExpanding = other->OnDetailExpanding;
    OnDetailExpanded = other->OnDetailExpanded;
    OnGroupingChanged = other->OnGroupingChanged;
    OnRecordChanged = other->OnRecordChanged;
    OnSortingChanged = other->OnSortingChanged;
}

hostlib::TClass TcxCustomDataController::GetDataProviderClass() const
{
    return TcxCustomDataProvider::StaticClass();
}
hostlib::TClass TcxCustomDataController::GetDataSelectionClass() const
{
    return TcxDataSelection::StaticClass();
}
hostlib::TClass TcxCustomDataController::GetFieldClass() const
{
    return TcxCustomDataField::StaticClass();
}
hostlib::TClass TcxCustomDataController::GetFilterCriteriaClass() const
{
    return TcxDataFilterCriteria::StaticClass();
}
hostlib::TClass TcxCustomDataController::GetSummaryClass() const
{
    return TcxDataSummary::StaticClass();
}
hostlib::TClass TcxCustomDataController::GetSummaryItemClass() const
{
    return TcxDataSummaryItem::StaticClass();
}
hostlib::TClass TcxCustomDataController::GetSummaryGroupItemLinkClass() const
{
    return TcxDataSummaryGroupItemLink::StaticClass();
}

// Does not return, and the callers rely on that: after a failed range check no code runs on with
// the bad index.
void TcxCustomDataController::InvalidOperation(const std::string& message)
{
    throw EcxInvalidDataControllerOperation(message);
}

void TcxCustomDataController::InvalidOperation(const hostlib::TResourceString& message)
{
    InvalidOperation(cxSDataString(message));
}

// ---- items and fields --------------------------------------------------------

void TcxCustomDataController::AddItem(hostlib::TObject* item)
{
    // One item may have one field at most, since FieldByItem could not tell two apart. A null item
    // skips the test, so several fields without an item can be added.
    if (item && fields_->FieldByItem(item)) InvalidOperation(cxSDataItemExistError);
    AddField()->SetItem(item);
}

TcxCustomDataField* TcxCustomDataController::AddField()
{
    auto* field = NewInstanceOf<TcxCustomDataField>(GetFieldClass());
    field->Construct(fields_.get());
    fields_->Add(field);
    return field;
}

TcxCustomDataField* TcxCustomDataController::AddInternalField()
{
    auto* field = NewInstanceOf<TcxCustomDataField>(GetFieldClass());
    field->Construct(fields_.get());
    // Set before Add, so the list already sees an internal field when it arrives.
    field->SetIsInternal(true);
    fields_->Add(field);
    return field;
}

void TcxCustomDataController::RemoveItem(hostlib::TObject* item)
{
    TcxCustomDataField* field = fields_->FieldByItem(item);
    if (!field) return;
    // The bracket opens before the field is freed, so the changes that follow from it fall inside
    // one update.
    UpdateBracket bracket(*this);
    field->Free();
}

// Drops each reference to a field that is going away: record handle, relations, filters,
// summaries, incremental filter, search and info. Destroy resets most of these members before
// fields_, so a call made at that stage finds them null, which is why they are tested.
void TcxCustomDataController::RemoveField(TcxCustomDataField* field)
{
    if (recordHandleField_ == field) recordHandleField_ = nullptr;
    if (relations_) relations_->RemoveDataField(field);
    // The filters' and summaries' change handlers may free the controller.
    const auto alive = AliveToken();
    if (filters_) filters_->RemoveItemByField(field);
    if (!*alive) return;
    if (filter_) filter_->RemoveItemByField(field);
    if (!*alive) return;
    if (summary_) summary_->RemoveItemByField(field);
    if (!*alive) return;
    if (incrementalFilterField_ == field) ResetIncrementalFilter();
    if (!*alive) return;
    if (searchField_ == field) {
        // The running search is cancelled while searchField_ still names the field; the pointer is
        // cleared after that.
        if (search_) search_->Cancel();
        searchField_ = nullptr;
    }
    if (info_) info_->RemoveField(field);
}

// Makes the field of item i carry index i, following the order GetItem gives. Items without a
// field are skipped, and the layout change is reported even when no index differed.
void TcxCustomDataController::UpdateItemIndexes()
{
    for (int i = 0; i < GetItemCount(); ++i) {
        TcxCustomDataField* field = fields_->FieldByItem(GetItem(i));
        if (field) field->SetIndex(i);
    }
    Change({dccLayout});
}

int TcxCustomDataController::GetItemCount() const
{
    return fields_->ItemCount();
}

// Gives every item the same id. With this answer FindItemByInternalID(-1) stops at the first item,
// and a search for any other id finds nothing.
int TcxCustomDataController::GetItemID(hostlib::TObject*) const
{
    return -1;
}

hostlib::TObject* TcxCustomDataController::FindItemByInternalID(int id) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItemID(GetItem(i)) == id) return GetItem(i);
    return nullptr;
}

// Matches by id instead of by address, so an item that belongs to another controller leads to the
// item with the same id here, or to null.
hostlib::TObject* TcxCustomDataController::FindProperItemLink(hostlib::TObject* item) const
{
    return FindItemByInternalID(GetItemID(item));
}

TcxCustomDataField* TcxCustomDataController::GetField(int itemIndex) const
{
    CheckItemRange(itemIndex);
    return fields_->Items(itemIndex);
}

// Only indexes below the item count name items. With 3 items, a field at index 3 or higher in the
// list gives -1, and so does a field that IndexOf does not find.
int TcxCustomDataController::GetItemIndexByField(const TcxCustomDataField* field) const
{
    const int index = fields_->IndexOf(field);
    return index < GetItemCount() ? index : -1;
}

void TcxCustomDataController::ChangeValueTypeClass(int itemIndex, TcxValueTypeClass valueTypeClass)
{
    TcxCustomDataField* field = GetField(itemIndex);
    if (field->ValueTypeClass() == valueTypeClass) return;
    field->SetValueTypeClass(valueTypeClass);
    // In provider mode a new value type means rebuilding the storage from the source, which is
    // done before the info object looks at the field again.
    if (IsProviderMode()) RestructData();
    info_->UpdateField(field);
    DoValueTypeClassChanged(itemIndex);
}

void TcxCustomDataController::ChangeTextStored(int itemIndex, bool value)
{
    TcxCustomDataField* field = GetField(itemIndex);
    if (field->TextStored() == value) return;
    field->SetTextStored(value);
    info_->UpdateField(field);
}

void TcxCustomDataController::ChangeNeedConversion(int itemIndex, bool value)
{
    TcxCustomDataField* field = GetField(itemIndex);
    if (field->NeedConversion() == value) return;
    field->SetNeedConversion(value);
    info_->UpdateField(field);
}

TcxValueTypeClass TcxCustomDataController::GetItemValueTypeClass(int itemIndex) const
{
    return GetField(itemIndex)->ValueTypeClass();
}

bool TcxCustomDataController::GetItemTextStored(int itemIndex) const
{
    return GetField(itemIndex)->TextStored();
}

bool TcxCustomDataController::GetItemNeedConversion(int) const
{
    return false;
}

bool TcxCustomDataController::ItemPropertiesChanged(int itemIndex)
{
    // -1 stands for no particular item and forces the refresh; it is tested first so that
    // GetItemSortOrder is not asked about it. A changed item that is not sorted leaves the row
    // order alone, and the false result tells the caller that nothing was refreshed.
    if (itemIndex == -1 || GetItemSortOrder(itemIndex) != soNone) {
        Refresh();
        return true;
    }
    return false;
}

void TcxCustomDataController::RemoveNotification(hostlib::TComponent* component)
{
    fields_->RemoveNotification(component);
}

// ---- records and values ------------------------------------------------------

int TcxCustomDataController::GetRecordCount() const
{
    return storage_->RecordCount();
}

int TcxCustomDataController::AppendRecord()
{
    // Smart load is tested ahead of provider mode, here and in InsertRecord, so while it is on the
    // new record does not go through the provider's own append or insert.
    if (IsSmartLoad()) return AppendInSmartLoad();
    if (IsProviderMode()) return provider_->AppendRecord();
    const int index = storage_->AppendRecord();
    DataChanged(dcNew, -1, -1);
    return index;
}

void TcxCustomDataController::InsertRecord(int recordIndex)
{
    // An index equal to the count is valid and appends: with 5 records, 0 to 5 pass.
    if (recordIndex < 0 || recordIndex > GetRecordCount()) InvalidOperation(cxSDataRecordIndexError);
    if (IsSmartLoad()) {
        AppendInSmartLoad();
        return;
    }
    if (IsProviderMode()) {
        provider_->InsertRecord(recordIndex);
        return;
    }
    storage_->InsertRecord(recordIndex);
    // The held indexes move after the storage has the record and before DataChanged, so handlers
    // see positions that match the new records.
    RecordsMoved(recordIndex, 1);
    CorrectAfterInsert(recordIndex);
    DataChanged(dcNew, -1, -1);
}

// Three ways to delete: smart load, provider mode, and the storage itself. CheckRecordRange lets
// through ordinary records and the existing new-item record, so a negative index that gets past it
// is the new-item record, which lives among the storage's internal records.
void TcxCustomDataController::DeleteRecord(int recordIndex)
{
    CheckRecordRange(recordIndex);
    if (smartLoadOperation_) {
        DeleteInSmartLoad(recordIndex);
        return;
    }
    // Editing of the record ends before it disappears, in provider mode as well as in unbound
    // mode.
    if (recordIndex == provider_->EditingRecordIndex()) provider_->ResetEditing();
    if (IsProviderMode() && recordIndex >= 0) {
        // The source reports the change and the controller reloads.
        provider_->DeleteRecord(recordIndex);
        return;
    }
    if (recordIndex >= 0) {
        // The arguments are the first and last record to go, here the same one. It runs before the
        // storage deletes, while the old indexes still hold.
        provider_->CorrectAnchorForDeletion(recordIndex, recordIndex);
        storage_->DeleteRecord(recordIndex);
        RecordsMoved(recordIndex, -1);
        // The edited record moved down by one, or is beyond the count now;
        // the details of the records after it follow them.
        CorrectAfterDelete(recordIndex);
    } else {
        storage_->DeleteInternalRecord(recordIndex);
    }
    CheckSelectedCount(recordIndex);
    // 0 means that no new-item record exists, so the next GetNewItemRecordIndex creates a fresh
    // one.
    if (newItemRecordIndex_ == recordIndex) newItemRecordIndex_ = 0;
    DataChanged(dcDeleted, -1, -1);
}

// Records from `from` on moved by delta (1: one inserted there, -1: the one
// there deleted): the focus, the selection, the bookmark and the record
// being edited stay on their records.
void TcxCustomDataController::RecordsMoved(int from, int delta)
{
    // With from 3 and delta 1, index 3 becomes 4 and 2 stays. With delta -1, index 4 becomes 3,
    // while 3 itself, the deleted record, is left as it is. An index of -1 lies below from and
    // does not move.
    const auto follow = [from, delta](int& record) {
        if (record > from || (delta > 0 && record == from)) record += delta;
    };
    info_->RecordsMoved(from, delta);
    if (bookmarkRecordIndex_ != from || delta > 0) follow(bookmarkRecordIndex_);
    provider_->RecordsMoved(from, delta);
    for (TcxFollowedRecords* followed : followedRecords_) followed->Moved(from, delta);
}

// Does nothing in grid mode, and a negative count is taken as 0. Provider mode passes the request
// on and does no more here.
void TcxCustomDataController::SetRecordCount(int count)
{
    if (IsGridMode()) return;
    count = std::max(count, 0);
    const int old = GetRecordCount();
    if (count == old) return;
    if (IsProviderMode()) {
        provider_->SetRecordCount(count);
        return;
    }
    // Shrinking from 10 to 7 removes records 7 to 9, and the anchor is corrected for that range
    // before they go. The followed records are then told Moved(7, 0), where delta 0 marks a cut at
    // the end instead of a shift.
    if (count < old) provider_->CorrectAnchorForDeletion(count, old - 1);
    storage_->SetRecordCount(count);
    if (count < old)
        for (TcxFollowedRecords* followed : followedRecords_) followed->Moved(count, 0);
    CheckSelectedCount(-1);
    CheckEditingRecordIndex(-1);
    DataChanged(count > old ? dcNew : dcDeleted, -1, -1);
}

Variant TcxCustomDataController::GetValue(int recordIndex, int itemIndex) const
{
    CheckRange(recordIndex, itemIndex);
    return GetInternalValue(recordIndex, fields_->Items(itemIndex));
}

std::string TcxCustomDataController::GetDisplayText(int recordIndex, int itemIndex) const
{
    CheckRange(recordIndex, itemIndex);
    return GetInternalDisplayText(recordIndex, fields_->Items(itemIndex));
}

void TcxCustomDataController::SetValue(int recordIndex, int itemIndex, const Variant& value)
{
    // SetPlainValue is tried first; when it answers false, the value takes the full path with its
    // range checks and mode choice.
    if (!SetPlainValue(recordIndex, itemIndex, value)) SetValueGenerally(recordIndex, itemIndex, value);
}

// Writes to the provider for ordinary records in provider mode and to the storage otherwise, so
// values of the new-item record stay in the storage even in provider mode. A field without a value
// definition has nowhere to keep the value, and then no change is reported.
void TcxCustomDataController::SetValueGenerally(int recordIndex, int itemIndex, const Variant& value)
{
    if (IsGridMode()) return;
    CheckRange(recordIndex, itemIndex);
    TcxCustomDataField* field = fields_->Items(itemIndex);
    if (IsProviderMode() && recordIndex >= 0)
        provider_->SetValue(recordIndex, field, value);
    else if (TcxValueDef* def = field->ValueDef())
        storage_->SetValue(recordIndex, def, value);
    else
        return;
    DataChanged(dcField, itemIndex, recordIndex);
}

void TcxCustomDataController::SetDisplayText(int recordIndex, int itemIndex, const std::string& text)
{
    if (IsGridMode()) return;
    CheckRange(recordIndex, itemIndex);
    TcxCustomDataField* field = fields_->Items(itemIndex);
    if (IsProviderMode() && recordIndex >= 0)
        provider_->SetDisplayText(recordIndex, field, text);
    else if (field->ValueDef())
        storage_->SetDisplayText(recordIndex, field->ValueDef(), text);
    else
        return;
    DataChanged(dcField, itemIndex, recordIndex);
}

// Chooses where a cell is read from. Both source branches ask for an index of 0 or more and a data
// field; internal records and purely internal fields, such as the record handle, come from the
// storage in every mode.
Variant TcxCustomDataController::GetInternalValue(int recordIndex, TcxCustomDataField* field) const
{
    if (recordIndex >= 0 && IsProviderMode() && IsDataField(field)) return provider_->GetValue(recordIndex, field);
    // Grid mode keeps no copy: the cell is read from the source's buffer.
    if (recordIndex >= 0 && IsGridMode() && IsDataField(field)) return provider_->GetExternalDataValue(recordIndex, field);
    return GetStoredValue(recordIndex, field);
}

std::string TcxCustomDataController::GetInternalDisplayText(int recordIndex, TcxCustomDataField* field) const
{
    if (recordIndex >= 0 && IsProviderMode() && IsDataField(field)) return provider_->GetDisplayText(recordIndex, field);
    if (recordIndex >= 0 && IsGridMode() && IsDataField(field))
        return provider_->GetExternalDataDisplayText(recordIndex, field);
    return GetStoredDisplayText(recordIndex, field);
}

// Reads the storage without regard to the mode and without a range check of its own. A field that
// has no value definition gives Null.
Variant TcxCustomDataController::GetStoredValue(int recordIndex, TcxCustomDataField* field) const
{
    TcxValueDef* def = field->ValueDef();
    if (!def) return Variant::Null();
    return storage_->GetValue(recordIndex, def);
}

std::string TcxCustomDataController::GetStoredDisplayText(int recordIndex, TcxCustomDataField* field) const
{
    TcxValueDef* def = field->ValueDef();
    if (!def) return std::string();
    return storage_->GetDisplayText(recordIndex, def);
}

// Tells whether reading a cell comes down to a plain storage read. typeid compares the exact
// run-time class, so a descendant of plainValueReadClass_ fails the test, as it may read values in
// its own way. The value definition must also belong to this controller's storage.
bool TcxCustomDataController::ReadsStoredValues(const TcxCustomDataField* field) const
{
    if (&typeid(*this) != plainValueReadClass_ || !field || IsReadFromSource(field)) return false;
    const TcxValueDef* def = field->ValueDef();
    return def != nullptr && def->ValueDefs() == &storage_->ValueDefs();
}

// Answers false instead of raising when the item is out of range or the cell is read from the
// source. The text is a view that owns no characters, so use it before the record changes.
bool TcxCustomDataController::ReadStoredStringValue(int recordIndex, int itemIndex, std::string_view& text) const
{
    // CheckRange's ordinary cells; the storage checks the record.
    if (itemIndex < 0 || itemIndex >= fields_->ItemCount()) return false;
    TcxCustomDataField* field = fields_->Items(itemIndex);
    // GetInternalValue's choice: provider and grid mode read the source.
    if (IsReadFromSource(field)) return false;
    return storage_->ReadStringValue(recordIndex, field->ValueDef(), text);
}

// Unlike SetValue, this reports no change and ignores the mode; a field without a value definition
// is skipped silently.
void TcxCustomDataController::SetStoredValue(int recordIndex, TcxCustomDataField* field, const Variant& value)
{
    if (TcxValueDef* def = field->ValueDef()) storage_->SetValue(recordIndex, def, value);
}

// An internal field counts as data when it refers to an ordinary field. Just one step is followed:
// a reference to another internal field gives false.
bool TcxCustomDataController::IsDataField(const TcxCustomDataField* field) const
{
    if (!field->IsInternal()) return true;
    return field->ReferenceField() && !field->ReferenceField()->IsInternal();
}

Variant TcxCustomDataController::GetRecordId(int recordIndex) const
{
    // Stricter than CheckRecordRange: the new-item record is refused as well.
    if (recordIndex < 0 || recordIndex >= GetRecordCount()) InvalidOperation(cxSDataRecordIndexError);
    if (IsRecordID()) return Variant(static_cast<std::int32_t>(storage_->GetRecordID(recordIndex)));
    return Variant::Null();
}

Variant TcxCustomDataController::GetRowId(int rowIndex) const
{
    return Variant(static_cast<std::int32_t>(rowIndex));
}

// The shape of the result depends on the key: no fields give the provider's id, or Null outside
// provider mode; one field gives its bare value; two or more give an array in the order of
// keyFields. Ids are therefore comparable only when built from the same key list.
Variant TcxCustomDataController::GetInternalRecordId(int recordIndex,
                                                     const std::vector<TcxCustomDataField*>& keyFields) const
{
    if (keyFields.empty()) return IsProviderMode() ? provider_->GetRecordId(recordIndex) : Variant::Null();
    if (keyFields.size() == 1) return GetInternalValue(recordIndex, keyFields.front());
    std::vector<Variant> values;
    values.reserve(keyFields.size());
    for (TcxCustomDataField* field : keyFields) values.push_back(GetInternalValue(recordIndex, field));
    return Variant::ArrayOf(values);
}

Variant TcxCustomDataController::GetGroupValue(int recordIndex, TcxCustomDataField* field) const
{
    return GetInternalValue(recordIndex, field);
}

void TcxCustomDataController::GetGroupValues(int recordIndex, Variant& values) const
{
    const int count = GetGroupingItemCount();
    if (count == 0) {
        values = Variant();
        return;
    }
    // Both bounds are inclusive, so 3 grouping items give elements 0 to 2. Filling them with Null
    // first means that a record out of range still yields an array of the right length; with no
    // grouping at all the result is an empty Variant and no array.
    values = Variant::CreateArray(0, count - 1);
    for (int i = 0; i < count; ++i) values[i] = Variant::Null();
    if (recordIndex < 0 || recordIndex >= GetRecordCount()) return;
    for (int i = 0; i < count; ++i) values[i] = GetGroupValue(recordIndex, info_->GroupingFieldList().Items(i).Field);
}

void TcxCustomDataController::Refresh()
{
    UpdateBracket bracket(*this);
    info_->Refresh();
}

// Creates the record on first use and returns the same index until the record is deleted or the
// storage clears its internal records.
int TcxCustomDataController::GetNewItemRecordIndex()
{
    if (newItemRecordIndex_ == 0) newItemRecordIndex_ = storage_->AddInternalRecord();
    return newItemRecordIndex_;
}

bool TcxCustomDataController::IsNewItemRecordIndex(int recordIndex) const
{
    // 0 marks a missing new-item record but is also the index of the first ordinary record, so it
    // has to be ruled out before comparing. Without that test record 0 would pass for the new-item
    // record.
    return useNewItemRowForEditing_ && newItemRecordIndex_ != 0 && recordIndex == newItemRecordIndex_;
}

// ---- range checks ------------------------------------------------------------

void TcxCustomDataController::CheckItemRange(int itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= GetItemCount()) InvalidOperation(cxSDataItemIndexError);
}

void TcxCustomDataController::CheckRecordRange(int recordIndex) const
{
    // Only existing records pass; the check never creates the new-item
    // record.
    const bool ordinary = recordIndex >= 0 && recordIndex < GetRecordCount();
    const bool newItem = newItemRecordIndex_ != 0 && recordIndex == newItemRecordIndex_;
    if (!ordinary && !newItem) InvalidOperation(cxSDataRecordIndexError);
}

// ---- loading and modes -------------------------------------------------------

void TcxCustomDataController::LayoutChanged(TcxDataLayoutChanges)
{
    // The kind of change is not looked at: each layout change takes the same path, forced when the
    // provider is active.
    UpdateItems(provider_->IsActive());
}

void TcxCustomDataController::UpdateItems(bool force)
{
    // A call made while an update is running returns at once, so handlers raised by the reload
    // cannot start a second one inside it.
    if (inUpdateItems_) return;
    inUpdateItems_ = true;
    // The storage's reload raises the application's handlers, which may free
    // the controller.
    ScopeGuard reset([this, alive = AliveToken()] {
        if (*alive) inUpdateItems_ = false;
    });
    // Under a lock the load is put off: UpdateStorage sees the pending flag and skips LoadStorage.
    if (GetLockCount() > 0) layoutChangePending_ = true;
    if (IsProviderDataSource()) UpdateStorage(force);
}

// Brings fields and then records in line with the source. Fields come first because the records
// are loaded into them. While updateFieldsCount_ is above 0 the field update is only noted, and
// during a grid mode update with an insert in progress the fields are left as they are.
void TcxCustomDataController::UpdateStorage(bool force)
{
    UpdateBracket bracket(*this);
    // Loading raises the source's handlers, which may free the controller.
    auto alive = AliveToken();
    if (IsProviderDataSource() && (force || provider_->IsActiveDataSet())) {
        if (updateFieldsCount_ > 0)
            fieldsChangedWhileLocked_ = true;
        else if (!(provider_->IsGridModeUpdating() && GetEditState().Contains(dceInsert)))
            UpdateFields();
        if (!layoutChangePending_) LoadStorage();
        if (!*alive) return;
    }
    info_->Refresh();
    // Cleared here and not left to the guard in UpdateItems, because the bracket closes after this
    // line and the work it then starts may need UpdateItems again.
    inUpdateItems_ = false;
    restructurePending_ = false;
}

// A pending restructure counts too. After a switch out of provider mode, IsProviderMode is already
// false, yet UpdateStorage still has to run once; it clears the flag at its end.
bool TcxCustomDataController::IsProviderDataSource() const
{
    return IsProviderMode() || restructurePending_;
}

// Preparing one field may destroy others and shift the list, so the pass then starts again at
// index 0. Fields marked Prepared are skipped: if preparing the field at index 2 destroys another,
// the next pass goes quickly over those already done. The field being prepared must itself
// survive, since it is marked afterwards.
void TcxCustomDataController::UpdateFields()
{
    for (int i = 0; i < fields_->Count(); ++i) fields_->Items(i)->SetPrepared(false);
    bool restart = true;
    while (restart) {
        restart = false;
        fields_->SetFieldDestroyed(false);
        for (int i = 0; i < fields_->Count(); ++i) {
            TcxCustomDataField* field = fields_->Items(i);
            if (field->Prepared()) continue;
            PrepareField(field);
            field->SetPrepared(true);
            if (fields_->FieldDestroyed()) {
                restart = true;
                break;
            }
        }
    }
}

void TcxCustomDataController::LoadStorage()
{
    // Records of the unbound mode live in the storage itself: nothing to
    // load from a source.
    const int countBefore = GetRecordCount();
    // Cleared only for an active provider, and not during a smart load operation, whose records
    // have to stay. The old count was taken before this line because RecordsReloaded needs it
    // later.
    if (provider_->IsActive() && !smartLoadOperation_) storage_->Clear(provider_->DataChangedLocked());
    info_->RecordsChanged();
    // Reading moves the data set, whose handlers may free the controller.
    auto alive = AliveToken();
    if (provider_->IsActive() && !IsSmartLoad()) {
        // A pattern only carries the settings of its clones: it holds no
        // records.
        if (GetDetailMode() != dcdmPattern) LoadFromProvider();
        if (!*alive) return;
        info_->RecordsReloaded(countBefore);
        {
            // The flag covers just the selection check, so code reached from there can tell that a
            // load is under way.
            inLoadStorage_ = true;
            ScopeGuard reset([this] { inLoadStorage_ = false; });
            CheckSelectedCount(-1);
        }
        UpdateFocused();
        if (!*alive) return;
    }
    // Reported even when the provider is inactive and nothing was loaded. The handlers may free
    // the controller, hence the test before SyncMasterPos.
    Change({dccData});
    if (*alive) SyncMasterPos();
}

void TcxCustomDataController::LoadFromProvider()
{
    // Each move of the source may raise a handler that frees the controller
    // (its provider's freeze goes with it): nothing runs on after that.
    auto alive = AliveToken();
    if (IsGridMode()) {
        storage_->BeginLoad();
        ScopeGuard end([this, alive] {
            if (*alive) storage_->EndLoad();
        });
        provider_->LoadDataBuffer();
        return;
    }
    // Freeze comes before SavePos and First, so the saved position is the one held before loading
    // moves the source.
    provider_->Freeze();
    if (!*alive) return;
    provider_->SavePos();
    ScopeGuard restore([this, alive] {
        if (*alive) provider_->RestoreFrozenPos();
    });
    provider_->First();
    if (!*alive) return;
    // Moving to the first record may recreate the source's fields. They are prepared again before
    // BeginLoad, so that no record is read through the old ones.
    if (provider_->FieldsRecreatedByFirst()) UpdateFields();
    storage_->BeginLoad();
    // Guards run in reverse order of declaration: the load ends first and the source's position is
    // restored after that, also when reading throws.
    ScopeGuard end([this, alive] {
        if (*alive) storage_->EndLoad();
    });
    if (IsProviderMode()) {
        // Provider mode keeps just the handles of the records; GetInternalValue asks the provider
        // for the values when they are needed.
        provider_->LoadRecordHandles();
        return;
    }
    hostlib::ObjectPtr<TcxValueDefReader> reader(NewInstanceOf<TcxValueDefReader>(provider_->GetValueDefReaderClass()));
    // The token is tested first because provider_ goes away with the controller.
    while (*alive && !provider_->IsEOF()) {
        LoadRecord(*reader);
        provider_->Next();
    }
}

// Rebuilds the storage for a changed mode or value type. Unbound records without a handle field
// are kept, as no source could supply them again. The handle field is tested before
// UpdateRecordHandleField changes it, since at that point it still tells whether a custom source
// was in use.
void TcxCustomDataController::RestructData()
{
    UpdateBracket bracket(*this);
    provider_->ResetEditing();
    // Leaving provider mode drops the handles of the source that is gone.
    if (!IsUnboundMode() || recordHandleField_) storage_->Clear(false);
    ClearBookmark();
    CheckSelectedCount(-1);
    storage_->SetStoredValuesOnly(IsProviderMode() || IsGridMode());
    UpdateUseRecordIDState();
    UpdateRecordHandleField();
    // Set before LayoutChanged; otherwise UpdateItems would skip the storage whenever the new mode
    // is not provider mode.
    restructurePending_ = true;
    LayoutChanged({lcData});
}

void TcxCustomDataController::UpdateRecordHandleField()
{
    if (!GetCustomDataSource()) {
        TcxCustomDataField* field = recordHandleField_;
        // The member is cleared before Free, so nothing called during the destruction finds a
        // pointer to the dying field.
        recordHandleField_ = nullptr;
        if (field) field->Free();
    } else if (!recordHandleField_) {
        recordHandleField_ = AddInternalField();
        recordHandleField_->SetValueTypeClass(TcxLargeIntValueType::Class());
    }
}

void TcxCustomDataController::CheckMode()
{
    // Grouping has to see all records, so a single grouping item is enough to ask for a full load.
    provider_->SetLoadAllNeeded(GetGroupingItemCount() > 0);
}

bool TcxCustomDataController::IsUnboundMode() const
{
    return provider_->IsCustomDataSourceSupported() && !IsProviderMode();
}

void TcxCustomDataController::UpdateUseRecordIDState()
{
    storage_->SetUseRecordID(IsRecordID());
}

// Asks the owner; a controller without one is not loading, and by the same rule in IsDestroying
// not being destroyed. That answer is separate from the controller's own destroying_ flag.
bool TcxCustomDataController::IsLoading() const
{
    return owner_ && owner_->IsLoading();
}

bool TcxCustomDataController::IsDestroying() const
{
    return owner_ && owner_->IsDestroying();
}

void TcxCustomDataController::ActiveChanged(bool active)
{
    active_ = active;
    const auto alive = AliveToken();
    UpdateItems(provider_->IsActive());
    if (!*alive) return;
    // The master's note of whether its records have children may be outdated once this
    // controller's data opens or closes.
    if (TcxCustomDataController* master = GetMasterDataController()) master->ResetHasChildrenFlag();
}

void TcxCustomDataController::DataScrolled(int)
{
    UpdateFocused();
}

void TcxCustomDataController::UpdateFocused()
{
    // The distance given to DataScrolled is not used: the focus is read afresh instead of being
    // moved by a step.
    info_->RefreshFocused();
}

// Bound to the storage in Construct. Once the internal records are gone, the provider's saved
// record and the new-item index would refer to nothing, so both are dropped.
void TcxCustomDataController::DataStorageClearInternalRecords(hostlib::TObject*)
{
    provider_->ClearSavedRecord();
    newItemRecordIndex_ = 0;
}

// Catches up on the data change and the after-summary step that were put off while loading, the
// data change first.
void TcxCustomDataController::Loaded()
{
    if (dataChangedWhileLoading_) DoDataChanged();
    if (afterSummaryFlag_) summary_->DoAfterSummary();
}

void TcxCustomDataController::SetOptions(TcxDataControllerOptions value)
{
    if (options_ == value) return;
    options_ = value;
    Refresh();
}

void TcxCustomDataController::SetMultiSelect(bool value)
{
    if (multiSelect_ == value) return;
    multiSelect_ = value;
    focusedSelected_ = true;
    UpdateBracket bracket(*this);
    // The focused row as the rows are now, not as a bracket found them.
    if (!info_->SettleRows()) return;
    if (!value)
        ClearSelection();
    else if (GetFocusedRowIndex() != -1)
        ChangeRowSelection(GetFocusedRowIndex(), true);
    // Summaries depend on the selection only under this option, so otherwise the recalculation is
    // spared.
    if (summary_->Options().Contains(soSelectedRecords)) summary_->Recalculate();
}
