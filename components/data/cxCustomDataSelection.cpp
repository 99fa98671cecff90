/*
 * Remembers which row and record have the focus, and keeps the list of selected rows. Each
 * selection entry pairs a level and a record or group index with a row index. Lookup by row is a
 * binary search, so it needs the entries in ascending row order, while lookups by record or group
 * scan the list. The Internal methods edit without notice, and Add, Delete, Clear and ClearAll
 * call Changed after the edit.
 */
#include "components/data/cxCustomData.h"

#include <algorithm>

#include "components/data/cxDataConsts.h"


// ---- class information -------------------------------------------------------

hostlib::TClass TcxDataFocusingInfo::StaticClass()
{
    return hostlib::DefineClass<TcxDataFocusingInfo, hostlib::TObject>("TcxDataFocusingInfo");
}
hostlib::TClass TcxDataSelection::StaticClass()
{
    return hostlib::DefineClass<TcxDataSelection, hostlib::TObject>("TcxDataSelection");
}

// ---- TcxDataFocusingInfo -----------------------------------------------------

void TcxDataFocusingInfo::Assign(const TcxDataFocusingInfo& source)
{
    Level = source.Level;
    PrevRecordIndex = source.PrevRecordIndex;
    RecordIndex = source.RecordIndex;
    RowIndex = source.RowIndex;
    Changed = false;
    Changed2 = false;
}

void TcxDataFocusingInfo::Clear()
{
    Level = -1;
    RecordIndex = -1;
    RowIndex = -1;
}

bool TcxDataFocusingInfo::IsEqual(const TcxDataFocusingInfo& other) const
{
    if (RecordIndex != other.RecordIndex || Level != other.Level) return false;
    // With dcicSorting among the changes, the same record at the same level may stand in another
    // row, so the row must match too; otherwise record and level decide.
    return !info_->Changes().Contains(dcicSorting) || RowIndex == other.RowIndex;
}

void TcxDataFocusingInfo::ResetPos()
{
    // Only a record the controller did not focus itself (a data set moved
    // to another) leaves it unknown whether its group row or its own row is
    // meant; a reload of the focused record keeps the row it had.
    const int record = info_->DataController()->GetRecordIndex();
    if (record != RecordIndex) Level = -1;
    RecordIndex = record;
}

void TcxDataFocusingInfo::SavePos()
{
    // RowIndex is the input here: the level is read from that row, and -1 stands for no focus.
    if (RowIndex == -1) {
        Level = -1;
        RecordIndex = -1;
    } else {
        Level = info_->GetRowInfo(RowIndex).Level;
        RecordIndex = info_->DataController()->GetRecordIndex();
    }
    PrevRecordIndex = RecordIndex;
}

// ---- TcxDataSelection --------------------------------------------------------

void TcxDataSelection::Construct(TcxCustomDataController* controller)
{
    controller_ = controller;
}

void TcxDataSelection::Add(int position, int rowIndex, int level, int recordIndex)
{
    InternalAdd(position, rowIndex, level, recordIndex);
    Changed();
}

void TcxDataSelection::InternalAdd(int position, int rowIndex, int level, int recordIndex)
{
    const TcxDataSelectionInfo info{level, recordIndex, rowIndex};
    // A position out of range appends: with 3 entries, -1 and 4 both go to the end, and 0 goes in
    // front. The caller picks a position that keeps the row order.
    if (position < 0 || position > Count())
        items_.push_back(info);
    else
        items_.insert(items_.begin() + position, info);
}

void TcxDataSelection::Delete(int index)
{
    InternalDelete(index);
    Changed();
}

void TcxDataSelection::InternalDelete(int index)
{
    if (index < 0 || index >= Count()) return;
    if (items_[static_cast<std::size_t>(index)].RowIndex == anchorRowIndex_) anchorRowIndex_ = -1;
    items_.erase(items_.begin() + index);
}

void TcxDataSelection::Clear()
{
    InternalClear();
    Changed();
}

void TcxDataSelection::InternalClear()
{
    // The anchor row stays; ClearAll is the call that drops it too.
    fields_.clear();
    items_.clear();
}

void TcxDataSelection::ClearAll()
{
    ClearAnchor();
    InternalClear();
    Changed();
}

bool TcxDataSelection::FindByRowIndex(int rowIndex, int& index) const
{
    const auto it = std::lower_bound(items_.begin(), items_.end(), rowIndex,
                                     [](const TcxDataSelectionInfo& info, int row) { return info.RowIndex < row; });
    // On a miss the index is where the row would be inserted: with rows 2, 5 and 9, row 5 gives 1
    // and true, row 6 gives 2 and false.
    index = static_cast<int>(it - items_.begin());
    return it != items_.end() && it->RowIndex == rowIndex;
}

bool TcxDataSelection::IsRowSelected(int rowIndex) const
{
    int index = 0;
    return FindByRowIndex(rowIndex, index);
}

int TcxDataSelection::FindByRecordIndex(int recordIndex) const
{
    for (int i = 0; i < Count(); ++i) {
        const TcxDataSelectionInfo& info = items_[static_cast<std::size_t>(i)];
        // Level -1 marks a group entry, whose RecordIndex holds a group index, so an equal number
        // there is no match.
        if (info.Level != -1 && info.RecordIndex == recordIndex) return i;
    }
    return -1;
}

int TcxDataSelection::FindByGroupIndex(int groupIndex) const
{
    for (int i = 0; i < Count(); ++i) {
        const TcxDataSelectionInfo& info = items_[static_cast<std::size_t>(i)];
        if (info.Level == -1 && info.RecordIndex == groupIndex) return i;
    }
    return -1;
}

void TcxDataSelection::Sort()
{
    // Row indexes are unique within a selection, so a plain sort is exact.
    std::sort(items_.begin(), items_.end(),
              [](const TcxDataSelectionInfo& a, const TcxDataSelectionInfo& b) { return a.RowIndex < b.RowIndex; });
}

void TcxDataSelection::CheckAfterFiltering()
{
    // Runs from the end because InternalDelete shifts the later entries down. Group entries stay
    // whatever the filter does, and Changed is not called here.
    for (int i = Count() - 1; i >= 0; --i) {
        const TcxDataSelectionInfo& info = items_[static_cast<std::size_t>(i)];
        if (info.Level != -1 && controller_->GetFilteredIndexByRecordIndex(info.RecordIndex) == -1) InternalDelete(i);
    }
}

void TcxDataSelection::SetInternalCount(int count)
{
    // Added entries get level 0 and their own position as record and row: growing from 2 to 4 adds
    // records 2 and 3.
    count = std::max(count, 0);
    while (Count() > count) InternalDelete(Count() - 1);
    while (Count() < count) items_.push_back({0, Count(), Count()});
}

const TcxDataSelectionInfo& TcxDataSelection::Items(int index) const
{
    if (index < 0 || index >= Count()) TcxCustomDataController::InvalidOperation(cxSDataRowIndexError);
    return items_[static_cast<std::size_t>(index)];
}

TcxDataSelectionInfo& TcxDataSelection::ItemRef(int index)
{
    if (index < 0 || index >= Count()) TcxCustomDataController::InvalidOperation(cxSDataRowIndexError);
    return items_[static_cast<std::size_t>(index)];
}
