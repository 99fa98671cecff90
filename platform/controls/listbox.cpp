// The "LISTBOX" class: items, selection modes, keyboard and mouse, owner
// drawing, standard scroll bars and the LB_ messages.
#include "platform/controls/listbox.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/graphics/winuserdraw.h"
#include "platform/system/muldiv.h"

namespace quelvo::ctl::detail {

namespace {

// Bytes go through unsigned char because tolower is undefined for negative values. When one string
// is a prefix of the other, the shorter sorts first, so "ab" comes before "ABC". Insert takes its
// sort order from this and Find its idea of equality.
int CompareNoCase(const std::string& a, const std::string& b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An empty prefix matches any string, since a zero-length piece equals it.
bool StartsNoCase(const std::string& s, const std::string& prefix)
{
    return s.size() >= prefix.size() && CompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

// Decides what an item's LPARAM means: with strings it is text to copy, without them it is a plain
// value kept in data. A list that is not owner-drawn has strings whatever LBS_HASSTRINGS says.
bool ListBox::HasStrings() const { return !OwnerDraw() || (Style() & LBS_HASSTRINGS); }

HWND ListBox::NotifyTarget() const { return combo_ ? combo_ : GetParent(hwnd_); }

// Focus and out-of-space codes go out regardless of style; the rest need LBS_NOTIFY or an attached
// combo. SendMessageA returns after the target has handled the message, so callers bring their
// state up to date first.
void ListBox::NotifyCode(WORD code) const
{
    HWND target = NotifyTarget();
    if (!target) return;
    bool always = code == LBN_SETFOCUS || code == LBN_KILLFOCUS || code == LBN_ERRSPACE;
    if (!always && !(Style() & LBS_NOTIFY) && !combo_) return;
    SendMessageA(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd_)), code),
                 reinterpret_cast<LPARAM>(hwnd_));
}

// Asks the owner for a height. The current itemHeight_ is filled in beforehand, so an owner that
// leaves the field alone keeps it. A valid index sets that item's height; any other, such as the
// -1 from OnCreate, sets the height shared by all rows.
void ListBox::Measure(int index)
{
    MEASUREITEMSTRUCT mis;
    mis.CtlType = combo_ ? ODT_COMBOBOX : ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID(combo_ ? combo_ : hwnd_));
    mis.itemID = static_cast<UINT>(index);
    mis.itemHeight = static_cast<UINT>(itemHeight_);
    if (Valid(index)) mis.itemData = items_[static_cast<std::size_t>(index)].data;
    // The list of a combo is measured by the combo's parent under the combo's ID, so the owner
    // deals with one control and not with the list inside it.
    HWND target = combo_ ? GetParent(combo_) : GetParent(hwnd_);
    if (target) SendMessageA(target, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    // A reply of 0 becomes 1 and 300 becomes 255, the same range OnSetItemHeight accepts.
    int h = static_cast<int>(std::clamp<UINT>(mis.itemHeight, 1, 255));
    if (Valid(index)) items_[static_cast<std::size_t>(index)].height = h;
    else itemHeight_ = h;
}

// Returns the index the item really got, which in a sorted list need not be the one asked for.
int ListBox::Insert(int at, LPARAM lParam, bool sorted)
{
    Item item;
    if (HasStrings()) item.text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
    else item.data = static_cast<ULONG_PTR>(lParam);
    at = std::clamp(at, 0, Count());
    if (sorted && (Style() & LBS_SORT) && HasStrings()) {
        // upper_bound puts an equal string after those present: adding "PEAR" to "apple", "Pear"
        // gives index 2. The binary search expects the existing items to be in this order already.
        auto pos = std::upper_bound(items_.begin(), items_.end(), item,
                                    [](const Item& a, const Item& b) { return CompareNoCase(a.text, b.text) < 0; });
        at = static_cast<int>(pos - items_.begin());
    }
    items_.insert(items_.begin() + at, std::move(item));
    // The marks stay on their items: with cur_ at 2, an insert at 2 moves it to 3. No selection is
    // -1 and at is never negative, so that value is left alone.
    if (cur_ >= at) ++cur_;
    // The new item is already counted here, so the first item of an empty list leaves the caret at
    // 0 instead of pushing it to 1.
    if (caret_ >= at && Count() > 1) ++caret_;
    if (anchor_ >= at) ++anchor_;
    // Has to follow the insertion, because Measure reads the item's data and stores the height by
    // index.
    if (Variable()) Measure(at);
    UpdateBars();
    InvalidateRect(hwnd_, nullptr, TRUE);
    return at;
}

// Returns the number of items left, or LB_ERR for a bad index.
int ListBox::Delete(int index)
{
    if (!Valid(index)) return static_cast<int>(LB_ERR);
    if (OwnerDraw()) {
        // Laid out by hand with the fields of DELETEITEMSTRUCT in their order, since the owner
        // reads it through that type.
        struct {
            UINT CtlType, CtlID, itemID;
            HWND hwndItem;
            ULONG_PTR itemData;
        } del{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd_)), static_cast<UINT>(index), hwnd_,
              items_[static_cast<std::size_t>(index)].data};
        // Sent before the erase, while the index still names the item, so the owner can release
        // what itemData refers to.
        if (HWND parent = GetParent(hwnd_)) SendMessageA(parent, WM_DELETEITEM, del.CtlID, reinterpret_cast<LPARAM>(&del));
    }
    items_.erase(items_.begin() + index);
    // Deleting the selected item leaves no selection; one further down moves up by one with its
    // item.
    if (cur_ == index) cur_ = -1;
    else if (cur_ > index) --cur_;
    // Deleting row 4 of 5 with the caret on it leaves 4 items, so the caret goes to 3. In the
    // middle of the list the caret keeps its index and so lands on the item that followed.
    if (caret_ > index || caret_ >= Count()) caret_ = std::max(0, caret_ - 1);
    // An emptied list gives -1 here, which means no anchor.
    if (anchor_ >= Count()) anchor_ = Count() - 1;
    // Brings top_ back inside the shorter list before SetTop applies the stricter limit of a full
    // last page.
    top_ = std::clamp(top_, 0, std::max(0, Count() - 1));
    // Fewer items below may leave the last page short: rows come down.
    SetTop(top_);
    UpdateBars();
    InvalidateRect(hwnd_, nullptr, TRUE);
    return Count();
}

// Owner-drawn items leave through Delete so that the owner gets a WM_DELETEITEM for each; going
// from the end means no later items have to move. Other lists are cleared in one step.
void ListBox::Reset()
{
    while (OwnerDraw() && Count()) Delete(Count() - 1);
    items_.clear();
    cur_ = -1;
    caret_ = 0;
    anchor_ = -1;
    top_ = 0;
    UpdateBars();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Starts after the given index and wraps round, so the start item itself is tried last. Callers
// can therefore step through all matches by passing back the previous hit.
int ListBox::Find(int start, const char* text, bool exact) const
{
    if (!text || !HasStrings() || Count() == 0) return static_cast<int>(LB_ERR);
    std::string s = text;
    int n = Count();
    // With 5 items and start 3 the order is 4, 0, 1, 2, 3. A start of -1 begins at 0, and so does
    // one outside the list.
    int from = (start < -1 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (from + k) % n;
        const std::string& t = items_[static_cast<std::size_t>(i)].text;
        if (exact ? CompareNoCase(t, s) == 0 : StartsNoCase(t, s)) return i;
    }
    return static_cast<int>(LB_ERR);
}

// Never less than 1, so callers may divide by it and loops that add up heights move forward.
int ListBox::ItemHeightOf(int index) const
{
    if (Variable() && Valid(index)) return std::max(1, items_[static_cast<std::size_t>(index)].height);
    return std::max(1, itemHeight_);
}

// The y position relative to the view, negative for items above top_. With fixed rows of 16 and
// top_ at 2, item 5 is at 48; variable rows have to be added up one by one.
int ListBox::ItemTop(int index) const
{
    if (!Variable()) return (index - top_) * std::max(1, itemHeight_);
    int y = 0;
    if (index >= top_)
        for (int i = top_; i < index; ++i) y += ItemHeightOf(i);
    else
        for (int i = index; i < top_; ++i) y -= ItemHeightOf(i);
    return y;
}

// Whole rows that fit, at least 1 so that it can serve as a divisor: a client 100 high with rows
// of 16 gives 6. In a multi-column list this is also the number of items in a full column.
int ListBox::Rows() const
{
    RECT client;
    GetClientRect(hwnd_, &client);
    return std::max<int>(1, client.bottom / std::max(1, itemHeight_));
}

// A column cut off at the right edge does not count, but a client narrower than one column still
// gives 1.
int ListBox::VisibleColumns() const
{
    RECT client;
    GetClientRect(hwnd_, &client);
    return std::max<int>(1, client.right / std::max(1, columnWidth_));
}

// Rounds up so that a partly filled last column counts: 13 items in columns of 6 make 3.
int ListBox::ColumnCount() const { return (Count() + Rows() - 1) / Rows(); }

// Items run down a column and then on to the next. With 6 rows of 16, columns 120 wide and top_ at
// 6, item 14 is in column 2 - 1 = 1 and row 2, which gives the rectangle 120, 32, 240, 48.
RECT ListBox::ColumnItemRect(int index) const
{
    const int rows = Rows(), h = std::max(1, itemHeight_), w = std::max(1, columnWidth_);
    const int column = index / rows - top_ / rows, row = index % rows;
    return RECT{column * w, row * h, (column + 1) * w, (row + 1) * h};
}

// Needs at least one item, or the final clamp would have its limits crossed; ItemFromPoint sees to
// that. It sets outside but does not clear it, so the caller's client test still counts.
int ListBox::ColumnItemFromPoint(POINT pt, bool& outside) const
{
    const int rows = Rows();
    const int row = pt.y < 0 ? 0 : std::min(rows - 1, static_cast<int>(pt.y) / std::max(1, itemHeight_));
    // Left of the client means the column before the first visible one, so a drag in that
    // direction scrolls the view back.
    const int column = pt.x < 0 ? -1 : static_cast<int>(pt.x) / std::max(1, columnWidth_);
    const int index = top_ + column * rows + row;
    if (pt.y >= rows * std::max(1, itemHeight_) || index >= Count()) outside = true;
    return std::clamp(index, 0, Count() - 1);
}

RECT ListBox::ItemRect(int index) const
{
    if (MultiColumn()) return ColumnItemRect(index);
    RECT client;
    GetClientRect(hwnd_, &client);
    int y = ItemTop(index);
    // A row is as wide as the client or the horizontal extent, whichever is larger, and slides
    // left with the offset: client 200, extent 300 and offset 50 give -50 to 250.
    return RECT{-xOffset_, y, std::max<LONG>(client.right, hExtent_) - xOffset_, y + ItemHeightOf(index)};
}

// Gives a usable index even for points off the items, with outside telling the two cases apart;
// dragging relies on this. An empty list gives 0, which callers must check before indexing.
int ListBox::ItemFromPoint(POINT pt, bool& outside) const
{
    RECT client;
    GetClientRect(hwnd_, &client);
    outside = !PtInRect(&client, pt);
    if (Count() == 0) return 0;
    if (MultiColumn()) return ColumnItemFromPoint(pt, outside);
    // Above the client the answer is the row just over the view, so a drag upwards scrolls by one
    // row at a time.
    if (pt.y < 0) return std::max(0, top_ - 1);
    int y = 0;
    for (int i = top_; i < Count(); ++i) {
        int h = ItemHeightOf(i);
        if (pt.y < y + h) return i;
        y += h;
    }
    outside = true;
    return Count() - 1;
}

// Counts rows that fit completely, and returns at least 1 even if the first is taller than the
// client.
int ListBox::VisibleCount() const
{
    if (MultiColumn()) return VisibleColumns() * Rows();
    RECT client;
    GetClientRect(hwnd_, &client);
    int y = 0, n = 0;
    for (int i = top_; i < Count(); ++i) {
        y += ItemHeightOf(i);
        if (y > client.bottom) break;
        ++n;
    }
    // Blank space below the last item counts as rows too: 3 items of 16 in a client of 100 leave
    // 52, room for 3 more, so the result is 6. The scroll bar then gets the page size of the whole
    // view.
    if (!Variable() && top_ + n >= Count()) n += (client.bottom - y) / std::max(1, itemHeight_);
    return std::max(1, n);
}

// Vertical and column scrolling end here, so callers may pass values beyond either end. If the
// position does not change, nothing is redrawn and the bars stay as they are; callers that changed
// heights or counts update both themselves.
void ListBox::SetTop(int top)
{
    // The last page stays full.
    RECT client;
    GetClientRect(hwnd_, &client);
    // Walks back from the end while rows still fit: 10 items of 16 in a client of 100 leave 6 on
    // the last page, so maxTop is 4.
    int maxTop = Count();
    int y = 0;
    while (maxTop > 0 && y + ItemHeightOf(maxTop - 1) <= client.bottom) y += ItemHeightOf(--maxTop);
    if (MultiColumn()) {
        // A column starts the view; the last column stays at the right edge.
        const int rows = Rows();
        // In items, not columns: 5 columns with 3 visible and 6 rows give 2 * 6 = 12. The next
        // line rounds top down to a column start, so 14 also becomes 12.
        maxTop = std::max(0, ColumnCount() - VisibleColumns()) * rows;
        top = std::max(0, top) / rows * rows;
    }
    top = std::clamp(top, 0, std::max(0, maxTop));
    if (top == top_) return;
    // Stored before UpdateBars, which reads it. Showing or hiding a bar resizes the client, so
    // OnSize can call this method again from inside that call.
    top_ = top;
    UpdateBars();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

// Scrolls no further than needed and leaves the view alone when the item is already fully visible.
void ListBox::EnsureVisible(int index)
{
    if (!Valid(index)) return;
    if (MultiColumn()) {
        const int rows = Rows(), column = index / rows, first = top_ / rows;
        // A column to the left becomes the first in view, one to the right the last: column 7 with
        // 3 visible starts the view at column 5.
        if (column < first) SetTop(column * rows);
        else if (column >= first + VisibleColumns()) SetTop((column - VisibleColumns() + 1) * rows);
        return;
    }
    if (index < top_) {
        SetTop(index);
        return;
    }
    RECT client;
    GetClientRect(hwnd_, &client);
    int top = top_;
    // Moves the top down until the rows from there to index fit. It stops at index itself at the
    // latest, so an item taller than the client is shown from its upper edge.
    while (top < index) {
        int y = 0;
        for (int i = top; i <= index; ++i) y += ItemHeightOf(i);
        if (y <= client.bottom) break;
        ++top;
    }
    SetTop(top);
}

// Moves the focus mark without touching the selection or notifying anyone. With scroll false the
// view stays put even if the item is out of sight.
void ListBox::SetCaret(int index, bool scroll)
{
    if (!Valid(index)) return;
    if (caret_ != index) {
        InvalidateRect(hwnd_, nullptr, FALSE);
        caret_ = index;
    }
    if (scroll) EnsureVisible(index);
}

// SelectOnly(-1) clears the whole selection, as no item has that index.
void ListBox::SelectOnly(int index)
{
    for (int i = 0; i < Count(); ++i) items_[static_cast<std::size_t>(i)].selected = i == index;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// The ends may come in either order and are cut to the list: 7 and 2 in a list of 5 affect items 2
// to 4. An empty list gives an upper end of -1 and no work.
void ListBox::SelectRange(int from, int to, bool on)
{
    for (int i = std::max(0, std::min(from, to)); i <= std::min(Count() - 1, std::max(from, to)); ++i)
        items_[static_cast<std::size_t>(i)].selected = on;
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// An index of -1 clears the selection and counts as success. Any other bad index clears it too,
// but returns false and sends no notification.
bool ListBox::SetCur(int index, bool notify)
{
    if (index != -1 && !Valid(index)) {
        if (cur_ != -1) InvalidateRect(hwnd_, nullptr, FALSE);
        cur_ = -1;
        return false;
    }
    bool changed = cur_ != index;
    cur_ = index;
    if (index >= 0) SetCaret(index, true);
    InvalidateRect(hwnd_, nullptr, FALSE);
    // Comes last because the target may query the list from its handler and must find the new
    // selection and caret.
    if (changed && notify) NotifyCode(LBN_SELCHANGE);
    return true;
}

// Hands the list's state to the scroll bars. It must run after a change to the item count,
// heights, top_, the extent or the offset, all of which it reads.
void ListBox::UpdateBars()
{
    DWORD style = Style();
    if (style & LBS_NOREDRAW) return;
    if (MultiColumn()) return UpdateColumnBar();
    RECT client;
    GetClientRect(hwnd_, &client);
    if (wantsVBar_) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
        si.nMin = 0;
        // The range includes both ends, so the largest position is nMax - nPage + 1: 10 items with
        // 6 visible give 9 - 6 + 1 = 4, the same limit SetTop works out.
        si.nMax = std::max(0, Count() - 1);
        si.nPage = static_cast<UINT>(Count() ? VisibleCount() : 1);
        si.nPos = top_;
        SetScrollInfo(hwnd_, SB_VERT, &si, TRUE);
    }
    if (wantsHBar_) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((style & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
        si.nMin = 0;
        si.nMax = std::max(0, hExtent_ - 1);
        // Horizontal units are pixels: extent 300 in a client 200 wide allows positions up to 100,
        // matching the clamp in Scroll.
        si.nPage = static_cast<UINT>(std::max<LONG>(0, client.right));
        si.nPos = xOffset_;
        SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
    }
}

// This bar counts columns, not items or pixels, so ScrollColumns multiplies the thumb position by
// the row count to get back to an index.
void ListBox::UpdateColumnBar()
{
    if (!wantsHBar_) return;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | ((Style() & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
    si.nMin = 0;
    si.nMax = std::max(0, ColumnCount() - 1);
    si.nPage = static_cast<UINT>(VisibleColumns());
    si.nPos = top_ / Rows();
    SetScrollInfo(hwnd_, SB_HORZ, &si, TRUE);
}

// An index of -1 stands for the empty list: the focus is then shown on a row-high strip at the top
// of the client.
void ListBox::DrawItem(HDC dc, int index, UINT action)
{
    // Multiple selection is kept in the items, single selection in cur_ alone; the selected flag
    // must not be read for a single-selection list.
    bool selected = Valid(index) && (MultiSel() ? items_[static_cast<std::size_t>(index)].selected : index == cur_);
    bool focus = focused_ && (index == caret_ || !Valid(index)) && !dropped_;
    RECT rc = Valid(index) ? ItemRect(index) : RECT{0, 0, 0, 0};
    if (!Valid(index)) {
        GetClientRect(hwnd_, &rc);
        rc.bottom = rc.top + ItemHeightOf(0);
    }
    if (OwnerDraw()) {
        DRAWITEMSTRUCT dis;
        dis.CtlType = combo_ ? ODT_COMBOBOX : ODT_LISTBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(combo_ ? combo_ : hwnd_));
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = action;
        dis.itemState = (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) |
                        (IsWindowEnabled(hwnd_) ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd_;
        dis.hDC = dc;
        dis.rcItem = rc;
        dis.itemData = Valid(index) ? items_[static_cast<std::size_t>(index)].data : 0;
        HWND target = combo_ ? GetParent(combo_) : GetParent(hwnd_);
        // The owner may select its own fonts and colours into the DC; restoring it keeps them from
        // reaching the next item.
        int saved = SaveDC(dc);
        if (target) SendMessageA(target, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    if (!Valid(index)) {
        if (focus) DrawFocusRect(dc, &rc);
        return;
    }
    // Other rows need no fill, as Paint has covered the client already. The text colour changed
    // here is put back by Paint before the next row.
    if (selected) {
        FillRect(dc, &rc, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    RECT t = rc;
    t.left += 2;
    SetBkMode(dc, TRANSPARENT);
    DrawItemText(dc, items_[static_cast<std::size_t>(index)].text, t);
    if (focus) DrawFocusRect(dc, &rc);
}

void ListBox::DrawItemText(HDC dc, const std::string& text, RECT r)
{
    const int length = static_cast<int>(text.size());
    if (!(Style() & LBS_USETABSTOPS)) {
        DrawTextA(dc, text.c_str(), length, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        return;
    }
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    std::vector<INT> stops;
    // Stops are kept in quarters of the average character width, so a stop at 32 with characters 6
    // wide lies at 48 pixels. Converting at draw time keeps them right when the font changes.
    for (int stop : tabStops_) stops.push_back(MulDiv(stop, std::max<int>(tm.tmAveCharWidth, 1), 4));
    const int saved = SaveDC(dc);
    // TabbedTextOutA takes no bounding rectangle, so the clip region keeps long text inside the
    // row until RestoreDC lifts it.
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    const int y = r.top + (r.bottom - r.top - static_cast<int>(tm.tmHeight)) / 2;
    // Tabs are measured from r.left, so the text columns move along with the horizontal offset.
    TabbedTextOutA(dc, r.left, y, text.c_str(), length, static_cast<int>(stops.size()), stops.data(), r.left);
    RestoreDC(dc, saved);
}

void ListBox::Paint(HDC dc)
{
    RECT client;
    GetClientRect(hwnd_, &client);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    HBRUSH back = ColourBrush(WM_CTLCOLORLISTBOX, dc, COLOR_WINDOW);
    FillRect(dc, &client, back);
    // Read after the brush call, so that a text colour set on the DC during that call becomes the
    // one used for unselected rows.
    COLORREF text = GetTextColor(dc);
    if (Count() == 0) {
        if (focused_) DrawItem(dc, -1, ODA_FOCUS);
    }
    for (int i = top_; i < Count(); ++i) {
        RECT r = ItemRect(i);
        // Items come in order downwards, or column by column to the right, so the first one past
        // the edge ends the loop.
        if (r.top >= client.bottom || r.left >= client.right) break;
        SetTextColor(dc, text);
        DrawItem(dc, i, ODA_DRAWENTIRE);
    }
    SelectObject(dc, oldFont);
}

// Applies a click, drag or key to the selection as the style demands. An anchor of -1 means no
// range has been started, and Shift then acts like a plain selection.
void ListBox::UserSelect(int index, bool shift, bool ctrl, bool fromMouseMove)
{
    if (!Valid(index) || (Style() & LBS_NOSEL)) return;
    DWORD style = Style();
    if (style & LBS_EXTENDEDSEL) {
        // The anchor does not move, so ranges pivot on it: with anchor 3, Shift at 6 selects 3 to
        // 6 and then Shift at 1 selects 1 to 3. Ctrl keeps what was selected before.
        if (shift && anchor_ >= 0) {
            if (!ctrl) SelectOnly(-1);
            SelectRange(anchor_, index, true);
        } else if (ctrl && !fromMouseMove) {
            auto& it = items_[static_cast<std::size_t>(index)];
            it.selected = !it.selected;
            anchor_ = index;
        } else if (!fromMouseMove) {
            SelectOnly(index);
            anchor_ = index;
        } else {
            // A drag rebuilds the range from the anchor on each step, so moving back towards it
            // shrinks the selection again.
            SelectOnly(-1);
            SelectRange(anchor_ >= 0 ? anchor_ : index, index, true);
        }
        SetCaret(index, true);
        NotifyCode(LBN_SELCHANGE);
        return;
    }
    if (style & LBS_MULTIPLESEL) {
        SetCaret(index, true);
        if (!fromMouseMove) {
            auto& it = items_[static_cast<std::size_t>(index)];
            it.selected = !it.selected;
            InvalidateRect(hwnd_, nullptr, FALSE);
            NotifyCode(LBN_SELCHANGE);
        }
        return;
    }
    SetCur(index, true);
}

void ListBox::Key(int vk)
{
    if (Count() == 0) return;
    bool shift = KeyDown(VK_SHIFT), ctrl = KeyDown(VK_CONTROL);
    // One row less than the view, so a row of the old page stays visible as a guide.
    int page = std::max(1, VisibleCount() - 1);
    int from = MultiSel() ? caret_ : (cur_ >= 0 ? cur_ : caret_);
    int target = -2;
    switch (vk) {
    case VK_UP: target = from - 1; break;
    // With nothing selected, Down picks the first item rather than the one after the caret.
    case VK_DOWN: target = (cur_ < 0 && !MultiSel()) ? 0 : from + 1; break;
    case VK_PRIOR: target = from - page; break;
    case VK_NEXT: target = from + page; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = Count() - 1; break;
    case VK_SPACE:
        // Space toggles the caret item, in extended mode only together with Ctrl. A
        // single-selection list ignores it, since moving there already selects.
        if (Style() & LBS_MULTIPLESEL) UserSelect(caret_, false, false, false);
        else if ((Style() & LBS_EXTENDEDSEL) && ctrl) UserSelect(caret_, false, true, false);
        return;
    case VK_LEFT:
    case VK_RIGHT: {
        if (MultiColumn()) {
            // Neighbours in the same row are a full column apart, which is Rows() items.
            target = from + (vk == VK_LEFT ? -Rows() : Rows());
            break;
        }
        int dx = vk == VK_LEFT ? -8 : 8;
        // Goes through the thumb case of Scroll to get its limits and redraw, moving 8 pixels at a
        // time like the bar's arrows.
        if (hExtent_ > 0) Scroll(WM_HSCROLL, SB_THUMBPOSITION, xOffset_ + dx);
        return;
    }
    default: return;
    }
    // Up from item 0 asks for -1 and stays at 0; paging past the end stops on the last item.
    target = std::clamp(target, 0, Count() - 1);
    if (Style() & LBS_MULTIPLESEL) {
        SetCaret(target, true);
    } else if (Style() & LBS_EXTENDEDSEL) {
        // Ctrl alone moves the caret and leaves the selection, so that Ctrl+Space can pick
        // separate items. Shift extends the range from the anchor.
        if (ctrl && !shift) SetCaret(target, true);
        else UserSelect(target, shift, false, false);
    } else {
        SetCur(target, true);
    }
}

// Jumps to the next item beginning with the typed character. The search starts behind the current
// item, so repeating a key cycles through the matches. The unsigned cast lets characters from 0x80
// up pass the control-character test.
void ListBox::Char(char c)
{
    if (!HasStrings() || Count() == 0 || static_cast<unsigned char>(c) < 0x20) return;
    int found = Find(MultiSel() ? caret_ : cur_, std::string(1, c).c_str(), false);
    if (found < 0) return;
    if (MultiSel()) SetCaret(found, true);
    else SetCur(found, true);
}

void ListBox::ScrollColumns(WORD code, int thumb)
{
    const int rows = Rows(), column = top_ / rows, page = VisibleColumns();
    switch (code) {
    case SB_LINELEFT: SetTop((column - 1) * rows); break;
    case SB_LINERIGHT: SetTop((column + 1) * rows); break;
    case SB_PAGELEFT: SetTop((column - page) * rows); break;
    case SB_PAGERIGHT: SetTop((column + page) * rows); break;
    case SB_LEFT: SetTop(0); break;
    case SB_RIGHT: SetTop(Count()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTop(thumb * rows); break;
    default: break;
    }
}

void ListBox::Scroll(UINT msg, WORD code, int thumb)
{
    if (MultiColumn()) {
        if (msg == WM_HSCROLL) ScrollColumns(code, thumb);
        return;
    }
    if (msg == WM_HSCROLL) {
        RECT client;
        GetClientRect(hwnd_, &client);
        int x = xOffset_;
        switch (code) {
        case SB_LINELEFT: x -= 8; break;
        case SB_LINERIGHT: x += 8; break;
        case SB_PAGELEFT: x -= client.right; break;
        case SB_PAGERIGHT: x += client.right; break;
        case SB_LEFT: x = 0; break;
        case SB_RIGHT: x = hExtent_; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = thumb; break;
        default: return;
        }
        // An extent smaller than the client makes the upper limit 0, so the list cannot be pushed
        // sideways without need.
        x = std::clamp(x, 0, std::max(0, hExtent_ - static_cast<int>(client.right)));
        if (x != xOffset_) {
            xOffset_ = x;
            UpdateBars();
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        return;
    }
    switch (code) {
    case SB_LINEUP: SetTop(top_ - 1); break;
    case SB_LINEDOWN: SetTop(top_ + 1); break;
    case SB_PAGEUP: SetTop(top_ - std::max(1, VisibleCount() - 1)); break;
    case SB_PAGEDOWN: SetTop(top_ + std::max(1, VisibleCount() - 1)); break;
    case SB_TOP: SetTop(0); break;
    case SB_BOTTOM: SetTop(Count()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTop(thumb); break;
    default: break;
    }
}

LRESULT ListBox::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // Must come before FontMessage gets its turn below, or the message would end there and the row
    // height would not follow the font.
    if (msg == WM_SETFONT) return OnSetFont(wParam, lParam);
    if (FontMessage(msg, wParam, lParam, result) || PaintMessage(msg, wParam, result)) return result;
    if (HandleScrollBarMessage(hwnd_, msg, wParam, lParam, result)) return result;
    switch (msg) {
    case WM_CREATE: return OnCreate();
    case WM_SIZE: return OnSize(lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: return OnSetFocus();
    case WM_KILLFOCUS: return OnKillFocus();
    case WM_ENABLE: InvalidateRect(hwnd_, nullptr, TRUE); return 0;
    case WM_KEYDOWN: return OnKeyDown(wParam);
    case WM_CHAR: return OnChar(wParam);
    case WM_LBUTTONDOWN: return OnLButtonDown(wParam, lParam);
    case WM_MOUSEMOVE: return OnMouseMove(lParam);
    case WM_LBUTTONUP: return OnLButtonUp();
    case WM_LBUTTONDBLCLK: return OnLButtonDblClk(lParam);
    // Losing the capture to another window ends the drag, as no button-up will arrive here.
    case WM_CAPTURECHANGED: tracking_ = false; return 0;
    case WM_MOUSEWHEEL: return OnMouseWheel(wParam);
    case WM_VSCROLL:
    case WM_HSCROLL: return OnScroll(msg, wParam, lParam);
    default: return ListMessage(msg, wParam, lParam);
    }
}

// FontMessage takes the font first and the height is read after it. Owner-drawn rows keep the
// height their owner set.
LRESULT ListBox::OnSetFont(WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    FontMessage(WM_SETFONT, wParam, lParam, result);
    if (!OwnerDraw()) itemHeight_ = FontHeight();
    // Shorter rows may leave the last page short: rows come down.
    SetTop(top_);
    // Needed even if SetTop changed nothing, because the page size depends on the row height.
    UpdateBars();
    return 0;
}

// The LB_ messages.
LRESULT ListBox::ListMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case LB_ADDSTRING: return Insert(Count(), lParam, true);
    case LB_INSERTSTRING: return OnInsertString(wParam, lParam);
    case LB_DELETESTRING: return Delete(static_cast<int>(wParam));
    case LB_RESETCONTENT: Reset(); return 0;
    case LB_GETCOUNT: return Count();
    case LB_GETTEXT: return OnGetText(wParam, lParam);
    case LB_GETTEXTLEN: return OnGetTextLen(wParam);
    case LB_SETCURSEL: return OnSetCurSel(wParam);
    // With multiple selection there is no single current item, so the caret index is returned
    // instead.
    case LB_GETCURSEL: return MultiSel() ? (Count() ? caret_ : LB_ERR) : cur_;
    case LB_SETSEL: return OnSetSel(wParam, lParam);
    case LB_GETSEL: return OnGetSel(wParam);
    case LB_GETSELCOUNT: return OnGetSelCount();
    case LB_GETSELITEMS: return OnGetSelItems(wParam, lParam);
    case LB_SELITEMRANGE: return OnSelItemRange(wParam, lParam);
    case LB_SELITEMRANGEEX: return OnSelItemRangeEx(wParam, lParam);
    case LB_SETTOPINDEX: return OnSetTopIndex(wParam);
    case LB_GETTOPINDEX: return top_;
    case LB_SETCARETINDEX: return OnSetCaretIndex(wParam);
    case LB_GETCARETINDEX: return Count() ? caret_ : (MultiSel() ? 0 : LB_ERR);
    case LB_SETANCHORINDEX: return OnSetAnchorIndex(wParam);
    case LB_GETANCHORINDEX: return anchor_;
    case LB_GETITEMRECT: return OnGetItemRect(wParam, lParam);
    case LB_ITEMFROMPOINT: return OnItemFromPoint(lParam);
    case LB_SETITEMHEIGHT: return OnSetItemHeight(wParam, lParam);
    case LB_GETITEMHEIGHT: return Variable() && Valid(static_cast<int>(wParam)) ? ItemHeightOf(static_cast<int>(wParam)) : itemHeight_;
    case LB_SETITEMDATA: return OnSetItemData(wParam, lParam);
    case LB_GETITEMDATA: return OnGetItemData(wParam);
    case LB_FINDSTRING: return Find(static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam), false);
    case LB_FINDSTRINGEXACT: return Find(static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam), true);
    case LB_SELECTSTRING: return OnSelectString(wParam, lParam);
    case LB_SETHORIZONTALEXTENT: return OnSetHorizontalExtent(wParam);
    case LB_GETHORIZONTALEXTENT: return hExtent_;
    case LB_SETTABSTOPS: return OnSetTabStops(wParam, lParam);
    case LB_SETCOLUMNWIDTH: return OnSetColumnWidth(wParam);
    case kLbSetCombo: return OnSetCombo(wParam);
    default: return Default(msg, wParam, lParam);
    }
}

LRESULT ListBox::OnCreate()
{
    itemHeight_ = FontHeight();
    // A fixed-height owner is asked once, starting from the font height just stored. Variable rows
    // are measured as Insert adds them.
    if (Style() & LBS_OWNERDRAWFIXED) Measure(-1);
    // The bars come and go with the items; columns scroll sideways only.
    wantsVBar_ = (Style() & WS_VSCROLL) != 0 && !MultiColumn();
    wantsHBar_ = (Style() & WS_HSCROLL) != 0;
    // Columns are 15 average characters wide until told otherwise.
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, Font());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    // With average characters 6 pixels wide this gives 90.
    columnWidth_ = std::max(1, 15 * static_cast<int>(tm.tmAveCharWidth));
    UpdateBars();
    return 0;
}

LRESULT ListBox::OnSize(LPARAM lParam)
{
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    // A bar that comes or goes changes the client alone: the list keeps the
    // height it was given, or it would shrink a little each time.
    const bool resized = wr.bottom - wr.top != settledHeight_;
    // Owner styles that forbid trimming, lists inside a combo and the size change caused by the
    // trimming itself are left alone.
    if (resized && !sizing_ && !(Style() & (LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWVARIABLE)) && !combo_) {
        // Whole items only: the height shrinks to a multiple of the item height.
        int h = HIWORD(lParam), extra = h % std::max(1, itemHeight_);
        // A client 100 high with rows of 16 has 4 pixels over, so the window loses 4 and shows 6
        // whole rows. A list no taller than one row is not trimmed.
        if (extra && h > itemHeight_) {
            // SetWindowPos sends WM_SIZE before it returns; the flag stops that inner call from
            // trimming again or recording the height.
            sizing_ = true;
            SetWindowPos(hwnd_, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top - extra,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            sizing_ = false;
        }
    }
    // Records the height after trimming, so the next WM_SIZE with the same window height is
    // recognised as a bar coming or going.
    if (!sizing_ && GetWindowRect(hwnd_, &wr)) settledHeight_ = wr.bottom - wr.top;
    // Grown taller, the last page would show empty rows: rows come down.
    SetTop(top_);
    UpdateBars();
    InvalidateRect(hwnd_, nullptr, TRUE);
    return 0;
}

LRESULT ListBox::OnSetFocus()
{
    focused_ = true;
    InvalidateRect(hwnd_, nullptr, FALSE);
    NotifyCode(LBN_SETFOCUS);
    return 0;
}

LRESULT ListBox::OnKillFocus()
{
    focused_ = false;
    InvalidateRect(hwnd_, nullptr, FALSE);
    NotifyCode(LBN_KILLFOCUS);
    return 0;
}

// With LBS_WANTKEYBOARDINPUT the parent is asked first: -2 means it dealt with the key, 0 or more
// names the item to go to, and -1 asks for the usual handling. An index outside the list still
// uses up the key.
LRESULT ListBox::OnKeyDown(WPARAM wParam)
{
    if ((Style() & LBS_WANTKEYBOARDINPUT) && !combo_) {
        LRESULT r = SendMessageA(GetParent(hwnd_), WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(wParam), static_cast<WORD>(caret_)),
                                 reinterpret_cast<LPARAM>(hwnd_));
        if (r == -2) return 0;
        if (r >= 0) {
            if (Valid(static_cast<int>(r))) MultiSel() ? SetCaret(static_cast<int>(r), true) : (void)SetCur(static_cast<int>(r), true);
            return 0;
        }
    }
    Key(static_cast<int>(wParam));
    return 0;
}

LRESULT ListBox::OnChar(WPARAM wParam)
{
    if ((Style() & LBS_WANTKEYBOARDINPUT) && !combo_ && HasStrings()) {
        LRESULT r = SendMessageA(GetParent(hwnd_), WM_CHARTOITEM, MAKEWPARAM(static_cast<WORD>(wParam), static_cast<WORD>(caret_)),
                                 reinterpret_cast<LPARAM>(hwnd_));
        if (r == -2) return 0;
        if (r >= 0) {
            if (Valid(static_cast<int>(r))) SetCur(static_cast<int>(r), true);
            return 0;
        }
    }
    Char(static_cast<char>(wParam));
    return 0;
}

LRESULT ListBox::OnLButtonDown(WPARAM wParam, LPARAM lParam)
{
    if (!dropped_ && GetFocus() != hwnd_) SetFocus(hwnd_);
    bool outside = false;
    int index = ItemFromPoint(PointFrom(lParam), outside);
    // A click in the blank space under the last item selects nothing and starts no drag, though
    // the list has taken the focus by then.
    if (outside && Count() && ItemRect(Count() - 1).bottom <= PointFrom(lParam).y) return 0;
    UserSelect(index, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, false);
    tracking_ = true;
    // Capture keeps the mouse messages coming when the pointer leaves the list, which scrolling by
    // dragging depends on.
    SetCapture(hwnd_);
    return 0;
}

LRESULT ListBox::OnMouseMove(LPARAM lParam)
{
    if (tracking_ && GetCapture() == hwnd_ && !(Style() & LBS_MULTIPLESEL)) {
        bool outside = false;
        POINT p = PointFrom(lParam);
        int index = ItemFromPoint(p, outside);
        RECT client;
        GetClientRect(hwnd_, &client);
        // Below the client, the drag aims at the first row past the view, and making it visible
        // scrolls down: top_ 2 with 6 rows visible gives item 8.
        if (p.y >= client.bottom && Valid(top_ + VisibleCount())) index = top_ + VisibleCount();
        // Acts when the item under the pointer changes, so small movements within a row cause no
        // repeated notifications.
        if (Valid(index) && (MultiSel() ? index != caret_ : index != cur_))
            UserSelect(index, false, false, true);
    }
    return 0;
}

LRESULT ListBox::OnLButtonUp()
{
    if (tracking_) {
        // Cleared before ReleaseCapture, which itself brings a WM_CAPTURECHANGED.
        tracking_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
    }
    return 0;
}

LRESULT ListBox::OnLButtonDblClk(LPARAM lParam)
{
    bool outside = false;
    int index = ItemFromPoint(PointFrom(lParam), outside);
    if (!outside && Valid(index)) {
        // Selects without LBN_SELCHANGE, so this message sends out nothing but the double-click
        // code.
        if (!MultiSel()) SetCur(index, false);
        NotifyCode(LBN_DBLCLK);
    }
    return 0;
}

LRESULT ListBox::OnMouseWheel(WPARAM wParam)
{
    UINT lines = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    // The delta is signed: 120 is one notch up, which with 3 lines moves top_ from 10 to 7. Less
    // than a full notch divides to 0 and does not scroll.
    int notches = static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA;
    SetTop(top_ - notches * static_cast<int>(std::max(1u, lines)));
    return 0;
}

// From the list's own bar the thumb position is the bar's full-width track
// position; from a scroll-bar control (lParam) it is the one in wParam.
LRESULT ListBox::OnScroll(UINT msg, WPARAM wParam, LPARAM lParam)
{
    int thumb = static_cast<int>(HIWORD(wParam));
    // wParam has just 16 bits for the position, while nTrackPos is a full int. If GetScrollInfo
    // fails, the value from wParam is used.
    if (!lParam && (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION)) {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(hwnd_, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, &si)) thumb = si.nTrackPos;
    }
    Scroll(msg, LOWORD(wParam), thumb);
    return 0;
}

LRESULT ListBox::OnInsertString(WPARAM wParam, LPARAM lParam)
{
    // An index of -1 appends. The item stays where the caller puts it, even in a sorted list.
    int at = static_cast<int>(wParam) == -1 ? Count() : static_cast<int>(wParam);
    if (at < 0 || at > Count()) return LB_ERR;
    return Insert(at, lParam, false);
}

LRESULT ListBox::OnGetText(WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int>(wParam);
    if (!Valid(i)) return LB_ERR;
    if (!HasStrings()) {
        if (lParam) std::memcpy(reinterpret_cast<void*>(lParam), &items_[static_cast<std::size_t>(i)].data, sizeof(ULONG_PTR));
        return sizeof(ULONG_PTR);
    }
    const std::string& t = items_[static_cast<std::size_t>(i)].text;
    // Copies the terminator as well but returns the length without it, so the caller's buffer
    // needs one byte more than LB_GETTEXTLEN reports.
    if (lParam) std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
    return static_cast<LRESULT>(t.size());
}

LRESULT ListBox::OnGetTextLen(WPARAM wParam)
{
    int i = static_cast<int>(wParam);
    if (!Valid(i)) return LB_ERR;
    return HasStrings() ? static_cast<LRESULT>(items_[static_cast<std::size_t>(i)].text.size()) : sizeof(ULONG_PTR);
}

// Selection set by message sends no LBN_SELCHANGE. Passing -1 clears the selection and still
// returns LB_ERR.
LRESULT ListBox::OnSetCurSel(WPARAM wParam)
{
    if (MultiSel()) return LB_ERR;
    int i = static_cast<int>(wParam);
    SetCur(i, false);
    return Valid(i) ? i : LB_ERR;
}

// The index is in lParam and the new state in wParam; -1 addresses all items. Selecting one item
// moves the caret to it without scrolling.
LRESULT ListBox::OnSetSel(WPARAM wParam, LPARAM lParam)
{
    if (!MultiSel()) return LB_ERR;
    int i = static_cast<int>(lParam);
    if (i == -1) {
        SelectRange(0, Count() - 1, wParam != 0);
        return 0;
    }
    if (!Valid(i)) return LB_ERR;
    items_[static_cast<std::size_t>(i)].selected = wParam != 0;
    if (wParam) SetCaret(i, false);
    InvalidateRect(hwnd_, nullptr, FALSE);
    return 0;
}

LRESULT ListBox::OnGetSel(WPARAM wParam)
{
    int i = static_cast<int>(wParam);
    if (!Valid(i)) return LB_ERR;
    return MultiSel() ? (items_[static_cast<std::size_t>(i)].selected ? 1 : 0) : (i == cur_ ? 1 : 0);
}

LRESULT ListBox::OnGetSelCount()
{
    if (!MultiSel()) return LB_ERR;
    return std::count_if(items_.begin(), items_.end(), [](const Item& it) { return it.selected; });
}

// Writes the selected indices in rising order, wParam of them at most, and returns how many were
// written; a null buffer gives 0.
LRESULT ListBox::OnGetSelItems(WPARAM wParam, LPARAM lParam)
{
    if (!MultiSel()) return LB_ERR;
    auto* out = reinterpret_cast<int*>(lParam);
    int max = static_cast<int>(wParam), n = 0;
    for (int i = 0; i < Count() && n < max && out; ++i)
        if (items_[static_cast<std::size_t>(i)].selected) out[n++] = i;
    return n;
}

LRESULT ListBox::OnSelItemRange(WPARAM wParam, LPARAM lParam)
{
    if (!MultiSel()) return LB_ERR;
    SelectRange(LOWORD(lParam), HIWORD(lParam), wParam != 0);
    return 0;
}

// The order of the ends picks the action: 2 and 5 select items 2 to 5, while 5 and 2 deselect the
// same ones.
LRESULT ListBox::OnSelItemRangeEx(WPARAM wParam, LPARAM lParam)
{
    if (!MultiSel()) return LB_ERR;
    if (static_cast<int>(lParam) >= static_cast<int>(wParam)) SelectRange(static_cast<int>(wParam), static_cast<int>(lParam), true);
    else SelectRange(static_cast<int>(lParam), static_cast<int>(wParam), false);
    return 0;
}

LRESULT ListBox::OnSetTopIndex(WPARAM wParam)
{
    if (!Valid(static_cast<int>(wParam)) && !(wParam == 0 && Count() == 0)) return LB_ERR;
    SetTop(static_cast<int>(wParam));
    return 0;
}

LRESULT ListBox::OnSetCaretIndex(WPARAM wParam)
{
    if (!Valid(static_cast<int>(wParam))) return LB_ERR;
    SetCaret(static_cast<int>(wParam), true);
    return 0;
}

LRESULT ListBox::OnSetAnchorIndex(WPARAM wParam)
{
    if (!Valid(static_cast<int>(wParam))) return LB_ERR;
    anchor_ = static_cast<int>(wParam);
    return 0;
}

LRESULT ListBox::OnGetItemRect(WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int>(wParam);
    auto* r = reinterpret_cast<RECT*>(lParam);
    // Index 0 is accepted for an empty list and yields the rectangle the first item would have.
    if (!r || (!Valid(i) && !(i == 0 && Count() == 0))) return LB_ERR;
    *r = ItemRect(i);
    return 1;
}

LRESULT ListBox::OnItemFromPoint(LPARAM lParam)
{
    bool outside = false;
    int i = ItemFromPoint(PointFrom(lParam), outside);
    // The index takes the low word and the outside flag the high word, so the index is cut to 16
    // bits.
    return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
}

LRESULT ListBox::OnSetItemHeight(WPARAM wParam, LPARAM lParam)
{
    int h = LOWORD(lParam);
    if (h <= 0 || h > 255) return LB_ERR;
    // With variable heights wParam picks the item; otherwise it is ignored and the height applies
    // to all rows.
    if (Variable()) {
        if (!Valid(static_cast<int>(wParam))) return LB_ERR;
        items_[wParam].height = h;
    } else {
        itemHeight_ = h;
    }
    // Shorter rows may leave the last page short, and columns hold another
    // number of rows: the view starts where the last page stays full.
    SetTop(top_);
    UpdateBars();
    InvalidateRect(hwnd_, nullptr, TRUE);
    return 0;
}

LRESULT ListBox::OnSetItemData(WPARAM wParam, LPARAM lParam)
{
    int i = static_cast<int>(wParam);
    if (!Valid(i)) return LB_ERR;
    items_[static_cast<std::size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
    return 1;
}

LRESULT ListBox::OnGetItemData(WPARAM wParam)
{
    int i = static_cast<int>(wParam);
    return Valid(i) ? static_cast<LRESULT>(items_[static_cast<std::size_t>(i)].data) : LB_ERR;
}

LRESULT ListBox::OnSelectString(WPARAM wParam, LPARAM lParam)
{
    if (MultiSel()) return LB_ERR;
    int i = Find(static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam), false);
    if (i >= 0) SetCur(i, false);
    return i;
}

LRESULT ListBox::OnSetHorizontalExtent(WPARAM wParam)
{
    hExtent_ = std::clamp(static_cast<int>(wParam), 0, 0x7FFF);
    xOffset_ = std::min(xOffset_, hExtent_);
    UpdateBars();
    return 0;
}

LRESULT ListBox::OnSetColumnWidth(WPARAM wParam)
{
    columnWidth_ = std::clamp(static_cast<int>(wParam), 1, 0x7FFF);
    // The column width decides how many columns are visible, and with it the furthest start
    // position.
    SetTop(top_);
    UpdateBars();
    InvalidateRect(hwnd_, nullptr, TRUE);
    return 0;
}

// No stops: every 32 units; one: every that many; more: the stops, rising.
LRESULT ListBox::OnSetTabStops(WPARAM wParam, LPARAM lParam)
{
    const auto* stops = reinterpret_cast<const INT*>(lParam);
    if (!(Style() & LBS_USETABSTOPS) || wParam > 0x7FFF || (wParam > 0 && !stops)) return FALSE;
    std::vector<int> values(stops, stops + wParam);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] <= 0 || (i > 0 && values[i] <= values[i - 1])) return FALSE;
    // Stored after the whole list has passed, so a bad one such as 32, 32 leaves the old stops in
    // force.
    tabStops_ = std::move(values);
    InvalidateRect(hwnd_, nullptr, TRUE);
    return TRUE;
}

// From here on notifications go to this window, and measuring and drawing requests to its parent.
// A value of 0 makes the list stand alone again.
LRESULT ListBox::OnSetCombo(WPARAM wParam)
{
    combo_ = reinterpret_cast<HWND>(wParam);
    return 0;
}

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ListBox>(hwnd, msg, wParam, lParam);
}

}  // namespace quelvo::ctl::detail
