/*
 * Runs the floating customization window of a tree list, where hidden bands and columns appear as
 * painted headers that can be dragged out. The customizing object builds the form with its lists
 * and pages, shows it, and remembers its place and selection after a close. Each list box stores
 * header view infos as item objects, and its inner list box feeds mouse events through BeginDrag,
 * the drag object and DoEndDrag. The form's timer watches for lost activation while a drag runs. A
 * list box without a parent counts as unused, and several methods skip it on that test.
 */
#include "components/treelist/cxTLCustomizationForm.h"

#include <algorithm>

#include "components/foundation/cxGeometry.h"
#include "components/treelist/cxTLPainter.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using quelvo::sys::ScopeGuard;

// ---- the form -----------------------------------------------------------------------------------

TClass TcxTreeListCustomizationForm::StaticClass()
{
    return DefineClass<TcxTreeListCustomizationForm, TForm>("TcxTreeListCustomizationForm");
}

void TcxTreeListCustomizationForm::Construct(TComponent* owner)
{
    TForm::Construct(owner);
    timer_ = CreateObject<TTimer>(static_cast<TComponent*>(this));
    // The timer stays off outside a drag; StartDeactivationTimer turns it on and DoEndDrag turns
    // it off.
    timer_->SetEnabled(false);
    timer_->SetInterval(kDeactivationInterval);
    timer_->OnTimer = TNotifyEvent::Bind(this, &TcxTreeListCustomizationForm::DeactivationTimeHandler);
}

void TcxTreeListCustomizationForm::Destroy()
{
    // Forgetting the list first turns a late StopDeactivationTimer into a no-op while the form
    // goes down.
    listBox_ = nullptr;
    if (timer_) timer_->SetEnabled(false);
    TForm::Destroy();
}

// Remembers the list whose drag is running, so that a loss of activation can cancel it. The form
// tracks one list at a time: a later call replaces the earlier one.
void TcxTreeListCustomizationForm::StartDeactivationTimer(TcxTreeListItemsCustomizeListBox* listBox)
{
    listBox_ = listBox;
    timer_->SetEnabled(true);
}

// Another program or window took the activation: the drag from a list
// cannot see the mouse any more, so it ends without a drop.
void TcxTreeListCustomizationForm::DeactivationTimeHandler(TObject*)
{
    if (Screen->ActiveForm() != this) StopDeactivationTimer();
}

void TcxTreeListCustomizationForm::StopDeactivationTimer()
{
    if (!listBox_) return;
    // The guard repaints on the way out, after FinishDrag has ended the drag, even if that call
    // throws.
    ScopeGuard repaint([this] { Repaint(); });
    TcxTreeListItemsCustomizeListBox* listBox = listBox_;
    // Cleared before FinishDrag so that a nested call returns at the first test instead of ending
    // the same drag twice.
    listBox_ = nullptr;
    timer_->SetEnabled(false);
    listBox->FinishDrag(false);
}

// ---- the lists ------------------------------------------------------------------------------------

TClass TcxTreeListItemsCustomizeListBox::StaticClass()
{
    return DefineClass<TcxTreeListItemsCustomizeListBox, TcxListBox>("TcxTreeListItemsCustomizeListBox");
}

// Sets up one list for either bands or columns; the bands flag later selects both the items and
// their height. The mouse and key handlers go on the inner list box, so the points they receive
// are in its client coordinates, not the tree's.
void TcxTreeListItemsCustomizeListBox::Construct(TComponent* owner, TcxCustomTreeListControl* treeList, bool bands)
{
    TcxListBox::Construct(owner);
    treeList_ = treeList;
    bands_ = bands;
    Style()->SetHotTrack(false);
    SetListStyle(lbOwnerDrawVariable);
    SetOnMeasureItem(TcxListBoxMeasureItemEvent::Bind(this, &TcxTreeListItemsCustomizeListBox::MeasureItem));
    LookAndFeel()->SetMasterLookAndFeel(treeList->LookAndFeel());
    TcxInnerListBox* inner = InnerListBox();
    inner->OnMouseDown = TMouseEvent::FromFunction([this](TObject*, TMouseButton button, TShiftState, int x, int y) {
        if (button == mbLeft) InnerMouseDown(POINT{x, y});
    });
    inner->OnMouseMove = TMouseMoveEvent::FromFunction([this](TObject*, TShiftState, int x, int y) {
        InnerMouseMove(POINT{x, y});
    });
    inner->OnMouseUp = TMouseEvent::FromFunction([this](TObject*, TMouseButton, TShiftState, int, int) { InnerMouseUp(); });
    inner->OnKeyDown = TKeyEvent::FromFunction([this](TObject*, WORD& key, TShiftState) {
        // Escape matters only during a drag. The drop target is marked as not accepted before the
        // drag is cancelled.
        if (key != VK_ESCAPE || !dragObject_) return;
        if (dragObject_->DropInfo()) dragObject_->DropInfo()->Accepted = false;
        FinishDrag(false);
    });
}

void TcxTreeListItemsCustomizeListBox::Destroy()
{
    // A list freed in mid-drag still has to give back the cursor, the drag state and the tree's
    // update lock. EndDrag is used rather than FinishDrag, so the drop info is left untouched.
    if (dragObject_) EndDrag(false);
    TcxListBox::Destroy();
}

// Gives null for an index outside the list, including the -1 of an empty selection, so callers can
// pass ItemIndex() unchecked and test the result.
TcxTreeListHeaderViewInfo* TcxTreeListItemsCustomizeListBox::Header(int index) const
{
    if (index < 0 || index >= Items()->Count()) return nullptr;
    return As<TcxTreeListHeaderViewInfo>(Items()->Objects(index));
}

// Rebuilds the list from the tree's current bands or columns and keeps the selection by position,
// not by item. The guard closes the update block even if filling the list throws.
void TcxTreeListItemsCustomizeListBox::RefreshList()
{
    const int index = ItemIndex();
    TStrings* items = Items();
    items->BeginUpdate();
    {
        ScopeGuard end([items] { items->EndUpdate(); });
        items->Clear();
        if (bands_) {
            TcxTreeListBands* bands = treeList_->Bands();
            for (int i = 0; i < bands->Count(); ++i) {
                TcxTreeListBand* band = bands->Items(i);
                // An item must be invisible, not excluded by its Hidden option, and have view
                // info, because the stored object is the header taken from it. The text stays
                // empty since DrawItem paints from that header.
                if (!band->Visible() && !band->Options()->Hidden() && band->ViewInfo())
                    items->AddObject("", band->ViewInfo()->Header());
            }
        } else {
            for (int i = 0; i < treeList_->GetColumnCount(); ++i) {
                TcxTreeListColumn* column = treeList_->GetColumn(i);
                // Same conditions as for bands, plus a check that leaves out a column already
                // being destroyed, whose header must not enter the list.
                if (!column->Visibility() && !column->ColumnOptions()->Hidden() && column->ViewInfo() &&
                    !column->IsDestroying())
                    items->AddObject("", column->ViewInfo()->ColumnHeader());
            }
        }
    }
    // Clamps the old index to the shorter list: with index 4 and 3 items left it becomes 2. An
    // empty list gives -1, which means no selection.
    SetItemIndex(std::min(index, items->Count() - 1));
    Invalidate();
}

int TcxTreeListItemsCustomizeListBox::GetItemHeight(int)
{
    TcxTreeListViewInfo* layout = treeList_->TreeListViewInfo();
    const int height = bands_ ? layout->BandLineHeight : layout->HeaderLineHeight;
    // The layout can report a zero height; the list's own item height then stands in, so rows do
    // not collapse.
    return height > 0 ? height : ItemHeight();
}

void TcxTreeListItemsCustomizeListBox::MeasureItem(TcxListBox*, int index, int& height) { height = GetItemHeight(index); }

TcxCustomLookAndFeelPainterClass TcxTreeListItemsCustomizeListBox::GetPainter() { return treeList_->LookAndFeelPainter(); }

// Painted off screen like the header it stands for, then copied at once.
bool TcxTreeListItemsCustomizeListBox::DrawItem(TcxCanvas* canvas, int index, const RECT& rect, TOwnerDrawState)
{
    TcxTreeListHeaderViewInfo* header = Header(index);
    if (!header) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return true;
    ObjectPtr<TBitmap> bitmap(CreateObject<TBitmap>());
    bitmap->SetSize(width, height);
    // Must run before the font and colors are read from ViewParams in the ExtDrawHeader call
    // below.
    header->InitViewParams();
    const RECT bounds{0, 0, width, height};
    // When this painter draws header cells first, the bitmap is filled with the list's color
    // beforehand, so pixels the header leaves uncovered match the list.
    if (GetPainter()->HeaderDrawCellsFirst()) {
        bitmap->Canvas()->Brush()->SetColor(InnerListBox()->Color());
        bitmap->Canvas()->FillRect(bounds);
    }
    auto* painter = static_cast<TcxTreeListControlPainter*>(treeList_->GetPainter());
    TcxCanvas bitmapCanvas(bitmap->Canvas());
    TcxCanvas* saved = painter->Canvas();
    {
        // The painter is shared with the tree and bitmapCanvas is a local, so the old canvas must
        // come back before this block ends, also on an exception. Otherwise the tree would paint
        // through a dangling pointer.
        ScopeGuard restore([painter, saved] { painter->SetCanvas(saved); });
        painter->SetCanvas(&bitmapCanvas);
        RECT text = bounds;
        // Leaves a margin of 2 on each side: for a 100 by 20 item the text area runs from 2 to 98
        // and from 2 to 18.
        InflateRect(&text, -2, -2);
        painter->ExtDrawHeader(bounds, text, TcxNeighbors{}, cxBordersAll, cxbsNormal, header->GetAlignHorz(),
                               header->GetAlignVert(), header->GetState(2), header->GetState(1), header->GetText(),
                               header->ViewParams.Font, header->ViewParams.TextColor, header->ViewParams.Color);
    }
    canvas->Canvas()->Draw(rect.left, rect.top, bitmap.get());
    return true;
}

// Only records the pressed item and the point; the drag itself starts in InnerMouseMove. A press
// below the last item gives -1, which keeps later moves from starting one.
void TcxTreeListItemsCustomizeListBox::InnerMouseDown(const POINT& p)
{
    const int index = InnerListBox()->ItemAtPos(p, true);
    dragIndex_ = index;
    mouseDownPos_ = p;
}

void TcxTreeListItemsCustomizeListBox::InnerMouseMove(const POINT& p)
{
    if (dragObject_) {
        treeList_->SetDragAndDropState(ddsInProcess);
        // The drag object works in the tree's client coordinates, so the point goes from the inner
        // list to the screen and from there to the tree.
        const POINT client = treeList_->ScreenToClient(InnerListBox()->ClientToScreen(p));
        bool accepted = false;
        dragObject_->DoDragAndDrop(client, accepted);
        return;
    }
    if (dragIndex_ < 0) return;
    // Small movements within the pressed item still count as a click. Leaving the detection area
    // or reaching another item starts the drag.
    if (IsPointInDragDetectArea(mouseDownPos_, p.x, p.y) && InnerListBox()->ItemAtPos(p, true) == dragIndex_) return;
    // BeginDrag takes its header from ItemIndex(), so the pressed item has to be selected first,
    // even if the pointer is already over another one.
    SetItemIndex(dragIndex_);
    BeginDrag();
    dragIndex_ = -1;
}

// Ends the press. Without a drag it was a plain click and nothing else happens; after a drop the
// list is rebuilt, since the dragged item may no longer be hidden.
void TcxTreeListItemsCustomizeListBox::InnerMouseUp()
{
    dragIndex_ = -1;
    if (!dragObject_) return;
    FinishDrag(true);
    RefreshList();
}

// Hands the selected header to the tree's controller as the drag item and places it where its list
// row appears, expressed in tree client coordinates. With an origin of (300, 40), a row at (0, 20,
// 150, 40) becomes (300, 60, 450, 80).
void TcxTreeListItemsCustomizeListBox::InitDragAndDropObject()
{
    TcxTreeListHeaderViewInfo* header = Header(ItemIndex());
    if (!header) return;
    origin_ = treeList_->ScreenToClient(ClientToScreen(POINT{0, 0}));
    header->InitViewParams();
    treeList_->Controller()->SetDragItem(header);
    RECT r = ItemRect(ItemIndex());
    OffsetRect(&r, origin_.x, origin_.y);
    header->DisplayRect = r;
    header->TextRect = r;
    InflateRect(&header->TextRect, -2, -2);
    header->ClipRect = r;
    header->Visible = true;
}

// Starts a drag of the selected item, unless one is running or nothing is selected. The list owns
// the drag object; the customizing object gets a plain pointer that DoEndDrag clears. The header
// and the starting state are set before DoBeginDragAndDrop, and dragStarted_ is set last.
void TcxTreeListItemsCustomizeListBox::BeginDrag()
{
    if (dragObject_ || !Header(ItemIndex())) return;
    savedCursor_ = Screen->Cursor();
    dragObject_.reset(CreateObject<TcxTreeListDragAndDropObject>(static_cast<TcxControl*>(treeList_)));
    InitDragAndDropObject();
    treeList_->SetDragAndDropState(ddsStarting);
    if (TcxTreeListCustomizing* customizing = treeList_->Customizing()) customizing->SetDragObject(dragObject_.get());
    dragObject_->DoBeginDragAndDrop();
    if (auto* form = As<TcxTreeListCustomizationForm>(GetParentForm(this))) form->StartDeactivationTimer(this);
    dragStarted_ = true;
}

void TcxTreeListItemsCustomizeListBox::FinishDrag(bool accept) { DoEndDrag(accept, true); }

void TcxTreeListItemsCustomizeListBox::EndDrag(bool accept) { DoEndDrag(accept, false); }

// Common end of a drag, harmless when none is running. The accept flag and dragStarted_ decide
// whether the tree's changes are applied or cancelled; touchDropInfo tells whether a failed drag
// also marks the drop info as not accepted.
void TcxTreeListItemsCustomizeListBox::DoEndDrag(bool accept, bool touchDropInfo)
{
    if (!dragObject_) return;
    if (auto* form = As<TcxTreeListCustomizationForm>(GetParentForm(this))) form->DeactivationTimer()->SetEnabled(false);
    TcxCustomTreeListControl* treeList = treeList_;
    treeList->BeginUpdate();
    if (!accept) dragStarted_ = false;
    if (touchDropInfo && !dragStarted_ && dragObject_->DropInfo()) dragObject_->DropInfo()->Accepted = false;
    {
        // Runs after DoEndDragAndDrop, even if it throws, because that call still needs the drag
        // object. A refused drag has dragStarted_ false and ends in CancelUpdate, an accepted one
        // that had started in EndUpdate; either way the BeginUpdate above is balanced.
        ScopeGuard done([this, treeList] {
            dragObject_.reset();
            if (TcxTreeListCustomizing* customizing = treeList->Customizing()) customizing->SetDragObject(nullptr);
            Screen->SetCursor(savedCursor_);
            treeList->SetDragAndDropState(ddsNone);
            if (dragStarted_) treeList->EndUpdate();
            else treeList->CancelUpdate();
        });
        dragObject_->DoEndDragAndDrop(accept);
    }
    treeList->Controller()->EndDragAndDrop(accept);
}

void TcxTreeListItemsCustomizeListBox::FocusChanged()
{
    TcxListBox::FocusChanged();
    // Focus may pass between this control and its inner list box, so the drag is cancelled only
    // when neither has it.
    if (!Focused() && !InnerListBox()->Focused() && dragObject_) FinishDrag(false);
}

void TcxTreeListItemsCustomizeListBox::WndProc(TMessage& message)
{
    TcxListBox::WndProc(message);
    // Windows sends this message to make a window give up modes such as mouse capture, without
    // which the drag could not follow the mouse.
    if (message.Msg == WM_CANCELMODE && dragObject_) FinishDrag(false);
}

void TcxTreeListItemsCustomizeListBox::Resize()
{
    TcxListBox::Resize();
    // Headers are painted across the full row width, so a new size requires repainting whole rows,
    // not just the uncovered strip.
    InnerListBox()->Invalidate();
}

// ---- the customizing object -------------------------------------------------------------------------

TClass TcxTreeListCustomizing::StaticClass()
{
    return DefineClass<TcxTreeListCustomizing, TcxOwnedInterfacedPersistent>("TcxTreeListCustomizing");
}

void TcxTreeListCustomizing::Construct(TPersistent* owner) { TcxOwnedInterfacedPersistent::Construct(owner); }

void TcxTreeListCustomizing::Destroy()
{
    hostlib::DestroyStep(this, [this] { SetVisible(false); });
    // Still needed after SetVisible(false), which returns early when the user has already closed
    // the form; the hidden form and its controls then remain to be freed.
    ReleaseControls();
    TcxOwnedInterfacedPersistent::Destroy();
}

TcxCustomTreeListControl* TcxTreeListCustomizing::TreeList() const
{
    return static_cast<TcxCustomTreeListControl*>(GetOwner());
}

void TcxTreeListCustomizing::Assign(TPersistent* source)
{
    auto* other = As<TcxTreeListCustomizing>(source);
    if (!other) return TcxOwnedInterfacedPersistent::Assign(source);
    // The row count goes first because showing may build the form, whose height is computed from
    // rowCount_.
    SetRowCount(other->RowCount());
    SetVisible(other->Visible());
}

// Not a plain getter: it also lowers visible_ when the form is gone or hidden. A true result
// guarantees that form_ is set.
bool TcxTreeListCustomizing::Visible()
{
    visible_ = visible_ && form_ && form_->Visible();
    return visible_;
}

// There must be something to list: either bands are shown and the box is not the simple one, or
// headers are shown and columns exist. With the simple box and headers off, the result is false.
bool TcxTreeListCustomizing::CanShow()
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListOptionsView* view = treeList->OptionsView();
    return (treeList->Bands()->Count() > 0 && view->Bands() && !view->SimpleCustomizeBox()) ||
           (view->Headers() && treeList->GetColumnCount() > 0);
}

// Showing is silently refused when CanShow() is false. Hiding through here frees the form and its
// lists, whereas closing the window by hand only hides them.
void TcxTreeListCustomizing::SetVisible(bool value)
{
    if (value == visible_) return;
    if (value) {
        if (!CanShow()) return;
        visible_ = true;
        CreateControls();
    } else {
        visible_ = false;
        ReleaseControls();
    }
}

void TcxTreeListCustomizing::CreateCustomizingForm()
{
    TcxCustomTreeListControl* treeList = TreeList();
    // Created without an owner, so no component frees it; ReleaseControls has to.
    form_ = CreateObject<TcxTreeListCustomizationForm>(static_cast<TComponent*>(nullptr));
    form_->SetCustomizing(this);
    form_->SetCaption(scxStr(scxCustomizeCaption));
    form_->SetBorderStyle(bsSizeToolWin);
    form_->SetBorderIcons(TBorderIcons{biSystemMenu});
    form_->SetFormStyle(fsStayOnTop);
    form_->Font()->Assign(treeList->Font());
    const SIZE delta = SizeDelta();
    form_->SetClientWidth(delta.cx * cxTextWidth(form_->Font(), "0"));
    lineHeight_ = delta.cy + cxTextHeight(form_->Font(), "Wg");
    // One line more than rowCount_: 10 rows at a line height of 18 give a client height of 198.
    form_->SetClientHeight(lineHeight_ * (rowCount_ + 1));
    form_->SetColor(clBtnFace);
    form_->OnActivate = TNotifyEvent::Bind(this, &TcxTreeListCustomizing::FormActivate);
    form_->OnClose = TCloseEvent::Bind(this, &TcxTreeListCustomizing::Close);
    form_->OnShow = TNotifyEvent::Bind(this, &TcxTreeListCustomizing::VisibleChanged);
    form_->OnHide = TNotifyEvent::Bind(this, &TcxTreeListCustomizing::VisibleChanged);
    if (HMENU menu = GetSystemMenu(form_->Handle(), FALSE)) {
        // The higher position is deleted first; the other way round, removing entry 5 would shift
        // the entry meant by 7.
        DeleteMenu(menu, 7, MF_BYPOSITION);
        DeleteMenu(menu, 5, MF_BYPOSITION);
        for (UINT command : {SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE}) DeleteMenu(menu, command, MF_BYCOMMAND);
    }
}

void TcxTreeListCustomizing::CreateControls()
{
    // A form hidden by Close still has its lists and pages in place, so it is only shown again.
    if (form_) {
        ShowCustomizingForm();
        return;
    }
    CreateCustomizingForm();
    TcxCustomTreeListControl* treeList = TreeList();
    bandsListBox_ = CreateObject<TcxTreeListItemsCustomizeListBox>(static_cast<TComponent*>(form_), treeList, true);
    columnsListBox_ = CreateObject<TcxTreeListItemsCustomizeListBox>(static_cast<TComponent*>(form_), treeList, false);
    pageControl_ = CreateObject<TPageControl>(static_cast<TComponent*>(form_));
    pageControl_->SetHotTrack(true);
    bandsSheet_ = CreateObject<TTabSheet>(static_cast<TComponent*>(form_));
    bandsSheet_->SetCaption(scxStr(scxBandsCaption));
    bandsSheet_->SetPageControl(pageControl_);
    columnsSheet_ = CreateObject<TTabSheet>(static_cast<TComponent*>(form_));
    columnsSheet_->SetCaption(scxStr(scxColumnsCaption));
    columnsSheet_->SetPageControl(pageControl_);
    AdjustControls();
}

void TcxTreeListCustomizing::PlaceListBox(TcxTreeListItemsCustomizeListBox* listBox, TWinControl* parent)
{
    listBox->SetParent(parent);
    listBox->SetAlign(alClient);
    listBox->SetParentFont(true);
    listBox->SetParentColor(true);
}

// Chooses the layout by giving parents: the simple box, or a tree without bands shown, puts the
// column list straight on the form; otherwise each list gets its own page. Without columns the
// column list stays parentless and is skipped elsewhere.
void TcxTreeListCustomizing::AdjustControls()
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListOptionsView* view = treeList->OptionsView();
    const bool hasColumns = treeList->GetColumnCount() > 0;
    if (view->SimpleCustomizeBox() || !view->Bands()) {
        if (hasColumns) PlaceListBox(columnsListBox_, form_);
    } else {
        pageControl_->SetParent(form_);
        pageControl_->SetAlign(alClient);
        PlaceListBox(bandsListBox_, bandsSheet_);
        if (hasColumns) PlaceListBox(columnsListBox_, columnsSheet_);
    }
    ShowCustomizingForm();
}

void TcxTreeListCustomizing::ValidateListBox(TcxTreeListItemsCustomizeListBox* listBox, int index)
{
    if (!listBox || !listBox->Parent()) return;
    listBox->RefreshList();
    // Restores a remembered selection if it still fits. With 3 items, index 3 or -1 is ignored and
    // the selection left by RefreshList stands.
    if (index >= 0 && index < listBox->Count()) listBox->SetItemIndex(index);
}

void TcxTreeListCustomizing::ShowCustomizingForm()
{
    // Both coordinates must equal kNoPosition for the place to count as unset. The form then goes
    // to the bottom right corner of the tree's parent form, or of the tree itself if it has none.
    if (lastPosition_.x == kNoPosition.x && lastPosition_.y == kNoPosition.y) {
        TcxCustomTreeListControl* treeList = TreeList();
        TControl* anchor = GetParentForm(treeList);
        if (!anchor) anchor = treeList;
        RECT r = anchor->BoundsRect();
        // Bounds are relative to the parent, so a parented anchor is moved to screen coordinates;
        // those of a top-level form already are.
        if (anchor->Parent()) {
            const POINT topLeft = anchor->Parent()->ClientToScreen(POINT{r.left, r.top});
            OffsetRect(&r, topLeft.x - r.left, topLeft.y - r.top);
        }
        // Keeps the form from starting off the left edge: a right edge of 150 and a width of 200
        // give 0, not -50.
        form_->SetLeft(std::max<int>(0, r.right - form_->Width()));
        form_->SetTop(std::max<int>(0, r.bottom - form_->Height()));
    } else {
        form_->SetLeft(lastPosition_.x);
        form_->SetTop(lastPosition_.y);
    }
    ValidateListBox(bandsListBox_, lastBandIndex_);
    ValidateListBox(columnsListBox_, lastColumnIndex_);
    form_->Show();
}

void TcxTreeListCustomizing::RememberPlace()
{
    if (!form_) return;
    lastPosition_ = POINT{form_->Left(), form_->Top()};
}

// Saves the place and both selections for the next show, with -1 for an unused list. The caHide
// action keeps the form alive, so CreateControls can reuse it.
void TcxTreeListCustomizing::Close(TObject*, TCloseAction& action)
{
    RememberPlace();
    lastBandIndex_ = bandsListBox_ && bandsListBox_->Parent() ? bandsListBox_->ItemIndex() : -1;
    lastColumnIndex_ = columnsListBox_ && columnsListBox_->Parent() ? columnsListBox_->ItemIndex() : -1;
    action = caHide;
    visible_ = false;
    TreeList()->DoOnCustomizationVisibleChanged();
}

void TcxTreeListCustomizing::VisibleChanged(TObject*) { TreeList()->DoOnCustomizationVisibleChanged(); }

void TcxTreeListCustomizing::LookAndFeelChanged() { Update(); }

void TcxTreeListCustomizing::Update()
{
    if (bandsListBox_) bandsListBox_->Invalidate();
    if (columnsListBox_) columnsListBox_->Invalidate();
    if (pageControl_) pageControl_->Invalidate();
}

// Rebuilds the contents of the lists in use, also while the form is hidden; Update, by contrast,
// only repaints.
void TcxTreeListCustomizing::Modified()
{
    if (!form_) return;
    for (TcxTreeListItemsCustomizeListBox* listBox : {bandsListBox_, columnsListBox_})
        if (listBox && listBox->Parent()) listBox->RefreshList();
}

// Takes the form apart and frees it. The position is kept for a later form, but the remembered
// selections are reset. Does nothing without a form, so repeated calls are harmless.
void TcxTreeListCustomizing::ReleaseControls()
{
    if (!form_) return;
    RememberPlace();
    TcxTreeListCustomizationForm* form = form_;
    // Cleared first, so that anything calling back while the controls are freed finds no form.
    form_ = nullptr;
    // Children go before their parents: a VCL parent destroys the controls it contains, so freeing
    // the page control first would leave the list and sheet pointers dangling.
    for (TControl* control : std::initializer_list<TControl*>{columnsListBox_, bandsListBox_, columnsSheet_, bandsSheet_, pageControl_})
        if (control) control->Free();
    columnsListBox_ = bandsListBox_ = nullptr;
    columnsSheet_ = bandsSheet_ = nullptr;
    pageControl_ = nullptr;
    lastBandIndex_ = lastColumnIndex_ = -1;
    form->SetCustomizing(nullptr);
    // Release() defers the destruction, so the form can outlive this call and must not call back
    // into this object.
    form->OnClose = {};
    form->OnShow = {};
    form->OnHide = {};
    form->OnActivate = {};
    // Release() waits until pending form events are done, which suits a user action. While the
    // tree is being destroyed, the form is freed at once.
    if (TreeList()->ComponentState().Contains(csDestroying)) form->Free();
    else form->Release();
}

void TcxTreeListCustomizing::MakeBandSheetVisible()
{
    SetVisible(true);
    // The page control exists in the simple layout too, so the list's parent tells whether the
    // pages are in use. SetVisible may also have been refused, leaving the pointers null.
    if (pageControl_ && bandsListBox_ && bandsListBox_->Parent() == bandsSheet_) pageControl_->SetActivePage(bandsSheet_);
}

void TcxTreeListCustomizing::MakeColumnSheetVisible()
{
    SetVisible(true);
    if (pageControl_ && columnsListBox_ && columnsListBox_->Parent() == columnsSheet_)
        pageControl_->SetActivePage(columnsSheet_);
}

bool TcxTreeListCustomizing::PtInCustomizingBox(const POINT& screenPoint)
{
    // Visible() also ensures that form_ is not null before its bounds are read.
    if (!Visible()) return false;
    const RECT r = form_->BoundsRect();
    // PtInRect leaves out the right and bottom edges: with a right edge of 500, x = 499 is inside
    // and 500 is not.
    return PtInRect(&r, screenPoint) != 0;
}
