/*
 * Runs the mouse, keyboard, focus and dragging side of a control whose cells are edited in place.
 * A mouse event refreshes the hit test, whose item feeds hot tracking and hints and decides which
 * cell takes the focus or opens an editor. A key passes incremental search and the cell navigator
 * before the controller's own handling. SetFocusedRecordItem moves record and item together,
 * hiding the editor first and checking it again last. Application handlers may free the control
 * during such calls, so a copy of its alive token is tested before going on. A separate helper
 * shows the drag picture, moved by a mouse hook.
 */
#include "components/treelist/cxInplaceContainerControllers.h"

#include <algorithm>
#include <vector>

#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"
#include "platform/windows/x11/layered.h"

using namespace hostlib;
using quelvo::sys::ScopeGuard;

namespace {

constexpr const char* kDragImageClass = "TcxDragImageWindow";
// Window property that holds the helper's pointer: CreateImageWindow sets it, ImageWindowProc
// reads it back, and Destroy removes it.
constexpr const char* kDragImageProp = "cx.dragimagehelper";

} // namespace

// ---- hit test ----------------------------------------------------------------------------------

TClass TcxCustomHitTestController::StaticClass()
{
    return DefineClass<TcxCustomHitTestController, TObject>("TcxCustomHitTestController");
}

TcxEditingControl* TcxCustomHitTestController::GetControl() const { return controller_->EditingControl(); }

TcxCustomControlViewInfo* TcxCustomHitTestController::ViewInfo() const { return GetControl()->ViewInfo(); }

bool TcxCustomHitTestController::AllowDesignMouseEvents(int x, int y, TShiftState shift)
{
    // The answer is a fixed false, but the hit test is still brought up to this point for whoever
    // reads it next.
    RecalculateOnMouseEvent(x, y, shift);
    return false;
}

void TcxCustomHitTestController::ReCalculate() { ReCalculate(hitPoint_); }

void TcxCustomHitTestController::ReCalculate(const POINT& p)
{
    // Cleared ahead of the lock test, so that neither the early return nor the new calculation
    // starts from the state of an earlier point.
    ClearState();
    // Its rows are those of before the lock: what the last point hit lies
    // under this one no more than anything else does.
    if (GetControl()->IsLocked()) return ForgetHit();
    hitPoint_ = p;
    TcxCustomControlViewInfo* viewInfo = ViewInfo();
    // DoCalculate compares the point with the bounds of the edit cells, so a view info marked as
    // out of date has to be calculated first, or the point would be matched against old positions.
    if (viewInfo->GetState(cxvisCalculationNeeded)) viewInfo->Calculate();
    DoCalculate();
}

void TcxCustomHitTestController::RecalculateOnMouseEvent(int x, int y, TShiftState shift)
{
    shift_ = shift;
    // Bit 0 is raised for the span of this one recalculation. The guard takes it off on every way
    // out, an exception included, so that a later plain ReCalculate does not inherit it.
    hitState_ |= 1;
    ScopeGuard clear([this] { hitState_ &= ~std::uint64_t{1}; });
    ReCalculate(MouseEventPoint(POINT{x, y}));
}

void TcxCustomHitTestController::SetCoordinate(int index, int value)
{
    // Works on a copy: with hitPoint_ at (10, 20), index 0 and value 15 ask for (15, 20), and an
    // index other than 0 replaces y. hitPoint_ itself changes only if ReCalculate accepts the
    // point, which it does not do while the control is locked.
    POINT p = hitPoint_;
    (index == 0 ? p.x : p.y) = value;
    ReCalculate(p);
}

// True as soon as one bit of the code is set, not only when they all are: state 0x5 and code 0x6
// share bit 0x4, so the answer is true. The two 32-bit halves are tested separately and either one
// is enough. A code of 0 is never present.
bool TcxCustomHitTestController::GetHasCode(std::uint64_t code) const
{
    const auto low = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
    const auto high = [](std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); };
    return (low(hitState_) & low(code)) != 0 || (high(hitState_) & high(code)) != 0;
}

void TcxCustomHitTestController::SetHasCode(std::uint64_t code, bool value)
{
    if (GetHasCode(code) == value) return;
    // Taken before the assignment below, because HitCodeChanged is told the former state, of which
    // it receives the low 32 bits.
    const auto previous = static_cast<int>(static_cast<std::uint32_t>(hitState_));
    hitState_ = value ? (hitState_ | code) : (hitState_ & ~code);
    HitCodeChanged(previous);
}

void TcxCustomHitTestController::DoCalculate()
{
    TcxCustomControlViewInfo* viewInfo = ViewInfo();
    for (int i = 0; i < viewInfo->EditCellCount(); ++i) {
        TcxEditCellViewInfo* cell = viewInfo->EditCells(i);
        // The first cell that contains the point wins, so where cells overlap their order in the
        // view info decides. A point on no cell ends in SetHitTestItem(nullptr), which lets go of
        // the former item.
        if (cxPtInViewInfoItem(cell, hitPoint_)) return SetHitTestItem(cell);
    }
    SetHitTestItem(nullptr);
}

void TcxCustomHitTestController::SetHitTestItem(TObject* item)
{
    TObject* previous = hitTestItem_;
    hitTestItem_ = item;
    // Only a mouse event moves the hot element. The hint option is passed on first, because
    // SetHotElement may show a hint within the same call.
    if (IsMouseEvent()) {
        TcxHotTrackController* hot = controller_->HotTrackController();
        hot->SetShowHint(GetControl()->Options()->GetOptionsBehavior()->CellHints());
        hot->SetHotElement(item, hitPoint_);
    }
    // Raised last, when hitTestItem_ is already the new one, and only on a real change: moving
    // about inside one cell does not raise it again.
    if (item != previous) HitTestItemChanged(previous);
}

// The hot element is told whether or not the item is the hit item: a
// recalculation that is no mouse event moves the hit item on and leaves the
// hot element where the mouse last was.
void TcxCustomHitTestController::DestroyingItem(TObject* item)
{
    if (item == hitTestItem_) {
        hitTestItem_ = nullptr;
        ClearState();
    }
    // The hot track controller may be gone already, since the control controller's Destroy
    // releases it before the hit test.
    if (TcxHotTrackController* hot = controller_->HotTrackController()) hot->CheckDestroyingElement(item);
}

// ---- hot tracking -----------------------------------------------------------------------------

TClass TcxHotTrackController::StaticClass()
{
    return DefineClass<TcxHotTrackController, TObject>("TcxHotTrackController");
}

void TcxHotTrackController::Construct(TcxEditingControl* control)
{
    control_ = control;
    // Timer and hint window are created without an owner component, so the two smart pointers are
    // what frees them.
    hintTimer_.reset(CreateObject<TTimer>(static_cast<TComponent*>(nullptr)));
    ResetTimer();
    // The application may supply its own hint window class; the standard one serves when it has
    // none.
    TClass windowClass = Application->HintWindowClass() ? Application->HintWindowClass() : THintWindow::StaticClass();
    hintWindow_.reset(CreateInstance<THintWindow>(windowClass, static_cast<TComponent*>(nullptr)));
    hintWindow_->SetColor(Application->HintColor());
}

void TcxHotTrackController::Destroy()
{
    // The timer goes first, so that it cannot fire into a hint window that no longer exists.
    hintTimer_.reset();
    hintWindow_.reset();
    TObject::Destroy();
}

void TcxHotTrackController::UpdateState(TObject* element, const POINT& p)
{
    // The cast gives null for a null element as well as for one without hot tracking, so callers
    // may pass either.
    if (auto* hot = dynamic_cast<IcxHotTrackElement*>(element)) hot->UpdateHotTrackState(p);
}

void TcxHotTrackController::Clear()
{
    // Unlike SetHotElement(nullptr, ...), this forgets the element without calling its
    // UpdateHotTrackState, and it leaves hintElement_ as it is.
    prevHitPoint_ = POINT{-1, -1};
    prevElement_ = nullptr;
}

void TcxHotTrackController::SetHotElement(TObject* element, const POINT& p)
{
    if (control_->IsLocked()) return Clear();
    if (element != prevElement_) {
        // Going from A to B makes A the hint element, so the comparison below finds B different
        // and cancels A's hint; if B needs one, InternalShowHint then records B. Further moves
        // inside B find the two equal and leave the hint standing. The point (-1, -1) tells A that
        // the pointer has left it.
        hintElement_ = prevElement_;
        UpdateState(prevElement_, POINT{-1, -1});
        UpdateState(element, p);
    } else if (p.x != prevHitPoint_.x || p.y != prevHitPoint_.y) {
        UpdateState(element, p);
    }
    prevHitPoint_ = p;
    prevElement_ = element;
    if (element != hintElement_) CancelHint();
    if (HintNeeded()) InternalShowHint();
}

void TcxHotTrackController::CheckDestroyingElement(TObject* element)
{
    if (element != prevElement_ && element != hintElement_) return;
    // Both references are dropped before SetHotElement runs. Otherwise it would take the dying
    // element for the previous one and call UpdateHotTrackState on it.
    if (element == prevElement_) prevElement_ = nullptr;
    if (element == hintElement_) {
        CancelHint();
        hintElement_ = nullptr;
    }
    SetHotElement(nullptr, POINT{-1, -1});
}

// A hint only over the active form; an MDI parent form counts as active
// while the application is.
bool TcxHotTrackController::FormAllowsHint()
{
    TCustomForm* form = GetParentForm(control_);
    if (!form || form->Active()) return true;
    return form->FormStyle() == fsMDIForm && Application->Active();
}

bool TcxHotTrackController::CanShowHint()
{
    TcxCustomControlController* controller = control_->Controller();
    // The cheap reasons against a hint come first: hints switched off, a pressed mouse button, or
    // a form that does not allow one. Design mode and both kinds of dragging follow.
    if (!showHint_ || controller->MousePressed() || !FormAllowsHint()) return false;
    if (control_->IsDesigning() || control_->Dragging() || control_->DragAndDropState() != ddsNone) return false;
    // The cell under an open editor gets no hint, while other cells still do during editing.
    return !(controller->IsEditing() && controller->EditingController()->Edit() &&
             prevElement_ == controller->GetEditingViewInfo());
}

namespace {

// A monochrome bitmap's rows as a bottom-up DIB, rows padded to whole
// 32-bit words; empty when it cannot be read.
std::vector<BYTE> MonochromeRows(HBITMAP bitmap, const BITMAP& bm, int stride)
{
    std::vector<BYTE> bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(bm.bmHeight));
    struct {
        BITMAPINFOHEADER header;
        // A one-bit DIB has two colour entries and BITMAPINFO has room for one. GetDIBits fills in
        // the table, so without the second entry it would write past the structure.
        RGBQUAD colors[2];
    } format{};
    format.header.biSize = sizeof(BITMAPINFOHEADER);
    format.header.biWidth = bm.bmWidth;
    // A positive height asks for bottom-up rows, the order DrawnRows relies on when it takes the
    // first byte found for the lowest row.
    format.header.biHeight = bm.bmHeight;
    format.header.biPlanes = 1;
    format.header.biBitCount = 1;
    format.header.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    ScopeGuard freeDc([dc] { DeleteDC(dc); });
    if (!GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), bits.data(), reinterpret_cast<BITMAPINFO*>(&format),
                   DIB_RGB_COLORS))
        bits.clear();
    return bits;
}

// How many rows of the picture, counted from its top, reach down to the
// lowest one the mask draws: the AND mask (the last `width` rows of the
// bottom-up buffer) is scanned for a byte other than all-transparent, and
// a mask with nothing there falls back to the XOR part below it. The row
// is counted whole, wherever in it the first drawn byte lies. 0 when
// nothing is drawn.
int DrawnRows(const std::vector<BYTE>& bits, int width, int height, int stride)
{
    const auto begin = bits.begin();
    // For a colour cursor 32 wide the mask is 32 high and the AND part starts at 0. For a
    // monochrome one the mask is 64 high and, with a stride of 4, the AND part starts at byte 128.
    // A first drawn byte at offset 172 lies in buffer row 43, which gives 64 - 43 = 21 rows from
    // the top.
    const auto andStart = begin + static_cast<std::ptrdiff_t>(stride) * (height - width);
    auto found = std::find_if(andStart, bits.end(), [](BYTE b) { return b != 0xFF; });
    if (found == bits.end() && height >= 2 * width)
        if (auto x = std::find_if(begin, andStart, [](BYTE b) { return b != 0; }); x != andStart) found = x;
    if (found == bits.end()) return 0;
    return height - static_cast<int>((found - begin) / stride);
}

} // namespace

// The part of the pointer below its hot spot; a cursor without readable
// bitmaps counts as a whole system cursor.
int TcxHotTrackController::CursorOffset()
{
    ICONINFO info{};
    if (!GetIconInfo(GetCursor(), &info) || !info.hbmMask) return GetSystemMetrics(SM_CYCURSOR);
    // GetIconInfo hands over copies of the bitmaps that the caller must delete. Without this, each
    // hint placed below the pointer would leak GDI objects.
    ScopeGuard release([&info] {
        DeleteObject(info.hbmMask);
        if (info.hbmColor) DeleteObject(info.hbmColor);
    });
    BITMAP bm{};
    // A mask lower than it is wide would make height - width negative in DrawnRows and start its
    // scan before the buffer, so it gets the system cursor height instead.
    if (!GetObject(info.hbmMask, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight < bm.bmWidth)
        return GetSystemMetrics(SM_CYCURSOR);
    // One bit per pixel, rounded up to whole 32-bit words: a width of 32 gives 4 bytes, 33 gives 8
    // and 48 gives 8.
    const int stride = (bm.bmWidth + 31) / 32 * 4;
    const std::vector<BYTE> bits = MonochromeRows(info.hbmMask, bm, stride);
    const int rows = bits.empty() ? 0 : DrawnRows(bits, bm.bmWidth, bm.bmHeight, stride);
    if (rows == 0) return GetSystemMetrics(SM_CYCURSOR);
    // The hot spot is what the pointer position refers to, so only the rows below it count: 21
    // drawn rows with a hot spot at row 5 give an offset of 16.
    return rows - static_cast<int>(info.yHotspot);
}

bool TcxHotTrackController::HintNeeded()
{
    auto* element = dynamic_cast<IcxHotTrackElement*>(prevElement_);
    // An element without hot tracking, or none at all, ends here before the hint text and
    // rectangle are touched.
    if (!element || !CanShowHint()) return false;
    bool offsetHint = false;
    hint_.clear();
    TcxCanvas* canvas = cxScreenCanvas();
    if (!element->IsNeedHint(canvas, prevHitPoint_, hint_, hintMultiLine_, hintRect_, offsetHint)) return false;
    POINT p = control_->ClientToScreen(element->GetOrigin());
    if (offsetHint) p.y += CursorOffset();
    // The hint window takes the font the element chose on the screen canvas. This has to come
    // before CalcHintRect, which measures the text with the window's font.
    hintWindow_->Canvas()->Font()->Assign(canvas->Font());
    hintWindow_->Font()->Assign(canvas->Font());
    if (As<TcxEditCellViewInfo>(prevElement_)) {
        p.x -= 1;
        p.y -= 1;
    }
    hintRect_ = hintWindow_->CalcHintRect(Screen->Width(), hint_);
    // The measured rectangle is then moved to the element's origin on the screen, which already
    // includes the cursor offset and the one-pixel shift for edit cells.
    OffsetRect(&hintRect_, p.x, p.y);
    return true;
}

void TcxHotTrackController::InternalShowHint()
{
    // Neither a hint still on screen nor one already given for this element is shown again, so
    // small movements over the same cell do not make it flicker.
    if (hintVisible_ || hintElement_ == prevElement_) return;
    DoShowHint();
    hintElement_ = prevElement_;
    hintVisible_ = true;
    hintWindow_->ActivateHint(hintRect_, hint_);
    // The timer is stopped while its interval and handler are exchanged, so the full hiding delay
    // runs from now. A kHideHintWait of 0 leaves it off, and the hint then stays until it is
    // cancelled.
    hintTimer_->SetEnabled(false);
    hintTimer_->SetInterval(kHideHintWait);
    hintTimer_->OnTimer = TNotifyEvent::Bind(this, &TcxHotTrackController::HintTimerHide);
    hintTimer_->SetEnabled(kHideHintWait > 0);
}

void TcxHotTrackController::InternalHideHint()
{
    if (hintVisible_) DoHideHint();
    hintVisible_ = false;
    // Asking for HandleAllocated first avoids creating a window only to hide it. Both pointers are
    // tested because Destroy resets them.
    if (hintWindow_ && hintWindow_->HandleAllocated()) ShowWindow(hintWindow_->Handle(), SW_HIDE);
    if (hintTimer_) ResetTimer();
}

// Idle, the timer would show a hint after a pause; nothing starts it.
void TcxHotTrackController::ResetTimer()
{
    hintTimer_->SetEnabled(false);
    hintTimer_->SetInterval(kShowHintWait);
    hintTimer_->OnTimer = TNotifyEvent::Bind(this, &TcxHotTrackController::HintTimerShow);
}

// ---- cell navigator ---------------------------------------------------------------------------

TClass TcxCustomCellNavigator::StaticClass()
{
    return DefineClass<TcxCustomCellNavigator, TObject>("TcxCustomCellNavigator");
}

TcxControlDataController* TcxCustomCellNavigator::DataController() const { return controller_->DataController(); }

TcxCustomInplaceEditContainer* TcxCustomCellNavigator::ScanRow(bool forward, int rowIndex, int& cellIndex)
{
    // Walks along one row and changes the caller's cellIndex as it goes, until a container can
    // both take the focus and stop a Tab, or GetCellContainer returns null. On null, cellIndex is
    // left where the walk ended, so SelectCell sets it anew.
    const int step = forward ? 1 : -1;
    TcxCustomInplaceEditContainer* container = GetCellContainer(rowIndex, cellIndex);
    while (container && !(container->CanFocus() && container->CanTabStop())) {
        cellIndex += step;
        container = GetCellContainer(rowIndex, cellIndex);
    }
    return container;
}

TcxCustomInplaceEditContainer* TcxCustomCellNavigator::SelectCell(bool forward, bool nextRow, int& rowIndex,
                                                                  int& cellIndex)
{
    const int startCell = cellIndex;
    // A descendant whose rows wrap around would cycle for ever.
    for (int rows = 0; rows <= rowCount_ + 1; ++rows) {
        if (TcxCustomInplaceEditContainer* container = ScanRow(forward, rowIndex, cellIndex)) return container;
        // CalcNextRow gets the cell the search started from, not the place where the scan ran out.
        cellIndex = startCell;
        const int row = rowIndex;
        // Other rows are searched only if cycling is switched on and the caller has not changed
        // the row itself. Otherwise rowIndex stays the same and the search ends at the test below.
        if (controller_->GetFocusCellOnCycle() && !nextRow) CalcNextRow(forward, rowIndex, cellIndex);
        // A row added past the last one is focused as it comes; where that
        // handler freed the control or deleted the row, the index stays.
        if (rowIndex == row) return nullptr;
        const int count = GetCount(rowIndex);
        // An empty row that may be focused is a valid goal without a container. FocusNextCell
        // makes the same test to tell it from a failed search.
        if (count == 0 && MayFocusedEmptyRow(rowIndex)) return nullptr;
        // The new row is entered from the near end: with 4 cells, going forward starts at 0 and
        // going back starts at 3.
        cellIndex = forward ? 0 : count - 1;
    }
    return nullptr;
}

void TcxCustomCellNavigator::FocusNextCell(bool forward, bool nextRow, TShiftState shift)
{
    int row = 0, cell = 0;
    Init(row, cell, rowCount_);
    // Kept to return to if no valid place is found, and to see at the end whether anything moved.
    const int startRow = row, startCell = cell;
    // Moving past the last row may add one, whose focus handler may free the control.
    auto alive = controller_->ControlAlive();
    if (nextRow) CalcNextRow(forward, row, cell);
    else cell += forward ? 1 : -1;
    // The token is a shared flag that outlives the control. Once it reads false, the controller
    // and this navigator may be gone too, so no member may be used.
    if (!*alive) return;
    // Only a cell that takes the focus by Tab, or an empty row that may
    // be focused, is a place to go.
    TcxCustomInplaceEditContainer* container = SelectCell(forward, nextRow, row, cell);
    if (!*alive) return;
    const int count = GetCount(row);
    // Going forward from cell 2 of a three-cell row tries cell 3. If no container is found there
    // or in a later row, this is false, the start is restored and SetFocusCell is not called.
    const bool valid = (container && cxInRange(cell, 0, count - 1)) || (count == 0 && MayFocusedEmptyRow(row));
    if (!valid) {
        row = startRow;
        cell = startCell;
    }
    if (row != startRow || cell != startCell) SetFocusCell(row, cell, shift);
}

void TcxCustomCellNavigator::KeyDown(WORD& key, TShiftState shift)
{
    TcxCustomInplaceEditContainer* item = controller_->FocusedItem();
    switch (key) {
    case VK_TAB:
        FocusNextCell(!shift.Contains(ssShift), false, shift);
        key = 0;
        break;
    case VK_RETURN:
    case VK_F2:
        // Enter and F2 open the editor only without modifiers. The key is cleared only if editing
        // really began, so an Enter that opened nothing still reaches the controller, which may go
        // on to the next cell.
        if (!shift.Empty() || !item) break;
        item->SetEditing(true);
        if (item->Editing()) key = 0;
        break;
    case VK_LEFT:
    case VK_RIGHT:
        FocusNextCell(key == VK_RIGHT, false, shift);
        key = 0;
        break;
    case VK_UP:
    case VK_DOWN:
        FocusNextCell(key == VK_DOWN, true, shift);
        key = 0;
        break;
    default: break;
    }
}

void TcxCustomCellNavigator::KeyPress(char& key)
{
    // The cast matters for bytes of 0x80 and above, such as the lead byte of a UTF-8 character:
    // where char is signed they are negative and would fail the test c >= 32.
    const auto c = static_cast<unsigned char>(key);
    const bool opens = c == 8 || c == 22 || c == 24 || c >= 32;
    TcxCustomInplaceEditContainer* item = controller_->FocusedItem();
    if (!opens || !item) return;
    // The typed character goes along to the editor being opened, then is cleared here so that it
    // is not handled a second time.
    controller_->EditingController()->ShowEdit(item, key);
    key = 0;
}

// ---- design selection --------------------------------------------------------------------------

TClass cxDesignSelectionHelperClass = nullptr;

TClass TcxCustomDesignSelectionHelper::StaticClass()
{
    return DefineClass<TcxCustomDesignSelectionHelper, TObject>("TcxCustomDesignSelectionHelper");
}

TcxEditingControl* TcxCustomDesignSelectionHelper::GetControl() const { return controller_->EditingControl(); }

// ---- control controller: life -------------------------------------------------------------------

TClass TcxCustomControlController::StaticClass()
{
    return DefineClass<TcxCustomControlController, TObject>("TcxCustomControlController");
}

void TcxCustomControlController::Construct(TcxEditingControl* control)
{
    control_ = control;
    // The parts are created through classes the control names, so a descendant can replace any of
    // them without overriding this method. The navigator's class comes from the controller itself.
    editingController_.reset(CreateInstance<TcxEditingController>(control->GetEditingControllerClass(), this));
    hitTestController_.reset(CreateInstance<TcxCustomHitTestController>(control->GetHitTestControllerClass(), this));
    hotTrackController_.reset(CreateInstance<TcxHotTrackController>(control->GetHotTrackControllerClass(), control));
    navigator_.reset(CreateInstance<TcxCustomCellNavigator>(GetNavigatorClass(), this));
    if (control->IsDesigning() && cxDesignSelectionHelperClass)
        designSelectionHelper_.reset(
            CreateInstance<TcxCustomDesignSelectionHelper>(cxDesignSelectionHelperClass, this));
}

void TcxCustomControlController::Destroy()
{
    // The editing controller goes while hot tracking and hit test still exist, and the hit test
    // goes last.
    designSelectionHelper_.reset();
    navigator_.reset();
    editingController_.reset();
    hotTrackController_.reset();
    hitTestController_.reset();
    TObject::Destroy();
}

TClass TcxCustomControlController::GetNavigatorClass() { return TcxCustomCellNavigator::StaticClass(); }

TcxControlDataController* TcxCustomControlController::DataController() const { return control_->DataController(); }

IcxEditingControlOptions* TcxCustomControlController::Options() const { return control_->Options(); }

TcxCustomInplaceEditContainer* TcxCustomControlController::EditingItem() const
{
    // No editing controller, as before Construct or after Destroy has released it, counts as
    // nothing being edited; IsEditing answers by the same rule.
    return editingController_ ? editingController_->EditingItem() : nullptr;
}

void TcxCustomControlController::SetEditingItem(TcxCustomInplaceEditContainer* item)
{
    if (editingController_) editingController_->SetEditingItem(item);
}

bool TcxCustomControlController::IsEditing() const { return editingController_ && editingController_->IsEditing(); }

void TcxCustomControlController::Reset()
{
    // Reset goes further than Clear: it also posts an editor update and lets go of the hit item,
    // so that no reference to a replaced view info remains there.
    editingController_->PostEditUpdate();
    hitTestController_->ClearState();
    hitTestController_->ResetHitTestItem();
    hotTrackController_->Clear();
}

void TcxCustomControlController::Clear()
{
    hitTestController_->ClearState();
    hotTrackController_->Clear();
}

// ---- control controller: options -----------------------------------------------------------------

std::shared_ptr<const bool> TcxCustomControlController::ControlAlive() const { return control_->AliveToken(); }

bool TcxCustomControlController::GetAlwaysShowEditor() { return Options()->GetOptionsBehavior()->AlwaysShowEditor(); }
bool TcxCustomControlController::GetFocusCellOnCycle() { return Options()->GetOptionsBehavior()->FocusCellOnCycle(); }
bool TcxCustomControlController::GetGoToNextCellOnEnter() { return Options()->GetOptionsBehavior()->GoToNextCellOnEnter(); }
bool TcxCustomControlController::GetGoToNextCellOnTab() { return Options()->GetOptionsBehavior()->GoToNextCellOnTab(); }

bool TcxCustomControlController::GetImmediateEditor()
{
    TcxControlOptionsBehavior* b = Options()->GetOptionsBehavior();
    // With automatic dragging a mouse press may be the start of a drag, so the editor is not
    // opened at once unless the drag mode is manual.
    return (b->ImmediateEditor() || b->AlwaysShowEditor()) && control_->DragMode() == dmManual;
}

bool TcxCustomControlController::GetCancelEditingOnExit()
{
    TcxDataControllerEditState state = DataController()->GetEditState();
    TcxDataControllerEditState relevant;
    // Only these three kinds matter to the comparison below. A state of insert plus edit reduces
    // to insert alone and may be cancelled; insert plus modified does not, so a new record with
    // entries in it is kept.
    for (TcxDataControllerEditKind kind : {dceInsert, dceChanging, dceModified})
        if (state.Contains(kind)) relevant.Include(kind);
    return Options()->GetOptionsData()->CancelOnExit() && relevant == TcxDataControllerEditState{dceInsert};
}

void TcxCustomControlController::BehaviorChanged() { control_->ViewInfo()->UpdateSelection(); }

// ---- control controller: check edit and paint ------------------------------------------------------

void TcxCustomControlController::CheckEdit()
{
    // A posted check is dropped first, since this call does its work. The editor then opens only
    // if it is always shown and SetFocusedRecordItem has not suspended the checks.
    CancelCheckEditPost();
    if (editChecksEnabled_ && GetAlwaysShowEditor()) editingController_->ShowEdit(nullptr);
}

void TcxCustomControlController::PostShowEdit()
{
    TcxControlOptionsBehavior* b = Options()->GetOptionsBehavior();
    // A check is posted only over an edit cell, with no editor open and no drag under way. The
    // drag mode, which GetImmediateEditor also looks at, plays no part here.
    if (!IsEditing() && (b->ImmediateEditor() || b->AlwaysShowEditor()) && control_->DragAndDropState() == ddsNone &&
        hitTestController_->IsItemEditCell())
        PostCheckEdit();
}

void TcxCustomControlController::BeforePaint() { editingController_->CheckEditUpdatePost(); }

// ---- control controller: mouse ----------------------------------------------------------------------

void TcxCustomControlController::MouseEnter() { hitTestController_->ReCalculate(); }

void TcxCustomControlController::MouseLeave()
{
    HideHint();
    hitTestController_->RecalculateOnMouseEvent(-1, -1, TShiftState{});
    // Clears the hot element outright, whatever the recalculation for (-1, -1) came to.
    hotTrackController_->SetHotElement(nullptr, POINT{-1, -1});
}

void TcxCustomControlController::HideHint() { hotTrackController_->CancelHint(); }

void TcxCustomControlController::BeforeMouseDown(TMouseButton, TShiftState, int, int)
{
    // Remembered for EndDrag: by then the drag has hidden the editor, and IsEditing could no
    // longer tell that there was one.
    wasEditingAtMouseDown_ = IsEditing();
}

bool TcxCustomControlController::IsOnEditButton(TcxEditCellViewInfo* cell, int x, int y)
{
    if (!cell || !cell->ViewInfo() || control_->DragMode() != dmManual) return false;
    // The view info takes its own origin off the control's point.
    return cell->ViewInfo()->IsHotTrack(POINT{x, y});
}

void TcxCustomControlController::ShowEditOnMouseDown(TcxEditCellViewInfo* cell, TMouseButton button, bool onButton,
                                                     TShiftState shift, int x, int y)
{
    if (button != mbLeft) return;
    // Only a press on a button inside the cell passes its shift state and point to the editor.
    // Elsewhere an empty shift state and (-1, -1) go along, so the editor gets no click position.
    if (onButton) editingController_->ShowEdit(cell->GetEditContainer(), shift, x, y);
    else editingController_->ShowEdit(cell->GetEditContainer(), TShiftState{}, -1, -1);
}

void TcxCustomControlController::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    // The focus before the click is saved here, because the steps below move it. Comparing with it
    // later tells a click on the focused cell from one that brought the focus.
    const int prevRecord = GetFocusedRecordIndex();
    TcxCustomInplaceEditContainer* prevItem = focusedItem_;
    doubleClick_ = shift.Contains(ssDouble);
    clickedOnFocusedCell_ = false;
    editingController_->StopEditShowingTimer();
    TcxEditCellViewInfo* cell = hitTestController_->EditCellViewInfo();
    // Decided before MouseDown, whose handlers may scroll or rebuild the view. The cell is
    // remembered by record index and container rather than by its view info, which may not survive
    // that.
    const bool onButton = IsOnEditButton(cell, hitTestController_->HitPoint().x, hitTestController_->HitPoint().y);
    if (onButton) clickedCell_ = ClickedCell{cell->GetRecordIndex(), cell->GetEditContainer()};
    // The application's handlers may free the control on the way.
    auto alive = control_->AliveToken();
    MouseDown(button, shift, x, y);
    if (!*alive) return;
    // The cell is looked up again after the handlers, and once more after the focus has moved,
    // since either may scroll or lay out the rows. A view info from before must not be used after
    // them.
    hitTestController_->RecalculateOnMouseEvent(x, y, shift);
    cell = hitTestController_->EditCellViewInfo();
    if (button == mbMiddle || !cell) return;
    SetFocusedRecordItem(cell->GetRecordIndex(), cell->GetEditContainer());
    if (!*alive) return;
    hitTestController_->RecalculateOnMouseEvent(x, y, shift);
    cell = hitTestController_->EditCellViewInfo();
    if (!cell) return;
    // The button press counts only if the same record and container still lie under the pointer;
    // if the view moved meanwhile, another cell's editor is not opened by it.
    const bool sameCell = onButton && clickedCell_ == ClickedCell{cell->GetRecordIndex(), cell->GetEditContainer()};
    const POINT at = hitTestController_->HitPoint();
    if (GetImmediateEditor() || sameCell) return ShowEditOnMouseDown(cell, button, onButton, shift, at.x, at.y);
    // With record 3 and item A focused, another click on that cell sets this, and DoMouseUp then
    // starts the timer that opens the editor. A click that moves the focus there from record 2
    // leaves it false, so it only focuses.
    clickedOnFocusedCell_ = GetFocusedRecordIndex() == prevRecord && focusedItem_ == prevItem && focusedItem_;
    if (!clickedOnFocusedCell_ && focusedItem_) focusedItem_->CancelIncSearching();
}

void TcxCustomControlController::DoMouseMove(TShiftState shift, int x, int y)
{
    // Hot tracking's handler may free the control.
    auto alive = control_->AliveToken();
    MouseMove(shift, x, y);
    if (*alive) hitTestController_->RecalculateOnMouseEvent(x, y, shift);
}

void TcxCustomControlController::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = control_->AliveToken();
    MouseUp(button, shift, x, y);
    if (!*alive) return;
    TcxEditCellViewInfo* cell = hitTestController_->EditCellViewInfo();
    // Uses the cell known before the recalculation below. A double click is left out, so that its
    // second release does not start the timer.
    if (clickedOnFocusedCell_ && !IsEditing() && !doubleClick_ && cell && button == mbLeft)
        editingController_->StartEditShowingTimer(cell->GetEditContainer());
    hitTestController_->RecalculateOnMouseEvent(x, y, shift);
    cell = hitTestController_->EditCellViewInfo();
    if (IsEditing() || doubleClick_ || !cell || !Options()->GetOptionsBehavior()->ImmediateEditor()) return;
    // With the immediate editor option the delay is pointless: the timer started above is stopped,
    // and the left button opens the editor now.
    editingController_->StopEditShowingTimer();
    if (button == mbLeft) editingController_->ShowEdit(cell->GetEditContainer());
}

// A double click in the editor is one on the cell it covers. The hit test
// still holds the last place the pointer crossed on the control itself (a
// header's sizing edge, say): taken as is, the double click would act
// there, best-fitting a column and closing the editor under the pointer.
void TcxCustomControlController::DoEditDblClick(TObject*)
{
    if (control_->HandleAllocated()) hitTestController_->ReCalculate(control_->ScreenToClient(GetMouseCursorPos()));
    control_->DblClick();
}

void TcxCustomControlController::DragOver(TObject*, int, int, TDragState, bool&) { editingController_->HideEdit(true); }

void TcxCustomControlController::EndDrag(TObject*, int x, int y)
{
    hitTestController_->ReCalculate(POINT{x, y});
    // Puts back the editor that dragging has hidden, if one was open at the mouse press or is
    // always to be shown.
    if (wasEditingAtMouseDown_ || GetAlwaysShowEditor()) editingController_->ShowEdit(nullptr);
}

void TcxCustomControlController::BeginDragAndDrop() { editingController_->HideEdit(true); }

void TcxCustomControlController::EndDragAndDrop(bool)
{
    // CheckEdit waits until the control has really left its drag state.
    if (control_->DragAndDropState() == ddsNone) CheckEdit();
}

// ---- control controller: focus --------------------------------------------------------------------

int TcxCustomControlController::GetFocusedRecordIndex() { return DataController()->GetFocusedRecordIndex(); }

void TcxCustomControlController::SetFocusedRecordItem(int recordIndex, TcxCustomInplaceEditContainer* item)
{
    auto alive = control_->AliveToken();
    // Runs on every return below. It switches the editor checks on again and does one check for
    // the final cell, while a control freed on the way is left untouched. The unchanged flag is
    // cleared last, so it still holds during that check.
    ScopeGuard finish([this, alive] {
        if (!*alive) return;
        editChecksEnabled_ = true;
        CheckEdit();
        if (*alive) focusedCellUnchanged_ = false;
    });
    editingController_->HideEdit(true);
    if (!*alive) return;
    // SetFocusedItem ends with a CheckEdit of its own. Without this it would open the editor while
    // the move is still under way, only for the check in the guard to follow.
    editChecksEnabled_ = false;
    // Has to be compared before the move, as afterwards the focused record is already the new one.
    // Asking for record 4 and item A when both are focused leaves the flag true, and the cell
    // refreshes are skipped; record 5 makes it false whatever the item.
    focusedCellUnchanged_ = recordIndex == GetFocusedRecordIndex();
    SetFocusedRecordIndex(recordIndex);
    if (!*alive) return;
    focusedCellUnchanged_ = focusedCellUnchanged_ && item == focusedItem_;
    SetFocusedItem(item);
}

void TcxCustomControlController::SetFocusedRecordIndex(int value)
{
    // With 10 records, 0 to 9 go on to the data controller, while -1 or 10 skip the move
    // altogether.
    if (cxInRange(value, 0, DataController()->GetRecordCount() - 1)) {
        auto alive = control_->AliveToken();
        if (!CanFocusedRecordIndex(value) || !*alive) return;
        DataController()->ChangeFocusedRecordIndex(value);
        if (!*alive) return;
    }
    // The move may have been refused or led elsewhere, so the record is scrolled into view only if
    // it really has the focus.
    if (value == GetFocusedRecordIndex()) MakeFocusedRecordVisible();
}

void TcxCustomControlController::SetFocusedItem(TcxCustomInplaceEditContainer* value)
{
    auto alive = control_->AliveToken();
    if (IsEditing()) editingController_->HideEdit(true);
    // A null item is accepted and takes the focus off the items; one that cannot be focused leaves
    // the present item in place. The editor is hidden in either case.
    if (!*alive || (value && !value->CanFocus())) return;
    if (value == focusedItem_) {
        MakeFocusedItemVisible();
    } else {
        TcxCustomInplaceEditContainer* previous = focusedItem_;
        // Set before the notification, because FocusedItemChanged reads the new item from the
        // field and gets the former one as its argument.
        focusedItem_ = value;
        FocusedItemChanged(previous);
        if (!*alive) return;
    }
    CheckEdit();
}

void TcxCustomControlController::FocusedItemChanged(TcxCustomInplaceEditContainer* prevFocusedItem)
{
    if (control_->IsLoading() || control_->IsDestroying()) return;
    CancelIncSearching();
    MakeFocusedItemVisible();
    if (!focusedCellUnchanged_) {
        // Both cells are looked up in the record focused now. The former one is refreshed only if
        // it is another cell, so a shared view info is not refreshed twice.
        TcxEditCellViewInfo* previous = prevFocusedItem ? GetFocusedCellViewInfo(prevFocusedItem) : nullptr;
        TcxEditCellViewInfo* current = focusedItem_ ? GetFocusedCellViewInfo(focusedItem_) : nullptr;
        if (previous && previous != current) previous->Refresh(false);
        if (current) current->Refresh(false);
    }
    navigator_->Refresh();
}

// What the editor holds belongs to the record it was opened on: it goes
// there before the focus moves, not into the record focused next (or none,
// when a change handler takes the focus away).
void TcxCustomControlController::FocusedRecordChanging(int recordIndex)
{
    if (!IsEditing() || recordIndex == GetFocusedRecordIndex()) return;
    // A stale change (below) is dropped: hiding the editor accepts what it
    // holds as surely as taking the value does.
    if (!EditOpenOnFocusedRecord())
        if (TcxCustomEdit* edit = editingController_->Edit()) edit->SetModified(false);
    // With no record focused next, an editor kept open would stand on none.
    if (recordIndex < 0 || editingController_->GetHideEditOnFocusedRecordChange()) editingController_->HideEdit(true);
    else editingController_->UpdateValue();
}

// A user's change opens the record's edit before it lands in the editor. An
// editor kept open that claims a change with no edit open on its record
// holds one whose edit already ended (posted, cancelled, or its record
// deleted by a change handler, the flags coming back once the handler
// returns): written now, after the move's check has posted, it would open
// an edit on the record left that nothing posts until some later move.
bool TcxCustomControlController::EditOpenOnFocusedRecord()
{
    // A data source's own cursor move posts what it holds.
    const TcxCustomDataProvider& provider = DataController()->Provider();
    if (provider.IsDataSource()) return true;
    return provider.IsEditing() && provider.EditingRecordIndex() == GetFocusedRecordIndex();
}

// Hiding and showing the editor raise the application's handlers, which
// may free the control.
void TcxCustomControlController::FocusedRecordChanged(int, int)
{
    auto alive = control_->AliveToken();
    if (GetFocusedRecordIndex() < 0 || editingController_->GetHideEditOnFocusedRecordChange())
        editingController_->HideEdit(true);
    if (!*alive) return;
    CheckEdit();
    if (*alive) editingController_->UpdateEditValue();
}

void TcxCustomControlController::RefreshFocusedCellViewInfo(TcxCustomInplaceEditContainer* item)
{
    // While SetFocusedRecordItem is setting the focus to where it already is, there is nothing to
    // redraw.
    if (focusedCellUnchanged_ || !item) return;
    TcxEditCellViewInfo* cell = GetFocusedCellViewInfo(item);
    if (cell && cell->Refresh(true)) control_->LayoutChanged();
}

void TcxCustomControlController::RefreshFocusedRecord()
{
    bool changed = false;
    // The loop runs under a lock and stops at the first cell whose Refresh reports a change, since
    // one such cell is enough to call for a new layout.
    control_->IncLockCount();
    {
        ScopeGuard unlock([this] { control_->DecLockCount(); });
        for (int i = 0; i < control_->ItemCount() && !changed; ++i) {
            TcxEditCellViewInfo* cell = GetFocusedCellViewInfo(control_->Items(i));
            changed = cell && cell->Refresh(true);
        }
    }
    // Tested after the guard has given back this method's own lock; inside the block it would
    // still count. A lock held by a caller leaves the layout alone here.
    if (!changed || control_->IsLocked()) return;
    control_->BeforeUpdate();
    control_->LayoutChanged();
}

bool TcxCustomControlController::HasFocusedControls()
{
    return editingController_->Edit() && editingController_->Edit()->Focused();
}

void TcxCustomControlController::FocusChanged()
{
    // Focus in the editor counts as focus of the control, so passing from the control to its own
    // editor is not taken for leaving it.
    const bool focusedNow = control_->IsFocused() || HasFocusedControls();
    if (focusedNow) {
        CheckEdit();
        // Fetched after CheckEdit, which may have just opened the editor.
        TcxCustomEdit* edit = editingController_->Edit();
        if (edit && GetAlwaysShowEditor() && !edit->Focused() && edit->CanFocus()) edit->SetFocus();
        else if (edit && !edit->Focused() && !GetAlwaysShowEditor()) editingController_->HideEdit(true);
        else if (!edit && GetAlwaysShowEditor() && GetImmediateEditor()) editingController_->ShowEdit(nullptr);
    }
    // The steps above run on each call with focus; the notification below is only for a real gain
    // or loss.
    if (focusedNow == focused_) return;
    focused_ = focusedNow;
    ControlFocusChanged();
}

void TcxCustomControlController::ControlFocusChanged()
{
    if (!GetFocused() && editingController_->GetHideEditOnExit()) editingController_->HideEdit(true);
    control_->ViewInfo()->UpdateSelection();
}

void TcxCustomControlController::DoExit()
{
    if (GetCancelEditingOnExit()) return DataController()->Cancel();
    // The value posted reaches the application's handlers, which may free the control.
    auto alive = control_->AliveToken();
    // What the editor holds goes to the data controller before the record is posted; the other way
    // round, the last entry would miss the post.
    DataController()->PostEditingData();
    if (*alive && IsImmediatePost()) DataController()->Post();
}

bool TcxCustomControlController::MayFocus()
{
    TcxCustomEdit* edit = editingController_->Edit();
    // Without focus, or with nothing being edited, there is no entry to check. Otherwise an editor
    // that is always shown refuses at once, and any other has to pass its validation.
    if (!control_->IsFocused() || !IsEditing() || !edit) return true;
    return !GetAlwaysShowEditor() && edit->ValidateEdit(true);
}

void TcxCustomControlController::SetFocus()
{
    if (!editingController_->CanRemoveEditFocus()) return;
    if (control_->CanFocusEx() && control_->IsFocused()) control_->SetFocus();
    PostCheckEdit();
}

// ---- control controller: keys and incremental search ----------------------------------------------

bool TcxCustomControlController::IsKeyForController(WORD key, TShiftState)
{
    switch (key) {
    case VK_TAB: return GetGoToNextCellOnTab();
    case VK_ESCAPE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT: return true;
    default: return false;
    }
}

void TcxCustomControlController::KeyDown(WORD& key, TShiftState shift)
{
    auto alive = control_->AliveToken();
    if (!navigationSkip_) {
        // An incremental search sees the key first and returns 0 if it used it. Escape therefore
        // ends the search on the first press and reaches the data controller's Cancel below only
        // on a later one.
        if (GetIsIncSearching()) key = IncSearchKeyDown(key, shift);
        if (!*alive) return;
        navigator_->KeyDown(key, shift);
        if (!*alive) return;
    }
    const bool plain = shift.Empty() || shift == TShiftState{ssShift};
    // A key that the navigator has set to 0 matches no case here. Tab is thus handled below only
    // if it was left alone, as happens when navigationSkip_ is set.
    switch (key) {
    case VK_TAB:
        if (GetGoToNextCellOnTab() && plain) {
            navigator_->FocusNextCell(shift.Empty(), false, shift);
            key = 0;
        }
        break;
    case VK_RETURN:
        if (GetGoToNextCellOnEnter() && plain) navigator_->FocusNextCell(shift.Empty(), false, shift);
        break;
    case VK_ESCAPE: DataController()->Cancel(); break;
    case VK_PRIOR:
    case VK_NEXT: DoNextPage(key == VK_NEXT, shift); break;
    default: break;
    }
}

void TcxCustomControlController::KeyPress(char& key)
{
    // Swallows exactly one character: the flag is cleared at once, so the next one is handled
    // normally.
    if (keyHandled_) {
        keyHandled_ = false;
        return;
    }
    const auto c = static_cast<unsigned char>(key);
    TcxCustomInplaceEditContainer* item = GetItemForIncSearching();
    const TcxDataControllerEditState state = DataController()->GetEditState();
    if ((c == 8 || c > 31) && item && item->CanIncSearch() && !state.Contains(dceInsert) && !state.Contains(dceEdit)) {
        // IncSearchKeyDown has already shortened the text for a backspace, so here that character
        // is only swallowed and does not go on to open an editor.
        if (c != 8) AppendIncSearchByte(key);
        key = 0;
    }
    navigator_->DoKeyPress(key);
}

WORD TcxCustomControlController::IncSearchKeyDown(WORD key, TShiftState shift)
{
    // Returns the key unchanged if the search has no use for it, and 0 if it is used up. Up and
    // Down go to the next match only with Ctrl alone held; otherwise they stay navigation keys.
    TcxCustomInplaceEditContainer* item = GetItemForIncSearching();
    if (!item) return key;
    switch (key) {
    case VK_BACK:
        // An unfinished character is thrown away too, so its late bytes cannot be added to the
        // shortened text.
        incSearchPending_.clear();
        SetIncSearchingText(cxDropLastCharacter(GetIncSearchingText()));
        return 0;
    case VK_ESCAPE: item->CancelIncSearching(); return 0;
    case VK_UP:
    case VK_DOWN:
        if (shift != TShiftState{ssCtrl}) return key;
        SearchLocateNext(item, key == VK_DOWN);
        return 0;
    default: return key;
    }
}

namespace {

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of a UTF-8 sequence by its first byte: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0
// gives 4. A byte that cannot start a sequence, such as 0x82 or 0xFF, counts as 1.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    return lead >= 0xC0 ? 2 : 1;
}

} // namespace

std::string cxDropLastCharacter(const std::string& text)
{
    if (text.empty()) return text;
    // For the bytes 61 C3 A9 the loop steps back from A9 to C3 at index 1; its length of 2 matches
    // the 2 bytes left, so 61 remains. For 61 A9 it reaches 61, whose length of 1 does not match,
    // and only A9 is cut.
    std::size_t start = text.size() - 1;
    while (start > 0 && IsContinuationByte(static_cast<unsigned char>(text[start]))) --start;
    const auto lead = static_cast<unsigned char>(text[start]);
    const bool whole = !IsContinuationByte(lead) && SequenceLength(lead) == text.size() - start;
    // A malformed tail loses one byte.
    return text.substr(0, whole ? start : text.size() - 1);
}

void TcxCustomControlController::AppendIncSearchByte(char byte)
{
    const auto c = static_cast<unsigned char>(byte);
    // A sequence broken by a byte that cannot continue it is dropped.
    if (!incSearchPending_.empty() && !IsContinuationByte(c)) incSearchPending_.clear();
    // A continuation byte with nothing before it cannot be completed and is ignored.
    if (incSearchPending_.empty() && IsContinuationByte(c)) return;
    incSearchPending_ += byte;
    // Characters arrive one byte at a time: E2 and 82 only wait here, and AC completes the three
    // bytes. The search text thus never receives half of a sequence announced by its lead byte.
    if (incSearchPending_.size() < SequenceLength(static_cast<unsigned char>(incSearchPending_[0]))) return;
    std::string character;
    // The swap empties the pending buffer before the search starts, so whatever the search sets
    // off finds it ready for the next character.
    character.swap(incSearchPending_);
    SetIncSearchingText(GetIncSearchingText() + character);
}

TcxCustomInplaceEditContainer* TcxCustomControlController::GetItemForIncSearching()
{
    TcxControlOptionsBehavior* b = Options()->GetOptionsBehavior();
    // A search item set in the options goes before the focused one, but only with IncSearch
    // switched on. The result may be null if no item has the focus.
    return b->IncSearch() && b->IncSearchItem() ? b->IncSearchItem() : focusedItem_;
}

void TcxCustomControlController::SetIncSearchingText(const std::string& text)
{
    if (text == GetIncSearchingText()) return;
    // A running search keeps the item it began on, even if the focus has moved since. Empty text,
    // as when backspace removes the last character, ends the search.
    TcxCustomInplaceEditContainer* item = GetIsIncSearching() ? GetIncSearchingItem() : GetItemForIncSearching();
    if (!item) return;
    if (!text.empty()) SearchLocate(item, text);
    else CancelIncSearching();
    TcxCustomInplaceEditContainer* searched = GetItemForIncSearching();
    if (TcxEditCellViewInfo* cell = searched ? GetFocusedCellViewInfo(searched) : nullptr) cell->Invalidate(true);
}

void TcxCustomControlController::CancelIncSearching()
{
    // Chosen before the search is cancelled; its cell is refreshed afterwards, so that it is drawn
    // without the search text.
    TcxCustomInplaceEditContainer* item = GetItemForIncSearching();
    DataController()->Search().Cancel();
    if (TcxEditCellViewInfo* cell = item ? GetFocusedCellViewInfo(item) : nullptr) cell->Refresh(true);
}

TcxCustomInplaceEditContainer* TcxCustomControlController::GetIncSearchingItem()
{
    if (!GetIsIncSearching()) return nullptr;
    const int index = DataController()->Search().GetItemIndex();
    // The index comes from the data controller's search and is checked against the items of the
    // control; outside that range the answer is null.
    return cxInRange(index, 0, control_->ItemCount() - 1) ? control_->Items(index) : nullptr;
}

std::string TcxCustomControlController::GetIncSearchingText() { return DataController()->Search().GetSearchText(); }

bool TcxCustomControlController::GetIsIncSearching() { return DataController()->Search().GetSearching(); }

void TcxCustomControlController::SearchLocate(TcxCustomInplaceEditContainer* item, const std::string& value)
{
    DataController()->Search().Locate(item->ItemIndex(), value);
}

void TcxCustomControlController::SearchLocateNext(TcxCustomInplaceEditContainer*, bool forward)
{
    DataController()->Search().LocateNext(forward);
}

void TcxCustomControlController::WndProc(TMessage& message)
{
    // With an input method the finished characters arrive only after composing, so waiting for
    // KeyPress would open the editor too late.
    if (message.Msg == WM_IME_STARTCOMPOSITION) editingController_->ShowEdit(nullptr);
}

// ---- drag image helper ------------------------------------------------------------------------

TClass TcxDragImageHelper::StaticClass()
{
    return DefineClass<TcxDragImageHelper, TObject>("TcxDragImageHelper");
}

void TcxDragImageHelper::Construct(TcxEditingControl* control, const POINT& dragPos)
{
    control_ = control;
    dragStart_ = dragPos;
    InitDragImage();
}

void TcxDragImageHelper::Destroy()
{
    if (visible_) HideDragImage();
    if (window_) {
        // The property goes before the window does, so messages sent during destruction find no
        // helper and cannot reach one that is half gone.
        RemovePropA(window_, kDragImageProp);
        DestroyWindow(window_);
        window_ = nullptr;
    }
    picture_.reset();
    TObject::Destroy();
}

RECT TcxDragImageHelper::GetDisplayRect() { return control_->DragDropImageDisplayRect(); }

void TcxDragImageHelper::InitDragImage()
{
    const RECT r = GetDisplayRect();
    // Sizes are held at 0 or above, so an empty or reversed rectangle does not give the bitmap a
    // negative size.
    pictureBounds_ = RECT{0, 0, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top)};
    // Offset from the pointer to the picture's top left corner. With the rectangle at (100, 50)
    // and the drag begun at (120, 60) it is (-20, -10); a pointer at (300, 200) later puts the
    // picture at (280, 190).
    hotSpot_ = POINT{r.left - dragStart_.x, r.top - dragStart_.y};
    picture_.reset(CreateObject<TBitmap>());
    picture_->SetSize(pictureBounds_.right, pictureBounds_.bottom);
    TcxCanvas canvas(picture_->Canvas());
    control_->DrawDragDropImage(picture_.get(), &canvas);
}

LRESULT TcxDragImageHelper::ImageWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null for messages sent while CreateWindowExA is still running, because the property is set
    // only after it returns.
    auto* helper = static_cast<TcxDragImageHelper*>(GetPropA(wnd, kDragImageProp));
    switch (msg) {
    // Passes the mouse on to the window below, so that the picture under the pointer does not
    // become the drop target itself.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without a helper: they validate the window, and without
        // them WM_PAINT would keep coming.
        HDC dc = BeginPaint(wnd, &ps);
        if (helper) helper->PaintImage(dc);
        EndPaint(wnd, &ps);
        return 0;
    }
    default: return DefWindowProcA(wnd, msg, wParam, lParam);
    }
}

void TcxDragImageHelper::CreateImageWindow()
{
    WNDCLASSA existing;
    // The window class outlives the helper, so it is registered only if an earlier drag has not
    // done so.
    if (!GetClassInfoA(nullptr, kDragImageClass, &existing)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &TcxDragImageHelper::ImageWindowProc;
        wc.lpszClassName = kDragImageClass;
        RegisterClassA(&wc);
    }
    const DWORD exStyle = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;
    // Disabled and never activated, so that showing the picture does not take the focus from the
    // control being dragged from.
    window_ = CreateWindowExA(exStyle, kDragImageClass, "", WS_POPUP | WS_DISABLED, imagePosition_.x, imagePosition_.y,
                              pictureBounds_.right, pictureBounds_.bottom, nullptr, nullptr, nullptr, nullptr);
    if (!window_) return;
    SetPropA(window_, kDragImageProp, this);
    // A layered window stays invisible until its attributes are set; this also makes the whole
    // picture evenly translucent.
    SetLayeredWindowAttributes(window_, 0, kDragImageAlpha, LWA_ALPHA);
}

void TcxDragImageHelper::PaintImage(HDC dc)
{
    BitBlt(dc, 0, 0, pictureBounds_.right, pictureBounds_.bottom, picture_->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TcxDragImageHelper::DrawImage(const POINT& p)
{
    // The window is created on the first showing and reused after that. If creation fails nothing
    // is drawn, and the next movement tries again.
    if (!window_) CreateImageWindow();
    if (!window_) return;
    SetWindowPos(window_, HWND_TOPMOST, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TcxDragImageHelper::ShowDragImage()
{
    visible_ = true;
    DrawImage(imagePosition_);
}

void TcxDragImageHelper::HideDragImage()
{
    visible_ = false;
    // The window is only hidden, not destroyed, so a drag that shows the picture again needs no
    // new one.
    if (window_) ShowWindow(window_, SW_HIDE);
}

void TcxDragImageHelper::DragAndDrop(const POINT& p)
{
    // The position is stored before either branch, because ShowDragImage draws at imagePosition_
    // and would otherwise appear at the former place.
    imagePosition_ = POINT{p.x + hotSpot_.x, p.y + hotSpot_.y};
    if (visible_) DrawImage(imagePosition_);
    else ShowDragImage();
}

RECT TcxDragImageHelper::ImageRect() const
{
    RECT r = pictureBounds_;
    OffsetRect(&r, imagePosition_.x, imagePosition_.y);
    return r;
}

void TcxDragImageHelper::SetDragImageVisible(bool value)
{
    if (value == visible_) return;
    if (value) ShowDragImage();
    else HideDragImage();
}

// ---- the drag mouse hook ------------------------------------------------------------------------

namespace {

struct DragHookState {
    TcxEditingControl* control = nullptr;
    HHOOK hook = nullptr;
};

// One state for the whole program, so one control at a time can have its drag picture follow the
// mouse.
DragHookState& HookState()
{
    static DragHookState state;
    return state;
}

LRESULT DragMouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    DragHookState& state = HookState();
    // The next hook is called first and its result is returned unchanged, so this hook watches the
    // mouse without swallowing messages. The control is read afterwards, as the chain may have
    // removed the hook meanwhile.
    const LRESULT result = CallNextHookEx(state.hook, code, wParam, lParam);
    TcxEditingControl* control = state.control;
    // A negative code must be passed on without being processed, by the rules for Windows hooks.
    if (!control || code < 0) return result;
    const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    switch (wParam) {
    case WM_MOUSEMOVE:
        // The hook reports the pointer in screen coordinates, which is what the picture's
        // top-level popup window is placed by.
        if (control->Dragging() && control->DragImageHelper() && info) control->DragImageHelper()->DragAndDrop(info->pt);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: control->FinishDragImages(); break;
    default: break;
    }
    return result;
}

} // namespace

void cxInstallDragImageHook(TcxEditingControl* control)
{
    // Removes an earlier hook first; overwriting its handle would leave it installed with no way
    // to take it off.
    cxRemoveDragImageHook();
    DragHookState& state = HookState();
    state.control = control;
    // Watches only the calling thread. If installing fails the handle is null, and
    // cxDragImageHookInstalled answers false.
    state.hook = SetWindowsHookExA(WH_MOUSE, &DragMouseHook, nullptr, GetCurrentThreadId());
}

void cxRemoveDragImageHook()
{
    DragHookState& state = HookState();
    // Runs after the unhooking below, which still needs the handle. With no hook installed the
    // call only clears the state again, so it may be repeated.
    ScopeGuard clear([&state] {
        state.control = nullptr;
        state.hook = nullptr;
    });
    if (state.hook) UnhookWindowsHookEx(state.hook);
}

bool cxDragImageHookInstalled() { return HookState().hook != nullptr; }

// The picture lives in a window of its own, which painting the windows
// below it never touches: there is nothing to take off them.
bool cxHideDragImage(HWND) { return false; }

bool cxShowDragImage(HWND) { return false; }
