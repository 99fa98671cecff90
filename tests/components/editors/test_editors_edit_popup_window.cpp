// The drop-down editors' popup window on the headless display: border and
// panel geometry, sizes, placement below or above the editor, resizing with
// the mouse, the close button, and what the screen shows.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <algorithm>

#include "components/editors/cxDropDownEdit.h"
#include "components/foundation/cxContainerPopup.h"
#include "components/foundation/cxControls.h"
#include "components/foundation/cxLookAndFeels.h"
#include "components/foundation/dxThemeManager.h"
#include "components/foundation/dxUxTheme.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// An editor that answers the popup's questions with fixed facts.
class TPopupOwner : public TTraceControl, public IcxEditPopupWindowOwner {
public:
    static TClass StaticClass() { return DefineClass<TPopupOwner, TTraceControl>("TPopupOwner"); }
    TClass ClassType() const override { return StaticClass(); }

    bool PopupWindowAcceptsAnySize() override { return true; }
    SIZE GetPopupWindowClientPreferredSize() override { return preferred; }
    // These are the control's bounds within its parent, not on the screen: the fixture's editor
    // gives {20, 20, 140, 44}.
    RECT GetPopupWindowOwnerControlBounds() override { return RECT{Left(), Top(), Left() + Width(), Top() + Height()}; }
    void PositionPopupWindowChilds(const RECT& clientRect) override { placedClient = clientRect; }
    TcxLookAndFeelKind GetPopupLookAndFeelKind() override { return lfStandard; }
    // A row height of 0 stands for a popup without a list, so snapping is off until a test sets
    // one.
    bool IsPopupLookupDataVisual() override { return rowHeight > 0; }
    // Snaps the client height to whole rows.
    bool CanResizePopupVisualArea(SIZE& clientSize, int) override
    {
        // Rounds down to whole rows but keeps at least one: with rows of 16, a height of 101
        // becomes 96 and 10 becomes 16. The division needs a rowHeight other than 0.
        clientSize.cy = std::max(1, clientSize.cy / rowHeight) * rowHeight;
        return true;
    }
    void PopupWindowResizedByUser() override { ++resizedByUser; }
    void ClosePopupWindowByButton() override
    {
        ++closedByButton;
        // The close button only notifies the owner; the owner does the closing. The popup pointer
        // must therefore be set before the button can be used.
        popup->CloseUp(false);
    }

    SIZE preferred{100, 80};
    RECT placedClient{};
    int rowHeight = 0;
    int resizedByUser = 0;
    int closedByButton = 0;
    TcxCustomEditPopupWindow* popup = nullptr;
};

// Works only for system colour constants, whose low byte is the index GetSysColor takes. That call
// returns blue in the high byte and the screen pixels have red there, so the outer bytes are
// swapped: 0x112233 becomes 0x332211.
std::uint32_t ScreenColour(TColor color)
{
    const DWORD bgr = GetSysColor(static_cast<int>(color & 0xFF));
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

class EditPopupWindow : public VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
        // A fixed work area makes the choice between below and above the editor independent of the
        // display's default; TearDown puts an empty rectangle back.
        Screen().SetWorkArea(RECT{0, 0, 1000, 800});
        form = NewForm(400, 300);
        edit = Add<TPopupOwner>(form, "edit", 20, 20, 120, 24);
        edit->SetTabStop(true);
        form->Show();
        Pump();
        edit->SetFocus();
        popup = CreateObject<TcxCustomEditPopupWindow>(static_cast<TWinControl*>(edit));
        // The popup must not take the focus, because the typed character test expects it to stay
        // with the editor.
        popup->SetCaptureFocus(false);
        popup->SetModalMode(false);
        // The single border is one pixel wide on each side, which is where the 2 in the expected
        // sizes below comes from.
        popup->SetBorderStyle(epbsSingle);
        edit->popup = popup;
        Pump();
    }
    void TearDown() override
    {
        // The popup was created with the editor as its owner, so it is freed first, while the form
        // and the editor still exist.
        popup->Free();
        form->Free();
        cxLibraryFinalize();
        Screen().SetWorkArea(RECT{});
        VisualTest::TearDown();
    }
    void Open()
    {
        popup->Popup(edit);
        Pump();
    }
    RECT EditOnScreen()
    {
        const POINT tl = edit->ClientToScreen(POINT{0, 0});
        return RECT{tl.x, tl.y, tl.x + edit->Width(), tl.y + edit->Height()};
    }
    // Turns a point within the popup into a screen point. Tests compute both ends of a drag before
    // it starts, so the target stays put even when the popup moves or grows on the way.
    POINT PopupPoint(int x, int y) { return POINT{popup->Left() + x, popup->Top() + y}; }
    // The queue is pumped after the press, the move and the release, so the popup handles them one
    // at a time. With equal points this is a plain click.
    void Drag(POINT from, POINT to)
    {
        Screen().MoveMouse(from);
        Screen().ButtonDown(from);
        Pump();
        Screen().MoveMouse(to);
        Pump();
        Screen().ButtonUp(to);
        Pump();
    }
    // A sizeable popup with the panel, grip and close button.
    void MakeSizeable()
    {
        popup->SetSizeable(true);
        popup->SetSysPanelStyle(true);
        popup->SetCloseButton(true);
    }

    TForm* form = nullptr;
    TPopupOwner* edit = nullptr;
    TcxCustomEditPopupWindow* popup = nullptr;
};

TEST(EditPopupWindowViewInfo, BorderExtentPerStyle)
{
    struct Case {
        TcxEditPopupBorderStyle Style;
        bool Native;
        bool ClientEdge;
        int Width;
    };
    // A client edge adds 2 to the single and 3D borders (1 to 3, 4 to 6) but only 1 to the flat
    // one (2 to 3), and nothing to the default. In the native rows the widths are those of the
    // single border, whatever the style.
    const Case cases[] = {
        {epbsDefault, false, false, 0}, {epbsDefault, false, true, 0}, {epbsSingle, false, false, 1},
        {epbsSingle, false, true, 3},   {epbsFrame3D, false, false, 4}, {epbsFrame3D, false, true, 6},
        {epbsFlat, false, false, 2},    {epbsFlat, false, true, 3},     {epbsFlat, true, false, 1},
        {epbsFrame3D, true, true, 3},
    };
    for (const auto& c : cases) {
        auto viewInfo = MakeObject<TcxCustomEditPopupWindowViewInfo>();
        viewInfo->PopupBorderStyle = c.Style;
        viewInfo->NativeStyle = c.Native;
        viewInfo->ClientEdge = c.ClientEdge;
        const RECT plain = viewInfo->GetBorderExtent();
        EXPECT_EQ(plain.left, c.Width) << c.Style << c.Native << c.ClientEdge;
        EXPECT_EQ(plain.top, c.Width);
        // The shadow widens only the right and bottom sides, by 3, and leaves the top as it was.
        viewInfo->Shadow = true;
        const RECT shadowed = viewInfo->GetBorderExtent();
        EXPECT_EQ(shadowed.right, c.Width + 3);
        EXPECT_EQ(shadowed.bottom, c.Width + 3);
        EXPECT_EQ(shadowed.top, c.Width);
        // The shadow is switched off again so that the panel is measured alone.
        viewInfo->Shadow = false;
        viewInfo->SysPanelStyle = true;
        // Native and single borders have one more pixel beside the panel. With a panel of 17, a
        // single border without client edge gives 1 + 17 + 1 = 19 at the bottom.
        const int panel = viewInfo->GetSysPanelHeight() + (c.Native || c.Style == epbsSingle ? 1 : 0);
        EXPECT_EQ(viewInfo->GetBorderExtent().bottom, c.Width + panel);
        // The panel follows the grip: with a top corner it moves to the top side, and the bottom
        // falls back to the bare border.
        viewInfo->SizeGripCorner = egcTopLeft;
        EXPECT_EQ(viewInfo->GetBorderExtent().top, c.Width + panel);
        EXPECT_EQ(viewInfo->GetBorderExtent().bottom, c.Width);
    }
}

TEST(EditPopupWindowViewInfo, PanelHeightFollowsMetricsAndItsMinimum)
{
    auto viewInfo = MakeObject<TcxCustomEditPopupWindowViewInfo>();
    const int metrics = std::max(GetSystemMetrics(SM_CYHSCROLL), GetSystemMetrics(SM_CYSIZE));
    EXPECT_EQ(viewInfo->GetSysPanelHeight(), metrics);
    viewInfo->MinSysPanelHeight = metrics + 7;
    EXPECT_EQ(viewInfo->GetSysPanelHeight(), metrics + 7);
    // A minimum below the system metrics has no effect, because the larger value wins.
    viewInfo->MinSysPanelHeight = 3;
    EXPECT_EQ(viewInfo->GetSysPanelHeight(), metrics);
}

TEST_F(EditPopupWindow, SizeFromPreferredStoredOrMinimumSizes)
{
    struct Case {
        bool AutoSize;
        int Width;
        int Height;
        int MinWidth;
        int MinHeight;
        bool Sizeable;
        SIZE Expected;
    };
    // Automatic sizing takes the preferred 100 x 80 plus the border, 102 x 82, and ignores the
    // stored 300 x 300. A stored height of 0 without a minimum leaves only the two border lines,
    // 2.
    const Case cases[] = {
        {true, 0, 0, 0, 0, false, {102, 82}},
        {true, 300, 300, 0, 0, false, {102, 82}},
        // Width 0 is the editor's width; height 0 the minimum height.
        {false, 0, 0, 0, 0, false, {120, 2}},
        {false, 0, 0, 0, 100, false, {120, 100}},
        {false, 250, 200, 0, 0, false, {250, 200}},
        // Positive minimums count only for a sizeable popup.
        {true, 0, 0, 300, 150, false, {102, 82}},
        {true, 0, 0, 300, 150, true, {300, 150}},
    };
    // One popup serves all rows, so each row sets all six properties; one left out would carry
    // over from the row before.
    for (const auto& c : cases) {
        popup->SetPopupAutoSize(c.AutoSize);
        popup->SetPopupWidth(c.Width);
        popup->SetPopupHeight(c.Height);
        popup->SetMinWidth(c.MinWidth);
        popup->SetMinHeight(c.MinHeight);
        popup->SetSizeable(c.Sizeable);
        popup->CalculateSize();
        EXPECT_EQ(popup->Width(), c.Expected.cx) << c.AutoSize << " " << c.Width << " " << c.MinWidth;
        EXPECT_EQ(popup->Height(), c.Expected.cy) << c.AutoSize << " " << c.Height << " " << c.MinHeight;
    }
}

TEST_F(EditPopupWindow, MinimumSizeCoversGripAndCloseButton)
{
    MakeSizeable();
    popup->SetPopupAutoSize(false);
    // The requested size of 1 x 1 is far too small, so the result is the minimum itself.
    popup->SetPopupWidth(1);
    popup->SetPopupHeight(1);
    popup->CalculateSize();
    const int panel = popup->ViewInfo()->GetSysPanelHeight();
    // With a panel of 17 this is 2 + 15 + 13 + 10 = 40 wide and, below, 2 + 17 + 1 = 20 high.
    EXPECT_EQ(popup->Width(), 2 + (panel - 2) + (panel - 4) + 10);
    EXPECT_EQ(popup->Height(), 2 + panel + 1);
}

TEST_F(EditPopupWindow, OpensBelowWithTheGripAwayFromTheEditorAndShowsItsFrame)
{
    MakeSizeable();
    Open();
    ASSERT_TRUE(popup->IsVisible());
    const RECT e = EditOnScreen();
    EXPECT_EQ(popup->Left(), e.left);
    EXPECT_EQ(popup->Top(), e.bottom);
    auto* vi = popup->ViewInfo();
    EXPECT_EQ(vi->SizeGripCorner, egcBottomRight);
    EXPECT_EQ(vi->ClientRect.top, 1);
    // From the full height go the bottom border, the panel and the extra pixel that the single
    // border has beside the panel.
    EXPECT_EQ(vi->ClientRect.bottom, popup->Height() - 1 - vi->SysPanelHeight - 1);
    EXPECT_EQ(edit->placedClient.bottom, 0) << "the base popup does not place children";
    // The frame in the button text colour, the client in the face colour,
    // the close button at the left end of the panel, away from the grip.
    EXPECT_EQ(Screen().ScreenPixel(popup->Left(), popup->Top() + 10), ScreenColour(clBtnText));
    EXPECT_EQ(Screen().ScreenPixel(popup->Left() + 50, popup->Top() + 40), ScreenColour(clBtnFace));
    EXPECT_LT(vi->CloseButtonRect.right, vi->SizeGripRect.left);
    EXPECT_GE(vi->SizeGripSizingRect.bottom, popup->Height() - 2);
    // Compares a point near the grip's lower right corner with one near its upper left. They must
    // differ, but no particular colour is required.
    EXPECT_NE(Screen().ScreenPixel(popup->Left() + vi->SizeGripRect.right - 3, popup->Top() + vi->SizeGripRect.bottom - 3),
              Screen().ScreenPixel(popup->Left() + vi->SizeGripRect.left + 1, popup->Top() + vi->SizeGripRect.top + 1))
        << "the grip's lines";
}

TEST_F(EditPopupWindow, OpensAboveWithPanelOnTopAndTheEdgeNextToTheEditorFixed)
{
    MakeSizeable();
    // Moving the form down leaves room above the editor for the popup.
    form->SetTop(400);
    Pump();
    const RECT e = EditOnScreen();
    // Only 40 pixels remain below the editor, less than the popup needs, so it has to open above.
    Screen().SetWorkArea(RECT{0, 0, 1000, e.bottom + 40});
    Open();
    ASSERT_TRUE(popup->IsVisible());
    EXPECT_EQ(popup->Top() + popup->Height(), e.top);
    auto* vi = popup->ViewInfo();
    EXPECT_EQ(vi->SizeGripCorner, egcTopRight);
    EXPECT_GT(vi->ClientRect.top, vi->SysPanelHeight);
    EXPECT_LT(vi->SizeGripRect.bottom, vi->ClientRect.top);
    // Size and position are kept from before the drags, since both later checks are relative to
    // them.
    const int height = popup->Height();
    const int top = popup->Top();
    // The bottom edge touches the editor: it never drags.
    Drag(PopupPoint(40, height - 1), PopupPoint(40, height + 30));
    EXPECT_EQ(popup->Height(), height);
    EXPECT_EQ(edit->resizedByUser, 0);
    // The grip drags the top and right edges.
    const POINT grip = PopupPoint(vi->SizeGripRect.left + 2, vi->SizeGripRect.top + 2);
    Drag(grip, POINT{grip.x + 20, grip.y - 30});
    // Moving the grip up by 30 adds 30 to the height and takes 30 from the top, so the bottom edge
    // stays on the editor.
    EXPECT_EQ(popup->Height(), height + 30);
    EXPECT_EQ(popup->Top(), top - 30);
    EXPECT_EQ(popup->Top() + popup->Height(), e.top);
    EXPECT_GT(edit->resizedByUser, 0);
    EXPECT_TRUE(popup->IsVisible());
}

TEST_F(EditPopupWindow, ResizesFromOuterEdgesWithoutPanelAndSnapsThroughTheList)
{
    popup->SetSizeable(true);
    Open();
    // Without the panel there is no grip, so the outer edges themselves are dragged. From width -
    // 1 to width + 39 is a move of 40 pixels.
    const int width = popup->Width();
    const int height = popup->Height();
    // The right edge, away from the editor.
    Drag(PopupPoint(width - 1, 30), PopupPoint(width + 39, 30));
    EXPECT_EQ(popup->Width(), width + 40);
    // The left edge is on the editor's side when the grip is at the right.
    Drag(PopupPoint(0, 30), PopupPoint(-30, 30));
    EXPECT_EQ(popup->Width(), width + 40);
    // A list that snaps to rows of 16 pixels: less than a row keeps nothing
    // of the drag, a drag past a row takes whole rows.
    edit->rowHeight = 16;
    Drag(PopupPoint(30, height - 1), PopupPoint(30, height + 20));
    // The 2 takes off the border, because only the client height is snapped. From a client of 80,
    // the drag of 21 pixels asks for 101 and is cut to 96, six rows.
    EXPECT_EQ((popup->Height() - 2) % 16, 0);
}

TEST_F(EditPopupWindow, CloseButtonClosesOnlyWhenReleasedOverIt)
{
    MakeSizeable();
    Open();
    // Copied by value, so the aim does not shift if the popup calculates its view data again
    // during the drags.
    const RECT r = popup->ViewInfo()->CloseButtonRect;
    const POINT on = PopupPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Three cases follow in turn: pressed on the button and released away from it, pressed
    // elsewhere and released on it, and both on it. Only the last may close the popup, so it has
    // to come at the end.
    Drag(on, PopupPoint(60, 20));
    EXPECT_TRUE(popup->IsVisible());
    EXPECT_EQ(edit->closedByButton, 0);
    EXPECT_EQ(popup->ViewInfo()->CloseButtonState, 1);
    Drag(PopupPoint(60, 20), on);
    EXPECT_TRUE(popup->IsVisible()) << "pressed elsewhere";
    Drag(on, on);
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_EQ(edit->closedByButton, 1);
}

TEST_F(EditPopupWindow, TypedCharacterGoesToTheFocusedControl)
{
    Open();
    Log().clear();
    // The message carries the character in its first parameter. As the popup has not taken the
    // focus, the character ends up in the editor, whose trace is searched for it.
    PostMessageA(popup->Handle(), CM_POPUPCONTROLKEY, 'q', 0);
    Pump();
    EXPECT_NE(std::find(Log().begin(), Log().end(), "edit char q"), Log().end());
    popup->CloseUp(false);
    // Emptied again so that entries from the open popup or from closing it cannot be mistaken for
    // the second character.
    Log().clear();
    PostMessageA(popup->Handle(), CM_POPUPCONTROLKEY, 'r', 0);
    Pump();
    EXPECT_EQ(std::find(Log().begin(), Log().end(), "edit char r"), Log().end()) << "closed";
}

}  // namespace
