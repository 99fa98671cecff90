// Where a held cell's list dropped down, judged: the row the press met is
// the one the screen showed under the pointer as the button went down or
// just after, and an unread row tells nothing.
#include <gtest/gtest.h>

#include "tests/explore/Explorer.h"

namespace explore {
namespace {

struct Case {
    const char* what;
    Opening opening;
    Opened judged;
};

TEST(AHeldCellsList, IsJudgedAgainstTheRowThePressMet)
{
    const std::vector<Case> cases = {
        {"on the row clicked", {2, {"p001.exe"}, 2, "p001.exe", false}, Opened::OnPressed},
        // A tick sorted the rows between the look and the press.
        {"on the row sorted under the pointer", {1, {"test_explore", "p109.exe"}, 1, "p109.exe", true}, Opened::OnPressed},
        {"with the row clicked, sorted elsewhere", {1, {"p109.exe"}, 4, "p109.exe", true}, Opened::OnPressed},
        {"on another row, the rows unmoved", {2, {"p001.exe"}, 5, "p007.exe", false}, Opened::WrongRow},
        {"on another row, the rows moved", {2, {"p001.exe"}, 5, "p007.exe", true}, Opened::Unjudged},
        {"on a row sorted there, the rows moved", {1, {"test_explore", "p109.exe"}, 1, "p004.exe", true}, Opened::Unjudged},
        // A focus mark or a picture taken as the window paints.
        {"on an unread row", {1, {"test_explore"}, 1, std::nullopt, true}, Opened::Unjudged},
        {"on an unread row elsewhere", {1, {"p001.exe"}, 3, std::nullopt, false}, Opened::Unjudged},
        {"against no row", {1, {"p001.exe"}, std::nullopt, std::nullopt, false}, Opened::Unjudged},
        {"by keys, on the held row", {std::nullopt, {"p001.exe"}, 6, "p001.exe", false}, Opened::OnPressed},
        {"by keys, elsewhere", {std::nullopt, {"p001.exe"}, 6, "p002.exe", false}, Opened::Unjudged},
    };
    for (const Case& c : cases) EXPECT_EQ(JudgeOpening(c.opening), c.judged) << c.what;
}

}  // namespace
}  // namespace explore
