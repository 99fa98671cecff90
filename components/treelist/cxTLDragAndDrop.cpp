// Tree-list dragging: sizing band, column and row edges, moving headers
// with their drop arrows, and choosing the drag object for a press.
#include "components/treelist/cxTLDragAndDrop.h"

#include <algorithm>

#include "components/foundation/cxGeometry.h"
#include "components/treelist/cxTLCustomizationForm.h"
#include "components/treelist/cxTLPainter.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// ---- live sizing -----------------------------------------------------------------------------

namespace {

// Widths follow the mouse when asked to; heights apply on release.
bool HorizontalDynamicSizing(TcxCustomTreeListControl* treeList)
{
    // A control without a tree list, or with another kind of controller, sizes on release. The hit
    // state is what separates a width drag from a height drag.
    if (!treeList || !treeList->OptionsCustomizing()->DynamicSizing()) return false;
    auto* controller = As<TcxTreeListController>(treeList->Controller());
    return controller && controller->HitTest()->GetState(tlhcHorzSizing);
}

} // namespace

bool TcxTreeListColumn::IsDynamicUpdate() { return HorizontalDynamicSizing(TreeList()); }

bool TcxTreeListBand::IsDynamicUpdate() { return HorizontalDynamicSizing(TreeList()); }

// ---- header sizing ------------------------------------------------------------------------------

bool TcxTreeListHeaderViewInfo::CanSizing(TcxDragSizingDirection direction)
{
    // This and the four methods after it hand the question to the object behind the header. A
    // header without one cannot be sized and ignores size changes.
    IcxDragSizing* sizing = GetDragSizing();
    return sizing && sizing->CanSizing(direction);
}

RECT TcxTreeListHeaderViewInfo::GetSizingBoundsRect(TcxDragSizingDirection direction)
{
    IcxDragSizing* sizing = GetDragSizing();
    return sizing ? sizing->GetSizingBoundsRect(direction) : RECT{};
}

int TcxTreeListHeaderViewInfo::GetSizingIncrement(TcxDragSizingDirection direction)
{
    IcxDragSizing* sizing = GetDragSizing();
    return sizing ? sizing->GetSizingIncrement(direction) : 1;
}

bool TcxTreeListHeaderViewInfo::IsDynamicUpdate()
{
    IcxDragSizing* sizing = GetDragSizing();
    return sizing && sizing->IsDynamicUpdate();
}

void TcxTreeListHeaderViewInfo::SetSizeDelta(TcxDragSizingDirection direction, int delta)
{
    if (IcxDragSizing* sizing = GetDragSizing()) sizing->SetSizeDelta(direction, delta);
}

// ---- the controller's drag objects -------------------------------------------------------------

TcxDragAndDropObjectClass TcxTreeListController::GetDragAndDropObjectClass()
{
    // Sizing is tried before moving, so a press on a header edge that allows both sizes the
    // header. The item stored here is what the drag object later works on through the controller.
    TcxTreeListHitTest* hitTest = HitTest();
    SetDragItem(hitTest->HitTestItem());
    TcxDragSizingDirection direction = dsdHorz;
    if (hitTest->CanSizing(direction)) {
        resizeDirection_ = direction;
        // Away from the headers it is a row that is being sized, so the node whose edge was hit
        // replaces the item under the mouse.
        if (!hitTest->GetState(tlhcBandHeader) && !hitTest->GetState(tlhcColumnHeader))
            SetDragItem(hitTest->SizingNode());
        return &cxDragAndDropObjectClass<TcxSizingDragAndDropObject>;
    }
    if (hitTest->CanMoving()) return &cxDragAndDropObjectClass<TcxTreeListDragAndDropObject>;
    // Neither drag applies, so the item set above is dropped and no later code takes it for a
    // header being dragged.
    SetDragItem(nullptr);
    return TcxCustomControlController::GetDragAndDropObjectClass();
}

bool TcxTreeListController::StartDragAndDrop(const POINT& p)
{
    TcxTreeListHitTest* hitTest = HitTest();
    // The last hit test is reused when it was taken at this very point, and taken again otherwise.
    if (hitTest->HitPoint().x != p.x || hitTest->HitPoint().y != p.y) hitTest->ReCalculate(p);
    TcxDragSizingDirection direction = dsdHorz;
    // The same two questions that choose the class in GetDragAndDropObjectClass. They have to
    // agree, or a drag could start without its sizing or moving object.
    return hitTest->CanSizing(direction) || hitTest->CanMoving();
}

void TcxTreeListController::BeginDragAndDrop()
{
    TcxCustomControlController::BeginDragAndDrop();
    TreeList()->Repaint();
}

void TcxTreeListController::EndDragAndDrop(bool accepted) { TcxCustomControlController::EndDragAndDrop(accepted); }

// ---- drop information ---------------------------------------------------------------------------

TClass TcxTreeListDragDropInfo::StaticClass()
{
    return DefineClass<TcxTreeListDragDropInfo, TObject>("TcxTreeListDragDropInfo");
}

TClass TcxTreeListHeaderDragDropInfo::StaticClass()
{
    return DefineClass<TcxTreeListHeaderDragDropInfo, TcxTreeListDragDropInfo>("TcxTreeListHeaderDragDropInfo");
}

// Works out the index a dragged header gets when dropped on target, and returns false when it
// would stay where it is. With current 2, target 2, the right half of 1 and the left half of 3 all
// change nothing. The right half of 3 gives index 4 and the right border; the left half of 0 gives
// index 0 and the left border.
bool cxTreeListCheckDropPos(int current, int target, bool check, TcxTreeListDropBorder& border, int& newIndex,
                            int dropX, int centreX)
{
    // For a header that is in no row, -1 would look like the left neighbour of target 0, as 0 - 1
    // is -1, and the drop in front of the first header would be refused. -2 is next to no valid
    // index.
    if (current == -1) current = -2;
    const bool rightHalf = dropX > centreX;
    newIndex = target;
    border = tldbRight;
    if (check && (target == current || target + (rightHalf ? 1 : -1) == current)) {
        newIndex = current;
        return false;
    }
    if (rightHalf) {
        // This is a gap counted with the dragged header still in its old place. Band drops correct
        // for that in DropHeaderItem.
        newIndex = target + 1;
    } else {
        border = tldbLeft;
    }
    return true;
}

// ---- the header drag object ---------------------------------------------------------------------

namespace {

int CentreX(const RECT& r) { return (r.left + r.right) / 2; }

// A colour unlike both given ones, for the part of an arrow picture that
// is cut away.
TColor ShapeKey(TColor a, TColor b)
{
    // Two colours can rule out at most two of the three candidates, so the loop finds one.
    // ColorToRGB resolves system colours first, as clBtnText would otherwise compare by its
    // constant and not by what is shown.
    for (TColor key : {TColor(0xFF00FF), TColor(0x00FF00), TColor(0x0000FE)})
        if (ColorToRGB(key) != ColorToRGB(a) && ColorToRGB(key) != ColorToRGB(b)) return key;
    return TColor(0x123456);
}

} // namespace

TClass TcxTreeListDragAndDropObject::StaticClass()
{
    return DefineClass<TcxTreeListDragAndDropObject, TcxCustomControlDragAndDropObject>("TcxTreeListDragAndDropObject");
}

void TcxTreeListDragAndDropObject::Destroy()
{
    // The arrow windows are closed here as well, since the object may be destroyed without
    // EndDragAndDrop having run.
    RestoreArrows();
    dropInfo_.reset();
    TcxCustomControlDragAndDropObject::Destroy();
}

TcxCustomTreeListControl* TcxTreeListDragAndDropObject::TreeList() const
{
    return static_cast<TcxCustomTreeListControl*>(Control());
}

TcxTreeListController* TcxTreeListDragAndDropObject::Controller() const
{
    return static_cast<TcxTreeListController*>(TreeList()->Controller());
}

TcxTreeListHitTest* TcxTreeListDragAndDropObject::HitTest() const { return Controller()->HitTest(); }

TcxTreeListHeaderViewInfo* TcxTreeListDragAndDropObject::DragItem() const
{
    // The controller keeps the item, not this object. The result is null when there is no item or
    // it is no header, so the methods built on it pass that null on.
    return As<TcxTreeListHeaderViewInfo>(Controller()->DragItem());
}

bool TcxTreeListDragAndDropObject::IsDragColumn() const { return As<TcxTreeListColumnHeaderViewInfo>(DragItem()); }

// A dragged header that is not a column header counts as a band.
bool TcxTreeListDragAndDropObject::IsDragBand() const { return DragItem() && !IsDragColumn(); }

TcxTreeListColumn* TcxTreeListDragAndDropObject::GetDragColumn() const
{
    auto* header = As<TcxTreeListColumnHeaderViewInfo>(DragItem());
    return header ? header->GetColumn() : nullptr;
}

TcxTreeListBand* TcxTreeListDragAndDropObject::GetDragBand() const
{
    TcxTreeListHeaderViewInfo* header = DragItem();
    return header && !IsDragColumn() && header->GetBandViewInfo() ? header->GetBandViewInfo()->GetBand() : nullptr;
}

RECT TcxTreeListDragAndDropObject::GetAcceptedRect() { return DragItem() ? DragItem()->GetDroppingRect() : RECT{}; }

RECT TcxTreeListDragAndDropObject::GetDisplayRect() { return DragItem() ? DragItem()->GetDisplayRect() : RECT{}; }

bool TcxTreeListDragAndDropObject::CustomizingFormVisible() const
{
    TcxTreeListCustomizing* customizing = TreeList()->Customizing();
    return customizing && customizing->Visible();
}

bool TcxTreeListDragAndDropObject::CheckCustomizingBox()
{
    TcxTreeListCustomizing* customizing = TreeList()->Customizing();
    // False until the first move has filled dropInfo_. The point is in client coordinates and the
    // customizing box expects screen coordinates.
    return dropInfo_ && customizing && customizing->PtInCustomizingBox(Control()->ClientToScreen(dropInfo_->Point));
}

void TcxTreeListDragAndDropObject::StorePosition()
{
    // A hidden column still has the index from when it was last shown. During the drag it carries
    // -2, the value that stands for no place in a row, and the old index waits in savedColIndex_.
    TcxTreeListColumn* column = GetDragColumn();
    if (!column || !column->IsHidden()) return;
    savedColIndex_ = column->Position()->ColIndex();
    positionStored_ = true;
    column->Position()->SetColIndexField(-2);
}

void TcxTreeListDragAndDropObject::RestorePosition()
{
    TcxTreeListColumn* column = GetDragColumn();
    // The flag makes this work once. DropHeaderItem clears it before giving the column a new
    // place, so a late call cannot put the old index back over the new one.
    if (!column || !positionStored_) return;
    column->Position()->SetColIndexField(savedColIndex_);
    positionStored_ = false;
}

void TcxTreeListDragAndDropObject::AddScrollStrips()
{
    TcxTreeListViewInfo* layout = TreeList()->TreeListViewInfo();
    // Nothing is scrolled out of sight when the content fits, so no strips are needed.
    if (layout->ContentWidth <= layout->ViewportWidth) return;
    const RECT& area = layout->ScrollArea;
    // Two strips kScrollStrip wide inside the left and right ends of the scroll area: resting in
    // the left one scrolls back, in the right one forward.
    AddAutoScrollingObject(RECT{area.left, area.top, area.left + kScrollStrip, area.bottom}, sbHorizontal, scLineUp);
    AddAutoScrollingObject(RECT{area.right - kScrollStrip, area.top, area.right, area.bottom}, sbHorizontal,
                           scLineDown);
}

void TcxTreeListDragAndDropObject::BeginDragAndDrop()
{
    TcxCustomControlDragAndDropObject::BeginDragAndDrop();
    AddScrollStrips();
    StorePosition();
    if (!CustomizingFormVisible()) return;
    // The form turns to the page that lists the kind of header being dragged, so a drop there
    // lands in sight.
    if (IsDragColumn()) TreeList()->Customizing()->MakeColumnSheetVisible();
    else TreeList()->Customizing()->MakeBandSheetVisible();
}

void TcxTreeListDragAndDropObject::DragAndDrop(const POINT& p, bool& accepted)
{
    Controller()->SetHeaderDragged(true);
    imageDrawn_ = true;
    // The target is worked out before the inherited call, which needs the final accepted value.
    InitDropInfo(p);
    accepted = dropInfo_->Accepted;
    TcxCustomControlDragAndDropObject::DragAndDrop(p, accepted);
}

void TcxTreeListDragAndDropObject::InitDropInfo(const POINT& p)
{
    // Created at the first move and kept for the whole drag, so each later move changes the point
    // and the target alone. GetDragDropInfoClass may name a descendant.
    if (!dropInfo_) dropInfo_.reset(CreateInstance<TcxTreeListHeaderDragDropInfo>(GetDragDropInfoClass()));
    dropInfo_->Point = p;
    InitDropHeaderInfo();
}

void TcxTreeListDragAndDropObject::InitDropHeaderInfo()
{
    // Both branches read the hit test, so it must be taken at the new point before either of them
    // runs.
    HitTest()->ReCalculate(dropInfo_->Point);
    if (IsDragBand()) InitDropBandInfo();
    else InitDropColumnInfo();
    // Comes last because it overrules a refusal: the form may lie over a part of the list that
    // takes no headers. EndDragAndDrop asks the same question again to tell hiding from moving.
    if (CheckCustomizingBox()) dropInfo_->Accepted = true;
}

bool TcxTreeListDragAndDropObject::CanDropHeaderObject()
{
    TcxTreeListHitTest* hitTest = HitTest();
    return hitTest->GetState(tlhcBandHeader) || hitTest->GetState(tlhcHeaderPanel) ||
           hitTest->GetState(tlhcColumnHeader);
}

bool TcxTreeListDragAndDropObject::CanMoveToBand(TcxTreeListBand* band) const
{
    TcxTreeListColumn* column = GetDragColumn();
    if (!band || !column) return false;
    TcxTreeListBand* own = column->OwnerBand();
    // Moving within the column's own band is free of this rule. Between bands, either one can
    // forbid it: the target by taking no foreign columns, the present band by not letting its own
    // go.
    if (own != band && (band->IsOnlyOwnColumns() || (own && own->IsOnlyOwnColumns()))) return false;
    // The band has the last word; where the drop puts the column is the drop's own reckoning.
    int colIndex = 0;
    int rowIndex = 0;
    return band->CanDropColumnAt(dropInfo_->Point, colIndex, rowIndex);
}

void TcxTreeListDragAndDropObject::InitDropColumnInfo()
{
    TcxTreeListHitTest* hitTest = HitTest();
    TcxTreeListColumn* column = GetDragColumn();
    TcxTreeListHeaderDragDropInfo* info = dropInfo_.get();
    info->Band = hitTest->HitBand();
    // Accepted says only that the mouse is over column headers or the header panel. Whether the
    // band takes the column is checked in the steps below and again on the drop.
    info->Accepted = hitTest->GetState(tlhcHeaderPanel) || hitTest->GetState(tlhcColumnHeader);
    info->InsertRow = false;
    // The column's present place is the default, so a step that finds no new place leaves the
    // column's own index and row.
    info->RowIndex = column->Position()->RowIndex();
    info->ColIndex = column->Position()->ColIndex();
    RECT r{};
    TcxTreeListDropBorder border = tldbLeft;
    // The first step that succeeds decides and the others are skipped. Each fills in the rectangle
    // and the border along which the arrows stand.
    const bool placed = DropIntoEmptyTree(r, border) || DropOnColumnHeader(r, border) || DropOnHeaderPanel(r, border);
    ChangeArrowPos(r, border, !(placed && info->Accepted));
}

// No visible column but a visible band: the first band takes the column.
bool TcxTreeListDragAndDropObject::DropIntoEmptyTree(RECT& r, TcxTreeListDropBorder& border)
{
    TcxCustomTreeListControl* treeList = TreeList();
    const RECT client = treeList->GetClientBounds();
    if (treeList->GetVisibleColumnCount() > 0 || treeList->GetVisibleBandCount() == 0 ||
        !PtInRect(&client, dropInfo_->Point))
        return false;
    TcxTreeListViewInfo* layout = treeList->TreeListViewInfo();
    // Set here because with no column visible the hit test may report neither a column header nor
    // a header panel.
    dropInfo_->Accepted = true;
    dropInfo_->Band = treeList->VisibleBandList().front();
    // The mark starts below the band line when bands are shown: with client top 0 and a band line
    // of 20 it runs from 20 over one header line. It is one pixel wide, so the arrows stand above
    // and below it.
    const int top = client.top + (treeList->OptionsView()->Bands() ? layout->BandLineHeight : 0);
    r = RECT{client.left, top, client.left + 1, top + layout->HeaderLineHeight};
    border = tldbLeft;
    return true;
}

bool TcxTreeListDragAndDropObject::DropOnColumnHeader(RECT& r, TcxTreeListDropBorder& border)
{
    TcxTreeListHitTest* hitTest = HitTest();
    TcxTreeListColumn* target = hitTest->HitColumn();
    TcxTreeListHeaderDragDropInfo* info = dropInfo_.get();
    if (!hitTest->GetState(tlhcColumnHeader) || !target || !CanMoveToBand(info->Band)) return false;
    TcxTreeListColumn* column = GetDragColumn();
    info->RowIndex = target->Position()->RowIndex();
    // Indexes can be compared within one row of one band only. Without this test a column at index
    // 1 of row 0 would be refused on the left half of index 2 in row 1, as if they were
    // neighbours.
    const bool sameRow = column->OwnerBand() == info->Band && !column->IsHidden() &&
                         column->Position()->RowIndex() == info->RowIndex;
    const int current = sameRow ? column->Position()->ColIndex() : -2;
    TcxTreeListColumnHeaderViewInfo* header = target->ViewInfo()->ColumnHeader();
    // When this returns false the index is the column's present one and the arrows hide, but
    // Accepted stays as it was. Letting go there drops the column on its own place.
    const bool valid = cxTreeListCheckDropPos(current, target->Position()->ColIndex(), true, border, info->ColIndex,
                                              info->Point.x, CentreX(header->GetDisplayRect()));
    r = header->ClipRect;
    return valid;
}

// Into a band's empty header area: a band without visible columns takes the
// column as its first; under a band's rows it makes a new row.
bool TcxTreeListDragAndDropObject::DropOnHeaderPanel(RECT& r, TcxTreeListDropBorder& border)
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListHitTest* hitTest = HitTest();
    TcxTreeListHeaderDragDropInfo* info = dropInfo_.get();
    TcxTreeListBand* band = info->Band;
    // With no column visible the band's body counts as well, since there may be no header panel to
    // hit.
    const bool overBand = hitTest->GetState(tlhcHeaderPanel) ||
                          (treeList->GetVisibleColumnCount() == 0 && hitTest->GetState(tlhcBand));
    if (!overBand || !band || !band->ViewInfo() || !CanMoveToBand(band)) return false;
    // A band that already shows columns gets a new row; an empty one takes the column at index 0
    // of row 0.
    info->InsertRow = band->VisibleColumnCount() > 0;
    if (info->InsertRow && treeList->OptionsView()->HeaderSingleLine()) return false;
    TcxTreeListViewInfo* layout = treeList->TreeListViewInfo();
    RECT area = band->ViewInfo()->ClipRect;
    // Column headers begin under the band's own header, so the area does too when bands are shown.
    if (treeList->OptionsView()->Bands() && band->ViewInfo()->Header()) area.top = band->ViewInfo()->Header()->ClipRect.bottom;
    if (!info->InsertRow) {
        info->ColIndex = 0;
        info->RowIndex = 0;
        const RECT dragged = GetDisplayRect();
        // The mark is as tall as the dragged header, showing the space it will take in the empty
        // band.
        r = RECT{area.left, area.top, area.right, area.top + (dragged.bottom - dragged.top)};
        border = tldbLeft;
        return true;
    }
    int top = area.top;
    TcxTreeListBandRows* rows = band->Rows();
    // Used when the mouse is below all rows: the new row goes after the last one.
    info->RowIndex = rows->Count();
    int lineBottom = top;
    for (int i = 0; i < rows->Count(); ++i) {
        // With a line height of 20, a top of 40 and rows of 1 and 2 lines, the rows end at 60 and
        // 100. A mouse at 70 is in the second row, so the new row gets index 2 and the mark stands
        // at 100; a mouse at 150 gives the same through the default.
        const int bottom = top + rows->Items(i)->LineCount() * layout->HeaderLineHeight;
        lineBottom = bottom;
        if (info->Point.y >= top && info->Point.y < bottom) {
            info->RowIndex = i + 1;
            break;
        }
        top = bottom;
    }
    info->ColIndex = 0;
    // One pixel tall and as wide as the band, so together with the top border it gives a
    // horizontal line with arrows at its sides.
    r = RECT{area.left, lineBottom, area.right, lineBottom + 1};
    border = tldbTop;
    return true;
}

void TcxTreeListDragAndDropObject::InitDropBandInfo()
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListHitTest* hitTest = HitTest();
    TcxTreeListHeaderDragDropInfo* info = dropInfo_.get();
    TcxTreeListBand* dragged = GetDragBand();
    // A value of -1 needs no care here, as cxTreeListCheckDropPos turns it into -2.
    const int draggedIndex = dragged->VisibleIndex();
    info->Accepted = CanDropHeaderObject();
    RECT r{};
    TcxTreeListDropBorder border = tldbLeft;
    bool valid = false;
    if (info->Accepted && hitTest->HitBand() && hitTest->HitBand()->ViewInfo()) {
        info->Band = hitTest->HitBand();
        const RECT header = info->Band->ViewInfo()->Header()->ClipRect;
        // For fixed bands the side is chosen by the kind, not by the mouse. With a header from 100
        // to 200 the centre is 150: a right-fixed band gives x = 100, so the drop goes before it,
        // and a left-fixed one x = 200, so it goes after.
        int x = info->Point.x;
        if (info->Band->FixedKind() == tlbfRight) x = header.left;
        else if (info->Band->FixedKind() == tlbfLeft) x = header.right;
        valid = cxTreeListCheckDropPos(draggedIndex, info->Band->VisibleIndex(), true, border, info->ColIndex, x,
                                       CentreX(header));
        r = header;
        // Moves the mark one pixel left, onto the border with the band before.
        if (border == tldbLeft) OffsetRect(&r, -1, 0);
    } else {
        // No band to aim at: the dragged band's own index keeps the arrows hidden below.
        info->ColIndex = draggedIndex;
    }
    bool show = valid && info->Accepted && info->ColIndex != draggedIndex;
    const RECT client = treeList->GetClientBounds();
    // With every band hidden there is no header to hit, so the whole client area accepts the drop
    // and the first band in the collection serves as the target. The count is tested because
    // Items(0) needs a band to exist.
    if (!info->Accepted && treeList->GetVisibleBandCount() == 0 && PtInRect(&client, info->Point) &&
        treeList->Bands()->Count() > 0) {
        info->Accepted = true;
        info->Band = treeList->Bands()->Items(0);
        info->ColIndex = 0;
        r = RECT{client.left, client.top, client.left + 1, client.top + treeList->TreeListViewInfo()->BandLineHeight};
        border = tldbLeft;
        show = true;
    }
    ChangeArrowPos(r, border, !show);
}

// ---- arrows ---------------------------------------------------------------------------------------

RECT TcxTreeListDragAndDropObject::GetArrowBaseLine(const RECT& client, TcxTreeListDropBorder border) const
{
    // The arrows are windows of their own, so their line has to be in screen coordinates.
    const POINT origin = Control()->ClientToScreen(POINT{0, 0});
    RECT r = client;
    OffsetRect(&r, origin.x, origin.y);
    switch (border) {
    // Each border becomes a strip one pixel thick. Right and bottom of a RECT lie just outside it,
    // so for a header from 10 to 50 the right border is the strip from 49 to 50.
    case tldbLeft: return RECT{r.left, r.top, r.left + 1, r.bottom};
    case tldbTop: return RECT{r.left, r.top, r.right, r.top + 1};
    case tldbRight: return RECT{r.right - 1, r.top, r.right, r.bottom};
    case tldbBottom: return RECT{r.left, r.bottom - 1, r.right, r.bottom};
    }
    return r;
}

void TcxTreeListDragAndDropObject::GetArrowRects(const RECT& line, RECT& first, RECT& second)
{
    // The thickness tells the direction. A line of one by one pixel counts as horizontal.
    const bool vertical = line.right - line.left == 1 && line.bottom - line.top != 1;
    if (vertical) {
        // For a line at x = 100 from y = 20 to 40 and an arrow length L, both windows run from 100
        // - L to 100 + L; the upper one ends at 20 and the lower one starts at 40. They touch the
        // line's ends and do not cover it.
        first = RECT{line.left - kArrowLength, line.top - kArrowLength, line.left + kArrowLength, line.top};
        second = RECT{line.left - kArrowLength, line.bottom, line.left + kArrowLength, line.bottom + kArrowLength};
    } else {
        first = RECT{line.left - kArrowLength, line.top - kArrowLength, line.left, line.top + kArrowLength};
        second = RECT{line.right, line.top - kArrowLength, line.right + kArrowLength, line.top + kArrowLength};
    }
}

// Each arrow is an opaque window shaped to its outline: a vertical line has
// one above pointing down and one below pointing up, a horizontal line one
// on the left pointing right and one on the right pointing left.
void TcxTreeListDragAndDropObject::DoDrawArrows()
{
    // Must be the same test as in GetArrowRects, or the arrows would be drawn for one direction
    // into windows laid out for the other.
    const bool vertical = arrowBaseLine_.right - arrowBaseLine_.left == 1 &&
                          arrowBaseLine_.bottom - arrowBaseLine_.top != 1;
    const TColor fill = TreeList()->OptionsView()->DropArrowColor();
    // If the key matched the outline or the fill, that part of the arrow would be cut out along
    // with the background.
    const TColor key = ShapeKey(clBtnText, fill);
    RECT rects[2];
    GetArrowRects(arrowBaseLine_, rects[0], rects[1]);
    for (int i = 0; i < 2; ++i) {
        ObjectPtr<TBitmap> picture(CreateObject<TBitmap>());
        picture->SetSize(rects[i].right - rects[i].left, rects[i].bottom - rects[i].top);
        TCanvas* canvas = picture->Canvas();
        canvas->Brush()->SetColor(key);
        // The whole picture starts in the key colour; what the arrow does not cover stays that way
        // and is cut from the window.
        canvas->FillRect(RECT{0, 0, picture->Width(), picture->Height()});
        RECT line = arrowBaseLine_;
        // From screen coordinates into those of this picture. Both pictures get the same line,
        // each moved by the corner of its own window.
        OffsetRect(&line, -rects[i].left, -rects[i].top);
        // Together with the next statement this keeps the line's end and takes away its thickness:
        // a vertical line from 20 to 40 goes to 39 and back to 40, with right set equal to left.
        if (vertical) --line.bottom;
        else --line.right;
        // The arrows' anchors are the line's ends, the second one past it.
        line = vertical ? RECT{line.left, line.top, line.left, line.bottom + 1}
                        : RECT{line.left, line.top, line.right + 1, line.top};
        cxDrawArrows(canvas, line, vertical ? bLeft : bTop, clBtnText, fill);
        arrowWindows_[i].Show(picture.get(), POINT{rects[i].left, rects[i].top}, 255, key);
    }
}

void TcxTreeListDragAndDropObject::RestoreArrows()
{
    for (TcxDragWindow& window : arrowWindows_) window.Close();
}

void TcxTreeListDragAndDropObject::ChangeArrowPos(const RECT& r, TcxTreeListDropBorder border, bool hide)
{
    // The stored line is left as it is but counts for nothing while arrowsShown_ is false, so the
    // next call with a place draws again.
    if (hide) {
        RestoreArrows();
        arrowsShown_ = false;
        return;
    }
    const RECT line = GetArrowBaseLine(r, border);
    // Moving the mouse within the same half of a header gives the same line. Returning here spares
    // closing and opening both windows at every move.
    if (arrowsShown_ && EqualRect(&line, &arrowBaseLine_)) return;
    RestoreArrows();
    arrowBaseLine_ = line;
    arrowsShown_ = true;
    DoDrawArrows();
}

// Arrows and picture live in windows of their own: a repaint of the list
// below them leaves them alone.
void TcxTreeListDragAndDropObject::OwnerImageChanging() { TcxCustomControlDragAndDropObject::OwnerImageChanging(); }

void TcxTreeListDragAndDropObject::OwnerImageChanged() { TcxCustomControlDragAndDropObject::OwnerImageChanged(); }

// ---- cursor and picture ---------------------------------------------------------------------------

TCursor TcxTreeListDragAndDropObject::GetDragAndDropCursor(bool accepted)
{
    TCursor cursor = TcxCustomControlDragAndDropObject::GetDragAndDropCursor(accepted);
    TcxTreeListColumn* column = GetDragColumn();
    const bool customizable = column && column->ColumnOptions()->Customizing();
    // While the form is open, letting go at a refused place hides the header, and the cursor says
    // so. A column that may not be customized stays, so it gets the plain arrow.
    if (!accepted && CustomizingFormVisible()) {
        if (column) cursor = customizable ? cxcrRemove : crArrow;
        else if (!TreeList()->OptionsView()->SimpleCustomizeBox() && TreeList()->GetVisibleColumnCount() > 1)
            cursor = cxcrRemove;
    } else if (accepted && CustomizingFormVisible() && column && !customizable) {
        // Over the form such a column shows the refusing cursor, although InitDropHeaderInfo
        // accepts the point, because HideDroppedHeader will not hide it.
        cursor = CheckCustomizingBox() ? TcxCustomControlDragAndDropObject::GetDragAndDropCursor(false) : crArrow;
    }
    // The default cursor would leave the choice to the control under the mouse, so a definite one
    // is returned during a drag.
    return cursor == crDefault ? crArrow : cursor;
}

void TcxTreeListDragAndDropObject::Paint()
{
    TcxTreeListHeaderViewInfo* header = DragItem();
    if (!header) return;
    TcxCanvas* canvas = Canvas();
    TcxTreeListColumn* column = GetDragColumn();
    // A hidden column is painted on the shadow colour, which sets it apart from a header taken out
    // of the visible row.
    canvas->Brush()->SetColor(column && column->IsHidden() ? clBtnShadow : header->ViewParams.Color);
    canvas->FillRect(header->GetDisplayRect());
    const TcxButtonState state = header->ButtonState;
    const bool pressed = header->Pressed;
    // The header belongs to the list's own view, so both values must come back even when painting
    // throws; otherwise the list would go on showing it changed.
    quelvo::sys::ScopeGuard restore([&] {
        header->ButtonState = state;
        header->Pressed = pressed;
    });
    // The picture shows the header at rest, though the press that began the drag may have left it
    // pressed.
    header->Pressed = false;
    if (state == cxbsPressed) header->ButtonState = cxbsDefault;
    static_cast<TcxTreeListControlPainter*>(TreeList()->GetPainter())->DrawHeaderItem(header, true);
}

// ---- dropping ---------------------------------------------------------------------------------------

void TcxTreeListDragAndDropObject::HideDroppedHeader()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (TcxTreeListColumn* column = GetDragColumn()) {
        // The last visible column stays, so dragging headers out cannot leave the list without
        // columns. A column already hidden does not count as the last.
        const bool lastVisible = column->Visible() && treeList->GetVisibleColumnCount() <= 1;
        if (column->ColumnOptions()->Customizing() && !lastVisible) column->SetVisible(false);
    } else if (TcxTreeListBand* band = GetDragBand()) {
        // Bands can be hidden this way only when the simple customize box is off, the same
        // condition under which the cursor offers it.
        if (!treeList->OptionsView()->SimpleCustomizeBox()) band->SetVisible(false);
    }
}

// The argument is ignored. The outcome comes from the last drop information and the Escape key, so
// what is carried out matches what the last move showed.
void TcxTreeListDragAndDropObject::EndDragAndDrop(bool)
{
    TcxCustomTreeListControl* treeList = TreeList();
    const bool cancelled = Controller()->EscapePressed();
    const bool accepted = dropInfo_ && dropInfo_->Accepted && !cancelled;
    TcxTreeListColumn* column = GetDragColumn();
    // Done before anything else, so a column that stays hidden has its old index back and not the
    // -2 of the drag.
    if (column && !accepted && column->IsHidden()) RestorePosition();
    const bool formVisible = CustomizingFormVisible();
    bool dropped = false;
    // Nothing changes in three cases: Escape, a release before the first move, and a refused place
    // while the form is closed. Only the pressed look is taken off.
    if (cancelled || !dropInfo_ || (!accepted && !formVisible)) {
        if (DragItem()) DragItem()->SetPressed(false);
    } else if (CheckCustomizingBox() || !accepted) {
        HideDroppedHeader();
        dropped = true;
    } else {
        DropHeaderItem();
        dropped = true;
    }
    TcxCustomControlDragAndDropObject::EndDragAndDrop(dropped);
    RestoreArrows();
    arrowsShown_ = false;
    // Layout and the change notice follow a drop alone; a drag given up must not mark the tree
    // list as modified.
    if (!dropped) return;
    treeList->LayoutChanged();
    treeList->Modified();
}

void TcxTreeListDragAndDropObject::DropHeaderItem()
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListHeaderDragDropInfo* info = dropInfo_.get();
    if (TcxTreeListColumn* column = GetDragColumn()) {
        // Asked again because Accepted tells only where the mouse was. A band that refuses the
        // column leaves it unmoved, even over its header panel.
        if (!CanMoveToBand(info->Band)) return;
        treeList->BeginUpdate();
        quelvo::sys::ScopeGuard end([treeList] { treeList->EndUpdate(); });
        // The new place holds from here on, so RestorePosition must no longer act.
        positionStored_ = false;
        // The place is set before the column is shown, and both inside one update, so it does not
        // appear at its old place in between.
        column->Position()->SetPositionEx(info->Band->Index(), info->ColIndex, info->InsertRow, info->RowIndex);
        column->SetVisible(true);
        return;
    }
    TcxTreeListBand* band = GetDragBand();
    if (!band) return;
    const auto& visible = treeList->VisibleBandList();
    // std::all_of is true for an empty list as well. With no band visible the band therefore keeps
    // its index and is just shown.
    const bool allFixed = std::all_of(visible.begin(), visible.end(), [](TcxTreeListBand* b) { return b->IsFixed(); });
    int position = info->ColIndex;
    // Taking the band out moves those behind it down by one. With all bands visible, band 1
    // dropped behind band 3 has the gap 4 and ends at index 3; dropped before band 3 it has the
    // gap 3 and ends at 2.
    if (band->Index() < position - 1) --position;
    // A hidden band dropped on no target can bring -1, which becomes 0. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp does not allow.
    position = std::clamp(position, 0, std::max(treeList->Bands()->Count() - 1, 0));
    treeList->BeginUpdate();
    quelvo::sys::ScopeGuard end([treeList] { treeList->EndUpdate(); });
    if (!allFixed) band->SetItemIndex(position);
    band->SetVisible(true);
    treeList->Bands()->RefreshBandStates();
}

// ---- node dragging ----------------------------------------------------------------------------------

namespace {

// The values index nodeDragScrollers_ and follow the order of the strips, kinds and codes arrays
// in DragEnter; a change here has to be made there too.
enum { kScrollLeft, kScrollTop, kScrollRight, kScrollBottom };

} // namespace

TcxControllerAutoScrollingObject* TcxTreeListController::NodeDragScroller(int side) const
{
    // The cast holds because DragEnter alone fills these slots, with objects of this class.
    // Outside a drag the result is null.
    return static_cast<TcxControllerAutoScrollingObject*>(nodeDragScrollers_[side].get());
}

bool TcxTreeListController::IsDragMode() const { return TreeList()->DragAndDropState() == ddsInProcess; }

bool TcxTreeListController::IsDragCopy()
{
    // The high bit of GetKeyState tells that the key is down. It is read at each call, so pressing
    // or releasing Ctrl during the drag still switches between copying and moving.
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0 && TreeList()->OptionsBehavior()->AutoDragCopy();
}

bool TcxTreeListController::CanDrag(int x, int y)
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListHitTest* hitTest = HitTest();
    if (hitTest->HitPoint().x != x || hitTest->HitPoint().y != y) hitTest->ReCalculate(POINT{x, y});
    // A list that does not drag by itself never starts a node drag, so a
    // click on its selected node still focuses the clicked cell.
    if (treeList->DragMode() != dmAutomatic) return false;
    if (hitTest->CanSizing() || treeList->IsDesigning() || IsEditing()) return false;
    TcxTreeListNode* node = hitTest->HitNode();
    // The indent does not start a drag, except on the node's images, which lie within it.
    return node && hitTest->GetState(tlhcNode) && node->Selected() &&
           (!hitTest->GetState(tlhcIndent) || hitTest->HitAtImages());
}

void TcxTreeListController::BeforeStartDrag()
{
    TcxCustomControlController::BeforeStartDrag();
    TcxTreeListHitTest* hitTest = HitTest();
    const bool onCell = hitTest->HitNode() && hitTest->HitColumn() && hitTest->GetState(tlhcNode);
    // Kept for EndDrag, which compares them with the place of release. A press off the cells
    // stores null for both and can match nothing.
    dragStartColumn_ = onCell ? hitTest->HitColumn() : nullptr;
    dragStartNode_ = onCell ? hitTest->HitNode() : nullptr;
}

void TcxTreeListController::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    // The focus a drag move gives may reach a handler that frees the list.
    const auto alive = ControlAlive();
    switch (state) {
    case dsDragEnter: DragEnter(); break;
    case dsDragLeave: DragLeave(); break;
    case dsDragMove: DragMove(source, POINT{x, y}, accept); break;
    }
    if (*alive) TcxCustomControlController::DragOver(source, x, y, state, accept);
}

// Strips along the node area's edges scroll while the mouse rests in them.
void TcxTreeListController::DragEnter()
{
    // The timer also marks that the drag is already inside. A second enter without a leave returns
    // here, so the focused node saved below stays the one from before the drag.
    if (expandTimer_) return;
    TcxCustomTreeListControl* treeList = TreeList();
    treeList->SetDragFocusedNode(treeList->FocusedNode());
    // The nodes in view: columns scrolled out of sight on either side have
    // no edge the mouse could rest on.
    TcxTreeListViewInfo* layout = treeList->TreeListViewInfo();
    RECT cells = layout->VisibleCellsRect;
    cells.left = std::max(cells.left, layout->ClientRect().left);
    // The strips overlap in the corners. CheckAutoScrolling goes through them in this order, so
    // left wins over top in the upper left corner.
    const RECT strips[4] = {
        {cells.left, cells.top, cells.left + kNodeDragStrip, cells.bottom},
        {cells.left, cells.top, cells.right, cells.top + kNodeDragStrip},
        {cells.right - kNodeDragStrip, cells.top, cells.right, cells.bottom},
        {cells.left, cells.bottom - kNodeDragStrip, cells.right, cells.bottom},
    };
    const TScrollBarKind kinds[4] = {sbHorizontal, sbVertical, sbHorizontal, sbVertical};
    const TScrollCode codes[4] = {scLineUp, scLineUp, scLineDown, scLineDown};
    for (int side = 0; side < 4; ++side) {
        nodeDragScrollers_[side].reset(CreateObject<TcxControllerAutoScrollingObject>(static_cast<TObject*>(this)));
        NodeDragScroller(side)->SetParams(strips[side], kinds[side], 1, codes[side]);
    }
    // Created without an owner, since the smart pointer frees it. It is switched off until the
    // mouse rests on a button that may toggle.
    expandTimer_.reset(CreateObject<TTimer>(static_cast<TComponent*>(nullptr)));
    expandTimer_->SetEnabled(false);
    expandTimer_->OnTimer = TNotifyEvent::Bind(this, &TcxTreeListController::OnExpandTimer);
    expandTimerNode_ = nullptr;
}

// The rows posted while the drag rested over the list sort now; their
// handlers may free the list.
void TcxTreeListController::DragLeave()
{
    for (auto& scroller : nodeDragScrollers_) scroller.reset();
    expandTimer_.reset();
    expandTimerNode_ = nullptr;
    addedInDrag_.clear();
    // Comes last on purpose: after its handlers the controller may be gone, so no member may be
    // used behind this call.
    SortOwedRows();
}

void TcxTreeListController::DragMove(TObject*, const POINT& p, bool&)
{
    TcxTreeListHitTest* hitTest = HitTest();
    hitTest->ReCalculate(p);
    // Leaving the button clears the node but does not stop the timer. If it still fires,
    // OnExpandTimer finds no node and toggles nothing.
    if (hitTest->GetState(tlhcButton)) CheckButtonTimer();
    else expandTimerNode_ = nullptr;
    CheckAutoScrolling(p);
    TcxTreeListNode* node = hitTest->HitNode();
    if (!node || !TreeList()->OptionsBehavior()->DragFocusing() || node->Focused()) return;
    // As a controller event with the button still held, the focus moves
    // without cancelling the selection being dragged.
    EventScope scope(this);
    // Kept as the last step, as its handlers can free the list; DragOver tests for that before
    // going on.
    node->SetFocused(true);
}

// The first strip under the mouse scrolls. The others stop: the one the
// mouse came from would otherwise scroll on while it rests in another.
void TcxTreeListController::CheckAutoScrolling(const POINT& p)
{
    bool scrolling = false;
    for (int side = 0; side < 4; ++side) {
        TcxControllerAutoScrollingObject* scroller = NodeDragScroller(side);
        // Null when no enter has come before, and then there is nothing to scroll.
        if (!scroller) continue;
        if (scrolling) scroller->Stop();
        else scrolling = scroller->Check(p);
    }
}

void TcxTreeListController::CheckButtonTimer()
{
    if (!expandTimer_) return;
    TcxTreeListHitTest* hitTest = HitTest();
    TcxTreeListNode* node = hitTest->HitNode();
    const bool onButton = hitTest->GetState(tlhcButton);
    // Another node, or a place off the button, stops the waiting time that was running for the old
    // node.
    if (node != expandTimerNode_ || !onButton) ResetButtonTimer();
    // The same node is either still waiting or has toggled already, so the timer is not started
    // again. Restarting it at each move would put off the toggle as long as the mouse trembles.
    if (expandTimerNode_ == node && node) return;
    expandTimerNode_ = nullptr;
    TcxTreeListOptionsBehavior* behavior = TreeList()->OptionsBehavior();
    if (!node || !onButton) return;
    // A closed node needs DragExpand and an open one DragCollapse. If neither fits, the node stays
    // null and the timer off.
    if ((behavior->DragExpand() && !node->Expanded()) || (behavior->DragCollapse() && node->Expanded())) {
        // A negative time would turn into a huge unsigned interval, so it is raised to 0.
        expandTimer_->SetInterval(static_cast<unsigned>(std::max(behavior->WaitForExpandNodeTime(), 0)));
        expandTimer_->SetEnabled(true);
        expandTimerNode_ = node;
    }
}

// The node toggles once; it stays the timer's node so that it does not
// toggle again until the mouse has left it.
void TcxTreeListController::OnExpandTimer(TObject*)
{
    // Stopped before the toggle, so one wait gives one toggle even if the handlers take long or
    // run messages.
    ResetButtonTimer();
    TcxTreeListHitTest* hitTest = HitTest();
    // Taken anew because auto scrolling may have brought another node under a resting mouse.
    hitTest->ReCalculate();
    if (expandTimerNode_ && hitTest->HitNode() == expandTimerNode_ && hitTest->GetState(tlhcButton))
        expandTimerNode_->SetExpanded(!expandTimerNode_->Expanded());
    else expandTimerNode_ = nullptr;
}

void TcxTreeListController::ResetButtonTimer()
{
    // Leaves expandTimerNode_ alone. OnExpandTimer depends on that, as it stops the timer first
    // and then uses the node.
    if (expandTimer_) expandTimer_->SetEnabled(false);
}

// The hit test was taken at the drop point by the control, before the
// update bracket that would leave it empty.
void TcxTreeListController::DragDrop(TObject* source, int, int)
{
    TcxCustomTreeListControl* treeList = TreeList();
    // The move's handlers may free the list.
    const auto alive = ControlAlive();
    dropping_ = true;
    // Guards run in reverse order, so EndUpdate comes first and dropping_ is still true while it
    // works. Both test the token, since neither the controller nor the list may exist by then.
    quelvo::sys::ScopeGuard dropped([this, &alive] {
        if (*alive) dropping_ = false;
    });
    treeList->BeginUpdate();
    quelvo::sys::ScopeGuard end([treeList, &alive] {
        if (*alive) treeList->EndUpdate();
    });
    // A drag can arrive wrapped in a drag object; the control inside it is what is compared with
    // this list.
    if (auto* dragObject = As<TDragControlObject>(source)) source = dragObject->Control();
    TcxTreeListHitTest* hitTest = HitTest();
    // Nodes are moved only for a drag that comes from this same list and ends on a node. Other
    // drops change nothing here.
    if (source != treeList || !hitTest->HitNode()) return;
    // On a cell or preview the nodes become children of the target; on its indent they are
    // inserted before it. GetDragKind makes the same test for the cursor, and the two must stay
    // alike.
    const bool onCells = hitTest->GetState(tlhcColumn) || hitTest->GetState(tlhcPreview);
    DropTo(hitTest->HitNode(), onCells && !hitTest->GetState(tlhcIndent));
}

// The node focused when the drag entered gets the focus back, wherever the
// drag moved it.
void TcxCustomTreeListControl::DragDrop(TObject* source, int x, int y)
{
    // Has to come before the inherited call, which leads to the controller's DragDrop and its
    // reading of the hit test.
    Controller()->HitTestController()->SetHitPoint(POINT{x, y});
    // The move's and the application's handlers may free the list.
    const auto alive = AliveToken();
    TcxExtEditingControl::DragDrop(source, x, y);
    // A freed list must not be touched, so the token is asked again after each step that can run
    // handlers.
    if (!*alive) return;
    // A drop ends the drag over this list without a leave.
    static_cast<TcxTreeListController*>(Controller())->DragLeave();
    if (!*alive) return;
    // A node dropped into a collapsed one is shown first, as a hidden node
    // cannot take the focus.
    if (DragFocusedNode()) DragFocusedNode()->MakeVisible();
    if (!*alive) return;
    // By the record alone, as the drag focused nodes on its way: a cell's
    // focus waits while the list is dragging (the editor always shown would
    // keep the drop's target), and the drag's end shows the editor.
    if (TcxTreeListNode* node = DragFocusedNode()) node->SetFocused(true);
    else SetFocusedNode(nullptr);
    if (*alive && FocusedNode()) FocusedNode()->MakeVisible();
}

void TcxTreeListController::DropTo(TcxTreeListNode* node, bool onCells)
{
    TcxCustomTreeListControl* treeList = TreeList();
    // A copy of the selection, so taking nodes out or adding them below does not change what is
    // selected.
    std::vector<TcxTreeListNode*> nodes = treeList->GetSelectionsEx();
    // The move's handlers may free the list.
    quelvo::sys::ScopeGuard done([this, alive = ControlAlive()] {
        if (*alive) CancelSelection(true);
    });
    TcxTreeListNode* focusedAtEnter = treeList->DragFocusedNode();
    if (treeList->OptionsBehavior()->DragFocusing() && focusedAtEnter) {
        // The node the mouse focused on its way is no node dragged, unless
        // selected: a copy dropped on an indent would take it along.
        TcxTreeListNode* focused = treeList->FocusedNode();
        if (focused != focusedAtEnter && !(treeList->IsMultiSelect() && treeList->IsNodeInSelection(focused)))
            std::erase(nodes, focused);
        // If A had the focus on entering and the mouse has since focused C, a list without
        // multiple selection reports C alone. C is removed above and A added here, so A is what
        // moves.
        if (std::find(nodes.begin(), nodes.end(), focusedAtEnter) == nodes.end()) nodes.push_back(focusedAtEnter);
    }
    treeList->DoInternalMoveTo(node, onCells ? tlamAddChild : tlamInsert, IsDragCopy(), nodes);
}

void TcxTreeListController::EndDrag(TObject*, int x, int y)
{
    TcxTreeListHitTest* hitTest = HitTest();
    hitTest->ReCalculate(POINT{x, y});
    const bool shiftOrCtrl = (GetKeyState(VK_SHIFT) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000);
    // The selection's handler may free the list.
    const auto alive = ControlAlive();
    // With Shift or Ctrl held the user is still building a selection, so it is kept.
    if (!shiftOrCtrl) CancelSelection(true);
    if (!*alive) return;
    DragLeave();
    if (!*alive) return;
    // Worked out before the two members are cleared. A null start node rules out a match, even
    // when the release also hit no node.
    const bool sameCell = dragStartNode_ && hitTest->HitNode() == dragStartNode_ &&
                          hitTest->HitColumn() == dragStartColumn_;
    dragStartNode_ = nullptr;
    dragStartColumn_ = nullptr;
    // A press and release on one cell counts as a click, so an immediate editor opens there. An
    // editor that is always shown comes back after any drag.
    if (GetAlwaysShowEditor() || (sameCell && GetImmediateEditor())) EditingController()->ShowEdit(nullptr);
}

void TcxTreeListController::ForgetDragNode(TcxTreeListNode* node)
{
    // Three plain pointers to nodes outlive a single event, and each is cleared if it is this
    // node. This has to run before the node is freed, and a new pointer of that kind must be added
    // here.
    if (expandTimerNode_ == node) expandTimerNode_ = nullptr;
    if (dragStartNode_ == node) dragStartNode_ = nullptr;
    if (TreeList()->DragFocusedNode() == node) TreeList()->SetDragFocusedNode(nullptr);
}

// The cursor of a node drag over a point: nothing to drop on, inserting
// before a node (its indent), copying, or moving.
int TcxTreeListController::GetDragKind(const POINT& p)
{
    TcxTreeListHitTest* hitTest = HitTest();
    hitTest->ReCalculate(p);
    if (!hitTest->HitNode()) return kDragKindNoDrop;
    // Copying is asked first, so with Ctrl held the copy cursor shows over an indent too, where
    // the drop inserts the copies before the node.
    if (IsDragCopy()) return kDragKindCopy;
    const bool onCells = hitTest->GetState(tlhcColumn) || hitTest->GetState(tlhcPreview);
    return onCells && !hitTest->GetState(tlhcIndent) ? kDragKindMove : kDragKindInsert;
}
