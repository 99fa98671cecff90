// The vertical scroll bar of the process list and of the rule list follows
// the rows as the user scrolls them by the wheel and by the keys: its thumb
// at the top of its track when the list shows its first row, at the bottom
// when it shows its last, between them otherwise; down and back up again.
#include "tests/acceptance/Scenario.h"

#include <functional>

namespace acceptance {
namespace {

// Rows for a list several views long.
constexpr int kItems = 80;

// Where the thumb stands in its track.
enum class Place { Top, Between, Bottom };
const char* PlaceName(Place place)
{
    switch (place) {
    case Place::Top: return "at the top";
    case Place::Between: return "between the ends";
    case Place::Bottom: return "at the bottom";
    }
    return "?";
}

// The thumb's rows, and the track's between the bar's arrows.
struct Thumb {
    int top = 0, bottom = 0;
    int trackTop = 0, trackBottom = 0;

    bool Found() const { return bottom > top; }
    Place Where() const
    {
        if (top == trackTop) return Place::Top;
        if (bottom == trackBottom) return Place::Bottom;
        return Place::Between;
    }
};

class TheScrollBar : public Scenario, public testing::WithParamInterface<Which> {
protected:
    // Idle processes of their own names, or as many rules; the window
    // roomy, on the list's page.
    void SetUp() override
    {
        Scenario::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        FillList(GetParam(), kItems);
        ASSERT_TRUE(OpenWindow());
    }

    // The bar stands right of the header, its arrows as tall as the
    // header. Its track is dotted in two colours, pixel by pixel; the
    // thumb is solid: the first run of rows whose two middle pixels are
    // alike.
    Thumb ThumbShown() const
    {
        const Picture shot = Shot();
        const ListView list = ReadList(shot, Inside());
        Thumb thumb;
        if (!list.Found()) return thumb;
        const int x = list.header.right + 6;
        thumb.trackTop = list.body.top;
        thumb.trackBottom = list.body.bottom - list.header.Height();
        for (int y = thumb.trackTop; y < thumb.trackBottom; ++y) {
            const bool solid = shot.At(x, y) == shot.At(x + 1, y);
            if (!solid && thumb.Found()) break;
            if (!solid) continue;
            if (!thumb.Found()) thumb.top = y;
            thumb.bottom = y + 1;
        }
        return thumb;
    }
    // Where the thumb stands, for a report.
    std::string Shown(const Thumb& thumb) const
    {
        return "thumb " + std::to_string(thumb.top) + " to " + std::to_string(thumb.bottom) + " in a track from " +
               std::to_string(thumb.trackTop) + " to " + std::to_string(thumb.trackBottom);
    }
};

struct Case {
    const char* name;
    std::function<void()> act;
    Place place;
};

TEST_P(TheScrollBar, ThumbFollowsTheRowsScrolledByTheWheelAndTheKeys)
{
    ASSERT_TRUE(WaitFor([&] { return List().rows.size() >= 10; })) << "no list of rows shown";
    const auto wheel = [this](int notches) { return [this, notches] { Wheel(notches); }; };
    const auto keys = [this](std::vector<const char*> chords) {
        return [this, chords] {
            for (const char* chord : chords) desktop_.Keys(chord);
            Settle();
        };
    };
    // A click on the name of the first row gives the list the keyboard.
    const auto click = [this] {
        desktop_.Click(List().Cell(0, GetParam() == Which::Processes ? 2 : 0).Center());
        Settle();
    };
    const Case cases[] = {
        {"the wheel turned up to the first row", wheel(-30), Place::Top},
        {"the wheel turned three notches down", wheel(3), Place::Between},
        {"the wheel turned down to the last row", wheel(30), Place::Bottom},
        {"the wheel turned three notches up", wheel(-3), Place::Between},
        {"the wheel turned up to the first row again", wheel(-30), Place::Top},
        {"a click on the first row", click, Place::Top},
        {"Ctrl+End", keys({"Ctrl+End"}), Place::Bottom},
        {"Ctrl+Home", keys({"Ctrl+Home"}), Place::Top},
        {"Page Down twice", keys({"Next", "Next"}), Place::Between},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        Thumb thumb;
        const bool placed = WaitFor([&] { return (thumb = ThumbShown()).Found() && thumb.Where() == c.place; }, 10s);
        EXPECT_TRUE(placed) << "the thumb should stand " << PlaceName(c.place) << ", it stands "
                            << (thumb.Found() ? PlaceName(thumb.Where()) : "nowhere") << ": " << Shown(thumb);
    }
    EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
}

INSTANTIATE_TEST_SUITE_P(Lists, TheScrollBar, testing::Values(Which::Processes, Which::Rules),
                         [](const testing::TestParamInfo<Which>& info) { return WhichName(info.param); });

}  // namespace
}  // namespace acceptance
