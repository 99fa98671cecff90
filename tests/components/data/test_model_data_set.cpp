// The random programmer of the data-set controller as a test: a fixed set
// of seeds in CI, or as long and from what seed one asks (scripts/model
// dataset SECONDS SEED, through QUELVO_MODEL_SECONDS and QUELVO_MODEL_SEED;
// DS_LEAVE_OUT=Kind,Kind... leaves calls out; DS_MODE=plain, grid, detail or
// sql runs one mode, else the seed picks it). QUELVO_MODEL_REPLAY=FILE runs
// the calls of a file, one a line, as a finding prints them (a first line
// "grid", "detail" or "sql" names the mode), and shows each call as it runs;
// with QUELVO_MODEL_SHRINK=SECONDS a plain-mode file is shrunk instead to the
// shortest list that gives the same finding.
// TheFindings replays every past finding kept in findings/.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ModelFindings.h"
#include "tests/common/ModelShrink.h"
#include "tests/components/data/data_set_driver.h"
#include "tests/components/data/data_set_modes_driver.h"

namespace {

using namespace std::chrono_literals;

template <class Summary>
void JudgeDataSet(const Summary& summary)
{
    std::cout << summary.seeds << " seeds, " << summary.calls << " calls" << std::endl;
    for (const std::string& finding : summary.findings) ADD_FAILURE() << finding;
}

// The mode a replayed file names on its first line (comments aside), if any.
bool ReplayMode(const std::string& file, dsmodes::Mode& mode)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') return dsmodes::ParseMode(line, mode);
    return false;
}

// The first finding of a file's calls, in the mode it names.
dsmodel::Finding Replay(const std::string& file, bool trace)
{
    if (dsmodes::Mode mode; ReplayMode(file, mode))
        return dsmodes::RunCalls(mode, quelvo::test::ReadCalls<dsmodes::Call>(file), trace);
    return dsmodel::RunCalls(quelvo::test::ReadCalls<dsmodel::Call>(file), trace);
}

TEST(TheRandomProgrammer, RunsFixedSeeds)
{
    // Seeds 1 to 99, 300 calls each, every kind of call (SyncMode off in
    // one seed in five from the start, no key fields in one in six), about
    // 20 s on one core here; seeds stop at 120 s, a finding's shrinking at
    // 20 s more, within the test's time limit.
    dsmodel::Summary summary;
    const auto end = std::chrono::steady_clock::now() + 120s;
    for (std::uint64_t seed = 1; seed <= 99 && std::chrono::steady_clock::now() < end; ++seed) {
        dsmodel::gLeftOut.clear();
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now());
        const dsmodel::Summary one = dsmodel::RunSeeds(seed, 1, 300, std::max(left, 1s), std::cout);
        summary.seeds += one.seeds;
        summary.calls += one.calls;
        summary.findings.insert(summary.findings.end(), one.findings.begin(), one.findings.end());
    }
    dsmodel::gLeftOut.clear();
    JudgeDataSet(summary);
}

TEST(TheRandomProgrammer, RunsFixedSeedsInMasterDetail)
{
    // Seeds 1 to 24, 150 calls each, about 4 s of one core here (every
    // open detail is read after each call); shrinking takes 20 s more at
    // most.
    JudgeDataSet(dsmodes::RunSeeds(dsmodes::Mode::Detail, 1, 24, 150, 60s, std::cout));
}

TEST(TheRandomProgrammer, RunsFixedSeedsInSQLMode)
{
    // Seeds 1 to 24, 150 calls each, about 1 s of one core here (with key
    // navigation on two seeds in three); shrinking takes 20 s more at most.
    JudgeDataSet(dsmodes::RunSeeds(dsmodes::Mode::SqlDetail, 1, 24, 150, 60s, std::cout));
}

TEST(TheRandomProgrammer, RunsFixedSeedsInGridMode)
{
    // Seeds 1 to 150, 300 calls each, about 3.5 s of one core here; a
    // finding's shrinking takes 20 s more at most.
    JudgeDataSet(dsmodes::RunSeeds(dsmodes::Mode::Grid, 1, 150, 300, 60s, std::cout));
}

TEST(TheRandomProgrammer, RunsAsLongAsAsked)
{
    if (const char* file = std::getenv("QUELVO_MODEL_REPLAY"); file && *file) {
        const char* shrink = std::getenv("QUELVO_MODEL_SHRINK");
        const dsmodel::Finding f = Replay(file, !shrink || !*shrink);
        EXPECT_FALSE(f) << f.detail << " after call " << f.step;
        if (dsmodes::Mode mode; f && shrink && *shrink && !ReplayMode(file, mode)) {
            // A plain-mode file shrunk to the calls that still give the very
            // finding (its whole text, not only its kind): another fault of
            // the same kind is no reduction of this one.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(shrink));
            const std::vector<dsmodel::Call> shortest = quelvo::test::ShrinkCalls(
                quelvo::test::ReadCalls<dsmodel::Call>(file), static_cast<std::size_t>(f.step + 1), 0,
                [&](const std::vector<dsmodel::Call>& candidate) { return dsmodel::RunCalls(candidate).detail == f.detail; },
                deadline);
            std::cout << "shortest (" << shortest.size() << " calls):" << std::endl;
            for (const dsmodel::Call& c : shortest) std::cout << c.Text() << std::endl;
        }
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
    // QUELVO_MODEL_SEEDS="a b ..." runs those seeds only (with the calls
    // DS_LEAVE_OUT leaves), shrinking a finding for QUELVO_MODEL_SHRINK
    // seconds when set: a long run's findings, or CI's, on other code.
    // QUELVO_MODEL_SAVE=FILE writes the (last) seed's calls to FILE.
    if (const char* list = std::getenv("QUELVO_MODEL_SEEDS"); list && *list) {
        const char* shrink = std::getenv("QUELVO_MODEL_SHRINK");
        std::istringstream seeds(list);
        for (std::uint64_t seed = 0; seeds >> seed;) {
            std::vector<dsmodel::Call> calls;
            const dsmodel::Finding f = dsmodel::Generate(seed, 300, calls);
            std::cout << "seed " << seed << ": " << (f ? f.detail + " after call " + std::to_string(f.step) : "clean") << std::endl;
            if (const char* save = std::getenv("QUELVO_MODEL_SAVE"); save && *save) {
                std::ofstream file(save);
                for (const dsmodel::Call& c : calls) file << c.Text() << "\n";
            }
            EXPECT_FALSE(f) << "seed " << seed;
            if (!f || !shrink || !*shrink) continue;
            const std::vector<dsmodel::Call> shortest = dsmodel::Shrink(calls, f, std::chrono::seconds(std::atol(shrink)));
            std::cout << "  shortest (" << shortest.size() << " calls, " << dsmodel::RunCalls(shortest).detail << "):" << std::endl;
            for (const dsmodel::Call& c : shortest) std::cout << "    " << c.Text() << std::endl;
        }
        return;
    }
    const char* seconds = std::getenv("QUELVO_MODEL_SECONDS");
    if (!seconds || !*seconds) GTEST_SKIP() << "scripts/model dataset SECONDS SEED runs it";
    const char* seed = std::getenv("QUELVO_MODEL_SEED");
    const std::uint64_t first = seed && *seed ? std::strtoull(seed, nullptr, 10) : 1;
    // A quarter of the seeds in each mode (plain, grid, master-detail by
    // keys, in SQL mode), unless DS_MODE names one.
    const char* only = std::getenv("DS_MODE");
    const std::string mode = only ? only : "";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(seconds));
    dsmodel::Summary summary;
    for (std::uint64_t s = first; std::chrono::steady_clock::now() < end; ++s) {
        static const char* const kModes[] = {"plain", "grid", "detail", "sql"};
        const char* pick = mode.empty() ? kModes[s % 4] : mode.c_str();
        if (!mode.empty() && mode != "plain" && mode != "grid" && mode != "detail" && mode != "sql")
            FAIL() << "DS_MODE is plain, grid, detail or sql";
        const auto left = std::max(std::chrono::duration_cast<std::chrono::seconds>(end - std::chrono::steady_clock::now()), 1s);
        dsmodes::Mode m;
        if (dsmodes::ParseMode(pick, m)) {
            const dsmodes::Summary one = dsmodes::RunSeeds(m, s, 1, 300, left, std::cout);
            summary.seeds += one.seeds;
            summary.calls += one.calls;
            summary.findings.insert(summary.findings.end(), one.findings.begin(), one.findings.end());
        } else {
            const dsmodel::Summary one = dsmodel::RunSeeds(s, 1, 300, left, std::cout);
            summary.seeds += one.seeds;
            summary.calls += one.calls;
            summary.findings.insert(summary.findings.end(), one.findings.begin(), one.findings.end());
        }
    }
    JudgeDataSet(summary);
}

// A fault that only a rare seed reaches stays guarded once found: each
// finding kept in findings/ (its mode line, if any, and calls) replays clean.
TEST(TheFindings, ReplayClean)
{
    ASSERT_TRUE(std::filesystem::is_directory(QUELVO_FINDINGS_DIR)) << QUELVO_FINDINGS_DIR;
    for (const auto& file : quelvo::test::FindingFiles(QUELVO_FINDINGS_DIR)) {
        // Named before it runs: a crash ends the test without its failure.
        std::cout << "replaying " << file.filename().string() << std::endl;
        const dsmodel::Finding f = Replay(file.string(), false);
        EXPECT_FALSE(f) << file.filename().string() << ": " << f.detail << " after call " << f.step;
    }
}

} // namespace
