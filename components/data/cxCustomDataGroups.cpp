/*
 * Keeps the groups of a grouped data view as a flat list, each parent ahead of its descendants,
 * and maps between visible rows, groups and record positions. Begin and End of an innermost group
 * are positions in the record list, while those of an outer group are the indexes of its first and
 * last descendants in the flat list. Groups are appended first, then Rebuild numbers the rows and
 * indexes the innermost groups; row lookups rest on that numbering, so methods that change
 * Expanded rebuild afterwards. The controller-side class queries these groups and forwards
 * changes.
 */
#include "components/data/cxCustomData.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "components/data/cxVariants.h"

using hostlib::Variant;

// ---- class information -------------------------------------------------------

hostlib::TClass TcxDataGroups::StaticClass()
{
    return hostlib::DefineClass<TcxDataGroups, hostlib::TObject>("TcxDataGroups");
}
hostlib::TClass TcxDataExpandingInfos::StaticClass()
{
    return hostlib::DefineClass<TcxDataExpandingInfos, hostlib::TObject>("TcxDataExpandingInfos");
}
hostlib::TClass TcxDataControllerGroups::StaticClass()
{
    return hostlib::DefineClass<TcxDataControllerGroups, hostlib::TObject>("TcxDataControllerGroups");
}

// ---- TcxDataGroups -----------------------------------------------------------

void TcxDataGroups::Clear()
{
    fields_.clear();
    items_.clear();
    innermost_.clear();
    indexed_ = false;
    rowCount_ = 0;
}

// The reference lasts only until the next AddEmpty, which may move the vector's storage. The new
// group has no row number until Rebuild runs.
TcxDataGroupInfo& TcxDataGroups::AddEmpty()
{
    items_.emplace_back();
    // The innermost index no longer covers the list, so FindByIndex walks the items until the next
    // Rebuild.
    indexed_ = false;
    return items_.back();
}

TcxCustomDataField* TcxDataGroups::GetField(int index) const
{
    if (index < 0 || index >= GetFieldCount()) TcxCustomDataController::InvalidOperation(cxSDataItemIndexError);
    return fields_[static_cast<std::size_t>(index)];
}

const TcxDataGroupInfo& TcxDataGroups::GetItem(int index) const
{
    if (index < 0 || index >= GetItemCount()) TcxCustomDataController::InvalidOperation(cxSDataRowIndexError);
    return items_[static_cast<std::size_t>(index)];
}

TcxDataGroupInfo& TcxDataGroups::ItemRef(int index)
{
    if (index < 0 || index >= GetItemCount()) TcxCustomDataController::InvalidOperation(cxSDataRowIndexError);
    return items_[static_cast<std::size_t>(index)];
}

// Walks one run of siblings and recurses for their children, sharing index and counter by
// reference so that both go on where the child run stopped. With one field and groups over
// positions 0-2 (expanded), 3-4 (collapsed) and 5-5 (expanded), the group rows are 0, 4 and 5 and
// the counter ends at 7.
void TcxDataGroups::Number(int& index, int level, bool visible, int hiddenRow, int& counter)
{
    while (index < GetItemCount() && items_[static_cast<std::size_t>(index)].Level == level) {
        TcxDataGroupInfo& group = items_[static_cast<std::size_t>(index++)];
        // A hidden group takes the row of its nearest visible ancestor. This keeps RowIndex from
        // ever falling along the list, which the binary search in Find depends on.
        group.RowIndex = visible ? counter : hiddenRow;
        if (visible) ++counter;
        if (level == InnermostLevel()) {
            // An expanded innermost group is followed by one row for each of its records, so the
            // counter skips them.
            if (visible && group.Expanded) counter += group.End - group.Begin + 1;
        } else {
            Number(index, level + 1, visible && group.Expanded, visible ? group.RowIndex : hiddenRow, counter);
        }
    }
}

// Must follow any change to the groups, their order or their Expanded flags, because both row
// numbers and the innermost index are derived from them.
void TcxDataGroups::Rebuild()
{
    int index = 0;
    int counter = 0;
    Number(index, 0, true, 0, counter);
    rowCount_ = GetItemCount() == 0 ? 0 : counter;
    innermost_.clear();
    for (int i = 0; i < GetItemCount(); ++i)
        if (items_[static_cast<std::size_t>(i)].Level == InnermostLevel()) innermost_.push_back(i);
    // Groups sorted by a summary no longer follow their positions.
    const auto byBegin = [this](int a, int b) {
        return items_[static_cast<std::size_t>(a)].Begin < items_[static_cast<std::size_t>(b)].Begin;
    };
    if (!std::is_sorted(innermost_.begin(), innermost_.end(), byBegin)) std::sort(innermost_.begin(), innermost_.end(), byBegin);
    indexed_ = true;
}

// A group whose summary values are no array, or lack the sorted index, compares as Null.
// Descending order negates the result, so those groups move to the opposite end as well.
int TcxDataGroups::CompareGroups(const TcxDataGroupInfo& group1, const TcxDataGroupInfo& group2) const
{
    const auto element = [this](const TcxDataGroupInfo& group) {
        const Variant& values = group.SummaryValues;
        const bool valid = values.IsArray() && summaryIndex_ >= values.ArrayLowBound() && summaryIndex_ <= values.ArrayHighBound();
        return valid ? values[summaryIndex_] : Variant::Null();
    };
    const int result = VarCompare(element(group1), element(group2));
    return summarySortOrder_ == soDescending ? -result : result;
}

// Returns the old index of the group at each new place, or an empty list if nothing was sorted.
// Sums of 5, 9 and 5 in descending order give {1, 0, 2}.
std::vector<int> TcxDataGroups::SortBySummary()
{
    // Only a single grouping level is sorted: its Begin and End are record positions and stay true
    // when groups move, whereas an outer group's range of item indexes would not.
    if (items_.empty() || GetFieldCount() != 1) return {};
    std::vector<int> order(items_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Equal values keep the grouping order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return CompareGroups(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]) < 0;
    });
    std::vector<TcxDataGroupInfo> sorted;
    sorted.reserve(items_.size());
    // The groups are moved out only after the sort, since the comparison reads them in place
    // through their indexes.
    for (const int index : order) sorted.push_back(std::move(items_[static_cast<std::size_t>(index)]));
    items_.swap(sorted);
    Rebuild();
    return order;
}

// A group inside a collapsed one shares its row, so this climbs the ancestors with that same row
// and ends on the outermost collapsed one. If a collapsed group 0 holds group 1, asking for 1
// gives 0. A visible group gives itself.
int TcxDataGroups::GetTopVisibleItem(int index) const
{
    const TcxDataGroupInfo& start = GetItem(index);
    int result = index;
    int level = start.Level;
    for (int i = index - 1; i >= 0 && level > 0; --i) {
        const TcxDataGroupInfo& group = items_[static_cast<std::size_t>(i)];
        if (group.Level >= level) continue;
        // An ancestor on another row is visible and expanded, so nothing above it can hide the
        // start group.
        if (group.RowIndex != start.RowIndex) break;
        level = group.Level;
        if (!group.Expanded) result = i;
    }
    return result;
}

// Returns the group shown at the row, or -1 if no group has that row. In the second case infoIndex
// is the last group numbered before it, which for a record row is the group holding the record. An
// empty list or a row before the first group leaves infoIndex at -1.
int TcxDataGroups::Find(int row, int& infoIndex) const
{
    const auto it = std::lower_bound(items_.begin(), items_.end(), row,
                                     [](const TcxDataGroupInfo& g, int r) { return g.RowIndex < r; });
    const int at = static_cast<int>(it - items_.begin());
    if (it != items_.end() && it->RowIndex == row) {
        infoIndex = GetTopVisibleItem(at);
        return infoIndex;
    }
    infoIndex = at - 1;
    return -1;
}

// RecordIndex is a position in the record list, not a record's own index. A row before the first
// group, or any row when there are no groups, raises through GetItem.
TcxRowInfo TcxDataGroups::GetRowInfo(int row) const
{
    int index = -1;
    TcxRowInfo info;
    if (Find(row, index) != -1) {
        const TcxDataGroupInfo& group = GetItem(index);
        info.Level = group.Level;
        info.Expanded = group.Expanded;
        // An outer group's Begin is an item index, so the first record is taken from the first
        // innermost group below it.
        int inner = index;
        while (GetItem(inner).Level < InnermostLevel()) ++inner;
        info.RecordIndex = GetItem(inner).Begin;
    } else {
        const TcxDataGroupInfo& group = GetItem(index);
        info.Level = GetFieldCount();
        info.Expanded = false;
        // The extra 1 is the group's own row. A group at row 5 with Begin 5 shows position 5 at
        // row 6: 6 + 5 - 5 - 1.
        info.RecordIndex = row + group.Begin - group.RowIndex - 1;
    }
    return info;
}

// Level -1 asks for the row's group itself. A deeper level gives the first such group further on,
// the same or an outer level gives the group or its ancestor. A row past the end resolves to the
// last group.
int TcxDataGroups::GetIndexByRowIndexLevel(int row, int level) const
{
    int index = -1;
    Find(row, index);
    if (index < 0 || index >= GetItemCount()) return -1;
    if (level == -1) return index;
    if (GetItem(index).Level < level) {
        for (int i = index; i < GetItemCount(); ++i)
            if (items_[static_cast<std::size_t>(i)].Level == level) return i;
    } else {
        for (int i = index; i >= 0; --i)
            if (items_[static_cast<std::size_t>(i)].Level == level) return i;
    }
    return -1;
}

// Finds the group of the given level that holds a record position, or -1. The indexed path
// searches the innermost groups by Begin and then climbs; the other serves lists still being
// built.
int TcxDataGroups::FindByIndex(int position, int level) const
{
    if (indexed_) {
        const auto it = std::upper_bound(innermost_.begin(), innermost_.end(), position,
                                         [this](int p, int g) { return p < items_[static_cast<std::size_t>(g)].Begin; });
        if (it == innermost_.begin()) return -1;
        // upper_bound stops at the first group starting after the position, so the one before it
        // is the only candidate. With starts 0, 3 and 5, position 4 picks the group starting at 3.
        int group = *(it - 1);
        if (position > items_[static_cast<std::size_t>(group)].End) return -1;
        while (group != -1 && items_[static_cast<std::size_t>(group)].Level != level) group = GetParentIndex(group);
        return group;
    }
    int last = -1;
    for (int i = 0; i < GetItemCount(); ++i) {
        const TcxDataGroupInfo& group = items_[static_cast<std::size_t>(i)];
        // Parents come before children, so when the innermost group holding the position is
        // reached, the latest group seen at the wanted level is its ancestor or itself.
        if (group.Level == level) last = i;
        if (group.Level == InnermostLevel() && group.Begin <= position && position <= group.End) return last;
    }
    return -1;
}

int TcxDataGroups::GetLevel(int index) const
{
    return index < 0 || index >= GetItemCount() ? -1 : items_[static_cast<std::size_t>(index)].Level;
}

// The nearest earlier group with a smaller level is the parent, because descendants directly
// follow their ancestor. Top-level groups and bad indexes give -1.
int TcxDataGroups::GetParentIndex(int index) const
{
    const int level = GetLevel(index);
    if (level <= 0) return -1;
    for (int i = index - 1; i >= 0; --i)
        if (items_[static_cast<std::size_t>(i)].Level < level) return i;
    return -1;
}

// Index -1 stands for the root and counts the top-level groups. An innermost group counts its
// records, an outer one only its direct child groups, though its range also spans deeper ones.
int TcxDataGroups::GetChildCount(int index) const
{
    if (index == -1) {
        return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const TcxDataGroupInfo& g) { return g.Level == 0; }));
    }
    if (index < 0 || index >= GetItemCount()) return 0;
    const TcxDataGroupInfo& group = items_[static_cast<std::size_t>(index)];
    if (group.Level == InnermostLevel()) return group.End - group.Begin + 1;
    int count = 0;
    for (int i = group.Begin; i <= group.End && i < GetItemCount(); ++i)
        if (items_[static_cast<std::size_t>(i)].Level == group.Level + 1) ++count;
    return count;
}

// Gives the item index of the nth direct child group, with -1 as the root. Innermost groups hold
// records instead and give -1.
int TcxDataGroups::GetChildIndex(int index, int childIndex) const
{
    if (childIndex < 0) return -1;
    int begin = 0;
    int end = GetItemCount() - 1;
    int level = 0;
    if (index != -1) {
        if (index < 0 || index >= GetItemCount()) return -1;
        const TcxDataGroupInfo& group = items_[static_cast<std::size_t>(index)];
        // The range is at least as long as the number of direct children, so a larger childIndex
        // can be refused without a scan.
        if (group.Level == InnermostLevel() || childIndex > group.End - group.Begin) return -1;
        begin = group.Begin;
        end = group.End;
        level = group.Level + 1;
    }
    for (int i = begin; i <= end && i < GetItemCount(); ++i) {
        if (items_[static_cast<std::size_t>(i)].Level != level) continue;
        if (childIndex-- == 0) return i;
    }
    return -1;
}

// The record counterpart of GetChildIndex: it answers only for innermost groups, with a position
// in the record list.
int TcxDataGroups::GetChildRecordListIndex(int index, int childIndex) const
{
    if (index < 0 || index >= GetItemCount()) return -1;
    const TcxDataGroupInfo& group = items_[static_cast<std::size_t>(index)];
    if (group.Level != InnermostLevel() || childIndex < 0 || childIndex > group.End - group.Begin) return -1;
    return group.Begin + childIndex;
}

// Expands the ancestors, and the group itself on request, and tells whether a flag changed.
// Without expandSelf a bad index has no parent and changes nothing; with it, GetItem raises.
bool TcxDataGroups::MakeVisible(int index, bool expandSelf)
{
    bool changed = false;
    if (expandSelf && !GetItem(index).Expanded) {
        ItemRef(index).Expanded = true;
        changed = true;
    }
    for (int parent = GetParentIndex(index); parent != -1; parent = GetParentIndex(parent)) {
        if (!items_[static_cast<std::size_t>(parent)].Expanded) {
            items_[static_cast<std::size_t>(parent)].Expanded = true;
            changed = true;
        }
    }
    if (changed) Rebuild();
    return changed;
}

// Only a row that shows a group is acted on; a record row is ignored.
void TcxDataGroups::ChangeExpanding(int row, bool expanded, bool recursive)
{
    int index = -1;
    if (Find(row, index) == -1) return;
    TcxDataGroupInfo& group = ItemRef(index);
    group.Expanded = expanded;
    // Descendants follow as an unbroken run of deeper levels, so the first group at the same or an
    // outer level ends the loop.
    if (recursive && group.Level < InnermostLevel())
        for (int i = index + 1; i < GetItemCount() && items_[static_cast<std::size_t>(i)].Level > group.Level; ++i)
            items_[static_cast<std::size_t>(i)].Expanded = expanded;
    Rebuild();
}

void TcxDataGroups::FullExpanding(bool expanded)
{
    for (TcxDataGroupInfo& group : items_) group.Expanded = expanded;
    Rebuild();
}

// ---- TcxDataExpandingInfos ---------------------------------------------------

void TcxDataExpandingInfos::AddField(TcxCustomDataField* field)
{
    if (Find(field) != -1) TcxCustomDataController::InvalidOperation(cxSDataItemExistError);
    fields_.push_back(field);
    // Adding a field drops the stored items, so the fields must all be added before the first
    // AddItem.
    items_.clear();
}

void TcxDataExpandingInfos::AddItem(int level, const Variant& value, TcxDataExpandingInfoStateSet state, int occurrence)
{
    items_.push_back({level, value, state, occurrence});
}

// Losing one of the recorded fields discards the whole saved state, not just that field's part.
void TcxDataExpandingInfos::CheckField(TcxCustomDataField* field)
{
    if (Find(field) != -1) Clear();
}

void TcxDataExpandingInfos::Clear()
{
    fields_.clear();
    items_.clear();
    saveStates_ = {};
}

int TcxDataExpandingInfos::Find(const TcxCustomDataField* field) const
{
    const auto it = std::find(fields_.begin(), fields_.end(), field);
    return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

// ---- TcxDataControllerGroups -------------------------------------------------

TcxCustomDataControllerInfo& TcxDataControllerGroups::Info() const
{
    return controller_->DataControllerInfo();
}

// A query's groups: inside a bracket, built on demand as the records are.
const TcxDataGroups& TcxDataControllerGroups::Groups() const
{
    return controller_->Rows().DataGroups();
}

// A negative groupIndex removes the item from the grouping, so it changes nothing for an item that
// is not grouped.
void TcxDataControllerGroups::ChangeGrouping(int itemIndex, int groupIndex)
{
    TcxCustomDataField* field = controller_->GetField(itemIndex);
    const int current = Info().GroupingFieldList().GroupIndexByField(field);
    if (current == groupIndex || (current == -1 && groupIndex < 0)) return;
    // A place past the last is the last: moving the last item there changes
    // nothing, and a change flagged that no update then takes would move
    // the focus to the top row at the next change of the rows.
    const int count = Info().GroupingFieldList().Count();
    // With three grouped items, moving the one at index 2 to place 5 stops here.
    if (current != -1 && groupIndex >= count && current == count - 1) return;
    Info().KeepBracketGroups();
    controller_->BeforeSorting();
    controller_->SetGroupingChangedFlag();
    Info().ChangeGrouping(field, groupIndex);
}

void TcxDataControllerGroups::ClearGrouping()
{
    // The change is flagged only if there is grouping to clear, for the same reason as in
    // ChangeGrouping.
    if (GetGroupingItemCount() > 0) {
        Info().KeepBracketGroups();
        controller_->BeforeSorting();
        controller_->SetGroupingChangedFlag();
    }
    Info().ClearGrouping();
}

void TcxDataControllerGroups::ChangeExpanding(int rowIndex, bool expanded, bool recursive)
{
    Info().ChangeExpanding(rowIndex, expanded, recursive);
}

void TcxDataControllerGroups::FullCollapse()
{
    Info().FullCollapse();
}

void TcxDataControllerGroups::FullExpand()
{
    Info().FullExpand();
}

int TcxDataControllerGroups::GetGroupingItemCount() const
{
    return Info().GroupingFieldList().Count();
}

int TcxDataControllerGroups::GetGroupingItemIndex(int index) const
{
    return controller_->GetItemIndexByField(Info().GroupingFieldList().Items(index).Field);
}

int TcxDataControllerGroups::GetItemGroupIndex(int itemIndex) const
{
    return Info().GroupingFieldList().GroupIndexByField(controller_->GetField(itemIndex));
}

int TcxDataControllerGroups::GetDataGroupIndexByRowIndex(int rowIndex) const
{
    // The groups are fetched before the check because fetching may build the rows the index is
    // checked against.
    const TcxDataGroups& groups = Groups();
    Info().CheckRowIndex(rowIndex);
    return Info().IsGrouped() ? groups.GetIndexByRowIndex(rowIndex) : -1;
}

int TcxDataControllerGroups::GetLevel(int groupIndex) const
{
    return Groups().GetLevel(groupIndex);
}

int TcxDataControllerGroups::GetParentDataGroupIndex(int groupIndex) const
{
    return Groups().GetParentIndex(groupIndex);
}

int TcxDataControllerGroups::GetChildCount(int groupIndex) const
{
    return Groups().GetChildCount(groupIndex);
}

int TcxDataControllerGroups::GetChildDataGroupIndex(int groupIndex, int childIndex) const
{
    return Groups().GetChildIndex(groupIndex, childIndex);
}

// Turns the position in the record list into the record's index; -1 passes through for a bad group
// or child.
int TcxDataControllerGroups::GetChildRecordIndex(int groupIndex, int childIndex) const
{
    const int position = Groups().GetChildRecordListIndex(groupIndex, childIndex);
    return position == -1 ? -1 : Info().GetInternalRecordIndex(position);
}

// Two rows that resolve to the same group count as related.
bool TcxDataControllerGroups::HasAsParent(int rowIndex, int parentRowIndex) const
{
    const TcxDataGroups& groups = Groups();
    if (!Info().IsGrouped()) return false;
    const int group = groups.GetIndexByRowIndex(rowIndex);
    const int parent = groups.GetIndexByRowIndex(parentRowIndex);
    if (group == -1 || parent == -1) return false;
    if (group == parent) return true;
    const TcxDataGroupInfo& p = groups.GetItem(parent);
    // An innermost parent is ruled out because its Begin and End are record positions and cannot
    // be compared with a group index.
    return p.Level < groups.GetLevel(group) && p.Level < groups.InnermostLevel() && p.Begin <= group && group <= p.End;
}

// Appends to the list without clearing it, going down to the innermost groups, so records come in
// display order of the groups. A bad index, such as -1 for ungrouped rows, adds nothing.
void TcxDataControllerGroups::LoadRecordIndexes(std::vector<int>& list, int groupIndex) const
{
    const TcxDataGroups& groups = Groups();
    if (groupIndex < 0 || groupIndex >= groups.GetItemCount()) return;
    const int count = groups.GetChildCount(groupIndex);
    if (groups.GetLevel(groupIndex) == groups.InnermostLevel()) {
        for (int i = 0; i < count; ++i) list.push_back(GetChildRecordIndex(groupIndex, i));
    } else {
        for (int i = 0; i < count; ++i) LoadRecordIndexes(list, groups.GetChildIndex(groupIndex, i));
    }
}

void TcxDataControllerGroups::LoadRecordIndexesByRowIndex(std::vector<int>& list, int rowIndex) const
{
    LoadRecordIndexes(list, GetDataGroupIndexByRowIndex(rowIndex));
}
