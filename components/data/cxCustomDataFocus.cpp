/*
 * Implements the controller's focus, navigation, bookmark and selection. Before acting on row
 * numbers, methods such as MoveBy and SelectRows call SettleRows and stop if it fails, since the
 * pending build may free the controller. In grid mode navigation is passed to the provider;
 * otherwise it ends in ChangeFocusedRowIndex. With multiSelect_ the selection is kept per row, and
 * without it the selection is derived from the focused row and focusedSelected_. The bookmark is
 * held as a record number, so it is matched to rows through their records.
 */
#include "components/data/cxCustomData.h"

#include <algorithm>
#include <string>
#include <utility>

#include "components/data/cxCustomDataInternal.h"

using hostlib::Variant;
using namespace custom_data_detail;

// ---- focus and navigation ----------------------------------------------------

int TcxCustomDataController::GetRecordIndex() const
{
    // A synchronised source's cursor is where the focus belongs.
    if (provider_->IsDataSource() && provider_->IsSyncMode()) return provider_->GetRecordIndex();
    return GetFocusedRecordIndex();
}

bool TcxCustomDataController::ChangeFocusedRowIndex(int rowIndex)
{
    // The build inside a bracket may run a filter handler that frees the
    // controller.
    if (!info_->SettleRows()) return false;
    auto alive = AliveToken();
    const bool sync = provider_->IsSyncMode();
    const bool insertingDataSetRecord = provider_->IsDataSource() && provider_->IsInserting();
    // In sync mode, leaving the current row first needs CheckMasterBrowseMode to agree. The check
    // is skipped when the row stays the same or the data source is inserting a record.
    if (sync && !insertingDataSetRecord && rowIndex != GetFocusedRowIndex() && !CheckMasterBrowseMode()) return false;
    // False when the move was refused (CanFocusRecord).
    const bool result = info_->SetFocusedRowIndex(rowIndex);
    // Moving the focus can free the controller too; from here on only locals may be used in that
    // case.
    if (!*alive) return result;
    if (sync && SyncDetailsFocusWithMaster() && GetFocusedRecordIndex() != -1) {
        inFocusDetails_ = true;
        // Clears the flag however the block is left, an exception from FocusDetails included.
        ScopeGuard reset([this] { inFocusDetails_ = false; });
        FocusDetails(GetFocusedRecordIndex());
    }
    return result;
}

// A record index of -1 removes the focus; any other must be in range, because
// GetRowIndexByRecordIndex checks it.
bool TcxCustomDataController::ChangeFocusedRecordIndex(int recordIndex)
{
    if (!info_->SettleRows()) return false;
    return ChangeFocusedRowIndex(recordIndex == -1 ? -1 : GetRowIndexByRecordIndex(recordIndex, true));
}

int TcxCustomDataController::GetRowIndexByRecordIndex(int recordIndex, bool makeVisible)
{
    CheckRecordRange(recordIndex);
    // Called for its effect on the rows, not its result: info_ is asked directly on the next line.
    Rows();
    return info_->GetRowIndexByRecordIndex(recordIndex, makeVisible);
}

void TcxCustomDataController::CheckFocusedRow()
{
    if (!info_->SettleRows()) return;
    // A focused new item row also leaves the row index at -1, so it is tested separately to keep
    // the focus from being pulled to row 0.
    if (GetFocusedRowIndex() == -1 && !GetNewItemRowFocused()) ChangeFocusedRowIndex(0);
}

bool TcxCustomDataController::FocusSelectedRow(int index)
{
    if (!info_->SettleRows()) return false;
    const int row = GetSelectedRowIndex(index);
    if (row == -1) return false; // nothing selected there: the focus stays
    ChangeFocusedRowIndex(row);
    // Reads the focus back, so a refused move, or one that ended on another row, gives false.
    return GetFocusedRowIndex() == row;
}

void TcxCustomDataController::GotoFirst()
{
    if (!info_->SettleRows()) return;
    // In grid mode the provider moves its own cursor; otherwise the target is a row number. The
    // other Goto methods split the same way.
    if (IsGridMode())
        provider_->First();
    else
        ChangeFocusedRowIndex(0);
}

// Without rows the target works out as -1, which means no focused row.
void TcxCustomDataController::GotoLast()
{
    if (!info_->SettleRows()) return;
    if (IsGridMode())
        provider_->Last();
    else
        ChangeFocusedRowIndex(GetRowCount() - 1);
}

// With no focused row, -1 + 1 leads to row 0.
void TcxCustomDataController::GotoNext()
{
    if (!info_->SettleRows()) return;
    if (IsGridMode())
        provider_->Next();
    else
        ChangeFocusedRowIndex(GetFocusedRowIndex() + 1);
}

// The lower bound keeps the focus on row 0 when it is already there, and turns -2 into 0 when no
// row is focused.
void TcxCustomDataController::GotoPrev()
{
    if (!info_->SettleRows()) return;
    if (IsGridMode())
        provider_->Prev();
    else
        ChangeFocusedRowIndex(std::max(GetFocusedRowIndex() - 1, 0));
}

void TcxCustomDataController::MoveBy(int distance)
{
    if (!info_->SettleRows()) return;
    if (IsGridMode()) {
        provider_->MoveBy(distance);
        return;
    }
    // Summed in 64 bits so that a huge distance cannot overflow, then clamped: with 10 rows and
    // focus on 7, a distance of 5 gives 12 and lands on 9. The inner max keeps the upper bound at
    // 0 for an empty view, as std::clamp needs a range that is not reversed.
    const long long target = static_cast<long long>(GetFocusedRowIndex()) + distance;
    ChangeFocusedRowIndex(static_cast<int>(std::clamp<long long>(target, 0, std::max(GetRowCount() - 1, 0))));
}

// An empty view is at both its beginning and its end. With rows but no focus, neither holds
// outside grid mode.
bool TcxCustomDataController::IsBOF() const
{
    if (IsGridMode()) return provider_->IsBOF();
    return GetRowCount() == 0 || GetFocusedRowIndex() == 0;
}

bool TcxCustomDataController::IsEOF() const
{
    if (IsGridMode()) return provider_->IsEOF();
    return GetRowCount() == 0 || GetFocusedRowIndex() == GetRowCount() - 1;
}

void TcxCustomDataController::Scroll(int distance)
{
    if (IsGridMode()) provider_->Scroll(distance);
}

// The record of the last row in view order, which need not be the highest record number; -1
// without rows.
int TcxCustomDataController::GetLastRecordIndex() const
{
    const int rows = GetRowCount();
    return rows == 0 ? -1 : GetRowInfo(rows - 1).RecordIndex;
}

// Trims the selection before the bookmark is checked. The index is that of a deleted record, or -1
// for none.
void TcxCustomDataController::CheckSelectedCount(int recordIndex)
{
    info_->TruncateSelection();
    CheckBookmarkValid(recordIndex);
}

// Counts are read again on each pass, so the loop follows rows or selections that the callback
// adds or removes.
void TcxCustomDataController::ForEachRow(bool selectedOnly, const TcxDataControllerEachRowProc& proc)
{
    if (selectedOnly) {
        for (int i = 0; i < GetSelectedCount(); ++i) {
            const int row = GetSelectedRowIndex(i);
            proc(row, GetRowInfo(row));
        }
    } else {
        for (int row = 0; row < GetRowCount(); ++row) proc(row, GetRowInfo(row));
    }
}

// With 2 grouping items, a row at level 1 shows the second one's value, while a row at level 2
// shows the item asked for. The new item record is exempt and keeps that item at every level.
Variant TcxCustomDataController::GetRowValue(const TcxRowInfo& rowInfo, int itemIndex) const
{
    // A group row shows the value of its own grouping item.
    if (rowInfo.Level < GetGroupingItemCount() && !IsNewItemRecordIndex(rowInfo.RecordIndex))
        itemIndex = groups_->GetGroupingItemIndex(rowInfo.Level);
    return GetValue(rowInfo.RecordIndex, itemIndex);
}

// Chooses the item as GetRowValue does, but writes it back through itemIndex so the caller learns
// which item the text came from.
std::string TcxCustomDataController::GetRowDisplayText(const TcxRowInfo& rowInfo, int& itemIndex) const
{
    if (rowInfo.Level < GetGroupingItemCount() && !IsNewItemRecordIndex(rowInfo.RecordIndex))
        itemIndex = groups_->GetGroupingItemIndex(rowInfo.Level);
    return GetDisplayText(rowInfo.RecordIndex, itemIndex);
}

// ---- bookmark ----------------------------------------------------------------

bool TcxCustomDataController::IsBookmarkRow(int rowIndex) const
{
    // The range tests come first because GetRowInfo needs an existing row.
    return IsBookmarkAvailable() && rowIndex >= 0 && rowIndex < GetRowCount() &&
           GetRowInfo(rowIndex).RecordIndex == bookmarkRecordIndex_;
}

void TcxCustomDataController::SaveBookmark()
{
    if (!info_->SettleRows()) return;
    if (InternalSaveBookmark()) Change({dccBookmark});
}

// Returns whether the bookmark moved, so SaveBookmark reports real changes only. Without a focused
// record, -1 is stored.
bool TcxCustomDataController::InternalSaveBookmark()
{
    const int record = GetFocusedRecordIndex();
    if (record == bookmarkRecordIndex_) return false;
    bookmarkRecordIndex_ = record;
    return true;
}

void TcxCustomDataController::ClearBookmark()
{
    // Read before clearing, so that clearing an absent bookmark raises no change.
    const bool was = IsBookmarkAvailable();
    InternalClearBookmark();
    if (was) Change({dccBookmark});
}

void TcxCustomDataController::GotoBookmark()
{
    if (!info_->SettleRows()) return;
    if (IsBookmarkAvailable()) InternalGotoBookmark();
}

void TcxCustomDataController::CheckBookmarkValid(int deletedRecordIndex)
{
    if (!IsBookmarkAvailable() || !InternalCheckBookmark(deletedRecordIndex)) return;
    InternalClearBookmark();
    Change({dccBookmark});
}

// The bookmark is lost when its record was deleted or is no longer among the filtered ones. With
// -1 only the second test counts.
bool TcxCustomDataController::InternalCheckBookmark(int deletedRecordIndex)
{
    return (deletedRecordIndex != -1 && deletedRecordIndex == bookmarkRecordIndex_) ||
           GetFilteredIndexByRecordIndex(bookmarkRecordIndex_) == -1;
}

// ---- selection ---------------------------------------------------------------

void TcxCustomDataController::ChangeRowSelection(int rowIndex, bool selected)
{
    // Without multiselect the selection follows the focus, so there is no separate mark to set on
    // a row.
    if (!multiSelect_) return;
    if (!info_->SettleRows()) return;
    info_->ChangeRowSelection(rowIndex, selected);
}

void TcxCustomDataController::SelectRows(int rowIndex1, int rowIndex2)
{
    if (!info_->SettleRows()) return;
    if (!multiSelect_) return;
    // Either order is accepted and both ends are included: 7 and 3 select rows 3 to 7.
    if (rowIndex1 > rowIndex2) std::swap(rowIndex1, rowIndex2);
    // Nothing is selected when either end is no row.
    info_->CheckRowIndex(rowIndex1);
    info_->CheckRowIndex(rowIndex2);
    UpdateBracket bracket(*this);
    for (int row = rowIndex1; row <= rowIndex2; ++row) ChangeRowSelection(row, true);
}

void TcxCustomDataController::SelectAll()
{
    if (!info_->SettleRows()) return;
    // On an empty view the range would be 0 to -1, which SelectRows would reject in its row check.
    if (GetRowCount() > 0) SelectRows(0, GetRowCount() - 1);
}

void TcxCustomDataController::SelectFromAnchor(int rowIndex, bool keepSelection)
{
    if (!info_->SettleRows()) return;
    if (!IsSelectionAnchorExist()) return;
    UpdateBracket bracket(*this);
    // Read before ClearSelection, so the range does not depend on what clearing does to the
    // anchor.
    const int anchor = GetSelectionAnchorRowIndex();
    if (!keepSelection) ClearSelection();
    SelectRows(anchor, rowIndex);
}

void TcxCustomDataController::SetSelectionAnchor(int rowIndex)
{
    // The row number names the rows as the records are, inside a bracket too.
    if (!info_->SettleRows()) return;
    info_->CheckRowIndex(rowIndex);
    info_->Selection().SetAnchorRowIndex(rowIndex);
}

void TcxCustomDataController::CheckFocusedSelected()
{
    if (!multiSelect_) return;
    UpdateBracket bracket(*this);
    ClearSelection();
    if (GetFocusedRowIndex() != -1) ChangeRowSelection(GetFocusedRowIndex(), true);
}

// Unlike CheckFocusedSelected, this also clears when multiselect is off; SelectRows then returns
// without selecting.
void TcxCustomDataController::SyncSelectionFocusedRecord()
{
    UpdateBracket bracket(*this);
    ClearSelection();
    if (GetFocusedRowIndex() != -1) SelectRows(GetFocusedRowIndex(), GetFocusedRowIndex());
}

// Without multiselect the count is 1 or 0: the focused row counts when focusedSelected_ is set.
int TcxCustomDataController::GetSelectedCount() const
{
    if (multiSelect_) return Rows().GetSelectedCount();
    return focusedSelected_ && GetFocusedRowIndex() != -1 ? 1 : 0;
}

int TcxCustomDataController::GetSelectedRowIndex(int index) const
{
    if (multiSelect_) return Rows().GetSelectedRowIndex(index);
    return index == 0 && focusedSelected_ ? GetFocusedRowIndex() : -1;
}

bool TcxCustomDataController::IsRowSelected(int rowIndex) const
{
    if (multiSelect_) return Rows().IsRowSelected(rowIndex);
    // The test for -1 matters when nothing is focused: both indexes would be -1 and would compare
    // as equal.
    return focusedSelected_ && rowIndex != -1 && rowIndex == GetFocusedRowIndex();
}

void TcxCustomDataController::SyncSelected(bool selected)
{
    if (!IsFocusedSelectedMode() || focusedSelected_ == selected) return;
    focusedSelected_ = selected;
    // Without a focused row the flag is kept but no selection changes, so nothing is reported.
    // Otherwise the previous selection fields are filled in before Change is called.
    if (GetFocusedRowIndex() != -1) {
        prevSelectedCount_ = 1;
        prevSelectedRowIndex_ = GetFocusedRowIndex();
        Change({dccSelection});
    }
}
