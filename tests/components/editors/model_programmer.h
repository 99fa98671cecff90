#pragma once
// What the editors' random programmers share: the fixture that plays a
// run's steps in a child process, reports and replays a finding, and the
// seed loops (CI's fixed seeds and a run for as long as asked). A runner
// plays one seed for a number of steps, shrinking a finding for at most the
// seconds given (0: not at all), and says whether the seed ran clean.
// scripts/model and CI read the lines printed here.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/ModelCalls.h"
#include "tests/common/ModelFindings.h"
#include "tests/common/ModelShrink.h"
#include "tests/common/RunApart.h"

namespace editortest {

// Plays one seed's steps (play: steps -> optional finding). A finding is
// shrunk for at most shrinkSeconds and reported (label, steps, finding), or,
// with no time to shrink, named by its seed with the scripts/model call that
// shrinks it. Says whether the seed ran clean.
template <class Step, class Play, class Report>
bool PlaySeed(const char* model, unsigned seed, int count, const std::vector<Step>& steps, int shrinkSeconds, Play play,
              Report report)
{
    const auto finding = play(steps);
    if (!finding) return true;
    if (shrinkSeconds <= 0) {
        std::printf("FINDING seed %u (%s): %s at step %d; not shrunk (QUELVO_MODEL_STEPS=%d scripts/model %s 1 %u "
                    "shrinks it)\n",
                    seed, finding->kind.c_str(), finding->text.c_str(), finding->step, count, model, seed);
        std::fflush(stdout);
        return false;
    }
    const std::vector<Step> shrunk = quelvo::test::ShrinkToKind(
        steps, *finding, play, std::chrono::steady_clock::now() + std::chrono::seconds(shrinkSeconds));
    const auto last = play(shrunk);
    report("seed " + std::to_string(seed), shrunk, last ? *last : *finding);
    return false;
}

using SeedRunner = std::function<bool(unsigned seed, int steps, int shrinkSeconds)>;

// Seeds 1..seeds; only the first findings are shrunk, so that a fault most
// seeds meet still fails within the test's time limit. Returns the findings.
inline int RunFixedSeeds(unsigned seeds, int steps, int shrunkFindings, int shrinkSeconds, const SeedRunner& run)
{
    int findings = 0;
    for (unsigned seed = 1; seed <= seeds; ++seed)
        if (!run(seed, steps, findings < shrunkFindings ? shrinkSeconds : 0)) ++findings;
    return findings;
}

// QUELVO_MODEL_SECONDS: seeds from QUELVO_MODEL_SEED (default 1) on, for that
// long, each QUELVO_MODEL_STEPS steps (default: defaultSteps). Returns the
// findings, or nothing when QUELVO_MODEL_SECONDS is not set.
inline std::optional<int> RunSeedsAsLongAsAsked(int defaultSteps, int shrinkSeconds, const SeedRunner& run)
{
    const char* seconds = std::getenv("QUELVO_MODEL_SECONDS");
    if (!seconds) return std::nullopt;
    const char* first = std::getenv("QUELVO_MODEL_SEED");
    unsigned seed = first ? static_cast<unsigned>(std::strtoul(first, nullptr, 10)) : 1u;
    const char* stepsText = std::getenv("QUELVO_MODEL_STEPS");
    const int steps = stepsText ? std::max(1, std::atoi(stepsText)) : defaultSteps;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::strtol(seconds, nullptr, 10));
    int runs = 0, findings = 0;
    for (; std::chrono::steady_clock::now() < end; ++seed, ++runs) {
        if (!run(seed, steps, shrinkSeconds)) ++findings;
        if (runs % 50 == 49) {
            std::printf("... seed %u, %d findings so far\n", seed, findings);
            std::fflush(stdout);
        }
    }
    std::printf("ran %d seeds (up to %u), %ld steps, %d findings\n", runs, seed - 1, static_cast<long>(runs) * steps,
                findings);
    return findings;
}

// What a run found: its kind (model, exception, or the child's crash or
// hang), what was wrong, and the step it showed at (0: the set-up).
struct ModelFinding {
    std::string kind;
    std::string text;
    int step = -1;
};

// The index of the step a call list names by `word`, or -1.
template <std::size_t N>
int OpNamed(const char* const (&names)[N], const std::string& word)
{
    const auto at = std::find_if(std::begin(names), std::end(names), [&](const char* n) { return word == n; });
    return at == std::end(names) ? -1 : static_cast<int>(at - std::begin(names));
}

// A random programmer on an editor fixture. The fixture below plays a run's
// steps (Play); Session says, as static members, what a run is:
//   Config ConfigOf(unsigned seed), std::vector<Step> StepsOf(unsigned seed, int count);
//   std::string StepText(const Step&), the line a call list holds for a step;
//   std::string ConfigLine(const Config&), the "config" line that starts it;
//   std::string Described(const Config&), what a report says of the config first;
//   void ReadConfig(std::istream& words, Config&), the words after "config";
//   std::optional<Step> ReadStep(const std::string& op, std::istream& words);
//   kModel, the name scripts/model runs it by; kSubject, what an exception left.
template <class Fixture, class Session, class Config, class Step>
class ModelProgrammer : public Fixture {
protected:
    using Finding = ModelFinding;

    void SetUp() override
    {
        Fixture::SetUp();
        endSignals_.Honour();
    }
    void TearDown() override
    {
        endSignals_.Restore();
        Fixture::TearDown();
    }

    // Plays the steps on a form of the run's own, each traced when asked.
    virtual std::optional<Finding> Play(const Config& config, const std::vector<Step>& steps, bool trace) = 0;

    std::optional<Finding> PlayApart(const Config& config, const std::vector<Step>& steps, bool quiet)
    {
        return quelvo::test::RunApart<Finding>(endSignals_, kRunSeconds, quiet, [&]() -> std::optional<Finding> {
            try {
                return Play(config, steps, !quiet);
            } catch (const std::exception& e) {
                return Finding{"exception", std::string("an exception left ") + Session::kSubject + ": " + e.what(),
                               step_};
            }
        });
    }

    // The finding, then its call list, then the steps played again as made.
    void Report(const std::string& label, const Config& config, const std::vector<Step>& steps, const Finding& finding)
    {
        std::printf("FINDING %s (%s): %s\n", label.c_str(), finding.kind.c_str(), finding.text.c_str());
        std::printf("  %s%zu steps (replayable):\n%s\n", Session::Described(config).c_str(), steps.size(),
                    Session::ConfigLine(config).c_str());
        for (const Step& s : steps) std::printf("%s\n", Session::StepText(s).c_str());
        std::printf("  the steps as made:\n");
        std::fflush(stdout);
        PlayApart(config, steps, false);
    }

    // Runs one seed and prints its finding: shrunk for at most shrinkSeconds,
    // or, with none, named by its seed alone.
    bool RunSeed(unsigned seed, int count, int shrinkSeconds)
    {
        const Config config = Session::ConfigOf(seed);
        return PlaySeed(
            Session::kModel, seed, count, Session::StepsOf(seed, count), shrinkSeconds,
            [&](const std::vector<Step>& steps) { return PlayApart(config, steps, true); },
            [&](const std::string& label, const std::vector<Step>& steps, const Finding& finding) {
                Report(label, config, steps, finding);
            });
    }
    SeedRunner Runner()
    {
        return [this](unsigned seed, int steps, int shrinkSeconds) { return RunSeed(seed, steps, shrinkSeconds); };
    }

    // One step a line; a "config" line sets the editor. Lines that name no
    // step (a finding's text, a comment) are passed over whole, so that the
    // steps after them are still read.
    static std::vector<Step> ReadSteps(const std::string& file, Config& config)
    {
        std::vector<Step> steps;
        quelvo::test::ReadStepLines(
            file, [&](std::istringstream& words) { Session::ReadConfig(words, config); },
            [&](const std::string& word, std::istringstream& words) {
                if (auto step = Session::ReadStep(word, words)) steps.push_back(*step);
            });
        return steps;
    }

    // CI's share: seeds 1..seeds, `steps` steps each; only the first
    // findings are shrunk.
    void CheckFixedSeeds(unsigned seeds, int steps, int shrunkFindings, int shrinkSeconds)
    {
        EXPECT_EQ(RunFixedSeeds(seeds, steps, shrunkFindings, shrinkSeconds, Runner()), 0);
    }

    // QUELVO_MODEL_SECONDS: seeds for that long (see RunSeedsAsLongAsAsked);
    // QUELVO_MODEL_REPLAY=FILE replays the steps a finding printed
    // (QUELVO_MODEL_TRACE=1 shows them as made, finding or not).
    void CheckAsLongAsAsked(int defaultSteps)
    {
        if (const char* replay = std::getenv("QUELVO_MODEL_REPLAY")) {
            Config config;
            const std::vector<Step> steps = ReadSteps(replay, config);
            const std::optional<Finding> finding = PlayApart(config, steps, !std::getenv("QUELVO_MODEL_TRACE"));
            if (finding) Report(replay, config, steps, *finding);
            EXPECT_FALSE(finding) << finding->text;
            return;
        }
        const std::optional<int> findings = RunSeedsAsLongAsAsked(defaultSteps, kLongShrinkSeconds, Runner());
        if (!findings) GTEST_SKIP() << "set QUELVO_MODEL_SECONDS to run";
        EXPECT_EQ(*findings, 0);
    }

    // Each call list kept in the folder replays clean.
    void CheckFindingsReplayClean(const std::filesystem::path& folder)
    {
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        const auto files = quelvo::test::FindingFiles(folder);
        EXPECT_FALSE(files.empty());
        for (const auto& file : files) {
            Config config;
            const std::vector<Step> steps = ReadSteps(file.string(), config);
            const std::optional<Finding> finding = PlayApart(config, steps, true);
            EXPECT_FALSE(finding) << file.filename().string() << ": " << finding->text;
        }
    }

    static constexpr unsigned kRunSeconds = 60;
    // A long run shrinks every finding, for at most this long each.
    static constexpr int kLongShrinkSeconds = 240;

    int step_ = 0;  // the step being played, for an exception's finding
    quelvo::test::EndSignals endSignals_;
};

}  // namespace editortest
