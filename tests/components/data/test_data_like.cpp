// LIKE matching and pattern kinds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/data/cxLike.h"
#include "platform/hostlib/core/format.h"

// Checks wildcard matching through tables of text, pattern and expected answer. LikeStr takes its
// two wildcard characters as arguments, so the same matcher is run with both SQL-style and
// file-style wildcards. LikeOperatorByPattern sorts a pattern into a kind and reduces the string
// it is given, and LikeStrUpperCase is held to the result of LikeStr on upper-cased text.
TEST(Like, Matching)
{
    struct Case {
        std::string text;
        std::string pattern;
        bool expected;
    };
    // Matching is case-sensitive and covers the whole text. A doubled percent is neither an escape
    // nor the same as one: "a%%" rejects "a" but accepts "ab", so the second one needs a character
    // to take.
    const std::vector<Case> cases = {
        {"", "%", true},        {"", "", true},           {"a", "", false},         {"abc", "a%", true},
        {"abc", "%c", true},    {"abc", "%b%", true},     {"abc", "a_c", true},     {"ac", "a_c", false},
        {"Abc", "a%", false},   {"", "_", false},         {"aXbXc", "a%b%c", true}, {"acb", "a%b%c", false},
        {"50%", "50%", true},   {"a", "a%%", false},      {"ab", "a%%", true},      {"", "%%", false},
        {"abc", "abc", true},   {"abcd", "abc", false},   {"abc", "%", true},       {"ab", "%_", true},
        {"b", "%_%b", false},   {"xab", "%_%b", true},    {"aaa", "a%a", true},     {"a", "a%a", false},
        {"ab", "ab%", true},    {"abz", "ab%", true},     {"a", "ab%", false},      {"xab", "ab%", false},
        {"ab", "ab_", false},   {"abc", "ab_", true},     {"ab", "_b%", true},      {"a", "a_%", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LikeStr(c.text, c.pattern, '%', '_'), c.expected) << c.text << " like " << c.pattern;
    EXPECT_TRUE(LikeStr("abc", "a*", '*', '?'));
    EXPECT_TRUE(LikeStr("abc", "?b?", '*', '?'));
    // With '*' as the wildcard, the percent sign is an ordinary character, so "a%" no longer
    // matches "abc".
    EXPECT_FALSE(LikeStr("abc", "a%", '*', '?'));
}

TEST(Like, ManyWildcardsOverALongTextFinish)
{
    // No "b" exists, so a matcher that retried every placement of the eight wildcards would
    // practically never return; a regression shows as a hang.
    EXPECT_FALSE(LikeStr(std::string(10000, 'a'), "%a%a%a%a%a%a%a%b", '%', '_'));
    EXPECT_TRUE(LikeStr(std::string(10000, 'a') + "b", "%a%a%a%a%a%a%a%b", '%', '_'));
}

TEST(Like, PatternKinds)
{
    struct Case {
        std::string pattern;
        int kind;
        std::string left;
    };
    // Kind 3 is open at both ends, 1 at the end, 2 at the start, and 0 is everything else. Runs
    // collapse first: "a%%%%b%%" becomes "a%b%", then loses its trailing wildcard and gives kind 1
    // with "a%b".
    const std::vector<Case> cases = {
        {"%ab%", 3, "ab"}, {"ab%", 1, "ab"}, {"%ab", 2, "ab"}, {"%%ab", 2, "ab"}, {"%", 0, "%"},
        {"%%", 0, "%"},    {"a", 0, "a"},    {"a%b", 0, "a%b"}, {"%a", 2, "a"},  {"a%%%%b%%", 1, "a%b"},
    };
    for (const Case& c : cases) {
        // The call rewrites its argument, so it gets a copy and the failure message can still show
        // the original.
        std::string pattern = c.pattern;
        EXPECT_EQ(LikeOperatorByPattern(pattern, '%'), c.kind) << c.pattern;
        EXPECT_EQ(pattern, c.left) << c.pattern;
    }
}

// Matching a text against an upper-case pattern without making the text's
// upper case gives what matching the made upper case gives, for patterns of
// every shape, texts beyond ASCII and malformed bytes.
TEST(Like, UpperCasePatternMatchesAsTheMadeUpperCase)
{
    // Literals are split after some hex escapes because a following "b" or "e" would be read as
    // another hex digit.
    const std::vector<std::string> texts = {"",     "ab",        "AB",        "aB1",      "xab",      "a",
                                            "abc",  "\xC3\xA4" "b", "\xC3\x84" "B", "\xC3\xA4", "ab\xFF", "\xFF" "ab",
                                            "stra\xC3\x9F" "e", "\xD0\xB4\xD0\xB0", "a%b",  "a_"};
    const std::vector<std::string> patterns = {"",   "AB",   "AB%",  "%B",        "A_",         "\xC3\x84%",
                                               "A",  "%",    "A%B",  "\xC3\x84" "B", "\xD0\x94%", "AB\xFF%", "A%%"};
    // Under '*' the percent signs in the patterns turn literal, so text "a%b" still matches "A%B"
    // but "abc" cannot match "AB%".
    for (const char percent : {'%', '*'})
        for (const std::string& text : texts)
            for (const std::string& pattern : patterns)
                EXPECT_EQ(LikeStrUpperCase(text, pattern, percent, '_'),
                          LikeStr(hostlib::AnsiUpperCase(text), pattern, percent, '_'))
                    << text << " like " << pattern << " with " << percent;
}
