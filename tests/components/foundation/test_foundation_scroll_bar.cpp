// The owner-drawn scroll bar on a form of the headless display: its model,
// its parts, the repeat timer on the manual clock, thumb dragging and what
// it paints, through a painter that fills each part in a colour telling
// the part and its state; and a random programmer checked against a model.
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "components/foundation/cxGeometry.h"
#include "components/foundation/cxScrollBar.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"
#include "components/foundation/cxWinXPLookAndFeelPainters.h"
#include "components/foundation/dxThemeManager.h"
#include "tests/components/foundation/foundation_canvas.h"
#include "platform/controls/ctldefs.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/system/muldiv.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// Packs the part into red and the state into green, with red in the high byte as the screen
// reports pixels: part 2 in state 1 gives 80, 50, 7, or 0x503207. Parts up to 6 and states up to 5
// fit their byte; beyond that, colours would run into each other.
std::uint32_t PartColor(TcxScrollBarPart part, TcxButtonState state)
{
    return (static_cast<std::uint32_t>(part) * 40u << 16) | (static_cast<std::uint32_t>(state) * 50u << 8) | 7u;
}

// Stands in for a real look: each part becomes one flat rectangle, so a single pixel tells which
// part was painted there and in which state.
class PartPainter : public TcxCustomLookAndFeelPainter {
public:
    explicit PartPainter(bool hotTrack) : hotTrack_(hotTrack) {}
    bool IsButtonHotTrack() const override { return hotTrack_; }
    void DrawScrollBarPart(TcxCanvas* canvas, bool, const RECT& r, TcxScrollBarPart part,
                           TcxButtonState state) const override
    {
        const std::uint32_t rgb = PartColor(part, state);
        // RGB puts red in the lowest byte, the reverse of PartColor, so the three bytes are taken
        // apart and passed singly.
        canvas->SetBrushColor(static_cast<TColor>(RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF)));
        canvas->FillRect(r);
    }

private:
    bool hotTrack_;
};
// The registry is handed the address of these painters, so they have static storage and outlive
// the bars that paint through them.
const PartPainter kPlain(false);
const PartPainter kHotTracking(true);

// Gives each test a display with the flat painter under every style. The button field is the
// length of an arrow, so the track runs from button to button + trackLength along the bar.
class ScrollBar : public VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLookAndFeelsInitialize();
        UsePainter(kPlain);
        button = GetSystemMetrics(SM_CXVSCROLL);
    }
    void TearDown() override
    {
        cxLookAndFeelsFinalize();
        VisualTest::TearDown();
        // A null painter takes the registration back. Without this, the test painters would stay
        // registered for the tests that follow.
        for (int s = 0; s < kLookAndFeelStyleCount; ++s) cxRegisterLookAndFeelPainter(TcxLookAndFeelStyle(s), nullptr);
    }
    static void UsePainter(const PartPainter& painter)
    {
        // Registered for every style, so the bar finds this painter whichever style its look and
        // feel resolves to.
        for (int s = 0; s < kLookAndFeelStyleCount; ++s) cxRegisterLookAndFeelPainter(TcxLookAndFeelStyle(s), &painter);
    }
    // A vertical bar whose track is trackLength pixels long, on a shown form.
    TcxScrollBar* NewBar(int trackLength = 200)
    {
        form = NewForm(200, 400);
        auto* bar = Add<TcxScrollBar>(form, "Bar", 10, 10, 17, trackLength + 2 * button);
        bar->SetKind(sbVertical);
        // The bounds are given again after the kind, so the upright size holds whatever the change
        // of kind did to it.
        bar->SetBounds(10, 10, 17, trackLength + 2 * button);
        form->Show();
        Pump();
        return bar;
    }
    // This and the two helpers below take screen points and pump before they return, so the bar
    // has handled the input when the caller looks at it.
    void MoveTo(POINT p)
    {
        Screen().MoveMouse(p);
        Pump();
    }
    void Press(POINT p)
    {
        // The pointer is moved first, so the button goes down with the mouse already at the point.
        Screen().MoveMouse(p);
        Screen().ButtonDown(p);
        Pump();
    }
    void Release(POINT p)
    {
        Screen().ButtonUp(p);
        Pump();
    }
    // A point of the bar's client area on the screen.
    POINT On(TcxScrollBar* bar, int y, int x = 8) { return bar->ClientToScreen(POINT{x, y}); }
    // Reads through the form's client area, so the bar's own position of 10, 10 is added. That
    // holds only for bars made by NewBar.
    std::uint32_t Pixel(TcxScrollBar* /*bar*/, int y, int x = 8)
    {
        return Screen().ClientPixel(form->Handle(), 10 + x, 10 + y);
    }

    int button = 0;
    TForm* form = nullptr;
};

TEST_F(ScrollBar, DefaultsAndParameters)
{
    // Without an owner nothing else frees this bar, hence the Free at the end.
    auto* bar = CreateObject<TcxScrollBar>(static_cast<TComponent*>(nullptr));
    EXPECT_EQ(bar->Width(), 121);
    EXPECT_EQ(bar->Height(), GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(bar->Kind(), sbHorizontal);
    EXPECT_EQ(bar->Max(), 100);
    EXPECT_EQ(bar->LargeChange(), 1);
    int changes = 0;
    bar->OnChange = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    bar->SetPosition(150);
    EXPECT_EQ(bar->Position(), 100);
    bar->SetPageSize(10);
    try {
        // With a page of 10 and min 0, a max of 5 is below the page. The error must leave the old
        // range in place, which the checks after it confirm.
        bar->SetMax(5);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Scrollbar property out of range");
    }
    EXPECT_THROW(bar->SetMin(101), EInvalidOperation);
    EXPECT_EQ(bar->Max(), 100);
    EXPECT_EQ(bar->Min(), 0);
    // The one notice comes from the position clamped from 150 to 100; the page size and the
    // refused calls give none.
    EXPECT_EQ(changes, 1);
    // Only max below min or below the page is refused: a position below min
    // is clamped.
    bar->SetParams(-5, 0, 10);
    // SetParams takes position, min and max in that order, whereas SetScrollParams takes min, max,
    // position and page.
    EXPECT_EQ(bar->Position(), 0);
    bar->Free();
}

// A page is accepted up to max - min(min, 0). For 50..100 that is 100, counted from zero, although
// the range itself is shorter; for -10..5 it is 15, so 16 is refused.
TEST_F(ScrollBar, APageSpansAtMostFromZeroOrALowerMinToMax)
{
    struct Case {
        int min, max, page;
        bool accepted;
    };
    const Case cases[] = {
        {0, 10, 10, true},     {0, 9, 10, false},      {50, 100, 60, true},   {50, 100, 100, true},
        {50, 100, 101, false}, {-10, 5, 10, true},     {-10, 5, 15, true},    {-10, 5, 16, false},
        {-20, -5, 15, true},   {-20, -5, 16, false},   {10, 9, 0, false},     {-5, -6, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " page " << c.page);
        auto* bar = CreateObject<TcxScrollBar>(static_cast<TComponent*>(nullptr));
        bool refused = false;
        try {
            // The position is set to min, which is in range in each accepted case, so only the
            // range and the page decide.
            bar->SetScrollParams(c.min, c.max, c.min, c.page);
        } catch (const EInvalidOperation&) {
            refused = true;
        }
        EXPECT_EQ(refused, !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(bar->Min(), c.min);
            EXPECT_EQ(bar->Max(), c.max);
            EXPECT_EQ(bar->PageSize(), c.page);
        } else {
            // 100 is the default max of a new bar, so a refused call has stored nothing.
            EXPECT_EQ(bar->Max(), 100) << "nothing changes";
        }
        bar->Free();
    }
}

TEST_F(ScrollBar, ThumbFollowsPageRangeAndPosition)
{
    struct Case {
        const char* what;
        int min, max, page, position, track;
        bool enabled;
        int thumbStart, thumbEnd;  // along the track; equal for no thumb
    };
    const int systemThumb = GetSystemMetrics(SM_CYVTHUMB);
    // With a page the thumb takes its share of the track: 10 of 100 values on 200 pixels make 20.
    // The other 180 pixels serve positions 0 to 90, so position 90 starts at 180. Without a page
    // it has the system size, and a page covering the range or more fills the track.
    const Case cases[] = {
        {"page 10 of 100", 0, 99, 10, 0, 200, true, 0, 20},
        {"at the end", 0, 99, 10, 90, 200, true, 180, 200},
        {"no page", 0, 100, 0, 50, 200, true, MulDiv(200 - systemThumb, 50, 100),
         MulDiv(200 - systemThumb, 50, 100) + systemThumb},
        {"disabled", 0, 99, 10, 0, 200, false, 0, 0},
        {"track below the minimum", 0, 99, 10, 0, 7, true, 0, 0},
        {"a page as large as the range", 10, 99, 90, 10, 200, true, 0, 200},
        {"a page beyond the range", 50, 100, 60, 70, 200, true, 0, 200},
    };
    for (const auto& c : cases) {
        auto* bar = NewBar(c.track);
        bar->SetScrollParams(c.min, c.max, c.position, c.page);
        // Enabling comes after the parameters, because a moved position enables the bar again.
        bar->SetEnabled(c.enabled);
        const RECT thumb = bar->ThumbnailRect();
        if (c.thumbStart == c.thumbEnd) {
            EXPECT_TRUE(cxRectIsEmpty(thumb)) << c.what;
            // Without a thumb there is nothing to page towards, so both page areas are empty as
            // well.
            EXPECT_TRUE(cxRectIsEmpty(bar->PageUpRect()) && cxRectIsEmpty(bar->PageDownRect())) << c.what;
        } else {
            EXPECT_EQ(thumb.top - button, c.thumbStart) << c.what;
            EXPECT_EQ(thumb.bottom - button, c.thumbEnd) << c.what;
            // The page areas meet the thumb without a gap or an overlap, so each pixel of the
            // track belongs to one part.
            EXPECT_EQ(bar->PageUpRect().bottom, thumb.top) << c.what;
            EXPECT_EQ(bar->PageDownRect().top, thumb.bottom) << c.what;
        }
        form->Free();
    }
}

TEST_F(ScrollBar, PartsUnderThePoint)
{
    auto* bar = NewBar();
    bar->SetScrollParams(0, 99, 50, 10);
    const RECT thumb = bar->ThumbnailRect();
    // Range 0..99 with page 10 at 50 puts the thumb at pixels 100 to 120 of the track. Rectangles
    // exclude their lower end: thumb.bottom is already page down, and x 17 is just off a bar 17
    // pixels wide.
    const std::pair<POINT, TcxScrollBarPart> cases[] = {
        {{8, 0}, sbpLineUp},
        {{8, button + 200}, sbpLineDown},
        {{8, thumb.top}, sbpThumbnail},
        {{8, thumb.top - 1}, sbpPageUp},
        {{8, thumb.bottom}, sbpPageDown},
        {{17, 5}, sbpNone},
        {{8, -1}, sbpNone},
    };
    for (const auto& [p, part] : cases) EXPECT_EQ(bar->GetScrollBarPart(p), part) << p.x << "," << p.y;
    // Disabling removes the thumb and page areas from the hit test, but the arrows are still
    // found.
    bar->SetEnabled(false);
    EXPECT_EQ(bar->GetScrollBarPart(POINT{8, 100}), sbpNone);
    EXPECT_EQ(bar->GetScrollBarPart(POINT{8, 1}), sbpLineUp);
}

TEST_F(ScrollBar, ScrollCodesStepClampAndReport)
{
    auto* bar = NewBar();
    bar->SetScrollParams(0, 100, 50, 0);
    bar->SetSmallChange(2);
    bar->SetLargeChange(10);
    std::vector<std::string> seen;
    int changes = 0;
    bar->OnChange = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    // The handler gets the position by reference and may change it. It is recorded before the
    // change, so the last entry is "5:0" although the bar ends at 40.
    bar->OnScroll = TScrollEvent::FromFunction([&](TObject*, TScrollCode code, int& position) {
        seen.push_back(std::to_string(code) + ":" + std::to_string(position));
        if (code == scTrack) position = 40;
    });
    // From 50 with steps of 2 and 10: 52, 42, then the end at 100, where another page is clamped,
    // then 0, where another line is clamped. Only four of the six calls move the position, hence
    // four change notices.
    const std::pair<WORD, int> steps[] = {{SB_LINEDOWN, 52}, {SB_PAGEUP, 42}, {SB_BOTTOM, 100}, {SB_PAGEDOWN, 100},
                                          {SB_TOP, 0},       {SB_LINEUP, 0}};
    for (const auto& [code, expected] : steps) {
        // The code is sent straight to the bar as the notification its parent would pass on, so no
        // mouse and no pumping are needed.
        bar->Perform(CN_VSCROLL, code);
        EXPECT_EQ(bar->Position(), expected) << code;
    }
    EXPECT_EQ(changes, 4);
    // The track code keeps the position unless the handler moves it, and
    // then stores it without a change notice.
    bar->Perform(CN_VSCROLL, SB_THUMBTRACK);
    EXPECT_EQ(bar->Position(), 40);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(seen.front(), "1:52");
    EXPECT_EQ(seen.back(), "5:0");
}

TEST_F(ScrollBar, HoldingAnArrowRepeatsAfter400ThenEvery60WhileOverIt)
{
    auto* bar = NewBar();
    bar->SetScrollParams(0, 1000, 0, 0);
    // The lower arrow starts after the upper one and the 200 pixels of track; 2 more is safely
    // within it.
    const POINT arrow = On(bar, button + 200 + 2);
    Press(arrow);
    EXPECT_EQ(bar->Position(), 1) << "a step at once";
    EXPECT_EQ(bar->PressedPart(), sbpLineDown);
    // One millisecond short of the first delay there must be no step; the next one completes the
    // 400.
    Advance(399);
    EXPECT_EQ(bar->Position(), 1);
    Advance(1);
    EXPECT_EQ(bar->Position(), 2);
    Advance(60);
    EXPECT_EQ(bar->Position(), 3);
    Advance(60);
    EXPECT_EQ(bar->Position(), 4);
    // Off the arrow the repetition pauses; back on it, it goes on.
    MoveTo(On(bar, 100));
    // 300 ms would hold five repeats of 60, so an unchanged position shows that the pause is real.
    Advance(300);
    EXPECT_EQ(bar->Position(), 4);
    MoveTo(arrow);
    Advance(60);
    EXPECT_EQ(bar->Position(), 5);
    Release(arrow);
    Advance(300);
    EXPECT_EQ(bar->Position(), 5);
    EXPECT_EQ(bar->PressedPart(), sbpNone);
}

TEST_F(ScrollBar, CancelModeDisablingAndHidingEndTheScroll)
{
    // The three ways are cancel mode, disabling and hiding. Each must release the pressed part at
    // once and stop the timer, so the position stays at the 1 reached by the press itself.
    for (int way = 0; way < 3; ++way) {
        auto* bar = NewBar();
        bar->SetScrollParams(0, 1000, 0, 0);
        const POINT arrow = On(bar, button + 200 + 2);
        Press(arrow);
        ASSERT_EQ(bar->PressedPart(), sbpLineDown) << way;
        if (way == 0) bar->Perform(WM_CANCELMODE);
        if (way == 1) bar->SetEnabled(false);
        if (way == 2) bar->Hide();
        EXPECT_EQ(bar->PressedPart(), sbpNone) << way;
        Advance(1000);
        EXPECT_EQ(bar->Position(), 1) << way;
        // The scroll is over, but the simulated button is still down and must come up before the
        // next pass presses again.
        Release(arrow);
        form->Free();
    }
}

// A moved position enables the bar, but not one read from a form: a
// disabled bar comes back disabled, whichever of the two the form holds
// first, and one written by the program itself reads back as it was.
TEST_F(ScrollBar, AFormKeepsADisabledBarWithItsPosition)
{
    // The reader has to find the class by the name in the form text, so it is registered first.
    RegisterClass(TcxScrollBar::StaticClass());
    const auto read = [](const std::string& text) {
        ObjectPtr<TForm> form(CreateObject<TForm>(static_cast<TComponent*>(nullptr)));
        ReadFormResource(form.get(), text, "bar.form");
        return form;
    };
    ObjectPtr<TForm> source(CreateObject<TForm>(static_cast<TComponent*>(nullptr)));
    source->SetName("Bars");
    auto* written = Add<TcxScrollBar>(source.get(), "Bar", 0, 0, 121, 17);
    written->SetPosition(50);
    // Disabled after the position is set; the other way round, the move to 50 would enable the bar
    // again and the form would not hold the case wanted.
    written->SetEnabled(false);
    ASSERT_FALSE(written->Enabled());
    const std::string programs = WriteFormResource(source.get());
    const std::string bar = "Bars : TForm {\n  Bar : TcxScrollBar {\n";
    // The text the program wrote, then the two properties by hand in either order, since a reader
    // that applied the enabling rule while loading would fail in one of them.
    for (const std::string& text : {programs, bar + "    Enabled = False;\n    Position = 50;\n  }\n}\n",
                                    bar + "    Position = 50;\n    Enabled = False;\n  }\n}\n"}) {
        const ObjectPtr<TForm> form = read(text);
        auto* loaded = As<TcxScrollBar>(form->FindComponent("Bar"));
        ASSERT_NE(loaded, nullptr) << text;
        EXPECT_FALSE(loaded->Enabled()) << text;
        EXPECT_EQ(loaded->Position(), 50) << text;
        loaded->SetPosition(60);
        EXPECT_TRUE(loaded->Enabled()) << "a position moved once loaded enables the bar";
    }
}

TEST_F(ScrollBar, ThumbDraggedTooFarAcrossJumpsBackUnlessTrackingIsUnlimited)
{
    for (bool unlimited : {false, true}) {
        auto* bar = NewBar();
        bar->SetScrollParams(0, 99, 0, 10);
        bar->SetUnlimitedTracking(unlimited);
        int scrolls = 0;
        bar->OnScroll = TScrollEvent::FromFunction([&](TObject*, TScrollCode code, int&) { scrolls += code == scTrack; });
        // The thumb is 20 pixels long at the start of the track. Dragged by 90 of its 180 pixels
        // of travel, it stands for half of the positions 0 to 90, which is 45.
        Press(On(bar, button + 5));
        MoveTo(On(bar, button + 95));
        EXPECT_EQ(bar->ThumbnailRect().top, button + 90) << unlimited;
        EXPECT_EQ(bar->Position(), 45) << unlimited;
        EXPECT_GT(scrolls, 0);
        // 140 pixels beside the bar, past the 136 it tolerates.
        MoveTo(On(bar, button + 95, 17 + 140));
        // Too far across, the limited bar puts the thumb and position back to where the drag
        // began; returning 45 here would mean the sideways distance was ignored.
        EXPECT_EQ(bar->ThumbnailRect().top, unlimited ? button + 90 : button) << unlimited;
        EXPECT_EQ(bar->Position(), unlimited ? 45 : 0) << unlimited;
        // The release happens out there too, and must keep what the last move showed.
        Release(On(bar, button + 95, 17 + 140));
        EXPECT_EQ(bar->Position(), unlimited ? 45 : 0) << unlimited;
        form->Free();
    }
}

// 10..99 holds 90 values and the page is 90, so the thumb has no travel and pixels cannot be
// scaled to positions. The drag has to end at min, 10, and not at 0 or at a value from a division
// by nothing.
TEST_F(ScrollBar, AThumbThatFillsItsTrackKeepsTheMinimumWhenDragged)
{
    auto* bar = NewBar();
    bar->SetScrollParams(10, 99, 10, 90);
    ASSERT_EQ(bar->ThumbnailRect().top, button);
    ASSERT_EQ(bar->ThumbnailRect().bottom, button + 200);
    Press(On(bar, button + 50));
    MoveTo(On(bar, button + 70));
    Release(On(bar, button + 70));
    EXPECT_EQ(bar->Position(), 10);
}

// Min and max at the ends of int: the range holds 2^32 values, more than
// an int can count.
TEST_F(ScrollBar, TheWholeIntRangeScrollsAndPlacesTheThumb)
{
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    const int systemThumb = GetSystemMetrics(SM_CYVTHUMB);
    struct Case {
        const char* what;
        int page, position, thumbStart, thumbEnd;
    };
    // A page of kMax is half of the 2^32 values, give or take one, so its thumb takes 100 of the
    // 200 pixels. A position of kMax is then past the last full page and the thumb rests against
    // the end.
    const Case cases[] = {
        {"no page, in the middle", 0, 0, MulDiv(200 - systemThumb, 1, 2), MulDiv(200 - systemThumb, 1, 2) + systemThumb},
        {"no page, at the end", 0, kMax, 200 - systemThumb, 200},
        {"half the range a page, at the start", kMax, kMin, 0, 100},
        {"half the range a page, at the end", kMax, kMax, 100, 200},
    };
    for (const Case& c : cases) {
        auto* bar = NewBar();
        bar->SetScrollParams(kMin, kMax, c.position, c.page);
        EXPECT_EQ(bar->ThumbnailRect().top - button, c.thumbStart) << c.what;
        EXPECT_EQ(bar->ThumbnailRect().bottom - button, c.thumbEnd) << c.what;
        form->Free();
    }

    auto* bar = NewBar();
    bar->SetScrollParams(kMin, kMax, kMax - 1, 0);
    bar->SetSmallChange(5);
    bar->SetLargeChange(kMax);
    // Steps that would pass the ends of int must clamp and not wrap: kMax - 1 plus 5 gives kMax.
    // The last one stays inside: kMin plus a page of kMax is -1.
    const std::pair<WORD, int> steps[] = {{SB_LINEDOWN, kMax}, {SB_PAGEDOWN, kMax}, {SB_TOP, kMin},
                                          {SB_LINEUP, kMin},   {SB_PAGEUP, kMin},   {SB_PAGEDOWN, -1}};
    for (const auto& [code, expected] : steps) {
        bar->Perform(CN_VSCROLL, code);
        EXPECT_EQ(bar->Position(), expected) << code;
    }
    // The thumb dragged to either end of its track.
    bar->SetPosition(kMin);
    // Position kMin puts the thumb at the start of the track, so half its length down is its
    // middle.
    Press(On(bar, button + systemThumb / 2));
    // 20 pixels beyond the track, and afterwards row 0 of the upper arrow: the pointer overshoots,
    // the thumb stops at the end and the position is exactly the limit.
    MoveTo(On(bar, button + 200 + 20));
    EXPECT_EQ(bar->Position(), kMax);
    MoveTo(On(bar, 0));
    EXPECT_EQ(bar->Position(), kMin);
    Release(On(bar, 0));
}

TEST_F(ScrollBar, PaintsEachPartInItsStateAndMovesTheThumbOnAPageClick)
{
    auto* bar = NewBar();
    bar->SetScrollParams(0, 99, 0, 10);
    // A page of 45 moves the thumb by 45 of 90 positions, half of its 180 pixels of travel, far
    // enough for the same rows to change part.
    bar->SetLargeChange(45);
    Pump();
    EXPECT_EQ(Pixel(bar, 1), PartColor(sbpLineUp, cxbsNormal));
    EXPECT_EQ(Pixel(bar, button + 5), PartColor(sbpThumbnail, cxbsNormal));
    EXPECT_EQ(Pixel(bar, button + 100), PartColor(sbpPageDown, cxbsNormal));
    // A page click: the thumb moves to rows 90..110 of the track.
    const POINT page = On(bar, button + 150);
    Press(page);
    EXPECT_EQ(bar->Position(), 45);
    EXPECT_EQ(Pixel(bar, button + 100), PartColor(sbpThumbnail, cxbsNormal));
    EXPECT_EQ(Pixel(bar, button + 5), PartColor(sbpPageUp, cxbsNormal));
    // The pressed page area is still under the pointer at 150, because the moved thumb ends at
    // 110.
    EXPECT_EQ(Pixel(bar, button + 150), PartColor(sbpPageDown, cxbsPressed));
    Release(page);
    // A pressed arrow shows pressed.
    Press(On(bar, 2));
    EXPECT_EQ(Pixel(bar, 2), PartColor(sbpLineUp, cxbsPressed));
    Release(On(bar, 2));
    bar->SetEnabled(false);
    Pump();
    EXPECT_EQ(Pixel(bar, 2), PartColor(sbpLineUp, cxbsDisabled));
    // The page rectangles of a disabled bar are empty and no part is found there, yet the track
    // must still be painted, and it is painted as one normal page-up area.
    EXPECT_EQ(Pixel(bar, button + 100), PartColor(sbpPageUp, cxbsNormal)) << "no thumb: one page area";
}

TEST_F(ScrollBar, HotPartsShowOnlyWithHotTrackingPainters)
{
    // The hot part is tracked with both painters; only a painter that asks for hot tracking gets
    // the arrow drawn in the hot state.
    for (const PartPainter* painter : {&kPlain, &kHotTracking}) {
        UsePainter(*painter);
        auto* bar = NewBar();
        bar->SetScrollParams(0, 99, 0, 10);
        MoveTo(On(bar, 2));
        EXPECT_EQ(bar->HotPart(), sbpLineUp);
        EXPECT_EQ(Pixel(bar, 2), PartColor(sbpLineUp, painter->IsButtonHotTrack() ? cxbsHot : cxbsNormal));
        // The pointer leaves the bar, so the bar of the next pass does not start out under it.
        MoveTo(POINT{1200, 1000});
        form->Free();
    }
}

// With the real painters of every kind registered.
class ScrollBarKinds : public ScrollBar {
protected:
    void SetUp() override
    {
        ScrollBar::SetUp();
        // The base fixture has put the flat painter under every style. It is removed here, before
        // the real painters register themselves.
        for (int s = 0; s < kLookAndFeelStyleCount; ++s) cxRegisterLookAndFeelPainter(TcxLookAndFeelStyle(s), nullptr);
        dxUxThemeInitialize();
        dxThemeManagerInitialize();
        cxStandardLookAndFeelPaintersInitialize();
        cxUltraFlatLookAndFeelPaintersInitialize();
        cxWinXPLookAndFeelPaintersInitialize();
    }
    void TearDown() override
    {
        // Shut down in the reverse order of the start, painters before the theme manager and theme
        // library they were started after; the base fixture clears what is left.
        cxWinXPLookAndFeelPaintersFinalize();
        cxUltraFlatLookAndFeelPaintersFinalize();
        cxStandardLookAndFeelPaintersFinalize();
        dxThemeManagerFinalize();
        dxUxThemeFinalize();
        ScrollBar::TearDown();
    }
};

TEST_F(ScrollBarKinds, EachKindPaintsThePressedArrowAndThumbOnTheWindowAsOnABitmap)
{
    // The last entry repeats the ultra-flat kind with the native style on, which must win over the
    // kind and select the XP painter.
    const std::pair<TcxLookAndFeelKind, bool> looks[] = {
        {lfFlat, false}, {lfStandard, false}, {lfUltraFlat, false}, {lfOffice11, false}, {lfUltraFlat, true}};
    for (const auto& [kind, native] : looks) {
        auto* bar = NewBar(100);
        bar->LookAndFeel()->SetKind(kind);
        bar->LookAndFeel()->SetNativeStyle(native);
        bar->SetScrollParams(0, 99, 30, 10);
        const POINT arrow = On(bar, button + 100 + 2);
        // The press puts the arrow into its pressed state and also steps the bar from 30 to 31, so
        // the rectangles below are read only afterwards.
        Press(arrow);
        ASSERT_EQ(bar->PressedPart(), sbpLineDown);
        const auto painter = bar->Painter();
        ASSERT_EQ(painter, cxLookAndFeelPainterOfStyle(bar->LookAndFeel()->GetActiveStyle())) << kind;
        if (native) {
            ASSERT_EQ(painter, TcxWinXPLookAndFeelPainter::Class());
        }
        const std::pair<TcxScrollBarPart, TcxButtonState> parts[] = {
            {sbpLineDown, cxbsPressed}, {sbpThumbnail, cxbsNormal}, {sbpLineUp, cxbsNormal}};
        for (const auto& [part, state] : parts) {
            const RECT r = part == sbpLineDown ? bar->LineDownRect()
                           : part == sbpThumbnail ? bar->ThumbnailRect()
                                                  : bar->LineUpRect();
            // As large as the whole bar, so a part is painted at the same coordinates on the
            // bitmap as in the window and no shift is needed.
            foundationtest::Surface golden(bar->Width(), bar->Height());
            painter->DrawScrollBarPart(&golden.Canvas(), false, r, part, state);
            int wrong = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    const COLORREF want = golden.At(x, y);
                    const std::uint32_t rgb = (GetRValue(want) << 16) | (GetGValue(want) << 8) | GetBValue(want);
                    wrong += Pixel(bar, y, x) != rgb;
                }
            EXPECT_EQ(wrong, 0) << "kind " << kind << (native ? " native" : "") << " part " << part;
        }
        Release(arrow);
        form->Free();
    }
}

// ---- a random programmer ----------------------------------------------------------------

// What a program may call, with its arguments; values lean to the ends of int.
struct BarCall {
    // The meaning of a to d depends on the kind: Params holds min, max, position and page;
    // Position uses a; Changes uses a for the small and b for the large step; Scroll keeps its
    // code in a, and Drag the pixel for the thumb's top. They are 64 bits wide so that the model
    // can add them without overflow.
    enum Kind { Params, Position, Changes, Scroll, Drag } kind = Params;
    std::int64_t a = 0, b = 0, c = 0, d = 0;
};

std::string Describe(const BarCall& call)
{
    // Indexed by the kind, so the names must stay in the order of the enumeration. All four values
    // are printed, also those a kind does not use.
    static const char* const kNames[] = {"SetScrollParams", "SetPosition", "SetChanges", "Scroll", "DragThumbTo"};
    std::ostringstream out;
    out << kNames[call.kind] << "(" << call.a << ", " << call.b << ", " << call.c << ", " << call.d << ")";
    return out.str();
}

BarCall RandomCall(std::mt19937& rng)
{
    constexpr std::int64_t kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
    const auto value = [&]() -> std::int64_t {
        static const std::int64_t kEdges[] = {kLow, kLow + 1, -1000, -1, 0, 1, 9, 10, 99, 100, kHigh - 1, kHigh};
        // One value in three is any int; the others come from the table, where clamping and
        // overflow are decided.
        if (rng() % 3 == 0) return static_cast<int>(rng());
        return kEdges[rng() % std::size(kEdges)];
    };
    BarCall call;
    call.kind = static_cast<BarCall::Kind>(rng() % 5);
    call.a = value();
    call.b = value();
    call.c = value();
    // A page of 0 is drawn more often than the table alone would give, since it selects the thumb
    // of system size and leaves more ranges acceptable.
    call.d = rng() % 4 == 0 ? 0 : value();
    if (call.kind == BarCall::Scroll) call.a = std::array{SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_TOP, SB_BOTTOM}[rng() % 6];
    // Gives -10 to 210 on a track of 200. The conversion comes before the subtraction, because the
    // generator's unsigned value would wrap below zero.
    if (call.kind == BarCall::Drag) call.a = static_cast<std::int64_t>(rng() % 221) - 10;  // a pixel of the track, or past it
    return call;
}

// The bar as its user knows it, written from what a scroll bar promises.
struct BarModel {
    std::int64_t min = 0, max = 100, page = 0, position = 0, small = 1, large = 1;
    // The last position the position can take: a page ends at max.
    std::int64_t Last() const { return page > 0 ? std::max(min, max - page + 1) : max; }
};

class ScrollBarModel : public ScrollBar {
protected:
    static constexpr int kTrack = 200;

    // Runs the calls on a new bar; the first disagreement, or "".
    std::string Run(const std::vector<BarCall>& calls)
    {
        // Each run starts from a new bar and a new model whose defaults must agree, so a list of
        // calls gives the same result each time. Shrink depends on that.
        auto* bar = NewBar(kTrack);
        BarModel model;
        std::string finding;
        for (std::size_t i = 0; i < calls.size() && finding.empty(); ++i) {
            try {
                finding = Step(bar, model, calls[i]);
            } catch (const std::exception& e) {
                // An unexpected exception becomes a finding like the others, so the form is still
                // freed and the failing calls can be shortened.
                finding = std::string("raised ") + e.what();
            }
            if (!finding.empty()) finding = "call " + std::to_string(i) + ": " + finding;
        }
        form->Free();
        return finding;
    }

    // Carries out one call on the bar, works out in the model what should have come of it, and
    // compares the two. Returns the first disagreement, or an empty text.
    std::string Step(TcxScrollBar* bar, BarModel& model, const BarCall& call)
    {
        const int thumbBefore = bar->ThumbnailRect().top;
        const BarModel kept = model;
        switch (call.kind) {
        case BarCall::Params:
        case BarCall::Position: {
            BarCall c = call;
            // A new position goes through the same call as new parameters, with the model's own
            // range and page filled in.
            if (call.kind == BarCall::Position) c = {BarCall::Params, model.min, model.max, call.a, model.page};
            // The refusal rule in 64 bits, where the subtraction cannot overflow: -10..5 allows a
            // page of 5 + 10 = 15. A negative page is not refused and is stored as given.
            const bool refused = c.b < c.a || c.d > c.b - std::min<std::int64_t>(c.a, 0);
            bool raised = false;
            try {
                bar->SetScrollParams(int(c.a), int(c.b), int(c.c), int(c.d));
            } catch (const EInvalidOperation&) {
                raised = true;
            }
            if (raised != refused) return refused ? "took a range it must refuse" : "refused a valid range";
            // The position is clamped to max and not to Last, so it can lie beyond the last full
            // page. Refused parameters leave the model as it was, and Check then expects the same
            // of the bar.
            if (!refused) model = {c.a, c.b, c.d, std::clamp(c.c, c.a, c.b), model.small, model.large};
            break;
        }
        case BarCall::Changes:
            bar->SetSmallChange(int(call.a));
            bar->SetLargeChange(int(call.b));
            model.small = call.a;
            model.large = call.b;
            break;
        case BarCall::Scroll: {
            const std::int64_t p = model.position;
            // Computed in 64 bits and clamped afterwards, so a step from near either end of int
            // cannot wrap. The steps may be negative, in which case line down moves up; hence the
            // clamp at both ends.
            const std::int64_t to = call.a == SB_LINEUP     ? p - model.small
                                    : call.a == SB_LINEDOWN ? p + model.small
                                    : call.a == SB_PAGEUP   ? p - model.large
                                    : call.a == SB_PAGEDOWN ? p + model.large
                                    : call.a == SB_TOP      ? model.min
                                                            : model.max;
            bar->Perform(CN_VSCROLL, static_cast<WPARAM>(call.a));
            model.position = std::clamp(to, model.min, model.max);
            break;
        }
        case BarCall::Drag: {
            const RECT thumb = bar->ThumbnailRect();
            if (cxRectIsEmpty(thumb)) return "";
            // Grabbed in its middle and let go with its top at the pixel, or
            // a little past an end: the pointer stays on the bar.
            const int length = thumb.bottom - thumb.top;
            // A thumb of 20 pixels has 180 of travel, so its top is limited to -10 to 190. The
            // overshoot tests the stops at both ends.
            const int top = std::clamp(int(call.a), -10, kTrack - length + 10);
            const int grab = (thumb.top + thumb.bottom) / 2;
            // The pointer moves by as much as the thumb's top has to: from thumb.top to button +
            // top. Where on the thumb it was grabbed cancels out.
            const POINT drop = On(bar, grab + button + top - thumb.top);
            Press(On(bar, grab));
            MoveTo(drop);
            Release(drop);
            // A thumb that fills its track cannot move: it means the start.
            if ((top <= 0 || length >= kTrack) && bar->Position() != model.min)
                return "a thumb dragged to the start is not at min";
            if (length < kTrack && top >= kTrack - length && bar->Position() != model.Last())
                return "a thumb dragged to the end is not at its last position";
            if (bar->Position() < model.min || bar->Position() > model.Last()) return "a dragged thumb left the range";
            // Between the ends the test does not predict how a pixel rounds to a position. It only
            // demands one within range and adopts it, so that later calls start from the same
            // place.
            model.position = bar->Position();
            return Check(bar, model);
        }
        }
        std::string finding = Check(bar, model);
        // Same range, later position: the thumb does not move back.
        const bool sameRange = kept.min == model.min && kept.max == model.max && kept.page == model.page;
        // An empty rectangle is left out, because its top says nothing about where a thumb would
        // be.
        if (finding.empty() && sameRange && model.position > kept.position && bar->ThumbnailRect().top < thumbBefore &&
            !cxRectIsEmpty(bar->ThumbnailRect()))
            finding = "a later position moved the thumb back";
        return finding;
    }

    // Compares the stored values first and then the thumb's place. The rules form one chain, so
    // the first one broken is reported.
    static std::string Check(TcxScrollBar* bar, const BarModel& model)
    {
        std::ostringstream out;
        if (bar->Min() != model.min || bar->Max() != model.max || bar->PageSize() != model.page ||
            bar->Position() != model.position) {
            out << "bar " << bar->Min() << ".." << bar->Max() << " page " << bar->PageSize() << " at " << bar->Position()
                << ", model " << model.min << ".." << model.max << " page " << model.page << " at " << model.position;
            return out.str();
        }
        const RECT thumb = bar->ThumbnailRect();
        // With no thumb, or a disabled bar, there is no geometry to judge, and equal values are
        // enough.
        if (cxRectIsEmpty(thumb) || !bar->Enabled()) return "";
        const int start = bar->LineUpRect().bottom, end = bar->LineDownRect().top;
        if (thumb.top < start || thumb.bottom > end) out << "the thumb " << thumb.top << ".." << thumb.bottom << " leaves its track";
        else if (model.page > 0 && thumb.bottom - thumb.top < bar->MinThumbnailSize()) out << "the thumb is below its least size";
        else if (model.position == model.min && thumb.top != start) out << "at min the thumb is not at the start";
        else if (model.position >= model.Last() && model.Last() > model.min && thumb.bottom != end)
            out << "at the last position the thumb is not at the end";
        return out.str();
    }

    // Drops calls while the run still fails: the shortest list found.
    std::vector<BarCall> Shrink(std::vector<BarCall> calls)
    {
        // Works from the last call to the first, so an erased entry shifts only calls already
        // tried. A shorter list is kept when it fails in any way, not necessarily with the same
        // finding.
        for (std::size_t i = calls.size(); i-- > 0;) {
            std::vector<BarCall> fewer = calls;
            fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
            if (!Run(fewer).empty()) calls = std::move(fewer);
        }
        return calls;
    }
};

// Plays 150 lists of 40 calls, 6000 in all. The first seed that fails is shortened and reported
// and ends the test, since each attempt at shortening runs the list again on a new bar.
TEST_F(ScrollBarModel, UnderARandomProgrammerAgreesWithItsModel)
{
    constexpr int kSeeds = 150, kCalls = 40;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        // The seed alone decides the calls, so the number in a failure message is enough to get
        // the same list back.
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        std::vector<BarCall> calls;
        for (int i = 0; i < kCalls; ++i) calls.push_back(RandomCall(rng));
        const std::string finding = Run(calls);
        if (finding.empty()) continue;
        std::ostringstream shortest;
        for (const BarCall& call : Shrink(calls)) shortest << "\n  " << Describe(call);
        ADD_FAILURE() << "seed " << seed << ": " << finding << "\nshortest calls:" << shortest.str();
        return;
    }
}

}  // namespace
