/*
 * Implements a data set as a cursor over visible_, the ids of the stored rows that pass the
 * filter; the cells themselves lie behind the Store functions. Field reads take a temporarily
 * chosen row, the edit buffer or a stored row, in that order. Edit, Insert and SetKey fill or
 * empty buffer_, writes go there, and Post or Cancel ends the state. Moves first call
 * CheckBrowseMode, which settles a pending record. Data sources hear of changes through DataEvent,
 * held back while controls are disabled, and AddRecord has a shorter path for when nobody listens.
 */
#include "platform/hostlib/data/dataset.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "platform/hostlib/data/datalink.h"
#include "platform/hostlib/data/filter_expr.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/scope_guard.h"

namespace hostlib {

// ---- field definitions --------------------------------------------------------------

TClass TFieldDef::StaticClass() { return DefineClass<TFieldDef, TPersistent>("TFieldDef"); }
TClass TFieldDefs::StaticClass() { return DefineClass<TFieldDefs, TPersistent>("TFieldDefs"); }

TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required)
{
    if (Trim(name).empty()) DatabaseError("Field definition without a name");
    // Names must be unique without regard to case, because IndexOf compares them that way and
    // would find just the first of two.
    if (IndexOf(name) >= 0) DatabaseError(Format(db_messages::SDuplicateFieldName, name));
    auto def = MakeObject<TFieldDef>();
    def->Name = name;
    def->DataType = type;
    def->Size = size < 0 ? 0 : size;
    def->Required = required;
    items_.push_back(std::move(def));
    // The list owns the definition. The pointer stays good when the list grows, since the vector
    // moves its smart pointers and not the objects.
    return items_.back().get();
}

TFieldDef* TFieldDefs::Items(int index) const
{
    if (index < 0 || index >= Count()) throw EListError(Format(messages::SListIndexError, index));
    return items_[static_cast<std::size_t>(index)].get();
}

int TFieldDefs::IndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (AnsiSameText(items_[i]->Name, name)) return static_cast<int>(i);
    return -1;
}

TFieldDef* TFieldDefs::Find(const std::string& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)].get();
}

// ---- TDataSet -----------------------------------------------------------------------

namespace {

// Undoes a step when the work after it raises. Only a failure runs it, so it
// always runs while an exception is on its way, and an error of its own is
// dropped so that the first one arrives. It costs nothing until then, unlike
// a general scope guard, which asks the run time about pending exceptions.
template <class F>
class UndoOnFailure {
public:
    explicit UndoOnFailure(F undo) : undo_(std::move(undo)) {}
    UndoOnFailure(const UndoOnFailure&) = delete;
    UndoOnFailure& operator=(const UndoOnFailure&) = delete;
    ~UndoOnFailure()
    {
        if (!armed_) return;
        // An exception leaving a destructor while another is on its way would end the program.
        try {
            undo_();
        } catch (...) {
        }
    }
    void Dismiss() { armed_ = false; }

private:
    F undo_;
    bool armed_ = true;
};

}  // namespace

// Makes field reads see one stored row for a scope.
class TDataSet::TempRow {
public:
    // The previous row and state are saved, so scopes nest: a Lookup made inside a filter handler
    // gives the handler its own row back.
    TempRow(TDataSet& ds, int rowId, TDataSetState state) : ds_(ds), savedRow_(ds.tempRowId_), savedState_(ds.state_)
    {
        ds.tempRowId_ = rowId;
        // Assigned directly instead of through SetState, so that no state event tells links about
        // a passing read.
        ds.state_ = state;
    }
    ~TempRow()
    {
        ds_.tempRowId_ = savedRow_;
        ds_.state_ = savedState_;
    }
    TempRow(const TempRow&) = delete;
    TempRow& operator=(const TempRow&) = delete;

private:
    TDataSet& ds_;
    int savedRow_;
    TDataSetState savedState_;
};

TClass TDataSet::StaticClass()
{
    return DefineClass<TDataSet, TComponent>("TDataSet", [](ClassBuilder<TDataSet>& b) {
        b.Property("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false);
        b.Property("Filter", &TDataSet::Filter, &TDataSet::SetFilter);
        b.Property("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered).Default(false);
        b.Property("FilterOptions", &TDataSet::FilterOptions, &TDataSet::SetFilterOptions);
        b.EventProperty("BeforeOpen", &TDataSet::BeforeOpen);
        b.EventProperty("AfterOpen", &TDataSet::AfterOpen);
        b.EventProperty("BeforeClose", &TDataSet::BeforeClose);
        b.EventProperty("AfterClose", &TDataSet::AfterClose);
        b.EventProperty("BeforeInsert", &TDataSet::BeforeInsert);
        b.EventProperty("AfterInsert", &TDataSet::AfterInsert);
        b.EventProperty("BeforeEdit", &TDataSet::BeforeEdit);
        b.EventProperty("AfterEdit", &TDataSet::AfterEdit);
        b.EventProperty("BeforePost", &TDataSet::BeforePost);
        b.EventProperty("AfterPost", &TDataSet::AfterPost);
        b.EventProperty("BeforeCancel", &TDataSet::BeforeCancel);
        b.EventProperty("AfterCancel", &TDataSet::AfterCancel);
        b.EventProperty("BeforeDelete", &TDataSet::BeforeDelete);
        b.EventProperty("AfterDelete", &TDataSet::AfterDelete);
        b.EventProperty("BeforeScroll", &TDataSet::BeforeScroll);
        b.EventProperty("AfterScroll", &TDataSet::AfterScroll);
        b.EventProperty("OnNewRecord", &TDataSet::OnNewRecord);
        b.EventProperty("OnFilterRecord", &TDataSet::OnFilterRecord);
    });
}

TDataSet::TDataSet() = default;
TDataSet::~TDataSet() = default;

void TDataSet::Construct(TComponent* owner) { TComponent::Construct(owner); }

void TDataSet::Destroy()
{
    // Destruction closes without BeforeClose or AfterClose; handlers hear of it through the state
    // change alone.
    if (Active()) {
        buffer_.clear();
        // The state change reaches the application's handlers.
        DestroyStep(this, [&] { SetState(dsInactive); });
        CloseCursor();
    }
    // Works on a snapshot, because SetDataSet(nullptr) takes the source out of dataSources_ during
    // the loop.
    for (TDataSource* source : dataSources_.Snapshot()) DestroyStep(this, [&] { source->SetDataSet(nullptr); });
    while (!fields_.empty()) fields_.back()->SetDataSet(nullptr);
    TComponent::Destroy();
}

void TDataSet::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove) dataSources_.Remove(component);
}

// ---- opening ---------------------------------------------------------------------------

void TDataSet::SetActive(bool value)
{
    if (Active() == value) return;
    if (value) {
        // Raised before anything is opened, so a handler that raises leaves the data set closed
        // with nothing to undo.
        BeforeOpen(this);
        OpenCursor();
        // Announced once the cursor is complete, so links that react to the state find fields and
        // rows in place.
        SetState(dsBrowse);
        AfterOpen(this);
        AfterScroll(this);
    } else {
        BeforeClose(this);
        // Closing does not post: values still in the buffer are dropped.
        buffer_.clear();
        modified_ = false;
        // The state goes inactive before the cursor is torn down, so links let go while the fields
        // still exist, and removing those fields sends no layout events.
        SetState(dsInactive);
        CloseCursor();
        AfterClose(this);
    }
}

void TDataSet::OpenCursor()
{
    InternalOpen();
    // Set up after InternalOpen, so it closes just what was opened. Any later failure, from an
    // unknown field name, a bad filter text or a filter handler, puts the data set back to closed.
    quelvo::sys::ScopeGuard closeOnFailure([this] {
        state_ = dsInactive;
        visible_.clear();
        DestroyDefaultFields();
        InternalClose();
    });
    // Fields that already exist are kept; the definitions supply fields only when there are none.
    if (fields_.empty()) CreateDefaultFields();
    BindFields();
    // Needs the fields in place, as the filter text's names are turned into field positions.
    filterExpr_ = filtered_ ? PrepareFilter(filter_, filterOptions_) : nullptr;
    cursor_ = 0;
    readIndex_ = -1;
    // Filter handlers look at the fields, which need an open state.
    state_ = dsOpening;
    Rebuild(kNoRow);
    // Set directly, so links never hear of the opening state; SetActive announces dsBrowse
    // afterwards.
    state_ = dsInactive;
    cursor_ = 0;
    closeOnFailure.Dismiss();
}

void TDataSet::CloseCursor()
{
    visible_.clear();
    cursor_ = 0;
    readIndex_ = -1;
    bof_ = eof_ = true;
    // The expression refers to fields by position and is of no use once the default fields are
    // gone.
    filterExpr_.reset();
    DestroyDefaultFields();
    InternalClose();
}

void TDataSet::CreateDefaultFields()
{
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef* def = fieldDefs_.Items(i);
        const TClass cls = DefaultFieldClass(def->DataType);
        // A definition whose type has no field class gets no field; its column still counts, so
        // later columns keep their numbers.
        if (!cls) continue;
        // Owned by the data set, which is what DestroyDefaultFields looks for when it frees them.
        TField* field = CreateInstance<TField>(cls, static_cast<TComponent*>(this));
        field->SetFieldName(def->Name);
        if (def->Size > 0) field->SetSize(def->Size);
        field->SetRequired(def->Required);
        field->SetDataSet(this);
    }
    defaultFields_ = true;
}

// Gives each field its column number, counted from 1: the third definition has index 2 and number
// 3. Number 0 marks a field without a stored column, which reads Null here and refuses writes. A
// data field whose name matches no definition raises and so stops the opening.
void TDataSet::BindFields()
{
    for (TField* field : fields_) {
        if (field->FieldKind() != fkData) {
            field->Bind(0);
            continue;
        }
        const int index = fieldDefs_.IndexOf(field->FieldName());
        if (index < 0) DatabaseError(Format(db_messages::SFieldNotFound, field->FieldName()), this);
        field->Bind(index + 1);
    }
}

void TDataSet::DestroyDefaultFields()
{
    if (!defaultFields_) return;
    defaultFields_ = false;
    // Keeps RemoveField from reading the filter again and sending a layout event for every field
    // freed.
    destroyingFields_ = true;
    // Iterates over a copy, because freeing a field takes it out of fields_.
    const std::vector<TField*> fields = fields_;
    for (TField* field : fields)
        if (field->Owner() == this) field->Free();
    destroyingFields_ = false;
}

void TDataSet::CheckActive() const
{
    if (!Active()) DatabaseError(db_messages::SDataSetClosed, this);
}

void TDataSet::CheckInactive() const
{
    if (Active()) DatabaseError(db_messages::SDataSetOpen, this);
}

void TDataSet::SetState(TDataSetState state)
{
    // Setting the same state again sends no event, so callers need not test first.
    if (state_ == state) return;
    state_ = state;
    DataEvent(deUpdateState, 0);
}

// ---- fields --------------------------------------------------------------------------------

TField* TDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount()) throw EListError(Format(messages::SListIndexError, index));
    return fields_[static_cast<std::size_t>(index)];
}

TField* TDataSet::FindField(const std::string& name) const
{
    for (TField* field : fields_)
        if (AnsiSameText(field->FieldName(), name)) return field;
    return nullptr;
}

TField* TDataSet::FieldByName(const std::string& name) const
{
    TField* field = FindField(name);
    if (!field) DatabaseError(Format(db_messages::SFieldNotFound, name), this);
    return field;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& names) const
{
    std::vector<TField*> out;
    // An unknown name raises instead of being skipped, so fields and names stay in step; FindRow
    // and SetFieldValues pair values with fields by position.
    for (const std::string& name : SplitFieldNames(names)) out.push_back(FieldByName(name));
    return out;
}

void TDataSet::GetFieldNames(std::vector<std::string>& names) const
{
    names.clear();
    // A closed set that uses default fields has none yet, so the definitions supply the names.
    if (fields_.empty())
        for (int i = 0; i < fieldDefs_.Count(); ++i) names.push_back(fieldDefs_.Items(i)->Name);
    else
        for (const TField* field : fields_) names.push_back(field->FieldName());
}

Variant TDataSet::FieldValues(const std::string& names) const
{
    const std::vector<TField*> fields = GetFieldList(names);
    // No names give Null, one name its plain value, and several an array in the order of the
    // names.
    if (fields.empty()) return Variant::Null();
    if (fields.size() == 1) return fields[0]->Value();
    std::vector<Variant> values;
    for (const TField* field : fields) values.push_back(field->Value());
    return VarArrayOf(values);
}

void TDataSet::SetFieldValues(const std::string& names, const Variant& value)
{
    const std::vector<TField*> fields = GetFieldList(names);
    if (fields.size() == 1) {
        fields[0]->SetValue(value);
        return;
    }
    if (fields.empty()) return;
    // One Null or empty value for several fields clears them all, without needing an array.
    if (value.IsNull() || value.IsEmpty()) {
        for (TField* field : fields) field->Clear();
        return;
    }
    // Bounds are inclusive: 0 to 2 holds 3 values. An array that is too short raises before any
    // field is written, and surplus values are ignored.
    if (!value.IsArray() || value.ArrayHighBound() - value.ArrayLowBound() + 1 < static_cast<int>(fields.size()))
        DatabaseError(Format(db_messages::SFieldTypeMismatch, names), this);
    // Counts from the array's own lower bound: with bounds 1 to 3, field 0 takes value[1].
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(value[value.ArrayLowBound() + static_cast<int>(i)]);
}

void TDataSet::AddField(TField* field)
{
    // Fields without a name yet are let in; several of them may stand side by side.
    if (!field->FieldName().empty() && FindField(field->FieldName()))
        DatabaseError(Format(db_messages::SDuplicateFieldName, field->FieldName()), this);
    fields_.push_back(field);
    if (Active()) {
        // A field that is not stored, or has no matching definition, gets -1 here and so number 0:
        // no column.
        const int index = field->FieldKind() == fkData ? fieldDefs_.IndexOf(field->FieldName()) : -1;
        field->Bind(index + 1);
        // The filter finds its fields by position, and the list has just changed.
        RebindFilter();
        DataEvent(deLayoutChange, 0);
    }
}

void TDataSet::RemoveField(TField* field)
{
    std::erase(fields_, field);
    // While the set is being closed or destroyed there is no filter or layout worth renewing.
    if (Active() && !destroyingFields_ && !IsDestroying()) {
        RebindFilter();
        DataEvent(deLayoutChange, 0);
    }
}

// During an insert this answers kPendingRow, the placeholder, and with no rows kNoRow; callers
// that go to the store must have ruled out both.
int TDataSet::CurrentRowId() const
{
    if (cursor_ < 0 || cursor_ >= CursorCount()) return kNoRow;
    return visible_[static_cast<std::size_t>(cursor_)];
}

Variant TDataSet::ReadFieldValue(const TField& field) const
{
    const int column = field.FieldNo() - 1;
    if (column < 0 || state_ == dsInactive) return Variant::Null();
    // A row chosen by TempRow comes before the buffer, so filters and searches see stored cells
    // even while a record is being edited.
    if (tempRowId_ != kNoRow) return StoreValue(tempRowId_, column);
    const bool editing = state_ == dsEdit || state_ == dsInsert || state_ == dsSetKey;
    const int index = readIndex_ >= 0 ? readIndex_ : cursor_;
    // The buffer stands for the cursor's row alone, so a link painting other rows of its window
    // still gets their stored values. In dsEdit, readStored_ turns the cursor's row to its stored
    // cells too.
    if (editing && index == cursor_ && !(readStored_ && state_ == dsEdit)) {
        return static_cast<std::size_t>(column) < buffer_.size() ? buffer_[static_cast<std::size_t>(column)] : Variant::Null();
    }
    if (index < 0 || index >= CursorCount()) return Variant::Null();
    const int rowId = visible_[static_cast<std::size_t>(index)];
    // The placeholder of a new record has no cells in the store.
    if (rowId == kPendingRow) return Variant::Null();
    return StoreValue(rowId, column);
}

bool TDataSet::Writable(const TField& field) const
{
    if (field.FieldNo() <= 0) return false;
    // Key values are never stored, so even read-only fields take them.
    if (state_ == dsSetKey) return true;
    if (state_ != dsEdit && state_ != dsInsert) return false;
    // A stored field of this data set: what its CanModify asks, without the call.
    if (field.FieldKind() == fkData && field.DataSet() == this) return !field.ReadOnly() && CanModify();
    return field.CanModify();
}

void TDataSet::CheckEditing(const TField& field) const
{
    // Names the reason for a refusal, testing the state first: a write in browse state is reported
    // as not editing, even for a read-only field.
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(db_messages::SNotEditing, this);
    if (state_ != dsSetKey && !field.CanModify()) DatabaseError(Format(db_messages::SFieldReadOnly, field.DisplayName()), this);
    if (field.FieldNo() <= 0) DatabaseError(Format(db_messages::SFieldReadOnly, field.DisplayName()), this);
}

void TDataSet::WriteFieldValue(TField& field, Variant&& value)
{
    // The quick test decides, and CheckEditing runs just to raise the fitting error.
    if (!Writable(field)) CheckEditing(field);
    const auto column = static_cast<std::size_t>(field.FieldNo() - 1);
    // Cells skipped by the growth become Null, so a buffer shorter than the column is no error.
    if (column >= buffer_.size()) buffer_.resize(column + 1, Variant::Null());
    if (field.OnValidate) {
        // The handler sees the new value; refusing it brings the old one back.
        Variant old = std::exchange(buffer_[column], std::move(value));
        quelvo::sys::ScopeGuard restoreOnFailure([&] { buffer_[column] = std::move(old); });
        field.OnValidate(&field);
        restoreOnFailure.Dismiss();
    } else {
        buffer_[column] = std::move(value);
    }
    // CheckBrowseMode reads this flag to choose between Post and Cancel when the cursor leaves the
    // record.
    modified_ = true;
    // Search keys are not data, so neither the field's change handler nor the links are told.
    if (state_ == dsSetKey) return;
    field.Change();
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&field));
}

// ---- navigation ----------------------------------------------------------------------------

void TDataSet::MoveCursorTo(int index)
{
    // Callers have settled pending edits and checked the index. Both end flags are cleared even on
    // the first or last row, so SetRecNo(1) leaves Bof false, while First sets it.
    BeforeScroll(this);
    cursor_ = index;
    bof_ = eof_ = false;
    DataEvent(deDataSetChange, 0);
    AfterScroll(this);
}

void TDataSet::First()
{
    CheckBrowseMode();
    BeforeScroll(this);
    cursor_ = 0;
    bof_ = true;
    eof_ = visible_.empty();
    DataEvent(deDataSetChange, 0);
    AfterScroll(this);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    BeforeScroll(this);
    cursor_ = std::max(0, CursorCount() - 1);
    eof_ = true;
    bof_ = visible_.empty();
    DataEvent(deDataSetChange, 0);
    AfterScroll(this);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    // Once an end flag is set, a further step the same way does nothing and raises no scroll
    // events.
    if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
    BeforeScroll(this);
    const int count = CursorCount();
    bof_ = eof_ = false;
    // The wider type keeps a sum such as 5 plus INT_MAX from overflowing.
    long long target = static_cast<long long>(cursor_) + distance;
    // With 10 rows, the cursor at 7 and a distance of 5, the target 12 becomes 9, Eof is set and 2
    // is returned. Landing exactly on row 9 leaves Eof false.
    if (target >= count) {
        target = count - 1;
        eof_ = true;
    }
    // Must follow the upper limit: with no rows that limit gives -1, which this brings back to 0.
    if (target < 0) {
        target = 0;
        bof_ = true;
    }
    if (count == 0) bof_ = eof_ = true;
    const int moved = static_cast<int>(target) - cursor_;
    cursor_ = static_cast<int>(target);
    DataEvent(deDataSetScroll, moved);
    AfterScroll(this);
    return moved;
}

bool TDataSet::IsEmpty() const { return !Active() || (RecordCount() == 0 && state_ != dsInsert); }

int TDataSet::RecordCount() const
{
    if (!Active()) return 0;
    // The placeholder of a pending insert is not a record yet, so during an insert this is one
    // less than CursorCount.
    return static_cast<int>(std::count_if(visible_.begin(), visible_.end(), [](int id) { return id != kPendingRow; }));
}

int TDataSet::RecNo() const
{
    if (!Active() || state_ == dsInsert || visible_.empty()) return -1;
    return cursor_ + 1;
}

void TDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    const int count = RecordCount();
    if (count == 0) return;
    // Record numbers run from 1, so 0 goes to the first record and a number past the end to the
    // last.
    value = std::clamp(value, 1, count);
    if (value != RecNo()) MoveCursorTo(value - 1);
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    // The row is kept by its id, so the cursor stays on the same record even if its position
    // changes.
    Rebuild(CurrentRowId());
    DataEvent(deDataSetChange, 0);
}

bool TDataSet::Accepts(int rowId)
{
    if (!filtered_) return true;
    // Fields read this row in the dsFilter state while the cursor stays where it is; both are put
    // back even when a handler raises.
    TempRow row(*this, rowId, dsFilter);
    bool accept = true;
    if (filterExpr_) accept = filterExpr_->Evaluate([this](int field) { return FilterFieldValue(field); });
    // The handler is asked only about rows the expression has let through, and starts from true.
    if (accept && OnFilterRecord) OnFilterRecord(this, accept);
    return accept;
}

void TDataSet::Rebuild(int keepId)
{
    const int oldCursor = cursor_;
    // The new list is built aside, so a filter that raises leaves the old rows in place.
    std::vector<int> rows;
    const int count = StoreCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int id = StoreRowId(i);
        if (Accepts(id)) rows.push_back(id);
    }
    visible_ = std::move(rows);
    readIndex_ = -1;
    Changed(kNoRow);
    const auto found = keepId == kNoRow ? visible_.end() : std::find(visible_.begin(), visible_.end(), keepId);
    if (found != visible_.end()) cursor_ = static_cast<int>(found - visible_.begin());
    else cursor_ = std::clamp(oldCursor, 0, std::max(0, CursorCount() - 1));
    bof_ = eof_ = visible_.empty();
}

void TDataSet::DropCurrentRow()
{
    // Needs a row under the cursor. The following row moves up into its place; after the last of 5
    // rows goes, the cursor steps back from 4 to 3.
    visible_.erase(visible_.begin() + cursor_);
    cursor_ = std::clamp(cursor_, 0, std::max(0, CursorCount() - 1));
}

// A post or delete changes one row only, so the view changes at the cursor
// alone: rebuilding it from the store (and asking the filter of every row)
// each time would make filling a data set quadratic.
void TDataSet::SettleCurrentRow(bool stays)
{
    if (!stays) DropCurrentRow();
    readIndex_ = -1;
    bof_ = eof_ = visible_.empty();
}

// ---- editing ------------------------------------------------------------------------------

void TDataSet::CheckCanModify() const
{
    if (!CanModify()) DatabaseError(db_messages::SDataSetReadOnly, this);
}

void TDataSet::Edit()
{
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    // With no record to edit, a new one is started instead, and its events are those of an insert.
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    BeforeEdit(this);
    // Read after CheckBrowseMode and BeforeEdit, since a post or a handler may have changed the
    // current row.
    const int rowId = CurrentRowId();
    ResetBuffer();
    // The whole row is copied before the state changes, so links that read in answer to the state
    // event already find the values.
    for (int c = 0; c < fieldDefs_.Count(); ++c) buffer_[static_cast<std::size_t>(c)] = StoreValue(rowId, c);
    modified_ = false;
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    AfterEdit(this);
}

void TDataSet::BeginInsert(bool append)
{
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    BeforeInsert(this);
    BeforeScroll(this);
    ResetBuffer();
    if (append) {
        // The placeholder holds the record's place in the view until Post replaces it with the
        // stored row's id.
        visible_.push_back(kPendingRow);
        cursor_ = CursorCount() - 1;
    } else {
        cursor_ = std::clamp(cursor_, 0, CursorCount());
        // The new record goes in front of the current one: with the cursor at 2, it takes position
        // 2 and the old row moves to 3.
        visible_.insert(visible_.begin() + cursor_, kPendingRow);
    }
    readIndex_ = -1;
    // An appended record stands past the last one: a control tells an
    // append from an insert by it.
    bof_ = false;
    eof_ = append;
    SetState(dsInsert);
    if (OnNewRecord) {
        // A handler that raises takes the placeholder out again, and the set returns to browsing
        // without the cancel events.
        quelvo::sys::ScopeGuard withdrawOnFailure([this] {
            DropCurrentRow();
            buffer_.clear();
            SetState(dsBrowse);
        });
        OnNewRecord(this);
        withdrawOnFailure.Dismiss();
    }
    // Values filled in by OnNewRecord do not count as changes, so leaving an otherwise untouched
    // new record cancels it instead of storing it.
    modified_ = false;
    DataEvent(deDataSetChange, 0);
    AfterInsert(this);
    AfterScroll(this);
}

void TDataSet::Insert() { BeginInsert(false); }
void TDataSet::Append() { BeginInsert(true); }

void TDataSet::UpdateRecord()
{
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(db_messages::SNotEditing, this);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckRequiredFields(const Variant* cells, std::size_t count)
{
    // A column beyond the cells given counts as blank.
    CheckRequired([cells, count](int column) { return static_cast<std::size_t>(column) >= count || cells[column].IsNull(); });
}

template <class IsNull>
void TDataSet::CheckRequired(const IsNull& isNull)
{
    for (TField* field : fields_) {
        // Fields without a stored column are skipped, as they have no cell to test.
        if (!field->Required() || field->FieldKind() != fkData || field->FieldNo() <= 0) continue;
        if (isNull(field->FieldNo() - 1)) {
            // Asked before the error is raised, so the user lands in the field that needs a value.
            field->FocusControl();
            DatabaseError(Format(db_messages::SFieldRequired, field->DisplayName()), this);
        }
    }
}

void TDataSet::Post()
{
    CheckActive();
    // Runs first, so values still held by controls reach the buffer before it is checked and
    // stored. It also raises when no record is being edited.
    UpdateRecord();
    if (state_ == dsSetKey) {
        SetState(dsBrowse);
        DataEvent(deDataSetChange, 0);
        return;
    }
    DataEvent(deCheckBrowseMode, 0);
    BeforePost(this);
    // Comes after BeforePost, so the handler can still fill in a required field.
    CheckRequiredFields(buffer_.data(), buffer_.size());
    int keep = kNoRow;
    if (state_ == dsEdit) {
        keep = CurrentRowId();
        // If the store raises, state and buffer are untouched and the record is still being
        // edited.
        StoreUpdate(keep, buffer_);
    } else {
        // The id of the row below the placeholder tells the store where the record belongs: with
        // the placeholder at 2, that is visible_[3]. At the end of the view it is kNoRow.
        const int next = cursor_ + 1 < CursorCount() ? visible_[static_cast<std::size_t>(cursor_ + 1)] : kNoRow;
        keep = StoreInsert(next, buffer_);
        visible_[static_cast<std::size_t>(cursor_)] = keep;
        // Stored, the record is no longer past the last one (also when the
        // filter's question about it raises).
        bof_ = eof_ = false;
    }
    Changed(keep);
    buffer_.clear();
    modified_ = false;
    // The state changes before the filter is asked, so an error from the filter leaves a stored,
    // visible row and not an open edit.
    SetState(dsBrowse);
    // A record that no longer passes the filter drops out of view as soon as it is posted, and the
    // cursor falls on its neighbour.
    SettleCurrentRow(Accepts(keep));
    DataEvent(deDataSetChange, 0);
    AfterPost(this);
}

void TDataSet::Cancel()
{
    if (state_ == dsSetKey) {
        buffer_.clear();
        modified_ = false;
        SetState(dsBrowse);
        DataEvent(deDataSetChange, 0);
        return;
    }
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    BeforeCancel(this);
    // Noted now, because SetState below replaces the state.
    const bool wasInsert = state_ == dsInsert;
    // After an append to 5 rows the placeholder sits at 5, and dropping it leaves the cursor on 4,
    // the last record, not on the row that was current before.
    if (wasInsert) DropCurrentRow();
    buffer_.clear();
    modified_ = false;
    SetState(dsBrowse);
    // The cursor is back on a stored record (past none).
    if (wasInsert || visible_.empty()) bof_ = eof_ = visible_.empty();
    DataEvent(deDataSetChange, 0);
    AfterCancel(this);
    // Withdrawing an insert moves the cursor to another record; cancelling an edit does not.
    if (wasInsert) AfterScroll(this);
}

void TDataSet::Delete()
{
    CheckActive();
    // A record not stored yet has nothing to delete, so it is withdrawn.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (RecordCount() == 0) DatabaseError(db_messages::SDataSetEmpty, this);
    DataEvent(deCheckBrowseMode, 0);
    CheckCanModify();
    BeforeDelete(this);
    BeforeScroll(this);
    // The row id is read after the handlers, which may have moved the cursor.
    StoreDelete(CurrentRowId());
    Changed(kNoRow);
    // Changes pending on the deleted record go with it; they are not posted first.
    buffer_.clear();
    modified_ = false;
    SetState(dsBrowse);
    // The row has left the store, so it leaves the view without the filter being asked.
    SettleCurrentRow(false);
    DataEvent(deDataSetChange, 0);
    AfterDelete(this);
    AfterScroll(this);
}

// Settles whatever is pending before a move, search or new edit. When Post raises, the caller's
// own step does not happen and the record stays open for correction.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (state_) {
    case dsEdit:
    case dsInsert:
        // Must come before the test of modified_, since a control handing over its value is what
        // may set it.
        UpdateRecord();
        if (modified_) Post();
        else Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::SetKey()
{
    CheckBrowseMode();
    // The search key starts blank in each column; CheckBrowseMode above has settled any earlier
    // edit, so none is lost here.
    ResetBuffer();
    modified_ = false;
    SetState(dsSetKey);
    DataEvent(deDataSetChange, 0);
}

// The edit buffer: one Null per column, its room kept from record to record.
void TDataSet::ResetBuffer()
{
    static const Variant null = Variant::Null();
    buffer_.assign(static_cast<std::size_t>(fieldDefs_.Count()), null);
}

void TDataSet::AddRecord(std::span<const Variant> values, bool append)
{
    // A false answer means nothing has been stored or announced, so the long way can start from
    // the beginning.
    if (append && AppendUnheard(values)) return;
    BeginInsert(append);
    // Takes the placeholder out when a value is refused or Post raises. If Post had already stored
    // the row, the state is dsBrowse and Cancel does nothing.
    UndoOnFailure cancelOnFailure([this] { Cancel(); });
    // Values pair with fields by position. An empty value leaves its field as it is, and surplus
    // values are ignored.
    for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i)
        if (!values[i].IsEmpty() && fields_[i]->FieldKind() == fkData) fields_[i]->SetValue(values[i]);
    Post();
    cancelOnFailure.Dismiss();
}

// ---- appending when nobody hears it --------------------------------------------------------

// Filling a data set appends record after record, and each Append, field
// write and Post tells links, handlers and fields of every step. With
// nobody to tell, only the outcome can be seen, and this path gives just
// that: the rows, numbers, cursor, flags and errors of the long way.

inline bool TDataSet::NobodyHearsAppends() const
{
    if (!dataSources_.NoSlots()) return false;
    // The cancel events are on the list because a failed append on the long way ends in Cancel.
    for (const TDataSetNotifyEvent* event : {&BeforeInsert, &AfterInsert, &BeforeScroll, &AfterScroll, &OnNewRecord,
                                             &BeforePost, &AfterPost, &BeforeCancel, &AfterCancel})
        if (event->Assigned()) return false;
    // A filter handler matters only while filtering is on; a filter expression alone does not rule
    // the short path out.
    return !(filtered_ && OnFilterRecord);
}

// A stored field that SetValue would write without telling anyone, or
// raising any error of its own.
inline bool TDataSet::WritesUnheard(const TField& field) const
{
    return field.ConvertsPlainly() && !field.OnValidate && !field.OnChange && !field.ReadOnly() && field.DataSet() == this &&
           field.FieldNo() > 0 && field.FieldNo() <= fieldDefs_.Count();
}

// The last value given wins, as the store writes them in order.
inline const Variant* TDataSet::NewCellValue(int column) const
{
    for (std::size_t k = newCells_.size(); k-- > 0;)
        if (newCells_[k].column == column) return newCells_[k].value;
    // No value was given for the column, which the callers treat as they do a Null cell.
    return nullptr;
}

bool TDataSet::AppendUnheard(std::span<const Variant> values)
{
    if (state_ != dsBrowse || !NobodyHearsAppends() || !CanModify() || !StoreAppends()) return false;
    // Room is made before anything is stored, so adding the id after StoreAppend cannot fail for
    // want of memory. It grows to 16, then 32, then 64, which keeps long fills from copying the
    // list at each row.
    if (visible_.capacity() == visible_.size()) visible_.reserve(std::max<std::size_t>(16, visible_.size() * 2));
    // The long way's state changes reach no one; with the controls disabled
    // they would still be held back for a data source joining meanwhile.
    if (disableCount_ > 0) heldBack_ = true;
    buffer_.clear();
    modified_ = false;
    const std::size_t count = std::min(values.size(), fields_.size());
    newCells_.clear();
    newConverted_.clear();
    // Room for every value converted, so that the cells' pointers stay put.
    newConverted_.reserve(count);
    // Set up ahead of the conversions and the required check, which may raise; it leaves the
    // cursor on the last record, where Cancel would.
    UndoOnFailure withdraw([this] {
        newConverted_.clear();
        WithdrawAppend();
    });
    for (std::size_t i = 0; i < count; ++i) {
        const TField& field = *fields_[i];
        const Variant& value = values[i];
        if (value.IsEmpty() || field.FieldKind() != fkData) continue;
        if (!WritesUnheard(field)) {
            // Someone hears this write, and none before it was heard: the
            // long way does it all.
            withdraw.Dismiss();
            newConverted_.clear();
            return false;
        }
        // A value that needs no conversion is pointed to in the caller's span and not copied; a
        // converted one lives in newConverted_. The cells are therefore good only during this
        // call.
        const Variant* stored = field.StoresAsIs(value) ? &value : &newConverted_.emplace_back(field.StoredValue(value));
        newCells_.push_back({field.FieldNo() - 1, stored});
    }
    CheckRequired([this](int column) {
        const Variant* value = NewCellValue(column);
        return !value || value->IsNull();
    });
    const int id = StoreAppend(newCells_);
    // From here on the row is stored, and an error must no longer act as if it had been withdrawn.
    withdraw.Dismiss();
    Changed(id);
    readIndex_ = -1;
    bof_ = eof_ = false;
    bool shown = false;
    {
        // A filter that raises leaves the stored row shown, as Post does.
        UndoOnFailure showAnyway([this, id] {
            newConverted_.clear();
            visible_.push_back(id);
            cursor_ = CursorCount() - 1;
        });
        // Runs while newConverted_ is still filled, because the filter reads the new cells through
        // pointers into it.
        shown = AcceptsNewRow(id);
        showAnyway.Dismiss();
    }
    newConverted_.clear();
    if (shown) visible_.push_back(id);
    // As Post leaves it: on the new row, or on the last one when the filter
    // turned the new row away.
    cursor_ = std::max(0, CursorCount() - 1);
    bof_ = eof_ = visible_.empty();
    return true;
}

// As Cancel leaves an append: on the last record.
void TDataSet::WithdrawAppend()
{
    cursor_ = std::max(0, CursorCount() - 1);
    readIndex_ = -1;
    bof_ = eof_ = visible_.empty();
}

// Judges a row just appended from the values at hand instead of reading each field back through
// the store. Where a filter field is missing, not stored or does not simply read its cell, it
// falls back to Accepts, which gives the answer the ordinary way.
bool TDataSet::AcceptsNewRow(int rowId)
{
    if (!filtered_) return true;
    if (!filterExpr_) return Accepts(rowId);
    const int width = fieldDefs_.Count();
    const std::vector<int>& fields = filterExpr_->Fields();
    if (filterRow_.size() != fields.size()) {
        filterRow_.resize(fields.size());
        filterValues_.resize(fields.size());
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const TField* field = fields[k] < FieldCount() ? fields_[static_cast<std::size_t>(fields[k])] : nullptr;
        if (!field || field->FieldKind() != fkData || !field->ReadsStoredValue() || field->FieldNo() <= 0 || field->FieldNo() > width)
            return Accepts(rowId);
        // A blank given may have been numbered.
        const Variant* value = NewCellValue(field->FieldNo() - 1);
        if (!value || value->IsNull()) {
            // Kept in filterValues_ so that the pointer in filterRow_ stays good until the
            // expression is evaluated.
            filterValues_[k] = StoreValue(rowId, field->FieldNo() - 1);
            value = &filterValues_[k];
        }
        filterRow_[k] = value;
    }
    // Entry k of the row belongs to entry k of the expression's Fields list.
    return filterExpr_->EvaluateValues(filterRow_.data());
}

// ---- bookmarks --------------------------------------------------------------------------------

void TDataSet::Changed(int rowId)
{
    // The count rises with every rebuild, post and delete; kNoRow says that no single remaining
    // row stands for the change.
    ++changeCount_;
    lastChangedRow_ = rowId;
}

TBookmark TDataSet::LastChangeBookmark() const
{
    return lastChangedRow_ == kNoRow ? TBookmark() : std::to_string(lastChangedRow_);
}

TBookmark TDataSet::GetBookmark() const
{
    if (!Active()) return {};
    // A link reading another row of its window sees that row's bookmark.
    if (readIndex_ >= 0)
        return readIndex_ < CursorCount() ? std::to_string(visible_[static_cast<std::size_t>(readIndex_)]) : TBookmark();
    const int rowId = CurrentRowId();
    // A new record has no bookmark until it is stored.
    if (rowId == kNoRow || rowId == kPendingRow) return {};
    return std::to_string(rowId);
}

int TDataSet::BookmarkRow(const TBookmark& bookmark) const
{
    int id = 0;
    // Bookmarks are row ids in decimal, so an empty text, words, 0 and negative numbers all name
    // no row.
    if (bookmark.empty() || !TryStrToInt(bookmark, id) || id <= 0) return kNoRow;
    return id;
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    const int id = BookmarkRow(bookmark);
    // A row that the filter hides is not valid here, although the store may still hold it.
    return Active() && id != kNoRow && std::find(visible_.begin(), visible_.end(), id) != visible_.end();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    const int id = BookmarkRow(bookmark);
    // Searched after CheckBrowseMode, as posting a pending record can shift positions in the view.
    const auto found = id == kNoRow ? visible_.end() : std::find(visible_.begin(), visible_.end(), id);
    if (found == visible_.end()) DatabaseError(db_messages::SInvalidBookmark, this);
    MoveCursorTo(static_cast<int>(found - visible_.begin()));
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    const int ia = BookmarkRow(a);
    const int ib = BookmarkRow(b);
    // Two bookmarks without a row are equal, and one without a row sorts before one that has it.
    if (ia == kNoRow || ib == kNoRow) return ia == ib ? 0 : (ia == kNoRow ? -1 : 1);
    const int pa = StoreIndexOf(ia);
    const int pb = StoreIndexOf(ib);
    // Rows compare by their place in the store. If either has none, both compare by id, so that a
    // place is never set against an id: ids 7 and 3 then give 1.
    const int ka = pa < 0 || pb < 0 ? ia : pa;
    const int kb = pa < 0 || pb < 0 ? ib : pb;
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// ---- searching -----------------------------------------------------------------------------------

namespace {

bool KeyMatches(const TField& field, const Variant& value, const Variant& key, TLocateOptions options)
{
    // A blank key finds blank cells and nothing else.
    if (key.IsNull() || key.IsEmpty()) return value.IsNull();
    if (value.IsNull()) return false;
    if (VarIsStr(value)) {
        std::string text = value.AsString();
        // The stored value decides how to compare: against text the key is turned into text too,
        // so the number 12 finds "12".
        std::string wanted = VarToStr(key);
        if (options.Contains(loCaseInsensitive)) {
            text = AnsiUpperCase(text);
            wanted = AnsiUpperCase(wanted);
        }
        // The key must begin the text: "Sm" finds "Smith", while "Smithson" does not, as the
        // compared part is too short.
        if (options.Contains(loPartialKey)) return text.compare(0, wanted.size(), wanted) == 0;
        return text == wanted;
    }
    (void)field;
    // A key that cannot be compared with the value is no match, not an error that ends the search.
    try {
        return VarCompareValue(value, key) == vrEqual;
    } catch (const EVariantError&) {
        return false;
    }
}

}  // namespace

int TDataSet::FindRow(const std::string& keyFields, const Variant& keyValues, TLocateOptions options)
{
    const std::vector<TField*> fields = GetFieldList(keyFields);
    if (fields.empty()) return -1;
    std::vector<Variant> keys;
    // An array supplies one key per field, and a plain value counts as a single key.
    if (keyValues.IsArray()) {
        for (int i = keyValues.ArrayLowBound(); i <= keyValues.ArrayHighBound(); ++i) keys.push_back(keyValues[i]);
    } else {
        keys.push_back(keyValues);
    }
    if (keys.size() != fields.size()) return -1;
    for (std::size_t index = 0; index < visible_.size(); ++index) {
        const int rowId = visible_[index];
        if (rowId == kPendingRow) continue;
        // Passing the current state keeps it as it is; just the row that fields read is changed.
        TempRow row(*this, rowId, state_);
        bool all = true;
        for (std::size_t f = 0; f < fields.size() && all; ++f) all = KeyMatches(*fields[f], fields[f]->Value(), keys[f], options);
        if (all) return static_cast<int>(index);
    }
    return -1;
}

bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const int index = FindRow(keyFields, keyValues, options);
    // The cursor stays put when nothing matches, but a pending record has been posted or cancelled
    // by then.
    if (index < 0) return false;
    MoveCursorTo(index);
    return true;
}

// Reads from the matching row without moving the cursor or settling a pending edit. No match and a
// closed set both give Null.
Variant TDataSet::Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields)
{
    if (!Active()) return Variant::Null();
    const int index = FindRow(keyFields, keyValues, {});
    if (index < 0) return Variant::Null();
    // FindRow's own row scope has ended, so the found row is set again for reading the results.
    TempRow row(*this, visible_[static_cast<std::size_t>(index)], state_);
    return FieldValues(resultFields);
}

// ---- controls and notifications ------------------------------------------------------------------

void TDataSet::DisableControls()
{
    // Calls nest, and the state is remembered at the outermost one.
    if (disableCount_++ == 0) {
        disableState_ = state_;
        heldBack_ = false;
    }
}

void TDataSet::EnableControls()
{
    if (disableCount_ == 0 || --disableCount_ > 0) return;
    // Compares the state before and after: an edit begun and posted in between ends in dsBrowse
    // again and sends no state event.
    if (disableState_ != state_) DataEvent(deUpdateState, 0);
    // However many events were held back, links get one change event that covers them.
    if (heldBack_ && state_ != dsInactive) DataEvent(deDataSetChange, 0);
    heldBack_ = false;
}

void TDataSet::SendDataEvent(TDataEvent event, std::intptr_t info)
{
    // Requests to write pending values still reach the links: holding them
    // back would lose what the user typed.
    const bool passes = event == deUpdateRecord || event == deCheckBrowseMode || event == deFocusControl;
    if (disableCount_ > 0 && !passes) {
        // The event itself is not kept, only the fact that there was one.
        heldBack_ = true;
        return;
    }
    dataSources_.Notify([event, info](TDataSource* source) { source->DataEvent(event, info); });
}

void TDataSet::AddDataSource(TDataSource* source) { dataSources_.Add(source); }

void TDataSet::RemoveDataSource(TDataSource* source) { dataSources_.Remove(source); }

// ---- filtering ---------------------------------------------------------------------------------------

std::unique_ptr<FilterExpression> TDataSet::PrepareFilter(const std::string& text, TFilterOptions options,
                                                          bool missingReadsNull) const
{
    FilterExpression::Options o;
    o.CaseInsensitive = options.Contains(foCaseInsensitive);
    o.PartialCompare = !options.Contains(foNoPartialCompare);
    // The parser asks for a field's position by name and for its type by position. Positions, not
    // pointers, go into the expression, which is why a change to the field list calls for
    // RebindFilter.
    return FilterExpression::Parse(
        text, o,
        [this, missingReadsNull](const std::string& name) {
            const TField* field = FindField(name);
            return field ? field->Index() : missingReadsNull ? kMissingFilterField : -1;
        },
        [this](int index) { return index < FieldCount() ? fields_[static_cast<std::size_t>(index)]->DataType() : ftUnknown; });
}

void TDataSet::RebindFilter()
{
    // The text was read once already: only its fields' places can differ.
    if (filterExpr_) filterExpr_ = PrepareFilter(filter_, filterOptions_, true);
}

Variant TDataSet::FilterFieldValue(int index) const
{
    // A position past the end of the list reads as Null, so a filter can outlive the removal of a
    // field it names.
    return index < FieldCount() ? fields_[static_cast<std::size_t>(index)]->Value() : Variant::Null();
}

void TDataSet::SetFilterState(const std::string& text, bool filtered, TFilterOptions options)
{
    // On a closed set the settings are just remembered; OpenCursor reads the text when the set
    // opens.
    if (!Active()) {
        filter_ = text;
        filtered_ = filtered;
        filterOptions_ = options;
        return;
    }
    // Read the new text before anything changes, so a bad one leaves the
    // previous filter in force.
    std::unique_ptr<FilterExpression> expr = filtered ? PrepareFilter(text, options) : nullptr;
    // Posting may raise, and at this point the old filter is still complete.
    CheckBrowseMode();
    filter_ = text;
    filtered_ = filtered;
    filterOptions_ = options;
    filterExpr_ = std::move(expr);
    Rebuild(kNoRow);
    // A new filter always starts at the first row, unlike Refresh, which stays with the current
    // record.
    cursor_ = 0;
    bof_ = true;
    eof_ = visible_.empty();
    DataEvent(deDataSetChange, 0);
}

void TDataSet::SetFilter(const std::string& text)
{
    if (text == filter_) return;
    // Text given while filtering is off is stored unread, so a mistake in it shows up when
    // filtering is turned on or the set is opened with it on.
    if (filtered_) SetFilterState(text, true, filterOptions_);
    else filter_ = text;
}

void TDataSet::SetFiltered(bool value)
{
    if (value == filtered_) return;
    SetFilterState(filter_, value, filterOptions_);
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    if (options == filterOptions_) return;
    if (filtered_) SetFilterState(filter_, true, options);
    else filterOptions_ = options;
}

void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& handler)
{
    OnFilterRecord = handler;
    // The settings are unchanged, but the new handler has to be asked about every row.
    if (filtered_ && Active()) SetFilterState(filter_, true, filterOptions_);
}

TField* GetFieldProperty(TDataSet* dataSet, const TComponent* control, const std::string& fieldName)
{
    // A control without a data set gets the same error as one naming an unknown field, so the
    // result is never null.
    TField* field = dataSet ? dataSet->FindField(fieldName) : nullptr;
    if (!field) DatabaseError(Format(db_messages::SFieldNotFound, fieldName), control);
    return field;
}

}  // namespace hostlib
