// Editor layout and painting without a control: buttons placed, stretched,
// hidden and pressed by the view data, frames and buttons painted by the
// view info, and minimal repaints. The fixed-metrics face (8 pixels a
// character) and a palette of distinct system colours make every width and
// pixel exact.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <climits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/editors/cxEditControl.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditUtils.h"
#include "components/editors/cxEditViewData.h"
#include "components/foundation/dxThemeManager.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/graphics/uxtheme.h"
#include "tests/components/editors/editors_canvas.h"
#include "tests/platform/graphics/canvas.h"

// EXPECT_EQ compares from inside gtest's own namespace and finds this by argument-dependent
// lookup, which does not search the unnamed namespace further down.
inline bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
// gtest calls PrintTo for the values in a failure message; without it a rectangle would appear as
// raw bytes. The order matches the RECT literals in the tests.
inline void PrintTo(const RECT& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

using namespace hostlib;
using namespace visualtest;
using quelvo::gfx::test::Distinct;

namespace {

// Matches what is painted only once SetUp has installed the distinct palette; a pixel can then be
// traced back to one system colour.
COLORREF SystemColor(int index) { return Distinct(index); }

// A test sets up properties and style, calls Data, then Calculate, and reads the results from
// viewInfo. Members are destroyed in reverse order, so the style, which may have been handed the
// font by pointer, goes before the font.
struct Layout {
    ObjectPtr<TcxCustomEditProperties> properties = MakeObject<TcxCustomEditProperties>(nullptr);
    ObjectPtr<TFont> font = MakeObject<TFont>();
    ObjectPtr<TcxEditStyle> style;
    ObjectPtr<TcxCustomEditViewData> viewData;
    // Each Calculate fills this same object, so a test that compares two passes has to Assign the
    // first to another object beforehand.
    ObjectPtr<TcxCustomEditViewInfo> viewInfo = MakeObject<TcxCustomEditViewInfo>();

    // A cell's style holds what the list control feeds in; a stand-alone
    // editor's resolves its values.
    explicit Layout(bool inplace)
    {
        font->SetName(quelvo::gfx::kFixedTestFace);
        font->SetHeight(-16);
        style.reset(CreateObject<TcxEditStyle>(static_cast<TPersistent*>(nullptr), inplace));
        if (inplace)
            style->SetFont(font.get());
        else
            style->Font()->Assign(font.get());
        style->LookAndFeel()->SetKind(lfStandard);
    }
    // A width of 0 asks for the natural width of the kind; any other value is a fixed width with a
    // lower limit of 4, as ButtonWidthsByKind shows.
    TcxEditButton* AddButton(TcxEditButtonKind kind, int width = 0, bool left = false)
    {
        auto* button = static_cast<TcxEditButton*>(properties->Buttons()->Add());
        button->SetKind(kind);
        button->SetWidth(width);
        button->SetLeftAlignment(left);
        return button;
    }
    TcxCustomEditViewData* Data(bool inplace)
    {
        // Replaces the previous view data, so a pointer returned earlier dangles after a second
        // call. The tests pass the same inplace here as to the constructor.
        viewData.reset(properties->CreateViewData(style.get(), inplace));
        return viewData.get();
    }
    // Data must have been called first, since viewData is null until then. The default point (-1,
    // -1) lies outside the rectangles the tests use, so no button counts as hovered.
    void Calculate(TcxCanvas* canvas, const RECT& bounds, POINT p = {-1, -1}, TcxMouseButton button = cxmbNone,
                   TShiftState shift = {}, bool isMouseEvent = false)
    {
        viewData->CalculateEx(canvas, bounds, p, button, shift, viewInfo.get(), isMouseEvent);
    }
    // The index counts the buttons of the last calculation, not those of the collection. Hidden
    // buttons have no entry, and nothing checks the range here.
    TcxEditButtonViewInfo* Button(int i) const { return viewInfo->ButtonsInfo[static_cast<size_t>(i)].get(); }
};

// The canvas chain is cv's device context, then host, then canvas. It is joined in SetUp because
// canvas is built without a TCanvas. The 120 by 60 pixels hold every layout that gets painted;
// larger ones are only calculated.
struct ViewDataTest : VisualTest {
    quelvo::editors::test::FixedCanvas cv{120, 60};
    ObjectPtr<TCanvas> host = MakeObject<TCanvas>();
    TcxCanvas canvas{nullptr};
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
        // Has to precede any painting, since the expected colours are computed from the same
        // palette.
        quelvo::gfx::test::SetDistinctSysColors();
        host->SetHandle(cv.dc());
        canvas.SetCanvas(host.get());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the library goes down while the base fixture is still up.
        cxLibraryFinalize();
        VisualTest::TearDown();
    }
};

TEST_F(ViewDataTest, RightButtonsLineUpFromTheOutsideIn)
{
    Layout cell(true);
    cell.AddButton(bkEllipsis);
    cell.AddButton(bkEllipsis);
    // Each ellipsis button is 17 wide: the outer one starts at 100 - 17 = 83, the next at 83 - 17
    // = 66, and the client area ends where the buttons begin.
    cell.Data(true)->CalculateEx(&canvas, RECT{0, 0, 100, 20}, POINT{-1, -1}, cxmbNone, {}, cell.viewInfo.get(), false);
    ASSERT_EQ(cell.viewInfo->ButtonCount(), 2);
    EXPECT_EQ(cell.Button(1)->Bounds, (RECT{83, 0, 100, 20})) << "the collection's last button is the outermost";
    EXPECT_EQ(cell.Button(0)->Bounds, (RECT{66, 0, 83, 20}));
    EXPECT_TRUE(cell.Button(1)->Data.Rightmost);
    EXPECT_TRUE(cell.Button(0)->Data.Leftmost);
    EXPECT_FALSE(cell.Button(0)->Data.Rightmost);
    EXPECT_EQ(cell.Button(0)->Data.Style, bts3D) << "a standard cell's buttons are 3-D";
    EXPECT_EQ(cell.viewInfo->ClientRect.right, 66);
}

TEST_F(ViewDataTest, ButtonWidthsByKind)
{
    // The ampersand in a caption marks the accelerator and takes no width: "&OK" is 4 + 2 * 8 + 3
    // = 23. "&W" would come to 15 and is raised to the 17 of a scroll bar.
    struct Case {
        const char* name;
        TcxEditButtonKind kind;
        const char* caption;
        int width;
        int expected;
    } cases[] = {
        {"ellipsis", bkEllipsis, "", 0, 17},
        {"text wider than a scroll bar", bkText, "&OK", 0, 4 + 16 + 3},
        {"text narrower", bkText, "&W", 0, 17},
        {"fixed width", bkDown, "", 30, 30},
        {"fixed below the margin", bkDown, "", 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout cell(true);
        cell.AddButton(c.kind, c.width)->SetCaption(c.caption);
        cell.Data(true);
        cell.Calculate(&canvas, RECT{0, 0, 100, 20});
        EXPECT_EQ(cell.Button(0)->Bounds.right - cell.Button(0)->Bounds.left, c.expected);
    }
}

TEST_F(ViewDataTest, ButtonsOnlyStretchesByShareAndMeasuringStaysOut)
{
    Layout cell(true);
    // The buttons want 60 of the 90 pixels. The remaining 30 are split in proportion to their
    // widths: 30 * 20 / 60 = 10 and 30 * 40 / 60 = 20.
    cell.properties->SetButtonsViewStyle(bvsButtonsOnly);
    cell.AddButton(bkDown, 20);
    cell.AddButton(bkDown, 40);
    TcxCustomEditViewData* data = cell.Data(true);
    cell.Calculate(&canvas, RECT{0, 0, 90, 20});
    EXPECT_TRUE(data->ButtonsOnlyStyle);
    EXPECT_EQ(cell.Button(0)->Bounds, (RECT{0, 0, 30, 20})) << "20 + 10";
    EXPECT_EQ(cell.Button(1)->Bounds, (RECT{30, 0, 90, 20})) << "40 + 20";
    // For this in-place editor a width of INT_MAX turns the flag off again, so it belongs to the
    // last calculation and not to the properties. A stand-alone editor does stretch its buttons in
    // that width, as a later test pins.
    cell.Calculate(&canvas, RECT{0, 0, INT_MAX, 20});
    EXPECT_FALSE(data->ButtonsOnlyStyle) << "a measuring pass";
}

TEST_F(ViewDataTest, HiddenButtonsShowWhenFocused)
{
    Layout cell(true);
    cell.AddButton(bkDown);
    cell.style->SetButtonTransparency(ebtHideInactive);
    TcxCustomEditViewData* data = cell.Data(true);
    // The point lies where the button would be, at 73 to 90: hovering there does not bring a
    // hidden button back, the focus does.
    cell.Calculate(&canvas, RECT{0, 0, 90, 20}, POINT{85, 5});
    EXPECT_EQ(cell.viewInfo->ButtonCount(), 0);
    data->Focused = true;
    cell.Calculate(&canvas, RECT{0, 0, 90, 20});
    EXPECT_EQ(cell.viewInfo->ButtonCount(), 1);
}

TEST_F(ViewDataTest, APressedButtonLetGoOutsideComesBackOnlyWhenCaptured)
{
    // The steps share one view data and view info, so each starts from the state the previous one
    // left and their order matters. After the press the events carry no button, just ssLeft for
    // the one still held down.
    struct Step {
        const char* name;
        POINT p;
        TcxMouseButton button;
        TShiftState shift;
        int capture;
        TcxEditButtonState state;
    } steps[] = {
        {"hover", {95, 5}, cxmbNone, {}, -1, ebsSelected},
        {"press", {95, 5}, cxmbLeft, {ssLeft}, -1, ebsPressed},
        {"move out", {40, 5}, cxmbNone, {ssLeft}, 0, ebsNormal},
        {"back, not captured", {95, 5}, cxmbNone, {ssLeft}, -1, ebsNormal},
        {"out again", {40, 5}, cxmbNone, {ssLeft}, 0, ebsNormal},
        {"back, captured", {95, 5}, cxmbNone, {ssLeft}, 0, ebsPressed},
    };
    Layout edit(false);
    edit.AddButton(bkDown);
    TcxCustomEditViewData* data = edit.Data(false);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // There is no control to capture the mouse, so the test sets both fields itself, before
        // the calculation that reads them. With the left button held over the same point, they
        // alone decide between normal and pressed in the two steps that come back.
        data->CaptureButtonVisibleIndex = s.capture;
        data->IsMouseCaptured = s.capture >= 0;
        edit.Calculate(&canvas, RECT{0, 0, 100, 20}, s.p, s.button, s.shift, true);
        EXPECT_EQ(edit.Button(0)->Data.State, s.state);
        EXPECT_EQ(edit.viewInfo->PressedButton, s.state == ebsPressed ? 0 : -1);
    }
}

TEST_F(ViewDataTest, SizesWithoutAControl)
{
    Layout edit(false);
    edit.style->SetBorderStyle(ebsSingle);
    edit.style->SetTransparentBorder(false);
    TcxEditSizeProperties size;
    SIZE minContent{};
    SIZE constant = edit.properties->GetEditConstantPartSize(&canvas, edit.style.get(), false, size, minContent);
    EXPECT_EQ(constant.cx, 2) << "a one-pixel border on both sides";
    EXPECT_EQ(constant.cy, 2);
    size.Width = 50;
    SIZE whole = edit.properties->GetEditSize(&canvas, edit.style.get(), false, Variant(), size);
    EXPECT_EQ(whole.cx, 50);
    // The height is the border alone: this editor has no content height of its own. The content
    // height of 20 further down comes once it shows only buttons.
    EXPECT_EQ(whole.cy, 2);
    edit.AddButton(bkEllipsis);
    edit.properties->SetButtonsViewStyle(bvsButtonsOnly);
    SIZE content = edit.properties->GetEditContentSize(&canvas, edit.style.get(), false, Variant(), size);
    EXPECT_EQ(content.cy, 16 + 4) << "the height of \"Zg\" and the correction";
}

// A stand-alone editor is measured in a width of INT_MAX. One that shows
// only buttons stretches them into all of it, each by its share of the
// extra width: a button's width times that extra is beyond an int, which
// only the sanitizer build reported, so the shares themselves are pinned.
TEST_F(ViewDataTest, MeasuringAButtonsOnlyEditorSharesTheWholeWidthOut)
{
    Layout edit(false);
    edit.AddButton(bkEllipsis);
    edit.AddButton(bkDown);
    edit.properties->SetButtonsViewStyle(bvsButtonsOnly);
    TcxEditSizeProperties size;
    SIZE minContent{};
    // The constant part already includes the stretched buttons, which is why its width is the
    // whole INT_MAX, while they add nothing to the height.
    const SIZE constant = edit.properties->GetEditConstantPartSize(&canvas, edit.style.get(), false, size, minContent);
    EXPECT_EQ(constant.cx, INT_MAX) << "the buttons take the whole width";
    EXPECT_EQ(constant.cy, 2 + 2) << "the border";

    edit.Data(false);
    edit.Calculate(&canvas, RECT{0, 0, INT_MAX, INT_MAX});
    ASSERT_EQ(edit.viewInfo->ButtonCount(), 2);
    const int border = 2;
    const int natural = GetSystemMetrics(SM_CYHSCROLL);
    // With a natural width of 17, extra is 2147483609, and 17 times that is about 36.5 billion.
    // Its halves are 1073741805 for the first button and 1073741804 for the last; with the natural
    // widths and both borders they add up to INT_MAX exactly.
    const int extra = INT_MAX - 2 * border - 2 * natural;
    // Equal widths share equally; the last one handled, the first button,
    // takes the odd pixel.
    const int inner = natural + (extra - extra / 2);
    EXPECT_EQ(edit.Button(0)->Bounds.left, border);
    EXPECT_EQ(edit.Button(0)->Bounds.right, border + inner);
    EXPECT_EQ(edit.Button(1)->Bounds.left, border + inner);
    EXPECT_EQ(edit.Button(1)->Bounds.right, INT_MAX - border);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(EqualRect(&edit.Button(i)->VisibleBounds, &edit.Button(i)->Bounds)) << i;
}

// ---- painting ----------------------------------------------------------------------

class ThrowingViewInfo : public TcxCustomEditViewInfo {
public:
    // Registers the class under its own name with its base, and ClassType hands the same entry
    // out, so an object reports this class and not the one it inherits from.
    static TClass StaticClass() { return DefineClass<ThrowingViewInfo, TcxCustomEditViewInfo>("TThrowingViewInfo"); }
    TClass ClassType() const override { return StaticClass(); }

protected:
    // Breaks off from inside PaintEx, so a test can see whether the shifted origin is restored on
    // the way out of an exception.
    void InternalPaint(TcxCanvas*) override { throw std::runtime_error("paint"); }
};

TEST_F(ViewDataTest, PaintExDrawsAtTheOriginAndPutsItBack)
{
    Layout edit(false);
    edit.style->SetBorderStyle(ebsSingle);
    edit.style->SetTransparentBorder(false);
    edit.style->SetBorderColor(clHighlight);
    edit.style->SetColor(clInfoBk);
    edit.Data(false);
    // Right and bottom are exclusive: the frame's last pixel is (49, 39). The probes take two
    // opposite corners, the first pixel inside the frame and the one just outside it.
    edit.Calculate(&canvas, RECT{10, 20, 50, 40});
    cv.Clear(quelvo::gfx::test::kWhite);
    edit.viewInfo->PaintEx(&canvas);
    EXPECT_EQ(cv.At(10, 20), SystemColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(cv.At(49, 39), SystemColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(cv.At(11, 21), SystemColor(COLOR_INFOBK));
    EXPECT_EQ(cv.At(9, 19), quelvo::gfx::test::kWhite);
    EXPECT_EQ(canvas.WindowOrg(), (POINT{0, 0}));

    auto throwing = MakeObject<ThrowingViewInfo>();
    // Set by hand in place of a calculation. The position must not be zero, or an origin left
    // shifted would look the same as a restored one.
    throwing->Left = 10;
    throwing->Top = 20;
    EXPECT_THROW(throwing->PaintEx(&canvas), std::runtime_error);
    EXPECT_EQ(canvas.WindowOrg(), (POINT{0, 0})) << "also when painting fails";
}

TEST_F(ViewDataTest, FramesByBorderStyle)
{
    struct Case {
        const char* name;
        TcxEditBorderStyle border;
        // The editor is 60 wide, so x 0 and 1 are the first two columns of the frame and 58 the
        // last but one. At y 5 the probes stay clear of the corners.
        POINT probe;
        int role; // a system colour index
    } cases[] = {
        {"single", ebsSingle, {0, 5}, COLOR_WINDOWFRAME},
        {"thick: two pixels", ebsThick, {1, 5}, COLOR_WINDOWFRAME},
        {"flat: sunken outer edge", ebsFlat, {0, 5}, COLOR_BTNSHADOW},
        {"flat: face inside", ebsFlat, {1, 5}, COLOR_BTNFACE},
        {"3-D: dark inner frame", ebs3D, {1, 5}, COLOR_3DDKSHADOW},
        {"3-D: light inner frame", ebs3D, {58, 5}, COLOR_3DLIGHT},
        {"none: background to the edge", ebsNone, {0, 5}, COLOR_INFOBK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout edit(false);
        edit.style->SetBorderStyle(c.border);
        edit.style->SetTransparentBorder(false);
        edit.style->SetColor(clInfoBk);
        edit.Data(false);
        edit.Calculate(&canvas, RECT{0, 0, 60, 20});
        cv.Clear(quelvo::gfx::test::kWhite);
        edit.viewInfo->PaintEx(&canvas);
        EXPECT_EQ(cv.At(c.probe.x, c.probe.y), SystemColor(c.role));
    }
}

TEST_F(ViewDataTest, ButtonBordersByStyleAndState)
{
    struct Case {
        const char* name;
        TcxEditButtonStyle style;
        bool pressed;
        // The button is 17 by 20 by default, which makes (16, 19) its bottom right pixel.
        POINT probe; // relative to the button
        int role;
    } cases[] = {
        {"3-D normal: light outside", bts3D, false, {0, 0}, COLOR_3DLIGHT},
        {"3-D normal: dark bottom", bts3D, false, {16, 19}, COLOR_3DDKSHADOW},
        {"3-D normal: face inside", bts3D, false, {3, 3}, COLOR_BTNFACE},
        {"3-D pressed: shadow frame", bts3D, true, {0, 0}, COLOR_BTNSHADOW},
        {"flat normal: highlight top", btsFlat, false, {5, 0}, COLOR_BTNHIGHLIGHT},
        {"flat pressed: shadow top", btsFlat, true, {5, 0}, COLOR_BTNSHADOW},
        {"hot-flat inner: shadow frame", btsHotFlat, false, {0, 5}, COLOR_BTNSHADOW},
        {"hot-flat pressed: text colour inside", btsHotFlat, true, {3, 3}, COLOR_BTNTEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout cell(true);
        cell.AddButton(bkEllipsis);
        cell.style->SetButtonStyle(c.style);
        cell.Data(true);
        const POINT at{c.pressed ? 90 : -1, 5};
        // A press is a mouse event over the button with the left button both as the one that
        // changed and as held down; otherwise the point lies outside and it is a plain
        // calculation.
        cell.Calculate(&canvas, RECT{0, 0, 100, 20}, at, c.pressed ? cxmbLeft : cxmbNone,
                       c.pressed ? TShiftState{ssLeft} : TShiftState{}, c.pressed);
        // Checked before painting, because a button in the wrong state would show up below as a
        // wrong colour.
        ASSERT_EQ(cell.Button(0)->Data.State, c.pressed ? ebsPressed : ebsNormal);
        cv.Clear(quelvo::gfx::test::kWhite);
        cell.viewInfo->PaintEx(&canvas);
        const RECT& b = cell.Button(0)->Bounds;
        EXPECT_EQ(cv.At(b.left + c.probe.x, b.top + c.probe.y), SystemColor(c.role));
    }
}

// Dots of the ellipsis: one pixel up to 11 wide, two from 12.
TEST_F(ViewDataTest, EllipsisDotsGrowWithTheButton)
{
    // The dots are sized by the width inside a two-pixel border on each side: 15 leaves 11 and 16
    // leaves 12, the two sides of the threshold.
    for (auto [buttonWidth, dot] : {std::pair{15, 1}, std::pair{16, 2}}) {
        SCOPED_TRACE(buttonWidth);
        Layout cell(true);
        cell.AddButton(bkEllipsis, buttonWidth);
        cell.Data(true);
        cell.Calculate(&canvas, RECT{0, 0, 100, 20});
        cv.Clear(quelvo::gfx::test::kWhite);
        cell.viewInfo->PaintEx(&canvas);
        const RECT& b = cell.Button(0)->Bounds;
        int inked = 0, rows = 0;
        // Leaving out two pixels all round keeps the border from being counted. The number of
        // lines with ink is the height of a dot, and three square dots ink 3 pixels at size 1 and
        // 12 at size 2.
        for (int y = b.top + 2; y < b.bottom - 2; ++y) {
            int row = 0;
            for (int x = b.left + 2; x < b.right - 2; ++x)
                row += cv.At(x, y) == SystemColor(COLOR_BTNTEXT) ? 1 : 0;
            inked += row;
            rows += row > 0 ? 1 : 0;
        }
        EXPECT_EQ(rows, dot);
        EXPECT_EQ(inked, 3 * dot * dot);
    }
}

TEST_F(ViewDataTest, RepaintInvalidatesOnlyWhatChanged)
{
    // Repaint needs a control to invalidate, so the form is shown and its messages are handled
    // before the first call.
    TForm* form = NewForm(200, 100);
    form->Show();
    Pump();
    Layout edit(false);
    edit.AddButton(bkDown);
    TcxCustomEditViewData* data = edit.Data(false);
    edit.Calculate(&canvas, RECT{0, 0, 100, 20});
    auto older = MakeObject<TcxCustomEditViewInfo>();
    // Taken before the second calculation, which overwrites viewInfo; comparing it with itself
    // would never find a change.
    older->Assign(edit.viewInfo.get());
    EXPECT_FALSE(edit.viewInfo->Repaint(form, older.get(), cxEmptyRect)) << "nothing changed";
    data->Focused = true;
    edit.Calculate(&canvas, RECT{0, 0, 100, 20}, POINT{95, 5});
    EXPECT_TRUE(edit.viewInfo->Repaint(form, older.get(), cxEmptyRect));
    // The caller owns the returned region, so it goes straight into an ObjectPtr.
    ObjectPtr<TcxRegion> region(edit.viewInfo->GetUpdateRegion(older.get()));
    EXPECT_FALSE(region->IsEmpty());
}

} // namespace

namespace {

// The theme's own drawing of a part on a clean canvas of the same size.
std::vector<COLORREF> ThemePicture(TdxThemedObjectType type, int state, const RECT& r, int w, int h)
{
    quelvo::gfx::test::Canvas reference(w, h);
    DrawThemeBackground(OpenTheme(type), reference.dc(), 1, state, &r, nullptr);
    // Filled row by row from the top left of r, the order in which the test reads its own canvas,
    // so the two lists compare pixel by pixel.
    std::vector<COLORREF> pixels;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            pixels.push_back(reference.At(x, y));
    return pixels;
}

TEST_F(ViewDataTest, NativeEditorsPaintTheirFrameAndDropDownButtonWithTheTheme)
{
    for (bool themed : {true, false}) {
        SCOPED_TRACE(themed);
        quelvo::gfx::SetThemeActive(themed);
        // Theme handles opened under the previous setting must not carry over, so they are closed
        // before the editor is laid out.
        CloseAllThemes();
        Layout edit(false);
        edit.style->LookAndFeel()->SetNativeStyle(true);
        edit.AddButton(bkDown);
        TcxCustomEditViewData* data = edit.Data(false);
        // Native style is requested in both passes, yet it takes effect only with an active theme;
        // otherwise both native states stay 0.
        EXPECT_EQ(data->NativeStyle, themed);
        edit.Calculate(&canvas, RECT{0, 0, 100, 24});
        TcxEditButtonViewInfo* button = edit.Button(0);
        EXPECT_TRUE(button->Data.ComboBoxStyle);
        EXPECT_EQ(button->Data.NativeState, themed ? 1 : 0);
        EXPECT_EQ(edit.viewInfo->NativeState, themed ? 1 : 0);
        cv.Clear(quelvo::gfx::test::kWhite);
        edit.viewInfo->PaintEx(&canvas);
        // Without a theme there is no reference drawing to compare with; that pass ends once
        // painting has gone through.
        if (!themed)
            continue;
        const RECT& b = button->Bounds;
        std::vector<COLORREF> shown;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                shown.push_back(cv.At(x, y));
        EXPECT_EQ(shown, ThemePicture(totComboBox, 1, b, cv.width(), cv.height())) << "the theme's drop-down button";
        const std::vector<COLORREF> frame = ThemePicture(totEdit, 1, edit.viewInfo->Bounds, cv.width(), cv.height());
        // The frame picture is 100 pixels wide and starts at (0, 0), so index 10 * 100 is the
        // pixel at x 0, y 10.
        EXPECT_EQ(cv.At(0, 10), frame[10 * 100]) << "the theme's edit frame on the left";
    }
    // The setting outlives this test, and the loop ends with it off; it is turned back on for the
    // tests that follow.
    quelvo::gfx::SetThemeActive(true);
}

} // namespace
