// The standard and flat painters: metrics, bevels and frames read ring by
// ring, header corners, buttons, scroll-bar parts and the expand button's
// clipping, under the distinct palette (each system colour its own value).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "components/cxLibrary.h"
#include "components/foundation/cxLookAndFeelPainterImages.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "tests/components/foundation/foundation_canvas.h"
#include "platform/windows/loop.h"

using namespace hostlib;
using foundationtest::Distinct;
using foundationtest::Surface;

namespace {

// These three look the painter up on every call and hand it out as the common base type, so one
// table row or loop can run against any of them. The tests call them only from their bodies, after
// SetUp has initialized the library.
const TcxCustomLookAndFeelPainter& Custom() { return *TcxCustomLookAndFeelPainter::Class(); }
const TcxCustomLookAndFeelPainter& Standard() { return *TcxStandardLookAndFeelPainter::Class(); }
const TcxCustomLookAndFeelPainter& Flat() { return *TcxFlatLookAndFeelPainter::Class(); }

// The distinct palette goes in before the library starts, so that start-up code already meets the
// test's colours. TearDown finalizes the library first and only then restores the colours and the
// window manager, which keeps the palette from leaking into later tests of the same process.
class StandardPainters : public ::testing::Test {
protected:
    void SetUp() override
    {
        quelvo::gfx::test::SetDistinctSysColors();
        cxLibraryInitialize();
    }
    void TearDown() override
    {
        cxLibraryFinalize();
        quelvo::gfx::ResetSysColors();
        quelvo::win::ResetWindowManager();
    }
};

// Capitals: system colours; '#' black, '.' white, 'b' blue, 'r' red.
const std::map<COLORREF, char>& Legend()
{
    // The keys have to differ from one another: a map built from a list keeps just the first of
    // two equal keys, so a system colour equal to black or to another entry would lose its letter
    // and the expected strings would stop matching.
    static const std::map<COLORREF, char> legend = {
        {Distinct(COLOR_WINDOW), 'W'},      {Distinct(COLOR_BTNFACE), 'F'},   {Distinct(COLOR_BTNSHADOW), 'S'},
        {Distinct(COLOR_BTNHIGHLIGHT), 'H'}, {Distinct(COLOR_3DLIGHT), 'L'},  {Distinct(COLOR_3DDKSHADOW), 'D'},
        {Distinct(COLOR_BTNTEXT), 'T'},     {Distinct(COLOR_WINDOWTEXT), 'X'}, {RGB(0, 0, 0), '#'},
        {RGB(255, 255, 255), '.'},          {RGB(0, 0, 255), 'b'},            {RGB(255, 0, 0), 'r'}};
    return legend;
}

// A colour outside the legend becomes '?', so an unexpected one shows up in the failure text at
// its place in the string.
char Name(COLORREF c)
{
    auto it = Legend().find(c);
    return it == Legend().end() ? '?' : it->second;
}

// Ring k of r (k pixels inside it): the middle of its left, top, right and
// bottom sides, then its top-right and bottom-left corners.
std::string Ring(Surface& s, const RECT& r, int k)
{
    // RECT excludes its right and bottom edges, hence the extra 1. For r {2, 2, 20, 16}, ring 0 is
    // {2, 2, 19, 15} with its middles at x 10 and y 8; ring 1 is {3, 3, 18, 14}.
    const RECT q{r.left + k, r.top + k, r.right - k - 1, r.bottom - k - 1};
    const int mx = (q.left + q.right) / 2, my = (q.top + q.bottom) / 2;
    // The order makes bevels readable: "HHSSSS" is a raised edge, light on the left and top and
    // dark on the right and bottom, where the dark lines also own both sampled corners. "SSHHHH"
    // is the sunken counterpart. The top-left and bottom-right corners are not sampled.
    return {Name(s.At(q.left, my)), Name(s.At(mx, q.top)), Name(s.At(q.right, my)),
            Name(s.At(mx, q.bottom)), Name(s.At(q.right, q.top)), Name(s.At(q.left, q.bottom))};
}

std::vector<std::string> Rings(Surface& s, const RECT& r, int count)
{
    std::vector<std::string> rings;
    for (int k = 0; k < count; ++k) rings.push_back(Ring(s, r, k));
    return rings;
}

TEST_F(StandardPainters, MetricsOfTheCustomStandardAndFlatPainters)
{
    // One getter with the value expected from each of the three painters; the name identifies the
    // row when a check fails.
    struct Row {
        const char* name;
        std::function<int(const TcxCustomLookAndFeelPainter&)> get;
        int custom, standard, flat;
    };
    // Several rows hang together. HeaderHeight(13) is 17 without a border and 19 with one, 1 pixel
    // above and 1 below. The button border sizes 3 and 2 for the standard painter, 2 and 1 for the
    // flat one, equal the number of rings that the next test finds in the default and pressed
    // states.
    const Row rows[] = {
        {"LookAndFeelStyle", [](auto& p) { return int(p.LookAndFeelStyle()); }, lfsStandard, lfsStandard, lfsFlat},
        {"BorderSize", [](auto& p) { return p.BorderSize(); }, 0, 2, 1},
        {"ButtonBorderSize default", [](auto& p) { return p.ButtonBorderSize(cxbsDefault); }, 0, 3, 2},
        {"ButtonBorderSize pressed", [](auto& p) { return p.ButtonBorderSize(cxbsPressed); }, 0, 2, 1},
        {"ButtonTextOffset", [](auto& p) { return p.ButtonTextOffset(); }, 0, 1, 1},
        {"ButtonTextShift", [](auto& p) { return p.ButtonTextShift(); }, 0, 1, 1},
        {"ExpandButtonSize", [](auto& p) { return p.ExpandButtonSize(); }, 0, 12, 11},
        {"IsButtonHotTrack", [](auto& p) { return int(p.IsButtonHotTrack()); }, 0, 0, 0},
        {"HeaderBorderSize", [](auto& p) { return p.HeaderBorderSize(); }, 0, 1, 1},
        {"HeaderControlSectionBorderSize pressed", [](auto& p) { return p.HeaderControlSectionBorderSize(cxbsPressed); }, 1, 1, 1},
        {"HeaderControlSectionBorderSize hot", [](auto& p) { return p.HeaderControlSectionBorderSize(cxbsHot); }, 1, 2, 1},
        {"SortingMarkSize x", [](auto& p) { return int(p.SortingMarkSize().x); }, 0, 8, 8},
        {"SortingMarkSize y", [](auto& p) { return int(p.SortingMarkSize().y); }, 0, 7, 7},
        {"FooterBorderSize", [](auto& p) { return p.FooterBorderSize(); }, 0, 1, 1},
        {"FooterCellBorderSize", [](auto& p) { return p.FooterCellBorderSize(); }, 0, 1, 1},
        {"FooterCellOffset", [](auto& p) { return p.FooterCellOffset(); }, 0, 1, 1},
        {"TabBorderSize", [](auto& p) { return p.TabBorderSize(false); }, 0, 1, 1},
        {"DefaultSchedulerViewContentColor", [](auto& p) { return int(p.DefaultSchedulerViewContentColor()); },
         0xD5FFFF, int(clWindow), 0xD5FFFF},
        {"HeaderHeight(13)", [](auto& p) { return p.HeaderHeight(13); }, 17, 19, 19},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.get(Custom()), row.custom) << row.name;
        EXPECT_EQ(row.get(Standard()), row.standard) << row.name;
        EXPECT_EQ(row.get(Flat()), row.flat) << row.name;
    }
    // The pointers themselves are compared: the lookup by style must yield the very class that
    // Standard() and Flat() use.
    EXPECT_EQ(cxLookAndFeelPainterOfStyle(lfsStandard), TcxStandardLookAndFeelPainter::Class());
    EXPECT_EQ(cxLookAndFeelPainterOfStyle(lfsFlat), TcxFlatLookAndFeelPainter::Class());
}

// One row per painter, operation and state: the rings from the outside in.
TEST_F(StandardPainters, BordersAndButtonsRingByRing)
{
    using Draw = std::function<void(const TcxCustomLookAndFeelPainter&, TcxCanvas*, const RECT&)>;
    // These factories bind a state to a drawing call. The returned lambda captures st by value
    // because it runs long after the factory's parameter is gone.
    auto border = [](TcxButtonState st) -> Draw {
        return [st](auto& p, TcxCanvas* c, const RECT& r) { p.DrawButtonBorder(c, r, st); };
    };
    // The empty caption keeps text out of the sampled pixels, and the red face appears in no
    // border, so the first 'r' ring marks where the border ends.
    auto button = [](TcxButtonState st) -> Draw {
        return [st](auto& p, TcxCanvas* c, const RECT& r) { p.DrawButton(c, r, "", st, true, clRed); };
    };
    auto check = [](TcxButtonState st) -> Draw {
        return [st](auto& p, TcxCanvas* c, const RECT& r) { p.DrawCheckBorder(c, r, st); };
    };
    const Draw drawBorder = [](auto& p, TcxCanvas* c, const RECT& r) { p.DrawBorder(c, r); };
    const Draw footer = [](auto& p, TcxCanvas* c, const RECT& r) { p.DrawFooterBorder(c, r); };
    const Draw footerCell = [](auto& p, TcxCanvas* c, const RECT& r) { p.DrawFooterCellBorder(c, r); };
    const Draw tabsRoot = [](auto& p, TcxCanvas* c, const RECT& r) { p.DrawTabsRoot(c, r, cxBordersAll, false); };
    struct Row {
        const char* name;
        const TcxCustomLookAndFeelPainter& painter;
        Draw draw;
        std::vector<std::string> rings;
    };
    // A row's last ring is usually what lies beyond the border: '.' is untouched surface, so a
    // border one pixel too thick fails. The default state adds a black ring outside and moves the
    // bevel in by one, as "HHDDDD" does from ring 0 to ring 1. The flat check box also fills one
    // ring inside its bevel, with the window colour or, when pressed, the face colour.
    const Row rows[] = {
        {"standard border", Standard(), drawBorder, {"SSHHHH", "DDLLLL", "......"}},
        {"flat border", Flat(), drawBorder, {"SSHHHH", "......"}},
        {"standard default", Standard(), border(cxbsDefault), {"######", "HHDDDD", "LLSSSS", "......"}},
        {"standard pressed", Standard(), border(cxbsPressed), {"######", "SSSSSS", "......"}},
        {"standard normal", Standard(), border(cxbsNormal), {"HHDDDD", "LLSSSS", "......"}},
        {"standard hot", Standard(), border(cxbsHot), {"HHDDDD", "LLSSSS", "......"}},
        {"flat default", Flat(), border(cxbsDefault), {"######", "HHSSSS", "......"}},
        {"flat pressed", Flat(), border(cxbsPressed), {"SSHHHH", "......"}},
        {"flat disabled", Flat(), border(cxbsDisabled), {"HHSSSS", "......"}},
        // The face starts where the border ends: 3, 2, 2 and 1 pixels in.
        {"standard default button", Standard(), button(cxbsDefault), {"######", "HHDDDD", "LLSSSS", "rrrrrr"}},
        {"standard normal button", Standard(), button(cxbsNormal), {"HHDDDD", "LLSSSS", "rrrrrr"}},
        {"flat default button", Flat(), button(cxbsDefault), {"######", "HHSSSS", "rrrrrr"}},
        {"flat normal button", Flat(), button(cxbsNormal), {"HHSSSS", "rrrrrr"}},
        {"standard check", Standard(), check(cxbsNormal), {"DDLLLL", "SSHHHH", "......"}},
        {"flat check", Flat(), check(cxbsNormal), {"SSHHHH", "WWWWWW", "......"}},
        {"flat pressed check", Flat(), check(cxbsPressed), {"SSHHHH", "FFFFFF", "......"}},
        {"standard footer", Standard(), footer, {"HHSSSS", "......"}},
        {"flat footer cell", Flat(), footerCell, {"SSHHHH", "......"}},
        {"standard tabs root", Standard(), tabsRoot, {"HHSSSS", "......"}},
    };
    // An 18 by 14 rectangle, large enough for the four rings of the longest row to stay apart.
    const RECT r{2, 2, 20, 16};
    for (const Row& row : rows) {
        Surface s(22, 18);
        row.draw(row.painter, &s.Canvas(), r);
        // The length of the expected list decides how many rings are read, so a row checks exactly
        // as deep as it is written.
        EXPECT_EQ(Rings(s, r, static_cast<int>(row.rings.size())), row.rings) << row.name;
    }
}

TEST_F(StandardPainters, HeaderCornersSoftenTowardsNeighbours)
{
    // Pixels at (left, top + 1), (left, bottom - 2), (right - 1, top),
    // (right - 1, top + 1) and (right - 1, bottom - 2).
    struct Row {
        TcxNeighbors neighbors;
        const char* corners;
    };
    // Without neighbours the left pixels are light and the right ones dark. A left neighbour turns
    // the two left pixels into face colour; a right neighbour turns the top-right corner light and
    // the two pixels near the right side's ends into face colour. With both, the two changes
    // simply add up to "FFHFF".
    const Row rows[] = {{{}, "HHSSS"}, {{nLeft}, "FFSSS"}, {{nRight}, "HHHFF"}, {{nLeft, nRight}, "FFHFF"}};
    const RECT r{1, 1, 21, 15};
    for (const auto* painter : {&Standard(), &Flat()})
        for (const Row& row : rows) {
            Surface s(22, 16);
            painter->DrawHeaderBorder(&s.Canvas(), r, row.neighbors, cxBordersAll);
            const std::string got = {Name(s.At(r.left, r.top + 1)), Name(s.At(r.left, r.bottom - 2)),
                                     Name(s.At(r.right - 1, r.top)), Name(s.At(r.right - 1, r.top + 1)),
                                     Name(s.At(r.right - 1, r.bottom - 2))};
            EXPECT_EQ(got, row.corners) << painter->ClassName() << " " << row.corners;
            // Only the middles of the four sides are compared, since the corners are what the
            // neighbours change; the sides keep their bevel in each row.
            EXPECT_EQ(Ring(s, r, 0).substr(0, 4), "HHSS");
        }
}

TEST_F(StandardPainters, FilterDropDownButtonIsABevelWithABlueArrowWhenActive)
{
    struct Row {
        TcxButtonState state;
        bool active;
        const char* ring0;
        char arrow;
    };
    // Pressing inverts the bevel and leaves the arrow's colour alone; being active recolours the
    // arrow and leaves the bevel alone.
    const Row rows[] = {{cxbsNormal, false, "HHSSSS", 'T'}, {cxbsPressed, false, "SSHHHH", 'T'},
                        {cxbsNormal, true, "HHSSSS", 'b'}};
    const RECT r{0, 0, 15, 14};
    for (const auto* painter : {&Standard(), &Flat()})
        for (const Row& row : rows) {
            Surface s(15, 14);
            painter->DrawFilterDropDownButton(&s.Canvas(), r, row.state, row.active);
            EXPECT_EQ(Ring(s, r, 0), row.ring0) << painter->ClassName();
            EXPECT_EQ(Ring(s, r, 1), "FFFFFF") << painter->ClassName();
            // (7, 7) lies in the middle of the 15 by 14 button, inside the arrow, and is covered
            // by it in the pressed state too.
            EXPECT_EQ(Name(s.At(7, 7)), row.arrow) << painter->ClassName();
        }
}

TEST_F(StandardPainters, StandardMonthHeaderBetweenNeighboursIsFramedOnTopAndBottomOnly)
{
    // The black frame's sides: left, top, right, bottom.
    struct Row {
        TcxNeighbors neighbors;
        const char* black;
    };
    // A neighbour removes the frame on its own side: with nRight the right side goes and "LTB"
    // remains.
    const Row rows[] = {{{}, "LTRB"}, {{nRight}, "LTB"}, {{nLeft}, "TRB"}, {{nLeft, nRight}, "TB"}};
    const RECT r{0, 0, 40, 20};
    TcxViewParams params{};
    params.Color = clBtnFace;
    params.TextColor = clBtnText;
    for (const Row& row : rows) {
        Surface s(40, 20);
        Standard().DrawMonthHeader(&s.Canvas(), r, "", row.neighbors, params, haNone, 0);
        std::string black;
        // A COLORREF of 0 is black. Each probe sits at the middle of one side, away from the
        // corners where two sides would meet; 39 and 19 are the last column and row, as the
        // rectangle's far edges are excluded.
        if (s.At(0, 10) == 0) black += 'L';
        if (s.At(20, 0) == 0) black += 'T';
        if (s.At(39, 10) == 0) black += 'R';
        if (s.At(20, 19) == 0) black += 'B';
        EXPECT_EQ(black, row.black);
    }
}

// Draws one part over a whole fresh surface and returns all its pixels, so two states can be
// compared completely instead of at sample points.
std::vector<COLORREF> PartPixels(const TcxCustomLookAndFeelPainter& painter, TcxScrollBarPart part,
                                 TcxButtonState state, bool horizontal = false)
{
    Surface s(16, 16);
    painter.DrawScrollBarPart(&s.Canvas(), horizontal, RECT{0, 0, 16, 16}, part, state);
    return s.Pixels();
}

TEST_F(StandardPainters, ScrollBarPartsHotAsNormalDisabledThumbNothing)
{
    // What a surface holds before anything is drawn on it; equality with it means that the painter
    // did nothing.
    const std::vector<COLORREF> white(16 * 16, RGB(255, 255, 255));
    for (const auto* painter : {&Standard(), &Flat()}) {
        for (TcxScrollBarPart part : {sbpLineUp, sbpLineDown, sbpThumbnail, sbpPageUp})
            EXPECT_EQ(PartPixels(*painter, part, cxbsHot), PartPixels(*painter, part, cxbsNormal))
                << painter->ClassName() << " part " << part;
        // A disabled thumb disappears altogether, whereas a disabled line button, checked next,
        // still draws something.
        EXPECT_EQ(PartPixels(*painter, sbpThumbnail, cxbsDisabled), white) << painter->ClassName();
        EXPECT_NE(PartPixels(*painter, sbpLineUp, cxbsDisabled), white) << painter->ClassName();
        Surface s(16, 16);
        // Left equals right, so the width is zero although the height is 16: one empty dimension
        // is enough to suppress drawing.
        painter->DrawScrollBarPart(&s.Canvas(), false, RECT{4, 4, 4, 20}, sbpLineUp, cxbsNormal);
        EXPECT_EQ(s.Pixels(), white) << "an empty rectangle draws nothing";
    }
    // Standard line buttons: the system's arrow and a two-pixel frame.
    Surface normal(16, 16), pressed(16, 16);
    Standard().DrawScrollBarPart(&normal.Canvas(), false, RECT{0, 0, 16, 16}, sbpLineDown, cxbsNormal);
    Standard().DrawScrollBarPart(&pressed.Canvas(), false, RECT{0, 0, 16, 16}, sbpLineDown, cxbsPressed);
    // The normal button is raised, with the face colour as its outer light line. Pressed, it has a
    // single even shadow line all round instead of an inverted bevel.
    EXPECT_EQ(Rings(normal, RECT{0, 0, 16, 16}, 2), (std::vector<std::string>{"FFDDDD", "HHSSSS"}));
    EXPECT_EQ(Rings(pressed, RECT{0, 0, 16, 16}, 2), (std::vector<std::string>{"SSSSSS", "FFFFFF"}));
    Surface thumb(16, 16);
    // The pressed state is passed on purpose: the rings expected are those of the raised line
    // button above, followed by the face.
    Standard().DrawScrollBarPart(&thumb.Canvas(), false, RECT{0, 0, 16, 16}, sbpThumbnail, cxbsPressed);
    EXPECT_EQ(Rings(thumb, RECT{0, 0, 16, 16}, 3), (std::vector<std::string>{"FFDDDD", "HHSSSS", "FFFFFF"}))
        << "the thumb is never drawn pressed";
}

TEST_F(StandardPainters, TrackPatternAlternatesOnTheCanvasGrid)
{
    // The pattern keeps its phase to the canvas, wherever the part starts.
    for (const auto* painter : {&Standard(), &Flat()})
        for (bool pressed : {false, true}) {
            Surface s(20, 20);
            // The part starts at (3, 2), whose sum is odd. A pattern that began anew with each
            // part would put the even colour in that corner and fail.
            painter->DrawScrollBarPart(&s.Canvas(), true, RECT{3, 2, 17, 19}, sbpPageDown,
                                       pressed ? cxbsPressed : cxbsNormal);
            const char even = pressed ? '#' : 'F', odd = pressed ? 'D' : 'H';
            // The colour follows the parity of x + y: (3, 2) gives 5 and the odd colour, (4, 2)
            // gives 6 and the even one. (16, 18) is the part's last pixel.
            for (auto [x, y] : {std::pair{3, 2}, {4, 2}, {3, 3}, {10, 10}, {16, 18}, {15, 18}})
                EXPECT_EQ(Name(s.At(x, y)), (x + y) % 2 ? odd : even) << painter->ClassName() << " " << x << "," << y;
            // Columns 2 and 17 lie just outside the part on either side, so the pattern must not
            // spill over.
            EXPECT_EQ(Name(s.At(2, 2)), '.');
            EXPECT_EQ(Name(s.At(17, 18)), '.');
            // A pattern left in the brush would show up in whatever is filled next on the same
            // canvas.
            EXPECT_EQ(s.Canvas().Brush()->Bitmap(), nullptr) << "the brush is solid again";
        }
}

TEST_F(StandardPainters, ExpandButtonsLeaveTheirRectangleClippedOut)
{
    const RECT r{4, 4, 16, 16};
    for (const auto* painter : {&Standard(), &Flat()}) {
        Surface s(20, 20);
        painter->DrawExpandButton(&s.Canvas(), r, false);
        // The snapshot is taken before the red fill, as the clipped pixel has to keep the value it
        // has here.
        const auto button = s.Pixels();
        s.Canvas().SetBrushColor(clRed);
        // The fill covers the whole canvas, so any pixel that stays as it was is protected by the
        // clipping alone.
        s.Canvas().FillRect(RECT{0, 0, 20, 20});
        // Pixels are stored row by row, 20 to a row, so this index is (10, 10), the centre of the
        // button.
        EXPECT_EQ(s.Pixels()[10 * 20 + 10], button[10 * 20 + 10]) << painter->ClassName() << ": a tree line stops";
        // A pixel left of the button does turn red; without this check a fill that drew nothing at
        // all would pass the one above.
        EXPECT_EQ(Name(s.At(2, 10)), 'r') << painter->ClassName();
        EXPECT_EQ(Name(button[10 * 20 + 10]), 'T') << painter->ClassName() << ": the cross";
    }
    // A new surface, because the earlier ones carry the clipping and the red fill.
    Surface s(20, 20);
    Standard().DrawExpandButton(&s.Canvas(), r, true);
    EXPECT_EQ(Rings(s, r, 3), (std::vector<std::string>{"HHDDDD", "FFSSSS", "FFFFFF"}));
}

TEST_F(StandardPainters, StandardGroupExpandButtonLooksFlat)
{
    for (bool expanded : {false, true}) {
        Surface standard(20, 20), flat(20, 20);
        Standard().DrawGroupExpandButton(&standard.Canvas(), RECT{2, 2, 17, 17}, expanded, cxbsHot);
        Flat().DrawGroupExpandButton(&flat.Canvas(), RECT{2, 2, 17, 17}, expanded, cxbsHot);
        // Comparing the two painters shows only that they agree; the ring check after it pins down
        // the look they share, a one-pixel raised bevel.
        EXPECT_EQ(standard.Pixels(), flat.Pixels());
        EXPECT_EQ(Ring(flat, RECT{2, 2, 17, 17}, 0), "HHSSSS");
    }
}

TEST_F(StandardPainters, CrossHairMovesWhenPressedAndLosesItsLastColumnAndRow)
{
    for (TcxButtonState state : {cxbsNormal, cxbsPressed}) {
        Surface ours(16, 16), custom(16, 16);
        // The flat painter's 13 by 13 call must equal the custom painter's drawing in 12 by 12.
        // Pressed, that smaller rectangle moves by one pixel each way, from {0, 0, 12, 12} to {1,
        // 1, 13, 13}.
        Flat().DrawChartViewNavigatorAddValueColumnButtonCrossHire(&ours.Canvas(), RECT{0, 0, 13, 13}, state);
        const int shift = state == cxbsPressed ? 1 : 0;
        Custom().DrawChartViewNavigatorAddValueColumnButtonCrossHire(
            &custom.Canvas(), RECT{shift, shift, 12 + shift, 12 + shift}, state);
        EXPECT_EQ(ours.Pixels(), custom.Pixels()) << state;
    }
}

TEST_F(StandardPainters, TabSidesAndSplitters)
{
    // A horizontal tab's top side loses a pixel at each end and lights the
    // pixels beside its ends one row down; its right side is dark.
    Surface top(12, 4);
    Standard().DrawTabBorder(&top.Canvas(), RECT{2, 0, 10, 1}, bTop, cxBordersAll, false);
    // The rectangle spans columns 2 to 9. The line covers 3 to 8, and the end pixels at 2 and 9
    // light up on row 1, one row below the rectangle itself.
    EXPECT_EQ(top.Art(Legend()), "\n...HHHHHH...\n..H......H..\n............\n............\n");
    Surface right(3, 10);
    Flat().DrawTabBorder(&right.Canvas(), RECT{1, 0, 2, 10}, bRight, cxBordersAll, false);
    // The side is shortened as well: of rows 0 to 9 only 2 to 8 are drawn, two pixels missing at
    // the top and one at the bottom.
    EXPECT_EQ(right.Art(Legend()), "\n...\n...\n.S.\n.S.\n.S.\n.S.\n.S.\n.S.\n.S.\n...\n");
    // Splitters: the line pairs, then the view parameters' colour.
    TcxViewParams params{};
    params.Color = clRed;
    Surface standard(6, 6), flat(6, 6);
    Standard().DrawSchedulerSplitterBorder(&standard.Canvas(), RECT{1, 0, 5, 6}, params, true);
    Flat().DrawSchedulerSplitterBorder(&flat.Canvas(), RECT{1, 0, 5, 6}, params, true);
    // The outermost lines keep to the rectangle's columns 1 to 4, while the rows between them
    // reach one pixel further on both sides, to columns 0 and 5. The standard painter spends two
    // rows on each edge and leaves two for the red; the flat one spends one and leaves four.
    EXPECT_EQ(standard.Art(Legend()), "\n.FFFF.\nHHHHHH\nrrrrrr\nrrrrrr\nSSSSSS\n.DDDD.\n");
    EXPECT_EQ(flat.Art(Legend()), "\n.HHHH.\nrrrrrr\nrrrrrr\nrrrrrr\nrrrrrr\n.SSSS.\n");
}

}  // namespace
