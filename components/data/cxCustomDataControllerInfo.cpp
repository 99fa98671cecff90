#include "components/data/cxCustomData.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "components/data/cxCustomDataInternal.h"
#include "components/data/cxDataConsts.h"
#include "components/data/cxVariants.h"
#include "components/data/data_filter_pass.h"
#include "platform/hostlib/core/exceptions.h"

using hostlib::Variant;
using namespace custom_data_detail;

namespace {

// Whether two lists name the same grouping fields, level by level.
template <class A, class B>
bool SameFields(const A& a, const B& b)
{
    if (a.GetFieldCount() != b.GetFieldCount()) return false;
    for (int i = 0; i < a.GetFieldCount(); ++i)
        if (a.GetField(i) != b.GetField(i)) return false;
    return true;
}

// Hoare partition quicksort over record indexes (or entries holding
// them); not stable, so compare must break ties itself.
template <class T, class Compare>
void QuickSort(std::vector<T>& list, int left, int right, const Compare& compare)
{
    while (left < right) {
        int i = left;
        int j = right;
        const T pivot = list[static_cast<std::size_t>((static_cast<unsigned>(left) + static_cast<unsigned>(right)) >> 1)];
        do {
            while (compare(list[static_cast<std::size_t>(i)], pivot) < 0) ++i;
            while (compare(list[static_cast<std::size_t>(j)], pivot) > 0) --j;
            if (i <= j) {
                std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j) QuickSort(list, left, j, compare);
        left = i;
    }
}

// A sort's lead at the second level with one word: where every record of a
// run has the same first word (numbers without Nulls, say), the second
// alone orders them.
struct LeadWord {
    std::uint64_t Word = 0;
    int Record = 0;
};

int OrderOfLeads(const RecordSortKeys::Lead& a, const RecordSortKeys::Lead& b)
{
    if (a.First != b.First) return a.First < b.First ? -1 : 1;
    return a.Second == b.Second ? 0 : (a.Second < b.Second ? -1 : 1);
}

int OrderOfLeads(const LeadWord& a, const LeadWord& b)
{
    return a.Word == b.Word ? 0 : (a.Word < b.Word ? -1 : 1);
}

// The leads of the run's records at level 1, turned where that level is
// descending so that they all order ascending.
void LoadLeads(const RecordSortKeys& keys, bool descending, std::span<const int> run, std::vector<RecordSortKeys::Lead>& leads)
{
    leads.clear();
    for (const int record : run) {
        RecordSortKeys::Lead lead = keys.LeadOf(1, record);
        if (descending) {
            lead.First = ~lead.First;
            lead.Second = ~lead.Second;
        }
        leads.push_back(lead);
    }
}

bool SameFirstWords(const std::vector<RecordSortKeys::Lead>& leads, std::vector<LeadWord>& words)
{
    const std::uint64_t first = leads.front().First;
    if (!std::all_of(leads.begin(), leads.end(), [first](const RecordSortKeys::Lead& l) { return l.First == first; }))
        return false;
    words.clear();
    for (const RecordSortKeys::Lead& lead : leads) words.push_back({lead.Second, lead.Record});
    return true;
}

// Where the words are distinct, they alone decide: sorted as numbers with
// the place of each beside it, the order any sort by the whole keys gives.
// False, with nothing written, where they span 2^32 or more or two agree.
template <class Out>
bool SortDistinctWords(const std::vector<LeadWord>& words, std::vector<std::uint64_t>& packed, Out out)
{
    const auto [least, most] = std::minmax_element(words.begin(), words.end(),
                                                   [](const LeadWord& a, const LeadWord& b) { return a.Word < b.Word; });
    if (most->Word - least->Word > UINT32_MAX) return false;
    packed.clear();
    for (std::size_t i = 0; i < words.size(); ++i) packed.push_back((words[i].Word - least->Word) << 32 | i);
    std::sort(packed.begin(), packed.end());
    for (std::size_t i = 1; i < packed.size(); ++i)
        if (packed[i] >> 32 == packed[i - 1] >> 32) return false;
    for (const std::uint64_t p : packed) *out++ = words[static_cast<std::uint32_t>(p)].Record;
    return true;
}

// Sorts the leads, equal ones by tie, and writes their records from out on.
template <class Lead, class Tie, class Out>
void SortLeads(std::vector<Lead>& leads, const Tie& tie, Out out)
{
    QuickSort(leads, 0, static_cast<int>(leads.size()) - 1, [&tie](const Lead& a, const Lead& b) {
        if (const int order = OrderOfLeads(a, b); order != 0) return order;
        return tie(a.Record, b.Record);
    });
    for (const Lead& lead : leads) *out++ = lead.Record;
}

} // namespace

// ---- class information -------------------------------------------------------

hostlib::TClass TcxCustomDataControllerInfo::StaticClass()
{
    return hostlib::DefineClass<TcxCustomDataControllerInfo, hostlib::TObject>("TcxCustomDataControllerInfo");
}

// ---- TcxCustomDataControllerInfo ---------------------------------------------

void TcxCustomDataControllerInfo::Construct(TcxCustomDataController* controller)
{
    controller_ = controller;
    selection_.reset(NewInstanceOf<TcxDataSelection>(controller->GetDataSelectionClass()));
    selection_->Construct(controller);
    selection_->OnChanged = TcxNoParamsEvent::Bind(this, &TcxCustomDataControllerInfo::SelectionChanged);
    sortingList_.OnChanged = TcxNoParamsEvent::Bind(this, &TcxCustomDataControllerInfo::SortingChanged);
    groupingList_.OnChanged = TcxNoParamsEvent::Bind(this, &TcxCustomDataControllerInfo::GroupingChanged);
}

void TcxCustomDataControllerInfo::Destroy()
{
    selection_.reset();
    TObject::Destroy();
}

std::shared_ptr<const bool> TcxCustomDataControllerInfo::ControllerAlive() const { return controller_->AliveToken(); }

void TcxCustomDataControllerInfo::EndUpdate()
{
    if (lockCount_ > 0) --lockCount_;
    auto alive = ControllerAlive();
    CheckChanges();
    if (*alive && lockCount_ == 0) {
        bracketExpanding_.Clear();
        bracketKeeps_ = false;
    }
}

void TcxCustomDataControllerInfo::Refresh()
{
    Refresh(controller_->LockOnAfterSummary());
}

void TcxCustomDataControllerInfo::RefreshFocused()
{
    changes_.Include(dcicResetFocusedRow);
    focusingInfo_.ResetPos();
    CheckChanges();
}

void TcxCustomDataControllerInfo::RefreshSummary(bool redrawOnly)
{
    changes_.Include(redrawOnly ? dcicView : dcicSummary);
    CheckChanges();
}

void TcxCustomDataControllerInfo::FocusedRecordChanged(bool newItemRowChanged)
{
    changes_.Include(dcicFocusedRecord);
    if (newItemRowChanged) prevFocusingInfo_.Changed = true;
}

void TcxCustomDataControllerInfo::GroupingChanged()
{
    changes_ = changes_ + TcxDataControllerInfoChanges{dcicGrouping, dcicSorting, dcicSummary};
    due_ = due_ + TcxDataControllerInfoChanges{dcicGrouping, dcicSorting};
    rowsStale_ = true;
    rowsReshaped_ = true;
    orderSettled_ = false;
}

void TcxCustomDataControllerInfo::SelectionChanged()
{
    changes_.Include(dcicSelection);
    if (controller_->Summary().Options().Contains(soSelectedRecords)) changes_.Include(dcicSummary);
}

void TcxCustomDataControllerInfo::RemoveField(TcxCustomDataField* field)
{
    sortingList_.Remove(field);
    if (groupingList_.Find(field) >= 0) selection_->Clear();
    groupingList_.Remove(field);
    groupingList_.UpdateSorting(sortingList_);
    totalSortingList_.Remove(field);
    expandingInfos_.CheckField(field);
    ForgetBracketField(field);
    // A tree grouped by the field goes with it: what is saved from the tree
    // must neither read the field once it is freed nor keep its address,
    // which a new field may take.
    for (int i = 0; i < groups_.GetFieldCount(); ++i) {
        if (groups_.GetField(i) != field) continue;
        groups_.Clear();
        groupValues_.clear();
        builtEditPosition_ = -1;
        builtEditRecord_ = -1;
        builtEditKept_ = false;
        adoptedLeftGroups_.clear();
        leftOwnGroupsAtEnd_.clear();
        editApartRecord_ = -1;
        unbuiltEditPosition_ = -1;
        unbuiltEditRecord_ = -1;
        break;
    }
    CheckChanges();
}

// Groups kept under a field that went or changed are dropped: the next save
// takes the tree's, as at the bracket's start.
void TcxCustomDataControllerInfo::ForgetBracketField(TcxCustomDataField* field)
{
    if (bracketExpanding_.Find(field) == -1) return;
    bracketExpanding_.Clear();
    bracketKeeps_ = false;
}

void TcxCustomDataControllerInfo::UpdateField(TcxCustomDataField* field)
{
    changes_.Include(dcicView);
    sortingList_.CheckField(field);
    groupingList_.CheckField(field);
    if (groupingList_.Find(field) >= 0) selection_->Clear();
    expandingInfos_.CheckField(field);
    ForgetBracketField(field);
    CheckChanges();
}

void TcxCustomDataControllerInfo::ChangeSorting(TcxCustomDataField* field, TcxDataSortOrder order)
{
    sortingList_.ChangeSorting(field, order);
    groupingList_.UpdateSorting(sortingList_);
    CheckChanges();
}

void TcxCustomDataControllerInfo::ChangeSortIndex(TcxCustomDataField* field, int index)
{
    const int present = sortingList_.Find(field);
    if (present >= 0 && sortingList_.Count() > 0) sortingList_.Move(present, std::clamp(index, 0, sortingList_.Count() - 1));
    CheckChanges();
}

void TcxCustomDataControllerInfo::ClearSorting(bool keepGroupedItems)
{
    if (keepGroupedItems) {
        for (int i = sortingList_.Count() - 1; i >= 0; --i)
            if (groupingList_.Find(sortingList_.Items(i).Field) < 0) sortingList_.Delete(i);
    } else {
        sortingList_.Clear();
    }
    groupingList_.UpdateSorting(sortingList_);
    CheckChanges();
}

void TcxCustomDataControllerInfo::CheckRowIndex(int row) const
{
    if (row < 0 || row >= GetRowCount()) TcxCustomDataController::InvalidOperation(cxSDataRowIndexError);
}

TcxRowInfo TcxCustomDataControllerInfo::GetRowInfo(int row) const
{
    CheckRowIndex(row);
    if (!IsGrouped()) return TcxRowInfo{false, 0, recordList_[static_cast<std::size_t>(row)]};
    TcxRowInfo info = groups_.GetRowInfo(row);
    info.RecordIndex = GetInternalRecordIndex(info.RecordIndex);
    return info;
}

int TcxCustomDataControllerInfo::GetRowIndexByRecordIndex(int recordIndex, bool makeVisible)
{
    const int position = GetInternalRecordListIndex(recordIndex);
    if (position == -1 || !IsGrouped()) return position;
    const int group = FindDataGroup(position);
    if (group == -1) return -1;
    if (makeVisible && keepGroupsClosed_) return ShownRowOf(-1, group, position);
    const int row = LocateDetail(group, position, makeVisible);
    if (makeVisible && expanding_) {
        // Inside a bracket the rows below an expanded group moved now: the
        // focused row is found again, or a move to its old number would be
        // taken for no move.
        if (lockCount_ > 0 && !updating_ && focusingInfo_.RowIndex != -1)
            focusingInfo_.RowIndex = std::clamp(FindFocusedRow(false), -1, GetRowCount() - 1);
        CheckChanges();
    }
    return row;
}

int TcxCustomDataControllerInfo::FindDataGroup(int position) const
{
    return groups_.FindByIndex(position, groups_.InnermostLevel());
}

int TcxCustomDataControllerInfo::LocateDetail(int groupIndex, int position, bool makeVisible)
{
    const TcxDataGroupInfo& group = groups_.GetItem(groupIndex);
    if (!makeVisible) {
        if (!groups_.IsVisible(groupIndex) || !group.Expanded) return -1;
    } else if (groups_.MakeVisible(groupIndex, true)) {
        TreeExpandingChanged();
    }
    return position + groups_.GetItem(groupIndex).RowIndex - groups_.GetItem(groupIndex).Begin + 1;
}

int TcxCustomDataControllerInfo::LocateGroupByLevel(int groupIndex, int level)
{
    int current = groupIndex;
    for (;;) {
        const int parent = groups_.GetParentIndex(current);
        if (parent == -1 || current != parent + 1 || groups_.GetLevel(current) == level) break;
        current = parent;
    }
    if (groups_.MakeVisible(current, false)) TreeExpandingChanged();
    return groups_.GetItem(current).RowIndex;
}

int TcxCustomDataControllerInfo::GetNearestRowIndex(int row) const
{
    CheckRowIndex(row);
    const int count = GetRowCount();
    if (!IsGrouped()) {
        if (row + 1 < count) return row + 1;
        return row > 0 ? row - 1 : row;
    }
    const int level = GetRowInfo(row).Level;
    if (row + 1 < count && GetRowInfo(row + 1).Level == level) return row + 1;
    if (row > 0 && GetRowInfo(row - 1).Level == level) return row - 1;
    if (row == count - 1) return row > 0 ? row - 1 : row;
    return row + 1;
}

int TcxCustomDataControllerInfo::GetInternalRecordIndex(int position) const
{
    if (position < 0 || position >= static_cast<int>(recordList_.size()))
        TcxCustomDataController::InvalidOperation(cxSDataRowIndexError);
    return recordList_[static_cast<std::size_t>(position)];
}

int TcxCustomDataControllerInfo::GetInternalRecordListIndex(int recordIndex) const
{
    if (recordIndex < 0 || recordIndex >= static_cast<int>(positions_.size())) return -1;
    return positions_[static_cast<std::size_t>(recordIndex)];
}

int TcxCustomDataControllerInfo::GetFocusedRecordIndex() const
{
    const int row = focusingInfo_.RowIndex;
    return row >= 0 && row < GetRowCount() ? GetRowInfo(row).RecordIndex : -1;
}

int TcxCustomDataControllerInfo::FocusedRecordAsRecordsAre() const
{
    if (lockCount_ == 0 || !rowsReshaped_ || focusingInfo_.RowIndex == -1) return GetFocusedRecordIndex();
    return focusingInfo_.RecordIndex;
}

bool TcxCustomDataControllerInfo::SetFocusedRowIndex(int row)
{
    auto alive = ControllerAlive();
    const bool allowed = DoChangeFocusedRow(row, false);
    if (*alive) CheckChanges();
    return allowed;
}

void TcxCustomDataControllerInfo::CorrectFocusedRow(int row)
{
    ClearFocusing();
    DoChangeFocusedRow(row, false);
}

// Clearing the focus before focusing a row anew is a move of its own: the
// control is told, also when no row is left to take the focus.
void TcxCustomDataControllerInfo::ClearFocusing()
{
    if (focusingInfo_.RowIndex != -1 || focusingInfo_.RecordIndex != -1) {
        if (!changes_.Contains(dcicFocusedRow)) prevFocusingInfo_.Assign(focusingInfo_);
        changes_.Include(dcicFocusedRow);
        changes_.Include(dcicFocusedRecord);
    }
    focusingInfo_.Clear();
}

bool TcxCustomDataControllerInfo::CanFocusedRowChanging(int row)
{
    return controller_->CanFocusRecord(row == -1 ? -1 : GetRowInfo(row).RecordIndex);
}

void TcxCustomDataControllerInfo::ChangeRowSelection(int row, bool selected)
{
    CheckRowIndex(row);
    int index = 0;
    const bool found = selection_->FindByRowIndex(row, index);
    if (found && !selected) {
        selection_->Delete(index);
    } else if (!found && selected && controller_->CanSelectRow(row)) {
        const TcxRowInfo info = GetRowInfo(row);
        if (IsGrouped() && info.Level < groups_.GetFieldCount())
            selection_->Add(index, row, -1, groups_.GetIndexByRowIndex(row));
        else
            selection_->Add(index, row, info.Level, info.RecordIndex);
    }
    CheckChanges();
}

void TcxCustomDataControllerInfo::ClearSelection()
{
    selection_->Clear();
    CheckChanges();
}

void TcxCustomDataControllerInfo::ClearSelectionAnchor()
{
    selection_->ClearAnchor();
}

bool TcxCustomDataControllerInfo::IsRowSelected(int row) const
{
    CheckRowIndex(row);
    return selection_->IsRowSelected(row);
}

// A reload from the source that changed the count renumbered the records
// in a way nobody reported: the record the groups were built for is no
// longer known. Read at its old index, another record's value would take
// the groups from the one they hold, even once the count is back.
void TcxCustomDataControllerInfo::RecordsReloaded(int countBefore)
{
    if (controller_->GetRecordCount() == countBefore) return;
    builtEditRecord_ = -1;
    unbuiltEditRecord_ = -1;
}

void TcxCustomDataControllerInfo::RecordsMoved(int from, int delta)
{
    rowsStale_ = true;
    rowsReshaped_ = true;
    const auto follow = [from, delta](int& record) {
        if (record > from || (delta > 0 && record == from)) record += delta;
    };
    for (TcxDataFocusingInfo* info : {&focusingInfo_, &prevFocusingInfo_}) {
        if (info->RecordIndex != from || delta > 0) follow(info->RecordIndex);
        if (info->PrevRecordIndex != from || delta > 0) follow(info->PrevRecordIndex);
    }
    if (pickedRecord_ == from && delta < 0)
        pickedRecord_ = -1;
    else
        follow(pickedRecord_);
    recordsMovedSinceGrouping_ = true;
    if (builtEditRecord_ == from && delta < 0)
        builtEditRecord_ = -1;
    else if (builtEditRecord_ != -1)
        follow(builtEditRecord_);
    if (editApartRecord_ == from && delta < 0)
        editApartRecord_ = -1;
    else if (editApartRecord_ != -1)
        follow(editApartRecord_);
    if (unbuiltEditRecord_ == from && delta < 0)
        unbuiltEditRecord_ = -1;
    else if (unbuiltEditRecord_ != -1)
        follow(unbuiltEditRecord_);
    // Group entries name groups; those are found again by their values. The
    // rows are updated by the data change that follows.
    for (int i = selection_->Count() - 1; i >= 0; --i) {
        TcxDataSelectionInfo& entry = selection_->ItemRef(i);
        if (entry.Level == -1) continue;
        if (entry.RecordIndex == from && delta < 0)
            selection_->Delete(i);
        else
            follow(entry.RecordIndex);
    }
}

void TcxCustomDataControllerInfo::TruncateSelection()
{
    if (selection_->Count() == 0) return;
    const int recordCount = controller_->GetRecordCount();
    if (recordCount == 0) {
        selection_->Clear();
        return;
    }
    if (controller_->InDeleteSelection() && !controller_->IsLoading()) return;
    // The keys restore the selection by the entries' places as saved: none
    // may go before then.
    if (controller_->IsKeyNavigation() && (!controller_->IsSmartRefresh() || controller_->SelectionKeptByKeys())) return;
    // A window of records: what lies beyond it is still selected.
    if (controller_->IsGridMode()) return;
    bool changed = false;
    // A group entry names a group, which the next update finds again by its
    // values.
    for (int i = selection_->Count() - 1; i >= 0; --i) {
        if (selection_->Items(i).Level != -1 && selection_->Items(i).RecordIndex >= recordCount) {
            selection_->Delete(i);
            changed = true;
        }
    }
    if (changed) CheckChanges();
}

void TcxCustomDataControllerInfo::Update()
{
    if (lockCount_ != 0 || changes_.Empty()) return;
    // Changes raised while this update runs are added to the pending set
    // and forwarded with it.
    ++lockCount_;
    // The filter and summary handlers may free the controller (and this).
    ScopeGuard finish([this, alive = ControllerAlive()] {
        if (!*alive) return;
        --lockCount_;
        orderSettled_ = false;
        rowsChangedMeanwhile_ = false;
        expandingInfos_.Clear();
        if (expanding_ || changes_.Contains(dcicExpanding)) RecalcSelection();
        expanding_ = false;
        if (changes_.Contains(dcicSorting) || changes_.Contains(dcicExpanding)) controller_->CorrectPrevSelectionChangedInfo();
        // A failing summary event must not keep the changes from being delivered.
        ScopeGuard forward([this, alive] {
            if (*alive) ForwardChanges();
        });
        if (changes_.Contains(dcicSummary)) DoSummary();
    });
    BuildRows();
}

void TcxCustomDataControllerInfo::BuildRows()
{
    // A step may change the data itself (focusing a row posts the edited
    // record): the rows are then built again before anything is forwarded.
    // A handler that changes the data on every pass (a filter-record event
    // writing values) is not followed for ever.
    for (int pass = 0; pass < 8; ++pass) {
        rowsChangedMeanwhile_ = false;
        updating_ = true;
        auto alive = ControllerAlive();
        ScopeGuard built([this, alive] {
            if (*alive) updating_ = false;
        });
        UpdateRows();
        if (!*alive || !rowsChangedMeanwhile_) break;
    }
}

bool TcxCustomDataControllerInfo::SettleRows(bool forFocusMove)
{
    if (lockCount_ == 0 || updating_ || (focusing_ && !forFocusMove)) return true;
    const bool countChanged = static_cast<int>(positions_.size()) != std::max(controller_->GetRecordCount(), 0);
    if (!rowsStale_ && !countChanged) return true;
    // Only the steps asked for since the rows were last built run, as they
    // would outside a bracket: a grouping changed after a build neither
    // loads nor filters again (a filter's mark would focus the first row).
    constexpr TcxDataControllerInfoChanges kSteps{dcicLoad, dcicSorting, dcicGrouping};
    TcxDataControllerInfoChanges steps = due_ * kSteps;
    if (countChanged || steps.Empty()) steps.Include(dcicLoad);
    if (steps.Contains(dcicLoad)) {
        if (!sortingList_.Empty()) steps.Include(dcicSorting);
        if (!groupingList_.Empty()) steps.Include(dcicGrouping);
    }
    // Groups built afresh have their summaries to compute again.
    if (steps.Contains(dcicGrouping)) steps.Include(dcicSummary);
    // The bracket's end still delivers every change it gathered.
    const TcxDataControllerInfoChanges gathered = changes_ + steps;
    changes_ = changes_ - kSteps + steps;
    settling_ = true;
    auto alive = ControllerAlive();
    ScopeGuard settled([this, gathered, alive] {
        if (!*alive) return;
        settling_ = false;
        changes_ = changes_ + gathered;
    });
    BuildRows();
    // A filter-record handler freed the controller: the caller stops here.
    if (!*alive) return false;
    orderSettled_ = sortingList_.Empty() && groupingList_.Empty();
    // The saved states were for this build; the bracket's end saves its own.
    expandingInfos_.Clear();
    // A filter's mark for the first row belongs to this build, as it does to
    // an update outside a bracket: a later build must not focus by it.
    if (!KeepsFilterMark()) controller_->SetFilterChangedFlag(false);
    if (expanding_) RecalcSelection();
    return true;
}

// Focusing a data set's row moves its cursor: a build inside the bracket
// that took the filter's mark would take the cursor from where the
// application has moved it since, and the next call would act on the first
// row's record. The mark waits for the bracket's end.
bool TcxCustomDataControllerInfo::KeepsFilterMark() const
{
    return settling_ && controller_->Provider().IsDataSource();
}

void TcxCustomDataControllerInfo::SettleRowsForQuery()
{
    if (lockCount_ == 0 || updating_ || focusing_) return;
    if (!rowsReshaped_ && static_cast<int>(positions_.size()) == std::max(controller_->GetRecordCount(), 0)) return;
    // A query answers with a reference and has nothing to return once a
    // filter-record handler freed the controller: the silent exception ends
    // the application's call, as a handler freeing its own control is its
    // own doing.
    if (!SettleRows()) hostlib::Abort();
}

void TcxCustomDataControllerInfo::ValuesChanged()
{
    ValuesChanged(controller_->LockOnAfterSummary());
}

void TcxCustomDataControllerInfo::UpdateRows()
{
    rowsStale_ = false;
    rowsReshaped_ = false;
    due_ = {};
    controller_->CheckMode();
    SaveInfo();
    if (changes_.Contains(dcicLoad)) {
        DoLoad();
        auto alive = ControllerAlive();
        DoFilter();
        if (!*alive) return;
    }
    const bool grouping = changes_.Contains(dcicGrouping);
    const bool reordered = grouping || changes_.Contains(dcicLoad) || changes_.Contains(dcicSorting);
    std::vector<TcxCustomDataField*> groupFields;
    for (int i = 0; i < groups_.GetFieldCount(); ++i) groupFields.push_back(groups_.GetField(i));
    if (grouping) KeepFocusLevel();
    if (grouping || changes_.Contains(dcicSorting)) {
        // The sort's keys serve the grouping after it too.
        ScopeGuard dropKeys([this] { sortKeys_.Clear(); });
        DoSort();
        if (grouping) DoGrouping();
    }
    if (grouping || changes_.Contains(dcicSorting)) {
        auto alive = ControllerAlive();
        ResetFocusing();
        if (!*alive) return;
    }
    CheckExpanding(groupFields);
    if (reordered && !expandingInfos_.SaveStates().Contains(eisSelected)) FollowSelection(groupFields, grouping);
    // Focusing the first row after a filter moves a data set's cursor,
    // whose handlers may free the controller.
    auto alive = ControllerAlive();
    CheckFocusing();
    if (*alive) controller_->CheckBookmarkValid(-1);
}

// The focused row's level belongs to the grouping it was focused under: a
// record row stays a record row under another grouping, and a group row
// stays one only while the items down to its level group as before.
void TcxCustomDataControllerInfo::KeepFocusLevel()
{
    int& level = focusingInfo_.Level;
    const int oldLevels = groups_.GetFieldCount();
    const int newLevels = groupingList_.Count();
    // Ungrouped, a focus the data set's cursor moved is on its record's row.
    if (level == -1 && oldLevels == 0 && focusingInfo_.RowIndex != -1) level = 0;
    if (level < 0 || level > oldLevels) return;
    bool same = level < oldLevels && level < newLevels;
    for (int i = 0; same && i <= level; ++i) same = groups_.GetField(i) == groupingList_.Items(i).Field;
    if (!same) level = newLevels;
}

void TcxCustomDataControllerInfo::DoSummary()
{
    const hostlib::TComponent* owner = controller_->Owner();
    if (controller_->IsDestroying() || (owner && owner->ComponentState().Contains(hostlib::csReading))) return;
    auto alive = ControllerAlive();
    controller_->Summary().Calculate();
    if (*alive && controller_->IsSortBySummary()) controller_->DoSortBySummary();
}

void TcxCustomDataControllerInfo::SortGroupsBySummary(int summaryIndex, TcxDataSortOrder order)
{
    groups_.SetSummarySort(summaryIndex, order);
    const std::vector<int> oldIndexes = groups_.SortBySummary();
    if (oldIndexes.empty()) return;
    std::vector<int> newIndex(oldIndexes.size());
    std::vector<Variant> values(oldIndexes.size());
    for (std::size_t i = 0; i < oldIndexes.size(); ++i) {
        const auto old = static_cast<std::size_t>(oldIndexes[i]);
        newIndex[old] = static_cast<int>(i);
        if (old < groupValues_.size()) values[i] = groupValues_[old];
    }
    if (groupValues_.size() == oldIndexes.size()) groupValues_.swap(values);
    for (int i = 0; i < selection_->Count(); ++i) {
        TcxDataSelectionInfo& entry = selection_->ItemRef(i);
        if (entry.Level == -1 && entry.RecordIndex >= 0 && entry.RecordIndex < static_cast<int>(newIndex.size()))
            entry.RecordIndex = newIndex[static_cast<std::size_t>(entry.RecordIndex)];
    }
    RecalcSelection();
    // The focused record keeps the focus in its new row.
    if (focusingInfo_.RowIndex != -1) focusingInfo_.RowIndex = std::clamp(FindFocusedRow(false), -1, GetRowCount() - 1);
    changes_.Include(dcicView);
}

void TcxCustomDataControllerInfo::ForwardChanges()
{
    TcxDataControllerChanges result;
    const TcxDataControllerInfoChanges c = changes_;
    changes_ = {};
    if (c.Contains(dcicView) || c.Contains(dcicSorting)) result.Include(dccLayout);
    if (c.Contains(dcicExpanding) || c.Contains(dcicLoad) || c.Contains(dcicGrouping)) result.Include(dccData);
    if (c.Contains(dcicFocusedRow) || c.Contains(dcicResetFocusedRow) || c.Contains(dcicFocusedRecord))
        result.Include(dccFocus);
    if (c.Contains(dcicSelection)) result.Include(dccSelection);
    if (c.Contains(dcicSummary)) result.Include(dccSummary);
    if (controller_->GroupingChangedFlag()) result.Include(dccGrouping);
    if (controller_->SortingChangedFlag()) result.Include(dccSorting);
    controller_->ClearUpdateFlags();
    controller_->Change(result);
}

void TcxCustomDataControllerInfo::DoLoad()
{
    // Every record in its own place: the list and the positions are the
    // same numbers.
    const std::size_t count = static_cast<std::size_t>(std::max(controller_->GetRecordCount(), 0));
    recordList_.resize(count);
    std::iota(recordList_.begin(), recordList_.end(), 0);
    positions_ = recordList_;
}

void TcxCustomDataControllerInfo::DoFilter()
{
    TcxCustomDataController& c = *controller_;
    const bool byEvent = c.IsFilterRecord() && !c.IsGridMode();
    const bool byIncremental = c.IsIncrementalFilter();
    const bool byCriteria = c.Filter().IsFiltering();
    if (!byEvent && !byIncremental && !byCriteria) return;
    const std::size_t oldCount = recordList_.size();
    const int editing = c.Provider().EditingRecordIndex();
    // A filter-record handler may change the data under a prepared reader,
    // or free the controller (and this with it).
    auto alive = ControllerAlive();
    if (byIncremental && !byEvent) c.BeginIncrementalFilterPass();
    ScopeGuard endPass([&c, alive] {
        if (*alive) c.EndIncrementalFilterPass();
    });
    // The criteria are settled once for the pass, unless a filter-record
    // handler could change them under it.
    std::optional<TcxDataFilterPass> criteria;
    if (byCriteria && !byEvent) criteria.emplace(c.Filter());
    const auto passes = [&](int record) {
        if (byEvent && (!c.DoFilterRecord(record) || !*alive)) return false;
        return (!byIncremental || c.DoIncrementalFilterRecord(record)) &&
               (!byCriteria || (criteria ? criteria->Passes(record) : c.Filter().DoFilterRecord(record)));
    };
    // Asked from the last record to the first; the first failing test
    // decides; the survivors keep their order.
    std::size_t kept = 0;
    if (criteria && criteria->IsTyped() && !byIncremental) {
        // Nothing but the typed tests runs: the order they are asked in is free.
        criteria->Sift(recordList_, editing);
        kept = recordList_.size();
    } else {
        // A handler sees the list as it was until the pass ends.
        std::vector<char> keep(recordList_.size(), 1);
        for (std::size_t position = recordList_.size(); position-- > 0;) {
            const int record = recordList_[position];
            if (record != editing && !passes(record)) keep[position] = 0;
            if (!*alive) return;
        }
        for (std::size_t position = 0; position < recordList_.size(); ++position)
            if (keep[position]) recordList_[kept++] = recordList_[position];
    }
    recordList_.resize(kept);
    if (recordList_.size() == oldCount) return;
    RebuildPositions();
    selection_->CheckAfterFiltering();
    if (controller_->CheckFocusingAfterFilterNeeded()) {
        controller_->SetCheckFocusingAfterFilterNeeded(false);
        controller_->SetFilterChangedFlag(true);
    }
}

void TcxCustomDataControllerInfo::DoSort()
{
    totalSortingList_.Clear();
    totalSortingList_.AppendFrom(groupingList_);
    totalSortingList_.AppendFrom(sortingList_);
    // With no entries left the rows return to record order (the anchors of
    // an edited record still apply), rather than keeping a stale order; once
    // only, as without a bracket a later loading keeps the records' order.
    if (controller_->IsGridMode() || recordList_.size() < 2 || (orderSettled_ && totalSortingList_.Count() == 0)) return;
    PrepareSorting();
    ScopeGuard unprepare([this] { UnprepareSorting(); });
    if (controller_->IsProviderMode() && controller_->Provider().IsCustomSorting()) {
        controller_->Provider().CustomSort();
        return;
    }
    BuildSortKeys();
    if (AllRecordsKeyed())
        SortKeyedRecords();
    else
        QuickSort(recordList_, 0, static_cast<int>(recordList_.size()) - 1,
                  [this](int r1, int r2) { return CompareRecords(r1, r2); });
    RebuildPositions();
}

// Without an edited record's anchors, records with keys at every level
// compare by their keys alone.
bool TcxCustomDataControllerInfo::AllRecordsKeyed()
{
    if (controller_->Provider().HasAnchor()) return false;
    descendingLevels_.clear();
    for (int level = 0; level < totalSortingList_.Count(); ++level) {
        if (!sortKeys_.Complete(level)) return false;
        descendingLevels_.push_back(totalSortingList_.Items(level).SortOrder == soDescending);
    }
    return true;
}

int TcxCustomDataControllerInfo::CompareKeyedRecords(int r1, int r2, std::size_t firstLevel)
{
    if (r1 == r2) return 0;
    if (const int result = sortKeys_.CompareLevels(r1, r2, descendingLevels_, firstLevel); result != 0) return result;
    return controller_->CompareEqualRecords(r1, r2);
}

void TcxCustomDataControllerInfo::SortKeyedRecords()
{
    if (SortKeyedByFirstLevel()) return;
    QuickSort(recordList_, 0, static_cast<int>(recordList_.size()) - 1,
              [this](int r1, int r2) { return CompareKeyedRecords(r1, r2); });
}

// Where the first level holds few distinct keys (a grouping, mostly), the
// records are placed by its key's rank in one counting pass and only each
// run of equal keys is sorted, by the levels after it: the same order as
// one sort by every level, for a fraction of the comparisons.
bool TcxCustomDataControllerInfo::SortKeyedByFirstLevel()
{
    if (descendingLevels_.empty() || !sortKeys_.Ranked(0)) return false;
    const std::size_t distinct = sortKeys_.RankCount(0);
    std::vector<int> ranks(recordList_.size());
    for (std::size_t i = 0; i < recordList_.size(); ++i) ranks[i] = sortKeys_.Rank(0, recordList_[i]);
    if (descendingLevels_[0])
        for (int& rank : ranks) rank = static_cast<int>(distinct) - 1 - rank;
    std::vector<int> next(distinct + 1, 0);
    for (const int rank : ranks) ++next[static_cast<std::size_t>(rank) + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    const std::vector<int> ends(next.begin() + 1, next.end());
    std::vector<int> placed(recordList_.size());
    for (std::size_t i = 0; i < recordList_.size(); ++i)
        placed[static_cast<std::size_t>(next[static_cast<std::size_t>(ranks[i])]++)] = recordList_[i];
    recordList_.swap(placed);
    SortRankRuns(ends);
    return true;
}

// Each run is sorted as the whole list would be, by the levels after the
// first: the run's records are copied out with the second level's lead, so
// that most comparisons read a small array instead of keys all over the
// records. Leads that tell every record of a run apart give the one order
// any sort gives; other runs take the same comparisons in the same order
// as the whole list did, so ties come out as they did.
void TcxCustomDataControllerInfo::SortRankRuns(const std::vector<int>& ends)
{
    if (descendingLevels_.size() < 2) {
        int begin = 0;
        for (const int end : ends) {
            QuickSort(recordList_, begin, end - 1, [this](int r1, int r2) { return CompareKeyedRecords(r1, r2, 1); });
            begin = end;
        }
        return;
    }
    const std::size_t tieLevel = sortKeys_.LeadDecides(1) ? 2 : 1;
    const auto tie = [this, tieLevel](int r1, int r2) { return CompareKeyedRecords(r1, r2, tieLevel); };
    std::vector<RecordSortKeys::Lead> leads;
    std::vector<LeadWord> words;
    std::vector<std::uint64_t> packed;
    int begin = 0;
    for (const int end : ends) {
        if (end - begin > 1) {
            const auto run = recordList_.begin() + begin;
            LoadLeads(sortKeys_, descendingLevels_[1], std::span<const int>(run, run + (end - begin)), leads);
            if (!SameFirstWords(leads, words))
                SortLeads(leads, tie, run);
            else if (!SortDistinctWords(words, packed, run))
                SortLeads(words, tie, run);
        }
        begin = end;
    }
}

void TcxCustomDataControllerInfo::BuildSortKeys()
{
    sortKeys_.Clear();
    for (int level = 0; level < totalSortingList_.Count(); ++level) {
        // What a key is made of is settled once per level, not per record.
        TcxCustomDataField* field = totalSortingList_.Items(level).Field;
        const TcxFieldSortKeyWriter writer(*controller_, field);
        controller_->SetSortKeyWriter(&writer);
        ScopeGuard dropWriter([this] { controller_->SetSortKeyWriter(nullptr); });
        // The first level of a grouping holds few distinct values: their
        // ranks serve the sort and the grouping alike.
        constexpr std::size_t kLeastRanked = 64;
        AddSortKeyLevel(writer, level == 0 && recordList_.size() >= kLeastRanked);
    }
}

// Where GetSortKey is the library's own, numbers and stored texts are read
// as they are rather than written out as keys.
void TcxCustomDataControllerInfo::AddSortKeyLevel(const TcxFieldSortKeyWriter& writer, bool ranked)
{
    TcxCustomDataField* field = writer.Field();
    const auto keyOf = [this, field](int record, std::string& key) { return controller_->GetSortKey(record, field, key); };
    const int count = controller_->GetRecordCount();
    const bool plain = controller_->WritesPlainSortKeys();
    const std::size_t maxDistinct = recordList_.size() / 8;
    if (plain && writer.Kind() == TcxFieldSortKeyWriter::skNumber) {
        const auto numberOf = [&writer](int record) {
            const TcxSortKeyHead head = writer.NumberKey(record);
            return RecordSortKeys::Number{head.High, head.Low};
        };
        if (!ranked || !sortKeys_.AddRankedKeys(recordList_, count, numberOf, maxDistinct))
            sortKeys_.AddNumberLevel(recordList_, count, numberOf);
        return;
    }
    if (ranked && plain && writer.KeysStoredTexts()) {
        const auto textOf = [&writer](int record) {
            RecordSortKeys::TieredText key;
            key.Tier = writer.TextKeyParts(record, key.Text);
            return key;
        };
        if (!sortKeys_.AddRankedKeys(recordList_, count, textOf, maxDistinct)) sortKeys_.AddLevel(recordList_, count, keyOf);
        return;
    }
    if (ranked)
        sortKeys_.AddRankedLevel(recordList_, count, keyOf, maxDistinct);
    else
        sortKeys_.AddLevel(recordList_, count, keyOf);
}

void TcxCustomDataControllerInfo::RebuildPositions()
{
    positions_.assign(static_cast<std::size_t>(controller_->GetRecordCount()), -1);
    for (std::size_t p = 0; p < recordList_.size(); ++p) {
        const int record = recordList_[p];
        if (record >= 0 && record < static_cast<int>(positions_.size()))
            positions_[static_cast<std::size_t>(record)] = static_cast<int>(p);
    }
}

void TcxCustomDataControllerInfo::PrepareSorting()
{
    for (int i = 0; i < totalSortingList_.Count(); ++i) {
        TcxCustomDataField* field = totalSortingList_.Items(i).Field;
        field->SetCompareMarker(0);
        int marker = -1;
        if (controller_->IsConversionNeededForCompare(field)) marker = controller_->IsSortByDisplayTextNeeded(field) ? 2 : 1;
        field->SetCompareMarker(marker);
    }
}

void TcxCustomDataControllerInfo::UnprepareSorting()
{
    for (int i = 0; i < totalSortingList_.Count(); ++i) totalSortingList_.Items(i).Field->SetCompareMarker(0);
}

int TcxCustomDataControllerInfo::CompareRecords(int r1, int r2)
{
    if (r1 == r2) return 0;
    const TcxCustomDataProvider& provider = controller_->Provider();
    if (provider.HasAnchor()) {
        const int editing = provider.EditingRecordIndex();
        if (r1 == editing || r2 == editing) {
            if (provider.AfterAllAnchor() != cxNullEditingRecordIndex) return r1 == editing ? 1 : -1;
            const int before = provider.BeforeRecordAnchor();
            if (r1 == editing) {
                if (r2 == before) return -1;
                r1 = before;
            } else {
                if (r1 == before) return 1;
                r2 = before;
            }
            if (r1 == r2) return 0;
        }
    }
    for (int level = 0; level < totalSortingList_.Count(); ++level) {
        const int result = CompareGroupRecords(r1, r2, level);
        if (result != 0) return result;
    }
    return controller_->CompareEqualRecords(r1, r2);
}

int TcxCustomDataControllerInfo::NextInOrder(int recordIndex, const std::function<bool(int)>& skip)
{
    TcxSortingFieldList order;
    order.AppendFrom(groupingList_);
    order.AppendFrom(sortingList_);
    // Compared as the rows are sorted: by display text where the options
    // or an item ask for it.
    PrepareSorting();
    ScopeGuard unprepare([this] { UnprepareSorting(); });
    const auto compare = [&](int r1, int r2) {
        for (int i = 0; i < order.Count(); ++i)
            if (const int result = controller_->CompareRecords(r1, r2, order.Items(i))) return result;
        return controller_->CompareEqualRecords(r1, r2);
    };
    int next = -1;
    for (int r = 0; r < controller_->GetRecordCount(); ++r) {
        if (r == recordIndex || skip(r) || compare(recordIndex, r) >= 0) continue;
        if (next == -1 || compare(r, next) < 0) next = r;
    }
    return next;
}

void TcxCustomDataControllerInfo::ResetFocusing()
{
    if (controller_->InNotifyControl() || !controller_->Options().Contains(dcoFocusTopRowAfterSorting)) return;
    if (!controller_->GroupingChangedFlag() && !controller_->SortingChangedFlag() && !controller_->StorageLoadedOnActivation())
        return;
    // Rows built for a call inside a bracket leave the focus where the
    // calls put it: the top row is focused when the bracket ends.
    if (settling_) return;
    // Focusing posts the edited record, whose handlers may free the
    // controller.
    auto alive = ControllerAlive();
    ClearFocusing();
    DoChangeFocusedRow(0, false);
    if (*alive && selection_->Count() > 0) selection_->ClearAll();
}

namespace {
// The position of the first record under a group.
int FirstPositionOf(const TcxDataGroups& groups, int index)
{
    while (groups.GetLevel(index) < groups.InnermostLevel()) ++index;
    return groups.GetItem(index).Begin;
}
} // namespace

bool TcxCustomDataControllerInfo::FocusFollowsCursor() const
{
    return controller_->Provider().IsDataSource() && controller_->Provider().IsSyncMode();
}

// The group whose row the focus takes for the focused record at a position
// in an innermost group, or -1 for the record's own row.
int TcxCustomDataControllerInfo::FocusedGroup(int position, int group) const
{
    const int level = focusingInfo_.Level;
    if (level == -1) return groups_.GetItem(group).Begin == position ? group : -1;
    if (level >= groups_.GetFieldCount()) return -1;
    // A focused group row stays on the group that holds its record, also
    // when another record now comes first in it; not where the focus
    // follows a source's cursor, as the row would name another record than
    // the cursor's (the one an edit of the source then changes).
    const int levelGroup = groups_.FindByIndex(position, level);
    if (levelGroup != -1 && FocusFollowsCursor() && FirstPositionOf(groups_, levelGroup) != position) return -1;
    return levelGroup;
}

int TcxCustomDataControllerInfo::FindFocusedRow(bool afterCollapse)
{
    if (focusingInfo_.RecordIndex == -1) return -1;
    const int position = GetInternalRecordListIndex(focusingInfo_.RecordIndex);
    if (position == -1 || !IsGrouped()) return position;
    const int group = FindDataGroup(position);
    if (group == -1) return -1;
    int level = focusingInfo_.Level;
    const int dataLevel = groups_.GetFieldCount();
    if (!afterCollapse) {
        const int focusGroup = FocusedGroup(position, group);
        if (keepGroupsClosed_) return ShownRowOf(focusGroup, group, position);
        if (focusGroup == -1) return LocateDetail(group, position, true);
        if (level == -1) return LocateGroupByLevel(group, -1);
        if (groups_.MakeVisible(focusGroup, false)) TreeExpandingChanged();
        return groups_.GetItem(focusGroup).RowIndex;
    }
    if (level == dataLevel && groups_.IsVisible(group) && groups_.GetItem(group).Expanded)
        return LocateDetail(group, position, false);
    if (level == dataLevel) --level;
    if (level < 0) return groups_.GetItem(groups_.GetTopVisibleItem(group)).RowIndex;
    for (int g = group; g != -1; g = groups_.GetParentIndex(g))
        if (groups_.GetLevel(g) == level) return groups_.GetItem(g).RowIndex;
    return -1;
}

// The row of the focused record (or of its focused group) where it shows;
// none where closed groups hide it, so that the row chosen after is a move
// that takes the source's cursor along.
int TcxCustomDataControllerInfo::ShownRowOf(int focusGroup, int group, int position) const
{
    if (focusGroup != -1) return groups_.IsVisible(focusGroup) ? groups_.GetItem(focusGroup).RowIndex : -1;
    if (!groups_.IsVisible(group) || !groups_.GetItem(group).Expanded) return -1;
    return position + groups_.GetItem(group).RowIndex - groups_.GetItem(group).Begin + 1;
}

void TcxCustomDataControllerInfo::CheckAfterCollapsing()
{
    const int row = FindFocusedRow(true);
    if (row != focusingInfo_.RowIndex) DoChangeFocusedRow(row, false);
}

// Groups opened above the focused row move it down. An update finds its
// row again; inside a bracket the calls before the update act on the focus,
// so it keeps its record at once.
void TcxCustomDataControllerInfo::CheckAfterExpanding()
{
    if (lockCount_ > 0 && focusingInfo_.RowIndex != -1) CheckFocusing();
}

void TcxCustomDataControllerInfo::CheckFocusing()
{
    // Checking a focus move posted the edited record: the move settles the
    // focus itself, and must not find the record it leaves made visible.
    if (focusing_) return;
    const int newRow = FindFocusedRow(false);
    const int stored = focusingInfo_.RowIndex;
    if (newRow != stored) {
        // A group row starts with the focused record too: the level tells.
        const bool storedInvalid = stored < 0 || stored >= GetRowCount();
        const int level = focusingInfo_.Level;
        // The move ends the control's editor on the record left, whose
        // handler may free the controller.
        auto alive = ControllerAlive();
        if (storedInvalid || GetRowInfo(stored).RecordIndex != focusingInfo_.RecordIndex ||
            (level >= 0 && GetRowInfo(stored).Level != level))
            DoChangeFocusedRow(newRow, true);
        if (!*alive) return;
    }
    // The focus's level is the level of the row that shows its record now:
    // a focus the data set's cursor moved has none yet, and a focused group
    // row whose record moved into a group it does not start is on the
    // record's own row, maybe under the row number it had.
    const int row = focusingInfo_.RowIndex;
    if (row >= 0 && row < GetRowCount() && GetRowInfo(row).RecordIndex == focusingInfo_.RecordIndex)
        focusingInfo_.Level = GetRowInfo(row).Level;
    // A focused group row stands for its group: it follows the record that
    // comes first in it now, so that the first one leaving keeps the focus.
    if (row >= 0 && row < GetRowCount() && focusingInfo_.Level >= 0 && focusingInfo_.Level < groups_.GetFieldCount() &&
        GetRowInfo(row).Level == focusingInfo_.Level)
        focusingInfo_.RecordIndex = GetRowInfo(row).RecordIndex;
    if (changes_.Contains(dcicFocusedRow) && prevFocusingInfo_.RowIndex >= GetRowCount()) prevFocusingInfo_.RowIndex = -1;
    // Focusing the first row would post a record being edited (dropping one
    // inserted untouched, which is about to take the focus) as a side effect
    // of a change elsewhere: the focus waits for the next move.
    if (controller_->FilterChangedFlag() && !KeepsFilterMark() && focusingInfo_.RowIndex == -1 && !controller_->GetNewItemRowFocused() &&
        !controller_->Provider().IsEditing()) {
        controller_->SetFilterChangedFlag(false);
        if (controller_->Provider().LocateCount() == 0) CorrectFocusedRow(0);
    }
}

// Inside a bracket the data set's cursor, moved to a record with no row
// (one the filter hides), leaves the focus on its row, naming that record
// till the bracket's end: the row is not focused on its own record then.
bool TcxCustomDataControllerInfo::FocusWaitsOffRow(int row) const
{
    return lockCount_ > 0 && row >= 0 && row < GetRowCount() && focusingInfo_.Level == -1 &&
           focusingInfo_.RecordIndex != GetRowInfo(row).RecordIndex;
}

bool TcxCustomDataControllerInfo::DoChangeFocusedRow(int row, bool noCheck)
{
    row = std::clamp(row, -1, GetRowCount() - 1);
    // Asking for that row takes the focus, and the cursor, to its record.
    if (row == focusingInfo_.RowIndex && !FocusWaitsOffRow(row)) return true;
    // A move the check makes (a cancelled insertion focuses its neighbour)
    // ends inside this one, which is still under way.
    const bool outerFocusing = std::exchange(focusing_, true);
    // The check's handlers (a post's, a record-changed handler's own move)
    // may free the controller: nothing of this one runs on after.
    auto alive = ControllerAlive();
    ScopeGuard restoreFocusing([this, outerFocusing, alive] {
        if (*alive) focusing_ = outerFocusing;
    });
    if (!changes_.Contains(dcicFocusedRow)) prevFocusingInfo_.Assign(focusingInfo_);
    bool allowed = false;
    // Checking the move may post, and the post's delivery tell the control
    // of a focus on the way (the row a dropped record left): where the move
    // lands is then told too, even on a record index equal to the old one.
    const int noticesBefore = focusNotices_;
    ScopeGuard settle([&] {
        if (!*alive) return;
        if (focusingInfo_.RowIndex >= GetRowCount()) focusingInfo_.RowIndex = -1;
        if (prevFocusingInfo_.RowIndex >= GetRowCount()) prevFocusingInfo_.RowIndex = -1;
        if (prevFocusingInfo_.RowIndex != -1 || allowed) {
            focusingInfo_.SavePos();
            if (focusingInfo_.RowIndex != -1 && GetFocusedRecordIndex() != focusingInfo_.RecordIndex) {
                focusingInfo_.RowIndex = std::clamp(FindFocusedRow(false), -1, GetRowCount() - 1);
                // The level saved was the row's left, not the record's: with
                // no row for the record there is none, as for any focus on
                // no row, and the record's row is found anew once it shows.
                if (focusingInfo_.RowIndex == -1) focusingInfo_.Level = -1;
            }
        }
        if (!focusingInfo_.IsEqual(prevFocusingInfo_) || focusNotices_ != noticesBefore) {
            changes_.Include(dcicFocusedRow);
            changes_.Include(dcicFocusedRecord);
            if (controller_->IsFocusedSelectedMode() && controller_->Summary().Options().Contains(soSelectedRecords))
                changes_.Include(dcicSummary);
            controller_->ResetNewItemRowFocused();
            controller_->SyncSelected(true);
        }
    });
    if (noCheck) {
        allowed = true;
    } else {
        // The picked row's record, followed while the check runs.
        TcxRowInfo picked = row == -1 ? TcxRowInfo{} : GetRowInfo(row);
        int followed = picked.RecordIndex;
        // A source reloads on every change it reports, a dropped new record
        // too, and no record index is followed through that: the picked
        // record's handle names it wherever the reload put it.
        std::optional<TcxFollowedRecords> byHandle;
        if (controller_->IsProviderMode() && picked.RecordIndex >= 0) byHandle.emplace(*controller_, std::vector<int>{picked.RecordIndex});
        {
            const int outer = std::exchange(pickedRecord_, picked.RecordIndex);
            ScopeGuard restore([&] {
                if (!*alive) return;
                followed = pickedRecord_;
                pickedRecord_ = outer;
            });
            allowed = CanFocusedRowChanging(row);
        }
        if (!*alive) return false;
        if (byHandle && controller_->IsProviderMode()) followed = byHandle->At(0);
        // The check's handlers deleted the picked record: the move has no
        // row to go to, and the focus stays where they left it.
        if (picked.RecordIndex != -1 && followed == -1) allowed = false;
        picked.RecordIndex = followed;
        if (allowed) {
            // Inside a bracket a check that dropped a record left the rows
            // naming the old indexes: they are built, as outside one, before
            // the picked record is looked up.
            if (!SettleRows(true)) return false;
            row = PickedRow(row, picked);
        }
    }
    if (allowed) {
        // The control ends its editor on the record left, whose handlers
        // may free it and the controller with it.
        controller_->DoBeforeFocusedRowChange(row);
        if (!*alive) return false;
        focusingInfo_.RowIndex = row;
    }
    return allowed;
}

// Allowing a move may post the edited record, which moves rows (or drops
// an untouched new record): the row then is where the picked record or
// group is now.
int TcxCustomDataControllerInfo::PickedRow(int row, const TcxRowInfo& picked)
{
    if (row == -1 || picked.RecordIndex == -1) return row;
    if (row < GetRowCount()) {
        const TcxRowInfo now = GetRowInfo(row);
        if (now.RecordIndex == picked.RecordIndex && now.Level == picked.Level) return row;
    }
    const int position = GetInternalRecordListIndex(picked.RecordIndex);
    if (position == -1) return std::min(row, GetRowCount() - 1);
    if (!IsGrouped()) return position;
    const int group = FindDataGroup(position);
    if (group == -1) return std::min(row, GetRowCount() - 1);
    if (picked.Level >= groups_.GetFieldCount()) return LocateDetail(group, position, true);
    const int levelGroup = groups_.FindByIndex(position, picked.Level);
    if (levelGroup == -1) return std::min(row, GetRowCount() - 1);
    if (groups_.MakeVisible(levelGroup, false)) TreeExpandingChanged();
    return groups_.GetItem(levelGroup).RowIndex;
}

// ---- row engine: grouping and expansion --------------------------------------

bool TcxCustomDataControllerInfo::IsAlwaysExpanded() const
{
    return controller_->Options().Contains(dcoGroupsAlwaysExpanded);
}

void TcxCustomDataControllerInfo::ExpandingChanged()
{
    changes_.Include(dcicExpanding);
    expanding_ = true;
}

void TcxCustomDataControllerInfo::TreeExpandingChanged()
{
    ExpandingChanged();
    if (lockCount_ > 0 && !updating_ && !settling_) RecalcSelection();
}

void TcxCustomDataControllerInfo::ChangeGrouping(TcxCustomDataField* field, int index)
{
    groupingList_.ChangeGrouping(field, index);
    groupingList_.UpdateSorting(sortingList_);
    CheckChanges();
}

void TcxCustomDataControllerInfo::ClearGrouping()
{
    groupingList_.Clear();
    CheckChanges();
}

void TcxCustomDataControllerInfo::ChangeExpanding(int row, bool expanded, bool recursive)
{
    if (!SettleRows()) return;
    CheckRowIndex(row);
    if (!IsGrouped() || IsAlwaysExpanded()) return;
    const int focused = focusingInfo_.RowIndex;
    // The post of the record hidden may reach handlers that free the
    // controller.
    auto alive = ControllerAlive();
    if (!expanded && focused != -1 && controller_->Groups().HasAsParent(focused, row)) controller_->CheckBrowseMode();
    if (!*alive) return;
    groups_.ChangeExpanding(row, expanded, recursive);
    TreeExpandingChanged();
    if (expanded) CheckAfterExpanding();
    UpdateBracket bracket(*controller_);
    if (!expanded) CheckAfterCollapsing();
}

void TcxCustomDataControllerInfo::FullCollapse()
{
    if (!SettleRows()) return;
    if (!IsGrouped() || IsAlwaysExpanded()) return;
    // The edited record is posted first, as a collapse of its group does:
    // the focus then goes to the group row that holds it after the post.
    auto alive = ControllerAlive();
    if (focusingInfo_.RowIndex != -1) controller_->CheckBrowseMode();
    if (!*alive) return;
    groups_.FullExpanding(false);
    bracketExpanding_.ClearValues();
    TreeExpandingChanged();
    UpdateBracket bracket(*controller_);
    CheckAfterCollapsing();
}

void TcxCustomDataControllerInfo::FullExpand()
{
    if (!SettleRows()) return;
    if (!IsGrouped() || IsAlwaysExpanded()) return;
    groups_.FullExpanding(true);
    TreeExpandingChanged();
    CheckAfterExpanding();
    CheckChanges();
}

int TcxCustomDataControllerInfo::CompareGroupRecords(int recordIndex1, int recordIndex2, int level)
{
    const TcxDataSortInfo& sortInfo = totalSortingList_.Items(level);
    if (!sortKeys_.Has(level, recordIndex1, recordIndex2))
        return controller_->CompareRecords(recordIndex1, recordIndex2, sortInfo);
    const int result = sortKeys_.Compare(level, recordIndex1, recordIndex2);
    return sortInfo.SortOrder == soDescending ? -result : result;
}

void TcxCustomDataControllerInfo::DoGrouping()
{
    groups_.Clear();
    groupValues_.clear();
    builtEditPosition_ = GetInternalRecordListIndex(controller_->Provider().EditingRecordIndex());
    builtEditRecord_ = builtEditPosition_ == -1 ? -1 : controller_->Provider().EditingRecordIndex();
    builtEditKept_ = false;
    adoptedLeftGroups_.clear();
    leftOwnGroupsAtEnd_.clear();
    unbuiltEditPosition_ = -1;
    unbuiltEditRecord_ = -1;
    recordsMovedSinceGrouping_ = false;
    for (int i = 0; i < groupingList_.Count(); ++i) groups_.AddField(groupingList_.Items(i).Field);
    const int levels = groups_.GetFieldCount();
    const int count = static_cast<int>(recordList_.size());
    if (count == 0 || levels == 0) {
        groups_.Rebuild();
        return;
    }
    PrepareSorting();
    ScopeGuard unprepare([this] { UnprepareSorting(); });
    std::vector<int> open(static_cast<std::size_t>(levels), -1);
    std::vector<int> reference(static_cast<std::size_t>(levels), -1);
    const auto openGroups = [&](int fromLevel, int position) {
        for (int level = fromLevel; level < levels; ++level) {
            const int index = groups_.GetItemCount();
            TcxDataGroupInfo& group = groups_.AddEmpty();
            group.Level = level;
            group.Begin = level == levels - 1 ? position : index + 1;
            open[static_cast<std::size_t>(level)] = index;
            reference[static_cast<std::size_t>(level)] = recordList_[static_cast<std::size_t>(position)];
        }
    };
    const auto closeGroups = [&](int fromLevel, int lastPosition) {
        for (int level = levels - 1; level >= fromLevel; --level) {
            TcxDataGroupInfo& group = groups_.ItemRef(open[static_cast<std::size_t>(level)]);
            group.End = level == levels - 1 ? lastPosition : groups_.GetItemCount() - 1;
        }
    };
    // Where the sort left a key for every record of a level, whether two
    // records part there is a comparison of keys.
    std::vector<char> keyed(static_cast<std::size_t>(levels));
    for (int level = 0; level < levels; ++level) keyed[static_cast<std::size_t>(level)] = sortKeys_.Complete(level);
    const auto differ = [&](int r1, int r2, int level) {
        return keyed[static_cast<std::size_t>(level)] ? sortKeys_.Compare(level, r1, r2) != 0
                                                      : CompareGroupRecords(r1, r2, level) != 0;
    };
    openGroups(0, 0);
    for (int position = 1; position < count; ++position) {
        const int record = recordList_[static_cast<std::size_t>(position)];
        for (int level = 0; level < levels; ++level) {
            if (differ(reference[static_cast<std::size_t>(level)], record, level)) {
                closeGroups(level, position - 1);
                openGroups(level, position);
                break;
            }
        }
    }
    closeGroups(0, count - 1);
    groups_.Rebuild();
    // Each group's value as it was grouped: expansion is saved and found
    // again by it, also after records moved to other indexes.
    groupValues_.resize(static_cast<std::size_t>(groups_.GetItemCount()));
    for (int i = 0; i < groups_.GetItemCount(); ++i) {
        const int record = recordList_[static_cast<std::size_t>(FirstPositionOf(groups_, i))];
        groupValues_[static_cast<std::size_t>(i)] = GroupValueOf(record, groups_.GetField(groups_.GetLevel(i)));
    }
}

// The value a record is grouped by (the compare markers prepared).
Variant TcxCustomDataControllerInfo::GroupValueOf(int record, TcxCustomDataField* field)
{
    Variant value = controller_->GetComparedValue(record, field);
    // A record never written shows Null too, but where the storage
    // compares it groups apart from one holding Null: its group is kept
    // by the Empty value. Compared as texts or by the application, both
    // fall into one group, kept by Null whichever comes first.
    if (value.IsNull() && GroupsNeverWrittenApart(field) && record >= 0 &&
        !controller_->DataStorage().OrdinaryRecordBuffer(record))
        value = Variant();
    return value;
}

// Whether the field's comparison is the storage's own, which orders
// records never written before those holding Null (DoGrouping is under
// PrepareSorting: the compare markers say whether values are converted).
bool TcxCustomDataControllerInfo::GroupsNeverWrittenApart(TcxCustomDataField* field)
{
    if (controller_->IsReadFromSource(field) || controller_->IsProviderMode()) return false;
    if (controller_->OnCompare.Assigned() && !field->IsInternal()) return false;
    return !controller_->IsConversionNeededForCompare(field);
}

void TcxCustomDataControllerInfo::SaveInfo()
{
    TcxDataExpandingInfoStateSet states;
    const bool loadOrGrouping = changes_.Contains(dcicLoad) || changes_.Contains(dcicGrouping);
    if (controller_->Options().Contains(dcoSaveExpanding)) {
        if (loadOrGrouping) states.Include(eisExpanded);
        if (selection_->Count() > 0 &&
            (loadOrGrouping || changes_.Contains(dcicSorting) || changes_.Contains(dcicExpanding)))
            states.Include(eisSelected);
    } else if (settling_ && loadOrGrouping) {
        // Rows built for a call inside a bracket keep their groups'
        // expansion also without the option: the bracket's end, which
        // keeps or drops it as the option then says, may find it on.
        states.Include(eisExpanded);
    }
    SaveExpanding(states);
}

void TcxCustomDataControllerInfo::SaveExpanding(TcxDataExpandingInfoStateSet states)
{
    // The bracket's groups taken by an earlier save stand only while the
    // grouping still returns to them; gone elsewhere since (back to the
    // tree's own, say), the tree is saved again, with its selection.
    const bool stands = !TakenFromBracket() || ReturnsToBracketGrouping();
    if (states == expandingInfos_.SaveStates() && !states.Empty() && stands) {
        // What an earlier save in the bracket (the source's keys) took from
        // the tree stands, as no rows were built since; but the grouping may
        // have returned to the bracket's meanwhile, which that save, made
        // under other fields, could not see.
        if (states.Contains(eisExpanded) && bracketKeeps_ && !SavedUnderBracketFields()) TakeBracketGroups();
        return;
    }
    expandingInfos_.Clear();
    expandingInfos_.SetSaveStates(states);
    // Saved under the fields the tree was built with, also while the
    // grouping list differs: a reload inside a bracket that changes the
    // grouping and changes it back finds its groups again, and one that
    // ends grouped otherwise still finds the fields differ (CheckExpanding).
    if (states.Empty()) return;
    if (controller_->GetRecordCount() != 0) {
        for (int i = 0; i < groups_.GetFieldCount(); ++i) expandingInfos_.AddField(groups_.GetField(i));
        AddGroupEntries(expandingInfos_, states.Contains(eisSelected));
    }
    if (states.Contains(eisExpanded)) KeepBracketExpanding();
}

// The groups walked as the tree shows them: a group's children only while
// it is expanded. An expanded group is saved so also while groups are
// always expanded: a save made before the rows' update (the source's keys,
// inside a bracket) may be used after the option went off, which keeps
// them expanded as a save made then does.
void TcxCustomDataControllerInfo::AddGroupEntries(TcxDataExpandingInfos& infos, bool saveSelected)
{
    if (!IsGrouped()) return;
    const std::vector<int> occurrences = GroupOccurrences();
    const auto add = [&](int i, TcxDataExpandingInfoStateSet state) {
        infos.AddItem(groups_.GetItem(i).Level, groupValues_[static_cast<std::size_t>(i)], state,
                      occurrences[static_cast<std::size_t>(i)]);
    };
    // While groups are always expanded an expanded group has nothing to
    // save itself, but an entry under it is found only below its value:
    // it is added first, as a path with no state (-1: added already).
    std::vector<int> path;
    int depth = 0;
    for (int i = 0; i < groups_.GetItemCount(); ++i) {
        const TcxDataGroupInfo& group = groups_.GetItem(i);
        if (group.Level > depth) continue;
        depth = group.Level;
        path.resize(static_cast<std::size_t>(group.Level));
        const bool selected = saveSelected && selection_->FindByGroupIndex(i) != -1;
        const bool known = i < static_cast<int>(groupValues_.size());
        TcxDataExpandingInfoStateSet state;
        if (group.Expanded) {
            state.Include(eisExpanded);
            depth = group.Level + 1;
        }
        if (selected) state.Include(eisSelected);
        if (!state.Empty() && known) {
            for (int& pending : path) {
                if (pending == -1) continue;
                add(pending, {});
                pending = -1;
            }
            add(i, state);
        }
        if (group.Expanded) path.push_back(!state.Empty() || !known ? -1 : i);
    }
}

// Rows built for a call inside a bracket would lose the expansion of a
// group the calls hid meanwhile; the bracket keeps it, and adds it to what
// is saved from the tree while that tree lacks the group.
void TcxCustomDataControllerInfo::KeepBracketExpanding(bool intoSave)
{
    const int levels = groups_.GetFieldCount();
    if (!bracketKeeps_) {
        // The tree still stands as the bracket found it, also when every
        // record has gone since: its groups are what the bracket keeps. A
        // save the source's change made inside the bracket before any
        // build there (the selection's keys) finds it so too. Its fields
        // are the bracket's grouping also when it had no groups (no
        // records, or all filtered out): groups first built under other
        // fields inside the bracket are not the bracket's.
        const bool inBracket = settling_ || (lockCount_ > 0 && !updating_);
        if (!inBracket) return;
        bracketKeeps_ = true;
        for (int i = 0; i < levels; ++i) bracketExpanding_.AddField(groups_.GetField(i));
        AddGroupEntries(bracketExpanding_, false);
        return;
    }
    // A bracket begun ungrouped keeps no groups.
    const int kept = bracketExpanding_.GetFieldCount();
    if (kept == 0) return;
    // A grouping changed since the tree was built drops the tree's
    // expansion (clearing the grouping forgets it): the bracket kept it as
    // the change found it (KeepBracketGroups), and what the change's post
    // or take-back opened in it since is not the bracket's to keep.
    if (levels == 0 || !GroupedAsTree() || !SameFields(bracketExpanding_, groups_)) {
        if (intoSave) TakeBracketGroups();
        return;
    }
    // The tree's expansion, and what the bracket kept of groups it lacks.
    TcxDataExpandingInfos now;
    for (int i = 0; i < levels; ++i) now.AddField(groups_.GetField(i));
    AddGroupEntries(now, false);
    std::vector<Variant> values(static_cast<std::size_t>(levels));
    std::vector<int> occurrences(static_cast<std::size_t>(levels));
    const std::vector<int> built = GroupOccurrences();
    // A group the edited record took as its own since the bracket kept it
    // (its value left, the edit's state goes with the edit) is no longer
    // the value's: the bracket keeps it no more than a build between the
    // calls would.
    const std::vector<int> byValue = GroupOccurrences(false);
    const auto takenByEdit = [&](int level) {
        const std::vector<int> found = LocateSavedGroups(level, values, occurrences, byValue);
        return std::any_of(found.begin(), found.end(),
                           [&](int g) { return built[static_cast<std::size_t>(g)] == TcxDataExpandingInfo::kOwnGroup; });
    };
    for (int i = 0; i < bracketExpanding_.GetCount(); ++i) {
        const TcxDataExpandingInfo& entry = bracketExpanding_.GetItem(i);
        if (entry.Level < 0 || entry.Level >= levels) continue;
        const auto level = static_cast<std::size_t>(entry.Level);
        values[level] = entry.Value;
        occurrences[level] = entry.Occurrence;
        if (!entry.State.Contains(eisExpanded) || !LocateSavedGroups(entry.Level, values, occurrences, built).empty() ||
            takenByEdit(entry.Level))
            continue;
        // Its path first: a saved entry is found under the entries of the
        // levels above it saved last.
        for (std::size_t l = 0; l <= level; ++l) {
            const TcxDataExpandingInfoStateSet state = l == level ? TcxDataExpandingInfoStateSet{eisExpanded} : TcxDataExpandingInfoStateSet{};
            now.AddItem(static_cast<int>(l), values[l], state, occurrences[l]);
            if (intoSave) expandingInfos_.AddItem(static_cast<int>(l), values[l], state, occurrences[l]);
        }
    }
    bracketExpanding_.AssignEntries(now);
    // With every record gone since the last build nothing was saved from
    // the tree, which still stands as built then: groups a call opened
    // after the last save are kept, and the bracket's groups are what
    // this build finds again.
    if (intoSave && controller_->GetRecordCount() == 0) TakeBracketGroups();
}

// A grouping change inside a bracket first posts or takes back the edit,
// which may move the focus and open its group in the tree about to go:
// the bracket keeps the groups as the calls before the change left them.
void TcxCustomDataControllerInfo::KeepBracketGroups()
{
    if (GroupedAsTree()) KeepBracketExpanding(false);
}

// Whether the grouping is still the one the tree was built with.
bool TcxCustomDataControllerInfo::GroupedAsTree() const
{
    const int levels = groups_.GetFieldCount();
    bool same = groupingList_.Count() == levels;
    for (int i = 0; same && i < levels; ++i) same = groupingList_.Items(i).Field == groups_.GetField(i);
    return same;
}

// The tree was built under other fields (or from no records): when the
// groups return to the bracket's, they come back as kept.
void TcxCustomDataControllerInfo::TakeBracketGroups()
{
    if (!ReturnsToBracketGrouping()) return;
    // The selection made under the tree's fields stays until the build:
    // the grouping may still come back to them (CheckExpanding).
    const TcxDataExpandingInfoStateSet states = expandingInfos_.SaveStates();
    expandingInfos_.Clear();
    expandingInfos_.SetSaveStates(states);
    expandingInfos_.AssignEntries(bracketExpanding_);
}

bool TcxCustomDataControllerInfo::ReturnsToBracketGrouping() const
{
    const int kept = bracketExpanding_.GetFieldCount();
    if (kept == 0) return false;
    bool returns = groupingList_.Count() == kept;
    for (int i = 0; returns && i < kept; ++i) returns = groupingList_.Items(i).Field == bracketExpanding_.GetField(i);
    return returns;
}

// The saved groups are the bracket's, taken over a tree built under other
// fields (a save from the tree has its fields, or none without records).
bool TcxCustomDataControllerInfo::TakenFromBracket() const
{
    if (expandingInfos_.GetFieldCount() == 0 || !SavedUnderBracketFields()) return false;
    return !SameFields(expandingInfos_, groups_);
}

// Taken again, the bracket's groups would replace themselves, and a
// selection made since would be dropped.
bool TcxCustomDataControllerInfo::SavedUnderBracketFields() const
{
    return SameFields(expandingInfos_, bracketExpanding_);
}

// The groups that hold the edited record and nothing else, innermost
// first, where pinning it split a group of its value: it opens them among
// its siblings, and takes them along when its value changes. Saved by
// value, such a group would be found again as the sibling of its old
// value, or take the place of the one its new value names. Where no
// sibling shares a value with them, they are its value's own groups, edit
// or not, and keep their state by value.
std::vector<int> TcxCustomDataControllerInfo::EditedOwnGroups()
{
    // The data set may report an insertion the provider holds no index for:
    // one begun inside a bracket, read at its end, or one being cancelled,
    // its record going. Its groups are then those it was built with: taken
    // for none, their state would be saved by value, lost to the record or
    // passed to a same-valued group nobody opened.
    const int index = controller_->Provider().EditingRecordIndex();
    const bool unheld = !controller_->Provider().IsEditing() || index == cxNullEditingRecordIndex;
    const int editing = unheld ? -1 : index;
    if (editApartRecord_ != editing) editApartRecord_ = -1;
    int position = GetInternalRecordListIndex(index);
    // Records inserted or deleted since the build renumbered the others: the
    // built list's record indexes are stale, but the record the groups were
    // built for is followed, and stands where it was built.
    if (!unheld && recordsMovedSinceGrouping_ && builtEditPosition_ != -1 && index == builtEditRecord_)
        position = builtEditPosition_;
    else if (!unheld && recordsMovedSinceGrouping_ && unbuiltEditPosition_ != -1 && index == unbuiltEditRecord_)
        position = unbuiltEditPosition_;
    // Ended since the build (posted or cancelled), the record's value may
    // have changed in place: the value its group was built with is stale.
    if (position == -1 && unheld) {
        // Posted in the value it was shown in, it stays where the user saw
        // it: those groups are its value's, twin or not.
        if (builtEditKept_) return {};
        position = builtEditPosition_;
    }
    // An edit the groups were not built for pinned nothing: only those whose
    // value it left are its own, the others still its value's.
    if (!adoptedLeftGroups_.empty() && position == builtEditPosition_) return adoptedLeftGroups_;
    std::vector<int> own = GroupsHeldAlone(position);
    // With records come or gone since, the record built here is no longer
    // known: what it had left as its edit ended still holds.
    if (!leftOwnGroupsAtEnd_.empty() && position == builtEditPosition_ && BuiltRecordAt(position) == -1)
        return leftOwnGroupsAtEnd_;
    const bool apart = OwnGroupsOutlived(own, position) || std::any_of(own.begin(), own.end(), [&](int group) { return HasTwin(group); });
    if (apart && editing != -1 && position == GetInternalRecordListIndex(editing)) editApartRecord_ = editing;
    // Once taken as the edit's own, its groups stay so while it lasts: a
    // filter hiding every twin would otherwise save them by value, and a
    // twin would take their state when the filter lets it back.
    if (!apart && (editing == -1 || editApartRecord_ != editing)) own.clear();
    return own;
}

// The groups that hold the record at the position and nothing else,
// innermost outwards while each is its parent's only child.
std::vector<int> TcxCustomDataControllerInfo::GroupsHeldAlone(int position)
{
    std::vector<int> own;
    if (position == -1 || !IsGrouped()) return own;
    int g = FindDataGroup(position);
    if (g == -1 || groups_.GetItem(g).Begin != groups_.GetItem(g).End) return own;
    for (; g != -1; g = groups_.GetParentIndex(g)) {
        own.push_back(g);
        const int parent = groups_.GetParentIndex(g);
        if (parent == -1 || groups_.GetChildCount(parent) != 1) break;
    }
    return own;
}

void TcxCustomDataControllerInfo::EditEnded(int record, bool kept)
{
    if (record < 0) return;
    if (builtEditPosition_ == -1 && kept) AdoptUnbuiltEdit(record);
    // Only the record the groups were built for: another record's edit
    // says nothing of them.
    if (record != builtEditRecord_ || builtEditPosition_ == -1) return;
    // Where it held groups alone, it stays where it was shown only if no
    // level of its path changed: posted into another parent group, it
    // leaves them too, though their own level's value is the same.
    std::vector<int> path;
    if (!GroupsHeldAlone(builtEditPosition_).empty())
        for (int g = FindDataGroup(builtEditPosition_); g != -1; g = groups_.GetParentIndex(g)) path.push_back(g);
    builtEditKept_ = kept && OwnGroupsValueState(path, builtEditPosition_) == 0;
    NoteEditLeftGroups(record);
}

void TcxCustomDataControllerInfo::EditBegun(int record)
{
    unbuiltEditPosition_ = -1;
    unbuiltEditRecord_ = -1;
    if (record < 0 || (builtEditPosition_ != -1 && record == builtEditRecord_) || recordsMovedSinceGrouping_ ||
        static_cast<int>(positions_.size()) != std::max(controller_->GetRecordCount(), 0))
        return;
    const int position = GetInternalRecordListIndex(record);
    if (position < 0 || position >= static_cast<int>(recordList_.size())) return;
    unbuiltEditPosition_ = position;
    unbuiltEditRecord_ = record;
}

void TcxCustomDataControllerInfo::NoteEditLeftGroups(int record)
{
    if (record < 0 || record != builtEditRecord_ || builtEditPosition_ == -1) return;
    const std::vector<int> own = GroupsHeldAlone(builtEditPosition_);
    if (OwnGroupsOutlived(own, builtEditPosition_)) leftOwnGroupsAtEnd_ = own;
}

// An edit begun and posted since the groups were built for no edit: where
// the record held its groups alone and was posted with another value, they
// are the edit's as much as had they been built during it. Their state goes
// with the record; saved by their old value (inside a bracket the save comes
// after the post) they would open a group of that value formed later, which
// no build between the calls would. Which groups it left is read now, while
// the records are those built: a later reload may renumber them.
void TcxCustomDataControllerInfo::AdoptUnbuiltEdit(int record)
{
    if (recordsMovedSinceGrouping_ || static_cast<int>(positions_.size()) != std::max(controller_->GetRecordCount(), 0))
        return;
    const int position = GetInternalRecordListIndex(record);
    if (position < 0 || position >= static_cast<int>(recordList_.size())) return;
    builtEditPosition_ = position;
    builtEditRecord_ = record;
    adoptedLeftGroups_ = LeftGroups(GroupsHeldAlone(position), position);
    if (!adoptedLeftGroups_.empty()) return;
    builtEditPosition_ = -1;
    builtEditRecord_ = -1;
}

// Whether the record the edited record's own groups were built for holds
// another value now (changed in place, or cancelled): those groups are the
// edit's, not its value's, and saved by the value they were built with they
// would open a group of that value formed later. Read only while the
// records are those the groups were built from.
bool TcxCustomDataControllerInfo::OwnGroupsOutlived(const std::vector<int>& own, int position)
{
    return OwnGroupsValueState(own, position) == 1;
}

int TcxCustomDataControllerInfo::OwnGroupsValueState(const std::vector<int>& own, int position)
{
    if (own.empty() || BuiltRecordAt(position) == -1) return -1;
    return LeftGroups(own, position).empty() ? 0 : 1;
}

// The record the groups were built with at the position, -1 where not
// known (the count is no longer the one built). An insertion and a deletion
// since the build keep the count but move the records: the one now at the
// built record's index may be another, so the record built at the edit's
// position is the one followed.
int TcxCustomDataControllerInfo::BuiltRecordAt(int position) const
{
    if (position < 0 || position >= static_cast<int>(recordList_.size()) ||
        static_cast<int>(positions_.size()) != std::max(controller_->GetRecordCount(), 0))
        return -1;
    const int record = position == builtEditPosition_     ? builtEditRecord_
                       : position == unbuiltEditPosition_ ? unbuiltEditRecord_
                                                          : recordList_[static_cast<std::size_t>(position)];
    return record >= 0 && record < controller_->GetRecordCount() ? record : -1;
}

// Those of the groups whose value the record built at the position no
// longer holds. A group's value is its path: moved into another parent
// group, the record left it though its own level's value is the same.
std::vector<int> TcxCustomDataControllerInfo::LeftGroups(const std::vector<int>& groups, int position)
{
    std::vector<int> left;
    const int record = BuiltRecordAt(position);
    if (record == -1) return left;
    PrepareSorting();
    ScopeGuard unprepare([this] { UnprepareSorting(); });
    const auto holds = [&](int g) {
        if (g < 0 || g >= static_cast<int>(groupValues_.size())) return true;
        TcxCustomDataField* field = groups_.GetField(groups_.GetLevel(g));
        return SameGroupValue(field, groupValues_[static_cast<std::size_t>(g)], GroupValueOf(record, field));
    };
    for (const int g : groups) {
        if (g >= static_cast<int>(groupValues_.size())) continue;
        bool held = true;
        for (int p = g; held && p != -1; p = groups_.GetParentIndex(p)) held = holds(p);
        if (!held) left.push_back(g);
    }
    return left;
}

// Whether a sibling of the group holds the same group value.
bool TcxCustomDataControllerInfo::HasTwin(int group)
{
    if (group < 0 || group >= static_cast<int>(groupValues_.size())) return false;
    TcxCustomDataField* field = groups_.GetField(groups_.GetLevel(group));
    const int parent = groups_.GetParentIndex(group);
    for (int c = 0; c < groups_.GetChildCount(parent); ++c) {
        const int sibling = groups_.GetChildIndex(parent, c);
        if (sibling == group || sibling < 0 || sibling >= static_cast<int>(groupValues_.size())) continue;
        if (SameGroupValue(field, groupValues_[static_cast<std::size_t>(sibling)], groupValues_[static_cast<std::size_t>(group)])) return true;
    }
    return false;
}

std::vector<int> TcxCustomDataControllerInfo::GroupOccurrences(bool ownApart)
{
    const std::size_t count = std::min(static_cast<std::size_t>(groups_.GetItemCount()), groupValues_.size());
    std::vector<int> result(count, 0);
    // Siblings of an equal value follow each other, except where the edited
    // record, pinned to its place, opened a group of its own among them:
    // that one is saved as its own. The halves it split are one group of
    // their value, counted once: the half after it is the group the user
    // saw before the split, and takes that group's state.
    const std::vector<int> own = ownApart ? EditedOwnGroups() : std::vector<int>{};
    const auto same = [&](std::size_t a, std::size_t b) {
        return SameGroupValue(groups_.GetField(groups_.GetLevel(static_cast<int>(a))), groupValues_[a], groupValues_[b]);
    };
    const std::size_t levels = static_cast<std::size_t>(groups_.GetFieldCount());
    std::vector<int> lastPlain(levels, -1);  // the last sibling not the edited record's own
    std::vector<bool> split(levels, false);  // an own group came after that sibling
    for (std::size_t i = 0; i < count; ++i) {
        const auto level = static_cast<std::size_t>(groups_.GetLevel(static_cast<int>(i)));
        for (std::size_t deeper = level + 1; deeper < levels; ++deeper) lastPlain[deeper] = -1;
        if (std::find(own.begin(), own.end(), static_cast<int>(i)) != own.end()) {
            result[i] = TcxDataExpandingInfo::kOwnGroup;
            split[level] = true;
            continue;
        }
        const int previous = lastPlain[level];
        if (previous != -1 && same(static_cast<std::size_t>(previous), i))
            result[i] = result[static_cast<std::size_t>(previous)] + (split[level] ? 0 : 1);
        lastPlain[level] = static_cast<int>(i);
        split[level] = false;
    }
    return result;
}

// A never-written record's group (Empty) is one of its own.
bool TcxCustomDataControllerInfo::SameGroupValue(TcxCustomDataField* field, const Variant& a, const Variant& b)
{
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty();
    return controller_->CompareGroupValues(field, a, b) == 0;
}

// Every group the saved path names: the halves the edited record split
// share their value's occurrence, and each takes the saved state.
std::vector<int> TcxCustomDataControllerInfo::LocateSavedGroups(int level, const std::vector<Variant>& values,
                                                                const std::vector<int>& occurrences,
                                                                const std::vector<int>& built)
{
    // The edited record's own group is found as such, or not at all: gone
    // (posted, or joined to its value's group), it has no group to pass on.
    std::vector<int> parents{-1};
    for (int l = 0; l <= level && !parents.empty(); ++l) {
        TcxCustomDataField* field = groups_.GetField(l);
        const int wanted = occurrences[static_cast<std::size_t>(l)];
        std::vector<int> found;
        for (const int parent : parents) {
            const int children = groups_.GetChildCount(parent);
            for (int c = 0; c < children; ++c) {
                const int g = groups_.GetChildIndex(parent, c);
                if (g == -1 || g >= static_cast<int>(built.size())) break;
                if (built[static_cast<std::size_t>(g)] != wanted) continue;
                if (wanted == TcxDataExpandingInfo::kOwnGroup ||
                    SameGroupValue(field, groupValues_[static_cast<std::size_t>(g)], values[static_cast<std::size_t>(l)]))
                    found.push_back(g);
            }
        }
        parents = std::move(found);
    }
    return parents;
}

void TcxCustomDataControllerInfo::CheckExpanding(const std::vector<TcxCustomDataField*>& oldGroupFields)
{
    if (IsGrouped() && IsAlwaysExpanded()) groups_.FullExpanding(true);
    const TcxDataExpandingInfoStateSet states = expandingInfos_.SaveStates();
    if (!states.Empty()) {
        if (SameFields(expandingInfos_, groups_)) {
            // The bracket's groups came back over a tree built under other
            // fields: what was selected there is not selected here.
            bool fromTree = static_cast<int>(oldGroupFields.size()) == expandingInfos_.GetFieldCount();
            for (std::size_t i = 0; fromTree && i < oldGroupFields.size(); ++i)
                fromTree = oldGroupFields[i] == expandingInfos_.GetField(static_cast<int>(i));
            if (!fromTree && expandingInfos_.GetFieldCount() > 0 && states.Contains(eisSelected)) selection_->Clear();
            const int dataLevel = groups_.GetFieldCount();
            for (int i = selection_->Count() - 1; i >= 0; --i)
                if (selection_->Items(i).Level != dataLevel) selection_->Delete(i);
            if (IsGrouped()) {
                std::vector<Variant> values(static_cast<std::size_t>(dataLevel));
                std::vector<int> occurrences(static_cast<std::size_t>(dataLevel));
                const std::vector<int> built = GroupOccurrences();
                for (int i = 0; i < expandingInfos_.GetCount(); ++i) {
                    const TcxDataExpandingInfo& entry = expandingInfos_.GetItem(i);
                    if (entry.Level < 0 || entry.Level >= dataLevel) continue;
                    values[static_cast<std::size_t>(entry.Level)] = entry.Value;
                    occurrences[static_cast<std::size_t>(entry.Level)] = entry.Occurrence;
                    const std::vector<int> found = LocateSavedGroups(entry.Level, values, occurrences, built);
                    if (found.empty()) continue;
                    if (states.Contains(eisExpanded) && entry.State.Contains(eisExpanded))
                        for (const int g : found) groups_.ItemRef(g).Expanded = true;
                    // A selected row stays one row: the half first shown.
                    const int g = found.front();
                    if (entry.State.Contains(eisSelected) && selection_->FindByGroupIndex(g) == -1) selection_->Add(-1, -1, -1, g);
                }
                groups_.Rebuild();
                // The focused record is shown (CheckFocusing): its selection
                // must not be dropped as hidden first.
                RevealFocusedRecord();
                RecalcSelection();
            } else if (states.Contains(eisSelected) && !controller_->IsGridMode()) {
                RecalcSelection();
            }
        } else if (states.Contains(eisSelected)) {
            selection_->Clear();
        }
    }
    const int anchor = selection_->AnchorRowIndex();
    if (anchor != -1 && !selection_->IsRowSelected(anchor)) selection_->ClearAnchor();
}

// Without saved states (CheckExpanding) the selection still follows its
// records into their new rows; a group entry stays only while its group
// was not built again, and nothing stays under other grouping fields.
void TcxCustomDataControllerInfo::FollowSelection(const std::vector<TcxCustomDataField*>& oldGroupFields, bool regrouped)
{
    if (selection_->Count() == 0) return;
    bool sameFields = static_cast<int>(oldGroupFields.size()) == groups_.GetFieldCount();
    for (int i = 0; sameFields && i < groups_.GetFieldCount(); ++i)
        sameFields = oldGroupFields[static_cast<std::size_t>(i)] == groups_.GetField(i);
    if (!sameFields) {
        selection_->Clear();
        return;
    }
    if (regrouped)
        for (int i = selection_->Count() - 1; i >= 0; --i)
            if (selection_->Items(i).Level == -1) selection_->Delete(i);
    // The focused record is shown (CheckFocusing): a record selected beside
    // it must not be dropped as hidden first.
    if (IsGrouped() && !IsAlwaysExpanded()) RevealFocusedRecord();
    // A window of records: what lies beyond it is still selected.
    if (IsGrouped() || !controller_->IsGridMode()) RecalcSelection();
    const int anchor = selection_->AnchorRowIndex();
    if (anchor != -1 && !selection_->IsRowSelected(anchor)) selection_->ClearAnchor();
}

void TcxCustomDataControllerInfo::RevealFocusedRecord()
{
    if (focusing_ || keepGroupsClosed_ || focusingInfo_.RecordIndex == -1) return;
    const int position = GetInternalRecordListIndex(focusingInfo_.RecordIndex);
    const int group = position == -1 ? -1 : FindDataGroup(position);
    if (group != -1 && FocusedGroup(position, group) == -1 && groups_.MakeVisible(group, true)) TreeExpandingChanged();
}

void TcxCustomDataControllerInfo::RecalcSelection()
{
    for (int i = selection_->Count() - 1; i >= 0; --i) {
        TcxDataSelectionInfo& entry = selection_->ItemRef(i);
        if (entry.Level == -1) {
            const bool valid = entry.RecordIndex >= 0 && entry.RecordIndex < groups_.GetItemCount() &&
                               groups_.IsVisible(entry.RecordIndex);
            entry.RowIndex = valid ? groups_.GetItem(entry.RecordIndex).RowIndex : -1;
        } else {
            entry.RowIndex = entry.RecordIndex >= 0 && entry.RecordIndex < controller_->GetRecordCount()
                                 ? GetRowIndexByRecordIndex(entry.RecordIndex, false)
                                 : -1;
        }
        // A row that is hidden or gone leaves the selection.
        if (entry.RowIndex == -1) selection_->Delete(i);
    }
    selection_->Sort();
}
