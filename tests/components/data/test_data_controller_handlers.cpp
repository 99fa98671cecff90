// The application's own event handlers and option changes: what a handler
// does from inside an event is taken as done, and the controller goes on
// with what is still there.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

class ControllerHandlers : public ::testing::Test {
protected:
    // Records with the numbers given, in the number item; the text item
    // holds "r0".."r<n-1>".
    void Load(const std::vector<int>& numbers)
    {
        dc->SetRecordCount(static_cast<int>(numbers.size()));
        for (std::size_t r = 0; r < numbers.size(); ++r) {
            dc->SetValue(static_cast<int>(r), number, Variant(numbers[r]));
            dc->SetValue(static_cast<int>(r), text, Variant("r" + std::to_string(r)));
        }
        dc->notices.clear();
    }

    void WithOption(TcxDataControllerOption option)
    {
        TcxDataControllerOptions options = dc->Options();
        options.Include(option);
        dc->SetOptions(options);
    }

    TestDataControllerPtr dc = MakeTestDataController();
    int number = dc->AddColumn(TcxIntegerValueType::Class());
    int text = dc->AddColumn(TcxStringValueType::Class());
};

// A new record's first value reaches the application's record-changed
// handler as a written record: a handler that leaves it (moving the focus,
// posting) posts it rather than dropping it as untouched.
TEST_F(ControllerHandlers, AValueWrittenIntoANewRecordIsPostedByAHandlerThatLeavesIt)
{
    const struct {
        const char* name;
        std::function<void(TcxCustomDataController&)> leave;
    } cases[] = {
        {"focus the first row", [](TcxCustomDataController& c) { c.ChangeFocusedRowIndex(0); }},
        {"post", [](TcxCustomDataController& c) { c.Post(); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        dc = MakeTestDataController();
        number = dc->AddColumn(TcxIntegerValueType::Class());
        text = dc->AddColumn(TcxStringValueType::Class());
        Load({1, 2});
        bool once = false;
        dc->OnRecordChanged = TcxDataRecordChangedEvent::FromFunction([&](TcxCustomDataController* c, int, int) {
            if (std::exchange(once, true)) return;
            k.leave(*c);
        });
        dc->Append();
        ASSERT_TRUE(dc->SetEditValue(text, Variant("new"), evsValue));
        EXPECT_FALSE(dc->GetIsEditing());
        ASSERT_EQ(dc->GetRecordCount(), 3);
        EXPECT_EQ(dc->GetValue(2, text).AsString(), "new");
    }
}

// Moving the last grouped item past the last place changes nothing: the
// edit stays open, no grouping change is told, and the top row does not
// take the focus at the next change of the rows.
TEST_F(ControllerHandlers, MovingTheLastGroupedItemPastTheEndChangesNothing)
{
    Load({1, 1, 2});
    WithOption(dcoFocusTopRowAfterSorting);
    dc->Groups().ChangeGrouping(number, 0);
    dc->Groups().FullExpand();
    dc->ChangeFocusedRecordIndex(1);
    int groupingEvents = 0;
    dc->OnGroupingChanged = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject*) { ++groupingEvents; });
    dc->Edit();
    dc->SetEditValue(text, Variant("edited"), evsValue);

    dc->Groups().ChangeGrouping(number, 1);
    EXPECT_TRUE(dc->GetIsEditing());
    dc->Post();
    EXPECT_EQ(dc->GetFocusedRecordIndex(), 1);

    // The next change of the rows keeps an appended record and its focus.
    dc->Append();
    EXPECT_TRUE(dc->GetIsEditing());
    EXPECT_EQ(dc->GetRecordCount(), 4);
    EXPECT_EQ(dc->GetFocusedRecordIndex(), 3);
    EXPECT_EQ(groupingEvents, 0);
}

} // namespace
