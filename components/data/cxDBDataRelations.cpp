/*
 * Ties master records to a detail controller through a key field held here and key names kept by
 * the detail. The names are read through the pattern controller's relation at the same index,
 * while record ids come from the relation's own controller. Both halves must be present before a
 * record id is built.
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

// ---- TcxDBDataRelation -----------------------------------------------------------

hostlib::TClass TcxDBDataRelation::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataRelation, TcxCustomDataRelation>("TcxDBDataRelation");
}

// The key field goes first because its removal still asks GetDataController() for the master.
void TcxDBDataRelation::Destroy()
{
    RemoveMasterKeyField();
    TcxCustomDataRelation::Destroy();
}

// Gives null when the index falls outside the pattern's relations: with two relations, index 2 is
// refused.
TcxDBDataController* TcxDBDataRelation::DetailDBController() const
{
    TcxCustomDataController* master = GetDataController();
    if (!master) return nullptr;
    TcxCustomDataController* pattern = master->GetPatternDataController();
    const int index = GetIndex();
    if (!pattern || index < 0 || index >= pattern->Relations().GetCount()) return nullptr;
    return hostlib::As<TcxDBDataController>(pattern->Relations().GetItem(index)->DetailDataController());
}

std::string TcxDBDataRelation::GetMasterKeyFieldNames() const
{
    TcxDBDataController* detail = DetailDBController();
    return detail ? detail->MasterKeyFieldNames() : std::string();
}

std::string TcxDBDataRelation::GetDetailKeyFieldNames() const
{
    TcxDBDataController* detail = DetailDBController();
    return detail ? detail->DetailKeyFieldNames() : std::string();
}

bool TcxDBDataRelation::IsLinked() const
{
    return masterKeyField_ && !GetDetailKeyFieldNames().empty();
}

void TcxDBDataRelation::GetMasterKeyFields(std::vector<TcxCustomDataField*>& list) const
{
    if (masterKeyField_) masterKeyField_->GetLeafFields(list);
}

// The index is checked before the link, so a bad index is reported even on an unlinked relation.
// An unlinked one gives an empty Variant.
Variant TcxDBDataRelation::GetMasterRecordID(int recordIndex) const
{
    TcxCustomDataController* master = GetDataController();
    if (recordIndex < 0 || recordIndex >= master->GetRecordCount())
        TcxCustomDataController::InvalidOperation(cxSDataRecordIndexError);
    if (!IsLinked()) return Variant();
    std::vector<TcxCustomDataField*> fields;
    GetMasterKeyFields(fields);
    return master->GetInternalRecordId(recordIndex, fields);
}

// Only the pointer is dropped here; freeing the field is left to the caller.
void TcxDBDataRelation::RemoveDataField(TcxCustomDataField* field)
{
    TcxCustomDataRelation::RemoveDataField(field);
    if (field == masterKeyField_) masterKeyField_ = nullptr;
}

void TcxDBDataRelation::RemoveMasterKeyField()
{
    TcxDBDataField* field = masterKeyField_;
    // Cleared before Free(), so no pointer to a freed field remains here. A master that is being
    // destroyed keeps the field out of this Free().
    masterKeyField_ = nullptr;
    TcxCustomDataController* master = GetDataController();
    if (field && master && !master->IsDestroying()) field->Free();
}

void TcxDBDataRelation::UpdateMasterDetailKeyFieldNames()
{
    TcxCustomDataController* master = GetDataController();
    if (master && master->GetDetailMode() != dcdmClone) Changed();
}

