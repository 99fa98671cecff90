// The tree list's control-level layout: line heights, the vertical
// partition of the client area, band placement with fixed bands and
// separators, the horizontal scroll state and the shared painting values;
// and the node area's rows object as far as the layout needs it.

#include "components/treelist/cxTLViewInfo.h"

#include <algorithm>

#include "components/foundation/cxGeometry.h"
#include "components/treelist/cxTL.h"
#include "platform/graphics/surface.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

namespace {

// Gives an all-zero rectangle when a and b do not overlap, so a separator outside the header or
// footer area ends up empty.
RECT Intersection(const RECT& a, const RECT& b)
{
    RECT r{};
    if (!IntersectRect(&r, &a, &b)) return RECT{};
    return r;
}

// An inverted rectangle counts as empty too. CalcBandRect can make one: with a separator 2 wide, a
// left separator ending at 300 and a right band pushed against it, ScrollArea runs from 300 to
// 298.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

} // namespace

// ---- layout: construction -------------------------------------------------------------------

TClass TcxTreeListViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListViewInfo, TcxCustomControlViewInfo>("TcxTreeListViewInfo");
}

// The parts are created through the virtual class getters, so a derived layout can supply its own
// indicator and rows classes.
void TcxTreeListViewInfo::Construct(TcxEditingControl* control)
{
    TcxCustomControlViewInfo::Construct(control);
    footerBrush_.reset(CreateObject<TBrush>());
    gridLineBrush_.reset(CreateObject<TBrush>());
    fixedSeparatorBrush_.reset(CreateObject<TBrush>());
    // The indicator's Construct takes its owner as a plain TObject, while the rows object takes
    // the layout itself; hence the two argument types below.
    TObject* self = this;
    headerIndicator_.reset(CreateInstance<TcxTreeListIndicatorViewInfo>(GetIndicatorViewInfoClass(), self));
    footerIndicator_.reset(CreateInstance<TcxTreeListIndicatorViewInfo>(GetIndicatorViewInfoClass(), self));
    nodesViewInfo_.reset(CreateInstance<TcxTreeListNodesViewInfo>(GetNodesViewInfoClass(), this));
}

void TcxTreeListViewInfo::Destroy()
{
    // The brushes go last, also when freeing an earlier part fails.
    quelvo::sys::ScopeGuard brushes([this] {
        footerBrush_.reset();
        gridLineBrush_.reset();
        fixedSeparatorBrush_.reset();
    });
    headerIndicator_.reset();
    footerIndicator_.reset();
    nodesViewInfo_.reset();
    // The band view infos belong to their bands; this drops the pointers and frees none of them.
    bands_.clear();
    TcxCustomControlViewInfo::Destroy();
}

TClass TcxTreeListViewInfo::GetIndicatorViewInfoClass() { return TcxTreeListIndicatorViewInfo::StaticClass(); }

TClass TcxTreeListViewInfo::GetNodesViewInfoClass() { return TcxTreeListNodesViewInfo::StaticClass(); }

// The cast is unchecked: the layout must have been constructed with a tree list control.
TcxCustomTreeListControl* TcxTreeListViewInfo::GetTreeList() const
{
    return static_cast<TcxCustomTreeListControl*>(Control());
}

TcxTreeListOptionsView* TcxTreeListViewInfo::GetOptionsView() const { return GetTreeList()->OptionsView(); }

TcxBrushCache* TcxTreeListViewInfo::GetBrushManager() const { return GetTreeList()->BrushCache(); }

// ---- derived values -------------------------------------------------------------------------

int TcxTreeListViewInfo::GetBorderSize() const { return GetTreeList()->BorderSize(); }

// Where the first unscrolled band starts: with a border of 1 and an indicator 12 wide this is 13,
// without the indicator 1.
int TcxTreeListViewInfo::GetContentOffset() const
{
    TcxTreeListOptionsView* view = GetOptionsView();
    return GetBorderSize() + (view->Indicator() ? view->IndicatorWidth() : 0);
}

// Top of the column headers. With a border of 1 and two band lines of 20 it is 41; hidden band
// headers leave just the border, although BandLineHeight itself may be non-zero then. The line
// heights come from CalculateDefaultHeights, which has to run first.
int TcxTreeListViewInfo::GetHeaderOffset() const
{
    TcxTreeListOptionsView* view = GetOptionsView();
    return GetBorderSize() + (view->Bands() ? BandLineHeight * view->BandLineCount() : 0);
}

// Top of the rows: header offset 41 plus two header lines of 18 gives 77. Hidden headers add
// nothing.
int TcxTreeListViewInfo::GetCellsOffset() const
{
    const int headers = GetOptionsView()->Headers() ? HeaderLineHeight * GetTreeList()->HeaderLineCount() : 0;
    return GetHeaderOffset() + headers;
}

// The footer option alone is not enough: without a visible column no footer is laid out, and the
// rows reach down to the client's bottom.
bool TcxTreeListViewInfo::HasFooterPanel() const
{
    return GetOptionsView()->Footer() && GetTreeList()->GetVisibleColumnCount() > 0;
}

// Counted upwards from the client's bottom, with as many footer lines as there are header lines:
// bottom 400, border 1 and two lines of 20 give 400 - (2 + 40) = 358.
int TcxTreeListViewInfo::GetFooterOffset() const
{
    if (!HasFooterPanel()) return ClientRect().bottom;
    const int borders = 2 * GetLookAndFeelPainter()->FooterBorderSize();
    return ClientRect().bottom - (borders + GetTreeList()->HeaderLineCount() * FooterLineHeight);
}

// A row height set on the tree list wins over the one measured from the editors; either is then
// fitted to the device's pixels.
int TcxTreeListViewInfo::GetDefaultHeight() const
{
    return DeviceEvenHeight(GetTreeList()->IsDefaultRowHeightAssigned() ? GetTreeList()->DefaultRowHeight()
                                                                         : DefaultEditHeight());
}

int TcxTreeListViewInfo::DeviceEvenHeight(int height)
{
    return quelvo::gfx::DeviceMap{quelvo::gfx::OffscreenQuarters()}.Even(height);
}

// Here index runs over the visible bands, fixed ones included, whereas GetBand indexes bands_,
// which holds just the scrolling ones. Null when the tree list has no band for the index.
TcxTreeListBandViewInfo* TcxTreeListViewInfo::GetVisibleBand(int index) const
{
    TcxTreeListBand* band = GetTreeList()->GetVisibleBand(index);
    return band ? band->ViewInfo() : nullptr;
}

int TcxTreeListViewInfo::GetVisibleBandCount() const { return GetTreeList()->GetVisibleBandCount(); }

// ---- default heights ------------------------------------------------------------------------

const TcxTreeListViewInfo::FontMetrics& TcxTreeListViewInfo::MeasureFont(TFont* font)
{
    // Looks the font up by description and measures it on a miss. The returned reference points
    // into the vector, so the next call may invalidate it through an erase or a reallocation;
    // callers read the one value they need at once. The font must not be null.
    for (const FontMetrics& known : measuredFonts_)
        if (known.Font->SameAs(*font)) return known;
    constexpr std::size_t kKeptFonts = 16;
    // At 16 entries the one added first goes, regardless of how recently it was used.
    if (measuredFonts_.size() == kKeptFonts) measuredFonts_.erase(measuredFonts_.begin());
    FontMetrics& measured = measuredFonts_.emplace_back();
    measured.Font.reset(CreateObject<TFont>());
    // The key is a copy: a later change to the caller's font must not alter the description these
    // metrics were measured for.
    measured.Font->Assign(font);
    measured.TextHeight = cxTextHeight(font, "Wg");
    measured.LetterWidth = cxTextWidth(font, "W");
    return measured;
}

int TcxTreeListViewInfo::FontHeaderHeight(TFont* font)
{
    return GetLookAndFeelPainter()->HeaderHeight(MeasureFont(font).TextHeight);
}

// Stores the parameters in out even for a hidden element, but lets only a visible one raise the
// height. The height is a running maximum over the calls, so the caller zeroes it before the
// first. extra counts twice: a font height of 18 with an extra of 2 asks for 22.
void TcxTreeListViewInfo::SetHeaderSizeValue(const TcxViewParams& params, int& height, TcxViewParams& out, int extra,
                                             bool visible)
{
    out = params;
    if (visible) height = std::max(height, FontHeaderHeight(params.Font) + 2 * extra);
}

// The storage grows but does not shrink, so entries from BandCount on may be left over from an
// earlier layout. Readers must stay below BandCount, as the range check in GetBand covers the
// whole storage.
void TcxTreeListViewInfo::SetBandCount(int count)
{
    if (static_cast<int>(bands_.size()) < count) bands_.resize(static_cast<std::size_t>(count));
    BandCount = count;
}

void TcxTreeListViewInfo::SetBandViewParams(TcxTreeListBand* band)
{
    TcxTreeListBandViewInfo* info = band->ViewInfo();
    // BandCount serves as the insert position. Visible bands L, A, B, R with L and R fixed give
    // bands_ = {A, B}, BandCount = 2, and L and R in their FixedBands slots. Each slot holds one
    // band: a second one of the same kind would replace the first.
    if (band->FixedKind() == tlbfNone) bands_[static_cast<std::size_t>(BandCount++)] = info;
    else FixedBands[band->FixedKind()] = info;
    TcxTreeListStyles* styles = GetTreeList()->Styles();
    SetHeaderSizeValue(styles->GetBandHeaderParams(band), BandLineHeight, info->ViewParams, 0,
                       GetOptionsView()->Bands());
    info->BackgroundParams = styles->GetBandBackgroundParams(band);
}

void TcxTreeListViewInfo::SetColumnViewParams(TcxTreeListColumn* column)
{
    TcxTreeListColumnViewInfo* info = column->ViewInfo();
    TcxTreeListStyles* styles = GetTreeList()->Styles();
    SetHeaderSizeValue(styles->GetColumnHeaderParams(column), HeaderLineHeight, info->ColumnHeader()->ViewParams, 0,
                       GetOptionsView()->Headers());
    // The footer's extra is two cell borders and is doubled again in SetHeaderSizeValue, so a
    // border of 1 adds 4 to the line height.
    SetHeaderSizeValue(styles->GetColumnFooterParams(column), FooterLineHeight, info->ColumnFooter()->ViewParams,
                       2 * GetLookAndFeelPainter()->FooterCellBorderSize(), GetOptionsView()->Footer());
}

// Rebuilds the line heights and the bands' and columns' view parameters from the current styles,
// then records which bands and columns they were computed for.
void TcxTreeListViewInfo::CalculateDefaultHeights()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    // The content caches come first, since CalculateDefaultEditHeight takes the row fonts from
    // them.
    treeList->Styles()->ContentStyleChanged();
    FooterLineHeight = 0;
    // Hands the previous pass's height to the tree list before the reset below; the new one
    // follows near the end. Zero is not passed on in either place.
    if (BandLineHeight != 0) treeList->SetRealBandLineHeight(BandLineHeight);
    HeaderLineHeight = 0;
    BandLineHeight = 0;
    FixedBands[tlbfLeft] = FixedBands[tlbfRight] = nullptr;
    // Makes room for every visible band, then restarts the count, because SetBandViewParams writes
    // at bands_[BandCount] without growing the vector.
    SetBandCount(treeList->GetVisibleBandCount());
    BandCount = 0;
    for (int i = 0; i < treeList->GetVisibleBandCount(); ++i) SetBandViewParams(treeList->GetVisibleBand(i));
    if (treeList->GetVisibleColumnCount() > 0) {
        for (int i = 0; i < treeList->GetVisibleColumnCount(); ++i) SetColumnViewParams(treeList->GetVisibleColumn(i));
    } else {
        // No column contributed a height, so the tree list's own font stands in.
        HeaderLineHeight = FontHeaderHeight(treeList->Font());
        treeList->ResetHeaderLineCount();
    }
    HorzScrollStep = MeasureFont(treeList->Font()).LetterWidth;
    // Applies even while band headers are hidden, which is why GetHeaderOffset tests the option
    // and not this height.
    if (treeList->GetVisibleBandCount() > 0) BandLineHeight = std::max(BandLineHeight, FontHeaderHeight(treeList->Font()));
    // Still zero when the footer is off or no column is visible.
    if (FooterLineHeight == 0)
        FooterLineHeight = FontHeaderHeight(treeList->Font()) + GetLookAndFeelPainter()->FooterCellBorderSize();
    TcxCustomControlViewInfo::CalculateDefaultHeights();
    if (BandLineHeight != 0) treeList->SetRealBandLineHeight(BandLineHeight);
    // The snapshot VisibleItemsChanged compares with. Each column is kept with its owner band, so
    // moving a column to another band counts as a change.
    calculatedBands_ = treeList->VisibleBandList();
    calculatedColumns_.clear();
    for (int i = 0; i < treeList->GetVisibleColumnCount(); ++i) {
        TcxTreeListColumn* column = treeList->GetVisibleColumn(i);
        calculatedColumns_.emplace_back(column, column->OwnerBand());
    }
}

// Compares by position, so a mere reordering counts too. The remembered pointers are only
// compared, not followed, and may therefore belong to deleted items.
bool TcxTreeListViewInfo::VisibleItemsChanged() const
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    if (calculatedBands_ != treeList->VisibleBandList()) return true;
    // Must precede the loop, which indexes the snapshot by the current column count.
    if (static_cast<int>(calculatedColumns_.size()) != treeList->GetVisibleColumnCount()) return true;
    for (int i = 0; i < treeList->GetVisibleColumnCount(); ++i) {
        TcxTreeListColumn* column = treeList->GetVisibleColumn(i);
        if (calculatedColumns_[static_cast<std::size_t>(i)] != std::make_pair(column, column->OwnerBand())) return true;
    }
    return false;
}

// The tallest of the images, the state images and each visible column's editor in both row fonts
// decides the height. Images of 16, an even row of 17 and an odd row of 19 give 19, plus the
// vertical increment and 2.
void TcxTreeListViewInfo::CalculateDefaultEditHeight()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    int height = 0;
    if (treeList->Images()) height = treeList->Images()->Height();
    if (treeList->StateImages()) height = std::max(height, treeList->StateImages()->Height());
    for (int i = 0; i < treeList->GetVisibleColumnCount(); ++i) {
        TcxTreeListColumn* column = treeList->GetVisibleColumn(i);
        const TcxTreeListContentCache& cache = column->TreeListStyles()->ContentCache();
        // A cache without a font falls back to the tree list's.
        TFont* even = cache.Even.Font ? cache.Even.Font : treeList->Font();
        TFont* odd = cache.Odd.Font ? cache.Odd.Font : treeList->Font();
        height = std::max(height, column->GetEditDefaultHeight(even));
        // Both parities mostly show the same font: measured once then.
        if (odd != even) height = std::max(height, column->GetEditDefaultHeight(odd));
    }
    SetDefaultEditHeight(height + GetOptionsView()->VertIncrement() + 2);
}

// ---- layout ---------------------------------------------------------------------------------

void TcxTreeListViewInfo::DoCalculate()
{
    // The offsets used by the steps below are built from the line heights, so these are refreshed
    // first.
    if (VisibleItemsChanged()) CalculateDefaultHeights();
    TcxCustomControlViewInfo::DoCalculate();
    ExpandButtonSize = GetLookAndFeelPainter()->SmallExpandButtonSize();
    // CalcBandRect adds each band's width to this, so it has to start from zero.
    ContentWidth = 0;
    // CalcBandRect sets a separator just for a fixed band that exists; without the reset, a band
    // no longer fixed would leave its old separator behind.
    FixedSeparators[0] = FixedSeparators[1] = RECT{};
    CalculateHeaderFooterViewInfo();
    CalculateCellRects();
    CheckScrolling();
    // Taken after CheckScrolling, so it is 0 when the whole content fits.
    PrevContentWidth = ContentWidth;
    nodesViewInfo_->DoCalculate(true);
    // Also sets HeaderIndicatorRect, which CalculateIndicators reads next.
    CalculateSeparators();
    CalculateIndicators();
    CalculateDefaultViewParams();
    // Stored last: CalculateHeaderFooterViewInfo measures the growth of the client area against
    // the previous layout's rectangle.
    PrevClientRect = ClientRect();
}

void TcxTreeListViewInfo::CalculateSeparators()
{
    HeaderIndicatorRect = ClientRect();
    HeaderIndicatorRect.bottom = GetCellsOffset();
    RECT headerArea = ClientRect();
    headerArea.bottom = GetCellsOffset();
    RECT footerArea = ClientRect();
    // Without a footer panel the offset equals the client's bottom, so this area is empty or
    // inverted and the footer separators come out as zero rectangles.
    footerArea.top = GetFooterOffset() + GetLookAndFeelPainter()->FooterBorderSize();
    footerArea.bottom -= GetLookAndFeelPainter()->FooterBorderSize();
    for (int i = 0; i < 2; ++i) {
        HeaderSeparators[i] = Intersection(FixedSeparators[i], headerArea);
        FooterSeparators[i] = Intersection(FixedSeparators[i], footerArea);
    }
}

void TcxTreeListViewInfo::CalculateIndicators()
{
    headerIndicator_->Calculate(HeaderIndicatorRect, HeaderIndicatorRect);
    headerIndicator_->ViewParams = GetTreeList()->Styles()->GetIndicatorParams();
    // Narrows the footer from the client's right edge, set in CalculateCellRects, to the right
    // edge of the visible cells.
    FooterRect.right = VisibleCellsRect.right;
    const int border = GetLookAndFeelPainter()->FooterBorderSize();
    footerIndicator_->Calculate(RECT{FooterRect.left, FooterRect.top - border, FooterRect.right, FooterRect.bottom + border},
                                ClientRect());
    footerIndicator_->ViewParams = GetTreeList()->Styles()->GetIndicatorParams();
}

// Corrects the scroll position for a resized client area, then places the visible bands from left
// to right, each call of CalcBandRect giving the start of the next band.
void TcxTreeListViewInfo::CalculateHeaderFooterViewInfo()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    TcxTreeListOptionsView* view = GetOptionsView();
    ScrollArea = ClientRect();
    const int grown = (ClientRect().right - ClientRect().left) - (PrevClientRect.right - PrevClientRect.left);
    // When the client widens by more than what is left hidden on the right, the content scrolls
    // back by the growth. ViewportWidth still has the old value here: content 1000, position 600
    // and viewport 400 leave 0 hidden, so growing by 50 moves the position to 550. A previous
    // content width of 0 forces the position to 0.
    if (grown > PrevContentWidth - HorzScrollPos - ViewportWidth)
        HorzScrollPos = std::clamp(HorzScrollPos - grown, 0, std::max(PrevContentWidth, 0));
    const int border = GetBorderSize();
    // The band line counts only when band headers are shown: otherwise the
    // band would reach into the rows by one band line.
    RECT r{0, border, 0, GetCellsOffset()};
    // With a left fixed band the row of bands starts unscrolled, and CalcBandRect subtracts the
    // position after that band's separator. Otherwise it applies at once: offset 13 and position
    // 40 start the first band at -27.
    int left = GetContentOffset() - (FixedBands[tlbfLeft] ? 0 : HorzScrollPos);
    FooterRect = RECT{};
    if (HasFooterPanel()) {
        FooterColor = treeList->Styles()->GetFooterParams().Color;
        footerBrush_->SetColor(FooterColor);
        const int fb = GetLookAndFeelPainter()->FooterBorderSize();
        FooterRect = RECT{GetContentOffset() + fb, GetFooterOffset() + fb, ClientRect().right - fb, ClientRect().bottom - fb};
    }
    for (int i = 0; i < treeList->GetVisibleBandCount(); ++i) {
        TcxTreeListBand* band = treeList->GetVisibleBand(i);
        left = CalcBandRect(r, band->DisplayWidth(), band->FixedKind(), left);
        band->ViewInfo()->Calculate(r, ClientRect());
    }
    if (view->Indicator()) ContentWidth += view->IndicatorWidth();
    // With neither columns nor band headers there is nothing to scroll, so CheckScrolling must see
    // no width.
    if (treeList->GetVisibleColumnCount() == 0 && !view->Bands()) ContentWidth = 0;
}

// Sets r's horizontal extent, leaves its top and bottom alone, and returns where the next band
// starts. A left fixed band 100 wide at 13 with a separator of 2 takes 13 to 113 and the separator
// 113 to 115; at position 40 the next band starts at 75, partly beneath the fixed one.
int TcxTreeListViewInfo::CalcBandRect(RECT& r, int width, TcxTreeListBandFixedKind kind, int left)
{
    const int separator = GetOptionsView()->FixedSeparatorWidth();
    ContentWidth += width;
    if (kind == tlbfRight) {
        left += separator;
        // Pins the band to the right edge only if it would otherwise pass it: client right 400 and
        // width 80 limit left to 320, while a band arriving at 202 stays there, next to the
        // others.
        left = std::min(left, static_cast<int>(ClientRect().right) - width);
        // In a narrow client the left fixed band keeps its place and the right one may run past
        // the edge. This reads the left separator, so the left band has to be placed earlier in
        // the same pass.
        if (FixedBands[tlbfLeft]) left = std::max(left, static_cast<int>(FixedSeparators[0].right));
        FixedSeparators[1] = RECT{left - separator, ClientRect().top, left, ClientRect().bottom};
        ScrollArea.right = FixedSeparators[1].left;
        ContentWidth += separator;
    }
    r.left = left;
    r.right = left + width;
    int next = left + width;
    if (kind == tlbfLeft) {
        FixedSeparators[0] = RECT{next, ClientRect().top, next + separator, ClientRect().bottom};
        next = FixedSeparators[0].right - HorzScrollPos;
        ScrollArea.left = FixedSeparators[0].right;
        ContentWidth += separator;
    }
    return next;
}

void TcxTreeListViewInfo::CalculateCellRects()
{
    // -1 marks an edge not set yet.
    CellsRect = RECT{-1, -1, -1, -1};
    // The outermost bands suffice for the extent. With a single fixed band and no scrolling ones,
    // either first or last is null and the other supplies both edges.
    TcxTreeListBandViewInfo* first = FixedBands[tlbfLeft] ? FixedBands[tlbfLeft] : (BandCount > 0 ? bands_[0] : nullptr);
    TcxTreeListBandViewInfo* last =
        FixedBands[tlbfRight] ? FixedBands[tlbfRight] : (BandCount > 0 ? bands_[static_cast<std::size_t>(BandCount - 1)] : nullptr);
    for (TcxTreeListBandViewInfo* band : {first, last}) {
        if (!band) continue;
        if (CellsRect.left == -1 || band->DisplayRect.left < CellsRect.left) CellsRect.left = band->DisplayRect.left;
        if (band->DisplayRect.right > CellsRect.right) CellsRect.right = band->DisplayRect.right;
    }
    CellsRect.top = GetCellsOffset();
    CellsRect.bottom = GetFooterOffset();
    VisibleCellsRect = CellsRect;
    VisibleCellsRect.right = std::min(VisibleCellsRect.right, ClientRect().right);
    FooterRect.right = ClientRect().right;
    PreviewLineHeight = 0;
}

void TcxTreeListViewInfo::CheckScrolling()
{
    ViewportWidth = ClientRect().right - ClientRect().left;
    // A position past the end returns to the start instead of the last valid one: content 1000 and
    // viewport 400 keep 600 but turn 650 into 0.
    if (ViewportWidth + HorzScrollPos > ContentWidth) HorzScrollPos = 0;
    if (ViewportWidth >= ContentWidth) {
        HorzScrollPos = 0;
        // A content width of 0 stands for content that fits.
        ContentWidth = 0;
    } else {
        HorzScrollPos = std::clamp(HorzScrollPos, 0, ContentWidth - ViewportWidth + 1);
    }
    RECT visible{};
    ScrollAreaVisible = IntersectRect(&visible, &ScrollArea, &ClientRect()) || VisibleCellsRect.right >= ClientRect().right;
}

void TcxTreeListViewInfo::CalculateDefaultViewParams()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    TcxTreeListOptionsView* view = GetOptionsView();
    TcxCustomLookAndFeelPainterClass painter = GetLookAndFeelPainter();
    IndicatorParams = treeList->Styles()->GetIndicatorParams();
    // clDefault leaves the choice to the painter. The tree line colour is resolved to plain RGB
    // here, while the two brushes below receive theirs as set.
    RealTreeLineColor = view->TreeLineColor() != clDefault ? static_cast<TColor>(ColorToRGB(view->TreeLineColor()))
                                                           : painter->DefaultGridLineColor();
    gridLineBrush_->SetColor(view->GridLineColor() != clDefault ? view->GridLineColor() : painter->DefaultGridLineColor());
    fixedSeparatorBrush_->SetColor(view->FixedSeparatorColor() != clDefault ? view->FixedSeparatorColor()
                                                                           : painter->DefaultFixedSeparatorColor());
    // A slot may hold no style, hence the null checks. The bitmaps are not owned by the layout,
    // and their pointers are fetched anew at each layout.
    TcxStyle* background = treeList->Styles()->Background();
    BackgroundBitmap = background ? background->Bitmap() : nullptr;
    TcxStyle* footer = treeList->Styles()->Footer();
    FooterBitmap = footer ? footer->Bitmap() : nullptr;
}

void TcxTreeListViewInfo::UpdateSelection()
{
    TcxCustomControlViewInfo::UpdateSelection();
    nodesViewInfo_->UpdateSelectedNodes();
}

void TcxTreeListViewInfo::UpdateFootersViewInfo()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    for (int i = 0; i < treeList->GetColumnCount(); ++i) treeList->GetColumn(i)->ViewInfo()->ColumnFooter()->Invalidate(false);
}

// ---- scrolling ------------------------------------------------------------------------------

void TcxTreeListViewInfo::DoScrollHorizontal(int newPosition)
{
    // The distance the items move, opposite to the scroll: from position 40 to 100 it is -60, to
    // the left. newPosition is taken as given, so the caller must keep it in range.
    const int delta = HorzScrollPos - newPosition;
    {
        // The new position is stored when the block ends, even if shifting an item throws. Until
        // then the items being moved still see the old one.
        quelvo::sys::ScopeGuard store([this, newPosition] { HorzScrollPos = newPosition; });
        // bands_ holds the scrolling bands alone, so the fixed ones stay put.
        for (int i = 0; i < BandCount; ++i) bands_[static_cast<std::size_t>(i)]->DoHorzOffset(delta);
        nodesViewInfo_->DoHorzOffset(delta);
    }
    InvalidateScrollRect(dsdHorz);
    PostEditUpdate();
}

// delta counts rows, not pixels, as the rows object's DoVertOffset expects.
void TcxTreeListViewInfo::DoScrollVertical(int delta)
{
    GetTreeList()->Nodes()->CalculateInfo(false);
    nodesViewInfo_->DoVertOffset(delta);
    nodesViewInfo_->NeedViewInfoUpdatePost();
    InvalidateScrollRect(dsdVert);
    nodesViewInfo_->SynchronizeTopNode();
    PostEditUpdate();
}

// The cells moved under an open editor: it follows them at the next paint.
void TcxTreeListViewInfo::PostEditUpdate()
{
    if (TcxCustomControlController* controller = GetTreeList()->Controller())
        controller->EditingController()->PostEditUpdate();
}

void TcxTreeListViewInfo::InvalidateRect(const RECT& r)
{
    // Nothing is invalidated while the tree list is locked.
    if (!GetTreeList()->IsLocked() && !IsEmptyRect(r)) GetTreeList()->InvalidateRect(r, false);
}

// A horizontal scroll repaints the area between the fixed bands at full client height, since
// headers and footers move along. A vertical one repaints just the rows, but over the full client
// width, so that the indicator and the fixed bands follow.
void TcxTreeListViewInfo::InvalidateScrollRect(TcxDragSizingDirection direction)
{
    if (direction == dsdHorz) {
        if (ScrollAreaVisible) InvalidateRect(ScrollArea);
        return;
    }
    const RECT rows = nodesViewInfo_->RowsRect;
    InvalidateRect(RECT{ClientRect().left, rows.top, ClientRect().right, rows.bottom});
}
