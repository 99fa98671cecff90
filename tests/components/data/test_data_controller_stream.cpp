// The "DataController1" stream and the smart-load operations.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "data_controller_fixture.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/streams.h"

using hostlib::TMemoryStream;
using hostlib::Variant;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Length-prefixed string as the stream stores it. Only the low length byte is filled and the other
// three stay zero, so the text must be shorter than 256 characters: "DataController1" becomes 15,
// 0, 0, 0 and its 15 characters.
Bytes Text(const std::string& text)
{
    Bytes bytes = {static_cast<std::uint8_t>(text.size()), 0, 0, 0};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Items String and Integer, record 0 = ("ab", 5), record 1 never written.
const Bytes kExample = Join({Text("DataController1"), {2, 0, 0, 0}, Text("TcxStringValueType"), Text("TcxIntegerValueType"),
                             {2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 5, 0, 0, 0, 1}});

class Stream : public ::testing::Test {
protected:
    // Three records ("x", 1), ("y", 2), ("z", 3) with rows 0 and 2 selected.
    void SetUp() override
    {
        dc->BeginUpdate();
        const std::vector<std::pair<const char*, int>> rows = {{"x", 1}, {"y", 2}, {"z", 3}};
        for (const auto& [t, n] : rows) {
            const int r = dc->AppendRecord();
            dc->SetValue(r, text, Variant(t));
            dc->SetValue(r, number, Variant(n));
        }
        dc->EndUpdate();
        dc->SetMultiSelect(true);
        dc->ChangeRowSelection(0, true);
        dc->ChangeRowSelection(2, true);
    }

    // One "text/number" string per record. A value never written displays as empty, so an
    // unwritten record reads "/".
    std::vector<std::string> Records()
    {
        std::vector<std::string> result;
        for (int r = 0; r < dc->GetRecordCount(); ++r)
            result.push_back(dc->GetDisplayText(r, text) + "/" + dc->GetDisplayText(r, number));
        return result;
    }

    // What a failed load must leave behind: the three records of SetUp and both selected rows.
    void ExpectUnchanged()
    {
        EXPECT_EQ(Records(), (std::vector<std::string>{"x/1", "y/2", "z/3"}));
        EXPECT_EQ(dc->GetSelectedCount(), 2);
        EXPECT_TRUE(dc->IsRowSelected(2));
    }

    // Must stay declared before `text` and `number`: members initialize in declaration order, and
    // both initializers add their column to this controller. String first, then Integer, is also
    // the order kExample needs in order to load.
    TestDataControllerPtr dc = MakeTestDataController();
    const int text = dc->AddColumn(TcxStringValueType::Class());
    const int number = dc->AddColumn(TcxIntegerValueType::Class());
};

// Loads the bytes through a fresh stream and turns the outcome into a string. An unexpected
// success gives "loaded", which matches no expected message; exceptions not derived from
// hostlib::Exception pass through and fail the test.
std::string MessageOf(TestDataController& dc, const Bytes& bytes)
{
    TMemoryStream stream(bytes);
    try {
        dc.LoadFromStream(stream);
    } catch (const hostlib::Exception& e) {
        return e.Message();
    }
    return "loaded";
}

} // namespace

TEST(DataControllerStream, WritesTheExampleBytes)
{
    auto dc = MakeTestDataController();
    const int text = dc->AddColumn(TcxStringValueType::Class());
    const int number = dc->AddColumn(TcxIntegerValueType::Class());
    // Creates both records without values. Record 1 stays that way, so it is saved as the single
    // closing byte 1, while record 0 is saved as a 0 followed by its values.
    dc->SetRecordCount(2);
    dc->SetValue(0, text, Variant("ab"));
    dc->SetValue(0, number, Variant(5));
    TMemoryStream stream;
    dc->SaveToStream(stream);
    EXPECT_EQ(stream.Bytes(), kExample);
}

// The load replaces everything: three records become two, and the selection of rows 0 and 2 is
// dropped.
TEST_F(Stream, ReadsTheExampleOverTheOldRecords)
{
    TMemoryStream stream(kExample);
    dc->LoadFromStream(stream);
    EXPECT_EQ(Records(), (std::vector<std::string>{"ab/5", "/"}));
    EXPECT_TRUE(dc->GetValue(1, number).IsNull());
    EXPECT_EQ(dc->GetSelectedCount(), 0);
    EXPECT_EQ(dc->GetRowCount(), 2);
}

TEST_F(Stream, RoundTripAndCounts)
{
    TMemoryStream saved;
    dc->SaveToStream(saved);
    const std::vector<int> counts = {0, 1, 3};
    for (const int count : counts) {
        SCOPED_TRACE(count);
        auto other = MakeTestDataController();
        other->AddColumn(TcxStringValueType::Class());
        other->AddColumn(TcxIntegerValueType::Class());
        // More records than any of the counts, so the load also has to remove the surplus.
        other->SetRecordCount(5);
        auto source = MakeTestDataController();
        source->AddColumn(TcxStringValueType::Class());
        source->AddColumn(TcxIntegerValueType::Class());
        TMemoryStream in(saved.Bytes());
        source->LoadFromStream(in);
        source->SetRecordCount(count);
        TMemoryStream out;
        source->SaveToStream(out);
        // Saving leaves the position at the end of the written bytes; without the rewind the load
        // would find nothing to read.
        out.SetPosition(0);
        other->LoadFromStream(out);
        EXPECT_EQ(other->GetRecordCount(), count);
        EXPECT_EQ(other->GetRowCount(), count);
        // The fixture's numbers are 1, 2, 3, so record r holds r + 1 in item 1.
        for (int r = 0; r < count; ++r) EXPECT_EQ(other->GetValue(r, 1).AsInteger(), r + 1);
    }
}

TEST_F(Stream, RefusesOtherStreamsBeforeAnyChange)
{
    auto swapped = MakeTestDataController();
    // Same signature and definition count as the fixture would write; only the order of the type
    // names differs.
    swapped->AddColumn(TcxIntegerValueType::Class());
    swapped->AddColumn(TcxStringValueType::Class());
    swapped->SetRecordCount(1);
    TMemoryStream other;
    swapped->SaveToStream(other);

    Bytes signature = kExample;
    // Skips the 4 length bytes and 14 characters to reach the final '1'.
    signature[4 + 14] = '2'; // "DataController2"
    Bytes count = kExample;
    // Index 19, just past the signature, is the low byte of the definition count: 2 becomes 3.
    count[4 + 15] = 3;
    Bytes typeName = kExample;
    // Index 30: 19 bytes of signature, 4 of definition count, 4 of name length, then the fourth
    // character of the name.
    typeName[4 + 15 + 4 + 4 + 3] = 'X'; // "TcxXtringValueType"
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // Header mismatches give the format message, streams that end early the read message. Dropping
    // 1 byte removes record 1's flag; dropping 4 leaves just the 5 of the integer's four bytes.
    // Both fail after record data has been read, so a load may not touch the old records until the
    // whole stream has been read.
    const std::vector<Case> cases = {
        {"items in the other order", other.Bytes(), cxSDataInvalidStreamFormat.Text},
        {"another signature", signature, cxSDataInvalidStreamFormat.Text},
        {"another definition count", count, cxSDataInvalidStreamFormat.Text},
        {"another type name", typeName, cxSDataInvalidStreamFormat.Text},
        {"cut after record 0", Bytes(kExample.begin(), kExample.end() - 1), cxSDataReadError.Text},
        {"cut inside record 0", Bytes(kExample.begin(), kExample.end() - 4), cxSDataReadError.Text},
        {"empty", {}, cxSDataReadError.Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the notices SetUp caused, so that the check below sees only those of the refused
        // load.
        dc->notices.clear();
        EXPECT_EQ(MessageOf(*dc, c.bytes), c.message);
        ExpectUnchanged();
        EXPECT_TRUE(dc->notices.empty());
    }
}

TEST_F(Stream, AHugeRecordCountFailsBeforeAllocating)
{
    // The largest count, a negative one, and a plausible one that is a single record more than the
    // bytes supply.
    const std::vector<std::int32_t> counts = {0x7FFFFFFF, -1, 3};
    for (const std::int32_t count : counts) {
        SCOPED_TRACE(count);
        // The last 18 bytes are the record count (4), record 0 (13) and record 1 (1), so what
        // remains ends after the type names.
        Bytes bytes(kExample.begin(), kExample.end() - 18);
        // Appends the count low byte first. The unsigned cast makes -1 four 0xFF bytes.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i)));
        // Two never-written records, one byte each.
        bytes.push_back(1);
        bytes.push_back(1);
        EXPECT_EQ(MessageOf(*dc, bytes), cxSDataReadError.Text);
        ExpectUnchanged();
    }
}

TEST(DataControllerStream, WritesInFieldOrder)
{
    auto dc = MakeTestDataController();
    dc->AddColumn(TcxIntegerValueType::Class());
    dc->AddColumn(TcxStringValueType::Class());
    // The items move; their value definitions keep the order they were
    // made in.
    dc->SwapItems(0, 1);
    dc->UpdateItemIndexes();
    dc->SetRecordCount(2);
    // After the swap item 0 is the String one. The bytes then equal kExample, so the stream
    // follows the items' order and not that of the value definitions; loading them back must use
    // the same order.
    dc->SetValue(0, 0, Variant("ab"));
    dc->SetValue(0, 1, Variant(5));
    TMemoryStream stream;
    dc->SaveToStream(stream);
    EXPECT_EQ(stream.Bytes(), kExample);
    stream.SetPosition(0);
    dc->LoadFromStream(stream);
    EXPECT_EQ(dc->GetDisplayText(0, 0), "ab");
    EXPECT_EQ(dc->GetValue(0, 1).AsInteger(), 5);
}

namespace {

// Turns smart loading on and logs each record index it is asked to read before handing the call to
// the base class.
class SmartLoadController : public TestDataController {
public:
    bool IsSmartLoad() const override { return true; }
    void DoReadRecord(int recordIndex) override
    {
        read.push_back(recordIndex);
        TestDataController::DoReadRecord(recordIndex);
    }
    std::vector<int> read;
};

} // namespace

TEST(DataControllerSmartLoad, AppendsAndDeletesSingleRecords)
{
    auto dc = hostlib::MakeObject<SmartLoadController>(static_cast<hostlib::TComponent*>(nullptr));
    const int item = dc->AddColumn(TcxStringValueType::Class());
    dc->BeginSmartLoad();
    EXPECT_EQ(dc->AppendRecord(), 0);
    dc->InsertRecord(0); // appends as well
    // Record 1 is the one InsertRecord(0) made. Had it gone in at 0, the indexes would still be 0
    // and 1, so the value checks below tell the two records apart.
    dc->SetValue(1, item, Variant("b"));
    dc->EndSmartLoad();
    // Each new record is read once, in order, by the time the smart load ends.
    EXPECT_EQ(dc->read, (std::vector<int>{0, 1}));
    EXPECT_EQ(dc->GetRowCount(), 2);
    EXPECT_TRUE(dc->GetValue(0, item).IsNull());
    EXPECT_FALSE(dc->InSmartLoadOperation());
    // Deleting record 0 moves "b" down from index 1 to 0.
    dc->DeleteInSmartLoad(0);
    EXPECT_EQ(dc->GetRecordCount(), 1);
    EXPECT_EQ(dc->GetDisplayText(0, item), "b");
}
