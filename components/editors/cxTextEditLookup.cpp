/*
 * Keeps an editor's place in its item list as two indexes, the current key (the editor's value)
 * and the highlighted row, and searches, steps through and shows the items. Typed text enters
 * through Locate and other text changes through TextChanged; a hit moves key and highlight
 * together without raising the data's own select event. Stepping and picking go through
 * SetCurrentKey, which does raise it, except that with a list showing a step may move the
 * highlight alone. The optional list box reports moves back through its OnSelectItem, so the
 * highlight follows the mouse. Select handlers may free the editor, hence the alive tokens.
 */
#include "components/editors/cxTextEditLookup.h"

#include <memory>

#include "components/editors/cxEditControl.h"
#include "components/editors/cxEditStyles.h"
#include "components/editors/cxTextEdit.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/bidi_mode.h"
#include "platform/system/scope_guard.h"
#include "platform/system/text_conversion.h"

using namespace hostlib;

int MostRowsThatFit(int rows, int maxHeight, const std::function<int(int)>& heightOf)
{
    // One row is the floor, so a single row is returned even when it is taller than maxHeight.
    if (maxHeight <= 0 || rows <= 1 || heightOf(rows) <= maxHeight)
        return rows;
    // Bisects with fits as the lower bound and tooMany known to be too high. With 10 rows of 20
    // pixels and maxHeight 70, the pair goes (1,10), (1,5), (3,5), (3,4) and the answer is 3 rows,
    // 60 pixels high.
    int fits = 1, tooMany = rows;
    while (tooMany - fits > 1) {
        const int middle = fits + (tooMany - fits) / 2;
        (heightOf(middle) > maxHeight ? tooMany : fits) = middle;
    }
    return fits;
}

namespace {


bool SameText(const std::string& a, const std::string& b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

int KeyIndex(const Variant& key)
{
    // A null or empty key means "no item" and clears the position, unlike a key that cannot be
    // read as an integer, which must leave it alone.
    if (key.IsNull() || key.IsEmpty())
        return -1;
    try {
        return key.AsInteger();
    } catch (const std::exception&) {
        // InternalSetCurrentKey turns away anything below -1, so -2 keeps the present key.
        return -2;  // no index at all: ignored
    }
}

}  // namespace

TClass TcxCustomTextEditLookupData::StaticClass()
{
    return DefineClass<TcxCustomTextEditLookupData, TcxInterfacedPersistent>("TcxCustomTextEditLookupData");
}

void TcxCustomTextEditLookupData::Construct(TPersistent* owner) { TcxInterfacedPersistent::Construct(owner); }

// Relies on the owner given to Construct being the editor; the cast is not checked at run time.
TcxCustomEdit* TcxCustomTextEditLookupData::GetEdit() const { return static_cast<TcxCustomEdit*>(GetOwner()); }

namespace {

// Goes false when the editor is freed, and this data with it; stays true
// for data no editor owns.
std::shared_ptr<const bool> EditAliveToken(const TcxCustomEdit* edit)
{
    return edit ? edit->AliveToken() : std::make_shared<const bool>(true);
}

}  // namespace

TcxCustomTextEditProperties* TcxCustomTextEditLookupData::GetActiveProperties() const
{
    return static_cast<TcxCustomTextEditProperties*>(GetEdit()->ActiveProperties());
}

TStrings* TcxCustomTextEditLookupData::GetItems() const { return GetActiveProperties()->LookupItems(); }

void TcxCustomTextEditLookupData::SetItems(TStrings* value) { GetActiveProperties()->SetLookupItems(value); }

std::string TcxCustomTextEditLookupData::GetItem(int index) { return GetItems()->Strings(index); }

int TcxCustomTextEditLookupData::GetItemCount() { return GetItems()->Count(); }

std::string TcxCustomTextEditLookupData::EditText() const { return GetEdit()->Text(); }

int TcxCustomTextEditLookupData::IndexOf(const std::string& text)
{
    const std::string wanted = AnsiUpperCase(text);
    for (int i = 0; i < GetItemCount(); ++i)
        if (AnsiUpperCase(GetItem(i)) == wanted)
            return i;
    return -1;
}

std::string TcxCustomTextEditLookupData::GetDisplayText(const Variant& key)
{
    // Both -1 and -2 from KeyIndex, and an index past the last item, give an empty text.
    const int index = KeyIndex(key);
    return index >= 0 && index < GetItemCount() ? GetItem(index) : std::string();
}

bool TcxCustomTextEditLookupData::CanResizeVisualArea(SIZE&, int, int) { return true; }

SIZE TcxCustomTextEditLookupData::GetVisualAreaPreferredSize(int, int) { return SIZE{0, 0}; }

void TcxCustomTextEditLookupData::HandleSelectItem(TObject*)
{
    // Copies the list's row into the highlight only. The current key stays, so moving the mouse
    // over an open list does not change the value.
    if (list_)
        itemIndex_ = list_->ItemIndex();
}

// Through the list's own setter, so that a kind's list hears every move.
void TcxCustomTextEditLookupData::SetListItemIndex(int index)
{
    if (list_)
        list_->SetItemIndex(index);
}

// ---- the visual list ---------------------------------------------------------------

void TcxCustomTextEditLookupData::Initialize(TWinControl* visualControlsParent)
{
    if (!list_) {
        // A kind without a list box class works with no list at all; the other methods therefore
        // test list_ before using it.
        TClass listClass = GetListBoxClass();
        if (!listClass)
            return;
        list_ = CreateInstance<TcxCustomEditListBox>(listClass, static_cast<TComponent*>(visualControlsParent));
    }
    auto* style = static_cast<TcxCustomEditStyle*>(GetEdit()->GetActiveStyle());
    list_->SetColor(style->Color());
    list_->SetFont(style->GetVisibleFont());
    list_->Canvas()->Font()->Assign(style->GetVisibleFont());
    list_->SetParent(visualControlsParent);
    list_->OnSelectItem = TNotifyEvent::Bind(this, &TcxCustomTextEditLookupData::HandleSelectItem);
    // The rows must exist before a highlight can be set on one of them.
    list_->SetItemCount(GetItemCount());
    // The qualified call passes by TcxCustomEditListBox::SetItemIndex, so restoring the highlight
    // raises no select event.
    list_->TcxCustomInnerListBox::SetItemIndex(itemIndex_);
    list_->RecreateWindow();
    // Brings key and highlight in line with the editor's present text, now that there is a list to
    // show them.
    TextChanged();
}

void TcxCustomTextEditLookupData::ListChanged()
{
    // Only the number of rows is kept in step; SetItemCount adds rows with empty text.
    if (list_)
        list_->SetItemCount(GetItemCount());
}

void TcxCustomTextEditLookupData::PropertiesChanged() { ListChanged(); }

void TcxCustomTextEditLookupData::PositionVisualArea(const RECT& clientRect)
{
    if (list_)
        list_->SetBoundsRect(clientRect);
}

bool TcxCustomTextEditLookupData::IsMouseOverList(const POINT& screenPoint)
{
    if (!list_ || !list_->HandleAllocated())
        return false;
    // Compares in the list's own coordinates, with the right and bottom edges outside: a list 100
    // wide covers x from 0 to 99.
    const POINT p = list_->ScreenToClient(screenPoint);
    return p.x >= 0 && p.y >= 0 && p.x < list_->Width() && p.y < list_->Height();
}

// ---- keys and the highlight --------------------------------------------------------

void TcxCustomTextEditLookupData::InternalSetCurrentKey(int index)
{
    // -1 is a valid value meaning no item; other indexes outside the list leave both key and
    // highlight unchanged.
    if (index < -1 || index >= GetItemCount())
        return;
    currentKey_ = index;
    InternalSetItemIndex(index);
}

void TcxCustomTextEditLookupData::InternalSetItemIndex(int index)
{
    // Setting the same row again does nothing, but -1 always goes through, so that the list is
    // scrolled back to the top even when nothing was highlighted.
    if (index < -1 || index >= GetItemCount() || (index == itemIndex_ && index != -1))
        return;
    if (GetItemCount() > 0) {
        // To the top first, so the list scrolls there before the highlight goes.
        if (index == -1)
            SetListItemIndex(0);
        SetListItemIndex(index);
    }
    // Set last because moving the list runs HandleSelectItem, which writes itemIndex_ too; on the
    // way to -1 it passes through 0. Without a list this is the only assignment.
    itemIndex_ = index;
}

void TcxCustomTextEditLookupData::SetItemIndex(int index)
{
    // While the list shows, only the highlight moves: SelectItem later makes it the value, and
    // CloseUp puts it back on the current key. Otherwise the step changes the value at once.
    if (IsListVisible() && !GetActiveProperties()->ImmediateUpdateText())
        InternalSetItemIndex(index);
    else
        SetCurrentKey(Variant(index));
}

void TcxCustomTextEditLookupData::SetCurrentKey(const Variant& key)
{
    const int previous = currentKey_;
    const int index = KeyIndex(key);
    InternalSetCurrentKey(index);
    // An editor that does not implement the owner interface is simply not locked.
    auto* owner = dynamic_cast<IcxTextEditLookupDataOwner*>(GetEdit());
    if (owner)
        owner->LockLookupDataTextChanged();
    // The pick's handlers may free the editor, and this with it.
    quelvo::sys::ScopeGuard unlock([owner, alive = EditAliveToken(GetEdit())] {
        // The owner pointer is the editor itself, so it may be used only while the token still
        // holds.
        if (owner && *alive)
            owner->UnlockLookupDataTextChanged();
    });
    // An index that was refused leaves currentKey_ equal to previous, so no pick is reported here,
    // and the range test below stops it as well.
    if (currentKey_ != previous) {
        DoSelectItem();
        return;
    }
    // The same key again: the editor shows the item's text again when it
    // no longer does exactly.
    if (index >= 0 && index < GetItemCount() && EditText() != GetItem(index))
        DoSelectItem();
}

void TcxCustomTextEditLookupData::SelectItem()
{
    if (itemIndex_ == -1)
        return;
    const int previous = currentKey_;
    const auto alive = EditAliveToken(GetEdit());
    SetCurrentKey(Variant(itemIndex_));
    // The token is tested first because currentKey_ is gone once a handler has freed the editor.
    if (*alive && currentKey_ == previous)
        DoSelectItem();  // choosing the current item again is still reported
}

// ---- search ------------------------------------------------------------------------

bool TcxCustomTextEditLookupData::Locate(std::string& text, std::string& tail, bool next)
{
    return InternalLocate(text, tail, next, false);
}

bool TcxCustomTextEditLookupData::InternalLocate(std::string& text, std::string& tail, bool next,
                                                 bool textChangeSearch)
{
    const int count = GetItemCount();
    if (count == 0) {
        NotFound(text, textChangeSearch);
        return false;
    }
    // In this mode a text set from outside must equal a whole item; the beginning of an item is
    // not enough. Typing still searches by prefix.
    if (textChangeSearch && GetActiveProperties()->MRUMode()) {
        const int index = IndexOf(text);
        if (index == -1) {
            InternalSetCurrentKey(-1);
            return false;
        }
        tail.clear();
        InternalSetCurrentKey(index);
        return true;
    }
    // Lengths are counted in characters, not bytes, so an item is never cut inside a UTF-8
    // sequence and a letter may take a different number of bytes in the other case.
    const std::size_t length = quelvo::sys::Utf8CharacterCount(text);
    const std::string wanted = AnsiUpperCase(text);
    // With next set, the search starts below the highlight: from row 2 it first tries row 3. It
    // does not wrap round. Empty text has length 0 and matches nothing.
    for (int i = (next ? itemIndex_ : -1) + 1; length > 0 && i < count; ++i) {
        const std::string item = GetItem(i);
        const std::size_t prefix = quelvo::sys::Utf8CharactersBytes(item, length);
        // The count test drops items shorter than the text.
        if (quelvo::sys::Utf8CharacterCount(item.substr(0, prefix)) != length || AnsiUpperCase(item.substr(0, prefix)) != wanted)
            continue;
        // For the text "ap" and the item "Apple", text becomes "Ap" and tail "ple", which the
        // editor shows selected after it.
        text = item.substr(0, prefix);  // the item's letter case replaces the typed one
        tail = item.substr(prefix);
        InternalSetCurrentKey(i);
        return true;
    }
    NotFound(text, textChangeSearch);
    return false;
}

void TcxCustomTextEditLookupData::NotFound(const std::string& text, bool textChangeSearch)
{
    // Decides whether a miss loses the current key. The two list styles keep it while the user
    // types, since the character may be refused; an edit list drops it for an emptied text unless
    // one of its items is empty. Other styles always drop it.
    bool reset = true;
    switch (GetActiveProperties()->GetEditingStyle()) {
    case esEditList: reset = textChangeSearch || (text.empty() && IndexOf("") == -1); break;
    case esFixedList: reset = textChangeSearch; break;
    default: break;
    }
    if (reset)
        InternalSetCurrentKey(-1);
}

void TcxCustomTextEditLookupData::TextChanged()
{
    // During the user's own editing the key press code does the locating, so a second search here
    // is left out.
    if (GetEdit()->IsInsideEditing())
        return;
    const std::string text = EditText();
    // The picked row that reads as the text is the text's item: while an
    // open list's pick has moved on, the value's item follows it there.
    if (itemIndex_ >= 0 && itemIndex_ < GetItemCount() && SameText(GetItem(itemIndex_), text)) {
        // Keeping this row matters when several items read the same: a search from the top would
        // jump to the first of them.
        InternalSetCurrentKey(itemIndex_);
        return;
    }
    // Works on a copy because the search rewrites its text with the item's case; the editor's own
    // text stays as it is.
    std::string located = text, tail;
    InternalLocate(located, tail, false, true);
}

// ---- stepping ----------------------------------------------------------------------

int TcxCustomTextEditLookupData::GoTarget(TcxEditLookupDataGoDirection direction, bool circular, int i)
{
    const int n = GetItemCount();
    // A page step moves p - 1 rows, so one row stays in common. With p = 8, row 10 goes up to 3 or
    // down to 17.
    const int p = GetActiveProperties()->GetDropDownPageRowCount();
    switch (direction) {
    case egdBegin: return 0;
    case egdEnd: return n - 1;
    case egdNext: return i + 1 < n ? i + 1 : circular ? 0 : i;
    case egdPrev: return i - 1 >= 0 ? i - 1 : circular ? n - 1 : i;
    case egdPageUp:
        if (i == -1)
            return circular ? n - 1 : i;
        // A page that would pass the top stops at row 0; only a circular step already standing on
        // row 0 wraps to the last row. Page down mirrors this at the other end.
        if (i - p + 1 >= 0)
            return i - p + 1;
        return circular && i == 0 ? n - 1 : 0;
    case egdPageDown: {
        // With no row chosen, the first page down lands on the last row of the first page, row 7
        // when p is 8.
        const int target = i == -1 ? p - 1 : i + p - 1;
        if (target < n)
            return target;
        return circular && i == n - 1 ? 0 : n - 1;
    }
    }
    return i;
}

void TcxCustomTextEditLookupData::Go(TcxEditLookupDataGoDirection direction, bool circular)
{
    // GoTarget needs at least one item, as it would otherwise return -1 or 0 for an empty list.
    if (GetItemCount() == 0)
        return;
    // Steps start at the highlight, which can be away from the current key while the list is open.
    const int start = itemIndex_ != -1 ? itemIndex_ : currentKey_;
    SetItemIndex(GoTarget(direction, circular, start));
}

// ---- TcxCustomEditListBox ----------------------------------------------------------

TClass TcxCustomEditListBox::StaticClass()
{
    return DefineClass<TcxCustomEditListBox, TcxCustomInnerListBox>("TcxCustomEditListBox");
}

void TcxCustomEditListBox::Construct(TComponent* owner)
{
    TcxCustomInnerListBox::Construct(owner);
    // With this style Windows asks for each row's height through MeasureItem, so a derived list
    // can vary it by overriding GetItemHeight.
    SetStyle(lbOwnerDrawVariable);
    SetBorderStyle(bsNone);
    hotTrack_ = true;
}

void TcxCustomEditListBox::DoSelectItem()
{
    SetExternalScrollBarsParameters();
    // The event comes last, as its handler may free the list.
    OnSelectItem(this);
}

void TcxCustomEditListBox::SetItemIndex(int index)
{
    auto alive = AliveToken();
    TcxCustomInnerListBox::SetItemIndex(index);
    if (*alive)
        DoSelectItem();
}

void TcxCustomEditListBox::Click()
{
    auto alive = AliveToken();
    TcxCustomInnerListBox::Click();
    if (*alive)
        DoSelectItem();
}

// Returning true tells DrawItem that the whole row, background included, has been painted.
bool TcxCustomEditListBox::DoDrawItem(int, const RECT&, TOwnerDrawState) { return false; }

int TcxCustomEditListBox::GetHeight(int rowCount) { return rowCount * GetItemHeight(); }

std::string TcxCustomEditListBox::GetItem(int index) { return Items()->Strings(index); }

int TcxCustomEditListBox::GetItemHeight(int) { return GetDefaultItemHeight(); }

int TcxCustomEditListBox::GetDefaultItemHeight() { return MeasureText("Wg").cy; }

int TcxCustomEditListBox::GetItemWidth(int index) { return MeasureText(GetItem(index)).cx; }

// The list's canvas draws only while an item paints: measuring takes a
// device context of its own.
SIZE TcxCustomEditListBox::MeasureText(const std::string& text)
{
    // Without a window of its own the list measures on the screen's device context, which GetDC
    // returns for null.
    HWND wnd = HandleAllocated() ? Handle() : nullptr;
    HDC dc = GetDC(wnd);
    quelvo::sys::ScopeGuard release([wnd, dc] { ReleaseDC(wnd, dc); });
    ObjectPtr<TCanvas> canvas = MakeObject<TCanvas>();
    canvas->SetHandle(dc);
    // Guards run in reverse order, so the canvas lets go of the device context before it is
    // released.
    quelvo::sys::ScopeGuard detach([&canvas] { canvas->SetHandle(nullptr); });
    canvas->Font()->Assign(Font());
    return SIZE{canvas->TextWidth(text), canvas->TextHeight(text)};
}

bool TcxCustomEditListBox::IsVisible() { return HandleAllocated() && IsWindowVisible(Handle()); }

void TcxCustomEditListBox::SetItemCount(int count)
{
    TStrings* items = Items();
    items->BeginUpdate();
    quelvo::sys::ScopeGuard done([items] { items->EndUpdate(); });
    while (items->Count() < count)
        items->Add({});
    // Rows are added and removed at the end, so the remaining ones keep their indexes; a negative
    // count empties the list.
    while (items->Count() > std::max(count, 0))
        items->Delete(items->Count() - 1);
}

void TcxCustomEditListBox::MeasureItem(int index, int& height) { height = GetItemHeight(index); }

void TcxCustomEditListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state)
{
    if (DoDrawItem(index, rect, state))
        return;
    TCanvas* canvas = Canvas();
    // The background is filled before the index is tested, so a call without a valid item still
    // leaves a clean area.
    canvas->FillRect(rect);
    if (index < 0 || index >= Items()->Count())
        return;
    canvas->Brush()->SetStyle(bsClear);
    RECT r = rect;
    // The inset sits on the side the text is aligned to.
    if (UseRightToLeftAlignment(*this))
        r.right -= 2;
    else
        r.left += 2;
    canvas->DrawText(GetItem(index), r, DrawTextBiDiModeFlags(*this, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX));
}

void TcxCustomEditListBox::MouseMove(TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TcxCustomInnerListBox::MouseMove(shift, x, y);
    // While the list holds the mouse capture, as during a press, hot tracking stays out of the
    // way.
    if (!*alive || !hotTrack_ || !HandleAllocated() || GetCapture() == Handle())
        return;
    const int index = ItemAtPos(POINT{x, y}, true);
    // Moves within one row are skipped, as SetItemIndex would raise the select event for each of
    // them.
    if (index != -1 && index != ItemIndex())
        SetItemIndex(index);
}

bool TcxCustomEditListBox::DoMouseWheel(TShiftState shift, int wheelDelta, POINT mousePos)
{
    auto alive = AliveToken();
    if (TcxCustomInnerListBox::DoMouseWheel(shift, wheelDelta, mousePos))
        return true;
    if (!*alive || !HandleAllocated())
        return false;
    UINT lines = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const WPARAM code = wheelDelta > 0 ? SB_LINEUP : SB_LINEDOWN;
    // The token is tested before every message, since handling a scroll may free the list and its
    // handle.
    for (UINT i = 0; i < lines && *alive; ++i)
        SendMessageA(Handle(), WM_VSCROLL, code, 0);
    return true;
}

// Shown, the list draws as focused while the focus stays in the editor.
void TcxCustomEditListBox::Dispatch(TMessage& m)
{
    auto alive = AliveToken();
    TcxCustomInnerListBox::Dispatch(m);
    if (m.Msg != CM_SHOWINGCHANGED || !*alive || !Showing() || !HandleAllocated())
        return;
    TMessage focus;
    focus.Msg = WM_SETFOCUS;
    // Handed straight to the default handling, past Dispatch, so the list box draws its focused
    // look without a real change of focus.
    TcxCustomInnerListBox::DefaultHandler(focus);
}
