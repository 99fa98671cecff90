// Tree-list bands: the band with its options and rows, the band collection
// and the proportional width distribution shared by band rows and bands.

#include <algorithm>
#include <climits>

#include "components/treelist/cxTL.h"
#include "platform/system/muldiv.h"

using namespace hostlib;

// ---- width distribution --------------------------------------------------------------------

void TcxTreeListAutoWidthController::Init(int availableWidth, int capacity)
{
    // A run is Init, one Add per item, then Calculate. The items are borrowed pointers, and each
    // result is left in the item's AutoWidth.
    items_.clear();
    // A negative capacity would turn into a huge size_t in the cast, so it is raised to 0 first.
    items_.reserve(static_cast<std::size_t>(std::max(capacity, 0)));
    availableWidth_ = availableWidth;
    firstIndex_ = 0;
    minWidthSum_ = 0;
    widthSum_ = 0;
}

// AutoWidth starts as the item's own width, so the result already stands if Calculate returns
// early. A fixed item takes its width out of availableWidth_, and firstIndex_ moves to the slot
// after it, which is where distribution will start.
void TcxTreeListAutoWidthController::Add(cxtl::TcxAutoWidthItem* item)
{
    items_.push_back(item);
    item->Width = std::max(item->Width, item->MinWidth);
    item->AutoWidth = item->Width;
    if (item->Fixed) {
        availableWidth_ -= item->Width;
        firstIndex_ = Count();
    } else {
        widthSum_ += item->Width;
        minWidthSum_ += item->MinWidth;
    }
}

void TcxTreeListAutoWidthController::Calculate()
{
    if (availableWidth_ == widthSum_) return;
    // The space is raised to the sum of the minimums, so pinning items at their minimum cannot use
    // up more than there is.
    availableWidth_ = std::max(availableWidth_, minWidthSum_);
    int lastIndex = Count() - 1;
    // This holds when the last item added is fixed, as after resizing the last column of a row.
    // Nothing follows it to absorb the difference, so the items before it share the space instead.
    if (firstIndex_ == Count()) {
        firstIndex_ = 0;
        lastIndex = Count() - 2;
    }
    // Each false result has pinned one more item as Fixed, and pinned items are skipped in later
    // passes, so the loop ends.
    while (!Distribute(lastIndex)) {
    }
}

// Makes one proportional pass. Each share is taken from what is still left, so rounding does not
// pile up: three free items of width 100 in 200 pixels get 67, then 67 of the remaining 133, then
// the last 66. Returns false when an item had to be pinned, because the shares handed out before
// it used a ratio that no longer holds.
bool TcxTreeListAutoWidthController::Distribute(int lastIndex)
{
    int numerator = availableWidth_;
    int denominator = widthSum_;
    for (int i = firstIndex_; i <= lastIndex; ++i) {
        cxtl::TcxAutoWidthItem* item = items_[static_cast<std::size_t>(i)];
        if (item->Fixed) continue;
        // The zero test covers items whose widths are all 0, where there is no ratio to divide by.
        const int share = denominator == 0 ? 0 : MulDiv(item->Width, numerator, denominator);
        // Widths 100 and 100 with minimums 80 and 10 in 120 pixels: the first share is 60, so that
        // item is pinned at 80, leaving 40 pixels for a width sum of 100. The next pass gives the
        // second item 40.
        if (share < item->MinWidth) {
            item->AutoWidth = item->MinWidth;
            item->Fixed = true;
            widthSum_ -= item->Width;
            availableWidth_ -= item->MinWidth;
            return false;
        }
        item->AutoWidth = share;
        numerator -= share;
        denominator -= item->Width;
    }
    return true;
}

// ---- options -------------------------------------------------------------------------------

TClass TcxTreeListBandOptions::StaticClass()
{
    return DefineClass<TcxTreeListBandOptions, TcxOwnedPersistent>("TcxTreeListBandOptions", [](ClassBuilder<TcxTreeListBandOptions>& b) {
        using O = TcxTreeListBandOptions;
        b.Property("Customizing", &O::Customizing, &O::SetCustomizing).Default(true);
        b.Property("Hidden", &O::Hidden, &O::SetHidden).Default(false);
        b.Property("Moving", &O::Moving, &O::SetMoving).Default(true);
        b.Property("OnlyOwnColumns", &O::OnlyOwnColumns, &O::SetOnlyOwnColumns).Default(false);
        b.Property("Sizing", &O::Sizing, &O::SetSizing).Default(true);
    });
}

void TcxTreeListBandOptions::Construct(TPersistent* owner)
{
    TcxOwnedPersistent::Construct(owner);
    state_ = TcxOptionBits();
    for (int bit = 0; bit < 32; ++bit) state_.Set(bit, true);
    state_.Set(2, false);
}

// Options whose owner is not a band change silently.
void TcxTreeListBandOptions::Changed()
{
    if (auto* band = As<TcxTreeListBand>(GetOwner())) band->Changed(false);
}

// Starts from an empty bit set, so a bit not named here ends up clear. Changed runs even if the
// state was already the same.
void TcxTreeListBandOptions::RestoreDefaults()
{
    state_ = TcxOptionBits();
    state_.Set(3, true);
    state_.Set(0, true);
    state_.Set(1, true);
    Changed();
}

void TcxTreeListBandOptions::Assign(TPersistent* source)
{
    auto* other = As<TcxTreeListBandOptions>(source);
    if (!other) return TcxOwnedPersistent::Assign(source);
    // Equal states return before Changed, so assigning identical options causes no notification.
    if (state_.Value() == other->state_.Value()) return;
    state_ = other->state_;
    Changed();
}

// ---- rows ----------------------------------------------------------------------------------

TcxTreeListBand* TcxTreeListBandRow::Band() const { return rows_->Band(); }

// Neither the band nor its tree list is tested for null, so row widths can be calculated only for
// a band that sits in a tree list.
TcxTreeListAutoWidthController* TcxTreeListBandRow::GetAutoWidthController() const
{
    return Band()->TreeList()->AutoWidthController();
}

// A hidden column enters neither the row nor the band's visible list, which keeps the two in step.
void TcxTreeListBandRow::AddColumn(TcxTreeListColumn* column)
{
    if (column->IsHidden()) return;
    columns_.push_back(column);
    Band()->AddVisibleColumn(column);
}

int TcxTreeListBandRow::IndexOf(TcxTreeListColumn* column) const
{
    auto it = std::find(columns_.begin(), columns_.end(), column);
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

TcxTreeListColumn* TcxTreeListBandRow::GetItemEx(int index) const
{
    return index >= 0 && index < Count() ? Items(index) : nullptr;
}

int TcxTreeListBandRow::Index() const { return rows_->IndexOf(this); }

bool TcxTreeListBandRow::IsLast() const { return Index() == rows_->Count() - 1; }

// Also resets the line offset to 0, so a caller has to set or restore the offset afterwards.
void TcxTreeListBandRow::UpdateInformation()
{
    lineOffset_ = 0;
    lineCount_ = 0;
    for (TcxTreeListColumn* column : columns_) lineCount_ = std::max(lineCount_, column->Position()->LineCount());
}

// A count of 0 means not yet calculated. UpdateInformation clears the offset as a side effect, so
// it is saved and put back around the call. A row without columns stays at 0 and is recalculated
// on each call.
int TcxTreeListBandRow::LineCount()
{
    if (lineCount_ == 0) {
        const int offset = lineOffset_;
        UpdateInformation();
        lineOffset_ = offset;
    }
    return lineCount_;
}

int TcxTreeListBandRow::GetRowMinWidth() const
{
    int sum = 0;
    for (TcxTreeListColumn* column : columns_) sum += column->GetRealMinWidth();
    return sum;
}

// Takes the largest single column minimum, whereas GetRowMinWidth adds the column minimums up.
int TcxTreeListBandRow::GetMinWidth() const
{
    int result = 0;
    for (TcxTreeListColumn* column : columns_) result = std::max(result, column->GetRealMinSize());
    return result;
}

int TcxTreeListBandRow::GetWidth() const
{
    int sum = 0;
    for (TcxTreeListColumn* column : columns_) sum += column->DisplayWidth();
    // With no columns, or display widths that add up to 0, the row counts as being as wide as its
    // band.
    return sum == 0 ? Band()->CurrentWidth() : sum;
}

// Gives the width a column may grow to inside the band. Columns to its left keep their current
// width and those to its right can shrink to their minimum. With a band of 300 and three columns
// of 100, minimum 20, the middle one may reach 300 - 100 - 20 = 180. The last column has nothing
// to its right, so the others count at their minimum and it may reach 260.
int TcxTreeListBandRow::GetMaxColumnWidth(TcxTreeListColumn* column) const
{
    int result = Band()->CurrentWidth();
    const int index = IndexOf(column);
    const bool last = index == Count() - 1;
    for (int i = 0; i < Count(); ++i) {
        if (i == index) continue;
        if (!last && i < index) result -= Items(i)->CurrentWidth();
        else result -= Items(i)->GetRealMinWidth();
    }
    return result;
}

// Marks which columns keep their width in the next distribution. Resizing column 1 of 4 fixes
// columns 0 and 1 and leaves 2 and 3 to absorb the change. Resizing the last one fixes that column
// alone, so the ones before it adjust, which is the case Calculate handles by restarting at index
// 0.
void TcxTreeListBandRow::ColumnSizeChanged(TcxTreeListColumn* column)
{
    const int index = IndexOf(column);
    if (index < 0) return;
    const bool last = index == Count() - 1;
    const int first = last ? 0 : index + 1;
    const int lastIndex = last ? index - 1 : Count() - 1;
    for (int i = 0; i < Count(); ++i) Items(i)->AutoWidthItem()->Fixed = i < first && i <= lastIndex;
    column->AutoWidthItem()->Fixed = true;
}

void TcxTreeListBandRow::DoCalculateColumnsAutoWidth()
{
    if (columns_.empty()) return;
    TcxTreeListAutoWidthController* controller = GetAutoWidthController();
    TcxTreeListBand* band = Band();
    // MinimalWidth is computed in FillRows, so the band's rows must have been rebuilt before this
    // runs. Using the larger value keeps a band that is currently too narrow from squeezing its
    // columns below their minimums.
    controller->Init(std::max(band->CurrentWidth(), band->MinimalWidth()), Count());
    for (TcxTreeListColumn* column : columns_) {
        column->InitAutoWidthItem();
        controller->Add(column->AutoWidthItem());
    }
    controller->Calculate();
    for (TcxTreeListColumn* column : columns_) column->AssignDisplayWidth();
}

// The collection owns the row. Each row is allocated separately, so the returned pointer survives
// later additions but not a clearing of the rows.
TcxTreeListBandRow* TcxTreeListBandRows::Add()
{
    rows_.push_back(std::make_unique<TcxTreeListBandRow>(this));
    return rows_.back().get();
}

TcxTreeListBandRow* TcxTreeListBandRows::GetItemEx(int index) const
{
    return index >= 0 && index < Count() ? Items(index) : nullptr;
}

int TcxTreeListBandRows::IndexOf(const TcxTreeListBandRow* row) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i) == row) return i;
    return -1;
}

// Stacks the rows: line counts of 1, 2 and 1 give offsets 0, 1 and 3 and a total of 4. The offset
// is set after the row's own update because that update resets it. The total is reported to the
// tree list if there is one.
void TcxTreeListBandRows::UpdateInformation()
{
    lineCount_ = 0;
    for (auto& row : rows_) {
        row->UpdateInformation();
        row->SetLineOffset(lineCount_);
        lineCount_ += row->LineCount();
    }
    if (TcxCustomTreeListControl* treeList = band_->TreeList()) treeList->RaiseHeaderLineCount(lineCount_);
}

int TcxTreeListBandRows::GetMinWidth() const
{
    int result = band_->MinWidth();
    for (auto& row : rows_) result = std::max(result, row->GetMinWidth());
    return result;
}

// Looks at the first column of each non-empty row. The search starts from the band's own minimum,
// so the result is never larger than that.
int TcxTreeListBandRows::GetLeftMostMinWidth() const
{
    int result = band_->MinWidth();
    for (auto& row : rows_)
        if (row->First()) result = std::min(result, row->First()->MinWidth());
    return result;
}

int TcxTreeListBandRows::GetLeftMostWidth() const
{
    // INT_MAX marks that no row had a first column; the band's current width is returned in that
    // case.
    int result = INT_MAX;
    for (auto& row : rows_)
        if (row->First()) result = std::min(result, row->First()->CurrentWidth());
    return result == INT_MAX ? band_->CurrentWidth() : result;
}

// Returns the largest sum of column minimums among the rows. The band's own minimum is left out,
// and the result is 0 without rows.
int TcxTreeListBandRows::CalculateAvaliableMinWidth() const
{
    int result = 0;
    for (auto& row : rows_) {
        int sum = 0;
        for (int i = 0; i < row->Count(); ++i) sum += row->Items(i)->MinWidth();
        result = std::max(result, sum);
    }
    return result;
}

// ---- band ----------------------------------------------------------------------------------

const TEnumInfo& EnumTypeInfo(TcxTreeListBandFixedKind*)
{
    static const TEnumInfo info{"TcxTreeListBandFixedKind", {"tlbfNone", "tlbfLeft", "tlbfRight"}};
    return info;
}

TClass TcxTreeListBand::StaticClass()
{
    return DefineClass<TcxTreeListBand, TcxInterfacedCollectionItem>("TcxTreeListBand", [](ClassBuilder<TcxTreeListBand>& b) {
        using B = TcxTreeListBand;
        b.Property("Caption", &B::Caption, &B::SetCaption);
        b.Property("FixedKind", &B::FixedKind, &B::SetFixedKind).Default(tlbfNone);
        b.Property("MinWidth", &B::MinWidth, &B::SetMinWidth).Default(kDefaultMinWidth);
        b.Property("Options", &B::Options, &B::SetOptions);
        b.Property("Styles", &B::Styles, &B::SetStyles);
        b.Property("Visible", &B::Visible, &B::SetVisible).Default(true);
        // Derived from the tree list's visible order, hence not stored.
        b.Property("VisibleIndex", &B::VisibleIndex, &B::SetVisibleIndex).Stored(false);
        b.Property("Width", &B::Width, &B::SetWidth).Default(0);
    });
}

TcxTreeListBands* TcxTreeListBand::Bands() const { return static_cast<TcxTreeListBands*>(Collection()); }

// Null for a band outside a collection, which is why many methods here test the result.
TcxCustomTreeListControl* TcxTreeListBand::TreeList() const { return Bands() ? Bands()->TreeList() : nullptr; }

void TcxTreeListBand::Construct(TCollection* collection)
{
    auto* bands = static_cast<TcxTreeListBands*>(collection);
    TcxCustomTreeListControl* treeList = bands ? bands->TreeList() : nullptr;
    if (treeList) treeList->BeginUpdate();
    // The guard closes the update on each way out, including an exception from one of the
    // creations below.
    quelvo::sys::ScopeGuard close([treeList] {
        if (treeList) treeList->EndUpdate();
    });
    TcxInterfacedCollectionItem::Construct(collection);
    TPersistent* self = this;
    options_.reset(CreateInstance<TcxTreeListBandOptions>(GetOptionsClass(), self));
    caption_.reset(CreateObject<TcxTreeListCaption>(self));
    caption_->SetTreeList(treeList);
    styles_.reset(CreateObject<TcxTreeListBandStyles>(self));
    viewInfo_.reset(CreateObject<TcxTreeListBandViewInfo>(static_cast<TObject*>(this)));
    // Going through the setter rather than writing the bit puts the band into the tree list's
    // visible list when the bit was clear.
    SetVisible(true);
    RestoreWidths();
    if (treeList) treeList->DoUpdateDesignerForms();
}

// The tree list is fetched first because it is reached through the collection. The band is hidden
// while its options, caption and styles still exist, as hiding sends out change notifications.
// Without a tree list, or with one that is itself being destroyed, the band list and the columns
// are left alone.
void TcxTreeListBand::Destroy()
{
    TcxCustomTreeListControl* treeList = TreeList();
    const bool live = treeList && !treeList->IsDestroying();
    if (live) hostlib::DestroyStep(this, [this] { SetVisible(false); });
    caption_.reset();
    if (live) {
        auto& visible = treeList->VisibleBandList();
        visible.erase(std::remove(visible.begin(), visible.end(), this), visible.end());
        // Iterates over a copy, so a column leaving through DetachColumn, which erases from
        // columns_, cannot invalidate the loop.
        for (TcxTreeListColumn* column : std::vector<TcxTreeListColumn*>(columns_))
            column->InternalSetBandOwner(nullptr, false);
    }
    options_.reset();
    styles_.reset();
    viewInfo_.reset();
    TcxInterfacedCollectionItem::Destroy();
}

void TcxTreeListBand::Assign(TPersistent* source)
{
    auto* other = As<TcxTreeListBand>(source);
    if (!other) return TcxInterfacedCollectionItem::Assign(source);
    // The current width is reset rather than copied, since it is a layout result. The two fields
    // after it are written directly, without the clamping and relayout of their setters.
    currentWidth_ = 100;
    minWidth_ = other->minWidth_;
    width_ = other->width_;
    // Must come before SetFixedKind at the end: a change of visibility clears the fixed kind, and
    // SetFixedKind ignores a hidden band.
    SetVisible(other->Visible());
    options_->Assign(other->Options());
    caption_->Assign(other->Caption());
    styles_->Assign(other->Styles());
    SetFixedKind(other->FixedKind());
}

void TcxTreeListBand::RestoreWidths()
{
    minWidth_ = kDefaultMinWidth;
    // Zero means no explicit width, so ReBuildRows derives the width from the columns.
    SetWidth(0);
}

void TcxTreeListBand::RestoreDefaults()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList) treeList->BeginUpdate();
    quelvo::sys::ScopeGuard close([treeList] {
        if (treeList) treeList->EndUpdate();
    });
    options_->RestoreDefaults();
    RestoreWidths();
}

// ---- band: columns and rows ----------------------------------------------------------------

void TcxTreeListBand::AddColumn(TcxTreeListColumn* column)
{
    // A column already in the band is not added twice. Rows are not touched here; they are formed
    // in ReBuildRows.
    if (std::find(columns_.begin(), columns_.end(), column) == columns_.end()) columns_.push_back(column);
}

// Drops the column from both lists but leaves its owner reference alone; RemoveColumn clears that
// as well. A column that is not in the band causes no notification.
void TcxTreeListBand::DetachColumn(TcxTreeListColumn* column)
{
    auto it = std::find(columns_.begin(), columns_.end(), column);
    if (it == columns_.end()) return;
    columns_.erase(it);
    visibleColumns_.erase(std::remove(visibleColumns_.begin(), visibleColumns_.end(), column), visibleColumns_.end());
    Changed(true);
}

void TcxTreeListBand::RemoveColumn(TcxTreeListColumn* column)
{
    DetachColumn(column);
    column->SetOwnerBand(nullptr);
}

// Sorts the columns by row and then column position, renumbers the rows, and lets FillRows create
// the row objects and gather the widths.
void TcxTreeListBand::ReBuildRows()
{
    rows_.Clear();
    visibleColumns_.clear();
    std::stable_sort(columns_.begin(), columns_.end(),
                     [](TcxTreeListColumn* a, TcxTreeListColumn* b) { return cxCompareColumnsPos(a, b) < 0; });
    // Consecutive row numbers for the shown columns; hidden ones keep theirs.
    int previous = INT_MIN, number = -1;
    for (TcxTreeListColumn* column : columns_) {
        if (!column->Visibility()) continue;
        // The old number is read before it is overwritten, because the next column must be
        // compared with the old value. Shown columns in rows 2, 2 and 5 become 0, 0 and 1.
        const int row = column->Position()->RowIndex();
        if (row != previous) ++number;
        previous = row;
        column->Position()->SetRowIndexField(number);
    }
    int largestSum = 0;
    FillRows(columns_, largestSum);
    // An explicit width wins over the widest row, and 100 serves a band with neither. The minimum
    // is applied last: columns adding up to 250 with a minimal width of 300 give 300.
    const int w = width_ != 0 ? width_ : (largestSum != 0 ? largestSum : 100);
    naturalWidth_ = std::max(minimalWidth_, w);
}

// Relies on sorted columns with shown row numbers running 0, 1, 2 without gaps, so a number that
// differs from rowCounter means a new row, and one increment makes them equal again. minimalWidth_
// ends as the larger of the band's minimum and the widest row's sum of column minimums.
void TcxTreeListBand::FillRows(const std::vector<TcxTreeListColumn*>& sorted, int& largestSum)
{
    minimalWidth_ = minWidth_;
    int rowCounter = -1, widthSum = 0, minSum = 0, visibleIndex = 0;
    TcxTreeListBandRow* row = nullptr;
    for (TcxTreeListColumn* column : sorted) {
        if (!column->Visibility()) continue;
        if (column->Position()->RowIndex() != rowCounter || !row) {
            ++rowCounter;
            row = rows_.Add();
            widthSum = minSum = 0;
        }
        // A band without an explicit width is measured by the columns' own Width, otherwise by
        // their current widths.
        widthSum += width_ == 0 ? column->Width() : column->CurrentWidth();
        minSum += column->MinWidth();
        largestSum = std::max(largestSum, widthSum);
        minimalWidth_ = std::max(minimalWidth_, minSum);
        // The index runs on across rows instead of restarting, and preview columns do not use one
        // up.
        if (!column->IsPreview()) column->SetVisibleIndexInBand(visibleIndex++);
        row->AddColumn(column);
    }
}

void TcxTreeListBand::RealignColumns()
{
    if (!Visible()) return;
    // Declared first so that it runs last, after the rows have been rebuilt and the columns have
    // their widths.
    quelvo::sys::ScopeGuard update([this] { rows_.UpdateInformation(); });
    ReBuildRows();
    for (int i = 0; i < rows_.Count(); ++i) rows_.Items(i)->DoCalculateColumnsAutoWidth();
}

// ---- band: visibility and order ------------------------------------------------------------

void TcxTreeListBand::SetVisible(bool value)
{
    // Set reports whether the bit changed, so repeating the same value does nothing.
    if (!state_.Set(0, value)) return;
    VisibleChanged();
}

void TcxTreeListBand::VisibleChanged()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList) treeList->BeginUpdate();
    // Runs after the visible list has been updated, so Changed sees the new order, and EndUpdate
    // comes last. It also fires on the early return below, so a band without a tree list still
    // reports the change.
    quelvo::sys::ScopeGuard close([this, treeList] {
        Changed(true);
        if (!treeList) return;
        treeList->DoUpdateDesignerForms();
        treeList->EndUpdate();
    });
    // Showing and hiding both drop the fixed kind, so a band does not come back fixed.
    SetFixedKindBits(tlbfNone);
    if (!treeList) return;
    auto& visible = treeList->VisibleBandList();
    visible.erase(std::remove(visible.begin(), visible.end(), this), visible.end());
    // The band is appended at the end for now; RefreshBandStates sorts it into place by fixed kind
    // and collection index.
    if (Visible()) visible.push_back(this);
}

TcxTreeListBandFixedKind TcxTreeListBand::FixedKind() const
{
    // Bit 0 of state_ is the visibility and bits 1 and 2 hold the kind. A visible band with kind
    // value 2 has state 5, and (5 >> 1) & 3 gives 2 again.
    return static_cast<TcxTreeListBandFixedKind>((state_.Value() >> 1) & 3u);
}

void TcxTreeListBand::SetFixedKindBits(TcxTreeListBandFixedKind value)
{
    state_.Set(1, (value & 1) != 0);
    state_.Set(2, (value & 2) != 0);
}

void TcxTreeListBand::SetFixedKind(TcxTreeListBandFixedKind value)
{
    if (value == FixedKind() || !Visible()) return;
    SetFixedKindBits(value);
    if (TcxCustomTreeListControl* treeList = TreeList()) {
        // A band fixed to the left moves to the front and one fixed to the right to the end.
        // Clearing the kind leaves the band where it is.
        if (value == tlbfLeft) SetBandVisiblePos(0);
        if (value == tlbfRight) SetBandVisiblePos(treeList->GetVisibleBandCount() - 1);
    }
    Changed(true);
}

// The index counts positions after the band has been taken out: moving A to 2 in A, B, C leaves B,
// C and then appends, giving B, C, A. An index below 0 or past the end also appends, and a band
// not yet in the list is inserted.
void TcxTreeListBand::SetBandVisiblePos(int index)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList) return;
    auto& visible = treeList->VisibleBandList();
    auto it = std::find(visible.begin(), visible.end(), this);
    if (it != visible.end() && it - visible.begin() == index) return;
    if (it != visible.end()) visible.erase(it);
    if (index >= static_cast<int>(visible.size()) || index < 0) visible.push_back(this);
    else visible.insert(visible.begin() + index, this);
}

// Returns -1 for a band that is not in the visible list or has no tree list.
int TcxTreeListBand::VisibleIndex() const
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList) return -1;
    auto& visible = treeList->VisibleBandList();
    auto it = std::find(visible.begin(), visible.end(), this);
    return it == visible.end() ? -1 : static_cast<int>(it - visible.begin());
}

// The band goes to the requested visible position, as the getter reads it,
// but never past a fixed band. The visible order follows the collection
// order, so the band takes the collection place of the band it displaces.
void TcxTreeListBand::SetVisibleIndex(int value)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList || IsFixed()) return;
    if (value < -1) {
        SetVisible(false);
        return;
    }
    if (!Visible()) SetVisible(true);
    const auto& visible = treeList->VisibleBandList();
    const int count = static_cast<int>(visible.size());
    // The band itself is in the list by now, so count is at least 1 and the clamp range is valid.
    // The loops below then step off fixed bands: in L, A, B, R with L fixed left and R fixed
    // right, asking for 0 lands on A and asking for 3 lands on B.
    int target = std::clamp(value, 0, count - 1);
    while (target < count - 1 && visible[static_cast<std::size_t>(target)]->FixedKind() == tlbfLeft) ++target;
    while (target > 0 && visible[static_cast<std::size_t>(target)]->FixedKind() == tlbfRight) --target;
    if (target == VisibleIndex()) return;
    SetIndex(visible[static_cast<std::size_t>(target)]->Index());
}

bool TcxTreeListBand::IsLeftMost() const { return Visible() && VisibleIndex() == 0; }

bool TcxTreeListBand::IsRightMost() const
{
    TcxCustomTreeListControl* treeList = TreeList();
    return Visible() && treeList && VisibleIndex() == treeList->GetVisibleBandCount() - 1;
}

// Being leftmost implies a tree list, since VisibleIndex is -1 without one, so the pointer needs
// no test.
int TcxTreeListBand::IndentWidth() const { return IsLeftMost() ? TreeList()->LeftMostIndentWidth() : 0; }

void TcxTreeListBand::SetItemIndex(int value)
{
    if (value >= 0 && Bands() && value < Bands()->Count()) SetIndex(value);
}

bool TcxTreeListBand::CanDropColumnAt(const POINT&, int& colIndex, int& rowIndex)
{
    colIndex = 0;
    rowIndex = 0;
    return true;
}

// Needs a second visible band to trade places with, and permission from both the band's own
// options and the control's.
bool TcxTreeListBand::CanMoving()
{
    TcxCustomTreeListControl* treeList = TreeList();
    return FixedKind() == tlbfNone && treeList && treeList->GetVisibleBandCount() > 1 && options_->Moving() &&
           treeList->OptionsCustomizing()->BandMoving();
}

// ---- band: widths --------------------------------------------------------------------------

void TcxTreeListBand::SetMinWidth(int value)
{
    if (value == minWidth_) return;
    // width_ is not adjusted here. A larger minimum takes effect in ReBuildRows, where it bounds
    // the natural width from below.
    minWidth_ = value;
    Changed(true);
}

void TcxTreeListBand::SetColumn(int index, TcxTreeListColumn* column) { GetColumn(index)->Assign(column); }

void TcxTreeListBand::SetVisibleColumn(int index, TcxTreeListColumn* column) { GetVisibleColumn(index)->Assign(column); }

// Zero bypasses the clamp and the equality test, so it can be used to ask for a fresh automatic
// layout. Other values are raised to the minimum: 5 with a minimum of 20 is stored as 20.
void TcxTreeListBand::SetWidth(int value)
{
    if (value != 0) {
        value = std::clamp(value, minWidth_, INT_MAX);
        if (value == width_) return;
    }
    width_ = value;
    TcxCustomTreeListControl* treeList = TreeList();
    // While the tree list is locked or the band is hidden, the width is just stored and no layout
    // runs.
    if (!treeList || treeList->IsLocked() || !Visible()) return;
    treeList->TreeListViewInfo()->HorzScrollPos = 0;
    SetBandWidth(value);
}

// Requires a tree list. The request is capped at the largest width the tree list allows, the
// natural width becomes the current one, and then the bands are distributed. A request of 0 does
// not take over the natural width.
void TcxTreeListBand::SetBandWidth(int value)
{
    TcxCustomTreeListControl* treeList = TreeList();
    width_ = std::min(value, treeList->GetMaxBandWidth(this));
    CalculateBandDisplayWidth();
    currentWidth_ = naturalWidth_;
    if (value != 0) width_ = naturalWidth_;
    treeList->DoCalculateBandsAutoWidth(this);
    AssignBandWidths();
    treeList->DoBandSizeChanged(this);
}

int TcxTreeListBand::GetMaxDeltaWidth() { return TreeList()->GetMaxBandWidth(this) - currentWidth_; }

// An explicit width is used as it is. Otherwise a band with columns is at least as wide as its
// minimal width, and an empty one is at most 100.
int TcxTreeListBand::ActuallyBandWidth() const
{
    if (width_ != 0) return width_;
    if (!columns_.empty()) return std::max(currentWidth_, minimalWidth_);
    return std::min(currentWidth_, 100);
}

// Under column auto width, each visible band takes its current width as its width field, so the
// distributed result becomes the starting point for the next layout.
void TcxTreeListBand::AssignBandWidths()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList->OptionsView()->ColumnAutoWidth()) return;
    for (TcxTreeListBand* band : treeList->VisibleBandList()) band->SetWidthField(band->CurrentWidth());
}

// Rows are rebuilt first because both widths below depend on the minimalWidth_ computed there.
void TcxTreeListBand::InitAutoWidthItem()
{
    ReBuildRows();
    rows_.UpdateInformation();
    autoWidthItem_.Width = ActuallyBandWidth();
    autoWidthItem_.MinWidth = std::max(minWidth_, minimalWidth_);
    autoWidthItem_.AutoWidth = -1;
    // A flag set beforehand is kept, so a band can be held at its width for one distribution; a
    // band whose Sizing option is off is held in any case.
    autoWidthItem_.Fixed = autoWidthItem_.Fixed || !options_->Sizing();
}

void TcxTreeListBand::AssignDisplayWidth()
{
    currentWidth_ = autoWidthItem_.AutoWidth;
    // A width of 0 is left at 0, so an automatic band stays automatic.
    if (width_ != 0) width_ = currentWidth_;
    // Cleared after use, or the hold would carry over into the next distribution.
    autoWidthItem_.Fixed = false;
    RealignColumns();
    rows_.UpdateInformation();
}

// ---- band: sizing --------------------------------------------------------------------------

bool TcxTreeListBand::CanSizing(TcxDragSizingDirection direction)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList) return false;
    if (direction == dsdHorz) return treeList->OptionsCustomizing()->BandHorzSizing() && options_->Sizing();
    return treeList->OptionsCustomizing()->BandVertSizing();
}

// The client bounds are widened by the control's width on both sides: 0 to 500 in a control 500
// wide becomes -500 to 1000.
RECT TcxTreeListBand::GetSizingBoundsRect(TcxDragSizingDirection)
{
    TcxCustomTreeListControl* treeList = TreeList();
    RECT r = treeList->GetClientBounds();
    r.left -= treeList->Width();
    r.right += treeList->Width();
    return r;
}

int TcxTreeListBand::GetSizingIncrement(TcxDragSizingDirection direction)
{
    // Vertical sizing moves in steps of the default edit height, with at least 1 so that the step
    // cannot be zero.
    return direction == dsdHorz ? 1 : std::max(1, TreeList()->ViewInfo()->DefaultEditHeight());
}

// Horizontal sizing starts from currentWidth_ because width_ is 0 for an automatic band.
// Vertically, delta is a number of lines and changes the tree list's band line count rather than
// this band alone.
void TcxTreeListBand::SetSizeDelta(TcxDragSizingDirection direction, int delta)
{
    if (direction == dsdHorz) {
        SetWidth(currentWidth_ + delta);
        return;
    }
    TcxTreeListOptionsView* view = TreeList()->OptionsView();
    view->SetBandLineCount(view->BandLineCount() + delta);
}

// ---- band collection -----------------------------------------------------------------------

TClass TcxTreeListBands::StaticClass() { return DefineClass<TcxTreeListBands, TCollection>("TcxTreeListBands"); }

void TcxTreeListBands::Construct(TcxCustomTreeListControl* treeList)
{
    // Set before the base construction so that GetOwner and Update already find the tree list if
    // they are called during it.
    treeList_ = treeList;
    TCollection::Construct(treeList->GetBandItemClass());
}

TPersistent* TcxTreeListBands::GetOwner() const { return treeList_; }

TcxTreeListBand* TcxTreeListBands::Add()
{
    auto* band = static_cast<TcxTreeListBand*>(TCollection::Add());
    Update(nullptr);
    return band;
}

int TcxTreeListBands::GetAbsoluteIndex(int visibleIndex) const
{
    TcxTreeListBand* band = treeList_ ? treeList_->GetVisibleBand(visibleIndex) : nullptr;
    return band ? band->Index() : -1;
}

int TcxTreeListBands::GetVisibleIndex(int index) const
{
    return index >= 0 && index < Count() ? Items(index)->VisibleIndex() : -1;
}

TcxTreeListBand* TcxTreeListBands::GetVisibleItemEx(bool last) const
{
    if (!treeList_ || treeList_->GetVisibleBandCount() == 0) return nullptr;
    return treeList_->GetVisibleBand(last ? treeList_->GetVisibleBandCount() - 1 : 0);
}

void TcxTreeListBands::RestoreDefaults()
{
    treeList_->BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { treeList_->EndUpdate(); });
    for (int i = 0; i < Count(); ++i) Items(i)->RestoreDefaults();
}

void TcxTreeListBands::RestoreWidths()
{
    treeList_->BeginUpdate();
    quelvo::sys::ScopeGuard close([this] { treeList_->EndUpdate(); });
    for (int i = 0; i < Count(); ++i) Items(i)->RestoreWidths();
}

// The header line count is reset first, as each band then reports its own count through
// UpdateInformation. With rebuild, bands return to their natural width; without it, the current
// widths are kept and just the columns are laid out again.
void TcxTreeListBands::RealignColumns(bool rebuild)
{
    treeList_->ResetHeaderLineCount();
    for (int i = 0; i < Count(); ++i) {
        TcxTreeListBand* band = Items(i);
        if (rebuild) {
            band->CalculateBandDisplayWidth();
            band->SetCurrentWidth(band->NaturalWidth());
        }
        band->RealignColumns();
    }
}

namespace {

int FixedWeight(TcxTreeListBand* band)
{
    switch (band->FixedKind()) {
    case tlbfLeft: return -1;
    case tlbfRight: return 1;
    default: return 0;
    }
}

}  // namespace

// Orders the visible bands as left-fixed, free, right-fixed, and by collection index within each
// group. Afterwards only the first and last band can still be fixed: of two left-fixed bands
// followed by a free one, the second is in the middle and loses its kind.
void TcxTreeListBands::RefreshBandStates()
{
    auto& visible = treeList_->VisibleBandList();
    std::stable_sort(visible.begin(), visible.end(), [](TcxTreeListBand* a, TcxTreeListBand* b) {
        const int wa = FixedWeight(a), wb = FixedWeight(b);
        return wa != wb ? wa < wb : a->Index() < b->Index();
    });
    for (std::size_t i = 0; i < visible.size(); ++i)
        if (i != 0 && i + 1 != visible.size()) visible[i]->ResetFixedKind();
}

// The default layout flag is cleared even while loading, as soon as the count is not 1. The
// remaining work is skipped during loading and destruction, and under a lock just the reordering
// is left out.
void TcxTreeListBands::Update(TCollectionItem*)
{
    if (!treeList_) return;
    if (Count() != 1) treeList_->SetDefaultLayoutFlag(false);
    if (treeList_->IsLoading() || treeList_->IsDestroying()) return;
    if (!treeList_->IsLocked()) RefreshBandStates();
    treeList_->DoUpdateDesignerForms();
    treeList_->UpdateViewStyles();
}

// Orders by row, then by column within the row. Only the sign of the result matters; ReBuildRows
// uses it as its sort order.
int cxCompareColumnsPos(TcxTreeListColumn* a, TcxTreeListColumn* b)
{
    const int rows = a->Position()->RowIndex() - b->Position()->RowIndex();
    return rows != 0 ? rows : a->Position()->ColIndex() - b->Position()->ColIndex();
}

// Like cxCompareColumnsPos, but the band's visible position is compared before the column
// position, so in the same row column 3 of band 0 comes before column 0 of band 1. Columns with no
// band or a hidden one count as -1 and come first in their row.
int cxCompareColumnsPosEx(TcxTreeListColumn* a, TcxTreeListColumn* b)
{
    int result = a->Position()->RowIndex() - b->Position()->RowIndex();
    if (result != 0) return result;
    const int bandA = a->OwnerBand() ? a->OwnerBand()->VisibleIndex() : -1;
    const int bandB = b->OwnerBand() ? b->OwnerBand()->VisibleIndex() : -1;
    result = bandA - bandB;
    return result != 0 ? result : a->Position()->ColIndex() - b->Position()->ColIndex();
}
