// The combo box editor: its list of items in the popup, sized from the rows
// and the room on the screen, rows measured and painted by the application
// when it asks, clicks only from item changes, and double-click stepping
// through the items.
#include "components/editors/cxComboBox.h"

#include <algorithm>

#include "platform/system/scope_guard.h"

using namespace hostlib;

// ---- the list ----------------------------------------------------------------------

TClass TcxComboBoxListBox::StaticClass()
{
    return DefineClass<TcxComboBoxListBox, TcxCustomEditListBox>("TcxComboBoxListBox");
}

// Finds the editor by way of the popup window that parents the list. The result is null when the
// parent is no popup window or its owner is no combo box, so each caller tests it before use.
TcxCustomComboBox* TcxComboBoxListBox::Edit() const
{
    TWinControl* popup = Parent();
    auto* window = As<TcxCustomPopupWindow>(popup);
    return window ? As<TcxCustomComboBox>(window->OwnerControl()) : nullptr;
}

// The fixed height from the properties wins over the default when it is above 0. A measure handler
// then gets that value as its starting point and may overwrite it. A negative index asks for the
// plain height without calling the handler, which RecreateWindow relies on.
int TcxComboBoxListBox::GetItemHeight(int index)
{
    TcxCustomComboBox* edit = Edit();
    if (!edit)
        return TcxCustomEditListBox::GetItemHeight(index);
    const int fixed = edit->ActiveProperties()->ItemHeight();
    int height = fixed > 0 ? fixed : GetDefaultItemHeight();
    if (index >= 0 && edit->IsOnMeasureItemEventAssigned())
        edit->DoOnMeasureItem(index, nullptr, height);
    return height;
}

void TcxComboBoxListBox::MeasureItem(int index, int& height) { height = GetItemHeight(index); }

// Adds up the rows one by one because measured rows may differ in height. Rows of 16, 20 and 16
// give 52, and a count of 0 gives 0.
int TcxComboBoxListBox::GetHeight(int rowCount)
{
    int height = 0;
    for (int i = 0; i < rowCount; ++i)
        height += GetItemHeight(i);
    return height;
}

std::string TcxComboBoxListBox::GetItem(int index)
{
    TcxCustomComboBox* edit = Edit();
    return edit && edit->LookupData() ? edit->LookupData()->GetItem(index) : TcxCustomEditListBox::GetItem(index);
}

bool TcxComboBoxListBox::DoDrawItem(int index, const RECT& rect, TOwnerDrawState state)
{
    TcxCustomComboBox* edit = Edit();
    if (!edit || !edit->IsOnDrawItemEventAssigned())
        return TcxCustomEditListBox::DoDrawItem(index, rect, state);
    // The canvas wrapper is made for this one row, so a draw handler must not keep the pointer
    // after it returns. True is returned whatever the handler painted, since its event gives no
    // answer back.
    ObjectPtr<TcxCanvas> canvas(CreateObject<TcxCanvas>(Canvas()));
    edit->DoOnDrawItem(canvas.get(), index, rect, state);
    return true;
}

// Rows of one fixed height live in the window; measured rows need it made
// again whenever the measuring or the height changes.
void TcxComboBoxListBox::RecreateWindow()
{
    TcxCustomComboBox* edit = Edit();
    const bool measured = edit && edit->IsOnMeasureItemEventAssigned();
    // The 0 for measured rows is only a filler: it is not stored below, so the last fixed height
    // stays remembered while measuring is on.
    const int itemHeight = measured ? 0 : GetItemHeight(-1);
    // The first call rebuilds only for measured rows. Later calls rebuild each time while rows are
    // measured, once when measuring is switched off, and when the fixed height changes: 16 to 20
    // rebuilds, 16 to 16 does not.
    const bool rebuild =
        firstRecreation_ ? measured : measured || measured != prevMeasured_ || itemHeight != prevItemHeight_;
    if (rebuild)
        InternalRecreateWindow();
    firstRecreation_ = false;
    prevMeasured_ = measured;
    if (!measured)
        prevItemHeight_ = itemHeight;
}

void TcxComboBoxListBox::SetItemIndex(int index)
{
    // Set before the base call so that a mouse move following the selection cannot replace the
    // chosen row with the one under a resting pointer.
    ignoreNextMouseMove_ = true;
    TcxCustomEditListBox::SetItemIndex(index);
}

// Resizing by the popup's frame leaves the corner between the bars unpainted.
void TcxComboBoxListBox::Resize()
{
    // The base call may end with the list destroyed, so the token is read before Edit() touches
    // any member.
    auto alive = AliveToken();
    TcxCustomEditListBox::Resize();
    TcxCustomComboBox* edit = *alive ? Edit() : nullptr;
    if (edit && edit->HasPopupWindow())
        RepaintSizeGrip();
}

void TcxComboBoxListBox::MouseMove(TShiftState shift, int x, int y)
{
    // Swallows exactly one move; the flag is cleared first, so the next real movement selects rows
    // again.
    if (ignoreNextMouseMove_) {
        ignoreNextMouseMove_ = false;
        return;
    }
    auto alive = AliveToken();
    TcxCustomEditListBox::MouseMove(shift, x, y);
    // A row the mouse chose is where the mouse already is.
    if (*alive)
        ignoreNextMouseMove_ = false;
}

void TcxComboBoxListBox::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TcxCustomEditListBox::MouseUp(button, shift, x, y);
    if (!*alive || button != mbLeft)
        return;
    // A release that hits no row stops here, without selecting anything or closing the popup.
    const int index = ItemAtPos(POINT{x, y}, true);
    TcxCustomComboBox* edit = Edit();
    if (index == -1 || !edit)
        return;
    // Only a capture held by this list is released, so one that another window took during the
    // base handling is left alone.
    if (HandleAllocated() && GetCapture() == Handle())
        ReleaseCapture();
    // Selecting can run handlers that free the list, which is why the editor was fetched
    // beforehand and the popup is closed only if the list is still alive.
    SetItemIndex(index);
    if (*alive)
        edit->CloseUp(true);
}

// ---- the lookup data ---------------------------------------------------------------

TClass TcxComboBoxLookupData::StaticClass()
{
    return DefineClass<TcxComboBoxLookupData, TcxCustomTextEditLookupData>("TcxComboBoxLookupData");
}

void TcxComboBoxLookupData::Initialize(TWinControl* visualControlsParent)
{
    // The base call has to come first, because the list is asked for only after it. The list then
    // follows the look of the editor's popup controls.
    TcxCustomTextEditLookupData::Initialize(visualControlsParent);
    auto* edit = As<TcxCustomDropDownEdit>(GetEdit());
    if (ComboList() && edit)
        ComboList()->LookAndFeel()->SetMasterLookAndFeel(edit->PopupControlsLookAndFeel());
}

// The list shows at most DropDownRows rows, and only as many whole rows as
// the room given holds (at least one), so a list near a screen edge or
// asking for more rows than the screen has stays on the screen and scrolls
// to every item.
SIZE TcxComboBoxLookupData::GetVisualAreaPreferredSize(int maxHeight, int width)
{
    TcxComboBoxListBox* list = ComboList();
    if (!list)
        return SIZE{0, 0};
    const int count = GetItemCount();
    int textWidth = 0;
    for (int i = 0; i < count; ++i)
        textWidth = std::max(textWidth, list->GetItemWidth(i));
    textWidth += 4;
    // Going through 0 makes the second call a change of value even when the widest item is as wide
    // as last time.
    list->SetScrollWidth(0);
    list->SetScrollWidth(textWidth);
    // Works out the size for a given number of rows. The vertical bar is added first because it
    // can push the width over the limit: text of 100 with a limit of 110 fits alone, but with a
    // bar of 17 it becomes 117 and the height grows by a horizontal bar too.
    auto sizeOf = [&](int rows) {
        SIZE size{textWidth, list->GetHeight(rows)};
        if (count > rows)
            size.cx += GetSystemMetrics(SM_CXVSCROLL);
        // A width of 0 or less means no limit. The width itself is not cut here; exceeding the
        // limit only adds the height of the bar.
        if (width > 0 && size.cx > width)
            size.cy += GetSystemMetrics(SM_CYHSCROLL);
        return size;
    };
    // The row count is capped by the items and the page row count before the room is considered.
    // With 30 items of 16, a page of 8 and room for 100, 8 rows need 128, so 6 rows of 96 are
    // taken if no horizontal bar is needed.
    const int rows = MostRowsThatFit(std::min(count, GetActiveProperties()->GetDropDownPageRowCount()), maxHeight,
                                     [&](int n) { return sizeOf(n).cy; });
    return sizeOf(rows);
}

// The height snaps to whole rows and moves only once a drag passed a row.
bool TcxComboBoxLookupData::CanResizeVisualArea(SIZE& newSize, int maxHeight, int)
{
    TcxComboBoxListBox* list = ComboList();
    // Without a list, or with an unchanged size, the request passes as it came. The method returns
    // true on every path; corrections travel back through newSize.
    if (!list || (newSize.cx == list->Width() && newSize.cy == list->Height()))
        return true;
    const int count = GetItemCount();
    const int vbar = GetSystemMetrics(SM_CXVSCROLL);
    const int hbar = GetSystemMetrics(SM_CYHSCROLL);
    // Height of the first rows at the requested width. Fewer rows than items means a vertical bar,
    // which narrows the room and may bring in the horizontal bar.
    auto total = [&](int rows) {
        int t = list->GetHeight(rows);
        const int room = newSize.cx - (rows < count ? vbar : 0);
        if (list->ScrollWidth() > room)
            t += hbar;
        return t;
    };
    const bool limited = maxHeight > 0;
    // Stays at the full count when no row passes the requested height, so the list does not grow
    // beyond its last item. An empty list skips the loop and keeps 0 rows.
    int rows = count;
    for (int i = 1; i <= count; ++i) {
        const int t = total(i);
        if (t == newSize.cy && (!limited || t <= maxHeight)) {
            rows = i;
            break;
        }
        if (t > newSize.cy || (limited && t > maxHeight)) {
            // The first row that goes past the requested height is dropped when growing or over
            // the limit, and kept when shrinking. With rows of 16 and a height of 80, a drag to 90
            // stops at row 6 (96) and returns to 5 rows, while a drag to 70 stops at row 5 and
            // also stays at 80; only 64 gives 4 rows.
            const bool dropLast = (limited && t > maxHeight) || newSize.cy >= list->Height();
            rows = dropLast ? std::max(i - 1, 0) : i;
            break;
        }
    }
    newSize.cy = total(rows);
    const bool vertical = rows < count;
    const bool horizontal = list->ScrollWidth() > newSize.cx - (vertical ? vbar : 0);
    // The width never goes below one vertical bar width for each bar shown, so a bar of 17 gives
    // at least 34 when both are there.
    newSize.cx = std::max<int>(newSize.cx, (vertical ? vbar : 0) + (horizontal ? vbar : 0));
    return true;
}

// ---- the inner edit ----------------------------------------------------------------

TClass TcxCustomComboBoxInnerEdit::StaticClass()
{
    return DefineClass<TcxCustomComboBoxInnerEdit, TcxCustomDropDownInnerEdit>("TcxCustomComboBoxInnerEdit");
}

// Clicks come from item changes, not from the mouse.
void TcxCustomComboBoxInnerEdit::Dispatch(TMessage& m)
{
    // The flag has to go before the base sees the button release, or the base would raise a click
    // of its own besides the one from the item change.
    if (m.Msg == WM_LBUTTONUP)
        SetControlState(ControlState() - TControlState{csClicked});
    TcxCustomDropDownInnerEdit::Dispatch(m);
}

// ---- the editor --------------------------------------------------------------------

TClass TcxCustomComboBox::StaticClass() { return DefineClass<TcxCustomComboBox, TcxCustomDropDownEdit>("TcxCustomComboBox"); }

TClass TcxComboBox::StaticClass()
{
    return DefineClass<TcxComboBox, TcxCustomComboBox>("TcxComboBox", [](ClassBuilder<TcxComboBox>& b) {
        PublishTextEdit(b);
    });
}

TClass TcxCustomComboBoxProperties::GetContainerClass() { return TcxComboBox::StaticClass(); }
TClass TcxCustomComboBoxProperties::GetLookupDataClass() { return TcxComboBoxLookupData::StaticClass(); }

TClass TcxCustomComboBox::GetPropertiesClass() const { return TcxComboBoxProperties::StaticClass(); }
TClass TcxCustomComboBox::GetInnerEditClass() const { return TcxCustomComboBoxInnerEdit::StaticClass(); }

void TcxCustomComboBox::Construct(TComponent* owner)
{
    TcxCustomDropDownEdit::Construct(owner);
    // Done after the base construction so that the style set there cannot bring mouse clicks back.
    // DoClick is called explicitly from ChangeHandler and StepToNextItem instead.
    SetControlStyle(ControlStyle() - TControlStyle{csClickEvents});
}

void TcxCustomComboBox::Activate(TcxCustomEditData*& editData)
{
    TcxCustomDropDownEdit::Activate(editData);
    SynchronizeItemIndex();
}

// An editor without lookup data may still open; only lookup data that is present and empty keeps
// the popup shut.
bool TcxCustomComboBox::CanDropDown() { return !ILookupData() || !ILookupData()->IsEmpty(); }

void TcxCustomComboBox::SynchronizeItemIndex()
{
    if (ILookupData() && ActiveProperties()->UseLookupData())
        ILookupData()->TextChanged();
}

void TcxCustomComboBox::DoOnDrawItem(TcxCanvas* canvas, int index, const RECT& rect, TOwnerDrawState state)
{
    Properties()->OnDrawItem(this, canvas, index, rect, state);
    if (RepositoryItem())
        ActiveProperties()->OnDrawItem(this, canvas, index, rect, state);
}

void TcxCustomComboBox::DoOnMeasureItem(int index, TcxCanvas* canvas, int& height)
{
    // Both handlers work on the same height, so the repository item's handler sees the first
    // result and has the last word: 20 followed by 24 gives 24. The list passes a null canvas,
    // which handlers must expect.
    Properties()->OnMeasureItem(this, index, canvas, height);
    if (RepositoryItem())
        ActiveProperties()->OnMeasureItem(this, index, canvas, height);
}

bool TcxCustomComboBox::IsOnDrawItemEventAssigned()
{
    // One handler in either set of properties is enough to switch the list to application
    // painting.
    return static_cast<bool>(Properties()->OnDrawItem) || static_cast<bool>(ActiveProperties()->OnDrawItem);
}

bool TcxCustomComboBox::IsOnMeasureItemEventAssigned()
{
    return static_cast<bool>(Properties()->OnMeasureItem) || static_cast<bool>(ActiveProperties()->OnMeasureItem);
}

void TcxCustomComboBox::ResetPopupHeight()
{
    auto* data = DropDownEditData();
    // An in-place editor with a sizeable popup keeps the height in its own edit data; otherwise
    // the height lives in the properties, and that one is cleared.
    if (IsInplace() && ActiveProperties()->PopupSizeable() && data)
        data->SetHeight(0);
    else
        ActiveProperties()->SetPopupHeight(0);
}

TcxCustomEditViewData* TcxCustomComboBox::CreateViewData()
{
    TcxCustomEditViewData* viewData = TcxCustomDropDownEdit::CreateViewData();
    // The item index and the draw handler flag are copied over, so the view data holds a snapshot
    // taken when it was created.
    if (auto* combo = As<TcxCustomComboBoxViewData>(viewData)) {
        combo->EditItemIndex = ItemIndex();
        combo->EditHasDrawItemHandler = IsOnDrawItemEventAssigned();
    }
    return viewData;
}

void TcxCustomComboBox::ChangeHandler(TObject* sender)
{
    // The key is taken before any handler runs, since the click depends on comparing it with the
    // key at the end.
    const Variant previous = ILookupData() ? ILookupData()->GetCurrentKey() : Variant();
    // The change handlers may free the editor.
    const auto alive = AliveToken();
    LockClick(true);
    // Runs on every way out, after TextChanged as well, so one change gives at most one click: key
    // 2 to 3 clicks once, an unchanged key not at all. The token is declared before the guard and
    // therefore outlives it. The lock is lifted before DoClick.
    quelvo::sys::ScopeGuard fireClick([this, previous, &alive] {
        if (!*alive)
            return;
        LockClick(false);
        if (ILookupData() && !InternalVarEqualsExact(previous, ILookupData()->GetCurrentKey()))
            DoClick();
    });
    TcxCustomDropDownEdit::ChangeHandler(sender);
    if (!*alive)
        return;
    const TcxEditEditingStyle style = ActiveProperties()->GetEditingStyle();
    // With a closed popup, only the two list styles bring the lookup data in line with the text;
    // any other style leaves it alone until the popup is open.
    if (ILookupData() && !IsLookupDataTextChangedLocked() &&
        (HasPopupWindow() || style == esEditList || style == esFixedList))
        ILookupData()->TextChanged();
}

void TcxCustomComboBox::DblClick()
{
    // The double-click handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomDropDownEdit::DblClick();
    if (!*alive)
        return;
    // Despite its name this is a lock held to the end of the method, covering the step, its click
    // and the posting.
    ChangeEventsLock unlock(*this);
    if (!HasPopupWindow() && ActiveProperties()->Revertable() && ILookupData())
        StepToNextItem();
}

void TcxCustomComboBox::StepToNextItem()
{
    // Expects lookup data to be there, as DblClick has checked before calling.
    const Variant previous = ILookupData()->GetCurrentKey();
    {
        // The lock covers only the move itself. It must be gone before DoClick below, so that the
        // step gives one click and not one from the change as well.
        LockClick(true);
        quelvo::sys::ScopeGuard unlock([this] { LockClick(false); });
        ILookupData()->Go(egdNext, true);
    }
    // When the step leads back to the same key, as it can with a single item, there is neither a
    // click nor a post.
    if (InternalVarEqualsExact(ILookupData()->GetCurrentKey(), previous))
        return;
    DoClick();
    // Validation comes last, so it runs only if the value can be posted and immediate posting is
    // on.
    if (!CanPostEditValue() || !ActiveProperties()->ImmediatePost() || !ValidateEdit(true))
        return;
    InternalPostEditValue(false);
}

void TcxCustomComboBox::Dispatch(TMessage& m)
{
    // The release can reach the editor's own window as well as the inner edit, so the flag is
    // cleared here too.
    if (m.Msg == WM_LBUTTONUP)
        SetControlState(ControlState() - TControlState{csClicked});
    TcxCustomDropDownEdit::Dispatch(m);
}

// A drag started on the editor goes on in the open list.
void TcxCustomComboBox::MouseMove(TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    TcxCustomDropDownEdit::MouseMove(shift, x, y);
    if (!*alive || !HandleAllocated() || GetCapture() != Handle() || !HasPopupWindow() || !ComboLookupData())
        return;
    TcxComboBoxListBox* list = ComboLookupData()->ComboList();
    const POINT screen = ClientToScreen(POINT{x, y});
    if (!list || !list->HandleAllocated() || !LookupData()->IsMouseOverList(screen))
        return;
    const POINT p = list->ScreenToClient(screen);
    // The editor gives up the capture first so that the list can take it on the button press sent
    // next. The point is in the list's client coordinates, and the list then handles the rest of
    // the drag as if it had begun there.
    ReleaseCapture();
    SendMessageA(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

void TcxCustomComboBox::InitializePopupWindow()
{
    TcxCustomDropDownEdit::InitializePopupWindow();
    PopupWindow()->SetSysPanelStyle(ActiveProperties()->PopupSizeable());
}

void TcxCustomComboBox::PopupWindowShowed(TObject* sender)
{
    // The popup handler may free the editor.
    auto alive = AliveToken();
    TcxCustomDropDownEdit::PopupWindowShowed(sender);
    if (!*alive)
        return;
    TcxComboBoxListBox* list = ComboLookupData() ? ComboLookupData()->ComboList() : nullptr;
    // When the popup opens under a resting pointer, the first move is ignored, so the row beneath
    // it does not displace the current item.
    if (list && list->HandleAllocated() && LookupData()->IsMouseOverList(InternalGetCursorPos()))
        list->IgnoreNextMouseMove();
}

SIZE TcxCustomComboBox::GetPopupWindowClientPreferredSize()
{
    if (!ILookupData())
        return SIZE{0, 0};
    const RECT extent = PopupWindow()->ViewInfo()->GetBorderExtent();
    RECT bounds = GetPopupWindowOwnerControlBounds();
    // The bounds are relative to the parent, while the work area is in screen coordinates. Only
    // the position is shifted; the size stays the same.
    if (Parent()) {
        const POINT tl = Parent()->ClientToScreen(POINT{bounds.left, bounds.top});
        OffsetRect(&bounds, tl.x - bounds.left, tl.y - bounds.top);
    }
    const RECT areaAbove = GetDesktopWorkArea(POINT{bounds.left, bounds.top});
    // The list sits inside the popup's borders, so these are taken off the height here and off
    // each width below.
    const int room = PopupWindow()->LargestRoomBesideEditor() - (extent.top + extent.bottom);
    TcxCustomComboBoxProperties* properties = ActiveProperties();
    const int horizontal = extent.left + extent.right;
    // The editor's width is the default limit. A sizeable or auto-sized popup may use the whole
    // work area, and otherwise a PopupWidth of 1 or more replaces it: with borders of 1 on both
    // sides, an editor of 150 gives 148 and a PopupWidth of 200 gives 198.
    int width = (bounds.right - bounds.left) - horizontal;
    if (properties->PopupSizeable() || properties->PopupAutoSize())
        width = (areaAbove.right - areaAbove.left) - horizontal;
    else if (properties->PopupWidth() >= 1)
        width = properties->PopupWidth() - horizontal;
    return ILookupData()->GetVisualAreaPreferredSize(room, width);
}
