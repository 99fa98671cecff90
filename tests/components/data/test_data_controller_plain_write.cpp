// A controller whose class names itself plain writes ordinary cells the
// short way; every write must store, notify and raise exactly as the
// general way does.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "tests/components/data/detail_fixture.h"

using hostlib::Variant;

namespace {

// Runs the same writes on a controller that names its own class through SetPlainCellWriteClass and
// on one that does not, and compares what they leave. MakeController builds both with equal
// records and logs events among the notices; Outcome runs a sequence and turns error, cells, rows
// and notices into one string; ExpectTheSameOutcome compares the two strings, so the order of
// notices counts as much as their content. Equal outcomes cannot show which way a write took, so
// the probe classes count calls to DataChanged or GetEditState.
class PlainController : public TestDataController {
public:
    // The name has to be the exact class of the object: a DerivedFromPlain runs this constructor
    // too, yet its writes still reach its own DataChanged.
    PlainController() { SetPlainCellWriteClass(typeid(PlainController)); }
};

// Counts the DataChanged calls, which the short way does not make: shows
// which way a write took.
class ProbeController : public TestDataController {
public:
    ProbeController() { SetPlainCellWriteClass(typeid(ProbeController)); }
    void DataChanged(TcxDataChange kind, int itemIndex, int recordIndex) override
    {
        // Counted first, then passed to the base, which still does the notifying, so a write that
        // comes this way leaves its usual notices.
        ++dataChangedCalls;
        TestDataController::DataChanged(kind, itemIndex, recordIndex);
    }
    int dataChangedCalls = 0;
};

// Derives from a plain class without naming itself: its override is asked.
class DerivedFromPlain : public PlainController {
public:
    void DataChanged(TcxDataChange kind, int itemIndex, int recordIndex) override
    {
        ++dataChangedCalls;
        PlainController::DataChanged(kind, itemIndex, recordIndex);
    }
    int dataChangedCalls = 0;
};

// Used as item indexes, so the order must be that of the AddColumn calls in MakeController; 3 is
// then the first item out of range.
enum Column { kText, kNumber, kBig };

// Three records, a String, an Integer and a LargeInt column; the events
// are logged with the notices.
template <class Controller>
hostlib::ObjectPtr<Controller> MakeController()
{
    auto dc = hostlib::MakeObject<Controller>(static_cast<hostlib::TComponent*>(nullptr));
    dc->AddColumn(TcxStringValueType::Class());
    dc->AddColumn(TcxIntegerValueType::Class());
    dc->AddColumn(TcxLargeIntValueType::Class());
    dc->SetRecordCount(3);
    // kBig is left unset, so a write to it meets a cell that holds nothing yet.
    for (int r = 0; r < 3; ++r) {
        dc->SetValue(r, kText, Variant("t" + std::to_string(r)));
        dc->SetValue(r, kNumber, Variant(static_cast<std::int32_t>(r)));
    }
    // The handlers outlive this function inside the controller they log to, so they capture a
    // plain pointer; a reference to the local dc would dangle after the return.
    Controller* raw = dc.get();
    dc->OnRecordChanged = TcxDataRecordChangedEvent::FromFunction(
        [raw](TcxCustomDataController*, int record, int item) {
            raw->notices.push_back("event record " + std::to_string(record) + " " + std::to_string(item));
        });
    dc->OnDataChanged = hostlib::TNotifyEvent::FromFunction([raw](hostlib::TObject*) { raw->notices.push_back("event data"); });
    // Cleared last, to drop what adding the columns and loading the records logged.
    dc->notices.clear();
    return dc;
}

// The type goes before the text, so an integer 5 and a string "5" give different descriptions.
std::string Describe(const Variant& v)
{
    if (v.IsNull()) return "<null>";
    return hostlib::VarTypeAsText(v.VarType()) + ":" + hostlib::VarToStr(v);
}

// Runs the writes and tells what they left: error, stored cells, rows,
// notices and events.
std::string Outcome(TestDataController& dc, const std::function<void(TestDataController&)>& writes)
{
    std::string result;
    // An exception becomes part of the result instead of ending the test: both controllers must
    // fail with the same text and leave the same cells, including those written before the throw.
    try {
        writes(dc);
    } catch (const std::exception& e) {
        result += std::string("error ") + e.what() + "\n";
    }
    for (int r = 0; r < dc.GetRecordCount(); ++r)
        for (int i = 0; i < dc.GetItemCount(); ++i) result += Describe(dc.GetValue(r, i)) + " ";
    result += "\nrows";
    // The cells above are read by record, these in the order shown, so a sorted list left in its
    // old order shows up here.
    for (const std::string& row : RowTexts(dc, kText)) result += " " + row;
    for (const std::string& notice : dc.notices) result += "\n" + notice;
    return result;
}

// The writes are run on several new controllers in turn, so they must keep no state of their own
// between runs.
struct WriteCase {
    const char* name;
    std::function<void(TestDataController&)> writes;
};

// The sequences differ in what a write finds already changed: the same cell, its record, another
// record, a total change or a deletion to follow.
std::vector<WriteCase> ChangeSequences()
{
    // Both helpers return lambdas that run after their parameters are gone, hence the captures by
    // value. Calls to then nest for longer sequences: then(then(a, b), c) runs a, b, c.
    auto set = [](int r, int i, Variant v) { return [=](TestDataController& dc) { dc.SetValue(r, i, v); }; };
    auto then = [](std::function<void(TestDataController&)> a, std::function<void(TestDataController&)> b) {
        return [=](TestDataController& dc) {
            a(dc);
            b(dc);
        };
    };
    return {
        {"one cell", set(1, kNumber, Variant(5))},
        {"same cell twice", then(set(1, kNumber, Variant(5)), set(1, kNumber, Variant(6)))},
        {"another cell of the row", then(set(1, kNumber, Variant(5)), set(1, kText, Variant("x")))},
        {"another row", then(set(1, kNumber, Variant(5)), set(2, kNumber, Variant(6)))},
        {"a row, another, the first again",
         then(then(set(0, kText, Variant("a")), set(2, kText, Variant("b"))), set(0, kText, Variant("c")))},
        {"a new record, then its cell",
         [](TestDataController& dc) { dc.SetValue(dc.AppendRecord(), kText, Variant("new")); }},
        {"a cell, then a deletion", then(set(2, kText, Variant("x")), [](TestDataController& dc) { dc.DeleteRecord(0); })},
        {"total, then a cell",
         then([](TestDataController& dc) { dc.DataChanged(dcTotal, -1, -1); }, set(0, kNumber, Variant(9)))},
        {"a cell, then total",
         then(set(0, kNumber, Variant(9)), [](TestDataController& dc) { dc.DataChanged(dcTotal, -1, -1); })},
        {"a cell of a sorted list",
         then([](TestDataController& dc) { dc.ChangeSorting(kText, soDescending); }, set(0, kText, Variant("zz")))},
        {"the new-item record",
         [](TestDataController& dc) { dc.SetValue(dc.GetNewItemRecordIndex(), kText, Variant("n")); }},
        {"a record out of range", set(3, kText, Variant("x"))},
        {"an item out of range", set(0, 3, Variant("x"))},
        {"a value that does not convert", then(set(0, kNumber, Variant(4)), set(1, kNumber, Variant("abc")))},
    };
}

void ExpectTheSameOutcome(const std::function<void(TestDataController&)>& writes, bool bracket)
{
    auto run = [&](TestDataController& dc) {
        return Outcome(dc, [&](TestDataController& c) {
            if (!bracket) return writes(c);
            c.BeginUpdate();
            // The bracket is closed on the failing path too, before the error goes on to Outcome;
            // otherwise the cells and rows would be read from a controller still locked, without
            // the notices of EndUpdate.
            try {
                writes(c);
            } catch (...) {
                c.EndUpdate();
                throw;
            }
            c.EndUpdate();
        });
    };
    auto general = MakeController<TestDataController>();
    auto plain = MakeController<PlainController>();
    EXPECT_EQ(run(*plain), run(*general));
}

TEST(PlainCellWrite, ChangeSequencesNotifyAsTheGeneralWay)
{
    for (const WriteCase& c : ChangeSequences()) {
        // Without a bracket each write is delivered by itself; with one, what EndUpdate makes of
        // the whole sequence is compared.
        for (const bool bracket : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bracket ? ", in a bracket" : ""));
            ExpectTheSameOutcome(c.writes, bracket);
        }
    }
}

TEST(PlainCellWrite, ValuesReadBackAsTheGeneralWayStoresThem)
{
    // No result is written down for a value: whether it converts, and to what, is settled by the
    // general way. 1LL << 40, for one, does not fit an int32.
    const Variant values[] = {
        Variant::Null(),
        Variant(),
        Variant(std::int32_t{0}),
        Variant(std::numeric_limits<std::int32_t>::max()),
        Variant(std::numeric_limits<std::int32_t>::min()),
        Variant(1LL << 40),
        Variant(std::numeric_limits<long long>::min()),
        Variant(std::int16_t{-7}),
        Variant(2.5),
        Variant(true),
        Variant("12"),
        Variant("abc"),
        Variant(""),
        Variant("Gr\xC3\xBC\xC3\x9F\xE2\x9C\x93 \xFF"),
        Variant(std::string(40, 'x')),
        Variant::FromOleStr("\xC3\xA9t\xC3\xA9"),
    };
    for (const Variant& value : values) {
        for (const int item : {kText, kNumber, kBig}) {
            SCOPED_TRACE(Describe(value) + " into item " + std::to_string(item));
            // The first write fills an empty place, the second replaces a
            // value (a string's own text, too).
            ExpectTheSameOutcome(
                [&](TestDataController& dc) {
                    // If this write throws, the three after it are not run, and the comparison
                    // covers the error and the cells as they were.
                    dc.SetValue(0, item, value);
                    dc.SetValue(1, item, value);
                    // "3" reads both as a text and as a number, so it can stand between the two
                    // writes of the value in all three columns.
                    dc.SetValue(1, item, Variant("3"));
                    dc.SetValue(1, item, value);
                },
                true);
        }
    }
}

// Counts GetEditState, which a write asks only to tell a master.
template <bool Plain>
class EditStateProbe : public TestDataController {
public:
    EditStateProbe()
    {
        // Within the template the name means this instantiation, so only EditStateProbe<true> is
        // named and <false> stays on the general way.
        if (Plain) SetPlainCellWriteClass(typeid(EditStateProbe));
    }
    TcxDataControllerEditState GetEditState() const override
    {
        ++editStateAsked;
        return TestDataController::GetEditState();
    }
    mutable int editStateAsked = 0;
};

// Returns two counts: one write without a master, then two writes with one.
template <bool Plain>
std::vector<int> EditStatesAskedWithAndWithoutMaster()
{
    auto detail = MakeController<EditStateProbe<Plain>>();
    auto master = MakeMasterController(2);
    hostlib::TObject item;
    detail->editStateAsked = 0;
    detail->SetValue(1, kNumber, Variant(8));
    std::vector<int> asked{detail->editStateAsked};
    detail->SetMasterRelation(master->Relations().Add(&item), 0);
    detail->editStateAsked = 0;
    detail->SetValue(1, kNumber, Variant(9));
    detail->SetValue(2, kText, Variant("m"));
    asked.push_back(detail->editStateAsked);
    // item and master are declared after detail and so destroyed before it; the detail leaves the
    // relation while both still exist.
    detail->SetMasterRelation(nullptr, -1);
    return asked;
}

// {0, 2} means nothing is asked without a master and once for each of the two writes with one.
TEST(PlainCellWrite, AMasterIsToldAsByTheGeneralWay)
{
    EXPECT_EQ(EditStatesAskedWithAndWithoutMaster<false>(), (std::vector<int>{0, 2}));
    EXPECT_EQ(EditStatesAskedWithAndWithoutMaster<true>(), (std::vector<int>{0, 2}));
}

TEST(PlainCellWrite, OnlyOrdinaryCellsOfTheNamedClassTakeTheShortWay)
{
    auto probe = MakeController<ProbeController>();
    probe->dataChangedCalls = 0;
    probe->SetValue(1, kNumber, Variant(5));
    probe->SetValue(2, kText, Variant("x"));
    probe->WriteValue(0, kBig, Variant(7LL));
    EXPECT_EQ(probe->dataChangedCalls, 0);
    // The new-item record is no ordinary cell: its write makes the one DataChanged call and adds
    // the "data total -1 -1" that ends the list below. The field notices give the item before the
    // record, so "data field 0 2" is kText of record 2.
    probe->SetValue(probe->GetNewItemRecordIndex(), kText, Variant("n"));
    EXPECT_EQ(probe->dataChangedCalls, 1);
    // Unlocked, the short way delivers at once, as DataChanged would.
    EXPECT_EQ(probe->NoticesOf("data"),
              (std::vector<std::string>{"data field 1 1", "data field 0 2", "data field 2 0", "data total -1 -1"}));

    auto derived = MakeController<DerivedFromPlain>();
    derived->dataChangedCalls = 0;
    derived->SetValue(1, kNumber, Variant(5));
    derived->WriteValue(1, kNumber, Variant(6));
    EXPECT_EQ(derived->dataChangedCalls, 2);
}

} // namespace
