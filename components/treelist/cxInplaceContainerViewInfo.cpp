/*
 * Lays out and paints an editing control and resolves its styles into colours, fonts and bitmaps.
 * Calculate on the control's view info refreshes the style-dependent values when they are marked
 * as changed, takes the client rectangle and lays out the visible edit cells. A cell clips itself
 * to the available area, and its item then fills in the editor's view info. The painter reads
 * those stored rectangles and parameters, either straight onto the control's canvas or through a
 * bitmap, so layout has to come before painting. Style changes flow back through Changed, which
 * asks the control to update its view styles.
 */
#include "components/treelist/cxInplaceContainerViewInfo.h"

#include <algorithm>

#include "components/treelist/cxInplaceContainerControllers.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// ---- control view info -----------------------------------------------------------------

TClass TcxCustomControlViewInfo::StaticClass()
{
    return DefineClass<TcxCustomControlViewInfo, TObject>("TcxCustomControlViewInfo");
}

// The control pointer is stored first because CreatePainter asks the control for the painter
// class. The state starts with cxvisStylesChanged set, so the brushes made here get their colours
// in the first Calculate.
void TcxCustomControlViewInfo::Construct(TcxEditingControl* control)
{
    control_ = control;
    editCells_.reset(CreateObject<TList>());
    // Room for 1024 pointers up front keeps the list from growing step by step while rows add
    // their cells.
    editCells_->SetCapacity(1024);
    brush_.reset(CreateObject<TBrush>());
    selectionBrush_.reset(CreateObject<TBrush>());
    CreatePainter();
}

void TcxCustomControlViewInfo::Destroy()
{
    // The controller is reset while the cells and the painter still exist, before anything it may
    // refer to is released.
    if (control_ && control_->Controller()) control_->Controller()->Reset();
    painter_.reset();
    editCells_.reset();
    brush_.reset();
    selectionBrush_.reset();
    TObject::Destroy();
}

void TcxCustomControlViewInfo::SetPainter(TcxCustomControlPainter* painter) { painter_.reset(painter); }

void TcxCustomControlViewInfo::CreatePainter()
{
    SetPainter(CreateInstance<TcxCustomControlPainter>(control_->PainterClass(), control_));
}

// A derived class has to override this: the first Calculate reaches it through
// CalculateDefaultHeights.
void TcxCustomControlViewInfo::CalculateDefaultEditHeight() { cxAbstractError(); }

void TcxCustomControlViewInfo::DoCalculate()
{
    // Cells that are not visible are skipped and keep the editor layout of their last calculation.
    for (int i = 0; i < EditCellCount(); ++i) {
        TcxEditCellViewInfo* cell = EditCells(i);
        if (cell->Visible) cell->DoCalculate();
    }
}

void TcxCustomControlViewInfo::Invalidate(bool recalculate)
{
    // With true the control goes through its whole layout change; with false the computed layout
    // stays and just the client area is marked for repainting.
    if (recalculate) control_->LayoutChanged();
    else control_->InvalidateRect(clientRect_, false);
}

void TcxCustomControlViewInfo::Calculate()
{
    TcxBrushCache* cache = control_->BrushCache();
    cache->BeginUpdate();
    // The guard pairs BeginUpdate with EndUpdate even if a layout step below throws; otherwise the
    // brush cache would stay locked in its update.
    quelvo::sys::ScopeGuard close([cache] { cache->EndUpdate(); });
    // Heights, background and selection values depend on styles alone, so a plain layout pass
    // skips them. The bit is cleared before the work, so a style change raised during it is kept
    // for the next pass.
    if (GetState(cxvisStylesChanged)) {
        SetState(cxvisStylesChanged, false);
        CalculateDefaultHeights();
        viewParams_ = control_->Styles()->GetBackgroundParams();
        brush_->SetColor(viewParams_.Color);
        UpdateSelectionParams();
        control_->Invalidate();
    }
    // The client rectangle has to be current before DoCalculate, since items clip against it when
    // they are given no other area.
    clientRect_ = control_->GetClientBounds();
    DoCalculate();
    // Cleared last: cells added during DoCalculate set this bit again, and they belong to the pass
    // that is just ending.
    SetState(cxvisCalculationNeeded, false);
}

// Parameters and brush are renewed together so that they agree. The colours depend on focus as
// well as on styles, which is why UpdateSelection can call this outside Calculate.
void TcxCustomControlViewInfo::UpdateSelectionParams()
{
    selectionParams_ = control_->Styles()->GetSelectionParams();
    selectionBrush_->SetColor(selectionParams_.Color);
}

TcxCustomLookAndFeelPainterClass TcxCustomControlViewInfo::GetLookAndFeelPainter() const
{
    return painter_->GetPainter();
}

TcxEditCellViewInfo* TcxCustomControlViewInfo::EditCells(int index) const
{
    return static_cast<TcxEditCellViewInfo*>(editCells_->Items(index));
}

TcxEditCellViewInfo* TcxCustomControlViewInfo::AddEditCellViewInfo(TClass cellClass, TcxCustomInplaceEditContainer* item)
{
    // The cast picks the TObject* parameter that the cells' Construct takes; the cell turns it
    // back into an item there.
    auto* cell = CreateInstance<TcxEditCellViewInfo>(cellClass, static_cast<TObject*>(item));
    editCells_->Add(cell);
    SetState(cxvisCalculationNeeded, true);
    return cell;
}

void TcxCustomControlViewInfo::RemoveEditCellViewInfo(TcxEditCellViewInfo* cell)
{
    // The cell leaves the list before it is freed, so the list does not hold a dangling pointer
    // while the cell's Destroy runs.
    editCells_->Remove(cell);
    cell->Free();
    SetState(cxvisCalculationNeeded, true);
}

void TcxCustomControlViewInfo::ClearEditCellViewInfos()
{
    for (int i = 0; i < EditCellCount(); ++i) EditCells(i)->Free();
    editCells_->Clear();
    SetState(cxvisCalculationNeeded, true);
}

// ---- view-info items ---------------------------------------------------------------------

TClass TcxCustomViewInfoItem::StaticClass()
{
    return DefineClass<TcxCustomViewInfoItem, TObject>("TcxCustomViewInfoItem");
}

// Stores the full rectangle and its visible part. Display {0,0,100,20} in available {50,0,80,10}
// gives ClipRect {50,0,80,10}. Rectangles that merely touch do not count as visible: a display
// ending at 50 against an area starting at 50 gives left 50 and right 50, so Visible is false and
// ClipRect becomes all zero.
void TcxCustomViewInfoItem::CheckClipping(const RECT& displayRect, const RECT& availableRect)
{
    // The intersection in place: every cell of every row is clipped at each layout.
    const RECT display = displayRect;
    DisplayRect = display;
    const RECT clip{std::max(display.left, availableRect.left), std::max(display.top, availableRect.top),
                    std::min(display.right, availableRect.right), std::min(display.bottom, availableRect.bottom)};
    Visible = clip.left < clip.right && clip.top < clip.bottom;
    ClipRect = Visible ? clip : RECT{};
}

void TcxCustomViewInfoItem::CheckClipping(const RECT& displayRect)
{
    CheckClipping(displayRect, GetControlViewInfo()->ClientRect());
}

// A non-empty background bitmap makes the item transparent, so that the picture is not covered by
// a solid fill.
bool TcxCustomViewInfoItem::IsTransparent() { return ViewParams.Bitmap && !ViewParams.Bitmap->Empty(); }

// Copies position and look but not the owner, so the receiver stays attached to its own item.
void TcxCustomViewInfoItem::Assign(TcxCustomViewInfoItem* source)
{
    DisplayRect = source->DisplayRect;
    ClipRect = source->ClipRect;
    Visible = source->Visible;
    ViewParams = source->ViewParams;
}

void TcxCustomViewInfoItem::Invalidate(bool recalculate)
{
    if (recalculate) DoCalculate();
    // ClipRect rather than DisplayRect is repainted, which leaves the parts outside the available
    // area alone.
    if (Visible) GetControl()->InvalidateRect(ClipRect, false);
}

TcxCustomControlViewInfo* TcxCustomViewInfoItem::GetControlViewInfo() { return GetControl()->ViewInfo(); }

TcxCustomLookAndFeelPainterClass TcxCustomViewInfoItem::GetPainterClass()
{
    return GetControl()->LookAndFeelPainter();
}

bool cxPtInViewInfoItem(TcxCustomViewInfoItem* item, const POINT& p)
{
    return item && item->Visible && PtInRect(&item->ClipRect, p);
}

// ---- edit cells --------------------------------------------------------------------------

TClass TcxEditCellViewInfo::StaticClass()
{
    return DefineClass<TcxEditCellViewInfo, TcxCustomViewInfoItem>("TcxEditCellViewInfo");
}

void TcxEditCellViewInfo::Destroy()
{
    TcxCustomInplaceEditContainer* item = GetEditContainer();
    // The hit test may still point to this cell and has to drop it before the memory goes. The
    // chain of checks covers teardown, when the item is going away or the control or its
    // controller is already absent.
    if (item && !item->IsDestroying() && item->EditingControl() && item->EditingControl()->Controller())
        item->EditingControl()->Controller()->HitTestController()->DestroyingItem(this);
    SetViewInfo(nullptr);
    FreeViewData();
    TcxCustomViewInfoItem::Destroy();
}

void TcxEditCellViewInfo::FreeViewData()
{
    // A shared view data belongs to the column, so the cell just forgets the pointer; freeing it
    // here would pull it from under the column's other cells.
    if (viewDataOwned_ && viewData_) viewData_->Free();
    viewData_ = nullptr;
    viewDataOwned_ = false;
}

void TcxEditCellViewInfo::SetViewData(TcxCustomEditViewData* viewData, bool owned)
{
    // The same object may come in again with another ownership flag. Going on to FreeViewData
    // would then free an owned object and store the dead pointer.
    if (viewData == viewData_) {
        viewDataOwned_ = owned;
        return;
    }
    FreeViewData();
    viewData_ = viewData;
    viewDataOwned_ = owned;
}

// A shared view data is the column's: the column makes it anew when its
// data or properties change, and a cell is laid out again only later, so
// a hot cell read before that reads the new one.
TcxCustomEditViewData* TcxEditCellViewInfo::ViewData()
{
    TcxCustomInplaceEditContainer* item = viewData_ && !viewDataOwned_ ? GetEditContainer() : nullptr;
    // A cell with shared data but no item falls back on the stored pointer.
    return item ? item->EditViewData() : viewData_;
}

// Takes ownership: the previous view info is freed here, and Destroy releases the last one by
// passing null. Passing the current one again changes nothing, as freeing it first would leave a
// dangling pointer.
void TcxEditCellViewInfo::SetViewInfo(TcxCustomEditViewInfo* viewInfo)
{
    if (viewInfo_ == viewInfo) return;
    if (viewInfo_) viewInfo_->Free();
    viewInfo_ = viewInfo;
}

// Derives three rectangles: the cell, the content inside its borders, and the editor inside the
// content offset. With display {0,0,100,20} fully available, right and bottom borders and the
// default offset of 1, ContentRect is {0,0,99,19} and EditRect {1,1,98,18}. ContentRect comes from
// the unclipped cell, EditRect from the clipped part.
void TcxEditCellViewInfo::CheckClipping(const RECT& displayRect, const RECT& availableRect)
{
    TcxCustomViewInfoItem::CheckClipping(displayRect, availableRect);
    ContentRect = DisplayRect;
    const RECT offset = ContentOffset();
    RECT edit = ClipRect;
    if (!Borders.Empty()) {
        if (Borders.Contains(bLeft)) ++ContentRect.left;
        if (Borders.Contains(bTop)) ++ContentRect.top;
        if (Borders.Contains(bRight)) --ContentRect.right;
        if (Borders.Contains(bBottom)) --ContentRect.bottom;
        // When just border pixels of the cell are in view there is no room for the editor, so
        // EditRect is emptied and the offset is not applied.
        if (!IntersectRect(&edit, &ContentRect, &ClipRect)) {
            EditRect = RECT{};
            return;
        }
    }
    EditRect = RECT{edit.left + offset.left, edit.top + offset.top, edit.right - offset.right, edit.bottom - offset.bottom};
}

void TcxEditCellViewInfo::SetBounds(const RECT& displayRect, const RECT& availableRect)
{
    // Clipping comes first, so the item finds the new rectangles when DoCalculate hands it the
    // cell.
    CheckClipping(displayRect, availableRect);
    DoCalculate();
}

TcxEditingControl* TcxEditCellViewInfo::GetControl()
{
    TcxCustomInplaceEditContainer* item = GetEditContainer();
    return item ? item->EditingControl() : nullptr;
}

void TcxEditCellViewInfo::Construct(TObject* owner)
{
    // An owner that is not an edit container leaves null here; GetControl then returns null and
    // DoCalculate does nothing.
    ownerItem_ = As<TcxCustomInplaceEditContainer>(owner);
    TcxCustomViewInfoItem::Construct(owner);
}

TcxCustomInplaceEditContainer* TcxEditCellViewInfo::GetEditContainer() { return ownerItem_; }

void TcxEditCellViewInfo::DoCalculate()
{
    TcxCustomInplaceEditContainer* item = GetEditContainer();
    if (!item) return;
    // With automatic height, CalculateEditHeight has to initialise the view info before it can
    // measure, so that step is not repeated here. A caller that lays out an auto-height cell must
    // therefore have measured it first.
    if (!IsAutoHeight()) item->InitEditViewInfo(this);
    // The point (-1, -1) stands for a mouse that is not over the cell, so the layout starts
    // without a hot element.
    item->CalculateEditViewInfo(Value, this, POINT{-1, -1});
}

// Geometry and borders are copied, while Value, Properties, the view data and the view info are
// not. The two cells thus never end up freeing the same editor objects.
void TcxEditCellViewInfo::Assign(TcxCustomViewInfoItem* source)
{
    TcxCustomViewInfoItem::Assign(source);
    if (auto* cell = cxAssignSourceAs(this, source)) {
        EditRect = cell->EditRect;
        ContentRect = cell->ContentRect;
        Borders = cell->Borders;
    }
}

int TcxEditCellViewInfo::CalculateEditHeight()
{
    // With fixed heights the answer is the control's common default, and the cell's content is not
    // looked at.
    if (!IsAutoHeight()) return GetControlViewInfo()->DefaultEditHeight();
    GetEditContainer()->InitEditViewInfo(this);
    return GetEditContainer()->GetEditHeight(this);
}

// Stores the new height whether or not it differs, and reports the difference. A cell going from
// 17 to 34 keeps 34 and returns true; a second call with 34 and 34 returns false.
bool TcxEditCellViewInfo::ChangedHeight(int prevHeight, int height)
{
    height_ = height;
    return prevHeight != height;
}

// Returns true when an auto-height cell has changed its height. In that case the cell is neither
// recalculated nor repainted here, because its bounds no longer fit and the caller has to lay it
// out again. Without recalculation only the look is passed on to the existing view info, and its
// geometry stays.
bool TcxEditCellViewInfo::Refresh(bool recalculate)
{
    if (!GetEditContainer()) return false;
    bool changed = false;
    if (recalculate) {
        if (IsAutoHeight()) changed = ChangedHeight(height_, CalculateEditHeight());
        if (!changed) DoCalculate();
    } else if (viewInfo_) {
        ViewParams = GetEditViewParams();
        viewInfo_->Font = ViewParams.Font;
        viewInfo_->TextColor = ViewParams.TextColor;
        viewInfo_->SetBackgroundColor(ViewParams.Color);
        viewInfo_->Transparent = IsTransparent();
    }
    if (!changed) Invalidate(false);
    return changed;
}

bool TcxEditCellViewInfo::GetFocused()
{
    TcxCustomInplaceEditContainer* item = GetEditContainer();
    TcxCustomControlController* controller = item ? item->GetController() : nullptr;
    if (!controller) return false;
    // Both tests are needed: the controller names the focused cell of this item, and the record
    // must also be the data controller's focused one.
    return controller->GetFocusedCellViewInfo(item) == this &&
           GetRecordIndex() == item->GetDataController()->GetFocusedRecordIndex();
}

Variant TcxEditCellViewInfo::GetDisplayValue()
{
    TcxCustomInplaceEditContainer* item = GetEditContainer();
    const int record = GetRecordIndex();
    // Valid records run from 0 to ValueCount - 1. With no values the range is 0 to -1, so even
    // record 0 yields Null.
    if (!item || !cxInRange(record, 0, item->ValueCount() - 1)) return Variant::Null();
    return item->GetDisplayValue(Properties, record);
}

TcxEditButtonTransparency TcxEditCellViewInfo::GetButtonTransparency()
{
    // The item's own setting decides first; a value other than eisbAlways and eisbNever leaves the
    // choice to the control's option, where ecsbFocused shows the buttons just for the focused
    // cell.
    switch (GetEditContainer()->Options()->ShowEditButtons()) {
    case eisbAlways: return ebtNone;
    case eisbNever: return ebtHideInactive;
    default: break;
    }
    switch (GetControl()->Options()->GetOptionsView()->ShowEditButtons()) {
    case ecsbAlways: return ebtNone;
    case ecsbFocused: return GetFocused() ? ebtNone : ebtHideInactive;
    default: return ebtHideInactive;
    }
}

TcxViewParams TcxEditCellViewInfo::GetEditViewParams() { return GetControl()->Styles()->GetBackgroundParams(); }

int TcxEditCellViewInfo::GetMaxLineCount()
{
    return GetControl()->Options()->GetOptionsView()->CellTextMaxLineCount();
}

hostlib::TColor TcxEditCellViewInfo::GetSelectedTextColor()
{
    // System colours are resolved to RGB before their bits are flipped, as flipping the index of a
    // system colour would be meaningless. 0xFF0000 becomes 0x00FFFF, and 0x000000 becomes
    // 0xFFFFFF.
    return static_cast<TColor>(ColorToRGB(ViewParams.TextColor) ^ 0xFFFFFF);
}

hostlib::TColor TcxEditCellViewInfo::GetSelectedBKColor()
{
    return static_cast<TColor>(ColorToRGB(ViewParams.Color) ^ 0xFFFFFF);
}

// The record index itself travels in the pointer value. It must be cast back to an integer and
// never dereferenced.
void* TcxEditCellViewInfo::GetViewInfoData() { return reinterpret_cast<void*>(static_cast<std::intptr_t>(GetRecordIndex())); }

bool TcxEditCellViewInfo::IsAutoHeight() { return GetControl()->Options()->GetOptionsView()->CellAutoHeight(); }

bool TcxEditCellViewInfo::IsEndEllipsis() { return GetControl()->Options()->GetOptionsView()->CellEndEllipsis(); }

bool TcxEditCellViewInfo::IsSupportedHotTrack()
{
    TcxEditingControl* control = GetControl();
    TcxCustomEditViewData* viewData = ViewData();
    // The control is tested before its design state is read, and Properties and the view data
    // before the lines below use them.
    if (!control || control->IsDesigning() || !Properties || !viewData) return false;
    if (!Properties->GetSupportedOperations().Contains(esoHotTrack)) return false;
    TcxCustomEditStyle* style = viewData->Style();
    return style && style->LookAndFeel()->Painter()->IsButtonHotTrack();
}

POINT TcxEditCellViewInfo::GetOrigin()
{
    // Without an editor view info the corner of the visible part serves as the origin.
    if (!viewInfo_) return POINT{ClipRect.left, ClipRect.top};
    return POINT{viewInfo_->Bounds.left, viewInfo_->Bounds.top};
}

bool TcxEditCellViewInfo::IsNeedHint(TcxCanvas* canvas, const POINT& p, std::string& text, bool& isMultiLine,
                                     RECT& textRect, bool& isNeedOffsetHint)
{
    // These two outputs are reset before the early return, so a caller gets no stale text.
    // isMultiLine and textRect are left as they were when the cell is invisible or has no view
    // info.
    text.clear();
    isNeedOffsetHint = false;
    if (!Visible || !viewInfo_) return false;
    return viewInfo_->NeedShowHint(canvas, p, GetControl()->GetClientBounds(), text, isMultiLine, textRect);
}

void TcxEditCellViewInfo::UpdateHotTrackState(const POINT& p)
{
    if (!IsSupportedHotTrack() || !viewInfo_) return;
    // Keeps the look from before the mouse moved. CalculateEx rewrites viewInfo_ in place, and
    // Repaint receives both states; a copy taken after the calculation would hold no difference.
    hostlib::ObjectPtr<TcxCustomEditViewInfo> copy(
        CreateInstance<TcxCustomEditViewInfo>(Properties->GetViewInfoClass()));
    copy->Assign(viewInfo_);
    // The edit style belongs to the control, so it may still carry another cell's colours and has
    // to take this cell's before the calculation.
    cxAssignEditStyle(this);
    TcxCustomEditViewData* viewData = ViewData();
    viewData->ContentOffset = ContentOffset();
    viewData->CalculateEx(GetEditContainer()->GetControlCanvas(), ContentRect, p, cxmbNone, TShiftState{}, viewInfo_,
                          true);
    viewInfo_->Repaint(GetControl(), copy.get(), RECT{});
}

bool TcxEditCellViewInfo::Transparent() const { return viewInfo_ && viewInfo_->Transparent; }

void TcxEditCellViewInfo::SetTransparent(bool value)
{
    if (viewInfo_) viewInfo_->Transparent = value;
}

void cxAssignEditStyle(TcxEditCellViewInfo* cell)
{
    TcxCustomEditStyle* style = cell->GetControl()->EditStyle();
    style->BeginUpdate();
    {
        // The inner block ends the style's update before the cell's transparency is set below, and
        // does so even if a setter throws.
        quelvo::sys::ScopeGuard close([style] { style->EndUpdate(); });
        style->SetColor(cell->ViewParams.Color);
        if (cell->ViewParams.Font) style->SetFont(cell->ViewParams.Font);
        style->SetTextColor(cell->ViewParams.TextColor);
        style->SetButtonTransparency(cell->GetButtonTransparency());
        TcxContainerStyleValues values = style->AssignedValues();
        // The font is set on the style but not flagged as assigned, while colour and button
        // transparency are flagged explicitly.
        values.Exclude(csvFont);
        values.Include(csvColor);
        values.Include(csvButtonTransparency);
        style->SetAssignedValues(values);
    }
    if (cell->ViewInfo()) cell->ViewInfo()->Transparent = cell->IsTransparent();
}

// ---- painter ------------------------------------------------------------------------------

TClass TcxCustomControlPainter::StaticClass()
{
    return DefineClass<TcxCustomControlPainter, TObject>("TcxCustomControlPainter");
}

void TcxCustomControlPainter::Construct(TcxEditingControl* control)
{
    control_ = control;
    canvas_ = control->Canvas();
    savedFont_.reset(CreateObject<TFont>());
}

void TcxCustomControlPainter::Destroy()
{
    // The canvas draws on the bitmap's own canvas, so it has to go before the bitmap.
    bufferCanvas_.reset();
    buffer_.reset();
    savedFont_.reset();
    TObject::Destroy();
}

TcxCustomLookAndFeelPainterClass TcxCustomControlPainter::GetPainter() const { return control_->LookAndFeelPainter(); }

TcxCustomControlViewInfo* TcxCustomControlPainter::GetViewInfo() const { return control_->ViewInfo(); }

void TcxCustomControlPainter::SetBuffered(bool value)
{
    if (buffered_ == value) return;
    buffered_ = value;
    if (value) {
        // The bitmap is made before the canvas that wraps it, and the other branch releases them
        // in the reverse order.
        buffer_.reset(CreateObject<TBitmap>());
        bufferCanvas_.reset(new TcxCanvas(buffer_->Canvas()));
    } else {
        bufferCanvas_.reset();
        buffer_.reset();
    }
    if (GetViewInfo()) GetViewInfo()->Invalidate(false);
}

void TcxCustomControlPainter::Paint()
{
    TcxCanvas* controlCanvas = control_->Canvas();
    // Nothing is drawn when the client area lies wholly outside the region being repainted.
    if (!controlCanvas->RectVisible(GetViewInfo()->ClientRect())) return;
    if (buffered_) return PaintBuffered();
    // Set anew on each unbuffered paint, because SetCanvas can have pointed the painter elsewhere.
    canvas_ = controlCanvas;
    DoPaint();
}

void TcxCustomControlPainter::PaintBuffered()
{
    TcxCanvas* controlCanvas = control_->Canvas();
    // The bitmap follows the control's size at each paint, so a resize needs no handling of its
    // own.
    buffer_->SetSize(control_->Width(), control_->Height());
    // A full repaint clips to the whole client area; otherwise the bitmap takes the control's clip
    // region and just the damaged part is redrawn. The flag is cleared before painting, so a
    // request raised while painting stays for the next time.
    if (control_->FullRepaintNeeded()) {
        control_->SetFullRepaintNeeded(false);
        bufferCanvas_->SetClipRegion(new TcxRegion(GetViewInfo()->ClientRect()), roSet);
    } else {
        bufferCanvas_->SetClipRegion(controlCanvas->GetClipRegion(), roSet);
    }
    canvas_ = bufferCanvas_.get();
    // Runs when DoPaint ends, also by an exception: the painter goes back to the control's canvas,
    // and the bitmap is copied to the screen.
    quelvo::sys::ScopeGuard restore([this, controlCanvas] {
        canvas_ = controlCanvas;
        controlCanvas->Draw(0, 0, buffer_.get());
    });
    DoPaint();
}

// The base class paints the background alone; derived painters add the cells.
void TcxCustomControlPainter::DoPaint()
{
    canvas_->Brush()->Assign(GetViewInfo()->Brush());
    canvas_->FillRect(GetViewInfo()->ClientRect());
}

bool TcxCustomControlPainter::IsOnCanvas(TcxCustomViewInfoItem* item) const
{
    return item && item->Visible && canvas_->RectVisible(item->ClipRect);
}

// Readies an item for a custom-draw handler. There is a single set of saved values, so calls
// cannot be nested: a second item started before AfterCustomDraw would overwrite the first one's
// values.
void TcxCustomControlPainter::BeforeCustomDraw(TcxCustomViewInfoItem* item)
{
    savedParams_ = item->ViewParams;
    canvas_->AssignParams(item->ViewParams);
    // During the handler the item and its editor point to the canvas's font object, so a change
    // the handler makes to that font is seen through them too.
    item->ViewParams.Font = canvas_->Font();
    auto* cell = As<TcxEditCellViewInfo>(item);
    if (!cell || !cell->ViewInfo()) return;
    TcxCustomEditViewInfo* info = cell->ViewInfo();
    savedTextColor_ = info->TextColor;
    savedBackgroundColor_ = info->BackgroundColor();
    if (info->Font) savedFont_->Assign(info->Font);
    info->Font = canvas_->Font();
}

// DoCustomDraw calls this from a scope guard, so it also runs when the handler throws. It finishes
// before DoPaintEditCell does any default painting.
void TcxCustomControlPainter::AfterCustomDraw(TcxCustomViewInfoItem* item)
{
    item->ViewParams = savedParams_;
    auto* cell = As<TcxEditCellViewInfo>(item);
    if (!cell || !cell->ViewInfo()) return;
    TcxCustomEditViewInfo* info = cell->ViewInfo();
    info->Font = savedParams_.Font;
    info->TextColor = savedTextColor_;
    info->SetBackgroundColor(savedBackgroundColor_);
}

void TcxCustomControlPainter::DoPaintEditCell(TcxEditCellViewInfo* cell, bool isExcludeRect)
{
    // DoCustomDraw also returns true for a cell that is off the canvas, so such a cell is not
    // painted by the editor either.
    if (!DoCustomDraw(cell, control_->CellCustomDrawHandler) && cell->ViewInfo()) cell->ViewInfo()->PaintEx(canvas_);
    // Taking the cell out of the clip region keeps later fills, such as the background, from
    // painting over it.
    if (isExcludeRect) canvas_->ExcludeClipRect(cell->ClipRect);
}

// ---- control styles ------------------------------------------------------------------------

TClass TcxCustomControlStyles::StaticClass()
{
    return DefineClass<TcxCustomControlStyles, TcxStyles>("TcxCustomControlStyles", [](ClassBuilder<TcxCustomControlStyles>& b) {
        using S = TcxCustomControlStyles;
        b.Property("Background", &S::Background, &S::SetBackground);
        b.Property("Content", &S::Content, &S::SetContent);
        b.Property("Inactive", &S::Inactive, &S::SetInactive);
        b.Property("Selection", &S::Selection, &S::SetSelection);
        b.Property("StyleSheet", &S::StyleSheet, &S::SetStyleSheet);
        b.EventProperty("OnGetContentStyle", &S::OnGetContentStyle);
    });
}

void TcxCustomControlStyles::Construct(TPersistent* owner)
{
    // Styles are asked for their control at every cell; the owner never changes.
    control_ = As<TcxEditingControl>(owner);
    TcxStyles::Construct(owner);
    defaultStyle_.reset(CreateObject<TcxStyle>(static_cast<TComponent*>(nullptr)));
}

void TcxCustomControlStyles::Destroy()
{
    defaultStyle_.reset();
    TcxStyles::Destroy();
}

TcxEditingControl* TcxCustomControlStyles::GetControl() const { return control_; }

TcxCustomLookAndFeelPainterClass TcxCustomControlStyles::GetPainter() const
{
    TcxEditingControl* control = GetControl();
    return control ? control->LookAndFeelPainter() : TcxCustomLookAndFeelPainter::Class();
}

void TcxCustomControlStyles::GetDefaultViewParams(int index, void* data, TcxViewParams& params)
{
    TcxStyles::GetDefaultViewParams(index, data, params);
    // Indexes outside 0 to 3 belong to derived classes and keep what the base class filled in.
    if (index < ecs_Content || index > ecs_Selection) return;
    params.Bitmap = nullptr;
    if (TcxEditingControl* control = GetControl()) params.Font = control->Font();
    TcxCustomLookAndFeelPainterClass painter = GetPainter();
    switch (index) {
    case ecs_Inactive:
        params.Color = painter->DefaultInactiveColor();
        params.TextColor = painter->DefaultInactiveTextColor();
        break;
    case ecs_Selection:
        params.Color = painter->DefaultSelectionColor();
        params.TextColor = painter->DefaultSelectionTextColor();
        break;
    // Content and background share the same default colours.
    default:
        params.Color = painter->DefaultContentColor();
        params.TextColor = painter->DefaultContentTextColor();
        break;
    }
}

TcxViewParams TcxCustomControlStyles::GetBackgroundParams()
{
    TcxViewParams params;
    GetViewParams(ecs_Background, nullptr, nullptr, params);
    return params;
}

TcxViewParams TcxCustomControlStyles::GetSelectionParams()
{
    TcxEditingControl* control = GetControl();
    // Either the controller's or the control's own focus counts. Without both, or without a
    // control, the inactive colours are used.
    const bool focused = control && ((control->Controller() && control->Controller()->GetFocused()) || control->Focused());
    TcxViewParams params;
    GetViewParams(focused ? ecs_Selection : ecs_Inactive, nullptr, nullptr, params);
    return params;
}

TcxStyle* TcxCustomControlStyles::GetDefaultStyle(int index, void* data)
{
    TcxViewParams params;
    GetDefaultViewParams(index, data, params);
    defaultStyle_->SetColor(params.Color);
    if (params.Font) defaultStyle_->SetFont(params.Font);
    defaultStyle_->SetTextColor(params.TextColor);
    // The bitmap is left out of the assigned values, so this style does not claim to supply one.
    defaultStyle_->SetAssignedValues(TcxStyleValues{svColor, svFont, svTextColor});
    return defaultStyle_.get();
}

void TcxCustomControlStyles::Assign(TPersistent* source)
{
    if (auto* other = As<TcxCustomControlStyles>(source)) {
        // The four indexes are contiguous, from ecs_Content (0) to ecs_Selection (3); a new one
        // has to stay inside that range to be copied. A source of another class gets just the base
        // class's handling.
        for (int i = ecs_Content; i <= ecs_Selection; ++i) SetValue(i, other->GetValue(i));
    }
    TcxStyles::Assign(source);
    Changed(ecs_Content);
}

void TcxCustomControlStyles::Changed(int index)
{
    TcxStyles::Changed(index);
    // The control is null when the styles have some other owner; the change then stays within the
    // styles.
    if (TcxEditingControl* control = GetControl()) control->UpdateViewStyles();
}

// ---- item styles ----------------------------------------------------------------------------

TClass TcxEditContainerStyles::StaticClass()
{
    return DefineClass<TcxEditContainerStyles, TcxStyles>("TcxEditContainerStyles", [](ClassBuilder<TcxEditContainerStyles>& b) {
        b.Property("Content", &TcxEditContainerStyles::Content, &TcxEditContainerStyles::SetContent);
    });
}

void TcxEditContainerStyles::Construct(TPersistent* owner)
{
    container_ = As<TcxCustomInplaceEditContainer>(owner);
    TcxStyles::Construct(owner);
}

TcxCustomInplaceEditContainer* TcxEditContainerStyles::GetContainer() const { return container_; }

TcxEditingControl* TcxEditContainerStyles::GetControl() const
{
    TcxCustomInplaceEditContainer* item = GetContainer();
    return item ? item->EditingControl() : nullptr;
}

TcxCustomControlStyles* TcxEditContainerStyles::GetControlStyles() const
{
    TcxEditingControl* control = GetControl();
    return control ? control->Styles() : nullptr;
}

void TcxEditContainerStyles::Assign(TPersistent* source)
{
    // Just the content style is taken over here, and only from styles of the same kind.
    if (auto* other = As<TcxEditContainerStyles>(source)) SetContent(other->Content());
    TcxStyles::Assign(source);
}

void TcxEditContainerStyles::Changed(int index)
{
    TcxStyles::Changed(index);
    if (TcxEditingControl* control = GetControl()) control->UpdateViewStyles();
}

// ---- style resolution ------------------------------------------------------------------------

namespace {

// Fills the values that no earlier style has supplied and returns true once nothing is missing.
// What counts is whether a value is flagged as assigned, not what it is, so an assigned null
// bitmap also blocks the later styles.
bool TakeStyleValues(TcxStyle* style, TcxStyleValues& supplied, TcxViewParams& params)
{
    const TcxStyleValues assigned = style->AssignedValues();
    if (assigned.Contains(svColor) && !supplied.Contains(svColor)) {
        params.Color = style->Color();
        supplied.Include(svColor);
    }
    if (assigned.Contains(svFont) && !supplied.Contains(svFont)) {
        params.Font = style->Font();
        supplied.Include(svFont);
    }
    if (assigned.Contains(svTextColor) && !supplied.Contains(svTextColor)) {
        params.TextColor = style->TextColor();
        supplied.Include(svTextColor);
    }
    if (assigned.Contains(svBitmap) && !supplied.Contains(svBitmap)) {
        params.Bitmap = style->Bitmap();
        supplied.Include(svBitmap);
    }
    return supplied == cxAllStyleValues;
}

} // namespace

// If the first style assigns colour 0x0000FF and the second assigns 0xFF0000 and a font, the
// result has 0x0000FF, the second style's font, and the defaults' text colour and bitmap. The
// styles object must not be null unless the list supplies everything.
void cxStylesToViewParams(TcxCustomControlStyles* styles, int index, void* data,
                          std::initializer_list<TcxStyle*> styleList, TcxViewParams& params)
{
    params = TcxViewParams{nullptr, 0, nullptr, 0};
    TcxStyleValues supplied;
    for (TcxStyle* style : styleList) {
        // Gaps in the list are allowed, and a style being destroyed is passed over because its
        // values may already be gone.
        if (!style || style->ComponentState().Contains(csDestroying)) continue;
        if (TakeStyleValues(style, supplied, params)) return;
    }
    TcxViewParams defaults;
    // Reached only when something is missing, which saves working out the defaults for a complete
    // set.
    styles->GetDefaultViewParams(index, data, defaults);
    if (!supplied.Contains(svColor)) params.Color = defaults.Color;
    if (!supplied.Contains(svFont)) params.Font = defaults.Font;
    if (!supplied.Contains(svTextColor)) params.TextColor = defaults.TextColor;
    if (!supplied.Contains(svBitmap)) params.Bitmap = defaults.Bitmap;
}
