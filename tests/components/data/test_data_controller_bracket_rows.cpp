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

} // namespace
