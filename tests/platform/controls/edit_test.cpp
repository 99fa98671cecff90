// The EDIT control driven by synthetic keys and mouse: typing, selection,
// limits, undo, the clipboard, notifications, multi-line queries; and the
// caret and clipboard functions beneath it.
#include <cstring>
#include <memory>

#include "ctl_fixture.h"

namespace quelvo::ctl::detail {
// True while the caret is on screen at this moment, so it follows both the blink and the hide
// count. GetCaretPos gives a position but not this.
bool CaretDrawn();
}

namespace ctltest {
namespace {

// One step of input. Text wins over the key: with text set, Do ignores vk, shift and ctrl.
struct Step {
    int vk = 0;           // key to press when text is null
    const char* text = nullptr;
    bool shift = false;
    bool ctrl = false;
};
// The step keeps the pointer and not a copy, so the text must outlive it; string literals do.
Step T(const char* text) { return Step{0, text}; }
// Passes a null text on purpose, which is what sends Do down its key branch.
Step K(int vk, bool shift = false, bool ctrl = false) { return Step{vk, nullptr, shift, ctrl}; }

// The suite of the tests that need no more than the plain fixture.
using CtlEditTest = CtlTest;

// Input goes through the simulated screen and so reaches the window with the focus. MakeEdit
// therefore gives the focus to the new control, and Do relies on it.
class EditTest : public CtlTest {
protected:
    // The control gets id 30, which the notification tests compare against. A style passed in
    // replaces the default, so a caller that still wants sideways scrolling names ES_AUTOHSCROLL
    // again.
    HWND MakeEdit(DWORD style = ES_AUTOHSCROLL, const char* text = "", int w = 200, int h = 24)
    {
        HWND e = MakeChild("EDIT", text, style | WS_BORDER, 10, 10, w, h, 30);
        SetFocus(e);
        Pump();
        return e;
    }
    // The window parameter is unnamed because nothing is sent to it directly: the steps act on the
    // focus window, whichever that is.
    void Do(HWND, const std::vector<Step>& steps)
    {
        for (const Step& s : steps) {
            if (s.text) {
                Screen().TypeText(s.text);
            } else {
                // Modifiers go down before the key and come up after it in reverse order, so the
                // next step starts with none held by this one.
                if (s.shift) Screen().KeyDown(VK_SHIFT);
                if (s.ctrl) Screen().KeyDown(VK_CONTROL);
                Screen().PressKey(s.vk);
                if (s.ctrl) Screen().KeyUp(VK_CONTROL);
                if (s.shift) Screen().KeyUp(VK_SHIFT);
            }
            // Handle the messages of this step before the next one, which may depend on the text
            // or caret it leaves.
            Pump();
        }
    }
    // Holds up to 255 bytes and a terminator; longer text comes back cut, so a test with longer
    // text needs a larger buffer.
    static std::string Text(HWND e)
    {
        char buf[256];
        GetWindowTextA(e, buf, sizeof buf);
        return buf;
    }
    // Byte offsets, lower one first, whichever way the selection was made: Shift+Home from 11
    // reads as 0, 11. The end that holds the caret has to be asked for with EM_GETCARETINDEX. The
    // pointers are used because the packed return value has just 16 bits per offset.
    static std::pair<DWORD, DWORD> Sel(HWND e)
    {
        DWORD s = 0, t = 0;
        SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
        return {s, t};
    }
    // The first offset is the anchor and the second the end that carries the caret, so s may be
    // greater than t. A t of -1 means the end of the text.
    static void Select(HWND e, int s, int t) { SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(s), t); }
};

TEST_F(EditTest, TypingAndMovingBySelection)
{
    struct Case {
        const char* name;
        DWORD style;
        const char* initial;
        // Byte offsets, not characters, as are the expected ones below. In the mixed text the
        // caret after "é" is at 3.
        int selStart, selEnd;
        std::vector<Step> steps;
        const char* text;
        DWORD expStart, expEnd;
    };
    // "a", "é" (2 bytes), "€" (3 bytes), "b": boundaries 0 1 3 6 7.
    const char* mixed = "a\xC3\xA9\xE2\x82\xAC" "b";
    // Word moves stop after the blank: from 0 in "one two three" two steps right reach 4 and then
    // 8. In the snapping case, 2 lies inside "é" (1 to 3) and 5 inside "€" (3 to 6); both ends go
    // back to the start of their character, giving 1 to 3, so Delete removes "é" alone.
    const std::vector<Case> cases = {
        {"type into empty", 0, "", 0, 0, {T("hello")}, "hello", 5, 5},
        {"typing replaces the selection", 0, "hello world", 0, 5, {T("bye")}, "bye world", 3, 3},
        {"shift+home selects to the start", 0, "hello world", 11, 11, {K(VK_HOME, true)}, "hello world", 0, 11},
        {"ctrl+left moves by word", 0, "hello world", 11, 11, {K(VK_LEFT, false, true)}, "hello world", 6, 6},
        {"ctrl+shift+right extends by words", 0, "one two three", 0, 0, {K(VK_RIGHT, true, true), K(VK_RIGHT, true, true)},
         "one two three", 0, 8},
        {"left collapses a selection to its start", 0, "abcdef", 1, 4, {K(VK_LEFT)}, "abcdef", 1, 1},
        {"right collapses to its end", 0, "abcdef", 1, 4, {K(VK_RIGHT)}, "abcdef", 4, 4},
        {"backspace", 0, "abc", 3, 3, {K(VK_BACK)}, "ab", 2, 2},
        {"delete", 0, "abc", 0, 0, {K(VK_DELETE)}, "bc", 0, 0},
        {"delete the selection", 0, "abcdef", 1, 4, {K(VK_DELETE)}, "aef", 1, 1},
        {"end then type", 0, "abc", 0, 0, {K(VK_END), T("d")}, "abcd", 4, 4},
        {"whole characters left", 0, mixed, 7, 7, {K(VK_LEFT), K(VK_LEFT)}, mixed, 3, 3},
        {"whole characters back", 0, mixed, 6, 6, {K(VK_BACK)}, "a\xC3\xA9" "b", 3, 3},
        {"selection snaps to characters", 0, mixed, 2, 5, {K(VK_DELETE)}, "a\xE2\x82\xAC" "b", 1, 1},
        {"number only", ES_NUMBER, "", 0, 0, {T("1a2-")}, "12", 2, 2},
        {"upper case", ES_UPPERCASE, "", 0, 0, {T("abC")}, "ABC", 3, 3},
        {"lower case", ES_LOWERCASE, "", 0, 0, {T("AbC")}, "abc", 3, 3},
        {"read only refuses", ES_READONLY, "keep", 4, 4, {T("x"), K(VK_BACK), K(VK_DELETE)}, "keep", 4, 4},
        {"enter does nothing on one line", 0, "ab", 2, 2, {K(VK_RETURN)}, "ab", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND e = MakeEdit(ES_AUTOHSCROLL | c.style, c.initial);
        Select(e, c.selStart, c.selEnd);
        Do(e, c.steps);
        EXPECT_EQ(Text(e), c.text);
        // Checked along with the text, since an edit can leave the right text and the caret in the
        // wrong place.
        EXPECT_EQ(Sel(e), std::make_pair(c.expStart, c.expEnd));
        DestroyWindow(e);
    }
}

TEST_F(EditTest, CharactersArriveAsBytesOrWhole)
{
    HWND e = MakeEdit();
    // "é" as two byte messages, a stray continuation byte, "€" as a character.
    for (WPARAM c : {WPARAM{'a'}, WPARAM{0xC3}, WPARAM{0xA9}, WPARAM{0x82}, WPARAM{0x20AC}, WPARAM{0x1F600}})
        SendMessageA(e, WM_CHAR, c, 1);
    // The two halves of "é" are joined, the stray 0x82 leaves nothing, and the values above a byte
    // are taken as code points and stored as three and four bytes of UTF-8.
    EXPECT_EQ(Text(e), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A lead byte left without its rest is dropped by the next plain character.
    SendMessageA(e, WM_CHAR, 0xE2, 1);
    SendMessageA(e, WM_CHAR, 'b', 1);
    EXPECT_EQ(Text(e), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b");
    // The caret goes from 11 to 10 over "b" and to 6 over the four-byte character, so Backspace
    // removes bytes 3 to 6, the "€".
    Do(e, {K(VK_LEFT), K(VK_LEFT), K(VK_BACK)});
    EXPECT_EQ(Text(e), "a\xC3\xA9\xF0\x9F\x98\x80" "b");
}

TEST_F(EditTest, LimitAndWhatReplaceSelectionKeeps)
{
    // The room is the limit less what stays outside the selection. "abc" with a limit of 5 takes
    // two of "defgh"; with all three selected it takes five of the digits. maxText says whether
    // something had to be cut.
    struct Case {
        int limit;
        const char* text;
        int selStart, selEnd;
        const char* replacement;
        const char* expected;
        bool maxText;
    } cases[] = {
        {5, "abc", 3, 3, "defgh", "abcde", true},
        {5, "abc", 0, 3, "123456789", "12345", true},
        {3, "ab", 1, 1, "\xE2\x82\xAC\xE2\x82\xAC", "a\xE2\x82\xAC" "b", true},  // the limit counts characters
        {5, "", 0, 0, "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", false},
        {5, "abcd", 2, 2, "xyz", "abxcd", true},  // what follows the selection stays
        {5, "abc", 1, 2, "X", "aXc", false},
        {0, "abc", 3, 3, "defgh", "abcdefgh", false},  // 0: the largest limit
    };
    for (const Case& c : cases) {
        HWND e = MakeEdit(ES_AUTOHSCROLL, c.text);
        SendMessageA(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
        Select(e, c.selStart, c.selEnd);
        // Creating, focusing and selecting may have logged messages already; from here on the log
        // belongs to the replacement.
        H().log.clear();
        SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.replacement));
        EXPECT_EQ(Text(e), c.expected) << c.replacement;
        // A cut insertion reports itself once, not once per character left out.
        EXPECT_EQ(H().Commands(EN_MAXTEXT).size() == 1, c.maxText) << c.replacement;
        DestroyWindow(e);
    }
    HWND e = MakeEdit();
    // The limit of a control that was given none.
    EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 32767);
    SendMessageA(e, EM_SETLIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 3);
    // Typing obeys the same limit as EM_REPLACESEL.
    Do(e, {T("abcdef")});
    EXPECT_EQ(Text(e), "abc");
    SetWindowTextA(e, "longer than the limit");  // setting the text ignores it
    EXPECT_EQ(Text(e), "longer than the limit");
}

TEST_F(EditTest, SingleLevelUndo)
{
    HWND e = MakeEdit();
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
    Do(e, {T("abc")});
    EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
    SendMessageA(e, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "");  // the typing went as one step
    SendMessageA(e, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "abc");  // undoing the undo brings it back

    // Moving the caret ends the run of typing, so "x" becomes a step of its own and the undo below
    // leaves "abc" instead of emptying the field.
    Do(e, {K(VK_LEFT), T("x")});
    EXPECT_EQ(Text(e), "abxc");
    SendMessageA(e, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "abc");  // only the last step

    // Deleting can be undone like typing: "ab" becomes "abc" again.
    Do(e, {K(VK_END), K(VK_BACK)});
    SendMessageA(e, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "abc");

    // Drops the stored step without touching the text, after which EM_UNDO reports failure.
    SendMessageA(e, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
    EXPECT_FALSE(SendMessageA(e, EM_UNDO, 0, 0));
    // Gives the control something to undo, so that the next check shows SetWindowTextA discarding
    // it.
    Do(e, {T("d")});
    SetWindowTextA(e, "new");
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
    // With FALSE the replacement is not recorded, so there is still nothing to undo.
    SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("z"));
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
    // With TRUE it is recorded. The undo takes out "y" and leaves the unrecorded "z" in front of
    // "new".
    SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("y"));
    SendMessageA(e, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "znew");
}

TEST_F(EditTest, ClipboardMessagesAndKeys)
{
    HWND e = MakeEdit(ES_AUTOHSCROLL, "hello world");
    // Bytes 6 to 11 are "world". Copying leaves the selection in place, so the cut that follows
    // acts on the same word.
    Select(e, 6, 11);
    SendMessageA(e, WM_COPY, 0, 0);
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "world");
    SendMessageA(e, WM_CUT, 0, 0);
    EXPECT_EQ(Text(e), "hello ");
    // An empty selection at the start makes the paste an insertion there and not a replacement.
    Select(e, 0, 0);
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), "worldhello ");
    Select(e, 0, 5);
    // Deletes the selection as one step, which EM_UNDO then brings back.
    SendMessageA(e, WM_CLEAR, 0, 0);
    EXPECT_EQ(Text(e), "hello ");
    SendMessageA(e, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "worldhello ");

    // By keys: Ctrl+Insert copies, Shift+Delete cuts, Shift+Insert pastes.
    Select(e, 0, 5);
    // End drops the selection before the paste. Without it, "world" would be replaced by itself
    // and the text would not change.
    Do(e, {K(VK_INSERT, false, true), K(VK_END), K(VK_INSERT, true)});
    EXPECT_EQ(Text(e), "worldhello world");
    Select(e, 0, 5);
    Do(e, {K(VK_DELETE, true)});
    EXPECT_EQ(Text(e), "hello world");
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "world");

    // Read-only text may be copied but not cut. A password may be neither, since copying would
    // reveal it.
    struct Guard {
        DWORD style;
        const char* text;
        bool copies;
        bool cuts;
    } guards[] = {{ES_READONLY, "fixed", true, false}, {ES_PASSWORD, "secret", false, false}};
    for (const Guard& g : guards) {
        HWND x = MakeEdit(ES_AUTOHSCROLL | g.style, g.text);
        // Start from an empty clipboard, so that matching text can come from the WM_COPY below and
        // not from earlier. It has to be open to be emptied.
        OpenClipboard(nullptr);
        EmptyClipboard();
        CloseClipboard();
        Select(x, 0, -1);
        SendMessageA(x, WM_COPY, 0, 0);
        EXPECT_EQ(quelvo::ctl::ClipboardText() == g.text, g.copies) << g.text;
        // The selection still covers the whole text, so a cut that was let through would leave the
        // field empty.
        SendMessageA(x, WM_CUT, 0, 0);
        EXPECT_EQ(Text(x) == "", g.cuts) << g.text;
        DestroyWindow(x);
    }
    HWND digits = MakeEdit(ES_NUMBER, "1");
    // Asserted, because without text on the clipboard the paste would change nothing and the check
    // would prove nothing.
    ASSERT_TRUE(quelvo::ctl::SetClipboardText(nullptr, "2x3"));
    Select(digits, 1, 1);
    SendMessageA(digits, WM_PASTE, 0, 0);
    // One character that is not a digit refuses the whole paste; the digits are not picked out to
    // give "123".
    EXPECT_EQ(Text(digits), "1");
}

// Clipboard keys arrive at the window procedure as clipboard messages, so
// a subclass sees them; the control's own handling stays behind them.
TEST_F(EditTest, ClipboardKeysBecomeMessagesToItself)
{
    // Static because a window procedure is a plain function pointer: the lambda can use these
    // without a capture, and a capture would stop it converting to WNDPROC. They outlive a single
    // case, so seen is cleared before each one.
    static std::vector<UINT> seen;
    static WNDPROC original = nullptr;
    static bool swallow = false;
    auto spy = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_COPY || msg == WM_CUT || msg == WM_PASTE || msg == WM_UNDO) {
            seen.push_back(msg);
            // Returns without calling the original procedure, so the control doesn't learn of the
            // message.
            if (swallow) return 0;
        }
        return CallWindowProcA(original, hwnd, msg, wParam, lParam);
    };
    struct Case {
        int vk;
        bool shift, ctrl;
        UINT message;
    } cases[] = {
        {'C', false, true, WM_COPY},       {'X', false, true, WM_CUT},
        {'V', false, true, WM_PASTE},      {'Z', false, true, WM_UNDO},
        {VK_INSERT, false, true, WM_COPY}, {VK_DELETE, true, false, WM_CUT},
        {VK_INSERT, true, false, WM_PASTE},
    };
    // The read-only control runs through the same keys: the message is still sent, and the refusal
    // comes when the control handles it.
    for (bool readOnly : {false, true}) {
        HWND e = MakeEdit(ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0), "abc");
        // Keep the replaced procedure, as spy hands on to it whatever it does not hold back. The
        // inner cast turns the lambda into a function pointer first.
        original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(e, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(spy))));
        // While messages are held back the text stays "abc", so the cases don't affect one
        // another.
        swallow = true;
        for (const Case& c : cases) {
            seen.clear();
            Select(e, 0, -1);
            Do(e, {K(c.vk, c.shift, c.ctrl)});
            // Must be an assertion that stops the test, since the next line reads seen[0]. One
            // message exactly also rules out a key being handled twice.
            ASSERT_EQ(seen.size(), 1u) << c.vk;
            EXPECT_EQ(seen[0], c.message) << c.vk;
            EXPECT_EQ(Text(e), "abc") << "the subclass kept it from the control";
        }
        // Now let the message through: "z" replaces the selected "a", unless the control is
        // read-only.
        swallow = false;
        ASSERT_TRUE(quelvo::ctl::SetClipboardText(nullptr, "z"));
        Select(e, 0, 1);
        Do(e, {K('V', false, true)});
        EXPECT_EQ(Text(e), readOnly ? "abc" : "zbc");
        DestroyWindow(e);
    }
}

TEST_F(EditTest, CaretIndexCountsCharactersAtTheMovedEnd)
{
    HWND e = MakeEdit(ES_AUTOHSCROLL, "a\xC3\xA9\xE2\x82\xAC" "b");
    // The index follows the second offset, even when it is the lower one: {6, 1} gives 1, the
    // character count before byte 1. {0, 3} gives 2, because "a" and the two-byte "é" lie before
    // byte 3.
    struct Case {
        int anchor, caret;  // bytes
        LRESULT index;      // characters
    } cases[] = {{0, 0, 0}, {0, 3, 2}, {6, 1, 1}, {1, 7, 4}, {0, -1, 4}};
    for (const Case& c : cases) {
        Select(e, c.anchor, c.caret);
        EXPECT_EQ(SendMessageA(e, EM_GETCARETINDEX, 0, 0), c.index) << c.anchor << "," << c.caret;
    }
}

TEST_F(EditTest, NotificationsAndColours)
{
    HWND e = MakeEdit();
    // The values returned are control ids, so this checks both that one notification came and that
    // it came from control 30.
    EXPECT_EQ(H().Commands(EN_SETFOCUS), std::vector<WORD>{30});
    H().log.clear();
    Do(e, {T("a")});
    std::vector<WORD> codes;
    // The high word of wParam is the notification code. Reading the log in order shows EN_UPDATE
    // ahead of EN_CHANGE, which counting them would not.
    for (const Seen& s : H().log)
        if (s.msg == WM_COMMAND) codes.push_back(HIWORD(s.wParam));
    EXPECT_EQ(codes, (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    // The parent was asked for the colours while the control painted.
    EXPECT_GE(H().Count(WM_CTLCOLOREDIT), 1);
    EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    SendMessageA(e, EM_SETMODIFY, FALSE, 0);
    EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    H().log.clear();
    // Text set by the program sends EN_CHANGE but does not count as a change by the user, so the
    // modify flag stays clear.
    SetWindowTextA(e, "set");
    EXPECT_EQ(H().Commands(EN_CHANGE).size(), 1u);
    EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    H().log.clear();
    SendMessageA(e, EM_SETREADONLY, TRUE, 0);
    Pump();
    // Once read-only, the control asks for its colours with the message of a static control
    // instead.
    EXPECT_GE(H().Count(WM_CTLCOLORSTATIC), 1);
    SetFocus(host_);
    EXPECT_EQ(H().Commands(EN_KILLFOCUS), std::vector<WORD>{30});

    // The answer depends on the key asked about. Plain fields leave keys to the dialog; a
    // multi-line one claims them, except Escape, and except Enter when ES_WANTRETURN is missing,
    // so the dialog can still act on those.
    struct Code {
        DWORD style;
        int vk;
        LRESULT expected;
    } dlg[] = {
        {0, 'A', DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
        {ES_MULTILINE, 'A', DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS},
        {ES_MULTILINE, VK_RETURN, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
        {ES_MULTILINE | ES_WANTRETURN, VK_RETURN, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS},
        {ES_MULTILINE, VK_ESCAPE, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
    };
    for (const Code& c : dlg) {
        HWND x = MakeChild("EDIT", "", c.style, 0, 100, 100, 40, 31);
        MSG m;
        // The key in question travels in this message, passed through lParam, with its code
        // repeated in wParam.
        m.hwnd = x;
        m.message = WM_KEYDOWN;
        m.wParam = static_cast<WPARAM>(c.vk);
        EXPECT_EQ(SendMessageA(x, WM_GETDLGCODE, m.wParam, reinterpret_cast<LPARAM>(&m)), c.expected) << c.style;
        DestroyWindow(x);
    }
}

TEST_F(EditTest, MultiLineQueriesAndKeys)
{
    // Line starts are at 0, 5 and 10, as a break counts as two bytes, and the text ends at 15. The
    // field is too low to show the four lines it holds later.
    HWND e = MakeEdit(ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, "one\r\ntwo\r\nthree", 200, 40);
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 3);
    // EM_LINELENGTH takes a character offset and not a line number: 12 lies inside "three" and
    // gives 5, while 99 is past the end and gives 0. EM_LINEINDEX answers -1 for a line that does
    // not exist.
    struct Query {
        UINT msg;
        WPARAM wParam;
        LRESULT expected;
    } queries[] = {
        {EM_LINEINDEX, 0, 0},     {EM_LINEINDEX, 1, 5},      {EM_LINEINDEX, 2, 10}, {EM_LINEINDEX, 3, -1},
        {EM_LINELENGTH, 5, 3},    {EM_LINELENGTH, 12, 5},    {EM_LINELENGTH, 99, 0}, {EM_LINEFROMCHAR, 7, 1},
        {EM_LINEFROMCHAR, 4, 0},  {EM_LINEFROMCHAR, 15, 2},
    };
    for (const Query& q : queries) EXPECT_EQ(SendMessageA(e, q.msg, q.wParam, 0), q.expected) << q.msg << " " << q.wParam;
    char line[16];
    // EM_GETLINE finds the buffer size in the buffer's first WORD. It is copied in with memcpy
    // because a char array need not be aligned for a WORD.
    WORD size = sizeof line;
    std::memcpy(line, &size, sizeof size);
    LRESULT n = SendMessageA(e, EM_GETLINE, 2, reinterpret_cast<LPARAM>(line));
    // Built from the returned length, as the message does not promise a terminating zero.
    EXPECT_EQ(std::string(line, static_cast<std::size_t>(n)), "three");
    // The line text has overwritten the size, so it has to be stored anew before the next call.
    size = 2;
    std::memcpy(line, &size, sizeof size);
    EXPECT_EQ(SendMessageA(e, EM_GETLINE, 2, reinterpret_cast<LPARAM>(line)), 2);  // cut to the buffer

    // Column 1 of the first line; Down leads to 5 + 1 = 6.
    Select(e, 1, 1);
    Do(e, {K(VK_DOWN)});
    EXPECT_EQ(Sel(e).first, 6u);  // same column on the next line
    // End goes to 8, Enter adds two bytes and "x" one more, leaving the caret at 11. The first
    // Left below goes to 10 and the second jumps over the whole break to 8.
    Do(e, {K(VK_END), K(VK_RETURN), T("x")});
    EXPECT_EQ(Text(e), "one\r\ntwo\r\nx\r\nthree");
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 4);
    Do(e, {K(VK_LEFT), K(VK_LEFT)});
    EXPECT_EQ(Sel(e).first, 8u);  // a line break is one step

    // Scrolling: the first visible line follows the caret and EM_LINESCROLL.
    Do(e, {K(VK_END, false, true)});
    // The caret is now on the last line, and the view had to scroll to show it.
    EXPECT_GT(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // More lines than there are above; the view stops at the first.
    SendMessageA(e, EM_LINESCROLL, 0, -10);
    EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
    // The range ends at the index of the last line, 3 for four lines.
    EXPECT_EQ(si.nMax, 3);
    EXPECT_EQ(si.nPos, 0);
    SendMessageA(e, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    SendMessageA(e, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(WHEEL_DELTA)), 0);
    EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // One notch down moves three lines, which here brings the last line to the top.
    SendMessageA(e, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
    SendMessageA(e, WM_VSCROLL, SB_TOP, 0);
    SendMessageA(e, WM_VSCROLL, SB_LINEDOWN, 0);

    for (int pos : {5, 7, 10, 13, 15}) {  // lines from the first visible one on
        LRESULT p = SendMessageA(e, EM_POSFROMCHAR, static_cast<WPARAM>(pos), 0);
        // At the character's left edge: a narrow one ('t') has its middle a pixel in.
        LRESULT back = SendMessageA(e, EM_CHARFROMPOS, 0, MAKELPARAM(LOWORD(p), HIWORD(p) + 2));
        EXPECT_EQ(LOWORD(back), pos) << pos;
    }
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 4, 0), 0);  // inside a line break: its line
    // An offset past the end has no position.
    EXPECT_EQ(SendMessageA(e, EM_POSFROMCHAR, 500, 0), -1);

    // EM_SCROLL answers how many lines it moved; EM_SETRECT moves the text.
    SendMessageA(e, EM_LINESCROLL, 0, -10);
    // The low word holds the lines moved, negative for upwards, and the high word TRUE. A command
    // that EM_SCROLL does not take gives plain FALSE.
    EXPECT_EQ(SendMessageA(e, EM_SCROLL, SB_LINEDOWN, 0), MAKELONG(1, TRUE));
    EXPECT_EQ(SendMessageA(e, EM_SCROLL, SB_LINEUP, 0), MAKELONG(static_cast<WORD>(-1), TRUE));
    EXPECT_EQ(SendMessageA(e, EM_SCROLL, SB_THUMBTRACK, 0), FALSE);
    RECT inset{10, 4, 150, 40};
    // Return the caret to the start before the formatting rectangle changes, so that the first
    // character can be measured against its corner.
    Select(e, 0, 0);
    SendMessageA(e, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&inset));
    RECT got{};
    SendMessageA(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_TRUE(EqualRect(&got, &inset));
    // The first character now sits at the rectangle's left and top, 10 and 4.
    LRESULT p0 = SendMessageA(e, EM_POSFROMCHAR, 0, 0);
    EXPECT_EQ(LOWORD(p0), 10);
    EXPECT_EQ(HIWORD(p0), 4);
}

TEST_F(EditTest, MultiLineTextWrapsAtTheWidth)
{
    // Without ES_AUTOHSCROLL the text wraps, and 80 pixels are too few for these words.
    HWND e = MakeEdit(ES_MULTILINE, "", 80, 200);
    std::string words = "alpha beta gamma delta epsilon zeta eta theta";
    SetWindowTextA(e, words.c_str());
    LRESULT lines = SendMessageA(e, EM_GETLINECOUNT, 0, 0);
    // Enough lines for the loop to meet several breaks, not just a last line.
    EXPECT_GT(lines, 2);
    std::string joined;
    // Wrapping adds no bytes to the text, and the blank at a break belongs to the line before it.
    // The pieces cut out by start and length must therefore join up to the original.
    for (LRESULT i = 0; i < lines; ++i) {
        LRESULT start = SendMessageA(e, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
        LRESULT len = SendMessageA(e, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        std::string line = words.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(len));
        if (i + 1 < lines) {
            EXPECT_EQ(line.back(), ' ') << line;  // broken after a blank
        }
        LRESULT first = SendMessageA(e, EM_POSFROMCHAR, static_cast<WPARAM>(start), 0);
        EXPECT_LE(static_cast<SHORT>(LOWORD(first)), 2);  // every line starts at the left
        joined += line;
    }
    EXPECT_EQ(joined, words);  // nothing lost, nothing added
    EXPECT_EQ(Text(e), words);

    // A word longer than the width is cut inside; a wider control needs fewer lines.
    SetWindowTextA(e, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
    // There is no blank to break at, yet the text still takes more than one line.
    EXPECT_GT(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 1);
    SetWindowTextA(e, words.c_str());
    // Resizing alone has to wrap the text again; it is not set a second time after the move.
    MoveWindow(e, 10, 10, 1000, 200, TRUE);
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 1);
    // With sideways scrolling nothing wraps.
    HWND wide = MakeEdit(ES_MULTILINE | ES_AUTOHSCROLL, words.c_str(), 120, 200);
    EXPECT_EQ(SendMessageA(wide, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(EditTest, MouseSelectsByClickDragAndDoubleClick)
{
    HWND e = MakeEdit(ES_AUTOHSCROLL, "alpha beta gamma", 300);
    // Turns a byte offset into a screen point on that character's left edge, moved 3 pixels down
    // to lie inside the line.
    auto at = [&](int pos) {
        LRESULT p = SendMessageA(e, EM_POSFROMCHAR, static_cast<WPARAM>(pos), 0);
        return ScreenPoint(e, LOWORD(p), HIWORD(p) + 3);
    };
    Screen().Click(at(3));
    Pump();
    // Let time pass so that the next press counts as a new click and not as the second half of a
    // double click.
    clock_.Advance(600);
    EXPECT_EQ(Sel(e), std::make_pair(3u, 3u));
    // Press at 2, drag to 8 and release: the press sets the anchor and the movement carries the
    // other end.
    Screen().ButtonDown(at(2));
    Screen().MoveMouse(at(8));
    Screen().ButtonUp(at(8));
    Pump();
    clock_.Advance(600);
    EXPECT_EQ(Sel(e), std::make_pair(2u, 8u));
    // Dragging captures the mouse so that it can leave the control; the release must give the
    // capture back.
    EXPECT_EQ(GetCapture(), nullptr);
    Screen().DoubleClick(at(8));
    Pump();
    clock_.Advance(600);
    // The word is selected without the blank after it.
    EXPECT_EQ(Sel(e), std::make_pair(6u, 10u));  // "beta"
    Screen().KeyDown(VK_SHIFT);
    // A click with Shift keeps the anchor at 6, set by the double click, and moves just the other
    // end.
    Screen().Click(at(13));
    Screen().KeyUp(VK_SHIFT);
    Pump();
    EXPECT_EQ(Sel(e), std::make_pair(6u, 13u));
    clock_.Advance(600);

    // Held past the edge of a narrow field, the selection keeps growing.
    DestroyWindow(e);
    HWND narrow = MakeEdit(ES_AUTOHSCROLL, "one two three four five six seven eight nine ten", 60);
    Select(narrow, 0, 0);
    RECT r;
    GetClientRect(narrow, &r);
    Screen().ButtonDown(ScreenPoint(narrow, 2, r.bottom / 2));
    // 20 pixels beyond the right edge, with the button still down.
    Screen().MoveMouse(ScreenPoint(narrow, r.right + 20, r.bottom / 2));
    Pump();
    // The drag may have selected something already, so the growth is measured from here.
    DWORD before = Sel(narrow).second;
    // Each advance lets the held drag take one more character. No further mouse movement is sent,
    // so the growth comes from time passing.
    Advance(60);
    Advance(60);
    Advance(60);
    EXPECT_EQ(Sel(narrow).second, before + 3);
    // The low word is a signed x, so its top bit set means a negative position.
    EXPECT_GT(SendMessageA(narrow, EM_POSFROMCHAR, 0, 0) & 0x8000, 0);  // scrolled: the start is off to the left
    Screen().ButtonUp(ScreenPoint(narrow, r.right + 20, r.bottom / 2));
    Pump();
    // Longer than the three advances above together, so a scroll still running would show.
    Advance(200);
    EXPECT_EQ(Sel(narrow).second, before + 3);  // no more after the release
}

TEST_F(EditTest, CaretFollowsAndBlinks)
{
    HWND e = MakeEdit(ES_AUTOHSCROLL, "abc");
    Select(e, 2, 2);
    Pump();
    POINT caret{};
    ASSERT_TRUE(GetCaretPos(&caret));
    // The caret must stand where the control says character 2 begins.
    LRESULT p = SendMessageA(e, EM_POSFROMCHAR, 2, 0);
    EXPECT_EQ(caret.x, LOWORD(p));
    EXPECT_EQ(caret.y, HIWORD(p));
    // The phase at this point is not fixed by the test, so it is remembered and compared: one
    // blink time inverts it and a second restores it.
    bool first = quelvo::ctl::detail::CaretDrawn();
    Advance(GetCaretBlinkTime());
    EXPECT_NE(quelvo::ctl::detail::CaretDrawn(), first);
    Advance(GetCaretBlinkTime());
    EXPECT_EQ(quelvo::ctl::detail::CaretDrawn(), first);
    // Hiding nests.
    EXPECT_TRUE(HideCaret(e));
    // Two hides need two shows: after the first ShowCaret the caret is still hidden, and it is
    // drawn again after the second.
    EXPECT_TRUE(HideCaret(e));
    EXPECT_FALSE(quelvo::ctl::detail::CaretDrawn());
    EXPECT_TRUE(ShowCaret(e));
    EXPECT_FALSE(quelvo::ctl::detail::CaretDrawn());
    EXPECT_TRUE(ShowCaret(e));
    EXPECT_TRUE(quelvo::ctl::detail::CaretDrawn());
    EXPECT_FALSE(ShowCaret(host_));  // not its caret
    SetFocus(host_);
    EXPECT_FALSE(GetCaretPos(&caret));  // destroyed with the focus
}

TEST_F(EditTest, EmptyRectangleKeepsFocusAndTyping)
{
    // With no area at all the control still has to take the focus, keys and caret movement.
    HWND e = MakeEdit(ES_AUTOHSCROLL, "", 0, 0);
    EXPECT_EQ(GetFocus(), e);
    Do(e, {T("ab"), K(VK_LEFT), T("x")});
    EXPECT_EQ(Text(e), "axb");
    EXPECT_EQ(GetFocus(), e);
    // The low word is the left margin and the high word the right one.
    SendMessageA(e, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(0, 1));
    EXPECT_EQ(SendMessageA(e, EM_GETMARGINS, 0, 0), MAKELONG(0, 1));
    // Changes what is displayed; the text read back afterwards is still the real one.
    SendMessageA(e, EM_SETPASSWORDCHAR, '#', 0);
    EXPECT_EQ(SendMessageA(e, EM_GETPASSWORDCHAR, 0, 0), '#');
    EXPECT_EQ(Text(e), "axb");
}

TEST_F(CtlEditTest, ClipboardStoresFormatsAndRefusesMisuse)
{
    EXPECT_EQ(SetClipboardData(CF_TEXT, GlobalAlloc(0, 2)), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(host_));
    // Refused even for the window that already has it open.
    EXPECT_FALSE(OpenClipboard(host_));  // already open
    EXPECT_TRUE(EmptyClipboard());
    // Emptying is what makes the window that opened the clipboard its owner.
    EXPECT_EQ(GetClipboardOwner(), host_);
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(text), "hello", 6);
    GlobalUnlock(text);
    // After a successful call the block belongs to the clipboard, and the caller must not free it.
    EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
    EXPECT_EQ(SetClipboardData(CF_TEXT, reinterpret_cast<HANDLE>(0x1234)), nullptr);  // not a memory block
    UINT custom = RegisterClipboardFormatA("Quelvo Rule");
    EXPECT_GE(custom, 0xC000u);
    // Names are compared without regard to case, so both spellings share one id.
    EXPECT_EQ(RegisterClipboardFormatA("quelvo rule"), custom);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    HGLOBAL blob = GlobalAlloc(GHND, 3);
    EXPECT_EQ(SetClipboardData(custom, blob), blob);
    HBITMAP bmp = CreateBitmap(2, 2, 1, 32, nullptr);
    EXPECT_EQ(SetClipboardData(CF_BITMAP, bmp), bmp);
    // Text, the custom format and the bitmap. The refused handle added nothing, and the DIB made
    // on demand is not counted.
    EXPECT_EQ(CountClipboardFormats(), 3);
    EXPECT_EQ(GetClipboardData(CF_TEXT), text);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    // Formats may be asked about while the clipboard is closed, unlike the data itself.
    EXPECT_TRUE(IsClipboardFormatAvailable(custom));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));  // made from the bitmap on demand
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_METAFILEPICT));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // closed
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "hello");
    // Text without a terminating zero never reads past its block.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    EXPECT_EQ(GlobalSize(text), 0u);  // freed by emptying
    // Exactly three bytes, with no room for a terminator: the block size has to end the text.
    HGLOBAL raw = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(raw), "abc", 3);
    GlobalUnlock(raw);
    SetClipboardData(CF_TEXT, raw);
    CloseClipboard();
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "abc");

    // A bitmap is offered as a DIB too, and a DIB as a bitmap.
    const std::uint32_t pixels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_BITMAP, CreateBitmap(2, 2, 1, 32, pixels));
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL dib = GetClipboardData(CF_DIB);
    ASSERT_NE(dib, nullptr);
    // Four pixels of 4 bytes each make the 16 bytes after the header.
    EXPECT_EQ(GlobalSize(dib), sizeof(BITMAPINFOHEADER) + 16);
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    EXPECT_EQ(header->biWidth, 2);
    EXPECT_EQ(header->biBitCount, 32);
    GlobalUnlock(dib);
    // Back again: a DIB alone gives a bitmap with its pixels.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, GlobalSize(dib));
    // Copy before emptying: the DIB belongs to the clipboard, and EmptyClipboard would free it.
    std::memcpy(GlobalLock(copy), GlobalLock(dib), GlobalSize(dib));
    GlobalUnlock(copy);
    GlobalUnlock(dib);
    EmptyClipboard();
    SetClipboardData(CF_DIB, copy);
    auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    std::uint32_t back[4] = {};
    EXPECT_EQ(GetBitmapBits(bitmap, sizeof back, back), static_cast<LONG>(sizeof back));
    // The top byte carries no colour and is masked off. The four pixels differ, so swapped rows or
    // channels would show.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i] & 0xFFFFFF, pixels[i]) << i;
    // A DIB whose header promises more than the block holds gives nothing.
    EmptyClipboard();
    // The header will claim 1000 x 1000 pixels of 4 bytes, 4,000,000 bytes in all, with 4 bytes
    // behind it.
    HGLOBAL bad = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 4);
    BITMAPINFOHEADER lie;
    lie.biWidth = 1000;
    lie.biHeight = 1000;
    lie.biBitCount = 32;
    std::memcpy(GlobalLock(bad), &lie, sizeof lie);
    GlobalUnlock(bad);
    SetClipboardData(CF_DIB, bad);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
    EmptyClipboard();
    CloseClipboard();

    // Writes to a string of the test, because the backend object itself is handed over to the
    // clipboard.
    struct Desktop : quelvo::ctl::ClipboardBackend {
        std::string* published;
        explicit Desktop(std::string* p) : published(p) {}
        void Published(const std::string& t) override { *published = t; }
        bool Fetch(std::string& t) override
        {
            t = "from desktop";
            return true;
        }
    };
    std::string published;
    quelvo::ctl::SetClipboardBackend(std::make_unique<Desktop>(&published));
    // Leaves the clipboard without text of its own, so the next read has to come from the backend.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "from desktop");
    ASSERT_TRUE(quelvo::ctl::SetClipboardText(host_, "mine"));
    EXPECT_EQ(published, "mine");
    // Open on behalf of no window, which is enough to make SetClipboardText fail rather than wait
    // or overwrite.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(quelvo::ctl::SetClipboardText(host_, "while open elsewhere"));
    CloseClipboard();
    // Remove the backend before published goes out of scope, as it holds a pointer to it. Emptying
    // then keeps this text from later tests.
    quelvo::ctl::SetClipboardBackend(nullptr);
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
}


// A desktop clipboard whose text the test changes behind the program's back.
class DesktopStandIn : public quelvo::ctl::ClipboardBackend {
public:
    explicit DesktopStandIn(std::string* desktop) : desktop_(desktop) {}
    void Published(const std::string& text) override { *desktop_ = text; }
    // False means the desktop has no text, and the string is left untouched.
    bool Fetch(std::string& text) override
    {
        if (desktop_->empty()) return false;
        text = *desktop_;
        return true;
    }

private:
    // Not owned: the test's string must live until the backend is removed.
    std::string* desktop_ = nullptr;
};

TEST_F(CtlEditTest, ClipboardFollowsTheDesktopOnceAnotherProgramTakesIt)
{
    std::string desktop;
    quelvo::ctl::SetClipboardBackend(std::make_unique<DesktopStandIn>(&desktop));
    ASSERT_TRUE(quelvo::ctl::SetClipboardText(host_, "ours"));
    // Setting the text hands it to the desktop at once.
    EXPECT_EQ(desktop, "ours");
    desktop = "changed by the desktop without taking it";
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "ours") << "while we own it, pastes stay in the process";

    // Hides the Step of key input within this test. taken says whether the program is told of the
    // change; the second step leaves it out, as the clipboard is already someone else's and must
    // be fetched on each read.
    struct Step {
        const char* what;
        std::string desktopText;
        bool taken;
        std::string expected;
    };
    const Step steps[] = {
        {"another program takes it", "theirs", true, "theirs"},
        {"and changes it again: fetched text is asked for anew", "theirs again", false, "theirs again"},
        {"and empties it", "", true, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        desktop = s.desktopText;
        if (s.taken) quelvo::ctl::ClipboardTakenElsewhere();
        EXPECT_EQ(quelvo::ctl::ClipboardText(), s.expected);
        // The offered format follows the desktop as well: with the desktop empty, CF_TEXT is no
        // longer available.
        EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT) != FALSE, !s.expected.empty());
    }

    // Taken while open: the handles stay good until the clipboard closes.
    ASSERT_TRUE(quelvo::ctl::SetClipboardText(host_, "mine"));
    ASSERT_TRUE(OpenClipboard(host_));
    HANDLE held = GetClipboardData(CF_TEXT);
    ASSERT_NE(held, nullptr);
    desktop = "later";
    // The loss is noted but put off: the handle and the owner stay as they are until
    // CloseClipboard, after which reads go to the desktop.
    quelvo::ctl::ClipboardTakenElsewhere();
    EXPECT_EQ(GetClipboardData(CF_TEXT), held);
    EXPECT_EQ(GetClipboardOwner(), host_);
    CloseClipboard();
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "later");

    // Taken while open, then filled again by the opener: ours stays.
    ASSERT_TRUE(OpenClipboard(host_));
    quelvo::ctl::ClipboardTakenElsewhere();
    // Emptying after the loss takes the clipboard over again, so closing must not hand it away.
    EmptyClipboard();
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(text), "new", 4);
    GlobalUnlock(text);
    SetClipboardData(CF_TEXT, text);
    CloseClipboard();
    // Were the earlier loss still pending, the read below would return this text instead of "new".
    desktop = "elsewhere";
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "new");

    // The backend points at desktop, so it has to go before that string does.
    quelvo::ctl::SetClipboardBackend(nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

}  // namespace
}  // namespace ctltest
