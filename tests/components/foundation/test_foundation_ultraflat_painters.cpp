// The ultra-flat painter: metrics, one-pixel frames coloured by state,
// button groups, headers beside neighbours, footers, the filter drop-down,
// expand buttons and hot scroll-bar parts, under the distinct palette.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "components/cxLibrary.h"
#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"
#include "tests/components/foundation/foundation_canvas.h"
#include "platform/windows/loop.h"

using namespace hostlib;
using foundationtest::Distinct;
using foundationtest::Surface;

namespace {

// The cast is unchecked: it holds as long as Class() yields an ultra-flat painter. It gives the
// tests the class's own methods without a cast at each call.
const TcxUltraFlatLookAndFeelPainter& UltraFlat()
{
    return static_cast<const TcxUltraFlatLookAndFeelPainter&>(*TcxUltraFlatLookAndFeelPainter::Class());
}

class UltraFlatPainter : public ::testing::Test {
protected:
    // The palette is replaced before the library starts, so colours worked out during start-up
    // already come from it. Each system colour then has its own value and a pixel can be traced
    // back to the colour that painted it.
    void SetUp() override
    {
        quelvo::gfx::test::SetDistinctSysColors();
        cxLibraryInitialize();
    }
    void TearDown() override
    {
        // The library is shut down while the distinct palette still holds; the ordinary colours
        // come back afterwards, so later tests do not inherit this palette.
        cxLibraryFinalize();
        quelvo::gfx::ResetSysColors();
        quelvo::win::ResetWindowManager();
    }
};

// Capitals: system colours (I HIGHLIGHT, R WINDOWFRAME); 'l' and 'd' the
// light selection and pressed-selection colours; '.' white, 'r' red, 'b' blue.
char UltraflatPaintersName(COLORREF c)
{
    // The legend is built anew on each call because the selection colours are fetched at run time.
    // Two entries of equal value would share one letter, which is why the distinct palette is
    // needed. A colour outside the legend gives '?', which no expected string contains, so a stray
    // colour shows up as a plain mismatch.
    const std::map<COLORREF, char> legend = {
        {Distinct(COLOR_WINDOW), 'W'},       {Distinct(COLOR_BTNFACE), 'F'},   {Distinct(COLOR_BTNSHADOW), 'S'},
        {Distinct(COLOR_BTNHIGHLIGHT), 'H'}, {Distinct(COLOR_BTNTEXT), 'T'},   {Distinct(COLOR_HIGHLIGHT), 'I'},
        {Distinct(COLOR_WINDOWFRAME), 'R'},  {ColorToRGB(GetLightSelColor()), 'l'},
        {ColorToRGB(GetLightDownedSelColor()), 'd'}, {RGB(255, 255, 255), '.'}, {RGB(255, 0, 0), 'r'},
        {RGB(0, 0, 255), 'b'}, {Distinct(COLOR_HIGHLIGHTTEXT), 'X'}};
    auto it = legend.find(c);
    return it == legend.end() ? '?' : it->second;
}

// UltraflatPaintersRing k of r: the middle of its left, top, right and bottom sides.
std::string UltraflatPaintersRing(Surface& s, const RECT& r, int k)
{
    // A RECT's right and bottom lie one past the last pixel, hence the extra 1. For r =
    // {0,0,30,16} and k = 1, q is {1,1,28,14}, and the pixels read are (1,7), (14,1), (28,7) and
    // (14,14). Corners are not looked at.
    const RECT q{r.left + k, r.top + k, r.right - k - 1, r.bottom - k - 1};
    const int mx = (q.left + q.right) / 2, my = (q.top + q.bottom) / 2;
    return {UltraflatPaintersName(s.At(q.left, my)), UltraflatPaintersName(s.At(mx, q.top)), UltraflatPaintersName(s.At(q.right, my)), UltraflatPaintersName(s.At(mx, q.bottom))};
}

TEST_F(UltraFlatPainter, Metrics)
{
    const auto& p = UltraFlat();
    EXPECT_EQ(p.LookAndFeelStyle(), lfsUltraFlat);
    // The values are matched by position with the expected list below, so a metric added here
    // needs its number at the same place there. The default button's border is 2 and the hot one's
    // 1, in step with the two frame rings 'RR' that the next test finds on a default button.
    const std::vector<int> got = {p.BorderSize(), p.ButtonBorderSize(cxbsDefault), p.ButtonBorderSize(cxbsHot),
                                  p.ButtonTextOffset(), p.ButtonTextShift(), p.ExpandButtonSize(),
                                  p.SmallExpandButtonSize(), p.HeaderBorderSize(), int(p.SortingMarkSize().x),
                                  int(p.SortingMarkSize().y), p.FooterBorderSize(), p.FooterCellBorderSize(),
                                  p.FooterCellOffset(), int(p.FilterCloseButtonSize().y),
                                  int(p.ChartViewNavigatorAddValueColumnButtonSize().x), p.TabBorderSize(false)};
    EXPECT_EQ(got, (std::vector<int>{1, 2, 1, 2, 0, 11, 9, 1, 7, 8, 1, 1, 2, 15, 12, 1}));
    EXPECT_TRUE(p.IsButtonHotTrack());
    EXPECT_FALSE(p.IsHeaderHotTrack());
    EXPECT_TRUE(p.DrawExpandButtonFirst());
    // A pressed button's symbol is drawn in the normal state; its colour still changes, to the
    // highlight text colour, as the next test checks.
    EXPECT_EQ(p.ButtonSymbolState(cxbsPressed), cxbsNormal);
    EXPECT_TRUE(p.FooterBorders() == (TcxBorders{bRight, bBottom}));
    EXPECT_EQ(p.ButtonFocusRect(nullptr, RECT{0, 0, 20, 10}).left, 3);
    // An inset of 3 on both sides would leave 6 - 2 * 3 = 0 pixels, so the left edge stays at 0
    // instead of moving to 3.
    EXPECT_EQ(p.ButtonFocusRect(nullptr, RECT{0, 0, 6, 6}).left, 0) << "too small to inset";
    EXPECT_EQ(cxLookAndFeelPainterOfStyle(lfsUltraFlat), TcxUltraFlatLookAndFeelPainter::Class());
}

TEST_F(UltraFlatPainter, ButtonColoursAndFramesByState)
{
    // One expected look per state. The number of letters in `rings` also says how many rings are
    // read: "RRF" stands for two frame rings and then the face.
    struct Row {
        TcxButtonState state;
        const char* rings; // frame rings, then the face
        char symbol;
    };
    const Row rows[] = {{cxbsNormal, "TF", 'T'}, {cxbsHot, "Il", 'T'}, {cxbsPressed, "Id", 'X'},
                        {cxbsDisabled, "SF", 'S'}, {cxbsDefault, "RRF", 'T'}};
    // One pixel smaller than the surface on each side, so the frame does not touch the surface's
    // edge.
    const RECT r{1, 1, 21, 15};
    for (const Row& row : rows) {
        Surface s(22, 16);
        UltraFlat().DrawButton(&s.Canvas(), r, "", row.state);
        std::string got;
        // One pixel per ring is enough here, the middle of the left side; the loop ends at the
        // string's terminating zero. The caption is empty, so no text can cover the face pixel.
        for (int k = 0; row.rings[k]; ++k) got += UltraflatPaintersRing(s, r, k)[0];
        EXPECT_EQ(got, row.rings) << row.state;
        // The outermost ring must have its colour on all four sides, not just on the left.
        EXPECT_EQ(UltraflatPaintersRing(s, r, 0), std::string(4, row.rings[0])) << row.state;
        EXPECT_EQ(UltraflatPaintersName(ColorToRGB(UltraFlat().ButtonSymbolColor(row.state))), row.symbol) << row.state;
    }
}

TEST_F(UltraFlatPainter, ButtonGroups)
{
    // `sizes` uses a RECT for four border widths, not for a position.
    struct Sizes {
        int count, index;
        RECT sizes;
    };
    // An edge shared with the next button counts 1 and an outer edge 2. Being first decides before
    // being last: a lone button gets {2,2,1,2}, the same as the first of three.
    for (const Sizes& c : {Sizes{1, 0, {2, 2, 1, 2}}, Sizes{3, 0, {2, 2, 1, 2}}, Sizes{3, 1, {1, 2, 1, 2}},
                           Sizes{3, 2, {1, 2, 2, 2}}}) {
        const RECT got = UltraFlat().ButtonGroupBorderSizes(c.count, c.index);
        // Comparing vectors lets a failure print all four widths.
        EXPECT_EQ((std::vector<LONG>{got.left, got.top, got.right, got.bottom}),
                  (std::vector<LONG>{c.sizes.left, c.sizes.top, c.sizes.right, c.sizes.bottom}))
            << c.count << " " << c.index;
    }
    // A middle button: normal framed in the background colour, hot with
    // highlight columns at both shared edges; rows 0 and 9 stay as they were.
    struct Row {
        TcxButtonState state;
        const char* row5;
    };
    // Row 5 is read across all 8 columns. Column 0 and column 7 are the edges shared with the
    // neighbours: red, the background passed in, when normal, and highlight when hot. Columns 1 to
    // 6 are the face.
    for (const Row& row : {Row{cxbsNormal, "rFFFFFFr"}, Row{cxbsHot, "IllllllI"}}) {
        Surface s(8, 10);
        UltraFlat().DrawButtonInGroup(&s.Canvas(), RECT{0, 0, 8, 10}, row.state, 3, 1, clRed);
        std::string got;
        for (int x = 0; x < 8; ++x) got += UltraflatPaintersName(s.At(x, 5));
        EXPECT_EQ(got, row.row5) << row.state;
        EXPECT_EQ(UltraflatPaintersName(s.At(3, 0)), '.');
        EXPECT_EQ(UltraflatPaintersName(s.At(3, 9)), '.');
    }
    Surface s(10, 10);
    // The outline that the single buttons leave out at the top and bottom comes from this separate
    // call, which frames the whole group.
    UltraFlat().DrawButtonGroupBorder(&s.Canvas(), RECT{0, 0, 10, 10}, false, true);
    EXPECT_EQ(UltraflatPaintersRing(s, RECT{0, 0, 10, 10}, 0), "IIII");
}

TEST_F(UltraFlatPainter, HeadersLeaveTheLineNextToANeighbourAndHonourTheBackgroundEvent)
{
    struct Row {
        TcxNeighbors neighbors;
        const char* ring; // left, top, right, bottom
    };
    const RECT r{0, 0, 30, 16};
    // A left or top neighbour turns that side into face colour, while a right neighbour changes
    // nothing. Two headers side by side therefore show one line between them, the right-hand side
    // of the left one.
    for (const Row& row : {Row{{}, "TTTT"}, Row{{nLeft}, "FTTT"}, Row{{nLeft, nTop}, "FFTT"}, Row{{nRight}, "TTTT"}}) {
        Surface s(30, 16);
        UltraFlat().DrawHeader(&s.Canvas(), r, r, row.neighbors, UltraFlat().HeaderBorders(row.neighbors), cxbsNormal,
                               taLeftJustify, vaCenter, false, false, "", nullptr, clBtnText, clBtnFace);
        EXPECT_EQ(UltraflatPaintersRing(s, r, 0), row.ring);
    }
    bool asked = false;
    const auto keep = TcxDrawBackgroundEvent::FromFunction([&](TcxCanvas*, const RECT&, bool& done) {
        asked = true;
        // Setting `done` tells the painter that the background is taken care of. The handler
        // paints nothing itself, so the white pixel checked below shows that the painter left out
        // its own fill.
        done = true;
    });
    Surface s(30, 16);
    UltraFlat().DrawHeader(&s.Canvas(), r, r, {}, cxBordersAll, cxbsNormal, taLeftJustify, vaCenter, false, false, "",
                           nullptr, clBtnText, clBtnFace, keep);
    EXPECT_TRUE(asked);
    EXPECT_EQ(UltraflatPaintersName(s.At(15, 8)), '.') << "the handler painted the background";
    // DrawHeaderEx: the content over all of it, the border one pixel in.
    Surface ex(30, 16);
    UltraFlat().DrawHeaderEx(&ex.Canvas(), r, r, {}, cxBordersAll, cxbsNormal, taLeftJustify, vaCenter, false, false,
                             "", nullptr, clBtnText, clBtnFace);
    // The outer ring is face colour and the frame appears one pixel further in, whereas DrawHeader
    // puts the frame on the outer ring itself.
    EXPECT_EQ(UltraflatPaintersRing(ex, r, 0), "FFFF");
    EXPECT_EQ(UltraflatPaintersRing(ex, r, 1), "TTTT");
}

TEST_F(UltraFlatPainter, FootersFilterButtonsAndExpandButtons)
{
    const RECT r{0, 0, 15, 14};
    Surface footer(15, 14), cell(15, 14);
    UltraFlat().DrawFooterBorder(&footer.Canvas(), r);
    UltraFlat().DrawFooterCellBorder(&cell.Canvas(), r);
    // Left and top stay untouched, which agrees with the FooterBorders of right and bottom in the
    // metrics test; a footer cell is framed on all sides.
    EXPECT_EQ(UltraflatPaintersRing(footer, r, 0), "..SS");
    EXPECT_EQ(UltraflatPaintersRing(cell, r, 0), "SSSS");
    struct Row {
        TcxButtonState state;
        bool active;
        const char* frameFaceArrow;
    };
    // Hot changes the frame and the face but not the arrow. An active filter changes the arrow
    // alone, to blue.
    for (const Row& row : {Row{cxbsNormal, false, "SFT"}, Row{cxbsHot, false, "IlT"}, Row{cxbsNormal, true, "SFb"}}) {
        Surface s(15, 14);
        UltraFlat().DrawFilterDropDownButton(&s.Canvas(), r, row.state, row.active);
        const std::string got = {UltraflatPaintersRing(s, r, 0)[0], UltraflatPaintersRing(s, r, 1)[0], UltraflatPaintersName(s.At(7, 7))};
        EXPECT_EQ(got, row.frameFaceArrow) << row.state << row.active;
    }
    Surface expand(13, 13);
    // The 11 x 11 button, as ExpandButtonSize says, leaves a margin of one pixel on each side of
    // the surface.
    UltraFlat().DrawExpandButton(&expand.Canvas(), RECT{1, 1, 12, 12}, false);
    // Taken before the red fill, so the expected picture can be built from it: the button as
    // drawn, with red in the margin only.
    const auto button = expand.Pixels();
    expand.Canvas().SetBrushColor(clRed);
    expand.Canvas().FillRect(RECT{0, 0, 13, 13});
    EXPECT_EQ(expand.Pixels(), [&] {
        auto want = button;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x)
                if (x == 0 || y == 0 || x == 12 || y == 12) want[static_cast<std::size_t>(y) * 13 + x] = RGB(255, 0, 0);
        return want;
    }()) << "the button is clipped out, the rest is not";
    // Pixels are stored row by row, 13 to a row, so the index is y * 13 + x. The three are the top
    // frame at (6,1), the face at (2,2) and the sign at the centre (6,6).
    EXPECT_EQ(std::string({UltraflatPaintersName(button[1 * 13 + 6]), UltraflatPaintersName(button[2 * 13 + 2]), UltraflatPaintersName(button[6 * 13 + 6])}), "SFT");
}

TEST_F(UltraFlatPainter, ScrollBarPartsTrackTheHotState)
{
    // Hands back the whole surface, so one drawing can be examined at several points.
    auto draw = [](TcxScrollBarPart part, TcxButtonState state) {
        Surface s(16, 16);
        UltraFlat().DrawScrollBarPart(&s.Canvas(), false, RECT{0, 0, 16, 16}, part, state);
        return s;
    };
    for (TcxScrollBarPart part : {sbpLineUp, sbpThumbnail}) {
        Surface normal = draw(part, cxbsNormal), hot = draw(part, cxbsHot);
        EXPECT_EQ(UltraflatPaintersRing(normal, RECT{0, 0, 16, 16}, 0), "TTTT") << part;
        EXPECT_EQ(UltraflatPaintersRing(hot, RECT{0, 0, 16, 16}, 0), "IIII") << part;
        EXPECT_EQ(UltraflatPaintersName(hot.At(2, 2)), 'l') << part;
    }
    Surface up = draw(sbpLineUp, cxbsNormal);
    EXPECT_EQ(UltraflatPaintersName(up.At(7, 7)), 'T') << "the arrow over the whole part";
    Surface disabled = draw(sbpThumbnail, cxbsDisabled);
    // Nothing drawn gives an ink rectangle of zeros, so a right edge of 0 means an untouched
    // surface.
    EXPECT_EQ(disabled.Ink().right, 0) << "a disabled thumb draws nothing";
    Surface track = draw(sbpPageUp, cxbsNormal);
    // Two adjacent pixels differ, face and then highlight; a solid fill would give the same letter
    // twice.
    EXPECT_EQ(std::string({UltraflatPaintersName(track.At(0, 0)), UltraflatPaintersName(track.At(1, 0))}), "FH");
}

TEST_F(UltraFlatPainter, TabsSectionsAndSplittersLightly)
{
    // A horizontal tab's right side is dark and one pixel short at the
    // bottom; its other sides take the highlight colour.
    Surface right(3, 6), top(6, 3);
    UltraFlat().DrawTabBorder(&right.Canvas(), RECT{1, 0, 2, 6}, bRight, cxBordersAll, false);
    UltraFlat().DrawTabBorder(&top.Canvas(), RECT{0, 1, 6, 2}, bTop, cxBordersAll, false);
    // The line fills column 1. The rectangle has rows 0 to 5; row 4 is still dark and row 5 stays
    // white, the missing pixel.
    EXPECT_EQ(std::string({UltraflatPaintersName(right.At(1, 0)), UltraflatPaintersName(right.At(1, 4)), UltraflatPaintersName(right.At(1, 5))}), "TT.");
    // The top line is in the button shadow colour and starts at the very first column.
    EXPECT_EQ(UltraflatPaintersName(top.At(0, 1)), 'S');
    // Header control sections: black frames, tinted faces when hot.
    Surface section(20, 12);
    UltraFlat().DrawHeaderControlSection(&section.Canvas(), RECT{0, 0, 20, 12}, RECT{2, 2, 18, 10}, {}, cxBordersAll,
                                         cxbsHot, taLeftJustify, vaCenter, false, false, "", nullptr, clBtnText, clRed);
    // The legend has no entry for plain black, so this pixel is compared directly.
    EXPECT_EQ(section.At(0, 6), RGB(0, 0, 0));
    // Red was passed as the background, so the light selection colour here shows that the hot face
    // replaces it.
    EXPECT_EQ(UltraflatPaintersName(section.At(10, 6)), 'l');
    // The splitter: two lines in the scheduler's border colour, then the view's colour.
    TcxViewParams params{};
    params.Color = clRed;
    Surface splitter(6, 4);
    UltraFlat().DrawSchedulerSplitterBorder(&splitter.Canvas(), RECT{1, 0, 5, 4}, params, true);
    // The rectangle starts at x 1, yet the view's red is expected at x 0, one column to its left.
    // The border lines lie on the first and the last row.
    EXPECT_EQ(std::string({UltraflatPaintersName(splitter.At(2, 0)), UltraflatPaintersName(splitter.At(0, 1)), UltraflatPaintersName(splitter.At(2, 3))}), "SrS");
}

}  // namespace
