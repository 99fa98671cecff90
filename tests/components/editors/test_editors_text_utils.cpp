// Text rows on the fixed-metrics face: every character 8 pixels wide, rows
// 16 pixels high, glyphs drawn as boxes from y 1 to 11 of their row.
#include "components/editors/cxEditTextUtils.h"
#include "tests/components/editors/editors_canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quelvo::editors::test::FixedCanvas;
using quelvo::gfx::test::kBlack;
using quelvo::gfx::test::kWhite;

namespace {

// Takes exactly TextLength bytes from each Text, so a row that is a slice of a longer string
// yields just its own part. The caller's count bounds the loop, not the size of rows; zero or less
// gives an empty list.
std::vector<std::string> RowTexts(const TcxTextRows& rows, int count)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.emplace_back(rows[static_cast<size_t>(i)].Text, static_cast<size_t>(rows[static_cast<size_t>(i)].TextLength));
    return texts;
}

TEST(TextRowsTest, RowsBreakAtBlanksOrCharactersAndLinesEndThem)
{
    struct Case {
        const char* text;
        // In pixels: 30 holds three characters (24) but not four (32). "abc " is still one row at
        // 32, so the blank at which a row breaks may hang over the edge.
        int width;
        unsigned format;
        std::vector<std::string> rows;
    } cases[] = {
        {"abc def", 30, cxWordBreak, {"abc ", "def"}},
        {"abcdefgh", 30, cxWordBreak, {"abcdefgh"}},  // a long word overflows its row
        {"abcdefgh", 30, cxWordBreak | cxCharBreak, {"abc", "def", "gh"}},
        {"ab cdefghij k", 30, cxWordBreak, {"ab ", "cdefghij ", "k"}},
        {"abc def", 30, 0, {"abc def"}},  // no wrapping without word break
        {"ab\ncd\r\nef", 100, cxWordBreak, {"ab", "cd", "ef"}},
        {"ab\n\ncd", 100, 0, {"ab", "", "cd"}},
        {"ab\ncd", 100, cxSingleLine, {"ab\ncd"}},
        // a single line ends with the character that overflows, however its widths were measured
        {"abcabcabc", 30, cxSingleLine, {"abca"}},
        {"a\xC3\xA9" "b c", 30, cxSingleLine, {"a\xC3\xA9" "b "}},
        {"a\tb~c", 30, cxSingleLine, {"a\tb~"}},
        {"aa bb cc dd", 80, cxWordBreak | taJustifyX, {"aa bb cc", "dd"}},  // trailing blanks go
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 16, cxWordBreak | cxCharBreak, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
    };
    FixedCanvas cv(10, 10);
    for (const Case& c : cases) {
        TcxTextParams p = cxCalcTextParams(cv.dc(), c.format);
        TcxTextRows rows;
        // A call that never set the count would leave RowTexts nothing to read, and the comparison
        // would fail.
        int count = -1;
        // The most rows in the table are three, 48 pixels, so a height of 1000 leaves the width
        // and the format alone to decide the breaks.
        EXPECT_TRUE(cxMakeTextRows(cv.dc(), c.text, RECT{0, 0, c.width, 1000}, p, rows, count));
        EXPECT_EQ(RowTexts(rows, count), c.rows) << c.text;
    }
}

TEST(TextRowsTest, HeightAndLineCountDecideTheLastRow)
{
    // The text makes four rows of one character each, and a height of 40 holds two and a half of
    // them: the third starts at 32 and shows 8 of its 16 pixels. The answer turns false where
    // maxLines cuts rows off, except under cxCalcRect; rows lost to the height still answer true.
    struct Case {
        unsigned format;
        int maxLines;
        int rows;
        bool allFitted;
    } cases[] = {
        {cxWordBreak, 0, 3, true},                  // the third row shows partly
        {cxWordBreak | cxEditControl, 0, 2, true},  // only whole rows
        {cxWordBreak | cxEditControl | cxDontClip, 0, 3, true},
        {cxWordBreak | (taCenterY << 4), 0, 4, true},  // not top-aligned: every row
        {cxWordBreak | (taCenterY << 4), 2, 2, false},
        {cxWordBreak, 1, 1, false},
        {cxWordBreak | cxCalcRect, 2, 2, true},
        {cxSingleLine, 0, 1, true},
    };
    FixedCanvas cv(10, 10);
    for (const Case& c : cases) {
        TcxTextParams p = cxCalcTextParams(cv.dc(), c.format);
        TcxTextRows rows;
        int count = 0;
        bool all = cxMakeTextRows(cv.dc(), "a b c d", RECT{0, 0, 8, 40}, p, rows, count, c.maxLines);
        EXPECT_EQ(count, c.rows) << std::hex << c.format << " max " << c.maxLines;
        EXPECT_EQ(all, c.allFitted) << std::hex << c.format << " max " << c.maxLines;
    }
}

TEST(TextRowsTest, PlacingFollowsTheAlignment)
{
    // The rectangle is 90 wide and 100 high, the rows 32 and 16 wide and 32 high together.
    // Centred, the first row starts at x 10 + 29 = 39 and y (100 - 32) / 2 = 34. Distributed
    // vertically, the first row touches the top and the last one the bottom, at 100 - 16 = 84.
    struct Case {
        unsigned format;
        std::vector<POINT> origins;
    } cases[] = {
        {cxMakeFormat(taLeft, taTop), {{10, 0}, {10, 16}}},
        {cxMakeFormat(taRight, taTop), {{100 - 32, 0}, {100 - 16, 16}}},
        {cxMakeFormat(taCenterX, taCenterY), {{10 + (90 - 32) / 2, 34}, {10 + (90 - 16) / 2, 50}}},
        {cxMakeFormat(taLeft, taBottom), {{10, 100 - 32}, {10, 100 - 16}}},
        {cxMakeFormat(taLeft, taDistributeY), {{10, 0}, {10, 84}}},
    };
    FixedCanvas cv(10, 10);
    for (const Case& c : cases) {
        TcxTextParams p = cxCalcTextParams(cv.dc(), c.format | cxWordBreak);
        TcxTextRows rows;
        int count = 0;
        RECT r{10, 0, 100, 100};
        cxMakeTextRows(cv.dc(), "abcd\nef", r, p, rows, count);
        // Placing works from the extents that cxMakeTextRows measured, so it has to come second
        // and get the same rectangle and parameters.
        cxPlaceTextRows(cv.dc(), r, p, rows, count);
        ASSERT_EQ(count, 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(rows[static_cast<size_t>(i)].TextOriginX, c.origins[static_cast<size_t>(i)].x) << std::hex << c.format;
            EXPECT_EQ(rows[static_cast<size_t>(i)].TextOriginY, c.origins[static_cast<size_t>(i)].y) << std::hex << c.format;
        }
    }
    // A row built by hand, with just the extents and parameters that placing needs here.
    // Right-aligned, its 200 pixels would start at 100 - 200 = -100; PreventLeftExceed holds it at
    // the rectangle's left edge.
    TcxTextRows rows(1);
    rows[0].TextExtents = SIZE{200, 16};
    TcxTextParams p{};
    p.RowHeight = p.RowPitch = 16;
    p.TextAlignX = taRight;
    p.PreventLeftExceed = true;
    cxPlaceTextRows(cv.dc(), RECT{10, 0, 100, 100}, p, rows, 1);
    EXPECT_EQ(rows[0].TextOriginX, 10) << "a wide row never starts left of the rectangle";
}

TEST(TextOutTest, CalculatingTheRectangleShrinksItToTheText)
{
    FixedCanvas cv(10, 10);
    // Seven characters make 56 pixels. At a width of 30 the rows are "abc " and "def", and the
    // rectangle grows to the 32 pixels of the wider one, its blank included. The answer is the
    // height, 2 * 16 = 32, or with cxCalcRowCount the number of rows.
    struct Case {
        const char* text;
        RECT rect;
        unsigned format;
        RECT want;
        int answer;
    } cases[] = {
        {"abc def", {0, 0, 500, 500}, cxCalcRect | cxWordBreak, {0, 0, 56, 16}, 16},
        {"abc def", {0, 0, 30, 500}, cxCalcRect | cxWordBreak, {0, 0, 32, 32}, 32},
        {"abc def", {5, 5, 500, 500}, cxCalcRect | cxSingleLine, {5, 5, 61, 21}, 16},
        {"abc def", {0, 0, 30, 500}, cxCalcRect | cxWordBreak | cxCalcRowCount, {0, 0, 32, 32}, 2},
    };
    for (const Case& c : cases) {
        // A copy, because cxTextOut writes the measured size back into the rectangle it is given.
        RECT r = c.rect;
        EXPECT_EQ(cxTextOut(cv.dc(), c.text, r, c.format), c.answer) << c.text << std::hex << c.format;
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right) << c.text << std::hex << c.format;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.text << std::hex << c.format;
    }
    RECT indented{0, 0, 500, 500};
    cxTextOut(cv.dc(), "abc", indented, cxCalcRect | cxSingleLine, 0, 3, 4);
    EXPECT_EQ(indented.right, 3 + 24 + 4) << "the indents stay around the text";
    RECT untouched{0, 0, 500, 500};
    // Empty text answers 0 and leaves the rectangle as it came, so a caller that measures must not
    // take the old width of 500 for a result.
    EXPECT_EQ(cxTextOut(cv.dc(), "", untouched, cxCalcRect), 0);
    EXPECT_EQ(untouched.right, 500);
}

TEST(TextOutTest, EndEllipsisShortensTheLastRow)
{
    // "ab..." inks 0..38; unshortened text would also ink 40..42.
    for (int width : {40, 43}) {
        // "ab..." takes 40 pixels and "abc..." would take 48, so both widths must shorten to the
        // same text. InkBox covers all ink on the canvas, hence a new one for each width.
        FixedCanvas cv(60, 16);
        RECT r{0, 0, width, 16};
        cxTextOut(cv.dc(), "abcdefgh", r, cxSingleLine | cxShowEndEllipsis);
        EXPECT_EQ(cv.InkBox().right, 39) << width;
    }
    FixedCanvas cv(60, 16);
    RECT r{0, 0, 43, 16};
    cxTextOut(cv.dc(), "abcdefgh", r, cxSingleLine);
    EXPECT_EQ(cv.InkBox().right, 43) << "without ellipsis the text is clipped";
}

TEST(TextOutTest, JustifiedRowsFillTheWidthAndDistributedOnesTheLastToo)
{
    // Row 1 "aa bb cc" (64 of 80 wide), row 2 "dd ee" (40).
    for (TcxTextAlignX align : {taJustifyX, taDistributeX}) {
        // The first row has 80 - 64 = 16 pixels to spare for two breaks, 8 each, which moves "bb"
        // from 24 to 32. The second has 40 to spare for its single break, used only when
        // distributing.
        FixedCanvas cv(100, 32);
        RECT r{0, 0, 80, 32};
        cxTextOut(cv.dc(), "aa bb cc dd ee", r, cxMakeFormat(align, taTop) | cxWordBreak);
        RECT row1 = cv.InkBox();
        EXPECT_EQ(row1.right, 79) << "the first row's last glyph ends at the edge";
        EXPECT_EQ(cv.At(32, 5), kBlack) << "its first break widened by 8";
        EXPECT_EQ(cv.At(24, 5), kWhite);
        // InkBox would take in both rows, so the second is scanned alone, along a line that
        // crosses its glyphs. The x + 1 makes the result exclusive, like InkBox().right.
        int lastRowInk = 0;
        for (int x = 0; x < 100; ++x)
            if (cv.At(x, 20) == kBlack)
                lastRowInk = x + 1;
        EXPECT_EQ(lastRowInk, align == taDistributeX ? 79 : 39) << align;
        SIZE after{};
        // The probe text contains a blank because justification widens breaks only: extra left set
        // in the device context would make it wider than 3 * 8.
        GetTextExtentPoint32A(cv.dc(), "a b", 3, &after);
        EXPECT_EQ(after.cx, 24) << "justification reset";
    }
}

TEST(TextOutTest, ASelectionOverTwoRowsIsHighlightedOnBoth)
{
    // Both differ from the black and white of unselected text, so a single pixel tells which
    // colour painted it. Glyphs are hollow boxes: a probe inside one reads the background, a probe
    // on its outline the text colour.
    const COLORREF kSelBk = RGB(0, 0, 255), kSelText = RGB(255, 0, 0);
    FixedCanvas cv(40, 32);
    RECT r{0, 0, 30, 32};
    // "c d": rows "abc " and "def".
    cxTextOut(cv.dc(), "abc def", r, cxWordBreak, 2, 3, static_cast<hostlib::TColor>(kSelBk),
              static_cast<hostlib::TColor>(kSelText));
    EXPECT_EQ(cv.At(18, 5), kSelBk) << "inside c";
    EXPECT_EQ(cv.At(16, 1), kSelText) << "c's box in the selection text colour";
    EXPECT_EQ(cv.At(27, 5), kSelBk) << "the blank after c";
    EXPECT_EQ(cv.At(8, 1), kBlack) << "b is not selected";
    EXPECT_EQ(cv.At(10, 5), kWhite);
    EXPECT_EQ(cv.At(3, 21), kSelBk) << "d on the second row";
    EXPECT_EQ(cv.At(11, 21), kWhite) << "e is not selected";
    EXPECT_EQ(GetBkMode(cv.dc()), OPAQUE) << "background mode restored";
}

TEST(TextOutTest, HostileSelectionsAndEmptyRectanglesAreHarmless)
{
    FixedCanvas cv(40, 32);
    RECT r{0, 0, 30, 32};
    // The three selections start past the end, run past the end and start before the text. Each
    // must still answer the height of the one row.
    EXPECT_EQ(cxTextOut(cv.dc(), "abc", r, 0, 100, 5, hostlib::clRed, hostlib::clBlue), 16);
    EXPECT_EQ(cxTextOut(cv.dc(), "abc", r, 0, 1, 1000, hostlib::clRed, hostlib::clBlue), 16);
    EXPECT_EQ(cxTextOut(cv.dc(), "abc", r, 0, -4, 2, hostlib::clRed, hostlib::clBlue), 16);
    RECT empty{10, 10, 10, 40};
    EXPECT_EQ(cxTextOut(cv.dc(), "abc", empty, 0), 0);
    // No 8-pixel character fits into one pixel, so breaking must take something into a row
    // regardless, or it would never get through the text.
    RECT tiny{0, 0, 1, 32};
    EXPECT_GT(cxTextOut(cv.dc(), "abc def ghi", tiny, cxWordBreak | cxCharBreak), 0);
}

} // namespace
