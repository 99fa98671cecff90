// The random user session as a test: a fixed set of seeds in CI, or as
// long and from what seed one asks (scripts/explore SECONDS SEED, through
// QUELVO_EXPLORE_SECONDS and QUELVO_EXPLORE_SEED).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/explore/Explorer.h"

namespace explore {
namespace {

using namespace std::chrono_literals;

void Judge(const Summary& summary)
{
    std::cout << summary.sessions << " sessions, " << summary.steps << " steps; rows read by " << summary.reading.checks
              << " checks: " << summary.reading.read << " of " << summary.reading.rows << ", " << summary.reading.unusual
              << " of them not Normal; " << summary.reading.endedByMenu << " processes ended from the menu; "
              << summary.reading.judged << " gestures judged by what they meant; " << summary.reading.late
              << " values late but right after a refresh" << std::endl;
    for (const std::string& finding : summary.findings) ADD_FAILURE() << finding;
    // A check that reads no row checks nothing.
    EXPECT_GT(summary.reading.read, 0) << "no row of the process list could be read";
}

TEST(TheRandomSession, FindsNothingForTheFixedSeeds)
{
    // Seeds 1 to 3, 32 steps each: about two minutes.
    Summary all;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        const Summary one = Explore(seed, 10min, 32, 120s, std::cout, 1);
        all.sessions += one.sessions;
        all.steps += one.steps;
        all.reading.rows += one.reading.rows;
        all.reading.read += one.reading.read;
        all.reading.checks += one.reading.checks;
        all.reading.unusual += one.reading.unusual;
        all.reading.endedByMenu += one.reading.endedByMenu;
        all.reading.judged += one.reading.judged;
        all.reading.late += one.reading.late;
        all.findings.insert(all.findings.end(), one.findings.begin(), one.findings.end());
    }
    Judge(all);
}

TEST(TheRandomSession, RunsAsLongAsAsked)
{
    const char* seconds = std::getenv("QUELVO_EXPLORE_SECONDS");
    if (!seconds || !*seconds) GTEST_SKIP() << "scripts/explore SECONDS SEED runs it";
    const char* seed = std::getenv("QUELVO_EXPLORE_SEED");
    const std::uint64_t first = seed && *seed ? std::strtoull(seed, nullptr, 10) : 1000;
    Judge(Explore(first, std::chrono::seconds(std::atol(seconds)), 150, 600s, std::cout, 0));
}

TEST(TheRandomSession, ReplaysTheStepsOfAFile)
{
    // QUELVO_EXPLORE_REPLAY names a file of steps, one a line, as a finding
    // prints them; run from QUELVO_EXPLORE_SEED's session.
    const char* file = std::getenv("QUELVO_EXPLORE_REPLAY");
    if (!file || !*file) GTEST_SKIP() << "QUELVO_EXPLORE_REPLAY=FILE scripts/explore 0 SEED replays a finding";
    const char* seed = std::getenv("QUELVO_EXPLORE_SEED");
    std::ifstream in(file);
    std::vector<std::string> steps;
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(' ') != std::string::npos) steps.push_back(line.substr(line.find_first_not_of(' ')));
    const Replay replay = RunSteps(seed && *seed ? std::strtoull(seed, nullptr, 10) : 1000, steps);
    EXPECT_EQ(replay.error, "");
    EXPECT_TRUE(!replay.finding || replay.finding.kind == "closed") << replay.finding.kind << " " << replay.finding.key << " after step "
                                 << replay.finding.step << "\n" << replay.finding.detail;
}

}  // namespace
}  // namespace explore
