// Master-detail over data sets: each master record's detail controller
// shows the orders of its customer, found by locating the detail keys or,
// in SQL mode, by reopening a query with the key as its parameter.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/data/cxDBData.h"
#include "platform/system/scope_guard.h"
#include "tests/components/data/test_data_db_fixture.h"

using db_test::OrdersQuery;
using db_test::TestDBController;
using hostlib::MakeObject;
using hostlib::ObjectPtr;
using hostlib::Variant;

namespace {

// Holds the detail controller of one master record for one relation. The ObjectPtr member ties the
// controller's life to the link's, so clearing the link also frees the detail and leaves raw
// pointers from Detail() dangling.
class DetailLink : public hostlib::TObject {
public:
    ObjectPtr<TestDBController> detail = MakeObject<TestDBController>(nullptr);
};

class MasterController : public TestDBController {
public:
    // Builds the detail in a fixed order: columns, then the pattern's settings, then the tie to
    // the relation and record. No data source or key names are set here, so they have to come from
    // the pattern through Assign. The link is returned raw and this class keeps no reference to
    // it.
    hostlib::TObject* CreateDetailLinkObject(TcxCustomDataRelation* relation, int recordIndex) override
    {
        auto* link = hostlib::CreateObject<DetailLink>();
        // OrderID has to stay column 0, because OrderIds reads that index.
        link->detail->AddColumn("OrderID");
        link->detail->AddColumn("CustomerID");
        link->detail->Assign(pattern);
        link->detail->SetMasterRelation(relation, recordIndex);
        return link;
    }
    // A link that is not a DetailLink yields null instead of a bad cast.
    TcxCustomDataController* GetDetailDataControllerByLinkObject(hostlib::TObject* link) override
    {
        auto* detail = hostlib::As<DetailLink>(link);
        return detail ? detail->detail.get() : nullptr;
    }
    // Borrowed from the fixture. It must be set before the first detail is made, as
    // CreateDetailLinkObject hands it to Assign without a null check; BindMaster therefore sets it
    // first.
    TestDBController* pattern = nullptr;
};

// Keeps a master over the customers and a pattern over the orders. The orders data set itself
// belongs to each test, since some need a plain table and others a query that counts its openings.
// A test calls Build before it asks for a detail.
class DBDetail : public ::testing::Test, public db_test::CustomersFixture {
protected:
    // Fills the orders and configures the pattern completely before the master is bound, because
    // details copy the pattern as they are created. Customers' ID is matched with orders'
    // CustomerID.
    void Build(hostlib::TMemDataSet& orders, bool sqlMode)
    {
        db_test::FillOrders(orders);
        ordersSource->SetDataSet(&orders);
        pattern->AddColumn("OrderID");
        pattern->AddColumn("CustomerID");
        pattern->SetKeyFieldNames("OrderID");
        pattern->SetMasterKeyFieldNames("ID");
        pattern->SetDetailKeyFieldNames("CustomerID");
        // The tests pass true along with an OrdersQuery, which has a CustomerID parameter to
        // reopen by, and false with a plain TMemDataSet, where the key is located.
        pattern->DataModeController().SetDetailInSQLMode(sqlMode);
        pattern->SetDataSource(ordersSource.get());
        BindMaster();
    }
    // The master over the customers, its details made from the pattern.
    void BindMaster()
    {
        master->pattern = pattern.get();
        master->AddColumn("ID");
        master->AddColumn("Name");
        master->SetKeyFieldNames("ID");
        master->SetDataSource(source.get());
        // Record index -1 marks the pattern as belonging to the relation but to no master record;
        // the real details get their index in CreateDetailLinkObject.
        pattern->SetMasterRelation(master->Relations().Add(&item), -1);
    }
    // Relation 0 is the one BindMaster adds. The cast holds because CreateDetailLinkObject makes
    // nothing but TestDBController details. In SQL mode this call can move the shared query:
    // asking for record 10 after record 4 reopens it with key 11.
    TestDBController* Detail(int masterRecord)
    {
        return static_cast<TestDBController*>(master->GetDetailDataController(masterRecord, 0));
    }
    // Reads the rows the controller has loaded, not the data set's cursor, so a detail can still
    // be checked while the shared data set stands on another customer's orders.
    static std::vector<int> OrderIds(TcxCustomDataController& detail)
    {
        std::vector<int> ids;
        for (int r = 0; r < detail.GetRecordCount(); ++r) ids.push_back(detail.GetValue(r, 0).AsInteger());
        return ids;
    }

    using Listener = std::pair<const char*, std::function<void(std::function<void()>)>>;
    // The handlers a move of the customers' cursor reaches: their scroll and
    // the master's focus notice.
    std::vector<Listener> CursorMoveHandlers()
    {
        // Each entry installs a callback when it is called and reads `master` at that moment, not
        // when the list is built. One list thus serves a loop that replaces the master in each
        // round, provided the master exists before the entry is called.
        return {
            {"after scroll",
             [this](std::function<void()> f) {
                 // This handler sits on the customers, which outlive the master, so the tests
                 // clear it after each round. The focus notice sits on the master and goes with
                 // it.
                 customers->AfterScroll = hostlib::TDataSetNotifyEvent::FromFunction([f](auto&&...) { f(); });
             }},
            {"focus notice",
             [this](std::function<void()> f) {
                 // OnUpdateControl reports several kinds of change through one event, so the
                 // info's type picks out the focus moves.
                 master->OnUpdateControl = TcxUpdateControlEvent::FromFunction([f](TcxUpdateControlInfo* info) {
                     if (hostlib::Is<TcxFocusedRecordChangedInfo>(info)) f();
                 });
             }},
        };
    }

    // Shared by the pattern, the details and any plain controller a test adds. Build points it at
    // that test's data set, which gives all of them one cursor.
    ObjectPtr<hostlib::TDataSource> ordersSource = MakeObject<hostlib::TDataSource>(nullptr);
    ObjectPtr<TestDBController> pattern = MakeObject<TestDBController>(nullptr);
    ObjectPtr<MasterController> master = MakeObject<MasterController>(nullptr);
    // Identifies the relation to the master. A second relation needs an object of its own.
    hostlib::TObject item;
    // Set by each case of the last test and called from the orders' scroll handler, because which
    // controller must be freed depends on the case.
    std::function<void()> freeDetail;
};

} // namespace

// Covers location by key without SQL mode. Record indexes start at 0 and IDs at 1, so record 4 is
// customer 5.
TEST_F(DBDetail, EachCustomersDetailShowsItsOrdersFoundByTheirKeys)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    auto* relation = hostlib::As<TcxDBDataRelation>(master->Relations().GetItem(0));
    ASSERT_NE(relation, nullptr);
    EXPECT_TRUE(relation->IsLinked());
    EXPECT_EQ(relation->GetMasterRecordID(4), Variant(5));
    EXPECT_EQ(pattern->GetMasterDetailKeyFieldNames(), "CustomerID");
    struct Case {
        int masterRecord;
        std::vector<int> orders;
        bool hasChildren;
    };
    // Record 2 is the customer without orders: it reports no children, yet still gets a detail
    // controller, with no rows.
    const Case cases[] = {{3, {401}, true}, {4, {501, 502}, true}, {2, {}, false}, {19, {2001, 2002}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masterRecord);
        EXPECT_EQ(master->GetDetailHasChildren(c.masterRecord, 0), c.hasChildren);
        TestDBController* detail = Detail(c.masterRecord);
        ASSERT_NE(detail, nullptr);
        // The master's key value is passed down to the detail: record 3 gives 4, record 19 gives
        // 20.
        EXPECT_EQ(detail->MasterDetailKeyValues(), Variant(c.masterRecord + 1));
        EXPECT_EQ(OrderIds(*detail), c.orders);
    }
    // Focusing a detail row moves the shared orders cursor to it.
    TestDBController* detail = Detail(4);
    // Cursor following is a precondition of the next check; without sync mode a focus change would
    // say nothing about the data set.
    ASSERT_TRUE(detail->DBProvider().IsSyncMode());
    ASSERT_TRUE(detail->ChangeFocusedRecordIndex(1));
    // Row 1 of {501, 502} is order 502.
    EXPECT_EQ(orders->FieldByName("OrderID")->AsInteger(), 502);
    // The other details kept their rows.
    EXPECT_EQ(OrderIds(*Detail(3)), (std::vector<int>{401}));
}

// Counts openings of the query to tell a real reopen from a mere move to the first row.
TEST_F(DBDetail, InSQLModeADifferentKeyReopensTheQueryAndAnEqualOneGoesToItsFirstRow)
{
    auto orders = MakeObject<OrdersQuery>(nullptr);
    Build(*orders, true);
    TestDBController* detail = Detail(4);
    EXPECT_EQ(orders->Params()->ParamByName("CustomerID")->Value(), Variant(5));
    EXPECT_EQ(OrderIds(*detail), (std::vector<int>{501, 502}));
    // Taken after the first detail has loaded, so that the later checks count from here whatever
    // the setup needed.
    const int opens = orders->opens;

    // Another customer's detail reopens the query for its key.
    TestDBController* other = Detail(10);
    EXPECT_EQ(orders->opens, opens + 1);
    EXPECT_EQ(orders->Params()->ParamByName("CustomerID")->Value(), Variant(11));
    EXPECT_EQ(OrderIds(*other), (std::vector<int>{1101, 1102}));
    // The query now holds customer 11's orders, but the first detail keeps the rows it loaded
    // earlier.
    EXPECT_EQ(OrderIds(*detail), (std::vector<int>{501, 502}));

    // The same key again only goes to the first row.
    orders->Last();
    // Starts as true so that the false found below must have been written by the call. The cursor
    // was put on the last order, 1102, so landing on 1101 proves the move to the first row.
    bool reopened = true;
    other->DataModeController().DoDetailFirst("CustomerID", Variant(11), reopened);
    EXPECT_FALSE(reopened);
    EXPECT_EQ(orders->opens, opens + 1);
    EXPECT_EQ(orders->FieldByName("OrderID")->AsInteger(), 1101);
    // The query is current for the key it was last opened with, 11, and not for 5, although a
    // detail for 5 still exists.
    EXPECT_TRUE(other->DataModeController().DetailIsCurrentQuery("CustomerID", Variant(11)));
    EXPECT_FALSE(other->DataModeController().DetailIsCurrentQuery("CustomerID", Variant(5)));
}

// A program's own positioning may reopen the query without saying so: the
// fields freed meanwhile still tell the load to bind the new ones.
TEST_F(DBDetail, FieldsMadeAnewByADetailsFirstAreBoundBeforeItsRowsLoad)
{
    auto orders = MakeObject<OrdersQuery>(nullptr);
    // Installed on the pattern before Build, since the details take their settings from it when
    // they are created.
    pattern->DataModeController().OnDetailFirst = TcxDBDataModeControllerDetailFirstEvent::FromFunction(
        [&orders](hostlib::TObject*, hostlib::TDataSet*, const std::string&, const Variant& key, bool& reopened) {
            orders->Close();
            orders->Params()->ParamByName("CustomerID")->SetValue(key);
            orders->Open();
            // Reports that nothing was reopened although Open has just run. The load has to notice
            // the new fields by itself.
            reopened = false;
        });
    Build(*orders, true);
    struct Case {
        int masterRecord;
        std::vector<int> orders;
    };
    // Neighbouring cases use different keys, 5, 11 and 4, so each detail's load is preceded by a
    // close and reopen with another parameter.
    for (const Case& c : {Case{4, {501, 502}}, Case{10, {1101, 1102}}, Case{3, {401}}}) {
        SCOPED_TRACE(c.masterRecord);
        TestDBController* detail = Detail(c.masterRecord);
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(OrderIds(*detail), c.orders);
    }
}

// The adapter that positions the detail is looked up by data-set class, and a missing one must end
// in a clear exception, not a silent failure.
TEST_F(DBDetail, WithoutADetailFilterAdapterTheDetailCannotBePositioned)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    // Made while the adapter is still registered, because creating and loading the detail needs
    // positioning as well.
    TestDBController* detail = Detail(4);
    cxDetailFilterControllers().UnregisterAdapter(hostlib::TDataSet::StaticClass(),
                                                  TcxDBProviderDetailFilterAdapter::StaticClass());
    // The registry is shared beyond this test. The guard puts the adapter back on each way out,
    // including the return inside FAIL() and an exception of another type, and does so before the
    // orders and the fixture are destroyed.
    quelvo::sys::ScopeGuard restore([] {
        cxDetailFilterControllers().RegisterAdapter(hostlib::TDataSet::StaticClass(),
                                                    TcxDBProviderDetailFilterAdapter::StaticClass());
    });
    bool reopened = false;
    try {
        detail->DataModeController().DoDetailFirst("CustomerID", Variant(5), reopened);
        FAIL() << "positioned without an adapter";
    } catch (const EcxInvalidDataControllerOperation& e) {
        EXPECT_STREQ(e.what(), "DetailFilterController not found");
    }
}

// With dcoAssignMasterDetailKeys on, a new order starts with CustomerID 5, the key of master
// record 4. With it off the field stays null.
TEST_F(DBDetail, ANewOrderTakesItsCustomersKeyWhileTheOptionIsOn)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    TestDBController* detail = Detail(4);
    for (const bool assign : {true, false}) {
        SCOPED_TRACE(assign);
        // The set is read, altered and written back so that the other options keep their values.
        TcxDataControllerOptions options = detail->Options();
        if (assign)
            options.Include(dcoAssignMasterDetailKeys);
        else
            options.Exclude(dcoAssignMasterDetailKeys);
        detail->SetOptions(options);
        detail->Append();
        ASSERT_EQ(orders->State(), hostlib::dsInsert);
        EXPECT_EQ(orders->FieldByName("CustomerID")->Value(), assign ? Variant(5) : Variant::Null());
        // Drops the new order, so the second round starts in browse state and no row is left
        // behind.
        detail->Cancel();
    }
}

// The edit is made on the customers directly and stays pending until CheckMasterBrowseMode posts
// it. The result tells the caller whether the detail still exists after that post.
TEST_F(DBDetail, MovingInADetailFirstPostsItsMastersPendingEditAndTellsWhetherItSurvived)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    // A full reload of the master frees its details; a smart one reads the
    // posted record alone.
    struct Case {
        bool smartRefresh;
        bool survived;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.smartRefresh);
        master->DataModeController().SetSmartRefresh(c.smartRefresh);
        ASSERT_TRUE(master->ChangeFocusedRecordIndex(4));
        // Fetched anew in each round, because a full reload frees the detail of the round before.
        TestDBController* detail = Detail(4);
        customers->Edit();
        // A different name per round proves that this round's edit was the one stored.
        const std::string name = c.smartRefresh ? "Smart" : "Full";
        customers->FieldByName("Name")->SetAsString(name);
        // After a false result `detail` points at a freed object, so the checks that follow ask
        // the customers and the master instead.
        EXPECT_EQ(detail->CheckMasterBrowseMode(), c.survived);
        EXPECT_EQ(customers->State(), hostlib::dsBrowse);
        EXPECT_EQ(customers->FieldByName("Name")->AsString(), name);
        EXPECT_EQ(master->IsDetailDataControllerExist(4, 0), c.survived);
    }
    // Without a data-set master there is nothing to post.
    EXPECT_TRUE(master->CheckMasterBrowseMode());
}

// In grid mode the data set's cursor has to stand on the record being expanded, so expansion
// changes the focus before it opens the details.
TEST_F(DBDetail, InGridModeExpandingADetailFocusesItsMasterRecordFirst)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    // Both expanded records, 3 and 1, lie within a buffer of five.
    master->DataModeController().SetGridModeBufferCount(5);
    master->DataModeController().SetGridMode(true);
    ASSERT_TRUE(master->IsGridMode());
    struct Case {
        int record;
        int customer;
    };
    // The second case goes backwards, from record 3 to record 1, so a cursor that had merely run
    // forward would not pass.
    for (const Case c : {Case{3, 4}, Case{1, 2}}) {
        SCOPED_TRACE(c.record);
        EXPECT_TRUE(master->ChangeDetailExpanding(c.record, true));
        EXPECT_EQ(master->GetFocusedRecordIndex(), c.record);
        EXPECT_EQ(customers->FieldByName("ID")->AsInteger(), c.customer);
        EXPECT_TRUE(master->GetDetailExpanding(c.record));
    }
    // Collapsing moves nothing.
    EXPECT_TRUE(master->ChangeDetailExpanding(3, false));
    // Record 1 was the last one expanded; collapsing record 3 leaves the focus there.
    EXPECT_EQ(master->GetFocusedRecordIndex(), 1);
}

// All details share one query, which can hold one customer's orders at a time. Giving it to one
// detail takes it from the other, and focusing a row in a detail without it must first fetch it
// back.
TEST_F(DBDetail, InSQLModeOneDetailHoldsTheQueryAndFocusingAnotherReopensItForThatOne)
{
    auto orders = MakeObject<OrdersQuery>(nullptr);
    Build(*orders, true);
    TestDBController* five = Detail(4);
    EXPECT_TRUE(five->DBProvider().IsDataSetCurrent());
    TestDBController* eleven = Detail(10);
    EXPECT_TRUE(eleven->DBProvider().IsDataSetCurrent());
    // The detail that lost the query lost its focused row and follows no
    // cursor.
    EXPECT_FALSE(five->DBProvider().IsDataSetCurrent());
    // Index -1 means no focused row. Its loaded rows stay, as the last checks show.
    EXPECT_EQ(five->GetFocusedRecordIndex(), -1);
    EXPECT_FALSE(five->DBProvider().IsSyncMode());

    const int opens = orders->opens;
    struct Case {
        TestDBController* detail;
        int record;
        int customer;
        int order;
        int reopens;
    };
    // The third detail of customer 11 took the query last, so focusing row 1 of `five` reopens it;
    // row 0 of the same detail then needs no reopening; going back to `eleven` reopens it once
    // more. The expected total grows by 1, 0 and 1.
    const Case cases[] = {{five, 1, 5, 502, 1}, {five, 0, 5, 501, 0}, {eleven, 1, 11, 1102, 1}};
    int expectedOpens = opens;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        ASSERT_TRUE(c.detail->ChangeFocusedRecordIndex(c.record));
        EXPECT_EQ(c.detail->GetFocusedRecordIndex(), c.record);
        expectedOpens += c.reopens;
        EXPECT_EQ(orders->opens, expectedOpens);
        EXPECT_EQ(orders->Params()->ParamByName("CustomerID")->Value(), Variant(c.customer));
        EXPECT_EQ(orders->FieldByName("OrderID")->AsInteger(), c.order);
        EXPECT_TRUE(c.detail->DBProvider().IsDataSetCurrent());
        // Exactly one of the two details holds the query after each step.
        EXPECT_NE(five->DBProvider().IsDataSetCurrent(), eleven->DBProvider().IsDataSetCurrent());
    }
    // Focusing the control of a detail takes the query back for it.
    five->SetFocus();
    // The last case left the query with customer 11, so parameter 5 can only come from SetFocus.
    EXPECT_EQ(orders->Params()->ParamByName("CustomerID")->Value(), Variant(5));
    EXPECT_EQ(OrderIds(*five), (std::vector<int>{501, 502}));
    EXPECT_EQ(OrderIds(*eleven), (std::vector<int>{1101, 1102}));
}

// Busy means that some detail controller on the same data set is inside BeginUpdate and EndUpdate.
// The question can be put to any controller on that data set.
TEST_F(DBDetail, ADetailInsideAnUpdateMakesItsDataSetBusy)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    // Uses the same orders source but has no master relation, so its own update must not count.
    auto plain = MakeObject<TestDBController>(nullptr);
    plain->AddColumn("OrderID");
    plain->SetDataSource(ordersSource.get());
    TestDBController* detail = Detail(4);
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(pattern->DBProvider().IsDetailDataSetBusy());
    plain->BeginUpdate();
    EXPECT_FALSE(pattern->DBProvider().IsDetailDataSetBusy()) << "a controller that is no detail";
    plain->EndUpdate();
    detail->BeginUpdate();
    EXPECT_TRUE(pattern->DBProvider().IsDetailDataSetBusy());
    // The plain controller cannot make the data set busy itself, yet it sees that the detail has.
    EXPECT_TRUE(plain->DBProvider().IsDetailDataSetBusy());
    EXPECT_FALSE(master->DBProvider().IsDetailDataSetBusy()) << "another data set";
    detail->EndUpdate();
    EXPECT_FALSE(pattern->DBProvider().IsDetailDataSetBusy());
}

// Works in the opposite direction: a move of the orders' cursor carries the master to that order's
// customer and opens its details.
TEST_F(DBDetail, TheMastersFollowTheOrderTheDetailDataSetStandsOn)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    // Starts on customer 1, so arriving at customer 5 requires a real move.
    ASSERT_TRUE(master->ChangeFocusedRecordIndex(0));
    auto customerId = [&] { return customers->FieldByName("ID")->AsInteger(); };
    // Orders 101, 201, 202, 401, 501, 502, 701, 801, ...
    orders->First();
    // Five steps from order 101 pass 201, 202, 401 and 501 and end on 502.
    orders->MoveBy(5);
    ASSERT_EQ(orders->FieldByName("OrderID")->AsInteger(), 502);
    EXPECT_EQ(customerId(), 5) << "the master data set found the customer";
    EXPECT_EQ(master->GetFocusedRecordIndex(), 4);
    EXPECT_TRUE(master->GetDetailExpanding(4));
    EXPECT_EQ(pattern->SyncMasterDetail(), Detail(4)) << "the detail that shows order 502";

    // A master with a pending change is not moved.
    customers->Edit();
    // Goes on to order 701, of customer 7. The pending edit holds the master on customer 5, and
    // SyncMasterDetail answers null because no detail can be shown for the new order.
    orders->Next();
    EXPECT_EQ(pattern->SyncMasterDetail(), nullptr);
    EXPECT_EQ(customerId(), 5);
    // The edit served to block the move and is dropped before the remaining check.
    customers->Cancel();

    auto plain = MakeObject<TestDBController>(nullptr);
    plain->AddColumn("OrderID");
    plain->SetDataSource(ordersSource.get());
    EXPECT_EQ(plain->SyncMasterDetail(), plain.get()) << "no master: itself";
}

// Expanding a record's details, or showing another of its relations, posts
// the edited master record first, then asks the application; a handler of
// that post, or the one asked, frees the master: the change stops there.
TEST_F(DBDetail, ADetailChangeStopsWhereAHandlerOfItsPostFreedTheMaster)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    master.reset();  // each case makes its own
    // Gives each master a relation with index 1 to switch to. Declared outside the loop, it
    // outlives the masters that refer to it.
    hostlib::TObject second;
    // Takes the event by reference so that one helper can fill either BeforePost or AfterPost.
    const auto onDataSet = [](hostlib::TDataSetNotifyEvent& event, std::function<void()> f) {
        event = hostlib::TDataSetNotifyEvent::FromFunction([f](auto&&...) { f(); });
    };
    using Listen = std::function<void(std::function<void()>)>;
    const std::pair<const char*, Listen> handlers[] = {
        {"before post", [this, onDataSet](std::function<void()> f) { onDataSet(customers->BeforePost, f); }},
        {"after post", [this, onDataSet](std::function<void()> f) { onDataSet(customers->AfterPost, f); }},
        {"data changed", [this](std::function<void()> f) {
             // Reads `master` when the entry is called, so it must run after the round has made
             // its new master.
             master->OnDataChanged = hostlib::TNotifyEvent::FromFunction([f](hostlib::TObject*) { f(); });
         }},
        {"detail expanding", [this](std::function<void()> f) {
             master->OnDetailExpanding =
                 TcxDataDetailExpandingEvent::FromFunction([f](TcxCustomDataController*, int, bool&) { f(); });
         }},
        {"detail collapsing", [this](std::function<void()> f) {
             master->OnDetailCollapsing =
                 TcxDataDetailExpandingEvent::FromFunction([f](TcxCustomDataController*, int, bool&) { f(); });
         }},
    };
    const std::pair<const char*, std::function<void(MasterController&)>> changes[] = {
        {"details expanded", [](MasterController& m) { m.ChangeDetailExpanding(1, true); }},
        {"details collapsed", [](MasterController& m) { m.ChangeDetailExpanding(1, false); }},
        {"another relation shown", [](MasterController& m) { m.ChangeDetailActiveRelationIndex(1, 1); }},
    };
    for (const auto& [event, listen] : handlers) {
        for (const auto& [what, change] : changes) {
            // Copied into strings so that the comparisons below look at the text and not at
            // pointers.
            const std::string asked = event, made = what;
            // The application is asked about expanding or collapsing just for that very change, so
            // the other pairs would never run their handler. Of 15 combinations 11 remain.
            if ((asked == "detail expanding" && made != "details expanded") ||
                (asked == "detail collapsing" && made != "details collapsed"))
                continue;
            SCOPED_TRACE(asked + ", " + made);
            master = MakeObject<MasterController>(nullptr);
            BindMaster();
            master->Relations().Add(&second);
            // Collapsing needs an expanded record. This is done before the handler is installed,
            // so the preparation cannot free the master.
            if (made == "details collapsed") {
                ASSERT_TRUE(master->ChangeDetailExpanding(1, true));
            }
            ASSERT_TRUE(master->ChangeFocusedRecordIndex(1));
            // The edit gives the change something to post; without it the post handlers would stay
            // silent.
            customers->Edit();
            customers->FieldByName("Name")->SetAsString("Edited");
            int runs = 0;
            // The first run frees the master. Later calls stop at the null pointer and are not
            // counted, so `runs` stays 1.
            listen([&] {
                if (master && runs++ == 0) master.reset();
            });
            // A plain reference, since the object is destroyed while its own method is running. It
            // must not be used once change() returns.
            MasterController& m = *master;
            change(m);
            // These two handlers live on the customers and capture this round's `runs` by
            // reference, so they are removed before that variable goes out of scope.
            customers->BeforePost = {};
            customers->AfterPost = {};
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(master, nullptr);
            // A round that leaves the customers in edit or insert state must not pass that state
            // to the next master.
            if (customers->State() != hostlib::dsBrowse) customers->Cancel();
            // Has an effect if the handler failed to free the master; the next round then still
            // starts without one.
            master.reset();
        }
    }
}

// The detail data set moves onto an order, and the master follows it to
// the order's customer and opens its details; a handler of the customers'
// locate (their scroll, the master's focus notice) or of that expansion
// frees the master: nothing runs on after it.
TEST_F(DBDetail, FollowingTheDetailsOrderStopsWhereTheLocateOrTheExpansionFreedTheMaster)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    master.reset();  // each case makes its own
    // Two handlers around the expansion, followed by the two of the cursor move, make four rounds.
    // Each frees the master at another point of the same path.
    std::vector<Listener> handlers = {
        {"detail expanded",
         [this](std::function<void()> f) {
             master->OnDetailExpanded = TcxDataDetailExpandedEvent::FromFunction([f](auto&&...) { f(); });
         }},
        {"layout notice",
         [this](std::function<void()> f) {
             // The same event also carries focus notices, which have an entry of their own; this
             // one reacts to layout changes alone.
             master->OnUpdateControl = TcxUpdateControlEvent::FromFunction([f](TcxUpdateControlInfo* info) {
                 if (hostlib::Is<TcxLayoutChangedInfo>(info)) f();
             });
         }},
    };
    for (Listener& l : CursorMoveHandlers()) handlers.push_back(std::move(l));
    for (const auto& [event, listen] : handlers) {
        SCOPED_TRACE(event);
        master = MakeObject<MasterController>(nullptr);
        BindMaster();
        // Puts the master on customer 1 before the handler is installed, so this move cannot set
        // it off.
        ASSERT_TRUE(master->ChangeFocusedRecordIndex(0));
        int runs = 0;
        listen([&] {
            if (master && runs++ == 0) master.reset();
        });
        // Orders 101, 201, 202, 401, 501, 502, ...: the cursor is on 501.
        orders->First();
        // Nothing is called on the master here. Moving the orders' cursor to 501 is what makes it
        // follow to customer 5.
        orders->MoveBy(4);
        customers->AfterScroll = {};
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(master, nullptr);
        master.reset();
    }
}

// In grid mode expanding a record's details focuses the record first, which
// moves the customers' cursor; so does a focus move, by the record's
// bookmark, past a pending new record. The scroll's handler, or the focus
// notice, frees the master: neither the focus move nor the expansion runs
// on.
TEST_F(DBDetail, InGridModeAnExpansionStopsWhereFocusingItsRecordFreedTheMaster)
{
    auto orders = MakeObject<hostlib::TMemDataSet>(nullptr);
    Build(*orders, false);
    master.reset();  // each case makes its own
    const std::vector<Listener> handlers = CursorMoveHandlers();
    // `inserting` says whether a new customer is pending when the act begins, which makes the
    // focus move go by the record's bookmark.
    const struct {
        const char* what;
        bool inserting;
        std::function<void(MasterController&)> act;
    } acts[] = {
        {"details expanded", false, [](MasterController& m) { EXPECT_FALSE(m.ChangeDetailExpanding(3, true)); }},
        {"focus moved past a new record", true, [](MasterController& m) { m.ChangeFocusedRecordIndex(3); }},
    };
    for (const auto& [event, listen] : handlers) {
        for (const auto& [what, inserting, act] : acts) {
            SCOPED_TRACE(std::string(event) + ", " + what);
            master = MakeObject<MasterController>(nullptr);
            // Grid mode is switched on before the master gets its data source, unlike in the
            // expansion test above, where it is changed on a bound master.
            master->DataModeController().SetGridModeBufferCount(5);
            master->DataModeController().SetGridMode(true);
            BindMaster();
            // Both steps come before the handler is installed, so their own scrolling does not
            // free the master. From the first customer, or from a new record, reaching record 3
            // needs a cursor move.
            customers->First();
            if (inserting) customers->Insert();
            int expanding = 0;
            // Counts how often the application is asked. It must stay 0, since the focus move
            // comes before the question and the master is already gone by then.
            master->OnDetailExpanding =
                TcxDataDetailExpandingEvent::FromFunction([&](TcxCustomDataController*, int, bool&) { ++expanding; });
            int runs = 0;
            listen([&] {
                if (master && runs++ == 0) master.reset();
            });
            act(*master);
            customers->AfterScroll = {};
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(master, nullptr);
            EXPECT_EQ(expanding, 0);
            // Drops the customer whose insertion was pending, so the next round begins in browse
            // state.
            if (customers->State() != hostlib::dsBrowse) customers->Cancel();
            master.reset();
        }
    }
}

// Asking whether a record has details locates its key on the detail's data
// set, and a detail in SQL mode focused again reopens the shared query and
// goes to its first row; both hold the detail frozen and move its cursor
// back after. Holding it drops an order the application was inserting,
// which scrolls too. The orders' scroll handler frees that detail: neither
// the hold's rest, the move back nor the thaw runs on over it.
TEST_F(DBDetail, AMoveOnTheDetailsDataSetStopsWhereItsScrollHandlerFreedTheDetail)
{
    // One data set per case, so that no case inherits the cursor, the state or the rows another
    // has left. All four live until the test ends.
    auto table = MakeObject<hostlib::TMemDataSet>(nullptr);
    auto query = MakeObject<OrdersQuery>(nullptr);
    auto insertedTable = MakeObject<hostlib::TMemDataSet>(nullptr);
    auto insertedQuery = MakeObject<OrdersQuery>(nullptr);
    const struct {
        const char* what;
        hostlib::TMemDataSet* orders;
        // Sets the detail up and what frees it; returns the act.
        std::function<std::function<void()>()> prepare;
    } cases[] = {
        {"has children", table.get(),
         [this] {
             // Asking for children works through the pattern, so here the pattern is the detail
             // that has to disappear.
             freeDetail = [this] { pattern.reset(); };
             // Record 3 is customer 4, whose single order 401 is not the last row, so locating it
             // scrolls.
             return std::function<void()>([this] { master->GetDetailHasChildren(3, 0); });
         }},
        {"focused again in SQL mode", query.get(),
         [this] {
             TestDBController* five = Detail(4);
             Detail(10);  // takes the query from the detail of customer 5
             // Clearing the link for record 4 destroys the detail that `five` points to, in the
             // middle of its own ChangeFocusedRecordIndex.
             freeDetail = [this] { master->ClearDetailLinkObject(4, 0); };
             return std::function<void()>([five] { five->ChangeFocusedRecordIndex(1); });
         }},
        {"has children, an order being inserted", insertedTable.get(),
         [this] {
             freeDetail = [this] { pattern.reset(); };
             return std::function<void()>([this] { master->GetDetailHasChildren(3, 0); });
         }},
        {"focused again in SQL mode, an order being inserted", insertedQuery.get(),
         [this] {
             TestDBController* five = Detail(4);
             Detail(10);
             freeDetail = [this] { master->ClearDetailLinkObject(4, 0); };
             return std::function<void()>([five] { five->ChangeFocusedRecordIndex(1); });
         }},
    };
    for (const auto& [what, orders, prepare] : cases) {
        SCOPED_TRACE(what);
        // Chosen by identity: the two queries run in SQL mode, the two tables do not.
        const bool sql = orders == query.get() || orders == insertedQuery.get();
        Build(*orders, sql);
        // Runs after Build, because it needs the bound master and pattern, and before the scroll
        // handler is set, because creating the details moves the cursor.
        const std::function<void()> act = prepare();
        orders->Last();
        // Leaves an insertion pending, so that the first scroll can come from dropping it, earlier
        // than the locate or the reopen.
        if (orders == insertedTable.get() || orders == insertedQuery.get()) orders->Insert();
        int runs = 0;
        orders->AfterScroll = hostlib::TDataSetNotifyEvent::FromFunction([&](auto&&...) {
            // Frees on the first scroll alone; `freeDetail` may not be run on a detail that is
            // already gone.
            if (runs++ == 0) freeDetail();
        });
        act();
        orders->AfterScroll = {};
        // More than one run is allowed: unlike the tests that free the master, the counter also
        // rises for scrolls after the detail is gone.
        EXPECT_GT(runs, 0);
        if (orders->State() != hostlib::dsBrowse) orders->Cancel();
        // Build adds columns to both controllers, so each case needs fresh ones. The master is
        // replaced first because it points at the pattern without owning it.
        master = MakeObject<MasterController>(nullptr);
        pattern = MakeObject<TestDBController>(nullptr);
    }
}
