// The items of a tree-list row: edit cells with their selection rules and
// positions, the cells group of each band, indents with tree lines,
// expand button and images, the group-node cell, the preview cell, and the
// row-less cell best fit measures with.

#include <algorithm>
#include <cmath>

#include "components/foundation/cxGeometry.h"
#include "components/treelist/cxTL.h"

using namespace hostlib;

namespace {

// Takes the rectangle by value, so the caller's copy stays where it was and only the returned one
// is moved.
RECT Offset(RECT r, int dx, int dy)
{
    OffsetRect(&r, dx, dy);
    return r;
}

// An editor lays its parts out from its own origin (Left, Top), which its
// painting goes through: a moved cell moves that origin. Offsetting the parts
// as well would move them twice and paint the cell outside itself.
void PlaceEditViewInfo(TcxCustomEditViewInfo* info, const RECT& content)
{
    if (!info) return;
    info->Left = content.left;
    info->Top = content.top;
}

} // namespace

// The sides that carry a line for each grid mode. Any other value gives no borders at all. Callers
// may still drop single sides afterwards, as the group-node cell does with its top.
TcxBorders cxTreeListGridLineBorders(TcxTreeListGridLines lines)
{
    switch (lines) {
    case tlglHorz: return TcxBorders{bTop, bBottom};
    case tlglVert: return TcxBorders{bLeft, bRight};
    case tlglBoth: return cxBordersAll;
    default: return TcxBorders{};
    }
}

// ---- edit cell ------------------------------------------------------------------------------

TClass TcxTreeListEditCellViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListEditCellViewInfo, TcxEditCellViewInfo>("TcxTreeListEditCellViewInfo");
}

void TcxTreeListEditCellViewInfo::Construct(TObject* owner)
{
    // Set before the base Construct runs, so that GetNodeViewInfo and the getters built on it
    // already answer if the base calls back into them. It can be null, which is why those getters
    // test it.
    row_ = As<TcxTreeListNodeViewInfo>(owner);
    TcxEditCellViewInfo::Construct(owner);
}

TcxTreeListNodeViewInfo* TcxTreeListEditCellViewInfo::GetNodeViewInfo() { return row_; }

TcxTreeListNode* TcxTreeListEditCellViewInfo::GetNode()
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    return row ? row->Node : nullptr;
}

// One link of the chain cell, row, rows, tree list. Each link passes a null on instead of
// dereferencing it, so a cell without a row simply gets null here.
TcxTreeListNodesViewInfo* TcxTreeListEditCellViewInfo::GetNodesViewInfo()
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    return row ? row->Owner() : nullptr;
}

TcxCustomTreeListControl* TcxTreeListEditCellViewInfo::GetTreeList()
{
    TcxTreeListNodesViewInfo* rows = GetNodesViewInfo();
    return rows ? rows->TreeList() : nullptr;
}

// An ordinary cell knows its column through the header's view info. The group-node and preview
// cells override this and take the column from the options instead, so shared code must go through
// GetColumn rather than ColumnViewInfo.
TcxTreeListColumn* TcxTreeListEditCellViewInfo::GetColumn()
{
    return ColumnViewInfo ? ColumnViewInfo->Column() : nullptr;
}

TcxCustomInplaceEditContainer* TcxTreeListEditCellViewInfo::GetEditContainer()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    // While the tree list is being destroyed its columns may be half gone, so no container is
    // handed out any more.
    if (!treeList || treeList->ComponentState().Contains(csDestroying)) return nullptr;
    return GetColumn();
}

const TcxCustomDrawEditCellViewInfoEvent* TcxTreeListEditCellViewInfo::CustomDrawEvent()
{
    return &GetTreeList()->OnCustomDrawCell;
}

int TcxTreeListEditCellViewInfo::GetRecordIndex()
{
    TcxTreeListNode* node = GetNode();
    return node ? node->RecordIndex() : -1;
}

Variant TcxTreeListEditCellViewInfo::GetDisplayValue()
{
    // A cell without a column or a node displays Null; neither is an error.
    TcxTreeListColumn* column = GetColumn();
    TcxTreeListNode* node = GetNode();
    if (!column || !node) return Variant::Null();
    // The plain column's display-text step reads the value itself and never
    // looks at the one passed in, so reading it first would be thrown away.
    Variant value = column->ClassType() == TcxTreeListColumn::StaticClass() ? Variant()
                                                                           : TcxEditCellViewInfo::GetDisplayValue();
    // The column's step comes last, so the text it produces wins over the value read above. The
    // class test above is for the exact class: a column of a derived class still gets the value
    // read first.
    column->DoOnGetDisplayText(node, false, value);
    return value;
}

bool TcxTreeListEditCellViewInfo::GetHotTrack()
{
    TcxTreeListNode* node = GetNode();
    return node && node->HotTrack();
}

int TcxTreeListEditCellViewInfo::GetLineCount() { return ColumnViewInfo ? ColumnViewInfo->GetLineCount() : 1; }

int TcxTreeListEditCellViewInfo::GetLineOffset() { return ColumnViewInfo ? ColumnViewInfo->YOfs : 0; }

bool TcxTreeListEditCellViewInfo::GetFocused()
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    return row && row->Selected;
}

// Decides whether this cell is painted as selected. A row without focus just follows its Selected
// flag. In the focused row, InvertSelect without CellSelect marks the whole row; with both options
// on, each cell except the one in the focused column is marked; with CellSelect alone, only the
// focused column's cell is, and not while it is being edited.
bool TcxTreeListEditCellViewInfo::GetSelected()
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    if (!row) return false;
    if (!row->Focused) return row->Selected;
    TcxCustomTreeListControl* treeList = GetTreeList();
    TcxTreeListOptionsSelection* options = treeList->OptionsSelection();
    if (options->HideSelection() && !treeList->GetIsFocused()) return false;
    if (!row->Selected) return false;
    if (!options->CellSelect()) return options->InvertSelect();
    const bool focusedColumn = GetColumn() == treeList->FocusedColumn();
    if (options->InvertSelect()) return !focusedColumn;
    if (!focusedColumn || GetColumn()->Editing()) return false;
    // A side effect of the query: the row remembers its focused cell here, and only on this path.
    // Code that reads FocusedCell depends on GetSelected having been called for that cell.
    row->FocusedCell = this;
    return true;
}

// The hook through which GetEditViewParams gets the unselected look. The preview cell overrides it
// with the preview style and so keeps the selection handling below.
TcxViewParams TcxTreeListEditCellViewInfo::GetTreeListEditCellParams()
{
    return GetTreeList()->Styles()->DoGetContentParams(GetNode(), GetColumn());
}

// Starts from the content style and lays the selection over it. Both colours are always replaced
// for a selected cell, but the font only if the selection style assigns one; otherwise the cell
// keeps its own font, and everything else in the params comes from the content style too.
TcxViewParams TcxTreeListEditCellViewInfo::GetEditViewParams()
{
    TcxViewParams params = GetTreeListEditCellParams();
    if (!GetSelected()) return params;
    TcxCustomTreeListControl* treeList = GetTreeList();
    const TcxViewParams& selection = treeList->ViewInfo()->SelectionParams();
    params.TextColor = selection.TextColor;
    params.Color = selection.Color;
    if (treeList->Styles()->SelectionFontAssigned()) params.Font = selection.Font;
    return params;
}

TcxViewParams TcxTreeListEditCellViewInfo::IncSearchParams()
{
    TcxViewParams params = GetTreeList()->Styles()->GetIncSearchParams();
    // The base getters must be named with their class. The overrides below are themselves built on
    // IncSearchParams, so an unqualified call would recurse without end.
    if (params.Color == clDefault) params.Color = TcxEditCellViewInfo::GetSelectedBKColor();
    if (params.TextColor == clDefault) params.TextColor = TcxEditCellViewInfo::GetSelectedTextColor();
    return params;
}

TColor TcxTreeListEditCellViewInfo::GetSelectedTextColor() { return IncSearchParams().TextColor; }

TColor TcxTreeListEditCellViewInfo::GetSelectedBKColor() { return IncSearchParams().Color; }

bool TcxTreeListEditCellViewInfo::IsAutoHeight()
{
    TcxTreeListNodesViewInfo* rows = GetNodesViewInfo();
    return rows && rows->IsRowAutoHeight;
}

// Both the tree list and the column must allow the ellipsis; a cell without a column never has
// one.
bool TcxTreeListEditCellViewInfo::IsEndEllipsis()
{
    TcxTreeListColumn* column = GetColumn();
    return GetTreeList()->OptionsView()->CellEndEllipsis() && column && column->ColumnOptions()->CellEndEllipsis();
}

// A selected cell must be opaque, or its selection colour would not be filled in behind the text.
bool TcxTreeListEditCellViewInfo::IsTransparent() { return TcxEditCellViewInfo::IsTransparent() && !GetSelected(); }

// The column's setting wins if it is always or never. Any other setting leaves the choice to the
// tree list, where the focused mode shows buttons just in the focused node's cells.
TcxEditButtonTransparency TcxTreeListEditCellViewInfo::GetButtonTransparency()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    switch (GetColumn()->Options()->ShowEditButtons()) {
    case eisbAlways: return ebtNone;
    case eisbNever: return ebtHideInactive;
    default: break;
    }
    switch (treeList->OptionsView()->ShowEditButtons()) {
    case ecsbAlways: return ebtNone;
    // The node is tested for null first, since a cell without a node would otherwise match a tree
    // list that has no focused node.
    case ecsbFocused: return GetNode() && GetNode() == treeList->FocusedNode() ? ebtNone : ebtHideInactive;
    default: return ebtHideInactive;
    }
}

// Copies which column and group the cell belongs to, the column view info as a shared pointer. The
// row is not copied here: the cell stays with the row it was constructed for.
void TcxTreeListEditCellViewInfo::Assign(TcxCustomViewInfoItem* source)
{
    TcxEditCellViewInfo::Assign(source);
    if (auto* cell = cxAssignSourceAs(this, source)) {
        GroupIndex = cell->GroupIndex;
        ColumnViewInfo = cell->ColumnViewInfo;
    }
}

void TcxTreeListEditCellViewInfo::UpdateViewInfoPosition() { PlaceEditViewInfo(ViewInfo(), ContentRect); }

void TcxTreeListEditCellViewInfo::ShiftItem(int dx, int dy)
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    // ShiftGroup moves the group before its cells, so the group's ClipRect already holds the new
    // position here. Without a row, or with a group index out of range, the cell falls back on its
    // own present clip.
    const RECT clip = row && GroupIndex < row->GetGroupCount() ? row->GetGroup(GroupIndex)->ClipRect : ClipRect;
    CheckClipping(Offset(DisplayRect, dx, dy), clip);
    UpdateViewInfoPosition();
}

// With automatic height each cell fills the given height. Otherwise the cell keeps its height and
// its distance from the row's top: with the row's Top at 100 and a new top of 115, a cell at 120
// to 140 goes to 135 to 155. The current rectangle must therefore still be measured from the row's
// Top.
void TcxTreeListEditCellViewInfo::SetPosition(int top, int height, const RECT& clip)
{
    RECT r = DisplayRect;
    if (IsAutoHeight()) {
        r.top = top;
        r.bottom = top + height;
    } else {
        const int h = r.bottom - r.top;
        r.top = top + r.top - GetNodeViewInfo()->Top;
        r.bottom = r.top + h;
    }
    CheckClipping(r, clip);
}

bool TcxTreeListEditCellViewInfo::ChangedHeight(int prevHeight, int height)
{
    TcxEditCellViewInfo::ChangedHeight(prevHeight, height);
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    if (!row) return prevHeight != height;
    // CellsMaxHeightCount counts the cells that are as high as the row's highest. If two cells
    // share a maximum of 40 and one changes to 20, one is left and the maximum still holds; once
    // the count reaches zero, no cell backs it any more.
    if (prevHeight != height && prevHeight == row->CellsMaxHeight) --row->CellsMaxHeightCount;
    // True for a change of height, but also for an unchanged one if the cell exceeds the row's
    // maximum or nothing supports that maximum.
    return prevHeight != height || height > row->CellsMaxHeight || row->CellsMaxHeightCount <= 0;
}

// ---- group-node cell ------------------------------------------------------------------------

TClass TcxTreeListGroupNodeEditViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListGroupNodeEditViewInfo, TcxTreeListEditCellViewInfo>("TcxTreeListGroupNodeEditViewInfo");
}

TcxTreeListColumn* TcxTreeListGroupNodeEditViewInfo::GetColumn()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    return treeList ? As<TcxTreeListColumn>(treeList->OptionsView()->GetCategorizedColumn()) : nullptr;
}

// One cell across the whole cells area, regardless of bands and columns. It needs the row's
// CellsOffset and CellsMaxHeight to be set beforehand.
RECT TcxTreeListGroupNodeEditViewInfo::GetCellRect()
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    return RECT{row->CellsArea.left, row->CellsOffset, row->CellsArea.right, row->CellsOffset + row->CellsMaxHeight};
}

void TcxTreeListGroupNodeEditViewInfo::DoCalculate()
{
    Borders = cxTreeListGridLineBorders(GetTreeList()->OptionsView()->GridLines());
    // With both kinds of grid lines on, the left, right and bottom lines remain.
    Borders.Exclude(bTop);
    CheckClipping(GetCellRect(), GetNodeViewInfo()->RowClipRect);
    TcxTreeListEditCellViewInfo::DoCalculate();
}

bool TcxTreeListGroupNodeEditViewInfo::ChangedHeight(int prevHeight, int height)
{
    // The new height is raised to the default before it is compared. With a default of 20, going
    // from 20 to 12 counts as no change. The base is then called past the direct parent, so the
    // row's CellsMaxHeightCount is left alone.
    height = std::max(height, GetTreeList()->TreeListViewInfo()->GetDefaultHeight());
    TcxEditCellViewInfo::ChangedHeight(prevHeight, height);
    return height != prevHeight;
}

void TcxTreeListGroupNodeEditViewInfo::Update()
{
    // Only group rows have this cell in use, and the categorized column may be unset; in both
    // cases there is nothing to refresh.
    if (!GetNodeViewInfo()->IsGroup || !GetColumn()) return;
    GetColumn()->InitEditViewInfo(this);
    DoCalculate();
}

// Moves an already calculated cell without calculating it again. The content and edit rectangles
// are kept aside and put back after CheckClipping, so that they move by exactly dx and dy whatever
// clipping does to them.
void TcxTreeListGroupNodeEditViewInfo::ShiftItem(int dx, int dy)
{
    ContentRect = Offset(ContentRect, dx, dy);
    EditRect = Offset(EditRect, dx, dy);
    const RECT display = Offset(DisplayRect, dx, dy);
    const RECT content = ContentRect;
    const RECT edit = EditRect;
    TcxCustomViewInfoItem::CheckClipping(display, GetNodesViewInfo()->RowsRect);
    ContentRect = content;
    EditRect = edit;
    // Must come last, because the editor's origin is taken from the final ContentRect.
    PlaceEditViewInfo(ViewInfo(), ContentRect);
}

// ---- preview cell ---------------------------------------------------------------------------

TClass TcxTreeListNodePreviewViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListNodePreviewViewInfo, TcxTreeListEditCellViewInfo>("TcxTreeListNodePreviewViewInfo");
}

void TcxTreeListNodePreviewViewInfo::Construct(TObject* owner)
{
    TcxTreeListEditCellViewInfo::Construct(owner);
    // The base Construct has to run first: GetTreeList finds the tree list through the row that it
    // sets. Without a tree list Preview is not assigned here, and the getters below allow for a
    // null one.
    if (TcxCustomTreeListControl* treeList = GetTreeList()) Preview = treeList->Preview();
}

TcxTreeListColumn* TcxTreeListNodePreviewViewInfo::GetColumn()
{
    return Preview ? As<TcxTreeListColumn>(Preview->Column()) : nullptr;
}

const TcxCustomDrawEditCellViewInfoEvent* TcxTreeListNodePreviewViewInfo::CustomDrawEvent()
{
    return &GetTreeList()->OnCustomDrawPreview;
}

bool TcxTreeListNodePreviewViewInfo::IsAutoHeight() { return Preview && Preview->AutoHeight(); }

int TcxTreeListNodePreviewViewInfo::GetMaxLineCount() { return Preview ? Preview->MaxLineCount() : 0; }

// Not a rectangle but four margins, one for each side. DoInitPreviewSettings adds the top and
// bottom ones to the height.
RECT TcxTreeListNodePreviewViewInfo::ContentOffset()
{
    return Preview ? RECT{Preview->LeftIndent(), 1, Preview->RightIndent(), 1} : RECT{1, 1, 1, 1};
}

TcxViewParams TcxTreeListNodePreviewViewInfo::GetTreeListEditCellParams()
{
    return GetTreeList()->Styles()->GetPreviewParams(GetNode());
}

RECT TcxTreeListNodePreviewViewInfo::GetPreviewRect()
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    return RECT{row->CellsArea.left, row->PreviewTop, row->CellsArea.right, row->PreviewTop + PreviewHeight};
}

// Limits the measured height to a number of lines, each counted with the offsets. For a line of
// 16, offsets of 3 and a maximum of 3 lines, a height of 65 becomes 57. With a maximum of 0 the
// count comes from the height itself: 65 / 16 rounds to 4, 4 * 19 is 76, and 65 stays. Preview
// must not be null here.
int TcxTreeListNodePreviewViewInfo::CheckPreviewHeight(int offsets)
{
    const int line = GetTreeList()->TreeListViewInfo()->PreviewLineHeight;
    int n = Preview->MaxLineCount();
    if (n == 0) {
        // An editor without a default height leaves no line to count by.
        if (line <= 0) return PreviewHeight;
        n = static_cast<int>(std::nearbyint(static_cast<double>(PreviewHeight) / line));
    }
    return std::min(PreviewHeight, n * (line + offsets));
}

// Decides whether the row shows a preview and how high it is, before DoCalculate places it.
// HasPreview needs an active preview with a column; PreviewTop is stored either way. The height
// starts as one line, may be replaced by a measured one, then goes to the event, and is finally
// tested for being empty.
void TcxTreeListNodePreviewViewInfo::DoInitPreviewSettings(int top)
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    PreviewHeight = 0;
    Borders = row->Borders;
    row->HasPreview = Preview && Preview->Active() && GetColumn();
    row->PreviewTop = top;
    if (!row->HasPreview) return;
    TcxTreeListColumn* column = GetColumn();
    column->InitEditViewInfo(this);
    if (ViewData()) ViewData()->PaintOptions.Include(epoAllowZeroHeight);
    const RECT offset = ContentOffset();
    // The height taken by margins and borders alone. With margins of 1 and 1 and just a bottom
    // border it is 3, so a line of 16 gives a preview of 19.
    const int v = offset.top + offset.bottom + (Borders.Contains(bBottom) ? 1 : 0) + (Borders.Contains(bTop) ? 1 : 0);
    TcxCustomTreeListControl* treeList = GetTreeList();
    PreviewHeight = v + treeList->TreeListViewInfo()->PreviewLineHeight;
    if (Preview->AutoHeight()) {
        // GetPreviewRect reads the PreviewTop and PreviewHeight set above, so this cannot move
        // further up.
        ContentRect = GetPreviewRect();
        // The indent narrows the content only while the editor measures, so that lines wrap at the
        // reduced width. It is added back right after, before anyone else uses the rectangle.
        ContentRect.left += row->GetIndentWidth();
        PreviewHeight = column->GetEditHeight(this);
        ContentRect.left -= row->GetIndentWidth();
        PreviewHeight = CheckPreviewHeight(v);
    }
    // Comes after the automatic height and before the test below, so a height set by the handler
    // is not capped by the line count but is still checked for being empty.
    if (treeList->OnGetNodePreviewHeight) treeList->OnGetNodePreviewHeight(treeList, row->Node, GetDisplayValue(), PreviewHeight);
    // If only margins and borders are left, for example 3 of 3, the row is treated as having no
    // preview, and DoCalculate and Update then return at once.
    if (PreviewHeight - v <= 0) {
        PreviewHeight = 0;
        row->HasPreview = false;
        Visible = false;
    }
}

// Relies on DoInitPreviewSettings having set HasPreview, PreviewTop and PreviewHeight. Visible is
// tested after the clipping, so the editor is not calculated for a cell that is not visible.
void TcxTreeListNodePreviewViewInfo::DoCalculate()
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    if (!row->HasPreview) return;
    CheckClipping(GetPreviewRect(), row->RowClipRect);
    Refresh(false);
    if (Visible && GetColumn()) GetColumn()->CalculateEditViewInfo(Value, this, POINT{-1, -1});
}

void TcxTreeListNodePreviewViewInfo::Update()
{
    if (!GetNodeViewInfo()->HasPreview || !GetColumn()) return;
    GetColumn()->InitEditViewInfo(this);
    DoCalculate();
}

// Shifts like the group-node cell and clips to the whole rows area, since the preview belongs to
// no band's group.
void TcxTreeListNodePreviewViewInfo::ShiftItem(int dx, int dy)
{
    const RECT content = Offset(ContentRect, dx, dy);
    const RECT edit = Offset(EditRect, dx, dy);
    TcxCustomViewInfoItem::CheckClipping(Offset(DisplayRect, dx, dy), GetNodesViewInfo()->RowsRect);
    ContentRect = content;
    EditRect = edit;
    PlaceEditViewInfo(ViewInfo(), ContentRect);
}

// ---- cells group ----------------------------------------------------------------------------

TClass TcxTreeListCellsGroupViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListCellsGroupViewInfo, TcxTreeListViewInfoItem>("TcxTreeListCellsGroupViewInfo");
}

void TcxTreeListCellsGroupViewInfo::Construct(TObject* owner)
{
    row_ = As<TcxTreeListNodeViewInfo>(owner);
    TcxTreeListViewInfoItem::Construct(owner);
}

TcxTreeListNodeViewInfo* TcxTreeListCellsGroupViewInfo::GetNodeViewInfo() const { return row_; }

// Unlike an edit cell, a group cannot do without its row: this and the getters below use it
// without a test.
TcxTreeListNode* TcxTreeListCellsGroupViewInfo::GetNode() const { return GetNodeViewInfo()->Node; }

TcxCustomTreeListControl* TcxTreeListCellsGroupViewInfo::GetTreeList()
{
    return GetNodeViewInfo()->Owner()->TreeList();
}

TcxTreeListBand* TcxTreeListCellsGroupViewInfo::GetBand() const { return BandViewInfo ? BandViewInfo->GetBand() : nullptr; }

bool TcxTreeListCellsGroupViewInfo::GetFixed() const { return BandViewInfo && BandViewInfo->GetFixed() != tlbfNone; }

// The index counts within the group, while the row holds the cells of its groups in one list. With
// FirstCell at 4, index 2 is the row's cell 6.
TcxTreeListEditCellViewInfo* TcxTreeListCellsGroupViewInfo::GetCell(int index) const
{
    return GetNodeViewInfo()->GetCell(FirstCell + index);
}

// The height of a single line; a cell spanning several lines gets a multiple of it in
// CalculateEditCellRect.
int TcxTreeListCellsGroupViewInfo::GetCellsHeight() { return GetTreeListViewInfo()->GetDefaultHeight(); }

bool TcxTreeListCellsGroupViewInfo::GetHotTrack()
{
    TcxTreeListNode* node = GetNode();
    return node && node->HotTrack();
}

// The area behind the cells takes the selection colour only with InvertSelect, where the row as a
// whole is marked. HideSelection removes it while the control has no focus.
bool TcxTreeListCellsGroupViewInfo::GetSelected()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    TcxTreeListOptionsSelection* options = treeList->OptionsSelection();
    return GetNodeViewInfo()->Selected && options->InvertSelect() &&
           (!options->HideSelection() || treeList->GetIsFocused());
}

// Goes together with GetCurrentBrush: a selected group gives up its bitmap, which would otherwise
// cover the selection brush.
TBitmap* TcxTreeListCellsGroupViewInfo::GetGroupBitmap() { return GetSelected() ? nullptr : ViewParams.Bitmap; }

TBrush* TcxTreeListCellsGroupViewInfo::GetCurrentBrush()
{
    return GetSelected() ? GetTreeListViewInfo()->SelectionBrush() : Brush();
}

void TcxTreeListCellsGroupViewInfo::Assign(TcxCustomViewInfoItem* source)
{
    TcxTreeListViewInfoItem::Assign(source);
    if (auto* group = cxAssignSourceAs(this, source)) {
        BandViewInfo = group->BandViewInfo;
        Borders = group->Borders;
        FirstCell = group->FirstCell;
        EndCell = group->EndCell;
        BandOpaque = group->BandOpaque;
    }
}

void TcxTreeListCellsGroupViewInfo::DoCalculate()
{
    // An opaque band skips the group's own calculation; its cells are still laid out by
    // DoCalculateCellsLayout.
    if (!BandOpaque) TcxTreeListViewInfoItem::DoCalculate();
}

void TcxTreeListCellsGroupViewInfo::CalculateEditCellRect(TcxTreeListEditCellViewInfo* cell, int bandLeft)
{
    TcxTreeListColumnViewInfo* column = cell->ColumnViewInfo;
    cell->Borders = Borders;
    const int h = GetCellsHeight();
    RECT r{};
    if (column->XOfs == bandLeft) {
        // The band's first column starts at the group's left edge rather than at its own XOfs,
        // since the group may begin elsewhere than the band.
        r.left = DisplayRect.left;
        if (Borders != cxBordersAll) cell->Borders.Exclude(bLeft);
    } else {
        // Starts one pixel early to share the right line of the neighbour: a column at 80 gets a
        // cell from 79. Otherwise two lines would stand side by side.
        r.left = Borders.Contains(bRight) ? column->XOfs - 1 : column->XOfs;
    }
    r.right = column->XOfs + column->GetDisplayWidth();
    r.top = column->YOfs * h;
    r.bottom = (column->YOfs + column->GetLineCount()) * h;
    // The top line of cells has no top border. Lower ones reach up by VertIncrement to overlap the
    // line above them.
    if (column->YOfs == 0) cell->Borders.Exclude(bTop);
    else r.top -= GetOptionsView()->VertIncrement();
    const int top = GetNodeViewInfo()->Top;
    cell->CheckClipping(Offset(r, 0, top), ClipRect);
}

// The group's DisplayRect, ClipRect and Borders must be final by now, because each cell takes its
// left edge, clip and borders from them.
void TcxTreeListCellsGroupViewInfo::DoCalculateCellsLayout()
{
    const int bandLeft = BandViewInfo->DisplayRect.left;
    for (int i = 0; i < GetCount(); ++i) CalculateEditCellRect(GetCell(i), bandLeft);
}

// The group takes the given top and height, but its cells are placed by the row's CellsOffset and
// CellsMaxHeight, which must therefore be up to date before the call.
void TcxTreeListCellsGroupViewInfo::SetSize(int top, int height)
{
    TcxTreeListNodeViewInfo* row = GetNodeViewInfo();
    CheckClipping(RECT{DisplayRect.left, top, DisplayRect.right, top + height}, row->RowClipRect);
    for (int i = 0; i < GetCount(); ++i) GetCell(i)->SetPosition(row->CellsOffset, row->CellsMaxHeight, row->RowClipRect);
}

void TcxTreeListCellsGroupViewInfo::ShiftGroup(int dx, int dy)
{
    // The group goes first because ShiftItem clips each cell to the group's new ClipRect. Fixed
    // bands have a visible area of their own, hence the flag.
    CheckClipping(Offset(DisplayRect, dx, dy), GetNodeViewInfo()->GetVisibleRect(GetFixed()));
    for (int i = 0; i < GetCount(); ++i) GetCell(i)->ShiftItem(dx, dy);
}

// ---- indent ---------------------------------------------------------------------------------

TClass TcxTreeListIndentViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListIndentViewInfo, TcxTreeListViewInfoItem>("TcxTreeListIndentViewInfo");
}

void TcxTreeListIndentViewInfo::Construct(TObject* owner)
{
    row_ = As<TcxTreeListNodeViewInfo>(owner);
    TcxTreeListViewInfoItem::Construct(owner);
}

TcxTreeListNodeViewInfo* TcxTreeListIndentViewInfo::GetNodeViewInfo() const { return row_; }

TcxCustomTreeListControl* TcxTreeListIndentViewInfo::GetTreeList() { return GetNodeViewInfo()->Owner()->TreeList(); }

TcxTreeListNodeViewInfo* TcxTreeListIndentViewInfo::GetNextVisible() const { return GetNodeViewInfo()->NextVisible; }

TcxTreeListNodeViewInfo* TcxTreeListIndentViewInfo::GetPrevVisible() const { return GetNodeViewInfo()->PrevVisible; }

// A node without a button never counts as expanded here, even if its row is.
bool TcxTreeListIndentViewInfo::GetIsExpanded() const { return HasButton && GetNodeViewInfo()->Expanded; }

void TcxTreeListIndentViewInfo::DoCalculate()
{
    if (!Visible) return;
    // Cleared on each pass, so that a line dropped from Lines does not survive from an earlier
    // calculation.
    HorzLineRect = VertLineRect = RECT{};
    if (Lines != 0) {
        const POINT c = cxRectCenter(DisplayRect);
        if (Lines & tlifRight) HorzLineRect = RECT{c.x, c.y - 1, DisplayRect.right, c.y};
        if (Lines & (tlifUp | tlifDown)) {
            // The vertical line starts out at full height and is cut at the centre for a missing
            // direction. In an indent of 0 to 20 with up and right set, it covers y 0 to 9 and the
            // horizontal line takes the row at 9, so the corner closes without a gap.
            VertLineRect = RECT{c.x, DisplayRect.top, c.x + 1, DisplayRect.bottom};
            if (!(Lines & tlifUp)) VertLineRect.top = c.y - 1;
            if (!(Lines & tlifDown)) VertLineRect.bottom = c.y - 1;
        }
    }
    TcxTreeListViewInfoItem::DoCalculate();
}

RECT TcxTreeListIndentViewInfo::GetButtonRect()
{
    // An empty rectangle, which contains no point, so a hit test against it fails.
    if (!HasButton) return RECT{-1, -1, -1, -1};
    const int size = GetTreeListViewInfo()->ExpandButtonSize;
    const int w = DisplayRect.right - DisplayRect.left;
    const int h = DisplayRect.bottom - DisplayRect.top;
    RECT r{0, 0, size, size};
    // The corrections put the middle of the button on the tree lines. For an indent of 20 by 20
    // and a size of 9, the button runs from 6 to 15 across and 5 to 14 down; its middle pixel is
    // at 10, 9, where the lines of DoCalculate cross.
    OffsetRect(&r, DisplayRect.left + (w - size) / 2, DisplayRect.top + (h - size) / 2 - 1);
    if (w % 2 == 0) OffsetRect(&r, 1, 0);
    if (h % 2 == 0) OffsetRect(&r, 0, 1);
    return r;
}

// State images ignore the selection, the others switch between the normal and the selected image.
// The index therefore has to be fetched again when the row's Selected flag changes.
void TcxTreeListIndentViewInfo::UpdateImageIndex()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    TcxTreeListImageIndexType kind = tlitStateIndex;
    if (!IsStateImage) kind = GetNodeViewInfo()->Selected ? tlitSelectedIndex : tlitImageIndex;
    ImageKind = kind;
    ImageIndex = treeList->DoGetNodeImageIndex(Node, kind);
    // The index can be negative or beyond the list, and there may be no list at all; ImageValid
    // covers all three.
    ImageValid = Images && ImageIndex >= 0 && ImageIndex < Images->Count();
    Invalidate(false);
}

void TcxTreeListIndentViewInfo::ShiftIndent(int dx, int dy)
{
    CheckClipping(Offset(DisplayRect, dx, dy), GetNodeViewInfo()->Owner()->RowsRect);
    // The line rectangles derive from DisplayRect, so they are calculated anew after the move
    // instead of being shifted.
    DoCalculate();
}

// ---- the row-less measuring cell ------------------------------------------------------------

TClass TcxTemporaryCellViewInfo::StaticClass()
{
    return DefineClass<TcxTemporaryCellViewInfo, TcxTreeListEditCellViewInfo>("TcxTemporaryCellViewInfo");
}

// There is no row to go through, so the tree list comes from the column; before Prepare and after
// Destroy the answer is null.
TcxCustomTreeListControl* TcxTemporaryCellViewInfo::GetTreeList() { return column_ ? column_->TreeList() : nullptr; }

// Points the cell at what is to be measured next. The column and node are only borrowed, so call
// it again before measuring anything else.
void TcxTemporaryCellViewInfo::Prepare(TcxTreeListColumn* column, TcxTreeListNode* node, bool focused)
{
    column_ = column;
    node_ = node;
    focused_ = focused;
}

void TcxTemporaryCellViewInfo::Destroy()
{
    // The column may already be gone when the tree list frees the cell.
    column_ = nullptr;
    // Runs with the column already cleared, so GetTreeList gives null if the base asks for it
    // during its own cleanup.
    TcxTreeListEditCellViewInfo::Destroy();
}
