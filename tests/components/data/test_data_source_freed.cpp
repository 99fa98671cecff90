// An application's source reports a change of its records and a handler the
// reload raises frees the controller: the reload stops there (the sanitizer
// build sees any use of the freed controller).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data_controller_fixture.h"

namespace {

using hostlib::Variant;

// Records numbered 1..n; each deletion, the application's or the
// controller's, is reported.
class ReportingSource : public TcxCustomDataSource {
public:
    std::vector<int> rows{1, 2, 3, 4};
    int GetRecordCount() override { return static_cast<int>(rows.size()); }
    TcxDataRecordHandle GetRecordHandle(int index) override { return rows.at(static_cast<std::size_t>(index)); }
    Variant GetValue(TcxDataRecordHandle handle, TcxDataItemHandle) override { return Variant(static_cast<int>(handle)); }
    void DeleteRecord(TcxDataRecordHandle handle) override { std::erase(rows, static_cast<int>(handle)); DataChanged(); }
    void Drop(std::size_t index)
    {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
        DataChanged();
    }
};

TEST(FreedFromSourceChange, TheReloadStopsWhereAHandlerFreedTheController)
{
    struct Change {
        const char* what;
        std::function<void(ReportingSource&, TestDataController&)> act;
    };
    const Change changes[] = {
        {"the application deletes a record", [](ReportingSource& s, TestDataController&) { s.Drop(3); }},
        {"the controller deletes a record", [](ReportingSource&, TestDataController& c) { c.DeleteRecord(3); }},
        {"the focused record goes", [](ReportingSource& s, TestDataController&) { s.Drop(0); }},
    };
    for (const char* event : kFreeingNotices) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(event) + ", " + change.what);
            hostlib::ObjectPtr<ReportingSource> source{hostlib::CreateObject<ReportingSource>()};
            TestDataControllerPtr dc = MakeTestDataController();
            dc->AddColumn(TcxIntegerValueType::Class());
            dc->SetCustomDataSource(source.get());
            dc->ChangeFocusedRowIndex(0);
            int runs = 0;
            const auto freeNow = [&] {
                ++runs;
                dc.reset();
            };
            FreeOnNotice(*dc, event, freeNow);
            TestDataController& c = *dc;
            change.act(*source, c);
            if (runs == 0) continue;  // this change moved no focus
            EXPECT_EQ(dc, nullptr);
            EXPECT_EQ(runs, 1);
        }
    }
}

}  // namespace

namespace {

// A new record left unchanged is cancelled by its post: the cancel's
// handlers may free the controller, and the post stops there.
TEST(FreedFromSourceChange, APostThatCancelsStopsWhereAHandlerFreedTheController)
{
    TestDataControllerPtr dc = MakeTestDataController();
    const int item = dc->AddColumn(TcxIntegerValueType::Class());
    for (const int v : {1, 2}) dc->SetValue(dc->AppendRecord(), item, Variant(v));
    dc->Append();
    int runs = 0;
    dc->OnDataChanged = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) {
        ++runs;
        dc.reset();
    });
    TestDataController& c = *dc;
    c.Post();
    EXPECT_EQ(dc, nullptr);
    EXPECT_EQ(runs, 1);
}

}  // namespace

namespace {

// A focus move first posts the edited record; a handler the post raises, or
// a focus notice of a move made from a record-changed handler, frees the
// controller: the move stops there.
TEST(FreedFromFocusMove, TheMoveStopsWhereAHandlerFreedTheController)
{
    struct Case {
        const char* what;
        // Sets the handler that frees (calling its second argument).
        std::function<void(TestDataController&, std::function<void()>)> listen;
        // Where the controller stands before the handler is set.
        std::function<void(TestDataController&, int item)> prepare;
        std::function<void(TestDataController&, int item)> act;
    };
    const auto move = [](TestDataController& c, int) { c.ChangeFocusedRowIndex(2); };
    const auto edit = [](TestDataController& c, int item) {
        c.Edit();
        c.SetEditValue(item, Variant(9), evsValue);
    };
    const auto afterPost = [](TestDataController& c, std::function<void()> f) {
        c.OnAfterPost = TcxDataControllerNotifyEvent::FromFunction([f](TcxCustomDataController*) { f(); });
    };
    const Case cases[] = {
        {"after post frees", afterPost, edit, move},
        {"data changed frees", [](TestDataController& c, std::function<void()> f) {
             c.OnDataChanged = hostlib::TNotifyEvent::FromFunction([f](hostlib::TObject*) { f(); });
         }, edit, move},
        {"record changed frees", [](TestDataController& c, std::function<void()> f) {
             c.OnRecordChanged = TcxDataRecordChangedEvent::FromFunction([f](TcxCustomDataController*, int, int) { f(); });
         }, edit, move},
        {"a record-changed handler's move, its focus notice frees", [](TestDataController& c, std::function<void()> f) {
             c.OnRecordChanged = TcxDataRecordChangedEvent::FromFunction(
                 [&c](TcxCustomDataController*, int, int) { c.ChangeFocusedRowIndex(2); });
             c.OnUpdateControl = TcxUpdateControlEvent::FromFunction([f](TcxUpdateControlInfo* info) {
                 if (hostlib::Is<TcxFocusedRecordChangedInfo>(info)) f();
             });
         }, [](TestDataController&, int) {}, [](TestDataController& c, int item) { c.SetValue(1, item, Variant(9)); }},
        // The bracket's end focuses the top row of the sorted rows.
        {"after post frees, the top row focused after sorting", afterPost, [&](TestDataController& c, int item) {
             c.SetOptions(c.Options() + TcxDataControllerOptions{dcoFocusTopRowAfterSorting});
             c.BeginUpdate();
             c.ChangeSorting(item, soDescending);
             edit(c, item);
         }, [](TestDataController& c, int) { c.EndUpdate(); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TestDataControllerPtr dc = MakeTestDataController();
        const int item = dc->AddColumn(TcxIntegerValueType::Class());
        for (const int v : {1, 2, 3}) dc->SetValue(dc->AppendRecord(), item, Variant(v));
        dc->ChangeFocusedRowIndex(0);
        test.prepare(*dc, item);
        int runs = 0;
        test.listen(*dc, [&] {
            ++runs;
            dc.reset();
        });
        TestDataController& c = *dc;
        test.act(c, item);
        EXPECT_EQ(dc, nullptr);
        EXPECT_EQ(runs, 1);
    }
}

}  // namespace
