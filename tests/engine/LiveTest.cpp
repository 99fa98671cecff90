// The engine on the running system: it finds and samples a busy child and
// sets and restores its priority class.

#include "engine/ProcessWatcher.h"
#include "tests/engine/ChildProcesses.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <gtest/gtest.h>
#include <thread>

#include "platform/system/winbase.h"
#include "tests/common/live.h"

namespace {

namespace live = quelvo::test::live;

TEST(Live, SamplesABusyChildAndChangesItsClass)
{
    ChildProcesses children;
    const pid_t busy = children.StartBusy();
    ASSERT_GT(busy, 0);

    ProcessWatcher watcher;
    watcher.EnforceRules = false;
    ASSERT_TRUE(watcher.ScanProcesses());
    ASSERT_NE(watcher.FindProcess(static_cast<DWORD>(::getpid())), nullptr);
    // The share of the whole machine, judged against what the kernel really
    // gave the child meanwhile (the machine may be busy with anything
    // else), truncated to a whole percent.
    const live::Reading beforeStart = live::ReadNow(busy);
    watcher.Sample();
    const live::Reading afterStart = live::ReadNow(busy);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const live::Reading beforeEnd = live::ReadNow(busy);
    watcher.Sample();
    const live::Reading afterEnd = live::ReadNow(busy);
    watcher.PurgeVanished();
    const int processors = watcher.NumberOfProcessors();
    EXPECT_EQ(processors, live::OnlineProcessors());
    const ProcessObject* record = watcher.FindProcess(static_cast<DWORD>(busy));
    ASSERT_NE(record, nullptr);
    const live::ShareBounds given = live::Bounds(beforeStart, afterStart, beforeEnd, afterEnd);
    EXPECT_GT(given.most, 0);
    EXPECT_GE(record->CpuUse, given.least * 100 / processors - 1) << given.most << " processors at most";
    EXPECT_LE(record->CpuUse, given.most * 100 / processors) << given.least << " processors at least";
    EXPECT_EQ(record->Name, "test_engine_live");
    EXPECT_GE(record->SampleCount, 2);
    // The first process of the name: sealed in a pid namespace, that is its
    // init (pid 1, our parent, the same program); else this one.
    const pid_t first = live::Sealed() ? ::getppid() : ::getpid();
    EXPECT_EQ(watcher.FindProcessByName("test_engine_live"), watcher.FindProcess(static_cast<DWORD>(first)));

    const DWORD pid = static_cast<DWORD>(busy);
    // The class the run started in: under nice that is not Normal.
    const DWORD started = quelvo::sys::ClassOfNice(live::StartingNice());
    EXPECT_EQ(ProcessWatcher::GetPidPriority(pid), started);
    if (const std::string why = live::WhyChildrenCannotBeLowered(); !why.empty()) GTEST_SKIP() << why;
    if (!ProcessWatcher::SetPidPriority(pid, IDLE_PRIORITY_CLASS) && ::geteuid() != 0)
        GTEST_SKIP() << "this user may not change and restore priority classes";
    EXPECT_EQ(ProcessWatcher::GetPidPriority(pid), IDLE_PRIORITY_CLASS);
    EXPECT_TRUE(ProcessWatcher::SetPidPriority(pid, started));
    EXPECT_EQ(ProcessWatcher::GetPidPriority(pid), started);
}

// A wrapper that runs exec after the scan named it and before the first
// sample: the sample names it anew, and the new name's rule applies.
TEST(Live, ExecBeforeTheFirstSampleGetsTheNewNamesRule)
{
    if (!live::MayRaisePriorities()) GTEST_SKIP() << "needs root, or RLIMIT_NICE of 20, to set priorities";
    namespace fs = std::filesystem;
    // A name of this run's own: no other program of the machine is touched.
    const std::string name = "exec_target_" + std::to_string(::getpid());
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / name;
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
    struct Remover {
        fs::path path;
        ~Remover()
        {
            std::error_code ec;
            fs::remove(path, ec);
        }
    } remover{program};
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(gate[1]);
        char go = 0;
        if (::read(gate[0], &go, 1) == 1) ::execl(program.c_str(), name.c_str(), "30", nullptr);
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::close(gate[0]);
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{child};

    ProcessWatcher watcher;
    watcher.SetRule(name, "Force Low");
    ASSERT_TRUE(watcher.ScanProcesses());
    const ProcessObject* record = watcher.FindProcess(static_cast<DWORD>(child));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Name, "test_engine_live");
    ASSERT_EQ(::write(gate[1], "x", 1), 1);
    ::close(gate[1]);
    const std::string exe = "/proc/" + std::to_string(child) + "/exe";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (fs::read_symlink(exe, ec).filename() != name && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(fs::read_symlink(exe, ec).filename(), name) << "the child did not run exec";

    watcher.Sample();
    record = watcher.FindProcess(static_cast<DWORD>(child));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Name, name);
    EXPECT_EQ(record->RuleState, 1u) << "the rule holds it";
    if (live::WhyChildrenCannotBeLowered().empty()) {
        EXPECT_EQ(ProcessWatcher::GetPidPriority(static_cast<DWORD>(child)), static_cast<DWORD>(IDLE_PRIORITY_CLASS));
    }
}

} // namespace
