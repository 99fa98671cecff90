/*
 * Separates what is configured from what is computed and what is drawn. Columns and options hold
 * the settings, the data controller holds rows and focus, the view info turns both into
 * rectangles, rows and cells, and the painter reads that result. Controller updates enter the grid
 * through DataControllerUpdate, which forwards to the virtual UpdateControl. The kinds of change
 * travel as a set, and the grid keeps a lock count and a pending set next to them, so update
 * brackets have to be balanced. The parts refer to the grid by plain back pointers and must not be
 * used after it is gone.
 */
#pragma once
// The lookup grid: a light, flat, read-only grid of column headers over
// rows, one row per data-controller row, each cell painted by its column's
// editor kind without a live editor. It is the drop-down of the lookup
// combo box (a popup control that hot-tracks) and can stand on a form by
// itself. The layout object keeps the geometry, the painter draws from it;
// popup sizes can be measured before the grid has a window.

#include <memory>
#include <string>
#include <vector>

#include "components/data/cxData.h"
#include "components/editors/cxEdit.h"
#include "components/editors/cxEditRepositoryItems.h"
#include "components/editors/cxEditStyles.h"
#include "components/editors/cxEditViewData.h"
#include "components/foundation/cxControls.h"
#include "components/foundation/cxLookAndFeelPainters.h"
#include "platform/hostlib/core/collection.h"
#include "platform/hostlib/visual/timer.h"

class TcxCustomLookupGrid;
class TcxLookupGridColumn;

// The foundation declares the grid-line kinds; the lookup grid is the first
// to publish them.
const hostlib::TEnumInfo& EnumTypeInfo(TcxGridLines*);

// Members of a set, so one notification can carry several kinds at once, for example lgcData
// together with lgcFocusedRow.
enum TcxLookupGridChange { lgcLayout, lgcData, lgcFocusedRow };
using TcxLookupGridChanges = hostlib::TSet<TcxLookupGridChange>;
enum TcxLookupGridScrollMode { smNone, smTop, smBottom };
enum TcxLookupGridHitTest { htNone, htHeader, htCell };
// Says whether the layout is in a directed calculation and which way it goes. ticNone is the
// resting value in the view info.
enum TcxLookupGridTopRowIndexCalculation { ticNone, ticForward, ticBackward };

// An index of -1 means that no row or column was hit. IsMouseOverList looks at RowIndex alone and
// not at HitTest, so whoever fills this record must leave RowIndex at -1 for any point that should
// not count as over the list.
struct TcxLookupGridHitInfo {
    TcxLookupGridHitTest HitTest = htNone;
    int RowIndex = -1;
    int ColumnIndex = -1;
};

// (sender, accept): the grid asks its owner to close it.
using TcxLookupGridCloseUpEvent = hostlib::Event<hostlib::TObject*, bool>;

// ---- columns -------------------------------------------------------------------------------

// Display formats of a column follow whether its data keeps texts.
class TcxLookupGridDefaultValuesProvider : public TcxCustomEditDefaultValuesProvider {
public:
    // StaticClass names the class without an instance, while the virtual ClassType answers for an
    // object held through a base pointer. A descendant that leaves out the ClassType override
    // would report its parent's class, so the pair is repeated in the classes below.
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool IsDisplayFormatDefined(bool isCurrencyValueAccepted) override;
    TcxLookupGridColumn* Column() const;
};

// A column is both a collection item and a listener to an editor repository item. Caption and
// width follow one pattern: a stored value, a flag that says whether it was assigned, and a
// virtual default that answers while the flag is false.
class TcxLookupGridColumn : public hostlib::TCollectionItem, public IcxEditRepositoryItemListener {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TCollection* collection) override;
    void Assign(hostlib::TPersistent* source) override;
    void SetIndex(int index) override;

    // Only a lower bound is applied: with the initial minimum of 20, a value of 12 becomes 20 and
    // 500 stays 500. Width() passes its result through here on each read, so an override can
    // restrict widths further without touching the stored value.
    virtual int CheckWidthValue(int value) { return std::max(value, minWidth_); }
    virtual hostlib::TClass GetDefaultValuesProviderClass();
    virtual TcxValueTypeClass GetValueTypeClass();
    virtual void SetValueTypeClass(TcxValueTypeClass value);
    virtual std::string DefaultCaption() { return {}; }
    virtual TcxEditRepositoryItem* DefaultRepositoryItem();
    // Used by Width() while no width is assigned. The result still goes through CheckWidthValue,
    // so a larger minimum width wins over it.
    virtual int DefaultWidth() { return 64; }
    virtual hostlib::TFont* GetContentFont();
    virtual TcxEditRepositoryItem* GetInternalDefaultRepositoryItem();
    virtual TcxEditRepositoryItem* GetRepositoryItem();
    virtual bool IsLeft();
    virtual bool IsRight();
    virtual void RestoreDefaults();

    // IcxEditRepositoryItemListener.
    void ItemRemoved(TcxEditRepositoryItem* sender) override;
    void PropertiesChanged(TcxEditRepositoryItem* sender) override;

    TcxCustomLookupGrid* Grid() const;
    // The editor properties that paint the column's cells.
    TcxCustomEditProperties* GetProperties();
    // Hands out the pointer that provider_ keeps; callers must not delete it.
    TcxCustomEditDefaultValuesProvider* DefaultValuesProvider() const { return provider_.get(); }

    // The flag decides, not the text: when captionAssigned_ is true and caption_ is empty, the
    // column shows an empty caption and does not fall back to DefaultCaption.
    std::string Caption() const { return captionAssigned_ ? caption_ : Mutable()->DefaultCaption(); }
    void SetCaption(const std::string& value);
    // Reports the flag without comparing texts, so an assigned caption that happens to equal the
    // default still counts as stored.
    bool IsCaptionStored() const { return captionAssigned_; }
    bool Fixed() const { return fixed_; }
    void SetFixed(bool value);
    hostlib::TAlignment HeaderAlignment() const { return headerAlignment_; }
    void SetHeaderAlignment(hostlib::TAlignment value);
    int MinWidth() const { return minWidth_; }
    void SetMinWidth(int value);
    bool Sorting() const { return sorting_; }
    void SetSorting(bool value);
    // No field of the column holds the order. The sorting_ flag is a separate setting and does not
    // tell whether the column is sorted at the moment.
    TcxDataSortOrder SortOrder() const;
    void SetSortOrder(TcxDataSortOrder value);
    // Returns just the item that was assigned, which is null by default. The virtual
    // GetRepositoryItem is a separate question and may be overridden.
    TcxEditRepositoryItem* RepositoryItem() const { return repositoryItem_; }
    void SetRepositoryItem(TcxEditRepositoryItem* value);
    // The limit is applied on reading. With a minimum of 20, an assigned 12 reads as 20, and an
    // unassigned width reads as 64; raise the minimum to 80 and the unassigned column reads as 80.
    // The value in width_ can therefore differ from the answer, so layout code should ask Width().
    int Width() const { return Mutable()->CheckWidthValue(widthAssigned_ ? width_ : Mutable()->DefaultWidth()); }
    void SetWidth(int value);
    bool IsWidthStored() const { return widthAssigned_; }

protected:
    void Destroy() override;
    void ColumnChanged() { Changed(false); }

private:
    // The published getters are const; the answers come from virtuals.
    TcxLookupGridColumn* Mutable() const { return const_cast<TcxLookupGridColumn*>(this); }

    hostlib::ObjectPtr<TcxCustomEditDefaultValuesProvider> provider_;
    hostlib::ObjectPtr<TcxEditRepositoryItem> internalItem_;
    std::string caption_;
    bool captionAssigned_ = false;
    bool fixed_ = false;
    hostlib::TAlignment headerAlignment_ = hostlib::taLeftJustify;
    int minWidth_ = 20;
    bool sorting_ = true;
    // A plain pointer to an item that lives elsewhere. It must not outlast that item, and
    // ItemRemoved is where the column hears that the item is going.
    TcxEditRepositoryItem* repositoryItem_ = nullptr;
    int width_ = 0;
    // Kept apart from width_ because the initial 0 there cannot be told from an assigned 0.
    bool widthAssigned_ = false;
};

class TcxLookupGridColumns : public hostlib::TCollection {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // The item class must be TcxLookupGridColumn or a descendant, because Add and Items downcast
    // without a run-time check. The using declaration that follows keeps the inherited Construct
    // overloads visible, which this one would otherwise hide.
    virtual void Construct(TcxCustomLookupGrid* grid, hostlib::TClass itemClass);
    using hostlib::TCollection::Construct;
    hostlib::TPersistent* GetOwner() const override;
    void BeginUpdate() override;
    void EndUpdate() override;
    virtual void RestoreDefaults();

    TcxLookupGridColumn* Add() { return static_cast<TcxLookupGridColumn*>(TCollection::Add()); }
    TcxLookupGridColumn* Items(int index) const { return static_cast<TcxLookupGridColumn*>(TCollection::Items(index)); }
    // Copies the settings of the given column into the one already at that index. The item keeps
    // its identity, so pointers to it stay valid, and the index must exist beforehand.
    void SetItems(int index, TcxLookupGridColumn* value) { Items(index)->Assign(value); }
    TcxCustomLookupGrid* Grid() const { return grid_; }

protected:
    void Update(hostlib::TCollectionItem* item) override;

private:
    bool GridUsable() const;

    TcxCustomLookupGrid* grid_ = nullptr;
};

// ---- options and data controller ----------------------------------------------------------

class TcxLookupGridOptions : public hostlib::TPersistent {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // The grid may be left out, so Grid() can return null, and code that reaches the grid from
    // here has to allow for that.
    explicit TcxLookupGridOptions(TcxCustomLookupGrid* grid = nullptr) : grid_(grid) {}
    void Assign(hostlib::TPersistent* source) override;
    hostlib::TPersistent* GetOwner() const override;
    virtual void Changed();

    // Neither this option nor CaseInsensitive has a field in the class. SetOption takes a data
    // controller option with a boolean, unlike the remaining options, which are kept in the fields
    // below.
    bool AnsiSort() const;
    void SetAnsiSort(bool value);
    bool CaseInsensitive() const;
    void SetCaseInsensitive(bool value);
    bool ColumnSorting() const { return columnSorting_; }
    // Stores the flag and nothing more: Changed is not called, so switching column sorting raises
    // no notification from here.
    void SetColumnSorting(bool value) { columnSorting_ = value; }
    TcxGridLines GridLines() const { return gridLines_; }
    void SetGridLines(TcxGridLines value);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool value);
    bool ShowHeader() const { return showHeader_; }
    void SetShowHeader(bool value);
    TcxCustomLookupGrid* Grid() const { return grid_; }

    hostlib::TNotifyEvent OnChanged;

private:
    void SetOption(TcxDataControllerOption option, bool value);

    TcxCustomLookupGrid* grid_ = nullptr;
    bool columnSorting_ = true;
    TcxGridLines gridLines_ = glBoth;
    bool rowSelect_ = true;
    bool showHeader_ = true;
};

// The grid holds its controller as TcxCustomDataController and names the class through the virtual
// GetDataControllerClass. Grid code that goes through DataController() therefore sees only what
// the base type declares.
class TcxLookupGridDataController : public TcxDataController {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    hostlib::TObject* GetItem(int index) const override;
    TcxCustomLookupGrid* Grid() const;
};

// ---- layout --------------------------------------------------------------------------------

class TcxLookupGridPartViewInfo : public hostlib::TObject {
public:
    // Both rectangles start as all zeros, so a part that has not been laid out yet covers no
    // pixels.
    RECT Bounds{};
    RECT ContentBounds{};
};

// Style and view data exist once per column, while each cell carries its own edit view
// information. Per-row work therefore need not build a style again for every cell.
class TcxLookupGridColumnViewInfo : public TcxLookupGridPartViewInfo {
public:
    RECT HeaderBounds{};
    RECT HeaderContentBounds{};
    hostlib::TAlignment HeaderAlignment = hostlib::taLeftJustify;
    TcxBorders Borders;
    TcxNeighbors Neighbors;
    TcxDataSortOrder SortOrder = soNone;
    std::string Text;
    // Members are destroyed in reverse order of declaration, so the view data goes before the
    // style. Keep this order if the view data is to be able to refer to the style until its own
    // end.
    hostlib::ObjectPtr<TcxCustomEditStyle> EditStyle;
    hostlib::ObjectPtr<TcxCustomEditViewData> EditViewData;
};

class TcxLookupGridCellViewInfo : public TcxLookupGridPartViewInfo {
public:
    // A fresh view information of the properties' kind.
    TcxCustomEditViewInfo* CreateEditViewInfo(TcxCustomEditProperties* properties);

    int ColumnIndex = -1;
    bool Focused = false;
    TcxBorders Borders;
    hostlib::ObjectPtr<TcxCustomEditViewInfo> EditViewInfo;
};

class TcxLookupGridRowViewInfo : public TcxLookupGridPartViewInfo {
public:
    int Count() const { return static_cast<int>(cells_.size()); }
    // The checked at() guards both ends: a negative index such as -1 becomes a huge unsigned
    // number in the cast and throws std::out_of_range like any index past the last cell. The row
    // and column lists below work the same way.
    TcxLookupGridCellViewInfo* Items(int index) const { return cells_.at(static_cast<std::size_t>(index)).get(); }
    TcxLookupGridCellViewInfo* Add();

    // Row and record are counted separately because sorting changes the order on screen but not
    // the record: record 7 may well stand in row 0. Use the index that the called method expects.
    int RowIndex = -1;
    int RecordIndex = -1;
    bool Focused = false;
    TcxBorders Borders;

private:
    // The vector owns the cells through pointers, so when it grows only the pointers move. A cell
    // obtained from Add or Items stays at its address while further cells are added.
    std::vector<std::unique_ptr<TcxLookupGridCellViewInfo>> cells_;
};

class TcxLookupGridRowsViewInfo {
public:
    int Count() const { return static_cast<int>(rows_.size()); }
    TcxLookupGridRowViewInfo* Items(int index) const { return rows_.at(static_cast<std::size_t>(index)).get(); }
    TcxLookupGridRowViewInfo* Add();
    // Destroys the rows together with their cells. Pointers obtained earlier from Items, Add or
    // FindByRowIndex dangle afterwards and must be fetched again after a new layout.
    void Clear() { rows_.clear(); }
    // Searches by the row's number in the data, not by its place in this list. With row 10 at the
    // top, row 12 is the third entry, so Items(12) would be the wrong call.
    TcxLookupGridRowViewInfo* FindByRowIndex(int rowIndex) const;

private:
    std::vector<std::unique_ptr<TcxLookupGridRowViewInfo>> rows_;
};

class TcxLookupGridColumnsViewInfo {
public:
    int Count() const { return static_cast<int>(columns_.size()); }
    TcxLookupGridColumnViewInfo* Items(int index) const { return columns_.at(static_cast<std::size_t>(index)).get(); }
    TcxLookupGridColumnViewInfo* Add();
    // Drops the column entries along with their styles and view data. It does not call
    // DestroyEditViewData, so an override with work of its own there depends on a separate call
    // made before this one.
    void Clear() { columns_.clear(); }

private:
    std::vector<std::unique_ptr<TcxLookupGridColumnViewInfo>> columns_;
};

// Results lie in public fields and stay as they are until the next calculation, so a reader sees
// the state of the last layout and not that of the current settings. The steps are virtual one by
// one, which lets a descendant replace the headers or the rows and keep the rest.
class TcxLookupGridViewInfo : public hostlib::TObject {
public:
    explicit TcxLookupGridViewInfo(TcxCustomLookupGrid* grid) : grid_(grid) {}

    virtual int GetHeaderHeight();
    virtual void CalcColumns();
    virtual void CalcEmptyAreas();
    virtual void CalcHeaders();
    virtual void CalcRows();
    virtual void Calculate();
    // The top row from which the rows fill the grid when they can.
    virtual int CheckTopRowIndex(int index);
    // Creating the style, creating the view data and destroying the view data are separate hooks
    // that receive both the layout entry and its column. A descendant that attaches something in
    // CreateEditViewData should release it in DestroyEditViewData.
    virtual void CreateEditStyle(TcxLookupGridColumnViewInfo* columnViewInfo, TcxLookupGridColumn* column);
    virtual void CreateEditViewData(TcxLookupGridColumnViewInfo* columnViewInfo, TcxLookupGridColumn* column);
    virtual void DestroyEditViewData(TcxLookupGridColumnViewInfo* columnViewInfo, TcxLookupGridColumn* column);
    virtual hostlib::TColor GetContentColor();
    virtual hostlib::TFont* GetContentFont();
    virtual hostlib::TColor GetContentFontColor();
    virtual hostlib::TColor GetGridColor() { return hostlib::clBtnFace; }
    virtual int GetGridLineWidth() { return 1; }
    virtual hostlib::TColor GetHeaderColor();
    virtual hostlib::TFont* GetHeaderFont();
    virtual hostlib::TColor GetHeaderFontColor();
    virtual hostlib::TColor GetSelectedColor();
    virtual hostlib::TColor GetSelectedFontColor();
    // Not virtual, but it follows the virtual GetContentColor, so overriding the content colour
    // recolours the empty area too.
    hostlib::TColor GetEmptyAreaColor() { return GetContentColor(); }

    int GetRowHeight();
    // Returns the cached minimum height, which is 0 until it has been measured. Anything that
    // divides by it or stacks rows with it needs the measurement first.
    int GetCellHeight() { return rowMinHeight_; }
    int GetTopRowIndex();
    int GetRowCount();
    TcxGridLines GetGridLines();
    RECT GetBounds();
    RECT GetClientBounds();
    TcxCanvas* GetCanvas();
    TcxLookupGridRowViewInfo* AddRow(int rowIndex, int top);
    void CalcRowMinHeight();
    int CalcCellMinHeight(TcxLookupGridColumn* column);
    void CalcCellColors(TcxLookupGridRowViewInfo* row, TcxLookupGridCellViewInfo* cell, bool selected,
                        TcxCustomEditStyle* style);
    void CalculateCells(TcxLookupGridRowViewInfo* row);
    // Refreshes the row's focused flag and recalculates its cells.
    void RecalculateRow(TcxLookupGridRowViewInfo* row);

    TcxCustomLookupGrid* Grid() const { return grid_; }
    int BorderSize = 0;
    RECT HeadersRect{};
    RECT RowsRect{};
    RECT FullyVisibleRowsRect{};
    RECT EmptyRectRight{};
    RECT EmptyRectBottom{};
    TcxLookupGridColumnsViewInfo Columns;
    TcxLookupGridRowsViewInfo Rows;
    // Two counts are kept because the bottom edge may cut through the last row. In an area 100
    // pixels high with rows of 18, five rows take 90 pixels and the sixth is cut, which makes 6
    // visible and 5 fully visible rows.
    int VisibleRowCount = 0;
    int FullyVisibleRowCount = 0;

private:
    int TakeRow(int rowIndex, int top);
    void CalcColumnBounds();
    void CalcCellsOfRow(TcxLookupGridRowViewInfo* row);
    void AddHorizontalLine(TcxLookupGridRowViewInfo* row);
    bool HasVerticalLine(bool lastCell);
    void CalculateCell(TcxLookupGridRowViewInfo* row, TcxLookupGridCellViewInfo* cell, bool selected);
    // Takes the same pair that the two fields below hold, a direction and a starting row, so that
    // a layout can start from a row other than the grid's own top row.
    void CalculateDirected(TcxLookupGridTopRowIndexCalculation mode, int topRow);

    TcxCustomLookupGrid* grid_;
    int rowMinHeight_ = 0;
    // Belongs together with calculationTopRowIndex_, whose value has a meaning only while this is
    // not ticNone.
    TcxLookupGridTopRowIndexCalculation topRowIndexCalculation_ = ticNone;
    int calculationTopRowIndex_ = 0;
};

class TcxLookupGridPainter : public hostlib::TObject {
public:
    explicit TcxLookupGridPainter(TcxCustomLookupGrid* grid) : grid_(grid) {}

    virtual void DrawBorder();
    virtual void DrawCell(TcxLookupGridCellViewInfo* cell);
    virtual void DrawContent();
    virtual void DrawEmptyArea();
    virtual void DrawHeaders();
    virtual void DrawRow(TcxLookupGridRowViewInfo* row);
    virtual void DrawRows();

    void Paint();
    void Invalidate();
    TcxCanvas* GetCanvas();
    TcxLookupGridViewInfo* GetViewInfo();
    // Starts as null and has to be set before drawing goes through it. The grid's
    // GetLFPainterClass names the class that fits the current look and feel.
    TcxCustomLookAndFeelPainterClass LFPainterClass = nullptr;

private:
    void DrawLines(const RECT& r, TcxBorders borders);
    void DrawHeader(TcxLookupGridColumnViewInfo* column);

    TcxCustomLookupGrid* grid_;
};

// ---- the grid ------------------------------------------------------------------------------

class TcxCustomLookupGrid : public TcxControl {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Set-up belongs in this virtual method and not in a C++ constructor: virtual calls made here
    // reach a descendant's overrides, such as the class hooks below, whereas in a base constructor
    // they would not.
    void Construct(hostlib::TComponent* owner) override;

    void Loaded() override;
    int GetBorderSize() override;
    void InitControl() override;
    void LookAndFeelChanged(TcxLookAndFeel* sender, TcxLookAndFeelValues changed) override;
    void InitScrollBarsParameters() override;
    // The position is passed by reference, so the handler can correct it for the caller.
    void Scroll(hostlib::TScrollBarKind kind, hostlib::TScrollCode code, int& position) override;
    bool AllowDragAndDropWithoutFocus() override { return true; }
    void BoundsChanged() override;
    void DoCancelMode() override;
    void FocusChanged() override;

    virtual void AddColumn(TcxLookupGridColumn* column);
    // Takes a set so that one call can announce several kinds of change. Overrides should pass on
    // the whole set and not assume that it has a single member.
    virtual void Change(TcxLookupGridChanges changes);
    // Handlers and sub-objects are created and destroyed through matching virtual pairs. A
    // descendant that extends one half needs to extend the other, and should call the inherited
    // version in both.
    virtual void CreateHandlers();
    virtual void CreateSubClasses();
    virtual void DestroyHandlers();
    virtual void DestroySubClasses();
    virtual void DoCellClick(int rowIndex, int columnIndex, hostlib::TShiftState shift);
    virtual void DoHeaderClick(int columnIndex, hostlib::TShiftState shift);
    // Must name TcxLookupGridColumn or a descendant, since the collection casts its items to that
    // type unchecked.
    virtual hostlib::TClass GetColumnClass();
    virtual hostlib::TClass GetColumnsClass();
    virtual hostlib::TClass GetDataControllerClass();
    virtual TcxCustomLookAndFeelPainterClass GetLFPainterClass() { return LookAndFeel()->Painter(); }
    virtual int GetScrollBarOffsetBegin();
    virtual int GetScrollBarOffsetEnd();
    // Follows the popup setting directly, so a grid standing on a form does not hot-track unless a
    // descendant overrides this.
    virtual bool IsHotTrack() { return isPopupControl_; }
    virtual void RemoveColumn(TcxLookupGridColumn* column);
    virtual void SetScrollMode(TcxLookupGridScrollMode mode);
    virtual void UpdateFocusing();
    virtual void UpdateRowInfo(int rowIndex, bool recalculate);
    virtual void UpdateLayout();
    virtual void DataChanged();
    virtual void DataLayoutChanged() { LayoutChanged(); }
    // This and the two similar methods below fire their event with the grid as sender. An override
    // that does not call the inherited method silences the event.
    virtual void DoClick() { OnClick(this); }
    virtual void DoCloseUp(bool accept) { OnCloseUp(this, accept); }
    virtual void DoFocusedRowChanged() { OnFocusedRowChanged(this); }
    virtual void FocusedRowChanged(int previousRow, int newRow);
    virtual void LayoutChanged();
    virtual void SelectionChanged(TcxSelectionChangedInfo* info);
    virtual void UpdateControl(TcxUpdateControlInfo* info);
    virtual void SyncSelected(bool selected);

    // Brackets may nest, which is why the grid counts them instead of keeping a flag. Each
    // BeginUpdate needs exactly one EndUpdate or CancelUpdate, also when the work in between
    // fails.
    void BeginUpdate();
    void EndUpdate();
    // Closes the grid's bracket and the data controller's.
    void CancelUpdate();
    TcxLookupGridHitInfo GetHitInfo(POINT p);
    int GetNearestPopupHeight(int height);
    int GetPopupHeight(int rowCount);
    bool IsMouseOverList(const POINT& p) { return GetHitInfo(p).RowIndex != -1; }
    bool IsRowVisible(int rowIndex);
    void MakeFocusedRowVisible();
    void MakeRowVisible(int rowIndex);
    void FocusColumn(int index);
    void FocusNextRow(bool forward);
    void FocusNextPage();
    void FocusPriorPage();
    void ShowNextPage();
    void ShowPrevPage();
    int CheckSetTopRowIndex(int value);
    void CheckTopRowIndex(int value, bool calculateOnly);
    void ScrollTimerHandler(hostlib::TObject* sender);

    TcxLookupGridColumns* Columns() const { return columns_.get(); }
    // Copies into the grid's own collection and leaves the given one with the caller. SetOptions
    // does the same, so the objects returned by Columns() and Options() are not exchanged by these
    // setters.
    void SetColumns(TcxLookupGridColumns* value) { columns_->Assign(value); }
    TcxCustomDataController* DataController() const { return dataController_.get(); }
    // Setting copies the given controller's settings.
    void SetDataController(TcxCustomDataController* value) { dataController_->Assign(value); }
    TcxLookupGridColumn* FocusedColumn() const { return focusedColumn_; }
    void SetFocusedColumn(TcxLookupGridColumn* value);
    // Asked from the column each time and not cached, so it stays right when columns are
    // reordered: a focused column moved from place 0 to place 2 reports 2. Without a focused
    // column the answer is -1.
    int FocusedColumnIndex() const { return focusedColumn_ ? focusedColumn_->Index() : -1; }
    void SetFocusedColumnIndex(int index);
    // The focused row lives in the data controller and the grid keeps no copy. This getter, its
    // setter and RowCount() call straight through dataController_, so they may be used only while
    // the controller exists.
    int FocusedRowIndex() const { return dataController_->GetFocusedRowIndex(); }
    void SetFocusedRowIndex(int value) { dataController_->ChangeFocusedRowIndex(value); }
    bool IsPopupControl() const { return isPopupControl_; }
    void SetIsPopupControl(bool value);
    TcxLookupGridOptions* Options() const { return options_.get(); }
    void SetOptions(TcxLookupGridOptions* value) { options_->Assign(value); }
    int RowCount() const { return dataController_->GetRowCount(); }
    // Unlike the focused row, the scroll position is the grid's own state, so focus and scrolling
    // can move independently.
    int TopRowIndex() const { return topRowIndex_; }
    void SetTopRowIndex(int value);
    TcxLookupGridViewInfo* ViewInfo() const { return viewInfo_.get(); }
    TcxLookupGridPainter* Painter() const { return painter_.get(); }
    TcxLookupGridScrollMode ScrollMode() const { return scrollMode_; }
    bool PopupMouseMoveLocked() const { return popupMouseMoveLocked_; }
    // Only stores the flag; whoever sets it also has to reset it.
    void SetPopupMouseMoveLocked(bool value) { popupMouseMoveLocked_ = value; }
    int LockCount() const { return lockCount_; }

    hostlib::TNotifyEvent OnClick;
    TcxLookupGridCloseUpEvent OnCloseUp;
    hostlib::TNotifyEvent OnDataChanged;
    hostlib::TNotifyEvent OnFocusedRowChanged;

protected:
    void Destroy() override;
    void Paint() override;
    void ColorChanged() override;
    void FontChanged() override;
    void KeyDown(WORD& key, hostlib::TShiftState shift) override;
    void MouseDown(hostlib::TMouseButton button, hostlib::TShiftState shift, int x, int y) override;
    void MouseMove(hostlib::TShiftState shift, int x, int y) override;
    void MouseUp(hostlib::TMouseButton button, hostlib::TShiftState shift, int x, int y) override;

private:
    void CheckChanges();
    void CreateScrollTimer();
    void DestroyScrollTimer();
    int LastFullyVisibleRow();
    bool IsAboveRows(int y);
    bool IsBelowRows(int y);
    void ScrollVertically(hostlib::TScrollCode code, int& position);
    // A fixed entry point with the signature of a controller notification. Passing through the
    // virtual UpdateControl lets descendants change the reaction without registering a handler of
    // their own.
    void DataControllerUpdate(TcxUpdateControlInfo* info) { UpdateControl(info); }

    // Unless they are released earlier, these members go in reverse order: timer, view info,
    // painter, data controller, options, and the columns last. The timer thus stops before the
    // objects its handler would use disappear.
    hostlib::ObjectPtr<TcxLookupGridColumns> columns_;
    hostlib::ObjectPtr<TcxLookupGridOptions> options_;
    hostlib::ObjectPtr<TcxCustomDataController> dataController_;
    hostlib::ObjectPtr<TcxLookupGridPainter> painter_;
    hostlib::ObjectPtr<TcxLookupGridViewInfo> viewInfo_;
    hostlib::ObjectPtr<hostlib::TTimer> scrollTimer_;
    int topRowIndex_ = 0;
    // A plain pointer to one of the items in columns_. It has to be moved or cleared before that
    // column is destroyed, because FocusedColumnIndex() dereferences it whenever it is not null.
    TcxLookupGridColumn* focusedColumn_ = nullptr;
    int lockCount_ = 0;
    TcxLookupGridChanges changes_;
    TcxLookupGridScrollMode scrollMode_ = smNone;
    bool isPopupControl_ = false;
    bool rowPressed_ = false;
    bool popupMouseMoveLocked_ = false;
};

// Adds only a class identity of its own; the behaviour is all in TcxCustomLookupGrid, which is the
// class to derive from for other variants.
class TcxLookupGrid : public TcxCustomLookupGrid {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};
