/*
 * Implements the base of a control that shows data in cells and edits them in place. The control
 * owns a list of items and a set of helpers: a data controller for the records, a controller for
 * input, focus and editing, and a view info that computes the layout and supplies the painter.
 * Input goes both to the inherited control and to the controller, data changes come in through
 * ControlUpdateData, and changes to looks or structure end in LayoutChanged, which recalculates
 * unless the control is locked. Since event handlers may free the control, many methods take an
 * alive token first and test it after each call that can raise one.
 */
#include "components/treelist/cxInplaceContainer.h"

#include "components/treelist/cxInplaceContainerControllers.h"
#include "components/treelist/cxInplaceContainerItems.h"
#include "components/treelist/cxInplaceContainerViewInfo.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

// The unnamed pointer only selects this overload by its type; its value is not used.
const TEnumInfo& EnumTypeInfo(TcxEditingControlEditShowButtons*)
{
    static const TEnumInfo info{"TcxEditingControlEditShowButtons", {"ecsbAlways", "ecsbFocused", "ecsbNever"}};
    return info;
}

// ---- unit helpers -----------------------------------------------------------------------

bool cxRange(int& value, int min, int max)
{
    if (cxInRange(value, min, max)) return true;
    // Reached only for a value out of range. With 0 to 10, a 12 becomes 10 and a -3 becomes 0, and
    // the false result tells the caller that the value was changed.
    value = value < min ? min : max;
    return false;
}

// Anything but the OK button counts as a refusal, closing the box included.
bool cxConfirmMessageBox(const std::string& text, const std::string& caption)
{
    return Application->MessageBox(text, caption, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void cxAbstractError() { hostlib::AbstractError(); }

// ---- owned persistents --------------------------------------------------------------------

TClass TcxOwnedPersistent::StaticClass()
{
    return DefineClass<TcxOwnedPersistent, TPersistent>("TcxOwnedPersistent");
}

TClass TcxOwnedInterfacedPersistent::StaticClass()
{
    return DefineClass<TcxOwnedInterfacedPersistent, TcxOwnedPersistent>("TcxOwnedInterfacedPersistent");
}

TClass TcxInterfacedCollectionItem::StaticClass()
{
    return DefineClass<TcxInterfacedCollectionItem, TCollectionItem>("TcxInterfacedCollectionItem");
}

void TcxInterfacedCollectionItem::Construct(TCollection* collection)
{
    TCollectionItem::Construct(collection);
    // Read once, at construction; an item made without a collection has no owner here.
    ownerInterface_ = collection ? collection->GetOwner() : nullptr;
}

// ---- option objects -------------------------------------------------------------------------

TClass TcxControlOptions::StaticClass()
{
    return DefineClass<TcxControlOptions, TcxOwnedPersistent>("TcxControlOptions");
}

// Null when there is no owner or it is not an editing control, so callers test the result.
TcxEditingControl* TcxControlOptions::EditingControl() const { return As<TcxEditingControl>(GetOwner()); }

// Asks for exactly the same class, so even a descendant is refused. The Assign methods rely on
// this before they cast the source.
bool TcxControlOptions::SameClass(TPersistent* source) const
{
    return source && source->ClassType() == ClassType();
}

TClass TcxControlOptionsView::StaticClass()
{
    return DefineClass<TcxControlOptionsView, TcxControlOptions>("TcxControlOptionsView", [](ClassBuilder<TcxControlOptionsView>& b) {
        using V = TcxControlOptionsView;
        b.Property("CellAutoHeight", &V::CellAutoHeight, &V::SetCellAutoHeight).Default(false);
        b.Property("CellEndEllipsis", &V::CellEndEllipsis, &V::SetCellEndEllipsis).Default(false);
        b.Property("CellTextMaxLineCount", &V::CellTextMaxLineCount, &V::SetCellTextMaxLineCount).Default(0);
        b.Property("ScrollBars", &V::ScrollBars, &V::SetScrollBars).Default(ssBoth);
        b.Property("ShowEditButtons", &V::ShowEditButtons, &V::SetShowEditButtons).Default(ecsbNever);
    });
}

// Lays the control out at once, or only marks the layout stale if the control is locked.
void TcxControlOptionsView::Changed()
{
    if (TcxEditingControl* control = EditingControl()) control->LayoutChanged();
}

TScrollStyle TcxControlOptionsView::ScrollBars() const
{
    // The control holds this value and the option object keeps no copy. Without a control the
    // answer is the default declared for the property.
    TcxEditingControl* control = EditingControl();
    return control ? control->ScrollBars() : ssBoth;
}

void TcxControlOptionsView::SetScrollBars(TScrollStyle value)
{
    // Without a control there is nowhere to keep the value, and it is dropped.
    if (TcxEditingControl* control = EditingControl()) control->SetScrollBars(value);
}

void TcxControlOptionsView::Assign(TPersistent* source)
{
    if (!SameClass(source)) return TcxControlOptions::Assign(source);
    auto* v = static_cast<TcxControlOptionsView*>(source);
    // Copied through the setters rather than field by field, so that the target's control hears of
    // the changes; ScrollBars in particular lives in the control.
    SetCellAutoHeight(v->CellAutoHeight());
    SetCellEndEllipsis(v->CellEndEllipsis());
    SetCellTextMaxLineCount(v->CellTextMaxLineCount());
    SetScrollBars(v->ScrollBars());
    SetShowEditButtons(v->ShowEditButtons());
}

TClass TcxControlOptionsData::StaticClass()
{
    return DefineClass<TcxControlOptionsData, TcxControlOptions>("TcxControlOptionsData", [](ClassBuilder<TcxControlOptionsData>& b) {
        using D = TcxControlOptionsData;
        b.Property("CancelOnExit", &D::CancelOnExit, &D::SetCancelOnExit).Default(true);
        b.Property("Editing", &D::Editing, &D::SetEditing).Default(true);
    });
}

void TcxControlOptionsData::SetEditing(bool value)
{
    if (editing_ == value) return;
    // Stored before the editor is closed, so that code run by the closing already sees editing
    // switched off.
    editing_ = value;
    TcxEditingControl* control = EditingControl();
    // Switching editing off also ends an edit under way. The controller can be null, as the
    // extended control makes its options before its helpers and frees them after.
    if (!value && control && control->Controller()) control->Controller()->SetEditingItem(nullptr);
    Changed();
}

void TcxControlOptionsData::Assign(TPersistent* source)
{
    if (!SameClass(source)) return TcxControlOptions::Assign(source);
    auto* d = static_cast<TcxControlOptionsData*>(source);
    // Written straight to the field because nothing has to react to it, while Editing needs its
    // setter to close an open editor.
    cancelOnExit_ = d->CancelOnExit();
    SetEditing(d->Editing());
}

TClass TcxControlOptionsBehavior::StaticClass()
{
    return DefineClass<TcxControlOptionsBehavior, TcxControlOptions>("TcxControlOptionsBehavior", [](ClassBuilder<TcxControlOptionsBehavior>& b) {
        using B = TcxControlOptionsBehavior;
        b.Property("AlwaysShowEditor", &B::AlwaysShowEditor, &B::SetAlwaysShowEditor).Default(false);
        b.Property("CellHints", &B::CellHints, &B::SetCellHints).Default(false);
        b.Property("FocusCellOnCycle", &B::FocusCellOnCycle, &B::SetFocusCellOnCycle).Default(false);
        b.Property("GoToNextCellOnEnter", &B::GoToNextCellOnEnter, &B::SetGoToNextCellOnEnter).Default(false);
        b.Property("GoToNextCellOnTab", &B::GoToNextCellOnTab, &B::SetGoToNextCellOnTab).Default(false);
        b.Property("ImmediateEditor", &B::ImmediateEditor, &B::SetImmediateEditor).Default(true);
        b.Property("IncSearch", &B::IncSearch, &B::SetIncSearch).Default(false);
        b.Property("IncSearchItem", &B::IncSearchItem, &B::SetIncSearchItem);
    });
}

// Behaviour does not affect cell positions, so the change goes to the controller instead of
// causing a layout.
void TcxControlOptionsBehavior::Changed()
{
    TcxEditingControl* control = EditingControl();
    if (control && control->Controller()) control->Controller()->BehaviorChanged();
}

void TcxControlOptionsBehavior::SetGoToNextCellOnTab(bool value)
{
    if (goToNextCellOnTab_ == value) return;
    goToNextCellOnTab_ = value;
    if (TcxEditingControl* control = EditingControl()) {
        // The window gets the Tab key only if its key set asks for it; otherwise Tab moves the
        // focus to the next control. The set is read, altered and written back so that the other
        // keys stay: arrows and characters become arrows, characters and Tab.
        TcxKeys keys = control->Keys();
        if (value) keys.Include(kTab);
        else keys.Exclude(kTab);
        control->SetKeys(keys);
    }
    Changed();
}

void TcxControlOptionsBehavior::CancelIncSearching()
{
    TcxEditingControl* control = EditingControl();
    if (control && control->Controller()) control->Controller()->CancelIncSearching();
}

void TcxControlOptionsBehavior::SetIncSearch(bool value)
{
    if (incSearch_ == value) return;
    incSearch_ = value;
    // Switching the option on starts nothing; switching it off ends a search in progress.
    if (!value) CancelIncSearching();
}

void TcxControlOptionsBehavior::SetIncSearchItem(TcxCustomInplaceEditContainer* value)
{
    if (incSearchItem_ == value) return;
    // Ends the running search while incSearchItem_ still names the item it was working on.
    CancelIncSearching();
    incSearchItem_ = value;
}

void TcxControlOptionsBehavior::Assign(TPersistent* source)
{
    if (!SameClass(source)) return TcxControlOptions::Assign(source);
    auto* b = static_cast<TcxControlOptionsBehavior*>(source);
    // IncSearch and IncSearchItem keep the target's own values; the latter points to an item, and
    // items belong to one control.
    SetAlwaysShowEditor(b->AlwaysShowEditor());
    SetCellHints(b->CellHints());
    SetFocusCellOnCycle(b->FocusCellOnCycle());
    SetFocusFirstCellOnNewRecord(b->FocusFirstCellOnNewRecord());
    SetGoToNextCellOnEnter(b->GoToNextCellOnEnter());
    SetGoToNextCellOnTab(b->GoToNextCellOnTab());
    SetImmediateEditor(b->ImmediateEditor());
}

// ---- editing control: life -------------------------------------------------------------------

TClass TcxEditingControl::StaticClass()
{
    return DefineClass<TcxEditingControl, TcxControl>("TcxEditingControl", [](ClassBuilder<TcxEditingControl>& b) {
        b.Property("BorderStyle", &TcxEditingControl::BorderStyle, &TcxEditingControl::SetBorderStyle)
            .Default(cxcbsDefault);
        b.Property("Styles", &TcxEditingControl::Styles, &TcxEditingControl::SetStyles);
    });
}

void TcxEditingControl::Construct(TComponent* owner)
{
    TcxControl::Construct(owner);
    // Made before the helpers, since they are handed the control and may ask for its items while
    // they are being built.
    items_.reset(CreateObject<TList>());
    CreateSubClasses();
    // Tab is left out at first; SetGoToNextCellOnTab adds it when wanted.
    SetKeys(TcxKeys{kArrows, kChars});
    SetBorderStyle(cxcbsDefault);
    SetDragCursor(crDefault);
}

void TcxEditingControl::Destroy()
{
    // Mouse tracking and the drag hook reach the control from outside, so they end before anything
    // is taken apart.
    EndMouseTracking(&mouseTracker_);
    FinishDragImages();
    // Items that outlive the control must not reach back into it.
    for (int i = 0; i < ItemCount(); ++i) Items(i)->ForgetEditingControl();
    DestroySubClasses();
    items_.reset();
    TcxControl::Destroy();
}

// Called from Construct and not from a C++ constructor, so the class getters overridden by
// descendants take effect. The order matters: the view info comes last because RecreateViewInfo
// uses the controller.
void TcxEditingControl::CreateSubClasses()
{
    styles_.reset(CreateInstance<TcxCustomControlStyles>(GetControlStylesClass(), static_cast<TPersistent*>(this)));
    brushCache_.reset(CreateObject<TcxBrushCache>());
    editStyle_.reset(CreateInstance<TcxCustomEditStyle>(GetEditStyleClass(), static_cast<TPersistent*>(nullptr), true));
    // Makes the in-place editors follow the look of the control.
    editStyle_->LookAndFeel()->SetMasterLookAndFeel(LookAndFeel());
    controller_.reset(CreateInstance<TcxCustomControlController>(GetControllerClass(), this));
    dataController_.reset(CreateInstance<TcxControlDataController>(GetDataControllerClass(), static_cast<TComponent*>(this)));
    RecreateViewInfo();
}

// The view info goes first, after which a call to LayoutChanged no longer finds anything to mark.
// Messages can still arrive once the controller is gone, which is why many handlers test
// controller_.
void TcxEditingControl::DestroySubClasses()
{
    viewInfo_.reset();
    brushCache_.reset();
    controller_.reset();
    editStyle_.reset();
    dataController_.reset();
    styles_.reset();
}

void TcxEditingControl::RecreateViewInfo()
{
    // The controller closes the editor and clears its state before the old view info is freed, so
    // that it does not keep hold of parts that are about to go.
    if (controller_) {
        controller_->SetEditingItem(nullptr);
        controller_->Clear();
    }
    // Reset on its own first, so that the old view info is destroyed before the new one is
    // constructed; a single reset would have both alive for a moment.
    viewInfo_.reset();
    viewInfo_.reset(CreateInstance<TcxCustomControlViewInfo>(GetViewInfoClass(), this));
}

// These getters are the extension points. An override has to return the class named here or a
// descendant of it, because CreateSubClasses and RecreateViewInfo store the new object under that
// base type.
TClass TcxEditingControl::GetControllerClass() { return TcxCustomControlController::StaticClass(); }
TClass TcxEditingControl::GetControlStylesClass() { return TcxCustomControlStyles::StaticClass(); }
TClass TcxEditingControl::GetDataControllerClass() { return TcxControlDataController::StaticClass(); }
TClass TcxEditingControl::GetDragImageHelperClass() { return TcxDragImageHelper::StaticClass(); }
TClass TcxEditingControl::GetEditStyleClass() { return TcxEditStyle::StaticClass(); }
TClass TcxEditingControl::GetEditingControllerClass() { return TcxEditingController::StaticClass(); }
TClass TcxEditingControl::GetHitTestControllerClass() { return TcxCustomHitTestController::StaticClass(); }
TClass TcxEditingControl::GetHotTrackControllerClass() { return TcxHotTrackController::StaticClass(); }
TClass TcxEditingControl::GetViewInfoClass() { return TcxCustomControlViewInfo::StaticClass(); }
TClass TcxEditingControl::GetPainterClass() { return TcxCustomControlPainter::StaticClass(); }

// Descendants have to override this: the base has no options to give, and HasDragDropImages uses
// the result without a test.
IcxEditingControlOptions* TcxEditingControl::GetOptions() { cxAbstractError(); }

bool TcxEditingControl::HasDragDropImages() { return GetOptions()->GetOptionsBehavior()->DragDropText(); }

TcxCustomInplaceEditContainer* TcxEditingControl::Items(int index) const
{
    return static_cast<TcxCustomInplaceEditContainer*>(items_->Items(index));
}

// The painter is reached through the view info, so it is null until that exists and may differ
// after RecreateViewInfo. Ask for it each time instead of storing it.
TcxCustomControlPainter* TcxEditingControl::GetPainter() const { return viewInfo_ ? viewInfo_->Painter() : nullptr; }

bool TcxEditingControl::BufferedPaint() const { return GetPainter() && GetPainter()->Buffered(); }

void TcxEditingControl::SetBufferedPaint(bool value)
{
    if (TcxCustomControlPainter* painter = GetPainter()) painter->SetBuffered(value);
}

// Copies the settings into the control's own object; the caller keeps the one passed in.
void TcxEditingControl::SetStyles(TcxCustomControlStyles* value) { styles_->Assign(value); }

void TcxEditingControl::Loaded()
{
    TcxControl::Loaded();
    dataController_->Loaded();
    // Layouts asked for during loading were refused by IsLocked and not queued, so one is asked
    // for here, after the inherited call and the data controller have finished loading.
    LayoutChanged();
}

void TcxEditingControl::InitControl()
{
    TcxControl::InitControl();
    LayoutChanged();
}

// ---- editing control: update brackets and layout ----------------------------------------------

void TcxEditingControl::DoBeginUpdate()
{
    // Two locks are taken together: this count holds back layouts, and the data controller holds
    // back its change reports.
    ++lockCount_;
    dataController_->BeginUpdate();
}

void TcxEditingControl::DoEndUpdate()
{
    // An end without a matching begin is ignored, which keeps the count from going below zero.
    if (lockCount_ == 0) return;
    // The changes held back are reported now; their handlers may free the
    // control, or raise: the bracket closes and the layout it held back
    // runs all the same, or the control would stay locked for good, or
    // show the rows as they were before the update.
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard close([this, alive] {
        if (!*alive) return;
        // With two nested updates the count goes from 2 to 1 at the first end, and LayoutChanged
        // then only marks the layout stale. The second end brings it to 0, calls BeforeUpdate and
        // lets the layout run.
        if (--lockCount_ == 0) BeforeUpdate();
        // Tested again because BeforeUpdate may have freed the control.
        if (*alive) LayoutChanged();
    });
    dataController_->EndUpdate();
}

// Ends an update without BeforeUpdate and without a layout. FinishLayoutChange depends on that:
// closing its bracket with DoEndUpdate would start the next layout from within the last.
void TcxEditingControl::CancelUpdate()
{
    if (lockCount_ == 0) return;
    // The changes held back are reported now; their handlers may free the control.
    const auto alive = AliveToken();
    quelvo::sys::ScopeGuard unlock([this, alive] {
        if (*alive) --lockCount_;
    });
    dataController_->EndUpdate();
}

bool TcxEditingControl::IsLocked()
{
    // Besides an open update, loading, destruction and a missing window handle each hold layouts
    // back.
    return lockCount_ != 0 || IsLoading() || IsDestroying() || !HandleAllocated();
}

void TcxEditingControl::LayoutChanged()
{
    // Marked even when the control is locked, so that the view info is known to be stale until a
    // layout gets through.
    if (viewInfo_) viewInfo_->SetState(cxvisCalculationNeeded, true);
    if (IsLocked()) return;
    ++layoutChangeDepth_;
    controller_->Reset();
    // Holds the lock while the layout is computed: a LayoutChanged raised from inside it sets the
    // flag and returns instead of recursing.
    BeginUpdate();
    // The layout's events may reach a handler that frees the control.
    quelvo::sys::ScopeGuard finish([this, alive = AliveToken()] {
        // Runs even when the calculation raises, otherwise the lock and the depth count would stay
        // raised.
        if (*alive) FinishLayoutChange();
    });
    DoLayoutChanged();
}

void TcxEditingControl::FinishLayoutChange()
{
    // Cleared while the lock is still held, so requests made during the calculation count as
    // served by it.
    if (viewInfo_) viewInfo_->SetState(cxvisCalculationNeeded, false);
    auto alive = AliveToken();
    CancelUpdate();
    if (!*alive) return;
    // The lock is already off here, so placing the inner controls and scroll bars may cause
    // another full layout. That one raises the depth from 1 to 2, returns at the test below with 1
    // left, and leaves the closing steps to the outer call, which reaches 0.
    SetInternalControlsBounds();
    UpdateScrollBars();
    if (--layoutChangeDepth_ != 0) return;
    // Cells may have moved, so what lies under the pointer is worked out again before the editor
    // is updated.
    controller_->HitTestController()->ReCalculate();
    controller_->EditingController()->PostEditUpdate();
    fullRepaint_ = true;
    AfterLayoutChanged();
    if (*alive) Invalidate();
}

void TcxEditingControl::DoLayoutChanged() { viewInfo_->Calculate(); }

void TcxEditingControl::ExchangeItems(int index1, int index2)
{
    items_->Exchange(index1, index2);
    // Positions have changed, so the indexes are renewed; a layout is left to the caller.
    UpdateIndexes();
}

void TcxEditingControl::UpdateViewStyles()
{
    // Set before the layout is asked for, so that the calculation sees it; if the control is
    // locked the mark waits for the next one.
    if (viewInfo_) viewInfo_->SetState(cxvisStylesChanged, true);
    LayoutChanged();
}

void TcxEditingControl::UpdateIndexes()
{
    // An item's index is its position in items_, so this has to follow each change to the list's
    // order or length.
    for (int i = 0; i < ItemCount(); ++i) Items(i)->SetItemIndex(i);
}

// ---- editing control: data-controller notifications ------------------------------------------

void TcxEditingControl::ControlUpdateData(TcxUpdateControlInfo* info)
{
    // The class of the info object selects the reaction, and a kind not tested for here is
    // ignored.
    if (Is<TcxDataChangedInfo>(info)) {
        DataChanged();
    } else if (Is<TcxLayoutChangedInfo>(info)) {
        DataLayoutChanged();
    } else if (auto* focused = As<TcxFocusedRecordChangedInfo>(info)) {
        auto alive = AliveToken();
        controller_->FocusedRecordChanged(focused->PrevFocusedRowIndex, focused->FocusedRowIndex);
        // Moving the focused record can reach handlers that free the control, hence the test
        // before the navigator is touched.
        if (*alive) controller_->Navigator()->Refresh();
    } else if (auto* selection = As<TcxSelectionChangedInfo>(info)) {
        SelectionChanged(selection);
    } else if (auto* record = As<TcxUpdateRecordInfo>(info)) {
        controller_->UpdateRecord(record->RecordIndex);
    }
}

void TcxEditingControl::DataChanged()
{
    // Raises the count directly instead of opening an update: layouts asked for by the items are
    // held back, and none is started when the count drops again.
    ++lockCount_;
    {
        quelvo::sys::ScopeGuard unlock([this] { --lockCount_; });
        for (int i = 0; i < ItemCount(); ++i) Items(i)->DataChanged();
    }
    // Still locked means that an outer update is open or the control is not ready, and the focused
    // record is left alone.
    if (!IsLocked()) controller_->RefreshFocusedRecord();
}

void TcxEditingControl::DataLayoutChanged()
{
    controller_->EditingController()->UpdateEditValue();
    controller_->RefreshFocusedRecord();
}

void TcxEditingControl::DoInplaceEditContainerItemAdded(TcxCustomInplaceEditContainer* item)
{
    // Declared first so that it runs last, once the item is in the list, numbered and known to the
    // data controller, and also when one of these steps raises.
    quelvo::sys::ScopeGuard relayout([this] { LayoutChanged(); });
    items_->Add(item);
    UpdateIndexes();
    dataController_->AddItem(item);
}

void TcxEditingControl::DoInplaceEditContainerItemRemoved(TcxCustomInplaceEditContainer* item)
{
    quelvo::sys::ScopeGuard relayout([this] { LayoutChanged(); });
    // Taken out of the list first, so the layout at the end no longer meets the item.
    items_->Remove(item);
    dataController_->RemoveItem(item);
    UpdateIndexes();
}

void TcxEditingControl::UpdateData() { controller_->EditingController()->UpdateValue(); }

// ---- editing control: events -------------------------------------------------------------------

bool TcxEditingControl::DoEditing(TcxCustomInplaceEditContainer* item)
{
    // Starts as true, so editing is allowed unless a handler of the event clears it.
    bool allow = true;
    OnEditing(this, item, allow);
    return allow;
}

void TcxEditingControl::DoEditChanged(TcxCustomInplaceEditContainer* item) { OnEditChanged(this, item); }
void TcxEditingControl::DoEdited(TcxCustomInplaceEditContainer* item) { OnEdited(this, item); }
void TcxEditingControl::DoEditValueChanged(TcxCustomInplaceEditContainer* item) { OnEditValueChanged(this, item); }
void TcxEditingControl::DoInitEdit(TcxCustomInplaceEditContainer* item, TcxCustomEdit* edit)
{
    OnInitEdit(this, item, edit);
}

// ---- editing control: input routing -------------------------------------------------------------

// The application's handlers raised on the way may free the control: what
// follows them runs only while it lives.
void TcxEditingControl::KeyDown(WORD& key, TShiftState shift)
{
    auto alive = AliveToken();
    // Raised only while this key press is handled, so code called on the way can tell that Escape
    // caused it.
    controller_->SetEscapePressed(key == VK_ESCAPE);
    quelvo::sys::ScopeGuard clear([this, alive] { if (*alive && controller_) controller_->SetEscapePressed(false); });
    TcxControl::KeyDown(key, shift);
    // The key is passed by reference: the controller gets what the inherited handling left of it,
    // so a handler that changes the key changes what is seen here.
    if (*alive) controller_->KeyDown(key, shift);
}

void TcxEditingControl::KeyPress(char& key)
{
    auto alive = AliveToken();
    TcxControl::KeyPress(key);
    if (*alive) controller_->KeyPress(key);
}

void TcxEditingControl::KeyUp(WORD& key, TShiftState shift)
{
    auto alive = AliveToken();
    TcxControl::KeyUp(key, shift);
    if (*alive) controller_->KeyUp(key, shift);
}

void TcxEditingControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    controller_->HideHint();
    controller_->SetMousePressed(true);
    controller_->BeforeMouseDown(button, shift, x, y);
    if (!*alive) return;
    TcxControl::MouseDown(button, shift, x, y);
    if (!*alive) return;
    // Worked out after the inherited handling, which may have moved or scrolled the contents under
    // the pointer.
    controller_->HitTestController()->RecalculateOnMouseEvent(x, y, shift);
    controller_->DoMouseDown(button, shift, x, y);
}

void TcxEditingControl::AfterMouseDown(TMouseButton button, int x, int y)
{
    // Kept because a drag begins only after the pointer has moved on; DoStartDrag and
    // InstallDragHook need the point where the button went down.
    dragStartPoint_ = POINT{x, y};
    TcxControl::AfterMouseDown(button, x, y);
}

void TcxEditingControl::MouseMove(TShiftState shift, int x, int y)
{
    TcxControl::MouseMove(shift, x, y);
    controller_->HitTestController()->RecalculateOnMouseEvent(x, y, shift);
    // During a drag the moves do not go to the controller as ordinary mouse moves.
    if (DragAndDropState() == ddsNone) controller_->DoMouseMove(shift, x, y);
}

void TcxEditingControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    auto alive = AliveToken();
    controller_->SetMousePressed(false);
    controller_->HitTestController()->RecalculateOnMouseEvent(x, y, shift);
    // Asks for the editor after both mouse-up handlers below have run, whichever order they run
    // in.
    quelvo::sys::ScopeGuard show([this, alive] { if (*alive) controller_->PostShowEdit(); });
    // In a drag the inherited control goes first, so that the drag is dealt with before the
    // controller sees the button; otherwise the controller goes first.
    if (DragAndDropState() != ddsNone) {
        TcxControl::MouseUp(button, shift, x, y);
        if (*alive) controller_->DoMouseUp(button, shift, x, y);
    } else {
        controller_->DoMouseUp(button, shift, x, y);
        if (*alive) TcxControl::MouseUp(button, shift, x, y);
    }
}

void TcxEditingControl::MouseEnter(TControl* control)
{
    TcxControl::MouseEnter(control);
    BeginMouseTracking(this, GetBounds(), &mouseTracker_);
    controller_->MouseEnter();
}

void TcxEditingControl::MouseLeave(TControl* control)
{
    // The pointer leaving a child (the open editor) for the control's own
    // area has not left the control.
    if (control && control != this && PointerOverClient()) return TcxControl::MouseLeave(control);
    EndMouseTracking(&mouseTracker_);
    if (controller_) controller_->MouseLeave();
    TcxControl::MouseLeave(control);
}

bool TcxEditingControl::PointerOverClient()
{
    // Without a window there is no client area to compare with.
    if (!HandleAllocated()) return false;
    POINT p{};
    GetCursorPos(&p);
    p = ScreenToClient(p);
    const RECT client = GetClientBounds();
    return PtInRect(&client, p) != 0;
}

void TcxEditingControl::DblClick()
{
    auto alive = AliveToken();
    // The controller acts before the inherited call here, the reverse of the key handlers.
    controller_->DblClick();
    if (*alive) TcxControl::DblClick();
}

void TcxEditingControl::DoExit()
{
    // Freeing a focused control takes the focus away after its helpers went.
    // Ending the edit raises the application's handlers, which may free it.
    auto alive = AliveToken();
    if (controller_) controller_->DoExit();
    if (*alive) TcxControl::DoExit();
}

void TcxEditingControl::FocusChanged()
{
    TcxControl::FocusChanged();
    if (controller_) controller_->FocusChanged();
}

void TcxEditingControl::DoCancelMode()
{
    TcxControl::DoCancelMode();
    if (controller_) controller_->DoCancelMode();
}

hostlib::TCursor TcxEditingControl::GetCursor(int x, int y)
{
    // crDefault from the controller means it has no wish of its own, and the inherited choice
    // applies.
    const TCursor cursor = controller_->GetCursor(x, y);
    return cursor != crDefault ? cursor : TcxControl::GetCursor(x, y);
}

bool TcxEditingControl::GetDesignHitTest(int x, int y, TShiftState shift)
{
    return controller_->HitTestController()->AllowDesignMouseEvents(x, y, shift);
}

bool TcxEditingControl::GetIsFocused()
{
    // An open editor is a window of its own, so the control also counts as focused while one of
    // the controller's controls has the focus.
    return TcxControl::GetIsFocused() || (controller_ && controller_->HasFocusedControls());
}

bool TcxEditingControl::MayFocus() { return TcxControl::MayFocus() && (!controller_ || controller_->MayFocus()); }

TcxMouseWheelScrollingKind TcxEditingControl::GetMouseWheelScrollingKind()
{
    const TcxMouseWheelScrollingKind kind = TcxControl::GetMouseWheelScrollingKind();
    // The inherited setting wins; the controller is asked only when that gives mwskNone.
    return kind != mwskNone ? kind : controller_->GetMouseWheelScrollingKind();
}

void TcxEditingControl::InitScrollBarsParameters()
{
    if (controller_) controller_->InitScrollBarsParameters();
}

bool TcxEditingControl::IsPixelScrollBar(TScrollBarKind kind)
{
    return controller_ && controller_->IsPixelScrollBar(kind);
}

void TcxEditingControl::Scroll(TScrollBarKind kind, TScrollCode code, int& pos)
{
    controller_->EditingController()->PostEditUpdate();
    // The position is passed by reference, so the controller can correct it for the caller.
    controller_->Scroll(kind, code, pos);
}

void TcxEditingControl::WndProc(TMessage& message)
{
    // The controller sees each message before the control does. It is null while the helpers do
    // not exist.
    if (controller_) controller_->WndProc(message);
    TcxControl::WndProc(message);
}

void TcxEditingControl::Dispatch(TMessage& message)
{
    switch (message.Msg) {
    case WM_CANCELMODE: return WMCancelMode(message);
    case WM_SETCURSOR: return WMSetCursor(message);
    default: return TcxControl::Dispatch(message);
    }
}

void TcxEditingControl::WMCancelMode(TMessage& m)
{
    // Losing the mouse mode is treated like a press of Escape for as long as the message is
    // handled, as in KeyDown.
    controller_->SetEscapePressed(true);
    quelvo::sys::ScopeGuard clear([this] { controller_->SetEscapePressed(false); });
    TcxControl::Dispatch(m);
}

void TcxEditingControl::WMSetCursor(TMessage& m)
{
    TcxCustomHitTestController* hitTest = controller_->HitTestController();
    if (IsDesigning() && DragAndDropState() == ddsNone) {
        const POINT p = ScreenToClient(GetMouseCursorPos());
        // Asks as though the left button were down, to learn whether a click here would be taken
        // by the control at design time.
        if (hitTest->AllowDesignMouseEvents(p.x, p.y, TShiftState{ssLeft})) {
            ::SetCursor(Screen->Cursors(hitTest->GetCurrentCursor()));
            // Tells the system that the cursor has been set; without it the default handling could
            // replace it.
            m.Result = 1;
            return;
        }
    }
    TcxControl::Dispatch(m);
}

bool TcxEditingControl::ExecuteAction(TComponent* action)
{
    // Only the focused control answers, so that an action does not reach the data of another one
    // on the same form.
    return Focused() && dataController_->ExecuteAction(action);
}

bool TcxEditingControl::UpdateAction(TComponent* action)
{
    return Focused() && dataController_->UpdateAction(action);
}

void TcxEditingControl::CreateParams(TCreateParams& params)
{
    TcxControl::CreateParams(params);
    // With these styles the system would repaint the whole window on each change of size.
    // BoundsChanged already asks for a layout, which invalidates the window itself.
    params.WindowClass.style &= ~static_cast<UINT>(CS_VREDRAW | CS_HREDRAW);
}

void TcxEditingControl::AlignControls(TControl* control, RECT& rect)
{
    // In-place editors are placed over their cells by the control, so they take no part in the
    // alignment of child controls.
    if (Is<TcxCustomEdit>(control)) return;
    TcxControl::AlignControls(control, rect);
}

// The new font's handlers may free the control.
void TcxEditingControl::FontChanged()
{
    const auto alive = AliveToken();
    TcxControl::FontChanged();
    if (*alive) UpdateViewStyles();
}

void TcxEditingControl::BoundsChanged()
{
    // Laid out first, so that whatever the inherited call raises meets cells that fit the new
    // size.
    LayoutChanged();
    TcxControl::BoundsChanged();
}

void TcxEditingControl::ItemsPropertiesChanged()
{
    for (int i = 0; i < ItemCount(); ++i) Items(i)->InternalPropertiesChanged();
}

void TcxEditingControl::LookAndFeelChanged(TcxLookAndFeel* sender, TcxLookAndFeelValues values)
{
    TcxEditingController* editing = controller_ ? controller_->EditingController() : nullptr;
    const bool wasShown = editing && editing->Edit() != nullptr;
    // The open editor still has the old look, so it is closed here and opened again at the end for
    // the focused item.
    if (wasShown) editing->HideEdit(true);
    TcxControl::LookAndFeelChanged(sender, values);
    // The look can change while the control is being built or taken down, when there is no
    // controller.
    if (!controller_) return;
    BeginUpdate();
    {
        quelvo::sys::ScopeGuard close([this] {
            // Called with the update still open, so it only marks styles and layout; the EndUpdate
            // after it then does one layout for all the items.
            UpdateViewStyles();
            EndUpdate();
        });
        ItemsPropertiesChanged();
    }
    if (wasShown) editing->ShowEdit(controller_->FocusedItem());
}

// ---- editing control: painting and drags ----------------------------------------------------------

void TcxEditingControl::Paint()
{
    // The drag image is taken off the window before painting and put back after it, or the
    // painting would run over it and leave traces.
    cxHideDragImage(Handle());
    controller_->BeforePaint();
    quelvo::sys::ScopeGuard after([this] {
        controller_->AfterPaint();
        cxShowDragImage(Handle());
    });
    TcxControl::Paint();
    GetPainter()->Paint();
}

void TcxEditingControl::BeginAutoDrag()
{
    controller_->HideHint();
    if (controller_->IsEditing()) controller_->EditingController()->HideEdit(true);
    // False means that the drag does not start at once but only when the pointer has moved by the
    // threshold, so a plain click stays a click.
    BeginDrag(false, Mouse->DragThreshold());
}

void TcxEditingControl::InstallDragHook()
{
    // The helper is made before the hook goes in, and FinishDragImages undoes the two in reverse,
    // so the hook does not run without a helper.
    dragImageHelper_.reset(CreateInstance<TcxDragImageHelper>(GetDragImageHelperClass(), this, dragStartPoint_));
    cxInstallDragImageHook(this);
}

void TcxEditingControl::DoStartDrag(TDragObject*& dragObject)
{
    // By now the pointer has left the place of the press; the hit test is put back there so that
    // the drag concerns the cell first pressed.
    controller_->HitTestController()->SetHitPoint(dragStartPoint_);
    controller_->BeforeStartDrag();
    // The application's start handler may free the control.
    const auto alive = AliveToken();
    TcxControl::DoStartDrag(dragObject);
    if (!*alive) return;
    controller_->StartDrag(dragObject);
    // Clears a helper left from an earlier drag before another is installed.
    FinishDragImages();
    if (HasDragDropImages()) InstallDragHook();
}

// The application's drag handlers, and those of the focus moves and the
// editor a drag ends, may free the control.
void TcxEditingControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    const auto alive = AliveToken();
    TcxControl::DragOver(source, x, y, state, accept);
    // Called after the application's handler, so the controller has the last word on accept.
    // DragDrop uses the opposite order.
    if (*alive) controller_->DragOver(source, x, y, state, accept);
}

void TcxEditingControl::DragDrop(TObject* source, int x, int y)
{
    const auto alive = AliveToken();
    controller_->DragDrop(source, x, y);
    if (*alive) TcxControl::DragDrop(source, x, y);
}

void TcxEditingControl::DoEndDrag(TObject* target, int x, int y)
{
    const auto alive = AliveToken();
    controller_->EndDrag(target, x, y);
    if (!*alive) return;
    TcxControl::DoEndDrag(target, x, y);
    if (!*alive) return;
    // Does what MouseUp does for a click, because a drag takes over the mouse and that call cannot
    // be relied on.
    controller_->SetMousePressed(false);
    controller_->PostShowEdit();
    FinishDragImages();
    dragStartPoint_ = POINT{0, 0};
}

void TcxEditingControl::FinishDragImages()
{
    // Without a helper this control has no hook in place, and leaving here keeps it from removing
    // one that another control installed.
    if (!dragImageHelper_) return;
    cxRemoveDragImageHook();
    dragImageHelper_.reset();
}

bool TcxEditingControl::CanDrag(int x, int y) { return controller_ && controller_->CanDrag(x, y); }

void TcxEditingControl::BeginDragAndDrop()
{
    // The open editor ends first: its handlers may free the control.
    const auto alive = AliveToken();
    controller_->BeginDragAndDrop();
    if (*alive) TcxControl::BeginDragAndDrop();
}

bool TcxEditingControl::StartDragAndDrop(const POINT& p)
{
    const bool result = controller_->StartDragAndDrop(p);
    if (result) controller_->HideHint();
    return result;
}

void TcxEditingControl::DragAndDrop(const POINT& p, bool& accepted)
{
    TcxControl::DragAndDrop(p, accepted);
    controller_->DragAndDrop(p, accepted);
}

void TcxEditingControl::EndDragAndDrop(bool accepted)
{
    const auto alive = AliveToken();
    TcxControl::EndDragAndDrop(accepted);
    if (!*alive) return;
    controller_->EndDragAndDrop(accepted);
    if (!*alive) return;
    dragStartPoint_ = POINT{0, 0};
}

TcxDragAndDropObjectClass TcxEditingControl::GetDragAndDropObjectClass()
{
    // A null class means that the controller has no drag object of its own to offer.
    if (TcxDragAndDropObjectClass cls = controller_->GetDragAndDropObjectClass()) return cls;
    return TcxControl::GetDragAndDropObjectClass();
}

// ---- extended control ----------------------------------------------------------------------------

TClass TcxExtEditingControl::StaticClass()
{
    return DefineClass<TcxExtEditingControl, TcxEditingControl>("TcxExtEditingControl");
}

TClass TcxExtEditingControl::GetOptionsBehaviorClass() { return TcxControlOptionsBehavior::StaticClass(); }
TClass TcxExtEditingControl::GetOptionsDataClass() { return TcxControlOptionsData::StaticClass(); }
TClass TcxExtEditingControl::GetOptionsViewClass() { return TcxControlOptionsView::StaticClass(); }

void TcxExtEditingControl::CreateSubClasses()
{
    // The options' constructor takes the owner as a TPersistent, so the type is fixed here for the
    // three calls.
    TPersistent* self = this;
    // The options are made before the inherited helpers, which may ask for them while being built,
    // and are freed after them in DestroySubClasses.
    optionsBehavior_.reset(CreateInstance<TcxControlOptionsBehavior>(GetOptionsBehaviorClass(), self));
    optionsData_.reset(CreateInstance<TcxControlOptionsData>(GetOptionsDataClass(), self));
    optionsView_.reset(CreateInstance<TcxControlOptionsView>(GetOptionsViewClass(), self));
    TcxEditingControl::CreateSubClasses();
}

void TcxExtEditingControl::DestroySubClasses()
{
    TcxEditingControl::DestroySubClasses();
    optionsBehavior_.reset();
    optionsData_.reset();
    optionsView_.reset();
}

// ---- unit ----------------------------------------------------------------------------------------

void cxInplaceContainerInitialize() { cxieValueTypeClassRepository(); }

void cxInplaceContainerFinalize()
{
    // Goes first, so that no hook stays in place while the unit shuts down.
    cxRemoveDragImageHook();
    cxieFreeValueTypeClassRepository();
}
