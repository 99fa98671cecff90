// A row's rule combo near the screen's bottom edge, its list opened by the
// cell's button: on a screen with room above the row, and on one too short
// for the whole list on either side. The list's window lies wholly on the
// screen, rows whole, and the user reaches and picks its last item, by the
// wheel and a click or by End and Return; the rules file takes it.
#include "tests/acceptance/Scenario.h"

#include <algorithm>
#include <thread>

namespace acceptance {
namespace {

constexpr std::size_t kRule = 4;
// "Force Kill", the last of the rule combo's items; the row shows "Ignore".
constexpr const char* kLastRule = "RuleStrings=hog.exe?Force Kill";
// Where the hog's rule cell lies below the window's top: the form's
// rows start under its title bar, tabs and header; the hog's row is the
// sixth, after the test, the server, the bus and the window manager.
constexpr int kCellBelowWindowTop = 151;

struct Edge {
    const char* name;
    const char* screen;  // empty: the usual 1024 x 768
    int cellTop;         // where the window is placed to put the cell
};
const Edge kEdges[] = {
    // Room for the list above the row, not below it.
    {"NearTheBottom", "", 768 - 40},
    // Room for neither: the list shows what fits, and scrolls.
    {"OnAShortScreen", "1024x216x24", 105},
};

enum class Way { WheelAndClick, EndAndReturn };

struct Case {
    Edge edge;
    Way way;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.edge.name << (c.way == Way::WheelAndClick ? ", the wheel and a click" : ", End and Return");
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.edge.name) + (info.param.way == Way::WheelAndClick ? "_WheelAndClick" : "_EndAndReturn");
}

class TheCellListAtTheScreensEdge : public Scenario, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        screen_ = GetParam().edge.screen;
        Scenario::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        screen = desktop_.GrabScreen().Area();
        const int top = GetParam().edge.cellTop - kCellBelowWindowTop;
        Write("Quelvo.ini", "[GuiConfig]\nWindow.Left=40\nWindow.Top=" + std::to_string(top) +
                                "\nWindow.Width=640\nWindow.Height=293\nHideLowCPUs=0\nActivePage=0\n"
                                "[Rules]\nRuleStrings=hog.exe?Ignore\n");
        StartBurner("hog.exe");
        // The window hangs over the screen's edge, its tray status out of
        // sight: open once the hog's row shows.
        configurator_ = Start(kConfigurator);
        window_ = desktop_.WaitWindow(configurator_, kTitle);
        ASSERT_NE(window_, 0u) << "no window";
        ASSERT_TRUE(WaitFor([&] { return desktop_.FocusedWindow() == window_; })) << "the window is not active";
        ASSERT_TRUE(WaitMarkedRow(kRule, list, row)) << "no row for hog.exe";
    }

    // The rows of an open list its highlight fills, as the screen shows
    // them, left of where a scroll bar would be; empty when none shows.
    Rect HighlightShown(Window popup) const
    {
        const Rect box = desktop_.Geometry(popup);
        const Picture shot = desktop_.Grab(box);
        const Rect text{box.left + 2, box.top + 1, box.right - 20, box.bottom - 1};
        const Colour face = shot.Commonest(shot.Clip(text));
        Rect band;
        for (int y = std::max(text.top, screen.top); y < std::min(text.bottom, screen.bottom); ++y) {
            if (shot.Commonest({text.left, y, text.right, y + 1}) == face) continue;
            if (band.Empty()) band = {text.left, y, text.right, y + 1};
            band.bottom = y + 1;
        }
        return band;
    }
    // Waits until what an open list shows holds still.
    void SettleList(Window popup) const
    {
        WaitFor([&] {
            const Rect box = desktop_.Geometry(popup);
            const std::string now = desktop_.Grab(box).Shape(box);
            std::this_thread::sleep_for(250ms);
            return desktop_.Grab(box).Shape(box) == now;
        }, 10s);
    }

    Rect screen;
    ListView list;
    std::size_t row = 0;
};

TEST_P(TheCellListAtTheScreensEdge, StaysOnTheScreenAndItsLastItemIsPicked)
{
    const Rect cell = list.Cell(row, kRule);
    const int listHeight = 110;  // nine rows and a border, where room allows
    ASSERT_TRUE(cell.top >= screen.top && cell.bottom <= screen.bottom) << "the cell is off the screen at " << cell.top;
    ASSERT_LT(screen.bottom - cell.bottom, listHeight) << "the list would fit below the cell";

    const Window popup = OpenCellList(list, row, kRule);
    ASSERT_NE(popup, 0u) << "no list drops down";
    SettleList(popup);
    const Rect box = desktop_.Geometry(popup);
    EXPECT_TRUE(box.left >= screen.left && box.top >= screen.top && box.right <= screen.right &&
                box.bottom <= screen.bottom)
        << "the list lies at " << box.left << ", " << box.top << " - " << box.right << ", " << box.bottom
        << " on a screen of " << screen.right << " x " << screen.bottom;
    EXPECT_TRUE(box.bottom <= cell.top + 1 || box.top >= cell.bottom - 1) << "the list covers the cell";

    if (GetParam().way == Way::WheelAndClick) {
        // Turned down more than the items, then a click on the lowest row shown.
        desktop_.MoveTo(box.Center());
        for (int notch = 0; notch < 12; ++notch) {
            desktop_.Press(5);
            desktop_.Release(5);
        }
        SettleList(popup);
        desktop_.Click({box.Center().x, std::min(box.bottom, screen.bottom) - 5});
    } else {
        desktop_.Keys("End");
        Rect band;
        EXPECT_TRUE(WaitFor([&] {
            band = HighlightShown(popup);
            return !band.Empty() && band.bottom >= std::min(box.bottom, screen.bottom) - 2;
        }, 5s)) << "the last item does not show highlighted at the list's foot: the highlight fills "
                << band.top << " - " << band.bottom << " of a list from " << box.top << " to " << box.bottom;
        // Whole rows: the list as tall as so many of the highlighted one.
        if (!band.Empty()) {
            EXPECT_EQ((box.Height() - 2) % band.Height(), 0)
                << "a list " << box.Height() << " high shows rows of " << band.Height();
        }
        desktop_.Keys("Return");
    }
    EXPECT_TRUE(NoPopup()) << "the list stays open";
    EXPECT_TRUE(SettingsShow(kLastRule)) << Read("Quelvo.ini");
    EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
}

std::vector<Case> EveryCase()
{
    std::vector<Case> cases;
    for (const Edge& edge : kEdges)
        for (const Way way : {Way::WheelAndClick, Way::EndAndReturn}) cases.push_back({edge, way});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Edges, TheCellListAtTheScreensEdge, testing::ValuesIn(EveryCase()), CaseName);

}  // namespace
}  // namespace acceptance
