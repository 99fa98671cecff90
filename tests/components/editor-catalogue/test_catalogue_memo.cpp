// The memo editor: its one-line display text, insertions under the
// maximum length, the line breaks a replacement brings, Enter and Tab
// stand-alone and in a cell, values set in code, the clipboard of a
// read-only memo, and its lines and scroll bar as a user sees them.
#include "tests/components/editors/editor_form_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "components/editor-catalogue/cxMemo.h"
#include "components/editors/cxEditInplaceList.h"
#include "platform/controls/ctldefs.h"
#include "platform/controls/winctl.h"
#include "platform/windows/winuser.h"

using namespace hostlib;
using quelvo::gfx::test::Distinct;

namespace {

// Each test makes its own memos on the form that the base fixture supplies. The helpers pump
// messages after each step, so a check sees the state after the queued work has run.
struct MemoTest : editortest::EditorFormTest {
    TcxMemo* NewMemo(const std::string& text = {}, int height = 89)
    {
        ++count;
        // The count has already been raised, so the first memo lands at left 200 and the second at
        // 10. With a width of 185 the two do not overlap, but a third would cover the first unless
        // that was freed.
        auto* memo = Add<TcxMemo>(form, "Memo" + std::to_string(count), 10 + 190 * (count % 2), 10, 185, height);
        memo->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
        memo->Style()->Font()->SetHeight(-16);
        memo->Style()->LookAndFeel()->SetKind(lfStandard);
        // An empty text leaves the memo's initial value alone instead of setting an empty string.
        if (!text.empty()) memo->SetEditValue(Variant(text));
        Pump();
        return memo;
    }
    void Focus(TWinControl* c)
    {
        c->SetFocus();
        Pump();
    }
    // The messages in these tests go to the inner memo's window, not to the outer control's. Ask
    // for the handle at each use rather than keeping it, since other scroll bars make the windows
    // anew.
    HWND Inner(TcxCustomMemo* memo) { return memo->InnerMemo()->Handle(); }

    int count = 0;
};

TEST_F(MemoTest, StartsAt185By89ShowsTheFirstLineAsDisplayTextAndIsRegistered)
{
    TcxMemo* memo = NewMemo();
    EXPECT_EQ(memo->Width(), 185);
    EXPECT_FALSE(memo->Properties()->AutoSelect());
    // The qualified name picks the base class's Alignment, whose vertical part is checked here.
    EXPECT_EQ(memo->Properties()->TcxCustomEditProperties::Alignment()->Vert(), taTopJustify);
    TcxMemoProperties* p = memo->Properties();
    // At 300 characters it is longer than the display text may get. The shown text ends at the
    // first line break or after 250 characters, whichever comes first, so the 249 y's below end at
    // their break and not at the limit.
    const std::string longLine(300, 'x');
    struct Case {
        std::string value, shown;
    } cases[] = {
        {"one\r\ntwo\r\nthree", "one"},
        {"one\ntwo", "one"},
        {longLine, std::string(250, 'x')},
        {longLine + "\r\nsecond", std::string(250, 'x')},
        {std::string(249, 'y') + "\r\n", std::string(249, 'y')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p->GetDisplayText(Variant(c.value)), c.shown);
        // With true as its second argument the same call neither cuts at 250 nor stops at a line
        // break.
        EXPECT_EQ(p->GetDisplayText(Variant(c.value), true), c.value) << "the full text is whole";
    }
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    TClass kind = kinds->FindByClassName("TcxMemoProperties");
    // The test must stop here on null, because the next two calls look the class up with this
    // value.
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kinds->GetDescriptionByClass(kind), "Memo");
    EXPECT_EQ(kinds->GetHintByClass(kind), "Represents an edit control that allows editing memo data");
}

// The room is the maximum less the characters that stay. In the third case 10 characters with 3
// selected leave 7, so 3 of the 5 pasted ones get in, at the selection's place; in the last case
// there is no room and the text stays as it was.
TEST_F(MemoTest, APastedTextIsCutToTheRoomTheMaximumLengthLeaves)
{
    struct Case {
        const char* text;
        int selStart, selLength;
        const char* pasted;
        const char* result;
    } cases[] = {
        {"abcdefgh", 8, 0, "1234", "abcdefgh12"},
        {"abcdefgh", 0, 0, "1234", "12abcdefgh"},
        {"abcdefghij", 2, 3, "12345", "ab123fghij"},  // the selection's room counts
        {"abcdefghij", 10, 0, "1", "abcdefghij"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        TcxMemo* memo = NewMemo(c.text);
        memo->Properties()->SetMaxLength(10);
        Focus(memo);
        // Set after the focus, so that entering the memo cannot change the selection the paste is
        // to replace.
        memo->SetSelection(c.selStart, c.selLength);
        quelvo::ctl::SetClipboardText(nullptr, c.pasted);
        // The paste goes straight to the inner window, so the cut has to work there and cannot
        // depend on a shortcut key seen by the outer control.
        SendMessageA(Inner(memo), WM_PASTE, 0, 0);
        Pump();
        EXPECT_EQ(memo->Text(), c.result);
        EXPECT_LE(static_cast<int>(memo->Text().size()), 10);
        memo->Free();
    }
}

// A lone line feed, a lone carriage return and the usual pair each become one CR LF. The reversed
// pair LF CR is two breaks, so "a\n\rb" gets an empty line between its letters.
TEST_F(MemoTest, AReplacementBringsItsLineBreaksAsTheMemosOwn)
{
    struct Case {
        const char* inserted;
        const char* text;
    } cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"},
        {"\n", "\r\n"},
    };
    TcxMemo* memo = NewMemo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptying the memo first makes each insertion the whole text, with nothing left from the
        // case before.
        memo->SetEditValue(Variant(std::string()));
        // SendMessageA returns once the window has handled the message, so text and value can be
        // compared without a pump.
        SendMessageA(Inner(memo), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(c.inserted));
        EXPECT_EQ(memo->Text(), c.text);
        EXPECT_EQ(VarToStr(memo->EditValue()), c.text) << "the value follows";
    }
}

// An unwanted Enter is dropped and the focus stays, while an unwanted Tab leaves the text alone
// and moves the focus away.
TEST_F(MemoTest, EnterAndTabAreTypedAsTheMemoWants)
{
    struct Case {
        bool wantReturns, wantTabs;
        int key;
        const char* text;
        bool keepsFocus;
    } cases[] = {
        {true, false, VK_RETURN, "ab\r\n", true},
        {false, false, VK_RETURN, "ab", true},
        {true, true, VK_TAB, "ab\t", true},
        {true, false, VK_TAB, "ab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TcxMemo* memo = NewMemo("ab");
        // Gives Tab another control to go to. Without it the last case could not show the focus
        // leaving.
        TcxMemo* next = NewMemo();
        memo->Properties()->SetWantReturns(c.wantReturns);
        memo->Properties()->SetWantTabs(c.wantTabs);
        Focus(memo);
        // The caret goes behind "ab", so a typed character comes last in the expected text.
        memo->SetSelection(2, 0);
        Key(c.key);
        EXPECT_EQ(memo->Text(), c.text);
        EXPECT_EQ(memo->Focused(), c.keepsFocus);
        memo->Free();
        next->Free();
    }
}

// The expectations are the same for both values of WantReturns: of Enter and Ctrl+Enter, one adds
// a single line break and the other reaches the key handler. The checks do not tell which key did
// which.
TEST_F(MemoTest, InACellEnterAndCtrlEnterSplitBetweenALineBreakAndTheCell)
{
    for (const bool wantReturns : {true, false}) {
        SCOPED_TRACE(wantReturns);
        ObjectPtr<TcxInplaceEditList> list = MakeObject<TcxInplaceEditList>();
        ObjectPtr<TcxMemoProperties> column = MakeObject<TcxMemoProperties>(nullptr);
        column->SetWantReturns(wantReturns);
        // The cast is unchecked. It relies on the list answering memo properties with a memo
        // editor.
        auto* memo = static_cast<TcxCustomMemo*>(list->GetEdit(column.get()));
        ASSERT_TRUE(memo->IsInplace());
        // The test plays the container's part: it gives the editor a parent, a place and a value
        // before it activates it.
        memo->SetParent(form);
        memo->SetBoundsRect(RECT{10, 150, 190, 200});
        std::vector<WORD> toCell;
        memo->OnAfterKeyDown = TcxEditKeyEvent::FromFunction([&](TObject*, WORD& key, TShiftState) {
            // Ctrl+Enter also brings a key-down for Ctrl itself. Left in, it would stand in the
            // list beside the one Return that is expected.
            if (key != VK_CONTROL) toCell.push_back(key);
        });
        memo->SetEditValue(Variant(std::string("ab")));
        // Starts null and is handed to Activate; the test deletes it at the end, which does no
        // harm if it is still null.
        TcxCustomEditData* data = nullptr;
        memo->Activate(data);
        Pump();
        memo->SetSelection(2, 0);
        Key(VK_RETURN);
        KeyWith(VK_CONTROL, VK_RETURN);
        EXPECT_EQ(memo->Text(), "ab\r\n") << "one of the two is a line break";
        EXPECT_EQ(toCell, std::vector<WORD>{VK_RETURN}) << "the other is the cell's";
        delete data;
    }
}

// The counters go from 1 change and 0 value changes after the first text to 2 and 1 after "three".
// Typing then brings the changes to 3; the value changes are not checked again.
TEST_F(MemoTest, AValueSetInCodeRaisesOnChangeButNotOnEditValueChanged)
{
    TcxMemo* memo = NewMemo();
    int changes = 0, valueChanges = 0;
    memo->Properties()->OnChange = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
    memo->Properties()->OnEditValueChanged = TNotifyEvent::FromFunction([&](TObject*) { ++valueChanges; });
    // This goes through the inner edit and not the memo's own SetEditValue. That path is what
    // keeps OnEditValueChanged silent here.
    memo->InnerEdit()->SetEditValue(Variant(std::string("one\r\ntwo")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(valueChanges, 0);
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(memo->Lines()->Strings(1), "two");
    memo->InnerEdit()->SetEditValue(Variant(std::string("one\r\ntwo")));
    EXPECT_EQ(changes, 1) << "the same text changes nothing";
    // A new edit value tells of itself once, not again for its text.
    memo->SetEditValue(Variant(std::string("three")));
    EXPECT_EQ(valueChanges, 1);
    EXPECT_EQ(changes, 2);

    // The user's typing is an edit of the value.
    Focus(memo);
    // With the caret at the start and nothing selected, the typed "x" goes before "three" instead
    // of replacing it.
    memo->SetSelection(0, 0);
    Screen().TypeText("x");
    Pump();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(memo->Text(), "xthree");
}

TEST_F(MemoTest, CutOnAReadOnlyMemoCopiesAndTheCaretMovesByLines)
{
    TcxMemo* memo = NewMemo("first\r\nsecond\r\nthird");
    memo->Properties()->SetReadOnly(true);
    Focus(memo);
    // "first" and its CR LF take offsets 0 to 6, so offset 7 with length 6 selects exactly
    // "second".
    memo->SetSelection(7, 6);
    // A known old content shows that the cut really wrote to the clipboard.
    quelvo::ctl::SetClipboardText(nullptr, "old");
    SendMessageA(Inner(memo), WM_CUT, 0, 0);
    Pump();
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "second");
    EXPECT_EQ(memo->Text(), "first\r\nsecond\r\nthird");

    // Column and line both count from 0, so this is the place after "sec" in the second line.
    memo->SetCaretPos(POINT{3, 1});
    EXPECT_EQ(memo->CaretPos().x, 3);
    EXPECT_EQ(memo->CaretPos().y, 1);
    Key(VK_DOWN);
    EXPECT_EQ(memo->CaretPos().y, 2) << "Down moves a line, as in any memo";
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(memo->CaretPos().y, 0);
    memo->SetCaretPos(POINT{99, 9});
    EXPECT_EQ(memo->CaretPos().x, 5) << "kept within the last line";
    EXPECT_EQ(memo->CaretPos().y, 2);
}

TEST_F(MemoTest, LinesShowOneBelowTheOtherAndAVerticalBarAppearsForMore)
{
    TcxMemo* memo = NewMemo("A\r\nB\r\nC");
    // Pure white and black let the ink search compare pixels exactly.
    memo->Style()->SetColor(clWhite);
    memo->Style()->SetTextColor(clBlack);
    TcxMemo* other = NewMemo();
    Focus(other);
    // Unfocused the view paints the lines: ink in three bands 16 pixels apart.
    auto inkRows = [&](TWinControl* c, int fromX, int toX) {
        std::vector<int> rows;
        for (int y = 0; y < c->Height(); ++y)
            for (int x = fromX; x < toX; ++x)
                if (Screen().ClientPixel(c->Handle(), x, y) == Rgb(RGB(0, 0, 0))) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    };
    // Reduces each run of adjoining rows to its first: 5, 6, 7, 21, 22 become 5 and 21. It counts
    // lines properly only if no glyph has an empty row inside, which holds for A, B and C.
    auto bands = [](const std::vector<int>& rows) {
        std::vector<int> starts;
        for (size_t i = 0; i < rows.size(); ++i)
            if (i == 0 || rows[i] != rows[i - 1] + 1) starts.push_back(rows[i]);
        return starts;
    };
    const std::vector<int> painted = bands(inkRows(memo, 2, 20));
    // Must stop the test, because the next lines index three bands.
    ASSERT_EQ(painted.size(), 3u);
    EXPECT_EQ(painted[1] - painted[0], 16);
    EXPECT_EQ(painted[2] - painted[1], 16);
    Focus(memo);
    const std::vector<int> edited = bands(inkRows(memo, 2, 20));
    ASSERT_EQ(edited.size(), 3u) << "the focused memo shows the same lines";
    // Painted by the view or shown by the focused editor, the lines may differ by one pixel at
    // most, so the text does not jump on entry.
    for (size_t i = 0; i < 3; ++i) EXPECT_LE(std::abs(edited[i] - painted[i]), 1) << i;

    // Ten lines in a memo five high: the vertical bar of the editor shows.
    memo->Properties()->SetScrollBars(ssVertical);
    memo->SetEditValue(Variant(std::string("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10")));
    Pump();
    ASSERT_NE(memo->VScrollBar(), nullptr);
    EXPECT_TRUE(memo->VScrollBar()->Visible());
    TWinControl* bar = memo->VScrollBar();
    EXPECT_GT(bar->Left(), memo->Width() / 2);
    EXPECT_GT(bar->Height(), 40);
    // The bar is drawn, even by the painter of no registered look and
    // feel: a face with arrow buttons, not a black block.
    const int barPixels = bar->Width() * bar->Height();
    int face = 0, black = 0;
    for (int y = 0; y < bar->Height(); ++y)
        for (int x = 0; x < bar->Width(); ++x) {
            // The bar's Left and Top are added because the pixels are read in the memo's client
            // coordinates.
            const std::uint32_t px = Screen().ClientPixel(memo->Handle(), bar->Left() + x, bar->Top() + y);
            face += px == Rgb(GetSysColor(COLOR_BTNFACE));
            black += px == 0;
        }
    EXPECT_LT(black, barPixels / 10);
    EXPECT_GT(face, barPixels / 10);
    // Its lower arrow scrolls the lines by one.
    ClickAt(bar, bar->Width() / 2, bar->Height() - 3);
    // Lines count from 0, so 1 means that the second line is now on top. The editor and the bar
    // must both have moved.
    EXPECT_EQ(SendMessageA(Inner(memo), EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    EXPECT_EQ(memo->VScrollBar()->Position(), 1);

    // Both bars: painted without word breaking.
    memo->Properties()->SetScrollBars(ssBoth);
    // View data is created afresh after each change of the scroll bars, and its flags are read
    // from that new object. With a horizontal bar a long line can be scrolled to, so it is not
    // wrapped.
    ObjectPtr<TcxCustomEditViewData> data(memo->Properties()->CreateViewData(memo->Style(), true));
    EXPECT_EQ(static_cast<TcxCustomMemoViewData*>(data.get())->GetDrawTextFlags() & cxWordBreak, 0u);
    memo->Properties()->SetScrollBars(ssVertical);
    ObjectPtr<TcxCustomEditViewData> wrapping(memo->Properties()->CreateViewData(memo->Style(), true));
    EXPECT_NE(static_cast<TcxCustomMemoViewData*>(wrapping.get())->GetDrawTextFlags() & cxWordBreak, 0u);
}

}  // namespace

// Other scroll bars make the memo's windows anew while the user types in
// it: the focus stays in the memo, and what they type goes on into it.
TEST_F(MemoTest, NewScrollBarsKeepTheFocusInTheMemo)
{
    TcxMemo* memo = NewMemo("one");
    Focus(memo);
    // Each style differs from the one before it, so the later passes are real changes too.
    for (const TScrollStyle bars : {ssVertical, ssBoth, ssNone}) {
        SCOPED_TRACE(static_cast<int>(bars));
        memo->Properties()->SetScrollBars(bars);
        Pump();
        // The handle is asked for after the change, so the focus must be on the inner window as it
        // is now.
        EXPECT_EQ(GetFocus(), Inner(memo));
        EXPECT_TRUE(memo->Focused());
        memo->SetEditValue(Variant(std::string()));
        // A virtual key code, not a character: pressed without Shift it types a small x.
        Key('X');
        Pump();
        EXPECT_EQ(memo->Text(), "x");
    }
}

// Other scroll bars make the memo's windows anew: the focused inner memo's
// window goes first, and the memo's OnExit handler frees the memo. Nothing
// of the change runs on after it.
TEST_F(MemoTest, NewScrollBarsStopWhereTheExitHandlerFreedTheMemo)
{
    TcxMemo* memo = NewMemo("one");
    Focus(memo);
    // The token is copied into the handler and outlives the memo, so it can still be read after
    // the memo is gone.
    const auto alive = memo->AliveToken();
    int runs = 0;
    memo->OnExit = TNotifyEvent::FromFunction([&runs, alive, memo](TObject*) {
        // Every exit is counted but only the first one frees, so a second OnExit would show up as
        // runs being 2 and not as a double free.
        if (runs++ == 0 && *alive) memo->Free();
    });
    memo->Properties()->SetScrollBars(ssBoth);
    Pump();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(*alive);
}
