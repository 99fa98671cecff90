// The tree list's controller and cell navigator: keys and the mouse turned
// into focus, selection, expansion, header sorting, paging, scrolling,
// incremental search and hot tracking of rows.

#include <algorithm>
#include <utility>

#include "components/data/cxDataUtils.h"
#include "components/treelist/cxTL.h"
#include "platform/hostlib/visual/forms.h"

using namespace hostlib;
using quelvo::sys::ScopeGuard;

namespace {

bool HasShiftOrCtrl(TShiftState shift) { return shift.Contains(ssShift) || shift.Contains(ssCtrl); }

// Page Up, Page Down, Home and End. KeyDown rebuilds the selection from the anchor after these,
// and IsMovingKey adds the four arrows to them.
bool IsPagingKey(WORD key) { return key == VK_PRIOR || key == VK_NEXT || key == VK_END || key == VK_HOME; }

bool IsMovingKey(WORD key)
{
    return IsPagingKey(key) || key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
}

} // namespace

// ---- cell navigator --------------------------------------------------------------------------

TClass TcxTreeListCellNavigator::StaticClass()
{
    return DefineClass<TcxTreeListCellNavigator, TcxCustomCellNavigator>("TcxTreeListCellNavigator");
}

TcxTreeListController* TcxTreeListCellNavigator::TreeListController() const
{
    return static_cast<TcxTreeListController*>(Controller());
}

TcxCustomTreeListControl* TcxTreeListCellNavigator::TreeList() const { return TreeListController()->TreeList(); }

TcxTreeListNode* TcxTreeListCellNavigator::GetFocusedNode() { return TreeList()->FocusedNode(); }

// Returns null for a row outside 0 to the visible count less one, so callers can pass -1 or a
// stale row and test the result instead of checking the range first.
TcxTreeListNode* TcxTreeListCellNavigator::VisibleNode(int rowIndex) const
{
    TcxTreeListNodes* nodes = TreeList()->Nodes();
    if (rowIndex < 0 || rowIndex >= nodes->GetVisibleCount()) return nullptr;
    int index = rowIndex;
    return nodes->GetVisibleNode(index);
}

bool TcxTreeListCellNavigator::IsGroupRow(int rowIndex)
{
    TcxTreeListNode* node = VisibleNode(rowIndex);
    return node && node->IsGroupNode();
}

// A group row counts as a single cell whatever the number of columns, so GetCellContainer rejects
// a cell index above 0 on it.
int TcxTreeListCellNavigator::GetCount(int rowIndex)
{
    return IsGroupRow(rowIndex) ? 1 : TreeList()->GetVisibleColumnCount();
}

TcxCustomInplaceEditContainer* TcxTreeListCellNavigator::GetCellContainer(int rowIndex, int cellIndex)
{
    if (cellIndex < 0 || cellIndex >= GetCount(rowIndex)) return nullptr;
    return TreeList()->GetVisibleColumn(cellIndex);
}

// Hands the navigator its starting point. A missing or hidden focused node or column falls back to
// index 0, so on an empty list rowIndex is 0 while rowCount is 0 too, and the row must not be read
// without a check.
void TcxTreeListCellNavigator::Init(int& rowIndex, int& cellIndex, int& rowCount)
{
    TcxCustomTreeListControl* treeList = TreeList();
    rowCount = treeList->Nodes()->GetVisibleCount();
    TcxTreeListNode* node = GetFocusedNode();
    rowIndex = node && node->IsVisible() ? node->VisibleIndex() : 0;
    TcxTreeListColumn* column = treeList->FocusedColumn();
    cellIndex = column && column->Visibility() ? column->VisibleIndex() : 0;
}

void TcxTreeListCellNavigator::SetFocusCell(int rowIndex, int cellIndex, TShiftState)
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListNode* node = VisibleNode(rowIndex);
    // A group row takes the focus on its categorized column, and the cell index passed in is
    // ignored for it.
    TcxCustomInplaceEditContainer* item = IsGroupRow(rowIndex) ? treeList->OptionsView()->GetCategorizedColumn()
                                                                : treeList->GetVisibleColumn(cellIndex);
    // A row that is out of range is passed on as record -1, that is, no focused record.
    Controller()->SetFocusedRecordItem(node ? node->RecordIndex() : -1, item);
}

// Finds the cell in another row of the same band that lies under the column. The position is cut
// to the row's last column: from position 3 into a row of two columns it gives position 1. The row
// must hold at least one column, or the position would be -1.
int TcxTreeListCellNavigator::GetCellIndex(TcxTreeListColumn* column, int bandRow)
{
    TcxTreeListBandRow* row = column->OwnerBand()->Rows()->Items(bandRow);
    const int position = std::min(column->Position()->ColIndex(), row->Count() - 1);
    return row->Items(position)->VisibleIndexInBand();
}

// Up and Down step through the rows of the column's band before leaving
// the node.
bool TcxTreeListCellNavigator::MoveInBand(bool forward, int& cellIndex)
{
    TcxTreeListColumn* column = TreeList()->GetVisibleColumn(cellIndex);
    TcxTreeListBand* band = column ? column->OwnerBand() : nullptr;
    TcxTreeListBandRow* own = column ? column->OwnerBandRow() : nullptr;
    // With a single row in the band there is nowhere to step, and the false returned sends
    // CalcNextRow on to the next node.
    if (!band || !own || band->Rows()->Count() < 2) return false;
    TcxTreeListBandRows* rows = band->Rows();
    // The loop below passes over rows without columns. Besides avoiding a stop on nothing, this
    // keeps row->Count() - 1 from being -1 when the target is picked.
    int r = own->Index() + (forward ? 1 : -1);
    while (r >= 0 && r < rows->Count() && rows->Items(r)->Count() == 0) r += forward ? 1 : -1;
    if (r < 0 || r >= rows->Count()) return false;
    TcxTreeListBandRow* row = rows->Items(r);
    // The column keeps its place across rows of unequal length: position 2 going into a row of two
    // columns lands on position 1.
    TcxTreeListColumn* target = row->Items(std::min(column->Position()->ColIndex(), row->Count() - 1));
    // A hidden target ends the try without touching cellIndex, so the caller can still use the old
    // cell when it moves to another node.
    if (!target->Visibility()) return false;
    cellIndex = target->VisibleIndex();
    return true;
}

// A group row has one cell, so entering it resets the index to 0; another row keeps the column the
// user was in.
int TcxTreeListCellNavigator::GoToNextNodeCell(bool, int rowIndex, int cellIndex)
{
    return IsGroupRow(rowIndex) ? 0 : cellIndex;
}

// Moves one step up or down from the given cell, trying the band's own rows first, then the
// neighbouring node, then a newly added node. When none of these applies, both indexes stay as
// they were, which tells the caller there was no move.
void TcxTreeListCellNavigator::CalcNextRow(bool forward, int& rowIndex, int& cellIndex)
{
    TcxCustomTreeListControl* treeList = TreeList();
    const bool validCell = cellIndex >= 0 && cellIndex < treeList->GetVisibleColumnCount();
    // Group rows skip the band step, since their one cell stands for the whole row.
    if (validCell && !IsGroupRow(rowIndex) && MoveInBand(forward, cellIndex)) return;
    const int next = rowIndex + (forward ? 1 : -1);
    if (next >= 0 && next < treeList->Nodes()->GetVisibleCount()) {
        cellIndex = GoToNextNodeCell(forward, next, cellIndex);
        rowIndex = next;
        return;
    }
    // Going up from the first row changes nothing. Going down from the last one adds a node if the
    // options allow inserting and no editor is open.
    if (!forward || !TreeListController()->CanInsertNode()) return;
    // Past the last row a new row follows it, under the same parent.
    TcxTreeListNode* last = VisibleNode(treeList->Nodes()->GetVisibleCount() - 1);
    // The root is not passed as a parent: a last row at the top level gives null, as does an empty
    // list.
    TcxTreeListNode* parent = last && last->Parent() != treeList->Nodes()->Root() ? last->Parent() : nullptr;
    treeList->BeginUpdate();
    TcxTreeListNode* added = nullptr;
    {
        // The guard closes the update even if adding throws, and the inner block makes it close
        // before the focus moves, so the visible index read further down comes from a settled
        // list.
        ScopeGuard close([treeList] { treeList->EndUpdate(); });
        added = treeList->AddNode(nullptr, parent, tlamAdd, nullptr);
    }
    // The focus handler may delete the row or free the list: the move ends there.
    const TcxCustomTreeListControl::NodeWatch watch(treeList, added);
    treeList->SetFocusedNode(added);
    if (watch.Gone()) return;
    // Read after the focus change, because its handlers can alter which rows are visible and so
    // shift the new node's index.
    rowIndex = added->VisibleIndex();
    cellIndex = 0;
}

// Adjusts the start when the focus is on a group row, then leaves the search for a cell to the
// base class. With four columns, moving back from group row 5 hands on row 4 and cell 3; moving
// forward hands on row 6 and cell 0.
TcxCustomInplaceEditContainer* TcxTreeListCellNavigator::SelectCell(bool forward, bool nextRow, int& rowIndex,
                                                                    int& cellIndex)
{
    TcxTreeListNode* focused = GetFocusedNode();
    if (focused && focused->IsGroupNode() && (nextRow || Controller()->GetFocusCellOnCycle())) {
        cellIndex = forward || nextRow ? 0 : TreeList()->GetVisibleColumnCount() - 1;
        // For a next-row move the row is left alone and just the cell is reset to 0.
        if (!nextRow) rowIndex += forward ? 1 : -1;
    }
    return TcxCustomCellNavigator::SelectCell(forward, nextRow, rowIndex, cellIndex);
}

// Plain keys go to the base navigator when cells can be selected. In row selection, or with Shift
// or Ctrl held, the arrows are handled here instead: Left and Right scroll the view, Up and Down
// move the focus by whole nodes.
void TcxTreeListCellNavigator::KeyDown(WORD& key, TShiftState shift)
{
    TcxTreeListController* controller = TreeListController();
    TcxTreeListController::EventScope scope(controller);
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList->OptionsSelection()->CellSelect() && !HasShiftOrCtrl(shift)) return TcxCustomCellNavigator::KeyDown(key, shift);
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
        TcxTreeListViewInfo* layout = treeList->TreeListViewInfo();
        if (layout->ContentWidth > layout->ViewportWidth) {
            int position = layout->HorzScrollPos;
            controller->Scroll(sbHorizontal, key == VK_LEFT ? scLineUp : scLineDown, position);
        }
        // The key is used up even when the content fits the viewport and nothing scrolled, so no
        // later handler acts on it.
        key = 0;
        break;
    }
    case VK_UP:
    case VK_DOWN: {
        TcxTreeListNode* node = GetFocusedNode();
        // The argument asks for the backward direction, hence true for Up.
        TcxTreeListNode* next = node ? node->GetNextVisibleEx(key == VK_UP) : nullptr;
        if (next) treeList->SetFocusedNode(next);
        // Cleared at the first and last row as well, where there is no node to move to.
        key = 0;
        break;
    }
    default: break;
    }
}

// ---- controller: basics ---------------------------------------------------------------------------

TcxTreeListHitTest* TcxTreeListController::HitTest() const
{
    return static_cast<TcxTreeListHitTest*>(HitTestController());
}

TClass TcxTreeListController::GetNavigatorClass() { return TcxTreeListCellNavigator::StaticClass(); }

bool TcxTreeListController::IsDestroying() { return destroying_ || TreeList()->IsDestroying(); }

void TcxTreeListController::NodeDeleting(TcxTreeListNode* node)
{
    // An editor on the row that goes ends with it, unposted: what it holds
    // belongs to no other row. Its row is the one last reported focused (a
    // focus moved inside an update bracket is told when it closes).
    const bool edited = node == reportedFocusedNode_ || node == TreeList()->FocusedNode();
    // The edited handler may free the list: the caller checks.
    const auto alive = ControlAlive();
    // Skipped while the list itself is being destroyed. The argument false means the editor closes
    // without posting its value.
    if (edited && IsEditing() && !TreeList()->IsDestroying()) EditingController()->HideEdit(false);
    if (!*alive) return;
    // From here on, the pointers this controller keeps to the node are dropped one after another.
    // A new member that holds a node must be cleared here as well, or it would outlive the node.
    if (selectionAnchor_ == node) selectionAnchor_ = nullptr;
    if (hotTrackNode_ == node) hotTrackNode_ = nullptr;
    if (incSearchNode_ == node) incSearchNode_ = nullptr;
    if (reportedFocusedNode_ == node) {
        reportedFocusedNode_ = nullptr;
        // Remembers that the reported node was deleted. Without it FocusedRecordChanged would
        // compare null with null after the last node goes and see no change.
        reportedFocusGone_ = true;
    }
    ForgetDragNode(node);
    std::erase(sortOwed_, node);
    std::erase(addedInDrag_, node);
    HitTest()->NodeDeleting(node);
    // The view info is tested for null because a node can be deleted when there is no layout.
    if (TcxTreeListViewInfo* layout = TreeList()->TreeListViewInfo()) layout->NodesViewInfo()->NodeDeleting(node);
}

// ---- controller: focus ----------------------------------------------------------------------------

void TcxTreeListController::SetFocusedRecordIndex(int value)
{
    if (TreeList()->SkipFocusedRecordChanged()) return;
    TcxCustomControlController::SetFocusedRecordIndex(value);
}

void TcxTreeListController::SetFocusedRecordItem(int recordIndex, TcxCustomInplaceEditContainer* item)
{
    // During a drag the focus stays where it is, and the hit test alone is brought up to date.
    if (TreeList()->Dragging()) return HitTest()->ReCalculate();
    TcxCustomControlController::SetFocusedRecordItem(recordIndex, item);
}

void TcxTreeListController::FocusedItemChanged(TcxCustomInplaceEditContainer* prevFocusedItem)
{
    TcxCustomControlController::FocusedItemChanged(prevFocusedItem);
    // Refreshes the focused row after the base has switched the item and before the application
    // hears of it, so a handler finds the row already updated.
    UpdateRecord(GetFocusedRecordIndex());
    TreeList()->DoFocusedItemChanged(prevFocusedItem, FocusedItem());
}

void TcxTreeListController::FocusedRecordChanged(int prevFocusedRowIndex, int focusedRowIndex)
{
    TcxCustomTreeListControl* treeList = TreeList();
    // While deletions settle, the focus rests where they left it for a
    // moment: nothing is told or hidden until it has settled (FocusSettled).
    if (treeList->IsFocusedRecordUpdatePosted()) return;
    TcxTreeListNode* previous = reportedFocusedNode_;
    // The arguments are rows of the data controller, while nodes are looked up by record, so the
    // row has to be translated first.
    const int record = RecordOfRow(focusedRowIndex);
    TcxTreeListNode* node = GetNode(record);
    // Stored before any event is raised. A handler that moves the focus re-enters this method, and
    // the nested call must compare with the new node; the outer call then notices the difference
    // and stops.
    reportedFocusedNode_ = node;
    // A notice that leaves the same node focused (records added or removed
    // elsewhere) is no focus change: no event, the selection stays and the
    // view does not jump back to the focused node. The focused node deleted
    // with no node to take its place (the last one, a clear) is one.
    const bool gone = std::exchange(reportedFocusGone_, false);
    // When the last node is deleted, previous and node are both null, and gone alone makes this a
    // change. A record added elsewhere leaves both the same and gone false, so moved is false.
    const bool moved = previous != node || gone;
    // A focus move from outside the search ends it. DoSearch sets searching_ around its own move
    // so that a hit does not cancel the search that found it.
    if (moved && !searching_ && GetIsIncSearching()) CancelIncSearching();
    // Handlers may delete either node or move the focus on: a change they
    // made did the rest itself, and a node that went is read no more.
    TcxCustomTreeListControl::NodeWatch left(treeList, previous), entered(treeList, node);
    if (moved) {
        // A previous node that was deleted is reported as -1, since its pointer was cleared in
        // NodeDeleting.
        treeList->DoFocusedRecordChanged(previous ? previous->RecordIndex() : -1, record);
        if (entered.Gone() || reportedFocusedNode_ != node) return;
    }
    Navigator()->Refresh();
    // A drag in process keeps the view from jumping to the focused node.
    if (moved && node && treeList->DragAndDropState() != ddsInProcess) MakeRowVisible(node);
    if (node && node->IsGroupNode() && treeList->GetVisibleColumnCount() > 0)
        treeList->SetFocusedColumn(As<TcxTreeListColumn>(treeList->OptionsView()->GetCategorizedColumn()));
    if (entered.Gone()) return;
    // left.Node() is used instead of previous because the handlers above may have deleted that
    // node.
    treeList->TreeListViewInfo()->NodesViewInfo()->FocusedRecordChanged(left.Node(), node);
    if (moved) UpdateSelectionOnFocusMove(left.Node());
    // The selection change can run handlers too, so both conditions are tested once more before
    // the base class opens or moves an editor.
    if (entered.Gone() || reportedFocusedNode_ != node) return;
    // The same node: an editor on it keeps what the user typed.
    if (moved) TcxCustomControlController::FocusedRecordChanged(prevFocusedRowIndex, focusedRowIndex);
    else CheckEdit();
    if (entered.Node()) entered.Node()->Repaint(false);
}

void TcxTreeListController::FocusedRecordChanging(int recordIndex)
{
    // Deletions move the focus for a moment and renumber records; the
    // edited row keeps its editor unless it goes itself (NodeDeleting). No
    // node focused next is never the edited row: the focus may have come to
    // that row inside an update, not yet told.
    if (TreeList()->IsFocusedRecordUpdatePosted()) return;
    // Without the test for a valid record, -1 would give a null node, match an unreported null
    // focus and skip the base class.
    if (recordIndex >= 0 && GetNode(recordIndex) == reportedFocusedNode_) return;
    TcxCustomControlController::FocusedRecordChanging(recordIndex);
}

void TcxTreeListController::FocusSettled()
{
    // Compares where the focus came to rest with the node last reported. If they are the same and
    // the reported node was not deleted, the whole move is passed over in silence.
    const int record = DataController()->GetFocusedRecordIndex();
    if (GetNode(record) != reportedFocusedNode_ || reportedFocusGone_)
        FocusedRecordChanged(-1, DataController()->GetFocusedRowIndex());
}

// The data controller tells the focus by rows. They are the records in
// their order unless the application filters or sorts the controller's
// records: a node is found by its record.
int TcxTreeListController::RecordOfRow(int row) const
{
    TcxControlDataController* data = DataController();
    // A row outside the controller's range gives -1. With no rows the range is 0 to -1, so no row
    // matches.
    return cxInRange(row, 0, data->GetRowCount() - 1) ? data->GetRowInfo(row).RecordIndex : -1;
}

// Decides whether a focus move extends the selection or replaces it. In a controller event with
// Shift held, a move from row 3 to row 4 makes row 3 the anchor, and the Select call that follows
// in KeyDown covers rows 3 to 4.
void TcxTreeListController::UpdateSelectionOnFocusMove(TcxTreeListNode* previous)
{
    const bool extending = storedShift_.Contains(ssShift) || storedShift_.Contains(ssCtrl) ||
                           storedShift_.Contains(ssLeft) || storedShift_.Contains(ssRight);
    if ((TreeList()->DragAndDropState() != ddsNone || IsControllerEvent()) && extending) {
        // An anchor already set is kept, so that a series of Shift moves goes on growing or
        // shrinking from the same row.
        if (!selectionAnchor_) selectionAnchor_ = previous;
    } else {
        CancelSelection(true);
    }
}

// Gaining the focus without a focused row focuses one the user can see:
// the first selected node, else the top one in view, else the first.
void TcxTreeListController::ControlFocusChanged()
{
    TcxCustomControlController::ControlFocusChanged();
    TcxCustomTreeListControl* treeList = TreeList();
    // Nothing to do without records or visible columns, when a record already has the focus, or
    // when this call reports the focus being lost.
    if (DataController()->GetRecordCount() == 0 || GetFocusedRecordIndex() >= 0 ||
        treeList->GetVisibleColumnCount() == 0 || !GetFocused())
        return;
    TcxCustomInplaceEditContainer* item = treeList->FocusedColumn();
    if (!item) item = treeList->GetVisibleColumn(0);
    TcxTreeListNode* node = treeList->SelectionCount() > 0 ? treeList->Selections(0) : nullptr;
    // A selected node under a collapsed parent cannot be seen, so it is passed over for the top
    // row in view.
    if (!node || !node->IsVisible()) node = treeList->GetTopVisibleNode();
    if (!node) node = treeList->TopNode();
    if (node) SetFocusedRecordItem(node->RecordIndex(), item);
}

// Updates the row on screen, if there is one. A hidden node, or one without view info, is skipped,
// and so is a record with no node.
void TcxTreeListController::UpdateRecord(int recordIndex)
{
    TcxTreeListNode* node = GetNode(recordIndex);
    TcxTreeListNodeViewInfo* row = nullptr;
    if (node && node->IsVisible() && TreeList()->TreeListViewInfo()->NodesViewInfo()->FindNodeViewInfo(node, row))
        row->Update(true);
}

// ---- controller: keys ---------------------------------------------------------------------------

bool TcxTreeListController::IsKeyForController(WORD key, TShiftState shift)
{
    if (TcxCustomControlController::IsKeyForController(key, shift)) return true;
    const bool nodeKey = key == VK_HOME || key == VK_END || key == VK_MULTIPLY || key == VK_ADD || key == VK_SUBTRACT;
    // While an editor is open, Home, End and the numpad keys need Ctrl to reach the tree: plain
    // Home stays with the editor, Ctrl+Home goes to the controller.
    return nodeKey && (!IsEditing() || shift.Contains(ssCtrl));
}

// Offers a key to the node commands, then to Space selection, then to expanding in a single-column
// list, and last to the base class. A step that uses the key up sets it to 0 so the next ones pass
// it over. Handlers can free the list in between, hence the alive test after each step that may
// call them.
void TcxTreeListController::KeyDown(WORD& key, TShiftState shift)
{
    EventScope scope(this);
    // Must be set before the key is processed, because the focus moves it causes read it in
    // UpdateSelectionOnFocusMove.
    storedShift_ = shift;
    // Later steps can set key to 0, so the original is kept for deciding about typed characters
    // and about following up with the selection.
    const WORD pressed = key;
    TcxCustomTreeListControl* treeList = TreeList();
    // Only a taken key that types a character has one to swallow; left set
    // after Home or End, the flag would eat the next character that comes
    // without a key of its own (composed text).
    const bool taken = IsNodeKeyHandle(GetFocusedNode(), key, shift);
    if (!*scope.alive) return;
    SetKeyHandled(taken && TypesCharacter(pressed, shift));
    TcxTreeListNode* node = GetFocusedNode();
    if (key == VK_SPACE && node && treeList->IsMultiSelect() && HasShiftOrCtrl(shift)) {
        // The selection's handlers may delete the node.
        const TcxCustomTreeListControl::NodeWatch watch(treeList, node);
        // Ctrl+Space toggles the focused node alone; Shift+Space selects the range from the anchor
        // to it.
        if (shift.Contains(ssCtrl)) ToggleNodeSelection(node);
        else Select(node, storedShift_);
        key = 0;
        // Becomes null if a handler deleted the node, which also switches off the expanding step
        // below.
        node = watch.Node();
    }
    if (!*scope.alive) return;
    // With one column Left and Right have no cell to move to, so Left collapses an expanded node
    // and Right expands a collapsed one. In the other states the key goes on to the base class.
    if (treeList->GetVisibleColumnCount() == 1 && node && node->HasChildren() &&
        ((key == VK_LEFT && node->Expanded()) || (key == VK_RIGHT && !node->Expanded()))) {
        node->SetExpanded(key == VK_RIGHT);
        key = 0;
    }
    if (!*scope.alive) return;
    TcxCustomControlController::KeyDown(key, shift);
    // Tests the key as pressed, so an arrow that the navigator used up still has its selection
    // follow-up done.
    if (!*scope.alive || !IsMovingKey(pressed)) return;
    if (IsPagingKey(key)) {
        // Held in a local because Select may drop the anchor or move it to the focused node; it is
        // put back afterwards so the next Shift+Page move starts from the same row.
        TcxTreeListNode* anchor = selectionAnchor_;
        if (treeList->IsMultiSelect()) {
            treeList->BeginUpdateSelection();
            // Several selection changes are grouped into one update. The guard checks the alive
            // flag because closing the update on a freed list would touch released memory.
            ScopeGuard end([treeList, alive = scope.alive] { if (*alive) treeList->EndUpdateSelection(); });
            treeList->ClearSelection();
            // After the clearing, the anchor is selected again and Select adds the rows up to the
            // new focus if Shift is held. This way a range that shrinks leaves no selected rows
            // behind.
            if (anchor) anchor->SetSelected(true);
        }
        if (!*scope.alive) return;
        Select(GetFocusedNode(), storedShift_);
        if (*scope.alive) selectionAnchor_ = anchor;
    } else {
        Select(GetFocusedNode(), storedShift_);
    }
}

void TcxTreeListController::KeyUp(WORD& key, TShiftState shift)
{
    EventScope scope(this);
    storedShift_ = shift;
    TcxCustomControlController::KeyUp(key, shift);
}

// Of the keys IsNodeKeyHandle takes, the numpad signs are the ones that produce text, and Ctrl or
// Alt suppresses it. Numpad plus alone gives true; Home or Ctrl with numpad plus gives false.
bool TcxTreeListController::TypesCharacter(WORD key, TShiftState shift)
{
    const bool numpad = key == VK_MULTIPLY || key == VK_ADD || key == VK_SUBTRACT;
    return numpad && !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
}

// Returns whether the key was taken, but leaves key itself unchanged, so KeyDown still passes it
// on to the base class.
bool TcxTreeListController::IsNodeKeyHandle(TcxTreeListNode* node, WORD& key, TShiftState shift)
{
    TcxCustomTreeListControl* treeList = TreeList();
    const bool ctrl = shift.Contains(ssCtrl);
    const int columns = treeList->GetVisibleColumnCount();
    switch (key) {
    case VK_END:
    case VK_HOME: {
        const bool end = key == VK_END;
        // With Ctrl, Home and End go to the first and last visible row; without it they go to the
        // first and last visible column of the same row.
        if (ctrl) {
            const int count = treeList->Nodes()->GetVisibleCount();
            treeList->SetTopVisibleIndex(end ? count - 1 : 0);
            int index = end ? count - 1 : 0;
            // End fetches the last node by its index, because the top visible node need not be the
            // last one after scrolling. Home can take the top node, as the view has just been
            // scrolled to 0.
            if (count > 0) SetFocusedNode(end ? treeList->Nodes()->GetVisibleNode(index) : treeList->GetTopVisibleNode());
        } else if (columns > 0) {
            SetFocusedItem(treeList->GetVisibleColumn(end ? columns - 1 : 0));
        }
        return true;
    }
    case VK_INSERT:
        if (!node || !CanInsertNode()) return false;
        // Plain Insert adds below the focused node, Ctrl+Insert above it.
        treeList->InsertNode(ctrl);
        return true;
    case VK_DELETE:
        // The order matters: the user is asked to confirm after the key and the options have
        // allowed the deletion, so no question appears for a delete that cannot happen.
        if (!ctrl || !CanDeleteSelection() || !DeleteConfirmation()) return false;
        return DeleteFocusedSelection();
    case VK_MULTIPLY:
        if (node && node->HasChildren()) node->Expand(true);
        return true;
    case VK_ADD:
    case VK_SUBTRACT:
        // A node without children ignores the key, yet it still counts as taken.
        if (node && node->HasChildren()) node->SetExpanded(key == VK_ADD);
        return true;
    default: return false;
    }
}

bool TcxTreeListController::DeleteFocusedSelection()
{
    TcxCustomTreeListControl* treeList = TreeList();
    // Noted before the deletion, since removing nodes can move the view. The guard puts it back
    // and then makes sure the focused node can be seen, even if the deletion throws.
    const int top = treeList->GetTopVisibleIndex();
    // The deletion's handlers may free the list.
    auto alive = ControlAlive();
    ScopeGuard restore([this, treeList, top, alive] {
        if (!*alive) return;
        treeList->SetTopVisibleIndex(top);
        if (TcxTreeListNode* focused = GetFocusedNode()) treeList->MakeNodeVisible(focused);
    });
    treeList->DeleteSelection();
    // Posts while the guard is still pending, so the scroll position is restored after the post
    // has had its effect.
    if (*alive) DataController()->Post();
    return true;
}

bool TcxTreeListController::CanDeleteSelection() { return TreeList()->OptionsData()->Deleting() && !IsEditing(); }

bool TcxTreeListController::CanInsertNode() { return TreeList()->OptionsData()->Inserting() && !IsEditing(); }

// Without the confirm option the answer is yes and no message box is shown.
bool TcxTreeListController::DeleteConfirmation()
{
    if (!TreeList()->OptionsBehavior()->ConfirmDelete()) return true;
    return cxConfirmMessageBox(scxStr(scxDeleteRecordQuestion), scxStr(scxConfirmCaption));
}

// ---- controller: paging and scrolling ---------------------------------------------------------------

void TcxTreeListController::DoNextPage(bool forward, TShiftState shift)
{
    // The focus the page takes is told: the handler may free the list.
    auto alive = ControlAlive();
    DoShowNextPageEx(forward, true, shift);
    if (!*alive) return;
    CheckEdit();
    if (*alive) TreeList()->Update();
}

// Pages by nodes: going forward, the focused node becomes the top row and the focus goes to the
// new last row. With rows 10 to 19 in view and 19 focused, the view becomes 19 to 28 and 28 gets
// the focus. Going back mirrors this. Without moveFocus, the last or first row in view takes the
// focused node's part.
void TcxTreeListController::DoShowNextPageEx(bool forward, bool moveFocus, TShiftState)
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListNode* top = treeList->GetTopVisibleNode();
    TcxTreeListNode* last = treeList->GetLastVisibleNode();
    TcxTreeListNode* focused = GetFocusedNode();
    if (!top || !last) return;
    // When one row fills the view, making it the top or bottom row again would not move anything,
    // so the helper below steps to its neighbour. At either end of the list, where there is no
    // neighbour, the node itself is used.
    const bool single = top == last;
    const auto further = [single](TcxTreeListNode* node, bool ahead) {
        TcxTreeListNode* next = single ? node->GetNextVisibleEx(!ahead) : nullptr;
        return next ? next : node;
    };
    if (forward) {
        // Already at the end: the focus is on the last row in view and no row follows it.
        if (moveFocus && !last->GetNextVisible() && last == focused) return;
        treeList->SetTopVisibleNode(further(moveFocus && focused ? focused : last, true));
        // Asked for after scrolling, because the last row in view depends on the new top.
        if (moveFocus) SetFocusedNode(treeList->GetLastVisibleNode());
        return;
    }
    // The same stop at the upper end: the first node is in view and has the focus.
    if (moveFocus && !top->GetPrevVisible() && top == focused) return;
    TcxTreeListNode* bottom = further(moveFocus && focused ? focused : top, false);
    treeList->SetLastVisibleNode(bottom);
    if (moveFocus) SetFocusedNode(treeList->GetTopVisibleNode());
}

void TcxTreeListController::DoNextNode(bool back)
{
    TcxTreeListNode* focused = GetFocusedNode();
    if (TcxTreeListNode* next = focused ? focused->GetNextVisibleEx(back) : nullptr) SetFocusedNode(next);
}

// Works out the new position for either scroll bar and keeps it between 0 and max - page. With max
// 100 and page 10, a page down from 85 gives 95, which is cut to 90. The value in given counts for
// thumb moves and is ignored for the other codes.
int TcxTreeListController::ScrollPosition(TScrollCode code, int position, int page, int line, int max, int given)
{
    int result = position;
    switch (code) {
    case scLineUp: result = position - line; break;
    case scLineDown: result = position + line; break;
    case scPageUp: result = position - page; break;
    case scPageDown: result = position + page; break;
    case scPosition:
    case scTrack: result = std::clamp(given, 0, std::max(max, 0)); break;
    case scTop: result = 0; break;
    case scBottom: result = max; break;
    default: break;
    }
    if (result < 0) return 0;
    // Content shorter than a page, say max 5 and page 10, makes max - page negative, so the
    // position becomes 0.
    return result > max - page ? std::max(max - page, 0) : result;
}

// The position is both input and output: it brings the thumb's place in and takes the position
// actually reached back out. It is left as it was when the list is locked or the code merely ends
// the scrolling.
void TcxTreeListController::Scroll(TScrollBarKind kind, TScrollCode code, int& position)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList->IsLocked() || code == scEndScroll) return;
    if (kind == sbHorizontal) {
        TcxTreeListViewInfo* layout = treeList->TreeListViewInfo();
        const int p = layout->HorzScrollPos;
        // The step is at least 1, so a line scroll moves even when the layout gives no step.
        const int next = ScrollPosition(code, p, layout->ViewportWidth, std::max(layout->HorzScrollStep, 1),
                                        layout->ContentWidth, position);
        if (next != p) {
            layout->DoScrollHorizontal(next);
            treeList->UpdateScrollBars();
        }
        position = layout->HorzScrollPos;
    } else if (code == scPageUp || code == scPageDown) {
        // Vertical paging goes through the node-based paging without moving the focus, unlike the
        // arithmetic used for the other codes.
        DoShowNextPageEx(code == scPageDown, false, TShiftState{});
        position = treeList->GetTopVisibleIndex();
    } else {
        const int p = treeList->GetTopVisibleIndex();
        // The unit here is rows: a line is one row and a page is the number of rows in view, taken
        // as at least 1.
        const int next = ScrollPosition(code, p, std::max(treeList->GetVisibleCount(), 1), 1,
                                        treeList->Nodes()->GetVisibleCount(), position);
        if (next != p) treeList->SetTopVisibleIndex(next);
        // Read back from the list, which may have settled on another top row than the one asked
        // for.
        position = treeList->GetTopVisibleIndex();
    }
    TcxCustomControlController::Scroll(kind, code, position);
    UpdateHotTrackNode(TShiftState{});
    treeList->DoChanged(false);
    treeList->Update();
}

// ---- controller: mouse ------------------------------------------------------------------------------

bool TcxTreeListController::HitAtNodeEx()
{
    // True when a press or release at this point concerns row selection. The expand button and the
    // indent lie on the node too but have their own meaning, and without multiselect there is no
    // selection to manage.
    TcxTreeListHitTest* hitTest = HitTest();
    return TreeList()->IsMultiSelect() && hitTest->GetState(tlhcNode) && !hitTest->GetState(tlhcButton) &&
           !hitTest->GetState(tlhcIndent);
}

void TcxTreeListController::ReleasePressedHeader()
{
    if (TcxTreeListHeaderViewInfo* header = HitTest()->PressedHeader()) header->SetPressed(false);
}

void TcxTreeListController::BeforeMouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxCustomControlController::BeforeMouseDown(button, shift, x, y);
    EventScope scope(this);
    storedShift_ = shift;
    // The rest is for the first press on a list that has neither the input focus nor a focused
    // record.
    if (GetFocused() || GetFocusedRecordIndex() >= 0) return;
    HitTest()->RecalculateOnMouseEvent(x, y, shift);
    // The expand button is left to MouseDown. Handled here as well, it would toggle the node twice
    // and end up where it started.
    if (!HitTest()->GetState(tlhcButton)) CheckHitItemOnMouseDown(button, shift, x, y);
    if (!*scope.alive) return;
    TcxCustomTreeListControl* treeList = TreeList();
    // If the press focused a record, the focus is then put on the first visible column.
    if (GetFocusedRecordIndex() >= 0 && treeList->GetVisibleColumnCount() > 0)
        SetFocusedItem(treeList->GetVisibleColumn(0));
}

void TcxTreeListController::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    storedShift_ = shift;
    auto alive = ControlAlive();
    TcxCustomControlController::MouseDown(button, shift, x, y);
    if (*alive) CheckHitItemOnMouseDown(button, shift, x, y);
    // A press turns off the hot row; the next mouse move can set it again.
    if (*alive) SetHotTrackNode(nullptr, shift);
}

// The middle button never moves the focus.
void TcxTreeListController::CheckHitItemOnMouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    EventScope scope(this);
    TcxTreeListHitTest* hitTest = HitTest();
    hitTest->RecalculateOnMouseEvent(x, y, shift);
    auto* header = As<TcxTreeListHeaderViewInfo>(hitTest->HitTestItem());
    // The edge of a header belongs to sizing, so a press there does not push the header down.
    const bool sizing = hitTest->GetState(tlhcHorzSizing) || hitTest->GetState(tlhcVertSizing);
    if (header && !sizing && button == mbLeft) {
        if (!DesignSelectionHelper()) header->SetPressed(true);
        // In design mode the press on the header is used up here too, without the pressed look.
        return;
    }
    TcxTreeListNode* node = hitTest->HitNode();
    if (!node || button == mbMiddle) return;
    if (hitTest->GetState(tlhcButton)) {
        // The left button toggles the node. The others do nothing on the expand button and do not
        // move the focus either.
        if (button == mbLeft) node->SetExpanded(!node->Expanded());
        return;
    }
    // The press's point on its row (TcxTreeListHitTest::PressHold).
    if (hitTest->GetState(tlhcIndent) || CanDrag(hitTest->HitPoint().x, hitTest->HitPoint().y)) return;
    TcxCustomInplaceEditContainer* item = hitTest->HitColumn();
    // A press on a part of the row without a column keeps the item that already has the focus.
    SetFocusedRecordItem(node->RecordIndex(), item ? item : FocusedItem());
}

void TcxTreeListController::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxTreeListHitTest* hitTest = HitTest();
    // A press that begins sizing just closes the editor, keeping its value; neither the selection
    // nor the base class's handling runs.
    if (TreeList()->DragAndDropState() != ddsNone && hitTest->CanSizing()) return EditingController()->HideEdit(true);
    EventScope scope(this);
    TcxCustomControlController::DoMouseDown(button, shift, x, y);
    if (!*scope.alive) return;
    // Taken again because the base class may have moved the focus or scrolled, and another row can
    // now be under the mouse.
    hitTest->RecalculateOnMouseEvent(x, y, shift);
    if (!HitAtNodeEx()) return;
    if (HasShiftOrCtrl(shift)) return Select(hitTest->HitNode(), shift);
    TcxTreeListNode* focused = GetFocusedNode();
    // A press on a row while the focused node is selected leaves a selection of several rows
    // standing, so it can be dragged. MouseUp reduces it to the focused node when the button is
    // released over a row.
    if (!focused || !focused->Selected()) CancelSelection(true);
}

// The release of a press whose row went opens no editor on the row that
// took its place or the focus.
void TcxTreeListController::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    // MouseUp still has to run, as it releases the pressed header and ends the header drag state.
    if (HitTest()->PressRowWent()) return MouseUp(button, shift, x, y);
    TcxCustomControlController::DoMouseUp(button, shift, x, y);
}

void TcxTreeListController::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    EventScope scope(this);
    TcxCustomControlController::MouseUp(button, shift, x, y);
    if (!*scope.alive) return;
    // With Shift or Ctrl the press has already changed the selection in DoMouseDown, and a release
    // must not undo that.
    if (HitAtNodeEx() && TreeList()->SelectionCount() > 0 && !HasShiftOrCtrl(shift) && button == mbLeft)
        CancelSelection(true);
    if (!*scope.alive) return;
    storedShift_ = shift;
    ReleasePressedHeader();
    if (*scope.alive) SetHeaderDragged(false);
}

void TcxTreeListController::MouseMove(TShiftState shift, int x, int y)
{
    EventScope scope(this);
    storedShift_ = shift;
    TcxCustomControlController::MouseMove(shift, x, y);
    UpdateHotTrackNode(x, y, shift);
}

void TcxTreeListController::MouseLeave()
{
    TcxCustomControlController::MouseLeave();
    SetHotTrackNode(nullptr, TShiftState{});
}

// When the mouse mode is broken off no release may follow, so the pressed header and the hot row
// are reset here.
void TcxTreeListController::DoCancelMode()
{
    TcxCustomControlController::DoCancelMode();
    ReleasePressedHeader();
    SetHotTrackNode(nullptr, TShiftState{});
}

TCursor TcxTreeListController::GetCursor(int x, int y)
{
    if (!TreeList()->IsDesigning()) {
        TcxTreeListHitTest* hitTest = HitTest();
        // The hit test is repeated when its last point differs from the one asked about; otherwise
        // its stored state is reused.
        if (hitTest->HitPoint().x != x || hitTest->HitPoint().y != y) hitTest->ReCalculate(POINT{x, y});
        const TCursor cursor = hitTest->GetCurrentCursor();
        // A cursor from the hit test wins. The default cursor means it has no opinion, and the
        // base class decides.
        if (cursor != crDefault) return cursor;
    }
    return TcxCustomControlController::GetCursor(x, y);
}

void TcxTreeListController::DblClick()
{
    TcxCustomControlController::DblClick();
    TcxTreeListHitTest* hitTest = HitTest();
    hitTest->SetSkipCount(1);
    TcxTreeListNode* node = hitTest->HitNode();
    // Expanding asks the application's handlers, which may free the list.
    auto alive = ControlAlive();
    if (node && hitTest->GetState(tlhcNode) && !hitTest->GetState(tlhcButton) && !IsEditing() &&
        TreeList()->OptionsBehavior()->ExpandOnDblClick())
        node->SetExpanded(!node->Expanded());
    // Past this point a double click matters on a sizing edge alone, where it fits the band or
    // column to its content.
    if (!*alive || !hitTest->GetState(tlhcHorzSizing)) return;
    if (hitTest->GetState(tlhcBandHeader) && hitTest->HitBand()) hitTest->HitBand()->ApplyBestFit();
    else if (hitTest->GetState(tlhcColumnHeader) && hitTest->HitColumn()) hitTest->HitColumn()->ApplyBestFit();
}

void TcxTreeListController::BeforePaint()
{
    TcxCustomTreeListControl* treeList = TreeList();
    // Pending view info updates are carried out first, so the base class and the top row read
    // below work with the current layout.
    treeList->TreeListViewInfo()->NodesViewInfo()->PostViewInfoUpdate();
    TcxCustomControlController::BeforePaint();
    const int top = treeList->GetTopVisibleIndex();
    if (top == lastTopIndex_) return;
    // Stored before the event, so a handler that causes another paint does not get the same change
    // reported twice.
    lastTopIndex_ = top;
    treeList->DoOnTopRecordIndexChanged();
}

// ---- controller: selection ----------------------------------------------------------------------------

TcxTreeListNode* TcxTreeListController::GetSelectionAnchor()
{
    // The focused node stands in when no anchor is set. A node hidden by a collapsed parent gives
    // way to its nearest visible ancestor, because a range is measured in visible indexes.
    // Reaching the root means there is no anchor.
    TcxTreeListNode* anchor = selectionAnchor_ ? selectionAnchor_ : GetFocusedNode();
    TcxTreeListNode* root = TreeList()->Nodes()->Root();
    while (anchor && anchor != root && !anchor->IsVisible()) anchor = anchor->Parent();
    return anchor == root ? nullptr : anchor;
}

void TcxTreeListController::ToggleNodeSelection(TcxTreeListNode* node)
{
    // A can-select handler may delete the node, or free the list.
    const TcxCustomTreeListControl::NodeWatch watch(TreeList(), node);
    node->SetSelected(!node->Selected());
    // Selected() is read again because a handler can refuse the change. The anchor moves when the
    // node ended up selected, and deselecting leaves it where it was.
    if (watch.Node() && node->Selected()) selectionAnchor_ = node;
}

// Selects the visible rows between the anchor and the node, in either direction. The node must be
// visible, which Select checks. With keepOthers false, selected nodes outside the range or hidden
// are deselected first.
void TcxTreeListController::SelectRange(TcxTreeListNode* node, bool keepOthers)
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListNode* anchor = GetSelectionAnchor();
    if (!anchor) anchor = node;
    // The order of the two does not matter: anchor 7 and node 3 give the range 3 to 7.
    const int from = std::min(anchor->VisibleIndex(), node->VisibleIndex());
    const int to = std::max(anchor->VisibleIndex(), node->VisibleIndex());
    // Selecting asks the application's handlers, which may free the list.
    auto alive = ControlAlive();
    if (!keepOthers) {
        for (TcxTreeListNode* selected : treeList->GetSelectionsEx()) {
            if (!selected->IsVisible() || selected->VisibleIndex() < from || selected->VisibleIndex() > to)
                selected->SetSelected(false);
            if (!*alive) return;
        }
    }
    anchor->SetSelected(true);
    if (!*alive) return;
    int index = from;
    // Walks from node to node and reads each index afresh, checking the alive flag before touching
    // the next node.
    for (TcxTreeListNode* n = treeList->Nodes()->GetVisibleNode(index); *alive && n && n->VisibleIndex() <= to;
         n = n->GetNextVisible()) {
        const TcxCustomTreeListControl::NodeWatch watch(treeList, n);
        n->SetSelected(true);
        // A handler that deleted a node changed the list: the range stops there.
        if (watch.Gone()) return;
    }
}

// Applies one key press or click to the selection according to the modifiers. Shift comes first
// and selects a range, Ctrl with it keeps the other rows, Ctrl with the left button toggles, and
// no modifier reduces the selection to the focused node. Ctrl from the keyboard alone leaves the
// selection as it is.
void TcxTreeListController::Select(TcxTreeListNode* node, TShiftState shift)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList->IsMultiSelect()) return;
    // No node means no focus: the focused node is cleared, not just the selection.
    if (!node) return SetFocusedNode(nullptr);
    if (!node->IsVisible()) return;
    auto alive = ControlAlive();
    treeList->BeginUpdateSelection();
    ScopeGuard end([treeList, alive] { if (*alive) treeList->EndUpdateSelection(); });
    const TcxCustomTreeListControl::NodeWatch watch(treeList, node);
    if (shift.Contains(ssShift)) SelectRange(node, shift.Contains(ssCtrl));
    else if (shift.Contains(ssCtrl) && shift.Contains(ssLeft)) node->SetSelected(!node->Selected());
    else if (!shift.Contains(ssCtrl)) CancelSelection(true);
    // A node selected with Ctrl becomes the start of the next Shift range. The watch comes first
    // in the test because the node may be gone.
    if (watch.Node() && shift.Contains(ssCtrl) && node->Selected()) selectionAnchor_ = node;
}

void TcxTreeListController::CancelSelection(bool keepFocused)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList->IsMultiSelect()) return;
    auto alive = ControlAlive();
    treeList->BeginUpdateSelection();
    ScopeGuard end([treeList, alive] { if (*alive) treeList->EndUpdateSelection(); });
    // With the anchor gone, the next range starts from the focused node, as GetSelectionAnchor
    // falls back to it.
    selectionAnchor_ = nullptr;
    treeList->ClearSelection();
    TcxTreeListNode* focused = GetFocusedNode();
    if (keepFocused && focused) focused->SetSelected(true);
}

// ---- controller: incremental search ------------------------------------------------------------------

TcxCustomInplaceEditContainer* TcxTreeListController::GetIncSearchingItem()
{
    TcxCustomInplaceEditContainer* item = TreeList()->OptionsBehavior()->IncSearchItem();
    // A search column set in the options takes precedence; otherwise the search runs in the
    // focused column.
    return item ? item : TreeList()->FocusedColumn();
}

TcxTreeListNode* TcxTreeListController::GetNextIncSearchNode(TcxTreeListNode* node, bool forward)
{
    TcxTreeListNode* next = nullptr;
    // With expanding allowed, the search goes through nodes under collapsed parents as well;
    // otherwise it keeps to the visible rows.
    if (TreeList()->OptionsBehavior()->ExpandOnIncSearch()) next = forward ? node->GetNext() : node->GetPrev();
    else next = node->GetNextVisibleEx(!forward);
    // The root is no row of the list, so reaching it counts as the end of the search.
    return next == TreeList()->Nodes()->Root() ? nullptr : next;
}

// Looks for the text from the given node on, that node included, and focuses the hit. False means
// no node matched, and then neither the focus nor the search node has changed.
bool TcxTreeListController::DoSearch(TcxTreeListNode* node, int itemIndex, bool forward, const std::string& text)
{
    TcxTreeListNode* found = node;
    while (found && !DataCompareText(found->GetText(itemIndex), text, true)) found = GetNextIncSearchNode(found, forward);
    if (!found) return false;
    TcxTreeListNode* previous = GetFocusedNode();
    {
        searching_ = true;
        ScopeGuard reset([this] { searching_ = false; });
        found->MakeVisible();
        // If the found node stays hidden after MakeVisible, the focus does not move and the
        // starting node is brought back into view.
        if (found->IsVisible()) SetFocusedNode(found);
        else node->MakeVisible();
    }
    incSearchNode_ = GetFocusedNode();
    UpdateNodeIncSearchingCell(incSearchNode_);
    // The row that had the focus before is repainted as well, so it does not keep its search
    // marking.
    if (previous != incSearchNode_) UpdateNodeIncSearchingCell(previous);
    return true;
}

// A miss after a found prefix takes the character just typed back; a miss
// on the first character ends the search.
void TcxTreeListController::SearchCheck(bool found)
{
    if (found) return;
    if (!incSearchNode_) return CancelIncSearching();
    // If "ab" was found and "abx" is not, the text goes back to "ab" and the search stays active.
    SetIncSearchingText(cxDropLastCharacter(incSearchText_));
}

void TcxTreeListController::SearchLocate(TcxCustomInplaceEditContainer* item, const std::string& value)
{
    // A running search begins at the focused node, which may match the longer text too; a new one
    // begins at the top of the list.
    TcxTreeListNode* start = GetIsIncSearching() ? GetFocusedNode() : TreeList()->TopNode();
    // Stored before searching, because SearchCheck shortens this text after a miss.
    incSearchText_ = value;
    if (item && start) SearchCheck(DoSearch(start, item->ItemIndex(), true, value));
}

// A next or previous search that finds nothing keeps the text and the focus.
void TcxTreeListController::SearchLocateNext(TcxCustomInplaceEditContainer* item, bool forward)
{
    TcxTreeListNode* focused = GetFocusedNode();
    if (!item || !focused) return;
    // Starts one node further on, otherwise the focused node, a match already, would be found
    // again.
    TcxTreeListNode* start = GetNextIncSearchNode(focused, forward);
    if (start) DoSearch(start, item->ItemIndex(), forward, incSearchText_);
}

void TcxTreeListController::CancelIncSearching()
{
    if (IsDestroying()) return;
    incSearchText_.clear();
    TcxCustomControlController::CancelIncSearching();
    // Repainted after the base class has ended the search, so the cell is drawn without the
    // marking. A null node is accepted.
    UpdateNodeIncSearchingCell(incSearchNode_);
    incSearchNode_ = nullptr;
}

// Repaints just the searched cell of the node. Nothing happens when the node is null, the column
// is hidden or the row has no view info.
void TcxTreeListController::UpdateNodeIncSearchingCell(TcxTreeListNode* node)
{
    TcxCustomInplaceEditContainer* item = GetIncSearchingItem();
    auto* column = As<TcxTreeListColumn>(item);
    TcxTreeListNodeViewInfo* row = nullptr;
    if (!node || !column || !column->Visibility() ||
        !TreeList()->TreeListViewInfo()->NodesViewInfo()->FindNodeViewInfo(node, row))
        return;
    for (int i = 0; i < row->GetCellCount(); ++i)
        if (row->GetCell(i)->GetColumn() == column) return row->GetCell(i)->Invalidate(true);
}

// ---- controller: hot tracking ----------------------------------------------------------------------

void TcxTreeListController::SetHotTrackNode(TcxTreeListNode* node, TShiftState shift)
{
    if (IsDestroying()) return;
    TcxCustomTreeListControl* treeList = TreeList();
    const bool hotTrack = treeList->OptionsBehavior()->HotTrack();
    // A list without the input focus, or with hot tracking off, has no hot row, so the request
    // becomes one to clear it.
    if (!GetFocused() || !hotTrack) node = nullptr;
    if (node == hotTrackNode_ || treeList->IsDesigning()) return;
    TcxTreeListNode* previous = hotTrackNode_;
    hotTrackNode_ = node;
    // If the option was switched off while a row was hot, the pointer is cleared above and nothing
    // more is done.
    if (!hotTrack) return;
    // The rows take their hot colours again.
    if (previous) previous->Repaint(true);
    else savedCursor_ = treeList->Cursor();
    // The cursor was saved when the first row became hot, not on moves from row to row, so this
    // restores the list's own cursor and not one set by a handler.
    if (!node) return SetHotTrackCursor(savedCursor_);
    node->Repaint(true);
    // The handler may replace this value; if it does not, the default cursor is shown over the
    // row.
    TCursor cursor = crDefault;
    // The handler may free the list.
    auto alive = ControlAlive();
    treeList->DoOnHotTrackNode(node, shift, cursor);
    if (*alive) SetHotTrackCursor(cursor);
}

void TcxTreeListController::UpdateHotTrackNode(TShiftState shift)
{
    TcxTreeListHitTest* hitTest = HitTest();
    // A point off the rows gives null, which clears the hot row.
    SetHotTrackNode(hitTest->GetState(tlhcNode) ? hitTest->HitNode() : nullptr, shift);
}

void TcxTreeListController::UpdateHotTrackNode(int x, int y, TShiftState shift)
{
    HitTest()->RecalculateOnMouseEvent(x, y, shift);
    UpdateHotTrackNode(shift);
}

void TcxTreeListController::SetHotTrackCursor(TCursor cursor) { TreeList()->SetCursor(cursor); }

// ---- the control's part ---------------------------------------------------------------------------

bool TcxCustomTreeListControl::InsertNode(bool above)
{
    TcxTreeListNode* focused = FocusedNode();
    // Adding below needs a focused node as parent. Adding above works without one and then appends
    // with no relative node.
    if (!focused && !above) return false;
    // Above a child node is above its parent, one level up; above a
    // top-level node is just before it.
    TcxTreeListNode* relative = focused;
    // With B a child of A and B focused, Ctrl+Insert puts the new node before A, while plain
    // Insert makes it a child of B.
    if (above && focused && focused->Parent() != Nodes()->Root()) relative = focused->Parent();
    const TcxTreeListNodeAttachMode mode = above && focused ? tlamInsert : tlamAdd;
    TcxTreeListNode* added = nullptr;
    BeginUpdate();
    {
        ScopeGuard close([this] { EndUpdate(); });
        added = AddNode(nullptr, relative, mode, nullptr);
    }
    // A child of a collapsed node is shown, so that it can take the focus.
    // The expanding handlers may delete it, or free the list.
    const NodeWatch watch(this, added);
    added->MakeVisible();
    if (!watch.Gone()) SetFocusedNode(added);
    // Tells whether a node was focused before the call. The pointer is compared and not read, as
    // handlers may have deleted that node.
    return focused != nullptr;
}

bool TcxCustomTreeListControl::FindNext(bool forward)
{
    if (!GetSearching()) return false;
    TcxTreeListNode* previous = FocusedNode();
    // Runs the same path as Ctrl+Down or Ctrl+Up typed during a search.
    Controller()->IncSearchKeyDown(forward ? VK_DOWN : VK_UP, TShiftState{ssCtrl});
    // Success is judged by the focus: if no other node matches, the focus stays and the result is
    // false.
    return FocusedNode() != previous;
}

void TcxCustomTreeListControl::DoOnHotTrackNode(TcxTreeListNode* node, TShiftState shift, TCursor& cursor)
{
    OnHotTrackNode(this, node, shift, cursor);
}

void TcxCustomTreeListControl::DoFocusedItemChanged(TcxCustomInplaceEditContainer* prevItem,
                                                    TcxCustomInplaceEditContainer* item)
{
    OnFocusedColumnChanged(this, As<TcxTreeListColumn>(prevItem), As<TcxTreeListColumn>(item));
}
