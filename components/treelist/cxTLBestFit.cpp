// Best fit: a column, a band or the whole tree list takes the widths its
// cells, headers and footers need, measured over the visible nodes with
// one reused cell that belongs to no row on screen.

#include <algorithm>

#include "components/foundation/cxGeometry.h"
#include "components/treelist/cxTL.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

namespace {

// Caption width in the font plus 8, plus a glyph beside (not behind) the text.
int CaptionBestWidth(TcxTreeListCaption* caption, TFont* font)
{
    int width = cxTextWidth(font, caption->Text()) + 8;
    TBitmap* glyph = caption->Glyph();
    // With a text of 50 pixels and a glyph of 16 aligned left, the result is 50 + 8 + 16 = 74.
    // Centred, the glyph shares the space of the text and the result stays 58.
    if (glyph && !glyph->Empty() && caption->GlyphAlignHorz() != taCenter) width += glyph->Width();
    return width;
}

// The extra width of the left-most column for a node's tree levels.
int LevelIndent(TcxTreeListColumn* column, TcxTreeListNode* node)
{
    TcxCustomTreeListControl* treeList = column->TreeList();
    if (!column->IsLeftMost()) return 0;
    // With an indent of 20 per level, a node whose Level() is 2 needs 40, or 60 when the root
    // level is shown too.
    return treeList->LevelIndentWidth() * ((treeList->OptionsView()->ShowRoot() ? 1 : 0) + node->Level());
}

} // namespace

// ---- measuring ------------------------------------------------------------------------------

int TcxCustomTreeListControl::MeasureCellWidth(TcxTreeListColumn* column, TcxTreeListNode* node, bool focused, int height)
{
    // The measuring cell is made on first use and kept for later calls. Prepare points it at the
    // next column and node, so nothing may rely on its contents between two calls.
    if (!measureCell_) measureCell_.reset(CreateObject<TcxTemporaryCellViewInfo>(static_cast<TObject*>(nullptr)));
    auto* cell = static_cast<TcxTemporaryCellViewInfo*>(measureCell_.get());
    cell->Prepare(column, node, focused);
    column->InitEditViewInfo(cell);
    // The rectangles carry only the row height. Their width is zero because the width is what
    // GetEditWidth is asked for.
    cell->DisplayRect = cell->ClipRect = cell->ContentRect = cell->EditRect = RECT{0, 0, 0, height};
    int width = column->GetEditWidth(cell) + 2 + (OptionsView()->HorzIncrement() ? 2 : 0);
    // The minimum is applied before the image indent, so images come on top of it. An edit width
    // of 30 with HorzIncrement on gives 34, a minimum of 40 raises that to 40, and images of 18
    // make 58 in the left-most column.
    width = std::max(width, column->MinWidth());
    if (column->IsLeftMost()) width += ImagesIndentWidth();
    // The column keeps the running maximum over the nodes measured so far. It lacks the level
    // indent at this point, so callers add LevelIndent to the returned width and take the maximum
    // again.
    column->SetBestFitWidth(std::max(column->BestFitWidth(), width));
    return width;
}

// ---- the tree list --------------------------------------------------------------------------

void TcxCustomTreeListControl::ApplyBestFit()
{
    // The open editor's handlers, as each band ends it, may free the list.
    const auto alive = AliveToken();
    // This outer update spans the fitting of all visible bands, and the updates that the bands
    // open themselves nest inside it.
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this, &alive] {
        if (*alive) EndUpdate();
    });
    SetLeftMostIndentWidth(0);
    HandleNeeded();
    // The loop runs over a copy of the visible list, so a change to that list while a band is
    // being fitted cannot invalidate the iteration.
    for (TcxTreeListBand* band : std::vector<TcxTreeListBand*>(VisibleBandList())) {
        band->ApplyBestFit();
        // Once the list is gone its members may not be touched. The guard reads the same token and
        // then skips EndUpdate.
        if (!*alive) return;
    }
}

// ---- a column -------------------------------------------------------------------------------

int TcxTreeListColumn::GetHeaderFooterBestfitSize()
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListOptionsView* view = treeList->OptionsView();
    TcxCustomLookAndFeelPainterClass painter = treeList->LookAndFeelPainter();
    // The minimum width is the starting point, so a list without headers and footers still gets a
    // usable result here.
    int width = MinWidth();
    if (view->Headers()) {
        const TcxViewParams params = treeList->Styles()->GetColumnHeaderParams(this);
        width = std::max(width, CaptionBestWidth(Caption(), params.Font ? params.Font : treeList->Font()));
        // The sort mark is added after the maximum is taken, so it widens the column even where
        // the minimum width was larger than the caption.
        if (SortOrder() != soNone) width += painter->SortingMarkAreaSize().x;
    }
    if (view->Footer() && ColumnOptions()->Footer()) {
        const TcxViewParams params = treeList->Styles()->GetColumnFooterParams(this);
        // Border and offset count twice, once for each side of the footer cell. A text of 40 with
        // a border of 1 and an offset of 2 needs 40 + 8 + 6 = 54.
        const int footer = cxTextWidth(params.Font ? params.Font : treeList->Font(), SummaryFooter()->SummaryText()) + 8 +
                           2 * (painter->FooterCellBorderSize() + painter->FooterCellOffset());
        width = std::max(width, footer);
    }
    return width;
}

// Fits this one column: the open editor is closed, the nodes are measured, header and footer are
// compared last, and the result goes through SetWidth. Nothing happens when sizing is not allowed
// or there is no node to measure.
void TcxTreeListColumn::ApplyBestFit()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList || !CanSizing(dsdHorz)) return;
    // The measured width already includes the level indent, while DisplayWidth adds
    // LeftMostIndentWidth on top, so the old indent is cleared first.
    if (IsLeftMost()) treeList->SetLeftMostIndentWidth(0);
    treeList->HandleNeeded();
    const int height = treeList->TreeListViewInfo()->GetDefaultHeight();
    TcxTreeListNode* node = treeList->GetStartNodeForBestFit();
    int count = treeList->GetCountNodeForBestFit();
    // A count of 0 ends the fit here. A negative count never reaches zero in the loop below, which
    // then runs to the last visible node.
    if (!node || count == 0) return;
    {
        // The open editor's handlers may free the list.
        const auto alive = treeList->AliveToken();
        // The guard is set before HideEdit, so it covers the early return as well. Clearing
        // bestFitWidth_ lets the next fit start from nothing; a kept maximum would stop the column
        // from ever getting narrower.
        quelvo::sys::ScopeGuard finish([this, treeList, &alive] {
            if (!*alive) return;
            bestFitWidth_ = 0;
            treeList->LayoutChanged();
            treeList->Controller()->CheckEdit();
        });
        treeList->Controller()->EditingController()->HideEdit(true);
        if (!*alive) return;
        for (; node && count != 0; node = node->GetNextVisible(), --count)
            bestFitWidth_ = std::max(bestFitWidth_, treeList->MeasureCellWidth(this, node, true, height) + LevelIndent(this, node));
        bestFitWidth_ = std::max(bestFitWidth_, GetHeaderFooterBestfitSize());
        // SetWidth returns early when width_ already has this value, and currentWidth_ could then
        // keep a different width left by auto-width. Setting it here covers that case.
        currentWidth_ = bestFitWidth_;
        SetWidth(bestFitWidth_);
    }
}

// ---- a band ---------------------------------------------------------------------------------

void TcxTreeListBand::MeasureColumns(TcxTreeListNode* node, int count)
{
    TcxCustomTreeListControl* treeList = TreeList();
    const int height = treeList->TreeListViewInfo()->GetDefaultHeight();
    // Only the focused node is measured as focused here, whereas the fit of a single column
    // measures each node that way.
    TcxTreeListNode* focused = treeList->FocusedNode();
    // The open editor's handlers may free the list: the caller checks.
    const auto alive = treeList->AliveToken();
    treeList->Controller()->EditingController()->HideEdit(true);
    if (!*alive) return;
    for (; node && count != 0; node = node->GetNextVisible(), --count)
        for (int r = 0; r < rows_.Count(); ++r)
            for (int c = 0; c < rows_.Items(r)->Count(); ++c) {
                TcxTreeListColumn* column = rows_.Items(r)->Items(c);
                const int width = treeList->MeasureCellWidth(column, node, node == focused, height) + LevelIndent(column, node);
                // MeasureCellWidth has already recorded the width without the level indent. This
                // raises the maximum to the width with it.
                column->SetBestFitWidth(std::max(column->BestFitWidth(), width));
            }
}

// Gives each column its final width and returns what the band needs. The columns of a row add up
// and the widest row wins: rows of 80 + 120 and 150 give 200, and a shown band caption of 230
// raises that to 230.
int TcxTreeListBand::AssignBestFitWidths()
{
    int width = 0;
    for (int r = 0; r < rows_.Count(); ++r) {
        int sum = 0;
        for (int c = 0; c < rows_.Items(r)->Count(); ++c) {
            TcxTreeListColumn* column = rows_.Items(r)->Items(c);
            column->SetBestFitWidth(std::max(column->BestFitWidth(), column->GetHeaderFooterBestfitSize()));
            column->SetWidthField(column->BestFitWidth());
            column->SetCurrentWidth(column->BestFitWidth());
            sum += column->BestFitWidth();
        }
        width = std::max(width, sum);
    }
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList->OptionsView()->Bands()) {
        const TcxViewParams params = treeList->Styles()->GetBandHeaderParams(this);
        width = std::max(width, CaptionBestWidth(Caption(), params.Font ? params.Font : treeList->Font()));
    }
    return width;
}

void TcxTreeListBand::ApplyBestFit()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList) return;
    treeList->HandleNeeded();
    if (IsLeftMost()) treeList->SetLeftMostIndentWidth(0);
    TcxTreeListNode* node = treeList->GetStartNodeForBestFit();
    const int count = treeList->GetCountNodeForBestFit();
    // Unlike the column's fit, a count of 0 goes on: no cell is measured, and the widths come from
    // the minimums, headers and footers.
    if (!node || !CanSizing(dsdHorz)) return;
    const auto alive = treeList->AliveToken();
    treeList->BeginUpdate();
    {
        // The token is read again after EndUpdate, because the layout it sets off can reach
        // handlers that free the list. Only then are the editor, the columns' maximums and the
        // band's own width handled. A width_ of 0 means that no width is fixed and the band
        // follows the natural width of its columns.
        quelvo::sys::ScopeGuard finish([this, treeList, &alive] {
            if (!*alive) return;
            treeList->EndUpdate();
            if (!*alive) return;
            treeList->Controller()->CheckEdit();
            for (int i = 0; i < treeList->GetColumnCount(); ++i) treeList->GetColumn(i)->SetBestFitWidth(0);
            width_ = 0;
        });
        // Starting from the minimum width discards maximums left from earlier measuring, which
        // would otherwise keep columns too wide.
        for (TcxTreeListColumn* column : visibleColumns_) column->SetBestFitWidth(column->MinWidth());
        MeasureColumns(node, count);
        if (!*alive) return;
        SetBandWidth(AssignBestFitWidths());
    }
}
