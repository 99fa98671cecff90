// Sorting of nodes: sibling lists are sorted in place by relinking the
// nodes; the records never move. One job serves a whole recursive sort.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "components/treelist/cxTL.h"

using namespace hostlib;

namespace {

// Sorts child lists by keys under the default compare, where the data
// controller keys every sorted field: each node's keys are written once per
// list and compared as numbers and bytes, which gives the order the record
// compare gives. Ties fall to the records' own order, so the order is total
// and any sort finds the one the compare defines.
class KeyedNodeSort {
public:
    enum class Outcome { NotKeyed, InOrder, Moved };

    // Whether the sorted fields have keys at all; decided once per job.
    bool Prepare(TcxControlDataController* data, const std::vector<TcxDataSortInfo>& orders)
    {
        fields_.clear();
        // Keys stand for the controller's own record compare: a descendant
        // may compare otherwise.
        if (orders.empty() || typeid(*data) != typeid(TcxControlDataController)) return false;
        for (const TcxDataSortInfo& info : orders) {
            fields_.push_back(Field{TcxFieldSortKeyWriter(*data, info.Field), info.SortOrder == soDescending});
            if (fields_.back().writer.Kind() == TcxFieldSortKeyWriter::skNone) return false;
        }
        restCompared_ = fields_.size() > 1 || fields_.front().writer.Kind() == TcxFieldSortKeyWriter::skText;
        return true;
    }

    // Puts the nodes in key order; a list already in order is left alone.
    Outcome Sort(std::vector<TcxTreeListNode*>& items)
    {
        if (BuildPacked(items)) return SortEntries(packed_, items, [](const Packed& a, const Packed& b) { return a.key < b.key; });
        if (!BuildEntries(items)) return Outcome::NotKeyed;
        return SortEntries(entries_, items, [this](const Entry& a, const Entry& b) { return Less(a, b); });
    }

private:
    struct Field {
        TcxFieldSortKeyWriter writer;
        bool descending = false;
    };
    // A node with its first key's head inline, where most compares end.
    struct Entry {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        int record = 0;
        std::uint32_t row = 0;  // of its keys in rest_
        TcxTreeListNode* node = nullptr;
    };
    // A node whose whole key and record fit in one number.
    struct Packed {
        std::uint64_t key = 0;
        TcxTreeListNode* node = nullptr;
    };
    // One key of a node: the head, direction folded in, and for a text
    // the whole key.
    struct Key {
        TcxSortKeyHead head;
        std::string text;
    };

    template <class T, class Less>
    static Outcome SortEntries(std::vector<T>& entries, std::vector<TcxTreeListNode*>& items, Less less)
    {
        if (std::is_sorted(entries.begin(), entries.end(), less)) return Outcome::InOrder;
        std::sort(entries.begin(), entries.end(), less);
        for (std::size_t i = 0; i < entries.size(); ++i) items[i] = entries[i].node;
        return Outcome::Moved;
    }

    // One number field of a narrow type (a value of 32 bits above the two
    // bits of its tier) packs its key with the record, 30 bits, into one
    // number, so that a compare is one comparison of numbers. False when a
    // key or record does not fit.
    bool BuildPacked(const std::vector<TcxTreeListNode*>& items)
    {
        if (fields_.size() != 1 || fields_.front().writer.Kind() != TcxFieldSortKeyWriter::skNumber) return false;
        constexpr std::uint64_t keyBits = (std::uint64_t{1} << 34) - 1;
        const TcxFieldSortKeyWriter& writer = fields_.front().writer;
        const std::uint64_t fold = fields_.front().descending ? keyBits : 0;
        packed_.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const int record = items[i]->RecordIndex();
            const TcxSortKeyHead head = writer.NumberKey(record);
            if (head.High > 3 || head.Low > 0xFFFFFFFFu || record < 0 || record >= (1 << 30)) return false;
            const std::uint64_t key = (head.High << 32 | head.Low) ^ fold;
            packed_[i] = Packed{key << 30 | static_cast<std::uint64_t>(record), items[i]};
        }
        return true;
    }

    bool BuildEntries(const std::vector<TcxTreeListNode*>& items)
    {
        const std::size_t fields = fields_.size();
        entries_.resize(items.size());
        if (restCompared_) rest_.resize(items.size() * fields);
        for (std::size_t i = 0; i < items.size(); ++i) {
            Entry& entry = entries_[i];
            entry.node = items[i];
            entry.record = items[i]->RecordIndex();
            entry.row = static_cast<std::uint32_t>(i);
            for (std::size_t f = 0; f < fields; ++f) {
                TcxSortKeyHead head;
                if (!WriteKey(f, entry.record, restCompared_ ? &rest_[i * fields + f] : nullptr, head)) return false;
                if (f == 0) {
                    entry.high = head.High;
                    entry.low = head.Low;
                }
            }
        }
        return true;
    }

    // The field's key of the record: its head (direction folded in) and,
    // where the rest is compared, the whole key.
    bool WriteKey(std::size_t f, int record, Key* key, TcxSortKeyHead& head)
    {
        const Field& field = fields_[f];
        if (field.writer.Kind() == TcxFieldSortKeyWriter::skNumber) {
            head = field.writer.NumberKey(record);
        } else {
            key->text.clear();
            if (!field.writer.AppendTextKey(record, key->text)) return false;
            head = TextHead(key->text);
        }
        if (field.descending) head = {~head.High, ~head.Low};
        if (key) key->head = head;
        return true;
    }

    // The first sixteen bytes of a text key as two numbers, a shorter key
    // padded with zero bytes, which never orders it after a longer one.
    static TcxSortKeyHead TextHead(const std::string& text)
    {
        unsigned char bytes[16] = {};
        std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
        return {BigEndian(bytes), BigEndian(bytes + 8)};
    }
    static std::uint64_t BigEndian(const unsigned char* bytes)
    {
        std::uint64_t value = 0;
        for (int b = 0; b < 8; ++b) value = value << 8 | bytes[b];
        return value;
    }

    bool Less(const Entry& a, const Entry& b) const
    {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        if (restCompared_) {
            const int result = CompareRest(a.row, b.row);
            if (result != 0) return result < 0;
        }
        return a.record < b.record;
    }

    static int CompareHeads(const TcxSortKeyHead& a, const TcxSortKeyHead& b)
    {
        if (a.High != b.High) return a.High < b.High ? -1 : 1;
        return a.Low == b.Low ? 0 : (a.Low < b.Low ? -1 : 1);
    }

    // The keys after the first head: the first field's text, then the
    // further fields.
    int CompareRest(std::uint32_t rowA, std::uint32_t rowB) const
    {
        const std::size_t fields = fields_.size();
        for (std::size_t f = 0; f < fields; ++f) {
            const Key& a = rest_[rowA * fields + f];
            const Key& b = rest_[rowB * fields + f];
            if (const int result = CompareHeads(a.head, b.head); result != 0) return result;
            // Equal heads of keys of one length up to sixteen bytes mean
            // equal keys.
            if (fields_[f].writer.Kind() != TcxFieldSortKeyWriter::skText ||
                (a.text.size() == b.text.size() && a.text.size() <= 16))
                continue;
            const int result = a.text.compare(b.text);
            if (result != 0) return fields_[f].descending ? -result : result;
        }
        return 0;
    }

    std::vector<Field> fields_;
    bool restCompared_ = false;
    std::vector<Packed> packed_;
    std::vector<Entry> entries_;
    std::vector<Key> rest_;  // a row of keys per node
};

} // namespace

// A sort of one node's children, and of the lists below it when recursing.
class TreeListSortJob {
public:
    TreeListSortJob(TcxCustomTreeListControl* treeList, TcxTreeListCompareFunc compare, bool recursive)
        : treeList_(treeList), compare_(compare), recursive_(recursive),
          useDefaultCompare_(!compare && !treeList->OnCompare), alive_(treeList->AliveToken())
    {
        keyed_ = useDefaultCompare_ && keyedSort_.Prepare(treeList->DataController(), treeList->SortOrders());
    }

    void Run(TcxTreeListNode* node)
    {
        node_ = node;
        ++refCount_;
        quelvo::sys::ScopeGuard release([this] { Release(); });
        SortChildren();
        if (recursive_) SortBelow(node);
    }

private:
    void SortBelow(TcxTreeListNode* node)
    {
        if (Stopped()) return;
        for (TcxTreeListNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
            if (child->getFirstChild()) {
                node_ = child;
                SortChildren();
                SortBelow(child);
            }
            if (Stopped()) return;
        }
    }

    void SortChildren()
    {
        const int count = node_->Count();
        if (count == 0) return;
        if (count > static_cast<int>(items_.capacity())) items_.reserve(static_cast<std::size_t>(count));
        items_.clear();
        for (TcxTreeListNode* child = node_->getFirstChild(); child; child = child->getNextSibling())
            items_.push_back(child);
        moved_ = false;
        const KeyedNodeSort::Outcome outcome = keyed_ ? keyedSort_.Sort(items_) : KeyedNodeSort::Outcome::NotKeyed;
        if (outcome == KeyedNodeSort::Outcome::NotKeyed)
            QuickSort(0, count - 1);
        else
            moved_ = outcome == KeyedNodeSort::Outcome::Moved;
        if (Stopped()) return;
        if (moved_) Relink();
        // Any list sorted refreshes, in order or not: the program asked for
        // an order, and the focused row is shown where that order put it,
        // though the user had scrolled away from it.
        refresh_ = true;
    }

    // A compare handler (the application's) may free the list: the sort
    // then stops, never touching a node again.
    bool Stopped() const { return !*alive_; }

    // A node compared with itself is equal before any compare is asked, so a
    // compare that answers otherwise cannot run the scan off the array.
    int Compare(TcxTreeListNode* a, TcxTreeListNode* b)
    {
        if (a == b || Stopped()) return 0;
        if (compare_) return compare_(a, b);
        if (!useDefaultCompare_) {
            int result = 0;
            treeList_->DoOnCompare(a, b, result);
            return result;
        }
        TcxControlDataController* data = treeList_->DataController();
        for (const TcxDataSortInfo& info : treeList_->SortOrders()) {
            const int result = data->CompareRecords(a->RecordIndex(), b->RecordIndex(), info);
            if (result != 0) return result;
        }
        return data->CompareEqualRecords(a->RecordIndex(), b->RecordIndex());
    }

    void QuickSort(int l, int r)
    {
        while (l < r) {
            const auto middle = static_cast<std::size_t>((l + r) / 2);
            TcxTreeListNode* pivot = items_[middle];
            int i = l, j = r;
            do {
                while (i < r && Compare(items_[static_cast<std::size_t>(i)], pivot) < 0) ++i;
                while (j > l && Compare(items_[static_cast<std::size_t>(j)], pivot) > 0) --j;
                if (i <= j) {
                    // Only a real exchange needs the list relinked.
                    if (i < j) {
                        moved_ = true;
                        std::swap(items_[static_cast<std::size_t>(i)], items_[static_cast<std::size_t>(j)]);
                    }
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (l < j) QuickSort(l, j);
            l = i;
        }
    }

    void Relink()
    {
        const int last = static_cast<int>(items_.size()) - 1;
        if (last < 1) return;
        for (int k = 0; k <= last; ++k) {
            TcxTreeListNode* node = items_[static_cast<std::size_t>(k)];
            node->index_ = k;
            node->prev_ = k > 0 ? items_[static_cast<std::size_t>(k - 1)] : nullptr;
            node->next_ = k < last ? items_[static_cast<std::size_t>(k + 1)] : nullptr;
        }
        node_->firstChild_ = items_.front();
        node_->lastChild_ = items_.back();
    }

    void Release()
    {
        if (--refCount_ > 0 || !*alive_) return;
        if (refresh_) treeList_->RefreshAfterSort();
    }

    TcxCustomTreeListControl* treeList_;
    TcxTreeListCompareFunc compare_;
    bool recursive_;
    bool useDefaultCompare_;
    TcxTreeListNode* node_ = nullptr;
    std::vector<TcxTreeListNode*> items_;
    KeyedNodeSort keyedSort_;
    bool keyed_ = false;
    bool moved_ = false;    // the list being sorted changed order
    bool refresh_ = false;  // some list was sorted
    int refCount_ = 0;
    std::shared_ptr<const bool> alive_;
};

namespace {

// The jobs under way, for the program's life.
class TSortingManager {
public:
    void Register(TreeListSortJob* job) { jobs_.push_back(job); }
    void Unregister(TreeListSortJob* job) { jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end()); }
    int Count() const { return static_cast<int>(jobs_.size()); }

private:
    std::vector<TreeListSortJob*> jobs_;
};

TSortingManager* sortingManager = nullptr;

}  // namespace

void cxTreeListSortingInitialize()
{
    if (!sortingManager) sortingManager = new TSortingManager();
}

void cxTreeListSortingFinalize()
{
    delete sortingManager;
    sortingManager = nullptr;
}

void TcxTreeListNode::CustomSort(TcxTreeListCompareFunc compare, bool recurse)
{
    if (!firstChild_ && !recurse) return;
    TcxCustomTreeListControl* treeList = TreeList();
    TreeListSortJob job(treeList, compare, recurse);
    if (sortingManager) sortingManager->Register(&job);
    quelvo::sys::ScopeGuard unregister([&job] {
        if (sortingManager) sortingManager->Unregister(&job);
    });
    // A focused node deleted in this update passes the focus to the node
    // that took its place, wherever the sort moves that one: rows sorted
    // anew in the same update (values changed by the same refresh) would
    // otherwise put another node at its place.
    const TcxCustomTreeListControl::NodeWatch successor(treeList, treeList->FocusSuccessor());
    const int placeBefore = successor.Node() ? successor.Node()->VisibleIndex() : -1;
    job.Run(this);
    // The compare handlers may have deleted it or freed the list.
    if (TcxTreeListNode* node = successor.Node()) treeList->FollowFocusSuccessor(node, placeBefore);
}

// ---- the control's side --------------------------------------------------------------------

void TcxCustomTreeListControl::SetSorted(bool value)
{
    if (value) return;
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { EndUpdate(); });
    for (TcxTreeListColumn* column : std::vector<TcxTreeListColumn*>(sortedColumns_)) column->SetSortOrder(soNone);
}

void TcxCustomTreeListControl::EnableSorting()
{
    if (sortingDisabled_ == 0) return;
    if (--sortingDisabled_ == 0) DoSortNodes();
}

void TcxCustomTreeListControl::RecreateSortOrdersList()
{
    sortOrders_.clear();
    for (TcxTreeListColumn* column : sortedColumns_) {
        const TcxDataSortOrder order = column->GetRealSortOrder();
        if (order == soNone || column->ItemIndex() < 0) continue;
        sortOrders_.push_back(TcxDataSortInfo{DataController()->GetField(column->ItemIndex()), order});
    }
}

void TcxCustomTreeListControl::DoSortNodes()
{
    if (sortingDisabled_ > 0 || IsDestroying() || !nodes_) return;
    // A press's rest hits the rows under its point: a sort its steps cause
    // (the post of an editor the press takes the keyboard from) waits for
    // the press to end, as a posted row's own sort does.
    if (auto* controller = static_cast<TcxTreeListController*>(Controller()); controller->ViewHeld()) {
        controller->OweFullSort();
        return NeedSortPost();
    }
    if (DataController()->GetRecordCount() != RecordMapCount()) return;
    // The sorting handlers may free the list.
    auto alive = AliveToken();
    DoSorting();
    if (!*alive) return;
    quelvo::sys::ScopeGuard after([this, alive] {
        if (*alive) DoOnAfterSorting();
    });
    CancelSortPost();
    if (Sorted()) {
        try {
            RecreateSortOrdersList();
        } catch (...) {
            nodes_->Root()->AlphaSort(true);
            throw;
        }
        nodes_->Root()->AlphaSort(true);
    } else if (sortOrderChanged_) {
        sortOrderChanged_ = false;
        RestoreSorting();
    }
}

void TcxCustomTreeListControl::DoOnCompare(TcxTreeListNode* node1, TcxTreeListNode* node2, int& result)
{
    result = 1;
    OnCompare(this, node1, node2, result);
}

void TcxCustomTreeListControl::RefreshAfterSort()
{
    nodes_->MarkDirty();
    nodes_->CalculateInfo(false);
    // The layout's handlers may free the list.
    auto alive = AliveToken();
    LayoutChanged();
    if (!*alive) return;
    Invalidate();
    if (TcxTreeListNode* node = FocusedNode()) MakeNodeVisible(node);
    DoChanged(true);
}
