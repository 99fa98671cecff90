// Data sets: states and events, links and their windows, bookmarks,
// searching, field texts and the filter text.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/hostlib/data/datalink.h"
#include "platform/hostlib/data/filter_expr.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/data/memdataset.h"
#include "platform/system/scope_guard.h"

using namespace hostlib;

namespace {

// One row of the sample table in plain C++ values. SetUp turns it into Variants in the order of
// the field definitions, so a new member here needs a matching definition and a place in that
// AppendRecord call.
struct Person {
    int id;
    const char* name;
    double price;
    const char* born;  // ISO date or nullptr for Null
    bool active;
};

// Ids run from 1 to 10 in storage order, so until a test changes something a record's ID equals
// its RecNo, and several tests count on that. The expected id lists of the filter, search and
// navigation tests are worked out from these values: a changed price, date or flag shifts many of
// them.
const std::vector<Person> kPeople = {
    {1, "Anna", 10.5, "1980-01-31", true},  {2, "bob", 20, "1975-06-15", false},  {3, "Carl", 0, nullptr, true},
    {4, "Dora", 99.99, "2001-12-24", true}, {5, "Ann-Marie", 5, "1990-03-03", false}, {6, "Eve", 42, "1969-07-20", true},
    {7, "Finn", 7.25, "1988-08-08", false}, {8, "Gus", 15, "1999-09-09", true},   {9, "Hugo", 1000, "1950-05-05", true},
    {10, "O'Neil", 3, "2010-10-10", false},
};

// Cuts an ISO date at fixed places: "1980-01-31" gives year 1980 from offset 0, month 1 from
// offset 5 and day 31 from offset 8. The text must have this exact shape, since std::stoi throws
// on a part that does not start with a number.
Variant DateOf(const char* iso)
{
    // Must come before the string is built, because constructing a std::string from a null pointer
    // is undefined behaviour.
    if (!iso) return Variant::Null();
    const std::string s(iso);
    return Variant::FromDate(EncodeDate(std::stoi(s.substr(0, 4)), std::stoi(s.substr(5, 2)), std::stoi(s.substr(8, 2))));
}

// Fixed English settings so texts do not depend on the machine's locale.
class DataSetTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each TEST_F, so every such test gets its own ten-row data set,
    // open, in browse state and on the first record.
    void SetUp() override
    {
        ds = MakeObject<TMemDataSet>(nullptr);
        // The name turns up as the "People: " prefix of the error messages checked below.
        ds->SetName("People");
        // The last argument makes ID a required field: posting a record without one raises. That
        // is why tests that insert records by hand set an ID, or expect the failure.
        ds->FieldDefs().Add("ID", ftInteger, 0, true);
        // Size 20 is also the limit at which longer text is cut, and the display width the field
        // reports.
        ds->FieldDefs().Add("Name", ftString, 20);
        ds->FieldDefs().Add("Price", ftFloat);
        ds->FieldDefs().Add("Born", ftDate);
        ds->FieldDefs().Add("Active", ftBoolean);
        ds->Open();
        for (const Person& p : kPeople)
            ds->AppendRecord({Variant(p.id), Variant(p.name), Variant(p.price), DateOf(p.born), Variant(p.active)});
        // Appending leaves the cursor on the row added last, so it has to be sent back for tests
        // to start at RecNo 1.
        ds->First();
    }

    // Collects the IDs the current view shows, in view order, by walking the cursor from the first
    // record to Eof. The walk causes real moves, so a pending edit would be posted or cancelled by
    // it; call it in browse state.
    std::vector<int> VisibleIds()
    {
        std::vector<int> ids;
        const TBookmark mark = ds->Bookmark();
        for (ds->First(); !ds->Eof(); ds->Next()) ids.push_back(ds->FieldByName("ID")->AsInteger());
        // Puts the cursor back so that a check in the middle of a test does not disturb the steps
        // after it. If the mark is not valid, the cursor stays where the walk ended.
        if (ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
        return ids;
    }

    // Declared before the data set so that it is constructed first and destroyed last: the English
    // settings hold for the data set's whole life.
    ScopedFormatSettings english{EnglishFormatSettings()};
    ObjectPtr<TMemDataSet> ds;
};

// Records every notification a link receives.
class RecordingLink : public TDataLink {
public:
    // Entries stand in the order the calls arrived; tests clear the list just before the operation
    // they want to watch.
    std::vector<std::string> calls;
    // Runs inside UpdateData, the moment at which a control would hand its pending value to the
    // field.
    std::function<void()> onUpdateData;

    // Puts one space between the calls and gives an empty string when there were none, so a whole
    // call sequence can be compared with a single literal such as "CheckBrowse Scrolled(1)".
    std::string Joined() const
    {
        std::string out;
        for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }

protected:
    // The text depends on Active() at the time of the call, so one callback yields either "Active"
    // or "Inactive" and also checks that the link's state is already up to date when it is told.
    void ActiveChanged() override { calls.push_back(Active() ? "Active" : "Inactive"); }
    void CheckBrowseMode() override { calls.push_back("CheckBrowse"); }
    void DataSetChanged() override { calls.push_back("Changed"); }
    void DataSetScrolled(int distance) override { calls.push_back("Scrolled(" + std::to_string(distance) + ")"); }
    void EditingChanged() override { calls.push_back(Editing() ? "Editing" : "NotEditing"); }
    void LayoutChanged() override { calls.push_back("Layout"); }
    // A null field means the record as a whole and is logged as "Record()"; a write to one field
    // is logged with its name, as in "Record(Name)".
    void RecordChanged(TField* field) override { calls.push_back("Record(" + (field ? field->FieldName() : std::string()) + ")"); }
    void UpdateData() override
    {
        // The entry is made before the handler runs, because the handler may destroy this very
        // link. Nothing of the link may be touched after that call.
        calls.push_back("UpdateData");
        if (onUpdateData) onUpdateData();
    }
};

}  // namespace

// ---- states and events ----------------------------------------------------------------

TEST_F(DataSetTest, StateTransitionsAndEventOrder)
{
    std::vector<std::string> log;
    // Builds a handler that appends its own name to the log. The name is kept as a pointer, which
    // holds because the callers pass string literals; the log is captured by reference and must
    // outlive the handlers' use.
    auto track = [&](const char* name) { return TDataSetNotifyEvent::FromFunction([&log, name](TDataSet*) { log.push_back(name); }); };
    ds->BeforeEdit = track("BeforeEdit");
    ds->AfterEdit = track("AfterEdit");
    ds->BeforeInsert = track("BeforeInsert");
    ds->AfterInsert = track("AfterInsert");
    ds->BeforePost = track("BeforePost");
    ds->AfterPost = track("AfterPost");
    ds->BeforeCancel = track("BeforeCancel");
    ds->AfterCancel = track("AfterCancel");
    ds->BeforeDelete = track("BeforeDelete");
    ds->AfterDelete = track("AfterDelete");
    ds->BeforeScroll = track("BeforeScroll");
    ds->AfterScroll = track("AfterScroll");
    // ID is required, so the "insert" step could not be posted unless this handler filled it in
    // for the new record.
    ds->OnNewRecord = TDataSetNotifyEvent::FromFunction([&log](TDataSet* d) {
        log.push_back("NewRecord");
        d->FieldByName("ID")->SetAsInteger(100);
    });

    // One operation with the state and the exact event list it must leave. An empty list means
    // that none of the tracked events may fire.
    struct Step {
        const char* what;
        std::function<void(TDataSet&)> run;
        TDataSetState state;
        std::vector<std::string> events;
    };
    // Steps run one after another on the same data set, and several rely on the state left by the
    // one before: "edit again" needs the open edit, "post" finishes the insert, and the last
    // "cancel" leaves dsSetKey. Reordering or removing one changes what the later ones see.
    const std::vector<Step> steps = {
        {"edit", [](TDataSet& d) { d.Edit(); }, dsEdit, {"BeforeEdit", "AfterEdit"}},
        {"edit again is a no-op", [](TDataSet& d) { d.Edit(); }, dsEdit, {}},
        {"cancel", [](TDataSet& d) { d.Cancel(); }, dsBrowse, {"BeforeCancel", "AfterCancel"}},
        {"insert", [](TDataSet& d) { d.Insert(); }, dsInsert,
         {"BeforeInsert", "BeforeScroll", "NewRecord", "AfterInsert", "AfterScroll"}},
        {"post", [](TDataSet& d) { d.Post(); }, dsBrowse, {"BeforePost", "AfterPost"}},
        {"next", [](TDataSet& d) { d.Next(); }, dsBrowse, {"BeforeScroll", "AfterScroll"}},
        {"unmodified edit is cancelled by a move", [](TDataSet& d) {
             // No field is written between Edit and Next, so the move gives the edit up and
             // reports the cancel events. In the following step a single field write makes a move
             // report the post events instead.
             d.Edit();
             d.Next();
         }, dsBrowse, {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeScroll", "AfterScroll"}},
        {"modified edit is posted by a move", [](TDataSet& d) {
             // By now the cursor has gone from the inserted record 100 to Anna and on to bob. So
             // this writes "Zed" to bob's row and steps back to Anna, which is the row the
             // "delete" step then removes.
             d.Edit();
             d.FieldByName("Name")->SetAsString("Zed");
             d.Prior();
         }, dsBrowse, {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
        {"delete", [](TDataSet& d) { d.Delete(); }, dsBrowse, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        {"cancelled insert", [](TDataSet& d) {
             // AfterScroll is expected twice: once when the cursor goes to the new record, and
             // again when Cancel takes it back to a stored one.
             d.Append();
             d.Cancel();
         }, dsBrowse,
         {"BeforeInsert", "BeforeScroll", "NewRecord", "AfterInsert", "AfterScroll", "BeforeCancel", "AfterCancel", "AfterScroll"}},
        {"set key", [](TDataSet& d) { d.SetKey(); }, dsSetKey, {}},
        {"set key cancelled", [](TDataSet& d) { d.Cancel(); }, dsBrowse, {}},
    };
    ds->First();
    int count = ds->RecordCount();
    for (const Step& step : steps) {
        // Drops the events of earlier steps and of the initial First(), so that the comparison
        // covers this step alone.
        log.clear();
        step.run(*ds);
        EXPECT_EQ(ds->State(), step.state) << step.what;
        EXPECT_EQ(log, step.events) << step.what;
        // The expected count moves along with the two steps that change it: post takes it from 10
        // to 11 and delete back to 10. No count is checked after the other steps until the end of
        // the loop.
        if (std::string(step.what) == "post") {
            EXPECT_EQ(ds->RecordCount(), ++count);
        }
        if (std::string(step.what) == "delete") {
            EXPECT_EQ(ds->RecordCount(), --count);
        }
    }
    EXPECT_EQ(ds->RecordCount(), 10);  // one inserted, one deleted
    // Closing hides the rows rather than dropping them: the count reads 0 and RecNo -1 while
    // closed, and all ten rows are there again after Open.
    ds->Close();
    EXPECT_EQ(ds->State(), dsInactive);
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_EQ(ds->RecNo(), -1);
    // The rows outlive closing.
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 10);
}

// Checks that MoveBy stops at the ends, returns the signed distance really moved, and sets Bof or
// Eof when a move runs into an end.
TEST_F(DataSetTest, NavigationFlagsAndMoveDistances)
{
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 1);
    struct Move {
        int distance;
        int moved;
        int recNo;
        bool bof;
        bool eof;
    };
    // The moves are chained, starting at record 1. Moving 3 reaches record 4; asking for 100 can
    // move just 6, to record 10, and sets Eof; asking for 1 more moves 0. From record 8, asking
    // for -50 moves -7 to record 1 and sets Bof, and a move of 0 leaves that flag standing.
    const Move moves[] = {
        {3, 3, 4, false, false}, {100, 6, 10, false, true}, {1, 0, 10, false, true},  {-2, -2, 8, false, false},
        {-50, -7, 1, true, false}, {-1, 0, 1, true, false}, {0, 0, 1, true, false},
    };
    for (const Move& m : moves) {
        EXPECT_EQ(ds->MoveBy(m.distance), m.moved) << m.distance;
        EXPECT_EQ(ds->RecNo(), m.recNo) << m.distance;
        EXPECT_EQ(ds->Bof(), m.bof) << m.distance;
        EXPECT_EQ(ds->Eof(), m.eof) << m.distance;
    }
    // SetRecNo counts from 1, so 5 selects the row with ID 5 in the untouched sample data.
    ds->SetRecNo(5);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
    // A record being appended stands past the last one; one being inserted
    // among the others.
    ds->SetRecNo(5);
    ds->Append();
    EXPECT_TRUE(ds->Eof());
    EXPECT_FALSE(ds->Bof());
    ds->Cancel();
    ds->SetRecNo(5);
    ds->Insert();
    EXPECT_FALSE(ds->Eof());
    EXPECT_FALSE(ds->Bof());
    ds->Cancel();
}

// Checks both the wording of the errors and the state left behind: a refused Post keeps the record
// being added, while a refused Edit leaves the data set browsing.
TEST_F(DataSetTest, ErrorsNameTheDataSet)
{
    try {
        ds->FieldByName("Nope");
        // FAIL() records the failure and returns from the test, so it is reached when the call
        // above raised nothing; it does not itself end up in the catch block.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Field 'Nope' not found");
    }
    auto unnamed = MakeObject<TMemDataSet>(nullptr);
    unnamed->FieldDefs().Add("A", ftInteger);
    unnamed->Open();
    // The inner handler checks the message and throws the exception on. Without that rethrow
    // EXPECT_THROW would see a statement that raised nothing and report a failure.
    EXPECT_THROW(
        {
            try {
                unnamed->FieldByName("B");
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), "Field 'B' not found");
                throw;
            }
        },
        EDatabaseError);
    auto control = MakeObject<TComponent>(nullptr);
    control->SetName("NameEdit");
    try {
        // Looked up on behalf of a control, a missing field is reported under the control's name,
        // "NameEdit", and not under the data set's.
        GetFieldProperty(ds.get(), control.get(), "Missing");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "NameEdit: Field 'Missing' not found");
    }

    // Writing outside edit mode, a required field left empty, a read-only data set.
    EXPECT_THROW(ds->FieldByName("Name")->SetAsString("x"), EDatabaseError);
    // The record gets a name but no ID, so Post raises. The data set then stays in dsInsert with
    // the record still pending, which is why the Cancel further down is needed before the
    // read-only check.
    ds->Append();
    ds->FieldByName("Name")->SetAsString("NoId");
    try {
        ds->Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Field 'ID' must have a value");
    }
    EXPECT_EQ(ds->State(), dsInsert);
    ds->Cancel();
    ds->SetReadOnly(true);
    // The refusal must come before any change of state, hence the check for dsBrowse right after
    // it.
    EXPECT_THROW(ds->Edit(), EDatabaseError);
    EXPECT_EQ(ds->State(), dsBrowse);
    ds->Close();
    EXPECT_THROW(ds->Next(), EDatabaseError);
}

// ---- links ------------------------------------------------------------------------------

TEST_F(DataSetTest, LinkCallsPerOperation)
{
    auto source = MakeObject<TDataSource>(nullptr);
    RecordingLink link;
    // The link joins a source that has no data set yet, which reports nothing. Giving the source
    // an open data set is what produces the single "Active".
    link.SetDataSource(source.get());
    source->SetDataSet(ds.get());
    EXPECT_EQ(link.Joined(), "Active");

    struct Op {
        const char* what;
        std::function<void()> run;
        const char* calls;
    };
    // These also run in sequence. A link shows one record unless told otherwise, so a plain Next
    // scrolls its window by 1, while First, Locate, inserts and deletes report "Changed". Post
    // asks for pending values with UpdateData before CheckBrowse, and tells of the end of editing
    // before the new contents.
    const std::vector<Op> ops = {
        {"next (a one-record window scrolls)", [&] { ds->Next(); }, "CheckBrowse Scrolled(1)"},
        {"first", [&] { ds->First(); }, "CheckBrowse Changed"},
        {"edit", [&] { ds->Edit(); }, "CheckBrowse Editing Record()"},
        {"field write", [&] { ds->FieldByName("Name")->SetAsString("Ada"); }, "Record(Name)"},
        {"post", [&] { ds->Post(); }, "UpdateData CheckBrowse NotEditing Changed"},
        {"insert", [&] { ds->Insert(); }, "CheckBrowse Editing Changed"},
        {"cancel", [&] { ds->Cancel(); }, "CheckBrowse NotEditing Changed"},
        {"delete", [&] { ds->Delete(); }, "CheckBrowse Changed"},
        {"locate", [&] { ds->Locate("ID", Variant(7)); }, "CheckBrowse Changed"},
        {"close", [&] { ds->Close(); }, "Inactive"},
        {"open", [&] { ds->Open(); }, "Active"},
        {"detach", [&] { source->SetDataSet(nullptr); }, "Inactive"},
    };
    for (const Op& op : ops) {
        link.calls.clear();
        op.run();
        EXPECT_EQ(link.Joined(), op.calls) << op.what;
    }
}

// Follows values written by the links themselves during Post, and then the rules that decide
// whether a link may start an edit.
TEST_F(DataSetTest, PostAsksEveryLinkForItsValueBeforeWriting)
{
    auto source = MakeObject<TDataSource>(nullptr);
    source->SetDataSet(ds.get());
    RecordingLink first, second;
    first.SetDataSource(source.get());
    second.SetDataSource(source.get());
    // Both handlers write to the record from inside Post. The links are asked in the order they
    // were attached, so Name is written first and Price second.
    first.onUpdateData = [&] { ds->FieldByName("Name")->SetAsString("From first"); };
    second.onUpdateData = [&] { ds->FieldByName("Price")->SetAsFloat(1.25); };
    ds->Edit();
    // Leaves out the calls made by Edit. The first link's log then holds its own UpdateData, the
    // other link's write as Record(Price), and the rest of the post, but no Record(Name).
    first.calls.clear();
    ds->Post();
    // The writing link hears no echo of its own write.
    EXPECT_EQ(first.Joined(), "UpdateData Record(Price) CheckBrowse NotEditing Changed");
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "From first");
    EXPECT_EQ(ds->FieldByName("Price")->AsFloat(), 1.25);

    // A read-only link never edits; Edit through a link follows AutoEdit.
    second.SetReadOnly(true);
    // Edit() on a link answers whether editing is possible through that link. A read-only link
    // answers false and leaves the data set in browse state.
    EXPECT_FALSE(second.Edit());
    EXPECT_EQ(ds->State(), dsBrowse);
    source->SetAutoEdit(false);
    // With AutoEdit off a link may not start an edit; once it is on again the same call succeeds.
    // The read-only link still answers false to Editing() although the data set is then being
    // edited.
    EXPECT_FALSE(first.Edit());
    source->SetAutoEdit(true);
    EXPECT_TRUE(first.Edit());
    EXPECT_FALSE(second.Editing());
    ds->Cancel();
}

// The owner's handler of the value a link writes frees the owner, and the
// link with it: the post goes on, the other link still asked.
TEST_F(DataSetTest, APostGoesOnPastALinkFreedWhileItWritesItsValue)
{
    auto source = MakeObject<TDataSource>(nullptr);
    source->SetDataSet(ds.get());
    // Held through an ObjectPtr so that its own callback can destroy it halfway through the post.
    auto freed = MakeObject<RecordingLink>();
    RecordingLink other;
    freed->SetDataSource(source.get());
    other.SetDataSource(source.get());
    // Resetting has to be the last statement: it destroys the link together with the function
    // object this lambda runs in, so no capture may be used after it.
    freed->onUpdateData = [this, &freed] {
        ds->FieldByName("Name")->SetAsString("Written");
        freed.reset();
    };
    ds->Edit();
    other.calls.clear();
    ds->Post();
    EXPECT_EQ(freed, nullptr);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Written");
    // Exactly one request shows that the remaining link was neither skipped nor asked twice when
    // the list of links shrank during the round.
    EXPECT_EQ(std::count(other.calls.begin(), other.calls.end(), "UpdateData"), 1);
}

// Follows a link's window of three records as the cursor moves over ten. ActiveRecord is the
// cursor's zero-based row inside the window, and the number in Scrolled is how far the window
// moved, not the cursor.
TEST_F(DataSetTest, ThreeRecordWindowOverTenRecords)
{
    auto source = MakeObject<TDataSource>(nullptr);
    source->SetDataSet(ds.get());
    RecordingLink link;
    // Set before the link is connected, so the window has its three rows from the first move on.
    link.SetBufferCount(3);
    link.SetDataSource(source.get());
    struct Move {
        const char* what;
        std::function<void()> run;
        const char* calls;
        int activeRecord;
        int recordCount;
    };
    // Starting with records 1 to 3 and the cursor on 1: two moves stay inside and scroll 0, and
    // the third shifts the window to 2 to 4. MoveBy(4) reaches record 8 with the window at 6 to 8.
    // MoveBy(-2) lands on its first row, and MoveBy(-3) pulls the window up to 3 to 5. Last and
    // First place it anew and report "Changed".
    const std::vector<Move> moves = {
        {"next inside", [&] { ds->Next(); }, "CheckBrowse Scrolled(0)", 1, 3},
        {"next to the edge", [&] { ds->Next(); }, "CheckBrowse Scrolled(0)", 2, 3},
        {"one past the edge", [&] { ds->Next(); }, "CheckBrowse Scrolled(1)", 2, 3},
        {"four past", [&] { ds->MoveBy(4); }, "CheckBrowse Scrolled(4)", 2, 3},
        {"back inside", [&] { ds->MoveBy(-2); }, "CheckBrowse Scrolled(0)", 0, 3},
        {"back past the top", [&] { ds->MoveBy(-3); }, "CheckBrowse Scrolled(-3)", 0, 3},
        {"last", [&] { ds->Last(); }, "CheckBrowse Changed", 2, 3},
        {"first", [&] { ds->First(); }, "CheckBrowse Changed", 0, 3},
    };
    for (const Move& m : moves) {
        link.calls.clear();
        m.run();
        EXPECT_EQ(link.Joined(), m.calls) << m.what;
        EXPECT_EQ(link.ActiveRecord(), m.activeRecord) << m.what;
        EXPECT_EQ(link.RecordCount(), m.recordCount) << m.what;
    }

    // Reading the window row by row, then back to the current record.
    ds->MoveBy(5);  // window rows 3..5 (ids 4..6), current id 6
    std::vector<std::string> names;
    std::vector<TBookmark> bookmarks;
    for (int row = 0; row < link.RecordCount(); ++row) {
        // Makes field reads and GetBookmark answer for that window row while the data set's cursor
        // stays on record 6. This is how several rows can be read without any scroll event.
        link.SetActiveRecord(row);
        names.push_back(ds->FieldByName("Name")->AsString());
        bookmarks.push_back(ds->GetBookmark());
    }
    // Row 2 holds the current record, so this brings field reads back to the cursor. Leaving
    // another row active would make the reads below show the wrong record.
    link.SetActiveRecord(2);
    EXPECT_EQ(names, (std::vector<std::string>{"Dora", "Ann-Marie", "Eve"}));
    EXPECT_EQ(bookmarks.back(), ds->GetBookmark());
    EXPECT_LT(ds->CompareBookmarks(bookmarks[0], bookmarks[1]), 0);
    ds->GotoBookmark(bookmarks[0]);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Dora");
    ds->MoveBy(2);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 6);
    EXPECT_EQ(ds->RecNo(), 6);

    // A window larger than the data set holds every record.
    link.SetBufferCount(20);
    // All ten records fit into twenty places, so the count is 10, and the cursor on record 6 is
    // zero-based row 5.
    EXPECT_EQ(link.RecordCount(), 10);
    EXPECT_EQ(link.ActiveRecord(), 5);
}

// Checks that disabling nests, that changes made meanwhile come out as one "Changed", and that a
// state change is caught up on as well.
TEST_F(DataSetTest, DisabledControlsHoldBackOneDataSetChange)
{
    auto source = MakeObject<TDataSource>(nullptr);
    source->SetDataSet(ds.get());
    RecordingLink link;
    link.SetDataSource(source.get());
    int dataChanges = 0;
    source->OnDataChange = TDataChangeEvent::FromFunction([&](TObject*, TField*) { ++dataChanges; });
    link.calls.clear();
    // Disabled twice on purpose of the count: the first EnableControls must release nothing, and
    // the second brings the held-back change.
    ds->DisableControls();
    ds->DisableControls();
    // While disabled, Next, Edit and Last each let one CheckBrowse through, and Post lets
    // UpdateData and CheckBrowse through. The field write shows nothing. That makes up the five
    // calls expected below.
    ds->Next();
    ds->Edit();
    ds->FieldByName("Name")->SetAsString("Quiet");
    ds->Post();
    ds->Last();
    ds->EnableControls();
    // Requests to write pending values still pass; nothing else does.
    EXPECT_EQ(link.Joined(), "CheckBrowse CheckBrowse UpdateData CheckBrowse CheckBrowse");
    ds->EnableControls();
    EXPECT_EQ(link.Joined(), "CheckBrowse CheckBrowse UpdateData CheckBrowse CheckBrowse Changed");
    // Four operations with changes behind them, yet the source's data event fires once, together
    // with the link's "Changed".
    EXPECT_EQ(dataChanges, 1);
    EXPECT_FALSE(ds->ControlsDisabled());
    // Nothing held back: no change at all.
    link.calls.clear();
    ds->DisableControls();
    ds->EnableControls();
    EXPECT_EQ(link.Joined(), "");
    // A state change while disabled is reported once enabled.
    ds->DisableControls();
    // CheckBrowse arrives at once, while "Editing" and "Changed" wait for EnableControls.
    ds->Edit();
    ds->EnableControls();
    EXPECT_EQ(link.Joined(), "CheckBrowse Editing Changed");
    ds->Cancel();
}

// What changes the records counts, heard or held back; moves, cancels and
// a failed post do not.
TEST_F(DataSetTest, ChangeCountCountsRecordChangesNotMovesAndNamesTheRecordPosted)
{
    struct Step {
        const char* name;
        std::function<void()> run;
        std::uint64_t grows;
        // The latest change's record: the cursor's after a post, none
        // after a deletion or rebuild, the one before where nothing changed.
        enum { Kept, Cursor, None } at;
    };
    // With filtering still off the text is merely kept; it comes into force in the "filter" step,
    // which is the change that step counts.
    ds->SetFilter("ID > 2");
    // Shared state runs through these steps: "delete" removes the row appended just before it, and
    // "filter" puts the text set above in force. Expected growth is measured per step, so the
    // absolute value of the counter does not matter.
    const std::vector<Step> steps = {
        {"moves",
         [&] {
             ds->Last();
             ds->Prior();
             ds->MoveBy(-2);
         },
         0, Step::Kept},
        {"edit cancelled",
         [&] {
             ds->Edit();
             ds->FieldByName("Name")->SetAsString("x");
             ds->Cancel();
         },
         0, Step::Kept},
        {"insert cancelled",
         [&] {
             ds->Insert();
             ds->Cancel();
         },
         0, Step::Kept},
        {"edit posted",
         [&] {
             ds->Edit();
             ds->FieldByName("Name")->SetAsString("x");
             ds->Post();
         },
         1, Step::Cursor},
        {"insert posted",
         [&] {
             ds->Insert();
             ds->FieldByName("ID")->SetAsInteger(90);
             ds->Post();
         },
         1, Step::Cursor},
        {"append behind disabled controls",
         [&] {
             // The append must count at the time it happens, even though its notification is held
             // back until the controls are enabled.
             ds->DisableControls();
             ds->AppendRecord({Variant(91), Variant("y")});
             ds->EnableControls();
         },
         1, Step::Cursor},
        {"delete", [&] { ds->Delete(); }, 1, Step::None},
        {"refresh", [&] { ds->Refresh(); }, 1, Step::None},
        {"filter", [&] { ds->SetFiltered(true); }, 1, Step::None},
        {"failed post",
         [&] {
             ds->Insert();
             ds->FieldByName("Name")->SetAsString("no id");
             ds->Post();
         },
         0, Step::Kept},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::uint64_t before = ds->ChangeCount();
        const TBookmark lastBefore = ds->LastChangeBookmark();
        try {
            step.run();
        } catch (const EDatabaseError&) {
            // A failed post leaves the data set in insert state. Cancelling here lets the First()
            // below move the cursor instead of posting the same incomplete record again.
            ds->Cancel();
        }
        // Compares the growth over this step. A cancelled or failed step must leave the counter
        // exactly as it was.
        EXPECT_EQ(ds->ChangeCount() - before, step.grows);
        const TBookmark last = ds->LastChangeBookmark();
        switch (step.at) {
        case Step::Kept: EXPECT_EQ(last, lastBefore); break;
        // The bookmark must match the cursor and must not be empty, since two empty ones would
        // compare equal and prove nothing.
        case Step::Cursor: EXPECT_EQ(last, ds->GetBookmark()); EXPECT_FALSE(last.empty()); break;
        case Step::None: EXPECT_TRUE(last.empty()); break;
        }
        // A move names no other record.
        ds->First();
        EXPECT_EQ(ds->LastChangeBookmark(), last);
    }
}

// Covers a source's own state events, what disabling it does, and what happens when its data set
// is destroyed first.
TEST_F(DataSetTest, DataSourceRules)
{
    auto source = MakeObject<TDataSource>(nullptr);
    std::vector<TDataSetState> states;
    // Records the state the source itself reports. The expected list reads: connected, Edit,
    // Cancel, disabled, enabled.
    source->OnStateChange = TNotifyEvent::FromFunction([&](TObject*) { states.push_back(source->State()); });
    source->SetDataSet(ds.get());
    source->Edit();
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();
    // A disabled source reports dsInactive although its data set is still open and browsing.
    source->SetEnabled(false);
    EXPECT_EQ(source->State(), dsInactive);
    source->SetEnabled(true);
    EXPECT_EQ(states, (std::vector<TDataSetState>{dsBrowse, dsEdit, dsBrowse, dsInactive, dsBrowse}));
    EXPECT_TRUE(source->IsLinkedTo(ds.get()));
    // The data set goes away first: the source lets go of it.
    RecordingLink link;
    link.SetDataSource(source.get());
    // Destroys the fixture's own data set, so nothing after this line may use ds. Source and link
    // are still alive and must no longer point to it.
    ds.reset();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
}

// ---- bookmarks ------------------------------------------------------------------------------

TEST_F(DataSetTest, BookmarksSurviveOtherInsertsAndDeletes)
{
    ds->Locate("ID", Variant(5));
    const TBookmark five = ds->Bookmark();
    ds->Locate("ID", Variant(8));
    const TBookmark eight = ds->Bookmark();
    EXPECT_LT(ds->CompareBookmarks(five, eight), 0);
    EXPECT_GT(ds->CompareBookmarks(eight, five), 0);
    EXPECT_EQ(ds->CompareBookmarks(five, five), 0);
    // An empty bookmark sorts before one that names a row.
    EXPECT_LT(ds->CompareBookmarks("", five), 0);

    ds->First();
    ds->InsertRecord({Variant(11), Variant("Ida")});
    ds->Locate("ID", Variant(2));
    ds->Delete();
    ds->GotoBookmark(five);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    EXPECT_EQ(ds->RecNo(), 5);  // Ida before it, bob gone
    // Deleting the row makes its bookmark invalid and moves the cursor on to the next row, ID 6.
    // The refused GotoBookmark below must leave the cursor there.
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(five));
    EXPECT_TRUE(ds->BookmarkValid(eight));
    EXPECT_THROW(ds->GotoBookmark(five), EDatabaseError);
    // Empty text, zero, a negative number, text that is no number and a number no row has: each
    // must be answered with false rather than an exception.
    for (const char* bad : {"", "0", "-3", "abc", "99999"}) EXPECT_FALSE(ds->BookmarkValid(bad)) << bad;
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 6);  // where the delete left it
}

// Empty ids get their number at post time, one past the largest stored: "a" gets 1, "b" keeps its
// given 7, "c" gets 8 and "d" gets 9.
TEST(MemDataSet, EmptyAutoIncrementValuesAreNumberedWhenStored)
{
    auto ds = MakeObject<TMemDataSet>(nullptr);
    ds->FieldDefs().Add("ID", ftAutoInc);
    ds->FieldDefs().Add("Name", ftString, 10);
    ds->Open();
    ds->AppendRecord({Variant(), Variant("a")});
    ds->AppendRecord({Variant(7), Variant("b")}); // given values stay
    ds->Append();
    ds->FieldByName("Name")->SetAsString("c");
    EXPECT_TRUE(ds->FieldByName("ID")->IsNull()); // numbered when posted
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 8);
    // An explicit Null is numbered like an empty value. The row goes in before the current one,
    // "c", so 9 stands ahead of 8 in the list below.
    ds->InsertRecord({Variant::Null(), Variant("d")});
    std::vector<int> ids;
    for (ds->First(); !ds->Eof(); ds->Next()) ids.push_back(ds->FieldByName("ID")->AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 7, 9, 8}));
}

// Reading stored values shows the edited record as stored, at the cursor or
// through the read index, while the edit keeps its values (posted as typed);
// a new record has nothing stored and reads its own values.
TEST(MemDataSet, ReadingStoredValuesLeavesTheEditsValuesAside)
{
    auto ds = MakeObject<TMemDataSet>(nullptr);
    ds->FieldDefs().Add("Name", ftString, 10);
    ds->Open();
    for (const char* name : {"a", "b"}) ds->AppendRecord({Variant(name)});
    ds->First();
    ds->Edit();
    TField* name = ds->FieldByName("Name");
    name->SetAsString("x");
    // Reads the name through the given row index and then goes back to index -1, which stands for
    // the cursor. Without that step later reads would stay on the indexed row.
    const auto read = [&](int index) {
        ds->SetReadIndex(index);
        std::string s = name->AsString();
        ds->SetReadIndex(-1);
        return s;
    };
    // With row 0 being edited, both the cursor and index 0 show the typed "x", and row 1 shows
    // "b". Asking for stored values turns this into "aab".
    EXPECT_EQ(read(-1) + read(0) + read(1), "xxb");
    ds->SetReadStored(true);
    EXPECT_EQ(read(-1) + read(0) + read(1), "aab");
    ds->SetReadStored(false);
    EXPECT_EQ(read(-1), "x");
    ds->Post();
    EXPECT_EQ(read(0), "x");
    ds->Append();
    name->SetAsString("n");
    ds->SetReadStored(true);
    // The new record has no stored values, so the cursor reads the typed "n" even in stored mode,
    // while index 0 reads the "x" posted earlier.
    EXPECT_EQ(read(-1) + read(0), "nx");
    ds->SetReadStored(false);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 3);
}

// The next number follows the largest value stored at the time, also after
// the largest row was changed or removed.
TEST(MemDataSet, AutoIncrementFollowsChangesAndDeletes)
{
    auto ds = MakeObject<TMemDataSet>(nullptr);
    ds->FieldDefs().Add("ID", ftAutoInc);
    ds->FieldDefs().Add("Name", ftString, 10);
    ds->Open();
    for (const char* name : {"a", "b", "c"}) ds->AppendRecord({Variant(), Variant(name)});
    // Also moves the cursor to the last row, and the Delete and Edit that follow a call act on
    // that row.
    const auto lastId = [&] {
        ds->Last();
        return ds->FieldByName("ID")->AsInteger();
    };
    EXPECT_EQ(lastId(), 3);
    ds->Delete();  // 3 gone: 2 is the largest
    ds->AppendRecord({Variant(), Variant("d")});
    EXPECT_EQ(lastId(), 3);
    ds->Edit();
    // Changes the stored number from 3 to 20, so the next append must get 21. The given 30 further
    // down leads to 31 in the same way.
    ds->FieldByName("ID")->SetAsInteger(20);
    ds->Post();
    ds->AppendRecord({Variant(), Variant("e")});
    EXPECT_EQ(lastId(), 21);
    ds->AppendRecord({Variant(30), Variant("f")});
    ds->AppendRecord({Variant(), Variant("g")});
    EXPECT_EQ(lastId(), 31);
    // With no rows left there is no largest value to follow, and numbering starts at 1 again.
    ds->EmptyDataSet();
    ds->AppendRecord({Variant(), Variant("h")});
    EXPECT_EQ(lastId(), 1);
}

// ---- searching ---------------------------------------------------------------------------------

TEST_F(DataSetTest, LocateOptionsAndKeyArrays)
{
    struct Case {
        const char* fields;
        Variant keys;
        TLocateOptions options;
        int foundId;  // 0: not found
    };
    // Whole values are compared unless loPartialKey is given: "ann" without regard to case matches
    // nobody, but as a partial key it finds Anna, the first of two candidates. Joined fields take
    // an array with one value per field, and a space after the semicolon is allowed. A key of
    // another type is converted, so the text "42" finds the price 42, while text that is no number
    // finds nothing.
    const std::vector<Case> cases = {
        {"ID", Variant(4), {}, 4},
        {"Name", Variant("ann"), {}, 0},
        {"Name", Variant("ann"), TLocateOptions{loCaseInsensitive}, 0},
        {"Name", Variant("ann"), TLocateOptions{loCaseInsensitive, loPartialKey}, 1},
        {"Name", Variant("Ann-"), TLocateOptions{loPartialKey}, 5},
        {"Name", Variant("BOB"), TLocateOptions{loCaseInsensitive}, 2},
        {"Active;Price", VarArrayOf({Variant(false), Variant(7.25)}), {}, 7},
        {"Active; Price", VarArrayOf({Variant(true), Variant(7.25)}), {}, 0},
        {"Born", Variant::Null(), {}, 3},
        {"Price", Variant("42"), {}, 6},
        {"Price", Variant("not a number"), {}, 0},
        {"ID;Name", Variant(1), {}, 0},  // two fields, one value
    };
    for (const Case& c : cases) {
        // Starts from record 9, which no case looks for. A failed search must leave the cursor
        // there, and a hit on an earlier row shows that the search does not just go forward from
        // the cursor.
        ds->Locate("ID", Variant(9));
        const bool found = ds->Locate(c.fields, c.keys, c.options);
        EXPECT_EQ(found, c.foundId != 0) << c.fields << " " << VarToStr(c.keys);
        EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.foundId ? c.foundId : 9) << c.fields;
    }
    EXPECT_THROW(ds->Locate("Unknown", Variant(1)), EDatabaseError);

    ds->First();
    EXPECT_EQ(VarToStr(ds->Lookup("ID", Variant(6), "Name")), "Eve");
    // Naming several result fields returns an array in their order; a single field returns a plain
    // value, and a key that is not found returns Null.
    const Variant pair = ds->Lookup("Name", Variant("Gus"), "ID;Active");
    ASSERT_TRUE(pair.IsArray());
    EXPECT_EQ(pair[0].AsInteger(), 8);
    EXPECT_TRUE(pair[1].AsBoolean());
    EXPECT_TRUE(ds->Lookup("ID", Variant(77), "Name").IsNull());
    EXPECT_EQ(ds->RecNo(), 1);  // Lookup does not move

    const Variant values = ds->FieldValues("ID;Name");
    EXPECT_EQ(values[1].AsString(), "Anna");
    ds->Edit();
    ds->SetFieldValues("Name;Price", VarArrayOf({Variant("Anne"), Variant(11.0)}));
    // One plain value for two fields is refused. The edit stays open with the values set before,
    // so the following Post stores "Anne".
    EXPECT_THROW(ds->SetFieldValues("Name;Price", Variant("scalar")), EDatabaseError);
    ds->Post();
    EXPECT_EQ(ds->FieldValues("Name").AsString(), "Anne");
}

// Here orders hold a city code, and a third field shows the name found for it in another data set.
// Writing the name works backwards and changes the code.
TEST_F(DataSetTest, LookupFieldShowsAndWritesThroughAnotherDataSet)
{
    auto cities = MakeObject<TMemDataSet>(nullptr);
    cities->FieldDefs().Add("Code", ftInteger);
    cities->FieldDefs().Add("City", ftString, 30);
    cities->Open();
    cities->AppendRecord({Variant(1), Variant("Oslo")});
    cities->AppendRecord({Variant(2), Variant("Lima")});

    auto orders = MakeObject<TMemDataSet>(nullptr);
    orders->FieldDefs().Add("No", ftInteger);
    orders->FieldDefs().Add("CityCode", ftInteger);
    auto* no = CreateObject<TIntegerField>(orders.get());
    no->SetFieldName("No");
    no->SetDataSet(orders.get());
    auto* code = CreateObject<TIntegerField>(orders.get());
    code->SetFieldName("CityCode");
    code->SetDataSet(orders.get());
    // This field is not in the definitions, because its value is not stored with the row. It takes
    // CityCode from the current order, finds the city with that Code and shows its City.
    auto* city = CreateObject<TStringField>(orders.get());
    city->SetFieldName("CityName");
    city->SetFieldKind(fkLookup);
    city->SetLookupDataSet(cities.get());
    city->SetKeyFields("CityCode");
    city->SetLookupKeyFields("Code");
    city->SetLookupResultField("City");
    // Attached last, after its kind and all lookup settings are in place, and before the data set
    // is opened.
    city->SetDataSet(orders.get());
    orders->Open();
    // The three orders cover a code that exists (2, "Lima"), a code no city has (9) and no code at
    // all. The last two show as empty text.
    orders->AppendRecord({Variant(10), Variant(2)});
    orders->AppendRecord({Variant(11), Variant(9)});
    orders->AppendRecord({Variant(12)});

    const std::vector<std::string> expected = {"Lima", "", ""};
    int i = 0;
    for (orders->First(); !orders->Eof(); orders->Next()) EXPECT_EQ(city->DisplayText(), expected[i++]);
    EXPECT_TRUE(city->Lookup());
    EXPECT_TRUE(city->CanModify());

    orders->First();
    orders->Edit();
    // Setting the name looks for "Oslo" among the cities and puts the matching code, 1, into
    // CityCode.
    city->SetAsString("Oslo");
    EXPECT_EQ(code->AsInteger(), 1);
    orders->Post();
    EXPECT_EQ(city->AsString(), "Oslo");
    // A filter may name the lookup field.
    orders->SetFilter("CityName = 'Oslo'");
    orders->SetFiltered(true);
    EXPECT_EQ(orders->RecordCount(), 1);
    // The lookup data set going away leaves the field empty, not dangling.
    cities.reset();
    EXPECT_EQ(city->LookupDataSet(), nullptr);
    EXPECT_TRUE(city->IsNull());
}

// ---- field texts --------------------------------------------------------------------------------

TEST_F(DataSetTest, TextAndDisplayTextWithFormats)
{
    // Record 4 holds price 99.99, date 2001-12-24 and the flag True, from which all the expected
    // texts are derived.
    ds->Locate("ID", Variant(4));
    auto* price = static_cast<TFloatField*>(ds->FieldByName("Price"));
    auto* born = static_cast<TDateTimeField*>(ds->FieldByName("Born"));
    auto* active = static_cast<TBooleanField*>(ds->FieldByName("Active"));
    auto* id = static_cast<TIntegerField*>(ds->FieldByName("ID"));

    struct Case {
        const char* what;
        std::function<void()> setup;
        TField* field;
        const char* text;
        const char* displayText;
    };
    // Each setup stays in force for the cases after it, so their order matters. "#,##0.0" rounds
    // 99.99 to 100.0 and wins over the currency sign set before. Three digits of precision give
    // 100. For number fields the edit text falls back on the display format, but the date keeps
    // the locale's short form for editing.
    const std::vector<Case> cases = {
        {"float plain", [] {}, price, "99.99", "99.99"},
        {"float currency", [&] { price->SetCurrency(true); }, price, "99.99", "$99.99"},
        // Without an edit format the edit text uses the display format.
        {"float display format", [&] { price->SetDisplayFormat("#,##0.0"); }, price, "100.0", "100.0"},
        {"float edit format", [&] { price->SetEditFormat("0.000"); }, price, "99.990", "100.0"},
        {"float precision", [&] {
             // Clears the formats and the currency flag of the earlier cases first; with either
             // still set, the effect of the precision alone would not show.
             price->SetDisplayFormat("");
             price->SetEditFormat("");
             price->SetCurrency(false);
             price->SetPrecision(3);
         }, price, "100", "100"},
        {"date plain", [] {}, born, "12/24/2001", "12/24/2001"},
        {"date display format", [&] { born->SetDisplayFormat("yyyy-mm-dd"); }, born, "12/24/2001", "2001-12-24"},
        {"boolean", [] {}, active, "True", "True"},
        {"boolean display values", [&] { active->SetDisplayValues("Yes;No"); }, active, "Yes", "Yes"},
        {"integer display format", [&] { id->SetDisplayFormat("000"); }, id, "004", "004"},
        {"integer edit format", [&] { id->SetEditFormat("0"); }, id, "4", "004"},
        {"get-text handler", [&] {
             // The handler replaces the formatted text altogether: despite the "000" display
             // format the result is "#4", not "#004". The flag tells it whether the text is wanted
             // for display or for editing.
             id->OnGetText = TFieldGetTextEvent::FromFunction([](TField* f, std::string& text, bool display) {
                 text = (display ? "#" : "") + std::to_string(f->AsInteger());
             });
         }, id, "4", "#4"},
    };
    for (const Case& c : cases) {
        c.setup();
        EXPECT_EQ(c.field->Text(), c.text) << c.what;
        EXPECT_EQ(c.field->DisplayText(), c.displayText) << c.what;
    }
    EXPECT_EQ(price->Alignment(), taRightJustify);
    EXPECT_EQ(ds->FieldByName("Name")->Alignment(), taLeftJustify);
    EXPECT_EQ(ds->FieldByName("Name")->DisplayWidth(), 20);
    // Null shows as empty text whatever the format.
    ds->Locate("ID", Variant(3));
    // The date field still has its display format at this point, and a Null must nevertheless come
    // out as empty text.
    EXPECT_EQ(born->DisplayText(), "");
    EXPECT_TRUE(born->IsNull());
}

// A text that cannot be converted must raise and leave the old value, while a good one replaces
// it. The checks run on one open edit of record 6.
TEST_F(DataSetTest, TextThatDoesNotConvertRaisesAndLeavesTheFieldUnchanged)
{
    ds->Locate("ID", Variant(6));
    ds->Edit();
    auto* id = static_cast<TIntegerField*>(ds->FieldByName("ID"));
    // Adds an upper limit, so "101" is refused for its range although it is a proper integer.
    id->SetMaxValue(100);
    struct Case {
        const char* field;
        const char* text;
        bool ok;
        const char* after;  // the field's text afterwards
    };
    // The last column carries on from case to case: after " 42 " has been accepted, the
    // overflowing number must leave "42" and not the original "6". "1,5" fails because the English
    // settings use a point, and 31/31/2000 has no such month, while 2/29/2000 falls in a leap
    // year. The long name is cut to its first 20 characters.
    const std::vector<Case> cases = {
        {"ID", "12x", false, "6"},
        {"ID", "101", false, "6"},
        {"ID", " 42 ", true, "42"},
        {"ID", "99999999999", false, "42"},
        {"Price", "1,5", false, "42"},
        {"Price", "1.5", true, "1.5"},
        {"Born", "31/31/2000", false, "7/20/1969"},
        {"Born", "2/29/2000", true, "2/29/2000"},
        {"Active", "maybe", false, "True"},
        {"Active", "f", true, "False"},
        {"Active", "", true, ""},
        {"Name", "A name that is far longer than twenty", true, "A name that is far l"},
    };
    for (const Case& c : cases) {
        TField* field = ds->FieldByName(c.field);
        if (c.ok) {
            EXPECT_NO_THROW(field->SetText(c.text)) << c.field << " " << c.text;
        } else {
            EXPECT_THROW(field->SetText(c.text), Exception) << c.field << " " << c.text;
        }
        EXPECT_EQ(field->Text(), c.after) << c.field << " " << c.text;
    }
    // Empty text clears a non-text field and keeps an empty string field.
    ds->FieldByName("Price")->SetText("");
    EXPECT_TRUE(ds->FieldByName("Price")->IsNull());
    // For a string field empty text is a value of its own, so the field is not Null afterwards,
    // unlike the price cleared just above.
    ds->FieldByName("Name")->SetText("");
    EXPECT_FALSE(ds->FieldByName("Name")->IsNull());
    // Drops everything typed during this edit, and the stored "Eve" must show again.
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "Eve");

    struct Chars {
        const char* field;
        const char* valid;
        const char* invalid;
    };
    // IsValidChar judges single key presses, not whole texts. A space is refused for ID here
    // although SetText accepted " 42 " above. Price also takes the decimal point and the exponent
    // letters, and the text field refuses the control character.
    for (const Chars& c : {Chars{"ID", "0123456789+-", "a.e "}, Chars{"Price", "0123456789+-.eE", "a,x"}, Chars{"Name", "aZ 9;", "\x01"}}) {
        for (const char* p = c.valid; *p; ++p) EXPECT_TRUE(ds->FieldByName(c.field)->IsValidChar(*p)) << c.field << *p;
        for (const char* p = c.invalid; *p; ++p) EXPECT_FALSE(ds->FieldByName(c.field)->IsValidChar(*p)) << c.field << *p;
    }
}

// ---- filters ---------------------------------------------------------------------------------------

TEST_F(DataSetTest, FilterTexts)
{
    struct Case {
        const char* filter;
        std::vector<int> ids;
        TFilterOptions options{};
    };
    // BETWEEN includes both ends: prices 5 and 15 both pass. Text compares with regard to case
    // unless foCaseInsensitive is set, so O'Neil has no small "n" for '%n%'. A trailing * matches
    // any ending unless foNoPartialCompare makes it an ordinary character. 4294967297 is 2 to the
    // power of 32 plus 1: cut to 32 bits it would equal 1 and wrongly find Anna. A blank text lets
    // all rows through.
    const std::vector<Case> cases = {
        {"ID > 7", {8, 9, 10}},
        {"(ID >= 2) AND (ID <= 3)", {2, 3}},
        {"ID = 1 OR ID = 10", {1, 10}},
        {"NOT (ID < 9)", {9, 10}},
        {"Name = 'bob'", {2}},
        {"Name = 'BOB'", {}},
        {"Name = 'BOB'", {2}, TFilterOptions{foCaseInsensitive}},
        {"[Name] LIKE 'Ann%'", {1, 5}},
        {"Name LIKE '_o%'", {2, 4}},
        {"Name NOT LIKE '%n%'", {2, 3, 4, 6, 8, 9, 10}},
        {"Name = 'Ann*'", {1, 5}},
        {"Name = 'Ann*'", {}, TFilterOptions{foNoPartialCompare}},
        {"Name = 'O''Neil'", {10}},
        {"Price BETWEEN 5 AND 15", {1, 5, 7, 8}},
        {"Price NOT BETWEEN 5 AND 1000", {3, 10}},
        {"ID IN (2, 4, 6)", {2, 4, 6}},
        {"ID NOT IN (2, 4, 6, 8, 10)", {1, 3, 5, 7, 9}},
        {"Born = NULL", {3}},
        {"Born <> NULL AND Born < '1/1/1970'", {6, 9}},
        {"Born IS NOT NULL AND Born > '1/1/2000'", {4, 10}},
        {"Active = True AND Price > 40", {4, 6, 9}},
        {"Active = 'False'", {2, 5, 7, 10}},
        {"(Name = 'Eve') OR ((ID = 1) AND (Active = True))", {1, 6}},
        {"NOT ((ID = 1) OR (ID = 2) OR (ID = 3))", {4, 5, 6, 7, 8, 9, 10}},
        {"Price = 10.5", {1}},
        // Integers on either side, of any width, against stored integers and floats.
        {"8 < ID", {9, 10}},
        {"3 >= ID", {1, 2, 3}},
        {"ID <= 2 OR ID >= 9", {1, 2, 9, 10}},
        {"ID <> 5 AND ID <> 1 AND ID < 4", {2, 3}},
        {"ID > 0 AND ID < 3", {1, 2}},
        {"ID < 4294967296", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"ID > 4294967295", {}},
        {"ID = 4294967297 OR 4294967297 = ID", {}},
        {"ID <> 4294967296 AND 2 <> ID AND ID < 5", {1, 3, 4}},
        {"2 <= ID AND 3 >= ID", {2, 3}},
        {"9 < ID OR 2 > ID", {1, 10}},
        {"ID = 3.0", {3}},
        {"Price > 10", {1, 2, 4, 6, 8, 9}},
        // Signed numbers.
        {"Price > -1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"Price BETWEEN -1 AND 4", {3, 10}},
        {"Price >= -.5 AND Price < +1", {3}},
        {"ID IN (-2, 2)", {2}},
        {"-3 < ID AND ID < 3", {1, 2}},
        {"ID = -1 OR ID < -1e3", {}},
        {"ID>-4294967296 AND ID<-2", {}},
        {"  ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        // While filtering is off, options and text are merely stored. Switching it on at the end
        // brings both into force together, so no text is tried with the options of the case
        // before.
        ds->SetFiltered(false);
        ds->SetFilterOptions(c.options);
        ds->SetFilter(c.filter);
        ds->SetFiltered(true);
        EXPECT_EQ(VisibleIds(), c.ids) << c.filter;
        // RecordCount must count the rows the filter lets through, not the rows stored.
        EXPECT_EQ(ds->RecordCount(), static_cast<int>(c.ids.size())) << c.filter;
    }
}

// A bad text is refused at the moment it would come into force: by SetFilter while filtering is
// on, by SetFiltered when it is switched on, and by Open for a closed data set.
TEST_F(DataSetTest, UnreadableFilterRaisesAndKeepsThePreviousFilter)
{
    ds->SetFilter("ID < 4");
    ds->SetFiltered(true);
    // Besides plain syntax errors the list has an unknown field, values that do not convert to the
    // field's type, and Null with an ordering operator, where only equality makes sense. A sign
    // must stand directly before its number, so "- 1" and "--1" are refused.
    const char* bad[] = {
        "ID >",         "ID = 'abc'",       "Nope = 1",         "Name = 'unterminated", "[Name = 'x'",
        "ID BETWEEN 1", "ID IN (1, 2",      "ID 5",             "Name LIKE",            "(ID = 1",
        "ID = 1)",      "ID < NULL",        "Born = '32/1/2000'", "ID = 1 AND",         "ID ! 3",
        "NOT",          "Active = 'perhaps'", "ID = 1 # 2",    "ID = -",           "ID = --1",
        "ID = - 1",
    };
    for (const char* text : bad) {
        EXPECT_THROW(ds->SetFilter(text), EDatabaseError) << text;
        // The old text and the old view must both survive, so the new text has to be read
        // completely before anything is replaced.
        EXPECT_EQ(ds->Filter(), "ID < 4") << text;
        EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 2, 3})) << text;
    }
    // Switching a bad text on fails the same way and leaves filtering off.
    ds->SetFiltered(false);
    // Accepted without complaint, since no text is read while filtering is off.
    ds->SetFilter("ID >");
    EXPECT_THROW(ds->SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 10);
    // Opening with a bad text fails and leaves the data set closed.
    ds->Close();
    // On a closed data set the switch is simply remembered, and Open is the call that fails. A
    // field count of 0 shows that the fields created on the way were taken back.
    ds->SetFiltered(true);
    EXPECT_THROW(ds->Open(), EDatabaseError);
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(ds->FieldCount(), 0);
    // After the failed Open a corrected text is enough; filtering is still switched on, so one
    // record shows.
    ds->SetFilter("ID = 2");
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 1);
}

// The filter reads fields by their place in the list: a field removed while
// it is in force moves the others, and must not leave it reading another
// field, or one past the end.
TEST_F(DataSetTest, FilterFollowsFieldsAddedOrRemovedWhileInForce)
{
    ds->SetFilter("Active = True AND Price > 40");
    ds->SetFiltered(true);
    ASSERT_EQ(VisibleIds(), (std::vector<int>{4, 6, 9}));
    // Adds a row and returns the visible ids. Price is fetched with FindField, which answers null
    // for a field that is gone, so the helper still works after that field is removed.
    const auto appendVisible = [this](int id, double price, bool active) {
        ds->Append();
        ds->FieldByName("ID")->SetValue(Variant(id));
        if (TField* field = ds->FindField("Price")) field->SetValue(Variant(price));
        ds->FieldByName("Active")->SetValue(Variant(active));
        ds->Post();
        return VisibleIds();
    };
    // Name stands before Price and Active, so removing it moves both one place forward. The next
    // two appends then check each half of the condition: row 11 passes, and row 12 fails on Active
    // alone.
    ds->FieldByName("Name")->Free();
    EXPECT_EQ(appendVisible(11, 50, true), (std::vector<int>{4, 6, 9, 11}));
    EXPECT_EQ(appendVisible(12, 50, false), (std::vector<int>{4, 6, 9, 11}));
    // Adds a calculated field to the open data set, which changes the field list again without
    // adding a stored column.
    auto* extra = CreateObject<TIntegerField>(ds.get());
    extra->SetFieldName("Extra");
    extra->SetFieldKind(fkCalculated);
    extra->SetDataSet(ds.get());
    EXPECT_EQ(appendVisible(13, 60, true), (std::vector<int>{4, 6, 9, 11, 13}));
    // A field the filter names that has gone reads as Null.
    ds->FieldByName("Price")->Free();
    // Row 14 has no price to compare, so it stays out despite being active. The rows let in
    // earlier remain, because a post has the filter judge its own row alone.
    EXPECT_EQ(appendVisible(14, 70, true), (std::vector<int>{4, 6, 9, 11, 13}));
}

// Nesting is limited, with an error instead of unbounded recursion, but the length of a flat AND
// or OR chain is not held against a text.
TEST_F(DataSetTest, DeepFiltersAreRefusedAndLongChainsStillFilter)
{
    const auto repeat = [](const std::string& part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += part;
        return text;
    };
    ds->SetFilter("ID < 4");
    ds->SetFiltered(true);
    // Parentheses and repeated NOT are two separate ways to nest, and both must run into the
    // limit.
    for (const std::string& text : {repeat("(", 1000) + "ID = 1" + repeat(")", 1000), repeat("NOT ", 1000) + "ID = 1"}) {
        try {
            ds->SetFilter(text);
            // Unlike FAIL this does not leave the test, so the second text is still tried. The
            // text is shortened because it runs to thousands of characters.
            ADD_FAILURE() << text.substr(0, 10);
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Filter expression error: expression nested too deeply");
        }
    }
    // AND binds more tightly than OR, so the text reads as (ID > 0 and so on AND ID < 3) OR ID = 9
    // and so on OR ID = 7. That gives 1 and 2 from the first part, then 9 and 7.
    ds->SetFilter(repeat("ID > 0 AND ", 2000) + "ID < 3 OR " + repeat("ID = 9 OR ", 2000) + "ID = 7");
    EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 2, 7, 9}));
}

// A handler and a filter text can be in force together, and a record must pass both: above 4 and
// even leaves 6, 8 and 10.
TEST_F(DataSetTest, FilterRecordHandlerAndFilteredEditing)
{
    ds->SetOnFilterRecord(TFilterRecordEvent::FromFunction([](TDataSet* d, bool& accept) {
        // During the callback the data set is in dsFilter state, and its fields read the record
        // being judged rather than the one under the cursor.
        EXPECT_EQ(d->State(), dsFilter);
        accept = d->FieldByName("ID")->AsInteger() % 2 == 0;
    }));
    ds->SetFilter("ID > 4");
    ds->SetFiltered(true);
    EXPECT_EQ(VisibleIds(), (std::vector<int>{6, 8, 10}));
    // A posted record that the filter rejects leaves the view; the cursor stays near.
    ds->Locate("ID", Variant(8));
    ds->Edit();
    // 3 fails both conditions, so the row leaves the view on posting. It is still stored: with the
    // filter off there are the ten original rows plus Ivy, 11 in all.
    ds->FieldByName("ID")->SetAsInteger(3);
    ds->Post();
    EXPECT_EQ(VisibleIds(), (std::vector<int>{6, 10}));
    ds->AppendRecord({Variant(12), Variant("Ivy")});
    EXPECT_EQ(VisibleIds(), (std::vector<int>{6, 10, 12}));
    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 11);
}

// A post or delete touches one row: the filter is asked about that row
// alone (asking about every row each time made filling a data set
// quadratic), and the view is still the one a refresh gives.
TEST_F(DataSetTest, PostAndDeleteAskTheFilterAboutTheirRowOnly)
{
    std::vector<int> asked;
    // Logs the ID of each row it is asked about, which is what shows how much work a change
    // causes.
    ds->SetOnFilterRecord(TFilterRecordEvent::FromFunction([&asked](TDataSet* d, bool& accept) {
        asked.push_back(d->FieldByName("ID")->AsInteger());
        accept = d->FieldByName("ID")->AsInteger() % 2 == 0;
    }));
    ds->SetFiltered(true);
    struct Case {
        const char* name;
        int at;  // the ID to stand on first, 0 for where the last case left
        std::function<void()> change;
        std::vector<int> asked;
        std::vector<int> visible;
        int current;  // the ID under the cursor afterwards
    };
    // Renumbers the current row; the handler lets even IDs through, so the new number decides
    // whether the row stays in view.
    const auto editId = [&](int id) {
        ds->Edit();
        ds->FieldByName("ID")->SetAsInteger(id);
        ds->Post();
    };
    // The cases build on each other. When a row drops out, the cursor goes to a neighbour: after 8
    // becomes 15 it stands on 10, and after the appended 13 is turned away it stands on 12, the
    // last visible row. Deleting 12 at the end leaves it on 10, and the filter is not asked at
    // all.
    const Case cases[] = {
        {"append kept", 0, [&] { ds->AppendRecord({Variant(12), Variant("Ivy")}); }, {12}, {2, 4, 6, 8, 10, 12}, 12},
        {"append dropped", 0, [&] { ds->AppendRecord({Variant(13), Variant("Jo")}); }, {13}, {2, 4, 6, 8, 10, 12}, 12},
        {"insert kept", 6, [&] { ds->InsertRecord({Variant(14), Variant("Kai")}); }, {14}, {2, 4, 14, 6, 8, 10, 12}, 14},
        {"edit dropped", 8, [&] { editId(15); }, {15}, {2, 4, 14, 6, 10, 12}, 10},
        {"edit kept", 4, [&] { editId(16); }, {16}, {2, 16, 14, 6, 10, 12}, 16},
        {"delete", 12, [&] { ds->Delete(); }, {}, {2, 16, 14, 6, 10}, 10},
    };
    for (const Case& c : cases) {
        if (c.at) {
            ASSERT_TRUE(ds->Locate("ID", Variant(c.at), {})) << c.name;
        }
        // Cleared after Locate, so that the list holds just the questions caused by the change
        // itself.
        asked.clear();
        c.change();
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.current) << c.name;
        EXPECT_FALSE(ds->Eof() || ds->Bof()) << c.name;
        EXPECT_EQ(VisibleIds(), c.visible) << c.name;
        // Refresh builds the view from scratch. Getting the same ids shows that updating the view
        // row by row has not drifted from the full result.
        ds->Refresh();
        EXPECT_EQ(VisibleIds(), c.visible) << c.name << ", refreshed";
    }
}

// With a comma as decimal separator "10,5" is one number, while "2, 3" with a space after the
// comma is a list of two.
TEST_F(DataSetTest, FilterNumbersInTheLocaleForm)
{
    TFormatSettings comma = EnglishFormatSettings();
    comma.DecimalSeparator = ',';
    // Replaces the fixture's English settings until the end of this test; being a local, it is
    // undone before the fixture's own member goes.
    ScopedFormatSettings scope(comma);
    ds->SetFilter("Price = 10,5 OR ID IN (2, 3)");
    ds->SetFiltered(true);
    EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 2, 3}));
    ds->SetFilter("Price BETWEEN 7,25 AND 10,5");
    EXPECT_EQ(VisibleIds(), (std::vector<int>{1, 7}));
}

// In a pattern % stands for any run of characters, even none, and _ for exactly one. Matching has
// regard to case.
TEST(FilterLikeTest, Wildcards)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // "abcbd" against "a%b_" needs a second try: if % stops at the first b, the pattern ends at
    // "abc" with "bd" left over, so % has to take in "bc" for "b_" to match "bd".
    const Case cases[] = {
        {"", "%", true},     {"", "", true},      {"a", "", false},     {"abc", "a%", true},   {"abc", "%c", true},
        {"abc", "%b%", true}, {"abc", "a_c", true}, {"ac", "a_c", false}, {"Abc", "a%", false}, {"aXbXc", "a%b%c", true},
        {"ab", "a%%b", true}, {"abcbd", "a%b_", true}, {"abc", "%%%", true}, {"abc", "abcd", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FilterLike(c.text, c.pattern), c.match) << c.text << " LIKE " << c.pattern;
}

// ---- query-like data set -----------------------------------------------------------------------

TEST(MemQueryTest, ParamsArePublished)
{
    auto query = MakeObject<TMemQuery>(nullptr);
    EXPECT_NE(query->ClassName().find("Query"), std::string::npos);
    auto* params = dynamic_cast<TParams*>(GetObjectProp(query.get(), "Params"));
    ASSERT_NE(params, nullptr);
    // Created through the object found by name and read back through the typed accessor with
    // different letter case, so the name search must ignore case.
    params->CreateParam(ftInteger, "MasterID")->SetValue(Variant(7));
    EXPECT_EQ(query->Params()->ParamByName("masterid")->Value().AsInteger(), 7);
    // FindParam answers null for an unknown name, where ParamByName raises.
    EXPECT_EQ(query->Params()->FindParam("Other"), nullptr);
    EXPECT_THROW(query->Params()->ParamByName("Other"), EDatabaseError);
    EXPECT_EQ(GetPropInfo(query.get(), "Params")->Kind, pkCollection);
    // A plain in-memory data set has no such property.
    auto table = MakeObject<TMemDataSet>(nullptr);
    EXPECT_EQ(GetPropInfo(table.get(), "Params"), nullptr);
}

namespace {
// Handles the one action it knows.
class ActionLink : public TDataLink {
public:
    // Compared by address alone; a test sets it before asking.
    TComponent* known = nullptr;
    bool ExecuteAction(TComponent* action) override { return action == known; }
    bool UpdateAction(TComponent* action) override { return action == known; }
};
}  // namespace

TEST(DataLinkActions, TheBaseHandlesNoneAndAnOverrideIsReached)
{
    auto action = MakeObject<TComponent>(nullptr);
    TDataLink plain;
    EXPECT_FALSE(plain.ExecuteAction(action.get()));
    EXPECT_FALSE(plain.UpdateAction(action.get()));
    ActionLink link;
    link.known = action.get();
    // Calling through a base reference shows that the overrides are virtual and reached by code
    // that knows just TDataLink.
    TDataLink& asBase = link;
    EXPECT_TRUE(asBase.ExecuteAction(action.get()));
    EXPECT_TRUE(asBase.UpdateAction(action.get()));
    EXPECT_FALSE(asBase.ExecuteAction(nullptr));
}

// ---- what adding a record reports -------------------------------------------------------------

namespace {

// Writes what it hears into a log shared with other listeners.
class LoggingLink : public TDataLink {
public:
    // Keeps a reference to the shared log, which must therefore outlive the link. The name tells
    // several links apart in it.
    LoggingLink(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    // Lets a test step in while a change is being handed round, for instance to detach or destroy
    // another link.
    std::function<void()> onChanged;

protected:
    void ActiveChanged() override { Add(Active() ? "Active" : "Inactive"); }
    void CheckBrowseMode() override { Add("CheckBrowse"); }
    void DataSetChanged() override
    {
        // Logged before the hook runs, so this link's entry stands ahead of anything the hook
        // causes.
        Add("Changed");
        if (onChanged) onChanged();
    }
    void DataSetScrolled(int distance) override { Add("Scrolled(" + std::to_string(distance) + ")"); }
    void EditingChanged() override { Add(Editing() ? "Editing" : "NotEditing"); }
    void RecordChanged(TField* field) override { Add("Record(" + (field ? field->FieldName() : std::string()) + ")"); }
    void UpdateData() override { Add("UpdateData"); }

private:
    void Add(const std::string& what) { log_.push_back(name_ + ":" + what); }
    std::vector<std::string>& log_;
    std::string name_;
};

// A data set with an autoincrement id, a short text and a number whose
// every event, field event, source event and link call lands in one log.
struct LoggedDataSet {
    // Connects the handlers, the source and the link, and finally clears the log, so a test starts
    // without the entries made while connecting. The handlers keep a pointer to this object, so it
    // must not be copied or moved.
    LoggedDataSet()
    {
        ds = MakeObject<TMemDataSet>(nullptr);
        ds->FieldDefs().Add("ID", ftAutoInc);
        ds->FieldDefs().Add("Name", ftString, 4);
        ds->FieldDefs().Add("Number", ftInteger);
        ds->Open();
        const auto track = [this](const char* name) {
            return TDataSetNotifyEvent::FromFunction([this, name](TDataSet*) { log.push_back(name); });
        };
        ds->BeforeInsert = track("BeforeInsert");
        ds->AfterInsert = track("AfterInsert");
        ds->BeforePost = track("BeforePost");
        ds->AfterPost = track("AfterPost");
        ds->BeforeCancel = track("BeforeCancel");
        ds->AfterCancel = track("AfterCancel");
        ds->BeforeScroll = track("BeforeScroll");
        ds->AfterScroll = track("AfterScroll");
        ds->OnNewRecord = track("NewRecord");
        // The fields exist once the data set is open, so their handlers can be attached no earlier
        // than here.
        for (TField* field : ds->FieldList()) {
            field->OnValidate = TFieldNotifyEvent::FromFunction([this](TField* f) { log.push_back("Validate(" + f->FieldName() + ")"); });
            field->OnChange = TFieldNotifyEvent::FromFunction([this](TField* f) { log.push_back("Change(" + f->FieldName() + ")"); });
        }
        source = MakeObject<TDataSource>(nullptr);
        source->OnStateChange = TNotifyEvent::FromFunction([this](TObject*) { log.push_back("State"); });
        source->OnDataChange = TDataChangeEvent::FromFunction(
            [this](TObject*, TField* f) { log.push_back("Data(" + (f ? f->FieldName() : std::string()) + ")"); });
        source->OnUpdateData = TNotifyEvent::FromFunction([this](TObject*) { log.push_back("Update"); });
        source->SetDataSet(ds.get());
        link.SetDataSource(source.get());
        log.clear();
    }

    // Lists the stored values as the view shows them. A Null reads as empty text, so a row without
    // a number ends in a space, as in "2 Bert ". The walk leaves the cursor at the end.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        // Keeps the walk from reaching the link, but the data set's own scroll events still go
        // into the log, so callers copy or clear the log around this.
        ds->DisableControls();
        for (ds->First(); !ds->Eof(); ds->Next())
            rows.push_back(ds->FieldByName("ID")->AsString() + " " + ds->FieldByName("Name")->AsString() + " " +
                           ds->FieldByName("Number")->AsString());
        ds->EnableControls();
        return rows;
    }

    // Declared first and so destroyed last: the data set, source and link can still write to it
    // while they are taken down. The link, declared last, goes first.
    std::vector<std::string> log;
    ObjectPtr<TMemDataSet> ds;
    ObjectPtr<TDataSource> source;
    LoggingLink link{log, "link"};
};

// Cuts at spaces and drops empty pieces, so doubled or trailing spaces do no harm: "a  b " gives
// "a" and "b". This lets expected sequences be built by joining fragments that end in a space.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

// The whole sequence an added record reports, in order, and the rows it
// leaves: a guard for every shortcut the adding path takes.
TEST(AddingRecords, ReportEveryEventInOrder)
{
    // What entering insert state and posting report around the field writes.
    const std::string enter =
        "link:CheckBrowse BeforeInsert BeforeScroll link:Editing State NewRecord link:Changed Data() AfterInsert AfterScroll ";
    // Covers what follows the field writes. It has no trailing space because nothing is added
    // after it.
    const std::string post = "link:UpdateData Update link:CheckBrowse BeforePost link:NotEditing State link:Changed Data() AfterPost";
    // What one field write reports, with % standing for the field's name: validation first, then
    // the field's change event, then the link and the source.
    const std::string write = "Validate(%) Change(%) link:Record(%) Data(%) ";
    // Repeats the pattern for the given fields in order, so writes({"Name", "Number"}) yields
    // eight entries.
    const auto writes = [&](std::initializer_list<const char*> fields) {
        std::string out;
        for (const char* f : fields) out += StringReplace(write, "%", f, rfReplaceAll);
        return out;
    };
    struct Case {
        const char* what;
        std::function<void(TMemDataSet&)> run;
        std::string events;
        std::vector<std::string> rows;
        bool raises = false;
    };
    // Cases share one data set, so rows and numbers add up. An empty Variant skips its field and
    // causes no events, whereas a Null is written like any value. In the failing case Name is
    // written before "x" is refused, and the new record is then cancelled. It uses up no number:
    // after the given 10, Dan gets 11.
    const std::vector<Case> cases = {
        {"append", [](TMemDataSet& d) { d.AppendRecord({Variant(), Variant("Anna"), Variant(5)}); },
         enter + writes({"Name", "Number"}) + post, {"1 Anna 5"}},
        {"empty values are left alone, a long text is cut",
         [](TMemDataSet& d) { d.AppendRecord({Variant(), Variant("Bertrand")}); }, enter + writes({"Name"}) + post,
         {"1 Anna 5", "2 Bert "}},
        {"a given id and a null", [](TMemDataSet& d) { d.AppendRecord({Variant(10), Variant::Null(), Variant("7")}); },
         enter + writes({"ID", "Name", "Number"}) + post, {"1 Anna 5", "2 Bert ", "10  7"}},
        {"a value that does not convert adds nothing",
         [](TMemDataSet& d) { d.AppendRecord({Variant(), Variant("Cy"), Variant("x")}); },
         enter + writes({"Name"}) + "link:CheckBrowse BeforeCancel link:NotEditing State link:Changed Data() AfterCancel AfterScroll",
         {"1 Anna 5", "2 Bert ", "10  7"}, true},
        {"insert before the current record",
         [](TMemDataSet& d) {
             // Rows() left the cursor at the end, so this is needed for Dan to go in before Anna.
             // It is also what causes the scroll events at the head of the expected list.
             d.First();
             d.InsertRecord({Variant(), Variant("Dan"), Variant(1)});
         },
         "link:CheckBrowse BeforeScroll link:Changed Data() AfterScroll " + enter + writes({"Name", "Number"}) + post,
         {"11 Dan 1", "1 Anna 5", "2 Bert ", "10  7"}},
        {"append, write and post by hand",
         [](TMemDataSet& d) {
             d.Append();
             d.FieldByName("Number")->SetAsInteger(3);
             d.Post();
         },
         enter + writes({"Number"}) + post,
         {"11 Dan 1", "1 Anna 5", "2 Bert ", "10  7", "12  3"}},
    };
    LoggedDataSet logged;
    for (const Case& c : cases) {
        logged.log.clear();
        if (c.raises) {
            EXPECT_THROW(c.run(*logged.ds), Exception) << c.what;
        } else {
            c.run(*logged.ds);
        }
        // Taken before Rows() is called, whose walk would add scroll events of its own.
        const std::vector<std::string> log = logged.log;
        EXPECT_EQ(log, Split(c.events)) << c.what;
        EXPECT_EQ(logged.Rows(), c.rows) << c.what;
    }
}

// A filter that turns the new record away: the same reports, and the
// record is stored but not shown.
TEST(AddingRecords, FilteredOutRecordsAreStoredButNotShown)
{
    LoggedDataSet logged;
    logged.ds->SetFilter("Number < 50");
    logged.ds->SetFiltered(true);
    // The numbers are 0, 40, 80 and 120, so two records pass and two are turned away. The hidden
    // ones are numbered too, which is why all four ids show once the filter is off.
    for (int i = 0; i < 4; ++i) logged.ds->AppendRecord({Variant(), Variant("n" + std::to_string(i)), Variant(i * 40)});
    EXPECT_EQ(logged.Rows(), (std::vector<std::string>{"1 n0 0", "2 n1 40"}));
    EXPECT_EQ(logged.ds->RecordCount(), 2);
    logged.ds->SetFiltered(false);
    EXPECT_EQ(logged.Rows(), (std::vector<std::string>{"1 n0 0", "2 n1 40", "3 n2 80", "4 n3 120"}));
}

namespace {

// Data sets of the same shape: one nobody listens to, one with a link, a
// record handler and a field handler, which take the long way through
// every event, and one whose last field alone has a handler. Whatever a
// step does, all must end the same.
struct WatchedAndQuiet {
    // Builds one of the three equal sets; static because the member initialisers call it. The
    // short text sizes and the small integer give conversions, cuts and range checks something to
    // act on.
    static ObjectPtr<TMemDataSet> Make()
    {
        auto ds = MakeObject<TMemDataSet>(nullptr);
        ds->SetName("Rows");
        ds->FieldDefs().Add("ID", ftAutoInc);
        ds->FieldDefs().Add("Name", ftString, 4);
        ds->FieldDefs().Add("Number", ftInteger);
        ds->FieldDefs().Add("Small", ftSmallint);
        ds->FieldDefs().Add("Wide", ftWideString, 6);
        ds->Open();
        return ds;
    }

    WatchedAndQuiet()
    {
        source->SetDataSet(watched.get());
        link.SetDataSource(source.get());
        watched->AfterPost = TDataSetNotifyEvent::FromFunction([this](TDataSet*) { ++posts; });
        // The handler does nothing, yet its mere presence makes the field one that is listened to.
        watched->FieldByName("Number")->OnValidate = TFieldNotifyEvent::FromFunction([](TField*) {});
        // Sits on the last field alone, to catch a check that stops looking for listeners too
        // early. The counter later proves that it was called.
        lastHeard->FieldByName("Wide")->OnChange = TFieldNotifyEvent::FromFunction([this](TField*) { ++changes; });
    }

    // What a caller sees: state, cursor, flags, the current record and
    // every visible row with its bookmark, read without moving.
    static std::string Seen(TMemDataSet& ds)
    {
        std::string out = "state " + std::to_string(ds.State()) + " recno " + std::to_string(ds.RecNo()) + " bof " +
                          std::to_string(ds.Bof()) + " eof " + std::to_string(ds.Eof()) + " modified " +
                          std::to_string(ds.Modified()) + " count " + std::to_string(ds.RecordCount()) + " mark " +
                          ds.Bookmark() + " current";
        const auto values = [&] {
            std::string row;
            // Writes "-" for Null, so that it cannot be mistaken for an empty text.
            for (TField* f : ds.FieldList()) row += " " + (f->IsNull() ? std::string("-") : f->AsString());
            return row;
        };
        out += values() + " rows";
        for (int i = 0; i < ds.CursorCount(); ++i) {
            // Goes through the rows by read index instead of moving, so that looking at a set
            // neither changes its cursor nor fires events before the next step.
            ds.SetReadIndex(i);
            out += " [" + ds.Bookmark() + ":" + values() + "]";
        }
        // Back to reading at the cursor; otherwise later reads would stay on the last row.
        ds.SetReadIndex(-1);
        return out;
    }

    // The sets come before the source and the link, so they are destroyed after them and neither
    // outlives what it is attached to while in use.
    ObjectPtr<TMemDataSet> quiet = Make();
    ObjectPtr<TMemDataSet> watched = Make();
    ObjectPtr<TMemDataSet> lastHeard = Make();
    ObjectPtr<TDataSource> source = MakeObject<TDataSource>(nullptr);
    TDataLink link;
    int posts = 0;
    int changes = 0;
};

struct Step {
    const char* what;
    std::function<void(TMemDataSet&)> run;
    // The error the step raises ("" for none).
    std::string error;
};

// Runs the steps on both data sets and compares what each leaves.
void RunOnBoth(const std::vector<Step>& steps)
{
    // New sets for each call, so one list of steps cannot influence another.
    WatchedAndQuiet all;
    const char* names[] = {"nobody listening", "listened to", "the last field heard"};
    TMemDataSet* sets[] = {all.quiet.get(), all.watched.get(), all.lastHeard.get()};
    for (const Step& step : steps) {
        // The quiet set comes first because the other two are compared with it once they have
        // taken the same step. Each set must also raise exactly the expected message, with "" for
        // none.
        for (int k = 0; k < 3; ++k) {
            std::string error;
            try {
                step.run(*sets[k]);
            } catch (const Exception& e) {
                error = e.Message();
            }
            EXPECT_EQ(error, step.error) << step.what << " (" << names[k] << ")";
            if (k > 0) {
                EXPECT_EQ(WatchedAndQuiet::Seen(*sets[k]), WatchedAndQuiet::Seen(*sets[0])) << step.what << " (" << names[k] << ")";
            }
        }
    }
    // Guards against a comparison in which nobody really listened. Every list of steps must
    // therefore hold at least one successful post and one write to the Wide field.
    EXPECT_GT(all.posts, 0);
    EXPECT_GT(all.changes, 0);
}

// The values are captured by copy because the step runs three times, once on each set.
Step AppendStep(const char* what, std::vector<Variant> values, std::string error = "")
{
    return {what, [values](TMemDataSet& ds) { ds.AppendRecord(values); }, std::move(error)};
}

Step DoStep(const char* what, std::function<void(TMemDataSet&)> run, std::string error = "")
{
    return {what, std::move(run), std::move(error)};
}

}  // namespace

// Every value an append takes, and every error it can raise, with nobody
// listening and with listeners: the same rows, numbers, cursor, flags,
// bookmarks and messages either way.
TEST(AddingRecords, WithOrWithoutListenersTheSameOutcome)
{
    // The two differ in an append: an empty Variant leaves the field alone, while a Null is
    // written to it and goes through its checks.
    const Variant none;
    const Variant null = Variant::Null();
    RunOnBoth({
        AppendStep("into an empty set", {none, Variant("Anna"), Variant(5)}),
        AppendStep("every value given", {Variant(10), Variant("Bo"), Variant(7), Variant(3), Variant("wide")}),
        AppendStep("nulls", {null, null, null, null, null}),
        AppendStep("a long text is cut", {none, Variant("Bertrand"), Variant(1), none, Variant("widening")}),
        AppendStep("numbers as text and a float", {none, Variant("Cy"), Variant(" 12 "), Variant(2.5)}),
        AppendStep("fewer values than fields", {none}),
        AppendStep("more values than fields", {none, Variant("Di"), Variant(1), Variant(2), Variant("w"), Variant(9)}),
        AppendStep("a text that is no number", {none, Variant("Ed"), Variant("x")}, "'x' is not a valid integer value"),
        AppendStep("past the small integers", {none, Variant("Fe"), Variant(1), Variant(40000)},
               "40000 is not a valid value for field 'Small'. The allowed range is -32768 to 32767"),
        AppendStep("an integer past the range set", {none, Variant("Gu"), Variant(1), Variant(3)}),
        DoStep("a range on the field",
           [](TMemDataSet& ds) {
               // This range stays on the field for all later steps, so the numbers they give
               // Number have to lie between 0 and 100.
               auto* number = static_cast<TIntegerField*>(ds.FieldByName("Number"));
               number->SetMinValue(0);
               number->SetMaxValue(100);
               ds.AppendRecord({Variant(), Variant("Ha"), Variant(101)});
           },
           "101 is not a valid value for field 'Number'. The allowed range is 0 to 100"),
        DoStep("a required field left empty",
           [](TMemDataSet& ds) {
               ds.FieldByName("Small")->SetRequired(true);
               // The append is expected to raise, and the guard takes the setting back on the way
               // out. Left in place, it would make the later steps that give Small no value fail
               // too.
               quelvo::sys::ScopeGuard notRequired([&] { ds.FieldByName("Small")->SetRequired(false); });
               ds.AppendRecord({Variant(), Variant("Io"), Variant(1)});
           },
           "Rows: Field 'Small' must have a value"),
        DoStep("a required field given null",
           [](TMemDataSet& ds) {
               ds.FieldByName("Name")->SetRequired(true);
               quelvo::sys::ScopeGuard notRequired([&] { ds.FieldByName("Name")->SetRequired(false); });
               ds.AppendRecord({Variant(), Variant::Null(), Variant(1)});
           },
           "Rows: Field 'Name' must have a value"),
        DoStep("a required field given a value",
           [](TMemDataSet& ds) {
               ds.FieldByName("Name")->SetRequired(true);
               quelvo::sys::ScopeGuard notRequired([&] { ds.FieldByName("Name")->SetRequired(false); });
               ds.AppendRecord({Variant(), Variant("Jo"), Variant(1)});
           }),
        DoStep("a value for a read-only field",
           [](TMemDataSet& ds) {
               ds.FieldByName("Name")->SetReadOnly(true);
               quelvo::sys::ScopeGuard writable([&] { ds.FieldByName("Name")->SetReadOnly(false); });
               ds.AppendRecord({Variant(), Variant("Ki"), Variant(1)});
           },
           "Rows: Field 'Name' cannot be modified"),
        DoStep("a read-only field left alone",
           [](TMemDataSet& ds) {
               ds.FieldByName("Name")->SetReadOnly(true);
               quelvo::sys::ScopeGuard writable([&] { ds.FieldByName("Name")->SetReadOnly(false); });
               // The empty value for the read-only Name counts as no write, so nothing is raised,
               // unlike in the step before.
               ds.AppendRecord({Variant(), Variant(), Variant(1)});
           }),
        DoStep("a read-only data set",
           [](TMemDataSet& ds) {
               ds.SetReadOnly(true);
               quelvo::sys::ScopeGuard writable([&] { ds.SetReadOnly(false); });
               ds.AppendRecord({Variant(), Variant("Lu")});
           },
           "Rows: Cannot modify a read-only dataset"),
        DoStep("a closed data set",
           [](TMemDataSet& ds) {
               ds.Close();
               // Reopens the set after the refused append; the stored rows outlive closing, so the
               // following steps find them again.
               quelvo::sys::ScopeGuard reopen([&] { ds.Open(); });
               ds.AppendRecord({Variant(), Variant("Mo")});
           },
           "Rows: Cannot perform this operation on a closed dataset"),
        DoStep("from the first record", [](TMemDataSet& ds) {
            ds.First();
            ds.AppendRecord({Variant(), Variant("Ny")});
        }),
        DoStep("while editing a record",
           [](TMemDataSet& ds) {
               // The append starts while another record holds a change that has not been posted,
               // so both paths must deal with that edit in the same way first.
               ds.First();
               ds.Edit();
               ds.FieldByName("Name")->SetAsString("Ed");
               ds.AppendRecord({Variant(), Variant("Ox")});
           }),
        DoStep("while an untouched record is being added",
           [](TMemDataSet& ds) {
               // Nothing was written to this first new record, so the second append meets a
               // pending record without any changes.
               ds.Append();
               ds.AppendRecord({Variant(), Variant("Pi")});
           }),
        DoStep("inserting", [](TMemDataSet& ds) {
            ds.First();
            ds.Next();
            ds.InsertRecord({Variant(), Variant("Qu"), Variant(4)});
        }),
        DoStep("with the controls disabled", [](TMemDataSet& ds) {
            ds.DisableControls();
            ds.AppendRecord({Variant(), Variant("Ro")});
            ds.EnableControls();
        }),
        AppendStep("the largest number given", {Variant(2147483647), Variant("Sy")}),
        AppendStep("no number left", {none, Variant("Ty")},
               "Rows: 2147483648 is not a valid value for field 'ID'. The allowed range is -2147483648 to 2147483647"),
        DoStep("the largest deleted", [](TMemDataSet& ds) {
            // The last row holds 2147483647. Once it is gone the largest remaining number is small
            // again, and appending without an ID works once more.
            ds.Last();
            ds.Delete();
            ds.AppendRecord({Variant(), Variant("Ul")});
        }),
        DoStep("after an edit of a number", [](TMemDataSet& ds) {
            ds.First();
            ds.Edit();
            // 50 is larger than the numbers handed out so far in this list, so the append below
            // has to follow an edited number rather than a count of its own.
            ds.FieldByName("ID")->SetAsInteger(50);
            ds.Post();
            ds.AppendRecord({Variant(), Variant("Vi")});
        }),
    });
}

// The same for the records a filter lets through or turns away, the
// filter reading stored values, numbered ones and converted ones.
TEST(AddingRecords, WithOrWithoutListenersTheSameFiltering)
{
    // Returns a step that installs the filter. Text and options are both set before filtering is
    // switched on, so the text comes into force with the right options.
    const auto filter = [](const char* text, TFilterOptions options = {}) {
        return [text, options](TMemDataSet& ds) {
            ds.SetFilter(text);
            ds.SetFilterOptions(options);
            ds.SetFiltered(true);
        };
    };
    const auto some = [](TMemDataSet& ds) {
        const char* names[] = {"anna", "Bob", "ANDY", "cy"};
        // Eight rows with Number from 0 to 70, Small from 0 to 7 and four names in turn, in mixed
        // case, so that each filter below finds rows on both sides of its condition.
        for (int i = 0; i < 8; ++i) ds.AppendRecord({Variant(), Variant(names[i % 4]), Variant(i * 10), Variant(i), Variant(names[i % 4])});
        ds.AppendRecord({Variant(), Variant::Null(), Variant::Null()});
        // A number given blank, and values the fields convert.
        ds.AppendRecord({Variant::Null(), Variant("dee"), Variant(5)});
        // The text " 25 ", the float 3.0 and the integer 7 all differ in type from their fields,
        // so the filter has to judge the converted values.
        ds.AppendRecord({Variant(), Variant("ed"), Variant(" 25 "), Variant(3.0), Variant(7)});
    };
    const std::vector<std::pair<const char*, TFilterOptions>> filters = {
        {"Number < 50", {}},
        {"ID >= 3 and ID <= 6", {}},
        {"ID > 9", {}},
        {"Number <> 30", {}},
        {"25 >= Number", {}},
        {"Name = 'AN*'", TFilterOptions{foCaseInsensitive}},
        {"Name = 'an*'", {}},
        {"Name like '%y'", {}},
        {"Small in (1, 3, 5) or Number is null", {}},
        {"not (Number between 20 and 40)", {}},
        {"Wide = 'Bob'", {}},
        {"Number <> 30 and Name <> 'cy'", {}},
    };
    for (const auto& [text, options] : filters) {
        SCOPED_TRACE(text);
        // The filter goes on before any row exists, so each append is judged as it is stored.
        // Switching it off at the end brings the hidden rows into the comparison as well.
        RunOnBoth({DoStep("filter on an empty set", filter(text, options)), DoStep("records", some),
                   DoStep("the filter off", [](TMemDataSet& ds) { ds.SetFiltered(false); })});
    }
    // A comparison that cannot be made raises after the record is stored.
    RunOnBoth({DoStep("filter", filter("Name > 5")), AppendStep("a null passes", {Variant(), Variant::Null(), Variant(1), Variant(), Variant("w")}),
               AppendStep("a text raises", {Variant(), Variant("ab"), Variant(2)}, "Could not convert variant of type (String) into type (Double)"),
               DoStep("the filter off", [](TMemDataSet& ds) { ds.SetFiltered(false); })});
}

// Listeners that leave or join while an event goes round: one that left
// hears nothing more, one that joined hears the events after it, and one
// made in the very place of a freed listener is a new listener.
TEST(Listeners, LeavingOrJoiningWhileAnEventGoesRound)
{
    LoggedDataSet logged;
    std::vector<std::string>& log = logged.log;
    // Causes one round of change notifications with Refresh and keeps just the entries that matter
    // here: the links' "Changed" and the sources' own names.
    const auto changes = [&] {
        logged.log.clear();
        logged.ds->Refresh();
        std::string heard;
        for (const std::string& entry : log)
            if (entry.ends_with(":Changed") || entry.starts_with("source")) heard += (heard.empty() ? "" : " ") + entry;
        return heard;
    };
    // Optionals allow a link to be destroyed and a new one built in the same storage, which the
    // second part of the test needs.
    std::optional<LoggingLink> a, b, c, d;
    a.emplace(log, "a");
    b.emplace(log, "b");
    c.emplace(log, "c");
    for (LoggingLink* l : {&*a, &*b, &*c}) l->SetDataSource(logged.source.get());

    // Each hook acts once: clearing itself is its last step.
    a->onChanged = [&] {
        // By the time a is told, b has not been reached yet, so detaching it must keep it from
        // hearing this round. The new d joins in the same round and must wait for the next one.
        b->SetDataSource(nullptr);
        d.emplace(log, "d");
        d->SetDataSource(logged.source.get());
        a->onChanged = nullptr;
    };
    EXPECT_EQ(changes(), "link:Changed a:Changed c:Changed");
    EXPECT_EQ(changes(), "link:Changed a:Changed c:Changed d:Changed");

    // c is freed and a new link is made where it stood.
    a->onChanged = [&] {
        c.reset();
        // The new link has the address of the one just freed, so an address alone cannot tell the
        // two apart. It must not be called in the round that was meant for the old one, and it
        // comes last afterwards because it was attached last.
        c.emplace(log, "new c");
        c->SetDataSource(logged.source.get());
        a->onChanged = nullptr;
    };
    EXPECT_EQ(changes(), "link:Changed a:Changed d:Changed");
    EXPECT_EQ(changes(), "link:Changed a:Changed d:Changed new c:Changed");

    // The same for the data sources of a data set.
    std::vector<ObjectPtr<TDataSource>> sources;
    for (int i = 1; i <= 3; ++i) {
        sources.push_back(MakeObject<TDataSource>(nullptr));
        const std::string name = "source" + std::to_string(i);
        sources.back()->OnDataChange = TDataChangeEvent::FromFunction([&log, name](TObject*, TField*) { log.push_back(name); });
    }
    sources[0]->SetDataSet(logged.ds.get());
    sources[1]->SetDataSet(logged.ds.get());
    // Replaces the first source's handler with one that removes the second source and adds the
    // third during the round. Neither may be heard in that round, and clearing the handler leaves
    // just source3 for the next.
    sources[0]->OnDataChange = TDataChangeEvent::FromFunction([&](TObject*, TField*) {
        log.push_back("source1");
        sources[1]->SetDataSet(nullptr);
        sources[2]->SetDataSet(logged.ds.get());
        sources[0]->OnDataChange = nullptr;
    });
    EXPECT_EQ(changes(), "link:Changed a:Changed d:Changed new c:Changed source1");
    EXPECT_EQ(changes(), "link:Changed a:Changed d:Changed new c:Changed source3");
}

// ---- the in-memory store ----------------------------------------------------------------------------

// Appends, inserts and deletes in a fixed random order beside a plain list
// of the same rows: every bookmark still finds its row, at its place.
TEST(MemDataSet, BookmarksFindTheirRowsThroughAnyMixOfChanges)
{
    auto ds = MakeObject<TMemDataSet>(nullptr);
    ds->FieldDefs().Add("Name", ftString, 10);
    ds->Open();
    struct Row {
        TBookmark mark;
        std::string name;
    };
    std::vector<Row> model;
    // The seed is fixed and the output of std::mt19937 is laid down by the standard, so the same
    // sequence of changes runs each time.
    std::mt19937 random(7);
    for (int step = 0; step < 600; ++step) {
        const int choice = static_cast<int>(random() % 10);
        const std::string name = "r" + std::to_string(step);
        // Out of ten choices five append, three insert and two delete. An empty model forces an
        // append, which also keeps the modulo below from dividing by zero.
        if (choice < 5 || model.empty()) {
            ds->AppendRecord({Variant(name)});
            model.push_back({ds->Bookmark(), name});
        } else if (choice < 8) {
            const std::size_t at = random() % model.size();
            ds->GotoBookmark(model[at].mark);
            // Inserting puts the row before the bookmarked one, so the model inserts at the same
            // index and the two orders stay alike.
            ds->InsertRecord({Variant(name)});
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), {ds->Bookmark(), name});
        } else {
            const std::size_t at = random() % model.size();
            ds->GotoBookmark(model[at].mark);
            ds->Delete();
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    ASSERT_EQ(ds->RecordCount(), static_cast<int>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i) {
        ds->GotoBookmark(model[i].mark);
        EXPECT_EQ(ds->FieldByName("Name")->AsString(), model[i].name);
        // RecNo counts from 1 and the model from 0.
        EXPECT_EQ(ds->RecNo(), static_cast<int>(i) + 1);
    }
    // Ids are never given out again: a bookmark of an emptied set stays invalid.
    const TBookmark old = model.front().mark;
    ds->EmptyDataSet();
    // The 600 steps gave out at most 600 ids, so 700 new rows would reach the old one again if
    // numbering started over.
    for (int i = 0; i < 700; ++i) ds->AppendRecord({Variant("again")});
    EXPECT_FALSE(ds->BookmarkValid(old));
}

// Columns added or removed while the data set is closed: the stored rows
// take the new shape, keeping the values of the columns that stay.
TEST(MemDataSet, RowsTakeTheShapeOfChangedFieldDefinitions)
{
    auto ds = MakeObject<TMemDataSet>(nullptr);
    ds->FieldDefs().Add("A", ftInteger);
    ds->FieldDefs().Add("B", ftString, 5);
    ds->Open();
    ds->AppendRecord({Variant(1), Variant("one")});
    ds->AppendRecord({Variant(2), Variant("two")});
    // Writes each value followed by a comma and each row followed by a semicolon, with "-" for
    // Null, so both the number of columns and the contents are compared.
    const auto rows = [&] {
        std::string out;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            for (TField* f : ds->FieldList()) out += (f->IsNull() ? std::string("-") : f->AsString()) + ",";
            out += ";";
        }
        return out;
    };
    ds->Close();
    // Existing rows have no value for the new column and must read as Null there, while the row
    // added after reopening fills it.
    ds->FieldDefs().Add("C", ftInteger);
    ds->Open();
    ds->AppendRecord({Variant(3), Variant("three"), Variant(33)});
    EXPECT_EQ(rows(), "1,one,-,;2,two,-,;3,three,33,;");
    ds->Close();
    // Leaves out B and C, so reopening must drop their values and keep those of A.
    ds->FieldDefs().Clear();
    ds->FieldDefs().Add("A", ftInteger);
    ds->Open();
    EXPECT_EQ(rows(), "1,;2,;3,;");
}

// A number past the largest Integer does not wrap round: the post is
// refused and the record being added keeps what was typed.
TEST(MemDataSet, AnAutoIncrementPastTheLargestIntegerIsRefused)
{
    auto ds = MakeObject<TMemDataSet>(nullptr);
    ds->FieldDefs().Add("ID", ftAutoInc);
    ds->FieldDefs().Add("Name", ftString, 10);
    ds->Open();
    ds->AppendRecord({Variant(2147483647), Variant("last")});
    EXPECT_THROW(ds->AppendRecord({Variant(), Variant("next")}), EDatabaseError);
    // AppendRecord gives the new record up when its post fails, so the set is back in browse state
    // with one row.
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->State(), dsBrowse);
    // Done by hand, the same failure ends differently: Post raises, but the record stays in insert
    // state with its typed name, so a usable ID can be supplied and the post repeated.
    ds->Append();
    ds->FieldByName("Name")->SetAsString("typed");
    try {
        ds->Post();
        ADD_FAILURE() << "posted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "2147483648 is not a valid value for field 'ID'. The allowed range is -2147483648 to 2147483647");
    }
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "typed");
    // The refused number must not be left behind in the field.
    EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
    ds->FieldByName("ID")->SetAsInteger(5);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "typed");
}

// Every kind of value a record can hold reads back with its own type and
// value however it was stored (appended with nobody listening, appended
// the long way, written by an edit) and after rows moved round it or the
// rows were laid out anew.
TEST(MemDataSet, StoredValuesReadBackAsTheyWereWritten)
{
    // Each pair is a label for failure messages and a value. The integers include some that fit no
    // narrower or signed type, the texts fall on both sides of 12 bytes, and one holds a zero
    // byte, so its length must be kept separately from its contents.
    const std::vector<std::pair<const char*, Variant>> values = {
        {"null", Variant::Null()},
        {"integer", Variant(-123456)},
        {"small", Variant(static_cast<std::int16_t>(-300))},
        {"short", Variant(static_cast<std::int8_t>(-5))},
        {"byte", Variant(static_cast<std::uint8_t>(200))},
        {"word", Variant(static_cast<std::uint16_t>(65000))},
        {"long word", Variant(static_cast<std::uint32_t>(4000000000u))},
        {"int64", Variant(static_cast<long long>(-9000000000000000000LL))},
        {"uint64", Variant(static_cast<unsigned long long>(18000000000000000000ULL))},
        {"true", Variant(true)},
        {"false", Variant(false)},
        {"single", Variant(1.25f)},
        {"double", Variant(-0.1)},
        {"date", Variant::FromDate(EncodeDate(2024, 2, 29) + 0.5)},
        {"currency", Variant(Currency::FromScaled(-123456789))},
        {"empty text", Variant("")},
        {"12 bytes", Variant("twelve bytes")},
        {"13 bytes", Variant("thirteen byte")},
        {"long text", Variant(std::string(300, 'x') + "end")},
        {"text with a zero byte", Variant(std::string("a\0b", 3))},
        {"ole text", Variant::FromOleStr("wide")},
        {"long ole text", Variant::FromOleStr("a wide text longer than a cell")},
        {"array", VarArrayOf({Variant(1), Variant("two")})},
    };
    // Types are compared first, so a small integer that comes back as a plain integer counts as
    // different even with an equal value. The array branch looks at two items, which fits the one
    // array in the list.
    const auto same = [](const Variant& a, const Variant& b) {
        if (a.VarType() != b.VarType()) return false;
        if (a.IsNull()) return true;
        if (a.IsArray()) return a.ArrayItems().size() == b.ArrayItems().size() && a[0] == b[0] && a[1] == b[1];
        if (a.StringValue()) return *a.StringValue() == *b.StringValue();
        return VarSameValue(a, b);
    };
    // Way 0 appends complete records, way 1 adds and posts them by hand, and way 2 first stores
    // another text and then overwrites it with an edit.
    for (int way = 0; way < 3; ++way) {
        auto ds = MakeObject<TMemDataSet>(nullptr);
        ds->FieldDefs().Add("ID", ftAutoInc);
        ds->FieldDefs().Add("Value", ftVariant);
        ds->Open();
        for (const auto& [what, value] : values) {
            if (way == 0) {
                ds->AppendRecord({Variant(), value});
            } else {
                ds->Append();
                // For way 2 the row starts with the text "before", so the edit has to replace a
                // value that is often of another type.
                ds->FieldByName("Value")->SetValue(way == 1 ? value : Variant("before"));
                ds->Post();
                if (way == 2) {
                    ds->Edit();
                    ds->FieldByName("Value")->SetValue(value);
                    ds->Post();
                }
            }
        }
        const auto check = [&](const char* when) {
            // ASSERT leaves just this lambda, not the test, and keeps the walk below from reading
            // on with rows that do not line up with the list.
            ASSERT_EQ(ds->RecordCount(), static_cast<int>(values.size())) << when;
            ds->First();
            // Rows and list are walked side by side, which works because the rows were added in
            // list order.
            for (const auto& [what, value] : values) {
                EXPECT_TRUE(same(ds->FieldByName("Value")->Value(), value)) << what << ", way " << way << ", " << when;
                ds->Next();
            }
        };
        check("as stored");
        // A row inserted before the others and deleted again moves them twice.
        ds->First();
        ds->InsertRecord({Variant(), Variant("moved")});
        ds->First();
        ds->Delete();
        check("after rows moved");
        ds->Close();
        // A column added while closed forces the stored rows into a new shape on Open, and all
        // values must come through unchanged.
        ds->FieldDefs().Add("More", ftInteger);
        ds->Open();
        check("laid out anew");
        // Empties the set while it holds every kind of value in the list, long texts and the array
        // included.
        ds->EmptyDataSet();
        EXPECT_EQ(ds->RecordCount(), 0);
    }
}
