// LISTBOX and COMBOBOX: items, selection modes and keys, owner drawing,
// the native scroll bar, drop-down and selection.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ctl_fixture.h"

namespace ctltest {
namespace {

// A COLORREF as the display's 0xRRGGBB.
std::uint32_t RgbOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The helpers drive a list from both sides: by messages for setup and queries, and by simulated
// mouse and keyboard input through Screen(). Input is followed by Pump(), which has to run before
// the results are checked. Notifications end up in H(), the record kept for the host window.
class ListTest : public CtlTest {
protected:
    // Gives each list the control id 40, so the notifications of two lists made by one test look
    // alike. Items are added as text from a local string that dies at the end of each pass; an
    // owner-draw style therefore needs LBS_HASSTRINGS with it, or the list would keep the bare
    // pointer as item data.
    HWND MakeList(DWORD style, int items = 10, int h = 100)
    {
        HWND lb = MakeChild("LISTBOX", "", style | WS_BORDER, 10, 10, 150, h, 40);
        for (int i = 0; i < items; ++i) {
            std::string s = "item " + std::to_string(i);
            SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
        }
        Pump();
        return lb;
    }
    // Asks the list for the item's rectangle and clicks 5 pixels in, at half height, so the item
    // has to be in view. The modifiers are pressed as keys around the click, in the way a user
    // would hold them.
    void ClickItem(HWND lb, int index, WPARAM keys = 0)
    {
        RECT r;
        SendMessageA(lb, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        if (keys & MK_SHIFT) Screen().KeyDown(VK_SHIFT);
        if (keys & MK_CONTROL) Screen().KeyDown(VK_CONTROL);
        Screen().Click(ScreenPoint(lb, r.left + 5, (r.top + r.bottom) / 2));
        if (keys & MK_CONTROL) Screen().KeyUp(VK_CONTROL);
        if (keys & MK_SHIFT) Screen().KeyUp(VK_SHIFT);
        Pump();
        // Moves the clock on far enough that the next click starts afresh; without this, two calls
        // in a row could count as a double click.
        clock_.Advance(600);
    }
    // Gives the selected indices for lists of either kind, in the order LB_GETSELITEMS reports
    // them. The buffer takes 64 items, more than these tests use.
    static std::vector<int> Selected(HWND lb)
    {
        int items[64];
        LRESULT n = SendMessageA(lb, LB_GETSELITEMS, 64, reinterpret_cast<LPARAM>(items));
        // A single-selection list refuses LB_GETSELITEMS with a negative result. Its current item
        // then stands for the selection, and no current item gives an empty vector.
        if (n < 0) {
            LRESULT cur = SendMessageA(lb, LB_GETCURSEL, 0, 0);
            return cur < 0 ? std::vector<int>{} : std::vector<int>{static_cast<int>(cur)};
        }
        return std::vector<int>(items, items + n);
    }
    // The buffer starts zeroed, so an index the list refuses gives an empty string. Texts must
    // stay under 64 characters, because LB_GETTEXT takes no buffer size.
    static std::string ItemText(HWND lb, int i)
    {
        char buf[64]{};
        SendMessageA(lb, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        return buf;
    }
};

// Sorting ignores case: the four strings come out as Apple, apricot, banana, pear. Every later
// index in the test depends on the steps before it, so a step put in between shifts them.
TEST_F(ListTest, ItemsSortingSearchAndData)
{
    HWND lb = MakeList(LBS_SORT | LBS_NOTIFY, 0);
    for (const char* s : {"pear", "Apple", "banana", "apricot"}) SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(ItemText(lb, 0), "Apple");
    EXPECT_EQ(ItemText(lb, 1), "apricot");
    EXPECT_EQ(ItemText(lb, 3), "pear");
    // Item 0 is now zebra and the others move down by one: Apple 1, apricot 2, banana 3, pear 4.
    // The searches below count on these places.
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zebra")), 0);  // no sorting here
    EXPECT_EQ(SendMessageA(lb, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 0, 0), 5);
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 7, 0), LB_ERR);
    // The search begins at the item after start, so -1 begins at item 0. For "ap", start 1 looks
    // at item 2 first and finds apricot; start 2 goes through 3, 4 and 0 before it finds Apple at
    // 1.
    struct Find {
        UINT msg;
        int start;
        const char* text;
        LRESULT expected;
    } finds[] = {
        {LB_FINDSTRING, -1, "ap", 1},        {LB_FINDSTRING, 1, "ap", 2},   {LB_FINDSTRING, 2, "ap", 1},  // wraps
        {LB_FINDSTRINGEXACT, -1, "APPLE", 1}, {LB_FINDSTRINGEXACT, -1, "app", LB_ERR}, {LB_FINDSTRING, -1, "q", LB_ERR},
    };
    for (const Find& f : finds)
        EXPECT_EQ(SendMessageA(lb, f.msg, static_cast<WPARAM>(f.start), reinterpret_cast<LPARAM>(f.text)), f.expected) << f.text;
    // Selects as well as finds: the prefix "ban" matches banana at 3, which becomes the current
    // item.
    EXPECT_EQ(SendMessageA(lb, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ban")), 3);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 3);
    SendMessageA(lb, LB_SETITEMDATA, 2, 1234);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 2, 0), 1234);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 99, 0), LB_ERR);
    // The result is the number of items left, 4 of 5, not the index deleted.
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 3, 0), 4);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);  // the selected item went
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 9, 0), LB_ERR);
    SendMessageA(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
    EXPECT_TRUE(H().Commands(LBN_SELCHANGE).empty());  // programmatic changes are not notified
}

// Each case gets a fresh list, plays its steps in order and then compares both the selection and
// the caret. The two can differ: in a multiple-selection list the caret stays on an item that was
// just toggled off.
TEST_F(ListTest, SelectionModesByMouseAndKeys)
{
    // One user action. With click at 0 or more it is a mouse click with mods held; otherwise vk is
    // the key pressed. For keys, the loop below looks at MK_SHIFT alone among the modifiers.
    struct Step {
        int click = -1;  // item to click, or -1 for a key
        WPARAM mods = 0;
        int vk = 0;
    };
    struct Case {
        const char* name;
        DWORD style;
        std::vector<Step> steps;
        std::vector<int> selected;
        int caret;
    };
    // In "ctrl adds", the clicks give {2}, then {2, 5}, then {2, 4, 5}; the last one toggles 5 off
    // again and leaves {2, 4} with the caret on 5. In "shift extends", item 2 is the anchor and
    // the range runs to the item clicked, 5.
    const std::vector<Case> cases = {
        {"single: click", LBS_NOTIFY, {{3}}, {3}, 3},
        {"single: keys", LBS_NOTIFY, {{2}, {-1, 0, VK_DOWN}, {-1, 0, VK_DOWN}, {-1, 0, VK_UP}}, {3}, 3},
        {"single: home and end", LBS_NOTIFY, {{2}, {-1, 0, VK_END}}, {9}, 9},
        {"single: type-ahead", LBS_NOTIFY | LBS_HASSTRINGS, {{-1, 0, 'I'}}, {0}, 0},
        {"multiple: clicks toggle", LBS_MULTIPLESEL, {{1}, {4}, {1}}, {4}, 1},
        {"multiple: space toggles the caret item", LBS_MULTIPLESEL, {{1}, {-1, 0, VK_DOWN}, {-1, 0, VK_SPACE}}, {1, 2}, 2},
        {"extended: click replaces", LBS_EXTENDEDSEL, {{1}, {4}}, {4}, 4},
        {"extended: shift extends from the anchor", LBS_EXTENDEDSEL, {{2}, {5, MK_SHIFT}}, {2, 3, 4, 5}, 5},
        {"extended: ctrl adds", LBS_EXTENDEDSEL, {{2}, {5, MK_CONTROL}, {4, MK_CONTROL}, {5, MK_CONTROL}}, {2, 4}, 5},
        {"extended: shift+down", LBS_EXTENDEDSEL, {{2}, {-1, MK_SHIFT, VK_DOWN}, {-1, MK_SHIFT, VK_DOWN}}, {2, 3, 4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND lb = MakeList(c.style | WS_VSCROLL);
        // Key steps go to the window with the focus, and a case may begin with a key, before any
        // click could have given the list the focus.
        SetFocus(lb);
        for (const Step& s : c.steps) {
            if (s.click >= 0) {
                ClickItem(lb, s.click, s.mods);
                continue;
            }
            if (s.mods & MK_SHIFT) Screen().KeyDown(VK_SHIFT);
            // Type-ahead works on characters, so this step is sent as typed text and not as a bare
            // key press. All items begin with "i", and with nothing selected the first of them,
            // item 0, is taken.
            if (s.vk == 'I') Screen().TypeText("i");
            else Screen().PressKey(s.vk);
            if (s.mods & MK_SHIFT) Screen().KeyUp(VK_SHIFT);
            Pump();
        }
        EXPECT_EQ(Selected(lb), c.selected);
        EXPECT_EQ(SendMessageA(lb, LB_GETCARETINDEX, 0, 0), c.caret);
        // The next case puts its list in the same place, where this one would otherwise still be
        // in the way of the clicks.
        DestroyWindow(lb);
    }
}

// The first list covers single selection and its notifications, the second the messages for
// several selected items. The log is not cleared between the clicks, so the counts add up from the
// start of the test.
TEST_F(ListTest, NotificationsAndMultipleSelectionMessages)
{
    HWND lb = MakeList(LBS_NOTIFY);
    ClickItem(lb, 2);
    // Commands() gives one entry for each notification with that code, here the id of the control.
    // Comparing with a vector of one id checks the sender and the count at once.
    EXPECT_EQ(H().Commands(LBN_SETFOCUS), std::vector<WORD>{40});
    EXPECT_EQ(H().Commands(LBN_SELCHANGE), std::vector<WORD>{40});
    ClickItem(lb, 2);  // the same item again
    // Still the one from the first click: choosing the item that is already current is no change
    // of selection.
    EXPECT_EQ(H().Commands(LBN_SELCHANGE).size(), 1u);
    RECT r;
    SendMessageA(lb, LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&r));
    // The press that begins the double click also moves the selection, which is why item 4 is
    // current afterwards.
    Screen().DoubleClick(ScreenPoint(lb, 5, r.top + 2));
    Pump();
    EXPECT_EQ(H().Commands(LBN_DBLCLK), std::vector<WORD>{40});
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(SendMessageA(lb, LB_SETSEL, TRUE, 1), LB_ERR);  // single selection
    EXPECT_EQ(SendMessageA(lb, LB_GETSELCOUNT, 0, 0), LB_ERR);

    HWND multi = MakeList(LBS_EXTENDEDSEL);
    // Index -1 stands for all items, so the count goes to 10; taking item 3 out again leaves 9.
    SendMessageA(multi, LB_SETSEL, TRUE, -1);
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 10);
    SendMessageA(multi, LB_SETSEL, FALSE, 3);
    EXPECT_EQ(SendMessageA(multi, LB_GETSEL, 3, 0), 0);
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 9);
    // A current selection belongs to single-selection lists, so this one answers with an error and
    // keeps its selected items.
    EXPECT_EQ(SendMessageA(multi, LB_SETCURSEL, 1, 0), LB_ERR);
    // With the first index above the last, the items 2 to 8 are taken out of the selection. Item 3
    // was out already, so 0, 1 and 9 are left.
    SendMessageA(multi, LB_SELITEMRANGEEX, 8, 2);  // backwards: deselects
    EXPECT_EQ(Selected(multi), (std::vector<int>{0, 1, 9}));
    H().log.clear();
    // The focus is still with the first list, which took it on the first click. Moving it to the
    // host is what produces the notification, and both lists share the id 40.
    SetFocus(host_);
    EXPECT_EQ(H().Commands(LBN_KILLFOCUS), std::vector<WORD>{40});
}

// One list is taken from three items to thirty and back to none, and most steps begin at the top
// index the one before left behind. The native bar, the top index and the scroll info have to
// agree all the way.
TEST_F(ListTest, ScrollingAndTheNativeBar)
{
    HWND lb = MakeList(LBS_NOTIFY | WS_VSCROLL, 3, 100);
    // Three items fit: no bar.
    SCROLLBARINFO sbi;
    ASSERT_TRUE(GetScrollBarInfo(lb, OBJID_VSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_INVISIBLE);
    int itemH = static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0));
    RECT client;
    GetClientRect(lb, &client);
    EXPECT_EQ(client.bottom % itemH, 0);  // whole items only
    // Brings the list to 30 items, so the last index and with it the bar's nMax is 29. A state of
    // 0 means that the bar is both visible and enabled.
    for (int i = 3; i < 30; ++i) SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("more"));
    ASSERT_TRUE(GetScrollBarInfo(lb, OBJID_VSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0], 0u);
    GetClientRect(lb, &client);
    int visible = client.bottom / itemH;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    ASSERT_TRUE(GetScrollInfo(lb, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 29);
    EXPECT_EQ(static_cast<int>(si.nPage), visible);

    // The codes run in this order, each from where the last one stopped. A page is one row less
    // than the visible count, so that one row stays in sight. With 6 visible rows the tops are 1,
    // 6, 5, 24 and 0.
    struct Case {
        WORD code;
        int expectedTop;
    } cases[] = {{SB_LINEDOWN, 1}, {SB_PAGEDOWN, 1 + visible - 1}, {SB_LINEUP, visible - 1}, {SB_BOTTOM, 30 - visible}, {SB_TOP, 0}};
    for (const Case& c : cases) {
        SendMessageA(lb, WM_VSCROLL, c.code, 0);
        EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), c.expectedTop) << c.code;
        // The list has to move its bar along with the rows, also when the request came as a
        // message and not from the bar itself.
        EXPECT_EQ(GetScrollPos(lb, SB_VERT), c.expectedTop);
    }
    // A scroll-bar control of another window (lParam) gives the thumb
    // position in wParam; the list's own bar is not being tracked.
    HWND other = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 17, 50, host_, nullptr, nullptr, nullptr);
    for (WORD code : {static_cast<WORD>(SB_THUMBTRACK), static_cast<WORD>(SB_THUMBPOSITION)}) {
        // Two different targets, so that the second code has to move the list by itself and can't
        // pass on the result of the first.
        const int target = code == SB_THUMBTRACK ? 7 : 3;
        SendMessageA(lb, WM_VSCROLL, MAKEWPARAM(code, target), reinterpret_cast<LPARAM>(other));
        EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), target) << code;
    }
    DestroyWindow(other);
    // Back to the top, so that the one line scrolled by the arrow shows as top index 1.
    SendMessageA(lb, WM_VSCROLL, SB_TOP, 0);
    // A click on the bar's lower arrow scrolls by one line.
    ASSERT_TRUE(GetScrollBarInfo(lb, OBJID_VSCROLL, &sbi));
    // The arrow sits at the lower end of the bar; 3 pixels above the bottom edge and halfway
    // across is inside it.
    Screen().Click(POINT{(sbi.rcScrollBar.left + sbi.rcScrollBar.right) / 2, sbi.rcScrollBar.bottom - 3});
    Pump();
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 1);
    // The wheel, the caret and the top index keep the caret in view.
    SetFocus(lb);
    // A negative delta turns the wheel towards the user and scrolls down. One notch is three
    // lines, which takes the top from 1 to 4.
    Screen().Wheel(ScreenPoint(lb, 10, 10), -WHEEL_DELTA);
    Pump();
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 4);
    // Item 25 must lie within the page after this, but whether it comes in at the top or the
    // bottom is left open by the two checks.
    SendMessageA(lb, LB_SETCURSEL, 25, 0);
    int top = static_cast<int>(SendMessageA(lb, LB_GETTOPINDEX, 0, 0));
    EXPECT_LE(top, 25);
    EXPECT_GT(top + visible, 25);
    SendMessageA(lb, LB_SETTOPINDEX, 29, 0);  // the last page stays full
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 30 - visible);
    RECT r;
    SendMessageA(lb, LB_GETITEMRECT, 29, reinterpret_cast<LPARAM>(&r));
    // The low word of the answer is the item and the high word tells whether the point was outside
    // the client area. The point at y = 2000 below is far outside, so there only the high word is
    // checked.
    LRESULT hit = SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(3, r.top + 1));
    EXPECT_EQ(LOWORD(hit), 29);
    EXPECT_EQ(HIWORD(hit), 0);
    hit = SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(3, 2000));
    EXPECT_EQ(HIWORD(hit), 1);
    // Removing items hides the bar again.
    SendMessageA(lb, LB_RESETCONTENT, 0, 0);
    ASSERT_TRUE(GetScrollBarInfo(lb, OBJID_VSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE, STATE_SYSTEM_INVISIBLE);
    // A horizontal extent brings a horizontal bar.
    HWND wide = MakeList(WS_HSCROLL, 3);
    SendMessageA(wide, LB_SETHORIZONTALEXTENT, 600, 0);
    ASSERT_TRUE(GetScrollBarInfo(wide, OBJID_HSCROLL, &sbi));
    EXPECT_EQ(sbi.rgstate[0], 0u);
    EXPECT_EQ(SendMessageA(wide, LB_GETHORIZONTALEXTENT, 0, 0), 600);
}

// Plain and variable-height lists, whose last page is computed apart.
struct PageCase {
    const char* name;
    DWORD style;
};
// The variable list has LBS_HASSTRINGS because MakeList fills it with text that doesn't outlive
// the call.
constexpr PageCase kPageCases[] = {{"plain", 0}, {"owner-draw variable", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS}};

// Rows of unequal heights in a variable list; their sum and the frame's height.
struct Rows {
    std::vector<int> heights;
    int total = 0, frame = 0;
};
// Changes a variable list as well as measuring it: even rows become 13 high and odd rows 21. The
// heights are then read back from the list, so a plain list with its own row height goes through
// the same code.
Rows MeasureRows(HWND lb, DWORD style)
{
    Rows rows;
    const int n = static_cast<int>(SendMessageA(lb, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        if (style & LBS_OWNERDRAWVARIABLE) SendMessageA(lb, LB_SETITEMHEIGHT, static_cast<WPARAM>(i), i % 2 ? 21 : 13);
        rows.heights.push_back(static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0)));
        rows.total += rows.heights.back();
    }
    RECT wr, client;
    GetWindowRect(lb, &wr);
    GetClientRect(lb, &client);
    // What the window needs on top of its client area. Adding it to a wanted client height gives
    // the height to pass to SetWindowPos.
    rows.frame = (wr.bottom - wr.top) - client.bottom;
    return rows;
}

// A list for which the bar's state can't be read counts as having no bar shown.
bool BarShown(HWND lb)
{
    SCROLLBARINFO sbi;
    return GetScrollBarInfo(lb, OBJID_VSCROLL, &sbi) && !(sbi.rgstate[0] & STATE_SYSTEM_INVISIBLE);
}

TEST_F(ListTest, GrowingTallEnoughForEveryItemScrollsBackToTheFirst)
{
    for (const PageCase& c : kPageCases) {
        SCOPED_TRACE(c.name);
        HWND lb = MakeList(c.style | LBS_NOTIFY | WS_VSCROLL, 7);
        const Rows rows = MeasureRows(lb, c.style);
        // Room for about half of the rows, so that scrolling to the end leaves a top index above
        // 0. The two ASSERTs below make sure of it; from a top of 0 the growing would prove
        // nothing.
        SetWindowPos(lb, nullptr, 0, 0, 150, rows.frame + rows.total / 2, SWP_NOMOVE | SWP_NOZORDER);
        SendMessageA(lb, WM_VSCROLL, SB_BOTTOM, 0);
        ASSERT_GT(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 0);
        ASSERT_TRUE(BarShown(lb));

        // Exactly the height of all rows together, the smallest size at which the list has to
        // return to item 0 and drop its bar.
        SetWindowPos(lb, nullptr, 0, 0, 150, rows.frame + rows.total, SWP_NOMOVE | SWP_NOZORDER);
        Pump();
        EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 0);
        EXPECT_FALSE(BarShown(lb));
        // Where the last row is when every row is shown from the first.
        Click(lb, 20, rows.total - rows.heights.back() / 2);
        // In the variable list the seven rows take 4 x 13 + 3 x 21 = 115 pixels and the last spans
        // 102 to 115. The click at 115 - 6 = 109 finds it only if the rows are really laid out
        // from the first one.
        EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 6);
        DestroyWindow(lb);
    }
}

TEST_F(ListTest, DeletingFromAScrolledListKeepsItsLastPageFull)
{
    for (const PageCase& c : kPageCases) {
        SCOPED_TRACE(c.name);
        HWND lb = MakeList(c.style | LBS_NOTIFY | WS_VSCROLL, 12);
        const Rows rows = MeasureRows(lb, c.style);
        // Tall enough for the last six rows, which hold rows of both heights.
        int lastSix = 0;
        // In the variable list this is 3 x 13 + 3 x 21 = 102. The page fits these rows with
        // nothing to spare, so the end of the list has to be top index 6.
        for (int i = 6; i < 12; ++i) lastSix += rows.heights[static_cast<std::size_t>(i)];
        SetWindowPos(lb, nullptr, 0, 0, 150, rows.frame + lastSix, SWP_NOMOVE | SWP_NOZORDER);
        SendMessageA(lb, WM_VSCROLL, SB_BOTTOM, 0);
        ASSERT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 6);

        // Deleting the last row brings one more into view from above;
        // deleting from the top keeps the page full till every row fits.
        SendMessageA(lb, LB_DELETESTRING, 11, 0);
        // In the variable list the rows 6 to 10 now take 81 of the 102 pixels. The 21 left are
        // just the height of row 5, so it comes in whole and becomes the top.
        EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 5);
        while (SendMessageA(lb, LB_GETCOUNT, 0, 0) > 5) SendMessageA(lb, LB_DELETESTRING, 0, 0);
        // Both this and the bar are checked ahead of Pump(), so they have to be right as soon as
        // the delete message returns and can't wait for a paint.
        EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), 0);
        EXPECT_FALSE(BarShown(lb));
        Pump();
        RECT client;
        GetClientRect(lb, &client);
        int shown = 0;
        for (int i = 0; i < 5; ++i) shown += static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0));
        // Confirms that the five remaining rows do fit, without which a top index of 0 would not
        // be the right expectation. The click 2 pixels below the top edge then has to find item 0.
        ASSERT_LE(shown, client.bottom);
        Click(lb, 20, 2);
        EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 0);
        DestroyWindow(lb);
    }
}

// Sets every row's height, one for all or each its own in a variable list.
void SetRowHeights(HWND lb, int h)
{
    // Read from the window's own style, so callers need not say which kind of list they pass.
    const bool variable = (GetWindowLongA(lb, GWL_STYLE) & LBS_OWNERDRAWVARIABLE) != 0;
    const int n = variable ? static_cast<int>(SendMessageA(lb, LB_GETCOUNT, 0, 0)) : 1;
    // A list of equal rows takes one height for all, set once through index 0. In a variable list
    // the odd rows get 4 more: h = 20 gives 20, 24, 20, 24, so that a computation with a single
    // height would go wrong.
    for (int i = 0; i < n; ++i) SendMessageA(lb, LB_SETITEMHEIGHT, static_cast<WPARAM>(i), h + (variable && i % 2 ? 4 : 0));
}

// The list's own view of its last page: the first row it may start with,
// the rows below all shown (one column), or the last column at the right
// edge (several columns, each a whole column).
int LastTop(HWND lb)
{
    RECT client;
    GetClientRect(lb, &client);
    const int n = static_cast<int>(SendMessageA(lb, LB_GETCOUNT, 0, 0));
    if (GetWindowLongA(lb, GWL_STYLE) & LBS_MULTICOLUMN) {
        // At least one row to a column, even when the client area is lower than a row; this also
        // keeps the division below from having a zero divisor.
        const int rows = std::max<int>(1, client.bottom / static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0)));
        const int columns = (n + rows - 1) / rows;
        // 45 is the column width the test sets with LB_SETCOLUMNWIDTH, and the two must stay
        // equal. For 40 items at 6 rows there are 7 columns; with 3 of them whole in view, the
        // last page starts at column 4, item 24.
        return std::max(0, columns - static_cast<int>(client.right / 45)) * rows;
    }
    // Walks up from the last row and adds heights while they fit whole. With a client height of 50
    // and rows of 20, two rows are taken and the third would reach 60, so the answer is n - 2.
    int top = n, y = 0;
    while (top > 0) {
        const int h = static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, static_cast<WPARAM>(top - 1), 0));
        if (y + h > client.bottom) break;
        y += h;
        --top;
    }
    return top;
}

// A list scrolled to its end whose rows, font or horizontal bar change: the
// rows it needs to fill the view come down, and none past the last shows.
TEST_F(ListTest, ChangedRowsFontOrBarKeepTheLastPageFull)
{
    LOGFONTA lf{};
    std::strcpy(lf.lfFaceName, quelvo::gfx::kFixedTestFace);
    lf.lfHeight = -24;
    HFONT large = CreateFontIndirectA(&lf);
    lf.lfHeight = -10;
    HFONT small = CreateFontIndirectA(&lf);
    // This and the next two return a function with the value bound in. The table below can so name
    // a state before and a change after with the same builder.
    const auto font = [](HFONT f) { return [f](HWND lb) { SendMessageA(lb, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE); }; };
    const auto rows = [](int h) { return [h](HWND lb) { SetRowHeights(lb, h); }; };
    const auto extent = [](int x) { return [x](HWND lb) { SendMessageA(lb, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(x), 0); }; };
    constexpr DWORD kVariable = LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, kFixed = LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
    // Without integral height the list keeps the client height it was given, and rows that don't
    // divide it leave a gap at the bottom of each column.
    constexpr DWORD kColumns = LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT | WS_HSCROLL;
    struct Case {
        const char* name;
        DWORD style;
        int items;
        // The first puts the list into its starting state before it is scrolled to the end; the
        // second is the change under test, made while it is there.
        std::function<void(HWND)> before, change;
    };
    const Case cases[] = {
        {"plain, rows shorter", 0, 20, rows(20), rows(12)},
        {"plain, rows shorter: every row fits", 0, 9, rows(20), rows(10)},
        {"plain, rows taller", 0, 20, rows(12), rows(20)},
        {"owner-draw fixed, rows shorter", kFixed, 20, rows(20), rows(12)},
        {"variable, rows shorter", kVariable, 20, rows(20), rows(12)},
        {"variable, rows taller", kVariable, 20, rows(10), rows(20)},
        {"several columns, rows shorter", kColumns, 40, rows(20), rows(9)},
        {"several columns, rows taller", kColumns, 40, rows(9), rows(20)},
        {"font smaller", 0, 20, font(large), font(small)},
        {"font smaller: every row fits", 0, 6, font(large), font(small)},
        {"font larger", 0, 20, font(small), font(large)},
        {"horizontal bar goes", WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 20, extent(600), extent(0)},
        {"horizontal bar comes", WS_HSCROLL | LBS_NOINTEGRALHEIGHT, 20, extent(0), extent(600)},
        {"horizontal bar goes, whole rows", WS_HSCROLL, 20, extent(600), extent(0)},
        {"horizontal bar comes, whole rows", WS_HSCROLL, 20, extent(0), extent(600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool columns = (c.style & LBS_MULTICOLUMN) != 0;
        // Several columns scroll sideways, so those lists get no vertical bar, and the loop below
        // uses the horizontal messages and bar for them.
        HWND lb = MakeList(c.style | LBS_NOTIFY | (columns ? 0 : WS_VSCROLL), c.items, 120);
        // Sent to every list, though only the ones with several columns make use of it. LastTop
        // counts with the same 45.
        SendMessageA(lb, LB_SETCOLUMNWIDTH, 45, 0);
        c.before(lb);
        SendMessageA(lb, columns ? WM_HSCROLL : WM_VSCROLL, columns ? SB_RIGHT : SB_BOTTOM, 0);
        Pump();
        const int topBefore = static_cast<int>(SendMessageA(lb, LB_GETTOPINDEX, 0, 0));
        // The change must find the list away from the top and at its real end. Otherwise the
        // expected top below could be met without the list doing anything.
        ASSERT_GT(topBefore, 0);
        ASSERT_EQ(topBefore, LastTop(lb));

        RECT frame;
        // Taken after the starting state is set, since that may already have resized a list that
        // keeps to whole rows.
        GetWindowRect(lb, &frame);
        c.change(lb);
        Pump();
        // A bar that comes or goes leaves the list the size it was given.
        RECT now;
        GetWindowRect(lb, &now);
        EXPECT_EQ(now.bottom - now.top, frame.bottom - frame.top);
        // The top stays where it may; past the last page it comes back to it,
        // and several columns start at a column of the new height.
        const int top = static_cast<int>(SendMessageA(lb, LB_GETTOPINDEX, 0, 0));
        RECT client;
        GetClientRect(lb, &client);
        // For a single column this is 1, so the divisions and products below leave the row index
        // as it is.
        const int perColumn = columns ? client.bottom / static_cast<int>(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0)) : 1;
        const int last = LastTop(lb);
        // In one column, a top of 15 comes back to 10 if the last page now starts there, and stays
        // 15 if it starts at 17. With several columns, a top of 24 at 5 rows to a column first
        // goes down to 20, the start of a column.
        EXPECT_EQ(top, std::min(topBefore / perColumn * perColumn, last));
        // The vertical bar is there just as long as some rows lie outside the view, and not at all
        // for several columns.
        EXPECT_EQ(BarShown(lb), !columns && last > 0);
        // The horizontal bar of a list with several columns counts columns, not items: top 20 at 5
        // rows is position 4.
        EXPECT_EQ(GetScrollPos(lb, columns ? SB_HORZ : SB_VERT), top / perColumn);
        // When the top stayed above the last page, the last row may be below the view, so its
        // place is checked only here.
        if (!columns && top == last) {
            // The last row shows whole, where a click finds it.
            RECT r;
            SendMessageA(lb, LB_GETITEMRECT, static_cast<WPARAM>(c.items - 1), reinterpret_cast<LPARAM>(&r));
            EXPECT_LE(r.bottom, client.bottom);
            const LRESULT hit = SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(3, (r.top + r.bottom) / 2));
            // Compares the whole result, so the high word must be 0 too: the point counts as
            // inside the client area.
            EXPECT_EQ(hit, c.items - 1);
        }
        DestroyWindow(lb);
    }
    // Deleted after the loop, when the lists that were given these fonts are gone.
    DeleteObject(large);
    DeleteObject(small);
}

TEST_F(ListTest, OwnerDrawCallsCarryStateAndData)
{
    // The height the host answers to WM_MEASUREITEM. It has to be set before the list is made,
    // since a list with rows of one fixed height asks once, at creation.
    H().measureHeight = 22;
    HWND lb = MakeChild("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_NOTIFY | WS_VSCROLL, 10, 10, 150, 100, 41);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMHEIGHT, 0, 0), 22);
    EXPECT_EQ(H().Count(WM_MEASUREITEM), 1);
    SetFocus(lb);
    Pump();
    ASSERT_FALSE(H().drawn.empty());
    EXPECT_EQ(static_cast<int>(H().drawn.back().itemID), -1);  // an empty list with the focus
    EXPECT_EQ(H().drawn.back().itemState & ODS_FOCUS, ODS_FOCUS);
    // Without LBS_HASSTRINGS the list does not read the argument as text, so plain numbers can be
    // passed here.
    for (ULONG_PTR d : {0xA0u, 0xB0u, 0xC0u}) SendMessageA(lb, LB_ADDSTRING, 0, static_cast<LPARAM>(d));
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 1, 0), 0xB0);  // no strings: the value is the data
    H().drawn.clear();
    ClickItem(lb, 1);
    ASSERT_FALSE(H().drawn.empty());
    bool sawSelected = false;
    // Every draw caused by the click has to be right, not just the last. Item 1 must come selected
    // and focused each time it is drawn, and any other item unselected.
    for (const DRAWITEMSTRUCT& d : H().drawn) {
        EXPECT_EQ(d.CtlType, ODT_LISTBOX);
        EXPECT_EQ(d.CtlID, 41u);
        EXPECT_EQ(d.hwndItem, lb);
        EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 22);
        if (d.itemID == 1) {
            EXPECT_EQ(d.itemData, 0xB0u);
            EXPECT_EQ(d.itemState & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);
            sawSelected = true;
        } else {
            EXPECT_EQ(d.itemState & ODS_SELECTED, 0u);
        }
    }
    // The checks on item 1 above run only if it was drawn at all; this makes sure that it was.
    EXPECT_TRUE(sawSelected);
    // Printing the client paints the items into the DC given.
    H().drawn.clear();
    HDC mem = CreateCompatibleDC(nullptr);
    SendMessageA(lb, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), 0);
    // Exactly the three items, each once, and into the DC from wParam rather than one the list got
    // for itself.
    ASSERT_EQ(H().drawn.size(), 3u);
    EXPECT_EQ(H().drawn.front().hDC, mem);
    DeleteDC(mem);

    // The requests of the first list must not count towards the two expected below.
    H().log.clear();
    H().measureHeight = 0;
    HWND variable = MakeChild("LISTBOX", "", LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 200, 10, 150, 100, 42);
    SendMessageA(variable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
    SendMessageA(variable, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
    EXPECT_EQ(H().Count(WM_MEASUREITEM), 2);  // each item measured
    SendMessageA(variable, LB_SETITEMHEIGHT, 1, 40);
    RECT r0, r1;
    SendMessageA(variable, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
    SendMessageA(variable, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r1));
    // The rows stay joined when one of them changes: item 1 starts where item 0 ends and has the
    // new height of 40. A height of 0 is refused.
    EXPECT_EQ(r1.top, r0.bottom);
    EXPECT_EQ(r1.bottom - r1.top, 40);
    EXPECT_EQ(SendMessageA(variable, LB_SETITEMHEIGHT, 1, 0), LB_ERR);
}

TEST_F(ListTest, KeyboardInputCanGoToTheParent)
{
    // Puts the parent's answers in place through the host's hook. Setting handled makes the
    // returned value the reply to the list; other messages are left to the host's usual handling.
    H().extra = [](HWND, UINT msg, WPARAM wParam, LPARAM, bool& handled) -> LRESULT {
        if (msg != WM_VKEYTOITEM && msg != WM_CHARTOITEM) return 0;
        handled = true;
        if (msg == WM_CHARTOITEM) return 7;                    // jump to item 7
        return LOWORD(wParam) == VK_DOWN ? -2 : -1;           // swallow Down, default for others
    };
    HWND lb = MakeList(LBS_WANTKEYBOARDINPUT | LBS_NOTIFY | LBS_HASSTRINGS);
    SetFocus(lb);
    // From item 2, Down is swallowed and leaves 2, Up gets the default handling and gives 1, and
    // the typed "x" goes to 7. No item begins with "x", so 7 can only come from the parent's
    // answer.
    SendMessageA(lb, LB_SETCURSEL, 2, 0);
    Keys({VK_DOWN});
    Pump();
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);
    Keys({VK_UP});
    Pump();
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 1);
    Screen().TypeText("x");
    Pump();
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 7);
    EXPECT_EQ(SendMessageA(lb, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS | DLGC_WANTCHARS);
}

class ComboTest : public CtlTest {
protected:
    // Five items with indices 0 to 4, in the order given unless the style sorts. The height h
    // covers the field and the list together. The log is cleared at the end, so that Codes()
    // begins with what the test itself causes.
    HWND MakeCombo(DWORD style, int h = 150)
    {
        HWND cb = MakeChild("COMBOBOX", "", style | WS_TABSTOP, 20, 20, 160, h, 50);
        for (const char* s : {"red", "green", "blue", "black", "white"})
            SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        Pump();
        H().log.clear();
        return cb;
    }
    // For an editable combo box this is the content of the field, otherwise the text of the
    // current item.
    static std::string Text(HWND cb)
    {
        char buf[64]{};
        GetWindowTextA(cb, buf, sizeof buf);
        return buf;
    }
    // Looks for the class alone, not for the combo box it belongs to. A test that needs a
    // particular list must have no other one alive.
    static HWND List() { return FindWindowA("ComboLBox", nullptr); }
    // The notification codes from the control with id 50, in the order they arrived. Comparing the
    // whole vector checks the order as well as that nothing extra was sent.
    std::vector<WORD> Codes() const
    {
        std::vector<WORD> out;
        for (const Seen& s : H().log)
            if (s.msg == WM_COMMAND && LOWORD(s.wParam) == 50) out.push_back(HIWORD(s.wParam));
        return out;
    }
};

TEST_F(ComboTest, DropDownAndChooseWithTheMouse)
{
    for (DWORD kind : {CBS_DROPDOWNLIST, CBS_DROPDOWN}) {
        SCOPED_TRACE(kind);
        HWND cb = MakeCombo(kind);
        RECT wr;
        GetWindowRect(cb, &wr);
        EXPECT_LT(wr.bottom - wr.top, 150);  // the field only; the list drops
        Screen().Click(POINT{wr.right - 5, (wr.top + wr.bottom) / 2});  // the button
        Pump();
        // Keeps the click on the button and the next one on the list apart, so that they are not
        // taken for a double click.
        clock_.Advance(600);
        ASSERT_TRUE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
        HWND list = List();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(IsWindowVisible(list));
        RECT lr;
        GetWindowRect(list, &lr);
        EXPECT_EQ(lr.top, wr.bottom);  // right below the field
        RECT item;
        SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item));
        POINT at = ScreenPoint(list, item.left + 5, (item.top + item.bottom) / 2);
        // Moves over the item before the press, as a real mouse would, so the list sees the
        // pointer arrive first.
        Screen().MoveMouse(at);
        Screen().Click(at);
        Pump();
        clock_.Advance(600);
        EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_FALSE(IsWindowVisible(list));
        EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(Text(cb), "blue");
        // The focus comes first because the click on the field takes it. The choice is reported
        // while the list closes, and CBN_SELENDOK ends the sequence; the press outside below ends
        // with CBN_SELENDCANCEL and has no CBN_SELCHANGE.
        EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}));
        // The mouse capture must be given up once the list has closed, or later clicks would still
        // go to it.
        EXPECT_EQ(GetCapture(), nullptr);

        // A press outside closes without a change.
        H().log.clear();
        SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
        Screen().Click(POINT{600, 600});
        Pump();
        clock_.Advance(600);
        EXPECT_FALSE(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));
        // The window has to go before the next kind is tried, since List() would find either list.
        DestroyWindow(cb);
        EXPECT_EQ(List(), nullptr);  // the list goes with its combo box
    }
}

TEST_F(ComboTest, KeysSelectDropAndCancel)
{
    struct Case {
        const char* name;
        DWORD kind;
        std::vector<int> keys;
        int sel;
        bool dropped;
    };
    // A new combo box has no selection, so the first Down takes item 0 and the second item 1. In
    // the escape case, Down chooses 0, the open list moves on to 2, and Escape returns to the 0
    // from before the drop.
    const std::vector<Case> cases = {
        {"down selects without dropping", CBS_DROPDOWNLIST, {VK_DOWN, VK_DOWN}, 1, false},
        {"F4 drops, down moves, enter takes", CBS_DROPDOWNLIST, {VK_F4, VK_DOWN, VK_DOWN, VK_RETURN}, 1, false},
        {"escape puts the old choice back", CBS_DROPDOWNLIST, {VK_DOWN, VK_F4, VK_DOWN, VK_DOWN, VK_ESCAPE}, 0, false},
        {"end and home", CBS_DROPDOWNLIST, {VK_END}, 4, false},
        {"the edit field hands arrows over", CBS_DROPDOWN, {VK_DOWN, VK_DOWN, VK_DOWN}, 2, false},
        {"F4 in the edit field", CBS_DROPDOWN, {VK_F4}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND cb = MakeCombo(c.kind);
        SetFocus(cb);
        Pump();
        Keys(c.keys);
        Pump();
        EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), c.sel);
        // Compared as a truth value, so any non-zero answer counts as dropped. In the last case
        // the list is still open when the combo box is destroyed.
        EXPECT_EQ(SendMessageA(cb, CB_GETDROPPEDSTATE, 0, 0) != 0, c.dropped);
        DestroyWindow(cb);
    }
    // Typing in a drop-down list jumps to the item with that letter.
    HWND cb = MakeCombo(CBS_DROPDOWNLIST);
    SetFocus(cb);
    Screen().TypeText("w");
    Pump();
    EXPECT_EQ(Text(cb), "white");
    // The typed letter changes the selection without opening the list, so there is no CBN_DROPDOWN
    // or CBN_CLOSEUP.
    EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_SETFOCUS, CBN_SELCHANGE}));
}

TEST_F(ComboTest, MessagesAndTheEditField)
{
    HWND cb = MakeCombo(CBS_DROPDOWN | CBS_AUTOHSCROLL);
    EXPECT_EQ(SendMessageA(cb, CB_GETCOUNT, 0, 0), 5);
    // The exact search needs the whole text but ignores case. The prefix "bla" below passes over
    // blue at 2 and takes black at 3, whose text then also appears in the field.
    EXPECT_EQ(SendMessageA(cb, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("BLUE")), 2);
    EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("bla")), 3);
    EXPECT_EQ(Text(cb), "black");
    char buf[16];
    EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(buf)), 5);
    EXPECT_STREQ(buf, "green");
    EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXTLEN, 9, 0), CB_ERR);
    SendMessageA(cb, CB_SETITEMDATA, 0, 99);
    EXPECT_EQ(SendMessageA(cb, CB_GETITEMDATA, 0, 0), 99);
    // Index -1 takes the selection away and empties the field, so the typing below starts from
    // nothing.
    SendMessageA(cb, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(Text(cb), "");
    SetFocus(cb);
    Pump();
    // Drops the notifications of the focus change, so that the codes looked at below come from the
    // typing.
    H().log.clear();
    SendMessageA(cb, CB_LIMITTEXT, 4, 0);
    Screen().TypeText("purple");
    Pump();
    // The limit of 4 holds for typed text: of "purple" the last two letters are not taken.
    EXPECT_EQ(Text(cb), "purp");
    std::vector<WORD> codes = Codes();
    // Typing sends these repeatedly, so the test asks whether each occurs and leaves the number
    // and order open.
    EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITCHANGE), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_EDITUPDATE), codes.end());
    // Setting packs start and end into the two words of lParam, while reading writes them through
    // the two pointers.
    SendMessageA(cb, CB_SETEDITSEL, 0, MAKELPARAM(1, 3));
    DWORD s = 0, e = 0;
    SendMessageA(cb, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(e, 3u);
    SendMessageA(cb, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(cb, CB_GETCOUNT, 0, 0), 0);

    HWND list = MakeCombo(CBS_DROPDOWNLIST);
    EXPECT_EQ(SendMessageA(list, CB_LIMITTEXT, 4, 0), CB_ERR);  // no edit field
    EXPECT_EQ(SendMessageA(list, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("nothing")), CB_ERR);
    // Without an edit field, setting the text means choosing the item with that text, whatever its
    // case. "nothing" matches no item and fails; "Green" makes item 1 current.
    EXPECT_TRUE(SendMessageA(list, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Green")));
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 1);

    HWND simple = MakeCombo(CBS_SIMPLE, 120);
    RECT wr;
    GetWindowRect(simple, &wr);
    EXPECT_EQ(wr.bottom - wr.top, 120);  // the list is always there
    EXPECT_EQ(List(), FindWindowA("ComboLBox", nullptr));
    // In a simple combo box the list is a child window of class LISTBOX, so it is looked for
    // inside the control and not among the top-level windows.
    HWND inner = FindWindowExA(simple, nullptr, "LISTBOX", nullptr);
    ASSERT_NE(inner, nullptr);
    RECT item;
    SendMessageA(inner, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    Click(inner, 5, (item.top + item.bottom) / 2);
    EXPECT_EQ(SendMessageA(simple, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(simple), "green");
}

TEST_F(ComboTest, OwnerDrawnComboDrawsItsField)
{
    H().measureHeight = 20;
    HWND cb = MakeChild("COMBOBOX", "", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 20, 20, 160, 150, 50);
    // The numbers are the item data itself, as the style has no CBS_HASSTRINGS. Item 1 therefore
    // carries 2, the value expected when the field is drawn.
    for (ULONG_PTR d : {1u, 2u, 3u}) SendMessageA(cb, CB_ADDSTRING, 0, static_cast<LPARAM>(d));
    SendMessageA(cb, CB_SETCURSEL, 1, 0);
    H().drawn.clear();
    InvalidateRect(cb, nullptr, TRUE);
    Pump();
    ASSERT_FALSE(H().drawn.empty());
    EXPECT_EQ(H().drawn.back().CtlType, ODT_COMBOBOX);
    EXPECT_EQ(H().drawn.back().itemState & ODS_COMBOBOXEDIT, ODS_COMBOBOXEDIT);
    EXPECT_EQ(H().drawn.back().itemData, 2u);
    H().drawn.clear();
    SendMessageA(cb, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    bool listDrawn = false;
    // Opening the list may redraw the field too; draws with ODS_COMBOBOXEDIT are the field's and
    // are passed over. The rest are list items, which must name the combo box and its id 50, not
    // the inner list.
    for (const DRAWITEMSTRUCT& d : H().drawn)
        if (!(d.itemState & ODS_COMBOBOXEDIT)) {
            listDrawn = true;
            EXPECT_EQ(d.CtlType, ODT_COMBOBOX);
            EXPECT_EQ(d.CtlID, 50u);
        }
    EXPECT_TRUE(listDrawn);
    SendMessageA(cb, CB_SHOWDROPDOWN, FALSE, 0);
}

}  // namespace
// A window that paints a subclassed control hands it the DC of its own
// BeginPaint in WM_PAINT; the control draws into that DC, whose update
// region it could not get again.
TEST_F(ListTest, MultipleColumnsFillTopToBottomAndScrollByColumns)
{
    HWND lb = MakeList(LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT | WS_HSCROLL, 20, 120);
    SendMessageA(lb, LB_SETITEMHEIGHT, 0, 20);
    SendMessageA(lb, LB_SETCOLUMNWIDTH, 45, 0);
    Pump();
    RECT client;
    GetClientRect(lb, &client);
    // The list is 150 wide, so three columns of 45 take 135 pixels and a strip of a fourth
    // remains. That strip is used below for the point at x = 140.
    const int rows = client.bottom / 20, shown = client.right / 45;
    ASSERT_GE(rows, 2);
    ASSERT_EQ(shown, 3);
    // Rounded up, so that a last column that is partly filled counts. With 5 rows the 20 items
    // make 4 columns.
    const int columns = (20 + rows - 1) / rows;
    ASSERT_GT(columns, shown);

    RECT r{};
    // Items run down a column first, so rows + 1 is the second item of the second column, with its
    // corner at 45, 20.
    SendMessageA(lb, LB_GETITEMRECT, rows + 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 45);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 90);
    EXPECT_EQ(LOWORD(SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(50, 25))), rows + 1);
    EXPECT_EQ(HIWORD(SendMessageA(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(140, 5 + 20 * (rows - 1)))), 0)
        << "a partly shown column answers too";

    // The user sees the current item where its rectangle says.
    SendMessageA(lb, LB_SETCURSEL, rows + 1, 0);
    Pump();
    // The point lies 2 pixels inside the current item's rectangle. The one below is at the same
    // height in the first column and must keep the plain background.
    EXPECT_EQ(Screen().ClientPixel(lb, 47, 22), RgbOf(GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_EQ(Screen().ClientPixel(lb, 2, 22), RgbOf(GetSysColor(COLOR_WINDOW)));

    // Right moves a column on and scrolls whole columns into view.
    SetFocus(lb);
    for (int i = 0; i < 2; ++i) Screen().PressKey(VK_RIGHT);
    Pump();
    // Two steps of a whole column lead from rows + 1 to 3 x rows + 1. That is in the fourth
    // column, shown only in part, so the view moves on by one column and starts at item rows.
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 3 * rows + 1);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), rows);
    Screen().PressKey(VK_LEFT);
    Pump();
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2 * rows + 1);

    struct Case {
        WORD code;
        int top;
    };
    // Played in order, each from the last position. With 5 rows and 4 columns, 3 of them shown,
    // the tops are 0, 5, 5, 0 and 0: every one the first item of a column.
    const Case cases[] = {{SB_LEFT, 0}, {SB_LINERIGHT, rows}, {SB_RIGHT, (columns - shown) * rows},
                          {SB_LINELEFT, (columns - shown - 1) * rows}, {SB_PAGELEFT, 0}};
    for (const Case& c : cases) {
        SendMessageA(lb, WM_HSCROLL, c.code, 0);
        EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), c.top) << c.code;
    }
    SCROLLINFO si{};
    si.fMask = SIF_ALL;
    GetScrollInfo(lb, SB_HORZ, &si);
    // The bar counts in columns, and a page is the number of columns shown whole.
    EXPECT_EQ(si.nMax, columns - 1);
    EXPECT_EQ(static_cast<int>(si.nPage), shown);
    SendMessageA(lb, LB_SETTOPINDEX, rows + 1, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETTOPINDEX, 0, 0), rows) << "the view starts at a column";
}

TEST_F(ListTest, TabStopsPlaceTheTextAfterATab)
{
    HWND lb = MakeChild("LISTBOX", "", LBS_USETABSTOPS, 10, 10, 200, 60, 45);
    LOGFONTA lf{};
    lf.lfHeight = -16;  // 8 pixels a character: a dialog unit is 2 pixels
    std::strcpy(lf.lfFaceName, quelvo::gfx::kFixedTestFace);
    HFONT font = CreateFontIndirectA(&lf);
    SendMessageA(lb, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("A\tB"));
    Pump();
    // Scans pixel columns from the left and gives the first that has anything but white in the top
    // 16 rows, or -1 if there is none. It stops at 190, short of the list's right edge.
    auto firstInk = [&](int from) {
        for (int x = from; x < 190; ++x)
            for (int y = 0; y < 16; ++y)
                if (Screen().ClientPixel(lb, x, y) != 0xFFFFFF) return x;
        return -1;
    };
    // The text starts 2 pixels in; stops count from there.
    const int bearing = firstInk(0) - 2;
    struct Case {
        std::vector<INT> stops;
        int x;
    };
    // With no stops given they lie 32 units apart, which is 64 pixels. In the last case stop 3 is
    // 6 pixels in, but the A already reaches to 8, so the tab goes on to stop 30 at 60 pixels.
    const Case cases[] = {{{}, 2 + 64}, {{10}, 2 + 20}, {{40, 60}, 2 + 80}, {{3, 30}, 2 + 60}};
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessageA(lb, LB_SETTABSTOPS, c.stops.size(), reinterpret_cast<LPARAM>(c.stops.data())), TRUE);
        Pump();
        // The A fills the pixels from 2 to 10, so a scan from 12 meets the B first.
        EXPECT_EQ(firstInk(12), c.x + bearing) << c.stops.size();
    }
    const INT falling[] = {60, 40};
    // Stops must rise, and a count of 3 with no array is refused as well. The last accepted set
    // was {3, 30}, which is why the B is expected at 60 again.
    EXPECT_EQ(SendMessageA(lb, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(falling)), FALSE);
    EXPECT_EQ(SendMessageA(lb, LB_SETTABSTOPS, 3, 0), FALSE);
    Pump();
    EXPECT_EQ(firstInk(12), 2 + 60 + bearing) << "refused stops keep the last ones";
    HWND plain = MakeChild("LISTBOX", "", 0, 10, 80, 100, 40, 46);
    EXPECT_EQ(SendMessageA(plain, LB_SETTABSTOPS, 0, 0), FALSE) << "without LBS_USETABSTOPS";
    // The list goes before the font it was given, so it can't be left with a deleted one.
    DestroyWindow(lb);
    DeleteObject(font);
}

TEST_F(ListTest, APaintMessageCarryingADcPaintsIntoIt)
{
    HWND button = MakeChild("BUTTON", "", BS_OWNERDRAW, 10, 150, 80, 24, 43);
    HWND list = MakeChild("LISTBOX", "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 100, 150, 80, 60, 44);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
    // Gets the first paint of both controls over with, so that the one draw counted below comes
    // from the message sent.
    Pump();
    for (HWND w : {button, list}) {
        H().drawn.clear();
        HDC mem = CreateCompatibleDC(nullptr);
        // The DC travels in wParam. Each control has one thing to draw, the button its face and
        // the list its single item, so exactly one request is expected, carrying that same DC.
        SendMessageA(w, WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
        ASSERT_EQ(H().drawn.size(), 1u);
        EXPECT_EQ(H().drawn.front().hDC, mem);
        DeleteDC(mem);
    }
}

}  // namespace ctltest

TEST(CommonControls, InitCommonControlsRegistersTheControlClasses)
{
    // This test has no fixture to set things up, so it starts from a fresh window manager itself,
    // and does the same at the end so that nothing it registered is left for other tests.
    quelvo::win::ResetWindowManager();
    InitCommonControls();
    WNDCLASSA wc{};
    EXPECT_TRUE(GetClassInfoA(nullptr, "BUTTON", &wc));
    EXPECT_TRUE(GetClassInfoA(nullptr, "LISTBOX", &wc));
    quelvo::win::ResetWindowManager();
}
