/*
 * Joins a combo-box editor to a grid that serves as its drop-down list. The lookup data object
 * keeps three things in step: the editor's text, the row focused in the grid and a current key,
 * which in this base code is a record index. Typed text is searched for a record, the record gives
 * the key, and posting turns the text into an edit value through that key. The properties object
 * reaches the grid and its data controller and passes data changes on to the editor. Code that
 * moves the grid runs inside change locks, so that its own movements are not reported back as
 * outside changes.
 */
#include "components/editor-catalogue/cxLookupEdit.h"

#include <algorithm>

#include "components/data/cxDataUtils.h"
#include "components/editors/cxEditUtils.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

// ---- lookup data ------------------------------------------------------------------------------

TClass TcxCustomLookupEditLookupData::StaticClass()
{
    return DefineClass<TcxCustomLookupEditLookupData, TcxInterfacedPersistent>("TcxCustomLookupEditLookupData");
}

void TcxCustomLookupEditLookupData::Construct(TPersistent* owner)
{
    TcxInterfacedPersistent::Construct(owner);
    // Null stands for no key; DoSyncGrid turns it into record -1.
    currentKey_ = Variant::Null();
}

// The owner has to be a lookup editor: Properties and the other methods use the result without a
// null test.
TcxCustomLookupEdit* TcxCustomLookupEditLookupData::Edit() const { return As<TcxCustomLookupEdit>(GetOwner()); }

TcxCustomLookupEditProperties* TcxCustomLookupEditLookupData::Properties() const { return Edit()->ActiveProperties(); }

TcxCustomDataController* TcxCustomLookupEditLookupData::DataController() const
{
    return Properties()->GetLookupGridDataController();
}

std::string TcxCustomLookupEditLookupData::EditText() const { return Edit()->Text(); }

// Brackets proc between DisableChanging and EnableChanging. The guard enables again when proc
// returns early or throws, so a lambda passed here may simply return.
template <class F>
void TcxCustomLookupEditLookupData::Changing(F&& proc)
{
    DisableChanging();
    quelvo::sys::ScopeGuard enable([this] { EnableChanging(); });
    proc();
}

void TcxCustomLookupEditLookupData::DisableChanging() { Properties()->DisableChanging(); }
void TcxCustomLookupEditLookupData::EnableChanging() { Properties()->EnableChanging(); }

// The limit is applied first and the snap to a height the grid prefers comes second, working on
// the limited value. With maxHeight 200, a request for 260 becomes 200 and then the nearest popup
// height to 200. A maxHeight of zero or less sets no limit.
bool TcxCustomLookupEditLookupData::CanResizeVisualArea(SIZE& newSize, int maxHeight, int)
{
    if (maxHeight > 0 && maxHeight < newSize.cy)
        newSize.cy = maxHeight;
    if (Properties()->GetLookupGridCanResize())
        newSize.cy = Properties()->GetLookupGridNearestPopupHeight(newSize.cy);
    return true;
}

// Opens the grid in a fixed order: notices locked, grid initialised, handlers and look set, and
// last the focus and selection brought in line with the key and the text.
void TcxCustomLookupEditLookupData::DropDown()
{
    Changing([this] {
        TcxCustomLookupEditProperties* properties = Properties();
        // This lock outlives the method. CloseUp releases it, so each DropDown needs its CloseUp;
        // until then data notices from the controller do not reach the editor as property changes.
        properties->LockDataChanged();
        properties->LookupGridInitialize();
        properties->LookupGridInitEvents(TNotifyEvent::Bind(this, &TcxCustomLookupEditLookupData::GridClick),
                                         TNotifyEvent::Bind(this, &TcxCustomLookupEditLookupData::GridFocusedRowChanged),
                                         TcxLookupEditCloseUpEvent::Bind(this, &TcxCustomLookupEditLookupData::GridCloseUp));
        TcxCustomLookupEdit* edit = Edit();
        auto* style = edit->GetActiveStyle();
        properties->LookupGridInitLookAndFeel(edit->PopupControlsLookAndFeel(), style->GetColor(),
                                              style->GetVisibleFont());
        properties->LookupGridLockMouseMove();
        // Set before the syncs below, because SyncSelected applies the incremental filter only
        // while this flag is true.
        visible_ = true;
        SyncGrid();
        SyncSelected();
    });
}

// Undoes DropDown. The filter is lifted while the grid is still initialised, then the handlers are
// cleared, and the data notices are unlocked at the very end, after the grid has been taken down.
void TcxCustomLookupEditLookupData::CloseUp()
{
    Changing([this] {
        ResetIncrementalFilter();
        visible_ = false;
        TcxCustomLookupEditProperties* properties = Properties();
        // Empty events detach the grid from this object, so later clicks in it no longer arrive
        // here.
        properties->LookupGridInitEvents({}, {}, {});
        properties->LookupGridUnlockMouseMove();
        properties->LookupGridDeinitialize();
        properties->UnlockDataChanged();
    });
}

// Takes the grid off its parent window and destroys nothing; Initialize can give it a parent
// again.
void TcxCustomLookupEditLookupData::Deinitialize() { Properties()->UnlinkLookupGridControlParent(); }

void TcxCustomLookupEditLookupData::DroppedDown(const std::string& findText)
{
    Properties()->LookupGridDroppedDown(findText);
}

bool TcxCustomLookupEditLookupData::Find(const std::string& text) { return Properties()->FindLookupText(text); }

TWinControl* TcxCustomLookupEditLookupData::GetActiveControl() { return Properties()->GetLookupGridActiveControl(); }

std::string TcxCustomLookupEditLookupData::GetDisplayText(const Variant& key)
{
    return Properties()->GetDisplayLookupText(key);
}

// The grid shows at most DropDownRows rows, and only as many whole rows as
// the room given holds (at least one), with its scroll bar beside the
// columns when rows are left out, so a tall grid stays on the screen.
SIZE TcxCustomLookupEditLookupData::GetVisualAreaPreferredSize(int maxHeight, int)
{
    TcxCustomLookupEditProperties* properties = Properties();
    int rows = properties->DropDownRows();
    TcxCustomDataController* controller = DataController();
    // Without a controller the count equals the wanted rows, so no width is added for a scroll
    // bar.
    const int count = controller ? controller->GetRowCount() : rows;
    // With DropDownRows at 8, 3 records give 3 rows, 20 records give 8 before the height limit,
    // and no records still give 1, so the popup keeps some height.
    rows = std::max(std::min(rows, count), 1);
    rows = MostRowsThatFit(rows, maxHeight, [properties](int n) { return properties->GetLookupGridPopupHeight(n); });
    int width = properties->GetLookupGridVisualAreaPreferredWidth();
    if (rows < count)
        width += GetSystemMetrics(SM_CXVSCROLL);
    return SIZE{width, properties->GetLookupGridPopupHeight(rows)};
}

void TcxCustomLookupEditLookupData::Initialize(TWinControl* visualControlsParent)
{
    if (TWinControl* grid = Properties()->GetLookupGridControl())
        grid->SetParent(visualControlsParent);
}

// Three cases count as empty: no column to show, no data controller, and no records.
bool TcxCustomLookupEditLookupData::IsEmpty()
{
    TcxCustomDataController* controller = DataController();
    return Properties()->GetListIndex() == -1 || !controller || controller->GetRecordCount() == 0;
}

bool TcxCustomLookupEditLookupData::IsMouseOverList(const POINT& screenPoint)
{
    TWinControl* grid = Properties()->GetLookupGridControl();
    // The grid's hit test works in its client coordinates, so the screen point is converted first.
    return grid && Properties()->IsLookupGridMouseOverList(grid->ScreenToClient(screenPoint));
}

void TcxCustomLookupEditLookupData::PositionVisualArea(const RECT& clientRect)
{
    TWinControl* grid = Properties()->GetLookupGridControl();
    if (!grid)
        return;
    grid->SetBounds(clientRect.left, clientRect.top, clientRect.right - clientRect.left,
                    clientRect.bottom - clientRect.top);
    // The bounds are set and the window handle created before the focused row is scrolled to,
    // since which rows are in view depends on the grid's real size.
    grid->HandleNeeded();
    Properties()->LookupGridMakeFocusedRowVisible();
}

// Takes the focused record as the new key, but just when it is the single selected row. A click
// that leaves nothing selected, or a selection apart from the focus, changes nothing. The key is
// stored before DoSelectItem runs.
void TcxCustomLookupEditLookupData::SelectItem()
{
    if (!IsKeySelected())
        return;
    DoSetCurrentKey(DataController()->GetFocusedRecordIndex());
    DoSelectItem();
}

// Moves the grid's focus to the key; the editor's text is left alone.
void TcxCustomLookupEditLookupData::SetCurrentKey(const Variant& key)
{
    currentKey_ = key;
    SyncGrid();
}

void TcxCustomLookupEditLookupData::TextChanged()
{
    Changing([this] { SyncSelected(); });
}

// The key is the record index itself, and DoSyncGrid reads it back as one. Code that stores
// another kind of key has to change both.
void TcxCustomLookupEditLookupData::DoSetCurrentKey(int recordIndex) { currentKey_ = Variant(recordIndex); }

// Turns the key into a focused record. Key 4 focuses record 4; a null, empty or array key, or one
// that cannot be read as an integer, gives -1, meaning no record.
void TcxCustomLookupEditLookupData::DoSyncGrid()
{
    TcxCustomDataController* controller = DataController();
    if (!controller)
        return;
    int record = -1;
    if (!currentKey_.IsNull() && !currentKey_.IsEmpty() && !currentKey_.IsArray()) {
        try {
            record = currentKey_.AsInteger();
        } catch (const EVariantError&) {
            record = -1;
        }
    }
    controller->ChangeFocusedRecordIndex(record);
}

void TcxCustomLookupEditLookupData::GridClick(TObject*) { SelectItem(); }

void TcxCustomLookupEditLookupData::GridCloseUp(TObject*, bool accept) { Edit()->CloseUp(accept); }

// True when exactly one row is selected and it is also the focused one. Row indexes are compared
// here, not record indexes.
bool TcxCustomLookupEditLookupData::IsKeySelected()
{
    TcxCustomDataController* controller = DataController();
    return controller && controller->GetSelectedCount() == 1 &&
           controller->GetSelectedRowIndex(0) == controller->GetFocusedRowIndex();
}

void TcxCustomLookupEditLookupData::DoSetKeySelection(bool selected)
{
    if (TcxCustomDataController* controller = DataController())
        controller->SyncSelected(selected);
}

// Looks for the whole text and, when found, moves focus, key and selection to it. On a miss the
// selection is cleared, but the focused record and the key stay as they were, so callers must
// check the result before using the key.
bool TcxCustomLookupEditLookupData::LocateText(const std::string& text)
{
    const int listIndex = Properties()->GetListIndex();
    TcxCustomDataController* controller = DataController();
    if (listIndex == -1 || !controller)
        return false;
    const int record = Properties()->FindByText(listIndex, text, false);
    if (record == -1) {
        DoSetKeySelection(false);
        return false;
    }
    controller->ChangeFocusedRecordIndex(record);
    DoSetCurrentKey(record);
    DoSetKeySelection(true);
    return true;
}

void TcxCustomLookupEditLookupData::ResetIncrementalFilter()
{
    if (TcxCustomDataController* controller = DataController())
        controller->ResetIncrementalFilter();
}

void TcxCustomLookupEditLookupData::SyncGrid()
{
    DoSyncGrid();
    Properties()->LookupGridMakeFocusedRowVisible();
}

// ---- incremental search ---------------------------------------------------------------------

// With the grid open and filtering on, the rows shrink to the matching
// ones; a text nothing matches keeps the previous rows unless the text is
// free (lsEditList).
int TcxCustomLookupEditLookupData::FilterRecords(const std::string& text, int listIndex)
{
    TcxCustomDataController* controller = DataController();
    int record = -1;
    // An empty text lifts the filter altogether instead of filtering by nothing.
    if (text.empty()) {
        controller->ResetIncrementalFilter();
        record = Properties()->FindByText(listIndex, text, true);
    } else {
        // Saved before the new filter overwrites it, so it can be put back below.
        const std::string previous = controller->GetIncrementalFilterText();
        record = controller->SetIncrementalFilter(listIndex, text);
        // If \"ab\" shows rows and \"abx\" matches none, the filter goes back to \"ab\" for a
        // fixed list and stays at \"abx\" for lsEditList. Either way the typed text has no record,
        // so -1 is returned.
        if (controller->GetFilteredRecordCount() == 0) {
            if (Properties()->DropDownListStyle() != lsEditList)
                controller->SetIncrementalFilter(listIndex, previous);
            record = -1;
        }
    }
    // The number of rows may have changed in either branch, so the popup's height is adjusted
    // afterwards.
    UpdateDropDownCount();
    return record;
}

// Filtering is used only while the grid is open; otherwise the same text is found by a partial
// search that leaves the rows alone.
int TcxCustomLookupEditLookupData::LocateRecord(const std::string& text, int listIndex)
{
    if (visible_ && Properties()->GetIncrementalFiltering())
        return FilterRecords(text, listIndex);
    return Properties()->FindByText(listIndex, text, true);
}

// Completes a typed text. On a match, text becomes the start of the record's text and tail the
// rest: \"Ber\" matched with \"Berlin\" leaves \"Ber\" and \"lin\". On a miss both strings are
// untouched and the selection is cleared.
bool TcxCustomLookupEditLookupData::Locate(std::string& text, std::string& tail, bool)
{
    bool found = false;
    Changing([&] {
        const int listIndex = Properties()->GetListIndex();
        TcxCustomDataController* controller = DataController();
        // Leaves the lambda, not the method; found stays false and the guard still enables
        // changing.
        if (listIndex == -1 || !controller)
            return;
        const int record = LocateRecord(text, listIndex);
        if (record == -1) {
            DoSetKeySelection(false);
            return;
        }
        controller->ChangeFocusedRecordIndex(record);
        DoSetCurrentKey(record);
        const std::string recordText = controller->GetDisplayText(record, listIndex);
        // The cut is measured in characters and then turned into a byte offset in the record's
        // text. The typed bytes cannot be counted directly, because a letter of the record may
        // take a different number of bytes.
        const size_t typed = TextByteOffset(recordText, TextCharCount(text));
        text = recordText.substr(0, typed);
        tail = recordText.substr(typed);
        DoSetKeySelection(true);
        found = true;
    });
    return found;
}

// ---- navigation with the drop-down closed ----------------------------------------------------

void TcxCustomLookupEditLookupData::MoveTo(TcxEditLookupDataGoDirection direction, bool circular)
{
    TcxCustomDataController* controller = DataController();
    const int page = Properties()->DropDownRows();
    // The jumps to either end do not depend on the current row, so they return before the grid is
    // synchronised.
    if (direction == egdBegin)
        return controller->GotoFirst();
    if (direction == egdEnd)
        return controller->GotoLast();
    // A relative step has to start from the current key, so the focus is put back on its record
    // first.
    SyncGrid();
    const bool forward = direction == egdNext || direction == egdPageDown;
    // Wrapping takes place when the focus already stands at the end, for a page step as well as a
    // single one.
    if (forward && circular && controller->IsEOF())
        return controller->GotoFirst();
    if (!forward && circular && controller->IsBOF())
        return controller->GotoLast();
    if (direction == egdNext)
        controller->GotoNext();
    else if (direction == egdPrev)
        controller->GotoPrev();
    else
        controller->MoveBy(forward ? page : -page);
}

// Moves the selection by keyboard and then selects the item. With no controller or no records it
// does nothing, so MoveTo can use the controller without a test.
void TcxCustomLookupEditLookupData::Go(TcxEditLookupDataGoDirection direction, bool circular)
{
    TcxCustomDataController* controller = DataController();
    if (!controller || controller->GetRecordCount() == 0)
        return;
    Changing([&] {
        // The filter is lifted first so that the move runs over all rows, not just those left by
        // an earlier search.
        controller->ResetIncrementalFilter();
        UpdateDropDownCount();
        TcxCustomLookupEditProperties* properties = Properties();
        properties->LockDataChanged();
        {
            // The inner block ends the lock as soon as the move is done, before the record is read
            // and DoSelectItem runs.
            quelvo::sys::ScopeGuard unlock([properties] { properties->UnlockDataChanged(); });
            MoveTo(direction, circular);
        }
        const int record = controller->GetFocusedRecordIndex();
        DoSetCurrentKey(record);
        // If no record has the focus, -1 is stored as the key and the selection is cleared.
        DoSetKeySelection(record != -1);
        DoSelectItem();
    });
}

// ---- selection state -------------------------------------------------------------------------

void TcxCustomLookupEditLookupData::SyncSelected()
{
    TcxCustomLookupEditProperties* properties = Properties();
    // While GridDataChanged is passing on a change, the grid is not searched again from the
    // editor's text.
    if (properties->InDataChange())
        return;
    TcxCustomDataController* controller = DataController();
    const std::string text = EditText();
    // The popup is resized only when the controller reports that the filter text really changed.
    if (visible_ && properties->GetIncrementalFiltering() && controller &&
        controller->ChangeIncrementalFilterText(text))
        UpdateDropDownCount();
    bool selected = false;
    const int listIndex = properties->GetListIndex();
    if (controller && listIndex != -1) {
        const int focused = controller->GetFocusedRecordIndex();
        if (focused != -1)
            selected = DataCompareText(controller->GetDisplayText(focused, listIndex), text, false);
        // With the grid open, a focused record whose text already fits is kept. If records 2 and 5
        // share a text and 5 has the focus, it stays on 5. With the grid closed the search runs
        // regardless, and a hit replaces focus and key.
        if (!selected || !visible_) {
            const int record = properties->FindByText(listIndex, text, false);
            if (record != -1) {
                controller->ChangeFocusedRecordIndex(record);
                DoSetCurrentKey(record);
                selected = true;
            }
        }
    }
    // On a miss the selection is turned off, while the focused record and the key are left in
    // place.
    DoSetKeySelection(selected);
}

// Refits an open popup after the number of rows changes. It returns early when the popup is not
// showing, or when the grid already has the right height, which spares a needless layout.
void TcxCustomLookupEditLookupData::UpdateDropDownCount()
{
    TcxCustomLookupEdit* edit = Edit();
    TcxCustomDataController* controller = DataController();
    if (!visible_ || !edit->PopupWindow() || !edit->PopupWindow()->Visible() || !controller)
        return;
    TcxCustomLookupEditProperties* properties = Properties();
    // With DropDownRows at 8, 0 rows count as 1, 3 stay 3 and 20 become 8.
    const int rows = std::max(1, std::min(controller->GetRowCount(), properties->DropDownRows()));
    const int height = properties->GetLookupGridPopupHeight(rows);
    TWinControl* grid = properties->GetLookupGridControl();
    if (!grid || height == grid->ClientHeight())
        return;
    // A popup the user has resized keeps its height; the layout below still runs.
    if (!edit->IsPopupResized())
        edit->ResetPopupHeight();
    edit->RelayoutPopup();
}

// ---- properties ---------------------------------------------------------------------------------

TClass TcxCustomLookupEditProperties::StaticClass()
{
    return DefineClass<TcxCustomLookupEditProperties, TcxCustomComboBoxProperties>("TcxCustomLookupEditProperties");
}

void TcxCustomLookupEditProperties::Construct(TPersistent* owner)
{
    // The base goes first because the settings below replace its defaults.
    TcxCustomComboBoxProperties::Construct(owner);
    incrementalFiltering_ = true;
    SetDropDownHeight(0);
    SetDropDownWidth(0);
    SetDropDownListStyle(lsEditFixedList);
    SetDropDownAutoSize(false);
    SetDropDownSizeable(false);
    SetFixedListSelection(true);
}

// A source of another class is left to the base. Otherwise the copy runs between BeginUpdate and
// EndUpdate, and the guard calls EndUpdate even if a step throws.
void TcxCustomLookupEditProperties::Assign(TPersistent* source)
{
    auto* other = As<TcxCustomLookupEditProperties>(source);
    if (!other) {
        TcxCustomComboBoxProperties::Assign(source);
        return;
    }
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    TcxCustomComboBoxProperties::Assign(source);
    // The setter limits the index to this grid's own columns: index 5 copied to a grid with 3
    // columns becomes 2.
    if (!IsDefinedByLookup())
        SetDisplayColumnIndex(other->GetDisplayColumnIndex());
    incrementalFiltering_ = other->IncrementalFiltering();
}

TClass TcxCustomLookupEditProperties::GetContainerClass() { return TcxCustomLookupEdit::StaticClass(); }

TClass TcxCustomLookupEditProperties::GetLookupDataClass() { return TcxCustomLookupEditLookupData::StaticClass(); }

TcxEditSupportedOperations TcxCustomLookupEditProperties::GetSupportedOperations()
{
    TcxEditSupportedOperations operations = TcxCustomComboBoxProperties::GetSupportedOperations();
    // Offered when the edit value is a key, because sorting by key and sorting by the text shown
    // can give different orders.
    if (GetEditValueSource(false) == evsValue)
        operations.Include(esoSortingByDisplayText);
    return operations;
}

bool TcxCustomLookupEditProperties::IsEditValueValid(Variant&, bool) { return true; }

// In pick mode the value is already the text, so the base can show it; a lookup field without
// focus goes the same way. In the other cases the value is a key and its display text is looked
// up.
void TcxCustomLookupEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused)
{
    if (IsPickMode() || (IsLookupField() && !editFocused))
        TcxCustomComboBoxProperties::PrepareDisplayValue(editValue, displayValue, editFocused);
    else
        displayValue = Variant(GetDisplayLookupText(editValue));
}

TcxDataEditValueSource TcxCustomLookupEditProperties::GetEditValueSource(bool)
{
    return IsPickMode() ? evsText : evsValue;
}

// Tells whether the whole text exists in the display column, without moving focus or key as
// LocateText does.
bool TcxCustomLookupEditProperties::FindLookupText(const std::string& text)
{
    const int listIndex = GetListIndex();
    return listIndex != -1 && GetDataController() && FindByText(listIndex, text, false) != -1;
}

// Picks out the keys that move through the list. Up, Down and the page keys count unless Alt is
// held; Home and End count only with Ctrl, which leaves them free for the caret otherwise.
bool TcxCustomLookupEditProperties::IsPopupKey(WORD key, TShiftState shift)
{
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
        return !shift.Contains(ssAlt);
    case VK_HOME:
    case VK_END:
        return shift.Contains(ssCtrl);
    default:
        return false;
    }
}

void TcxCustomLookupEditProperties::InitializeDataController()
{
    if (TcxCustomDataController* controller = GetDataController())
        controller->AddDataChangedListener(this, TNotifyEvent::Bind(this, &TcxCustomLookupEditProperties::GridDataChanged));
}

// Must name the same listener and handler as InitializeDataController, and run while
// GetDataController still returns the controller that was registered with.
void TcxCustomLookupEditProperties::DeinitializeDataController()
{
    if (TcxCustomDataController* controller = GetDataController())
        controller->RemoveDataChangedListener(this,
                                              TNotifyEvent::Bind(this, &TcxCustomLookupEditProperties::GridDataChanged));
}

// Here itemIndex is the column to search, which callers take from GetListIndex. The result is a
// record index, or -1 for no match or no controller.
int TcxCustomLookupEditProperties::FindByText(int itemIndex, const std::string& text, bool partial)
{
    TcxCustomDataController* controller = GetDataController();
    if (!controller)
        return -1;
    return controller->FindRecordIndexByText(0, itemIndex, text, partial, false, true);
}

// Limits the display column to the columns that exist: index 4 with 3 columns gives 2. With no
// columns it gives -1, which callers treat as having no list.
int TcxCustomLookupEditProperties::GetListIndex()
{
    const int count = GetLookupGridColumnCount();
    const int index = GetDisplayColumnIndex();
    return index < count ? index : count - 1;
}

// The upper limit is applied before the lower one, so with no columns the index goes to -1 and
// then to 0. Changed is raised only if the stored index differs.
void TcxCustomLookupEditProperties::SetDisplayColumnIndex(int index)
{
    const int count = GetLookupGridColumnCount();
    if (index >= count)
        index = count - 1;
    if (index < 0)
        index = 0;
    if (index == displayColumnIndex_)
        return;
    displayColumnIndex_ = index;
    Changed();
}

// Brings the stored index back into range when there are fewer columns than before: 4 with 3
// columns left becomes 2, and the setter reports the change.
void TcxCustomLookupEditProperties::CheckDisplayColumnIndex()
{
    const int count = GetLookupGridColumnCount();
    if (displayColumnIndex_ >= count)
        SetDisplayColumnIndex(count - 1);
}

void TcxCustomLookupEditProperties::GridDataChanged(TObject*)
{
    // Skipped for a nested notice, during a change lock, and while the controller's notices are
    // locked, as they are from DropDown to CloseUp.
    if (inDataChange_ || IsChangeLocked() || IsDataChangedPostponed())
        return;
    inDataChange_ = true;
    // The change handler may free the editor, and these properties with it.
    quelvo::sys::ScopeGuard clear([this, alive = AliveToken()] {
        if (*alive)
            inDataChange_ = false;
    });
    Changed();
}

bool TcxCustomLookupEditProperties::IsDataChangedPostponed()
{
    TcxCustomDataController* controller = GetDataController();
    return controller && controller->DataChangedNotifyLocked();
}

// Calls must be paired with UnlockDataChanged. The drop-down holds the lock for as long as it is
// open, Go for a single move.
void TcxCustomLookupEditProperties::LockDataChanged()
{
    if (TcxCustomDataController* controller = GetDataController())
        controller->LockDataChangedNotify();
}

void TcxCustomLookupEditProperties::UnlockDataChanged()
{
    if (TcxCustomDataController* controller = GetDataController())
        controller->UnlockDataChangedNotify();
}

void TcxCustomLookupEditProperties::UnlinkLookupGridControlParent()
{
    if (TWinControl* grid = GetLookupGridControl())
        grid->SetParent(nullptr);
}

// ---- the editor ---------------------------------------------------------------------------------

TClass TcxCustomLookupEdit::StaticClass()
{
    return DefineClass<TcxCustomLookupEdit, TcxCustomComboBox>("TcxCustomLookupEdit");
}

void TcxCustomLookupEdit::Construct(TComponent* owner)
{
    TcxCustomComboBox::Construct(owner);
    SetWidth(145);
}

TClass TcxCustomLookupEdit::GetPropertiesClass() const { return TcxCustomLookupEditProperties::StaticClass(); }

// Reverses BeforePosting: the base finishes first and changing is enabled after it, so the base's
// work in both methods lies inside the bracket.
void TcxCustomLookupEdit::AfterPosting()
{
    TcxCustomComboBox::AfterPosting();
    if (LookupData())
        LookupData()->EnableChanging();
}

void TcxCustomLookupEdit::BeforePosting()
{
    if (LookupData())
        LookupData()->DisableChanging();
    TcxCustomComboBox::BeforePosting();
}

void TcxCustomLookupEdit::PropertiesChanged(TObject* sender)
{
    // The text shown anew raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    // A text the user is still editing is not refreshed, since that would overwrite what has been
    // typed.
    if (!(Focused() && ModifiedAfterEnter()))
        SynchronizeDisplayValue();
    if (*alive)
        TcxCustomComboBox::PropertiesChanged(sender);
}

// The new item may bring another grid, so the present one is taken off its parent beforehand.
void TcxCustomLookupEdit::RepositoryItemAssigning() { ActiveProperties()->UnlinkLookupGridControlParent(); }

void TcxCustomLookupEdit::SynchronizeDisplayValue()
{
    // The text shown raises the change handler, which may free the editor.
    const auto alive = AliveToken();
    TcxCustomComboBox::SynchronizeDisplayValue();
    // The token is tested before any member is touched, since this object may be gone by now.
    TcxCustomLookupEditLookupData* data = *alive ? LookupData() : nullptr;
    if (!data)
        return;
    // The grid's focus is moved only if a popup window exists.
    if (HasPopupWindow())
        data->SetCurrentKey(GetEditValue());
    // Outside pick mode the value is a key, so the text found for it replaces what the base has
    // just displayed.
    if (!ActiveProperties()->IsPickMode())
        SetInternalDisplayValue(Variant(data->GetDisplayText(GetEditValue())));
}

// Turns the text shown into the value to store: the text itself in pick mode, otherwise a key, or
// the null key if no record has that text. The search can move the grid's focus and the current
// key as a side effect.
void TcxCustomLookupEdit::PrepareEditValue(const Variant& displayValue, Variant& editValue, bool)
{
    TcxCustomLookupEditProperties* properties = ActiveProperties();
    TcxCustomLookupEditLookupData* data = LookupData();
    if (properties->IsPickMode() || !data) {
        editValue = displayValue;
        return;
    }
    const std::string text = VarToStr(displayValue);
    // The current key is tried before any search, which keeps the user's choice among equal texts.
    // If records 2 and 5 both show \"Smith\" and 5 was chosen, the value stays 5.
    if (text == data->GetDisplayText(data->GetCurrentKey()))
        editValue = data->GetCurrentKey();
    else if (data->LocateText(text))
        editValue = data->GetCurrentKey();
    else
        editValue = properties->GetNullKey();
}

void TcxCustomLookupEdit::DropDown()
{
    // The popup's start handlers may free the editor.
    const auto alive = AliveToken();
    TcxCustomComboBox::DropDown();
    // Once the base has opened the popup, the key is set from the edit value so that the grid
    // starts on the stored record.
    if (*alive && LookupData())
        LookupData()->SetCurrentKey(GetEditValue());
}
