/*
 * Implements a record grid with its own columns, options and data controller, usable inside a
 * popup or as a plain control. Column and option setters store a value and report a change; Change
 * collects such reports and lays the grid out as soon as no update lock is held. The data
 * controller keeps the sorting and reports data, focus and selection changes, which lead either to
 * a whole new layout or to the refresh of single rows. Keys, mouse, scroll bar and an auto-scroll
 * timer move the focused row or the top row. Parts point back to the grid, so the order of
 * building and freeing them matters.
 */
#include "components/editor-catalogue/cxLookupGrid.h"

#include <algorithm>

#include "components/editors/cxEditDataRegisteredRepositoryItems.h"
#include "components/foundation/cxContainer.h"
#include "components/foundation/cxGeometry.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

const TEnumInfo& EnumTypeInfo(TcxGridLines*)
{
    static const TEnumInfo info{"TcxGridLines", {"glBoth", "glNone", "glVertical", "glHorizontal"}};
    return info;
}

// ---- columns ------------------------------------------------------------------------------------

TClass TcxLookupGridDefaultValuesProvider::StaticClass()
{
    return DefineClass<TcxLookupGridDefaultValuesProvider, TcxCustomEditDefaultValuesProvider>(
        "TcxLookupGridDefaultValuesProvider");
}

// The provider is created with its column as owner, so the cast finds it; with another owner the
// result is null and callers must test it.
TcxLookupGridColumn* TcxLookupGridDefaultValuesProvider::Column() const
{
    return As<TcxLookupGridColumn>(GetOwner());
}

// The answer depends on whether the controller stores text for this column's item. Without a
// column or a grid it is false.
bool TcxLookupGridDefaultValuesProvider::IsDisplayFormatDefined(bool)
{
    TcxLookupGridColumn* column = Column();
    TcxCustomLookupGrid* grid = column ? column->Grid() : nullptr;
    return grid && grid->DataController()->GetItemTextStored(column->Index());
}

TClass TcxLookupGridColumn::StaticClass()
{
    return DefineClass<TcxLookupGridColumn, TCollectionItem>("TcxLookupGridColumn", [](ClassBuilder<TcxLookupGridColumn>& b) {
        using C = TcxLookupGridColumn;
        b.Property("Caption", &C::Caption, &C::SetCaption).Stored(&C::IsCaptionStored);
        b.Property("Fixed", &C::Fixed, &C::SetFixed).Default(false);
        b.Property("HeaderAlignment", &C::HeaderAlignment, &C::SetHeaderAlignment).Default(taLeftJustify);
        // The defaults named here must agree with those set in Construct and RestoreDefaults, or a
        // changed value could be taken for an unchanged one.
        b.Property("MinWidth", &C::MinWidth, &C::SetMinWidth).Default(20);
        b.Property("Sorting", &C::Sorting, &C::SetSorting).Default(true);
        b.Property("SortOrder", &C::SortOrder, &C::SetSortOrder).Default(soNone);
        b.Property("RepositoryItem", &C::RepositoryItem, &C::SetRepositoryItem);
        b.Property("Width", &C::Width, &C::SetWidth).Stored(&C::IsWidthStored);
    });
}

// The grid is locked for the whole construction, so the changes reported by the base class,
// ColumnChanged and AddColumn end in one layout. A column without a collection has no grid and
// skips both the lock and the registration.
void TcxLookupGridColumn::Construct(TCollection* collection)
{
    TcxCustomLookupGrid* grid = collection ? As<TcxLookupGridColumns>(collection)->Grid() : nullptr;
    if (grid)
        grid->BeginUpdate();
    quelvo::sys::ScopeGuard end([grid] {
        if (grid)
            grid->EndUpdate();
    });
    TCollectionItem::Construct(collection);
    provider_.reset(CreateInstance<TcxCustomEditDefaultValuesProvider>(GetDefaultValuesProviderClass(),
                                                                       static_cast<TPersistent*>(this)));
    minWidth_ = 20;
    sorting_ = true;
    ColumnChanged();
    if (grid)
        grid->AddColumn(this);
}

void TcxLookupGridColumn::Destroy()
{
    TcxCustomLookupGrid* grid = Grid();
    // The grid's Destroy frees its data controller before its columns. A column that dies with the
    // grid must therefore neither lock the grid nor call RemoveColumn, since both go through the
    // controller.
    if (grid && !grid->IsDestroying()) {
        hostlib::DestroyStep(this, [this, grid] {
            grid->BeginUpdate();
            quelvo::sys::ScopeGuard end([grid] { grid->EndUpdate(); });
            grid->RemoveColumn(this);
        });
    }
    // Also takes this column off the item's listener list; otherwise the item would go on
    // notifying a freed column.
    SetRepositoryItem(nullptr);
    internalItem_.reset();
    provider_.reset();
    TCollectionItem::Destroy();
}

TcxCustomLookupGrid* TcxLookupGridColumn::Grid() const
{
    auto* columns = As<TcxLookupGridColumns>(Collection());
    return columns ? columns->Grid() : nullptr;
}

void TcxLookupGridColumn::Assign(TPersistent* source)
{
    auto* other = As<TcxLookupGridColumn>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    // Locking the collection locks the grid too, through TcxLookupGridColumns::BeginUpdate, so the
    // setters below cause no layout each.
    TCollection* collection = Collection();
    if (collection)
        collection->BeginUpdate();
    quelvo::sys::ScopeGuard end([collection] {
        if (collection)
            collection->EndUpdate();
    });
    // Clears the assigned marks first. Caption and width are then copied only if the source has
    // them stored, so a column that never had its own caption or width does not gain one by being
    // copied.
    RestoreDefaults();
    if (other->IsCaptionStored())
        SetCaption(other->Caption());
    SetHeaderAlignment(other->HeaderAlignment());
    SetMinWidth(other->MinWidth());
    SetFixed(other->Fixed());
    SetSorting(other->Sorting());
    SetSortOrder(other->SortOrder());
    SetRepositoryItem(other->RepositoryItem());
    if (other->IsWidthStored())
        SetWidth(other->Width());
}

// The controller is addressed by column index for value types and sorting, so its item indexes
// have to be brought up to date after each move, before the next such call.
void TcxLookupGridColumn::SetIndex(int index)
{
    TCollectionItem::SetIndex(index);
    if (TcxCustomLookupGrid* grid = Grid())
        grid->DataController()->UpdateItemIndexes();
}

TClass TcxLookupGridColumn::GetDefaultValuesProviderClass() { return TcxLookupGridDefaultValuesProvider::StaticClass(); }

// The value type lives in the controller, not in the column. Without a grid the getter gives null
// and the setter drops the value.
TcxValueTypeClass TcxLookupGridColumn::GetValueTypeClass()
{
    TcxCustomLookupGrid* grid = Grid();
    return grid ? grid->DataController()->GetItemValueTypeClass(Index()) : nullptr;
}

void TcxLookupGridColumn::SetValueTypeClass(TcxValueTypeClass value)
{
    if (TcxCustomLookupGrid* grid = Grid())
        grid->DataController()->ChangeValueTypeClass(Index(), value);
}

TcxEditRepositoryItem* TcxLookupGridColumn::DefaultRepositoryItem()
{
    return GetDefaultEditDataRepositoryItems()->GetDefaultItem();
}

TFont* TcxLookupGridColumn::GetContentFont()
{
    TcxCustomLookupGrid* grid = Grid();
    return grid ? grid->ViewInfo()->GetContentFont() : nullptr;
}

// Falls back to a private text item when no default item is registered. It is created on first
// use, has no other owner and is kept until the column is destroyed. GetProperties dereferences
// the result without a test, so this must not return null.
TcxEditRepositoryItem* TcxLookupGridColumn::GetInternalDefaultRepositoryItem()
{
    if (TcxEditRepositoryItem* item = DefaultRepositoryItem())
        return item;
    if (!internalItem_)
        internalItem_.reset(CreateObject<TcxEditRepositoryTextItem>(nullptr));
    return internalItem_.get();
}

TcxEditRepositoryItem* TcxLookupGridColumn::GetRepositoryItem()
{
    return repositoryItem_ ? repositoryItem_ : GetInternalDefaultRepositoryItem();
}

TcxCustomEditProperties* TcxLookupGridColumn::GetProperties() { return GetRepositoryItem()->Properties(); }

bool TcxLookupGridColumn::IsLeft() { return Index() == 0; }

bool TcxLookupGridColumn::IsRight() { return Collection() && Index() == Collection()->Count() - 1; }

// Writes the fields directly so that one ColumnChanged covers them all. Only the assigned marks of
// caption and width are reset, not the stored values; sort order and repository item stay as they
// are.
void TcxLookupGridColumn::RestoreDefaults()
{
    captionAssigned_ = false;
    widthAssigned_ = false;
    headerAlignment_ = taLeftJustify;
    minWidth_ = 20;
    fixed_ = false;
    sorting_ = true;
    ColumnChanged();
}

// Lets go of an item that is going away; GetRepositoryItem then falls back to the default item.
void TcxLookupGridColumn::ItemRemoved(TcxEditRepositoryItem*) { SetRepositoryItem(nullptr); }

void TcxLookupGridColumn::PropertiesChanged(TcxEditRepositoryItem*) { ColumnChanged(); }

// There is no test for an equal value, because even assigning the current text must mark the
// caption as assigned.
void TcxLookupGridColumn::SetCaption(const std::string& value)
{
    caption_ = value;
    captionAssigned_ = true;
    ColumnChanged();
}

void TcxLookupGridColumn::SetFixed(bool value)
{
    if (fixed_ == value)
        return;
    fixed_ = value;
    ColumnChanged();
}

void TcxLookupGridColumn::SetHeaderAlignment(TAlignment value)
{
    if (headerAlignment_ == value)
        return;
    headerAlignment_ = value;
    ColumnChanged();
}

// A negative minimum becomes 0. An assigned width is raised to the new minimum: with width 50, a
// minimum of 60 makes it 60. An unassigned width is left alone.
void TcxLookupGridColumn::SetMinWidth(int value)
{
    value = std::max(value, 0);
    if (value == minWidth_)
        return;
    minWidth_ = value;
    if (widthAssigned_ && width_ < minWidth_)
        width_ = minWidth_;
    ColumnChanged();
}

// This governs header clicks only as far as DoHeaderClick is concerned; SetSortOrder sorts the
// column whatever the value here.
void TcxLookupGridColumn::SetSorting(bool value)
{
    if (sorting_ == value)
        return;
    sorting_ = value;
    ColumnChanged();
}

// The order is read from the controller, so a column outside a grid reports soNone, and setting an
// order on it has no effect.
TcxDataSortOrder TcxLookupGridColumn::SortOrder() const
{
    TcxCustomLookupGrid* grid = Grid();
    return grid ? grid->DataController()->GetItemSortOrder(Index()) : soNone;
}

void TcxLookupGridColumn::SetSortOrder(TcxDataSortOrder value)
{
    if (TcxCustomLookupGrid* grid = Grid())
        grid->DataController()->ChangeSorting(Index(), value);
}

// The column listens to the item but does not own it. The early return also keeps the column from
// being added twice as a listener of the same item.
void TcxLookupGridColumn::SetRepositoryItem(TcxEditRepositoryItem* value)
{
    if (repositoryItem_ == value)
        return;
    if (repositoryItem_)
        repositoryItem_->RemoveListener(this);
    repositoryItem_ = value;
    if (repositoryItem_)
        repositoryItem_->AddListener(this);
    ColumnChanged();
}

// Marks the width as assigned even when the value is unchanged; from then on SetMinWidth keeps it
// from falling below the minimum.
void TcxLookupGridColumn::SetWidth(int value)
{
    width_ = CheckWidthValue(value);
    widthAssigned_ = true;
    ColumnChanged();
}

TClass TcxLookupGridColumns::StaticClass()
{
    return DefineClass<TcxLookupGridColumns, TCollection>("TcxLookupGridColumns");
}

void TcxLookupGridColumns::Construct(TcxCustomLookupGrid* grid, TClass itemClass)
{
    // Set before the base class is constructed so that GetOwner already answers with the grid
    // during that step.
    grid_ = grid;
    TCollection::Construct(itemClass);
}

TPersistent* TcxLookupGridColumns::GetOwner() const { return grid_; }

// A grid being destroyed may have lost its data controller already, which BeginUpdate and
// EndUpdate need.
bool TcxLookupGridColumns::GridUsable() const { return grid_ && !grid_->IsDestroying(); }

void TcxLookupGridColumns::BeginUpdate()
{
    TCollection::BeginUpdate();
    if (GridUsable())
        grid_->BeginUpdate();
}

void TcxLookupGridColumns::EndUpdate()
{
    // The grid's lock is released before the collection's, the reverse of BeginUpdate. A change
    // that the collection reports from its own EndUpdate therefore finds this grid lock gone.
    if (GridUsable())
        grid_->EndUpdate();
    TCollection::EndUpdate();
}

void TcxLookupGridColumns::RestoreDefaults()
{
    BeginUpdate();
    quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
    for (int i = 0; i < Count(); ++i)
        Items(i)->RestoreDefaults();
}

// Ignores which item changed and asks for a whole layout. Changes made while loading are skipped
// because Loaded requests the layout once at the end.
void TcxLookupGridColumns::Update(TCollectionItem*)
{
    if (GridUsable() && !grid_->IsLoading())
        grid_->Change({lgcLayout});
}

// ---- options and data controller -------------------------------------------------------------

TClass TcxLookupGridOptions::StaticClass()
{
    return DefineClass<TcxLookupGridOptions, TPersistent>("TcxLookupGridOptions", [](ClassBuilder<TcxLookupGridOptions>& b) {
        using O = TcxLookupGridOptions;
        b.Property("AnsiSort", &O::AnsiSort, &O::SetAnsiSort).Default(false);
        b.Property("CaseInsensitive", &O::CaseInsensitive, &O::SetCaseInsensitive).Default(false);
        b.Property("ColumnSorting", &O::ColumnSorting, &O::SetColumnSorting).Default(true);
        b.Property("GridLines", &O::GridLines, &O::SetGridLines).Default(glBoth);
        b.Property("RowSelect", &O::RowSelect, &O::SetRowSelect).Default(true);
        b.Property("ShowHeader", &O::ShowHeader, &O::SetShowHeader).Default(true);
    });
}

TPersistent* TcxLookupGridOptions::GetOwner() const { return grid_; }

void TcxLookupGridOptions::Assign(TPersistent* source)
{
    auto* other = As<TcxLookupGridOptions>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // One lock around all setters joins their changes into a single layout; options without a grid
    // are copied without it.
    if (grid_)
        grid_->BeginUpdate();
    quelvo::sys::ScopeGuard end([this] {
        if (grid_)
            grid_->EndUpdate();
    });
    SetAnsiSort(other->AnsiSort());
    SetCaseInsensitive(other->CaseInsensitive());
    SetColumnSorting(other->ColumnSorting());
    SetGridLines(other->GridLines());
    SetRowSelect(other->RowSelect());
    SetShowHeader(other->ShowHeader());
}

void TcxLookupGridOptions::Changed()
{
    if (grid_)
        grid_->Change({lgcLayout});
    OnChanged(this);
}

// This option and CaseInsensitive are flags of the data controller, not fields here, so without a
// grid both read as false and setting them does nothing.
bool TcxLookupGridOptions::AnsiSort() const
{
    return grid_ && grid_->DataController()->Options().Contains(dcoAnsiSort);
}

bool TcxLookupGridOptions::CaseInsensitive() const
{
    return grid_ && grid_->DataController()->Options().Contains(dcoCaseInsensitive);
}

void TcxLookupGridOptions::SetOption(TcxDataControllerOption option, bool value)
{
    if (!grid_)
        return;
    // Changes a copy of the whole set and hands it back, so the controller's other options keep
    // their values.
    TcxDataControllerOptions options = grid_->DataController()->Options();
    if (value)
        options.Include(option);
    else
        options.Exclude(option);
    grid_->DataController()->SetOptions(options);
}

void TcxLookupGridOptions::SetAnsiSort(bool value) { SetOption(dcoAnsiSort, value); }
void TcxLookupGridOptions::SetCaseInsensitive(bool value) { SetOption(dcoCaseInsensitive, value); }

void TcxLookupGridOptions::SetGridLines(TcxGridLines value)
{
    if (gridLines_ == value)
        return;
    gridLines_ = value;
    Changed();
}

void TcxLookupGridOptions::SetRowSelect(bool value)
{
    if (rowSelect_ == value)
        return;
    rowSelect_ = value;
    // Row selection allows no focused column. rowSelect_ must be set by now, because
    // SetFocusedColumn consults it; it requests a layout only if a column was focused.
    if (value && grid_)
        grid_->SetFocusedColumn(nullptr);
}

void TcxLookupGridOptions::SetShowHeader(bool value)
{
    if (showHeader_ == value)
        return;
    showHeader_ = value;
    Changed();
}

TClass TcxLookupGridDataController::StaticClass()
{
    return DefineClass<TcxLookupGridDataController, TcxDataController>(
        "TcxLookupGridDataController", [](ClassBuilder<TcxLookupGridDataController>& b) {
            b.EventProperty("OnCompare", &TcxLookupGridDataController::OnCompare);
        });
}

TcxCustomLookupGrid* TcxLookupGridDataController::Grid() const { return As<TcxCustomLookupGrid>(Owner()); }

// Controller items and grid columns share one numbering, so an item index can be used directly as
// a column index.
TObject* TcxLookupGridDataController::GetItem(int index) const { return Grid()->Columns()->Items(index); }

// ---- the grid: life -----------------------------------------------------------------------------

TClass TcxCustomLookupGrid::StaticClass()
{
    return DefineClass<TcxCustomLookupGrid, TcxControl>("TcxCustomLookupGrid");
}

TClass TcxLookupGrid::StaticClass()
{
    return DefineClass<TcxLookupGrid, TcxCustomLookupGrid>("TcxLookupGrid", [](ClassBuilder<TcxLookupGrid>& b) {
        using G = TcxLookupGrid;
        b.Property("Columns", &G::Columns, &G::SetColumns);
        b.Property("DataController", &G::DataController, &G::SetDataController);
        b.Property("LookAndFeel", &G::LookAndFeel, &G::SetLookAndFeel);
        b.Property("Options", &G::Options, &G::SetOptions);
        // The grid takes the focus from its construction on.
        b.Property("TabStop", &G::TabStop, &G::SetTabStop).Default(true);
    });
}

void TcxCustomLookupGrid::Construct(TComponent* owner)
{
    // The base class may already report bounds or look-and-feel changes here, while painter, view
    // info and controller are still null. The handlers of such reports test for that.
    TcxControl::Construct(owner);
    columns_.reset(CreateInstance<TcxLookupGridColumns>(GetColumnsClass(), this, GetColumnClass()));
    options_.reset(CreateObject<TcxLookupGridOptions>(this));
    CreateHandlers();
    CreateSubClasses();
    // Colour and bounds are set after the parts exist, since changing them can lead to
    // LayoutChanged.
    SetColor(clWindow);
    SetParentColor(false);
    SetBounds(Left(), Top(), 250, 200);
    SetKeys(TcxKeys{kArrows});
}

void TcxCustomLookupGrid::Destroy()
{
    // Stops the auto-scroll timer first, because its handler uses the view info and the controller
    // that are freed next.
    SetScrollMode(smNone);
    // The controller goes before the columns. The columns are still alive while it is freed, and
    // each column's Destroy avoids the controller once the grid is being destroyed.
    DestroySubClasses();
    DestroyHandlers();
    options_.reset();
    columns_.reset();
    TcxControl::Destroy();
}

void TcxCustomLookupGrid::CreateHandlers()
{
    painter_.reset(CreateObject<TcxLookupGridPainter>(this));
    painter_->LFPainterClass = GetLFPainterClass();
    viewInfo_.reset(CreateObject<TcxLookupGridViewInfo>(this));
}

void TcxCustomLookupGrid::DestroyHandlers()
{
    viewInfo_.reset();
    painter_.reset();
}

void TcxCustomLookupGrid::CreateSubClasses()
{
    dataController_.reset(CreateInstance<TcxCustomDataController>(GetDataControllerClass(), static_cast<TComponent*>(this)));
    // Bound only after creation, so reports the controller makes while it is being built do not
    // reach the grid.
    dataController_->OnUpdateControl = TcxUpdateControlEvent::Bind(this, &TcxCustomLookupGrid::DataControllerUpdate);
}

void TcxCustomLookupGrid::DestroySubClasses() { dataController_.reset(); }

TClass TcxCustomLookupGrid::GetColumnClass() { return TcxLookupGridColumn::StaticClass(); }
TClass TcxCustomLookupGrid::GetColumnsClass() { return TcxLookupGridColumns::StaticClass(); }
TClass TcxCustomLookupGrid::GetDataControllerClass() { return TcxLookupGridDataController::StaticClass(); }

void TcxCustomLookupGrid::Loaded()
{
    TcxControl::Loaded();
    Change({lgcLayout});
}

int TcxCustomLookupGrid::GetBorderSize() { return isPopupControl_ ? 0 : LookAndFeelPainter()->BorderSize(); }

void TcxCustomLookupGrid::InitControl()
{
    TcxControl::InitControl();
    LayoutChanged();
}

void TcxCustomLookupGrid::LookAndFeelChanged(TcxLookAndFeel* sender, TcxLookAndFeelValues changed)
{
    TcxControl::LookAndFeelChanged(sender, changed);
    // A report that arrives before CreateHandlers finds no painter; CreateHandlers sets the class
    // itself later.
    if (painter_)
        painter_->LFPainterClass = GetLFPainterClass();
    Change({lgcLayout});
}

void TcxCustomLookupGrid::SetIsPopupControl(bool value)
{
    if (isPopupControl_ == value)
        return;
    // The border width depends on this flag, see GetBorderSize, so the room for headers and rows
    // has to be worked out again.
    isPopupControl_ = value;
    Change({lgcLayout});
}

// ---- changes --------------------------------------------------------------------------------------

void TcxCustomLookupGrid::BeginUpdate()
{
    // Locks may nest, and each call needs exactly one EndUpdate or CancelUpdate. The data
    // controller must exist.
    ++lockCount_;
    dataController_->BeginUpdate();
}

void TcxCustomLookupGrid::EndUpdate()
{
    // The controller is released while lockCount_ is still raised, so any Change this provokes
    // joins the pending ones. CheckChanges then makes one layout for all of them, provided no
    // outer lock remains.
    dataController_->EndUpdate();
    --lockCount_;
    CheckChanges();
}

// Releases the lock without laying out. Changes collected meanwhile stay in changes_ and take
// effect with the next Change or EndUpdate that finds no lock.
void TcxCustomLookupGrid::CancelUpdate()
{
    dataController_->EndUpdate();
    --lockCount_;
}

void TcxCustomLookupGrid::Change(TcxLookupGridChanges changes)
{
    changes_ = changes_ + changes;
    CheckChanges();
}

void TcxCustomLookupGrid::CheckChanges()
{
    if (changes_.Empty() || lockCount_ != 0)
        return;
    // Cleared on leaving, even after an exception, so changes added while LayoutChanged runs are
    // dropped along with those it serves. Which changes are pending makes no difference here: each
    // kind leads to the same full layout.
    quelvo::sys::ScopeGuard clear([this] { changes_ = {}; });
    LayoutChanged();
}

void TcxCustomLookupGrid::AddColumn(TcxLookupGridColumn* column)
{
    // Columns can be created while there is no controller, and are then not registered with it.
    if (!dataController_)
        return;
    // The item is expected at the end of the controller's list: with three items after the call,
    // the new one has index 2.
    dataController_->AddItem(column);
    // Records kept by the controller itself hold text unless told otherwise.
    const int index = dataController_->GetItemCount() - 1;
    if (!dataController_->IsProviderDataSource() && !dataController_->GetItemValueTypeClass(index))
        dataController_->ChangeValueTypeClass(index, TcxStringValueType::Class());
}

void TcxCustomLookupGrid::RemoveColumn(TcxLookupGridColumn* column)
{
    dataController_->RemoveItem(column);
    // The pointer is cleared directly, since it would dangle once the column is freed. The
    // column's Destroy holds an update lock around this call.
    if (focusedColumn_ == column)
        focusedColumn_ = nullptr;
}

void TcxCustomLookupGrid::LayoutChanged()
{
    // Base construction may report bounds before the layout exists.
    if (!viewInfo_ || !dataController_)
        return;
    // Rows may have gone or the height may have changed, so the top row is first brought back into
    // range. Passing true keeps this step from starting an UpdateLayout of its own, which follows
    // anyway.
    CheckTopRowIndex(topRowIndex_, true);
    UpdateLayout();
}

void TcxCustomLookupGrid::UpdateLayout()
{
    if (!HandleAllocated())
        return;
    // Has to come first: painting and the scroll bar range both read what it calculates, such as
    // the number of fully visible rows.
    viewInfo_->Calculate();
    Invalidate();
    UpdateScrollBars();
}

// Calls LayoutChanged directly instead of Change, so lockCount_ does not hold this layout back.
// Listeners are told after the layout is current.
void TcxCustomLookupGrid::DataChanged()
{
    LayoutChanged();
    OnDataChanged(this);
}

// Picks the reaction by the class of the report; other classes of report are ignored.
void TcxCustomLookupGrid::UpdateControl(TcxUpdateControlInfo* info)
{
    if (Is<TcxDataChangedInfo>(info))
        DataChanged();
    else if (Is<TcxLayoutChangedInfo>(info))
        DataLayoutChanged();
    else if (auto* focused = As<TcxFocusedRecordChangedInfo>(info))
        FocusedRowChanged(focused->PrevFocusedRowIndex, focused->FocusedRowIndex);
    else if (auto* selection = As<TcxSelectionChangedInfo>(info))
        SelectionChanged(selection);
}

void TcxCustomLookupGrid::FocusedRowChanged(int previousRow, int newRow)
{
    // If the new row is already in full view, only the rows losing and gaining the focus are
    // refreshed. Otherwise the grid is laid out and scrolled. A new row of -1 counts as not
    // visible, and MakeFocusedRowVisible then leaves the scroll position alone.
    if (IsRowVisible(newRow)) {
        UpdateRowInfo(previousRow, true);
        UpdateRowInfo(newRow, true);
        return;
    }
    LayoutChanged();
    MakeFocusedRowVisible();
}

void TcxCustomLookupGrid::SelectionChanged(TcxSelectionChangedInfo* info)
{
    // A count of zero names no particular rows, so everything is laid out again.
    if (info->GetCount() == 0)
        return LayoutChanged();
    for (int i = 0; i < info->GetCount(); ++i)
        UpdateRowInfo(info->GetRowIndex(i), true);
}

void TcxCustomLookupGrid::SyncSelected(bool selected) { dataController_->SyncSelected(selected); }

void TcxCustomLookupGrid::UpdateFocusing() { UpdateRowInfo(FocusedRowIndex(), false); }

// A row that is not laid out at present, such as one scrolled away or index -1, is not found and
// needs no refresh. Without recalculate the row is only repainted from its existing view data.
void TcxCustomLookupGrid::UpdateRowInfo(int rowIndex, bool recalculate)
{
    TcxLookupGridRowViewInfo* row = viewInfo_->Rows.FindByRowIndex(rowIndex);
    if (!row)
        return;
    if (recalculate)
        viewInfo_->RecalculateRow(row);
    InvalidateRect(row->Bounds, false);
}

void TcxCustomLookupGrid::Paint()
{
    TcxControl::Paint();
    painter_->Paint();
}

void TcxCustomLookupGrid::ColorChanged()
{
    LayoutChanged();
    TcxControl::ColorChanged();
}

void TcxCustomLookupGrid::BoundsChanged()
{
    LayoutChanged();
    TcxControl::BoundsChanged();
}

void TcxCustomLookupGrid::DoCancelMode()
{
    TcxControl::DoCancelMode();
    DestroyScrollTimer();
    scrollMode_ = smNone;
    // Makes a later MouseUp see no pressed row, so a cancelled press does not close the grid.
    rowPressed_ = false;
}

void TcxCustomLookupGrid::FocusChanged()
{
    UpdateFocusing();
    TcxControl::FocusChanged();
}

// The new font's handlers may free the grid.
void TcxCustomLookupGrid::FontChanged()
{
    // Taken before the call, because reading a member of the grid afterwards would touch freed
    // memory if a handler freed it.
    const auto alive = AliveToken();
    TcxControl::FontChanged();
    if (*alive) LayoutChanged();
}

// ---- hit test and popup heights ---------------------------------------------------------------

TcxLookupGridHitInfo TcxCustomLookupGrid::GetHitInfo(POINT p)
{
    TcxLookupGridHitInfo hit;
    const RECT client = GetClientBounds();
    if (!PtInRect(&client, p))
        return hit;
    TcxLookupGridViewInfo& layout = *viewInfo_;
    // The index found here is a position among the laid-out columns. DoHeaderClick uses it as an
    // index into the grid's own columns, so both must keep the same order.
    if (PtInRect(&layout.HeadersRect, p)) {
        for (int i = 0; i < layout.Columns.Count(); ++i)
            if (PtInRect(&layout.Columns.Items(i)->Bounds, p)) {
                hit.HitTest = htHeader;
                hit.ColumnIndex = i;
                return hit;
            }
        return hit;
    }
    if (!PtInRect(&layout.RowsRect, p))
        return hit;
    for (int i = 0; i < layout.Rows.Count(); ++i) {
        TcxLookupGridRowViewInfo* row = layout.Rows.Items(i);
        if (!PtInRect(&row->Bounds, p))
            continue;
        hit.RowIndex = row->RowIndex;
        // Only the horizontal range is tested, as the row already matched vertically. A point to
        // the right of the last cell keeps its row index but is not a cell hit, so mouse handling
        // ignores it.
        for (int j = 0; j < row->Count(); ++j)
            if (row->Items(j)->Bounds.left <= p.x && p.x < row->Items(j)->Bounds.right) {
                hit.HitTest = htCell;
                hit.ColumnIndex = j;
                break;
            }
        break;
    }
    return hit;
}

int TcxCustomLookupGrid::GetPopupHeight(int rowCount)
{
    // With a header of 20 and rows of 18, five rows need 20 + 5 * 18 = 110. The header height is
    // that of the last calculation.
    return cxRectHeight(viewInfo_->HeadersRect) + rowCount * viewInfo_->GetRowHeight();
}

int TcxCustomLookupGrid::GetNearestPopupHeight(int height)
{
    // Refreshes the column layout before the header and row heights are read.
    viewInfo_->CalcColumns();
    const int headerHeight = cxRectHeight(viewInfo_->HeadersRect);
    const int rowHeight = viewInfo_->GetRowHeight();
    // Without a row height (no columns, no lines) only the header remains.
    if (rowHeight <= 0)
        return headerHeight;
    // Rounds down to whole rows: for a height of 120, a header of 20 and rows of 18, 100 / 18
    // gives 5 rows and a result of 110. With only three records it is 74. At least one row is
    // kept, so an empty grid gives 38.
    int rows = (height - headerHeight) / rowHeight;
    if (rows <= 0)
        rows = 1;
    rows = std::min(rows, RowCount());
    rows = std::max(rows, 1);
    return headerHeight + rows * rowHeight;
}

// ---- rows and focus -----------------------------------------------------------------------------

int TcxCustomLookupGrid::LastFullyVisibleRow() { return topRowIndex_ + viewInfo_->FullyVisibleRowCount - 1; }

// Only fully shown rows count. With top row 10 and five full rows, 10 to 14 are visible and a
// partly shown row 15 is not.
bool TcxCustomLookupGrid::IsRowVisible(int rowIndex)
{
    const TcxLookupGridViewInfo& layout = *viewInfo_;
    if (layout.FullyVisibleRowCount == 0 || layout.Rows.Count() == 0)
        return false;
    return rowIndex >= layout.Rows.Items(0)->RowIndex && rowIndex <= LastFullyVisibleRow();
}

void TcxCustomLookupGrid::MakeRowVisible(int rowIndex)
{
    const TcxLookupGridViewInfo& layout = *viewInfo_;
    if (layout.FullyVisibleRowCount == 0)
        return;
    // Scrolls no further than needed. A row above becomes the top row; a row below becomes the
    // last full one, so with five full rows, row 20 gives top row 16.
    if (layout.Rows.Count() > 0 && rowIndex < layout.Rows.Items(0)->RowIndex)
        SetTopRowIndex(rowIndex);
    else if (rowIndex > LastFullyVisibleRow())
        SetTopRowIndex(rowIndex - layout.FullyVisibleRowCount + 1);
}

void TcxCustomLookupGrid::MakeFocusedRowVisible()
{
    if (FocusedRowIndex() != -1)
        MakeRowVisible(FocusedRowIndex());
}

void TcxCustomLookupGrid::SetFocusedColumn(TcxLookupGridColumn* value)
{
    // With row selection on, any request to focus a column turns into clearing the focused column.
    if (options_ && options_->RowSelect())
        value = nullptr;
    if (value == focusedColumn_)
        return;
    focusedColumn_ = value;
    Change({lgcLayout});
}

void TcxCustomLookupGrid::SetFocusedColumnIndex(int index)
{
    if (columns_->Count() == 0)
        return;
    // Callers may step past either end, as the left and right keys do: index -1 becomes 0 and an
    // index past the end becomes the last column.
    index = std::clamp(index, 0, columns_->Count() - 1);
    if (columns_->Items(index) != focusedColumn_)
        SetFocusedColumn(columns_->Items(index));
}

void TcxCustomLookupGrid::FocusColumn(int index)
{
    SetFocusedColumnIndex(index);
    MakeFocusedRowVisible();
}

void TcxCustomLookupGrid::FocusNextRow(bool forward)
{
    TcxCustomDataController* controller = dataController_.get();
    int row = FocusedRowIndex();
    // In grid mode more records may lie beyond the rows held. At the edge the controller is
    // scrolled by one record, which shifts the rows, so row is corrected the other way. With ten
    // rows and the focus on row 9, moving forward scrolls, sets row to 8 and then focuses row 9
    // again, which now holds the next record.
    if (controller->IsGridMode()) {
        if (forward && row == RowCount() - 1 && !controller->IsEOF()) {
            controller->Scroll(1);
            if (!controller->IsEOF())
                --row;
        } else if (!forward && row == 0 && !controller->IsBOF()) {
            controller->Scroll(-1);
            if (!controller->IsBOF())
                ++row;
        }
    }
    // The inner max keeps the range valid for an empty grid, where the result is row 0.
    row = std::clamp(row + (forward ? 1 : -1), 0, std::max(RowCount() - 1, 0));
    SetFocusedRowIndex(row);
    SyncSelected(true);
}

void TcxCustomLookupGrid::ShowNextPage()
{
    const int visible = viewInfo_->FullyVisibleRowCount;
    // Moves one row less than a page so that a row of the old page stays in view: top row 10 with
    // five full rows becomes 14. With fewer than two full rows it still moves by one.
    SetTopRowIndex(topRowIndex_ + (visible < 2 ? 1 : visible - 1));
}

void TcxCustomLookupGrid::ShowPrevPage()
{
    const int visible = viewInfo_->FullyVisibleRowCount;
    SetTopRowIndex(topRowIndex_ - (visible < 2 ? 1 : visible - 1));
}

void TcxCustomLookupGrid::FocusNextPage()
{
    MakeFocusedRowVisible();
    // The first press goes to the last full row of the current page; only from there does the grid
    // scroll. With five full rows from top row 0, focus 2 moves to 4, and the next press makes 4
    // the top row and focuses 8. The last row is read again after scrolling for that reason.
    if (FocusedRowIndex() == LastFullyVisibleRow())
        ShowNextPage();
    SetFocusedRowIndex(LastFullyVisibleRow());
}

void TcxCustomLookupGrid::FocusPriorPage()
{
    MakeFocusedRowVisible();
    if (FocusedRowIndex() == topRowIndex_)
        ShowPrevPage();
    SetFocusedRowIndex(topRowIndex_);
}

// ---- the top row --------------------------------------------------------------------------------

int TcxCustomLookupGrid::CheckSetTopRowIndex(int value)
{
    TcxCustomDataController* controller = dataController_.get();
    const int rows = RowCount();
    // In grid mode a target outside the held rows scrolls the controller's records by the excess,
    // and the top row stays at the limit. With 20 rows and five visible, the limit is 15, so 17
    // scrolls by 2 and gives 15; -1 scrolls back by one record and gives 0.
    if (controller->IsGridMode()) {
        const int visible = viewInfo_->FullyVisibleRowCount;
        if (value < 0) {
            if (!controller->IsBOF())
                controller->Scroll(value);
            value = 0;
        } else if (value >= rows) {
            if (!controller->IsEOF())
                controller->Scroll(value - rows + 1);
            value = rows - 1;
        } else if (value > rows - visible) {
            if (!controller->IsEOF())
                controller->Scroll(value - (rows - visible));
            value = rows - visible;
        }
    }
    // RowCount is read again because scrolling may have changed it. Outside grid mode this clamp
    // is the whole check, and an empty grid gives 0.
    return std::max(std::min(value, RowCount() - 1), 0);
}

void TcxCustomLookupGrid::SetTopRowIndex(int value)
{
    value = CheckSetTopRowIndex(value);
    if (value != topRowIndex_)
        CheckTopRowIndex(value, false);
}

void TcxCustomLookupGrid::CheckTopRowIndex(int value, bool calculateOnly)
{
    const int corrected = viewInfo_->CheckTopRowIndex(value);
    // Even with an unchanged top row the layout is recalculated, since LayoutChanged may come here
    // after other changes; nothing is repainted from here.
    if (corrected == topRowIndex_) {
        viewInfo_->Calculate();
        return;
    }
    topRowIndex_ = corrected;
    if (calculateOnly)
        return;
    // Scrolling moves rows under a resting mouse. While the flag is set, an uncaptured MouseMove
    // is swallowed instead of focusing the row that slid under the pointer. The former value is
    // restored, not false, so a lock set outside survives.
    const bool locked = popupMouseMoveLocked_;
    popupMouseMoveLocked_ = true;
    quelvo::sys::ScopeGuard restore([this, locked] { popupMouseMoveLocked_ = locked; });
    UpdateLayout();
}

// ---- sorting -----------------------------------------------------------------------------------

void TcxCustomLookupGrid::DoHeaderClick(int columnIndex, TShiftState shift)
{
    if (!options_->ColumnSorting() || columnIndex < 0 || columnIndex >= columns_->Count())
        return;
    TcxLookupGridColumn* column = columns_->Items(columnIndex);
    if (!column->Sorting())
        return;
    {
        BeginUpdate();
        quelvo::sys::ScopeGuard end([this] { EndUpdate(); });
        // Ctrl takes just this column out of the sorting, Shift adds it to the existing sorting,
        // and a plain click makes it the only sorted column.
        if (shift.Contains(ssCtrl)) {
            column->SetSortOrder(soNone);
        } else {
            // Read before ClearSorting, which would lose the current order. Ascending turns to
            // descending; descending and unsorted both turn to ascending.
            const TcxDataSortOrder order = column->SortOrder() == soAscending ? soDescending : soAscending;
            if (!shift.Contains(ssShift))
                dataController_->ClearSorting(false);
            column->SetSortOrder(order);
        }
    }
    // Placed after the update lock has been released, so it works on the layout of the newly
    // sorted rows.
    MakeFocusedRowVisible();
}

void TcxCustomLookupGrid::DoCellClick(int rowIndex, int columnIndex, TShiftState)
{
    if (rowIndex != -1)
        SetFocusedRowIndex(rowIndex);
    if (columnIndex != -1)
        SetFocusedColumnIndex(columnIndex);
}

// ---- keys and mouse -----------------------------------------------------------------------------

void TcxCustomLookupGrid::KeyDown(WORD& key, TShiftState shift)
{
    // The base class gets the key first and may change it through the reference; the switch acts
    // on what is left.
    TcxControl::KeyDown(key, shift);
    // Decides whether Home and End go to the first and last record or to the first and last column
    // of the focused row.
    const bool wholeRows = shift.Contains(ssCtrl) || options_->RowSelect();
    switch (key) {
    case VK_RETURN: return DoCloseUp(true);
    case VK_PRIOR: return FocusPriorPage();
    case VK_NEXT: return FocusNextPage();
    case VK_END: return wholeRows ? dataController_->GotoLast() : FocusColumn(columns_->Count() - 1);
    case VK_HOME: return wholeRows ? dataController_->GotoFirst() : FocusColumn(0);
    // With row selection on, no column gets the focus, but FocusColumn still brings the focused
    // row into view.
    case VK_LEFT: return FocusColumn(FocusedColumnIndex() - 1);
    case VK_RIGHT: return FocusColumn(FocusedColumnIndex() + 1);
    case VK_UP: return FocusNextRow(false);
    case VK_DOWN: return FocusNextRow(true);
    default: return;
    }
}

void TcxCustomLookupGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseDown(button, shift, x, y);
    const TcxLookupGridHitInfo hit = GetHitInfo(POINT{x, y});
    if (hit.HitTest == htHeader) {
        DoHeaderClick(hit.ColumnIndex, shift);
    } else if (hit.HitTest == htCell) {
        DoCellClick(hit.RowIndex, hit.ColumnIndex, shift);
        // Set for cells only, so releasing the button after a header click does not close the
        // grid.
        rowPressed_ = true;
    }
}

bool TcxCustomLookupGrid::IsAboveRows(int y) { return y < viewInfo_->FullyVisibleRowsRect.top; }
// Measured against the fully visible rows, so the area of a partly shown last row already counts
// as below.
bool TcxCustomLookupGrid::IsBelowRows(int y) { return y >= viewInfo_->FullyVisibleRowsRect.bottom; }

void TcxCustomLookupGrid::MouseMove(TShiftState shift, int x, int y)
{
    TcxControl::MouseMove(shift, x, y);
    const bool captured = MouseCapture();
    // Uses up the lock: the first move without capture is ignored, the next one is handled
    // normally.
    if (!captured && popupMouseMoveLocked_) {
        popupMouseMoveLocked_ = false;
        return;
    }
    if (!captured && !IsHotTrack())
        return;
    const TcxLookupGridHitInfo hit = GetHitInfo(POINT{x, y});
    // Dragging a pressed row past the top or bottom starts auto-scrolling, and the timer goes on
    // moving the focus while the mouse rests there. Coming back among the rows stops it below.
    if (rowPressed_ && captured && (IsAboveRows(y) || IsBelowRows(y))) {
        SetScrollMode(IsAboveRows(y) ? smTop : smBottom);
        return;
    }
    SetScrollMode(smNone);
    if (hit.HitTest == htCell) {
        SetFocusedRowIndex(hit.RowIndex);
        SyncSelected(true);
    }
}

void TcxCustomLookupGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TcxControl::MouseUp(button, shift, x, y);
    SetScrollMode(smNone);
    const TcxLookupGridHitInfo hit = GetHitInfo(POINT{x, y});
    // The flag is cleared before DoCloseUp so that whatever the close-up triggers already finds
    // the press finished. Releasing over a cell accepts; releasing elsewhere closes without
    // accepting.
    const bool pressed = rowPressed_;
    rowPressed_ = false;
    if (pressed)
        DoCloseUp(hit.HitTest == htCell);
}

// ---- auto-scroll --------------------------------------------------------------------------------

void TcxCustomLookupGrid::SetScrollMode(TcxLookupGridScrollMode mode)
{
    // MouseMove calls this repeatedly with the same mode while dragging; returning here keeps the
    // running timer from being restarted each time.
    if (mode == scrollMode_)
        return;
    DestroyScrollTimer();
    scrollMode_ = mode;
    if (mode != smNone)
        CreateScrollTimer();
}

void TcxCustomLookupGrid::CreateScrollTimer()
{
    // Created without an owner, so scrollTimer_ alone frees it. The interval of 50 milliseconds
    // allows up to about 20 steps a second.
    scrollTimer_.reset(CreateObject<TTimer>(nullptr));
    scrollTimer_->SetInterval(50);
    scrollTimer_->OnTimer = TNotifyEvent::Bind(this, &TcxCustomLookupGrid::ScrollTimerHandler);
}

void TcxCustomLookupGrid::DestroyScrollTimer() { scrollTimer_.reset(); }

void TcxCustomLookupGrid::ScrollTimerHandler(TObject*)
{
    // The pointer position is read on each tick, because no mouse messages arrive while the mouse
    // rests outside the rows. Between the two edges the tick does nothing.
    const POINT p = ScreenToClient(InternalGetCursorPos());
    int row = 0;
    if (IsAboveRows(p.y))
        row = topRowIndex_ - 1;
    else if (IsBelowRows(p.y))
        row = topRowIndex_ + viewInfo_->FullyVisibleRowCount + 1;
    else
        return;
    // Keeps the target among the existing rows, so scrolling stops at the first and last one; the
    // inner max covers an empty grid.
    row = std::clamp(row, 0, std::max(RowCount() - 1, 0));
    SetFocusedRowIndex(row);
    MakeRowVisible(row);
    SyncSelected(false);
}

// ---- scroll bar ---------------------------------------------------------------------------------

int TcxCustomLookupGrid::GetScrollBarOffsetBegin()
{
    // In grid mode, one extra scroll position stands for the records before the held rows, and
    // GetScrollBarOffsetEnd adds one for those after. The user can thus scroll on although the
    // held rows have ended.
    return dataController_->IsGridMode() && !dataController_->IsBOF() ? 1 : 0;
}

int TcxCustomLookupGrid::GetScrollBarOffsetEnd()
{
    return dataController_->IsGridMode() && !dataController_->IsEOF() ? 1 : 0;
}

void TcxCustomLookupGrid::InitScrollBarsParameters()
{
    const int begin = GetScrollBarOffsetBegin();
    // With 20 rows, top row 0 and more records on both sides, the range is 0 to 21 and the
    // position 1, which leaves one step free in each direction.
    SetScrollBarInfo(sbVertical, 0, begin + RowCount() + GetScrollBarOffsetEnd() - 1, 1,
                     viewInfo_->FullyVisibleRowCount, begin + topRowIndex_, true, true);
}

void TcxCustomLookupGrid::ScrollVertically(TScrollCode code, int& position)
{
    switch (code) {
    case scLineUp: SetTopRowIndex(topRowIndex_ - 1); break;
    case scLineDown: SetTopRowIndex(topRowIndex_ + 1); break;
    case scPageUp: ShowPrevPage(); break;
    case scPageDown: ShowNextPage(); break;
    case scPosition:
        // Grid mode moves only on the final position, other modes only while tracking. Subtracting
        // the offset makes position 0 a top row of -1 when earlier records exist, and
        // CheckSetTopRowIndex then scrolls the controller back.
        if (dataController_->IsGridMode())
            SetTopRowIndex(position - GetScrollBarOffsetBegin());
        break;
    case scTrack:
        if (!dataController_->IsGridMode())
            SetTopRowIndex(position);
        break;
    default: break;
    }
}

void TcxCustomLookupGrid::Scroll(TScrollBarKind kind, TScrollCode code, int& position)
{
    if (kind != sbVertical)
        return;
    ScrollVertically(code, position);
    // Hands back the position that was really reached, since the requested one may have been
    // clamped or turned into a scroll of the records.
    position = GetScrollBarOffsetBegin() + topRowIndex_;
}
