// The Office 2003 painter on the classic palette: its header gradient and
// corners, the hot underline, frames and colours by state, the blended
// expand button and the scroll bar it borrows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/cxLibrary.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"
#include "components/foundation/dxOffice11.h"
#include "components/foundation/dxThemeManager.h"
#include "platform/graphics/uxtheme.h"
#include "platform/windows/loop.h"
#include "tests/components/foundation/foundation_canvas.h"

using namespace hostlib;
using foundationtest::Surface;

namespace {

// The cast is unchecked, so Class() must really return this painter type. It gives the tests the
// members that the base painter interface may not offer, and the painter is fetched anew on each
// call.
const TcxOffice11LookAndFeelPainter& Office()
{
    return static_cast<const TcxOffice11LookAndFeelPainter&>(*TcxOffice11LookAndFeelPainter::Class());
}

class Office11Painter : public ::testing::Test {
protected:
    // Flat.theme matches no Luna scheme, so the refresh at the end gives the fallback palette. The
    // refresh has to follow the colour and theme settings, since it computes the palette from
    // them.
    void SetUp() override
    {
        quelvo::gfx::ResetSysColors();
        quelvo::gfx::SetThemeName("Flat.theme", "Normal");
        cxLibraryInitialize();
        RefreshOffice11Colors();
    }
    // Some tests here load a Luna name or switch themes off, so both are put back along with the
    // system colours once the library is closed.
    void TearDown() override
    {
        cxLibraryFinalize();
        quelvo::gfx::SetThemeName("Flat.theme", "Normal");
        quelvo::gfx::SetThemeActive(true);
        quelvo::gfx::ResetSysColors();
        quelvo::win::ResetWindowManager();
    }
    // Takes the borders from the same neighbours that shape the corners, so the two agree as they
    // would in a real header row. The caption is empty so that no glyph covers a sampled pixel.
    static void Header(Surface& s, const RECT& r, TcxNeighbors neighbors, TcxButtonState state = cxbsNormal,
                       const TcxDrawBackgroundEvent& event = {})
    {
        Office().DrawHeader(&s.Canvas(), r, r, neighbors, Office().HeaderBorders(neighbors), state, taLeftJustify,
                            vaCenter, false, false, "", nullptr, clBtnText, clRed, event);
    }
};

// Turns a colour into decimal channels, so a failed comparison shows readable red, green and blue
// values instead of one packed integer.
std::string Rgb(COLORREF c)
{
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

TEST_F(Office11Painter, HeaderGradientAndCornersOnTheClassicPalette)
{
    EXPECT_EQ(Rgb(ColorToRGB(Office().HeaderTopColor())), "230,228,223");
    const RECT r{0, 0, 30, 20};
    Surface s(30, 20);
    Header(s, r, {});
    // Column 10: the gradient's four rows above the dark bottom edge.
    std::vector<std::string> rows;
    // Four rows include both end colours, so each step is a third of the way: red falls from 230
    // to 214 through 224.7 and 219.3, rounded to 225 and 219.
    for (int y = 15; y < 19; ++y) rows.push_back(Rgb(s.At(10, y)));
    EXPECT_EQ(rows, (std::vector<std::string>{"230,228,223", "225,222,216", "219,216,209", "214,210,202"}));
    EXPECT_EQ(s.At(10, 19), ColorToRGB(Office().HeaderDarkEdgeColor())) << "the bottom border";
    // Row 5 lies above the gradient, where the header is plain top colour.
    EXPECT_EQ(Rgb(s.At(10, 5)), "230,228,223") << "the background event never paints an Office 2003 header";
    // Corners without and with neighbours.
    const COLORREF t = ColorToRGB(Office().HeaderTopColor()), b = ColorToRGB(Office().HeaderBottomColor());
    const COLORREF dark = ColorToRGB(Office().HeaderDarkEdgeColor()), light = ColorToRGB(Office().HeaderHighlightEdgeColor());
    // Each share is rounded before adding: for red, 25% of 230 gives 58 and 75% of 214 gives 161,
    // so 219 rather than the 218 of an exact blend.
    EXPECT_EQ(Rgb(ColorToRGB(GetMiddleRGB(Office().HeaderTopColor(), Office().HeaderBottomColor(), 25))), "219,215,208");
    // Without neighbours the light left edge and the dark right edge run along the outer columns,
    // and the top right corner is softened with a half-and-half blend.
    EXPECT_EQ(s.At(0, 5), light);
    EXPECT_EQ(s.At(0, 18), b);
    EXPECT_EQ(s.At(29, 5), dark);
    EXPECT_EQ(s.At(29, 0), ColorToRGB(GetMiddleRGB(Office().HeaderTopColor(), Office().HeaderDarkEdgeColor(), 50)));
    Surface n(30, 20);
    // With neighbours on both sides the edge lines turn into separators: they start at row 2, and
    // the pixels above and below them take the header's own colours.
    Header(n, r, {nLeft, nRight});
    EXPECT_EQ(n.At(0, 1), t);
    EXPECT_EQ(n.At(0, 17), ColorToRGB(GetMiddleRGB(Office().HeaderTopColor(), Office().HeaderBottomColor(), 25)));
    EXPECT_EQ(n.At(0, 2), light);
    EXPECT_EQ(n.At(29, 1), t);
    EXPECT_EQ(n.At(29, 18), b);
    EXPECT_EQ(n.At(29, 2), dark);
    // Neighbours change the corners but never remove a border, at least for this pair.
    EXPECT_TRUE(Office().HeaderBorders({nLeft, nTop}) == cxBordersAll);
}

TEST_F(Office11Painter, TheLunaBlueSchemeTintsTheHeader)
{
    quelvo::gfx::SetThemeName("luna.msstyles", "NormalColor");
    quelvo::gfx::SetThemeActive(true);
    // SetUp has already built the fallback palette, so the new theme name shows only after another
    // refresh.
    RefreshOffice11Colors();
    EXPECT_EQ(Rgb(ColorToRGB(Office().HeaderTopColor())), "176,203,240");
    EXPECT_EQ(Office().ButtonSymbolColor(cxbsPressed), dxOffice11TextEnabledColor)
        << "no highlight text on a pressed button under the standard scheme";
}

TEST_F(Office11Painter, HotUnderlineReachesPastTheBoundsButNeverOnAFooter)
{
    Surface hot(30, 24), footer(30, 24);
    // The right and bottom bounds are exclusive, so column 1 and row 20 are just outside the
    // rectangle while column 25 and row 18 are inside.
    const RECT r{2, 2, 26, 20};
    Office().DrawContent(&hot.Canvas(), r, r, cxbsHot, taLeftJustify, vaCenter, false, false, "", nullptr, clBtnText,
                         clRed);
    Office().DrawFooterCell(&footer.Canvas(), r, taLeftJustify, vaCenter, false, "", nullptr, clBtnText, clRed);
    const COLORREF white = RGB(255, 255, 255);
    EXPECT_NE(hot.At(1, 20), white) << "one column left, one row below";
    EXPECT_NE(hot.At(25, 18), white);
    // The underline goes past the left and bottom bounds but not the right one, and at column 1 it
    // has not yet begun in row 17.
    EXPECT_EQ(hot.At(26, 20), white);
    EXPECT_EQ(hot.At(1, 17), white);
    EXPECT_EQ(hot.At(10, 5), ColorToRGB(dxOffice11ToolbarsColor1));
    EXPECT_EQ(footer.At(1, 20), white);
    EXPECT_EQ(footer.At(10, 18), ColorToRGB(Office().HeaderTopColor())) << "a footer is one flat colour";
    EXPECT_EQ(footer.At(10, 4), ColorToRGB(Office().HeaderTopColor()));
}

TEST_F(Office11Painter, FramesAndColoursByState)
{
    struct Row {
        TcxButtonState state;
        TColor frame, face, symbol;
    };
    // Rows copy the palette globals at this point, which is sound only because SetUp has already
    // refreshed them. The default state differs from the normal one in its frame alone.
    const Row rows[] = {
        {cxbsNormal, clBtnText, dxOffice11DockColor1, dxOffice11TextEnabledColor},
        {cxbsHot, dxOffice11SelectedBorderColor, dxOffice11SelectedColor1, dxOffice11TextEnabledColor},
        {cxbsPressed, dxOffice11SelectedBorderColor, dxOffice11SelectedDownColor1, clHighlightText},
        {cxbsDisabled, dxOffice11TextDisabledColor, clBtnFace, dxOffice11TextDisabledColor},
        {cxbsDefault, clWindowFrame, dxOffice11DockColor1, dxOffice11TextEnabledColor},
    };
    for (const Row& row : rows) {
        Surface s(20, 16);
        Office().DrawButton(&s.Canvas(), RECT{0, 0, 20, 16}, "", row.state);
        // Pixels hold real RGB values while the table may hold system colour indexes such as
        // clBtnFace, so ColorToRGB resolves them first. The getters below return the TColor itself
        // and are compared directly.
        EXPECT_EQ(s.At(0, 8), ColorToRGB(row.frame)) << row.state;
        EXPECT_EQ(s.At(10, 8), ColorToRGB(row.face)) << row.state;
        EXPECT_EQ(Office().ButtonColor(row.state), row.face) << row.state;
        EXPECT_EQ(Office().ButtonSymbolColor(row.state), row.symbol) << row.state;
    }
    // A check button shares the hot colour of a push button but rests on the window colour, not on
    // the dock colour.
    EXPECT_EQ(Office().CheckButtonColor(cxbsHot), dxOffice11SelectedColor1);
    EXPECT_EQ(Office().CheckButtonColor(cxbsNormal), clWindow);
}

TEST_F(Office11Painter, ExpandButtonBlendsItsCornersIntoTheBackground)
{
    Surface s(13, 13);
    // A strong red background makes the blend visible: a corner keeps 25% of the button's colour
    // and takes 75% of the red.
    s.Canvas().SetBrushColor(clRed);
    s.Canvas().FillRect(RECT{0, 0, 13, 13});
    // Sampled before drawing and compared afterwards. If the painter blended into the shared
    // bitmap itself, the red would stay there and tint the corners of later buttons.
    const COLORREF corner = dxOffice11ExpandButtonBitmap2->Canvas()->Pixel(10, 10);
    Office().DrawExpandButton(&s.Canvas(), RECT{1, 1, 12, 12}, false);
    EXPECT_EQ(s.At(1, 1), ColorToRGB(GetMiddleRGB(dxOffice11ExpandButtonColor1, clRed, 25)));
    EXPECT_EQ(s.At(11, 11), ColorToRGB(GetMiddleRGB(dxOffice11ExpandButtonColor2, clRed, 25)))
        << "blended with the button's own bottom-right pixel";
    EXPECT_EQ(s.At(11, 1), s.At(11, 11));
    // The button's rectangle starts at 1, so the surrounding pixel must stay pure red.
    EXPECT_EQ(s.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(COLORREF(dxOffice11ExpandButtonBitmap2->Canvas()->Pixel(10, 10)), corner) << "the palette's bitmap stays";
    EXPECT_FALSE(Office().DrawExpandButtonFirst());
    EXPECT_EQ(Office().SmallExpandButtonSize(), 11);
}

// Remembers that it was asked to draw a scroll-bar part.
class RecordingPainter : public TcxCustomLookAndFeelPainter {
public:
    void DrawScrollBarPart(TcxCanvas*, bool, const RECT&, TcxScrollBarPart part, TcxButtonState) const override
    {
        parts.push_back(part);
    }
    // Mutable because the drawing method is const in the base class, yet the call has to be
    // recorded.
    mutable std::vector<TcxScrollBarPart> parts;
};

TEST_F(Office11Painter, ScrollBarPartsComeFromTheThemedPainterWhenTheThemeOpens)
{
    const RecordingPainter native;
    // Puts the recorder in the native painter's place, so a delegated call leaves an entry instead
    // of themed pixels.
    cxRegisterLookAndFeelPainter(lfsNative, &native);
    Surface themed(16, 16);
    Office().DrawScrollBarPart(&themed.Canvas(), false, RECT{0, 0, 16, 16}, sbpLineUp, cxbsHot);
    EXPECT_EQ(native.parts, (std::vector<TcxScrollBarPart>{sbpLineUp}));
    // With themes off the painter must take its other path. The recorder's count stays at one, and
    // the result has to equal the standard painter's output pixel for pixel.
    quelvo::gfx::SetThemeActive(false);
    Surface ours(16, 16), standard(16, 16);
    Office().DrawScrollBarPart(&ours.Canvas(), false, RECT{0, 0, 16, 16}, sbpLineUp, cxbsHot);
    TcxStandardLookAndFeelPainter::Class()->DrawScrollBarPart(&standard.Canvas(), false, RECT{0, 0, 16, 16}, sbpLineUp,
                                                              cxbsHot);
    EXPECT_EQ(native.parts.size(), 1u) << "themes off: the standard painter draws";
    EXPECT_EQ(ours.Pixels(), standard.Pixels());
    // The recorder is a local object, so its pointer must leave the registry before the test
    // returns.
    cxRegisterLookAndFeelPainter(lfsNative, nullptr);
}

TEST_F(Office11Painter, MonthHeaderAndSchedulerBorderLightly)
{
    TcxViewParams params{};
    params.Color = clRed;
    params.TextColor = clBlack;
    Surface s(40, 20);
    // The caption is empty, so the WINDOWTEXT pixels counted below can come only from the arrows
    // and not from text.
    Office().DrawMonthHeader(&s.Canvas(), RECT{0, 0, 40, 20}, "", {}, params, haBoth, 8);
    EXPECT_EQ(s.At(0, 0), RGB(255, 255, 255)) << "the fill is one pixel in";
    EXPECT_EQ(s.At(20, 1), RGB(255, 0, 0));
    EXPECT_EQ(s.At(39, 10), RGB(255, 255, 255));
    int arrows = 0;
    // Each comparison adds 0 or 1, which makes this a count of matching pixels.
    for (COLORREF c : s.Pixels()) arrows += c == GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_GT(arrows, 4) << "both arrows in WINDOWTEXT";
    Surface border(10, 10);
    Office().DrawSchedulerBorder(&border.Canvas(), RECT{0, 0, 10, 10});
    EXPECT_EQ(border.At(0, 5), ColorToRGB(dxOffice11OutlookBorderColor));
    // The centre keeps the surface's white, so only a frame was drawn.
    EXPECT_EQ(border.At(5, 5), RGB(255, 255, 255));
}

}  // namespace
