// The container on the headless display under a distinct system palette:
// border extent, visible bounds and window region; rings and colours by
// border style and state; native painting through a recording theme layer;
// the inner control's bounds, clipping, colour, focus and keys; Tab; the
// cursor over the border; hot tracking; mirrored scroll bars; a handler
// that frees the container on Tab.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "components/foundation/cxContainer.h"
#include "components/foundation/dxOffice11.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/graphics/uxtheme.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/system/libraries.h"
#include "platform/windows/winuser.h"
#include "tests/platform/graphics/canvas.h"

using namespace hostlib;
using namespace visualtest;

namespace {

constexpr TColor kFormColor = 0x00336699;

// A negative TColor names a system colour, with its index in the low byte; anything else is
// already a COLORREF, which keeps red in the low byte. The result is turned round to red, green,
// blue from the top, the order in which Px's pixels are compared: kFormColor 0x00336699 becomes
// 0x996633.
std::uint32_t ContainerRgb(TColor color)
{
    const COLORREF c = color < 0 ? GetSysColor(color & 0xFF) : static_cast<COLORREF>(color);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// An inner control that answers keys with 42 and notes them.
class TTestInner : public TTraceControl, public IcxContainerInnerControl {
public:
    static TClass StaticClass() { return DefineClass<TTestInner, TTraceControl>("TTestInner"); }
    TClass ClassType() const override { return StaticClass(); }
    TWinControl* GetControl() override { return this; }
    TcxContainer* GetControlContainer() override { return As<TcxContainer>(Parent()); }
    // Read in CreateParams, so it has to be set before the window handle is created; a later
    // change has no effect on an existing window.
    DWORD extraStyle = 0;

protected:
    void CreateParams(TCreateParams& params) override
    {
        TTraceControl::CreateParams(params);
        params.Style |= extraStyle;
    }
    // Scroll messages are noted with their scroll code and still go on to the base class. Key
    // messages end here: the result 42 tells a sender that the key got this far and not just to
    // the container.
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == WM_VSCROLL) Note(this, "scroll " + std::to_string(LOWORD(m.WParam)));
        if (m.Msg == WM_KEYDOWN || m.Msg == WM_CHAR) {
            Note(this, "got " + std::to_string(m.Msg) + " " + std::to_string(m.WParam));
            m.Result = 42;
            return;
        }
        TTraceControl::Dispatch(m);
    }
};

// Opens up the container's virtual answers as plain fields, so that a test can switch tab
// handling, inner sizing and scroll bar mirroring without a class of its own. It also notes keys,
// enter and exit in the shared log.
class TTestContainer : public TcxContainer {
public:
    static TClass StaticClass() { return DefineClass<TTestContainer, TcxContainer>("TTestContainer"); }
    TClass ClassType() const override { return StaticClass(); }
    using TcxContainer::SetInnerControl;

    bool tabs = false;
    // Set to keep bounds that a test gave the inner control; otherwise SetSize would lay it out
    // again over the container's client area.
    bool keepInnerBounds = false;
    // Indexed by TScrollBarKind. Fill both or neither, because NeedsScrollBars looks at the first
    // slot alone.
    TcxScrollBar* bars[2] = {nullptr, nullptr};
    // Runs before the container's own handling of that message.
    UINT hooked = 0;
    std::function<void()> onHooked;

    bool TabsNeeded() override { return tabs; }
    void SetSize() override
    {
        if (!keepInnerBounds) TcxContainer::SetSize();
    }
    TcxScrollBar* GetMirrorScrollBar(TScrollBarKind kind) override { return bars[kind]; }
    bool NeedsScrollBars() override { return bars[0] != nullptr; }

protected:
    // The token is taken before the hook runs, since the hook may free this object. Afterwards the
    // local token is the first thing read, and a freed container skips its own handling without
    // touching a member.
    void Dispatch(TMessage& m) override
    {
        const auto alive = AliveToken();
        if (m.Msg == hooked && onHooked) onHooked();
        if (*alive) TcxContainer::Dispatch(m);
    }
    // The base class runs first and may call a key handler that frees the container, so the token
    // is tested before anything else. A key set to zero has been consumed; the note therefore
    // records just the keys that the base class left over.
    void KeyDown(WORD& key, TShiftState shift) override
    {
        auto alive = AliveToken();
        TcxContainer::KeyDown(key, shift);
        if (*alive && key) Note(this, "key " + std::to_string(key));
    }
    void DoEnter() override
    {
        Note(this, "enter");
        TcxContainer::DoEnter();
    }
    void DoExit() override
    {
        Note(this, "exit");
        TcxContainer::DoExit();
    }
};

// Each test starts with a shown 400 by 300 form, the container at (20, 20) sized 100 by 40, and
// the focus on another control. Pixel coordinates in the tests follow from that size: (99, 39) is
// the container's last pixel.
class Container : public VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        // Distinct system colours keep a pixel check from passing because two palette entries
        // happen to look alike.
        quelvo::gfx::test::SetDistinctSysColors();
        cxLibraryInitialize();
        form = NewForm(400, 300);
        form->SetColor(kFormColor);
        other = Add<TTraceControl>(form, "other", 300, 250, 30, 30);
        container = Add<TTestContainer>(form, "container", 20, 20, 100, 40);
        form->Show();
        // The focus is parked outside the container, so that it starts inactive and a later
        // SetFocus really enters it. The log is cleared last to drop the notes made while setting
        // up.
        other->SetFocus();
        Pump();
        Log().clear();
    }
    // The form goes before the library is finalized, so no container outlives it. The container
    // pointer is not used here, which lets a test free the container and leave the pointer null.
    void TearDown() override
    {
        form->Free();
        cxLibraryFinalize();
        quelvo::gfx::ResetSysColors();
        VisualTest::TearDown();
    }
    // Reads the composed screen and not the control's own drawing, so where the window region
    // leaves a pixel out the result is what lies behind it.
    std::uint32_t Px(TControl* c, int x, int y)
    {
        const POINT p = c->ClientToScreen(POINT{x, y});
        return Screen().ScreenPixel(p.x, p.y);
    }
    // The three settings are made within one update, so the container is not asked to settle on a
    // half-changed style. Pump then lets the painting happen before any pixel is read.
    void Style(TcxContainerBorderStyle border, bool transparent, bool shadow)
    {
        container->Style()->BeginUpdate();
        container->Style()->SetBorderStyle(border);
        container->Style()->SetTransparentBorder(transparent);
        container->Style()->SetShadow(shadow);
        container->Style()->EndUpdate();
        Pump();
    }
    // The 10 by 10 bounds are only a start; the refresh lays the control out inside the border.
    // Notes from creation and layout are cleared, so tests can compare the log as a whole.
    TTestInner* AddInner()
    {
        auto* inner = Add<TTestInner>(container, "inner", 0, 0, 10, 10);
        container->SetInnerControl(inner);
        container->ShortRefreshContainer(false);
        Pump();
        Log().clear();
        return inner;
    }
    // Gives "-" when the focus is on no window that belongs to a control, so a failed comparison
    // still prints something readable.
    std::string Focused()
    {
        TWinControl* f = TWinControl::FindControl(GetFocus());
        return f ? f->Name() : "-";
    }
    bool Hot() { return container->ViewInfo()->ContainerState.Contains(csHotTrack); }

    TForm* form = nullptr;
    TTraceControl* other = nullptr;
    // Null after a handler has freed the container; the tests that do so create a new one for
    // their next round.
    TTestContainer* container = nullptr;
};

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Extents are widths per side, visible bounds a rectangle in the 100 by 40 container. A
// transparent single border is one pixel of ring plus one left clear, hence 2 and 1,1,99,39. A
// shadow takes 3 more on the right and below: extent 2 + 3 = 5, and visible edges 99 - 3 = 96 and
// 39 - 3 = 36.
TEST_F(Container, BorderExtentVisibleBoundsAndRegion)
{
    struct Case {
        TcxContainerBorderStyle border;
        bool transparent;
        bool shadow;
        const char* extent;
        const char* visible;
        bool cornerShows;  // (0, 0) is part of the window
    };
    const Case cases[] = {
        {cbsSingle, true, false, "2,2,2,2", "1,1,99,39", false},
        {cbsFlat, true, false, "2,2,2,2", "0,0,100,40", true},
        {cbs3D, true, false, "2,2,2,2", "0,0,100,40", true},
        {cbsSingle, false, false, "1,1,1,1", "0,0,100,40", true},
        {cbsThick, false, false, "2,2,2,2", "0,0,100,40", true},
        {cbsSingle, true, true, "2,2,5,5", "1,1,96,36", false},
        {cbsFlat, false, true, "2,2,5,5", "0,0,97,37", true},
    };
    // Makes sure the form shows in its own colour first, as the corner checks below tell parent
    // from container by that colour.
    EXPECT_EQ(Px(form, 5, 5), ContainerRgb(kFormColor));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.border) + " transparent " + std::to_string(c.transparent) + " shadow " +
                     std::to_string(c.shadow));
        Style(c.border, c.transparent, c.shadow);
        EXPECT_EQ(Text(container->GetBorderExtent()), c.extent);
        EXPECT_EQ(Text(container->GetVisibleBounds()), c.visible);
        // GetWindowRgn copies into a region that must already exist, so an empty one is made for
        // it and deleted after use. RGN_ERROR means that the window has no region, in which case
        // the whole rectangle shows.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        const bool hasRegion = GetWindowRgn(container->Handle(), region) != RGN_ERROR;
        // The corner is missing only if there is a region and it leaves (0, 0) out. The last row
        // has a region because of its shadow, yet keeps that corner, so the presence of a region
        // alone would not do as a test.
        EXPECT_EQ(hasRegion && !PtInRegion(region, 0, 0), !c.cornerShows) << "the window region";
        DeleteObject(region);
        const std::uint32_t corner = Px(container, 0, 0);
        EXPECT_EQ(corner == ContainerRgb(kFormColor), !c.cornerShows) << "the parent shows where the region leaves out";
        // The probes at 98 and 38 lie in the shadow strip of both shadow rows: it covers columns
        // 96 to 98 with the transparent single border and 97 to 99 with the flat one, and rows 36
        // to 38 and 37 to 39.
        if (!c.shadow) continue;
        EXPECT_EQ(Px(container, 98, 1), ContainerRgb(kFormColor)) << "top right corner square left out";
        EXPECT_EQ(Px(container, 1, 38), ContainerRgb(kFormColor)) << "bottom left corner square left out";
        EXPECT_EQ(Px(container, 98, 20), ContainerRgb(cxContainerShadowColor)) << "the strip on the right";
        EXPECT_EQ(Px(container, 50, 38), ContainerRgb(cxContainerShadowColor)) << "the strip below";
    }
}

// Probes sit on opposite corners because flat and 3D borders colour the top left and the bottom
// right differently. The probe one step further in shows where the border ends: clWindow begins at
// (1, 1) for a single border, at (2, 2) for the two-pixel styles and at (0, 0) without a border.
TEST_F(Container, RingsByBorderStyle)
{
    struct Probe {
        int x, y;
        TColor color;
    };
    struct Case {
        TcxContainerBorderStyle border;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {cbsSingle, {{0, 0, clWindowFrame}, {99, 39, clWindowFrame}, {1, 1, clWindow}}},
        {cbsThick, {{1, 1, clWindowFrame}, {98, 38, clWindowFrame}, {2, 2, clWindow}}},
        {cbsFlat, {{0, 0, clBtnShadow}, {99, 39, clBtnHighlight}, {1, 1, clBtnFace}, {98, 38, clBtnFace}, {2, 2, clWindow}}},
        {cbs3D, {{0, 0, clBtnShadow}, {99, 39, clBtnHighlight}, {1, 1, cl3DDkShadow}, {98, 38, cl3DLight}, {2, 2, clWindow}}},
        {cbsNone, {{0, 0, clWindow}, {99, 39, clWindow}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("border " + std::to_string(c.border));
        Style(c.border, false, false);
        for (const Probe& p : c.probes) EXPECT_EQ(Px(container, p.x, p.y), ContainerRgb(p.color)) << p.x << "," << p.y;
    }
}

// Focus or a hovering cursor lights up the ultra flat border, the cursor only while hot tracking
// is on. A disabled container keeps the plain border colour but changes its background to
// clBtnFace.
TEST_F(Container, UltraFlatAndOffice11ColoursByState)
{
    struct Case {
        TcxContainerBorderStyle border;
        bool hotTrack;
        std::function<void()> enter;
        TColor expected;
        TColor background;
    };
    const Case cases[] = {
        {cbsUltraFlat, true, [] {}, clBtnShadow, clWindow},
        {cbsUltraFlat, true, [&] { container->SetFocus(); }, clHighlight, clWindow},
        {cbsUltraFlat, true, [&] { Screen().MoveMouse(At(container, 50, 20)); }, clHighlight, clWindow},
        {cbsUltraFlat, false, [&] { Screen().MoveMouse(At(container, 50, 20)); }, clBtnShadow, clWindow},
        {cbsUltraFlat, true, [&] { container->SetEnabled(false); }, clBtnShadow, clBtnFace},
        {cbsOffice11, true, [&] { container->SetFocus(); }, dxOffice11SelectedBorderColor, clWindow},
        {cbsOffice11, true, [] {}, clBtnShadow, clWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("border " + std::to_string(c.border) + " expected " + std::to_string(c.expected));
        // Undoes what the row before left behind: focus, cursor position and the disabled state.
        // The cursor goes to a corner of the form clear of both controls, otherwise a hot state
        // could leak into a row that expects the plain colour.
        other->SetFocus();
        Screen().MoveMouse(At(form, 390, 290));
        container->SetEnabled(true);
        container->Style()->SetHotTrack(c.hotTrack);
        Style(c.border, false, false);
        c.enter();
        Pump();
        EXPECT_EQ(container->ViewInfo()->BorderStyle, cbsSingle) << "drawn as a single border";
        EXPECT_EQ(Px(container, 0, 0), ContainerRgb(c.expected));
        EXPECT_EQ(Px(container, 50, 20), ContainerRgb(c.background));
    }
}

TEST_F(Container, NoHotStateWhileAButtonIsHeld)
{
    Style(cbsUltraFlat, false, false);
    // Without this the click could focus the container, and a focused ultra flat border has the
    // highlight colour too; the last check expects the plain one.
    container->SetFocusOnMouseClick(false);
    Screen().MoveMouse(At(container, 50, 20));
    Pump();
    EXPECT_TRUE(Hot());
    Screen().ButtonDown(At(container, 50, 20));
    Screen().MoveMouse(At(container, 52, 21));
    Pump();
    EXPECT_FALSE(Hot()) << "a held button hides the hot state";
    Screen().ButtonUp(At(container, 52, 21));
    Pump();
    EXPECT_TRUE(Hot()) << "releasing it brings it back";

    // The tracking timer ends the hot state once the cursor is outside.
    SetCursorPos(5, 5);
    // Gives the timer time to run; the cursor was set directly rather than through the simulated
    // mouse.
    Advance(50);
    Pump();
    EXPECT_FALSE(Hot());
    EXPECT_EQ(Px(container, 0, 0), ContainerRgb(clBtnShadow));
}

// The theme layer answers a content rectangle 3 pixels in, a border colour
// for the combo box and a fill colour for the disabled edit.
struct ThemeCalls {
    std::vector<std::string> log;
};
// The fakes are plain functions without a context argument, so they share this one log. It lives
// as long as the program, which is why a test clears it before looking for entries.
ThemeCalls& Calls()
{
    static ThemeCalls calls;
    return calls;
}
constexpr COLORREF kThemeBorder = RGB(10, 20, 30);
constexpr COLORREF kThemeFill = RGB(40, 50, 60);

// The handle is just a number that marks the theme class: 1 for "Edit", 2 for any other. It turns
// up again in the log entries of the other fakes, which shows whose theme was asked.
HTHEME FakeOpen(HWND, LPCSTR name)
{
    Calls().log.push_back(std::string("open ") + name);
    return reinterpret_cast<HTHEME>(static_cast<std::intptr_t>(std::string(name) == "Edit" ? 1 : 2));
}
HRESULT FakeClose(HTHEME) { return 0; }
BOOL FakeActive() { return TRUE; }
// Logs handle, part and state, then answers with the bounds drawn in by 3 on every side. That
// differs from the container's own extent of 2, so a pixel can tell which of the two was used for
// painting.
HRESULT FakeContent(HTHEME theme, HDC, int part, int state, const RECT* bounds, LPRECT content)
{
    Calls().log.push_back("content " + std::to_string(reinterpret_cast<std::intptr_t>(theme)) + " " + std::to_string(part) +
                          " " + std::to_string(state));
    *content = *bounds;
    InflateRect(content, -3, -3);
    return 0;
}
// Any property but the border colour gets the fill colour; the logged property number shows which
// one was really asked for.
HRESULT FakeColor(HTHEME theme, int part, int state, int property, COLORREF* color)
{
    Calls().log.push_back("color " + std::to_string(reinterpret_cast<std::intptr_t>(theme)) + " " + std::to_string(part) +
                          " " + std::to_string(state) + " " + std::to_string(property));
    *color = property == TMT_BORDERCOLOR ? kThemeBorder : kThemeFill;
    return 0;
}
// Registers a function under its name in the theme library. The same helper puts the real
// functions back, so each name bound to a fake needs its counterpart in the guard.
template <class F>
void Bind(const char* name, F* f)
{
    quelvo::sys::RegisterLibraryFunction("UXTHEME.DLL", name, reinterpret_cast<FARPROC>(f));
}

TEST_F(Container, NativePaintingThroughTheThemeLayer)
{
    // The library is finalized and started again around the binding, so that its start-up runs
    // with the fakes in place. The form has to go first, as in TearDown. The control in the field
    // other belonged to that form and is not made again, so it must not be used in this test.
    form->Free();
    cxLibraryFinalize();
    Bind("OpenThemeData", &FakeOpen);
    Bind("CloseThemeData", &FakeClose);
    Bind("IsThemeActive", &FakeActive);
    Bind("GetThemeBackgroundContentRect", &FakeContent);
    Bind("GetThemeColor", &FakeColor);
    // Runs when the test body is left, also by a failed assertion, and so before TearDown; later
    // tests find the real functions again.
    quelvo::sys::ScopeGuard unbind([] {
        Bind("OpenThemeData", &::OpenThemeData);
        Bind("CloseThemeData", &::CloseThemeData);
        Bind("IsThemeActive", &::IsThemeActive);
        Bind("GetThemeBackgroundContentRect", &::GetThemeBackgroundContentRect);
        Bind("GetThemeColor", &::GetThemeColor);
    });
    cxLibraryInitialize();
    form = NewForm(400, 300);
    form->SetColor(kFormColor);
    container = Add<TTestContainer>(form, "container", 20, 20, 100, 40);
    container->Style()->LookAndFeel()->SetNativeStyle(true);
    container->Style()->SetTransparentBorder(false);
    form->Show();
    Pump();

    EXPECT_TRUE(container->ViewInfo()->NativeStyle);
    EXPECT_EQ(Text(container->GetBorderExtent()), "2,2,2,2");
    EXPECT_EQ(Px(container, 0, 0), ContainerRgb(kThemeBorder)) << "the ring in the combo box's border colour";
    // The content rectangle starts 3 pixels in, so columns 0 to 2 carry the border colour and (3,
    // 3) is the first background pixel, although the extent stays at 2.
    EXPECT_EQ(Px(container, 2, 2), ContainerRgb(kThemeBorder));
    EXPECT_EQ(Px(container, 3, 3), ContainerRgb(clWindow)) << "the content rectangle in the background colour";
    // Cleared so that the entries found below come from the disabled state and not from the first
    // painting.
    Calls().log.clear();
    container->SetEnabled(false);
    Pump();
    EXPECT_EQ(Px(container, 50, 20), ContainerRgb(kThemeFill)) << "disabled: the theme's fill colour";
    // The fields are handle, part, state and property. Handle 1 is the one FakeOpen gives for
    // "Edit", so this shows that the disabled colours come from the edit's theme and not from the
    // combo box's.
    EXPECT_NE(std::find(Calls().log.begin(), Calls().log.end(), "color 1 1 4 3802"), Calls().log.end());
    EXPECT_NE(std::find(Calls().log.begin(), Calls().log.end(), "content 1 1 4"), Calls().log.end());
}

TEST_F(Container, InnerControlBoundsClippingColourAndFont)
{
    Style(cbsSingle, false, false);
    container->Style()->SetColor(clYellow);
    container->Style()->SetTextColor(clRed);
    TTestInner* inner = AddInner();
    EXPECT_EQ(Text(inner->BoundsRect()), "1,1,99,39") << "the view's client rectangle";
    EXPECT_EQ(inner->Color(), clYellow);
    EXPECT_EQ(inner->Font()->Color(), clRed);
    EXPECT_EQ(container->GetActiveControl(), inner);

    // From here the test sets the inner bounds itself; without the switch the container's layout
    // could put them back before the region is read.
    container->keepInnerBounds = true;
    // The control runs from 1 to 151 while the client area ends at 99, so 99 - 1 = 98 columns may
    // show. The region is in the inner control's own coordinates and so starts at 0.
    inner->SetBounds(1, 1, 150, 38);
    Pump();
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(inner->Handle(), region), RGN_ERROR) << "an oversized inner control is clipped";
    RECT box{};
    GetRgnBox(region, &box);
    EXPECT_EQ(Text(box), "0,0,98,38");
    inner->SetBounds(1, 1, 50, 38);
    Pump();
    EXPECT_EQ(GetWindowRgn(inner->Handle(), region), RGN_ERROR) << "once it fits, the region goes";
    DeleteObject(region);

    // The font follows the container without becoming a stored style value.
    auto font = MakeObject<TFont>();
    font->SetName("Mono");
    container->SetFont(font.get());
    EXPECT_EQ(inner->Font()->Name(), "Mono");
    EXPECT_FALSE(container->Style()->IsFontStored());
}

// To the form, container and inner control count as one focus stop: moving onto the inner control
// gives a single enter, and moving between the two windows gives none.
TEST_F(Container, FocusMovesToTheInnerControlWithoutContainerEvents)
{
    TTestInner* inner = AddInner();
    other->SetFocus();
    Pump();
    Log().clear();
    container->SetFocus();
    Pump();
    EXPECT_EQ(Focused(), "inner");
    EXPECT_TRUE(container->Focused());
    EXPECT_FALSE(container->MayFocus()) << "while the inner control is focused";
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "container enter"), 1);
    // Compared as a whole set, so a stray hot or other state would fail the test as well.
    EXPECT_EQ(container->ViewInfo()->ContainerState, TcxContainerState{csActive});

    // Moves the focus by window handle and not through the controls' SetFocus, back and forth
    // within the container. Each step is pumped, so that an enter or exit put off until later
    // would still be logged.
    Log().clear();
    ::SetFocus(container->Handle());
    Pump();
    ::SetFocus(inner->Handle());
    Pump();
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "container enter"), 0);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "container exit"), 0);
    other->SetFocus();
    Pump();
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "container exit"), 1);
    EXPECT_FALSE(container->Focused());
}

// Only the inner control answers 42, so the result alone proves the route, once through the window
// handle and once through Perform. In the log 256 and 258 are WM_KEYDOWN and WM_CHAR, 65 and 98
// the codes of 'A' and 'b'.
TEST_F(Container, KeysReachTheInnerControl)
{
    TTestInner* inner = AddInner();
    (void)inner;
    EXPECT_EQ(SendMessageA(container->Handle(), WM_KEYDOWN, 'A', 0), 42);
    EXPECT_EQ(container->Perform(WM_CHAR, 'b'), 42);
    EXPECT_EQ(Log(), (Trace{"inner got 256 65", "inner got 258 98"}));
}

// Plain Tab goes on to the next control and Shift+Tab back. Ctrl+Tab, or a container that says it
// needs tabs, keeps the focus where it is.
TEST_F(Container, TabMovesThroughTheForm)
{
    auto* before = Add<TTraceControl>(form, "before", 200, 100, 30, 30);
    auto* after = Add<TTraceControl>(form, "after", 200, 200, 30, 30);
    before->SetTabOrder(0);
    container->SetTabOrder(1);
    after->SetTabOrder(2);
    container->SetKeys({kTab});
    struct Case {
        int modifier;
        bool tabs;
        const char* focus;
    };
    const Case cases[] = {
        {0, false, "after"}, {VK_SHIFT, false, "before"}, {VK_CONTROL, false, "container"}, {0, true, "container"}};
    for (const Case& c : cases) {
        container->tabs = c.tabs;
        container->SetFocus();
        Pump();
        // Drops the notes from taking the focus, so the count below belongs to this one key press.
        Log().clear();
        if (c.modifier) KeyWith(c.modifier, VK_TAB);
        else Key(VK_TAB);
        Pump();
        EXPECT_EQ(Focused(), c.focus) << c.modifier << " " << c.tabs;
        if (std::string(c.focus) == "container") {
            // Key 9 is VK_TAB. The test container notes a key only if its base class left it
            // nonzero, so the entry also shows that Tab was not consumed.
            EXPECT_EQ(std::count(Log().begin(), Log().end(), "container key 9"), 1);
        }
    }
}

// The key handler, or the enter handler of the control Tab moves to, frees
// the container: nothing of it is read after (the sanitizer build sees it).
TEST_F(Container, TabStopsWhereAHandlerFreesTheContainer)
{
    auto* after = Add<TTraceControl>(form, "after", 200, 200, 30, 30);
    int runs = 0;
    // The field is cleared before the free, so that code running during it finds null, and the
    // next round sees that it has to create a new container.
    const auto freeIt = [this, &runs] {
        ++runs;
        TTestContainer* freed = container;
        container = nullptr;
        freed->Free();
    };
    struct Case {
        const char* what;
        bool byEnter;
    };
    for (const Case c : {Case{"key down", false}, Case{"the next control's enter", true}}) {
        SCOPED_TRACE(c.what);
        if (!container) container = Add<TTestContainer>(form, "container", 20, 20, 100, 40);
        container->SetTabOrder(0);
        after->SetTabOrder(1);
        container->SetKeys({kTab});
        // Drops the handler of an earlier round; left in place, it could free the container in a
        // round meant for the key handler.
        after->OnEnter = {};
        if (c.byEnter) after->OnEnter = TNotifyEvent::FromFunction([&](TObject*) { freeIt(); });
        else container->OnKeyDown = TKeyEvent::FromFunction([&](auto&&...) { freeIt(); });
        container->SetFocus();
        Pump();
        // Taking the focus above may already have run a handler; from here only what Tab sets off
        // is counted.
        runs = 0;
        Key(VK_TAB);
        Pump();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(container, nullptr);
        if (c.byEnter) {
            EXPECT_EQ(Focused(), "after");
        }
    }
}

// The container follows the form's colour or font; its handler for the new
// value frees it. Nothing of it is read after, and the form's other
// controls still follow.
TEST_F(Container, TakingTheFormsColourOrFontStopsWhereAHandlerFreedTheContainer)
{
    struct Case {
        const char* what;
        UINT own;
        std::function<void()> change;
        std::function<bool()> followed;
    };
    // Each row names the message the container gets when the form's value changes, and asks the
    // control in other whether it took the new value too. That shows the form carried on with its
    // remaining controls after one of them was freed.
    const Case cases[] = {
        {"a new colour", CM_COLORCHANGED, [this] { form->SetColor(clRed); },
         [this] { return other->Color() == clRed; }},
        {"a new font", CM_FONTCHANGED, [this] { form->Font()->SetColor(clRed); },
         [this] { return other->Font()->Color() == clRed; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!container) container = Add<TTestContainer>(form, "container", 20, 20, 100, 40);
        container->SetParentColor(true);
        container->SetParentFont(true);
        Pump();
        // A container that does not follow the form would not get the message, and the hook would
        // not run.
        ASSERT_TRUE(container->ParentColor() && container->ParentFont());
        int runs = 0;
        // Set after following is switched on and pumped, because those steps can send the same
        // messages and would free the container too early.
        container->hooked = c.own;
        container->onHooked = [this, &runs] {
            ++runs;
            TTestContainer* freed = std::exchange(container, nullptr);
            freed->Free();
        };
        c.change();
        Pump();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(container, nullptr);
        EXPECT_TRUE(c.followed());
    }
}

TEST_F(Container, ArrowCursorOverTheBorderRing)
{
    Style(cbsSingle, true, false);
    TTestInner* inner = AddInner();
    container->SetCursor(crHandPoint);
    EXPECT_EQ(inner->Cursor(), crHandPoint) << "the inner control takes the container's cursor";
    // With a transparent single border (0, 0) lies outside the window region and belongs to the
    // parent, so (1, 1) is the first point on the ring itself.
    Screen().MoveMouse(At(container, 1, 1));
    Pump();
    EXPECT_EQ(quelvo::win::StandardCursorId(Screen().CurrentCursor()), IDC_ARROW_ID);
    // The result 1 says that the message was handled, which keeps the system from choosing a
    // cursor afterwards.
    EXPECT_EQ(SendMessageA(container->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(container->Handle()),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)),
              1);
}

TEST_F(Container, MirroredScrollBars)
{
    ASSERT_TRUE(UsecxScrollBars()) << "bound by name at start-up";
    // Created by hand because the scroll bar styles must be in place before SetParent, where the
    // window can come into being.
    auto* inner = CreateObject<TTestInner>(container);
    inner->SetName("inner");
    inner->extraStyle = WS_HSCROLL | WS_VSCROLL;
    inner->SetParent(container);
    container->SetBounds(20, 20, 200, 120);
    for (TScrollBarKind kind : {sbHorizontal, sbVertical}) {
        container->bars[kind] = CreateObject<TcxScrollBar>(container);
        container->bars[kind]->SetKind(kind);
        container->bars[kind]->SetParent(container);
    }
    container->SetInnerControl(inner);
    container->ShortRefreshContainer(false);
    Pump();
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    // With a page of 10 over the range 0 to 5 there is nothing to scroll. Windows would then hide
    // the bar; SIF_DISABLENOSCROLL keeps it there but disabled, which is the state the vertical
    // mirror has to copy.
    info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    info.nMax = 5;
    info.nPage = 10;
    SetScrollInfo(inner->Handle(), SB_VERT, &info, TRUE);
    info.fMask = SIF_ALL;
    info.nMax = 100;
    info.nPage = 20;
    info.nPos = 30;
    SetScrollInfo(inner->Handle(), SB_HORZ, &info, TRUE);
    container->SetScrollBarsParameters(false);

    TcxScrollBar* h = container->bars[sbHorizontal];
    TcxScrollBar* v = container->bars[sbVertical];
    EXPECT_FALSE(h->Ctl3D()) << "a shown mirror is flat";
    EXPECT_FALSE(v->Ctl3D());
    SCROLLBARINFO native{};
    native.cbSize = sizeof(native);
    ASSERT_TRUE(GetScrollBarInfo(inner->Handle(), OBJID_VSCROLL, &native));
    // GetScrollBarInfo answers in screen coordinates, while the mirror is placed in the
    // container's client area.
    const POINT topLeft = container->ScreenToClient(POINT{native.rcScrollBar.left, native.rcScrollBar.top});
    EXPECT_TRUE(v->Visible());
    EXPECT_EQ(v->Left(), topLeft.x) << "laid over the native bar";
    EXPECT_EQ(v->Top(), topLeft.y);
    EXPECT_EQ(v->PageSize(), 5) << "the page cut to the maximum";
    EXPECT_FALSE(v->Enabled()) << "from STATE_SYSTEM_UNAVAILABLE";
    EXPECT_TRUE(h->Visible());
    EXPECT_TRUE(h->Enabled());
    EXPECT_EQ(h->Position(), 30);
    EnableScrollBar(inner->Handle(), SB_HORZ, ESB_DISABLE_BOTH);
    container->SetScrollBarsParameters(false);
    EXPECT_FALSE(h->Enabled());
    SetScrollPos(inner->Handle(), SB_HORZ, 50, TRUE);
    // True stands for an update during scrolling. The bar was disabled just before, and only its
    // position is expected to be taken over.
    container->SetScrollBarsParameters(true);
    EXPECT_EQ(h->Position(), 50) << "while scrolling only the position follows";

    // A native bar outside the container leaves the mirror hidden.
    container->keepInnerBounds = true;
    // The control now covers -150 to -50, so its vertical bar lies wholly to the left of the
    // container. The switch above keeps the layout from pulling it back in.
    inner->SetBounds(-150, 1, 100, 118);
    container->SetScrollBarsParameters(false);
    EXPECT_FALSE(v->Visible());
    EXPECT_EQ(Text(v->BoundsRect()), "0,0,0,0");
    ShowScrollBar(inner->Handle(), SB_HORZ, FALSE);
    container->SetScrollBarsParameters(false);
    EXPECT_FALSE(h->Visible()) << "an invisible native bar";
}

// A container that has the control's own bars mirrors with them.
class TBarContainer : public TcxContainer {
public:
    static TClass StaticClass() { return DefineClass<TBarContainer, TcxContainer>("TBarContainer"); }
    TClass ClassType() const override { return StaticClass(); }
    using TcxContainer::SetInnerControl;
    bool NeedsScrollBars() override { return true; }
};

// Unlike the test container, this class does not replace GetMirrorScrollBar, so the mirrors are
// the bars the container itself provides. The inner control has only a vertical native bar, and
// the horizontal mirror must stay hidden.
TEST_F(Container, TheControlsOwnBarsMirrorTheInnerControlsBars)
{
    auto* bars = Add<TBarContainer>(form, "bars", 20, 100, 200, 120);
    auto* inner = CreateObject<TTestInner>(bars);
    inner->SetName("inner");
    inner->extraStyle = WS_VSCROLL;
    inner->SetParent(bars);
    bars->SetInnerControl(inner);
    bars->ShortRefreshContainer(false);  // places the inner control
    Pump();
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    info.nMax = 99;
    info.nPage = 10;
    SetScrollInfo(inner->Handle(), SB_VERT, &info, TRUE);
    bars->SetScrollBarsParameters(false);
    Pump();
    TcxScrollBar* v = bars->GetMirrorScrollBar(sbVertical);
    ASSERT_EQ(v, bars->VScrollBar());
    EXPECT_EQ(bars->GetMirrorScrollBar(sbHorizontal), bars->HScrollBar());
    EXPECT_EQ(container->GetMirrorScrollBar(sbVertical), nullptr) << "no bars of its own, nothing mirrored";
    SCROLLBARINFO native{};
    native.cbSize = sizeof(native);
    ASSERT_TRUE(GetScrollBarInfo(inner->Handle(), OBJID_VSCROLL, &native));
    const POINT topLeft = bars->ScreenToClient(POINT{native.rcScrollBar.left, native.rcScrollBar.top});
    EXPECT_TRUE(v->Visible());
    EXPECT_EQ(v->Left(), topLeft.x) << "laid over the native bar";
    EXPECT_EQ(v->Top(), topLeft.y);
    EXPECT_EQ(v->Max(), 99);
    EXPECT_FALSE(bars->HScrollBar()->Visible()) << "no native horizontal bar";
    // A click on the mirror's lower arrow scrolls the native bar.
    const RECT down = v->LineDownRect();
    // Clicks the middle of the arrow through the screen, so the path runs from the mirror to the
    // inner window's WM_VSCROLL. Scroll code 1 is SB_LINEDOWN, noted by the inner control's
    // Dispatch.
    Screen().Click(v->ClientToScreen(POINT{(down.left + down.right) / 2, (down.top + down.bottom) / 2}));
    Pump();
    EXPECT_NE(std::find(Log().begin(), Log().end(), "inner scroll 1"), Log().end());
}

// Setting a window region makes the parent repaint, so doing it again without a change would cause
// needless painting. The form's update rectangle shows whether that happened; it is read before
// Pump, as painting would empty it.
TEST_F(Container, TheWindowRegionIsSetOnlyWhenItChanges)
{
    Style(cbsSingle, true, false);
    RECT update{};
    container->ShortRefreshContainer(false);
    EXPECT_FALSE(GetUpdateRect(form->Handle(), &update, FALSE)) << "the same region again exposes nothing";
    container->Style()->SetShadow(true);
    EXPECT_TRUE(GetUpdateRect(form->Handle(), &update, FALSE)) << "a changed region exposes the parent";
    Pump();
    container->ShortRefreshContainer(false);
    EXPECT_FALSE(GetUpdateRect(form->Handle(), &update, FALSE));
}

TEST_F(Container, FreeFunctions)
{
    TTestInner* inner = AddInner();
    EXPECT_EQ(GetcxContainer(container), container);
    EXPECT_EQ(GetcxContainer(inner), container);
    EXPECT_EQ(GetcxContainer(form), nullptr);
    EXPECT_TRUE(IsChildWindow(container, inner->Handle()));
    EXPECT_FALSE(IsChildWindow(container, container->Handle()));
    EXPECT_TRUE(CheckParentsNativeHandle(inner, form->Handle()));
    EXPECT_TRUE(CheckParentsNativeHandle(inner, container->Handle()));
    RECT r{0, 0, 10, 10};
    // The second rectangle holds a distance per side: 0 + 1, 0 + 2, 10 - 3 and 10 - 4.
    EXPECT_EQ(Text(ExtendRect(r, RECT{1, 2, 3, 4})), "1,2,7,6");
    // The sides in the set stay where they are and the other two move in by 2: the top from 0 to
    // 2, the right from 10 to 8.
    EXPECT_EQ(Text(InflateRectByBorders(RECT{0, 0, 10, 10}, 2, {bLeft, bBottom})), "0,2,8,10");
    EXPECT_TRUE(InternalCompareString("abc", "ABC", false));
    EXPECT_FALSE(InternalCompareString("abc", "ABC", true));
    EXPECT_EQ(GetContainerBorderWidth(cbsThick), 2);
    EXPECT_EQ(GetContainerBorderWidth(lfUltraFlat), 1);
    EXPECT_EQ(MouseButtonToShift(mbRight), TShiftState{ssRight});
    EXPECT_EQ(ButtonTocxButton(mbMiddle), cxmbMiddle);
    EXPECT_EQ(Text(GetSizeGripRect(inner)), "0,0,0,0") << "no bars";
}

// The inner control covers the container's client area, so drag settings made on the container
// have to be handed down to it. AddInner leaves the log empty, which makes the single entry at the
// end exact.
TEST_F(Container, DragModeAndCancellingReachTheInnerControl)
{
    TTestInner* inner = AddInner();
    container->SetDragMode(dmAutomatic);
    EXPECT_EQ(inner->DragMode(), dmAutomatic);
    container->SetDragKind(dkDock);
    EXPECT_EQ(inner->DragKind(), dkDock);
    EXPECT_EQ(container->DragKind(), dkDock);
    container->DragCanceled();
    EXPECT_EQ(Log(), (Trace{"inner drag canceled"}));
}

}  // namespace
