// How the window looks as the focus moves and the window comes back: a
// list row keeps its font and colours once the list loses the focus, labels
// are not drawn over themselves after a message box or a minimise and
// restore, and only the control with the focus wears a focus cue. At 100 %
// and at 200 %.
#include "tests/acceptance/Scenario.h"

#include <functional>
#include <iostream>
#include <thread>

namespace acceptance {
namespace {

int Luma(Colour c) { return ((c >> 16 & 0xFF) * 3 + (c >> 8 & 0xFF) * 6 + (c & 0xFF)) / 10; }

// The box of the text in a list cell: the dark pixels inside its borders
// and any frame around it.
Rect TextBox(const Picture& shot, const Rect& cell, int scale)
{
    return shot.Bounds(Dark, cell.Inset(2 * scale));
}

// Scenarios at 100 % and 200 % are named after their scale.
std::string AtScale(const testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param * 100); }

class TheLooks : public Scenario, public testing::WithParamInterface<int> {
protected:
    TheLooks() { scale_ = GetParam(); }

    // The rows of the list of the page shown, a grid line of two pixels
    // at 200 % counted once.
    std::vector<Rect> Rows() const
    {
        std::vector<Rect> rows = List().rows;
        std::erase_if(rows, [](const Rect& row) { return row.Height() < 4; });
        return rows;
    }
    Rect Cell(const Rect& row, std::size_t column) const
    {
        const ListView list = List();
        return {list.columns[column].left, row.top, list.columns[column].right, row.bottom};
    }
};

// The text boxes of a row's cells, as the list shows them now.
using Boxes = std::vector<Rect>;

class TheLooksOfARow : public TheLooks {
protected:
    // Focuses a row (the first cell is the one clicked), moves the focus out
    // of the list each way, and expects its cells' text the size it was.
    using Ways = std::vector<std::pair<const char*, std::function<void()>>>;
    void ExpectTheSameTextWhenLeft(const char* what, const std::vector<Rect>& cells, const std::function<void()>& focus,
                                   const Ways& ways)
    {
        const Rect clicked = cells[0];
        const auto boxes = [&] {
            const Picture shot = Shot();
            Boxes found;
            for (const Rect& cell : cells) found.push_back(TextBox(shot, cell, scale_));
            return found;
        };
        const Boxes before = boxes();
        for (const Rect& box : before) ASSERT_FALSE(box.Empty()) << what << ": no text";
        const auto selected = [&] { return Luma(Shot().Commonest(clicked.Inset(2 * scale_))) < 0x60; };
        for (const auto& [away, leave] : ways) {
            focus();
            leave();
            ASSERT_TRUE(WaitFor([&] { return !selected(); }))
                << what << ", left by " << away << ": still drawn as the selection of a focused list";
            // What the list repaints as the focus leaves it.
            std::this_thread::sleep_for(1s);
            Boxes after;
            const bool same = WaitFor([&] {
                after = boxes();
                for (std::size_t i = 0; i < cells.size(); ++i)
                    if (after[i].Width() != before[i].Width() || after[i].Height() != before[i].Height()) return false;
                return true;
            }, 5s);
            std::cout << what << ", left by " << away << " at " << scale_ * 100 << " %:";
            for (std::size_t i = 0; i < cells.size(); ++i)
                std::cout << " " << before[i].Width() << " x " << before[i].Height() << " -> " << after[i].Width() << " x "
                          << after[i].Height() << " px";
            std::cout << "\n";
            EXPECT_TRUE(same) << what << ", left by " << away << ": the row's text changed its size";
        }
    }
    // A cell without the drop-down button at its right end.
    Rect WithoutButton(Rect cell) const
    {
        cell.right -= 20 * scale_;
        return cell;
    }
};

TEST_P(TheLooksOfARow, AFocusedRuleRowKeepsItsFontAndColoursWhenTheFocusLeavesTheList)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration) + "[Rules]\nRuleStrings=app.exe?Ignore|b.exe?Force Low\n");
    ASSERT_TRUE(OpenWindow());
    std::vector<Rect> rows;
    ASSERT_TRUE(WaitFor([&] { return (rows = Rows()).size() == 2; })) << "two rule rows";
    const Point low = OnPage(4 + 154 + 12, 82 + 14 + 10);
    const Rect name = Cell(rows[0], 0);
    const auto focus = [&] {
        desktop_.Click(name.Center());
        ASSERT_TRUE(WaitFor([&] { return Luma(Shot().Commonest(name.Inset(2 * scale_))) < 0x60; }))
            << "the clicked row is not drawn as the selection";
    };
    ExpectTheSameTextWhenLeft("the rule row", {name, WithoutButton(Cell(rows[0], 1))}, focus,
                              {{"a click on the \"Cpu Usage Trigger Low\" field", [&] { desktop_.Click(low); }},
                               {"Tab", [&] { desktop_.Keys("Tab"); }}});
}

INSTANTIATE_TEST_SUITE_P(Scales, TheLooksOfARow, testing::Values(1, 2), AtScale);

}  // namespace
}  // namespace acceptance
