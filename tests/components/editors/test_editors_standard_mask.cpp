/*
 * Checks how an edit mask is compiled into positions, and how text is then validated against them,
 * spread over them and reduced to the value to store. A mask such as "(000);0;*" carries an
 * optional trailer, here saying that literals are not saved and that the blank is '*'. Shape
 * writes the compiled positions as a short string for comparison, and tables of cases drive the
 * compile, validity and format tests. Compile has to run before a mask object is used, while the
 * cxStandardMask functions take the mask text directly. A slow reference fill backs a randomized
 * check of Format.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/hostlib/mask/cxStandardMask.h"
#include "platform/hostlib/core/format_settings.h"
#include "platform/system/text_conversion.h"

namespace {

// "E" an editable position (with its optional flag and case), "=x" a literal.
std::string Shape(const TcxStandardMask& mask)
{
    std::string shape;
    for (std::size_t i = 0; i < mask.Count(); ++i) {
        if (const auto* literal = dynamic_cast<const TcxStandardMaskLiteralItem*>(&mask.Items(i))) {
            shape += "=";
            // A literal is a whole character and may lie outside ASCII, so it is appended through
            // the text helper and not as a single char.
            quelvo::sys::AppendCharacter(shape, literal->Literal());
            continue;
        }
        // The static cast relies on a mask holding just two sorts of item: whatever is not a
        // literal is an editable position.
        const auto& item = static_cast<const TcxStandardMaskManyItem&>(mask.Items(i));
        shape += item.Optional() ? "e" : "E";
        switch (item.CaseControl()) {
        case TcxCaseControl::ccUpperCase: shape += ">"; break;
        case TcxCaseControl::ccLowerCase: shape += "<"; break;
        // Adds no mark, so "E" alone means that typed case is kept.
        case TcxCaseControl::ccUserCase: break;
        }
    }
    return shape;
}

struct CompileCase {
    const char* Mask;
    const char* Shape;
    bool SaveLiterals;
    char32_t Blank;
};

class StandardMaskCompile : public ::testing::TestWithParam<CompileCase> {};

TEST_P(StandardMaskCompile, Positions)
{
    const auto& c = GetParam();
    TcxStandardMask mask;
    mask.Compile(c.Mask);
    EXPECT_EQ(Shape(mask), c.Shape) << c.Mask;
    EXPECT_EQ(mask.SaveLiteralChars(), c.SaveLiterals) << c.Mask;
    EXPECT_EQ(mask.Blank(), c.Blank) << c.Mask;
}

// A trailer counts only if it is well formed. In "a;0;*" it sets the options, but "a;0;**" has two
// characters after the last semicolon, so the whole text is mask: 'a' and '0' become positions and
// the rest literals. "<>" ends a case run, a leading '!' takes no position, and a backslash with
// nothing after it adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Masks, StandardMaskCompile,
    ::testing::Values(CompileCase{"!000;1;_", "EEE", true, '_'}, CompileCase{">LL<ll", "E>E>e<e<", true, '_'},
                      CompileCase{">L<>l", "E>e", true, '_'}, CompileCase{"(000)", "=(EEE=)", true, '_'},
                      CompileCase{"(009)", "=(EEe=)", true, '_'}, CompileCase{"a;0", "e", false, '_'},
                      CompileCase{"a;0;*", "e", false, '*'}, CompileCase{"a;1; ", "e", true, ' '},
                      CompileCase{"a;x", "e=;=x", true, '_'}, CompileCase{"a;0;**", "e=;E=;=*=*", true, '_'},
                      CompileCase{"AaCc#", "EeEee", true, '_'}, CompileCase{"\\0\\\\x\\", "=0=\\=x", true, '_'},
                      CompileCase{"99/99", "ee=/ee", true, '_'}, CompileCase{"00:00", "EE=:EE", true, '_'},
                      CompileCase{"", "", true, '_'}, CompileCase{"!", "", true, '_'},
                      // Literals and the blank are characters of any size.
                      CompileCase{"\u2116C;0;\u00B7", "=\u2116E", false, U'\u00B7'},
                      CompileCase{"\\\u00E9\u20ACc", "=\u00E9=\u20ACe", true, '_'}));

TEST(StandardMask, SeparatorsAreReadWhenCompiled)
{
    hostlib::TFormatSettings settings = hostlib::EnglishFormatSettings();
    settings.DateSeparator = '.';
    settings.TimeSeparator = '-';
    TcxStandardMask mask;
    {
        // The scope ends before Shape reads the mask, so the expected '.' and '-' must have been
        // stored as literals by Compile and not looked up later.
        hostlib::ScopedFormatSettings scope(settings);
        mask.Compile("99/99:9");
    }
    EXPECT_EQ(Shape(mask), "ee=.ee=-e");
}

TEST(StandardMask, ClearRestoresDefaults)
{
    TcxStandardMask mask;
    // Moves each option off its default, so that the checks after Clear cannot pass by accident.
    mask.Compile("!0;0;*");
    EXPECT_TRUE(mask.LeadingMark());
    mask.Clear();
    EXPECT_EQ(mask.Count(), 0u);
    EXPECT_EQ(mask.Mask(), "");
    EXPECT_EQ(mask.Blank(), '_');
    EXPECT_TRUE(mask.SaveLiteralChars());
    EXPECT_FALSE(mask.LeadingMark());
}

TEST(StandardMask, EmptyStrings)
{
    TcxStandardMask mask;
    mask.Compile("!000;1;_");
    EXPECT_EQ(mask.GetFullEmptyString(), "___");
    EXPECT_EQ(mask.GetEmptyString(), "   ");

    mask.Compile("(000);0;*");
    // The full empty string shows literals even when the trailer says not to save them;
    // GetEmptyString leaves them out, and has spaces where the full one has blanks.
    EXPECT_EQ(mask.GetFullEmptyString(), "(***)");
    EXPECT_EQ(mask.GetEmptyString(), "   ");

    mask.Compile("(000)");
    EXPECT_EQ(mask.GetEmptyString(), "(   )");
    EXPECT_EQ(cxStandardMask::EmptyString("(000)"), "(   )");
    // The blank passed in does not show in the result, as the editable positions come out as
    // spaces.
    EXPECT_EQ(cxStandardMask::EmptyString("(000);0", '#'), "   ");
}

// Valid accepts text that is correct so far, FullValid only text that completes the mask: "(12"
// passes the first and fails the second for "(000)".
struct ValidCase {
    const char* Mask;
    std::string Text;
    bool Valid;
    bool FullValid;
};

class StandardMaskValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(StandardMaskValid, ValidAndFullValid)
{
    const auto& c = GetParam();
    EXPECT_EQ(cxStandardMask::IsTextValid(c.Text, c.Mask), c.Valid) << c.Mask << " / " << c.Text;
    EXPECT_EQ(cxStandardMask::IsTextFullValid(c.Text, c.Mask), c.FullValid) << c.Mask << " / " << c.Text;
}

// A blank or space may stand in an optional position but leaves a mandatory one unfinished, so
// "(12 )" is complete for "(009)" and not for "(000)". The blank is the mask's own: with '*' set
// by the trailer, '_' is an ordinary character and fails a digit position.
INSTANTIATE_TEST_SUITE_P(
    Texts, StandardMaskValid,
    ::testing::Values(ValidCase{"(000)", "(12", true, false}, ValidCase{"(000)", "(123)", true, true},
                      ValidCase{"(000)", "(12 )", true, false}, ValidCase{"(009)", "(12 )", true, true},
                      ValidCase{"(009)", "(12_)", true, true}, ValidCase{"(000)", "(123))", false, false},
                      ValidCase{"(000)", "[123]", false, false}, ValidCase{"(000)", "(1a3)", false, false},
                      ValidCase{"(000)", "", true, false}, ValidCase{"L", "\xE9", false, false},
                      ValidCase{"L", "z", true, true}, ValidCase{"A", "7", true, true}, ValidCase{"A", "-", false, false},
                      ValidCase{"C", "-", true, true}, ValidCase{"#", "+", true, true}, ValidCase{"#", " ", true, true},
                      ValidCase{"#", "x", false, false}, ValidCase{"0;0;*", "*", true, false},
                      ValidCase{"9;0;*", "*", true, true}, ValidCase{"9;0;*", "_", false, false},
                      // A position is a character: Cyrillic, CJK and emoji fill one each.
                      ValidCase{"CCC", "\u0416\u0451", true, false}, ValidCase{"CC", "\u65E5\u672C", true, true},
                      ValidCase{"C", "\U0001F600", true, true}, ValidCase{"C", "\u0416\u0416", false, false},
                      ValidCase{"L", "\u0416", false, false}, ValidCase{"\u2116 00", "\u2116 12", true, true},
                      ValidCase{"\u2116 00", "N 12", false, false}));

// Both checks take the text by reference and rewrite it, so a caller's string can change case even
// though it only asked whether the text fits.
TEST(StandardMask, CheckingAppliesTheCaseConversion)
{
    TcxStandardMask mask;
    mask.Compile(">LL<ll");
    std::string text = "abCD";
    EXPECT_TRUE(mask.IsFullValid(text));
    EXPECT_EQ(text, "ABcd");
    text = "xY";
    EXPECT_TRUE(mask.IsValid(text));
    EXPECT_EQ(text, "XY");
}

struct FormatCase {
    const char* Mask;
    std::string Text;
    std::string Formatted;
    std::string Value;
};

class StandardMaskFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StandardMaskFormat, SpreadsTheTextAndDerivesTheValue)
{
    const auto& c = GetParam();
    TcxStandardMask mask;
    mask.Compile(c.Mask);
    std::string text = c.Text;
    mask.Format(text);
    EXPECT_EQ(text, c.Formatted) << c.Mask << " / " << c.Text;
    // Works on the output of Format, where each character already stands at its mask position; raw
    // typed text would not line up with the literals.
    mask.Format2(text);
    EXPECT_EQ(text, c.Value) << c.Mask << " / " << c.Text;
}

// A character that fits no free position is dropped: in "1x2" the 'x' vanishes and '2' takes the
// second digit, giving "(12_)". Typed literals land on their own positions, so "(12" does not
// double the bracket, and whatever is left once the mask is full is lost.
INSTANTIATE_TEST_SUITE_P(
    Texts, StandardMaskFormat,
    ::testing::Values(FormatCase{"(000)", "5", "(5__)", "(5  )"}, FormatCase{"(000)", "(12", "(12_)", "(12 )"},
                      FormatCase{"(000);0", "123", "(123)", "123"}, FormatCase{"(000)", "1x2", "(12_)", "(12 )"},
                      // A blank or a space fills the next editable position.
                      FormatCase{"(000)", "1 3", "(1_3)", "(1 3)"}, FormatCase{"(000)", "_23", "(_23)", "( 23)"},
                      FormatCase{"(000)", "12345", "(123)", "(123)"}, FormatCase{">LL", "ab", "AB", "AB"},
                      FormatCase{"!000;1;*", "", "***", "   "},
                      FormatCase{"CCC", "\u0416\u0451", "\u0416\u0451_", "\u0416\u0451 "},
                      FormatCase{"(CCC)", "\u65E5\u672C\u8A9E", "(\u65E5\u672C\u8A9E)", "(\u65E5\u672C\u8A9E)"},
                      FormatCase{"\u2116 000", "5", "\u2116 5__", "\u2116 5  "},
                      FormatCase{"cc;1;\u00B7", "\U0001F600", "\U0001F600\u00B7", "\U0001F600 "},
                      // Only ASCII letters change case.
                      FormatCase{">CC", "\u0436a", "\u0436A", "\u0436A"}));

TEST(StandardMask, FormatKeepsTypedCaseWhenAsked)
{
    TcxStandardMask mask;
    mask.Compile(">LL");
    std::string text = "ab";
    // The false argument turns off the case conversion, though the mask asks for upper case.
    mask.Format(text, false);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(cxStandardMask::FormatText("ab", ">LL"), "AB");
    EXPECT_EQ(cxStandardMask::FormatText("1", "(000)", '*'), "(1**)");
}

// Format fills positions by what they take rather than one by one; it must
// fill exactly as the scan of every position from the first would, for
// masks whose literals repeat and whose kinds and cases mix.
std::string ScannedFormat(const TcxStandardMask& mask, const std::string& typed)
{
    // Holds one character per mask position, literals and blanks already in place, so the same
    // index serves the result, the filled flags and the mask items.
    std::u32string result = quelvo::sys::Utf8Characters(mask.GetFullEmptyString());
    std::vector<bool> filled(mask.Count(), false);
    for (const char32_t ch : quelvo::sys::Utf8Characters(typed)) {
        for (std::size_t pos = 0; pos < mask.Count(); ++pos) {
            if (filled[pos]) continue;
            // Check may convert the case of what it is given, so each position tries a fresh copy
            // and ch stays as typed.
            char32_t converted = ch;
            if (mask.Items(pos).Check(converted)) {
                result[pos] = converted;
            } else if (!((ch == mask.Blank() || ch == U' ') && mask.IsEditable(pos))) {
                // Neither accepted here nor a blank for an editable position, so the next position
                // is tried. A blank or space that does count marks the position filled without
                // writing to it: "1 3" in "(000)" gives "(1_3)".
                continue;
            }
            filled[pos] = true;
            break;
        }
    }
    return quelvo::sys::Utf8FromCharacters(result);
}

TEST(StandardMask, FormatFillsAsTheScanOfEveryPositionWould)
{
    const std::vector<std::string> maskParts = {"L", "l", "A", "a", "C", "c", "0", "9", "#", ">", "<", "<>",
                                                "-", "-", "(", ")", "\\0", "\\L", "\u00e9", "x", " "};
    const std::vector<std::string> typedParts = {"a", "Z", "5", "-", "+", "(", ")", "_", " ", "x", "L", "0", "\u00e9", "*"};
    // The fixed seed and the plain remainders below give the same masks and texts on each run, so
    // a failing round can be repeated.
    std::mt19937 random(74);
    auto pick = [&](const std::vector<std::string>& parts) { return parts[random() % parts.size()]; };
    for (int round = 0; round < 3000; ++round) {
        std::string maskText;
        for (int i = static_cast<int>(random() % 24); i > 0; --i) maskText += pick(maskParts);
        // About a quarter of the masks use '*' as their blank. Both '*' and '_' are among the
        // typed parts, so each is met as the blank and as an ordinary character.
        if (random() % 4 == 0) maskText += ";1;*";
        std::string typed;
        for (int i = static_cast<int>(random() % 30); i > 0; --i) typed += pick(typedParts);
        TcxStandardMask mask;
        mask.Compile(maskText);
        std::string formatted = typed;
        mask.Format(formatted);
        // The reference gets the untouched typed text, since Format has overwritten its own copy.
        // The first mismatch ends the test and prints the mask and text that caused it.
        ASSERT_EQ(formatted, ScannedFormat(mask, typed)) << maskText << " / " << typed;
    }
}

// Two characters against five positions: the text is neither padded to the mask's length nor read
// past its end.
TEST(StandardMask, Format2StopsAtTheShorterLength)
{
    TcxStandardMask mask;
    mask.Compile("(000)");
    std::string text = "(1";
    mask.Format2(text);
    EXPECT_EQ(text, "(1");
}

TEST(StandardMask, UnitFunctionsReadTheTrailer)
{
    EXPECT_EQ(cxStandardMask::MaskBlank("0;1;#"), '#');
    EXPECT_EQ(cxStandardMask::MaskBlank("0"), '_');
    EXPECT_FALSE(cxStandardMask::SaveLiteralChars("0;0"));
    // "x" is no valid save flag, so there is no trailer and the default, saving literals, applies.
    EXPECT_TRUE(cxStandardMask::SaveLiteralChars("0;x"));
}

}  // namespace
