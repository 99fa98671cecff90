// The random programmer of the data controller as a test: a fixed set of
// seeds in CI, or as long and from what seed one asks (scripts/model data
// SECONDS SEED, through QUELVO_MODEL_SECONDS and QUELVO_MODEL_SEED).
// QUELVO_MODEL_REPLAY=FILE runs the calls of a file, one a line, as a
// finding prints them, and shows each call as it runs; QUELVO_MODEL_SEEDS
// runs the seeds it lists (QUELVO_MODEL_PRINT=1 prints each one's calls as
// generated, a file for findings/). TheFindings replays every past finding
// kept in findings/.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ModelFindings.h"
#include "tests/common/ModelShrink.h"
#include "tests/components/data/data_controller_driver.h"

namespace {

using namespace std::chrono_literals;

void Judge(const dcmodel::Summary& summary)
{
    std::cout << summary.seeds << " seeds, " << summary.calls << " calls" << std::endl;
    for (const std::string& finding : summary.findings) ADD_FAILURE() << finding;
}

std::string KindOf(const std::string& detail)
{
    std::string kind;
    for (char ch : detail)
        if (!std::isdigit(static_cast<unsigned char>(ch))) kind += ch;
    return kind;
}

std::vector<dcmodel::Call> ShrinkToDetail(std::vector<dcmodel::Call> calls, const dcmodel::Finding& finding,
                                          std::chrono::seconds budget)
{
    const std::string kind = KindOf(finding.detail);
    return quelvo::test::ShrinkCalls(
        std::move(calls), static_cast<std::size_t>(finding.step + 1), 1,
        [&](const std::vector<dcmodel::Call>& candidate) {
            const dcmodel::Finding f = dcmodel::RunCalls(candidate);
            return f && KindOf(f.detail) == kind;
        },
        std::chrono::steady_clock::now() + budget);
}

void Print(const std::vector<dcmodel::Call>& calls)
{
    const dcmodel::Finding again = dcmodel::RunCalls(calls);
    std::cout << "  shortest (" << calls.size() << " calls, " << again.detail << "):" << std::endl;
    for (const dcmodel::Call& c : calls) std::cout << "    " << c.Text() << std::endl;
}

TEST(TheRandomProgrammer, RunsFixedSeeds)
{
    // Seeds 1 to 240: the even ones in storage mode, the odd ones in
    // provider mode, 1000 calls each, but those of remainder 3 by 4 on a
    // data set, 400 calls each. About 60 s on one core here, two minutes
    // on a loaded machine; seeds and shrinking stop at 200 s, within the
    // test's time limit.
    // The options change, the application's handlers act on the way and
    // calls are made inside brackets.
    dcmodel::gCallsInBrackets = true;
    dcmodel::gOptionsAndHandlers = true;
    Judge(dcmodel::RunSeeds(1, 240, 1000, 200s, std::cout, 400));
}

TEST(TheRandomProgrammer, RunsAsLongAsAsked)
{
    if (const char* file = std::getenv("QUELVO_MODEL_REPLAY"); file && *file) {
        const std::vector<dcmodel::Call> calls = quelvo::test::ReadCalls<dcmodel::Call>(file);
        const dcmodel::Finding f = dcmodel::RunCalls(calls, true);
        EXPECT_FALSE(f) << f.detail << " after call " << f.step;
        if (const char* shrink = std::getenv("QUELVO_MODEL_SHRINK"); f && shrink && *shrink)
            Print(ShrinkToDetail(calls, f, std::chrono::seconds(std::atol(shrink))));
        return;
    }
    // QUELVO_MODEL_SEEDS="a b ..." runs those seeds only, unshrunk: a long
    // run's findings replayed on other code.
    if (const char* list = std::getenv("QUELVO_MODEL_SEEDS"); list && *list) {
        // QUELVO_MODEL_SHRINK=SECONDS shrinks each finding (here and in a
        // replay) to the shortest list that still gives one of the same kind
        // (its text, digits aside).
        const char* shrinkText = std::getenv("QUELVO_MODEL_SHRINK");
        const long shrink = shrinkText ? std::atol(shrinkText) : 0;
        std::istringstream seeds(list);
        for (std::uint64_t seed = 0; seeds >> seed;) {
            std::vector<dcmodel::Call> calls;
            const dcmodel::Finding f = dcmodel::Generate(seed, 400, calls);
            std::cout << "seed " << seed << ": " << (f ? f.detail + " after call " + std::to_string(f.step) : "clean") << std::endl;
            EXPECT_FALSE(f) << "seed " << seed;
            if (const char* print = std::getenv("QUELVO_MODEL_PRINT"); print && *print == '1') {
                std::cout << "# seed " << seed << " (" << dcmodel::ModeName(dcmodel::ModeOfSeed(seed)) << "), "
                          << calls.size() << " calls" << std::endl;
                for (const dcmodel::Call& c : calls) std::cout << c.Text() << std::endl;
            }
            if (f && shrink > 0) Print(ShrinkToDetail(calls, f, std::chrono::seconds(shrink)));
        }
        return;
    }
    const char* seconds = std::getenv("QUELVO_MODEL_SECONDS");
    if (!seconds || !*seconds) GTEST_SKIP() << "scripts/model data SECONDS SEED runs it";
    const char* seed = std::getenv("QUELVO_MODEL_SEED");
    const std::uint64_t first = seed && *seed ? std::strtoull(seed, nullptr, 10) : 1;
    Judge(dcmodel::RunSeeds(first, 0, 400, std::chrono::seconds(std::atol(seconds)), std::cout));
}

// A fault that only a rare seed reaches stays guarded once found: each
// finding's calls (shrunk where the fault could be planted again) replay
// clean, in the settings CI's seeds run with.
TEST(TheFindings, ReplayClean)
{
    dcmodel::gCallsInBrackets = true;
    dcmodel::gOptionsAndHandlers = true;
    const auto files = quelvo::test::FindingFiles(QUELVO_FINDINGS_DIR);
    ASSERT_FALSE(files.empty()) << "no *.calls in " << QUELVO_FINDINGS_DIR;
    for (const auto& file : files) {
        // Named before it runs: a crash ends the test without its failure.
        std::cout << "replaying " << file.filename().string() << std::endl;
        const dcmodel::Finding f = dcmodel::RunCalls(quelvo::test::ReadCalls<dcmodel::Call>(file.string()));
        EXPECT_FALSE(f) << file.filename().string() << ": " << f.detail << " after call " << f.step;
    }
}

} // namespace
