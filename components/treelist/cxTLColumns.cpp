// Tree-list columns: the caption shared with bands, the position, the
// options, the footer summary settings and the column itself.

#include <algorithm>
#include <climits>
#include <typeinfo>
#include <utility>

#include "components/treelist/cxTL.h"

using namespace hostlib;

namespace {

// Stands for "no limit" in GetAvailableMaxWidth. It is far enough below INT_MAX that
// GetSizingBoundsRect can add a left edge to it without overflow.
constexpr int kUnlimitedWidth = 536870911;

// Both bounds are inclusive. With no bands, GetBandFromIndex passes -1 for both, so whatever index
// comes in gives -1.
int ClampInt(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

// ---- caption -------------------------------------------------------------------------------

TClass TcxTreeListCaption::StaticClass()
{
    return DefineClass<TcxTreeListCaption, TcxOwnedPersistent>("TcxTreeListCaption", [](ClassBuilder<TcxTreeListCaption>& b) {
        using C = TcxTreeListCaption;
        b.Property("AlignHorz", &C::AlignHorz, &C::SetAlignHorz).Default(taLeftJustify);
        b.Property("AlignVert", &C::AlignVert, &C::SetAlignVert).Default(vaTop);
        b.Property("Glyph", &C::Glyph, &C::SetGlyph);
        b.Property("GlyphAlignHorz", &C::GlyphAlignHorz, &C::SetGlyphAlignHorz).Default(taLeftJustify);
        b.Property("GlyphAlignVert", &C::GlyphAlignVert, &C::SetGlyphAlignVert).Default(vaTop);
        b.Property("MultiLine", &C::MultiLine, &C::SetMultiLine).Default(false);
        b.Property("ShowEndEllipsis", &C::ShowEndEllipsis, &C::SetShowEndEllipsis).Default(true);
        b.Property("Text", &C::Text, &C::SetText);
    });
}

void TcxTreeListCaption::Construct(TPersistent* owner)
{
    TcxOwnedPersistent::Construct(owner);
    // The bitmap exists from the start, so SetGlyph can assign into it without a check. A caption
    // without a picture therefore has an empty bitmap, which is what HasGlyph tests for.
    glyph_.reset(CreateObject<TBitmap>());
    state_.Set(1, true);
}

bool TcxTreeListCaption::HasGlyph() const { return glyph_ && !glyph_->Empty(); }

// A caption change only repaints and does not lay out anew. Without a list, or while the list is
// locked, nothing happens.
void TcxTreeListCaption::Changed()
{
    // The header item repaints itself once the header view info exists.
    if (treeList_ && !treeList_->IsLocked()) treeList_->Invalidate();
}

void TcxTreeListCaption::SetGlyph(TBitmap* value)
{
    // The picture is taken over through Assign into the caption's own bitmap. The pointer passed
    // in is not kept and stays the caller's.
    glyph_->Assign(value);
    Changed();
}

void TcxTreeListCaption::SetGlyphAlignHorz(TAlignment value)
{
    if (glyphAlignHorz_ == value) return;
    glyphAlignHorz_ = value;
    // Without a picture the new alignment is stored, but there is nothing on screen to repaint.
    if (HasGlyph()) Changed();
}

void TcxTreeListCaption::SetGlyphAlignVert(TcxAlignmentVert value)
{
    if (glyphAlignVert_ == value) return;
    glyphAlignVert_ = value;
    if (HasGlyph()) Changed();
}

// Writes the two text alignments directly and repaints nothing, so the caller has to see to that.
// The glyph alignments are left alone.
void TcxTreeListCaption::ResetAlignments()
{
    alignHorz_ = taLeftJustify;
    alignVert_ = vaTop;
}

void TcxTreeListCaption::Assign(TPersistent* source)
{
    auto* other = As<TcxTreeListCaption>(source);
    if (!other) return TcxOwnedPersistent::Assign(source);
    // The flags are copied in one go, before the setters run. SetGlyph comes last and calls
    // Changed without a comparison, so a difference in the flags alone still leads to a repaint.
    state_ = other->state_;
    SetAlignHorz(other->AlignHorz());
    SetAlignVert(other->AlignVert());
    SetText(other->Text());
    SetGlyphAlignHorz(other->GlyphAlignHorz());
    SetGlyphAlignVert(other->GlyphAlignVert());
    SetGlyph(other->Glyph());
}

// ---- position ------------------------------------------------------------------------------

TClass TcxTreeListColumnPosition::StaticClass()
{
    return DefineClass<TcxTreeListColumnPosition, TcxOwnedPersistent>("TcxTreeListColumnPosition", [](ClassBuilder<TcxTreeListColumnPosition>& b) {
        using P = TcxTreeListColumnPosition;
        // The three indexes have no default, so an index of 0 is stored as well. For LineCount the
        // default of 1 is also the lowest value that SetLineCount accepts.
        b.Property("BandIndex", &P::BandIndex, &P::SetBandIndex).NoDefault();
        b.Property("ColIndex", &P::ColIndex, &P::SetColIndex).NoDefault();
        b.Property("LineCount", &P::LineCount, &P::SetLineCount).Default(1);
        b.Property("RowIndex", &P::RowIndex, &P::SetRowIndex).NoDefault();
    });
}

TcxTreeListColumn* TcxTreeListColumnPosition::Column() const { return As<TcxTreeListColumn>(GetOwner()); }

// A column without a band answers -1, which GetBandFromIndex in turn maps back to no band.
int TcxTreeListColumnPosition::BandIndex() const
{
    TcxTreeListBand* band = Column() ? Column()->OwnerBand() : nullptr;
    return band ? band->Index() : -1;
}

void TcxTreeListColumnPosition::SetBandIndex(int value)
{
    TcxTreeListColumn* column = Column();
    const auto state = column->ComponentState();
    // While the column is being read, the band it asks for may not exist yet, so the value is also
    // kept as it came, before any clamping. An index of 3 read while there is one band saves 3,
    // although the column goes to band 0 for now.
    if (state.Contains(csReading) || state.Contains(csUpdating)) savedBandIndex_ = value;
    // The comparison uses the unclamped value. With three bands and the column in band 2, a value
    // of 9 clamps to 2 and finds the same band, so SetOwnerBand moves nothing and only notifies.
    if (value != BandIndex()) column->SetOwnerBand(GetBandFromIndex(value));
}

TcxTreeListBand* TcxTreeListColumnPosition::GetBandFromIndex(int index) const
{
    TcxCustomTreeListControl* treeList = Column()->TreeList();
    const int count = treeList ? treeList->Bands()->Count() : 0;
    // Indexes past the end mean the last band and those below zero mean no band. Without a tree
    // list the count is 0 and the result is -1.
    index = ClampInt(index, -1, count - 1);
    if (index == BandIndex()) return Column()->OwnerBand();
    if (index < 0) return nullptr;
    return treeList->Bands()->Items(index);
}

void TcxTreeListColumnPosition::SetColIndex(int value)
{
    // Only the lower bound is held. An index beyond the last column of the row is accepted, and
    // the band is told through PositionChanged.
    value = std::max(value, 0);
    if (value == colIndex_) return;
    colIndex_ = value;
    Column()->PositionChanged();
}

void TcxTreeListColumnPosition::SetRowIndex(int value)
{
    value = std::max(value, 0);
    if (value == rowIndex_) return;
    rowIndex_ = value;
    Column()->PositionChanged();
}

void TcxTreeListColumnPosition::SetLineCount(int value)
{
    // A header takes at least one line, so 0 and negative counts become 1.
    value = std::max(value, 1);
    if (value == lineCount_) return;
    lineCount_ = value;
    Column()->PositionChanged();
}

void TcxTreeListColumnPosition::SetPosition(int colIndex, int rowIndex)
{
    SetPositionEx(BandIndex(), colIndex, false, rowIndex);
}

// Moves the column to a place in a band and makes room there. In a row with columns at 0, 1 and 2,
// moving to index 1 shifts the last two to 2 and 3. With insertRow, the rows from rowIndex on move
// down instead, so the target row is empty and no column in it has to shift.
void TcxTreeListColumnPosition::SetPositionEx(int bandIndex, int colIndex, bool insertRow, int rowIndex)
{
    TcxTreeListColumn* column = Column();
    TcxCustomTreeListControl* treeList = column->TreeList();
    if (treeList) treeList->BeginUpdate();
    // The update is closed with CancelUpdate, and the layout then comes from Changed, once for the
    // whole move.
    quelvo::sys::ScopeGuard close([&] {
        if (treeList) treeList->CancelUpdate();
        Changed();
    });
    // The band is set first because the columns to shift are those of the new band. This column is
    // among them by then, but its own indexes are overwritten after the loop.
    column->SetOwnerBand(GetBandFromIndex(bandIndex));
    if (TcxTreeListBand* band = column->OwnerBand()) {
        for (int i = 0; i < band->ColumnCount(); ++i) {
            TcxTreeListColumnPosition* p = band->GetColumn(i)->Position();
            // The fields are changed directly. The setters would call PositionChanged for each
            // shifted column while the positions are still half done.
            if (insertRow && p->rowIndex_ >= rowIndex) ++p->rowIndex_;
            if (p->rowIndex_ == rowIndex && p->colIndex_ >= colIndex) ++p->colIndex_;
        }
    }
    // The loop compares with the raw indexes and only the stored ones are clamped. A colIndex of
    // -1 thus shifts the whole row by one and puts this column at 0.
    colIndex_ = std::max(colIndex, 0);
    rowIndex_ = std::max(rowIndex, 0);
}

void TcxTreeListColumnPosition::Assign(TPersistent* source)
{
    auto* other = As<TcxTreeListColumnPosition>(source);
    if (!other) return TcxOwnedPersistent::Assign(source);
    // Written without its setter, since SetPositionEx ends in Changed and reports everything
    // together. The band travels as an index, so in another list it means the band at that index
    // there, or the last one if there are fewer.
    lineCount_ = other->lineCount_;
    SetPositionEx(other->BandIndex(), other->colIndex_, false, other->rowIndex_);
}

void TcxTreeListColumnPosition::Changed()
{
    TcxCustomTreeListControl* treeList = Column() ? Column()->TreeList() : nullptr;
    if (!treeList) return;
    // Single-line headers have to be enforced before the band widths are computed, because the
    // rows decide which columns add up.
    if (treeList->OptionsView()->HeaderSingleLine()) ForceSingleLine();
    for (TcxTreeListBand* band : treeList->VisibleBandList()) {
        band->CalculateBandDisplayWidth();
        // Only a band without a width of its own follows its columns. A band with a fixed width
        // keeps it.
        if (band->Width() == 0) band->SetCurrentWidth(band->NaturalWidth());
    }
    treeList->LayoutChanged();
}

// ---- options -------------------------------------------------------------------------------

TClass TcxTreeListColumnOptions::StaticClass()
{
    return DefineClass<TcxTreeListColumnOptions, TcxCustomEditContainerItemOptions>("TcxTreeListColumnOptions", [](ClassBuilder<TcxTreeListColumnOptions>& b) {
        using O = TcxTreeListColumnOptions;
        using I = TcxCustomEditContainerItemOptions;
        b.Property("CellEndEllipsis", &O::CellEndEllipsis, &O::SetCellEndEllipsis).Default(true);
        b.Property("Customizing", &I::Customizing, &I::SetCustomizing).Default(true);
        b.Property("Editing", &I::Editing, &I::SetEditing).Default(true);
        b.Property("Filtering", &I::Filtering, &I::SetFiltering).Default(true);
        b.Property("Focusing", &I::Focusing, &I::SetFocusing).Default(true);
        b.Property("Footer", &O::Footer, &O::SetFooter).Default(false);
        b.Property("Hidden", &O::Hidden, &O::SetHidden).Default(false);
        b.Property("IncSearch", &I::IncSearch, &I::SetIncSearch).Default(true);
        b.Property("Moving", &I::Moving, &I::SetMoving).Default(true);
        b.Property("ShowEditButtons", &I::ShowEditButtons, &I::SetShowEditButtons).Default(eisbDefault);
        b.Property("Sizing", &O::Sizing, &O::SetSizing).Default(true);
        b.Property("Sorting", &I::Sorting, &I::SetSorting).Default(true);
        b.Property("TabStop", &I::TabStop, &I::SetTabStop).Default(true);
    });
}

void TcxTreeListColumnOptions::Construct(TPersistent* owner)
{
    TcxCustomEditContainerItemOptions::Construct(owner);
    SetSizing(true);
    SetCellEndEllipsis(true);
}

void TcxTreeListColumnOptions::Changed()
{
    auto* column = As<TcxTreeListColumn>(GetOwner());
    // An option can affect how cells look, so the view styles are brought up to date. During
    // construction there may be no list yet, and the change then needs no report.
    if (column && column->TreeList()) column->TreeList()->UpdateViewStyles();
}

// Restores only the abilities listed here. Footer, Hidden, CellEndEllipsis, Filtering, IncSearch
// and ShowEditButtons keep their values.
void TcxTreeListColumnOptions::RestoreDefaults()
{
    SetSorting(true);
    SetCustomizing(true);
    SetTabStop(true);
    SetMoving(true);
    SetSizing(true);
    SetEditing(true);
    SetFocusing(true);
    Changed();
}

void TcxTreeListColumnOptions::Assign(TPersistent* source)
{
    if (auto* other = As<TcxTreeListColumnOptions>(source)) state_ = other->state_;
    // The base runs for any source, so plain item options still pass on the settings they share
    // with a column. The flags of this class come only from another set of column options.
    TcxCustomEditContainerItemOptions::Assign(source);
}

// ---- summary footer ------------------------------------------------------------------------

TClass TcxTreeListColumnSummaryFooter::StaticClass()
{
    return DefineClass<TcxTreeListColumnSummaryFooter, TcxOwnedInterfacedPersistent>("TcxTreeListColumnSummaryFooter", [](ClassBuilder<TcxTreeListColumnSummaryFooter>& b) {
        using S = TcxTreeListColumnSummaryFooter;
        b.Property("AlignHorz", &S::AlignHorz, &S::SetAlignHorz).Default(taLeftJustify);
        b.Property("AlignVert", &S::AlignVert, &S::SetAlignVert).Default(vaTop);
        b.Property("Format", &S::Format, &S::SetFormat).Stored(&S::IsFormatStored);
        b.Property("Kind", &S::Kind, &S::SetKind).Default(skNone);
        b.Property("MultiLine", &S::MultiLine, &S::SetMultiLine).Default(false);
    });
}

TcxTreeListColumn* TcxTreeListColumnSummaryFooter::Column() const { return As<TcxTreeListColumn>(GetOwner()); }

// The summary itself lives in the data controller as an item linked to the column. Besides
// returning that item, this refreshes itemIndex_, which the text and value methods use straight
// afterwards. They must call it first each time, since the index can change when other items are
// added or removed.
TcxDataSummaryItem* TcxTreeListColumnSummaryFooter::FindItem() const
{
    TcxTreeListColumn* column = Column();
    TcxControlDataController* data = column ? column->GetDataController() : nullptr;
    if (!data) return nullptr;
    TcxDataFooterSummaryItems& items = data->Summary().FooterSummaryItems();
    itemIndex_ = items.IndexOfItemLink(column);
    return itemIndex_ < 0 ? nullptr : items.Items(itemIndex_);
}

TcxSummaryKind TcxTreeListColumnSummaryFooter::Kind() const
{
    TcxDataSummaryItem* item = FindItem();
    return item ? item->Kind() : skNone;
}

void TcxTreeListColumnSummaryFooter::SetKind(TcxSummaryKind value)
{
    if (value == Kind()) return;
    TcxDataSummaryItem* item = FindItem();
    if (value == skNone) {
        // Freeing the item ends the summary, but format_ stays here, so a kind set later gets the
        // same format back.
        if (item) item->Free();
        SummaryItemChanged();
        return;
    }
    TcxControlDataController* data = Column()->GetDataController();
    if (!data) return;
    // The item is made only when a kind is first set, and it is linked to the column at once,
    // because FindItem knows it by that link alone.
    if (!item) {
        item = data->Summary().FooterSummaryItems().Add();
        item->SetItemLink(Column());
    }
    item->SetKind(value);
    // A format set while there was no item has been waiting in format_ and takes effect now.
    item->SetFormat(format_);
    SummaryItemChanged();
}

std::string TcxTreeListColumnSummaryFooter::Format() const
{
    // The item's own format goes first, since it can be changed through the data controller
    // without passing through here. format_ answers only while there is no item.
    if (TcxDataSummaryItem* item = FindItem()) return item->Format();
    return format_;
}

void TcxTreeListColumnSummaryFooter::SetFormat(const std::string& value)
{
    // Kept here as well as in the item, so the format outlives an item that SetKind frees.
    format_ = value;
    if (TcxDataSummaryItem* item = FindItem()) item->SetFormat(value);
    SummaryItemChanged();
}

std::string TcxTreeListColumnSummaryFooter::SummaryText() const
{
    // This call is also what brings itemIndex_ up to date for the next line. Without an item the
    // footer text is empty.
    if (!FindItem()) return std::string();
    return Column()->GetDataController()->Summary().GetFooterSummaryText(itemIndex_);
}

void TcxTreeListColumnSummaryFooter::SetSummaryText(const std::string& value) { SetSummaryValue(Variant(value)); }

Variant TcxTreeListColumnSummaryFooter::SummaryValue() const
{
    // The answer without an item is an empty string in a Variant, not a null one.
    if (!FindItem()) return Variant(std::string());
    return Column()->GetDataController()->Summary().GetFooterSummaryValue(itemIndex_);
}

void TcxTreeListColumnSummaryFooter::SetSummaryValue(const Variant& value)
{
    if (FindItem()) Column()->GetDataController()->Summary().SetFooterSummaryValue(itemIndex_, value);
    SummaryItemChanged();
}

void TcxTreeListColumnSummaryFooter::SummaryItemChanged()
{
    TcxTreeListColumn* column = Column();
    TcxCustomTreeListControl* treeList = column ? column->TreeList() : nullptr;
    if (!treeList || treeList->IsLocked()) return;
    // A summary is seen only in the footer, so a list that does not show one is not repainted.
    if (treeList->OptionsView()->Footer()) treeList->Invalidate();
}

void TcxTreeListColumnSummaryFooter::Assign(TPersistent* source)
{
    auto* other = As<TcxTreeListColumnSummaryFooter>(source);
    if (!other) return TcxOwnedInterfacedPersistent::Assign(source);
    // The kind goes before the format: SetKind gives a new item this object's old format, and
    // SetFormat then replaces it with the source's. The other way round works only through
    // format_.
    SetKind(other->Kind());
    SetFormat(other->Format());
    SetAlignHorz(other->AlignHorz());
    SetAlignVert(other->AlignVert());
    SetMultiLine(other->MultiLine());
}

// ---- column: construction ------------------------------------------------------------------

TClass TcxTreeListColumn::StaticClass()
{
    return DefineClass<TcxTreeListColumn, TcxCustomInplaceEditContainer>("TcxTreeListColumn", [](ClassBuilder<TcxTreeListColumn>& b) {
        using C = TcxTreeListColumn;
        b.Property("DataBinding", &C::DataBinding, &C::SetDataBinding);
        b.Property("Caption", &C::Caption, &C::SetCaption);
        // The defaults for MinWidth and Width are the same constants that Construct starts from.
        // The two places have to change together, or an untouched column would differ from its
        // declared default.
        b.Property("MinWidth", &C::MinWidth, &C::SetMinWidth).Default(kDefaultMinWidth);
        b.Property("Options", &C::ColumnOptions, &C::SetColumnOptions);
        b.Property("Position", &C::Position, &C::SetPositionProp);
        b.Property("SortOrder", &C::SortOrder, &C::SetSortOrder).Default(soNone);
        b.Property("Styles", &C::TreeListStyles, &C::SetTreeListStyles);
        b.Property("SummaryFooter", &C::SummaryFooter, &C::SetSummaryFooter);
        b.Property("Visible", &C::Visible, &C::SetVisible).Default(true);
        b.Property("Width", &C::Width, &C::SetWidth).Default(kDefaultWidth);
        b.EventProperty("OnGetDisplayText", &C::OnGetDisplayText);
        b.EventProperty("OnGetEditingProperties", &C::OnGetEditingProperties);
        b.EventProperty("OnGetEditProperties", &C::OnGetEditProperties);
    });
}

void TcxTreeListColumn::Construct(TComponent* owner)
{
    TcxCustomInplaceEditContainer::Construct(owner);
    // The parts take their owner as a TPersistent pointer, and the typed variable makes the
    // creating templates pass exactly that type. The view info takes the column itself.
    TPersistent* self = this;
    summaryFooter_.reset(CreateInstance<TcxTreeListColumnSummaryFooter>(GetSummaryFooterClass(), self));
    caption_.reset(CreateObject<TcxTreeListCaption>(self));
    position_.reset(CreateInstance<TcxTreeListColumnPosition>(GetPositionClass(), self));
    viewInfo_.reset(CreateObject<TcxTreeListColumnViewInfo>(this));
    minWidth_ = kDefaultMinWidth;
    width_ = kDefaultWidth;
    currentWidth_ = kDefaultWidth;
    // Flag 8 is the column's own visibility, read by Visible and written by SetVisible.
    state_.Set(8, true);
}

void TcxTreeListColumn::Destroy()
{
    TcxCustomTreeListControl* treeList = TreeList();
    // Cleared directly and not through SetSortOrder, which would sort the nodes by a column that
    // is going away. The list is told of the change below.
    sortOrder_ = soNone;
    // A list that is being destroyed itself needs no unlinking, and its controller and preview may
    // no longer be usable.
    if (treeList && !treeList->IsDestroying()) {
        // Re-sorting reaches the application's handlers; the column is
        // unlinked all the same.
        hostlib::DestroyStep(this, [&] { treeList->ColumnSortOrderChanged(this); });
        if (treeList->Controller()->FocusedItem() == this) treeList->Controller()->SetFocusedItem(nullptr);
        // By the time the notification inside runs, ownerBand_ is already null, so
        // DoVisibilityChanged returns at once.
        SetOwnerBand(nullptr);
        treeList->DoUpdateDesignerForms();
        if (treeList->Preview()->Column() == this) treeList->Preview()->SetColumn(nullptr);
    }
    // The parts go only after the unlinking, since the steps above can still read the position or
    // the caption, and before the base class tears down the rest.
    caption_.reset();
    position_.reset();
    summaryFooter_.reset();
    viewInfo_.reset();
    TcxCustomInplaceEditContainer::Destroy();
}

void TcxTreeListColumn::DoSetEditingControl(TcxEditingControl* value)
{
    if (!IsDestroying() && value) caption_->SetTreeList(As<TcxCustomTreeListControl>(value));
    // A new control may sit where a freed one was.
    treeListControl_ = nullptr;
    // The cached cast and the flag that depends on it are dropped together, before the base takes
    // the new control. The TreeList call after it then works from that control, and
    // ReadStoredDisplayText declines until a new cast has been made.
    treeList_ = nullptr;
    knownValueReads_ = false;
    TcxCustomInplaceEditContainer::DoSetEditingControl(value);
    if (TcxCustomTreeListControl* treeList = TreeList()) treeList->DoUpdateDesignerForms();
}

TComponent* TcxTreeListColumn::GetParentComponent() const { return EditingControl(); }

void TcxTreeListColumn::SetParentComponent(TComponent* parent)
{
    // A parent that is no editing control becomes null here, which takes the column out of its
    // control.
    SetEditingControl(As<TcxEditingControl>(parent));
}

void TcxTreeListColumn::Assign(TPersistent* source)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList) treeList->BeginUpdate();
    quelvo::sys::ScopeGuard close([treeList] {
        if (treeList) treeList->EndUpdate();
    });
    TcxCustomInplaceEditContainer::Assign(source);
    auto* other = As<TcxTreeListColumn>(source);
    if (!other) return;
    // The widths are copied as fields. SetWidth would clamp them one against the other and lay out
    // in between.
    currentWidth_ = other->currentWidth_;
    minWidth_ = other->minWidth_;
    width_ = other->width_;
    position_->Assign(other->Position());
    caption_->Assign(other->Caption());
    // The sort order goes through its setter, so a column whose options forbid sorting ends with
    // none.
    SetSortOrder(other->SortOrder());
    // StateVisible is copied and not Visible, whose answer also depends on the list the source
    // column belongs to.
    SetVisible(other->StateVisible());
}

TcxCustomTreeListControl* TcxTreeListColumn::CastTreeList() const
{
    TcxEditingControl* control = EditingControl();
    // The control is remembered together with the result of its cast, so a null treeList_ can be
    // told from a cast that has not been made yet.
    treeListControl_ = control;
    treeList_ = As<TcxCustomTreeListControl>(control);
    // Values read as this very class reads them, through a controller
    // of the class the control makes by default.
    knownValueReads_ = treeList_ && typeid(*this) == typeid(TcxTreeListColumn) &&
                       typeid(*treeList_->DataController()) == typeid(TcxControlDataController);
    return treeList_;
}

TcxTreeListColumnOptions* TcxTreeListColumn::ColumnOptions() const
{
    // The cast is unchecked: the options object of a tree-list column has to be a
    // TcxTreeListColumnOptions or derived from it.
    return static_cast<TcxTreeListColumnOptions*>(Options());
}

TcxTreeListColumnStyles* TcxTreeListColumn::TreeListStyles() const
{
    return static_cast<TcxTreeListColumnStyles*>(Styles());
}

// ---- column: visibility and place ----------------------------------------------------------

bool TcxTreeListColumn::Visible() const
{
    // The column's own flag decides first, and the list can then still refuse a column that wants
    // to be seen. A column without a list goes by its flag alone.
    if (!state_.Get(8)) return false;
    TcxCustomTreeListControl* treeList = TreeList();
    return !treeList || treeList->CanColumnVisible(const_cast<TcxTreeListColumn*>(this));
}

void TcxTreeListColumn::SetVisible(bool value)
{
    if (!state_.Set(8, value)) return;
    // Set returns false for an unchanged flag, which ended the method above. In a hidden band the
    // column is not on screen either way, so no one needs to be told.
    if (ownerBand_ && ownerBand_->Visible()) DoVisibilityChanged();
}

// The full test for being on screen: the column is visible, has a band, and that band is visible
// too.
bool TcxTreeListColumn::Visibility() const { return Visible() && ownerBand_ && ownerBand_->Visible(); }

bool TcxTreeListColumn::IsPreview() const
{
    TcxCustomTreeListControl* treeList = TreeList();
    return treeList && treeList->Preview()->Column() == this;
}

void TcxTreeListColumn::SetIsPreview(bool value)
{
    TcxCustomTreeListControl* treeList = TreeList();
    // Passing false to a column that is not the preview column ends here, so it cannot clear a
    // preview that belongs to another column.
    if (!treeList || value == IsPreview()) return;
    treeList->Preview()->SetColumn(value ? this : nullptr);
}

TcxTreeListBandRow* TcxTreeListColumn::OwnerBandRow() const
{
    return ownerBand_ ? ownerBand_->Rows()->GetItemEx(position_->RowIndex()) : nullptr;
}

bool TcxTreeListColumn::IsLeft() const
{
    // A hidden column is neither first nor last, even if it still has a place in a row of its
    // band.
    TcxTreeListBandRow* row = Visibility() ? OwnerBandRow() : nullptr;
    return row && row->First() == this;
}

bool TcxTreeListColumn::IsRight() const
{
    TcxTreeListBandRow* row = Visibility() ? OwnerBandRow() : nullptr;
    return row && row->Last() == this;
}

// IsLeft is true only for a column with a band, so ownerBand_ needs no check of its own. With
// several rows in the first band, each row has a left-most column.
bool TcxTreeListColumn::IsLeftMost() const { return IsLeft() && ownerBand_->VisibleIndex() == 0; }

bool TcxTreeListColumn::IsRightMost() const { return IsRight() && ownerBand_->IsRightMost(); }

// Counts over all visible columns of the list and not within the band. A hidden column or one
// without a list gives -1.
int TcxTreeListColumn::VisibleIndex() const
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList) return -1;
    for (int i = 0; i < treeList->GetVisibleColumnCount(); ++i)
        if (treeList->GetVisibleColumn(i) == this) return i;
    return -1;
}

int TcxTreeListColumn::IndentWidth() const { return IsLeftMost() ? TreeList()->LeftMostIndentWidth() : 0; }

// currentWidth_ does not include the tree indent. With an indent of 40, a left-most column of 100
// shows as 140, another column as 100, and a hidden one as 0.
int TcxTreeListColumn::DisplayWidth() const { return Visibility() ? IndentWidth() + currentWidth_ : 0; }

void TcxTreeListColumn::SetOwnerBand(TcxTreeListBand* band) { InternalSetBandOwner(band, band != ownerBand_); }

void TcxTreeListColumn::InternalSetBandOwner(TcxTreeListBand* band, bool remove)
{
    // The guard notifies on each way out, also when the band stays the same. It runs after
    // ownerBand_ is set, so the new band is the one that hears of the change.
    quelvo::sys::ScopeGuard notify([this] { DoVisibilityChanged(); });
    if (band == ownerBand_) return;
    // With remove false the old band is not asked to let go of the column, so the caller has to
    // know that it no longer holds it.
    if (remove && ownerBand_) ownerBand_->DetachColumn(this);
    if (band) band->AddColumn(this);
    ownerBand_ = band;
}

void TcxTreeListColumn::PositionChanged()
{
    // Single-line headers hold every position change to row 0, one line.
    TcxCustomTreeListControl* treeList = TreeList();
    // The position is forced into line before the band is told, so the band never arranges its
    // rows by a position that single-line headers do not allow.
    if (treeList && treeList->OptionsView()->HeaderSingleLine()) position_->ForceSingleLine();
    if (ownerBand_) ownerBand_->Changed(true);
}

void TcxTreeListColumn::DoVisibilityChanged()
{
    TcxCustomTreeListControl* treeList = TreeList();
    // Without a band there is no layout to change, and a list being destroyed must not start a new
    // one.
    if (!ownerBand_ || !treeList || treeList->IsDestroying()) return;
    ownerBand_->Changed(true);
    treeList->DoUpdateDesignerForms();
}

void TcxTreeListColumn::SetItemIndexEx(int index)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList) return;
    treeList->BeginUpdate();
    quelvo::sys::ScopeGuard close([treeList] { treeList->EndUpdate(); });
    const int count = treeList->GetColumnCount();
    const int current = ItemIndex();
    // An index outside the columns exchanges nothing, but the steps below still run.
    if (current >= 0 && current < count && index >= 0 && index < count) treeList->ExchangeItems(current, index);
    // Read after the exchange, and -1 for a hidden column, whose place in the band is then left as
    // it is.
    const int visibleIndex = VisibleIndex();
    if (visibleIndex >= 0)
        position_->SetColIndex(position_->ColIndex() + (index < visibleIndex ? -1 : 1));
    treeList->DataController()->UpdateItemIndexes();
}

// ---- column: widths ------------------------------------------------------------------------

void TcxTreeListColumn::SetMinWidth(int value)
{
    value = std::max(value, 0);
    if (value == minWidth_) return;
    minWidth_ = value;
    // The new minimum is stored first because SetWidth clamps with it. Raising the minimum from 20
    // to 60 on a column of 50 makes it 60, while lowering the minimum leaves the width alone.
    if (width_ < value) SetWidth(value);
}

int TcxTreeListColumn::GetRealMinWidth() const
{
    int result = minWidth_;
    if (IsLeftMost()) {
        TcxCustomTreeListControl* treeList = TreeList();
        // The left-most column also has to hold the indents of the deepest level, so its real
        // minimum grows with the tree.
        result += treeList->GetLevelIndentsWidth(treeList->Nodes()->GetMaxLevel(), true, nullptr);
    }
    return result;
}

// A column that may not be sized cannot give up any room, so its whole width counts as its
// minimum.
int TcxTreeListColumn::GetRealMinSize() const { return ColumnOptions()->Sizing() ? minWidth_ : width_; }

// Tells how wide the column may get within its band. In a band of 300 without indent and with
// three columns whose minimum is 20, the middle one leaves room for the one to its right and gets
// 280. The last one has none to its right, so it leaves room for the two before it and gets 260.
int TcxTreeListColumn::GetAvailableMaxWidth()
{
    if (!Visibility()) return minWidth_;
    if (ownerBand_->Width() == 0) return kUnlimitedWidth;
    int result = ownerBand_->CurrentWidth() - ownerBand_->IndentWidth();
    TcxTreeListBandRow* row = OwnerBandRow();
    if (!row) return result;
    const int index = row->IndexOf(this);
    const bool last = index == row->Count() - 1;
    for (int i = 0; i < row->Count(); ++i)
        if (last ? i < index : i > index) result -= row->Items(i)->GetRealMinSize();
    return result;
}

void TcxTreeListColumn::SetWidth(int value)
{
    // The upper bound is no real limit here. Limits set by the band and by auto-width are applied
    // in ApplyWidth.
    value = ClampInt(value, minWidth_, INT_MAX);
    if (value == width_) return;
    width_ = value;
    TcxCustomTreeListControl* treeList = TreeList();
    // A column that is not laid out now, or a list that will lay out later, only takes the value.
    // Both fields are set, so the later layout starts from the new width.
    if (IsLoading() || !treeList || treeList->IsLocked() || !Visibility()) {
        currentWidth_ = value;
        return;
    }
    ApplyWidth(value);
}

// Steps 3 to 7 of a width change on a shown column.
void TcxTreeListColumn::ApplyWidth(int value)
{
    TcxCustomTreeListControl* treeList = TreeList();
    treeList->TreeListViewInfo()->HorzScrollPos = 0;
    if (ownerBand_->Width() != 0) {
        // The widths in the band are brought up to date first, because the row's answer on how
        // wide this column may get depends on the other columns.
        treeList->AssignColumnWidths(ownerBand_);
        if (TcxTreeListBandRow* row = OwnerBandRow())
            value = std::max(minWidth_, std::min(value, row->GetMaxColumnWidth(this)));
    }
    const bool autoWidth = treeList->OptionsView()->ColumnAutoWidth();
    // With auto-width the column grows at most by what the band can still give. At 100 now with 30
    // to spare, a wish for 150 ends at 130.
    if (autoWidth) value = std::min(value, ownerBand_->GetMaxDeltaWidth() + currentWidth_);
    // SetWidth has stored the wish already. It is replaced by the width that was really granted.
    width_ = value;
    currentWidth_ = value;
    ownerBand_->CalculateBandDisplayWidth();
    if (TcxTreeListBandRow* row = OwnerBandRow()) row->ColumnSizeChanged(this);
    // The band takes the sum its columns now need before they are realigned and the space is
    // shared out among the bands.
    if (autoWidth) ownerBand_->SetCurrentWidth(ownerBand_->NaturalWidth());
    ownerBand_->RealignColumns();
    treeList->AssignColumnWidths(ownerBand_);
    treeList->DoCalculateBandsAutoWidth(ownerBand_);
    // This comes last because its events may free the list and this column with it. Nothing here
    // may use the column afterwards.
    DoSizeChanged();
}

void TcxTreeListColumn::InitAutoWidthItem()
{
    autoWidthItem_.Width = width_;
    autoWidthItem_.MinWidth = minWidth_;
    // -1 marks a width that has not been worked out yet.
    autoWidthItem_.AutoWidth = -1;
    // Fixed stays set if it was set before this call. It holds for one distribution, until
    // AssignDisplayWidth clears it.
    autoWidthItem_.Fixed = autoWidthItem_.Fixed || !ColumnOptions()->Sizing();
}

void TcxTreeListColumn::AssignDisplayWidth()
{
    // Only the shown width takes the result. width_ keeps the wanted width, and InitAutoWidthItem
    // starts the next distribution from it, so repeated layouts do not drift.
    currentWidth_ = autoWidthItem_.AutoWidth;
    autoWidthItem_.Fixed = false;
}

void TcxTreeListColumn::DoSizeChanged()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList) return;
    // The layout's events may reach a handler that frees the list and its columns.
    auto alive = treeList->AliveToken();
    if (Visibility()) treeList->LayoutChanged();
    // A hidden column skips the layout, but its size change is still reported.
    if (*alive) treeList->DoColumnSizeChanged(this);
}

void TcxTreeListColumn::RestoreWidths()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList) treeList->BeginUpdate();
    quelvo::sys::ScopeGuard close([treeList] {
        if (treeList) treeList->EndUpdate();
    });
    // The minimum is reset first, without its setter. An old minimum above the default width would
    // otherwise hold the width up when SetWidth clamps.
    minWidth_ = kDefaultMinWidth;
    SetWidth(kDefaultWidth);
}

void TcxTreeListColumn::RestoreDefaults()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (treeList) treeList->BeginUpdate();
    quelvo::sys::ScopeGuard close([treeList] {
        if (treeList) treeList->EndUpdate();
    });
    // The options come first because SetSortOrder and the width limits depend on them.
    // RestoreWidths opens an update of its own inside this one, so the list lays out when the
    // outer one closes.
    ColumnOptions()->RestoreDefaults();
    SetSortOrder(soNone);
    caption_->ResetAlignments();
    RestoreWidths();
}

// ---- column: sizing ------------------------------------------------------------------------

bool TcxTreeListColumn::CanSizing(TcxDragSizingDirection direction)
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList) return false;
    // For the width, both the column and the list must agree. The height is a matter of the list
    // alone and is ruled out by single-line headers.
    if (direction == dsdHorz) return ColumnOptions()->Sizing() && treeList->OptionsCustomizing()->ColumnHorzSizing();
    return treeList->OptionsCustomizing()->ColumnVertSizing() && !treeList->OptionsView()->HeaderSingleLine();
}

RECT TcxTreeListColumn::GetSizingBoundsRect(TcxDragSizingDirection direction)
{
    RECT r = TreeList() ? TreeList()->GetClientBounds() : RECT{};
    // With a left edge of 0, a client width of 800 and 280 available, the drag ends at 280. For a
    // band without a fixed width the limit is so large that the client edge wins.
    if (direction == dsdHorz) r.right = std::min<LONG>(r.right, r.left + GetAvailableMaxWidth());
    return r;
}

int TcxTreeListColumn::GetSizingIncrement(TcxDragSizingDirection direction)
{
    // Widths change by the pixel and heights by whole edit lines. The step is never below 1, even
    // without a list.
    return direction == dsdHorz ? 1 : std::max(1, TreeList() ? TreeList()->ViewInfo()->DefaultEditHeight() : 1);
}

void TcxTreeListColumn::SetSizeDelta(TcxDragSizingDirection direction, int delta)
{
    if (delta == 0) return;
    if (direction == dsdVert) {
        // A vertical delta counts header lines and not pixels, so 2 lines and a delta of 1 make 3.
        position_->SetLineCountField(position_->LineCount() + delta);
    } else {
        SetWidth(DisplayWidth() + delta);
        DoSizeChanged();
    }
    if (TcxCustomTreeListControl* treeList = TreeList()) {
        treeList->LayoutChanged();
        treeList->Modified();
    }
}

// ---- column: abilities, sorting, text -------------------------------------------------------

bool TcxTreeListColumn::CanMoving()
{
    TcxCustomTreeListControl* treeList = TreeList();
    return treeList && treeList->OptionsCustomizing()->ColumnMoving() && Options()->Moving();
}

bool TcxTreeListColumn::CanFocus()
{
    TcxCustomTreeListControl* treeList = TreeList();
    return TcxCustomInplaceEditContainer::CanFocus() && treeList && treeList->OptionsSelection()->CellSelect();
}

bool TcxTreeListColumn::CanInitEditing()
{
    TcxCustomTreeListControl* treeList = TreeList();
    if (!TcxCustomInplaceEditContainer::CanInitEditing()) return false;
    // While the list itself is being dragged in automatic mode, the mouse belongs to the drag and
    // no editor may open.
    return !(treeList && treeList->Dragging() && treeList->DragMode() == dmAutomatic);
}

bool TcxTreeListColumn::CanSorted()
{
    // With a handler the edit properties can differ from node to node, so those of the column say
    // nothing about sorting. Then only a compare handler on the list makes the column sortable.
    if (!OnGetEditProperties) {
        TcxCustomEditProperties* properties = PropertiesValue() ? PropertiesValue() : GetProperties();
        if (properties && properties->GetSupportedOperations().Contains(esoSorting)) return true;
    }
    TcxCustomTreeListControl* treeList = TreeList();
    return treeList && static_cast<bool>(treeList->OnCompare);
}

// The stored order is kept while the column cannot be sorted, and it counts again once it can.
TcxDataSortOrder TcxTreeListColumn::GetRealSortOrder() { return CanSorted() ? sortOrder_ : soNone; }

void TcxTreeListColumn::SetSortOrder(TcxDataSortOrder value)
{
    // When sorting is turned off in the options, any order becomes none. An existing sort can thus
    // still be cleared.
    if (!Options()->Sorting()) value = soNone;
    if (value == sortOrder_) return;
    sortOrder_ = value;
    TcxCustomTreeListControl* treeList = TreeList();
    if (!treeList) return;
    // The list is told separately that an order was taken away, since the column itself shows no
    // trace of it from here on.
    if (value == soNone) treeList->SetSortOrderChangedFlag();
    treeList->ColumnSortOrderChanged(this);
    if (CanSorted() && !IsDestroying()) {
        // The sorting handlers may free the list and its columns.
        auto alive = treeList->AliveToken();
        treeList->DoSortNodes();
        if (!*alive) return;
        // The header's mark and text are placed anew: a sort that moved no
        // node lays nothing out, and the mark would go where none was placed.
        if (!treeList->IsLocked()) viewInfo_->ColumnHeader()->Invalidate(true);
    }
    treeList->Modified();
}

std::string TcxTreeListColumn::GetDisplayText(int recordIndex)
{
    TcxCustomTreeListControl* treeList = TreeList();
    TcxTreeListNode* node = treeList ? treeList->GetNodeByID(recordIndex) : nullptr;
    if (!node) return std::string();
    // The view points into the stored string, so it is copied at once and not kept.
    if (std::string_view text; ReadStoredDisplayText(node, text)) return std::string(text);
    Variant value;
    DoOnGetDisplayText(node, true, value);
    return value.IsNull() || value.IsEmpty() ? std::string() : value.AsString();
}

// Without a handler a value source's text is the raw value's, and a String
// value's text is the stored string: read it without the variants.
bool TcxTreeListColumn::ReadStoredDisplayText(const TcxTreeListNode* node, std::string_view& text) const
{
    TcxCustomTreeListControl* treeList = TreeList();
    // TreeList is asked first because CastTreeList is what sets knownValueReads_. A text handler,
    // a derived class or another data controller sends the caller back to the path through
    // variants.
    if (!treeList || !knownValueReads_ || OnGetDisplayText || !ShowsRawValues()) return false;
    const int record = node->RecordIndex();
    // The record has to lead back to this very node. If it does not, the quick path declines
    // rather than read another node's text.
    return treeList->GetNodeByID(record) == node &&
           treeList->DataController()->ReadStoredStringValue(record, ItemIndex(), text);
}

// The as-text flag asks for text without a handler, which the display
// value already is (or the raw value a caller turns into text).
void TcxTreeListColumn::DoOnGetDisplayText(TcxTreeListNode* node, bool /*asText*/, Variant& value)
{
    TcxCustomEditProperties* properties = DoGetEditProperties(node);
    value = GetDisplayValue(properties, node->RecordIndex());
    // Without a handler the display value already is the answer: a text
    // source gives the display text, a value source keeps the raw value.
    if (!OnGetDisplayText) return;
    std::string result;
    // For a text source the handler starts from the display text and its answer stands, even an
    // empty one.
    if (!properties || properties->GetEditValueSource(false) != evsValue) {
        DoGetNodeDisplayText(node, value, result);
        value = Variant(std::move(result));
        return;
    }
    // A handler may have written the record, so an empty answer reads the
    // raw value again.
    DoGetNodeDisplayText(node, Variant(std::string()), result);
    // For a value source the handler started from an empty string. If it leaves that empty, it has
    // not answered and the raw value is used.
    value = result.empty() ? GetValue(node->RecordIndex()) : Variant(std::move(result));
}

void TcxTreeListColumn::DoGetNodeDisplayText(TcxTreeListNode* node, const Variant& value, std::string& result)
{
    // Null and empty values become an empty string, so the handler gets a valid text that it can
    // change in place.
    result = value.IsNull() || value.IsEmpty() ? std::string() : value.AsString();
    if (OnGetDisplayText) OnGetDisplayText(this, node, result);
}

void TcxTreeListColumn::MakeVisible()
{
    TcxCustomTreeListControl* treeList = TreeList();
    // A column in a fixed band does not move with the horizontal scroll position, so scrolling
    // could not bring it into view.
    if (!treeList || !Visibility() || !ownerBand_ || ownerBand_->IsFixed()) return;
    TcxTreeListViewInfo* layout = treeList->TreeListViewInfo();
    RECT area = treeList->GetClientBounds();
    // The indicator covers the left edge of the client area, so a column behind it does not count
    // as visible.
    if (treeList->OptionsView()->Indicator()) area.left += treeList->OptionsView()->IndicatorWidth();
    const RECT header = viewInfo_->ColumnHeader()->DisplayRect;
    const bool inside = header.left >= area.left && header.right <= area.right;
    // The left-most column goes on even when it is in view, since for it the view returns to
    // position 0.
    if (inside && !IsLeftMost()) return;
    // The delta is how far the view must move. With an area from 0 to 400 and a header from 380 to
    // 480, it is 80, which brings the right edge into view.
    int delta = 0;
    if (IsLeftMost()) delta = 0;
    else if (header.right <= area.right && header.left < area.left)
        delta = header.left - area.left - treeList->OptionsView()->HorzIncrement();
    else if (header.right > area.right) delta = header.right - area.right;
    if (delta == 0 && !IsLeftMost()) return;
    const int wanted = IsLeftMost() ? 0 : layout->HorzScrollPos + delta;
    // The position stays within the content. Content of 1000 in a viewport of 400 allows 600 at
    // most, so 550 + 80 ends at 600. The inner maximum keeps the upper bound at 0 when the content
    // is narrower than the viewport, as std::clamp needs ordered bounds.
    const int position = std::clamp(wanted, 0, std::max(0, layout->ContentWidth - layout->ViewportWidth));
    // Already there: the view stays untouched, as it does for any column in view.
    if (position == layout->HorzScrollPos) return;
    layout->DoScrollHorizontal(position);
    treeList->UpdateScrollBars();
}
