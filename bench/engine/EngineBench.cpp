// One engine cycle (Sample + PurgeVanished) against the performance block
// the cycle stands on (the least work that yields the same numbers): on
// quiet sets of about 1,000 and 5,000 processes, and on about 1,000 of
// which 300 start and end between two cycles (as a build or a shell script
// makes them in a second), where the cost of one new process is printed
// too. Then the engine's own work alone (walking a block already read).
// Alternating rounds, timed by the processor time of the benchmark's thread.

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/common/alternating.h"
#include "engine/ProcessWatcher.h"

namespace {

using quelvo::bench::Timing;

constexpr int kChurn = 300;
constexpr const char* kSleepArgument = "--sleep-until-killed";

// Sleeping children that run this program afresh (spawned, not forked:
// forked ones would share the benchmark's pages, and its every write would
// then copy one and flush the other processors' caches of it, on both
// sides alike but as no real process next to the tray does). Killed and
// reaped when the owner goes.
class Children {
public:
    Children() = default;
    ~Children()
    {
        for (const pid_t pid : pids_) kill(pid, SIGKILL);
        for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;

    void StartSleeping()
    {
        char self[] = "/proc/self/exe";
        char argument[64];
        std::strncpy(argument, kSleepArgument, sizeof(argument) - 1);
        argument[sizeof(argument) - 1] = '\0';
        char* const argv[] = {self, argument, nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }

private:
    std::vector<pid_t> pids_;
};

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

int RunningProcesses()
{
    int count = 0;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') ++count;
    closedir(dir);
    return count;
}

// Sleeping children that bring the machine to about the given total.
void FillTo(Children& children, int total)
{
    for (int i = RunningProcesses(); i < total; ++i) children.StartSleeping();
}

// The processes that came and went since the last call: the previous batch
// ends (killed and reaped), a new one starts. Untimed.
class Churn {
public:
    void Next()
    {
        batch_.reset();
        batch_.emplace();
        for (int i = 0; i < kChurn; ++i) batch_->StartSleeping();
    }

private:
    std::optional<Children> batch_;
};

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
    Children children;
    FillTo(children, total);
    CPerfCounters perf;
    const auto watcher = ReadyWatcher();
    const Sides sides = CycleAndBlock(*watcher, perf);
    const quelvo::bench::Pair pair{"engine cycle, quiet, " + std::to_string(watcher->Processes().size()) +
                                       " processes",
                                   sides.cycle, sides.block, 1.15, Timing::ThreadProcessor};
    quelvo::bench::PrintPair(pair, quelvo::bench::RunPair(pair, options));
}

void WithChurn(const quelvo::bench::Options& options)
{
    Children children;
    FillTo(children, 1000 - kChurn);
    Churn churn;
    churn.Next();
    CPerfCounters perf;
    const auto watcher = ReadyWatcher();
    const Sides sides = CycleAndBlock(*watcher, perf, [&churn] { churn.Next(); });
    const quelvo::bench::Pair pair{"engine cycle, " + std::to_string(watcher->Processes().size()) + " processes, " +
                                       std::to_string(kChurn) + " of them new and " + std::to_string(kChurn) +
                                       " gone since the last cycle",
                                   sides.cycle, sides.block, 1.5, Timing::ThreadProcessor};
    // Each call stands on its own churn: a few calls a round are enough.
    quelvo::bench::Options few = options;
    few.roundSeconds = std::min(options.roundSeconds, 0.02);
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
    Children children;
    FillTo(children, 1000);
    CPerfCounters perf;
    // Walking a block already read and updating the records, without the
    // system query.
    const auto walking = ReadyWatcher();
    const auto& block = walking->PerfCounters().Block();
    std::int64_t tick = 0;
    const quelvo::bench::Pair pair{
        "engine's own work, " + std::to_string(walking->Processes().size()) + " processes",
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
    if (argc > 1 && std::strcmp(argv[1], kSleepArgument) == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) pause();
    }
    const quelvo::bench::Options options = quelvo::bench::ParseOptions(argc, argv);
    std::printf("(%d processes running before the benchmark's own)\n", RunningProcesses());
    Quiet(1000, options);
    Quiet(5000, options);
    WithChurn(options);
    OwnWork(options);
    return 0;
}
