#pragma once
// What a user and a program expect of a combo box, written apart from the
// editors: whether the list is dropped down, the text, the item the value
// stands on (the current item) and the row the open list highlights. A
// free-text box (edit list) and a fixed-list box are modelled; the list
// holds a few items, none a beginning of another, so that every typed
// beginning names one item at most by its first match.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace dropdownmodel {

inline std::string Upper(std::string t)
{
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

// The list styles: free text completed from the list, typed text that must
// be an item, and the fixed list whose typed letters pick an item.
enum class Style { editList, editFixedList, fixedList };

struct Model {
    Style style = Style::editList;
    std::vector<std::string> items;
    std::string text;
    bool open = false;
    int current = -1;    // the item the value stands on
    int highlight = -1;  // the row the open list shows picked
    int rows = 8;        // the rows the open list shows at most
    // The value the box had when it was entered, and whether the user
    // changed the text or the item since: Escape on the closed box then
    // brings that value back.
    std::string entry;
    bool modified = false;
    // The box's value while the user changed nothing: it may be no item
    // and so not shown, until its item comes.
    std::string value;

    int Count() const { return static_cast<int>(items.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }
    // The first item that begins with t, letter case aside; an empty text
    // begins none.
    int Find(const std::string& t) const
    {
        if (t.empty()) return -1;
        for (int i = 0; i < Count(); ++i)
            if (Upper(items[static_cast<std::size_t>(i)].substr(0, t.size())) == Upper(t)) return i;
        return -1;
    }
    // The item that reads as t, letter case aside, or -1.
    int IndexOf(const std::string& t) const
    {
        for (int i = 0; i < Count(); ++i)
            if (Upper(items[static_cast<std::size_t>(i)]) == Upper(t)) return i;
        return -1;
    }
    // What a program's value shows: a box held to its list shows only an
    // item, and empty text for any other value.
    std::string Shown(const std::string& value) const
    {
        return style == Style::editList || IndexOf(value) >= 0 ? value : std::string();
    }
    // The item the text names after it changed other than by typing: the
    // one already named when it still reads as the text, else the first
    // the text begins.
    int Relocate(int named) const
    {
        if (Valid(named) && Upper(items[static_cast<std::size_t>(named)]) == Upper(text)) return named;
        return Find(text);
    }
    // Opening shows the list with the value's item picked; an empty list
    // never opens.
    void Open()
    {
        if (open || items.empty()) return;
        open = true;
        current = Relocate(current);
        highlight = current;
    }
    // A close-up by the user's pick takes the picked row; one cancelled
    // keeps everything as it was. Picking the item the value already is
    // changes no value, though the text may catch up with it: Escape then
    // has nothing to take back.
    void CloseUp(bool accepted)
    {
        if (!open) return;
        open = false;
        if (accepted && Valid(highlight)) {
            current = highlight;
            text = items[static_cast<std::size_t>(highlight)];
            if (text != value) modified = true;
            value = text;
        }
        highlight = current;
    }
    // A page is the list's rows less one.
    int Page() const { return std::max(1, rows - 1); }
    // Escape on the closed box after a change of the user's: the value at
    // entry again, shown as a program's value is.
    void Revert()
    {
        if (open || !modified) return;
        modified = false;
        value = entry;
        text = Shown(entry);
        current = Relocate(current);
        highlight = current;
    }
    // The arrow and page keys and the wheel over the closed box step from
    // the picked row (the value's item when none is) without wrapping: in
    // the open list only the pick moves, in the closed box the value.
    static int Stepped(int from, int by, int count)
    {
        // From nowhere, Down takes the first row and Page Down the page's
        // last; upwards nothing moves.
        if (from < 0) return by <= 0 ? -1 : by == 1 ? 0 : std::min(by, count - 1);
        return std::clamp(from + by, 0, count - 1);
    }
    void Step(int by)
    {
        if (items.empty()) return;
        const int from = open && highlight >= 0 ? highlight : current;
        const int to = Stepped(from, by, Count());
        if (open) {
            highlight = to;
            return;
        }
        if (to < 0) return;
        current = to;
        text = items[static_cast<std::size_t>(to)];
    }
};

}  // namespace dropdownmodel
