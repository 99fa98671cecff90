// The real program on a 200 % desktop, read from the server: the CPU
// column's bars, painted off-screen and copied to the list, keep their
// percentages' glyph edges at the screen's resolution, and a ticked box's
// mark steps one screen pixel at a time, not in enlarged pixels.
#include "tests/configurator/ConfiguratorX11Fixture.h"

#include <csignal>
#include <cstdlib>
#include <vector>

using namespace configuratortest;

namespace {

class ConfiguratorAtTwiceTheScale : public ConfiguratorX11 {
protected:
    ConfiguratorAtTwiceTheScale()
    {
        screen_ = "2048x1536x24";
        environment_ = {{"QUELVO_SCALE", "2"}};
    }
    void TearDown() override
    {
        if (busy_ > 0) {
            ::kill(busy_, SIGKILL);
            ::waitpid(busy_, nullptr, 0);
        }
        ConfiguratorX11::TearDown();
    }
    // A process that keeps the processor busy, so the list has a row above 1 %.
    void StartBusyProcess()
    {
        busy_ = ::fork();
        if (busy_ != 0) return;
        volatile unsigned long n = 0;
        for (;;) n = n + 1;
    }
    // Colour changes between the two screen columns of one pixel of the
    // program's: none where its pixels are only enlarged.
    int EdgesInsideBlocks(Window w, const Area& part)
    {
        const std::vector<unsigned long> p = Pixels(w, part);
        const int width = part.right - part.left;
        int n = 0;
        for (int y = 0; y < part.bottom - part.top; ++y)
            for (int x = 1; x < width; ++x)
                if ((part.left + x) % 2 == 1 && p[static_cast<std::size_t>(y * width + x)] != p[static_cast<std::size_t>(y * width + x - 1)])
                    ++n;
        return n;
    }
    static bool Dark(unsigned long c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * 0x60; }
    static bool Accent(unsigned long c) { return ((c >> 16) & 0xFF) < 0x30 && (c & 0xFF) > 0xB0; }
    pid_t busy_ = -1;
};

TEST_F(ConfiguratorAtTwiceTheScale, TheCpuColumnsPercentagesAndATickedBoxAreDrawnAtTheScreensResolution)
{
    StartBusyProcess();
    AtTheDesignSize();
    Start();
    const Window w = FindWindow();
    ASSERT_NE(w, 0u);
    ASSERT_EQ(GeometryOf(w).width, 1024) << "the window at twice its size";
    // The Processes page: the first tab, at the top left, once the tabs show.
    const Area tabs{0, 0, 400, 48, 1};
    ASSERT_TRUE(WaitFor([&] { return Find(w, Dark, tabs).count > 100; }, 60s)) << "no tabs";
    Click(w, 80, 24);
    // The CPU column's bars under its header: their percentages, once the
    // list has been painted.
    const Area column{4, 88, 150, 460, 1};
    int edges = 0;
    EXPECT_TRUE(WaitFor([&] { return Find(w, Dark, column).count > 60 && (edges = EdgesInsideBlocks(w, column)) > 60; }, 60s))
        << "the percentages' glyph edges inside the blocks of the program's pixels: " << edges;

    // "Hide < 1% CPU" below the list, ticked.
    // It starts ticked; the strip below the list may be painted after the
    // list itself, so a click is only for a box that stays unticked.
    const Area below{0, 470, 700, 540, 1};
    if (!WaitFor([&] { return Find(w, Accent, below).count >= 40; }, 15s)) Click(w, 394, 498);
    int worst = -1, steps = 0;
    auto tickSteps = [&] {
        const Area box = Find(w, Accent, below);
        if (box.count < 40) return false;
        const std::vector<unsigned long> p = Pixels(w, box);
        const int width = box.right - box.left;
        std::vector<int> tops;
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < box.bottom - box.top; ++y)
                if (((p[static_cast<std::size_t>(y * width + x)] >> 8) & 0xFF) > 0xC0) {
                    tops.push_back(y);
                    break;
                }
        worst = 0;
        steps = 0;
        for (std::size_t i = 1; i < tops.size(); ++i) {
            worst = std::max(worst, std::abs(tops[i] - tops[i - 1]));
            steps += tops[i] != tops[i - 1] ? 1 : 0;
        }
        return tops.size() > 8 && worst == 1 && steps > 8;
    };
    EXPECT_TRUE(WaitFor(tickSteps, 30s)) << "the tick steps one screen pixel at a time: largest step " << worst << ", "
                                         << steps << " steps";
}

}  // namespace
