#include "components/data/cxCustomData.h"

#include <cstdint>
#include <vector>

#include "components/data/cxCustomDataInternal.h"
#include "components/data/cxDataConsts.h"

using namespace custom_data_detail;

// ---- stream and smart load ---------------------------------------------------

namespace {
constexpr const char* kStreamSignature = "DataController1";

// A storage with the same value definitions (and so the same record
// layout) as another, to read records into before they replace the old.
void MirrorValueDefs(TcxDataStorage& source, TcxDataStorage& mirror)
{
    mirror.SetUseRecordID(source.UseRecordID());
    mirror.SetStoredValuesOnly(source.StoredValuesOnly());
    TcxValueDefs& defs = source.ValueDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        TcxValueDef* def = defs.Items(i);
        mirror.ValueDefs().Add(def->ValueTypeClass(), def->GetStored(), def->TextStored(), def->GetLinkObject());
    }
}

void ReadError()
{
    throw hostlib::EReadError(cxSDataString(cxSDataReadError));
}
} // namespace

TcxValueDefCompareFunc TcxCustomDataController::StreamingCompare() const
{
    // Definitions follow their fields, whatever order they were made in.
    return [this](const TcxValueDef* a, const TcxValueDef* b) {
        const auto index = [this](const TcxValueDef* def) {
            return fields_->IndexOf(dynamic_cast<const TcxCustomDataField*>(def->GetLinkObject()));
        };
        return index(a) - index(b);
    };
}

void TcxCustomDataController::SaveToStream(hostlib::TStream& stream)
{
    TcxWriter writer(stream);
    storage_->BeginStreaming(StreamingCompare());
    ScopeGuard end([this] { storage_->EndStreaming(); });
    writer.WriteString(kStreamSignature);
    const std::vector<TcxValueDef*> order = storage_->StreamingOrder(&storage_->ValueDefs());
    writer.WriteInteger(static_cast<std::int32_t>(order.size()));
    for (TcxValueDef* def : order) writer.WriteString(def->ValueTypeClass()->ClassName());
    writer.WriteInteger(GetRecordCount());
    for (int r = 0; r < GetRecordCount(); ++r) storage_->WriteData(r, stream);
}

void TcxCustomDataController::CheckStreamValueTypes(TcxReader& reader)
{
    if (reader.ReadString() != kStreamSignature) InvalidOperation(cxSDataInvalidStreamFormat);
    if (reader.ReadInteger() != storage_->ValueDefs().Count()) InvalidOperation(cxSDataInvalidStreamFormat);
    for (TcxValueDef* def : storage_->StreamingOrder(&storage_->ValueDefs()))
        if (reader.ReadString() != def->ValueTypeClass()->ClassName()) InvalidOperation(cxSDataInvalidStreamFormat);
}

void TcxCustomDataController::LoadFromStream(hostlib::TStream& stream)
{
    if (IsProviderMode()) InvalidOperation(cxSDataProviderModeError);
    TcxReader reader(stream);
    auto scratch = hostlib::MakeObject<TcxDataStorage>();
    MirrorValueDefs(*storage_, *scratch);
    const TcxValueDefCompareFunc compare = StreamingCompare();
    {
        storage_->BeginStreaming(compare);
        ScopeGuard end([this] { storage_->EndStreaming(); });
        CheckStreamValueTypes(reader);
    }
    // Every record takes at least one byte: a larger count is a broken
    // stream, refused before anything is allocated.
    const std::int32_t count = reader.ReadInteger();
    if (count < 0 || count > stream.Size() - stream.Position()) ReadError();
    {
        scratch->BeginStreaming(compare);
        ScopeGuard end([&scratch] { scratch->EndStreaming(); });
        scratch->SetRecordCount(count);
        for (int r = 0; r < count; ++r) scratch->ReadData(r, stream);
    }
    // The whole stream was read: only now the records are replaced.
    UpdateBracket bracket(*this);
    ClearSelection();
    SetRecordCount(count);
    for (int r = 0; r < count; ++r) storage_->SetRecordBuffers(r, scratch->TakeRecordBuffers(r));
    info_->Refresh();
}

void TcxCustomDataController::BeginSmartLoad()
{
    // Freezing a data set drops the record it was inserting or editing: the
    // handlers of that may free the controller.
    const auto alive = AliveToken();
    provider_->Freeze();
    if (!*alive) return;
    provider_->SavePos();
    storage_->BeginLoad();
}

void TcxCustomDataController::EndSmartLoad()
{
    storage_->EndLoad();
    // The way back's scroll handlers, the thaw's notices and the focus
    // notice may free the controller (its provider's freeze goes with it).
    const auto alive = AliveToken();
    provider_->RestoreFrozenPos();
    if (*alive) UpdateFocused();
    if (*alive) info_->Refresh();
}

int TcxCustomDataController::LoadRecord(TcxValueDefReader& source)
{
    const int index = storage_->AppendRecord();
    storage_->ReadRecord(index, source, false);
    DoReadRecord(index);
    return index;
}

int TcxCustomDataController::LoadRecord(TcxDataRecordHandle recordHandle)
{
    return provider_->AddRecordHandle(recordHandle);
}

int TcxCustomDataController::AppendInSmartLoad()
{
    smartLoadOperation_ = true;
    ScopeGuard reset([this] { smartLoadOperation_ = false; });
    int index = -1;
    if (IsProviderMode()) {
        // The new source record is added by its handle, not reloaded.
        TcxCustomDataSource* source = GetCustomDataSource();
        source->SetCurrentProvider(provider_.get());
        const TcxDataRecordHandle handle = source->AppendRecord();
        if (handle != cxNullRecordHandle) index = LoadRecord(handle);
    } else {
        hostlib::ObjectPtr<TcxValueDefReader> reader(NewInstanceOf<TcxValueDefReader>(provider_->GetValueDefReaderClass()));
        index = LoadRecord(*reader);
    }
    DataChanged(dcNew, -1, -1);
    return index;
}

void TcxCustomDataController::DeleteInSmartLoad(int recordIndex)
{
    if (IsProviderMode()) provider_->DeleteRecord(recordIndex);
    storage_->DeleteRecord(recordIndex);
}
