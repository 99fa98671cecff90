// An application's handler raised in the middle of the controller's own
// update (a filter-record or summary event) frees the controller: nothing of
// the update runs on over the freed memory (the sanitizer build sees it).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/data/cxDataSummary.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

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
        {"the filter",
         [](TestDataController& c, int item) {
             TcxDataFilterCriteria& filter = c.Filter();
             filter.BeginUpdate();
             filter.AddItem(nullptr, c.GetItem(item), foLess, Variant(3), "3");
             filter.SetActive(true);
             filter.EndUpdate();
         }},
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

} // namespace
