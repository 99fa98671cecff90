// The check box: its values and their refusals, copying, the state cycle,
// loading beside an action, Space and mouse input, the drawing rules of a
// check in every look, and what a user sees of it on the headless display.
#include "tests/components/editor-catalogue/catalogue_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "components/editor-catalogue/cxCheckBox.h"
#include "components/editors/cxEditInplaceList.h"
#include "components/editors/cxEditPaintUtils.h"
#include "components/editors/cxEditStyles.h"
#include "components/editors/cxEditUtils.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/windows/winuser.h"
#include "tests/platform/graphics/canvas.h"

using namespace hostlib;
using namespace cataloguetest;

namespace {

// The root component of the form text loaded in
// StateFromAFormWinsOverTheActionAndActionsCheckSilently. The name passed to DefineClass is the
// one that text uses for its root, so the two must change together.
class CheckForm : public TComponent {
public:
    static TClass StaticClass() { return DefineClass<CheckForm, TComponent>("TCheckForm"); }
    TClass ClassType() const override { return StaticClass(); }
};

// A check box whose handler for its new colour runs before its own.
class THookedCheckBox : public TcxCheckBox {
public:
    static TClass StaticClass() { return DefineClass<THookedCheckBox, TcxCheckBox>("THookedCheckBox"); }
    TClass ClassType() const override { return StaticClass(); }
    std::function<void()> onColorChanged;

protected:
    void Dispatch(TMessage& m) override
    {
        // Taken before the handler runs, because the handler may free this very object. The token
        // can still be read afterwards, when the members no longer can, and the inherited Dispatch
        // is skipped if the box is gone.
        const auto alive = AliveToken();
        if (m.Msg == CM_COLORCHANGED && onColorChanged) onColorChanged();
        if (*alive) TcxCheckBox::Dispatch(m);
    }
};

// Puts one box on a shown form and logs its two notifications in events, in the order they come,
// so a test can check order and count with one comparison. Tests clear the log before the step
// they measure, send input through Screen(), call Pump() so that it is handled, and only then read
// state or pixels.
class CheckBoxTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // The pixel helpers below tell colours apart by value alone. If two system colours were
        // equal, a count for the mark could also count the frame or the background.
        quelvo::gfx::test::SetDistinctSysColors();
        form = NewForm(300, 200);
        // Takes the focus when the form shows, so the box starts unfocused.
        other = Add<visualtest::TTraceControl>(form, "other", 10, 100, 50, 20);
        other->SetTabStop(true);
        box = Add<TcxCheckBox>(form, "Box", 10, 10, 121, 21);
        UseFixedFace(box->Style()->Font());
        box->SetCaption("&Option");
        box->OnClick = TNotifyEvent::FromFunction([this](TObject*) { events.push_back("click"); });
        box->Properties()->OnChange = TNotifyEvent::FromFunction([this](TObject*) { events.push_back("change"); });
        form->Show();
        Pump();
        // The pointer away from the box: no hot look.
        Screen().MoveMouse(At(form, 280, 180));
        Pump();
    }
    // The form goes before the base class tears down, and the pointer is cleared so that nothing
    // later reaches the freed form.
    void TearDown() override
    {
        if (form) form->Free();
        form = nullptr;
        CatalogueTest::TearDown();
    }
    // Switches to a look whose pixels can be predicted. Native style is off so that no theme draws
    // the check, and hot tracking is off because with it the border can change with the focus, as
    // LayoutRules shows. Call it before reading Check(), since the layout may move.
    void UltraFlat()
    {
        box->Style()->LookAndFeel()->SetKind(lfUltraFlat);
        box->Style()->LookAndFeel()->SetNativeStyle(false);
        box->Style()->SetBorderStyle(ebsUltraFlat);
        box->Style()->SetHotTrack(false);
        Pump();
    }
    // In the box's own coordinates, as Pixel(box, ...) and At(box, ...) expect. It is read from
    // the view info on each call, so a copy kept across a style or size change may be stale.
    RECT Check() const { return box->GetViewInfo()->CheckBoxRect; }
    // Pixels of the check's inner square in one colour.
    int CountInner(TColor color)
    {
        RECT inner = Check();
        // Two pixels come off each side to leave out the frame, which the ultra-flat look draws
        // one pixel in from the edge. A check 13 pixels wide would leave a square of 9 by 9.
        InflateRect(&inner, -2, -2);
        int n = 0;
        for (int y = inner.top; y < inner.bottom; ++y)
            for (int x = inner.left; x < inner.right; ++x) n += Pixel(box, x, y) == Rgb(color) ? 1 : 0;
        return n;
    }
    // Counts exact matches within the caption's rectangle, so a pixel blended with the background
    // does not count, and an empty rectangle gives 0.
    int CountText(TColor color)
    {
        const RECT t = box->GetViewInfo()->TextRect;
        int n = 0;
        for (int y = t.top; y < t.bottom; ++y)
            for (int x = t.left; x < t.right; ++x) n += Pixel(box, x, y) == Rgb(color) ? 1 : 0;
        return n;
    }

    visualtest::TTraceControl* other = nullptr;
    TcxCheckBox* box = nullptr;
    std::vector<std::string> events;
};

}  // namespace

// ---- values ------------------------------------------------------------------------------------

TEST(CheckBoxProperties, ValuesReadAsStatesCheckedFirst)
{
    auto p = MakeObject<TcxCheckBoxProperties>(nullptr);
    struct Case {
        const char* what;
        Variant value;
        TcxCheckBoxState state;
    };
    // Grayed is also the answer for a value that matches nothing. Integer 1 becomes the text "1",
    // which is neither "True" nor "False", while the text "True" matches the Boolean.
    const Case cases[] = {
        {"True", Variant(true), cbsChecked},
        {"False", Variant(false), cbsUnchecked},
        {"Null", Variant::Null(), cbsGrayed},
        {"Integer 1 is compared as a text", Variant(1), cbsGrayed},
        {"the text True", Variant("True"), cbsChecked},
    };
    for (const Case& c : cases) EXPECT_EQ(p->GetState(c.value), c.state) << c.what;
    EXPECT_EQ(p->GetDisplayText(Variant(true)), "True");
    EXPECT_EQ(p->GetDisplayText(Variant(false)), "False");
    EXPECT_EQ(p->GetDisplayText(Variant::Null()), "");
    // Reading a state is more lenient than validation: the same 1 that GetState takes as grayed
    // above is refused here.
    Variant v = Variant(1);
    EXPECT_FALSE(p->IsEditValueValid(v, false)) << "valid only when exactly one of the three values";
}

TEST(CheckBoxProperties, ValueSettersRefuseDuplicatesSilently)
{
    auto p = MakeObject<TcxCheckBoxProperties>(nullptr);
    p->SetValueChecked(Variant("Y"));
    p->SetValueUnchecked(Variant("N"));
    EXPECT_EQ(p->ValueChecked(), Variant("Y"));
    EXPECT_EQ(p->ValueUnchecked(), Variant("N"));
    // "Y" is already the checked value, so the setter leaves the grayed value at Null and reports
    // nothing. Callers have to read the property back to learn whether a value was taken.
    p->SetValueGrayed(Variant("Y"));
    EXPECT_TRUE(p->ValueGrayed().IsNull()) << "equal to the checked value";
    p->SetValueUnchecked(Variant::Null());
    EXPECT_EQ(p->ValueUnchecked(), Variant("N")) << "Null is no unchecked value";
    p->SetValueGrayed(Variant("X"));
    EXPECT_EQ(p->ValueGrayed(), Variant("X"));
    // Null is refused as the unchecked value but accepted here, which is the way back to the
    // grayed value's default.
    p->SetValueGrayed(Variant::Null());
    EXPECT_TRUE(p->ValueGrayed().IsNull());
}

TEST(CheckBoxProperties, AssignTakesTheThreeValuesAsOneSet)
{
    auto yes = MakeObject<TcxCheckBoxProperties>(nullptr);
    auto no = MakeObject<TcxCheckBoxProperties>(nullptr);
    yes->SetValueChecked(Variant("Y"));
    yes->SetValueUnchecked(Variant("N"));
    // The source holds the target's two values swapped. A copy made through the refusing setters
    // one at a time would fail here: "N" would be turned down as the checked value while the
    // target still has it as the unchecked one.
    no->SetValueChecked(Variant("N"));
    no->SetValueUnchecked(Variant("Y"));
    no->SetAllowGrayed(true);
    no->SetCaption("kept");
    yes->Assign(no.get());
    EXPECT_EQ(yes->ValueChecked(), Variant("N"));
    EXPECT_EQ(yes->ValueUnchecked(), Variant("Y"));
    EXPECT_EQ(yes->GetState(Variant("N")), cbsChecked) << "the copy reads states as the source does";
    EXPECT_TRUE(yes->AllowGrayed());
    EXPECT_EQ(yes->Caption(), "") << "the caption is not copied";
}

TEST(CheckBoxProperties, DisplayTextsAreStoredOnACaseSensitiveDifference)
{
    auto p = MakeObject<TcxCheckBoxProperties>(nullptr);
    EXPECT_FALSE(p->IsDisplayCheckedStored());
    // Differs from the default "True" in case only. A comparison that ignored case would report
    // nothing to store, and the changed text would be lost.
    p->SetDisplayChecked("TRUE");
    EXPECT_TRUE(p->IsDisplayCheckedStored());
    p->SetDisplayChecked("True");
    EXPECT_FALSE(p->IsDisplayCheckedStored());
    EXPECT_FALSE(p->IsValueCheckedStored());
    // The type counts as well as the content, so an integer is stored even where a loose
    // comparison might take it for True.
    p->SetValueChecked(Variant(1));
    EXPECT_TRUE(p->IsValueCheckedStored()) << "differs in type from Boolean True";
}

TEST(CheckBoxProperties, TheKindResolvesByItsClassName)
{
    // The lookups below depend on this registration. The finalize call at the end balances it, so
    // the test leaves the registry as it found it.
    cxCheckBoxInitialize();
    EXPECT_EQ(GetRegisteredEditProperties()->FindByClassName("TcxCheckBoxProperties"),
              TcxCheckBoxProperties::StaticClass());
    EXPECT_EQ(GetRegisteredEditProperties()->GetDescriptionByClass(TcxCheckBoxProperties::StaticClass()), "CheckBox");
    cxCheckBoxFinalize();
}

// ---- drawing rules -----------------------------------------------------------------------------

TEST(CheckDrawing, GlyphIndexFoldsPressedLooksIntoShortStrips)
{
    struct Case {
        int count;
        TcxCheckBoxState state;
        TcxEditCheckState check;
        int index;
    };
    // The states alone give 0 for unchecked, 1 for checked and 2 for grayed. With six glyphs a
    // pressed look adds 3, so grayed pressed is 2 + 3 = 5. With four, only unchecked has a pressed
    // glyph, at 3, and checked stays at 1. With three, pressed falls back to the plain state, and
    // a hot look uses the plain glyph even in the strip of six.
    const Case cases[] = {
        {3, cbsUnchecked, ecsPressed, 0}, {4, cbsUnchecked, ecsPressed, 3}, {4, cbsChecked, ecsPressed, 1},
        {6, cbsUnchecked, ecsPressed, 3}, {6, cbsChecked, ecsPressed, 4},   {6, cbsGrayed, ecsPressed, 5},
        {6, cbsGrayed, ecsHot, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckGlyphIndex(c.state, c.check, c.count), c.index) << c.count << " " << c.state;
}

TEST(CheckDrawing, ThemeStatesFollowStateAndNullStyle)
{
    // The loop uses the enumerator as an offset into a block of theme states: unchecked starts at
    // 1, checked at 5 and grayed at 9, so an offset of 2 on a checked box gives 7. Reordering
    // TcxEditCheckState would break this. Under nssInactive a grayed box gives 4 for each offset,
    // whatever the mouse or keyboard does.
    for (int check = ecsNormal; check <= ecsDisabled; ++check) {
        const auto cs = static_cast<TcxEditCheckState>(check);
        EXPECT_EQ(CheckNativeState(cbsUnchecked, cs, nssGrayedChecked), 1 + check);
        EXPECT_EQ(CheckNativeState(cbsChecked, cs, nssGrayedChecked), 5 + check);
        EXPECT_EQ(CheckNativeState(cbsGrayed, cs, nssUnchecked), 1 + check);
        EXPECT_EQ(CheckNativeState(cbsGrayed, cs, nssInactive), 4) << "drawn as it is kept";
        EXPECT_EQ(CheckNativeState(cbsGrayed, cs, nssGrayedChecked), 9 + check);
    }
}

TEST(CheckDrawing, ClassicFrameControlFlags)
{
    struct Case {
        TcxCheckBoxState state;
        TcxEditCheckState check;
        TcxEditBorderStyle border;
        TcxCheckBoxNullValueShowingStyle null;
        UINT flags;
    };
    // The rows are best read in pairs. Grayed under nssInactive has the flags of a disabled
    // unchecked box, 0x308, even when pressed; disabled grayed under nssGrayedChecked has those of
    // a disabled checked one, 0x608. The flat border only adds 0x4000, which turns 0x308 into
    // 0x4308.
    const Case cases[] = {
        {cbsUnchecked, ecsDisabled, ebs3D, nssGrayedChecked, 0x308},
        {cbsChecked, ecsDisabled, ebs3D, nssGrayedChecked, 0x608},
        {cbsGrayed, ecsDisabled, ebs3D, nssInactive, 0x308},
        {cbsGrayed, ecsDisabled, ebs3D, nssGrayedChecked, 0x608},
        {cbsChecked, ecsNormal, ebsSingle, nssGrayedChecked, 0x4400},
        {cbsGrayed, ecsPressed, ebs3D, nssInactive, 0x308},
        {cbsGrayed, ecsNormal, ebs3D, nssGrayedChecked, 0x408},
        {cbsUnchecked, ecsDisabled, ebsFlat, nssGrayedChecked, 0x4308},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFrameControlFlags(c.state, c.check, c.border, c.null), c.flags) << c.state << " " << c.check;
}

TEST(CheckDrawing, GrayedUnderUncheckedNullStyleDrawsExactlyAsUnchecked)
{
    for (TcxEditBorderStyle border : {ebs3D, ebsUltraFlat, ebsSingle}) {
        auto a = MakeObject<TBitmap>();
        auto b = MakeObject<TBitmap>();
        for (TBitmap* bmp : {a.get(), b.get()}) bmp->SetSize(20, 20);
        TcxCanvas ca(a->Canvas()), cb(b->Canvas());
        // Leaves a margin inside the 20 by 20 bitmaps. The whole bitmaps are compared, so a pixel
        // drawn outside the rectangle for just one of the two states is noticed too.
        const RECT r{2, 2, 15, 15};
        DrawEditCheck(&ca, r, cbsGrayed, ecsNormal, nullptr, 0, border, false, clRed, clWhite, true, false, false,
                      nssUnchecked);
        DrawEditCheck(&cb, r, cbsUnchecked, ecsNormal, nullptr, 0, border, false, clRed, clWhite, true, false, false,
                      nssUnchecked);
        EXPECT_EQ(a->ToPicture().pixels, b->ToPicture().pixels) << border;
    }
}

// ---- the control -------------------------------------------------------------------------------

TEST_F(CheckBoxTest, ANewBoxHoldsFalseAndTogglesThroughTheCycle)
{
    EXPECT_EQ(box->Width(), 121);
    EXPECT_EQ(box->EditValue(), Variant(false));
    EXPECT_EQ(box->State(), cbsUnchecked);
    box->Toggle();
    EXPECT_EQ(box->EditValue(), Variant(true));
    EXPECT_EQ(events, (std::vector<std::string>{"click", "change"}));

    struct Step {
        bool allowGrayed;
        TcxCheckBoxState from, to;
    };
    // Without grayed the cycle has two steps, and a box that is grayed anyway leaves towards
    // checked. With it the order is unchecked, grayed, checked, unchecked.
    const Step steps[] = {
        {false, cbsUnchecked, cbsChecked}, {false, cbsChecked, cbsUnchecked}, {false, cbsGrayed, cbsChecked},
        {true, cbsUnchecked, cbsGrayed},   {true, cbsGrayed, cbsChecked},     {true, cbsChecked, cbsUnchecked},
    };
    for (const Step& s : steps) {
        box->Properties()->SetAllowGrayed(s.allowGrayed);
        // Sets the start of each row directly, so no row depends on the one before. Grayed can be
        // set even while AllowGrayed is false, because that property limits only what Toggle
        // chooses.
        box->SetState(s.from);
        box->Toggle();
        EXPECT_EQ(box->State(), s.to) << s.allowGrayed << " from " << s.from;
    }
}

// A box following the form's colour whose handler for the new colour frees
// it: nothing of it is read after, and the form's other controls follow.
TEST_F(CheckBoxTest, TakingTheFormsColourStopsWhereAHandlerFreedTheBox)
{
    auto* hooked = Add<THookedCheckBox>(form, "hooked", 10, 40, 121, 21);
    Pump();
    // The premise of the test: a box with a colour of its own would not follow the form, and the
    // handler would not run.
    ASSERT_TRUE(hooked->ParentColor());
    const auto alive = hooked->AliveToken();
    int runs = 0;
    // The count goes up before the box is freed, because this function is a member of the box and
    // its captures go with it.
    hooked->onColorChanged = [&runs, hooked] {
        ++runs;
        hooked->Free();
    };
    form->SetColor(clRed);
    Pump();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(*alive);
    // The form's colour still reached a control other than the freed one, so losing a child midway
    // does not end the broadcast.
    EXPECT_EQ(other->Color(), clRed);
}

TEST_F(CheckBoxTest, OnEditingRefusingLeavesValueAndStateWithoutEvents)
{
    // The handler answers through the reference. State and edit value have to stay together on a
    // refusal, otherwise the box would show something it does not hold.
    box->OnEditing = TcxEditEditingEvent::FromFunction([](TObject*, bool& allow) { allow = false; });
    events.clear();
    box->Toggle();
    EXPECT_EQ(box->State(), cbsUnchecked);
    EXPECT_EQ(box->EditValue(), Variant(false));
    EXPECT_TRUE(events.empty());
}

TEST_F(CheckBoxTest, ChangingTheValuesReExpressesTheStateOnce)
{
    box->SetChecked(true);
    events.clear();
    // The edit value stays True while its meaning changes: True now matches neither "Y" nor False,
    // so the box falls to grayed. The state changes once, hence one click and one change.
    box->Properties()->SetValueChecked(Variant("Y"));
    EXPECT_EQ(box->State(), cbsGrayed) << "True is no longer the checked value";
    EXPECT_EQ(events, (std::vector<std::string>{"click", "change"}));
}

TEST_F(CheckBoxTest, SpaceShowsPressedAndTogglesOnceOnRelease)
{
    // Keys go to the focused control, and SetUp gave the focus to the other one.
    box->SetFocus();
    Pump();
    events.clear();
    Screen().KeyDown(VK_SPACE);
    Pump();
    EXPECT_EQ(box->GetViewInfo()->CheckState, ecsPressed);
    EXPECT_TRUE(box->IsKeyPressed());
    EXPECT_EQ(box->State(), cbsUnchecked) << "nothing toggles while held";
    Screen().KeyUp(VK_SPACE);
    Pump();
    EXPECT_EQ(box->State(), cbsChecked);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "change"}));

    box->SetFocus();
    Pump();
    Screen().KeyDown(VK_SPACE);
    Pump();
    // The focus moves while Space is still down, so the release reaches the other control. The box
    // is checked from the first half, so a wrong toggle would show as unchecked.
    other->SetFocus();
    Pump();
    EXPECT_FALSE(box->IsKeyPressed()) << "leaving clears the held key";
    Screen().KeyUp(VK_SPACE);
    Pump();
    EXPECT_EQ(box->State(), cbsChecked) << "a key released elsewhere toggles nothing";
}

TEST_F(CheckBoxTest, AClickTogglesButPressMoveOffReleaseDoesNot)
{
    const RECT c = Check();
    const POINT on = At(box, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
    Screen().Click(on);
    Pump();
    EXPECT_EQ(box->State(), cbsChecked);
    Screen().ButtonDown(on);
    Pump();
    // The point is in the box's coordinates, well outside its 121 by 21 pixels but still on the
    // form, and clear of the other control.
    Screen().MoveMouse(At(box, 200, 100));
    Pump();
    Screen().ButtonUp(At(box, 200, 100));
    Pump();
    EXPECT_EQ(box->State(), cbsChecked) << "released off the box";
    // Two toggles bring a checked box back to checked. If the second click were dropped, the box
    // would end unchecked.
    Screen().DoubleClick(on);
    Pump();
    EXPECT_EQ(box->State(), cbsChecked) << "a double click is two clicks";
}

TEST_F(CheckBoxTest, TheAcceleratorFocusesAndToggles)
{
    other->SetFocus();
    Pump();
    // Alt with the letter marked in the caption "&Option". The focus was put elsewhere first, so
    // the check on Focused() proves that the key moved it.
    KeyWith(VK_MENU, 'O');
    EXPECT_TRUE(box->Focused());
    EXPECT_EQ(box->State(), cbsChecked);
}

TEST_F(CheckBoxTest, InPlaceASpaceCharacterTogglesOnlyInTheNormalState)
{
    ObjectPtr<TcxInplaceEditList> list = MakeObject<TcxInplaceEditList>();
    auto column = MakeObject<TcxCheckBoxProperties>(nullptr);
    // An edit made for a list is found by its properties object, which here plays the part of a
    // grid column.
    auto* cell = static_cast<TcxCheckBox*>(list->GetEdit(column.get()));
    ASSERT_TRUE(cell->IsInplace());
    cell->SetParent(form);
    cell->SetBoundsRect(RECT{150, 10, 190, 30});
    cell->SetVisible(true);
    cell->SetFocus();
    Pump();
    EXPECT_EQ(cell->GetViewInfo()->Alignment, taCenter) << "in place the check alone, centred";
    const RECT c = cell->GetViewInfo()->CheckBoxRect;
    // The cell is 190 - 150 = 40 pixels wide and the rectangle is relative to the cell. A check of
    // 13 pixels would start at (40 - 13) / 2 = 13.
    EXPECT_EQ(c.left, (40 - (c.right - c.left)) / 2) << "centred";
    // The check state is written by hand, here and below, so that the result depends on the
    // character alone and not on where the pointer is.
    cell->GetViewInfo()->CheckState = ecsNormal;
    SendKeyPress(cell, ' ');
    Pump();
    EXPECT_EQ(cell->State(), cbsChecked);
    cell->GetViewInfo()->CheckState = ecsHot;
    SendKeyPress(cell, ' ');
    Pump();
    EXPECT_EQ(cell->State(), cbsChecked) << "not in the hot state";
    // The edit came from the list, so it is taken off the form before the column and the list go
    // out of scope, which happens before TearDown frees the form.
    cell->SetParent(nullptr);
}

TEST_F(CheckBoxTest, StateFromAFormWinsOverTheActionAndActionsCheckSilently)
{
    // The loader finds classes by the names in the text, so each class used there has to be
    // registered first.
    RegisterClasses({CheckForm::StaticClass(), TcxCheckBox::StaticClass(), TAction::StaticClass()});
    // Box and Plain share a checked action, and only Box has a state of its own. Their difference
    // after loading therefore comes from that one property.
    const std::string text = R"(CheckForm : TCheckForm {
  Act : TAction { Checked = True; }
  Box : TcxCheckBox { Action = Act; State = cbsGrayed; }
  Plain : TcxCheckBox { Action = Act; }
})";
    ObjectPtr<TComponent> loaded(CreateFromFormResource(text, "check.form", nullptr));
    auto* read = As<TcxCheckBox>(loaded->FindComponent("Box"));
    auto* plain = As<TcxCheckBox>(loaded->FindComponent("Plain"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->State(), cbsGrayed);
    EXPECT_EQ(plain->State(), cbsChecked) << "without a state of its own the action's Checked";

    auto* action = CreateObject<TAction>(form);
    box->SetAction(action);
    // Cleared after the action is attached, so the log covers only the change made through the
    // action.
    events.clear();
    action->SetChecked(true);
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(events.empty()) << "no OnClick or OnChange";
}

TEST_F(CheckBoxTest, TheActionGivesCaptionAndEnabledAndAClickWithoutOnClickExecutesIt)
{
    auto* action = CreateObject<TAction>(form);
    action->SetCaption("&Wrap");
    int executed = 0;
    action->OnExecute = TNotifyEvent::FromFunction([&](TObject*) { ++executed; });
    box->SetAction(action);
    EXPECT_NE(As<TcxCheckBoxActionLink>(box->ActionLink()), nullptr);
    EXPECT_EQ(box->Caption(), "&Wrap") << "the control's own handling first";
    action->SetEnabled(false);
    EXPECT_FALSE(box->Enabled());
    // Enabled again for the click further down, which a disabled box would not take.
    action->SetEnabled(true);

    // The fixture's own OnClick has to go, since the action runs from a click only when that
    // handler is unset.
    box->OnClick = {};
    const RECT c = Check();
    Screen().Click(At(box, (c.left + c.right) / 2, (c.top + c.bottom) / 2));
    Pump();
    EXPECT_EQ(box->State(), cbsChecked);
    EXPECT_EQ(executed, 1) << "the box's click runs the action when OnClick is unset";
    box->SetAction(nullptr);
    EXPECT_EQ(box->ActionLink(), nullptr);
}

// ---- as a user sees it -------------------------------------------------------------------------

TEST_F(CheckBoxTest, UltraFlatShowsItsFrameAndTheMarkInButtonText)
{
    UltraFlat();
    const RECT c = Check();
    EXPECT_EQ(c.right - c.left, cxEditCheckClassicSize().cx);
    EXPECT_EQ(Pixel(box, c.left + 1, c.top + 1), Rgb(clBtnShadow)) << "the 1-pixel frame";
    // A second point halfway down the left side shows that the frame is a line and not just a
    // coloured corner.
    EXPECT_EQ(Pixel(box, c.left + 1, (c.top + c.bottom) / 2), Rgb(clBtnShadow));
    EXPECT_EQ(CountInner(clBtnText), 0) << "unchecked: no mark";
    EXPECT_GT(CountInner(clWindow), 0);
    box->SetChecked(true);
    Pump();
    EXPECT_GT(CountInner(clBtnText), 4) << "the mark";
    EXPECT_GT(CountInner(clWindow), 0) << "around the mark";
}

TEST_F(CheckBoxTest, UltraFlatShowsThePressedFillWhileSpaceIsHeld)
{
    UltraFlat();
    box->SetFocus();
    Pump();
    const TColor pressed = GetEditButtonHighlightColor(true, false);
    // The pressed colour must be absent before the key goes down, otherwise the count while it is
    // held would prove nothing.
    EXPECT_EQ(CountInner(pressed), 0);
    Screen().KeyDown(VK_SPACE);
    Pump();
    EXPECT_GT(CountInner(pressed), 20);
    Screen().KeyUp(VK_SPACE);
    Pump();
    EXPECT_EQ(CountInner(pressed), 0);
    EXPECT_GT(CountInner(clBtnText), 4) << "checked after the release";
}

TEST_F(CheckBoxTest, ADisabledCaptionIsEmbossed)
{
    UltraFlat();
    box->Style()->SetTextColor(clWindowText);
    box->Style()->RestoreDefaults();
    EXPECT_GT(CountText(clWindowText), 10) << "enabled: the caption in the text colour";
    box->SetEnabled(false);
    Pump();
    // A disabled caption is drawn in two other colours in place of the text colour, so this count
    // falls to 0 while both of the following ones rise.
    EXPECT_EQ(CountText(clWindowText), 0);
    EXPECT_GT(CountText(clBtnHighlight), 10) << "the light copy one pixel down and right";
    EXPECT_GT(CountText(clBtnShadow), 10);
}

TEST_F(CheckBoxTest, LayoutRules)
{
    // With auto size off the box keeps the width it is given, even one too small for the check
    // itself.
    box->SetAutoSize(false);
    box->SetWidth(8);
    Pump();
    const auto* vi = box->GetViewInfo();
    EXPECT_EQ(vi->TextRect.right, vi->TextRect.left) << "narrower than the check: no caption";
    EXPECT_EQ(vi->CheckBoxRect.left, vi->ClientRect.left + 2);

    box->SetWidth(121);
    box->Style()->SetBorderStyle(ebsSingle);
    // The opposite of UltraFlat(): with hot tracking on the border reacts to the focus. SetUp
    // moved the pointer away, so the thick border below comes from the focus and not from
    // hovering.
    box->Style()->SetHotTrack(true);
    box->Style()->LookAndFeel()->SetNativeStyle(false);
    Pump();
    EXPECT_EQ(box->GetViewInfo()->CheckBorderStyle, ebsSingle);
    box->SetFocus();
    Pump();
    EXPECT_EQ(box->GetViewInfo()->CheckBorderStyle, ebsThick) << "2 pixels while it has the focus";
    const RECT c = Check();
    EXPECT_EQ(Pixel(box, c.left, c.top), Pixel(box, c.left + 1, c.top + 1)) << "both frame pixels";
    // Needed beside the line above, because with no frame at all the two pixels would be equal as
    // well.
    EXPECT_NE(Pixel(box, c.left, c.top), Rgb(box->Style()->Color()));
}
