#pragma once
// The reference the random programmer checks a data controller against,
// written without the library: a vector of records with two items (a
// number and a text), the filter, the sort and the groups computed here
// from the records, and the one record being edited with the place its
// row is pinned to.

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace dcmodel {

inline constexpr int kNumber = 0; // item index of the Integer item
inline constexpr int kText = 1;   // item index of the String item
inline constexpr int kItems = 2;

// The controller's options the model follows, by their bit in the
// controller's option set.
enum Option {
    kAnsiSort = 0, kCaseInsensitive = 1, kAssignGroupingValues = 2, kAssignMasterDetailKeys = 3, kSaveExpanding = 4,
    kSortByDisplayText = 5, kFocusTopRowAfterSorting = 6, kGroupsAlwaysExpanded = 7, kImmediatePost = 8,
    kInsertOnNewItemRowFocusing = 9, kOptionCount = 10,
};
inline constexpr int kDefaultOptions = (1 << kAssignGroupingValues) | (1 << kAssignMasterDetailKeys) | (1 << kSaveExpanding);

// One cell: nothing (Null) or a value; numbers 0..4, 10 and 12, texts
// "a".."e", "B" and "A".
struct Cell {
    bool null = true;
    int number = 0;
    std::string text;

    static Cell Number(int n) { return {false, n, {}}; }
    static Cell Text(std::string t) { return {false, 0, std::move(t)}; }
    bool operator==(const Cell&) const = default;
    std::string Show() const { return null ? "null" : (text.empty() ? std::to_string(number) : text); }
};

struct Record {
    int id = 0;
    // A record never written has no values at all; it orders before a
    // record whose values are Null.
    bool written = false;
    Cell cells[kItems];
};

struct SortEntry {
    int item = 0;
    bool descending = false;
};

enum class Op { Greater, Less, Equal, NotEqual };

struct Group {
    int level = 0;
    std::string key;               // the values down to this level
    std::vector<int> records;      // record indexes in row order
    std::vector<Group> children;   // empty for the innermost level
};

enum class EditKind { None, Editing, Inserting };

class Model {
public:
    std::vector<Record> records;
    std::vector<SortEntry> sorting;
    std::vector<int> grouping;
    bool filterActive = false;
    bool hasCriterion = false;
    Op criterionOp = Op::Greater;
    int criterionValue = 0;
    bool nullIgnore = false;
    int options = kDefaultOptions;
    // Set by every post and filter change, cleared by the first loading
    // whose filter leaves a record out: that loading focuses the first row
    // when no row is focused.
    bool focusAfterFilter = false;
    EditKind edit = EditKind::None;
    int editId = -1;
    bool pinnedLast = false;  // else before anchorId
    int anchorId = -1;
    bool modified = false;
    Record saved;
    // The records are an application's source: each holds a value or Null
    // in every item from the start, and every change of the record list
    // the source reports ends the edit where it stands (nothing is undone).
    bool provider = false;

    int Count() const { return static_cast<int>(records.size()); }
    int IndexOf(int id) const
    {
        for (int i = 0; i < Count(); ++i)
            if (records[static_cast<std::size_t>(i)].id == id) return i;
        return -1;
    }
    int EditIndex() const { return edit == EditKind::None ? -1 : IndexOf(editId); }
    const Record& At(int index) const { return records.at(static_cast<std::size_t>(index)); }

    int NewRecord(int index)
    {
        Record r;
        r.id = nextId_++;
        r.written = provider;
        records.insert(records.begin() + index, r);
        return r.id;
    }
    // A record the application's source made, with the source's id.
    void NewRecordWithId(int index, int id)
    {
        Record r;
        r.id = id;
        r.written = provider;
        records.insert(records.begin() + index, r);
    }
    void SetCell(int index, int item, const Cell& cell)
    {
        Record& r = records.at(static_cast<std::size_t>(index));
        r.written = true;
        r.cells[item] = cell;
    }
    void EndEdit()
    {
        edit = EditKind::None;
        editId = anchorId = -1;
        pinnedLast = modified = false;
    }
    void SourceChanged()
    {
        if (provider) EndEdit();
    }
    // Deletes records first..last; the edit ends when its record goes, and
    // its pin moves to the record after a deleted one.
    void Delete(int first, int last)
    {
        SourceChanged();
        const int e = EditIndex();
        if (e != -1 && first <= e && e <= last) EndEdit();
        if (edit != EditKind::None && !pinnedLast) {
            const int anchor = IndexOf(anchorId);
            if (anchor >= first && anchor <= last) {
                const int next = NextInOrder(anchor, first, last);
                if (next == -1)
                    pinnedLast = true;
                else
                    anchorId = At(next).id;
            }
        }
        records.erase(records.begin() + first, records.begin() + last + 1);
    }

    bool Passes(const Record& r) const
    {
        if (!filterActive || !hasCriterion) return true;
        const Cell& c = r.cells[kNumber];
        switch (criterionOp) {
        case Op::Greater: return !c.null && c.number > criterionValue;
        case Op::Less: return c.null || c.number < criterionValue;
        case Op::Equal: return !c.null && c.number == criterionValue;
        case Op::NotEqual: return c.null || c.number != criterionValue;
        }
        return true;
    }

    bool Has(Option option) const { return (options >> option) & 1; }

    // Two texts as the options compare them: folded to one case for either
    // option; the locale's order puts a lower-case letter before its
    // capital; without either option, by their bytes.
    int CompareTexts(const std::string& x, const std::string& y) const
    {
        const bool ansi = Has(kAnsiSort);
        const bool insensitive = Has(kCaseInsensitive);
        if (!ansi && !insensitive) return x < y ? -1 : (x == y ? 0 : 1);
        const std::string fx = Folded(x);
        const std::string fy = Folded(y);
        if (fx != fy) return fx < fy ? -1 : 1;
        if (insensitive || x == y) return 0;
        for (std::size_t k = 0; k < std::min(x.size(), y.size()); ++k)
            if (x[k] != y[k]) return std::islower(static_cast<unsigned char>(x[k])) ? -1 : 1;
        return x.size() < y.size() ? -1 : (x.size() == y.size() ? 0 : 1);
    }
    static std::string Folded(std::string text)
    {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    static std::string DisplayText(const Record& r, int item)
    {
        const Cell& c = r.cells[item];
        if (!r.written || c.null) return {};
        return c.text.empty() ? std::to_string(c.number) : c.text;
    }

    bool Folds() const { return Has(kAnsiSort) || Has(kCaseInsensitive); }
    // Whether the item's values are compared after a conversion (as
    // display texts, or as texts by the options).
    bool Converted(int item) const { return Has(kSortByDisplayText) || (item == kText && Folds()); }

    int CompareCells(const Record& a, const Record& b, int item) const
    {
        // Sorting by display text compares the texts shown: nothing and Null
        // both show an empty text.
        if (Has(kSortByDisplayText)) return CompareTexts(DisplayText(a, item), DisplayText(b, item));
        // Texts compared by the options are read as values: a record never
        // written reads Null.
        if ((!a.written || !b.written) && !Converted(item)) return (a.written ? 1 : 0) - (b.written ? 1 : 0);
        if (!a.written || !b.written) return (a.written && !a.cells[item].null ? 1 : 0) - (b.written && !b.cells[item].null ? 1 : 0);
        const Cell& x = a.cells[item];
        const Cell& y = b.cells[item];
        if (x.null || y.null) return (x.null ? 0 : 1) - (y.null ? 0 : 1);
        if (item == kNumber) return x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
        return CompareTexts(x.text, y.text);
    }

    // The grouping items first (in the order the sorting gives them, else
    // ascending), then the other sorted items.
    std::vector<SortEntry> Order() const
    {
        std::vector<SortEntry> order;
        for (int item : grouping) {
            SortEntry e{item, false};
            for (const SortEntry& s : sorting)
                if (s.item == item) e.descending = s.descending;
            order.push_back(e);
        }
        for (const SortEntry& s : sorting)
            if (std::find(grouping.begin(), grouping.end(), s.item) == grouping.end()) order.push_back(s);
        return order;
    }

    int CompareInOrder(int i, int j, const std::vector<SortEntry>& order) const
    {
        for (const SortEntry& e : order) {
            const int c = CompareCells(At(i), At(j), e.item);
            if (c != 0) return e.descending ? -c : c;
        }
        return i < j ? -1 : (i > j ? 1 : 0);
    }

    // The record after the given one in the order, leaving out records
    // first..last and the edited one.
    int NextInOrder(int index, int first, int last) const
    {
        const std::vector<SortEntry> order = Order();
        const int e = EditIndex();
        int next = -1;
        for (int r = 0; r < Count(); ++r) {
            if (r == index || r == e || (r >= first && r <= last) || CompareInOrder(index, r, order) >= 0) continue;
            if (next == -1 || CompareInOrder(r, next, order) < 0) next = r;
        }
        return next;
    }

    // The rows' records: filtered (the edited record always stays), then
    // sorted with the edited record pinned to its place.
    std::vector<int> Rows() const
    {
        std::vector<int> rows;
        const int e = EditIndex();
        for (int r = 0; r < Count(); ++r)
            if (r == e || Passes(At(r))) rows.push_back(r);
        const std::vector<SortEntry> order = Order();
        if (order.empty()) return rows;
        const int anchor = e == -1 || pinnedLast ? -1 : IndexOf(anchorId);
        const auto less = [&](int a, int b) {
            if (e != -1 && (a == e || b == e) && (pinnedLast || anchor != -1)) {
                if (pinnedLast) return b == e;
                if (a == e) {
                    if (b == anchor) return true;
                    a = anchor;
                } else {
                    if (a == anchor) return false;
                    b = anchor;
                }
                if (a == b) return false;
            }
            return CompareInOrder(a, b, order) < 0;
        };
        std::sort(rows.begin(), rows.end(), less);
        return rows;
    }

    // The group tree over the rows: a group ends where a record differs
    // from the group's first record at its level.
    std::vector<Group> Groups(const std::vector<int>& rows) const
    {
        std::vector<Group> top;
        const int levels = static_cast<int>(grouping.size());
        if (levels == 0) return top;
        std::vector<Group*> open(static_cast<std::size_t>(levels), nullptr);
        std::vector<int> first(static_cast<std::size_t>(levels), -1);
        for (int r : rows) {
            int level = 0;
            while (level < levels && open[static_cast<std::size_t>(level)] &&
                   CompareCells(At(first[static_cast<std::size_t>(level)]), At(r), grouping[static_cast<std::size_t>(level)]) == 0)
                ++level;
            for (int l = level; l < levels; ++l) {
                std::vector<Group>& siblings = l == 0 ? top : open[static_cast<std::size_t>(l - 1)]->children;
                Group g;
                g.level = l;
                g.key = KeyOf(At(r), l);
                siblings.push_back(g);
                open[static_cast<std::size_t>(l)] = &siblings.back();
                first[static_cast<std::size_t>(l)] = r;
                // Deeper levels open afresh under the new group.
                for (int d = l + 1; d < levels; ++d) open[static_cast<std::size_t>(d)] = nullptr;
            }
            open[static_cast<std::size_t>(levels - 1)]->records.push_back(r);
        }
        AssignKeys(top, std::string());
        return top;
    }

    // Texts of one letter in either case are one group while the case is
    // ignored; compared after a conversion, nothing and Null are one group.
    std::string KeyOf(const Record& r, int level) const
    {
        const int item = grouping[static_cast<std::size_t>(level)];
        const bool fold = Has(kCaseInsensitive);
        if (Has(kSortByDisplayText)) return "'" + (fold ? Folded(DisplayText(r, item)) : DisplayText(r, item));
        if (!r.written && !Converted(item)) return "#";
        const std::string shown = r.written ? r.cells[item].Show() : "null";
        return item == kText && fold ? Folded(shown) : shown;
    }

private:
    // A group's key is the values down to its level; sibling groups of an
    // equal value (an edited record pinned among others splits its group)
    // are told apart by their number among them.
    static void AssignKeys(std::vector<Group>& groups, const std::string& prefix)
    {
        std::vector<std::string> own;
        for (Group& g : groups) {
            const int seen = static_cast<int>(std::count(own.begin(), own.end(), g.key));
            own.push_back(g.key);
            g.key = prefix + g.key + (seen > 0 ? "*" + std::to_string(seen) : std::string());
            AssignKeys(g.children, g.key + "/");
        }
    }

    int nextId_ = 1;
};

} // namespace dcmodel
