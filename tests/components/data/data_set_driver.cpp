// The random programmer of the data-set controller. The model keeps the
// data set's records in the data set's order with the IDs the data set
// gives them; the controller's records are the same records in an order of
// its own (the data set's after a reload, its own while it refreshes
// smartly), and its rows must be the model's rows over that order. After
// every call outside a bracket the focus must be where the call leaves it,
// and the data set's cursor on the focused record. Inside a bracket the
// rows wait for its end: a call there acts on the record the data set's
// cursor stands on, which the model takes, nothing may raise, and the record
// an edit begins on is shown once.

#include "tests/components/data/data_set_driver.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include "components/data/cxDataFilter.h"
#include "tests/common/ModelCalls.h"
#include "tests/common/ModelShrink.h"
#include "tests/components/data/data_controller_fixture.h"
#include "tests/components/data/data_controller_model.h"
#include "tests/components/data/test_data_db_fixture.h"

namespace dsmodel {

std::vector<Kind> gLeftOut;

namespace {

using dcmodel::Cell;
using dcmodel::EditKind;
using dcmodel::Group;
using dcmodel::kItems;
using dcmodel::kNumber;
using dcmodel::Model;
using dcmodel::Record;
using hostlib::Variant;

bool KeepsGroupsClosed(const Call& call);
bool KeepsGroupsClosedEdited(const Call& call);

const char* const kNames[] = {
    "Edit", "SetEditValue", "Post", "Cancel", "Insert", "Append", "DeleteFocused", "DeleteSelection",
    "FocusRow", "FocusRecord", "GotoNext", "GotoPrev",
    "Sort", "Group", "ClearGrouping", "Expand", "FullExpand", "FullCollapse", "Criterion", "FilterActive",
    "MultiSelect", "SelectRow", "SelectAll", "ClearSelection",
    "SmartRefresh", "BeginUpdate", "EndUpdate",
    "DsAppend", "DsInsert", "DsDelete", "DsSet", "DsMove", "SyncMode", "DsHidden", "KeyFields", "TypeFilter",
    "DsCancel",
};

// A record the data set has not posted yet has no ID: the model names it
// by one no posted record can have.
constexpr int kPendingId = 1000000;

Cell DsCell(int item, int value)
{
    if (value < 0) return Cell{};
    return item == kNumber ? Cell::Number(value) : Cell::Text(std::string(1, static_cast<char>('a' + value)));
}

Variant DsVariant(const Cell& cell)
{
    if (cell.null) return Variant::Null();
    return cell.text.empty() ? Variant(cell.number) : Variant(cell.text);
}

std::string DsShow(const Variant& v)
{
    return v.IsNull() ? "null" : v.AsString();
}

const char* const kFields[] = {"N", "T"};

// The controller the control would be: it records every notice it is
// handed (as the data controller's tests describe them).
class NoticedDBController : public db_test::TestDBController {
public:
    void UpdateControl(TcxUpdateControlInfo* info) override
    {
        notices.push_back(TestDataController::Describe(info));
        db_test::TestDBController::UpdateControl(info);
    }
    std::vector<std::string> notices;
};

struct DsView {
    std::vector<std::string> ids;
    std::vector<int> records;
    int focusedRow = -1;
    std::set<std::string> expanded;

    std::string Focused() const { return focusedRow < 0 ? "none" : ids[static_cast<std::size_t>(focusedRow)]; }
};

// "*" anything, "~" none, the first row or the cursor's, "holder" the row that shows the
// record focused before, else a row id.
struct DsExpect {
    std::string focus = "*";
    bool allExpanded = false;
    bool allCollapsed = false;
    int selectedAll = -1;  // 1: every row selected, 0: none
    // The application moved the data set: a collapsed group row that
    // holds the record stands for it too.
    bool holderOk = false;
    bool mayResolve = false;
    // An exception the call may raise instead of the one predicted.
    std::string mayRaise;
    // A group row picked while a change was pending: the post may move
    // rows, and the focus goes to a row at the picked level or below it
    // that holds the picked row's record (by ID), wherever it is now.
    int pickedId = -1;
    int pickedLevel = -1;
    // "#row": a cancelled insertion gives the focus back to the row it was
    // on, in the rows the deletion leaves: the last row where there are
    // fewer.
    int cancelRow = -1;
};

const std::string kRowRange = "RowIndex out of range";

// One call in so many starts a run of calls that rarely meet by chance.
constexpr int kHiddenInsertOdds = 8;
constexpr int kInsertAtDeletedOdds = 12;
constexpr int kValueTakenOdds = 10;
// One seed in so many runs without key fields.
constexpr int kKeylessOdds = 6;
constexpr int kKeylessCancelOdds = 6;

class DsSession {
public:
    DsSession()
    {
        ds_->FieldDefs().Add("ID", hostlib::ftAutoInc);
        ds_->FieldDefs().Add("N", hostlib::ftInteger);
        ds_->FieldDefs().Add("T", hostlib::ftString, 4);
        ds_->Open();
        ds_->BeforeInsert = hostlib::TDataSetNotifyEvent::FromFunction(
            [this](hostlib::TDataSet* ds) { insertedAt_ = ds->IsEmpty() ? 0 : ds->RecNo() - 1; });
        ds_->BeforePost = hostlib::TDataSetNotifyEvent::FromFunction(
            [this](hostlib::TDataSet* ds) { (ds->State() == hostlib::dsInsert ? insertPosted_ : editPosted_) = true; });
        src_->SetDataSet(ds_.get());
        ctl_->AddColumn("N");
        ctl_->AddColumn("T");
        ctl_->SetKeyFieldNames("ID");
        ctl_->SetDataSource(src_.get());
        ctl_->OnRecordChanged = TcxDataRecordChangedEvent::FromFunction([this](TcxCustomDataController*, int record, int) {
            const bool held = record >= 0 && record < ctl_->GetRecordCount();
            const Variant id = held ? RecordIdOf(record) : Variant::Null();
            gotChanged_.emplace_back(record, id.IsNull() ? -1 : id.AsInteger());
        });
        m_.provider = true;
    }

    Finding Step(int step, const Call& call);
    bool OutOfReach(const Call& call) const;
    const Model& model() const { return m_; }
    const DsView& view() const { return view_; }
    int lockCount() const { return lock_; }
    int rowCount() const { return ctl_->GetRowCount(); }
    bool multiSelect() const { return multi_; }
    bool syncMode() const { return sync_; }
    bool smartRefresh() const { return smart_; }
    bool keyless() const { return keyless_; }
    std::string Raw() const;
    std::string Events() const;

private:
    // A record's ID: its key, or without key fields the ID column's value.
    Variant RecordIdOf(int record) const { return keyless_ ? ctl_->GetValue(record, kItems) : ctl_->GetRecordId(record); }
    std::string RecordId(int index) const { return "r" + std::to_string(m_.At(index).id); }
    int CursorIndex() const;
    void ResolvePending();
    void PostPending();
    void CancelPending();
    void EditAt(int index);
    void NewRecordAt(int index);
    std::vector<int> ControllerOrder(std::string& error) const;
    Model ViewModel(const std::vector<int>& order) const;
    std::vector<int> ShownRows(const Model& vm) const;
    std::string CursorFocus(const Model& vm, int id, int level) const;
    DsView Observe(const Model& vm, std::string& error) const;
    std::string CheckHidden(const Group& g, int dataGroup) const;
    std::vector<int> RecordsUnderRow(const DsView& v, const Model& vm, int row) const;
    int NearestRow(const DsView& v, int row) const;
    std::string HeirOfDeletion(const Call& call, const DsView& before) const;
    std::string Predict(const Call& call, DsExpect& e);
    void Execute(const Call& call);
    void FilterFocus(DsExpect& e);
    std::string Settle(const Call& call);
    std::string SettleMove(DsExpect& e);
    void AdoptPin(bool withAnchor);
    void TakePin();
    int SurvivorAfter(int record) const;
    void RepinEdited(const Model& vm, bool stored);
    std::string Check(const DsExpect& e, DsView& after);
    std::string CheckData(const std::vector<int>& order) const;
    std::string CheckEditedOnce() const;
    std::string CheckFocus(const DsExpect& e, const DsView& after, const Model& vm) const;
    std::string CheckPickedGroup(const DsExpect& e, const DsView& after, const Model& vm) const;
    std::map<std::string, std::string> ShownValues() const;
    std::string FocusIdentity(const DsView& v) const;
    std::string CheckNotices(const DsView& after);
    std::string FocusedRecordName() const;
    std::string CursorName() const;
    std::string CheckFocusInBracket(const Call& call, const std::string& before, int beforeIndex, bool insertingBefore, bool pendingBefore, int postedId) const;

    hostlib::ObjectPtr<hostlib::TMemDataSet> ds_ = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    hostlib::ObjectPtr<hostlib::TDataSource> src_ = hostlib::MakeObject<hostlib::TDataSource>(nullptr);
    hostlib::ObjectPtr<NoticedDBController> ctl_ = hostlib::MakeObject<NoticedDBController>(nullptr);
    // What the control showed when it was last told: each record's values
    // by ID, and the focused row with its record.
    std::map<std::string, std::string> noticeValues_;
    std::string noticeFocus_ = "none";
    Model m_;
    DsView view_;
    int lock_ = 0;
    bool multi_ = false;
    bool smart_ = false;
    bool sync_ = true;
    bool keyless_ = false;
    // Out of sync: the record the data set's cursor stood on after the
    // last call; the controller's own calls leave it there.
    int outOfSyncCursor_ = -1;
    int pendingCount_ = 0;
    bool focusLoose_ = false;  // a call inside the bracket moved the focus
    Model lastView_;           // the model over the controller's order, as last checked
    // While a record is edited the controller reads its values as the data
    // set writes them but lays its rows out as they were when the edit
    // began (a post lays them out again): its values then, and whether it
    // had a row.
    Record layout_;
    bool editShown_ = true;
    bool closedEditing_ = false;
    std::set<int> doomed_;     // IDs a delete may take
    bool expectDoomed_ = false;
    // The application's move of the cursor: the record it was on, the one
    // it must land on where that is foreseeable (else -1), and the record
    // a locate looks for.
    int moveFromId_ = -1;
    int moveToId_ = -1;
    int locateId_ = -1;
    bool adoptPin_ = false;  // the controller's place for its new record is taken
    bool adoptEditPin_ = false;  // and for a record whose edit began inside a bracket
    bool adoptValues_ = false;  // and the group values it gave it
    bool placeUnknown_ = false;  // the new record's place in the data set is read, not foreseen
    int insertedAt_ = -1;        // where the data set last inserted (its cursor then)
    bool insertPosted_ = false;  // the data set posted a new record in the call
    bool editPosted_ = false;    // and an edit
    std::vector<std::string> lastNotices_;  // the notices the last checked call gave
    // The record-changed events of the call: each names a record by its
    // index, which held the record of this ID then (-1: none read yet).
    std::vector<std::pair<int, int>> gotChanged_;
    // The model's: the IDs of the records each delivered change read alone.
    // Smart refresh reads a record posted, cancelled or changed through the
    // data set again on its own; every other change (a record added or
    // deleted, all of them read again) names none, and one held by a
    // bracket is read with every record at its end.
    struct DataChange {
        bool pending = false;
        bool whole = false;
        int id = -1;
    };
    DataChange change_;
    std::vector<int> wantChanged_;
    // Records whose edit was posted or cancelled inside the open bracket:
    // its end, reading every record, may read such a record, still
    // tracked, alone after.
    std::set<int> endedInBracket_;
    bool closingBracket_ = false;
    // An untouched edit a delete drops and takes: read again first or not.
    int mayReadDropped_ = -1;
    void NoteRead(int id);
    void NoteWhole();
    void DeliverChange();
    std::string CheckRecordChanged() const;
    // The open bracket: what showed when it began, whether its calls open
    // no group of their own, and the groups of the records the data set's
    // cursor went to for the application's changes (the focus follows it).
    DsView bracketStart_;
    std::vector<int> bracketGrouping_;
    bool bracketKeepsClosed_ = false;
    std::set<std::string> bracketPassed_;
    // Groups the edited record formed alone when it first passed them (no
    // other record held that value): a cancel takes them away, and a
    // record given that value later forms a group nobody opened.
    std::set<std::string> loneOwn_;
    bool judgeClosed_ = false;
    // The values of the groups the edited record split, pinned among them,
    // whose halves (its own group aside) showed one open when the bracket
    // began: one group of their value to the controller, joined open.
    std::set<std::string> bracketOpenHalves_;
    std::set<std::string> OpenHalves() const;
    // A bracket that only posts the controller's new record the focus is
    // on: its end leaves the focus on that record's own row (-1: another
    // bracket; the ID once posted, kPendingId before).
    int bracketPostedNew_ = -1;
    // A bracket begun on the controller's new record whose first call
    // cancels it: the focus its end leaves, as that cancel outside a
    // bracket leaves it ("" where the bracket does more, or none is known).
    bool bracketCancelArmed_ = false;
    DsExpect bracketCancel_;
    bool firstInBracket_ = false;  // the call is the armed bracket's first
    // A bracket begun on a record's row, with nothing pending, whose calls
    // insert or append a record, may write to it and cancel it: the rows
    // shown at its start, whether the record was appended and how far the
    // bracket got (0: another bracket; 1: begun; 2: inserting; 3:
    // cancelled).
    DsView newInBracketRows_;
    bool newInBracketAppended_ = false;
    int newInBracketPhase_ = 0;
    void NoteNewInBracket(const Call& call);
    DsExpect NewInBracketCancel(const Call& call) const;
    // IDs of records deleted from the data set inside the open bracket: the
    // controller still holds them till its end, and the data set may hand
    // such an ID to a record added after.
    std::set<int> goneInBracket_;
    // The application changed the data set inside the open bracket: the
    // controller's records wait for its end, and the focus is not judged.
    bool changedInBracket_ = false;
    std::set<int> StoredIds() const;
    void CancelFocus(const Call& call, int insertedAt, DsExpect& e);
    std::string RowLeftByCancel() const;
    void NotePostedNew(const Call& call, int newBefore);
    void NotePassed(int index);
    void NotePassed(const Record& record, bool edited = false);
    void ForgetCancelledGroups(const Call& call, bool editing);
    void NoteFocusedAndEdited(int editedBefore, int countBefore);
    std::string CheckGroupsLeftClosed(const DsView& after, const Model& vm) const;
};

std::set<int> DsSession::StoredIds() const
{
    std::set<int> ids;
    for (const Record& r : m_.records)
        if (r.id < kPendingId) ids.insert(r.id);
    return ids;
}

int DsSession::CursorIndex() const
{
    if (ds_->State() == hostlib::dsInsert) return m_.IndexOf(m_.editId);
    const int recNo = ds_->RecNo();
    return recNo < 1 ? -1 : recNo - 1;
}

// The data set posts what it holds (an untouched new record too).
void DsSession::PostPending()
{
    if (m_.edit == EditKind::None) return;
    int id = m_.editId;
    if (m_.edit == EditKind::Inserting) {
        int largest = 0;
        for (const Record& r : m_.records)
            if (r.id < kPendingId) largest = std::max(largest, r.id);
        id = largest + 1;
        m_.records[static_cast<std::size_t>(m_.EditIndex())].id = id;
    }
    // Out of sync the controller takes no new record as its own: one
    // posted is a record more, and every record is read.
    if (m_.edit == EditKind::Inserting && !sync_)
        NoteWhole();
    else
        NoteRead(id);
    if (lock_ > 0) endedInBracket_.insert(id);
    m_.EndEdit();
}

void DsSession::CancelPending()
{
    if (m_.edit == EditKind::None) return;
    const int index = m_.EditIndex();
    const bool inserting = m_.edit == EditKind::Inserting;
    // A cancelled edit's record is read again; a dropped new record goes.
    if (inserting) {
        NoteWhole();
    } else {
        NoteRead(m_.editId);
        if (lock_ > 0) endedInBracket_.insert(m_.editId);
    }
    m_.EndEdit();
    if (inserting)
        m_.records.erase(m_.records.begin() + index);
    else
        m_.records[static_cast<std::size_t>(index)] = m_.saved;
}

// Smart refresh (keys needed) reads one record again; outside a bracket
// each change comes alone, inside one the data set's changes wait for its
// end, which reads every record.
void DsSession::NoteRead(int id)
{
    if (!smart_ || keyless_ || lock_ > 0) return NoteWhole();
    if (change_.pending && change_.id != id) change_.whole = true;
    change_.pending = true;
    change_.id = id;
    DeliverChange();
}

void DsSession::NoteWhole()
{
    change_.pending = change_.whole = true;
    if (lock_ == 0) DeliverChange();
}

void DsSession::DeliverChange()
{
    if (change_.pending && !change_.whole) wantChanged_.push_back(change_.id);
    change_ = {};
}

std::string DsSession::Events() const
{
    std::string got, want;
    for (const auto& [record, id] : gotChanged_) got += " " + std::to_string(record) + "(r" + std::to_string(id) + ")";
    for (int id : wantChanged_) want += " r" + std::to_string(id);
    return "record-changed events for records" + (got.empty() ? std::string(" none") : got) + ", the model's" +
           (want.empty() ? std::string(" none") : want);
}

std::string DsSession::CheckRecordChanged() const
{
    bool same = gotChanged_.size() == wantChanged_.size();
    for (std::size_t i = 0; same && i < gotChanged_.size(); ++i) same = gotChanged_[i].second == wantChanged_[i];
    // (Its record read alone after the whole, the change names it.)
    if (!same && closingBracket_ && wantChanged_.empty() && gotChanged_.size() == 1 && endedInBracket_.count(gotChanged_[0].second))
        same = true;
    if (!same && mayReadDropped_ != -1 && !gotChanged_.empty() && gotChanged_[0].second == mayReadDropped_) {
        same = gotChanged_.size() == wantChanged_.size() + 1;
        for (std::size_t i = 1; same && i < gotChanged_.size(); ++i) same = gotChanged_[i].second == wantChanged_[i - 1];
    }
    return same ? std::string() : Events();
}

// The data set's browse check: a changed record is posted, an untouched
// one dropped.
void DsSession::ResolvePending()
{
    if (m_.edit == EditKind::None) return;
    if (m_.modified)
        PostPending();
    else
        CancelPending();
}

void DsSession::EditAt(int index)
{
    if (m_.edit != EditKind::None || index < 0 || index >= m_.Count()) return;
    // The record keeps its place among the rows as the controller orders
    // its records (its own order while it refreshes smartly), as last seen.
    const int id = m_.At(index).id;
    const bool seen = lock_ == 0 && lastView_.IndexOf(id) != -1 && lastView_.Count() == m_.Count();
    const Model& view = seen ? lastView_ : m_;
    const int viewIndex = seen ? lastView_.IndexOf(id) : index;
    const std::vector<int> order = view.Rows();
    m_.edit = EditKind::Editing;
    m_.editId = id;
    m_.modified = false;
    m_.saved = m_.At(index);
    layout_ = m_.At(index);
    editShown_ = std::count(order.begin(), order.end(), viewIndex) > 0;
    const auto at = std::find(order.begin(), order.end(), viewIndex);
    m_.pinnedLast = at == order.end() || at + 1 == order.end();
    m_.anchorId = m_.pinnedLast ? -1 : view.At(*(at + 1)).id;
    // Inside a bracket the controller pins it by the rows it lays out for
    // the edit, over its own order of its records, which the model does
    // not follow there (the data set's order is not the controller's under
    // smart refresh): that place is taken.
    adoptEditPin_ = lock_ > 0;
}

void DsSession::NewRecordAt(int index)
{
    const int id = m_.NewRecord(index);
    (void)id;
    m_.records[static_cast<std::size_t>(index)].id = kPendingId + ++pendingCount_;
    m_.edit = EditKind::Inserting;
    m_.editId = m_.At(index).id;
    m_.modified = false;
    // The controller pins its new record where it added it.
    m_.pinnedLast = true;
    m_.anchorId = -1;
    layout_ = m_.At(index);
    editShown_ = true;
}

std::string DsSession::Raw() const
{
    std::string text = "controller:";
    for (int r = 0; r < ctl_->GetRowCount(); ++r) {
        const TcxRowInfo info = ctl_->GetRowInfo(r);
        text += (r == ctl_->GetFocusedRowIndex() ? " >" : " ") + std::to_string(info.Level) + ":" + std::to_string(info.RecordIndex);
    }
    text += " | editing " + std::to_string(ctl_->Provider().EditingRecordIndex()) + " | cursor " +
            std::to_string(ds_->RecNo() - 1) + " state " + std::to_string(static_cast<int>(ds_->State())) + " values " +
            DsShow(ds_->FieldByName("ID")->Value()) + "/" + DsShow(ds_->FieldByName("N")->Value()) + "/" + DsShow(ds_->FieldByName("T")->Value()) + " | level " + std::to_string(ctl_->DataControllerInfo().FocusingInfo().Level) + " | ids";
    for (int r = 0; r < ctl_->GetRecordCount(); ++r) text += " " + DsShow(RecordIdOf(r));
    if (ctl_->GetSelectedCount() > 0) {
        text += " | selected";
        for (int i = 0; i < ctl_->GetSelectedCount(); ++i) text += " " + std::to_string(ctl_->GetSelectedRowIndex(i));
    }
    return text;
}

// The model's indexes of the controller's records, in its order.
std::vector<int> DsSession::ControllerOrder(std::string& error) const
{
    std::vector<int> order;
    std::set<int> seen;
    for (int r = 0; r < ctl_->GetRecordCount(); ++r) {
        const Variant id = RecordIdOf(r);
        int index = -1;
        if (id.IsNull())
            index = m_.edit == EditKind::Inserting ? m_.EditIndex() : -1;
        else
            index = m_.IndexOf(id.AsInteger());
        if (index == -1 || !seen.insert(index).second) {
            error = "controller record " + std::to_string(r) + " has ID " + DsShow(id) + ", which the model has not (or twice)";
            return {};
        }
        order.push_back(index);
    }
    if (static_cast<int>(order.size()) != m_.Count())
        error = "the controller has " + std::to_string(order.size()) + " records, the model " + std::to_string(m_.Count());
    return order;
}

Model DsSession::ViewModel(const std::vector<int>& order) const
{
    Model vm = m_;
    vm.records.clear();
    const int edited = m_.EditIndex();
    for (int index : order) {
        vm.records.push_back(m_.At(index));
        if (index == edited) {
            for (int item = 0; item < kItems; ++item) vm.records.back().cells[item] = layout_.cells[item];
            vm.records.back().written = layout_.written;
        }
    }
    return vm;
}

std::vector<int> DsSession::ShownRows(const Model& vm) const
{
    std::vector<int> rows = vm.Rows();
    if (!editShown_ && vm.edit != EditKind::None) std::erase(rows, vm.EditIndex());
    return rows;
}

DsView DsSession::Observe(const Model& vm, std::string& error) const
{
    DsView v;
    const std::vector<Group> groups = vm.Groups(ShownRows(vm));
    const int rows = ctl_->GetRowCount();
    const int levels = static_cast<int>(vm.grouping.size());
    int row = 0;
    const auto recordId = [&vm](int r) { return "r" + std::to_string(vm.At(r).id); };
    std::function<void(const Group&)> walk = [&](const Group& g) {
        if (!error.empty()) return;
        // A group the controller has no row left for: its rows are counted
        // (fewer rows than the groups show is a finding too).
        if (row >= rows) {
            ++row;
            return;
        }
        const TcxRowInfo info = ctl_->GetRowInfo(row);
        const Group* first = &g;
        while (!first->children.empty()) first = &first->children.front();
        if (info.Level != g.level || info.RecordIndex != first->records.front())
            error = "row " + std::to_string(row) + " is not group " + g.key;
        v.ids.push_back("g" + g.key);
        v.records.push_back(info.RecordIndex);
        ++row;
        if (!info.Expanded) {
            if (error.empty()) error = CheckHidden(g, ctl_->Groups().GetDataGroupIndexByRowIndex(row - 1));
            return;
        }
        v.expanded.insert(g.key);
        for (int r : g.records) {
            if (!error.empty()) return;
            if (row >= rows) {
                ++row;
                continue;
            }
            const TcxRowInfo ri = ctl_->GetRowInfo(row);
            if (ri.Level != levels || ri.RecordIndex != r) error = "row " + std::to_string(row) + " is not record " + recordId(r);
            v.ids.push_back(recordId(r));
            v.records.push_back(ri.RecordIndex);
            ++row;
        }
        for (const Group& child : g.children) walk(child);
    };
    if (groups.empty()) {
        const std::vector<int> want = ShownRows(vm);
        for (; row < rows && error.empty(); ++row) {
            const int record = ctl_->GetRowInfo(row).RecordIndex;
            if (row >= static_cast<int>(want.size()) || want[static_cast<std::size_t>(row)] != record)
                error = "row " + std::to_string(row) + " shows record " + std::to_string(record);
            v.records.push_back(record);
            v.ids.push_back(record >= 0 && record < vm.Count() ? recordId(record) : "r?");
        }
        if (error.empty() && rows != static_cast<int>(want.size()))
            error = std::to_string(rows) + " rows, the model has " + std::to_string(want.size());
    } else {
        for (const Group& g : groups) walk(g);
        if (error.empty() && row != rows) error = std::to_string(rows) + " rows, the groups show " + std::to_string(row);
        // Collapsed groups hide their records' rows, not the records: the
        // controller's shown records, in its order, are the groups' records.
        const std::vector<int> want = ShownRows(vm);
        const int shown = ctl_->GetFilteredRecordCount();
        for (int at = 0; at < shown && error.empty(); ++at)
            if (at >= static_cast<int>(want.size()) || ctl_->GetFilteredRecordIndex(at) != want[static_cast<std::size_t>(at)])
                error = "shown record " + std::to_string(at) + " is " + std::to_string(ctl_->GetFilteredRecordIndex(at)) + ", not the groups' record";
        if (error.empty() && shown != static_cast<int>(want.size()))
            error = std::to_string(shown) + " records shown, the groups hold " + std::to_string(want.size());
    }
    v.focusedRow = ctl_->GetFocusedRowIndex();
    return v;
}

// A collapsed group hides its groups and records, not where they part:
// the controller's groups under it are the model's, each with its records.
std::string DsSession::CheckHidden(const Group& g, int dataGroup) const
{
    const TcxDataControllerGroups& groups = ctl_->Groups();
    const bool innermost = g.children.empty();
    const std::size_t want = innermost ? g.records.size() : g.children.size();
    if (groups.GetChildCount(dataGroup) != static_cast<int>(want))
        return "collapsed group " + g.key + " holds " + std::to_string(groups.GetChildCount(dataGroup)) + " " +
               (innermost ? "records" : "groups") + ", the model " + std::to_string(want);
    for (std::size_t i = 0; i < want; ++i) {
        const int child = static_cast<int>(i);
        if (innermost) {
            if (groups.GetChildRecordIndex(dataGroup, child) != g.records[i])
                return "collapsed group " + g.key + " holds record " + std::to_string(groups.GetChildRecordIndex(dataGroup, child)) +
                       " at " + std::to_string(i) + ", not " + std::to_string(g.records[i]);
        } else if (std::string e = CheckHidden(g.children[i], groups.GetChildDataGroupIndex(dataGroup, child)); !e.empty()) {
            return e;
        }
    }
    return {};
}

std::vector<int> DsSession::RecordsUnderRow(const DsView& v, const Model& vm, int row) const
{
    const std::string& id = v.ids[static_cast<std::size_t>(row)];
    std::vector<int> result;
    if (id[0] == 'r') return {m_.IndexOf(std::stoi(id.substr(1)))};
    std::function<void(const std::vector<Group>&)> collect = [&](const std::vector<Group>& groups) {
        for (const Group& g : groups) {
            const bool inside = ("g" + g.key) == id || g.key.rfind(id.substr(1) + "/", 0) == 0;
            if (inside && g.children.empty())
                for (int r : g.records) result.push_back(m_.IndexOf(vm.At(r).id));
            collect(g.children);
        }
    };
    collect(vm.Groups(ShownRows(vm)));
    return result;
}

int DsSession::NearestRow(const DsView& v, int row) const
{
    const int rows = static_cast<int>(v.ids.size());
    const auto level = [&](int r) {
        const std::string& id = v.ids[static_cast<std::size_t>(r)];
        return id[0] == 'r' ? -1 : static_cast<int>(std::count(id.begin(), id.end(), '/'));
    };
    if (m_.grouping.empty()) return row + 1 < rows ? row + 1 : std::max(row - 1, 0);
    if (row + 1 < rows && level(row + 1) == level(row)) return row + 1;
    if (row > 0 && level(row - 1) == level(row)) return row - 1;
    if (row == rows - 1) return std::max(row - 1, 0);
    return row + 1;
}

// The record a deletion of the focused row (or of the selection) hands the
// focus to, by the controller's record numbers as last checked: the nearest
// row's record (the focused row's own where the selection goes without it).
// The focused record going alone steps back to the record before it when it
// is that record; of several going, the next record that stays takes it.
// The controller follows it by its key through the data set's reload.
std::string DsSession::HeirOfDeletion(const Call& call, const DsView& before) const
{
    const int f = before.focusedRow;
    bool focusedSelected = false;
    for (int i = 0; i < ctl_->GetSelectedCount(); ++i) focusedSelected = focusedSelected || ctl_->GetSelectedRowIndex(i) == f;
    const bool keepFocused = multi_ && call.kind == Kind::DeleteSelection && !focusedSelected;
    const int nearest = before.records[static_cast<std::size_t>(keepFocused ? f : NearestRow(before, f))];
    const int focused = before.records[static_cast<std::size_t>(f)];
    const bool single = call.kind == Kind::DeleteFocused ? before.ids[static_cast<std::size_t>(f)][0] == 'r' : !multi_;
    int heir = nearest;
    if (single) {
        if (nearest == focused) heir = focused - 1;
    } else {
        const auto goes = [&](int record) { return doomed_.count(lastView_.At(record).id) > 0; };
        while (heir < lastView_.Count() && goes(heir)) ++heir;
    }
    if (heir < 0 || heir >= lastView_.Count()) return "*";
    const int id = lastView_.At(heir).id;
    const std::vector<int> shown = ShownRows(lastView_);
    if (id >= kPendingId || doomed_.count(id) || !std::count(shown.begin(), shown.end(), heir)) return "*";
    return "r" + std::to_string(id);
}

// The model's side of the call, before it runs; the exception it predicts.
std::string DsSession::Predict(const Call& call, DsExpect& e)
{
    Model& m = m_;
    const DsView& before = view_;
    const bool locked = lock_ > 0;
    const std::string focused = before.Focused();
    e.focus = locked || focusLoose_ ? "*" : (focused == "none" ? "~" : (focused[0] == 'r' ? focused : "*"));
    bool cancelKeepsRow = false;
    const int rows = static_cast<int>(before.ids.size());
    const auto pick = [&](int target) {
        // Focusing no row is refused while the data set follows the focus.
        if (locked || target == before.focusedRow || target == -1) return;
        // The data set moves (settling its pending change) only to another
        // record than its cursor's.
        const int record = before.records[static_cast<std::size_t>(target)];
        const int id = record >= 0 && record < lastView_.Count() ? lastView_.At(record).id : -1;
        if (id == -1 || CursorIndex() < 0 || m.At(CursorIndex()).id != id) ResolvePending();
        e.focus = target == -1 ? "none" : before.ids[static_cast<std::size_t>(target)];
        if (e.focus[0] == 'r' && m.IndexOf(std::stoi(e.focus.substr(1))) == -1) e.focus = "*";
        // The row number picked shows what it showed before the post: a
        // group row is found again by its record and level.
        if (target != -1 && e.focus[0] == 'g') {
            e.focus = "*";
            if (id != -1 && id < kPendingId) {
                e.pickedId = id;
                e.pickedLevel = static_cast<int>(std::count(before.ids[static_cast<std::size_t>(target)].begin(),
                                                            before.ids[static_cast<std::size_t>(target)].end(), '/'));
            }
        }
    };
    // Out of sync the controller changes no record, and the data set's
    // changes and moves leave the focus on its record.
    const std::string stays = focused != "none" && focused[0] == 'r' ? focused : "*";
    if (!sync_) {
        switch (call.kind) {
        case Kind::Edit: case Kind::SetEditValue: case Kind::Insert: case Kind::Append:
        case Kind::DeleteFocused: case Kind::DeleteSelection:
            return {};
        // Out of sync nothing refuses a focus on no row.
        case Kind::FocusRow:
        case Kind::FocusRecord:
            if (call.a == -1 && !locked) e.focus = "none";
            if (call.a < -1 && call.kind == Kind::FocusRow && !locked) e.focus = "none";
            break;
        case Kind::DsAppend: case Kind::DsSet: case Kind::DsMove: case Kind::DsInsert: case Kind::DsHidden:
            e.focus = locked ? "*" : stays;
            break;
        // Deleted, the focused record leaves no record to stay on.
        case Kind::DsDelete: {
            const bool gone = m.Count() > 0 && stays == RecordId(std::clamp(call.a, 0, m.Count() - 1));
            e.focus = locked || gone ? "*" : stays;
            break;
        }
        default: break;
        }
    }
    switch (call.kind) {
    case Kind::Edit:
        if (m.edit == EditKind::None) {
            if (ds_->IsEmpty()) {
                NewRecordAt(0);
                e.focus = "*";
            } else {
                EditAt(CursorIndex());
            }
        }
        break;
    case Kind::SetEditValue:
        if (m.edit == EditKind::None) {
            if (ds_->IsEmpty()) {
                NewRecordAt(0);
                e.focus = "*";
            } else {
                EditAt(CursorIndex());
            }
        }
        // A cursor the model cannot place is judged by the checks after.
        if (m.EditIndex() < 0) break;
        m.SetCell(m.EditIndex(), call.a, DsCell(call.a, call.b));
        m.modified = true;
        break;
    case Kind::Post: PostPending(); break;
    case Kind::DsCancel: {
        const bool inserting = m.edit == EditKind::Inserting;
        const int at = CursorIndex();
        // A cancelled edit restores values that may move or hide the row.
        if (m.edit == EditKind::Editing) e.focus = "*";
        CancelPending();
        if (inserting) CancelFocus(call, at, e);
        break;
    }
    case Kind::Cancel:
        if (m.edit == EditKind::Inserting) CancelFocus(call, -1, e);
        // With smart refresh the controller's own cancel focuses the row it
        // left where the restored values sort the record back into a closed
        // group: that row then shows the group, which holds the record and
        // stays closed as nobody opened it.
        cancelKeepsRow = smart_ && m.edit == EditKind::Editing && !locked;
        CancelPending();
        break;
    case Kind::Insert:
    case Kind::Append: {
        if (!ds_->Active()) break;
        // The controller adds its record at the focused record (record 0
        // when none is focused), pinned before it, with its group values;
        // the data set inserts at its cursor, or appends.
        int baseId = -1;
        const int focusedRecord = ctl_->GetFocusedRecordIndex();
        const int baseRecord = focusedRecord >= 0 && focusedRecord < ctl_->GetRecordCount() ? focusedRecord : 0;
        if (baseRecord < ctl_->GetRecordCount()) {
            const Variant id = RecordIdOf(baseRecord);
            baseId = id.IsNull() ? m.editId : id.AsInteger();
        }
        int at = CursorIndex();
        const bool pending = m.edit != EditKind::None;
        const bool dropped = m.edit == EditKind::Inserting && !m.modified;
        // The base record by place: posting a new record gives it its ID.
        int baseIndex = m.IndexOf(baseId);
        // The focus on a dropped new record moves with the data set's
        // cursor, to a record the model does not foresee: the place the
        // controller gives the new record is taken.
        adoptPin_ = dropped && baseIndex == m.EditIndex();
        // The data set inserts at that record too, where the cursor went.
        if (adoptPin_) placeUnknown_ = call.kind == Kind::Insert;
        if (adoptPin_) baseIndex = -1;
        if (dropped && baseIndex > m.EditIndex()) --baseIndex;
        ResolvePending();
        baseId = baseIndex == -1 ? -1 : m.At(baseIndex).id;
        if (dropped) at = std::clamp(at, 0, std::max(m.Count() - 1, 0));
        at = call.kind == Kind::Append ? m.Count() : std::clamp(at, 0, m.Count());
        const int base = m.IndexOf(baseId);
        // So does a post the filter then hides the focused record of.
        const std::vector<int> shown = m.Rows();
        // The record a dropped new record leaves the cursor on may be one
        // the filter hides: the controller takes the cursor back to its
        // focus, and the data set inserts there.
        if (dropped && call.kind == Kind::Insert && at < m.Count() && !std::count(shown.begin(), shown.end(), at))
            placeUnknown_ = true;
        if (pending && base != -1 && !std::count(shown.begin(), shown.end(), base)) {
            adoptPin_ = true;
            // The post refocused, moving the data set's cursor: where the
            // data set inserts (at its cursor) is read as it inserts.
            placeUnknown_ = call.kind == Kind::Insert;
        }
        // Where no row was focused, the settling may give the first row
        // the focus (and the data set's cursor) first.
        if (pending && focusedRecord < 0 && !locked && call.kind == Kind::Insert) adoptPin_ = placeUnknown_ = true;
        if (!locked && !adoptPin_ && base == -1 && baseId != -1) e.focus = "*";
        NewRecordAt(at);
        if (base != -1) {
            const int from = m.IndexOf(baseId);
            m.pinnedLast = false;
            m.anchorId = baseId;
            for (int item : m.grouping) m.SetCell(at, item, m.At(from).cells[item]);
        } else {
            for (int item : m.grouping) m.SetCell(at, item, Cell{});
        }
        if (!m.grouping.empty()) m.modified = true;
        // Appended, the record stays on the last row until it is posted; it
        // takes the group values of the last row's record, which are read.
        if (call.kind == Kind::Append) {
            m.pinnedLast = true;
            m.anchorId = -1;
            adoptValues_ = !m.grouping.empty();
        }
        layout_ = m.At(at);
        if (e.focus != "*") e.focus = locked ? "*" : "r" + std::to_string(m.editId);
        break;
    }
    case Kind::DeleteFocused:
    case Kind::DeleteSelection: {
        // What goes is read from the data set afterwards (Settle): it must
        // be what the focused row, or the selection, holds.
        e.focus = "*";
        doomed_.clear();
        if (locked || m.Count() == 0) break;
        if (call.kind == Kind::DeleteSelection && multi_) {
            for (int i = 0; i < ctl_->GetSelectedCount(); ++i) {
                const int row = ctl_->GetSelectedRowIndex(i);
                if (row < 0 || row >= rows) continue;
                for (int r : RecordsUnderRow(before, lastView_, row)) doomed_.insert(r == -1 ? -1 : m.At(r).id);
            }
            expectDoomed_ = true;
            if (m.edit == EditKind::None && before.focusedRow != -1 && !doomed_.empty()) e.focus = HeirOfDeletion(call, before);
            break;
        }
        if (before.focusedRow == -1) {
            expectDoomed_ = true;
            break;
        }
        const std::vector<int> under = call.kind == Kind::DeleteFocused
                                           ? RecordsUnderRow(before, lastView_, before.focusedRow)
                                           : std::vector<int>{m_.IndexOf(lastView_.At(before.records[static_cast<std::size_t>(before.focusedRow)]).id)};
        for (int r : under) doomed_.insert(r == -1 ? -1 : m.At(r).id);
        expectDoomed_ = true;
        // With a change pending the data set settles it first, which may
        // move records: only a nearest record row that stays is foretold.
        const std::string nearest = before.ids[static_cast<std::size_t>(NearestRow(before, before.focusedRow))];
        if (m.edit == EditKind::None)
            e.focus = HeirOfDeletion(call, before);
        else if (nearest[0] == 'r' && !doomed_.count(std::stoi(nearest.substr(1))))
            e.focus = nearest;
        break;
    }
    case Kind::FocusRow: pick(std::clamp(call.a, -1, rows - 1)); break;
    case Kind::GotoNext: pick(rows == 0 ? -1 : std::min(before.focusedRow + 1, rows - 1)); break;
    case Kind::GotoPrev: pick(rows == 0 ? -1 : std::max(before.focusedRow - 1, 0)); break;
    case Kind::FocusRecord: {
        if (call.a < -1 || call.a >= ctl_->GetRecordCount()) return "RecordIndex out of range";
        if (locked) break;
        // A record index of the controller's own order.
        const int index = call.a >= 0 && call.a < lastView_.Count() ? m.IndexOf(lastView_.At(call.a).id) : -1;
        // The filter passes it as the rows show it (an edited record as its
        // edit began).
        const std::vector<int> shown = ShownRows(lastView_);
        const bool passes = index >= 0 && std::count(shown.begin(), shown.end(), call.a) > 0;
        if (!passes) {
            // No record: refused; a record the filter hides: no row.
            if (before.focusedRow == -1 || call.a == -1) break;
            e.focus = "*";
            break;
        }
        const std::string id = RecordId(index);
        if (id == focused) break;
        // Only a move to another record than the cursor's settles the edit.
        if (CursorIndex() != index) ResolvePending();
        e.focus = m.IndexOf(std::stoi(id.substr(1))) == -1 ? "*" : id;
        break;
    }
    case Kind::Sort: {
        int current = 0;
        for (const dcmodel::SortEntry& s : m.sorting)
            if (s.item == call.a) current = s.descending ? 2 : 1;
        if (current == call.b) break;
        PostPending();
        // An item sorted already keeps its place among the sorted items.
        if (call.b == 0)
            std::erase_if(m.sorting, [&](const dcmodel::SortEntry& s) { return s.item == call.a; });
        else if (current != 0)
            for (dcmodel::SortEntry& s : m.sorting) s.descending = s.item == call.a ? call.b == 2 : s.descending;
        else
            m.sorting.push_back({call.a, call.b == 2});
        break;
    }
    case Kind::Group: {
        const auto it = std::find(m.grouping.begin(), m.grouping.end(), call.a);
        const int current = it == m.grouping.end() ? -1 : static_cast<int>(it - m.grouping.begin());
        // A grouped item moved past the end goes last.
        const int to = current != -1 ? std::min(call.b, static_cast<int>(m.grouping.size()) - 1) : call.b;
        if (current == to || (current == -1 && call.b < 0)) break;
        PostPending();
        if (current != -1) m.grouping.erase(m.grouping.begin() + current);
        if (call.b >= 0) m.grouping.insert(m.grouping.begin() + std::min(call.b, static_cast<int>(m.grouping.size())), call.a);
        if (e.focus[0] != 'r') e.focus = "*";
        break;
    }
    case Kind::ClearGrouping:
        if (m.grouping.empty()) break;
        PostPending();
        m.grouping.clear();
        if (e.focus[0] != 'r') e.focus = "*";
        break;
    case Kind::Expand:
        // Inside a bracket the rows are laid out first: the count may differ.
        if (locked) e.mayRaise = kRowRange;
        else if (call.a < 0 || call.a >= ctl_->GetRowCount()) return kRowRange;
        if (call.b == 0) {
            e.focus = locked ? "*" : "holder";
            e.mayResolve = true;
        }
        break;
    case Kind::FullExpand: e.allExpanded = !locked && !m.grouping.empty(); break;
    case Kind::FullCollapse:
        if (m.grouping.empty()) break;
        e.allCollapsed = !locked;
        e.focus = locked ? "*" : "holder";
        e.mayResolve = true;
        break;
    case Kind::Criterion:
        FilterFocus(e);
        ResolvePending();
        m.hasCriterion = true;
        m.criterionOp = static_cast<dcmodel::Op>(call.a);
        m.criterionValue = call.b;
        break;
    case Kind::FilterActive:
        if (m.filterActive == (call.a != 0)) break;
        FilterFocus(e);
        ResolvePending();
        m.filterActive = call.a != 0;
        break;
    case Kind::MultiSelect: multi_ = call.a != 0; break;
    case Kind::SelectRow:
        if (!multi_) break;
        if (locked) e.mayRaise = kRowRange;
        else if (call.a < 0 || call.a >= ctl_->GetRowCount()) return kRowRange;
        break;
    case Kind::SelectAll:
        if (multi_ && !locked) e.selectedAll = 1;
        break;
    case Kind::ClearSelection:
        if (!locked) e.selectedAll = 0;
        break;
    case Kind::SmartRefresh: break;
    case Kind::BeginUpdate:
    case Kind::EndUpdate: break;
    case Kind::DsAppend:
    case Kind::DsInsert: {
        int at = call.kind == Kind::DsAppend ? m.Count() : call.a;
        if (call.kind == Kind::DsInsert) {
            // The cursor goes there first: the pending change is settled.
            ResolvePending();
            if (m.Count() == 0) at = 0;
            at = std::clamp(at, 0, std::max(m.Count() - 1, 0));
            if (!sync_ && at < m.Count() && CursorIndex() != at) NoteRead(m.At(at).id);
        } else {
            ResolvePending();
            at = m.Count();
        }
        NewRecordAt(at);
        m.SetCell(at, kNumber, DsCell(kNumber, call.b));
        m.SetCell(at, dcmodel::kText, DsCell(dcmodel::kText, call.c));
        m.modified = true;
        PostPending();
        // The controller took the new record as its own and focused it.
        if (sync_) e.focus = locked ? "*" : RecordId(at);
        break;
    }
    case Kind::DsDelete: {
        ResolvePending();
        if (m.Count() == 0) break;
        const int at = std::clamp(call.a, 0, m.Count() - 1);
        if (!sync_ && CursorIndex() != at) NoteRead(m.At(at).id);
        m.records.erase(m.records.begin() + at);
        NoteWhole();
        if (sync_) e.focus = locked || m.Count() == 0 ? (m.Count() == 0 ? "~" : "*") : "cursor" + RecordId(std::min(at, m.Count() - 1)).substr(1) + "@-1";
        else if (m.Count() == 0) e.focus = "~";
        break;
    }
    case Kind::DsMove: {
        // A new record posted by the move takes its ID. A step from where
        // the cursor is cannot be foreseen when the move settles a pending
        // change first: an untouched new record is dropped, and a post may
        // give a controller without a focused row its first row.
        const int cursor = CursorIndex();
        const int picked = m.Count() == 0 ? -1 : std::clamp(call.b, 0, m.Count() - 1);
        const bool dropped = m.edit != EditKind::None;
        const int before = m.Count();
        ResolvePending();
        const auto idAt = [&](int index) { return index < 0 || index >= m.Count() || m.Count() != before ? -1 : m.At(index).id; };
        moveFromId_ = idAt(cursor);
        locateId_ = idAt(picked);
        moveToId_ = -1;
        const int count = m.Count();
        const int from = m.IndexOf(moveFromId_);
        if (count > 0) {
            if (call.a == 0) moveToId_ = m.At(0).id;
            if (call.a == 1) moveToId_ = m.At(count - 1).id;
            if (call.a == 2 && !dropped && from != -1) moveToId_ = m.At(std::min(from + 1, count - 1)).id;
            if (call.a == 3 && !dropped && from != -1) moveToId_ = m.At(std::max(from - 1, 0)).id;
            if (call.a == 4 && m.IndexOf(locateId_) != -1) moveToId_ = locateId_;
        }
        // The controller takes the cursor back from a record its filter
        // hides.
        const std::vector<int> shown = m.Rows();
        if (moveToId_ != -1 && !std::count(shown.begin(), shown.end(), m.IndexOf(moveToId_))) moveToId_ = -1;
        // Where the focus goes is judged once the cursor landed.
        if (sync_) e.focus = locked ? "*" : "moved";
        break;
    }
    case Kind::DsSet: {
        ResolvePending();
        if (m.Count() == 0) break;
        const int at = std::clamp(call.a, 0, m.Count() - 1);
        // The level the focus keeps: the focused row's when the cursor
        // stands there already, else the one moving the cursor there gives.
        int level = 99;
        if (!locked) {
            const std::string id = RecordId(at);
            const bool there = CursorIndex() == at;
            const std::string row = there ? before.Focused() : CursorFocus(lastView_, m.At(at).id, -1);
            if (row[0] == 'g') level = static_cast<int>(std::count(row.begin(), row.end(), '/'));
            if (there && row == "none") level = -1;
        }
        // Out of sync the data set's own changes, and its moves that it
        // announces as changes, read the cursor's record again.
        if (!sync_ && CursorIndex() != at) NoteRead(m.At(at).id);
        m.SetCell(at, call.b, DsCell(call.b, call.c));
        NoteRead(m.At(at).id);
        if (sync_) e.focus = locked ? "*" : "cursor" + RecordId(at).substr(1) + "@" + std::to_string(level);
        break;
    }
    case Kind::DsHidden: {
        // The controls learn of the change once enabled, the cursor back
        // where it was: the focus stays on its record, at the level of the
        // row it was on.
        const int back = CursorIndex();
        const std::string row = before.Focused();
        const int level = row == "none" ? -1 : (row[0] == 'g' ? static_cast<int>(std::count(row.begin(), row.end(), '/')) : 99);
        m.SetCell(std::clamp(call.a, 0, m.Count() - 1), call.b, DsCell(call.b, call.c));
        // Told nothing of the change, the controller reads every record;
        // out of sync, where the change was the record the cursor is back
        // on, only that record.
        if (sync_ || back < 0 || back != std::clamp(call.a, 0, m.Count() - 1))
            NoteWhole();
        else
            NoteRead(m.At(back).id);
        if (sync_) e.focus = locked || back < 0 ? "*" : "cursor" + RecordId(back).substr(1) + "@" + std::to_string(level);
        break;
    }
    case Kind::KeyFields: break;
    case Kind::TypeFilter:
        // The edited record stays through the filter; laid out again, it
        // is grouped by the values it holds now, still at its pinned place
        // (groups the filter took away come back closed). One another
        // filter hid as its edit began had no place to keep: it takes the
        // place its values give it among the others.
        layout_ = m.At(m.EditIndex());
        if (!editShown_) {
            m.pinnedLast = false;
            m.anchorId = -1;
        }
        editShown_ = true;
        break;
    case Kind::SyncMode: {
        // Back in sync the focus goes to the data set's cursor's record
        // (the group row that record starts, as a move of the cursor
        // gives); off, it stays.
        const bool on = call.a != 0;
        const int cursor = CursorIndex();
        if (on && !sync_ && !locked && cursor >= 0 && cursor < m.Count()) {
            const int record = ctl_->GetFocusedRecordIndex();
            const bool there = record >= 0 && record < lastView_.Count() && lastView_.At(record).id == m.At(cursor).id;
            if (!there) e.focus = "cursor" + RecordId(cursor).substr(1) + "@-1";
        }
        if (on && !sync_ && cursor < 0) e.focus = "*";
        break;
    }
    }
    if (e.focus.rfind("edited", 0) == 0) {
        const int index = m.IndexOf(std::stoi(e.focus.substr(6)));
        const std::vector<int> shown = m.Rows();
        e.focus = index != -1 && std::count(shown.begin(), shown.end(), index) ? "cursor" + e.focus.substr(6) + "@-1" : "*";
    }
    e.holderOk = (call.kind >= Kind::DsAppend && call.kind != Kind::DsMove) || cancelKeepsRow;
    // Inside a bracket a move may settle the pending change.
    if (locked && (call.kind == Kind::FocusRow || call.kind == Kind::FocusRecord || call.kind == Kind::GotoNext ||
                   call.kind == Kind::GotoPrev))
        e.mayResolve = true;
    // A focus on a record the filter hides cannot be.
    if (e.focus.rfind("cursor", 0) == 0 || (e.focus.size() > 1 && e.focus[0] == 'r')) {
        const int index = m.IndexOf(std::stoi(e.focus.substr(e.focus[0] == 'r' ? 1 : 6)));
        const std::vector<int> shown = m.Rows();
        if (index == -1 || !std::count(shown.begin(), shown.end(), index)) e.focus = "*";
    }
    return {};
}

// A filter that shows rows again where none was focused: the first row
// takes the focus, or, where a record was edited, that record (its row or
// the group row it starts), once the filter shows it.
void DsSession::FilterFocus(DsExpect& e)
{
    if (e.focus != "~" || m_.edit == EditKind::None || m_.edit == EditKind::Inserting) return;
    e.focus = "edited" + std::to_string(m_.editId);
}

void DsSession::Execute(const Call& call)
{
    TcxDBDataController& c = *ctl_;
    hostlib::TMemDataSet& ds = *ds_;
    const auto write = [&ds](const Call& w) {
        ds.FieldByName("N")->SetValue(DsVariant(DsCell(kNumber, w.b)));
        ds.FieldByName("T")->SetValue(DsVariant(DsCell(dcmodel::kText, w.c)));
    };
    switch (call.kind) {
    case Kind::Edit: c.Edit(); break;
    case Kind::SetEditValue: c.SetEditValue(call.a, DsVariant(DsCell(call.a, call.b)), evsValue); break;
    case Kind::Post: c.Post(); break;
    case Kind::Cancel: c.Cancel(); break;
    case Kind::Insert: c.Insert(); break;
    case Kind::Append: c.Append(); break;
    case Kind::DeleteFocused: c.DeleteFocused(); break;
    case Kind::DeleteSelection: c.DeleteSelection(); break;
    case Kind::FocusRow: c.ChangeFocusedRowIndex(call.a); break;
    case Kind::FocusRecord: c.ChangeFocusedRecordIndex(call.a); break;
    case Kind::GotoNext: c.GotoNext(); break;
    case Kind::GotoPrev: c.GotoPrev(); break;
    case Kind::Sort: c.ChangeSorting(call.a, static_cast<TcxDataSortOrder>(call.b)); break;
    case Kind::Group: c.Groups().ChangeGrouping(call.a, call.b); break;
    case Kind::ClearGrouping: c.Groups().ClearGrouping(); break;
    case Kind::Expand: c.Groups().ChangeExpanding(call.a, call.b != 0, call.c != 0); break;
    case Kind::FullExpand: c.Groups().FullExpand(); break;
    case Kind::FullCollapse: c.Groups().FullCollapse(); break;
    case Kind::Criterion: {
        static const TcxFilterOperatorKind kinds[] = {foGreater, foLess, foEqual, foNotEqual};
        TcxDataFilterCriteria& filter = c.Filter();
        filter.BeginUpdate();
        filter.Clear();
        filter.AddItem(nullptr, c.GetItem(kNumber), kinds[call.a], Variant(call.b), std::to_string(call.b));
        filter.EndUpdate();
        break;
    }
    case Kind::FilterActive: c.Filter().SetActive(call.a != 0); break;
    case Kind::MultiSelect: c.SetMultiSelect(call.a != 0); break;
    case Kind::SelectRow: c.ChangeRowSelection(call.a, call.b != 0); break;
    case Kind::SelectAll: c.SelectAll(); break;
    case Kind::ClearSelection: c.ClearSelection(); break;
    case Kind::SmartRefresh: c.DataModeController().SetSmartRefresh(call.a != 0); break;
    case Kind::DsCancel: ds_->Cancel(); break;
    case Kind::BeginUpdate: c.BeginUpdate(); break;
    case Kind::EndUpdate: c.EndUpdate(); break;
    case Kind::DsAppend:
        ds.Append();
        write(call);
        ds.Post();
        break;
    case Kind::DsInsert:
        ds.SetRecNo(call.a + 1);
        ds.Insert();
        write(call);
        ds.Post();
        break;
    case Kind::DsDelete:
        ds.SetRecNo(call.a + 1);
        if (ds.RecordCount() > 0) ds.Delete();
        break;
    case Kind::DsMove:
        switch (call.a) {
        case 0: ds.First(); break;
        case 1: ds.Last(); break;
        case 2: ds.Next(); break;
        case 3: ds.Prior(); break;
        default: ds.Locate("ID", Variant(locateId_)); break;
        }
        break;
    case Kind::DsSet:
        ds.SetRecNo(call.a + 1);
        if (ds.RecordCount() == 0) break;
        ds.Edit();
        ds.FieldByName(kFields[call.b])->SetValue(DsVariant(DsCell(call.b, call.c)));
        ds.Post();
        break;
    case Kind::SyncMode: c.DataModeController().SetSyncMode(call.a != 0); break;
    case Kind::DsHidden: {
        ds.DisableControls();
        struct Enable {
            hostlib::TDataSet& ds;
            ~Enable() { ds.EnableControls(); }
        } enable{ds};
        const Variant back = ds.FieldByName("ID")->Value();
        ds.SetRecNo(call.a + 1);
        ds.Edit();
        ds.FieldByName(kFields[call.b])->SetValue(DsVariant(DsCell(call.b, call.c)));
        ds.Post();
        ds.Locate("ID", back);
        break;
    }
    case Kind::TypeFilter:
        c.SetIncrementalFilter(dcmodel::kText, std::string(1, static_cast<char>('a' + call.a)));
        c.ResetIncrementalFilter();
        break;
    case Kind::KeyFields:
        c.SetKeyFieldNames(call.a != 0 ? "ID" : "");
        // Without keys the records are told apart by a column of their IDs.
        if (call.a == 0 && !keyless_) ctl_->AddColumn("ID");
        keyless_ = call.a == 0;
        break;
    }
}

// What the data set did that the model could not foretell: which records a
// delete took, and how a collapse settled a pending change.
std::string DsSession::Settle(const Call& call)
{
    Model& m = m_;
    const bool deleting = call.kind == Kind::DeleteFocused || call.kind == Kind::DeleteSelection;
    if (deleting) {
        std::set<int> gone;
        for (const Record& r : m.records)
            if (r.id < kPendingId && ds_->Lookup("ID", Variant(r.id), "ID").IsNull()) gone.insert(r.id);
        if (m.edit != EditKind::None && ds_->State() == hostlib::dsBrowse) {
            if (m.edit == EditKind::Inserting) {
                int largest = 0;
                for (const Record& r : m.records)
                    if (r.id < kPendingId) largest = std::max(largest, r.id);
                // The new record is posted or dropped before the delete,
                // which may take it too: which one, the data set tells.
                const bool kept = !ds_->Lookup("ID", Variant(largest + 1), "ID").IsNull();
                if (kept || insertPosted_) {
                    PostPending();
                    if (!kept) m.records.erase(m.records.begin() + m.IndexOf(largest + 1));
                } else {
                    CancelPending();
                }
            } else if (gone.count(m.editId)) {
                // Posted first where it changed (the delete then takes it).
                if (editPosted_) {
                    PostPending();
                } else {
                    mayReadDropped_ = m.editId;
                    m.EndEdit();
                }
            } else {
                ResolvePending();
            }
        }
        if (!gone.empty()) NoteWhole();
        std::erase_if(m.records, [&gone](const Record& r) { return gone.count(r.id) > 0; });
        const bool strict = expectDoomed_;
        expectDoomed_ = false;
        if (strict) {
            std::set<int> want;
            for (int id : doomed_)
                if (id < kPendingId) want.insert(id);
            const bool ok = call.kind == Kind::DeleteFocused ? gone == want
                                                             : std::includes(want.begin(), want.end(), gone.begin(), gone.end());
            if (!ok) {
                std::string text = "deleted";
                for (int id : gone) text += " r" + std::to_string(id);
                text += ", the focus or selection holds";
                for (int id : want) text += " r" + std::to_string(id);
                return text;
            }
        }
    }
    return {};
}

// The cursor the application moved is where the model foresaw, and the
// focus follows it: to its record's row, or the group row that record
// starts (the focused row's level where the cursor stayed).
std::string DsSession::SettleMove(DsExpect& e)
{
    const int cursor = CursorIndex();
    const int id = cursor >= 0 && cursor < m_.Count() ? m_.At(cursor).id : -1;
    if (moveToId_ != -1 && id != moveToId_)
        return "the data set moved to r" + std::to_string(id) + ", not r" + std::to_string(moveToId_);
    if (e.focus != "moved") return {};
    // Where the controller took the cursor back from a record its filter
    // hides, the cursor came and went: which row of it the focus takes is
    // not told.
    const std::vector<int> shown = m_.Rows();
    if (id == -1 || moveToId_ == -1 || !std::count(shown.begin(), shown.end(), cursor)) {
        e.focus = "*";
        return {};
    }
    int level = -1;
    if (id == moveFromId_) {
        const std::string row = view_.Focused();
        level = row == "none" ? -1 : (row[0] == 'g' ? static_cast<int>(std::count(row.begin(), row.end(), '/')) : 99);
    }
    e.focus = "cursor" + std::to_string(id) + "@" + std::to_string(level);
    return {};
}

void DsSession::RepinEdited(const Model& vm, bool stored)
{
    // The controller pins the edit it takes up among the rows of the
    // records read: one the filter hid by its own values had no place
    // there and, kept only for being edited, takes the place its values
    // give it at every layout (as one another filter hid as its edit began).
    // Records read as stored place an edit of a record shown before by
    // the values it had as the edit began.
    Model unpinned = vm;
    if (stored) {
        Record& r = unpinned.records[static_cast<std::size_t>(unpinned.EditIndex())];
        std::copy(std::begin(m_.saved.cells), std::end(m_.saved.cells), std::begin(r.cells));
        r.written = m_.saved.written;
    }
    if (!unpinned.Passes(unpinned.At(unpinned.EditIndex()))) {
        m_.pinnedLast = false;
        m_.anchorId = -1;
        return;
    }
    unpinned.pinnedLast = false;
    unpinned.anchorId = -1;
    const std::vector<int> rows = unpinned.Rows();
    const auto at = std::find(rows.begin(), rows.end(), unpinned.EditIndex());
    m_.pinnedLast = at == rows.end() || at + 1 == rows.end();
    m_.anchorId = m_.pinnedLast ? -1 : vm.At(*(at + 1)).id;
}

void DsSession::AdoptPin(bool withAnchor)
{
    // Its group values come from the record the controller's focus names,
    // which inside the bracket the model leaves to it: they are taken too.
    // An appended record's place is the last row whatever it is.
    Record& r = m_.records[static_cast<std::size_t>(m_.EditIndex())];
    for (int item = 0; item < kItems; ++item) {
        hostlib::TField* field = ds_->FieldByName(kFields[item]);
        r.cells[item] = field->IsNull() ? Cell{} : (item == kNumber ? Cell::Number(field->AsInteger()) : Cell::Text(field->AsString()));
    }
    layout_ = r;
    if (withAnchor) TakePin();
}

// The place the controller pinned its edited or new record at, by the
// record it stands before (none: the last).
void DsSession::TakePin()
{
    const TcxCustomDataProvider& p = ctl_->Provider();
    const int before = p.BeforeRecordAnchor();
    const auto idOf = [this](int record) {
        if (record < 0 || record >= ctl_->GetRecordCount()) return -1;
        const Variant id = RecordIdOf(record);
        return id.IsNull() ? -1 : id.AsInteger();
    };
    int anchor = before == cxNullEditingRecordIndex ? -1 : idOf(before);
    if (anchor != -1 && m_.IndexOf(anchor) == -1) anchor = SurvivorAfter(before);
    m_.pinnedLast = anchor == -1;
    m_.anchorId = anchor;
}

// The new record is pinned before a record the data set lost inside the
// bracket: reading the records at its end, the controller gives that place
// to the next record in its rows' order that the data set still holds, as
// its own deletion does. A record it has not read yet has no key to find
// it by, and with none the new record is the last. The order is the
// controller's records' as they stand (the model's rules over its values).
int DsSession::SurvivorAfter(int record) const
{
    Model held = m_;
    held.records.clear();
    held.edit = EditKind::None;
    held.editId = -1;
    for (int r = 0; r < ctl_->GetRecordCount(); ++r) {
        Record rec;
        const Variant id = RecordIdOf(r);
        rec.id = id.IsNull() ? -1 : id.AsInteger();
        const int known = m_.IndexOf(rec.id);
        rec.written = known == -1 || m_.At(known).written;
        for (int item = 0; item < kItems; ++item) {
            const Variant v = ctl_->GetValue(r, item);
            rec.cells[item] = v.IsNull() ? Cell{} : (item == kNumber ? Cell::Number(v.AsInteger()) : Cell::Text(v.AsString()));
        }
        held.records.push_back(rec);
    }
    const int editing = ctl_->Provider().EditingRecordIndex();
    for (int at = record;;) {
        at = held.NextInOrder(at, editing, editing);
        if (at == -1 || held.At(at).id == -1) return -1;
        if (m_.IndexOf(held.At(at).id) != -1) return held.At(at).id;
    }
}

std::string DsSession::CheckData(const std::vector<int>& order) const
{
    // The data set holds the model's records.
    int posted = 0;
    for (const Record& r : m_.records) {
        if (r.id >= kPendingId) continue;
        ++posted;
        const bool edited = m_.edit != EditKind::None && r.id == m_.editId;
        for (int item = 0; item < kItems && !edited; ++item) {
            const Variant v = ds_->Lookup("ID", Variant(r.id), kFields[item]);
            if (DsShow(v) != r.cells[item].Show())
                return "data set record r" + std::to_string(r.id) + " " + kFields[item] + ": " + DsShow(v) + ", not " + r.cells[item].Show();
        }
    }
    if (ds_->RecordCount() != posted)
        return "the data set has " + std::to_string(ds_->RecordCount()) + " records, the model " + std::to_string(posted);
    if (m_.edit != EditKind::None) {
        const Record& r = m_.At(m_.EditIndex());
        for (int item = 0; item < kItems; ++item) {
            const std::string got = DsShow(ds_->FieldByName(kFields[item])->IsNull() ? Variant::Null() : ds_->FieldByName(kFields[item])->Value());
            if (got != r.cells[item].Show()) return std::string("the data set's edited ") + kFields[item] + ": " + got + ", not " + r.cells[item].Show();
        }
    }
    // The controller's records are the model's, in its order.
    for (int r = 0; r < static_cast<int>(order.size()); ++r)
        for (int item = 0; item < kItems; ++item) {
            const std::string got = DsShow(ctl_->GetValue(r, item));
            const std::string want = m_.At(order[static_cast<std::size_t>(r)]).cells[item].Show();
            if (got != want) return "record " + std::to_string(r) + " (" + RecordId(order[static_cast<std::size_t>(r)]) + ") item " + std::to_string(item) + ": " + got + ", not " + want;
        }
    const TcxDataControllerEditState state = ctl_->GetEditState();
    const std::string got = state.Contains(dceInsert) ? "insert" : (state.Contains(dceEdit) ? "edit" : "none");
    const std::string want = m_.edit == EditKind::Inserting ? "insert" : (m_.edit == EditKind::Editing ? "edit" : "none");
    if (got != want) return "edit state " + got + ", not " + want;
    if (m_.edit != EditKind::None) {
        const int editing = ctl_->Provider().EditingRecordIndex();
        if (editing < 0 || editing >= static_cast<int>(order.size()) || order[static_cast<std::size_t>(editing)] != m_.EditIndex())
            return "editing record " + std::to_string(editing) + ", not " + RecordId(m_.EditIndex());
    }
    return {};
}

// Inside a bracket the records wait for its end, but an edit begun there is
// one record's: the one it reads the data set's values into shows that
// record, and no other record shows it too (taken for another, the record
// edited would be shown twice and its own values gone).
std::string DsSession::CheckEditedOnce() const
{
    const int editing = ctl_->Provider().EditingRecordIndex();
    if (!sync_ || ds_->State() != hostlib::dsEdit || editing < 0 || editing >= ctl_->GetRecordCount()) return {};
    const Variant id = RecordIdOf(editing);
    if (id.IsNull()) return {};
    // A record deleted in the bracket whose ID the data set gave the record
    // edited: the other is that stale copy, gone at the bracket's end.
    if (goneInBracket_.count(id.AsInteger())) return {};
    for (int r = 0; r < ctl_->GetRecordCount(); ++r)
        if (r != editing && DsShow(RecordIdOf(r)) == DsShow(id))
            return "inside the bracket record " + std::to_string(editing) + ", the one edited, and record " + std::to_string(r) +
                   " both show r" + DsShow(id);
    return {};
}

// Where the focus follows the data set's cursor to a record: its own row,
// or, when it comes first in its innermost group, the group row of the
// level focused last (-1: the outermost group that starts with it).
std::string DsSession::CursorFocus(const Model& vm, int id, int level) const
{
    const int index = vm.IndexOf(id);
    const std::string own = "r" + std::to_string(id);
    std::vector<const Group*> chain;
    std::function<bool(const std::vector<Group>&)> find = [&](const std::vector<Group>& groups) {
        for (const Group& g : groups) {
            chain.push_back(&g);
            if (g.children.empty() ? std::count(g.records.begin(), g.records.end(), index) > 0 : find(g.children)) return true;
            chain.pop_back();
        }
        return false;
    };
    const std::vector<Group> groups = vm.Groups(ShownRows(vm));
    if (!find(groups) || chain.back()->records.front() != index) return own;
    // A group row names its first record: it stands for the cursor's only
    // when that is the cursor's.
    const auto starts = [index](const Group* g) {
        while (!g->children.empty()) g = &g->children.front();
        return g->records.front() == index;
    };
    if (level >= 0) {
        if (level >= static_cast<int>(chain.size())) return own;
        const Group* g = chain[static_cast<std::size_t>(level)];
        return starts(g) ? "g" + g->key : own;
    }
    for (const Group* g : chain)
        if (starts(g)) return "g" + g->key;
    return own;
}

// A picked group row whose record still has a row: the focus is on a row
// that holds that record, at the picked level or below it (the data set's
// cursor, moved to the record by the post, may take the focus to the
// record's own row).
std::string DsSession::CheckPickedGroup(const DsExpect& e, const DsView& after, const Model& vm) const
{
    if (e.pickedId == -1 || m_.IndexOf(e.pickedId) == -1 || after.focusedRow == -1) return {};
    const std::string& id = after.ids[static_cast<std::size_t>(after.focusedRow)];
    const std::vector<int> under = RecordsUnderRow(after, vm, after.focusedRow);
    const bool deep = id[0] == 'r' || static_cast<int>(std::count(id.begin(), id.end(), '/')) >= e.pickedLevel;
    if (deep && std::count(under.begin(), under.end(), m_.IndexOf(e.pickedId))) return {};
    // A record the rows no longer show (filtered out) is judged no further.
    bool shown = false;
    for (std::size_t row = 0; row < after.ids.size() && !shown; ++row) {
        const std::vector<int> held = RecordsUnderRow(after, vm, static_cast<int>(row));
        shown = std::count(held.begin(), held.end(), m_.IndexOf(e.pickedId)) > 0;
    }
    if (!shown) return {};
    return "focus on " + id + ", a row without r" + std::to_string(e.pickedId) + ", the picked group row's record";
}

std::string DsSession::CheckFocus(const DsExpect& e, const DsView& after, const Model& vm) const
{
    const int row = after.focusedRow;
    if (row < -1 || row >= static_cast<int>(after.ids.size())) return "focused row " + std::to_string(row);
    if (row != -1 && ctl_->GetFocusedRecordIndex() != after.records[static_cast<std::size_t>(row)])
        return "focused record " + std::to_string(ctl_->GetFocusedRecordIndex()) + " is not the focused row's";
    // The data set stands on the focused record (unless the application
    // put it on a record the filter hides, where the focus cannot follow).
    const int focusedRecord = ctl_->GetFocusedRecordIndex();
    if (sync_ && row != -1 && focusedRecord >= 0 && m_.edit != EditKind::Inserting) {
        const int cursor = CursorIndex();
        const std::vector<int> shown = m_.Rows();
        const bool cursorShown = cursor >= 0 && std::count(shown.begin(), shown.end(), cursor) > 0;
        const int want = vm.At(focusedRecord).id;
        if (cursorShown && m_.At(cursor).id != want)
            return "the data set stands on r" + std::to_string(m_.At(cursor).id) + ", the focus on r" + std::to_string(want);
    }
    const std::string got = after.Focused();
    if (std::string g = CheckPickedGroup(e, after, vm); !g.empty()) return g;
    std::string want = e.focus;
    if (want == "#row") {
        const int rowCount = static_cast<int>(after.ids.size());
        want = rowCount == 0 ? "none" : after.ids[static_cast<std::size_t>(std::min(e.cancelRow, rowCount - 1))];
        return got == want ? std::string() : "focus on " + got + ", not " + want + " (row " + std::to_string(e.cancelRow) + " clamped)";
    }
    if (want == "*") return {};
    int cursorId = -1;
    if (e.holderOk && want.size() > 1 && want[0] == 'r') cursorId = std::stoi(want.substr(1));
    if (want.rfind("cursor", 0) == 0) {
        const std::size_t at = want.find('@');
        cursorId = std::stoi(want.substr(6, at - 6));
        want = CursorFocus(vm, std::stoi(want.substr(6, at - 6)), std::stoi(want.substr(at + 1)));
    }
    if (want == "holder") {
        const std::string was = view_.Focused();
        if (was == "none" || was[0] != 'r') return {};
        if (std::count(after.ids.begin(), after.ids.end(), was)) {
            want = was;
        } else {
            want = "*";
            const int index = vm.IndexOf(std::stoi(was.substr(1)));
            std::function<bool(const std::vector<Group>&)> find = [&](const std::vector<Group>& groups) {
                for (const Group& g : groups) {
                    const bool holds = g.children.empty() ? std::count(g.records.begin(), g.records.end(), index) > 0 : find(g.children);
                    if (!holds) continue;
                    if (std::count(after.ids.begin(), after.ids.end(), "g" + g.key) && !after.expanded.count(g.key)) want = "g" + g.key;
                    return true;
                }
                return false;
            };
            find(vm.Groups(ShownRows(vm)));
            if (want == "*") return {};
        }
    }
    if (want == "~") {
        // Where no row had the focus, it comes to the first row, or follows
        // the data set's cursor to its record's row (or a group row it starts).
        const int cursor = CursorIndex();
        const int record = row == -1 ? -1 : after.records[static_cast<std::size_t>(row)];
        const bool onCursor = cursor >= 0 && record >= 0 && record < vm.Count() && vm.At(record).id == m_.At(cursor).id;
        return got == "none" || row == 0 || onCursor ? std::string() : "focus on " + got + ", not none, the first row or the cursor's";
    }
    // The application moved the data set to a record: the focus holds it,
    // on its own row or on a group row whose group holds it.
    if (e.holderOk && got != "none" && cursorId != -1)
        for (int r : RecordsUnderRow(after, vm, row))
            if (r != -1 && m_.At(r).id == cursorId) return {};
    if (want[0] == 'g' && !std::count(after.ids.begin(), after.ids.end(), want)) return {};
    return got == want ? std::string() : "focus on " + got + ", not " + want;
}

std::string DsSession::Check(const DsExpect& e, DsView& after)
{
    std::string error;
    const std::vector<int> order = ControllerOrder(error);
    if (!error.empty()) return "data: " + error;
    if (std::string d = CheckData(order); !d.empty()) return "data: " + d;
    Model vm = ViewModel(order);
    after = Observe(vm, error);
    if (!error.empty() && closedEditing_) {
        layout_ = m_.At(m_.EditIndex());
        editShown_ = true;
        // Where the bracket's end read the records again, the edited record
        // is pinned afresh: an edit of a record the controller had read
        // where its stored values give it, one it had not (or could not
        // know again by its index, without keys) where its edit's values do.
        for (int attempt = 0; attempt < 3 && !error.empty(); ++attempt) {
            if (attempt > 0) {
                if (m_.edit != EditKind::Editing) break;
                RepinEdited(vm, attempt == 1);
            }
            std::string again;
            vm = ViewModel(order);
            after = Observe(vm, again);
            if (again.empty()) error.clear();
        }
    }
    if (!error.empty()) return "rows: " + error;
    if (e.allExpanded && after.expanded.size() != 0 && after.ids.size() != static_cast<std::size_t>(vm.Count()) + 0) {
        // every group expanded: every record row shown
        const std::vector<int> rows = ShownRows(vm);
        const int records = static_cast<int>(std::count_if(after.ids.begin(), after.ids.end(), [](const std::string& id) { return id[0] == 'r'; }));
        if (records != static_cast<int>(rows.size())) return "expansion: not every group expanded";
    }
    if (e.allCollapsed && !after.expanded.empty()) return "expansion: not every group collapsed";
    if (std::string f = CheckFocus(e, after, vm); !f.empty()) return "focus: " + f;
    if (judgeClosed_)
        if (std::string g = CheckGroupsLeftClosed(after, vm); !g.empty()) return "expansion: " + g;
    // The selection names rows in order; one row, the focused one, without
    // multiselection.
    const int count = ctl_->GetSelectedCount();
    int last = -1;
    for (int i = 0; i < count; ++i) {
        const int row = ctl_->GetSelectedRowIndex(i);
        if (row <= last || row >= static_cast<int>(after.ids.size())) return "selection: row " + std::to_string(row) + " at " + std::to_string(i);
        last = row;
    }
    // Judged by the option the application set, not the one the controller reports.
    if (ctl_->MultiSelect() != multi_) return std::string("selection: multiselection ") + (multi_ ? "off" : "on") + " after it was set " + (multi_ ? "on" : "off");
    if (!multi_ && count != (after.focusedRow == -1 ? 0 : 1)) return "selection: " + std::to_string(count) + " selected without multiselection";
    if (multi_ && e.selectedAll == 1 && count != static_cast<int>(after.ids.size())) return "selection: not every row selected";
    if (multi_ && e.selectedAll == 0 && count != 0) return "selection: rows still selected";
    if (std::string n = CheckNotices(after); !n.empty()) return "notice: " + n;
    lastView_ = vm;
    return {};
}

std::map<std::string, std::string> DsSession::ShownValues() const
{
    std::map<std::string, std::string> values;
    for (int r = 0; r < ctl_->GetRecordCount(); ++r) {
        std::string text;
        for (int item = 0; item < kItems; ++item) text += DsShow(ctl_->GetValue(r, item)) + "|";
        values[DsShow(RecordIdOf(r)) + "#" + std::to_string(r)] = text;
    }
    return values;
}

std::string DsSession::FocusIdentity(const DsView& v) const
{
    if (v.focusedRow < 0) return "none";
    return std::to_string(v.focusedRow) + " " + v.Focused();
}

// A control learns every change it shows from a notice: changed records
// from a data notice (an edited record's values from its update-record
// notice), a moved focus from a focus or row notice (or a data
// notice, which redraws every row), and the last focus notice names the
// row the focus is on.
std::string DsSession::CheckNotices(const DsView& after)
{
    std::vector<std::string> notices;
    notices.swap(ctl_->notices);
    const std::map<std::string, std::string> values = ShownValues();
    const std::string focus = FocusIdentity(after);
    std::string all;
    bool dataAfterFocus = false;  // rows a later data notice moved are read from it
    std::string lastFocus;
    for (const std::string& n : notices) {
        all += " [" + n + "]";
        if (n.rfind("data ", 0) == 0 || n == "layout") dataAfterFocus = true;
        if (n.rfind("focus ", 0) == 0 || n.rfind("row ", 0) == 0) {
            lastFocus = n;
            dataAfterFocus = false;
        }
    }
    const bool anyData = std::any_of(notices.begin(), notices.end(), [](const std::string& n) { return n.rfind("data ", 0) == 0 || n == "layout"; });
    std::string error;
    // An update-record notice tells of its record's values.
    bool untold = false;
    if (values.size() != noticeValues_.size()) untold = true;
    for (const auto& [key, text] : values) {
        const auto was = noticeValues_.find(key);
        if (was != noticeValues_.end() && was->second == text) continue;
        // A record without a row shows nothing to tell of.
        const int index = std::stoi(key.substr(key.find('#') + 1));
        if (was != noticeValues_.end() && !std::count(after.records.begin(), after.records.end(), index)) continue;
        const std::string told = "record " + key.substr(key.find('#') + 1);
        if (!std::count(notices.begin(), notices.end(), told)) untold = true;
    }
    if (untold && !anyData) error = "the records changed without a data notice:" + all;
    else if (focus != noticeFocus_ && lastFocus.empty() && !anyData) error = "the focus moved from " + noticeFocus_ + " to " + focus + " without a notice:" + all;
    else if (!lastFocus.empty() && !dataAfterFocus && lastFocus.substr(lastFocus.rfind('>') + 1) != std::to_string(after.focusedRow))
        error = "the last focus notice [" + lastFocus + "] does not name focused row " + std::to_string(after.focusedRow) + ":" + all;
    noticeValues_ = values;
    noticeFocus_ = focus;
    lastNotices_ = std::move(notices);
    return error;
}

Finding DsSession::Step(int step, const Call& call)
{
    // The application acts on records its user sees (Pick): a shortened
    // list may name another, and that call is none.
    if (OutOfReach(call)) return {};
    gotChanged_.clear();
    wantChanged_.clear();
    mayReadDropped_ = -1;
    const bool pendingBefore = m_.edit != EditKind::None;
    // A call outside a bracket is judged as a bracket of its own.
    const bool single = lock_ == 0 && call.kind != Kind::BeginUpdate && call.kind != Kind::EndUpdate;
    // A focus move or an edit opens no group but those above the row the
    // focus lands on and those of the edited record (before a post and
    // after it), inside a bracket too: a move whose check posts finds the
    // picked record again after the reload, and opens its groups alone.
    const bool keepsEdited = KeepsGroupsClosedEdited(call);
    if ((call.kind == Kind::BeginUpdate && lock_ == 0) || single) {
        bracketStart_ = view_;
        bracketGrouping_ = m_.grouping;
        bracketKeepsClosed_ = true;
        bracketPassed_.clear();
        bracketOpenHalves_ = OpenHalves();
        loneOwn_.clear();
        goneInBracket_.clear();
        endedInBracket_.clear();
        changedInBracket_ = false;
    }
    const std::set<int> idsBefore = StoredIds();
    const bool editingBefore = m_.edit == EditKind::Editing;
    const int editedBefore = m_.EditIndex();
    const int countBefore = m_.Count();
    if (editedBefore != -1) {
        NotePassed(editedBefore);
        NotePassed(layout_, true);
    }
    // Armed by a bracket begun on the controller's new record, for its
    // first call alone.
    const bool cancelArmed = std::exchange(bracketCancelArmed_, false);
    firstInBracket_ = cancelArmed;
    if (call.kind == Kind::BeginUpdate && lock_ == 0) {
        bracketCancel_ = DsExpect{};
        bracketCancelArmed_ = m_.edit == EditKind::Inserting && !keyless_;
    } else if (!cancelArmed && call.kind != Kind::EndUpdate) {
        bracketCancel_.focus = "*";
    }
    if (call.kind == Kind::BeginUpdate && lock_++ == 0) focusLoose_ = false;
    const bool change = call.kind == Kind::DsAppend || call.kind == Kind::DsInsert || call.kind == Kind::DsDelete ||
                        call.kind == Kind::DsSet;
    if ((lock_ > 0 || single) && !KeepsGroupsClosed(call) && !keepsEdited) bracketKeepsClosed_ = false;
    // Where the cursor goes for the change, before it and after.
    const auto notePassed = [&] {
        if ((lock_ == 0 && !single) || !change) return;
        const int at = call.kind == Kind::DsAppend ? m_.Count() - 1 : call.a;
        for (int i = at - 1; i <= at + 1; ++i) NotePassed(i);
        // A new record is shown while the data set inserts it, with no
        // values yet.
        if (call.kind == Kind::DsAppend || call.kind == Kind::DsInsert) {
            Record blank;
            blank.written = true;
            NotePassed(blank);
        }
    };
    notePassed();
    DsExpect e;
    const int newBefore = m_.edit == EditKind::Inserting ? m_.EditIndex() : -1;
    const bool modifiedBefore = m_.modified;
    NoteNewInBracket(call);
    if (newInBracketPhase_ == 3) bracketCancel_ = NewInBracketCancel(call);
    const std::string predicted = Predict(call, e);
    NotePostedNew(call, modifiedBefore ? newBefore : -1);
    bool closing = false;
    if (call.kind == Kind::EndUpdate && lock_ > 0) closing = --lock_ == 0;
    if (call.kind == Kind::SmartRefresh) smart_ = call.a != 0;
    const bool resynced = call.kind == Kind::SyncMode && call.a != 0 && !sync_;
    if (call.kind == Kind::SyncMode) sync_ = call.a != 0;
    if (lock_ > 0 && call.kind != Kind::BeginUpdate) focusLoose_ = true;
    if (closing && focusLoose_) e.focus = "*";
    if (closing && bracketCancel_.focus != "*") {
        e.focus = bracketCancel_.focus;
        e.cancelRow = bracketCancel_.cancelRow;
        e.holderOk = bracketCancel_.holderOk;
    }
    if (closing) bracketCancel_ = DsExpect{};
    if (closing && bracketPostedNew_ != -1 && bracketPostedNew_ < kPendingId) {
        const int index = m_.IndexOf(bracketPostedNew_);
        const std::vector<int> shown = m_.Rows();
        e.focus = index != -1 && std::count(shown.begin(), shown.end(), index) ? "r" + std::to_string(bracketPostedNew_) : "*";
    }
    if (closing) bracketPostedNew_ = -1;
    // The bracket's end may lay the rows out again (when a change waits
    // for it), the edited record with its values now and with a row.
    closedEditing_ = closing && m_.edit != EditKind::None;
    if (lock_ > 0 && call.kind >= Kind::DsAppend && call.kind != Kind::SyncMode && call.kind != Kind::KeyFields)
        changedInBracket_ = true;
    // Back in sync with the cursor elsewhere, the focus goes to the
    // cursor's record as a move of the cursor takes it: waiting for the
    // bracket's end, or for the next call that lays the rows out.
    if (lock_ > 0 && resynced && FocusedRecordName() != CursorName()) changedInBracket_ = true;
    // Inside a bracket: the record the focus names before the call, and
    // the ID a post gives the controller's new record.
    const std::string focusBefore = lock_ > 0 && sync_ && !changedInBracket_ ? FocusedRecordName() : std::string();
    const int focusedIndexBefore = ctl_->GetFocusedRecordIndex();
    const int postedId = newBefore != -1 && m_.edit == EditKind::None && newBefore < m_.Count() ? m_.At(newBefore).id : -1;
    std::string raised;
    insertedAt_ = -1;
    insertPosted_ = editPosted_ = false;
    try {
        Execute(call);
    } catch (const hostlib::Exception& ex) {
        raised = ex.Message();
    } catch (const std::exception& ex) {
        raised = std::string("std: ") + ex.what();
    }
    if (raised != predicted && (e.mayRaise.empty() || raised != e.mayRaise)) return {step, "exception " + raised.substr(0, 12), "raised \"" + raised + "\", the model predicts \"" + predicted + "\""};
    notePassed();
    // The bracket's end reads what its calls changed (with what it posts).
    if (closing) DeliverChange();
    closingBracket_ = closing;
    if (e.mayResolve && m_.edit != EditKind::None && ds_->State() == hostlib::dsBrowse) ResolvePending();
    if (std::string s = Settle(call); !s.empty()) return {step, "delete", s};
    if (call.kind == Kind::DsMove) {
        if (std::string s = SettleMove(e); !s.empty()) return {step, "move", s};
        // First, Last and a locate that finds its record are announced as
        // changes: out of sync the cursor's record is read again.
        const int cursor = CursorIndex();
        if (!sync_ && cursor >= 0 && cursor < m_.Count() && (call.a <= 1 || (call.a == 4 && m_.IndexOf(locateId_) != -1)))
            NoteRead(m_.At(cursor).id);
    }
    // Inside a bracket the controller places a new record by its focus,
    // which waits for the bracket's end: its place is taken.
    const bool adoptValues = std::exchange(adoptValues_, false);
    const bool placeUnknown = std::exchange(placeUnknown_, false);
    if ((call.kind == Kind::Insert || call.kind == Kind::Append) && m_.edit == EditKind::Inserting) {
        if (lock_ > 0 || std::exchange(adoptPin_, false))
            AdoptPin(call.kind == Kind::Insert);
        else if (adoptValues)
            AdoptPin(false);
        if (placeUnknown && insertedAt_ >= 0 && insertedAt_ < m_.Count()) {
            const Record added = m_.At(m_.EditIndex());
            m_.records.erase(m_.records.begin() + m_.EditIndex());
            m_.records.insert(m_.records.begin() + insertedAt_, added);
        }
    }
    if (std::exchange(adoptEditPin_, false) && m_.edit == EditKind::Editing && ds_->State() == hostlib::dsEdit) TakePin();
    // Without keys a call whose check posts the edit reads every record
    // and finds the edited one by the data set's cursor alone, at a row
    // the model does not place (its own or a group row it starts).
    if (keyless_ && pendingBefore && m_.edit == EditKind::None && call.kind != Kind::Cancel && (e.focus[0] == 'r' || e.focus == "holder")) e.focus = "*";
    // The data set's state is the model's, in brackets too.
    const hostlib::TDataSetState state = ds_->State();
    const EditKind want = state == hostlib::dsInsert ? EditKind::Inserting : (state == hostlib::dsEdit ? EditKind::Editing : EditKind::None);
    if (want != m_.edit)
        return {step, "state", "the data set's state is " + std::to_string(static_cast<int>(state)) + ", the model's edit " + std::to_string(static_cast<int>(m_.edit))};
    NoteFocusedAndEdited(editedBefore, countBefore);
    ForgetCancelledGroups(call, editingBefore);
    const int cursorNow = CursorIndex();
    const int cursorId = cursorNow >= 0 && cursorNow < m_.Count() ? m_.At(cursorNow).id : -1;
    if (!sync_ && call.kind < Kind::DsAppend && cursorId != outOfSyncCursor_)
        return {step, "cursor", "out of sync the data set's cursor went from r" + std::to_string(outOfSyncCursor_) + " to r" + std::to_string(cursorId)};
    outOfSyncCursor_ = cursorId;
    if (lock_ > 0) {
        const std::set<int> ids = StoredIds();
        for (int id : idsBefore)
            if (!ids.count(id)) goneInBracket_.insert(id);
    }
    if (std::string r = CheckRecordChanged(); !r.empty()) return {step, "events", "events: " + r};
    if (lock_ > 0 && (call.kind == Kind::Edit || call.kind == Kind::SetEditValue))
        if (std::string d = CheckEditedOnce(); !d.empty()) return {step, "data", "data: " + d};
    if (!focusBefore.empty())
        if (std::string f = CheckFocusInBracket(call, focusBefore, focusedIndexBefore, newBefore != -1, pendingBefore, postedId); !f.empty())
            return {step, "focus", "focus: " + f};
    if (lock_ > 0) return {};
    // A bracket (or a call) whose calls open no group of their own ends
    // with the groups the user had closed still closed, but for those the
    // focus shows and those the cursor went through.
    judgeClosed_ = (closing || single) && bracketKeepsClosed_ && m_.edit == EditKind::None && !m_.grouping.empty() &&
                   m_.grouping == bracketGrouping_ && m_.Has(dcmodel::kSaveExpanding) && !m_.Has(dcmodel::kGroupsAlwaysExpanded);
    DsView after;
    std::string error;
    try {
        error = Check(e, after);
    } catch (const std::exception& ex) {
        error = std::string("check raised: ") + ex.what();
    }
    if (!error.empty()) return {step, error.substr(0, error.find(':')), error};
    // The application changed a record through the data set: with smart
    // refresh the controller reads that record alone (and tells of it),
    // without it all of them.
    if (call.kind == Kind::DsSet && m_.Count() > 0 && !pendingBefore) {
        const bool alone = std::any_of(lastNotices_.begin(), lastNotices_.end(), [](const std::string& n) { return n.rfind("data record ", 0) == 0; });
        if (alone != smart_) {
            std::string all;
            for (const std::string& n : lastNotices_) all += " [" + n + "]";
            return {step, "refresh", std::string(smart_ ? "every record read again with" : "a record read alone without") + " smart refresh:" + all};
        }
    }
    view_ = after;
    focusLoose_ = false;
    return {};
}

// Where a cancelled insertion leaves the focus, in sync, with a row
// focused before: the controller's own cancel gives it back to the row it
// was on (the last where fewer are left); the data set's own, at the
// cursor's index (`insertedAt`), leaves the cursor there, on the record the
// new one was inserted above (the last where it was the last), and the
// focus follows it. Inside a bracket only its first call is known, judged
// at its end.
void DsSession::CancelFocus(const Call& call, int insertedAt, DsExpect& e)
{
    e.focus = "*";
    const bool first = lock_ == 1 && firstInBracket_;
    if (!sync_ || view_.focusedRow == -1 || (lock_ > 0 && !first) || (lock_ == 0 && focusLoose_)) return;
    DsExpect want;
    if (call.kind == Kind::Cancel && lock_ > 0) {
        // The bracket's end may read the records again (smart refresh reads
        // them in the data set's order, where equal values change places):
        // the row left is named by what it shows.
        want.focus = RowLeftByCancel();
    } else if (call.kind == Kind::Cancel) {
        want.focus = "#row";
        want.cancelRow = view_.focusedRow;
    } else {
        // A record the filter hides cannot take the focus (the
        // controller's Insert used the cursor's place wherever it stood).
        const int cursor = std::min(insertedAt, m_.Count() - 1);
        const std::vector<int> shown = m_.Rows();
        if (insertedAt < 0 || (cursor >= 0 && !std::count(shown.begin(), shown.end(), cursor))) return;
        want.focus = m_.Count() == 0 ? "~" : "cursor" + std::to_string(m_.At(cursor).id) + "@-1";
        // Its own row or a group row holding it, as for any move of the
        // data set's.
        want.holderOk = true;
    }
    if (lock_ > 0) {
        bracketCancel_ = want;
        return;
    }
    e.focus = want.focus;
    e.cancelRow = want.cancelRow;
}

// The record the focused row shows, by its ID ("new" for the controller's
// new record, "none" without a focused record).
std::string DsSession::FocusedRecordName() const
{
    const int record = ctl_->GetFocusedRecordIndex();
    if (record < 0 || record >= ctl_->GetRecordCount()) return "none";
    const Variant id = RecordIdOf(record);
    return id.IsNull() ? "new" : "r" + std::to_string(id.AsInteger());
}

// The record the data set's cursor is on, named as FocusedRecordName
// names the focused one.
std::string DsSession::CursorName() const
{
    if (ds_->State() == hostlib::dsInsert) return "new";
    const int cursor = CursorIndex();
    return cursor < 0 || cursor >= m_.Count() ? "none" : RecordId(cursor);
}

// Inside a bracket, in sync, the focus stays with its record while the
// rows wait for the bracket's end: the controller's Insert or Append
// focuses the record it adds, a post of that record leaves the focus on
// the record posted, and a value written, an edit posted or a selection or
// option changed leave it on the record it was on.
std::string DsSession::CheckFocusInBracket(const Call& call, const std::string& before, int beforeIndex, bool insertingBefore, bool pendingBefore, int postedId) const
{
    // The record an edit or insertion begins on, or goes on with, is the
    // focused one.
    const int editing = ctl_->Provider().EditingRecordIndex();
    const bool edits = call.kind == Kind::Edit || call.kind == Kind::SetEditValue || call.kind == Kind::Insert || call.kind == Kind::Append;
    // (A record the filter hides has no row to focus, and a closed group
    // holding it shows it on the group's row.)
    const bool filtered = m_.filterActive && m_.hasCriterion;
    const bool onDataRow = m_.grouping == bracketGrouping_ &&
                           ctl_->DataControllerInfo().FocusingInfo().Level == static_cast<int>(m_.grouping.size());
    if (edits && !filtered && onDataRow && m_.edit != EditKind::None && editing >= 0 && ctl_->GetFocusedRecordIndex() != editing)
        return "inside the bracket the focus is on record " + std::to_string(ctl_->GetFocusedRecordIndex()) + ", record " +
               std::to_string(editing) + " is edited";
    std::string want;
    switch (call.kind) {
    case Kind::Insert:
    case Kind::Append:
        if (m_.edit == EditKind::Inserting) want = "new";
        break;
    case Kind::Post:
        if (insertingBefore && before == "new" && postedId != -1 && postedId < kPendingId) {
            // (A record the filter hides takes no focus.)
            const std::vector<int> shown = m_.Rows();
            if (std::count(shown.begin(), shown.end(), m_.IndexOf(postedId))) want = "r" + std::to_string(postedId);
        }
        else if (!insertingBefore) want = before;
        break;
    case Kind::SetEditValue:
        if (pendingBefore && m_.edit != EditKind::None) want = before;
        break;
    case Kind::MultiSelect: case Kind::SelectRow: case Kind::SelectAll: case Kind::ClearSelection:
    case Kind::SmartRefresh: case Kind::BeginUpdate:
        // (A new record posted before, unkeyed till the rows are laid out,
        // may be one the filter hides.)
        if (before != "new" || m_.edit == EditKind::Inserting) want = before;
        break;
    default: break;
    }
    if (want.empty() || want == "none") return {};
    // A record posted where the filter hides it has no row to keep the
    // focus on, as without the bracket.
    if (want[0] == 'r' && m_.edit == EditKind::None) {
        const int index = m_.IndexOf(std::stoi(want.substr(1)));
        const std::vector<int> shown = m_.Rows();
        if (index == -1 || !std::count(shown.begin(), shown.end(), index)) return {};
    }
    const std::string got = FocusedRecordName();
    if (got == want) return {};
    // The posted record's key is read as the bracket ends: until then the
    // focused record may still show it unkeyed.
    if (call.kind == Kind::Post && insertingBefore && got == "new" && ctl_->GetFocusedRecordIndex() == beforeIndex) return {};
    return "inside the bracket the focus names " + got + " after the call, the model's " + want + " (before it " + before + ")";
}

// How far a bracket that adds a record and cancels it got, before the
// call runs: a bracket begun on a record's row, then the controller's
// Insert or Append as its first call, values written, then a cancel.
void DsSession::NoteNewInBracket(const Call& call)
{
    int& phase = newInBracketPhase_;
    // (The bracket's count already holds a BeginUpdate.)
    if (call.kind == Kind::BeginUpdate && lock_ == 1) {
        const bool known = sync_ && !keyless_ && !focusLoose_ && m_.edit == EditKind::None && view_.Focused()[0] == 'r';
        newInBracketRows_ = view_;
        phase = known ? 1 : 0;
        return;
    }
    const bool inserting = m_.edit == EditKind::Inserting && lock_ == 1;
    if (phase == 1 && (call.kind == Kind::Insert || call.kind == Kind::Append) && lock_ == 1 && m_.edit == EditKind::None) {
        newInBracketAppended_ = call.kind == Kind::Append;
        phase = 2;
    }
    else if (phase == 2 && inserting && call.kind == Kind::SetEditValue)
        phase = 2;
    else if (phase == 2 && inserting && (call.kind == Kind::Cancel || call.kind == Kind::DsCancel))
        phase = 3;
    else
        phase = 0;
}

// Where the bracket's end leaves the focus after such a cancel, before it
// runs. The controller's own, as outside a bracket: the row the new record
// was on (the last where it was the last), named by the record it shows, as
// the bracket's end may read the records again (group rows the new record
// alone may fill are left to the checks after). That row is taken from the
// rows shown as the bracket began, in the controller's order of its
// records: under smart refresh a record it posted may stand elsewhere in
// the data set's, so the data set's last record is not the last row. The
// new record was inserted on the focused row, or appended after the last.
// The data set's leaves its cursor on the record the new one was inserted
// above (the last where it was the last) and the focus follows the cursor,
// to that record's row or a closed group holding it.
DsExpect DsSession::NewInBracketCancel(const Call& call) const
{
    DsExpect want;
    const int own = m_.EditIndex();
    const std::vector<int> rows = m_.Rows();
    const auto at = std::find(rows.begin(), rows.end(), own);
    if (own < 0 || rows.size() < 2 || at == rows.end()) return want;
    if (call.kind == Kind::Cancel) {
        if (!m_.grouping.empty()) return want;
        const DsView& before = newInBracketRows_;
        want.focus = newInBracketAppended_ ? before.ids.back() : before.Focused();
        return want;
    }
    const int heir = own + 1 < m_.Count() ? own + 1 : own - 1;
    if (!std::count(rows.begin(), rows.end(), heir)) return want;
    want.focus = "cursor" + std::to_string(m_.At(heir).id) + "@-1";
    want.holderOk = true;
    return want;
}

// The row the controller's cancel of its insertion leaves focused, in the
// rows shown before: the new record's row and the groups it alone filled
// go, and the row at the focused index takes the focus (the last where
// fewer are left).
std::string DsSession::RowLeftByCancel() const
{
    const std::string own = "r" + std::to_string(m_.editId);
    std::vector<std::string> left;
    for (int row = 0; row < static_cast<int>(view_.ids.size()); ++row) {
        const std::string& id = view_.ids[static_cast<std::size_t>(row)];
        if (id == own) continue;
        if (id[0] == 'g') {
            const std::vector<int> under = RecordsUnderRow(view_, lastView_, row);
            if (!under.empty() && std::all_of(under.begin(), under.end(), [&](int r) { return r == m_.EditIndex(); })) continue;
        }
        left.push_back(id);
    }
    if (left.empty()) return "none";
    return left[static_cast<std::size_t>(std::min(view_.focusedRow, static_cast<int>(left.size()) - 1))];
}

// A bracket begun with the focus on the controller's new record (a change
// made, the data set followed) whose only call posts it: the
// record's key is read as the bracket ends, and the focus stays on its row.
void DsSession::NotePostedNew(const Call& call, int newBefore)
{
    if (call.kind == Kind::BeginUpdate && lock_ == 1) {
        const bool focused = newBefore != -1 && sync_ && view_.Focused() == RecordId(newBefore);
        bracketPostedNew_ = focused ? kPendingId : -1;
        return;
    }
    if (call.kind == Kind::BeginUpdate || call.kind == Kind::EndUpdate) return;
    const bool posted = call.kind == Kind::Post && lock_ > 0 && bracketPostedNew_ == kPendingId && newBefore != -1 &&
                        m_.edit == EditKind::None;
    bracketPostedNew_ = posted ? m_.At(newBefore).id : -1;
}

// After a call: the groups of the record the focus is on now (read from
// the controller, inside a bracket too) and of the edited record, as it
// stands and, where the call settled it, as it was posted or restored.
void DsSession::NoteFocusedAndEdited(int editedBefore, int countBefore)
{
    const int focused = ctl_->GetFocusedRecordIndex();
    if (focused >= 0 && focused < ctl_->GetRecordCount()) {
        const Variant id = RecordIdOf(focused);
        NotePassed(id.IsNull() ? m_.EditIndex() : m_.IndexOf(id.AsInteger()));
    }
    if (m_.edit != EditKind::None) NotePassed(m_.EditIndex());
    if (editedBefore != -1 && m_.Count() == countBefore) NotePassed(editedBefore);
}

// The groups that hold the record (an index of the model's), by key.
void DsSession::NotePassed(int index)
{
    if (index >= 0 && index < m_.Count()) NotePassed(m_.At(index), m_.edit == EditKind::Editing && index == m_.EditIndex());
}

void DsSession::NotePassed(const Record& record, bool edited)
{
    const int editIndex = m_.edit == EditKind::Editing ? m_.EditIndex() : -1;
    std::string key;
    for (int level = 0; level < static_cast<int>(m_.grouping.size()); ++level) {
        key += (level ? "/" : "") + m_.KeyOf(record, level);
        const bool first = bracketPassed_.insert(key).second;
        if (!edited) {
            loneOwn_.erase(key);
            continue;
        }
        if (!first) continue;
        bool alone = true;
        for (int i = 0; i < m_.Count() && alone; ++i) {
            if (i == editIndex) continue;
            std::string other;
            for (int l = 0; l <= level; ++l) other += (l ? "/" : "") + m_.KeyOf(m_.At(i), l);
            alone = other != key;
        }
        if (alone) loneOwn_.insert(key);
    }
}

// A cancelled edit takes away the groups its record formed alone: they
// count as passed no more (a record given that value later forms a new
// group, which nobody opened). An edit ended otherwise forgets them.
void DsSession::ForgetCancelledGroups(const Call& call, bool editing)
{
    if (m_.edit != EditKind::None) return;
    if (editing && call.kind == Kind::Cancel)
        for (const std::string& key : loneOwn_) bracketPassed_.erase(key);
    loneOwn_.clear();
}

// A group's key without the numbers that tell equal siblings apart: the
// key of the one group they form once the edited record leaves them.
std::string JoinedKey(std::string key)
{
    for (std::size_t star; (star = key.find('*')) != std::string::npos;) {
        std::size_t end = star + 1;
        while (end < key.size() && std::isdigit(static_cast<unsigned char>(key[end]))) ++end;
        key.erase(star, end - star);
    }
    return key;
}

// The controller saves the halves of a group the edited record, pinned to
// its place, split as one group of their value and opens all of it where
// any half was open; the record's own group (it alone, beside a twin)
// keeps its state apart. Read from the rows last checked.
std::set<std::string> DsSession::OpenHalves() const
{
    std::set<std::string> open;
    if (lastView_.edit == EditKind::None || lastView_.grouping.empty()) return open;
    const int edited = lastView_.EditIndex();
    std::function<bool(const Group&)> editedAlone = [&](const Group& g) {
        if (g.children.empty()) return g.records.size() == 1 && g.records.front() == edited;
        return g.children.size() == 1 && editedAlone(g.children.front());
    };
    std::function<void(const std::vector<Group>&)> walk = [&](const std::vector<Group>& siblings) {
        for (const Group& g : siblings) {
            const std::string joined = JoinedKey(g.key);
            const bool twinned = std::count_if(siblings.begin(), siblings.end(),
                                               [&](const Group& other) { return JoinedKey(other.key) == joined; }) > 1;
            if (twinned && !editedAlone(g) && view_.expanded.count(g.key)) open.insert(joined);
            walk(g.children);
        }
    };
    walk(lastView_.Groups(ShownRows(lastView_)));
    return open;
}

std::string DsSession::CheckGroupsLeftClosed(const DsView& after, const Model& vm) const
{
    // The focused row shows: the groups above it are open.
    std::set<std::string> path;
    const std::string focused = after.Focused();
    if (focused[0] == 'g') {
        for (std::size_t at = focused.find('/'); at != std::string::npos; at = focused.find('/', at + 1))
            path.insert(focused.substr(1, at - 1));
    } else if (focused[0] == 'r') {
        const int index = vm.IndexOf(std::stoi(focused.substr(1)));
        std::function<bool(const std::vector<Group>&)> holds = [&](const std::vector<Group>& groups) {
            for (const Group& g : groups)
                if (std::count(g.records.begin(), g.records.end(), index) || holds(g.children)) {
                    path.insert(g.key);
                    return true;
                }
            return false;
        };
        holds(vm.Groups(ShownRows(vm)));
    }
    // Compared after a conversion, nothing and Null are one group.
    const bool converted = m_.Converted(dcmodel::kText) || m_.Converted(kNumber);
    for (const std::string& id : bracketStart_.ids) {
        const std::string key = id.substr(1);
        if (id[0] != 'g' || bracketStart_.expanded.count(key) || key.find('*') != std::string::npos) continue;
        if (bracketPassed_.count(key) || path.count(key) || bracketOpenHalves_.count(key) ||
            (converted && key.find("null") != std::string::npos))
            continue;
        if (after.expanded.count(key)) return "group " + key + " expanded, though no call opened it";
    }
    // A group that formed since the bracket began where its row would have
    // shown opens only where a call passed it (one under a closed group
    // takes the state the controller keeps for what it holds, and an edited
    // record's twin group, "*1", joins its value's when the edit ends).
    std::set<std::string> before;
    for (const std::string& id : bracketStart_.ids) {
        before.insert(id.substr(1));
        before.insert(JoinedKey(id.substr(1)));
    }
    for (const std::string& key : after.expanded) {
        if (before.count(key) || key.find('*') != std::string::npos || bracketPassed_.count(key) || path.count(key)) continue;
        const std::size_t parent = key.rfind('/');
        if (parent != std::string::npos && !bracketStart_.expanded.count(key.substr(0, parent))) continue;
        if (converted && key.find("null") != std::string::npos) continue;
        return "new group " + key + " expanded, though no call opened it";
    }
    return {};
}

bool DsSession::OutOfReach(const Call& call) const
{
    // The application switches SyncMode with no change pending.
    if (call.kind == Kind::SyncMode) return m_.edit != EditKind::None;
    // Keys are set before the first record.
    if (call.kind == Kind::KeyFields) return m_.Count() > 0;
    // The filter row while an edit is pending, under a filter or not.
    if (call.kind == Kind::TypeFilter) return m_.edit != EditKind::Editing || lock_ > 0;
    // Behind disabled controls with nothing pending, the cursor on a
    // record.
    if (call.kind == Kind::DsHidden && (m_.edit != EditKind::None || CursorIndex() < 0)) return true;
    const bool onRecord = call.kind == Kind::DsInsert || call.kind == Kind::DsDelete || call.kind == Kind::DsSet || call.kind == Kind::DsHidden;
    const bool locate = call.kind == Kind::DsMove && call.a == 4;
    if (!onRecord && !locate) return false;
    const std::vector<int> shown = m_.Rows();
    const int at = onRecord ? call.a : call.b;
    if (shown.empty()) return call.kind != Kind::DsInsert || at != 0;
    return !std::count(shown.begin(), shown.end(), at);
}

// Calls after which they stay closed but for the groups of the record the
// focus lands on and of the edited record (a cancel too: the data set's
// cursor, leaving a dropped new record, passes through others on its way,
// which the focus does not follow there).
bool KeepsGroupsClosedEdited(const Call& call)
{
    switch (call.kind) {
    case Kind::Edit: case Kind::SetEditValue: case Kind::Post: case Kind::Cancel: case Kind::Insert: case Kind::Append:
    case Kind::FocusRow: case Kind::FocusRecord: case Kind::GotoNext: case Kind::GotoPrev:
        return true;
    default: return false;
    }
}

// Calls after which the user's closed groups stay closed: none moves the
// focus to another record by itself (the application's changes move the
// data set's cursor, followed apart).
bool KeepsGroupsClosed(const Call& call)
{
    switch (call.kind) {
    case Kind::Sort: case Kind::FullCollapse: case Kind::MultiSelect: case Kind::SelectRow: case Kind::SelectAll:
    case Kind::ClearSelection: case Kind::SmartRefresh: case Kind::BeginUpdate: case Kind::EndUpdate:
    case Kind::DsAppend: case Kind::DsInsert: case Kind::DsDelete: case Kind::DsSet: case Kind::DsHidden:
        return true;
    case Kind::Expand: return call.b == 0;
    default: return false;
    }
}

// A run of calls that rarely meet by chance: the application appends a
// record the filter hides (the data set's cursor goes there, away from the
// focus), the controller inserts a record (at its focus; the data set at its
// cursor), gives it a value and moves the focus on, whose check posts it:
// the reload numbers the records as the data set orders them, and the
// picked record must be found again by its key.
void QueueHiddenInsert(std::mt19937_64& rng, const DsSession& s, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Model& m = s.model();
    if (!s.syncMode() || m.grouping.empty() || s.lockCount() > 0 || m.edit != EditKind::None || m.Count() < 3) return;
    // Without a filter the run sets one first.
    Model filtered = m;
    const bool filtering = m.filterActive && m.hasCriterion;
    if (!filtering) {
        filtered.filterActive = filtered.hasCriterion = true;
        filtered.criterionOp = static_cast<dcmodel::Op>(below(4));
        filtered.criterionValue = below(5);
    }
    std::vector<int> hidden;
    for (int v = -1; v <= 4; ++v) {
        Record r;
        r.cells[kNumber] = DsCell(kNumber, v);
        if (!filtered.Passes(r)) hidden.push_back(v);
    }
    if (hidden.empty()) return;
    // Pushed in reverse: the queue is taken from its back.
    const int rows = s.rowCount() + 1;
    const Call moves[] = {{Kind::FocusRow, below(rows)}, {Kind::GotoNext}, {Kind::GotoPrev}, {Kind::FocusRecord, below(m.Count() + 1)}};
    queue.push_back(moves[below(4)]);
    if (below(2)) queue.push_back({Kind::SetEditValue, below(kItems), below(5)});
    queue.push_back({Kind::Insert});
    for (int n = 1 + below(2); n > 0; --n)
        queue.push_back({Kind::DsAppend, 0, hidden[static_cast<std::size_t>(below(static_cast<int>(hidden.size())))], below(6) - 1});
    if (filtering) return;
    if (!m.filterActive) queue.push_back({Kind::FilterActive, 1});
    queue.push_back({Kind::Criterion, static_cast<int>(filtered.criterionOp), filtered.criterionValue});
}

// Another such run: inside a bracket the focused record is deleted (by the
// controller or the data set) and a record inserted where the focus is
// left, before the deleted record; the bracket's end reads the records while
// the new one waits, and it takes the deleted record's place in the order.
void QueueInsertAtDeleted(std::mt19937_64& rng, const DsSession& s, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Model& m = s.model();
    const std::string focused = s.view().Focused();
    if (!s.syncMode() || s.lockCount() > 0 || m.edit != EditKind::None || m.Count() < 3 || focused[0] != 'r') return;
    const int index = m.IndexOf(std::stoi(focused.substr(1)));
    if (index < 0) return;
    // Pushed in reverse: the queue is taken from its back.
    queue.push_back({Kind::EndUpdate});
    if (below(2)) queue.push_back({Kind::SetEditValue, below(kItems), below(5)});
    queue.push_back({Kind::Insert});
    queue.push_back(below(2) ? Call{Kind::DeleteFocused} : Call{Kind::DsDelete, index});
    queue.push_back({Kind::BeginUpdate});
}

// Another: the focused record is edited to a value no other record holds
// (a group of its own, which the focus opens), the edit cancelled, then
// behind disabled controls the application gives another record that
// value, mostly inside a bracket: the group it forms was opened by nobody.
void QueueValueTaken(std::mt19937_64& rng, const DsSession& s, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Model& m = s.model();
    const std::string focused = s.view().Focused();
    if (!s.syncMode() || s.lockCount() > 0 || m.edit != EditKind::None || m.grouping.empty() || m.Count() < 2 ||
        focused[0] != 'r')
        return;
    const int index = m.IndexOf(std::stoi(focused.substr(1)));
    const std::vector<int> shown = m.Rows();
    std::vector<int> others;
    for (int r : shown)
        if (r != index) others.push_back(r);
    if (index < 0 || others.empty()) return;
    const int item = m.grouping.front();
    std::vector<int> free;
    for (int v = -1; v <= 4; ++v) {
        Record probe = m.At(index);
        probe.cells[item] = DsCell(item, v);
        const std::string key = m.KeyOf(probe, 0);
        if (std::none_of(m.records.begin(), m.records.end(), [&](const Record& r) { return m.KeyOf(r, 0) == key; }))
            free.push_back(v);
    }
    if (free.empty()) return;
    const int v = free[static_cast<std::size_t>(below(static_cast<int>(free.size())))];
    const bool bracket = below(4) != 0;
    // Pushed in reverse: the queue is taken from its back.
    if (bracket) queue.push_back({Kind::EndUpdate});
    queue.push_back({Kind::DsHidden, others[static_cast<std::size_t>(below(static_cast<int>(others.size())))], item, v});
    queue.push_back({Kind::Cancel});
    queue.push_back({Kind::SetEditValue, item, v});
    if (bracket) queue.push_back({Kind::BeginUpdate});
}

// Without keys the controller finds no record again after a reload but by
// the data set's cursor: such a session edits grouping values and cancels
// over grouped and sorted rows laid out again meanwhile (the cancel must
// leave the focus on the record the cursor stays on), posts them by
// collapses, sorts and focus moves (the focus must follow the cursor to
// the posted record), and moves the focus between the edited record's
// rows, which keeps the edit going as with keys. No filter: it may hide
// the record the cursor is on,
// which without a key the controller cannot tell from another (the filter
// row's, which keeps the edited record, is QueueKeylessCancel's). Inside
// a bracket an edit begun after a move that posted is the cursor's record,
// where the focus may not have followed yet.
bool KeylessCall(Kind kind)
{
    switch (kind) {
    case Kind::BeginUpdate: case Kind::EndUpdate:
    case Kind::Edit: case Kind::SetEditValue: case Kind::Cancel: case Kind::Sort: case Kind::Group:
    case Kind::ClearGrouping: case Kind::Expand: case Kind::FullExpand: case Kind::FullCollapse: case Kind::TypeFilter:
    case Kind::FocusRow: case Kind::FocusRecord: case Kind::GotoNext: case Kind::GotoPrev:
        return true;
    default: return false;
    }
}

// Without keys: the focused record's grouping value is edited, the user
// types into the filter row and clears it (the record is grouped by its
// new value: another row number), and the edit is cancelled. Or, in a
// bracket, the edit is cancelled and another begun, on the record or the
// next row's, before the bracket ends: the cancelled value must go at once.
void QueueKeylessCancel(std::mt19937_64& rng, const DsSession& s, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Model& m = s.model();
    if (!s.syncMode() || s.lockCount() > 0 || m.edit != EditKind::None || m.grouping.empty() || s.view().Focused()[0] != 'r')
        return;
    const auto grouped = [&] { return m.grouping[static_cast<std::size_t>(below(static_cast<int>(m.grouping.size())))]; };
    // Pushed in reverse: the queue is taken from its back.
    if (below(2)) {
        queue.push_back({Kind::EndUpdate});
        queue.push_back({Kind::SetEditValue, below(kItems), below(6) - 1});
        if (below(2)) queue.push_back({Kind::GotoNext});
        queue.push_back({Kind::Cancel});
        queue.push_back({Kind::SetEditValue, grouped(), below(6) - 1});
        queue.push_back({Kind::BeginUpdate});
        return;
    }
    queue.push_back({Kind::Cancel});
    if (below(2)) queue.push_back({Kind::FullExpand});
    queue.push_back({Kind::TypeFilter, below(5)});
    queue.push_back({Kind::SetEditValue, grouped(), below(6) - 1});
}

// Runs drawn from a generator of their own (a seed that starts none draws
// as before), each one call in so many where it can start.
constexpr int kPostedNewOdds = 25;
constexpr int kKeylessMoveEditOdds = 2;
constexpr int kKeylessAddOdds = 8;
constexpr int kCancelledNewOdds = 10;
constexpr int kKeylessHeldOdds = 8;

// With keys: the controller inserts or appends a record into a grouping
// value (its group closed, often) and a bracket only posts it, while the
// focus is on it: its key is read at the bracket's end, and the focus stays
// on the record's own row, not its group's.
void QueuePostedNew(std::mt19937_64& rng, const DsSession& s, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Model& m = s.model();
    if (!s.syncMode() || s.keyless() || s.lockCount() > 0 || m.edit != EditKind::None || m.grouping.empty() || m.Count() > 28)
        return;
    const int item = m.grouping[static_cast<std::size_t>(below(static_cast<int>(m.grouping.size())))];
    // Pushed in reverse: the queue is taken from its back.
    queue.push_back({Kind::EndUpdate});
    queue.push_back({Kind::Post});
    queue.push_back({Kind::BeginUpdate});
    if (below(2)) queue.push_back({Kind::SetEditValue, below(kItems), below(6) - 1});
    queue.push_back({Kind::SetEditValue, item, below(6) - 1});
    queue.push_back({below(2) ? Kind::Insert : Kind::Append});
    if (below(2)) queue.push_back({Kind::FullCollapse});
}

// With keys, in sync: the controller inserts or appends a record (written
// to, or not; every group closed, or not) and the controller or the data
// set itself cancels it, on its own, as the only call of a bracket or in
// the bracket that inserted it.
void QueueCancelledNew(std::mt19937_64& rng, const DsSession& s, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Model& m = s.model();
    if (!s.syncMode() || s.keyless() || s.lockCount() > 0 || m.edit != EditKind::None || m.Count() > 28) return;
    const bool bracket = below(3) == 0;
    // The bracket begun before the insertion, or after it.
    const bool begunBefore = bracket && below(2) == 0;
    // Pushed in reverse: the queue is taken from its back.
    if (bracket) queue.push_back({Kind::EndUpdate});
    queue.push_back({below(2) ? Kind::DsCancel : Kind::Cancel});
    if (bracket && !begunBefore) queue.push_back({Kind::BeginUpdate});
    if (below(2)) queue.push_back({Kind::SetEditValue, below(kItems), below(6) - 1});
    queue.push_back({below(2) ? Kind::Insert : Kind::Append});
    if (begunBefore) queue.push_back({Kind::BeginUpdate});
    if (!m.grouping.empty() && below(3) == 0) queue.push_back({Kind::FullCollapse});
}

// Without keys: every group closed, a record focused (its group opens),
// inside a bracket its top grouping value edited and a collapse posts it,
// which takes the data set's cursor on while the focus waits for the
// bracket's end; an edit begun then is the cursor's record.
void QueueKeylessMoveEdit(std::mt19937_64& rng, const DsSession& s, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Model& m = s.model();
    if (!s.syncMode() || !s.keyless() || s.lockCount() > 0 || m.edit != EditKind::None || m.grouping.empty() || m.Count() == 0)
        return;
    // Pushed in reverse: the queue is taken from its back.
    queue.push_back({Kind::EndUpdate});
    if (below(2)) queue.push_back({Kind::SetEditValue, below(kItems), below(6) - 1});
    queue.push_back(below(2) ? Call{Kind::Edit} : Call{Kind::SetEditValue, below(kItems), below(6) - 1});
    // The collapse takes the focus to the group row, whose first record may
    // be another, and the cursor with it.
    queue.push_back({Kind::FullCollapse});
    const bool editFirst = below(3) == 0;
    if (!editFirst) queue.push_back({Kind::SetEditValue, m.grouping.front(), below(6) - 1});
    queue.push_back({Kind::BeginUpdate});
    if (editFirst) queue.push_back({Kind::SetEditValue, m.grouping.front(), below(6) - 1});
    queue.push_back({Kind::FocusRecord, below(m.Count())});
    if (below(3)) queue.push_back({Kind::FullCollapse});
}

// Without keys: while the controller edits, inside its bracket, the
// application adds a record through the data set (posting the edit) and the
// controller edits on, on the record added: the bracket's end reads every
// record the data set holds.
void QueueKeylessAdd(std::mt19937_64& rng, const DsSession& s, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Model& m = s.model();
    const std::vector<int> shown = m.Rows();
    if (!s.syncMode() || !s.keyless() || s.lockCount() > 0 || m.edit != EditKind::None || shown.empty() || m.Count() > 28)
        return;
    const int at = shown[static_cast<std::size_t>(below(static_cast<int>(shown.size())))];
    // Pushed in reverse: the queue is taken from its back.
    if (below(2)) queue.push_back({Kind::Post});
    queue.push_back({Kind::EndUpdate});
    queue.push_back(below(2) ? Call{Kind::Edit} : Call{Kind::SetEditValue, below(kItems), below(6) - 1});
    queue.push_back(below(2) ? Call{Kind::DsAppend, 0, below(6) - 1, below(6) - 1} : Call{Kind::DsInsert, at, below(6) - 1, below(6) - 1});
    const bool editFirst = below(2) == 0;
    if (!editFirst) queue.push_back({Kind::SetEditValue, below(kItems), below(6) - 1});
    queue.push_back({Kind::BeginUpdate});
    if (editFirst) queue.push_back({Kind::SetEditValue, below(kItems), below(6) - 1});
}

// Without keys: inside the controller's bracket the application changes the
// data set while the controller's edit or new record is open, and the
// controller goes on: a value changed, or a record deleted and one added
// (the count as it was), under an edit; a record deleted (and a value
// changed) before an insertion. The bracket's
// end reads every record the data set holds, whatever the change, with the
// edit or insertion still open; a post or a cancel may follow.
void QueueKeylessHeld(std::mt19937_64& rng, const DsSession& s, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Model& m = s.model();
    const std::vector<int> shown = m.Rows();
    if (!s.syncMode() || !s.keyless() || s.lockCount() > 0 || m.edit != EditKind::None || shown.size() < 2 || m.Count() > 28)
        return;
    const auto any = [&] { return shown[static_cast<std::size_t>(below(static_cast<int>(shown.size())))]; };
    const auto value = [&] { return below(6) - 1; };
    const int gone = any();
    const int change = below(3);
    // Pushed in reverse: the queue is taken from its back.
    if (const int then = below(3); then != 0) queue.push_back({then == 1 ? Kind::Post : Kind::Cancel});
    queue.push_back({Kind::EndUpdate});
    queue.push_back({Kind::SetEditValue, below(kItems), value()});
    if (change == 2) {
        // Appended: without keys the record a new one is pinned before is
        // not known again once the records are read (it goes last).
        queue.push_back({Kind::Append});
        if (below(2)) queue.push_back({Kind::DsSet, any(), below(kItems), value()});
        queue.push_back({Kind::DsDelete, any()});
    } else {
        // The edit goes on on the record changed or added, where the
        // data set's cursor stands.
        if (change == 0) {
            queue.push_back({Kind::DsSet, gone, below(kItems), value()});
        } else {
            queue.push_back({Kind::DsAppend, 0, value(), value()});
            queue.push_back({Kind::DsDelete, gone});
        }
        queue.push_back({Kind::SetEditValue, below(kItems), value()});
    }
    queue.push_back({Kind::BeginUpdate});
    // The value is changed on the focused record: an edit begun inside a
    // bracket on another record the application moved to is not judged here.
    if (change == 0) queue.push_back({Kind::FocusRecord, gone});
}

Call Pick(std::mt19937_64& rng, std::mt19937_64& side, const DsSession& s, int step, std::vector<Call>& queue)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int records = s.model().Count();
    const int rows = s.rowCount();
    const auto value = [&] { return below(6) - 1; };
    // One seed in five starts out of sync.
    if (step == 0 && below(5) == 0 && !std::count(gLeftOut.begin(), gLeftOut.end(), Kind::SyncMode)) return Call{Kind::SyncMode, 0};
    if (step == 0 && below(kKeylessOdds) == 0 && !std::count(gLeftOut.begin(), gLeftOut.end(), Kind::KeyFields))
        return Call{Kind::KeyFields, 0};
    if (step <= 6) return Call{Kind::DsAppend, 0, value(), value()};
    if (!queue.empty()) {
        const Call next = queue.back();
        queue.pop_back();
        if (!std::count(gLeftOut.begin(), gLeftOut.end(), next.kind)) return next;
    }
    const auto sideBelow = [&](int n) { return static_cast<int>(side() % static_cast<unsigned>(n)); };
    if (!s.keyless() && sideBelow(kPostedNewOdds) == 0) {
        QueuePostedNew(side, s, queue);
        if (!queue.empty()) return Pick(rng, side, s, step, queue);
    }
    if (!s.keyless() && sideBelow(kCancelledNewOdds) == 0) {
        QueueCancelledNew(side, s, queue);
        if (!queue.empty()) return Pick(rng, side, s, step, queue);
    }
    if (s.keyless() && sideBelow(kKeylessMoveEditOdds) == 0) {
        QueueKeylessMoveEdit(side, s, queue);
        if (!queue.empty()) return Pick(rng, side, s, step, queue);
    }
    if (s.keyless() && sideBelow(kKeylessAddOdds) == 0) {
        QueueKeylessAdd(side, s, queue);
        if (!queue.empty()) return Pick(rng, side, s, step, queue);
    }
    if (s.keyless() && sideBelow(kKeylessHeldOdds) == 0) {
        QueueKeylessHeld(side, s, queue);
        if (!queue.empty()) return Pick(rng, side, s, step, queue);
    }
    if (!s.keyless() && below(kHiddenInsertOdds) == 0) {
        QueueHiddenInsert(rng, s, queue);
        if (!queue.empty()) return Pick(rng, side, s, step, queue);
    }
    if (!s.keyless() && below(kInsertAtDeletedOdds) == 0) {
        QueueInsertAtDeleted(rng, s, queue);
        if (!queue.empty()) return Pick(rng, side, s, step, queue);
    }
    if (s.keyless() && below(kKeylessCancelOdds) == 0) {
        QueueKeylessCancel(rng, s, queue);
        if (!queue.empty()) return Pick(rng, side, s, step, queue);
    }
    if (!s.keyless() && below(kValueTakenOdds) == 0) {
        QueueValueTaken(rng, s, queue);
        if (!queue.empty()) return Pick(rng, side, s, step, queue);
    }
    static const std::pair<Kind, int> weights[] = {
        {Kind::Edit, 4}, {Kind::SetEditValue, 8}, {Kind::Post, 4}, {Kind::Cancel, 2}, {Kind::Insert, 3}, {Kind::Append, 3},
        {Kind::DeleteFocused, 2}, {Kind::DeleteSelection, 1}, {Kind::FocusRow, 6}, {Kind::FocusRecord, 3},
        {Kind::GotoNext, 3}, {Kind::GotoPrev, 2}, {Kind::Sort, 3}, {Kind::Group, 3}, {Kind::ClearGrouping, 1},
        {Kind::Expand, 3}, {Kind::FullExpand, 1}, {Kind::FullCollapse, 2}, {Kind::Criterion, 2}, {Kind::FilterActive, 2},
        {Kind::MultiSelect, 1}, {Kind::SelectRow, 2}, {Kind::SelectAll, 1}, {Kind::ClearSelection, 1},
        {Kind::SmartRefresh, 2}, {Kind::BeginUpdate, 2}, {Kind::EndUpdate, 3},
        {Kind::DsAppend, 4}, {Kind::DsInsert, 3}, {Kind::DsDelete, 3}, {Kind::DsSet, 5}, {Kind::DsMove, 6},
        {Kind::SyncMode, 1}, {Kind::DsHidden, 2}, {Kind::TypeFilter, 1},
    };
    const int total = quelvo::test::TotalWeight(weights);
    for (;;) {
        const Kind kind = quelvo::test::WeightedKind(weights, below(total));
        if (std::count(gLeftOut.begin(), gLeftOut.end(), kind)) continue;
        if (kind == Kind::BeginUpdate && s.lockCount() >= 3) continue;
        if (kind == Kind::EndUpdate && s.lockCount() == 0) continue;
        if ((kind == Kind::DsAppend || kind == Kind::DsInsert || kind == Kind::Append || kind == Kind::Insert) && records > 30) continue;
        if ((kind == Kind::Expand || kind == Kind::SelectRow) && rows == 0) continue;
        if (kind == Kind::SyncMode && s.model().edit != EditKind::None) continue;
        std::vector<int> shown = s.model().Rows();
        if ((kind == Kind::DsDelete || kind == Kind::DsSet || kind == Kind::DsHidden) && shown.empty()) continue;
        if (kind == Kind::DsHidden && s.model().edit != EditKind::None) continue;
        if (kind == Kind::TypeFilter && s.OutOfReach(Call{kind})) continue;
        if (kind == Kind::KeyFields || (s.keyless() && !KeylessCall(kind))) continue;
        Call c{kind};
        switch (kind) {
        case Kind::SetEditValue: c.a = below(kItems); c.b = value(); break;
        case Kind::FocusRow: c.a = below(rows + 1) - 1; break;
        case Kind::FocusRecord: c.a = below(records + 1) - 1; break;
        case Kind::Sort: c.a = below(kItems); c.b = below(3); break;
        case Kind::Group: c.a = below(kItems); c.b = below(4) - 1; break;
        case Kind::Expand: c.a = below(rows); c.b = below(2); c.c = below(3) == 0; break;
        case Kind::Criterion: c.a = below(4); c.b = below(5); break;
        case Kind::FilterActive: c.a = below(3) != 0; break;
        case Kind::MultiSelect: c.a = below(3) != 0; break;
        case Kind::SelectRow: c.a = below(rows); c.b = below(3) != 0; break;
        case Kind::SmartRefresh: c.a = below(2); break;
        case Kind::SyncMode: c.a = s.syncMode() ? 0 : below(3) != 0; break;
        case Kind::DsAppend: c.b = value(); c.c = value(); break;
        case Kind::TypeFilter: c.a = below(5); break;
        // The application acts on a record its user sees (one the
        // controller's filter shows): on another the controller, which
        // cannot focus it, takes the data set's cursor back to its rows.
        case Kind::DsInsert: c.a = shown.empty() ? 0 : shown[static_cast<std::size_t>(below(static_cast<int>(shown.size())))]; c.b = value(); c.c = value(); break;
        case Kind::DsDelete: c.a = shown.empty() ? 0 : shown[static_cast<std::size_t>(below(static_cast<int>(shown.size())))]; break;
        case Kind::DsSet:
        case Kind::DsHidden: c.a = shown.empty() ? 0 : shown[static_cast<std::size_t>(below(static_cast<int>(shown.size())))]; c.b = below(kItems); c.c = value(); break;
        // Locate finds a record the user sees.
        case Kind::DsMove:
            c.a = below(shown.empty() ? 4 : 5);
            c.b = shown.empty() ? 0 : shown[static_cast<std::size_t>(below(static_cast<int>(shown.size())))];
            break;
        default: break;
        }
        return c;
    }
}

} // namespace

std::string Call::Text() const { return quelvo::test::CallText(*this, kNames); }

bool Call::Parse(const std::string& line, Call& call) { return quelvo::test::ParseCall(line, kNames, call); }

Finding RunCalls(const std::vector<Call>& calls, bool trace)
{
    DsSession session;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (trace) std::cout << "  " << i << ": " << calls[i].Text() << "\n     " << session.Raw() << std::endl;
        Finding f = session.Step(static_cast<int>(i), calls[i]);
        if (trace) {
            std::cout << "     rows:";
            const DsView& v = session.view();
            for (std::size_t r = 0; r < v.ids.size(); ++r) std::cout << (static_cast<int>(r) == v.focusedRow ? " >" : " ") << v.ids[r];
            std::cout << " | model";
            for (const Record& r : session.model().records) std::cout << " r" << r.id;
            std::cout << "\n     " << session.Events() << std::endl;
        }
        if (f && trace) std::cout << "     " << session.Raw() << std::endl;
        if (f) return f;
    }
    while (session.lockCount() > 0)
        if (Finding f = session.Step(static_cast<int>(calls.size()), Call{Kind::EndUpdate})) return f;
    return {};
}

Finding Generate(std::uint64_t seed, int steps, std::vector<Call>& calls)
{
    std::mt19937_64 rng(seed);
    // The runs added since a seed's draws were fixed draw from their own.
    std::mt19937_64 side(seed * 0x9E3779B97F4A7C15ULL + 1);
    DsSession session;
    calls.clear();
    std::vector<Call> queue;
    for (int i = 0; i < steps; ++i) {
        calls.push_back(Pick(rng, side, session, i, queue));
        if (Finding f = session.Step(i, calls.back())) return f;
    }
    while (session.lockCount() > 0) {
        calls.push_back(Call{Kind::EndUpdate});
        if (Finding f = session.Step(static_cast<int>(calls.size()) - 1, calls.back())) return f;
    }
    return {};
}

std::vector<Call> Shrink(std::vector<Call> calls, const Finding& finding, std::chrono::seconds budget)
{
    return quelvo::test::ShrinkCalls(
        std::move(calls), static_cast<std::size_t>(finding.step + 1), 0,
        [&](const std::vector<Call>& candidate) {
            // The very finding (its whole text): another fault of the same
            // kind is no reduction of this one.
            const Finding f = RunCalls(candidate);
            return f && f.detail == finding.detail;
        },
        std::chrono::steady_clock::now() + budget);
}

Summary RunSeeds(std::uint64_t first, int seeds, int steps, std::chrono::seconds time, std::ostream& out)
{
    Summary summary;
    const auto end = std::chrono::steady_clock::now() + time;
    std::set<std::string> seen;
    for (std::uint64_t seed = first; (seeds <= 0 || summary.seeds < seeds) && std::chrono::steady_clock::now() < end; ++seed) {
        std::vector<Call> calls;
        const Finding f = Generate(seed, steps, calls);
        ++summary.seeds;
        summary.calls += static_cast<long long>(calls.size());
        if (!f) continue;
        const std::string kind = quelvo::test::FindingKind(f);
        std::ostringstream text;
        text << "seed " << seed << ": " << f.detail << " after call " << f.step;
        if (seen.insert(kind).second) {
            const std::vector<Call> shortest = Shrink(calls, f, std::chrono::seconds(20));
            const Finding again = RunCalls(shortest);
            text << "\n  shortest (" << shortest.size() << " calls, " << again.detail << "):";
            for (const Call& c : shortest) text << "\n    " << c.Text();
        } else {
            text << " (a " << kind << " finding again)";
        }
        out << text.str() << std::endl;
        summary.findings.push_back(text.str());
    }
    return summary;
}

} // namespace dsmodel
