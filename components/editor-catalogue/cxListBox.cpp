/*
 * Wraps an inner list box in a container control that can be bound to a data field. Clicks and
 * keys that would move the selection first ask the binding for edit mode and are dropped when it
 * refuses. DataChange selects the row whose text equals the stored value, UpdateData writes the
 * selected row's text back, and leaving the control posts it. The outer control also handles
 * sizing, rounding its height to whole rows on request. Handlers run along the way may free the
 * control, so several methods take an alive token first and test it before touching members again.
 */
#include "components/editor-catalogue/cxListBox.h"
#include "components/editors/cxEditStyles.h"

#include <algorithm>

#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// First and last, both included, of the message numbers that WndProc hands to the inner list's
// window.
constexpr UINT kFirstListBoxMessage = 0x0180;
constexpr UINT kLastListBoxMessage = 0x01B0;
constexpr WORD kSelectionChange = 1;

// Relies on the virtual-key codes being consecutive from Page Up through Page Down, End, Home,
// Left, Up and Right to Down.
bool IsNavigationKey(WORD key) { return key >= VK_PRIOR && key <= VK_DOWN; }

}  // namespace

// ---- TcxInnerListBox -------------------------------------------------------------------------

TClass TcxInnerListBox::StaticClass()
{
    return DefineClass<TcxInnerListBox, TcxCustomInnerListBox>("TcxInnerListBox");
}

// Callers test the result for null. Without an outer list box, clicks go ahead as in a plain list,
// while actions are declined.
TcxListBox* TcxInnerListBox::ListBox() const { return As<TcxListBox>(Owner()); }

// More than a query: it asks the binding to go into edit mode, so it belongs right before a change
// of selection and not in code that merely wants to know.
bool TcxInnerListBox::SetEditMode() const
{
    TcxListBox* box = ListBox();
    return !box || box->DataBinding()->SetEditMode();
}

bool TcxInnerListBox::ExecuteAction(TComponent* action)
{
    TcxListBox* box = ListBox();
    return box && box->DataBinding()->ExecuteAction(action);
}

bool TcxInnerListBox::UpdateAction(TComponent* action)
{
    TcxListBox* box = ListBox();
    return box && box->DataBinding()->UpdateAction(action);
}

// The outer control answers for the pair, so the inner list does not accept a focus its container
// would refuse.
bool TcxInnerListBox::CanFocus()
{
    TcxListBox* box = ListBox();
    return box ? box->CanFocusEx() : TcxCustomInnerListBox::CanFocus();
}

void TcxInnerListBox::Click()
{
    if (SetEditMode()) TcxCustomInnerListBox::Click();
}

void TcxInnerListBox::CreateWindowHandle(const TCreateParams& params)
{
    TcxCustomInnerListBox::CreateWindowHandle(params);
    // Comes after the base call because the window has to exist by then, and runs again each time
    // the window is recreated, as after a font change.
    SetExternalScrollBarsParameters();
}

void TcxInnerListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state)
{
    TcxListBox* box = ListBox();
    // True means a handler took over the row. The default drawing is then skipped altogether, so
    // the handler has to paint the whole row.
    if (box && box->DrawItem(cxCanvas(), index, rect, state)) return;
    TcxCustomInnerListBox::DrawItem(index, rect, state);
}

void TcxInnerListBox::WndProc(TMessage& m)
{
    if (m.Msg == WM_LBUTTONDOWN) return WMLButtonDown(m);
    TcxCustomInnerListBox::WndProc(m);
}

// A list that may not be edited takes the focus and reports the press,
// but keeps its selection.
void TcxInnerListBox::WMLButtonDown(TMessage& m)
{
    auto alive = AliveToken();
    if (SetEditMode()) return TcxCustomInnerListBox::WndProc(m);
    // Asking for edit mode runs the binding's code, which may free this control; SetFocus may do
    // the same, hence the second test below.
    if (!*alive) return;
    SetFocus();
    // Passing the message to the base would let the list select the row, so the press is reported
    // by hand with the key state and position the message carries.
    if (*alive) MouseDown(mbLeft, KeysToShiftState(m.WParam), MessageX(m.LParam), MessageY(m.LParam));
}

// ---- TcxListBox ------------------------------------------------------------------------------

TClass TcxListBox::StaticClass()
{
    using L = TcxListBox;
    return DefineClass<TcxListBox, TcxContainer>("TcxListBox", [](ClassBuilder<TcxListBox>& b) {
        b.Property("Columns", &L::Columns, &L::SetColumns).Default(0);
        b.Property("ExtendedSelect", &L::ExtendedSelect, &L::SetExtendedSelect).Default(true);
        b.Property("ItemHeight", &L::ItemHeight, &L::SetItemHeight);
        b.Property("Items", &L::Items, &L::SetItems);
        b.Property("ListStyle", &L::ListStyle, &L::SetListStyle).Default(lbStandard);
        b.Property("MultiSelect", &L::MultiSelect, &L::SetMultiSelect).Default(false);
        b.Property("Sorted", &L::Sorted, &L::SetSorted).Default(false);
        PublishEditStyles(b);
        b.Property("AutoComplete", &L::AutoComplete, &L::SetAutoComplete).Default(true);
        b.Property("IntegralHeight", &L::IntegralHeight, &L::SetIntegralHeight).Default(false);
        b.Property("ScrollWidth", &L::ScrollWidth, &L::SetScrollWidth).Default(0);
        b.Property("TabWidth", &L::TabWidth, &L::SetTabWidth).Default(0);
        b.EventProperty("OnDrawItem", &L::OnDrawItem);
        b.EventProperty("OnMeasureItem", [](L& l) -> TcxListBoxMeasureItemEvent& { return l.onMeasureItem_; });
        // The virtual list's events live in the inner list box.
        b.EventProperty("OnData", [](L& l) -> TLBGetDataEvent& { return l.innerListBox_->OnData; });
        b.EventProperty("OnDataFind", [](L& l) -> TLBFindDataEvent& { return l.innerListBox_->OnDataFind; });
        b.EventProperty("OnDataObject", [](L& l) -> TLBGetDataObjectEvent& { return l.innerListBox_->OnDataObject; });
    });
}

void TcxListBox::Construct(TComponent* owner)
{
    TcxContainer::Construct(owner);
    // The binding comes before the inner list, whose edit checks go through it. The opposite case,
    // a data event arriving before the list exists, is caught by the null test in DataChange.
    dataBinding_.reset(CreateInstance<TcxCustomDataBinding>(GetDataBindingClass(), this, this));
    dataBinding_->OnDataChange = TcxDataBindingNotifyEvent::Bind(this, &TcxListBox::DataChangeHandler);
    dataBinding_->OnDataSetChange = TcxDataBindingNotifyEvent::Bind(this, &TcxListBox::DataSetChangeHandler);
    dataBinding_->OnUpdateData = TcxDataBindingNotifyEvent::Bind(this, &TcxListBox::UpdateDataHandler);
    // Passing this control as owner is what lets TcxInnerListBox::ListBox find its way back here.
    innerListBox_ = CreateInstance<TcxInnerListBox>(GetInnerListBoxClass(), static_cast<TComponent*>(this));
    innerListBox_->SetBorderStyle(bsNone);
    innerListBox_->SetParent(this);
    innerListBox_->SetContainer(this);
    // The pair should be one stop in the tab order, and the outer control is that stop.
    innerListBox_->SetTabStop(false);
    SetInnerControl(innerListBox_);
    innerListBox_->LookAndFeel()->SetMasterLookAndFeel(Style()->LookAndFeel());
    // Heights are asked of the inner list through the control, whose
    // handler a form resource may set without a setter.
    innerListBox_->OnMeasureItem = TMeasureItemEvent::Bind(this, &TcxListBox::DoMeasureItem);
    // Comes last so that innerListBox_ is already set for the sizing code, which skips its work
    // without it.
    SetBounds(Left(), Top(), 121, 97);
}

void TcxListBox::Destroy()
{
    TControl* inner = innerListBox_;
    // Cleared before the inner list is freed, so that a message or data event arriving during the
    // teardown finds null and leaves it alone.
    innerListBox_ = nullptr;
    SetInnerControl(nullptr);
    if (inner) inner->Free();
    // Released after the inner list, whose edit checks still reach for the binding while it
    // exists.
    dataBinding_.reset();
    TcxContainer::Destroy();
}

void TcxListBox::SetColumns(int value)
{
    innerListBox_->SetColumns(value);
    // A list with columns scrolls sideways instead of down, so the scroll bars have to be set up
    // afresh.
    innerListBox_->SetExternalScrollBarsParameters();
}

void TcxListBox::SetItems(TStrings* value)
{
    innerListBox_->SetItems(value);
    // The old selection means nothing in the new list, so the stored value is looked up again
    // among the new items.
    dataBinding_->DataChange();
}

void TcxListBox::AddItem(const std::string& text, TObject* object)
{
    innerListBox_->Items()->AddObject(text, object);
}

int TcxListBox::ItemAtPos(POINT pos, bool existing) const
{
    // The inner list counts from its own corner. With it at (2, 2), the point (10, 30) of this
    // control becomes (8, 28) there; ItemRect shifts the other way.
    return innerListBox_->ItemAtPos(POINT{pos.x - innerListBox_->Left(), pos.y - innerListBox_->Top()}, existing);
}

RECT TcxListBox::ItemRect(int index) const
{
    RECT r = innerListBox_->ItemRect(index);
    OffsetRect(&r, innerListBox_->Left(), innerListBox_->Top());
    return r;
}

// ---- drawing and measuring -------------------------------------------------------------------

bool TcxListBox::DrawItem(TcxCanvas* canvas, int index, const RECT& rect, TOwnerDrawState state)
{
    if (!OnDrawItem) return false;
    OnDrawItem(this, canvas, index, rect, state);
    return true;
}

void TcxListBox::SetOnMeasureItem(const TcxListBoxMeasureItemEvent& value)
{
    onMeasureItem_ = value;
}

// The handler sees the outer control as sender, not the inner list that raised the event.
void TcxListBox::DoMeasureItem(TWinControl*, int index, int& height) { onMeasureItem_(this, index, height); }

// ---- size ------------------------------------------------------------------------------------

void TcxListBox::SetIntegralHeight(bool value)
{
    if (integralHeight_ == value) return;
    integralHeight_ = value;
    SetSize();
}

bool TcxListBox::IntegralHeightApplies() const
{
    // With left, right or client alignment the parent dictates the height, so rounding would fight
    // it. Top and bottom alignment leave the height to the control and are still rounded.
    return integralHeight_ && !IsLoading() && Align() != alLeft && Align() != alRight && Align() != alClient;
}

int TcxListBox::OptimalItemHeight(int index)
{
    switch (ListStyle()) {
    case lbStandard:
    // These two styles take the row height from the font and ignore ItemHeight.
    case lbVirtual: return ActiveCanvas()->FontHeight(Font());
    case lbOwnerDrawVariable: {
        // Preset, so that a handler which leaves the height alone keeps the usual one.
        int height = ItemHeight();
        // GetOptimalHeight walks on past the last item when the control is taller than its
        // content. Such rows have no item to ask about and keep ItemHeight.
        if (index < Count()) innerListBox_->OnMeasureItem(innerListBox_, index, height);
        return height;
    }
    default: return ItemHeight();
    }
}

// The control's height for itemsHeight of items when shownItems of them fit.
int TcxListBox::OptimalCandidate(int itemsHeight, int shownItems, const RECT& border)
{
    // This sum already contains the top and bottom border, since GetOptimalHeight starts its
    // running total with them.
    int candidate = itemsHeight;
    int available = Width() - border.left - border.right;
    // A vertical scroll bar narrows the room and can thereby call for a horizontal one. Example:
    // width 121 with borders of 2 leaves 117, and a 17 pixel bar leaves 100. A ScrollWidth of 98
    // needs 102, which fits in 117 but not in 100, so the height of a horizontal bar is added.
    if (Count() > shownItems) available -= GetSystemMetrics(SM_CXVSCROLL);
    const int needed = ScrollWidth() > 0 ? ScrollWidth() + 4 : 0;
    if (needed > available) candidate += GetSystemMetrics(SM_CYHSCROLL);
    return candidate;
}

// Heights below 1 count as 1, so a zero height cannot keep the walk going
// for ever.
void TcxListBox::GetOptimalHeight(int& height)
{
    const RECT border = GetBorderExtent();
    int running = border.top + border.bottom;
    // Adds row after row until the wanted height is met or passed. Example without a horizontal
    // bar: borders of 2 and rows of 13 give 17, 30, 43 and so on up to 95 and 108. A wanted 97 is
    // passed at 108, so the result is 95.
    for (int i = 0;; ++i) {
        const int itemHeight = std::max(1, OptimalItemHeight(i));
        running += itemHeight;
        const int candidate = OptimalCandidate(running, i + 1, border);
        // A height that already fits is left as it is, so rounding a rounded height changes
        // nothing and CanResize and SetSize can both do it.
        if (candidate == height) return;
        if (candidate < height) continue;
        // Steps back to the last height that did not exceed the wish. When even the first row
        // exceeds it, that one row is kept: in the example a wanted 10 becomes 17.
        height = i > 0 ? OptimalCandidate(running - itemHeight, i, border) : candidate;
        return;
    }
}

bool TcxListBox::CanResize(int& newWidth, int& newHeight)
{
    if (!TcxContainer::CanResize(newWidth, newHeight)) return false;
    // Rounds after the base has had its say, so the result starts from the height the base
    // accepted. The null test is needed because measuring rows goes through the inner list.
    if (IntegralHeightApplies() && innerListBox_) GetOptimalHeight(newHeight);
    return true;
}

void TcxListBox::SetSize()
{
    if (IsLoading() || !innerListBox_) return;
    // Taken before anything moves, since RemovePendingMouseMoves compares it with the bounds after
    // the resize.
    const RECT oldInnerBounds = innerListBox_->BoundsRect();
    if (IntegralHeightApplies()) {
        int height = Height();
        GetOptimalHeight(height);
        SetHeight(height);
    }
    TcxContainer::SetSize();
    RemovePendingMouseMoves(oldInnerBounds);
}

// A moved list must not act on pointer positions from before the move.
void TcxListBox::RemovePendingMouseMoves(const RECT& oldInnerBounds)
{
    if (!innerListBox_ || !innerListBox_->HandleAllocated()) return;
    const RECT bounds = innerListBox_->BoundsRect();
    if (EqualRect(&bounds, &oldInnerBounds)) return;
    MSG msg{};
    // The filter takes mouse moves for the list and leaves clicks and keys queued. The body is
    // empty because taking the message off the queue is all that is wanted.
    while (PeekMessageA(&msg, innerListBox_->Handle(), WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
}

// The new font's handlers may free the list box.
void TcxListBox::FontChanged()
{
    const auto alive = AliveToken();
    TcxContainer::FontChanged();
    if (!*alive) return;
    // Row heights can come from the font, so an integral height has to be worked out anew before
    // the window is rebuilt.
    SetSize();
    if (innerListBox_ && innerListBox_->HandleAllocated()) innerListBox_->RecreateWnd();
}

// ---- messages --------------------------------------------------------------------------------

void TcxListBox::WndProc(TMessage& m)
{
    // Lets other code send list box messages to this control's window as if it were the list
    // itself; the inner list's answer goes back as the result.
    if (innerListBox_ && m.Msg >= kFirstListBoxMessage && m.Msg <= kLastListBoxMessage) {
        m.Result = SendMessageA(innerListBox_->Handle(), m.Msg, m.WParam, m.LParam);
        return;
    }
    auto alive = AliveToken();
    TcxContainer::WndProc(m);
    // The inner list reports a new selection to its parent window, which is this one. The
    // selection may have scrolled the list, so the scroll bars are brought up to date.
    if (*alive && innerListBox_ && m.Msg == WM_COMMAND && HIWORD(m.WParam) == kSelectionChange)
        innerListBox_->SetExternalScrollBarsParameters();
}

bool TcxListBox::IsInternalControl(TControl* control)
{
    // While there is no inner list, in set-up and teardown, whatever control is asked about counts
    // as internal.
    if (!innerListBox_) return true;
    // The test for null comes first because a missing scroll bar is null too, and the comparison
    // would then take no control at all for an internal one.
    if (control && (control == innerListBox_->HScrollBar() || control == innerListBox_->VScrollBar())) return true;
    return TcxContainer::IsInternalControl(control);
}

// ---- value exchange with the binding ---------------------------------------------------------

void TcxListBox::DataChange()
{
    if (!innerListBox_) return;
    if (!dataBinding_->IsDataSourceLive()) return SetItemIndex(-1);
    const Variant value = dataBinding_->GetStoredValue(evsText, Focused());
    // The match is by text, not by position, so the stored value keeps its row when the items are
    // reordered. A text that is not in the list leaves no row selected.
    SetItemIndex(Items()->IndexOf(VarToStr(value)));
}

void TcxListBox::UpdateData()
{
    const int index = ItemIndex();
    // With no row selected an empty string is stored, because there is no item at index -1 to
    // read.
    dataBinding_->SetStoredValue(evsText, Variant(index < 0 ? std::string() : Items()->Get(index)));
}

void TcxListBox::KeyDown(WORD& key, TShiftState shift)
{
    auto alive = AliveToken();
    TcxContainer::KeyDown(key, shift);
    // Setting the key to 0 cancels it, so the selection stays put when the binding refuses. Other
    // keys pass without a check here.
    if (*alive && IsNavigationKey(key) && !dataBinding_->SetEditMode()) key = 0;
}

void TcxListBox::KeyPress(char& key)
{
    auto alive = AliveToken();
    TcxContainer::KeyPress(key);
    if (!*alive) return;
    // Escape drops the pending change. Characters from 32 up can move the selection by typing
    // ahead, so they need edit mode and are cancelled without it, while other control characters
    // such as Enter pass. The unsigned cast keeps codes above 127 on the printable side.
    if (key == 27) dataBinding_->Reset();
    else if (static_cast<unsigned char>(key) >= 32 && !dataBinding_->SetEditMode()) key = 0;
}

// A value the binding refuses keeps the focus here and reaches the caller.
void TcxListBox::DoExit()
{
    // The flag stops a second exit from starting while the first is still posting, for instance
    // when a handler moves the focus.
    if (GetIsDestroying() || exiting_) return;
    exiting_ = true;
    // The post's and the exit's handlers may free the list box.
    const auto alive = AliveToken();
    // Runs on a normal return and on an exception alike. It reads the token by reference, so alive
    // has to be declared before it: locals are destroyed in reverse order.
    quelvo::sys::ScopeGuard done([this, &alive] {
        if (*alive) exiting_ = false;
    });
    try {
        // Posts before the base exit runs, so a refused value leaves the control without its exit
        // having been announced.
        dataBinding_->UpdateDataSource();
    } catch (...) {
        if (*alive) SetFocus();
        throw;
    }
    if (*alive) TcxContainer::DoExit();
}
