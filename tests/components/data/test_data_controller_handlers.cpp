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

// An application's source of named records whose handle is an id of
// their own; it reports every change of its record list.
class NamedSource : public TcxCustomDataSource {
public:
    struct Row {
        TcxDataRecordHandle id = 0;
        std::string name;
    };

    TcxDataRecordHandle AppendRecord() override
    {
        rows.push_back({nextId++, {}});
        DataChanged();
        return rows.back().id;
    }
    void DeleteRecord(TcxDataRecordHandle handle) override
    {
        std::erase_if(rows, [&](const Row& r) { return r.id == handle; });
        DataChanged();
    }
    int GetRecordCount() override { return static_cast<int>(rows.size()); }
    TcxDataRecordHandle GetRecordHandle(int index) override { return rows.at(static_cast<std::size_t>(index)).id; }
    Variant GetValue(TcxDataRecordHandle handle, TcxDataItemHandle) override
    {
        for (const Row& r : rows)
            if (r.id == handle) return Variant(r.name);
        return Variant::Null();
    }
    void SetValue(TcxDataRecordHandle handle, TcxDataItemHandle, const Variant& value) override
    {
        for (Row& r : rows)
            if (r.id == handle) r.name = value.AsString();
    }

    std::vector<Row> rows;
    TcxDataRecordHandle nextId = 1;
};

// The names of the records, in record order.
std::string Names(TcxCustomDataController& c, int item)
{
    std::string names;
    for (int r = 0; r < c.GetRecordCount(); ++r) names += (names.empty() ? "" : " ") + c.GetValue(r, item).AsString();
    return names;
}

int RecordNamed(TcxCustomDataController& c, int item, const std::string& name)
{
    for (int r = 0; r < c.GetRecordCount(); ++r)
        if (c.GetValue(r, item).AsString() == name) return r;
    return -1;
}

// The handlers of a deletion's events delete records themselves: the
// deletion goes on with the records still there, deletes none it was not
// asked to, and focuses the nearest record it chose, in storage and in
// provider mode.
TEST(ControllerDeletionHandlers, ADeletionGoesOnWithTheRecordsTheHandlersLeft)
{
    enum Event { kBefore, kAfter };
    const struct {
        const char* name;
        bool selection;   // DeleteSelection of r2 r3 r4, else DeleteFocused of r2
        Event event;
        const char* drops;  // what the handler deletes, once
        const char* left;
        const char* focused;
    } cases[] = {
        {"after-delete drops a record before the selection", true, kAfter, "r0", "r1 r5", "r5"},
        {"before-delete drops the next record to go", true, kBefore, "r3", "r0 r1 r5", "*"},
        {"before-delete drops the record it is told of", true, kBefore, "r4", "r0 r1 r5", "*"},
        {"after-delete drops a record before the focused one", false, kAfter, "r0", "r1 r3 r4 r5", "r3"},
        {"before-delete drops the focused record itself", false, kBefore, "r2", "r0 r1 r3 r4 r5", "r3"},
    };
    for (const bool provider : {false, true}) {
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(provider ? "provider mode: " : "storage mode: ") + k.name);
            NamedSource source;
            TestDataControllerPtr dc = MakeTestDataController();
            const int name = dc->AddColumn(TcxStringValueType::Class());
            if (provider) {
                for (int r = 0; r < 6; ++r) source.rows.push_back({source.nextId++, "r" + std::to_string(r)});
                dc->SetCustomDataSource(&source);
            } else {
                dc->SetRecordCount(6);
                for (int r = 0; r < 6; ++r) dc->SetValue(r, name, Variant("r" + std::to_string(r)));
            }
            bool once = false;
            const auto drop = [&](TcxCustomDataController* c) {
                if (std::exchange(once, true)) return;
                c->DeleteRecord(RecordNamed(*c, name, k.drops));
            };
            if (k.event == kBefore)
                dc->OnBeforeDelete = TcxDataControllerRecordEvent::FromFunction([&](TcxCustomDataController* c, int) { drop(c); });
            else
                dc->OnAfterDelete = TcxDataControllerNotifyEvent::FromFunction(drop);
            dc->ChangeFocusedRecordIndex(2);
            if (k.selection) {
                dc->SetMultiSelect(true);
                dc->SelectRows(2, 4);
                ASSERT_NO_THROW(dc->DeleteSelection());
            } else {
                ASSERT_NO_THROW(dc->DeleteFocused());
            }
            EXPECT_EQ(Names(*dc, name), k.left);
            // A source's reload of the change its record list reported
            // after the deletion keeps the focused index.
            const bool reloadedAfter = provider && !k.selection && k.event == kAfter;
            if (std::string(k.focused) != "*" && !reloadedAfter) {
                ASSERT_NE(dc->GetFocusedRecordIndex(), -1);
                EXPECT_EQ(dc->GetValue(dc->GetFocusedRecordIndex(), name).AsString(), k.focused);
            }
            dc->SetCustomDataSource(nullptr);
        }
    }
}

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

// An edited record stays pinned before the record that followed it; when
// that record goes, the one after it in the rows' order takes its part,
// compared as the rows are sorted (here by display text, where "12" comes
// before "4"): with none after it, the edited record is the last.
TEST_F(ControllerHandlers, AnEditedRecordsPlaceFollowsTheDisplayTextOrder)
{
    Load({4, 12, 2});
    WithOption(dcoSortByDisplayText);
    dc->ChangeSorting(number, soAscending);
    ASSERT_EQ(RowTexts(*dc, number), (std::vector<std::string>{"12", "2", "4"}));
    dc->ChangeFocusedRecordIndex(2);
    dc->Edit();
    dc->SetEditValue(text, Variant("edited"), evsValue);
    dc->DeleteRecord(0);
    EXPECT_TRUE(dc->GetIsEditing());
    EXPECT_EQ(RowTexts(*dc, number), (std::vector<std::string>{"12", "2"}));
}

// With immediate posting a written value is posted in the same call: the
// rows are built once, after the post. Built in between, with the record
// pinned among records of another value, its new value's group stood there
// twice, and a group inside the other half lost its expansion.
TEST_F(ControllerHandlers, AnImmediatePostKeepsTheExpansionOfTheGroupItJoins)
{
    dc->SetRecordCount(3);
    dc->SetValue(0, number, Variant(1));
    dc->SetValue(1, number, Variant(2));
    dc->SetValue(2, number, Variant(10));
    dc->SetValue(2, text, Variant("b"));
    WithOption(dcoCaseInsensitive);
    WithOption(dcoImmediatePost);
    dc->Groups().ChangeGrouping(text, 0);
    dc->Groups().ChangeGrouping(number, 1);
    dc->Groups().FullExpand();
    dc->ChangeFocusedRecordIndex(0);
    ASSERT_TRUE(dc->SetEditValue(text, Variant("B"), evsValue));
    EXPECT_FALSE(dc->GetIsEditing());
    // Group "b" holds the written record's group 1 and the group 10 it
    // had, both still expanded.
    std::vector<std::string> rows;
    for (int row = 0; row < dc->GetRowCount(); ++row) {
        const TcxRowInfo info = dc->GetRowInfo(row);
        rows.push_back(std::to_string(info.Level) + ":" + dc->GetValue(info.RecordIndex, number).AsString() +
                       (info.Level < 2 && info.Expanded ? "+" : ""));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"0:2+", "1:2+", "2:2", "0:1+", "1:1+", "2:1", "1:10+", "2:10"}));
}

} // namespace

// Moving the focus posts the edited record; a post handler may delete the
// record the move goes to. The move then has no row to go to: it raises
// nothing and the focus stays on the record posted, in a bracket or not.
TEST_F(ControllerHandlers, AMoveWhosePostHandlerDeletesItsRecordLeavesTheFocus)
{
    for (const bool bracket : {false, true}) {
        SCOPED_TRACE(bracket ? "inside a bracket" : "no bracket");
        dc = MakeTestDataController();
        number = dc->AddColumn(TcxIntegerValueType::Class());
        text = dc->AddColumn(TcxStringValueType::Class());
        Load({1, 2, 3});
        dc->ChangeFocusedRowIndex(0);
        dc->Edit();
        ASSERT_TRUE(dc->SetEditValue(text, Variant("written"), evsValue));
        bool once = false;
        dc->OnAfterPost = TcxDataControllerNotifyEvent::FromFunction([&](TcxCustomDataController* c) {
            if (!std::exchange(once, true)) c->DeleteRecord(2);
        });
        if (bracket) dc->BeginUpdate();
        bool moved = true;
        EXPECT_NO_THROW(moved = dc->ChangeFocusedRowIndex(2));
        if (bracket) dc->EndUpdate();
        dc->OnAfterPost = {};
        ASSERT_TRUE(once) << "the handler ran";
        EXPECT_FALSE(moved);
        EXPECT_EQ(Names(*dc, text), "written r1");
        EXPECT_EQ(dc->GetFocusedRecordIndex(), 0);
        EXPECT_EQ(dc->GetFocusedRowIndex(), 0);
        EXPECT_FALSE(dc->GetIsEditing());
    }
}

// A handler of the focus notice that focuses the first row while the edit
// is still open (the call moved only to the edited record's group row)
// picks the row shown then; its move posts the edit, which sorts another
// group first, and the focus stays with the group picked: as the same call
// made after the event does.
TEST_F(ControllerHandlers, AFocusHandlersPickFollowsItsGroupThroughThePostItMakes)
{
    for (const bool fromHandler : {true, false}) {
        SCOPED_TRACE(fromHandler ? "from the focus handler" : "as a plain call after");
        dc = MakeTestDataController();
        number = dc->AddColumn(TcxIntegerValueType::Class());
        text = dc->AddColumn(TcxStringValueType::Class());
        Load({1, 2});
        dc->SetValue(0, text, Variant("A"));
        dc->SetValue(1, text, Variant("B"));
        dc->Groups().ChangeGrouping(text, 0);
        dc->ChangeSorting(text, soDescending);
        dc->Groups().FullExpand();
        dc->ChangeFocusedRecordIndex(0);
        dc->Edit();
        dc->SetEditValue(text, Variant("C"), evsValue);
        // The edited record stays where it was till posted.
        ASSERT_EQ(GroupedRowTexts(*dc, text, number), "B+ 2 C+ >1");
        int acted = 0;
        dc->OnUpdateControl = TcxUpdateControlEvent::FromFunction([&](TcxUpdateControlInfo* info) {
            if (fromHandler && hostlib::Is<TcxFocusedRecordChangedInfo>(info) && acted++ == 0) dc->ChangeFocusedRowIndex(0);
        });
        dc->ChangeFocusedRowIndex(2);
        if (!fromHandler) {
            EXPECT_TRUE(dc->GetIsEditing());
            dc->ChangeFocusedRowIndex(0);
        }
        dc->OnUpdateControl = {};
        EXPECT_EQ(acted > 0, fromHandler) << "the handler ran";
        EXPECT_FALSE(dc->GetIsEditing());
        EXPECT_EQ(GroupedRowTexts(*dc, text, number), "C+ 1 >B+ 2");
    }
}
