// The rows of the tree list's node area: one row per visible node from the
// top node down to the first row that does not fit. The column arrangement
// is laid out once in a template row and copied into each row; row objects
// are pooled, scrolling up by less than a page adds rows at the top, and
// rows are positioned lazily before the painter or the hit test use them.

#include <algorithm>

#include "components/foundation/cxGeometry.h"
#include "components/treelist/cxTL.h"
#include "platform/system/memory_poison.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

namespace {

// Moves a shown bar to what its data now holds. A scroll by the wheel or by
// keys runs no layout that would apply the data, so the thumb stayed put.
void MoveShownBar(TcxControlScrollBar* bar)
{
    // A hidden bar is left alone, and so is a shown one whose data says it is invisible or
    // disabled. In those cases the thumb keeps its last parameters.
    if (!bar || !bar->Visible()) return;
    const TcxScrollBarData& d = bar->Data();
    if (d.Visible && d.Enabled) bar->SetScrollParams(d.Min, d.Max, d.Position, d.PageSize);
}

// Rectangles that do not overlap give all zeros, which IsEmptyRect recognises, so callers can
// store the result without testing for failure.
RECT Intersection(const RECT& a, const RECT& b)
{
    RECT r{};
    if (!IntersectRect(&r, &a, &b)) return RECT{};
    return r;
}

// An inverted rectangle counts as empty too, for example one with left 50 and right 40.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

constexpr int kRowPoolStep = 32;

} // namespace

// ---- a row: construction --------------------------------------------------------------------

TClass TcxTreeListNodeViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListNodeViewInfo, TObject>("TcxTreeListNodeViewInfo");
}

// The owner is stored first because Layout() reaches the layout through it, and the indicator's
// class is asked of that layout. Groups, cells and indents are not created here: ReallocateData
// and SetIndentCount create them on demand.
void TcxTreeListNodeViewInfo::Construct(TcxTreeListNodesViewInfo* owner)
{
    owner_ = owner;
    TObject* self = this;
    indicator_.reset(CreateInstance<TcxTreeListIndicatorViewInfo>(Layout()->GetIndicatorViewInfoClass(), self));
    preview_.reset(CreateInstance<TcxTreeListNodePreviewViewInfo>(owner->GetNodePreviewViewInfoClass(), self));
    groupNodeEdit_.reset(CreateObject<TcxTreeListGroupNodeEditViewInfo>(self));
}

void TcxTreeListNodeViewInfo::Destroy()
{
    // The guard runs when the function is left, so the indicator and the preview go last, after
    // the group editor, cells, groups and indents, even if one of the steps in between throws.
    quelvo::sys::ScopeGuard items([this] {
        indicator_.reset();
        preview_.reset();
    });
    groupNodeEdit_.reset();
    Clear();
    TObject::Destroy();
}

void TcxTreeListNodeViewInfo::Clear()
{
    // Indents from indentCount_ on are spare and poisoned by SetIndentCount. Their destructors
    // will touch that memory, so it is opened up before the vector is cleared. With 5 indents held
    // and 3 in use, these are indents 3 and 4.
    for (int i = indentCount_; i < static_cast<int>(indents_.size()); ++i)
        if (indents_[static_cast<std::size_t>(i)]) quelvo::sys::UnpoisonHeapBlock(GetIndent(i));
    cells_.clear();
    groups_.clear();
    indents_.clear();
    indentCount_ = 0;
    FocusedCell = nullptr;
}

TcxCustomTreeListControl* TcxTreeListNodeViewInfo::TreeList() const { return owner_->TreeList(); }

TcxTreeListViewInfo* TcxTreeListNodeViewInfo::Layout() const { return owner_->Owner(); }

int TcxTreeListNodeViewInfo::GetIndentWidth() const { return owner_->IndentWidth; }

// The preview's height counts only while HasPreview is set, so a height left over from the row's
// previous node does no harm. A preview of 18 over cells of 20 gives 38. The height can still
// change until DoCalculate has finished with auto heights and the preview.
int TcxTreeListNodeViewInfo::GetRealHeight() const { return (HasPreview ? preview_->PreviewHeight : 0) + CellsMaxHeight; }

int TcxTreeListNodeViewInfo::GetVisibleIndex() const { return Node ? Node->VisibleIndex() : -1; }

bool TcxTreeListNodeViewInfo::GetHotTrack() const { return Node && Node->HotTrack(); }

// Fixed bands may be drawn anywhere in the rows area, while the others are clipped to the part
// that scrolls, so that they do not run under the fixed ones.
RECT TcxTreeListNodeViewInfo::GetVisibleRect(bool fixed) const { return fixed ? owner_->RowsRect : owner_->ScrollRect; }

// Objects already in the vectors are kept, so a pooled row costs nothing here when the column
// arrangement has not changed. Growing creates only the missing ones and shrinking destroys those
// at the end. Reused objects still hold their old values, which the caller must overwrite.
void TcxTreeListNodeViewInfo::ReallocateData(int groupCount, int cellCount)
{
    TObject* self = this;
    groups_.resize(static_cast<std::size_t>(groupCount));
    for (auto& group : groups_)
        if (!group) group.reset(CreateInstance<TcxTreeListCellsGroupViewInfo>(owner_->GetGroupViewInfoItemClass(), self));
    cells_.resize(static_cast<std::size_t>(cellCount));
    for (auto& cell : cells_)
        if (!cell) cell.reset(CreateInstance<TcxTreeListEditCellViewInfo>(owner_->GetEditCellViewInfoItemClass(), self));
}

// An item going back to its pool will describe another node when it is
// handed out again: the controllers that keep an item (hit item, hot
// element, hint element) drop it now, as they would a destroyed one.
void TcxTreeListNodeViewInfo::Release(TObject* item) const
{
    TcxCustomControlController* controller = TreeList()->Controller();
    if (TcxCustomHitTestController* hitTest = controller ? controller->HitTestController() : nullptr)
        hitTest->DestroyingItem(item);
    // Poisoning comes last, once the hit test has been told: from here until the item is handed
    // out again, any access to it is an error that a build with memory poisoning can catch.
    quelvo::sys::PoisonHeapBlock(item);
}

// Surplus indents are kept as spares, not destroyed. Going from 4 to 2 releases indents 2 and 3
// but leaves the vector at 4; going on to 5 reopens those two and creates only indent 4. A
// reopened indent still holds the values of its earlier node.
void TcxTreeListNodeViewInfo::SetIndentCount(int count)
{
    TObject* self = this;
    for (int i = count; i < indentCount_; ++i) Release(GetIndent(i));
    if (static_cast<int>(indents_.size()) < count) indents_.resize(static_cast<std::size_t>(count));
    for (int i = indentCount_; i < count; ++i) {
        auto& indent = indents_[static_cast<std::size_t>(i)];
        if (indent) quelvo::sys::UnpoisonHeapBlock(indent.get());
        else indent.reset(CreateInstance<TcxTreeListIndentViewInfo>(owner_->GetIndentViewInfoItemClass(), self));
    }
    indentCount_ = count;
}

// Only the first indentCount_ indents are visited. The spare ones were already released by
// SetIndentCount and must stay poisoned while the row is in use, so TakeBack and HandOut cover
// exactly the same set of items.
template <class F>
void TcxTreeListNodeViewInfo::ForEachItem(F&& action) const
{
    for (const auto& group : groups_) action(group.get());
    for (const auto& cell : cells_) action(cell.get());
    for (int i = 0; i < indentCount_; ++i) action(GetIndent(i));
    action(indicator_.get());
    action(preview_.get());
    action(groupNodeEdit_.get());
}

void TcxTreeListNodeViewInfo::TakeBack()
{
    // Items go first and the row last, because walking the items and finding the controller both
    // read the row's own members. HandOut needs the opposite order: the row has to be readable
    // before its items can be found.
    ForEachItem([this](TObject* item) { Release(item); });
    quelvo::sys::PoisonHeapBlock(this);
}

void TcxTreeListNodeViewInfo::HandOut(TcxTreeListNodeViewInfo* row)
{
    // Without poisoning there is nothing to undo, so the walk over the items is skipped.
    if constexpr (!quelvo::sys::kMemoryPoisoning) return;
    quelvo::sys::UnpoisonHeapBlock(row);
    row->ForEachItem([](const TObject* item) { quelvo::sys::UnpoisonHeapBlock(item); });
}

// ---- a row: the template layout -------------------------------------------------------------

TcxTreeListCellsGroupViewInfo* TcxTreeListNodeViewInfo::AddGroup(TcxTreeListBandViewInfo* band, int x)
{
    TcxTreeListCellsGroupViewInfo* group = nullptr;
    // A group without a band is a free slot. DoCalculateLayout sizes the vector to the number of
    // bands and clears every slot first, so a free one is there for each band; calling this
    // without that preparation would leave no group to fill.
    for (auto& item : groups_)
        if (item->BandViewInfo == nullptr) {
            group = item.get();
            break;
        }
    group->BandViewInfo = band;
    group->BandOpaque = band->Opaque;
    group->DisplayRect = RECT{x, Top, band->DisplayRect.right, ContentRect.bottom};
    return group;
}

void TcxTreeListNodeViewInfo::AddCell(TcxTreeListColumnViewInfo* column, int groupIndex)
{
    // Slots are filled in the order of the calls, so cells end up sorted by band and then by
    // column. The FirstCell and EndCell ranges of the groups depend on this.
    for (auto& cell : cells_)
        if (cell->ColumnViewInfo == nullptr) {
            cell->ColumnViewInfo = column;
            cell->GroupIndex = groupIndex;
            return;
        }
}

void TcxTreeListNodeViewInfo::DoCalculateLayout()
{
    TcxTreeListViewInfo* layout = Layout();
    TcxCustomTreeListControl* treeList = TreeList();
    std::vector<TcxTreeListBandViewInfo*> bands;
    // The order is left fixed, scrolling, right fixed. UpdateLinks and DoHorzOffset look only at
    // the first and the last group to find out whether a side is fixed, so this order must hold.
    if (layout->FixedBands[tlbfLeft]) bands.push_back(layout->FixedBands[tlbfLeft]);
    for (int i = 0; i < layout->BandCount; ++i) bands.push_back(layout->GetBand(i));
    if (layout->FixedBands[tlbfRight]) bands.push_back(layout->FixedBands[tlbfRight]);
    ReallocateData(static_cast<int>(bands.size()), treeList->GetVisibleColumnCount());
    for (auto& group : groups_) group->BandViewInfo = nullptr;
    for (auto& cell : cells_) cell->ColumnViewInfo = nullptr;
    Top = owner_->RowsRect.top;
    ContentRect = owner_->RowsRect;
    // The row's content starts to the left of the rows area by the width of the indicator, so that
    // the indicator belongs to the row.
    if (treeList->OptionsView()->Indicator()) ContentRect.left -= treeList->OptionsView()->IndicatorWidth();
    const TcxBorders gridBorders = cxTreeListGridLineBorders(treeList->OptionsView()->GridLines());
    int x = 0;
    int cellIndex = 0;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        TcxTreeListBandViewInfo* band = bands[i];
        const bool nextToFixed = i > 0 && (band->GetFixed() != tlbfNone || bands[i - 1]->GetFixed() != tlbfNone);
        // Neighbouring scrolling groups overlap by one pixel so that they share a border line:
        // after a group ending at 200 the next one starts at 199. The first group, and any group
        // on either side of a fixed boundary, takes the left edge of its own band instead.
        const int left = (i == 0 || nextToFixed) ? band->DisplayRect.left : x - 1;
        TcxTreeListCellsGroupViewInfo* group = AddGroup(band, left);
        group->Borders = gridBorders;
        group->FirstCell = cellIndex;
        for (int c = 0; c < band->ColumnCount(); ++c) AddCell(band->GetColumn(c), static_cast<int>(i));
        cellIndex += band->ColumnCount();
        group->EndCell = cellIndex;
        group->CheckClipping(group->DisplayRect, GetVisibleRect(band->GetFixed() != tlbfNone));
        group->DoCalculateCellsLayout();
        x = group->DisplayRect.right;
        CellsArea.right = x;
        // The top border is dropped only after the cells have been laid out, so that layout still
        // works with the full set of grid borders. The row's own Borders, taken from the first
        // group below, therefore have no top line.
        group->Borders.Exclude(bTop);
        if (band->GetBand()->IsLeftMost() && !group->Borders.Contains(bBottom)) group->Borders.Exclude(bLeft);
    }
    Borders = TcxBorders{};
    CellsArea.left = groups_.empty() ? ContentRect.left : groups_.front()->DisplayRect.left;
    if (!groups_.empty()) {
        Borders = groups_.front()->Borders;
        if (groups_.back()->Borders.Contains(bRight)) Borders.Include(bRight);
    }
    CellsMaxHeight = 0;
    // With fixed heights the row is as high as the span of all its cells, which covers bands with
    // several lines: cells from 100 to 120 and from 120 to 140 give 40. With auto height it stays
    // 0 here, and each row finds its own in DoCalculateAutoHeights.
    if (!owner_->IsRowAutoHeight && !cells_.empty()) {
        int top = cells_.front()->DisplayRect.top;
        int bottom = cells_.front()->DisplayRect.bottom;
        for (auto& cell : cells_) {
            top = std::min(top, static_cast<int>(cell->DisplayRect.top));
            bottom = std::max(bottom, static_cast<int>(cell->DisplayRect.bottom));
        }
        CellsMaxHeight = bottom - top;
    }
    ContentRect.right = std::min(owner_->RowsRect.right, CellsArea.right);
    CellsArea.top = Top;
    CellsArea.bottom = Top + CellsMaxHeight;
}

// Copies everything that depends on columns alone. The flags are cleared because a pooled row
// still holds those of its last node. CellsCalculated matters most: while it is false,
// DoVertOffset does its work even for a zero offset, and UpdatePostCalculate builds the cells'
// contents.
void TcxTreeListNodeViewInfo::AssignLayoutTo(TcxTreeListNodeViewInfo* row)
{
    row->ReallocateData(GetGroupCount(), GetCellCount());
    for (int i = 0; i < GetGroupCount(); ++i) row->GetGroup(i)->Assign(GetGroup(i));
    for (int i = 0; i < GetCellCount(); ++i) row->GetCell(i)->Assign(GetCell(i));
    row->Top = Top;
    row->Borders = Borders;
    row->CellsMaxHeight = CellsMaxHeight;
    row->ContentRect = ContentRect;
    row->CellsArea = CellsArea;
    row->CellsCalculated = row->Focused = row->HasButton = row->HasPreview = false;
    row->Selected = row->Visible = row->Expanded = false;
    row->FocusedCell = nullptr;
}

// ---- a row: its own values ------------------------------------------------------------------

void TcxTreeListNodeViewInfo::DoCalculate()
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListOptionsView* view = treeList->OptionsView();
    // These values come before the indents, which read HasButton, Selected and Level, and which
    // may raise Level by one. Expanded can only be true for a row that has a button.
    HasButton = view->Buttons() && Node->HasChildren();
    IsGroup = treeList->DoIsGroupNode(Node);
    Focused = Node->Focused();
    Selected = Node->Selected();
    Expanded = HasButton && Node->Expanded();
    Level = Node->Level();
    IndentLeft = DoCalculateIndentsLayout();
    CellsOffset = Top;
    // A preview on top pushes the cells down: with Top at 100 and a preview of 18 the cells start
    // at 118. A preview at the bottom has to wait until CellsMaxHeight is final, hence the second
    // check after the auto heights.
    if (treeList->Preview()->Place() == tlppTop) {
        preview_->DoInitPreviewSettings(Top);
        CellsOffset = Top + preview_->PreviewHeight;
    }
    if (!IsGroup)
        for (auto& group : groups_) {
            group->ViewParams = treeList->Styles()->GetBandContentParams(group->GetBand(), Node);
            group->DoCalculate();
        }
    if (owner_->IsRowAutoHeight) DoCalculateAutoHeights();
    if (treeList->Preview()->Place() == tlppBottom) preview_->DoInitPreviewSettings(Top + CellsMaxHeight);
    ContentRect.bottom = ContentRect.top + GetRealHeight();
    // The indents were laid out before the preview and the auto height were known, so their height
    // has to be corrected once everything else is settled.
    UpdateContentRects();
    indicator_->Kind = GetNodeIndicatorKind();
}

int TcxTreeListNodeViewInfo::DoCalculateIndentsLayout()
{
    TcxCustomTreeListControl* treeList = TreeList();
    const int n = treeList->GetLevelIndentCount(Node->Level(), true, Node);
    const int groupLeft = groups_.empty() ? ContentRect.left : groups_.front()->DisplayRect.left;
    // The cells of the first column begin after the indents: with the group at 20, 3 indents and a
    // width of 16 this is 68. The same value is where the indents end, and they are then placed
    // from there leftwards.
    const int result = groupLeft + n * treeList->LevelIndentWidth();
    SetIndentCount(n);
    if (n == 0) return result;
    // From here on Level is the number of level indents to draw. With the root shown, a node at
    // level 0 gets one; without it, it gets none and the walk in CalculateIndentInfo does not
    // start.
    if (treeList->OptionsView()->ShowRoot()) ++Level;
    TcxTreeListNode* next = Node->GetNextVisible();
    // A last node has no next row, and -1 makes every indent count as ending here, so all of them
    // get a bottom line.
    const int m = next ? treeList->GetLevelIndentCount(next->Level(), true, next) : -1;
    int right = result;
    DoCalculateImageIndents(right);
    CalculateIndentInfo(right);
    CalculateIndentBorders(m);
    return result;
}

// Images take the rightmost indents, the node's image first and the state image to its left. With
// 4 indents and a width of 16, an image ends at 68 in indent 3, a state image ends at 52 in indent
// 2, and the level indents go on from 36. The right edge is passed back for that.
void TcxTreeListNodeViewInfo::DoCalculateImageIndents(int& right)
{
    TcxCustomTreeListControl* treeList = TreeList();
    int index = indentCount_ - 1;
    auto place = [&](TCustomImageList* images, TcxTreeListImageIndexType kind) {
        const int position = index--;
        TcxTreeListIndentViewInfo* indent = GetIndent(position);
        indent->IsLevel = false;
        indent->Lines = 0;
        indent->HasButton = false;
        indent->Node = Node;
        indent->Borders = TcxBorders{};
        indent->IsStateImage = kind == tlitStateIndex;
        indent->ImageKind = kind;
        indent->ImageIndex = treeList->DoGetNodeImageIndex(Node, kind);
        indent->Images = images;
        indent->ViewParams = treeList->Styles()->GetIndentParams(Node, position);
        indent->Calculate(RECT{right - GetIndentWidth(), Top, right, Top + GetRealHeight()}, owner_->RowsRect);
        // An index outside the list is kept but marked invalid, so a node may have no image and
        // still keep its indent.
        indent->ImageValid = indent->ImageIndex >= 0 && indent->ImageIndex < images->Count();
        right -= GetIndentWidth();
    };
    // Asked of the control itself, not through the view options, which
    // would look the control up again.
    if (treeList->Images()) place(treeList->Images(), Selected ? tlitSelectedIndex : tlitImageIndex);
    // The first image may have used the only indent there is; the test keeps the state image from
    // being placed at position -1.
    if (index >= 0 && treeList->HasStateImage(Node)) place(treeList->StateImages(), tlitStateIndex);
}

// Walks from the row's node up through its parents while moving left, so each indent holds the
// ancestor whose column it shows. The button and the line to the right belong only to the node's
// own indent.
void TcxTreeListNodeViewInfo::CalculateIndentInfo(int& right)
{
    TcxCustomTreeListControl* treeList = TreeList();
    const bool lines = treeList->OptionsView()->TreeLineStyle() != tllsNone;
    TcxTreeListNode* node = Node;
    for (int level = Level - 1; level >= 0 && node; --level) {
        TcxTreeListIndentViewInfo* indent = GetIndent(level);
        const bool own = node == Node;
        indent->Node = node;
        indent->Level = level;
        indent->IsLevel = true;
        indent->Borders = TcxBorders{};
        indent->HasButton = own && HasButton;
        indent->Images = nullptr;
        indent->ImageValid = false;
        indent->Lines = 0;
        if (lines) {
            // An ancestor's column has a line through it only if more siblings follow below: with
            // a next sibling it is up and down, without one nothing. The node's own column has up
            // and right, plus down if a sibling follows. The very first node of the tree has
            // nothing above it and loses the up part, so if it is also the only one just the right
            // part remains.
            indent->Lines = tlifUp;
            if (own) indent->Lines |= tlifRight;
            if (node->getNextSibling()) indent->Lines |= tlifDown;
            else if (!own) indent->Lines &= ~tlifUp;
            if (own && node == treeList->Nodes()->Root()->getFirstChild()) indent->Lines &= ~tlifUp;
        }
        indent->ViewParams = treeList->Styles()->GetIndentParams(node, level);
        indent->Calculate(RECT{right - GetIndentWidth(), Top, right, Top + GetRealHeight()}, owner_->RowsRect);
        right -= GetIndentWidth();
        // The root's children sit at level 0 without ShowRoot; with it the
        // walk still stops at the root itself.
        node = node->Parent() && node->Parent() != treeList->Nodes()->Root() ? node->Parent() : nullptr;
    }
}

void TcxTreeListNodeViewInfo::CalculateIndentBorders(int nextCount)
{
    const TcxTreeListGridLines lines = TreeList()->OptionsView()->GridLines();
    const bool horz = lines == tlglHorz || lines == tlglBoth;
    for (int i = 0; i < indentCount_; ++i) {
        TcxTreeListIndentViewInfo* indent = GetIndent(i);
        // An indent gets a bottom line only where the next row has no indent of its own. With 3
        // indents here and 1 in the next row, indents 1 and 2 are closed and indent 0 runs on into
        // the next row.
        indent->Borders = horz && i >= nextCount ? TcxBorders{bBottom} : TcxBorders{};
    }
}

// The row takes the height of its tallest cell but never less than the default.
// CellsMaxHeightCount holds how many cells reach that height: with a default of 17 and cells of
// 15, 21 and 21 the height is 21 and the count 2. If all cells stay below the default, the count
// is set to 1.
void TcxTreeListNodeViewInfo::DoCalculateAutoHeights()
{
    CellsMaxHeightCount = 0;
    CellsMaxHeight = Layout()->DefaultEditHeight();
    if (IsGroup) {
        CellsMaxHeight = std::max(CellsMaxHeight, groupNodeEdit_->CalculateEditHeight());
    } else {
        TcxCustomTreeListControl* treeList = TreeList();
        for (auto& cell : cells_) {
            RECT content = cell->DisplayRect;
            if (cell->Borders.Contains(bLeft)) ++content.left;
            if (cell->Borders.Contains(bTop)) ++content.top;
            if (cell->Borders.Contains(bRight)) --content.right;
            if (cell->Borders.Contains(bBottom)) --content.bottom;
            // The cells still have the template's rectangle here, without the indents. The
            // leftmost one must be measured in the width it will really have, because less width
            // can mean more lines of text.
            if (cell->GetColumn()->IsLeftMost()) content.left += treeList->GetLevelIndentsWidth(Node->Level(), true, Node);
            cell->ContentRect = content;
            const int h = cell->CalculateEditHeight();
            cell->ChangedHeight(cell->Height(), h);
            if (h > CellsMaxHeight) {
                CellsMaxHeight = h;
                CellsMaxHeightCount = 1;
            } else if (h == CellsMaxHeight) {
                ++CellsMaxHeightCount;
            }
        }
    }
    if (CellsMaxHeightCount == 0) CellsMaxHeightCount = 1;
    // Adjusted only at the end, so that the comparisons and the count above work on the plain
    // heights of the cells.
    CellsMaxHeight = TcxTreeListViewInfo::DeviceEvenHeight(CellsMaxHeight);
}

void TcxTreeListNodeViewInfo::UpdateContentRects()
{
    CellsArea.left = IndentLeft;
    if (!IsGroup && !groups_.empty()) {
        TcxTreeListCellsGroupViewInfo* first = groups_.front().get();
        first->SetSize(CellsOffset, CellsMaxHeight);
        const int groupLeft = first->DisplayRect.left;
        for (int i = 0; i < first->GetCount(); ++i) {
            TcxTreeListEditCellViewInfo* cell = first->GetCell(i);
            // Only cells that start at the group's left edge make room for the indents. In a band
            // with several lines there can be more than one of them; cells further right keep
            // their place.
            if (cell->DisplayRect.left != groupLeft) continue;
            RECT r = cell->DisplayRect;
            r.left = IndentLeft;
            cell->CheckClipping(r, RowClipRect);
        }
        RECT r = first->DisplayRect;
        r.left = IndentLeft;
        first->CheckClipping(r, RowClipRect);
        for (std::size_t i = 1; i < groups_.size(); ++i) groups_[i]->SetSize(CellsOffset, CellsMaxHeight);
    }
    CellsArea.top = CellsOffset;
    CellsArea.bottom = CellsOffset + CellsMaxHeight;
    ContentRect.top = Top;
    ContentRect.bottom = Top + GetRealHeight();
    for (int i = 0; i < indentCount_; ++i) {
        TcxTreeListIndentViewInfo* indent = GetIndent(i);
        RECT r = indent->DisplayRect;
        // DoCalculateIndentsLayout used a provisional height, so the bottom is set again from the
        // final one.
        r.bottom = r.top + GetRealHeight();
        indent->CheckClipping(r, owner_->RowsRect);
    }
}

// ---- a row: positioning ---------------------------------------------------------------------

void TcxTreeListNodeViewInfo::UpdateLinks()
{
    NextVisible = Index + 1 < owner_->Count ? owner_->GetNodeViewInfo(Index + 1) : nullptr;
    PrevVisible = Index > 0 ? owner_->GetNodeViewInfo(Index - 1) : nullptr;
    LeftFixedGroup = RightFixedGroup = nullptr;
    if (IsGroup || groups_.empty()) return;
    if (groups_.front()->BandViewInfo->GetFixed() == tlbfLeft) LeftFixedGroup = groups_.front().get();
    if (groups_.back()->BandViewInfo->GetFixed() == tlbfRight) RightFixedGroup = groups_.back().get();
}

// Moves the row to its place by the difference to its present Top: from 100 to 140 everything
// shifts by 40. Top is assigned only at the end, because the difference needs the old value. The
// cells' contents are built the first time a row is placed; later calls only move them and update
// the clipping.
void TcxTreeListNodeViewInfo::UpdatePostCalculate(int top, int index)
{
    indicator_->Kind = GetNodeIndicatorKind();
    Index = index;
    UpdateLinks();
    DoVertOffset(top - Top);
    if (!CellsCalculated) DoCalculateCellsViewInfo();
    else UpdateClipping();
    Top = top;
}

void TcxTreeListNodeViewInfo::DoCalculateCellsViewInfo()
{
    UpdateClipping();
    if (IsGroup) {
        groupNodeEdit_->Update();
    } else {
        for (auto& cell : cells_)
            if (TcxTreeListColumn* column = cell->GetColumn()) {
                column->InitEditViewInfo(cell.get());
                // The clip rectangle is that of the cell's group, which the vertical offset has
                // already moved. Doing this before the row is in place would clip against the
                // wrong position.
                cell->CheckClipping(cell->DisplayRect, groups_[static_cast<std::size_t>(cell->GroupIndex)]->ClipRect);
                column->CalculateEditViewInfo(cell->Value, cell.get(), POINT{-1, -1});
            }
    }
    CellsCalculated = true;
}

void TcxTreeListNodeViewInfo::UpdateClipping()
{
    RowClipRect = Intersection(ContentRect, owner_->RowsRect);
    // A row that is only partly inside the rows area still counts as visible.
    Visible = !IsEmptyRect(RowClipRect);
}

void TcxTreeListNodeViewInfo::DoCalculateIndentsViewInfo()
{
    for (int i = 0; i < indentCount_; ++i) GetIndent(i)->DoCalculate();
}

void TcxTreeListNodeViewInfo::DoVertOffset(int dy)
{
    // A row already placed has nothing to do for a zero offset. A fresh one must go on, as its
    // separators, indicator and preview are calculated below.
    if (dy == 0 && CellsCalculated) return;
    PreviewTop += dy;
    CellsOffset += dy;
    OffsetRect(&ContentRect, 0, dy);
    OffsetRect(&CellsArea, 0, dy);
    UpdateClipping();
    if (!IsGroup)
        for (auto& group : groups_) group->ShiftGroup(0, dy);
    for (int i = 0; i < indentCount_; ++i) GetIndent(i)->ShiftIndent(0, dy);
    if (!IsGroup) {
        // Separators are cut to the row's cells, so CellsArea must have been moved before this.
        for (int i = 0; i < 2; ++i) Separators[i] = Intersection(Layout()->FixedSeparators[i], CellsArea);
    } else {
        groupNodeEdit_->ShiftItem(0, dy);
    }
    indicator_->Calculate(ContentRect, ContentRect);
    if (HasPreview) preview_->DoCalculate();
}

// Fixed groups stay where they are. The row's right edge moves only if the last group scrolls, and
// its left edge together with the indents only if the first one does: with a band fixed on the
// left the tree lines do not move.
void TcxTreeListNodeViewInfo::DoHorzOffset(int dx)
{
    if (!IsGroup) {
        for (auto& group : groups_)
            if (group.get() != LeftFixedGroup && group.get() != RightFixedGroup) group->ShiftGroup(dx, 0);
        if (!groups_.empty() && groups_.back()->BandViewInfo->GetFixed() == tlbfNone) CellsArea.right += dx;
        if (!groups_.empty() && groups_.front()->BandViewInfo->GetFixed() == tlbfNone) {
            CellsArea.left += dx;
            for (int i = 0; i < indentCount_; ++i) GetIndent(i)->ShiftIndent(dx, 0);
        }
    }
    UpdateClipping();
    if (HasPreview) preview_->DoCalculate();
    if (IsGroup) groupNodeEdit_->DoCalculate();
}

// The first match wins: editing hides the insert state, which in turn hides the arrows. The arrow
// for several nodes needs a focused node that is itself selected and at least one more selected. A
// row without focus shows a dot or nothing.
TcxIndicatorKind TcxTreeListNodeViewInfo::GetNodeIndicatorKind()
{
    if (!Focused) return Selected ? ikMultiDot : ikNone;
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList->Controller()->EditingController()->IsEditing()) return ikEdit;
    if (treeList->DataController()->GetEditState().Contains(dceInsert)) return ikInsert;
    if (Selected && treeList->SelectionCount() > 1) return ikMultiArrow;
    return ikArrow;
}

RECT TcxTreeListNodeViewInfo::GetFocusRect()
{
    // A row without focus gives an empty rectangle at -1, which lies outside any row.
    if (!Focused || groups_.empty()) return RECT{-1, -1, -1, -1};
    if (FocusedCell) return FocusedCell->ContentRect;
    RECT r{CellsArea.left, ContentRect.top, CellsArea.right, ContentRect.bottom};
    if (Borders.Contains(bLeft)) ++r.left;
    if (Borders.Contains(bTop)) ++r.top;
    if (Borders.Contains(bRight)) --r.right;
    if (Borders.Contains(bBottom)) --r.bottom;
    return r;
}

// Stops at the first item that reports true. Update then has the whole control laid out again, so
// refreshing the rest would be wasted.
bool TcxTreeListNodeViewInfo::RefreshItems(bool refresh)
{
    if (IsGroup) {
        if (groupNodeEdit_->Refresh(refresh)) return true;
    } else {
        for (auto& cell : cells_)
            if (cell->Refresh(refresh)) return true;
    }
    if (HasPreview && preview_->Refresh(refresh)) return true;
    return false;
}

void TcxTreeListNodeViewInfo::Update(bool force)
{
    TcxCustomTreeListControl* treeList = TreeList();
    const bool focused = Node->Focused();
    const bool selected = Node->Selected();
    const bool f = focused != Focused;
    const bool a = Focused || f;
    // While a selection is being updated, a row that was selected and stays so needs no repaint.
    // At other times a selected row is refreshed even if nothing about it changed.
    const bool b = selected != Selected || (Selected && !owner_->SelectionUpdating);
    Focused = focused;
    Selected = selected;
    if (a || b || Focused || force) {
        for (int i = 0; i < indentCount_; ++i) {
            TcxTreeListIndentViewInfo* indent = GetIndent(i);
            indent->ViewParams = treeList->Styles()->GetIndentParams(indent->Node, indent->Level);
            indent->DoCalculate();
        }
        FocusedCell = nullptr;
        if (RefreshItems(force || f)) treeList->LayoutChanged();
        else {
            UpdateImageIndexes();
            Layout()->InvalidateRect(ContentRect);
        }
    }
    indicator_->Kind = GetNodeIndicatorKind();
}

void TcxTreeListNodeViewInfo::UpdateImageIndexes()
{
    // Image indents are all at the right end, so the walk stops at the first level indent.
    for (int i = indentCount_ - 1; i >= 0 && !GetIndent(i)->IsLevel; --i) GetIndent(i)->UpdateImageIndex();
}

// ---- the rows object ------------------------------------------------------------------------

TClass TcxTreeListNodesViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListNodesViewInfo, TObject>("TcxTreeListNodesViewInfo");
}

void TcxTreeListNodesViewInfo::Destroy()
{
    Clear();
    TObject::Destroy();
}

TcxCustomTreeListControl* TcxTreeListNodesViewInfo::TreeList() const { return owner_->GetTreeList(); }

// The top node counts only while it is visible; after it was deleted or hidden, the nodes' own top
// index takes over.
int TcxTreeListNodesViewInfo::GetTopVisibleIndex() const
{
    if (TopNode && TopNode->IsVisible()) return TopNode->VisibleIndex();
    return TreeList()->Nodes()->TopIndex();
}

// Inside an update bracket the rows are not laid out again until it
// closes, and closing it brings the focused row into view first, counting
// from the top row: without it, from the nodes' own top index.
void TcxTreeListNodesViewInfo::NodeDeleting(TcxTreeListNode* node)
{
    // The pointer is dropped at once so that it cannot outlive the node. The rows still point to
    // deleted nodes, and rowsOutdated_ keeps them from being read until TakeBackFrom(0) has
    // returned them all to the pool.
    if (TopNode == node) TopNode = nullptr;
    if (Count > 0) rowsOutdated_ = true;
}

int TcxTreeListNodesViewInfo::GetMaxVisibleIndex() const { return TreeList()->Nodes()->GetVisibleCount() - 1; }

bool TcxTreeListNodesViewInfo::FindNodeViewInfo(TcxTreeListNode* node, TcxTreeListNodeViewInfo*& row) const
{
    row = nullptr;
    // Rows are found by position: after a deletion that leads to another
    // node's row, perhaps a deleted one's.
    if (rowsOutdated_ || !node || !node->IsVisible()) return false;
    // With the top row at 40, node 43 is in row 3. With 10 rows, node 50 would be row 10 and is
    // reported as not found.
    const int i = node->VisibleIndex() - GetTopVisibleIndex();
    if (i < 0 || i >= Count) return false;
    row = GetNodeViewInfo(i);
    return true;
}

TcxTreeListNode* TcxTreeListNodesViewInfo::GetNextNodeFromViewInfo(int i) const
{
    if (rowsOutdated_ || i < 0 || i >= Count) return nullptr;
    return GetNodeViewInfo(i)->Node->GetNextVisible();
}

void TcxTreeListNodesViewInfo::ClearState()
{
    IsAddFirst = false;
    TakeBackFrom(0);
    VisibleCount = 0;
    // Auto height compares single cells and gives the tallest one's height to the whole row, which
    // works only when the cells are not stacked in several lines.
    IsRowAutoHeight = TreeList()->OptionsView()->CellAutoHeight() && TreeList()->HeaderLineCount() == 1;
    TopNode = TreeList()->Nodes()->GetTopVisibleNode();
}

void TcxTreeListNodesViewInfo::Clear()
{
    {
        // The guard runs after the rows are gone. ClearState then finds an empty pool and only
        // resets the state, but it reads the options and the nodes, so it is skipped while the
        // control is being destroyed. The top node it finds is dropped again.
        quelvo::sys::ScopeGuard rest([this] {
            template_.reset();
            if (!TreeList()->ComponentState().Contains(csDestroying)) ClearState();
            TopNode = nullptr;
            VisibleCount = Count = 0;
        });
        // Rows are destroyed whole, pooled ones too.
        for (int i = Count; i < PoolSize(); ++i) TcxTreeListNodeViewInfo::HandOut(GetNodeViewInfo(i));
        rows_.clear();
    }
    rows_.shrink_to_fit();
}

// Rows 0 to Count - 1 are in use and those behind them are pooled. A pooled row is taken before a
// new one is created.
void TcxTreeListNodesViewInfo::AddNode(TcxTreeListNode* node)
{
    if (Count >= PoolSize()) {
        const int pool = PoolSize() + 1;
        // Rounds up to a multiple of 32 that is greater than the new size: the first row reserves
        // 32, and the 32nd already reserves 64. The vector therefore does not grow while the new
        // row is being inserted.
        const int wanted = (pool + kRowPoolStep) / kRowPoolStep * kRowPoolStep;
        if (wanted > Capacity()) rows_.reserve(static_cast<std::size_t>(wanted));
        rows_.emplace_back(CreateInstance<TcxTreeListNodeViewInfo>(GetNodeViewInfoClass(), this));
    } else {
        TcxTreeListNodeViewInfo::HandOut(GetNodeViewInfo(Count));
    }
    GetNodeViewInfo(Count)->Node = node;
    ++Count;
}

int TcxTreeListNodesViewInfo::Add(TcxTreeListNode* node)
{
    AddNode(node);
    if (IsAddFirst && Count > 1) {
        auto last = rows_.begin() + (Count - 1);
        // A row for the top is taken at the end and then moved to the front: A B C N becomes N A B
        // C. Only the pointers move, so the row objects keep their addresses, and pooled rows
        // behind Count are not touched.
        std::rotate(rows_.begin(), last, last + 1);
    }
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo(IsAddFirst ? 0 : Count - 1);
    template_->AssignLayoutTo(row);
    row->DoCalculate();
    return row->GetRealHeight();
}

int TcxTreeListNodesViewInfo::MoveFirstToLatest(bool keepOne)
{
    if (Count == 0 || (keepOne && Count == 1)) return 0;
    const int height = GetNodeViewInfo(0)->GetRealHeight();
    // The first row goes behind the others in use and is then pooled: A B C becomes B C, with A
    // first in the pool. Its height is read before that, since a pooled row may not be read.
    std::rotate(rows_.begin(), rows_.begin() + 1, rows_.begin() + Count);
    TakeBackFrom(Count - 1);
    return height;
}

void TcxTreeListNodesViewInfo::TakeBackFrom(int count)
{
    // The bound covers a call from Clear, where the rows are already destroyed but Count still has
    // its old value.
    for (int i = count; i < std::min(Count, PoolSize()); ++i) GetNodeViewInfo(i)->TakeBack();
    Count = count;
    if (count == 0) rowsOutdated_ = false;
}

void TcxTreeListNodesViewInfo::ProcessAddNode(TcxTreeListNode*& node, bool& full)
{
    full = Full();
    if (full) return;
    NodesBottom += Add(node);
    full = Full();
    node = IsAddFirst ? node->GetPrevVisible() : node->GetNextVisible();
}

// Adds rows in the current direction until the area is full or no nodes are left. If the end of
// the tree leaves space below, it goes on upwards. With an area of 100 and rows of 30, starting at
// node 8 of 0 to 9: 8 and 9 take 60, 7 makes 90 and 6 overflows at 120. Row 6 is taken back and
// the page shows 7 to 9.
void TcxTreeListNodesViewInfo::FillRows(TcxTreeListNode* node, bool stopAtBottom)
{
    const int total = TreeList()->Nodes()->GetVisibleCount();
    bool full = false;
    bool takenBack = false;
    while (true) {
        while (node && !full && Count < total) ProcessAddNode(node, full);
        if (IsAddFirst && full && stopAtBottom && Count > 1 && !takenBack) {
            // The row added last on top overflowed: take it back and go on below.
            NodesBottom -= MoveFirstToLatest(true);
            full = Full();
            takenBack = true;
            ChangeDirection();
            node = GetNodeViewInfo(Count - 1)->Node->GetNextVisible();
            continue;
        }
        // After a row was taken back the filling is tried only once more, downwards, so the loop
        // cannot swing between the two directions.
        if (full || Count >= total || takenBack || IsAddFirst || Count == 0) break;
        ChangeDirection();
        node = GetNodeViewInfo(0)->Node->GetPrevVisible();
        if (!node) break;
    }
}

void TcxTreeListNodesViewInfo::ProcessNodes(TcxTreeListNode* node, bool stopAtBottom)
{
    if (!node || TreeList()->GetVisibleColumnCount() == 0) {
        VisibleCount = 0;
        return;
    }
    quelvo::sys::ScopeGuard reset([this] { IsAddFirst = false; });
    NeedViewInfoUpdatePost();
    TreeList()->Controller()->EditingController()->PostEditUpdate();
    FillRows(node, stopAtBottom);
    VisibleCount = Count;
    // A last row that is cut off is not counted as visible, but a single row taller than the area
    // is, so that there is always one to scroll by.
    if (Count > 1 && NodesBottom > RowsRect.bottom) --VisibleCount;
    // Filling upwards may have put other rows above the node it started from, so the top node is
    // read from the first row.
    if (Count > 0) TopNode = GetNodeViewInfo(0)->Node;
}

void TcxTreeListNodesViewInfo::CalculatePreviewHeight()
{
    TcxTreeListPreview* preview = TreeList()->Preview();
    auto* column = As<TcxTreeListColumn>(preview->Column());
    if (!preview->Active() || !column) return;
    TcxTreeListNode* first = TreeList()->Nodes()->Root()->getFirstChild();
    const TcxViewParams params = TreeList()->Styles()->GetPreviewParams(first);
    owner_->PreviewLineHeight = column->GetEditDefaultHeight(params.Font ? params.Font : TreeList()->Font());
}

void TcxTreeListNodesViewInfo::DoCalculate(bool recalculateTemplate)
{
    TcxCustomTreeListControl* treeList = TreeList();
    ClearState();
    IndentWidth = treeList->LevelIndentWidth();
    RowsRect = owner_->VisibleCellsRect;
    ScrollRect = Intersection(owner_->VisibleCellsRect, owner_->ScrollArea);
    SpaceArea = owner_->CellsRect;
    SpaceArea.left = owner_->GetBorderSize();
    if (!TopNode || treeList->GetVisibleBandCount() == 0 || treeList->GetVisibleColumnCount() == 0) {
        VisibleCount = 0;
        return;
    }
    CalculatePreviewHeight();
    // The template survives a vertical scroll, which passes false. It is built after ClearState,
    // because its height depends on IsRowAutoHeight.
    if (recalculateTemplate || !template_) {
        if (!template_) template_.reset(CreateInstance<TcxTreeListNodeViewInfo>(GetNodeViewInfoClass(), this));
        template_->DoCalculateLayout();
    }
    NodesBottom = owner_->CellsRect.top;
    ProcessNodes(TopNode, true);
}

// Rows were only measured until now; here they are stacked from the top. With an area from 0 to
// 100 and 6 rows of 30, the bottoms are 30, 60, 90 and 120: 3 rows are visible, the fourth is cut
// off but kept for painting, and the last 2 go back to the pool. Rows pushed out by a scroll
// upwards leave this way too.
void TcxTreeListNodesViewInfo::UpdatePostCalculate()
{
    NodesBottom = RowsRect.top;
    VisibleCount = 0;
    SpaceArea.top = NodesBottom;
    for (int i = 0; i < Count; ++i) {
        TcxTreeListNodeViewInfo* row = GetNodeViewInfo(i);
        row->UpdatePostCalculate(NodesBottom, i);
        NodesBottom += row->GetRealHeight();
        SpaceArea.top = NodesBottom;
        if (NodesBottom > RowsRect.bottom) break;
        ++VisibleCount;
    }
    VisibleCount = std::max(VisibleCount, 1);
    if (VisibleCount < Count) TakeBackFrom(VisibleCount + 1);
}

bool TcxTreeListNodesViewInfo::PostViewInfoUpdate()
{
    // Rows of deleted nodes wait for the next layout, which builds them
    // anew: placing them now would read the deleted nodes.
    if (!NeedUpdatePos || rowsOutdated_) return false;
    UpdatePostCalculate();
    NeedUpdatePos = false;
    TreeList()->DoChanged(true);
    return true;
}

void TcxTreeListNodesViewInfo::PostUpdate()
{
    if (UpdatePost) UpdateSelectedNodes();
}

// ---- the rows object: scrolling -------------------------------------------------------------

void TcxTreeListNodesViewInfo::DoVertOffset(int rows)
{
    if (rows == 0) return;
    TcxTreeListNodes* nodes = TreeList()->Nodes();
    // While the control is locked only the top index moves, and the rows are left as they are.
    if (TreeList()->IsLocked()) {
        nodes->SetTopVisibleIndex(GetTopVisibleIndex() + rows);
        return;
    }
    // With 20 rows, scrolling up by 3 adds 3 rows on top and keeps the others. Scrolling up by 20
    // or more, or down by any amount, fills the page anew from the new top node.
    if (rows < 0 && -rows < Count && template_ && !rowsOutdated_) {
        DoCalculateShiftDown(-rows);
        return;
    }
    nodes->SetTopVisibleIndex(GetTopVisibleIndex() + rows);
    DoCalculate(false);
    owner_->InvalidateRect(RowsRect);
}

void TcxTreeListNodesViewInfo::DoCalculateShiftDown(int count)
{
    NeedViewInfoUpdatePost();
    IsAddFirst = true;
    quelvo::sys::ScopeGuard reset([this] { IsAddFirst = false; });
    for (int i = 0; i < count; ++i) {
        TcxTreeListNode* node = Count > 0 ? GetNodeViewInfo(0)->Node->GetPrevVisible() : nullptr;
        if (!node) break;
        // The running bottom has no meaning while rows are put on top; UpdatePostCalculate works
        // it out again when it places the rows.
        NodesBottom = 0;
        Add(node);
        TopNode = node;
    }
}

void TcxTreeListNodesViewInfo::DoCalculateShiftUp(int count)
{
    for (int i = 0; i < count && Count > 0; ++i) NodesBottom -= MoveFirstToLatest(false);
    if (Count == 0) return;
    TopNode = GetNodeViewInfo(0)->Node;
    ProcessNodes(GetNextNodeFromViewInfo(Count - 1), true);
}

void TcxTreeListNodesViewInfo::DoHorzOffset(int dx)
{
    if (Count == 0) return;
    for (int i = 0; i < Count; ++i) GetNodeViewInfo(i)->DoHorzOffset(dx);
    if (!template_) return;
    for (int i = 0; i < template_->GetGroupCount(); ++i) {
        TcxTreeListCellsGroupViewInfo* group = template_->GetGroup(i);
        if (group->GetFixed()) continue;
        // The template moves along with the rows, since rows added later copy their columns from
        // it and would otherwise appear at the old horizontal position.
        OffsetRect(&group->DisplayRect, dx, 0);
        for (int c = 0; c < group->GetCount(); ++c) OffsetRect(&group->GetCell(c)->DisplayRect, dx, 0);
    }
}

void TcxTreeListNodesViewInfo::MakeNodeVisible(TcxTreeListNode* node)
{
    // By place alone, no row read: rows may not be positioned yet, and may
    // describe deleted nodes while the tree is being changed.
    const int top = GetTopVisibleIndex();
    const int index = node->VisibleIndex();
    // With the top at 10 and 5 visible rows, nodes 10 to 14 need nothing. Node 15 is just below
    // and scrolls by one, node 20 becomes the last row, and node 7 becomes the top.
    if (index >= top && index - top < std::min(Count, VisibleCount)) return;
    if (top >= index) TreeList()->SetTopVisibleNode(node);
    else if (index - top == VisibleCount) owner_->DoScrollVertical(1);
    else SetLastVisibleNode(node);
}

void TcxTreeListNodesViewInfo::SetLastVisibleNode(TcxTreeListNode* node)
{
    IsAddFirst = true;
    NodesBottom = RowsRect.top;
    TakeBackFrom(0);
    VisibleCount = 0;
    // Building the template goes through a full calculation, which also fills rows and resets the
    // direction. So the direction, the bottom and the empty row list are set up a second time.
    if (!template_) {
        DoCalculate(true);
        IsAddFirst = true;
        NodesBottom = RowsRect.top;
        TakeBackFrom(0);
    }
    ProcessNodes(node, true);
    owner_->InvalidateScrollRect(dsdVert);
    // The rows are placed at once, not lazily, so that VisibleCount is exact before the scroll
    // bars are set from it.
    UpdatePostCalculate();
    SynchronizeTopNode();
}

void TcxTreeListNodesViewInfo::SynchronizeTopNode()
{
    TcxTreeListNodes* nodes = TreeList()->Nodes();
    nodes->SetTopNode(TopNode);
    if (TopNode) nodes->SetTopIndex(TopNode->VisibleIndex());
    // The parameters follow the new top index, so the nodes must have it first; only then is the
    // shown thumb moved.
    TreeList()->InitScrollBarsParameters();
    MoveShownBar(TreeList()->VScrollBar());
    NeedSynchronize = false;
}

// ---- the rows object: state changes ---------------------------------------------------------

void TcxTreeListNodesViewInfo::FocusedRecordChanged(TcxTreeListNode* previous, TcxTreeListNode* node)
{
    // Rows waiting to be laid out again may show nodes that are gone; the
    // layout shows the new focus when it runs.
    if (previous == node || TreeList()->IsLocked() || Owner()->GetState(cxvisCalculationNeeded)) return;
    TcxTreeListNodeViewInfo* row = nullptr;
    if (FindNodeViewInfo(previous, row)) row->Update(false);
    if (FindNodeViewInfo(node, row)) row->Update(false);
    NeedUpdatePos = true;
}

void TcxTreeListNodesViewInfo::UpdateSelectedNodes()
{
    // Rows of a layout waiting to be recalculated may show nodes that are gone.
    if (rowsOutdated_ || TreeList()->IsLocked() || Owner()->GetState(cxvisCalculationNeeded)) {
        // The request is remembered, and PostUpdate repeats it later. If the rows are still not
        // ready then, it simply stays pending.
        UpdatePost = true;
        return;
    }
    UpdatePost = false;
    for (int i = 0; i < Count; ++i) GetNodeViewInfo(i)->Update(false);
    TreeList()->DoChanged(true);
}

void TcxTreeListNodesViewInfo::UpdateData()
{
    if (rowsOutdated_ || !TreeList()->OptionsView()->Indicator()) return;
    for (int i = 0; i < Count; ++i) {
        TcxTreeListNodeViewInfo* row = GetNodeViewInfo(i);
        // Only the indicator depends on the edit and insert state of the data, so the cells are
        // left alone.
        row->Indicator()->UpdateKind(row->GetNodeIndicatorKind());
    }
}
