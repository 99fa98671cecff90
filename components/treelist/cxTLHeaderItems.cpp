// The header-side view-info items of the tree list: the item base with its
// shift, the indicator cell, column footers, band and column headers, and
// the band and column view infos that place them.

#include <algorithm>

#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"
#include "components/treelist/cxTL.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

namespace {

// The rectangle is taken by value, so the caller's copy stays as it was. Negative amounts shrink
// it: {0, 0, 100, 20} with -2, -2 becomes {2, 2, 98, 18}.
RECT Inflated(RECT r, int dx, int dy)
{
    InflateRect(&r, dx, dy);
    return r;
}

RECT Offset(RECT r, int dx, int dy)
{
    OffsetRect(&r, dx, dy);
    return r;
}

} // namespace

// ---- item base ------------------------------------------------------------------------------

TClass TcxTreeListViewInfoItem::StaticClass()
{
    return DefineClass<TcxTreeListViewInfoItem, TcxCustomViewInfoItem>("TcxTreeListViewInfoItem");
}

void TcxTreeListViewInfoItem::Construct(TObject* owner)
{
    TcxCustomViewInfoItem::Construct(owner);
    brush_.reset(CreateObject<TBrush>());
}

void TcxTreeListViewInfoItem::Destroy()
{
    brush_.reset();
    TcxCustomViewInfoItem::Destroy();
}

// Clipping comes first because DoCalculate works on the rectangles and the visibility it settles.
// DoCalculate runs even for an item clipped away entirely, so an override that needs a visible
// item tests Visible itself, as the header's does.
void TcxTreeListViewInfoItem::Calculate(const RECT& displayRect, const RECT& clipRect)
{
    CheckClipping(displayRect, clipRect);
    DoCalculate();
}

void TcxTreeListViewInfoItem::DoCalculate() { brush_->SetColor(ViewParams.Color); }

TcxEditingControl* TcxTreeListViewInfoItem::GetControl() { return GetTreeList(); }

TcxTreeListOptionsView* TcxTreeListViewInfoItem::GetOptionsView() { return GetTreeList()->OptionsView(); }

TcxTreeListViewInfo* TcxTreeListViewInfoItem::GetTreeListViewInfo()
{
    return static_cast<TcxTreeListViewInfo*>(GetTreeList()->ViewInfo());
}

// Moves the item and tells the caller whether its own derived rectangles still have to follow.
// True means the visibility did not change, so the caller adds the same shift to what it keeps.
// False means the item left the clip area, or came into it and DoCalculate has already worked
// everything out at the new place; adding the shift then would count it twice.
bool TcxTreeListViewInfoItem::ShiftItem(const RECT& clip, int dx, int dy)
{
    const bool wasVisible = Visible;
    CheckClipping(Offset(DisplayRect, dx, dy), clip);
    if (!wasVisible && Visible) DoCalculate();
    return wasVisible == Visible;
}

// ---- indicator ------------------------------------------------------------------------------

TClass TcxTreeListIndicatorViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListIndicatorViewInfo, TcxTreeListViewInfoItem>("TcxTreeListIndicatorViewInfo");
}

// The corner cells belong to the layout, a row's cell to its row.
TcxTreeListViewInfo* TcxTreeListIndicatorViewInfo::Layout() const
{
    // A row's cell climbs two owners, from the row to the rows' container and from there to the
    // layout. With an owner of neither kind the result is null, and GetTreeList passes that null
    // on.
    if (auto* row = As<TcxTreeListNodeViewInfo>(Owner())) return row->Owner()->Owner();
    return As<TcxTreeListViewInfo>(Owner());
}

TcxCustomTreeListControl* TcxTreeListIndicatorViewInfo::GetTreeList()
{
    TcxTreeListViewInfo* layout = Layout();
    return layout ? layout->GetTreeList() : nullptr;
}

// Takes only the top and bottom of r; the horizontal place is fixed right after the control's
// border. With a border of 1 and an indicator width of 12 the cell covers x from 1 to 13. With the
// option off the rectangles keep their former values.
void TcxTreeListIndicatorViewInfo::Calculate(const RECT& r, const RECT& clip)
{
    TcxTreeListOptionsView* view = GetOptionsView();
    if (!view->Indicator()) return;
    const int border = GetTreeListViewInfo()->GetBorderSize();
    CheckClipping(RECT{border, r.top, border + view->IndicatorWidth(), r.bottom}, clip);
    if (Visible) DoCalculate();
}

void TcxTreeListIndicatorViewInfo::DoCalculate() { ViewParams = GetTreeListViewInfo()->IndicatorParams; }

void TcxTreeListIndicatorViewInfo::DoVertOffset(int dy)
{
    // The clip is the rows' area, so a cell scrolled partly under the headers is cut off at its
    // edge.
    CheckClipping(Offset(DisplayRect, 0, dy), GetTreeListViewInfo()->NodesViewInfo()->RowsRect);
}

void TcxTreeListIndicatorViewInfo::UpdateKind(TcxIndicatorKind kind)
{
    // An unchanged kind costs no repaint.
    if (Kind == kind) return;
    Kind = kind;
    Invalidate(false);
}

// ---- column footer --------------------------------------------------------------------------

TClass TcxTreeListFooterItemViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListFooterItemViewInfo, TcxTreeListViewInfoItem>("TcxTreeListFooterItemViewInfo");
}

TcxTreeListColumn* TcxTreeListFooterItemViewInfo::GetColumn() const
{
    return static_cast<TcxTreeListColumnViewInfo*>(Owner())->Column();
}

TcxCustomTreeListControl* TcxTreeListFooterItemViewInfo::GetTreeList() { return GetColumn()->TreeList(); }

TcxTreeListBandViewInfo* TcxTreeListFooterItemViewInfo::GetBandViewInfo() const
{
    return static_cast<TcxTreeListColumnViewInfo*>(Owner())->GetBandViewInfo();
}

TcxTreeListColumnSummaryFooter* TcxTreeListFooterItemViewInfo::GetFooterSummary() const
{
    return GetColumn()->SummaryFooter();
}

TAlignment TcxTreeListFooterItemViewInfo::AlignHorz() const { return GetFooterSummary()->AlignHorz(); }

TcxAlignmentVert TcxTreeListFooterItemViewInfo::AlignVert() const { return GetFooterSummary()->AlignVert(); }

bool TcxTreeListFooterItemViewInfo::MultiLine() const { return GetFooterSummary()->MultiLine(); }

std::string TcxTreeListFooterItemViewInfo::Text() const { return GetFooterSummary()->SummaryText(); }

// Both conditions count: the cell must lie in the clip area and its column must have the footer
// option on.
bool TcxTreeListFooterItemViewInfo::GetVisible() const { return Visible && GetColumn()->ColumnOptions()->Footer(); }

void TcxTreeListFooterItemViewInfo::DoHorzOffset(int dx)
{
    // The clip rectangle must already be that of the new scroll position: the band recalculates
    // its FooterRect before it moves its columns. A column without a band has no clip to move
    // against and is left alone.
    if (TcxTreeListBandViewInfo* band = GetBandViewInfo()) ShiftItem(band->FooterRect, dx, 0);
}

// ---- header ---------------------------------------------------------------------------------

TClass TcxTreeListHeaderViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListHeaderViewInfo, TcxTreeListViewInfoItem>("TcxTreeListHeaderViewInfo");
}

TcxTreeListBandViewInfo* TcxTreeListHeaderViewInfo::OwnerBandViewInfo() const
{
    // Gives null for a column header, whose owner is a column view info. That is why the column
    // header overrides GetTreeList and GetBandViewInfo instead of relying on this.
    return As<TcxTreeListBandViewInfo>(Owner());
}

TcxCustomTreeListControl* TcxTreeListHeaderViewInfo::GetTreeList() { return OwnerBandViewInfo()->GetTreeList(); }

// The hit test holds plain pointers to the pressed header and to the item under the mouse. Both
// are withdrawn here, before the base teardown, or the next mouse move would reach a freed header.
// The checks cover a tree list or controller that is no longer there.
void TcxTreeListHeaderViewInfo::Destroy()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    if (treeList && treeList->Controller()) {
        auto* hitTest = static_cast<TcxTreeListHitTest*>(treeList->Controller()->HitTestController());
        if (hitTest->PressedHeader() == this) hitTest->SetPressedHeader(nullptr);
        hitTest->DestroyingItem(this);
    }
    TcxTreeListViewInfoItem::Destroy();
}

const TcxCustomDrawHeaderViewInfoEvent* TcxTreeListHeaderViewInfo::CustomDrawEvent()
{
    return &GetTreeList()->OnCustomDrawBandHeader;
}

TcxTreeListBandViewInfo* TcxTreeListHeaderViewInfo::GetBandViewInfo() { return OwnerBandViewInfo(); }

// The text, alignment, glyph and state getters below all read through this virtual method, so a
// column header overrides only this one to show its column's caption instead of the band's.
TcxTreeListCaption* TcxTreeListHeaderViewInfo::GetCaption() { return GetBandViewInfo()->GetBand()->Caption(); }

std::string TcxTreeListHeaderViewInfo::GetText() { return GetCaption()->Text(); }
TAlignment TcxTreeListHeaderViewInfo::GetAlignHorz() { return GetCaption()->AlignHorz(); }
TcxAlignmentVert TcxTreeListHeaderViewInfo::GetAlignVert() { return GetCaption()->AlignVert(); }
TBitmap* TcxTreeListHeaderViewInfo::GetGlyph() { return GetCaption()->Glyph(); }
TAlignment TcxTreeListHeaderViewInfo::GetGlyphAlignHorz() { return GetCaption()->GlyphAlignHorz(); }
TcxAlignmentVert TcxTreeListHeaderViewInfo::GetGlyphAlignVert() { return GetCaption()->GlyphAlignVert(); }

bool TcxTreeListHeaderViewInfo::GetState(int bit)
{
    // Bit 1 asks for the end ellipsis and bit 2 for multi-line text; other values give false.
    // IsNeedHint asks for bit 2 to choose between wrapped and single-line measuring.
    return bit == 1 ? GetCaption()->ShowEndEllipsis() : bit == 2 ? GetCaption()->MultiLine() : false;
}

void TcxTreeListHeaderViewInfo::InitViewParams()
{
    ViewParams = GetTreeList()->Styles()->GetBandHeaderParams(GetBandViewInfo()->GetBand());
}

// Cuts the inner areas from the outside in: the frame, then the sort mark, then the glyph, and the
// text gets what remains. A header from x 0 to 100 with a mark area 16 wide first has text from 2
// to 98, then the mark from 82 to 98 and text from 2 to 80, and after the side margins text from 3
// to 79. The order matters because each step reads the TextRect left by the one before.
void TcxTreeListHeaderViewInfo::DoCalculate()
{
    // A header out of view keeps its old rectangles; ShiftItem calls this again when it scrolls
    // into view.
    if (!Visible) return;
    TextRect = Inflated(DisplayRect, -2, -2);
    if (GetSortOrder() != soNone) {
        SortMarkRect = TextRect;
        SortMarkRect.left = TextRect.right - GetPainterClass()->SortingMarkAreaSize().x;
        TextRect.right = SortMarkRect.left - 2;
    }
    TextRect.left += 1;
    TextRect.right -= 1;
    DoCalculateGlyphPosition();
    Borders = cxBordersAll;
    ButtonState = GetButtonState();
    TcxTreeListViewInfoItem::DoCalculate();
}

// A left or right glyph takes its width and a gap of 2 from TextRect, while a centred one leaves
// TextRect alone, so glyph and text share that space. With text from 3 to 79 and a glyph 16 wide,
// left puts the glyph at 3 and the text from 21, right puts the glyph at 63 and ends the text at
// 61, and centre puts the glyph at 33.
void TcxTreeListHeaderViewInfo::DoCalculateGlyphPosition()
{
    GlyphClipped = false;
    TBitmap* glyph = GetGlyph();
    // Without a picture GlyphPos keeps its former value, so it means something only while GetGlyph
    // gives a bitmap that is not empty.
    if (!glyph || glyph->Empty()) return;
    const int w = glyph->Width();
    const int h = glyph->Height();
    switch (GetGlyphAlignHorz()) {
    case taLeftJustify:
        GlyphPos.x = TextRect.left;
        TextRect.left += w + 2;
        break;
    case taRightJustify:
        TextRect.right -= w;
        GlyphPos.x = TextRect.right;
        TextRect.right -= 2;
        break;
    default: GlyphPos.x = (TextRect.left + TextRect.right - w) / 2; break;
    }
    switch (GetGlyphAlignVert()) {
    case vaTop: GlyphPos.y = TextRect.top; break;
    case vaBottom: GlyphPos.y = TextRect.bottom - h; break;
    default: GlyphPos.y = (TextRect.top + TextRect.bottom - h) / 2; break;
    }
    // The glyph counts as whole only if its top left corner leaves room for its full size inside
    // ClipRect. With a clip from 0 to 50 and a width of 16, x has to lie between 0 and 34. A glyph
    // larger than the clip leaves no valid range and so counts as clipped.
    GlyphClipped = !cxInRange(GlyphPos.x, ClipRect.left, ClipRect.right - w) ||
                   !cxInRange(GlyphPos.y, ClipRect.top, ClipRect.bottom - h);
}

bool TcxTreeListHeaderViewInfo::GetHotTrack()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    // The header is hot only if the painter supports it, no drag is in process and the hit test
    // names this very item. Without the drag test, headers would light up under a header being
    // moved.
    return GetPainterClass()->IsHeaderHotTrack() && treeList->DragAndDropState() != ddsInProcess &&
           treeList->Controller()->HitTestController()->HitTestItem() == this;
}

TcxButtonState TcxTreeListHeaderViewInfo::GetButtonState()
{
    // Pressed wins over hot, so a held header does not change its look while the mouse is over it.
    if (Pressed) return cxbsPressed;
    return GetHotTrack() ? cxbsHot : cxbsDefault;
}

void TcxTreeListHeaderViewInfo::UpdateState()
{
    const TcxButtonState state = GetButtonState();
    if (state != ButtonState) ButtonState = state;
    // The repaint is asked for even when the button state is the same as before.
    Invalidate(false);
}

// Keeps the Pressed flag and the hit test's pressed header in step, then reports the change. The
// early return on an unchanged value makes a second release harmless: it raises no second click.
void TcxTreeListHeaderViewInfo::SetPressed(bool value)
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    if (!treeList || !treeList->Controller() || value == Pressed) return;
    auto* hitTest = static_cast<TcxTreeListHitTest*>(treeList->Controller()->HitTestController());
    Pressed = value;
    if (value) {
        TcxTreeListHeaderViewInfo* previous = hitTest->PressedHeader();
        // Pressing one header releases the one before it through this same method, which clears
        // the hit test's pointer; only after that is this header recorded.
        if (previous && previous != this) previous->SetPressed(false);
        hitTest->SetPressedHeader(this);
    } else if (hitTest->PressedHeader() == this) {
        hitTest->SetPressedHeader(nullptr);
    }
    // A release is a click: its handlers may free the list.
    auto alive = treeList->AliveToken();
    // Since an unchanged value has already returned, the former state is simply the opposite of
    // the new one.
    ButtonStateChanged(!value, value);
    if (*alive) UpdateState();
}

void TcxTreeListHeaderViewInfo::ButtonStateChanged(bool wasPressed, bool isPressed)
{
    // Only the change from pressed to released counts as a click; the press itself reports
    // nothing.
    if (wasPressed && !isPressed) GetTreeList()->DoBandHeaderClick(GetBandViewInfo()->GetBand());
}

bool TcxTreeListHeaderViewInfo::CanDropAt(const POINT& p)
{
    auto* hitTest = static_cast<TcxTreeListHitTest*>(GetTreeList()->Controller()->HitTestController());
    // This moves the shared hit test to p, so after the call its codes describe the drop point and
    // no longer the last mouse position.
    hitTest->SetHitPoint(p);
    TcxTreeListBand* band = hitTest->HitBand();
    if (!band || !band->ViewInfo()) return false;
    RECT zone = band->ViewInfo()->ClipRect;
    // The zone reaches 10 pixels below the band's visible area, so a drop slightly under it still
    // counts. PtInRect leaves out the right and bottom edges.
    zone.bottom += 10;
    return PtInRect(&zone, p) != 0;
}

// The strip of the band headers across the content, grown by 10 pixels above and below to be
// easier to hit. With a border of 1 and a header offset of 21 it covers y from -9 to 31. The
// column header's version takes the next strip down, from the header offset to the cells.
RECT TcxTreeListHeaderViewInfo::GetDroppingRect()
{
    TcxTreeListViewInfo* layout = GetTreeListViewInfo();
    return Inflated(RECT{layout->GetContentOffset(), layout->GetBorderSize(), layout->ClientRect().right,
                         layout->GetHeaderOffset()},
                    0, 10);
}

IcxDragSizing* TcxTreeListHeaderViewInfo::GetDragSizing() { return GetBandViewInfo()->GetBand(); }

bool TcxTreeListHeaderViewInfo::GetSelected()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    TcxCustomDesignSelectionHelper* helper = treeList->Controller()->DesignSelectionHelper();
    // Selection exists only at design time, and even then the helper may be missing.
    return treeList->IsDesigning() && helper && helper->IsObjectSelected(GetBandViewInfo()->GetBand());
}

void TcxTreeListHeaderViewInfo::DoHorzOffset(int dx)
{
    TcxTreeListBandViewInfo* band = GetBandViewInfo();
    // The band has moved its own ClipRect before it calls this, so the header is clipped at the
    // new position. On false the inner rectangles are either freshly calculated or belong to a
    // header now out of view.
    if (!ShiftItem(band->ClipRect, dx, 0)) return;
    OffsetRect(&SortMarkRect, dx, 0);
    OffsetRect(&TextRect, dx, 0);
    GlyphPos.x += dx;
}

// Measures the caption with the header's own font and asks for a hint when it does not fit.
// TextRect goes in as the measuring rectangle, so wrapped text is measured against the width it
// really has.
bool TcxTreeListHeaderViewInfo::IsNeedHint(TcxCanvas* canvas, const POINT& p, std::string& text, bool& isMultiLine,
                                           RECT& textRect, bool& isNeedOffsetHint)
{
    text.clear();
    // Measuring may lead back here; the lock makes such an inner call answer no, with an empty
    // text, and leaves the outer call's results alone.
    if (hintLock_ > 0) return false;
    ++hintLock_;
    RECT measured = TextRect;
    // Fills the results on either outcome, after the comparison below has been made, and lowers
    // the lock again.
    quelvo::sys::ScopeGuard finish([&] {
        --hintLock_;
        text = GetText();
        textRect = measured;
        isNeedOffsetHint = false;
    });
    text = GetText();
    canvas->Font()->Assign(ViewParams.Font);
    isMultiLine = GetState(2);
    canvas->TextExtent(text, measured, cxtfLeft | cxtfTop | (isMultiLine ? cxtfWordBreak : cxtfSingleLine));
    // Text that is too tall asks for a hint wherever the mouse is within the header. Text that is
    // too wide, say 120 in a space of 76, does so only with the mouse over the text and no sizing
    // edge under it, where the sizing cursor is the more useful sign.
    const bool taller = measured.bottom - measured.top > TextRect.bottom - TextRect.top;
    auto* hitTest = static_cast<TcxTreeListHitTest*>(GetTreeList()->Controller()->HitTestController());
    const bool wider = !hitTest->CanSizing() && PtInRect(&TextRect, p) &&
                       measured.right - measured.left > TextRect.right - TextRect.left;
    return taller || wider;
}

// ---- column header --------------------------------------------------------------------------

TClass TcxTreeListColumnHeaderViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListColumnHeaderViewInfo, TcxTreeListHeaderViewInfo>("TcxTreeListColumnHeaderViewInfo");
}

TcxTreeListColumn* TcxTreeListColumnHeaderViewInfo::GetColumn() const
{
    return static_cast<TcxTreeListColumnViewInfo*>(Owner())->Column();
}

TcxCustomTreeListControl* TcxTreeListColumnHeaderViewInfo::GetTreeList() { return GetColumn()->TreeList(); }

const TcxCustomDrawHeaderViewInfoEvent* TcxTreeListColumnHeaderViewInfo::CustomDrawEvent()
{
    return &GetTreeList()->OnCustomDrawHeaderCell;
}

TcxTreeListBandViewInfo* TcxTreeListColumnHeaderViewInfo::GetBandViewInfo()
{
    return static_cast<TcxTreeListColumnViewInfo*>(Owner())->GetBandViewInfo();
}

TcxTreeListCaption* TcxTreeListColumnHeaderViewInfo::GetCaption() { return GetColumn()->Caption(); }

TcxDataSortOrder TcxTreeListColumnHeaderViewInfo::GetSortOrder() { return GetColumn()->GetRealSortOrder(); }

void TcxTreeListColumnHeaderViewInfo::InitViewParams()
{
    ViewParams = GetTreeList()->Styles()->GetColumnHeaderParams(GetColumn());
}

IcxDragSizing* TcxTreeListColumnHeaderViewInfo::GetDragSizing() { return GetColumn(); }

bool TcxTreeListColumnHeaderViewInfo::GetSelected()
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    TcxCustomDesignSelectionHelper* helper = treeList->Controller()->DesignSelectionHelper();
    return treeList->IsDesigning() && helper && helper->IsObjectSelected(GetColumn());
}

RECT TcxTreeListColumnHeaderViewInfo::GetDroppingRect()
{
    TcxTreeListViewInfo* layout = GetTreeListViewInfo();
    return Inflated(RECT{layout->GetContentOffset(), layout->GetHeaderOffset(), layout->ClientRect().right,
                         layout->GetCellsOffset()},
                    0, 10);
}

bool TcxTreeListColumnHeaderViewInfo::IsFirstInRow() const
{
    TcxTreeListBandRow* row = GetColumn()->OwnerBandRow();
    // A column outside any row counts as both first and last, so it gets no neighbours and no
    // overlap.
    return !row || row->First() == GetColumn();
}

bool TcxTreeListColumnHeaderViewInfo::IsLastInRow() const
{
    TcxTreeListBandRow* row = GetColumn()->OwnerBandRow();
    return !row || row->Last() == GetColumn();
}

RECT TcxTreeListColumnHeaderViewInfo::GetDisplayRect()
{
    RECT r = DisplayRect;
    // Inner headers reach one pixel into the header on their left, so the two share one border
    // line: 200 to 300 is drawn as 199 to 300. The first header of a row has nothing to overlap.
    if (OverlapLeft && !IsFirstInRow()) --r.left;
    return r;
}

void TcxTreeListColumnHeaderViewInfo::DoCalculate()
{
    TcxTreeListHeaderViewInfo::DoCalculate();
    OverlapLeft = !GetOptionsView()->ExtPaintStyle() && GetPainterClass() == TcxUltraFlatLookAndFeelPainter::Class();
    const RECT display = GetDisplayRect();
    // The clip follows the extra pixel only if the header is not cut off on the left. If the
    // band's edge cuts it, the clip stays there, or the header would paint over what lies beside
    // the band.
    if (ClipRect.left == DisplayRect.left) ClipRect.left = display.left;
    // Inner headers have both neighbours; the outer ones the side that faces in.
    Neighbors = TcxNeighbors{};
    if (!IsFirstInRow()) Neighbors.Include(nLeft);
    if (!IsLastInRow()) Neighbors.Include(nRight);
}

void TcxTreeListColumnHeaderViewInfo::ButtonStateChanged(bool wasPressed, bool isPressed)
{
    if (!wasPressed || isPressed) return;
    TcxCustomTreeListControl* treeList = GetTreeList();
    auto* controller = static_cast<TcxTreeListController*>(treeList->Controller());
    TcxTreeListColumn* column = GetColumn();
    // The sorting handlers may free the list.
    auto alive = treeList->AliveToken();
    // Letting go after a drag or a double click must not sort the column, yet the click event
    // below is still raised.
    if (!controller->HeaderDragged() && !controller->DoubleClick()) {
        // Ascending turns into descending; descending and unsorted both turn into ascending.
        const TcxDataSortOrder order = column->SortOrder() == soAscending ? soDescending : soAscending;
        controller->DoChangeColumnSortOrder(column, order, TShiftState{});
    }
    if (*alive) treeList->DoColumnHeaderClick(column);
}

// ---- band view info -------------------------------------------------------------------------

TClass TcxTreeListBandViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListBandViewInfo, TcxTreeListViewInfoItem>("TcxTreeListBandViewInfo");
}

void TcxTreeListBandViewInfo::Construct(TObject* owner)
{
    TcxTreeListViewInfoItem::Construct(owner);
    TObject* self = this;
    header_.reset(CreateObject<TcxTreeListHeaderViewInfo>(self));
    backgroundBrush_.reset(CreateObject<TBrush>());
    footerBrush_.reset(CreateObject<TBrush>());
}

void TcxTreeListBandViewInfo::Destroy()
{
    header_.reset();
    backgroundBrush_.reset();
    footerBrush_.reset();
    TcxTreeListViewInfoItem::Destroy();
}

TcxTreeListBand* TcxTreeListBandViewInfo::GetBand() const { return static_cast<TcxTreeListBand*>(Owner()); }

TcxCustomTreeListControl* TcxTreeListBandViewInfo::GetTreeList() { return GetBand()->TreeList(); }

int TcxTreeListBandViewInfo::GetDisplayWidth() const { return GetBand()->DisplayWidth(); }

TcxTreeListBandFixedKind TcxTreeListBandViewInfo::GetFixed() const { return GetBand()->FixedKind(); }

// Empties the list and makes room for count entries. The capacity only grows, so repeated layouts
// do not allocate again.
void TcxTreeListBandViewInfo::SetCapacity(int count)
{
    if (static_cast<int>(columns_.capacity()) < count) columns_.reserve(static_cast<std::size_t>(count));
    columns_.clear();
}

// Lays out the band from its own DisplayRect and ClipRect, which must be settled before. The
// footer rectangle has to come before the columns, because each column footer is clipped against
// it.
void TcxTreeListBandViewInfo::DoCalculate()
{
    backgroundBrush_->SetColor(BackgroundParams.Color);
    FooterParams = GetTreeList()->Styles()->GetBandFooterParams(GetBand());
    footerBrush_->SetColor(FooterParams.Color);
    TcxTreeListViewInfo* layout = GetTreeListViewInfo();
    if (GetOptionsView()->Bands()) {
        header_->ViewParams = ViewParams;
        RECT r = DisplayRect;
        // The band header ends where the column headers begin; the rest of the band's height
        // belongs to the columns.
        r.bottom = layout->GetHeaderOffset();
        header_->Calculate(r, ClipRect);
    }
    CalcFooterRect();
    DoCalculateColumns();
}

void TcxTreeListBandViewInfo::CalcFooterRect()
{
    // Top and bottom come from the layout's footer, left and right from the band's visible part,
    // so this must run again whenever ClipRect changes.
    FooterRect = GetTreeListViewInfo()->FooterRect;
    FooterRect.left = ClipRect.left;
    FooterRect.right = ClipRect.right;
}

// Collects the visible columns row by row and places them side by side, starting again at the
// band's left edge for each row. In a band at 100, columns 80 and 60 wide start at 100 and 180.
void TcxTreeListBandViewInfo::DoCalculateColumns()
{
    TcxTreeListBand* band = GetBand();
    SetCapacity(band->VisibleColumnCount());
    TcxTreeListBandRows* rows = band->Rows();
    for (int r = 0; r < rows->Count(); ++r) {
        TcxTreeListBandRow* row = rows->Items(r);
        int x = DisplayRect.left;
        for (int c = 0; c < row->Count(); ++c) {
            TcxTreeListColumnViewInfo* column = row->Items(c)->ViewInfo();
            column->XOfs = x;
            column->YOfs = row->LineOffset();
            columns_.push_back(column);
            x += column->GetDisplayWidth();
            // XOfs and YOfs must be set before this call, since the column computes its header and
            // footer rectangles from them.
            column->DoCalculate();
        }
    }
    Opaque = false;
    CheckOpaque();
}

// Adds up the smallest line count of each row and compares the sum with the header's line count,
// to see whether the headers cover the panel without gaps. Rows with line counts {2, 1} and {1}
// add up to 2, so a header panel of 3 lines is not covered.
void TcxTreeListBandViewInfo::CheckOpaque()
{
    constexpr int kNoColumns = 107374182;
    TcxTreeListBandRows* rows = GetBand()->Rows();
    int lines = 0;
    for (int r = 0; r < rows->Count(); ++r) {
        TcxTreeListBandRow* row = rows->Items(r);
        // A row without columns keeps this large start value, which pushes the sum far beyond a
        // real line count.
        int smallest = kNoColumns;
        for (int c = 0; c < row->Count(); ++c) smallest = std::min(smallest, row->Items(c)->Position()->LineCount());
        lines += smallest;
    }
    Opaque = ColumnCount() > 0 && lines == GetTreeList()->HeaderLineCount();
}

void TcxTreeListBandViewInfo::DoHorzOffset(int dx)
{
    // When the band comes into view, ShiftItem has already run DoCalculate, which placed the
    // header, footer and columns at the new position. When it leaves, nothing is left to move.
    if (!ShiftItem(GetTreeListViewInfo()->ScrollArea, dx, 0)) return;
    CalcFooterRect();
    if (GetOptionsView()->Bands()) header_->DoHorzOffset(dx);
    for (TcxTreeListColumnViewInfo* column : columns_) column->DoHorzOffset(dx);
}

// ---- column view info -----------------------------------------------------------------------

TClass TcxTreeListColumnViewInfo::StaticClass()
{
    return DefineClass<TcxTreeListColumnViewInfo, TObject>("TcxTreeListColumnViewInfo");
}

void TcxTreeListColumnViewInfo::Construct(TcxTreeListColumn* column)
{
    column_ = column;
    TObject* self = this;
    header_.reset(CreateObject<TcxTreeListColumnHeaderViewInfo>(self));
    footer_.reset(CreateObject<TcxTreeListFooterItemViewInfo>(self));
}

void TcxTreeListColumnViewInfo::Destroy()
{
    // The header's Destroy finds the tree list through this object and column_, so the items must
    // go while both are still usable.
    header_.reset();
    footer_.reset();
    TObject::Destroy();
}

TcxTreeListViewInfo* TcxTreeListColumnViewInfo::Layout() const
{
    return static_cast<TcxTreeListViewInfo*>(column_->TreeList()->ViewInfo());
}

int TcxTreeListColumnViewInfo::GetDisplayWidth() const { return column_->DisplayWidth(); }

int TcxTreeListColumnViewInfo::GetLineCount() const { return column_->Position()->LineCount(); }

TcxTreeListBandViewInfo* TcxTreeListColumnViewInfo::GetBandViewInfo() const
{
    // Null for a column that belongs to no band; DoCalculate then leaves the column unplaced.
    return column_->OwnerBand() ? column_->OwnerBand()->ViewInfo() : nullptr;
}

int TcxTreeListColumnViewInfo::GetFooterCellsOffset() const
{
    TcxTreeListViewInfo* layout = Layout();
    // YOfs counts lines, not pixels. A footer at 200 with a border of 1, a line height of 20 and
    // YOfs 1 gives 221.
    return layout->GetFooterOffset() + layout->GetLookAndFeelPainter()->FooterBorderSize() + YOfs * layout->FooterLineHeight;
}

RECT TcxTreeListColumnViewInfo::CalcHeaderRect() const
{
    TcxTreeListViewInfo* layout = Layout();
    // With a header offset of 20, a line height of 18, YOfs 1 and two lines, the header runs from
    // y 38 to 74.
    const int top = layout->GetHeaderOffset() + YOfs * layout->HeaderLineHeight;
    return RECT{XOfs, top, XOfs + GetDisplayWidth(), top + GetLineCount() * layout->HeaderLineHeight};
}

RECT TcxTreeListColumnViewInfo::CalcFooterRect() const
{
    TcxTreeListViewInfo* layout = Layout();
    TcxCustomLookAndFeelPainterClass painter = layout->GetLookAndFeelPainter();
    const int border = painter->FooterBorderSize();
    // The outermost cells give way to the footer's frame. With a border of 1, a leftmost column of
    // width 100 at 0 covers 1 to 100, as its right edge stays put, and a rightmost one at 100
    // covers 100 to 199. The cell offset then shrinks the result on all four sides.
    const int left = column_->IsLeftMost() ? XOfs + border : XOfs;
    const int top = GetFooterCellsOffset();
    const int right = left + GetDisplayWidth() - (column_->IsLeftMost() || column_->IsRightMost() ? border : 0);
    const int offset = painter->FooterCellOffset();
    return Inflated(RECT{left, top, right, top + GetLineCount() * layout->FooterLineHeight}, -offset, -offset);
}

void TcxTreeListColumnViewInfo::DoCalculate()
{
    TcxTreeListBandViewInfo* band = GetBandViewInfo();
    if (!band) return;
    TcxTreeListOptionsView* view = column_->TreeList()->OptionsView();
    if (view->Headers()) header_->Calculate(CalcHeaderRect(), band->ClipRect);
    if (view->Footer()) footer_->Calculate(CalcFooterRect(), band->FooterRect);
}

void TcxTreeListColumnViewInfo::DoHorzOffset(int dx)
{
    TcxCustomTreeListControl* treeList = column_->TreeList();
    if (treeList->OptionsView()->Headers()) header_->DoHorzOffset(dx);
    if (treeList->OptionsView()->Footer() && treeList->GetVisibleColumnCount() > 0) footer_->DoHorzOffset(dx);
    // Keeps the stored offset in step with the scrolling, so that a later calculation from XOfs
    // lands where the items were moved to.
    XOfs += dx;
}
