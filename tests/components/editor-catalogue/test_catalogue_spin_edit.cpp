// The spin editor: stepping with and without a range, the parser of typed
// text, keys and the clipboard, the mouse-held repeat, the button layout
// per position, and the buttons as a user sees them.
#include "tests/components/editors/editor_form_fixture.h"

#include <string>
#include <vector>

#include "components/data/cxVariants.h"
#include "components/editor-catalogue/cxSpinEdit.h"
#include "components/editors/cxEditConsts.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/visual/clipboard.h"
#include "tests/components/editors/fixed_locale.h"

using namespace hostlib;
using quelvo::gfx::test::Distinct;

namespace {

// Drives real spin editors on a form through synthetic keys, mouse, wheel and timer steps, and
// checks value, text, beeps, button rectangles and single pixels. Tests get an editor from
// NewEdit, which pumps the message queue so that layout is settled before anything is measured.
// Button checks go through ButtonRect, which indexes the view info by the same enum that Increment
// takes; this holds while no button is hidden. Rows turns a drawn arrow into numbers. After input
// or a property change a test must pump before it reads geometry or pixels.
struct SpinEditTest : editortest::EditorFormTest {
    TcxSpinEdit* NewEdit(int width = 120)
    {
        // The counter gives each editor its own name and a row 40 pixels below the last; at a
        // height of 24 they never overlap.
        ++count;
        auto* edit = Add<TcxSpinEdit>(form, "Spin" + std::to_string(count), 10, 10 + 40 * count, width, 24);
        // Face, height and look are fixed because the layout and pixel checks depend on them, not
        // on the machine's settings.
        edit->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
        edit->Style()->Font()->SetHeight(-16);
        edit->Style()->LookAndFeel()->SetKind(lfStandard);
        Pump();
        return edit;
    }
    void Focus(TWinControl* c)
    {
        c->SetFocus();
        Pump();
    }
    RECT ButtonRect(TcxCustomEdit* edit, int index) { return edit->ViewInfo()->ButtonsInfo[index]->Bounds; }
    // Rounds to a pixel inside the button and converts it to screen coordinates, which the mouse
    // helpers take; ButtonRect stays in client coordinates.
    POINT ButtonCentre(TcxCustomEdit* edit, int index)
    {
        const RECT r = ButtonRect(edit, index);
        return edit->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }

    std::vector<int> Rows(TcxCustomEdit* edit, const RECT& r, std::uint32_t rgb);

    // Held as a member so that the point is the decimal separator for the whole test; parsing
    // "2.5" and showing "1.5" rest on it.
    hostlib::ScopedFormatSettings locale{FixedEnglishLocale()};
    int count = 0;
};

struct StepCase {
    const char* name;
    // A min and max that are both 0 mean no range, so -1 can step down to -2.
    double min, max, increment;
    bool circular;
    TcxSpinEditValueType type;
    // May lie outside the range: SetValue keeps 15 in a range of 0 to 10, and the next step
    // decides what becomes of it.
    double from;
    TcxSpinEditButton button;
    double expected;
    // What Increment returns; false when the step leaves the number as it was.
    bool changed;
};

TEST_F(SpinEditTest, StepsFollowTheRangeAndItsBoundsCheckingKind)
{
    // For integers the increment itself is rounded, half to even, before it is added: 0.5 becomes
    // 0, so 5 stays 5, and 1.5 becomes 2. A fast step adds the large increment, 10 by default. In
    // the circular range 0 to 2 that gives 10, and taking off three periods of three values leaves
    // 1. Without circular stepping a result past a bound stops there, as 15 - 1 = 14 becomes 10,
    // but a step leading further away from the range is refused and 15 stays.
    const StepCase cases[] = {
        {"no range forward", 0, 0, 1, false, vtInt, 5, sebForward, 6, true},
        {"no range fast", 0, 0, 1, false, vtInt, 5, sebFastForward, 15, true},
        {"no range below zero", 0, 0, 1, false, vtInt, -1, sebBackward, -2, true},
        {"integer half step rounds to nothing", 0, 0, 0.5, false, vtInt, 5, sebForward, 5, false},
        {"integer step 1.5 rounds to 2", 0, 0, 1.5, false, vtInt, 0, sebForward, 2, true},
        {"circular past the top", 0, 10, 1, true, vtInt, 10, sebForward, 0, true},
        {"extend at the top", 0, 10, 1, false, vtInt, 10, sebForward, 10, false},
        {"circular past the bottom", 0, 10, 1, true, vtInt, 0, sebBackward, 10, true},
        {"above the range backward", 0, 10, 1, false, vtInt, 15, sebBackward, 10, true},
        {"above the range forward refused", 0, 10, 1, false, vtInt, 15, sebForward, 15, false},
        {"above the range forward circular", 0, 10, 1, true, vtInt, 15, sebForward, 0, true},
        {"below the range forward", 0, 10, 1, false, vtInt, -3, sebForward, 0, true},
        {"below the range backward circular", 0, 10, 1, true, vtInt, -3, sebBackward, 10, true},
        {"float circular", 0, 1, 0.25, true, vtFloat, 1, sebForward, 0, true},
        // One period is not always enough: the remainder keeps the value inside.
        {"fast step wraps by the remainder", 0, 2, 1, true, vtInt, 0, sebFastForward, 1, true},
        {"wrap landing above the top starts over", 0, 10, 2, true, vtInt, 9, sebForward, 0, true},
        {"fine float range forward", 0, 1, 0.3, true, vtFloat, 0.9, sebForward, 0, true},
        {"fine float range backward", 0, 1, 0.3, true, vtFloat, 0.1, sebBackward, 1, true},
    };
    TcxSpinEdit* edit = NewEdit();
    Focus(edit);
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* p = edit->Properties();
        // One editor serves all rows, so each row sets all four properties; one left out would
        // carry over from the row before.
        p->SetValueType(c.type);
        p->SetMinMaxValues(c.min, c.max);
        p->SetIncrement(c.increment);
        p->SetCircular(c.circular);
        edit->SetValue(Variant(c.from));
        EXPECT_EQ(edit->Increment(c.button), c.changed);
        EXPECT_NEAR(edit->Value().AsDouble(), c.expected, 1e-9);
        // The start value goes in as a double, yet an integer editor must hold an int64, even in
        // rows where the step is refused.
        EXPECT_EQ(edit->Value().VarType(), c.type == vtInt ? varInt64 : varDouble);
    }
}

// Follows one setting through its sources: the provider's answer, an explicit assignment, a copy
// by Assign, and the way back through RestoreDefaults.
TEST_F(SpinEditTest, TheValueTypeComesFromTheProviderUntilAssigned)
{
    TcxSpinEdit* edit = NewEdit();
    auto* p = edit->Properties();
    EXPECT_EQ(p->ValueType(), vtInt) << "the neutral provider answers integers";
    EXPECT_FALSE(p->IsValueTypeStored());
    // Made without an owner, so there is no editor behind it to supply a provider.
    ObjectPtr<TcxSpinEditProperties> loose = MakeObject<TcxSpinEditProperties>(nullptr);
    EXPECT_EQ(loose->ValueType(), vtFloat) << "no provider at all";
    p->SetValueType(vtFloat);
    EXPECT_TRUE(p->IsValueTypeStored());
    loose->Assign(p);
    EXPECT_EQ(loose->ValueType(), vtFloat);
    // Float is also what the loose properties answer by themselves, so this flag is what shows
    // that the assignment was copied along.
    EXPECT_TRUE(loose->AssignedValues()->ValueType());
    // Drops the assigned flag rather than setting a type, so the provider is asked again and
    // answers integers.
    p->AssignedValues()->RestoreDefaults();
    EXPECT_EQ(p->ValueType(), vtInt);
}

// One text with what the parser must hand back. The value is checked for failures as well, since a
// refused text still yields the last good number.
struct ParseCase {
    const char* text;
    TcxSpinEditValueType type;
    bool exceptionOnInvalidInput;
    bool ok;
    const char* errorText;
    Variant value;
};

// The raise argument is true throughout, but the property is off in each row, so bad text raises
// nothing and leaves an empty error. "1e400" is beyond a double and "1e19" beyond an int64, whose
// top is about 9.22e18; both fall back to 7. Empty text is not an error: it succeeds with null.
TEST_F(SpinEditTest, TypedTextIsParsedIntoTheValueTypeOrFallsBackToTheLastGoodNumber)
{
    const ParseCase cases[] = {
        {"1e3", vtInt, false, true, "", Variant(1000LL)},
        {" 42 ", vtInt, false, true, "", Variant(42LL)},
        {"2.5", vtInt, false, true, "", Variant(2LL)},
        {"2.5", vtFloat, false, true, "", Variant(2.5)},
        {"12.", vtFloat, false, true, "", Variant(12.0)},
        {"abc", vtInt, false, false, "", Variant(7LL)},
        {"1e400", vtFloat, false, false, "", Variant(7.0)},
        {"1e19", vtInt, false, false, "", Variant(7LL)},
        {"", vtInt, false, true, "", Variant::Null()},
    };
    TcxSpinEdit* edit = NewEdit();
    edit->SetValue(Variant(7));
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        edit->Properties()->SetValueType(c.type);
        edit->Properties()->SetExceptionOnInvalidInput(c.exceptionOnInvalidInput);
        // Set again after the type, so the number to fall back on is 7 whatever the row before
        // did.
        edit->SetValue(Variant(7));
        Variant value;
        // Starts non-empty to prove that the parser clears the text itself, on success and on a
        // silent failure.
        std::string error = "stale";
        EXPECT_EQ(edit->InternalPrepareEditValue(c.text, true, value, error), c.ok);
        EXPECT_EQ(error, c.errorText);
        EXPECT_TRUE(VarEquals(value, c.value)) << VarToStr(value);
        // Checked apart from the number: the fallback for "1e400" must be a double 7, the one for
        // "1e19" an int64 7.
        EXPECT_EQ(value.VarType(), c.value.VarType());
    }
}

TEST_F(SpinEditTest, InvalidInputRaisesOnlyWhenAskedAndTheHandlerMayConvert)
{
    TcxSpinEdit* edit = NewEdit();
    auto* p = edit->Properties();
    // Raising takes both this property and a true second argument. With the property on and the
    // argument false, the same message comes back in the error text.
    p->SetExceptionOnInvalidInput(true);
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {Case{"abc", "Invalid numeric value"}, Case{"1e400", "Value out of bounds"}}) {
        Variant value;
        std::string error;
        try {
            edit->InternalPrepareEditValue(c.text, true, value, error);
            // Reached only if the call returns; without it a parser that stopped raising would
            // pass unnoticed.
            ADD_FAILURE() << c.text << " raised nothing";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // Without raising the text is reported instead.
        EXPECT_FALSE(edit->InternalPrepareEditValue(c.text, false, value, error));
        EXPECT_EQ(error, c.message);
    }

    // With a handler set, its answer decides. It may fill in the value, set the error flag with a
    // text of its own, or throw, and "ten" shows that words the number parser would refuse can be
    // converted.
    p->OnGetValue = TcxSpinEditGetValueEvent::FromFunction(
        [](TObject*, const std::string& text, Variant& value, std::string& errorText, bool& error) {
            if (text == "ten")
                value = Variant(10);
            else if (text == "boom")
                throw Exception("handler failed");
            else {
                error = true;
                errorText = "not a word I know";
            }
        });
    Variant value;
    std::string error;
    EXPECT_TRUE(edit->InternalPrepareEditValue("ten", true, value, error));
    EXPECT_EQ(value.AsInt64(), 10);
    EXPECT_FALSE(edit->InternalPrepareEditValue("eleven", false, value, error));
    EXPECT_EQ(error, "not a word I know");
    // An exception from the handler is caught here and its message becomes the error text; with a
    // true second argument, as below, it goes through to the caller.
    EXPECT_FALSE(edit->InternalPrepareEditValue("boom", false, value, error));
    EXPECT_EQ(error, "handler failed");
    EXPECT_THROW(edit->InternalPrepareEditValue("boom", true, value, error), Exception);
}

// A provider that differs from its base in one answer: a value is required. StaticClass and
// ClassType give it its own identity in the library's class system.
class RequiringProvider : public TcxCustomEditDefaultValuesProvider {
public:
    static TClass StaticClass()
    {
        return DefineClass<RequiringProvider, TcxCustomEditDefaultValuesProvider>("TestRequiringProvider");
    }
    TClass ClassType() const override { return StaticClass(); }
    bool DefaultRequired() override { return true; }
};

TEST_F(SpinEditTest, EmptyTextIsNullUnlessAValueIsRequired)
{
    TcxSpinEdit* edit = NewEdit();
    // The range leaves out 0, so the value put in for empty text can be told from a plain zero.
    edit->Properties()->SetMinMaxValues(5, 10);
    Variant value;
    std::string error;
    // Text of blanks alone counts as empty.
    EXPECT_TRUE(edit->InternalPrepareEditValue("  ", true, value, error));
    EXPECT_TRUE(value.IsNull());
    ObjectPtr<RequiringProvider> provider = MakeObject<RequiringProvider>(nullptr);
    edit->Properties()->SetIDefaultValuesProvider(provider.get());
    EXPECT_TRUE(edit->InternalPrepareEditValue("", true, value, error));
    EXPECT_EQ(value.AsDouble(), 5) << "0 clamped into the range";
    // The provider is destroyed when this test body ends, before the form with the editor, so it
    // is detached first and the properties keep no pointer to a dead object.
    edit->Properties()->SetIDefaultValuesProvider(nullptr);
}

// Page Up and Page Down step by the large increment, 10 by default. The sequence is 5, 6, 16, then
// 6 and 5 again, so both step sizes are seen to undo themselves.
TEST_F(SpinEditTest, KeysStepTypeAndRespectCtrlIncrementAndCanEdit)
{
    TcxSpinEdit* edit = NewEdit();
    edit->SetValue(Variant(5));
    Focus(edit);
    Key(VK_UP);
    EXPECT_EQ(edit->Text(), "6");
    Key(VK_PRIOR);
    EXPECT_EQ(edit->Text(), "16");
    Key(VK_NEXT);
    Key(VK_DOWN);
    EXPECT_EQ(edit->Text(), "5");

    edit->Properties()->SetUseCtrlIncrement(true);
    Key(VK_UP);
    EXPECT_EQ(edit->Text(), "5") << "Up without Ctrl only moves the caret";
    KeyWith(VK_CONTROL, VK_UP);
    EXPECT_EQ(edit->Text(), "6");
    edit->Properties()->SetUseCtrlIncrement(false);

    // Digits, the exponent and signs type; letters beep.
    edit->SelectAll();
    // The count runs on over the whole test, so each check compares it with a reading taken just
    // before the typing.
    unsigned beeps = Screen().BeepCount();
    // Everything is selected, so "1" replaces the old text; "x" is refused with one beep and "2"
    // is appended.
    Screen().TypeText("1x2");
    Pump();
    EXPECT_EQ(edit->Text(), "12");
    EXPECT_EQ(Screen().BeepCount() - beeps, 1u);
    EXPECT_EQ(edit->Value().AsInt64(), 12) << "the typed text is newer than the stepped value";
    // The step starts from the typed 12, though nothing has posted that text explicitly: 12 + 1 =
    // 13.
    Key(VK_UP);
    EXPECT_EQ(edit->Text(), "13");

    // Without CanEdit only stepping changes the value.
    edit->Properties()->SetCanEdit(false);
    // A text unlike the editor's, so that a paste that got through would show.
    Clipboard()->SetAsText("99");
    beeps = Screen().BeepCount();
    Screen().TypeText("4");
    Key(VK_BACK);
    Pump();
    EXPECT_EQ(edit->Text(), "13");
    // One beep for the digit and one for Backspace, which counts as editing too.
    EXPECT_EQ(Screen().BeepCount() - beeps, 2u);
    KeyWith(VK_CONTROL, 'V');
    KeyWith(VK_CONTROL, 'X');
    EXPECT_EQ(edit->Text(), "13") << "neither paste nor cut through the keyboard";
    Key(VK_DOWN);
    EXPECT_EQ(edit->Text(), "12");
    Screen().Click(ButtonCentre(edit, sebForward));
    Pump();
    EXPECT_EQ(edit->Text(), "13") << "the buttons still step";
}

TEST_F(SpinEditTest, TheSeparatorKeysTypeTheLocalesDecimalSeparator)
{
    TcxSpinEdit* edit = NewEdit();
    edit->Properties()->SetValueType(vtFloat);
    Focus(edit);
    edit->SelectAll();
    // The comma key is taken as the separator key and enters the locale's point, so the text
    // parses as 1.5.
    Screen().TypeText("1,5");
    Pump();
    EXPECT_EQ(edit->Text(), "1.5");
    EXPECT_DOUBLE_EQ(edit->Value().AsDouble(), 1.5);

    // An integer editor has no use for it.
    edit->Properties()->SetValueType(vtInt);
    edit->SelectAll();
    const unsigned beeps = Screen().BeepCount();
    Screen().TypeText("2.");
    Pump();
    EXPECT_EQ(edit->Text(), "2");
    // The digit is accepted and the point alone beeps.
    EXPECT_EQ(Screen().BeepCount() - beeps, 1u);
}

// Time moves only through Advance, so the limits can be tested to the millisecond: steps come at
// 0, 400, 500, 600 and 700, which takes a fresh editor from no value to 5.
TEST_F(SpinEditTest, AHeldButtonStepsAtOnceAfter400AndThenEvery100Milliseconds)
{
    TcxSpinEdit* edit = NewEdit();
    Focus(edit);
    const POINT up = ButtonCentre(edit, sebForward);
    Screen().ButtonDown(up);
    Pump();
    EXPECT_EQ(edit->Value().AsInt64(), 1);
    // One millisecond short of the first repeat; the next Advance completes the 400.
    Advance(399);
    EXPECT_EQ(edit->Value().AsInt64(), 1);
    Advance(1);
    EXPECT_EQ(edit->Value().AsInt64(), 2);
    Advance(100);
    EXPECT_EQ(edit->Value().AsInt64(), 3);
    Advance(100);
    Advance(100);
    EXPECT_EQ(edit->Value().AsInt64(), 5);
    Screen().ButtonUp(up);
    Pump();
    // Longer than the first delay and the repeat period, so a timer left running would change the
    // value.
    Advance(500);
    EXPECT_EQ(edit->Value().AsInt64(), 5) << "released: the repeat stops";

    // While a key holds a button, the mouse presses none.
    Screen().KeyDown(VK_UP);
    Pump();
    EXPECT_EQ(edit->Value().AsInt64(), 6);
    // The key stays down, so the up button counts as pressed and the click on the other button
    // below must leave 6 alone.
    EXPECT_EQ(edit->PressedState(), epsUp);
    Screen().Click(ButtonCentre(edit, sebBackward));
    Pump();
    EXPECT_EQ(edit->Value().AsInt64(), 6);
    Screen().KeyUp(VK_UP);
    Pump();
    EXPECT_EQ(edit->PressedState(), epsNone);
    // The same click as before, now with the key released, does step; the earlier refusal came
    // from the held key.
    Screen().Click(ButtonCentre(edit, sebBackward));
    Pump();
    EXPECT_EQ(edit->Value().AsInt64(), 5);
}

TEST_F(SpinEditTest, TheWheelStepsAStandAloneEditor)
{
    TcxSpinEdit* edit = NewEdit();
    edit->SetValue(Variant(3));
    Focus(edit);
    Screen().Wheel(edit->ClientToScreen(POINT{10, 10}), 120);
    Pump();
    EXPECT_EQ(edit->Value().AsInt64(), 4);
    // Two notches of 120 in one message still make one step, from 4 to 3: the sign of the delta
    // counts here, not its size.
    Screen().Wheel(edit->ClientToScreen(POINT{10, 10}), -240);
    Pump();
    EXPECT_EQ(edit->Value().AsInt64(), 3);
}

// The button list itself grows and shrinks with the setting, and switching back and forth must not
// leave extra buttons behind.
TEST_F(SpinEditTest, FastButtonsComeAndGoWithTheirSetting)
{
    TcxSpinEdit* edit = NewEdit();
    auto* p = edit->Properties();
    EXPECT_EQ(p->Buttons()->Count(), 2);
    p->SpinButtons()->SetShowFastButtons(true);
    EXPECT_EQ(p->Buttons()->Count(), 4);
    p->SpinButtons()->SetShowFastButtons(false);
    EXPECT_EQ(p->Buttons()->Count(), 2);
    p->SpinButtons()->SetShowFastButtons(true);
    ObjectPtr<TcxSpinEditProperties> copy = MakeObject<TcxSpinEditProperties>(nullptr);
    copy->Assign(p);
    // Four, not six: Assign copies both the list and the setting, and must not add the fast pair a
    // second time.
    EXPECT_EQ(copy->Buttons()->Count(), 4);
    EXPECT_TRUE(copy->SpinButtons()->ShowFastButtons());
}

// Left edges of the buttons in the order a user sees them, left to right.
TEST_F(SpinEditTest, ButtonsAreOrderedByTheirPosition)
{
    struct Case {
        TcxSpinEditButtonsPosition position;
        bool fast;
        std::vector<int> leftToRight;  // button indexes; -1 is the text
    };
    // The stacked row leaves out sebBackward because it shares a column with sebForward and so has
    // no place of its own from left to right; the checks after the loop cover it.
    const Case cases[] = {
        {sbpHorzLeftRight, true, {sebFastBackward, sebBackward, -1, sebForward, sebFastForward}},
        {sbpHorzLeftRight, false, {sebBackward, -1, sebForward}},
        {sbpHorzRight, true, {-1, sebFastBackward, sebBackward, sebForward, sebFastForward}},
        {sbpVert, true, {-1, sebFastBackward, sebForward, sebFastForward}},
    };
    TcxSpinEdit* edit = NewEdit(200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        edit->Properties()->SpinButtons()->SetPosition(c.position);
        edit->Properties()->SpinButtons()->SetShowFastButtons(c.fast);
        Pump();
        // Lets the first item start at the client edge, 0.
        int previousRight = -1;
        for (int index : c.leftToRight) {
            const RECT r = index < 0 ? edit->ViewInfo()->ClientRect : ButtonRect(edit, index);
            EXPECT_GT(r.right, r.left) << index;
            // Neighbours may touch, as a right edge is exclusive, but may not overlap.
            EXPECT_GE(r.left, previousRight) << index;
            previousRight = r.right;
        }
    }
    // Stacked: up over down in one column, the text to their left.
    edit->Properties()->SpinButtons()->SetShowFastButtons(false);
    Pump();
    // The last row of the table left the position at sbpVert, so with the fast buttons gone just
    // the stacked pair remains.
    const RECT up = ButtonRect(edit, sebForward), down = ButtonRect(edit, sebBackward);
    EXPECT_EQ(up.left, down.left);
    EXPECT_EQ(up.bottom, down.top);
    EXPECT_LE(edit->ViewInfo()->ClientRect.right, up.left);
}

// A button the program hides through the published list: the others stand
// side by side, each the full height of the button area, as any editor's.
TEST_F(SpinEditTest, AButtonTheProgramHidesLeavesTheOthersSideBySide)
{
    TcxSpinEdit* edit = NewEdit(200);
    for (const TcxSpinEditButtonsPosition position : {sbpVert, sbpHorzRight, sbpHorzLeftRight})
        for (const bool fast : {false, true})
            for (int hidden = 0; hidden < (fast ? 4 : 2); ++hidden) {
                SCOPED_TRACE(std::to_string(position) + (fast ? ", fast" : "") + ", hidden " + std::to_string(hidden));
                auto* p = edit->Properties();
                p->SpinButtons()->SetPosition(position);
                p->SpinButtons()->SetShowFastButtons(fast);
                // Sets all of them, not just the hidden one, so the visibility left by an earlier
                // round cannot matter.
                for (int i = 0; i < p->Buttons()->Count(); ++i)
                    p->Buttons()->Items(i)->SetVisible(i != hidden);
                Pump();
                TcxCustomEditViewInfo* info = edit->ViewInfo();
                // Must hold before the loop below: the view info lists shown buttons only, so i
                // counts those and no longer matches the button enum.
                ASSERT_EQ(info->ButtonCount(), p->Buttons()->Count() - 1);
                const RECT client = edit->ClientRect();
                std::vector<RECT> shown;
                for (int i = 0; i < info->ButtonCount(); ++i) {
                    const RECT r = ButtonRect(edit, i);
                    EXPECT_GT(r.right, r.left) << i;
                    // A button in a stacked pair gets at most about half the height, so more than
                    // half shows that the stack has been dissolved, also when the hidden one is a
                    // fast button.
                    EXPECT_GT(r.bottom - r.top, (client.bottom - client.top) / 2) << i;
                    EXPECT_TRUE(r.left >= client.left && r.right <= client.right) << i;
                    for (const RECT& other : shown)
                        EXPECT_TRUE(r.right <= other.left || r.left >= other.right) << i << " overlaps";
                    shown.push_back(r);
                }
                // Shown again before the next round changes position and fast buttons, so that
                // each layout starts from a complete list.
                p->Buttons()->Items(hidden)->SetVisible(true);
            }
}

// The widths of the runs of a colour, row by row, inside a button: an
// arrow shows as rows widening from its tip.
std::vector<int> SpinEditTest::Rows(TcxCustomEdit* edit, const RECT& r, std::uint32_t rgb)
{
    // Counts matching pixels per row and drops rows without one, so the result gives the shape and
    // not its height in the button. An up arrow of size 3 gives 1, 3, 5. Any other pixel of the
    // same colour in the rectangle would be counted too.
    std::vector<int> rows;
    for (int y = r.top; y < r.bottom; ++y) {
        int n = 0;
        for (int x = r.left; x < r.right; ++x)
            n += Screen().ClientPixel(edit->Handle(), x, y) == rgb;
        if (n > 0)
            rows.push_back(n);
    }
    return rows;
}

TEST_F(SpinEditTest, ArrowsAndThePressedFillShowWhereTheLayoutPutsThem)
{
    TcxSpinEdit* edit = NewEdit();
    edit->Style()->SetButtonStyle(btsHotFlat);
    Focus(edit);
    const auto* info = static_cast<TcxSpinEditViewInfo*>(edit->ViewInfo());
    const int n = info->ArrowSize;
    // With a size of 1 the widening and narrowing lists would be equal, and the checks could not
    // tell up from down.
    ASSERT_GT(n, 1);
    std::vector<int> widening;
    for (int i = 0; i < n; ++i)
        widening.push_back(2 * i + 1);
    const std::vector<int> narrowing(widening.rbegin(), widening.rend());
    // The four colours must differ from one another, or a pixel could not say whether it belongs
    // to arrow, face, fill or frame.
    const std::uint32_t text = Rgb(Distinct(COLOR_BTNTEXT)), face = Rgb(Distinct(COLOR_BTNFACE));
    const std::uint32_t light = Rgb(Distinct(COLOR_BTNHIGHLIGHT)), shadow = Rgb(Distinct(COLOR_BTNSHADOW));
    const RECT up = ButtonRect(edit, sebForward), down = ButtonRect(edit, sebBackward);
    EXPECT_EQ(Rows(edit, up, text), widening) << "the up arrow in the upper button";
    EXPECT_EQ(Rows(edit, down, text), narrowing) << "the down arrow in the lower button";
    // Two pixels in from the corner lies inside the frame and beside the arrow's tip, so it shows
    // the fill.
    EXPECT_EQ(Screen().ClientPixel(edit->Handle(), up.left + 2, up.top + 2), face);
    // The right edge is exclusive, so right - 1 is the button's last column.
    EXPECT_EQ(Screen().ClientPixel(edit->Handle(), up.right - 1, up.top + 3), shadow) << "the frame";

    const POINT held = edit->ClientToScreen(POINT{(up.left + up.right) / 2, (up.top + up.bottom) / 2});
    Screen().ButtonDown(held);
    Pump();
    EXPECT_EQ(Screen().ClientPixel(edit->Handle(), up.left + 2, up.top + 2), text) << "pressed: filled dark";
    // Equality also shows that nothing else in the pressed button is drawn in the light colour.
    EXPECT_EQ(Rows(edit, up, light), widening) << "with a light arrow";
    EXPECT_EQ(Rows(edit, down, text), narrowing) << "the other button stays as it was";
    Screen().ButtonUp(held);
    Pump();
    // The pointer has not moved, so the released button goes to its hot look, not back to the
    // plain face seen at the start.
    EXPECT_EQ(Screen().ClientPixel(edit->Handle(), up.left + 2, up.top + 2), shadow) << "hot under the pointer";
    EXPECT_EQ(Rows(edit, up, light), widening);
}

// A setting counts as stored once it differs from its default or was given: changing the increment
// must not mark the large increment, and a fresh editor has no value to store.
TEST_F(SpinEditTest, TheEditorIsRegisteredAndStreamsItsSettings)
{
    TcxRegisteredClasses* registered = GetRegisteredEditProperties();
    const TClass cls = registered->FindByClassName("TcxSpinEditProperties");
    // Looked up by name, as a stream would do, and must be the very class object that the type
    // reports for itself.
    ASSERT_EQ(cls, TcxSpinEditProperties::StaticClass());
    EXPECT_EQ(registered->GetDescriptionByClass(cls), "SpinEdit");
    TcxSpinEdit* edit = NewEdit();
    auto* p = edit->Properties();
    EXPECT_FALSE(p->IsIncrementStored());
    p->SetIncrement(2.5);
    EXPECT_TRUE(p->IsIncrementStored());
    EXPECT_FALSE(p->IsLargeIncrementStored());
    EXPECT_FALSE(edit->IsValueStored());
    edit->SetValue(Variant(3));
    EXPECT_TRUE(edit->IsValueStored());
}

}  // namespace
