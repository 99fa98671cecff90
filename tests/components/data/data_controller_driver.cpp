// The random programmer of the data controller. Every call is made on the
// controller and on the model; after it (outside update brackets) the
// controller's records, rows, groups, edit state and summaries must equal
// the model's, and its focus, selection and expansion must be where the
// call leaves them: a pick sets what was shown picked, and what a call
// does not touch stays on the same record or group. The notices the
// control was handed must tell it every change it shows, and the
// application's events come as often as the model posts, cancels, inserts
// and deletes. The options change on the way; calls inside update brackets
// act on the records as they are; the application's own event handlers
// delete, add, write and focus from inside the events.

#include "tests/components/data/data_controller_driver.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include "components/data/cxDataConsts.h"
#include "components/data/cxDataFilter.h"
#include "platform/system/scope_guard.h"
#include "tests/common/ModelCalls.h"
#include "tests/common/ModelShrink.h"
#include "tests/components/data/data_controller_fixture.h"
#include "tests/components/data/data_controller_model.h"
#include "tests/components/data/test_data_db_fixture.h"

namespace dcmodel {

bool gCallsInBrackets = true;
bool gOptionsAndHandlers = true;

namespace {

using hostlib::Variant;

const char* const kNames[] = {
    "AppendRecord", "InsertRecord", "DeleteRecord", "SetRecordCount", "SetValue", "Refresh",
    "Edit", "SetEditValue", "Post", "Cancel", "Insert", "Append",
    "Sort", "ClearSorting", "Group", "ClearGrouping", "Expand", "FullExpand", "FullCollapse",
    "Criterion", "FilterActive", "NullIgnore",
    "FocusRow", "FocusRecord", "MultiSelect", "SelectRow", "SelectRows", "SelectAll", "ClearSelection",
    "DeleteFocused", "DeleteSelection", "BeginUpdate", "EndUpdate",
    "SourceAppend", "SourceInsert", "SourceDelete", "SourceSet", "UseMode", "Options", "Handler",
    "FreeOwner",
};

const std::string kRecordRange = "RecordIndex out of range";

bool NeedsRows(Kind kind);
bool KeepsGroupsClosed(const Call& call);
bool SameRecords(const std::vector<Record>& a, const std::vector<Record>& b);
std::set<std::string> JoinedKeys(const std::set<std::string>& keys);

const std::string kRowRange = "RowIndex out of range";

// A cell value from a call's argument: -1 is Null; 0..4 the number or
// "a".."e"; 5 and 6 the number 10 and 12 (which sort before 2 as texts) or
// "B" and "A" (which fold to "b" and "a").
Cell CellOf(int item, int value)
{
    if (value < 0) return Cell{};
    if (item == kNumber) return Cell::Number(value < 5 ? value : 10 + 2 * (value - 5));
    return Cell::Text(value < 5 ? std::string(1, static_cast<char>('a' + value)) : std::string(value == 5 ? "B" : "A"));
}

Variant VariantOf(const Cell& cell)
{
    if (cell.null) return Variant::Null();
    return cell.text.empty() ? Variant(cell.number) : Variant(cell.text);
}

std::string Show(const Variant& v)
{
    return v.IsNull() ? "null" : v.AsString();
}

Cell CellOfVariant(int item, const Variant& v)
{
    if (v.IsNull()) return Cell{};
    return item == kNumber ? Cell::Number(v.AsInteger()) : Cell::Text(v.AsString());
}

// An application's source as one is written for the controller: its records carry
// an id, which is their handle and their record ID; it reports every change
// of its record list (the controller's own and those it makes itself) with
// DataChanged, while a changed value is the controller's to report. It
// inserts before the record given or, as the base class does, appends; one
// that appends may leave the records the controller asks for unreported.
class ModelSource : public TcxCustomDataSource {
public:
    struct Row {
        int id = 0;
        Cell cells[kItems];
    };

    TcxDataRecordHandle AppendRecord() override { return Add(Count(), !quiet); }
    TcxDataRecordHandle InsertRecord(TcxDataRecordHandle before) override
    {
        const int at = appendsAtInsert ? -1 : IndexOf(before);
        return Add(at == -1 ? Count() : at, !quiet);
    }
    void DeleteRecord(TcxDataRecordHandle handle) override
    {
        if (const int at = IndexOf(handle); at != -1) DeleteAt(at);
    }
    void SetRecordCount(int count) override
    {
        if (count < Count()) rows.resize(static_cast<std::size_t>(std::max(count, 0)));
        while (count > Count()) rows.push_back(Row{nextId++, {}});
        DataChanged();
    }
    int GetRecordCount() override { return Count(); }
    TcxDataRecordHandle GetRecordHandle(int index) override { return rows.at(static_cast<std::size_t>(index)).id; }
    Variant GetRecordId(TcxDataRecordHandle handle) override { return IndexOf(handle) == -1 ? Variant::Null() : Variant(static_cast<int>(handle)); }
    bool IsRecordIdSupported() override { return true; }
    Variant GetValue(TcxDataRecordHandle handle, TcxDataItemHandle item) override
    {
        const int at = IndexOf(handle);
        return at == -1 ? Variant::Null() : VariantOf(rows[static_cast<std::size_t>(at)].cells[item]);
    }
    void SetValue(TcxDataRecordHandle handle, TcxDataItemHandle item, const Variant& value) override
    {
        if (const int at = IndexOf(handle); at != -1) rows[static_cast<std::size_t>(at)].cells[item] = CellOfVariant(static_cast<int>(item), value);
    }

    // The application's own changes, each reported.
    void DeleteAt(int at)
    {
        rows.erase(rows.begin() + at);
        DataChanged();
    }
    void Set(int at, int item, const Cell& cell)
    {
        rows.at(static_cast<std::size_t>(at)).cells[item] = cell;
        DataChanged();
    }
    TcxDataRecordHandle Add(int at, bool report = true)
    {
        // A record an event handler adds takes an id of its own range, so
        // that the ids the model gives its own records stay in step.
        const int id = forHandler ? handlerId++ : nextId++;
        rows.insert(rows.begin() + at, Row{id, {}});
        if (report) DataChanged();
        return id;
    }
    int Count() const { return static_cast<int>(rows.size()); }

    std::vector<Row> rows;
    bool forHandler = false;
    int handlerId = 100000;
    bool appendsAtInsert = false;
    bool quiet = false;

private:
    int IndexOf(TcxDataRecordHandle handle) const
    {
        for (int i = 0; i < Count(); ++i)
            if (rows[static_cast<std::size_t>(i)].id == handle) return i;
        return -1;
    }

    int nextId = 1;
};

// What the controller shows: each row with the record or group it stands
// for ("r<id>" or "g<key>").
struct View {
    std::vector<std::string> ids;
    std::vector<int> records;
    int focusedRow = -1;
    std::set<std::string> selected;
    std::set<std::string> expanded;  // visible expanded groups
    bool multiSelect = false;

    // A focused row past the rows read (the controller dropped rows: a
    // finding of its own) names none of them.
    std::string Focused() const
    {
        if (focusedRow < 0) return "none";
        return focusedRow < static_cast<int>(ids.size()) ? ids[static_cast<std::size_t>(focusedRow)]
                                                         : "?row " + std::to_string(focusedRow);
    }
    int RowOf(const std::string& id) const
    {
        const auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
    }
};

// A prediction: "*" takes anything, "~" none or the first row, "#row" the
// row cancelRow names.
struct Expect {
    std::string focus = "*";
    // A cancelled insertion gives the focus back to the row it was on, in
    // the rows the deletion leaves: the last row where there are fewer.
    int cancelRow = -1;
    std::set<std::string> selected;
    std::set<std::string> mustExpand;   // group keys to be expanded (and shown)
    bool allExpanded = false;
    bool allCollapsed = false;
    // The call may move the focus to a record the model cannot name, which
    // posts the edit.
    bool mayPost = false;
    // An edited record pinned among others may split a group into two of
    // one value; when they join again, either's state may stay: groups are
    // then not judged, nor a focus that the filter moved.
    bool looseGroups = false;
    // Where an Insert puts its record when the post before it hid the
    // focused record, or a record while none was focused, depends on whether
    // the first row took the focus, which the model leaves to the
    // controller: its place and values are taken.
    bool adoptInsert = false;
    std::vector<int> insertPlaces;  // the places it may take (empty: any)
    // The source reported a change and the controller reloaded: its focus
    // keeps the record index it had (only selection and details follow
    // record IDs), looked up afresh (focus "reload").
    int reloadRecord = -1;
    int reloadRow = -1;
    // Groups are formed afresh without their expansion saved: only the
    // focused row's groups are expanded (to show it), and a selected group
    // may stay or go.
    bool onlyFocusPath = false;
    // Groups that must be closed but where they hold the focused row: at a
    // bracket's end, those its calls and builds never opened.
    std::set<std::string> mustCollapse;
    // Outside a bracket, halves of a group the edited record split, whose
    // value's group was shown open: one group to the controller, each is
    // open, whatever else the edit leaves loose.
    std::set<std::string> halvesOpen;
    // A deletion leaves the focus on its record index for a moment (a
    // source's reload keeps it; a deleted record's index names the next
    // one): the record then there may show its groups opened too.
    int transientFocus = -1;  // a record id
    // Outside a bracket, one focused record deleted with no edit open: the
    // build after it showed the transient record, which opened its groups.
    bool transientOpened = false;
    // A deletion focused the record its nearest index names, shown or
    // not: looking its row up built the rows.
    bool focusedNearest = false;
    bool looseGroupSelection = false;
    // Records whose rows the fresh groups hid while the selection was
    // followed may leave it, though the focus shows them again.
    bool selectionMayShrink = false;
    // An event handler of the application's changed what the model cannot
    // follow call by call: the selection is not judged.
    bool looseSelection = false;
    // Selected rows a build inside a bracket hid while the model knew
    // neither the rows nor the focus, which may have opened their groups:
    // they may stay selected or go.
    std::set<std::string> maybeSelected;
};

// The record of the first row: a group row's first record.
int FirstRecordShown(const Model& m, const std::vector<int>& rows)
{
    if (m.grouping.empty()) return rows.front();
    const std::vector<Group> groups = m.Groups(rows);
    const Group* g = &groups.front();
    while (!g->children.empty()) g = &g->children.front();
    return g->records.front();
}

// Adds the keys of the groups that hold the record (an index) to keys:
// the groups showing it opens.
bool AddGroupsHolding(const std::vector<Group>& groups, int record, std::set<std::string>& keys)
{
    for (const Group& g : groups)
        if (std::count(g.records.begin(), g.records.end(), record) || AddGroupsHolding(g.children, record, keys)) {
            keys.insert(g.key);
            return true;
        }
    return false;
}

// The groups that hold the edited record and nothing else, innermost
// outwards while each is its parent's only child: the controller saves
// their expansion as the edit's own, not under their values.
std::set<std::string> OwnGroupsOf(const std::vector<Group>& groups, int record)
{
    std::vector<const Group*> path;
    std::function<bool(const std::vector<Group>&)> find = [&](const std::vector<Group>& gs) {
        for (const Group& g : gs) {
            path.push_back(&g);
            if (std::count(g.records.begin(), g.records.end(), record) || find(g.children)) return true;
            path.pop_back();
        }
        return false;
    };
    std::set<std::string> own;
    if (record == -1 || !find(groups) || path.back()->records.size() != 1) return own;
    for (std::size_t i = path.size(); i-- > 0;) {
        own.insert(path[i]->key);
        if (i == 0 || path[i - 1]->children.size() != 1) break;
    }
    return own;
}

// What holds after two calls of one bracket, the second predicted from
// where the first left the rows: its focus, selection and expansion.
void MergeInBracket(Expect& into, const Expect& next, bool focusKnown)
{
    into.focus = !focusKnown || next.focus == "reload" || next.focus == "holder" ? "*" : next.focus;
    into.selected = next.selected;
    into.mustExpand = next.mustExpand;
    into.mayPost = into.mayPost || next.mayPost;
    into.looseGroups = into.looseGroups || next.looseGroups;
    into.looseSelection = into.looseSelection || next.looseSelection;
    into.adoptInsert = next.adoptInsert;
    into.insertPlaces = next.insertPlaces;
    into.allExpanded = into.allCollapsed = false;
}

// What holds after all of two calls, the second predicted from where the
// bracket began (on a data set).
void Merge(Expect& into, const Expect& next)
{
    if (into.focus != next.focus) into.focus = "*";
    std::set<std::string> both;
    for (const std::string& id : into.selected)
        if (next.selected.count(id)) both.insert(id);
    into.selected = both;
    std::set<std::string> expanded;
    for (const std::string& key : into.mustExpand)
        if (next.mustExpand.count(key)) expanded.insert(key);
    into.mustExpand = expanded;
    if (next.focus == "reload") into.focus = "*";
    into.mayPost = into.mayPost || next.mayPost;
    into.looseGroups = into.looseGroups || next.looseGroups;
    into.allExpanded = into.allCollapsed = false;
}

class Session {
public:
    // `source`: 1, the provider's source appends what it is asked to
    // insert; 2, it also leaves the records the controller asks for
    // unreported.
    explicit Session(Mode mode, int source = 0) : mode_(mode), sourceAppends_(mode == Mode::Provider && source != 0)
    {
        model_.provider = mode != Mode::Storage;
        source_->appendsAtInsert = sourceAppends_;
        source_->quiet = sourceAppends_ && source == 2;
        if (mode == Mode::DataSet) {
            OpenDataSet();
        } else {
            dc_->AddColumn(TcxIntegerValueType::Class());
            dc_->AddColumn(TcxStringValueType::Class());
        }
        TcxDataSummary& summary = ctl_->Summary();
        for (const TcxSummaryKind kind : {skSum, skCount, skMin, skMax}) {
            TcxDataSummaryItem* item = summary.FooterSummaryItems().Add();
            item->SetItemLink(ctl_->GetItem(kNumber));
            item->SetKind(kind);
        }
        TcxDataSummaryItem* group = summary.DefaultGroupSummaryItems().Add();
        group->SetItemLink(ctl_->GetItem(kNumber));
        group->SetKind(skSum);
        group->SetPosition(spGroup);
        if (mode == Mode::Provider) dc_->SetCustomDataSource(source_.get());
        view_ = Observe(nullptr);
        Listen();
        noticeView_ = view_;
        noticeFooter_ = Footer();
        dc_->notices.clear();
    }

    // The finding of this call, if any; `skipped` when the call cannot be
    // judged where it stands (a call that needs the rows, inside a bracket).
    Finding Step(int step, const Call& call, bool& skipped);
    // Whether the call is made where the session stands (see Step).
    bool CanMake(const Call& call) const;
    const Model& model() const { return model_; }
    // Whether a handler freed the controller: the session ends there.
    bool freed() const { return freed_; }
    Mode mode() const { return mode_; }
    const View& view() const { return view_; }
    // The rows a call names by number: inside a bracket, those the model
    // builds for it.
    int RowsForCalls() const
    {
        return lock_ > 0 && mode_ != Mode::DataSet && gCallsInBrackets ? static_cast<int>(SyntheticView().ids.size())
                                                                          : static_cast<int>(view_.ids.size());
    }
    int lockCount() const { return lock_; }
    bool multiSelect() const { return multiSelect_; }
    // The grouping the open bracket began with.
    const std::vector<int>& bracketGrouping() const { return bracketGrouping_; }
    int selectedCount() const { return ctl_->DataControllerInfo().GetSelectedCount(); }
    // The controller's own rows (level:record), focus and edited record.
    // Inside a bracket a row query builds the rows, which can change what
    // later calls do, so a trace there leaves them unread unless asked.
    std::string Raw(bool rowsInBracket = false) const
    {
        std::string text = "controller:";
        if (lock_ > 0 && !rowsInBracket) text += " (rows not read inside the bracket)";
        for (int r = 0; (lock_ == 0 || rowsInBracket) && r < ctl_->GetRowCount(); ++r) {
            const TcxRowInfo info = ctl_->GetRowInfo(r);
            text += (r == ctl_->GetFocusedRowIndex() ? " >" : " ") + std::to_string(info.Level) + ":" + std::to_string(info.RecordIndex);
        }
        text += " | editing " + std::to_string(ctl_->Provider().EditingRecordIndex()) + " | posts " + std::to_string(got_.posts) + "/" +
                std::to_string(want_.posts) + (lock_ > 0 ? " | bracket focus " + bracketFocus_ : std::string());
        // Inside a bracket, the rows the model builds for a call there.
        if (lock_ > 0 && mode_ != Mode::DataSet && gCallsInBrackets) {
            const View v = SyntheticView();
            text += " | the model's rows";
            for (std::size_t r = 0; r < v.ids.size(); ++r) text += (static_cast<int>(r) == v.focusedRow ? " >" : " ") + v.ids[r];
        }
        if (mode_ == Mode::Provider) {
            text += " | source";
            for (const ModelSource::Row& row : source_->rows) text += " r" + std::to_string(row.id);
        }
        if (mode_ == Mode::DataSet)
            text += " | cursor " + std::to_string(dataSet_->RecNo() - 1) + " current " + std::to_string(db_->DBProvider().CurrentRecordIndex());
        return text;
    }
    // The record index a selection entry names (-1 for a group).
    int selectedRecord(int i) const
    {
        const TcxDataSelectionInfo& e = ctl_->DataControllerInfo().Selection().Items(i);
        return e.Level == -1 ? -1 : e.RecordIndex;
    }

private:
    // The events the controller raised since the last judgement, and the
    // ones the model predicts.
    struct Tally {
        int posts = 0;      // before-post and after-post each
        int cancels = 0;    // before-cancel and after-cancel each
        int inserts = 0;    // before-insert, new-record and after-insert each
        std::vector<int> deleted;  // before-delete's records, in its order
        int afterDelete = 0, afterPost = 0, afterCancel = 0, newRecord = 0, afterInsert = 0;
        int dataChanged = 0, recordChanged = 0, sortingChanged = 0, groupingChanged = 0;
        std::vector<int> recordChangedAt;  // the record-changed events' record indexes
    };
    // The data change the controller gathers until no bracket is open: the
    // values of one record alone (its id), or the whole data, which names
    // no record (a record added, deleted or restored, a source's change,
    // or the values of a second record).
    struct DataChange {
        bool pending = false;
        bool whole = false;
        int id = -1;
    };
    // What an event handler of the application's did, with the source's ids.
    struct Action {
        char what = 'd';  // 'd'elete, 'a'ppend, 's'et, 'f'ocus, 'c'lear the selection
        int id = 0;
    };
    enum HandlerEvent { hFocus, hSelection, hRecordChanged, hBeforePost, hAfterPost, hAfterDelete, hAfterInsert, kHandlerEvents };
    enum HandlerAction { aDelete, aAppend, aSetValue, aFocusFirst, aClearSelection, kHandlerActions };

    void Listen();
    bool Frees(int event);
    void FreeController();
    Finding FreeFromHandler(int step, const Call& call);
    void Act(HandlerEvent event, int record);
    void ApplyActions();
    std::vector<std::string> Footer() const;
    std::string CheckNotices(const View& after);
    void NoteWritten(int id);
    void NoteWhole();
    void DeliverChange();
    void NoteReload(bool reload, int flagBefore);
    View SyntheticView() const;
    std::string CheckBracketRows() const;
    std::string CheckBracketSelection(bool groups = false) const;
    void SettleBracketSelection(bool focusRead = false);
    void FollowBracketBuild(bool focusRead = false);
    std::set<std::string> EditsOwnGroups() const;
    std::set<std::string> EditsTwinnedGroups() const;
    std::set<std::string> HalvesOfOpenGroups(const View& before, const std::set<std::string>& ownBefore) const;
    std::string GroupPathOf(int index, int level) const;
    void NoteBuiltOwnGroups();
    void LeaveUnbuiltEditsGroups();
    void LeavePostedUnbuiltEditsGroups();
    void LeaveUnbuiltEditsGroupsBeforeRegrouping();
    void JoinAfterEdit();
    void NoteBuiltOwnLeft();
    void LeaveTwinnedGroups(const std::set<std::string>& left);
    void TwinKeepsValueState(const std::set<std::string>& twinned);
    void HalvesShareTheirValuesState();
    void LeaveOwnGroups();
    void NoteEditEnded(const Call& call, int editId);
    void NoteBuiltOwnLeftAtEnd(const Call& call, int index);
    bool LeftItsValue(const std::string& key) const;
    bool OwnGroupFormedAgain() const;
    void DropFilteredFromSelection(bool certain = true);
    void TakeRevealedGroups(const View& before);
    std::set<std::string> JoinedOpenHalves() const;
    void TakeUnknownFocusPath();
    void TakeBuildFocusPath(int index);
    void ShutUnopenedGroups(Expect& expect) const;
    void ShutGroupsLeftClosed(const Call& call, const View& before, int optionsBefore, int editedBefore, Expect& expect,
                              bool wholeBracket = false, const std::vector<int>& shownOnTheWay = {}) const;
    bool KeepsRowsAsAlwaysExpandedGoesOff(int optionsBefore) const;
    void DropCollapsedFromSelection(const View& before, int row, bool posted);
    bool CanMakeInBracket(const Call& call) const;
    bool ActsOnFocus(const Call& call) const;
    bool RowsNamed() const;
    bool CancelInBracketKnown() const;
    void FollowBracketRows(const Call& call, bool groupingTouched, bool optionsTouched, bool followed,
                           const std::set<std::string>& keysBefore);
    std::set<std::string> GroupKeys() const;
    void OpenWhereTheFocusWent(const View& before, const std::vector<Record>& recordsBefore);
    void OpenHeirsGroups();
    void DropEmptiedGroups(bool built);
    void OpenGroupsOf(int index, int levels = -1);
    void OpenControllerFocusGroups();
    bool KeysConverted(const std::set<std::string>& keysBefore) const;
    void SettleSpan(Expect& expect, bool bracket, bool spanBracket);
    bool FocusesTopRow() const;
    std::string HandlersPick() const;

    View Observe(std::string* error) const;
    std::string ApplyToModel(const Call& call, const View& before, Expect& expect);
    void Execute(const Call& call);
    std::string Check(const Expect& expect, const View& before, View& after) const;
    std::string CheckData() const;
    std::string CheckSource() const;
    std::string CheckGroups(const std::vector<Group>& groups) const;
    std::string CheckSummaries(const std::vector<int>& rows, const std::vector<Group>& groups) const;
    std::string CheckFocus(const Expect& expect, const View& after) const;
    std::string ReloadedFocus(const Expect& expect, const View& after) const;
    std::string ReloadedBracketFocus(int record, const std::string& was) const;
    std::string CheckSelection(const Expect& expect, const View& before, const View& after) const;
    std::string CheckExpansion(const Expect& expect, const View& before, const View& after,
                               const std::vector<Group>& groups) const;

    void ModelPost();
    int PostBeforeReorder(const View& before);
    void FocusAfterReorder(int first, const std::vector<int>& oldGrouping, Expect& expect) const;
    void ModelCancel();
    void ModelEdit(const View& before);
    bool ModelInsert(const View& before, bool append, Expect& expect);
    void AdoptInsert(const std::vector<int>& places);
    int PlaceAsked(int index) const;
    void AdoptSourcePlace();
    void ModelFocusMove(int targetRecordIndex);
    int FirstRowRecord(const std::vector<int>& rows) const;
    int LastRowRecord(const std::set<std::string>& expanded) const;
    std::set<std::string> FocusPath(const View& before) const;
    int NearestRow(const View& before, int row) const;
    std::vector<int> RecordsUnderRow(const View& before, int row) const;
    std::string RecordId(int index) const { return "r" + std::to_string(model_.At(index).id); }
    // The shown row that holds the record: its own, or the collapsed group
    // that hides it.
    std::string VisibleHolder(const std::string& recordId, const View& after) const;
    bool Visible(const std::string& id, const View& after) const { return after.RowOf(id) != -1; }

    void OpenDataSet();
    void ChangeDataSet(const Call& call);

    Mode mode_;
    bool sourceAppends_ = false;
    // Declared before the controllers, which leave them first.
    hostlib::ObjectPtr<ModelSource> source_ = hostlib::MakeObject<ModelSource>();
    hostlib::ObjectPtr<hostlib::TMemDataSet> dataSet_ = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    hostlib::ObjectPtr<hostlib::TDataSource> dataSource_ = hostlib::MakeObject<hostlib::TDataSource>(nullptr);
    TestDataControllerPtr dc_ = MakeTestDataController();
    hostlib::ObjectPtr<db_test::TestDBController> db_ = hostlib::MakeObject<db_test::TestDBController>(nullptr);
    // The one the session drives.
    TcxCustomDataController* ctl_ = mode_ == Mode::DataSet ? static_cast<TcxCustomDataController*>(db_.get()) : dc_.get();
    Model model_;
    View view_;
    View bracketStart_;
    Expect bracketExpect_;
    std::vector<int> bracketGrouping_;
    // The options the open bracket began with.
    int bracketOptions_ = kDefaultOptions;
    // The open bracket's calls open no group of their own (KeepsGroupsClosed).
    bool bracketKeepsClosed_ = false;
    // The groups of the records the application moved the data set's
    // cursor to, to change them, by the last call or inside the open
    // bracket: the focus follows the cursor, showing them.
    std::set<std::string> cursorPassed_;
    std::set<std::string> bracketCursorPassed_;
    // The grouping the controller last built the bracket's rows under.
    std::vector<int> builtGrouping_;
    // The record edited when the bracket's rows were last built (-1: none).
    int builtEditId_ = -1;
    // A record whose edit began and was posted inside the bracket since
    // rows built for no edit, the records as built (-1: none): the groups
    // it held alone there and left are the edit's own at the next build.
    int postedUnbuiltId_ = -1;
    // That record's own groups in those rows where one has a twin (see
    // EditsTwinnedGroups).
    std::set<std::string> builtTwinned_;
    // The groups open in the tree the controller last built, under that
    // build's keys (a group opened by row since is opened there too): what
    // the next build saves.
    std::set<std::string> builtExpanded_;
    // Its other own groups then, with their levels: the controller reads
    // the record's value again when the edit ended, and one it left (still
    // there) is saved as the edit's own too.
    std::vector<std::pair<std::string, int>> builtOwn_;
    // Those whose value the record no longer held when last seen: gone
    // since, it took their state with it, or left it to their value.
    std::set<std::string> builtOwnLeftSeen_;
    // Those the record had left as its edit ended (posted, or by the
    // source's change) with the records as built: the controller reads them
    // then, so records coming or going later leave their state with the edit.
    std::set<std::string> builtOwnLeftAtEnd_;
    // The groups of that tree, and the records (ids) it was built from.
    std::vector<Group> builtTree_;
    std::vector<int> builtIds_;
    int lock_ = 0;
    bool multiSelect_ = false;

    // Notices and events since the last judgement, and what the control
    // was shown then.
    Tally got_;
    Tally want_;
    bool sortingTouched_ = false;
    bool groupingTouched_ = false;
    View noticeView_;
    std::size_t noticeLevels_ = 0;
    bool sortingCalled_ = false;
    bool sortingFlagged_ = false;   // this call asks for another sorting
    bool sortingMark_ = false;      // an event may still come for an earlier ask
    bool groupingMark_ = false;
    bool groupingFlagged_ = false;
    mutable bool resolvedFirst_ = false;  // the check took the first row for no focus
    // The top row may have taken the focus after a sorting or grouping: that
    // goes through the focus check, which posts and sets the mark.
    bool topRowFocused_ = false;
    bool groupingCalled_ = false;
    std::vector<Record> noticeRecords_;
    std::vector<std::string> noticeFooter_;
    DataChange change_;
    bool holdChange_ = false;  // a call of the controller's gathers its changes in one
    // The post-and-filter mark (0 clear, 1 set, 2 either) and what the
    // loadings of this judgement do with it: 1 focus the first row when no
    // row is focused, 2 either.
    int focusFlag_ = 0;
    int focusFirst_ = 0;
    bool reloadPending_ = false;  // a loading waits for the bracket's end
    bool bracketLoaded_ = false;  // and for the next build inside it
    bool spanLoaded_ = false;     // the records were loaded in this judgement
    bool groupOrderTouched_ = false;  // a grouped item's order changed
    bool spanFocuses_ = false;    // a call focused a record of its own
    int droppedInsertion_ = -1;   // the record index of an insertion this call dropped
    int postedId_ = -1;           // the record whose edit this call posted
    // Inside a bracket: whether a call changed what the rows are built
    // from (their numbers then name the rows of before), the focus and the
    // expansion as the calls leave them ("?" unknown).
    bool bracketDirty_ = false;
    // Something the rows are built from changed since the rows were last
    // built inside the bracket: only then does a call that needs rows build
    // them, and only a build notes the edit then on (one begun on the rows
    // as built leaves them built before it).
    bool rowsChangedSinceBuild_ = false;
    // A group row was selected at some point of the open bracket.
    bool bracketGroupSelected_ = false;
    // Records came or went during the open bracket: the controller's focus
    // may keep its record index meanwhile, and where it stood when the
    // rows are built again is its own.
    bool bracketReindexed_ = false;
    // Whether the model still names the rows the controller builds inside
    // the bracket (their order from the records, the filter and the sort,
    // their expansion from the calls): not once a handler acted, the groups
    // were formed afresh or a group came or went.
    bool bracketRowsKnown_ = true;
    std::string bracketFocus_;
    std::set<std::string> bracketExpanded_;
    // The groups expanded under the grouping the bracket began with, as its
    // calls left them while the rows were built under it: rows built under
    // that grouping again, after others, show them so.
    std::set<std::string> bracketKept_;
    // The record a deleted focus's record index names now (an id, -1 for
    // none): the next build focuses it, opening its groups as they are then.
    int heirId_ = -1;
    // Its record index then: a source's reload keeps the focus on the
    // index, not on the record, so records inserted or deleted before it
    // in provider mode hand the focus to another record.
    int heirIndex_ = -1;
    // The groups of the records a deletion's focus passed through inside
    // the open bracket (its record index naming the next record for a
    // moment): a build then may have opened them.
    std::set<std::string> bracketMayOpen_;
    // Groups a build inside the open bracket opened while they held the
    // edited record alone (the focus on it): the controller saves them as
    // the edit's own, found again only as such, or under their values when
    // its save came after the edit ended; once they are no longer the
    // edit's own (its value moved, it ended), which is not known. Those
    // left so are in bracketOwnLeft_, open or closed as the controller
    // decides wherever a group of that key forms again.
    std::set<std::string> bracketOwnOpen_;
    std::set<std::string> bracketOwnLeft_;
    // The record whose edit a source's change ended inside the open
    // bracket (-1 none).
    int sourceEndedEdit_ = -1;
    // The edited record's own groups of the last build (open or twinned)
    // whose value it held when a post ended its edit: the controller keeps
    // them by value, so their state stays with the value (a half passes it
    // to the joined group), until the next build.
    std::set<std::string> endedKept_;
    // Those whose value the record left for certain: their state went with
    // the edit, so a group of that key formed later stays closed unless a
    // call or a build opened it, also where the edit left the groups loose.
    std::set<std::string> bracketOwnGone_;
    // The insertion (its id) whose focus, inside the bracket, opened own
    // groups it split from a twin, and those groups' keys.
    std::pair<int, std::set<std::string>> insertionTwinsOpened_{-1, {}};
    // The application's handler: on which event, doing what; its actions
    // of this call.
    int handlerEvent_ = -1;
    int handlerAction_ = 0;
    bool inHandler_ = false;
    int handlerBudget_ = 0;
    std::vector<Action> actions_;
    bool handlerActed_ = false;
    // The handler focused the first row (and changed no record).
    bool handlerFocusedFirst_ = false;
    // The record (id) and level of the row it picked there while an edit
    // was open (-1: none): its move posts the edit, which may move that row
    // on, and the focus goes with it, as a plain call's would.
    std::pair<int, int> handlerPick_{-1, -1};
    // The handler cleared the selection during this call: the events it
    // handles come before any selection the call itself leaves.
    bool selectionCleared_ = false;
    std::string handlerError_;
    // The event whose handler frees the controller (-1 none), and whether
    // it did.
    int freeOn_ = -1;
    bool freed_ = false;
};

// ---- observing -------------------------------------------------------------------

View Session::Observe(std::string* error) const
{
    View v;
    const std::vector<Group> groups = model_.Groups(model_.Rows());
    const int rows = ctl_->GetRowCount();
    int row = 0;
    std::function<void(const Group&)> walk = [&](const Group& g) {
        // A group the controller has no row left for: its row is counted
        // (fewer rows than the groups show is a finding too).
        if (row >= rows) {
            ++row;
            return;
        }
        if (error && error->empty() && ctl_->GetRowInfo(row).Level >= static_cast<int>(model_.grouping.size()))
            *error = "row " + std::to_string(row) + " is a record row where group " + g.key + " belongs";
        const TcxRowInfo info = ctl_->GetRowInfo(row);
        const Group* first = &g;
        while (!first->children.empty()) first = &first->children.front();
        if (error && error->empty() && (info.Level != g.level || info.RecordIndex != first->records.front()))
            *error = "row " + std::to_string(row) + " is not group " + g.key;
        v.ids.push_back("g" + g.key);
        v.records.push_back(info.RecordIndex);
        ++row;
        if (!info.Expanded) return;
        v.expanded.insert(g.key);
        if (g.children.empty()) {
            for (int r : g.records) {
                if (row >= rows) {
                    ++row;
                    continue;
                }
                if (error && error->empty() && ctl_->GetRowInfo(row).Level != static_cast<int>(model_.grouping.size()))
                    *error = "row " + std::to_string(row) + " is a group row where record " + RecordId(r) + " belongs";
                v.ids.push_back(RecordId(r));
                v.records.push_back(ctl_->GetRowInfo(row).RecordIndex);
                ++row;
            }
        }
        for (const Group& child : g.children) walk(child);
    };
    if (groups.empty()) {
        for (; row < rows; ++row) {
            const int record = ctl_->GetRowInfo(row).RecordIndex;
            v.records.push_back(record);
            v.ids.push_back(record >= 0 && record < model_.Count() ? RecordId(record) : "r?");
        }
    } else {
        for (const Group& g : groups) walk(g);
    }
    if (error && row != rows) *error = "the rows are " + std::to_string(rows) + ", the groups show " + std::to_string(row);
    v.focusedRow = ctl_->GetFocusedRowIndex();
    if (error && error->empty() && (v.focusedRow < -1 || v.focusedRow >= static_cast<int>(v.ids.size())))
        *error = "the focus is on row " + std::to_string(v.focusedRow) + " of " + std::to_string(v.ids.size());
    v.multiSelect = ctl_->MultiSelect();
    for (int i = 0; i < ctl_->GetSelectedCount(); ++i) {
        const int selected = ctl_->GetSelectedRowIndex(i);
        v.selected.insert(selected >= 0 && selected < static_cast<int>(v.ids.size()) ? v.ids[static_cast<std::size_t>(selected)]
                                                                                     : "row " + std::to_string(selected));
    }
    return v;
}

std::string Session::VisibleHolder(const std::string& recordId, const View& after) const
{
    if (Visible(recordId, after)) return recordId;
    const int index = model_.IndexOf(std::stoi(recordId.substr(1)));
    if (index == -1) return "*";
    std::string best = "*";
    std::function<bool(const std::vector<Group>&)> find = [&](const std::vector<Group>& groups) {
        for (const Group& g : groups) {
            const bool holds = g.children.empty() ? std::count(g.records.begin(), g.records.end(), index) > 0 : find(g.children);
            if (!holds) continue;
            if (Visible("g" + g.key, after) && !after.expanded.count(g.key)) best = "g" + g.key;
            return true;
        }
        return false;
    };
    find(model_.Groups(model_.Rows()));
    return best;
}

// ---- events and notices ------------------------------------------------------

// Counts the controller's events and lets the application's handler act
// from inside them.
void Session::Listen()
{
    TcxCustomDataController& c = *ctl_;
    using Notify = TcxDataControllerNotifyEvent;
    using RecordEvent = TcxDataControllerRecordEvent;
    c.OnBeforePost = Notify::FromFunction([this](TcxCustomDataController*) {
        ++got_.posts;
        Act(hBeforePost, ctl_->Provider().EditingRecordIndex());
    });
    c.OnAfterPost = Notify::FromFunction([this](TcxCustomDataController*) {
        if (Frees(hAfterPost)) return;
        ++got_.afterPost;
        Act(hAfterPost, ctl_->GetFocusedRecordIndex());
    });
    c.OnBeforeCancel = Notify::FromFunction([this](TcxCustomDataController*) { ++got_.cancels; });
    c.OnAfterCancel = Notify::FromFunction([this](TcxCustomDataController*) { ++got_.afterCancel; });
    c.OnBeforeInsert = Notify::FromFunction([this](TcxCustomDataController*) { ++got_.inserts; });
    c.OnNewRecord = RecordEvent::FromFunction([this](TcxCustomDataController*, int) { ++got_.newRecord; });
    c.OnAfterInsert = Notify::FromFunction([this](TcxCustomDataController*) {
        ++got_.afterInsert;
        Act(hAfterInsert, ctl_->Provider().EditingRecordIndex());
    });
    c.OnBeforeDelete = RecordEvent::FromFunction([this](TcxCustomDataController*, int record) { got_.deleted.push_back(record); });
    c.OnAfterDelete = Notify::FromFunction([this](TcxCustomDataController*) {
        ++got_.afterDelete;
        Act(hAfterDelete, ctl_->GetFocusedRecordIndex());
    });
    c.OnDataChanged = hostlib::TNotifyEvent::FromFunction([this](hostlib::TObject*) {
        if (Frees(kHandlerEvents)) return;
        ++got_.dataChanged;
    });
    c.OnRecordChanged = TcxDataRecordChangedEvent::FromFunction([this](TcxCustomDataController*, int record, int) {
        if (Frees(hRecordChanged)) return;
        ++got_.recordChanged;
        got_.recordChangedAt.push_back(record);
        Act(hRecordChanged, record);
    });
    c.OnSortingChanged = hostlib::TNotifyEvent::FromFunction([this](hostlib::TObject*) { ++got_.sortingChanged; });
    c.OnGroupingChanged = hostlib::TNotifyEvent::FromFunction([this](hostlib::TObject*) { ++got_.groupingChanged; });
    if (mode_ == Mode::DataSet) return;
    dc_->OnUpdateControl = TcxUpdateControlEvent::FromFunction([this](TcxUpdateControlInfo* info) {
        if (hostlib::Is<TcxFocusedRecordChangedInfo>(info) && Frees(hFocus)) return;
        if (auto* f = hostlib::As<TcxFocusedRecordChangedInfo>(info)) Act(hFocus, f->PrevFocusedRecordIndex);
        if (hostlib::Is<TcxSelectionChangedInfo>(info)) Act(hSelection, ctl_->GetFocusedRecordIndex());
    });
}

// The handler that frees the controller, when it is this event's (or the
// controller is gone already, its own clean-up raising events): nothing of
// the handler's runs on after it.
bool Session::Frees(int event)
{
    if (freed_) return true;
    if (freeOn_ != event) return false;
    FreeController();
    return true;
}

void Session::FreeController()
{
    freeOn_ = -1;
    freed_ = true;
    ctl_ = nullptr;
    TestDataControllerPtr doomed = std::move(dc_);
    doomed.reset();
}

// A call whose handler frees the controller: the sanitizer judges that
// nothing of the controller runs on after; the call returns without an
// exception. A call that raised none of the events leaves the application
// to free the controller itself.
Finding Session::FreeFromHandler(int step, const Call& call)
{
    freeOn_ = call.a == 0 ? hFocus : (call.a == 1 ? kHandlerEvents : (call.a == 2 ? hAfterPost : hRecordChanged));
    TcxCustomDataController& c = *ctl_;
    std::string raised;
    try {
        switch (call.b) {
        case 0: c.ChangeFocusedRowIndex(call.c); break;
        case 1:
            if (call.c >= 0 && call.c < c.GetRecordCount()) c.SetValue(call.c, kNumber, Variant(3));
            break;
        case 2: {
            // The before-post handler may first add a record or delete the
            // posted one (c picks), the reload of which is what frees: that
            // reload is made at once, outside brackets and a value posted as
            // it is set, and the free waits for the post, as the edit raises
            // the same events. The controller goes after the call in any case.
            const bool armed = mode_ == Mode::Provider && call.c % 3 != 0;
            const int freeOn = std::exchange(freeOn_, armed ? -1 : freeOn_);
            if (armed) {
                handlerEvent_ = hBeforePost;
                handlerAction_ = call.c % 3 == 1 ? aAppend : aDelete;
                handlerBudget_ = 2;
                for (; lock_ > 0 && !freed_; --lock_) c.EndUpdate();
                if (!freed_) c.SetOptions(c.Options() - TcxDataControllerOptions{dcoImmediatePost});
            }
            if (!freed_) c.Edit();
            if (!freed_) c.SetEditValue(kNumber, Variant(2), evsValue);
            freeOn_ = freeOn;
            if (!freed_) c.Post();
            break;
        }
        case 3: c.DeleteFocused(); break;
        default:
            for (; lock_ > 0 && !freed_; --lock_) c.EndUpdate();
            if (!freed_) c.Refresh();
            break;
        }
    } catch (const hostlib::Exception& e) {
        raised = e.Message();
    } catch (const std::exception& e) {
        raised = std::string("std: ") + e.what();
    }
    const bool inside = freed_;
    if (!freed_) FreeController();
    if (inside && !raised.empty()) return {step, "freed", "the call raised \"" + raised + "\" after a handler freed the controller"};
    return {};
}

// The application's handler, as one writes it: it drops the record the
// event names (the one the focus left, the one posted ...), adds one,
// writes a value, focuses the first row or clears the selection. It acts
// at most twice a call and not from inside its own action.
void Session::Act(HandlerEvent event, int record)
{
    if (event != handlerEvent_ || inHandler_ || handlerBudget_ <= 0) return;
    --handlerBudget_;
    inHandler_ = true;
    TcxCustomDataController& c = *ctl_;
    if (mode_ != Mode::Provider && handlerAction_ < aFocusFirst) {
        inHandler_ = false;
        return;
    }
    try {
        const bool real = record >= 0 && record < c.GetRecordCount();
        switch (handlerAction_) {
        case aDelete:
            if (!real) break;
            actions_.push_back({'d', static_cast<int>(source_->GetRecordHandle(record))});
            c.DeleteRecord(record);
            break;
        case aAppend: {
            source_->forHandler = true;
            const int added = c.AppendRecord();
            source_->forHandler = false;
            if (added >= 0) actions_.push_back({'a', static_cast<int>(source_->GetRecordHandle(added))});
            break;
        }
        case aSetValue:
            if (!real) break;
            actions_.push_back({'s', static_cast<int>(source_->GetRecordHandle(record))});
            c.SetValue(record, kNumber, Variant(2));
            break;
        case aFocusFirst: {
            actions_.push_back({'f', 0});
            handlerPick_ = {-1, -1};
            // Read outside brackets only, where it is judged: a query inside
            // one may build the rows.
            const int picked = lock_ == 0 && c.GetIsEditing() && c.GetRowCount() > 0 ? c.GetRowInfo(0).RecordIndex : -1;
            if (picked >= 0 && picked < model_.Count()) handlerPick_ = {model_.At(picked).id, c.GetRowInfo(0).Level};
            c.ChangeFocusedRowIndex(0);
            break;
        }
        case aClearSelection:
            actions_.push_back({'c', 0});
            c.ClearSelection();
            break;
        default: break;
        }
    } catch (const hostlib::Exception& e) {
        if (handlerError_.empty()) handlerError_ = e.Message();
    } catch (const std::exception& e) {
        if (handlerError_.empty()) handlerError_ = std::string("std: ") + e.what();
    }
    source_->forHandler = false;
    inHandler_ = false;
}

// The handler's changes of the records, taken into the model after the
// call's own: a record it added takes the place the source gave it.
void Session::ApplyActions()
{
    if (actions_.empty()) return;
    const bool provider = model_.provider;
    // The handler's change of the source ended the edit there and then,
    // before or after the call's own steps: whether an edit is still open
    // is the controller's to say.
    model_.provider = false;
    for (const Action& a : actions_) {
        // A cleared selection is the model's to follow; the rest may move
        // rows, records and the focus in ways judged loosely.
        if (a.what == 'c') selectionCleared_ = true;
        else if (a.what == 'f') handlerFocusedFirst_ = true;
        else handlerActed_ = true;
        const int at = model_.IndexOf(a.id);
        if (a.what == 'd' && at != -1) {
            // The reload ended the edit when it was the record's own; any
            // other edit is the controller's to say (below).
            const Model kept = model_;
            model_.Delete(at, at);
            if (kept.edit != EditKind::None && kept.editId != a.id) {
                model_.edit = kept.edit;
                model_.editId = kept.editId;
                model_.modified = kept.modified;
                model_.pinnedLast = kept.pinnedLast || kept.anchorId == a.id;
                model_.anchorId = kept.anchorId == a.id ? -1 : kept.anchorId;
                model_.saved = kept.saved;
            }
        } else if (a.what == 's' && at != -1) {
            model_.SetCell(at, kNumber, Cell::Number(2));
        } else if (a.what == 'a') {
            // After the record the source has before it: the model may still
            // hold a record the source dropped (an untouched insertion).
            int place = 0;
            for (const ModelSource::Row& row : source_->rows) {
                if (row.id == a.id) break;
                if (const int known = model_.IndexOf(row.id); known != -1) place = known + 1;
            }
            model_.NewRecordWithId(place, a.id);
            model_.records[static_cast<std::size_t>(place)].written = true;
        }
    }
    model_.provider = provider;
    const bool sourceChanged = std::any_of(actions_.begin(), actions_.end(), [](const Action& a) { return a.what != 'c' && a.what != 'f'; });
    actions_.clear();
    if (!sourceChanged || model_.edit == EditKind::None || ctl_->GetIsEditing()) return;
    // An untouched insertion the controller dropped is gone; one a reload
    // ended stays.
    if (model_.edit == EditKind::Inserting && !model_.modified && ctl_->GetRecordCount() < model_.Count()) {
        const int index = model_.EditIndex();
        model_.EndEdit();
        model_.records.erase(model_.records.begin() + index);
    } else {
        model_.EndEdit();
    }
}

std::vector<std::string> Session::Footer() const
{
    std::vector<std::string> values;
    for (int i = 0; i < 4; ++i) values.push_back(Show(ctl_->Summary().GetFooterSummaryValue(i)));
    return values;
}

// A control learns every change it shows from a notice: the records and
// rows from a data (or layout) notice, a moved focus from a focus notice
// that names where it is now, a changed selection from a selection notice;
// and the application's events come once per post, cancel, insert and
// deleted record, and a sorting or grouping change. A record-changed event
// comes for each change the model delivered that names one record.
std::string Session::CheckNotices(const View& after)
{
    // Left unjudged: the data-set controller, whose changes come through
    // the data set's own events, and a handler's change of the source,
    // which comes amid the call's own in an order the model does not keep.
    if (mode_ == Mode::DataSet || handlerActed_) return {};
    const std::vector<std::string>& notices = dc_->notices;
    const auto any = [&](const std::string& prefix) {
        return std::any_of(notices.begin(), notices.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
    };
    const bool data = any("data ");
    const bool redraw = data || any("layout");
    std::string lastRow, lastFocus;
    int dataNotices = 0, recordNotices = 0;
    bool dataAfterFocus = false;
    for (const std::string& n : notices) {
        if (n.rfind("data ", 0) == 0) dataAfterFocus = true;
        if (n.rfind("row ", 0) == 0 || n.rfind("focus ", 0) == 0) {
            lastRow = n;
            dataAfterFocus = false;
        }
        if (n.rfind("focus ", 0) == 0) lastFocus = n;
        if (n.rfind("data ", 0) == 0) {
            ++dataNotices;
            if ((n.rfind("data field", 0) == 0 || n.rfind("data record", 0) == 0) && n.substr(n.rfind(' ') + 1) != "-1") ++recordNotices;
        }
    }
    std::string all;
    for (const std::string& n : notices) all += " [" + n + "]";
    // A control told of a new focused record is told of its row first
    // when the row changed: a focus notice of two rows follows their row
    // notice.
    for (std::size_t i = 0; i < notices.size(); ++i) {
        const std::string& n = notices[i];
        if (n.rfind("focus ", 0) != 0) continue;
        const std::string rows = n.substr(n.rfind(' ') + 1);
        const std::size_t arrow = rows.find('>');
        if (rows.substr(0, arrow) == rows.substr(arrow + 1)) continue;
        if (i == 0 || notices[i - 1] != "row " + rows) return "the focus notice [" + n + "] without its row notice before it:" + all;
    }
    const bool recordsChanged = [&] {
        if (noticeRecords_.size() != model_.records.size()) return true;
        for (std::size_t i = 0; i < noticeRecords_.size(); ++i) {
            const Record& a = noticeRecords_[i];
            const Record& b = model_.records[i];
            if (a.id != b.id || a.written != b.written || !(a.cells[0] == b.cells[0]) || !(a.cells[1] == b.cells[1])) return true;
        }
        return false;
    }();
    if (recordsChanged && !data) return "the records changed without a data notice:" + all;
    if (after.ids != noticeView_.ids && !redraw) return "the rows changed without a data or layout notice:" + all;
    if (Footer() != noticeFooter_ && !redraw) return "the footer changed without a data or layout notice:" + all;
    // A focused row is its level and record (a group row keeps its
    // identity while its values change).
    const auto identity = [&](const View& v, const std::vector<Record>& records, std::size_t levels) -> std::string {
        if (v.focusedRow < 0 || v.focusedRow >= static_cast<int>(v.ids.size())) return "none";
        const std::string& id = v.ids[static_cast<std::size_t>(v.focusedRow)];
        const int record = v.records[static_cast<std::size_t>(v.focusedRow)];
        if (record < 0 || record >= static_cast<int>(records.size())) return id;
        const std::size_t level = id[0] == 'r' ? levels : static_cast<std::size_t>(std::count(id.begin(), id.end(), '/'));
        return "the row of level " + std::to_string(level) + " of r" + std::to_string(records[static_cast<std::size_t>(record)].id);
    };
    const std::string wasFocused = identity(noticeView_, noticeRecords_, noticeLevels_);
    const std::string focused = identity(after, model_.records, model_.grouping.size());
    // A group row stands for its first record, which a change of the
    // records may replace, and its level is its own: a data notice tells.
    const bool groupRow = noticeView_.Focused()[0] == 'g' || after.Focused()[0] == 'g';
    const bool sameRecord = wasFocused.substr(wasFocused.rfind(" of ") + 1) == focused.substr(focused.rfind(" of ") + 1);
    if (wasFocused != focused && lastRow.empty() && !((groupRow || sameRecord) && redraw))
        return "the focus moved from " + wasFocused + " to " + focused + " without a focus notice:" + all;
    if (noticeView_.focusedRow != after.focusedRow && lastRow.empty() && !redraw)
        return "the focused row moved from " + std::to_string(noticeView_.focusedRow) + " to " + std::to_string(after.focusedRow) +
               " without a notice:" + all;
    const std::string row = std::to_string(after.focusedRow);
    // Rows a later data notice moved are read from that notice.
    if (!lastRow.empty() && !dataAfterFocus && lastRow.substr(lastRow.rfind('>') + 1) != row)
        return "the last focus notice [" + lastRow + "] does not name focused row " + row + ":" + all;
    if (!lastFocus.empty() && after.Focused()[0] != 'g' && !dataAfterFocus) {
        const std::string want = std::to_string(ctl_->GetFocusedRecordIndex()) + " ";
        const std::size_t arrow = lastFocus.find('>');
        const std::string named = lastFocus.substr(arrow + 1, lastFocus.find(' ', arrow) - arrow);
        if (named != want || lastFocus.substr(lastFocus.rfind('>') + 1) != row)
            return "the last focus notice [" + lastFocus + "] does not name record " + want + "in row " + row + ":" + all;
    }
    if ((after.multiSelect || noticeView_.multiSelect) && after.selected != noticeView_.selected && !redraw && !any("selection"))
        return "the selection changed without a selection notice:" + all;
    // The events.
    const auto count = [](const char* what, int got, int want) {
        return got == want ? std::string() : std::string(what) + " events: " + std::to_string(got) + ", the model's " + std::to_string(want);
    };
    std::string e;
    if (got_.recordChangedAt != want_.recordChangedAt) {
        const auto named = [](const std::vector<int>& records) {
            std::string s;
            for (int r : records) s += " " + std::to_string(r);
            return records.empty() ? std::string(" none") : s;
        };
        e = "record-changed events for records" + named(got_.recordChangedAt) + ", the model's" + named(want_.recordChangedAt);
    }
    if (e.empty()) e = count("data-changed", got_.dataChanged, dataNotices);
    if (e.empty()) e = count("record-changed", got_.recordChanged, recordNotices);
    if (e.empty()) e = count("before-post", got_.posts, want_.posts);
    if (e.empty()) e = count("after-post", got_.afterPost, want_.posts);
    if (e.empty()) e = count("before-cancel", got_.cancels, want_.cancels);
    if (e.empty()) e = count("after-cancel", got_.afterCancel, want_.cancels);
    if (e.empty()) e = count("before-insert", got_.inserts, want_.inserts);
    if (e.empty()) e = count("new-record", got_.newRecord, want_.inserts);
    if (e.empty()) e = count("after-insert", got_.afterInsert, want_.inserts);
    if (e.empty()) e = count("after-delete", got_.afterDelete, static_cast<int>(want_.deleted.size()));
    if (e.empty() && got_.deleted != want_.deleted) {
        e = "before-delete events for records";
        for (int r : got_.deleted) e += " " + std::to_string(r);
        e += ", the model's";
        for (int r : want_.deleted) e += " " + std::to_string(r);
    }
    // A sorting or grouping call that asks for another order says so,
    // also when the lists come out as they were.
    // A call that asked for the order there was leaves its mark until the
    // next change of the rows says so.
    if (e.empty() && (sortingTouched_ ? got_.sortingChanged == 0 : got_.sortingChanged > 0 && !sortingCalled_ && !sortingMark_))
        e = "sorting-changed events: " + std::to_string(got_.sortingChanged) + (sortingTouched_ ? ", the sorting changed" : ", no sorting change");
    if (e.empty() && (groupingTouched_ ? got_.groupingChanged == 0 : got_.groupingChanged > 0 && !groupingCalled_ && !groupingMark_))
        e = "grouping-changed events: " + std::to_string(got_.groupingChanged) + (groupingTouched_ ? ", the grouping changed" : ", no grouping change");
    return e;
}

// A loading runs the filter: when it leaves a record out, it takes the
// post-and-filter mark, and focuses the first row if no row is focused.
void Session::NoteReload(bool reload, int flagBefore)
{
    if (flagBefore) focusFlag_ = focusFlag_ == 1 || flagBefore == 1 ? 1 : 2;
    if (!reload) return;
    if (lock_ > 0) {
        reloadPending_ = true;
        bracketLoaded_ = true;
        return;
    }
    reloadPending_ = false;
    const bool leftOut = static_cast<int>(model_.Rows().size()) < model_.Count();
    // In provider mode the source's reloads take the mark on ways the model
    // does not follow: either focus is taken there.
    if (leftOut && focusFlag_ == 0 && model_.provider) focusFirst_ = 2;
    if (!leftOut || focusFlag_ == 0) return;
    focusFirst_ = focusFlag_;
    focusFlag_ = 0;
}

// The rows as the model has them now, with the expansion, focus and
// selection the calls of the bracket left: what a call inside a bracket
// acts on.
View Session::SyntheticView() const
{
    View v;
    const std::vector<int> rows = model_.Rows();
    const std::vector<Group> groups = model_.Groups(rows);
    // A focused record is shown: focusing it expanded its groups.
    std::set<std::string> expanded = bracketExpanded_;
    if (bracketFocus_.size() > 1 && bracketFocus_[0] == 'r') {
        AddGroupsHolding(groups, model_.IndexOf(std::stoi(bracketFocus_.substr(1))), expanded);
    }
    std::function<void(const Group&)> walk = [&](const Group& g) {
        const Group* first = &g;
        while (!first->children.empty()) first = &first->children.front();
        v.ids.push_back("g" + g.key);
        v.records.push_back(first->records.empty() ? -1 : first->records.front());
        if (!expanded.count(g.key) && !model_.Has(kGroupsAlwaysExpanded)) return;
        // Shown while always expanded, but not expanded by the bracket.
        if (expanded.count(g.key)) v.expanded.insert(g.key);
        for (int r : g.records) {
            v.ids.push_back(RecordId(r));
            v.records.push_back(r);
        }
        for (const Group& child : g.children) walk(child);
    };
    if (groups.empty()) {
        for (int r : rows) {
            v.ids.push_back(RecordId(r));
            v.records.push_back(r);
        }
    } else {
        for (const Group& g : groups) walk(g);
    }
    v.focusedRow = bracketFocus_ == "?" ? -1 : v.RowOf(bracketFocus_);
    v.multiSelect = multiSelect_;
    if (multiSelect_) {
        // A selected record the rows hide stays selected until the
        // controller builds the rows for a call that needs them; so does a
        // selected group the calls ended, which the build finds again by
        // its value when records form it anew.
        const std::set<std::string> keys = GroupKeys();
        // A group that may have stayed selected stays in the selection
        // while the model's rows hide it: the controller's may show it.
        for (const std::string& id : bracketExpect_.selected)
            if (v.RowOf(id) != -1 || (id[0] == 'r' && model_.IndexOf(std::stoi(id.substr(1))) != -1) ||
                (id[0] == 'g' && (!keys.count(id.substr(1)) || bracketExpect_.maybeSelected.count(id))))
                v.selected.insert(id);
    } else if (v.focusedRow != -1) {
        v.selected.insert(v.Focused());
    }
    return v;
}

// The controller's rows as last built against the model's: each row's
// level and record.
std::string Session::CheckBracketRows() const
{
    const View v = SyntheticView();
    const int levels = static_cast<int>(model_.grouping.size());
    std::string want;
    for (std::size_t i = 0; i < v.ids.size(); ++i)
        want += " " + std::to_string(v.ids[i][0] == 'g' ? std::count(v.ids[i].begin(), v.ids[i].end(), '/') : levels) + ":" +
                std::to_string(v.records[i]);
    std::string got;
    for (int r = 0; r < ctl_->GetRowCount(); ++r) {
        const TcxRowInfo info = ctl_->GetRowInfo(r);
        got += " " + std::to_string(info.Level) + ":" + std::to_string(info.RecordIndex);
    }
    return got == want ? std::string() : "the controller has" + got + ", the model" + want;
}

// The controller's selection inside a bracket against the model's rows:
// each record entry on a row the model has selected, naming that row's
// record. Group rows keep their selection by value, which the model
// follows loosely once the rows changed: they are judged at the bracket's
// end, but where asked (groups opened or closed as a whole in rows the
// model names).
std::string Session::CheckBracketSelection(bool groups) const
{
    if (!multiSelect_ || !bracketExpect_.maybeSelected.empty() || bracketExpect_.looseSelection || bracketExpect_.looseGroups)
        return {};
    const View v = SyntheticView();
    std::set<int> want;
    for (std::size_t r = 0; r < v.ids.size(); ++r)
        if ((v.ids[r][0] == 'r' || groups) && bracketExpect_.selected.count(v.ids[r])) want.insert(static_cast<int>(r));
    const TcxDataSelection& selection = ctl_->DataControllerInfo().Selection();
    std::set<int> got;
    for (int i = 0; i < selection.Count(); ++i) {
        const TcxDataSelectionInfo& e = selection.Items(i);
        if (e.RowIndex < 0 || e.RowIndex >= static_cast<int>(v.ids.size()))
            return "an entry on row " + std::to_string(e.RowIndex) + " of " + std::to_string(v.ids.size());
        const int shows = v.records[static_cast<std::size_t>(e.RowIndex)];
        if (e.Level == -1 && !groups) continue;
        if (e.Level == -1) {
            if (v.ids[static_cast<std::size_t>(e.RowIndex)][0] != 'g')
                return "row " + std::to_string(e.RowIndex) + " is selected as a group, it shows " + v.ids[static_cast<std::size_t>(e.RowIndex)];
            got.insert(e.RowIndex);
            continue;
        }
        if (e.RecordIndex != shows)
            return "row " + std::to_string(e.RowIndex) + " is selected as record " + std::to_string(e.RecordIndex) + ", it shows " +
                   std::to_string(shows);
        got.insert(e.RowIndex);
    }
    if (got == want) return {};
    std::string text = "rows";
    for (int r : got) text += " " + std::to_string(r);
    text += ", the model's";
    for (int r : want) text += " " + std::to_string(r);
    return text;
}

// A call inside a bracket that needs the rows has the controller build
// them: the selection loses what they hide, and all of it under other
// grouping fields.
void Session::SettleBracketSelection(bool focusRead)
{
    LeaveOwnGroups();
    if (OwnGroupFormedAgain()) bracketRowsKnown_ = false;
    const std::set<std::string> openBefore = bracketExpanded_;
    FollowBracketBuild(focusRead);
    for (const std::string& key : EditsOwnGroups())
        if (bracketExpanded_.count(key) && !openBefore.count(key)) bracketOwnOpen_.insert(key);
}

// `focusRead`: the model lost the focus, but read the group row the
// controller's focus stands on, whose build opens only what holds it.
void Session::FollowBracketBuild(bool focusRead)
{
    if (model_.grouping != builtGrouping_) {
        // Groups formed under other fields keep no expansion, as outside a
        // bracket, but for the bracket's own grouping coming back.
        bracketExpect_.selected.clear();
        // The tree kept is the last build's: an own group beside a twin
        // there went with the edit since ended.
        if (builtEditId_ != -1 && builtEditId_ != (model_.edit == EditKind::None ? -1 : model_.editId))
            LeaveTwinnedGroups(builtTwinned_);
        if (builtGrouping_ == bracketGrouping_) bracketKept_ = bracketExpanded_;
        builtGrouping_ = model_.grouping;
        builtEditId_ = model_.edit == EditKind::None ? -1 : model_.editId;
        rowsChangedSinceBuild_ = false;
        NoteBuiltOwnGroups();
        bracketExpanded_ = model_.grouping == bracketGrouping_ ? bracketKept_ : std::set<std::string>{};
        OpenHeirsGroups();
        const View v = SyntheticView();
        bracketExpanded_.insert(v.expanded.begin(), v.expanded.end());
        builtExpanded_ = bracketExpanded_;
        return;
    }
    // The edit that split a group ended since the last build: that build's
    // tree saves an open half under its value, and this build finds it again
    // in the joined group, which opens.
    const int editNow = model_.edit == EditKind::None ? -1 : model_.editId;
    const bool builds = rowsChangedSinceBuild_;
    rowsChangedSinceBuild_ = false;
    if (builds && builtEditId_ != -1 && builtEditId_ != editNow) JoinAfterEdit();
    const std::set<std::string> twinnedBefore = builtEditId_ == editNow ? builtTwinned_ : std::set<std::string>{};
    if (builds && editNow != -1 && builtEditId_ != editNow) LeaveUnbuiltEditsGroups();
    if (builds) LeavePostedUnbuiltEditsGroups();
    if (builds) {
        builtEditId_ = editNow;
        NoteBuiltOwnGroups();
    }
    std::set<std::string> left;
    std::set<std::string> entered;
    std::set_difference(twinnedBefore.begin(), twinnedBefore.end(), builtTwinned_.begin(), builtTwinned_.end(),
                        std::inserter(left, left.end()));
    std::set_difference(builtTwinned_.begin(), builtTwinned_.end(), twinnedBefore.begin(), twinnedBefore.end(),
                        std::inserter(entered, entered.end()));
    LeaveTwinnedGroups(left);
    TwinKeepsValueState(entered);
    if (builds) HalvesShareTheirValuesState();
    // A group gone from these rows comes back expanded only under the
    // grouping the bracket began with, whose groups the bracket keeps.
    if (model_.grouping != bracketGrouping_) {
        const std::set<std::string> keys = GroupKeys();
        std::erase_if(bracketExpanded_, [&](const std::string& key) { return !keys.count(key); });
    }
    OpenHeirsGroups();
    const View v = SyntheticView();
    // The groups the focus opened stay open.
    bracketExpanded_.insert(v.expanded.begin(), v.expanded.end());
    builtExpanded_ = bracketExpanded_;
    // What the build hides leaves the selection; but where the model knows
    // neither the rows' expansion nor the focus, whose groups the build
    // opens, a record or group still there may be shown and stay. A record
    // the build's filter leaves out goes in any case.
    const bool hiddenKnown = bracketRowsKnown_ && (bracketFocus_ != "?" || focusRead);
    const std::set<std::string> keys = GroupKeys();
    const std::vector<int> shown = model_.Rows();
    std::erase_if(bracketExpect_.selected, [&](const std::string& id) {
        if (v.RowOf(id) != -1) return false;
        const bool there = id[0] == 'r' ? std::count(shown.begin(), shown.end(), model_.IndexOf(std::stoi(id.substr(1)))) > 0
                                        : keys.count(id.substr(1)) > 0;
        if (hiddenKnown || !there) return true;
        bracketExpect_.maybeSelected.insert(id);
        return false;
    });
}

// The edited record's own groups in the model's rows now; a half of a
// group it split is left to the halves' rule (JoinedOpenHalves).
std::set<std::string> Session::EditsOwnGroups() const
{
    if (model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded)) return {};
    const std::vector<int> rows = model_.Rows();
    std::set<std::string> own = OwnGroupsOf(model_.Groups(rows), model_.EditIndex());
    const std::set<std::string> keys = GroupKeys();
    std::erase_if(own, [&](const std::string& key) {
        const std::set<std::string> joined = JoinedKeys({key});
        return std::any_of(keys.begin(), keys.end(), [&](const std::string& other) { return other != key && JoinedKeys({other}) == joined; });
    });
    return own;
}

// The edit ended since the rows were last built: its own group beside a
// twin is saved as its own, so its state goes with it and opens no group
// of its value; a half it split, open, opens the joined group.
void Session::JoinAfterEdit()
{
    // Unless a post ended the edit in its value: kept by that value, the
    // joined group takes its state.
    for (const std::string& key : builtTwinned_)
        if (!endedKept_.count(key)) bracketExpanded_.erase(key);
    // So is one whose record, still there, holds another value now (posted
    // changed, or reloaded): its state goes with the edit and opens no
    // group of the value it left. A record gone leaves it to its value;
    // but one that left the value before a source's reload took it away,
    // the count back to the one built, has the controller read the record
    // now at its index: the state goes with it or stays with the value.
    // With records come or gone since, the controller cannot tell the one
    // it built the group for: it saves the group by its value, which keeps
    // its state for the record back in it, or for another of that value.
    const bool countAsBuilt = model_.Count() == static_cast<int>(builtIds_.size());
    const int index = model_.IndexOf(builtEditId_);
    if (index != -1 && countAsBuilt) {
        for (const auto& [key, level] : builtOwn_)
            if (!endedKept_.count(key) && JoinedKeys({key}) != std::set<std::string>{GroupPathOf(index, level)})
                bracketExpanded_.erase(key);
    } else if (index == -1 && mode_ == Mode::Provider && countAsBuilt) {
        for (const auto& [key, level] : builtOwn_)
            if (!endedKept_.count(key) && builtOwnLeftSeen_.count(key)) {
                bracketExpanded_.erase(key);
                bracketOwnLeft_.insert(key);
            }
    }
    for (const std::string& key : builtOwnLeftAtEnd_)
        if (!endedKept_.count(key)) bracketExpanded_.erase(key);
    const std::set<std::string> joined = JoinedOpenHalves();
    for (const std::string& key : GroupKeys())
        if (joined.count(key)) bracketExpanded_.insert(key);
}

// The last build's own groups whose value the record it was built for,
// still there, no longer holds.
void Session::NoteBuiltOwnLeft()
{
    const int index = model_.IndexOf(builtEditId_);
    if (builtEditId_ == -1 || index == -1) return;
    builtOwnLeftSeen_.clear();
    for (const auto& [key, level] : builtOwn_)
        if (JoinedKeys({key}) != std::set<std::string>{GroupPathOf(index, level)}) builtOwnLeftSeen_.insert(key);
}

// The edited record left groups it split from a twin (its value moved on,
// or the edit ended): their state was saved as the edit's own and goes with
// it; the twin, now its value's only group, keeps the state it had.
void Session::LeaveTwinnedGroups(const std::set<std::string>& left)
{
    for (const std::string& key : left) {
        const std::set<std::string> joined = JoinedKeys({key});
        bool twinOpen = false;
        std::erase_if(bracketExpanded_, [&](const std::string& other) {
            if (JoinedKeys({other}) != joined) return false;
            twinOpen = twinOpen || other != key;
            return true;
        });
        if (twinOpen) bracketExpanded_.insert(*joined.begin());
    }
}

// Pinning the edited record split its group from a twin at this build: the
// twin is the group saved under that value, and takes the state the
// value's group had in the tree last built, whichever half the model's
// keys mark now.
void Session::TwinKeepsValueState(const std::set<std::string>& twinned)
{
    const std::set<std::string> keys = GroupKeys();
    for (const std::string& key : twinned) {
        const std::set<std::string> joined = JoinedKeys({key});
        if (!builtExpanded_.count(*joined.begin())) continue;
        for (const std::string& other : keys)
            if (other != key && JoinedKeys({other}) == joined) bracketExpanded_.insert(other);
    }
}

// The halves of a group the edited record split are one group of their
// value to a build: each takes the state the value's group had, or any
// half of it, in the tree built last.
void Session::HalvesShareTheirValuesState()
{
    const std::set<std::string> keys = GroupKeys();
    std::set<std::string> own;
    if (model_.edit != EditKind::None) own = OwnGroupsOf(model_.Groups(model_.Rows()), model_.EditIndex());
    std::set<std::string> open;
    for (const std::string& key : bracketExpanded_)
        if (!own.count(key)) open.insert(*JoinedKeys({key}).begin());
    for (const std::string& key : keys)
        if (key.find('*') != std::string::npos && !own.count(key) && open.count(*JoinedKeys({key}).begin())) {
            for (const std::string& half : keys)
                if (!own.count(half) && JoinedKeys({half}) == JoinedKeys({key})) bracketExpanded_.insert(half);
        }
}

// Outside a bracket, the halves of a group the edited record split, now
// shown, whose value's groups the view before showed open (every one of
// them shown): one group of their value, saved and restored as one, each
// half is open. A half counts as shown where every group above it was
// open before, or is such a half.
std::set<std::string> Session::HalvesOfOpenGroups(const View& before, const std::set<std::string>& ownBefore) const
{
    std::set<std::string> halves;
    if (model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded) || model_.edit == EditKind::None) return halves;
    const std::vector<Group> groups = model_.Groups(model_.Rows());
    const std::set<std::string> own = OwnGroupsOf(groups, model_.EditIndex());
    std::map<std::string, int> plain;  // groups of each value not the edit's own
    for (const std::string& key : GroupKeys())
        if (!own.count(key)) ++plain[*JoinedKeys({key}).begin()];
    std::map<std::string, bool> openBefore;
    for (const std::string& id : before.ids) {
        if (id[0] != 'g' || ownBefore.count(id.substr(1))) continue;
        const std::string value = *JoinedKeys({id.substr(1)}).begin();
        const bool open = before.expanded.count(id.substr(1)) > 0;
        const auto it = openBefore.find(value);
        openBefore[value] = it == openBefore.end() ? open : it->second && open;
    }
    std::function<void(const std::vector<Group>&)> walk = [&](const std::vector<Group>& gs) {
        for (const Group& g : gs) {
            if (own.count(g.key)) continue;
            const std::string value = *JoinedKeys({g.key}).begin();
            const auto it = openBefore.find(value);
            const bool half = plain[value] > 1 && it != openBefore.end() && it->second;
            if (half) halves.insert(g.key);
            if (half || (before.expanded.count(g.key) && !ownBefore.count(g.key))) walk(g.children);
        }
    };
    walk(groups);
    return halves;
}

// The edited record's own groups in the model's rows now where pinning it
// split one from a sibling of its value (those EditsOwnGroups leaves out):
// the controller saves them as its own, so their state opens no twin once
// the edit ended.
std::set<std::string> Session::EditsTwinnedGroups() const
{
    if (model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded) || model_.edit == EditKind::None) return {};
    const std::set<std::string> own = OwnGroupsOf(model_.Groups(model_.Rows()), model_.EditIndex());
    const std::set<std::string> untwinned = EditsOwnGroups();
    return own.size() == untwinned.size() ? std::set<std::string>{} : own;
}

// A record's group key at a level, split halves' marks left out.
std::string Session::GroupPathOf(int index, int level) const
{
    std::string path;
    for (int l = 0; l <= level; ++l) path += (l ? "/" : "") + model_.KeyOf(model_.At(index), l);
    return path;
}

// The edited record's own groups as the rows are built now.
void Session::NoteBuiltOwnGroups()
{
    builtTree_ = model_.Groups(model_.Rows());
    builtIds_.clear();
    for (const Record& r : model_.records) builtIds_.push_back(r.id);
    endedKept_.clear();
    builtTwinned_ = EditsTwinnedGroups();
    builtOwn_.clear();
    builtOwnLeftSeen_.clear();
    builtOwnLeftAtEnd_.clear();
    const int index = model_.EditIndex();
    if (index == -1) return;
    for (const std::string& key : EditsOwnGroups())
        for (int level = 0; level < static_cast<int>(model_.grouping.size()); ++level)
            if (JoinedKeys({key}) == std::set<std::string>{GroupPathOf(index, level)}) builtOwn_.emplace_back(key, level);
}

// An edit the tree last built was not built for: a group that held its
// record alone there, whose value the record no longer holds, is saved as
// the edit's own, so its state goes with the edit and opens no group of
// that value formed later, also where records came or went since (the
// controller follows the record from where its edit began).
void Session::LeaveUnbuiltEditsGroups()
{
    if (mode_ == Mode::DataSet || handlerActed_ || model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded)) return;
    const auto built = std::find(builtIds_.begin(), builtIds_.end(), model_.editId);
    const int index = model_.EditIndex();
    if (built == builtIds_.end() || index == -1) return;
    std::vector<int> ids;
    for (const Record& r : model_.records) ids.push_back(r.id);
    const bool sameRecords = ids.size() == builtIds_.size();
    const bool sameIds = ids == builtIds_;
    for (const std::string& key : OwnGroupsOf(builtTree_, static_cast<int>(built - builtIds_.begin()))) {
        const int level = static_cast<int>(std::count(key.begin(), key.end(), '/'));
        if (key.find('*') != std::string::npos || !sameRecords || level >= static_cast<int>(model_.grouping.size())) continue;
        if (sameIds && JoinedKeys({key}) == std::set<std::string>{GroupPathOf(index, level)}) continue;
        bracketExpanded_.erase(key);
        // One the bracket kept by value at an earlier build goes with the
        // edit too, as the build between the calls without a bracket
        // leaves it.
        bracketOwnGone_.insert(key);
    }
}

// An edit posted since rows built for no edit: the groups its record held
// alone in those rows and whose value it left go with it (the controller
// saves them as its own), so a group of that key formed later is closed.
void Session::LeavePostedUnbuiltEditsGroups()
{
    const int id = postedUnbuiltId_;
    postedUnbuiltId_ = -1;
    if (id == -1 || handlerActed_ || model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded)) return;
    const auto built = std::find(builtIds_.begin(), builtIds_.end(), id);
    const int index = model_.IndexOf(id);
    if (built == builtIds_.end() || index == -1) return;
    for (const std::string& key : OwnGroupsOf(builtTree_, static_cast<int>(built - builtIds_.begin()))) {
        const int level = static_cast<int>(std::count(key.begin(), key.end(), '/'));
        if (key.find('*') != std::string::npos || level >= static_cast<int>(model_.grouping.size())) continue;
        if (JoinedKeys({key}) == std::set<std::string>{GroupPathOf(index, level)}) continue;
        bracketExpanded_.erase(key);
        // As for an edit begun by a value: one an earlier build kept by
        // value goes with the edit too.
        bracketOwnGone_.insert(key);
    }
}

// A grouping change inside a bracket keeps the groups of the tree last
// built as they stand before its post ends the edit: an edit that tree was
// not built for, open or posted since, takes along the groups its record
// held alone there and left, so the bracket's grouping coming back opens
// no group of that value formed later.
void Session::LeaveUnbuiltEditsGroupsBeforeRegrouping()
{
    if (lock_ == 0 || !gCallsInBrackets || model_.grouping != builtGrouping_) return;
    LeavePostedUnbuiltEditsGroups();
    if (model_.edit != EditKind::None && builtEditId_ != model_.editId) LeaveUnbuiltEditsGroups();
}

// The groups opened as the edit's own that are no longer so leave what the
// model knows open.
void Session::LeaveOwnGroups()
{
    const std::set<std::string> own = EditsOwnGroups();
    std::erase_if(bracketOwnOpen_, [&](const std::string& key) {
        if (own.count(key)) return false;
        // Posted in its value: the group stays open by that value. Its
        // value left (changed again, cancelled, posted another), also with
        // records come or gone since: the state went with the edit, and a
        // group of that key formed later was opened by nobody. But where a
        // source's change ended the edit, the controller keeps the state
        // by value, open or closed as it decides.
        if (endedKept_.count(key)) return true;
        bracketExpanded_.erase(key);
        if (LeftItsValue(key) || sourceEndedEdit_ == -1)
            bracketOwnGone_.insert(key);
        else
            bracketOwnLeft_.insert(key);
        return true;
    });
}

// The record the rows were last built for, still there and holding another
// value than the group's, with the records those rows were built from
// (the controller compares the value the group was built with).
bool Session::LeftItsValue(const std::string& key) const
{
    if (mode_ == Mode::DataSet || bracketReindexed_ || handlerActed_ || builtEditId_ == -1 || endedKept_.count(key)) return false;
    if (model_.edit != EditKind::None && model_.editId != builtEditId_) return false;
    const int index = model_.IndexOf(builtEditId_);
    if (index == -1) return false;
    const int level = static_cast<int>(std::count(key.begin(), key.end(), '/'));
    if (level >= static_cast<int>(model_.grouping.size())) return false;
    return JoinedKeys({key}) != std::set<std::string>{GroupPathOf(index, level)};
}

// An edit of the record the rows were last built for ended: posted (by a
// post or a focus move) in the value of its own groups, they stay that
// value's.
void Session::NoteEditEnded(const Call& call, int editId)
{
    const bool posts = call.kind == Kind::Post || call.kind == Kind::FocusRecord || call.kind == Kind::FocusRow ||
                       (call.kind == Kind::SetEditValue && postedId_ == editId);
    // Whatever call posted an edit the rows were not built for (a filter,
    // sorting or grouping change posts it first too), the controller reads
    // then the groups its record held alone and left.
    const bool postedUnbuilt = posts || postedId_ == editId;
    if (builtEditId_ == -1 && postedUnbuilt && !handlerActed_ && mode_ != Mode::DataSet && postedUnbuiltId_ == -1) {
        std::vector<int> ids;
        for (const Record& r : model_.records) ids.push_back(r.id);
        if (ids == builtIds_) postedUnbuiltId_ = editId;
    }
    if (editId != builtEditId_ || handlerActed_) return;
    const int index = model_.IndexOf(editId);
    NoteBuiltOwnLeftAtEnd(call, index);
    if (!posts || index == -1) return;
    std::set<std::string> keys = bracketOwnOpen_;
    keys.insert(builtTwinned_.begin(), builtTwinned_.end());
    for (const std::string& key : keys) {
        const int level = static_cast<int>(std::count(key.begin(), key.end(), '/'));
        if (level < static_cast<int>(model_.grouping.size()) &&
            JoinedKeys({key}) == std::set<std::string>{GroupPathOf(index, level)})
            endedKept_.insert(key);
    }
}

// The controller reads what the built edit's record left as a post or its
// source's change ends the edit, while the count is the one built.
void Session::NoteBuiltOwnLeftAtEnd(const Call& call, int index)
{
    if (index == -1 || mode_ == Mode::DataSet || call.kind == Kind::Cancel ||
        model_.Count() != static_cast<int>(builtIds_.size()))
        return;
    for (const auto& [key, level] : builtOwn_)
        if (JoinedKeys({key}) != std::set<std::string>{GroupPathOf(index, level)}) builtOwnLeftAtEnd_.insert(key);
}

// A group of a key opened as the edit's own, no longer so, formed again.
bool Session::OwnGroupFormedAgain() const
{
    if (bracketOwnLeft_.empty() && bracketOwnOpen_.empty()) return false;
    const std::set<std::string> keys = GroupKeys();
    const std::set<std::string> own = EditsOwnGroups();
    const auto formed = [&](const std::string& key) { return keys.count(key) > 0 && !own.count(key); };
    return std::any_of(bracketOwnLeft_.begin(), bracketOwnLeft_.end(), formed) ||
           std::any_of(bracketOwnOpen_.begin(), bracketOwnOpen_.end(), formed);
}

// Group keys with the split halves' marks ("*1") dropped from every level.
std::set<std::string> JoinedKeys(const std::set<std::string>& keys)
{
    std::set<std::string> joined;
    for (const std::string& key : keys) {
        std::string plain;
        bool marked = false;
        for (const char c : key) {
            if (c == '/') marked = false;
            if (c == '*') marked = true;
            if (!marked) plain += c;
        }
        joined.insert(plain);
    }
    return joined;
}

// A half of a group the edited record split, open in the bracket, is saved
// under its value once the edit ended: the joined group it is found again in
// opens too (a save made while the edit stood finds no such half).
std::set<std::string> Session::JoinedOpenHalves() const
{
    std::set<std::string> halves;
    for (const std::string& key : bracketExpanded_)
        if (key.find('*') != std::string::npos) halves.insert(key);
    return JoinedKeys(halves);
}

// A build made while the model had lost the focus opened the groups of the
// record the controller focused then, which the model cannot name: groups
// open beyond the model's rows along one record's path are taken as built.
void Session::TakeUnknownFocusPath()
{
    const std::set<std::string> opened = Observe(nullptr).expanded;
    const std::set<std::string> known = SyntheticView().expanded;
    const std::set<std::string> joined = JoinedOpenHalves();
    std::vector<std::string> extra;
    for (const std::string& key : opened)
        if (!known.count(key)) {
            if (joined.count(key)) bracketExpanded_.insert(key);
            else extra.push_back(key);
        }
    if (extra.empty()) return;
    const auto depth = [](const std::string& key) { return std::count(key.begin(), key.end(), '/'); };
    const std::string deepest = *std::max_element(extra.begin(), extra.end(),
                                                  [&](const std::string& a, const std::string& b) { return depth(a) < depth(b); });
    for (const std::string& key : extra)
        if (key != deepest && deepest.rfind(key + "/", 0) != 0) return;
    bracketExpanded_.insert(extra.begin(), extra.end());
}

// A build made after records came or went, while the model knew the focus,
// opened the groups of the record the controller's focus stood on then: a
// source's reload keeps the focus on its record index, which may name
// another record now. That index is read before the call; groups open
// beyond the model's rows are taken as built only along its record's path.
// Any other group opened is the controller's, left to the rows' check.
void Session::TakeBuildFocusPath(int index)
{
    if (index < 0 || index >= model_.Count()) return;
    std::set<std::string> path;
    AddGroupsHolding(model_.Groups(model_.Rows()), index, path);
    const std::set<std::string> joined = JoinedOpenHalves();
    path.insert(joined.begin(), joined.end());
    const std::set<std::string> opened = Observe(nullptr).expanded;
    const std::set<std::string> known = SyntheticView().expanded;
    std::vector<std::string> extra;
    for (const std::string& key : opened)
        if (!known.count(key)) extra.push_back(key);
    if (std::any_of(extra.begin(), extra.end(), [&](const std::string& key) { return !path.count(key); })) return;
    bracketExpanded_.insert(extra.begin(), extra.end());
}

// At a bracket's end whose rows the model followed, with the expansion
// saved, a group stays closed unless the bracket's calls or builds opened
// it, a deletion's focus passed through it, or it holds the focused row
// (judged apart): none opens for a record the end does not focus, such as
// a deleted focus's heir when the end focuses the top row for a new order.
// Groups inside one the model never saw open keep a state of their own.
void Session::ShutUnopenedGroups(Expect& expect) const
{
    if (model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded) || !model_.Has(kSaveExpanding) || !bracketRowsKnown_ ||
        handlerActed_ || expect.allExpanded || model_.grouping != builtGrouping_)
        return;
    // Groups an edit split join keeping either half's state; but one whose
    // value the edited record left opens for nobody.
    const bool loose = expect.looseGroups;
    if (loose && model_.edit != EditKind::None) return;
    // A half the edited record split, open in the bracket, opens the joined
    // group found again by its value.
    const std::set<std::string> joined = JoinedOpenHalves();
    for (const std::string& key : GroupKeys()) {
        if (loose && !bracketOwnGone_.count(key)) continue;
        bool seen = !bracketExpanded_.count(key) && !bracketMayOpen_.count(key) && !joined.count(key) && !bracketOwnLeft_.count(key);
        for (std::size_t slash = key.find('/'); seen && slash != std::string::npos; slash = key.find('/', slash + 1))
            seen = bracketExpanded_.count(key.substr(0, slash)) > 0;
        if (seen) expect.mustCollapse.insert(key);
    }
}

// Outside a bracket, with the expansion saved, a group row shown closed
// before a call stays closed unless the call opened it (by row, or the
// focused row's path, judged apart). A deletion, an insertion, an edit, a
// post or a cancel opens no group but those above a record its focus names
// on the way: a deleted focus's record index naming the next record for a
// moment, the edited record (before its post and after it), and those the
// caller names (shownOnTheWay). Calls that group afresh are left out;
// groups hidden before keep a state of their own, and so do the halves of
// a group the edited record split, which join keeping either's state.
void Session::ShutGroupsLeftClosed(const Call& call, const View& before, int optionsBefore, int editedBefore,
                                   Expect& expect, bool wholeBracket, const std::vector<int>& shownOnTheWay) const
{
    constexpr int kAlways = 1 << kGroupsAlwaysExpanded;
    constexpr int kSaved = 1 << kSaveExpanding;
    const bool dataSet = mode_ == Mode::DataSet;
    if (model_.grouping.empty() || ((optionsBefore | model_.options) & kAlways) || !(optionsBefore & kSaved) ||
        !model_.Has(kSaveExpanding) || handlerActed_ || expect.allExpanded || noticeLevels_ != model_.grouping.size())
        return;
    // A data set's edits and deletions move its cursor through records the
    // model does not follow.
    if (dataSet && (editedBefore != -1 || model_.edit != EditKind::None || expect.looseGroups || expect.transientFocus != -1 ||
                    expect.transientOpened || expect.focusedNearest))
        return;
    switch (call.kind) {
    // The application deletes a data set's record by moving its cursor
    // there: the focus follows it, opening its groups, and then the cursor
    // to the next record. No other group opens.
    case Kind::SourceDelete: break;
    case Kind::DeleteRecord: case Kind::SetRecordCount: case Kind::DeleteFocused: case Kind::DeleteSelection:
    case Kind::Insert: case Kind::Append: case Kind::Cancel: case Kind::Post: case Kind::Edit:
        if (dataSet) return;
        break;
    case Kind::FullExpand: case Kind::Group: case Kind::ClearGrouping: case Kind::Handler: case Kind::BeginUpdate:
    case Kind::EndUpdate: case Kind::UseMode:
        return;
    case Kind::Options: {
        // Texts compared otherwise group otherwise.
        constexpr int kKeys = (1 << kAnsiSort) | (1 << kCaseInsensitive) | (1 << kSortByDisplayText);
        if ((optionsBefore ^ model_.options) & kKeys) return;
        break;
    }
    default: break;
    }
    // The application's moves of the data set's cursor show what they pass.
    std::set<std::string> passed = wholeBracket ? bracketCursorPassed_ : cursorPassed_;
    const std::vector<Group> groups = model_.Groups(model_.Rows());
    const auto opens = [&](int id) {
        if (const int index = model_.IndexOf(id); index != -1) AddGroupsHolding(groups, index, passed);
    };
    opens(expect.transientFocus);
    for (const int id : shownOnTheWay) opens(id);
    if (editedBefore != -1) opens(editedBefore);
    if (model_.edit != EditKind::None) opens(model_.editId);
    if (expect.focusedNearest && expect.focus.size() > 1 && expect.focus[0] == 'r') opens(std::stoi(expect.focus.substr(1)));
    // The groups split by an edited record, before the call or after it,
    // and what lies inside them.
    std::set<std::string> split;
    const auto noteSplit = [&](const std::string& key) {
        for (std::size_t star = key.find('*'); star != std::string::npos; star = key.find('*', star + 1))
            split.insert(*JoinedKeys({key.substr(0, key.find('/', star))}).begin());
    };
    for (const std::string& id : before.ids)
        if (id[0] == 'g') noteSplit(id.substr(1));
    for (const std::string& key : GroupKeys()) noteSplit(key);
    const auto inSplit = [&](const std::string& key) {
        const std::string plain = *JoinedKeys({key}).begin();
        return std::any_of(split.begin(), split.end(),
                           [&](const std::string& s) { return plain == s || plain.rfind(s + "/", 0) == 0; });
    };
    std::string opened;
    if (call.kind == Kind::Expand && call.b != 0 && call.a >= 0 && call.a < static_cast<int>(before.ids.size()))
        opened = before.ids[static_cast<std::size_t>(call.a)].substr(1);
    for (const std::string& id : before.ids) {
        const std::string key = id.substr(1);
        if (id[0] != 'g' || before.expanded.count(key) || key == opened || passed.count(key) || inSplit(key)) continue;
        if (!opened.empty() && call.c != 0 && key.rfind(opened + "/", 0) == 0) continue;
        expect.mustCollapse.insert(key);
    }
}

// Groups always expanded when the bracket began, nothing changed since, and
// the option goes off: the tree saved then has every group open, and the
// groups formed again from it under the same fields are all open (their
// selection the model does not follow).
bool Session::KeepsRowsAsAlwaysExpandedGoesOff(int optionsBefore) const
{
    constexpr int kAlways = 1 << kGroupsAlwaysExpanded;
    return (optionsBefore ^ model_.options) == kAlways && (bracketOptions_ & kAlways) && !model_.Has(kGroupsAlwaysExpanded) &&
           !bracketDirty_ && !handlerActed_ && !model_.grouping.empty() && model_.grouping == bracketGrouping_ &&
           model_.grouping == builtGrouping_ && model_.edit == EditKind::None && bracketRowsKnown_;
}

// A focus move into a collapsed group shows the groups inside it as they
// were when it closed, which the model does not follow: those shown
// expanded are taken as built.
void Session::TakeRevealedGroups(const View& before)
{
    const std::set<std::string> opened = Observe(nullptr).expanded;
    for (bool more = true; more;) {
        more = false;
        for (const std::string& id : SyntheticView().ids) {
            const std::string key = id.substr(1);
            if (id[0] != 'g' || before.RowOf(id) != -1 || !opened.count(key) || bracketExpanded_.count(key)) continue;
            bracketExpanded_.insert(key);
            more = true;
        }
    }
}

// A group closed inside a bracket takes the rows it hides out of the
// selection at once, as outside one: a build that shows them again later
// (a focus moved into the group, or groups made always expanded) does not
// select them again. A post the collapse made first may have changed the
// rows it hid. Row -1 is a full collapse: only the outermost groups stay.
void Session::DropCollapsedFromSelection(const View& before, int row, bool posted)
{
    if (model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded)) return;
    if (row != -1 && before.ids[static_cast<std::size_t>(row)][0] != 'g') return;
    const auto level = [&](std::size_t r) {
        const std::string& id = before.ids[r];
        return id[0] == 'r' ? static_cast<long>(model_.grouping.size()) : static_cast<long>(std::count(id.begin(), id.end(), '/'));
    };
    const std::size_t first = static_cast<std::size_t>(row + 1);
    const long shown = row == -1 ? 0 : level(static_cast<std::size_t>(row));
    for (std::size_t r = first; r < before.ids.size() && (row == -1 || level(r) > shown); ++r) {
        const std::string& id = before.ids[r];
        if (level(r) <= shown || !bracketExpect_.selected.count(id)) continue;
        if (posted)
            bracketExpect_.maybeSelected.insert(id);
        else
            bracketExpect_.selected.erase(id);
    }
}

// The selected records the filter leaves out, as a build inside the
// bracket drops them (when the build is not certain, they may stay).
void Session::DropFilteredFromSelection(bool certain)
{
    const std::vector<int> shown = model_.Rows();
    std::erase_if(bracketExpect_.selected, [&](const std::string& id) {
        if (id[0] != 'r') return false;
        const int index = model_.IndexOf(std::stoi(id.substr(1)));
        const bool filtered = index != -1 && !std::count(shown.begin(), shown.end(), index);
        if (filtered && !certain) bracketExpect_.maybeSelected.insert(id);
        return filtered && certain;
    });
}

// Inside a bracket whose calls changed what the rows are built from, a
// call is made when it names its records as they are now: row numbers
// name nothing then, a focus the model lost names nothing either.
bool Session::CanMakeInBracket(const Call& call) const
{
    if (!gCallsInBrackets) return !NeedsRows(call.kind);
    // A call on the focused row waits while the model lost the focus (a
    // group row a call left focused or not): it would take no row focused.
    if (bracketFocus_ == "?" && ActsOnFocus(call)) return false;
    if (!bracketDirty_) return true;
    const bool focusOnRecord = bracketFocus_.size() > 1 && bracketFocus_[0] == 'r' &&
                               model_.IndexOf(std::stoi(bracketFocus_.substr(1))) != -1;
    const bool focusKnown = focusOnRecord || bracketFocus_ == "none";
    switch (call.kind) {
    // A focus moved by row number lands on the record the model's own rows
    // show there, while it builds them as the controller does.
    // (While a record is edited, the move posts it: the focus must be known;
    // building grouped rows opens the focused record's groups.)
    case Kind::FocusRow:
        return RowsNamed() && (focusKnown || model_.edit == EditKind::None) &&
               (bracketFocus_ != "?" || model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded));
    // A group opened or closed by row number: as a focus move.
    case Kind::Expand: return RowsNamed() && focusKnown;
    // Rows selected by number: as a focus move, while no build would open
    // the groups of a focus the records moved.
    case Kind::SelectRow: case Kind::SelectRows: case Kind::SelectAll:
        return RowsNamed() && (bracketFocus_ == "none" || focusOnRecord || model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded)) &&
               (!bracketReindexed_ || model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded));
    case Kind::FullExpand: case Kind::FullCollapse:
        return false;
    case Kind::Edit: case Kind::SetEditValue: case Kind::Insert: case Kind::DeleteFocused: case Kind::MultiSelect:
        return focusKnown || (call.kind == Kind::SetEditValue && model_.edit != EditKind::None);
    case Kind::Append: return model_.grouping.empty();
    case Kind::DeleteSelection:
        if (!multiSelect_) return focusKnown;
        // A group selected in the bracket may stay selected under keys the
        // model no longer names (a filter hid it, an option or the grouping
        // formed the groups afresh): the records it covers are not known.
        if (bracketGroupSelected_) return false;
        // Which selected records the build hides is known only while the
        // model names the rows.
        return bracketRowsKnown_ && std::none_of(bracketExpect_.selected.begin(), bracketExpect_.selected.end(),
                            [](const std::string& id) { return id[0] != 'r'; });
    default: return true;
    }
}

bool Session::ActsOnFocus(const Call& call) const
{
    switch (call.kind) {
    case Kind::Edit: case Kind::Insert: case Kind::DeleteFocused: case Kind::MultiSelect: return true;
    case Kind::SetEditValue: return model_.edit == EditKind::None;
    case Kind::DeleteSelection: return !multiSelect_;
    default: return false;
    }
}

// Whether the rows the model builds inside a bracket are the controller's:
// an edited record splitting a group leaves the halves' expansion open.
// Rows built for a call inside a bracket keep the groups' expansion whether
// or not it is saved: the bracket's end decides by the option.
bool Session::RowsNamed() const
{
    if (!bracketRowsKnown_) return false;
    if (model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded)) return true;
    return model_.edit == EditKind::None && !OwnGroupFormedAgain();
}

// Whether the model names the rows a cancelled insertion inside the bracket
// focuses a row of: those it follows, with no handler's change in the
// bracket (a data set's bracket is judged from where it began).
bool Session::CancelInBracketKnown() const
{
    return gCallsInBrackets && mode_ != Mode::DataSet && bracketRowsKnown_ && !handlerActed_;
}

// What a bracket's call leaves of the model's knowledge of the rows: groups
// formed afresh under other options or a handler, a whole-tree expansion,
// an expansion that shows groups hidden below, or groups that came or went,
// whose expansion the controller decides. Groups formed under other fields
// stay known while the bracket began with groups shown: the next build
// opens none but the focused record's, and the bracket's own grouping
// coming back opens what it kept. (A bracket that began with none keeps
// the groups of the first grouped rows it saves, which the model does not
// follow; nor does it follow when a save of rows built under other fields
// drops a group that came or went.)
// `followed` tells whether the groups were followed before the call (with
// their keys then).
void Session::FollowBracketRows(const Call& call, bool groupingTouched, bool optionsTouched, bool followed,
                                const std::set<std::string>& keysBefore)
{
    // Groups formed afresh under other options keep a selection the model
    // does not follow, also while every group is expanded.
    if (handlerActed_ || (optionsTouched && !model_.grouping.empty())) bracketRowsKnown_ = false;
    // The groups the bracket keeps are found again by the value each was
    // saved with, compared as the options now say (a text saved as its
    // display text finds its group again; Null does not): the model's keys
    // do not follow that, also where the rows are ungrouped meanwhile.
    constexpr int kKeys = (1 << kAnsiSort) | (1 << kCaseInsensitive) | (1 << kSortByDisplayText);
    if (call.kind == Kind::Options && ((model_.options ^ bracketOptions_) & kKeys) && !bracketGrouping_.empty())
        bracketRowsKnown_ = false;
    if (model_.grouping.empty() || model_.Has(kGroupsAlwaysExpanded) || !bracketRowsKnown_) return;
    const bool keepsOwnGroups = !bracketGrouping_.empty() && !bracketStart_.ids.empty();
    if ((!followed && !groupingTouched) || (groupingTouched && !keepsOwnGroups) || optionsTouched || call.kind == Kind::FullExpand ||
        (call.kind == Kind::Expand && model_.grouping.size() > 1) ||
        (GroupKeys() != keysBefore && (KeysConverted(keysBefore) || (!groupingTouched && model_.grouping != bracketGrouping_))))
        bracketRowsKnown_ = false;
}

// Whether a group that came or went has a key that is a value after a
// conversion (a group a record never written began, or texts compared by
// the options), which the controller may look up under another value.
// Groups of written values coming or going beside a never-written one's
// are found again by their values.
bool Session::KeysConverted(const std::set<std::string>& keysBefore) const
{
    if (std::any_of(model_.grouping.begin(), model_.grouping.end(), [&](int item) { return model_.Converted(item); })) return true;
    const std::set<std::string> keys = GroupKeys();
    std::set<std::string> changed;
    std::set_symmetric_difference(keys.begin(), keys.end(), keysBefore.begin(), keysBefore.end(), std::inserter(changed, changed.end()));
    const auto unwritten = [](const std::string& key) {
        for (std::size_t start = 0; start <= key.size();) {
            const std::size_t end = std::min(key.find('/', start), key.size());
            if (key.compare(start, std::min(end, key.find('*', start)) - start, "#") == 0) return true;
            start = end + 1;
        }
        return false;
    };
    return std::any_of(changed.begin(), changed.end(), unwritten);
}

// Deleting the focused record leaves the focus on its record index, which
// names the record after it once it went: the next build (the one that moves
// the focus to the nearest record, or a later call's) first shows that
// record, opening the groups it is in then (outside a bracket too). A
// focused group row's records gone leave the rows to the controller.
void Session::OpenWhereTheFocusWent(const View& before, const std::vector<Record>& recordsBefore)
{
    const std::string focused = before.Focused();
    if (focused == "none") return;
    const int id = focused[0] == 'r' ? std::stoi(focused.substr(1)) : -1;
    if (id != -1 && model_.IndexOf(id) != -1) return;
    if (id == -1) {
        if (!SameRecords(recordsBefore, model_.records)) bracketRowsKnown_ = false;
        return;
    }
    const auto was = std::find_if(recordsBefore.begin(), recordsBefore.end(), [id](const Record& r) { return r.id == id; });
    int heir = -1;
    for (auto r = was; r != recordsBefore.end() && heir == -1; ++r) heir = model_.IndexOf(r->id);
    heirId_ = heir == -1 ? -1 : model_.At(heir).id;
    // In provider mode the focus keeps the deleted record's own index: the
    // records deleted before it in the same call do not move it down.
    heirIndex_ = mode_ == Mode::Provider ? static_cast<int>(was - recordsBefore.begin()) : heir;
}

// A build opens the groups of the heir of a deleted focus where it is now
// (in provider mode, of the record its index names then);
// one gone since leaves the rows to the controller.
void Session::OpenHeirsGroups()
{
    if (heirId_ == -1) return;
    const bool byIndex = mode_ == Mode::Provider;
    const int index = !byIndex ? model_.IndexOf(heirId_) : (heirIndex_ < model_.Count() ? heirIndex_ : -1);
    heirId_ = -1;
    if (index == -1)
        bracketRowsKnown_ = false;
    else
        OpenGroupsOf(index);
}

// The groups of the record the controller's focus is on, as a build that
// showed it opened them (read without building the rows again).
void Session::OpenControllerFocusGroups()
{
    const int index = ctl_->GetFocusedRecordIndex();
    if (index >= 0 && index < model_.Count()) OpenGroupsOf(index);
}

// Under other fields than the bracket's a group is kept while the tree it
// was built in stands: the groups a deletion emptied are gone once a build
// follows it (`built`: its focus moved to a record), else they come back
// as they were if records form them again before the next build.
void Session::DropEmptiedGroups(bool built)
{
    const std::set<std::string> keys = GroupKeys();
    const std::size_t count = bracketExpanded_.size();
    std::erase_if(bracketExpanded_, [&](const std::string& key) { return !keys.count(key); });
    if (bracketExpanded_.size() != count && !built) bracketRowsKnown_ = false;
}

// The groups a build inside the bracket opens to show the record (an
// index) it focuses, while the rows show it; or, for a focused group row,
// the `levels` outer groups holding that row.
void Session::OpenGroupsOf(int index, int levels)
{
    const std::vector<int> rows = model_.Rows();
    if (!std::count(rows.begin(), rows.end(), index)) return;
    std::set<std::string> holding;
    AddGroupsHolding(model_.Groups(rows), index, holding);
    for (const std::string& key : holding)
        if (levels == -1 || std::count(key.begin(), key.end(), '/') < levels) bracketExpanded_.insert(key);
}

std::set<std::string> Session::GroupKeys() const
{
    std::set<std::string> keys;
    std::function<void(const std::vector<Group>&)> collect = [&](const std::vector<Group>& gs) {
        for (const Group& g : gs) {
            keys.insert(g.key);
            collect(g.children);
        }
    };
    collect(model_.Groups(model_.Rows()));
    return keys;
}

// ---- the model's side of a call ------------------------------------------------

void Session::ModelPost()
{
    if (model_.edit == EditKind::None) return;
    if (model_.edit == EditKind::Inserting && !model_.modified) {
        // An untouched insertion is cancelled, not posted.
        ++want_.cancels;
        const int index = model_.EditIndex();
        model_.EndEdit();
        model_.Delete(index, index);
        droppedInsertion_ = index;
        NoteWhole();
        return;
    }
    ++want_.posts;
    postedId_ = model_.editId;
    // A post names its record, also where no value changed.
    NoteWritten(model_.editId);
    model_.EndEdit();
}

// A sorting or grouping call posts the edited record first. Outside a
// bracket the post's own update filters under the old order: when it leaves
// a record out and no row is focused after it, the first row takes the
// focus. Returns that row's record (an index), else -1 (also where the
// model cannot tell: a focused group row, an untouched insertion dropped).
int Session::PostBeforeReorder(const View& before)
{
    const bool posts = model_.edit != EditKind::None && (model_.edit == EditKind::Editing || model_.modified);
    const bool dropped = model_.edit == EditKind::Inserting && !model_.modified;
    ModelPost();
    if (!posts || dropped || lock_ > 0) return -1;
    const std::vector<int> rows = model_.Rows();
    if (rows.empty() || static_cast<int>(rows.size()) == model_.Count()) return -1;
    const std::string focused = before.Focused();
    if (focused != "none") {
        if (focused[0] != 'r') return -1;
        const int index = model_.IndexOf(std::stoi(focused.substr(1)));
        if (index != -1 && std::count(rows.begin(), rows.end(), index)) return -1;
    }
    return FirstRowRecord(rows);
}

// The new order keeps the focus on that first row's record; a group row (of
// the first level) stays one while the first grouped item is the same.
void Session::FocusAfterReorder(int first, const std::vector<int>& oldGrouping, Expect& expect) const
{
    if (first == -1) return;
    const bool groupRow = !oldGrouping.empty() && !model_.grouping.empty() && model_.grouping[0] == oldGrouping[0];
    expect.focus = groupRow ? "g" + model_.KeyOf(model_.At(first), 0) : RecordId(first);
}

void Session::ModelCancel()
{
    if (model_.edit == EditKind::None) return;
    ++want_.cancels;
    const int index = model_.EditIndex();
    const bool inserting = model_.edit == EditKind::Inserting;
    model_.EndEdit();
    if (inserting) {
        model_.Delete(index, index);
        droppedInsertion_ = index;
    } else {
        model_.records[static_cast<std::size_t>(index)] = model_.saved;
    }
    NoteWhole();
}

void Session::ModelEdit(const View& before)
{
    if (model_.edit != EditKind::None || before.focusedRow == -1) return;
    const int row = before.focusedRow;
    const int record = before.records[static_cast<std::size_t>(row)];
    model_.edit = EditKind::Editing;
    model_.editId = model_.At(record).id;
    model_.modified = false;
    model_.saved = model_.At(record);
    // Pinned before the record after it in the rows' order, else last.
    const std::vector<int> order = model_.Rows();
    const auto at = std::find(order.begin(), order.end(), record);
    model_.pinnedLast = at == order.end() || at + 1 == order.end();
    model_.anchorId = model_.pinnedLast ? -1 : model_.At(*(at + 1)).id;
}

// Insert or Append; false when nothing was inserted.
bool Session::ModelInsert(const View& before, bool append, Expect& expect)
{
    if (model_.edit == EditKind::Inserting && !model_.modified) return false;
    const bool posted = model_.edit != EditKind::None && model_.modified;
    if (posted) ModelPost();
    // An untouched edit is replaced only once the base record is read: it
    // still holds its place in the rows until then.
    // The focused record as the rows stand after the post: a group row's
    // first record, or the record itself while the filter shows it.
    int focusedRecord = before.focusedRow == -1 ? -1 : before.records[static_cast<std::size_t>(before.focusedRow)];
    const std::vector<int> shown = model_.Rows();
    // Inside a bracket the post's values leave the rows as the call built
    // them: the focused row, and the last, name the records they did.
    const bool rowsAsBuilt = lock_ > 0 && gCallsInBrackets && mode_ != Mode::DataSet;
    if (!rowsAsBuilt && before.focusedRow != -1 && before.Focused()[0] == 'g') {
        std::function<int(const std::vector<Group>&)> first = [&](const std::vector<Group>& groups) {
            for (const Group& g : groups) {
                if ("g" + g.key == before.Focused()) {
                    const Group* inner = &g;
                    while (!inner->children.empty()) inner = &inner->children.front();
                    return inner->records.front();
                }
                if (const int r = first(g.children); r != -1) return r;
            }
            return -1;
        };
        const int r = first(model_.Groups(shown));
        // A group row whose record the post took away, or whose group joined
        // another, leaves the focus to the controller.
        const bool kept = std::count(shown.begin(), shown.end(), focusedRecord) > 0;
        if (r != -1 && kept)
            focusedRecord = r;
        else
            expect.adoptInsert = !append;
    }
    if (!rowsAsBuilt && focusedRecord != -1 && !std::count(shown.begin(), shown.end(), focusedRecord)) {
        // The post hid the focused record. Its filtering meets the
        // post-and-filter mark as the calls before left it (this post
        // raises none): set, it focuses the first row, above whose record
        // the insertion goes; clear, no row, and the insertion goes first.
        focusedRecord = -1;
        if (focusFlag_ == 1 && !shown.empty())
            focusedRecord = FirstRowRecord(shown);
        else if (focusFlag_ != 0)
            expect.adoptInsert = !append;
    }
    // With no row focused, a post whose filtering leaves a record out
    // focuses the first row when a post or filter change since the last such
    // filtering asked for it, a mark the model does not keep: the insertion
    // goes above that row's record, or above record 0.
    if (!append && posted && before.focusedRow == -1 && !shown.empty() &&
        static_cast<int>(shown.size()) < model_.Count()) {
        expect.adoptInsert = true;
        expect.insertPlaces = {0, FirstRowRecord(shown)};
    }
    // The post ends the edit before the rows are saved and grouped again:
    // the halves of a group the edited record split are saved under one
    // value and restored into the joined group, which is expanded when
    // either half was.
    std::set<std::string> open = posted ? JoinedKeys(before.expanded) : before.expanded;
    // A post outside a bracket groups the records afresh: without the
    // expansion saved, only the groups that show the focused row open.
    if (append && posted && lock_ == 0 && !model_.grouping.empty() && !model_.Has(kSaveExpanding) &&
        !model_.Has(kGroupsAlwaysExpanded))
        open = FocusPath(before);
    const int lastRow = rowsAsBuilt ? (before.records.empty() ? -1 : before.records.back()) : LastRowRecord(open);
    const int base = append ? lastRow : std::max(focusedRecord, 0);
    model_.EndEdit();
    std::vector<Cell> groupValues;
    for (int item : model_.grouping)
        groupValues.push_back(base >= 0 && base < model_.Count() ? model_.At(base).cells[item] : Cell{});
    // A source that appends what it is asked to insert puts the record
    // last; either way it shows above the record it was to go before.
    const int at = append ? model_.Count() : std::min(base, model_.Count());
    const int nextId = at < model_.Count() ? model_.At(at).id : -1;
    const int index = mode_ == Mode::Provider && sourceAppends_ ? model_.Count() : at;
    model_.editId = model_.NewRecord(index);
    NoteWhole();
    model_.edit = EditKind::Inserting;
    model_.modified = false;
    model_.pinnedLast = nextId == -1;
    model_.anchorId = nextId;
    if (model_.Has(kAssignGroupingValues))
        for (std::size_t i = 0; i < model_.grouping.size(); ++i) model_.SetCell(index, model_.grouping[i], groupValues[i]);
    ++want_.inserts;
    return true;
}

void Session::AdoptSourcePlace()
{
    if (mode_ != Mode::Provider || model_.edit != EditKind::Inserting) return;
    const int at = model_.EditIndex();
    Record record = model_.At(at);
    const auto row = std::find_if(source_->rows.begin(), source_->rows.end(), [&](const ModelSource::Row& r) { return r.id == record.id; });
    if (row == source_->rows.end()) return;
    for (int item = 0; item < kItems; ++item) record.cells[item] = row->cells[item];
    model_.records.erase(model_.records.begin() + at);
    // After the record the source has before it: the model still holds
    // those the handler's change took away.
    int place = 0;
    for (auto r = source_->rows.begin(); r != row; ++r)
        if (const int known = model_.IndexOf(r->id); known != -1) place = known + 1;
    model_.records.insert(model_.records.begin() + place, record);
    if (sourceAppends_) {
        // Appended: still above the record it was to go before, unless the
        // handler's change took that record from the source.
        const bool kept = std::any_of(source_->rows.begin(), source_->rows.end(),
                                      [&](const ModelSource::Row& r) { return r.id == model_.anchorId; });
        model_.pinnedLast = model_.pinnedLast || !kept;
        if (model_.pinnedLast) model_.anchorId = -1;
        return;
    }
    model_.pinnedLast = place + 1 >= model_.Count();
    model_.anchorId = model_.pinnedLast ? -1 : model_.At(place + 1).id;
}

void Session::AdoptInsert(const std::vector<int>& places)
{
    const int index = ctl_->Provider().EditingRecordIndex();
    if (model_.edit != EditKind::Inserting || index < 0 || index >= model_.Count()) return;
    // A source that appends keeps the record last (the model's place): only
    // the record it shows above, the place asked, is the controller's.
    const int place = sourceAppends_ ? PlaceAsked(index) : index;
    if (place == -1) return;
    if (!places.empty() && std::find(places.begin(), places.end(), place) == places.end()) return;
    Record record = model_.At(model_.EditIndex());
    model_.records.erase(model_.records.begin() + model_.EditIndex());
    for (int item = 0; item < kItems; ++item) {
        const Variant v = ctl_->GetValue(index, item);
        record.cells[item] = v.IsNull() ? Cell{} : (item == kNumber ? Cell::Number(v.AsInteger()) : Cell::Text(v.AsString()));
    }
    record.written = model_.provider || (!model_.grouping.empty() && model_.Has(kAssignGroupingValues));
    model_.records.insert(model_.records.begin() + index, record);
    model_.pinnedLast = place + 1 >= model_.Count();
    model_.anchorId = model_.pinnedLast ? -1 : model_.At(sourceAppends_ ? place : place + 1).id;
}

// Where an insertion into a source that appends was asked to go: the index
// of the record the new one (`index`, the last) shows above, or `index`
// itself when none; -1 when the new record is not the last.
int Session::PlaceAsked(int index) const
{
    if (index != model_.Count() - 1 || model_.EditIndex() != index) return -1;
    const int before = ctl_->Provider().BeforeRecordAnchor();
    return before >= 0 && before < index ? before : index;
}

int Session::FirstRowRecord(const std::vector<int>& rows) const
{
    return FirstRecordShown(model_, rows);
}

// The groups a build opens to show the focused row: every group holding a
// focused record, the groups above a focused group row (which stays on the
// group holding its record).
std::set<std::string> Session::FocusPath(const View& before) const
{
    std::set<std::string> path;
    if (before.focusedRow == -1) return path;
    const int record = before.records[static_cast<std::size_t>(before.focusedRow)];
    const std::string& id = before.Focused();
    const std::size_t level = id[0] == 'g' ? static_cast<std::size_t>(std::count(id.begin(), id.end(), '/')) : model_.grouping.size();
    std::function<bool(const std::vector<Group>&, std::size_t)> find = [&](const std::vector<Group>& groups, std::size_t depth) {
        for (const Group& g : groups) {
            if (!std::count(g.records.begin(), g.records.end(), record) && !find(g.children, depth + 1)) continue;
            if (depth < level) path.insert(g.key);
            return true;
        }
        return false;
    };
    find(model_.Groups(model_.Rows()), 0);
    return path;
}

// The record of the last row, the groups shown expanded as given.
int Session::LastRowRecord(const std::set<std::string>& expanded) const
{
    const std::vector<int> rows = model_.Rows();
    if (model_.grouping.empty()) return rows.empty() ? -1 : rows.back();
    const std::vector<Group> groups = model_.Groups(rows);
    if (groups.empty()) return -1;
    const Group* g = &groups.back();
    while (expanded.count(g->key) && !g->children.empty()) g = &g->children.back();
    if (expanded.count(g->key)) return g->records.back();
    while (!g->children.empty()) g = &g->children.front();
    return g->records.front();
}

// The row next to the given one at its level, as deleting it focuses.
int Session::NearestRow(const View& before, int row) const
{
    const int rows = static_cast<int>(before.ids.size());
    const auto level = [&](int r) {
        const std::string& id = before.ids[static_cast<std::size_t>(r)];
        return id[0] == 'r' ? -1 : static_cast<int>(std::count(id.begin(), id.end(), '/'));
    };
    if (model_.grouping.empty()) return row + 1 < rows ? row + 1 : std::max(row - 1, 0);
    if (row + 1 < rows && level(row + 1) == level(row)) return row + 1;
    if (row > 0 && level(row - 1) == level(row)) return row - 1;
    if (row == rows - 1) return std::max(row - 1, 0);
    return row + 1;
}

// Moving the focus to another record posts the edit first.
void Session::ModelFocusMove(int targetRecordIndex)
{
    if (model_.edit != EditKind::None && targetRecordIndex != model_.EditIndex()) ModelPost();
}

std::vector<int> Session::RecordsUnderRow(const View& before, int row) const
{
    const std::string& id = before.ids[static_cast<std::size_t>(row)];
    if (id[0] == 'r') return {model_.IndexOf(std::stoi(id.substr(1)))};
    std::vector<int> result;
    std::function<void(const std::vector<Group>&)> collect = [&](const std::vector<Group>& groups) {
        for (const Group& g : groups) {
            const bool inside = ("g" + g.key) == id || g.key.rfind(id.substr(1) + "/", 0) == 0;
            if (inside && g.children.empty()) result.insert(result.end(), g.records.begin(), g.records.end());
            collect(g.children);
        }
    };
    collect(model_.Groups(model_.Rows()));
    std::sort(result.begin(), result.end());
    return result;
}

// The record a deletion focuses, as a record index before it (-1: none).
// The nearest row's record index steps back past the records deleted below
// it. The focused record deleted alone steps it back also when it is that
// record (the nearest row was its own group's row): the record before it by
// index takes the focus, wherever its row is. Of several deleted, a nearest
// one among them gives way to the next record by index that stays.
int HeirOfDeletion(int nearest, int focused, const std::vector<int>& doomed, bool single, int count)
{
    if (single) return nearest == focused ? focused - 1 : nearest;
    for (int r = nearest; r < count; ++r)
        if (!std::count(doomed.begin(), doomed.end(), r)) return r;
    return -1;
}

// Applies the call to the model; returns the exception text it predicts.
std::string Session::ApplyToModel(const Call& call, const View& before, Expect& expect)
{
    Model& m = model_;
    const int rows = static_cast<int>(before.ids.size());
    const std::string focused = before.Focused();
    // What a call leaves alone stays: the focused record, the selection
    // and the expanded groups.
    expect.focus = focused == "none" ? "~" : (focused[0] == 'r' ? focused : "*");
    expect.selected = before.selected;
    for (const std::string& key : before.expanded)
        if (key.find('*') == std::string::npos) expect.mustExpand.insert(key);
    const auto reload = [&] {
        if (!m.provider) return;
        // The controller's focus follows the data set's cursor, which the
        // change moved: not judged.
        if (mode_ == Mode::DataSet) {
            expect.focus = "*";
            return;
        }
        expect.focus = "reload";
        expect.reloadRow = before.focusedRow;
        expect.reloadRecord = before.focusedRow == -1 ? -1 : before.records[static_cast<std::size_t>(before.focusedRow)];
    };
    switch (call.kind) {
    case Kind::AppendRecord:
    case Kind::SourceAppend:
        if (call.kind == Kind::SourceAppend && !m.provider) break;
        // The data set's insert state starts the controller's own insertion:
        // at the data set's end an append, which keeps the selection.
        m.NewRecord(m.Count());
        m.SourceChanged();
        NoteWhole();
        reload();
        break;
    case Kind::InsertRecord:
    case Kind::SourceInsert:
        if (call.kind == Kind::SourceInsert && (!m.provider || call.a < 0 || call.a > m.Count())) break;
        if (call.a < 0 || call.a > m.Count()) return kRecordRange;
        // An insertion clears the selection (one at the data set's end is
        // an append). Inside the controller's update the data set's change
        // is only read when the update ends.
        if (mode_ == Mode::DataSet && lock_ == 0 && call.a < m.Count()) expect.selected.clear();
        // The controller's insertion into a source that appends appends.
        m.NewRecord(call.kind == Kind::InsertRecord && sourceAppends_ ? m.Count() : call.a);
        m.SourceChanged();
        NoteWhole();
        reload();
        break;
    case Kind::SourceDelete:
        if (!m.provider || call.a < 0 || call.a >= m.Count()) break;
        m.Delete(call.a, call.a);
        NoteWhole();
        reload();
        break;
    case Kind::SourceSet:
        if (!m.provider || call.a < 0 || call.a >= m.Count()) break;
        m.SetCell(call.a, call.b, CellOf(call.b, call.c));
        m.SourceChanged();
        NoteWhole();
        reload();
        break;
    case Kind::UseMode: break;
    case Kind::DeleteRecord:
        if (call.a < 0 || call.a >= m.Count()) return kRecordRange;
        if (RecordId(call.a) == focused) expect.focus = "*";
        m.Delete(call.a, call.a);
        NoteWhole();
        reload();
        break;
    case Kind::SetRecordCount: {
        const int n = std::max(call.a, 0);
        if (n != m.Count()) {
            m.SourceChanged();
            NoteWhole();
            reload();
        }
        if (n < m.Count()) {
            for (int r = n; r < m.Count(); ++r)
                if (RecordId(r) == focused) expect.focus = "*";
            m.Delete(n, m.Count() - 1);
        }
        while (m.Count() < n) m.NewRecord(m.Count());
        break;
    }
    case Kind::SetValue:
        if (call.a < 0 || call.a >= m.Count()) return kRecordRange;
        m.SetCell(call.a, call.b, CellOf(call.b, call.c));
        NoteWritten(m.At(call.a).id);
        break;
    case Kind::Refresh: break;
    case Kind::Edit: ModelEdit(before); break;
    case Kind::SetEditValue: {
        if (m.edit == EditKind::None) {
            if (before.focusedRow == -1) return kRecordRange;
            ModelEdit(before);
        }
        // Written and posted in one bracket of the controller's: one change.
        const bool held = std::exchange(holdChange_, holdChange_ || m.Has(kImmediatePost));
        m.SetCell(m.EditIndex(), call.a, CellOf(call.a, call.b));
        NoteWritten(m.editId);
        m.modified = true;
        if (m.Has(kImmediatePost)) ModelPost();
        holdChange_ = held;
        break;
    }
    case Kind::Post: ModelPost(); break;
    case Kind::Cancel: {
        const bool inserting = m.edit == EditKind::Inserting;
        const int editId = m.editId;
        // A group the new record split, or one of its value beside the
        // record's own, may hand either half's state to the other as the
        // rows are built again: the rows the cancel focuses in are the
        // controller's then.
        const std::set<std::string> keys = inserting ? GroupKeys() : std::set<std::string>{};
        const bool halves = std::any_of(keys.begin(), keys.end(), [](const std::string& key) { return key.find('*') != std::string::npos; });
        ModelCancel();
        if (!inserting) break;
        expect.focus = "*";
        if (before.focusedRow == -1) break;
        if (lock_ == 0) {
            expect.focus = "#row";
            expect.cancelRow = before.focusedRow;
        } else if (CancelInBracketKnown() && !halves) {
            // The cancel builds the rows it focuses the row in: the model's
            // own, the record gone. A focus on the dropped record stays on
            // its index for that build (the last record where it was the
            // last), which shows the record there: its groups open first.
            if (before.Focused() == "r" + std::to_string(editId) && droppedInsertion_ != -1 && model_.Count() > 0)
                OpenGroupsOf(std::min(droppedInsertion_, model_.Count() - 1));
            const View v = SyntheticView();
            expect.focus = v.ids.empty() ? "none" : v.ids[static_cast<std::size_t>(std::min(before.focusedRow, static_cast<int>(v.ids.size()) - 1))];
        }
        break;
    }
    case Kind::Insert:
    case Kind::Append:
        if (ModelInsert(before, call.kind == Kind::Append, expect)) {
            expect.focus = "r" + std::to_string(m.editId);
            if (call.kind == Kind::Insert) expect.selected.clear();
        }
        break;
    case Kind::Sort: {
        const bool present = std::any_of(m.sorting.begin(), m.sorting.end(), [&](const SortEntry& e) { return e.item == call.a; });
        int current = 0;
        for (const SortEntry& e : m.sorting)
            if (e.item == call.a) current = e.descending ? 2 : 1;
        if (current == call.b) break;
        sortingFlagged_ = true;
        const int first = PostBeforeReorder(before);
        if (call.b == 0)
            std::erase_if(m.sorting, [&](const SortEntry& e) { return e.item == call.a; });
        else if (present)
            for (SortEntry& e : m.sorting) e.descending = e.item == call.a ? call.b == 2 : e.descending;
        else
            m.sorting.push_back({call.a, call.b == 2});
        FocusAfterReorder(first, m.grouping, expect);
        break;
    }
    case Kind::ClearSorting: {
        if (m.sorting.empty()) break;
        sortingFlagged_ = true;
        const int first = PostBeforeReorder(before);
        m.sorting.clear();
        FocusAfterReorder(first, m.grouping, expect);
        break;
    }
    case Kind::Group: {
        const auto it = std::find(m.grouping.begin(), m.grouping.end(), call.a);
        const int current = it == m.grouping.end() ? -1 : static_cast<int>(it - m.grouping.begin());
        if (current == call.b || (current == -1 && call.b < 0)) break;
        const std::vector<int> old = m.grouping;
        std::vector<int> next = m.grouping;
        if (current != -1) next.erase(next.begin() + current);
        if (call.b >= 0) next.insert(next.begin() + std::min(call.b, static_cast<int>(next.size())), call.a);
        // Moving the last item past the last place changes nothing.
        if (current != -1 && next == old) break;
        groupingFlagged_ = true;
        LeaveUnbuiltEditsGroupsBeforeRegrouping();
        const int first = PostBeforeReorder(before);
        m.grouping = next;
        if (m.grouping == old || lock_ > 0) break;
        expect.selected.clear();
        expect.mustExpand.clear();
        if (expect.focus[0] != 'r') expect.focus = "*";
        FocusAfterReorder(first, old, expect);
        return {};
    }
    case Kind::ClearGrouping: {
        if (m.grouping.empty()) break;
        groupingFlagged_ = true;
        LeaveUnbuiltEditsGroupsBeforeRegrouping();
        const int first = PostBeforeReorder(before);
        const std::vector<int> old = m.grouping;
        m.grouping.clear();
        if (lock_ > 0) break;
        expect.selected.clear();
        expect.mustExpand.clear();
        FocusAfterReorder(first, old, expect);
        return {};
    }
    case Kind::Expand: {
        if (call.a < 0 || call.a >= rows) return kRowRange;
        const std::string& id = before.ids[static_cast<std::size_t>(call.a)];
        if (m.grouping.empty() || id[0] != 'g' || m.Has(kGroupsAlwaysExpanded)) break;
        if (call.b) {
            expect.mustExpand.insert(id.substr(1));
        } else {
            expect.mustExpand.erase(id.substr(1));
            for (auto it = expect.mustExpand.begin(); it != expect.mustExpand.end();)
                it = it->rfind(id.substr(1) + "/", 0) == 0 ? expect.mustExpand.erase(it) : std::next(it);
            expect.focus = "holder";
            expect.mayPost = true;
        }
        break;
    }
    case Kind::FullExpand: expect.allExpanded = !m.grouping.empty(); break;
    case Kind::FullCollapse:
        if (m.grouping.empty() || m.Has(kGroupsAlwaysExpanded)) break;
        expect.allCollapsed = true;
        expect.mustExpand.clear();
        expect.focus = "holder";
        expect.mayPost = true;
        break;
    case Kind::Criterion:
        ModelPost();
        m.hasCriterion = true;
        m.criterionOp = static_cast<Op>(call.a);
        m.criterionValue = call.b;
        break;
    case Kind::FilterActive:
        if (m.filterActive == (call.a != 0)) break;
        ModelPost();
        m.filterActive = call.a != 0;
        break;
    case Kind::NullIgnore: m.nullIgnore = call.a != 0; break;
    case Kind::FocusRow: {
        const int target = std::clamp(call.a, -1, rows - 1);
        if (target == before.focusedRow) break;
        const int record = target == -1 ? -1 : before.records[static_cast<std::size_t>(target)];
        const std::string id = target == -1 ? "none" : before.ids[static_cast<std::size_t>(target)];
        ModelFocusMove(record);
        // A move that dropped an untouched new record (the source reloads)
        // still lands on the picked record.
        expect.focus = id;
        break;
    }
    case Kind::FocusRecord: {
        if (call.a != -1 && (call.a < 0 || call.a >= m.Count())) return kRecordRange;
        const std::vector<int> shown = m.Rows();
        const bool passes = call.a != -1 && std::count(shown.begin(), shown.end(), call.a) > 0;
        const std::string id = passes ? RecordId(call.a) : "none";
        // Inside a bracket whose calls lost the model the focus, a row the
        // controller still focuses is left, which posts the edit; no row is
        // focused after it, whatever the focus was.
        if (!passes && before.focusedRow == -1 && lock_ > 0 && bracketFocus_ == "?") {
            expect.mayPost = true;
            expect.focus = "none";
            break;
        }
        if (id == focused) break;
        if (!passes && before.focusedRow == -1) break;
        const int editId = m.edit == EditKind::None ? -1 : m.editId;
        ModelFocusMove(passes ? call.a : -1);
        expect.focus = id;
        // A record whose insertion the move dropped is not focused.
        if (passes && m.IndexOf(std::stoi(id.substr(1))) == -1) expect.focus = "*";
        (void)editId;
        break;
    }
    case Kind::MultiSelect:
        if (multiSelect_ == (call.a != 0)) break;
        multiSelect_ = call.a != 0;
        expect.selected.clear();
        if (multiSelect_ && before.focusedRow != -1) expect.selected.insert(focused);
        return {};
    case Kind::SelectRow:
        if (!multiSelect_) break;
        if (call.a < 0 || call.a >= rows) return kRowRange;
        if (call.b)
            expect.selected.insert(before.ids[static_cast<std::size_t>(call.a)]);
        else
            expect.selected.erase(before.ids[static_cast<std::size_t>(call.a)]);
        break;
    case Kind::SelectRows: {
        if (!multiSelect_) break;
        const int lo = std::min(call.a, call.b);
        const int hi = std::max(call.a, call.b);
        if (lo < 0 || hi >= rows) return kRowRange;
        for (int r = lo; r <= hi; ++r) expect.selected.insert(before.ids[static_cast<std::size_t>(r)]);
        break;
    }
    case Kind::SelectAll:
        if (multiSelect_) expect.selected.insert(before.ids.begin(), before.ids.end());
        break;
    case Kind::ClearSelection: expect.selected.clear(); break;
    case Kind::DeleteFocused:
    case Kind::DeleteSelection: {
        if (before.focusedRow == -1 && call.kind == Kind::DeleteFocused) break;
        if (m.Count() == 0) break;
        std::vector<int> doomed;
        if (call.kind == Kind::DeleteFocused || !multiSelect_) {
            if (before.focusedRow == -1) break;
            doomed = call.kind == Kind::DeleteFocused
                         ? RecordsUnderRow(before, before.focusedRow)
                         : std::vector<int>{before.records[static_cast<std::size_t>(before.focusedRow)]};
        } else {
            if (before.selected.empty()) break;
            for (int r = 0; r < rows; ++r)
                if (before.selected.count(before.ids[static_cast<std::size_t>(r)]))
                    for (int record : RecordsUnderRow(before, r)) doomed.push_back(record);
            std::sort(doomed.begin(), doomed.end());
            doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
        }
        // The focus goes to the record of the nearest row, as its index
        // stands after the deletion.
        expect.focus = "*";
        expect.mayPost = true;
        if (before.focusedRow != -1) {
            const int f = before.focusedRow;
            const bool keepFocused = multiSelect_ && call.kind == Kind::DeleteSelection &&
                                     !before.selected.count(before.ids[static_cast<std::size_t>(f)]);
            const int nearestRecord = before.records[static_cast<std::size_t>(keepFocused ? f : NearestRow(before, f))];
            const bool single = call.kind == Kind::DeleteFocused ? focused[0] == 'r' : !multiSelect_;
            const int heir = HeirOfDeletion(nearestRecord, before.records[static_cast<std::size_t>(f)], doomed, single, m.Count());
            if (heir != -1) expect.focus = RecordId(heir);
        }
        want_.deleted.insert(want_.deleted.end(), doomed.rbegin(), doomed.rend());
        const bool oneFocused = lock_ == 0 && m.edit == EditKind::None && doomed.size() == 1 && focused[0] == 'r' &&
                                (call.kind == Kind::DeleteFocused || !multiSelect_);
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) m.Delete(*it, *it);
        if (!doomed.empty()) NoteWhole();
        // The storage's focus keeps the index its record had, moved down by
        // every deletion below it: a deleted focused record hands it to the
        // next record that stays, whose groups the rows' update opens on the
        // way. A source's deletions reload the records, and the index stays.
        const auto followed = [&](int was) {
            if (m.provider) return was;
            return was - static_cast<int>(std::count_if(doomed.begin(), doomed.end(), [was](int d) { return d < was; }));
        };
        if (const int was = before.focusedRow == -1 ? -1 : followed(before.records[static_cast<std::size_t>(before.focusedRow)]);
            was != -1 && was < m.Count()) {
            expect.transientFocus = m.At(was).id;
            expect.transientOpened = oneFocused;
        }
        if (multiSelect_) expect.selected.clear();
        if (expect.focus != "*") {
            // Focusing the nearest record comes after the deletion's loading
            // (and any first row it focused): one the filter now leaves out
            // (an edit the source's reload ended, a record by index that
            // was never shown) leaves no row focused. That move posts an
            // edit only when the loading left a row focused, which the
            // model does not follow.
            const int nearest = m.IndexOf(std::stoi(expect.focus.substr(1)));
            const std::vector<int> shown = m.Rows();
            expect.focusedNearest = true;
            if (nearest != -1 && !std::count(shown.begin(), shown.end(), nearest)) {
                expect.focus = "none";
            } else {
                expect.mayPost = false;
                if (m.edit != EditKind::None && expect.focus != "r" + std::to_string(m.editId)) ModelPost();
            }
        }
        break;
    }
    case Kind::Options: {
        if (call.a == m.options) break;
        // A changed comparison forms the groups afresh: groups of texts that
        // fold together join, and either's state may stay.
        const int compared = (1 << kAnsiSort) | (1 << kCaseInsensitive) | (1 << kSortByDisplayText);
        if (((call.a ^ m.options) & compared) && !m.grouping.empty()) expect.looseGroups = true;
        m.options = call.a;
        break;
    }
    case Kind::Handler:
    case Kind::BeginUpdate:
    case Kind::EndUpdate:
    case Kind::FreeOwner: break;  // Step runs it apart: the session ends there
    }
    return {};
}

// Posting the focused record hides it under the filter: the first row takes
// the focus, which the new order then moves anywhere.
void RelaxAfterPostedAway(const Call& call, const Model& m, const std::string& focused, Expect& expect)
{
    if (call.kind != Kind::Sort && call.kind != Kind::ClearSorting && call.kind != Kind::Group && call.kind != Kind::ClearGrouping)
        return;
    if (focused.empty() || focused[0] != 'r' || expect.focus != focused) return;
    const int index = m.IndexOf(std::stoi(focused.substr(1)));
    const std::vector<int> rows = m.Rows();
    if (index == -1 || !std::count(rows.begin(), rows.end(), index)) expect.focus = "*";
}

void Session::Execute(const Call& call)
{
    TcxCustomDataController& c = *ctl_;
    if (mode_ == Mode::DataSet && call.kind >= Kind::SourceAppend && call.kind <= Kind::SourceSet) {
        ChangeDataSet(call);
        return;
    }
    switch (call.kind) {
    case Kind::AppendRecord: c.AppendRecord(); break;
    case Kind::InsertRecord: c.InsertRecord(call.a); break;
    case Kind::DeleteRecord: c.DeleteRecord(call.a); break;
    case Kind::SetRecordCount: c.SetRecordCount(call.a); break;
    case Kind::SetValue: c.SetValue(call.a, call.b, VariantOf(CellOf(call.b, call.c))); break;
    case Kind::Refresh: c.Refresh(); break;
    case Kind::Edit: c.Edit(); break;
    case Kind::SetEditValue: c.SetEditValue(call.a, VariantOf(CellOf(call.a, call.b)), evsValue); break;
    case Kind::Post: c.Post(); break;
    case Kind::Cancel: c.Cancel(); break;
    case Kind::Insert: c.Insert(); break;
    case Kind::Append: c.Append(); break;
    case Kind::Sort: c.ChangeSorting(call.a, static_cast<TcxDataSortOrder>(call.b)); break;
    case Kind::ClearSorting: c.ClearSorting(false); break;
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
    case Kind::NullIgnore:
        c.Summary().SetOptions(call.a ? TcxSummaryOptions{soNullIgnore} : TcxSummaryOptions{});
        break;
    case Kind::FocusRow: c.ChangeFocusedRowIndex(call.a); break;
    case Kind::FocusRecord: c.ChangeFocusedRecordIndex(call.a); break;
    case Kind::MultiSelect: c.SetMultiSelect(call.a != 0); break;
    case Kind::SelectRow: c.ChangeRowSelection(call.a, call.b != 0); break;
    case Kind::SelectRows: c.SelectRows(call.a, call.b); break;
    case Kind::SelectAll: c.SelectAll(); break;
    case Kind::ClearSelection: c.ClearSelection(); break;
    case Kind::DeleteFocused: c.DeleteFocused(); break;
    case Kind::DeleteSelection: c.DeleteSelection(); break;
    case Kind::BeginUpdate: c.BeginUpdate(); break;
    case Kind::EndUpdate: c.EndUpdate(); break;
    case Kind::SourceAppend:
        if (mode_ == Mode::Provider) source_->Add(source_->Count());
        break;
    case Kind::SourceInsert:
        if (mode_ == Mode::Provider && call.a >= 0 && call.a <= source_->Count()) source_->Add(call.a);
        break;
    case Kind::SourceDelete:
        if (mode_ == Mode::Provider && call.a >= 0 && call.a < source_->Count()) source_->DeleteAt(call.a);
        break;
    case Kind::SourceSet:
        if (mode_ == Mode::Provider && call.a >= 0 && call.a < source_->Count()) source_->Set(call.a, call.b, CellOf(call.b, call.c));
        break;
    case Kind::UseMode: break;
    case Kind::Options: c.SetOptions(TcxDataControllerOptions::FromBits(static_cast<std::uint64_t>(call.a))); break;
    case Kind::Handler:
        handlerEvent_ = call.a;
        handlerAction_ = call.b;
        break;
    case Kind::FreeOwner: break;  // Step runs it apart: the session ends there
    }
}

// The data set: the record ID in a key field, then the two items' fields,
// all loaded by a controller that follows its cursor.
void Session::OpenDataSet()
{
    dataSet_->FieldDefs().Add("ID", hostlib::ftInteger);
    dataSet_->FieldDefs().Add("N", hostlib::ftInteger);
    dataSet_->FieldDefs().Add("T", hostlib::ftString, 4);
    dataSet_->Open();
    dataSource_->SetDataSet(dataSet_.get());
    db_->AddColumn("N");
    db_->AddColumn("T");
    db_->SetKeyFieldNames("ID");
    db_->SetDataSource(dataSource_.get());
}

// The application's own change of the data set, made as it would: the
// cursor to the record, then the data set's own insert, delete or edit.
// The model has taken the change already (a new record's ID is there).
void Session::ChangeDataSet(const Call& call)
{
    hostlib::TMemDataSet& ds = *dataSet_;
    const hostlib::Variant null = hostlib::Variant::Null();
    switch (call.kind) {
    case Kind::SourceAppend:
        ds.AppendRecord({hostlib::Variant(model_.At(model_.Count() - 1).id), null, null});
        break;
    case Kind::SourceInsert:
        if (call.a < 0 || call.a > ds.RecordCount()) break;
        if (call.a == ds.RecordCount()) {
            ds.AppendRecord({hostlib::Variant(model_.At(call.a).id), null, null});
            break;
        }
        ds.SetRecNo(call.a + 1);
        ds.InsertRecord({hostlib::Variant(model_.At(call.a).id), null, null});
        break;
    case Kind::SourceDelete:
        if (call.a < 0 || call.a >= ds.RecordCount()) break;
        ds.SetRecNo(call.a + 1);
        ds.Delete();
        break;
    case Kind::SourceSet:
        if (call.a < 0 || call.a >= ds.RecordCount()) break;
        ds.SetRecNo(call.a + 1);
        ds.Edit();
        ds.FieldByName(call.b == kNumber ? "N" : "T")->SetValue(VariantOf(CellOf(call.b, call.c)));
        ds.Post();
        break;
    default: break;
    }
}

// ---- checks ----------------------------------------------------------------------

// The source holds the model's records: the same, in the same order.
std::string Session::CheckSource() const
{
    if (mode_ != Mode::Provider) return {};
    if (source_->Count() != model_.Count())
        return "the source has " + std::to_string(source_->Count()) + " records, the model " + std::to_string(model_.Count());
    for (int r = 0; r < model_.Count(); ++r) {
        const ModelSource::Row& row = source_->rows[static_cast<std::size_t>(r)];
        if (row.id != model_.At(r).id) return "source record " + std::to_string(r) + " is r" + std::to_string(row.id) + ", not " + RecordId(r);
        for (int item = 0; item < kItems; ++item)
            if (row.cells[item].Show() != model_.At(r).cells[item].Show())
                return "source record " + std::to_string(r) + " item " + std::to_string(item) + ": " + row.cells[item].Show() +
                       ", not " + model_.At(r).cells[item].Show();
    }
    return {};
}

std::string Session::CheckData() const
{
    if (std::string e = CheckSource(); !e.empty()) return e;
    if (ctl_->GetRecordCount() != model_.Count())
        return "records: " + std::to_string(ctl_->GetRecordCount()) + ", the model has " + std::to_string(model_.Count());
    for (int r = 0; r < model_.Count(); ++r)
        for (int item = 0; item < kItems; ++item) {
            const std::string got = Show(ctl_->GetValue(r, item));
            const std::string want = model_.At(r).cells[item].Show();
            if (got != want) return "record " + std::to_string(r) + " item " + std::to_string(item) + ": " + got + ", not " + want;
        }
    const TcxDataControllerEditState state = ctl_->GetEditState();
    const std::string got = state.Contains(dceInsert) ? "insert" : (state.Contains(dceEdit) ? "edit" : "none");
    const std::string want = model_.edit == EditKind::Inserting ? "insert" : (model_.edit == EditKind::Editing ? "edit" : "none");
    if (got != want) return "edit state " + got + ", not " + want;
    if (model_.edit != EditKind::None && ctl_->Provider().EditingRecordIndex() != model_.EditIndex())
        return "editing record " + std::to_string(ctl_->Provider().EditingRecordIndex()) + ", not " + std::to_string(model_.EditIndex());
    const std::vector<int> rows = model_.Rows();
    std::ostringstream list;
    bool same = ctl_->GetFilteredRecordCount() == static_cast<int>(rows.size());
    for (int p = 0; p < ctl_->GetFilteredRecordCount(); ++p) {
        list << ctl_->GetFilteredRecordIndex(p) << ' ';
        same = same && p < static_cast<int>(rows.size()) && ctl_->GetFilteredRecordIndex(p) == rows[static_cast<std::size_t>(p)];
    }
    if (!same) {
        std::ostringstream want2;
        for (int r : rows) want2 << r << ' ';
        return "records in row order: " + list.str() + "- the model's: " + want2.str();
    }
    const std::vector<Group> groups = model_.Groups(rows);
    if (std::string e = CheckGroups(groups); !e.empty()) return e;
    return CheckSummaries(rows, groups);
}

std::string Session::CheckGroups(const std::vector<Group>& groups) const
{
    const TcxDataGroups& dg = ctl_->DataControllerInfo().DataGroups();
    int index = 0;
    std::string error;
    std::function<void(const Group&)> walk = [&](const Group& g) {
        if (!error.empty()) return;
        if (index >= dg.GetItemCount()) {
            error = "group " + g.key + " missing";
            return;
        }
        const TcxDataGroupInfo& info = dg.GetItem(index);
        if (info.Level != g.level) error = "group " + std::to_string(index) + " has level " + std::to_string(info.Level);
        if (g.children.empty() && error.empty()) {
            std::vector<int> records;
            for (int p = info.Begin; p <= info.End; ++p) records.push_back(ctl_->GetFilteredRecordIndex(p));
            if (records != g.records) error = "group " + g.key + " holds other records";
        }
        ++index;
        for (const Group& child : g.children) walk(child);
    };
    for (const Group& g : groups) walk(g);
    if (error.empty() && index != dg.GetItemCount())
        error = std::to_string(dg.GetItemCount()) + " groups, the model has " + std::to_string(index);
    return error;
}

std::string Session::CheckSummaries(const std::vector<int>& rows, const std::vector<Group>& groups) const
{
    const auto sums = [&](const std::vector<int>& records, std::string out[4]) {
        long long sum = 0;
        int counted = 0;
        int values = 0;
        int lo = 0, hi = 0;
        for (int r : records) {
            const Cell& c = model_.At(r).cells[kNumber];
            if (c.null) {
                if (!model_.nullIgnore) ++counted;
                continue;
            }
            ++counted;
            lo = values ? std::min(lo, c.number) : c.number;
            hi = values ? std::max(hi, c.number) : c.number;
            sum += c.number;
            ++values;
        }
        const bool none = model_.nullIgnore ? values == 0 : records.empty();
        out[0] = none ? "null" : std::to_string(sum);
        out[1] = std::to_string(counted);
        out[2] = values ? std::to_string(lo) : "null";
        out[3] = values ? std::to_string(hi) : "null";
    };
    std::string want[4];
    sums(rows, want);
    for (int i = 0; i < 4; ++i) {
        const std::string got = Show(ctl_->Summary().GetFooterSummaryValue(i));
        if (got != want[i]) return "footer summary " + std::to_string(i) + ": " + got + ", not " + want[i];
    }
    int index = 0;
    std::string error;
    std::function<std::vector<int>(const Group&)> walk = [&](const Group& g) {
        const int mine = index++;
        std::vector<int> records = g.records;
        for (const Group& child : g.children) {
            const std::vector<int> below = walk(child);
            records.insert(records.end(), below.begin(), below.end());
        }
        std::string out[4];
        sums(records, out);
        const std::string got = Show(ctl_->Summary().GetGroupSummaryValue(mine, 0));
        if (error.empty() && got != out[0]) error = "group " + g.key + " sum " + got + ", not " + out[0];
        return records;
    };
    for (const Group& g : groups) walk(g);
    return error;
}

std::string Session::CheckFocus(const Expect& expect, const View& after) const
{
    const int row = after.focusedRow;
    if (row < -1 || row >= static_cast<int>(after.ids.size())) return "focused row " + std::to_string(row) + " of " + std::to_string(after.ids.size());
    if (row != -1 && ctl_->GetFocusedRecordIndex() != after.records[static_cast<std::size_t>(row)])
        return "focused record " + std::to_string(ctl_->GetFocusedRecordIndex()) + " is not the focused row's";
    // On a data set the focus follows the data set's cursor, which the
    // controller moves as well: where it ends is not judged.
    if (mode_ == Mode::DataSet) return {};
    const std::string got = after.Focused();
    std::string want = expect.focus;
    // No row focused: a loading whose filter left a record out after a post
    // or filter change focuses the first row.
    const auto noneOrFirst = [&]() -> std::string {
        if (focusFirst_ == 2 || expect.looseGroups) resolvedFirst_ = true;
        // Known: with the groups split by an edit the first record's row may
        // take the focus instead of its group's.
        const bool firstRecord = row >= 0 && got[0] == 'r' && (row == 0 || after.ids[static_cast<std::size_t>(row - 1)][0] == 'g') &&
                                 std::all_of(after.ids.begin(), after.ids.begin() + row, [](const std::string& id) { return id[0] == 'g'; });
        if (focusFirst_ == 2 || expect.looseGroups)
            return got == "none" || row == 0 || (expect.looseGroups && firstRecord) ? std::string() : "focus on " + got + ", not none or the first row";
        if (focusFirst_ == 1) {
            resolvedFirst_ = true;
            return row == 0 || after.ids.empty() ? std::string() : "focus on " + got + ", not the first row";
        }
        return got == "none" ? std::string() : "focus on " + got + ", not none";
    };
    if (want == "#row") {
        const int rowCount = static_cast<int>(after.ids.size());
        want = rowCount == 0 ? "none" : after.ids[static_cast<std::size_t>(std::min(expect.cancelRow, rowCount - 1))];
        return got == want ? std::string() : "focus on " + got + ", not " + want + " (row " + std::to_string(expect.cancelRow) + " clamped)";
    }
    if (want == "*") return {};
    if (want == "first") return row == 0 || after.ids.empty() ? std::string() : "focus on " + got + ", not the first row";
    if (want == "~") return noneOrFirst();
    if (want == "reload") want = ReloadedFocus(expect, after);
    if (want == "*") return {};
    if (want == "holder") {
        const std::string before = view_.Focused();
        if (before == "none" || before[0] != 'r') return {};
        want = VisibleHolder(before, after);
        if (want == "*") return {};
    } else if (want[0] == 'r') {
        // Focusing a record shows it; a record filtered out is not focused.
        const int index = model_.IndexOf(std::stoi(want.substr(1)));
        if (index == -1) return {};
        const std::vector<int> rows = model_.Rows();
        if (!std::count(rows.begin(), rows.end(), index)) want = "~";
    }
    if (want == "~") return noneOrFirst();
    if (want[0] == 'g' && !Visible(want, after)) return {};
    return got == want ? std::string() : "focus on " + got + ", not " + want;
}

// Where a reload leaves the focus: on the record index it had, in a row of
// the same kind (its own row, or its group's row while that still starts
// with it); none, or the first row, when the index is gone or filtered out.
// Inside a bracket a reload keeps the focused record index too: the record
// now at it is focused while shown. A group row, or a record the rows no
// longer show, is the controller's.
std::string Session::ReloadedBracketFocus(int record, const std::string& was) const
{
    // No row focused stays so (the first row a filter's mark may focus is
    // judged apart).
    if (record == -1 && was == "none") return "none";
    if (record == -1 || was[0] != 'r') return "?";
    const std::vector<int> rows = model_.Rows();
    if (record >= model_.Count() || !std::count(rows.begin(), rows.end(), record)) return "?";
    return RecordId(record);
}

std::string Session::ReloadedFocus(const Expect& expect, const View& after) const
{
    const int f = expect.reloadRecord;
    const int row = expect.reloadRow;
    if (f == -1) return "~";
    const std::string was = view_.Focused();
    const bool groupRow = was[0] == 'g';
    const auto level = [](const std::string& id) { return id[0] == 'r' ? -1 : static_cast<int>(std::count(id.begin(), id.end(), '/')); };
    if (row >= 0 && row < static_cast<int>(after.ids.size()) && after.records[static_cast<std::size_t>(row)] == f &&
        level(after.ids[static_cast<std::size_t>(row)]) == level(was))
        return after.ids[static_cast<std::size_t>(row)];
    // A group row is looked up afresh by its record index and level, which
    // a new record before it may hand to another group.
    if (groupRow) return "*";
    const std::vector<int> rows = model_.Rows();
    if (f >= model_.Count() || !std::count(rows.begin(), rows.end(), f)) return "~";
    return RecordId(f);
}

std::string Session::CheckSelection(const Expect& expect, const View& before, const View& after) const
{
    const int count = ctl_->GetSelectedCount();
    int last = -1;
    for (int i = 0; i < count; ++i) {
        const int row = ctl_->GetSelectedRowIndex(i);
        if (row <= last || row >= static_cast<int>(after.ids.size()))
            return "selected rows out of order or range at " + std::to_string(i) + ": " + std::to_string(row);
        if (!ctl_->IsRowSelected(row)) return "row " + std::to_string(row) + " listed but not selected";
        last = row;
    }
    if (!after.multiSelect) {
        const int want = after.focusedRow == -1 ? 0 : 1;
        if (count != want) return "focused-selected mode: " + std::to_string(count) + " selected";
        if (count == 1 && ctl_->GetSelectedRowIndex(0) != after.focusedRow) return "focused-selected mode: another row selected";
        return {};
    }
    (void)before;
    if (expect.looseSelection) return {};
    // What was selected stays selected while it is shown; nothing else
    // joins it.
    const bool looseGroups = expect.looseGroups || expect.looseGroupSelection;
    std::set<std::string> want;
    for (const std::string& id : expect.selected)
        if (Visible(id, after) && !(looseGroups && id[0] == 'g')) want.insert(id);
    std::set<std::string> got = after.selected;
    if (looseGroups) std::erase_if(got, [](const std::string& id) { return id[0] == 'g'; });
    if (want == got) return {};
    // Rows that may have stayed selected are wanted but not needed.
    if (!expect.maybeSelected.empty() && std::includes(want.begin(), want.end(), got.begin(), got.end()) &&
        std::all_of(want.begin(), want.end(), [&](const std::string& id) { return got.count(id) || expect.maybeSelected.count(id); }))
        return {};
    if (expect.selectionMayShrink && std::includes(want.begin(), want.end(), got.begin(), got.end())) return {};
    std::string text = "selected:";
    for (const std::string& id : after.selected) text += " " + id;
    text += "; the model:";
    for (const std::string& id : want) text += " " + id;
    return text;
}

std::string Session::CheckExpansion(const Expect& expect, const View& before, const View& after,
                                    const std::vector<Group>& groups) const
{
    (void)before;
    if (groups.empty()) return {};
    // The groups that hold the focused row.
    const std::string focused = after.Focused();
    std::set<std::string> path;
    std::function<bool(const std::vector<Group>&)> holds = [&](const std::vector<Group>& gs) {
        for (const Group& g : gs) {
            const bool inside = focused[0] == 'g' ? focused.rfind("g" + g.key + "/", 0) == 0
                                                  : std::count(g.records.begin(), g.records.end(), model_.IndexOf(std::stoi(focused.substr(1)))) > 0;
            if (inside || holds(g.children)) {
                path.insert(g.key);
                return true;
            }
        }
        return false;
    };
    if (focused != "none" && focused[0] != '?') holds(groups);
    for (const std::string& key : expect.mustCollapse) {
        if (key.find("null") != std::string::npos && (model_.Converted(kText) || model_.Converted(kNumber))) continue;
        if (after.expanded.count(key) && !path.count(key)) return "group " + key + " expanded, though no call opened it";
    }
    for (const std::string& key : expect.halvesOpen)
        if (!after.expanded.count(key)) return "group " + key + " closed, a half of an open group the edited record split";
    // (Groups split by an edited record are left out of those that must
    // stay closed.)
    if (expect.looseGroups) return {};
    std::function<bool(const std::vector<Group>&)> allExpanded = [&](const std::vector<Group>& gs) {
        for (const Group& g : gs)
            if (!after.expanded.count(g.key) || !allExpanded(g.children)) return false;
        return true;
    };
    if (expect.allExpanded && !allExpanded(groups)) return "not every group expanded";
    if (expect.allCollapsed && (!after.expanded.empty() || after.ids.size() != groups.size()))
        return "not every group collapsed";
    if (expect.onlyFocusPath && view_.Focused() == after.Focused()) {
        // Only the groups that hold the focused row stay expanded.
        if (const int transient = model_.IndexOf(expect.transientFocus); transient != -1)
            AddGroupsHolding(groups, transient, path);
        for (const std::string& key : after.expanded)
            if (!path.count(key)) return "group " + key + " expanded, the focus is on " + focused;
    }
    if (expect.transientOpened) {
        std::set<std::string> opened;
        if (const int transient = model_.IndexOf(expect.transientFocus); transient != -1) AddGroupsHolding(groups, transient, opened);
        for (const std::string& key : opened)
            if (!after.expanded.count(key))
                return "group " + key + " not expanded, though the deleted focus passed through r" + std::to_string(expect.transientFocus);
    }
    std::set<std::string> keys;
    std::function<void(const std::vector<Group>&)> collect = [&](const std::vector<Group>& gs) {
        for (const Group& g : gs) {
            keys.insert(g.key);
            collect(g.children);
        }
    };
    collect(groups);
    for (const std::string& key : expect.mustExpand) {
        // Known: a group of records never written and Null ones, compared
        // after a conversion, is looked up again by one of the two.
        if (key.find("null") != std::string::npos && (model_.Converted(kText) || model_.Converted(kNumber))) continue;
        if (keys.count(key) && !after.expanded.count(key)) return "group " + key + " no longer expanded";
    }
    return {};
}

std::string Session::Check(const Expect& expect, const View& before, View& after) const
{
    if (std::string e = CheckData(); !e.empty()) return "data: " + e;
    std::string error;
    after = Observe(&error);
    if (!error.empty()) return "rows: " + error;
    for (std::size_t i = 0; i < after.ids.size(); ++i) {
        const int record = after.records[i];
        if (record < 0 || record >= model_.Count()) return "rows: row " + std::to_string(i) + " names record " + std::to_string(record);
        if (after.ids[i][0] == 'r' && after.ids[i] != RecordId(record))
            return "rows: row " + std::to_string(i) + " shows " + RecordId(record) + ", not " + after.ids[i];
    }
    const std::vector<Group> groups = model_.Groups(model_.Rows());
    if (std::string e = CheckExpansion(expect, before, after, groups); !e.empty()) return "expansion: " + e;
    if (std::string e = CheckFocus(expect, after); !e.empty()) return "focus: " + e;
    if (std::string e = CheckSelection(expect, before, after); !e.empty()) return "selection: " + e;
    return {};
}

// Calls that open no group where they stand, nor show a record for a moment.
bool KeepsGroupsClosed(const Call& call)
{
    switch (call.kind) {
    case Kind::Sort: case Kind::ClearSorting: case Kind::FullCollapse: case Kind::SelectRow: case Kind::SelectRows:
    case Kind::SelectAll: case Kind::ClearSelection: case Kind::NullIgnore: case Kind::MultiSelect: case Kind::Refresh:
    case Kind::BeginUpdate: case Kind::EndUpdate:
        return true;
    case Kind::Expand: return call.b == 0;
    default: return false;
    }
}

bool NeedsRows(Kind kind)
{
    switch (kind) {
    case Kind::Edit: case Kind::SetEditValue: case Kind::Post: case Kind::Cancel: case Kind::Insert: case Kind::Append:
    case Kind::Expand: case Kind::FullExpand: case Kind::FullCollapse: case Kind::FocusRow: case Kind::FocusRecord:
    case Kind::MultiSelect: case Kind::SelectRow: case Kind::SelectRows: case Kind::SelectAll: case Kind::ClearSelection:
    case Kind::DeleteFocused: case Kind::DeleteSelection:
        return true;
    default: return false;
    }
}

// Whether the controller builds a bracket's rows for the call: not for a
// post, nor for a cancel or a switch of multi-select with nothing to do,
// nor to clear the selection, which need no rows.
bool BuildsRows(const Call& call, bool editing, bool multiSelect)
{
    switch (call.kind) {
    case Kind::Post: case Kind::ClearSelection: return false;
    case Kind::Cancel: return editing;
    // A row's selection is left alone without multi-select.
    case Kind::SelectRow: return multiSelect;
    case Kind::MultiSelect: return (call.a != 0) != multiSelect;
    default: return NeedsRows(call.kind);
    }
}

// Calls that change nothing the rows are built from (the focus, the
// expansion, the selection, an edit begun): the controller's rows stay as
// built.
bool LeavesRowsBuilt(Kind kind)
{
    switch (kind) {
    case Kind::Edit: case Kind::FocusRecord: case Kind::FocusRow: case Kind::Expand: case Kind::FullExpand: case Kind::FullCollapse:
    case Kind::SelectRow: case Kind::SelectRows: case Kind::SelectAll: case Kind::ClearSelection: case Kind::MultiSelect:
    case Kind::BeginUpdate:
        return true;
    default: return false;
    }
}

bool SameSorting(const std::vector<SortEntry>& a, const std::vector<SortEntry>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const SortEntry& x, const SortEntry& y) {
               return x.item == y.item && x.descending == y.descending;
           });
}

bool SameRecords(const std::vector<Record>& a, const std::vector<Record>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Record& x, const Record& y) {
               return x.id == y.id && x.written == y.written && x.cells[0] == y.cells[0] && x.cells[1] == y.cells[1];
           });
}

// A call whose change of the records, reported by an application's source,
// ends the edit where it stands.
bool EndedBySource(Kind kind)
{
    switch (kind) {
    case Kind::AppendRecord: case Kind::InsertRecord: case Kind::DeleteRecord: case Kind::SetRecordCount:
    case Kind::SourceAppend: case Kind::SourceInsert: case Kind::SourceDelete: case Kind::SourceSet:
        return true;
    default: return false;
    }
}

// A call that loads the records afresh, and so runs the filter.
bool LoadsAlways(Kind kind)
{
    switch (kind) {
    case Kind::Refresh: case Kind::Criterion: case Kind::SetValue: case Kind::SetEditValue: case Kind::AppendRecord:
    case Kind::InsertRecord: case Kind::DeleteRecord: case Kind::SourceAppend: case Kind::SourceInsert:
    case Kind::SourceDelete: case Kind::SourceSet:
        return true;
    default: return false;
    }
}

bool Session::CanMake(const Call& call) const
{
    if (call.kind == Kind::FreeOwner) return mode_ != Mode::DataSet && !freed_;
    return lock_ == 0 || (mode_ == Mode::DataSet ? !NeedsRows(call.kind) : CanMakeInBracket(call));
}

Finding Session::Step(int step, const Call& call, bool& skipped)
{
    const bool dataSet = mode_ == Mode::DataSet;
    skipped = !CanMake(call);
    if (skipped) return {};
    if (call.kind == Kind::FreeOwner) return FreeFromHandler(step, call);
    const bool wasLocked = lock_ > 0;
    // Without calls that act inside brackets, a bracket's calls are predicted
    // from where it began and judged together.
    const bool fromStart = dataSet || !gCallsInBrackets;
    if (wasLocked && !fromStart && BuildsRows(call, model_.edit != EditKind::None, multiSelect_)) {
        // Where the model lost the focus, the build shows the row the
        // controller's focus stands on. A group row (its record as the
        // records are now, at its level; a record that left the group the
        // row showed hands the row to its own group) opens only the groups
        // holding it: what the build hides is known, and leaves the
        // selection.
        bool focusRead = false;
        const bool readsFocus = call.kind == Kind::DeleteSelection && multiSelect_ && bracketFocus_ == "?";
        const int controllerFocus = readsFocus ? ctl_->DataControllerInfo().FocusedRecordAsRecordsAre() : -1;
        if (controllerFocus >= 0 && controllerFocus < model_.Count() && !model_.grouping.empty() &&
            !model_.Has(kGroupsAlwaysExpanded)) {
            const int level = ctl_->DataControllerInfo().FocusingInfo().Level;
            const std::vector<int> shown = model_.Rows();
            if (level >= 0 && level < static_cast<int>(model_.grouping.size()) &&
                std::count(shown.begin(), shown.end(), controllerFocus)) {
                OpenGroupsOf(controllerFocus, level);
                focusRead = true;
            }
        }
        SettleBracketSelection(focusRead);
        // A record row: selected, it stays selected wherever a value moved
        // it, and a deletion of the selection takes it.
        if (readsFocus && !focusRead && controllerFocus >= 0 && controllerFocus < model_.Count())
            if (const View v = SyntheticView(); v.selected.count(RecordId(controllerFocus)) && v.RowOf(RecordId(controllerFocus)) == -1)
                OpenGroupsOf(controllerFocus);
        // The build loads what waited, and its filter takes the mark when
        // it leaves a record out, as an update outside a bracket does: with
        // no row focused and none edited, the first row takes the focus,
        // whose check posts, which sets the mark again.
        // (Only a loading since the last build runs the filter again.)
        const std::vector<int> shown = model_.Rows();
        if (bracketLoaded_ && focusFlag_ != 0 && static_cast<int>(shown.size()) < model_.Count()) {
            const bool focusesFirst = !shown.empty() && model_.edit == EditKind::None;
            focusFlag_ = !focusesFirst ? 0 : (bracketFocus_ == "none" ? 1 : (bracketFocus_ == "?" ? 2 : 0));
        }
        bracketLoaded_ = false;
    }
    // The bracket's end builds the rows too; but where it focuses the top
    // row for a new order, the heir of a deleted focus is never shown.
    if (wasLocked && !fromStart && call.kind == Kind::EndUpdate && lock_ == 1) {
        LeavePostedUnbuiltEditsGroups();
        LeaveOwnGroups();
        if (FocusesTopRow()) heirId_ = -1;
        OpenHeirsGroups();
    }
    const View before = !wasLocked ? view_ : (fromStart ? bracketStart_ : SyntheticView());
    if (call.kind == Kind::BeginUpdate && lock_++ == 0) {
        bracketStart_ = view_;
        bracketGrouping_ = model_.grouping;
        bracketOptions_ = model_.options;
        bracketKeepsClosed_ = true;
        bracketCursorPassed_.clear();
        builtGrouping_ = model_.grouping;
        builtEditId_ = model_.edit == EditKind::None ? -1 : model_.editId;
        NoteBuiltOwnGroups();
        bracketDirty_ = false;
        rowsChangedSinceBuild_ = false;
        bracketFocus_ = view_.Focused();
        bracketExpect_ = Expect{};
        bracketExpect_.selected = view_.selected;
        bracketExpect_.mustExpand = view_.expanded;
        bracketExpanded_ = view_.expanded;
        builtExpanded_ = view_.expanded;
        bracketKept_ = view_.expanded;
        bracketRowsKnown_ = true;
        bracketGroupSelected_ = false;
        bracketReindexed_ = false;
        bracketLoaded_ = false;
        heirId_ = -1;
        bracketMayOpen_.clear();
        bracketOwnOpen_.clear();
        bracketOwnLeft_.clear();
        endedKept_.clear();
        bracketOwnGone_.clear();
        sourceEndedEdit_ = -1;
        insertionTwinsOpened_ = {-1, {}};
        postedUnbuiltId_ = -1;
    }
    if (call.kind == Kind::EndUpdate && lock_ > 0) --lock_;
    // The data set's own changes inside the bracket are read as it ends:
    // they open no group but those the focus follows the cursor into.
    const bool dataSetChange = dataSet && call.kind >= Kind::SourceAppend && call.kind <= Kind::SourceSet;
    if ((wasLocked || lock_ > 0) && !KeepsGroupsClosed(call) && !dataSetChange) bracketKeepsClosed_ = false;
    handlerBudget_ = 2;
    sortingFlagged_ = groupingFlagged_ = false;
    droppedInsertion_ = -1;
    postedId_ = -1;
    const bool editBefore = model_.edit != EditKind::None;
    const bool insertingBefore = model_.edit == EditKind::Inserting;
    const int editIdBefore = model_.editId;
    const std::vector<Record> recordsBefore = model_.records;
    const std::vector<SortEntry> sortingBefore = model_.sorting;
    const std::vector<int> groupingBefore = model_.grouping;
    const int optionsBefore = model_.options;
    const bool filterBefore = model_.filterActive;
    Expect expect;
    const bool editingGrouped = model_.edit != EditKind::None && !model_.grouping.empty();
    const std::set<std::string> ownBefore =
        editingGrouped && !wasLocked ? OwnGroupsOf(model_.Groups(model_.Rows()), model_.EditIndex()) : std::set<std::string>{};
    // Inside a bracket: whether groups came or went is read against these.
    const bool followRows = lock_ > 0 && !fromStart && bracketRowsKnown_ && !model_.grouping.empty() &&
                            !model_.Has(kGroupsAlwaysExpanded);
    const std::set<std::string> keysBefore = followRows ? GroupKeys() : std::set<std::string>{};
    cursorPassed_.clear();
    if (dataSet && (call.kind == Kind::SourceDelete || call.kind == Kind::SourceSet || call.kind == Kind::SourceInsert) &&
        call.a >= 0 && call.a < model_.Count())
        AddGroupsHolding(model_.Groups(model_.Rows()), call.a, cursorPassed_);
    if (lock_ > 0) bracketCursorPassed_.insert(cursorPassed_.begin(), cursorPassed_.end());
    // A bracket's end delivers what its calls gathered with what its own
    // update does (a post for the focus it moves).
    holdChange_ = wasLocked && lock_ == 0;
    const std::string predicted = ApplyToModel(call, before, expect);
    NoteBuiltOwnLeft();
    if (lock_ > 0 && !fromStart && editBefore && (model_.edit == EditKind::None || model_.editId != editIdBefore)) {
        NoteEditEnded(call, editIdBefore);
        if (mode_ == Mode::Provider && EndedBySource(call.kind)) sourceEndedEdit_ = editIdBefore;
    }
    // A value written with immediate post begins the edit and posts it.
    else if (lock_ > 0 && !fromStart && call.kind == Kind::SetEditValue && postedId_ != -1)
        NoteEditEnded(call, postedId_);
    if (lock_ > 0 && !fromStart && !model_.grouping.empty())
        if (const int transient = model_.IndexOf(expect.transientFocus); transient != -1)
            AddGroupsHolding(model_.Groups(model_.Rows()), transient, bracketMayOpen_);
    const int transientId = expect.transientFocus;
    // A deletion whose nearest record stays focuses it, which builds the
    // rows at once, whether or not the model then knows the focus, also
    // when the filter leaves that record out and no row takes the focus.
    const bool focusesNearest = (call.kind == Kind::DeleteFocused || call.kind == Kind::DeleteSelection) &&
                                (expect.focusedNearest || (expect.focus.size() > 1 && expect.focus[0] == 'r'));
    // The record a focus moved by row number inside a bracket lands on.
    const std::string rowTarget = call.kind == Kind::FocusRow && wasLocked && !fromStart ? expect.focus : std::string();
    RelaxAfterPostedAway(call, model_, before.Focused(), expect);
    // A cancelled insertion whose row the model names inside the bracket.
    const bool cancelKnown = call.kind == Kind::Cancel && wasLocked && !fromStart && insertingBefore && expect.focus != "*";
    expect.looseGroups = expect.looseGroups || editingGrouped;
    // The data set's own insert and edit run through the controller's
    // editing record, pinned where it started while the data set writes
    // it: as with an edit of the controller's, groups it split may join
    // keeping either half's state.
    if (dataSet && !model_.grouping.empty() &&
        (call.kind == Kind::SourceAppend || call.kind == Kind::SourceInsert || call.kind == Kind::SourceSet))
        expect.looseGroups = true;
    // Deleting every record ends every group, also when a new record then
    // forms one of the same value; but a data set's changes inside a
    // bracket are read only as it ends, over the groups as it began: a
    // group selected then comes back by its value where one is formed.
    if (model_.Count() == 0) {
        if (dataSet && (wasLocked || lock_ > 0))
            std::erase_if(expect.selected, [](const std::string& id) { return id[0] == 'r'; });
        else
            expect.selected.clear();
    }
    // Where a deletion or a cancelled insertion leaves the focus inside a
    // bracket whose rows are not built yet is the controller's (a cancel
    // with nothing to cancel leaves it where it was, and a cancelled edit
    // of the focused record stays on it).
    const bool cancelsFocusedEdit = !fromStart && call.kind == Kind::Cancel && editBefore && !insertingBefore &&
                                    bracketFocus_ == "r" + std::to_string(editIdBefore);
    if (wasLocked && bracketDirty_ &&
        (call.kind == Kind::DeleteFocused || call.kind == Kind::DeleteSelection ||
         (call.kind == Kind::Cancel && editBefore && !cancelsFocusedEdit && !(insertingBefore && cancelKnown)))) {
        expect.focus = "*";
        expect.mayPost = true;
    }
    // A reload's own focus, which merging into the bracket's loses.
    const bool reloaded = expect.focus == "reload";
    const int reloadRecord = expect.reloadRecord;
    // The calls of a bracket are judged together when it closes.
    if (wasLocked || lock_ > 0) {
        if (fromStart) {
            if (wasLocked) Merge(bracketExpect_, expect);
            else bracketExpect_ = expect;
        } else {
            const bool focuses = call.kind == Kind::FocusRecord || call.kind == Kind::FocusRow || call.kind == Kind::Insert ||
                                 call.kind == Kind::Append;
            const bool known = !wasLocked || bracketFocus_ == "none" || before.focusedRow != -1;
            MergeInBracket(bracketExpect_, expect, known || focuses);
        }
        expect = bracketExpect_;
        if (std::any_of(expect.selected.begin(), expect.selected.end(), [](const std::string& id) { return id[0] == 'g'; }))
            bracketGroupSelected_ = true;
        // A bracket that changed the grouping leaves no group selected or
        // expanded as it was, but for its own grouping coming back.
        if (lock_ == 0 && model_.grouping != builtGrouping_) {
            expect.selected.clear();
            if (builtGrouping_ == bracketGrouping_) bracketKept_ = bracketExpanded_;
            expect.mustExpand = model_.grouping == bracketGrouping_ ? bracketKept_ : std::set<std::string>{};
            if (expect.focus[0] == 'g') expect.focus = "*";
        }
    }
    // Where the controller's focus stands as a build inside the bracket
    // begins (read without building the rows).
    const int buildFocus = wasLocked && !fromStart ? ctl_->DataControllerInfo().FocusedRecordAsRecordsAre() : -1;
    std::string raised;
    try {
        Execute(call);
    } catch (const hostlib::Exception& e) {
        raised = e.Message();
    } catch (const std::exception& e) {
        raised = std::string("std: ") + e.what();
    }
    if (raised != predicted)
        return {step, "exception", "raised \"" + raised + "\", the model predicts \"" + predicted + "\""};
    if (!handlerError_.empty()) return {step, "handler", "a call of the event handler raised \"" + handlerError_ + "\""};
    if (rowTarget.size() > 1 && rowTarget[0] == 'r' && actions_.empty()) {
        const int want = model_.IndexOf(std::stoi(rowTarget.substr(1)));
        const int got = ctl_->GetFocusedRecordIndex();
        if (want != -1 && got != want)
            return {step, "focus", "focus: row " + std::to_string(call.a) + " inside the bracket shows " + rowTarget +
                                       ", the focus is on record " + std::to_string(got) + ", not " + std::to_string(want)};
    }
    // (Inside a bracket handlerActed_ holds for the calls before this one.)
    const bool actedNow = !actions_.empty();
    selectionCleared_ = false;
    // A handler's change of the source ends the insertion before the model
    // could read its place from the controller: the source has it.
    if (actedNow && (expect.adoptInsert || call.kind == Kind::Insert || call.kind == Kind::Append)) AdoptSourcePlace();
    ApplyActions();
    // A focus the handler moved from a focus move, outside a bracket, of a
    // call that only moves the focus is the last the call makes; elsewhere
    // the call may move it on (a post that sorts, a deletion).
    const bool focusCall = call.kind == Kind::FocusRow || call.kind == Kind::FocusRecord;
    if (handlerFocusedFirst_ && (wasLocked || lock_ > 0 || handlerEvent_ != hFocus || !focusCall))
        handlerActed_ = true;
    if (selectionCleared_) {
        if (lock_ > 0) bracketExpect_.selected.clear();
        expect.selected.clear();
    }
    if ((expect.mayPost || handlerActed_ || handlerFocusedFirst_) && model_.edit != EditKind::None && !ctl_->GetIsEditing())
        ModelPost();
    // A handler that moved the focus while the call posted moved where the
    // insertion goes.
    if (expect.adoptInsert || (actedNow && (call.kind == Kind::Insert || call.kind == Kind::Append)))
        AdoptInsert(expect.adoptInsert ? expect.insertPlaces : std::vector<int>{});
    const bool sortingTouched = !SameSorting(sortingBefore, model_.sorting);
    const bool groupingTouched = groupingBefore != model_.grouping;
    sortingTouched_ = sortingTouched_ || sortingTouched;
    sortingCalled_ = sortingCalled_ || sortingFlagged_;
    // The order of a grouped item orders its groups: they are formed afresh.
    for (int item : model_.grouping) {
        const auto orderOf = [item](const std::vector<SortEntry>& list) {
            for (const SortEntry& e : list)
                if (e.item == item) return e.descending ? 2 : 1;
            return 1;
        };
        if (orderOf(sortingBefore) != orderOf(model_.sorting)) groupOrderTouched_ = true;
    }
    switch (call.kind) {
    case Kind::Insert: case Kind::Append: case Kind::DeleteFocused: case Kind::DeleteSelection: case Kind::Cancel:
    case Kind::FocusRow: case Kind::FocusRecord:
        spanFocuses_ = true;
        break;
    default: break;
    }
    groupingCalled_ = groupingCalled_ || groupingFlagged_;
    groupingTouched_ = groupingTouched_ || groupingTouched;
    // The post-and-filter mark: set by a post or a filter change before the
    // call loads, by a moved focus after it.
    const bool loads = (predicted.empty() && LoadsAlways(call.kind)) || !SameRecords(recordsBefore, model_.records) ||
                       (editBefore && (model_.edit == EditKind::None || model_.editId != editIdBefore)) ||
                       optionsBefore != model_.options || filterBefore != model_.filterActive || handlerActed_ ||
                       (model_.edit == EditKind::Inserting && model_.editId != editIdBefore);
    int flagBefore = 0;
    switch (call.kind) {
    case Kind::Post: case Kind::Criterion: flagBefore = 1; break;
    case Kind::FilterActive: flagBefore = filterBefore != model_.filterActive; break;
    case Kind::SetEditValue: flagBefore = predicted.empty() && model_.Has(kImmediatePost); break;
    case Kind::Sort: case Kind::ClearSorting: case Kind::Group: case Kind::ClearGrouping:
        flagBefore = editBefore && (sortingFlagged_ || groupingFlagged_);
        break;
    // (Insert and Append post a changed record through the provider alone,
    // which leaves the mark as it is.)
    // A focus move posts first (and loads when it ends an edit).
    // (Which loading a move's mark meets the model does not follow closely:
    // either focus is taken then.) Where the model lost the focus in a
    // bracket, the move may have left a focused row.
    case Kind::FocusRow: case Kind::FocusRecord:
        flagBefore = (expect.focus == "~" || expect.focus == before.Focused()) && !(wasLocked && bracketFocus_ == "?") ? 0 : 2;
        break;
    default: break;
    }
    int flagAfter = 0;
    switch (call.kind) {
    case Kind::DeleteFocused: case Kind::DeleteSelection:
        flagAfter = SameRecords(recordsBefore, model_.records) ? 0 : 2;
        break;
    case Kind::Cancel: flagAfter = editBefore ? 2 : 0; break;
    case Kind::Expand: case Kind::FullCollapse: flagAfter = expect.focus == "holder" ? 2 : 0; break;
    default: break;
    }
    if (handlerActed_) flagAfter = 2;
    if ((sortingFlagged_ || groupingFlagged_) && model_.Has(kFocusTopRowAfterSorting) && !model_.Rows().empty()) flagAfter = 2;
    spanLoaded_ = spanLoaded_ || loads;
    if (!dataSet) {
        NoteReload(loads, flagBefore);
        // A value written into an edit that stays open is filtered while
        // the record is edited: the mark focuses no row then, and no focus
        // check sets it again.
        if (call.kind == Kind::SetEditValue && predicted.empty() && model_.edit != EditKind::None && !handlerActed_ &&
            !wasLocked && lock_ == 0)
            focusFirst_ = 0;
        // A handler's change loads again after the call's own loading, whose
        // filter the model does not see on its own: it may have taken the
        // mark.
        if (flagAfter) focusFlag_ = (flagAfter == 1 || focusFlag_ == 1) && !handlerActed_ ? 1 : 2;
        // Inside a bracket, an insertion dropped (cancelled, or posted
        // untouched) while its record was the last and focused focuses the
        // record before it, which builds the rows: their filter may take
        // the mark.
        if (lock_ > 0 && insertingBefore && model_.IndexOf(editIdBefore) == -1 && focusFlag_ != 0 &&
            static_cast<int>(model_.Rows().size()) < model_.Count())
            focusFlag_ = 2;
        // Inside a bracket, an insertion begun by the controller focuses
        // its new record, which builds the rows with the record added:
        // their filter takes the mark when it leaves a record out, and the
        // focus stays on the new record.
        if (lock_ > 0 && !fromStart && (call.kind == Kind::Insert || call.kind == Kind::Append) &&
            model_.edit == EditKind::Inserting && model_.editId != editIdBefore && !handlerActed_) {
            if (bracketLoaded_ && focusFlag_ != 0 && static_cast<int>(model_.Rows().size()) < model_.Count()) focusFlag_ = 0;
            bracketLoaded_ = false;
        }
    }
    if (lock_ > 0 && (loads || !LeavesRowsBuilt(call.kind) || sortingTouched || groupingBefore != model_.grouping))
        rowsChangedSinceBuild_ = true;
    if (lock_ > 0) {
        if (!dataSet) {
            // (A whole-tree expansion leaves the rows unfollowed after it,
            // but the model names the tree it opens or closes.)
            const bool wholeTreeNamed = RowsNamed();
            const std::string& f = bracketExpect_.focus;
            // A group opened or closed by row leaves the bracket keeping the
            // groups its calls hid meanwhile; a full collapse forgets them.
            if (call.kind == Kind::Expand) {
                const std::set<std::string> keys = GroupKeys();
                std::erase_if(bracketExpanded_, [&](const std::string& key) { return keys.count(key) > 0; });
                bracketExpanded_.insert(bracketExpect_.mustExpand.begin(), bracketExpect_.mustExpand.end());
            }
            if (call.kind == Kind::FullCollapse) bracketExpanded_ = bracketExpect_.mustExpand;
            // Every group is open after a full expansion (the rows are not
            // followed after it): a selected group inside another stays.
            if (call.kind == Kind::FullExpand) bracketExpanded_ = GroupKeys();
            if ((call.kind == Kind::Expand || call.kind == Kind::FullExpand || call.kind == Kind::FullCollapse) &&
                SameRecords(recordsBefore, model_.records) && editBefore == (model_.edit != EditKind::None))
                builtExpanded_ = bracketExpanded_;
            const std::string was = bracketFocus_;
            bracketFocus_ = handlerActed_ ? "?" : (f == "~" ? (bracketFocus_ == "none" ? "none" : "?") : (f == "*" || f == "holder" || f == "reload" ? "?" : f));
            if (reloaded && !handlerActed_ && predicted.empty() && !insertingBefore && model_.edit == EditKind::None)
                bracketFocus_ = ReloadedBracketFocus(reloadRecord, was);
            // A call that neither moves the focus nor changes the rows
            // leaves a group row focused.
            switch (call.kind) {
            case Kind::BeginUpdate: case Kind::EndUpdate: case Kind::Edit: case Kind::MultiSelect: case Kind::SelectRow:
            case Kind::SelectRows: case Kind::SelectAll: case Kind::ClearSelection: case Kind::NullIgnore: case Kind::Handler:
                if (bracketFocus_ == "?" && !handlerActed_ && !bracketDirty_) bracketFocus_ = was;
                break;
            // Nor does a focus move to the row focused already, or a post or
            // cancel with nothing to end.
            case Kind::FocusRow: case Kind::FocusRecord: case Kind::Cancel: case Kind::Post:
                if (bracketFocus_ == "?" && !handlerActed_ && !bracketDirty_ && SameRecords(recordsBefore, model_.records) &&
                    ((call.kind != Kind::Cancel && call.kind != Kind::Post) || !editBefore))
                    bracketFocus_ = was;
                break;
            // Nor does an insertion while an untouched one is open: it does
            // nothing.
            case Kind::Insert: case Kind::Append:
                if (bracketFocus_ == "?" && !handlerActed_ && !bracketDirty_ && insertingBefore &&
                    model_.edit == EditKind::Inserting && model_.editId == editIdBefore &&
                    SameRecords(recordsBefore, model_.records))
                    bracketFocus_ = was;
                break;
            // Nor does a deletion that found nothing to delete; after the
            // rows changed, the build it made keeps a focused record (the
            // filter's part is read below), a group row is looked up anew.
            case Kind::DeleteFocused: case Kind::DeleteSelection:
                if (bracketFocus_ == "?" && !handlerActed_ && SameRecords(recordsBefore, model_.records) &&
                    (!bracketDirty_ || (was.size() > 1 && was[0] == 'r')))
                    bracketFocus_ = was;
                break;
            // Nor does switching the filter to the state it has.
            case Kind::FilterActive:
                if (bracketFocus_ == "?" && !handlerActed_ && !bracketDirty_ && filterBefore == model_.filterActive) bracketFocus_ = was;
                break;
            default: break;
            }
            // A call that raised changed nothing.
            if (!predicted.empty() && !handlerActed_ && SameRecords(recordsBefore, model_.records)) bracketFocus_ = was;
            // A cancelled edit focuses its record again as its restored
            // values place it, building the rows: its groups open.
            if (cancelsFocusedEdit && !handlerActed_ && bracketFocus_ == was) OpenGroupsOf(model_.IndexOf(editIdBefore));
            // A focused record the filter leaves out leaves no row focused,
            // or the first row, as the post-and-filter mark decides.
            if (bracketFocus_.size() > 1 && bracketFocus_[0] == 'r') {
                const int index = model_.IndexOf(std::stoi(bracketFocus_.substr(1)));
                const std::vector<int> shown = model_.Rows();
                if (index != -1 && !std::count(shown.begin(), shown.end(), index)) bracketFocus_ = "?";
            }
            // With no row focused, a loading whose filter leaves a record out
            // focuses the first row once the rows are built again for a call,
            // when the mark asks for it (also a mark set after the loading was
            // asked for: it runs when the rows are built, and a build inside
            // a bracket whose rows changed filters again).
            if (bracketFocus_ == "none" && (loads || reloadPending_ || bracketDirty_ || sortingTouched || groupingTouched) &&
                (focusFlag_ != 0 || model_.provider) &&
                static_cast<int>(model_.Rows().size()) < model_.Count())
                bracketFocus_ = "?";
            // Options that neither order nor group the rows leave them as built.
            constexpr int kNeutral = (1 << kSaveExpanding) | (1 << kImmediatePost) | (1 << kInsertOnNewItemRowFocusing) |
                                     (1 << kAssignGroupingValues) | (1 << kAssignMasterDetailKeys);
            const bool alwaysOff = KeepsRowsAsAlwaysExpandedGoesOff(optionsBefore);
            FollowBracketRows(call, groupingTouched, !alwaysOff && ((optionsBefore ^ model_.options) & ~kNeutral) != 0,
                              followRows || alwaysOff, keysBefore);
            // Groups built while always expanded are all open, and a save of
            // that tree once the option went off keeps them open when its
            // grouping comes back, also where none showed when it went off.
            constexpr int kAlways = 1 << kGroupsAlwaysExpanded;
            if (alwaysOff) {
                bracketExpanded_ = GroupKeys();
                bracketExpect_.mustExpand = bracketExpanded_;
                bracketExpect_.looseSelection = true;
            } else if ((optionsBefore & kAlways) && !model_.Has(kGroupsAlwaysExpanded) &&
                       (!bracketGrouping_.empty() || !builtGrouping_.empty())) {
                bracketRowsKnown_ = false;
                // The tree built while always expanded has its groups open,
                // and a save of it keeps them open: the model's rows no
                // longer say which selected group is hidden, so each may
                // stay selected (shown) or go (hidden).
                for (const std::string& id : bracketExpect_.selected)
                    if (id[0] == 'g') bracketExpect_.maybeSelected.insert(id);
            }
            if (call.kind == Kind::Expand && call.b == 0 && predicted.empty() && !handlerActed_)
                DropCollapsedFromSelection(before, call.a, editBefore && model_.edit == EditKind::None);
            if (call.kind == Kind::FullCollapse && predicted.empty() && !handlerActed_)
                DropCollapsedFromSelection(before, -1, editBefore && model_.edit == EditKind::None);
            if ((call.kind == Kind::DeleteFocused || call.kind == Kind::DeleteSelection) && !handlerActed_) {
                // A focus moved to the nearest record built the rows at once;
                // a source's reload of the records alone builds nothing.
                const bool built = focusesNearest || (bracketFocus_.size() > 1 && bracketFocus_[0] == 'r');
                if (followRows) OpenWhereTheFocusWent(before, recordsBefore);
                if (followRows && built) OpenHeirsGroups();
                // Focusing the nearest record showed it: the groups that
                // opened are kept like any other build's, also once the
                // focus leaves it. Where the focus went is the model's, or
                // else the controller's (its rows were not the model's).
                if (followRows && focusesNearest && bracketFocus_ == "?") OpenControllerFocusGroups();
                if (followRows && focusesNearest && bracketFocus_.size() > 1 && bracketFocus_[0] == 'r')
                    OpenGroupsOf(model_.IndexOf(std::stoi(bracketFocus_.substr(1))));
                // Before that the deletion's loading showed the record the
                // focused record's index names then (in provider mode another
                // record): its groups open too, as outside a bracket.
                if (followRows && focusesNearest && before.Focused()[0] == 'r')
                    OpenGroupsOf(model_.IndexOf(transientId));
                if (!model_.grouping.empty() && model_.grouping != bracketGrouping_) DropEmptiedGroups(built);
            }
            // A focus move that posts the edited record builds the rows with
            // the focus still where it was, which opens its groups, as the
            // post's update does outside a bracket. But an own group of the
            // record beside a twin goes with the edit: the group the record
            // joins keeps its state, as the same post leaves it outside one.
            if ((call.kind == Kind::FocusRecord || call.kind == Kind::FocusRow) && editBefore &&
                model_.edit == EditKind::None && followRows && !handlerActed_ && was.size() > 1 && was[0] == 'r')
                if (const int index = model_.IndexOf(std::stoi(was.substr(1))); index != -1) {
                    if (builtTwinned_.empty()) {
                        OpenGroupsOf(index);
                    } else {
                        // Posted in the half's value, it is that value's:
                        // the build opens the record's groups.
                        const bool kept = std::any_of(builtTwinned_.begin(), builtTwinned_.end(),
                                                      [&](const std::string& key) { return endedKept_.count(key) > 0; });
                        JoinAfterEdit();
                        if (kept) OpenGroupsOf(index);
                        builtEditId_ = -1;
                        builtTwinned_.clear();
                        builtOwn_.clear();
                    }
                }
            // That build filters too: a posted record it leaves out leaves
            // the selection.
            if ((call.kind == Kind::FocusRecord || call.kind == Kind::FocusRow) && editBefore && model_.edit == EditKind::None &&
                !handlerActed_)
                DropFilteredFromSelection();
            // So does an insertion's focus move to its new record (posting
            // the edited one first, as here, or not).
            if ((call.kind == Kind::Insert || call.kind == Kind::Append) && model_.edit == EditKind::Inserting &&
                model_.editId != editIdBefore && !handlerActed_)
                DropFilteredFromSelection();
            // A focus move opens the groups of the record it lands on at
            // once: they stay open when the record leaves them before the
            // rows are built again (an insertion's too, which focuses its
            // new record: dropped untouched, it leaves them open).
            // (An own group the insertion split from a twin, opened so,
            // is the edit's: the source's change that ends the edit before
            // any build for it takes its state along, and its key then
            // names the joined group of its value, which keeps its own. So
            // does dropping the insertion, whatever call drops it: a cancel,
            // or a new order or grouping the rows are built under later.)
            if (insertionTwinsOpened_.first != -1 && insertionTwinsOpened_.first != (model_.edit == EditKind::None ? -1 : model_.editId)) {
                const bool dropped = model_.IndexOf(insertionTwinsOpened_.first) == -1;
                if ((dropped || (EndedBySource(call.kind) && mode_ == Mode::Provider)) &&
                    builtEditId_ != insertionTwinsOpened_.first && !handlerActed_)
                    for (const std::string& key : insertionTwinsOpened_.second) bracketExpanded_.erase(key);
                insertionTwinsOpened_ = {-1, {}};
            }
            if ((call.kind == Kind::FocusRecord || call.kind == Kind::FocusRow || call.kind == Kind::Insert ||
                 call.kind == Kind::Append) &&
                predicted.empty() && followRows &&
                !handlerActed_ && bracketFocus_.size() > 1 && bracketFocus_[0] == 'r')
                if (const int index = model_.IndexOf(std::stoi(bracketFocus_.substr(1))); index != -1) {
                    const bool inserts = (call.kind == Kind::Insert || call.kind == Kind::Append) &&
                                         model_.edit == EditKind::Inserting && model_.editId != editIdBefore;
                    const std::set<std::string> twins = inserts ? EditsTwinnedGroups() : std::set<std::string>{};
                    const std::set<std::string> openBefore = bracketExpanded_;
                    OpenGroupsOf(index);
                    if (inserts) {
                        insertionTwinsOpened_ = {model_.editId, {}};
                        for (const std::string& key : twins)
                            if (bracketExpanded_.count(key) && !openBefore.count(key)) insertionTwinsOpened_.second.insert(key);
                    }
                }
            // A focused insertion dropped from the last record index
            // focuses the record before it, opening its groups, also where
            // records came or went since the rows were built; but a
            // collapse dropped it by moving the focus to its group's row,
            // where the focus stays.
            const bool droppedFocused = droppedInsertion_ != -1 && droppedInsertion_ == static_cast<int>(recordsBefore.size()) - 1 &&
                                        !handlerActed_ && before.Focused() == "r" + std::to_string(editIdBefore) &&
                                        call.kind != Kind::FullCollapse && call.kind != Kind::Expand;
            if (droppedFocused && followRows) OpenGroupsOf(model_.Count() - 1);
            // A new order the insertion was dropped for keeps that record
            // focused, shown and (where selected) selected: the rows built
            // next reveal it before they drop what they hide. Unless the
            // order focuses the top row when the rows are built.
            const bool reorders = call.kind == Kind::Sort || call.kind == Kind::ClearSorting || call.kind == Kind::Group ||
                                  call.kind == Kind::ClearGrouping;
            if (droppedFocused && reorders && bracketFocus_ == "?" && !model_.Has(kFocusTopRowAfterSorting) &&
                model_.Count() == static_cast<int>(recordsBefore.size()) - 1 && model_.Count() > 0) {
                const std::vector<int> shown = model_.Rows();
                if (std::count(shown.begin(), shown.end(), model_.Count() - 1)) bracketFocus_ = RecordId(model_.Count() - 1);
            }
            // That focus move builds the rows under what the call left (a
            // changed criterion too): the records its filter leaves out leave
            // the selection.
            if (droppedFocused) DropFilteredFromSelection(true);
            // A focused insertion dropped from another record index leaves
            // the focus where the controller puts it (on that index, or the
            // source's reload's pick), and the groups that opens are its own.
            if (droppedInsertion_ != -1 && !droppedFocused && !handlerActed_ && before.Focused() == "r" + std::to_string(editIdBefore) &&
                call.kind != Kind::FullCollapse && call.kind != Kind::Expand && !cancelKnown) {
                bracketFocus_ = "?";
                bracketRowsKnown_ = false;
            }
            bracketDirty_ = bracketDirty_ || loads || sortingTouched || groupingTouched || handlerActed_ ||
                            call.kind == Kind::Expand || call.kind == Kind::FullExpand || call.kind == Kind::FullCollapse ||
                            call.kind == Kind::Options || call.kind == Kind::Sort || call.kind == Kind::Group;
            if (recordsBefore.size() != model_.records.size() ||
                !std::equal(recordsBefore.begin(), recordsBefore.end(), model_.records.begin(),
                            [](const Record& x, const Record& y) { return x.id == y.id; }))
                bracketReindexed_ = true;
            // A focus move, a group opened or rows selected build the rows
            // where they stand: they are the model's, expansion and all.
            const bool selects = (call.kind == Kind::SelectRow && multiSelect_) || call.kind == Kind::SelectRows || call.kind == Kind::SelectAll;
            if (!fromStart && (call.kind == Kind::FocusRecord || call.kind == Kind::FocusRow || call.kind == Kind::Expand || selects) &&
                predicted.empty() && !handlerActed_ && SameRecords(recordsBefore, model_.records) && RowsNamed() &&
                (bracketFocus_ == "none" || bracketFocus_[0] == 'r')) {
                if (was == "?" && (bracketDirty_ || bracketReindexed_))
                    TakeUnknownFocusPath();
                else if (bracketReindexed_)
                    TakeBuildFocusPath(buildFocus);
                bracketReindexed_ = false;
                if (call.kind == Kind::FocusRecord) TakeRevealedGroups(before);
                if (std::string e = CheckBracketRows(); !e.empty()) return {step, "rows", "rows inside the bracket: " + e};
                if (std::string e = selects ? CheckBracketSelection() : std::string(); !e.empty())
                    return {step, "selection", "selection inside the bracket: " + e};
            } else if (!fromStart && (call.kind == Kind::FullExpand || call.kind == Kind::FullCollapse) && !editBefore &&
                       predicted.empty() && !handlerActed_ && SameRecords(recordsBefore, model_.records) && wholeTreeNamed) {
                // The whole tree opened or closed where the bracket's calls
                // left the rows as built: every group open keeps what was
                // selected, groups inside others too; every group closed
                // keeps the outermost ones' selection alone.
                if (std::string e = CheckBracketRows(); !e.empty()) return {step, "rows", "rows inside the bracket: " + e};
                if (std::string e = CheckBracketSelection(true); !e.empty())
                    return {step, "selection", "selection inside the bracket: " + e};
            } else if (!fromStart && (call.kind == Kind::FocusRecord || call.kind == Kind::FocusRow) && was == "?" &&
                       bracketFocus_ == "?" && (bracketDirty_ || bracketReindexed_) && followRows && predicted.empty() &&
                       !handlerActed_ && SameRecords(recordsBefore, model_.records) && RowsNamed()) {
                // A move to no row (a record the filter leaves out) builds the
                // rows too, which first show the record the controller's lost
                // focus is on: the groups that opens stay, also when the
                // grouping changes and comes back.
                TakeUnknownFocusPath();
            } else if (!fromStart && call.kind == Kind::DeleteSelection && was == "?" && bracketFocus_ == "?" &&
                       (bracketDirty_ || bracketReindexed_) && followRows && predicted.empty() && !handlerActed_ &&
                       SameRecords(recordsBefore, model_.records) && RowsNamed()) {
                // So does a deletion of the selection that found nothing to
                // delete.
                TakeUnknownFocusPath();
            }
        }
        return {};
    }
    if (!dataSet) {
        if (reloadPending_) NoteReload(true, 0);
        // An edited record pinned among others splits its group; but the
        // halves of an open one stay open.
        if (model_.edit != EditKind::None && !model_.grouping.empty()) {
            expect.looseGroups = true;
            const bool regroups = call.kind == Kind::Expand || call.kind == Kind::FullCollapse || call.kind == Kind::Options ||
                                  groupingBefore != model_.grouping || !SameSorting(sortingBefore, model_.sorting) ||
                                  optionsBefore != model_.options;
            if (!wasLocked && !regroups && !handlerActed_ && !handlerFocusedFirst_ && model_.Has(kSaveExpanding))
                expect.halvesOpen = HalvesOfOpenGroups(before, ownBefore);
        }
        SettleSpan(expect, wasLocked && !fromStart, wasLocked);
        // Texts compared otherwise since the bracket began form the groups
        // afresh, also where none were grouped when the option changed: a
        // group saved by the value of its first record is found again in
        // the group that value forms now (a folded "b" saved as "B").
        constexpr int kKeys = (1 << kAnsiSort) | (1 << kCaseInsensitive) | (1 << kSortByDisplayText);
        if (wasLocked && lock_ == 0 && !model_.grouping.empty() && ((bracketOptions_ ^ model_.options) & kKeys))
            expect.looseGroups = true;
        if (wasLocked && !fromStart && call.kind == Kind::EndUpdate) ShutUnopenedGroups(expect);
    }
    if (!wasLocked && lock_ == 0) {
        // A dropped insertion's focus keeps its record index for a moment;
        // from the last index the cancel focuses the record before it. (A
        // focus move settles the focus itself.)
        std::vector<int> shownOnTheWay;
        if (droppedInsertion_ != -1 && model_.Count() > 0) {
            const bool last = droppedInsertion_ >= model_.Count();
            const bool moves = call.kind == Kind::FocusRow || call.kind == Kind::FocusRecord;
            if (last || !moves) shownOnTheWay.push_back(model_.At(std::min(droppedInsertion_, model_.Count() - 1)).id);
        }
        // A record focused by its index is shown before the move posts the
        // edit, whose reload may leave the focus on the index.
        if (call.kind == Kind::FocusRecord && call.a >= 0 && call.a < static_cast<int>(recordsBefore.size()))
            shownOnTheWay.push_back(recordsBefore[static_cast<std::size_t>(call.a)].id);
        ShutGroupsLeftClosed(call, before, optionsBefore, editBefore ? editIdBefore : -1, expect, false, shownOnTheWay);
    }
    // A data set's bracket is judged from where it began.
    if (dataSet && wasLocked && lock_ == 0 && bracketKeepsClosed_)
        ShutGroupsLeftClosed(Call{Kind::Refresh}, bracketStart_, optionsBefore, editBefore ? editIdBefore : -1, expect, true);
    holdChange_ = false;
    DeliverChange();
    View after;
    std::string error;
    try {
        error = Check(expect, before, after);
        if (error.empty()) {
            error = CheckNotices(after);
            if (!error.empty()) error = "notices: " + error;
        }
    } catch (const std::exception& e) {
        error = std::string("check raised: ") + e.what();
    }
    if (!error.empty()) return {step, error.substr(0, error.find(':')), error};
    if (got_.sortingChanged > 0) sortingMark_ = false;
    else if (sortingCalled_ && !sortingTouched_) sortingMark_ = true;
    if (got_.groupingChanged > 0) groupingMark_ = false;
    else if (groupingCalled_ && !groupingTouched_) groupingMark_ = true;
    // Focusing the first row for no focus goes through the focus check,
    // which posts: the mark is set again. That also holds where the focus
    // was not judged (a bracket's end whose calls lost it) and where a new
    // order moved that row on after (the post of a sorting change); and for
    // the top row a sorting or grouping focuses.
    if (((resolvedFirst_ && after.focusedRow == 0) || (focusFirst_ != 0 && after.focusedRow != -1) || topRowFocused_) &&
        focusFlag_ != 1)
        focusFlag_ = 2;
    resolvedFirst_ = topRowFocused_ = false;
    view_ = after;
    got_ = {};
    want_ = {};
    change_ = {};
    sortingTouched_ = groupingTouched_ = spanLoaded_ = handlerActed_ = sortingCalled_ = groupingCalled_ = false;
    handlerFocusedFirst_ = false;
    handlerPick_ = {-1, -1};
    groupOrderTouched_ = spanFocuses_ = false;
    noticeLevels_ = model_.grouping.size();
    focusFirst_ = 0;
    if (!dataSet) dc_->notices.clear();
    noticeView_ = after;
    noticeRecords_ = model_.records;
    noticeFooter_ = Footer();
    return {};
}

// The records each call changed, the model's own: a write of one record's
// values (a value set, a post) names that record; a record added, deleted
// or restored, and a source's change, are the whole data's, as are two
// records' writes merged. Outside a bracket each change is delivered as
// it comes; inside one they merge until it ends.
void Session::NoteWritten(int id)
{
    if (change_.pending && change_.id != id) change_.whole = true;
    change_.pending = true;
    change_.id = id;
    if (lock_ == 0 && !holdChange_) DeliverChange();
}

void Session::NoteWhole()
{
    change_.pending = change_.whole = true;
    if (lock_ == 0 && !holdChange_) DeliverChange();
}

// A delivered change of one record's values raises a record-changed event
// naming its index.
void Session::DeliverChange()
{
    if (change_.pending && !change_.whole)
        if (const int at = model_.IndexOf(change_.id); at != -1) want_.recordChangedAt.push_back(at);
    change_ = {};
}

// Whether the calls judged together end by focusing the top row for an
// order they changed or asked for (or may have: the mark).
bool Session::FocusesTopRow() const
{
    const bool marked = (sortingMark_ || groupingMark_) && spanLoaded_ && (!model_.grouping.empty() || !model_.sorting.empty());
    return (sortingTouched_ || groupingTouched_ || marked || sortingCalled_ || groupingCalled_) &&
           model_.Has(kFocusTopRowAfterSorting) && !model_.Rows().empty();
}

// Where the handler's focus on the first row ends: there, unless its move
// posted an edit; the post may move the picked row, and the focus follows
// its record (a group row: the record's group at that level), to the first
// row where the filter now hides the record. A picked record the post
// dropped (an untouched insertion) leaves the focus to the controller.
std::string Session::HandlersPick() const
{
    const auto [id, level] = handlerPick_;
    if (id == -1) return "first";
    const int index = model_.IndexOf(id);
    if (index == -1) return "*";
    const std::vector<int> rows = model_.Rows();
    if (!std::count(rows.begin(), rows.end(), index)) return "first";
    if (level >= 0 && level < static_cast<int>(model_.grouping.size())) return "g" + GroupPathOf(index, level);
    return RecordId(index);
}

// What the options and the application's handler make of a judgement's
// calls as a whole.
void Session::SettleSpan(Expect& expect, bool bracket, bool spanBracket)
{
    if (handlerActed_) {
        expect.focus = "*";
        expect.looseSelection = true;
        expect.looseGroups = true;
    } else if (handlerFocusedFirst_) {
        // The groups opened on the way to the call's own target stay open.
        expect.focus = HandlersPick();
        expect.looseSelection = true;
        expect.looseGroups = true;
    }
    // Changing the sorting or grouping focuses the first row and clears the
    // selection.
    // A call that asked for the order there was left the controller's mark,
    // which the next sorting or grouping of the rows takes.
    const bool marked = (sortingMark_ || groupingMark_) && spanLoaded_ && (!model_.grouping.empty() || !model_.sorting.empty());
    const bool topRow = FocusesTopRow();
    topRowFocused_ = topRowFocused_ || topRow;
    if ((sortingTouched_ || groupingTouched_ || marked) && model_.Has(kFocusTopRowAfterSorting) && !handlerActed_) {
        // A call that focuses a record of its own does so after.
        expect.focus = marked && !sortingTouched_ && !groupingTouched_ && spanFocuses_ ? "*" : "first";
        // A bracket's end focuses it after the bracket's calls: leaving the
        // record they edit posts it (a new one left untouched goes).
        if (bracket && expect.focus == "first" && model_.edit != EditKind::None && !ctl_->GetIsEditing()) ModelPost();
        // The focused record's groups are then open only where the rows
        // built for the bracket's calls opened them.
        if (bracket && expect.focus == "first")
            std::erase_if(expect.mustExpand, [&](const std::string& key) { return !bracketExpanded_.count(key); });
        // Groups saved selected come back, unless the grouping changed:
        // a bracket's end finds them under the grouping its rows were last
        // built under, also where its calls changed the grouping and
        // changed it back before any build.
        const bool sameGrouping = spanBracket ? model_.grouping == builtGrouping_ : !groupingTouched_;
        if (model_.Has(kSaveExpanding) && sameGrouping && !model_.grouping.empty())
            std::erase_if(expect.selected, [](const std::string& id) { return id[0] == 'r'; });
        else
            expect.selected.clear();
    } else if ((sortingCalled_ || groupingCalled_) && model_.Has(kFocusTopRowAfterSorting)) {
        // A call that asked for the order there was may count as a change.
        expect.focus = "*";
        expect.looseSelection = true;
    }
    if (model_.grouping.empty()) return;
    const bool regrouped = spanLoaded_ || groupingTouched_ || groupOrderTouched_;
    // Known: groups compared after a conversion are looked up again by
    // their raw values, and a group a record never written began is looked
    // up by Null: their selection may go.
    const bool converted = std::any_of(model_.grouping.begin(), model_.grouping.end(), [&](int item) { return model_.Converted(item); });
    if (regrouped && (!model_.Has(kSaveExpanding) || converted)) {
        expect.looseGroupSelection = true;
        expect.selectionMayShrink = true;
    }
    if (model_.Has(kGroupsAlwaysExpanded)) {
        // Known: a selected group inside another loses its selection when
        // the groups are formed afresh while always expanded.
        if (regrouped) expect.looseGroupSelection = true;
        expect.allExpanded = true;
        expect.allCollapsed = false;
    } else if (!model_.Has(kSaveExpanding) && (spanLoaded_ || groupingTouched_ || groupOrderTouched_)) {
        // Grouped afresh without the expansion saved.
        expect.onlyFocusPath = true;
        expect.mustExpand.clear();
        expect.allExpanded = false;
        expect.looseGroupSelection = true;
        expect.selectionMayShrink = true;
    }
}

// ---- generating calls ------------------------------------------------------------

// On a data set the application changes the records only through the data
// set; the controller takes the view's calls. Filtering there is the data
// set's, not the controller's: left out.
bool DataSetCall(Kind kind)
{
    switch (kind) {
    case Kind::AppendRecord: case Kind::InsertRecord: case Kind::DeleteRecord: case Kind::SetRecordCount:
    case Kind::SetValue: case Kind::Edit: case Kind::SetEditValue: case Kind::Post: case Kind::Cancel:
    case Kind::Insert: case Kind::Append: case Kind::Criterion: case Kind::FilterActive:
    case Kind::DeleteFocused: case Kind::DeleteSelection: case Kind::Options: case Kind::Handler: case Kind::FreeOwner:
        return false;
    default: return true;
    }
}

// The Group call that takes the grouping `from` one step toward `to`: an
// item `to` lacks goes, else the first item out of place moves or comes
// to its place.
void StepToward(const std::vector<int>& from, const std::vector<int>& to, Call& c)
{
    for (int item : from)
        if (std::find(to.begin(), to.end(), item) == to.end()) {
            c.a = item;
            c.b = -1;
            return;
        }
    for (std::size_t i = 0; i < to.size(); ++i)
        if (i >= from.size() || from[i] != to[i]) {
            c.a = to[i];
            c.b = static_cast<int>(i);
            return;
        }
}

Call Pick(std::mt19937_64& rng, const Session& s)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int records = s.model().Count();
    const int rows = s.RowsForCalls();
    const auto record = [&] { return below(20) == 0 ? records + below(3) - 1 : below(std::max(records, 1)); };
    const auto row = [&] { return below(20) == 0 ? rows + below(3) - 1 : below(std::max(rows, 1)); };
    const auto value = [&] { return below(8) - 1; };
    // Weights: data calls most, then editing and the view.
    static const std::pair<Kind, int> weights[] = {
        {Kind::AppendRecord, 8}, {Kind::InsertRecord, 4}, {Kind::DeleteRecord, 4}, {Kind::SetRecordCount, 2},
        {Kind::SetValue, 14}, {Kind::Refresh, 1}, {Kind::Edit, 4}, {Kind::SetEditValue, 6}, {Kind::Post, 3},
        {Kind::Cancel, 2}, {Kind::Insert, 3}, {Kind::Append, 3}, {Kind::Sort, 4}, {Kind::ClearSorting, 1},
        {Kind::Group, 3}, {Kind::ClearGrouping, 1}, {Kind::Expand, 4}, {Kind::FullExpand, 1}, {Kind::FullCollapse, 1},
        {Kind::Criterion, 2}, {Kind::FilterActive, 2}, {Kind::NullIgnore, 1}, {Kind::FocusRow, 6}, {Kind::FocusRecord, 3},
        {Kind::MultiSelect, 1}, {Kind::SelectRow, 3}, {Kind::SelectRows, 1}, {Kind::SelectAll, 1}, {Kind::ClearSelection, 1},
        {Kind::DeleteFocused, 2}, {Kind::DeleteSelection, 1}, {Kind::BeginUpdate, 1}, {Kind::EndUpdate, 2},
        // The application's own changes of its source.
        {Kind::SourceAppend, 3}, {Kind::SourceInsert, 2}, {Kind::SourceDelete, 3}, {Kind::SourceSet, 5},
        // The application's options and its own event handlers.
        {Kind::Options, 2}, {Kind::Handler, 1}, {Kind::FreeOwner, 1},
    };
    const Mode mode = s.mode();
    const auto weightOf = [mode](const std::pair<Kind, int>& w) {
        if (mode == Mode::DataSet) return DataSetCall(w.first) ? w.second : 0;
        const bool source = w.first >= Kind::SourceAppend && w.first <= Kind::SourceSet;
        if ((w.first == Kind::Options || w.first == Kind::Handler || w.first == Kind::FreeOwner) && !gOptionsAndHandlers) return 0;
        return source && mode != Mode::Provider ? 0 : w.second;
    };
    int total = 0;
    for (const auto& w : weights) total += weightOf(w);
    for (;;) {
        int pick = below(total);
        Kind kind = Kind::Refresh;
        for (const auto& w : weights) {
            if (weightOf(w) == 0) continue;
            if (pick < weightOf(w)) {
                kind = w.first;
                break;
            }
            pick -= w.second;
        }
        if (!s.CanMake(Call{kind})) continue;
        // A fresh controller starts from nothing: rare, so that the others
        // still reach deep states.
        if (kind == Kind::FreeOwner && below(4) != 0) continue;
        if (kind == Kind::BeginUpdate && s.lockCount() >= 3) continue;
        if ((kind == Kind::AppendRecord || kind == Kind::SourceAppend || kind == Kind::SourceInsert) && records > 40) continue;
        if ((kind == Kind::SourceDelete || kind == Kind::SourceSet) && records == 0) continue;
        Call c{kind};
        switch (kind) {
        case Kind::InsertRecord: c.a = below(12) == 0 ? records + 1 : below(records + 1); break;
        case Kind::DeleteRecord: c.a = record(); break;
        case Kind::SetRecordCount: c.a = below(records + 3); break;
        case Kind::SetValue: c.a = record(); c.b = below(kItems); c.c = value(); break;
        case Kind::SetEditValue: c.a = below(kItems); c.b = value(); break;
        case Kind::Sort: c.a = below(kItems); c.b = below(3); break;
        case Kind::Group:
            c.a = below(kItems);
            c.b = below(4) - 1;
            // Inside a bracket a regrouping mostly heads back to the
            // bracket's own grouping, whose groups keep their expansion.
            if (s.lockCount() > 0 && s.model().grouping != s.bracketGrouping() && below(4) != 0)
                StepToward(s.model().grouping, s.bracketGrouping(), c);
            break;
        case Kind::Expand: c.a = row(); c.b = below(2); c.c = below(3) == 0; break;
        case Kind::Criterion: c.a = below(4); c.b = below(5); break;
        case Kind::FilterActive: c.a = below(3) != 0; break;
        case Kind::NullIgnore: c.a = below(2); break;
        case Kind::FocusRow: c.a = below(10) == 0 ? -1 : row(); break;
        case Kind::FocusRecord: c.a = below(10) == 0 ? -1 : record(); break;
        case Kind::MultiSelect: c.a = below(3) != 0; break;
        case Kind::SelectRow: c.a = row(); c.b = below(3) != 0; break;
        case Kind::SelectRows: c.a = below(std::max(rows, 1)); c.b = below(std::max(rows, 1)); break;
        case Kind::SourceInsert: c.a = below(records + 1); break;
        case Kind::SourceDelete: c.a = below(records); break;
        case Kind::SourceSet: c.a = below(records); c.b = below(kItems); c.c = value(); break;
        case Kind::Options:
            // One or two options change.
            c.a = s.model().options ^ (1 << below(kOptionCount));
            if (below(3) == 0) c.a ^= 1 << below(kOptionCount);
            break;
        case Kind::FreeOwner:
            c.a = below(4);
            c.b = below(5);
            c.c = below(std::max(rows, records) + 1);
            break;
        case Kind::Handler:
            // A handler of one event; in storage mode it only moves the
            // focus or clears the selection (the records have no ids).
            c.a = below(8) - 1;
            c.b = mode == Mode::Provider ? below(5) : 3 + below(2);
            break;
        default: break;
        }
        return c;
    }
}

// ---- recipes -------------------------------------------------------------------

// Short lists of calls the programmer makes now and then on purpose, for
// states the picks alone reach too seldom to judge. They draw from their
// own generator, so that a seed's picks stay as they were up to its first
// recipe.

// Records selected below a collapsed group, which a call inside a bracket
// opens before the selection is deleted: the selection follows its records
// at once, and the deletion takes those records.
std::vector<Call> SelectionBelowAnOpenedGroup(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    const View& v = s.view();
    if (!s.multiSelect() || m.grouping.empty() || m.Has(kGroupsAlwaysExpanded) || m.edit != EditKind::None) return {};
    std::vector<std::pair<int, int>> pairs;  // a collapsed group's row, a record's row below it
    for (std::size_t g = 0; g < v.ids.size(); ++g) {
        if (v.ids[g][0] != 'g' || v.expanded.count(v.ids[g].substr(1))) continue;
        for (std::size_t r = g + 1; r < v.ids.size(); ++r)
            if (v.ids[r][0] == 'r') pairs.emplace_back(static_cast<int>(g), static_cast<int>(r));
    }
    if (pairs.empty()) return {};
    const auto [group, selected] = pairs[rng() % pairs.size()];
    // Opening a group of one level keeps the rows known to the model; one
    // with groups inside shows them as the controller kept them.
    const Call open = m.grouping.size() == 1 && rng() % 2 ? Call{Kind::Expand, group, 1, 0}
                                                           : Call{Kind::FocusRecord, v.records[static_cast<std::size_t>(group)]};
    return {Call{Kind::ClearSelection}, Call{Kind::SelectRow, selected, 1}, Call{Kind::BeginUpdate}, open,
            Call{Kind::DeleteSelection}, Call{Kind::EndUpdate}};
}

// Groups expanded while the expansion is not saved, and a value written
// inside a bracket: the rows a call there builds keep them expanded (the
// bracket's end decides by the option).
std::vector<Call> UnsavedExpansionInABracket(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    const View& v = s.view();
    if (m.Has(kSaveExpanding) || m.grouping.empty() || m.Has(kGroupsAlwaysExpanded) || m.edit != EditKind::None || m.Count() == 0)
        return {};
    // A value of an item the rows are not grouped by: the groups stay.
    int item = -1;
    for (int i = 0; i < kItems; ++i)
        if (std::find(m.grouping.begin(), m.grouping.end(), i) == m.grouping.end()) item = i;
    if (item == -1) return {};
    // An expanded group that the focus does not hold: only the bracket
    // keeps it open.
    std::set<std::string> path;
    if (v.focusedRow != -1) AddGroupsHolding(m.Groups(m.Rows()), v.records[static_cast<std::size_t>(v.focusedRow)], path);
    if (std::all_of(v.expanded.begin(), v.expanded.end(), [&](const std::string& key) { return path.count(key) > 0; })) return {};
    const int record = static_cast<int>(rng() % static_cast<unsigned>(m.Count()));
    return {Call{Kind::BeginUpdate}, Call{Kind::SetValue, record, item, static_cast<int>(rng() % 8) - 1},
            Call{Kind::FocusRecord, -1}, Call{Kind::EndUpdate}};
}

// The focused record written so that the filter hides it, then an
// insertion, whose post of that record meets the post-and-filter mark as
// the value's loading left it: the insertion's place tells the mark.
std::vector<Call> InsertAfterAHidingWrite(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    const View& v = s.view();
    if (!m.filterActive || !m.hasCriterion || m.edit != EditKind::None || m.Has(kImmediatePost) || v.focusedRow == -1) return {};
    const std::string& focused = v.ids[static_cast<std::size_t>(v.focusedRow)];
    if (focused[0] != 'r') return {};
    const int record = v.records[static_cast<std::size_t>(v.focusedRow)];
    // Another record the filter leaves out: the value's loading takes the
    // mark.
    const std::vector<int> rows = m.Rows();
    if (static_cast<int>(rows.size()) + 1 >= m.Count()) return {};
    // A value that hides it, while the first row shown then stands for
    // another record than the first: the two places differ.
    std::vector<int> hiding;
    for (int value = -1; value < 7; ++value) {
        Model after = m;
        after.SetCell(record, kNumber, CellOf(kNumber, value));
        const std::vector<int> shown = after.Rows();
        if (!after.Passes(after.At(record)) && !shown.empty() && FirstRecordShown(after, shown) != 0) hiding.push_back(value);
    }
    if (hiding.empty()) return {};
    return {Call{Kind::SetEditValue, kNumber, hiding[rng() % hiding.size()]}, Call{Kind::Insert}};
}

// The focused record deleted while the record after it (by index) stands
// in a collapsed group: the focus passes that record's index on to it for
// the next build, which opens its groups.
std::vector<Call> DeletedFocusBeforeAHiddenRecord(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    const View& v = s.view();
    if (m.grouping.empty() || m.Has(kGroupsAlwaysExpanded) || m.edit != EditKind::None || v.focusedRow == -1) return {};
    if (v.ids[static_cast<std::size_t>(v.focusedRow)][0] != 'r') return {};
    const int heir = v.records[static_cast<std::size_t>(v.focusedRow)] + 1;
    const std::vector<int> rows = m.Rows();
    if (heir >= m.Count() || !std::count(rows.begin(), rows.end(), heir) || v.RowOf("r" + std::to_string(m.At(heir).id)) != -1)
        return {};
    // Inside a bracket its end restores the groups as the build left them
    // only while the expansion is saved.
    if (rng() % 2 || !m.Has(kSaveExpanding)) return {Call{Kind::DeleteFocused}};
    return {Call{Kind::BeginUpdate}, Call{Kind::DeleteFocused}, Call{Kind::EndUpdate}};
}

// Groups expanded, the grouping changed inside a bracket and the rows
// built under it, then changed back and the rows built again: the groups
// come back as the bracket kept them.
std::vector<Call> RegroupingAndBackInABracket(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    const View& v = s.view();
    if (m.grouping.size() != 1 || m.Has(kGroupsAlwaysExpanded) || m.edit != EditKind::None || v.expanded.empty()) return {};
    // Values compared as they are, so that a group is found again by its
    // value alone.
    if (m.Converted(kNumber) || m.Converted(kText) ||
        std::any_of(m.records.begin(), m.records.end(), [](const Record& r) { return !r.written; }))
        return {};
    const int other = kItems - 1 - m.grouping.front();
    const Call build{Kind::FocusRecord, -1};
    return {Call{Kind::BeginUpdate}, Call{Kind::Group, other, static_cast<int>(rng() % 2)}, build, Call{Kind::Group, other, -1}, build,
            Call{Kind::EndUpdate}};
}

// A new record appended untouched, a record inserted in front of it inside
// a bracket, then a call that drops the new record (a post or a filter's
// post, or a cancel): the focus passes to the record before it as the
// records are, opening its groups, whatever rows were built before.
std::vector<Call> DroppedInsertionBehindAnInsertedRecord(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    if (s.mode() != Mode::Storage || m.edit != EditKind::None || m.Count() == 0 || m.Has(kImmediatePost)) return {};
    const Call drops[] = {Call{Kind::Post}, Call{Kind::FilterActive, m.filterActive ? 0 : 1}, Call{Kind::Cancel}};
    const Call drop = drops[rng() % 3];
    const int before = static_cast<int>(rng() % static_cast<unsigned>(m.Count()));
    return {Call{Kind::Append}, Call{Kind::BeginUpdate}, Call{Kind::InsertRecord, before}, drop,
            Call{Kind::FocusRow, static_cast<int>(rng() % 4)}, Call{Kind::EndUpdate}};
}

// Inside a bracket a focus move opens a record's group after a build, every
// record goes and a build follows with none, and a record of that group's
// value comes back before the bracket ends: the group comes back as the
// focus move left it.
std::vector<Call> EveryRecordGoneInABracket(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    if (s.mode() != Mode::Storage || m.grouping.size() != 1 || m.Has(kGroupsAlwaysExpanded) || m.edit != EditKind::None ||
        m.Count() == 0)
        return {};
    const int item = m.grouping.front();
    const int record = static_cast<int>(rng() % static_cast<unsigned>(m.Count()));
    std::vector<Call> calls{Call{Kind::BeginUpdate}, Call{Kind::AppendRecord}, Call{Kind::FocusRecord, record},
                            Call{Kind::SetRecordCount, 0}, Call{Kind::FocusRecord, -1}, Call{Kind::AppendRecord}};
    // A record never written groups with the new one as it is.
    if (m.At(record).written)
        for (int value = -1; value <= 6; ++value)
            if (CellOf(item, value) == m.At(record).cells[item]) calls.push_back(Call{Kind::SetValue, 0, item, value});
    calls.push_back(Call{Kind::EndUpdate});
    return calls;
}

// A shown record row inside a group that is not the first top-level one
// (-1 for none), and the row of its top-level group.
std::pair<int, int> RecordBelowALaterGroup(std::mt19937_64& rng, const View& v)
{
    std::vector<std::pair<int, int>> found;
    int top = -1;
    int tops = 0;
    for (std::size_t r = 0; r < v.ids.size(); ++r) {
        const std::string& id = v.ids[r];
        if (id[0] == 'g' && id.find('/') == std::string::npos) {
            top = static_cast<int>(r);
            ++tops;
        }
        if (id[0] == 'r' && tops > 1) found.emplace_back(static_cast<int>(r), top);
    }
    if (found.empty()) return {-1, -1};
    return found[rng() % found.size()];
}

// A list long enough for the controller's ranked sort (it ranks the first
// level's keys from 64 records on and sorts each run of equal keys by the
// levels after it): the calls alone keep the list below 45 records.
std::vector<Call> ManyRecordsInTwoOrders(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    if (s.mode() != Mode::Storage || m.edit != EditKind::None) return {};
    const int count = 64 + static_cast<int>(rng() % 16);
    std::vector<Call> calls{Call{Kind::SetRecordCount, count}};
    for (int i = 0; i < 40; ++i)
        calls.push_back(Call{Kind::SetValue, static_cast<int>(rng() % static_cast<unsigned>(count)), i % kItems,
                             static_cast<int>(rng() % 8) - 1});
    const int first = static_cast<int>(rng() % kItems);
    calls.push_back(Call{Kind::ClearSorting});
    calls.push_back(Call{Kind::Sort, first, 1 + static_cast<int>(rng() % 2)});
    calls.push_back(Call{Kind::Sort, 1 - first, 1 + static_cast<int>(rng() % 2)});
    return calls;
}

// A new order focusing the top row, with the expansion saved: the focus
// first moved to a record of a later group, whose group then closed over
// it; the new order leaves that group closed (inside a bracket or not), as
// the saved expansion has it.
std::vector<Call> TopRowForANewOrder(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    if (!m.Has(kSaveExpanding) || m.grouping.empty() || m.Has(kGroupsAlwaysExpanded) || m.edit != EditKind::None) return {};
    const auto [row, group] = RecordBelowALaterGroup(rng, s.view());
    if (row == -1) return {};
    std::vector<Call> calls;
    if (!m.Has(kFocusTopRowAfterSorting)) calls.push_back(Call{Kind::Options, m.options | (1 << kFocusTopRowAfterSorting)});
    // Another order than the item has now.
    const int item = static_cast<int>(rng() % kItems);
    int order = 0;
    for (const SortEntry& e : m.sorting)
        if (e.item == item) order = e.descending ? 2 : 1;
    const Call sort{Kind::Sort, item, (order + 1 + static_cast<int>(rng() % 2)) % 3};
    const bool bracket = rng() % 2;
    calls.push_back(Call{Kind::FocusRow, row});
    if (bracket) calls.push_back(Call{Kind::BeginUpdate});
    calls.push_back(rng() % 2 ? Call{Kind::Expand, group, 0, 0} : Call{Kind::FullCollapse});
    calls.push_back(sort);
    if (bracket) calls.push_back(Call{Kind::EndUpdate});
    return calls;
}

// Records selected below groups that a full collapse closes inside a
// bracket, and a later call there that shows them again: they left the
// selection at the collapse.
std::vector<Call> FullCollapseHidingTheSelection(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    const View& v = s.view();
    if (m.grouping.empty() || m.Has(kGroupsAlwaysExpanded) || m.edit != EditKind::None) return {};
    std::vector<int> shown;
    for (std::size_t r = 0; r < v.ids.size(); ++r)
        if (v.ids[r][0] == 'r') shown.push_back(static_cast<int>(r));
    if (shown.empty()) return {};
    const int row = shown[rng() % shown.size()];
    std::vector<Call> calls;
    if (!s.multiSelect()) calls.push_back(Call{Kind::MultiSelect, 1});
    calls.push_back(Call{Kind::ClearSelection});
    calls.push_back(Call{Kind::SelectRow, row, 1});
    if (rng() % 2) calls.push_back(Call{Kind::SelectRow, shown[rng() % shown.size()], 1});
    calls.push_back(Call{Kind::BeginUpdate});
    calls.push_back(Call{Kind::FullCollapse});
    switch (rng() % 3) {
    case 0: calls.push_back(Call{Kind::FocusRecord, v.records[static_cast<std::size_t>(row)]}); break;
    case 1: calls.push_back(Call{Kind::FullExpand}); break;
    default: calls.push_back(Call{Kind::Options, m.options | (1 << kGroupsAlwaysExpanded)}); break;
    }
    calls.push_back(Call{Kind::EndUpdate});
    return calls;
}

// A group inside another selected, with a record or group beside it, then
// the whole tree opened or closed inside a bracket: opening keeps all of
// the selection, closing the outermost groups' alone.
std::vector<Call> WholeTreeOverSelectedGroups(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    const View& v = s.view();
    if (m.grouping.empty() || m.Has(kGroupsAlwaysExpanded) || m.edit != EditKind::None) return {};
    if (m.grouping.size() < 2) return {Call{Kind::Group, m.grouping[0] == kNumber ? kText : kNumber, 1}};
    std::vector<int> inner;
    for (std::size_t r = 0; r < v.ids.size(); ++r)
        if (v.ids[r][0] == 'g' && v.ids[r].find('/') != std::string::npos) inner.push_back(static_cast<int>(r));
    if (inner.empty()) return {Call{Kind::FullExpand}};
    std::vector<Call> calls;
    if (!s.multiSelect()) calls.push_back(Call{Kind::MultiSelect, 1});
    calls.push_back(Call{Kind::ClearSelection});
    calls.push_back(Call{Kind::SelectRow, inner[rng() % inner.size()], 1});
    if (rng() % 2) calls.push_back(Call{Kind::SelectRow, static_cast<int>(rng() % v.ids.size()), 1});
    calls.push_back(Call{Kind::BeginUpdate});
    calls.push_back(Call{rng() % 2 ? Kind::FullExpand : Kind::FullCollapse});
    calls.push_back(Call{Kind::EndUpdate});
    return calls;
}

// Groups always expanded, the option turned off first thing in a bracket,
// then calls on the rows there: every group stays open but for what the
// calls close.
std::vector<Call> AlwaysExpandedOffInABracket(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    if (m.grouping.empty() || m.edit != EditKind::None || !m.Has(kSaveExpanding)) return {};
    const int always = 1 << kGroupsAlwaysExpanded;
    if (!m.Has(kGroupsAlwaysExpanded)) return {Call{Kind::Options, m.options | always}};
    const int rows = static_cast<int>(s.view().ids.size());
    if (rows == 0) return {};
    std::vector<Call> calls{Call{Kind::BeginUpdate}, Call{Kind::Options, m.options & ~always}};
    for (int i = 0, n = 1 + static_cast<int>(rng() % 3); i < n; ++i)
        calls.push_back(rng() % 2 ? Call{Kind::Expand, static_cast<int>(rng() % static_cast<unsigned>(rows)), 0, 0}
                                  : Call{Kind::FocusRow, static_cast<int>(rng() % static_cast<unsigned>(rows))});
    calls.push_back(Call{Kind::EndUpdate});
    return calls;
}

// Inside a bracket the focused record is edited to a grouping value no
// other record holds, and a call may build the rows while the edit holds
// it: the group it forms alone is the edit's own, opened for the focus. The
// edit is cancelled or another value posted, then another record takes
// that value before the bracket ends (a build may follow): the group it
// forms was opened by nobody. The groups may be closed first or left as
// they are.
std::vector<Call> OwnGroupOutlivedInABracket(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    const View& v = s.view();
    if (m.grouping.empty() || m.Has(kGroupsAlwaysExpanded) || m.Has(kImmediatePost) || m.edit != EditKind::None ||
        m.Count() < 2 || v.focusedRow == -1 || v.ids[static_cast<std::size_t>(v.focusedRow)][0] != 'r')
        return {};
    const int focused = v.records[static_cast<std::size_t>(v.focusedRow)];
    std::vector<int> others;
    for (int r : m.Rows())
        if (r != focused) others.push_back(r);
    if (others.empty()) others.push_back(focused == 0 ? 1 : 0);
    const int item = m.grouping.front();
    std::vector<int> free;
    for (int value = -1; value <= 6; ++value) {
        Record probe = m.At(focused);
        probe.written = true;
        probe.cells[item] = CellOf(item, value);
        const std::string key = m.KeyOf(probe, 0);
        if (std::none_of(m.records.begin(), m.records.end(), [&](const Record& r) { return m.KeyOf(r, 0) == key; }))
            free.push_back(value);
    }
    if (free.empty()) return {};
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int value = free[static_cast<std::size_t>(below(static_cast<int>(free.size())))];
    const int other = others[static_cast<std::size_t>(below(static_cast<int>(others.size())))];
    // From closed groups or not, the focus opening its record's.
    std::vector<Call> calls;
    if (below(2) == 0) calls.push_back(Call{Kind::FullCollapse});
    calls.insert(calls.end(), {Call{Kind::FocusRecord, focused}, Call{Kind::BeginUpdate}, Call{Kind::Edit},
                               Call{Kind::SetEditValue, item, value}});
    const Call builds[] = {Call{Kind::FocusRecord, -1}, Call{Kind::FocusRecord, focused}, Call{Kind::MultiSelect, !s.multiSelect()}};
    if (below(3) != 0) calls.push_back(builds[below(3)]);
    if (below(2) == 0) {
        calls.push_back(Call{Kind::Cancel});
    } else {
        // Another of the eight values -1 to 6.
        calls.push_back(Call{Kind::SetEditValue, item, (value + 2 + below(7)) % 8 - 1});
        calls.push_back(Call{Kind::Post});
    }
    calls.push_back(s.mode() == Mode::Provider && below(2) ? Call{Kind::SourceSet, other, item, value}
                                                           : Call{Kind::SetValue, other, item, value});
    if (below(2) == 0) calls.push_back(builds[below(3)]);
    calls.push_back(Call{Kind::EndUpdate});
    return calls;
}

// All groups closed but the focused record's; inside a bracket an untouched
// append, then the grouping cleared: taking the append back first moves the
// focus to a record of a closed group of the tree about to go. The grouping
// comes back before the bracket ends, and with it the groups as the calls
// before the change left them: that one closed.
std::vector<Call> AppendTakenBackByAGroupingChange(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    if (m.grouping.empty() || m.Has(kGroupsAlwaysExpanded) || m.edit != EditKind::None || m.Count() < 2) return {};
    // A focus away from the last record's group, where the take-back lands.
    const std::string last = m.KeyOf(m.At(m.Count() - 1), 0);
    std::vector<int> away;
    for (int r : m.Rows())
        if (m.KeyOf(m.At(r), 0) != last) away.push_back(r);
    if (away.empty()) return {};
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int focused = away[static_cast<std::size_t>(below(static_cast<int>(away.size())))];
    std::vector<Call> calls;
    if (!m.Has(kSaveExpanding) && below(2)) calls.push_back(Call{Kind::Options, m.options | (1 << kSaveExpanding)});
    for (const Call& c : {Call{Kind::FullCollapse}, Call{Kind::FocusRecord, focused}, Call{Kind::BeginUpdate}, Call{Kind::Append},
                          Call{Kind::ClearGrouping}})
        calls.push_back(c);
    // A build without the grouping and one with it again, neither focusing
    // the record the take-back chose (that would open its group).
    const Call builds[] = {Call{Kind::FocusRecord, focused}, Call{Kind::FocusRecord, -1}};
    calls.push_back(builds[below(2)]);
    for (std::size_t l = 0; l < m.grouping.size(); ++l) calls.push_back(Call{Kind::Group, m.grouping[l], static_cast<int>(l)});
    calls.push_back(builds[below(2)]);
    calls.push_back(Call{Kind::EndUpdate});
    return calls;
}

// A record moves out of a group it holds alone while records come or go
// inside the same bracket (or, in provider mode, the source takes the
// record away and the count comes back), and another record then takes the
// value it left before the bracket ends: the group forms again, opened by
// nobody. Three ways there: the edit's own group opened by a build and
// left after records came or went; an edit the rows were not built for
// leaving its record's lone group while a deletion and an append keep the
// count; a built edit left and its record deleted by the source.
std::vector<Call> OwnGroupLeftAcrossRecordChanges(std::mt19937_64& rng, const Session& s)
{
    const Model& m = s.model();
    if (m.grouping.empty() || m.Has(kGroupsAlwaysExpanded) || m.Has(kImmediatePost) || m.edit != EditKind::None || m.Count() < 3)
        return {};
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::vector<int> shown = m.Rows();
    if (shown.size() < 2) return {};
    const int item = m.grouping.front();
    std::vector<int> free;
    for (int value = -1; value <= 6; ++value) {
        Record probe = m.At(0);
        probe.written = true;
        probe.cells[item] = CellOf(item, value);
        const std::string key = m.KeyOf(probe, 0);
        if (std::none_of(m.records.begin(), m.records.end(), [&](const Record& r) { return m.KeyOf(r, 0) == key; }))
            free.push_back(value);
    }
    if (free.empty()) return {};
    const int value = free[static_cast<std::size_t>(below(static_cast<int>(free.size())))];
    const int other = (value + 2 + below(7)) % 8 - 1;
    // The record moved, the one taking its value, by id; the indexes they
    // have as the records come and go are followed.
    const int moved = m.At(shown[static_cast<std::size_t>(below(static_cast<int>(shown.size())))]).id;
    int taker = moved;
    while (taker == moved) taker = m.At(shown[static_cast<std::size_t>(below(static_cast<int>(shown.size())))]).id;
    std::vector<int> ids;
    for (const Record& r : m.records) ids.push_back(r.id);
    const auto at = [&](int id) { return static_cast<int>(std::find(ids.begin(), ids.end(), id) - ids.begin()); };
    int gone = -1;
    for (int id : ids)
        if (id != moved && id != taker && (gone == -1 || below(2) == 0)) gone = id;
    const bool provider = s.mode() == Mode::Provider;
    bool multi = s.multiSelect();
    const auto build = [&]() {
        multi = !multi;
        return Call{Kind::MultiSelect, multi ? 1 : 0};
    };
    // Records coming or going, the count changed or kept.
    const auto change = [&](std::vector<Call>& calls, bool keepCount) {
        const int kind = keepCount ? 3 + below(2) : below(3);
        const auto add = [&] {
            calls.push_back(Call{provider ? Kind::SourceAppend : Kind::AppendRecord});
            ids.push_back(-2);
        };
        const auto insert = [&] {
            const int before = below(static_cast<int>(ids.size()) + 1);
            calls.push_back(Call{provider ? Kind::SourceInsert : Kind::InsertRecord, before});
            ids.insert(ids.begin() + before, -2);
        };
        const auto remove = [&] {
            calls.push_back(Call{provider ? Kind::SourceDelete : Kind::DeleteRecord, at(gone)});
            ids.erase(ids.begin() + at(gone));
        };
        switch (kind) {
        case 0: add(); break;
        case 1: insert(); break;
        case 2: remove(); break;
        case 3: remove(); add(); break;
        default: insert(); remove(); break;
        }
    };
    std::vector<Call> calls;
    if (!m.Has(kSaveExpanding)) calls.push_back(Call{Kind::Options, m.options | (1 << kSaveExpanding)});
    int way = below(4);
    if (way == 2 && !provider) way = 3;
    if (way == 3) {
        // The record alone in its open group; records come or go, leaving
        // the rows pending: the edit's first value builds them before the
        // edit begins (the bracket keeps the group by value), the second
        // builds them with the edit open, which takes the group along.
        calls.push_back(Call{Kind::SetValue, at(moved), item, value});
        calls.push_back(Call{Kind::FocusRecord, at(moved)});
        calls.push_back(Call{Kind::BeginUpdate});
        change(calls, false);
        calls.push_back(Call{Kind::SetEditValue, item, other});
        calls.push_back(Call{Kind::SetEditValue, item, (other + 2 + below(6)) % 8 - 1});
        if (below(2) == 0) calls.push_back(Call{Kind::Post});
    } else if (way == 0) {
        // The edit's own group opened by a build, records come or gone
        // before the edit or after it, and the edit cancelled or posted in
        // another value.
        const bool first = below(2) == 0;
        calls.push_back(Call{Kind::FocusRecord, at(moved)});
        calls.push_back(Call{Kind::BeginUpdate});
        if (first) change(calls, false);
        calls.insert(calls.end(), {Call{Kind::FocusRecord, at(moved)}, Call{Kind::Edit}, Call{Kind::SetEditValue, item, value}, build()});
        if (below(2) == 0) {
            calls.push_back(Call{Kind::Cancel});
        } else {
            calls.push_back(Call{Kind::SetEditValue, item, other});
            calls.push_back(Call{Kind::Post});
        }
        if (!first) change(calls, false);
    } else if (way == 1) {
        // Storage: the record alone in its group as the bracket begins, an
        // edit not built for moving it out, a deletion and an append (or an
        // insertion) keeping the count before the rows are built again.
        if (provider) return {};
        calls.push_back(Call{Kind::SetValue, at(moved), item, value});
        calls.push_back(Call{Kind::FocusRecord, at(moved)});
        calls.insert(calls.end(), {Call{Kind::BeginUpdate}, Call{Kind::Edit}, Call{Kind::SetEditValue, item, other}});
        change(calls, true);
        calls.push_back(build());
        if (below(2) == 0) calls.push_back(Call{Kind::Post});
    } else {
        // Provider: an edit built for in a value of its own, moved out of
        // it, then the source deletes the record and the count comes back.
        calls.insert(calls.end(), {Call{Kind::FocusRecord, at(moved)}, Call{Kind::BeginUpdate}, Call{Kind::Edit},
                                   Call{Kind::SetEditValue, item, value}, build(), Call{Kind::SetEditValue, item, other}});
        calls.push_back(Call{Kind::SourceDelete, at(moved)});
        ids.erase(ids.begin() + at(moved));
        if (below(2) == 0) {
            calls.push_back(Call{Kind::SourceAppend});
            ids.push_back(-2);
        } else {
            const int before = below(static_cast<int>(ids.size()) + 1);
            calls.push_back(Call{Kind::SourceInsert, before});
            ids.insert(ids.begin() + before, -2);
        }
        calls.push_back(build());
    }
    if (at(taker) >= static_cast<int>(ids.size())) return {};
    calls.push_back(provider && below(2) ? Call{Kind::SourceSet, at(taker), item, value} : Call{Kind::SetValue, at(taker), item, value});
    if (below(3) != 0) calls.push_back(build());
    calls.push_back(Call{Kind::EndUpdate});
    return calls;
}

std::vector<Call> Recipe(std::mt19937_64& rng, const Session& s)
{
    if (s.mode() == Mode::DataSet || !gCallsInBrackets || s.lockCount() > 0) return {};
    if (rng() % 8 != 0) return {};
    // A source's append taken back by the grouping's change: provider
    // sessions only (storage takes an append back otherwise), on a draw of
    // their own, so that storage sessions draw as before.
    if (s.mode() == Mode::Provider && rng() % 16 == 0) return AppendTakenBackByAGroupingChange(rng, s);
    // A group left across records coming or going, formed again: on a draw
    // of its own too.
    if (rng() % 6 == 0) return OwnGroupLeftAcrossRecordChanges(rng, s);
    // The recipes of the first kind share their turn with three more.
    const std::uint64_t pick = rng() % 8;
    if (pick == 0 && rng() % 2 == 0) {
        switch (rng() % 5) {
        case 0: return TopRowForANewOrder(rng, s);
        case 1: return FullCollapseHidingTheSelection(rng, s);
        case 2: return WholeTreeOverSelectedGroups(rng, s);
        case 3: return ManyRecordsInTwoOrders(rng, s);
        default: return AlwaysExpandedOffInABracket(rng, s);
        }
    }
    switch (pick) {
    case 0: return SelectionBelowAnOpenedGroup(rng, s);
    case 1: return UnsavedExpansionInABracket(rng, s);
    case 2: return InsertAfterAHidingWrite(rng, s);
    case 3: return RegroupingAndBackInABracket(rng, s);
    case 4: return DroppedInsertionBehindAnInsertedRecord(rng, s);
    case 5: return EveryRecordGoneInABracket(rng, s);
    case 6: return OwnGroupOutlivedInABracket(rng, s);
    default: return DeletedFocusBeforeAHiddenRecord(rng, s);
    }
}

} // namespace

// ---- calls as text -----------------------------------------------------------------

std::string Call::Text() const { return quelvo::test::CallText(*this, kNames); }

bool Call::Parse(const std::string& line, Call& call) { return quelvo::test::ParseCall(line, kNames, call); }

// ---- runs --------------------------------------------------------------------------

const char* ModeName(Mode mode)
{
    return mode == Mode::Provider ? "provider" : (mode == Mode::DataSet ? "data set" : "storage");
}

Finding RunCalls(const std::vector<Call>& calls, bool trace)
{
    const Mode mode = !calls.empty() && calls[0].kind == Kind::UseMode ? static_cast<Mode>(calls[0].a) : Mode::Storage;
    const int appends = !calls.empty() && calls[0].kind == Kind::UseMode ? calls[0].b : 0;
    if (trace) std::cout << "  mode " << ModeName(mode) << (appends ? ", the source appends at insert" : "") << (appends == 2 ? ", unreported" : "") << std::endl;
    auto owner = std::make_unique<Session>(mode, appends);
    int judged = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (trace) std::cout << "  " << i << ": " << calls[i].Text() << std::endl;
        if (trace) std::cout << "     " << owner->Raw() << std::endl;
        bool skipped = false;
        Finding f = owner->Step(static_cast<int>(i), calls[i], skipped);
        if (skipped) return {};
        if (owner->freed()) owner = std::make_unique<Session>(mode, appends);
        if (trace) {
            const View& v = owner->view();
            std::cout << "     rows:";
            for (std::size_t r = 0; r < v.ids.size(); ++r) std::cout << (static_cast<int>(r) == v.focusedRow ? " >" : " ") << v.ids[r];
            const Model& m = owner->model();
            std::cout << "  | edit " << static_cast<int>(m.edit) << " r" << m.editId << (m.pinnedLast ? " last" : " before r" + std::to_string(m.anchorId))
                      << " | records";
            for (const Record& r : m.records) std::cout << " r" << r.id;
            std::cout << " | selected";
            for (int i = 0; owner->lockCount() == 0 && i < owner->selectedCount(); ++i) std::cout << " " << owner->selectedRecord(i);
            std::cout << std::endl;
        }
        if (f && trace) std::cout << "     " << owner->Raw(true) << std::endl;
        if (f) return f;
        ++judged;
    }
    // A bracket left open is closed, so that its calls are judged too.
    for (int i = 0; i < owner->lockCount() + 3 && owner->lockCount() > 0; ++i) {
        bool skipped = false;
        if (Finding f = owner->Step(static_cast<int>(calls.size()), Call{Kind::EndUpdate}, skipped)) return f;
    }
    (void)judged;
    return {};
}

Finding Generate(std::uint64_t seed, int steps, std::vector<Call>& calls)
{
    std::mt19937_64 rng(seed);
    const Mode mode = ModeOfSeed(seed);
    // Half the provider seeds have a source that appends what it is asked
    // to insert, half of those leaving it unreported.
    const int appends = mode != Mode::Provider || (seed >> 2) % 2 == 0 ? 0 : 1 + static_cast<int>((seed >> 3) % 2);
    auto owner = std::make_unique<Session>(mode, appends);
    calls.clear();
    // The mode is the first call, so that a replay runs in it.
    calls.push_back(Call{Kind::UseMode, static_cast<int>(mode), appends});
    std::mt19937_64 plans(seed ^ 0x5eedfacecafef00dULL);
    std::deque<Call> planned;
    for (int i = 1; i < steps; ++i) {
        if (planned.empty())
            for (const Call& c : Recipe(plans, *owner)) planned.push_back(c);
        // A recipe whose next call cannot be made where the session now
        // stands is dropped.
        if (!planned.empty() && !owner->CanMake(planned.front())) planned.clear();
        if (planned.empty()) {
            calls.push_back(Pick(rng, *owner));
        } else {
            calls.push_back(planned.front());
            planned.pop_front();
        }
        bool skipped = false;
        if (Finding f = owner->Step(i, calls.back(), skipped)) return f;
        // A handler freed the controller: a fresh one goes on.
        if (owner->freed()) {
            owner = std::make_unique<Session>(mode, appends);
            planned.clear();
        }
    }
    while (owner->lockCount() > 0) {
        calls.push_back(Call{Kind::EndUpdate});
        bool skipped = false;
        if (Finding f = owner->Step(static_cast<int>(calls.size()) - 1, calls.back(), skipped)) return f;
    }
    return {};
}

std::vector<Call> Shrink(std::vector<Call> calls, const Finding& finding, std::chrono::seconds budget)
{
    // The mode stays.
    const std::size_t kept = !calls.empty() && calls[0].kind == Kind::UseMode ? 1 : 0;
    return quelvo::test::ShrinkCalls(
        std::move(calls), static_cast<std::size_t>(finding.step + 1), kept,
        [&](const std::vector<Call>& candidate) {
            const Finding f = RunCalls(candidate);
            return f && f.what == finding.what;
        },
        std::chrono::steady_clock::now() + budget);
}

Summary RunSeeds(std::uint64_t first, int seeds, int steps, std::chrono::seconds time, std::ostream& out, int dataSetSteps,
                 const std::set<std::uint64_t>& outOfBrackets)
{
    const bool inBrackets = gCallsInBrackets;
    quelvo::sys::FlagScope restore(gCallsInBrackets, inBrackets);
    Summary summary;
    const auto end = std::chrono::steady_clock::now() + time;
    std::set<std::string> seen;
    for (std::uint64_t seed = first; (seeds <= 0 || summary.seeds < seeds) && std::chrono::steady_clock::now() < end; ++seed) {
        gCallsInBrackets = inBrackets && !outOfBrackets.contains(seed);
        std::vector<Call> calls;
        const Finding f = Generate(seed, ModeOfSeed(seed) == Mode::DataSet && dataSetSteps > 0 ? dataSetSteps : steps, calls);
        ++summary.seeds;
        summary.calls += static_cast<long long>(calls.size());
        if (!f) continue;
        const std::string kind = std::string(ModeName(ModeOfSeed(seed))) + ":" + quelvo::test::FindingKind(f);
        std::ostringstream text;
        text << "seed " << seed << " (" << ModeName(ModeOfSeed(seed)) << "): " << f.detail << " after call " << f.step;
        if (seen.insert(kind).second) {
            // Shrinking stays within the time given, so that a finding
            // fails a bounded run in time.
            const auto left = std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
            const std::vector<Call> shortest = Shrink(calls, f, std::clamp(left, std::chrono::seconds(5), std::chrono::seconds(30)));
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

} // namespace dcmodel
