// One engine cycle (Sample + PurgeVanished) against the performance block
// the cycle stands on (the least work that yields the same numbers): on
// quiet sets of about 1,000 and 5,000 processes, and on about 1,000 of
// which 300 start and end between two cycles (as a build or a shell script
// makes them in a second), where the cost of one new process is printed
// too. Then the engine's own work alone (walking a block already read).
// Alternating rounds, timed by the processor time of the benchmark's thread.

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/alternating.h"
#include "bench/common/pid_namespace.h"
#include "bench/common/sleepers.h"
#include "engine/ProcessWatcher.h"

namespace {

using quelvo::bench::Churn;
using quelvo::bench::SleepingChildren;
using quelvo::bench::Timing;

constexpr int kChurn = 300;

// A watcher that has seen every process once.
std::unique_ptr<ProcessWatcher> ReadyWatcher()
{
    auto watcher = std::make_unique<ProcessWatcher>();
    watcher->EnforceRules = false;
    watcher->ScanProcesses();
    watcher->Sample();
    watcher->PurgeVanished();
    return watcher;
}

// How many records the watcher holds, for the title.
std::string InTable(const ProcessWatcher& watcher)
{
    return " (" + std::to_string(watcher.Processes().size()) + " in the table)";
}

struct Sides {
    quelvo::bench::Side cycle;
    quelvo::bench::Side block;
};

Sides CycleAndBlock(ProcessWatcher& watcher, CPerfCounters& perf, const std::function<void()>& prepare = {})
{
    return {{"Sample + PurgeVanished",
             [&watcher] {
                 watcher.Sample();
                 watcher.PurgeVanished();
             },
             prepare},
            {"performance block", [&perf] { perf.QueryData(ProcessWatcher::kPerfObjectProcess); }, prepare}};
}

void Quiet(int total, const quelvo::bench::Options& options)
{
    // Left out before the processes are started: the title tells the set.
    const std::string title = "engine cycle, quiet, " + std::to_string(total) + " processes";
    if (!quelvo::bench::Selected(options, title)) return;
    SleepingChildren children;
    quelvo::bench::FillTo(children, total);
    CPerfCounters perf;
    const auto watcher = ReadyWatcher();
    const Sides sides = CycleAndBlock(*watcher, perf);
    const quelvo::bench::Pair pair{title + InTable(*watcher), sides.cycle, sides.block, 1.15, Timing::ThreadProcessor};
    quelvo::bench::PrintPair(pair, quelvo::bench::RunPair(pair, options));
}

void WithChurn(const quelvo::bench::Options& options)
{
    const std::string title = "engine cycle, 1000 processes, " + std::to_string(kChurn) + " of them new and " +
                              std::to_string(kChurn) + " gone since the last cycle";
    if (!quelvo::bench::Selected(options, title)) return;
    SleepingChildren children;
    quelvo::bench::FillTo(children, 1000 - kChurn);
    Churn churn(kChurn);
    churn.Next();
    CPerfCounters perf;
    const auto watcher = ReadyWatcher();
    const Sides sides = CycleAndBlock(*watcher, perf, [&churn] { churn.Next(); });
    const quelvo::bench::Pair pair{title + InTable(*watcher), sides.cycle, sides.block, 1.5, Timing::ThreadProcessor};
    // Each call stands on its own churn: a few calls a round are enough.
    quelvo::bench::Options few = options;
    few.roundSeconds = std::min(options.roundSeconds, 0.05);
    const quelvo::bench::PairResult result = quelvo::bench::RunPair(pair, few);
    quelvo::bench::PrintPair(pair, result);
    if (result.subject.empty()) return;
    std::vector<double> perProcess;
    for (std::size_t i = 0; i < result.subject.size(); ++i)
        perProcess.push_back((result.subject[i] - result.reference[i]) / kChurn);
    std::printf("  %-40s %14s %14s\n", "the cycle's cost beyond the block, per new process",
                quelvo::bench::Readable(quelvo::bench::Min(perProcess)).c_str(),
                quelvo::bench::Readable(quelvo::bench::Median(perProcess)).c_str());
    std::fflush(stdout);
}

void OwnWork(const quelvo::bench::Options& options)
{
    const std::string title = "engine's own work, 1000 processes";
    if (!quelvo::bench::Selected(options, title)) return;
    SleepingChildren children;
    quelvo::bench::FillTo(children, 1000);
    CPerfCounters perf;
    // Walking a block already read and updating the records, without the
    // system query.
    const auto walking = ReadyWatcher();
    const auto& block = walking->PerfCounters().Block();
    std::int64_t tick = 0;
    const quelvo::bench::Pair pair{
        title + InTable(*walking),
        {"walk and update records",
         [&] {
             ++walking->SampleTime;
             ++tick;
             CPerfCounters::WalkBlock(block.data(), static_cast<DWORD>(block.size()),
                                      ProcessWatcher::kPerfObjectProcess, ProcessWatcher::kPerfCounterProcessorTime,
                                      [&](const CPerfCounters::Instance& i) {
                                          walking->UpdateProcessCpu(i.processId, i.value + tick, i.startTime, i.name);
                                      });
             walking->PurgeVanished();
         }},
        {"performance block", [&] { perf.QueryData(ProcessWatcher::kPerfObjectProcess); }},
        0.2,
        Timing::ThreadProcessor};
    quelvo::bench::PrintPair(pair, quelvo::bench::RunPair(pair, options));
}

}  // namespace

int main(int argc, char** argv)
{
    quelvo::bench::ServeChildRole(argc, argv);
    const quelvo::bench::Options options = quelvo::bench::ParseOptions(argc, argv);
    if (!quelvo::bench::SealInPidNamespace())
        std::printf("(not root: the machine's other processes are counted in, and may come and go)\n");
    std::printf("(%d processes running before the benchmark's own)\n", quelvo::bench::RunningProcesses());
    Quiet(1000, options);
    Quiet(5000, options);
    WithChurn(options);
    OwnWork(options);
    return 0;
}
