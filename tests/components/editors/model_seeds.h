#pragma once
// The seed loops the editors' random programmers share: CI's fixed seeds and
// a run for as long as asked. A runner plays one seed for a number of steps,
// shrinking a finding for at most the seconds given (0: not at all), and
// says whether the seed ran clean. scripts/model and CI read the lines
// printed here.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/ModelShrink.h"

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

}  // namespace editortest
