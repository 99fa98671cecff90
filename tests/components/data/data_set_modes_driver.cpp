// The data-set controller's random programmer in grid mode and in
// master-detail use. The models know only what an application programmer
// knows of the data set (its cursor, its states, where it inserts and
// appends, how a pending change settles before the cursor moves, and the
// window a link keeps: the window keeps its first record unless the cursor
// leaves it or the data ends before it is full) and what the controller
// promises: in grid mode the rows are the window's records and the focused
// row the cursor's; outside it every record in the data set's order, the
// focus on the cursor's record; a master's expanded detail shows the orders
// of its customer.

#include "tests/components/data/data_set_modes_driver.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include "tests/common/ModelCalls.h"
#include "tests/common/ModelShrink.h"
#include "tests/components/data/test_data_db_fixture.h"

namespace dsmodes {

namespace {

// Runs a call, then the checks after it; what either raises is a finding too.
template <typename Act, typename Check>
Finding ActAndCheck(int step, Act act, Check check)
{
    try {
        act();
    } catch (const std::exception& ex) {
        return {step, "exception", std::string("raised \"") + ex.what() + "\""};
    }
    std::string error;
    try {
        error = check();
    } catch (const std::exception& ex) {
        error = std::string("check raised: ") + ex.what();
    }
    if (!error.empty()) return {step, error.substr(0, error.find(':')), error};
    return {};
}

using hostlib::Variant;

const char* const kNames[] = {
    "GridMode", "BufferCount", "GotoFirst", "GotoLast", "GotoNext", "GotoPrev", "MoveBy", "Scroll", "FocusRow",
    "Edit", "SetEditValue", "Post", "Cancel", "Append", "Insert", "DeleteFocused",
    "DsAppend", "DsSet", "DsDelete", "DsMove", "FilterSelect",
    "FocusMaster", "Expand", "DetailFocus", "DetailSet", "DetailInsert", "DetailDelete",
    "MasterSet", "DeleteMaster", "OrdersAppend", "MasterSmart", "MasterInsert", "DsCancel",
    "KeyNav", "DetailSetFocus", "SmartRefresh",
};

// A value of the model: -1 is Null; a number, or a letter for text.
Variant NumberValue(int v) { return v < 0 ? Variant::Null() : Variant(v); }
Variant TextValue(int v) { return v < 0 ? Variant::Null() : Variant(std::string(1, static_cast<char>('a' + v))); }
Variant ItemValue(int item, int v) { return item == 0 ? NumberValue(v) : TextValue(v); }
std::string Show(const Variant& v) { return v.IsNull() ? "null" : v.AsString(); }

enum class Ed { None, Editing, Inserting };

// The number a grid session's new-record handler fills in.
constexpr int kDefaultNumber = 4;

// One record of a model data set: its ID (0 until it is posted) and values.
struct Rec {
    int id = 0;
    int v[2] = {-1, -1};
};

// A data set as the model sees it: records in order, the cursor, a pending
// change on the cursor's record.
struct DsModel {
    std::vector<Rec> recs;
    int cursor = 0;
    Ed edit = Ed::None;
    Rec saved;
    bool modified = false;
    // What smart refresh reads again alone: the IDs of the records each
    // post and each cancelled edit ended on, in order (an edit a delete
    // drops is not read again).
    std::vector<int> reads;

    int Count() const { return static_cast<int>(recs.size()); }
    void Clamp() { cursor = std::clamp(cursor, 0, std::max(0, Count() - 1)); }
    // An autoincrement key: one more than the largest stored.
    void Post()
    {
        if (edit == Ed::Inserting) {
            int largest = 0;
            for (const Rec& r : recs) largest = std::max(largest, r.id);
            recs[static_cast<std::size_t>(cursor)].id = largest + 1;
        }
        if (edit != Ed::None) reads.push_back(recs[static_cast<std::size_t>(cursor)].id);
        edit = Ed::None;
        modified = false;
    }
    void Cancel()
    {
        if (edit == Ed::Inserting) {
            recs.erase(recs.begin() + cursor);
            Clamp();
        } else if (edit == Ed::Editing) {
            recs[static_cast<std::size_t>(cursor)] = saved;
            reads.push_back(saved.id);
        }
        edit = Ed::None;
        modified = false;
    }
    // Before the cursor moves: a changed record is posted, an untouched
    // one dropped.
    void Settle()
    {
        if (edit == Ed::None) return;
        if (modified)
            Post();
        else
            Cancel();
    }
    void BeginEdit()
    {
        if (edit != Ed::None) return;
        if (recs.empty()) {
            NewRecord(0);
            return;
        }
        edit = Ed::Editing;
        saved = recs[static_cast<std::size_t>(cursor)];
        modified = false;
    }
    void NewRecord(int at)
    {
        recs.insert(recs.begin() + at, Rec{});
        cursor = at;
        edit = Ed::Inserting;
        modified = false;
    }
    void Delete()
    {
        if (edit == Ed::Inserting) {
            Cancel();
            return;
        }
        if (recs.empty()) return;
        edit = Ed::None;
        modified = false;
        recs.erase(recs.begin() + cursor);
        Clamp();
    }
    void Set(int item, int value)
    {
        recs[static_cast<std::size_t>(cursor)].v[item] = value;
        modified = true;
    }
};

hostlib::TDataSetState StateOf(Ed edit)
{
    return edit == Ed::Inserting ? hostlib::dsInsert : (edit == Ed::Editing ? hostlib::dsEdit : hostlib::dsBrowse);
}

// The data set stores what the model stores, its cursor on the model's.
std::string CheckDataSet(hostlib::TMemDataSet& ds, const DsModel& m, const char* name)
{
    const std::string what = name;
    if (ds.State() != StateOf(m.edit))
        return what + " state: the data set's is " + std::to_string(static_cast<int>(ds.State())) + ", the model's " + std::to_string(static_cast<int>(StateOf(m.edit)));
    if (ds.CursorCount() != m.Count())
        return what + " count: the data set has " + std::to_string(ds.CursorCount()) + " records, the model " + std::to_string(m.Count());
    if (m.Count() == 0) return {};
    if (ds.CursorIndex() != m.cursor)
        return what + " cursor: the data set's is on record " + std::to_string(ds.CursorIndex()) + ", the model's on " + std::to_string(m.cursor);
    const Rec& r = m.recs[static_cast<std::size_t>(m.cursor)];
    const Variant id = ds.FieldByName(ds.FieldDefs().Items(0)->Name)->Value();
    if (Show(id) != (r.id == 0 ? "null" : std::to_string(r.id)))
        return what + " cursor: the data set's is on ID " + Show(id) + ", the model's on " + std::to_string(r.id);
    return {};
}

// The record-changed events a controller sent in a call: each names a
// record by its index, which then held the record of this ID (-1: none).
using Events = std::vector<std::pair<int, int>>;

// The record-changed events against the model's IDs of the records read
// again alone, in order: empty when they match, else both lists.
std::string CheckEvents(const char* whose, const Events& got, const std::vector<int>& want)
{
    bool same = got.size() == want.size();
    for (std::size_t i = 0; same && i < got.size(); ++i) same = got[i].second == want[i];
    if (same) return {};
    std::string text = std::string("events: ") + whose + " sent record-changed events for records";
    for (const auto& [record, id] : got) text += " " + std::to_string(record) + "(r" + std::to_string(id) + ")";
    if (got.empty()) text += " none";
    text += ", the model's";
    for (const int id : want) text += " r" + std::to_string(id);
    return want.empty() ? text + " none" : text;
}

// A handler keeping each record-changed event with the ID its record then
// holds (in the item given).
TcxDataRecordChangedEvent KeepEvents(Events& events, int idItem)
{
    return TcxDataRecordChangedEvent::FromFunction([&events, idItem](TcxCustomDataController* c, int record, int) {
        const Variant id = record >= 0 && record < c->GetRecordCount() ? c->GetValue(record, idItem) : Variant::Null();
        events.emplace_back(record, id.IsNull() ? -1 : id.AsInteger());
    });
}

// ---- grid mode ------------------------------------------------------------------------------

class GridSession {
public:
    GridSession()
    {
        ds_->FieldDefs().Add("ID", hostlib::ftAutoInc);
        ds_->FieldDefs().Add("N", hostlib::ftInteger);
        ds_->FieldDefs().Add("T", hostlib::ftString, 4);
        ds_->Open();
        src_->SetDataSet(ds_.get());
        ctl_->AddColumn("N");
        ctl_->AddColumn("T");
        ctl_->AddColumn("ID");
        ctl_->SetKeyFieldNames("ID");
        ctl_->DataModeController().SetGridModeBufferCount(buffer_);
        ctl_->DataModeController().SetGridMode(true);
        ctl_->SetDataSource(src_.get());
        // The application's insert handlers: a new record's number starts
        // at a default, filled in once as the record begins.
        ctl_->OnBeforeInsert = TcxDataControllerNotifyEvent::FromFunction([this](TcxCustomDataController*) { ++handled_[0]; });
        ctl_->OnNewRecord = TcxDataControllerRecordEvent::FromFunction([this](TcxCustomDataController*, int) {
            ++handled_[1];
            ds_->FieldByName("N")->SetValue(NumberValue(kDefaultNumber));
        });
        ctl_->OnAfterInsert = TcxDataControllerNotifyEvent::FromFunction([this](TcxCustomDataController*) { ++handled_[2]; });
        // A control repaints its rows on a data or layout notice, one
        // record's row on a record notice.
        ctl_->OnUpdateControl = TcxUpdateControlEvent::FromFunction([this](TcxUpdateControlInfo* info) {
            if (hostlib::Is<TcxDataChangedInfo>(info) || hostlib::Is<TcxLayoutChangedInfo>(info)) redrawn_ = true;
            if (auto* r = hostlib::As<TcxUpdateRecordInfo>(info)) repainted_.insert(r->RecordIndex);
        });
        ctl_->OnRecordChanged = KeepEvents(gotChanged_, 2);
        painted_ = Shown();
    }

    Finding Step(int step, const Call& call);
    std::string Raw() const;
    int Rows() const { return ctl_->GetRowCount(); }
    const DsModel& model() const { return m_; }
    int buffer() const { return buffer_; }
    bool grid() const { return grid_; }
    bool smart() const { return smart_; }
    // An edit the filter keeps the record of: the controller's own, of a
    // record stored already or a new one, and begun since the window was
    // last read (reading it ends the controller's editing, not the data
    // set's).
    bool EditKept() const { return m_.edit != Ed::None && !editReloaded_; }

private:
    int LinkBuffer() const { return grid_ ? buffer_ : 1; }
    void Place();
    void Move(int distance);
    void Pick(int picked);
    void Predict(const Call& call);
    void Execute(const Call& call);
    void FilterSelected(int letter);
    std::string Check() const;
    std::vector<std::string> Shown() const;
    std::string CheckNotices();

    hostlib::ObjectPtr<hostlib::TMemDataSet> ds_ = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    hostlib::ObjectPtr<hostlib::TDataSource> src_ = hostlib::MakeObject<hostlib::TDataSource>(nullptr);
    hostlib::ObjectPtr<db_test::TestDBController> ctl_ = hostlib::MakeObject<db_test::TestDBController>(nullptr);
    // A filter over a selected window: what the selection and rows are
    // with the filter on and once it is off again, seen and foreseen.
    std::string filtered_;
    std::string filteredWant_;
    DsModel m_;
    int top_ = 0;  // the window's first record
    int buffer_ = 4;
    bool grid_ = true;
    bool editReloaded_ = false;
    // How often each insert handler ran (before, new record, after), and
    // how many new records the controller began and the data set appended
    // itself (its insert runs the before and after handlers, not the
    // controller's new-record one).
    int handled_[3] = {0, 0, 0};
    int begun_ = 0;
    int appended_ = 0;
    // The rows as the control last painted them, and whether a notice
    // told it to paint them again since.
    std::vector<std::string> painted_;
    bool redrawn_ = false;
    std::set<int> repainted_;
    // Smart refresh asked for; the call's record-changed events and the
    // model's. Grid mode reads its window again on every change, and so
    // does loading every record without smart refresh: no event names a
    // record. Smart refresh reads a record posted or an edit cancelled
    // again alone (a record deleted or a new one dropped names none).
    bool smart_ = false;
    Events gotChanged_;
    std::vector<int> wantChanged_;
};

// The window keeps its first record while the cursor stays in it and the
// data fills it; else it moves as little as it must.
void GridSession::Place()
{
    const int size = LinkBuffer();
    top_ = std::min(top_, std::max(0, m_.Count() - size));
    if (m_.cursor < top_)
        top_ = m_.cursor;
    else if (m_.cursor >= top_ + size)
        top_ = m_.cursor - size + 1;
    top_ = std::max(0, top_);
}

// The data set's MoveBy: the pending change settles first.
void GridSession::Move(int distance)
{
    m_.Settle();
    Place();
    m_.cursor += distance;
    m_.Clamp();
    Place();
}

// The focus goes to the record a row showed, whatever settling the change
// on the cursor's record moves; nothing when that is the cursor's.
void GridSession::Pick(int picked)
{
    if (m_.Count() == 0 || picked == m_.cursor) return;
    const bool dropped = m_.edit == Ed::Inserting && !m_.modified;
    const int target = dropped && picked > m_.cursor ? picked - 1 : picked;
    m_.Settle();
    Place();
    m_.cursor = target;
    Place();
}

void GridSession::Predict(const Call& call)
{
    DsModel& m = m_;
    const int n = m.Count();
    const int shown = grid_ ? std::min(buffer_, n - top_) : n;
    const int focused = n == 0 ? -1 : (grid_ ? m.cursor - top_ : m.cursor);
    switch (call.kind) {
    case Kind::GridMode:
        // Loading every record walks the data set: a pending change
        // settles first.
        if (grid_ && call.a == 0) m.Settle();
        grid_ = call.a != 0;
        Place();
        break;
    case Kind::BufferCount:
        buffer_ = call.a;
        Place();
        break;
    case Kind::SmartRefresh: smart_ = call.a != 0; break;
    case Kind::GotoFirst:
    case Kind::GotoLast: {
        // Outside grid mode these focus the first or last row: nothing
        // when it is focused already.
        const int target = call.kind == Kind::GotoFirst ? 0 : n - 1;
        if (!grid_) {
            Pick(target);
            break;
        }
        m.Settle();
        Place();
        m.cursor = call.kind == Kind::GotoFirst ? 0 : m.Count() - 1;
        m.Clamp();
        Place();
        break;
    }
    case Kind::GotoNext:
    case Kind::GotoPrev:
    case Kind::MoveBy: {
        const int distance = call.kind == Kind::GotoNext ? 1 : (call.kind == Kind::GotoPrev ? -1 : call.a);
        // Outside grid mode the focus moves by rows: no row past the ends,
        // and the data set moves (settling its change) only to another
        // record.
        if (!grid_)
            Pick(std::clamp(m.cursor + distance, 0, std::max(0, n - 1)));
        else
            Move(distance);
        break;
    }
    case Kind::Scroll: {
        // The window scrolls by the distance: the cursor goes to its new
        // first record, or its new last one.
        if (!grid_ || call.a == 0) break;
        const int active = m.cursor - top_;
        Move(call.a < 0 ? call.a - active : call.a + shown - active - 1);
        break;
    }
    case Kind::FocusRow: {
        // A row past the last is the last; no row is refused while the
        // data set follows the focus.
        const int row = std::min(call.a, shown - 1);
        if (row == focused || row < 0) break;
        Pick((grid_ ? top_ : 0) + row);
        break;
    }
    case Kind::Edit:
    case Kind::SetEditValue:
        // An edit of no record begins a new one: a value through the
        // controller's handlers, Edit through the data set's insert alone.
        if (m.edit == Ed::None && m.recs.empty()) {
            m.BeginEdit();
            if (call.kind == Kind::SetEditValue) {
                m.Set(0, kDefaultNumber);
                ++begun_;
            } else {
                ++appended_;
            }
        }
        m.BeginEdit();
        if (call.kind == Kind::SetEditValue) m.Set(call.a, call.b);
        Place();
        break;
    case Kind::Post: m.Post(); Place(); break;
    case Kind::Cancel: m.Cancel(); Place(); break;
    case Kind::Append:
    case Kind::Insert:
        m.Settle();
        Place();
        m.NewRecord(call.kind == Kind::Append ? m.Count() : std::clamp(m.cursor, 0, m.Count()));
        // The default is a change of the new record's: a move posts it.
        m.Set(0, kDefaultNumber);
        ++begun_;
        Place();
        break;
    case Kind::DeleteFocused:
    case Kind::DsDelete:
        m.Delete();
        Place();
        break;
    case Kind::DsAppend:
        m.Settle();
        Place();
        m.NewRecord(m.Count());
        ++appended_;
        m.Set(0, call.a);
        m.Set(1, call.b);
        m.Post();
        Place();
        break;
    case Kind::DsSet:
        m.BeginEdit();
        m.Set(call.a, call.b);
        m.Post();
        Place();
        break;
    case Kind::FilterSelect: {
        // Every row selected, then only the window's records with the
        // text the filter asks stay shown and selected, also once it is
        // off; a record being edited stays whatever its text.
        std::string ids;
        for (int r = top_; r < std::min(top_ + buffer_, n); ++r) {
            const Rec& rec = m.recs[static_cast<std::size_t>(r)];
            if (rec.v[1] == call.a || (r == m.cursor && EditKept()))
                ids += " " + (rec.id == 0 ? std::string("null") : std::to_string(rec.id));
        }
        filteredWant_ = "rows" + ids + ", selected" + ids + ", then selected" + ids;
        break;
    }
    case Kind::DsMove:
        if (call.a == 0 || call.a == 1) {
            m.Settle();
            Place();
            m.cursor = call.a == 0 ? 0 : m.Count() - 1;
            m.Clamp();
            Place();
        } else if (call.b != 0) {
            Move(call.b);
        } else {
            m.Settle();
            Place();
        }
        break;
    default: break;
    }
}

void GridSession::Execute(const Call& call)
{
    db_test::TestDBController& c = *ctl_;
    hostlib::TMemDataSet& ds = *ds_;
    switch (call.kind) {
    case Kind::GridMode: c.DataModeController().SetGridMode(call.a != 0); break;
    case Kind::BufferCount: c.DataModeController().SetGridModeBufferCount(call.a); break;
    case Kind::SmartRefresh: c.DataModeController().SetSmartRefresh(call.a != 0); break;
    case Kind::GotoFirst: c.GotoFirst(); break;
    case Kind::GotoLast: c.GotoLast(); break;
    case Kind::GotoNext: c.GotoNext(); break;
    case Kind::GotoPrev: c.GotoPrev(); break;
    case Kind::MoveBy: c.MoveBy(call.a); break;
    case Kind::Scroll: c.Scroll(call.a); break;
    case Kind::FocusRow: c.ChangeFocusedRowIndex(call.a); break;
    case Kind::Edit: c.Edit(); break;
    case Kind::SetEditValue: c.SetEditValue(call.a, ItemValue(call.a, call.b), evsValue); break;
    case Kind::Post: c.Post(); break;
    case Kind::Cancel: c.Cancel(); break;
    case Kind::Append: c.Append(); break;
    case Kind::Insert: c.Insert(); break;
    case Kind::DeleteFocused: c.DeleteFocused(); break;
    case Kind::DsAppend:
        ds.Append();
        ds.FieldByName("N")->SetValue(NumberValue(call.a));
        ds.FieldByName("T")->SetValue(TextValue(call.b));
        ds.Post();
        break;
    case Kind::DsSet:
        ds.Edit();
        ds.FieldByName(call.a == 0 ? "N" : "T")->SetValue(ItemValue(call.a, call.b));
        ds.Post();
        break;
    case Kind::DsDelete: ds.Delete(); break;
    case Kind::FilterSelect: FilterSelected(call.a); break;
    case Kind::DsMove:
        if (call.a == 0) ds.First();
        else if (call.a == 1) ds.Last();
        else ds.MoveBy(call.b);
        break;
    default: break;
    }
}

// The application selects every row in multi-select mode, filters the
// rows by the first letter of their text, takes the filter off and clears
// the selection again.
void GridSession::FilterSelected(int letter)
{
    db_test::TestDBController& c = *ctl_;
    const auto ids = [&c](bool selected) {
        std::string text;
        for (int row = 0; row < c.GetRowCount(); ++row)
            if (!selected || c.IsRowSelected(row)) text += " " + Show(c.GetValue(c.GetRowInfo(row).RecordIndex, 2));
        return text;
    };
    c.SetMultiSelect(true);
    for (int row = 0; row < c.GetRowCount(); ++row) c.ChangeRowSelection(row, true);
    c.SetIncrementalFilter(1, std::string(1, static_cast<char>('a' + letter)));
    filtered_ = "rows" + ids(false) + ", selected" + ids(true);
    c.ResetIncrementalFilter();
    filtered_ += ", then selected" + ids(true);
    c.ClearSelection();
    c.SetMultiSelect(false);
}

std::string GridSession::Check() const
{
    if (!filteredWant_.empty() && filtered_ != filteredWant_) return "filtered selection: " + filtered_ + "; the model " + filteredWant_;
    if (handled_[0] != begun_ + appended_ || handled_[1] != begun_ || handled_[2] != begun_ + appended_)
            return "insert handlers: ran " + std::to_string(handled_[0]) + ", " + std::to_string(handled_[1]) + ", " +
                   std::to_string(handled_[2]) + " times for " + std::to_string(begun_) + " new records and " + std::to_string(appended_) + " the data set's";
    if (std::string s = CheckDataSet(*ds_, m_, "data set"); !s.empty()) return s;
    const int n = m_.Count();
    const int first = grid_ ? top_ : 0;
    const int count = grid_ ? std::clamp(n - top_, 0, buffer_) : n;
    const std::string where = grid_ ? " (window from record " + std::to_string(top_) + " of " + std::to_string(n) + ")" : "";
    if (ctl_->GetRecordCount() != count)
        return "records: the controller has " + std::to_string(ctl_->GetRecordCount()) + ", the model " + std::to_string(count) + where;
    if (ctl_->GetRowCount() != count)
        return "rows: the controller shows " + std::to_string(ctl_->GetRowCount()) + ", the model " + std::to_string(count) + where;
    for (int row = 0; row < count; ++row) {
        const int record = ctl_->GetRowInfo(row).RecordIndex;
        if (record != row) return "rows: row " + std::to_string(row) + " shows record " + std::to_string(record);
        const Rec& r = m_.recs[static_cast<std::size_t>(first + row)];
        const std::string want = (r.id == 0 ? std::string("null") : std::to_string(r.id)) + " " + Show(NumberValue(r.v[0])) + " " + Show(TextValue(r.v[1]));
        const std::string got = Show(ctl_->GetValue(record, 2)) + " " + Show(ctl_->GetValue(record, 0)) + " " + Show(ctl_->GetValue(record, 1));
        if (got != want) return "values: row " + std::to_string(row) + " shows " + got + ", the model " + want + where;
    }
    const int focused = n == 0 ? -1 : m_.cursor - first;
    if (ctl_->GetFocusedRowIndex() != focused)
        return "focus: the controller's is on row " + std::to_string(ctl_->GetFocusedRowIndex()) + ", the model's on " + std::to_string(focused) + where;
    return {};
}

// The rows' values as the controller gives them to its control.
std::vector<std::string> GridSession::Shown() const
{
    std::vector<std::string> rows;
    for (int row = 0; row < ctl_->GetRowCount(); ++row) {
        const int record = ctl_->GetRowInfo(row).RecordIndex;
        rows.push_back(Show(ctl_->GetValue(record, 2)) + " " + Show(ctl_->GetValue(record, 0)) + " " + Show(ctl_->GetValue(record, 1)));
    }
    return rows;
}

// A control that shows other values than it painted was told to paint
// them again: else it keeps showing what the window held before.
std::string GridSession::CheckNotices()
{
    const std::vector<std::string> shown = Shown();
    const bool repainted = redrawn_ || [&] {
        if (shown.size() != painted_.size()) return false;
        for (std::size_t row = 0; row < shown.size(); ++row)
            if (shown[row] != painted_[row] && !repainted_.count(ctl_->GetRowInfo(static_cast<int>(row)).RecordIndex)) return false;
        return true;
    }();
    if (!repainted) {
        std::string text = "notices: the rows changed from";
        for (const std::string& row : painted_) text += " [" + row + "]";
        text += " to";
        for (const std::string& row : shown) text += " [" + row + "]";
        return text + " without a data or layout notice";
    }
    painted_ = shown;
    return {};
}

Finding GridSession::Step(int step, const Call& call)
{
    // A shortened list may change a record where none is left.
    if ((call.kind == Kind::DsSet || call.kind == Kind::DsDelete) && m_.Count() == 0) return {};
    // The filter keeps the focused record: its text is the one asked, or
    // the controller edits it.
    if (call.kind == Kind::FilterSelect &&
        (!grid_ || m_.Count() == 0 || (!EditKept() && (m_.edit != Ed::None || m_.recs[static_cast<std::size_t>(m_.cursor)].v[1] != call.a))))
        return {};
    if (m_.edit == Ed::None) editReloaded_ = false;
    if ((call.kind == Kind::BufferCount || call.kind == Kind::GridMode) && m_.edit != Ed::None) editReloaded_ = true;
    // A value the controller sets takes the record back as its own edit.
    if (call.kind == Kind::SetEditValue) editReloaded_ = false;
    filtered_.clear();
    filteredWant_.clear();
    m_.reads.clear();
    // (Leaving grid mode, the change it settles is read with every record.)
    const bool alone = smart_ && !grid_;
    Predict(call);
    wantChanged_ = alone ? m_.reads : std::vector<int>{};
    gotChanged_.clear();
    redrawn_ = false;
    repainted_.clear();
    return ActAndCheck(step, [&] { Execute(call); }, [&] {
        std::string error = Check();
        if (error.empty()) error = CheckEvents("the controller", gotChanged_, wantChanged_);
        return error.empty() ? CheckNotices() : error;
    });
}

std::string GridSession::Raw() const
{
    std::string text = "controller:";
    for (int r = 0; r < ctl_->GetRecordCount(); ++r)
        text += (r == ctl_->GetFocusedRecordIndex() ? " >" : " ") + Show(ctl_->GetValue(r, 2));
    text += " | data set cursor " + std::to_string(ds_->CursorIndex()) + " of " + std::to_string(ds_->CursorCount()) +
            " state " + std::to_string(static_cast<int>(ds_->State())) + " | model top " + std::to_string(top_) + " cursor " +
            std::to_string(m_.cursor) + " ids";
    for (const Rec& r : m_.recs) text += " " + std::to_string(r.id);
    return text;
}

Call PickGrid(std::mt19937_64& rng, const GridSession& s, int step)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto value = [&] { return below(6) - 1; };
    const int records = s.model().Count();
    if (step == 0) return Call{Kind::BufferCount, 2 + below(5)};
    if (step <= 8) return Call{Kind::DsAppend, value(), value()};
    static const std::pair<Kind, int> weights[] = {
        {Kind::GridMode, 1}, {Kind::BufferCount, 1}, {Kind::GotoFirst, 2}, {Kind::GotoLast, 2}, {Kind::GotoNext, 5},
        {Kind::GotoPrev, 4}, {Kind::MoveBy, 4}, {Kind::Scroll, 4}, {Kind::FocusRow, 6}, {Kind::Edit, 3},
        {Kind::SetEditValue, 6}, {Kind::Post, 3}, {Kind::Cancel, 2}, {Kind::Append, 3}, {Kind::Insert, 3},
        {Kind::DeleteFocused, 3}, {Kind::DsAppend, 3}, {Kind::DsSet, 3}, {Kind::DsDelete, 2}, {Kind::DsMove, 5},
        {Kind::FilterSelect, 2}, {Kind::SmartRefresh, 1},
    };
    const int total = quelvo::test::TotalWeight(weights);
    for (;;) {
        const Kind kind = quelvo::test::WeightedKind(weights, below(total));
        if ((kind == Kind::Append || kind == Kind::Insert || kind == Kind::DsAppend) && records > 24) continue;
        if ((kind == Kind::DsSet || kind == Kind::DsDelete) && records == 0) continue;
        if (kind == Kind::GridMode && s.grid() == (step % 3 != 0)) continue;
        if (kind == Kind::FilterSelect && (!s.grid() || records == 0 || (s.model().edit != Ed::None && !s.EditKept()))) continue;
        Call c{kind};
        const int reach = s.buffer() + 3;
        switch (kind) {
        case Kind::GridMode: c.a = s.grid() ? 0 : 1; break;
        case Kind::BufferCount: c.a = 1 + below(7); break;
        case Kind::SmartRefresh: c.a = s.smart() ? 0 : 1; break;
        case Kind::MoveBy: c.a = below(2 * reach + 1) - reach; break;
        case Kind::Scroll: c.a = below(2) ? 1 + below(reach) : -1 - below(reach); break;
        case Kind::FocusRow: c.a = below(s.Rows() + 1) - 1; break;
        case Kind::SetEditValue: c.a = below(2); c.b = value(); break;
        case Kind::DsAppend: c.a = value(); c.b = value(); break;
        case Kind::DsSet: c.a = below(2); c.b = value(); break;
        case Kind::DsMove: c.a = below(3); c.b = below(2 * reach + 1) - reach; break;
        case Kind::FilterSelect: {
            // With a change pending, any letter: the edited record stays.
            const int text = s.EditKept() ? below(5) : s.model().recs[static_cast<std::size_t>(s.model().cursor)].v[1];
            if (text < 0) continue;
            c.a = text;
            break;
        }
        default: break;
        }
        return c;
    }
}

// ---- master-detail ----------------------------------------------------------------------------

// A detail as its control sees it: in sync mode with key navigation the
// focus follows the orders' cursor, so each focus it is told of is on the
// record the cursor stands on, never on one the cursor left (a notice the
// control would act on, though the focus moved on before the call ended).
class WatchedDetail : public db_test::TestDBController {
public:
    void UpdateControl(TcxUpdateControlInfo* info) override
    {
        db_test::TestDBController::UpdateControl(info);
        auto* f = hostlib::As<TcxFocusedRecordChangedInfo>(info);
        const int record = f ? f->FocusedRecordIndex : -1;
        if (record < 0 || record >= GetRecordCount() || !stale.empty() || !IsKeyNavigation() || !DBProvider().IsSyncMode()) return;
        hostlib::TDataSet* orders = DataSet();
        if (!orders || orders->State() != hostlib::dsBrowse || orders->IsEmpty()) return;
        // A controller that froze the data set or locates in it (a master
        // asking whether a detail has rows) moves the cursor and puts it back.
        for (const TcxDBDataProvider* p : TcxDBDataProvider::ProvidersOf(orders))
            if (p->IsFrozen() || p->LocateCount() > 0) return;
        const Variant cursor = GetKeyFieldsValues();
        if (!VarEquals(GetRecordId(record), cursor))
            stale = "focus notice: the detail was told of a focus on order " + Show(GetRecordId(record)) + ", the orders' cursor is on " + Show(cursor);
    }
    // The first notice of a focus the cursor was not on, until a check
    // takes it.
    mutable std::string stale;
};

// A customer's detail: a controller over the orders, made per master record
// as a bound control makes it.
class OrdersLink : public hostlib::TObject {
public:
    hostlib::ObjectPtr<WatchedDetail> detail = hostlib::MakeObject<WatchedDetail>(nullptr);
};

// What a made detail was told of a focus the cursor was not on, taken.
std::string TakeStale(const db_test::TestDBController* detail)
{
    return std::exchange(static_cast<const WatchedDetail*>(detail)->stale, std::string());
}

class CustomersController : public db_test::TestDBController {
public:
    hostlib::TObject* CreateDetailLinkObject(TcxCustomDataRelation* relation, int recordIndex) override
    {
        auto* link = hostlib::CreateObject<OrdersLink>();
        link->detail->AddColumn("OrderID");
        link->detail->AddColumn("CustomerID");
        link->detail->AddColumn("V");
        link->detail->Assign(pattern);
        link->detail->SetMasterRelation(relation, recordIndex);
        return link;
    }
    TcxCustomDataController* GetDetailDataControllerByLinkObject(hostlib::TObject* link) override
    {
        auto* orders = hostlib::As<OrdersLink>(link);
        return orders ? orders->detail.get() : nullptr;
    }
    db_test::TestDBController* pattern = nullptr;
};

struct Order {
    int id = 0;
    int customer = 0;
    int v = -1;
};

class DetailSession {
public:
    DetailSession()
    {
        customers_->FieldDefs().Add("ID", hostlib::ftAutoInc);
        customers_->FieldDefs().Add("N", hostlib::ftInteger);
        customers_->Open();
        orders_->FieldDefs().Add("OrderID", hostlib::ftAutoInc);
        orders_->FieldDefs().Add("CustomerID", hostlib::ftInteger);
        orders_->FieldDefs().Add("V", hostlib::ftInteger);
        orders_->Open();
        customersSource_->SetDataSet(customers_.get());
        ordersSource_->SetDataSet(orders_.get());
        pattern_->AddColumn("OrderID");
        pattern_->AddColumn("CustomerID");
        pattern_->AddColumn("V");
        pattern_->SetKeyFieldNames("OrderID");
        pattern_->SetMasterKeyFieldNames("ID");
        pattern_->SetDetailKeyFieldNames("CustomerID");
        pattern_->SetDataSource(ordersSource_.get());
        master_->pattern = pattern_.get();
        master_->AddColumn("ID");
        master_->AddColumn("N");
        master_->SetKeyFieldNames("ID");
        master_->SetDataSource(customersSource_.get());
        pattern_->SetMasterRelation(master_->Relations().Add(&item_), -1);
        // Each detail made takes the pattern's handler.
        master_->OnRecordChanged = KeepEvents(gotMaster_, 0);
        pattern_->OnRecordChanged = KeepEvents(gotDetails_, 0);
    }

    Finding Step(int step, const Call& call);
    std::string Raw() const;
    const DsModel& customers() const { return c_; }
    std::vector<int> Expanded() const;
    int DetailCount(int master) const;

private:
    std::vector<int> OrdersOf(int customer) const;
    std::size_t OrderIndex(int id) const;
    std::size_t OrdersEnd(int customer) const;
    int CustomerIndex(int id) const;
    void Follow();
    bool OutOfReach(const Call& call) const;
    db_test::TestDBController* Detail(int master) const
    {
        return static_cast<db_test::TestDBController*>(master_->GetDetailDataController(master, 0));
    }
    // The detail made for a master record, or null while none is.
    db_test::TestDBController* Made(int master) const;
    std::string CheckDetailsMade() const;
    void Predict(const Call& call);
    void Execute(const Call& call);
    std::string Check() const;

    hostlib::ObjectPtr<hostlib::TMemDataSet> customers_ = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    hostlib::ObjectPtr<hostlib::TMemDataSet> orders_ = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    hostlib::ObjectPtr<hostlib::TDataSource> customersSource_ = hostlib::MakeObject<hostlib::TDataSource>(nullptr);
    hostlib::ObjectPtr<hostlib::TDataSource> ordersSource_ = hostlib::MakeObject<hostlib::TDataSource>(nullptr);
    hostlib::ObjectPtr<db_test::TestDBController> pattern_ = hostlib::MakeObject<db_test::TestDBController>(nullptr);
    hostlib::ObjectPtr<CustomersController> master_ = hostlib::MakeObject<CustomersController>(nullptr);
    hostlib::TObject item_;
    DsModel c_;                 // the customers
    std::vector<Order> orders_m_;
    std::set<int> expanded_;    // customer IDs whose detail is open
    int orderAt_ = -1;          // the order the orders' cursor must be on (-1: any)
    int insertAt_ = 0;          // where the application inserts its order
    // The master may have followed the orders' cursor to this customer
    // (or, moving on the way, opened others' details).
    bool loose_ = false;
    std::set<int> followed_;
    // The customer whose detail the call was made in, and the order that
    // detail then focuses (0: none).
    int detailOf_ = 0;
    int detailFocus_ = 0;
    // The record-changed events of the call. With smart refresh the master
    // reads a customer posted (changed or new, through it or the data set)
    // or an edit of the data set's cancelled again alone; a customer
    // deleted names none, nor does any move or open detail. The details
    // read every order of theirs again on each change: none ever.
    bool smart_ = false;
    Events gotMaster_;
    Events gotDetails_;
};

// A detail reads its orders from the first with its customer's key on, as
// long as the key stays the same: the data set keeps a customer's orders
// together, as an index on the key would.
std::vector<int> DetailSession::OrdersOf(int customer) const
{
    std::vector<int> ids;
    for (const Order& o : orders_m_) {
        if (o.customer == customer)
            ids.push_back(o.id);
        else if (!ids.empty())
            break;
    }
    return ids;
}

// Where a new order of a customer goes: after its last one, else at the end.
std::size_t DetailSession::OrdersEnd(int customer) const
{
    std::size_t end = orders_m_.size();
    for (std::size_t i = 0; i < orders_m_.size(); ++i)
        if (orders_m_[i].customer == customer) end = i + 1;
    return end;
}

std::size_t DetailSession::OrderIndex(int id) const
{
    for (std::size_t i = 0; i < orders_m_.size(); ++i)
        if (orders_m_[i].id == id) return i;
    return orders_m_.size();
}

// The orders' cursor on an order: the master locates its customer, focuses
// it and opens its detail.
// The orders' cursor moved onto an order: the master may locate its
// customer, focus it and open its detail (it does as the cursor scrolls
// there with a detail made; not on every move: the model takes either).
void DetailSession::Follow()
{
    if (orderAt_ == -1) return;
    const std::size_t at = OrderIndex(orderAt_);
    if (at == orders_m_.size()) return;
    loose_ = true;
    followed_.insert(orders_m_[at].customer);
}

std::vector<int> DetailSession::Expanded() const
{
    std::vector<int> masters;
    for (int r = 0; r < c_.Count(); ++r)
        if (expanded_.count(c_.recs[static_cast<std::size_t>(r)].id)) masters.push_back(r);
    return masters;
}

int DetailSession::DetailCount(int master) const
{
    return static_cast<int>(OrdersOf(c_.recs[static_cast<std::size_t>(master)].id).size());
}

void DetailSession::Predict(const Call& call)
{
    orderAt_ = -1;
    detailOf_ = 0;
    loose_ = false;
    followed_.clear();
    const auto customerId = [this](int master) { return c_.recs[static_cast<std::size_t>(master)].id; };
    const auto orderOf = [this, &customerId](int master, int record) {
        return OrdersOf(customerId(master))[static_cast<std::size_t>(record)];
    };
    const auto nextOrderId = [this] {
        int largest = 0;
        for (const Order& o : orders_m_) largest = std::max(largest, o.id);
        return largest + 1;
    };
    switch (call.kind) {
    case Kind::DsAppend:
        c_.Settle();
        c_.NewRecord(c_.Count());
        c_.Set(0, call.a);
        c_.Post();
        break;
    case Kind::OrdersAppend: {
        // The master follows a new order only through a detail made
        // already (the pattern alone shows no rows to follow with).
        bool made = false;
        for (int r = 0; r < c_.Count() && !made; ++r) made = master_->IsDetailDataControllerExist(r, 0);
        const std::size_t at = OrdersEnd(customerId(call.a));
        insertAt_ = static_cast<int>(at);
        orders_m_.insert(orders_m_.begin() + static_cast<std::ptrdiff_t>(at), Order{nextOrderId(), customerId(call.a), call.b});
        orderAt_ = orders_m_[at].id;
        if (!made) return;
        break;
    }
    case Kind::FocusMaster: c_.cursor = call.a; break;
    case Kind::Expand:
        if (call.b)
            expanded_.insert(customerId(call.a));
        else
            expanded_.erase(customerId(call.a));
        break;
    case Kind::DetailFocus: orderAt_ = orderOf(call.a, call.b); break;
    case Kind::DetailSet:
        orderAt_ = orderOf(call.a, call.b);
        orders_m_[OrderIndex(orderAt_)].v = call.c;
        break;
    case Kind::DetailInsert: {
        // Before the focused order, with the master's key.
        const std::size_t at = OrderIndex(orderOf(call.a, call.b));
        orders_m_.insert(orders_m_.begin() + static_cast<std::ptrdiff_t>(at), Order{nextOrderId(), customerId(call.a), call.c});
        orderAt_ = orders_m_[at].id;
        break;
    }
    case Kind::DetailDelete: {
        // The detail's focus goes to the order read in the deleted one's
        // place, or to its last; without one left the cursor stays where
        // the data set put it.
        const std::size_t at = OrderIndex(orderOf(call.a, call.b));
        orders_m_.erase(orders_m_.begin() + static_cast<std::ptrdiff_t>(at));
        const std::vector<int> run = OrdersOf(customerId(call.a));
        if (!run.empty())
            orderAt_ = run[std::min(static_cast<std::size_t>(call.b), run.size() - 1)];
        else if (!orders_m_.empty())
            orderAt_ = orders_m_[std::min(at, orders_m_.size() - 1)].id;
        detailOf_ = customerId(call.a);
        detailFocus_ = run.empty() ? 0 : orderAt_;
        break;
    }
    case Kind::MasterSet:
        c_.cursor = call.a;
        c_.BeginEdit();
        c_.Set(0, call.b);
        c_.Post();
        break;
    case Kind::DeleteMaster:
        c_.cursor = call.a;
        expanded_.erase(customerId(call.a));
        c_.Delete();
        break;
    // The master shows the customer's values as they were again.
    case Kind::DsCancel:
        c_.cursor = call.a;
        c_.BeginEdit();
        c_.Set(0, call.b);
        c_.Cancel();
        break;
    case Kind::MasterSmart: smart_ = call.b != 0; break;
    case Kind::MasterInsert:
        // Before the focused customer, whose detail and those below it
        // then stand one master record further down.
        c_.cursor = call.a;
        c_.NewRecord(call.a);
        c_.Set(0, call.b);
        c_.Post();
        break;
    default: break;
    }
    // A call in a detail focuses its order first: the master may follow
    // to the detail's own customer on the way.
    if (call.kind == Kind::DetailFocus || call.kind == Kind::DetailSet || call.kind == Kind::DetailInsert || call.kind == Kind::DetailDelete)
        followed_.insert(customerId(call.a));
    if (call.kind == Kind::DetailFocus || call.kind == Kind::DetailSet || call.kind == Kind::DetailInsert) {
        detailOf_ = customerId(call.a);
        detailFocus_ = orderAt_;
    }
    Follow();
}

// The calls both master-detail grounds make on one detail: focus its row
// call.b, then write, insert or delete there.
void ExecuteOnDetail(db_test::TestDBController* detail, const Call& call)
{
    detail->ChangeFocusedRecordIndex(call.b);
    if (call.kind == Kind::DetailDelete) {
        detail->DeleteFocused();
        return;
    }
    if (call.kind == Kind::DetailFocus) return;
    if (call.kind == Kind::DetailInsert) detail->Insert();
    detail->SetEditValue(2, NumberValue(call.c), evsValue);
    detail->Post();
}

void DetailSession::Execute(const Call& call)
{
    switch (call.kind) {
    case Kind::DsAppend:
        customers_->Append();
        customers_->FieldByName("N")->SetValue(NumberValue(call.a));
        customers_->Post();
        break;
    case Kind::OrdersAppend: {
        // After the customer's last order, as an index on the key keeps them.
        const int at = insertAt_;
        if (at < orders_->CursorCount()) {
            orders_->SetRecNo(at + 1);
            orders_->Insert();
        } else {
            orders_->Append();
        }
        orders_->FieldByName("CustomerID")->SetValue(Variant(c_.recs[static_cast<std::size_t>(call.a)].id));
        orders_->FieldByName("V")->SetValue(NumberValue(call.b));
        orders_->Post();
        break;
    }
    case Kind::FocusMaster: master_->ChangeFocusedRecordIndex(call.a); break;
    case Kind::Expand: master_->ChangeDetailExpanding(call.a, call.b != 0); break;
    case Kind::DetailFocus:
    case Kind::DetailSet:
    case Kind::DetailInsert:
    case Kind::DetailDelete: ExecuteOnDetail(Detail(call.a), call); break;
    case Kind::MasterSet:
        master_->ChangeFocusedRecordIndex(call.a);
        master_->SetEditValue(1, NumberValue(call.b), evsValue);
        master_->Post();
        break;
    case Kind::DeleteMaster:
        master_->ChangeFocusedRecordIndex(call.a);
        master_->DeleteFocused();
        break;
    case Kind::DsCancel:
        // The application changes a customer through the data set and
        // cancels: what the master read of the change is read again.
        master_->ChangeFocusedRecordIndex(call.a);
        customers_->Edit();
        customers_->FieldByName("N")->SetValue(NumberValue(call.b));
        customers_->Cancel();
        break;
    case Kind::MasterInsert:
        master_->ChangeFocusedRecordIndex(call.a);
        master_->Insert();
        master_->SetEditValue(1, NumberValue(call.b), evsValue);
        master_->Post();
        break;
    // With smart refresh the master's posts and deletions keep the details
    // made, which then follow their records' new places.
    case Kind::MasterSmart: master_->DataModeController().SetSmartRefresh(call.b != 0); break;
    default: break;
    }
}

db_test::TestDBController* DetailSession::Made(int master) const
{
    return master_->IsDetailDataControllerExist(master, 0) ? Detail(master) : nullptr;
}

// Every detail made, open or not, names its master record, though records
// above it went. Only the detail the orders' cursor is current for keeps
// a focused row, on the cursor's order (the others lost theirs when it
// became current); a call in a detail leaves it focused on its order.
std::string DetailSession::CheckDetailsMade() const
{
    int focusedIn = 0;
    for (int r = 0; r < c_.Count(); ++r) {
        const db_test::TestDBController* detail = Made(r);
        if (!detail) continue;
        const std::string customer = "customer " + std::to_string(c_.recs[static_cast<std::size_t>(r)].id) + "'s detail";
        if (std::string stale = TakeStale(detail); !stale.empty()) return stale + " (" + customer + ")";
        const int names = detail->GetMasterRecordIndex();
        if (names != r || detail->GetDetailMode() != dcdmClone)
            return "detail master: " + customer + " names master record " + std::to_string(names) + ", not " + std::to_string(r);
        const int record = detail->GetFocusedRecordIndex();
        const int focused = record < 0 ? 0 : detail->GetValue(record, 0).AsInteger();
        const int cursor = orders_->FieldByName("OrderID")->AsInteger();
        const bool called = c_.recs[static_cast<std::size_t>(r)].id == detailOf_;
        if (called && focused != detailFocus_)
            return "detail focus: " + customer + " focuses order " + std::to_string(focused) + ", the model " + std::to_string(detailFocus_);
        if (focused == 0) continue;
        if (focused != cursor)
            return "detail focus: " + customer + " focuses order " + std::to_string(focused) + ", the orders' cursor is on " + std::to_string(cursor);
        if (focusedIn != 0)
            return "detail focus: " + customer + " and customer " + std::to_string(focusedIn) + "'s both focus a row";
        focusedIn = c_.recs[static_cast<std::size_t>(r)].id;
    }
    return {};
}

int DetailSession::CustomerIndex(int id) const
{
    for (int r = 0; r < c_.Count(); ++r)
        if (c_.recs[static_cast<std::size_t>(r)].id == id) return r;
    return -1;
}

std::string DetailSession::Check() const
{
    DsModel c = c_;
    for (const int customer : followed_)
        if (customers_->CursorIndex() == CustomerIndex(customer)) c.cursor = customers_->CursorIndex();
    if (std::string s = CheckDataSet(*customers_, c, "customers"); !s.empty()) return s;
    if (orders_->State() != hostlib::dsBrowse) return "orders state: the orders are in state " + std::to_string(static_cast<int>(orders_->State()));
    if (orders_->CursorCount() != static_cast<int>(orders_m_.size()))
        return "orders count: the orders have " + std::to_string(orders_->CursorCount()) + " records, the model " + std::to_string(orders_m_.size());
    // The orders as stored, read in place (no move of the cursor).
    std::string stored;
    std::string want;
    for (int i = 0; i < orders_->CursorCount(); ++i) {
        orders_->SetReadIndex(i);
        stored += " " + Show(orders_->FieldByName("OrderID")->Value()) + "@" + Show(orders_->FieldByName("CustomerID")->Value()) + ":" +
                  Show(orders_->FieldByName("V")->Value());
        const Order& o = orders_m_[static_cast<std::size_t>(i)];
        want += " " + std::to_string(o.id) + "@" + std::to_string(o.customer) + ":" + Show(NumberValue(o.v));
    }
    orders_->SetReadIndex(-1);
    if (stored != want) return "orders stored:" + stored + ", the model" + want;
    if (orderAt_ != -1 && orders_->FieldByName("OrderID")->AsInteger() != orderAt_)
        return "orders cursor: the orders' is on " + Show(orders_->FieldByName("OrderID")->Value()) + ", the model's on " + std::to_string(orderAt_);
    if (master_->GetRecordCount() != c_.Count())
        return "master records: the master has " + std::to_string(master_->GetRecordCount()) + ", the model " + std::to_string(c_.Count());
    for (int r = 0; r < c_.Count(); ++r) {
        const Rec& rec = c_.recs[static_cast<std::size_t>(r)];
        const std::string want = std::to_string(rec.id) + " " + Show(NumberValue(rec.v[0]));
        const std::string got = Show(master_->GetValue(r, 0)) + " " + Show(master_->GetValue(r, 1));
        if (got != want) return "master values: record " + std::to_string(r) + " shows " + got + ", the model " + want;
        const bool open = expanded_.count(rec.id) > 0;
        const bool isOpen = master_->GetDetailExpanding(r);
        if (isOpen != open && (open || !loose_))
            return "expanded: customer " + std::to_string(rec.id) + (open ? " is collapsed" : " is expanded");
        if (!isOpen) continue;
        db_test::TestDBController* detail = Detail(r);
        if (!detail) return "detail: customer " + std::to_string(rec.id) + " has no detail";
        std::string shown;
        for (int d = 0; d < detail->GetRecordCount(); ++d) shown += " " + Show(detail->GetValue(d, 0)) + ":" + Show(detail->GetValue(d, 2));
        std::string orders;
        for (const int id : OrdersOf(rec.id)) orders += " " + std::to_string(id) + ":" + Show(NumberValue(orders_m_[OrderIndex(id)].v));
        if (shown != orders) return "detail rows: customer " + std::to_string(rec.id) + " shows" + shown + ", the model" + orders;
    }
    const int focused = c.Count() == 0 ? -1 : c.cursor;
    if (master_->GetFocusedRecordIndex() != focused)
        return "master focus: the master's is on record " + std::to_string(master_->GetFocusedRecordIndex()) + ", the model's on " + std::to_string(focused);
    return CheckDetailsMade();
}

// A shortened list may name a customer or order that is not there: that
// call is none.
bool DetailSession::OutOfReach(const Call& call) const
{
    const int customers = c_.Count();
    switch (call.kind) {
    case Kind::DsAppend:
    case Kind::MasterSmart: return false;
    case Kind::DetailFocus:
    case Kind::DetailSet:
    case Kind::DetailInsert:
    case Kind::DetailDelete:
        if (call.a < 0 || call.a >= customers) return true;
        return !expanded_.count(c_.recs[static_cast<std::size_t>(call.a)].id) || call.b < 0 || call.b >= DetailCount(call.a);
    default: return call.a < 0 || call.a >= customers;
    }
}

Finding DetailSession::Step(int step, const Call& call)
{
    if (OutOfReach(call)) return {};
    c_.reads.clear();
    Predict(call);
    const std::vector<int> want = smart_ ? c_.reads : std::vector<int>{};
    gotMaster_.clear();
    gotDetails_.clear();
    const auto check = [&] {
        std::string error = Check();
        if (error.empty()) error = CheckEvents("the master", gotMaster_, want);
        if (error.empty()) error = CheckEvents("a detail", gotDetails_, {});
        return error;
    };
    if (Finding f = ActAndCheck(step, [&] { Execute(call); }, check)) return f;
    if (loose_) {
        // Where the master went and what it opened on the way is taken.
        c_.cursor = customers_->CursorIndex();
        for (int r = 0; r < c_.Count(); ++r)
            if (master_->GetDetailExpanding(r)) expanded_.insert(c_.recs[static_cast<std::size_t>(r)].id);
    }
    return {};
}

std::string DetailSession::Raw() const
{
    std::string text = "customers:";
    for (int r = 0; r < master_->GetRecordCount(); ++r) {
        text += (r == master_->GetFocusedRecordIndex() ? " >" : " ") + Show(master_->GetValue(r, 0)) + (master_->GetDetailExpanding(r) ? "+" : "");
    }
    // Each detail made, with its focused record.
    for (int r = 0; r < master_->GetRecordCount(); ++r)
        if (const db_test::TestDBController* d = Made(r)) text += " [d" + std::to_string(r) + " f" + std::to_string(d->GetFocusedRecordIndex()) + "]";
    text += " | orders cursor " + Show(orders_->FieldByName("OrderID")->Value()) + " | model orders";
    for (const Order& o : orders_m_) text += " " + std::to_string(o.id) + "@" + std::to_string(o.customer);
    return text;
}

Call PickDetail(std::mt19937_64& rng, const DetailSession& s, int step)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto value = [&] { return below(6) - 1; };
    const int customers = s.customers().Count();
    if (step < 4) return Call{Kind::DsAppend, value()};
    if (step < 12) return Call{Kind::OrdersAppend, below(customers), value()};
    static const std::pair<Kind, int> weights[] = {
        {Kind::DsAppend, 1}, {Kind::OrdersAppend, 2}, {Kind::FocusMaster, 4}, {Kind::Expand, 6}, {Kind::DetailFocus, 4},
        {Kind::DetailSet, 4}, {Kind::DetailInsert, 3}, {Kind::DetailDelete, 2}, {Kind::MasterSet, 2}, {Kind::DeleteMaster, 1},
        {Kind::MasterSmart, 1}, {Kind::MasterInsert, 1}, {Kind::DsCancel, 1},
    };
    const int total = quelvo::test::TotalWeight(weights);
    const std::vector<int> open = s.Expanded();
    for (;;) {
        const Kind kind = quelvo::test::WeightedKind(weights, below(total));
        const bool onDetail = kind == Kind::DetailFocus || kind == Kind::DetailSet || kind == Kind::DetailInsert || kind == Kind::DetailDelete;
        if (onDetail && open.empty()) continue;
        if (kind != Kind::DsAppend && customers == 0) continue;
        if (((kind == Kind::DsAppend || kind == Kind::MasterInsert) && customers > 8) || (kind == Kind::OrdersAppend && customers == 0)) continue;
        Call c{kind};
        if (onDetail) {
            c.a = open[static_cast<std::size_t>(below(static_cast<int>(open.size())))];
            const int records = s.DetailCount(c.a);
            if (records == 0) continue;
            c.b = below(records);
            c.c = value();
            return c;
        }
        c.a = below(customers);
        switch (kind) {
        case Kind::DsAppend: c.a = value(); break;
        case Kind::OrdersAppend: c.b = value(); break;
        case Kind::Expand: c.b = below(3) != 0; break;
        case Kind::MasterSet:
        case Kind::MasterInsert:
        case Kind::DsCancel: c.b = value(); break;
        case Kind::MasterSmart: c.b = below(2); break;
        default: break;
        }
        return c;
    }
}

// ---- master-detail in SQL mode --------------------------------------------------------------

// Details in SQL mode share one query: the detail it was last opened or
// positioned for holds it and follows its cursor; every other keeps the
// rows it read and has no focused row. With key navigation off the details
// find their rows by moving, not by keys. The first call, KeyNav, says which.
class SqlDetailSession {
public:
    SqlDetailSession()
    {
        customers_->FieldDefs().Add("ID", hostlib::ftAutoInc);
        customers_->FieldDefs().Add("N", hostlib::ftInteger);
        customers_->Open();
        for (int c = 1; c <= kCustomers; ++c) {
            customers_->Append();
            customers_->FieldByName("N")->SetValue(Variant(c));
            customers_->Post();
            c_.recs.push_back(Rec{c, {c, -1}});
        }
        customers_->First();
        orders_->FieldDefs().Add("OrderID", hostlib::ftAutoInc);
        orders_->FieldDefs().Add("CustomerID", hostlib::ftInteger);
        orders_->FieldDefs().Add("V", hostlib::ftInteger);
        orders_->Open();
        // Customer c has c % 3 orders, kept together.
        for (int c = 1; c <= kCustomers; ++c) {
            for (int n = 0; n < c % 3; ++n) {
                orders_->Append();
                orders_->FieldByName("CustomerID")->SetValue(Variant(c));
                orders_->FieldByName("V")->SetValue(Variant(n));
                orders_->Post();
                orders_m_.push_back(Order{static_cast<int>(orders_m_.size()) + 1, c, n});
            }
        }
        customersSource_->SetDataSet(customers_.get());
        ordersSource_->SetDataSet(orders_.get());
    }

    Finding Step(int step, const Call& call);
    std::string Raw() const;
    bool Bound() const { return bound_; }
    int Customers() const { return kCustomers; }
    std::vector<int> Made() const;
    int DetailCount(int master) const { return static_cast<int>(OrdersOf(master + 1).size()); }

private:
    static constexpr int kCustomers = 6;

    void Bind(bool keys);
    std::vector<int> OrdersOf(int customer) const;
    std::size_t OrderIndex(int id) const;
    bool OutOfReach(const Call& call) const;
    db_test::TestDBController* Detail(int master) const
    {
        return static_cast<db_test::TestDBController*>(master_->GetDetailDataController(master, 0));
    }
    db_test::TestDBController* MadeDetail(int master) const
    {
        return master_->IsDetailDataControllerExist(master, 0) ? Detail(master) : nullptr;
    }
    void TakeQuery(int customer, bool first);
    void MoveCursor(int how);
    void Predict(const Call& call);
    void Execute(const Call& call);
    std::string CheckQuery() const;
    std::string CheckDetail(int master) const;
    std::string Check() const;

    hostlib::ObjectPtr<hostlib::TMemDataSet> customers_ = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    hostlib::ObjectPtr<db_test::OrdersQuery> orders_ = hostlib::MakeObject<db_test::OrdersQuery>(nullptr);
    hostlib::ObjectPtr<hostlib::TDataSource> customersSource_ = hostlib::MakeObject<hostlib::TDataSource>(nullptr);
    hostlib::ObjectPtr<hostlib::TDataSource> ordersSource_ = hostlib::MakeObject<hostlib::TDataSource>(nullptr);
    hostlib::ObjectPtr<db_test::TestDBController> pattern_ = hostlib::MakeObject<db_test::TestDBController>(nullptr);
    hostlib::ObjectPtr<CustomersController> master_ = hostlib::MakeObject<CustomersController>(nullptr);
    hostlib::TObject item_;
    bool bound_ = false;
    DsModel c_;                 // the customers
    std::vector<Order> orders_m_;
    std::set<int> made_;        // customer IDs whose detail is made
    std::set<int> expanded_;    // customer IDs whose detail is open
    int current_ = 0;           // the customer the query holds (0: none yet)
    int cursor_ = 0;            // the order the query's cursor is on (0: none)
    // The detail the call was made in, and the order it then focuses (0:
    // none); -1: no call in a detail.
    int detailOf_ = -1;
    int detailFocus_ = 0;
    // The query's cursor moved under the holder: it focuses the cursor's order.
    bool follows_ = false;
    // The record-changed events of the call: without smart refresh no
    // controller reads a record alone, the details each change of the
    // query's rows and the master every move.
    Events gotMaster_;
    Events gotDetails_;
};

void SqlDetailSession::Bind(bool keys)
{
    pattern_->AddColumn("OrderID");
    pattern_->AddColumn("CustomerID");
    pattern_->AddColumn("V");
    if (keys) pattern_->SetKeyFieldNames("OrderID");
    pattern_->SetMasterKeyFieldNames("ID");
    pattern_->SetDetailKeyFieldNames("CustomerID");
    pattern_->DataModeController().SetDetailInSQLMode(true);
    pattern_->SetDataSource(ordersSource_.get());
    master_->pattern = pattern_.get();
    master_->AddColumn("ID");
    master_->AddColumn("N");
    master_->SetKeyFieldNames("ID");
    master_->SetDataSource(customersSource_.get());
    pattern_->SetMasterRelation(master_->Relations().Add(&item_), -1);
    master_->OnRecordChanged = KeepEvents(gotMaster_, 0);
    pattern_->OnRecordChanged = KeepEvents(gotDetails_, 0);
    bound_ = true;
}

std::vector<int> SqlDetailSession::OrdersOf(int customer) const
{
    std::vector<int> ids;
    for (const Order& o : orders_m_)
        if (o.customer == customer) ids.push_back(o.id);
    return ids;
}

std::size_t SqlDetailSession::OrderIndex(int id) const
{
    for (std::size_t i = 0; i < orders_m_.size(); ++i)
        if (orders_m_[i].id == id) return i;
    return orders_m_.size();
}

std::vector<int> SqlDetailSession::Made() const
{
    std::vector<int> masters;
    for (const int id : made_) masters.push_back(id - 1);
    return masters;
}

// The query is opened (or positioned, when it holds them already) for a
// customer's orders: its cursor goes to the first. The details made lose
// their focused rows; the taker reads its rows again when it was made.
void SqlDetailSession::TakeQuery(int customer, bool first)
{
    if (current_ == customer && !first) return;
    current_ = customer;
    const std::vector<int> run = OrdersOf(customer);
    cursor_ = run.empty() ? 0 : run.front();
}

// The application moves the query's cursor: First, Last, Next, Prior.
void SqlDetailSession::MoveCursor(int how)
{
    const std::vector<int> run = OrdersOf(current_);
    if (run.empty()) return;
    const auto at = std::find(run.begin(), run.end(), cursor_) - run.begin();
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(run.size()) - 1;
    const std::ptrdiff_t to = how == 0 ? 0 : how == 1 ? last : how == 2 ? std::min(at + 1, last) : std::max<std::ptrdiff_t>(at - 1, 0);
    cursor_ = run[static_cast<std::size_t>(to)];
    follows_ = true;
}

void SqlDetailSession::Predict(const Call& call)
{
    detailOf_ = -1;
    follows_ = false;
    const int customer = call.a + 1;
    const auto nextOrderId = [this] {
        int largest = 0;
        for (const Order& o : orders_m_) largest = std::max(largest, o.id);
        return largest + 1;
    };
    switch (call.kind) {
    case Kind::FocusMaster: c_.cursor = call.a; break;
    case Kind::Expand:
        // A bound control reads the detail it opens: made then, it takes
        // the query.
        if (!call.b) {
            expanded_.erase(customer);
            break;
        }
        expanded_.insert(customer);
        if (made_.insert(customer).second) TakeQuery(customer, true);
        break;
    case Kind::DetailSetFocus:
        // The detail's control gets the focus: a query holding another
        // customer's orders is opened for this one's.
        TakeQuery(customer, false);
        break;
    case Kind::DsMove: MoveCursor(call.a); break;
    case Kind::DetailFocus:
    case Kind::DetailSet:
    case Kind::DetailInsert:
    case Kind::DetailDelete: {
        TakeQuery(customer, false);
        const int order = OrdersOf(customer)[static_cast<std::size_t>(call.b)];
        const std::size_t at = OrderIndex(order);
        cursor_ = order;
        if (call.kind == Kind::DetailSet) orders_m_[at].v = call.c;
        if (call.kind == Kind::DetailInsert) {
            // Before the focused order, with the master's key.
            orders_m_.insert(orders_m_.begin() + static_cast<std::ptrdiff_t>(at), Order{nextOrderId(), customer, call.c});
            cursor_ = orders_m_[at].id;
        }
        if (call.kind == Kind::DetailDelete) {
            // The focus goes to the order in the deleted one's place, or
            // to the last; none without one left.
            orders_m_.erase(orders_m_.begin() + static_cast<std::ptrdiff_t>(at));
            const std::vector<int> run = OrdersOf(customer);
            cursor_ = run.empty() ? 0 : run[std::min(static_cast<std::size_t>(call.b), run.size() - 1)];
        }
        detailOf_ = customer;
        detailFocus_ = cursor_;
        break;
    }
    default: break;
    }
}

void SqlDetailSession::Execute(const Call& call)
{
    switch (call.kind) {
    case Kind::KeyNav: Bind(call.a != 0); break;
    case Kind::FocusMaster: master_->ChangeFocusedRecordIndex(call.a); break;
    case Kind::Expand:
        master_->ChangeDetailExpanding(call.a, call.b != 0);
        if (call.b) Detail(call.a);
        break;
    case Kind::DetailSetFocus: Detail(call.a)->SetFocus(); break;
    case Kind::DsMove:
        if (call.a == 0)
            orders_->First();
        else if (call.a == 1)
            orders_->Last();
        else if (call.a == 2)
            orders_->Next();
        else
            orders_->Prior();
        break;
    case Kind::DetailFocus:
    case Kind::DetailSet:
    case Kind::DetailInsert:
    case Kind::DetailDelete: ExecuteOnDetail(Detail(call.a), call); break;
    default: break;
    }
}

// The query holds the orders of the customer it was last opened for, its
// cursor on the model's.
std::string SqlDetailSession::CheckQuery() const
{
    if (orders_->State() != hostlib::dsBrowse) return "query state: the query is in state " + std::to_string(static_cast<int>(orders_->State()));
    const Variant param = orders_->Params()->Items(0)->Value();
    if (Show(param) != (current_ == 0 ? "null" : std::to_string(current_)))
        return "query customer: the query holds customer " + Show(param) + "'s orders, the model " + std::to_string(current_) + "'s";
    std::string held;
    std::string want;
    for (int i = 0; i < orders_->CursorCount(); ++i) {
        orders_->SetReadIndex(i);
        held += " " + Show(orders_->FieldByName("OrderID")->Value()) + ":" + Show(orders_->FieldByName("V")->Value());
    }
    orders_->SetReadIndex(-1);
    for (const int id : OrdersOf(current_)) want += " " + std::to_string(id) + ":" + Show(NumberValue(orders_m_[OrderIndex(id)].v));
    if (held != want) return "query rows: the query holds" + held + ", the model" + want;
    const int cursor = orders_->CursorCount() == 0 ? 0 : orders_->FieldByName("OrderID")->AsInteger();
    if (cursor != cursor_) return "query cursor: the query's is on " + std::to_string(cursor) + ", the model's on " + std::to_string(cursor_);
    return {};
}

// A made detail shows its customer's orders; only the one holding the
// query may focus a row, the cursor's order; one a call was made in
// focuses the model's order, and so does the holder after the cursor moved.
std::string SqlDetailSession::CheckDetail(int master) const
{
    const int customer = master + 1;
    const db_test::TestDBController* detail = MadeDetail(master);
    const std::string name = "customer " + std::to_string(customer) + "'s detail";
    if (!detail) return made_.count(customer) ? "detail made: " + name + " is gone" : std::string();
    if (!made_.count(customer)) return "detail made: " + name + " is made";
    if (std::string stale = TakeStale(detail); !stale.empty()) return stale + " (" + name + ")";
    std::string shown;
    for (int d = 0; d < detail->GetRecordCount(); ++d) shown += " " + Show(detail->GetValue(d, 0)) + ":" + Show(detail->GetValue(d, 2));
    std::string want;
    for (const int id : OrdersOf(customer)) want += " " + std::to_string(id) + ":" + Show(NumberValue(orders_m_[OrderIndex(id)].v));
    if (shown != want) return "detail rows: " + name + " shows" + shown + ", the model" + want;
    const bool holds = detail->DBProvider().IsDataSetCurrent();
    if (holds != (customer == current_)) return "detail holder: " + name + (holds ? " holds the query" : " does not hold the query");
    const int record = detail->GetFocusedRecordIndex();
    const int focused = record < 0 ? 0 : detail->GetValue(record, 0).AsInteger();
    if (focused != 0 && !holds) return "detail focus: " + name + " focuses order " + std::to_string(focused) + " without the query";
    if (focused != 0 && focused != cursor_)
        return "detail focus: " + name + " focuses order " + std::to_string(focused) + ", the query's cursor is on " + std::to_string(cursor_);
    if ((customer == detailOf_ || (holds && follows_)) && focused != cursor_)
        return "detail focus: " + name + " focuses order " + std::to_string(focused) + ", the model " + std::to_string(cursor_);
    return {};
}

std::string SqlDetailSession::Check() const
{
    if (!bound_) return {};
    if (std::string s = CheckQuery(); !s.empty()) return s;
    if (master_->GetRecordCount() != kCustomers)
        return "master records: the master has " + std::to_string(master_->GetRecordCount()) + ", the model " + std::to_string(kCustomers);
    for (int r = 0; r < kCustomers; ++r) {
        const bool open = expanded_.count(r + 1) > 0;
        if (master_->GetDetailExpanding(r) != open) return "expanded: customer " + std::to_string(r + 1) + (open ? " is collapsed" : " is expanded");
        if (std::string s = CheckDetail(r); !s.empty()) return s;
    }
    if (master_->GetFocusedRecordIndex() != c_.cursor)
        return "master focus: the master's is on record " + std::to_string(master_->GetFocusedRecordIndex()) + ", the model's on " + std::to_string(c_.cursor);
    return {};
}

// A shortened list may name a detail not made or an order that is not
// there, or bind twice: that call is none.
bool SqlDetailSession::OutOfReach(const Call& call) const
{
    if (call.kind == Kind::KeyNav) return bound_;
    if (!bound_) return true;
    if (call.kind == Kind::DsMove) return call.a < 0 || call.a > 3;
    if (call.a < 0 || call.a >= kCustomers) return true;
    const bool made = made_.count(call.a + 1) > 0;
    switch (call.kind) {
    case Kind::DetailSetFocus: return !made;
    case Kind::DetailFocus:
    case Kind::DetailSet:
    case Kind::DetailInsert:
    case Kind::DetailDelete: return !made || call.b < 0 || call.b >= DetailCount(call.a);
    default: return false;
    }
}

Finding SqlDetailSession::Step(int step, const Call& call)
{
    if (OutOfReach(call)) return {};
    Predict(call);
    gotMaster_.clear();
    gotDetails_.clear();
    return ActAndCheck(step, [&] { Execute(call); }, [&] {
        std::string error = Check();
        if (error.empty()) error = CheckEvents("the master", gotMaster_, {});
        if (error.empty()) error = CheckEvents("a detail", gotDetails_, {});
        return error;
    });
}

std::string SqlDetailSession::Raw() const
{
    if (!bound_) return "unbound";
    std::string text = "customers:";
    for (int r = 0; r < master_->GetRecordCount(); ++r)
        text += (r == master_->GetFocusedRecordIndex() ? " >" : " ") + Show(master_->GetValue(r, 0)) + (master_->GetDetailExpanding(r) ? "+" : "");
    for (int r = 0; r < master_->GetRecordCount(); ++r)
        if (const db_test::TestDBController* d = MadeDetail(r))
            text += " [d" + std::to_string(r) + " f" + std::to_string(d->GetFocusedRecordIndex()) + (d->DBProvider().IsDataSetCurrent() ? " holds" : "") + "]";
    text += " | query " + Show(orders_->Params()->Items(0)->Value()) + " cursor " +
            (orders_->CursorCount() == 0 ? std::string("none") : Show(orders_->FieldByName("OrderID")->Value())) + " | model orders";
    for (const Order& o : orders_m_) text += " " + std::to_string(o.id) + "@" + std::to_string(o.customer);
    return text;
}

Call PickSqlDetail(std::mt19937_64& rng, const SqlDetailSession& s, int step)
{
    const auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
    if (step == 0) return Call{Kind::KeyNav, below(3) != 0};
    static const std::pair<Kind, int> weights[] = {
        {Kind::FocusMaster, 2}, {Kind::Expand, 4}, {Kind::DetailSetFocus, 3}, {Kind::DsMove, 4}, {Kind::DetailFocus, 5},
        {Kind::DetailSet, 3}, {Kind::DetailInsert, 2}, {Kind::DetailDelete, 2},
    };
    const int total = quelvo::test::TotalWeight(weights);
    const std::vector<int> made = s.Made();
    for (;;) {
        const Kind kind = quelvo::test::WeightedKind(weights, below(total));
        Call c{kind, below(s.Customers())};
        switch (kind) {
        case Kind::Expand: c.b = below(4) != 0; return c;
        case Kind::DsMove: c.a = below(4); return c;
        case Kind::FocusMaster: return c;
        default: break;
        }
        if (made.empty()) continue;
        c.a = made[static_cast<std::size_t>(below(static_cast<int>(made.size())))];
        if (kind == Kind::DetailSetFocus) return c;
        const int records = s.DetailCount(c.a);
        if (records == 0) continue;
        c.b = below(records);
        c.c = below(6) - 1;
        return c;
    }
}

// ---- the runs -----------------------------------------------------------------------------

template <class Session>
Finding RunOn(Session& session, const std::vector<Call>& calls, bool trace)
{
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (trace) std::cout << "  " << i << ": " << calls[i].Text() << std::endl;
        Finding f = session.Step(static_cast<int>(i), calls[i]);
        if (trace) std::cout << "     " << session.Raw() << std::endl;
        if (f) return f;
    }
    return {};
}

template <class Session, class Pick>
Finding GenerateOn(Pick pick, std::uint64_t seed, int steps, std::vector<Call>& calls)
{
    std::mt19937_64 rng(seed);
    Session session;
    calls.clear();
    for (int i = 0; i < steps; ++i) {
        calls.push_back(pick(rng, session, i));
        if (Finding f = session.Step(i, calls.back())) return f;
    }
    return {};
}

} // namespace

std::string Call::Text() const { return quelvo::test::CallText(*this, kNames); }

bool Call::Parse(const std::string& line, Call& call) { return quelvo::test::ParseCall(line, kNames, call); }

bool ParseMode(const std::string& line, Mode& mode)
{
    if (line == "grid") mode = Mode::Grid;
    else if (line == "detail") mode = Mode::Detail;
    else if (line == "sql") mode = Mode::SqlDetail;
    else return false;
    return true;
}

Finding RunCalls(Mode mode, const std::vector<Call>& calls, bool trace)
{
    if (mode == Mode::Grid) {
        GridSession session;
        return RunOn(session, calls, trace);
    }
    if (mode == Mode::SqlDetail) {
        SqlDetailSession session;
        return RunOn(session, calls, trace);
    }
    DetailSession session;
    return RunOn(session, calls, trace);
}

Finding Generate(Mode mode, std::uint64_t seed, int steps, std::vector<Call>& calls)
{
    if (mode == Mode::Grid) return GenerateOn<GridSession>(PickGrid, seed, steps, calls);
    if (mode == Mode::SqlDetail) return GenerateOn<SqlDetailSession>(PickSqlDetail, seed, steps, calls);
    return GenerateOn<DetailSession>(PickDetail, seed, steps, calls);
}

Summary RunSeeds(Mode mode, std::uint64_t first, int seeds, int steps, std::chrono::seconds time, std::ostream& out)
{
    Summary summary;
    const auto end = std::chrono::steady_clock::now() + time;
    std::set<std::string> seen;
    const char* name = mode == Mode::Grid ? "grid" : (mode == Mode::Detail ? "detail" : "sql");
    for (std::uint64_t seed = first; (seeds <= 0 || summary.seeds < seeds) && std::chrono::steady_clock::now() < end; ++seed) {
        std::vector<Call> calls;
        const Finding f = Generate(mode, seed, steps, calls);
        ++summary.seeds;
        summary.calls += static_cast<long long>(calls.size());
        if (!f) continue;
        const std::string kind = quelvo::test::FindingKind(f);
        std::ostringstream text;
        text << name << " seed " << seed << ": " << f.detail << " after call " << f.step;
        if (seen.insert(kind).second) {
            // The first call (the buffer count, or the data) stays.
            const std::vector<Call> shortest = quelvo::test::ShrinkCalls(
                calls, static_cast<std::size_t>(f.step + 1), 1,
                [&](const std::vector<Call>& candidate) {
                    // The very finding, not another of its kind.
                    const Finding again = RunCalls(mode, candidate);
                    return again && again.detail == f.detail;
                },
                std::chrono::steady_clock::now() + std::chrono::seconds(20));
            const Finding again = RunCalls(mode, shortest);
            text << "\n  shortest (" << shortest.size() << " calls, " << again.detail << "):\n    " << name;
            for (const Call& c : shortest) text << "\n    " << c.Text();
        } else {
            text << " (a " << kind << " finding again)";
        }
        out << text.str() << std::endl;
        summary.findings.push_back(text.str());
    }
    return summary;
}

} // namespace dsmodes
