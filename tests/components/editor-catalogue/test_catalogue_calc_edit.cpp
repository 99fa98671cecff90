// The calculator editor: how numbers show (general, scientific, grouped,
// precision), which typed characters it takes, what text becomes as a
// value, and the drop-down keypad as a user drives it.
#include "tests/components/editors/editor_form_fixture.h"

#include <string>

#include "components/editor-catalogue/cxCalc.h"
#include "components/editors/cxEditConsts.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/windows/winuser.h"

using namespace hostlib;

namespace {

// A data field's defaults with a precision of its own.
class PrecisionProvider : public TcxCustomEditDefaultValuesProvider {
public:
    static TClass StaticClass()
    {
        return DefineClass<PrecisionProvider, TcxCustomEditDefaultValuesProvider>("TestPrecisionProvider");
    }
    TClass ClassType() const override { return StaticClass(); }
    // Reads the field on each call, so a test can change the precision while the provider is
    // attached.
    int DefaultPrecision() override { return precision; }
    // Starts above the editor's limit of 15, so the cap shows without further setup.
    int precision = 18;
};

// English settings with the two separators replaced, so the tests do not depend on the locale of
// the machine.
TFormatSettings Locale(char thousands, char decimal)
{
    TFormatSettings settings = EnglishFormatSettings();
    settings.ThousandSeparator = thousands;
    settings.DecimalSeparator = decimal;
    return settings;
}

struct CalcEditTest : editortest::EditorFormTest {
    void SetUp() override
    {
        EditorFormTest::SetUp();
        // A work area of known size leaves room for the keypad below an editor at y 10, so it does
        // not have to open elsewhere.
        Screen().SetWorkArea(RECT{0, 0, 1000, 800});
        edit = Add<TcxCalcEdit>(form, "Calc", 10, 10, 160, 24);
        edit->Style()->LookAndFeel()->SetKind(lfStandard);
        edit->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
        edit->Style()->Font()->SetHeight(-16);
        Pump();
    }
    // The form and its editor go while the base fixture is still up, and the pointer is cleared so
    // that no stale one is left. The work area set in SetUp is given back before the base part
    // ends.
    void TearDown() override
    {
        form->Free();
        form = nullptr;
        Screen().SetWorkArea(RECT{});
        EditorFormTest::TearDown();
    }
    // Asks the properties for the display text directly. Focus is passed as an argument, so both
    // forms can be checked without moving the real focus.
    std::string Shown(const Variant& value, bool focused = false)
    {
        Variant display;
        edit->Properties()->PrepareDisplayValue(value, display, focused);
        return VarToStr(display);
    }
    void Focus()
    {
        edit->SetFocus();
        Pump();
    }
    // The editor is focused first, as the keypad is then driven by typed keys. A failed assertion
    // here ends just this helper: the failure is recorded, but the calling test goes on.
    void OpenKeypad()
    {
        Focus();
        edit->DropDown();
        Pump();
        ASSERT_TRUE(edit->DroppedDown());
    }
    // Presses each character on the focused keypad.
    void Type(const std::string& keys)
    {
        Screen().TypeText(keys);
        Pump();
    }

    TcxCalcEdit* edit = nullptr;
};

TEST_F(CalcEditTest, IsRegisteredAndStartsWithItsDefaults)
{
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    EXPECT_EQ(kinds->FindByClassName("TcxCalcEditProperties"), TcxCalcEditProperties::StaticClass());
    EXPECT_EQ(kinds->GetDescriptionByClass(TcxCalcEditProperties::StaticClass()), "CalcEdit");
    TcxCalcEditProperties* p = edit->Properties();
    EXPECT_TRUE(p->BeepOnError());
    EXPECT_EQ(p->Precision(), 15);
    // 15 is the default and not an assigned value, so there is nothing to store.
    EXPECT_FALSE(p->IsPrecisionStored());
    EXPECT_FALSE(p->PopupSizeable());
    EXPECT_FALSE(p->ImmediateDropDown());
    EXPECT_EQ(p->PopupControl(), edit->Calculator());
    EXPECT_EQ(edit->Value(), 0.0L);
}

TEST_F(CalcEditTest, ShowsNumbersInTheChosenFormat)
{
    struct Case {
        bool scientific;
        bool grouped;
        int precision;  // 0: unassigned
        char thousands, decimal;
        double value;
        const char* shown;
    };
    // Precision counts significant digits, not decimals: 3.14159 with 3 becomes 3.14. In
    // scientific form 120.3 is 1.203 times 10 to the 2nd, written without padding zeros in the
    // exponent.
    const Case cases[] = {
        {true, false, 15, ',', '.', 120.3, "1.203E+2"},  // fraction zeros go, inner ones stay
        {true, false, 15, ',', '.', 100, "1E+2"},        // and the separator with them
        {true, false, 15, ',', '.', 0.00012, "1.2E-4"},
        {true, true, 15, ',', '.', 123456, "1.23456E+5"},  // no grouping in scientific form
        {false, true, 0, ',', '.', 1234.5, "1,234.5"},
        {false, true, 0, '.', ',', 1234567.25, "1.234.567,25"},
        {false, false, 0, ',', '.', 1234.5, "1234.5"},
        {false, false, 3, ',', '.', 3.14159, "3.14"},
        {false, false, 0, ',', '.', -0.5, "-0.5"},
    };
    for (const Case& c : cases) {
        // The settings hold for one round and are put back at its end, before the next case brings
        // its own separators.
        ScopedFormatSettings locale(Locale(c.thousands, c.decimal));
        edit->Properties()->SetScientificFormat(c.scientific);
        edit->Properties()->SetUseThousandSeparator(c.grouped);
        // The same editor serves all rows, so a precision assigned by an earlier one is dropped
        // first; a 0 in the table then means the default.
        edit->Properties()->AssignedValues()->SetPrecision(false);
        if (c.precision) edit->Properties()->SetPrecision(c.precision);
        EXPECT_EQ(Shown(Variant(c.value)), c.shown) << c.value;
        // Without a display format the focus makes no difference to the text.
        EXPECT_EQ(Shown(Variant(c.value), true), c.shown) << c.value;
    }
    EXPECT_EQ(Shown(Variant::Null()), "");
}

TEST_F(CalcEditTest, ADisplayFormatShowsOnlyWhileUnfocused)
{
    edit->Properties()->SetDisplayFormat("0.00");
    // The format pads 2.5 to two decimals for reading, while the focused editor shows the plain
    // number to be edited.
    EXPECT_EQ(Shown(Variant(2.5)), "2.50");
    EXPECT_EQ(Shown(Variant(2.5), true), "2.5");
}

TEST_F(CalcEditTest, TextBecomesANumberOrNull)
{
    struct Case {
        bool grouped;
        const char* text;
        bool isNull;
        double value;
    };
    // Grouping decides what a comma means: with it "1,234.5" loses the comma and reads as 1234.5,
    // without it the same text is no number and gives null. Blanks around a number are ignored,
    // and blanks alone count as empty.
    const Case cases[] = {
        {true, "1,234.5", false, 1234.5},  // typed back as it was shown
        {false, " 42 ", false, 42},
        {false, "", true, 0},
        {false, "   ", true, 0},
        {false, "4x", true, 0},
        {false, "1,234.5", true, 0},  // separators stay without grouping
    };
    for (const Case& c : cases) {
        edit->Properties()->SetUseThousandSeparator(c.grouped);
        Variant value;
        edit->PrepareEditValue(Variant(std::string(c.text)), value, true);
        EXPECT_EQ(VarIsNull(value), c.isNull) << c.text;
        if (!c.isNull) {
            EXPECT_EQ(value.AsDouble(), c.value) << c.text;
        }
    }
}

TEST_F(CalcEditTest, TakesOnlyCharactersThatLeaveANumber)
{
    struct Case {
        const char* text;
        int selStart, selLength;
        const char* typed;
        const char* result;
        unsigned beeps;
    };
    // What counts is the whole text as it would be after the key, not the key itself. "E" at
    // position 1 of "15" gives "1E5" and is taken, while "e" after "1" gives "1e" and is refused,
    // which leaves the text alone and beeps once.
    const Case cases[] = {
        {"1", 1, 0, "e", "1", 1},            // "1e" is no number
        {"15", 1, 0, "E", "1E5", 0},         // but "1E5" is
        {"", 0, 0, "-", "-", 0},             // a lone leading minus
        {"12", 0, 2, "-", "-", 0},           // also over a selection of everything
        {"1", 1, 0, ",", "1.", 0},           // comma types the decimal separator
        {"1e-33", 5, 0, "0", "1e-33", 1},    // 1e-330 is below a double
        {"1.8e30", 6, 0, "8", "1.8e30", 1},  // 1.8e308 is above it
        {"1.7e30", 6, 0, "8", "1.7e308", 0},
        {"", 0, 0, "0", "0", 0},
        {"12", 1, 0, "a", "12", 1},
        {"12", 2, 0, "+", "12", 1},
    };
    Focus();
    for (const Case& c : cases) {
        // The text goes in first, because the caret and the selection are positions within it.
        edit->SetEditingText(c.text);
        edit->SetSelStart(c.selStart);
        edit->SetSelLength(c.selLength);
        // The screen's beep counter keeps running over the cases, so the difference is compared.
        const unsigned beeps = Screen().BeepCount();
        Screen().TypeText(c.typed);
        Pump();
        EXPECT_EQ(edit->Text(), c.result) << c.text << " + " << c.typed;
        EXPECT_EQ(Screen().BeepCount() - beeps, c.beeps) << c.text << " + " << c.typed;
    }
    // With the beep off a refused character is dropped silently.
    edit->Properties()->SetBeepOnError(false);
    const unsigned beeps = Screen().BeepCount();
    Screen().TypeText("x");
    Pump();
    EXPECT_EQ(Screen().BeepCount(), beeps);
}

TEST_F(CalcEditTest, AGermanLocaleTypesAndReadsItsOwnSeparators)
{
    ScopedFormatSettings locale(Locale('.', ','));
    Focus();
    edit->SetEditingText("");
    Screen().TypeText("3.5");  // the point types the locale's comma
    Pump();
    EXPECT_EQ(edit->Text(), "3,5");
    Variant value;
    // Reading back happens under the same settings, where the comma is the decimal separator;
    // "3,5" is therefore 3.5.
    edit->PrepareEditValue(Variant(edit->Text()), value, true);
    EXPECT_EQ(value.AsDouble(), 3.5);
}

TEST_F(CalcEditTest, PrecisionComesFromTheAssignedValueOrTheProviderCappedAt15)
{
    auto* provider = CreateObject<PrecisionProvider>();
    TcxCalcEditProperties* p = edit->Properties();
    p->SetIDefaultValuesProvider(provider);
    EXPECT_EQ(p->Precision(), 15);  // the field's 18, capped
    provider->precision = 6;
    EXPECT_EQ(p->Precision(), 6);
    // An assigned precision wins over the provider's 6, and the cap of 15 applies to it as well,
    // as the 20 below shows.
    p->SetPrecision(9);
    EXPECT_EQ(p->Precision(), 9);
    EXPECT_TRUE(p->IsPrecisionStored());
    p->SetPrecision(20);
    EXPECT_EQ(p->Precision(), 15);
    Pump();
    EXPECT_EQ(edit->Calculator()->Precision(), 15);

    auto* copy = CreateObject<TcxCalcEditProperties>(nullptr);
    // Assign takes over whether a precision is assigned along with the number. The second Assign
    // below therefore removes it from the copy again.
    copy->Assign(p);
    EXPECT_TRUE(copy->IsPrecisionStored());
    EXPECT_EQ(copy->Precision(), 15);
    p->AssignedValues()->SetPrecision(false);
    copy->Assign(p);
    EXPECT_FALSE(copy->IsPrecisionStored());
    copy->Free();
    // The provider has no owner and is freed by hand, so the properties let go of it first.
    p->SetIDefaultValuesProvider(nullptr);
    provider->Free();
}

TEST_F(CalcEditTest, StrToFloatExKeepsToTheRangeOfADouble)
{
    struct Case {
        const char* text;
        bool accepted;
        long double value;
    };
    // 5e-324 is about the smallest number above zero that a double holds and is accepted, while
    // 1e-330 would vanish to zero. At the other end the limit is near 1.797e308, between the
    // 1.7e308 taken and the 1.8e308 refused.
    const Case cases[] = {
        {"0", true, 0},        {"1,234", true, 1234}, {"1e-330", false, 0}, {"1.8e308", false, 0},
        {"-1.7e308", true, -1.7e308L}, {"5e-324", true, 5e-324L},  {"abc", false, 0}, {"", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, so a refused text has to set the value to 0 and not just leave it
        // untouched.
        long double value = -1;
        EXPECT_EQ(TcxCustomCalcEditProperties::StrToFloatEx(c.text, value), c.accepted) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(CalcEditTest, TheKeypadWritesTheTextAndClosesOnEnterOrQuickEquals)
{
    struct Case {
        bool quickClose;
        const char* keys;
        bool open;
        const char* text;
    };
    // "=" shows the result and closes the keypad just with quick close on, while Enter also works
    // out the pending 7*6 and closes it either way.
    const Case cases[] = {
        {false, "7*6=", true, "42"},
        {true, "7*6=", false, "42"},
        {false, "7*6\r", false, "42"},
        {false, "1/0\r", false, "0"},  // an error closes as 0
    };
    for (const Case& c : cases) {
        edit->Properties()->SetQuickClose(c.quickClose);
        edit->SetValue(0);
        OpenKeypad();
        // One calculator serves all cases, so whatever the previous one left in it is cleared
        // before typing.
        edit->Calculator()->ButtonClick(cbClear);
        Type(c.keys);
        EXPECT_EQ(edit->DroppedDown(), c.open) << c.keys;
        EXPECT_EQ(edit->Text(), c.text) << c.keys;
        // The first case leaves the keypad open. Escape closes it here, and the value check below
        // shows that the 42 already written stays.
        if (edit->DroppedDown()) {
            Screen().PressKey(VK_ESCAPE);
            Pump();
        }
        EXPECT_FALSE(edit->DroppedDown()) << c.keys;
        Screen().PressKey(VK_RETURN);  // the editor validates what the keypad wrote
        Pump();
        EXPECT_EQ(edit->Value(), std::stold(c.text)) << c.keys;
    }
}

TEST_F(CalcEditTest, ClosingKeysOfTheKeypad)
{
    // A modifier of 0 means the key is pressed alone; VK_MENU is the Alt key.
    const std::pair<int, int> keys[] = {{0, VK_ESCAPE}, {0, VK_F4}, {VK_MENU, VK_UP}, {VK_MENU, VK_DOWN}};
    for (const auto& [modifier, key] : keys) {
        // The keypad is opened afresh in each round, since the previous key has closed it.
        OpenKeypad();
        if (modifier) KeyWith(modifier, key);
        else Screen().PressKey(key);
        Pump();
        EXPECT_FALSE(edit->DroppedDown()) << key;
    }
}

TEST_F(CalcEditTest, AReadOnlyEditorDoesNotDropDown)
{
    edit->Properties()->SetReadOnly(true);
    Focus();
    edit->DropDown();
    Pump();
    EXPECT_FALSE(edit->DroppedDown());
}

TEST_F(CalcEditTest, TheKeypadShowsBelowTheEditorInItsFont)
{
    OpenKeypad();
    TcxPopupCalculator* calc = edit->Calculator();
    HWND popup = edit->PopupWindow()->Handle();
    RECT popupRect{}, editRect{};
    GetWindowRect(popup, &popupRect);
    GetWindowRect(edit->Handle(), &editRect);
    EXPECT_EQ(popupRect.top, editRect.bottom);
    EXPECT_EQ(popupRect.left, editRect.left);
    // The keypad was sized from the editor's 16-pixel face.
    EXPECT_GT(calc->BtnHeight(), 22);
    // A digit key is a button face with its caption in blue, also where the
    // editor would lie were the popup at the screen's corner: the part the
    // popup leaves out over its editor follows where the popup lies.
    const RECT key = calc->Button(cbNum7).BtnRect;
    // Three pixels below the key's top in its middle is inside the edge but still above the
    // caption, so the plain face colour is expected there.
    const POINT inPopup = calc->ClientToScreen(POINT{(key.left + key.right) / 2, key.top + 3});
    POINT client = inPopup;
    // The key's rectangle belongs to the calculator and the pixels are read from the popup window,
    // so points go from one to the other by way of the screen.
    ScreenToClient(popup, &client);
    EXPECT_EQ(Screen().ClientPixel(popup, client.x, client.y), Rgb(ColorToRGB(clBtnFace)));
    int blue = 0;
    for (int y = key.top; y < key.bottom; ++y)
        for (int x = key.left; x < key.right; ++x) {
            POINT p = calc->ClientToScreen(POINT{x, y});
            ScreenToClient(popup, &p);
            // Pixels are read with red in the high byte, so blue is 0x0000FF, the reverse of a
            // Windows colour value.
            blue += Screen().ClientPixel(popup, p.x, p.y) == 0x0000FF;
        }
    EXPECT_GT(blue, 0);
}

}  // namespace
