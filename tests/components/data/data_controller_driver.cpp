// The random programmer of the data controller. Every call is made on the
// controller and on the model; after it (outside update brackets) the
// controller's records, rows, groups, edit state and summaries must equal
// the model's, and its focus, selection and expansion must be where the
// call leaves them: a pick sets what was shown picked, and what a call
// does not touch stays on the same record or group.

#include "tests/components/data/data_controller_driver.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "components/data/cxDataConsts.h"
#include "components/data/cxDataFilter.h"
#include "tests/components/data/data_controller_fixture.h"
#include "tests/components/data/data_controller_model.h"
#include "tests/components/data/test_data_db_fixture.h"

namespace dcmodel {
namespace {

using hostlib::Variant;

const char* const kNames[] = {
    "AppendRecord", "InsertRecord", "DeleteRecord", "SetRecordCount", "SetValue", "Refresh",
    "Edit", "SetEditValue", "Post", "Cancel", "Insert", "Append",
    "Sort", "ClearSorting", "Group", "ClearGrouping", "Expand", "FullExpand", "FullCollapse",
    "Criterion", "FilterActive", "NullIgnore",
    "FocusRow", "FocusRecord", "MultiSelect", "SelectRow", "SelectRows", "SelectAll", "ClearSelection",
    "DeleteFocused", "DeleteSelection", "BeginUpdate", "EndUpdate",
    "SourceAppend", "SourceInsert", "SourceDelete", "SourceSet", "UseMode",
};
constexpr int kKinds = static_cast<int>(sizeof kNames / sizeof kNames[0]);

const std::string kRecordRange = "RecordIndex out of range";
const std::string kRowRange = "RowIndex out of range";

// A cell value from a call's argument: -1 is Null; the text item takes
// "a" + n.
Cell CellOf(int item, int value)
{
    if (value < 0) return Cell{};
    return item == kNumber ? Cell::Number(value) : Cell::Text(std::string(1, static_cast<char>('a' + value)));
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

// An application's source as the Parts have one written: its records carry
// an id, which is their handle and their record ID; it reports every change
// of its record list (the controller's own and those it makes itself) with
// DataChanged, while a changed value is the controller's to report.
class ModelSource : public TcxCustomDataSource {
public:
    struct Row {
        int id = 0;
        Cell cells[kItems];
    };

    TcxDataRecordHandle AppendRecord() override { return Add(Count()); }
    TcxDataRecordHandle InsertRecord(TcxDataRecordHandle before) override
    {
        const int at = IndexOf(before);
        return Add(at == -1 ? Count() : at);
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
    TcxDataRecordHandle Add(int at)
    {
        rows.insert(rows.begin() + at, Row{nextId++, {}});
        DataChanged();
        return nextId - 1;
    }
    int Count() const { return static_cast<int>(rows.size()); }

    std::vector<Row> rows;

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

    std::string Focused() const { return focusedRow < 0 ? "none" : ids[static_cast<std::size_t>(focusedRow)]; }
    int RowOf(const std::string& id) const
    {
        const auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
    }
};

// A prediction: "*" takes anything, "~" none or the first row.
struct Expect {
    std::string focus = "*";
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
};

// What holds after all of two calls.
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
    explicit Session(Mode mode) : mode_(mode)
    {
        model_.provider = mode != Mode::Storage;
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
    }

    // The finding of this call, if any; `skipped` when the call cannot be
    // judged where it stands (a call that needs the rows, inside a bracket).
    Finding Step(int step, const Call& call, bool& skipped);
    const Model& model() const { return model_; }
    Mode mode() const { return mode_; }
    const View& view() const { return view_; }
    int lockCount() const { return lock_; }
    int selectedCount() const { return ctl_->DataControllerInfo().GetSelectedCount(); }
    // The controller's own rows (level:record), focus and edited record.
    std::string Raw() const
    {
        std::string text = "controller:";
        for (int r = 0; r < ctl_->GetRowCount(); ++r) {
            const TcxRowInfo info = ctl_->GetRowInfo(r);
            text += (r == ctl_->GetFocusedRowIndex() ? " >" : " ") + std::to_string(info.Level) + ":" + std::to_string(info.RecordIndex);
        }
        text += " | editing " + std::to_string(ctl_->Provider().EditingRecordIndex());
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
    std::string CheckSelection(const Expect& expect, const View& before, const View& after) const;
    std::string CheckExpansion(const Expect& expect, const View& before, const View& after,
                               const std::vector<Group>& groups) const;

    void ModelPost();
    void ModelCancel();
    void ModelEdit(const View& before);
    bool ModelInsert(const View& before, bool append, Expect& expect);
    void AdoptInsert(const std::vector<int>& places);
    void ModelFocusMove(int targetRecordIndex);
    int FirstRowRecord(const std::vector<int>& rows) const;
    int LastRowRecord(const std::set<std::string>& expanded) const;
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
    int lock_ = 0;
    bool multiSelect_ = false;
};

// ---- observing -------------------------------------------------------------------

View Session::Observe(std::string* error) const
{
    View v;
    const std::vector<Group> groups = model_.Groups(model_.Rows());
    const int rows = ctl_->GetRowCount();
    int row = 0;
    std::function<void(const Group&)> walk = [&](const Group& g) {
        if (row >= rows) return;
        if (error && error->empty() && row < rows && ctl_->GetRowInfo(row).Level >= static_cast<int>(model_.grouping.size()))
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
                if (row >= rows) return;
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

// ---- the model's side of a call ------------------------------------------------

void Session::ModelPost()
{
    if (model_.edit == EditKind::None) return;
    if (model_.edit == EditKind::Inserting && !model_.modified) {
        const int index = model_.EditIndex();
        model_.EndEdit();
        model_.Delete(index, index);
        return;
    }
    model_.EndEdit();
}

void Session::ModelCancel()
{
    if (model_.edit == EditKind::None) return;
    const int index = model_.EditIndex();
    const bool inserting = model_.edit == EditKind::Inserting;
    model_.EndEdit();
    if (inserting)
        model_.Delete(index, index);
    else
        model_.records[static_cast<std::size_t>(index)] = model_.saved;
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
    if (before.focusedRow != -1 && before.Focused()[0] == 'g') {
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
    if (focusedRecord != -1 && !std::count(shown.begin(), shown.end(), focusedRecord)) {
        focusedRecord = -1;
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
    const int base = append ? LastRowRecord(posted ? JoinedKeys(before.expanded) : before.expanded) : std::max(focusedRecord, 0);
    model_.EndEdit();
    std::vector<Cell> groupValues;
    for (int item : model_.grouping)
        groupValues.push_back(base >= 0 && base < model_.Count() ? model_.At(base).cells[item] : Cell{});
    const int index = append ? model_.Count() : std::min(base, model_.Count());
    model_.editId = model_.NewRecord(index);
    model_.edit = EditKind::Inserting;
    model_.modified = false;
    model_.pinnedLast = append || index + 1 >= model_.Count();
    model_.anchorId = model_.pinnedLast ? -1 : model_.At(index + 1).id;
    for (std::size_t i = 0; i < model_.grouping.size(); ++i) model_.SetCell(index, model_.grouping[i], groupValues[i]);
    return true;
}

void Session::AdoptInsert(const std::vector<int>& places)
{
    const int index = ctl_->Provider().EditingRecordIndex();
    if (model_.edit != EditKind::Inserting || index < 0 || index >= model_.Count()) return;
    if (!places.empty() && std::find(places.begin(), places.end(), index) == places.end()) return;
    Record record = model_.At(model_.EditIndex());
    model_.records.erase(model_.records.begin() + model_.EditIndex());
    for (int item = 0; item < kItems; ++item) {
        const Variant v = ctl_->GetValue(index, item);
        record.cells[item] = v.IsNull() ? Cell{} : (item == kNumber ? Cell::Number(v.AsInteger()) : Cell::Text(v.AsString()));
    }
    record.written = model_.provider || !model_.grouping.empty();
    model_.records.insert(model_.records.begin() + index, record);
    model_.pinnedLast = index + 1 >= model_.Count();
    model_.anchorId = model_.pinnedLast ? -1 : model_.At(index + 1).id;
}

// The record of the first row: a group row's first record.
int Session::FirstRowRecord(const std::vector<int>& rows) const
{
    if (model_.grouping.empty()) return rows.front();
    const std::vector<Group> groups = model_.Groups(rows);
    const Group* g = &groups.front();
    while (!g->children.empty()) g = &g->children.front();
    return g->records.front();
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
        // The data set's insert state starts the controller's own insertion,
        // which clears the selection: appending too, as the data set is not
        // at its end while it appends (it would be on the host library).
        // Inside the controller's update the data set's change is only read
        // when the update ends.
        if (mode_ == Mode::DataSet && lock_ == 0) expect.selected.clear();
        m.NewRecord(m.Count());
        m.SourceChanged();
        reload();
        break;
    case Kind::InsertRecord:
    case Kind::SourceInsert:
        if (call.kind == Kind::SourceInsert && !m.provider) break;
        if (call.a < 0 || call.a > m.Count()) return kRecordRange;
        if (mode_ == Mode::DataSet && lock_ == 0) expect.selected.clear();
        m.NewRecord(call.a);
        m.SourceChanged();
        reload();
        break;
    case Kind::SourceDelete:
        if (!m.provider || call.a < 0 || call.a >= m.Count()) break;
        m.Delete(call.a, call.a);
        reload();
        break;
    case Kind::SourceSet:
        if (!m.provider || call.a < 0 || call.a >= m.Count()) break;
        m.SetCell(call.a, call.b, CellOf(call.b, call.c));
        m.SourceChanged();
        reload();
        break;
    case Kind::UseMode: break;
    case Kind::DeleteRecord:
        if (call.a < 0 || call.a >= m.Count()) return kRecordRange;
        if (RecordId(call.a) == focused) expect.focus = "*";
        m.Delete(call.a, call.a);
        reload();
        break;
    case Kind::SetRecordCount: {
        const int n = std::max(call.a, 0);
        if (n != m.Count()) {
            m.SourceChanged();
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
        break;
    case Kind::Refresh: break;
    case Kind::Edit: ModelEdit(before); break;
    case Kind::SetEditValue: {
        if (m.edit == EditKind::None) {
            if (before.focusedRow == -1) return kRecordRange;
            ModelEdit(before);
        }
        m.SetCell(m.EditIndex(), call.a, CellOf(call.a, call.b));
        m.modified = true;
        break;
    }
    case Kind::Post: ModelPost(); break;
    case Kind::Cancel:
        if (m.edit == EditKind::Inserting) expect.focus = "*";
        ModelCancel();
        break;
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
        ModelPost();
        if (call.b == 0)
            std::erase_if(m.sorting, [&](const SortEntry& e) { return e.item == call.a; });
        else if (present)
            for (SortEntry& e : m.sorting) e.descending = e.item == call.a ? call.b == 2 : e.descending;
        else
            m.sorting.push_back({call.a, call.b == 2});
        break;
    }
    case Kind::ClearSorting:
        if (m.sorting.empty()) break;
        ModelPost();
        m.sorting.clear();
        break;
    case Kind::Group: {
        const auto it = std::find(m.grouping.begin(), m.grouping.end(), call.a);
        const int current = it == m.grouping.end() ? -1 : static_cast<int>(it - m.grouping.begin());
        if (current == call.b || (current == -1 && call.b < 0)) break;
        ModelPost();
        const std::vector<int> old = m.grouping;
        if (current != -1) m.grouping.erase(m.grouping.begin() + current);
        if (call.b >= 0)
            m.grouping.insert(m.grouping.begin() + std::min(call.b, static_cast<int>(m.grouping.size())), call.a);
        if (m.grouping == old || lock_ > 0) break;
        expect.selected.clear();
        expect.mustExpand.clear();
        if (expect.focus[0] != 'r') expect.focus = "*";
        return {};
    }
    case Kind::ClearGrouping:
        if (m.grouping.empty()) break;
        ModelPost();
        m.grouping.clear();
        if (lock_ > 0) break;
        expect.selected.clear();
        expect.mustExpand.clear();
        return {};
    case Kind::Expand: {
        if (call.a < 0 || call.a >= rows) return kRowRange;
        const std::string& id = before.ids[static_cast<std::size_t>(call.a)];
        if (m.grouping.empty() || id[0] != 'g') break;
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
        if (m.grouping.empty()) break;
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
        const int count = m.Count();
        ModelFocusMove(record);
        // The move dropped an untouched new record through the source, which
        // reloads: the picked row's number then names what it names now.
        expect.focus = m.provider && m.Count() != count ? "*" : id;
        break;
    }
    case Kind::FocusRecord: {
        if (call.a != -1 && (call.a < 0 || call.a >= m.Count())) return kRecordRange;
        const std::vector<int> shown = m.Rows();
        const bool passes = call.a != -1 && std::count(shown.begin(), shown.end(), call.a) > 0;
        const std::string id = passes ? RecordId(call.a) : "none";
        if (id == focused) break;
        if (!passes && before.focusedRow == -1) break;
        const int editId = m.edit == EditKind::None ? -1 : m.editId;
        const int count = m.Count();
        ModelFocusMove(passes ? call.a : -1);
        expect.focus = m.provider && m.Count() != count ? "*" : id;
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
        // The focus goes to the record of the nearest row, when that stays.
        expect.focus = "*";
        expect.mayPost = true;
        if (before.focusedRow != -1) {
            const int f = before.focusedRow;
            const bool keepFocused = multiSelect_ && call.kind == Kind::DeleteSelection &&
                                     !before.selected.count(before.ids[static_cast<std::size_t>(f)]);
            const int nearestRecord = before.records[static_cast<std::size_t>(keepFocused ? f : NearestRow(before, f))];
            if (!std::count(doomed.begin(), doomed.end(), nearestRecord)) expect.focus = RecordId(nearestRecord);
        }
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) m.Delete(*it, *it);
        if (multiSelect_) expect.selected.clear();
        if (expect.focus != "*") {
            expect.mayPost = false;
            if (m.edit != EditKind::None && expect.focus != "r" + std::to_string(m.editId)) ModelPost();
        }
        break;
    }
    case Kind::BeginUpdate:
    case Kind::EndUpdate: break;
    }
    return {};
}

// Posting the focused record hides it under the filter: the first row takes
// the focus, which the new order then moves anywhere.
void RelaxAfterPostedAway(const Call& call, const Model& m, const std::string& focused, Expect& expect)
{
    if (call.kind != Kind::Sort && call.kind != Kind::ClearSorting && call.kind != Kind::Group && call.kind != Kind::ClearGrouping)
        return;
    if (focused.empty() || focused[0] != 'r') return;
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
    if (want == "*" || (want == "~" && expect.looseGroups)) return {};
    if (want == "~") return got == "none" || row == 0 ? std::string() : "focus on " + got + ", not none";
    if (want == "reload") want = ReloadedFocus(expect, after);
    if (want == "*" || (want == "~" && expect.looseGroups)) return {};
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
    if (want == "~" && expect.looseGroups) return {};
    if (want == "~") return got == "none" || row == 0 ? std::string() : "focus on " + got + ", not none";
    if (want[0] == 'g' && !Visible(want, after)) return {};
    return got == want ? std::string() : "focus on " + got + ", not " + want;
}

// Where a reload leaves the focus: on the record index it had, in a row of
// the same kind (its own row, or its group's row while that still starts
// with it); none, or the first row, when the index is gone or filtered out.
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
    const std::vector<int> rows = model_.Rows();
    if (f >= model_.Count() || !std::count(rows.begin(), rows.end(), f)) return "~";
    return groupRow ? "*" : RecordId(f);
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
    // What was selected stays selected while it is shown; nothing else
    // joins it.
    std::set<std::string> want;
    for (const std::string& id : expect.selected)
        if (Visible(id, after) && !(expect.looseGroups && id[0] == 'g')) want.insert(id);
    std::set<std::string> got = after.selected;
    if (expect.looseGroups) std::erase_if(got, [](const std::string& id) { return id[0] == 'g'; });
    if (want == got) return {};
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
    if (groups.empty() || expect.looseGroups) return {};
    std::function<bool(const std::vector<Group>&)> allExpanded = [&](const std::vector<Group>& gs) {
        for (const Group& g : gs)
            if (!after.expanded.count(g.key) || !allExpanded(g.children)) return false;
        return true;
    };
    if (expect.allExpanded && !allExpanded(groups)) return "not every group expanded";
    if (expect.allCollapsed && (!after.expanded.empty() || after.ids.size() != groups.size()))
        return "not every group collapsed";
    std::set<std::string> keys;
    std::function<void(const std::vector<Group>&)> collect = [&](const std::vector<Group>& gs) {
        for (const Group& g : gs) {
            keys.insert(g.key);
            collect(g.children);
        }
    };
    collect(groups);
    for (const std::string& key : expect.mustExpand)
        if (keys.count(key) && !after.expanded.count(key)) return "group " + key + " no longer expanded";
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

Finding Session::Step(int step, const Call& call, bool& skipped)
{
    skipped = lock_ > 0 && NeedsRows(call.kind);
    if (skipped) return {};
    const bool wasLocked = lock_ > 0;
    const View before = wasLocked ? bracketStart_ : view_;
    if (call.kind == Kind::BeginUpdate && lock_++ == 0) {
        bracketStart_ = view_;
        bracketGrouping_ = model_.grouping;
    }
    if (call.kind == Kind::EndUpdate && lock_ > 0) --lock_;
    Expect expect;
    const bool editingGrouped = model_.edit != EditKind::None && !model_.grouping.empty();
    const std::string predicted = ApplyToModel(call, before, expect);
    RelaxAfterPostedAway(call, model_, before.Focused(), expect);
    expect.looseGroups = expect.looseGroups || editingGrouped;
    // The data set's own insert and edit run through the controller's
    // editing record, pinned where it started while the data set writes
    // it: as with an edit of the controller's, groups it split may join
    // keeping either half's state.
    if (mode_ == Mode::DataSet && !model_.grouping.empty() &&
        (call.kind == Kind::SourceAppend || call.kind == Kind::SourceInsert || call.kind == Kind::SourceSet))
        expect.looseGroups = true;
    // Deleting every record ends every group, also when a new record then
    // forms one of the same value.
    if (model_.Count() == 0) expect.selected.clear();
    // The calls of a bracket are judged together when it closes.
    if (wasLocked || lock_ > 0) {
        if (wasLocked) Merge(bracketExpect_, expect);
        else bracketExpect_ = expect;
        expect = bracketExpect_;
        // A bracket that changed the grouping leaves no group selected or
        // expanded as it was.
        if (lock_ == 0 && model_.grouping != bracketGrouping_) {
            expect.selected.clear();
            expect.mustExpand.clear();
            if (expect.focus[0] == 'g') expect.focus = "*";
        }
    }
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
    if (expect.mayPost && model_.edit != EditKind::None && !ctl_->GetIsEditing()) ModelPost();
    if (expect.adoptInsert) AdoptInsert(expect.insertPlaces);
    if (lock_ > 0) return {};
    View after;
    std::string error;
    try {
        error = Check(expect, before, after);
    } catch (const std::exception& e) {
        error = std::string("check raised: ") + e.what();
    }
    if (!error.empty()) return {step, error.substr(0, error.find(':')), error};
    view_ = after;
    return {};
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
    case Kind::DeleteFocused: case Kind::DeleteSelection:
        return false;
    default: return true;
    }
}

Call Pick(std::mt19937_64& rng, const Session& s)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int records = s.model().Count();
    const int rows = static_cast<int>(s.view().ids.size());
    const auto record = [&] { return below(20) == 0 ? records + below(3) - 1 : below(std::max(records, 1)); };
    const auto row = [&] { return below(20) == 0 ? rows + below(3) - 1 : below(std::max(rows, 1)); };
    const auto value = [&] { return below(6) - 1; };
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
    };
    const Mode mode = s.mode();
    const auto weightOf = [mode](const std::pair<Kind, int>& w) {
        if (mode == Mode::DataSet) return DataSetCall(w.first) ? w.second : 0;
        return w.first >= Kind::SourceAppend && mode != Mode::Provider ? 0 : w.second;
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
        if (s.lockCount() > 0 && NeedsRows(kind)) continue;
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
        case Kind::Group: c.a = below(kItems); c.b = below(4) - 1; break;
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
        default: break;
        }
        return c;
    }
}

} // namespace

// ---- calls as text -----------------------------------------------------------------

std::string Call::Text() const
{
    return std::string(kNames[static_cast<int>(kind)]) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
}

bool Call::Parse(const std::string& line, Call& call)
{
    std::istringstream in(line);
    std::string name;
    if (!(in >> name)) return false;
    for (int k = 0; k < kKinds; ++k) {
        if (name != kNames[k]) continue;
        call = Call{static_cast<Kind>(k)};
        in >> call.a >> call.b >> call.c;
        return true;
    }
    return false;
}

// ---- runs --------------------------------------------------------------------------

const char* ModeName(Mode mode)
{
    return mode == Mode::Provider ? "provider" : (mode == Mode::DataSet ? "data set" : "storage");
}

Finding RunCalls(const std::vector<Call>& calls, bool trace)
{
    const Mode mode = !calls.empty() && calls[0].kind == Kind::UseMode ? static_cast<Mode>(calls[0].a) : Mode::Storage;
    if (trace) std::cout << "  mode " << ModeName(mode) << std::endl;
    Session session(mode);
    int judged = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (trace) std::cout << "  " << i << ": " << calls[i].Text() << std::endl;
        if (trace) std::cout << "     " << session.Raw() << std::endl;
        bool skipped = false;
        Finding f = session.Step(static_cast<int>(i), calls[i], skipped);
        if (skipped) return {};
        if (trace) {
            const View& v = session.view();
            std::cout << "     rows:";
            for (std::size_t r = 0; r < v.ids.size(); ++r) std::cout << (static_cast<int>(r) == v.focusedRow ? " >" : " ") << v.ids[r];
            const Model& m = session.model();
            std::cout << "  | edit " << static_cast<int>(m.edit) << " r" << m.editId << (m.pinnedLast ? " last" : " before r" + std::to_string(m.anchorId))
                      << " | records";
            for (const Record& r : m.records) std::cout << " r" << r.id;
            std::cout << " | selected";
            for (int i = 0; i < session.selectedCount(); ++i) std::cout << " " << session.selectedRecord(i);
            std::cout << std::endl;
        }
        if (f && trace) std::cout << "     " << session.Raw() << std::endl;
        if (f) return f;
        ++judged;
    }
    // A bracket left open is closed, so that its calls are judged too.
    for (int i = 0; i < session.lockCount() + 3 && session.lockCount() > 0; ++i) {
        bool skipped = false;
        if (Finding f = session.Step(static_cast<int>(calls.size()), Call{Kind::EndUpdate}, skipped)) return f;
    }
    (void)judged;
    return {};
}

Finding Generate(std::uint64_t seed, int steps, std::vector<Call>& calls)
{
    std::mt19937_64 rng(seed);
    const Mode mode = ModeOfSeed(seed);
    Session session(mode);
    calls.clear();
    // The mode is the first call, so that a replay runs in it.
    calls.push_back(Call{Kind::UseMode, static_cast<int>(mode)});
    for (int i = 1; i < steps; ++i) {
        calls.push_back(Pick(rng, session));
        bool skipped = false;
        if (Finding f = session.Step(i, calls.back(), skipped)) return f;
    }
    while (session.lockCount() > 0) {
        calls.push_back(Call{Kind::EndUpdate});
        bool skipped = false;
        if (Finding f = session.Step(static_cast<int>(calls.size()) - 1, calls.back(), skipped)) return f;
    }
    return {};
}

std::vector<Call> Shrink(std::vector<Call> calls, const Finding& finding, std::chrono::seconds budget)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    calls.resize(static_cast<std::size_t>(std::min<int>(finding.step + 1, static_cast<int>(calls.size()))));
    const auto same = [&](const std::vector<Call>& candidate) {
        const Finding f = RunCalls(candidate);
        return f && f.what == finding.what;
    };
    // Deleting runs of calls, long ones first, then single calls, until no
    // deletion keeps the finding; the mode stays.
    const std::size_t first = !calls.empty() && calls[0].kind == Kind::UseMode ? 1 : 0;
    for (std::size_t chunk = std::max<std::size_t>(calls.size() / 2, 1); chunk >= 1; chunk /= 2) {
        bool progress = true;
        while (progress && std::chrono::steady_clock::now() < end) {
            progress = false;
            for (std::size_t start = first; start + chunk <= calls.size() && std::chrono::steady_clock::now() < end;) {
                std::vector<Call> candidate = calls;
                candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(start),
                                candidate.begin() + static_cast<std::ptrdiff_t>(start + chunk));
                if (same(candidate)) {
                    calls = std::move(candidate);
                    progress = true;
                } else {
                    start += chunk;
                }
            }
        }
        if (chunk == 1) break;
    }
    return calls;
}

Summary RunSeeds(std::uint64_t first, int seeds, int steps, std::chrono::seconds time, std::ostream& out, int dataSetSteps)
{
    Summary summary;
    const auto end = std::chrono::steady_clock::now() + time;
    std::set<std::string> seen;
    for (std::uint64_t seed = first; (seeds <= 0 || summary.seeds < seeds) && std::chrono::steady_clock::now() < end; ++seed) {
        std::vector<Call> calls;
        const Finding f = Generate(seed, ModeOfSeed(seed) == Mode::DataSet && dataSetSteps > 0 ? dataSetSteps : steps, calls);
        ++summary.seeds;
        summary.calls += static_cast<long long>(calls.size());
        if (!f) continue;
        std::string kind = std::string(ModeName(ModeOfSeed(seed))) + ":" + f.what + ":";
        for (char ch : f.detail)
            if (!std::isdigit(static_cast<unsigned char>(ch))) kind += ch;
        std::ostringstream text;
        text << "seed " << seed << " (" << ModeName(ModeOfSeed(seed)) << "): " << f.detail << " after call " << f.step;
        if (seen.insert(kind).second) {
            const std::vector<Call> shortest = Shrink(calls, f, std::chrono::seconds(30));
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
