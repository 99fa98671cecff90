// Rows built inside an application's update bracket for a call that needs
// them are the rows the same calls would leave outside one: each build runs
// the steps asked for since the last, and a query answers from the records
// as they are.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// A sorted list of four records, r3..r0 by number, r1 focused.
TestDataControllerPtr SortedFour(int& text, int& number)
{
    auto dc = MakeTestDataController();
    text = dc->AddColumn(TcxStringValueType::Class());
    number = dc->AddColumn(TcxIntegerValueType::Class());
    dc->SetRecordCount(4);
    for (int r = 0; r < 4; ++r) {
        dc->SetValue(r, text, Variant("r" + std::to_string(r)));
        dc->SetValue(r, number, Variant(3 - r));
    }
    dc->ChangeSorting(number, soAscending);
    dc->ChangeFocusedRecordIndex(2);
    return dc;
}

// A column of three records: its value type and its values in record order.
struct ThreeValues {
    TcxValueTypeClass type;
    std::array<Variant, 3> values;
};

// Three records in two columns, their item indexes answered in `first` and
// `second`.
TestDataControllerPtr ThreeRecords(const ThreeValues& a, int& first, const ThreeValues& b, int& second)
{
    auto dc = MakeTestDataController();
    first = dc->AddColumn(a.type);
    second = dc->AddColumn(b.type);
    dc->SetRecordCount(3);
    for (int r = 0; r < 3; ++r) {
        dc->SetValue(r, first, a.values[static_cast<std::size_t>(r)]);
        dc->SetValue(r, second, b.values[static_cast<std::size_t>(r)]);
    }
    return dc;
}

// The records named r0..r2.
ThreeValues Names() { return {TcxStringValueType::Class(), {"r0", "r1", "r2"}}; }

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
            int text = 0;
            int number = 0;
            auto dc = SortedFour(text, number);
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

// Values written leave the rows naming the records as they are: the order
// they change waits for the bracket's end, as the focus does, and a
// query after each write of a tick sorts nothing.
TEST(ControllerBracketRows, ValuesWrittenLeaveTheOrderToTheBracketsEnd)
{
    int text = 0;
    int number = 0;
    auto dc = SortedFour(text, number);
    const std::string before = Answers(*dc, text);
    dc->BeginUpdate();
    dc->SetValue(0, number, Variant(-1));  // r0 sorts first once the bracket ends
    dc->SetValue(3, text, Variant("s3"));
    EXPECT_EQ(Answers(*dc, text), "s3/0 r2/0 r1/0 r0/0 | focus r2 | groups 0") << before;
    dc->EndUpdate();
    EXPECT_EQ(Answers(*dc, text), "r0/0 s3/0 r2/0 r1/0 | focus r2 | groups 0");
}

// A record deleted and one inserted leave the count as it was, not the rows:
// with no order, grouping or filter the next call still builds them, so a
// focus move names the record now at its index and a grouping keeps it.
TEST(ControllerBracketRows, ARecordDeletedAndOneInsertedAreNotMereValueWrites)
{
    const auto run = [](bool bracket, bool group) {
        auto dc = MakeTestDataController();
        const int number = dc->AddColumn(TcxIntegerValueType::Class());
        const int text = dc->AddColumn(TcxStringValueType::Class());
        dc->SetRecordCount(3);
        for (int r = 0; r < 3; ++r) dc->SetValue(r, text, Variant("r" + std::to_string(r)));
        dc->ChangeFocusedRowIndex(4);  // the last row: r2
        if (bracket) dc->BeginUpdate();
        dc->DeleteRecord(2);  // the focused record
        dc->InsertRecord(1);
        dc->ChangeFocusedRecordIndex(2);  // r1, moved there
        if (group) dc->Groups().ChangeGrouping(text, 0);
        std::string outcome = Outcome([&] { dc->SetEditValue(number, Variant(6), evsValue); }, *dc);
        const int focused = dc->GetFocusedRecordIndex();
        outcome += ", focus " + (focused < 0 ? std::string("none") : dc->GetValue(focused, text).AsString());
        if (bracket) dc->EndUpdate();
        return outcome;
    };
    for (const bool group : {false, true}) {
        SCOPED_TRACE(group ? "grouped" : "not grouped");
        EXPECT_EQ(run(false, group).rfind("raised \"\",", 0), 0U) << run(false, group);
        EXPECT_EQ(run(true, group), run(false, group));
    }
}


// The rows, level by level, and the focused row.
std::string Shape(TcxCustomDataController& dc)
{
    std::string rows;
    for (int row = 0; row < dc.GetRowCount(); ++row) rows += std::to_string(dc.GetRowInfo(row).Level) + " ";
    return rows + "| focus " + std::to_string(dc.GetFocusedRowIndex());
}

// A filter turned on and off inside the bracket leaves the rows as no filter
// would: the change's own bookkeeping does not build them halfway, with
// every record filtered out and the groups' expansion lost.
TEST(ControllerBracketRows, AFilterOnAndOffKeepsTheGroupsExpanded)
{
    const auto run = [](bool filter) {
        auto dc = MakeTestDataController();
        const int number = dc->AddColumn(TcxIntegerValueType::Class());
        const int text = dc->AddColumn(TcxStringValueType::Class());
        dc->SetRecordCount(6);
        for (int r = 0; r < 6; ++r) dc->SetValue(r, number, Variant(r % 2));
        dc->ChangeFocusedRowIndex(0);
        dc->ClearSelection();
        dc->Groups().ChangeGrouping(number, 0);
        dc->Groups().FullExpand();
        dc->BeginUpdate();
        dc->Groups().ChangeGrouping(text, 1);
        if (filter) {
            dc->Filter().SetActive(true);
            dc->Filter().AddItem(nullptr, dc->GetItem(number), foEqual, Variant(3), "3");
            dc->Filter().SetActive(false);
        }
        dc->EndUpdate();
        return Shape(*dc);
    };
    EXPECT_EQ(run(true), run(false));
}

// A new order focuses the top row without showing the record the focus
// leaves: a group closed over the focus stays closed, in a bracket or not.
TEST(ControllerBracketRows, TheTopRowFocusedForANewOrderOpensNoGroup)
{
    const auto run = [](bool bracket) {
        auto dc = MakeTestDataController();
        const int number = dc->AddColumn(TcxIntegerValueType::Class());
        const int text = dc->AddColumn(TcxStringValueType::Class());
        dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoFocusTopRowAfterSorting});
        dc->SetRecordCount(4);
        for (int r = 0; r < 4; ++r) {
            dc->SetValue(r, number, Variant(r / 2));
            dc->SetValue(r, text, Variant("r" + std::to_string(r)));
        }
        dc->Groups().ChangeGrouping(number, 0);
        dc->ChangeFocusedRecordIndex(2);  // opens the second group
        if (bracket) dc->BeginUpdate();
        dc->Groups().ChangeExpanding(1, false, false);  // the focus takes the group's row
        dc->ChangeSorting(text, soDescending);
        if (bracket) dc->EndUpdate();
        return Shape(*dc);
    };
    EXPECT_EQ(run(false), "0 0 | focus 0");
    EXPECT_EQ(run(true), "0 0 | focus 0");
}

// A handler the library raises runs in the middle of its work: a sort
// change posts the edited record first, and a query in the post's handler
// answers from the rows as built, leaving the change to go on as without it.
TEST(ControllerBracketRows, AHandlersQueryInTheMiddleOfASortChangeBuildsNothing)
{
    const auto run = [](bool query) {
        int text = 0;
        int number = 0;
        auto dc = SortedFour(text, number);
        dc->Groups().ChangeGrouping(number, 0);
        dc->Groups().FullExpand();
        std::string seen;
        dc->OnAfterPost = TcxDataControllerNotifyEvent::FromFunction([&seen, query](TcxCustomDataController* c) {
            if (query) seen += std::to_string(c->GetRowCount()) + " rows in the handler; ";
        });
        dc->BeginUpdate();
        dc->Filter().AddItem(nullptr, dc->GetItem(number), foLess, Variant(3), "3");
        dc->Filter().SetActive(true);
        dc->Edit();
        dc->SetEditValue(text, Variant("e"), evsValue);
        dc->ChangeSorting(text, soDescending);
        dc->EndUpdate();
        return Shape(*dc) + " " + Answers(*dc, text);
    };
    EXPECT_EQ(run(true), run(false));
}

} // namespace

// A row number a call takes inside a bracket names the rows as the records
// are, as a query's answer does: the selection's anchor too.
TEST(ControllerBracketRows, TheSelectionAnchorTakesARowOfTheRecordsAsTheyAre)
{
    auto dc = MakeTestDataController();
    dc->AddColumn(TcxIntegerValueType::Class());
    dc->SetRecordCount(2);
    dc->SetMultiSelect(true);
    dc->BeginUpdate();
    dc->AppendRecord();
    EXPECT_NO_THROW(dc->SetSelectionAnchor(2));
    dc->SelectFromAnchor(0, false);
    EXPECT_EQ(dc->GetSelectedCount(), 3);
    dc->EndUpdate();
    EXPECT_EQ(dc->GetSelectedCount(), 3);
    EXPECT_EQ(dc->GetSelectionAnchorRowIndex(), 2);
}

// An untouched new record dropped from the last place passes the focus to
// the record before it, as the records are: not the record a row built
// before another record came in front of it names.
TEST(ControllerBracketRows, ADroppedLastInsertionFocusesTheRecordBeforeItAsTheRecordsAre)
{
    using Drop = std::function<void(TcxCustomDataController&, int number)>;
    struct Case {
        const char* name;
        Drop drop;
    };
    const Case cases[] = {
        {"posted untouched", [](TcxCustomDataController& dc, int) { dc.Post(); }},
        {"cancelled", [](TcxCustomDataController& dc, int) { dc.Cancel(); }},
        {"posted by a filter turned on",
         [](TcxCustomDataController& dc, int number) {
             dc.Filter().AddItem(nullptr, dc.GetItem(number), foGreater, Variant(-1), "-1");
             dc.Filter().SetActive(true);
         }},
    };
    for (const Case& c : cases) {
        for (const bool grouped : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (grouped ? ", grouped" : ""));
            const auto run = [&](bool bracket) {
                int number = 0, text = 0;
                auto dc = ThreeRecords({TcxIntegerValueType::Class(), {0, 1, 0}}, number, Names(), text);
                if (grouped) dc->Groups().ChangeGrouping(number, 0);
                dc->Append();
                if (bracket) dc->BeginUpdate();
                dc->InsertRecord(1);
                dc->SetValue(1, number, Variant(0));
                dc->SetValue(1, text, Variant("new"));
                c.drop(*dc, number);
                const int focused = dc->GetFocusedRecordIndex();
                std::string outcome = "records " + std::to_string(dc->GetRecordCount()) + ", focus " +
                                      (focused < 0 ? std::string("none") : dc->GetValue(focused, text).AsString());
                if (bracket) dc->EndUpdate();
                const int after = dc->GetFocusedRecordIndex();
                return outcome + ", then " + (after < 0 ? std::string("none") : dc->GetValue(after, text).AsString());
            };
            EXPECT_EQ(run(false), "records 4, focus r2, then r2");
            EXPECT_EQ(run(true), run(false));
        }
    }
}

// A focus move posts an untouched new record, which drops it; the focused
// group row then stands on a record after it (the last one), which keeps
// the focus as its index moves down: the move opens no group for another
// record that had that index when the rows were built.
TEST(ControllerBracketRows, ADroppedInsertionBeforeTheFocusedLastRecordOpensNoOtherGroup)
{
    int number = 0, text = 0;
    auto dc = ThreeRecords({TcxIntegerValueType::Class(), {1, 2, 3}}, number, Names(), text);
    dc->ChangeSorting(text, soAscending);
    dc->Groups().ChangeGrouping(number, 0);
    dc->ChangeFocusedRowIndex(0);
    dc->Insert();  // a new record in group 1, before r0
    dc->Groups().FullCollapse();  // the focus on group 1's row, the edit open
    dc->BeginUpdate();
    const int last = dc->AppendRecord();
    dc->SetValue(last, number, Variant(1));
    dc->SetValue(last, text, Variant("a"));  // first in group 1 once built
    dc->ChangeFocusedRecordIndex(2);  // r1, in group 2: the new record is dropped
    EXPECT_EQ(Shape(*dc), "0 0 1 0 | focus 2");
    dc->EndUpdate();
    EXPECT_EQ(Shape(*dc), "0 0 1 0 | focus 2");
}

// Collapsing the group of an appended untouched record moves the focus off
// it, which drops the record: the focus goes to the group row as the
// collapse asks, and no refocus on the record before it opens that record's
// group or the one collapsed.
TEST(ControllerBracketRows, CollapsingTheGroupOfADroppedAppendFocusesThatGroup)
{
    auto dc = MakeTestDataController();
    const int number = dc->AddColumn(TcxIntegerValueType::Class());
    dc->SetRecordCount(1);
    dc->SetValue(0, number, Variant(3));
    dc->Groups().ChangeGrouping(number, 0);
    dc->AppendRecord();  // r1, Null: a collapsed group above r0's
    dc->Append();        // r2, shown last in r0's group while it is edited
    ASSERT_EQ(Shape(*dc), "0 0 1 1 | focus 3");
    dc->Groups().ChangeExpanding(1, false, false);
    EXPECT_EQ(Shape(*dc), "0 0 | focus 1");
    EXPECT_EQ(dc->GetRecordCount(), 2);
}

// A new record's group, opened for it, is the group of its value: a record
// appended to that value (the texts compared, its Null is the new record's)
// joins it, and cancelling the new record leaves the group, open, to the
// appended one, in a bracket or not, the focus on the new record or moved to
// its group's row. Compared by value, a record never written sorts apart
// from the new record's Null: its group is one nobody opened, which stays
// closed unless the focus, leaving the cancelled record, opens it. Rows built
// inside the bracket keep the groups' expansion also without the option.
TEST(ControllerBracketRows, ACancelledInsertionLeavesItsOpenGroupToARecordAppendedToItsValue)
{
    struct Case {
        bool displayText;  // the texts compared: the appended record joins the new one
        bool groupRow;     // the focus moved from the new record to its group's row
        const char* rows;
    };
    const Case cases[] = {
        {true, false, "0 1"},
        {true, true, "0 1"},
        {false, false, "0 1"},  // the focus opens the appended record's group
        {false, true, "0"},
    };
    for (const Case& c : cases) {
        for (const bool save : {true, false}) {
            SCOPED_TRACE(std::string(c.displayText ? "joined" : "apart") + (c.groupRow ? ", the group row focused" : "") +
                         (save ? "" : ", expansion not saved"));
            // The rows after the cancel, and after the bracket.
            const auto run = [&](bool bracket) {
                auto dc = MakeTestDataController();
                const int number = dc->AddColumn(TcxIntegerValueType::Class());
                dc->Groups().ChangeGrouping(number, 0);
                TcxDataControllerOptions options = dc->Options();
                if (!save) options = options - TcxDataControllerOptions{dcoSaveExpanding};
                if (c.displayText) options = options + TcxDataControllerOptions{dcoSortByDisplayText};
                dc->SetOptions(options);
                dc->Insert();  // the only record, alone in its group, open
                if (c.groupRow) dc->ChangeFocusedRowIndex(0);
                EXPECT_EQ(Shape(*dc), std::string("0 1 | focus ") + (c.groupRow ? "0" : "1"));
                if (bracket) dc->BeginUpdate();
                dc->AppendRecord();
                dc->Cancel();
                dc->ChangeFocusedRowIndex(-1);  // builds the rows inside the bracket
                const std::string rows = Shape(*dc);
                if (bracket) dc->EndUpdate();
                return std::pair(rows, Shape(*dc));
            };
            const std::string rows = std::string(c.rows) + " | focus -1";
            EXPECT_EQ(run(true).first, rows);
            if (save) {
                EXPECT_EQ(run(true), run(false));
                EXPECT_EQ(run(false).second, rows);
            }
        }
    }
}

// Numbers the application keeps itself, a record's handle its index.
class NumberSource : public TcxCustomDataSource {
public:
    std::vector<int> numbers;

    int GetRecordCount() override { return static_cast<int>(numbers.size()); }
    Variant GetValue(TcxDataRecordHandle handle, TcxDataItemHandle) override
    {
        return Variant(numbers.at(static_cast<std::size_t>(handle)));
    }
    void SetValue(TcxDataRecordHandle handle, TcxDataItemHandle, const Variant& value) override
    {
        numbers.at(static_cast<std::size_t>(handle)) = value.IsNull() ? 0 : value.AsInteger();
    }
    TcxDataRecordHandle AppendRecord() override
    {
        numbers.push_back(0);
        DataChanged();
        return static_cast<TcxDataRecordHandle>(numbers.size() - 1);
    }
    // The application changes a number and says so: the reload ends an edit.
    void Change(int index, int value)
    {
        numbers.at(static_cast<std::size_t>(index)) = value;
        DataChanged();
    }
    // The application drops or adds a number and says so: the reload
    // renumbers the records after it.
    void Remove(int index)
    {
        numbers.erase(numbers.begin() + index);
        DataChanged();
    }
    void InsertAt(int index, int value)
    {
        numbers.insert(numbers.begin() + index, value);
        DataChanged();
    }
};

// One number column holding 1, 2, 3: the controller's own records, or the
// source's.
int NumberRecords(TestDataController& dc, NumberSource& source, bool provider)
{
    const int number = dc.AddColumn(TcxIntegerValueType::Class());
    if (provider) {
        source.numbers = {1, 2, 3};
        dc.SetCustomDataSource(&source);
    } else {
        dc.SetRecordCount(3);
        for (int r = 0; r < 3; ++r) dc.SetValue(r, number, Variant(r + 1));
    }
    return number;
}

// As above, grouped by the numbers, every group closed, then the given record
// focused: its group alone is open.
int GroupedNumberRecords(TestDataController& dc, NumberSource& source, bool provider, int focused)
{
    const int number = NumberRecords(dc, source, provider);
    dc.Groups().ChangeGrouping(number, 0);
    dc.Groups().FullCollapse();
    dc.ChangeFocusedRecordIndex(focused);
    return number;
}

// An edit that gives the focused record a value of its own opens that
// value's group (the focus's groups are shown). Once the record leaves that
// value (the edit cancelled, or changed again and posted or ended by a
// reload of the application's source) the group goes with it, and a record
// given that value later forms a group nobody opened: closed, whether rows
// were built inside the bracket while the edit held the value or not, in
// the controller's storage or an application's source.
TEST(ControllerBracketRows, AGroupTheFocusOpenedForAnEditsValueIsNotOpenedForAnotherRecord)
{
    using End = std::function<void(TcxCustomDataController&, NumberSource*, int number)>;
    struct Case {
        const char* name;
        End end;
        const char* shape;
        bool sourceOnly = false;
    };
    const Case cases[] = {
        {"cancelled", [](TcxCustomDataController& dc, NumberSource*, int) { dc.Cancel(); }, "0 1 0 0 | focus 1"},
        {"changed again, built and posted",
         [](TcxCustomDataController& dc, NumberSource*, int number) {
             dc.SetEditValue(number, Variant(7), evsValue);
             dc.GetRowCount();  // r0's own group is 7's now
             dc.Post();
         },
         "0 0 1 0 | focus 2"},
        {"changed again and posted",
         [](TcxCustomDataController& dc, NumberSource*, int number) {
             dc.SetEditValue(number, Variant(7), evsValue);
             dc.Post();
         },
         "0 0 1 0 | focus 2"},
        {"changed again, then ended by the reload of the source giving r2 the value",
         [](TcxCustomDataController& dc, NumberSource* source, int number) {
             dc.SetEditValue(number, Variant(7), evsValue);
             source->Change(2, 9);
         },
         "0 0 1 0 | focus 2", true},
    };
    for (const bool provider : {false, true})
        for (const Case& c : cases) {
            if (c.sourceOnly && !provider) continue;
            SCOPED_TRACE(std::string(c.name) + (provider ? ", provider" : ", storage"));
            const auto run = [&](bool bracket, bool query) {
                auto dc = MakeTestDataController();
                hostlib::ObjectPtr<NumberSource> source{hostlib::CreateObject<NumberSource>()};
                const int number = GroupedNumberRecords(*dc, *source, provider, 0);  // opens group 1
                if (bracket) dc->BeginUpdate();
                dc->Edit();
                dc->SetEditValue(number, Variant(9), evsValue);
                if (query) dc->GetRowCount();  // group 9, r0's own, opened for the focus
                c.end(*dc, source.get(), number);
                if (query) dc->GetRowCount();
                dc->SetValue(2, number, Variant(9));
                if (bracket) dc->EndUpdate();
                const std::string shape = Shape(*dc);
                dc->SetCustomDataSource(nullptr);
                return shape;
            };
            EXPECT_EQ(run(false, false), c.shape);
            EXPECT_EQ(run(true, false), c.shape);
            EXPECT_EQ(run(true, true), c.shape);
        }
}

// The focused record, alone in its open group, is edited to a value of its
// own and posted: its old value's group goes (its state with the edit, as the
// user saw it), and a record that takes that value later forms a group nobody
// opened, closed, as without a bracket, also where no rows were built while
// the edit stood, and where the value's write posts it (immediate post).
TEST(ControllerBracketRows, AGroupAPostedEditLeftIsNotOpenedForARecordTakingItsValueLater)
{
    using Step = std::function<void(TcxCustomDataController&, int number)>;
    struct Case {
        const char* name;
        Step after;  // after the post
        Step taken;  // another record takes the value the edit left
        const char* shape;
    };
    const Step nothing = [](TcxCustomDataController&, int) {};
    const Step r2Takes = [](TcxCustomDataController& dc, int number) { dc.SetValue(2, number, Variant(1)); };
    const Step appendedTakes = [](TcxCustomDataController& dc, int number) {
        dc.SetValue(dc.AppendRecord(), number, Variant(1));
    };
    const Case cases[] = {
        {"r2 takes it", nothing, r2Takes, "0 0 0 1 | focus 3"},
        {"the focus moved off, then r2 takes it",
         [](TcxCustomDataController& dc, int) { dc.ChangeFocusedRowIndex(-1); }, r2Takes, "0 0 0 1 | focus -1"},
        {"an appended record takes it", nothing, appendedTakes, "0 0 0 0 1 | focus 4"},
        {"the focus moved off, then an appended record takes it",
         [](TcxCustomDataController& dc, int) { dc.ChangeFocusedRowIndex(-1); }, appendedTakes, "0 0 0 0 1 | focus -1"},
    };
    for (const bool provider : {false, true})
        for (const bool immediate : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (provider ? ", provider" : ", storage") + (immediate ? ", immediate post" : ""));
                const auto run = [&](bool bracket) {
                    auto dc = MakeTestDataController();
                    hostlib::ObjectPtr<NumberSource> source{hostlib::CreateObject<NumberSource>()};
                    const int number = GroupedNumberRecords(*dc, *source, provider, 0);  // opens group 1, r0's alone
                    if (immediate) dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoImmediatePost});
                    if (bracket) dc->BeginUpdate();
                    dc->Edit();
                    dc->SetEditValue(number, Variant(9), evsValue);
                    if (!immediate) dc->Post();
                    c.after(*dc, number);
                    c.taken(*dc, number);
                    if (bracket) dc->EndUpdate();
                    const std::string shape = Shape(*dc);
                    dc->SetCustomDataSource(nullptr);
                    return shape;
                };
                EXPECT_EQ(run(false), c.shape);
                EXPECT_EQ(run(true), c.shape);
            }
}

// The groups, each by its value with "+" where open, and the focused row.
std::string GroupStates(TcxCustomDataController& dc, int item)
{
    std::string groups;
    for (int row = 0; row < dc.GetRowCount(); ++row) {
        const TcxRowInfo info = dc.GetRowInfo(row);
        if (info.Level != 0) continue;
        groups += std::to_string(dc.GetValue(info.RecordIndex, item).AsInteger()) + (info.Expanded ? "+ " : " ");
    }
    return groups + "| focus " + std::to_string(dc.GetFocusedRowIndex());
}

// As above, in an application's source reloaded after the post with a record
// dropped or added before the edited one: the records are renumbered, so the
// index the edit was posted at names another record, which then takes the
// value the edit left. The focus stays at its index, so that record's groups
// are shown open either way; the value the edit took was focused only inside
// the bracket, never shown, so only the left group is compared there.
TEST(ControllerBracketRows, AGroupAPostedEditLeftIsJudgedByTheRecordPostedAcrossAReloadThatRenumbered)
{
    using Step = std::function<void(TcxCustomDataController&, NumberSource&, int number)>;
    struct Case {
        const char* name;
        Step before;  // before the edit
        Step reload;  // after the post
        Step taken;   // the record now at the edited one's old index takes 2
    };
    const Step none = [](TcxCustomDataController&, NumberSource&, int) {};
    const Step removeAbove = [](TcxCustomDataController&, NumberSource& s, int) { s.Remove(0); };
    const Step insertAbove = [](TcxCustomDataController&, NumberSource& s, int) { s.InsertAt(0, 5); };
    const Step setValue = [](TcxCustomDataController& dc, NumberSource&, int number) {
        dc.SetValue(1, number, Variant(2));
    };
    const Step sourceChange = [](TcxCustomDataController&, NumberSource& s, int) { s.Change(1, 2); };
    // Dropped above and added below: the count is the one built, the
    // records are not.
    const Step shift = [](TcxCustomDataController&, NumberSource& s, int) {
        s.Remove(0);
        s.InsertAt(2, 5);
    };
    const Case cases[] = {
        {"a record removed above, set through the controller", none, removeAbove, setValue},
        {"a record removed above, changed in the source", none, removeAbove, sourceChange},
        {"a record added above, set through the controller", none, insertAbove, setValue},
        {"a record added above, changed in the source", none, insertAbove, sourceChange},
        {"records shifted before the edit, then one added above", shift, insertAbove, sourceChange},
    };
    for (const bool off : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (off ? ", the focus moved off after the post" : ""));
            const auto run = [&](bool bracket) {
                auto dc = MakeTestDataController();
                hostlib::ObjectPtr<NumberSource> source{hostlib::CreateObject<NumberSource>()};
                const int number = GroupedNumberRecords(*dc, *source, true, 1);  // opens group 2, r1's alone
                if (bracket) dc->BeginUpdate();
                c.before(*dc, *source, number);
                dc->Edit();
                dc->SetEditValue(number, Variant(9), evsValue);
                dc->Post();
                if (off) dc->ChangeFocusedRowIndex(-1);
                c.reload(*dc, *source, number);
                c.taken(*dc, *source, number);
                if (bracket) dc->EndUpdate();
                std::string groups = GroupStates(*dc, number);
                if (!off) groups = groups.substr(0, groups.find(' '));  // group 2 only
                dc->SetCustomDataSource(nullptr);
                return groups;
            };
            const std::string plain = run(false);
            EXPECT_EQ(run(true), plain);
        }
}

// An edit whose rows were built, its record alone in the group of its value,
// ends with another value (posted, or by the source's change of the record);
// then records come, one of them of the value left. Without a bracket the
// group went with the edit at once; inside one the save comes after the
// records came, when the controller can no longer tell the record it built
// the group for, but the group is still the edit's: the one the new record
// forms was opened by nobody and stays closed.
TEST(ControllerBracketRows, AGroupABuiltEditLeftStaysTheEditsOnceRecordsCame)
{
    using Step = std::function<void(TcxCustomDataController&, NumberSource&, int number)>;
    struct Case {
        const char* name;
        Step end;  // ends the edit, its record in another value
        bool sourceOnly = false;
    };
    const Step post = [](TcxCustomDataController& dc, NumberSource&, int number) {
        dc.SetEditValue(number, Variant(7), evsValue);
        dc.Post();
    };
    const Step sourceChange = [](TcxCustomDataController&, NumberSource& s, int) { s.Change(0, 7); };
    const Case cases[] = {
        {"posted", post},
        {"ended by the source's change", sourceChange, true},
    };
    for (const bool provider : {false, true})
        for (const Case& c : cases) {
            if (c.sourceOnly && !provider) continue;
            SCOPED_TRACE(std::string(c.name) + (provider ? ", provider" : ", storage"));
            const auto run = [&](bool bracket) {
                auto dc = MakeTestDataController();
                hostlib::ObjectPtr<NumberSource> source{hostlib::CreateObject<NumberSource>()};
                const int number = GroupedNumberRecords(*dc, *source, provider, 0);
                dc->Edit();
                dc->SetEditValue(number, Variant(9), evsValue);
                dc->GetRowCount();  // group 9, r0's alone, open for the focus
                if (bracket) dc->BeginUpdate();
                c.end(*dc, *source, number);
                dc->SetValue(dc->AppendRecord(), number, Variant(9));
                dc->ChangeFocusedRowIndex(-1);
                if (bracket) dc->EndUpdate();
                const std::string groups = GroupStates(*dc, number);
                dc->SetCustomDataSource(nullptr);
                return groups;
            };
            const std::string plain = run(false);
            EXPECT_EQ(plain, "2 3 7+ 9 | focus -1");
            EXPECT_EQ(run(true), plain);
        }
}

// The focus opens an appended record's group. Taken back untouched after a
// record was inserted before it, the record goes, and one of its value
// inserted meanwhile joins the group it left open; the group's record is
// read as the one appended, not as the record now at its old index, whose
// other value made the group look like the edit's own.
TEST(ControllerBracketRows, AnInsertionBeforeATakenBackAppendLeavesItsOpenGroupToItsValue)
{
    const auto run = [](bool bracket, bool query) {
        auto dc = MakeTestDataController();
        const int number = dc->AddColumn(TcxIntegerValueType::Class());
        dc->SetRecordCount(1);
        dc->SetValue(0, number, Variant(2));
        dc->Groups().ChangeGrouping(number, 0);
        dc->SetOptions(dc->Options() - TcxDataControllerOptions{dcoAssignGroupingValues});
        dc->Groups().FullCollapse();
        dc->Append();  // group Null, its own, opened for the focus
        if (bracket) dc->BeginUpdate();
        dc->InsertRecord(0);  // Null too: the count is back after the post
        if (query) dc->GetRowCount();
        dc->Post();  // untouched: taken back
        dc->ChangeFocusedRowIndex(1);
        if (bracket) dc->EndUpdate();
        return Shape(*dc);
    };
    EXPECT_EQ(run(false, false), "0 1 0 1 | focus 1");
    EXPECT_EQ(run(true, false), run(false, false));
    EXPECT_EQ(run(true, true), run(false, false));
}

// A bracket whose grouping comes back keeps its groups by the value each was
// saved with, compared as the options say when the rows are built: texts
// saved as display texts find their groups again once compared as values,
// inside the bracket and at its end; the empty display text of Null names
// no group of Null, as when the option changes with the grouping kept.
// Without the bracket the cleared grouping forgets them.
TEST(ControllerBracketRows, KeptGroupsAreFoundByValueUnderAComparisonChangedInside)
{
    const auto run = [](bool bracket, bool compareOtherwise, bool regroup = true) {
        auto dc = MakeTestDataController();
        const int number = dc->AddColumn(TcxIntegerValueType::Class());
        const int text = dc->AddColumn(TcxStringValueType::Class());
        dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoSortByDisplayText});
        dc->SetRecordCount(5);
        const char* values[] = {"a", "b", "a", nullptr, "b"};
        for (int r = 0; r < 5; ++r) {
            dc->SetValue(r, number, Variant(r));
            dc->SetValue(r, text, values[r] ? Variant(values[r]) : Variant::Null());
        }
        dc->Groups().ChangeGrouping(text, 0);
        dc->Groups().FullExpand();
        dc->ChangeFocusedRowIndex(-1);
        if (bracket) dc->BeginUpdate();
        if (regroup) dc->Groups().ClearGrouping();
        if (compareOtherwise) dc->SetOptions(dc->Options() - TcxDataControllerOptions{dcoSortByDisplayText});
        if (regroup) dc->Groups().ChangeGrouping(text, 0);
        std::string inside = bracket ? Shape(*dc) + " / " : std::string();
        if (bracket) dc->EndUpdate();
        return inside + Shape(*dc);
    };
    EXPECT_EQ(run(true, false), "0 1 0 1 1 0 1 1 | focus -1 / 0 1 0 1 1 0 1 1 | focus -1");
    EXPECT_EQ(run(true, true), "0 0 1 1 0 1 1 | focus -1 / 0 0 1 1 0 1 1 | focus -1");
    EXPECT_EQ(run(false, true), "0 0 0 | focus -1");
    // As the option changed with the grouping kept finds them, without one.
    EXPECT_EQ(run(false, true, false), "0 0 1 1 0 1 1 | focus -1");
}

// A posted value that moves the focused record into another group keeps the
// focus on that record's own row, its new group opened, however the value
// was posted and whether a bracket held the rows. An application's
// record-changed handler that focuses the top row acts where the event
// comes: outside a bracket once for the value written and once for the post
// (once in all when the value posts at once), and inside one only when the
// bracket changed that record alone (with another record's change the
// bracket ends with one notice of all records, which names none).
TEST(ControllerBracketRows, APostedValueMovingTheFocusedRecordToAnotherGroupKeepsTheFocusOnIt)
{
    struct Case {
        bool bracket, otherRecord, handler;
        const char* focus;
        const char* events;  // a value posted at once; a separate Post adds an event outside brackets
        const char* eventsWithPost;
    };
    // Rows end as g0|g1, g3+, r1, r2: the focus on row 2 is r1's own row.
    const char* const own = "r1 level 1 row 2";
    const char* const top = "r0 level 0 row 0";
    const Case cases[] = {
        {false, false, false, own, "", ""},
        {true, false, false, own, "", ""},
        {true, true, false, own, "", ""},
        {false, false, true, top, " r1", " r1 r1"},
        {false, true, true, top, " r1 r0", " r1 r1 r0"},
        {true, false, true, top, " r1", " r1"},
        {true, true, true, own, "", ""},
    };
    for (const bool provider : {false, true})
        for (const bool immediate : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(provider ? "provider" : "storage") + (immediate ? ", immediate post" : ", Post") +
                             (c.bracket ? ", bracket" : "") + (c.otherRecord ? ", another record changed" : "") +
                             (c.handler ? ", handler" : ""));
                auto dc = MakeTestDataController();
                hostlib::ObjectPtr<NumberSource> source{hostlib::CreateObject<NumberSource>()};
                const int number = NumberRecords(*dc, *source, provider);
                if (immediate) dc->SetOptions(dc->Options() + TcxDataControllerOptions{dcoImmediatePost});
                dc->Groups().ChangeGrouping(number, 0);
                dc->Groups().FullCollapse();
                dc->ChangeFocusedRecordIndex(1);  // opens group 2: g1 g2+ r1 g3
                std::string events;
                if (c.handler)
                    dc->OnRecordChanged = TcxDataRecordChangedEvent::FromFunction([&](TcxCustomDataController* owner, int record, int) {
                        events += " r" + std::to_string(record);
                        owner->ChangeFocusedRowIndex(0);
                    });
                if (c.bracket) dc->BeginUpdate();
                dc->Edit();
                dc->SetEditValue(number, Variant(3), evsValue);
                if (!immediate) dc->Post();
                if (c.otherRecord) dc->SetValue(0, number, Variant(0));
                if (c.bracket) dc->EndUpdate();
                const int row = dc->GetFocusedRowIndex();
                ASSERT_GE(row, 0);
                const TcxRowInfo info = dc->GetRowInfo(row);
                EXPECT_EQ("r" + std::to_string(info.RecordIndex) + " level " + std::to_string(info.Level) + " row " + std::to_string(row),
                          c.focus);
                EXPECT_EQ(events, immediate ? c.events : c.eventsWithPost);
                EXPECT_EQ(Shape(*dc), "0 0 1 1 | focus " + std::to_string(row));
                dc->OnRecordChanged = {};
                dc->SetCustomDataSource(nullptr);
            }
}

// Each row as `text` shows it, the focused one marked ">".
std::string MarkedRows(TcxCustomDataController& dc, const std::function<std::string(const TcxRowInfo&)>& text)
{
    std::string rows;
    for (int row = 0; row < dc.GetRowCount(); ++row)
        rows += std::string(row ? " " : "") + (row == dc.GetFocusedRowIndex() ? ">" : "") + text(dc.GetRowInfo(row));
    return rows;
}

// A record held alone in an open group, its value changed by an edit, takes
// that group along as the edit's own: a group of that value that records
// form later was opened by nobody and stays closed. A build inside the
// bracket before the edit began (for the first value) kept it open by value;
// the build the edit's next value makes takes it from the bracket as it does
// between calls without one.
TEST(ControllerBracketRows, AGroupAnEditTookAlongIsNotKeptByTheBracketForItsOldValue)
{
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "posted" : "still editing");
        const auto run = [&](bool bracket) {
            int number = 0, text = 0;
            auto dc = ThreeRecords({TcxIntegerValueType::Class(), {1, 2, 2}}, number, Names(), text);
            dc->Groups().ChangeGrouping(number, 0);
            dc->Groups().FullCollapse();
            dc->ChangeFocusedRecordIndex(0);  // opens group 1, r0's alone
            if (bracket) dc->BeginUpdate();
            dc->SetValue(dc->AppendRecord(), number, Variant(2));  // rows pending
            dc->SetEditValue(number, Variant(5), evsValue);      // builds them, then edits r0
            dc->SetEditValue(text, Variant("e"), evsValue);      // builds with the edit open
            const int later = dc->AppendRecord();
            dc->SetValue(later, number, Variant(1));
            dc->SetValue(later, text, Variant("n"));
            if (post) dc->Post();
            if (bracket) dc->EndUpdate();
            return MarkedRows(*dc, [&](const TcxRowInfo& info) {
                if (info.Level != 0) return dc->GetValue(info.RecordIndex, text).AsString();
                return dc->GetValue(info.RecordIndex, number).AsString() + (info.Expanded ? "+" : "");
            });
        };
        EXPECT_EQ(run(false), post ? "1 2 5+ >e" : "1 5+ >e 2");
        EXPECT_EQ(run(true), run(false));
    }
}

// A record being appended takes a value in place (the application's write)
// and takes its open group along as the edit's own; the focus stands on the
// group's row. Records inserted or deleted before it renumber it: the group
// is still the edit's, found again as such, and stays open, inside a
// bracket or not, also once a focus move posted the record.
TEST(ControllerBracketRows, AnEditsOwnGroupStaysOpenWhenOtherRecordsComeOrGoBeforeIt)
{
    struct Case {
        const char* name;
        std::function<void(TcxCustomDataController&)> change;
        const char* editing;  // the rows while the edit stands
        const char* posted;   // and once the focus moved to the first record
    };
    const Case cases[] = {
        {"inserted", [](TcxCustomDataController& dc) { dc.InsertRecord(0); }, "0 0 1 | focus 1, editing", "0 1 1 1 0 1 | focus 1"},
        {"deleted", [](TcxCustomDataController& dc) { dc.DeleteRecord(0); }, "0 0 1 | focus 1, editing", "0 1 0 1 | focus 1"},
    };
    for (const Case& c : cases)
        for (const bool post : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (post ? ", posted" : ""));
            const auto run = [&](bool bracket) {
                auto dc = MakeTestDataController();
                const int text = dc->AddColumn(TcxStringValueType::Class());
                dc->Groups().ChangeGrouping(text, 0);
                dc->SetRecordCount(2);  // never written: one group
                dc->Append();
                dc->SetEditValue(text, Variant::Null(), evsValue);  // kept when posted
                dc->ChangeFocusedRowIndex(1);                       // the new record's group row
                dc->SetValue(2, text, Variant("e"));
                if (bracket) dc->BeginUpdate();
                c.change(*dc);
                if (post) dc->ChangeFocusedRecordIndex(0);
                if (bracket) dc->EndUpdate();
                std::string shape = Shape(*dc);
                if (!post) shape += dc->GetIsEditing() ? ", editing" : ", not editing";
                return shape;
            };
            EXPECT_EQ(run(false), post ? c.posted : c.editing);
            EXPECT_EQ(run(true), run(false));
        }
}

// As above, one level down: the record held alone an open inner group and
// its edit moves it into another outer group, its inner value kept. It left
// the inner group all the same (a group's value is its path), so the group
// the same path forms later for another record was opened by nobody,
// whether the edit began inside the bracket or its rows were built for it.
TEST(ControllerBracketRows, AGroupAnEditLeftThroughItsParentsValueIsNotOpenedForAnotherRecord)
{
    for (const bool built : {false, true})
        for (const bool off : {false, true}) {
            SCOPED_TRACE(std::string(built ? "rows built for the edit" : "edit begun inside the bracket") +
                         (off ? ", the focus moved off" : ""));
            const auto run = [&](bool bracket) {
                int outer = 0, inner = 0;
                auto dc = ThreeRecords({TcxIntegerValueType::Class(), {1, 1, 1}}, outer,
                                       {TcxIntegerValueType::Class(), {1, 2, 2}}, inner);
                dc->Groups().ChangeGrouping(outer, 0);
                dc->Groups().ChangeGrouping(inner, 1);
                dc->Groups().FullCollapse();
                dc->ChangeFocusedRecordIndex(0);  // opens 1 and 1/1, r0's alone
                if (bracket) dc->BeginUpdate();
                dc->Edit();
                if (built) dc->GetRowCount();
                dc->SetEditValue(outer, Variant(9), evsValue);
                dc->Post();
                if (off) dc->ChangeFocusedRowIndex(-1);
                dc->SetValue(2, inner, Variant(1));  // r2 forms 1/1 again
                if (bracket) dc->EndUpdate();
                return MarkedRows(*dc, [&](const TcxRowInfo& info) {
                    const int item = info.Level == 0 ? outer : inner;
                    return std::to_string(info.Level) + ":" + dc->GetValue(info.RecordIndex, item).AsString() +
                           (info.Expanded ? "+" : "");
                });
            };
            const std::string plain = run(false);
            EXPECT_EQ(plain.substr(0, 12), "0:1+ 1:1 1:2");
            EXPECT_EQ(run(true), plain);
        }
}

// The rows were built for an edit of the focused record, alone in its open
// group; inside the bracket the application's source adds a record (which
// ends the edit) and drops one before the edited record, the count back to
// the one built. The source's reloads renumbered the records: the record
// now at the edited one's old index is another, of another value. The
// group still holds the record it was opened for, in the value it was
// built with: it stays open, as the same calls leave it without a bracket.
TEST(ControllerBracketRows, AnEditsGroupStaysOpenAcrossReloadsThatRenumberedBackToTheCountBuilt)
{
    for (const bool query : {false, true}) {
        SCOPED_TRACE(query ? "rows built inside the bracket" : "rows built at its end");
        const auto run = [&](bool bracket) {
            auto dc = MakeTestDataController();
            hostlib::ObjectPtr<NumberSource> source{hostlib::CreateObject<NumberSource>()};
            const int number = GroupedNumberRecords(*dc, *source, true, 1);  // opens group 2, r1's alone
            dc->Edit();
            dc->SetEditValue(number, Variant(2), evsValue);  // the rows built for the edit
            if (bracket) dc->BeginUpdate();
            source->InsertAt(3, 3);  // ends the edit
            source->Remove(0);       // r1 is now at index 0, r2 (3) at 1
            if (query) dc->GetRowCount();
            dc->ChangeFocusedRowIndex(-1);
            if (bracket) dc->EndUpdate();
            const std::string groups = GroupStates(*dc, number);
            dc->SetCustomDataSource(nullptr);
            return groups;
        };
        const std::string plain = run(false);
        EXPECT_EQ(plain.substr(0, 3), "2+ ");
        EXPECT_EQ(run(true), plain);
    }
}


// The focused record alone in its open group; an edit begun inside the
// bracket on rows built for none moves it to another value, and a record
// inserted and one deleted renumber the records, the count kept, so that
// another record stands at the edited one's old index as the rows are
// built. The group is read from the edited record, followed from where the
// edit began: it left it, the group went with the edit as the build
// between the calls takes it, and a record given its value later forms a
// group nobody opened.
TEST(ControllerBracketRows, AGroupAnUnbuiltEditLeftIsReadFromItsRecordAcrossRenumbering)
{
    using Step = std::function<void(TcxCustomDataController&)>;
    struct Case {
        const char* name;
        Step change;
    };
    const Case cases[] = {
        {"inserted before it, then one deleted after it",
         [](TcxCustomDataController& dc) {
             dc.InsertRecord(0);
             dc.DeleteRecord(3);
         }},
        {"deleted after it, then one inserted before it",
         [](TcxCustomDataController& dc) {
             dc.DeleteRecord(2);
             dc.InsertRecord(0);
         }},
    };
    for (const Case& c : cases)
        for (const bool post : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (post ? ", posted" : ""));
            const auto run = [&](bool bracket) {
                auto dc = MakeTestDataController();
                const int number = dc->AddColumn(TcxIntegerValueType::Class());
                dc->SetRecordCount(5);  // never written: a group each
                dc->Groups().ChangeGrouping(number, 0);
                dc->SetValue(0, number, Variant(0));
                dc->ChangeFocusedRecordIndex(0);  // opens group 0, r0's alone
                if (bracket) dc->BeginUpdate();
                dc->SetEditValue(number, Variant(4), evsValue);
                c.change(*dc);
                dc->GetRowCount();  // builds the rows
                if (post) dc->Post();
                dc->SetValue(2, number, Variant(0));
                if (bracket) dc->EndUpdate();
                return MarkedRows(*dc, [&](const TcxRowInfo& info) {
                    const Variant v = dc->GetValue(info.RecordIndex, number);
                    return std::to_string(info.Level) + ":" + (v.IsNull() ? std::string("n") : v.AsString()) +
                           (info.Expanded ? "+" : "");
                });
            };
            const std::string plain = run(false);
            EXPECT_NE(plain.find("0:0 "), std::string::npos) << plain;
            EXPECT_EQ(run(true), plain);
        }
}
