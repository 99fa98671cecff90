/*
 * Checks the editors' regular expressions as they are used while typing: whether a text can still
 * grow into a match, whether it is one already, and what is reported for an expression that does
 * not compile. TcxRegExpr has to be compiled first; then Next feeds it one character and may
 * change it, Prev takes a step back, and IsFinal tells whether the text could end there. The
 * cxRegExpr functions answer the same for a whole text in one call. Format settings and resource
 * strings are shared by the program, so tests change them only for their own duration.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxRegExpr.h"
#include "platform/system/text_conversion.h"
#include "components/foundation/cxClasses.h"
#include "platform/hostlib/core/format_settings.h"

namespace {

// Valid means that the text is a match or the beginning of one, FullValid that it is a match as it
// stands. No row has FullValid without Valid.
struct MatchCase {
    const char* Expr;
    std::string Text;
    bool Valid;
    bool FullValid;
};

class RegExprMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegExprMatch, ValidAndFullValid)
{
    // Both functions take the text first and the expression second, the reverse of the order in a
    // row.
    const auto& c = GetParam();
    EXPECT_EQ(cxRegExpr::IsTextValid(c.Text, c.Expr), c.Valid) << c.Expr << " / " << c.Text;
    EXPECT_EQ(cxRegExpr::IsTextFullValid(c.Text, c.Expr), c.FullValid) << c.Expr << " / " << c.Text;
}

// The two flags show where a text stands. For "a{2,4}", one "a" is only a beginning, two to four
// are matches, and a fifth can no longer be mended. Quoted parts are literal, with a doubled quote
// for one quote. A backslash before 0, or before a digit in brackets, stands for that digit and
// not for a reference.
INSTANTIATE_TEST_SUITE_P(
    Expressions, RegExprMatch,
    ::testing::Values(
        MatchCase{"ab", "", true, false}, MatchCase{"ab", "a", true, false}, MatchCase{"ab", "ab", true, true},
        MatchCase{"ab", "abc", false, false}, MatchCase{"ab", "b", false, false},
        // Whitespace outside quotes is not part of the expression.
        MatchCase{"a b", "ab", true, true}, MatchCase{"a ' '", "a ", true, true}, MatchCase{"a ' '", "a", true, false},
        MatchCase{"'it''s'", "it's", true, true},
        MatchCase{"\\d{3}-\\d{2}", "123-45", true, true}, MatchCase{"\\d{3}-\\d{2}", "12-345", false, false},
        MatchCase{"\\d{3}-\\d{2}", "123-4", true, false}, MatchCase{"\\d{3}", "12", true, false},
        // A reference repeats the group's expression, not the text it matched.
        MatchCase{"(a|b)\\1", "ab", true, true}, MatchCase{"(a|b)\\1", "aa", true, true},
        MatchCase{"(a|b)\\1", "a", true, false}, MatchCase{"(a|b)\\1", "ac", false, false},
        // A reference inside its own group copies what was read of it so far.
        MatchCase{"(a\\1)", "aa", true, true}, MatchCase{"(a){2}\\1", "aaa", true, true},
        MatchCase{"[^0-9]", "5", false, false}, MatchCase{"[^0-9]", "x", true, true},
        MatchCase{"[a-]", "-", true, true}, MatchCase{"[a-]", "a", true, true}, MatchCase{"[a-]", "b", false, false},
        MatchCase{"[a-cx]", "b", true, true}, MatchCase{"[a-cx]", "x", true, true}, MatchCase{"[a-cx]", "d", false, false},
        MatchCase{"[\\d_]+", "1_2", true, true},
        MatchCase{"a{2,4}", "a", true, false}, MatchCase{"a{2,4}", "aa", true, true},
        MatchCase{"a{2,4}", "aaaa", true, true}, MatchCase{"a{2,4}", "aaaaa", false, false},
        MatchCase{"a{2,}", "a", true, false}, MatchCase{"a{2,}", "aaaaaa", true, true},
        MatchCase{"a{0}", "", true, true}, MatchCase{"a{0}", "a", false, false},
        MatchCase{"a{ 2 , 3 }", "aaa", true, true},
        // Items that can match the empty text let the text end before them.
        MatchCase{"x(a?)", "x", true, true}, MatchCase{"x(a?)", "xa", true, true},
        MatchCase{"ba{0,1}", "b", true, true}, MatchCase{"x\\d{0,2}", "x", true, true},
        MatchCase{"x\\d{0,2}", "x12", true, true}, MatchCase{"x\\d{0,2}", "x123", false, false},
        MatchCase{"(a?b?)x?", "", true, true},
        MatchCase{"a*", "", true, true}, MatchCase{"a*", "aaaa", true, true},
        MatchCase{"a+", "", true, false}, MatchCase{"a+", "aaa", true, true},
        MatchCase{"(a?|b)c", "c", true, true}, MatchCase{"(a?|b)c", "ac", true, true},
        MatchCase{"(a?|b)c", "bc", true, true}, MatchCase{"(a?|b)c", "abc", false, false},
        MatchCase{"ab?", "a", true, true}, MatchCase{"a?b", "b", true, true},
        // 'a*?' is (a*)?.
        MatchCase{"a*?", "", true, true}, MatchCase{"a*?", "aaa", true, true},
        MatchCase{"(ab)+c", "ababc", true, true}, MatchCase{"(ab)+c", "abac", false, false},
        MatchCase{"cat|dog", "dog", true, true}, MatchCase{"cat|dog", "ca", true, false},
        MatchCase{"\\w+", "ab_9", true, true}, MatchCase{"\\W", "!", true, true}, MatchCase{"\\W", "a", false, false},
        MatchCase{"\\s\\S", " x", true, true}, MatchCase{"\\s", "x", false, false},
        MatchCase{"\\D", "5", false, false}, MatchCase{".", "\x01", true, true},
        MatchCase{"\\x41\\t\\n", "A\t\n", true, true}, MatchCase{"\\.", ".", true, true},
        MatchCase{"\\0", "0", true, true}, MatchCase{"[\\1]", "1", true, true}));

TEST(RegExprLocale, SeparatorsFollowTheLocale)
{
    // The three separators differ from one another and from the characters that stand for them in
    // an expression, so a literal reading of the slash or the colon would fail here.
    hostlib::TFormatSettings settings = hostlib::EnglishFormatSettings();
    settings.DecimalSeparator = ',';
    settings.DateSeparator = '.';
    settings.TimeSeparator = '-';
    hostlib::ScopedFormatSettings scope(settings);

    EXPECT_TRUE(cxRegExpr::IsTextFullValid(",", "\\p"));
    EXPECT_FALSE(cxRegExpr::IsTextValid(".", "\\p"));
    EXPECT_TRUE(cxRegExpr::IsTextFullValid("1.2", "\\d/\\d"));
    // With a dot as the date separator, the slash itself is no longer accepted.
    EXPECT_FALSE(cxRegExpr::IsTextValid("1/", "\\d/\\d"));
    EXPECT_TRUE(cxRegExpr::IsTextFullValid("1-2", "\\d:\\d"));
    // The slash means the date separator inside brackets too.
    EXPECT_TRUE(cxRegExpr::IsTextFullValid(".", "[/]"));
}

TEST(RegExprLocale, SeparatorTestReadsTheLocaleWhenMatching)
{
    TcxRegExpr expr;
    // Compiled before the settings change on purpose: had the separator been fixed at this point,
    // the '-' would be refused below.
    expr.Compile("/");
    hostlib::TFormatSettings settings = hostlib::EnglishFormatSettings();
    settings.DateSeparator = '-';
    hostlib::ScopedFormatSettings scope(settings);
    // A variable and not a literal, because Next takes the character by reference and may replace
    // it.
    char32_t ch = U'-';
    EXPECT_TRUE(expr.Next(ch));
}

// The messages are expected in full and in the order in which they are reported.
struct ErrorCase {
    const char* Expr;
    std::vector<std::string> Messages;
};

class RegExprErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RegExprErrors, CollectsEveryErrorOfThePhase)
{
    const auto& c = GetParam();
    TcxRegExpr expr;
    try {
        expr.Compile(c.Expr);
        FAIL() << "compiled: " << c.Expr;
    } catch (const EcxRegExprError& error) {
        // The exception's own text is empty; what went wrong is told only by its list of errors.
        EXPECT_EQ(error.Message(), "");
        std::vector<std::string> messages;
        for (std::size_t i = 0; i < error.Errors().Count(); ++i) messages.push_back(error.Errors().Items(i).GetFullMessage());
        EXPECT_EQ(messages, c.Messages) << c.Expr;
    }
    // A failed compile must not leave a half-built expression that could be matched against.
    EXPECT_FALSE(expr.IsCompiled());
}

// Positions count from 1 and name the character at which the problem shows: in "[z-a]" that is the
// 'a' at 4, and in the long number the last digit at 13. A carriage return and line feed together
// end one line. Errors that appear only at the end of the expression have no position, so "a|"
// gives the bare message where "|a" names character 1.
INSTANTIATE_TEST_SUITE_P(
    Expressions, RegExprErrors,
    ::testing::Values(
        ErrorCase{"   \t\r\n", {"The source stream is empty"}}, ErrorCase{"", {"The source stream is empty"}},
        ErrorCase{"((a)", {"Missing ')'"}}, ErrorCase{"a)", {"Unnecessary ')'"}},
        ErrorCase{")(", {"Line1, Char1: Illegal ')'", "The alternative should not be empty"}},
        ErrorCase{"a?*", {"Line1, Char3: The '*' quantifier cannot be applied here"}},
        ErrorCase{"(a?)+", {"Line1, Char5: The '+' quantifier cannot be applied here"}},
        ErrorCase{"*", {"Line1, Char1: Illegal quantifier '*'"}},
        ErrorCase{"?a", {"Line1, Char1: Illegal quantifier '?'"}},
        ErrorCase{"a{3,1}", {"Line1, Char6: Incorrect parameter quantifier"}},
        // A lexem that does not fit the quantifier is reported for what it is.
        ErrorCase{"a{,3}", {"Line1, Char3: Incorrect parameter quantifier", "Line1, Char4: Illegal integer value",
                            "Line1, Char5: Illegal '}'"}},
        ErrorCase{"{2}", {"Line1, Char1: Incorrect parameter quantifier", "Line1, Char2: Illegal integer value",
                          "Line1, Char3: Illegal '}'"}},
        ErrorCase{"a{2 3}", {"Line1, Char5: Incorrect parameter quantifier", "Line1, Char5: Illegal integer value",
                             "Line1, Char6: Illegal '}'"}},
        ErrorCase{"a?{2}", {"Line1, Char3: The parameter quantifier cannot be applied here"}},
        // An open repetition of a group that can match nothing would loop.
        ErrorCase{"(a?){2,}", {"Line1, Char5: The parameter quantifier cannot be applied here"}},
        ErrorCase{"a{99999999999}", {"Line1, Char13: Incorrect parameter quantifier"}},
        ErrorCase{"a{5000}", {"Line1, Char2: Incorrect parameter quantifier"}},
        ErrorCase{"a\r\n[bc", {"Line2, Char3: Missing ']'"}}, ErrorCase{"[a-", {"Line1, Char3: Missing ']'"}},
        ErrorCase{"[]", {"Line1, Char2: Can't create empty enumeration"}},
        ErrorCase{"[^]", {"Line1, Char3: Can't create empty enumeration"}},
        ErrorCase{"[z-a]", {"Line1, Char4: The starting character of the subrange must be less than the finishing one"}},
        ErrorCase{"[a-c-e]", {"Line1, Char5: Illegal '-'"}},
        ErrorCase{"a\\ b", {"Line1, Char3: The space character is not allowed after '\\'"}},
        ErrorCase{"\\xZ1", {"Line1, Char3: Hexadecimal number expected but 'Z' found"}},
        ErrorCase{"\\x4", {"Line1, Char3: Hexadecimal number expected"}},
        ErrorCase{"'abc", {"Line1, Char4: Missing ' ' '"}}, ErrorCase{"a{2", {"Line1, Char3: Missing '}'"}},
        ErrorCase{"a{x}", {"Line1, Char3: Illegal 'x'"}}, ErrorCase{"a{'}", {"Line1, Char3: Illegal ' ' '"}},
        // Scanning goes on after an error, so one compile reports them all.
        ErrorCase{"a\\ b\\xq[", {"Line1, Char3: The space character is not allowed after '\\'",
                                 "Line1, Char7: Hexadecimal number expected but 'q' found",
                                 "Line1, Char8: Missing ']'"}},
        ErrorCase{"a|", {"The alternative should not be empty"}},
        ErrorCase{"|a", {"Line1, Char1: The alternative should not be empty"}},
        ErrorCase{"()", {"Line1, Char2: The block should not be empty"}},
        ErrorCase{"(a|)", {"Line1, Char4: The block should not be empty"}},
        ErrorCase{"\\2(a)", {"Line1, Char2: Too big reference number"}},
        ErrorCase{"\\1", {"Line1, Char2: Too big reference number"}}));

TEST(RegExprErrors, NestingAndSizeAreBounded)
{
    // Five levels beyond the limit, with matching brackets, so the depth is the only thing wrong
    // with the expression.
    const std::string deep = std::string(TcxRegExpr::MaxNestingDepth + 5, '(') + "a" +
                             std::string(TcxRegExpr::MaxNestingDepth + 5, ')');
    EXPECT_THROW(cxRegExpr::IsTextValid("a", deep), EcxRegExprError);
    EXPECT_THROW(cxRegExpr::IsTextValid("", std::string(TcxRegExpr::MaxStateCount + 1, 'x')), EcxRegExprError);
    EXPECT_THROW(cxRegExpr::IsTextValid("", "a{0,1000}"), EcxRegExprError);
    // The limit has to hold for what repetition amounts to, not for the length of the expression:
    // this one stands for 60 * 60 * 60 = 216,000 characters.
    EXPECT_THROW(cxRegExpr::IsTextValid("", "((a{60}){60}){60}"), EcxRegExprError);
    // References multiply as well: the group has 20 characters, and 40 copies taken 5 times add
    // 4,000 more.
    EXPECT_THROW(cxRegExpr::IsTextValid("", "(a{20})(\\1{40}){5}"),
                 EcxRegExprError);

    // A long row of groups that can match nothing is walked without deep
    // recursion.
    std::string row;
    for (int i = 0; i < 1000; ++i) row += "(a?)";
    // Any of the thousand groups may be skipped, so three of them take the letters and the rest
    // match nothing.
    EXPECT_TRUE(cxRegExpr::IsTextFullValid("aaa", row + "b?"));
    EXPECT_TRUE(cxRegExpr::IsTextFullValid("", row));
}

TEST(RegExprCompiler, NullStreamIsNotAssigned)
{
    TcxRegExpr expr;
    try {
        // The cast picks the stream overload; a bare nullptr would not say which one is meant.
        expr.Compile(static_cast<hostlib::TStream*>(nullptr));
        FAIL();
    } catch (const EcxRegExprError& error) {
        ASSERT_EQ(error.Errors().Count(), 1u);
        EXPECT_EQ(error.Errors().Items(0).GetFullMessage(), "The source stream is not assigned");
    }
    hostlib::TStringStream stream("\\d+");
    // Position 2 is just before the plus sign. Reading from there would give "+" alone, which is
    // an illegal quantifier, so the compile would throw.
    stream.SetPosition(2);
    expr.Compile(&stream);  // the whole content counts, wherever the stream stands
    EXPECT_TRUE(expr.IsCompiled());
}

TEST(RegExprErrorMessage, FullMessageCarriesPosition)
{
    EXPECT_EQ(TcxRegExprError(1, 5, "Missing ')'").GetFullMessage(), "Line1, Char5: Missing ')'");
    EXPECT_EQ(TcxRegExprError(2, 0, "Missing ']'").GetFullMessage(), "Line2: Missing ']'");
    EXPECT_EQ(TcxRegExprError(0, 7, "The source stream is empty").GetFullMessage(), "The source stream is empty");
}

TEST(RegExprErrorMessage, ReplacedResourceStringsAreUsed)
{
    // Two strings are replaced because a full message is put together from several: the word for
    // the line, the number, and the text with its placeholder filled in.
    cxSetResourceString(scxRegExprLine, "Zeile");
    cxSetResourceString(scxRegExprMissing, "Fehlt '%s'");
    TcxRegExpr expr;
    try {
        // The bracket is the first character of the second line, which gives "Zeile2, Char1"; the
        // word that was not replaced stays as it is.
        expr.Compile("a\r\n[");
        FAIL();
    } catch (const EcxRegExprError& error) {
        ASSERT_EQ(error.Errors().Count(), 1u);
        EXPECT_EQ(error.Errors().Items(0).GetFullMessage(), "Zeile2, Char1: Fehlt ']'");
    }
    // The replacements apply to the whole program, and later tests compare the English texts.
    cxClearResourceStrings();
}

TEST(RegExprUnitFunctions, ErrorsSurviveTheTemporaryExpression)
{
    try {
        // The expression behind this call exists only during the call, so the exception must carry
        // its errors by itself.
        cxRegExpr::IsTextFullValid("x", "((");
        FAIL();
    } catch (const EcxRegExprError& error) {
        ASSERT_EQ(error.Errors().Count(), 1u);
        EXPECT_EQ(error.Errors().Items(0).Message(), "Missing ')'");
        // A clone has to hold the same messages as the list it was made from.
        const TcxRegExprErrors copy = error.Errors().Clone();
        EXPECT_EQ(copy.Items(0).Message(), "Missing ')'");
    }
}

TEST(RegExprCompiler, UncompiledExpressionRefusesMatching)
{
    TcxRegExpr expr;
    char32_t ch = U'a';
    // Runs a call that has to be refused. EcxRegExprError is caught first and counted as a
    // failure: that class is for faults in an expression, while using an uncompiled one raises the
    // general exception handled below it.
    const auto expectRefused = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const EcxRegExprError&) {
            ADD_FAILURE() << "wrong class";
        } catch (const hostlib::Exception& error) {
            EXPECT_EQ(error.Message(), "Regular expression is not compiled");
        }
    };
    // Each method that needs the automaton is tried, also the ones that only ask about the state.
    expectRefused([&] { expr.Next(ch); });
    expectRefused([&] { expr.NextEx("a"); });
    expectRefused([&] { expr.Prev(); });
    expectRefused([&] { expr.Reset(); });
    expectRefused([&] { expr.IsFinal(); });
    expectRefused([&] { expr.IsStart(); });
    EXPECT_EQ(expr.GetStream(), nullptr);

    // A failed recompile leaves the expression uncompiled.
    expr.Compile("ab");
    ASSERT_NE(expr.GetStream(), nullptr);
    // After compiling, the stream holds the source text of the expression.
    EXPECT_EQ(std::string(expr.GetStream()->Bytes().begin(), expr.GetStream()->Bytes().end()), "ab");
    // The earlier "ab" compiled well, but it does not stay in force when its replacement fails.
    EXPECT_THROW(expr.Compile("(("), EcxRegExprError);
    EXPECT_FALSE(expr.IsCompiled());
    expectRefused([&] { expr.Next(ch); });
}

TEST(RegExprCompiler, StepsForwardAndBack)
{
    TcxRegExpr expr;
    expr.Compile("ab");
    EXPECT_TRUE(expr.IsStart());
    // There is nothing to take back at the start, so the step is refused.
    EXPECT_FALSE(expr.Prev());
    char32_t ch = U'a';
    EXPECT_TRUE(expr.Next(ch));
    EXPECT_FALSE(expr.IsStart());
    ch = U'x';
    EXPECT_FALSE(expr.Next(ch));  // a rejected character changes nothing
    // The refused 'x' left the expression after the 'a', so 'b' still fits and completes the
    // match.
    ch = U'b';
    EXPECT_TRUE(expr.Next(ch));
    EXPECT_TRUE(expr.IsFinal());
    EXPECT_TRUE(expr.Prev());
    EXPECT_FALSE(expr.IsFinal());
    EXPECT_TRUE(expr.Prev());
    EXPECT_TRUE(expr.IsStart());
    expr.Reset();
    // NextEx skips what does not fit and returns what it took: '1' and '2' are passed over, 'a'
    // and the first 'b' are taken, and the second 'b' has no place left.
    EXPECT_EQ(expr.NextEx("1a2bb"), "ab");
    EXPECT_TRUE(expr.IsFinal());
}

TEST(RegExprCompiler, CaseInsensitiveSymbolTakesTheExpressionsCase)
{
    TcxRegExpr expr;
    expr.Compile("X[a-c]");
    char32_t ch = U'x';
    EXPECT_FALSE(expr.Next(ch));
    // The flag works on an expression that is already compiled.
    expr.SetCaseInsensitive(true);
    EXPECT_TRUE(expr.Next(ch));
    // The character handed in is replaced by the one the expression has, so the caller can show it
    // in that case.
    EXPECT_EQ(ch, U'X');
    ch = U'B';
    EXPECT_TRUE(expr.Next(ch));
    EXPECT_EQ(ch, U'b');
}

// One character against a class, with and without the case flag: what is
// accepted and which character comes back.
struct ClassCaseCase {
    const char* Expr;
    char32_t Typed;
    bool CaseInsensitive;
    bool Accepted;
    // For a refused character this equals the typed one in every row, since a refusal must not
    // alter it.
    char32_t Result;
};

TEST(RegExprCompiler, ClassesIgnoreCaseOnlyWhenAsked)
{
    // For "[Z-a]" the range runs from code 90 to 97. A typed 'z' is outside, but its other case
    // 'Z' is inside, so 'Z' comes back. For 'y' the other case is 'Y', code 89, just below the
    // range, so it is refused.
    const ClassCaseCase cases[] = {
        {"[b]", 'B', false, false, 'B'},
        {"[b]", 'B', true, true, 'b'},
        {"[A-C]", 'b', false, false, 'b'},
        {"[A-C]", 'b', true, true, 'B'},
        {"[A-C]", 'B', true, true, 'B'},
        {"[A-C]", 'd', true, false, 'd'},
        {"[a-c]", 'C', true, true, 'c'},
        // Both cases in the class: the typed one stays.
        {"[A-Ca-c]", 'b', true, true, 'b'},
        {"[A-Ca-c]", 'B', true, true, 'B'},
        {"[Bb]", 'b', true, true, 'b'},
        // A negated class rejects the other case too, and leaves it alone.
        {"[^a-c]", 'B', false, true, 'B'},
        {"[^a-c]", 'B', true, false, 'B'},
        {"[^a-c]", 'D', true, true, 'D'},
        {"[^x]", 'X', true, false, 'X'},
        // Z [ \ ] ^ _ ` a: only Z and a have another case.
        {"[Z-a]", 'z', false, false, 'z'},
        {"[Z-a]", 'z', true, true, 'Z'},
        {"[Z-a]", 'A', true, true, 'a'},
        {"[Z-a]", '_', true, true, '_'},
        {"[Z-a]", 'y', true, false, 'y'},
        {"[Z-a]", 'b', true, false, 'b'},
        {"[^Z-a]", 'A', true, false, 'A'},
        {"[!-+]", '#', true, true, '#'},
        // Characters beyond ASCII: a range of code points, the other case as
        // the locale maps it.
        {"[\u0430-\u044F]", U'\u0436', false, true, U'\u0436'},
        {"[\u0430-\u044F]", U'\u0416', false, false, U'\u0416'},
        {"[\u0430-\u044F]", U'\u0416', true, true, U'\u0436'},
        {"[^\u0430-\u044F]", U'\u0416', true, false, U'\u0416'},
        {"[\u65E5]", U'\u65E5', true, true, U'\u65E5'},
        {"[\u2600-\U0001F64F]", U'\U0001F600', false, true, U'\U0001F600'},
        {"[a-z]", U'\u00E9', true, false, U'\u00E9'},
    };
    for (const ClassCaseCase& c : cases) {
        TcxRegExpr expr;
        // Here the flag is set before compiling, the other order from the test above; both have to
        // work.
        expr.SetCaseInsensitive(c.CaseInsensitive);
        expr.Compile(c.Expr);
        char32_t ch = c.Typed;
        EXPECT_EQ(expr.Next(ch), c.Accepted) << c.Expr << " / " << static_cast<unsigned>(c.Typed) << " / " << c.CaseInsensitive;
        EXPECT_EQ(ch, c.Result) << c.Expr << " / " << static_cast<unsigned>(c.Typed) << " / " << c.CaseInsensitive;
    }
}

TEST(RegExprAutomaton, GraphShape)
{
    const auto startSuccessors = [](const char* source) {
        TcxRegExpr expr;
        expr.Compile(source);
        // Returns the number and not the states, because the automaton goes with the local
        // expression.
        return expr.Automat()->StartState().States().size();
    };
    // After the start "ab" can only go to 'a', while "a?b" can go to 'a' or straight to 'b'.
    EXPECT_EQ(startSuccessors("ab"), 1u);
    EXPECT_EQ(startSuccessors("a?b"), 2u);

    TcxRegExpr star;
    star.Compile("a*");
    // Nothing has been read yet, and the empty text already matches.
    EXPECT_TRUE(star.IsFinal());
    for (int i = 0; i < 5; ++i) {
        char32_t ch = U'a';
        ASSERT_TRUE(star.Next(ch));
        EXPECT_TRUE(star.IsFinal());
    }

    TcxRegExpr optional;
    optional.Compile("ab?");
    char32_t ch = U'a';
    ASSERT_TRUE(optional.Next(ch));
    // The optional 'b' can be left out, so the match is complete after 'a' and again after 'b'.
    EXPECT_TRUE(optional.IsFinal());
    ch = U'b';
    ASSERT_TRUE(optional.Next(ch));
    EXPECT_TRUE(optional.IsFinal());
}

TEST(RegExprAutomaton, StateSetsHoldEachStateOnce)
{
    TcxRegExpr expr;
    // Both alternatives accept every digit, and the repetition leads back to both. If a state
    // could be held twice, the set would double with each digit and forty steps would be out of
    // reach.
    expr.Compile("(\\d|[0-9])+");
    for (int i = 0; i < 40; ++i) {
        char32_t ch = U'7';
        ASSERT_TRUE(expr.Next(ch));
    }
    // One state for each alternative is all there can be.
    EXPECT_LE(expr.Automat()->CurrentStates().Count(), 2u);
    EXPECT_TRUE(expr.IsFinal());
}

// Records what the expression adds and removes by itself. Text is only ever appended to the
// record, so a character that is removed and inserted again appears twice.
class ForcedCharacters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handlers are attached before a test compiles or switches updating on, as either can
        // insert characters at once.
        expr.OnSymbolUpdate =
            hostlib::Event<char32_t>::FromFunction([this](char32_t ch) { quelvo::sys::AppendCharacter(inserted, ch); });
        expr.OnSymbolDelete = hostlib::Event<>::FromFunction([this] { ++deleted; });
    }
    // Takes the character by value so that tests can pass literals, which Next could not take by
    // reference.
    bool Type(char32_t ch) { return expr.Next(ch); }

    TcxRegExpr expr;
    std::string inserted;
    int deleted = 0;
};

TEST_F(ForcedCharacters, InsertedFromTheStart)
{
    // Updating is on before compiling, so the characters arrive during Compile. Each place allows
    // one character only, so the whole text is inserted.
    expr.SetUpdateOn(true);
    expr.Compile("abc");
    EXPECT_EQ(inserted, "abc");
    EXPECT_TRUE(expr.IsFinal());
}

TEST_F(ForcedCharacters, SwitchingOnInsertsAtOnce)
{
    expr.Compile("ab\\d");
    EXPECT_EQ(inserted, "");
    expr.SetUpdateOn(true);
    // Insertion stops before the digit, since ten characters would fit there.
    EXPECT_EQ(inserted, "ab");
}

TEST_F(ForcedCharacters, SeparatorFollowsTypedDigitsAndGoesBackWithThem)
{
    expr.Compile("\\d\\d/\\d\\d");
    expr.SetUpdateOn(true);
    EXPECT_TRUE(Type('1'));
    // After the first digit another digit is open, so nothing is forced yet; the slash comes only
    // after the second.
    EXPECT_EQ(inserted, "");
    EXPECT_TRUE(Type('2'));
    EXPECT_EQ(inserted, "/");
    // One step back undoes the typed '2' along with the slash that followed it; otherwise the
    // slash would stay and the digit could not be corrected.
    EXPECT_TRUE(expr.Prev());
    EXPECT_EQ(deleted, 1);
    // Back after the first digit: the second digit is open again.
    EXPECT_TRUE(Type('3'));
    // The '3' is taken as the second digit, and the slash is inserted a second time.
    EXPECT_EQ(inserted, "//");
}

TEST_F(ForcedCharacters, InsertionStopsWhereTheTextCouldEnd)
{
    expr.Compile("a(bc)?");
    expr.SetUpdateOn(true);
    // After "a" the text may end, so the 'b' is not forced although it is the only character that
    // fits.
    EXPECT_EQ(inserted, "a");
    EXPECT_TRUE(expr.IsFinal());
    EXPECT_TRUE(Type('b'));
    // The typed 'b' commits to the group, which forces 'c'. The record has no 'b' because only
    // inserted characters are reported.
    EXPECT_EQ(inserted, "ac");
}

TEST(RegExprAutomaton, PrintDumpsTheTree)
{
    TcxRegExpr expr;
    expr.Compile("(a)*");
    // The tree nests an alternative, a block, an inner alternative and the item. The quantifier
    // follows the arrow, so the item, having none, ends in an arrow and a space, and the star
    // stands with the block. Lines end with a carriage return and line feed.
    EXPECT_EQ(expr.Print(),
              "<Start_Alt>\r\n<Start_Block>\r\n<Start_Alt>\r\nitem --> \r\n<Finish_Alt>\r\n<Finish_Block> --> *\r\n"
              "<Finish_Alt>\r\n");
}

}  // namespace
