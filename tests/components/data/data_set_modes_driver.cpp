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

#include "tests/common/ModelShrink.h"
#include "tests/components/data/test_data_db_fixture.h"

namespace dsmodes {

namespace {

using hostlib::Variant;

const char* const kNames[] = {
    "GridMode", "BufferCount", "GotoFirst", "GotoLast", "GotoNext", "GotoPrev", "MoveBy", "Scroll", "FocusRow",
    "Edit", "SetEditValue", "Post", "Cancel", "Append", "Insert", "DeleteFocused",
    "DsAppend", "DsSet", "DsDelete", "DsMove",
    "FocusMaster", "Expand", "DetailFocus", "DetailSet", "DetailPost", "DetailCancel", "DetailAppend", "DetailDelete",
    "MasterSet", "DeleteMaster", "OrdersAppend",
};
constexpr int kKinds = static_cast<int>(sizeof kNames / sizeof kNames[0]);

// A value of the model: -1 is Null; a number, or a letter for text.
Variant NumberValue(int v) { return v < 0 ? Variant::Null() : Variant(v); }
Variant TextValue(int v) { return v < 0 ? Variant::Null() : Variant(std::string(1, static_cast<char>('a' + v))); }
Variant ItemValue(int item, int v) { return item == 0 ? NumberValue(v) : TextValue(v); }
std::string Show(const Variant& v) { return v.IsNull() ? "null" : v.AsString(); }

enum class Ed { None, Editing, Inserting };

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
    }

    Finding Step(int step, const Call& call);
    std::string Raw() const;
    int Rows() const { return ctl_->GetRowCount(); }
    const DsModel& model() const { return m_; }
    int buffer() const { return buffer_; }
    bool grid() const { return grid_; }

private:
    int LinkBuffer() const { return grid_ ? buffer_ : 1; }
    void Place();
    void Move(int distance);
    void Pick(int picked);
    void Predict(const Call& call);
    void Execute(const Call& call);
    std::string Check() const;

    hostlib::ObjectPtr<hostlib::TMemDataSet> ds_ = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    hostlib::ObjectPtr<hostlib::TDataSource> src_ = hostlib::MakeObject<hostlib::TDataSource>(nullptr);
    hostlib::ObjectPtr<db_test::TestDBController> ctl_ = hostlib::MakeObject<db_test::TestDBController>(nullptr);
    DsModel m_;
    int top_ = 0;  // the window's first record
    int buffer_ = 4;
    bool grid_ = true;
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
    case Kind::Edit: m.BeginEdit(); Place(); break;
    case Kind::SetEditValue:
        m.BeginEdit();
        m.Set(call.a, call.b);
        Place();
        break;
    case Kind::Post: m.Post(); Place(); break;
    case Kind::Cancel: m.Cancel(); Place(); break;
    case Kind::Append:
        m.Settle();
        Place();
        m.NewRecord(m.Count());
        Place();
        break;
    case Kind::Insert:
        m.Settle();
        Place();
        m.NewRecord(std::clamp(m.cursor, 0, m.Count()));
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
    case Kind::DsMove:
        if (call.a == 0) ds.First();
        else if (call.a == 1) ds.Last();
        else ds.MoveBy(call.b);
        break;
    default: break;
    }
}

std::string GridSession::Check() const
{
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

Finding GridSession::Step(int step, const Call& call)
{
    Predict(call);
    try {
        Execute(call);
    } catch (const std::exception& ex) {
        return {step, "exception", std::string("raised \"") + ex.what() + "\""};
    }
    std::string error;
    try {
        error = Check();
    } catch (const std::exception& ex) {
        error = std::string("check raised: ") + ex.what();
    }
    if (!error.empty()) return {step, error.substr(0, error.find(':')), error};
    return {};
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
    };
    int total = 0;
    for (const auto& w : weights) total += w.second;
    for (;;) {
        int p = below(total);
        Kind kind = Kind::GotoNext;
        for (const auto& w : weights) {
            if (p < w.second) {
                kind = w.first;
                break;
            }
            p -= w.second;
        }
        if ((kind == Kind::Append || kind == Kind::Insert || kind == Kind::DsAppend) && records > 24) continue;
        if ((kind == Kind::DsSet || kind == Kind::DsDelete) && records == 0) continue;
        if (kind == Kind::GridMode && s.grid() == (step % 3 != 0)) continue;
        Call c{kind};
        const int reach = s.buffer() + 3;
        switch (kind) {
        case Kind::GridMode: c.a = s.grid() ? 0 : 1; break;
        case Kind::BufferCount: c.a = 1 + below(7); break;
        case Kind::MoveBy: c.a = below(2 * reach + 1) - reach; break;
        case Kind::Scroll: c.a = below(2) ? 1 + below(reach) : -1 - below(reach); break;
        case Kind::FocusRow: c.a = below(s.Rows() + 1) - 1; break;
        case Kind::SetEditValue: c.a = below(2); c.b = value(); break;
        case Kind::DsAppend: c.a = value(); c.b = value(); break;
        case Kind::DsSet: c.a = below(2); c.b = value(); break;
        case Kind::DsMove: c.a = below(3); c.b = below(2 * reach + 1) - reach; break;
        default: break;
        }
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

bool ParseMode(const std::string& line, Mode& mode)
{
    if (line == "grid") mode = Mode::Grid;
    else if (line == "detail") mode = Mode::Detail;
    else return false;
    return true;
}

Finding RunCalls(Mode mode, const std::vector<Call>& calls, bool trace)
{
    if (mode == Mode::Grid) {
        GridSession session;
        return RunOn(session, calls, trace);
    }
    return {};
}

Finding Generate(Mode mode, std::uint64_t seed, int steps, std::vector<Call>& calls)
{
    if (mode == Mode::Grid) return GenerateOn<GridSession>(PickGrid, seed, steps, calls);
    return {};
}

Summary RunSeeds(Mode mode, std::uint64_t first, int seeds, int steps, std::chrono::seconds time, std::ostream& out)
{
    Summary summary;
    const auto end = std::chrono::steady_clock::now() + time;
    std::set<std::string> seen;
    const char* name = mode == Mode::Grid ? "grid" : "detail";
    for (std::uint64_t seed = first; (seeds <= 0 || summary.seeds < seeds) && std::chrono::steady_clock::now() < end; ++seed) {
        std::vector<Call> calls;
        const Finding f = Generate(mode, seed, steps, calls);
        ++summary.seeds;
        summary.calls += static_cast<long long>(calls.size());
        if (!f) continue;
        std::string kind = f.what + ":";
        for (char ch : f.detail)
            if (!std::isdigit(static_cast<unsigned char>(ch))) kind += ch;
        std::ostringstream text;
        text << name << " seed " << seed << ": " << f.detail << " after call " << f.step;
        if (seen.insert(kind).second) {
            // The first call (the buffer count, or the data) stays.
            const std::vector<Call> shortest = quelvo::test::ShrinkCalls(
                calls, static_cast<std::size_t>(f.step + 1), 1,
                [&](const std::vector<Call>& candidate) {
                    const Finding again = RunCalls(mode, candidate);
                    return again && again.what == f.what;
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
