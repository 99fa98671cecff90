// The tree list's painter: background, headers, footer, and the rows with
// their indicators, indents, tree lines, buttons, images, cells, previews,
// grid lines, fixed separators and focus rectangle.

#include "components/treelist/cxTLPainter.h"

#include <memory>

#include "components/foundation/cxGeometry.h"
#include "components/treelist/cxInplaceContainerControllers.h"
#include "components/treelist/cxTL.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

namespace {

// Treats a missing bitmap and an empty one alike, so callers fall back to a plain colour in both
// cases.
bool HasPixels(TBitmap* bitmap) { return bitmap && !bitmap->Empty(); }

} // namespace

TClass TcxTreeListControlPainter::StaticClass()
{
    return DefineClass<TcxTreeListControlPainter, TcxCustomControlPainter>("TcxTreeListControlPainter");
}

TcxCustomTreeListControl* TcxTreeListControlPainter::GetTreeList() const
{
    // The cast is unchecked: this painter must be attached to a tree list control and nothing
    // else. The view info below is cast under the same condition.
    return static_cast<TcxCustomTreeListControl*>(Control());
}

TcxTreeListViewInfo* TcxTreeListControlPainter::GetTreeListViewInfo() const
{
    return static_cast<TcxTreeListViewInfo*>(GetViewInfo());
}

// Reads the option afresh on each call, so a changed view option takes effect at the next paint
// with nothing to invalidate here.
bool TcxTreeListControlPainter::GetViewState(int bit) const { return GetTreeList()->OptionsView()->GetState(bit); }

bool TcxTreeListControlPainter::GetIsFooterVisible() const
{
    // The option alone is not enough: with no visible column there are no footer cells, and the
    // footer is left out.
    return GetTreeList()->OptionsView()->Footer() && GetTreeList()->GetVisibleColumnCount() > 0;
}

// ---- the whole control ----------------------------------------------------------------------

void TcxTreeListControlPainter::DoPaint()
{
    // A locked control gets the base painting alone, because the layout may not match the data
    // until the lock ends. Nothing below this line may run before the check.
    if (GetTreeList()->IsLocked()) return TcxCustomControlPainter::DoPaint();
    TcxTreeListViewInfo* layout = GetTreeListViewInfo();
    // Rows are positioned lazily; they must be in place before they are drawn.
    layout->NodesViewInfo()->PostViewInfoUpdate();
    const RECT client = layout->ClientRect();
    // The cells may end before the client area does. With cells up to 300 and a client right edge
    // of 400, the strip from 300 to 400 is plain background over the full height.
    if (layout->VisibleCellsRect.right < client.right) {
        const RECT right{layout->VisibleCellsRect.right, client.top, client.right, client.bottom};
        DrawBackgroundRect(right);
        // Without a buffer, each pixel should be painted once to avoid flicker, so finished areas
        // leave the clip. With a buffer, later drawing may simply cover earlier drawing.
        if (!Buffered()) Canvas()->ExcludeClipRect(right);
    }
    if (GetViewState(tlov::Bands) || GetViewState(tlov::Headers)) DrawHeader();
    if (GetIsFooterVisible()) DrawFooter();
    // Taken after the header and footer have cut themselves out of the clip, so this region is the
    // area left for rows. Taking it earlier would let each RestoreClipping() open the header and
    // footer to row drawing again.
    contentClipRegion_.reset(Canvas()->GetClipRegion());
    // Drops the region even if a handler throws. While it is null, as during the header and
    // footer, ExcludeFromContent() touches just the canvas and RestoreClipping() does nothing.
    quelvo::sys::ScopeGuard freeRegion([this] { contentClipRegion_.reset(); });
    DrawNodes();
}

// Removes a finished area from both the current clip and the saved row region. Changing the canvas
// alone would last only until the next RestoreClipping(), after which cells could paint over the
// area.
void TcxTreeListControlPainter::ExcludeFromContent(const RECT& r)
{
    Canvas()->ExcludeClipRect(r);
    if (contentClipRegion_) contentClipRegion_->Combine(new TcxRegion(r), roSubtract);
}

void TcxTreeListControlPainter::RestoreClipping()
{
    // Passes get() and false, so the region stays owned here and can be used again for the
    // following rows. The calls elsewhere that give up their pointer with release() leave out that
    // argument.
    if (contentClipRegion_) Canvas()->SetClipRegion(contentClipRegion_.get(), roSet, false);
}

void TcxTreeListControlPainter::DrawBackgroundRect(const RECT& r)
{
    // The visibility test also spares the handler: no event is raised for an area that would not
    // show.
    if (cxRectIsEmpty(r) || !Canvas()->RectVisible(r)) return;
    TcxCustomTreeListControl* treeList = GetTreeList();
    bool done = false;
    // The handler claims the area by setting done; if it leaves done false, the default background
    // is painted over whatever it drew.
    if (treeList->OnCustomDrawBackground) treeList->OnCustomDrawBackground(treeList, Canvas(), r, done);
    if (!done) DrawRect(r, GetViewInfo()->Brush(), GetTreeListViewInfo()->BackgroundBitmap);
}

// A bitmap with pixels wins over the brush. The brush is read only when there is no such bitmap
// and the area is not empty, so it must not be null in that case.
void TcxTreeListControlPainter::DrawRect(const RECT& r, TBrush* brush, TBitmap* bitmap)
{
    if (cxRectIsEmpty(r)) return;
    if (HasPixels(bitmap)) return Canvas()->FillRect(r, bitmap);
    Canvas()->SetBrushColor(brush->Color());
    Canvas()->FillRect(r);
}

// Cuts one-pixel strips off the edges and fills what is left. For r = {0, 0, 100, 20} with left
// and bottom borders, the strips are {0, 0, 1, 20} and {0, 19, 100, 20}, and the rest is {1, 0,
// 100, 19}. Strips run the full length of r, so they overlap in the corners. With bordersOnly the
// inside stays untouched and the brush may be null.
void TcxTreeListControlPainter::DrawRectWithBorders(const RECT& r, TBrush* brush, bool bordersOnly, TcxBorders borders,
                                                    TBitmap* bitmap)
{
    RECT rest = r;
    const TColor grid = GetTreeListViewInfo()->GridLineBrush()->Color();
    auto strip = [this, grid](const RECT& s) {
        Canvas()->SetBrushColor(grid);
        Canvas()->FillRect(s);
    };
    if (borders.Contains(bLeft)) strip(RECT{r.left, r.top, ++rest.left, r.bottom});
    if (borders.Contains(bRight)) strip(RECT{--rest.right, r.top, r.right, r.bottom});
    if (borders.Contains(bTop)) strip(RECT{r.left, r.top, r.right, ++rest.top});
    if (borders.Contains(bBottom)) strip(RECT{r.left, --rest.bottom, r.right, r.bottom});
    if (!bordersOnly) DrawRect(rest, brush, bitmap);
}

// Handles one separator for each fixed side; an empty rectangle means that side has none. Each is
// cut out after filling, so cells drawn later that reach under it do not cover it.
void TcxTreeListControlPainter::DrawSeparators(const RECT (&separators)[2])
{
    const TColor color = GetTreeListViewInfo()->FixedSeparatorBrush()->Color();
    for (const RECT& r : separators) {
        if (cxRectIsEmpty(r)) continue;
        Canvas()->SetBrushColor(color);
        Canvas()->FillRect(r);
        ExcludeFromContent(r);
    }
}

void TcxTreeListControlPainter::DoPaintBackground(TcxCanvas* canvas, const RECT& r, bool& done)
{
    // The bitmap is taken once and cleared at the same time. A second callback for the same item
    // finds null, leaves done as it was, and the look-and-feel painter fills the background
    // itself.
    TBitmap* bitmap = currentBitmap_;
    currentBitmap_ = nullptr;
    if (!bitmap) return;
    canvas->FillRect(r, bitmap);
    done = true;
}

// ---- custom draw of cells -------------------------------------------------------------------

// A handler sees the cell's colours and font on the canvas ...
void TcxTreeListControlPainter::BeforeCustomDraw(TcxCustomViewInfoItem* item)
{
    auto* cell = As<TcxTreeListEditCellViewInfo>(item);
    if (!cell) return TcxCustomControlPainter::BeforeCustomDraw(item);
    TcxCustomEditViewInfo* info = cell->ViewInfo();
    // Without editor data or a font there is nothing to offer the handler, so the canvas is left
    // as it is.
    if (!info || !cell->ViewParams.Font) return;
    Canvas()->SetBrushColor(info->BackgroundColor());
    if (info->Font) Canvas()->Font()->Assign(info->Font);
    // Set after the font is assigned, so that the cell's text colour wins over any colour that
    // comes with the font.
    Canvas()->Font()->SetColor(info->TextColor);
}

// ... and whatever colours it leaves there are the ones the editor paints with.
void TcxTreeListControlPainter::AfterCustomDraw(TcxCustomViewInfoItem* item)
{
    auto* cell = As<TcxTreeListEditCellViewInfo>(item);
    if (!cell) return TcxCustomControlPainter::AfterCustomDraw(item);
    TcxCustomEditViewInfo* info = cell->ViewInfo();
    if (!info) return;
    // The brush stands for the background and the font colour for the text, mirroring what
    // BeforeCustomDraw() put there. A handler that changes neither thus gets the cell's own
    // colours back.
    info->SetBackgroundColor(Canvas()->Brush()->Color());
    info->TextColor = Canvas()->Font()->Color();
}

// ---- headers --------------------------------------------------------------------------------

void TcxTreeListControlPainter::DrawHeader()
{
    TcxTreeListViewInfo* layout = GetTreeListViewInfo();
    {
        // Header parts narrow the clip as they are drawn; the copy brings it back at the end of
        // the block. It is declared before the guard so that it still exists when the guard runs.
        std::unique_ptr<TcxRegion> saved(Canvas()->GetClipRegion());
        quelvo::sys::ScopeGuard restore([this, &saved] { Canvas()->SetClipRegion(saved.release(), roSet); });
        if (GetViewState(tlov::Indicator)) DrawIndicator(layout->HeaderIndicator());
        // Separators and fixed bands come before the scrolling ones, while the clip still covers
        // the full width. After the cut to ScrollArea below, the fixed bands could no longer be
        // drawn.
        DrawSeparators(layout->HeaderSeparators);
        DrawBandItem(layout->FixedBands[tlbfLeft]);
        DrawBandItem(layout->FixedBands[tlbfRight]);
        if (layout->BandCount > 0 && layout->ScrollAreaVisible) {
            Canvas()->IntersectClipRect(layout->ScrollArea);
            for (int i = 0; i < layout->BandCount; ++i) DrawBandItem(layout->GetBand(i));
        }
        // Picks the band at the far right: the right fixed one if there is one, else the last of
        // the scrolling bands. It gets a closing line on its right edge, unless it is opaque.
        TcxTreeListBandViewInfo* last = layout->FixedBands[tlbfRight];
        if (!last && layout->BandCount > 0) last = layout->GetBand(layout->BandCount - 1);
        if (last && !last->Opaque) Canvas()->FrameRect(last->DisplayRect, clBtnShadow, 1, TcxBorders{bRight});
    }
    // Done after the saved clip is back, since the restore would undo it. From here on rows and
    // background cannot paint into this rectangle.
    Canvas()->ExcludeClipRect(layout->HeaderIndicatorRect);
}

void TcxTreeListControlPainter::DrawBandItem(TcxTreeListBandViewInfo* band)
{
    if (!band || !band->Visible || !Canvas()->RectVisible(band->ClipRect)) return;
    // The order depends on buffering. With a buffer the band's background goes first and the
    // headers on top. Without one, each header is drawn and cut out of the clip, and the
    // background then fills the gaps.
    if (Buffered()) DrawHeaderRect(band->ClipRect, band);
    if (GetViewState(tlov::Bands)) DrawHeaderItem(band->Header(), band->Opaque);
    if (GetViewState(tlov::Headers))
        for (int i = 0; i < band->ColumnCount(); ++i) DrawHeaderItem(band->GetColumn(i)->ColumnHeader(), band->Opaque);
    // An opaque band is left out because its headers were drawn with keepClip and are still inside
    // the clip; a background painted now would cover them.
    if (!Buffered() && !band->Opaque) DrawHeaderRect(band->ClipRect, band);
}

void TcxTreeListControlPainter::DrawHeaderRect(const RECT& r, TcxTreeListBandViewInfo* band)
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    // Can run several times for one band in a single paint, once for the band and again under
    // single headers, each time with a different clip area to fill. A handler must not count its
    // calls.
    if (treeList->OnCustomDrawHeader && DoCustomDraw(band, treeList->OnCustomDrawHeader)) return;
    DrawRect(r, band->BackgroundBrush(), band->BackgroundParams.Bitmap);
    Canvas()->FrameRect(r, clBtnShadow, 1, TcxBorders{bBottom});
}

void TcxTreeListControlPainter::DrawHeaderItem(TcxTreeListHeaderViewInfo* header, bool keepClip)
{
    if (!header || !header->Visible || !Canvas()->RectVisible(header->ClipRect)) return;
    // Some look-and-feel painters do not draw cells first, so without a buffer the band's
    // background has to lie under this header before it is drawn. It is limited to the header's
    // own clip rectangle.
    if (!Buffered() && !GetPainter()->HeaderDrawCellsFirst() && header->GetBandViewInfo())
        DrawHeaderRect(header->ClipRect, header->GetBandViewInfo());
    if (!DoCustomDrawEx(header, false, *header->CustomDrawEvent())) {
        // Left here for DoPaintBackground(), which the look-and-feel painter calls back for the
        // background. It must be set right before the call that uses it.
        currentBitmap_ = header->ViewParams.Bitmap;
        // The two numbered states fill the parameters multiLine and showEndEllipsis, in that
        // order: GetState(2) is the multi-line flag and GetState(1) the ellipsis flag. Swapping
        // them would still compile.
        ExtDrawHeader(header->GetDisplayRect(), header->TextRect, header->Neighbors, header->Borders,
                      header->ButtonState, header->GetAlignHorz(), header->GetAlignVert(), header->GetState(2),
                      header->GetState(1), header->GetText(), header->ViewParams.Font, header->ViewParams.TextColor,
                      header->ViewParams.Color);
        DrawHeaderGlyphAndMarks(header);
    }
    // Outside the custom draw branch, so a selected header is marked even when a handler drew it.
    // For {0, 0, 50, 20} the two frames are {1, 1, 49, 19} and {2, 2, 48, 18}.
    if (header->GetSelected()) {
        RECT r = header->GetDisplayRect();
        for (int i = 0; i < 2; ++i) {
            InflateRect(&r, -1, -1);
            Canvas()->DrawFocusRect(r);
        }
    }
    // Keeps the band background, drawn afterwards, from covering this header. With a buffer the
    // background is already underneath and no cut is needed.
    if (!Buffered() && !keepClip) Canvas()->ExcludeClipRect(header->ClipRect);
}

void TcxTreeListControlPainter::DrawHeaderGlyphAndMarks(TcxTreeListHeaderViewInfo* header)
{
    TBitmap* glyph = header->GetGlyph();
    if (HasPixels(glyph)) {
        // Stays null unless the glyph needs clipping, and the guard tests for that; an unclipped
        // glyph costs no region copy.
        std::unique_ptr<TcxRegion> saved;
        if (header->GlyphClipped) {
            saved.reset(Canvas()->GetClipRegion());
            Canvas()->IntersectClipRect(header->ClipRect);
        }
        quelvo::sys::ScopeGuard restore([this, &saved] {
            if (saved) Canvas()->SetClipRegion(saved.release(), roSet);
        });
        Canvas()->DrawGlyph(header->GlyphPos.x, header->GlyphPos.y, glyph, true, clNone);
    }
    if (header->GetSortOrder() != soNone)
        GetPainter()->DrawSortingMark(Canvas(), header->SortMarkRect, header->GetSortOrder() == soAscending);
    // Comes last, so the pressed look lies over the glyph and the sorting mark as well.
    if (header->ButtonState == cxbsPressed) GetPainter()->DrawHeaderPressed(Canvas(), header->GetDisplayRect());
}

void TcxTreeListControlPainter::ExtDrawHeader(const RECT& bounds, const RECT& textArea, TcxNeighbors neighbors,
                                              TcxBorders borders, TcxButtonState state, TAlignment alignHorz,
                                              TcxAlignmentVert alignVert, bool multiLine, bool showEndEllipsis,
                                              const std::string& text, TFont* font, TColor textColor, TColor color)
{
    // The look-and-feel painter draws the frame and text but asks back for the background, which
    // is how a bitmap gets under the caption.
    const auto background = TcxDrawBackgroundEvent::Bind(this, &TcxTreeListControlPainter::DoPaintBackground);
    if (GetViewState(tlov::ExtPaintStyle))
        GetPainter()->DrawHeaderEx(Canvas(), bounds, textArea, neighbors, borders, state, alignHorz, alignVert,
                                   multiLine, showEndEllipsis, text, font, textColor, color, background);
    else
        GetPainter()->DrawHeader(Canvas(), bounds, textArea, neighbors, borders, state, alignHorz, alignVert,
                                 multiLine, showEndEllipsis, text, font, textColor, color, background);
    // The callback may not have been made, in which case the bitmap is still set. Clearing it
    // stops the next item from being filled with this one's bitmap.
    currentBitmap_ = nullptr;
}

// ---- footer ---------------------------------------------------------------------------------

void TcxTreeListControlPainter::DrawFooter()
{
    TcxTreeListViewInfo* layout = GetTreeListViewInfo();
    {
        // Same pattern as for the header: the parts cut and narrow the clip, and the copy undoes
        // this so that one final exclusion covers the whole footer.
        std::unique_ptr<TcxRegion> saved(Canvas()->GetClipRegion());
        quelvo::sys::ScopeGuard restore([this, &saved] { Canvas()->SetClipRegion(saved.release(), roSet); });
        if (GetViewState(tlov::Indicator)) DrawIndicator(layout->FooterIndicator());
        DrawSeparators(layout->FooterSeparators);
        DrawBandFooter(layout->FixedBands[tlbfLeft]);
        DrawBandFooter(layout->FixedBands[tlbfRight]);
        if (layout->BandCount > 0 && layout->ScrollAreaVisible) {
            Canvas()->IntersectClipRect(layout->ScrollArea);
            for (int i = 0; i < layout->BandCount; ++i) DrawBandFooter(layout->GetBand(i));
        }
    }
    // The frame lies outside FooterRect on the left, top and bottom, but not on the right. With a
    // border size of 1, {12, 200, 300, 220} becomes {11, 199, 300, 221}, and the separator is its
    // top line {11, 199, 300, 200}.
    const int fb = GetPainter()->FooterBorderSize();
    RECT border = layout->FooterRect;
    border.left -= fb;
    border.top -= fb;
    border.bottom += fb;
    GetPainter()->DrawFooterSeparator(Canvas(), RECT{border.left, border.top, border.right, border.top + fb});
    GetPainter()->DrawFooterBorder(Canvas(), border);
    // Widened to the client's left edge just for the exclusion, after the border is drawn, so that
    // the area left of the footer is closed to row drawing too.
    border.left = layout->ClientRect().left;
    Canvas()->ExcludeClipRect(border);
}

void TcxTreeListControlPainter::DrawBandFooter(TcxTreeListBandViewInfo* band)
{
    if (!band || !band->Visible) return;
    if (Buffered()) DrawFooterRect(band->FooterRect, band);
    for (int i = 0; i < band->ColumnCount(); ++i) DrawFooterItem(band->GetColumn(i)->ColumnFooter());
    // No test for an opaque band is needed here, unlike in the header: without a buffer each
    // footer cell drawn has cut itself out of the clip, so this fill reaches just the space
    // between them.
    if (!Buffered()) DrawFooterRect(band->FooterRect, band);
}

void TcxTreeListControlPainter::DrawFooterRect(const RECT& r, TcxTreeListBandViewInfo* band)
{
    if (!band || !band->Visible || !Canvas()->RectVisible(r)) return;
    TcxCustomTreeListControl* treeList = GetTreeList();
    if (treeList->OnCustomDrawFooter) {
        // The event receives the band object, whose rectangles describe the band rather than the
        // footer. They are swapped for the call so the handler sees the footer area, and the guard
        // puts them back even if it throws. Keeping the change would misplace later drawing of the
        // band.
        const RECT display = band->DisplayRect;
        const RECT clip = band->ClipRect;
        band->DisplayRect.top = r.top;
        band->ClipRect = r;
        quelvo::sys::ScopeGuard putBack([band, display, clip] {
            band->DisplayRect = display;
            band->ClipRect = clip;
        });
        if (DoCustomDraw(band, treeList->OnCustomDrawFooter)) return;
    }
    DrawRect(r, band->FooterBrush(), band->FooterParams.Bitmap);
}

void TcxTreeListControlPainter::DrawFooterItem(TcxTreeListFooterItemViewInfo* footer)
{
    if (!footer->GetVisible() || !Canvas()->RectVisible(footer->ClipRect)) return;
    // Puts the band's footer background under the cell for painters that do not draw cells first,
    // as for the headers.
    if (!Buffered() && !GetPainter()->FooterDrawCellsFirst()) DrawFooterRect(footer->ClipRect, footer->GetBandViewInfo());
    if (!DoCustomDraw(footer, GetTreeList()->OnCustomDrawFooterCell)) {
        currentBitmap_ = footer->ViewParams.Bitmap;
        GetPainter()->DrawFooterCell(Canvas(), footer->DisplayRect, footer->AlignHorz(), footer->AlignVert(),
                                     footer->MultiLine(), footer->Text(), footer->ViewParams.Font,
                                     footer->ViewParams.TextColor, footer->ViewParams.Color,
                                     TcxDrawBackgroundEvent::Bind(this, &TcxTreeListControlPainter::DoPaintBackground));
        // This call does not go through ExtDrawHeader(), so the bitmap has to be cleared here in
        // case it was not used.
        currentBitmap_ = nullptr;
    }
    if (!Buffered()) Canvas()->ExcludeClipRect(footer->ClipRect);
}

// ---- indicator ------------------------------------------------------------------------------

void TcxTreeListControlPainter::DrawIndicator(TcxTreeListIndicatorViewInfo* indicator)
{
    if (!indicator || !indicator->Visible) return;
    // The glyph is the fallback for when no handler claims the cell. Header, footer and row
    // indicators all pass through here and raise the same event.
    if (!DoCustomDraw(indicator, GetTreeList()->OnCustomDrawIndicatorCell)) DrawRowIndicatorGlyph(indicator);
    // Also when a handler drew it: the cell is not part of the node area.
    ExcludeFromContent(indicator->ClipRect);
}

void TcxTreeListControlPainter::DrawRowIndicatorGlyph(TcxTreeListIndicatorViewInfo* indicator)
{
    TcxTreeListViewInfo* layout = GetTreeListViewInfo();
    currentBitmap_ = indicator->ViewParams.Bitmap;
    const TColor color = indicator->ViewParams.Color;
    // Told apart by identity, not by kind: the corner cells beside the header and footer are drawn
    // as header cells without text, so they match the headers next to them.
    if (indicator == layout->HeaderIndicator() || indicator == layout->FooterIndicator()) {
        ExtDrawHeader(indicator->DisplayRect, indicator->DisplayRect, TcxNeighbors{}, cxBordersAll, cxbsDefault,
                      taLeftJustify, vaTop, false, false, std::string(), nullptr, clDefault, color);
        // Returns without clearing the bitmap because ExtDrawHeader() has already done so.
        return;
    }
    const auto background = TcxDrawBackgroundEvent::Bind(this, &TcxTreeListControlPainter::DoPaintBackground);
    if (GetViewState(tlov::ExtPaintStyle))
        GetPainter()->DrawIndicatorItemEx(Canvas(), indicator->DisplayRect, indicator->Kind, color, background);
    else
        GetPainter()->DrawIndicatorItem(Canvas(), indicator->DisplayRect, indicator->Kind, color, background);
    currentBitmap_ = nullptr;
}

// ---- rows -----------------------------------------------------------------------------------

void TcxTreeListControlPainter::DrawNodes()
{
    TcxTreeListNodesViewInfo* rows = GetTreeListViewInfo()->NodesViewInfo();
    for (int i = 0; i < rows->Count; ++i) DrawNode(rows->GetNodeViewInfo(i));
    // Fills the area the rows leave over, after they are drawn, and raises the background event
    // for it if it is visible.
    DrawBackgroundRect(rows->SpaceArea);
}

void TcxTreeListControlPainter::DrawNode(TcxTreeListNodeViewInfo* row)
{
    // Comes before the visibility test, which looks at the content area alone: a row whose content
    // is clipped away can still have its indicator drawn.
    if (GetViewState(tlov::Indicator)) DrawIndicator(row->Indicator());
    if (!Canvas()->RectVisible(row->ContentRect)) return;
    // Right to left: an image wider than its indent is covered by the level
    // indents drawn after it.
    for (int i = row->GetIndentCount() - 1; i >= 0; --i) DrawNodeIndent(row->GetIndent(i));
    // The range of groups that scroll. Fixed groups are drawn first, outside the scroll clip, and
    // taken off the ends: of five groups with both sides fixed, the range 0 to 4 shrinks to 1 to
    // 3. This relies on the left fixed group being first and the right fixed group last.
    int first = 0;
    int last = row->GetGroupCount() - 1;
    if (!row->IsGroup) {
        DrawSeparators(row->Separators);
        if (row->LeftFixedGroup) {
            DrawCellsGroup(row->LeftFixedGroup);
            ++first;
        }
        if (row->RightFixedGroup) {
            DrawCellsGroup(row->RightFixedGroup);
            --last;
        }
    }
    if (row->HasPreview) DrawNodePreview(row->Preview());
    {
        // Drawing the cells narrows the clip to the scroll area and may cut cells out of it.
        // Without the restore, the next row would start with that leftover clip.
        quelvo::sys::ScopeGuard restore([this] { RestoreClipping(); });
        DrawNodeCells(row, first, last);
    }
    // Last of all, so the frame lies on top of the finished cells.
    if (row->Focused) DrawFocusRect(row);
}

void TcxTreeListControlPainter::DrawNodeCells(TcxTreeListNodeViewInfo* row, int firstGroup, int lastGroup)
{
    // A group row has a single cell that is not held to the scroll area. It passes true for
    // keepClip, since no group background is painted after it.
    if (row->IsGroup) return DrawEditCell(row->GroupNodeEdit(), true);
    TcxTreeListViewInfo* layout = GetTreeListViewInfo();
    if (!layout->ScrollAreaVisible) return;
    Canvas()->IntersectClipRect(layout->ScrollArea);
    for (int i = firstGroup; i <= lastGroup; ++i) DrawCellsGroup(row->GetGroup(i));
}

void TcxTreeListControlPainter::DrawCellsGroup(TcxTreeListCellsGroupViewInfo* group)
{
    if (!group || !group->Visible || !Canvas()->RectVisible(group->ClipRect)) return;
    // Uses the same order as the bands: background first with a buffer, last without one. For an
    // opaque band it is skipped in both modes, so OnCustomDrawCellsGroup is not raised for it
    // either.
    if (Buffered() && !group->BandOpaque) DrawCellsGroupBackground(group);
    for (int i = 0; i < group->GetCount(); ++i) DrawEditCell(group->GetCell(i), group->BandOpaque);
    if (!Buffered() && !group->BandOpaque) DrawCellsGroupBackground(group);
    // Borders only, which is why the brush may be null. Repeating them at the end keeps the
    // group's lines visible over what the cells drew.
    DrawRectWithBorders(group->DisplayRect, nullptr, true, group->Borders, nullptr);
}

void TcxTreeListControlPainter::DrawCellsGroupBackground(TcxTreeListCellsGroupViewInfo* group)
{
    if (DoCustomDraw(group, GetTreeList()->OnCustomDrawCellsGroup)) return;
    DrawRectWithBorders(group->DisplayRect, group->GetCurrentBrush(), false, group->Borders, group->GetGroupBitmap());
}

void TcxTreeListControlPainter::DrawEditCell(TcxTreeListEditCellViewInfo* cell, bool keepClip)
{
    if (!cell || !cell->Visible || !Canvas()->RectVisible(cell->DisplayRect)) return;
    DrawRectWithBorders(cell->DisplayRect, nullptr, true, cell->Borders, nullptr);
    // A cell without editor data still reaches the custom draw path, so a handler can draw it;
    // with no handler it gets its borders and nothing more.
    if (HasCustomDraw(cell)) PaintCustomDrawnEditCell(cell);
    else if (cell->ViewInfo()) PaintEditCellContent(cell);
    if (!Buffered() && !keepClip) Canvas()->ExcludeClipRect(cell->ClipRect);
}

bool TcxTreeListControlPainter::HasCustomDraw(TcxTreeListEditCellViewInfo* cell)
{
    const TcxCustomDrawEditCellViewInfoEvent* own = cell->CustomDrawEvent();
    // True if either the control-wide event or the cell's own one is assigned. The own pointer may
    // be null, so it is tested before it is read.
    return GetTreeList()->OnCustomDrawCell || (own && *own);
}

void TcxTreeListControlPainter::PaintCustomDrawnEditCell(TcxTreeListEditCellViewInfo* cell)
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    bool done = false;
    if (treeList->OnCustomDrawCell) {
        // A handler that only recolours the canvas recolours the cell,
        // which its editor then paints.
        BeforeCustomDraw(cell);
        // Runs at the end of this block, before the editor data is read below, so colours set by
        // the handler are in place when the cell is painted.
        quelvo::sys::ScopeGuard after([this, cell] { AfterCustomDraw(cell); });
        treeList->OnCustomDrawCell(treeList, Canvas(), cell, done);
    }
    TcxCustomEditViewInfo* info = cell->ViewInfo();
    if (done || !info) return;
    TFont* font = info->Font;
    // Lends the canvas font to the editor, so font changes made by the handler show in the text.
    // The guard returns the old pointer on every way out, including the early return below.
    info->Font = Canvas()->Font();
    quelvo::sys::ScopeGuard putBack([info, font] { info->Font = font; });
    // A preview has an event of its own besides; the cell event is not raised twice.
    const TcxCustomDrawEditCellViewInfoEvent* own = cell->CustomDrawEvent();
    // Compared by address: a cell whose own event is the control-wide one has already been offered
    // to the handler above. If a separate event claims the cell, the editor does not paint.
    if (own && own != &treeList->OnCustomDrawCell && DoCustomDraw(cell, *own)) return;
    PaintEditCellContent(cell);
}

void TcxTreeListControlPainter::PaintEditCellContent(TcxTreeListEditCellViewInfo* cell)
{
    // A selected cell gets no bitmap, so its selection colour is not hidden. The bitmap goes first
    // because the editor paints its content over it.
    if (HasPixels(cell->ViewParams.Bitmap) && !cell->GetSelected()) Canvas()->FillRect(cell->ContentRect, cell->ViewParams.Bitmap);
    cell->ViewInfo()->PaintEx(Canvas());
}

void TcxTreeListControlPainter::DrawFocusRect(TcxTreeListNodeViewInfo* row)
{
    const RECT r = row->GetFocusRect();
    RECT clip = row->ContentRect;
    if (row->FocusedCell) {
        TcxCustomControlController* controller = GetTreeList()->Controller();
        // An open editor shows the focus by itself, so no frame is drawn around the focused cell.
        // Without a focused cell the frame is for the row and this test does not apply.
        if (controller->IsEditing()) return;
        clip = row->FocusedCell->ClipRect;
    }
    if (!cxRectIntersect(r, clip)) return;
    TcxCustomTreeListControl* treeList = GetTreeList();
    // HideFocusRect counts only while the control lacks the focus; a focused control shows the
    // frame whatever the option says.
    if (!treeList->GetIsFocused() && treeList->OptionsSelection()->HideFocusRect()) return;
    // Without a buffer, drawn cells have been cut out of the clip, and the frame would be lost on
    // them. Going back to the row region reopens the cells but keeps indicators and separators
    // closed.
    RestoreClipping();
    Canvas()->IntersectClipRect(clip);
    quelvo::sys::ScopeGuard restore([this] { RestoreClipping(); });
    // The look tells the two states apart: a focus rectangle while the control has the focus, an
    // inverted one-pixel frame while it does not.
    if (treeList->GetIsFocused()) Canvas()->DrawFocusRect(r);
    else Canvas()->InvertFrame(r, 1);
}

// ---- indents --------------------------------------------------------------------------------

void TcxTreeListControlPainter::DrawNodeIndent(TcxTreeListIndentViewInfo* indent)
{
    // A handler that claims the indent replaces everything in it: background, borders, lines,
    // button and image.
    if (DoCustomDraw(indent, GetTreeList()->OnCustomDrawIndentCell)) return;
    DrawRectWithBorders(indent->DisplayRect, indent->Brush(), false, indent->Borders, indent->ViewParams.Bitmap);
    // An indent is either a level or an image place. In a level the lines come before the button,
    // which has to lie on top of their crossing.
    if (indent->IsLevel) {
        DrawTreeLines(indent);
        if (indent->HasButton) DrawExpandButton(indent->GetButtonRect(), indent->GetIsExpanded(), indent->ViewParams.Bitmap);
    } else if (indent->ImageValid) {
        DrawImage(indent);
    }
}

void TcxTreeListControlPainter::DrawTreeLines(TcxTreeListIndentViewInfo* indent)
{
    const TColor color = indent->ViewParams.Color;
    // Up and down share one rectangle, so either flag is enough to draw it, and with both set it
    // is drawn once. Its length therefore has to be settled in the layout, not here.
    if (indent->Lines & (tlifUp | tlifDown)) DrawTreeLine(indent->VertLineRect, color);
    if (indent->Lines & tlifRight) DrawTreeLine(indent->HorzLineRect, color);
}

void TcxTreeListControlPainter::DrawTreeLine(const RECT& r, TColor indentColor)
{
    if (cxRectIsEmpty(r)) return;
    const TColor lineColor = GetTreeListViewInfo()->RealTreeLineColor;
    switch (GetTreeList()->OptionsView()->TreeLineStyle()) {
    // The dotted style is a mix of two colours and needs the indent's background as well; the
    // solid style uses the line colour alone. With tllsNone nothing is drawn, though the layout
    // may still supply rectangles.
    case tllsDot: return cxFillHalfToneRect(Canvas()->Canvas(), r, indentColor, lineColor);
    case tllsSolid:
        Canvas()->SetBrushColor(lineColor);
        return Canvas()->FillRect(r);
    default: return;
    }
}

void TcxTreeListControlPainter::DrawExpandButton(const RECT& r, bool expanded, TBitmap* bitmap)
{
    // Covers the part of the tree lines that runs under the button before the button itself is
    // drawn. An empty bitmap is passed on as null, the same as a missing one.
    Canvas()->FillRect(r, HasPixels(bitmap) ? bitmap : nullptr);
    const TColor lineColor = GetTreeListViewInfo()->RealTreeLineColor;
    Canvas()->SetBrushColor(lineColor);
    GetPainter()->DrawSmallExpandButton(Canvas(), r, expanded, lineColor, clDefault);
}

void TcxTreeListControlPainter::DrawImage(TcxTreeListIndentViewInfo* indent)
{
    RECT r = indent->DisplayRect;
    // Leaves three pixels free on the right, so the image does not touch what follows. In an
    // indent 23 pixels wide, a 16-pixel image is centred in the remaining 20 and starts 2 pixels
    // from the left.
    r.right -= 3;
    const RECT image = cxRectCenter(r, indent->Images->Width(), indent->Images->Height());
    if (cxRectIsEmpty(image)) return;
    indent->Images->Draw(Canvas()->Canvas(), image.left, image.top, indent->ImageIndex, true);
}
