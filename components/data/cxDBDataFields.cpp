/*
 * Ties the fields, filter criteria and summary items of a data controller to a data set. A data
 * field holds either a direct binding with a list of owned sub fields, or a reference to another
 * data field whose binding it reads through Source. Freed data set fields are reported through
 * RemoveNotification, which drops the binding. A filter change runs through Update: a pending edit
 * is posted, the application's handler is called, the filter text may be pushed to the data set,
 * and only then does the inherited update run. Summary items can own an internal field, looked up
 * by name through the controller.
 */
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

// ---- TcxDBDataField ------------------------------------------------------------

hostlib::TClass TcxDBDataField::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataField, TcxCustomDataField>("TcxDBDataField");
}

// Unlinks from the parent first, since the parent's ClearFields loop relies on this removal to
// make progress. The sub fields go next, while this object is still whole enough for them to call
// RemoveField on it.
void TcxDBDataField::Destroy()
{
    if (parentField_) parentField_->RemoveField(this);
    ClearFields();
    TcxCustomDataField::Destroy();
}

// Follows a single step only: the target of a reference is taken as it is, even if it refers to a
// further field.
const TcxDBDataField* TcxDBDataField::Source() const
{
    auto* reference = hostlib::As<TcxDBDataField>(ReferenceField());
    return reference ? reference : this;
}

hostlib::TField* TcxDBDataField::Field() const
{
    return Source()->field_;
}

// A field that is already being destroyed counts as null, so no binding to a dying object is made.
// A real change also frees the sub fields, as they belonged to the old binding; setting the same
// field again keeps them. Reference fields ignore the call because they read their source's
// binding.
void TcxDBDataField::SetField(hostlib::TField* value)
{
    if (ReferenceField()) return;
    if (value && value->IsDestroying()) value = nullptr;
    if (field_ == value) return;
    TcxCustomDataController* controller = DataController();
    hostlib::TComponent* notifier = controller ? controller->Notifier() : nullptr;
    // Other fields may be bound to the old field: its notice stays.
    field_ = value;
    // The notifier hears when the field is freed, which is what lets RemoveNotification clear
    // field_ before it dangles.
    if (field_ && notifier) field_->FreeNotification(notifier);
    ClearFields();
}

bool TcxDBDataField::IsLookup() const
{
    hostlib::TField* field = Field();
    return field && field->Lookup();
}

int TcxDBDataField::FieldCount() const
{
    return static_cast<int>(Source()->fields_.size());
}

// A bad index throws std::out_of_range; a negative one turns into a huge size_t and fails the same
// way.
TcxDBDataField* TcxDBDataField::Fields(int index) const
{
    return Source()->fields_.at(static_cast<std::size_t>(index));
}

// Appends to the list without clearing it. A field with two sub fields adds those two and not
// itself; one with none adds itself. Sub fields are not expanded further.
void TcxDBDataField::GetLeafFields(std::vector<TcxCustomDataField*>& list)
{
    if (FieldCount() == 0) {
        list.push_back(this);
        return;
    }
    for (int i = 0; i < FieldCount(); ++i) list.push_back(Fields(i));
}

// Adding the same field twice to one parent is silently accepted, so the duplicate test must come
// before the parent test. A field held by another parent is refused, because two owners would both
// free it.
void TcxDBDataField::AddField(TcxDBDataField* field)
{
    if (std::find(fields_.begin(), fields_.end(), field) != fields_.end()) return;
    if (field->parentField_) throw EcxInvalidDataControllerOperation("ADataField.FParentField <> nil");
    fields_.push_back(field);
    field->parentField_ = this;
}

// Only breaks the link; the field is not freed here and belongs to the caller afterwards.
void TcxDBDataField::RemoveField(TcxDBDataField* field)
{
    const auto it = std::find(fields_.begin(), fields_.end(), field);
    if (it == fields_.end()) return;
    fields_.erase(it);
    field->parentField_ = nullptr;
}

// Each freed sub field removes itself from fields_ through its parentField_, so the list shrinks
// by one per pass. A sub field whose parentField_ did not point here would keep the loop from
// ending.
void TcxDBDataField::ClearFields()
{
    while (!fields_.empty()) fields_.back()->Free();
}

// Moves the binding instead of copying it: the source ends with no field and no sub fields, so
// destroying it later cannot free what now belongs here.
void TcxDBDataField::Reassign(TcxCustomDataField* source)
{
    TcxCustomDataField::Reassign(source);
    auto* other = hostlib::As<TcxDBDataField>(source);
    if (!other) return;
    field_ = other->field_;
    other->field_ = nullptr;
    fields_ = std::move(other->fields_);
    other->fields_.clear();
    // Without the new parent, a sub field would try to remove itself from the old owner and stay
    // in this list.
    for (TcxDBDataField* sub : fields_) sub->parentField_ = this;
}

// A lookup value cannot be edited directly, only through its key, and then only if every key field
// accepts a value. With two key fields of which one is read-only, the answer is false.
bool TcxDBDataField::CanModify(TcxDataEditValueSource source) const
{
    if (IsUnbound()) return TcxCustomDataField::CanModify(source);
    if (!TcxCustomDataField::CanModify(source) || !Field()) return false;
    if (!IsLookup()) return IsFieldCanModify(Field(), source == evsValue);
    if (source != evsKey || FieldCount() == 0) return false;
    for (int i = 0; i < FieldCount(); ++i)
        if (!Fields(i)->CanModify(evsValue)) return false;
    return true;
}

bool TcxDBDataField::IsUnbound() const
{
    return !IsInternal() && fieldName_.empty() && !Field() && ValueDef() != nullptr;
}

// Grid mode decides first, whatever the binding. Otherwise a bound field gives false and one
// without a field gives true, except an unbound field while the controller is in its unbound copy.
bool TcxDBDataField::IsValueDefInternal() const
{
    auto* controller = hostlib::As<TcxDBDataController>(DataController());
    if (controller && controller->IsGridMode()) return true;
    if (Field()) return false;
    return !(IsUnbound() && controller && controller->InUnboundCopy());
}

void TcxDBDataField::RemoveNotification(hostlib::TComponent* component)
{
    if (ReferenceField()) return;
    TcxCustomDataField::RemoveNotification(component);
    // The second test covers a null component, which would otherwise match an empty binding.
    if (component != field_ || !field_) return;
    // A data set reopened by a detail's First frees its default fields
    // while the link still counts it open: the load binds the new ones.
    auto* controller = hostlib::As<TcxDBDataController>(DataController());
    if (controller) {
        TcxDBDataProvider& provider = controller->DBProvider();
        hostlib::TDataSet* dataSet = provider.DataSet();
        if (provider.IsInFirst() && provider.DataLink().Active() && dataSet && !dataSet->Active())
            provider.SetFieldsRecreatedByFirst();
    }
    SetField(nullptr);
    Changed();
}

// Repeats until value type and text storage both agree with the field, since recreating the data
// or notifying the controller may change the item's value source. When the type differs, the first
// pass sets it and notifies, and a later pass that finds no difference returns.
void TcxDBDataField::SetPropertiesByField(hostlib::TField* field)
{
    if (ReferenceField()) return;
    TcxCustomDataController* controller = DataController();
    for (;;) {
        const bool byText = !IsInternal() && controller && Index() < controller->GetItemCount() &&
                            controller->GetItemValueSource(Index()) == evsText;
        const bool textStored = IsFieldFormatted(field, byText);
        TcxValueTypeClass valueType = GetValueTypeClassByField(field);
        const bool typeChanged = valueType != ValueTypeClass();
        if (!typeChanged && textStored == TextStored()) return;
        // Storage flag and value type change together inside one recreate bracket, so the data is
        // not rebuilt with only one of them set.
        BeginRecreateData();
        SetTextStored(textStored);
        SetValueTypeClass(valueType);
        EndRecreateData();
        if (typeChanged && controller) NotifyValueTypeChanged(*controller);
    }
}

void TcxDBDataField::NotifyValueTypeChanged(TcxCustomDataController& controller)
{
    if (!IsInternal()) controller.DoValueTypeClassChanged(Index());
    // Fields that refer to this one share its values, so their items must learn of the new type
    // too. Internal fields are skipped here as above.
    for (int i = 0; i < controller.Fields().Count(); ++i) {
        TcxCustomDataField* other = controller.Fields().Items(i);
        if (other != this && other->ReferenceField() == this && !other->IsInternal())
            controller.DoValueTypeClassChanged(other->Index());
    }
}

// ---- filter criteria -----------------------------------------------------------

hostlib::TClass TcxDBDataFilterCriteriaItem::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataFilterCriteriaItem, TcxDataFilterCriteriaItem>("TcxDBDataFilterCriteriaItem");
}

// The inherited choice is only a starting point: an adapter found for the data set may adjust it.
TcxFilterOperatorClass TcxDBDataFilterCriteriaItem::GetFilterOperatorClass()
{
    TcxFilterOperatorClass result = TcxDataFilterCriteriaItem::GetFilterOperatorClass();
    auto* controller = hostlib::As<TcxDBDataController>(GetDataController());
    hostlib::TDataSet* dataSet = controller ? controller->DataSet() : nullptr;
    if (TcxDBFilterOperatorAdapter* adapter = cxGetFilterOperatorAdapter(dataSet))
        adapter->PrepareOperatorClass(this, dataSet, result);
    return result;
}

hostlib::TClass TcxDBDataFilterCriteria::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataFilterCriteria, TcxDataFilterCriteria>(
        "TcxDBDataFilterCriteria", [](hostlib::ClassBuilder<TcxDBDataFilterCriteria>& b) {
            using F = TcxDBDataFilterCriteria;
            // The defaults of AutoDataSetFilter and IgnoreOrigin must stay in step with the values
            // RestoreDefaults sets.
            b.Property("AutoDataSetFilter", &F::AutoDataSetFilter, &F::SetAutoDataSetFilter).Default(false);
            b.Property("DateTimeFormat", &F::DateTimeFormat, &F::SetDateTimeFormat);
            b.Property("IgnoreOrigin", &F::IgnoreOrigin, &F::SetIgnoreOrigin).Default(true);
            b.Property("TranslateBetween", &F::TranslateBetween, &F::SetTranslateBetween).Default(false);
            b.Property("TranslateIn", &F::TranslateIn, &F::SetTranslateIn).Default(false);
            b.Property("SupportedLike", &F::SupportedLike, &F::SetSupportedLike).Default(true);
            b.EventProperty("OnBeforeChange", &F::OnBeforeChange);
            b.EventProperty("OnFormatFilterTextValue", &F::OnFormatFilterTextValue);
        });
}

TcxDBDataController* TcxDBDataFilterCriteria::DBController() const
{
    return hostlib::As<TcxDBDataController>(DataController());
}

void TcxDBDataFilterCriteria::Assign(hostlib::TPersistent* source)
{
    auto* other = hostlib::As<TcxDBDataFilterCriteria>(source);
    if (!other) {
        TcxDataFilterCriteria::Assign(source);
        return;
    }
    // The scope spans the inherited copy and both setters, each of which may call Changed. Event
    // handlers are copied separately by AssignEvents.
    hostlib::UpdateScope scope(*this);
    TcxDataFilterCriteria::Assign(source);
    SetAutoDataSetFilter(other->autoDataSetFilter_);
    SetIgnoreOrigin(other->ignoreOrigin_);
}

void TcxDBDataFilterCriteria::AssignEvents(hostlib::TPersistent* source)
{
    TcxDataFilterCriteria::AssignEvents(source);
    if (auto* other = hostlib::As<TcxDBDataFilterCriteria>(source)) {
        OnBeforeChange = other->OnBeforeChange;
        OnFormatFilterTextValue = other->OnFormatFilterTextValue;
    }
}

void TcxDBDataFilterCriteria::RestoreDefaults()
{
    hostlib::UpdateScope scope(*this);
    TcxDataFilterCriteria::RestoreDefaults();
    SetAutoDataSetFilter(false);
    SetIgnoreOrigin(true);
}

void TcxDBDataFilterCriteria::SetAutoDataSetFilter(bool value)
{
    if (autoDataSetFilter_ == value) return;
    autoDataSetFilter_ = value;
    Changed();
}

void TcxDBDataFilterCriteria::SetIgnoreOrigin(bool value)
{
    if (ignoreOrigin_ == value) return;
    ignoreOrigin_ = value;
    Changed();
}

// Smart refresh overrides the setting, so the stored flag alone does not tell whether the data set
// does the filtering.
bool TcxDBDataFilterCriteria::IsAutoDataSetFilter() const
{
    TcxDBDataController* controller = DBController();
    return autoDataSetFilter_ && !(controller && controller->IsSmartRefresh());
}

// Once the application's handler or the data set takes over the filtering, the controller reports
// that it does none itself; otherwise the inherited answer holds.
bool TcxDBDataFilterCriteria::IsFiltering() const
{
    if (OnBeforeChange.Assigned() || IsAutoDataSetFilter()) return false;
    return TcxDataFilterCriteria::IsFiltering();
}

void TcxDBDataFilterCriteria::FormatFilterTextValue(TcxFilterCriteriaItem* item, const Variant& value,
                                                   std::string& displayValue)
{
    (void)item;
    if (OnFormatFilterTextValue.Assigned()) OnFormatFilterTextValue(this, value, displayValue);
}

// A pending edit must not survive a change of the rows it stands among.
void TcxDBDataFilterCriteria::PostPendingChange()
{
    TcxDBDataController* controller = DBController();
    hostlib::TDataSet* dataSet = controller ? controller->DataSet() : nullptr;
    if (!dataSet) return;
    const hostlib::TDataSetState state = dataSet->State();
    // Other states hold no pending edit, so the controller is left alone.
    if (state != hostlib::dsEdit && state != hostlib::dsInsert && state != hostlib::dsSetKey) return;
    try {
        controller->CheckBrowseMode();
    } catch (...) {
        // If the edit cannot be posted, the filter is switched off before the error goes on. The
        // exception also leaves Update, so neither the handler nor the data set filter is reached.
        SetActive(false);
        throw;
    }
}

void TcxDBDataFilterCriteria::ApplyToDataSet(hostlib::TDataSet* dataSet)
{
    const std::string text = GetFilterText();
    hostlib::TFilterOptions options;
    if (Options().Contains(fcoCaseInsensitive)) options.Include(hostlib::foCaseInsensitive);
    // Active criteria with empty text leave the data set unfiltered. Inactive criteria still hand
    // over their text, but with filtering off.
    const bool filtered = Active() && !text.empty();
    // Setting equal values again is avoided, as each setter may make the data set refresh.
    if (dataSet->Filter() == text && dataSet->FilterOptions() == options && dataSet->Filtered() == filtered) return;
    dataSet->DisableControls();
    // The guard re-enables the controls even if a setter throws, for example on filter text the
    // data set rejects.
    quelvo::sys::ScopeGuard enable([dataSet] { dataSet->EnableControls(); });
    dataSet->SetFilter(text);
    dataSet->SetFilterOptions(options);
    // Comes last so that a filter being switched on starts with the new text and options.
    dataSet->SetFiltered(filtered);
}

void TcxDBDataFilterCriteria::Update()
{
    TcxDBDataController* controller = DBController();
    hostlib::TDataSet* dataSet = controller ? controller->DataSet() : nullptr;
    const bool destroying = IsDestroying();
    // The application's and the data set's handlers may free the controller,
    // and these criteria with it.
    const auto alive = DataController()->AliveToken();
    // During destruction only the inherited update runs. Otherwise the token is tested after each
    // step that can run foreign code, before any member is touched again.
    if (!destroying) {
        PostPendingChange();
        if (!*alive) return;
        // The data set passed to the handler may be null, and the handler is not called while
        // loading.
        if (OnBeforeChange.Assigned() && !IsLoading()) OnBeforeChange(this, dataSet, GetFilterText());
        if (!*alive) return;
        if (IsAutoDataSetFilter() && dataSet) ApplyToDataSet(dataSet);
        if (!*alive) return;
    }
    TcxDataFilterCriteria::Update();
    if (!*alive) return;
    // Filtering may have moved or hidden the focused row, so in sync mode it is checked once the
    // rows are up to date.
    if (!destroying && controller && controller->DBProvider().IsSyncMode()) controller->CheckFocusedRow();
}

// ---- summary items ---------------------------------------------------------------

hostlib::TClass TcxDBDataSummaryItem::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataSummaryItem, TcxDataSummaryItem>(
        "TcxDBDataSummaryItem", [](hostlib::ClassBuilder<TcxDBDataSummaryItem>& b) {
            b.Property("FieldName", &TcxDBDataSummaryItem::FieldName, &TcxDBDataSummaryItem::SetFieldName);
        });
}

void TcxDBDataSummaryItem::Destroy()
{
    TcxCustomDataController* controller = GetDataController();
    // A controller being torn down frees its fields itself.
    if (dataField_ && controller && !controller->IsDestroying()) dataField_->Free();
    dataField_ = nullptr;
    TcxDataSummaryItem::Destroy();
}

// The item's own field, made from its field name, takes precedence over the inherited one.
TcxCustomDataField* TcxDBDataSummaryItem::DataField() const
{
    return dataField_ ? dataField_ : TcxDataSummaryItem::DataField();
}

// Without a database controller only the name is stored and no internal field is set up.
void TcxDBDataSummaryItem::SetFieldName(const std::string& value)
{
    if (fieldName_ == value) return;
    fieldName_ = value;
    auto* controller = hostlib::As<TcxDBDataController>(GetDataController());
    if (!controller) return;
    controller->UpdateInternalKeyFields(value, dataField_);
}

void TcxDBDataSummaryItem::Assign(hostlib::TPersistent* source)
{
    auto* other = hostlib::As<TcxDBDataSummaryItem>(source);
    if (!other) {
        TcxDataSummaryItem::Assign(source);
        return;
    }
    TcxDataSummaryItem::Assign(source);
    // Goes through the setter so that this item gets a field from its own controller; copying the
    // source's pointer would leave two items freeing one field.
    SetFieldName(other->fieldName_);
}

