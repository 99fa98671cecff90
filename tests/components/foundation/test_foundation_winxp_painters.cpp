// The native painter through a theme layer that records what it is asked
// (class, part, state, rectangle) and then draws as ours does: each themed
// operation's call, its fallback once themes are off, the metrics it
// takes from the theme, the header's right-hand item per colour scheme,
// the rotated vertical tab, and a few results of our theme's table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/cxLibrary.h"
#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "components/foundation/cxWinXPLookAndFeelPainters.h"
#include "components/foundation/dxOffice11.h"
#include "components/foundation/dxThemeManager.h"
#include "platform/graphics/uxtheme.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/system/libraries.h"
#include "platform/system/winerror.h"
#include "platform/windows/loop.h"
#include "tests/components/foundation/foundation_canvas.h"

using namespace hostlib;
using foundationtest::Surface;

namespace {

// What the layer was asked, and how it should answer. `classes` maps a handle to the class name it
// was opened with, so the log can say "Button" instead of a pointer value. The optional answers
// apply to every part and state alike until SetUp replaces the whole struct.
struct WinxpPaintersRecording {
    std::map<HTHEME, std::string> classes;
    std::vector<std::string> calls;
    // Answers of the layer instead of our theme's, when set.
    std::optional<RECT> contentInsets;
    std::optional<SIZE> partSize;
    std::optional<bool> transparent;
    // Makes each GetThemeColor request through the layer fail, which leads the painter to its
    // fixed colours.
    bool colorFails = false;
};
WinxpPaintersRecording& WinxpPaintersRec()
{
    static WinxpPaintersRecording rec;
    return rec;
}

std::string WinxpPaintersText(const RECT& r)
{
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

// Builds entries such as "Background Button 1/5 {2,2,42,22}": the call, the class, part/state,
// then the details. A handle that was not opened through WinxpPaintersFakeOpen is not refused; the
// lookup adds it with an empty name, and the entry then lacks its class.
void Log(const char* call, HTHEME theme, int part, int state, const std::string& rest = "")
{
    WinxpPaintersRec().calls.push_back(std::string(call) + " " + WinxpPaintersRec().classes[theme] + " " + std::to_string(part) + "/" +
                          std::to_string(state) + (rest.empty() ? "" : " " + rest));
}

// Opening is noted in `classes` but not logged, so the expected calls do not depend on whether a
// theme was already open.
HTHEME WinxpPaintersFakeOpen(HWND window, LPCSTR name)
{
    HTHEME theme = ::OpenThemeData(window, name);
    if (theme) WinxpPaintersRec().classes[theme] = name;
    return theme;
}
HRESULT FakeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip)
{
    // The clip rectangle is optional and appears in the entry only when the painter passed one.
    Log("Background", theme, part, state, WinxpPaintersText(*rect) + (clip ? " clip " + WinxpPaintersText(*clip) : ""));
    return ::DrawThemeBackground(theme, dc, part, state, rect, clip);
}
HRESULT FakeText(HTHEME theme, HDC dc, int part, int state, LPCSTR text, int length, DWORD flags, DWORD flags2,
                 const RECT* rect)
{
    // Length and second flags are passed on without being logged. The text is read up to its
    // terminating zero.
    Log("Text", theme, part, state, std::string(text) + " " + std::to_string(flags) + " " + WinxpPaintersText(*rect));
    return ::DrawThemeText(theme, dc, part, state, text, length, flags, flags2, rect);
}
HRESULT FakeEdge(HTHEME theme, HDC dc, int part, int state, const RECT* rect, UINT edge, UINT flags, LPRECT content)
{
    Log("Edge", theme, part, state, std::to_string(edge) + " " + std::to_string(flags) + " " + WinxpPaintersText(*rect));
    return ::DrawThemeEdge(theme, dc, part, state, rect, edge, flags, content);
}
HRESULT FakeContent(HTHEME theme, HDC dc, int part, int state, const RECT* bounds, LPRECT content)
{
    Log("Content", theme, part, state, WinxpPaintersText(*bounds));
    if (!WinxpPaintersRec().contentInsets) return ::GetThemeBackgroundContentRect(theme, dc, part, state, bounds, content);
    // The four fields are margins, not coordinates. With {5,3,4,6} and bounds of {0,0,100,100} the
    // content becomes {5,3,96,94}.
    const RECT& m = *WinxpPaintersRec().contentInsets;
    *content = RECT{bounds->left + m.left, bounds->top + m.top, bounds->right - m.right, bounds->bottom - m.bottom};
    return S_OK;
}
HRESULT FakeSize(HTHEME theme, HDC dc, int part, int state, const RECT* rect, THEMESIZE size, SIZE* result)
{
    Log("Size", theme, part, state, std::to_string(size));
    // A set size is given for any part and any kind of size; the log still keeps which kind was
    // asked for.
    if (!WinxpPaintersRec().partSize) return ::GetThemePartSize(theme, dc, part, state, rect, size, result);
    *result = *WinxpPaintersRec().partSize;
    return S_OK;
}
HRESULT FakeColor(HTHEME theme, int part, int state, int property, COLORREF* color)
{
    Log("Color", theme, part, state, std::to_string(property));
    // On failure the output colour is left unwritten, so a caller has to look at the result first.
    return WinxpPaintersRec().colorFails ? E_FAIL : ::GetThemeColor(theme, part, state, property, color);
}
HRESULT FakeRegion(HTHEME theme, HDC dc, int part, int state, const RECT* rect, HRGN* region)
{
    Log("Region", theme, part, state, WinxpPaintersText(*rect));
    return ::GetThemeBackgroundRegion(theme, dc, part, state, rect, region);
}
BOOL FakeTransparent(HTHEME theme, int part, int state)
{
    Log("Transparent", theme, part, state);
    // An empty optional means that our theme decides; a set one decides for it, even when it holds
    // false.
    if (WinxpPaintersRec().transparent) return *WinxpPaintersRec().transparent ? TRUE : FALSE;
    return ::IsThemeBackgroundPartiallyTransparent(theme, part, state);
}

template <class F>
void WinxpPaintersBind(const char* name, F* f)
{
    quelvo::sys::RegisterLibraryFunction("UXTHEME.DLL", name, reinterpret_cast<FARPROC>(f));
}

// Switches nine functions between the recorders and the real ones. Both branches of each choice
// must have the same type, so a recorder with the wrong signature does not compile, although
// WinxpPaintersBind itself would accept it. IsThemeActive is not among them, so SetThemeActive
// still controls whether the painter sees a theme.
void BindLayer(bool recording)
{
    WinxpPaintersBind("OpenThemeData", recording ? &WinxpPaintersFakeOpen : &::OpenThemeData);
    WinxpPaintersBind("DrawThemeBackground", recording ? &FakeBackground : &::DrawThemeBackground);
    WinxpPaintersBind("DrawThemeText", recording ? &FakeText : &::DrawThemeText);
    WinxpPaintersBind("DrawThemeEdge", recording ? &FakeEdge : &::DrawThemeEdge);
    WinxpPaintersBind("GetThemeBackgroundContentRect", recording ? &FakeContent : &::GetThemeBackgroundContentRect);
    WinxpPaintersBind("GetThemePartSize", recording ? &FakeSize : &::GetThemePartSize);
    WinxpPaintersBind("GetThemeColor", recording ? &FakeColor : &::GetThemeColor);
    WinxpPaintersBind("GetThemeBackgroundRegion", recording ? &FakeRegion : &::GetThemeBackgroundRegion);
    WinxpPaintersBind("IsThemeBackgroundPartiallyTransparent",
         recording ? &FakeTransparent : &::IsThemeBackgroundPartiallyTransparent);
}

const TcxWinXPLookAndFeelPainter& XP()
{
    return static_cast<const TcxWinXPLookAndFeelPainter&>(*TcxWinXPLookAndFeelPainter::Class());
}
TcxCustomLookAndFeelPainterClass WinxpPaintersStandard() { return TcxStandardLookAndFeelPainter::Class(); }

class WinXPPainter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recording is a static, so answers set by an earlier test would otherwise still apply
        // here.
        WinxpPaintersRec() = WinxpPaintersRecording{};
        quelvo::gfx::ResetSysColors();
        quelvo::gfx::SetThemeName("Flat.theme", "Normal");
        // The recorders go in before the library starts, so that it does not open a theme without
        // `classes` learning its name.
        BindLayer(true);
        cxLibraryInitialize();
        RefreshOffice11Colors();
    }
    void TearDown() override
    {
        cxLibraryFinalize();
        quelvo::gfx::SetThemeName("Flat.theme", "Normal");
        // SetUp does not turn themes on by itself, so tests that switch them off depend on this to
        // leave them on for the next one.
        quelvo::gfx::SetThemeActive(true);
        // The real functions return after cxLibraryFinalize, so the library still closes down with
        // the layer it was started with.
        BindLayer(false);
        RefreshOffice11Colors();
        quelvo::win::ResetWindowManager();
    }
    // Selects a colour scheme by name. The Office 11 colours are refreshed last, once the new
    // scheme is in force.
    static void SetScheme(const char* colorName)
    {
        quelvo::gfx::SetThemeName("luna.msstyles", colorName);
        quelvo::gfx::SetThemeActive(true);
        RefreshOffice11Colors();
    }
    // The calls one drawing makes, opening the theme aside.
    template <class F>
    static std::vector<std::string> CallsOf(F draw)
    {
        // Clearing first drops whatever set-up or an earlier drawing logged. The result is a copy,
        // so the next clear does not touch it.
        WinxpPaintersRec().calls.clear();
        draw();
        return WinxpPaintersRec().calls;
    }
};

using Draw = std::function<void(TcxCustomLookAndFeelPainterClass, TcxCanvas*)>;

// `draw` takes the painter as an argument, so the same row can run through the native and the
// standard painter. `calls` is the complete expected log, in order.
struct DrawRow {
    const char* name;
    Draw draw;
    std::vector<std::string> calls;
};

// One row per themed drawing operation: what it asks of the theme layer.
std::vector<DrawRow> DrawRows()
{
    // The offset of 2 from the origin makes a drawing that ignores the position show up in the
    // logged rectangle.
    const RECT r{2, 2, 42, 22};
    const std::string rect = WinxpPaintersText(r);
    // Some drawings measure before they paint, and that call belongs to the row too: the radio
    // button asks for its size, gets 13 x 13, and is painted from (4,5) to (17,18). The 37 in the
    // push button's text entry is DT_CENTER 1 + DT_VCENTER 4 + DT_SINGLELINE 32.
    return {
        {"DrawArrow", [r](auto p, auto c) { p->DrawArrow(c, r, cxbsHot, adLeft); },
         {"Background ScrollBar 1/10 " + rect}},
        {"DrawArrowBorder", [r](auto p, auto c) { p->DrawArrowBorder(c, r, cxbsPressed); },
         {"Background Button 1/3 " + rect}},
        {"DrawBorder", [r](auto p, auto c) { p->DrawBorder(c, r); }, {"Background ListView 5/0 " + rect}},
        {"DrawButton", [r](auto p, auto c) { p->DrawButton(c, r, "OK", cxbsDefault); },
         {"Background Button 1/5 " + rect, "Text Button 1/5 OK 37 " + rect}},
        {"DrawExpandButton", [r](auto p, auto c) { p->DrawExpandButton(c, r, true); },
         {"Background TreeView 2/2 " + rect}},
        {"DrawSmallExpandButton", [r](auto p, auto c) { p->DrawSmallExpandButton(c, r, false, clBlack); },
         {"Background TreeView 2/1 " + rect}},
        {"DrawGroupExpandButton", [r](auto p, auto c) { p->DrawGroupExpandButton(c, r, true, cxbsDefault); },
         {"Background ExplorerBar 6/1 " + rect}},
        {"DrawCheck", [r](auto p, auto c) { p->DrawCheck(c, r, cxbsHot, true, clBlack); },
         {"Background Button 3/6 " + rect}},
        {"DrawRadioButton", [](auto p, auto c) { p->DrawRadioButton(c, 4, 5, cxbsDisabled, false, false, clWhite); },
         {"Size Button 2/4 1", "Background Button 2/4 {4,5,17,18}"}},
        {"DrawHeader", [r](auto p, auto c) {
             // The text bounds passed in are {4,4,40,20}; the expected text rectangle {5,5,41,21}
             // is the same one moved a pixel right and down. The final `true` marks the last
             // header, yet part 1 is expected here rather than the right-hand item.
             p->DrawHeader(c, r, cxRectInflate(r, -2, -2), {}, cxBordersAll, cxbsPressed, taRightJustify, vaBottom,
                           true, true, "Name", nullptr, clBlack, clWhite, {}, true);
         },
         {"Background Header 1/3 " + rect,
          "Text Header 1/3 Name " + std::to_string(DT_RIGHT | DT_BOTTOM | DT_WORDBREAK | DT_END_ELLIPSIS |
                                                   DT_NOPREFIX | DT_EDITCONTROL) + " {5,5,41,21}"}},
        {"DrawFooterBorder", [r](auto p, auto c) { p->DrawFooterBorder(c, r); },
         {"Edge Edit 0/0 " + std::to_string(BDR_RAISEDINNER) + " " + std::to_string(BF_RECT) + " " + rect}},
        {"DrawFooterCell", [r](auto p, auto c) {
             // The Content entry with {0,0,100,100} is the border being measured on a trial
             // rectangle of that size, not on the cell. The text then lies 3 pixels inside the
             // cell on every side.
             p->DrawFooterCell(c, r, taCenter, vaCenter, false, "Sum", nullptr, clBlack, clWhite);
         },
         {"Background TrackBar 1/1 " + rect, "Content TrackBar 1/1 {0,0,100,100}",
          "Text TrackBar 1/1 Sum " + std::to_string(DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX |
                                                    DT_EDITCONTROL) + " {5,5,39,19}"}},
        {"DrawFilterCloseButton", [r](auto p, auto c) { p->DrawFilterCloseButton(c, r, cxbsDisabled); },
         {"Background Window 19/4 " + rect}},
        {"DrawFilterDropDownButton", [r](auto p, auto c) { p->DrawFilterDropDownButton(c, r, cxbsHot, true); },
         {"Background ComboBox 1/2 " + rect}},
        {"DrawChartViewNavigatorAddValueColumnButton", [r](auto p, auto c) {
             p->DrawChartViewNavigatorAddValueColumnButton(c, r, cxbsDisabled);
         },
         {"Background Button 1/4 " + rect}},
        {"DrawChartViewNavigatorAutoHideButton", [r](auto p, auto c) {
             // The logged rectangle has the size of r but starts at the origin, so the button is
             // not painted directly at its place.
             p->DrawChartViewNavigatorAutoHideButton(c, r, cxbsHot, true, clWhite);
         },
         {"Background ExplorerBar 3/2 {0,0,40,20}"}},
        {"DrawTab", [r](auto p, auto c) {
             // The tab has neither a left nor a bottom border. Its background is enlarged from
             // {2,2,42,22} to {0,2,42,23}, and the clip, which is r itself, cuts off what sticks
             // out.
             p->DrawTab(c, r, TcxBorders{bTop, bRight}, "", cxbsPressed, false, nullptr, clBlack, clWhite);
         },
         {"Background Tab 1/3 {0,2,42,23} clip " + rect}},
        {"DrawTabsRoot", [r](auto p, auto c) { p->DrawTabsRoot(c, r, cxBordersAll, false); },
         {"Content Tab 9/0 " + rect, "Background Tab 9/0 {1,2,43,32} clip " + rect}},
        {"DrawScrollBarPart thumb", [r](auto p, auto c) { p->DrawScrollBarPart(c, false, r, sbpThumbnail, cxbsHot); },
         {"Background ScrollBar 3/2 " + rect, "Background ScrollBar 9/0 " + rect}},
        {"DrawScrollBarPart page", [r](auto p, auto c) { p->DrawScrollBarPart(c, true, r, sbpPageUp, cxbsPressed); },
         {"Background ScrollBar 4/3 " + rect}},
        {"DrawScrollBarPart arrow", [r](auto p, auto c) { p->DrawScrollBarPart(c, false, r, sbpLineDown, cxbsNormal); },
         {"Background ScrollBar 1/5 " + rect}},
        {"DrawSchedulerSplitterBorder", [r](auto p, auto c) {
             // The theme supplies a colour here and nothing else, hence one Color entry and no
             // Background.
             p->DrawSchedulerSplitterBorder(c, r, TcxViewParams{nullptr, clWhite}, true);
         },
         {"Color ComboBox 1/1 3801"}},
    };
}

TEST_F(WinXPPainter, EachThemedDrawingAsksForItsClassPartStateAndRectangle)
{
    for (const DrawRow& row : DrawRows()) {
        Surface s(60, 40);
        // The whole log is compared, so an extra, missing or reordered call fails as well as a
        // wrong part or state.
        EXPECT_EQ(CallsOf([&] { row.draw(&XP(), &s.Canvas()); }), row.calls) << row.name;
    }
}

TEST_F(WinXPPainter, WithThemesOffEachDrawsAsTheStandardPainter)
{
    quelvo::gfx::SetThemeActive(false);
    for (const DrawRow& row : DrawRows()) {
        Surface ours(60, 40), standard(60, 40);
        // Two things are required without a theme: no request reaches the layer, and the pixels
        // equal those of the standard painter on a surface of the same size.
        EXPECT_TRUE(CallsOf([&] { row.draw(&XP(), &ours.Canvas()); }).empty()) << row.name;
        row.draw(WinxpPaintersStandard(), &standard.Canvas());
        EXPECT_EQ(ours.Pixels(), standard.Pixels()) << row.name;
    }
}

// One metric, with its value under a theme and without one. An empty `fallback` means that the
// standard painter is asked for the expected value, so most rows need no second number.
struct MetricRow {
    const char* name;
    std::function<int(TcxCustomLookAndFeelPainterClass)> value;
    int themed;
    // Without the theme; the standard painter's answer when not given.
    std::optional<int> fallback = {};
};

TEST_F(WinXPPainter, MetricsComeFromTheThemeAndFallBackWithoutIt)
{
    // Content insets of 5, 3, 4 and 6 in every part; true sizes of 20 x 11.
    WinxpPaintersRec().contentInsets = RECT{5, 3, 4, 6};
    WinxpPaintersRec().partSize = SIZE{20, 11};
    // Sizes with two parts are packed into one number as x * 100 + y, which keeps them apart as
    // long as y is below 100. The 20 x 11 part gives 2011, and the close button, 4 larger each
    // way, gives 2415.
    const MetricRow rows[] = {
        {"BorderSize", [](auto p) { return p->BorderSize(); }, 1},
        {"ButtonBorderSize", [](auto p) { return p->ButtonBorderSize(cxbsHot); }, 5},
        {"ButtonBorderSize of a default button", [](auto p) { return p->ButtonBorderSize(cxbsDefault); }, 5},
        {"HeaderBorderSize", [](auto p) { return p->HeaderBorderSize(); }, 4},
        // Always the header's border, whatever the theme.
        {"HeaderControlSectionBorderSize", [](auto p) { return p->HeaderControlSectionBorderSize(); }, 4, 1},
        {"FooterCellBorderSize", [](auto p) { return p->FooterCellBorderSize(); }, 5},
        {"CheckBorderSize", [](auto p) { return p->CheckBorderSize(); }, 0},
        {"ExpandButtonSize", [](auto p) { return p->ExpandButtonSize(); }, 20},
        {"SmallExpandButtonSize", [](auto p) { return p->SmallExpandButtonSize(); }, 20},
        {"GroupExpandButtonSize", [](auto p) { return p->GroupExpandButtonSize(); }, 20},
        {"FilterCloseButtonSize", [](auto p) { return p->FilterCloseButtonSize().x * 100 + p->FilterCloseButtonSize().y; },
         24 * 100 + 15},
        {"FilterActivateButtonSize",
         [](auto p) { return p->FilterActivateButtonSize().x * 100 + p->FilterActivateButtonSize().y; }, 20 * 100 + 11},
        {"ChartViewNavigatorAutoHideButtonSize",
         [](auto p) { return p->ChartViewNavigatorAutoHideButtonSize().x * 100 + p->ChartViewNavigatorAutoHideButtonSize().y; },
         20 * 100 + 11},
        {"IsDrawTabImplemented", [](auto p) { return int(p->IsDrawTabImplemented(false)); }, 1},
        {"IsTabHotTrack", [](auto p) { return int(p->IsTabHotTrack(true)); }, 1},
    };
    for (const MetricRow& row : rows) EXPECT_EQ(row.value(&XP()), row.themed) << row.name;
    // A border is found by asking for the content of a 100 x 100 rectangle; with the left inset at
    // 5 the content starts at 5, which is the border size in the rows above.
    EXPECT_EQ(CallsOf([] { XP().ButtonBorderSize(cxbsPressed); }),
              (std::vector<std::string>{"Content Button 1/3 {0,0,100,100}"}));
    EXPECT_EQ(CallsOf([] { XP().FilterCloseButtonSize(); }), (std::vector<std::string>{"Size Window 19/1 1"}));
    // The insets and the size set above stay in the recording, so a metric that still asked the
    // theme would show one of those numbers.
    quelvo::gfx::SetThemeActive(false);
    for (const MetricRow& row : rows)
        EXPECT_EQ(row.value(&XP()), row.fallback.value_or(row.value(WinxpPaintersStandard()))) << row.name;
}

TEST_F(WinXPPainter, GroupBorderSizesAndColoursOfThePushButton)
{
    WinxpPaintersRec().contentInsets = RECT{5, 3, 4, 6};
    const RECT sizes = XP().ButtonGroupBorderSizes(3, 1);
    EXPECT_EQ(WinxpPaintersText(sizes), "{5,3,4,6}") << "our push button is opaque, so nothing is added";
    // Until now our theme answered this question; from here on the layer says yes, and each of the
    // four widths grows by 1.
    WinxpPaintersRec().transparent = true;
    EXPECT_EQ(WinxpPaintersText(XP().ButtonGroupBorderSizes(3, 1)), "{6,4,5,7}") << "see-through edges need a pixel more";
    COLORREF fill = 0, text = 0;
    // The expected colours are read with the real function, past the recorder, so they do not
    // depend on `colorFails` and leave no entry in the log.
    HTHEME button = OpenTheme(totButton);
    ::GetThemeColor(button, BP_PUSHBUTTON, PBS_HOT, TMT_FILLCOLOR, &fill);
    ::GetThemeColor(button, BP_PUSHBUTTON, PBS_DISABLED, TMT_TEXTCOLOR, &text);
    EXPECT_EQ(XP().ButtonColor(cxbsHot), static_cast<TColor>(fill));
    EXPECT_EQ(XP().ButtonSymbolColor(cxbsDisabled), static_cast<TColor>(text));
    WinxpPaintersRec().colorFails = true;
    EXPECT_EQ(XP().ButtonColor(cxbsHot), clBtnFace) << "a theme without a fill colour";
    EXPECT_EQ(XP().ButtonSymbolColor(cxbsDisabled), clBtnShadow);
    // Red, as a TColor holds red in its lowest byte. It is the answer both when the theme gives no
    // colour and, below, when themes are off.
    EXPECT_EQ(XP().DefaultSchedulerBorderColor(), TColor(0x0000FF));
    quelvo::gfx::SetThemeActive(false);
    EXPECT_EQ(WinxpPaintersText(XP().ButtonGroupBorderSizes(3, 1)), "{2,2,2,2}");
    EXPECT_EQ(XP().DefaultSchedulerBorderColor(), TColor(0x0000FF));
}

TEST_F(WinXPPainter, TheLastHeaderEndsWithTheRightHandItemOnBlueAndOliveOnly)
{
    struct Row {
        const char* scheme;
        TcxButtonState state;
        bool isLast;
        int part;
    };
    // The right-hand item needs three things together: the last header, a normal or default state,
    // and the blue or olive scheme. Each of the last three rows breaks one of them: the scheme,
    // the state, the position.
    const Row rows[] = {
        {"NormalColor", cxbsNormal, true, HP_HEADERITEMRIGHT}, {"HomeStead", cxbsDefault, true, HP_HEADERITEMRIGHT},
        {"Metallic", cxbsNormal, true, HP_HEADERITEM},         {"NormalColor", cxbsHot, true, HP_HEADERITEM},
        {"NormalColor", cxbsNormal, false, HP_HEADERITEM},
    };
    for (const Row& row : rows) {
        SetScheme(row.scheme);
        Surface s(40, 20);
        const auto calls = CallsOf([&] {
            XP().DrawHeader(&s.Canvas(), RECT{0, 0, 40, 20}, RECT{0, 0, 40, 20}, {}, cxBordersAll, row.state,
                            taLeftJustify, vaCenter, false, false, "", nullptr, clBlack, clWhite, {}, row.isLast);
        });
        // Guards the access to calls[0] below, which is undefined for an empty list.
        ASSERT_FALSE(calls.empty()) << row.scheme;
        // "Background Header " has 18 characters, so 19 take in one digit of the part and leave
        // the state out. The comparison works for parts below 10.
        EXPECT_EQ(calls[0].substr(0, 19), "Background Header " + std::to_string(row.part))
            << row.scheme << " " << row.state;
    }
}

TEST_F(WinXPPainter, AVerticalTabIsTurnedNotStretched)
{
    // Our tab item: a filled face, lines along its top and both ends, open
    // towards the pane; an unselected item stops a row short of it.
    COLORREF line = 0, face = 0;
    ::GetThemeColor(OpenTheme(totTab), TABP_TABITEM, TIS_NORMAL, TMT_BORDERCOLOR, &line);
    ::GetThemeColor(OpenTheme(totTab), TABP_TABITEM, TIS_NORMAL, TMT_FILLCOLOR, &face);
    const COLORREF white = RGB(255, 255, 255);
    // The two surfaces and the two tab rectangles have width and height exchanged, 60 x 20 lying
    // and 20 x 60 standing.
    Surface lying(80, 50), standing(50, 80);
    XP().DrawTab(&lying.Canvas(), RECT{10, 10, 70, 30}, cxBordersAll, "", cxbsNormal, false, nullptr, clBlack, clWhite);
    XP().DrawTab(&standing.Canvas(), RECT{10, 10, 30, 70}, cxBordersAll, "", cxbsNormal, true, nullptr, clBlack,
                 clWhite);
    // The rectangle ends at 30, but the ink ends at 29: row 29, the one next to the pane, stays
    // blank for an unselected tab.
    EXPECT_EQ(WinxpPaintersText(lying.Ink()), "{10,10,70,29}");
    EXPECT_EQ(WinxpPaintersText(standing.Ink()), "{10,10,29,70}") << "the pane side is on the right";
    // Goes through all 60 x 20 pixels of the tab. For i = 0 the lying tab's left end at column 10
    // meets the standing tab's bottom row 69; for i = 59 its right end at column 69 meets the top
    // row 10. The distance d from the outer edge is the same in both. A stretched picture would
    // miss at the end lines. ASSERT stops at the first wrong pixel.
    for (int i = 0; i < 60; ++i) {
        // The lying tab's column 10 + i is the standing tab's row 69 - i.
        for (int d = 0; d < 20; ++d)
            ASSERT_EQ(lying.At(10 + i, 10 + d), standing.At(10 + d, 69 - i)) << i << "," << d;
    }
    // Four points of the standing tab: its outer edge and its upper end show the border line, the
    // middle shows the face, and the last column, on the pane side, is still white.
    EXPECT_EQ(standing.At(10, 40), line);
    EXPECT_EQ(standing.At(20, 10), line);
    EXPECT_EQ(standing.At(20, 40), face);
    EXPECT_EQ(standing.At(29, 40), white);
}

TEST_F(WinXPPainter, ScrollBarPartsShowOurThemesColours)
{
    HTHEME bar = OpenTheme(totScrollBar);
    // Reads our theme's fill colour directly, past the recorder. If the part had no such colour,
    // `c` would normally stay 0.
    auto fill = [bar](int part, int state) {
        COLORREF c = 0;
        ::GetThemeColor(bar, part, state, TMT_FILLCOLOR, &c);
        return c;
    };
    // The four parts are stacked in one bar 17 pixels wide: the arrow in rows 0 to 16, the track
    // to 49, the hot thumb to 79 and the normal thumb to 119. Passing false selects the vertical
    // parts.
    Surface s(17, 120);
    XP().DrawScrollBarPart(&s.Canvas(), false, RECT{0, 0, 17, 17}, sbpLineUp, cxbsPressed);
    XP().DrawScrollBarPart(&s.Canvas(), false, RECT{0, 17, 17, 50}, sbpPageUp, cxbsNormal);
    XP().DrawScrollBarPart(&s.Canvas(), false, RECT{0, 50, 17, 80}, sbpThumbnail, cxbsHot);
    XP().DrawScrollBarPart(&s.Canvas(), false, RECT{0, 80, 17, 120}, sbpThumbnail, cxbsNormal);
    // Sampled near the corner, clear of the arrow in the middle of the button.
    EXPECT_EQ(s.At(1, 1), fill(SBP_ARROWBTN, ABS_UPPRESSED));
    EXPECT_EQ(s.At(8, 30), fill(SBP_LOWERTRACKVERT, SCRBS_NORMAL));
    EXPECT_EQ(s.At(8, 60), fill(SBP_THUMBBTNVERT, SCRBS_HOT));
    EXPECT_EQ(s.At(8, 100), fill(SBP_THUMBBTNVERT, SCRBS_NORMAL));
    // If both states had the same colour, the two thumb checks above could not tell them apart.
    EXPECT_NE(fill(SBP_THUMBBTNVERT, SCRBS_HOT), fill(SBP_THUMBBTNVERT, SCRBS_NORMAL));
    // Row 60 lies outside the track drawn in rows 17 to 49, and the drawing table lists no track
    // request for a thumb. The track colour here therefore comes with the thumb's own background.
    EXPECT_EQ(s.At(0, 60), fill(SBP_LOWERTRACKVERT, SCRBS_NORMAL)) << "the track beside our narrower thumb";
}

TEST_F(WinXPPainter, FixedAnswersAndTheRegisteredNativePainter)
{
    // Compares addresses: the painter registered for the native style must be this very object,
    // not another of the same kind.
    EXPECT_EQ(cxRegisteredLookAndFeelPainter(lfsNative), &XP());
    EXPECT_EQ(XP().LookAndFeelStyle(), lfsNative);
    EXPECT_EQ(BtnStateToXPBtnState(cxbsDefault), PBS_DEFAULTED);
    EXPECT_EQ(BtnStateToXPBtnState(cxbsDisabled), PBS_DISABLED);
    EXPECT_EQ(XP().ChartViewNavigatorAddValueColumnButtonSize().x, 15);
    EXPECT_EQ(XP().DefaultSchedulerViewContentColor(), TColor(0xD5FFFF));
    EXPECT_FALSE(XP().HeaderDrawCellsFirst());
    EXPECT_TRUE(XP().IsHeaderHotTrack());
    // A pressed header is not inverted.
    Surface s(20, 10);
    XP().DrawHeaderPressed(&s.Canvas(), RECT{0, 0, 20, 10});
    // An all-zero ink rectangle means that nothing was drawn.
    EXPECT_EQ(WinxpPaintersText(s.Ink()), "{0,0,0,0}");
    // The point must lie on the round button, not in its corner.
    const RECT r{0, 0, 15, 15};
    EXPECT_TRUE(XP().IsPointOverGroupExpandButton(r, POINT{7, 7}));
    EXPECT_FALSE(XP().IsPointOverGroupExpandButton(r, POINT{0, 0}));
    quelvo::gfx::SetThemeActive(false);
    // Without a theme there is no round shape to test against, so the corner of the rectangle
    // counts as a hit.
    EXPECT_TRUE(XP().IsPointOverGroupExpandButton(r, POINT{0, 0}));
}

}  // namespace
