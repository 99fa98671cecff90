// Sampling every process with kept descriptors: the same numbers as a
// fresh read, and a process that ends leaves the sample and its descriptor.

#include <gtest/gtest.h>

#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

// Whether the kernel gives process descriptors, which the reader needs to
// trust a process's run time.
bool ProcessDescriptorsExist()
{
#ifdef SYS_pidfd_open
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
    if (fd < 0) return false;
    close(fd);
    return true;
#else
    return false;
#endif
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

// However quiet the machine, /proc is listed again once the bound has
// passed since the last listing, and not before, however often it is
// sampled meanwhile.
TEST(ProcStatReader, ListsProcAgainOnceTheBoundHasPassed)
{
    const bool sealed = std::getenv(quelvo::test::live::kSealedVariable) != nullptr;
    // Long beside 41 samples even on a machine whose every processor is busy.
    constexpr auto kBound = std::chrono::seconds(2);
    ProcStatReader reader(IsKernelThread, kBound);
    const auto start = std::chrono::steady_clock::now();
    Sample(reader);
    const int first = reader.Listings();
    for (int i = 0; i < 40; ++i) Sample(reader);
    // Only a stall longer than the bound leaves this unjudged.
    if (sealed && std::chrono::steady_clock::now() - start < kBound) {
        EXPECT_EQ(reader.Listings(), first) << "sampled back to back within the bound";
    }
    std::this_thread::sleep_for(kBound + std::chrono::milliseconds(50));
    Sample(reader);
    EXPECT_GT(reader.Listings(), first) << "listed again once the bound passed";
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

// While the scheduling of processes is asked for, a sample reads each
// process's policy and nice value with its processor time, and holds them
// until the next one; while nobody asks, it holds none.
TEST(ProcStatReader, HoldsTheSchedulingEachSampleRead)
{
    ProcStatReader reader;
    Child child({HelperPath(), "sleep"});
    Sample(reader);
    int policy = -1;
    long nice = 99;
    EXPECT_FALSE(reader.SampledScheduling(child.Pid(), policy, nice)) << "nobody asked before that sample";
    Sample(reader);  // asked for by the call above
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

// A forked child that sleeps on a pipe until poked; then, as told, its
// main thread or a second thread burns some processor time and answers,
// or it runs the helper program in its place.
class PokedChild {
public:
    enum class OnPoke { BurnMainThread, BurnSecondThread, RunHelper };

    explicit PokedChild(OnPoke what)
    {
        if (pipe2(poke_, O_CLOEXEC) != 0 || pipe2(done_, O_CLOEXEC) != 0) return;
        const std::string helper = HelperPath();
        pid_ = fork();
        if (pid_ == 0) Run(what, helper);
        close(poke_[0]);
        close(done_[1]);
    }
    ~PokedChild()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(poke_[1]);
        close(done_[0]);
    }
    PokedChild(const PokedChild&) = delete;
    PokedChild& operator=(const PokedChild&) = delete;

    pid_t Pid() const { return pid_; }

    // Pokes it and waits for its answer (or for the end of the pipe, which
    // an exec closes); false on time-out.
    bool Poke()
    {
        if (write(poke_[1], "x", 1) != 1) return false;
        pollfd entry{done_[0], POLLIN, 0};
        char c = 0;
        return poll(&entry, 1, 30000) == 1 && read(done_[0], &c, 1) >= 0;
    }

private:
    [[noreturn]] void Run(OnPoke what, const std::string& helper)
    {
        switch (what) {
        case OnPoke::BurnMainThread: BurnOnEachPoke(poke_[0], done_[1]);
        case OnPoke::BurnSecondThread: {
            std::thread(BurnOnEachPoke, poke_[0], done_[1]).detach();
            for (;;) pause();
        }
        case OnPoke::RunHelper: {
            char c = 0;
            if (read(poke_[0], &c, 1) == 1) execl(helper.c_str(), helper.c_str(), "sleep", nullptr);
            _exit(127);
        }
        }
        _exit(127);
    }
    // 50 ms of the thread's own processor time per poke: several clock
    // ticks of a stat file, however busy the machine.
    [[noreturn]] static void BurnOnEachPoke(int in, int out)
    {
        char c = 0;
        while (read(in, &c, 1) == 1) {
            const auto now = [] {
                timespec ts{};
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
                return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
            };
            const std::int64_t until = now() + 50'000'000;
            while (now() < until) {
            }
            if (write(out, "x", 1) != 1) break;
        }
        _exit(0);
    }

    pid_t pid_ = -1;
    int poke_[2] = {-1, -1};
    int done_[2] = {-1, -1};
};

// Samples until two in a row report the process without reading it (a
// process just started or just poked may still be on its way to sleep);
// false when none did.
bool SampleUntilUnread(ProcStatReader& reader, pid_t pid, std::map<pid_t, ProcStat>& seen)
{
    int unread = 0;
    for (int sample = 0; sample < 250 && unread < 2; ++sample) {
        usleep(20'000);
        seen = Sample(reader);
        unread = seen.count(pid) == 1 && !reader.ReadByLatest(pid) ? unread + 1 : 0;
    }
    return unread == 2;
}

void ExpectSameAsFreshRead(const ProcStat& sampled, pid_t pid)
{
    ProcStat fresh;
    ASSERT_TRUE(ReadProcStat(pid, fresh));
    EXPECT_STREQ(sampled.comm, fresh.comm);
    EXPECT_EQ(sampled.state, fresh.state);
    EXPECT_EQ(sampled.parentPid, fresh.parentPid);
    EXPECT_EQ(sampled.flags, fresh.flags);
    EXPECT_EQ(sampled.userTicks, fresh.userTicks);
    EXPECT_EQ(sampled.systemTicks, fresh.systemTicks);
    EXPECT_EQ(sampled.nice, fresh.nice);
    EXPECT_EQ(sampled.threads, fresh.threads);
    EXPECT_EQ(sampled.startTicks, fresh.startTicks);
    EXPECT_EQ(sampled.policy, fresh.policy);
}

// A process that has not run since its stat was read is reported from
// that read, as a fresh read would give it; one that ran, in any of its
// threads, or ran another program, is read again.
TEST(ProcStatReader, ReadsAgainOnlyAProcessThatRanSince)
{
    if (!ProcessDescriptorsExist()) GTEST_SKIP() << "the kernel gives no process descriptors";
    using OnPoke = PokedChild::OnPoke;
    const struct {
        const char* what;
        OnPoke onPoke;
    } cases[] = {
        {"its main thread ran", OnPoke::BurnMainThread},
        {"a second thread ran", OnPoke::BurnSecondThread},
        {"it ran another program", OnPoke::RunHelper},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PokedChild child(c.onPoke);
        ASSERT_GT(child.Pid(), 0);
        ProcStatReader reader;
        std::map<pid_t, ProcStat> seen;
        // Read when first seen, read with its run time the next time,
        // and from then on left as it was while it sleeps.
        Sample(reader);
        Sample(reader);
        ASSERT_TRUE(SampleUntilUnread(reader, child.Pid(), seen)) << "not read again";
        EXPECT_GT(reader.Unread(), 0u);
        ExpectSameAsFreshRead(seen.at(child.Pid()), child.Pid());
        const ProcStat before = seen.at(child.Pid());

        ASSERT_TRUE(child.Poke());
        // Asleep again (the program it runs started and waits), so that a
        // fresh read after the sample reads what the sample should.
        ASSERT_TRUE(quelvo::test::WaitUntilAsleep(child.Pid()));
        seen = Sample(reader);
        ASSERT_EQ(seen.count(child.Pid()), 1u);
        EXPECT_TRUE(reader.ReadByLatest(child.Pid())) << "read again";
        const ProcStat& after = seen.at(child.Pid());
        ExpectSameAsFreshRead(after, child.Pid());
        if (c.onPoke == OnPoke::RunHelper) {
            EXPECT_STREQ(after.comm, "quelvo_system_t");
        } else {
            EXPECT_GT(after.userTicks + after.systemTicks, before.userTicks + before.systemTicks);
        }
        // The sample may have caught it on its way back to sleep.
        EXPECT_TRUE(SampleUntilUnread(reader, child.Pid(), seen)) << "asleep again";
        ExpectSameAsFreshRead(seen.at(child.Pid()), child.Pid());
    }
}

// The policy and nice value of a process left unread count only as the
// latest sample read them: not at all until they are asked for, then read
// alone by each sample while they are asked for.
TEST(ProcStatReader, ReadsTheSchedulingOfAProcessLeftUnreadWhileAskedFor)
{
    if (!ProcessDescriptorsExist()) GTEST_SKIP() << "the kernel gives no process descriptors";
    Child child({HelperPath(), "sleep"});
    ASSERT_TRUE(quelvo::test::WaitUntilAsleep(child.Pid()));
    ProcStatReader reader;
    std::map<pid_t, ProcStat> seen;
    Sample(reader);
    Sample(reader);
    ASSERT_TRUE(SampleUntilUnread(reader, child.Pid(), seen));
    int policy = -1;
    long nice = 99;
    EXPECT_FALSE(reader.SampledScheduling(child.Pid(), policy, nice)) << "not read by the latest sample";

    const long changed = std::min(seen.at(child.Pid()).nice + 3, 19L);
    ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(child.Pid()), static_cast<int>(changed)), 0);
    sched_param param{};
    ASSERT_EQ(sched_setscheduler(child.Pid(), SCHED_BATCH, &param), 0);
    Sample(reader);
    EXPECT_FALSE(reader.ReadByLatest(child.Pid())) << "a renice does not make it run";
    ASSERT_TRUE(reader.SampledScheduling(child.Pid(), policy, nice));
    EXPECT_EQ(policy, SCHED_BATCH);
    EXPECT_EQ(nice, changed);

    Sample(reader);  // still asked for by the call above
    Sample(reader);
    EXPECT_FALSE(reader.SampledScheduling(child.Pid(), policy, nice)) << "no longer asked for";
}

// Where the descriptors allowed would not let every process keep its stat
// descriptor and be watched as well, the stat descriptors come first and a
// process not watched is read at every sample, as a fresh read gives it.
TEST(ProcStatReader, ReadsEverySampleWhereNoProcessCanBeWatched)
{
    if (!ProcessDescriptorsExist()) GTEST_SKIP() << "the kernel gives no process descriptors";
    Child child({HelperPath(), "sleep"});
    ASSERT_TRUE(quelvo::test::WaitUntilAsleep(child.Pid()));
    enum Outcome { kRight, kNotRead, kNotAsRead, kNotKept, kNoLimit };
    // In a process of its own: a limit once lowered cannot always be
    // raised back. The reader leaves 512 descriptors to the rest of the
    // program, and here finds room for one more descriptor than there are
    // processes.
    const pid_t tight = fork();
    if (tight == 0) {
        std::size_t processes = 0;
        ForEachProcEntry([&processes](pid_t) { ++processes; });
        const rlimit limit{512 + processes + 1, 512 + processes + 1};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(kNoLimit);
        ProcStatReader reader;
        for (int sample = 0; sample < 4; ++sample) {
            const auto seen = Sample(reader);
            ProcStat fresh;
            if (seen.count(child.Pid()) != 1 || !ReadProcStat(child.Pid(), fresh)) _exit(kNotKept);
            if (!reader.ReadByLatest(child.Pid())) _exit(kNotRead);
            const ProcStat& sampled = seen.at(child.Pid());
            if (sampled.userTicks + sampled.systemTicks != fresh.userTicks + fresh.systemTicks ||
                std::string(sampled.comm) != fresh.comm || sampled.startTicks != fresh.startTicks)
                _exit(kNotAsRead);
        }
        _exit(DescriptorsOn(child.Pid()) == 1 ? kRight : kNotKept);
    }
    ASSERT_GT(tight, 0);
    int status = 0;
    ASSERT_EQ(waitpid(tight, &status, 0), tight);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoLimit) GTEST_SKIP() << "the limit of open files cannot be set here";
    EXPECT_NE(WEXITSTATUS(status), kNotRead) << "left unread while not watched";
    EXPECT_NE(WEXITSTATUS(status), kNotAsRead);
    EXPECT_NE(WEXITSTATUS(status), kNotKept) << "its stat descriptor is kept all the same";
    EXPECT_EQ(WEXITSTATUS(status), kRight);
}

// A process that ended is read again, whatever its id's run time says: a
// zombie is reported as one, and a reaped one leaves the sample.
TEST(ProcStatReader, ReadsAgainAProcessThatEnded)
{
    if (!ProcessDescriptorsExist()) GTEST_SKIP() << "the kernel gives no process descriptors";
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;) pause();
    }
    ASSERT_GT(pid, 0);
    ProcStatReader reader;
    std::map<pid_t, ProcStat> seen;
    Sample(reader);
    Sample(reader);
    ASSERT_TRUE(SampleUntilUnread(reader, pid, seen));
    kill(pid, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);  // a zombie, not reaped
    for (int sample = 0; sample < 2; ++sample) {
        const auto seen = Sample(reader);
        ASSERT_EQ(seen.count(pid), 1u);
        EXPECT_TRUE(IsZombie(seen.at(pid)));
    }
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(Sample(reader).count(pid), 0u);
    EXPECT_EQ(DescriptorsOn(pid), 0);
}

}  // namespace
