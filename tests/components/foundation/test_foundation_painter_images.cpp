// The painters' shared images: indicator glyphs, track patterns and the
// radio images in every kind, state and colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "components/cxLibrary.h"
#include "components/foundation/cxLookAndFeelPainterImages.h"
#include "components/foundation/dxOffice11.h"
#include "tests/components/foundation/foundation_canvas.h"
#include "platform/windows/loop.h"

// Weak, so the program still links where no leak checker supplies the symbol; its address is then
// null and has to be tested before a call, as the exit test at the end does.
extern "C" void __lsan_disable() __attribute__((weak));

using namespace hostlib;
using foundationtest::Distinct;
using foundationtest::Surface;

namespace {

// Each test runs between a library start and its shut-down, under a palette meant to tell the
// system colours apart, so that a pixel shows which colour it was painted with.
class PainterImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The palette comes before the library, so that whatever the start-up derives from system
        // colours already sees the distinct ones.
        quelvo::gfx::test::SetDistinctSysColors();
        cxLibraryInitialize();
    }
    void TearDown() override
    {
        // The library goes down first, while the palette it ran under is still set; the two resets
        // then leave nothing of this test's colours or windows to the next one.
        cxLibraryFinalize();
        quelvo::gfx::ResetSysColors();
        quelvo::win::ResetWindowManager();
    }
    // The shared list is dereferenced unchecked, so call this only between SetUp and TearDown. The
    // reference must not be kept beyond the test.
    static TcxRadioButtonImageList& Radios() { return *cxRadioButtonImageList(); }
};

// Turns a pattern into text, one character a pixel and one line a row. The leading newline matches
// a raw string whose picture starts on the line after its opening bracket. Codes become single
// digits, so this only suits codes 0 to 9.
std::string PatternText(const TcxRadioPattern& pattern)
{
    std::string s = "\n";
    for (const auto& row : pattern) {
        for (std::uint8_t code : row) s += code == rpcOutside ? '.' : char('0' + code);
        s += '\n';
    }
    return s;
}

// Four kinds, four distinct states and three flags give 4 * 4 * 8 = 128 images, hence 0 for the
// first combination and 127 for the last. The default state adds no images because it shares the
// index of the normal one.
TEST_F(PainterImages, MapIndexesRunOverAllCombinations)
{
    EXPECT_EQ(TcxRadioButtonImageList::MapIndex(lfFlat, cxbsNormal, false, false, false), 0);
    EXPECT_EQ(TcxRadioButtonImageList::MapIndex(lfOffice11, cxbsDisabled, true, true, true), 127);
    EXPECT_EQ(TcxRadioButtonImageList::MapIndex(lfStandard, cxbsDefault, true, false, false),
              TcxRadioButtonImageList::MapIndex(lfStandard, cxbsNormal, true, false, false))
        << "a default button's radio is the normal one, not another combination's";
    Surface s(12, 12);
    // The draw is needed before counting: the list fills on demand, and drawing one image makes
    // the whole set.
    Radios().Draw(&s.Canvas(), 0, 0, clDefault, lfFlat, cxbsNormal, false, false, false);
    EXPECT_EQ(Radios().Count(), TcxRadioButtonImageList::kImageCount);
    EXPECT_EQ(Radios().ImageIndex(lfOffice11, cxbsDisabled, true, true, true), 127);
}

// A new list is created in each pass rather than taking the shared one, so that each palette gets
// a measurement of its own and no earlier result is reused.
TEST_F(PainterImages, TheSystemRadioIsMeasuredAlikeUnderEveryPalette)
{
    // The pattern: outer ring 1 / 2, inner ring 3 / 4, interior 5, dot 6.
    const std::string expected = R"(
...111111...
..13333331..
.1355555542.
135555555542
135566665542
135566665542
135566665542
135566665542
135555555542
.1355555542.
..24444442..
...222222...
)";
    for (bool classic : {false, true}) {
        // The first pass keeps the distinct palette from SetUp; the second measures under the
        // default system colours.
        if (classic) quelvo::gfx::ResetSysColors();
        ObjectPtr<TcxRadioButtonImageList> list(CreateObject<TcxRadioButtonImageList>());
        const TcxRadioButtonMeasurements& m = list->Measurements();
        EXPECT_EQ((std::vector<int>{m.width, m.height, m.left, m.top}), (std::vector<int>{12, 12, 0, 0})) << classic;
        // Right and bottom are exclusive: 4 to 8 covers columns and rows 4 to 7, just where the 6s
        // stand in the picture.
        EXPECT_EQ((std::vector<LONG>{m.dot.left, m.dot.top, m.dot.right, m.dot.bottom}),
                  (std::vector<LONG>{4, 4, 8, 8}))
            << classic;
        EXPECT_EQ(PatternText(list->Pattern()), expected) << classic;
    }
}

// One row per kind, state and checked: the colours of codes 1 to 6 through
// the legend below (capitals: system colours).
TEST_F(PainterImages, EveryCombinationHasItsColours)
{
    // Under this palette the Office 2003 colours come from the system
    // colours, so some of them coincide with those.
    const std::map<char, TColor> legend = {
        {'W', clWindow}, {'F', clBtnFace}, {'S', clBtnShadow}, {'H', clBtnHighlight}, {'L', cl3DLight},
        {'D', cl3DDkShadow}, {'T', clBtnText}, {'I', clHighlight}, {'l', GetLightSelColor()},
        {'d', GetLightDownedSelColor()}, {'g', dxOffice11TextDisabledColor}, {'b', dxOffice11SelectedBorderColor},
        {'o', dxOffice11SelectedColor1}, {'p', dxOffice11SelectedDownColor1}};
    // Letter n of colors is the expected colour of code n. In "SHLLWT" the outer ring is S and H,
    // the inner ring L on both sides, the interior W and the dot T. Unchecked rows repeat the
    // interior's letter for the dot, since no dot may show.
    struct Row {
        TcxLookAndFeelKind kind;
        TcxButtonState state;
        bool checked, focused, designing;
        const char* colors;
    };
    // The rows with focused or designing set show a rule of the two flatter kinds: either flag
    // gives a normal ultra-flat radio the border of a hot one while its interior stays, and a
    // disabled radio ignores the flags.
    const Row rows[] = {
        {lfFlat, cxbsNormal, false, false, false, "SHLLWW"},     {lfFlat, cxbsNormal, true, false, false, "SHLLWT"},
        {lfFlat, cxbsHot, false, false, false, "SHLLWW"},        {lfFlat, cxbsHot, true, false, false, "SHLLWT"},
        {lfFlat, cxbsPressed, false, false, false, "SHLLFF"},    {lfFlat, cxbsPressed, true, false, false, "SHLLFT"},
        {lfFlat, cxbsDisabled, false, false, false, "SHLLFF"},   {lfFlat, cxbsDisabled, true, false, false, "SHLLFS"},
        {lfStandard, cxbsNormal, false, false, false, "SHDLWW"}, {lfStandard, cxbsNormal, true, false, false, "SHDLWT"},
        {lfStandard, cxbsHot, false, false, false, "SHDLWW"},    {lfStandard, cxbsHot, true, false, false, "SHDLWT"},
        {lfStandard, cxbsPressed, false, false, false, "SHDLFF"}, {lfStandard, cxbsPressed, true, false, false, "SHDLFT"},
        {lfStandard, cxbsDisabled, false, false, false, "SHDLFF"}, {lfStandard, cxbsDisabled, true, false, false, "SHDLFS"},
        {lfStandard, cxbsDefault, true, false, false, "SHDLWT"},
        {lfUltraFlat, cxbsNormal, false, false, false, "SSWWWW"}, {lfUltraFlat, cxbsNormal, true, false, false, "SSWWWT"},
        {lfUltraFlat, cxbsHot, false, false, false, "IIllll"},   {lfUltraFlat, cxbsHot, true, false, false, "IIlllT"},
        {lfUltraFlat, cxbsPressed, false, false, false, "IIdddd"}, {lfUltraFlat, cxbsPressed, true, false, false, "IIdddT"},
        {lfUltraFlat, cxbsDisabled, false, false, false, "SSFFFF"}, {lfUltraFlat, cxbsDisabled, true, false, false, "SSFFFS"},
        {lfUltraFlat, cxbsNormal, false, true, false, "IIWWWW"}, {lfUltraFlat, cxbsNormal, false, false, true, "IIWWWW"},
        {lfUltraFlat, cxbsDisabled, true, true, true, "SSFFFS"},
        {lfOffice11, cxbsNormal, false, false, false, "TTWWWW"}, {lfOffice11, cxbsNormal, true, false, false, "TTWWWT"},
        {lfOffice11, cxbsHot, false, false, false, "bboooo"},    {lfOffice11, cxbsHot, true, false, false, "bboooT"},
        {lfOffice11, cxbsPressed, false, false, false, "bbpppp"}, {lfOffice11, cxbsPressed, true, false, false, "bbpppT"},
        {lfOffice11, cxbsDisabled, false, false, false, "ggFFFF"}, {lfOffice11, cxbsDisabled, true, false, false, "ggFFFg"},
        {lfOffice11, cxbsNormal, false, false, true, "bbWWWW"},  {lfOffice11, cxbsDisabled, true, true, false, "ggFFFg"},
    };
    // Where each code first appears in the pattern.
    std::map<int, POINT> probes;
    const auto& pattern = Radios().Pattern();
    // Running backwards lets the topmost, leftmost pixel of a code overwrite the later ones: code
    // 1 ends at x 3, y 0 and code 6 at x 4, y 4.
    for (int y = static_cast<int>(pattern.size()) - 1; y >= 0; --y)
        for (int x = static_cast<int>(pattern[y].size()) - 1; x >= 0; --x) probes[pattern[y][x]] = POINT{x, y};
    // Six colour codes and the outside. If one were absent, the lookup below would silently add a
    // probe at 0, 0 and compare a corner pixel instead.
    ASSERT_EQ(probes.size(), 7u);
    for (const Row& row : rows) {
        Surface s(12, 12);
        Radios().Draw(&s.Canvas(), 0, 0, clDefault, row.kind, row.state, row.checked, row.focused, row.designing);
        std::string got;
        for (int code = rpcOuterUpperLeft; code <= rpcDot; ++code) {
            const char want = row.colors[code - 1];
            // The pixel is compared with the wanted letter's colour and not translated back into a
            // letter, because several letters may share one colour. A mismatch leaves a question
            // mark in its place, so a wrong interior reads "SHLL?T".
            got += s.At(probes[code].x, probes[code].y) == ColorToRGB(legend.at(want)) ? want : '?';
        }
        EXPECT_EQ(got, row.colors) << "kind " << row.kind << " state " << row.state << " checked " << row.checked
                                   << " focused " << row.focused << " designing " << row.designing;
    }
}

TEST_F(PainterImages, CornersTakeTheBrushColourOrShowTheCanvas)
{
    // With clDefault the corners stay transparent and the red canvas shows through; any other
    // brush fills them. The 12 pixel image sits at 1, 1 on a 14 pixel surface, which leaves a rim
    // of one pixel to prove that nothing is painted beside it.
    for (TColor brush : {clDefault, clAqua}) {
        Surface s(14, 14);
        s.Canvas().SetBrushColor(clRed);
        s.Canvas().FillRect(RECT{0, 0, 14, 14});
        Radios().Draw(&s.Canvas(), 1, 1, brush, lfStandard, cxbsNormal, true, false, false);
        const COLORREF corner = brush == clDefault ? RGB(255, 0, 0) : ColorToRGB(clAqua);
        EXPECT_EQ(s.At(1, 1), corner) << "inside the image, outside the circle";
        EXPECT_EQ(s.At(12, 12), corner);
        EXPECT_EQ(s.At(0, 0), RGB(255, 0, 0)) << "beside the image";
        EXPECT_EQ(s.At(13, 6), RGB(255, 0, 0));
        // Surface coordinates are one more than those of the pattern: 7, 7 is pattern pixel 6, 6
        // with code 6, and 4, 1 below is pattern pixel 3, 0 with code 1.
        EXPECT_EQ(s.At(7, 7), ColorToRGB(clBtnText)) << "the dot";
        EXPECT_EQ(s.At(4, 1), ColorToRGB(clBtnShadow)) << "the ring";
    }
}

TEST_F(PainterImages, ASystemColourChangeRemakesTheRadios)
{
    Surface before(12, 12);
    Radios().Draw(&before.Canvas(), 0, 0, clDefault, lfFlat, cxbsNormal, true, false, false);
    // Pixel 6, 6 lies in the dot, which has the button text colour. Without the old colour here
    // first, finding the new one later would not prove a change.
    ASSERT_EQ(before.At(6, 6), Distinct(COLOR_BTNTEXT));
    INT index = COLOR_BTNTEXT;
    COLORREF green = RGB(0, 180, 0);
    SetSysColors(1, &index, &green);
    // This has to be read before the next draw, since that draw fills the list again, now with the
    // new colour.
    EXPECT_EQ(Radios().Count(), 0) << "emptied by the palette notifier";
    Surface after(12, 12);
    Radios().Draw(&after.Canvas(), 0, 0, clDefault, lfFlat, cxbsNormal, true, false, false);
    EXPECT_EQ(after.At(6, 6), green);
    EXPECT_EQ(Radios().Count(), TcxRadioButtonImageList::kImageCount);
}

TEST_F(PainterImages, TrackPatternsAlternateByParityAndFollowTheColours)
{
    auto pixel = [](bool pressed, int x, int y) {
        // The bitmap is asked for anew at each pixel, so the checks after the update cannot read
        // one that was held from before.
        return ColorToRGB(cxScrollBarTrackBitmap(pressed)->Canvas()->Pixel(x, y));
    };
    struct Probe {
        int x, y;
        COLORREF normal, pressed;
    };
    // The pattern is a chequerboard by the parity of x + y: 0, 0 and 7, 7 are even and take the
    // first colour, while 1, 0 and 6, 7 are odd and take the second.
    const Probe probes[] = {{0, 0, Distinct(COLOR_BTNFACE), RGB(0, 0, 0)},
                            {1, 0, Distinct(COLOR_BTNHIGHLIGHT), Distinct(COLOR_3DDKSHADOW)},
                            {0, 1, Distinct(COLOR_BTNHIGHLIGHT), Distinct(COLOR_3DDKSHADOW)},
                            {7, 7, Distinct(COLOR_BTNFACE), RGB(0, 0, 0)},
                            {6, 7, Distinct(COLOR_BTNHIGHLIGHT), Distinct(COLOR_3DDKSHADOW)}};
    for (const Probe& p : probes) {
        EXPECT_EQ(pixel(false, p.x, p.y), p.normal) << p.x << "," << p.y;
        EXPECT_EQ(pixel(true, p.x, p.y), p.pressed) << p.x << "," << p.y;
    }
    quelvo::gfx::ResetSysColors();
    EXPECT_EQ(pixel(false, 0, 0), Distinct(COLOR_BTNFACE)) << "repainted only when asked";
    UpdateScrollBarBitmaps();
    EXPECT_EQ(pixel(false, 0, 0), GetSysColor(COLOR_BTNFACE));
    // One update call repaints both bitmaps, so the pressed one is checked here as well as the
    // normal one.
    EXPECT_EQ(pixel(true, 1, 0), GetSysColor(COLOR_3DDKSHADOW));
}

TEST_F(PainterImages, IndicatorGlyphsAreMaskedOnWhite)
{
    TImageList* list = cxIndicatorImages();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->Width(), 5);
    EXPECT_EQ(list->Height(), 9);
    // The fifth glyph, the multi-arrow: an arrow over a dot, white left out.
    Surface s(5, 9);
    // Red occurs in no expected glyph pixel, so wherever it remains the mask has left the glyph's
    // white out. Image 4 is the fifth, as indexes start at 0.
    s.Canvas().SetBrushColor(clRed);
    s.Canvas().FillRect(RECT{0, 0, 5, 9});
    s.Canvas().DrawImage(list, 0, 0, 4);
    EXPECT_EQ(s.Art({{RGB(255, 0, 0), '.'}, {RGB(0, 0, 0), '#'}}), R"(
#....
##...
###..
##...
#....
.....
.###.
.###.
.....
)");
    for (TBitmap* glyph : {cxAutoHideOnGlyph(), cxAutoHideOffGlyph()}) {
        EXPECT_EQ(glyph->Width(), 12);
        EXPECT_EQ(glyph->Height(), 12);
        EXPECT_TRUE(glyph->Transparent());
    }
}

}  // namespace

// A plain test without the fixture, whose TearDown would finalize the library, while this case is
// about a process that ends with the images still alive.
TEST(PainterImagesExit, AProgramEndingWithoutShutDownEndsCleanly)
{
    // In this style the child runs the test program afresh instead of going on from a fork of the
    // current state, so images made by earlier tests are not in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The child skips the shut-down step on purpose; only faults count.
            if (__lsan_disable) __lsan_disable();
            cxLookAndFeelPainterImagesInitialize();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
