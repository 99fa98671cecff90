// The tree-list control: construction, node adding and deletion, focus,
// selection, expansion, the update hooks, the layout services the bands and
// columns ask for, the change notice with its delay timer, and the unit's
// start and end.

#include <algorithm>
#include <memory>
#include <utility>

#include "components/editor-catalogue/cxNavigator.h"
#include "components/treelist/cxTL.h"
#include "components/treelist/cxTLCustomizationForm.h"
#include "components/treelist/cxTLPainter.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/visual/forms.h"

using namespace hostlib;

std::string scxStr(const TResourceString& resource) { return cxGetResourceString(resource); }

void cxTreeListError(const std::string& text) { throw EcxTreeList(text); }

// ---- helpers the control creates -----------------------------------------------------------

TClass TcxTreeListController::StaticClass()
{
    return DefineClass<TcxTreeListController, TcxCustomControlController>("TcxTreeListController");
}

TcxCustomTreeListControl* TcxTreeListController::TreeList() const
{
    return static_cast<TcxCustomTreeListControl*>(EditingControl());
}

TcxTreeListNode* TcxTreeListController::GetNode(int recordIndex) const { return TreeList()->RecordMapNode(recordIndex); }

TcxTreeListNode* TcxTreeListController::GetFocusedNode() const
{
    // Until deletions settle at the end of the update, the focused record's
    // number may name another node: the focus is on the node that was
    // focused, or on none when it went.
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList->IsFocusedRecordUpdatePosted()) return treeList->PostedFocusedNode();
    return GetNode(treeList->DataController()->GetFocusedRecordIndex());
}

// While deletions settle, the editor stands on the node focused, whose
// record the deletions and additions may have renumbered.
std::optional<int> TcxTreeListController::GetPendingEditingRecordIndex()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList->IsFocusedRecordUpdatePosted()) return std::nullopt;
    TcxTreeListNode* node = treeList->PostedFocusedNode();
    return node ? node->RecordIndex() : -1;
}

void TcxTreeListController::SetFocusedNode(TcxTreeListNode* node) { SetFocusedRecordIndex(node ? node->RecordIndex() : -1); }

void TcxTreeListController::MakeFocusedItemVisible()
{
    auto* column = As<TcxTreeListColumn>(FocusedItem());
    if (!column || keepView_) return;
    column->MakeVisible();
    MakeFocusedRecordVisible();
}

void TcxTreeListController::MakeFocusedRecordVisible()
{
    if (TcxTreeListNode* node = GetFocusedNode()) MakeRowVisible(node);
}

void TcxTreeListController::MakeRowVisible(TcxTreeListNode* node)
{
    if (viewHeld_ > 0) viewOwed_ = true;
    else TreeList()->MakeNodeVisible(node);
}

void TcxTreeListController::OweSort(TcxTreeListNode* node)
{
    if (std::find(sortOwed_.begin(), sortOwed_.end(), node) == sortOwed_.end()) sortOwed_.push_back(node);
}

bool TcxTreeListController::RowSortHeld(TcxTreeListNode* node) const
{
    if (viewHeld_ > 0) return true;
    return expandTimer_ && std::find(addedInDrag_.begin(), addedInDrag_.end(), node) == addedInDrag_.end();
}

// The drop's own copies sort with the rows it moved, once it is over.
void TcxTreeListController::NodeAdded(TcxTreeListNode* node)
{
    if (expandTimer_ && viewHeld_ == 0 && !dropping_) addedInDrag_.push_back(node);
}

void TcxTreeListController::SortOwedRows()
{
    if (RowSortsHeld()) return;
    auto alive = ControlAlive();
    // A sort's handler may delete nodes still owed (NodeDeleting drops them).
    while (!sortOwed_.empty()) {
        TcxTreeListNode* node = sortOwed_.back();
        sortOwed_.pop_back();
        TreeList()->SortAmongSiblings(node);
        if (!*alive) return;
    }
}

void TcxTreeListController::ShowHeldView()
{
    if (viewHeld_ > 0) return;
    // A sort's handlers may free the list.
    auto alive = ControlAlive();
    // Only a sort the press put off: one posted for the next layout (nodes
    // added) waits for it, as in a frozen list that does not lay out.
    if (std::exchange(fullSortOwed_, false)) TreeList()->RunSortPost();
    if (!*alive) return;
    SortOwedRows();
    if (!*alive || !std::exchange(viewOwed_, false)) return;
    if (TreeList()->DragAndDropState() != ddsInProcess) MakeFocusedRecordVisible();
}

void TcxTreeListController::DoChangeColumnSortOrder(TcxTreeListColumn* column, TcxDataSortOrder order, TShiftState shift)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList->OptionsBehavior()->Sorting() || !column->ColumnOptions()->Sorting()) return;
    // The layout's and sort's handlers may free the list.
    auto alive = ControlAlive();
    treeList->DisableSorting();
    quelvo::sys::ScopeGuard enable([treeList, alive] {
        if (*alive) treeList->EnableSorting();
    });
    shift = ValidateShift(shift);
    const bool ctrl = shift.Contains(ssCtrl);
    if (!((shift.Contains(ssShift) || ctrl) && treeList->OptionsBehavior()->MultiSort())) treeList->SetSorted(false);
    if (*alive) column->SetSortOrder(ctrl ? soNone : order);
}

void TcxTreeListController::CheckEdit()
{
    // While deletions wait for the update's end, the focused row still names
    // a record as numbered before them: the editor waits for the focus to
    // settle (FocusSettled), as ShowEdit does.
    auto alive = ControlAlive();
    if (!TreeList()->IsFocusedRecordUpdatePosted()) TcxCustomControlController::CheckEdit();
    if (*alive) TreeList()->RefreshNavigatorButtons();
}

// ---- construction --------------------------------------------------------------------------

TClass TcxCustomTreeListControl::StaticClass()
{
    return DefineClass<TcxCustomTreeListControl, TcxExtEditingControl>("TcxCustomTreeListControl");
}

TClass TcxCustomTreeListControl::GetPainterClass() { return TcxTreeListControlPainter::StaticClass(); }

void TcxCustomTreeListControl::Construct(TComponent* owner)
{
    TcxExtEditingControl::Construct(owner);
    SetBounds(Left(), Top(), 250, 150);
}

void TcxCustomTreeListControl::CreateSubClasses()
{
    TcxExtEditingControl::CreateSubClasses();
    TPersistent* self = this;
    navigatorNotifier_.reset(CreateObject<TcxNavigatorControlNotifier>());
    optionsCustomizing_.reset(CreateInstance<TcxTreeListOptionsCustomizing>(GetOptionsCustomizingClass(), self));
    optionsSelection_.reset(CreateInstance<TcxTreeListOptionsSelection>(GetOptionsSelectionClass(), self));
    nodes_.reset(CreateInstance<TcxTreeListNodes>(GetNodesClass(), this));
    preview_.reset(CreateInstance<TcxTreeListPreview>(GetPreviewClass(), self));
    bands_.reset(CreateObject<TcxTreeListBands>(this));
    bands_->SetPropName("Bands");
    customizing_ = CreateInstance<TcxTreeListCustomizing>(GetTreeListCustomizingClass(), self);
    DataController()->OnRecordChanged = TcxDataRecordChangedEvent::FromFunction(
        [this](TcxCustomDataController*, int record, int item) { DoRecordChanged(record, item); }, this);
    DataController()->OnDataChanged =
        TNotifyEvent::FromFunction([this](TObject*) { DoDataChangedEvent(); }, this);
    changeTimer_.reset(CreateObject<TTimer>(static_cast<TComponent*>(nullptr)));
    changeTimer_->SetEnabled(false);
    changeTimer_->SetInterval(0);
    changeTimer_->OnTimer = TNotifyEvent::Bind(this, &TcxCustomTreeListControl::DoChangedTimer);
    for (ImageListLink* holder : {&images_, &stateImages_}) {
        holder->link.reset(CreateObject<TChangeLink>());
        holder->link->OnChange = TNotifyEvent::Bind(this, &TcxCustomTreeListControl::OnChangeImages);
    }
}

void TcxCustomTreeListControl::Destroy()
{
    TcxExtEditingControl::Destroy();
    recordMap_.clear();
    deletionQueue_.clear();
}

void TcxCustomTreeListControl::DestroySubClasses()
{
    BeginUpdate();
    if (customizing_) customizing_->Free();
    customizing_ = nullptr;
    measureCell_.reset();
    SetImages(nullptr);
    SetStateImages(nullptr);
    changeTimer_.reset();
    sortOrders_.clear();
    navigatorNotifier_.reset();
    nodes_.reset();
    visibleColumns_.clear();
    visibleBands_.clear();
    preview_.reset();
    FreeColumns();
    bands_.reset();
    optionsCustomizing_.reset();
    optionsSelection_.reset();
    sortedColumns_.clear();
    selection_.clear();
    CancelUpdate();
    TcxExtEditingControl::DestroySubClasses();
}

void TcxCustomTreeListControl::FreeColumns()
{
    std::vector<TcxCustomInplaceEditContainer*> columns;
    for (int i = 0; i < ItemCount(); ++i) columns.push_back(TcxExtEditingControl::Items(i));
    for (TcxCustomInplaceEditContainer* column : columns) column->Free();
}

TcxTreeListStyles* TcxCustomTreeListControl::Styles() const
{
    return static_cast<TcxTreeListStyles*>(TcxExtEditingControl::Styles());
}

TcxTreeListOptionsView* TcxCustomTreeListControl::OptionsView() const
{
    return static_cast<TcxTreeListOptionsView*>(TcxExtEditingControl::OptionsView());
}

TcxTreeListOptionsBehavior* TcxCustomTreeListControl::OptionsBehavior() const
{
    return static_cast<TcxTreeListOptionsBehavior*>(TcxExtEditingControl::OptionsBehavior());
}

TcxTreeListOptionsData* TcxCustomTreeListControl::OptionsData() const
{
    return static_cast<TcxTreeListOptionsData*>(TcxExtEditingControl::OptionsData());
}

// ---- nodes ---------------------------------------------------------------------------------

void TcxCustomTreeListControl::AddToRecordMap(TcxTreeListNode* node)
{
    const auto index = static_cast<std::size_t>(node->RecordIndex());
    if (recordMap_.size() <= index) recordMap_.resize(index + 1, nullptr);
    recordMap_[index] = node;
}

TcxTreeListNode* TcxCustomTreeListControl::CreateNode() { return CreateObject<TcxUnboundTreeListNode>(nodes_.get()); }

TcxTreeListNode* TcxCustomTreeListControl::DoCreateNode(std::exception_ptr& error)
{
    // The sort is posted once the bracket is closed: the data change its end
    // reports sorts the lists before the new node is linked, and must not
    // take the sort that the node's own layout change owes it.
    BeginUpdate();
    TcxTreeListNode* node = nullptr;
    {
        quelvo::sys::ScopeGuard closeOnFailure([this] { EndUpdate(); });
        DoValidateDeletedNodes();
        node = CreateNode();
        closeOnFailure.Dismiss();
    }
    static_cast<TcxTreeListController*>(Controller())->NodeAdded(node);
    const auto alive = AliveToken();
    try {
        EndUpdate();
    } catch (...) {
        error = std::current_exception();
    }
    if (*alive) NeedSortPost();
    return node;
}

TcxTreeListNode* TcxCustomTreeListControl::AddNode(TcxTreeListNode* node, TcxTreeListNode* relative,
                                                    TcxTreeListNodeAttachMode mode, void* data)
{
    TcxTreeListNode* result = nodes_->InternalAddNode(node, relative, mode);
    if (result) result->SetData(data);
    return result;
}

void TcxCustomTreeListControl::Clear()
{
    // The edited node goes with the others: its value has nowhere to go.
    // The edit's and the deletions' handlers may free the list.
    const auto alive = AliveToken();
    CancelEdit();
    if (!*alive) return;
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this, &alive] {
        if (*alive) EndUpdate();
    });
    DoClear();
}

void TcxCustomTreeListControl::DoClear() { nodes_->Clear(); }

int TcxCustomTreeListControl::Count() const { return nodes_->Root()->Count(); }

TcxTreeListNode* TcxCustomTreeListControl::Items(int index) const { return nodes_->Root()->GetItem(index); }

TcxTreeListNode* TcxCustomTreeListControl::TopNode() const { return nodes_->Root()->getFirstChild(); }

TcxTreeListNode* TcxCustomTreeListControl::LastNode() const
{
    TcxTreeListNode* node = nodes_->Root()->GetLastChild();
    while (node && node->GetLastChild()) node = node->GetLastChild();
    return node;
}


// Every node below the hidden root: the root itself is never shown, and
// collapsing it, or telling handlers about it, would be wrong.
void TcxCustomTreeListControl::FullExpand()
{
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { EndUpdate(); });
    ForEachChild(nodes_->Root(), [](TcxTreeListNode* node) { node->Expand(true); });
}

void TcxCustomTreeListControl::FullCollapse()
{
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { EndUpdate(); });
    ForEachChild(nodes_->Root(), [](TcxTreeListNode* node) { node->Collapse(true); });
}

// ---- deletion ------------------------------------------------------------------------------

void TcxCustomTreeListControl::DoCheckDeletedNode(TcxTreeListNode* node)
{
    if (!IsDestroying()) {
        KeepTopNode();
        PassKeptTopNodeOn(node);
    }
    // The controller first, while the node still counts as focused: an
    // editor on it goes with it though its children went before it.
    const auto alive = AliveToken();
    if (auto* controller = static_cast<TcxTreeListController*>(Controller())) controller->NodeDeleting(node);
    if (!*alive) return;
    if (postedFocusedNode_ == node) postedFocusedNode_ = nullptr;
    if (showEditPostedFor_ == node) showEditPostedFor_ = nullptr;
    for (NodeWatch* watch : nodeWatches_)
        if (watch->node_ == node) watch->node_ = nullptr;
}

void TcxCustomTreeListControl::ForEachChild(TcxTreeListNode* parent, const std::function<void(TcxTreeListNode*)>& fn)
{
    std::vector<std::unique_ptr<NodeWatch>> kids;
    for (TcxTreeListNode* node = parent->getFirstChild(); node; node = node->getNextSibling())
        kids.push_back(std::make_unique<NodeWatch>(this, node));
    for (const auto& kid : kids)
        if (TcxTreeListNode* node = kid->Node()) fn(node);
}

TcxCustomTreeListControl::NodeWatch::NodeWatch(TcxCustomTreeListControl* list, TcxTreeListNode* node)
    : list_(list), node_(node), held_(node != nullptr), alive_(list->AliveToken())
{
    if (held_) list_->nodeWatches_.push_back(this);
}

TcxCustomTreeListControl::NodeWatch::~NodeWatch()
{
    if (!held_ || !*alive_) return;
    auto& watches = list_->nodeWatches_;
    watches.erase(std::find(watches.begin(), watches.end(), this));
}

void TcxCustomTreeListControl::DoDeleteNode(TcxTreeListNode* node)
{
    if (IsDestroying()) return;
    UpdateFocusedRecordPost();
    // The focused node itself goes: it is not kept as the one to refocus.
    if (postedFocusedNode_ == node) postedFocusedNode_ = nullptr;
    DoRemoveNode(node);
}

void TcxCustomTreeListControl::DoRemoveNode(TcxTreeListNode* node)
{
    const int record = node->RecordIndex();
    if (record >= 0 && record < RecordMapCount()) {
        recordMap_[static_cast<std::size_t>(record)] = nullptr;
        AddToDelitionList(record);
    }
    RemoveFromSelection(node);
    if (selectionBeingDeleted_)
        selectionBeingDeleted_->erase(std::remove(selectionBeingDeleted_->begin(), selectionBeingDeleted_->end(), node),
                                      selectionBeingDeleted_->end());
    if (nodesBeingMoved_)
        while (nodesBeingMoved_->Remove(node) >= 0) {
        }
    if (LockCount() == 0) DoValidateDeletedNodes();
}

void TcxCustomTreeListControl::DoValidateDeletedNodes()
{
    if (deletionQueue_.empty()) return;
    // The records are renumbered now: a node focused after the deletions
    // keeps the focus as one focused before them does.
    UpdateFocusedRecordPost();
    // The records' deletion is told: its handlers may free the list.
    auto alive = AliveToken();
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this, alive] {
        if (*alive) EndUpdate();
    });
    std::vector<int> queue;
    queue.swap(deletionQueue_);
    std::sort(queue.begin(), queue.end());
    recordMap_.erase(std::remove(recordMap_.begin(), recordMap_.end(), nullptr), recordMap_.end());
    for (std::size_t i = static_cast<std::size_t>(queue.front()); i < recordMap_.size(); ++i)
        recordMap_[i]->SetRecordIndex(static_cast<int>(i));
    DoDeleteRecords(queue);
}

void TcxCustomTreeListControl::DoDeleteRecords(std::vector<int>& records) { DataController()->DeleteRecords(records); }

void TcxCustomTreeListControl::EndNodeDeletion(bool raise)
{
    if (deletionDepth_ > 0) --deletionDepth_;
    if (deletionDepth_ > 0 || !deletionError_) return;
    std::exception_ptr error = deletionError_;
    deletionError_ = nullptr;
    if (raise && !IsDestroying()) std::rethrow_exception(error);
}

void TcxCustomTreeListControl::DeleteSelection()
{
    std::vector<TcxTreeListNode*> list = GetSelectionsEx();
    // A deletion's handlers may free the list.
    auto alive = AliveToken();
    BeginNodeDeletion();
    try {
        BeginUpdate();
        quelvo::sys::ScopeGuard close([this, alive] {
            if (*alive) EndUpdate();
        });
        DeleteSelectionList(list);
    } catch (...) {
        if (*alive) EndNodeDeletion(false);
        throw;
    }
    if (*alive) EndNodeDeletion(true);
}

void TcxCustomTreeListControl::DeleteSelectionList(std::vector<TcxTreeListNode*>& list)
{
    selectionBeingDeleted_ = &list;
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard reset([this, alive] {
        if (*alive) selectionBeingDeleted_ = nullptr;
    });
    while (!list.empty()) {
        TcxTreeListNode* node = list.back();
        node->Delete();
        if (!*alive) return;
        if (!list.empty() && list.back() == node) list.pop_back();
    }
}

// ---- moving and copying --------------------------------------------------------------------

void TcxCustomTreeListControl::InternalMove(TcxTreeListNode* node, TcxTreeListNode* destination,
                                            TcxTreeListNodeAttachMode mode)
{
    if (destination->HasAsParent(node) || node == destination) return;
    if (destination == node->Parent() && mode == tlamAddChild) return;
    nodes_->InternalAddNode(node, destination, mode);
}

TcxTreeListNode* TcxCustomTreeListControl::InternalCopy(TcxTreeListNode* node, TcxTreeListNode* destination)
{
    TcxTreeListNode* copy = AddNode(nullptr, destination, tlamAddChild, node->Data());
    for (int i = 0; i < node->GetValueCount(); ++i) copy->SetValue(i, node->GetValue(i));
    copy->SetState((copy->State() & TcxTreeListNode::nsDeleting) | (node->State() & ~TcxTreeListNode::nsDeleting));
    for (TcxTreeListNode* child = node->getFirstChild(); child; child = child->getNextSibling())
        InternalCopy(child, copy);
    return copy;
}

void TcxCustomTreeListControl::DoInternalMoveTo(TcxTreeListNode* attachNode, TcxTreeListNodeAttachMode mode, bool copy,
                                                std::vector<TcxTreeListNode*> nodes)
{
    if (copy && mode == tlamInsert && attachNode) attachNode = attachNode->Parent();
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [&](TcxTreeListNode* n) { return !n->CanMove(attachNode, mode); }),
                nodes.end());
    if (nodes.empty()) return;
    auto list = MakeObject<TList>();
    for (TcxTreeListNode* n : nodes) list->Add(n);
    bool done = false;
    // The move's handlers may free the list, or delete nodes it takes (they
    // leave the list) or the node they go to (then nothing moves).
    const auto alive = AliveToken();
    const NodeWatch destination(this, attachNode);
    TList* outer = std::exchange(nodesBeingMoved_, list.get());
    quelvo::sys::ScopeGuard forget([this, alive, outer] {
        if (*alive) nodesBeingMoved_ = outer;
    });
    DoOnMoveTo(attachNode, mode, list.get(), copy, done);
    if (done || !*alive || destination.Gone()) return;
    Freeze();
    quelvo::sys::ScopeGuard thaw([this, alive] {
        if (*alive) UnFreeze();
    });
    DoMoveTo(attachNode, mode, list.get(), copy);
}

void TcxCustomTreeListControl::DoMoveTo(TcxTreeListNode* attachNode, TcxTreeListNodeAttachMode mode, TList* nodes,
                                        bool copy)
{
    for (int i = nodes->Count() - 1; i >= 0; --i) {
        auto* node = static_cast<TcxTreeListNode*>(nodes->Items(i));
        if (copy) InternalCopy(node, attachNode);
        else node->MoveTo(attachNode, mode);
    }
}

// ---- editing the focused cell --------------------------------------------------------------

void TcxCustomTreeListControl::ShowEdit()
{
    // No node focused, or deletions not yet settled (records still to be
    // renumbered): there is no record the editor would stand on.
    if (!OptionsData()->Editing() || !FocusedNode()) return;
    if (IsFocusedRecordUpdatePosted()) return PostShowEdit();
    DataController()->Edit();
    Controller()->EditingController()->ShowEdit(Controller()->FocusedItem());
}

namespace {

// A key or a click shows the editor of the cell focused again, as the
// controller focuses it.
void RefocusFocusedCell(TcxCustomTreeListControl* list)
{
    TcxCustomControlController* controller = list->Controller();
    controller->SetFocusedRecordItem(list->DataController()->GetFocusedRecordIndex(), controller->FocusedItem());
}

}  // namespace

void TcxCustomTreeListControl::ShowEditByKey(char key)
{
    RefocusFocusedCell(this);
    Controller()->EditingController()->ShowEdit(Controller()->FocusedItem(), key);
}

void TcxCustomTreeListControl::ShowEditByMouse(int x, int y, TShiftState shift)
{
    RefocusFocusedCell(this);
    Controller()->EditingController()->ShowEdit(Controller()->FocusedItem(), shift, x, y);
}

// The editor only hands its value to the record; the node stays edited
// until the record is posted or cancelled, which these two do as well.
void TcxCustomTreeListControl::HideEdit()
{
    DropShowEditPost();
    Controller()->EditingController()->HideEdit(true);
    if (IsNodeEdited() || IsNodeInserted()) DataController()->Post();
}

void TcxCustomTreeListControl::CancelEdit()
{
    DropShowEditPost();
    if (!Controller()) return;
    // The edited handler may free the list.
    const auto alive = AliveToken();
    if (Controller()->EditingController()->IsEditing()) Controller()->EditingController()->HideEdit(false);
    if (*alive && (IsNodeEdited() || IsNodeInserted())) DataController()->Cancel();
}

TcxCustomEdit* TcxCustomTreeListControl::GetInplaceEditor() const
{
    TcxEditingController* editing = Controller()->EditingController();
    return editing->IsEditing() ? editing->Edit() : nullptr;
}

int TcxCustomTreeListControl::GetInplaceColumnIndex() const
{
    TcxCustomInplaceEditContainer* item = Controller()->EditingController()->EditingItem();
    return item ? item->ItemIndex() : -1;
}

bool TcxCustomTreeListControl::IsNodeInserted() const { return DataController()->GetEditState().Contains(dceInsert); }

bool TcxCustomTreeListControl::IsNodeEdited() const { return DataController()->GetEditState().Contains(dceEdit); }

// ---- where things are ----------------------------------------------------------------------

RECT TcxCustomTreeListControl::CellRect(TcxTreeListNode* node, TcxTreeListColumn* column)
{
    const TcxTreeListEditCellViewInfo* cell =
        static_cast<TcxTreeListController*>(Controller())->GetCellFromViewInfoEx(column, node);
    return cell ? cell->DisplayRect : RECT{0, 0, 0, 0};
}

RECT TcxCustomTreeListControl::GetEditRect(TcxTreeListNode* node, TcxTreeListColumn* column)
{
    const TcxTreeListEditCellViewInfo* cell =
        static_cast<TcxTreeListController*>(Controller())->GetCellFromViewInfoEx(column, node);
    return cell ? cell->EditRect : RECT{0, 0, 0, 0};
}

TcxTreeListNode* TcxCustomTreeListControl::GetNodeAt(int x, int y)
{
    TcxTreeListHitTest* hitTest = static_cast<TcxTreeListController*>(Controller())->HitTest();
    const POINT before = hitTest->HitPoint();
    hitTest->SetHitPoint(POINT{x, y});
    TcxTreeListNode* node = hitTest->GetState(tlhcNode) ? hitTest->HitNode() : nullptr;
    hitTest->SetHitPoint(before);
    return node;
}

bool TcxCustomTreeListControl::IsUpdating() const { return ComponentState().Contains(csUpdating); }

void TcxCustomTreeListControl::SetColumnSortOrder(TcxTreeListColumn* column, TcxDataSortOrder order, TShiftState shift)
{
    static_cast<TcxTreeListController*>(Controller())->DoChangeColumnSortOrder(column, order, shift);
}

// ---- focus ---------------------------------------------------------------------------------

TcxTreeListNode* TcxCustomTreeListControl::FocusedNode() const
{
    return static_cast<TcxTreeListController*>(Controller())->GetFocusedNode();
}

void TcxCustomTreeListControl::SetFocusedNode(TcxTreeListNode* node)
{
    if (node && !node->IsVisible()) return;
    if (RetargetFocusedRecordPost(node)) return;
    const int record = node ? node->RecordIndex() : -1;
    if (record < 0) {
        DataController()->SetFocusedRecordIndex(-1);
    } else if (OptionsBehavior()->AlwaysShowEditor()) {
        Controller()->SetFocusedRecordItem(record, Controller()->FocusedItem());
    } else {
        Controller()->SetFocusedRecordIndex(record);
    }
}

TcxTreeListColumn* TcxCustomTreeListControl::FocusedColumn() const
{
    return As<TcxTreeListColumn>(Controller()->FocusedItem());
}

void TcxCustomTreeListControl::SetFocusedColumn(TcxTreeListColumn* column)
{
    if (!column || column->Visibility()) Controller()->SetFocusedItem(column);
}

void TcxCustomTreeListControl::DoSetNodeFocused(TcxTreeListNode* node, bool focused)
{
    if (focused) SetFocusedNode(node);
    else if (node && node->Focused()) SetFocusedNode(nullptr);
}

void TcxCustomTreeListControl::DoFocusedRecordChanged(int prevRecordIndex, int recordIndex)
{
    RecordEventHappened();
    auto alive = AliveToken();
    OnFocusedNodeChanged(this, GetNodeByID(prevRecordIndex), GetNodeByID(recordIndex));
    if (*alive && !CanMultiSelect()) DoSelectionChanged();
}

void TcxCustomTreeListControl::UpdateFocusedRecordPost()
{
    if (IsDestroying() || focusedRecordUpdatePosted_) return;
    TcxTreeListNode* node = FocusedNode();
    if (!node) return;
    focusedRecordUpdatePosted_ = true;
    postedFocusedNode_ = node;
    postedNoFocus_ = false;
    nodes_->SetFocusedVisibleIndex(FocusRowOf(node));
}

// A node hidden under a collapsed one (inside an update, or in a list that
// does not lay out, before the focus moves up) shows its focus on that
// one's row.
int TcxCustomTreeListControl::FocusRowOf(TcxTreeListNode* node)
{
    while (node && !node->IsVisible()) node = node->Parent();
    return node ? node->VisibleIndex() : -1;
}

// A focus the program sets while deletions wait for the end of the update
// is the one they settle on: the records are renumbered only then.
bool TcxCustomTreeListControl::RetargetFocusedRecordPost(TcxTreeListNode* node)
{
    if (!focusedRecordUpdatePosted_) return false;
    // An editor open on the node focused before goes with that focus, and
    // its record's edit is posted now, as a focus move posts it: left open
    // until the update ends, it would take that node's values into its
    // buffer, for a CancelEdit meant for the new focus to drop.
    if (node != postedFocusedNode_) {
        DropShowEditPost();
        if (Controller()) Controller()->EditingController()->HideEdit(true);
        if (postedFocusedNode_ && (IsNodeEdited() || IsNodeInserted())) DataController()->Post();
    }
    postedFocusedNode_ = node;
    postedNoFocus_ = node == nullptr;
    if (node) nodes_->SetFocusedVisibleIndex(FocusRowOf(node));
    return true;
}

void TcxCustomTreeListControl::PostShowEdit() { showEditPostedFor_ = postedFocusedNode_; }

void TcxCustomTreeListControl::PostUpdateFocusedRecord()
{
    if (!focusedRecordUpdatePosted_) return;
    focusedRecordUpdatePosted_ = false;
    TcxTreeListNode* const posted = std::exchange(postedFocusedNode_, nullptr);
    // The focus move told may free the list.
    auto alive = AliveToken();
    SettleFocus(posted);
    if (!*alive) return;
    if (auto* controller = static_cast<TcxTreeListController*>(Controller())) controller->FocusSettled();
    if (!*alive) return;
    // An editor asked for meanwhile opens once its node holds the focus.
    TcxTreeListNode* const edited = std::exchange(showEditPostedFor_, nullptr);
    if (edited && edited == FocusedNode() && !focusedRecordUpdatePosted_) ShowEdit();
}

void TcxCustomTreeListControl::SettleFocus(TcxTreeListNode* posted)
{
    // The focused node outlived the deletions: the focus stays on it, though
    // its record moved, and so does an editor open on it; the view stays
    // where the user scrolled it.
    // Its record is refocused as such: focusing the node anew would end and
    // post its editor, and scroll the list.
    if (posted) {
        if (!posted->Focused()) DataController()->ChangeFocusedRecordIndex(posted->RecordIndex());
        return;
    }
    if (std::exchange(postedNoFocus_, false)) {
        DataController()->ChangeFocusedRecordIndex(-1);
        return;
    }
    // It went: the node that took its place.
    int index = nodes_->FocusedVisibleIndex();
    if (index < 0 || !nodes_->Root()->getFirstChild()) return;
    TcxTreeListNode* node = nodes_->GetVisibleNode(index);
    if (!node) return;
    node->MakeVisible();
    SetFocusedNode(node);
}

TcxTreeListNode* TcxCustomTreeListControl::FocusSuccessor()
{
    if (!focusedRecordUpdatePosted_ || postedFocusedNode_) return nullptr;
    int index = nodes_->FocusedVisibleIndex();
    return index < 0 ? nullptr : nodes_->GetVisibleNode(index);
}

void TcxCustomTreeListControl::FollowFocusSuccessor(TcxTreeListNode* successor, int placeBefore)
{
    // A sort that left the node where it was changes nothing: the place
    // stays as kept, though it lies past the last row.
    if (!focusedRecordUpdatePosted_ || postedFocusedNode_ || !successor->IsVisible()) return;
    if (const int place = successor->VisibleIndex(); place != placeBefore) nodes_->SetFocusedVisibleIndex(place);
}

void TcxCustomTreeListControl::CheckFocusedItem()
{
    // Deleted records have moved the others down, but the focused record
    // index still counts them until the focus settles after this layout:
    // refocusing by it would post an open editor into another row.
    if (focusedRecordUpdatePosted_) return;
    if (DataController()->GetFocusedRecordIndex() < 0) return;
    TcxTreeListNode* node = FocusedNode();
    if (!node) node = TopNode();
    while (node && !node->IsVisible()) node = node->Parent();
    if (!node || node == nodes_->Root()) return;
    TcxCustomInplaceEditContainer* column = Controller()->FocusedItem();
    if (OptionsSelection()->CellSelect() && GetVisibleColumnCount() > 0) {
        auto* focused = As<TcxTreeListColumn>(column);
        if (!focused || !focused->Visibility() || node->IsGroupNode()) column = GetVisibleColumn(0);
    }
    if (Dragging() || Controller()->IsDragging()) return;
    if (node->RecordIndex() != DataController()->GetFocusedRecordIndex())
        return Controller()->SetFocusedRecordItem(node->RecordIndex(), column);
    // Only the column is mended: refocusing the same record would scroll a
    // list the user moved away from back to it at every layout change, for
    // good when the column refuses the focus.
    if (column == Controller()->FocusedItem()) return;
    auto* controller = static_cast<TcxTreeListController*>(Controller());
    controller->SetKeepView(true);
    quelvo::sys::ScopeGuard release([controller] { controller->SetKeepView(false); });
    controller->SetFocusedItem(column);
}

// ---- selection -----------------------------------------------------------------------------

bool TcxCustomTreeListControl::CanMultiSelect() { return OptionsSelection()->MultiSelect(); }

bool TcxCustomTreeListControl::IsNodeInSelection(const TcxTreeListNode* node) const
{
    return std::find(selection_.begin(), selection_.end(), node) != selection_.end();
}

void TcxCustomTreeListControl::AddToSelection(TcxTreeListNode* node)
{
    if (!IsNodeInSelection(node)) selection_.push_back(node);
}

void TcxCustomTreeListControl::RemoveFromSelection(TcxTreeListNode* node)
{
    selection_.erase(std::remove(selection_.begin(), selection_.end(), node), selection_.end());
}

void TcxCustomTreeListControl::Select(TcxTreeListNode* node, TShiftState)
{
    // Selection by shift state belongs to the controller's input handling;
    // without it a node is selected on its own.
    if (!node) return;
    if (CanMultiSelect()) node->SetSelected(true);
    else SetFocusedNode(node);
}

void TcxCustomTreeListControl::Select(const std::vector<TcxTreeListNode*>& nodes)
{
    BeginUpdateSelection();
    // The can-select handlers may delete nodes still to come, or free the list.
    auto alive = AliveToken();
    quelvo::sys::ScopeGuard close([this, alive] {
        if (*alive) EndUpdateSelection();
    });
    selection_.clear();
    std::vector<std::unique_ptr<NodeWatch>> watches;
    for (TcxTreeListNode* node : nodes) watches.push_back(std::make_unique<NodeWatch>(this, node));
    for (const auto& watch : watches) {
        if (!*alive) return;
        if (TcxTreeListNode* node = watch->Node()) node->SetSelected(true);
    }
}

void TcxCustomTreeListControl::Select(TList* list)
{
    BeginUpdateSelection();
    if (!nodes_) {
        CancelUpdateSelection();
        return;
    }
    quelvo::sys::ScopeGuard close([this] { EndUpdateSelection(); });
    selection_.clear();
    for (int i = 0; i < list->Count(); ++i) selection_.push_back(static_cast<TcxTreeListNode*>(list->Items(i)));
}

void TcxCustomTreeListControl::Subselect(TcxTreeListNode* node)
{
    if (!CanMultiSelect()) cxTreeListError(scxStr(scxMultiSelectRequired));
    node->SetSelected(true);
}

void TcxCustomTreeListControl::Deselect(TcxTreeListNode* node) { node->SetSelected(false); }

void TcxCustomTreeListControl::ClearSelection()
{
    if (selection_.empty()) return;
    selection_.clear();
    DoSelectionChanged();
}

void TcxCustomTreeListControl::SelectAll()
{
    if (!CanMultiSelect() || !TopNode()) return;
    BeginUpdateSelection();
    // The can-select handlers may free the list.
    quelvo::sys::ScopeGuard close([this, alive = AliveToken()] {
        if (*alive) EndUpdateSelection();
    });
    DoSelectAll();
}

void TcxCustomTreeListControl::DoSelectAll()
{
    selection_.clear();
    for (TcxTreeListNode* node = TopNode(); node; node = node->GetNext()) {
        const NodeWatch watch(this, node);
        const bool can = DoCanSelectNode(node);
        // A handler that deleted the node changed the list: the selection stops there.
        if (watch.Gone()) return;
        if (can) selection_.push_back(node);
    }
}

void TcxCustomTreeListControl::EndUpdateSelection()
{
    if (selectionUpdateCount_ == 0) return;
    if (--selectionUpdateCount_ == 0) UpdateSelection();
}

void TcxCustomTreeListControl::UpdateSelection()
{
    ViewInfo()->UpdateSelection();
    DoSelectionChanged();
}

TcxTreeListNode* TcxCustomTreeListControl::GetSelections(TList* list)
{
    list->Clear();
    if (CanMultiSelect()) {
        for (TcxTreeListNode* node : selection_) list->Add(node);
    } else {
        list->Add(FocusedNode());
    }
    return FocusedNode();
}

std::vector<TcxTreeListNode*> TcxCustomTreeListControl::GetSelectionsEx()
{
    std::vector<TcxTreeListNode*> result;
    if (CanMultiSelect()) result = selection_;
    TcxTreeListNode* focused = FocusedNode();
    if (focused && std::find(result.begin(), result.end(), focused) == result.end()) result.push_back(focused);
    return result;
}

TcxTreeListNode* TcxCustomTreeListControl::Selections(int index) const
{
    auto* self = const_cast<TcxCustomTreeListControl*>(this);
    if (!self->CanMultiSelect() && FocusedNode()) return index == 0 ? FocusedNode() : nullptr;
    return selection_.at(static_cast<std::size_t>(index));
}

int TcxCustomTreeListControl::SelectionCount() const
{
    auto* self = const_cast<TcxCustomTreeListControl*>(this);
    if (!self->CanMultiSelect() && FocusedNode()) return 1;
    return static_cast<int>(selection_.size());
}

// ---- expansion and node attributes ---------------------------------------------------------

bool TcxCustomTreeListControl::DoCanNodeExpand(TcxTreeListNode* node)
{
    bool allow = node->HasChildren();
    if (allow) DoOnExpanding(node, allow);
    return allow;
}

bool TcxCustomTreeListControl::DoCanNodeCollapse(TcxTreeListNode* node)
{
    bool allow = node->HasChildren();
    if (allow) DoOnCollapsing(node, allow);
    return allow;
}

void TcxCustomTreeListControl::DoSetNodeExpanded(TcxTreeListNode* node, bool expand)
{
    if (IsCancelOperation()) return;
    const bool expanded = !(node->State() & TcxTreeListNode::nsCollapsed) && node->HasChildren();
    if (expanded == expand || !node->HasChildren()) return;
    // The handlers asked may delete the node.
    NodeWatch watch(this, node);
    if (expand ? !DoCanNodeExpand(node) : !DoCanNodeCollapse(node)) return;
    if (watch.Gone()) return;
    constexpr std::uint32_t bits = TcxTreeListNode::nsCollapsed | TcxTreeListNode::nsHasChildren;
    std::uint32_t state = expand ? node->State() & ~bits : node->State() | bits;
    if (node->Count() > 0) state |= TcxTreeListNode::nsHasChildren;
    else state &= ~TcxTreeListNode::nsHasChildren;
    node->SetState(state);
    auto alive = AliveToken();
    if (expand) DoOnExpanded(node);
    else DoOnCollapsed(node);
    if (!*alive) return;
    nodes_->MarkDirty();
    LayoutChanged();
}

bool TcxCustomTreeListControl::IsCancelOperation()
{
    if (SkipCancelOperation()) return false;
    try {
        Controller()->EditingController()->HideEdit(true);
    } catch (const EAbort&) {
    }
    return Controller()->EditingController()->IsEditing();
}

bool TcxCustomTreeListControl::DoCanSelectNode(TcxTreeListNode* node)
{
    RecordEventHappened();
    bool allow = true;
    if (CanMultiSelect()) OnCanSelectNode(this, node, allow);
    return allow;
}

int TcxCustomTreeListControl::DoGetNodeImageIndex(TcxTreeListNode* node, TcxTreeListImageIndexType type)
{
    if (!node) return -1;
    int index = node->StoredImageIndex(type);
    if (type == tlitSelectedIndex && index == -1 && OptionsView()->UseImageIndexForSelected())
        index = node->StoredImageIndex(tlitImageIndex);
    if (OnGetNodeImageIndex) {
        inImageIndexEvent_ = true;
        quelvo::sys::ScopeGuard reset([this] { inImageIndexEvent_ = false; });
        OnGetNodeImageIndex(this, node, type, index);
    }
    return index;
}

void TcxCustomTreeListControl::DoSetNodeImageIndex(TcxTreeListNode* node, TcxTreeListImageIndexType type, int value)
{
    node->SetStoredImageIndex(type, value);
}

void TcxTreeList::DoSetNodeImageIndex(TcxTreeListNode* node, TcxTreeListImageIndexType type, int value)
{
    TcxCustomTreeListControl::DoSetNodeImageIndex(node, type, value);
    if (!InImageIndexEvent()) DoNodeChanged(node);
}

bool TcxCustomTreeListControl::DoIsGroupNode(TcxTreeListNode* node)
{
    if (!OptionsView()->IsCategorizedPaint()) return false;
    bool group = node->HasChildren();
    DoOnIsGroupNode(node, group);
    return group;
}

// ---- columns and bands ---------------------------------------------------------------------

TcxTreeListColumn* TcxCustomTreeListControl::GetColumn(int index) const
{
    return index >= 0 && index < ItemCount() ? static_cast<TcxTreeListColumn*>(TcxExtEditingControl::Items(index)) : nullptr;
}

TcxTreeListColumn* TcxCustomTreeListControl::GetColumnById(int index) const { return GetColumn(index); }

TcxTreeListColumn* TcxCustomTreeListControl::GetVisibleColumn(int index) const
{
    if (index < 0 || index >= GetVisibleColumnCount()) throw EListError(Format("List index out of bounds (%d)", index));
    return visibleColumns_[static_cast<std::size_t>(index)];
}

TcxTreeListBand* TcxCustomTreeListControl::GetVisibleBand(int index) const
{
    return index >= 0 && index < GetVisibleBandCount() ? visibleBands_[static_cast<std::size_t>(index)] : nullptr;
}

TcxTreeListColumn* TcxCustomTreeListControl::CreateColumn(TcxTreeListBand* band)
{
    auto* column = CreateInstance<TcxTreeListColumn>(GetTreeListColumnClass(), Owner());
    column->SetEditingControl(this);
    if (!band && bands_->Count() == 0) band = bands_->Add();
    if (!band) band = bands_->Items(0);
    column->Position()->SetPositionEx(band->Index(), band->ColumnCount(), false, 0);
    return column;
}

void TcxCustomTreeListControl::DeleteAllColumns()
{
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { EndUpdate(); });
    FreeColumns();
}

TcxTreeListColumn* TcxCustomTreeListControl::ColumnByName(const std::string& name) const
{
    for (int i = 0; i < GetColumnCount(); ++i)
        if (SameText(GetColumn(i)->Name(), name)) return GetColumn(i);
    return nullptr;
}

void TcxCustomTreeListControl::MakeDefaultLayout()
{
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { EndUpdate(); });
    while (bands_->Count() > 1) bands_->Items(bands_->Count() - 1)->Free();
    TcxTreeListBand* band = bands_->Count() == 0 ? bands_->Add() : bands_->Items(0);
    band->SetVisible(true);
    for (int i = 0; i < GetColumnCount(); ++i) GetColumn(i)->Position()->SetPositionEx(0, i, false, 0);
    defaultLayout_ = true;
}

void TcxCustomTreeListControl::RestoreColumnsDefaults()
{
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { EndUpdate(); });
    for (int i = 0; i < GetColumnCount(); ++i) GetColumn(i)->RestoreDefaults();
}

void TcxCustomTreeListControl::RestoreColumnsWidths()
{
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { EndUpdate(); });
    for (int i = 0; i < GetColumnCount(); ++i) GetColumn(i)->RestoreWidths();
}

void TcxCustomTreeListControl::ColumnSortOrderChanged(TcxTreeListColumn* column)
{
    auto it = std::find(sortedColumns_.begin(), sortedColumns_.end(), column);
    if (column->GetRealSortOrder() == soNone || column->SortOrder() == soNone) {
        if (it != sortedColumns_.end()) sortedColumns_.erase(it);
    } else if (it == sortedColumns_.end()) {
        sortedColumns_.push_back(column);
    }
}

void TcxCustomTreeListControl::DoInplaceEditContainerItemRemoved(TcxCustomInplaceEditContainer* item)
{
    if (auto* column = As<TcxTreeListColumn>(item)) {
        sortedColumns_.erase(std::remove(sortedColumns_.begin(), sortedColumns_.end(), column), sortedColumns_.end());
        visibleColumns_.erase(std::remove(visibleColumns_.begin(), visibleColumns_.end(), column),
                              visibleColumns_.end());
        if (column->OwnerBand()) column->SetOwnerBand(nullptr);
    }
    TcxExtEditingControl::DoInplaceEditContainerItemRemoved(item);
}

void TcxCustomTreeListControl::RefreshVisibleIndexes()
{
    bands_->RefreshBandStates();
    visibleColumns_.clear();
    for (int i = 0; i < GetColumnCount(); ++i) {
        TcxTreeListColumn* column = GetColumn(i);
        if (column->Visibility() && !column->IsPreview()) visibleColumns_.push_back(column);
    }
    std::stable_sort(visibleColumns_.begin(), visibleColumns_.end(),
                     [](TcxTreeListColumn* a, TcxTreeListColumn* b) { return cxCompareColumnsPosEx(a, b) < 0; });
}

int TcxCustomTreeListControl::GetFixedBandCount() const
{
    if (visibleBands_.empty()) return 0;
    return (visibleBands_.front()->FixedKind() == tlbfLeft ? 1 : 0) +
           (visibleBands_.back()->FixedKind() == tlbfRight ? 1 : 0);
}

int TcxCustomTreeListControl::GetMaxBandWidth(TcxTreeListBand* band)
{
    const RECT bounds = const_cast<TcxCustomTreeListControl*>(this)->GetClientBounds();
    int result = (bounds.right - bounds.left) - GetFixedBandCount() * OptionsView()->FixedSeparatorWidth() -
                 (OptionsView()->Indicator() ? OptionsView()->IndicatorWidth() : 0);
    const bool last = !visibleBands_.empty() && visibleBands_.back() == band;
    bool before = true;
    for (TcxTreeListBand* other : visibleBands_) {
        if (other == band) {
            before = false;
            continue;
        }
        result -= (!last && before) ? other->CurrentWidth() : other->MinimalWidth();
    }
    return result;
}

void TcxCustomTreeListControl::AssignColumnWidths(TcxTreeListBand* band)
{
    if (band && band->Width() == 0) band = nullptr;
    const bool all = OptionsView()->ColumnAutoWidth();
    for (TcxTreeListColumn* column : visibleColumns_)
        if (all || (band && column->OwnerBand() == band)) column->SetWidthField(column->CurrentWidth());
}

void TcxCustomTreeListControl::DoCalculateBandsAutoWidth(TcxTreeListBand* band)
{
    if (!OptionsView()->ColumnAutoWidth()) {
        bands_->RealignColumns(true);
        return;
    }
    if (band) {
        band->CalculateBandDisplayWidth();
        band->SetCurrentWidth(band->NaturalWidth());
        const bool lastBand = !visibleBands_.empty() && visibleBands_.back() == band;
        const int bandIndex = band->VisibleIndex();
        for (TcxTreeListBand* other : visibleBands_)
            other->AutoWidthItem()->Fixed = !lastBand && other->VisibleIndex() <= bandIndex;
        band->AutoWidthItem()->Fixed = true;
    }
    const RECT bounds = GetClientBounds();
    int available = (bounds.right - bounds.left) - GetFixedBandCount() * OptionsView()->FixedSeparatorWidth() -
                    (OptionsView()->Indicator() ? OptionsView()->IndicatorWidth() : 0);
    autoWidthController_.Init(available, GetVisibleBandCount());
    for (TcxTreeListBand* visible : visibleBands_) {
        visible->InitAutoWidthItem();
        autoWidthController_.Add(visible->AutoWidthItem());
    }
    autoWidthController_.Calculate();
    for (TcxTreeListBand* visible : visibleBands_) visible->AssignDisplayWidth();
}

int TcxCustomTreeListControl::DefaultRowHeight() const
{
    return defaultRowHeight_ != 0 ? defaultRowHeight_ : ViewInfo()->DefaultEditHeight();
}

void TcxCustomTreeListControl::SetDefaultRowHeight(int value)
{
    value = std::max(value, 0);
    const int editHeight = ViewInfo()->DefaultEditHeight();
    if (editHeight > 0 && editHeight > value) value = editHeight;
    defaultRowHeight_ = value;
    LayoutChanged();
    Modified();
}

void TcxCustomTreeListControl::Modified()
{
    defaultLayout_ = false;
    if (customizing_) customizing_->Modified();
}

TClass TcxCustomTreeListControl::GetTreeListCustomizingClass() { return TcxTreeListCustomizing::StaticClass(); }

void TcxCustomTreeListControl::SetCustomizing(TcxTreeListCustomizing* value)
{
    if (customizing_ && value) customizing_->Assign(value);
}

void TcxCustomTreeListControl::StoreTopPos() { topPosToRestore_ = nodes_->TopIndex(); }

void TcxCustomTreeListControl::KeepTopNode()
{
    if (topNodeKept_) return;
    topNodeKept_ = true;
    keptTopNode_ = TreeListViewInfo() ? TreeListViewInfo()->NodesViewInfo()->TopNode : nullptr;
    keptTopIndex_ = keptTopNode_ ? keptTopNode_->VisibleIndex() : -1;
}

// The row after the deleted one and its children, or else the one before.
void TcxCustomTreeListControl::PassKeptTopNodeOn(TcxTreeListNode* deleted)
{
    TcxTreeListNode* inside = keptTopNode_;
    while (inside && inside != deleted) inside = inside->Parent();
    if (!inside) return;
    for (TcxTreeListNode* node = deleted; node && node->Parent(); node = node->Parent()) {
        if (TcxTreeListNode* next = node->getNextSibling()) {
            keptTopNode_ = next;
            return;
        }
    }
    keptTopNode_ = deleted->GetPrevVisible();
}

// A scroll asked for inside the update (the focus brought into view, or the
// program's) moves the row the update's end puts on top: else that row,
// kept since a deletion before the scroll, would scroll the view back.
TcxCustomTreeListControl::ScrolledTopFollower::ScrolledTopFollower(TcxCustomTreeListControl* owner)
    : owner_(owner), top_(owner->nodes_->TopIndex())
{
}

TcxCustomTreeListControl::ScrolledTopFollower::~ScrolledTopFollower()
{
    if (!owner_->topNodeKept_ || owner_->nodes_->TopIndex() == top_) return;
    owner_->topNodeKept_ = false;
    owner_->KeepTopNode();
}

void TcxCustomTreeListControl::RestoreTopNode()
{
    TcxTreeListNode* node = std::exchange(keptTopNode_, nullptr);
    topNodeKept_ = false;
    if (!node || !node->IsVisible()) return;
    nodes_->CalculateInfo(false);
    nodes_->SetTopVisibleIndex(node->VisibleIndex());
    static_cast<TcxTreeListController*>(Controller())->ShiftReportedTopIndex(node->VisibleIndex() - keptTopIndex_);
}

void TcxCustomTreeListControl::RestoreTopPos()
{
    if (topPosToRestore_ < 0) return;
    nodes_->CalculateInfo(false);
    nodes_->SetTopIndex(0);
    nodes_->SetTopNode(TopNode());
    nodes_->SetTopVisibleIndex(topPosToRestore_);
    topPosToRestore_ = -1;
}

// ---- option wiring -------------------------------------------------------------------------

void TcxCustomTreeListControl::ChangeDelayChanged(int value)
{
    if (!changeTimer_) return;
    changeTimer_->SetInterval(static_cast<unsigned>(std::max(value, 0)));
    changeTimer_->SetEnabled(value > 0);
}

void TcxCustomTreeListControl::HeaderSingleLineChanging()
{
    for (int i = 0; i < GetColumnCount(); ++i) GetColumn(i)->Position()->ForceSingleLine();
}

void TcxCustomTreeListControl::RefreshNavigatorButtons()
{
    if (IsLoading() || IsDestroying() || !navigatorNotifier_) return;
    navigatorNotifier_->RefreshNavigatorButtons();
}

// ---- update hooks --------------------------------------------------------------------------

bool TcxCustomTreeListControl::IsLocked() { return TcxExtEditingControl::IsLocked() || freezeCount_ > 0; }

void TcxCustomTreeListControl::UnFreeze()
{
    if (freezeCount_ == 0) return;
    if (--freezeCount_ != 0) return;
    // The layout reports what changed meanwhile; a handler may free the list.
    const auto alive = AliveToken();
    BeforeUpdate();
    if (*alive) LayoutChanged();
    // An editor AlwaysShowEditor demanded while frozen had no row to stand on.
    if (*alive && !IsLocked()) Controller()->CheckEdit();
}

void TcxCustomTreeListControl::BeforeUpdate()
{
    auto alive = AliveToken();
    DoValidateDeletedNodes();
    if (!*alive) return;
    if (IsLocked()) {
        // A list that lays out later (frozen, or without a window yet) keeps
        // the focus on its node now: until then every call would act on the
        // node that took the focused record's number.
        if (LockCount() == 0) PostUpdateFocusedRecord();
        return;
    }
    // The focus settles after the layout change that follows: the rows
    // still show the nodes of before the update, deleted ones among them.
    RestoreTopNode();
    RestoreTopPos();
}

void TcxCustomTreeListControl::RefreshVisibleLists()
{
    for (TcxTreeListBand* band : visibleBands_) band->ReBuildRows();
    RefreshVisibleIndexes();
}

void TcxCustomTreeListControl::DoLayoutChanged()
{
    RestoreCursor();
    bands_->RefreshBandStates();
    ResetHeaderLineCount();
    RefreshVisibleLists();
    CalculateLevelIndentWidth();
    nodes_->CalculateInfo(false);
    CalculateLeftMostIndentWidth();
    DoCalculateBandsAutoWidth(nullptr);
    TcxExtEditingControl::DoLayoutChanged();
    if (LayoutChangeDepth() == 1) CheckFocusedItem();
    DoUpdateDesignerForms();
    // The lists of hidden headers follow every change of the layout.
    if (customizing_) customizing_->Modified();
}

void TcxCustomTreeListControl::AfterLayoutChanged()
{
    auto alive = AliveToken();
    // The posted sort, then the event, however the steps before them end;
    // a sort that raises leaves the event still told.
    quelvo::sys::ScopeGuard tell([this, alive] {
        if (*alive) DoLayoutChangedEvent();
    });
    quelvo::sys::ScopeGuard sort([this, alive] {
        if (*alive) RunSortPost();
    });
    // Only now do the rows show the nodes as they are: settling the focus
    // scrolls to it and places its editor by them. The layout left the
    // focused item unchecked while the focus waited: a settled focus on a
    // hidden node goes up to the row showing it.
    // A handler of an event the layout raised (a focus it mended) may have
    // deleted nodes inside the layout's bracket, which is cancelled, not
    // ended: their records go now.
    if (LockCount() == 0 && !deletionQueue_.empty()) DoValidateDeletedNodes();
    if (!*alive) return;
    const bool settling = focusedRecordUpdatePosted_;
    PostUpdateFocusedRecord();
    if (!*alive) return;
    if (settling) CheckFocusedItem();
    if (*alive) TcxExtEditingControl::AfterLayoutChanged();
}

void TcxCustomTreeListControl::RunSortPost()
{
    if (sortPosted_) DoSortNodes();
}

void TcxCustomTreeListControl::DataChanged()
{
    TcxExtEditingControl::DataChanged();
    DoSortNodes();
}

void TcxCustomTreeListControl::ControlUpdateData(TcxUpdateControlInfo* info)
{
    auto* changed = As<TcxDataChangedInfo>(info);
    const bool oneRecord = changed && (changed->Kind == dcRecord || changed->Kind == dcField) &&
                           changed->RecordIndex >= 0 && !Controller()->EditingController()->Edit();
    // The row's sort and the layout raise handlers that may free the list.
    auto alive = AliveToken();
    if (oneRecord) {
        TcxTreeListNode* node = GetNodeByID(changed->RecordIndex);
        if (node && changed->Kind == dcField) UpdateColumn(node, GetColumn(changed->ItemIndex));
        else if (node) UpdateNode(node);
    } else {
        TcxExtEditingControl::ControlUpdateData(info);
    }
    if (!*alive) return;
    if (!IsLocked()) Invalidate();
    RefreshNavigatorButtons();
}

void TcxCustomTreeListControl::UpdateNode(TcxTreeListNode* node)
{
    // A closing update bracket lays every row out again anyway. A display
    // text handler may write its record while the row is laid out: that
    // write must not lay this list's row out again (another list's, yes).
    // A hidden node has no row, but its siblings' order must hold for when
    // they show.
    if (node->IsVisible() && !IsLocked() && !updatingRow_) {
        auto alive = AliveToken();
        updatingRow_ = true;
        quelvo::sys::ScopeGuard done([this, alive] {
            if (*alive) updatingRow_ = false;
        });
        Controller()->UpdateRecord(node->RecordIndex());
        if (!*alive) return;
    }
    if (!Sorted()) return;
    auto* controller = static_cast<TcxTreeListController*>(Controller());
    if (controller->RowSortHeld(node)) return controller->OweSort(node);
    SortAmongSiblings(node);
}

void TcxCustomTreeListControl::SortAmongSiblings(TcxTreeListNode* node)
{
    if (!Sorted() || !node->Parent()) return;
    // The sorting and compare handlers may delete the node or free the list.
    const NodeWatch watch(this, node);
    auto alive = AliveToken();
    DoSorting();
    if (!*alive) return;
    quelvo::sys::ScopeGuard after([this, alive] {
        if (*alive) DoOnAfterSorting();
    });
    if (watch.Gone()) return;
    RecreateSortOrdersList();
    node->Parent()->CustomSort(nullptr, false);
    if (!watch.Gone() && node->Focused()) MakeNodeVisible(node);
}

void TcxCustomTreeListControl::Loaded()
{
    TcxExtEditingControl::Loaded();
    RestoreCursor();
    AssignColumnsParams();
    if (TcxTreeListNode* node = FocusedNode()) MakeNodeVisible(node);
    DataChanged();
}

// ---- events and the change notice ----------------------------------------------------------

void TcxCustomTreeListControl::DoChanged(bool delayed)
{
    if (!delayed || OptionsBehavior()->ChangeDelay() <= 0) {
        if (eventHappened_) OnChange(this);
        eventHappened_ = false;
    }
}

void TcxCustomTreeListControl::DoChangedTimer(TObject*)
{
    if (IsLoading() || IsDestroying()) return;
    DoChanged(false);
}

void TcxCustomTreeListControl::DoSelectionChanged()
{
    RecordEventHappened();
    if (!IsSelectionLocked()) OnSelectionChanged(this);
}

void TcxCustomTreeListControl::DoSorting() { OnSorting(this); }

void TcxCustomTreeListControl::DoBandSizeChanged(TcxTreeListBand* band)
{
    DoOnBandSizeChanged(band);
    Modified();
    LayoutChanged();
}

void TcxCustomTreeListControl::DoColumnSizeChanged(TcxTreeListColumn* column)
{
    DoOnColumnSizeChanged(column);
    Modified();
}

void TcxCustomTreeListControl::DoRecordChanged(int recordIndex, int itemIndex)
{
    RecordEventHappened();
    OnNodeChanged(this, GetNodeByID(recordIndex), GetColumn(itemIndex));
}

void TcxCustomTreeListControl::DoDataChangedEvent()
{
    RecordEventHappened();
    OnDataChanged(this);
}

void TcxCustomTreeListControl::DoLayoutChangedEvent()
{
    RecordEventHappened();
    OnLayoutChanged(this);
}

void TcxCustomTreeListControl::DoBandHeaderClick(TcxTreeListBand* band)
{
    RecordEventHappened();
    OnBandHeaderClick(this, band);
}

void TcxCustomTreeListControl::DoColumnHeaderClick(TcxTreeListColumn* column)
{
    RecordEventHappened();
    OnColumnHeaderClick(this, column);
}

bool TcxCustomTreeListControl::DoEditing(TcxCustomInplaceEditContainer* item)
{
    RecordEventHappened();
    return TcxExtEditingControl::DoEditing(item);
}

void TcxCustomTreeListControl::DoEditChanged(TcxCustomInplaceEditContainer* item)
{
    RecordEventHappened();
    TcxExtEditingControl::DoEditChanged(item);
}

void TcxCustomTreeListControl::DoEdited(TcxCustomInplaceEditContainer* item)
{
    RecordEventHappened();
    TcxExtEditingControl::DoEdited(item);
}

void TcxCustomTreeListControl::DoEditValueChanged(TcxCustomInplaceEditContainer* item)
{
    RecordEventHappened();
    TcxExtEditingControl::DoEditValueChanged(item);
}

void TcxCustomTreeListControl::DoInitEdit(TcxCustomInplaceEditContainer* item, TcxCustomEdit* edit)
{
    RecordEventHappened();
    TcxExtEditingControl::DoInitEdit(item, edit);
}

TCursor TcxCustomTreeListControl::DragCursorOfKind(int kind)
{
    static constexpr TCursor cursors[] = {crDrag, cxcrDragCopy, crcxTreeListDragNoDrop, crcxTreeListDragInsert};
    return kind >= 0 && kind < 4 ? cursors[kind] : crDrag;
}

// The host's drag shows this control's drag cursor over it: the one of
// what a drop at the point would do.
void TcxCustomTreeListControl::WndProc(TMessage& message)
{
    if (message.Msg == CM_DRAG) CMDrag(message);
    TcxExtEditingControl::WndProc(message);
}

void TcxCustomTreeListControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    auto* controller = static_cast<TcxTreeListController*>(Controller());
    auto alive = AliveToken();
    // What the press held back (a posted row's sort, the scroll to the
    // focused row) is owed also when a handler aborts the press.
    quelvo::sys::ScopeGuard show([controller, alive] {
        if (*alive) controller->ShowHeldView();
    });
    const TcxTreeListController::ViewHold hold(controller);
    const TcxTreeListHitTest::PressHold press(controller->HitTest(), POINT{x, y});
    TcxExtEditingControl::MouseDown(button, shift, x, y);
}

// A menu asked for from the keyboard (Shift+F10, the Menu key) opens
// under the focused cell of the focused row (its first cell when no column
// has the focus), where the user works, rather than at the list's corner;
// without a focused row in view, where the control's own handling puts it.
void TcxCustomTreeListControl::DoContextPopup(POINT mousePos, bool& handled)
{
    TcxTreeListNode* node = mousePos.x == -1 && mousePos.y == -1 ? FocusedNode() : nullptr;
    const RECT row = node ? node->DisplayRect(true) : RECT{};
    const RECT client = GetClientBounds();
    if (!IsRectEmpty(&row) && !IsRectEmpty(&client)) {
        RECT cell = row;
        if (TcxEditCellViewInfo* info = Controller()->GetFocusedCellViewInfo(Controller()->FocusedItem()))
            if (!IsRectEmpty(&info->ClipRect)) cell = info->ClipRect;
        mousePos = POINT{std::clamp<LONG>(cell.left, client.left, client.right - 1),
                         std::clamp<LONG>(row.bottom, client.top, client.bottom - 1)};
    }
    TcxExtEditingControl::DoContextPopup(mousePos, handled);
}

void TcxCustomTreeListControl::CMDrag(TMessage& message)
{
    const auto kind = static_cast<TDragMessage>(message.WParam);
    const auto* rec = reinterpret_cast<const TDragRec*>(message.LParam);
    auto* controller = As<TcxTreeListController>(Controller());
    if (!rec || !controller || (kind != dmDragEnter && kind != dmDragMove)) return;
    SetDragCursor(DragCursorOfKind(controller->GetDragKind(ScreenToClient(rec->Pos))));
}

// ---- form streaming ------------------------------------------------------------------------

void TcxCustomTreeListControl::SaveColumnsParams()
{
    for (int i = 0; i < GetColumnCount(); ++i) GetColumn(i)->Position()->Save();
}

void TcxCustomTreeListControl::AssignColumnsParams()
{
    for (int i = 0; i < GetColumnCount(); ++i) GetColumn(i)->Position()->Load();
}

void TcxCustomTreeListControl::ReadState(TReader& reader)
{
    SaveColumnsParams();
    TcxExtEditingControl::ReadState(reader);
    AssignColumnsParams();
}

void TcxCustomTreeListControl::Updating()
{
    SaveColumnsParams();
    TcxExtEditingControl::Updating();
}

void TcxCustomTreeListControl::Updated()
{
    TcxExtEditingControl::Updated();
    BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { EndUpdate(); });
    AssignColumnsParams();
}

void TcxCustomTreeListControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    TcxExtEditingControl::GetChildren(proc, root);
    RefreshVisibleIndexes();
    for (int i = 0; i < GetColumnCount(); ++i) {
        TcxTreeListColumn* column = GetColumn(i);
        if (column->Owner() != root) continue;
        if (column->Visibility())
            if (TcxTreeListBandRow* row = column->OwnerBandRow())
                column->Position()->SetColIndexField(std::max(row->IndexOf(column), 0));
        proc(column);
    }
}

// ---- the unbound tree list -----------------------------------------------------------------

TClass TcxTreeList::StaticClass()
{
    return DefineClass<TcxTreeList, TcxCustomTreeListControl>("TcxTreeList", [](ClassBuilder<TcxTreeList>& b) {
        using T = TcxTreeList;
        b.Property("Bands", &T::Bands, &T::SetBands);
        b.Property("BufferedPaint", &T::BufferedPaint, &T::SetBufferedPaint).NoDefault();
        b.Property("DefaultLayout", &T::DefaultLayout, &T::SetDefaultLayout).Default(false);
        b.Property("Images", &T::Images, &T::SetImages);
        b.Property("StateImages", &T::StateImages, &T::SetStateImages);
        b.Property("DefaultRowHeight", &T::DefaultRowHeight, &T::SetDefaultRowHeight)
            .Stored(&T::IsDefaultRowHeightAssigned);
        b.Property("LookAndFeel", &T::LookAndFeel, &T::SetLookAndFeel);
        b.Property("OptionsBehavior", &T::OptionsBehavior,
                   [](T& t, TcxTreeListOptionsBehavior* v) { t.OptionsBehavior()->Assign(v); });
        b.Property("OptionsCustomizing", &T::OptionsCustomizing, &T::SetOptionsCustomizing);
        b.Property("OptionsData", &T::OptionsData, [](T& t, TcxTreeListOptionsData* v) { t.OptionsData()->Assign(v); });
        b.Property("OptionsSelection", &T::OptionsSelection, &T::SetOptionsSelection);
        b.Property("OptionsView", &T::OptionsView, [](T& t, TcxTreeListOptionsView* v) { t.OptionsView()->Assign(v); });
        b.Property("Preview", &T::Preview, &T::SetPreview);
        b.Property("Styles", &T::Styles, &T::SetStyles);
        b.EventProperty("StylesEvents", &T::StylesEvents);
        // A tree list takes the focus from its construction on.
        b.Property("TabStop", &T::TabStop, &T::SetTabStop).Default(true);
        b.EventProperty("OnAfterSorting", &T::OnAfterSorting);
        b.EventProperty("OnBandHeaderClick", &T::OnBandHeaderClick);
        b.EventProperty("OnBandSizeChanged", &T::OnBandSizeChanged);
        b.EventProperty("OnCanSelectNode", &T::OnCanSelectNode);
        b.EventProperty("OnChange", &T::OnChange);
        b.EventProperty("OnCollapsed", &T::OnCollapsed);
        b.EventProperty("OnCollapsing", &T::OnCollapsing);
        b.EventProperty("OnColumnHeaderClick", &T::OnColumnHeaderClick);
        b.EventProperty("OnColumnSizeChanged", &T::OnColumnSizeChanged);
        b.EventProperty("OnCompare", &T::OnCompare);
        b.EventProperty("OnCustomDrawBackground", &T::OnCustomDrawBackground);
        b.EventProperty("OnCustomDrawBandHeader", &T::OnCustomDrawBandHeader);
        b.EventProperty("OnCustomDrawCell", &T::OnCustomDrawCell);
        b.EventProperty("OnCustomDrawCellsGroup", &T::OnCustomDrawCellsGroup);
        b.EventProperty("OnCustomDrawFooter", &T::OnCustomDrawFooter);
        b.EventProperty("OnCustomDrawFooterCell", &T::OnCustomDrawFooterCell);
        b.EventProperty("OnCustomDrawHeader", &T::OnCustomDrawHeader);
        b.EventProperty("OnCustomDrawHeaderCell", &T::OnCustomDrawHeaderCell);
        b.EventProperty("OnCustomDrawIndentCell", &T::OnCustomDrawIndentCell);
        b.EventProperty("OnCustomDrawIndicatorCell", &T::OnCustomDrawIndicatorCell);
        b.EventProperty("OnCustomDrawPreview", &T::OnCustomDrawPreview);
        b.EventProperty("OnCustomizationFormVisibleChanged", &T::OnCustomizationFormVisibleChanged);
        b.EventProperty("OnDataChanged", &T::OnDataChanged);
        b.EventProperty("OnDeletion", &T::OnDeletion);
        b.EventProperty("OnEdited", &T::OnEdited);
        b.EventProperty("OnEditing", &T::OnEditing);
        b.EventProperty("OnEditValueChanged", &T::OnEditValueChanged);
        b.EventProperty("OnExpanded", &T::OnExpanded);
        b.EventProperty("OnExpanding", &T::OnExpanding);
        b.EventProperty("OnFocusedColumnChanged", &T::OnFocusedColumnChanged);
        b.EventProperty("OnFocusedNodeChanged", &T::OnFocusedNodeChanged);
        b.EventProperty("OnGetNodeImageIndex", &T::OnGetNodeImageIndex);
        b.EventProperty("OnGetNodePreviewHeight", &T::OnGetNodePreviewHeight);
        b.EventProperty("OnHotTrackNode", &T::OnHotTrackNode);
        b.EventProperty("OnInitEdit", &T::OnInitEdit);
        b.EventProperty("OnIsGroupNode", &T::OnIsGroupNode);
        b.EventProperty("OnLayoutChanged", &T::OnLayoutChanged);
        b.EventProperty("OnMoveTo", &T::OnMoveTo);
        b.EventProperty("OnNodeChanged", &T::OnNodeChanged);
        b.EventProperty("OnSelectionChanged", &T::OnSelectionChanged);
        b.EventProperty("OnSorting", &T::OnSorting);
        // The data controller's own summary events.
        b.EventProperty("OnSummary", [](T& t) -> TcxSummaryEvent& {
            return t.DataController()->Summary().FooterSummaryItems().OnSummary;
        });
        b.EventProperty("OnAfterSummary",
                        [](T& t) -> TcxAfterSummaryEvent& { return t.DataController()->Summary().OnAfterSummary; });
        b.EventProperty("OnTopRecordIndexChanged", &T::OnTopRecordIndexChanged);
    });
}

TcxTreeListNode* TcxTreeList::Add(TcxTreeListNode* sibling, void* data)
{
    return AddNode(nullptr, sibling ? sibling->Parent() : nullptr, tlamAdd, data);
}

TcxTreeListNode* TcxTreeList::AddFirst(TcxTreeListNode* sibling, void* data)
{
    return AddNode(nullptr, sibling ? sibling->Parent() : nullptr, tlamAddFirst, data);
}

TcxTreeListNode* TcxTreeList::AddChild(TcxTreeListNode* parent, void* data)
{
    return AddNode(nullptr, parent, tlamAddChild, data);
}

TcxTreeListNode* TcxTreeList::AddChildFirst(TcxTreeListNode* parent, void* data)
{
    return AddNode(nullptr, parent, tlamAddChildFirst, data);
}

TcxTreeListNode* TcxTreeList::Insert(TcxTreeListNode* before, void* data)
{
    return AddNode(nullptr, before, tlamInsert, data);
}

TcxTreeListNode* TcxTreeList::InsertEx(TcxTreeListNode* node, TcxTreeListNode* before, void* data)
{
    return AddNode(node, before, tlamInsert, data);
}

// ---- unit start and end --------------------------------------------------------------------

void cxTreeListSortingInitialize();
void cxTreeListSortingFinalize();

void cxTreeListInitialize()
{
    cxTreeListSortingInitialize();
    RegisterClass(TcxTreeListStyleSheet::StaticClass());
    TScreen* screen = hostlib::Screen;
    if (!screen) return;
    screen->SetCursors(crcxTreeListDragNoDrop, screen->Cursors(crNoDrop));
    screen->SetCursors(crcxTreeListDragInsert, screen->Cursors(crDrag));
}

void cxTreeListFinalize()
{
    UnRegisterClass(TcxTreeListStyleSheet::StaticClass());
    cxTreeListSortingFinalize();
}
