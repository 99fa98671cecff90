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

// How much ink a box holds: the darkness of its pixels against the face
// they lie on, summed; text drawn twice over itself holds more.
long Ink(const Picture& shot, const Rect& box)
{
    const int face = Luma(shot.Commonest(box));
    long ink = 0;
    const Rect r = shot.Clip(box);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ink += std::abs(face - Luma(shot.At(x, y)));
    return ink;
}

// The horizontal dotted lines of a box, as a focus rectangle draws its top
// and bottom edges: one dark colour and one light taking turns at a fixed
// step (a pixel, or the scale's pixels) over at least sixteen dots.
std::vector<Rect> DottedLines(const Picture& shot, const Rect& box, int scale)
{
    std::vector<Rect> lines;
    const Rect r = shot.Clip(box);
    for (const int step : {1, scale}) {
        const auto dotted = [&](int x, int y) {
            const Colour a = shot.At(x, y), b = shot.At(x + step, y);
            return Dark(a) != Dark(b) && shot.At(x + 2 * step, y) == a && shot.At(x + 3 * step, y) == b &&
                   (step == 1 || shot.At(x + 1, y) == a);
        };
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x + 3 * step < r.right;) {
                int end = x;
                while (end + 3 * step < r.right && dotted(end, y)) end += step;
                if (end - x >= 32 * step) lines.push_back({x, y, end + 2 * step, y + 1});
                x = end > x ? end : x + 1;
            }
        if (step == scale) break;
    }
    return lines;
}

// The focus cues of a box: its dotted lines, the two edges of one
// rectangle counted once (lines come top to bottom).
int FocusCues(const Picture& shot, const Rect& box, int scale)
{
    std::vector<Rect> lines = DottedLines(shot, box, scale);
    int cues = 0;
    while (!lines.empty()) {
        const Rect first = lines.front();
        // The other edge: below it, not far, over mostly the same columns.
        std::erase_if(lines, [&](const Rect& l) {
            const int shared = std::min(l.right, first.right) - std::max(l.left, first.left);
            return l.top - first.top < 30 * scale && 2 * shared > std::min(l.Width(), first.Width());
        });
        ++cues;
    }
    return cues;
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

class TheFocusCue : public TheLooks {
protected:
    // The tab row along the top of the window, and the rest of it.
    Rect TabRow() const { return {Inside().left, Inside().top, Inside().right, Inside().top + 24 * scale_}; }
    int CuesOnTabs() const { return FocusCues(Shot(), TabRow(), scale_); }
    int Cues() const { return FocusCues(Shot(), Inside(), scale_); }
    void Report(const char* when) const
    {
        std::cout << when << " at " << scale_ * 100 << " %: " << CuesOnTabs() << " cue(s) on the tabs, " << Cues()
                  << " in the window\n";
    }
};

TEST_P(TheFocusCue, IsWornOnlyByTheControlWithTheFocusAfterAClickOnAPageTab)
{
    Write("Quelvo.ini", RoomyWindow(Page::Configuration));
    ASSERT_TRUE(OpenWindow());
    struct Away {
        const char* what;
        std::function<void()> move;
    };
    const Away ways[] = {
        {"a click on \"Log File\"", [&] { desktop_.Click(OnPage(4 + 304 + 40, 16 + 8)); }},
        {"a click on \"Show Balloon Tips\"", [&] { desktop_.Click(OnPage(4 + 400 + 40, 16 + 8)); }},
        {"a click on the smoothing track bar", [&] { desktop_.Click(OnPage(4 + 300 + 40, 82 + 20)); }},
        {"Tab", [&] { desktop_.Keys("Tab"); }},
    };
    for (const Away& away : ways) {
        ASSERT_TRUE(ShowPage(Page::Log));
        ASSERT_TRUE(ShowPage(Page::Configuration));
        EXPECT_TRUE(WaitFor([&] { return CuesOnTabs() == 1; }, 5s)) << "the clicked tab shows no focus";
        Report("tab clicked");
        away.move();
        const bool one = WaitFor([&] { return CuesOnTabs() == 0 && Cues() == 1; }, 5s);
        Report(away.what);
        EXPECT_TRUE(one) << away.what << ": not one focus cue, on the control that has the focus";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, TheFocusCue, testing::Values(1, 2), AtScale);

class TheLabels : public TheLooks {
protected:
    // The labels below the Processes page: "Quelvo Tray:" and the status
    // on one line, "Double-click on status to toggle." below them.
    std::vector<Rect> Lines() const
    {
        const auto box = [&](int y) {
            const Point from = FromBottom(2, y), to = FromBottom(2 + 184, y + 14);
            return Rect{from.x, from.y, to.x, to.y};
        };
        return {box(240), box(254)};
    }
    std::vector<long> InkNow() const
    {
        const Picture shot = Shot();
        std::vector<long> ink;
        for (const Rect& line : Lines()) ink.push_back(Ink(shot, line));
        return ink;
    }
    // Waits until the labels hold the ink they held at first.
    void ExpectTheInkOf(const std::vector<long>& first, const char* after)
    {
        std::vector<long> now;
        const bool same = WaitFor([&] { return (now = InkNow()) == first; }, 5s);
        std::cout << "label ink at " << scale_ * 100 << " % " << after << ": " << first[0] << " -> " << now[0] << ", "
                  << first[1] << " -> " << now[1] << "\n";
        EXPECT_TRUE(same) << after << ": the labels are drawn over themselves";
    }
};

TEST_P(TheLabels, AreDrawnOnceAfterAMessageBoxAndAfterAMinimiseAndRestore)
{
    // The desktop's opener fails, so Help answers with a message box.
    PutOnPath("xdg-open", "#!/bin/sh\nexit 3\n");
    Write("Quelvo.ini", RoomyWindow(Page::Processes));
    ASSERT_TRUE(OpenWindow());
    std::vector<long> first;
    ASSERT_TRUE(WaitFor([&] { return (first = InkNow())[0] > 0 && first[1] > 0; })) << "no labels shown";

    desktop_.Click(FromBottomRight(368 + 32, 238 + 12));
    const Window box = WaitDialog();
    ASSERT_NE(box, 0u) << "no message box";
    desktop_.Keys("Return");
    ASSERT_TRUE(WaitFor([&] { return !desktop_.Mapped(box) && desktop_.FocusedWindow() == window_; }))
        << "the box stays";
    ExpectTheInkOf(first, "after a message box");

    // Minimised from the window manager's menu, back by Alt+Tab.
    const std::size_t shown = desktop_.ShownWindows().size();
    desktop_.Keys("Alt+space");
    ASSERT_TRUE(WaitFor([&] { return desktop_.ShownWindows().size() > shown; })) << "no window menu";
    desktop_.Keys("n");
    ASSERT_TRUE(WaitFor([&] { return !desktop_.Mapped(window_); })) << "not minimised";
    // Alt let go once the window manager shows its switcher.
    const std::size_t without = desktop_.ShownWindows().size();
    desktop_.HoldKey("Alt", true);
    desktop_.Keys("Tab");
    const bool switcher = WaitFor([&] { return desktop_.ShownWindows().size() > without; });
    desktop_.HoldKey("Alt", false);
    ASSERT_TRUE(switcher) << "no switcher";
    ASSERT_TRUE(WaitFor([&] { return desktop_.Mapped(window_); })) << "not restored";
    ASSERT_TRUE(WaitFor([&] { return desktop_.FocusedWindow() == window_; }));
    ExpectTheInkOf(first, "after a minimise and restore");
}

INSTANTIATE_TEST_SUITE_P(Scales, TheLabels, testing::Values(1, 2), AtScale);

}  // namespace
}  // namespace acceptance
