// 100,000 records of (String, Integer, Float) through the data controller:
// grouped by the string item (1,000 distinct values), sorted by the integer
// item, with a footer sum and a group sum of the float item, all computed
// when one update bracket closes (loading the records is not timed).
// Beside it the least work giving the same groups, rows and sums from a
// std::vector of structs: each text hashed to its group once, the distinct
// texts ordered once, the records placed into their groups by counting,
// each group's records sorted by the integer, then one pass for the sums.
// Before timing, both results are compared once. Alternating rounds, timed
// by the processor time of the thread.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/common/alternating.h"
#include "bench/data/bench_controller.h"
#include "components/data/cxData.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kGroups = 1000;

using quelvo_bench::BenchController;
using quelvo_bench::PlainRecord;

unsigned Hash(int i)
{
    return static_cast<unsigned>(i) * 2654435761u;
}

PlainRecord RecordOf(int i)
{
    return {"group" + std::to_string(Hash(i) % kGroups), static_cast<std::int32_t>((Hash(i) >> 7) % 1000000), (i % 977) * 0.25};
}

hostlib::ObjectPtr<BenchController> LoadedController()
{
    return quelvo_bench::LoadedController(kRecords, RecordOf, [](BenchController&) {});
}

void GroupSortAndSum(BenchController& dc)
{
    dc.BeginUpdate();
    dc.Groups().ChangeGrouping(0, 0);
    dc.ChangeSorting(1, soAscending);
    TcxDataSummaryItem* footer = dc.Summary().FooterSummaryItems().Add();
    footer->SetItemLink(dc.GetItem(2));
    footer->SetKind(skSum);
    TcxDataSummaryItem* group = dc.Summary().DefaultGroupSummaryItems().Add();
    group->SetItemLink(dc.GetItem(2));
    group->SetKind(skSum);
    dc.EndUpdate();
    if (dc.Summary().GetFooterSummaryValue(0).IsNull() || dc.Groups().GetChildCount(-1) != kGroups) std::abort();
}

// What both sides leave: the groups' texts in their order, the records in
// row order with each group's end among them, and the sums.
struct Grouped {
    std::vector<std::string_view> Texts;
    std::vector<int> Ends;
    std::vector<int> Rows;
    std::vector<double> GroupSums;
    double Footer = 0;
};

// Each record's group: texts hashed once, groups numbered as first seen.
std::vector<int> FirstSeenGroups(const std::vector<PlainRecord>& records, std::vector<std::string_view>& texts)
{
    std::unordered_map<std::string_view, int> groups;
    std::vector<int> groupOf(records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        const auto [at, added] = groups.try_emplace(records[r].Name, static_cast<int>(texts.size()));
        if (added) texts.emplace_back(records[r].Name);
        groupOf[r] = at->second;
    }
    return groupOf;
}

// Each first-seen group's place in the controller's default order of
// texts, that of their bytes; texts receives the texts in that order.
std::vector<int> RankTexts(const std::vector<std::string_view>& seen, std::vector<std::string_view>& texts)
{
    std::vector<int> ranked(seen.size());
    std::iota(ranked.begin(), ranked.end(), 0);
    std::sort(ranked.begin(), ranked.end(),
              [&](int a, int b) { return seen[static_cast<std::size_t>(a)] < seen[static_cast<std::size_t>(b)]; });
    std::vector<int> rankOf(seen.size());
    texts.resize(seen.size());
    for (std::size_t rank = 0; rank < ranked.size(); ++rank) {
        rankOf[static_cast<std::size_t>(ranked[rank])] = static_cast<int>(rank);
        texts[rank] = seen[static_cast<std::size_t>(ranked[rank])];
    }
    return rankOf;
}

// Counting pass: the records placed by group (groupOf is each record's
// ranked group), each as its integer, sign flipped so that unsigned order
// is signed order, above its index; ends receives each group's end.
std::vector<std::uint64_t> PlaceByGroup(const std::vector<PlainRecord>& records, const std::vector<int>& groupOf,
                                        std::size_t groups, std::vector<int>& ends)
{
    std::vector<int> next(groups + 1, 0);
    for (const int group : groupOf) ++next[static_cast<std::size_t>(group) + 1];
    std::partial_sum(next.begin(), next.end(), next.begin());
    ends.assign(next.begin() + 1, next.end());
    std::vector<std::uint64_t> keyed(records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        const auto number = static_cast<std::uint32_t>(records[r].Number) ^ 0x80000000u;
        keyed[static_cast<std::size_t>(next[static_cast<std::size_t>(groupOf[r])]++)] = std::uint64_t{number} << 32 | r;
    }
    return keyed;
}

// Equal integers keep record order, as the controller orders equal keys;
// the sums add in row order, as the controller's do.
void PlainGroupSortAndSum(const std::vector<PlainRecord>& records, Grouped& out)
{
    std::vector<std::string_view> seen;
    std::vector<int> groupOf = FirstSeenGroups(records, seen);
    const std::vector<int> rankOf = RankTexts(seen, out.Texts);
    for (int& group : groupOf) group = rankOf[static_cast<std::size_t>(group)];
    std::vector<std::uint64_t> keyed = PlaceByGroup(records, groupOf, seen.size(), out.Ends);
    out.Rows.resize(records.size());
    out.GroupSums.assign(seen.size(), 0);
    out.Footer = 0;
    int begin = 0;
    for (std::size_t g = 0; g < seen.size(); begin = out.Ends[g++]) {
        std::sort(keyed.begin() + begin, keyed.begin() + out.Ends[g]);
        double sum = 0;
        for (int row = begin; row < out.Ends[g]; ++row) {
            const auto record = static_cast<std::uint32_t>(keyed[static_cast<std::size_t>(row)]);
            out.Rows[static_cast<std::size_t>(row)] = static_cast<int>(record);
            sum += records[record].Value;
            out.Footer += records[record].Value;
        }
        out.GroupSums[g] = sum;
    }
    if (out.Texts.size() != static_cast<std::size_t>(kGroups)) std::abort();
}

// The controller's result in the same form, its texts read into held.
Grouped ControllerResult(BenchController& dc, std::vector<std::string>& held)
{
    Grouped result;
    const TcxDataControllerGroups& groups = dc.Groups();
    held.resize(static_cast<std::size_t>(groups.GetChildCount(-1)));
    std::vector<int> records;
    for (int child = 0; child < groups.GetChildCount(-1); ++child) {
        const int group = groups.GetChildDataGroupIndex(-1, child);
        records.clear();  // the list is added to
        groups.LoadRecordIndexes(records, group);
        if (records.empty()) std::abort();
        held[static_cast<std::size_t>(child)] = dc.GetValue(records.front(), 0).AsString();
        result.Texts.emplace_back(held[static_cast<std::size_t>(child)]);
        result.Rows.insert(result.Rows.end(), records.begin(), records.end());
        result.Ends.push_back(static_cast<int>(result.Rows.size()));
        result.GroupSums.push_back(dc.Summary().GetGroupSummaryValue(group, 0).AsDouble());
    }
    result.Footer = dc.Summary().GetFooterSummaryValue(0).AsDouble();
    return result;
}

// Whether both sides give the same groups, rows and sums; says where they
// part when they do not.
bool SameResult(const std::vector<PlainRecord>& records)
{
    const hostlib::ObjectPtr<BenchController> dc = LoadedController();
    GroupSortAndSum(*dc);
    std::vector<std::string> held;
    const Grouped controller = ControllerResult(*dc, held);
    Grouped plain;
    PlainGroupSortAndSum(records, plain);
    const std::pair<const char*, bool> parts[] = {
        {"group texts", controller.Texts == plain.Texts}, {"group ends", controller.Ends == plain.Ends},
        {"rows", controller.Rows == plain.Rows},          {"group sums", controller.GroupSums == plain.GroupSums},
        {"footer sum", controller.Footer == plain.Footer},
    };
    bool same = true;
    for (const auto& [part, equal] : parts)
        if (!equal) {
            std::fprintf(stderr, "the plain vector's %s differ from the data controller's\n", part);
            same = false;
        }
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    hostlib::ObjectPtr<BenchController> dc;
    std::vector<PlainRecord> records(kRecords);
    for (int r = 0; r < kRecords; ++r) records[static_cast<std::size_t>(r)] = RecordOf(r);
    if (!SameResult(records)) return 1;
    Grouped plain;
    return quelvo::bench::RunPairs(argc, argv,
                                   {{"group, sort and sum 100,000 records",
                                     {"data controller", [&] { GroupSortAndSum(*dc); }, [&] { dc = LoadedController(); }},
                                     {"plain vector", [&] { PlainGroupSortAndSum(records, plain); }},
                                     3.0,
                                     quelvo::bench::Timing::ThreadProcessor}});
}
