#pragma once
// The listeners of a data set or data source, told of an event in the
// order they joined without copying the list for every event.
//
// A listener may leave, and others may join, while an event goes round:
// one that left is only blanked until the outermost round ends, so it
// hears nothing more; one that joined stands past the end the round began
// with, so it hears the next event on. A listener made in the very place
// of a freed one is therefore never taken for it.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace hostlib {

template <class T>
class ListenerList {
public:
    bool Contains(const T* item) const { return item && std::find(items_.begin(), items_.end(), item) != items_.end(); }
    void Add(T* item)
    {
        if (item && !Contains(item)) items_.push_back(item);
    }
    // item may be given as a base class of T (a component being freed).
    template <class U>
    void Remove(const U* item)
    {
        const auto found = std::find_if(items_.begin(), items_.end(), [item](const T* i) { return i && i == item; });
        if (found == items_.end()) return;
        if (rounds_ > 0) {
            *found = nullptr;
            blanks_ = true;
        } else {
            items_.erase(found);
        }
    }
    int Count() const { return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const T* i) { return i != nullptr; })); }
    bool Empty() const { return Count() == 0; }
    // No listener and none that left during a round still blanked.
    bool NoSlots() const { return items_.empty(); }
    // The listeners now, for work that may change the list at every step.
    std::vector<T*> Snapshot() const
    {
        std::vector<T*> out;
        std::copy_if(items_.begin(), items_.end(), std::back_inserter(out), [](const T* i) { return i != nullptr; });
        return out;
    }

    // Calls tell(listener) for every listener present when the round
    // began that has not left since.
    template <class F>
    void Notify(F&& tell)
    {
        if (items_.empty()) return;
        Round round(*this);
        const std::size_t count = items_.size();
        for (std::size_t i = 0; i < count; ++i)
            if (T* item = items_[i]) tell(item);
    }

private:
    // Blanks are swept once no round is going on, however the round ends.
    class Round {
    public:
        explicit Round(ListenerList& list) : list_(list) { ++list_.rounds_; }
        ~Round()
        {
            if (--list_.rounds_ > 0 || !list_.blanks_) return;
            std::erase(list_.items_, nullptr);
            list_.blanks_ = false;
        }
        Round(const Round&) = delete;
        Round& operator=(const Round&) = delete;

    private:
        ListenerList& list_;
    };

    std::vector<T*> items_;
    int rounds_ = 0;
    bool blanks_ = false;
};

}  // namespace hostlib
