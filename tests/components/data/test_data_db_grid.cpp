// Grid mode of the data-set controller: bookmarks and the selection kept as
// data-set bookmarks, and searching through the data set itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "components/data/cxDBData.h"
#include "platform/system/scope_guard.h"
#include "tests/components/data/test_data_db_fixture.h"

using db_test::TestDBController;
using hostlib::MakeObject;
using hostlib::ObjectPtr;
using hostlib::Variant;

namespace {

class DBGrid : public ::testing::Test, public db_test::CustomersFixture {
protected:
    void SetUp() override { Bind(); }
    void Bind()
    {
        controller->AddColumn("ID");
        name = controller->AddColumn("Name");
        controller->DataModeController().SetGridModeBufferCount(5);
        controller->DataModeController().SetGridMode(true);
        controller->SetDataSource(source.get());
        customers->AfterScroll = hostlib::TDataSetNotifyEvent::FromFunction(
            [this](hostlib::TDataSet* ds) { visited.push_back(ds->FieldByName("ID")->AsInteger()); });
    }
    // The IDs of the selected bookmarks, the cursor left where it was.
    std::vector<int> SelectedIds()
    {
        std::vector<int> ids;
        const hostlib::TBookmark here = customers->GetBookmark();
        customers->DisableControls();
        for (int i = 0; i < controller->DBSelection().BookmarkCount(); ++i) {
            customers->GotoBookmark(controller->DBSelection().Bookmarks(i));
            ids.push_back(customers->FieldByName("ID")->AsInteger());
        }
        customers->GotoBookmark(here);
        customers->EnableControls();
        return ids;
    }
    static std::vector<int> Range(int from, int to)
    {
        std::vector<int> ids;
        for (int i = from; i <= to; ++i) ids.push_back(i);
        return ids;
    }

    ObjectPtr<TestDBController> controller = MakeObject<TestDBController>(nullptr);
    int name = 0;
    std::vector<int> visited; // IDs the cursor landed on
    bool Visited(int id) const { return std::find(visited.begin(), visited.end(), id) != visited.end(); }
};

} // namespace

TEST_F(DBGrid, BookmarksAreTheDataSetsAndSavingThemAnnouncesNothing)
{
    ASSERT_TRUE(controller->IsGridMode());
    EXPECT_EQ(controller->DataStorage().RecordCount(), 5);
    int bookmarkNotices = 0;
    controller->OnUpdateControl = TcxUpdateControlEvent::FromFunction([&](TcxUpdateControlInfo* info) {
        if (hostlib::As<TcxBookmarkChangedInfo>(info)) ++bookmarkNotices;
    });
    customers->MoveBy(2);
    controller->SaveBookmark();
    EXPECT_TRUE(controller->IsBookmarkAvailable());
    EXPECT_EQ(controller->BookmarkString(), customers->GetBookmark());
    EXPECT_TRUE(controller->IsBookmarkRow(controller->GetFocusedRowIndex()));
    customers->MoveBy(9);
    EXPECT_FALSE(controller->IsBookmarkRow(controller->GetFocusedRowIndex()));
    controller->GotoBookmark();
    EXPECT_EQ(CurrentName(), "C3");

    EXPECT_EQ(bookmarkNotices, 0);
    customers->Delete(); // the bookmarked record
    EXPECT_EQ(bookmarkNotices, 1);
    EXPECT_FALSE(controller->IsBookmarkAvailable());

    customers->Append(); // a new record
    controller->SaveBookmark();
    EXPECT_EQ(controller->BookmarkString(), customers->GetBookmark());
    EXPECT_EQ(bookmarkNotices, 1);
    customers->Cancel();
}

TEST_F(DBGrid, TheAnchorIsABookmarkAndBookmarkQueriesNeedGridMode)
{
    controller->SetMultiSelect(true);
    controller->SetSelectionAnchor(2);
    EXPECT_EQ(controller->GetSelectionAnchorRowIndex(), -1);
    EXPECT_TRUE(controller->IsSelectionAnchorExist());
    EXPECT_EQ(controller->GetSelectionAnchorBookmark(), controller->DBSelection().GetRowBookmark(2));
    EXPECT_EQ(controller->GetRowId(2), Variant(controller->DBSelection().GetRowBookmark(2)));

    controller->DataModeController().SetGridMode(false);
    for (auto query : {+[](TestDBController& c) { (void)c.GetSelectionAnchorBookmark(); },
                       +[](TestDBController& c) { (void)c.GetSelectedBookmark(0); }}) {
        try {
            query(*controller);
            ADD_FAILURE() << "a bookmark query outside grid mode";
        } catch (const EcxInvalidDataControllerOperation& e) {
            EXPECT_STREQ(e.what(), "DataController not in GridMode");
        }
    }
}

TEST_F(DBGrid, SelectAllTakesEveryRecordAndComesBack)
{
    controller->SetMultiSelect(true);
    customers->MoveBy(7);
    controller->SelectAll();
    EXPECT_EQ(SelectedIds(), Range(1, 20));
    EXPECT_EQ(controller->GetSelectedCount(), 20);
    EXPECT_EQ(CurrentName(), "C8");
    EXPECT_EQ(controller->GetSelectedRowIndex(7), controller->GetFocusedRowIndex());
    EXPECT_EQ(controller->GetSelectedRowIndex(0), -1); // outside the window
    EXPECT_TRUE(controller->IsRowSelected(controller->GetFocusedRowIndex()));

    // Deleted records leave the selection.
    customers->Delete();
    EXPECT_EQ(controller->GetSelectedCount(), 19);
    EXPECT_FALSE(controller->DBSelection().RefreshBookmarks());
    std::vector<int> expected = Range(1, 20);
    expected.erase(expected.begin() + 7);
    EXPECT_EQ(SelectedIds(), expected);
}

TEST_F(DBGrid, ExtendingARangeByItsEndSettlesTheSelectionWithoutAWalk)
{
    controller->SetMultiSelect(true);
    struct Case {
        const char* what;
        int anchor, first, second; // IDs, all within the window 1..5
        std::vector<int> before, after;
    };
    const Case cases[] = {
        {"one row", 2, 5, 2, Range(2, 5), {2}},
        {"anchor at the start, shrinking", 1, 5, 4, Range(1, 5), Range(1, 4)},
        {"anchor at the start, growing", 1, 4, 5, Range(1, 4), Range(1, 5)},
        {"anchor at the end, shrinking", 5, 1, 2, Range(1, 5), Range(2, 5)},
        {"anchor at the end, growing", 5, 2, 1, Range(2, 5), Range(1, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->ClearSelection();
        ASSERT_EQ(CurrentName(), "C1");
        controller->SetSelectionAnchor(c.anchor - 1);
        controller->SelectFromAnchor(c.first - 1, false);
        EXPECT_EQ(SelectedIds(), c.before);
        visited.clear();
        controller->SelectFromAnchor(c.second - 1, false);
        EXPECT_FALSE(Visited(3)) << "the range was walked";
        EXPECT_EQ(SelectedIds(), c.after);
        EXPECT_EQ(controller->GetSelectedCount(), static_cast<int>(c.after.size()));
    }
    // Keeping the selection merges a walked range into it.
    controller->ClearSelection();
    controller->SetSelectionAnchor(0);
    controller->SelectFromAnchor(1, false);
    controller->SetSelectionAnchor(4);
    visited.clear();
    controller->SelectFromAnchor(0, true);
    EXPECT_TRUE(Visited(3));
    EXPECT_EQ(SelectedIds(), Range(1, 5));
}

TEST_F(DBGrid, SearchingWalksTheDataSetAndWrapsOnlyOnAFirstSearch)
{
    controller->Search().SetItemIndex(name);
    TcxDBDataProvider& provider = controller->DBProvider();
    struct Case {
        const char* what;
        const char* start;
        const char* text;
        bool next;
        bool found;
        const char* at;
    };
    const Case cases[] = {
        {"the current record matches", "C12", "C1", false, true, "C12"},
        {"forward to a match", "C15", "C2", false, true, "C20"},
        {"a first search wraps", "C20", "C3", false, true, "C3"},
        {"a next search stops at the end", "C20", "C2", true, false, "C20"},
        {"a next search finds the following match", "C10", "C1", true, true, "C11"},
        {"no match leaves the cursor", "C7", "X", false, false, "C7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        customers->Locate("Name", Variant(c.start));
        EXPECT_EQ(provider.DoLocate(c.text, true, c.next), c.found);
        EXPECT_EQ(CurrentName(), c.at);
        EXPECT_EQ(Name(*controller, controller->GetFocusedRecordIndex()), c.at);
    }
    customers->Locate("Name", Variant("C5"));
    EXPECT_TRUE(provider.DoLocate("C1", false, true)); // backwards: C4 .. C1
    EXPECT_EQ(CurrentName(), "C1");
    EXPECT_TRUE(controller->Search().Locate(name, "C17"));
    EXPECT_EQ(CurrentName(), "C17");
}

namespace {

// Counts the scroll-bar updates a scroll asks for.
class ScrollBarController : public TestDBController {
public:
    void UpdateScrollBars() override { ++scrollBarUpdates; }
    int scrollBarUpdates = 0;
};

// A data set whose record numbers say nothing about positions.
class UnsequencedDataSet : public hostlib::TMemDataSet {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<UnsequencedDataSet, hostlib::TMemDataSet>("UnsequencedDataSet");
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }
    bool IsSequenced() const override { return false; }
};

} // namespace

TEST_F(DBGrid, TheActiveRecordIsTheWindowRowAndOnlySequencedDataSetsUpdateScrollBars)
{
    EXPECT_EQ(controller->GetActiveRecordIndex(), 0);
    customers->MoveBy(2);
    EXPECT_EQ(controller->GetActiveRecordIndex(), 2);
    customers->MoveBy(10); // C13 ends the window
    EXPECT_EQ(controller->GetActiveRecordIndex(), 4);
    EXPECT_EQ(controller->GetActiveRecordIndex(), controller->DBProvider().DataLink().ActiveRecord());
    controller->DataModeController().SetGridMode(false);
    EXPECT_EQ(controller->GetActiveRecordIndex(), controller->GetFocusedRecordIndex());

    for (const bool sequenced : {true, false}) {
        SCOPED_TRACE(sequenced);
        ObjectPtr<hostlib::TMemDataSet> ds(sequenced ? MakeObject<hostlib::TMemDataSet>(nullptr).release()
                                                     : MakeObject<UnsequencedDataSet>(nullptr).release());
        db_test::FillCustomers(*ds, countries.get());
        auto dataSource = MakeObject<hostlib::TDataSource>(nullptr);
        dataSource->SetDataSet(ds.get());
        auto scrolled = MakeObject<ScrollBarController>(nullptr);
        scrolled->AddColumn("Name");
        scrolled->DataModeController().SetGridModeBufferCount(5);
        scrolled->DataModeController().SetGridMode(true);
        scrolled->SetDataSource(dataSource.get());
        EXPECT_EQ(scrolled->IsSequenced(), sequenced);
        const int before = scrolled->scrollBarUpdates;
        ds->MoveBy(7);
        EXPECT_EQ(scrolled->scrollBarUpdates > before, sequenced);
    }
}

TEST_F(DBGrid, ResizingTheBufferWindowRunsNoAfterSummaryEvent)
{
    auto* summary = static_cast<TcxDBDataSummaryItem*>(controller->Summary().FooterSummaryItems().Add());
    summary->SetItemLink(controller->GetItem(0));
    summary->SetKind(skCount);
    int afterSummary = 0;
    controller->Summary().OnAfterSummary =
        TcxAfterSummaryEvent::FromFunction([&afterSummary](TcxDataSummary*) { ++afterSummary; });
    // The fixture's controller sums once more as it goes, after this body.
    quelvo::sys::ScopeGuard forget([this] { controller->Summary().OnAfterSummary = TcxAfterSummaryEvent(); });
    controller->DataModeController().SetGridModeBufferCount(7);
    EXPECT_EQ(controller->DataStorage().RecordCount(), 7);
    EXPECT_EQ(afterSummary, 0);
    EXPECT_FALSE(controller->LockOnAfterSummary());
    // A change of the data itself is summed and announced.
    customers->Edit();
    customers->FieldByName("Name")->SetAsString("Edited");
    customers->Post();
    EXPECT_GT(afterSummary, 0);
}

TEST_F(DBGrid, ScrollingMovesTheWindowByTheDistanceAndKeepsTheFocusedRowSelected)
{
    struct Case {
        int distance;
        std::string firstShown;
        std::string cursor;
    };
    // The window starts at C1..C5 with the cursor on C1.
    const Case cases[] = {{3, "C4", "C8"}, {-2, "C2", "C2"}, {0, "C2", "C2"}, {16, "C16", "C20"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        controller->SyncSelected(false);
        controller->DBProvider().Scroll(c.distance);
        EXPECT_EQ(Name(*controller, 0, name), c.firstShown);
        EXPECT_EQ(CurrentName(), c.cursor);
        EXPECT_EQ(controller->GetRecordCount(), 5);
        if (c.distance == 0) continue;
        EXPECT_TRUE(controller->FocusedSelected());
        EXPECT_EQ(controller->GetSelectedCount(), 1);
        EXPECT_EQ(controller->GetSelectedRowIndex(0), controller->GetFocusedRowIndex());
    }
}

TEST_F(DBGrid, FocusingARowPastAnUntouchedNewRecordLandsOnTheRecordItShowed)
{
    struct Case {
        const char* what;
        bool append;
        int row;
        std::string shown;
    };
    // The window C1..C5 with the cursor on C2: a new record inserted before
    // C2 (row 1) or appended after C20.
    const Case cases[] = {{"inserted, a row below", false, 3, "C3"}, {"inserted, a row above", false, 0, "C1"},
                          {"appended, a row above", true, 1, "C18"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        customers->First();
        customers->MoveBy(1);
        if (c.append)
            controller->Append();
        else
            controller->Insert();
        ASSERT_EQ(customers->State(), hostlib::dsInsert);
        ASSERT_EQ(Name(*controller, c.row, name), c.shown);
        ASSERT_TRUE(controller->ChangeFocusedRowIndex(c.row));
        EXPECT_EQ(customers->State(), hostlib::dsBrowse);
        EXPECT_EQ(CurrentName(), c.shown);
        ASSERT_GE(controller->GetFocusedRecordIndex(), 0);
        EXPECT_EQ(Name(*controller, controller->GetFocusedRecordIndex(), name), c.shown);
    }
    // A window the records do not fill loses the dropped record's row.
    customers->Last();
    while (customers->RecordCount() > 2) customers->Delete();
    customers->Last();
    controller->Insert();
    ASSERT_EQ(Name(*controller, 2, name), "C2");
    ASSERT_TRUE(controller->ChangeFocusedRowIndex(2));
    EXPECT_EQ(CurrentName(), "C2");
    EXPECT_EQ(controller->GetFocusedRowIndex(), 1);
}

TEST_F(DBGrid, LeavingGridModePostsWhatWasTypedAndDropsAnUntouchedNewRecord)
{
    struct Case {
        const char* what;
        bool append;
        const char* typed; // nullptr: nothing typed
        int records;       // the cases add up
    };
    const Case cases[] = {{"an edit", false, "Typed", 20}, {"a new record", true, "New", 21}, {"an untouched new record", true, nullptr, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->DataModeController().SetGridMode(true);
        customers->First();
        customers->MoveBy(2);
        if (c.append) controller->Append();
        if (c.typed) {
            ASSERT_TRUE(controller->SetEditValue(name, Variant(c.typed), evsValue));
        }
        controller->DataModeController().SetGridMode(false);
        EXPECT_EQ(customers->State(), hostlib::dsBrowse);
        EXPECT_EQ(customers->RecordCount(), c.records);
        EXPECT_EQ(controller->GetRecordCount(), c.records);
        if (c.typed) {
            EXPECT_TRUE(customers->Locate("Name", Variant(c.typed)));
        }
    }
}

TEST_F(DBGrid, CancellingANewRecordLeavesTheCursorWhereTheDataSetPutsItAsTheWindowChanges)
{
    // The window, one record on C20, grows to two while a record is being
    // inserted before C20; dropping it leaves the window C19, C20 on C20.
    customers->Last();
    controller->DataModeController().SetGridModeBufferCount(1);
    controller->Insert();
    controller->DataModeController().SetGridModeBufferCount(2);
    ASSERT_EQ(controller->GetRecordCount(), 2);
    controller->Cancel();
    EXPECT_EQ(customers->State(), hostlib::dsBrowse);
    EXPECT_EQ(CurrentName(), "C20");
    EXPECT_EQ(Name(*controller, 0, name), "C19");
    EXPECT_EQ(controller->GetFocusedRowIndex(), 1);
}

// With an incremental filter the rows skip window records: a row's
// selection is its own record's, whether it is asked, set or listed.
TEST_F(DBGrid, AFilteredRowIsSelectedAsItsOwnRecord)
{
    controller->SetMultiSelect(true);
    customers->MoveBy(9);
    ASSERT_EQ(CurrentName(), "C10");
    const int row = controller->GetFocusedRowIndex();
    ASSERT_GT(row, 0);
    controller->ChangeRowSelection(row, true);
    controller->SetIncrementalFilter(name, "C1");
    ASSERT_EQ(controller->GetRowCount(), 1);
    ASSERT_EQ(Name(*controller, controller->GetRowInfo(0).RecordIndex), "C10");
    EXPECT_TRUE(controller->IsRowSelected(0));
    EXPECT_EQ(controller->GetSelectedRowIndex(0), 0);
    EXPECT_EQ(controller->GetRowId(0), Variant(customers->GetBookmark()));

    controller->ClearSelection();
    controller->ChangeRowSelection(0, true);
    EXPECT_EQ(SelectedIds(), std::vector<int>{10});
    controller->ResetIncrementalFilter();
    EXPECT_TRUE(controller->IsRowSelected(row));
    EXPECT_FALSE(controller->IsRowSelected(0));
}

// A new record the controller adds in grid mode is its editing record, as an
// edited one is: a filter of the window keeps it shown and focused whatever
// its values, and once the filter is off it is still the focused row.
TEST_F(DBGrid, ANewRecordKeepsItsRowAndTheFocusThroughAFilter)
{
    struct Case {
        const char* what;
        bool append;
        int shown; // rows while filtered
        int row;   // the new record's row
    };
    // The cursor on C3: inserted before C3 in the window C1..C5, or appended
    // after C20 in the window C17..C20 and the new record.
    const Case cases[] = {{"inserted", false, 2, 2}, {"appended", true, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->DataModeController().SetGridModeBufferCount(5);
        customers->First();
        customers->MoveBy(2);
        c.append ? controller->Append() : controller->Insert();
        ASSERT_EQ(customers->State(), hostlib::dsInsert);
        ASSERT_EQ(controller->GetFocusedRowIndex(), c.row);
        controller->SetIncrementalFilter(name, "C1");
        EXPECT_EQ(controller->GetRowCount(), c.shown);
        ASSERT_NE(controller->GetFocusedRowIndex(), -1);
        EXPECT_EQ(controller->GetRowInfo(controller->GetFocusedRowIndex()).RecordIndex, controller->GetActiveRecordIndex());
        controller->ResetIncrementalFilter();
        EXPECT_EQ(controller->GetRowCount(), 5);
        EXPECT_EQ(controller->GetFocusedRowIndex(), c.row);
        // A window read again renumbers its rows: the focus stays on the
        // cursor's new record.
        controller->DataModeController().SetGridModeBufferCount(3);
        ASSERT_NE(controller->GetFocusedRowIndex(), -1);
        EXPECT_EQ(controller->GetRowInfo(controller->GetFocusedRowIndex()).RecordIndex, controller->GetActiveRecordIndex());
        ASSERT_TRUE(controller->SetEditValue(name, Variant("New"), evsValue));
        controller->Post();
        EXPECT_EQ(CurrentName(), "New");
        EXPECT_EQ(customers->RecordCount(), c.append ? 22 : 21);
    }
}

// A window read again while a new record is being edited takes the record
// back as it stands: the handlers that began it (defaults filled in) ran
// once for it, and what was typed over a default is what the post stores.
TEST_F(DBGrid, ANewRecordTakenBackAfterAWindowReloadKeepsWhatWasTyped)
{
    const int amount = controller->AddColumn("Amount");
    std::vector<std::string> events;
    controller->OnBeforeInsert = TcxDataControllerNotifyEvent::FromFunction(
        [&events](TcxCustomDataController*) { events.push_back("before insert"); });
    controller->OnAfterInsert = TcxDataControllerNotifyEvent::FromFunction(
        [&events](TcxCustomDataController*) { events.push_back("after insert"); });
    // Grid mode keeps no values of its own: defaults go to the data set.
    controller->OnNewRecord = TcxDataControllerRecordEvent::FromFunction([&](TcxCustomDataController*, int) {
        events.push_back("new record");
        customers->FieldByName("Name")->SetValue(Variant("Default"));
        customers->FieldByName("Amount")->SetValue(Variant(7.5));
    });
    const std::vector<std::string> once{"before insert", "new record", "after insert"};
    struct Case {
        const char* what;
        bool append;
        int buffer; // the window shrinks or grows around the new record
    };
    const Case cases[] = {{"inserted, shrunk", false, 3}, {"inserted, grown", false, 8},
                          {"appended, shrunk", true, 3},  {"appended, grown", true, 8}};
    int records = customers->RecordCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->DataModeController().SetGridModeBufferCount(5);
        customers->Locate("Name", Variant("C3"));
        events.clear();
        c.append ? controller->Append() : controller->Insert();
        ASSERT_EQ(customers->State(), hostlib::dsInsert);
        EXPECT_EQ(events, once);
        EXPECT_EQ(CurrentName(), "Default");
        ASSERT_TRUE(controller->SetEditValue(name, Variant("Typed"), evsValue));
        controller->DataModeController().SetGridModeBufferCount(c.buffer);
        ASSERT_EQ(customers->State(), hostlib::dsInsert);
        EXPECT_EQ(CurrentName(), "Typed");
        EXPECT_EQ(events, once);
        ASSERT_TRUE(controller->SetEditValue(amount, Variant(2.5), evsValue));
        EXPECT_EQ(events, once);
        EXPECT_EQ(Name(*controller, controller->GetActiveRecordIndex(), name), "Typed");
        ASSERT_NE(controller->GetFocusedRowIndex(), -1);
        EXPECT_EQ(controller->GetRowInfo(controller->GetFocusedRowIndex()).RecordIndex, controller->GetActiveRecordIndex());
        controller->Post();
        ++records;
        EXPECT_EQ(customers->RecordCount(), records);
        EXPECT_EQ(CurrentName(), "Typed");
        EXPECT_EQ(customers->FieldByName("Amount")->AsFloat(), 2.5);
        EXPECT_EQ(events, once);
        // The next case types over the default again.
        customers->Edit();
        customers->FieldByName("Name")->SetValue(Variant("Stored"));
        customers->Post();
    }
}

// A control repaints what the controller tells it to: the whole window on a
// data or layout notice, one record's row on a record notice. Whatever
// changes the values of the rows shown comes with one of those, also while
// the data set inserts or edits.
class DBGridNotices : public DBGrid {
protected:
    void SetUp() override
    {
        DBGrid::SetUp();
        controller->OnUpdateControl = TcxUpdateControlEvent::FromFunction([this](TcxUpdateControlInfo* info) {
            if (hostlib::Is<TcxDataChangedInfo>(info) || hostlib::Is<TcxLayoutChangedInfo>(info)) redrawn = true;
            if (auto* r = hostlib::As<TcxUpdateRecordInfo>(info)) repainted.push_back(r->RecordIndex);
        });
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < controller->GetRowCount(); ++row)
            rows.push_back(Name(*controller, controller->GetRowInfo(row).RecordIndex, name));
        return rows;
    }
    // Runs an act and says whether the rows it changed were announced.
    ::testing::AssertionResult Announced(const std::function<void()>& act)
    {
        const std::vector<std::string> before = Rows();
        redrawn = false;
        repainted.clear();
        act();
        const std::vector<std::string> after = Rows();
        if (redrawn || before == after) return ::testing::AssertionSuccess();
        for (std::size_t row = 0; row < after.size(); ++row) {
            const int record = controller->GetRowInfo(static_cast<int>(row)).RecordIndex;
            const bool told = std::find(repainted.begin(), repainted.end(), record) != repainted.end();
            if ((row >= before.size() || before[row] != after[row]) && !told)
                return ::testing::AssertionFailure() << "row " << row << " changed to \"" << after[row] << "\" unannounced";
        }
        return ::testing::AssertionSuccess();
    }

    bool redrawn = false;
    std::vector<int> repainted;
};

// A new record at the end of a full window scrolls it by one: every row
// shows another record, while the new record is still being edited. One
// inserted into the window pushes its last record out.
TEST_F(DBGridNotices, ANewRecordThatScrollsTheWindowIsAnnounced)
{
    struct Case {
        const char* what;
        std::function<void(TestDBController&)> act;
    };
    const Case cases[] = {
        {"appended", [](TestDBController& c) { c.Append(); }},
        {"appended as the new record before is typed", [this](TestDBController& c) {
             c.Append();
             ASSERT_TRUE(c.SetEditValue(name, Variant("New"), evsValue));
             c.Append();
         }},
        {"inserted before the window's last", [this](TestDBController& c) {
             customers->First();
             customers->MoveBy(4);
             c.Insert();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        customers->Last();
        ASSERT_EQ(controller->GetRecordCount(), 5);
        EXPECT_TRUE(Announced([&] { c.act(*controller); }));
        EXPECT_EQ(customers->State(), hostlib::dsInsert);
        controller->Cancel();
    }
}

// Reading the window again while a record is edited or inserted ends the
// controller's editing, not the data set's; a value the controller sets
// after it still reaches the row shown, and the post stores it.
TEST_F(DBGridNotices, AnEditValueAfterTheWindowIsReadAgainIsAnnounced)
{
    struct Case {
        const char* what;
        bool insert;
        int buffer; // the window shrinks, or grows, around C3 or the new record before it
    };
    const Case cases[] = {{"edited, shrunk", false, 3}, {"edited, grown", false, 8}, {"inserted, shrunk", true, 3}, {"inserted, grown", true, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->DataModeController().SetGridModeBufferCount(5);
        customers->Locate("Name", Variant("C3"));
        const int records = customers->RecordCount() + (c.insert ? 1 : 0);
        c.insert ? controller->Insert() : controller->Edit();
        controller->DataModeController().SetGridModeBufferCount(c.buffer);
        ASSERT_EQ(customers->State(), c.insert ? hostlib::dsInsert : hostlib::dsEdit);
        bool set = false;
        EXPECT_TRUE(Announced([&] { set = controller->SetEditValue(name, Variant("Typed"), evsValue); }));
        EXPECT_TRUE(set);
        EXPECT_EQ(Name(*controller, controller->GetActiveRecordIndex(), name), "Typed");
        controller->Post();
        EXPECT_EQ(CurrentName(), "Typed");
        EXPECT_EQ(customers->RecordCount(), records);
        if (c.insert) continue;
        customers->Edit();
        customers->FieldByName("Name")->SetValue(Variant("C3"));
        customers->Post();
    }
}

// Selecting or searching in grid mode walks the data set (a range extended
// by its end takes one step beside it) with the data set's controls held,
// and then takes the cursor back where nothing was found or selected; the
// end of the application's own load takes it back too. A walk's start, and
// a load's, drops a record the data set was inserting, which scrolls. The
// data set's scroll handler frees the controller at each of those scrolls
// in turn: the walk, or the way back, stops there.
TEST_F(DBGrid, AWalkStopsWhereTheScrollHandlerFreedTheController)
{
    using Act = std::function<void(TestDBController&)>;
    const Act load = [this](TestDBController&) {
        controller->BeginSmartLoad();
        customers->First();
        customers->Delete();
        if (controller) controller->EndSmartLoad();
    };
    const struct {
        const char* what;
        Act prepare;
        Act act;
    } cases[] = {
        {"all", [](TestDBController&) {}, [](TestDBController& c) { c.SelectAll(); }},
        {"a range walked", [](TestDBController& c) { c.SetSelectionAnchor(0); },
         [](TestDBController& c) { c.SelectFromAnchor(3, false); }},
        {"all, a record being inserted", [this](TestDBController&) { customers->Insert(); },
         [](TestDBController& c) { c.SelectAll(); }},
        {"a range walked, a record being inserted",
         [this](TestDBController& c) {
             c.SetSelectionAnchor(0);
             customers->Insert();
         },
         [](TestDBController& c) { c.SelectFromAnchor(3, false); }},
        {"a range extended by its end",
         [](TestDBController& c) {
             c.SetSelectionAnchor(0);
             c.SelectFromAnchor(3, false);
         },
         [](TestDBController& c) { c.SelectFromAnchor(4, false); }},
        {"a range extended by its start",
         [](TestDBController& c) {
             c.SetSelectionAnchor(4);
             c.SelectFromAnchor(1, false);
         },
         [](TestDBController& c) { c.SelectFromAnchor(0, false); }},
        {"a search finding a match", [](TestDBController&) {},
         [this](TestDBController& c) { c.Search().Locate(name, "C17"); }},
        {"a search finding none", [](TestDBController&) {},
         [this](TestDBController& c) { c.Search().Locate(name, "X"); }},
        // The load drops a record before the cursor, which stood on the
        // window's last row: the way back moves the window to put it there
        // again. Last, as each run leaves a record fewer.
        {"a load of the application's own", [this](TestDBController&) { customers->MoveBy(7); }, load},
        {"a load of the application's own, a record being inserted",
         [this](TestDBController&) {
             customers->MoveBy(7);
             customers->Insert();
         },
         load},
    };
    for (const auto& c : cases) {
        for (int at = 1;; ++at) {
            SCOPED_TRACE(std::string(c.what) + ", freed at scroll " + std::to_string(at));
            controller.reset();
            customers->First();
            controller = MakeObject<TestDBController>(nullptr);
            Bind();
            controller->SetMultiSelect(true);
            c.prepare(*controller);
            int scrolls = 0;
            customers->AfterScroll = hostlib::TDataSetNotifyEvent::FromFunction([&](auto&&...) {
                if (++scrolls == at) controller.reset();
            });
            c.act(*controller);
            customers->AfterScroll = {};
            EXPECT_FALSE(customers->ControlsDisabled());
            if (scrolls < at) {
                EXPECT_NE(controller, nullptr);
                EXPECT_GT(at, 1) << "the selection scrolled nowhere";
                break;
            }
            EXPECT_EQ(controller, nullptr);
        }
    }
}
