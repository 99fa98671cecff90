/*
 * Connects a data controller to a data set. Data-set events arrive at TcxDBDataLink, which hands
 * them to the provider, while TcxValueDefDBReader takes values and texts from the fields
 * themselves. TcxDBDataModeController holds the mode settings, has the controller or provider
 * react when one changes, and brings a detail data set to the records of given key values through
 * an adapter chosen by data-set class. Application handlers may free the controller during some of
 * these calls, so the code takes its alive token beforehand and tests it before touching members
 * again.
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

hostlib::TClass TcxDBProviderDetailFilterAdapter::StaticClass()
{
    return hostlib::DefineClass<TcxDBProviderDetailFilterAdapter, TcxDBAdapterItem>("TcxDBProviderDetailFilterAdapter");
}

// Chooses how a field's values are stored. Without a field the type is string; kinds not listed,
// such as memos and blobs, are kept as variants.
TcxValueTypeClass GetValueTypeClassByField(hostlib::TField* field)
{
    using namespace hostlib;
    if (!field) return TcxStringValueType::Class();
    switch (field->DataType()) {
    case ftString: return TcxStringValueType::Class();
    case ftSmallint: return TcxSmallintValueType::Class();
    case ftInteger:
    case ftAutoInc: return TcxIntegerValueType::Class();
    case ftWord: return TcxWordValueType::Class();
    case ftBoolean: return TcxBooleanValueType::Class();
    case ftFloat: return TcxFloatValueType::Class();
    case ftCurrency:
    case ftBCD: return TcxCurrencyValueType::Class();
    case ftDate:
    case ftTime:
    case ftDateTime: return TcxDateTimeValueType::Class();
    case ftWideString: return TcxWideStringValueType::Class();
    case ftLargeint: return TcxLargeIntValueType::Class();
    case ftFMTBcd: return TcxFMTBcdValueType::Class();
    default: return TcxVariantValueType::Class();
    }
}

namespace {
// The parameter of that name in the data set's published Params, if any.
hostlib::TParam* PublishedParam(hostlib::TDataSet* dataSet, const std::string& name)
{
    // Params is looked up by name at run time, so a data-set class needs no special base to take
    // part, only a published object property of that name. No data set, no such property or an
    // object that isn't a TParams all give null.
    const hostlib::TPropInfo* prop = dataSet ? dataSet->ClassType()->FindProperty("Params") : nullptr;
    if (!prop || !prop->GetObject) return nullptr;
    auto* params = hostlib::As<hostlib::TParams>(prop->GetObject(*dataSet));
    return params ? params->FindParam(name) : nullptr;
}
} // namespace

bool TcxDBProviderDetailFilterAdapter::IsCurrentQuery(hostlib::TDataSet* dataSet, const std::string& paramName,
                                                      const Variant& value)
{
    hostlib::TParam* param = PublishedParam(dataSet, paramName);
    // A data set without the parameter is never taken as current.
    return param && VarEquals(param->Value(), value);
}

// Brings the query to the given parameter value at the least cost. If the parameter already equals
// the value, the open result is kept and only the cursor returns to the first record; otherwise
// the query is closed and opened again. Without such a parameter nothing happens.
void TcxDBProviderDetailFilterAdapter::ReopenSQL(hostlib::TDataSet* dataSet, const std::string& paramName,
                                                 const Variant& value, bool& reopened)
{
    hostlib::TParam* param = PublishedParam(dataSet, paramName);
    if (!param) return;
    if (VarEquals(param->Value(), value)) {
        dataSet->First();
        return;
    }
    // Keeps linked controls from following the close and the open one by one; the guard enables
    // them again even if opening throws.
    dataSet->DisableControls();
    quelvo::sys::ScopeGuard enable([dataSet] { dataSet->EnableControls(); });
    dataSet->Close();
    param->SetValue(value);
    dataSet->Open();
    // Set only after Open has returned, so an exception on the way leaves the caller's flag as it
    // was.
    reopened = true;
}

void TcxDBProviderDetailFilterAdapter::SetFilter(hostlib::TDataSet* dataSet, const std::string& keyFieldNames,
                                                 const Variant& keyValues, bool sqlMode, bool& reopened)
{
    // In SQL mode the text in keyFieldNames serves as the parameter's name and the query itself
    // limits the records. Otherwise the data set stays open, the cursor is moved to the matching
    // record, and reopened is left untouched.
    if (sqlMode)
        ReopenSQL(dataSet, keyFieldNames, keyValues, reopened);
    else
        dataSet->Locate(keyFieldNames, keyValues);
}

// The registry is made on the first call and shared from then on. It starts with an adapter for
// TDataSet, from which data sets derive, so one with no adapter of its own falls back to that; an
// adapter registered for a descendant class stands behind it and is found first.
TcxDBAdapterList& cxDetailFilterControllers()
{
    static const hostlib::ObjectPtr<TcxDBAdapterList> list = [] {
        hostlib::ObjectPtr<TcxDBAdapterList> made(hostlib::CreateObject<TcxDBAdapterList>());
        made->RegisterAdapter(hostlib::TDataSet::StaticClass(), TcxDBProviderDetailFilterAdapter::StaticClass());
        return made;
    }();
    return *list;
}

// ---- TcxDBDataModeController -------------------------------------------------

hostlib::TClass TcxDBDataModeController::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataModeController, hostlib::TPersistent>(
        "TcxDBDataModeController", [](hostlib::ClassBuilder<TcxDBDataModeController>& b) {
            using M = TcxDBDataModeController;
            b.Property("DetailInSQLMode", &M::DetailInSQLMode, &M::SetDetailInSQLMode).Default(false);
            b.Property("GridMode", &M::GridMode, &M::SetGridMode).Default(false);
            b.Property("GridModeBufferCount", &M::GridModeBufferCount, &M::SetGridModeBufferCount).Default(0);
            b.Property("SmartRefresh", &M::SmartRefresh, &M::SetSmartRefresh).Default(false);
            b.Property("SyncMode", &M::SyncMode, &M::SetSyncMode).Default(true);
            b.EventProperty("OnDetailFirst", &M::OnDetailFirst);
            b.EventProperty("OnDetailIsCurrentQuery", &M::OnDetailIsCurrentQuery);
        });
}

void TcxDBDataModeController::Assign(hostlib::TPersistent* source)
{
    auto* other = hostlib::As<TcxDBDataModeController>(source);
    if (!other) {
        hostlib::TPersistent::Assign(source);
        return;
    }
    // The setters are used so that the controller reacts to each value that differs. The buffer
    // count comes before the grid mode, so a rebuild started by the mode already finds the new
    // count. The remaining members are copied directly and notify nobody.
    SetDetailInSQLMode(other->detailInSQLMode_);
    SetGridModeBufferCount(other->gridModeBufferCount_);
    SetGridMode(other->gridMode_);
    SetSmartRefresh(other->smartRefresh_);
    SetSyncMode(other->syncMode_);
    detailInSyncMode_ = other->detailInSyncMode_;
    syncInsert_ = other->syncInsert_;
    OnDetailFirst = other->OnDetailFirst;
    OnDetailIsCurrentQuery = other->OnDetailIsCurrentQuery;
}

void TcxDBDataModeController::SetGridMode(bool value)
{
    if (gridMode_ == value) return;
    // The controller's own answer is remembered, as it may differ from the setting held here. The
    // data is rebuilt at the end only if that answer has changed.
    const bool wasGridMode = controller_ && controller_->IsGridMode();
    // Loading every record freezes the data set, which cancels a pending
    // change: what was typed is posted first, as a move would post it.
    hostlib::TDataSet* dataSet = controller_ ? controller_->DataSet() : nullptr;
    // Needed only when grid mode is left with an open data set. If CheckBrowseMode throws because
    // the record can't be posted, gridMode_ has not changed yet and the old mode stays.
    if (wasGridMode && !value && dataSet && dataSet->Active()) {
        // The post's handlers may free the controller, and this with it.
        const auto alive = controller_->AliveToken();
        dataSet->CheckBrowseMode();
        // This object may be gone by now, so not even gridMode_ may be written.
        if (!*alive) return;
    }
    gridMode_ = value;
    if (controller_ && controller_->IsGridMode() != wasGridMode) controller_->RestructData();
}

void TcxDBDataModeController::SetGridModeBufferCount(int value)
{
    // Negative counts become 0 before the comparison, so setting -5 over 0 changes nothing and
    // sends no notice.
    value = std::max(value, 0);
    if (gridModeBufferCount_ == value) return;
    gridModeBufferCount_ = value;
    if (controller_) controller_->UpdateGridModeBufferCount();
}

void TcxDBDataModeController::SetSmartRefresh(bool value)
{
    if (smartRefresh_ == value) return;
    smartRefresh_ = value;
    // In grid mode the setting is only stored, and the provider is left alone.
    if (!controller_ || controller_->IsGridMode()) return;
    // A record being edited as it is turned on is the one its post reads.
    if (value) controller_->DBProvider().TrackEditingRecord();
    // A distance of 0 reports no movement; it has the provider look at its position again under
    // the new setting.
    controller_->DBProvider().DataScrolled(0);
}

void TcxDBDataModeController::SetSyncMode(bool value)
{
    if (syncMode_ == value) return;
    syncMode_ = value;
    // An inactive provider has no position to bring into line, so the new value is just kept.
    if (controller_ && controller_->DBProvider().IsActive()) controller_->DBProvider().DataScrolled(0);
}

// An assigned handler decides alone, and its answer is false unless it says otherwise. Without
// one, the adapter found for the data set's class is asked; no data set, no adapter or an adapter
// of another kind gives false.
bool TcxDBDataModeController::DetailIsCurrentQuery(const std::string& keyFieldNames, const Variant& keyValues)
{
    hostlib::TDataSet* dataSet = controller_ ? controller_->DataSet() : nullptr;
    if (OnDetailIsCurrentQuery.Assigned()) {
        bool result = false;
        OnDetailIsCurrentQuery(this, dataSet, keyFieldNames, keyValues, result);
        return result;
    }
    int index = -1;
    if (!dataSet || !cxDetailFilterControllers().FindAdapter(dataSet->ClassType(), index)) return false;
    auto* adapter = hostlib::As<TcxDBProviderDetailFilterAdapter>(cxDetailFilterControllers().Items(index));
    return adapter && adapter->IsCurrentQuery(dataSet, keyFieldNames, keyValues);
}

void TcxDBDataModeController::DoDetailFirst(const std::string& keyFieldNames, const Variant& keyValues, bool& reopened)
{
    // Cleared first, so the caller sees false on the paths that reopen nothing, including a
    // handler that leaves it alone.
    reopened = false;
    hostlib::TDataSet* dataSet = controller_ ? controller_->DataSet() : nullptr;
    // A handler replaces the adapter completely: after it has run, no filter is set here, whatever
    // it did.
    if (OnDetailFirst.Assigned()) {
        OnDetailFirst(this, dataSet, keyFieldNames, keyValues, reopened);
        return;
    }
    if (!controller_ || !dataSet) return;
    controller_->GetDetailFilterAdapter()->SetFilter(dataSet, keyFieldNames, keyValues, detailInSQLMode_, reopened);
}

// ---- TcxDBDataLink -------------------------------------------------------------

hostlib::TClass TcxDBDataLink::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataLink, hostlib::TDataLink>("TcxDBDataLink");
}

void TcxDBDataLink::ActiveChanged()
{
    if (!provider_) return;
    // The controller's handlers may free it, its provider and this link.
    const auto alive = provider_->DataController()->AliveToken();
    provider_->LinkActiveChanged(Active());
    // The provider is freed along with the controller, so provider_ may not be read before this
    // test.
    if (!*alive) return;
    TcxDBDataController* controller = provider_->DBDataController();
    if (controller && controller->IsLoading()) controller->SetActivatedWhileLoading();
}

void TcxDBDataLink::DataSetChanged()
{
    if (provider_) provider_->LinkDataSetChanged();
}

void TcxDBDataLink::DataSetScrolled(int distance)
{
    if (provider_) provider_->DataScrolled(distance);
}

void TcxDBDataLink::EditingChanged()
{
    if (provider_) provider_->LinkEditingChanged();
}

void TcxDBDataLink::FocusControl(hostlib::TField*& field)
{
    TcxDBDataController* controller = provider_ ? provider_->DBDataController() : nullptr;
    if (!controller || !field) return;
    for (int i = 0; i < controller->GetItemCount(); ++i) {
        TcxDBDataField* dbField = controller->DBFields(i);
        // Internal fields are passed over. Only the first item bound to the field is offered the
        // focus, even if others show the same field.
        if (dbField && !dbField->IsInternal() && dbField->Field() == field) {
            bool done = false;
            controller->FocusControl(i, done);
            // The field is passed by reference, and clearing it tells the caller that the focus
            // has been placed. If the controller declines, it stays set so that the search can go
            // on elsewhere.
            if (done) field = nullptr;
            return;
        }
    }
}

void TcxDBDataLink::LayoutChanged()
{
    if (provider_) provider_->LayoutChanged({lcStructure, lcData});
}

void TcxDBDataLink::RecordChanged(hostlib::TField* field)
{
    if (provider_) provider_->RecordChanged(field);
}

void TcxDBDataLink::UpdateData()
{
    if (!provider_) return;
    // The editor's value reaches the application's handlers, which may free
    // the controller, and its provider and this link with it.
    const auto alive = provider_->DataController()->AliveToken();
    // The changing state is reset only after the editor's value has been taken over, and only if
    // the provider still exists.
    provider_->DoUpdateData();
    if (*alive) provider_->ResetChanging();
}

// ---- TcxValueDefDBReader -----------------------------------------------------

hostlib::TClass TcxValueDefDBReader::StaticClass()
{
    return hostlib::DefineClass<TcxValueDefDBReader, TcxValueDefReader>("TcxValueDefDBReader");
}

namespace {
// Null for a missing definition or one linked to another kind of object, which makes the reader's
// methods fall back to the base class.
TcxDBDataField* DBFieldOf(TcxValueDef* valueDef)
{
    return valueDef ? hostlib::As<TcxDBDataField>(valueDef->LinkObject()) : nullptr;
}
} // namespace

// Reads from the data set's current record, so the data set must already stand on the record being
// loaded. A definition whose field isn't attached takes the inherited value.
Variant TcxValueDefDBReader::GetValue(TcxValueDef* valueDef)
{
    TcxDBDataField* field = DBFieldOf(valueDef);
    if (field && field->Field()) return GetFieldValue(field->Field());
    return TcxValueDefReader::GetValue(valueDef);
}

std::string TcxValueDefDBReader::GetDisplayText(TcxValueDef* valueDef)
{
    TcxDBDataField* field = DBFieldOf(valueDef);
    // The field's own formatting applies here, so the text may differ from the plain value
    // GetValue returns.
    if (field && field->Field()) return field->Field()->DisplayText();
    return TcxValueDefReader::GetDisplayText(valueDef);
}

bool TcxValueDefDBReader::IsInternal(TcxValueDef* valueDef)
{
    TcxDBDataField* field = DBFieldOf(valueDef);
    // Unlike the value and the text, this needs no attached data-set field; the linked
    // TcxDBDataField is enough to answer.
    return field ? field->IsValueDefInternal() : TcxValueDefReader::IsInternal(valueDef);
}

