// The currency editor: what typing may add to the text in two locales, the
// value of empty and null texts, the clamp of Value, and what shows
// unfocused.
#include "tests/components/editors/editor_form_fixture.h"

#include <string>

#include "components/editor-catalogue/cxCurrencyEdit.h"
#include "components/editors/cxFormats.h"
#include "platform/hostlib/core/format.h"
#include "tests/components/editors/fixed_locale.h"

using namespace hostlib;

namespace {

// Drives TcxCurrencyEdit with simulated keystrokes and with direct calls on its properties, then
// compares text, caret, beeps and values. Editors come from the fixture's NewEdit, under English
// settings that the fixture holds for the whole test; the typing table lays a second locale scope
// over them, here one with comma and point swapped. Keyboard tests give the editor focus before
// typing, because the simulated screen is told only the text, and pump before they read anything
// back. Conversions between text and value are called directly and need no focus.
TFormatSettings CommaLocale()
{
    TFormatSettings s = FixedEnglishLocale();
    s.DecimalSeparator = ',';
    s.ThousandSeparator = '.';
    return s;
}

struct CurrencyEditTest : editortest::EditorFormTest {
    // Raising count first gives each editor its own name and place: the first is Currency1 at top
    // 50, the next Currency2 at 90. With a height of 24 they do not overlap, so a table can add
    // one editor per case to the same form.
    TcxCurrencyEdit* NewEdit()
    {
        ++count;
        auto* edit = Add<TcxCurrencyEdit>(form, "Currency" + std::to_string(count), 10, 10 + 40 * count, 150, 24);
        edit->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
        Pump();
        return edit;
    }
    void Focus(TWinControl* c)
    {
        c->SetFocus();
        Pump();
    }

    // A member, so the English separators are in force before a test body starts and until the
    // fixture is destroyed.
    hostlib::ScopedFormatSettings locale{FixedEnglishLocale()};
    int count = 0;
};

TEST_F(CurrencyEditTest, TypingKeepsTheTextANumberWithAtMostTheDecimalPlaces)
{
    struct Case {
        const char* name;
        bool commaLocale;
        bool thousands;
        const char* typed;
        const char* shown;
        unsigned beeps;
    };
    // A refused key beeps once and leaves the text alone: with the default two decimals, "1.234"
    // loses the 4 and gives one beep. Without grouping the comma key stands for the decimal point;
    // with grouping it is accepted as a separator.
    const Case cases[] = {
        {"left to right through a trailing point", false, false, "12.5", "12.5", 0},
        {"third decimal refused", false, false, "1.234", "1.23", 1},
        {"an exponent is not typed from the left", false, false, "1e", "1", 1},
        {"minus on empty text", false, false, "-3", "-3", 0},
        {"letters refused", false, false, "a1", "1", 1},
        {"comma types the point", false, false, "1,5", "1.5", 0},
        {"comma is the thousand separator when grouping", false, true, "1,000", "1,000", 0},
        {"digits regroup while typed", false, true, "1234567.5", "1,234,567.5", 0},
        {"a negative number groups after its sign", false, true, "-123456", "-123,456", 0},
        {"the other locale groups with points", true, true, "12345,5", "12.345,5", 0},
        {"comma is the decimal separator", true, false, "2,25", "2,25", 0},
        {"point types the comma there", true, false, "2.5", "2,5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the editor is made and alive to the end of the iteration, so creation,
        // typing and the comparisons share one locale.
        ScopedFormatSettings scope(c.commaLocale ? CommaLocale() : FixedEnglishLocale());
        TcxCurrencyEdit* edit = NewEdit();
        edit->Properties()->SetUseThousandSeparator(c.thousands);
        Focus(edit);
        // The screen's beep count keeps running across cases, so only the difference from here
        // belongs to this one.
        const unsigned beeps = Screen().BeepCount();
        Screen().TypeText(c.typed);
        Pump();
        EXPECT_EQ(edit->Text(), c.shown);
        EXPECT_EQ(Screen().BeepCount() - beeps, c.beeps);
    }
}

// Regrouping moves the separators under the caret: it stays right after
// the digit just typed, wherever that was typed.
TEST_F(CurrencyEditTest, TheCaretStaysAfterTheDigitTypedWhileDigitsRegroup)
{
    // Both caret positions are offsets into text that includes separators: caret counts in first,
    // caretAfter in shown.
    struct Case {
        const char* name;
        const char* first;
        int caret;
        const char* typed;
        const char* shown;
        int caretAfter;
    };
    // For "999" with the caret at 1, typing 8 gives the digits 9899, shown as "9,899". The caret
    // belongs after two digits, and the separator between them makes that offset 3. Typing 4 and 5
    // into "123" at 1 passes through "1,423" with caret 3 and ends as "14,523" with caret 4.
    const Case cases[] = {
        {"at the end, a separator appears", "123", 3, "4", "1,234", 5},
        {"at the start, before the new separator", "123", 0, "4", "4,123", 1},
        {"in the middle, the separator moves left", "999", 1, "8", "9,899", 3},
        {"right after a separator", "1,234", 2, "0", "10,234", 2},
        {"before a separator", "1,234", 1, "5", "15,234", 2},
        {"two digits in the middle", "123", 1, "45", "14,523", 4},
        {"before the decimals", "1,234.5", 5, "6", "12,346.5", 6},
        {"after a sign", "-123", 1, "4", "-4,123", 2},
        {"a third group", "12,345", 6, "6", "123,456", 7},
        {"a third group at the start", "123,456", 0, "7", "7,123,456", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcxCurrencyEdit* edit = NewEdit();
        edit->Properties()->SetUseThousandSeparator(true);
        Focus(edit);
        Screen().TypeText(c.first);
        Pump();
        edit->SetSelStart(c.caret);
        // With no selection the next digits are inserted and replace nothing.
        edit->SetSelLength(0);
        Screen().TypeText(c.typed);
        Pump();
        EXPECT_EQ(edit->Text(), c.shown);
        EXPECT_EQ(edit->SelStart(), c.caretAfter);
        EXPECT_EQ(edit->SelLength(), 0);
    }
}

TEST_F(CurrencyEditTest, EmptyAndNullTextsGiveNullOrZero)
{
    TcxCurrencyEdit* edit = NewEdit();
    auto* p = edit->Properties();
    p->SetNullString("n/a");
    struct Case {
        const char* text;
        bool nullable;
        Variant value;
    };
    // An expected Null means the result must be null, not zero. Unreadable text such as "x" counts
    // as no value when nulls are allowed, while empty text becomes 0 when they are not.
    const Case cases[] = {
        {"", true, Variant::Null()},  {"n/a", true, Variant::Null()}, {"", false, Variant(0.0)},
        {"x", true, Variant::Null()}, {"1,234.5", true, Variant(1234.5)},
    };
    for (const Case& c : cases) {
        p->SetNullable(c.nullable);
        Variant value;
        edit->PrepareEditValue(Variant(std::string(c.text)), value, true);
        EXPECT_EQ(value.IsNull(), c.value.IsNull()) << c.text;
        if (!c.value.IsNull()) {
            EXPECT_DOUBLE_EQ(value.AsDouble(), c.value.AsDouble()) << c.text;
        }
    }
    p->SetNullable(true);
    Variant shown;
    // From here the conversion runs the other way, from value to text. A null shows the null
    // string only while unfocused; focused, it is empty. With Nullable off the same null is shown
    // as a zero amount.
    p->PrepareDisplayValue(Variant::Null(), shown, false);
    EXPECT_EQ(VarToStr(shown), "n/a") << "unfocused null";
    p->PrepareDisplayValue(Variant::Null(), shown, true);
    EXPECT_EQ(VarToStr(shown), "") << "focused null";
    p->SetNullable(false);
    p->PrepareDisplayValue(Variant::Null(), shown, false);
    EXPECT_EQ(VarToStr(shown), "$0.00");
    p->PrepareDisplayValue(Variant(1234.5), shown, false);
    EXPECT_EQ(VarToStr(shown), "$1,234.50") << "the locale's currency format";
}

TEST_F(CurrencyEditTest, ValueIsClampedOnlyIntoARealRange)
{
    TcxCurrencyEdit* edit = NewEdit();
    // Minimum and maximum are both 0 here, which means no limit, so 150 is kept. Once the range is
    // 0 to 100, the same 150 becomes 100.
    edit->SetValue(150);
    EXPECT_DOUBLE_EQ(edit->Value(), 150) << "0..0 is no range";
    edit->Properties()->SetMinMaxValues(0, 100);
    edit->SetValue(150);
    EXPECT_DOUBLE_EQ(edit->Value(), 100);
    edit->SetValue(-5);
    EXPECT_DOUBLE_EQ(edit->Value(), 0);
    // Value still answers with a number when the edit value is text that is no number, or null:
    // both read as 0.
    edit->SetEditValue(Variant("junk"));
    EXPECT_DOUBLE_EQ(edit->Value(), 0);
    edit->SetEditValue(Variant::Null());
    EXPECT_DOUBLE_EQ(edit->Value(), 0);
}

TEST_F(CurrencyEditTest, NumbersBeyondADoubleAreNoAmount)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // The largest double is about 1.797e308, so 1.7e308 passes and 1e309 does not. 1e-400 is
    // smaller than any nonzero double and is refused, not rounded to 0. Thousand separators are
    // accepted in the text.
    for (const Case& c : {Case{"0", true}, Case{"1.7e308", true}, Case{"1e309", false}, Case{"1e-400", false},
                          Case{"1,000,000", true}, Case{"", false}, Case{"--1", false}}) {
        double value = 0;
        EXPECT_EQ(TcxCustomCurrencyEditProperties::StrToFloatEx(c.text, value), c.ok) << c.text;
    }
}

TEST_F(CurrencyEditTest, TheEditorIsRegistered)
{
    // The class found by name must be the one the editor's properties use, since the description
    // is then looked up by that class. The two decimal places checked on a new editor are what the
    // typing table counts on.
    const TClass cls = GetRegisteredEditProperties()->FindByClassName("TcxCurrencyEditProperties");
    ASSERT_EQ(cls, TcxCurrencyEditProperties::StaticClass());
    EXPECT_EQ(GetRegisteredEditProperties()->GetDescriptionByClass(cls), "CurrencyEdit");
    TcxCurrencyEdit* edit = NewEdit();
    EXPECT_EQ(edit->Properties()->DecimalPlaces(), 2);
    EXPECT_TRUE(edit->Properties()->ValidateOnEnter());
}

}  // namespace
