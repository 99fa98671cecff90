// The random programmer of the data-set controller as a test: a fixed set
// of seeds in CI, or as long and from what seed one asks (scripts/model
// dataset SECONDS SEED, through QUELVO_MODEL_SECONDS and QUELVO_MODEL_SEED;
// DS_LEAVE_OUT=Kind,Kind... leaves calls out). QUELVO_MODEL_REPLAY=FILE runs the calls of a file,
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
    // Seeds 1 to 99, 300 calls each, about 10 s on one core here; seeds
    // stop at 120 s, a finding's shrinking at 20 s more, within the test's
    // time limit. Calls whose findings wait for the library's mends are
    // left out here (update brackets with the application's changes inside,
    // smart refresh). scripts/model dataset makes them all.
    dsmodel::gLeftOut = {dsmodel::Kind::BeginUpdate, dsmodel::Kind::SmartRefresh};
    const dsmodel::Summary summary = dsmodel::RunSeeds(1, 99, 300, 120s, std::cout);
    JudgeDataSet(summary);
    dsmodel::gLeftOut.clear();
}

TEST(TheRandomProgrammer, RunsAsLongAsAsked)
{
    if (const char* file = std::getenv("QUELVO_MODEL_REPLAY"); file && *file) {
        const dsmodel::Finding f = dsmodel::RunCalls(quelvo::test::ReadCalls<dsmodel::Call>(file), true);
        EXPECT_FALSE(f) << f.detail << " after call " << f.step;
        return;
    }
    // DS_LEAVE_OUT=Kind,Kind... : calls the seeds do not make.
    if (const char* out = std::getenv("DS_LEAVE_OUT"); out && *out) {
        std::string names = std::string(out) + ",";
        for (std::size_t at = 0, comma; (comma = names.find(',', at)) != std::string::npos; at = comma + 1) {
            dsmodel::Call call;
            if (dsmodel::Call::Parse(names.substr(at, comma - at), call)) dsmodel::gLeftOut.push_back(call.kind);
        }
    }
    const char* seconds = std::getenv("QUELVO_MODEL_SECONDS");
    if (!seconds || !*seconds) GTEST_SKIP() << "scripts/model dataset SECONDS SEED runs it";
    const char* seed = std::getenv("QUELVO_MODEL_SEED");
    const std::uint64_t first = seed && *seed ? std::strtoull(seed, nullptr, 10) : 1;
    JudgeDataSet(dsmodel::RunSeeds(first, 0, 300, std::chrono::seconds(std::atol(seconds)), std::cout));
}

} // namespace
