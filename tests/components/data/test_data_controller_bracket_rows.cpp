// Rows built inside an application's update bracket for a call that needs
// them are the rows the same calls would leave outside one: each build runs
// the steps asked for since the last, and a query answers from the records
// as they are.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "components/data/cxDataConsts.h"
#include "components/data/cxDataFilter.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

// What a call left: the text it raised ("" for none) and the focused row.
std::string Outcome(const std::function<void()>& call, TcxCustomDataController& dc)
{
    std::string raised;
    try {
        call();
    } catch (const hostlib::Exception& e) {
        raised = e.Message();
    }
    return "raised \"" + raised + "\", row " + std::to_string(dc.GetFocusedRowIndex());
}

// A post with nothing to post arms the filter's mark for the first row; a
// grouping changed after the bracket's rows were built neither loads nor
// filters, so the mark waits, and an edit with no row focused has no record.
TEST(ControllerBracketRows, AGroupingChangedAfterABuildDoesNotFilterAgain)
{
    const auto run = [](bool bracket) {
        auto dc = MakeTestDataController();
        const int text = dc->AddColumn(TcxStringValueType::Class());
        const int number = dc->AddColumn(TcxIntegerValueType::Class());
        dc->SetRecordCount(3);
        dc->SetValue(2, number, Variant(10));
        dc->Filter().AddItem(nullptr, dc->GetItem(number), foGreater, Variant(0), "0");
        dc->Filter().SetActive(true);
        dc->ChangeFocusedRowIndex(-1);
        if (bracket) dc->BeginUpdate();
        dc->SetValue(0, number, Variant(5));  // r0 shown too: a load waits
        dc->ChangeFocusedRowIndex(-1);        // builds the rows inside the bracket
        dc->Post();                           // nothing to post
        dc->Groups().ChangeGrouping(number, 0);
        const std::string outcome = Outcome([&] { dc->SetEditValue(text, Variant("x"), evsValue); }, *dc);
        if (bracket) dc->EndUpdate();
        return outcome;
    };
    EXPECT_EQ(run(false), "raised \"RecordIndex out of range\", row -1");
    EXPECT_EQ(run(true), run(false));
}

// What the row queries answer: the rows (record and level), the focused
// record and the level-0 groups.
std::string Answers(TcxCustomDataController& dc, int text)
{
    std::string rows;
    for (int row = 0; row < dc.GetRowCount(); ++row) {
        const TcxRowInfo info = dc.GetRowInfo(row);
        rows += dc.GetValue(info.RecordIndex, text).AsString() + "/" + std::to_string(info.Level) + " ";
    }
    const int focused = dc.GetFocusedRecordIndex();
    return rows + "| focus " + (focused < 0 ? std::string("none") : dc.GetValue(focused, text).AsString()) + " | groups " +
           std::to_string(dc.Groups().GetChildCount(-1));
}

// Inside the application's bracket a query answers from the records as they
// are: what the same calls answer outside one, not the rows of records gone
// or moved since the rows were built.
TEST(ControllerBracketRows, QueriesAnswerFromTheRecordsAsTheyAre)
{
    using Calls = std::function<void(TcxCustomDataController&, int text, int number)>;
    struct Case {
        const char* name;
        Calls calls;
    };
    const Case cases[] = {
        {"a value moves a record under the sorting",
         [](TcxCustomDataController& dc, int, int number) { dc.SetValue(0, number, Variant(-1)); }},
        {"a record appended and one deleted",
         [](TcxCustomDataController& dc, int text, int) {
             dc.SetValue(dc.AppendRecord(), text, Variant("r4"));
             dc.DeleteRecord(0);
         }},
        {"the focused record filtered out",
         [](TcxCustomDataController& dc, int, int number) {
             dc.Filter().AddItem(nullptr, dc.GetItem(number), foLess, Variant(2), "2");
             dc.Filter().SetActive(true);
         }},
        {"grouped",
         [](TcxCustomDataController& dc, int, int number) { dc.Groups().ChangeGrouping(number, 0); }},
        {"the sorting cleared",
         [](TcxCustomDataController& dc, int, int) { dc.ClearSorting(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&](bool bracket) {
            auto dc = MakeTestDataController();
            const int text = dc->AddColumn(TcxStringValueType::Class());
            const int number = dc->AddColumn(TcxIntegerValueType::Class());
            dc->SetRecordCount(4);
            for (int r = 0; r < 4; ++r) {
                dc->SetValue(r, text, Variant("r" + std::to_string(r)));
                dc->SetValue(r, number, Variant(3 - r));
            }
            dc->ChangeSorting(number, soAscending);
            dc->ChangeFocusedRecordIndex(2);
            if (bracket) dc->BeginUpdate();
            c.calls(*dc, text, number);
            const std::string answers = Answers(*dc, text);
            if (bracket) dc->EndUpdate();
            EXPECT_EQ(Answers(*dc, text), answers) << "after the bracket's end";
            return answers;
        };
        EXPECT_EQ(run(true), run(false));
    }
}

} // namespace
