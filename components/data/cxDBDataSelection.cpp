/*
 * Keeps a grid mode selection as a list of data set bookmarks, ordered by CompareBookmarks, beside
 * the base class's own selection. Single rows come and go through InternalAdd and InternalDelete,
 * while SelectAll and SelectFromAnchor refill the list by moving the data set's cursor. Those bulk
 * fills run inside FillFrozen, which freezes the provider, saves the position, fills, matches the
 * base count to the list, restores the position and then notifies. Moving the cursor can destroy
 * the selection, so an alive token is tested before members are touched again.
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

// ---- TcxDBDataSelection ----------------------------------------------------------

hostlib::TClass TcxDBDataSelection::StaticClass()
{
    return hostlib::DefineClass<TcxDBDataSelection, TcxDataSelection>("TcxDBDataSelection");
}

TcxDBDataController* TcxDBDataSelection::DBController() const
{
    return hostlib::As<TcxDBDataController>(DataController());
}

bool TcxDBDataSelection::IsActiveGridMode() const
{
    TcxDBDataController* controller = DBController();
    return controller && controller->IsGridMode() && controller->DataSet();
}

// A negative position, or one past the end, appends. While inSelectAll_ is set the bookmark list
// is already complete, so only the base part runs.
void TcxDBDataSelection::InternalAdd(int position, int rowIndex, int level, int recordIndex)
{
    TcxDataSelection::InternalAdd(position, rowIndex, level, recordIndex);
    if (!IsActiveGridMode() || inSelectAll_) return;
    const hostlib::TBookmark bookmark = GetRowBookmark(rowIndex);
    if (position < 0 || position > BookmarkCount())
        bookmarks_.push_back(bookmark);
    else
        bookmarks_.insert(bookmarks_.begin() + position, bookmark);
}

void TcxDBDataSelection::InternalDelete(int index)
{
    TcxDataSelection::InternalDelete(index);
    if (!IsActiveGridMode() || inSelectAll_ || index < 0 || index >= BookmarkCount()) return;
    // Compared before the erase, while the element still exists. An anchor whose row leaves the
    // selection is forgotten.
    if (bookmarks_[static_cast<std::size_t>(index)] == anchorBookmark_) anchorBookmark_.clear();
    bookmarks_.erase(bookmarks_.begin() + index);
}

void TcxDBDataSelection::InternalClear()
{
    TcxDataSelection::InternalClear();
    bookmarks_.clear();
}

void TcxDBDataSelection::ClearAnchor()
{
    TcxDataSelection::ClearAnchor();
    anchorBookmark_.clear();
}

bool TcxDBDataSelection::FindByRowIndex(int rowIndex, int& index) const
{
    if (!IsActiveGridMode()) return TcxDataSelection::FindByRowIndex(rowIndex, index);
    return FindBookmark(GetRowBookmark(rowIndex), index);
}

// Binary search, so bookmarks_ must stay sorted by CompareBookmarks. On a miss index is the slot
// where the bookmark belongs: for one between the second and third of three, low goes from 0 to 2,
// high drops to 1, and index is 2.
bool TcxDBDataSelection::FindBookmark(const hostlib::TBookmark& bookmark, int& index) const
{
    int low = 0;
    int high = BookmarkCount() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int compare = CompareBookmarks(bookmarks_[static_cast<std::size_t>(middle)], bookmark);
        if (compare == 0) {
            index = middle;
            return true;
        }
        if (compare < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    index = low;
    return false;
}

// A row is its record's buffered row: an incremental filter leaves rows
// out of the window, so the row index alone may name another record.
hostlib::TBookmark TcxDBDataSelection::GetRowBookmark(int rowIndex) const
{
    TcxDBDataController* controller = DBController();
    if (!controller || rowIndex < 0 || rowIndex >= controller->GetRowCount()) return GetRecordBookmark(rowIndex);
    return GetRecordBookmark(controller->GetRowInfo(rowIndex).RecordIndex);
}

hostlib::TBookmark TcxDBDataSelection::GetRecordBookmark(int recordIndex) const
{
    TcxDBDataController* controller = DBController();
    hostlib::TDataSet* dataSet = controller ? controller->DataSet() : nullptr;
    if (!dataSet) return {};
    // GetBookmark takes no row and reads the data set's current one, so it is called from within
    // ReadInRow for the wanted record.
    return controller->DBProvider().DataLink().ReadInRow(recordIndex, [dataSet] { return dataSet->GetBookmark(); });
}

int TcxDBDataSelection::CompareBookmarks(const hostlib::TBookmark& a, const hostlib::TBookmark& b) const
{
    return DBController()->DBProvider().CompareBookmarks(a, b);
}

// Brings the base count in line with bookmarks_. The flag stops any InternalAdd or InternalDelete
// made meanwhile from altering the list, and the guard resets it even when an exception passes.
void TcxDBDataSelection::SyncCount()
{
    inSelectAll_ = true;
    quelvo::sys::ScopeGuard reset([this] { inSelectAll_ = false; });
    SetInternalCount(BookmarkCount());
}

bool TcxDBDataSelection::RefreshBookmarks()
{
    if (!IsActiveGridMode()) return false;
    TcxDBDataProvider& provider = DBController()->DBProvider();
    bool deleted = false;
    // Runs from the end so that a deletion does not shift the indices still to be visited. Empty
    // bookmarks are dropped without asking the provider. The caller learns of deletions from the
    // result alone, as nothing is notified here.
    for (int i = BookmarkCount() - 1; i >= 0; --i) {
        const hostlib::TBookmark& bookmark = bookmarks_[static_cast<std::size_t>(i)];
        if (!bookmark.empty() && provider.BookmarkValid(bookmark)) continue;
        InternalDelete(i);
        deleted = true;
    }
    return deleted;
}

void TcxDBDataSelection::Notify()
{
    Changed();
    DataController()->Change({dccSelection});
}

void TcxDBDataSelection::FillFrozen(const std::function<void()>& fill)
{
    TcxDBDataProvider& provider = DBController()->DBProvider();
    // The data set's scroll handlers may free the controller, and this
    // selection with it.
    const auto alive = DBController()->AliveToken();
    {
        // The freeze drops a record being inserted, which scrolls.
        provider.Freeze();
        if (!*alive) return;
        provider.SavePos();
        // The guard restores the position when fill throws as well. On the normal path it runs at
        // the end of this block, so Notify() below comes after the cursor is back.
        quelvo::sys::ScopeGuard restore([&provider, alive] {
            if (*alive) provider.RestoreFrozenPos();
        });
        fill();
        if (!*alive) return;
        SyncCount();
    }
    if (*alive) Notify();
}

// A walk that throws would leave a partial list that disagrees with the base count, so both are
// emptied before the exception goes on.
void TcxDBDataSelection::GatherBookmarks(const std::function<void()>& walk)
{
    try {
        walk();
    } catch (...) {
        bookmarks_.clear();
        SyncCount();
        throw;
    }
}

void TcxDBDataSelection::SelectAll()
{
    if (!IsActiveGridMode()) return;
    hostlib::TDataSet* dataSet = DBController()->DBProvider().DataSet();
    const auto alive = DBController()->AliveToken();
    FillFrozen([this, dataSet, &alive] {
        // The old selection is cleared only after this move has succeeded and the controller is
        // known to have survived it.
        dataSet->First();
        if (!*alive) return;
        InternalClear();
        GatherBookmarks([this, dataSet, &alive] {
            for (; *alive && !dataSet->Eof(); dataSet->Next()) bookmarks_.push_back(dataSet->GetBookmark());
        });
    });
}

// Leaves the cursor beside the row it started from. MoveBy returns the distance really moved, so 0
// at either end of the data means there is no neighbour.
bool TcxDBDataSelection::IsNeighbour(const hostlib::TBookmark& bookmark, const hostlib::TBookmark& of, int direction) const
{
    hostlib::TDataSet* dataSet = DBController()->DataSet();
    dataSet->GotoBookmark(of);
    return dataSet->MoveBy(direction) != 0 && dataSet->GetBookmark() == bookmark;
}

// Extending or shrinking a range by its end row needs no walk.
bool TcxDBDataSelection::SelectByShortcut(const hostlib::TBookmark& anchor, const hostlib::TBookmark& start,
                                          const hostlib::TBookmark& end)
{
    const int count = BookmarkCount();
    const auto equal = [this](const hostlib::TBookmark& a, const hostlib::TBookmark& b) { return CompareBookmarks(a, b) == 0; };
    if (equal(start, end)) {
        bookmarks_.assign(1, start);
        return true;
    }
    // Copies, because IsNeighbour still compares against them after a move that may have freed
    // bookmarks_.
    const hostlib::TBookmark first = bookmarks_.front();
    const hostlib::TBookmark last = bookmarks_.back();
    // The step beside the range's end may free the controller, and this
    // selection with it.
    const auto alive = DBController()->AliveToken();
    // The range runs down from the anchor. With rows 3 to 6 selected from anchor 3, choosing 5
    // matches the last but one and drops 6; choosing 7 appends it once 6 proves to be the row just
    // before.
    if (equal(anchor, start)) {
        if (count > 1 && equal(bookmarks_[static_cast<std::size_t>(count - 2)], end)) {
            if (!equal(first, start)) return false;
            bookmarks_.pop_back();
            return true;
        }
        if (!equal(first, start) || !IsNeighbour(last, end, -1) || !*alive) return false;
        bookmarks_.push_back(end);
        return true;
    }
    // The range runs up to the anchor. With rows 3 to 6 selected from anchor 6, choosing 4 matches
    // the second entry and drops 3; choosing 2 goes in at the front if 3 directly follows it.
    if (count > 1 && equal(bookmarks_[1], start)) {
        if (!equal(last, end)) return false;
        bookmarks_.erase(bookmarks_.begin());
        return true;
    }
    if (!equal(last, end) || !IsNeighbour(first, start, 1) || !*alive) return false;
    bookmarks_.insert(bookmarks_.begin(), start);
    return true;
}

// Inserts in order and skips duplicates. from ends just past the bookmark, so rising bookmarks are
// merged in one pass without searching again from the front.
void TcxDBDataSelection::MergeBookmark(const hostlib::TBookmark& bookmark, int& from)
{
    while (from < BookmarkCount() && CompareBookmarks(bookmarks_[static_cast<std::size_t>(from)], bookmark) < 0) ++from;
    if (from < BookmarkCount() && CompareBookmarks(bookmarks_[static_cast<std::size_t>(from)], bookmark) == 0) {
        ++from;
        return;
    }
    bookmarks_.insert(bookmarks_.begin() + from, bookmark);
    ++from;
}

void TcxDBDataSelection::WalkRange(const hostlib::TBookmark& start, const hostlib::TBookmark& end)
{
    hostlib::TDataSet* dataSet = DBController()->DataSet();
    // Each step's scroll handlers may free the controller, and this
    // selection with it.
    const auto alive = DBController()->AliveToken();
    // Starts merging where start is or would be. With rows 2 and 5 kept and a range of 4 to 6,
    // from is 1: 4 goes in there, 5 is found already present, and 6 is added, giving 2, 4, 5, 6.
    int from = 0;
    if (!bookmarks_.empty()) FindBookmark(start, from);
    dataSet->GotoBookmark(start);
    for (; *alive && !dataSet->Eof(); dataSet->Next()) {
        const hostlib::TBookmark bookmark = dataSet->GetBookmark();
        MergeBookmark(bookmark, from);
        // Testing for at or past the end, not just equal, stops the walk even if the end row
        // itself is never met.
        if (CompareBookmarks(bookmark, end) >= 0) break;
    }
}

void TcxDBDataSelection::SelectFromAnchor(const hostlib::TBookmark& bookmark, bool keepSelection)
{
    if (!IsActiveGridMode()) return;
    hostlib::TDataSet* dataSet = DBController()->DBProvider().DataSet();
    if (dataSet->State() == hostlib::dsInsert && dataSet->Eof()) return;
    const auto alive = DBController()->AliveToken();
    FillFrozen([this, &bookmark, keepSelection, &alive] {
        hostlib::TBookmark start = anchorBookmark_;
        hostlib::TBookmark end = bookmark;
        // The anchor may lie below the chosen row, but WalkRange only moves forward.
        if (CompareBookmarks(start, end) > 0) std::swap(start, end);
        // The shortcut treats the list as one range to be replaced, so it is skipped when earlier
        // selections are kept.
        const bool settled = !keepSelection && !bookmarks_.empty() && SelectByShortcut(anchorBookmark_, start, end);
        if (!*alive || settled) return;
        if (!keepSelection) InternalClear();
        GatherBookmarks([this, &start, &end] { WalkRange(start, end); });
    });
}
