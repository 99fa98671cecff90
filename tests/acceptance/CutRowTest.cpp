// A click on the row the list's lower edge cuts, in the process list and
// in the rule list: at the list's top, and after the user scrolled it by
// the scroll bar, the keys or the wheel; and Down on the last whole row,
// which moves to the cut one. The list acts on that row: it brings it
// whole into view, scrolling no further, and shows the focus on it alone.
// The process list takes the focus off a row a scroll leaves out of view,
// not off the row the scroll brought into view.
#include "tests/acceptance/NameShapes.h"
#include "tests/acceptance/Scenario.h"

#include <algorithm>
#include <functional>

namespace acceptance {
namespace {

// Rows enough for the deepest case's view, and a list that scrolls past it.
constexpr int kItems = 60;
constexpr int kNotches = 5;
constexpr std::size_t kRuleColumn = 4;

// How the list came to where the user clicks. A list that selects one row
// takes a Ctrl+click as a plain click.
enum class Scrolled { No, ByTheArrow, ByTheTrack, ByTheKeys, ByTheWheel };
struct Case {
    const char* name;
    Scrolled scrolled;
    bool ctrl;
    bool down = false;  // Down on the last whole row instead of the click
};
const Case kCases[] = {
    {"at the list's top", Scrolled::No, false},
    {"scrolled two rows by the scroll bar's lower arrow", Scrolled::ByTheArrow, false},
    {"scrolled a page by the scroll bar's track", Scrolled::ByTheTrack, false},
    {"scrolled by Page Down", Scrolled::ByTheKeys, false},
    {"scrolled by the wheel", Scrolled::ByTheWheel, false},
    {"scrolled by the wheel, a Ctrl+click", Scrolled::ByTheWheel, true},
    {"at the list's top, Down on the last whole row", Scrolled::No, false, true},
    {"scrolled by the wheel, Down on the last whole row", Scrolled::ByTheWheel, false, true},
};

class TheCutRow : public Scenario, public testing::WithParamInterface<Which> {
protected:
    // Idle processes of their own names, the first marked by a rule; or
    // as many rules. The window roomy, on the list's page.
    void SetUp() override
    {
        Scenario::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        FillList(GetParam(), kItems, "p00?Ignore");
        ASSERT_TRUE(OpenWindow());
    }
    static bool Processes() { return GetParam() == Which::Processes; }
    static std::size_t NameColumn() { return Processes() ? 2 : 0; }
    static std::string NameOf(int k) { return ItemName(GetParam(), k); }
    static std::string Listed(const std::vector<int>& rows) { return ListedItems(GetParam(), rows); }

    // The rows of a view, each the item whose name it shows (-1: none of
    // the scenario's, or a name cut short).
    std::vector<int> View(const Picture& shot, const ListView& list) const
    {
        return names_.Items(CellShapes(shot, list, NameColumn()));
    }
    // The rows whose name is filled dark: focused and selected.
    std::vector<std::size_t> Filled(const Picture& shot, const ListView& list) const
    {
        std::vector<std::size_t> rows;
        for (std::size_t r = 0; r < list.rows.size() && NameColumn() < list.columns.size(); ++r)
            if (Dark(shot.Commonest(list.Cell(r, NameColumn()).Inset(2)))) rows.push_back(r);
        return rows;
    }
    // The shape of every name: from the top view, whose rows follow the
    // order of the items from the first (the marked process, the first
    // rule), then from views further down, placed by the names they share.
    void LearnNames()
    {
        ListView list;
        std::size_t first = 0;
        if (Processes()) {
            ASSERT_TRUE(WaitMarkedRow(kRuleColumn, list, first)) << "no row for p00";
        } else {
            // The rule list opens on its last rule.
            Wheel(-30);
        }
        ASSERT_TRUE(WaitFor([&] { return (list = List()).rows.size() > first + 10; }));
        names_.LearnRows(CellShapes(Shot(), list, NameColumn()), -static_cast<int>(first), kItems);
        // The keyboard to the list, for the keys of a case.
        desktop_.Click(list.Cell(first, NameColumn()).Center());
        for (int step = 0; step < 30 && names_.size() < static_cast<std::size_t>(kItems); ++step) {
            // Short turns: views that share rows with the last.
            Wheel(2);
            const Picture shot = Shot();
            ASSERT_TRUE(names_.LearnPlaced(CellShapes(shot, ReadList(shot, Inside()), NameColumn()), kItems))
                << "the list scrolled past every row it showed";
        }
        ASSERT_EQ(names_.size(), static_cast<std::size_t>(kItems)) << "names told apart";
    }

    // Acts, and waits until the list has moved and holds still.
    void Scroll(const std::function<void()>& act)
    {
        const std::string before = Shot().Shape(List().Body());
        act();
        ASSERT_TRUE(WaitFor([&] { return Shot().Shape(List().Body()) != before; }, 10s)) << "the list does not move";
        Settle();
    }
    // From the list's top, the way of the case.
    void ScrollTheList(Scrolled scrolled)
    {
        Wheel(-30);
        // The scroll bar beside the body: its lower arrow, and its track
        // above that, below the thumb at the top.
        const ListView list = List();
        const Point arrow{list.header.right + 8, list.body.bottom - 8};
        switch (scrolled) {
        case Scrolled::No: break;
        case Scrolled::ByTheArrow:
            for (int click = 0; click < 2; ++click) ASSERT_NO_FATAL_FAILURE(Scroll([&] { desktop_.Click(arrow); }));
            break;
        case Scrolled::ByTheTrack:
            ASSERT_NO_FATAL_FAILURE(Scroll([&] { desktop_.Click({arrow.x, arrow.y - 24}); }));
            break;
        case Scrolled::ByTheKeys:
            // The first row, the last whole one, then a page further.
            desktop_.Keys("Ctrl+Home");
            Settle();
            ASSERT_NO_FATAL_FAILURE(Scroll([&] {
                desktop_.Keys("Next");
                desktop_.Keys("Next");
            }));
            break;
        case Scrolled::ByTheWheel: Wheel(kNotches); break;
        }
    }

    void RunCase(const Case& c)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(ScrollTheList(c.scrolled));
        const Picture before = Shot();
        const ListView list = ReadList(before, Inside());
        const std::vector<int> view = View(before, list);
        ASSERT_GE(view.size(), 10u);
        // Rows end in a grid line, the cut one in the list's lower border
        // (the top one may lose a line to the header's).
        const int whole = list.rows[list.rows.size() / 2].Height();
        const Rect cut = list.rows.back();
        ASSERT_LT(cut.Height(), whole) << "no row is cut by the list's lower edge";
        ASSERT_GE(cut.Height(), 3) << "too little of the cut row shows to click it";
        const int above = view[view.size() - 2];
        ASSERT_TRUE(above >= 0 && above + 1 < kItems) << "the row cut is none of the scenario's:" << Listed(view);
        const int clicked = above + 1;

        const int x = list.columns.at(NameColumn()).Center().x;
        if (c.down) {
            const Rect last = list.rows[list.rows.size() - 2];
            desktop_.Click({x, last.top + last.Height() / 2});
            Settle();
            desktop_.Keys("Down");
        } else {
            if (c.ctrl) desktop_.HoldKey("Ctrl", true);
            desktop_.Click({x, cut.top + cut.Height() / 2});
            if (c.ctrl) desktop_.HoldKey("Ctrl", false);
        }

        std::vector<int> shown;
        std::vector<std::size_t> filled;
        const auto actedOnTheClicked = [&] {
            const Picture shot = Shot();
            const ListView now = ReadList(shot, Inside());
            shown = View(shot, now);
            filled = Filled(shot, now);
            const auto at = std::find(shown.begin(), shown.end(), clicked);
            if (at == shown.end()) return false;
            const auto row = static_cast<std::size_t>(at - shown.begin());
            // Whole, and the lowest whole row: the list scrolled no further.
            const bool inView = now.rows[row].Height() == whole &&
                                (row + 1 == now.rows.size() || now.rows[row + 1].Height() < whole);
            return inView && filled == std::vector<std::size_t>{row};
        };
        const bool seen = WaitFor(actedOnTheClicked, 10s);
        Settle();
        const bool stays = actedOnTheClicked();
        std::string focus;
        for (const std::size_t r : filled) focus += " row " + std::to_string(r) + (shown[r] < 0 ? "" : " " + NameOf(shown[r]));
        EXPECT_TRUE(seen && stays) << NameOf(clicked) << ", cut by the list's lower edge, was "
                                   << (c.down ? "reached by Down" : "clicked")
                                   << (seen ? "; it showed so, then it changed" : "")
                                   << "\nthe view before:" << Listed(view) << "\nthe view after: " << Listed(shown)
                                   << "\nfilled:" << (focus.empty() ? " none" : focus);
    }

    NameShapes names_;
};

TEST_P(TheCutRow, ClickedIsBroughtWholeIntoViewAndNoOtherRowTakesTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(LearnNames());
    for (const Case& c : kCases) ASSERT_NO_FATAL_FAILURE(RunCase(c));
    EXPECT_EQ(ShownDialog(), 0u) << desktop_.Title(ShownDialog());
    EXPECT_EQ(CloseWithOk(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, TheCutRow, testing::Values(Which::Processes, Which::Rules),
                         [](const testing::TestParamInfo<Which>& info) { return WhichName(info.param); });

}  // namespace
}  // namespace acceptance
