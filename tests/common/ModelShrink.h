#pragma once
// What the random programmers share once a seed has failed: shrinking its
// list of calls to a shorter one that fails the same way, and reading back
// a list a finding printed, to replay it.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace quelvo::test {

// Deletes runs of calls, long ones first, then single calls, until no
// deletion keeps the finding or the deadline passes; returns the shortest
// list found. `needed` is how many calls lead up to the finding (those
// after it cannot matter), `kept` how many leading calls stay (such as the
// mode a run starts in), `same(list)` whether a list still gives the
// finding.
template <typename Call, typename Same>
std::vector<Call> ShrinkCalls(std::vector<Call> calls, std::size_t needed, std::size_t kept, Same same,
                              std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max())
{
    if (needed < calls.size()) calls.resize(needed);
    const auto timeLeft = [&] { return std::chrono::steady_clock::now() < deadline; };
    for (std::size_t chunk = std::max<std::size_t>(calls.size() / 2, 1);; chunk /= 2) {
        for (bool progress = true; progress && timeLeft();) {
            progress = false;
            for (std::size_t start = kept; start + chunk <= calls.size() && timeLeft();) {
                std::vector<Call> candidate = calls;
                candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(start),
                                candidate.begin() + static_cast<std::ptrdiff_t>(start + chunk));
                if (same(candidate)) {
                    calls = std::move(candidate);
                    progress = true;
                } else {
                    start += chunk;
                }
            }
        }
        if (chunk == 1) return calls;
    }
}

// Shrinks the steps of a finding (its `step` and `kind`) to the shortest
// list that still gives a finding of that kind; `replay(list)` runs a list
// apart and returns its finding, if any.
template <typename Step, typename Finding, typename Replay>
std::vector<Step> ShrinkToKind(std::vector<Step> steps, const Finding& finding, Replay replay,
                               std::chrono::steady_clock::time_point deadline)
{
    // A finding at step k needs nothing after it.
    const std::size_t needed = finding.step > 0 ? static_cast<std::size_t>(finding.step) : steps.size();
    return ShrinkCalls(
        std::move(steps), needed, 0,
        [&](const std::vector<Step>& candidate) {
            const auto again = replay(candidate);
            return again && again->kind == finding.kind;
        },
        deadline);
}

// The calls of a file, one a line as a finding prints them; lines that name
// no call (`Call::Parse` says which) are passed over.
template <typename Call>
std::vector<Call> ReadCalls(const std::string& file)
{
    std::ifstream in(file);
    std::vector<Call> calls;
    Call call;
    for (std::string line; std::getline(in, line);)
        if (Call::Parse(line, call)) calls.push_back(call);
    return calls;
}

}  // namespace quelvo::test
