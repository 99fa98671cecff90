// What one sample of every process's processor use costs: the performance
// block the engine reads (RegQueryValueExA of the Process object) against
// the least work that gives the same numbers, a loop that keeps one
// descriptor per /proc/N/stat and re-reads it with pread. Both sides run in
// alternating rounds in one run, at 0, 1,000 and 3,000 extra sleeping
// processes, timed by the processor time of the sampling thread (a busy
// machine's waits for a processor are not the sampler's cost); min and
// median of each side and of the ratio are printed.
// Then the real tray's own processor use over 20 s beside 500, 2,000 and
// 5,000 sleeping processes (in a private pid namespace when run as root, so
// those are all it sees), beside the reference loop's once a second.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
#include "platform/system/registry.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quelvo::bench::Timing;

// ---- Sleeping processes ------------------------------------------------------

class Sleepers {
public:
    // Spawned afresh, not forked: forked ones would share this program's
    // pages, and its writes would copy them while it is being measured.
    explicit Sleepers(int count)
    {
        char self[] = "/proc/self/exe";
        char argument[] = "--sleep-until-killed";
        char* const argv[] = {self, argument, nullptr};
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
        }
    }
    ~Sleepers()
    {
        for (const pid_t pid : pids_) kill(pid, SIGKILL);
        for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

private:
    std::vector<pid_t> pids_;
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
// flags, processor times, start time).
class ReferenceSide {
public:
    ~ReferenceSide()
    {
        for (const auto& [pid, fd] : fds_) close(fd);
    }
    std::size_t Sample()
    {
        std::size_t processes = 0;
        DIR* dir = opendir("/proc");
        while (const dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] < '1' || name[0] > '9') continue;
            const int pid = std::atoi(name);
            int& fd = fds_[pid];
            if (fd <= 0) {
                char path[40];
                std::snprintf(path, sizeof(path), "/proc/%d/stat", pid);
                fd = open(path, O_RDONLY | O_CLOEXEC);
            }
            char buffer[1024];
            const ssize_t n = fd > 0 ? pread(fd, buffer, sizeof(buffer), 0) : -1;
            if (n <= 0) continue;
            processes += Parse(buffer, static_cast<std::size_t>(n));
        }
        closedir(dir);
        return processes;
    }

private:
    static std::size_t Parse(const char* text, std::size_t size)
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
        sink_ += fields[14] + fields[15] + fields[22] + fields[9];
        return state != 'Z' ? 1 : 0;
    }

    std::map<int, int> fds_;
    static inline unsigned long long sink_ = 0;
};

// ---- Pairs ------------------------------------------------------------------------

void CompareAt(int extra, const quelvo::bench::Options& options)
{
    Sleepers sleepers(extra);
    BlockSide block;
    ReferenceSide reference;
    const quelvo::bench::Pair pair{"one sample of every process, " + std::to_string(extra) + " extra sleeping processes",
                                   {"performance block", [&] { block.Sample(); }},
                                   {"kept descriptors and pread", [&] { reference.Sample(); }},
                                   1.15,
                                   Timing::ThreadProcessor};
    quelvo::bench::PrintPair(pair, quelvo::bench::RunPair(pair, options));
}

// ---- The tray's own use ----------------------------------------------------------

double ProcessSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = close + 2; i <= stat.size(); ++i) {
        if (i == stat.size() || stat[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += stat[i];
        }
    }
    if (fields.size() < 13) return -1;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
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
// the same seconds; the targets are a share (percent of one processor) the
// tray must stay within, or 0 for none, and a ratio to the reference.
void MeasureTray(int sleepers, int seconds, double targetShare, double targetRatio,
                 const quelvo::bench::Options& options)
{
    Sleepers beside(sleepers);
    const RunningTray tray;
    const RunningReference referenceProcess;
    usleep(3'000'000);  // start-up and the first samples, not measured
    const double trayBefore = ProcessSeconds(tray.Pid());
    const double referenceBefore = ProcessSeconds(referenceProcess.Pid());
    const auto start = Clock::now();
    usleep(static_cast<useconds_t>(seconds) * 1'000'000);
    const double trayAfter = ProcessSeconds(tray.Pid());
    const double referenceAfter = ProcessSeconds(referenceProcess.Pid());
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const bool read = trayBefore >= 0 && trayAfter >= 0 && referenceBefore >= 0 && referenceAfter >= 0;
    const double share = read ? (trayAfter - trayBefore) / wall * 100.0 : -1;
    const double referenceShare = read ? (referenceAfter - referenceBefore) / wall * 100.0 : -1;
    // The same loop back to back in this process, for comparison: the
    // least a sample costs with everything in the caches.
    ReferenceSide reference;
    const quelvo::bench::Side side{"reference", [&] { reference.Sample(); }};
    long calls = 1;
    quelvo::bench::TimeRound(side, calls, options.roundSeconds, Timing::ThreadProcessor);
    std::vector<double> rounds;
    for (int round = 0; round < options.rounds; ++round)
        rounds.push_back(quelvo::bench::TimeRound(side, calls, options.roundSeconds, Timing::ThreadProcessor));
    std::printf("\ntray over %d s beside %d sleeping processes (processor time of each process, in clock ticks)\n"
                "  %-44s %8.3f %%\n  %-44s %8.3f %%\n  %-44s %8.3f %%\n  %-44s %8.2f",
                seconds, sleepers, "tray, share of one processor", share, "reference loop, once a second, same seconds",
                referenceShare, "the loop back to back, per second (min)", quelvo::bench::Min(rounds) * 100.0,
                "ratio tray / reference loop", referenceShare > 0 ? share / referenceShare : 0.0);
    if (targetRatio > 0) std::printf("   (target: at most %.2f)", targetRatio);
    if (targetShare > 0) std::printf("\n  (target: tray at most %.2f %%)", targetShare);
    std::printf("\n");
    std::fflush(stdout);
}

// As root, runs what follows in a private pid namespace with its own /proc:
// the sleepers and the tray are then all there is to see. Returns in the
// process that is to do the work; the others wait and leave.
bool SealInPidNamespace()
{
    if (geteuid() != 0 || unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) return false;
    std::fflush(nullptr);
    const pid_t init = fork();
    if (init < 0) return false;
    if (init > 0) {
        int status = 0;
        waitpid(init, &status, 0);
        std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        std::exit(1);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--sleep-until-killed") == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) pause();
    }
    const quelvo::bench::Options options = quelvo::bench::ParseOptions(argc, argv);
    for (const int extra : {0, 1000, 3000}) CompareAt(extra, options);
    const bool sealed = SealInPidNamespace();
    if (!sealed) std::printf("(not root: the tray sees every process of the machine besides the sleepers)\n");
    MeasureTray(500, 20, 0.25, 0, options);
    for (const int sleepers : {2000, 5000}) MeasureTray(sleepers, 20, 0, 1.3, options);
    return 0;
}
