// Appending 20,000 records (an autoincrement id left empty, a text, a
// number) to an empty in-memory data set through AppendRecord, with and
// without a filter that keeps every other record. Beside it the least work
// giving the same rows: pushing the same values onto a std::vector of rows
// (reserved), numbering the ids and keeping the filtered ones in a second
// vector. A row keeps what the data set keeps of a record: its values,
// which of them are null, and a bookmark (an id that stays with the row
// while others come and go); its place in the vector is its order.
// Alternating rounds.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/alternating.h"
#include "platform/hostlib/data/memdataset.h"

namespace {

using hostlib::Variant;

constexpr int kRecords = 20000;

std::string NameOf(int i) { return "name" + std::to_string(i % 997); }

hostlib::ObjectPtr<hostlib::TMemDataSet> EmptyDataSet(bool filtered)
{
    auto ds = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    ds->FieldDefs().Add("ID", hostlib::ftAutoInc);
    ds->FieldDefs().Add("Name", hostlib::ftString, 20);
    ds->FieldDefs().Add("Number", hostlib::ftInteger);
    ds->Open();
    if (filtered) {
        ds->SetFilter("Number < 50");
        ds->SetFiltered(true);
    }
    return ds;
}

void Append(hostlib::TMemDataSet& ds, int expected)
{
    for (int i = 0; i < kRecords; ++i) ds.AppendRecord({Variant(), Variant(NameOf(i)), Variant(i % 100)});
    if (ds.RecordCount() != expected) {
        std::printf("rows differ: %d against %d\n", ds.RecordCount(), expected);
        std::exit(1);
    }
}

struct PlainRow {
    int bookmark = 0;
    int id = 0;
    std::string name;
    int number = 0;
    std::uint8_t nulls = 0;  // one bit a column
};

int PlainAppend(bool filtered)
{
    std::vector<PlainRow> rows;
    std::vector<int> visible;
    rows.reserve(kRecords);
    visible.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const int next = static_cast<int>(rows.size()) + 1;
        rows.push_back(PlainRow{next, next, NameOf(i), i % 100, 0});
        if (!filtered || rows.back().number < 50) visible.push_back(static_cast<int>(rows.size()) - 1);
    }
    return static_cast<int>(visible.size());
}

quelvo::bench::Pair PairOf(const char* title, bool filtered, hostlib::ObjectPtr<hostlib::TMemDataSet>& ds)
{
    const int expected = PlainAppend(filtered);
    return {title,
            {"in-memory data set", [&ds, expected] { Append(*ds, expected); }, [&ds, filtered] { ds = EmptyDataSet(filtered); }},
            {"vector of rows", [filtered] { PlainAppend(filtered); }},
            3.0,
            quelvo::bench::Timing::ThreadProcessor};
}

}  // namespace

int main(int argc, char** argv)
{
    hostlib::ObjectPtr<hostlib::TMemDataSet> plain, filtered;
    return quelvo::bench::RunPairs(argc, argv,
                                   {PairOf("append 20,000 records", false, plain),
                                    PairOf("append 20,000 records, half filtered out", true, filtered)});
}
