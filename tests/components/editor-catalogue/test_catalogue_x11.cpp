// A push button, a calculator, a navigator and a list box in a real X11
// window under the test's own Xvfb: clicks on 1, +, 2 and = reach the keypad,
// a click on Next reaches the navigator's data control, a click on a row
// selects it, and the server shows what the form drew.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "components/cxLibrary.h"
#include "components/editor-catalogue/cxButtons.h"
#include "components/editor-catalogue/cxCalc.h"
#include "components/editor-catalogue/cxListBox.h"
#include "components/editor-catalogue/cxNavigator.h"
#include "components/foundation/cxContainer.h"
#include "components/foundation/cxControls.h"
#include "components/foundation/cxLookAndFeels.h"
#include "components/foundation/cxStandardLookAndFeelPainters.h"
#include "components/foundation/cxUltraFlatLookAndFeelPainters.h"
#include "platform/controls/control_base.h"
#include "platform/graphics/surface.h"
#include "platform/hostlib/visual/actnlist.h"
#include "platform/hostlib/visual/forms.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/display.h"
#include "platform/windows/loop.h"
#include "platform/windows/x11/x11_display.h"
#include "tests/components/x11_form_fixture.h"

// After the project's headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace hostlib;

namespace {

class TTextCalculator : public TcxCustomCalculator {
public:
    static TClass StaticClass() { return DefineClass<TTextCalculator, TcxCustomCalculator>("TX11Calculator"); }
    TClass ClassType() const override { return StaticClass(); }
    std::string GetEditorValue() override { return text; }
    void SetEditorValue(const std::string& value) override { text = value; }
    std::string text;
};

// Every action allowed; records the ones asked for.
class TX11DataControl : public TComponent, public IcxNavigator {
public:
    static TClass StaticClass() { return DefineClass<TX11DataControl, TComponent>("TX11DataControl"); }
    TClass ClassType() const override { return StaticClass(); }
    bool CanDelete() override { return true; }
    bool CanEdit() override { return true; }
    bool CanInsert() override { return true; }
    bool GetNavigatorIsActive() override { return true; }
    bool IsBOF() override { return true; }
    bool IsBookmarkAvailable() override { return false; }
    bool GetIsEditing() override { return false; }
    bool IsEOF() override { return false; }
    void ClearBookmark() override {}
    void DoAction(int index) override { actions.push_back(index); }
    TcxNavigatorControlNotifier* GetNotifier() override { return nullptr; }
    bool IsActionSupported(int) override { return true; }
    std::vector<int> actions;
};

class CatalogueOnX11 : public x11test::X11FormTest {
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

TEST_F(CatalogueOnX11, ClicksOnTheKeypadComputeAndTheServerShowsTheControls)
{
    TForm* form = Application->CreateForm<TForm>();
    form->SetBounds(60, 60, 300, 280);
    // The button follows an action: its caption, its image as the glyph,
    // and a click runs it.
    auto* images = CreateObject<TImageList>(form);
    images->SetSize(16, 16);
    auto square = MakeObject<TBitmap>();
    square->SetSize(16, 16);
    square->Canvas()->Brush()->SetColor(clOlive);
    square->Canvas()->FillRect(RECT{0, 0, 16, 16});
    square->Canvas()->Brush()->SetColor(clBlue);
    square->Canvas()->FillRect(RECT{4, 4, 12, 12});
    images->AddMasked(square.get(), clOlive);
    auto* actions = CreateObject<TActionList>(form);
    actions->SetImages(images);
    auto* action = CreateObject<TAction>(form);
    action->SetActionList(actions);
    action->SetCaption("OK");
    action->SetImageIndex(0);
    int runs = 0;
    action->OnExecute = TNotifyEvent::FromFunction([&](TObject*) { ++runs; });
    auto* button = CreateObject<TcxButton>(form);
    button->SetBounds(10, 10, 100, 30);
    button->SetParent(form);
    button->SetAction(action);
    ASSERT_EQ(button->Caption(), "OK");
    auto* calc = CreateObject<TTextCalculator>(form);
    calc->SetBounds(10, 50, 198, 131);
    calc->SetParent(form);
    auto* data = CreateObject<TX11DataControl>(form);
    auto* nav = CreateObject<TcxNavigator>(form);
    nav->SetBounds(10, 190, 270, 25);
    nav->SetParent(form);
    nav->SetControl(data);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    Settle();
    int pressed = 0;
    calc->OnCalcButtonClick = TcxCalcButtonClick::FromFunction([&](TObject*, TcxCalcButtonKind&) { ++pressed; });
    int expected = 0;
    for (TcxCalcButtonKind kind : {cbNum1, cbAdd, cbNum2, cbEqual}) {
        const RECT r = calc->Button(kind).BtnRect;
        ClickScreen(calc->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
        ++expected;
        ASSERT_TRUE(PumpUntil([&] { return pressed == expected && !calc->Button(kind).Down; })) << kind;
    }
    ASSERT_TRUE(PumpUntil([&] { return calc->text == "3"; })) << calc->text;
    const RECT next = nav->ViewInfo()->ButtonViewInfo(NBDI_NEXT).Bounds;
    ClickScreen(nav->ClientToScreen(POINT{(next.left + next.right) / 2, (next.top + next.bottom) / 2}));
    ASSERT_TRUE(PumpUntil([&] { return data->actions == std::vector<int>{NBDI_NEXT}; }));
    ClickScreen(button->ClientToScreen(POINT{80, 15}));
    ASSERT_TRUE(PumpUntil([&] { return runs == 1; }));
    Settle();
    EXPECT_EQ(SettledMismatches(form->Handle()), 0);
    // The action's 8 x 8 square shows on the server, its olive and fuchsia not.
    const POINT root = RootPosition(static_cast<::Window>(x_->XWindowOf(form->Handle())));
    const POINT origin = button->ClientToScreen(POINT{0, 0});
    int blue = 0, mask = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 100; ++x) {
            const std::uint32_t p = ServerPixel(form->Handle(), origin.x + x - root.x, origin.y + y - root.y);
            blue += p == 0x0000FF;
            mask += p == 0x808000 || p == 0xFF00FF;
        }
    EXPECT_EQ(blue, 64);
    EXPECT_EQ(mask, 0);
}

TEST_F(CatalogueOnX11, AListBoxShowsItsRowsAndAClickSelectsOne)
{
    TForm* form = Application->CreateForm<TForm>();
    form->SetBounds(60, 60, 200, 160);
    auto* box = CreateObject<TcxListBox>(form);
    box->SetBounds(10, 10, 121, 97);
    box->SetListStyle(lbOwnerDrawFixed);
    box->SetItemHeight(20);
    const TColor colours[] = {0x0000C0, 0x00C000, 0xC00000};
    box->OnDrawItem = TcxListBoxDrawItemEvent::FromFunction(
        [&](TcxListBox*, TcxCanvas* canvas, int index, RECT r, TOwnerDrawState) {
            canvas->SetBrushColor(colours[index % 3]);
            canvas->FillRect(r);
        });
    for (const char* s : {"a", "b", "c"}) box->Items()->Add(s);
    box->SetParent(form);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    Settle();

    const POINT root = RootPosition(static_cast<::Window>(x_->XWindowOf(form->Handle())));
    auto rowCentre = [&](int index) {
        const RECT r = box->ItemRect(index);
        return box->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    };
    auto serverRow = [&](int i) {
        const POINT p = rowCentre(i);
        return ServerPixel(form->Handle(), p.x - root.x, p.y - root.y);
    };
    auto expectedRow = [&](int i) {
        const auto c = static_cast<std::uint32_t>(ColorToRGB(colours[i]));
        return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    };
    // A loaded server may show the window before its first paint arrives.
    PumpUntil([&] { return serverRow(0) == expectedRow(0) && serverRow(2) == expectedRow(2); });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(serverRow(i), expectedRow(i)) << i;
    // The pointer arrives first and the list takes its entry, as under a
    // user's hand; a press on the same event as the entry can be lost, and
    // a loaded server has been seen to drop a click outright, so the user's
    // second try is allowed once.
    bool selected = false;
    for (int attempt = 0; attempt < 2 && !selected; ++attempt) {
        ClickScreen(rowCentre(2), 1, false, false);
        Settle();
        ClickScreen(rowCentre(2));
        selected = PumpUntil([&] { return box->ItemIndex() == 2; });
    }
    ASSERT_TRUE(selected);
    Settle();
    EXPECT_EQ(SettledMismatches(form->Handle()), 0);
    form->Free();
}

}  // namespace
