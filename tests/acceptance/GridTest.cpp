// The lists' grid as the server shows it at 100, 150 and 200 %: every grid
// line of a list one width and every row one height, wherever the rows
// fall on the screen's pixels (a fractional scale gives the program's
// pixels blocks of one and two screen pixels).
#include "tests/acceptance/Scenario.h"

#include <set>
#include <sstream>

namespace acceptance {
namespace {

// One desktop with room for the largest; the program's scale set at each start.
class TheGrid : public Scenario {
protected:
    TheGrid() { scale_ = 2; }

    // The widths of the grid lines between the rows the list shows, and
    // the rows' pitches, each as a set: one of each when the grid is even.
    struct Measured {
        std::set<int> lines, pitches;
        std::string told;
    };
    static Measured Measure(const ListView& list)
    {
        Measured m;
        std::ostringstream told;
        told << "rows (top, height):";
        for (std::size_t i = 0; i < list.rows.size(); ++i) {
            const Rect& row = list.rows[i];
            told << " " << row.top << "+" << row.Height();
            if (i + 1 == list.rows.size()) continue;
            m.lines.insert(list.rows[i + 1].top - row.bottom);
            m.pitches.insert(list.rows[i + 1].top - row.top);
        }
        m.told = told.str();
        return m;
    }
    // Starts the window on a page at a scale; waits for at least `rows`
    // rows and measures them.
    Measured OpenAndMeasure(Page page, int percent, const std::string& rules, std::size_t rows)
    {
        Write("Quelvo.ini", RoomyWindow(page) + "[Rules]\nRuleStrings=" + rules + "\n");
        moreEnvironment_ = {"QUELVO_SCALE=" + std::to_string(percent / 100.0)};
        EXPECT_TRUE(OpenWindow()) << "no window";
        ListView list;
        EXPECT_TRUE(WaitFor([&] { return (list = List()).rows.size() >= rows; }))
            << list.rows.size() << " rows shown";
        Measured m = Measure(list);
        Stop(configurator_, 10s);
        configurator_ = -1;
        return m;
    }
};

std::string Joined(const std::set<int>& values)
{
    std::string out;
    for (const int v : values) out += (out.empty() ? "" : ", ") + std::to_string(v);
    return out;
}

TEST_F(TheGrid, OfTheProcessListAndTheRuleListHasLinesOfOneWidthAndRowsOfOneHeightAtEveryScale)
{
    // Rows enough to show a pattern: idle processes beside the programs.
    for (int i = 0; i < 8; ++i) StartBurner("idle" + std::to_string(i) + ".exe");
    const std::string rules = "a.exe?Ignore|b.exe?Ignore|c.exe?Ignore|d.exe?Ignore|e.exe?Ignore|f.exe?Ignore";
    for (const Page page : {Page::Processes, Page::Configuration}) {
        for (const int percent : {150, 100, 200}) {
            const std::string at = std::string(page == Page::Processes ? "the process list" : "the rule list") +
                                   " at " + std::to_string(percent) + " %";
            SCOPED_TRACE(at);
            const Measured m = OpenAndMeasure(page, percent, rules, 5);
            std::cout << at << ": grid lines " << Joined(m.lines) << " px, row pitches " << Joined(m.pitches)
                      << " px\n";
            EXPECT_EQ(m.lines.size(), 1u) << "grid lines " << Joined(m.lines) << " px wide; " << m.told;
            EXPECT_EQ(m.pitches.size(), 1u) << "rows " << Joined(m.pitches) << " px apart; " << m.told;
        }
    }
}

}  // namespace
}  // namespace acceptance
