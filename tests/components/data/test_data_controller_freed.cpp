// An application's handler raised in the middle of the controller's own
// update (a filter-record or summary event) frees the controller: nothing of
// the update runs on over the freed memory (the sanitizer build sees it).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "components/data/cxDataSummary.h"
#include "data_controller_fixture.h"
#include "platform/hostlib/core/exceptions.h"

using hostlib::Variant;

namespace {

// One active condition on a column, set up as a program does, in one change.
void FilterBy(TcxCustomDataController& c, int item, TcxFilterOperatorKind op, int value)
{
    TcxDataFilterCriteria& filter = c.Filter();
    filter.BeginUpdate();
    filter.AddItem(nullptr, c.GetItem(item), op, Variant(value), std::to_string(value));
    filter.SetActive(true);
    filter.EndUpdate();
}

class FreedByHandler : public ::testing::Test {
protected:
    void Make()
    {
        dc = MakeTestDataController();
        amount = dc->AddColumn(TcxIntegerValueType::Class());
        dc->BeginUpdate();
        for (const int v : {3, 1, 3, 2}) dc->SetValue(dc->AppendRecord(), amount, Variant(v));
        dc->EndUpdate();
    }
    // Frees the controller the first time it runs.
    void FreeNow()
    {
        ++runs;
        dc.reset();
    }
    void Arm(const std::string& event)
    {
        TcxDataSummary& summary = dc->Summary();
        if (event == "filter record") {
            dc->OnFilterRecord = TcxDataFilterRecordEvent::FromFunction([this](auto&&...) { FreeNow(); });
        } else if (event == "footer summary" || event == "group summary") {
            TcxDataSummaryItems& items =
                event == "footer summary" ? static_cast<TcxDataSummaryItems&>(summary.FooterSummaryItems())
                                          : static_cast<TcxDataSummaryItems&>(summary.DefaultGroupSummaryItems());
            TcxDataSummaryItem* item = items.Add();
            item->SetItemLink(dc->GetItem(amount));
            item->SetKind(skSum);
            items.OnSummary = TcxSummaryEvent::FromFunction([this](auto&&...) { FreeNow(); });
        } else if (event == "after summary") {
            summary.FooterSummaryItems().Add()->SetKind(skCount);
            summary.OnAfterSummary = TcxAfterSummaryEvent::FromFunction([this](auto&&...) { FreeNow(); });
        }
    }

    TestDataControllerPtr dc;
    int amount = -1;
    int runs = 0;
};

TEST_F(FreedByHandler, NothingOfTheUpdateRunsOnAfterAHandlerFreesTheController)
{
    struct Trigger {
        const char* what;
        std::function<void(TestDataController&, int)> act;
        // The events it does not raise: a new order filters nothing again,
        // and only the group summaries follow it.
        bool ordersOnly = false;
        // Run before the handler is set.
        std::function<void(TestDataController&, int)> prepare = {};
    };
    const auto editFirst = [](TestDataController& c, int item) {
        c.ChangeFocusedRowIndex(0);
        c.Edit();
        c.SetEditValue(item, Variant(8), evsValue);
    };
    const auto append = [](TestDataController& c, int item) {
        c.Append();
        c.SetEditValue(item, Variant(8), evsValue);
    };
    const Trigger triggers[] = {
        {"a refresh", [](TestDataController& c, int) { c.Refresh(); }},
        {"a value set", [](TestDataController& c, int item) { c.SetValue(1, item, Variant(7)); }},
        {"a record appended", [](TestDataController& c, int) { c.AppendRecord(); }},
        {"a record deleted", [](TestDataController& c, int) { c.DeleteRecord(2); }},
        {"a bracket's end",
         [](TestDataController& c, int item) {
             c.BeginUpdate();
             c.SetValue(0, item, Variant(5));
             c.EndUpdate();
         }},
        {"a grouping", [](TestDataController& c, int item) { c.Groups().ChangeGrouping(item, 0); }, true},
        {"a sort", [](TestDataController& c, int item) { c.ChangeSorting(item, soDescending); }, true},
        {"the filter", [](TestDataController& c, int item) { FilterBy(c, item, foLess, 3); }},
        {"an incremental filter", [](TestDataController& c, int item) { c.SetIncrementalFilter(item, "3"); }},
        {"an edit posted", [](TestDataController& c, int) { c.Post(); }, false, editFirst},
        {"an append posted", [](TestDataController& c, int) { c.Post(); }, false, append},
        {"an append cancelled", [](TestDataController& c, int) { c.Cancel(); }, false, append},
        {"the focused record deleted", [](TestDataController& c, int) { c.DeleteFocused(); }, false,
         [](TestDataController& c, int) { c.ChangeFocusedRowIndex(1); }},
        {"the options", [](TestDataController& c, int) { c.SetOptions(c.Options() + TcxDataControllerOptions{dcoImmediatePost}); }},
    };
    for (const char* event : {"filter record", "footer summary", "group summary", "after summary"}) {
        for (const Trigger& t : triggers) {
            const bool grouped = std::string(event) == "group summary";
            if (t.ordersOnly && !grouped) continue;
            SCOPED_TRACE(std::string(event) + ", " + t.what);
            Make();
            if (grouped && std::string(t.what) != "a grouping")
                dc->Groups().ChangeGrouping(amount, 0);
            if (t.prepare) t.prepare(*dc, amount);
            Arm(event);
            runs = 0;
            TestDataController& c = *dc;
            t.act(c, amount);
            EXPECT_EQ(dc, nullptr) << "the handler ran";
            EXPECT_LE(runs, 1);
        }
    }
}

// The editing events: a handler of each frees the controller.
TEST_F(FreedByHandler, NothingOfAnEditRunsOnAfterAHandlerFreesTheController)
{
    using Act = std::function<void(TestDataController&)>;
    struct Case {
        const char* what;
        Act arm;
        Act prepare;
        Act act;
    };
    const Act none = [](TestDataController&) {};
    const Act editFirst = [this](TestDataController& c) {
        c.ChangeFocusedRowIndex(0);
        c.Edit();
        c.SetEditValue(amount, Variant(8), evsValue);
    };
    const Act focusSecond = [](TestDataController& c) { c.ChangeFocusedRowIndex(1); };
    const Act selectAll = [](TestDataController& c) {
        c.SetMultiSelect(true);
        c.SelectAll();
    };
    const Act post = [](TestDataController& c) { c.Post(); };
    const Act cancel = [](TestDataController& c) { c.Cancel(); };
    const Act deleteFocused = [](TestDataController& c) { c.DeleteFocused(); };
    const Act deleteSelection = [](TestDataController& c) { c.DeleteSelection(); };
    const Act deleteRecords = [](TestDataController& c) { c.DeleteRecords({0, 2}); };
    const Act append = [](TestDataController& c) { c.Append(); };
    using C = TcxCustomDataController;
    const auto notify = [this](TcxDataControllerNotifyEvent C::*event) -> Act {
        return [this, event](TestDataController& c) {
            c.*event = TcxDataControllerNotifyEvent::FromFunction([this](auto&&...) { FreeNow(); });
        };
    };
    const auto record = [this](TcxDataControllerRecordEvent C::*event) -> Act {
        return [this, event](TestDataController& c) {
            c.*event = TcxDataControllerRecordEvent::FromFunction([this](auto&&...) { FreeNow(); });
        };
    };
    const Case cases[] = {
        {"before post", notify(&C::OnBeforePost), editFirst, post},
        {"after post", notify(&C::OnAfterPost), editFirst, post},
        {"before cancel", notify(&C::OnBeforeCancel), editFirst, cancel},
        {"after cancel", notify(&C::OnAfterCancel), editFirst, cancel},
        {"before insert", notify(&C::OnBeforeInsert), none, append},
        {"after insert", notify(&C::OnAfterInsert), none, append},
        {"new record", record(&C::OnNewRecord), none, append},
        {"before delete, the focused record", record(&C::OnBeforeDelete), focusSecond, deleteFocused},
        {"after delete, the focused record", notify(&C::OnAfterDelete), focusSecond, deleteFocused},
        {"before delete, the selection", record(&C::OnBeforeDelete), selectAll, deleteSelection},
        {"after delete, the selection", notify(&C::OnAfterDelete), selectAll, deleteSelection},
        {"before delete, records", record(&C::OnBeforeDelete), none, deleteRecords},
        {"after delete, records", notify(&C::OnAfterDelete), none, deleteRecords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        c.prepare(*dc);
        runs = 0;
        c.arm(*dc);
        c.act(*dc);
        EXPECT_EQ(dc, nullptr) << "the handler ran";
        EXPECT_LE(runs, 1);
    }
}

// The filter criteria's change handler frees the controller that owns them
// (and the criteria with it): nothing of the change runs on after it.
TEST_F(FreedByHandler, NothingOfAFilterChangeRunsOnAfterItsHandlerFreesTheController)
{
    using Act = std::function<void(TestDataController&, TcxDataFilterCriteria&)>;
    struct Case {
        const char* what;
        Act act;
    };
    const auto first = [](TcxDataFilterCriteria& f) { return static_cast<TcxFilterCriteriaItem*>(f.Root().Items(0)); };
    const Case cases[] = {
        {"a condition added", [this](TestDataController& c, TcxDataFilterCriteria& f) { f.AddItem(nullptr, c.GetItem(amount), foEqual, Variant(1), "1"); }},
        {"a value", [first](TestDataController&, TcxDataFilterCriteria& f) { first(f)->SetValue(Variant(2)); }},
        {"an operator", [first](TestDataController&, TcxDataFilterCriteria& f) { first(f)->SetOperatorKind(foGreater); }},
        {"a display value", [first](TestDataController&, TcxDataFilterCriteria& f) { first(f)->SetDisplayValue("x"); }},
        {"a condition freed", [first](TestDataController&, TcxDataFilterCriteria& f) { first(f)->Free(); }},
        {"a group added", [](TestDataController&, TcxDataFilterCriteria& f) { f.Root().AddItemList(fboOr); }},
        {"the operator of all", [](TestDataController&, TcxDataFilterCriteria& f) { f.Root().SetBoolOperatorKind(fboOr); }},
        {"cleared", [](TestDataController&, TcxDataFilterCriteria& f) { f.Clear(); }},
        {"the options", [](TestDataController&, TcxDataFilterCriteria& f) { f.SetOptions({fcoCaseInsensitive}); }},
        {"switched off", [](TestDataController&, TcxDataFilterCriteria& f) { f.SetActive(false); }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Make();
        FilterBy(*dc, amount, foLess, 3);
        TcxDataFilterCriteria& filter = dc->Filter();
        filter.OnChanged = hostlib::TNotifyEvent::FromFunction([this](auto&&...) { FreeNow(); });
        runs = 0;
        t.act(*dc, filter);
        EXPECT_EQ(dc, nullptr) << "the handler ran";
        EXPECT_EQ(runs, 1);
    }
}

// A column filtered by goes, and the filter's change handler frees the
// controller: the controller's freeing must not free the column's field a
// second time (it did, or spun on it), nor anything of the removal run on.
TEST_F(FreedByHandler, NothingOfAColumnsRemovalRunsOnAfterTheFilterHandlerFreesTheController)
{
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another column's condition stays" : "its only condition");
        Make();
        const int name = dc->AddColumn(TcxStringValueType::Class());
        TcxDataFilterCriteria& filter = dc->Filter();
        filter.BeginUpdate();
        filter.AddItem(nullptr, dc->GetItem(amount), foLess, Variant(3), "3");
        if (another) filter.AddItem(nullptr, dc->GetItem(name), foNotEqual, Variant("x"), "x");
        filter.SetActive(true);
        filter.EndUpdate();
        filter.OnChanged = hostlib::TNotifyEvent::FromFunction([this](auto&&...) { FreeNow(); });
        runs = 0;
        dc->RemoveItem(dc->GetItem(amount));
        EXPECT_EQ(dc, nullptr) << "the handler ran";
        EXPECT_EQ(runs, 1);
    }
}

// Inside the application's own bracket a call first builds the rows again
// (a record came), which runs the filter-record handler; the handler frees
// the controller. The call stops there, reading nothing freed: quietly where
// it can return, with the silent exception from a query, which has nothing
// to answer from.
TEST_F(FreedByHandler, ACallInsideABracketStopsWhereItsBuildFreedTheController)
{
    using Act = std::function<void(TestDataController&)>;
    struct Case {
        const char* what;
        Act act;
        bool query = false;
        Act prepare = [](TestDataController&) {};
        // Run inside the bracket before the handler is set.
        Act inside = [](TestDataController&) {};
    };
    const Act none = [](TestDataController&) {};
    const auto multiSelect = [](TestDataController& c) { c.SetMultiSelect(true); };
    const Case cases[] = {
        {"the row count", [](TestDataController& c) { (void)c.GetRowCount(); }, true},
        {"a row's info", [](TestDataController& c) { (void)c.GetRowInfo(0); }, true},
        {"the focused row", [](TestDataController& c) { (void)c.GetFocusedRowIndex(); }, true},
        {"the selected count", [](TestDataController& c) { (void)c.GetSelectedCount(); }, true, multiSelect},
        {"a row selected", [](TestDataController& c) { (void)c.IsRowSelected(0); }, true, multiSelect},
        {"a row focused", [](TestDataController& c) { c.ChangeFocusedRowIndex(0); }},
        {"the first row", [](TestDataController& c) { c.GotoFirst(); }},
        {"the last row", [](TestDataController& c) { c.GotoLast(); }},
        {"the next row", [](TestDataController& c) { c.GotoNext(); }},
        {"the previous row", [](TestDataController& c) { c.GotoPrev(); }},
        {"all selected", [](TestDataController& c) { c.SelectAll(); }, false, multiSelect},
        {"a row's selection", [](TestDataController& c) { c.ChangeRowSelection(0, true); }, false, multiSelect},
        {"a bookmark saved", [](TestDataController& c) { c.SaveBookmark(); }},
        {"the bookmark gone to", [](TestDataController& c) { c.GotoBookmark(); }, false,
         [](TestDataController& c) {
             c.ChangeFocusedRowIndex(1);
             c.SaveBookmark();
         }},
        {"an editor's check", [this](TestDataController& c) { (void)c.CanInitEditing(amount); }},
        {"an edit value read", [this](TestDataController& c) { (void)c.GetEditValue(amount, evsValue); }},
        {"an edit value written", [this](TestDataController& c) { c.SetEditValue(amount, Variant(9), evsValue); }},
        // The rows are built; the move drops the untouched new record, and
        // builds them again before it picks its row.
        {"a move leaving a new record", [](TestDataController& c) { c.ChangeFocusedRowIndex(0); }, false, none,
         [](TestDataController& c) {
             c.Append();
             (void)c.GetRowCount();
         }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        Make();
        t.prepare(*dc);
        dc->BeginUpdate();
        dc->AppendRecord();
        t.inside(*dc);
        Arm("filter record");
        runs = 0;
        bool aborted = false;
        try {
            t.act(*dc);
        } catch (const hostlib::EAbort&) {
            aborted = true;
        }
        EXPECT_EQ(aborted, t.query);
        EXPECT_EQ(dc, nullptr) << "the handler ran";
        EXPECT_EQ(runs, 1);
    }
}

} // namespace

namespace {

// An application's source of numbered records holding one value each; it
// reports every change of its record list, the controller's own too.
class PostingSource : public TcxCustomDataSource {
public:
    struct Row {
        int id = 0;
        Variant value;
    };
    std::vector<Row> rows{{1, Variant(1)}, {2, Variant(2)}, {3, Variant(3)}, {4, Variant(4)}};
    int nextId = 5;

    int GetRecordCount() override { return static_cast<int>(rows.size()); }
    TcxDataRecordHandle GetRecordHandle(int index) override { return rows.at(static_cast<std::size_t>(index)).id; }
    Variant GetValue(TcxDataRecordHandle handle, TcxDataItemHandle) override
    {
        const auto row = Find(handle);
        return row == rows.end() ? Variant::Null() : row->value;
    }
    void SetValue(TcxDataRecordHandle handle, TcxDataItemHandle, const Variant& value) override
    {
        if (const auto row = Find(handle); row != rows.end()) row->value = value;
    }
    TcxDataRecordHandle AppendRecord() override { return Add(rows.end()); }
    TcxDataRecordHandle InsertRecord(TcxDataRecordHandle before) override { return Add(Find(before)); }
    void DeleteRecord(TcxDataRecordHandle handle) override
    {
        if (const auto row = Find(handle); row != rows.end()) rows.erase(row);
        DataChanged();
        if (onDeleted) std::exchange(onDeleted, nullptr)();
    }
    // The application's own step after a deletion it reported.
    std::function<void()> onDeleted;

private:
    std::vector<Row>::iterator Find(TcxDataRecordHandle handle)
    {
        return std::find_if(rows.begin(), rows.end(), [handle](const Row& r) { return r.id == static_cast<int>(handle); });
    }
    TcxDataRecordHandle Add(std::vector<Row>::iterator at)
    {
        rows.insert(at, {nextId, Variant::Null()});
        DataChanged();
        return nextId++;
    }
};

// Provider mode: a handler adds or deletes a record of the source (from
// inside a post, or on its own), and a handler of the reload that change
// raises frees the controller: nothing of the post or the change runs on.
TEST(FreedFromProviderChange, NothingRunsOnAfterAReloadsHandlerFreesTheController)
{
    using Change = std::function<void(TcxCustomDataController&)>;
    struct Case {
        const char* what;
        Change change;
        bool inPost = true;  // made by the before-post handler of an edit of the third record
    };
    const Change deleteEdited = [](TcxCustomDataController& c) { c.DeleteRecord(c.Provider().EditingRecordIndex()); };
    const Change deleteFirst = [](TcxCustomDataController& c) { c.DeleteRecord(0); };
    const Change append = [](TcxCustomDataController& c) { c.AppendRecord(); };
    const Change insertFirst = [](TcxCustomDataController& c) { c.InsertRecord(0); };
    const Change insertRow = [](TcxCustomDataController& c) { c.Insert(); };
    const Case cases[] = {
        {"a post, the edited record deleted", deleteEdited},
        {"a post, another record deleted", deleteFirst},
        {"a post, a record appended", append},
        {"a post, a record inserted", insertFirst},
        {"a record appended", append, false},
        {"a record inserted", insertFirst, false},
        {"a new row inserted", insertRow, false},
    };
    for (const char* event : kFreeingNotices) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(event) + ", " + k.what);
            hostlib::ObjectPtr<PostingSource> source{hostlib::CreateObject<PostingSource>()};
            TestDataControllerPtr dc = MakeTestDataController();
            const int item = dc->AddColumn(TcxIntegerValueType::Class());
            dc->SetCustomDataSource(source.get());
            dc->ChangeFocusedRowIndex(2);
            if (k.inPost) {
                dc->Edit();
                dc->SetEditValue(item, Variant(9), evsValue);
                dc->OnBeforePost =
                    TcxDataControllerNotifyEvent::FromFunction([change = k.change](TcxCustomDataController* c) { change(*c); });
            }
            int runs = 0;
            const auto freeNow = [&] {
                if (runs++ == 0) dc.reset();
            };
            FreeOnNotice(*dc, event, freeNow);
            TestDataController& c = *dc;
            EXPECT_NO_THROW(k.inPost ? c.Post() : k.change(c));
            EXPECT_EQ(dc, nullptr);
            EXPECT_EQ(runs, 1);
        }
    }
}

}  // namespace

namespace {

// A control that keeps an editor open on the focused record ends it when the
// focus is about to leave that record; the editor's handler may free the
// controller.
class EditingControlController : public TestDataController {
public:
    void DoBeforeFocusedRowChange(int row) override
    {
        const int next = row == -1 ? -1 : GetRowInfo(row).RecordIndex;
        if (onEditorEnded && next != GetFocusedRecordIndex()) std::exchange(onEditorEnded, nullptr)();
    }
    // Asked for the value the user typed, the editor hands it over; the
    // editor's handler of that may free the controller.
    void UpdateData() override
    {
        if (onEditorValue) std::exchange(onEditorValue, nullptr)();
    }
    std::function<void()> onEditorEnded;
    std::function<void()> onEditorValue;
};

// Records 1 to 4 in one integer column, the focus on the third.
hostlib::ObjectPtr<EditingControlController> FourRecordsFocusedOnTheThird(int& item)
{
    auto dc = hostlib::MakeObject<EditingControlController>(static_cast<hostlib::TComponent*>(nullptr));
    item = dc->AddColumn(TcxIntegerValueType::Class());
    dc->BeginUpdate();
    for (const int v : {1, 2, 3, 4}) dc->SetValue(dc->AppendRecord(), item, Variant(v));
    dc->EndUpdate();
    EXPECT_TRUE(dc->ChangeFocusedRecordIndex(2));
    return dc;
}

// A change of the rows (not a focus call) leaves the focused record on no
// row or on another one: the focus follows it, ending the control's editor,
// whose handler frees the controller. Nothing of the change runs on.
TEST(FreedFromEditorEnd, ARowChangeMovingTheFocusStopsWhereTheEditorsHandlerFreedTheController)
{
    using Act = std::function<void(EditingControlController&, int item)>;
    const std::pair<const char*, Act> changes[] = {
        {"a filter hides the focused record", [](EditingControlController& c, int item) { FilterBy(c, item, foNotEqual, 3); }},
        {"an incremental filter hides it", [](EditingControlController& c, int item) { c.SetIncrementalFilter(item, "1"); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        int item = 0;
        auto dc = FourRecordsFocusedOnTheThird(item);
        int runs = 0;
        dc->onEditorEnded = [&] {
            ++runs;
            dc.reset();
        };
        EditingControlController& c = *dc;
        change(c, item);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(dc, nullptr);
    }
}

// The user types into the control's editor on the focused record; the call
// that posts the record (or the insertion that posts it first) asks the
// editor for its value, and the editor's handler frees the controller.
// Nothing of the post or the insertion runs on.
TEST(FreedFromEditorValue, APostStopsWhereTheEditorsHandlerFreedTheController)
{
    using Act = std::function<void(EditingControlController&)>;
    const std::pair<const char*, Act> posts[] = {
        {"a post", [](EditingControlController& c) { c.Post(); }},
        {"an append posting it first", [](EditingControlController& c) { c.Append(); }},
        {"an insertion posting it first", [](EditingControlController& c) { c.Insert(); }},
        {"the editor's value posted", [](EditingControlController& c) { c.PostEditingData(); }},
    };
    for (const bool appended : {false, true}) {
        for (const auto& [what, post] : posts) {
            SCOPED_TRACE(std::string(appended ? "a new record, " : "an edit, ") + what);
            int item = 0;
            auto dc = FourRecordsFocusedOnTheThird(item);
            appended ? dc->Append() : dc->Edit();
            // The editor opens on the record.
            ASSERT_TRUE(dc->CanInitEditing(item));
            int runs = 0;
            dc->onEditorValue = [&] {
                ++runs;
                dc.reset();
            };
            EditingControlController& c = *dc;
            post(c);
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(dc, nullptr);
        }
    }
}

}  // namespace

namespace {

// Provider mode: a new record left untouched is dropped, by a cancel or by
// the post of a focus move off it. A handler its deletion reaches (the
// source's own step after it, or a handler of the reload it reports) frees
// the controller: nothing of the drop runs on.
TEST(FreedFromProviderChange, ADroppedInsertionStopsWhereItsDeletionsHandlerFreedTheController)
{
    using Act = std::function<void(TcxCustomDataController&)>;
    const std::pair<const char*, Act> newRows[] = {
        {"appended", [](TcxCustomDataController& c) { c.Append(); }},
        {"inserted", [](TcxCustomDataController& c) { c.Insert(); }},
    };
    const std::pair<const char*, Act> drops[] = {
        {"cancelled", [](TcxCustomDataController& c) { c.Cancel(); }},
        {"a focus move off it", [](TcxCustomDataController& c) { c.ChangeFocusedRowIndex(0); }},
    };
    for (const std::string event : {"source's deletion", "data changed", "focus notice"}) {
        for (const auto& [added, add] : newRows) {
            for (const auto& [dropped, drop] : drops) {
                SCOPED_TRACE(event + ", " + added + ", " + dropped);
                hostlib::ObjectPtr<PostingSource> source{hostlib::CreateObject<PostingSource>()};
                TestDataControllerPtr dc = MakeTestDataController();
                dc->AddColumn(TcxIntegerValueType::Class());
                dc->SetCustomDataSource(source.get());
                dc->ChangeFocusedRowIndex(2);
                add(*dc);
                ASSERT_EQ(source->rows.size(), 5u);
                int runs = 0;
                const auto freeNow = [&] {
                    if (runs++ == 0) dc.reset();
                };
                if (event == "source's deletion") source->onDeleted = freeNow;
                else FreeOnNotice(*dc, event, freeNow);
                TestDataController& c = *dc;
                EXPECT_NO_THROW(drop(c));
                EXPECT_EQ(source->rows.size(), 4u);
                EXPECT_EQ(dc, nullptr);
                EXPECT_EQ(runs, 1);
            }
        }
    }
}

}  // namespace
