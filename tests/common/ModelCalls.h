#pragma once
// The data programmers' calls as text: a kind's name and three numbers, one
// call a line, as findings print them and replays read them back.

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace quelvo::test {

// A check that failed after a call.
struct CallFinding {
    int step = -1;      // the call after which the check failed
    std::string what;   // which check: rows, focus, exception ...
    std::string detail;
    explicit operator bool() const { return step >= 0; }
};

// What makes two findings one kind: the check and its text without numbers.
inline std::string FindingKind(const CallFinding& f)
{
    std::string kind = f.what + ":";
    for (char ch : f.detail)
        if (ch < '0' || ch > '9') kind += ch;
    return kind;
}

template <typename Call, std::size_t N>
std::string CallText(const Call& call, const char* const (&names)[N])
{
    return std::string(names[static_cast<std::size_t>(call.kind)]) + " " + std::to_string(call.a) + " " +
           std::to_string(call.b) + " " + std::to_string(call.c);
}

// False for a line that names no call.
template <typename Call, std::size_t N>
bool ParseCall(const std::string& line, const char* const (&names)[N], Call& call)
{
    std::istringstream in(line);
    std::string name;
    if (!(in >> name)) return false;
    for (std::size_t k = 0; k < N; ++k) {
        if (name != names[k]) continue;
        call = Call{static_cast<decltype(call.kind)>(k)};
        in >> call.a >> call.b >> call.c;
        return true;
    }
    return false;
}

// Reads a list of steps as findings keep them: a "config" line goes to
// readConfig, any other line to readStep with its first word. Lines that name
// no step are the reader's to pass over, so the steps after them still count.
template <typename ReadConfig, typename ReadStep>
void ReadStepLines(const std::string& file, ReadConfig readConfig, ReadStep readStep)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "config")
            readConfig(words);
        else
            readStep(word, words);
    }
}

// The sum of a table of call kinds' weights.
template <typename Kind, std::size_t N>
int TotalWeight(const std::pair<Kind, int> (&weights)[N])
{
    int total = 0;
    for (const auto& w : weights) total += w.second;
    return total;
}

// The kind a number below the table's total weight falls on.
template <typename Kind, std::size_t N>
Kind WeightedKind(const std::pair<Kind, int> (&weights)[N], int p)
{
    for (const auto& w : weights) {
        if (p < w.second) return w.first;
        p -= w.second;
    }
    return weights[N - 1].first;
}

} // namespace quelvo::test
