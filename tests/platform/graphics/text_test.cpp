// Fonts and text placement. Glyph shapes differ between machines, so text is
// checked as rectangles: the opaque text cell, ink bounding boxes, extents.
#include "tests/platform/graphics/canvas.h"

#include "platform/graphics/bidi.h"
#include "platform/graphics/fonts.h"
#include "platform/system/locale_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

using quelvo::gfx::test::Canvas;
using quelvo::gfx::test::kBlack;
using quelvo::gfx::test::kWhite;
using quelvo::gfx::test::Selected;

namespace {

// Pure green differs from the white canvas and the black text in every comparison here, so a cell
// can be told from both.
const COLORREF kCell = RGB(0, 255, 0);

// The sign of height passes straight through: negative asks for an em size, positive for a cell
// height. Escapement is in tenths of a degree, so 900 turns the text by 90 degrees.
HFONT Font(int height, const char* face = "Tahoma", int weight = FW_NORMAL, int escapement = 0)
{
    return CreateFontA(height, 0, escapement, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// Measures with whatever font, character extra and justification the DC holds at that moment, so
// an expected width must be taken in the same state as the call it is compared with.
SIZE Extent(HDC dc, const char* text)
{
    SIZE s{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
    return s;
}

// Canvas with a font selected and an opaque green cell background, so the
// text cell shows as a green rectangle.
struct TextCanvas : Canvas {
    // As a member of the derived struct it is built after the Canvas base, whose dc() it needs,
    // and destroyed before that base.
    Selected font;
    TextCanvas(int w, int h, int height = -13) : Canvas(w, h), font(dc(), Font(height))
    {
        SetBkColor(dc(), kCell);
        // Tests that look at glyphs alone switch this to TRANSPARENT; otherwise the green cell
        // would count as ink in InkBox.
        SetBkMode(dc(), OPAQUE);
    }
    RECT CellBox() const { return BoxOf(kCell); }
    // Matches the exact colour only, so blended edge pixels of smoothed glyphs are left out. A
    // cell's box is still right as long as each of its sides keeps one pure pixel.
    RECT BoxOf(COLORREF c) const
    {
        return BoxWhere([&](COLORREF p) { return p == c; });
    }
    // Smoothed glyphs need not hold a pixel of the text colour itself:
    // ink is whatever is not the canvas's white.
    RECT InkBox() const
    {
        return BoxWhere([](COLORREF p) { return p != kWhite; });
    }
    // Bounding box of the pixels the predicate accepts, with right and bottom exclusive: a single
    // pixel at (3, 4) gives {3, 4, 4, 5}.
    template <class Wanted>
    RECT BoxWhere(Wanted wanted) const
    {
        // Starts inside out, left and top at their largest and right and bottom at 0, so that the
        // first accepted pixel sets all four sides.
        RECT r{width(), height(), 0, 0};
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (wanted(At(x, y))) {
                    // The explicit LONG is needed because the RECT fields and the int coordinates
                    // are different types, from which std::min could not deduce one.
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        // With no pixel accepted, left is still the width and right still 0, so the answer is the
        // all-zero rectangle. Tests rely on this when they check that right is 0 for "nothing
        // drawn".
        return r.left < r.right ? r : RECT{};
    }
};

// Uses EXPECT rather than ASSERT so that one wrong side does not hide the other three.
void ExpectRect(const RECT& got, const RECT& want, const std::string& what)
{
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.right, want.right) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
}

TEST(FontTest, HeightsInPixelsMapToEmOrCellHeights)
{
    Canvas cv(4, 4);
    for (int em : {8, 11, 13, 20, 32}) {
        Selected f(cv.dc(), Font(-em));
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetricsA(cv.dc(), &tm));
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        // Internal leading is the part of the cell above the em square, so taking it off the
        // height must give back the requested size exactly, 13 for Font(-13).
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, em) << "negative height is the em size";
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    }
    for (int cell : {12, 16, 24}) {
        Selected f(cv.dc(), Font(cell));
        TEXTMETRICA tm;
        GetTextMetricsA(cv.dc(), &tm);
        // One pixel of tolerance, since a whole cell height need not correspond to a whole em
        // size.
        EXPECT_NEAR(tm.tmHeight, cell, 1) << "positive height is the cell height";
    }
}

TEST(FontTest, FaceNamesAreReportedAsRequestedAndBoldIsWider)
{
    Canvas cv(4, 4);
    // The last name is of no real font: it must still be reported as requested and still measure
    // wider than 0, which means another face stands in for it.
    for (const char* face : {"MS Sans Serif", "MS Shell Dlg", "Tahoma", "Arial", "Segoe UI", "Courier New", "No Such Face"}) {
        Selected f(cv.dc(), Font(-13, face));
        char name[LF_FACESIZE] = {};
        EXPECT_EQ(GetTextFaceA(cv.dc(), LF_FACESIZE, name), static_cast<int>(std::strlen(face)));
        EXPECT_STREQ(name, face);
        EXPECT_GT(Extent(cv.dc(), "Hello").cx, 0) << face;
    }
    LONG normal, bold;
    {
        Selected f(cv.dc(), Font(-13, "Tahoma", FW_NORMAL));
        normal = Extent(cv.dc(), "Wide text here").cx;
    }
    {
        Selected f(cv.dc(), Font(-13, "Tahoma", FW_BOLD));
        bold = Extent(cv.dc(), "Wide text here").cx;
    }
    EXPECT_GT(bold, normal);
    Selected mono(cv.dc(), Font(-13, "Courier New"));
    EXPECT_EQ(Extent(cv.dc(), "iiii").cx, Extent(cv.dc(), "WWWW").cx) << "fixed pitch";
}

// Offsets hold one entry more than the points: where each character starts, then the total length.
// "\xC3\xA9z" decodes to two points with offsets 0, 2 and 3. Each bad byte becomes its own U+FFFD,
// so "\xE2\x82" gives two points, at 0 and 1, and ends at 2.
TEST(Utf8Test, EveryByteIsAccountedForAndBadSequencesStandAlone)
{
    struct Case {
        const char* text;
        std::vector<std::uint32_t> points;
        std::vector<int> offsets;
    } cases[] = {
        {"", {}, {0}},
        {"ab", {'a', 'b'}, {0, 1, 2}},
        {"\xC3\xA9z", {0xE9, 'z'}, {0, 2, 3}},
        {"\xE2\x82\xAC", {0x20AC}, {0, 3}},
        {"\xF0\x9F\x98\x80!", {0x1F600, '!'}, {0, 4, 5}},
        // Cut short, a lone continuation byte, a bad continuation, a byte
        // that starts nothing: one replacement each, then the rest.
        {"\xE2\x82", {0xFFFD, 0xFFFD}, {0, 1, 2}},
        {"\x80" "a", {0xFFFD, 'a'}, {0, 1, 2}},
        {"\xC3(", {0xFFFD, '('}, {0, 1, 2}},
        {"\xFF\xFE", {0xFFFD, 0xFFFD}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        const int length = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(quelvo::gfx::DecodeUtf8(c.text, length), c.points) << c.text;
        EXPECT_EQ(quelvo::gfx::Utf8Offsets(c.text, length), c.offsets) << c.text;
    }
}

TEST(TextMeasureTest, ExtentsAddUpAndCountCharactersNotBytes)
{
    Canvas cv(4, 4);
    Selected f(cv.dc(), Font(-13));
    TEXTMETRICA tm;
    GetTextMetricsA(cv.dc(), &tm);
    // The empty string is 0 wide but still a full line high, which callers that add up line
    // heights can count on.
    SIZE ab = Extent(cv.dc(), "ab"), a = Extent(cv.dc(), "a"), b = Extent(cv.dc(), "b"), none = Extent(cv.dc(), "");
    EXPECT_EQ(ab.cx, a.cx + b.cx);
    EXPECT_EQ(ab.cy, tm.tmHeight);
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, tm.tmHeight);
    SetTextCharacterExtra(cv.dc(), 3);
    // The extra is added after each character, the last included: two characters at 3 pixels make
    // 6.
    EXPECT_EQ(Extent(cv.dc(), "ab").cx, ab.cx + 6);
    // Must go back to 0 before the checks below, which compare with a.cx as measured without any
    // extra.
    SetTextCharacterExtra(cv.dc(), 0);
    // Fits and offsets count bytes; both bytes of e-acute share its extent.
    const char* text = "a\xC3\xA9z";
    // A limit equal to the width still fits, one pixel less does not. At 1000 the fit is 4, the
    // byte count, although the text has three characters.
    struct Case {
        int max, fit;
    } fits[] = {{a.cx - 1, 0}, {a.cx, 1}, {a.cx + 1, 1}, {1000, 4}};
    int dx[4] = {};
    SIZE s;
    int fit = -1;
    // The checks after the loop read dx and s as the last case, the limit of 1000, left them, so
    // that case has to stay last.
    for (const Case& c : fits) {
        ASSERT_TRUE(GetTextExtentExPointA(cv.dc(), text, 4, c.max, &fit, dx, &s));
        EXPECT_EQ(fit, c.fit) << c.max;
    }
    EXPECT_EQ(dx[0], a.cx);
    // The entries are running totals per byte; the second byte of e-acute adds nothing to the
    // total of the first.
    EXPECT_EQ(dx[1], dx[2]);
    EXPECT_GT(dx[2], dx[0]);
    EXPECT_EQ(dx[3], s.cx);
    int widths[2];
    GetCharWidth32A(cv.dc(), 'a', 'b', widths);
    EXPECT_EQ(widths[0], a.cx);
    ABC abc;
    GetCharABCWidthsA(cv.dc(), 'W', 'W', &abc);
    // A and C are signed and may be negative where a glyph overhangs, while B is unsigned; the
    // cast keeps the sum in signed arithmetic. The three together are the advance.
    EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, Extent(cv.dc(), "W").cx);
    // Bytes that start no character still count, one each.
    EXPECT_TRUE(GetTextExtentExPointA(cv.dc(), "\xFF\xFE", 2, 1000, &fit, nullptr, &s));
    EXPECT_EQ(fit, 2);
}

TEST(TextOutTest, OpaqueCellsSitAtTheReferencePointByAlignment)
{
    struct Case {
        UINT align;
        int x, y;
    } cases[] = {{TA_LEFT | TA_TOP, 10, 5}, {TA_RIGHT | TA_TOP, 70, 5}, {TA_CENTER | TA_TOP, 40, 5},
                 {TA_LEFT | TA_BOTTOM, 10, 30}, {TA_LEFT | TA_BASELINE, 10, 20}};
    // Each case gets a fresh canvas, because the bounding box would otherwise take in the cells of
    // the cases before.
    for (const Case& c : cases) {
        TextCanvas cv(80, 40);
        TEXTMETRICA tm;
        GetTextMetricsA(cv.dc(), &tm);
        SIZE s = Extent(cv.dc(), "Text");
        SetTextAlign(cv.dc(), c.align);
        TextOutA(cv.dc(), c.x, c.y, "Text", 4);
        // TA_CENTER contains the bit of TA_RIGHT, so it has to be compared in full and tested
        // first; a plain bit test for TA_RIGHT would also accept centred text.
        int left = (c.align & TA_CENTER) == TA_CENTER ? c.x - s.cx / 2 : (c.align & TA_RIGHT) ? c.x - s.cx : c.x;
        // The same holds vertically: TA_BASELINE contains the TA_BOTTOM bit. For the baseline case
        // at y 20 the cell starts one ascent above 20, for the bottom case at y 30 one full height
        // above 30.
        int top = (c.align & TA_BASELINE) == TA_BASELINE ? c.y - tm.tmAscent : (c.align & TA_BOTTOM) ? c.y - tm.tmHeight : c.y;
        RECT cell = cv.CellBox();
        // Ink may cover cell pixels; the cell's bounding box still shows.
        ExpectRect(cell, RECT{left, top, left + s.cx, top + tm.tmHeight}, "align " + std::to_string(c.align));
        RECT ink = cv.BoxOf(kBlack);
        // One pixel of slack on either side allows for glyphs that overhang their advance. If no
        // black pixel were found the box would start at 0, which fails here for the left-aligned
        // cases, where at least 9 is asked.
        EXPECT_GE(ink.left, left - 1);
        EXPECT_LE(ink.right, left + s.cx + 1);
        EXPECT_GE(ink.top, top);
        EXPECT_LE(ink.bottom, top + tm.tmHeight);
    }
}

TEST(TextOutTest, UpdateCurrentPositionAdvancesByTheExtent)
{
    TextCanvas cv(80, 20);
    // With this flag the text starts at the DC's current position and the coordinates given to
    // TextOutA are ignored, hence the zeros below.
    SetTextAlign(cv.dc(), TA_UPDATECP);
    MoveToEx(cv.dc(), 5, 2, nullptr);
    TextOutA(cv.dc(), 0, 0, "ab", 2);
    POINT p;
    GetCurrentPositionEx(cv.dc(), &p);
    EXPECT_EQ(p.x, 5 + Extent(cv.dc(), "ab").cx);
    EXPECT_EQ(p.y, 2);
}

TEST(TextOutTest, ClippedAndOpaqueRectanglesBoundTheOutput)
{
    TextCanvas cv(80, 20);
    // Without this the green cell itself would be non-white and the ink box would measure the cell
    // instead of the glyphs.
    SetBkMode(cv.dc(), TRANSPARENT);
    RECT clip{10, 0, 20, 20};
    // The text starts at 5, left of the clip, and runs past its right side, so both edges have
    // something to cut.
    ExtTextOutA(cv.dc(), 5, 2, ETO_CLIPPED, &clip, "WWWWWWWW", 8, nullptr);
    RECT ink = cv.InkBox();
    EXPECT_LT(ink.left, ink.right) << "text inside the clip";
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 20);
    TextCanvas op(40, 20);
    SetBkColor(op.dc(), RGB(255, 0, 0));
    RECT box{3, 4, 30, 15};
    // No string and a count of 0: only the rectangle is filled, in the background colour.
    ExtTextOutA(op.dc(), 5, 5, ETO_OPAQUE, &box, nullptr, 0, nullptr);
    ExpectRect(op.BoxOf(RGB(255, 0, 0)), box, "opaque rectangle");
    // One advance per byte, not per character: 10 for a, 10 for b, and 6 + 4 for the two bytes of
    // e-acute, 30 in all.
    int dx[4] = {10, 10, 6, 4};
    TextCanvas spaced(60, 20);
    ExtTextOutA(spaced.dc(), 0, 0, 0, nullptr, "ab\xC3\xA9", 4, dx);
    EXPECT_EQ(spaced.CellBox().right, 30) << "caller's advances, per byte";
}

TEST(TextOutTest, GlyphPixelsDoNotDependOnWhereTheClipStarts)
{
    // Rows are blended in groups of pixels and the rest one by one; a clip
    // that starts elsewhere regroups them, and the pixels must not change.
    Canvas whole(60, 20, RGB(30, 160, 90));
    Selected f(whole.dc(), Font(-15));
    SetBkMode(whole.dc(), TRANSPARENT);
    // Text and background differ in every channel, with red and blue going up and green going
    // down, so a rounding difference in either direction can show.
    SetTextColor(whole.dc(), RGB(200, 20, 250));
    TextOutA(whole.dc(), 1, 1, "Wavy gMjq", 9);
    // Starts 1 to 8 move the left edge through eight neighbouring columns, and with it the place
    // where a group of pixels begins.
    for (int start = 1; start < 9; ++start) {
        Canvas part(60, 20, RGB(30, 160, 90));
        Selected pf(part.dc(), Font(-15));
        SetBkMode(part.dc(), TRANSPARENT);
        SetTextColor(part.dc(), RGB(200, 20, 250));
        RECT clip{start, 0, 60, 20};
        ExtTextOutA(part.dc(), 1, 1, ETO_CLIPPED, &clip, "Wavy gMjq", 9, nullptr);
        // Only columns from the clip's start on are compared; those to its left are not drawn on
        // this canvas.
        for (int y = 0; y < 20; ++y)
            for (int x = start; x < 60; ++x)
                ASSERT_EQ(part.At(x, y), whole.At(x, y)) << x << "," << y << " clip from " << start;
    }
}

TEST(TextOutTest, VerticalTextRunsUpward)
{
    Canvas cv(40, 120);
    Selected f(cv.dc(), Font(-13, "Tahoma", FW_NORMAL, 900));
    SetBkMode(cv.dc(), TRANSPARENT);
    TextOutA(cv.dc(), 10, 110, "Vertical text", 13);
    RECT ink = cv.InkBox();
    // Text of 13 characters turned upright must be more than twice as tall as wide, which the same
    // text drawn level would not be.
    EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
    // The bottom is exclusive, so 111 means that no ink lies below row 110, the row the text
    // starts from.
    EXPECT_LE(ink.bottom, 111);
    EXPECT_GE(ink.left, 9);
}

// --- DrawText ------------------------------------------------------------------

TEST(DrawTextTest, SingleLinePlacementByAlignment)
{
    struct Case {
        UINT format;
        char h, v; // l c r / t c b
    } cases[] = {
        {DT_SINGLELINE, 'l', 't'},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 'c', 'c'},
        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 'r', 'b'},
        {DT_SINGLELINE | DT_CENTER, 'c', 't'},
        {DT_VCENTER | DT_RIGHT, 'r', 't'}, // vertical alignment needs a single line
    };
    for (const Case& c : cases) {
        TextCanvas cv(120, 50);
        RECT r{10, 5, 110, 45};
        SIZE s = Extent(cv.dc(), "Label");
        int h = DrawTextA(cv.dc(), "Label", -1, &r, c.format);
        // The rectangle is 100 wide from 10 to 110, so centred text starts at 10 plus half of what
        // its width leaves over; the 40 rows from 5 to 45 work the same way for the top.
        int left = c.h == 'l' ? 10 : c.h == 'r' ? 110 - s.cx : 10 + (100 - s.cx) / 2;
        int top = c.v == 't' ? 5 : c.v == 'b' ? 45 - s.cy : 5 + (40 - s.cy) / 2;
        ExpectRect(cv.CellBox(), RECT{left, top, left + s.cx, top + s.cy}, "format " + std::to_string(c.format));
        // The returned height runs from the rectangle's top to the bottom of the text, not just
        // over the text. For bottom-aligned text it is the whole 40.
        EXPECT_EQ(h, top - 5 + s.cy);
    }
}

TEST(DrawTextTest, CalcRectMeasuresWithoutDrawing)
{
    TextCanvas cv(100, 60);
    SIZE s = Extent(cv.dc(), "Measure me");
    // A one-pixel rectangle, so that the result can only come from measuring: right and bottom are
    // rewritten while left and top stay.
    RECT r{5, 7, 6, 8};
    int h = DrawTextA(cv.dc(), "Measure me", -1, &r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(h, s.cy);
    ExpectRect(r, RECT{5, 7, 5 + s.cx, 7 + s.cy}, "calc single");
    // Without DT_SINGLELINE the newline breaks the text into two lines, and the rectangle narrows
    // to the wider of them.
    RECT two{0, 0, 1000, 0};
    EXPECT_EQ(DrawTextA(cv.dc(), "one\ntwo", -1, &two, DT_CALCRECT), 2 * s.cy);
    EXPECT_EQ(two.right, std::max(Extent(cv.dc(), "one").cx, Extent(cv.dc(), "two").cx));
    RECT one{0, 0, 1000, 0};
    // With DT_SINGLELINE the carriage return and newline start no new line, so the height is that
    // of one.
    EXPECT_EQ(DrawTextA(cv.dc(), "one\r\ntwo", -1, &one, DT_CALCRECT | DT_SINGLELINE), s.cy);
    EXPECT_EQ(cv.CellBox().right, 0) << "nothing drawn";
}

TEST(DrawTextTest, WordBreakWrapsAtBlanksAndKeepsLongWordsUnlessEditControl)
{
    TextCanvas cv(200, 100);
    int w2 = Extent(cv.dc(), "aaa bbb").cx;
    // Two spare pixels: enough for "aaa bbb", too little for the third word.
    RECT r{0, 0, w2 + 2, 0};
    int h = DrawTextA(cv.dc(), "aaa bbb ccc", -1, &r, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(h, 2 * Extent(cv.dc(), "a").cy);
    // The result is the text's width, without the two spare pixels and without the blank at which
    // the line was broken.
    EXPECT_EQ(r.right, w2) << "the widest line";
    // A word wider than the rectangle stays whole without DT_EDITCONTROL.
    int narrow = Extent(cv.dc(), "abc").cx;
    RECT k{0, 0, narrow, 0};
    DrawTextA(cv.dc(), "abcdefgh", -1, &k, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(k.bottom, Extent(cv.dc(), "a").cy);
    EXPECT_EQ(k.right, Extent(cv.dc(), "abcdefgh").cx);
    RECT e{0, 0, narrow, 0};
    DrawTextA(cv.dc(), "abcdefgh", -1, &e, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    // With DT_EDITCONTROL the word itself is broken, so it takes at least two lines and none of
    // them passes the given width.
    EXPECT_GE(e.bottom, 2 * Extent(cv.dc(), "a").cy);
    EXPECT_LE(e.right, narrow);
    // Drawn lines: the first cell is exactly "aaa bbb", the second "ccc".
    RECT draw{0, 0, w2 + 2, 100};
    DrawTextA(cv.dc(), "aaa bbb ccc", -1, &draw, DT_WORDBREAK);
    int lh = Extent(cv.dc(), "a").cy;
    // The exclusive right end of each drawn row. Cells are opaque here, so green counts as well as
    // ink and the result is the cell's width, which does not depend on glyph shapes.
    int rowWidth[2] = {0, 0};
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 200; ++x)
            for (int y = row * lh; y < (row + 1) * lh; ++y)
                if (cv.At(x, y) != kWhite) {
                    rowWidth[row] = std::max(rowWidth[row], x + 1);
                    // Leaves only the scan down this column: one coloured pixel is enough to count
                    // it.
                    break;
                }
    EXPECT_EQ(rowWidth[0], w2);
    EXPECT_EQ(rowWidth[1], Extent(cv.dc(), "ccc").cx);
}

TEST(DrawTextTest, EditControlHidesAPartlyVisibleLastLine)
{
    TextCanvas cv(200, 100);
    int lh = Extent(cv.dc(), "a").cy;
    // Room for one line and a half, so the second line can only be shown in part.
    RECT r{0, 0, 200, lh + lh / 2};
    DrawTextA(cv.dc(), "one\ntwo", -1, &r, DT_EDITCONTROL);
    EXPECT_EQ(cv.CellBox().bottom, lh);
    TextCanvas plain(200, 100);
    DrawTextA(plain.dc(), "one\ntwo", -1, &r, 0);
    EXPECT_EQ(plain.CellBox().bottom, r.bottom) << "clipped to the rectangle";
}

TEST(DrawTextTest, EllipsesShortenTextToFit)
{
    TextCanvas cv(300, 40);
    // An array and not a pointer to a literal, because DT_MODIFYSTRING makes the call write the
    // shortened text back into it.
    char end[] = "An overly long caption for this box";
    int width = Extent(cv.dc(), "An overly").cx;
    RECT r{0, 0, width, 20};
    DrawTextExA(cv.dc(), end, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, nullptr);
    std::string shown(end);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LE(Extent(cv.dc(), shown.c_str()).cx, width);
    EXPECT_LE(cv.CellBox().right, width);
    char path[] = "C:\\Program Files\\Some Folder\\file.txt";
    // Exactly the width of one possible shortening, so the whole path cannot fit but its drive and
    // file name can.
    RECT p{0, 0, Extent(cv.dc(), "C:\\Pro...\\file.txt").cx, 20};
    DrawTextExA(cv.dc(), path, -1, &p, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING, nullptr);
    std::string shortened(path);
    EXPECT_NE(shortened.find("...\\file.txt"), std::string::npos) << shortened;
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // drive is still in front.
    EXPECT_EQ(shortened.rfind("C:\\", 0), 0u) << shortened;
    char fits[] = "ok";
    RECT wide{0, 0, 300, 20};
    DrawTextExA(cv.dc(), fits, -1, &wide, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, nullptr);
    EXPECT_STREQ(fits, "ok");
}

TEST(DrawTextTest, PrefixesUnderlineTheirLetterUnlessHiddenOrDisabled)
{
    struct Case {
        const char* text;
        UINT format;
        const char* shown;
        bool underline;
    } cases[] = {
        {"&File", DT_SINGLELINE, "File", true},
        {"&File", DT_SINGLELINE | DT_NOPREFIX, "&File", false},
        {"&File", DT_SINGLELINE | DT_HIDEPREFIX, "File", false},
        {"Save && Exit", DT_SINGLELINE, "Save & Exit", false},
    };
    for (const Case& c : cases) {
        TextCanvas cv(200, 30);
        SetBkMode(cv.dc(), TRANSPARENT);
        SetTextColor(cv.dc(), RGB(255, 0, 0));
        RECT calc{0, 0, 200, 30};
        DrawTextA(cv.dc(), c.text, -1, &calc, c.format | DT_CALCRECT);
        // The measured width is that of the text as shown: a prefix mark takes no room, "&&"
        // counts as one ampersand, and with DT_NOPREFIX the mark is an ordinary character.
        EXPECT_EQ(calc.right, Extent(cv.dc(), c.shown).cx) << c.text;
        RECT r{0, 0, 200, 30};
        DrawTextA(cv.dc(), c.text, -1, &r, c.format);
        // The underline is a full row of text colour under the first letter.
        TEXTMETRICA tm;
        GetTextMetricsA(cv.dc(), &tm);
        int fw = Extent(cv.dc(), "F").cx;
        bool found = false;
        // The search begins at the first row below the baseline, where an F has no ink of its own,
        // so a row filled across its whole width can only be the underline.
        for (int y = tm.tmAscent; y < 30 && !found; ++y) {
            int run = 0;
            for (int x = 0; x < fw; ++x)
                run += cv.At(x, y) == RGB(255, 0, 0);
            // Exact colour in every column is asked for, so blended pixels or a partial stroke do
            // not pass as an underline.
            found = run == fw;
        }
        EXPECT_EQ(found, c.underline) << c.text << " / " << c.format;
    }
}

TEST(DrawTextTest, TabsExpandToStopsOfEightAverageCharacters)
{
    TextCanvas cv(300, 20);
    TEXTMETRICA tm;
    GetTextMetricsA(cv.dc(), &tm);
    RECT r{0, 0, 300, 20};
    DrawTextA(cv.dc(), "a\tb", -1, &r, DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
    // The b starts at the first stop, eight average widths from the left, however wide the a
    // before it is, as long as it ends short of that stop.
    EXPECT_EQ(r.right, 8 * tm.tmAveCharWidth + Extent(cv.dc(), "b").cx);
    RECT plain{0, 0, 300, 20};
    DrawTextA(cv.dc(), "a\tb", -1, &plain, DT_SINGLELINE | DT_CALCRECT);
    // Without DT_EXPANDTABS the tab takes no width at all.
    EXPECT_EQ(plain.right, Extent(cv.dc(), "ab").cx);
}

TEST(DrawTextTest, NoClipLetsTextLeaveTheRectangle)
{
    for (UINT extra : {0u, DT_NOCLIP}) {
        TextCanvas cv(200, 30);
        RECT r{0, 0, 10, 30};
        DrawTextA(cv.dc(), "A wide line of text", -1, &r, DT_SINGLELINE | extra);
        // Checks both directions at once: with DT_NOCLIP the cell must pass column 10, and without
        // it must not.
        EXPECT_EQ(cv.CellBox().right > 10, extra == DT_NOCLIP);
    }
}

TEST(DrawTextTest, HostileArgumentsFailQuietly)
{
    TextCanvas cv(50, 20);
    RECT r{0, 0, 50, 20};
    EXPECT_EQ(DrawTextA(cv.dc(), nullptr, 5, &r, 0), 0);
    // Only -1 asks for the length to be found from the terminator; another negative count draws
    // nothing and returns 0.
    EXPECT_EQ(DrawTextA(cv.dc(), "x", -5, &r, 0), 0);
    EXPECT_EQ(DrawTextA(cv.dc(), "x", 1, nullptr, 0), 0);
    EXPECT_EQ(DrawTextA(nullptr, "x", 1, &r, 0), 0);
    EXPECT_GT(DrawTextA(cv.dc(), "\xC3\x28\xA0\xA1", 4, &r, DT_SINGLELINE), 0) << "broken UTF-8 still draws";
    // No character fits into one pixel, so wrapping has to move forward even so. If a line could
    // take no character at all, this call would never return.
    RECT tiny{0, 0, 1, 0};
    EXPECT_GT(DrawTextA(cv.dc(), "abc def", -1, &tiny, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL), 0)
        << "a width below one character still ends";
}

TEST(FixedTestFaceTest, MetricsAreExactAtEverySize)
{
    // Ascent and descent add up to the size asked for and the advance is half of it: 8 + 2 = 10
    // with an advance of 5. Heights of 16 and -16 agree because this face has no leading to tell
    // cell from em.
    struct Case {
        int height, ascent, descent, advance;
    } cases[] = {{-16, 12, 4, 8}, {16, 12, 4, 8}, {-10, 8, 2, 5}, {-20, 16, 4, 10}};
    Canvas cv(4, 4);
    for (const Case& c : cases) {
        Selected f(cv.dc(), Font(c.height, quelvo::gfx::kFixedTestFace));
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetricsA(cv.dc(), &tm));
        EXPECT_EQ(tm.tmAscent, c.ascent) << c.height;
        EXPECT_EQ(tm.tmDescent, c.descent) << c.height;
        EXPECT_EQ(tm.tmHeight, c.ascent + c.descent) << c.height;
        EXPECT_EQ(tm.tmInternalLeading + tm.tmExternalLeading, 0) << c.height;
        EXPECT_EQ(tm.tmAveCharWidth, c.advance) << c.height;
        EXPECT_EQ(tm.tmBreakChar, ' ');
        // Narrow, wide, blank and two-byte characters all take one advance, which lets the tab and
        // justification tests below state widths as plain numbers.
        for (const char* text : {"W", "i", " ", "\xC3\xA9"})
            EXPECT_EQ(Extent(cv.dc(), text).cx, c.advance) << text;
    }
}

// With advances of 8 the default stops lie 64 apart. Nine letters end at 72, past the first stop,
// so the tab goes on to 128. With stops 12 and 30, the c in "a\tb\tc\td" ends at 38, beyond both,
// and the next tab goes to 60, the following multiple of the last stop.
TEST(TabbedTextTest, TabsMoveToStopsFromTheOrigin)
{
    struct Case {
        const char* text;
        int count;
        std::vector<INT> stops;
        int width;
    } cases[] = {
        {"a\tb", 0, {}, 64 + 8},          // default: 8 average widths
        {"abcdefghi\tb", 0, {}, 128 + 8}, // past the first stop: the next
        {"a\tb", 1, {20}, 20 + 8},        // one value: the distance
        {"a\tb\tc", 2, {12, 30}, 30 + 8}, // several: the stops themselves
        {"a\tb\tc\td", 2, {12, 30}, 60 + 8}, // past the last: its multiples
        {"\t", 0, {}, 64},
        {"", 0, {}, 0},
    };
    Canvas cv(4, 4);
    Selected f(cv.dc(), Font(-16, quelvo::gfx::kFixedTestFace));
    for (const Case& c : cases) {
        DWORD answer = GetTabbedTextExtentA(cv.dc(), c.text, static_cast<int>(std::strlen(c.text)), c.count,
                                            c.stops.empty() ? nullptr : c.stops.data());
        // The answer packs the width into the low word and the height into the high one; an empty
        // string still reports the height of 16.
        EXPECT_EQ(LOWORD(answer), c.width) << c.text;
        EXPECT_EQ(HIWORD(answer), 16) << c.text;
    }
}

TEST(TabbedTextTest, OutputPlacesTheRunsAtTheirStops)
{
    TextCanvas cv(200, 20);
    Selected f(cv.dc(), Font(-16, quelvo::gfx::kFixedTestFace));
    SetBkMode(cv.dc(), TRANSPARENT);
    LONG answer = TabbedTextOutA(cv.dc(), 10, 0, "a\tb", 3, 0, nullptr, 0);
    // The a covers 10 to 18, the tab leads to 64 counted from origin 0, and b ends at 72. The
    // returned width is counted from the text's own start at 10, so it is 62.
    EXPECT_EQ(LOWORD(answer), 64 + 8 - 10) << "stops count from the tab origin";
    RECT ink = cv.InkBox();
    EXPECT_EQ(ink.left, 10);
    EXPECT_EQ(ink.right, 64 + 7) << "b at the first stop, its box one pixel narrower than the advance";
    // Column 20 lies between the end of a at 18 and the stop at 64.
    EXPECT_EQ(cv.At(20, 5), kWhite) << "nothing in the gap";
}

TEST(TextJustificationTest, BreaksTakeTheExtraPixelsUntilReset)
{
    TextCanvas cv(200, 20);
    Selected f(cv.dc(), Font(-16, quelvo::gfx::kFixedTestFace));
    ASSERT_TRUE(SetTextJustification(cv.dc(), 7, 3));
    // Seven characters of 8 make 56. Of the 7 extra pixels each of the three breaks gets 2, and
    // the one left over goes to the first.
    EXPECT_EQ(Extent(cv.dc(), "a b c d").cx, 56 + 7) << "3 + 2 + 2 pixels";
    EXPECT_EQ(Extent(cv.dc(), "abc").cx, 24) << "no break, no extra";
    int fit = 0;
    int dx[7] = {};
    SIZE size{};
    GetTextExtentExPointA(cv.dc(), "a b c d", 7, 1000, &fit, dx, &size);
    EXPECT_EQ(dx[1], 8 + 8 + 3) << "the first break takes the remainder";
    // a ends at 8, the first break at 19, b at 27 and the second break, with 2 extra pixels, at
    // 37.
    EXPECT_EQ(dx[3], 8 + 11 + 8 + 10);
    SetBkMode(cv.dc(), TRANSPARENT);
    TextOutA(cv.dc(), 0, 0, "a b", 3);
    // The remainder is dealt out afresh in each call: after the measuring above, the first break
    // here gets 3 pixels again, so b starts at 19 and its 7-pixel box ends at 26.
    EXPECT_EQ(cv.InkBox().right, 16 + 3 + 7) << "output is stretched alike";
    SetTextJustification(cv.dc(), 0, 0);
    EXPECT_EQ(Extent(cv.dc(), "a b c d").cx, 56);
}

} // namespace

namespace {

// Replaces the user's locale name for the length of a scope. The end clears the override instead
// of putting back an earlier one, so scopes must not be nested.
struct LocaleNameScope {
    explicit LocaleNameScope(const char* name) { quelvo::sys::SetUserLocaleNameOverride(std::string(name)); }
    ~LocaleNameScope() { quelvo::sys::SetUserLocaleNameOverride(std::nullopt); }
};

// Encoding and modifier suffixes do not matter, but the region does for Chinese: "zh" alone stays
// ANSI. The language is compared as a whole, so "arn_CL" is not taken for Arabic although it
// begins with the same letters.
TEST(TextCharset, TheDefaultSetIsTheLocalesAndAnExplicitOneStays)
{
    struct Case {
        const char* locale;
        int expected;
    };
    const Case cases[] = {
        {"zh_CN.UTF-8", GB2312_CHARSET}, {"zh_SG", GB2312_CHARSET},       {"zh_TW.UTF-8", CHINESEBIG5_CHARSET},
        {"zh_HK", CHINESEBIG5_CHARSET},  {"zh_MO@x", CHINESEBIG5_CHARSET}, {"ar_EG.UTF-8", ARABIC_CHARSET},
        {"ar", ARABIC_CHARSET},          {"en_US.UTF-8", ANSI_CHARSET},    {"C", ANSI_CHARSET},
        {"zh", ANSI_CHARSET},            {"arn_CL", ANSI_CHARSET},         {"", ANSI_CHARSET},
    };
    Canvas canvas(4, 4);
    for (const Case& c : cases) {
        // The override is set before the font is created and lasts until its set has been read, so
        // both steps see the same locale.
        LocaleNameScope locale(c.locale);
        Selected font(canvas.dc(), Font(-13));
        EXPECT_EQ(GetTextCharset(canvas.dc()), c.expected) << c.locale;
        // Created directly because Font() asks for DEFAULT_CHARSET, the very value that follows
        // the locale.
        Selected arabic(canvas.dc(), CreateFontA(-13, 0, 0, 0, 0, 0, 0, 0, ARABIC_CHARSET, 0, 0, 0, 0, "Tahoma"));
        EXPECT_EQ(GetTextCharset(canvas.dc()), ARABIC_CHARSET) << "a font's own set, whatever the locale";
    }
    EXPECT_EQ(GetTextCharset(nullptr), DEFAULT_CHARSET);
}

}  // namespace

namespace {

// Returns the drawing as rows of text. Comparing two such results needs no knowledge of glyph
// shapes, since both were drawn with the same font on the same machine.
std::vector<std::string> Drawn(const char* text, UINT format)
{
    TextCanvas cv(120, 24);
    SetBkMode(cv.dc(), TRANSPARENT);
    RECT r{2, 2, 118, 22};
    DrawTextA(cv.dc(), text, -1, &r, format);
    return cv.Art({{kWhite, '.'}}, '#');
}

}  // namespace

// A line read right to left shows its left-to-right runs in their order and
// puts the neutrals at its ends where the paragraph's direction takes them.
TEST(RightToLeftReading, DrawnAsTheDisplayOrderReadsLeftToRight)
{
    // Neutrals between left-to-right characters stay where they are, like the comma and blank in
    // "ab, cd.", while the full stop at the end moves to the left side.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"ab!", "!ab"},
        {"!ab", "ab!"},
        {"(ab)", "(ab)"},  // the brackets turn, so they still enclose
        {"ab cd", "ab cd"},
        {"ab, cd.", ".ab, cd"},
        {"x: 5%", "%x: 5"},
    };
    for (const Case& c : cases) {
        // Reading order and alignment are separate: the flagged text and its reordered twin use
        // the same alignment and must land on the same pixels.
        for (UINT align : {0u, static_cast<UINT>(DT_RIGHT), static_cast<UINT>(DT_CENTER)}) {
            const UINT format = DT_SINGLELINE | DT_NOPREFIX | align;
            EXPECT_EQ(Drawn(c.text, format | DT_RTLREADING), Drawn(c.shown, format)) << c.text << " " << align;
        }
    }
    // Shows that the flag really changes the picture, so the equalities above are not met by two
    // blank canvases.
    EXPECT_NE(Drawn("ab!", DT_SINGLELINE | DT_RTLREADING), Drawn("ab!", DT_SINGLELINE));
    // The prefix underline stays under its character.
    EXPECT_EQ(Drawn("&ab!", DT_SINGLELINE | DT_RTLREADING), Drawn("!&ab", DT_SINGLELINE));
}

TEST(RightToLeftReading, ExtTextOutOrdersTheSameWay)
{
    TextCanvas rtl(120, 24), ltr(120, 24);
    // No rectangle and no advances are passed, so the flag alone decides the order.
    ExtTextOutA(rtl.dc(), 2, 2, ETO_RTLREADING, nullptr, "ab, cd.", 7, nullptr);
    ExtTextOutA(ltr.dc(), 2, 2, 0, nullptr, ".ab, cd", 7, nullptr);
    EXPECT_EQ(rtl.Art({{kWhite, '.'}}, '#'), ltr.Art({{kWhite, '.'}}, '#'));
}

TEST(RightToLeftReading, RightToLeftLettersRunFromTheRight)
{
    // "abc " then three Hebrew letters: the Hebrew shows first, right to
    // left, and the space between the runs takes the paragraph's side.
    const std::vector<std::uint32_t> text{'a', 'b', 'c', ' ', 0x05D0, 0x05D1, 0x05D2, '('};
    std::vector<std::size_t> order;
    std::vector<std::uint32_t> shown;
    // The result is in display order from left to right: Logical is the index in the input, Shown
    // the code point to draw there, which differs from the input for a turned bracket.
    for (const quelvo::gfx::VisualCharacter& v : quelvo::gfx::RightToLeftOrder(text)) {
        order.push_back(v.Logical);
        shown.push_back(v.Shown);
    }
    // The paragraph is laid out from the right: abc stands rightmost but keeps its inner order 0,
    // 1, 2; to its left come the blank, the Hebrew letters in reverse, and the closing neutral 7
    // at the far left.
    EXPECT_EQ(order, (std::vector<std::size_t>{7, 6, 5, 4, 3, 0, 1, 2}));
    EXPECT_EQ(shown.front(), static_cast<std::uint32_t>(')')) << "a bracket read right to left turns";
}
