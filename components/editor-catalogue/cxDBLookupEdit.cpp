/*
 * Turns keys into display texts and typed text into records through the grid's data controller.
 * With the list fully loaded the controller is searched; in grid mode the list data set is located
 * instead, and the texts found are cached. When the editor is bound to a lookup field, Changed()
 * takes data source, key fields and result column from that field, and the setters then refuse
 * other values. Locating moves the list data set's cursor, so it is done between LockDataChanged
 * and UnlockDataChanged.
 */
#include "components/editor-catalogue/cxDBLookupEdit.h"

#include "components/data/cxDB.h"
#include "components/editor-catalogue/cxDBEdit.h"
#include "platform/hostlib/data/dbcommon.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// ---- lookup data --------------------------------------------------------------------------------

TClass TcxCustomDBLookupEditLookupData::StaticClass()
{
    return DefineClass<TcxCustomDBLookupEditLookupData, TcxCustomLookupEditLookupData>("TcxCustomDBLookupEditLookupData");
}

void TcxCustomDBLookupEditLookupData::DoSetCurrentKey(int recordIndex)
{
    auto* controller = As<TcxDBDataController>(DataController());
    // Index -1 stands for no record and stores Null, as does a grid without a data-set controller.
    SetStoredCurrentKey(recordIndex != -1 && controller ? controller->GetRecordId(recordIndex) : Variant::Null());
}

void TcxCustomDBLookupEditLookupData::DoSyncGrid()
{
    auto* controller = As<TcxDBDataController>(DataController());
    if (!controller)
        return;
    TcxCustomLookupEditProperties* properties = Properties();
    // Locating moves the list's current record; the lock keeps that move from being taken for a
    // change of the list data. The guard releases it on every way out.
    properties->LockDataChanged();
    quelvo::sys::ScopeGuard unlock([properties] { properties->UnlockDataChanged(); });
    // A key that cannot be converted or located raises one of these. Both are swallowed, so a bad
    // key never turns a mere grid sync into an error for the user.
    try {
        controller->LocateByKey(GetCurrentKey());
    } catch (const EVariantError&) {
    } catch (const EDatabaseError&) {
    }
}

// ---- properties ---------------------------------------------------------------------------------

TClass TcxCustomDBLookupEditProperties::StaticClass()
{
    return DefineClass<TcxCustomDBLookupEditProperties, TcxCustomLookupEditProperties>("TcxCustomDBLookupEditProperties");
}

void TcxCustomDBLookupEditProperties::Destroy()
{
    // Must come before the notificator is reset, because releasing the field unregisters it there.
    // It also frees the internal data source.
    SetLookupField(nullptr);
    lookupFieldNotificator_.reset();
    lookupList_.reset();
    TcxCustomLookupEditProperties::Destroy();
}

void TcxCustomDBLookupEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomDBLookupEditProperties>(source);
    if (!other) {
        TcxCustomLookupEditProperties::Assign(source);
        return;
    }
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    TcxCustomLookupEditProperties::Assign(source);
    // Under a lookup field the key fields come from that field, and SetKeyFieldNames would raise
    // here, so they are copied only when the list is defined by hand.
    if (!IsDefinedByLookup())
        SetKeyFieldNames(other->KeyFieldNames());
}

// The order matters: the cache is emptied first, since its texts may belong to the old list;
// CheckLookup then adopts or drops the lookup field; CheckLookupColumn reads the field just
// adopted. The inherited notice goes last, so listeners see a finished definition.
void TcxCustomDBLookupEditProperties::Changed()
{
    CheckLookupList();
    CheckLookup();
    CheckLookupColumn();
    TcxCustomLookupEditProperties::Changed();
}

// ---- the lookup-field definition ----------------------------------------------------------------

TField* TcxCustomDBLookupEditProperties::GetDataField()
{
    IcxEditDefaultValuesProvider* provider = IDefaultValuesProvider();
    // A provider that is not a data-set one, or none at all, gives no field, and the list is then
    // defined by hand.
    auto* db = provider ? As<TcxCustomDBEditDefaultValuesProvider>(provider->GetInstance()) : nullptr;
    return db ? db->Field() : nullptr;
}

TField* TcxCustomDBLookupEditProperties::GetLookupField()
{
    TField* field = GetDataField();
    return field && field->Lookup() ? field : nullptr;
}

std::string TcxCustomDBLookupEditProperties::GetLookupResultFieldName()
{
    // Reads the adopted field, not the currently bound one, so the answer changes only when
    // SetLookupField has run.
    return lookupField_ ? lookupField_->LookupResultField() : std::string();
}

void TcxCustomDBLookupEditProperties::DefineByLookupError()
{
    DatabaseError(db_messages::SPropDefByLookup);
}

void TcxCustomDBLookupEditProperties::CheckLookup() { SetLookupField(GetLookupField()); }

void TcxCustomDBLookupEditProperties::CheckLookupColumn()
{
    const std::string name = GetLookupResultFieldName();
    if (!name.empty())
        DBLookupGridCheckColumnByFieldName(name);
}

// Copies the definition of the adopted field into the grid. For a field with key "Id" and result
// "Name", a grid without a Name column has its columns replaced by that single one, while a grid
// that already has it keeps all its columns; the key field becomes Id either way.
void TcxCustomDBLookupEditProperties::DefineByLookupField()
{
    TcxDBDataController* controller = GetDBLookupGridDataController();
    if (!controller)
        return;
    // Lets the setters below pass their DefineByLookupError test, which otherwise rejects any
    // change while a lookup field defines the list.
    defining_ = true;
    quelvo::sys::ScopeGuard done([this] { defining_ = false; });
    controller->SetDataSource(lookupDataSource_.get());
    const std::string result = lookupField_->LookupResultField();
    if (GetDBLookupGridColumnIndexByFieldName(result) == -1)
        SetListFieldNames(result);
    SetKeyFieldNames(lookupField_->LookupKeyFields());
    // This does not decide which column is shown: with a lookup field adopted,
    // GetDisplayColumnIndex finds the result column by name, wherever it stands.
    SetListFieldIndex(0);
}

void TcxCustomDBLookupEditProperties::SetLookupField(TField* value)
{
    // Besides saving work this ends a recursion: defining the list can call Changed(), which comes
    // back here through CheckLookup. The field is stored before DefineByLookupField runs, so the
    // inner call finds it equal and returns.
    if (lookupField_ == value)
        return;
    if (lookupField_)
        lookupFieldNotificator_->RemoveSender(lookupField_);
    lookupField_ = value;
    if (!value) {
        // Only the internal source goes; key field names and columns taken from the field are not
        // reset here.
        lookupDataSource_.reset();
        return;
    }
    // Created with the first field and then kept for later ones. The field belongs to its data
    // set, so its destruction must be heard of, or lookupField_ would dangle.
    if (!lookupFieldNotificator_) {
        lookupFieldNotificator_.reset(CreateObject<TcxFreeNotificator>(nullptr));
        lookupFieldNotificator_->OnComponentFreed =
            TcxFreeNotificationEvent::Bind(this, &TcxCustomDBLookupEditProperties::LookupFieldFreeNotification);
    }
    lookupFieldNotificator_->AddSender(value);
    if (!lookupDataSource_)
        lookupDataSource_.reset(CreateObject<TDataSource>(nullptr));
    lookupDataSource_->SetDataSet(value->LookupDataSet());
    DefineByLookupField();
    if (TcxDBDataController* controller = GetDBLookupGridDataController())
        CheckCircularLink(controller->DataSource());
}

void TcxCustomDBLookupEditProperties::LookupFieldFreeNotification(TComponent* field)
{
    // The test ignores a notice about a field that has already been replaced.
    if (field == lookupField_)
        SetLookupField(nullptr);
}

namespace {
// Whether the data set or one of its masters is the source's data set.
bool IsLinkedToDataSet(TDataSource* source, TDataSet* dataSet)
{
    TDataSet* target = source ? source->DataSet() : nullptr;
    // Bounded: master chains are short, and a malformed ring must not hang.
    for (int depth = 0; dataSet && target && depth < 256; ++depth) {
        if (dataSet == target)
            return true;
        // Climb to the master. With a bound data set Orders whose master is Customers, and a list
        // on Customers, the first pass compares Orders, the second Customers, and the link counts
        // as circular.
        TDataSource* master = dataSet->DataSource();
        dataSet = master ? master->DataSet() : nullptr;
    }
    return false;
}
}  // namespace

void TcxCustomDBLookupEditProperties::CheckCircularLink(TDataSource* source)
{
    TField* field = GetDataField();
    // Locating a key in the list moves its data set's cursor; were that the bound data set or a
    // master of it, looking up a text would move the very record being edited.
    if (field && IsLinkedToDataSet(source, field->DataSet()))
        DatabaseError(db_messages::SCircularDataLink);
}

TcxDataEditValueSource TcxCustomDBLookupEditProperties::GetEditValueSource(bool editFocused)
{
    // With a lookup field the focused editor works on the key, and the unfocused one takes the
    // text the field already supplies.
    if (lookupField_)
        return editFocused ? evsKey : evsText;
    return TcxCustomLookupEditProperties::GetEditValueSource(editFocused);
}

int TcxCustomDBLookupEditProperties::GetDisplayColumnIndex()
{
    const std::string result = GetLookupResultFieldName();
    // The result is -1 when the grid lacks the result column, which GetListField answers with no
    // field.
    if (!result.empty())
        return GetDBLookupGridColumnIndexByFieldName(result);
    return TcxCustomLookupEditProperties::GetDisplayColumnIndex();
}

void TcxCustomDBLookupEditProperties::SetDisplayColumnIndex(int index)
{
    if (IsDefinedByLookup() && !defining_)
        DefineByLookupError();
    TcxCustomLookupEditProperties::SetDisplayColumnIndex(index);
}

void TcxCustomDBLookupEditProperties::CheckLookupList()
{
    if (lookupList_)
        lookupList_->Clear();
    // The controller's mode is set again on each check, so it follows the lookup list even after
    // the list was created or dropped.
    if (TcxDBDataController* controller = GetDBLookupGridDataController())
        controller->DataModeController().SetGridMode(IsUseLookupList());
}

TAlignment TcxCustomDBLookupEditProperties::GetDefaultHorzAlignment()
{
    TField* field = GetListField();
    return field ? field->Alignment() : TcxCustomLookupEditProperties::GetDefaultHorzAlignment();
}

int TcxCustomDBLookupEditProperties::GetDefaultMaxLength()
{
    TField* field = GetListField();
    return field ? field->Size() : TcxCustomLookupEditProperties::GetDefaultMaxLength();
}

TClass TcxCustomDBLookupEditProperties::GetContainerClass() { return TcxCustomDBLookupEdit::StaticClass(); }

TClass TcxCustomDBLookupEditProperties::GetLookupDataClass() { return TcxCustomDBLookupEditLookupData::StaticClass(); }

bool TcxCustomDBLookupEditProperties::GetIncrementalFiltering()
{
    // Filtering as the user types needs every record at hand, and grid mode holds only a part of
    // them.
    return !IsListGridMode() && TcxCustomLookupEditProperties::GetIncrementalFiltering();
}

bool TcxCustomDBLookupEditProperties::IsListGridMode()
{
    TcxDBDataController* controller = GetDBLookupGridDataController();
    // Asks the controller rather than lookupList_, so searches follow the mode the controller
    // really works in.
    return controller && controller->IsGridMode();
}

TField* TcxCustomDBLookupEditProperties::GetListField()
{
    const int index = GetListIndex();
    return index == -1 ? nullptr : GetDBLookupGridColumnField(index);
}

std::string TcxCustomDBLookupEditProperties::KeyFieldNames()
{
    TcxDBDataController* controller = GetDBLookupGridDataController();
    return controller ? controller->KeyFieldNames() : std::string();
}

void TcxCustomDBLookupEditProperties::SetKeyFieldNames(const std::string& value)
{
    if (IsDefinedByLookup() && !defining_)
        DefineByLookupError();
    TcxDBDataController* controller = GetDBLookupGridDataController();
    if (!controller)
        return;
    // One notice once the controller is done: the editor's change handler
    // its data change raises may free the editor, and the controller with it.
    const bool differs = value != controller->KeyFieldNames();
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this, differs] { EndUpdate(differs); });
    controller->SetKeyFieldNames(value);
}

std::string TcxCustomDBLookupEditProperties::ListFieldNames()
{
    std::string names;
    // Joins the columns in grid order, so columns Id and Name give "Id;Name" and an empty grid
    // gives an empty string.
    for (int i = 0; i < GetLookupGridColumnCount(); ++i)
        names += (i ? ";" : "") + GetDBLookupGridColumnFieldName(i);
    return names;
}

void TcxCustomDBLookupEditProperties::SetListFieldNames(const std::string& value)
{
    // Compared as text and before the rebuild, so "Id;Name" against "Name;Id" counts as a change.
    // The columns are rebuilt even when nothing differs.
    const bool differs = value != ListFieldNames();
    // The rebuild's own data change is not a change of the properties.
    DisableChanging();
    DBLookupGridBeginUpdate();
    {
        quelvo::sys::ScopeGuard end([this] {
            // The grid's update ends while changes are still disabled, so the data change it
            // raises is absorbed; in the reverse order it would count as a change of the
            // properties.
            DBLookupGridEndUpdate();
            EnableChanging();
        });
        DBLookupGridCreateColumnsByFieldNames(value);
        // New names may leave out the lookup field's result column, so it is put back before the
        // display index is checked against the final set of columns.
        CheckLookupColumn();
        CheckDisplayColumnIndex();
    }
    // Placed after the inner block, where changes are enabled again.
    if (differs)
        Changed();
}

void TcxCustomDBLookupEditProperties::SetIsUseLookupList(bool value)
{
    if (value == IsUseLookupList())
        return;
    if (value)
        lookupList_.reset(CreateObject<TcxLookupList>());
    else
        lookupList_.reset();
    // Goes through CheckLookupList, which passes the new mode to the controller.
    Changed();
}

Variant TcxCustomDBLookupEditProperties::GetNullKey()
{
    const std::string names = KeyFieldNames();
    // The null key has the shape of a real key: plain Null for "Id", an array of two Nulls for
    // "Id;Line".
    if (!IsMultipleFieldNames(names))
        return Variant::Null();
    std::vector<Variant> nulls(static_cast<std::size_t>(GetFieldNamesCount(names)), Variant::Null());
    return VarArrayOf(nulls);
}

bool TcxCustomDBLookupEditProperties::IsPickMode()
{
    const std::string names = KeyFieldNames();
    TcxDBDataController* controller = GetDBLookupGridDataController();
    if (names.empty() || IsMultipleFieldNames(names) || !controller || !controller->DataSet())
        return false;
    TField* list = GetListField();
    // True only when the single key field is also the shown field, so that key and text are the
    // same value. The fields are compared by pointer, hence within the list's own data set.
    return list && controller->DataSet()->FindField(names) == list;
}

// ---- locks --------------------------------------------------------------------------------------

void TcxCustomDBLookupEditProperties::LockDataChanged()
{
    TcxCustomLookupEditProperties::LockDataChanged();
    TcxDBDataController* controller = GetDBLookupGridDataController();
    const bool gridMode = controller && controller->IsGridMode();
    if (gridMode)
        controller->LockGridModeNotify();
    // Remembers the mode at locking time, because it may change before the unlock. If an outer
    // lock stores false and grid mode then goes on, an inner lock stores true; the inner unlock
    // releases the grid-mode notice and the outer one leaves it alone.
    gridModeLocks_.push_back(gridMode);
}

void TcxCustomDBLookupEditProperties::UnlockDataChanged()
{
    // With no recorded lock only the inherited unlock runs.
    if (!gridModeLocks_.empty()) {
        const bool gridMode = gridModeLocks_.back();
        gridModeLocks_.pop_back();
        if (gridMode)
            if (TcxDBDataController* controller = GetDBLookupGridDataController())
                controller->UnlockGridModeNotify();
    }
    TcxCustomLookupEditProperties::UnlockDataChanged();
}

template <class F>
void TcxCustomDBLookupEditProperties::WithDataChangedLocked(F&& proc)
{
    LockDataChanged();
    // The guard unlocks even if proc throws, so the lock stack stays balanced.
    quelvo::sys::ScopeGuard unlock([this] { UnlockDataChanged(); });
    proc();
}

// ---- key and text -------------------------------------------------------------------------------

namespace {
// Locating posts or cancels a record being edited in the list data set, so a
// lookup made while it is edited (its own notifications included) only reads.
bool IsBrowsing(TDataSet* dataSet) { return dataSet && dataSet->State() == dsBrowse; }
}  // namespace

// Needs a data controller; GetDisplayLookupText tests for one before calling.
std::string TcxCustomDBLookupEditProperties::LoadedDisplayText(const Variant& key)
{
    TcxDBDataController* controller = GetDBLookupGridDataController();
    int record = -1;
    try {
        record = controller->FindRecordIndexByKey(key);
    } catch (const EVariantError&) {
        // A key of an unfitting type counts as not found and gives an empty text.
        record = -1;
    }
    return record == -1 ? std::string() : controller->GetDisplayText(record, GetListIndex());
}

std::string TcxCustomDBLookupEditProperties::LocateDisplayText(const Variant& key)
{
    std::string text;
    WithDataChangedLocked([&] {
        TDataSet* dataSet = GetDBLookupGridDataController()->DataSet();
        TField* list = GetListField();
        try {
            // The text is read from the record Locate has just made current, and the cursor is
            // left there. Outside browse state nothing is located and the text stays empty.
            if (IsBrowsing(dataSet) && list && dataSet->Locate(KeyFieldNames(), key))
                text = list->AsString();
        } catch (const EVariantError&) {
        } catch (const EDatabaseError&) {
        }
    });
    return text;
}

std::string TcxCustomDBLookupEditProperties::GetDisplayLookupText(const Variant& key)
{
    if (GetListIndex() == -1 || !GetDBLookupGridDataController())
        return {};
    if (!IsListGridMode() || !lookupList_)
        return LoadedDisplayText(key);
    int index = 0;
    // On a miss, index receives the place where the key belongs, and the Insert below relies on
    // it.
    if (lookupList_->Find(key, index))
        return lookupList_->Items(index).DisplayText;
    TDataSet* dataSet = GetDBLookupGridDataController()->DataSet();
    // While the list is being edited or inserted into, nothing can be located, so the empty answer
    // is not cached; otherwise the key would stay without text after the edit ended. A closed data
    // set does pass this test, and its empty text is kept until the list is cleared.
    if (dataSet && dataSet->Active() && !IsBrowsing(dataSet))
        return {};
    const std::string text = LocateDisplayText(key);
    // Misses are kept too, so an unknown key is looked for once.
    lookupList_->Insert(index, key, text);
    return text;
}

int TcxCustomDBLookupEditProperties::FindInGridMode(int itemIndex, const std::string& text, bool partial)
{
    int record = -1;
    WithDataChangedLocked([&] {
        TcxDBDataController* controller = GetDBLookupGridDataController();
        TDataSet* dataSet = controller->DataSet();
        TField* field = controller->GetItemField(itemIndex);
        if (!IsBrowsing(dataSet) || !field)
            return;
        // Case never matters here, and a partial search also accepts the start of a value, so "an"
        // finds "Anna".
        TLocateOptions options{loCaseInsensitive};
        if (partial)
            options.Include(loPartialKey);
        try {
            if (dataSet->Locate(field->FieldName(), Variant(text), options))
                record = controller->GetFocusedRecordIndex();
        } catch (const EVariantError&) {
        } catch (const EDatabaseError&) {
        }
    });
    return record;
}

int TcxCustomDBLookupEditProperties::FindByText(int itemIndex, const std::string& text, bool partial)
{
    if (!IsListGridMode())
        return TcxCustomLookupEditProperties::FindByText(itemIndex, text, partial);
    // The grid-mode search needs a column to take the field name from.
    if (itemIndex == -1)
        return -1;
    return FindInGridMode(itemIndex, text, partial);
}

// ---- the editor ---------------------------------------------------------------------------------

TClass TcxCustomDBLookupEdit::StaticClass()
{
    return DefineClass<TcxCustomDBLookupEdit, TcxCustomLookupEdit>("TcxCustomDBLookupEdit");
}

TClass TcxCustomDBLookupEdit::GetPropertiesClass() const { return TcxCustomDBLookupEditProperties::StaticClass(); }

bool TcxCustomDBLookupEdit::IsValidChar(char key)
{
    TField* field = ActiveProperties()->GetListField();
    // Without a list field there is no rule to apply and any character is accepted.
    return field ? field->IsValidChar(key) : true;
}

// The key is stored as it is, so an array key for several key fields becomes an array edit value.
void TcxCustomDBLookupEdit::LookupKeyToEditValue(const Variant& key, Variant& value) { value = key; }
