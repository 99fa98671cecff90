/*
 * Implements the option groups of a tree list control: view, customizing, selection, behaviour,
 * data and preview. StaticClass publishes a group's properties by name with their defaults,
 * Construct puts the on/off flags into their starting state, and Assign copies a group from
 * another instance. Most on/off options are bits in a shared word, state_, which lets Assign copy
 * them in one step. Setters that affect the display store the value first and then tell the owning
 * control, which is looked up at that moment and may be absent. A few data options are kept in the
 * control's data controller instead, so they exist only while there is one.
 */
#include "components/treelist/cxTLOptions.h"

#include "components/treelist/cxTL.h"

#include <climits>

using namespace hostlib;

// The unnamed pointer parameter is never read; its type alone selects the overload for the wanted
// enum. The local static is built on the first call and lives until the program ends, so callers
// may keep the reference.
const TEnumInfo& EnumTypeInfo(TcxTreeListGridLines*)
{
    // The strings are given without ordinals, so their position carries the meaning. A new
    // enumerator needs its name at the matching place in this list.
    static const TEnumInfo info{"TcxTreeListGridLines", {"tlglNone", "tlglHorz", "tlglVert", "tlglBoth"}};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxTreeListPaintStyle*)
{
    static const TEnumInfo info{"TcxTreeListPaintStyle", {"tlpsStandard", "tlpsCategorized"}};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxTreeListTreeLineStyle*)
{
    static const TEnumInfo info{"TcxTreeListTreeLineStyle", {"tllsNone", "tllsDot", "tllsSolid"}};
    return info;
}

const TEnumInfo& EnumTypeInfo(TcxTreeListPreviewPlace*)
{
    static const TEnumInfo info{"TcxTreeListPreviewPlace", {"tlppBottom", "tlppTop"}};
    return info;
}

// Translates an item of one control into the item at the same position in another, since a column
// pointer copied between option objects would still refer to the source's control. With two items
// in control the valid indexes are 0 to 1, so an item at index 2 gives null. An empty control has
// the range 0 to -1, which no index meets.
TcxCustomInplaceEditContainer* cxSameIndexItem(TcxEditingControl* control, TcxCustomInplaceEditContainer* item)
{
    if (!control || !item || !cxInRange(item->ItemIndex(), 0, control->ItemCount() - 1)) return nullptr;
    return control->Items(item->ItemIndex());
}


// ---- view ---------------------------------------------------------------------------------

TClass TcxTreeListOptionsView::StaticClass()
{
    // Every name is bound to a getter and setter pair and not to a field, so a write by name
    // passes through the same range checks and notifications as a direct call.
    return DefineClass<TcxTreeListOptionsView, TcxControlOptionsView>("TcxTreeListOptionsView", [](ClassBuilder<TcxTreeListOptionsView>& b) {
        using V = TcxTreeListOptionsView;
        b.Property("Bands", &V::Bands, &V::SetBands).Default(false);
        b.Property("BandLineCount", &V::BandLineCount, &V::SetBandLineCount).Default(1);
        b.Property("Buttons", &V::Buttons, &V::SetButtons).Default(true);
        // Registered without a Default because the value refers to an item of the control, and the
        // getter's fallback depends on which columns are visible.
        b.Property("CategorizedColumn", &V::CategorizedColumn, &V::SetCategorizedColumn);
        b.Property("ColumnAutoWidth", &V::ColumnAutoWidth, &V::SetColumnAutoWidth).Default(false);
        b.Property("DropArrowColor", &V::DropArrowColor, &V::SetDropArrowColor).Default(TColor{0x0000FF00}).Idents(&ColorIdents());
        b.Property("ExtPaintStyle", &V::ExtPaintStyle, &V::SetExtPaintStyle).Default(false);
        b.Property("FixedSeparatorColor", &V::FixedSeparatorColor, &V::SetFixedSeparatorColor).Default(clDefault).Idents(&ColorIdents());
        b.Property("FixedSeparatorWidth", &V::FixedSeparatorWidth, &V::SetFixedSeparatorWidth).Default(2);
        b.Property("Footer", &V::Footer, &V::SetFooter).Default(false);
        b.Property("GridLineColor", &V::GridLineColor, &V::SetGridLineColor).Default(clDefault).Idents(&ColorIdents());
        b.Property("GridLines", &V::GridLines, &V::SetGridLines).Default(tlglNone);
        b.Property("HeaderSingleLine", &V::HeaderSingleLine, &V::SetHeaderSingleLine).Default(false);
        b.Property("Headers", &V::Headers, &V::SetHeaders).Default(true);
        b.Property("Indicator", &V::Indicator, &V::SetIndicator).Default(false);
        b.Property("IndicatorWidth", &V::IndicatorWidth, &V::SetIndicatorWidth).Default(15);
        b.Property("PaintStyle", &V::PaintStyle, &V::SetPaintStyle).Default(tlpsStandard);
        b.Property("ShowRoot", &V::ShowRoot, &V::SetShowRoot).Default(true);
        b.Property("SimpleCustomizeBox", &V::SimpleCustomizeBox, &V::SetSimpleCustomizeBox).Default(false);
        b.Property("TreeLineColor", &V::TreeLineColor, &V::SetTreeLineColor).Default(clDefault).Idents(&ColorIdents());
        b.Property("TreeLineStyle", &V::TreeLineStyle, &V::SetTreeLineStyle).Default(tllsDot);
        b.Property("UseImageIndexForSelected", &V::UseImageIndexForSelected, &V::SetUseImageIndexForSelected).Default(true);
        b.Property("UseNodeColorForIndent", &V::UseNodeColorForIndent, &V::SetUseNodeColorForIndent).Default(true);
    });
}

void TcxTreeListOptionsView::Construct(TPersistent* owner)
{
    TcxControlOptionsView::Construct(owner);
    // These are the flags registered with Default(true) in StaticClass, so a changed default has
    // to be changed in both places. The bits are set directly on state_, which avoids calling
    // Changed while the object is still being built.
    for (int bit : {tlov::Headers, tlov::ShowRoot, tlov::Buttons, tlov::UseNodeColorForIndent,
                    tlov::UseImageIndexForSelected})
        state_.Set(bit, true);
}

// Common exit of the view setters. Without a control the new value is simply kept and nothing is
// refreshed.
void TcxTreeListOptionsView::Changed()
{
    if (TcxEditingControl* control = EditingControl()) control->UpdateViewStyles();
}

void TcxTreeListOptionsView::SetHeaderSingleLine(bool value)
{
    // The control is told before the bit is stored, so during HeaderSingleLineChanging it still
    // reads the old setting. Switching the option off gives no such notice.
    if (value)
        if (auto* treeList = As<TcxCustomTreeListControl>(EditingControl())) treeList->HeaderSingleLineChanging();
    SetState(tlov::HeaderSingleLine, value);
}

void TcxTreeListOptionsView::SetState(int bit, bool value)
{
    // Set reports whether the bit really changed, so writing the value a flag already has costs no
    // refresh of the view styles.
    if (state_.Set(bit, value)) Changed();
}

void TcxTreeListOptionsView::SetBandLineCount(int value)
{
    // The limit is applied before the comparison, so the equality test and the stored field both
    // work with a value of at least 1.
    cxRange(value, 1, INT_MAX);
    if (value == bandLineCount_) return;
    bandLineCount_ = value;
    // The line count has no visible effect while bands are off, so it is stored without a refresh.
    // Going from 1 to 2 with Bands false changes only the field.
    if (Bands()) Changed();
}

void TcxTreeListOptionsView::SetIndicatorWidth(int value)
{
    // Zero is accepted here, unlike the band line count, whose lower bound is 1.
    cxRange(value, 0, INT_MAX);
    if (value == indicatorWidth_) return;
    indicatorWidth_ = value;
    // The width matters only while the indicator is shown; changing 15 to 20 with it hidden stores
    // 20 and leaves the control alone.
    if (Indicator()) Changed();
}

void TcxTreeListOptionsView::SetFixedSeparatorWidth(int value)
{
    cxRange(value, 0, INT_MAX);
    SetField(fixedSeparatorWidth_, value);
}

void TcxTreeListOptionsView::SetGridLineColor(TColor value)
{
    if (value == gridLineColor_) return;
    gridLineColor_ = value;
    // With tlglNone no grid lines are drawn, so a new colour needs no refresh until some are.
    if (gridLines_ != tlglNone) Changed();
}

TcxCustomTreeListControl* TcxTreeListOptionsView::GetControl()
{
    return As<TcxCustomTreeListControl>(EditingControl());
}

// Answers false when the owner is not a tree list, so callers need not check for a control first.
bool TcxTreeListOptionsView::HasImages() const
{
    auto* treeList = As<TcxCustomTreeListControl>(EditingControl());
    return treeList && treeList->Images();
}

bool TcxTreeListOptionsView::HasStateImages(TcxTreeListNode* node) const
{
    auto* treeList = As<TcxCustomTreeListControl>(EditingControl());
    return treeList && treeList->HasStateImage(node);
}

// An explicitly assigned column wins. Otherwise the first visible column is worked out anew on
// every call and not stored, so the answer follows later changes in column order or visibility.
// The result is null when there is no tree list or no column is visible, and callers must allow
// for that.
TcxCustomInplaceEditContainer* TcxTreeListOptionsView::GetCategorizedColumn() const
{
    if (categorizedColumn_) return categorizedColumn_;
    auto* treeList = As<TcxCustomTreeListControl>(EditingControl());
    return treeList && treeList->GetVisibleColumnCount() > 0 ? treeList->GetVisibleColumn(0) : nullptr;
}

void TcxTreeListOptionsView::SetCategorizedColumn(TcxCustomInplaceEditContainer* value)
{
    // There is no equality test, so assigning the same column again still refreshes the control.
    // Null is a valid value and returns the getter to its first-visible-column fallback.
    categorizedColumn_ = value;
    Changed();
}

void TcxTreeListOptionsView::RestoreDefaults()
{
    state_.SetValue(0);
    state_.Set(tlov::Headers, true);
    indicatorWidth_ = 15;
}

void TcxTreeListOptionsView::Assign(TPersistent* source)
{
    auto* v = As<TcxTreeListOptionsView>(source);
    if (!v) return TcxControlOptionsView::Assign(source);
    // This flag goes through its setter ahead of the bulk copy so that the control gets its
    // HeaderSingleLineChanging call while the old state is still in place. After the next line the
    // bit would already have been overwritten.
    SetHeaderSingleLine(v->HeaderSingleLine());
    state_.SetValue(v->StateValue());
    // The source's column belongs to the source's control, so it is matched by index here. The
    // result is null if this control has no item at that position.
    categorizedColumn_ = cxSameIndexItem(EditingControl(), v->CategorizedColumn());
    // The remaining fields are written directly, without a separate Changed call for each one.
    bandLineCount_ = v->bandLineCount_;
    indicatorWidth_ = v->indicatorWidth_;
    fixedSeparatorColor_ = v->fixedSeparatorColor_;
    fixedSeparatorWidth_ = v->fixedSeparatorWidth_;
    gridLines_ = v->gridLines_;
    gridLineColor_ = v->gridLineColor_;
    dropArrowColor_ = v->dropArrowColor_;
    paintStyle_ = v->paintStyle_;
    treeLineColor_ = v->treeLineColor_;
    treeLineStyle_ = v->treeLineStyle_;
    // The base copy comes last, so anything it sets off already sees the new values of this class.
    TcxControlOptionsView::Assign(source);
}

// ---- customizing ---------------------------------------------------------------------------

TClass TcxTreeListOptionsCustomizing::StaticClass()
{
    return DefineClass<TcxTreeListOptionsCustomizing, TcxOwnedPersistent>("TcxTreeListOptionsCustomizing", [](ClassBuilder<TcxTreeListOptionsCustomizing>& b) {
        using C = TcxTreeListOptionsCustomizing;
        b.Property("BandCustomizing", &C::BandCustomizing, &C::SetBandCustomizing).Default(true);
        b.Property("BandHorzSizing", &C::BandHorzSizing, &C::SetBandHorzSizing).Default(true);
        b.Property("BandMoving", &C::BandMoving, &C::SetBandMoving).Default(true);
        b.Property("BandVertSizing", &C::BandVertSizing, &C::SetBandVertSizing).Default(true);
        b.Property("ColumnCustomizing", &C::ColumnCustomizing, &C::SetColumnCustomizing).Default(true);
        b.Property("ColumnHorzSizing", &C::ColumnHorzSizing, &C::SetColumnHorzSizing).Default(true);
        b.Property("ColumnMoving", &C::ColumnMoving, &C::SetColumnMoving).Default(true);
        b.Property("ColumnVertSizing", &C::ColumnVertSizing, &C::SetColumnVertSizing).Default(true);
        b.Property("DynamicSizing", &C::DynamicSizing, &C::SetDynamicSizing).Default(false);
        b.Property("RowSizing", &C::RowSizing, &C::SetRowSizing).Default(false);
    });
}

void TcxTreeListOptionsCustomizing::Construct(TPersistent* owner)
{
    TcxOwnedPersistent::Construct(owner);
    // Starts with every bit on and then clears the exceptions. A flag added later is therefore on
    // by default unless it is cleared here as well, and its registered Default must agree.
    state_.SetValue(0xFFFFFFFFu);
    state_.Set(tloc::DynamicSizing, false);
    state_.Set(tloc::RowSizing, false);
}

void TcxTreeListOptionsCustomizing::Assign(TPersistent* source)
{
    auto* c = As<TcxTreeListOptionsCustomizing>(source);
    if (!c) return TcxOwnedPersistent::Assign(source);
    // Copies all flags as one word, bypassing the individual setters.
    state_.SetValue(c->StateValue());
}

// ---- selection --------------------------------------------------------------------------------

TClass TcxTreeListOptionsSelection::StaticClass()
{
    return DefineClass<TcxTreeListOptionsSelection, TcxOwnedPersistent>("TcxTreeListOptionsSelection", [](ClassBuilder<TcxTreeListOptionsSelection>& b) {
        using S = TcxTreeListOptionsSelection;
        b.Property("CellSelect", &S::CellSelect, &S::SetCellSelect).Default(true);
        b.Property("HideFocusRect", &S::HideFocusRect, &S::SetHideFocusRect).Default(true);
        b.Property("HideSelection", &S::HideSelection, &S::SetHideSelection).Default(false);
        b.Property("InvertSelect", &S::InvertSelect, &S::SetInvertSelect).Default(true);
        b.Property("MultiSelect", &S::MultiSelect, &S::SetMultiSelect).Default(false);
    });
}

void TcxTreeListOptionsSelection::Construct(TPersistent* owner)
{
    // The base runs first because Changed relies on GetOwner to find the control.
    TcxOwnedPersistent::Construct(owner);
    SetCellSelect(true);
    SetHideFocusRect(true);
    SetInvertSelect(true);
    SetHideSelection(false);
    SetMultiSelect(false);
}

// Selection options ask for a new layout, whereas the view options refresh the view styles. An
// owner that is not an editing control is ignored.
void TcxTreeListOptionsSelection::Changed()
{
    if (auto* control = As<TcxEditingControl>(GetOwner())) control->LayoutChanged();
}

void TcxTreeListOptionsSelection::Assign(TPersistent* source)
{
    auto* s = As<TcxTreeListOptionsSelection>(source);
    if (!s) return TcxOwnedPersistent::Assign(source);
    state_.SetValue(s->StateValue());
}

// ---- behaviour ---------------------------------------------------------------------------------

TClass TcxTreeListOptionsBehavior::StaticClass()
{
    return DefineClass<TcxTreeListOptionsBehavior, TcxControlOptionsBehavior>("TcxTreeListOptionsBehavior", [](ClassBuilder<TcxTreeListOptionsBehavior>& b) {
        using B = TcxTreeListOptionsBehavior;
        b.Property("AutoDragCopy", &B::AutoDragCopy, &B::SetAutoDragCopy).Default(false);
        b.Property("AutomateLeftMostIndent", &B::AutomateLeftMostIndent, &B::SetAutomateLeftMostIndent).Default(true);
        b.Property("ChangeDelay", &B::ChangeDelay, &B::SetChangeDelay).Default(0);
        b.Property("ConfirmDelete", &B::ConfirmDelete, &B::SetConfirmDelete).Default(true);
        b.Property("DragCollapse", &B::DragCollapse, &B::SetDragCollapse).Default(true);
        b.Property("DragDropText", &B::DragDropText, &B::SetDragDropText).Default(false);
        b.Property("DragExpand", &B::DragExpand, &B::SetDragExpand).Default(true);
        b.Property("DragFocusing", &B::DragFocusing, &B::SetDragFocusing).Default(false);
        b.Property("ExpandOnDblClick", &B::ExpandOnDblClick, &B::SetExpandOnDblClick).Default(true);
        b.Property("ExpandOnIncSearch", &B::ExpandOnIncSearch, &B::SetExpandOnIncSearch).Default(false);
        b.Property("HotTrack", &B::HotTrack, &B::SetHotTrack).Default(false);
        b.Property("MultiSort", &B::MultiSort, &B::SetMultiSort).Default(true);
        b.Property("ShowHourGlass", &B::ShowHourGlass, &B::SetShowHourGlass).Default(true);
        b.Property("Sorting", &B::Sorting, &B::SetSorting).Default(true);
        b.Property("WaitForExpandNodeTime", &B::WaitForExpandNodeTime, &B::SetWaitForExpandNodeTime).Default(500);
    });
}

void TcxTreeListOptionsBehavior::Construct(TPersistent* owner)
{
    TcxControlOptionsBehavior::Construct(owner);
    // Mirrors the flags registered with Default(true) in StaticClass; keep the two lists in step.
    for (int bit : {tlob::ConfirmDelete, tlob::DragCollapse, tlob::DragExpand, tlob::ShowHourGlass, tlob::Sorting,
                    tlob::MultiSort, tlob::AutomateLeftMostIndent, tlob::ExpandOnDblClick})
        state_.Set(bit, true);
    state_.Set(tlob::ExpandOnIncSearch, false);
    // Must equal the Default given for WaitForExpandNodeTime in StaticClass.
    waitForExpandNodeTime_ = 500;
}

void TcxTreeListOptionsBehavior::SetChangeDelay(int value)
{
    // Negative delays are stored as 0, so -5 becomes 0. The control is then handed the stored
    // value and not the argument, and it is told even if the delay is unchanged.
    changeDelay_ = value < 0 ? 0 : value;
    if (auto* treeList = As<TcxCustomTreeListControl>(EditingControl())) treeList->ChangeDelayChanged(changeDelay_);
}

void TcxTreeListOptionsBehavior::Assign(TPersistent* source)
{
    if (auto* b = As<TcxTreeListOptionsBehavior>(source)) {
        state_.SetValue(b->StateValue());
        waitForExpandNodeTime_ = b->waitForExpandNodeTime_;
    }
    // Runs for a source of any type: a matching one has had its own fields copied above, and any
    // other is left entirely to the base.
    TcxControlOptionsBehavior::Assign(source);
}

// ---- data ---------------------------------------------------------------------------------------

TClass TcxTreeListOptionsData::StaticClass()
{
    return DefineClass<TcxTreeListOptionsData, TcxControlOptionsData>("TcxTreeListOptionsData", [](ClassBuilder<TcxTreeListOptionsData>& b) {
        using D = TcxTreeListOptionsData;
        b.Property("AnsiSort", &D::AnsiSort, &D::SetAnsiSort).Default(false);
        b.Property("CaseInsensitive", &D::CaseInsensitive, &D::SetCaseInsensitive).Default(false);
        b.Property("Deleting", &D::Deleting, &D::SetDeleting).Default(true);
        b.Property("Inserting", &D::Inserting, &D::SetInserting).Default(false);
        b.Property("SummaryNullIgnore", &D::SummaryNullIgnore, &D::SetSummaryNullIgnore).Default(false);
    });
}

void TcxTreeListOptionsData::Construct(TPersistent* owner)
{
    TcxControlOptionsData::Construct(owner);
    state_.Set(tlod::Deleting, true);
}

void TcxTreeListOptionsData::SetState(int bit, bool value)
{
    state_.Set(bit, value);
    // Changed runs on every call, even if the bit already had this value, unlike SetState of the
    // view options. The navigator buttons are refreshed afterwards, once the new state is stored.
    Changed();
    if (auto* treeList = As<TcxCustomTreeListControl>(EditingControl())) treeList->RefreshNavigatorButtons();
}

// The single route to the data controller for the option methods below. It gives null without a
// control, which the getters turn into false and the setters into no action.
TcxControlDataController* TcxTreeListOptionsData::DataController() const
{
    TcxEditingControl* control = EditingControl();
    return control ? control->DataController() : nullptr;
}

bool TcxTreeListOptionsData::HasOption(TcxDataControllerOption option) const
{
    TcxControlDataController* data = DataController();
    return data && data->Options().Contains(option);
}

// Works on a local copy of the option set and hands the result back through SetOptions, so the
// controller receives one complete set and its other options are preserved. Without a controller
// the request is dropped, not remembered for later.
void TcxTreeListOptionsData::SetOption(TcxDataControllerOption option, bool value)
{
    TcxControlDataController* data = DataController();
    if (!data) return;
    TcxDataControllerOptions options = data->Options();
    if (value) options.Include(option);
    else options.Exclude(option);
    data->SetOptions(options);
}

// Read from the summary's own options on each call; this object holds no copy that could drift
// from them.
bool TcxTreeListOptionsData::SummaryNullIgnore() const
{
    TcxControlDataController* data = DataController();
    return data && data->Summary().Options().Contains(soNullIgnore);
}

void TcxTreeListOptionsData::SetSummaryNullIgnore(bool value)
{
    if (TcxControlDataController* data = DataController())
        data->Summary().SetOptions(value ? TcxSummaryOptions{soNullIgnore} : TcxSummaryOptions{});
}

void TcxTreeListOptionsData::Assign(TPersistent* source)
{
    if (auto* d = As<TcxTreeListOptionsData>(source)) {
        state_.SetValue(d->StateValue());
        // This option lives in the data controller and not in state_, so copying the flag word
        // does not carry it over. It needs its own setter call, which has an effect only if this
        // object has a data controller.
        SetSummaryNullIgnore(d->SummaryNullIgnore());
    }
    TcxControlOptionsData::Assign(source);
}

// ---- preview --------------------------------------------------------------------------------------

TClass TcxTreeListPreview::StaticClass()
{
    return DefineClass<TcxTreeListPreview, TcxOwnedInterfacedPersistent>("TcxTreeListPreview", [](ClassBuilder<TcxTreeListPreview>& b) {
        using P = TcxTreeListPreview;
        b.Property("AutoHeight", &P::AutoHeight, &P::SetAutoHeight).Default(true);
        b.Property("Column", &P::Column, &P::SetColumn);
        b.Property("LeftIndent", &P::LeftIndent, &P::SetLeftIndent).Default(3);
        b.Property("MaxLineCount", &P::MaxLineCount, &P::SetMaxLineCount).Default(3);
        b.Property("Place", &P::Place, &P::SetPlace).Default(tlppBottom);
        b.Property("RightIndent", &P::RightIndent, &P::SetRightIndent).Default(5);
        b.Property("Visible", &P::Visible, &P::SetVisible).Default(false);
    });
}

// Passing true marks a change that matters only while the preview is active, and the refresh is
// then skipped when it is not. Passing false refreshes in either case, as is needed when the
// change itself may switch the preview on or off.
void TcxTreeListPreview::Changed(bool needsActivePreview)
{
    if (needsActivePreview && !Active()) return;
    if (auto* control = As<TcxEditingControl>(GetOwner())) control->UpdateViewStyles();
}

TcxCustomTreeListControl* TcxTreeListPreview::GetControl() { return As<TcxCustomTreeListControl>(GetOwner()); }

void TcxTreeListPreview::Assign(TPersistent* source)
{
    auto* p = As<TcxTreeListPreview>(source);
    if (!p) return TcxOwnedInterfacedPersistent::Assign(source);
    // Unlike the flag-word copies above, this goes through the setters, so the values pass
    // whatever handling those apply.
    SetAutoHeight(p->AutoHeight());
    // The column is matched by position in this object's own control. If the source has a column
    // at index 4 and this control has only three items, SetColumn receives null. A source without
    // a column leaves the current one untouched.
    if (p->Column()) SetColumn(cxSameIndexItem(As<TcxEditingControl>(GetOwner()), p->Column()));
    SetLeftIndent(p->LeftIndent());
    SetMaxLineCount(p->MaxLineCount());
    SetPlace(p->Place());
    SetRightIndent(p->RightIndent());
    SetVisible(p->Visible());
}
