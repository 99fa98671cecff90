// The system layer against the running Linux system, with child processes.
// Tests that need another user or pid control run only as root (as CI does).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/syscall.h>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>
#include <poll.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include "platform/system/backend.h"
#include "platform/system/linux_proc.h"
#include "platform/system/priority_map.h"
#include "platform/system/winsys.h"
#include "tests/common/live.h"
#include "tests/platform/system/child_process.h"
#include "tests/platform/system/perf_walker.h"
#include "tests/common/TempFolder.h"

namespace quelvo::sys {
namespace {

using test::Child;
using test::HelperPath;

// Setting changes the class and querying reads it back, so a test can do both through one handle.
constexpr DWORD kSetAndQuery = PROCESS_SET_INFORMATION | PROCESS_QUERY_INFORMATION;

// Closes a handle at the end of a scope.
class Handle {
public:
    // Takes ownership of the handle. A null one is accepted, so the result of a refused
    // OpenProcess can be passed straight in and checked through Get().
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    // Copying is barred because two owners would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

// Judged by the effective user id. Being root does not prove a capability is held, so tests that
// raise priorities ask MayRaisePriorities() instead.
bool IsRoot() { return geteuid() == 0; }

// Whether this process may lower nice values (raise priorities).
bool MayRaisePriorities()
{
    std::string status;
    if (!ReadSmallFile("/proc/self/status", status)) return false;
    // The line holds the effective capabilities as a hexadecimal mask. The search stops at the
    // label, 7 characters long, and strtoull skips the blank after it. Bit 23 is CAP_SYS_NICE: a
    // mask of 0000000000800000 shifted right by 23 leaves 1. A status text without the label
    // counts as no.
    const std::size_t at = status.find("CapEff:");
    return at != std::string::npos && ((std::strtoull(status.c_str() + at + 7, nullptr, 16) >> 23) & 1u) != 0;
}

// Whether a nice limit can be raised here: beyond the hard limit it takes
// CAP_SYS_RESOURCE, which containers often withhold even from root.
bool CanRaiseNiceLimit()
{
    // The trial runs in a forked child, so the limit it sets goes away with the child and the test
    // process keeps its own.
    const pid_t pid = fork();
    if (pid == 0) {
        // The kernel lets a process lower its nice value down to 20 minus this limit, so 20 allows
        // nice 0 and 1 allows only 19.
        rlimit limit{20, 20};
        // _exit leaves without running the exit handlers or flushing the stream buffers copied
        // from the test process, which would otherwise print its output twice.
        _exit(setrlimit(RLIMIT_NICE, &limit) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int NiceOf(pid_t tid)
{
    // getpriority returns -1 both for a failure and for a true nice value of -1. With errno
    // cleared first, errno tells the two apart. Linux takes a thread id here and answers for that
    // one thread.
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

std::vector<pid_t> Threads(pid_t pid)
{
    std::vector<pid_t> tids;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    // Each entry of the task folder is named by a thread id, the main thread's among them. The
    // iterator throws when the folder cannot be opened, as when the process has ended.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) tids.push_back(std::stoi(entry.path().filename()));
    return tids;
}

// The result points into the block's own list, so it must not outlive the block. Null means that
// the block has no instance with this pid.
const test::WalkedInstance* FindInstance(const test::WalkedBlock& block, pid_t pid)
{
    for (const auto& instance : block.instances) {
        if (instance.pid == static_cast<std::uint32_t>(pid)) return &instance;
    }
    return nullptr;
}

TEST(LinuxSystem, ProcessListNamesAndSelf)
{
    std::vector<DWORD> pids(4);
    DWORD bytes = 0;
    // Grow until the answer no longer fills the buffer.
    while (true) {
        ASSERT_TRUE(EnumProcesses(pids.data(), static_cast<DWORD>(pids.size() * sizeof(DWORD)), &bytes));
        // A full buffer may have cut the list short, so only an answer smaller than the buffer is
        // taken as whole. Starting at 4 ids, the buffer grows to 8, 16 and so on.
        if (bytes < pids.size() * sizeof(DWORD)) break;
        pids.resize(pids.size() * 2);
    }
    pids.resize(bytes / sizeof(DWORD));
    const auto self = static_cast<DWORD>(getpid());
    EXPECT_NE(std::find(pids.begin(), pids.end(), self), pids.end());
    for (const DWORD pid : pids) {
        ProcStat stat;
        // A listed process may end before its stat file is read; such ids are passed over rather
        // than counted as failures.
        if (ReadProcStat(static_cast<pid_t>(pid), stat)) {
            EXPECT_FALSE(IsKernelThread(stat)) << pid;
        }
    }

    char exe[4096] = {};
    // readlink writes no terminator. The zeroed buffer, with one byte held back, supplies it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    char path[4096] = {};
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof(path)), std::strlen(exe));
    EXPECT_STREQ(path, exe);
    // For "/opt/x/tool" the last slash is at 6 and the name starts at 7. Without a slash, npos + 1
    // wraps to 0 and the whole text is kept.
    const std::string baseName = std::string(exe).substr(std::string(exe).rfind('/') + 1);

    Handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, self));
    ASSERT_NE(process.Get(), nullptr);
    char name[MAX_PATH] = {};
    EXPECT_GT(GetModuleBaseNameA(process.Get(), nullptr, name, sizeof(name)), 0u);
    EXPECT_EQ(name, baseName);
    EXPECT_EQ(GetModuleFileNameExA(process.Get(), nullptr, path, sizeof(path)), std::strlen(exe));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.Get(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry;
    // The caller has to fill in the structure's size before Process32First, as the Windows
    // interface demands.
    entry.dwSize = sizeof(entry);
    bool found = false;
    // The walk goes on after the match, to the end of the list, and the flag makes a list without
    // this process fail instead of passing with nothing checked.
    for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == self) {
            found = true;
            EXPECT_EQ(entry.szExeFile, baseName);
            EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getppid()));
        }
    }
    EXPECT_TRUE(found);
    CloseHandle(snapshot);

    SYSTEM_INFO info;
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(LinuxSystem, AThreadIdIsNoProcessId)
{
    std::atomic<pid_t> tid{0};
    std::atomic<bool> stop{false};
    // The thread publishes its kernel id and then stays alive until told to stop, because the id
    // must belong to a running thread while OpenProcess is tried. No thread has id 0, so 0 means
    // not yet published.
    std::thread thread([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Linux answers for a thread id under /proc even though it does not list it there, so a plain
    // look at whether the folder exists would take the thread for a process. These checks are
    // EXPECTs because an early return would destroy a thread not yet joined, which ends the whole
    // program.
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(tid.load())), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    stop = true;
    thread.join();
}

TEST(LinuxSystem, PerformanceBlockOfTheLiveSystem)
{
    std::vector<unsigned char> bytes;
    ASSERT_EQ(test::QueryPerfBlock("230", bytes), ERROR_SUCCESS);
    const test::WalkedBlock block = test::PerfWalker(bytes).Walk();
    ASSERT_EQ(block.error, "");
    ASSERT_TRUE(block.hasProcessObject);
    std::set<std::uint32_t> pids;
    for (const auto& instance : block.instances) {
        EXPECT_NE(instance.pid, 0u);
        // insert reports whether the id was new, so a process listed twice is caught here.
        EXPECT_TRUE(pids.insert(instance.pid).second) << "pid twice: " << instance.pid;
        EXPECT_LE(instance.startTime, block.objectPerfTime);
    }
    const test::WalkedInstance* self = FindInstance(block, getpid());
    ASSERT_NE(self, nullptr);
    ProcStat stat;
    ASSERT_TRUE(ReadProcStat(getpid(), stat));
    EXPECT_EQ(self->name, stat.comm);
    // Both sides come from the same count of start ticks, which stays fixed for the life of a
    // process, so they can be compared exactly.
    EXPECT_EQ(self->startTime, TicksTo100ns(stat.startTicks));
    EXPECT_GT(block.perfTime100nSec, 0);
}

// A child with busy threads, each pinned to a processor of its own.
struct BusyChild {
    explicit BusyChild(int threads) : child({HelperPath(), "busy", std::to_string(threads)})
    {
        // Each line gives a thread id and its processor. An empty line ends the loop as well as
        // "ready" does, so a child that fails early leaves the map short; whoever builds one must
        // check its size.
        for (std::string line = child.ReadLine(); line != "ready" && !line.empty(); line = child.ReadLine()) {
            std::istringstream in(line);
            pid_t tid = 0;
            int processor = 0;
            in >> tid >> processor;
            processors[tid] = processor;
        }
    }
    Child child;
    std::map<pid_t, int> processors;  // of each busy thread
};

// The processor a thread last ran on, from its stat file; -1 when unknown.
int LastProcessor(pid_t pid, pid_t tid)
{
    const std::string field = test::live::StatField(
        test::live::StatFields("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat"), 39);
    // An empty field has to be caught first, since stoi throws on text without a number.
    return field.empty() ? -1 : std::stoi(field);
}

TEST(LinuxSystem, BusyThreadsUseTheirShareOfProcessors)
{
    // One busy thread, and two on two processors at once.
    if (test::live::UsableProcessors().size() < 2)
        GTEST_SKIP() << "one processor cannot run two threads at once";
    std::vector<std::unique_ptr<BusyChild>> children;
    for (const int n : {1, 2}) {
        // Both children stay alive together for the whole measurement. The one with two threads is
        // added last, which is why back() means that child from here on.
        children.push_back(std::make_unique<BusyChild>(n));
        ASSERT_EQ(children.back()->processors.size(), static_cast<std::size_t>(n));
    }
    std::set<int> pinned;
    for (const auto& [tid, processor] : children.back()->processors) pinned.insert(processor);
    // Were both threads pinned to one processor, together they could use only one, and a time that
    // left out a thread would be harder to tell from a right one.
    ASSERT_EQ(pinned.size(), 2u);

    // Over one second: the processor time the block counts, against what
    // each child's own stat file and the wall clock gained meanwhile. Each
    // reading of the block is bracketed by readings of both, so whatever
    // the load does to the readings' own duration, the block's figures lie
    // between the inner and the outer stretch.
    struct Reading {
        std::vector<unsigned char> block;
        std::vector<test::live::Reading> before, after;  // per child
    };
    // The order matters: stat readings, then the block, then stat readings again. The stretch from
    // the first "after" to the second "before" lies inside the block's own, and the one from the
    // first "before" to the second "after" encloses it.
    auto read = [&](Reading& reading) {
        for (const auto& busy : children) reading.before.push_back(test::live::ReadNow(busy->child.Pid()));
        const DWORD result = test::QueryPerfBlock("230", reading.block);
        for (const auto& busy : children) reading.after.push_back(test::live::ReadNow(busy->child.Pid()));
        return result;
    };
    Reading first;
    Reading second;
    ASSERT_EQ(read(first), ERROR_SUCCESS);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(read(second), ERROR_SUCCESS);
    const auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };

    const test::WalkedBlock before = test::PerfWalker(first.block).Walk();
    const test::WalkedBlock after = test::PerfWalker(second.block).Walk();
    ASSERT_EQ(before.error, "");
    ASSERT_EQ(after.error, "");
    // The block's clock is the wall clock in 100 ns units.
    const double dT = static_cast<double>(after.perfTime100nSec - before.perfTime100nSec) / 1e7;
    // Suppose the first reading runs from 0.000 to 0.002 s and the second from 1.002 to 1.005 s.
    // The inner stretch is then 1.000 s and the outer one 1.005 s, so with a millisecond of slack
    // at each side the block's clock must have gained between 0.999 and 1.006 s.
    EXPECT_GE(dT, seconds(first.after.back().at, second.before.front().at) - 0.001);
    EXPECT_LE(dT, seconds(first.before.front().at, second.after.back().at) + 0.001);
    // The gain is divided by this below, so a clock that stood still must stop the test here.
    ASSERT_GT(dT, 0);
    const double tick = test::live::TickSeconds();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const pid_t pid = children[i]->child.Pid();
        const auto* a = FindInstance(before, pid);
        const auto* b = FindInstance(after, pid);
        ASSERT_TRUE(a != nullptr && b != nullptr);
        // Processor time is in 100 ns units too: a gain of 15,000,000 is 1.5 s. Over one second
        // that is a share of 1.5 processors, which only a process with more than one thread can
        // reach.
        const double blockGain = static_cast<double>(b->processorTime - a->processorTime) / 1e7;
        const test::live::ShareBounds given =
            test::live::Bounds(first.before[i], first.after[i], second.before[i], second.after[i]);
        SCOPED_TRACE(std::to_string(children[i]->processors.size()) + " threads, the kernel gave them " +
                     std::to_string(given.least) + " to " + std::to_string(given.most) + " processors");
        EXPECT_GT(given.most, 0);
        // Every thread's time counts, in whole ticks: the block's gain lies
        // between the stat file's over the inner and the outer stretch.
        EXPECT_GE(blockGain, second.before[i].seconds - first.after[i].seconds - 2 * tick);
        EXPECT_LE(blockGain, second.after[i].seconds - first.before[i].seconds + 2 * tick);
        // And so does the share it makes of the block's own time.
        EXPECT_GE(blockGain / dT, given.least);
        EXPECT_LE(blockGain / dT, given.most);
    }
    // The two threads held two processors: each ran, on its own.
    for (const auto& [tid, processor] : children.back()->processors) {
        // The sum could be right with one thread idle, so each thread is also checked for time of
        // its own and for the processor it was pinned to.
        EXPECT_GT(test::live::ThreadSeconds(children.back()->child.Pid(), tid), 0) << tid;
        EXPECT_EQ(LastProcessor(children.back()->child.Pid(), tid), processor) << tid;
    }
}

TEST(LinuxSystem, EveryClassRoundTrips)
{
    if (const std::string why = test::live::WhyChildrenCannotBeLowered(); !why.empty()) GTEST_SKIP() << why;
    Child child({HelperPath(), "sleep"});
    ASSERT_GT(child.Pid(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it exec
    Handle process(OpenProcess(kSetAndQuery, TRUE, static_cast<DWORD>(child.Pid())));
    ASSERT_NE(process.Get(), nullptr) << GetLastError();
    // A child inherits the nice value of the run that starts it, so the expected class is worked
    // out from that and not taken to be normal.
    EXPECT_EQ(GetPriorityClass(process.Get()), ClassOfNice(test::live::StartingNice()));
    // The order makes the class go up as well as down, including the drop from the highest
    // straight to the lowest, and ends on normal.
    const DWORD classes[] = {IDLE_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS,
                             HIGH_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS,       REALTIME_PRIORITY_CLASS,
                             IDLE_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS};
    for (const DWORD priorityClass : classes) {
        // Classes that stand for a negative nice value are left out when the process lacks the
        // capability to set one.
        if (!MayRaisePriorities() && NiceOfClass(priorityClass) < 0) continue;
        ASSERT_TRUE(SetPriorityClass(process.Get(), priorityClass)) << priorityClass << " error " << GetLastError();
        EXPECT_EQ(GetPriorityClass(process.Get()), priorityClass);
        // The nice value is read from the kernel as well, so a class that was merely remembered by
        // the handle would not pass.
        EXPECT_EQ(NiceOf(child.Pid()), NiceOfClass(priorityClass));
    }
    // An idle scheduling policy reads as Low whatever the nice value.
    sched_param param{};
    // The policy is changed past the handle, which therefore has to look at the process again to
    // answer rightly. SCHED_IDLE requires the priority in param to be 0.
    ASSERT_EQ(sched_setscheduler(child.Pid(), SCHED_IDLE, &param), 0);
    EXPECT_EQ(GetPriorityClass(process.Get()), IDLE_PRIORITY_CLASS);
}

// The "tid nice" lines of a child started with "nices", up to "ready".
std::vector<pid_t> ThreadsOfNicesChild(Child& child)
{
    std::vector<pid_t> tids;
    // stoi stops at the blank, so a line "4711 19" yields 4711 and the nice value is dropped.
    for (std::string line = child.ReadLine(); !line.empty() && line != "ready"; line = child.ReadLine())
        tids.push_back(std::stoi(line));
    return tids;
}

// The read without a handle, the one the process list makes for every row,
// gives what a handle reads: the main thread's policy and nice value.
TEST(LinuxSystem, TheClassReadWithoutAHandleIsTheHandlesClass)
{
    // The mode holds the helper's own arguments, and the change is applied to the running child
    // before anything is read. The expected class is the one both ways of reading must give.
    struct Case {
        const char* what;
        std::vector<std::string> mode;
        std::function<void(pid_t)> change;
        DWORD expected;
    };
    // Makes a change from a number: the returned function keeps the value and applies it to
    // whichever pid it is given later.
    const auto nice = [](int value) { return [value](pid_t pid) { setpriority(PRIO_PROCESS, static_cast<id_t>(pid), value); }; };
    const Case cases[] = {
        // Where this run started: a run under nice starts above 0.
        {"as started", {"sleep"}, [](pid_t) {}, ClassOfNice(test::live::StartingNice())},
        {"nice 7 from outside", {"sleep"}, nice(7), BELOW_NORMAL_PRIORITY_CLASS},
        {"nice 17 from outside", {"sleep"}, nice(17), IDLE_PRIORITY_CLASS},
        {"a thread at 19 beside a main thread at 0", {"nices", "0", "19"}, [](pid_t) {}, NORMAL_PRIORITY_CLASS},
        {"a thread at 19 beside a main thread at 10", {"nices", "10", "19", "19"}, [](pid_t) {},
         BELOW_NORMAL_PRIORITY_CLASS},
        {"idle policy flagged to reset on fork", {"sleep"},
         [](pid_t pid) {
             sched_param param{};
             // The flag is combined into the policy number, and the kernel hands it back the same
             // way. A reader that compares the whole number with SCHED_IDLE would miss this case.
             sched_setscheduler(pid, SCHED_IDLE | SCHED_RESET_ON_FORK, &param);
         },
         IDLE_PRIORITY_CLASS},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{HelperPath()};
        argv.insert(argv.end(), c.mode.begin(), c.mode.end());
        Child child(argv);
        ASSERT_GT(child.Pid(), 0);
        const std::vector<pid_t> tids = c.mode[0] == "nices" ? ThreadsOfNicesChild(child) : std::vector<pid_t>{};
        // Covers both modes. "sleep" alone gives no ids and one word, so 0 + 1 is 1; "nices 10 19
        // 19" gives three ids and four words. A child that failed to start its threads is caught
        // here.
        ASSERT_EQ(tids.size() + 1, c.mode.size()) << c.what;
        // A child in "nices" mode has already said "ready", so only the silent one needs a pause.
        if (tids.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it exec
        c.change(child.Pid());
        Handle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(child.Pid())));
        ASSERT_NE(process.Get(), nullptr) << c.what;
        // Both readings must agree with the table, not just with each other, or one shared mistake
        // would go unseen.
        EXPECT_EQ(ReadPriorityClass(static_cast<DWORD>(child.Pid())), c.expected) << c.what;
        EXPECT_EQ(GetPriorityClass(process.Get()), c.expected) << c.what;
    }
}

TEST(LinuxSystem, NoClassIsReadForAnIdThatNamesNoProcess)
{
    pid_t ended = 0;
    {
        Child child({HelperPath(), "sleep"});
        ended = child.Pid();
    }  // killed and waited for
    // Besides the ended process, these are the ids that many system calls take in a special way. 0
    // often means the caller itself, and the last two turn negative as a pid_t: -2147483648 and
    // -1, which kill would read as a group and as every process.
    for (const DWORD pid : {0u, static_cast<DWORD>(ended), 0x80000000u, 0xFFFFFFFFu}) {
        DWORD priorityClass = 0;
        // The backend names the error, while the plain function has only the class to return and
        // gives 0, which is no valid class.
        EXPECT_EQ(Backend().ReadPriorityClass(pid, priorityClass), ERROR_INVALID_PARAMETER) << pid;
        EXPECT_EQ(ReadPriorityClass(pid), 0u) << pid;
    }
}

TEST(LinuxSystem, ThreadsStartedDuringTheWalkAreReached)
{
    if (const std::string why = test::live::WhyChildrenCannotBeLowered(); !why.empty()) GTEST_SKIP() << why;
    Child child({HelperPath(), "spawner", "400"});
    ASSERT_EQ(child.ReadLine(), "started");
    Handle process(OpenProcess(kSetAndQuery, FALSE, static_cast<DWORD>(child.Pid())));
    ASSERT_NE(process.Get(), nullptr);
    // The class is set between "started" and "done", while the child is still adding threads, so a
    // single pass over the thread list could miss some.
    ASSERT_TRUE(SetPriorityClass(process.Get(), IDLE_PRIORITY_CLASS));
    // At nice 19 the child gets little of a busy machine: time to finish.
    ASSERT_EQ(child.ReadLine(90'000), "done");
    const std::vector<pid_t> tids = Threads(child.Pid());
    // There are 400 started threads and the main thread, hence more than 400.
    EXPECT_GT(tids.size(), 400u);
    // A new thread takes the nice value of the thread that creates it. One made by a thread not
    // yet lowered would keep the old value unless the walk came back for it.
    for (const pid_t tid : tids) EXPECT_EQ(NiceOf(tid), 19) << "thread " << tid;
}

TEST(LinuxSystem, ExactPerThreadNiceValuesComeBack)
{
    if (!MayRaisePriorities()) GTEST_SKIP() << "lowering a nice value back needs CAP_SYS_NICE";
    for (const std::vector<std::string>& nices :
         {std::vector<std::string>{"0", "3", "1", "4"}, std::vector<std::string>{"2", "-1", "7"}}) {
        std::vector<std::string> argv{HelperPath(), "nices"};
        argv.insert(argv.end(), nices.begin(), nices.end());
        Child child(argv);
        std::map<pid_t, int> expected;
        for (std::string line = child.ReadLine(); line != "ready"; line = child.ReadLine()) {
            // An empty line means that the child gave up before "ready"; without this stop the
            // loop would wait for a word that never comes.
            ASSERT_FALSE(line.empty());
            std::istringstream in(line);
            int tid = 0;
            int nice = 0;
            in >> tid >> nice;
            expected[tid] = nice;
        }
        ASSERT_EQ(expected.size(), nices.size());
        Handle process(OpenProcess(kSetAndQuery, FALSE, static_cast<DWORD>(child.Pid())));
        ASSERT_NE(process.Get(), nullptr);
        const DWORD original = GetPriorityClass(process.Get());
        // The class of a process is that of its main thread, the first value in the list, whatever
        // the other threads have.
        EXPECT_EQ(original, ClassOfNice(std::stoi(nices[0])));
        ASSERT_TRUE(SetPriorityClass(process.Get(), IDLE_PRIORITY_CLASS));
        for (const auto& [tid, nice] : expected) EXPECT_EQ(NiceOf(tid), 19);
        ASSERT_TRUE(SetPriorityClass(process.Get(), HIGH_PRIORITY_CLASS));  // a second move keeps the first memory
        // Setting the class that was read at the start must bring back each thread's own value.
        // With 0, 3, 1 and 4 all threads are first at 19, then share the high class, and must end
        // at 0, 3, 1 and 4 and not at one common value.
        ASSERT_TRUE(SetPriorityClass(process.Get(), original));
        for (const auto& [tid, nice] : expected) EXPECT_EQ(NiceOf(tid), nice) << "thread " << tid;
    }
}

TEST(LinuxSystem, AutogroupFollowsAProcessAloneInIt)
{
    std::string enabled;
    if (!ReadSmallFile("/proc/sys/kernel/sched_autogroup_enabled", enabled) || enabled.empty() || enabled[0] != '1') {
        GTEST_SKIP() << "autogroup scheduling is off";
    }
    if (!MayRaisePriorities()) GTEST_SKIP() << "restoring an autogroup nice needs CAP_SYS_NICE";
    if (const std::string why = test::live::WhyChildrenCannotBeLowered(); !why.empty()) GTEST_SKIP() << why;
    // The kernel gives a new session an autogroup of its own, so this child is alone in its group
    // and no other process is affected by the change.
    Child child({HelperPath(), "sleep"}, /*newSession=*/true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // For a text such as "/autogroup-25 nice 19" the number starts 5 characters past the match.
    // 999 lies outside the nice range, so a missing entry fails every comparison below.
    auto autogroupNice = [&child] {
        std::string text;
        ReadSmallFile(("/proc/" + std::to_string(child.Pid()) + "/autogroup").c_str(), text);
        const std::size_t at = text.find("nice ");
        return at == std::string::npos ? 999 : std::stoi(text.substr(at + 5));
    };
    ASSERT_EQ(autogroupNice(), 0);
    {
        std::ofstream probe("/proc/" + std::to_string(child.Pid()) + "/autogroup");
        // Writes the value the group already has, which tests permission without changing
        // anything. The flush forces the write to happen before the stream's state is looked at.
        probe << 0 << std::flush;
        if (!probe) GTEST_SKIP() << "autogroup nice values cannot be written here";
    }
    Handle process(OpenProcess(kSetAndQuery, FALSE, static_cast<DWORD>(child.Pid())));
    ASSERT_NE(process.Get(), nullptr);
    ASSERT_TRUE(SetPriorityClass(process.Get(), IDLE_PRIORITY_CLASS));
    EXPECT_EQ(autogroupNice(), 19);
    ASSERT_TRUE(SetPriorityClass(process.Get(), NORMAL_PRIORITY_CLASS));
    // The group has to follow the process back up as well, or the process would stay slowed by its
    // group after its own class was restored.
    EXPECT_EQ(autogroupNice(), 0);
}

// ---- Another user ----

class UnprivilegedTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the bodies can rely
    // on root, both tools and a usable copy of the helper.
    void SetUp() override
    {
        if (!IsRoot()) GTEST_SKIP() << "needs root to start processes as another user";
        if (access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/prlimit", X_OK) != 0) {
            GTEST_SKIP() << "setpriv or prlimit missing";
        }
        // The helper must be reachable for the other user wherever the
        // build tree is.
        ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
        helper_ = folder_.File("helper");
        std::filesystem::copy_file(HelperPath(), helper_);
        ASSERT_EQ(chmod(helper_.c_str(), 0755), 0);
    }

    // argv run as uid 65534, with the nice limit given.
    // argv run as uid 65534, with the nice limit given, and with
    // CAP_SYS_NICE when asked.
    std::vector<std::string> AsNobody(int niceLimit, std::vector<std::string> argv, bool capSysNice = false) const
    {
        // prlimit comes first, while still root, because raising a hard limit takes a privilege
        // that setpriv then gives up. Limits survive both the change of user and exec. A limit of
        // 20 yields "--nice=20:20", soft and hard alike.
        std::vector<std::string> full{"prlimit", "--nice=" + std::to_string(niceLimit) + ":" + std::to_string(niceLimit),
                                      "--", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        if (capSysNice) {
            // An ambient capability must also be inheritable. Being ambient is what carries it
            // through exec into an ordinary program run by a user other than root.
            full.push_back("--inh-caps=+sys_nice");
            full.push_back("--ambient-caps=+sys_nice");
        }
        // Ends setpriv's options, so that nothing in argv is taken for one of them.
        full.push_back("--");
        full.insert(full.end(), argv.begin(), argv.end());
        return full;
    }

    // Runs the helper as the other user, asks for the given rights to the target, and returns its
    // one-line answer. The prober itself has nice limit 0, so the result turns on the target and
    // on the capability.
    std::string Probe(pid_t target, DWORD access, bool capSysNice = false)
    {
        Child probe(AsNobody(0, {helper_, "probe", std::to_string(target), std::to_string(access)}, capSysNice));
        return probe.ReadLine();
    }

    TempFolder folder_;
    std::string helper_;
};

TEST_F(UnprivilegedTest, SetInformationOnlyWhereARestoreIsPossible)
{
    // The four targets pair a nice limit with a nice value. A limit of 20 reaches down to nice 0,
    // so a process at 0 can be lowered and brought back. A limit of 1 reaches 19, just enough for
    // one already there. A limit of 0 would reach only 20, which is no nice value, so nothing can
    // be restored.
    Child plain(AsNobody(0, {helper_, "sleep"}));
    Child lowTight(AsNobody(0, {helper_, "sleep"}));
    // Where the limit cannot be raised prlimit fails and these end at once.
    Child roomy(AsNobody(20, {helper_, "sleep"}));
    Child lowRoomy(AsNobody(1, {helper_, "sleep"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let them reach the helper
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(lowTight.Pid()), 19), 0);
    // Not asserted, unlike the line above, because this child may already have ended where the
    // limit could not be raised.
    setpriority(PRIO_PROCESS, static_cast<id_t>(lowRoomy.Pid()), 19);

    const std::string denied = "denied " + std::to_string(ERROR_ACCESS_DENIED);
    struct Case {
        const char* what;
        pid_t target;
        DWORD access;
        std::string expected;
        // These two name what the machine must allow for the case to be possible at all; a case
        // whose need is not met is passed over below.
        bool needsRaisedLimit = false;
        bool capSysNice = false;
    };
    const Case cases[] = {
        {"query, same user", plain.Pid(), PROCESS_QUERY_INFORMATION, "granted"},
        {"set, nice limit 0 at nice 0", plain.Pid(), PROCESS_SET_INFORMATION, denied},
        {"set, nice limit 20 at nice 0", roomy.Pid(), PROCESS_SET_INFORMATION, "granted", true},
        {"set, nice limit 0 at nice 19", lowTight.Pid(), PROCESS_SET_INFORMATION, denied},
        {"set, nice limit 1 at nice 19", lowRoomy.Pid(), PROCESS_SET_INFORMATION, "granted", true},
        {"terminate, same user", plain.Pid(), PROCESS_TERMINATE, "granted"},
        {"query, root's process", getpid(), PROCESS_QUERY_INFORMATION, "granted"},
        {"set, root's process", getpid(), PROCESS_SET_INFORMATION, denied},
        {"terminate, root's process", getpid(), PROCESS_TERMINATE | SYNCHRONIZE, denied},
        // Every right asked for: the handle is given, with only the rights
        // that may be had.
        {"every right, root's process", getpid(), PROCESS_ALL_ACCESS, "granted set 0 wait 0"},
        {"every right, same user, nice limit 0", plain.Pid(), PROCESS_ALL_ACCESS, "granted set 0 wait 1"},
        {"every right, same user, nice limit 20", roomy.Pid(), PROCESS_ALL_ACCESS, "granted set 1 wait 1", true},
        {"set with CAP_SYS_NICE, nice limit 0", plain.Pid(), PROCESS_SET_INFORMATION, "granted", false, true},
        {"set with CAP_SYS_NICE, root's process", getpid(), PROCESS_SET_INFORMATION, "granted", false, true},
    };
    // Another user's executable link cannot be read: the short name stands in.
    ProcStat self;
    // The expected short name is read here as root; the helper must arrive at the same one as the
    // other user.
    ASSERT_TRUE(ReadProcStat(getpid(), self));
    Child name(AsNobody(0, {helper_, "name", std::to_string(getpid())}));
    EXPECT_EQ(name.ReadLine(), self.comm);

    // With the capability a restore is always possible: the round trip
    // works, from the class the children started in.
    const std::string started = std::to_string(ClassOfNice(test::live::StartingNice()));
    // For a run that started in the normal class, 32, the line is "32 1 64 1 32", where 64 is the
    // idle class.
    const std::string roundTripped = started + " 1 64 1 " + started;
    if (MayRaisePriorities()) {
        Child capableRoundTrip(AsNobody(0, {helper_, "roundtrip", std::to_string(plain.Pid())}, true));
        EXPECT_EQ(capableRoundTrip.ReadLine(), roundTripped);
    }

    const bool raisedLimits = CanRaiseNiceLimit();
    for (const Case& c : cases) {
        if (c.needsRaisedLimit && !raisedLimits) continue;
        if (c.capSysNice && !MayRaisePriorities()) continue;
        EXPECT_EQ(Probe(c.target, c.access, c.capSysNice), c.expected) << c.what;
    }
    // The skip comes after the loop, so the cases that can exist here have been checked before the
    // rest are reported as left out.
    if (!raisedLimits) {
        rlimit hard{};
        getrlimit(RLIMIT_NICE, &hard);
        GTEST_SKIP() << "the kernel gives no process here a nice limit above " << hard.rlim_max
                     << " (raising the hard limit needs CAP_SYS_RESOURCE, which this process lacks):"
                        " the granted cases cannot exist and were left out";
    }

    // Where it was granted, lowering and putting back both work.
    Child roundTrip(AsNobody(0, {helper_, "roundtrip", std::to_string(roomy.Pid())}));
    EXPECT_EQ(roundTrip.ReadLine(), roundTripped);
}

// What a handle of an ended process whose id passed to a new one must do:
// refuse everything, and leave the new process alone.
void ExpectRefusedAfterReuse(HANDLE old, pid_t pid)
{
    EXPECT_FALSE(SetPriorityClass(old, IDLE_PRIORITY_CLASS));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // An error alone would not prove that nothing happened, so the new process's nice value is
    // read directly.
    EXPECT_EQ(NiceOf(pid), test::live::StartingNice());
    EXPECT_EQ(GetPriorityClass(old), 0u);
    EXPECT_FALSE(TerminateProcess(old, 1));
    char name[MAX_PATH] = {};
    EXPECT_EQ(GetModuleBaseNameA(old, nullptr, name, sizeof(name)), 0u);
    // Waiting and asking for the exit code still work, because they concern the process the handle
    // was opened for, and that one has ended.
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_OBJECT_0);
    // Starts as the value that must not come back, so a call that succeeds without writing a code
    // fails the check below.
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(old, &code));
    EXPECT_NE(code, STILL_ACTIVE);
    // Signal 0 delivers nothing and only tests whether the process can be signalled.
    EXPECT_EQ(kill(pid, 0), 0);  // the new process lives on
    Handle fresh(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    // A handle opened now works for the same id, which shows that the refusals belong to the old
    // handle and not to the pid.
    EXPECT_EQ(GetPriorityClass(fresh.Get()), ClassOfNice(test::live::StartingNice()));
}

// Ends the process and starts another under its id; false when the kernel
// gave the new one another id.
bool ReuseId(std::unique_ptr<Child>& first, std::unique_ptr<Child>& second)
{
    const pid_t pid = first->Pid();
    first->Kill();
    {
        std::ofstream lastPid("/proc/sys/kernel/ns_last_pid");
        if (!lastPid) return false;
        // The kernel looks for the next id after the one written here: for pid 4711 this writes
        // 4710, and the next process gets 4711 if it is free. Leaving the block closes the stream
        // and so writes the number before the child is started.
        lastPid << (pid - 1);
    }
    second = std::make_unique<Child>(std::vector<std::string>{HelperPath(), "sleep"});
    // Another process started in between may have taken the id first.
    if (second->Pid() != pid) return false;
    if (!test::WaitUntilAsleep(second->Pid())) return false;
    return true;
}

TEST(LinuxSystem, OldHandleRefusesAReusedPid)
{
    if (!IsRoot()) GTEST_SKIP() << "steering pid allocation needs root";
    // Other programs can take the id at any moment, so the whole sequence is tried up to 30 times
    // before the test gives up.
    for (int attempt = 0; attempt < 30; ++attempt) {
        auto first = std::make_unique<Child>(std::vector<std::string>{HelperPath(), "sleep"});
        const pid_t pid = first->Pid();
        ASSERT_TRUE(test::WaitUntilAsleep(pid));
        // Every right is asked for, so that missing rights cannot be the cause of a later refusal.
        Handle old(OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(pid)));
        ASSERT_NE(old.Get(), nullptr);
        std::unique_ptr<Child> second;
        if (!ReuseId(first, second)) continue;
        ExpectRefusedAfterReuse(old.Get(), pid);
        return;
    }
    GTEST_SKIP() << "the pid was not handed out again";
}

// A name look-up opens a process the latest sample read on the strength of
// that reading: opened before the process ends, or after it ended and its
// id passed on but before the next sample, the handle still stands for the
// process sampled and refuses everything once that one is gone.
TEST(LinuxSystem, HandleOfASampledProcessRefusesAReusedPid)
{
    if (!IsRoot()) GTEST_SKIP() << "steering pid allocation needs root";
    for (const bool openedBeforeTheEnd : {true, false}) {
        SCOPED_TRACE(openedBeforeTheEnd ? "opened before the end" : "opened after the id passed on");
        bool reused = false;
        for (int attempt = 0; attempt < 30 && !reused; ++attempt) {
            auto first = std::make_unique<Child>(std::vector<std::string>{HelperPath(), "sleep"});
            const pid_t pid = first->Pid();
            ASSERT_TRUE(test::WaitUntilAsleep(pid));
            std::vector<ProcessSample> samples;
            std::int64_t perfTime = 0;
            std::int64_t now = 0;
            // This sample is the reading the later open can rest on. None is taken between the
            // first child's end and that open, so the backend's latest sample still shows the old
            // process under this id.
            ASSERT_EQ(Backend().SampleProcesses(samples, perfTime, now), ERROR_SUCCESS);
            ASSERT_TRUE(std::any_of(samples.begin(), samples.end(),
                                    [pid](const ProcessSample& s) { return s.pid == static_cast<DWORD>(pid); }));
            std::unique_ptr<Handle> old;
            if (openedBeforeTheEnd) {
                old = std::make_unique<Handle>(OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(pid)));
                ASSERT_NE(old->Get(), nullptr);
                char name[MAX_PATH] = {};
                // The name has 24 characters, while the kernel's short name holds at most 15, so
                // this length shows that the full name was found.
                EXPECT_EQ(GetModuleBaseNameA(old->Get(), nullptr, name, sizeof(name)),
                          std::string("quelvo_system_test_child").size());
            }
            std::unique_ptr<Child> second;
            if (!ReuseId(first, second)) continue;
            reused = true;
            if (!openedBeforeTheEnd)
                old = std::make_unique<Handle>(OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(pid)));
            // Refusing to open is just as good an outcome, since without a handle nothing can
            // reach the new process.
            if (old->Get() != nullptr) ExpectRefusedAfterReuse(old->Get(), pid);
        }
        if (!reused) GTEST_SKIP() << "the pid was not handed out again";
    }
}

// Samples of the backend in use; the one of the process, if reported.
const ProcessSample* SampleOf(std::vector<ProcessSample>& samples, pid_t pid)
{
    std::int64_t perfTime = 0;
    std::int64_t now = 0;
    EXPECT_EQ(Backend().SampleProcesses(samples, perfTime, now), ERROR_SUCCESS);
    const auto found = std::find_if(samples.begin(), samples.end(),
                                    [pid](const ProcessSample& s) { return s.pid == static_cast<DWORD>(pid); });
    return found != samples.end() ? &*found : nullptr;
}

// Samples a sleeping process a few times, so that the samples no longer
// read its stat file but report it from an earlier read.
void SampleWhileItSleeps(pid_t pid)
{
    std::vector<ProcessSample> samples;
    for (int sample = 0; sample < 4; ++sample) {
        // An assertion in a helper leaves only the helper; the calling test carries on with the
        // failure recorded.
        ASSERT_NE(SampleOf(samples, pid), nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// What others change in a process that sleeps through the samples: its
// class, shown through the sample's class; its end, after which it is no
// longer sampled, as a zombie or reaped; and its id passing to another
// process, whose own values the next sample reports.
TEST(LinuxSystem, SamplesSeeWhatOthersChangeInASleepingProcess)
{
    const struct {
        const char* what;
        std::function<void(pid_t)> change;
        DWORD expected;
    } cases[] = {
        {"nice 7 from outside", [](pid_t pid) { setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 7); },
         BELOW_NORMAL_PRIORITY_CLASS},
        {"idle policy from outside",
         [](pid_t pid) {
             sched_param param{};
             sched_setscheduler(pid, SCHED_IDLE, &param);
         },
         IDLE_PRIORITY_CLASS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Child child({HelperPath(), "sleep"});
        ASSERT_TRUE(test::WaitUntilAsleep(child.Pid()));
        SampleWhileItSleeps(child.Pid());
        // The starting class is confirmed after several samples, so the change made next is the
        // only thing that can alter the answer.
        EXPECT_EQ(SampledPriorityClass(static_cast<DWORD>(child.Pid())), ClassOfNice(test::live::StartingNice()));
        c.change(child.Pid());
        std::vector<ProcessSample> samples;
        // A new sample after the change has to pick it up, although the process slept throughout
        // and its stat file may not have been read again.
        ASSERT_NE(SampleOf(samples, child.Pid()), nullptr);
        EXPECT_EQ(SampledPriorityClass(static_cast<DWORD>(child.Pid())), c.expected);
    }

    {
        SCOPED_TRACE("killed from outside");
        // Forked directly and not through Child, so that this test decides when the process is
        // waited for.
        const pid_t pid = fork();
        if (pid == 0) {
            for (;;) pause();
        }
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(test::WaitUntilAsleep(pid));
        SampleWhileItSleeps(pid);
        kill(pid, SIGKILL);
        siginfo_t info{};
        // WNOWAIT waits for the end but leaves the process as a zombie, which is the very state
        // the next sample has to leave out.
        ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
        std::vector<ProcessSample> samples;
        EXPECT_EQ(SampleOf(samples, pid), nullptr) << "a zombie is no process to sample";
        // Now the zombie is removed, and the second check covers an id that no longer exists.
        waitpid(pid, nullptr, 0);
        EXPECT_EQ(SampleOf(samples, pid), nullptr);
    }

    // The parts above need no root, so they have run by the time this skip is reached.
    if (!IsRoot()) GTEST_SKIP() << "steering pid allocation needs root";
    for (int attempt = 0; attempt < 30; ++attempt) {
        auto first = std::make_unique<Child>(std::vector<std::string>{HelperPath(), "sleep"});
        const pid_t pid = first->Pid();
        ASSERT_TRUE(test::WaitUntilAsleep(pid));
        SampleWhileItSleeps(pid);
        std::unique_ptr<Child> second;
        if (!ReuseId(first, second)) continue;
        ASSERT_TRUE(test::WaitUntilAsleep(pid));
        std::vector<ProcessSample> samples;
        const ProcessSample* sample = SampleOf(samples, pid);
        ASSERT_NE(sample, nullptr);
        ProcStat fresh;
        ASSERT_TRUE(ReadProcStat(pid, fresh));
        // The start time tells the two processes apart. A sample still resting on the first one's
        // earlier read would carry the older time.
        EXPECT_EQ(sample->startTime100ns, TicksTo100ns(fresh.startTicks)) << "the new process's";
        // Exact equality is possible because the new process is asleep and gains no processor time
        // between the sample and this read.
        EXPECT_EQ(sample->cpuTime100ns, TicksTo100ns(fresh.userTicks + fresh.systemTicks));
        return;
    }
    GTEST_SKIP() << "the pid was not handed out again";
}

TEST(LinuxSystem, TerminateAndWaitThroughAHandle)
{
    Child child({HelperPath(), "sleep"});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
                               static_cast<DWORD>(child.Pid())));
    ASSERT_NE(process.Get(), nullptr);
    // Three milliseconds on a process that is still running must end in a timeout; a handle that
    // always counted as signalled would be found out here.
    EXPECT_EQ(WaitForSingleObject(process.Get(), 3), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateProcess(process.Get(), 0));
    EXPECT_EQ(WaitForSingleObject(process.Get(), 5000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(process.Get(), &code));
    // The code handed to TerminateProcess is the one reported, and 0 differs from the value the
    // variable started with.
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(TerminateProcess(process.Get(), 0));
}

TEST(LinuxSystem, CloseRequestEndsAProgramWithoutWindows)
{
    Child child({HelperPath(), "sleep"});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
                               static_cast<DWORD>(child.Pid())));
    ASSERT_NE(process.Get(), nullptr);
    ASSERT_TRUE(RequestProcessClose(process.Get()));
    EXPECT_EQ(WaitForSingleObject(process.Get(), 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.Get(), &code));
    // Which code a process ended this way reports is left open; it must only no longer count as
    // running.
    EXPECT_NE(code, STILL_ACTIVE);
    EXPECT_FALSE(RequestProcessClose(process.Get()));
}

TEST(LinuxSystem, NamedMutexAcrossProcesses)
{
    // A runtime folder of its own keeps the test's mutex apart from those of programs running for
    // the same user.
    TempFolder runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the old
    // pointer is only compared with null.
    const std::string restore = saved != nullptr ? saved : "";
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::string name = "Bellwick_Quelvo_Mutex/test";  // a separator in the name is harmless

    HANDLE mine = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(mine, nullptr);
    // Success as the last error means that the mutex is new; an existing one still gives a handle
    // but sets ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    {
        Child other({HelperPath(), "mutex", name});
        EXPECT_EQ(other.ReadLine(), std::to_string(ERROR_ALREADY_EXISTS));
        other.CloseInput();
        EXPECT_TRUE(other.WaitForExit());
    }
    // Our handle has to be closed first, so that the next child is the one to create the mutex.
    CloseHandle(mine);
    {
        Child holder({HelperPath(), "mutex", name});
        EXPECT_EQ(holder.ReadLine(), "0");
        HANDLE second = CreateMutexA(nullptr, FALSE, name.c_str());
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        CloseHandle(second);
        holder.Kill();  // dies holding it: the kernel lets it go
    }
    mine = CreateMutexA(nullptr, FALSE, name.c_str());
    // If the killed child's hold had lasted, this would report that the mutex already exists.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(mine);
    struct stat st{};
    ASSERT_EQ(stat((runtime.File("quelvo")).c_str(), &st), 0);
    // Only the owner may enter the folder made in the runtime directory.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A variable that was not set is removed again and not set to empty text, since the two differ
    // for whoever reads it.
    if (saved != nullptr) {
        setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

// ---- Starting programs ----

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.Path().empty());
        char cwd[4096] = {};
        // The working folder and PATH belong to the whole process, so they are saved here and put
        // back in TearDown, or later tests would run with this test's values.
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        savedCwd_ = cwd;
        savedPath_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        // A tool that writes its arguments, one a line, to a file named by
        // its own first argument's folder.
        WriteScript(folder_.File("tool.sh"), "printf '%s\\n' \"$@\" > \"" + (folder_.File("tool.out")) + "\"\n");
        // Takes the place of the desktop's opener, but only in tests that put this folder at the
        // front of PATH.
        WriteScript(folder_.File("xdg-open"), "printf '%s\\n' \"$@\" > \"" + (folder_.File("opened.out")) + "\"\n");
        std::ofstream(folder_.File("notes.txt")) << "text";
    }
    void TearDown() override
    {
        if (!savedCwd_.empty()) chdir(savedCwd_.c_str());
        setenv("PATH", savedPath_.c_str(), 1);
    }

    static void WriteScript(const std::string& path, const std::string& body)
    {
        // The temporary stream is closed at the end of the statement. That matters because Linux
        // refuses to run a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
    }

    // Waits for a file the started program writes.
    static std::string AwaitFile(const std::string& path)
    {
        // Up to 500 tries 10 ms apart, about 5 seconds. A file that is missing, empty or not yet
        // ended by a newline counts as unfinished.
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            if (in && !text.str().empty() && text.str().back() == '\n') return text.str();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "<nothing>";
    }

    static std::intptr_t Open(const char* file, const char* parameters, const char* directory)
    {
        // The result is a number in the shape of a handle: above 32 means success, and 32 or less
        // is an error code.
        return reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", file, parameters, directory, SW_SHOWNORMAL));
    }

    TempFolder folder_;
    std::string savedCwd_;
    std::string savedPath_;
};

TEST_F(ShellTest, ExecutableStartsDirectlyWithSplitParameters)
{
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.Path().c_str()));
    // The quotes group words and are then removed, and the empty pair still counts as a parameter.
    // The tool therefore gets three, the last of which shows as a blank line in its output.
    EXPECT_GT(Open("tool.sh", R"(one "two words" "")", nullptr), 32);
    EXPECT_EQ(AwaitFile(folder_.File("tool.out")), "one\ntwo words\n\n");
    // Nothing of ours is left behind, not even a zombie.
    int status = 0;
    // With WNOHANG, 0 would mean a child still running and a pid one that had ended. Only -1 with
    // ECHILD says that this process has no child at all.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ShellTest, DocumentsAndAddressesGoToTheOpener)
{
    setenv("PATH", (folder_.Path() + ":" + savedPath_).c_str(), 1);
    EXPECT_GT(Open("notes.txt", nullptr, folder_.Path().c_str()), 32);
    // The document was given by its bare name, so the folder passed along was used to make the
    // full path.
    EXPECT_EQ(AwaitFile(folder_.File("opened.out")), (folder_.File("notes.txt")) + "\n");
    // Without this, AwaitFile would find the first answer again and return before the opener had
    // run.
    std::filesystem::remove(folder_.File("opened.out"));
    EXPECT_GT(Open("https://example.invalid/help", nullptr, nullptr), 32);
    EXPECT_EQ(AwaitFile(folder_.File("opened.out")), "https://example.invalid/help\n");
}

// The opener is never waited for; its end, however late, tells how it
// went: no program for an address (exit 3) must not pass for opened. One
// that keeps running has handed it on and tells nothing meanwhile.
TEST_F(ShellTest, TheOpenersExitStatusIsToldWhenItEnds)
{
    setenv("PATH", (folder_.Path() + ":" + savedPath_).c_str(), 1);
    struct Case {
        const char* script;
        std::intptr_t result;  // 0: any success
    };
    const Case cases[] = {
        {"exit 0\n", 0},
        {"exit 2\n", SE_ERR_FNF},
        {"exit 3\n", SE_ERR_NOASSOC},
        {"exit 4\n", SE_ERR_NOASSOC},
        {"kill -9 $$\n", SE_ERR_NOASSOC},
        {"sleep 2\nexit 3\n", SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        WriteScript(folder_.File("xdg-open"), c.script);
        quelvo::sys::UniqueFd end;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_GT(quelvo::sys::ShellOpen("https://example.invalid/", "", end), 32) << c.script;
        // This holds even for the script that sleeps 2 seconds, which shows that the call does not
        // wait for the opener.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.script;
        // ShellExecuteA has no way to hand back the later result, so it reports success for every
        // script here.
        EXPECT_GT(Open("https://example.invalid/", nullptr, nullptr), 32) << c.script;
        ASSERT_TRUE(end.Valid()) << c.script;
        pollfd p{end.Get(), POLLIN, 0};
        // The descriptor becomes readable when the opener ends, so poll serves as the wait, and
        // the result is taken only afterwards.
        ASSERT_EQ(poll(&p, 1, 30000), 1) << c.script;
        const int result = quelvo::sys::OpenerResult(end);
        if (c.result == 0)
            EXPECT_GT(result, 32) << c.script;
        else
            EXPECT_EQ(result, c.result) << c.script;
    }
    WriteScript(folder_.File("xdg-open"), "sleep 3\n");
    quelvo::sys::UniqueFd end;
    EXPECT_GT(quelvo::sys::ShellOpen("https://example.invalid/", "", end), 32);
    pollfd p{end.Get(), POLLIN, 0};
    // 300 ms is well inside the script's 3 seconds, so the wait must run out with nothing to read.
    EXPECT_EQ(poll(&p, 1, 300), 0) << "an opener still running told of its end";
}

TEST_F(ShellTest, MissingFilesAreReported)
{
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.Path().c_str()));
    EXPECT_EQ(Open("Quelvo.chm", nullptr, nullptr), SE_ERR_FNF);
    EXPECT_EQ(Open("no-such-program-anywhere", nullptr, nullptr), SE_ERR_FNF);
    // An empty name is reported as not found and does not fall back to opening the folder.
    EXPECT_EQ(Open("", nullptr, nullptr), SE_ERR_FNF);
    EXPECT_FALSE(SetCurrentDirectoryA((folder_.File("missing")).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ShellTest, CreateProcessGivesAPidAndAHandle)
{
    STARTUPINFOA startup;
    PROCESS_INFORMATION info;
    // An array and not a literal, because the parameter is a pointer to characters that may be
    // changed.
    char commandLine[] = "tool.sh alpha";
    // Without a program name the first word of the command line names the program, and "alpha" is
    // left as its argument.
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder_.Path().c_str(),
                               &startup, &info))
        << GetLastError();
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(AwaitFile(folder_.File("tool.out")), "alpha\n");
    // A program gone before it could be opened leaves both handles null.
    if (info.hProcess != nullptr) {
        EXPECT_EQ(WaitForSingleObject(info.hProcess, 5000), WAIT_OBJECT_0);
        CloseHandle(info.hProcess);
        EXPECT_EQ(WaitForSingleObject(info.hThread, 5000), WAIT_OBJECT_0);
        CloseHandle(info.hThread);
    } else {
        EXPECT_EQ(info.hThread, nullptr);
    }

    EXPECT_FALSE(CreateProcessA("Quelvo.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder_.Path().c_str(),
                                &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // The file exists but was never made executable, so the error is a refusal and not a missing
    // file.
    EXPECT_FALSE(CreateProcessA((folder_.File("notes.txt")).c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &info));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(ShellTest, CreateProcessThreadHandleWaitsAndReportsLikeTheProcess)
{
    // Long enough to be still running through the checks that follow; the test ends it itself.
    WriteScript(folder_.File("long.sh"), "sleep 30\n");
    STARTUPINFOA startup;
    PROCESS_INFORMATION info;
    char commandLine[] = "long.sh";
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder_.Path().c_str(),
                               &startup, &info));
    ASSERT_NE(info.hProcess, nullptr);
    ASSERT_NE(info.hThread, nullptr);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(info.hThread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateProcess(info.hProcess, 5));
    EXPECT_EQ(WaitForSingleObject(info.hThread, 5000), WAIT_OBJECT_0);
    DWORD processCode = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &processCode));
    EXPECT_TRUE(GetExitCodeThread(info.hThread, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_EQ(code, processCode);
    // The thread handle outlives the process handle; neither stands for the other.
    EXPECT_FALSE(GetExitCodeThread(info.hProcess, &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    ASSERT_TRUE(CloseHandle(info.hProcess));
    EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(info.hThread, &code));
    EXPECT_EQ(code, 5u);
    EXPECT_TRUE(CloseHandle(info.hThread));
    // The handle was closed on the line above, so waiting on it must fail and must not report the
    // ended process once more.
    EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_FAILED);
}

}  // namespace
}  // namespace quelvo::sys
