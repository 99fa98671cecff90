#pragma once
// What a user and a program expect of an image combo box, beyond the fixed
// list the combo box's model already says: the box's value is an item's
// value, not its text. The text and the image shown are those of the first
// item of that value, or the defaults for a value no item has; the item a
// user picks sets its value. Values are written as keys ("null", "i:N" for
// an integer, "s:TEXT" for a string); an item's value is found as variants
// compare, so the string "20" names the item of the integer 20.

#include <string>
#include <vector>

#include "tests/components/editors/drop_down_model.h"

namespace dropdownmodel {

struct ImageItem {
    std::string description;
    std::string value;  // a key
    int image = -1;
};

// Whether two value keys name the same value as variants compare them.
inline bool SameValue(const std::string& a, const std::string& b)
{
    if (a == "null" || b == "null") return a == b;
    return a.substr(2) == b.substr(2);
}

struct ImageModel {
    Model box;  // the fixed list of the descriptions; its `value` is the text the value shows
    std::vector<ImageItem> items;
    std::string defaultText;
    int defaultImage = -1;
    std::string value = "null";  // the box's value, a key
    std::string entry = "null";  // the value when the box was entered

    // The first item of a value, or -1.
    int ItemOf(const std::string& key) const
    {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (SameValue(items[i].value, key)) return static_cast<int>(i);
        return -1;
    }
    std::string TextOf(const std::string& key) const
    {
        const int i = ItemOf(key);
        return i >= 0 ? items[static_cast<std::size_t>(i)].description : defaultText;
    }
    int ImageOf(const std::string& key) const
    {
        const int i = ItemOf(key);
        return i >= 0 ? items[static_cast<std::size_t>(i)].image : defaultImage;
    }
    // The box shows the value: the item of that value is the current one.
    void Show()
    {
        box.text = box.value = TextOf(value);
        box.current = ItemOf(value);
        if (box.open) box.highlight = box.current;
    }
    void SetItems(std::vector<ImageItem> now)
    {
        items = std::move(now);
        box.items.clear();
        for (const ImageItem& item : items) box.items.push_back(item.description);
        Show();
    }
    // A program's value is no change of the user's.
    void SetValue(const std::string& key)
    {
        box.modified = false;
        value = key;
        Show();
    }
    // Escape on the closed box after a change of the user's: the value at
    // entry again.
    void Revert()
    {
        if (box.open || !box.modified) return;
        box.modified = false;
        value = entry;
        Show();
    }
    // Validation of the user's change: the item shown, or none, is the value.
    void Validate()
    {
        if (!box.modified) return;
        value = box.Valid(box.current) ? items[static_cast<std::size_t>(box.current)].value : "null";
        box.value = TextOf(value);
    }
    // After a step of the user's in the list, a typed letter as well: the
    // item the box now stands on gives the value.
    // A pick sets its item's value also where the value already named that
    // item in another type: that is the user's change.
    void Follow(int currentBefore, bool picks)
    {
        if (!box.Valid(box.current) || (box.current == currentBefore && !picks)) return;
        const std::string& picked = items[static_cast<std::size_t>(box.current)].value;
        if (picked != value && box.current == currentBefore) box.modified = true;
        value = picked;
        box.value = TextOf(value);
    }
    // Leaving closes the list as a click outside does and keeps the value;
    // coming back makes it the value at entry.
    void LeaveAndReturn()
    {
        box.CloseUp(false);
        Validate();
        box.modified = false;
        entry = value;
        Show();
    }
};

}  // namespace dropdownmodel
