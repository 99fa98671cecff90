// A check box and a radio group in a real X11 window under the test's own
// Xvfb: a click toggles the box, a click on the second item selects it, and
// the server shows what the form drew.
#include <gtest/gtest.h>

#include "components/cxLibrary.h"
#include "components/editor-catalogue/cxCheckBox.h"
#include "components/editor-catalogue/cxRadioGroup.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditStyles.h"
#include "components/foundation/cxContainer.h"
#include "components/foundation/cxControls.h"
#include "components/foundation/cxLookAndFeels.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"
#include "platform/hostlib/visual/forms.h"
#include "tests/components/x11_form_fixture.h"

#include <X11/keysym.h>

#include <vector>

using namespace hostlib;

namespace {

class ChoiceOnX11 : public x11test::X11FormTest {
protected:
    void InitUnits() override
    {
        cxLibraryInitialize();
    }
    void DoneUnits() override
    {
        cxLibraryFinalize();
    }
};

TEST_F(ChoiceOnX11, ClicksToggleTheBoxAndSelectTheSecondItem)
{
    TForm* form = Application->CreateForm<TForm>();
    form->SetBounds(60, 60, 260, 220);
    auto* box = CreateObject<TcxCheckBox>(form);
    box->SetBounds(10, 10, 121, 21);
    box->SetCaption("Option");
    box->Style()->SetBorderStyle(ebsUltraFlat);
    box->SetParent(form);
    auto* group = CreateObject<TcxRadioGroup>(form);
    group->SetBounds(10, 50, 200, 120);
    group->SetCaption("Pick");
    for (const char* caption : {"First", "Second", "Third"})
        static_cast<TcxRadioGroupItem*>(group->Properties()->Items()->Add())->SetCaption(caption);
    group->SetParent(form);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    Settle();

    const RECT check = box->GetViewInfo()->CheckBoxRect;
    ClickScreen(box->ClientToScreen(POINT{(check.left + check.right) / 2, (check.top + check.bottom) / 2}));
    ASSERT_TRUE(PumpUntil([&] { return box->Checked(); }));

    TWinControl* second = group->Buttons(1);
    ClickScreen(second->ClientToScreen(POINT{8, second->Height() / 2}));
    ASSERT_TRUE(PumpUntil([&] { return group->ItemIndex() == 1; }));
    EXPECT_EQ(group->EditValue(), Variant("Second"));
    Settle();
    EXPECT_EQ(Mismatches(form->Handle()), 0);
    form->Free();
}

// A radio group drawn in a list's cell: the cell's view data reads the mouse
// as the list passes it on (the button pressed first is the one a held
// pointer may press again), and the view info paints the buttons.
struct RadioCell {
    static constexpr RECT kBounds{10, 10, 170, 70};
    ObjectPtr<TcxRadioGroupProperties> properties = MakeObject<TcxRadioGroupProperties>(nullptr);
    ObjectPtr<TFont> font = MakeObject<TFont>();
    ObjectPtr<TcxEditStyle> style;
    ObjectPtr<TcxCustomEditViewInfo> viewInfo;
    int captured = -1;

    RadioCell()
    {
        for (const char* caption : {"First", "Second"})
            static_cast<TcxRadioGroupItem*>(properties->Items()->Add())->SetCaption(caption);
        font->SetName(quelvo::gfx::kFixedTestFace);
        font->SetHeight(-13);
        style.reset(CreateObject<TcxEditStyle>(static_cast<TPersistent*>(nullptr), true));
        style->SetFont(font.get());
        style->LookAndFeel()->SetKind(lfUltraFlat);
        style->LookAndFeel()->SetNativeStyle(false);
        viewInfo.reset(CreateInstance<TcxCustomEditViewInfo>(properties->GetViewInfoClass()));
    }
    void Calculate(TCanvas* on, POINT p, TcxMouseButton button, TShiftState shift)
    {
        TcxCanvas canvas(on);
        ObjectPtr<TcxCustomEditViewData> data(properties->CreateViewData(style.get(), true));
        data->CaptureButtonVisibleIndex = captured;
        data->EditValueToDrawValue(&canvas, Variant(), viewInfo.get());
        data->CalculateEx(&canvas, kBounds, p, button, shift, viewInfo.get(), true);
    }
    void Paint(TCanvas* on)
    {
        TcxCanvas canvas(on);
        viewInfo->PaintEx(&canvas);
    }
    RECT Button(int i) const
    {
        RECT r = viewInfo->ButtonsInfo[static_cast<std::size_t>(i)]->Bounds;
        OffsetRect(&r, viewInfo->Left, viewInfo->Top);
        return r;
    }
};

// The pressed and hot looks of a button group's buttons on the server: a
// left press shows pressed, one with another button held does not; the
// pointer held down and slid off shows the button normal, onto another
// button presses nothing, back onto its own button presses it again.
TEST_F(ChoiceOnX11, AButtonGroupShowsPressedHotAndAPressAgainOnSlidingBack)
{
    RadioCell cell;
    TForm* form = Application->CreateForm<TForm>();
    form->SetBounds(60, 60, 220, 120);
    const auto track = [&](TcxMouseButton button, TShiftState shift, int x, int y) {
        cell.Calculate(form->Canvas(), POINT{x, y}, button, shift);
        if (button == cxmbLeft) cell.captured = shift.Contains(ssLeft) ? cell.viewInfo->PressedButton : -1;
        form->Invalidate();
    };
    int leftDowns = 0;
    form->OnMouseDown = TMouseEvent::FromFunction([&](TObject*, TMouseButton b, TShiftState shift, int x, int y) {
        leftDowns += b == mbLeft;
        track(b == mbLeft ? cxmbLeft : cxmbNone, shift, x, y);
    });
    form->OnMouseMove = TMouseMoveEvent::FromFunction(
        [&](TObject*, TShiftState shift, int x, int y) { track(cxmbNone, shift, x, y); });
    form->OnMouseUp = TMouseEvent::FromFunction([&](TObject*, TMouseButton b, TShiftState shift, int x, int y) {
        track(b == mbLeft ? cxmbLeft : cxmbNone, shift, x, y);
    });
    form->OnPaint = TNotifyEvent::FromFunction([&](TObject*) { cell.Paint(form->Canvas()); });
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    track(cxmbNone, {}, -1, -1);
    Settle();

    const RECT first = cell.Button(0);
    const POINT on = form->ClientToScreen(POINT{first.left + 6, (first.top + first.bottom) / 2});
    const POINT off = form->ClientToScreen(POINT{first.left + 6, cell.kBounds.bottom + 20});
    // The glyph's pixels as the server shows them, once the last paint is there.
    const auto glyph = [&] {
        Settle();
        std::vector<std::uint32_t> pixels;
        for (int y = first.top; y < first.bottom; ++y)
            for (int x = first.left; x < first.left + 16; ++x) pixels.push_back(ServerPixel(form->Handle(), x, y));
        return pixels;
    };
    const auto state = [&] { return cell.viewInfo->ButtonsInfo[0]->Data.State; };

    ClickScreen(off, 1, false, false);
    const auto normal = glyph();
    ClickScreen(on, 1, false, false);
    ASSERT_TRUE(PumpUntil([&] { return state() == ebsSelected; }));
    const auto hot = glyph();
    EXPECT_NE(hot, normal) << "the pointer over a button shows it hot";

    ClickScreen(on, 1, true, false);
    ASSERT_TRUE(PumpUntil([&] { return state() == ebsPressed; }));
    const auto pressed = glyph();
    EXPECT_NE(pressed, hot);
    EXPECT_NE(pressed, normal);

    const RECT second = cell.Button(1);
    ClickScreen(form->ClientToScreen(POINT{second.left + 6, (second.top + second.bottom) / 2}), 1, false, false);
    ASSERT_TRUE(PumpUntil([&] { return state() == ebsNormal; }));
    EXPECT_EQ(cell.viewInfo->ButtonsInfo[1]->Data.State, ebsNormal) << "another button is not pressed by sliding";
    ClickScreen(off, 1, false, false);
    ASSERT_TRUE(PumpUntil([&] { return state() == ebsNormal; }));
    EXPECT_EQ(glyph(), normal) << "slid off while held";
    ClickScreen(on, 1, false, false);
    ASSERT_TRUE(PumpUntil([&] { return state() == ebsPressed; })) << "slid back while held";
    EXPECT_EQ(glyph(), pressed);
    ClickScreen(on, 1, false, true);
    ASSERT_TRUE(PumpUntil([&] { return state() == ebsSelected; }));

    // The left button with another one held presses nothing.
    ClickScreen(on, 3, true, false);
    ClickScreen(on, 1, true, false);
    ASSERT_TRUE(PumpUntil([&] { return leftDowns == 2; }));
    EXPECT_EQ(state(), ebsNormal);
    EXPECT_EQ(glyph(), normal);
    ClickScreen(on, 1, false, true);
    ClickScreen(on, 3, false, true);
    ASSERT_TRUE(PumpUntil([&] { return state() == ebsSelected; }));
    // Shift, Ctrl and Alt are not looked at: with Shift held a press shows.
    const KeyCode shiftKey = XKeysymToKeycode(other_, XK_Shift_L);
    XTestFakeKeyEvent(other_, shiftKey, True, CurrentTime);
    ClickScreen(on, 1, true, false);
    ASSERT_TRUE(PumpUntil([&] { return leftDowns == 3; }));
    EXPECT_EQ(state(), ebsPressed);
    EXPECT_EQ(glyph(), pressed);
    ClickScreen(on, 1, false, true);
    XTestFakeKeyEvent(other_, shiftKey, False, CurrentTime);
    XFlush(other_);
    Settle();
    form->Free();
}

}  // namespace
