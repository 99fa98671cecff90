// The processor-time limit of one fuzz input: waiting for a processor (or
// anything else) is not slowness, using one is.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/fuzz/cpu_limit.h"

namespace {

using namespace std::chrono_literals;
using quelvo::fuzz::CpuLimit;

// Uses about `span` of this thread's processor time.
void Burn(std::chrono::milliseconds span)
{
    const auto used = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto end = used() + span;
    volatile unsigned spins = 0;
    while (used() < end)
        spins = spins + 1;
}

TEST(FuzzCpuLimit, TimeSpentWaitingIsNotSlowAndEachInputStartsAfresh)
{
    CpuLimit limit(150ms);
    // Asleep far longer than the limit: a machine too busy to run it.
    limit.Start();
    std::this_thread::sleep_for(400ms);
    limit.Stop();
    // Inputs that each stay under the limit, together well over it.
    for (int input = 0; input < 3; ++input) {
        limit.Start();
        Burn(80ms);
        limit.Stop();
    }
    // Past the limit once stopped: no input is running.
    Burn(200ms);
}

TEST(FuzzCpuLimitDeathTest, AnInputThatUsesTheProcessorTooLongIsStopped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            CpuLimit limit(150ms);
            limit.Start();
            Burn(60s);
        },
        "slow input: it used more than 150 ms of processor time");
}

}  // namespace
