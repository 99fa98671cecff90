// 100,000 records of (String, Integer, Float) filtered through a refresh by
// three conditions: the text LIKE 'ab%' ignoring case, the integer BETWEEN
// two bounds, the float greater than a value (loading the records and
// setting the conditions up is not timed). Beside it the least work giving
// the same rows: a hand-written loop over a std::vector of structs with
// the same three tests, the numbers first, the text's upper case compared
// with the prefix as it is made rather than built whole. Alternating
// rounds, timed by the processor time of the thread.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/alternating.h"
#include "bench/data/bench_controller.h"
#include "components/data/cxData.h"
#include "platform/hostlib/core/format.h"

namespace {

constexpr int kRecords = 100000;

using quelvo_bench::BenchController;
using quelvo_bench::PlainRecord;

PlainRecord RecordOf(int i)
{
    static const char* const stems[] = {"abc", "ABd", "xab", "Abz", "b", "aB"};
    const unsigned h = static_cast<unsigned>(i) * 2654435761u;
    return {std::string(stems[h % 6]) + std::to_string(h % 1000), static_cast<std::int32_t>((h >> 8) % 1000), (i % 97) * 0.5};
}

// Loaded, with the three conditions in place but not yet active.
hostlib::ObjectPtr<BenchController> LoadedController()
{
    return quelvo_bench::LoadedController(kRecords, RecordOf, [](BenchController& dc) {
        TcxDataFilterCriteria& filter = dc.Filter();
        filter.SetOptions({fcoCaseInsensitive});
        filter.AddItem(nullptr, dc.GetItem(0), foLike, hostlib::Variant("ab%"), "ab%");
        hostlib::Variant bounds;
        VarBetweenArrayCreate(bounds, hostlib::Variant(100), hostlib::Variant(800));
        filter.AddItem(nullptr, dc.GetItem(1), foBetween, bounds, "100;800");
        filter.AddItem(nullptr, dc.GetItem(2), foGreater, hostlib::Variant(10.0), "10");
    });
}

int PlainFilter(const std::vector<PlainRecord>& records)
{
    std::vector<int> rows;
    for (int r = 0; r < kRecords; ++r) {
        const PlainRecord& record = records[static_cast<std::size_t>(r)];
        // The numbers first: they cost less than the text.
        if (record.Number >= 100 && record.Number <= 800 && record.Value > 10.0 &&
            hostlib::AnsiUpperCaseStartsWith(record.Name, "AB"))
            rows.push_back(r);
    }
    return static_cast<int>(rows.size());
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<PlainRecord> records(kRecords);
    for (int r = 0; r < kRecords; ++r) records[static_cast<std::size_t>(r)] = RecordOf(r);
    const int expected = PlainFilter(records);
    hostlib::ObjectPtr<BenchController> dc;
    const auto filter = [&] {
        dc->Filter().SetActive(true);
        if (dc->GetRowCount() != expected) {
            std::printf("rows differ: %d against %d\n", dc->GetRowCount(), expected);
            std::exit(1);
        }
    };
    return quelvo::bench::RunPairs(argc, argv,
                                   {{"filter 100,000 records by three conditions",
                                     {"data controller", filter, [&] { dc = LoadedController(); }},
                                     {"hand-written loop", [&] { PlainFilter(records); }},
                                     3.0,
                                     quelvo::bench::Timing::ThreadProcessor}});
}
