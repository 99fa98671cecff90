// The text editor's face without a control: text margins by alignment and
// style, automatic height, content sizes, the selection painted, the cached
// rows moved with the view, and the hint of a cut text. The fixed-metrics
// face (8 pixels a character, rows of 16) and distinct system colours make
// every position and pixel exact.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <climits>
#include <string>

#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditUtils.h"
#include "components/editors/cxTextEdit.h"
#include "tests/components/editors/editors_canvas.h"
#include "tests/platform/graphics/canvas.h"

using namespace hostlib;
using namespace visualtest;
using quelvo::gfx::test::Distinct;

namespace {

// The list styles of the drop-down kinds.
class StyledProperties : public TcxCustomTextEditProperties {
public:
    static TClass StaticClass()
    {
        return DefineClass<StyledProperties, TcxCustomTextEditProperties>("TestStyledTextProperties");
    }
    TClass ClassType() const override { return StaticClass(); }
    TcxEditEditingStyle GetEditingStyle() override { return style; }
    TcxEditEditingStyle style = esEdit;
};

// The view is driven without an editor or a window. The properties create the view data, the view
// data fills the view info from a text and a rectangle, and the view info paints on a bitmap whose
// pixels the tests read. A test normally calls Make, then Show, then Paint.
struct TextView : VisualTest {
    quelvo::editors::test::FixedCanvas cv{200, 80};
    ObjectPtr<TCanvas> host = MakeObject<TCanvas>();
    TcxCanvas canvas{nullptr};
    ObjectPtr<StyledProperties> properties = MakeObject<StyledProperties>(nullptr);
    ObjectPtr<TFont> font = MakeObject<TFont>();
    ObjectPtr<TcxEditStyle> style;
    ObjectPtr<TcxCustomTextEditViewData> data;
    ObjectPtr<TcxCustomTextEditViewInfo> info = MakeObject<TcxCustomTextEditViewInfo>();

    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
        quelvo::gfx::test::SetDistinctSysColors();
        // Drawing passes through three layers: canvas draws on host, and host draws on the device
        // context of cv, where At reads the pixels.
        host->SetHandle(cv.dc());
        canvas.SetCanvas(host.get());
        font->SetName(quelvo::gfx::kFixedTestFace);
        font->SetHeight(-16);
    }
    void TearDown() override
    {
        // The view data was created from the style, so it is released first, and both go before
        // the library is finalized.
        data.reset();
        style.reset();
        cxLibraryFinalize();
        VisualTest::TearDown();
    }
    // A cell's style (in place) or an editor's (not).
    void Make(bool inplace)
    {
        // A cell's style is given the shared font itself, while an editor's style copies it into
        // the font it already has.
        style.reset(CreateObject<TcxEditStyle>(static_cast<TPersistent*>(nullptr), inplace));
        if (inplace)
            style->SetFont(font.get());
        else
            style->Font()->Assign(font.get());
        style->SetColor(clWindow);
        style->SetTextColor(clWindowText);
        style->LookAndFeel()->SetKind(lfStandard);
        // The view data is made anew, so the selection and paint options a test sets on it are
        // lost at the next Make and have to be set afterwards.
        data.reset(static_cast<TcxCustomTextEditViewData*>(properties->CreateViewData(style.get(), inplace)));
    }
    void Show(const std::string& text, const RECT& bounds)
    {
        // The value is turned into the drawn text first, because the calculation lays out what the
        // view info holds. The mouse at (-1, -1) with no button is outside the view, which keeps
        // it from looking hot or pressed.
        data->EditValueToDrawValue(&canvas, Variant(text), info.get());
        data->CalculateEx(&canvas, bounds, POINT{-1, -1}, cxmbNone, {}, info.get(), false);
    }
    void Paint()
    {
        // White removes what an earlier Paint left, so the ink found afterwards belongs to this
        // one.
        cv.Clear(quelvo::gfx::test::kWhite);
        info->PaintEx(&canvas);
    }
    // Columns of the row y that show the text colour, as [first, last].
    std::pair<int, int> InkColumns(int y, COLORREF ink)
    {
        // Both stay -1 if the row has no pixel of that colour, and callers test the first value
        // for that.
        int first = -1, last = -1;
        for (int x = 0; x < cv.width(); ++x)
            if (cv.At(x, y) == ink) {
                first = first < 0 ? x : first;
                last = x;
            }
        return {first, last};
    }
    // Returns the topmost row with that colour, or -1 if there is none.
    int InkRow(COLORREF ink)
    {
        for (int y = 0; y < cv.height(); ++y)
            if (InkColumns(y, ink).first >= 0)
                return y;
        return -1;
    }
};

// The colour SetUp gave to this system index. As the colours are distinct, a pixel tells which one
// was used to paint it.
COLORREF Sys(int index) { return Distinct(index); }

TEST_F(TextView, TextMarginsByAlignmentPlaceAndStyle)
{
    struct Case {
        TAlignment horz;
        TcxEditVertAlignment vert;
        bool inplace;
        TcxEditEditingStyle style;
        // Margins in the order left, top, right, bottom. Right alignment takes 2 pixels at the
        // right instead of 1. In esEdit the bottom margin is 1 in a cell and 3 in an editor, and
        // outside a cell the list and no-edit styles start 2 pixels from the left.
        RECT offset;
    } cases[] = {
        {taLeftJustify, taTopJustify, false, esEdit, {1, 1, 1, 3}},
        {taRightJustify, taTopJustify, false, esEdit, {1, 1, 2, 3}},
        {taCenter, taVCenter, false, esEdit, {1, 1, 1, 3}},
        {taLeftJustify, taTopJustify, true, esEdit, {1, 1, 1, 1}},
        {taRightJustify, taTopJustify, true, esFixedList, {1, 1, 2, 1}},
        {taLeftJustify, taTopJustify, false, esFixedList, {2, 2, 1, 2}},
        {taLeftJustify, taVCenter, false, esNoEdit, {2, 1, 1, 3}},
    };
    for (const Case& c : cases) {
        properties->style = c.style;
        properties->Alignment()->SetHorz(c.horz);
        properties->Alignment()->SetVert(c.vert);
        // Whether the view is in place is fixed when the view data is created, so every case
        // builds its own.
        Make(c.inplace);
        const RECT offset = data->GetDrawTextOffset();
        EXPECT_TRUE(EqualRect(&offset, &c.offset)) << &c - cases << ": " << offset.left << "," << offset.top << ","
                                                  << offset.right << "," << offset.bottom;
    }
}

TEST_F(TextView, ALeftTextStartsAtItsMarginAndARightTextEndsTwoPixelsBeforeTheEdge)
{
    Make(true);
    Show("ab", RECT{10, 10, 110, 30});
    Paint();
    const COLORREF ink = Sys(COLOR_WINDOWTEXT);
    const int row = InkRow(ink);
    ASSERT_GE(row, 10);
    const int left = InkColumns(row, ink).first;
    // The left margin puts the first cell at columns 11 to 18. The glyph may begin anywhere inside
    // that cell, hence a range and not one exact column.
    EXPECT_GE(left, 10 + 1);
    EXPECT_LT(left, 10 + 1 + 8);

    properties->Alignment()->SetHorz(taRightJustify);
    Make(true);
    Show("ab", RECT{10, 10, 110, 30});
    Paint();
    int right = -1;
    // The last letter may reach furthest right in any of its rows, so all rows are scanned. The
    // result must lie in the last cell, columns 100 to 107.
    for (int y = 10; y < 30; ++y)
        right = std::max(right, InkColumns(y, ink).second);
    EXPECT_LE(right, 110 - 1 - 2) << "the right margin is two pixels";
    EXPECT_GT(right, 110 - 1 - 2 - 8);
}

TEST_F(TextView, ASelectionIsPaintedInHighlightUpToTheEnd)
{
    Make(true);
    struct Case {
        int start, length;
        // A length past the end is cut: 10 characters from position 1 of "abc" leave 2. A start at
        // the end of the text or before it selects nothing.
        int highlightedChars;
    } cases[] = {{1, 1, 1}, {1, 10, 2}, {3, 2, 0}, {-1, 2, 0}};
    for (const Case& c : cases) {
        // The selection lives in the view data and has to be set before Show, which carries it
        // into the view info that is painted.
        data->SelStart = c.start;
        data->SelLength = c.length;
        Show("abc", RECT{0, 0, 100, 20});
        Paint();
        int first = -1, last = -1;
        for (int y = 0; y < 20; ++y) {
            // This measures the highlighted background, which fills whole cells. For the selection
            // 1+1 it covers columns 9 to 16: the margin of 1, one character of 8, then 8 pixels of
            // width.
            const auto [f, l] = InkColumns(y, Sys(COLOR_HIGHLIGHT));
            if (f >= 0) {
                first = first < 0 ? f : std::min(first, f);
                last = std::max(last, l);
            }
        }
        const int width = first < 0 ? 0 : last - first + 1;
        EXPECT_EQ(width, c.highlightedChars * 8) << "selection " << c.start << "+" << c.length;
        if (c.highlightedChars > 0) {
            EXPECT_EQ(first, 1 + c.start * 8) << "selection " << c.start << "+" << c.length;
        }
    }
}

TEST_F(TextView, SelectionColours)
{
    Make(true);
    data->SelStart = 0;
    data->SelLength = 1;
    struct Case {
        TColor text, background, styleColor;
        // With neither colour given the system's highlight pair is used, unless the style's own
        // colour is the highlight; then it is white on black, as the selection would not stand
        // out. With one colour given the other is its inverse: 0x0000FF leads to 0xFFFF00. Two
        // given colours are taken as they are.
        TColor wantText, wantBackground;
    } cases[] = {
        {clDefault, clDefault, clWindow, clHighlightText, clHighlight},
        {clDefault, clDefault, clHighlight, clWhite, clBlack},
        {TColor(0x0000FF), clDefault, clWindow, TColor(0x0000FF), TColor(0xFFFF00)},
        {clDefault, TColor(0x00FF00), clWindow, TColor(0xFF00FF), TColor(0x00FF00)},
        {clRed, clBlue, clWindow, clRed, clBlue},
    };
    for (const Case& c : cases) {
        style->SetColor(c.styleColor);
        data->SelTextColor = c.text;
        data->SelBackgroundColor = c.background;
        // The colours are worked out by this call alone, so nothing has to be laid out or painted.
        data->PrepareSelection(info.get());
        EXPECT_EQ(info->SelTextColor, c.wantText) << &c - cases;
        EXPECT_EQ(info->SelBackgroundColor, c.wantBackground) << &c - cases;
    }
}

TEST_F(TextView, ContentHeightIsZeroOnlyForAnEmptyTextThatMayHaveNone)
{
    Make(true);
    TcxEditSizeProperties unconstrained;
    // The canvas must carry the style's font before the row is measured. The expected height is
    // one text row plus the view's own correction.
    canvas.SetFont(style->GetVisibleFont());
    const int row = canvas.TextHeight("Zg") + GetTextEditContentSizeCorrection(data.get()).cy;
    EXPECT_EQ(GetTextEditContentSize(&canvas, data.get(), "", data->GetDrawTextFlags(), unconstrained).cy, row);
    data->PaintOptions = {epoAllowZeroHeight};
    EXPECT_EQ(GetTextEditContentSize(&canvas, data.get(), "", data->GetDrawTextFlags(), unconstrained).cy, row)
        << "no width: the empty text keeps one row";
    TcxEditSizeProperties width{0, 50, -1};
    // The height is zero when three things meet: the option, an empty text and a given width. The
    // checks around this one take them away one at a time, and the full row comes back.
    EXPECT_EQ(GetTextEditContentSize(&canvas, data.get(), "", data->GetDrawTextFlags(), width).cy, 0);
    EXPECT_EQ(GetTextEditContentSize(&canvas, data.get(), "abc", data->GetDrawTextFlags(), width).cy, row);
    data->PaintOptions = {};
    EXPECT_EQ(GetTextEditContentSize(&canvas, data.get(), "", data->GetDrawTextFlags(), width).cy, row);
    // The width of 2 + 5 * 8 = 42 has room for one word of four letters, while two words with
    // their space need 72. So the text breaks into three rows.
    EXPECT_EQ(GetTextEditContentSize(&canvas, data.get(), "abcd efgh ijkl", data->GetDrawTextFlags(),
                                     TcxEditSizeProperties{0, 2 + 5 * 8, -1})
                  .cy,
              3 * canvas.TextHeight("Zg") + GetTextEditContentSizeCorrection(data.get()).cy)
        << "a given width wraps the text into rows";
    const SIZE one = GetTextEditContentSize(&canvas, data.get(), "abcd", data->GetDrawTextFlags(), unconstrained);
    EXPECT_EQ(one.cx, 4 * 8 + GetTextEditContentSizeCorrection(data.get()).cx);
}

TEST_F(TextView, AutomaticHeightWrapsAndTopsOnlyWhenNeeded)
{
    properties->Alignment()->SetVert(taVCenter);
    Make(true);
    // Set between Make, which creates view data without this option, and Show, which reads it.
    data->PaintOptions = {epoAutoHeight};
    Show("abc", RECT{0, 0, 100, 40});
    EXPECT_TRUE(info->DrawTextFlags & cxSingleLine) << "one row keeps its flags";
    // The vertical alignment sits four bits up in the flags, so the constant is shifted before it
    // is compared.
    EXPECT_EQ(info->DrawTextFlags & cxTextAlignYMask, unsigned(taCenterY) << 4);

    // Nine characters need 72 pixels and do not fit 50, so the text breaks into two rows, 32
    // pixels high in all.
    Show("abcd efgh", RECT{0, 0, 50, 40});
    EXPECT_FALSE(info->DrawTextFlags & cxSingleLine) << "two rows wrap";
    EXPECT_TRUE(info->DrawTextFlags & cxWordBreak);
    EXPECT_EQ(info->DrawTextFlags & cxTextAlignYMask, unsigned(taCenterY) << 4) << "two rows of 16 fit 40";

    // Four words make four rows, 64 pixels in a height of 40. The alignment bits are then cleared,
    // which stands for the top, so that the first row remains visible.
    Show("abcd efgh ijkl mnop", RECT{0, 0, 50, 40});
    EXPECT_EQ(info->DrawTextFlags & cxTextAlignYMask, 0u) << "rows that overflow are topped";
}

TEST_F(TextView, RowsAreLaidOutOnceAndMoveWithTheView)
{
    Make(true);
    Show("ab", RECT{0, 0, 60, 20});
    Paint();
    // The rows are laid out by painting and not by Show, as the last check of this test confirms.
    ASSERT_TRUE(info->TextOutData.Initialized);
    const int x = info->TextOutData.Rows[0].TextOriginX;
    // Offset must move the cached rows along with the rectangles, because a second Paint uses them
    // without a new layout.
    info->Offset(50, 30);
    EXPECT_EQ(info->TextOutData.Rows[0].TextOriginX, x + 50);
    cv.Clear(quelvo::gfx::test::kWhite);
    info->Paint(&canvas);
    EXPECT_EQ(InkRow(Sys(COLOR_WINDOWTEXT)) >= 30, true) << "the moved rows paint where the view went";
    // The bounds and the text are the same as before, and still the cached rows are dropped.
    Show("ab", RECT{0, 0, 60, 20});
    EXPECT_FALSE(info->TextOutData.Initialized) << "a new calculation lays out again";
}

TEST_F(TextView, AHintShowsACutText)
{
    Make(true);
    Show("abcdefghij", RECT{0, 0, 120, 20});
    std::string text;
    // It starts as true, so finding it false later shows that the call filled it in.
    bool multiLine = true;
    RECT textRect{};
    EXPECT_FALSE(info->NeedShowHint(&canvas, POINT{5, 5}, RECT{}, text, multiLine, textRect)) << "it fits";
    // Ten characters take 80 pixels. They fit the view's 120, but not the 40 that are visible
    // here. In the calls with an empty rectangle the view's own bounds decide.
    EXPECT_TRUE(info->NeedShowHint(&canvas, POINT{5, 5}, RECT{0, 0, 40, 20}, text, multiLine, textRect))
        << "the row ends outside the visible part";
    EXPECT_EQ(text, "abcdefghij");
    EXPECT_FALSE(multiLine);
    EXPECT_FALSE(info->NeedShowHint(&canvas, POINT{60, 5}, RECT{0, 0, 40, 20}, text, multiLine, textRect))
        << "the point is outside the visible part";
    // 26 characters need 208 pixels, more than the view's own 120, so the hint is due without any
    // visible part being given.
    Show("abcdefghijklmnopqrstuvwxyz", RECT{0, 0, 120, 20});
    EXPECT_TRUE(info->NeedShowHint(&canvas, POINT{5, 5}, RECT{}, text, multiLine, textRect));
}

TEST_F(TextView, PasswordsAndEmptyTexts)
{
    // The mask is applied when the value is turned into the drawn text, so the view info holds
    // "***" and not the value.
    properties->SetEchoMode(eemPassword);
    Make(true);
    Show("abc", RECT{0, 0, 100, 20});
    EXPECT_EQ(info->Text, "***");
    properties->SetEchoMode(eemNormal);
    Make(true);
    Show("", RECT{0, 0, 100, 20});
    Paint();
    EXPECT_EQ(InkRow(Sys(COLOR_WINDOWTEXT)), -1) << "nothing but the background";
    // A point inside the margins must show the window colour. This proves that the view was
    // painted and that the missing ink does not come from an untouched bitmap.
    EXPECT_EQ(cv.At(5, 5), Sys(COLOR_WINDOW));
}

} // namespace
