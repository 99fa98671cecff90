// The options of the Configuration page as a user sets them: the
// "Double-click Tray" combo, the smoothing track bar dragged to both ends
// and its captions as the window widens, and the three threshold fields
// typed key by key.
#include "tests/acceptance/Scenario.h"

#include <thread>

namespace acceptance {
namespace {

class TheOptions : public Scenario {
protected:
    void SetUp() override
    {
        Scenario::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Write("Quelvo.ini", RoomyWindow(Page::Configuration));
        ASSERT_TRUE(OpenWindow());
    }
    // The track bar's thumb: the short grey line of its top edge just
    // above the long grey groove, found where the form puts the bar.
    bool FindThumb(Point& thumb, Rect& groove) const
    {
        const Rect bar{OnPage(4 + 300, 82 + 10).x, OnPage(0, 82 + 10).y, Inside().right - 10, OnPage(0, 82 + 34).y};
        const Picture p = desktop_.Grab(bar);
        const auto runs = [&](int y) {
            std::vector<Rect> found;
            for (int x = bar.left; x < bar.right; ++x) {
                if (p.At(x, y) != 0x808080) continue;
                if (found.empty() || found.back().right != x) found.push_back({x, y, x, y + 1});
                found.back().right = x + 1;
            }
            return found;
        };
        for (int y = bar.top + 1; y < bar.bottom; ++y) {
            const std::vector<Rect> line = runs(y);
            int grey = 0;
            for (const Rect& run : line) grey += run.Width();
            if (grey < 100) continue;
            groove = {line.front().left, y, line.back().right, y + 1};
            for (const Rect& top : runs(y - 1))
                if (top.Width() >= 7 && top.Width() <= 15) {
                    thumb = {top.Center().x, y + 1};
                    return true;
                }
            return false;
        }
        return false;
    }
};

TEST_F(TheOptions, TheDoubleClickTrayComboTakesAPickByClickAndByAltDownAndKeepsItsValueWhereverThePointerRests)
{
    desktop_.Click(OnPage(4 + 188 + 54, 82 + 34 + 10));
    Window list = WaitPopup();
    ASSERT_NE(list, 0u) << "a click drops no list";
    ClickListItem(list, 1, 3);
    EXPECT_TRUE(NoPopup());
    EXPECT_TRUE(SettingsShow("DoubleClickMethod=1"));

    desktop_.Keys("Alt+Down");
    list = WaitPopup();
    ASSERT_NE(list, 0u) << "Alt+Down drops no list";
    ClickListItem(list, 2, 3);
    EXPECT_TRUE(NoPopup());
    EXPECT_TRUE(SettingsShow("DoubleClickMethod=2"));

    // Wherever the pointer rests, the list dropped down by Alt+Down and
    // closed by Return or Escape keeps the value; the mouse moved onto an
    // item leads Return to it.
    const Rect place = ListPlace();
    ASSERT_FALSE(place.Empty()) << "Alt+Down drops no list";
    // The text inside where the focused face is highlighted.
    const Point faceFrom = OnPage(4 + 188 + 5, 82 + 34 + 5), faceTo = OnPage(4 + 188 + 80, 82 + 34 + 14);
    const auto face = [&] { return Shot().Shape({faceFrom.x, faceFrom.y, faceTo.x, faceTo.y}); };
    ASSERT_NE(face().find('#'), std::string::npos) << "no text on the face";
    for (const bool flipped : {false, true})
        ASSERT_NO_FATAL_FAILURE(KeepWhereverThePointerRests(place, 3, 2, flipped, face));
    // Kept a tick later too.
    std::this_thread::sleep_for(1200ms);
    EXPECT_TRUE(HasLine(Read("Quelvo.ini"), "DoubleClickMethod=2")) << Read("Quelvo.ini");
    desktop_.MoveTo(ItemAt(place, 1, 3));
    desktop_.Keys("Alt+Down");
    list = WaitPopup();
    ASSERT_NE(list, 0u) << "Alt+Down drops no list";
    ASSERT_NO_FATAL_FAILURE(FollowAndTake(list, 0, 3));
    EXPECT_TRUE(SettingsShow("DoubleClickMethod=0"));
}

TEST_F(TheOptions, TheSmoothingTrackBarDraggedToEitherEndSavesZeroOrNinetyNine)
{
    Point thumb;
    Rect groove;
    ASSERT_TRUE(FindThumb(thumb, groove)) << "no track bar shown";
    desktop_.Drag(thumb, {groove.left - 40, thumb.y});
    EXPECT_TRUE(SettingsShow("CpuSmoothing=0"));
    ASSERT_TRUE(WaitFor([&] { return FindThumb(thumb, groove); }));
    desktop_.Drag(thumb, {groove.right + 40, thumb.y});
    EXPECT_TRUE(SettingsShow("CpuSmoothing=99"));
}

// The captions at the bar's two ends stay at its ends however wide the
// window: wider than designed as the settings open it, and maximised by a
// double click on its title.
TEST_F(TheOptions, TheSmoothingTrackBarsCaptionsFollowItsEndsAsTheWindowWidens)
{
    // The right caption ends a little beyond the groove, where the bar's
    // right end is.
    const int reach = 16 * scale_;
    int barEnd = 0;
    const auto expectCaptionsAtTheEnds = [&](const char* when) {
        Point thumb;
        Rect groove;
        ASSERT_TRUE(WaitFor([&] { return FindThumb(thumb, groove) && groove.right > barEnd; }))
            << when << ": no track bar shown, or it does not grow";
        barEnd = groove.right;
        // The captions' line just below the bar, from the bar's start on.
        const Rect line{groove.left - 3 * reach, OnPage(0, 82 + 35).y, Inside().right - 4 * scale_,
                        OnPage(0, 82 + 50).y};
        Rect ink;
        ASSERT_TRUE(WaitFor([&] { return !(ink = Shot().Bounds(Dark, line)).Empty(); })) << when << ": no captions";
        EXPECT_LE(std::abs(ink.right - groove.right), reach)
            << when << ": the right caption ends at " << ink.right << ", the bar at " << groove.right;
    };
    ASSERT_NO_FATAL_FAILURE(expectCaptionsAtTheEnds("opened wide"));
    const int width = Inside().Width();
    desktop_.DoubleClick({Inside().Center().x, Inside().top - 8});
    ASSERT_TRUE(WaitFor([&] { return Inside().Width() > width + 100; })) << "the window is not maximised";
    ASSERT_NO_FATAL_FAILURE(expectCaptionsAtTheEnds("maximised"));
}

TEST_F(TheOptions, TheThresholdFieldsTakeWhatTheUserTypes)
{
    // Each field emptied and typed in, then left; low starts at 8, high at 70.
    struct Case {
        const char* field;
        int y;
        const char* typed;
        const char* low;
        const char* high;
        const char* interval;
    };
    const Case cases[] = {
        {"high", 38, "20", "CpuTriggerLow=8", "CpuTriggerHigh=20", "CpuMinInterval=8"},
        // Low above high: high follows, one above.
        {"low", 14, "30", "CpuTriggerLow=30", "CpuTriggerHigh=31", "CpuMinInterval=8"},
        {"interval", 62, "15", "CpuTriggerLow=30", "CpuTriggerHigh=31", "CpuMinInterval=15"},
    };
    for (const Case& c : cases) {
        desktop_.Click(OnPage(4 + 154 + 12, 82 + c.y + 10));
        desktop_.Keys("Home");
        desktop_.Keys("Shift+End");
        desktop_.Type(c.typed);
        desktop_.Keys("Tab");
        for (const char* line : {c.low, c.high, c.interval})
            EXPECT_TRUE(SettingsShow(line)) << "typed " << c.typed << " into " << c.field << ": no " << line << " in\n"
                                            << Read("Quelvo.ini");
    }
}

}  // namespace
}  // namespace acceptance
