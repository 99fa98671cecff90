// The masked editor as a user drives it on the headless display: keys typed
// into each mask kind, the clipboard, what shows focused and unfocused, the
// value, validation of incomplete texts, and property changes reaching the
// editor's mode.
#include <functional>
#include "tests/components/editors/editor_form_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "components/editors/cxEditConsts.h"
#include "components/editors/cxEditInplaceList.h"
#include "components/editors/cxMaskEdit.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/system/text_conversion.h"
#include "tests/components/editors/fixed_locale.h"

using namespace hostlib;
using namespace visualtest;

namespace {

struct MaskEditTest : editortest::EditorFormTest {
    TcxMaskEdit* NewEdit(TcxEditMaskKind kind, const std::string& mask)
    {
        ++count;
        auto* edit = Add<TcxMaskEdit>(form, "Mask" + std::to_string(count), 10, 10 + 40 * count, 150, 24);
        edit->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
        edit->Properties()->SetMaskKind(kind);
        edit->Properties()->SetEditMask(mask);
        Pump();
        return edit;
    }
    void Focus(TcxCustomEdit* edit)
    {
        edit->SetFocus();
        Pump();
    }
    // Printable characters are typed; '<' is Left, '\b' Backspace. A
    // character the simulated keyboard lacks arrives as the X11 layer
    // delivers text: its UTF-8 bytes, one character message each.
    void Play(const std::string& keys)
    {
        for (std::size_t i = 0; i < keys.size();) {
            const std::size_t length = quelvo::sys::Utf8CharacterLength(keys, i);
            const std::string key = keys.substr(i, length);
            i += length;
            if (key == "<")
                Key(VK_LEFT);
            else if (key == "\b")
                Key(VK_BACK);
            else if (length == 1)
                Screen().TypeText(key);
            else
                for (const char byte : key)
                    PostMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(byte), 0);
            Pump();
        }
    }
    static std::string Shown(TcxCustomTextEdit* edit) { return edit->GetDisplayValue(); }

    hostlib::ScopedFormatSettings locale{FixedEnglishLocale()};
    int count = 0;
};

struct TypedCase {
    TcxEditMaskKind Kind;
    const char* Mask;
    const char* Keys;
    const char* Shown;
    int SelStart;
    unsigned Beeps;
};

TEST_F(MaskEditTest, KeysGoThroughTheModeOfTheMask)
{
    const TypedCase cases[] = {
        {emkStandard, "(000)", "123", "(123)", 5, 0},
        {emkStandard, "(000)", "123\b", "(12_)", 3, 0},
        {emkStandard, "(000)", "a", "(___)", 1, 0},
        {emkStandard, "(000)", "1a2", "(12_)", 3, 0},
        // A capital comes with Shift held, which moves on all the same.
        {emkStandard, "LL-00", "AB1", "AB-1_", 4, 0},
        {emkStandard, ">LL-00", "aB", "AB-__", 3, 0},
        {emkRegExpr, "\\d+", "x", "", 0, 1},
        {emkRegExpr, "\\d+", "12<3", "132", 2, 0},
        // Masks ignore case by default: a range takes the other case too, in
        // the case it names.
        {emkRegExpr, "[A-C]+", "abd", "AB", 2, 1},
        {emkRegExprEx, "[a-c]x\\d", "B", "bx", 2, 0},
        {emkRegExprEx, "\\d\\d/\\d\\d", "12", "12/", 3, 0},
        {emkRegExprEx, "\\d\\d/\\d\\d", "12\b", "1", 1, 0},
        // A typed character is one position whatever its size.
        {emkStandard, "(CCC)", "\u0416\u65E5\U0001F600", "(\u0416\u65E5\U0001F600)", 5, 0},
        {emkStandard, "(CCC)", "\u0416\u65E5\b", "(\u0416__)", 2, 0},
        {emkStandard, "(000)", "\u0416", "(___)", 1, 0},
        {emkRegExpr, "[\u0430-\u044F]+", "\u0436\u0416x", "\u0436\u0436", 2, 1},
        {emkRegExpr, ".+", "\u65E5\U0001F600<\u672C", "\u65E5\u672C\U0001F600", 2, 0},
        {emkRegExprEx, "\\d\\d'\u20AC'", "12", "12\u20AC", 3, 0},
        {emkRegExprEx, "'\u2116 '\\d+", "5", "\u2116 5", 3, 0},
    };
    for (const TypedCase& c : cases) {
        TcxMaskEdit* edit = NewEdit(c.Kind, c.Mask);
        edit->Properties()->SetBeepOnError(true);
        Focus(edit);
        const unsigned beeps = Screen().BeepCount();
        Play(c.Keys);
        EXPECT_EQ(Shown(edit), c.Shown) << c.Mask << " / " << c.Keys;
        EXPECT_EQ(edit->InnerTextEdit()->GetSelStart(), c.SelStart) << c.Mask << " / " << c.Keys;
        EXPECT_EQ(Screen().BeepCount() - beeps, c.Beeps) << c.Mask << " / " << c.Keys;
        // An incomplete text would keep the focus: Escape gives it up.
        Key(VK_ESCAPE);
        Pump();
    }
}

// A masked cell editor has no use for Up and Down: the list moves rows, once
// per key.
TEST_F(MaskEditTest, InPlaceUpAndDownGoToTheList)
{
    ObjectPtr<TcxInplaceEditList> list = MakeObject<TcxInplaceEditList>();
    const std::pair<TcxEditMaskKind, const char*> masks[] = {{emkStandard, "(000)"}, {emkRegExpr, "\\d+"}};
    for (const auto& [kind, mask] : masks) {
        ObjectPtr<TcxMaskEditProperties> column = MakeObject<TcxMaskEditProperties>(nullptr);
        column->SetMaskKind(kind);
        column->SetEditMask(mask);
        auto* edit = static_cast<TcxMaskEdit*>(list->GetEdit(column.get()));
        edit->SetParent(form);
        edit->SetBoundsRect(RECT{10, 200, 160, 222});
        std::vector<WORD> afterKeys;
        edit->OnAfterKeyDown =
            TcxEditKeyEvent::FromFunction([&](TObject*, WORD& key, TShiftState) { afterKeys.push_back(key); });
        TcxCustomEditData* data = nullptr;
        edit->Activate(data);
        Pump();
        ASSERT_TRUE(edit->IsMasked()) << mask;
        Key(VK_UP);
        Key(VK_DOWN);
        Pump();
        EXPECT_EQ(afterKeys, (std::vector<WORD>{VK_UP, VK_DOWN})) << mask;
        edit->OnAfterKeyDown = {};
        list->RemoveItem(column.get());
        delete data;
    }
}

TEST_F(MaskEditTest, AStandardMaskShowsBlanksAndLiteralsOnlyWhileFocused)
{
    TcxMaskEdit* edit = NewEdit(emkStandard, "(000);0;_");
    TcxMaskEdit* other = NewEdit(emkStandard, "");
    EXPECT_EQ(Shown(edit), "   ") << "unfocused: blanks as spaces, unsaved literals left out";
    Focus(edit);
    EXPECT_EQ(Shown(edit), "(___)");
    EXPECT_EQ(edit->Text(), "   ") << "the value text saves no literals";
    Play("12");
    EXPECT_EQ(Shown(edit), "(12_)");
    EXPECT_EQ(edit->Text(), "12 ");
    Play("3");
    Focus(other);
    EXPECT_EQ(VarToStr(edit->EditValue()), "123");
    EXPECT_EQ(Shown(edit), "123");
    edit->Properties()->SetAlwaysShowBlanksAndLiterals(true);
    Pump();
    EXPECT_EQ(Shown(edit), "(123)");
}

TEST_F(MaskEditTest, PastingPlacesTheTextInTheMaskPositions)
{
    TcxMaskEdit* edit = NewEdit(emkStandard, "(000)");
    Focus(edit);
    Clipboard()->SetAsText("45");
    KeyWith(VK_CONTROL, 'V');
    Pump();
    EXPECT_EQ(Shown(edit), "(45_)") << "pasted over the whole text";
    Key(VK_HOME);
    KeyWith(VK_CONTROL, 'V');
    Pump();
    EXPECT_EQ(Shown(edit), "(45_)");
    EXPECT_EQ(edit->InnerTextEdit()->GetSelStart(), 3) << "the caret after what was pasted";
    Play("6");
    EXPECT_EQ(Shown(edit), "(456)");
}

TEST_F(MaskEditTest, PastedTextAndTheValueCountCharacters)
{
    TcxMaskEdit* edit = NewEdit(emkStandard, "(CCC);0;_");
    Focus(edit);
    Clipboard()->SetAsText("\u0416\u0451");
    Key(VK_HOME);
    KeyWith(VK_CONTROL, 'V');
    Pump();
    EXPECT_EQ(Shown(edit), "(\u0416\u0451_)");
    EXPECT_EQ(edit->InnerTextEdit()->GetSelStart(), 3) << "the caret after the two pasted characters";
    EXPECT_EQ(edit->Text(), "\u0416\u0451 ");
    Play("\U0001F600");
    EXPECT_EQ(edit->Text(), "\u0416\u0451\U0001F600");
    edit->SetEditText("\u65E5\u672C");
    EXPECT_EQ(Shown(edit), "(\u65E5\u672C_)");
    EXPECT_EQ(edit->EditText(), "(\u65E5\u672C_)");
}

// Neither a control key's character nor an empty clipboard is text: the
// shown text stays, by key and by call, even where a mask position takes
// any character; so does the selection, but Ctrl+A selects all.
TEST_F(MaskEditTest, ControlKeysAndAnEmptyClipboardChangeNothing)
{
    struct Case {
        TcxEditMaskKind kind;
        const char* mask;
        const char* typed;
    };
    for (const Case& c : {Case{emkStandard, "(CC)", "ab"}, Case{emkRegExpr, ".+", "ab"}, Case{emkRegExpr, "\\d+", "12"}}) {
        for (int path = 0; path < 4; ++path) {
            SCOPED_TRACE(std::string(c.mask) + " path " + std::to_string(path));
            TcxMaskEdit* edit = NewEdit(c.kind, c.mask);
            Focus(edit);
            Play(c.typed);
            edit->InnerTextEdit()->SetSelStart(1);
            edit->InnerTextEdit()->SetSelLength(1);
            const std::string shown = Shown(edit);
            Clipboard()->SetAsText("");
            if (path == 0)
                KeyWith(VK_CONTROL, 'Z');
            else if (path == 1)
                KeyWith(VK_CONTROL, 'A');
            else if (path == 2)
                KeyWith(VK_CONTROL, 'V');
            else
                edit->PasteFromClipboard();
            Pump();
            EXPECT_EQ(Shown(edit), shown);
            EXPECT_EQ(edit->InnerTextEdit()->GetSelStart(), path == 1 ? 0 : 1);
            EXPECT_EQ(edit->InnerTextEdit()->GetSelLength(), path == 1 ? static_cast<int>(shown.size()) : 1);
            Key(VK_ESCAPE);
            Pump();
        }
    }
}

// The application's clear key clears a masked editor as it clears the text
// editor, whatever keys the mode otherwise takes: Delete, with or without
// Ctrl, and Ctrl+Home among them, the caret anywhere in the text.
TEST_F(MaskEditTest, TheClearKeyClearsEveryKindOfMask)
{
    struct Case {
        TcxEditMaskKind kind;
        const char* mask;
        const char* typed;
    };
    const Case masks[] = {{emkStandard, "LLL;0;_", "abc"}, {emkRegExpr, "[a-z]*", "abc"}, {emkRegExprEx, "[a-z]*", "abc"}};
    const TShortCut keys[] = {ShortCut(VK_DELETE, TShiftState{ssCtrl}), ShortCut(VK_DELETE, TShiftState{}),
                              ShortCut(VK_HOME, TShiftState{ssCtrl})};
    for (const Case& c : masks)
        for (const TShortCut clearKey : keys)
            for (const int caret : {0, 3}) {
                SCOPED_TRACE(std::string(c.mask) + ", key " + std::to_string(clearKey) + ", caret " + std::to_string(caret));
                TcxMaskEdit* edit = NewEdit(c.kind, c.mask);
                edit->Properties()->SetClearKey(clearKey);
                int changes = 0;
                edit->Properties()->OnChange = TNotifyEvent::FromFunction([&changes](TObject*) { ++changes; });
                Focus(edit);
                Play(c.typed);
                edit->InnerTextEdit()->SetSelStart(caret);
                changes = 0;
                if (clearKey & scCtrl)
                    KeyWith(VK_CONTROL, clearKey & 0xFF);
                else
                    Key(clearKey & 0xFF);
                Pump();
                EXPECT_TRUE(edit->EditValue().IsNull()) << VarToStr(edit->EditValue());
                // A standard mask's empty value text holds its blanks.
                EXPECT_EQ(edit->Text().find_first_not_of(' '), std::string::npos) << edit->Text();
                EXPECT_EQ(changes, 1);
                EXPECT_TRUE(edit->ModifiedAfterEnter());
                edit->Properties()->OnChange = {};
            }
}

// Read-only set after the user changed the text: no key and no paste
// changes it any more; a cut copies only.
TEST_F(MaskEditTest, AReadOnlyEditorKeepsItsTextAfterAChange)
{
    struct Case {
        TcxEditMaskKind kind;
        const char* mask;
        const char* typed;
    };
    for (const Case& c : {Case{emkStandard, "(000)", "12"}, Case{emkRegExpr, "\\d+", "12"}}) {
        for (int path = 0; path < 6; ++path) {
            SCOPED_TRACE(std::string(c.mask) + " path " + std::to_string(path));
            TcxMaskEdit* edit = NewEdit(c.kind, c.mask);
            Focus(edit);
            Play(c.typed);
            edit->Properties()->SetReadOnly(true);
            Pump();
            edit->InnerTextEdit()->SetSelStart(1);
            edit->InnerTextEdit()->SetSelLength(1);
            const std::string shown = Shown(edit);
            Clipboard()->SetAsText("9");
            switch (path) {
            case 0: Play("3"); break;
            case 1: Play("\b"); break;
            case 2: Key(VK_DELETE); break;
            case 3: KeyWith(VK_CONTROL, 'V'); break;
            case 4: edit->PasteFromClipboard(); break;
            default: KeyWith(VK_CONTROL, 'X'); break;
            }
            Pump();
            EXPECT_EQ(Shown(edit), shown);
            if (path == 5) {
                EXPECT_EQ(Clipboard()->AsText(), shown.substr(1, 1)) << "a cut copies";
            }
            edit->Properties()->SetReadOnly(false);
            Key(VK_ESCAPE);
            Pump();
        }
    }
}

// A program's value that shows as the text already shown leaves the caret
// where it was; the keys after it act there.
TEST_F(MaskEditTest, KeysActAtTheCaretAfterAValueThatShowsTheSameText)
{
    for (const TcxEditMaskKind kind : {emkRegExpr, emkRegExprEx}) {
        SCOPED_TRACE(kind);
        TcxMaskEdit* edit = NewEdit(kind, "\\d+");
        Focus(edit);
        Play("123<");
        edit->SetEditValue(Variant(std::string("x123")));
        Pump();
        ASSERT_EQ(Shown(edit), "123");
        ASSERT_EQ(edit->InnerTextEdit()->GetSelStart(), 2);
        Play("\b");
        EXPECT_EQ(Shown(edit), "13");
        Play("4");
        EXPECT_EQ(Shown(edit), "143");
        EXPECT_EQ(edit->InnerTextEdit()->GetSelStart(), 2);
        Key(VK_ESCAPE);
        Pump();
    }
}

// All of the text selected, by a call or by Ctrl+A, after a selection by
// keys: the next key acts on all of it; a character the expression refuses
// at the start changes nothing.
TEST_F(MaskEditTest, AKeyAfterSelectAllActsOnTheWholeText)
{
    struct Case {
        TcxEditMaskKind kind;
        const char* mask;
        const char* typed;
        const char* keys;
        const char* shown;
    };
    const Case cases[] = {{emkRegExpr, "[ab]+-\\d\\d", "a-1", "9", "a-1"},
                          {emkRegExpr, "[ab]+-\\d\\d", "a-1", "9b", "b"},
                          {emkStandard, "LL-00", "ab1", "\b", "__-__"}};
    for (const Case& c : cases) {
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(std::string(c.mask) + " " + c.keys + (byKey ? " after Ctrl+A" : " after SelectAll"));
            TcxMaskEdit* edit = NewEdit(c.kind, c.mask);
            Focus(edit);
            Play(c.typed);
            KeyWith(VK_SHIFT, VK_LEFT);
            if (byKey)
                KeyWith(VK_CONTROL, 'A');
            else
                edit->SelectAll();
            Pump();
            EXPECT_EQ(edit->InnerTextEdit()->GetSelStart(), 0);
            EXPECT_EQ(edit->InnerTextEdit()->GetSelLength(), static_cast<int>(Shown(edit).size()));
            Play(c.keys);
            EXPECT_EQ(Shown(edit), c.shown);
            Key(VK_ESCAPE);
            Pump();
        }
    }
}

// The keys the editor sends itself to finish a step carry no modifier the
// user holds: a capital typed over a selection whose tail no longer fits,
// and a cut by Shift+Delete, each delete what was selected once.
TEST_F(MaskEditTest, KeysTheEditorSendsItselfIgnoreAHeldShift)
{
    TcxMaskEdit* edit = NewEdit(emkRegExpr, "[ab]+-\\d\\d");
    Focus(edit);
    Play("a-1<");
    KeyWith(VK_SHIFT, VK_HOME);
    Play("B");
    EXPECT_EQ(Shown(edit), "b");
    Key(VK_ESCAPE);
    Pump();

    edit = NewEdit(emkRegExpr, "\\d+");
    Focus(edit);
    Play("123");
    KeyWith(VK_SHIFT, VK_LEFT);
    KeyWith(VK_SHIFT, VK_LEFT);
    KeyWith(VK_SHIFT, VK_DELETE);
    Pump();
    EXPECT_EQ(Shown(edit), "1");
    EXPECT_EQ(Clipboard()->AsText(), "23");
    Key(VK_ESCAPE);
    Pump();
}

// Shift+Right with the whole of a program's value selected keeps the
// place the next keys are judged at: the second digit typed after it is
// taken too.
TEST_F(MaskEditTest, ShiftRightOverAWholeSelectionKeepsThePlaceOfTheKeys)
{
    TcxMaskEdit* edit = NewEdit(emkRegExpr, "\\d{1,3}");
    edit->SetEditValue(Variant(std::string("12")));
    Focus(edit);
    KeyWith(VK_SHIFT, VK_RIGHT);
    Play("11");
    EXPECT_EQ(Shown(edit), "11");
    Key(VK_ESCAPE);
    Pump();
}

// A selection a program made ends at its caret: Shift with an arrow moves
// that end, and the next key is judged against the text before the new
// selection, not before the program's start.
TEST_F(MaskEditTest, ShiftArrowsMoveTheCaretEndOfAProgramsSelection)
{
    TcxMaskEdit* edit = NewEdit(emkRegExpr, "[ab]+-\\d\\d");
    Focus(edit);
    Play("aaa-10");
    edit->SetSelStart(4);
    edit->SetSelLength(2);
    KeyWith(VK_SHIFT, VK_LEFT);
    EXPECT_EQ(edit->SelStart(), 4);
    EXPECT_EQ(edit->SelLength(), 1);
    Play("a");
    EXPECT_EQ(Shown(edit), "aaa-10");
    Play("7");
    EXPECT_EQ(Shown(edit), "aaa-70");
    Key(VK_ESCAPE);
    Pump();
}

// A changed option keeps the selection with its caret at the end the user
// left it: Shift with an arrow goes on from there.
TEST_F(MaskEditTest, AChangedOptionKeepsTheCaretEndOfTheSelection)
{
    const std::function<void(TcxMaskEditProperties*)> changes[] = {
        [](TcxMaskEditProperties* p) { p->SetReadOnly(true); },
        [](TcxMaskEditProperties* p) { p->SetMaxLength(6); },
    };
    for (const auto& change : changes) {
        TcxMaskEdit* edit = NewEdit(emkRegExpr, "[ab]+-\\d\\d");
        Focus(edit);
        Play("ab-");
        KeyWith(VK_SHIFT, VK_LEFT);
        change(edit->Properties());
        Pump();
        EXPECT_EQ(edit->CursorPos(), 2);
        KeyWith(VK_SHIFT, VK_LEFT);
        EXPECT_EQ(edit->SelStart(), 1);
        EXPECT_EQ(edit->SelLength(), 2);
        edit->Properties()->SetReadOnly(false);
        Key(VK_ESCAPE);
        Pump();
    }
}

// A new case or mask shows the text anew: that is the program's doing, not
// the user's. Undo then takes back the user's change, if there was one, and
// never a value a program set after entering.
TEST_F(MaskEditTest, ANewCaseOrMaskKeepsWhetherTheUserChangedTheText)
{
    const std::function<void(TcxMaskEditProperties*)> changes[] = {
        [](TcxMaskEditProperties* p) { p->SetCharCase(ecUpperCase); },
        [](TcxMaskEditProperties* p) { p->SetCharCase(ecNormal); },
        [](TcxMaskEditProperties* p) { p->SetEditMask("cc.aa;1;*"); },
    };
    for (const bool typed : {false, true}) {
        for (const auto& change : changes) {
            SCOPED_TRACE(typed ? "after typing" : "after a program's value");
            TcxMaskEdit* edit = NewEdit(emkStandard, "cc.AA;1;*");
            edit->Properties()->SetCharCase(ecLowerCase);
            edit->SetEditValue(Variant("hello"));
            Focus(edit);
            // A program's empty value, then its text that leaves blanks of
            // positions taking any character (the value text holds them as
            // spaces).
            edit->SetEditValue(Variant(""));
            Key(VK_END);
            edit->SetSelText("9ab");
            Pump();
            if (typed) {
                Key(VK_HOME);
                Play("x");
            }
            const std::string before = Shown(edit);
            change(edit->Properties());
            Pump();
            EXPECT_EQ(edit->ModifiedAfterEnter(), typed) << "after the change, " << Shown(edit);
            edit->Undo();
            Pump();
            if (typed)
                EXPECT_EQ(Shown(edit).substr(0, 2), "he") << "the user's change is taken back";
            else
                EXPECT_NE(Shown(edit).substr(0, 2), "he") << "the program's empty value stays, " << before;
            Key(VK_ESCAPE);
            Pump();
        }
    }
}

TEST_F(MaskEditTest, CuttingCopiesAndBlanksTheSelection)
{
    TcxMaskEdit* edit = NewEdit(emkStandard, "(000)");
    Focus(edit);
    Play("123");
    edit->InnerTextEdit()->SetSelStart(1);
    edit->InnerTextEdit()->SetSelLength(2);
    KeyWith(VK_CONTROL, 'X');
    Pump();
    EXPECT_EQ(Clipboard()->AsText(), "12");
    EXPECT_EQ(Shown(edit), "(__3)") << "fixed positions stay; only the characters go";
}

TEST_F(MaskEditTest, AnIncompleteTextFailsValidationUnlessItIsEmptyAndBlanksAreIgnored)
{
    TcxMaskEdit* edit = NewEdit(emkStandard, "(000)");
    Focus(edit);
    Play("12");
    EXPECT_FALSE(edit->ValidateEdit(false));
    try {
        edit->ValidateEdit(true);
        ADD_FAILURE() << "an incomplete text must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The edit value is invalid");
    }
    edit->Properties()->SetIgnoreMaskBlank(true);
    EXPECT_FALSE(edit->ValidateEdit(false)) << "(12_) is still incomplete";
    Play("\b\b");
    EXPECT_EQ(Shown(edit), "(___)");
    EXPECT_TRUE(edit->ValidateEdit(false)) << "the empty text is complete when blanks are ignored";
    Play("123");
    EXPECT_TRUE(edit->ValidateEdit(false));
}

TEST_F(MaskEditTest, AWrongExpressionRaisesAndTheEditorKeepsItsMask)
{
    TcxMaskEdit* edit = NewEdit(emkRegExpr, "\\d+");
    try {
        edit->Properties()->SetEditMask("(\\d");
        ADD_FAILURE() << "a wrong expression must raise";
    } catch (const EcxMaskEditError& e) {
        EXPECT_NE(e.Message().find(cxGetResourceString(scxMaskEditRegExprError)), std::string::npos)
            << e.Message();
    }
    EXPECT_EQ(edit->Properties()->EditMask(), "\\d+");
    Focus(edit);
    Play("4x5");
    EXPECT_EQ(Shown(edit), "45");
}

TEST_F(MaskEditTest, AKindAndAMaskAssignedTogetherStayTogether)
{
    TcxMaskEdit* edit = NewEdit(emkStandard, "");
    auto source = MakeObject<TcxMaskEditProperties>(static_cast<TPersistent*>(nullptr));
    source->SetMaskKind(emkRegExpr);
    source->SetEditMask("\\d\\d");
    edit->Properties()->Assign(source.get());
    Pump();
    EXPECT_EQ(edit->Properties()->EditMask(), "\\d\\d");
    EXPECT_TRUE(edit->IsMasked());
    Focus(edit);
    Play("1x2");
    EXPECT_EQ(Shown(edit), "12");
}

TEST_F(MaskEditTest, ChangingTheKindClearsAMaskOfTheOtherFamilyOnly)
{
    TcxMaskEdit* edit = NewEdit(emkStandard, "(000)");
    edit->Properties()->SetMaskKind(emkRegExpr);
    Pump();
    EXPECT_EQ(edit->Properties()->EditMask(), "");
    EXPECT_FALSE(edit->IsMasked());
    edit->Properties()->SetEditMask("\\d\\d/\\d\\d");
    edit->Properties()->SetMaskKind(emkRegExprEx);
    Pump();
    EXPECT_EQ(edit->Properties()->EditMask(), "\\d\\d/\\d\\d");
    EXPECT_EQ(edit->Mode()->GetMaskKind(), emkRegExprEx);
    Focus(edit);
    Play("12");
    EXPECT_EQ(Shown(edit), "12/") << "the new mode types the forced slash";
}

TEST_F(MaskEditTest, ABlankMaskIsNoMask)
{
    TcxMaskEdit* edit = NewEdit(emkStandard, "  \t ");
    edit->Properties()->SetMaxLength(4);
    Pump();
    EXPECT_FALSE(edit->IsMasked());
    EXPECT_EQ(edit->Properties()->MaxLength(), 4) << "only a real mask forces the length to 0";
    Focus(edit);
    Play("abcdef");
    EXPECT_EQ(Shown(edit), "abcd");
    Play("<<\b");
    EXPECT_EQ(Shown(edit), "acd") << "plain editing";
}

TEST_F(MaskEditTest, UpperCaseMakesTheExpressionCaseInsensitiveAndTypesCapitals)
{
    TcxMaskEdit* edit = NewEdit(emkRegExpr, "[ABC]+");
    edit->Properties()->SetCaseInsensitive(false);
    edit->Properties()->SetCharCase(ecUpperCase);
    Pump();
    EXPECT_TRUE(edit->Properties()->CaseInsensitive());
    Focus(edit);
    Play("abd");
    EXPECT_EQ(Shown(edit), "AB");
}

// The editor's case holds for what is typed under a fixed-position mask as
// for plain text, over the mask's own case.
TEST_F(MaskEditTest, TypedLettersTakeTheEditorsCaseUnderAStandardMask)
{
    const struct {
        TEditCharCase Case;
        const char* Mask;
        const char* Keys;
        const char* Shown;
    } cases[] = {
        {ecUpperCase, "LL-00", "ab1", "AB-1_"},
        {ecUpperCase, "<LL", "aB", "AB"},
        {ecLowerCase, "CCC", "AbC", "abc"},
        {ecLowerCase, ">LL", "ab", "ab"},
    };
    for (const auto& c : cases) {
        TcxMaskEdit* edit = NewEdit(emkStandard, c.Mask);
        edit->Properties()->SetCharCase(c.Case);
        Pump();
        Focus(edit);
        Play(c.Keys);
        EXPECT_EQ(Shown(edit), c.Shown) << c.Mask << " / " << c.Keys;
        Key(VK_ESCAPE);
        Pump();
    }
}

TEST_F(MaskEditTest, TheMaskedKindIsRegisteredAndItsEditorIsTheMaskEdit)
{
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    TClass kind = kinds->FindByClassName("TcxMaskEditProperties");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kinds->GetDescriptionByClass(kind), "MaskEdit");
    ObjectPtr<TcxMaskEditProperties> properties(CreateObject<TcxMaskEditProperties>(static_cast<TPersistent*>(nullptr)));
    EXPECT_EQ(properties->GetContainerClass(), TcxMaskEdit::StaticClass());
}

}  // namespace
