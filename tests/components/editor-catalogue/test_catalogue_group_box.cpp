// The group box and the button group as a user sees them: where the caption
// goes on each edge, the frame with its caption gap, the etched line, the
// turned caption without its accelerator, the styles, and the button group's
// columns, rows, arrow keys and buttons kept in step with the items.
#include "tests/components/editor-catalogue/catalogue_fixture.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "components/editor-catalogue/cxGroupBox.h"
#include "components/editor-catalogue/cxRadioGroup.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditStyles.h"
#include "platform/windows/winuser.h"
#include "tests/platform/graphics/canvas.h"

using namespace hostlib;
using namespace cataloguetest;

namespace {

// The fixture shows a 200 by 150 group box captioned "Cap", in a fixed face and in system colours
// that all differ, so that a single pixel tells which part of the frame was drawn there. Most
// tests change a property, call Pump so that layout and painting catch up, and then read the view
// info or the pixels. The scanning helpers find the frame by looking for the first pixel that is
// not background, so their column or row has to miss the caption. The button group tests at the
// end work on bare properties objects and need no form.
class GroupBoxTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // Comes before the form is made and painted. If shadow, highlight and background shared a
        // value, the pixel checks could not tell one from another.
        quelvo::gfx::test::SetDistinctSysColors();
        form = NewForm(400, 300);
        box = Add<TcxGroupBox>(form, "Box", 10, 10, 200, 150);
        // The fixed face makes the text size predictable, 8 pixels a character and 16 high, and
        // the expected rectangles are worked out from that.
        UseFixedFace(box->Style()->Font());
        // Native style would leave the frame to the system's theme; with it off, the 3D border
        // gives the etched pair of lines that the tests look for.
        box->Style()->LookAndFeel()->SetNativeStyle(false);
        box->Style()->SetBorderStyle(ebs3D);
        box->SetCaption("Cap");
        form->Show();
        Pump();
    }
    void TearDown() override
    {
        // Frees the form, and the box with it, while the base fixture is still set up, then clears
        // the pointer so that nothing later uses it.
        if (form) form->Free();
        form = nullptr;
        CatalogueTest::TearDown();
    }
    // Asks the view info each time, so it keeps up with style changes made in the middle of a
    // test.
    std::uint32_t Background() { return Rgb(box->GetViewInfo()->BackgroundColor()); }
    // The first row, going down column x, that is not the background.
    int FirstLineDown(int x)
    {
        for (int y = 0; y < box->Height(); ++y)
            if (Pixel(box, x, y) != Background()) return y;
        // A column of nothing but background gives -1, which tests can tell from row 0.
        return -1;
    }
    // The same search along row y, giving the first column from the left that is not background.
    int FirstLineRight(int y)
    {
        for (int x = 0; x < box->Width(); ++x)
            if (Pixel(box, x, y) != Background()) return x;
        return -1;
    }

    TcxGroupBox* box = nullptr;
};

}  // namespace

TEST_F(GroupBoxTest, DefaultsOfTheGroupBox)
{
    // Uses a new box because the fixture's own has already been given a size, a style and a
    // caption.
    auto* fresh = CreateObject<TcxGroupBox>(form);
    EXPECT_EQ(fresh->Width(), 105);
    EXPECT_EQ(fresh->Height(), 185);
    EXPECT_FALSE(fresh->TabStop());
    EXPECT_FALSE(fresh->AutoSize());
    EXPECT_EQ(fresh->Alignment(), alTopLeft);
}

TEST_F(GroupBoxTest, TheCaptionRectangleFollowsTheAlignment)
{
    // "Cap" in the fixed face: 24 wide, 16 high; the box is 200 by 150.
    struct Case {
        TcxCaptionAlignment alignment;
        RECT expected;
    };
    // Along the top, left is a margin of 8, centre is (200 - 24) / 2 = 88 and right is 200 - 8 -
    // 24 = 168. Turned captions swap width and height: 16 wide and 24 high, centred at (150 - 24)
    // / 2 = 63, and reaching one pixel past the box's edge, to -1 on the left and 201 on the
    // right.
    const Case cases[] = {
        {alTopLeft, {8, 0, 32, 16}},          {alTopCenter, {88, 0, 112, 16}},
        {alTopRight, {168, 0, 192, 16}},      {alBottomLeft, {8, 132, 32, 148}},
        {alBottomCenter, {88, 132, 112, 148}}, {alBottomRight, {168, 132, 192, 148}},
        {alCenterCenter, {88, 67, 112, 83}},  {alLeftTop, {-1, 8, 15, 32}},
        {alLeftCenter, {-1, 63, 15, 87}},     {alLeftBottom, {-1, 118, 15, 142}},
        {alRightTop, {185, 8, 201, 32}},      {alRightCenter, {185, 63, 201, 87}},
        {alRightBottom, {185, 118, 201, 142}},
    };
    for (const Case& c : cases) {
        box->SetAlignment(c.alignment);
        Pump();
        const RECT r = box->GetViewInfo()->CaptionRect;
        EXPECT_EQ(r.left, c.expected.left) << c.alignment;
        EXPECT_EQ(r.top, c.expected.top) << c.alignment;
        EXPECT_EQ(r.right, c.expected.right) << c.alignment;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.alignment;
    }
    box->Style()->SetShadow(true);
    box->SetAlignment(alRightCenter);
    Pump();
    EXPECT_EQ(box->GetViewInfo()->CaptionRect.top, 63) << "the right side ignores the shadow";
    box->SetAlignment(alLeftCenter);
    Pump();
    // The shadow takes 3 pixels, leaving 147, and (147 - 24) / 2 rounds down to 61, so the bottom
    // is 86 where it was 87 without a shadow. The space is measured from the bottom, so the odd
    // pixel ends up above the caption.
    EXPECT_EQ(box->GetViewInfo()->CaptionRect.bottom, 150 - 3 - (150 - 3 - 24) / 2) << "the left side allows for it";
}

TEST_F(GroupBoxTest, TheFrameLeavesAGapForTheCaptionOnly)
{
    const RECT caption = box->GetViewInfo()->CaptionRect;
    // Column 150 is well to the right of the caption, which ends at 32, so the first pixel found
    // belongs to the frame and not to a letter.
    const int line = FirstLineDown(150);
    ASSERT_GT(line, 0);
    EXPECT_EQ(line, 16 / 2 - 2 + 1) << "the line runs through the caption's middle";
    EXPECT_EQ(Pixel(box, 150, line), Rgb(clBtnShadow));
    EXPECT_EQ(Pixel(box, 150, line + 1), Rgb(clBtnHighlight)) << "etched";
    // Leaves out the first and last columns of the caption rectangle, so the gap is checked from 9
    // to 30.
    for (int x = caption.left + 1; x < caption.right - 1; ++x)
        EXPECT_NE(Pixel(box, x, line), Rgb(clBtnShadow)) << "the gap at " << x;

    box->SetCaption("");
    Pump();
    // These columns cover most of the former gap, and line is the row found earlier, so this also
    // shows that the frame does not move when the caption is emptied.
    for (int x = 20; x < 40; ++x) EXPECT_EQ(Pixel(box, x, line), Rgb(clBtnShadow)) << "no gap without a caption";

    box->SetCaption("Cap");
    box->SetAlignment(alCenterCenter);
    Pump();
    // The row is searched for again because a centred caption no longer pushes the top line down.
    // The columns checked take in 88 to 112, where the caption now sits lower in the box.
    const int top = FirstLineDown(20);
    for (int x = 20; x < 180; ++x) EXPECT_EQ(Pixel(box, x, top), Rgb(clBtnShadow)) << "centred: no gap at " << x;
}

TEST_F(GroupBoxTest, TheEtchedLineLeavesItsCrossingPixelsInTheBackground)
{
    const int top = FirstLineDown(150);
    const int left = FirstLineRight(100);
    // Scanning inwards from the far edges meets the outer of the two etched lines first. On the
    // bottom and right that is the light one, while on the top and left it is the dark one.
    int bottom = box->Height() - 1;
    while (Pixel(box, 100, bottom) == Background()) --bottom;
    int right = box->Width() - 1;
    while (Pixel(box, right, 100) == Background()) --right;
    EXPECT_EQ(Pixel(box, left, top), Rgb(clBtnShadow));
    EXPECT_EQ(Pixel(box, left + 1, top + 1), Rgb(clBtnHighlight));
    EXPECT_EQ(Pixel(box, right, bottom), Rgb(clBtnHighlight));
    EXPECT_EQ(Pixel(box, left, bottom), Background()) << "bottom-left crossing";
    EXPECT_EQ(Pixel(box, right, top), Background()) << "top-right crossing";
}

// Without the 3D look the frame is a plain line, and the box follows its
// parent's setting until it has its own.
TEST_F(GroupBoxTest, WithoutThe3DLookTheFrameIsAPlainLine)
{
    form->SetCtl3D(false);
    Pump();
    EXPECT_FALSE(box->Ctl3D()) << "taken from the parent";
    const int top = FirstLineDown(150);
    const int left = FirstLineRight(100);
    EXPECT_EQ(Pixel(box, left, top), Rgb(clWindowFrame));
    EXPECT_EQ(Pixel(box, left + 1, top + 1), Background()) << "no etched light line";
    EXPECT_EQ(Pixel(box, left, 100), Rgb(clWindowFrame));
    // The form's setting is still off here, so the etched look can only come from the box's own
    // value. The earlier left and top are used again, which means both looks put the frame in the
    // same place.
    box->SetCtl3D(true);
    Pump();
    EXPECT_EQ(Pixel(box, left, top), Rgb(clBtnShadow)) << "etched again";
    EXPECT_EQ(Pixel(box, left + 1, top + 1), Rgb(clBtnHighlight));
}

TEST_F(GroupBoxTest, TurnedCaptionsDropTheAccelerator)
{
    box->SetCaption("&File");
    // A level caption keeps its ampersand, since drawing turns it into the underline; it is
    // removed only once the caption is turned.
    EXPECT_EQ(box->VisibleCaption(), "&File");
    box->SetAlignment(alLeftTop);
    EXPECT_EQ(box->VisibleCaption(), "File");
    EXPECT_TRUE(box->IsVerticalText());
    LOGFONTA lf{};
    GetObjectA(box->CaptionFont()->Handle(), sizeof lf, &lf);
    // Escapement counts tenths of a degree anticlockwise: 900 is a quarter turn, reading upwards
    // on the left side, and 2700 reads downwards on the right.
    EXPECT_EQ(lf.lfEscapement, 900);
    box->SetAlignment(alRightBottom);
    // The font is asked for again because its angle depends on the alignment just set.
    GetObjectA(box->CaptionFont()->Handle(), sizeof lf, &lf);
    EXPECT_EQ(lf.lfEscapement, 2700);
    EXPECT_EQ(box->GetCaptionDrawingFlags() & DT_NOPREFIX, DT_NOPREFIX);
}

// A right-to-left caption reads from the right: "Name:" shows as ":Name" does
// left to right, in the place its alignment gives, at the left or the right.
// The face is a real one (installed with the build's packages) whose glyphs
// differ, so the order of the characters shows in the pixels.
TEST_F(GroupBoxTest, ARightToLeftCaptionReadsFromTheRightWhereItsAlignmentPutsIt)
{
    box->Style()->Font()->SetName("DejaVu Sans");
    box->Style()->Font()->SetHeight(-16);
    auto captionRows = [&](const char* caption, TBiDiMode mode) {
        box->SetBiDiMode(mode);
        box->SetCaption(caption);
        Pump();
        std::vector<std::uint32_t> pixels;
        // Pixels are stored row by row, so column x of row y is at y * width + x, which is how
        // inkColumns finds them.
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < box->Width(); ++x) pixels.push_back(Pixel(box, x, y));
        return pixels;
    };
    // The first and last inked columns above the frame line.
    auto inkColumns = [&](const std::vector<std::uint32_t>& rows) {
        // Starts inside out, so the first inked pixel sets both ends; rows with no ink leave the
        // last column at -1.
        std::pair<int, int> span{box->Width(), -1};
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < box->Width(); ++x)
                if (rows[static_cast<std::size_t>(y * box->Width() + x)] != Background())
                    span = {std::min(span.first, x), std::max(span.second, x)};
        return span;
    };
    // In a face whose glyphs all look alike, the comparison in the loop would hold even if the
    // colon had stayed where it was.
    ASSERT_NE(captionRows("Name:", bdLeftToRight), captionRows(":Name", bdLeftToRight))
        << "the face must tell the characters apart";
    for (const TcxCaptionAlignment alignment : {alTopLeft, alTopRight}) {
        SCOPED_TRACE(alignment);
        box->SetAlignment(alignment);
        const auto rightToLeft = captionRows("Name:", bdRightToLeft);
        // Has to be read before the next captionRows call, which switches the box back to left to
        // right.
        EXPECT_EQ(box->GetCaptionDrawingFlags() & DT_RTLREADING, static_cast<UINT>(DT_RTLREADING));
        EXPECT_EQ(rightToLeft, captionRows(":Name", bdLeftToRight));
        const RECT caption = box->GetViewInfo()->CaptionRect;
        const auto [first, last] = inkColumns(rightToLeft);
        if (alignment == alTopLeft) {
            EXPECT_GE(first, 8);
            EXPECT_LT(last, box->Width() / 2);
        } else {
            EXPECT_EQ(caption.right, box->Width() - 8);
            EXPECT_GT(first, box->Width() / 2);
            EXPECT_LT(last, box->Width() - 8);
        }
    }
}

TEST_F(GroupBoxTest, AFlatBorderStaysFlatInTheHotStyle)
{
    box->Style()->SetHotTrack(true);
    box->Style()->SetBorderStyle(ebsFlat);
    EXPECT_EQ(box->StyleHot()->BorderStyle(), ebsFlat);
    // Neither the hot nor the focused style is given a border here, so both take theirs from the
    // main style.
    EXPECT_EQ(box->StyleFocused()->BorderStyle(), ebsFlat);
    box->Style()->SetBorderStyle(ebsSingle);
    EXPECT_EQ(box->StyleHot()->BorderStyle(), ebsThick) << "other borders grow as usual";
}

TEST_F(GroupBoxTest, ChildrenAlignInsideTheCaptionAndBorder)
{
    auto* child = Add<visualtest::TTraceControl>(box, "child", 0, 0, 10, 10);
    child->SetAlign(alClient);
    Pump();
    EXPECT_EQ(child->Top(), 16 + 3) << "the caption side: text height + 3";
    box->SetAlignment(alCenterCenter);
    Pump();
    EXPECT_LT(child->Top(), 16) << "no caption side";
}

TEST_F(GroupBoxTest, TheAcceleratorFocusesTheFirstChild)
{
    box->SetCaption("&Group");
    auto* first = Add<visualtest::TTraceControl>(box, "first", 10, 30, 30, 20);
    first->SetTabStop(true);
    auto* other = Add<visualtest::TTraceControl>(form, "other", 250, 10, 30, 20);
    other->SetTabStop(true);
    Pump();
    // The focus starts outside the box, so finding it on the first child afterwards can only be
    // the accelerator's work.
    other->SetFocus();
    Pump();
    KeyWith(VK_MENU, 'G');
    EXPECT_EQ(TWinControl::FindControl(GetFocus()), first);
}

// ---- button group ------------------------------------------------------------------------------

TEST(ButtonGroupProperties, ColumnsLeaveNoneEmpty)
{
    struct Case {
        int items, columns, expected;
    };
    // The counts agree with filling columns in turn: 5 items in 4 columns need 2 to a column, and
    // 2 to a column fills only 3. Asking for 0 columns still gives one when there is an item,
    // while no items give none.
    const Case cases[] = {{5, 4, 3}, {7, 3, 3}, {2, 4, 2}, {0, 4, 0}, {1, 0, 1}};
    for (const Case& c : cases) {
        auto p = MakeObject<TcxCustomButtonGroupProperties>(nullptr);
        for (int i = 0; i < c.items; ++i) p->Items()->Add();
        p->SetColumns(c.columns);
        EXPECT_EQ(p->GetColumnCount(), c.expected) << c.items << " in " << c.columns;
    }
    auto p = MakeObject<TcxCustomButtonGroupProperties>(nullptr);
    // A negative number is raised to 1 as it is stored, so Columns itself never reads back as -3.
    p->SetColumns(-3);
    EXPECT_EQ(p->Columns(), 1);
}

TEST(ButtonGroupProperties, ItemsExposeTheirCaptionsToTheCheckStateEncoding)
{
    auto p = MakeObject<TcxCustomButtonGroupProperties>(nullptr);
    static_cast<TcxButtonGroupItem*>(p->Items()->Add())->SetCaption("a");
    static_cast<TcxButtonGroupItem*>(p->Items()->Add())->SetCaption("b");
    TcxCheckStates states{cbsChecked, cbsGrayed};
    Variant value;
    CalculateCheckStatesValue(cvfCaptions, p->Items(), value, &states);
    // The expected text runs from the last item to the first, each with its own caption, and the
    // checked and the grayed item are both written with a 1. States are matched to items by
    // position.
    EXPECT_EQ(VarToStr(value), "1:b;1:a");
}
