// One watch tick of the configuration window's Processes page (Sample, the
// list's refresh, PurgeVanished, and painting the visible rows into the
// window surface) with every process shown, at about 1,000 rows:
// - on a quiet set, beside the engine's own cycle (Sample + PurgeVanished)
//   over the same processes, and the refresh's own time per tick;
// - while 300 of them start and end between two ticks, beside what the
//   tick stands on: the performance block and the list's refresh of the
//   same changes (rows written, added and deleted), each timed in rounds of
//   its own, the ratio taken per round against their sum.
// The rows show each process's class, which the system layer then reads
// with each sample (a process that has not run since its last read has
// only its class read); the engine's cycle and the block are taken as the
// Processes page has them, with every class asked for before each call
// (untimed), as the rows ask for them each tick.
// As root in a private pid namespace, so that only the benchmark's own
// processes come and go. Timed by the thread's processor time (system calls
// included): no side sleeps, and on a busy machine the waits for a
// processor would otherwise swamp every side.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/alternating.h"
#include "bench/common/pid_namespace.h"
#include "bench/common/sleepers.h"
#include "bench/configurator/WindowBench.h"
#include "components/treelist/cxTL.h"
#include "configurator/MainFormUnit.h"
#include "engine/ProcessWatcher.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/hostlib/visual/timer.h"

using namespace hostlib;
namespace bench = quelvo::bench;

namespace {

constexpr int kRows = 1000;
constexpr int kChurn = 300;
constexpr auto kTiming = bench::Timing::ThreadProcessor;

std::unique_ptr<ProcessWatcher> ReadyWatcher()
{
    auto watcher = std::make_unique<ProcessWatcher>();
    watcher->EnforceRules = false;
    watcher->ScanProcesses();
    watcher->Sample();
    watcher->PurgeVanished();
    return watcher;
}

// Asks for the class of every process of the table, as the rows do.
void AskEveryClass(const ProcessWatcher& watcher)
{
    for (const auto& record : watcher.Processes()) ProcessWatcher::GetSampledPidPriority(record->Pid);
}

std::string Counts(const ProcessWatcher& watcher, TMainForm* form)
{
    return std::to_string(watcher.Processes().size()) + " processes, " +
           std::to_string(form->cxTreeListProcesses->Count()) + " rows";
}

void Quiet(TMainForm* form, ProcessWatcher& watcher, const bench::Options& options)
{
    const auto engine = ReadyWatcher();
    const std::string processes = Counts(watcher, form);
    const auto tick = [&] {
        watcher.Sample();
        form->RefreshProcessList();
        watcher.PurgeVanished();
        form->cxTreeListProcesses->Repaint();
    };
    const bench::Side cycle{"Sample + PurgeVanished",
                            [&] {
                                engine->Sample();
                                engine->PurgeVanished();
                            },
                            [&] { AskEveryClass(*engine); }};
    // The refresh alone: each call walks a fresh sample's records.
    const bench::Side refresh{"RefreshProcessList", [&] { form->RefreshProcessList(); }, [&] { watcher.Sample(); }};
    for (const bench::Pair& pair :
         {bench::Pair{"watch tick of the Processes page, " + processes, {"whole tick", tick}, cycle, 2.0, kTiming},
          bench::Pair{"the refresh's own part, " + processes, refresh, cycle, 0, kTiming}})
        bench::PrintPair(pair, bench::RunPair(pair, options));
}

// The tick, the block and the refresh in turn, each round one call after
// its own churn (untimed).
void WithChurn(TMainForm* form, ProcessWatcher& watcher, const bench::Options& options)
{
    bench::Churn churn(kChurn);
    const auto tickCall = [&] {
        watcher.Sample();
        form->RefreshProcessList();
        watcher.PurgeVanished();
        form->cxTreeListProcesses->Repaint();
    };
    churn.Next();
    tickCall();
    const std::string title = "watch tick of the Processes page, " + Counts(watcher, form) + ", " +
                              std::to_string(kChurn) + " of them new and " + std::to_string(kChurn) +
                              " gone since the last tick";
    if (title.find(options.only) == std::string::npos) return;
    CPerfCounters perf;
    const bench::Side tick{"whole tick", tickCall, [&] {
                               watcher.PurgeVanished();
                               churn.Next();
                           }};
    const bench::Side block{"performance block", [&] { perf.QueryData(ProcessWatcher::kPerfObjectProcess); },
                            [&] {
                                churn.Next();
                                AskEveryClass(watcher);
                            }};
    // The refresh of a sample with the churn in it; the purge of the
    // records it left goes before the next churn.
    const bench::Side refresh{"RefreshProcessList", [&] { form->RefreshProcessList(); },
                              [&] {
                                  watcher.PurgeVanished();
                                  churn.Next();
                                  watcher.Sample();
                              }};
    // A few calls a round: each stands on a churn of its own, which costs
    // far more than the call.
    long calls = 3;
    const auto round = [&](const bench::Side& side) { return bench::TimeCalls(side, calls, kTiming); };
    round(tick);
    round(block);
    round(refresh);
    std::vector<double> ticks, blocks, refreshes, ratios;
    for (int i = 0; i < std::max(options.rounds, 9); ++i) {
        refreshes.push_back(round(refresh));
        ticks.push_back(round(tick));
        blocks.push_back(round(block));
        ratios.push_back(ticks.back() / (blocks.back() + refreshes.back()));
    }
    std::printf("\n%s (%zu alternating rounds each, processor time of the thread)\n", title.c_str(), ticks.size());
    std::printf("  %-40s %14s %14s\n", "per call", "min", "median");
    for (const auto& [name, times] : {std::pair{"whole tick", &ticks}, {"performance block", &blocks},
                                      {"RefreshProcessList", &refreshes}})
        std::printf("  %-40s %14s %14s\n", name, bench::Readable(bench::Min(*times)).c_str(),
                    bench::Readable(bench::Median(*times)).c_str());
    std::printf("  %-40s %14.2f %14.2f", "ratio whole tick / (block + refresh)", bench::Min(ratios),
                bench::Median(ratios));
    bench::PrintTarget(bench::Median(ratios), 1.5);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    bench::ServeChildRole(argc, argv);
    if (!bench::SealInPidNamespace())
        std::printf("(not root: the machine's other processes are counted in, and may come and go)\n");
    const bench::Options options = bench::ParseOptions(argc, argv);
    bench::SleepingChildren children;
    bench::FillTo(children, kRows - kChurn);

    bench::WindowBench window;
    TMainForm* form = bench::ShowProcessesPage(700, 600, false);  // ticks come from the rounds
    ProcessWatcher& watcher = *window.watcher;
    {
        // The quiet set has the churn's share of sleepers too.
        bench::SleepingChildren rest;
        rest.Start(kChurn);
        watcher.Sample();
        form->RefreshProcessList();
        watcher.PurgeVanished();
        Quiet(form, watcher, options);
    }
    WithChurn(form, watcher, options);

    form->Free();
    return 0;
}
