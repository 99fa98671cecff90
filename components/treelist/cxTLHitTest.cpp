// The tree list's hit test: the header area (bands, their headers, column
// headers and footers) is tried first, then the rows; a hit on a header or
// a row edge that can be dragged adds the sizing code of its direction.

#include <algorithm>
#include <cstdlib>

#include "components/treelist/cxTL.h"
#include "platform/hostlib/visual/forms.h"

using namespace hostlib;

TClass TcxTreeListHitTest::StaticClass()
{
    return DefineClass<TcxTreeListHitTest, TcxCustomHitTestController>("TcxTreeListHitTest");
}

TcxCustomTreeListControl* TcxTreeListHitTest::GetTreeList() const
{
    return static_cast<TcxCustomTreeListControl*>(GetControl());
}

TcxTreeListViewInfo* TcxTreeListHitTest::GetViewInfo() const { return GetTreeList()->TreeListViewInfo(); }

// Left and top edges count as inside, right and bottom as outside, so a point on the border of two
// adjoining cells belongs to one of them only.
bool TcxTreeListHitTest::Check(const RECT& r) const
{
    const POINT& p = HitPoint();
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The margin widens the item only to the right and below, so that a sizing edge can still be
// caught from just beyond it. The code is set only on a hit; a miss leaves the state as it was.
bool TcxTreeListHitTest::HitInItem(TcxCustomViewInfoItem* item, int code, int margin)
{
    if (!item || !item->Visible) return false;
    RECT r = item->ClipRect;
    r.right += margin;
    r.bottom += margin;
    if (!Check(r)) return false;
    SetHitState(code, true);
    return true;
}

// ---- calculation -------------------------------------------------------------------------------

void TcxTreeListHitTest::ForgetHit()
{
    TcxCustomHitTestController::ForgetHit();
    hitBand_ = nullptr;
    hitColumn_ = nullptr;
    hitNode_ = nullptr;
    hitItem_ = nullptr;
    // A result kept after a double click goes with what it named: restored
    // later, its codes would name a header or a row without its column or node.
    skipCount_ = 0;
    calculatedState_ = 0;
}

void TcxTreeListHitTest::DoCalculate()
{
    if (skipCount_ > 0) {
        // A kept result is reused while the count runs. Started at 1, it serves kSkipCount
        // calculations in a row, and the one after them looks afresh.
        skipCount_ = skipCount_ == kSkipCount ? 0 : skipCount_ + 1;
        RestoreHitState(calculatedState_);
        return;
    }
    hitBand_ = nullptr;
    hitColumn_ = nullptr;
    hitNode_ = nullptr;
    hitItem_ = nullptr;
    // Runs on each return below, so a point outside the client area also publishes its empty
    // result and drops the former item.
    quelvo::sys::ScopeGuard publish([this] {
        calculatedState_ = HitState();
        SetHitTestItem(hitItem_);
    });
    if (!Check(GetTreeList()->GetClientBounds())) return;
    TcxTreeListViewInfo* viewInfo = GetViewInfo();
    viewInfo->NodesViewInfo()->PostViewInfoUpdate();
    if (Check(viewInfo->FixedSeparators[0]) || Check(viewInfo->FixedSeparators[1]))
        SetHitState(tlhcFixedSeparator, true);
    if (!CheckHitInBands()) CheckHitInNodes();
    // A cell has already put itself into hitItem_. Going on would overwrite it, because
    // GetHitTestItem knows only headers, and would look for a row edge inside a cell.
    if (GetState(tlhcNode) && GetState(tlhcColumn)) return;
    hitItem_ = GetHitTestItem();
    TcxDragSizingDirection direction = dsdHorz;
    // For a point just beyond a header's edge GetHitTestItem gives null, but the search for a
    // sizing edge then sets hitItem_ to that header, so the header being sized is still named.
    if (CanSizing(direction)) SetHitState(direction == dsdHorz ? tlhcHorzSizing : tlhcVertSizing, true);
}

void TcxTreeListHitTest::NodeDeleting(TcxTreeListNode* node)
{
    // Any deletion outdates the rows until the next layout (which never
    // comes while the list is frozen): an item of theirs is not kept.
    if (HitTestItem() && !As<TcxTreeListHeaderViewInfo>(HitTestItem())) {
        if (hitItem_ == HitTestItem()) hitItem_ = nullptr;
        ResetHitTestItem();
    }
    // The press stays marked as being on a row but loses the node; MouseEventPoint then answers
    // with a point outside the control.
    if (press_ && press_->node == node) press_->node = nullptr;
    if (pressedNode_ == node) {
        pressedNode_ = nullptr;
        pressRowWent_ = true;
    }
    if (node != hitNode_ && node != sizingNode_) return;
    // Both go together, since sizingNode_ may be the row above hitNode_. The kept result is
    // dropped as well, or a later calculation would restore codes for a deleted row.
    hitNode_ = sizingNode_ = nullptr;
    skipCount_ = 0;
    calculatedState_ = 0;
    ClearState();
}

// ---- a press -----------------------------------------------------------------------------------

TcxTreeListHitTest::PressHold::PressHold(TcxTreeListHitTest* hitTest, const POINT& p)
    : hitTest_(hitTest), alive_(hitTest->GetTreeList()->AliveToken())
{
    // A hold inside another one leaves the running press alone. Only the hold that began the press
    // ends it.
    if (hitTest_->press_) return;
    began_ = true;
    hitTest_->BeginPress(p);
}

TcxTreeListHitTest::PressHold::~PressHold()
{
    // The handlers run during the press may have freed the tree list and this hit test with it, so
    // the token is asked before hitTest_ is touched.
    if (began_ && *alive_) hitTest_->press_.reset();
}

void TcxTreeListHitTest::BeginPress(const POINT& p)
{
    press_ = Press{p};
    pressedNode_ = nullptr;
    pressRowWent_ = false;
    // A result kept after a double click is no row found at this point.
    if (skipCount_ > 0) return;
    // Looks up the row before a handler can move it, and remembers how far below the row's top the
    // press landed.
    ReCalculate(p);
    if (!GetState(tlhcNode) || !hitNode_) return;
    press_->onRow = true;
    press_->node = pressedNode_ = hitNode_;
    press_->offset = p.y - hitNode_->DisplayRect(false).top;
}

// Translates the press point to where the pressed row is now. Other points, and presses that hit
// no row, come back unchanged.
POINT TcxTreeListHitTest::MouseEventPoint(const POINT& p)
{
    if (!press_ || !press_->onRow || p.x != press_->point.x || p.y != press_->point.y) return p;
    const RECT row = press_->node ? press_->node->DisplayRect(false) : RECT{};
    // The row was deleted or has no height any more, so the event must not fall on whichever row
    // took its place.
    if (row.bottom <= row.top) return POINT{-1, -1};
    // A handler may have made the row lower: the press stays on it.
    return POINT{p.x, row.top + std::min<LONG>(press_->offset, row.bottom - row.top - 1)};
}

// The header area lies above the rows: a row's first pixel line belongs to
// the row, not to the header above it.
bool TcxTreeListHitTest::CheckHitInBands()
{
    TcxTreeListViewInfo* viewInfo = GetViewInfo();
    const int y = HitPoint().y;
    // The footer lies below the cells offset too, so a point down there is taken for the bands
    // only if it is in the footer.
    const bool inFooter = GetTreeList()->OptionsView()->Footer() && y >= viewInfo->FooterRect.top;
    if (y >= viewInfo->GetCellsOffset() && !inFooter) return false;
    // Fixed bands are asked first, so where a scrolled band covers the same x, the fixed one wins.
    if (CheckHitInBand(viewInfo->FixedBands[tlbfLeft]) || CheckHitInBand(viewInfo->FixedBands[tlbfRight])) return true;
    for (int i = 0; i < viewInfo->BandCount; ++i)
        if (CheckHitInBand(viewInfo->GetBand(i))) return true;
    return false;
}

bool TcxTreeListHitTest::CheckHitInBand(TcxTreeListBandViewInfo* bandViewInfo)
{
    if (!bandViewInfo) return false;
    TcxTreeListBand* band = bandViewInfo->GetBand();
    // A band that can be sized also claims a strip right of its edge. As the search ends at the
    // first hit, that strip goes to the band asked first rather than to its neighbour.
    const int margin = band->CanSizing(dsdHorz) ? kSizingMargin : 0;
    const POINT& p = HitPoint();
    // Only x is compared here; the checks below sort out the height.
    if (p.x < bandViewInfo->ClipRect.left || p.x >= bandViewInfo->ClipRect.right + margin) return false;
    SetHitState(tlhcBand, true);
    hitBand_ = band;
    TcxTreeListOptionsView* view = GetTreeList()->OptionsView();
    if (!view->Bands() && !view->Headers() && !view->Footer()) return true;
    if (view->Bands() && HitInItem(bandViewInfo->Header(), tlhcBandHeader, margin)) return true;
    for (int i = 0; i < bandViewInfo->ColumnCount(); ++i)
        if (CheckHitInColumn(bandViewInfo->GetColumn(i))) return true;
    // Reached only if no column was hit, so the panel codes mean the empty space beside or below
    // the headers and footer cells.
    if (view->Headers())
        SetHitState(tlhcHeaderPanel, p.y >= bandViewInfo->ClipRect.top && p.y < bandViewInfo->ClipRect.bottom);
    if (view->Footer())
        SetHitState(tlhcFooterPanel,
                    p.y >= GetViewInfo()->GetFooterOffset() && p.y < GetTreeList()->GetClientBounds().bottom);
    return true;
}

bool TcxTreeListHitTest::CheckHitInColumn(TcxTreeListColumnViewInfo* columnViewInfo)
{
    TcxTreeListColumn* column = columnViewInfo->Column();
    // Being sizable in either direction is enough for the margin, which HitInItem adds both right
    // and below. The footer cell gets none, since it has no sizing edge.
    const int margin = column->CanSizing(dsdHorz) || column->CanSizing(dsdVert) ? kSizingMargin : 0;
    const bool hit = HitInItem(columnViewInfo->ColumnFooter(), tlhcColumnFooter, 0) ||
                     (GetTreeList()->OptionsView()->Headers() &&
                      HitInItem(columnViewInfo->ColumnHeader(), tlhcColumnHeader, margin));
    if (!hit) return false;
    hitColumn_ = column;
    SetHitState(tlhcColumn, true);
    return true;
}

void TcxTreeListHitTest::CheckHitInNodes()
{
    TcxTreeListNodesViewInfo* rows = GetViewInfo()->NodesViewInfo();
    if (rows->VisibleCount == 0) return;
    for (int i = 0; i < rows->Count; ++i)
        if (CheckHitInNode(rows->GetNodeViewInfo(i))) return;
}

bool TcxTreeListHitTest::CheckHitInNode(TcxTreeListNodeViewInfo* row)
{
    // The indent is tried first, and a hit there keeps the other parts of the row from being
    // tested.
    const bool indentHit = HitInIndent(row);
    bool hit = indentHit;
    if (row->IsGroup) {
        TcxTreeListGroupNodeEditViewInfo* cell = row->GroupNodeEdit();
        if (!indentHit && HitInItem(cell, tlhcColumn, 0)) {
            SetHitState(tlhcBand, true);
            hitColumn_ = cell->GetColumn();
            hitItem_ = cell;
            // A group row's cell belongs to no single band, so the first visible one stands for
            // it, or none if no band is visible.
            hitBand_ = GetTreeList()->GetVisibleBandCount() > 0 ? GetTreeList()->GetVisibleBand(0) : nullptr;
            hit = true;
        }
    } else {
        hit = hit || HitInGroups(row) || (row->HasPreview && HitInItem(row->Preview(), tlhcPreview, 0));
    }
    if (!hit && GetTreeList()->OptionsView()->Indicator()) hit = HitInItem(row->Indicator(), tlhcIndicator, 0);
    if (hit) {
        SetHitState(tlhcNode, true);
        hitNode_ = row->Node;
    }
    return hit;
}

bool TcxTreeListHitTest::HitInGroups(TcxTreeListNodeViewInfo* row)
{
    for (int i = 0; i < row->GetGroupCount(); ++i)
        if (HitInGroup(row->GetGroup(i))) return true;
    return false;
}

bool TcxTreeListHitTest::HitInGroup(TcxTreeListCellsGroupViewInfo* group)
{
    if (!group->Visible || !Check(group->ClipRect)) return false;
    SetHitState(tlhcBand, true);
    hitBand_ = group->GetBand();
    for (int i = 0; i < group->GetCount(); ++i) {
        TcxTreeListEditCellViewInfo* cell = group->GetCell(i);
        if (!cell->Visible || !Check(cell->ClipRect)) continue;
        SetHitState(tlhcColumn, true);
        hitColumn_ = cell->GetColumn();
        hitItem_ = cell;
        break;
    }
    // The band counts as hit even if no cell lies under the point.
    return true;
}

bool TcxTreeListHitTest::HitInIndent(TcxTreeListNodeViewInfo* row)
{
    for (int i = 0; i < row->GetIndentCount(); ++i) {
        TcxTreeListIndentViewInfo* indent = row->GetIndent(i);
        if (!Check(indent->ClipRect)) continue;
        SetHitState(tlhcIndent, true);
        if (!indent->IsLevel) {
            SetHitState(indent->IsStateImage ? tlhcStateImage : tlhcImage, true);
        } else if (indent->HasButton) {
            RECT button = indent->GetButtonRect();
            // The button gets a few extra pixels on each side, as it is a small target.
            InflateRect(&button, kSizingMargin, kSizingMargin);
            if (Check(button)) SetHitState(tlhcButton, true);
        }
        // A hit on an image takes back the plain indent code, so the two are not reported
        // together.
        if (HitAtImages()) SetHitState(tlhcIndent, false);
        return true;
    }
    return false;
}

// ---- sizing, moving, cursor -------------------------------------------------------------------------

IcxDragSizing* TcxTreeListHitTest::FindSizingEdge(TcxDragSizingDirection& direction, bool& found)
{
    // Returns the object that would be resized, while found tells whether the point is really near
    // an edge. In a header's bottom right corner the right edge wins, since it is tested first.
    // The caller must make sure that the header's band or column, or the row, is set.
    const POINT& p = HitPoint();
    found = false;
    if (GetState(tlhcBandHeader) || GetState(tlhcColumnHeader)) {
        TcxTreeListHeaderViewInfo* header = GetState(tlhcBandHeader) ? hitBand_->ViewInfo()->Header()
                                                                     : hitColumn_->ViewInfo()->ColumnHeader();
        hitItem_ = header;
        const RECT& r = header->ClipRect;
        if (std::abs(r.right - p.x) <= kSizingMargin) {
            direction = dsdHorz;
            found = true;
        } else if (std::abs(r.bottom - p.y) <= kSizingMargin) {
            direction = dsdVert;
            found = true;
        }
        return header->GetDragSizing();
    }
    RECT r = hitNode_->DisplayRect(false);
    sizingNode_ = hitNode_;
    // Near the top of a row the user means the edge between two rows, which resizes the upper one.
    // The top visible row has no visible row above it to resize.
    if (hitNode_ != GetTreeList()->GetTopVisibleNode() && p.y >= r.top - kSizingMargin && p.y <= r.top + kSizingMargin) {
        if (TcxTreeListNode* above = hitNode_->GetPrevVisible()) {
            sizingNode_ = above;
            r = above->DisplayRect(false);
        }
    }
    direction = dsdVert;
    // The strip reaches further into the row than below it: for a bottom at 60 and a margin of m
    // it runs from 60 - 2m to 60 + m.
    found = p.y >= r.bottom - 2 * kSizingMargin && p.y <= r.bottom + kSizingMargin;
    return sizingNode_;
}

bool TcxTreeListHitTest::CanSizing(TcxDragSizingDirection& direction)
{
    if (!GetState(tlhcBandHeader) && !GetState(tlhcColumnHeader) && !GetState(tlhcNode)) return false;
    // The row code may be set without a node, which FindSizingEdge would go on to use.
    if (GetState(tlhcNode) && !hitNode_) return false;
    bool found = false;
    IcxDragSizing* sized = FindSizingEdge(direction, found);
    return found && sized && sized->CanSizing(direction);
}

bool TcxTreeListHitTest::CanSizing()
{
    TcxDragSizingDirection direction = dsdHorz;
    return CanSizing(direction);
}

bool TcxTreeListHitTest::CanMoving()
{
    // On a column header the sizing edge comes before moving, so a drag begun there resizes the
    // column.
    return (GetState(tlhcBandHeader) && hitBand_ && hitBand_->CanMoving()) ||
           (GetState(tlhcColumnHeader) && hitColumn_ && hitColumn_->CanMoving() && !CanSizing());
}

// A sizing drag keeps the split cursors; any other drag has its own. The
// sizing object belongs to the drag objects, which this unit does not
// include, so it is known by its class name.
bool TcxTreeListHitTest::IsSizingDrag() const
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    // With no drag running, the sizing cursors show what a press would begin.
    if (treeList->DragAndDropState() == ddsNone) return true;
    // The walk up the parents also accepts classes derived from the sizing object.
    for (TClass cls = treeList->DragAndDropObject()->ClassType(); cls; cls = cls->ClassParent())
        if (cls->ClassName() == "TcxSizingDragAndDropObject") return true;
    return false;
}

TCursor TcxTreeListHitTest::GetCurrentCursor()
{
    const TCursor cursor = TcxCustomHitTestController::GetCurrentCursor();
    TcxDragSizingDirection direction = dsdHorz;
    // A cursor chosen by the base class is kept; only the default one gives way to a sizing
    // cursor.
    if (cursor != crDefault || !IsSizingDrag() || !CanSizing(direction)) return cursor;
    if (GetTreeList()->DragAndDropState() == ddsNone) return direction == dsdHorz ? cxcrHorzSize : cxcrVertSize;
    return direction == dsdHorz ? crHSplit : crVSplit;
}

bool TcxTreeListHitTest::AllowDesignMouseEvents(int x, int y, TShiftState shift)
{
    // The answer of the base class is not used; the codes tested below decide alone, and a running
    // drag keeps its mouse events wherever it goes.
    TcxCustomHitTestController::AllowDesignMouseEvents(x, y, shift);
    return GetTreeList()->DragAndDropState() != ddsNone || GetState(tlhcHeaderPanel) || GetState(tlhcBandHeader) ||
           GetState(tlhcColumnHeader) || CanSizing() || GetState(tlhcButton);
}

TcxTreeListHeaderViewInfo* TcxTreeListHitTest::GetHitTestItem()
{
    if (GetState(tlhcColumnHeader) && hitColumn_) {
        TcxTreeListHeaderViewInfo* header = hitColumn_->ViewInfo()->ColumnHeader();
        // The codes are also set in the margin beyond a header, so the point is checked again
        // against the header itself.
        if (cxPtInViewInfoItem(header, HitPoint())) return header;
    }
    if (GetState(tlhcBandHeader) && hitBand_) {
        TcxTreeListHeaderViewInfo* header = hitBand_->ViewInfo()->Header();
        if (cxPtInViewInfoItem(header, HitPoint())) return header;
    }
    return nullptr;
}

void TcxTreeListHitTest::HitTestItemChanged(TObject* prevItem)
{
    // Both the header left and the one entered refresh their hot look. During a drag they are left
    // alone, as headers are not hot then.
    if (GetTreeList()->DragAndDropState() == ddsNone) {
        if (auto* header = As<TcxTreeListHeaderViewInfo>(prevItem)) header->UpdateState();
        if (auto* header = As<TcxTreeListHeaderViewInfo>(HitTestItem())) header->UpdateState();
    }
    TcxCustomHitTestController::HitTestItemChanged(prevItem);
}

void TcxTreeListHitTest::Update()
{
    // The flag is on only while the current cursor position is being looked up, and the guard
    // takes it off again. The old item is dropped first, so the lookup does not start from an
    // outdated one.
    SetMouseEvent(true);
    quelvo::sys::ScopeGuard clear([this] { SetMouseEvent(false); });
    ResetHitTestItem();
    SetHitPoint(GetTreeList()->ScreenToClient(GetMouseCursorPos()));
}
