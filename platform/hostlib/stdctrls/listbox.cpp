/*
 * Wraps the Windows LISTBOX control as a component whose items come either from a string list or,
 * in the virtual styles, from events asked for each item. Properties are kept in fields, so they
 * can be set before a window exists; CreateParams and CreateWnd turn them into styles and
 * messages. A setter that affects a creation style goes through Recreate, while others message the
 * live window. Changes to the strings arrive in ItemsChanged, which refills the window.
 * Notifications, measuring and drawing come back through Dispatch, and the current index is read
 * from the window once there is one.
 */
#include "platform/hostlib/stdctrls/listbox.h"

#include <algorithm>

#include "platform/controls/winctl.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/system/scope_guard.h"

namespace hostlib {

// The table is built on the first call and shared by later ones.
const TEnumInfo& EnumTypeInfo(TListBoxStyle*)
{
    static const TEnumInfo info{"TListBoxStyle",
                                {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable", "lbVirtual", "lbVirtualOwnerDraw"},
                                0};
    return info;
}

TClass TListBox::StaticClass()
{
    return DefineClass<TListBox, TWinControl>("TListBox", [](ClassBuilder<TListBox>& b) {
        b.Property("Style", &TListBox::Style, &TListBox::SetStyle).Default(lbStandard);
        b.Property("Items", &TListBox::Items, &TListBox::SetItems);
        b.Property("ItemIndex", &TListBox::ItemIndex, &TListBox::SetItemIndex).Default(-1);
        b.Property("Sorted", &TListBox::Sorted, &TListBox::SetSorted).Default(false);
        b.Property("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect).Default(false);
        b.Property("ExtendedSelect", &TListBox::ExtendedSelect, &TListBox::SetExtendedSelect).Default(true);
        b.Property("ItemHeight", &TListBox::ItemHeight, &TListBox::SetItemHeight).Default(16);
        b.Property("ScrollWidth", &TListBox::ScrollWidth, &TListBox::SetScrollWidth).Default(0);
        b.Property("TabWidth", &TListBox::TabWidth, &TListBox::SetTabWidth).Default(0);
        b.Property("Columns", &TListBox::Columns, &TListBox::SetColumns).Default(0);
        b.Property("AutoComplete", &TListBox::AutoComplete, &TListBox::SetAutoComplete).Default(true);
        b.Property("BorderStyle", &TListBox::BorderStyle, &TListBox::SetBorderStyle).Default(bsSingle);
        b.EventProperty("OnDrawItem", &TListBox::OnDrawItem);
        b.EventProperty("OnMeasureItem", &TListBox::OnMeasureItem);
        b.EventProperty("OnData", &TListBox::OnData);
        b.EventProperty("OnDataObject", &TListBox::OnDataObject);
        b.EventProperty("OnDataFind", &TListBox::OnDataFind);
    });
}

void TListBox::Construct(TComponent* owner)
{
    TWinControl::Construct(owner);
    items_.reset(CreateObject<TStringList>());
    // From here on each change to the strings reaches the window through ItemsChanged, so code
    // that edits items_ need not refresh it.
    items_->OnChange() = TNotifyEvent::Bind(this, &TListBox::ItemsChanged);
    canvas_.reset(CreateObject<TCanvas>());
    // The list window reports clicks itself (LBN_SELCHANGE, LBN_DBLCLK).
    controlStyle_ = {csSetCaption};
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

void TListBox::Destroy()
{
    items_.reset();
    canvas_.reset();
    TWinControl::Destroy();
}

void TListBox::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    quelvo::ctl::InitControls();
    CreateSubClass(p, "LISTBOX");
    // LBS_NOTIFY makes the list send the LBN_ codes that Dispatch handles. LBS_NOINTEGRALHEIGHT
    // keeps the height that was set instead of rounding it down to whole rows.
    p.Style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL;
    if (borderStyle_ == bsSingle) p.Style |= WS_BORDER;
    // extendedSelect_ matters only together with multiSelect_; on its own it adds no style.
    if (multiSelect_) p.Style |= extendedSelect_ ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    // LBS_HASSTRINGS makes the window keep the item text itself. The virtual styles go without it,
    // since their text comes from OnData.
    if (style_ == lbOwnerDrawVariable) p.Style |= LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS;
    else if (IsOwnerDraw()) p.Style |= LBS_OWNERDRAWFIXED | (IsVirtual() ? 0 : LBS_HASSTRINGS);
    if (tabWidth_ > 0) p.Style |= LBS_USETABSTOPS;
    // Columns scroll sideways only.
    if (columns_ > 0) p.Style = (p.Style | LBS_MULTICOLUMN) & ~WS_VSCROLL;
}

// Item height, scroll extent, column width and tab stops live in the window and are lost with it,
// so they are sent again for each new one. The items go in last.
void TListBox::CreateWnd()
{
    TWinControl::CreateWnd();
    if (IsOwnerDraw() && style_ != lbOwnerDrawVariable) SendMessageA(handle_, LB_SETITEMHEIGHT, 0, MAKELPARAM(itemHeight_, 0));
    if (scrollWidth_ > 0) SendMessageA(handle_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(scrollWidth_), 0);
    SetColumnWidth();
    if (tabWidth_ > 0) {
        INT stop = tabWidth_;
        // With a count of one, the list repeats the stop at each multiple: 40 gives stops at 40,
        // 80, 120 and so on, in dialog units rather than pixels.
        SendMessageA(handle_, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    }
    FillWindow();
}

// For properties that become window styles at creation. The index is saved first because it goes
// away with the old window; FillWindow puts it back in the new one. Without a window there is
// nothing to do, as CreateParams will read the fields later.
void TListBox::Recreate()
{
    if (!HandleAllocated()) return;
    itemIndex_ = ItemIndex();
    RecreateWnd();
}

void TListBox::FillWindow()
{
    if (IsVirtual()) {
        SendMessageA(handle_, LB_RESETCONTENT, 0, 0);
        // A virtual list needs only the right number of rows for scrolling and selection. They
        // carry no text; ItemText asks for it when a row is drawn.
        for (int i = 0; i < virtualCount_; ++i) SendMessageA(handle_, LB_ADDSTRING, 0, 0);
        SendMessageA(handle_, LB_SETCURSEL, static_cast<WPARAM>(itemIndex_), 0);
        return;
    }
    FillStringsWindow(handle_, *items_, LB_RESETCONTENT, LB_ADDSTRING, LB_SETCURSEL, itemIndex_);
}

// Runs after the strings have changed but before the window is refilled, so the window can still
// tell which index was current. That position is kept, not the item: deleting a row above the
// current one leaves the index on the following item. If the list shrinks from 5 items to 4 while
// index 4 is current, 4 >= 4 and the index becomes -1.
void TListBox::ItemsChanged(TObject*)
{
    if (IsVirtual()) return;
    if (HandleAllocated()) itemIndex_ = ItemIndex();
    if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
    if (HandleAllocated()) FillWindow();
}

int TListBox::Count() const { return IsVirtual() ? virtualCount_ : items_->Count(); }

// Throws EListError for a list that holds its own strings, where the count follows from items_. A
// negative value counts as 0, and a current index past the new end becomes -1 before the rows are
// rebuilt.
void TListBox::SetCount(int value)
{
    if (!IsVirtual()) throw EListError("The item count can only be set in a virtual list");
    virtualCount_ = std::max(0, value);
    if (itemIndex_ >= virtualCount_) itemIndex_ = -1;
    if (HandleAllocated()) FillWindow();
}

void TListBox::SetBorderStyle(TBorderStyle value)
{
    // Anything other than bsNone is taken as bsSingle, the one value CreateParams draws a border
    // for.
    if (value != bsNone) value = bsSingle;
    if (value == borderStyle_) return;
    borderStyle_ = value;
    Recreate();
}

void TListBox::SetStyle(TListBoxStyle value)
{
    if (value == style_) return;
    style_ = value;
    Recreate();
}

void TListBox::SetMultiSelect(bool value)
{
    if (value == multiSelect_) return;
    multiSelect_ = value;
    Recreate();
}

void TListBox::SetExtendedSelect(bool value)
{
    if (value == extendedSelect_) return;
    extendedSelect_ = value;
    Recreate();
}

void TListBox::SetItemHeight(int value)
{
    // Values outside 1 to 255 are ignored and the old height stays, whereas heights from
    // OnMeasureItem are clamped to that range in Dispatch.
    if (value <= 0 || value > 255) return;
    itemHeight_ = value;
    // In the variable style each row has its own height, obtained through CN_MEASUREITEM, so no
    // common height is sent.
    if (HandleAllocated() && style_ != lbOwnerDrawVariable) SendMessageA(handle_, LB_SETITEMHEIGHT, 0, MAKELPARAM(value, 0));
}

void TListBox::SetScrollWidth(int value)
{
    scrollWidth_ = std::max(0, value);
    if (HandleAllocated()) SendMessageA(handle_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(scrollWidth_), 0);
}

void TListBox::SetColumns(int value)
{
    value = std::max(0, value);
    if (value == columns_) return;
    // LBS_MULTICOLUMN is chosen at creation, so only going between zero and some columns needs a
    // new window. From 0 to 3 recreates it; from 3 to 4 just changes the column width.
    const bool styleChanges = (value > 0) != (columns_ > 0);
    columns_ = value;
    if (styleChanges) Recreate();
    else SetColumnWidth();
}

// Divides the client width evenly, dropping the remainder: 121 pixels in 3 columns gives 40 each.
// The minimum of 1 covers a list narrower than its column count.
void TListBox::SetColumnWidth()
{
    if (columns_ <= 0 || !HandleAllocated()) return;
    const int width = std::max(1, ClientWidth() / columns_);
    SendMessageA(handle_, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(width), 0);
}

// Column width is derived from the client width, so it has to be worked out again at each new
// size.
void TListBox::Resize()
{
    SetColumnWidth();
    TWinControl::Resize();
}

void TListBox::SetTabWidth(int value)
{
    if (value == tabWidth_) return;
    tabWidth_ = std::max(0, value);
    Recreate();
}

// With a window, the window's answer counts, as the user may have moved since itemIndex_ was
// stored. In a multi-select list this is the item with the caret, which need not be selected.
int TListBox::ItemIndex() const
{
    if (!handle_) return itemIndex_;
    if (multiSelect_) return static_cast<int>(SendMessageA(handle_, LB_GETCARETINDEX, 0, 0));
    return static_cast<int>(SendMessageA(handle_, LB_GETCURSEL, 0, 0));
}

// An index outside the items means none (-1). In a multi-select list this moves the caret and
// leaves the selection as it is; use SetSelected to change that. Neither message makes the list
// send LBN_SELCHANGE, so no click follows.
void TListBox::SetItemIndex(int index)
{
    if (index < 0 || index >= Count()) index = -1;
    itemIndex_ = index;
    if (!HandleAllocated()) return;
    if (multiSelect_) SendMessageA(handle_, LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
    else SendMessageA(handle_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TListBox::TopIndex() const { return handle_ ? static_cast<int>(SendMessageA(handle_, LB_GETTOPINDEX, 0, 0)) : 0; }

void TListBox::SetTopIndex(int index) { SendMessageA(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, index)), 0); }

// Throws EListError for an index outside the items. Before there is a window only itemIndex_ can
// be selected, even with multiSelect_ on.
bool TListBox::Selected(int index) const
{
    if (index < 0 || index >= Count()) throw EListError(Format(messages::SListIndexError, index));
    if (!handle_) return index == itemIndex_;
    if (!multiSelect_) return index == ItemIndex();
    // LB_GETSEL answers a positive number for a selected item, 0 for an unselected one and -1 on
    // error, so an error counts as not selected.
    return SendMessageA(handle_, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TListBox::SetSelected(int index, bool value)
{
    if (index < 0 || index >= Count()) throw EListError(Format(messages::SListIndexError, index));
    if (!multiSelect_) {
        if (value) SetItemIndex(index);
        else if (ItemIndex() == index) SetItemIndex(-1);
        return;
    }
    SendMessageA(Handle(), LB_SETSEL, value ? TRUE : FALSE, index);
}

int TListBox::SelCount() const
{
    if (!multiSelect_) return ItemIndex() >= 0 ? 1 : 0;
    return handle_ ? static_cast<int>(SendMessageA(handle_, LB_GETSELCOUNT, 0, 0)) : 0;
}

// Returns the indexes in ascending order, which DeleteSelected depends on.
std::vector<int> TListBox::SelectedIndexes() const
{
    std::vector<int> out;
    for (int i = 0; i < Count(); ++i)
        if (Selected(i)) out.push_back(i);
    return out;
}

void TListBox::ClearSelection()
{
    if (multiSelect_) {
        // An index of -1 applies LB_SETSEL to every item.
        if (HandleAllocated()) SendMessageA(handle_, LB_SETSEL, FALSE, -1);
    } else {
        SetItemIndex(-1);
    }
}

void TListBox::SelectAll()
{
    if (multiSelect_ && Count() > 0) SendMessageA(Handle(), LB_SETSEL, TRUE, -1);
}

// Gives an all-zero rectangle when there is no window or the index is outside the items.
RECT TListBox::ItemRect(int index) const
{
    RECT r{0, 0, 0, 0};
    if (handle_ && index >= 0 && index < Count()) SendMessageA(handle_, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

// The message answers with the nearest item in the low word and a nonzero high word when the point
// is outside. With existing set, such a point must also lie in that item's rectangle, otherwise
// the result is -1; without it the nearest item is returned.
int TListBox::ItemAtPos(POINT pos, bool existing) const
{
    if (!handle_ || Count() == 0) return -1;
    const LRESULT r = SendMessageA(handle_, LB_ITEMFROMPOINT, 0, MAKELPARAM(pos.x, pos.y));
    const int index = LOWORD(r);
    if (existing && HIWORD(r)) {
        const RECT item = ItemRect(index);
        if (!PtInRect(&item, pos)) return -1;
    }
    return index;
}

// A virtual list asks OnData, and the text stays empty if the handler leaves it so. The cast is
// there because the event takes a non-const sender.
std::string TListBox::ItemText(int index) const
{
    if (index < 0 || index >= Count()) throw EListError(Format(messages::SListIndexError, index));
    if (!IsVirtual()) return items_->Get(index);
    std::string text;
    OnData(const_cast<TListBox*>(this), index, text);
    return text;
}

TObject* TListBox::ItemObject(int index) const
{
    if (index < 0 || index >= Count()) throw EListError(Format(messages::SListIndexError, index));
    if (!IsVirtual()) return items_->GetObject(index);
    TObject* object = nullptr;
    OnDataObject(const_cast<TListBox*>(this), index, object);
    return object;
}

// Finds the first item that starts with the text, ignoring case: "be" finds "Beta". An empty text
// matches the first item, which is why KeyPress does not call this with nothing typed. A virtual
// list leaves the search to OnDataFind and gives -1 without a handler.
int TListBox::FindItem(const std::string& text) const
{
    if (IsVirtual()) {
        int result = -1;
        if (OnDataFind) OnDataFind(const_cast<TListBox*>(this), text, result);
        return result;
    }
    for (int i = 0; i < items_->Count(); ++i)
        if (AnsiSameText(Copy(items_->Get(i), 1, static_cast<int>(text.size())), text)) return i;
    return -1;
}

void TListBox::Clear()
{
    if (IsVirtual()) SetCount(0);
    else items_->Clear();
}

void TListBox::DeleteSelected()
{
    if (IsVirtual()) return;
    // The indexes are copied before deleting, since changing the strings refills the window and
    // its selection is gone.
    const std::vector<int> selected = SelectedIndexes();
    items_->BeginUpdate();
    // Goes from the highest index down so the remaining ones stay valid. With 1 and 3 selected,
    // deleting 1 first would move the item at 3 to 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) items_->Delete(*it);
    items_->EndUpdate();
}

void TListBox::CopySelection(TListBox* destination) const
{
    if (!destination || destination == this) return;
    // The object pointer is passed along as it is, so afterwards both lists refer to the same
    // object.
    for (int i : SelectedIndexes()) destination->Items()->AddObject(ItemText(i), ItemObject(i));
}

void TListBox::MoveSelection(TListBox* destination)
{
    if (!destination || destination == this) return;
    CopySelection(destination);
    DeleteSelected();
}

void TListBox::MeasureItem(int index, int& height) { OnMeasureItem(this, index, height); }

// An assigned OnDrawItem replaces the whole drawing, background included, except in lbVirtual,
// which uses the default drawing. That fills the row in the brush colour set by CNDrawItem and
// writes the text over it.
void TListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state)
{
    if (OnDrawItem && style_ != lbVirtual) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    canvas_->FillRect(rect);
    if (index < Count()) {
        // A clear brush lets the text go over the fill without painting its own background.
        canvas_->Brush()->SetStyle(bsClear);
        RECT r = rect;
        r.left += 2;
        canvas_->DrawText(ItemText(index), r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS);
    }
}

void TListBox::CNDrawItem(TMessage& m)
{
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
    if (!dis) return;
    TOwnerDrawState state;
    if (dis->itemState & ODS_SELECTED) state.Include(odSelected);
    if (dis->itemState & ODS_FOCUS) state.Include(odFocused);
    if (dis->itemState & ODS_DISABLED) state.Include(odDisabled);
    canvas_->SetHandle(dis->hDC);
    quelvo::sys::ScopeGuard release([this] { canvas_->SetHandle(nullptr); });
    // Set afresh for each item, because a selected item drawn earlier leaves the highlight colours
    // on the canvas.
    canvas_->Font()->Assign(Font());
    canvas_->Brush()->SetColor(Color());
    // Windows sends an itemID of all ones for an empty list that has the focus. The cast turns it
    // into -1, and then the row is only filled.
    const int index = static_cast<int>(dis->itemID);
    if (index >= 0 && state.Contains(odSelected)) {
        canvas_->Brush()->SetColor(clHighlight);
        canvas_->Font()->SetColor(clHighlightText);
    }
    auto alive = AliveToken();
    if (index >= 0) DrawItem(index, dis->rcItem, state);
    else canvas_->FillRect(dis->rcItem);
    // A drawing handler draws its own focus; a descendant's DrawItem gets it.
    const bool handlerDraws = OnDrawItem && style_ != lbVirtual;
    if (*alive && state.Contains(odFocused) && !handlerDraws) canvas_->DrawFocusRect(dis->rcItem);
    m.Result = TRUE;
}

// The application's key handler runs first and may free the list.
void TListBox::KeyPress(char& key)
{
    const auto alive = AliveToken();
    TWinControl::KeyPress(key);
    // A zero key means the handler has used it up. Control characters other than backspace are
    // left to the list. The cast keeps characters from 0x80 up from comparing as negative where
    // char is signed.
    if (!*alive || !autoComplete_ || key == 0 || (key != '\b' && static_cast<unsigned char>(key) < 0x20)) return;
    constexpr DWORD kTypingPause = 500;
    const DWORD now = GetTickCount();
    // Keys less than 500 ms apart build up one search text; a longer pause starts a new one. The
    // unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x40 is 320
    // ms, so typing goes on.
    if (now - lastKeyTime_ >= kTypingPause) typed_.clear();
    lastKeyTime_ = now;
    if (key != '\b') typed_ += key;
    else if (!typed_.empty()) typed_.pop_back();
    // The list's own one-letter search stays out of it.
    key = 0;
    const int found = typed_.empty() ? -1 : FindItem(typed_);
    if (found < 0 || found == ItemIndex()) return;
    SetItemIndex(found);
    // Setting the index from code sends no LBN_SELCHANGE, so the click is raised here as if the
    // user had chosen the item.
    Click();
}

void TListBox::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case CN_COMMAND: {
        const WORD code = HIWORD(m.WParam);
        if (code == LBN_SELCHANGE) {
            // Keeps the stored index in step with the user's choice; SetCount reads it without
            // asking the window.
            itemIndex_ = ItemIndex();
            Click();
            return;
        }
        if (code == LBN_DBLCLK) {
            DblClick();
            return;
        }
        break;
    }
    case CN_MEASUREITEM:
        if (auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam)) {
            // The variable style starts from the height Windows proposes and lets MeasureItem
            // change it; other styles report itemHeight_. The result is clamped, so a handler
            // asking for 300 gets 255.
            int height = style_ == lbOwnerDrawVariable ? static_cast<int>(mis->itemHeight) : itemHeight_;
            if (style_ == lbOwnerDrawVariable && static_cast<int>(mis->itemID) >= 0) MeasureItem(static_cast<int>(mis->itemID), height);
            mis->itemHeight = static_cast<UINT>(std::clamp(height, 1, 255));
            m.Result = TRUE;
        }
        return;
    case CN_DRAWITEM: return CNDrawItem(m);
    default:
        break;
    }
    TWinControl::Dispatch(m);
}

}  // namespace hostlib
