#pragma once
// The record-oriented data controller: items and their data fields, records
// and values kept in a TcxDataStorage, the row engine that turns records
// into sorted rows with a focus and a selection, the data provider that
// keeps the edit state of the one record being edited, and the change
// notification that delivers what changed once per outermost update
// bracket.
//
// Objects of this unit are built in two phases (CreateObject / the class
// factories, then Construct), so the controller's virtual class getters
// reach the most-derived controller while it builds its helpers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "components/data/cxCustomDataRelations.h"
#include "components/data/cxCustomDataSource.h"
#include "components/data/cxDataFilter.h"
#include "components/data/cxDataKeys.h"
#include "components/data/cxDataSearch.h"
#include "components/data/cxDataStorage.h"
#include "components/data/cxDataSummary.h"
#include "components/data/cxDataUtils.h"
#include "components/data/record_sort_keys.h"
#include "platform/hostlib/core/component.h"
#include "platform/hostlib/core/event.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/object.h"
#include "platform/hostlib/core/resources.h"
#include "platform/hostlib/core/variant.h"

class TcxCustomDataController;
class TcxCustomDataControllerInfo;
class TcxCustomDataProvider;
class TcxCustomDataFieldList;
class TcxDataSelection;
class TcxFieldSortKeyWriter;

namespace cx_data_error_names {
inline constexpr const char* InvalidOperation = "EcxInvalidDataControllerOperation";
}
// Every misuse of a data controller raises this.
using EcxInvalidDataControllerOperation = hostlib::ErrorClass<hostlib::Exception, &cx_data_error_names::InvalidOperation>;

enum TcxDataControllerOption {
    dcoAnsiSort,
    dcoCaseInsensitive,
    dcoAssignGroupingValues,
    dcoAssignMasterDetailKeys,
    dcoSaveExpanding,
    dcoSortByDisplayText,
    dcoFocusTopRowAfterSorting,
    dcoGroupsAlwaysExpanded,
    dcoImmediatePost,
    dcoInsertOnNewItemRowFocusing,
};
using TcxDataControllerOptions = hostlib::TSet<TcxDataControllerOption>;
inline constexpr TcxDataControllerOptions cxDataControllerDefaultOptions{dcoAssignGroupingValues, dcoAssignMasterDetailKeys,
                                                                         dcoSaveExpanding};

enum TcxDataChange { dcField, dcRecord, dcNew, dcDeleted, dcTotal };
enum TcxDataLayoutChange { lcStructure, lcData };
using TcxDataLayoutChanges = hostlib::TSet<TcxDataLayoutChange>;
enum TcxDataControllerDetailMode { dcdmNone, dcdmPattern, dcdmClone };

enum TcxDataControllerChange {
    dccLayout,
    dccData,
    dccFocus,
    dccSelection,
    dccDetail,
    dccSummary,
    dccSearch,
    dccSorting,
    dccGrouping,
    dccSyncMasterPost,
    dccBookmark,
    dccUpdateRecord,
};
using TcxDataControllerChanges = hostlib::TSet<TcxDataControllerChange>;

enum TcxDataControllerInfoChange {
    dcicLoad,
    dcicGrouping,
    dcicSorting,
    dcicFocusedRow,
    dcicView,
    dcicExpanding,
    dcicResetFocusedRow,
    dcicSelection,
    dcicSummary,
    dcicFocusedRecord,
};
using TcxDataControllerInfoChanges = hostlib::TSet<TcxDataControllerInfoChange>;

enum TcxDataSortOrder { soNone, soAscending, soDescending };
const hostlib::TEnumInfo& EnumTypeInfo(TcxDataSortOrder*);

enum TcxDataControllerEditKind { dceInsert, dceEdit, dceChanging, dceModified };
using TcxDataControllerEditState = hostlib::TSet<TcxDataControllerEditKind>;
enum TcxDataControllerEditOperation { dceoAppend, dceoDelete, dceoEdit, dceoInsert, dceoShowEdit };
using TcxDataControllerEditOperations = hostlib::TSet<TcxDataControllerEditOperation>;

// The editing, anchor and saved-record indexes of the provider use this for
// none.
inline constexpr int cxNullEditingRecordIndex = -2147483647;

// ---- fields ------------------------------------------------------------------

// One item's column of values: its value type and its place in the storage.
// A field with a reference field shares that field's data.
class TcxCustomDataField : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    virtual void Construct(TcxCustomDataFieldList* fieldList);

    virtual bool CanModify(TcxDataEditValueSource source) const;
    virtual bool IsUnbound() const { return false; }
    virtual bool IsValueDefInternal() const { return isInternal_; }
    virtual void RemoveNotification(hostlib::TComponent*) {}
    virtual void Reassign(TcxCustomDataField* source);

    TcxCustomDataFieldList* FieldList() const { return fieldList_; }
    TcxCustomDataController* DataController() const;
    hostlib::TObject* Item() const { return item_; }
    void SetItem(hostlib::TObject* item) { item_ = item; }
    int Index() const;
    void SetIndex(int index);
    bool IsInternal() const { return isInternal_; }
    void SetIsInternal(bool value);
    TcxCustomDataField* ReferenceField() const { return referenceField_; }
    void SetReferenceField(TcxCustomDataField* value);
    // Read through the end of the reference chain.
    TcxValueTypeClass ValueTypeClass() const;
    void SetValueTypeClass(TcxValueTypeClass value);
    bool TextStored() const;
    void SetTextStored(bool value);
    // Asked on every cell access; a field without reference is its own end.
    TcxValueDef* ValueDef() const { return referenceField_ ? ChainEnd()->valueDef_ : valueDef_; }
    bool NeedConversion() const { return needConversion_; }
    void SetNeedConversion(bool value) { needConversion_ = value; }
    // 0 none, -1 no conversion, 1 convert, 2 compare by display text; set
    // only while sorting.
    int CompareMarker() const { return compareMarker_; }
    void SetCompareMarker(int value) { compareMarker_ = value; }
    bool Prepared() const { return prepared_; }
    void SetPrepared(bool value) { prepared_ = value; }

    void BeginRecreateData();
    void EndRecreateData();
    void CreateData();
    void ClearData();
    void Changed();
    // Its list went with the controller while it was being destroyed: the
    // value def went with the storage, and nothing is left to leave.
    void Detach();

protected:
    void Destroy() override;

private:
    TcxCustomDataField* ChainEnd() const;

    TcxCustomDataFieldList* fieldList_ = nullptr;
    hostlib::TObject* item_ = nullptr;
    TcxValueTypeClass valueTypeClass_ = nullptr;
    bool textStored_ = false;
    bool isInternal_ = false;
    TcxCustomDataField* referenceField_ = nullptr;
    TcxValueDef* valueDef_ = nullptr;
    bool needConversion_ = false;
    int compareMarker_ = 0;
    bool prepared_ = false;
    int recreateLock_ = 0;
};

// The fields in item order, internal fields after the others, so that item
// index i and field index i coincide.
class TcxCustomDataFieldList : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    explicit TcxCustomDataFieldList(TcxCustomDataController* controller) : controller_(controller) {}
    TcxCustomDataFieldList() = default;

    void Add(TcxCustomDataField* field);
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    TcxCustomDataField* Items(int index) const
    {
        if (index < 0 || index >= Count()) IndexError();
        return items_[static_cast<std::size_t>(index)];
    }
    // The field of an item index; nullptr for any other index.
    TcxCustomDataField* ItemField(int itemIndex) const
    {
        if (static_cast<unsigned>(itemIndex) >= static_cast<unsigned>(ItemCount())) return nullptr;
        return items_[static_cast<std::size_t>(itemIndex)];
    }
    int IndexOf(const TcxCustomDataField* field) const;
    int ItemCount() const { return Count() - internalCount_; }
    int InternalCount() const { return internalCount_; }
    TcxCustomDataField* FieldByItem(const hostlib::TObject* item) const;
    void Move(int from, int to);
    // Called by a field being destroyed; false when a handler the removal
    // raised freed the controller, and this list with it.
    [[nodiscard]] bool RemoveField(TcxCustomDataField* field);
    virtual void RemoveNotification(hostlib::TComponent* component);
    void UpdateInternalCount();
    // The fields that referred to field refer to the first of them, which
    // takes over its storage.
    void ReassignFields(TcxCustomDataField* field);
    TcxCustomDataController* DataController() const { return controller_; }
    bool FieldDestroyed() const { return fieldDestroyed_; }
    void SetFieldDestroyed(bool value) { fieldDestroyed_ = value; }

protected:
    void Destroy() override;

private:
    [[noreturn]] static void IndexError();

    TcxCustomDataController* controller_ = nullptr;
    std::vector<TcxCustomDataField*> items_;
    int internalCount_ = 0;
    bool fieldDestroyed_ = false;
};

// ---- sorting lists -----------------------------------------------------------

struct TcxDataSortInfo {
    TcxCustomDataField* Field = nullptr;
    TcxDataSortOrder SortOrder = soNone;
};

using TcxNoParamsEvent = hostlib::Event<>;

class TcxSortingFieldList : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Add(TcxCustomDataField* field, TcxDataSortOrder order);
    void Insert(int index, TcxCustomDataField* field, TcxDataSortOrder order);
    void Delete(int index);
    void Move(int from, int to);
    void Remove(TcxCustomDataField* field);
    void SetSortOrder(int index, TcxDataSortOrder order);
    void Clear();
    int Find(const TcxCustomDataField* field) const;
    int SortIndexByField(const TcxCustomDataField* field) const { return Find(field); }
    TcxDataSortOrder SortOrderByField(const TcxCustomDataField* field) const;
    const TcxDataSortInfo& Items(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    virtual void ChangeSorting(TcxCustomDataField* field, TcxDataSortOrder order);
    void CheckField(const TcxCustomDataField* field);
    void AppendFrom(const TcxSortingFieldList& list);

    TcxNoParamsEvent OnChanged;

protected:
    void Changed() { OnChanged(); }
    std::vector<TcxDataSortInfo> items_;
};

// Grouping entries are never unsorted.
class TcxGroupingFieldList : public TcxSortingFieldList {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void ChangeSorting(TcxCustomDataField* field, TcxDataSortOrder order) override;
    void ChangeGrouping(TcxCustomDataField* field, int index);
    int GroupIndexByField(const TcxCustomDataField* field) const { return Find(field); }
    void UpdateSorting(const TcxSortingFieldList& sortingList);
};

// ---- change notices ----------------------------------------------------------

class TcxUpdateControlInfo : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxDataChangedInfo : public TcxUpdateControlInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    TcxDataChangedInfo() = default;
    TcxDataChangedInfo(TcxDataChange kind, int itemIndex, int recordIndex)
        : Kind(kind), ItemIndex(itemIndex), RecordIndex(recordIndex)
    {
    }
    TcxDataChange Kind = dcTotal;
    int ItemIndex = -1;
    int RecordIndex = -1;
};

class TcxLayoutChangedInfo : public TcxUpdateControlInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxBookmarkChangedInfo : public TcxUpdateControlInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxSearchChangedInfo : public TcxUpdateControlInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxUpdateRecordInfo : public TcxUpdateControlInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    TcxUpdateRecordInfo() = default;
    explicit TcxUpdateRecordInfo(int recordIndex) : RecordIndex(recordIndex) {}
    int RecordIndex = -1;
};

class TcxFocusedRowChangedInfo : public TcxUpdateControlInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    TcxFocusedRowChangedInfo() = default;
    TcxFocusedRowChangedInfo(int prevRow, int row) : PrevFocusedRowIndex(prevRow), FocusedRowIndex(row) {}
    int PrevFocusedRowIndex = -1;
    int FocusedRowIndex = -1;
};

class TcxFocusedRecordChangedInfo : public TcxUpdateControlInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    int PrevFocusedRecordIndex = -1;
    int FocusedRecordIndex = -1;
    int PrevFocusedRowIndex = -1;
    int FocusedRowIndex = -1;
    bool NewItemRowFocusingChanged = false;
};

class TcxSelectionChangedInfo : public TcxUpdateControlInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    TcxSelectionChangedInfo() = default;
    // Lists row1 unless -1, then row2 unless -1 or equal to row1.
    TcxSelectionChangedInfo(int row1, int row2);
    int GetCount() const { return static_cast<int>(rows_.size()); }
    int GetRowIndex(int index) const;

private:
    std::vector<int> rows_;
};

// ---- focus and selection state -----------------------------------------------

class TcxDataFocusingInfo : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    explicit TcxDataFocusingInfo(TcxCustomDataControllerInfo* info) : info_(info) {}
    TcxDataFocusingInfo() = default;

    void Assign(const TcxDataFocusingInfo& source);
    void Clear();
    bool IsEqual(const TcxDataFocusingInfo& other) const;
    void ResetPos();
    void SavePos();

    int RowIndex = -1;
    int RecordIndex = -1;
    int Level = -1;
    int PrevRecordIndex = -1;
    bool Changed = false;
    bool Changed2 = false;

private:
    TcxCustomDataControllerInfo* info_ = nullptr;
};

struct TcxDataSelectionInfo {
    int Level = 0;        // -1 for a group entry
    int RecordIndex = -1; // the group index for a group entry
    int RowIndex = -1;
};

// The selected rows, sorted by row index, and the selection anchor.
class TcxDataSelection : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    virtual void Construct(TcxCustomDataController* controller);

    virtual void Add(int position, int rowIndex, int level, int recordIndex);
    void Delete(int index);
    void Clear();
    void ClearAll();
    virtual void ClearAnchor() { anchorRowIndex_ = -1; }
    virtual bool FindByRowIndex(int rowIndex, int& index) const;
    bool IsRowSelected(int rowIndex) const;
    int FindByRecordIndex(int recordIndex) const;
    bool IsRecordSelected(int recordIndex) const { return FindByRecordIndex(recordIndex) != -1; }
    int FindByGroupIndex(int groupIndex) const;
    void Sort();
    void CheckAfterFiltering();
    virtual void SetInternalCount(int count);
    int Count() const { return static_cast<int>(items_.size()); }
    const TcxDataSelectionInfo& Items(int index) const;
    TcxDataSelectionInfo& ItemRef(int index);
    int AnchorRowIndex() const { return anchorRowIndex_; }
    void SetAnchorRowIndex(int row) { anchorRowIndex_ = row; }
    void Changed() { OnChanged(); }
    TcxCustomDataController* DataController() const { return controller_; }
    // Key fields a descendant keeps its entries by; cleared with them.
    void AddField(TcxCustomDataField* field) { fields_.push_back(field); }
    void ClearFields() { fields_.clear(); }
    TcxCustomDataField* GetField(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
    int GetFieldCount() const { return static_cast<int>(fields_.size()); }

    TcxNoParamsEvent OnChanged;

protected:
    virtual void InternalAdd(int position, int rowIndex, int level, int recordIndex);
    virtual void InternalDelete(int index);
    virtual void InternalClear();

private:
    TcxCustomDataController* controller_ = nullptr;
    std::vector<TcxCustomDataField*> fields_;
    std::vector<TcxDataSelectionInfo> items_;
    int anchorRowIndex_ = -1;
};

// ---- groups ------------------------------------------------------------------

struct TcxRowInfo {
    bool Expanded = false;
    int Level = 0;
    int RecordIndex = -1;
};

// One group. For a group of the innermost level Begin and End are the first
// and last positions in the filtered record list; for any other group, the
// first and last index of its descendant groups in the group list.
struct TcxDataGroupInfo {
    int RowIndex = 0;
    bool Expanded = false;
    int Level = 0;
    int Begin = 0;
    int End = 0;
    hostlib::Variant SummaryValues;
};

// The group tree: the groups in depth-first order (each followed by its
// descendants) with their row numbers. A group hidden under a collapsed
// ancestor carries the row number of its topmost collapsed ancestor.
class TcxDataGroups : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Clear();
    void AddField(TcxCustomDataField* field) { fields_.push_back(field); }
    TcxDataGroupInfo& AddEmpty();
    void Add(const TcxDataGroupInfo& info)
    {
        items_.push_back(info);
        indexed_ = false;
    }
    TcxCustomDataField* GetField(int index) const;
    int GetFieldCount() const { return static_cast<int>(fields_.size()); }
    const TcxDataGroupInfo& GetItem(int index) const;
    TcxDataGroupInfo& ItemRef(int index);
    int GetItemCount() const { return static_cast<int>(items_.size()); }

    void Rebuild();
    int GetRowCount() const { return rowCount_; }
    int GetTopVisibleItem(int index) const;
    // The group shown at the row, or -1 for a data row; infoIndex is that
    // group, or for a data row the innermost group holding it.
    int Find(int row, int& infoIndex) const;
    // For the row's record: its position in the filtered record list.
    TcxRowInfo GetRowInfo(int row) const;
    int GetIndexByRowIndex(int row) const { return GetIndexByRowIndexLevel(row, -1); }
    int GetIndexByRowIndexLevel(int row, int level) const;
    int FindByIndex(int position, int level) const;
    int GetLevel(int index) const;
    int GetParentIndex(int index) const;
    int GetChildCount(int index) const;
    int GetChildIndex(int index, int childIndex) const;
    int GetChildRecordListIndex(int index, int childIndex) const;
    int GetFirstLevelCount() const { return GetChildCount(-1); }
    int GetFirstLevelIndex(int index) const { return GetChildIndex(-1, index); }
    bool IsVisible(int index) const { return GetTopVisibleItem(index) == index; }
    bool MakeVisible(int index, bool expandSelf);
    void ChangeExpanding(int row, bool expanded, bool recursive);
    void FullExpanding(bool expanded);
    int InnermostLevel() const { return GetFieldCount() - 1; }
    // Sorting groups by element summaryIndex of their summary values.
    void SetSummarySort(int summaryIndex, TcxDataSortOrder order)
    {
        summaryIndex_ = summaryIndex;
        summarySortOrder_ = order;
    }
    // With one grouping level only; returns the old index of every group
    // in its new place (empty when nothing was sorted).
    std::vector<int> SortBySummary();
    int CompareGroups(const TcxDataGroupInfo& group1, const TcxDataGroupInfo& group2) const;

private:
    void Number(int& index, int level, bool visible, int hiddenRow, int& counter);

    std::vector<TcxCustomDataField*> fields_;
    std::vector<TcxDataGroupInfo> items_;
    // The innermost groups in list order (their Begin grows), kept by
    // Rebuild for finding a position's group by halving.
    std::vector<int> innermost_;
    bool indexed_ = false;
    int rowCount_ = 0;
    int summaryIndex_ = -1;
    TcxDataSortOrder summarySortOrder_ = soNone;
};

enum TcxDataExpandingInfoState { eisExpanded, eisSelected };
using TcxDataExpandingInfoStateSet = hostlib::TSet<TcxDataExpandingInfoState>;

struct TcxDataExpandingInfo {
    int Level = 0;
    hostlib::Variant Value;
    TcxDataExpandingInfoStateSet State;
    // Among sibling groups of an equal value (records never written and
    // records holding Null both show Null), which one this is; kOwnGroup
    // for the group the edited record, pinned to its place, opened alone.
    int Occurrence = 0;
    static constexpr int kOwnGroup = -1;
};

// The expanded and selected groups saved by group value across an update.
class TcxDataExpandingInfos : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void AddField(TcxCustomDataField* field);
    void AddItem(int level, const hostlib::Variant& value, TcxDataExpandingInfoStateSet state, int occurrence = 0);
    void CheckField(TcxCustomDataField* field);
    void Clear();
    void ClearFields() { fields_.clear(); }
    void ClearValues() { items_.clear(); }
    // The fields and entries of another, its save states aside.
    void AssignEntries(const TcxDataExpandingInfos& source)
    {
        fields_ = source.fields_;
        items_ = source.items_;
    }
    int Find(const TcxCustomDataField* field) const;
    bool GetEmpty() const { return items_.empty() || fields_.empty(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    int GetFieldCount() const { return static_cast<int>(fields_.size()); }
    TcxCustomDataField* GetField(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
    const TcxDataExpandingInfo& GetItem(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    TcxDataExpandingInfoStateSet SaveStates() const { return saveStates_; }
    void SetSaveStates(TcxDataExpandingInfoStateSet states) { saveStates_ = states; }

private:
    std::vector<TcxCustomDataField*> fields_;
    std::vector<TcxDataExpandingInfo> items_;
    TcxDataExpandingInfoStateSet saveStates_;
};

// ---- the row engine ----------------------------------------------------------

// Turns the controller's records into rows: the filtered and sorted record
// list, the focus and the selection. Changes made while locked are run in
// one Update when the lock count returns to 0.
class TcxCustomDataControllerInfo : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    virtual void Construct(TcxCustomDataController* controller);
    virtual void TruncateSelection();
    virtual void Update();

    void BeginUpdate() { ++lockCount_; }
    void EndUpdate();
    void CheckChanges()
    {
        if (!changes_.Empty() && lockCount_ == 0) Update();
    }
    int LockCount() const { return lockCount_; }
    TcxDataControllerInfoChanges Changes() const { return changes_; }
    // Inside a bracket, builds the rows again when records came or went,
    // or a reload, a sorting or a grouping waits, since they were built, so
    // that a call acts on the records as they are; what changed is still
    // delivered when the bracket ends. A focus move builds them once its
    // check posted or dropped a record, leaving the focus to the move.
    // False when a filter-record handler freed the controller meanwhile.
    [[nodiscard]] bool SettleRows(bool forFocusMove = false);
    // A query's build inside a bracket: only when the rows may name records
    // gone or moved, or a reload, filter, sorting or grouping waits. Values
    // written alone leave the rows naming the records as they are; their
    // order and groups wait for the bracket's end, as the focus does.
    void SettleRowsForQuery();
    void RecordsReloaded(int countBefore);
    void RecordsChanged()
    {
        rowsStale_ = true;
        rowsReshaped_ = true;
    }
    // False once the controller (and this with it) was freed: the changes
    // reach the application's handlers, which may free it.
    std::shared_ptr<const bool> ControllerAlive() const;
    // Values written: the rows wait, and a query builds none for them.
    void ValuesChanged();
    void ValuesChanged(bool summaryLocked)
    {
        const bool reshaped = rowsReshaped_;
        auto alive = ControllerAlive();
        Refresh(summaryLocked);
        // Outside a bracket the refresh built the rows at once.
        if (*alive && lockCount_ != 0) rowsReshaped_ = reshaped;
    }

    void Refresh();
    // Refresh with the controller's LockOnAfterSummary already answered:
    // every cell write refreshes.
    void Refresh(bool summaryLocked)
    {
        if (updating_) rowsChangedMeanwhile_ = true;
        TcxDataControllerInfoChanges changes{dcicLoad};
        if (!summaryLocked) changes.Include(dcicSummary);
        if (!sortingList_.Empty()) changes.Include(dcicSorting);
        if (!groupingList_.Empty()) changes.Include(dcicGrouping);
        changes_ = changes_ + changes;
        due_ = due_ + changes;
        rowsStale_ = true;
        rowsReshaped_ = true;
        CheckChanges();
    }
    void RefreshFocused();
    void RefreshSummary(bool redrawOnly);
    void FocusedRecordChanged(bool newItemRowChanged);
    void SortingChanged()
    {
        changes_.Include(dcicSorting);
        due_.Include(dcicSorting);
        rowsStale_ = true;
        rowsReshaped_ = true;
        orderSettled_ = false;
    }
    void GroupingChanged();
    void SelectionChanged();
    void RemoveField(TcxCustomDataField* field);
    void UpdateField(TcxCustomDataField* field);
    void ChangeSorting(TcxCustomDataField* field, TcxDataSortOrder order);
    void ChangeSortIndex(TcxCustomDataField* field, int index);
    void ClearSorting(bool keepGroupedItems);
    void ChangeGrouping(TcxCustomDataField* field, int index);
    void ClearGrouping();
    void KeepBracketGroups();
    void ChangeExpanding(int row, bool expanded, bool recursive);
    void FullCollapse();
    void FullExpand();
    void ExpandingChanged();
    // Saves the expanded and selected groups by group value, for the next
    // update to find again.
    void SaveExpanding(TcxDataExpandingInfoStateSet states);

    int GetRowCount() const { return IsGrouped() ? groups_.GetRowCount() : static_cast<int>(recordList_.size()); }
    bool IsGrouped() const { return groups_.GetItemCount() > 0; }
    bool IsAlwaysExpanded() const;
    TcxDataGroups& DataGroups() { return groups_; }
    const TcxDataGroups& DataGroups() const { return groups_; }
    int FindDataGroup(int position) const;
    int LocateDetail(int groupIndex, int position, bool makeVisible);
    int LocateGroupByLevel(int groupIndex, int level);
    void CheckRowIndex(int row) const;
    TcxRowInfo GetRowInfo(int row) const;
    int GetRowIndexByRecordIndex(int recordIndex, bool makeVisible);
    int GetNearestRowIndex(int row) const;
    int GetInternalRecordCount() const { return static_cast<int>(recordList_.size()); }
    int GetInternalRecordIndex(int position) const;
    // The records at positions first .. last, both in range; valid until
    // the list changes.
    std::span<const int> InternalRecords(int first, int last) const
    {
        return std::span<const int>(recordList_).subspan(static_cast<std::size_t>(first),
                                                         static_cast<std::size_t>(last - first + 1));
    }
    int GetInternalRecordListIndex(int recordIndex) const;

    int GetFocusedRowIndex() const { return focusingInfo_.RowIndex; }
    int GetFocusedRecordIndex() const;
    // Inside a bracket whose rows were built before records came or went,
    // the focused row names the record then at its index: the record the
    // focus follows is the one focused as the records are.
    int FocusedRecordAsRecordsAre() const;
    int GetPrevFocusedRowIndex() const { return prevFocusingInfo_.RowIndex; }
    int GetPrevFocusedRecordIndex() const { return prevFocusingInfo_.PrevRecordIndex; }
    bool GetNewItemRowFocusingChanged() const { return prevFocusingInfo_.Changed; }
    // False when CanFocusRecord refused the move.
    bool SetFocusedRowIndex(int row);
    void CorrectFocusedRow(int row);
    void ClearFocusing();
    bool CanFocusedRowChanging(int row);
    // Records from `from` on moved by delta (1: inserted, -1: deleted): the
    // focus and the selection stay on their records.
    void RecordsMoved(int from, int delta);
    // A post of the record (its values final; kept is false where the
    // data set took them back): whether the groups built for it still hold
    // its value, which then keeps their state by value.
    void EditEnded(int record, bool kept);
    // An edit of the record begins: where the groups were built for no edit
    // of it, its place in them is noted while the records are those built.
    void EditBegun(int record);
    // The record's edit ended, posted or ended by its source's change: the
    // groups built for it that it held alone and left, read while the
    // records are those built, go with it (LeftOwnGroupsAtEnd).
    void NoteEditLeftGroups(int record);
    // The record of a row being focused while the move is checked (-1 when
    // none): a reload meanwhile renumbers the records and finds it again.
    int PickedRecord() const { return pickedRecord_; }
    void SetPickedRecord(int record) { pickedRecord_ = record; }
    // Set while the focus follows a source only on its way to a row chosen
    // after: it opens no group then.
    bool KeepsGroupsClosed() const { return keepGroupsClosed_; }
    void SetKeepGroupsClosed(bool keep) { keepGroupsClosed_ = keep; }
    TcxDataFocusingInfo& FocusingInfo() { return focusingInfo_; }
    TcxDataFocusingInfo& PrevFocusingInfo() { return prevFocusingInfo_; }
    // The previous focusing info takes the current one (after a focus notice).
    void AssignPrevFocusingInfo()
    {
        prevFocusingInfo_.Assign(focusingInfo_);
        ++focusNotices_;
    }

    void ChangeRowSelection(int row, bool selected);
    void ClearSelection();
    void ClearSelectionAnchor();
    int GetSelectedCount() const { return selection_->Count(); }
    int GetSelectedRowIndex(int index) const { return selection_->Items(index).RowIndex; }
    bool IsRowSelected(int row) const;
    TcxDataSelection& Selection() const { return *selection_; }

    TcxSortingFieldList& SortingFieldList() { return sortingList_; }
    TcxGroupingFieldList& GroupingFieldList() { return groupingList_; }
    TcxSortingFieldList& TotalSortingFieldList() { return totalSortingList_; }
    void PrepareSorting();
    void UnprepareSorting();
    int CompareRecords(int recordIndex1, int recordIndex2);
    int CompareGroupRecords(int recordIndex1, int recordIndex2, int level);
    // The record that follows the given one in the order of the grouping
    // and sorting items (no anchors), leaving out those skip names; -1 when
    // none does.
    int NextInOrder(int recordIndex, const std::function<bool(int)>& skip);
    // Sorts the groups by a summary value; focus and selection stay on
    // their records and groups.
    void SortGroupsBySummary(int summaryIndex, TcxDataSortOrder order);

    TcxCustomDataController* DataController() const { return controller_; }

protected:
    void Destroy() override;

private:
    // A build inside the bracket leaves the filter's first-row mark to its end.
    bool KeepsFilterMark() const;
    void BuildRows();
    void UpdateRows();
    void KeepFocusLevel();
    void DoLoad();
    void DoFilter();
    void DoSort();
    void BuildSortKeys();
    void AddSortKeyLevel(const TcxFieldSortKeyWriter& writer, bool ranked);
    bool AllRecordsKeyed();
    int CompareKeyedRecords(int r1, int r2, std::size_t firstLevel = 0);
    void SortKeyedRecords();
    bool SortKeyedByFirstLevel();
    void SortRankRuns(const std::vector<int>& ends);
    void DoGrouping();
    void ResetFocusing();
    void SaveInfo();
    void CheckExpanding(const std::vector<TcxCustomDataField*>& oldGroupFields);
    void AddGroupEntries(TcxDataExpandingInfos& infos, bool saveSelected);
    void KeepBracketExpanding(bool intoSave = true);
    bool GroupedAsTree() const;
    void TakeBracketGroups();
    bool SavedUnderBracketFields() const;
    bool ReturnsToBracketGrouping() const;
    bool TakenFromBracket() const;
    void ForgetBracketField(TcxCustomDataField* field);
    std::vector<int> LocateSavedGroups(int level, const std::vector<hostlib::Variant>& values, const std::vector<int>& occurrences,
                                       const std::vector<int>& built);
    // For each group: how many sibling groups before it show an equal
    // value, the edited record's own groups left out (kOwnGroup there) and
    // the halves they split counted as one; by value alone where not
    // `ownApart`.
    std::vector<int> GroupOccurrences(bool ownApart = true);
    std::vector<int> EditedOwnGroups();
    bool HasTwin(int group);
    bool OwnGroupsOutlived(const std::vector<int>& own, int position);
    // 1 the record holds another value than its groups were built for, 0
    // the same, -1 not known (the records are no longer those built from).
    int OwnGroupsValueState(const std::vector<int>& own, int position);
    int BuiltRecordAt(int position) const;
    std::vector<int> LeftGroups(const std::vector<int>& groups, int position);
    std::vector<int> GroupsHeldAlone(int position);
    void AdoptUnbuiltEdit(int record);
    hostlib::Variant GroupValueOf(int record, TcxCustomDataField* field);
    bool SameGroupValue(TcxCustomDataField* field, const hostlib::Variant& a, const hostlib::Variant& b);
    bool GroupsNeverWrittenApart(TcxCustomDataField* field);
    void RevealFocusedRecord();
    void FollowSelection(const std::vector<TcxCustomDataField*>& oldGroupFields, bool regrouped);
    void RecalcSelection();
    // Groups opened or closed in the tree: inside the application's bracket
    // the selection's rows follow at once, as calls before its end read them.
    void TreeExpandingChanged();
    void CheckFocusing();
    void CheckAfterCollapsing();
    void CheckAfterExpanding();
    void ForwardChanges();
    int FindFocusedRow(bool afterCollapse);
    int ShownRowOf(int focusGroup, int group, int position) const;
    bool FocusFollowsCursor() const;
    int FocusedGroup(int position, int group) const;
    bool FocusWaitsOffRow(int row) const;
    bool DoChangeFocusedRow(int row, bool noCheck);
    int PickedRow(int row, const TcxRowInfo& picked);
    void RebuildPositions();
    void DoSummary();

    TcxCustomDataController* controller_ = nullptr;
    std::vector<int> recordList_;
    // The position of every record in recordList_ (-1 when filtered out),
    // rebuilt after every load, filter and sort.
    std::vector<int> positions_;
    TcxSortingFieldList sortingList_;
    TcxGroupingFieldList groupingList_;
    TcxSortingFieldList totalSortingList_;
    // Built by a sort for it and the grouping after it; empty otherwise.
    RecordSortKeys sortKeys_;
    std::vector<bool> descendingLevels_;  // of the keyed sort running
    TcxDataGroups groups_;
    std::vector<hostlib::Variant> groupValues_;
    TcxDataExpandingInfos expandingInfos_;
    // Inside a bracket that built rows for its calls: the groups expanded
    // since its first build, by value, under the fields grouped then. A
    // group the calls hid and brought back comes back expanded, as it does
    // when the rows are built once, at the bracket's end.
    TcxDataExpandingInfos bracketExpanding_;
    // Whether bracketExpanding_ holds the bracket's own fields yet.
    bool bracketKeeps_ = false;
    TcxDataFocusingInfo focusingInfo_{this};
    TcxDataFocusingInfo prevFocusingInfo_{this};
    int focusNotices_ = 0;  // focus notices delivered, to tell one sent amid a focus move
    hostlib::ObjectPtr<TcxDataSelection> selection_;
    TcxDataControllerInfoChanges changes_;
    // The steps asked for since the rows were last built: a build inside a
    // bracket runs these, not every step the bracket has gathered so far.
    TcxDataControllerInfoChanges due_;
    int lockCount_ = 0;
    // Set while Update builds the rows; a refresh meanwhile sets the other.
    bool updating_ = false;
    bool rowsChangedMeanwhile_ = false;
    // The rows were built before records came or went, or before a reload,
    // sorting or grouping that waits for the bracket's end.
    bool rowsStale_ = false;
    // Records came, went or were reloaded, or a filter, sorting or grouping
    // changed, since the rows were built: more than values written.
    bool rowsReshaped_ = false;
    // Set while the rows are built for a call inside a bracket.
    bool settling_ = false;
    // Rows built inside the bracket took the last change of the order to
    // no sorting and no grouping: later builds keep the records' order.
    bool orderSettled_ = false;
    // The record of a row being focused while the move is checked; -1 when
    // none or deleted meanwhile.
    int pickedRecord_ = -1;
    // The edited record's position when the groups were last built: its
    // own group stays its own until they are built again, also once the
    // edit ended (a post saves the groups after ending it).
    int builtEditPosition_ = -1;
    // That record, followed as records are inserted or deleted before it
    // (-1: none, or deleted): the value its groups were built with is
    // compared with its own, not with the record now at its old index.
    int builtEditRecord_ = -1;
    // That record's edit ended by a post that left it in the value of its
    // groups: they are the value's, the record no longer pinned apart, and
    // a half it split from a twin passes its state to the joined group.
    bool builtEditKept_ = false;
    // That record's edit began and was posted after the groups were built
    // (AdoptUnbuiltEdit): the groups it left, read as it was posted.
    std::vector<int> adoptedLeftGroups_;
    // An edit begun since the groups were built, not for it: its record's
    // place in them and that record, followed as records come and go (-1:
    // none, or deleted), so the groups it held there are read from its
    // value, not from the record later at its old index.
    int unbuiltEditPosition_ = -1;
    int unbuiltEditRecord_ = -1;
    // The groups built for the edited record that it held alone and had
    // left when its edit ended: records coming or going later leave them
    // its own, as the build an unbracketed end runs at once would have.
    std::vector<int> leftOwnGroupsAtEnd_;
    // Records were inserted or deleted since the groups were built: a
    // record's index no longer names its place in them.
    bool recordsMovedSinceGrouping_ = false;
    // The record whose current edit was taken apart from its value's
    // groups (-1: none), followed as records come and go.
    int editApartRecord_ = -1;
    bool keepGroupsClosed_ = false;
    bool focusing_ = false;
    bool expanding_ = false;
};

// The controller's grouping facade; every group index is an index into the
// row engine's group list.
class TcxDataControllerGroups : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    explicit TcxDataControllerGroups(TcxCustomDataController* controller) : controller_(controller) {}
    TcxDataControllerGroups() = default;

    void ChangeGrouping(int itemIndex, int groupIndex);
    void ClearGrouping();
    void ChangeExpanding(int rowIndex, bool expanded, bool recursive);
    void FullCollapse();
    void FullExpand();
    int GetGroupingItemCount() const;
    int GetGroupingItemIndex(int index) const;
    int GetItemGroupIndex(int itemIndex) const;
    int GetDataGroupIndexByRowIndex(int rowIndex) const;
    int GetLevel(int groupIndex) const;
    int GetParentDataGroupIndex(int groupIndex) const;
    int GetChildCount(int groupIndex) const;
    int GetChildDataGroupIndex(int groupIndex, int childIndex) const;
    int GetChildRecordIndex(int groupIndex, int childIndex) const;
    bool HasAsParent(int rowIndex, int parentRowIndex) const;
    void LoadRecordIndexes(std::vector<int>& list, int groupIndex) const;
    void LoadRecordIndexesByRowIndex(std::vector<int>& list, int rowIndex) const;

private:
    TcxCustomDataControllerInfo& Info() const;
    const TcxDataGroups& Groups() const;

    TcxCustomDataController* controller_ = nullptr;
};

// ---- the data provider -------------------------------------------------------

// The adapter to where records come from (here the controller's own
// storage) and the keeper of the edit state of the one record being edited.
class TcxCustomDataProvider : public hostlib::TObject {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    virtual void Construct(TcxCustomDataController* controller);

    virtual bool IsCustomDataSourceSupported() const { return true; }
    virtual bool IsGridMode() const { return false; }
    virtual bool IsDataSource() const { return false; }
    virtual bool IsOtherInsert() const { return false; }
    virtual bool IsSyncMode() const { return false; }
    virtual bool IsActive() const { return customDataSource_ != nullptr; }
    virtual bool IsActiveDataSet() const { return false; }
    virtual bool IsBOF() const { return true; }
    virtual bool IsEOF() const { return true; }
    virtual bool IsChanging() const { return changing_; }
    virtual bool IsEditing() const { return editingRecordIndex_ != cxNullEditingRecordIndex; }
    virtual bool IsGridModeUpdating() const { return false; }
    virtual bool IsInserting() const { return IsEditing() && inserting_; }
    virtual bool IsModified() const { return modified_; }
    virtual bool IsUnboundColumnMode() const { return !CanModify(); }

    virtual void First() { fieldsRecreatedByFirst_ = false; }
    // Raised when moving to the first record made the source's fields anew;
    // the storage load then updates the controller's fields.
    bool FieldsRecreatedByFirst() const { return fieldsRecreatedByFirst_; }
    void SetFieldsRecreatedByFirst() { fieldsRecreatedByFirst_ = true; }
    virtual void Prev() {}
    virtual void Next() {}
    virtual void Last() {}
    virtual void MoveBy(int) {}
    virtual void Scroll(int) {}
    virtual void SavePos() {}
    virtual void RestorePos() {}
    // Back where SavePos left the source, then thawed. The way back's
    // scroll handlers may free the controller, and this with it.
    void RestoreFrozenPos();

    virtual bool CanAppend() const { return CanModify(); }
    virtual bool CanInsert() const { return CanModify(); }
    virtual bool CanDelete() const;
    virtual bool CanInitEditing(int recordIndex);
    virtual bool CanModify() const { return true; }

    virtual void Append() { InsertingRecord(true); }
    virtual void Cancel();
    virtual void DoUpdateData();
    virtual void Delete();
    virtual void DeleteRecords(std::vector<int>& list);
    virtual void DeleteSelection();
    // Editing the record already being edited keeps its saved copy.
    virtual void Edit()
    {
        if (!IsEditing()) SetEditing();
    }
    virtual hostlib::Variant GetEditValue(int recordIndex, TcxCustomDataField* field, TcxDataEditValueSource source);
    virtual void Insert() { InsertingRecord(false); }
    virtual void Post();
    virtual void PostEditingData();
    virtual bool SetEditValue(int recordIndex, TcxCustomDataField* field, const hostlib::Variant& value,
                              TcxDataEditValueSource source);
    virtual void BeginDeleting();
    virtual void EndDeleting();
    virtual void AssignItemValue(int recordIndex, TcxCustomDataField* field, const hostlib::Variant& value);
    virtual void DoInitInsertingRecord(int recordIndex, const hostlib::Variant& groupValues);
    virtual void EditingRecord();
    virtual void InsertingRecord(bool isAppending);
    virtual void ResetChanging() { changing_ = false; }
    virtual void ResetEditing();
    // A record read again takes up the insertion its source still holds,
    // pinned before a record or after all of them as the new record was.
    void ResumeInserting(int recordIndex, int beforeRecordAnchor, int afterAllAnchor);
    // Records first .. last are about to be deleted: the before-record
    // anchor follows the records below it, and is replaced by the record
    // after it in the order when it goes itself.
    void CorrectAnchorForDeletion(int first, int last);
    // Records from `from` on moved by delta (see the controller's).
    void RecordsMoved(int from, int delta);
    virtual void ResetModified() { modified_ = false; }
    virtual void SetChanging() { changing_ = true; }
    virtual void SetEditing() { EditingRecord(); }
    virtual void SetModified() { modified_ = true; }

    virtual void BeginLocate() { ++locateCount_; }
    virtual void EndLocate() { --locateCount_; }
    virtual void Freeze() { ++freezeCount_; }
    virtual void CorrectRecordIndex(int) {}
    // The reader a smart-load append fills its new record from.
    virtual hostlib::TClass GetValueDefReaderClass() const { return TcxValueDefReader::StaticClass(); }
    virtual void Unfreeze() { --freezeCount_; }

    virtual void ActiveChanged(bool active);
    virtual void DataChanged(TcxDataChange kind, int itemIndex, int recordIndex);
    virtual void DataScrolled(int distance);
    virtual void LayoutChanged(TcxDataLayoutChanges changes);

    // Provider mode: every record operation goes to the custom data source
    // by record handle; without a source each is inert.
    TcxCustomDataSource* CustomDataSource() const { return customDataSource_; }
    void SetCustomDataSource(TcxCustomDataSource* value);
    virtual int AppendRecord();
    virtual int InsertRecord(int recordIndex);
    virtual void DeleteRecord(int recordIndex);
    virtual hostlib::Variant GetValue(int recordIndex, TcxCustomDataField* field) const;
    virtual void SetValue(int recordIndex, TcxCustomDataField* field, const hostlib::Variant& value);
    virtual std::string GetDisplayText(int recordIndex, TcxCustomDataField* field) const;
    virtual void SetDisplayText(int, TcxCustomDataField*, const std::string&) {}
    virtual hostlib::Variant GetRecordId(int recordIndex) const;
    virtual void SetRecordCount(int count);
    virtual void CustomSort();
    virtual bool IsCustomSorting() const;
    virtual bool IsNativeCompare() const;
    virtual bool IsNativeCompareFunc() const;
    virtual bool IsRecordIdSupported() const;
    virtual void LoadRecordHandles();
    virtual bool GetDetailHasChildren(int recordIndex, int relationIndex);
    virtual int NativeCompareFunc(int recordIndex1, int recordIndex2, TcxCustomDataField* field);
    virtual int NativeCompare(int recordIndex1, int recordIndex2, TcxCustomDataField* field);
    virtual hostlib::Variant GetExternalDataValue(int, TcxCustomDataField*) const { return hostlib::Variant::Null(); }
    virtual std::string GetExternalDataDisplayText(int, TcxCustomDataField*) const { return std::string(); }
    virtual int GetRecordIndex() const { return -1; }
    virtual void LoadDataBuffer() {}
    int AddRecordHandle(TcxDataRecordHandle recordHandle);

    TcxCustomDataController* DataController() const { return controller_; }
    int EditingRecordIndex() const { return editingRecordIndex_; }
    int AfterAllAnchor() const { return afterAllAnchor_; }
    int BeforeRecordAnchor() const { return beforeRecordAnchor_; }
    bool HasAnchor() const
    {
        return afterAllAnchor_ != cxNullEditingRecordIndex || beforeRecordAnchor_ != cxNullEditingRecordIndex;
    }
    int InsertedRecordIndex() const { return insertedRecordIndex_; }
    // The editing record is a new one, whatever state the source is in now.
    bool EditsNewRecord() const { return inserting_; }
    void SetInsertedRecordIndex(int value) { insertedRecordIndex_ = value; }
    int SavedRecordIndex() const { return savedRecordIndex_; }
    void ClearSavedRecord() { savedRecordIndex_ = 0; }
    bool IsFrozen() const { return freezeCount_ > 0; }
    int LocateCount() const { return locateCount_; }
    bool DataChangedLocked() const { return dataChangedLocked_; }
    bool LoadAllNeeded() const { return loadAllNeeded_; }
    void SetLoadAllNeeded(bool value) { loadAllNeeded_ = value; }

protected:
    void Destroy() override;

private:
    void DeleteFocusedRecordCore();
    // The source, made aware that this provider calls it.
    TcxCustomDataSource* Source() const;
    TcxDataRecordHandle HandleOf(int recordIndex) const;
    TcxDataItemHandle ItemHandleOf(TcxCustomDataField* field) const;
    // The storage record of a handle the source returned.
    int IndexOfNewHandle(TcxDataRecordHandle recordHandle);
    int InsertNewRecord(int at, int& next);
    bool GetCompareInfo(int recordIndex, TcxCustomDataField* field, const void*& value) const;

    TcxCustomDataController* controller_ = nullptr;
    TcxCustomDataSource* customDataSource_ = nullptr;
    int editingRecordIndex_ = cxNullEditingRecordIndex;
    int afterAllAnchor_ = cxNullEditingRecordIndex;
    int beforeRecordAnchor_ = cxNullEditingRecordIndex;
    int insertedRecordIndex_ = -1;
    int savedRecordIndex_ = 0;
    // The edited record had no values at all when editing began.
    bool savedWithoutValues_ = false;
    bool inserting_ = false;
    bool changing_ = false;
    bool modified_ = false;
    bool inUpdateData_ = false;
    bool dataChangedLocked_ = false;
    bool fieldsRecreatedByFirst_ = false;
    bool loadAllNeeded_ = false;
    int freezeCount_ = 0;
    int locateCount_ = 0;
};

// ---- notifier and listener links ---------------------------------------------

// The target of free notifications for components the items depend on.
class TcxDataControllerNotifier : public hostlib::TComponent {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void SetDataController(TcxCustomDataController* controller) { controller_ = controller; }
    void Notification(hostlib::TComponent* component, hostlib::TOperation operation) override;

private:
    TcxCustomDataController* controller_ = nullptr;
};

// Tells code that called out to handlers whether the controller survived:
// the controller clears DataController when it is destroyed.
struct TcxDataListenerLink {
    TcxCustomDataController* DataController = nullptr;
};

// Records a loop works through while the application's handlers run (a
// deletion's events): each is found again where the handlers' deletions and
// insertions moved it, and is -1 once its record is gone. In provider mode
// a record is its source's handle; else the controller moves the indexes.
class TcxFollowedRecords {
public:
    TcxFollowedRecords(TcxCustomDataController& controller, const std::vector<int>& records);
    ~TcxFollowedRecords();
    TcxFollowedRecords(const TcxFollowedRecords&) = delete;
    TcxFollowedRecords& operator=(const TcxFollowedRecords&) = delete;

    int Count() const { return static_cast<int>(records_.size()); }
    // The record index of entry i now, or -1.
    int At(int i) const;

private:
    friend class TcxCustomDataController;
    // Storage mode: records from `from` on moved by delta; records from
    // `count` on were cut off when delta is 0.
    void Moved(int from, int delta);

    TcxCustomDataController& controller_;
    // The deletion's handlers may free the controller.
    std::shared_ptr<const bool> alive_;
    std::vector<int> records_;
    std::vector<TcxDataRecordHandle> handles_;
};

// Reads one field's display texts of a controller's records for a pass over
// many of them (a filter or a text search): whether the texts come from the
// provider or the storage is settled once, and the storage's are read in
// place. The pass must not change the field or the storage's layout.
class TcxDataFieldTextReader {
public:
    TcxDataFieldTextReader(const TcxCustomDataController& controller, TcxCustomDataField* field);

    // GetInternalDisplayText's text; a view stays valid until the record or
    // scratch changes.
    std::string_view Read(int recordIndex, std::string& scratch) const;

private:
    const TcxCustomDataController* controller_ = nullptr;
    TcxCustomDataField* field_ = nullptr;
    std::optional<TcxDisplayTextReader> stored_;
};

// Writes one field's sort keys for a sort over many records: what GetSortKey
// decides per record (compare event, provider mode, conversion, the value
// type) is settled once when the writer is made. Keys of one writer order
// the records as CompareByField does. The sort must not change the field,
// the options or the storage's layout.
class TcxFieldSortKeyWriter {
public:
    enum TKind { skNone, skNumber, skText };

    TcxFieldSortKeyWriter(TcxCustomDataController& controller, TcxCustomDataField* field);

    TcxCustomDataField* Field() const { return field_; }
    // skNone: the records are to be compared one pair at a time.
    TKind Kind() const { return kind_; }
    // skNumber: the whole key.
    TcxSortKeyHead NumberKey(int recordIndex) const
    {
        return head_ ? storage_->NumberSortKey(recordIndex, valueDef_, head_) : TcxSortKeyHead{};
    }
    // skText: appends the key; false when this record has none, so that no
    // record of the sort can be keyed.
    bool AppendTextKey(int recordIndex, std::string& key) const;
    // Either kind as bytes.
    bool AppendKey(int recordIndex, std::string& key) const;
    // Whether an skText key is the storage's own text key, which
    // TextKeyParts gives without writing it.
    bool KeysStoredTexts() const { return kind_ == skText && textSource_ == tsStorage; }
    int TextKeyParts(int recordIndex, std::string_view& text) const
    {
        return storage_->TextSortKeyParts(recordIndex, valueDef_, text);
    }

private:
    enum TTextSource { tsStorage, tsStoredText, tsDisplayText };
    void SettleConverted();

    TcxCustomDataController* controller_ = nullptr;
    TcxDataStorage* storage_ = nullptr;
    TcxCustomDataField* field_ = nullptr;
    TcxValueDef* valueDef_ = nullptr;
    TKind kind_ = skNone;
    TTextSource textSource_ = tsStorage;
    TcxNumberSortKeyFunc head_ = nullptr;
};

// ---- the controller ----------------------------------------------------------

using TcxDataControllerNotifyEvent = hostlib::Event<TcxCustomDataController*>;
using TcxDataControllerRecordEvent = hostlib::Event<TcxCustomDataController*, int>;
using TcxDataFilterRecordEvent = hostlib::Event<TcxCustomDataController*, int, bool&>;
using TcxDataControllerCompareEvent = hostlib::Event<TcxCustomDataController*, int, int, int, const hostlib::Variant&,
                                                     const hostlib::Variant&, int&>;
using TcxDataRecordChangedEvent = hostlib::Event<TcxCustomDataController*, int, int>;
using TcxDataDetailExpandingEvent = hostlib::Event<TcxCustomDataController*, int, bool&>;
using TcxDataDetailExpandedEvent = hostlib::Event<TcxCustomDataController*, int>;
using TcxUpdateControlEvent = hostlib::Event<TcxUpdateControlInfo*>;
using TcxDataControllerEachRowProc = std::function<void(int rowIndex, const TcxRowInfo& rowInfo)>;

class TcxCustomDataController : public hostlib::TPersistent {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Second construction phase; the owner may be nullptr.
    virtual void Construct(hostlib::TComponent* owner);
    void BeforeDestruction() override;
    void Assign(hostlib::TPersistent* source) override;
    hostlib::TPersistent* GetOwner() const override { return owner_; }
    hostlib::TComponent* Owner() const { return owner_; }

    // Class factories.
    virtual hostlib::TClass GetDataProviderClass() const;
    virtual hostlib::TClass GetDataSelectionClass() const;
    virtual hostlib::TClass GetFieldClass() const;
    virtual hostlib::TClass GetFilterCriteriaClass() const;
    virtual hostlib::TClass GetRelationClass() const;
    virtual hostlib::TClass GetSummaryClass() const;
    virtual hostlib::TClass GetSummaryItemClass() const;
    virtual hostlib::TClass GetSummaryGroupItemLinkClass() const;

    // Items and fields.
    virtual void AddItem(hostlib::TObject* item);
    virtual TcxCustomDataField* AddField();
    virtual TcxCustomDataField* AddInternalField();
    virtual void RemoveItem(hostlib::TObject* item);
    virtual void RemoveField(TcxCustomDataField* field);
    virtual void UpdateItemIndexes();
    virtual int GetItemCount() const;
    virtual hostlib::TObject* GetItem(int index) const = 0;
    virtual int GetItemID(hostlib::TObject* item) const;
    virtual hostlib::TObject* FindItemByInternalID(int id) const;
    virtual hostlib::TObject* FindProperItemLink(hostlib::TObject* item) const;
    virtual void ChangeValueTypeClass(int itemIndex, TcxValueTypeClass valueTypeClass);
    virtual void ChangeTextStored(int itemIndex, bool value);
    virtual void ChangeNeedConversion(int itemIndex, bool value);
    virtual TcxValueTypeClass GetItemValueTypeClass(int itemIndex) const;
    virtual bool GetItemTextStored(int itemIndex) const;
    virtual bool GetItemNeedConversion(int itemIndex) const;
    virtual bool ItemPropertiesChanged(int itemIndex);
    virtual void DoValueTypeClassChanged(int) {}
    virtual void RemoveNotification(hostlib::TComponent* component);
    TcxCustomDataFieldList& Fields() const { return *fields_; }
    // The field of an item index (checked).
    TcxCustomDataField* GetField(int itemIndex) const;
    int GetItemIndexByField(const TcxCustomDataField* field) const;

    // Records and values.
    virtual int GetRecordCount() const;
    int AppendRecord();
    void InsertRecord(int recordIndex);
    void DeleteRecord(int recordIndex);
    virtual void SetRecordCount(int count);
    virtual hostlib::Variant GetValue(int recordIndex, int itemIndex) const;
    virtual std::string GetDisplayText(int recordIndex, int itemIndex) const;
    virtual void SetValue(int recordIndex, int itemIndex, const hostlib::Variant& value);
    // SetValue, for the many writes of a control's cells: an ordinary cell of
    // a plain controller (SetPlainCellWriteClass) costs no call.
    void WriteValue(int recordIndex, int itemIndex, const hostlib::Variant& value)
    {
        if (!SetPlainValue(recordIndex, itemIndex, value)) SetValue(recordIndex, itemIndex, value);
    }
    virtual void SetDisplayText(int recordIndex, int itemIndex, const std::string& text);
    virtual hostlib::Variant GetInternalValue(int recordIndex, TcxCustomDataField* field) const;
    virtual std::string GetInternalDisplayText(int recordIndex, TcxCustomDataField* field) const;
    hostlib::Variant GetStoredValue(int recordIndex, TcxCustomDataField* field) const;
    std::string GetStoredDisplayText(int recordIndex, TcxCustomDataField* field) const;
    // The text of this class's GetValue for a cell the storage holds as a
    // String, viewed in place; false when the record or item is out of
    // range, the provider answers for the cell or it holds another type.
    // Callers make sure no derived class reads values another way.
    bool ReadStoredStringValue(int recordIndex, int itemIndex, std::string_view& text) const;
    void SetStoredValue(int recordIndex, TcxCustomDataField* field, const hostlib::Variant& value);
    virtual bool IsDataField(const TcxCustomDataField* field) const;
    // Whether an ordinary record's cell of the field is read from the data
    // source (provider or grid mode) rather than from the storage.
    bool IsReadFromSource(const TcxCustomDataField* field) const
    {
        return (IsProviderMode() || IsGridMode()) && IsDataField(field);
    }
    virtual hostlib::Variant GetRecordId(int recordIndex) const;
    virtual hostlib::Variant GetRowId(int rowIndex) const;
    // The key of a record: Null without key fields, the value of a single
    // key field, else an array of their values.
    virtual hostlib::Variant GetInternalRecordId(int recordIndex, const std::vector<TcxCustomDataField*>& keyFields) const;
    virtual void GetKeyFields(std::vector<TcxCustomDataField*>&) const {}
    virtual hostlib::Variant GetGroupValue(int recordIndex, TcxCustomDataField* field) const;
    virtual void GetGroupValues(int recordIndex, hostlib::Variant& values) const;
    virtual void Refresh();
    void SortByDisplayTextChanged() { Refresh(); }
    virtual int GetNewItemRecordIndex();
    bool IsNewItemRecordIndex(int recordIndex) const;
    TcxDataStorage& DataStorage() const { return *storage_; }

    // Range checks.
    void CheckItemRange(int itemIndex) const;
    void CheckRecordRange(int recordIndex) const;
    // Every cell read and write passes here: an ordinary record and item
    // cost no call.
    void CheckRange(int recordIndex, int itemIndex) const
    {
        if (recordIndex >= 0 && recordIndex < GetRecordCount() && itemIndex >= 0 && itemIndex < GetItemCount()) return;
        CheckRecordRange(recordIndex);
        CheckItemRange(itemIndex);
    }
    [[noreturn]] static void InvalidOperation(const std::string& message);
    [[noreturn]] static void InvalidOperation(const hostlib::TResourceString& message);

    // Loading and modes.
    virtual void LayoutChanged(TcxDataLayoutChanges changes);
    void UpdateItems(bool force);
    void UpdateStorage(bool force);
    virtual bool IsProviderDataSource() const;
    virtual void UpdateFields();
    virtual void PrepareField(TcxCustomDataField*) {}
    virtual void LoadStorage();
    virtual void RestructData();
    void CheckMode();
    virtual bool IsProviderMode() const { return provider_->CustomDataSource() != nullptr; }
    TcxCustomDataSource* GetCustomDataSource() const { return provider_->CustomDataSource(); }
    void SetCustomDataSource(TcxCustomDataSource* value) { provider_->SetCustomDataSource(value); }
    // The internal field holding each record's handle in provider mode.
    TcxCustomDataField* RecordHandleField() const { return recordHandleField_; }
    virtual bool IsUnboundMode() const;
    bool IsGridMode() const { return provider_->IsGridMode(); }
    virtual bool UseRecordID() const { return false; }
    bool IsRecordID() const { return IsUnboundMode() && UseRecordID(); }
    void UpdateUseRecordIDState();
    virtual bool IsKeyNavigation() const { return IsProviderMode() && provider_->IsRecordIdSupported(); }
    virtual bool IsSmartLoad() const { return false; }
    virtual bool IsSmartRefresh() const { return false; }
    virtual bool IsLoading() const;
    virtual bool IsDestroying() const;
    virtual bool LockOnAfterSummary() const { return false; }
    virtual void ActiveChanged(bool active);
    bool Active() const { return active_; }
    virtual void DataScrolled(int distance);
    virtual void UpdateFocused();
    virtual void DataStorageClearInternalRecords(hostlib::TObject* sender);
    virtual void Loaded();
    virtual bool ExecuteAction(hostlib::TComponent*) { return false; }
    virtual bool UpdateAction(hostlib::TComponent*) { return false; }
    virtual void RefreshExternalData() {}
    virtual void UpdateData() {}
    virtual void SetFocus() {}
    virtual void DoBeforeFocusedRowChange(int) {}
    virtual void CheckBrowseMode() {}
    virtual void DoReadRecord(int recordIndex) { provider_->CorrectRecordIndex(recordIndex); }

    TcxDataControllerOptions Options() const { return options_; }
    void SetOptions(TcxDataControllerOptions value);
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value);
    TcxCustomDataProvider& Provider() const { return *provider_; }
    TcxDataControllerGroups& Groups() const { return *groups_; }
    void SetGroupingChangedFlag() { groupingChanged_ = true; }
    TcxCustomDataControllerInfo& DataControllerInfo() const { return *info_; }
    // The row engine for a query: inside the application's own bracket its
    // rows are built on demand when they may name records gone or moved, so
    // that an answer names the records as they are; inside the library's
    // own work (its internal brackets, the handlers it raises) they stay as
    // built. A data set's changes are read at the bracket's end: its rows
    // wait for it.
    const TcxCustomDataControllerInfo& Rows() const
    {
        if (ownWork_ == 0 && !provider_->IsDataSource()) info_->SettleRowsForQuery();
        return *info_;
    }
    // False once the controller was freed: a notice to the control may
    // reach an application's handler that frees the control and it.
    std::shared_ptr<const bool> AliveToken() const { return alive_; }
    // The library's own work under way.
    void BeginOwnWork() { ++ownWork_; }
    void EndOwnWork() { --ownWork_; }
    // The library's own work for a scope.
    class OwnWork {
    public:
        explicit OwnWork(TcxCustomDataController& controller) : controller_(controller), alive_(controller.AliveToken())
        {
            controller_.BeginOwnWork();
        }
        ~OwnWork()
        {
            if (*alive_) controller_.EndOwnWork();
        }
        OwnWork(const OwnWork&) = delete;
        OwnWork& operator=(const OwnWork&) = delete;

    private:
        TcxCustomDataController& controller_;
        std::shared_ptr<const bool> alive_;
    };
    // Hears of freed components the controller's fields refer to.
    hostlib::TComponent* Notifier() const { return notifier_.get(); }

    // Change brackets and notification.
    void BeginUpdate();
    void EndUpdate();
    virtual void BeginFullUpdate() { BeginUpdate(); }
    // The outermost update is about to end: what a controller held back
    // joins it.
    virtual void EndingUpdate() {}
    virtual void EndFullUpdate() { EndUpdate(); }
    int GetLockCount() const { return info_->LockCount(); }
    void BeginUpdateFields() { ++updateFieldsCount_; }
    void EndUpdateFields();
    void LockDataChangedNotify() { ++dataChangedNotifyLock_; }
    // An unlock without its lock changes nothing: the next lock still locks.
    void UnlockDataChangedNotify()
    {
        if (dataChangedNotifyLock_ > 0) --dataChangedNotifyLock_;
    }
    bool DataChangedNotifyLocked() const { return dataChangedNotifyLock_ > 0; }
    void LockGridModeNotify();
    void UnlockGridModeNotify();
    void SaveKeys();
    void RestoreKeys();
    // Saved keys will put the selection back on its records.
    bool SelectionKeptByKeys() const { return saveKeysCount_ > 0 && IsKeyNavigation(); }
    void Change(TcxDataControllerChanges changes);
    int UpdatedRecordIndex() const;
    void CheckChanges();
    virtual void DataChanged(TcxDataChange kind, int itemIndex, int recordIndex);
    virtual void UpdateControl(TcxUpdateControlInfo* info);
    virtual void DoDataChanged();
    void AddDataChangedListener(hostlib::TObject* instance, const hostlib::TNotifyEvent& event);
    void RemoveDataChangedListener(hostlib::TObject* instance, const hostlib::TNotifyEvent& event);
    bool IsDataChangedListenersExist() const;
    TcxDataListenerLink* AddListenerLink();
    static void RemoveListenerLink(TcxDataListenerLink* link);
    bool HasListenerLinks() const { return !listenerLinks_.empty(); }
    void CorrectPrevSelectionChangedInfo();
    bool InNotifyControl() const { return inNotifyControl_; }

    // Editing.
    virtual void Edit();
    virtual void Insert();
    virtual void Append();
    virtual void Post();
    virtual void Cancel();
    virtual void PostEditingData();
    virtual bool CanInitEditing(int itemIndex);
    virtual TcxDataEditValueSource GetItemValueSource(int) const { return evsText; }
    virtual hostlib::Variant GetEditValue(int itemIndex, TcxDataEditValueSource source);
    virtual bool SetEditValue(int itemIndex, const hostlib::Variant& value, TcxDataEditValueSource source);
    virtual bool IsImmediatePost() const;
    virtual int GetEditingRecordIndex();
    virtual int CalcEditingRecordIndex();
    virtual TcxDataControllerEditState GetEditState() const;
    // Asked on every cell write; mostly nothing is edited.
    bool GetIsEditing() const { return provider_->IsEditing() && IsEditStateEditing(); }
    virtual TcxDataControllerEditOperations GetEditOperations() const;
    virtual bool CanFocusRecord(int recordIndex);
    void BeforeSorting();
    virtual void CheckEditingRecordIndex(int recordIndex);
    // Records from `from` on moved by delta (1: one inserted there, -1: the
    // one there deleted).
    void RecordsMoved(int from, int delta);
    virtual void CopyRecord(int fromRecordIndex, int toRecordIndex);
    virtual void ProviderValueDefSetProc(TcxCustomDataField* field, int fromRecordIndex, int toRecordIndex);
    virtual void FocusControl(int, bool& done) { done = false; }
    bool UseNewItemRowForEditing() const { return useNewItemRowForEditing_; }
    void SetUseNewItemRowForEditing(bool value);
    bool GetNewItemRowFocused() const;
    void SetNewItemRowFocused(bool value);
    void ResetNewItemRowFocused();
    virtual void DeleteFocused();
    virtual void DeleteSelection();
    void DeleteRecords(std::vector<int> list);
    void DeleteFocusedRecord();
    void CheckNearestFocusRow();
    int NearestRecordIndex() const { return nearestRecordIndex_; }
    void SetNearestRecordIndex(int value) { nearestRecordIndex_ = value; }
    bool InDeleteSelection() const { return inDeleteSelection_; }
    void SetInDeleteSelection(bool value) { inDeleteSelection_ = value; }

    // Focus and navigation.
    int GetFocusedRowIndex() const { return Rows().GetFocusedRowIndex(); }
    int GetFocusedRecordIndex() const { return Rows().GetFocusedRecordIndex(); }
    void SetFocusedRecordIndex(int recordIndex) { ChangeFocusedRecordIndex(recordIndex); }
    virtual int GetActiveRecordIndex() const { return GetFocusedRecordIndex(); }
    virtual int GetRecordIndex() const;
    bool ChangeFocusedRowIndex(int rowIndex);
    bool SetFocusedRowIndex(int rowIndex) { return ChangeFocusedRowIndex(rowIndex); }
    bool ChangeFocusedRecordIndex(int recordIndex);
    int GetRowIndexByRecordIndex(int recordIndex, bool makeVisible);
    int MakeRecordVisible(int recordIndex) { return GetRowIndexByRecordIndex(recordIndex, true); }
    void CheckFocusedRow();
    virtual bool FocusSelectedRow(int index);
    void GotoFirst();
    void GotoLast();
    void GotoNext();
    void GotoPrev();
    void MoveBy(int distance);
    bool IsBOF() const;
    bool IsEOF() const;
    void Scroll(int distance);
    virtual void SaveDataSetPos() { provider_->SavePos(); }
    virtual void RestoreDataSetPos() { provider_->RestorePos(); }
    int GetRowCount() const { return Rows().GetRowCount(); }
    TcxRowInfo GetRowInfo(int rowIndex) const { return Rows().GetRowInfo(rowIndex); }
    int GetNearestRowIndex(int rowIndex) const { return Rows().GetNearestRowIndex(rowIndex); }
    int GetLastRecordIndex() const;
    int GetFilteredRecordCount() const { return Rows().GetInternalRecordCount(); }
    int GetFilteredRecordIndex(int position) const { return Rows().GetInternalRecordIndex(position); }
    int GetFilteredIndexByRecordIndex(int recordIndex) const { return Rows().GetInternalRecordListIndex(recordIndex); }
    void CheckSelectedCount(int recordIndex);
    virtual void ForEachRow(bool selectedOnly, const TcxDataControllerEachRowProc& proc);
    hostlib::Variant GetRowValue(const TcxRowInfo& rowInfo, int itemIndex) const;
    std::string GetRowDisplayText(const TcxRowInfo& rowInfo, int& itemIndex) const;
    virtual bool CanSelectRow(int) { return true; }

    // Bookmark.
    virtual bool IsBookmarkAvailable() const { return bookmarkRecordIndex_ != -1; }
    virtual bool IsBookmarkRow(int rowIndex) const;
    void SaveBookmark();
    void ClearBookmark();
    void GotoBookmark();
    virtual void CheckBookmarkValid(int deletedRecordIndex);
    // Where a descendant keeps its bookmark otherwise: saving answers
    // whether a bookmark change is to be announced, checking whether the
    // bookmark is no longer valid.
    virtual bool InternalSaveBookmark();
    virtual void InternalGotoBookmark() { ChangeFocusedRecordIndex(bookmarkRecordIndex_); }
    virtual bool InternalCheckBookmark(int deletedRecordIndex);
    virtual void InternalClearBookmark() { bookmarkRecordIndex_ = -1; }
    int BookmarkRecordIndex() const { return bookmarkRecordIndex_; }

    // Selection.
    virtual bool IsFocusedSelectedMode() const { return !multiSelect_; }
    virtual void ChangeRowSelection(int rowIndex, bool selected);
    void SelectRows(int rowIndex1, int rowIndex2);
    virtual void SelectAll();
    virtual void SelectFromAnchor(int rowIndex, bool keepSelection);
    virtual void SetSelectionAnchor(int rowIndex);
    virtual int GetSelectionAnchorRowIndex() const { return info_->Selection().AnchorRowIndex(); }
    virtual bool IsSelectionAnchorExist() const { return GetSelectionAnchorRowIndex() != -1; }
    virtual void ClearSelectionAnchor() { info_->ClearSelectionAnchor(); }
    void ClearSelection() { info_->ClearSelection(); }
    void CheckFocusedSelected();
    virtual void SyncSelectionFocusedRecord();
    int GetSelectedCount() const;
    virtual int GetSelectedRowIndex(int index) const;
    bool IsRowSelected(int rowIndex) const;
    void SyncSelected(bool selected);
    bool FocusedSelected() const { return focusedSelected_; }

    // Sorting and record comparison.
    void ChangeSorting(int itemIndex, TcxDataSortOrder order);
    void ChangeItemSortingIndex(int itemIndex, int index);
    void ClearSorting(bool keepGroupedItems);
    TcxDataSortOrder GetItemSortOrder(int itemIndex) const;
    int GetItemSortingIndex(int itemIndex) const;
    int GetSortingItemCount() const;
    int GetSortingItemIndex(int index) const;
    int GetGroupingItemCount() const;
    virtual bool GetItemSortByDisplayText(int, bool) const { return false; }
    virtual int CompareByField(int recordIndex1, int recordIndex2, TcxCustomDataField* field);
    virtual int CompareEqualRecords(int recordIndex1, int recordIndex2) { return recordIndex1 - recordIndex2; }
    // Two group values compared as the grouping compares their records:
    // saved groups are found again by them after their records went.
    int CompareGroupValues(TcxCustomDataField* field, const hostlib::Variant& v1, const hostlib::Variant& v2);
    virtual int CompareRecords(int recordIndex1, int recordIndex2, const TcxDataSortInfo& sortInfo);
    virtual hostlib::Variant GetComparedValue(int recordIndex, TcxCustomDataField* field);
    virtual bool IsConversionNeededForCompare(TcxCustomDataField* field);
    virtual bool IsStringConversionNeeded(TcxCustomDataField* field);
    virtual bool IsSortByDisplayTextNeeded(TcxCustomDataField* field);
    virtual int NativeCompare(int recordIndex1, int recordIndex2, TcxCustomDataField* field);
    // Appends the record's key for the field, with the compare markers
    // prepared: keys compared as bytes order records as CompareByField
    // does, so a sort builds them once instead of comparing values again
    // and again. False (the key partly written) where no key gives that
    // order: a compare event, provider mode, values of other types. A
    // descendant that compares otherwise answers false or keys its order.
    virtual bool GetSortKey(int recordIndex, TcxCustomDataField* field, std::string& key);
    // A writer settled for one field while a sort builds that field's keys,
    // which GetSortKey uses instead of settling one per record; nullptr
    // after the level.
    void SetSortKeyWriter(const TcxFieldSortKeyWriter* writer) { sortKeyWriter_ = writer; }
    // Compares two texts by dcoAnsiSort and dcoCaseInsensitive.
    int CompareTexts(const std::string& text1, const std::string& text2) const;
    // Appends a key whose byte order is CompareTexts' order.
    void AppendTextSortKey(const std::string& text, std::string& key) const;
    bool SortingChangedFlag() const { return sortingChanged_; }
    bool GroupingChangedFlag() const { return groupingChanged_; }
    bool StorageLoadedOnActivation() const { return storageLoadedOnActivation_; }
    bool FilterChangedFlag() const { return filterChanged_; }
    bool CheckFocusingAfterFilterNeeded() const { return checkFocusingAfterFilter_; }
    void SetFilterChangedFlag(bool value) { filterChanged_ = value; }
    void SetCheckFocusingAfterFilterNeeded(bool value) { checkFocusingAfterFilter_ = value; }
    void ClearUpdateFlags();

    // Filtering: the filter-record event, the incremental filter and the
    // criteria, tested in that order.
    TcxDataFilterCriteria& Filter() const { return *filter_; }
    void SetFilter(TcxDataFilterCriteria* value) { filter_->Assign(value); }
    // Further criteria that never refilter the controller; it owns them.
    virtual TcxDataFilterCriteria* CreateFilter();
    TcxDataFilterList& Filters() const { return *filters_; }
    void SetOnFilterRecord(const TcxDataFilterRecordEvent& event);
    virtual bool IsFilterRecord() const { return static_cast<bool>(OnFilterRecord); }
    virtual void FilterChanged();
    virtual hostlib::Variant GetFilterDataValue(int recordIndex, TcxCustomDataField* field) const
    {
        return GetInternalValue(recordIndex, field);
    }
    // Whether GetFilterDataValue and GetInternalValue of an ordinary
    // record's cell of the field are the value the storage holds for it in
    // the ordinary layout: the class is a plain value reader
    // (SetPlainValueReadClass) and the cell is not read from the source.
    bool ReadsStoredValues(const TcxCustomDataField* field) const;
    // Whether GetSortKey is the library's own: the class is named as a
    // plain value reader, which must not override it either.
    bool WritesPlainSortKeys() const { return &typeid(*this) == plainValueReadClass_; }
    virtual std::string GetFilterDisplayText(int recordIndex, int itemIndex) const { return GetDisplayText(recordIndex, itemIndex); }
    virtual std::string GetFilterItemFieldCaption(hostlib::TObject*) const { return std::string(); }
    virtual std::string GetFilterItemFieldName(hostlib::TObject* item) const { return GetFilterItemFieldCaption(item); }
    virtual bool IsFilterItemSortByDisplayText(int itemIndex) const;
    virtual bool IsIncrementalFilter() const { return incrementalFilterField_ && !incrementalFilterText_.empty(); }
    virtual std::string GetIncrementalFilterText() const { return incrementalFilterText_; }
    // Returns the first filtered record, -1 when none passes.
    virtual int SetIncrementalFilter(int itemIndex, const std::string& text);
    virtual void ResetIncrementalFilter();
    bool ChangeIncrementalFilterText(const std::string& text);
    virtual bool DoIncrementalFilterRecord(int recordIndex);
    // The row engine brackets a filter pass in which no handler runs, so the
    // incremental filter reads its texts through one reader for the pass.
    void BeginIncrementalFilterPass();
    void EndIncrementalFilterPass() { incrementalFilterReader_.reset(); }

    // The "DataController1" stream: the value types and every record.
    void SaveToStream(hostlib::TStream& stream);
    // Refuses a stream of other value types before anything changes, and
    // reads all records before replacing the old ones.
    void LoadFromStream(hostlib::TStream& stream);

    // Smart load: single records added or deleted while a provider loads.
    virtual void BeginSmartLoad();
    virtual void EndSmartLoad();
    virtual int LoadRecord(TcxValueDefReader& source);
    // Provider mode: the record is added by its handle.
    virtual int LoadRecord(TcxDataRecordHandle recordHandle);
    virtual int AppendInSmartLoad();
    virtual void DeleteInSmartLoad(int recordIndex);
    bool InSmartLoadOperation() const { return smartLoadOperation_; }

    // Finding records.
    TcxDataControllerSearch& Search() const { return *search_; }
    TcxCustomDataField* SearchField() const { return searchField_; }
    void SetSearchField(TcxCustomDataField* field) { searchField_ = field; }
    const std::string& SearchText() const { return searchText_; }
    bool Searching() const { return searching_; }
    void SetSearchState(bool searching, const std::string& text)
    {
        searching_ = searching;
        searchText_ = text;
    }
    virtual bool DoSearchInGridMode(const std::string&, bool, bool) { return false; }
    virtual std::string GetIncrementalSearchText(int recordIndex, int itemIndex) { return GetDisplayText(recordIndex, itemIndex); }
    // The first filtered record from the start position on whose text of
    // the item matches by DataCompareText; -1 when none or the start is no
    // filtered position.
    virtual int FindRecordIndexByText(int startPosition, int itemIndex, const std::string& text, bool partial, bool circular,
                                      bool forward);
    // The first record (of all) equal to the internal record in every field.
    int FindRecordByFields(int internalRecordIndex, const std::vector<TcxCustomDataField*>& fields);
    // A filtered record of the internal record's group over the first
    // levels, by halving the sorted list.
    int FindGroupRecord(int internalRecordIndex, int levelCount);
    bool InInternalFind() const { return inInternalFind_; }
    void SetInternalFind(bool value) { inInternalFind_ = value; }

    // Summaries and sorting groups by a summary value.
    TcxDataSummary& Summary() const { return *summary_; }
    void SetSummary(TcxDataSummary* value);
    void SummaryChanged(bool redrawOnly);
    // A pattern controller (the template of detail clones) runs no
    // after-summary event.
    virtual bool IsPattern() const { return GetDetailMode() == dcdmPattern; }
    bool AfterSummaryFlag() const { return afterSummaryFlag_; }
    void SetAfterSummaryFlag(bool value) { afterSummaryFlag_ = value; }
    TcxDataSummaryItem* SortedSummaryItem() const { return sortedSummaryItem_; }
    void SetSortedSummaryItem(TcxDataSummaryItem* item);
    void SetSummaryItemSortOrder(TcxDataSortOrder order);
    TcxDataSortOrder GetSummaryItemSortOrder() const;
    virtual bool IsSortBySummary() const { return sortedSummaryItem_ != nullptr; }
    virtual void DoSortBySummary();

    // Master-detail.
    TcxCustomDataRelationList& Relations();
    bool RelationsExist() const { return relations_ != nullptr; }
    virtual TcxCustomDataRelation* GetMasterRelation() const { return masterRelation_; }
    virtual bool IsDetailMode() const { return GetMasterRelation() != nullptr; }
    virtual TcxCustomDataController* GetMasterDataController() const;
    virtual int GetMasterRecordIndex() const { return masterRecordIndex_; }
    TcxCustomDataController* GetRootDataController();
    TcxCustomDataController* GetPatternDataController();
    TcxDataControllerDetailMode GetDetailMode() const;
    virtual void SetMasterRelation(TcxCustomDataRelation* relation, int masterRecordIndex);
    void SetMasterMode(TcxCustomDataRelation* relation, bool isPattern);
    // Follows the master record when records before it come or go.
    void SetMasterRecordIndex(int value) { masterRecordIndex_ = value; }
    void SetIsPattern(bool value);
    void AddDataChangeRefCount();
    void RemoveDataChangeRefCount();
    int DataChangeRefCount() const { return dataChangeRefCount_; }
    virtual hostlib::TObject* CreateDetailLinkObject(TcxCustomDataRelation*, int) { return nullptr; }
    virtual TcxCustomDataController* GetDetailDataControllerByLinkObject(hostlib::TObject*) { return nullptr; }
    hostlib::TObject* GetDetailLinkObject(int recordIndex, int relationIndex);
    TcxCustomDataController* GetDetailDataController(int recordIndex, int relationIndex);
    bool IsDetailDataControllerExist(int recordIndex, int relationIndex);
    bool IsCreatingLinkObject() const { return creatingLinkObject_; }
    int GetDetailActiveRelationIndex(int recordIndex);
    void ChangeDetailActiveRelationIndex(int recordIndex, int relationIndex);
    bool GetDetailExpanding(int recordIndex);
    bool ChangeDetailExpanding(int recordIndex, bool expanded);
    virtual bool CanChangeDetailExpanding(int recordIndex, bool expanded);
    void CollapseDetails();
    void ClearDetailLinkObject(int recordIndex, int relationIndex);
    void ClearDetails();
    void ClearDetailsMasterRelation(TcxCustomDataRelation* relation);
    bool GetDetailHasChildren(int recordIndex, int relationIndex);
    void ResetHasChildrenFlag();
    void FocusDetails(int recordIndex);
    bool InFocusDetails() const { return inFocusDetails_; }
    void ForEachDetail(TcxCustomDataRelation* relation, const TcxDataControllerEachDetailProc& proc);
    virtual void ResetRelationByItem(hostlib::TObject* item);
    virtual void UpdateRelations(TcxCustomDataRelation* relation);
    virtual void SyncMasterPos();
    virtual void NotifyDataControllers() {}
    virtual bool SyncDetailsFocusWithMaster() const { return false; }
    virtual bool CheckMasterBrowseMode() { return true; }
    virtual int GetDefaultActiveRelationIndex() const { return 0; }
    virtual void CorrectAfterInsert(int recordIndex);
    virtual void CorrectAfterDelete(int recordIndex);

    // Event raisers.
    // An application's handler runs in the middle of the library's work: a
    // query there answers from the rows as built.
    template <class E, class... A>
    void Raise(const E& event, A&&... args)
    {
        OwnWork own(*this);
        event(std::forward<A>(args)...);
    }
    virtual void DoDetailExpanding(int recordIndex, bool& allow) { Raise(OnDetailExpanding, this, recordIndex, allow); }
    virtual void DoDetailCollapsing(int recordIndex, bool& allow) { Raise(OnDetailCollapsing, this, recordIndex, allow); }
    virtual void DoDetailExpanded(int recordIndex) { Raise(OnDetailExpanded, this, recordIndex); }
    virtual void DoDetailCollapsed(int recordIndex) { Raise(OnDetailCollapsed, this, recordIndex); }
    virtual void DoAfterCancel() { Raise(OnAfterCancel, this); }
    virtual void DoAfterDelete() { Raise(OnAfterDelete, this); }
    virtual void DoAfterInsert() { Raise(OnAfterInsert, this); }
    virtual void DoAfterPost() { Raise(OnAfterPost, this); }
    virtual void DoBeforeCancel() { Raise(OnBeforeCancel, this); }
    virtual void DoBeforeDelete(int recordIndex) { Raise(OnBeforeDelete, this, recordIndex); }
    virtual void DoBeforeInsert() { Raise(OnBeforeInsert, this); }
    virtual void DoBeforePost() { Raise(OnBeforePost, this); }
    virtual void DoNewRecord(int recordIndex) { Raise(OnNewRecord, this, recordIndex); }
    virtual bool DoFilterRecord(int recordIndex);
    virtual void DoGroupingChanged();
    virtual void DoSortingChanged();

    TcxDataControllerNotifyEvent OnAfterCancel;
    TcxDataControllerNotifyEvent OnAfterDelete;
    TcxDataControllerNotifyEvent OnAfterInsert;
    TcxDataControllerNotifyEvent OnAfterPost;
    TcxDataControllerNotifyEvent OnBeforeCancel;
    TcxDataControllerRecordEvent OnBeforeDelete;
    TcxDataControllerNotifyEvent OnBeforeInsert;
    TcxDataControllerNotifyEvent OnBeforePost;
    TcxDataControllerRecordEvent OnNewRecord;
    TcxDataFilterRecordEvent OnFilterRecord;
    TcxDataControllerCompareEvent OnCompare;
    hostlib::TNotifyEvent OnDataChanged;
    hostlib::TNotifyEvent OnSortingChanged;
    hostlib::TNotifyEvent OnGroupingChanged;
    TcxDataRecordChangedEvent OnRecordChanged;
    TcxDataDetailExpandingEvent OnDetailExpanding;
    TcxDataDetailExpandingEvent OnDetailCollapsing;
    TcxDataDetailExpandedEvent OnDetailExpanded;
    TcxDataDetailExpandedEvent OnDetailCollapsed;
    TcxUpdateControlEvent OnUpdateControl;

protected:
    void Destroy() override;
    // Named from the constructor of a class that overrides none of
    // SetValue, DataChanged, GetRecordCount, GetItemCount, IsProviderMode,
    // GetMasterRelation, GetMasterDataController, LockOnAfterSummary and
    // GetDataProviderClass: objects of exactly that class write cells
    // without asking those. A class deriving from it is not named, so an
    // override there is always asked.
    void SetPlainCellWriteClass(const std::type_info& type) { plainCellWriteClass_ = &type; }
    // Named from the constructor of a class that overrides none of
    // GetFilterDataValue, GetInternalValue and GetSortKey: the filter, the
    // summaries and the sort of an object of exactly that class may read
    // stored values in place (see ReadsStoredValues). A class deriving from
    // it is not named.
    void SetPlainValueReadClass(const std::type_info& type) { plainValueReadClass_ = &type; }

private:
    friend class TcxFollowedRecords;
    struct DataChangeInfo {
        TcxDataChange Kind = dcTotal;
        int ItemIndex = -1;
        int RecordIndex = -1;
        bool Pending = false;
    };
    struct ListenerEntry {
        hostlib::TObject* Instance = nullptr;
        hostlib::TNotifyEvent Event;
    };

    // Calls proc with every detail controller the record's link objects
    // already give; makes none.
    void ForEachExistingDetail(int recordIndex, const std::function<void(int, TcxCustomDataController*)>& proc);
    void ForEachDetailOnChain(const std::vector<int>& chain, std::size_t depth, const TcxDataControllerEachDetailProc& proc);
    void LeaveMasterRelation(int newMasterRecordIndex);
    void FreeRelations();
    void LoadFromProvider();
    void UpdateRecordHandleField();
    hostlib::TObject* CreateLinkObject(TcxDetailObject* detail, int recordIndex, int relationIndex);
    int CompareStoredTexts(int recordIndex1, int recordIndex2, TcxValueDef* def);
    TcxValueDefCompareFunc StreamingCompare() const;
    void CheckStreamValueTypes(TcxReader& reader);
    void Update();
    void NotifyControl(std::unique_ptr<TcxUpdateControlInfo> info);
    void DataNotification();
    void FocusedNotification();
    void SelectionNotification();
    void NotifyDataChangedListeners();
    void NotifyListenerLinks();
    void ResetDataChangeInfo() { dataChangeInfo_ = DataChangeInfo{}; }
    void MergeDataChange(TcxDataChange kind, int itemIndex, int recordIndex);
    void ResetMasterHasChildren();
    bool SetPlainValue(int recordIndex, int itemIndex, const hostlib::Variant& value);
    void SetValueGenerally(int recordIndex, int itemIndex, const hostlib::Variant& value);
    bool IsEditStateEditing() const;
    bool NamesRecord(int recordIndex) const { return recordIndex != -1 || IsNewItemRecordIndex(recordIndex); }

    hostlib::TComponent* owner_ = nullptr;
    TcxDataControllerOptions options_ = cxDataControllerDefaultOptions;
    hostlib::ObjectPtr<TcxDataStorage> storage_;
    hostlib::ObjectPtr<TcxDataControllerGroups> groups_;
    hostlib::ObjectPtr<TcxCustomDataFieldList> fields_;
    hostlib::ObjectPtr<TcxCustomDataProvider> provider_;
    hostlib::ObjectPtr<TcxCustomDataControllerInfo> info_;
    hostlib::ObjectPtr<TcxDataControllerNotifier> notifier_;
    hostlib::ObjectPtr<TcxDataSummary> summary_;
    hostlib::ObjectPtr<TcxDataFilterList> filters_;
    hostlib::ObjectPtr<TcxDataFilterCriteria> filter_;
    TcxCustomDataField* incrementalFilterField_ = nullptr;
    std::string incrementalFilterText_;
    std::optional<TcxDataFieldTextReader> incrementalFilterReader_;
    const TcxFieldSortKeyWriter* sortKeyWriter_ = nullptr;
    hostlib::ObjectPtr<TcxDataControllerSearch> search_;
    TcxCustomDataField* searchField_ = nullptr;
    std::string searchText_;
    bool searching_ = false;
    bool inInternalFind_ = false;
    bool smartLoadOperation_ = false;
    TcxDataSummaryItem* sortedSummaryItem_ = nullptr;
    TcxDataSortOrder summaryItemSortOrder_ = soNone;
    bool afterSummaryFlag_ = false;
    std::vector<ListenerEntry> listeners_;
    std::vector<TcxDataListenerLink*> listenerLinks_;
    DataChangeInfo dataChangeInfo_;
    // The normalised change the listeners hear of.
    DataChangeInfo deliveredDataChange_;
    TcxDataControllerChanges changes_;
    int prevSelectedCount_ = 0;
    int prevSelectedRowIndex_ = -1;
    bool focusedSelected_ = true;
    bool multiSelect_ = false;
    bool active_ = false;
    bool useNewItemRowForEditing_ = false;
    bool newItemRowFocused_ = false;
    int newItemRecordIndex_ = 0;
    int bookmarkRecordIndex_ = -1;
    int nearestRecordIndex_ = -1;
    std::vector<TcxFollowedRecords*> followedRecords_;
    bool sortingChanged_ = false;
    bool groupingChanged_ = false;
    bool storageLoadedOnActivation_ = false;
    bool filterChanged_ = false;
    bool checkFocusingAfterFilter_ = false;
    bool layoutChangePending_ = false;
    bool restructurePending_ = false;
    bool inUpdateItems_ = false;
    bool fieldsChangedWhileLocked_ = false;
    bool dataChangedWhileLoading_ = false;
    bool inDeleteSelection_ = false;
    bool inLoadStorage_ = false;
    bool inNotifyControl_ = false;
    bool inSortingChangedEvent_ = false;
    bool destroying_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int ownWork_ = 0;
    int updateFieldsCount_ = 0;
    int dataChangedNotifyLock_ = 0;
    int gridModeNotifyLock_ = 0;
    int saveKeysCount_ = 0;
    hostlib::ObjectPtr<TcxSaveObject> saveObject_;
    hostlib::ObjectPtr<TcxCustomDataRelationList> relations_;
    TcxCustomDataRelation* masterRelation_ = nullptr;
    const std::type_info* plainCellWriteClass_ = nullptr;
    const std::type_info* plainValueReadClass_ = nullptr;
    int masterRecordIndex_ = -1;
    bool isPattern_ = false;
    bool isPatternRequest_ = false;
    int dataChangeRefCount_ = 0;
    bool creatingLinkObject_ = false;
    bool retryingLinkObject_ = false;
    bool inFocusDetails_ = false;
    TcxCustomDataField* recordHandleField_ = nullptr;
};

// Merged so that nothing is lost: the result names a single cell, a single
// record, or everything.
inline void TcxCustomDataController::MergeDataChange(TcxDataChange kind, int itemIndex, int recordIndex)
{
    DataChangeInfo& info = dataChangeInfo_;
    if (!info.Pending) {
        info = {kind, itemIndex, recordIndex, true};
    } else if (info.Kind == dcTotal || kind == dcTotal) {
        info = {dcTotal, -1, -1, true};
    } else if (info.Kind == dcNew || info.Kind == dcDeleted || kind == dcNew || kind == dcDeleted) {
        if (!(info.Kind == kind && info.RecordIndex == -1 && recordIndex == -1)) info = {dcTotal, -1, -1, true};
    } else if (info.RecordIndex != recordIndex) {
        info = {dcTotal, -1, -1, true};
    } else if (info.Kind == dcField && kind == dcField && info.ItemIndex == itemIndex) {
        // the same cell again
    } else {
        info = {dcRecord, -1, recordIndex, true};
    }
}

// SetValue of an ordinary record outside provider mode for an object whose
// class keeps this class's write (see SetPlainCellWriteClass), with the
// virtual calls answered as this class answers them: the base provider is
// never in grid mode, the counts are the storage's and the field list's,
// LockOnAfterSummary is false and the master comes from the master relation.
// False, with nothing done, leaves the write to the general way.
inline bool TcxCustomDataController::SetPlainValue(int recordIndex, int itemIndex, const hostlib::Variant& value)
{
    if (&typeid(*this) != plainCellWriteClass_ || provider_->CustomDataSource()) return false;
    TcxCustomDataField* field = fields_->ItemField(itemIndex);
    TcxValueDef* def = field ? field->ValueDef() : nullptr;
    if (!def || !storage_->SetOrdinaryValue(recordIndex, def, value)) return false;
    MergeDataChange(dcField, itemIndex, recordIndex);
    auto alive = AliveToken();
    info_->ValuesChanged(false);
    if (*alive && masterRelation_) ResetMasterHasChildren();
    return true;
}
