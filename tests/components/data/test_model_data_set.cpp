// The random programmer of the data-set controller: a fixed set of seeds
// (not yet in CI: its model still disagrees with the controller on many
// seeds), or as long and from what seed one asks (scripts/model dataset
// SECONDS SEED, through QUELVO_MODEL_SECONDS and
// QUELVO_MODEL_SEED). QUELVO_MODEL_REPLAY=FILE runs the calls of a file,
// one a line, as a finding prints them, and shows each call as it runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tests/common/ModelShrink.h"
#include "tests/components/data/data_set_driver.h"

namespace {

using namespace std::chrono_literals;

void JudgeDataSet(const dsmodel::Summary& summary)
{
    std::cout << summary.seeds << " seeds, " << summary.calls << " calls" << std::endl;
    for (const std::string& finding : summary.findings) ADD_FAILURE() << finding;
}

TEST(TheRandomProgrammer, RunsFixedSeeds)
{
    JudgeDataSet(dsmodel::RunSeeds(1, 60, 300, 3600s, std::cout));
}

TEST(TheRandomProgrammer, RunsAsLongAsAsked)
{
    if (const char* file = std::getenv("QUELVO_MODEL_REPLAY"); file && *file) {
        const dsmodel::Finding f = dsmodel::RunCalls(quelvo::test::ReadCalls<dsmodel::Call>(file), true);
        EXPECT_FALSE(f) << f.detail << " after call " << f.step;
        return;
    }
    const char* seconds = std::getenv("QUELVO_MODEL_SECONDS");
    if (!seconds || !*seconds) GTEST_SKIP() << "scripts/model dataset SECONDS SEED runs it";
    const char* seed = std::getenv("QUELVO_MODEL_SEED");
    const std::uint64_t first = seed && *seed ? std::strtoull(seed, nullptr, 10) : 1;
    JudgeDataSet(dsmodel::RunSeeds(first, 0, 300, std::chrono::seconds(std::atol(seconds)), std::cout));
}

} // namespace
