#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxMaskEditModes.h"
#include "platform/system/text_conversion.h"
#include "platform/windows/winuser.h"

namespace {

struct Settings : IcxMaskEditModeProperties {
    bool BeepOnError = false;
    bool CaseInsensitive = true;
    bool IgnoreMaskBlank = false;
    bool ModeBeepOnError() override { return BeepOnError; }
    bool ModeCaseInsensitive() override { return CaseInsensitive; }
    bool ModeIgnoreMaskBlank() override { return IgnoreMaskBlank; }
    bool ModeCharCaseNormal() override { return true; }
    void ModeApplyCharCase(std::string&) override {}
};

// A masked editor in miniature: keys are routed through the mode the way
// the editor routes them, and what the mode lets through is done by a plain
// edit control with an anchor and a caret. Like the real edit control it
// counts characters and puts the bytes of a character sent to it together.

using quelvo::sys::Utf8Characters;
using quelvo::sys::Utf8FromCharacters;
class Editor : public IcxMaskEditModeEdit {
public:
    Editor(TcxEditMaskKind kind, const std::string& mask) : mode(TcxMaskEditCustomMode::Create(kind, this, &settings))
    {
        Start(mask);
    }
    // With a mode of the test's own.
    template <class Make>
    Editor(const std::string& mask, Make make) : mode(make(this, &settings))
    {
        Start(mask);
    }

    void Type(const std::string& keys)
    {
        for (const char32_t ch : Utf8Characters(keys)) KeyPress(ch);
    }
    void KeyPress(char32_t ch)
    {
        const bool pass = ch == U'\b' ? mode->PressBackSpace() : mode->PressSymbol(ch);
        if (pass) InnerChar(ch);
    }
    void KeyDown(WORD key, bool shift = false)
    {
        shift_ = shift;
        bool pass = true;
        switch (key) {
        case VK_LEFT: pass = mode->PressLeft(); break;
        case VK_RIGHT: pass = mode->PressRight(); break;
        case VK_HOME: pass = mode->PressHome(); break;
        case VK_END: pass = mode->PressEnd(); break;
        case VK_DELETE: pass = mode->PressDelete(); break;
        default: break;
        }
        if (pass) InnerKeyDown(key, shift);
    }
    void Paste(const std::string& clip)
    {
        const std::u32string characters = Utf8Characters(clip);
        mode->SetClipboardTextLength(static_cast<int>(characters.size()));
        mode->PrePasteFromClipboard();
        ReplaceSelection(characters);
        const int caret = caret_;
        text_ = Utf8Characters(mode->GetFormattedText(Text()));
        anchor_ = caret_ = std::min(caret, static_cast<int>(text_.size()));
        mode->SetText(Text());
        mode->AfterPasteFromClipboard();
    }
    void Click(int position)
    {
        anchor_ = caret_ = position;
        mode->LMouseDown();
    }
    // A program's value, as the editor shows it: a text that differs puts
    // the caret at its start, as the edit control does.
    void SetByProgram(const std::string& value)
    {
        const std::u32string shown = Utf8Characters(mode->GetFormattedText(value));
        if (shown != text_) {
            text_ = shown;
            anchor_ = caret_ = 0;
        }
        mode->SetText(Text());
    }

    std::string Text() const { return Utf8FromCharacters(text_); }
    int Length() const { return static_cast<int>(text_.size()); }
    // The start of the selection: the fixed-position mode shows its caret
    // as a one-character selection.
    int Caret() { return ModeSelStart(); }

    // What the mode sees of the editor.
    IcxMaskEditModeProperties* ModeProperties() override { return &settings; }
    bool ModePropertiesLocked() override { return false; }
    bool ModeHandleAllocated() override { return true; }
    bool ModeIsMasked() override { return true; }
    bool ModeIsEditing() override { return true; }
    std::string ModeText() override { return Text(); }
    void ModeSetDisplayText(const std::string& text) override
    {
        text_ = Utf8Characters(text);
        anchor_ = caret_ = 0;
    }
    std::shared_ptr<const bool> ModeAliveToken() override { return alive_; }
    int ModeSelStart() override { return std::min(anchor_, caret_); }
    int ModeSelLength() override { return std::abs(caret_ - anchor_); }
    int ModeCursorPos() override { return caret_; }
    void ModeSetSelStart(int value) override { anchor_ = caret_ = Clamp(value); }
    void ModeSetSelLength(int value) override
    {
        anchor_ = ModeSelStart();
        caret_ = Clamp(anchor_ + value);
    }
    std::string ModePreparedDisplayText() override { return Text(); }
    void ModeSetEditValueText(const std::string& text) override { editValue = text; }
    bool ModeShiftFlag() override { return shift_; }
    void ModeSetShiftFlag(bool value) override { shift_ = value; }
    void SendMyKeyDown(WORD key, hostlib::TShiftState shift) override
    {
        InnerKeyDown(key, shift.Contains(hostlib::ssShift));
    }
    void SendMyKeyPress(char key) override
    {
        if (innerBytes_.Add(key)) InnerChar(Utf8Characters(innerBytes_.Character()).front());
    }
    bool IsCharValidForPos(char32_t&, int) override { return true; }

    Settings settings;
    std::unique_ptr<TcxMaskEditCustomMode> mode;
    std::string editValue;

private:
    void Start(const std::string& mask)
    {
        mode->Compile(mask);
        text_ = Utf8Characters(mode->GetFormattedText(std::string()));
        mode->SetText(Text());
        KeyDown(VK_HOME);
    }
    int Clamp(int value) const { return std::clamp(value, 0, static_cast<int>(text_.size())); }
    void ReplaceSelection(const std::u32string& with)
    {
        const int start = ModeSelStart();
        text_.replace(start, ModeSelLength(), with);
        anchor_ = caret_ = start + static_cast<int>(with.size());
    }
    void InnerChar(char32_t ch)
    {
        if (ch != U'\b') return ReplaceSelection(std::u32string(1, ch));
        if (ModeSelLength() == 0 && caret_ > 0) anchor_ = caret_ - 1;
        ReplaceSelection({});
    }
    void InnerKeyDown(WORD key, bool shift)
    {
        const int length = static_cast<int>(text_.size());
        if (key == VK_DELETE) {
            if (ModeSelLength() == 0 && caret_ < length) caret_ = caret_ + 1;
            return ReplaceSelection({});
        }
        int caret = caret_;
        if (key == VK_LEFT) caret = shift || ModeSelLength() == 0 ? caret - 1 : ModeSelStart();
        if (key == VK_RIGHT) caret = shift || ModeSelLength() == 0 ? caret + 1 : ModeSelStart() + ModeSelLength();
        if (key == VK_HOME) caret = 0;
        if (key == VK_END) caret = length;
        caret_ = Clamp(caret);
        if (!shift) anchor_ = caret_;
    }

    std::u32string text_;
    int anchor_ = 0;
    int caret_ = 0;
    bool shift_ = false;
    quelvo::sys::Utf8KeyBytes innerBytes_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// Keys of a case: printable characters are typed; '<' '>' are Left and
// Right, '#' is Delete, '\b' Backspace, '^' Home, '$' End.
void Play(Editor& editor, const std::string& keys)
{
    for (const char32_t key : Utf8Characters(keys)) {
        switch (key) {
        case '<': editor.KeyDown(VK_LEFT); break;
        case '>': editor.KeyDown(VK_RIGHT); break;
        case '#': editor.KeyDown(VK_DELETE); break;
        case '^': editor.KeyDown(VK_HOME); break;
        case '$': editor.KeyDown(VK_END); break;
        default: editor.KeyPress(key); break;
        }
    }
}

struct KeyCase {
    TcxEditMaskKind Kind;
    const char* Mask;
    std::string Keys;
    std::string Text;
    int Caret;
    bool BeepOnError;
    unsigned Beeps;
};

class MaskModeKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MaskModeKeys, TextCaretAndBeeps)
{
    const auto& c = GetParam();
    Editor editor(c.Kind, c.Mask);
    editor.settings.BeepOnError = c.BeepOnError;
    const unsigned beeps = MessageBeepCount();
    Play(editor, c.Keys);
    EXPECT_EQ(editor.Text(), c.Text) << c.Mask << " / " << c.Keys;
    EXPECT_EQ(editor.Caret(), c.Caret) << c.Mask << " / " << c.Keys;
    EXPECT_EQ(MessageBeepCount() - beeps, c.Beeps) << c.Mask << " / " << c.Keys;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MaskModeKeys,
    ::testing::Values(
        // Fixed positions: the caret skips the literals and shows as a
        // one-character selection, so it reads as the selection's start.
        KeyCase{emkStandard, "(000)", "", "(___)", 1, true, 0},
        KeyCase{emkStandard, "(000)", "123", "(123)", 5, true, 0},
        KeyCase{emkStandard, "(000)", "123\b", "(12_)", 3, true, 0},
        // A letter in a digit position is ignored without a beep.
        KeyCase{emkStandard, "(000)", "a", "(___)", 1, true, 0},
        KeyCase{emkStandard, "(000)", "1a2", "(12_)", 3, true, 0},
        KeyCase{emkStandard, "(000)", "123^#", "(_23)", 1, false, 0},
        KeyCase{emkStandard, "(000)", "12<<9", "(92_)", 2, false, 0},
        KeyCase{emkStandard, "(000)-00", "12345", "(123)-45", 8, false, 0},
        KeyCase{emkStandard, "(000)-00", "123\b\b\b\b", "(___)-__", 1, false, 0},
        // The expression: what is typed stays a valid beginning of a match.
        KeyCase{emkRegExpr, "\\d+", "a", "", 0, true, 1},
        KeyCase{emkRegExpr, "\\d+", "a", "", 0, false, 0},
        KeyCase{emkRegExpr, "\\d+", "12", "12", 2, true, 0},
        KeyCase{emkRegExpr, "\\d+", "12<3", "132", 2, true, 0},
        KeyCase{emkRegExpr, "\\d+", "123<<\b", "23", 0, true, 0},
        KeyCase{emkRegExpr, "\\d+", "123^#", "23", 0, true, 0},
        // The tail no longer fits after the inserted digit: it goes.
        KeyCase{emkRegExpr, "\\d{3}", "123<4", "124", 3, true, 0},
        KeyCase{emkRegExpr, "[a-c]x", "bx<<a", "a", 1, true, 0},
        KeyCase{emkRegExpr, "ab|cd", "a<c", "c", 1, true, 0},
        // The extended mode types what the expression forces.
        KeyCase{emkRegExprEx, "\\d\\d/\\d\\d", "12", "12/", 3, true, 0},
        KeyCase{emkRegExprEx, "\\d\\d/\\d\\d", "12\b", "1", 1, true, 0},
        KeyCase{emkRegExprEx, "\\d\\d/\\d\\d", "1234", "12/34", 5, true, 0},
        KeyCase{emkRegExprEx, "\\d\\d/\\d\\d", "12x", "12/", 3, true, 1},
        KeyCase{emkRegExprEx, "\\d\\d/\\d\\d", "123<<", "12/3", 1, true, 0},
        KeyCase{emkRegExprEx, "\\d\\d/\\d\\d", "123<<>", "12/3", 3, true, 0},
        // A tail that still fits after an inserted character is followed by
        // what it forces in turn.
        KeyCase{emkRegExprEx, "\\d\\d/\\d\\d", "1^2", "21/", 1, true, 0},
        KeyCase{emkRegExprEx, "[ab]'-x'\\d?", "a^b", "b-x", 3, true, 0},
        // Forced start characters are typed at once and never deleted.
        KeyCase{emkRegExprEx, "'+7 '\\d+", "", "+7 ", 0, true, 0},
        KeyCase{emkRegExprEx, "'+7 '\\d+", "5\b\b", "+7 ", 3, true, 1},
        KeyCase{emkRegExprEx, "'+7 '\\d+", "56", "+7 56", 5, true, 0},
        // A character typed in front of them goes after them; the rest stays.
        KeyCase{emkRegExprEx, "'+7 '\\d+", "56^9", "+7 956", 4, true, 0},
        KeyCase{emkRegExprEx, "'+7 '\\d+", "56^x", "+7 56", 0, true, 1},
        // Every kind takes any character where its mask does; positions and
        // the caret count characters.
        KeyCase{emkStandard, "(CCC)", "\u0416\u65E5\U0001F600", "(\u0416\u65E5\U0001F600)", 5, true, 0},
        KeyCase{emkStandard, "(CCC)", "\u0416\u65E5\b", "(\u0416__)", 2, true, 0},
        KeyCase{emkStandard, "(000)", "\u0416", "(___)", 1, true, 0},
        KeyCase{emkStandard, "\u2116 00-C", "12\u00E9", "\u2116 12-\u00E9", 6, false, 0},
        KeyCase{emkRegExpr, "[\u0430-\u044F]+", "\u0436\u0443\u043A", "\u0436\u0443\u043A", 3, true, 0},
        KeyCase{emkRegExpr, "[\u0430-\u044F]+", "\u0436\u0416", "\u0436\u0436", 2, true, 0},
        KeyCase{emkRegExpr, "[\u0430-\u044F]+", "x", "", 0, true, 1},
        KeyCase{emkRegExpr, ".+", "\u65E5\u672C\U0001F600<<\b", "\u672C\U0001F600", 0, true, 0},
        KeyCase{emkRegExprEx, "'\u2116 '\\d+", "5", "\u2116 5", 3, true, 0},
        KeyCase{emkRegExprEx, "\\d\\d'\u20AC'", "12", "12\u20AC", 3, true, 0},
        KeyCase{emkRegExprEx, "\\d\\d'\u20AC'", "12\b", "1", 1, true, 0}));

// Positions with a blank of their own; '\0' leaves a position to the
// mask's blank.
class OwnBlanksMode : public TcxMaskEditStandardMode {
public:
    OwnBlanksMode(IcxMaskEditModeEdit* edit, IcxMaskEditModeProperties* properties, std::string blanks)
        : TcxMaskEditStandardMode(edit, properties), blanks_(std::move(blanks))
    {
    }
    char32_t GetBlank(int position) const override
    {
        return position < static_cast<int>(blanks_.size()) ? static_cast<unsigned char>(blanks_[position]) : 0;
    }

private:
    std::string blanks_;
};

TEST(MaskModes, APositionShowsItsOwnBlankWhenEmpty)
{
    const std::string blanks("\0\0\0\0\0\0" "00\0" "0", 10);  // the last one left to the mask
    struct Case {
        std::string keys;
        std::string text;
        int caret;
    };
    const Case cases[] = {
        {"", "__/__ 00:0_", 0},
        {"1231", "12/31 00:0_", 6},
        {"12314", "12/31 40:0_", 7},
        {"123145\b", "12/31 40:0_", 7},
        {"123145^#", "_2/31 45:0_", 0},
        {"12314567$\b\b", "12/31 45:0_", 9},
    };
    for (const Case& c : cases) {
        Editor editor("!99/99 99:99;1;_", [&](Editor* e, Settings* s) {
            return std::make_unique<OwnBlanksMode>(e, s, blanks);
        });
        Play(editor, c.keys);
        EXPECT_EQ(editor.Text(), c.text) << c.keys;
        EXPECT_EQ(editor.Caret(), c.caret) << c.keys;
    }
    Settings settings;
    OwnBlanksMode mode(nullptr, &settings, blanks);
    mode.Compile("!99/99 99:99;1;_");
    EXPECT_EQ(mode.GetFormattedText("1231"), "12/31 00:0_");
    EXPECT_EQ(mode.GetEmptyString(), "  /     :  ") << "the value of no input stays blank";
}

// Shift with an arrow extends the selection over a character and the
// characters the expression forced after it, as one unit, both ways.
TEST(MaskModes, ShiftArrowsSelectForcedCharactersWithTheirCharacter)
{
    Editor editor(emkRegExprEx, "[ab]'-x'\\d?");
    Play(editor, "b");
    ASSERT_EQ(editor.Text(), "b-x");
    editor.KeyDown(VK_LEFT, true);
    EXPECT_EQ(editor.ModeSelStart(), 0);
    EXPECT_EQ(editor.ModeSelLength(), 3);
    EXPECT_EQ(editor.ModeCursorPos(), 0);
    editor.KeyDown(VK_RIGHT, true);
    EXPECT_EQ(editor.ModeSelLength(), 0);
    EXPECT_EQ(editor.ModeCursorPos(), 3);
    editor.KeyDown(VK_HOME);
    editor.KeyDown(VK_RIGHT, true);
    EXPECT_EQ(editor.ModeSelStart(), 0);
    EXPECT_EQ(editor.ModeSelLength(), 3);
    EXPECT_EQ(editor.Text(), "b-x");

    // The whole text selected from its start, the caret at its end, and the
    // text given to the mode anew, as when the editor is entered.
    editor.KeyDown(VK_END);
    editor.ModeSetSelStart(0);
    editor.ModeSetSelLength(3);
    editor.mode->SetText(editor.Text());
    editor.KeyDown(VK_LEFT, true);
    EXPECT_EQ(editor.ModeSelLength(), 0);
    EXPECT_EQ(editor.ModeCursorPos(), 0);

    // The same with the text given first and the selection made after it.
    editor.KeyDown(VK_HOME);
    editor.mode->SetText(editor.Text());
    editor.ModeSetSelStart(0);
    editor.ModeSetSelLength(3);
    editor.KeyDown(VK_LEFT, true);
    EXPECT_EQ(editor.ModeSelLength(), 0);
    EXPECT_EQ(editor.ModeCursorPos(), 0);
}

// A step that leaves the expression where a forced character follows, but
// not typed, does not let the expression run ahead of the text: the next
// character is read from where the caret stands.
TEST(MaskModes, ExtendedExpressionStaysWithTheTextAfterSteppingInsideForcedCharacters)
{
    const auto selectByMouse = [](Editor& e, int start, int length) {
        e.ModeSetSelStart(start);
        e.ModeSetSelLength(length);
        e.mode->LMouseDown();
    };
    Editor editor(emkRegExprEx, "[ab]'-x'\\d?");
    Play(editor, "a");
    ASSERT_EQ(editor.Text(), "a-x");
    // A selection from inside the forced characters to the end.
    selectByMouse(editor, 1, 2);
    Play(editor, "<<b");
    EXPECT_EQ(editor.Text(), "b-x");
    EXPECT_EQ(editor.Caret(), 3);

    Editor dashes(emkRegExprEx, "\\d\\d-\\d\\d");
    Play(dashes, "1234");
    ASSERT_EQ(dashes.Text(), "12-34");
    selectByMouse(dashes, 2, 3);
    Play(dashes, "#3");
    EXPECT_EQ(dashes.Text(), "12");
    Play(dashes, "-3");
    EXPECT_EQ(dashes.Text(), "12-3");
}

// What is left of the forced start after the rest of it was deleted is
// still the start: Backspace after it deletes nothing.
TEST(MaskModes, BackspaceKeepsWhatIsLeftOfTheForcedStart)
{
    Editor editor(emkRegExprEx, "'ab'\\d+");
    ASSERT_EQ(editor.Text(), "ab");
    editor.settings.BeepOnError = true;
    editor.ModeSetSelStart(1);
    editor.ModeSetSelLength(1);
    editor.mode->LMouseDown();
    Play(editor, "#");
    ASSERT_EQ(editor.Text(), "a");
    ASSERT_EQ(editor.Caret(), 1);
    const unsigned beeps = MessageBeepCount();
    Play(editor, "\b");
    EXPECT_EQ(editor.Text(), "a");
    EXPECT_EQ(editor.Caret(), 1);
    EXPECT_EQ(MessageBeepCount() - beeps, 1u);
}

// A text shown anew without the caret moving (an option changed, a
// program's same value) leaves the caret where the keys put it, in front of
// forced characters too: the next key acts as it would have without that.
TEST(MaskModes, ACaretTheKeysLeftInFrontOfForcedCharactersStaysThereWhenTheTextIsShownAnew)
{
    // 0: nothing between; 1: the text formatted for display; 2: the text
    // shown anew, as after an option change or a program's same value.
    for (const int shownAnew : {0, 1, 2}) {
        Editor editor(emkRegExprEx, "[ab]'-x'\\d?");
        editor.settings.BeepOnError = true;
        Play(editor, "b");
        ASSERT_EQ(editor.Text(), "b-x");
        // The caret to 1 by keys: a program's selection collapsed by Left.
        editor.ModeSetSelStart(1);
        editor.ModeSetSelLength(2);
        editor.mode->LMouseDown();
        Play(editor, "<");
        ASSERT_EQ(editor.Caret(), 1);
        if (shownAnew > 0) editor.mode->GetFormattedText(editor.Text());
        if (shownAnew > 1) editor.mode->SetText(editor.Text());
        const unsigned beeps = MessageBeepCount();
        Play(editor, "0");
        EXPECT_EQ(editor.Text(), "b-x") << shownAnew;
        EXPECT_EQ(editor.Caret(), 1) << shownAnew;
        EXPECT_EQ(MessageBeepCount() - beeps, 1u) << shownAnew;
    }
}

// A program's text that replaces the one shown puts the caret at its start:
// a caret the mouse placed in the text before no longer stands, and the next
// key acts from where the new text put it. The same text shown anew leaves
// the placement standing.
TEST(MaskModes, AProgramsNewTextEndsThePlacementOfTheCaretBeforeIt)
{
    struct Case {
        int click;
        const char* value;
        const char* keys;
        const char* text;
        int caret;
        unsigned beeps;
    };
    const Case cases[] = {
        {1, "0", ">", "ab0", 2, 0},    // one unit on from the start, not off it first
        {1, "0", "\b", "ab0", 0, 1},  // nothing before the caret, which stays
        {0, "9", "\b", "ab9", 2, 1},  // the same text: the click still moves it off
    };
    for (const Case& c : cases) {
        Editor editor(emkRegExprEx, "'ab'\\d{1,2}");
        editor.settings.BeepOnError = true;
        Play(editor, "9");
        ASSERT_EQ(editor.Text(), "ab9");
        editor.Click(c.click);
        editor.SetByProgram(c.value);
        const unsigned beeps = MessageBeepCount();
        Play(editor, c.keys);
        EXPECT_EQ(editor.Text(), c.text) << c.click << " " << c.value;
        EXPECT_EQ(editor.Caret(), c.caret) << c.click << " " << c.value;
        EXPECT_EQ(MessageBeepCount() - beeps, c.beeps) << c.click << " " << c.value;
    }
}

TEST(MaskModes, PastePlacesTheTextFromTheCaret)
{
    Editor editor(emkStandard, "(000)");
    editor.Paste("45");
    EXPECT_EQ(editor.Text(), "(45_)");
    EXPECT_EQ(editor.Caret(), 3);
}

TEST(MaskModes, CompleteTexts)
{
    struct Case {
        TcxEditMaskKind Kind;
        const char* Mask;
        std::string Text;
        bool IgnoreMaskBlank;
        bool Complete;
    };
    const Case cases[] = {
        {emkStandard, "(000)", "(123)", false, true},
        {emkStandard, "(000)", "(___)", false, false},
        {emkStandard, "(000)", "(___)", true, true},
        {emkStandard, "(000)", "(12_)", true, false},
        {emkStandard, "(099)", "(1__)", false, true},
        {emkRegExpr, "\\d\\d", "", false, true},
        {emkRegExpr, "\\d\\d", "1", false, false},
        {emkRegExpr, "\\d\\d", "1", true, true},
        {emkRegExpr, "\\d\\d", "12", false, true},
        {emkRegExpr, "\\d\\d", "1a", true, false},
        {emkRegExprEx, "'+7 '\\d+", "+7 ", false, true},
        {emkRegExprEx, "'+7 '\\d+", "+7 1", false, true},
        {emkRegExprEx, "\\d\\d/\\d\\d", "12/", false, false},
    };
    for (const auto& c : cases) {
        Settings settings;
        settings.IgnoreMaskBlank = c.IgnoreMaskBlank;
        auto mode = TcxMaskEditCustomMode::Create(c.Kind, nullptr, &settings);
        mode->Compile(c.Mask);
        EXPECT_EQ(mode->IsFullValidText(c.Text), c.Complete) << c.Mask << " / " << c.Text;
    }
}

TEST(MaskModes, FormatsValuesWithoutAnEditor)
{
    struct Case {
        TcxEditMaskKind Kind;
        const char* Mask;
        std::string Value;
        std::string Formatted;
        std::string Updated;
        std::string Empty;
    };
    const Case cases[] = {
        {emkStandard, "(000);0;_", "", "(___)", "   ", "   "},
        {emkStandard, "(000);0;_", "12", "(12_)", "12 ", "   "},
        {emkStandard, "(000);1;*", "123", "(123)", "(123)", "(   )"},
        {emkRegExpr, "\\d+", "1a2", "12", "1a2", ""},
        {emkRegExprEx, "\\d\\d/\\d\\d", "1234", "12/34", "1234", ""},
        {emkRegExprEx, "'+7 '\\d+", "12", "+7 12", "12", "+7 "},
    };
    for (const auto& c : cases) {
        Settings settings;
        auto mode = TcxMaskEditCustomMode::Create(c.Kind, nullptr, &settings);
        mode->Compile(c.Mask);
        EXPECT_EQ(mode->GetFormattedText(c.Value), c.Formatted) << c.Mask << " / " << c.Value;
        EXPECT_EQ(mode->GetUpdatedText(c.Value), c.Updated) << c.Mask << " / " << c.Value;
        EXPECT_EQ(mode->GetEmptyString(), c.Empty) << c.Mask;
        EXPECT_EQ(mode->NeedUpdateEditValue(), c.Kind != emkRegExpr) << c.Mask;
    }
}

TEST(MaskModes, WrongExpressionListsEveryErrorOnALine)
{
    for (const char* expression : {"(a", "a)|(", "[z-a]{x"}) {
        TcxRegExpr probe;
        std::size_t errors = 0;
        try {
            probe.Compile(expression);
        } catch (const EcxRegExprError& error) {
            errors = error.Errors().Count();
        }
        ASSERT_GT(errors, 0u) << expression;
        for (auto kind : {emkRegExpr, emkRegExprEx}) {
            Settings settings;
            auto mode = TcxMaskEditCustomMode::Create(kind, nullptr, &settings);
            try {
                mode->Compile(expression);
                ADD_FAILURE() << expression << " compiled";
            } catch (const EcxMaskEditError& error) {
                const std::string& message = error.Message();
                EXPECT_EQ(message.rfind("Regular expression errors:", 0), 0u) << message;
                std::size_t lines = 0;
                for (std::size_t at = message.find("\r\n"); at != std::string::npos; at = message.find("\r\n", at + 2))
                    ++lines;
                EXPECT_EQ(lines, errors) << message;
                EXPECT_STREQ(error.ClassName(), "EcxMaskEditError");
            }
        }
    }
}

TEST(MaskModes, EmptyMasks)
{
    for (const std::string& mask : {std::string(), std::string(" "), std::string("\t\r\n \f"), std::string("\0 ", 2)})
        EXPECT_TRUE(EmptyMask(mask)) << mask;
    for (const char* mask : {"0", " a", "\v"}) EXPECT_FALSE(EmptyMask(mask)) << mask;
    Settings settings;
    auto mode = TcxMaskEditCustomMode::Create(emkRegExpr, nullptr, &settings);
    EXPECT_NO_THROW(mode->Compile("  "));
    EXPECT_EQ(mode->GetFormattedText("abc"), "");
    EXPECT_TRUE(mode->IsFullValidText("abc"));
}

TEST(MaskModes, ClickAndKeysInAnyOrderKeepTextAndCaretSound)
{
    const std::u32string keys = U"0123456789abz/-<>#\b^$!\u042F\u00E9\u20AC\U0001F600";
    std::mt19937 random(7);
    for (auto kind : {emkStandard, emkRegExpr, emkRegExprEx}) {
        for (const char* mask : {"(000)-00", "(CC)\u2116cc", "\\d{2,3}(/\\d\\d)?", "'ab'\\d+c?", "[\u0430-\u044F]+\u20AC?"}) {
            if (kind == emkStandard && mask[0] != '(') continue;
            Editor editor(kind, mask);
            const int length = editor.Length();
            for (int step = 0; step < 400; ++step) {
                const char32_t key = keys[random() % keys.size()];
                if (key == U'!') {
                    editor.Click(static_cast<int>(random() % static_cast<unsigned>(editor.Length() + 1)));
                } else {
                    Play(editor, Utf8FromCharacters(std::u32string(1, key)));
                }
                ASSERT_LE(editor.Caret(), editor.Length());
                if (kind == emkStandard) {
                    ASSERT_EQ(editor.Length(), length) << mask;
                }
            }
        }
    }
}

}  // namespace
