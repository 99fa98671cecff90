/*
 * Helps with reading, writing and naming data-set fields, picks adapters by data-set class, and
 * ties one editor to one field. Data-set events reach TcxCustomFieldDataLink, which finds its
 * field again by name and tells the TcxCustomDBDataBinding that owns it. Values travel the other
 * way through SetStoredValue, which gets the data set into edit mode before it writes. Link and
 * binding share the binding's refresh count: while it is above zero, the link leaves its modified
 * flag as it is and the binding passes on no DataChange.
 */
#include "components/data/cxDB.h"

#include <algorithm>

#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/properties.h"
#include "platform/hostlib/data/datalink.h"
#include "platform/hostlib/data/dataset.h"
#include "platform/system/scope_guard.h"

using hostlib::TField;
using hostlib::Variant;
using quelvo::sys::ScopeGuard;

hostlib::TClass TcxDBAdapterItem::StaticClass()
{
    return hostlib::DefineClass<TcxDBAdapterItem, hostlib::TObject>("TcxDBAdapterItem");
}
hostlib::TClass TcxDBAdapterList::StaticClass()
{
    return hostlib::DefineClass<TcxDBAdapterList, hostlib::TObject>("TcxDBAdapterList");
}
hostlib::TClass TcxCustomFieldDataLink::StaticClass()
{
    return hostlib::DefineClass<TcxCustomFieldDataLink, hostlib::TDataLink>("TcxCustomFieldDataLink");
}
hostlib::TClass TcxCustomDBDataBinding::StaticClass()
{
    using B = TcxCustomDBDataBinding;
    return hostlib::DefineClass<TcxCustomDBDataBinding, TcxCustomDataBinding>(
        "TcxCustomDBDataBinding", [](hostlib::ClassBuilder<TcxCustomDBDataBinding>& b) {
            b.Property("DataField", [](const B& binding) { return binding.DataField(); }, &B::SetDataField);
            b.Property("DataSource", &B::DataSource, &B::SetDataSource);
        });
}

// ---- field helpers -------------------------------------------------------------

bool IsBinaryFieldType(hostlib::TFieldType type)
{
    using namespace hostlib;
    // Memos are in the list too, so a text memo is treated like a blob by the checks below.
    switch (type) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftADT: case ftArray: case ftReference: case ftDataSet:
        return true;
    default:
        return false;
    }
}

// An aggregate field hands back its Value without the null test; other fields give Null when they
// are null.
Variant GetFieldValue(TField* field)
{
    if (hostlib::Is<hostlib::TAggregateField>(field)) return field->Value();
    if (field->IsNull()) return Variant::Null();
    return field->Value();
}

void SetFieldValue(TField* field, const Variant& value)
{
    // The mask strips the modifier bits of the variant type, leaving the base type to compare. A
    // plain double meant for a date field is set as a date and time; a variant that already holds
    // a date has another base type and goes through SetValue.
    if (hostlib::Is<hostlib::TDateTimeField>(field) && (value.VarType() & hostlib::varTypeMask) == hostlib::varDouble)
        field->SetAsDateTime(value.AsDouble());
    else
        field->SetValue(value);
}

Variant GetDataSetValues(hostlib::TDataSet*, const std::vector<TField*>& fields)
{
    if (fields.empty()) return Variant::Null();
    // One field gives its bare value, not an array of one, and SetDataSetValues expects the same
    // shape back. Two fields holding 7 and null give an array of 7 and Null.
    if (fields.size() == 1) return GetFieldValue(fields.front());
    std::vector<Variant> values;
    values.reserve(fields.size());
    for (TField* field : fields) values.push_back(GetFieldValue(field));
    return Variant::ArrayOf(values);
}

// The value must have the shape GetDataSetValues returns: bare for one field, otherwise an array
// with at least as many elements as there are fields, in the same order.
void SetDataSetValues(hostlib::TDataSet*, const std::vector<TField*>& fields, const Variant& value)
{
    if (fields.empty()) return;
    if (fields.size() == 1) {
        SetFieldValue(fields.front(), value);
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) SetFieldValue(fields[i], value[static_cast<int>(i)]);
}

void GetFieldNames(const std::string& names, std::vector<std::string>& list)
{
    list = hostlib::SplitFieldNames(names);
}

int GetFieldNamesCount(const std::string& names)
{
    return static_cast<int>(hostlib::SplitFieldNames(names).size());
}

// "ID;Code" splits into two names and gives true; "ID" gives false.
bool IsMultipleFieldNames(const std::string& names)
{
    return GetFieldNamesCount(names) > 1;
}

// Compares the whole texts without regard to case, so "id" equals "ID", but "ID;Code" and
// "Code;ID" differ because the order counts.
bool IsEqualFieldNames(const std::string& name1, const std::string& name2)
{
    return hostlib::AnsiUpperCase(name1) == hostlib::AnsiUpperCase(name2);
}

// Changes the name in place: "Unit Price" becomes "[Unit Price]". Call it once per name, since a
// bracketed name is no identifier either and would be bracketed again.
void CheckFilterFieldName(std::string& name)
{
    if (!hostlib::IsValidIdent(name)) name = "[" + name + "]";
}

std::string GetFilterFieldName(TField* field, bool ignoreOrigin)
{
    if (!field) return std::string();
    std::string name = ignoreOrigin ? std::string() : field->Origin();
    // A non-empty origin is returned exactly as the field holds it; only the field name goes
    // through the bracket check.
    if (name.empty()) {
        name = field->FieldName();
        CheckFilterFieldName(name);
    }
    return name;
}

bool IsFieldCanModify(TField* field, bool isValueSource)
{
    if (!field->CanModify()) return false;
    if (isValueSource) return true;
    // Binary kinds count as changeable here only if an OnSetText handler is there to take the
    // text. With isValueSource the kind does not matter.
    return !(IsBinaryFieldType(field->DataType()) && !field->OnSetText.Assigned());
}

namespace {
template <class F>
bool HasFormats(TField* field)
{
    auto* f = hostlib::As<F>(field);
    return f && (!f->DisplayFormat().empty() || !f->EditFormat().empty());
}

// Each class is asked in turn for its own Currency flag; other numeric fields count as having
// none.
bool CurrencyFlag(TField* field)
{
    if (auto* f = hostlib::As<hostlib::TFloatField>(field)) return f->Currency();
    if (auto* f = hostlib::As<hostlib::TBCDField>(field)) return f->Currency();
    return false;
}
} // namespace

bool IsFieldFormatted(TField* field, bool binaryAnswer)
{
    // A handler or mask settles the answer before the field's kind is looked at, so a memo with
    // OnGetText gives true even when binaryAnswer is false.
    if (field->OnGetText.Assigned() || !field->EditMask().empty()) return true;
    if (IsBinaryFieldType(field->DataType()) || hostlib::Is<hostlib::TBooleanField>(field)) return binaryAnswer;
    if (hostlib::Is<hostlib::TNumericField>(field)) return HasFormats<hostlib::TNumericField>(field) || CurrencyFlag(field);
    if (auto* f = hostlib::As<hostlib::TDateTimeField>(field)) return !f->DisplayFormat().empty();
    if (auto* f = hostlib::As<hostlib::TAggregateField>(field)) return !f->DisplayFormat().empty() || f->Currency();
    return false;
}

bool CanModifyLookupField(TField* field)
{
    hostlib::TDataSet* dataSet = field->DataSet();
    if (!dataSet || field->KeyFields().empty()) return false;
    const std::vector<TField*> keys = dataSet->GetFieldList(field->KeyFields());
    // The empty test is needed because all_of is true for an empty list, which would make a lookup
    // field without resolved keys look changeable. One key that can't be changed is enough for
    // false.
    return !keys.empty() && std::all_of(keys.begin(), keys.end(), [](TField* key) { return key->CanModify(); });
}

// ---- TcxDBAdapterList ----------------------------------------------------------

bool TcxDBAdapterList::FindAdapter(hostlib::TClass dataSetClass, int& index) const
{
    index = -1;
    // Items for descendants stand behind those for their ancestors, so the first match from the
    // end is the nearest. With items for A and then B, where B derives from A, a class derived
    // from B stops at B. Without a match, index is overwritten at each descendant passed and ends
    // at the lowest one.
    for (int i = ItemCount() - 1; i >= 0; --i) {
        hostlib::TClass itemClass = Items(i)->DataSetClass();
        if (dataSetClass->InheritsFrom(itemClass)) {
            index = i;
            return true;
        }
        if (itemClass->InheritsFrom(dataSetClass)) index = i;
    }
    return false;
}

// Keeps the order FindAdapter relies on. The new item goes right behind the nearest ancestor's, or
// in front of the first descendant's, or at the end when no item is related. With an ancestor at 0
// and a descendant at 1, it is inserted at 1 and the descendant moves to 2. A second item for the
// same class lands behind the first and is found before it.
void TcxDBAdapterList::RegisterAdapter(hostlib::TClass dataSetClass, hostlib::TClass adapterItemClass)
{
    hostlib::ObjectPtr<TcxDBAdapterItem> item(hostlib::CreateInstance<TcxDBAdapterItem>(adapterItemClass, dataSetClass));
    int index = -1;
    if (FindAdapter(dataSetClass, index))
        ++index;
    else if (index == -1)
        index = ItemCount();
    items_.insert(items_.begin() + index, std::move(item));
}

// Removes each item that matches both classes exactly; items for ancestors or descendants stay.
void TcxDBAdapterList::UnregisterAdapter(hostlib::TClass dataSetClass, hostlib::TClass adapterItemClass)
{
    std::erase_if(items_, [&](const auto& item) {
        return item->DataSetClass() == dataSetClass && item->ClassType() == adapterItemClass;
    });
}

// ---- TcxCustomFieldDataLink ----------------------------------------------------

void TcxCustomFieldDataLink::Construct(TcxCustomDBDataBinding* binding)
{
    binding_ = binding;
    SetVisualControl(false);
}

hostlib::TComponent* TcxCustomFieldDataLink::DataComponent() const
{
    return binding_ ? binding_->DataComponent() : nullptr;
}

bool TcxCustomFieldDataLink::RefreshDisabled() const
{
    return binding_ && binding_->IsRefreshDisabled();
}

// Finds the field again from its name, as the old pointer may no longer be valid after a change of
// layout or activity. An inactive link or an empty name gives no field. With a data component, the
// lookup is made on its behalf through GetFieldProperty.
void TcxCustomFieldDataLink::UpdateField()
{
    hostlib::TField* field = nullptr;
    if (Active() && !fieldName_.empty()) {
        if (hostlib::TComponent* component = DataComponent())
            field = hostlib::GetFieldProperty(DataSet(), component, fieldName_);
        else
            field = DataSet()->FieldByName(fieldName_);
    }
    SetField(field);
}

void TcxCustomFieldDataLink::SetField(hostlib::TField* value)
{
    if (field_ == value) return;
    // Stored before the notices go out, so that whatever they call already sees the new field.
    // RecordChanged gets null to refresh whichever field is now bound.
    field_ = value;
    if (binding_) binding_->DataSetChange();
    EditingChanged();
    RecordChanged(nullptr);
    UpdateRightToLeft();
}

void TcxCustomFieldDataLink::SetFieldName(const std::string& value)
{
    if (fieldName_ == value) return;
    fieldName_ = value;
    UpdateField();
}

void TcxCustomFieldDataLink::ActiveChanged()
{
    UpdateField();
    // Sent even when UpdateField found the same field, since SetField then returns without telling
    // the binding.
    if (binding_) binding_->DataSetChange();
}

void TcxCustomFieldDataLink::DataEvent(hostlib::TDataEvent event, std::intptr_t info)
{
    if (event != hostlib::deDataSetChange) {
        TDataLink::DataEvent(event, info);
        return;
    }
    // The field is looked up before the inherited handling, so the notices sent from there work
    // with the current field.
    UpdateField();
    TDataLink::DataEvent(event, info);
    if (binding_) binding_->DataSetChange();
}

void TcxCustomFieldDataLink::EditingChanged()
{
    SetEditing(TDataLink::Editing() && CanModify());
}

void TcxCustomFieldDataLink::SetEditing(bool value)
{
    if (editing_ == value) return;
    editing_ = value;
    // Entering or leaving edit mode starts with a clean modified flag, except while the binding
    // has refresh disabled, as it does during its own writes.
    if (!RefreshDisabled()) modified_ = false;
}

void TcxCustomFieldDataLink::RecordChanged(hostlib::TField* field)
{
    // A change to another field of the record is ignored; null stands for the whole record.
    if (field && field != field_) return;
    if (binding_) binding_->InternalDataChange();
    if (!RefreshDisabled()) modified_ = false;
}

void TcxCustomFieldDataLink::UpdateData()
{
    // Without a change marked through Modified there is nothing to write, so posting leaves an
    // untouched field alone.
    if (!modified_) return;
    if (field_ && binding_) binding_->UpdateData();
    if (!RefreshDisabled()) modified_ = false;
}

bool TcxCustomFieldDataLink::Edit()
{
    if (CanModify()) TDataLink::Edit();
    // The answer is the link's own flag, which EditingChanged keeps up to date, so a refused
    // request shows as false.
    return editing_;
}

bool TcxCustomFieldDataLink::CanModify() const
{
    if (ReadOnly() || !field_) return false;
    // A lookup field that can't be changed itself still counts when its key fields can, since
    // WriteKey writes to those.
    return field_->CanModify() || (field_->Lookup() && CanModifyLookupField(field_));
}

// ---- TcxCustomDBDataBinding ----------------------------------------------------

void TcxCustomDBDataBinding::Construct(hostlib::TComponent* owner, hostlib::TComponent* dataComponent)
{
    TcxCustomDataBinding::Construct(owner, dataComponent);
    dataLink_.reset(hostlib::CreateInstance<TcxCustomFieldDataLink>(GetDataLinkClass(), this));
}

// The link goes first because it holds a plain pointer back to this binding.
void TcxCustomDBDataBinding::Destroy()
{
    dataLink_.reset();
    TcxCustomDataBinding::Destroy();
}

bool TcxCustomDBDataBinding::IsDataSourceLive()
{
    TField* field = Field();
    return field && field->DataSet() && field->DataSet()->Active();
}

bool TcxCustomDBDataBinding::CanModify()
{
    if (!IsDataSourceLive() || Field()->ReadOnly()) return false;
    return Field()->CanModify() || (Field()->Lookup() && CanModifyLookupField(Field()));
}

Variant TcxCustomDBDataBinding::GetStoredValue(TcxDataEditValueSource valueSource, bool editFocused)
{
    if (!IsDataSourceLive()) return Variant::Null();
    TField* field = Field();
    // Text is still asked for when the field is null, because the field may display something for
    // it; keys and values give Null at once.
    if (field->IsNull() && valueSource != evsText) return Variant::Null();
    switch (valueSource) {
    case evsText:
        // While the focused editor may change the field it gets the editable Text, otherwise the
        // formatted DisplayText.
        return Variant(editFocused && dataLink_->CanModify() ? field->Text() : field->DisplayText());
    case evsKey:
        if (!field->KeyFields().empty()) return field->DataSet()->FieldValues(field->KeyFields());
        return field->Value();
    default:
        return field->Value();
    }
}

void TcxCustomDBDataBinding::WriteField(TField* field, const Variant& value)
{
    // Only text fields keep an empty text; others take it as no value.
    const hostlib::TFieldType type = Field()->DataType();
    const bool emptyText = hostlib::VarIsStr(value) && value.AsString().empty();
    if (emptyText && type != hostlib::ftString && type != hostlib::ftWideString)
        SetFieldValue(field, Variant::Null());
    else
        SetFieldValue(field, value);
}

void TcxCustomDBDataBinding::WriteKey(const Variant& value)
{
    TField* field = Field();
    const std::vector<TField*> keys = field->DataSet()->GetFieldList(field->KeyFields());
    // A single key field takes the value itself; several take the elements of an array, in the
    // order of KeyFields.
    if (keys.size() == 1) {
        WriteField(keys.front(), value);
        return;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) WriteField(keys[i], value[static_cast<int>(i)]);
    field->DataSet()->SetFieldValues(field->KeyFields(), value);
}

void TcxCustomDBDataBinding::SetStoredValue(TcxDataEditValueSource valueSource, const Variant& value)
{
    if (!IsDataSourceLive()) return;
    // Entering edit mode and writing both raise data-set notices. With refresh disabled they don't
    // reach the editor as DataChange, and the guard lifts the block on each way out, exceptions
    // included.
    DisableRefresh();
    ScopeGuard enable([this] { EnableRefresh(); });
    dataLink_->Edit();
    // The data set may refuse to edit, for instance when the link is read-only; the value is then
    // dropped without an error.
    if (!dataLink_->IsEditing()) return;
    TField* field = Field();
    if (valueSource == evsText)
        field->SetText(hostlib::VarToStr(value));
    else if (valueSource == evsKey && field->Lookup() && !field->KeyFields().empty())
        WriteKey(value);
    else
        WriteField(field, value);
}

bool TcxCustomDBDataBinding::SetEditMode()
{
    if (!CanModify()) return false;
    DisableRefresh();
    ScopeGuard enable([this] { EnableRefresh(); });
    dataLink_->Edit();
    // Marking the link as modified lets its UpdateData ask the binding for the editor's value
    // later; without the mark it would return at once.
    if (dataLink_->IsEditing()) dataLink_->Modified();
    return dataLink_->IsEditing();
}

bool TcxCustomDBDataBinding::GetModified()
{
    return IsDataSourceLive() && dataLink_->IsEditing() && dataLink_->IsModified();
}

void TcxCustomDBDataBinding::InternalDataChange()
{
    if (!IsRefreshDisabled()) DataChange();
}
