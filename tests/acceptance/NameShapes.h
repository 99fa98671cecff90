#pragma once
// The items of a list told apart by the shape of their names' text (a
// picture has no text to read): each item's shape learnt from views whose
// rows follow the items' order, then looked up in any view.

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace acceptance {

class NameShapes {
public:
    std::size_t size() const { return items_.size(); }

    // The item a shape shows; -1 for one not learnt (another program's
    // name, or a name cut short).
    int Find(const std::string& shape) const
    {
        const auto known = items_.find(shape);
        return known == items_.end() ? -1 : known->second;
    }
    // The item of each row of a view, by the shapes of its names.
    std::vector<int> Items(const std::vector<std::string>& shapes) const
    {
        std::vector<int> rows;
        for (const std::string& shape : shapes) rows.push_back(Find(shape));
        return rows;
    }

    // One shape an item: the first seen, when no other item has it.
    void Learn(const std::string& shape, int item)
    {
        for (const auto& [known, k] : items_)
            if (known == shape || k == item) return;
        items_[shape] = item;
    }
    // A view whose row r shows item at + r: the rows of items 0 to
    // count - 1 learnt, but the last row, which the list's lower edge
    // may cut.
    void LearnRows(const std::vector<std::string>& shapes, int at, int count)
    {
        for (std::size_t r = 0; r + 1 < shapes.size(); ++r)
            if (const int k = at + static_cast<int>(r); k >= 0 && k < count) Learn(shapes[r], k);
    }
    // A view further down the items' order, placed by the rows it shares
    // with those learnt: most of them tell what the others are. False when
    // it shares none.
    bool LearnPlaced(const std::vector<std::string>& shapes, int count)
    {
        std::map<int, int> votes;
        for (std::size_t r = 0; r < shapes.size(); ++r)
            if (const int k = Find(shapes[r]); k >= 0) ++votes[k - static_cast<int>(r)];
        if (votes.empty()) return false;
        const auto most = std::max_element(votes.begin(), votes.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        LearnRows(shapes, most->first, count);
        return true;
    }

private:
    std::map<std::string, int> items_;
};

}  // namespace acceptance
