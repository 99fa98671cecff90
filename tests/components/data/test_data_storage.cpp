// Record storage: value definitions and their places, record IDs, internal
// records, the record stream form, comparisons and the lookup list.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "components/data/cxDataStorage.h"
#include "data_test_objects.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/streams.h"

using hostlib::TMemoryStream;
using hostlib::TObject;
using hostlib::Variant;
using StorageBytes = std::vector<std::uint8_t>;

namespace {

// The parameter is fixed at 32 bits, so a literal or an expression such as i * 10 reaches the
// Variant as a 32-bit integer, whatever the call site wrote.
Variant StorageInt(std::int32_t v)
{
    return Variant(v);
}

// Null gets a marker of its own because an empty string is a real value in these tests:
// Variant("") gives "", Null gives "<null>". A stored text that reads "<null>" would look the
// same, so no test should store one.
std::string Text(const Variant& v)
{
    return v.IsNull() ? "<null>" : hostlib::VarToStr(v);
}

// A storage with a string and an integer field filled in three records.
class FilledStorage : public ::testing::Test {
protected:
    // After this the records read row0/0, row1/10 and row2/20, and many expectations below rest on
    // these values. The two flags of Add are stored and text stored, in that order, so here both
    // fields are stored and neither keeps a display text of its own.
    void SetUp() override
    {
        name = storage.ValueDefs().Add(TcxStringValueType::Class(), true, false, nullptr);
        count = storage.ValueDefs().Add(TcxIntegerValueType::Class(), true, false, nullptr);
        for (int i = 0; i < 3; ++i) {
            const int r = storage.AppendRecord();
            storage.SetValue(r, name, Variant("row" + std::to_string(i)));
            storage.SetValue(r, count, StorageInt(i * 10));
        }
    }

    // Reads one field of the ordinary records, in record order and through GetValue, so a record
    // without a buffer shows up as "<null>". Internal records have negative indexes and are not
    // visited.
    std::vector<std::string> Column(TcxValueDef* def)
    {
        std::vector<std::string> values;
        for (int i = 0; i < storage.RecordCount(); ++i)
            values.push_back(Text(storage.GetValue(i, def)));
        return values;
    }

    TcxDataStorage storage;
    // Both pointers are set by SetUp. gtest builds a new fixture object for each test, so a test
    // may remove or change these definitions without touching its neighbours.
    TcxValueDef* name = nullptr;
    TcxValueDef* count = nullptr;
};

// Gives the stream form of a single record as plain bytes, which the tests compare with literal
// lists or feed back through ReadData.
StorageBytes WrittenRecord(TcxDataStorage& storage, int index)
{
    TMemoryStream stream;
    storage.WriteData(index, stream);
    return stream.Bytes();
}

} // namespace

TEST(DataStorageRecordIDs, StartAtOneResetWhenEmptiedNeverReused)
{
    TcxDataStorage storage;
    storage.ValueDefs().Add(TcxIntegerValueType::Class(), true, false, nullptr);
    storage.SetUseRecordID(true);
    struct Step {
        const char* what;
        std::function<void()> action;
        std::vector<int> ids;
    };
    // The steps share one storage, so each expected list follows from the step before. Deleting ID
    // 3 and appending gives 4, not 3 again; the insert at the front takes 5 and leaves 2 and 4
    // alone. Emptying the storage restarts at 1. The append then takes 2, and clearing without
    // removal hands the two records the next numbers, 3 and 4.
    const std::vector<Step> steps = {
        {"append three", [&] { storage.SetRecordCount(3); }, {1, 2, 3}},
        {"delete the last, append", [&] { storage.DeleteRecord(2); storage.AppendRecord(); }, {1, 2, 4}},
        {"delete the first", [&] { storage.DeleteRecord(0); }, {2, 4}},
        {"insert at the front", [&] { storage.InsertRecord(0); }, {5, 2, 4}},
        {"delete all, append", [&] { storage.SetRecordCount(0); storage.AppendRecord(); }, {1}},
        {"clear without removing renumbers", [&] { storage.AppendRecord(); storage.ClearRecords(false); }, {3, 4}},
        {"clear removing, append", [&] { storage.Clear(false); storage.AppendRecord(); }, {1}},
    };
    // The order of this loop matters: a step moved, added or dropped changes the IDs expected from
    // the steps after it.
    for (const auto& step : steps) {
        step.action();
        std::vector<int> ids;
        for (int i = 0; i < storage.RecordCount(); ++i)
            ids.push_back(storage.GetRecordID(i));
        EXPECT_EQ(ids, step.ids) << step.what;
    }
    // An ID set by hand is taken as given, with no regard to the numbers handed out so far.
    storage.SetRecordID(0, 42);
    EXPECT_EQ(storage.GetRecordID(0), 42);
}

TEST_F(FilledStorage, SwitchingRecordIDsOrStoredValuesOnlyDropsValues)
{
    struct Case {
        const char* name;
        std::function<void()> toggle;
    };
    // The cases run one after the other on the same storage. Record IDs are therefore already off
    // again when the last case restricts the storage to stored values.
    const std::vector<Case> cases = {
        {"record IDs on", [&] { storage.SetUseRecordID(true); }},
        {"record IDs off", [&] { storage.SetUseRecordID(false); }},
        {"stored values only on", [&] { storage.SetStoredValuesOnly(true); }},
    };
    for (const auto& c : cases) {
        // The switch before this one has dropped the buffers, so record 1 is written again.
        // Without this the second and third cases would start from empty records and pass even if
        // their switch dropped nothing.
        storage.SetValue(1, name, Variant("again"));
        c.toggle();
        EXPECT_EQ(storage.RecordCount(), 3) << c.name;
        EXPECT_EQ(Column(name), (std::vector<std::string>{"<null>", "<null>", "<null>"})) << c.name;
        EXPECT_EQ(Column(count), (std::vector<std::string>{"<null>", "<null>", "<null>"})) << c.name;
        // The buffer itself has to go, not just the values in it: a buffer laid out for the former
        // setting would not fit the new one.
        EXPECT_EQ(storage.RecordBuffers(1), nullptr) << c.name;
    }
    // No IDs were handed out while switching.
    storage.SetUseRecordID(true);
    // Turning IDs on gives existing records neither a buffer nor a number, so an ID that was not
    // assigned reads as 0.
    EXPECT_EQ(storage.RecordBuffers(0), nullptr);
    EXPECT_EQ(storage.GetRecordID(0), 0);
}

TEST_F(FilledStorage, AddingAndRemovingDefinitionsKeepsTheOtherValues)
{
    // A third definition changes the size of a record while records hold values, so the storage
    // has to carry row0 to row2 and 0 to 20 over into the new layout. The new field starts out
    // Null in each of them.
    TcxValueDef* extra = storage.ValueDefs().Add(TcxVariantValueType::Class(), true, true, nullptr);
    EXPECT_EQ(Column(name), (std::vector<std::string>{"row0", "row1", "row2"}));
    EXPECT_EQ(Column(count), (std::vector<std::string>{"0", "10", "20"}));
    EXPECT_EQ(Column(extra), (std::vector<std::string>{"<null>", "<null>", "<null>"}));
    // Record 2 gets both a value and a display text of its own. Removing name next shifts the
    // places behind it, and both parts must arrive at the new position together.
    storage.SetValue(2, extra, Variant("x"));
    storage.SetDisplayText(2, extra, "shown");

    storage.ValueDefs().Remove(name);
    EXPECT_EQ(storage.ValueDefs().Count(), 2);
    EXPECT_EQ(Column(count), (std::vector<std::string>{"0", "10", "20"}));
    EXPECT_EQ(Column(extra), (std::vector<std::string>{"<null>", "<null>", "x"}));
    EXPECT_EQ(storage.GetDisplayText(2, extra), "shown");

    storage.ValueDefs().Remove(extra);
    EXPECT_EQ(Column(count), (std::vector<std::string>{"0", "10", "20"}));
    // One stored definition is left, so the records still need their buffers; compare the checks
    // after count is removed as well.
    EXPECT_NE(storage.RecordBuffers(0), nullptr);

    // The last stored definition takes every buffer with it.
    storage.ValueDefs().Remove(count);
    EXPECT_EQ(storage.RecordCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(storage.RecordBuffers(i), nullptr);
    // Each definition has a counterpart in the internal list, which must go along when the
    // definition is removed.
    EXPECT_EQ(storage.InternalValueDefs().Count(), 0);
}

TEST_F(FilledStorage, ChangingADefinitionResetsOnlyItsOwnValues)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> countAfter;
    };
    // The changes add up: count first gains stored texts, then becomes a Float, then is no longer
    // stored. The last one keeps the values because this storage was not switched to stored values
    // only; the next test shows the other setting.
    const std::vector<Case> cases = {
        {"text stored on", [&] { count->SetTextStored(true); }, {"<null>", "<null>", "<null>"}},
        {"value type to Float", [&] { count->SetValueTypeClass(TcxFloatValueType::Class()); }, {"<null>", "<null>", "<null>"}},
        {"not stored, but every value is kept", [&] { count->SetStored(false); }, {"0", "10", "20"}},
    };
    for (const auto& c : cases) {
        // Each change starts from 0, 10 and 20 again. After a reset the column would otherwise be
        // Null already, and the next case could not tell a reset from values left alone.
        for (int i = 0; i < 3; ++i)
            storage.SetValue(i, count, StorageInt(i * 10));
        c.change();
        EXPECT_EQ(Column(count), c.countAfter) << c.name;
        EXPECT_EQ(Column(name), (std::vector<std::string>{"row0", "row1", "row2"})) << c.name;
    }
    // The internal mirror follows type and text flag.
    TcxValueDef* mirror = storage.InternalValueDefs().FindByLinkObject(count);
    // An ASSERT, since the lines below dereference the mirror.
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->ValueTypeClass(), TcxFloatValueType::Class());
    EXPECT_TRUE(mirror->TextStored());
    // The mirror stays stored although count is not: the stored flag belongs to the ordinary
    // definition and is not passed on to the internal one.
    EXPECT_TRUE(mirror->Stored());
}

TEST_F(FilledStorage, StoredValuesOnlyGivesUnstoredDefinitionsNoPlace)
{
    // The flag alone takes nothing away. It is the switch on the next line that removes the place
    // of an unstored definition, which then shows as a buffer size of 0.
    count->SetStored(false);
    storage.SetStoredValuesOnly(true);
    EXPECT_EQ(count->BufferSize(), 0);
    storage.SetValue(0, name, Variant("kept"));
    // Writing to a definition without a place is no error: the value is dropped and reads back as
    // Null. The bytes written for the record likewise end with the text "kept" and hold nothing
    // for count.
    storage.SetValue(0, count, StorageInt(5));
    EXPECT_EQ(Text(storage.GetValue(0, name)), "kept");
    EXPECT_TRUE(storage.GetValue(0, count).IsNull());
    EXPECT_EQ(WrittenRecord(storage, 0), (StorageBytes{0x00, 0x00, 0x04, 0, 0, 0, 'k', 'e', 'p', 't'}));
    // Internal records still hold it.
    const int internal = storage.AddInternalRecord();
    storage.SetValue(internal, count, StorageInt(5));
    EXPECT_EQ(Text(storage.GetValue(internal, count)), "5");
}

TEST(DataStorageInternalRecords, SlotsAreReusedAndMirrorTheLayout)
{
    TcxDataStorage storage;
    TcxValueDef* def = storage.ValueDefs().Add(TcxStringValueType::Class(), false, true, nullptr);
    int cleared = 0;
    // The handler counts how often the storage announces that its internal records are cleared,
    // and checks that the storage passes itself as the sender.
    storage.OnClearInternalRecords = hostlib::TNotifyEvent::FromFunction([&](hostlib::TObject* sender) {
        EXPECT_EQ(sender, &storage);
        ++cleared;
    });
    // Internal records are numbered downwards from -1, so they cannot collide with ordinary
    // indexes, which start at 0. Once -1 is deleted the next request gets -1 back, and the one
    // after it gets the new number -3, because -2 is still in use.
    EXPECT_EQ(storage.AddInternalRecord(), -1);
    EXPECT_EQ(storage.AddInternalRecord(), -2);
    storage.DeleteInternalRecord(-1);
    EXPECT_EQ(storage.AddInternalRecord(), -1);
    EXPECT_EQ(storage.AddInternalRecord(), -3);

    // The value and its display text differ in case, so a read that mixed up the two would be
    // noticed.
    storage.SetValue(-2, def, Variant("edit"));
    storage.SetDisplayText(-2, def, "Edit");
    EXPECT_EQ(Text(storage.GetValue(-2, def)), "edit");
    EXPECT_EQ(storage.GetDisplayText(-2, def), "Edit");
    TcxValueDef* mirror = storage.InternalValueDefs().FindByLinkObject(def);
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->ClassName(), "TcxInternalValueDef");
    EXPECT_EQ(def->ClassName(), "TcxValueDef");
    EXPECT_EQ(storage.ClassName(), "TcxDataStorage");
    EXPECT_EQ(mirror->LinkObject(), def->LinkObject());
    // An internal record can be read through either definition, the ordinary one or its mirror,
    // and gives the same value.
    EXPECT_EQ(Text(storage.GetValue(-2, mirror)), "edit");
    // The internal layout does not fit ordinary records.
    storage.AppendRecord();
    EXPECT_TRUE(storage.GetValue(0, mirror).IsNull());

    // An ordinary and an internal record compare through the mirror.
    storage.SetValue(0, def, Variant("edit"));
    // Both records hold "edit" but in different layouts, so the comparison has to find the place
    // separately for each side.
    EXPECT_EQ(storage.CompareRecords(0, -2, def), 0);

    // With true, Clear leaves the internal records and their values alone and raises no event.
    // With false it removes them, raises the event once, and the numbering starts again at -1.
    storage.Clear(true);
    EXPECT_EQ(Text(storage.GetValue(-2, def)), "edit");
    EXPECT_EQ(cleared, 0);
    storage.Clear(false);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(storage.InternalRecordCount(), 0);
    EXPECT_EQ(storage.AddInternalRecord(), -1);
}

TEST(DataStorageStream, RecordBytes)
{
    struct Case {
        const char* name;
        bool useRecordID;
        std::function<void(TcxDataStorage&)> fill;
        StorageBytes expected;
    };
    // The first case needs no value at all, as an appended record has no buffer until something is
    // written to it. In the record ID case the 7 and the 5 each take four bytes, low byte first. A
    // Null value contributes no value bytes, but its stored text still follows.
    const std::vector<Case> cases = {
        {"a record without a buffer", false,
         [](TcxDataStorage& s) {
             s.ValueDefs().Add(TcxIntegerValueType::Class(), true, false, nullptr);
             s.AppendRecord();
         },
         {0x01}},
        {"record ID 7 and Integer 5", true,
         [](TcxDataStorage& s) {
             TcxValueDef* d = s.ValueDefs().Add(TcxIntegerValueType::Class(), true, false, nullptr);
             s.AppendRecord();
             s.SetRecordID(0, 7);
             s.SetValue(0, d, StorageInt(5));
         },
         {0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"a Null value with its stored text", false,
         [](TcxDataStorage& s) {
             TcxValueDef* d = s.ValueDefs().Add(TcxIntegerValueType::Class(), true, true, nullptr);
             s.AppendRecord();
             s.SetDisplayText(0, d, "n/a");
         },
         {0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 'n', '/', 'a'}},
        {"two fields in list order", false,
         [](TcxDataStorage& s) {
             TcxValueDef* a = s.ValueDefs().Add(TcxBooleanValueType::Class(), true, false, nullptr);
             TcxValueDef* b = s.ValueDefs().Add(TcxStringValueType::Class(), true, false, nullptr);
             s.AppendRecord();
             s.SetValue(0, a, Variant(true));
             s.SetValue(0, b, Variant("z"));
         },
         {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 'z'}},
    };
    for (const auto& c : cases) {
        TcxDataStorage storage;
        // IDs must be switched on before the records are filled, because the switch drops existing
        // values.
        storage.SetUseRecordID(c.useRecordID);
        c.fill(storage);
        const StorageBytes written = WrittenRecord(storage, 0);
        EXPECT_EQ(written, c.expected) << c.name;

        // Read into a second storage of the same shape: the same bytes again.
        TcxDataStorage copy;
        copy.SetUseRecordID(c.useRecordID);
        // The copy needs the same value types and the same two flags in the same order, since both
        // storages have to agree on what follows what in the bytes.
        for (int i = 0; i < storage.ValueDefs().Count(); ++i) {
            TcxValueDef* d = storage.ValueDefs().Items(i);
            copy.ValueDefs().Add(d->ValueTypeClass(), d->Stored(), d->TextStored(), nullptr);
        }
        // ReadData fills a record that exists and does not add one, so the copy needs its record
        // first.
        copy.AppendRecord();
        TMemoryStream stream(written);
        copy.ReadData(0, stream);
        EXPECT_EQ(WrittenRecord(copy, 0), c.expected) << c.name;
    }
}

TEST_F(FilledStorage, ReadingStreamsIntoExistingRecords)
{
    // A no-buffer record frees what was there.
    TMemoryStream none(StorageBytes{0x01});
    // Record 1 held row1 and 10 before this, so the check fails if the old buffer were merely left
    // in place.
    storage.ReadData(1, none);
    EXPECT_EQ(storage.RecordBuffers(1), nullptr);
    EXPECT_TRUE(storage.GetValue(1, name).IsNull());

    // A truncated record keeps what was read before the error.
    TMemoryStream truncated(StorageBytes{0x00, 0x00, 0x03, 0, 0, 0, 'n', 'e', 'w', 0x00, 0x07});
    // The stream holds the complete name "new" and then a single byte of the four that the integer
    // needs. The name has been replaced by the time the read fails, while count keeps its former 0
    // and does not become 7.
    EXPECT_THROW(storage.ReadData(0, truncated), hostlib::EReadError);
    EXPECT_EQ(Text(storage.GetValue(0, name)), "new");
    EXPECT_EQ(Text(storage.GetValue(0, count)), "0");

    // A hostile string length fails before anything is allocated.
    TMemoryStream hostile(StorageBytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F});
    // The length reads as 0x7FFFFFFF, which is 2147483647, and no text bytes follow it. The read
    // must fail and leave the name that the record already had.
    EXPECT_THROW(storage.ReadData(2, hostile), hostlib::EReadError);
    EXPECT_EQ(Text(storage.GetValue(2, name)), "row2");
}

TEST_F(FilledStorage, StreamingOrderReplacesListOrder)
{
    // The comparator works like a three-way compare. For count against name it gives 0 - 1 = -1,
    // so count comes first; two equal arguments give 0.
    storage.BeginStreaming([&](const TcxValueDef* a, const TcxValueDef* b) {
        // Integer field first.
        return (a == count ? 0 : 1) - (b == count ? 0 : 1);
    });
    // The order applies to the definition list itself, not just to the bytes, so indexes into
    // ValueDefs mean something else until EndStreaming restores the former order.
    EXPECT_EQ(storage.ValueDefs().Items(0), count);
    EXPECT_EQ(WrittenRecord(storage, 1), (StorageBytes{0x00, 0x00, 10, 0, 0, 0, 0x00, 0x04, 0, 0, 0, 'r', 'o', 'w', '1'}));
    storage.EndStreaming();
    EXPECT_EQ(storage.ValueDefs().Items(0), name);
}

TEST_F(FilledStorage, ValuesDisplayTextsAndFailedConversions)
{
    struct Case {
        const char* name;
        Variant before;
        Variant set;
        bool raises;
        std::string after;
    };
    // A refused value must leave the place exactly as it was, whether that was 5 or Null. The text
    // "12" shows that a text is accepted when it converts, and 1e20 is a number that is far
    // outside the range of a 32-bit integer.
    const std::vector<Case> cases = {
        {"text converts", StorageInt(1), Variant("12"), false, "12"},
        {"Null clears", StorageInt(1), Variant::Null(), false, "<null>"},
        {"x into a value is refused", StorageInt(5), Variant("x"), true, "5"},
        {"x into Null is refused and stays Null", Variant::Null(), Variant("x"), true, "<null>"},
        {"overflow is refused", StorageInt(5), Variant(1e20), true, "5"},
    };
    for (const auto& c : cases) {
        // Each case writes its own starting value, so the result does not depend on the case
        // before.
        storage.SetValue(0, count, c.before);
        if (c.raises)
            EXPECT_THROW(storage.SetValue(0, count, c.set), hostlib::EVariantError) << c.name;
        else
            storage.SetValue(0, count, c.set);
        EXPECT_EQ(Text(storage.GetValue(0, count)), c.after) << c.name;
        // The definition stores no texts, so the display text is derived from the value: 12 reads
        // "12", and Null reads as an empty text.
        EXPECT_EQ(storage.GetDisplayText(0, count), c.after == "<null>" ? "" : c.after) << c.name;
    }
    // Texts are only kept where the definition stores them.
    storage.SetDisplayText(1, count, "ignored");
    // The text written above is dropped without an error, and reading falls back to the value 10.
    // Record 3, read on the next line, lies one past the last record and raises.
    EXPECT_EQ(storage.GetDisplayText(1, count), "10");
    EXPECT_THROW(storage.GetValue(3, count), hostlib::EListError);

    // Buffers handed in must fit the layout.
    const int size = storage.ValueDefs().RecordSize();
    // A single byte too many is refused before the record is touched, so row0 is still there. A
    // buffer of the right size filled with zeros is accepted and reads as Null, and an empty
    // vector takes the buffer away altogether.
    EXPECT_THROW(storage.SetRecordBuffers(0, std::vector<std::uint8_t>(static_cast<std::size_t>(size) + 1, 0)),
                 hostlib::EInvalidOperation);
    EXPECT_EQ(storage.GetDisplayText(0, name), "row0");
    storage.SetRecordBuffers(0, std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0));
    EXPECT_TRUE(storage.GetValue(0, name).IsNull());
    storage.SetRecordBuffers(0, {});
    EXPECT_EQ(storage.RecordBuffers(0), nullptr);
    // Negative indexes are valid for internal records that exist. None has been added here, so -1
    // raises just like an index past the end.
    EXPECT_THROW(storage.GetValue(-1, count), hostlib::EListError);
}

TEST_F(FilledStorage, TextReaderReadsWhatGetDisplayTextGives)
{
    // The three added definitions cover the ways a text can come about: a stored text that differs
    // from the value, a wide string with a character of several bytes, and a definition that is
    // not stored.
    TcxValueDef* shown = storage.ValueDefs().Add(TcxIntegerValueType::Class(), true, true, nullptr);
    TcxValueDef* wide = storage.ValueDefs().Add(TcxWideStringValueType::Class(), true, false, nullptr);
    TcxValueDef* loose = storage.ValueDefs().Add(TcxStringValueType::Class(), false, false, nullptr);
    storage.SetValue(1, name, Variant::Null());
    storage.SetValue(0, shown, StorageInt(7));
    storage.SetDisplayText(0, shown, "seven");
    storage.SetValue(2, wide, Variant("w\xC3\xAF" "de"));
    storage.SetValue(2, loose, Variant("loose"));
    // This record has its buffer removed explicitly, so the reader also meets a record with
    // nothing to read from. It becomes record 3, which the loop below visits.
    storage.SetRecordBuffers(storage.AppendRecord(), {});
    const int internal = storage.AddInternalRecord();
    storage.SetValue(internal, name, Variant("Edit"));
    TcxValueDef* mirror = storage.InternalValueDefs().FindByLinkObject(name);
    const auto expectSameTexts = [&](const char* when) {
        // The mirror is read on ordinary records too, where it does not fit. The reader has to
        // agree with GetDisplayText there as well, not just on the matching pairs.
        for (TcxValueDef* def : {name, count, shown, wide, loose, mirror}) {
            // One reader serves several records of its definition. It is built anew on each pass,
            // so the second pass does not use a reader made for the layout before the switch.
            const TcxDisplayTextReader reader(storage, def);
            for (const int r : {0, 1, 2, 3, internal}) {
                std::string scratch;
                EXPECT_EQ(reader.Read(r, scratch), storage.GetDisplayText(r, def))
                    << when << ": definition " << storage.ValueDefs().IndexOf(def) << ", record " << r;
            }
        }
    };
    expectSameTexts("every value stored");
    // Texts held as shown are read in place.
    std::string scratch;
    // An untouched scratch string is the proof that both texts were read without a copy; the check
    // below would fail if either call had filled it.
    EXPECT_EQ(TcxDisplayTextReader(storage, name).Read(0, scratch), "row0");
    EXPECT_EQ(TcxDisplayTextReader(storage, shown).Read(0, scratch), "seven");
    EXPECT_TRUE(scratch.empty());

    storage.SetStoredValuesOnly(true);
    // The definition loose is not stored and has lost its place, so this value is dropped. Both
    // ways of reading must agree on that too.
    storage.SetValue(2, loose, Variant("gone"));
    expectSameTexts("stored values only");
}

TEST_F(FilledStorage, CompareRecordsAndCompareInfo)
{
    // Two kinds of missing value are needed: this record has no buffer at all, while the next has
    // one, thanks to its name, but holds Null in count. They order as no buffer, then Null, then
    // values.
    const int noBuffer = storage.AppendRecord();
    const int nullValue = storage.AppendRecord();
    storage.SetValue(nullValue, count, Variant::Null());
    storage.SetValue(nullValue, name, Variant("n"));
    struct Case {
        const char* name;
        int a;
        int b;
        int expected;
    };
    const std::vector<Case> cases = {
        {"no buffers equal", noBuffer, noBuffer, 0},
        {"no buffer first", noBuffer, nullValue, -1},
        {"a buffer after none", nullValue, noBuffer, 1},
        {"Null before a value", nullValue, 0, -1},
        {"by value", 2, 1, 1},
        {"equal values", 1, 1, 0},
    };
    for (const auto& c : cases) {
        const int r = storage.CompareRecords(c.a, c.b, count);
        // The size of the result carries no meaning, so it is reduced to its sign first; a result
        // of 10 counts as 1.
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.name;
    }
    const void* prepared = nullptr;
    // True means there is no value to compare, be it Null or a missing buffer. False means that
    // prepared points to the value, so the check on name must be an ASSERT before the pointer is
    // used.
    EXPECT_TRUE(storage.GetCompareInfo(nullValue, count, prepared));
    EXPECT_TRUE(storage.GetCompareInfo(noBuffer, count, prepared));
    ASSERT_FALSE(storage.GetCompareInfo(0, name, prepared));
    EXPECT_EQ(*static_cast<const std::string*>(prepared), "row0");
}

namespace {

class TableReader : public TcxValueDefReader {
public:
    std::string GetDisplayText(TcxValueDef*) override { return "text"; }
    // The "7" is a text on purpose: it has to be converted on its way into the integer fields. The
    // skipped definition gets a value of its own, so the test can tell whether it was read.
    Variant GetValue(TcxValueDef* def) override { return def == skipped ? Variant("no") : Variant("7"); }
    bool IsInternal(TcxValueDef* def) override { return def == skipped; }
    TcxValueDef* skipped = nullptr;
};

} // namespace

TEST_F(FilledStorage, ReadRecordFillsFromAReader)
{
    TcxValueDef* texted = storage.ValueDefs().Add(TcxIntegerValueType::Class(), true, true, nullptr);
    TableReader reader;
    reader.skipped = name;
    const int r = storage.AppendRecord();
    // With true, definitions that the reader reports as internal are passed over, so name stays
    // Null although the reader has "no" for it. The second call passes false and fills it.
    storage.ReadRecord(r, reader, true);
    EXPECT_TRUE(storage.GetValue(r, name).IsNull());
    EXPECT_EQ(Text(storage.GetValue(r, count)), "7");
    EXPECT_EQ(storage.GetDisplayText(r, texted), "text");

    storage.ReadRecord(r, reader, false);
    EXPECT_EQ(Text(storage.GetValue(r, name)), "no");

    // The base reader gives neutral answers: Null, an empty text and not internal. A subclass can
    // override just what it needs.
    TcxValueDefReader base;
    EXPECT_TRUE(base.GetValue(name).IsNull());
    EXPECT_EQ(base.GetDisplayText(name), "");
    EXPECT_FALSE(base.IsInternal(name));

    std::vector<TcxValueDef*> visited;
    // The callback takes over the transfer for each definition in list order and receives both
    // record indexes and the reader. The skipped definition is visited too, so leaving it out
    // would be up to the callback.
    storage.ReadRecordFrom(0, r, reader, [&](TcxValueDef* def, int from, int to, TcxValueDefReader* rd) {
        EXPECT_EQ(from, 0);
        EXPECT_EQ(to, r);
        EXPECT_EQ(rd, &reader);
        visited.push_back(def);
    });
    EXPECT_EQ(visited, (std::vector<TcxValueDef*>{name, count, texted}));
}

TEST(DataLookupList, FindGivesTheIndexOrTheInsertionPoint)
{
    TcxLookupList list;
    int index = -1;
    // In an empty list a key is not found, and its insertion point is 0.
    EXPECT_FALSE(list.Find(StorageInt(4), index));
    EXPECT_EQ(index, 0);
    for (int key : {1, 3, 5}) {
        // The failed Find supplies the index for Insert, which is what keeps the keys sorted.
        // Inserting anywhere else would spoil later searches.
        ASSERT_FALSE(list.Find(StorageInt(key), index));
        list.Insert(index, StorageInt(key), "k" + std::to_string(key));
    }
    struct Case {
        Variant key;
        bool found;
        int index;
    };
    // With the keys 1, 3 and 5, a search for 4 gives index 2, where it would go between 3 and 5,
    // and 9 gives 3, the end. Null orders before the numbers, and the text "5" finds the number 5.
    const std::vector<Case> cases = {
        {StorageInt(4), false, 2}, {StorageInt(3), true, 1}, {StorageInt(0), false, 0}, {StorageInt(9), false, 3},
        {Variant::Null(), false, 0}, {Variant("5"), true, 2}, {StorageInt(5), true, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.Find(c.key, index), c.found) << Text(c.key);
        EXPECT_EQ(index, c.index) << Text(c.key);
    }
    EXPECT_EQ(list.Items(1).DisplayText, "k3");
    // Three entries allow insertion up to index 3, so 5 is refused instead of leaving a gap.
    EXPECT_THROW(list.Insert(5, StorageInt(9), "x"), hostlib::EListError);
    EXPECT_THROW(list.Items(3), hostlib::EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}


TEST(DataStorageOwnership, HeapValuesAreFreedWithTheirRecords)
{
    // The counter is declared outside the inner block because the last objects are destroyed
    // together with the storage and still count then.
    int destroyed = 0;
    {
        TcxDataStorage storage;
        TcxValueDef* objects = storage.ValueDefs().Add(TcxObjectValueType::Class(), true, true, nullptr);
        storage.ValueDefs().Add(TcxVariantValueType::Class(), true, true, nullptr);
        storage.SetRecordCount(4);
        for (int i = 0; i < 4; ++i) {
            // The storage takes over the new object; nothing in the test deletes it. A lost object
            // leaves the counter too low, and one freed twice raises it too far.
            storage.SetValue(i, objects, AddressOf(new CountedObject(destroyed)));
            storage.SetDisplayText(i, objects, "object");
        }
        storage.SetValue(storage.AddInternalRecord(), objects, AddressOf(new CountedObject(destroyed)));
        // Five objects exist, four in records and one in the internal record. Deleting a record
        // frees the first and overwriting with Null the second. Cutting back to one record drops
        // two, but one of them is the record just set to Null, so the count rises by one, to 3.
        storage.DeleteRecord(0);
        EXPECT_EQ(destroyed, 1);
        storage.SetValue(1, objects, Variant::Null());
        EXPECT_EQ(destroyed, 2);
        storage.SetRecordCount(1);
        EXPECT_EQ(destroyed, 3);
    }
    // The last record and the internal one go with the storage.
    EXPECT_EQ(destroyed, 5);
}

namespace {

class WatchedStorage : public TcxDataStorage {
public:
    // The override does not call the base method, so whatever the storage does on a change does
    // not happen here. The test writes no record values and looks at definitions only.
    void ValueDefsChanged(TcxValueDef* valueDef, bool resyncNeeded) override
    {
        changes.push_back({valueDef, resyncNeeded});
    }
    std::vector<std::pair<TcxValueDef*, bool>> changes;
};

} // namespace

TEST(DataStorageDefinitions, SettersAnnounceOnlyRealChanges)
{
    WatchedStorage storage;
    TcxValueDef* def = storage.ValueDefs().Add(TcxIntegerValueType::Class(), true, false, nullptr);
    TcxValueDef* mirror = storage.InternalValueDefs().FindByLinkObject(def);
    // Announcements made while the definition was added are not of interest, so the list starts
    // empty for the setters.
    storage.changes.clear();
    // Each setter gets the value that the definition already has. A null value type is ignored as
    // well and does not clear the type.
    def->SetStored(true);
    def->SetTextStored(false);
    def->SetValueTypeClass(TcxIntegerValueType::Class());
    def->SetValueTypeClass(nullptr);
    EXPECT_TRUE(storage.changes.empty());

    // The expected list has five entries: one for the stored flag, which needs no resync, and two
    // each for the text flag and the value type, where the mirror and the definition both report a
    // resync.
    def->SetStored(false);
    def->SetTextStored(true);
    def->SetValueTypeClass(TcxStringValueType::Class());
    using Change = std::pair<TcxValueDef*, bool>;
    // Stored concerns only the ordinary definition; the mirror follows the
    // text flag and the value type, announcing its change first.
    EXPECT_EQ(storage.changes, (std::vector<Change>{{def, false}, {mirror, true}, {def, true}, {mirror, true}, {def, true}}));

    // Assign copies the two flags.
    TcxValueDef* other = storage.ValueDefs().Add(TcxIntegerValueType::Class(), true, false, nullptr);
    other->Assign(*def);
    EXPECT_FALSE(other->Stored());
    EXPECT_TRUE(other->TextStored());
    // Both definitions now carry the same two flags, so the different answers here do not come
    // from those flags.
    EXPECT_FALSE(other->IsNeedConversion());
    EXPECT_TRUE(def->IsNeedConversion());
}

namespace {

// Texts around what a place holds itself (15 bytes): every length up to 40
// bytes, and characters of several bytes on both sides of the limit.
std::vector<std::string> TextsAcrossTheInlineLimit()
{
    std::vector<std::string> texts;
    // The letter changes with the length, so a longer text is not automatically the greater one.
    // After 26 lengths the letters repeat: length 1 is "b" and length 27 is 27 times "b", which
    // gives pairs where one text is the beginning of the other.
    for (std::size_t n = 0; n <= 40; ++n)
        texts.push_back(std::string(n, static_cast<char>('a' + n % 26)));
    texts.push_back("\xC3\xA4" + std::string(13, 'x'));   // 15 bytes
    // The two bytes of the last character are the 15th and the 16th, so the character itself lies
    // across the limit; cutting at 15 bytes would split it.
    texts.push_back(std::string(14, 'x') + "\xC3\xA4");   // 16 bytes
    texts.push_back("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99"); // five characters, 15 bytes
    texts.push_back("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"); // four characters, 16 bytes
    return texts;
}

// Comparison functions promise a sign, not a particular number, so results are brought to -1, 0 or
// 1 before they are compared.
int SignOf(int c)
{
    return (c > 0) - (c < 0);
}

} // namespace

TEST(DataStorageTexts, EveryLengthReadsBackComparesAndStreamsAsItWasWritten)
{
    TcxDataStorage storage;
    TcxValueDef* name = storage.ValueDefs().Add(TcxStringValueType::Class(), true, false, nullptr);
    TcxValueDef* wide = storage.ValueDefs().Add(TcxWideStringValueType::Class(), true, false, nullptr);
    TcxDataStorage copy;
    copy.ValueDefs().Add(TcxStringValueType::Class(), true, false, nullptr);
    copy.ValueDefs().Add(TcxWideStringValueType::Class(), true, false, nullptr);
    const std::vector<std::string> texts = TextsAcrossTheInlineLimit();
    for (const std::string& text : texts) {
        const int r = storage.AppendRecord();
        storage.SetValue(r, name, Variant(text));
        storage.SetValue(r, wide, Variant(text));
    }
    // The records must exist before ReadData can fill them in the loop.
    copy.SetRecordCount(storage.RecordCount());
    std::vector<std::string> keys;
    for (int r = 0; r < storage.RecordCount(); ++r) {
        // Records were appended in the order of the list, so record r holds texts[r]. The pairwise
        // comparisons below rely on the same match.
        const std::string& text = texts[static_cast<std::size_t>(r)];
        const std::string what = std::to_string(text.size()) + " bytes: " + text;
        // Both fields hold the same text but must keep their own variant type, one as a plain
        // string and the other as a wide one.
        EXPECT_EQ(storage.GetValue(r, name).VarType(), hostlib::varString) << what;
        EXPECT_EQ(storage.GetValue(r, name).AsString(), text) << what;
        EXPECT_EQ(storage.GetValue(r, wide).VarType(), hostlib::varOleStr) << what;
        EXPECT_EQ(storage.GetValue(r, wide).AsString(), text) << what;
        EXPECT_EQ(storage.GetDisplayText(r, name), text) << what;
        std::string scratch;
        EXPECT_EQ(TcxDisplayTextReader(storage, name).Read(r, scratch), text) << what;
        std::string_view view;
        ASSERT_TRUE(storage.ReadStringValue(r, name, view));
        EXPECT_EQ(view, text) << what;
        TMemoryStream stream(WrittenRecord(storage, r));
        copy.ReadData(r, stream);
        EXPECT_EQ(WrittenRecord(copy, r), WrittenRecord(storage, r)) << what;
        // AppendSortKey adds to what the string already holds, so each record starts with an empty
        // key.
        std::string key;
        ASSERT_TRUE(storage.AppendSortKey(r, name, key));
        keys.push_back(key);
    }
    // Compares each text with each other one, in both directions and with itself. The sort keys,
    // compared as plain bytes, have to give the same order as the records. A failed ASSERT in here
    // leaves the lambda but not the test around it.
    const auto expectOrderOfTheTexts = [&](const char* when) {
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = 0; j < texts.size(); ++j) {
                const int expected = SignOf(texts[i].compare(texts[j]));
                for (TcxValueDef* def : {name, wide})
                    ASSERT_EQ(SignOf(storage.CompareRecords(static_cast<int>(i), static_cast<int>(j), def)), expected)
                        << when << ": " << texts[i] << " against " << texts[j];
                ASSERT_EQ(SignOf(keys[i].compare(keys[j])), expected) << texts[i] << " against " << texts[j];
            }
    };
    expectOrderOfTheTexts("in place");
    // The prepared value is a string holding the text, for a short text a
    // copy: the record reads and orders the same afterwards.
    for (int r = 0; r < storage.RecordCount(); ++r) {
        const void* prepared = nullptr;
        ASSERT_FALSE(storage.GetCompareInfo(r, name, prepared));
        EXPECT_EQ(*static_cast<const std::string*>(prepared), texts[static_cast<std::size_t>(r)]);
        EXPECT_EQ(storage.GetValue(r, name).AsString(), texts[static_cast<std::size_t>(r)]);
    }
    expectOrderOfTheTexts("prepared");
}

TEST(DataStorageTexts, RewritingAPlaceKeepsOnlyTheLastValue)
{
    TcxDataStorage storage;
    TcxValueDef* name = storage.ValueDefs().Add(TcxStringValueType::Class(), true, false, nullptr);
    const int r = storage.AppendRecord();
    // Both texts are longer than the 15 bytes that a place holds, and they differ in length, so
    // one long text also replaces another of a different size.
    const std::string longText(40, 'L');
    const std::string longer(90, 'M');
    // Each write over the one before: heap to place, place to heap, heap to
    // a longer heap string, to Null and back; the sanitizer build sees any
    // string lost or freed twice.
    const std::vector<Variant> writes = {Variant("short"), Variant(longText), Variant(longer), Variant(""),
                                         Variant(longText), Variant::Null(), Variant(longer), Variant("x"),
                                         Variant(12345), Variant(longText)};
    // Comparing through Text keeps the empty string apart from Null, and it also gives the number
    // 12345 the form in which the string field returns it.
    for (const Variant& value : writes) {
        storage.SetValue(r, name, value);
        EXPECT_EQ(Text(storage.GetValue(r, name)), Text(value));
    }
    // A value assigned to itself.
    storage.SetValue(r, name, storage.GetValue(r, name));
    // The long text was the last value in the list, so the assignment to itself ran on a text too
    // long for the place; the two lines below repeat it with a short one.
    EXPECT_EQ(Text(storage.GetValue(r, name)), longText);
    storage.SetValue(r, name, Variant("tiny"));
    storage.SetValue(r, name, storage.GetValue(r, name));
    EXPECT_EQ(Text(storage.GetValue(r, name)), "tiny");
}

namespace {

// The template takes the address of this name as an argument, which calls for an object with
// static storage duration; a string literal could not be passed there.
inline constexpr const char* kCaseBlindName = "TcxCaseBlindValueType";

// A string type that orders texts without regard to case: its places are
// the string type's, its comparisons go through prepared values.
class TcxCaseBlindValueType : public TcxValueTypeOf<TcxCaseBlindValueType, TcxStringValueType, &kCaseBlindName> {
public:
    // The arguments point to prepared strings and not to raw places, and a null pointer stands for
    // a missing value. A missing value orders first: null against a text gives 0 - 1 = -1, and two
    // nulls give 0.
    int CompareValues(const void* P1, const void* P2) const override
    {
        const auto* s1 = static_cast<const std::string*>(P1);
        const auto* s2 = static_cast<const std::string*>(P2);
        if (!s1 || !s2) return (s1 ? 1 : 0) - (s2 ? 1 : 0);
        return SignOf(hostlib::AnsiCompareText(*s1, *s2));
    }
};

// Copies the raw bytes so they can be compared after other calls have run. The record must have a
// buffer, because the pointer is used without a check.
StorageBytes RecordBytes(TcxDataStorage& storage, int index)
{
    const std::uint8_t* buffer = storage.RecordBuffers(index);
    return StorageBytes(buffer, buffer + storage.ValueDefs().RecordSize());
}

} // namespace

// A view of a text in place stays valid until its record changes: comparing
// the record in any way leaves its bytes as they were.
TEST(DataStorageTexts, ComparingARecordKeepsItsBytesAndTheViewsOfItsTexts)
{
    struct Compare {
        const char* name;
        // Whether the call orders by the type's CompareValues, or answers
        // the prepared text's byte order against "ab".
        bool typeOrders;
        std::function<int(TcxDataStorage&, TcxValueDef*, int, int)> call;
    };
    const std::vector<Compare> compares = {
        {"GetCompareInfo", false,
         [](TcxDataStorage& s, TcxValueDef* def, int r, int) {
             // The pointer starts out null, and -2 stands in for a comparison when it stays null.
             // As a negative order it would be noticed for "ab" itself, where 0 is expected.
             const void* prepared = nullptr;
             EXPECT_FALSE(s.GetCompareInfo(r, def, prepared));
             return prepared ? static_cast<const std::string*>(prepared)->compare("ab") : -2;
         }},
        {"CompareRecords", true, [](TcxDataStorage& s, TcxValueDef* def, int r, int other) { return s.CompareRecords(r, other, def); }},
        {"GetCompareText", false,
         [](TcxDataStorage& s, TcxValueDef* def, int r, int) {
             const std::string* text = nullptr;
             std::string scratch;
             EXPECT_FALSE(s.GetCompareText(r, def, text, scratch));
             return text ? text->compare("ab") : -2;
         }},
        {"PrepareValueBuffer", false,
         [](TcxDataStorage& s, TcxValueDef* def, int r, int) {
             const auto* text = static_cast<const std::string*>(def->PlaceType()->PrepareValueBuffer(def->ValuePlace(s.RecordBuffers(r))));
             return text ? text->compare("ab") : -2;
         }},
        {"the definition's Compare", true,
         [](TcxDataStorage& s, TcxValueDef* def, int r, int other) { return def->Compare(s.RecordBuffers(r), s.RecordBuffers(other)); }},
    };
    // The texts cover a short one, one that just fits its place and one that does not. "Short
    // text" and the row of L order before "ab" by bytes but after it without regard to case, so
    // they show which comparison was used.
    const std::string texts[] = {"ab", "Short text", std::string(15, 'f'), std::string(30, 'L')};
    // Each combination gets a storage of its own, 3 types by 5 calls by 4 texts. A call that
    // altered the record therefore cannot influence the next one.
    for (TcxValueTypeClass type : {TcxStringValueType::Class(), TcxWideStringValueType::Class(), TcxCaseBlindValueType::Class()})
        for (const Compare& compare : compares)
            for (const std::string& text : texts) {
                const std::string what = std::string(compare.name) + " on " + type->Caption() + " \"" + text + "\"";
                TcxDataStorage storage;
                TcxValueDef* def = storage.ValueDefs().Add(type, true, false, nullptr);
                const int r = storage.AppendRecord();
                const int other = storage.AppendRecord();
                storage.SetValue(r, def, Variant(text));
                storage.SetValue(other, def, Variant("ab"));
                // Taken after both records are written and before any read, so the check below
                // covers the reads as well as the comparison.
                const StorageBytes before = RecordBytes(storage, r);
                std::string_view value;
                // Not every type has to offer a direct view. The result is kept so that the view
                // is checked afterwards only if there was one.
                const bool viewed = storage.ReadStringValue(r, def, value);
                std::string scratch;
                const TcxDisplayTextReader reader(storage, def);
                const std::string_view shown = reader.Read(r, scratch);
                std::string_view keyText;
                const int tier = storage.TextSortKeyParts(r, def, keyText);

                // The views taken above are still held while this runs. If the call moved or
                // rewrote the text, they would no longer match it.
                const int order = compare.call(storage, def, r, other);

                // Case is ignored only if the call goes through the type's own comparison and the
                // type is the case-blind one; the other combinations follow the byte order.
                const bool blind = compare.typeOrders && type == TcxCaseBlindValueType::Class();
                EXPECT_EQ(SignOf(order), SignOf(blind ? hostlib::AnsiCompareText(text, "ab") : text.compare("ab"))) << what;
                EXPECT_EQ(RecordBytes(storage, r), before) << what;
                if (viewed) {
                    EXPECT_EQ(value, text) << what;
                }
                // If the reader had to use scratch, the text is a copy and says nothing about the
                // record. The check applies to a text that lies outside scratch.
                if (shown.data() != scratch.data()) {
                    EXPECT_EQ(shown, text) << what;
                }
                EXPECT_EQ(tier, 3) << what;
                EXPECT_EQ(keyText, text) << what;
                EXPECT_EQ(storage.GetValue(r, def).AsString(), text) << what;
            }
}

TEST(DataStorageLayout, RecordsKeepTheirValuesThroughInsertsDeletesMovesAndLayoutChanges)
{
    TcxDataStorage storage;
    TcxValueDef* name = storage.ValueDefs().Add(TcxStringValueType::Class(), true, false, nullptr);
    TcxValueDef* count = storage.ValueDefs().Add(TcxIntegerValueType::Class(), true, false, nullptr);
    // What each record should read: its name and count, or none at all.
    struct Row {
        std::string name = "<null>";
        std::string count = "<null>";
        bool buffer = false;
    };
    // The model is a plain list that goes through the same inserts, deletes and moves as the
    // storage. Each action below must change both, or the comparison after the step fails.
    std::vector<Row> model;
    // Writes the record and its model row together. It also marks the row as having a buffer,
    // since the first value written to an empty record creates one.
    const auto write = [&](int r, const std::string& text, int number) {
        storage.SetValue(r, name, Variant(text));
        storage.SetValue(r, count, StorageInt(number));
        model[static_cast<std::size_t>(r)] = {text, std::to_string(number), true};
    };
    // Enough records for several blocks: texts of every length up to 40,
    // some Null, some records without a buffer.
    for (int r = 0; r < 300; ++r) {
        storage.AppendRecord();
        model.emplace_back();
        // Records 0, 11, 22 and so on are left without a buffer. Of the others, those divisible by
        // 7 lose their name but keep the count: record 7 reads "<null>" and "7".
        if (r % 11 == 0)
            continue;
        write(r, std::string(static_cast<std::size_t>(r % 41), static_cast<char>('a' + r % 26)), r);
        if (r % 7 == 0) {
            storage.SetValue(r, name, Variant::Null());
            model[static_cast<std::size_t>(r)].name = "<null>";
        }
    }
    std::vector<StorageBytes> taken;
    struct Step {
        const char* what;
        std::function<void()> action;
    };
    const std::vector<Step> steps = {
        {"insert in the middle", [&] { storage.InsertRecord(150); model.insert(model.begin() + 150, Row{}); }},
        {"write the inserted record", [&] { write(150, std::string(33, 'I'), -150); }},
        {"delete in the middle", [&] { storage.DeleteRecord(75); model.erase(model.begin() + 75); }},
        {"delete the first", [&] { storage.DeleteRecord(0); model.erase(model.begin()); }},
        {"move a record by its bytes",
         [&] {
             storage.SetRecordBuffers(200, storage.TakeRecordBuffers(10));
             model[200] = model[10];
             model[10] = Row{};
         }},
        {"a freed buffer serves a new record zeroed",
         [&] {
             storage.AppendRecord();
             model.emplace_back();
             // Only the count is written, so the name of this record must read Null. Anything left
             // in the buffer from an earlier record would show up there.
             storage.SetValue(storage.RecordCount() - 1, count, StorageInt(1));
             model.back().count = "1";
             model.back().buffer = true;
         }},
        {"add a definition", [&] { storage.ValueDefs().Add(TcxFloatValueType::Class(), true, true, nullptr); }},
        {"the integer stored as text",
         [&] {
             // Switching on stored texts resets this one field, so the model clears its counts and
             // leaves names and buffers as they are.
             count->SetTextStored(true);
             for (Row& row : model) row.count = "<null>";
         }},
        {"rewrite some", [&] { for (int r = 5; r < 280; r += 9) write(r, std::string(static_cast<std::size_t>(r % 20), 'w'), r); }},
        {"the string becomes an integer",
         [&] {
             // The change of type drops the names. Nothing is written before the next step turns
             // the field back into a string, so that step needs no change to the model.
             name->SetValueTypeClass(TcxIntegerValueType::Class());
             for (Row& row : model) row.name = "<null>";
         }},
        {"and a string again", [&] { name->SetValueTypeClass(TcxStringValueType::Class()); }},
        {"rewrite others", [&] { for (int r = 1; r < 290; r += 4) write(r, std::string(static_cast<std::size_t>(r % 30), 'v'), -r); }},
        {"every record's bytes out and back in reverse order",
         [&] {
             // The bytes of all records are taken out before the first is put back; doing both in
             // one loop would overwrite records not yet taken. Record 0 then gets the last entry,
             // and an empty entry leaves its record without a buffer.
             for (int r = 0; r < storage.RecordCount(); ++r) taken.push_back(storage.TakeRecordBuffers(r));
             for (int r = 0; r < storage.RecordCount(); ++r)
                 storage.SetRecordBuffers(r, std::move(taken[taken.size() - 1 - static_cast<std::size_t>(r)]));
             std::reverse(model.begin(), model.end());
         }},
    };
    // The steps build on one another, so everything is compared after each of them and the first
    // difference ends the test. That way the message names the step that caused it.
    for (const Step& step : steps) {
        step.action();
        // The counts are checked first because the loop below uses record indexes to reach into
        // the model.
        ASSERT_EQ(storage.RecordCount(), static_cast<int>(model.size())) << step.what;
        for (int r = 0; r < storage.RecordCount(); ++r) {
            const Row& row = model[static_cast<std::size_t>(r)];
            // The presence of the buffer is checked apart from the values, because a record
            // without one and a record with two Null fields read the same.
            ASSERT_EQ(storage.RecordBuffers(r) != nullptr, row.buffer) << step.what << ", record " << r;
            ASSERT_EQ(Text(storage.GetValue(r, name)), row.name) << step.what << ", record " << r;
            ASSERT_EQ(Text(storage.GetValue(r, count)), row.count) << step.what << ", record " << r;
        }
    }
}
