// The "COMBOBOX" class: an edit field or a selection field with a list,
// shown always (CBS_SIMPLE) or dropped down as a popup; CB_ messages and
// CBN_ notifications.
#include <algorithm>
#include <cstring>

#include "platform/controls/listbox.h"
#include "platform/controls/theme_handle.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/windows/display.h"

namespace quelvo::ctl::detail {

namespace {

// Builds a combo box out of cooperating windows: the control itself, a list that holds the items
// and the selection, and an edit field for the kinds that allow typing. Most CB_ messages become
// LB_ messages to the list, and a changed selection is copied into the field by SyncText. Drop
// shows the popup, notes the selection and hands it the mouse; Close hides it and compares against
// that note to restore the old choice or announce the new one. The popup reports the end of its
// tracking with kComboClose.
constexpr int kEditId = 1001;
constexpr int kListId = 1000;

class ComboBox : public Control {
public:
    using Control::Control;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool Dropped() const { return dropped_; }
    void Close(bool ok);

private:
    // One per message of Handle.
    LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
    LRESULT OnCreate(LPARAM lParam);
    LRESULT OnDestroy();
    LRESULT OnSetFocus();
    LRESULT OnKillFocus();
    LRESULT OnEnable(WPARAM wParam);
    LRESULT OnLButtonDown(LPARAM lParam);
    LRESULT OnSysKeyDown(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyDown(WPARAM wParam);
    LRESULT OnChar(WPARAM wParam);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeleteString(WPARAM wParam, LPARAM lParam);
    LRESULT OnResetContent();
    LRESULT OnSetCurSel(WPARAM wParam);
    LRESULT OnSelectString(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetItemHeight(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowDropDown(WPARAM wParam);
    LRESULT OnGetDroppedControlRect(LPARAM lParam);
    LRESULT OnSetDroppedWidth(WPARAM wParam);
    LRESULT OnGetDroppedWidth();
    LRESULT OnSetEditSel(LPARAM lParam);
    LRESULT ComboMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    // The low two style bits hold the kind: 1 is CBS_SIMPLE, 2 CBS_DROPDOWN and 3
    // CBS_DROPDOWNLIST.
    DWORD Kind() const { return Style() & 0x3; }
    bool HasEdit() const { return Kind() == CBS_SIMPLE || Kind() == CBS_DROPDOWN; }
    int FieldHeight() const;
    RECT ButtonRect() const;
    void Layout();
    void Drop();
    void SyncText();
    std::string SelectedText() const;
    void Paint(HDC dc) override;
    // Answers CB_ERR while there is no list, that is before OnCreate has made it and after
    // OnDestroy.
    LRESULT ToList(UINT msg, WPARAM wParam, LPARAM lParam) const { return list_ ? SendMessageA(list_, msg, wParam, lParam) : CB_ERR; }
    void MoveSelection(int delta, bool toEnd);

    HWND edit_ = nullptr;
    HWND list_ = nullptr;
    // The full height asked for at creation, field included. Layout shrinks the window to the
    // field, so this is what remembers the room for the list.
    int dropHeight_ = 100;
    // A minimum for the popup; 0 leaves it as wide as the control.
    int droppedWidth_ = 0;
    bool dropped_ = false;
    bool focused_ = false;
    bool buttonDown_ = false;
    int savedSel_ = -1;     // selection when dropped, back on cancel
    int reportedSel_ = -1;  // selection the owner was told of
    // Set while Layout runs, because its own resizing can bring WM_SIZE straight back to it.
    bool layingOut_ = false;
    bool syncing_ = false;
};

// The class name is compared before the cast, which checks nothing itself; a window of another
// class gives null.
ComboBox* ComboOf(HWND hwnd)
{
    char cls[16]{};
    GetClassNameA(hwnd, cls, sizeof cls);
    return std::strcmp(cls, "COMBOBOX") == 0 ? static_cast<ComboBox*>(Lookup(hwnd)) : nullptr;
}

// The combo box's edit field hands the keys that drive the list to it.
LRESULT ComboEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND combo = GetParent(hwnd);
    if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
        int vk = static_cast<int>(wParam);
        bool dropped = ComboOf(combo) && ComboOf(combo)->Dropped();
        // Enter and Escape go to the combo box just while the list is down; otherwise the edit
        // field gets them like other keys.
        if (vk == VK_UP || vk == VK_DOWN || vk == VK_F4 || vk == VK_PRIOR || vk == VK_NEXT ||
            (dropped && (vk == VK_RETURN || vk == VK_ESCAPE)))
            return SendMessageA(combo, msg, wParam, lParam);
    }
    if (msg == WM_CHAR && (wParam == '\r' || wParam == 27) && ComboOf(combo) && ComboOf(combo)->Dropped()) return 0;
    if (msg == WM_GETDLGCODE) {
        LRESULT code = EditProc(hwnd, msg, wParam, lParam);
        // Claims all keys while the list is down, so that Enter and Escape accept or cancel the
        // list instead of working the dialog's buttons.
        if (ComboOf(combo) && ComboOf(combo)->Dropped()) code |= DLGC_WANTALLKEYS;
        return code;
    }
    return EditProc(hwnd, msg, wParam, lParam);
}

int ComboBox::FieldHeight() const
{
    // Three pixels above and below the text, matching the inset that Layout gives the edit field:
    // a font 16 high makes a field of 22.
    int h = FontHeight() + 6;
    if (Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        LRESULT item = ToList(LB_GETITEMHEIGHT, 0, 0);
        // A tall owner-drawn item raises the field, 24 giving 30, but a low one does not shrink it
        // below the font's need.
        if (item > 0) h = std::max<int>(h, static_cast<int>(item) + 6);
    }
    return h;
}

RECT ComboBox::ButtonRect() const
{
    RECT rc;
    GetClientRect(hwnd_, &rc);
    // An empty rectangle contains no point, so presses on the simple kind do not count as button
    // presses.
    if (Kind() == CBS_SIMPLE) return RECT{0, 0, 0, 0};
    int w = GetSystemMetrics(SM_CXVSCROLL);
    // Two pixels in from the edge: a client width of 120, a scroll bar of 17 and a field of 22
    // give a button from 101 to 118 across and 2 to 20 down.
    return RECT{rc.right - w - 2, 2, rc.right - 2, std::min<LONG>(rc.bottom, FieldHeight()) - 2};
}

void ComboBox::Layout()
{
    if (layingOut_) return;
    layingOut_ = true;
    RECT rc;
    GetClientRect(hwnd_, &rc);
    int field = FieldHeight();
    if (Kind() != CBS_SIMPLE && rc.bottom != field) {
        RECT wr;
        GetWindowRect(hwnd_, &wr);
        // Sets the client height to the field while keeping the borders: 100 outside and 96 inside
        // with a field of 22 becomes 100 - 96 + 22 = 26.
        SetWindowPos(hwnd_, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top - rc.bottom + field,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(hwnd_, &rc);
    }
    RECT button = ButtonRect();
    if (edit_) {
        int right = Kind() == CBS_SIMPLE ? rc.right - 2 : button.left - 1;
        MoveWindow(edit_, 3, 3, std::max(0, right - 3), std::max(0, field - 6), TRUE);
    }
    // The simple list fills what is left under the field. A popup list is placed by Drop instead.
    if (list_ && Kind() == CBS_SIMPLE) MoveWindow(list_, 0, field, rc.right, std::max<LONG>(0, rc.bottom - field), TRUE);
    layingOut_ = false;
}

std::string ComboBox::SelectedText() const
{
    int sel = static_cast<int>(ToList(LB_GETCURSEL, 0, 0));
    if (sel < 0) return {};
    LRESULT len = ToList(LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (len < 0) return {};
    // One byte more than the text, for the zero that LB_GETTEXT writes; the resize below removes
    // it again.
    std::string text(static_cast<std::size_t>(len) + 1, '\0');
    ToList(LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(len));
    return text;
}

void ComboBox::SyncText()
{
    std::string text = SelectedText();
    if (edit_) {
        // OnCommand ignores EN_CHANGE and EN_UPDATE while this is set; otherwise the owner would
        // get CBN_EDITCHANGE for a mere selection.
        syncing_ = true;  // not the user's editing
        SetWindowTextA(edit_, text.c_str());
        SendMessageA(edit_, EM_SETSEL, 0, -1);
        syncing_ = false;
    } else {
        // Goes past the control's own WM_SETTEXT handling, which selects the matching item and
        // calls SyncText, and so would come back here without end.
        Default(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void ComboBox::Drop()
{
    if (dropped_ || Kind() == CBS_SIMPLE || !list_) return;
    // Sent before the items are counted, so an owner that fills the list in its handler gets a
    // popup of the right height.
    Notify(CBN_DROPDOWN);
    savedSel_ = reportedSel_ = static_cast<int>(ToList(LB_GETCURSEL, 0, 0));
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    int count = static_cast<int>(ToList(LB_GETCOUNT, 0, 0));
    int itemH = static_cast<int>(ToList(LB_GETITEMHEIGHT, 0, 0));
    // What the creation height leaves under the control, but at least one item: 200 less a window
    // of 26 leaves 174.
    int room = std::max(itemH, dropHeight_ - (wr.bottom - wr.top));
    // As high as the items need within that room, plus 2: with items 16 high, 5 give 82, 20 give
    // 176, and an empty list still shows one row at 18.
    int h = std::min(room, std::max(1, count) * std::max(1, itemH)) + 2;
    int w = std::max(static_cast<int>(wr.right - wr.left), droppedWidth_);
    SIZE screen = quelvo::win::Display().ScreenSize();
    int y = wr.bottom;
    // Opens upwards when it would run off the bottom of the screen and fits above; if it fits
    // neither way it stays below.
    if (y + h > screen.cy && wr.top - h >= 0) y = wr.top - h;
    SetWindowPos(list_, HWND_TOPMOST, wr.left, y, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    dropped_ = true;
    buttonDown_ = true;
    // Makes the popup capture the mouse, so that it notices presses outside itself.
    SendMessageA(list_, kLbTrackFrom, 0, 0);
    // Brings the current choice into view.
    if (savedSel_ >= 0) SendMessageA(list_, LB_SETTOPINDEX, static_cast<WPARAM>(savedSel_), 0);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

// Ends the drop with the choice kept (ok) or taken back. Dropped at item 2 and moved to 5, a
// cancel selects 2 again and rewrites the field, while an accept announces 5 unless the owner has
// already heard of it.
void ComboBox::Close(bool ok)
{
    if (!dropped_) return;
    // Cleared before the capture is released: the popup answers the loss of capture with a
    // cancelling kComboClose, which has to meet the early return above or it would undo an
    // accepted choice.
    dropped_ = false;
    buttonDown_ = false;
    if (GetCapture() == list_) ReleaseCapture();
    ShowWindow(list_, SW_HIDE);
    int sel = static_cast<int>(ToList(LB_GETCURSEL, 0, 0));
    if (!ok && sel != savedSel_) {
        ToList(LB_SETCURSEL, static_cast<WPARAM>(savedSel_), 0);
        SyncText();
    } else if (ok && sel != reportedSel_) {
        // Chosen with the mouse: the field and the owner learn it now.
        reportedSel_ = sel;
        SyncText();
        Notify(CBN_SELCHANGE);
    }
    InvalidateRect(hwnd_, nullptr, FALSE);
    Notify(CBN_CLOSEUP);
    Notify(ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
}

void ComboBox::MoveSelection(int delta, bool toEnd)
{
    int count = static_cast<int>(ToList(LB_GETCOUNT, 0, 0));
    if (count == 0) return;
    int sel = static_cast<int>(ToList(LB_GETCURSEL, 0, 0));
    // With toEnd, just the sign of delta counts. Without a selection a step lands on item 0;
    // otherwise it is clamped: in a list of 10, item 3 plus 8 gives 9 and minus 8 gives 0.
    int next = toEnd ? (delta < 0 ? 0 : count - 1) : (sel < 0 ? 0 : std::clamp(sel + delta, 0, count - 1));
    // Pressing on at either end of the list sends no further notification.
    if (next == sel) return;
    ToList(LB_SETCURSEL, static_cast<WPARAM>(next), 0);
    // Noted before the notification, so that Close does not announce the same choice a second
    // time.
    reportedSel_ = next;
    SyncText();
    Notify(CBN_SELCHANGE);
}

void ComboBox::Paint(HDC dc)
{
    RECT rc;
    GetClientRect(hwnd_, &rc);
    int field = FieldHeight();
    RECT whole{0, 0, rc.right, std::min<LONG>(rc.bottom, field)};
    HGDIOBJ oldFont = SelectObject(dc, Font());
    UINT colourMsg = (Kind() == CBS_DROPDOWNLIST) ? WM_CTLCOLORLISTBOX : WM_CTLCOLOREDIT;
    HBRUSH back = ColourBrush(colourMsg, dc, IsWindowEnabled(hwnd_) ? COLOR_WINDOW : COLOR_BTNFACE);
    FillRect(dc, &whole, back);
    RECT frame = whole;
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    RECT button = ButtonRect();
    if (Kind() != CBS_SIMPLE) {
        ThemeHandle theme(hwnd_, "ComboBox");
        int themed = !IsWindowEnabled(hwnd_) ? CBS_DISABLED : buttonDown_ ? CBS_PUSHED : CBS_NORMAL;
        if (!theme.Draw(dc, CP_DROPDOWNBUTTON, themed, button))
            DrawFrameControl(dc, &button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (buttonDown_ ? DFCS_PUSHED : 0) |
                                                         (IsWindowEnabled(hwnd_) ? 0 : DFCS_INACTIVE));
    }
    if (Kind() == CBS_DROPDOWNLIST) {
        RECT text{3, 3, button.left - 1, field - 3};
        int sel = static_cast<int>(ToList(LB_GETCURSEL, 0, 0));
        // While the list is down the highlight belongs to the row in it, not to the field.
        bool highlight = focused_ && !dropped_;
        if (Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd_));
            // Without a selection this is -1 as an unsigned number, with item data 0, and the
            // owner has to draw an empty field for it.
            dis.itemID = static_cast<UINT>(sel);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0);
            dis.hwndItem = hwnd_;
            dis.hDC = dc;
            dis.rcItem = text;
            dis.itemData = sel >= 0 ? static_cast<ULONG_PTR>(ToList(LB_GETITEMDATA, static_cast<WPARAM>(sel), 0)) : 0;
            SendMessageA(GetParent(hwnd_), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        } else {
            if (highlight) {
                FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            }
            std::string label = SelectedText();
            RECT t = text;
            t.left += 2;
            // DT_NOPREFIX shows an ampersand in an item as it is, instead of underlining the next
            // letter.
            DrawLabel(dc, label, t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, IsWindowEnabled(hwnd_) != FALSE);
            if (highlight) DrawFocusRect(dc, &text);
        }
    }
    SelectObject(dc, oldFont);
}

LRESULT ComboBox::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT fontResult = 0;
    if (PaintMessage(msg, wParam, fontResult)) return fontResult;
    // Taken before FontMessage, because a new font also has to reach the child controls and
    // changes the field height.
    if (msg == WM_SETFONT) return OnSetFont(wParam, lParam);
    if (FontMessage(msg, wParam, lParam, fontResult)) return fontResult;
    switch (msg) {
    case WM_CREATE: return OnCreate(lParam);
    case WM_DESTROY: return OnDestroy();
    case WM_SIZE: Layout(); return 0;
    // Enter and Escape are claimed only while dropped, so a closed combo box leaves them to the
    // dialog.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped_ ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS: return OnSetFocus();
    case WM_KILLFOCUS: return OnKillFocus();
    case WM_ENABLE: return OnEnable(wParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return OnLButtonDown(lParam);
    case WM_SYSKEYDOWN: return OnSysKeyDown(msg, wParam, lParam);
    case WM_KEYDOWN: return OnKeyDown(wParam);
    case WM_CHAR: return OnChar(wParam);
    case WM_COMMAND: return OnCommand(wParam, lParam);
    // Comes from the popup; a nonzero wParam means that a choice was made.
    case kComboClose: Close(wParam != 0); return 0;
    case WM_SETTEXT: return OnSetText(wParam, lParam);
    case WM_GETTEXT: return OnGetText(wParam, lParam);
    case WM_GETTEXTLENGTH:
        return edit_ ? SendMessageA(edit_, WM_GETTEXTLENGTH, 0, 0) : static_cast<LRESULT>(SelectedText().size());
    default: return ComboMessage(msg, wParam, lParam);
    }
}

LRESULT ComboBox::OnSetFont(WPARAM wParam, LPARAM lParam)
{
    LRESULT fontResult = 0;
    // Stored first, since Layout measures the field with the control's own font; it runs last so
    // that the list's item height is up to date too.
    FontMessage(WM_SETFONT, wParam, lParam, fontResult);
    if (edit_) SendMessageA(edit_, WM_SETFONT, wParam, lParam);
    if (list_) SendMessageA(list_, WM_SETFONT, wParam, lParam);
    Layout();
    return 0;
}

// The CB_ messages, most of them passed on to the list.
LRESULT ComboBox::ComboMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case CB_ADDSTRING: return ToList(LB_ADDSTRING, wParam, lParam);
    case CB_INSERTSTRING: return ToList(LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: return OnDeleteString(wParam, lParam);
    case CB_RESETCONTENT: return OnResetContent();
    case CB_GETCOUNT: return ToList(LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL: return ToList(LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: return OnSetCurSel(wParam);
    case CB_GETLBTEXT: return ToList(LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return ToList(LB_GETTEXTLEN, wParam, 0);
    case CB_FINDSTRING: return ToList(LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return ToList(LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: return OnSelectString(wParam, lParam);
    case CB_GETITEMDATA: return ToList(LB_GETITEMDATA, wParam, 0);
    case CB_SETITEMDATA: return ToList(LB_SETITEMDATA, wParam, lParam);
    case CB_SETITEMHEIGHT: return OnSetItemHeight(wParam, lParam);
    case CB_GETITEMHEIGHT:
        // An index of -1 asks for the field rather than for an item.
        return static_cast<int>(wParam) == -1 ? FieldHeight() : ToList(LB_GETITEMHEIGHT, wParam, 0);
    case CB_GETTOPINDEX: return ToList(LB_GETTOPINDEX, 0, 0);
    case CB_SETTOPINDEX: return ToList(LB_SETTOPINDEX, wParam, 0) == LB_ERR ? CB_ERR : CB_OKAY;
    case CB_SHOWDROPDOWN: return OnShowDropDown(wParam);
    case CB_GETDROPPEDSTATE: return dropped_ ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: return OnGetDroppedControlRect(lParam);
    case CB_SETDROPPEDWIDTH: return OnSetDroppedWidth(wParam);
    case CB_GETDROPPEDWIDTH: return OnGetDroppedWidth();
    // The comma discards the result of EM_LIMITTEXT, which carries none, and answers TRUE.
    case CB_LIMITTEXT: return edit_ ? SendMessageA(edit_, EM_LIMITTEXT, wParam, 0), TRUE : CB_ERR;
    case CB_GETEDITSEL: return edit_ ? SendMessageA(edit_, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL: return OnSetEditSel(lParam);
    default: return Default(msg, wParam, lParam);
    }
}

LRESULT ComboBox::OnCreate(LPARAM lParam)
{
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // Has to be read here, before Layout below shrinks the window to its field.
    dropHeight_ = cs ? std::max(cs->cy, 0) : 100;
    DWORD style = Style();
    DWORD lbStyle = LBS_NOTIFY | LBS_COMBOBOX | LBS_NOINTEGRALHEIGHT | WS_VSCROLL |
                    ((style & CBS_SORT) ? LBS_SORT : 0) | ((style & CBS_HASSTRINGS) ? LBS_HASSTRINGS : 0) |
                    ((style & CBS_OWNERDRAWFIXED) ? LBS_OWNERDRAWFIXED : 0) |
                    ((style & CBS_OWNERDRAWVARIABLE) ? LBS_OWNERDRAWVARIABLE : 0) |
                    ((style & CBS_DISABLENOSCROLL) ? LBS_DISABLENOSCROLL : 0);
    if (Kind() == CBS_SIMPLE) {
        list_ = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_CHILD | WS_VISIBLE | lbStyle, 0, 0, 0, 0, hwnd_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), nullptr, nullptr);
    } else {
        // The popup is owned by the top-level window, because a child would be clipped to the
        // combo box's parent.
        HWND top = GetAncestor(hwnd_, GA_ROOT);
        list_ = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kComboListClass, "",
                                WS_POPUP | WS_BORDER | lbStyle, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
    }
    // Answering -1 to WM_CREATE makes the creation of the control fail.
    if (!list_) return -1;
    // Tells the list where to report: the popup's owner is the top-level window, so GetParent
    // would not lead back here.
    SendMessageA(list_, kLbSetCombo, reinterpret_cast<WPARAM>(hwnd_), 0);
    if (HasEdit()) {
        DWORD es = WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                   ((style & CBS_UPPERCASE) ? ES_UPPERCASE : 0) | ((style & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
        edit_ = CreateWindowExA(0, "EDIT", cs && cs->lpszName ? cs->lpszName : "", es, 0, 0, 0, 0, hwnd_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
        if (!edit_) return -1;
        // From here on the edit field's messages pass through ComboEditProc, which hands on to
        // EditProc what it does not use itself.
        SetWindowLongPtrA(edit_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc));
    }
    Layout();
    return 0;
}

LRESULT ComboBox::OnDestroy()
{
    // The popup is no child of this window and would outlive it, whereas the simple list goes with
    // its parent. It may be gone already if its owner is being destroyed, hence IsWindow.
    if (list_ && IsWindow(list_) && Kind() != CBS_SIMPLE) DestroyWindow(list_);
    list_ = nullptr;
    return 0;
}

LRESULT ComboBox::OnSetFocus()
{
    if (edit_) {
        // The field passes the focus on; the owner then hears CBN_SETFOCUS through EN_SETFOCUS in
        // OnCommand, and focused_ stays false.
        SetFocus(edit_);
        return 0;
    }
    focused_ = true;
    InvalidateRect(hwnd_, nullptr, FALSE);
    Notify(CBN_SETFOCUS);
    return 0;
}

LRESULT ComboBox::OnKillFocus()
{
    focused_ = false;
    // Leaving the control counts as cancelling, so the selection goes back to what it was when
    // dropped.
    if (dropped_) Close(false);
    InvalidateRect(hwnd_, nullptr, FALSE);
    Notify(CBN_KILLFOCUS);
    return 0;
}

LRESULT ComboBox::OnEnable(WPARAM wParam)
{
    // Disabling a window does not disable its children by itself, so typing would still work
    // without this.
    if (edit_) EnableWindow(edit_, wParam != 0);
    InvalidateRect(hwnd_, nullptr, TRUE);
    return 0;
}

LRESULT ComboBox::OnLButtonDown(LPARAM lParam)
{
    if (edit_ && GetFocus() != edit_) SetFocus(edit_);
    else if (!edit_ && GetFocus() != hwnd_) SetFocus(hwnd_);
    POINT p = PointFrom(lParam);
    RECT button = ButtonRect();
    // The selection field opens on a press anywhere in it. With an edit field only the button
    // does, as the rest is for typing.
    if (Kind() == CBS_DROPDOWNLIST || PtInRect(&button, p)) dropped_ ? Close(false) : Drop();
    return 0;
}

LRESULT ComboBox::OnSysKeyDown(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (wParam == static_cast<WPARAM>(VK_DOWN) || wParam == static_cast<WPARAM>(VK_UP)) {
        // Alt with an arrow toggles the list, and closing it this way accepts the choice.
        dropped_ ? Close(true) : Drop();
        return 0;
    }
    return Default(msg, wParam, lParam);
}

LRESULT ComboBox::OnKeyDown(WPARAM wParam)
{
    switch (static_cast<int>(wParam)) {
    case VK_F4: dropped_ ? Close(true) : Drop(); return 0;
    case VK_UP: MoveSelection(-1, false); return 0;
    case VK_DOWN: MoveSelection(1, false); return 0;
    // Page keys move by a fixed eight items, whatever the popup's height.
    case VK_PRIOR: MoveSelection(-8, false); return 0;
    case VK_NEXT: MoveSelection(8, false); return 0;
    case VK_HOME:
        // With an edit field, Home and End move its caret; ComboEditProc does not pass them here.
        if (!edit_) MoveSelection(-1, true);
        return 0;
    case VK_END:
        if (!edit_) MoveSelection(1, true);
        return 0;
    case VK_RETURN:
        if (dropped_) Close(true);
        return 0;
    case VK_ESCAPE:
        if (dropped_) Close(false);
        return 0;
    default: return 0;
    }
}

LRESULT ComboBox::OnChar(WPARAM wParam)
{
    // Control characters such as Tab and Escape lie below 0x20 and do not start a search.
    if (!edit_ && wParam >= 0x20) {
        int before = static_cast<int>(ToList(LB_GETCURSEL, 0, 0));
        // The search starts after the current item and wraps, so pressing the same letter again
        // steps through the items that begin with it. The temporary string lasts until the call
        // has returned.
        int found = static_cast<int>(ToList(LB_FINDSTRING, static_cast<WPARAM>(before), reinterpret_cast<LPARAM>(std::string(1, static_cast<char>(wParam)).c_str())));
        if (found >= 0 && found != before) {
            ToList(LB_SETCURSEL, static_cast<WPARAM>(found), 0);
            SyncText();
            Notify(CBN_SELCHANGE);
        }
    }
    return 0;
}

LRESULT ComboBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    HWND from = reinterpret_cast<HWND>(lParam);
    WORD code = HIWORD(wParam);
    if (from == edit_) {
        if (syncing_ && (code == EN_CHANGE || code == EN_UPDATE)) return 0;
        if (code == EN_CHANGE) Notify(CBN_EDITCHANGE);
        else if (code == EN_UPDATE) Notify(CBN_EDITUPDATE);
        else if (code == EN_SETFOCUS) Notify(CBN_SETFOCUS);
        else if (code == EN_KILLFOCUS) {
            // Closed first, so that the owner hears of the closing before CBN_KILLFOCUS.
            if (dropped_) Close(false);
            Notify(CBN_KILLFOCUS);
        }
    } else if (from == list_) {
        if (code == LBN_SELCHANGE) {
            // Marks the choice as announced; Close would otherwise report it again.
            reportedSel_ = static_cast<int>(ToList(LB_GETCURSEL, 0, 0));
            SyncText();
            Notify(CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK) {
            Notify(CBN_DBLCLK);
        }
    }
    return 0;
}

LRESULT ComboBox::OnSetText(WPARAM wParam, LPARAM lParam)
{
    if (edit_) return SendMessageA(edit_, WM_SETTEXT, wParam, lParam);
    {
        // Without an edit field the text is the selected item, so setting it means selecting an
        // item with exactly this text. If there is none, the selection stays and CB_ERR is
        // returned.
        int found = static_cast<int>(ToList(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam));
        if (found < 0) return CB_ERR;
        ToList(LB_SETCURSEL, static_cast<WPARAM>(found), 0);
        SyncText();
        return TRUE;
    }
}

LRESULT ComboBox::OnGetText(WPARAM wParam, LPARAM lParam)
{
    if (edit_) return SendMessageA(edit_, WM_GETTEXT, wParam, lParam);
    {
        std::string t = SelectedText();
        // A size of 0 has to stop here, as wParam - 1 would wrap to a huge count.
        if (!lParam || wParam == 0) return 0;
        // The buffer size includes the closing zero: "Hello" into 4 bytes gives "Hel" and returns
        // 3.
        std::size_t n = std::min<std::size_t>(t.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), t.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
}

LRESULT ComboBox::OnDeleteString(WPARAM wParam, LPARAM lParam)
{
    LRESULT r = ToList(LB_DELETESTRING, wParam, lParam);
    InvalidateRect(hwnd_, nullptr, FALSE);
    return r;
}

LRESULT ComboBox::OnResetContent()
{
    ToList(LB_RESETCONTENT, 0, 0);
    // The edit field keeps its own text and needs clearing, while a selection field paints from
    // the now empty list.
    if (edit_) SetWindowTextA(edit_, "");
    InvalidateRect(hwnd_, nullptr, FALSE);
    return CB_OKAY;
}

// A change made by the program, so no CBN_SELCHANGE is sent.
LRESULT ComboBox::OnSetCurSel(WPARAM wParam)
{
    LRESULT r = ToList(LB_SETCURSEL, wParam, 0);
    SyncText();
    if (static_cast<int>(wParam) == -1 && edit_) SetWindowTextA(edit_, "");
    return r;
}

LRESULT ComboBox::OnSelectString(WPARAM wParam, LPARAM lParam)
{
    LRESULT r = ToList(LB_SELECTSTRING, wParam, lParam);
    if (r >= 0) SyncText();
    return r;
}

LRESULT ComboBox::OnSetItemHeight(WPARAM wParam, LPARAM lParam)
{
    if (static_cast<int>(wParam) == -1) return CB_OKAY;  // the field follows the font
    return ToList(LB_SETITEMHEIGHT, wParam, lParam);
}

LRESULT ComboBox::OnShowDropDown(WPARAM wParam)
{
    if (wParam) Drop();
    else Close(false);
    return TRUE;
}

LRESULT ComboBox::OnGetDroppedControlRect(LPARAM lParam)
{
    auto* r = reinterpret_cast<RECT*>(lParam);
    if (!r) return CB_ERR;
    GetWindowRect(hwnd_, r);
    r->right = std::max<LONG>(r->right, r->left + droppedWidth_);
    // Answers with the height from creation, whether or not the list is down; the popup Drop shows
    // may be shorter.
    r->bottom = r->top + dropHeight_;
    return TRUE;
}

LRESULT ComboBox::OnSetDroppedWidth(WPARAM wParam)
{
    // Returns the stored minimum, whereas CB_GETDROPPEDWIDTH returns the width in effect: 80
    // stored for a control 120 wide reads back there as 120.
    droppedWidth_ = std::clamp(static_cast<int>(wParam), 0, 4096);
    return droppedWidth_;
}

LRESULT ComboBox::OnGetDroppedWidth()
{
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    return std::max(static_cast<int>(wr.right - wr.left), droppedWidth_);
}

LRESULT ComboBox::OnSetEditSel(LPARAM lParam)
{
    if (!edit_) return CB_ERR;
    // Both halves are signed 16-bit numbers, so 0xFFFF becomes -1: lParam 0xFFFF0000 means from 0
    // to -1, which selects everything.
    SendMessageA(edit_, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                 static_cast<SHORT>(HIWORD(lParam)));
    return TRUE;
}

// The dropped list: tracks the mouse while shown and tells its combo box
// when a choice was made or the press fell outside.
class ComboList : public ListBox {
public:
    using ListBox::ListBox;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == kLbTrackFrom) {
            dropped_ = true;
            SetCapture(hwnd_);
            return 0;
        }
        // Behaves as a plain list unless tracking. The visibility test covers a popup that Close
        // has hidden while dropped_ is still set here.
        if (!dropped_ || !IsWindowVisible(hwnd_)) return ListBox::Handle(msg, wParam, lParam);
        switch (msg) {
        case WM_MOUSEMOVE: {
            POINT p = PointFrom(lParam);
            RECT client;
            GetClientRect(hwnd_, &client);
            bool outside = false;
            int index = ItemFromPoint(p, outside);
            // Hovering moves the list's selection, and the combo box learns of it when Finish
            // makes Close compare.
            if (!outside && Valid(index) && index != cur_) SetCur(index, false);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            RECT client;
            GetClientRect(hwnd_, &client);
            // Capture also delivers presses outside the popup, and these cancel. A press inside
            // waits for its release.
            if (!PtInRect(&client, PointFrom(lParam))) Finish(false);
            return 0;
        }
        case WM_LBUTTONUP: {
            POINT p = PointFrom(lParam);
            RECT client;
            GetClientRect(hwnd_, &client);
            if (!PtInRect(&client, p)) return 0;  // the release of the press that dropped the list
            bool outside = false;
            int index = ItemFromPoint(p, outside);
            if (!outside && Valid(index)) SetCur(index, false);
            // A release inside the popup accepts even below the last item, keeping the row
            // selected before.
            Finish(true);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lParam) != hwnd_) Finish(false);
            return 0;
        // Activating the popup would take the focus from the combo box, which then cancels the
        // list in the middle of the click.
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        default: return ListBox::Handle(msg, wParam, lParam);
        }
    }

private:
    void Finish(bool ok)
    {
        // Cleared before the message, because Close releases the capture and the resulting
        // WM_CAPTURECHANGED would otherwise call Finish again.
        dropped_ = false;
        if (combo_) SendMessageA(combo_, kComboClose, ok ? TRUE : FALSE, 0);
    }
};

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ComboBox>(hwnd, msg, wParam, lParam);
}

LRESULT ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return ControlProc<ComboList>(hwnd, msg, wParam, lParam);
}

}  // namespace quelvo::ctl::detail
