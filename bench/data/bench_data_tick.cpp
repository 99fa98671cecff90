// A watch tick through the data controller, inside one update bracket, on
// 1,000 records (a name, a use, a figure) sorted by the use:
// - a new use written to every record, the application asking for the
//   focused record and the row count after each write;
// - the same writes, with 30 records deleted and 30 appended, a query
//   after each of them too.
// Beside each the same tick without the queries: the least work that
// leaves the same rows once the bracket ends. Alternating rounds.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/common/alternating.h"
#include "bench/data/bench_controller.h"

namespace {

using hostlib::Variant;
using quelvo_bench::BenchController;
using quelvo_bench::PlainRecord;

constexpr int kRecords = 1000;
constexpr int kChurn = 30;

PlainRecord RecordOf(int r) { return {"p" + std::to_string(r), static_cast<std::int32_t>((r * 37) % 101), r * 0.5}; }

hostlib::ObjectPtr<BenchController> Sorted()
{
    auto dc = quelvo_bench::LoadedController(kRecords, RecordOf, [](BenchController&) {});
    dc->ChangeSorting(1, soAscending);
    dc->ChangeFocusedRowIndex(kRecords / 2);
    return dc;
}

// What the application reads after each of its calls.
int Ask(const BenchController& dc) { return dc.GetFocusedRecordIndex() + dc.GetRowCount(); }

void Tick(BenchController& dc, int& tick, bool churn, bool ask)
{
    ++tick;
    int asked = 0;
    dc.BeginUpdate();
    if (churn) {
        for (int i = 0; i < kChurn; ++i) {
            dc.DeleteRecord((tick * 7 + i * 13) % (dc.GetRecordCount() - 1));
            if (ask) asked += Ask(dc);
            const int added = dc.AppendRecord();
            dc.SetValue(added, 0, Variant("n" + std::to_string(tick)));
            if (ask) asked += Ask(dc);
        }
    }
    for (int r = 0; r < dc.GetRecordCount(); ++r) {
        dc.SetValue(r, 1, Variant(static_cast<std::int32_t>((r * 31 + tick) % 101)));
        if (ask) asked += Ask(dc);
    }
    dc.EndUpdate();
    if (asked < 0 || dc.GetRowCount() != kRecords) std::abort();
}

quelvo::bench::Pair PairOf(const char* title, bool churn, hostlib::ObjectPtr<BenchController>& asking,
                           hostlib::ObjectPtr<BenchController>& silent)
{
    asking = Sorted();
    silent = Sorted();
    return {title,
            {"with a query after each call", [&asking, churn, tick = 0]() mutable { Tick(*asking, tick, churn, true); }},
            {"without queries", [&silent, churn, tick = 0]() mutable { Tick(*silent, tick, churn, false); }},
            0,
            quelvo::bench::Timing::ThreadProcessor};
}

}  // namespace

int main(int argc, char** argv)
{
    hostlib::ObjectPtr<BenchController> a1, s1, a2, s2;
    return quelvo::bench::RunPairs(argc, argv,
                                   {PairOf("tick of 1,000 value writes, sorted", false, a1, s1),
                                    PairOf("tick of 1,000 value writes, 30 deletions and 30 appends, sorted", true, a2, s2)});
}
