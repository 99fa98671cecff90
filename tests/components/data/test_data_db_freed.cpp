// An application's handler raised while the data-set controller follows its
// data set (a refresh, a scroll, a posted change, a locate) frees the
// controller: nothing of it runs on over the freed memory (the sanitizer
// build sees it).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "components/data/cxDBData.h"
#include "tests/components/data/test_data_db_fixture.h"

using hostlib::MakeObject;
using hostlib::ObjectPtr;
using hostlib::Variant;

namespace {

// The handler ran once and freed the controller, leaving the data set's
// controls enabled; the data set then drops any edit and goes back to its
// first record for the next case.
template <class Controller>
void ExpectFreedOnceThenRewind(int runs, ObjectPtr<Controller>& controller, hostlib::TMemDataSet& customers)
{
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(controller, nullptr);
    EXPECT_FALSE(customers.ControlsDisabled());
    controller.reset();
    customers.Cancel();
    customers.First();
}

class DBFreedByHandler : public ::testing::Test, public db_test::CustomersFixture {
public:
    void Make(bool smart, bool keyed = true)
    {
        controller = MakeObject<db_test::TestDBController>(nullptr);
        controller->AddColumn("ID");
        name = controller->AddColumn("Name");
        if (keyed) controller->SetKeyFieldNames("ID");
        controller->DataModeController().SetSmartRefresh(smart);
        controller->SetDataSource(source.get());
        customers->First();
    }
    void FreeNow()
    {
        ++runs;
        controller.reset();
    }
    void Arm(const std::string& event)
    {
        if (event == "filter record")
            controller->OnFilterRecord = TcxDataFilterRecordEvent::FromFunction([this](auto&&...) { FreeNow(); });
        else if (event == "record changed")
            controller->OnRecordChanged = TcxDataRecordChangedEvent::FromFunction([this](auto&&...) { FreeNow(); });
        else if (event == "data changed")
            controller->OnDataChanged = hostlib::TNotifyEvent::FromFunction([this](auto&&...) { FreeNow(); });
        else if (event == "update control")
            controller->OnUpdateControl = TcxUpdateControlEvent::FromFunction([this](auto&&...) { FreeNow(); });
        // The data set's own events go on after the controller is gone.
        else if (event == "after scroll")
            customers->AfterScroll = hostlib::TDataSetNotifyEvent::FromFunction([this](auto&&...) {
                if (controller) FreeNow();
            });
        else if (event == "data change")
            source->OnDataChange = hostlib::TDataChangeEvent::FromFunction([this](auto&&...) {
                if (controller) FreeNow();
            });
    }
    void Disarm()
    {
        customers->AfterScroll = {};
        source->OnDataChange = {};
    }

    ObjectPtr<db_test::TestDBController> controller;
    int name = 0;
    int runs = 0;
};

struct Trigger {
    const char* what;
    std::function<void(DBFreedByHandler&)> act;
};

const std::vector<Trigger>& Triggers()
{
    static const std::vector<Trigger> triggers = {
        {"refresh", [](DBFreedByHandler& t) { t.customers->Refresh(); }},
        {"scroll", [](DBFreedByHandler& t) { t.customers->MoveBy(3); }},
        {"post",
         [](DBFreedByHandler& t) {
             t.customers->SetRecNo(5);
             t.customers->Edit();
             t.customers->FieldByName("Name")->SetAsString("C5x");
             t.customers->Post();
         }},
        {"append",
         [](DBFreedByHandler& t) {
             t.customers->AppendRecord({Variant(21), Variant("C21"), Variant(1.0), Variant(40021.0),
                                        Variant::Null(), Variant(1)});
         }},
        {"delete",
         [](DBFreedByHandler& t) {
             t.customers->SetRecNo(4);
             t.customers->Delete();
         }},
        // A key and a name the cases before left in the data set.
        {"locate", [](DBFreedByHandler& t) { t.controller->LocateByKey(t.controller->GetValue(6, 0)); }},
        {"focus", [](DBFreedByHandler& t) { t.controller->ChangeFocusedRecordIndex(6); }},
        {"search", [](DBFreedByHandler& t) { t.controller->Search().Locate(t.name, t.Name(*t.controller, 8)); }},
    };
    return triggers;
}

// The handler, and the changes that raise it.
struct Case {
    bool smart;
    const char* event;
    std::vector<std::string> triggers;
};

const Case kCases[] = {
    {false, "filter record", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {false, "record changed", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {false, "data changed", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {false, "update control", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {false, "after scroll", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {false, "data change", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {true, "filter record", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {true, "record changed", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {true, "data changed", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {true, "update control", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {true, "after scroll", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
    {true, "data change", {"refresh", "scroll", "post", "append", "delete", "locate", "focus", "search"}},
};

TEST_F(DBFreedByHandler, NothingOfTheControllerRunsOnAfterAHandlerFreesIt)
{
    for (const Case& c : kCases) {
        for (const std::string& what : c.triggers) {
            SCOPED_TRACE(std::string(c.smart ? "smart, " : "") + c.event + ", " + what);
            Make(c.smart);
            Arm(c.event);
            runs = 0;
            for (const Trigger& t : Triggers())
                if (what == t.what) t.act(*this);
            Disarm();
            EXPECT_LE(runs, 1);
            // Freed in the middle of a load, the controller still gives the
            // data set's other controls back their notices.
            EXPECT_FALSE(customers->ControlsDisabled());
            controller.reset();
            customers->Cancel();
        }
    }
}

// A column filtered by goes (or the filter is switched off), and the filter's
// change handler frees the controller: its freeing must not free the
// column's field (nor a field sharing its data-set field) a second time, nor
// the removal or the change run on.
TEST_F(DBFreedByHandler, NothingOfAColumnsRemovalRunsOnAfterTheFilterHandlerFreesTheController)
{
    for (const std::string shape : {"alone", "shared by a second column", "of two fields", "none: the filter off"}) {
        SCOPED_TRACE(shape);
        Make(false);
        int column = name;
        if (shape == "shared by a second column") controller->AddColumn("Name");
        if (shape == "of two fields") column = controller->AddColumn("ID;Name");
        TcxDataFilterCriteria& filter = controller->Filter();
        filter.BeginUpdate();
        filter.AddItem(nullptr, controller->GetItem(column), foNotEqual, Variant("C3"), "C3");
        filter.SetActive(true);
        filter.EndUpdate();
        filter.OnChanged = hostlib::TNotifyEvent::FromFunction([this](auto&&...) { FreeNow(); });
        runs = 0;
        if (shape == "none: the filter off")
            filter.SetActive(false);
        else
            controller->RemoveItem(controller->GetItem(column));
        EXPECT_EQ(controller, nullptr) << "the handler ran";
        EXPECT_EQ(runs, 1);
    }
}

// The data set opens or closes, and a handler the controller raises for it
// (or the data set's own after-open or after-close) frees the controller:
// nothing of the change runs on.
TEST_F(DBFreedByHandler, NothingOfOpeningOrClosingTheDataSetRunsOnAfterAHandlerFreesIt)
{
    // Closing filters nothing.
    const std::vector<std::string> onClose = {"data changed", "update control", "focus notice", "the data set's own"};
    std::vector<std::string> onOpen = onClose;
    onOpen.push_back("filter record");
    for (const bool smart : {false, true}) {
        for (const bool opening : {false, true}) {
            for (const std::string& event : opening ? onOpen : onClose) {
                SCOPED_TRACE(std::string(smart ? "smart, " : "") + (opening ? "opening, " : "closing, ") + event);
                Make(smart);
                if (opening) customers->Close();
                const auto freeOnce = [this](auto&&...) {
                    if (controller) FreeNow();
                };
                if (event == "the data set's own")
                    (opening ? customers->AfterOpen : customers->AfterClose) =
                        hostlib::TDataSetNotifyEvent::FromFunction(freeOnce);
                else if (event == "focus notice")
                    controller->OnUpdateControl = TcxUpdateControlEvent::FromFunction([this](TcxUpdateControlInfo* info) {
                        if (hostlib::Is<TcxFocusedRecordChangedInfo>(info)) FreeNow();
                    });
                else
                    Arm(event);
                runs = 0;
                customers->SetActive(opening);
                customers->AfterOpen = {};
                customers->AfterClose = {};
                EXPECT_EQ(controller, nullptr) << "the handler ran";
                EXPECT_EQ(runs, 1);
                controller.reset();
                customers->Open();
            }
        }
    }
}

// Inside the controller's bracket its new record is posted by the
// application's move, and the data set then edits: the bracket's end reads
// every record in place and builds the rows to pin the edited one among
// them. The build's filter-record handler frees the controller: the end
// stops there, and the data set reads its own current record again.
TEST_F(DBFreedByHandler, TheBracketsEndKeepingAnEditStopsWhereItsBuildFreedTheController)
{
    for (const bool smart : {false, true}) {
        SCOPED_TRACE(smart ? "smart" : "plain");
        Make(smart);
        ASSERT_TRUE(controller->ChangeFocusedRecordIndex(2));
        controller->BeginUpdate();
        controller->Insert();
        ASSERT_TRUE(controller->SetEditValue(name, Variant("Posted"), evsValue));
        customers->Last();
        controller->Edit();
        ASSERT_EQ(customers->State(), hostlib::dsEdit);
        Arm("filter record");
        runs = 0;
        controller->EndUpdate();
        EXPECT_EQ(controller, nullptr) << "the handler ran";
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(customers->FieldByName("Name")->AsString(), "C20");
        controller.reset();
        customers->Cancel();
    }
}

// The focus a change moves without the application's call: a collapse
// hiding the focused record (posting its edit first, then focusing the group
// row, which moves the cursor), or a filter hiding it (posting its edit
// first; the first row is then focused, which moves the cursor). The data
// set's event of that move, or of the post, frees the controller: nothing of
// the change runs on.
TEST_F(DBFreedByHandler, AFocusMovedByACollapseOrFilterStopsWhereAHandlerFreesTheController)
{
    using Act = std::function<void(DBFreedByHandler&)>;
    const Act collapse = [](DBFreedByHandler& t) { t.controller->Groups().ChangeExpanding(0, false, false); };
    const Act collapseAll = [](DBFreedByHandler& t) { t.controller->Groups().FullCollapse(); };
    const Act filter = [](DBFreedByHandler& t) {
        TcxDataFilterCriteria& criteria = t.controller->Filter();
        criteria.BeginUpdate();
        criteria.AddItem(nullptr, t.controller->GetItem(t.name), foNotEqual, Variant("Edited"), "Edited");
        criteria.AddItem(nullptr, t.controller->GetItem(t.name), foNotEqual, Variant("C6"), "C6");
        criteria.SetActive(true);
        criteria.EndUpdate();
    };
    const struct {
        const char* what;
        bool grouped;
        bool editing;
        Act act;
    } cases[] = {
        {"its group collapsed, browsing", true, false, collapse},
        {"its group collapsed, editing", true, true, collapse},
        {"all collapsed, browsing", true, false, collapseAll},
        {"all collapsed, editing", true, true, collapseAll},
        {"a filter hiding it, browsing", false, false, filter},
        {"a filter hiding it, editing", false, true, filter},
    };
    for (const bool smart : {false, true}) {
        for (const std::string event : {"after scroll", "data change", "record changed", "data changed"}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(smart ? "smart, " : "") + event + ", " + c.what);
                Make(smart);
                if (c.grouped) {
                    const int country = controller->AddColumn("CountryID");
                    controller->Groups().ChangeGrouping(country, 0);
                    controller->Groups().FullExpand();
                    // The second record row under the first group (C3, C6, ...).
                    ASSERT_TRUE(controller->ChangeFocusedRowIndex(2));
                } else {
                    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(5));
                }
                ASSERT_EQ(customers->FieldByName("Name")->AsString(), "C6");
                if (c.editing) {
                    controller->Edit();
                    ASSERT_TRUE(controller->SetEditValue(name, Variant("Edited"), evsValue));
                }
                Arm(event);
                runs = 0;
                c.act(*this);
                Disarm();
                // Only a smart refresh tells of the one record a post changed.
                const bool raised = event != "record changed" || (smart && c.editing);
                EXPECT_EQ(runs, raised ? 1 : 0);
                controller.reset();
                customers->Cancel();
                // The edit was posted: C6 takes its name back for the next case.
                customers->SetRecNo(6);
                customers->Edit();
                customers->FieldByName("Name")->SetAsString("C6");
                customers->Post();
            }
        }
    }
}

// The controller deletes the focused record, or the selection, through the
// data set and puts the cursor on the nearest record left (by its key, or
// by a move without one); a handler of the data set's deletion or scroll,
// of the post of a pending edit before it, or of the controller's notices
// as the data set's controls come back, frees the controller: the deletion
// stops there.
TEST_F(DBFreedByHandler, ADeletionStopsWhereAHandlerFreedTheController)
{
    const auto freeOnce = [this](auto&&...) {
        if (controller) FreeNow();
    };
    const std::pair<const char*, std::function<void()>> handlers[] = {
        {"after post, an edit pending",
         [&] {
             controller->Edit();
             ASSERT_TRUE(controller->SetEditValue(name, Variant("Edited"), evsValue));
             customers->AfterPost = hostlib::TDataSetNotifyEvent::FromFunction(freeOnce);
         }},
        {"before delete", [&] { customers->BeforeDelete = hostlib::TDataSetNotifyEvent::FromFunction(freeOnce); }},
        {"after delete", [&] { customers->AfterDelete = hostlib::TDataSetNotifyEvent::FromFunction(freeOnce); }},
        {"after scroll", [&] { customers->AfterScroll = hostlib::TDataSetNotifyEvent::FromFunction(freeOnce); }},
        {"data changed", [&] { controller->OnDataChanged = hostlib::TNotifyEvent::FromFunction(freeOnce); }},
        {"focus notice",
         [&] {
             controller->OnUpdateControl = TcxUpdateControlEvent::FromFunction([&](TcxUpdateControlInfo* info) {
                 if (hostlib::Is<TcxFocusedRecordChangedInfo>(info)) freeOnce();
             });
         }},
    };
    for (const bool smart : {false, true}) {
        for (const bool keyed : {true, false}) {
            for (const auto& [event, arm] : handlers) {
                for (const bool selection : {false, true}) {
                    SCOPED_TRACE(std::string(smart ? "smart, " : "") + (keyed ? "keyed, " : "no key, ") + event +
                                 (selection ? ", the selection" : ", the focused record"));
                    Make(smart, keyed);
                    ASSERT_TRUE(controller->ChangeFocusedRecordIndex(4));
                    if (selection) {
                        controller->SetMultiSelect(true);
                        controller->ChangeRowSelection(controller->GetFocusedRowIndex(), true);
                        controller->ChangeRowSelection(controller->GetFocusedRowIndex() + 2, true);
                    }
                    const int stored = customers->RecordCount();
                    arm();
                    runs = 0;
                    if (selection)
                        controller->DeleteSelection();
                    else
                        controller->DeleteFocused();
                    customers->AfterPost = {};
                    customers->BeforeDelete = {};
                    customers->AfterDelete = {};
                    customers->AfterScroll = {};
                    // Deleting the focused record drops its edit unposted.
                    const bool raised = std::string(event) != "after post, an edit pending" || selection;
                    EXPECT_EQ(runs, raised ? 1 : 0);
                    EXPECT_EQ(controller == nullptr, raised);
                    // The data set's handlers run amid the deletion: no record
                    // is deleted after one freed the controller.
                    const bool amid = std::string(event).find("delete") != std::string::npos ||
                                      std::string(event) == "after scroll";
                    if (amid) {
                        EXPECT_LE(stored - customers->RecordCount(), 1);
                    }
                    controller.reset();
                    customers->Cancel();
                    // The records deleted come back as new ones.
                    while (customers->RecordCount() < 20)
                        customers->AppendRecord({Variant::Null(), Variant("New"), Variant(1.0), Variant(40000.0),
                                                 Variant::Null(), Variant(1)});
                }
            }
        }
    }
}

// Work of the controller's own that first settles the data set: leaving
// grid mode and closing every detail post a pending edit. The data set's
// after-post handler frees the controller: the work stops there.
TEST_F(DBFreedByHandler, WorkAfterSettlingTheDataSetStopsWhereItsHandlerFreedTheController)
{
    using Act = std::function<void(DBFreedByHandler&)>;
    const auto freeOnce = [this](auto&&...) {
        if (controller) FreeNow();
    };
    const struct {
        const char* what;
        Act prepare;
        Act act;
    } cases[] = {
        {"grid mode left, an edit pending",
         [&](DBFreedByHandler& t) {
             t.controller->DataModeController().SetGridMode(true);
             t.controller->Edit();
             ASSERT_TRUE(t.controller->SetEditValue(t.name, Variant("Edited"), evsValue));
             t.customers->AfterPost = hostlib::TDataSetNotifyEvent::FromFunction(freeOnce);
         },
         [](DBFreedByHandler& t) { t.controller->DataModeController().SetGridMode(false); }},
        {"every detail closed, an edit pending",
         [&](DBFreedByHandler& t) {
             t.controller->Edit();
             ASSERT_TRUE(t.controller->SetEditValue(t.name, Variant("Edited"), evsValue));
             t.customers->AfterPost = hostlib::TDataSetNotifyEvent::FromFunction(freeOnce);
         },
         [](DBFreedByHandler& t) { t.controller->CollapseDetails(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Make(false);
        c.prepare(*this);
        runs = 0;
        c.act(*this);
        customers->AfterPost = {};
        ExpectFreedOnceThenRewind(runs, controller, *customers);
        if (customers->FieldByName("Name")->AsString() == "Edited") {
            customers->Edit();
            customers->FieldByName("Name")->SetAsString("C1");
            customers->Post();
        }
    }
}

// A control keeping an editor on the focused record: asked for the value the
// user typed, the editor hands it over; its handler of that may free the
// controller.
class EditorDBController : public db_test::TestDBController {
public:
    void UpdateData() override
    {
        if (onEditorValue) std::exchange(onEditorValue, nullptr)();
    }
    std::function<void()> onEditorValue;
};

class DBFreedFromEditorValue : public ::testing::Test, public db_test::CustomersFixture {};

// The user types into the editor; a post of the data set (the controller's,
// the data set's own, a move's, an insertion's) asks the controller's link
// for the value, and the editor's handler frees the controller: nothing of
// the link's hand-over, nor of the call that asked, runs on.
TEST_F(DBFreedFromEditorValue, APostStopsWhereTheEditorsHandlerFreedTheController)
{
    using Act = std::function<void(EditorDBController&)>;
    const std::pair<const char*, Act> posts[] = {
        {"the controller's post", [](EditorDBController& c) { c.Post(); }},
        {"the data set's post", [this](EditorDBController&) { customers->Post(); }},
        {"a move of the data set", [this](EditorDBController&) { customers->Next(); }},
        {"an append", [](EditorDBController& c) { c.Append(); }},
        {"an insertion", [](EditorDBController& c) { c.Insert(); }},
    };
    for (const bool smart : {false, true}) {
        for (const auto& [what, post] : posts) {
            SCOPED_TRACE(std::string(smart ? "smart, " : "") + what);
            auto controller = MakeObject<EditorDBController>(nullptr);
            controller->AddColumn("ID");
            const int name = controller->AddColumn("Name");
            controller->SetKeyFieldNames("ID");
            controller->DataModeController().SetSmartRefresh(smart);
            controller->SetDataSource(source.get());
            ASSERT_TRUE(controller->ChangeFocusedRecordIndex(2));
            // The editor opens on the record.
            ASSERT_TRUE(controller->CanInitEditing(name));
            ASSERT_EQ(customers->State(), hostlib::dsEdit);
            int runs = 0;
            controller->onEditorValue = [&] {
                ++runs;
                controller.reset();
            };
            post(*controller);
            ExpectFreedOnceThenRewind(runs, controller, *customers);
        }
    }
}

} // namespace
