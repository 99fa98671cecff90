// What one sample of every process's processor use costs: the performance
// block the engine reads (RegQueryValueExA of the Process object) against
// the least work that gives the same numbers, a loop that keeps one
// descriptor per /proc/N/stat and re-reads it with pread, but not while the
// process has not run since (its scheduler clock tells). Both sides run in
// alternating rounds in one run, at 0, 1,000 and 3,000 extra sleeping
// processes, timed by the processor time of the sampling thread (a busy
// machine's waits for a processor are not the sampler's cost); min and
// median of each side and of the ratio are printed.
// Then the real tray's own processor use over 24 s beside 500, 2,000 and
// 5,000 sleeping processes (in a private pid namespace when run as root, so
// those are all it sees), beside the reference loop's once a second.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/alternating.h"
#include "bench/common/pid_namespace.h"
#include "bench/common/sleepers.h"
#include "platform/system/registry.h"
#include "platform/system/stat_reader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quelvo::bench::Timing;

// ---- Sleeping processes ------------------------------------------------------

class Sleepers {
public:
    explicit Sleepers(int count) { children_.Start(count); }

private:
    quelvo::bench::SleepingChildren children_;
};

// ---- The two sides -------------------------------------------------------------

// The block as the engine asks for it, into a buffer kept between samples.
class BlockSide {
public:
    std::size_t Sample()
    {
        for (;;) {
            DWORD size = static_cast<DWORD>(buffer_.size());
            const LONG result = RegQueryValueExA(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, buffer_.data(), &size);
            if (result == ERROR_MORE_DATA) {
                buffer_.resize(std::max<std::size_t>(size, buffer_.size()) + 10240);
                continue;
            }
            return result == ERROR_SUCCESS ? size : 0;
        }
    }

private:
    std::vector<BYTE> buffer_ = std::vector<BYTE>(102400);
};

// The reference: the directory listing, one kept descriptor per process
// re-read with pread, and the fields the block carries (id, name, state,
// flags, processor times, start time). The listing is skipped while the
// newest id of /proc/loadavg stays as it was: no process came meanwhile,
// and one that went fails its read; but not for longer than the block
// skips it (ids could have wrapped around to the same newest one). A kernel thread (which the block
// leaves out) is read until it is known as one, and then only once its
// process descriptor, watched with the others in one call, says it ended.
// A process seen before is watched so too, and not read again while its
// scheduler clock reads as it did just before its last read and it has
// not ended: its fields are those of that read.
class ReferenceSide {
public:
    ReferenceSide() : loadavg_(open("/proc/loadavg", O_RDONLY | O_CLOEXEC)), ends_(epoll_create1(EPOLL_CLOEXEC)) {}
    ~ReferenceSide()
    {
        for (const auto& [pid, entry] : entries_) Close(entry);
        if (loadavg_ >= 0) close(loadavg_);
        if (ends_ >= 0) close(ends_);
    }
    ReferenceSide(const ReferenceSide&) = delete;
    ReferenceSide& operator=(const ReferenceSide&) = delete;

    std::size_t Sample()
    {
        const long newest = NewestId();
        if (newest < 0 || newest != newest_ || Clock::now() - listedAt_ >= kMostWithoutListing) List();
        newest_ = newest;
        for (auto& [pid, entry] : entries_)
            entry.runTimeNow = entry.end >= 0 && !entry.settled && entry.runTime >= 0 ? RunTime(pid) : -1;
        const std::vector<int> ended = Ended();
        std::size_t processes = 0;
        for (auto it = entries_.begin(); it != entries_.end();) {
            Entry& entry = it->second;
            const bool hasEnded = entry.end >= 0 && std::binary_search(ended.begin(), ended.end(), it->first);
            if (entry.end >= 0 && !hasEnded && (entry.settled || (entry.runTime >= 0 && entry.runTimeNow == entry.runTime))) {
                if (!entry.settled) {
                    sink_ += entry.fields;
                    processes += entry.live;
                }
                ++it;
                continue;
            }
            if (hasEnded) entry.runTimeNow = -1;
            if (entry.end < 0 && entry.read) Watch(it->first, entry);
            if (!Read(it->first, entry)) {
                Close(entry);
                it = entries_.erase(it);
                continue;
            }
            processes += entry.live;
            ++it;
        }
        return processes;
    }

private:
    static constexpr unsigned long long kKernelThread = 0x00200000;

    struct Entry {
        int stat = -1;
        int end = -1;  // the process's descriptor, watched for its end
        bool read = false;
        bool settled = false;
        long long runTime = -1;
        long long runTimeNow = -1;
        unsigned long long fields = 0;
        std::size_t live = 0;
    };

    static void Close(const Entry& entry)
    {
        if (entry.stat >= 0) close(entry.stat);
        if (entry.end >= 0) close(entry.end);
    }

    static long long RunTime(int pid)
    {
        timespec ts{};
        const auto clock = static_cast<clockid_t>((~static_cast<unsigned>(pid) << 3) | 2u);
        return clock_gettime(clock, &ts) == 0 ? ts.tv_sec * 1'000'000'000LL + ts.tv_nsec : -2;
    }

    // Reads a process through its kept descriptor; one that has gone may
    // have passed its id to a new process listed now.
    bool Read(int pid, Entry& entry)
    {
        char buffer[1024];
        ssize_t n = pread(entry.stat, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            Close(entry);
            entry = Entry();
            entry.stat = OpenStat(pid);
            n = entry.stat >= 0 ? pread(entry.stat, buffer, sizeof(buffer), 0) : -1;
        }
        if (n <= 0) return false;
        unsigned long long flags = 0;
        entry.live = Parse(buffer, static_cast<std::size_t>(n), flags, entry.fields);
        entry.runTime = entry.runTimeNow;
        if (!entry.read && (flags & kKernelThread) != 0) Settle(pid, entry);
        entry.read = true;
        return true;
    }

    bool Watch(int pid, Entry& entry)
    {
        const int end = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.u64 = static_cast<std::uint64_t>(pid);
        if (end < 0 || epoll_ctl(ends_, EPOLL_CTL_ADD, end, &watch) != 0) {
            if (end >= 0) close(end);
            return false;
        }
        entry.end = end;
        // Before the read that follows, which proves both name the process.
        entry.runTimeNow = RunTime(pid);
        return true;
    }

    // Watches a kernel thread just read for its end, when its descriptor
    // names it (it still reads after the descriptor was made).
    void Settle(int pid, Entry& entry)
    {
        char buffer[1024];
        if (!Watch(pid, entry)) return;
        if (pread(entry.stat, buffer, sizeof(buffer), 0) <= 0) {
            close(entry.end);
            entry.end = -1;
            return;
        }
        entry.settled = true;
    }

    std::vector<int> Ended()
    {
        std::vector<int> ended;
        if (ends_ < 0 || entries_.empty()) return ended;
        std::vector<epoll_event> events(entries_.size());
        const int n = epoll_wait(ends_, events.data(), static_cast<int>(events.size()), 0);
        for (int i = 0; i < n; ++i) ended.push_back(static_cast<int>(events[i].data.u64));
        std::sort(ended.begin(), ended.end());
        return ended;
    }

    static std::size_t Parse(const char* text, std::size_t size, unsigned long long& flags, unsigned long long& sum)
    {
        const char* end = text + size;
        const char* close = end;
        while (close > text && *(close - 1) != ')') --close;
        if (close == text) return 0;
        const char* p = close + 1;
        unsigned long long fields[23] = {};
        char state = 0;
        for (int number = 3; number <= 22 && p < end; ++number) {
            while (p < end && *p == ' ') ++p;
            if (number == 3) {
                state = *p;
            } else {
                unsigned long long value = 0;
                while (p < end && *p >= '0' && *p <= '9') value = value * 10 + static_cast<unsigned>(*p++ - '0');
                fields[number] = value;
            }
            while (p < end && *p != ' ') ++p;
        }
        sum = fields[14] + fields[15] + fields[22] + fields[9];
        sink_ += sum;
        flags = fields[9];
        return state != 'Z' ? 1 : 0;
    }

    long NewestId() const
    {
        char text[128];
        const ssize_t n = loadavg_ >= 0 ? pread(loadavg_, text, sizeof(text) - 1, 0) : -1;
        if (n <= 0) return -1;
        text[n] = '\0';
        const char* last = std::strrchr(text, ' ');
        return last != nullptr ? std::atol(last + 1) : -1;
    }

    static int OpenStat(int pid)
    {
        char path[40];
        std::snprintf(path, sizeof(path), "/proc/%d/stat", pid);
        return open(path, O_RDONLY | O_CLOEXEC);
    }

    void List()
    {
        listedAt_ = Clock::now();
        DIR* dir = opendir("/proc");
        if (dir == nullptr) return;
        while (const dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] < '1' || name[0] > '9') continue;
            const int pid = std::atoi(name);
            if (entries_.contains(pid)) continue;
            const int fd = OpenStat(pid);
            if (fd >= 0) entries_[pid].stat = fd;
        }
        closedir(dir);
    }

    std::map<int, Entry> entries_;
    int loadavg_ = -1;
    int ends_ = -1;
    long newest_ = -1;
    Clock::time_point listedAt_;
    static constexpr auto kMostWithoutListing = quelvo::sys::ProcStatReader::kMostWithoutListing;
    static inline unsigned long long sink_ = 0;
};

// ---- Pairs ------------------------------------------------------------------------

void CompareAt(int extra, const quelvo::bench::Options& options)
{
    const std::string title = "one sample of every process, " + std::to_string(extra) + " extra sleeping processes";
    if (!quelvo::bench::Selected(options, title)) return;
    Sleepers sleepers(extra);
    BlockSide block;
    ReferenceSide reference;
    const quelvo::bench::Pair pair{title,
                                   {"performance block", [&] { block.Sample(); }},
                                   {"kept descriptors and pread", [&] { reference.Sample(); }},
                                   1.15,
                                   Timing::ThreadProcessor};
    quelvo::bench::PrintPair(pair, quelvo::bench::RunPair(pair, options));
}

// ---- The tray's own use ----------------------------------------------------------

// A process's processor time in seconds to the nanosecond: the sum of its
// threads' run time as the scheduler counts it (the clock ticks of
// /proc/N/stat are 10 ms, too coarse for a process that runs about 1 ms a
// second). -1 when it cannot be read.
double ProcessSeconds(pid_t pid)
{
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    double seconds = 0;
    bool any = false;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "schedstat");
        unsigned long long ns = 0;
        if (!(in >> ns)) continue;
        seconds += static_cast<double>(ns) / 1e9;
        any = true;
    }
    return any ? seconds : -1;
}

// The tray, started in a fresh folder of its own; killed and the folder
// removed when this goes.
class RunningTray {
public:
    RunningTray()
    {
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        char pattern[] = "/tmp/quelvo-bench-tray-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder_ = pattern;
        fs::copy_file(self / "QuelvoTray.exe", folder_ / "QuelvoTray.exe");
        std::ofstream(folder_ / "Quelvo.ini") << "[Settings]\nBalloonTips=0\n";
        fs::create_directories(folder_ / "home");
        fs::create_directories(folder_ / "runtime");
        fs::permissions(folder_ / "runtime", fs::perms::owner_all);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            setenv("HOME", (folder_ / "home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (folder_ / "runtime").c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            const std::string program = (folder_ / "QuelvoTray.exe").string();
            execl(program.c_str(), program.c_str(), nullptr);
            _exit(127);
        }
    }
    ~RunningTray()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    RunningTray(const RunningTray&) = delete;
    RunningTray& operator=(const RunningTray&) = delete;
    pid_t Pid() const { return pid_; }

private:
    fs::path folder_;
    pid_t pid_ = -1;
};

// The reference loop in a process of its own, one sample a second as the
// tray's cycle, so that both are measured alike: process time over the
// same seconds, with whatever a sample once a second costs beyond a loop
// run back to back (caches gone cold meanwhile, the wake-up).
class RunningReference {
public:
    RunningReference()
    {
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            ReferenceSide reference;
            auto next = Clock::now();
            for (;;) {
                reference.Sample();
                next += std::chrono::seconds(1);
                std::this_thread::sleep_until(next);
            }
        }
    }
    ~RunningReference()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    RunningReference(const RunningReference&) = delete;
    RunningReference& operator=(const RunningReference&) = delete;
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The tray's share beside the sleepers and the reference process's, over
// the same seconds, in windows of a few seconds each (min and median over
// the windows); the targets are a share (percent of one processor) the
// tray's median must stay within, or 0 for none, and a ratio to the
// reference.
void MeasureTray(int sleepers, int windows, int windowSeconds, double targetShare, double targetRatio,
                 const quelvo::bench::Options& options)
{
    if (!quelvo::bench::Selected(options, "tray beside " + std::to_string(sleepers) + " sleeping processes")) return;
    Sleepers beside(sleepers);
    const RunningTray tray;
    const RunningReference referenceProcess;
    usleep(3'000'000);  // start-up and the first samples, not measured
    std::vector<double> shares, referenceShares, ratios;
    for (int window = 0; window < windows; ++window) {
        const double trayBefore = ProcessSeconds(tray.Pid());
        const double referenceBefore = ProcessSeconds(referenceProcess.Pid());
        const auto start = Clock::now();
        usleep(static_cast<useconds_t>(windowSeconds) * 1'000'000);
        const double trayAfter = ProcessSeconds(tray.Pid());
        const double referenceAfter = ProcessSeconds(referenceProcess.Pid());
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        if (trayBefore < 0 || trayAfter < 0 || referenceBefore < 0 || referenceAfter < 0) continue;
        shares.push_back((trayAfter - trayBefore) / wall * 100.0);
        referenceShares.push_back((referenceAfter - referenceBefore) / wall * 100.0);
        ratios.push_back(referenceShares.back() > 0 ? shares.back() / referenceShares.back() : 0.0);
    }
    // The same loop back to back in this process, for comparison: the
    // least a sample costs with everything in the caches.
    ReferenceSide reference;
    const quelvo::bench::Side side{"reference", [&] { reference.Sample(); }};
    long calls = 1;
    quelvo::bench::TimeRound(side, calls, options.roundSeconds, Timing::ThreadProcessor);
    std::vector<double> rounds;
    for (int round = 0; round < options.rounds; ++round)
        rounds.push_back(quelvo::bench::TimeRound(side, calls, options.roundSeconds, Timing::ThreadProcessor));
    using quelvo::bench::Median;
    using quelvo::bench::Min;
    std::printf("\ntray beside %d sleeping processes, %zu windows of %d s (processor time of each process's threads)\n"
                "  %-44s %10s %10s\n"
                "  %-44s %8.3f %% %8.3f %%\n  %-44s %8.3f %% %8.3f %%\n  %-44s %8.3f %%\n  %-44s %10.2f %10.2f",
                sleepers, shares.size(), windowSeconds, "", "min", "median", "tray, share of one processor",
                Min(shares), Median(shares), "reference loop, once a second, same seconds", Min(referenceShares),
                Median(referenceShares), "the loop back to back, per second (min)", Min(rounds) * 100.0,
                "ratio tray / reference loop", Min(ratios), Median(ratios));
    quelvo::bench::PrintTarget(Median(ratios), targetRatio);
    if (targetShare > 0)
        std::printf("\n  tray's median share %.3f %% (target: at most %.2f %%, %s)", Median(shares), targetShare,
                    Median(shares) <= targetShare ? "met" : "missed");
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    quelvo::bench::ServeChildRole(argc, argv);
    const quelvo::bench::Options options = quelvo::bench::ParseOptions(argc, argv);
    for (const int extra : {0, 1000, 3000}) CompareAt(extra, options);
    const bool sealed = quelvo::bench::SealInPidNamespace();
    if (!sealed) std::printf("(not root: the tray sees every process of the machine besides the sleepers)\n");
    MeasureTray(500, 6, 4, 0.25, 0, options);
    for (const int sleepers : {2000, 5000}) MeasureTray(sleepers, 6, 4, 0, 1.3, options);
    return 0;
}
