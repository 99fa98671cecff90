// Sampling every process with kept descriptors: the same numbers as a
// fresh read, and a process that ends leaves the sample and its descriptor.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "platform/system/stat_reader.h"
#include "tests/common/live.h"
#include "tests/platform/system/child_process.h"

namespace {

using namespace quelvo::sys;
using quelvo::test::Child;
using quelvo::test::HelperPath;

// How many of this process's descriptors are open on that process's stat file.
int DescriptorsOn(pid_t pid)
{
    const std::string wanted = "/proc/" + std::to_string(pid) + "/stat";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec).string() == wanted) ++count;
    }
    return count;
}

std::map<pid_t, ProcStat> Sample(ProcStatReader& reader)
{
    std::map<pid_t, ProcStat> seen;
    reader.ForEach([&seen](pid_t pid, const ProcStat& stat) { seen[pid] = stat; });
    return seen;
}

TEST(ProcStatReader, KeepsOneDescriptorPerProcessAndLetsGoneOnesGo)
{
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    ProcStatReader reader;
    rlimit after{};
    getrlimit(RLIMIT_NOFILE, &after);
    EXPECT_EQ(after.rlim_cur, std::min<rlim_t>(after.rlim_max, rlim_t{1} << 20)) << "raised toward the hard limit";

    Child child({HelperPath(), "sleep"});
    const auto first = Sample(reader);
    ASSERT_EQ(first.count(child.Pid()), 1u);
    EXPECT_EQ(reader.Kept(), std::min(first.size(), reader.Budget()));
    EXPECT_EQ(DescriptorsOn(child.Pid()), 1);

    const auto second = Sample(reader);  // read again through the kept descriptors
    ASSERT_EQ(second.count(child.Pid()), 1u);
    ProcStat fresh;
    ASSERT_TRUE(ReadProcStat(child.Pid(), fresh));
    const ProcStat& kept2 = second.at(child.Pid());
    EXPECT_EQ(kept2.startTicks, fresh.startTicks);
    EXPECT_EQ(kept2.parentPid, fresh.parentPid);
    EXPECT_STREQ(kept2.comm, fresh.comm);
    EXPECT_EQ(second.count(getpid()), 1u);

    const pid_t ended = child.Pid();
    child.Kill();
    const auto third = Sample(reader);
    EXPECT_EQ(third.count(ended), 0u);
    EXPECT_EQ(DescriptorsOn(ended), 0) << "closed once the process is gone";
}

// /proc is listed again only when a process or thread may have come since
// the last listing; whatever came is seen by the next sample all the same,
// and whatever went leaves it.
TEST(ProcStatReader, ListsProcAgainOnlyOnceAnIdWasGivenOut)
{
    // Sealed, nothing but this test and its children runs in the namespace,
    // so a sample with nothing started in between must not list again.
    const bool sealed = std::getenv(quelvo::test::live::kSealedVariable) != nullptr;
    ProcStatReader reader;
    Sample(reader);
    const int first = reader.Listings();
    EXPECT_EQ(first, 1);
    Sample(reader);
    if (sealed) {
        EXPECT_EQ(reader.Listings(), first) << "nothing was started";
    }

    Child child({HelperPath(), "sleep"});
    const auto withChild = Sample(reader);
    EXPECT_EQ(withChild.count(child.Pid()), 1u) << "a new process is seen at once";
    EXPECT_GT(reader.Listings(), first);

    const int beforeThread = reader.Listings();
    Sample(reader);
    std::thread([] {}).join();
    Sample(reader);
    EXPECT_GT(reader.Listings(), beforeThread) << "a thread takes an id too";

    const pid_t ended = child.Pid();
    const int beforeEnd = reader.Listings();
    child.Kill();
    const auto afterEnd = Sample(reader);
    EXPECT_EQ(afterEnd.count(ended), 0u);
    EXPECT_EQ(DescriptorsOn(ended), 0);
    if (sealed) {
        EXPECT_EQ(reader.Listings(), beforeEnd) << "an end gives out no id";
    }
    const auto again = Sample(reader);
    EXPECT_EQ(again.count(ended), 0u) << "gone for good, not read again";
    EXPECT_EQ(again.count(getpid()), 1u);
}

// A settled process is read until it is known as one, then not again
// while it runs; once it ends it leaves the sample and its descriptors go.
TEST(ProcStatReader, ReadsASettledProcessAgainOnlyOnceItEnds)
{
    Child child({HelperPath(), "sleep"});
    const pid_t settled = child.Pid();
    ProcStatReader reader([settled](const ProcStat& stat) { return stat.pid == settled; });
    const auto first = Sample(reader);
    ASSERT_EQ(first.count(settled), 1u);
    if (reader.SettledCount() == 0) GTEST_SKIP() << "the kernel gives no process descriptors";
    EXPECT_EQ(reader.SettledCount(), 1u);

    const auto second = Sample(reader);
    EXPECT_EQ(second.count(settled), 0u) << "not read while it runs";
    EXPECT_EQ(second.count(getpid()), 1u);
    std::uint64_t start = 0;
    char state = 0;
    EXPECT_TRUE(reader.Sampled(settled, start, state)) << "still held";
    EXPECT_EQ(start, first.at(settled).startTicks);
    ProcStat now;
    bool kept = false;
    EXPECT_TRUE(reader.Read(settled, now, kept));
    EXPECT_TRUE(kept);

    child.Kill();
    const auto third = Sample(reader);
    EXPECT_EQ(third.count(settled), 0u);
    EXPECT_FALSE(reader.Sampled(settled, start, state)) << "gone, and known to be";
    EXPECT_EQ(reader.SettledCount(), 0u);
    EXPECT_EQ(DescriptorsOn(settled), 0);
}

// Kernel threads are settled: after the first sample they are not read.
TEST(ProcStatReader, ReadsKernelThreadsOnlyUntilKnownAsSuch)
{
    ProcStatReader reader;
    const auto first = Sample(reader);
    const auto kernel = std::count_if(first.begin(), first.end(), [](const auto& p) { return IsKernelThread(p.second); });
    if (kernel == 0) GTEST_SKIP() << "no kernel threads in this pid namespace";
    if (reader.SettledCount() == 0) GTEST_SKIP() << "the kernel gives no process descriptors for its threads";
    const auto second = Sample(reader);
    EXPECT_EQ(std::count_if(second.begin(), second.end(), [](const auto& p) { return IsKernelThread(p.second); }), 0);
    EXPECT_EQ(second.count(getpid()), 1u);
}

// A sample reads each process's policy and nice value with its processor
// time, and holds them until the next one.
TEST(ProcStatReader, HoldsTheSchedulingEachSampleRead)
{
    ProcStatReader reader;
    Child child({HelperPath(), "sleep"});
    Sample(reader);
    int policy = -1;
    long nice = 99;
    ASSERT_TRUE(reader.SampledScheduling(child.Pid(), policy, nice));
    EXPECT_EQ(policy, SCHED_OTHER);
    const long before = nice;
    const long after = std::min(before + 3, 19L);

    sched_param param{};
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(child.Pid()), static_cast<int>(after)), 0);
    ASSERT_EQ(sched_setscheduler(child.Pid(), SCHED_IDLE, &param), 0);
    ASSERT_TRUE(reader.SampledScheduling(child.Pid(), policy, nice));
    EXPECT_EQ(policy, SCHED_OTHER) << "as the latest sample read it";
    EXPECT_EQ(nice, before);

    Sample(reader);
    ASSERT_TRUE(reader.SampledScheduling(child.Pid(), policy, nice));
    EXPECT_EQ(policy, SCHED_IDLE);
    EXPECT_EQ(nice, after);

    const pid_t ended = child.Pid();
    child.Kill();
    Sample(reader);
    EXPECT_FALSE(reader.SampledScheduling(ended, policy, nice)) << "gone with its descriptor";
}

}  // namespace
