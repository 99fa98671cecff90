/*
 * Decides which records pass the data controller's filter and fills filter drop-downs from the
 * record values. Conditions are linked to data fields, while callers may pass a field or its item,
 * and the criteria maps between the two. To test a record, the criteria wraps its index and the
 * controller in a small object through which the conditions read their values. A change to the
 * main criteria refilters the controller; criteria in the controller's filter list leave it alone.
 * Handlers may free the controller, so alive tokens are held across such calls.
 */
#include "components/data/cxDataFilter.h"

#include <algorithm>
#include <typeinfo>

#include "components/data/cxCustomData.h"
#include "components/data/cxFilterConsts.h"
#include "platform/hostlib/core/update_scope.h"

using hostlib::Variant;

namespace {

// The data object a condition of the controller's filter reads from: the
// record and the controller of the criteria that asks.
class RecordData final : public hostlib::TObject {
public:
    RecordData(int recordIndex, TcxCustomDataController* controller) : RecordIndex(recordIndex), Controller(controller) {}
    int RecordIndex = -1;
    TcxCustomDataController* Controller = nullptr;
};

// Asked once per condition and record: the exact class is told without a
// search through the class tree.
RecordData* AsRecordData(hostlib::TObject* data)
{
    // The null test must come first, because typeid on a dereferenced null pointer throws.
    // Comparing exact types is enough here, as RecordData is final.
    return data != nullptr && typeid(*data) == typeid(RecordData) ? static_cast<RecordData*>(data) : nullptr;
}

} // namespace

hostlib::TClass TcxDataFilterCriteria::StaticClass()
{
    return hostlib::DefineClass<TcxDataFilterCriteria, TcxFilterCriteria>(
        "TcxDataFilterCriteria", [](hostlib::ClassBuilder<TcxDataFilterCriteria>& b) {
            b.Property("Active", &TcxDataFilterCriteria::Active, &TcxDataFilterCriteria::SetActive).Default(false);
            b.EventProperty("OnGetValueList", &TcxDataFilterCriteria::OnGetValueList);
        });
}
hostlib::TClass TcxDataFilterCriteriaItem::StaticClass()
{
    return hostlib::DefineClass<TcxDataFilterCriteriaItem, TcxFilterCriteriaItem>("TcxDataFilterCriteriaItem");
}
hostlib::TClass TcxDataFilterValueList::StaticClass()
{
    return hostlib::DefineClass<TcxDataFilterValueList, TcxFilterValueList>("TcxDataFilterValueList");
}
hostlib::TClass TcxDataFilterList::StaticClass()
{
    return hostlib::DefineClass<TcxDataFilterList, hostlib::TObject>("TcxDataFilterList");
}

// ---- TcxDataFilterCriteria ---------------------------------------------------

void TcxDataFilterCriteria::BeforeDestruction()
{
    // Set before the base runs, so that Update already returns early for changes made while the
    // object is being taken down.
    destroying_ = true;
    TcxFilterCriteria::BeforeDestruction();
}

void TcxDataFilterCriteria::Destroy()
{
    // Must be set before the lines below. Once the criteria has left the list, IsInternal no
    // longer holds Update back, and switching the filter off counts as a change; only this flag
    // then keeps a dying criteria from refiltering the controller.
    destroying_ = true;
    if (controller_) controller_->Filters().Remove(this);
    hostlib::DestroyStep(this, [this] { SetActive(false); });
    TcxFilterCriteria::Destroy();
}

void TcxDataFilterCriteria::DefineProperties(hostlib::TFiler& filer)
{
    TcxFilterCriteria::DefineProperties(filer);
    // The conditions are streamed as one binary block, because their number and nesting do not fit
    // plain published properties.
    filer.DefineBinaryProperty(
        "Criteria", [this](hostlib::TStream& stream) { ReadData(stream); },
        [this](hostlib::TStream& stream) { WriteData(stream); }, IsStore());
}

void TcxDataFilterCriteria::Assign(hostlib::TPersistent* source)
{
    auto* other = dynamic_cast<TcxDataFilterCriteria*>(source);
    // A source of another class has no active flag to copy, so the base decides alone what can be
    // taken over.
    if (!other) {
        TcxFilterCriteria::Assign(source);
        return;
    }
    // The scope spans both steps, so that the conditions and the active flag are copied within one
    // update.
    hostlib::UpdateScope scope(*this);
    TcxFilterCriteria::Assign(source);
    SetActive(other->Active());
}

void TcxDataFilterCriteria::AssignEvents(hostlib::TPersistent* source)
{
    TcxFilterCriteria::AssignEvents(source);
    if (auto* other = dynamic_cast<TcxDataFilterCriteria*>(source)) OnGetValueList = other->OnGetValueList;
}

hostlib::TObject* TcxDataFilterCriteria::FieldOf(hostlib::TObject* itemLink) const
{
    // Null and fields pass through unchanged; everything else is treated as an item and looked up
    // among the controller's fields. AddItem and FindItemByItemLink both come through here, so a
    // condition added for an item is found again by that item or by its field.
    if (!itemLink || hostlib::Is<TcxCustomDataField>(itemLink)) return itemLink;
    return controller_->Fields().FieldByItem(itemLink);
}

int TcxDataFilterCriteria::GetIDByItemLink(hostlib::TObject* itemLink)
{
    auto* field = dynamic_cast<TcxCustomDataField*>(itemLink);
    // IDs belong to items, so a field is turned back into its item first. GetItemLinkByID is the
    // reverse and yields the item, not the field.
    return controller_->GetItemID(field ? field->Item() : itemLink);
}

hostlib::TObject* TcxDataFilterCriteria::GetItemLinkByID(int id)
{
    return controller_->FindItemByInternalID(id);
}

hostlib::TClass TcxDataFilterCriteria::GetItemClass() const
{
    return TcxDataFilterCriteriaItem::StaticClass();
}

hostlib::TClass TcxDataFilterCriteria::GetValueListClass() const
{
    return TcxDataFilterValueList::StaticClass();
}

TcxFilterCriteriaItem* TcxDataFilterCriteria::AddItem(TcxFilterCriteriaItemList* parent, hostlib::TObject* itemLink,
                                                      TcxFilterOperatorKind kind, const Variant& value,
                                                      const std::string& displayValue)
{
    return TcxFilterCriteria::AddItem(parent, FieldOf(itemLink), kind, value, displayValue);
}

TcxFilterCriteriaItem* TcxDataFilterCriteria::FindItemByItemLink(hostlib::TObject* itemLink)
{
    return TcxFilterCriteria::FindItemByItemLink(FieldOf(itemLink));
}

TcxDataFilterValueList* TcxDataFilterCriteria::CreateValueList()
{
    // The class comes from GetValueListClass, so a descendant can change the kind of list by
    // overriding that method alone.
    return hostlib::CreateInstance<TcxDataFilterValueList>(GetValueListClass(), static_cast<TcxFilterCriteria*>(this));
}

bool TcxDataFilterCriteria::IsFiltering() const
{
    // In grid mode the controller does not filter its records through this criteria, even when it
    // is active and has conditions.
    return active_ && !IsEmpty() && !controller_->IsGridMode();
}

bool TcxDataFilterCriteria::DoFilterRecord(int recordIndex)
{
    // A descendant may prepare values its own way.
    likeInPlace_ = typeid(*this) == typeid(TcxDataFilterCriteria);
    // Lives on the stack for this one test, so a condition must not keep the pointer it receives.
    // GetDataValue unpacks it again.
    RecordData data(recordIndex, controller_);
    return DoFilterData(&data);
}

void TcxDataFilterCriteria::RemoveItemByField(TcxCustomDataField* field)
{
    RemoveItemByItemLink(field);
}

void TcxDataFilterCriteria::SetActive(bool value)
{
    // Setting the same value again must not count as a change, since a change can post and
    // refilter.
    if (active_ == value) return;
    active_ = value;
    Changed();
}

bool TcxDataFilterCriteria::IsInternal() const
{
    // True for the further criteria kept in the controller's list, not for its main filter. Update
    // uses this to let them change without refiltering the controller.
    return controller_->Filters().Contains(this);
}

bool TcxDataFilterCriteria::IsLoading() const
{
    return controller_->IsLoading();
}

bool TcxDataFilterCriteria::IsDestroying() const
{
    // Either end may go first: the criteria itself or the controller that it filters.
    return destroying_ || controller_->IsDestroying();
}

void TcxDataFilterCriteria::Update()
{
    if (IsInternal() || IsDestroying() || IsLoading()) return;
    // The post and the filter reach the application's handlers, which may
    // free the controller, and this with it.
    auto alive = controller_->AliveToken();
    // A pending edit is posted before the records are filtered, so that the filter sees the edited
    // values. With a data source as provider this post is left out.
    if (!controller_->Provider().IsDataSource()) controller_->Post();
    if (*alive) controller_->FilterChanged();
    if (*alive) TcxFilterCriteria::Update();
}

// ---- TcxDataFilterCriteriaItem -----------------------------------------------

TcxCustomDataController* TcxDataFilterCriteriaItem::GetDataController() const
{
    auto* criteria = dynamic_cast<TcxDataFilterCriteria*>(GetCriteria());
    return criteria ? criteria->DataController() : nullptr;
}

TcxCustomDataField* TcxDataFilterCriteriaItem::GetField() const
{
    hostlib::TObject* link = ItemLink();
    // The controller's own fields are of the base class exactly: no search.
    if (link != nullptr && typeid(*link) == typeid(TcxCustomDataField)) return static_cast<TcxCustomDataField*>(link);
    return dynamic_cast<TcxCustomDataField*>(link);
}

Variant TcxDataFilterCriteriaItem::GetDataValue(hostlib::TObject* data)
{
    TcxCustomDataField* field = GetField();
    RecordData* record = AsRecordData(data);
    // Data of another kind, or a condition without a field, reads as Null instead of failing.
    if (!field || !record) return Variant::Null();
    // The controller is taken from the record data, which saves looking up the criteria for each
    // value.
    return record->Controller->GetFilterDataValue(record->RecordIndex, field);
}

std::string TcxDataFilterCriteriaItem::GetFieldCaption()
{
    TcxCustomDataField* field = GetField();
    // A field without an item has no caption to ask for, so the result is empty.
    if (!field || !field->Item()) return std::string();
    return GetDataController()->GetFilterItemFieldCaption(field->Item());
}

std::string TcxDataFilterCriteriaItem::GetFieldName()
{
    TcxCustomDataField* field = GetField();
    if (!field || !field->Item()) return std::string();
    return GetDataController()->GetFilterItemFieldName(field->Item());
}

hostlib::TObject* TcxDataFilterCriteriaItem::GetItemLink() const
{
    TcxCustomDataField* field = GetField();
    // The stored link is a field, but callers get the item behind it, or null when there is none.
    return field ? field->Item() : nullptr;
}

// ---- TcxDataFilterValueList --------------------------------------------------

TcxCustomDataController* TcxDataFilterValueList::GetDataController() const
{
    auto* criteria = dynamic_cast<TcxDataFilterCriteria*>(Criteria());
    return criteria ? criteria->DataController() : nullptr;
}

// Rebuilds the list from scratch; the list must belong to a data filter criteria. For records
// holding A, null and B, the calls add All, Custom, A, B, Blanks and NonBlanks. Without the null
// record the last two are left out.
void TcxDataFilterValueList::Load(int itemIndex)
{
    TcxCustomDataController* controller = GetDataController();
    Clear();
    // Set before the first Add, so that the sort mode is in place when the entries arrive.
    SetSortByDisplayText(controller->IsFilterItemSortByDisplayText(itemIndex));
    Add(fviAll, Variant::Null(), cxSFilterString(cxSFilterBoxAllCaption));
    Add(fviCustom, Variant::Null(), cxSFilterString(cxSFilterBoxCustomCaption));
    // In grid mode the records are not scanned, so the two blank choices are offered without
    // knowing whether a blank exists.
    bool blanks = controller->IsGridMode();
    if (!blanks) {
        TcxCustomDataField* field = controller->GetField(itemIndex);
        for (int r = 0; r < controller->GetRecordCount(); ++r) {
            const Variant value = controller->GetFilterDataValue(r, field);
            if (Criteria()->ValueIsNull(value))
                blanks = true;
            else
                Add(fviValue, value, controller->GetFilterDisplayText(r, itemIndex));
        }
    }
    if (blanks) {
        Add(fviBlanks, Variant::Null(), cxSFilterString(cxSFilterBoxBlanksCaption));
        Add(fviNonBlanks, Variant::Null(), cxSFilterString(cxSFilterBoxNonBlanksCaption));
    }
    // The event comes last, so its handler sees the complete list and can add to it or change it.
    auto* criteria = static_cast<TcxDataFilterCriteria*>(Criteria());
    if (criteria->OnGetValueList) criteria->OnGetValueList(criteria, itemIndex, this);
}

// ---- TcxDataFilterList -------------------------------------------------------

void TcxDataFilterList::Remove(TcxDataFilterCriteria* criteria)
{
    // Does nothing for a criteria that is not in the list, so a criteria's Destroy can call it in
    // every case. The criteria itself is not freed.
    items_.erase(std::remove(items_.begin(), items_.end(), criteria), items_.end());
}

bool TcxDataFilterList::Contains(const TcxDataFilterCriteria* criteria) const
{
    return std::find(items_.begin(), items_.end(), criteria) != items_.end();
}

void TcxDataFilterList::Clear()
{
    while (!items_.empty()) {
        // Taken off the list before it is freed: the criteria's own Destroy calls Remove, which
        // then finds nothing and cannot disturb this loop.
        TcxDataFilterCriteria* criteria = items_.back();
        items_.pop_back();
        criteria->Free();
    }
}

void TcxDataFilterList::RemoveItemByField(TcxCustomDataField* field)
{
    // A criteria's change handler may free the controller, and this list.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        TcxDataFilterCriteria* criteria = items_[i];
        // Fetched before the call, because afterwards neither the criteria nor this list may
        // exist; the local token is all that can still be read.
        const auto alive = criteria->DataController()->AliveToken();
        criteria->RemoveItemByField(field);
        if (!*alive) return;
    }
}

void TcxDataFilterList::Destroy()
{
    // Frees the criteria that remain, since the list owns them.
    Clear();
    TObject::Destroy();
}
