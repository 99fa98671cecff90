/*
 * Holds the settings of a tree list in six small objects and passes their changes on to the
 * control that owns them. Boolean settings mostly go through a named accessor to a bit number and
 * from there to one shared word, so a caller may use either the accessor or the number. The
 * objects differ in what a write sets off: view fields and selection bits report real changes,
 * customizing and behaviour bits are stored silently, and preview setters also say whether the
 * change matters to an inactive preview. Sort options of the data object are not kept here at all
 * but in the owner's data controller. Setters that report store the value first, so a listener
 * reads the new state.
 */
#pragma once
// The option objects of the tree list: view, customizing, selection,
// behaviour, data and preview. Most Boolean options are bits of one 32-bit
// state set per object, read and written by a fixed bit number; the others
// are fields with their own clamps. The owner is the control the options
// belong to; the changes reach it as layout or style changes.

#include <cstdint>

#include "components/data/cxDataSummary.h"
#include "components/treelist/cxInplaceContainerItems.h"

class TcxTreeListNode;
class TcxCustomTreeListControl;

// An object of a tree list that answers which list it belongs to.
class IcxTreeListSubClass {
public:
    virtual TcxCustomTreeListControl* GetControl() = 0;

protected:
    ~IcxTreeListSubClass() = default;
};

enum TcxTreeListGridLines { tlglNone, tlglHorz, tlglVert, tlglBoth };
enum TcxTreeListPaintStyle { tlpsStandard, tlpsCategorized };
enum TcxTreeListTreeLineStyle { tllsNone, tllsDot, tllsSolid };
enum TcxTreeListPreviewPlace { tlppBottom, tlppTop };
// The four overloads are told apart by the pointer's type alone, so generic code can pass a typed
// null pointer to pick the description of an enumeration. A new enumeration needs its own
// overload.
const hostlib::TEnumInfo& EnumTypeInfo(TcxTreeListGridLines*);
const hostlib::TEnumInfo& EnumTypeInfo(TcxTreeListPaintStyle*);
const hostlib::TEnumInfo& EnumTypeInfo(TcxTreeListTreeLineStyle*);
const hostlib::TEnumInfo& EnumTypeInfo(TcxTreeListPreviewPlace*);

// A 32-bit set of option bits addressed by number.
class TcxOptionBits {
public:
    bool Get(int bit) const { return (bits_ >> bit) & 1u; }
    // Whether the bit changed.
    bool Set(int bit, bool value)
    {
        if (Get(bit) == value) return false;
        bits_ = value ? (bits_ | (1u << bit)) : (bits_ & ~(1u << bit));
        return true;
    }
    std::uint32_t Value() const { return bits_; }
    // Replaces all 32 bits at once and reports nothing, so a caller that needs listeners to know
    // must compare or signal for itself.
    void SetValue(std::uint32_t value) { bits_ = value; }

private:
    std::uint32_t bits_ = 0;
};

// Bit numbers of the view options.
namespace tlov {
// These numbers are also the positions inside StateValue(), where Headers alone reads as 8 and
// Headers with Indicator as 24. Renumbering one changes the meaning of every raw value compared or
// copied as a whole. The numbers 6 and 11 have no name here.
inline constexpr int Bands = 0, ColumnAutoWidth = 1, Footer = 2, Headers = 3, Indicator = 4, ShowRoot = 5,
                     Buttons = 7, SimpleCustomizeBox = 8, UseNodeColorForIndent = 9, HeaderSingleLine = 10,
                     ExtPaintStyle = 12, UseImageIndexForSelected = 13;
}
namespace tloc {
// Numbering starts at 1, so bit 0 of the customizing word has no name. The numbers overlap with
// those of the other namespaces, which is harmless as long as each set is used with the object it
// belongs to.
inline constexpr int BandHorzSizing = 1, BandMoving = 2, BandVertSizing = 3, ColumnCustomizing = 4,
                     ColumnHorzSizing = 5, ColumnMoving = 6, BandCustomizing = 7, ColumnVertSizing = 8,
                     DynamicSizing = 9, RowSizing = 10;
}
namespace tlos {
inline constexpr int CellSelect = 0, HideFocusRect = 1, HideSelection = 2, InvertSelect = 3, MultiSelect = 4;
}
namespace tlob {
// The numbers run to 16 with gaps at 5 and 11 to 14, so this set does not fit in a 16-bit value:
// ExpandOnDblClick alone is 65536.
inline constexpr int DragCollapse = 0, DragExpand = 1, ExpandOnIncSearch = 2, ShowHourGlass = 3, AutoDragCopy = 4,
                     ConfirmDelete = 6, MultiSort = 7, Sorting = 8, AutomateLeftMostIndent = 9, HotTrack = 10,
                     DragFocusing = 15, ExpandOnDblClick = 16;
}
namespace tlod {
// Just these two data options are bits; the sort and summary options of the same object are looked
// up elsewhere.
inline constexpr int Deleting = 0, Inserting = 1;
}

// The item of the owner control at the same ItemIndex as the given one.
TcxCustomInplaceEditContainer* cxSameIndexItem(TcxEditingControl* control, TcxCustomInplaceEditContainer* item);

// Reaches its control in two ways: as an options object with an owner, and through the sub-class
// interface for code that only needs to know the list. Fields changed through SetField report
// through Changed(), which this class overrides.
class TcxTreeListOptionsView : public TcxControlOptionsView, public IcxTreeListSubClass {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override;
    void Changed() override;
    void Assign(hostlib::TPersistent* source) override;
    TcxCustomTreeListControl* GetControl() override;
    // Only Headers stays set and IndicatorWidth becomes 15.
    virtual void RestoreDefaults();

    // Takes the number straight, which lets the painter test an option by its tlov constant
    // without going through the named accessor.
    bool GetState(int bit) const { return state_.Get(bit); }
    void SetState(int bit, bool value);
    std::uint32_t StateValue() const { return state_.Value(); }

    bool Bands() const { return GetState(tlov::Bands); }
    void SetBands(bool value) { SetState(tlov::Bands, value); }
    bool ColumnAutoWidth() const { return GetState(tlov::ColumnAutoWidth); }
    void SetColumnAutoWidth(bool value) { SetState(tlov::ColumnAutoWidth, value); }
    bool Footer() const { return GetState(tlov::Footer); }
    void SetFooter(bool value) { SetState(tlov::Footer, value); }
    bool Headers() const { return GetState(tlov::Headers); }
    void SetHeaders(bool value) { SetState(tlov::Headers, value); }
    bool Indicator() const { return GetState(tlov::Indicator); }
    void SetIndicator(bool value) { SetState(tlov::Indicator, value); }
    bool ShowRoot() const { return GetState(tlov::ShowRoot); }
    void SetShowRoot(bool value) { SetState(tlov::ShowRoot, value); }
    bool Buttons() const { return GetState(tlov::Buttons); }
    void SetButtons(bool value) { SetState(tlov::Buttons, value); }
    bool SimpleCustomizeBox() const { return GetState(tlov::SimpleCustomizeBox); }
    void SetSimpleCustomizeBox(bool value) { SetState(tlov::SimpleCustomizeBox, value); }
    bool UseNodeColorForIndent() const { return GetState(tlov::UseNodeColorForIndent); }
    void SetUseNodeColorForIndent(bool value) { SetState(tlov::UseNodeColorForIndent, value); }
    bool HeaderSingleLine() const { return GetState(tlov::HeaderSingleLine); }
    // Turning it on first moves every column of the tree list to one line.
    void SetHeaderSingleLine(bool value);
    bool ExtPaintStyle() const { return GetState(tlov::ExtPaintStyle); }
    void SetExtPaintStyle(bool value) { SetState(tlov::ExtPaintStyle, value); }
    bool UseImageIndexForSelected() const { return GetState(tlov::UseImageIndexForSelected); }
    void SetUseImageIndexForSelected(bool value) { SetState(tlov::UseImageIndexForSelected, value); }

    int BandLineCount() const { return bandLineCount_; }
    void SetBandLineCount(int value);
    // The stored column, or none.
    TcxCustomInplaceEditContainer* CategorizedColumn() const { return categorizedColumn_; }
    void SetCategorizedColumn(TcxCustomInplaceEditContainer* value);
    // The stored column, else the first visible column of the tree list.
    TcxCustomInplaceEditContainer* GetCategorizedColumn() const;
    hostlib::TColor DropArrowColor() const { return dropArrowColor_; }
    // A plain store with no call to Changed(), unlike the separator and tree line colours: a new
    // value shows up when the arrow is next drawn, not through a repaint from here.
    void SetDropArrowColor(hostlib::TColor value) { dropArrowColor_ = value; }
    hostlib::TColor FixedSeparatorColor() const { return fixedSeparatorColor_; }
    void SetFixedSeparatorColor(hostlib::TColor value) { SetField(fixedSeparatorColor_, value); }
    int FixedSeparatorWidth() const { return fixedSeparatorWidth_; }
    void SetFixedSeparatorWidth(int value);
    hostlib::TColor GridLineColor() const { return gridLineColor_; }
    void SetGridLineColor(hostlib::TColor value);
    TcxTreeListGridLines GridLines() const { return gridLines_; }
    void SetGridLines(TcxTreeListGridLines value) { SetField(gridLines_, value); }
    int IndicatorWidth() const { return indicatorWidth_; }
    void SetIndicatorWidth(int value);
    TcxTreeListPaintStyle PaintStyle() const { return paintStyle_; }
    void SetPaintStyle(TcxTreeListPaintStyle value) { SetField(paintStyle_, value); }
    hostlib::TColor TreeLineColor() const { return treeLineColor_; }
    void SetTreeLineColor(hostlib::TColor value) { SetField(treeLineColor_, value); }
    TcxTreeListTreeLineStyle TreeLineStyle() const { return treeLineStyle_; }
    void SetTreeLineStyle(TcxTreeListTreeLineStyle value) { SetField(treeLineStyle_, value); }

    // Extra width, in pixels, that vertical grid lines take from a cell: 1 for tlglVert and
    // tlglBoth, 0 for tlglNone and tlglHorz. The painter draws such lines one pixel thick, so the
    // two numbers have to stay in step.
    int HorzIncrement() const { return gridLines_ == tlglVert || gridLines_ == tlglBoth ? 1 : 0; }
    // The same for the height, taken by horizontal lines: 1 for tlglHorz and tlglBoth, otherwise
    // 0. With tlglBoth a cell gives up one pixel in each direction.
    int VertIncrement() const { return gridLines_ == tlglHorz || gridLines_ == tlglBoth ? 1 : 0; }
    bool IsCategorizedPaint() const { return paintStyle_ == tlpsCategorized; }
    bool HasImages() const;
    // The list has state images, and the node (when given) a state image.
    bool HasStateImages(TcxTreeListNode* node = nullptr) const;

private:
    template <class T>
    void SetField(T& field, T value)
    {
        if (field == value) return;
        field = value;
        Changed();
    }

    // Starts with every bit clear; options that are on by default have to be set during
    // construction.
    TcxOptionBits state_;
    int bandLineCount_ = 1;
    // Null means that no column was chosen. A non-null pointer is handed out as it is, so it must
    // not outlast the column.
    TcxCustomInplaceEditContainer* categorizedColumn_ = nullptr;
    hostlib::TColor dropArrowColor_ = 0x0000FF00;
    hostlib::TColor fixedSeparatorColor_ = hostlib::clDefault;
    int fixedSeparatorWidth_ = 2;
    hostlib::TColor gridLineColor_ = hostlib::clDefault;
    TcxTreeListGridLines gridLines_ = tlglNone;
    // The same 15 is what RestoreDefaults() puts back; change both together, or a reset object
    // will differ from a new one.
    int indicatorWidth_ = 15;
    TcxTreeListPaintStyle paintStyle_ = tlpsStandard;
    hostlib::TColor color_ = hostlib::clDefault;
    hostlib::TColor treeLineColor_ = hostlib::clDefault;
    TcxTreeListTreeLineStyle treeLineStyle_ = tllsDot;
};

// A set of permissions for dragging, sizing and customizing. They are looked up when needed and
// alter nothing on screen by themselves, which is why this class has no Changed() of its own.
class TcxTreeListOptionsCustomizing : public TcxOwnedPersistent {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override;
    void Assign(hostlib::TPersistent* source) override;

    bool GetState(int bit) const { return state_.Get(bit); }
    // The result of Set is dropped on purpose of the design here: a changed bit is stored without
    // telling the owner, so new behaviour starts with the next query of the option.
    void SetState(int bit, bool value) { state_.Set(bit, value); }
    std::uint32_t StateValue() const { return state_.Value(); }

    bool BandHorzSizing() const { return GetState(tloc::BandHorzSizing); }
    void SetBandHorzSizing(bool value) { SetState(tloc::BandHorzSizing, value); }
    bool BandMoving() const { return GetState(tloc::BandMoving); }
    void SetBandMoving(bool value) { SetState(tloc::BandMoving, value); }
    bool BandVertSizing() const { return GetState(tloc::BandVertSizing); }
    void SetBandVertSizing(bool value) { SetState(tloc::BandVertSizing, value); }
    bool ColumnCustomizing() const { return GetState(tloc::ColumnCustomizing); }
    void SetColumnCustomizing(bool value) { SetState(tloc::ColumnCustomizing, value); }
    bool ColumnHorzSizing() const { return GetState(tloc::ColumnHorzSizing); }
    void SetColumnHorzSizing(bool value) { SetState(tloc::ColumnHorzSizing, value); }
    bool ColumnMoving() const { return GetState(tloc::ColumnMoving); }
    void SetColumnMoving(bool value) { SetState(tloc::ColumnMoving, value); }
    bool BandCustomizing() const { return GetState(tloc::BandCustomizing); }
    void SetBandCustomizing(bool value) { SetState(tloc::BandCustomizing, value); }
    bool ColumnVertSizing() const { return GetState(tloc::ColumnVertSizing); }
    void SetColumnVertSizing(bool value) { SetState(tloc::ColumnVertSizing, value); }
    bool DynamicSizing() const { return GetState(tloc::DynamicSizing); }
    void SetDynamicSizing(bool value) { SetState(tloc::DynamicSizing, value); }
    bool RowSizing() const { return GetState(tloc::RowSizing); }
    void SetRowSizing(bool value) { SetState(tloc::RowSizing, value); }

private:
    TcxOptionBits state_;
};

// Unlike the customizing bits, these influence how rows and focus are painted, so a change is
// passed on through the virtual Changed().
class TcxTreeListOptionsSelection : public TcxOwnedPersistent {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override;
    void Assign(hostlib::TPersistent* source) override;
    virtual void Changed();

    bool GetSelectionState(int bit) const { return state_.Get(bit); }
    void SetSelectionState(int bit, bool value)
    {
        // The bit is already stored when Changed() runs, and setting the present value again
        // raises nothing. Setting MultiSelect to true twice therefore calls Changed() once.
        if (state_.Set(bit, value)) Changed();
    }
    std::uint32_t StateValue() const { return state_.Value(); }

    bool CellSelect() const { return GetSelectionState(tlos::CellSelect); }
    void SetCellSelect(bool value) { SetSelectionState(tlos::CellSelect, value); }
    bool HideFocusRect() const { return GetSelectionState(tlos::HideFocusRect); }
    void SetHideFocusRect(bool value) { SetSelectionState(tlos::HideFocusRect, value); }
    bool HideSelection() const { return GetSelectionState(tlos::HideSelection); }
    void SetHideSelection(bool value) { SetSelectionState(tlos::HideSelection, value); }
    bool InvertSelect() const { return GetSelectionState(tlos::InvertSelect); }
    void SetInvertSelect(bool value) { SetSelectionState(tlos::InvertSelect, value); }
    bool MultiSelect() const { return GetSelectionState(tlos::MultiSelect); }
    void SetMultiSelect(bool value) { SetSelectionState(tlos::MultiSelect, value); }

private:
    TcxOptionBits state_;
};

// Mixes three kinds of storage: silent bits, a plain number for the expand wait, and a change
// delay whose setter also drives a timer of the tree list. Writing changeDelay_ directly would
// leave that timer out of step, so go through SetChangeDelay().
class TcxTreeListOptionsBehavior : public TcxControlOptionsBehavior {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override;
    // The state set and WaitForExpandNodeTime, then the base's values.
    void Assign(hostlib::TPersistent* source) override;

    bool GetState(int bit) const { return state_.Get(bit); }
    // Stores the bit without a notification, like the customizing options and unlike the selection
    // ones.
    void SetState(int bit, bool value) { state_.Set(bit, value); }
    std::uint32_t StateValue() const { return state_.Value(); }

    bool DragCollapse() const { return GetState(tlob::DragCollapse); }
    void SetDragCollapse(bool value) { SetState(tlob::DragCollapse, value); }
    bool DragExpand() const { return GetState(tlob::DragExpand); }
    void SetDragExpand(bool value) { SetState(tlob::DragExpand, value); }
    bool ExpandOnIncSearch() const { return GetState(tlob::ExpandOnIncSearch); }
    void SetExpandOnIncSearch(bool value) { SetState(tlob::ExpandOnIncSearch, value); }
    bool ShowHourGlass() const { return GetState(tlob::ShowHourGlass); }
    void SetShowHourGlass(bool value) { SetState(tlob::ShowHourGlass, value); }
    bool AutoDragCopy() const { return GetState(tlob::AutoDragCopy); }
    void SetAutoDragCopy(bool value) { SetState(tlob::AutoDragCopy, value); }
    bool ConfirmDelete() const { return GetState(tlob::ConfirmDelete); }
    void SetConfirmDelete(bool value) { SetState(tlob::ConfirmDelete, value); }
    bool MultiSort() const { return GetState(tlob::MultiSort); }
    void SetMultiSort(bool value) { SetState(tlob::MultiSort, value); }
    bool Sorting() const { return GetState(tlob::Sorting); }
    void SetSorting(bool value) { SetState(tlob::Sorting, value); }
    bool AutomateLeftMostIndent() const { return GetState(tlob::AutomateLeftMostIndent); }
    void SetAutomateLeftMostIndent(bool value) { SetState(tlob::AutomateLeftMostIndent, value); }
    bool HotTrack() const { return GetState(tlob::HotTrack); }
    void SetHotTrack(bool value) { SetState(tlob::HotTrack, value); }
    bool DragFocusing() const { return GetState(tlob::DragFocusing); }
    void SetDragFocusing(bool value) { SetState(tlob::DragFocusing, value); }
    bool ExpandOnDblClick() const { return GetState(tlob::ExpandOnDblClick); }
    void SetExpandOnDblClick(bool value) { SetState(tlob::ExpandOnDblClick, value); }

    // The interval of the change-delay timer; a negative value is 0 (off).
    int ChangeDelay() const { return changeDelay_; }
    // The tree list's change timer runs exactly while the value is above 0.
    void SetChangeDelay(int value);
    int WaitForExpandNodeTime() const { return waitForExpandNodeTime_; }
    // Stored as given, with no clamp: a negative number stays negative here, whereas
    // SetChangeDelay() turns it into 0.
    void SetWaitForExpandNodeTime(int value) { waitForExpandNodeTime_ = value; }

private:
    TcxOptionBits state_;
    int waitForExpandNodeTime_ = 500;
    int changeDelay_ = 0;
};

// Keeps two bits of its own and forwards the rest: AnsiSort and CaseInsensitive are read from and
// written to the data controller's option set, and SummaryNullIgnore to its summary options. Hence
// StateValue() does not cover them, and copying the bits does not copy the sorting.
class TcxTreeListOptionsData : public TcxControlOptionsData {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override;
    // The state set and SummaryNullIgnore, then the base's values; the
    // data controller's sort options stay as they are.
    void Assign(hostlib::TPersistent* source) override;

    bool GetState(int bit) const { return state_.Get(bit); }
    // Always signals a change.
    void SetState(int bit, bool value);
    std::uint32_t StateValue() const { return state_.Value(); }

    bool Deleting() const { return GetState(tlod::Deleting); }
    void SetDeleting(bool value) { SetState(tlod::Deleting, value); }
    bool Inserting() const { return GetState(tlod::Inserting); }
    void SetInserting(bool value) { SetState(tlod::Inserting, value); }
    // Asks for the option on each call instead of caching it, so a change made directly on the
    // data controller is seen here too.
    bool AnsiSort() const { return HasOption(dcoAnsiSort); }
    void SetAnsiSort(bool value) { SetOption(dcoAnsiSort, value); }
    bool CaseInsensitive() const { return HasOption(dcoCaseInsensitive); }
    void SetCaseInsensitive(bool value) { SetOption(dcoCaseInsensitive, value); }
    bool SummaryNullIgnore() const;
    // The summary options become exactly [soNullIgnore] or [].
    void SetSummaryNullIgnore(bool value);

private:
    // The common way for the forwarded options to reach their storage; the bits in state_ do not
    // need it.
    TcxControlDataController* DataController() const;
    bool HasOption(TcxDataControllerOption option) const;
    void SetOption(TcxDataControllerOption option, bool value);

    TcxOptionBits state_;
};

// Describes the extra text area of a row. Visible and Column together decide whether it exists;
// the other settings only shape it, and the flag passed to Changed() carries that difference.
class TcxTreeListPreview : public TcxOwnedInterfacedPersistent, public IcxTreeListSubClass {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Assign(hostlib::TPersistent* source) override;
    TcxCustomTreeListControl* GetControl() override;
    // Changes that only matter to an active preview repaint nothing else.
    virtual void Changed(bool needsActivePreview);

    // Both conditions are needed: with Visible set but no column there is nothing to show, and
    // with a column but Visible off the preview stays away.
    bool Active() const { return visible_ && column_ != nullptr; }
    bool AutoHeight() const { return autoHeight_; }
    void SetAutoHeight(bool value) { SetField(autoHeight_, value, true); }
    TcxCustomInplaceEditContainer* Column() const { return column_; }
    // Passes false because the column itself decides whether the preview is active. Setting it to
    // null makes Active() false before Changed() runs, so a report tied to an active preview would
    // miss the very change that removes it.
    void SetColumn(TcxCustomInplaceEditContainer* value) { SetField(column_, value, false); }
    int LeftIndent() const { return leftIndent_; }
    // The clamp comes before the comparison: from 3, a value of -4 becomes 0 and is reported, but
    // a second -4 is compared as 0 with 0 and does nothing. The line count and the right indent
    // work the same way.
    void SetLeftIndent(int value) { SetField(leftIndent_, value < 0 ? 0 : value, true); }
    int MaxLineCount() const { return maxLineCount_; }
    void SetMaxLineCount(int value) { SetField(maxLineCount_, value < 0 ? 0 : value, true); }
    TcxTreeListPreviewPlace Place() const { return place_; }
    void SetPlace(TcxTreeListPreviewPlace value) { SetField(place_, value, true); }
    int RightIndent() const { return rightIndent_; }
    void SetRightIndent(int value) { SetField(rightIndent_, value < 0 ? 0 : value, true); }
    bool Visible() const { return visible_; }
    // False for the same reason as in SetColumn(): switching off has to be reported although
    // Active() is already false by then.
    void SetVisible(bool value) { SetField(visible_, value, false); }

private:
    template <class T>
    void SetField(T& field, T value, bool needsActivePreview)
    {
        if (field == value) return;
        field = value;
        Changed(needsActivePreview);
    }

    bool autoHeight_ = true;
    // Any non-null value counts as a usable column, as Active() tests nothing more; it has to be
    // reset before the column goes away.
    TcxCustomInplaceEditContainer* column_ = nullptr;
    int leftIndent_ = 3;
    int maxLineCount_ = 3;
    TcxTreeListPreviewPlace place_ = tlppBottom;
    int rightIndent_ = 5;
    bool visible_ = false;
};
