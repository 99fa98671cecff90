// The text editor as a user drives it on the headless display: typing and
// the value round trip, completion from the lookup items, the list styles,
// clipboard and selection editing under the maximum length, the inner
// edit's handling of keys and clipboard messages, the text messages, and
// where the text shows unfocused and focused.
#include "components/cxLibrary.h"
#include "tests/components/editors/editor_form_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "components/editors/cxEditInplaceList.h"
#include "components/editors/cxTextEdit.h"
#include "platform/controls/winctl.h"
#include "platform/hostlib/core/exceptions.h"

using namespace hostlib;
using namespace visualtest;
using quelvo::gfx::test::Distinct;

namespace {

// Properties of the list styles the drop-down kinds use.
class StyledTextProperties : public TcxTextEditProperties {
public:
    // Returns the run-time class, linked to its parent under a name that differs from the C++ one.
    // ClassType below answers with the same object, so an instance reports this class and not the
    // one it derives from.
    static TClass StaticClass()
    {
        return DefineClass<StyledTextProperties, TcxTextEditProperties>("TestStyledTextEditProperties");
    }
    TClass ClassType() const override { return StaticClass(); }
    // Hands out the public field below, so a test picks the list style by plain assignment. The
    // assignment tells the editor nothing, which is why tests that change the style call
    // PropertiesChanged afterwards.
    TcxEditEditingStyle GetEditingStyle() override { return style; }
    TcxEditEditingStyle style = esEdit;
};

// Pairs the editor with StyledTextProperties by overriding GetPropertiesClass, and makes
// CanChangeSelText public so that a test can ask for its result directly.
class StyledTextEdit : public TcxTextEdit {
public:
    static TClass StaticClass() { return DefineClass<StyledTextEdit, TcxTextEdit>("TestStyledTextEdit"); }
    TClass ClassType() const override { return StaticClass(); }
    TClass GetPropertiesClass() const override { return StyledTextProperties::StaticClass(); }
    // The cast is unchecked. It holds because GetPropertiesClass above names StyledTextProperties;
    // a subclass that names another properties class must not be used through this method.
    StyledTextProperties* Styled() const { return static_cast<StyledTextProperties*>(Properties()); }
    using TcxCustomTextEdit::CanChangeSelText;
};

// An editor with a background of its own that is also a container's inner
// control: its view info says both.
class BackedInnerTextEdit : public StyledTextEdit, public IcxContainerInnerControl {
public:
    static TClass StaticClass() { return DefineClass<BackedInnerTextEdit, StyledTextEdit>("TestBackedInnerTextEdit"); }
    TClass ClassType() const override { return StaticClass(); }
    bool HasBackground() override { return true; }
    // The editor is its own inner control here, and with no container around it the container
    // query below answers null.
    TWinControl* GetControl() override { return this; }
    TcxContainer* GetControlContainer() override { return nullptr; }
};

// A kind whose keys and wheel step through its items, as the list kinds do.
class SteppingTextEdit : public StyledTextEdit {
public:
    static TClass StaticClass() { return DefineClass<SteppingTextEdit, StyledTextEdit>("TestSteppingTextEdit"); }
    TClass ClassType() const override { return StaticClass(); }

protected:
    // The cause is ignored: keys and the wheel both get permission to step.
    bool GetScrollLookupDataList(TcxEditScrollCause) override { return true; }
};

// Fixture with the shared steps: NewEdit places an editor on the form, Focus and Type drive it
// through the window system, and Ink reads back the pixels it painted. Focus and Type pump the
// messages, so a test can check the result on the next line.
struct TextEditTest : editortest::EditorFormTest {
    void SetUp() override
    {
        EditorFormTest::SetUp();
    }
    // Builds an editor of the given class with fixed geometry and font, so that tests which look
    // at pixels compare like with like. The running count gives each one a name and a row of its
    // own: the first is "Edit1" at y = 50, the second "Edit2" at y = 90, and with a height of 24
    // they do not overlap.
    template <class Edit = StyledTextEdit>
    Edit* NewEdit(const std::string& text = {}, TAlignment horz = taLeftJustify)
    {
        ++count;
        auto* edit = Add<Edit>(form, "Edit" + std::to_string(count), 10, 10 + 40 * count, 150, 24);
        edit->Style()->Font()->SetName(quelvo::gfx::kFixedTestFace);
        edit->Style()->Font()->SetHeight(-16);
        edit->Style()->LookAndFeel()->SetKind(lfStandard);
        edit->Properties()->Alignment()->SetHorz(horz);
        // The bounds are given a second time because font, look and alignment were set in between,
        // and the tests want the 150 by 24 rectangle whatever those settings did to the size.
        edit->SetBounds(10, 10 + 40 * count, 150, 24);
        // With no text the value is not assigned at all, so the editor keeps the one it was
        // created with.
        if (!text.empty())
            edit->SetEditValue(Variant(text));
        Pump();
        return edit;
    }
    TcxCustomInnerTextEdit* Inner(TcxCustomTextEdit* edit)
    {
        // Another unchecked cast: it needs an editor whose inner control is a
        // TcxCustomInnerTextEdit. Tests use the result to reach the inner window's own handle and
        // bounds.
        return static_cast<TcxCustomInnerTextEdit*>(edit->InnerEdit()->GetControl());
    }
    void Focus(TcxCustomTextEdit* edit)
    {
        edit->SetFocus();
        Pump();
    }
    void Type(const std::string& text)
    {
        // The text goes to the screen and not to a given editor, so whichever window has the focus
        // receives it. Call Focus first.
        Screen().TypeText(text);
        Pump();
    }
    void Items(TcxCustomTextEdit* edit, std::initializer_list<const char*> items)
    {
        // The items keep the order given, and the first one gets index 0, which is what the
        // ItemIndex checks count on.
        for (const char* item : items)
            edit->Properties()->LookupItems()->Add(item);
    }
    // Columns and rows of the editor's window that show the colour.
    RECT Ink(TWinControl* control, COLORREF colour)
    {
        const std::uint32_t rgb = Rgb(colour);
        // Stays at -1 on all sides when no pixel matches, so a caller can test left >= 0 before
        // trusting the rest. Otherwise right and bottom are the last matching column and row, not
        // one past them as is usual for a RECT. Matching pixels at (4,7) and (9,12) give {4, 7, 9,
        // 12}.
        RECT r{-1, -1, -1, -1};
        for (int y = 0; y < control->Height(); ++y)
            for (int x = 0; x < control->Width(); ++x) {
                if (Screen().ClientPixel(control->Handle(), x, y) != rgb)
                    continue;
                r.left = r.left < 0 ? x : std::min<int>(r.left, x);
                // Rows are scanned from the top down, so the first match fixes top and the latest
                // match is the lowest row so far. Columns start again in each row, so left and
                // right need a minimum and a maximum.
                r.top = r.top < 0 ? y : r.top;
                r.right = std::max<int>(r.right, x);
                r.bottom = y;
            }
        return r;
    }

    int count = 0;
};

TEST_F(TextEditTest, APlainEditorStartsAt121By21AndIsRegistered)
{
    // Created with neither owner nor parent, so the size checked below is the one the constructor
    // sets, and ObjectPtr is what frees the editor.
    ObjectPtr<TcxTextEdit> edit(CreateObject<TcxTextEdit>(static_cast<TComponent*>(nullptr)));
    EXPECT_EQ(edit->Width(), 121);
    EXPECT_EQ(edit->Height(), 21);
    EXPECT_TRUE(edit->BeepOnEnter());
    EXPECT_NE(edit->LookupData(), nullptr) << "every text editor completes from its items";
    // The kinds are registered by their properties class, not by the editor class, so the lookup
    // uses the properties' name.
    TcxRegisteredClasses* kinds = GetRegisteredEditProperties();
    TClass kind = kinds->FindByClassName("TcxTextEditProperties");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kinds->GetDescriptionByClass(kind), "TextEdit");
    EXPECT_EQ(kinds->GetHintByClass(kind), "Represents a single line text editor");
}

TEST_F(TextEditTest, TypedTextBecomesTheValueOnLeaving)
{
    StyledTextEdit* edit = NewEdit("start");
    // Exists to take the focus away later: leaving the first editor is what validates its text.
    StyledTextEdit* other = NewEdit();
    std::vector<std::string> changes;
    // Reads the value inside the handler, so the list shows what the editor already held when the
    // event fired, and an extra event would show up as an extra entry.
    edit->Properties()->OnEditValueChanged =
        TNotifyEvent::FromFunction([&](TObject*) { changes.push_back(VarToStr(edit->EditValue())); });
    Focus(edit);
    EXPECT_EQ(edit->SelText(), "start") << "entering selects the text";
    // End drops the selection made on entering. Without it the typed "ed" would replace "start"
    // and not extend it.
    Key(VK_END);
    Type("ed");
    EXPECT_EQ(edit->Text(), "started");
    EXPECT_TRUE(edit->ModifiedAfterEnter());
    EXPECT_EQ(VarToStr(edit->EditValue()), "start") << "the value waits for validation";
    Focus(other);
    EXPECT_EQ(VarToStr(edit->EditValue()), "started");
    EXPECT_EQ(changes, std::vector<std::string>{"started"});
    // A value set by code shows at once and leaves the editor unmodified, in contrast to typed
    // text.
    edit->SetEditValue(Variant(std::string("again")));
    EXPECT_EQ(edit->Text(), "again");
    EXPECT_FALSE(edit->Modified());
}

TEST_F(TextEditTest, TypingCompletesFromTheItems)
{
    StyledTextEdit* edit = NewEdit();
    Items(edit, {"apple", "apricot"});
    Focus(edit);
    // Each typed letter replaces the completed, selected tail. "a" finds "apple" with "pple"
    // selected (1, 4); "p" makes "ap", still "apple" (2, 3); "r" makes "apr", which moves on to
    // "apricot" (3, 4); "x" makes "aprx", which no item starts with, so nothing is added and
    // nothing is selected.
    struct Step {
        const char* typed;
        const char* text;
        int selStart, selLength;
    } steps[] = {{"a", "apple", 1, 4}, {"p", "apple", 2, 3}, {"r", "apricot", 3, 4}, {"x", "aprx", 4, 0}};
    for (const Step& s : steps) {
        Type(s.typed);
        EXPECT_EQ(edit->Text(), s.text) << s.typed;
        EXPECT_EQ(edit->SelStart(), s.selStart) << s.typed;
        EXPECT_EQ(edit->SelLength(), s.selLength) << s.typed;
    }
    EXPECT_EQ(edit->ItemIndex(), -1) << "a text no item starts with leaves the items";
    // Empties the editor so that the next text is typed from the start. After "apr" the typed part
    // is three characters; Backspace takes it to "ap", and the first item that starts so is
    // "apple", with "ple" selected.
    edit->SetEditValue(Variant(std::string()));
    Type("apr");
    Key(VK_BACK);
    EXPECT_EQ(edit->Text(), "apple") << "Backspace shortens the typed part and completes again";
    EXPECT_EQ(edit->SelStart(), 2);
    EXPECT_EQ(edit->SelLength(), 3);
}

// Going while focused, the editor still hears it lost the focus.
TEST_F(TextEditTest, AFocusedEditorCompletingATextCanGo)
{
    StyledTextEdit* edit = NewEdit();
    Items(edit, {"apple"});
    Focus(edit);
    Type("a");
    // Confirms that a completion is really in progress; otherwise the test would free an ordinary
    // focused editor and prove nothing.
    ASSERT_TRUE(edit->FindSelection());
    // Frees the editor directly while it has the focus, then pumps, so messages still on their way
    // are handled after it is gone.
    edit->Free();
    Pump();
    EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(TextEditTest, AFixedListIgnoresACharacterThatStartsNoItem)
{
    StyledTextEdit* edit = NewEdit();
    edit->Styled()->style = esFixedList;
    Items(edit, {"apple", "banana"});
    // The style was written straight into the field and the items were added after creation, so
    // the editor is told by hand to take both up before it gets the focus.
    edit->PropertiesChanged(edit->Properties());
    Focus(edit);
    Type("b");
    EXPECT_EQ(edit->Text(), "banana");
    EXPECT_EQ(edit->ItemIndex(), 1);
    // No item starts with "bx", so the character is dropped. In the plain style of the test above,
    // such a character would have stayed in the text.
    Type("x");
    EXPECT_EQ(edit->Text(), "banana") << "the text does not change";
    EXPECT_EQ(edit->ItemIndex(), 1) << "nor does the item";
}

// The X11 layer hands a typed character to the focused window as its UTF-8
// bytes, one character message each.
TEST_F(TextEditTest, TypedNonAsciiCharactersCompleteAsWholeCharacters)
{
    // Positions count characters, not bytes: the first row types two bytes, yet the caret stands
    // at 1 and the three letters "lan" are selected. The item index is compared only for the list
    // styles, and the selection only for styles other than the fixed list, so the numbers in the
    // other rows' columns have no effect.
    struct Case {
        TcxEditEditingStyle style;
        const char* typed;
        const char* text;
        int selStart, selLength, itemIndex;
    } cases[] = {
        {esEdit, "\xC3\xA9", "\xC3\xA9lan", 1, 3, 0},
        {esEdit, "\xD0\x96", "\xD0\x96\xD1\x83\xD0\xBA", 1, 2, 1},
        {esEdit, "\xC3\xBC", "\xC3\xBC", 1, 0, -1},  // starts no item: typed as it is
        {esEditList, "\xD0\x96", "\xD0\x96\xD1\x83\xD0\xBA", 1, 2, 1},
        {esFixedList, "\xD0\x96", "\xD0\x96\xD1\x83\xD0\xBA", 0, 0, 1},
        {esFixedList, "\xC3\xA9", "\xC3\xA9lan", 0, 0, 0},
        {esFixedList, "\xE2\x82\xAC", "", 0, 0, -1},  // a euro sign starts no item
    };
    for (const Case& c : cases) {
        StyledTextEdit* edit = NewEdit();
        edit->Styled()->style = c.style;
        Items(edit, {"\xC3\xA9lan", "\xD0\x96\xD1\x83\xD0\xBA"});
        edit->PropertiesChanged(edit->Properties());
        Focus(edit);
        // The loop variable is unsigned so that a byte above 0x7F is posted as a positive number:
        // 0xC3 arrives as 195 and is not sign-extended. All bytes of the character are queued
        // before the pump, so the editor has to join them from separate messages.
        for (unsigned char byte : std::string(c.typed))
            PostMessageA(GetFocus(), WM_CHAR, byte, 1);
        Pump();
        EXPECT_EQ(edit->Text(), c.text) << c.style << " " << c.typed;
        if (c.style != esEdit) {
            EXPECT_EQ(edit->ItemIndex(), c.itemIndex) << c.style << " " << c.typed;
        }
        // Text and item are all that is checked for the fixed list.
        if (c.style == esFixedList)
            continue;
        EXPECT_EQ(edit->SelStart(), c.selStart) << c.style << " " << c.typed;
        EXPECT_EQ(edit->SelLength(), c.selLength) << c.style << " " << c.typed;
    }
}

TEST_F(TextEditTest, TestingModeRefreshesTheEditorOnAChange)
{
    // Counts the calls and passes each one on to the base, so the editor still refreshes as usual
    // while the test watches.
    class CountingEdit : public StyledTextEdit {
    public:
        static TClass StaticClass() { return DefineClass<CountingEdit, StyledTextEdit>("TestCountingTextEdit"); }
        TClass ClassType() const override { return StaticClass(); }
        bool RefreshContainer(POINT p, TcxMouseButton button, TShiftState shift, bool isMouseEvent) override
        {
            ++refreshes;
            return StyledTextEdit::RefreshContainer(p, button, shift, isMouseEvent);
        }
        int refreshes = 0;
    };
    auto* edit = NewEdit<CountingEdit>();
    EXPECT_FALSE(edit->Testing());
    // Creating and showing the editor may have refreshed it already, so the test compares with
    // this count and not with zero.
    const int before = edit->refreshes;
    edit->SetTesting(true);
    EXPECT_TRUE(edit->Testing());
    EXPECT_EQ(edit->refreshes, before + 1);
    edit->SetTesting(true);
    EXPECT_EQ(edit->refreshes, before + 1) << "no change, no refresh";
}

TEST_F(TextEditTest, TheShadowStripIsNotHot)
{
    StyledTextEdit* edit = NewEdit();
    edit->Style()->SetShadow(true);
    edit->Style()->SetHotTrack(true);
    Pump();
    // The points are worked out from the editor's actual size. At 150 by 24 they are (75,12) in
    // the middle, (148,12) near the right edge and (75,23) on the bottom row.
    struct Case {
        POINT p;
        bool hot;
    } cases[] = {
        {{edit->Width() / 2, edit->Height() / 2}, true},
        {{edit->Width() - 2, edit->Height() / 2}, false},   // the shadow at the right
        {{edit->Width() / 2, edit->Height() - 1}, false},   // and below
    };
    for (const Case& c : cases) {
        // Feeds the point straight into the view calculation with no button and no mouse event, so
        // the answer does not depend on where the pointer really is.
        edit->CalculateViewInfo(c.p, cxmbNone, TShiftState{}, false);
        EXPECT_EQ(edit->ViewInfo()->ContainerState.Contains(csHotTrack), c.hot) << c.p.x << "," << c.p.y;
    }
}

TEST_F(TextEditTest, SettingTheItemIndexClicksOnlyOnAChange)
{
    StyledTextEdit* edit = NewEdit();
    Items(edit, {"one", "two"});
    int clicks = 0;
    // Connected after the items are added, so the count covers the index changes alone.
    edit->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++clicks; });
    edit->SetItemIndex(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit->Text(), "two");
    EXPECT_FALSE(edit->Modified());
    edit->SetItemIndex(1);
    EXPECT_EQ(clicks, 1) << "the same index again";
}

TEST_F(TextEditTest, TheTextMessagesCountBytesAndCutAtACharacter)
{
    StyledTextEdit* edit = NewEdit("hello");
    // Filled with x so that a missing terminator shows: without one the comparison with "hel"
    // would run on into the x's.
    char buffer[8] = "xxxxxxx";
    // The size passed includes the terminator, so 4 leaves room for three characters, and the
    // result counts the copied bytes without the terminator. A size of 0 leaves no room even for
    // that and returns 0.
    EXPECT_EQ(SendMessageA(edit->Handle(), WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(SendMessageA(edit->Handle(), WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    // Two characters of two bytes each. A size of 4 leaves three bytes, which would split the
    // second character, so just the first is copied and the result is 2. The length message still
    // reports all four bytes.
    edit->SetEditValue(Variant(std::string("\xC3\xA4\xC3\xA4")));
    EXPECT_EQ(SendMessageA(edit->Handle(), WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 2);
    EXPECT_STREQ(buffer, "\xC3\xA4") << "half a character is not copied";
    EXPECT_EQ(SendMessageA(edit->Handle(), WM_GETTEXTLENGTH, 0, 0), 4);
    EXPECT_EQ(SendMessageA(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("set")), 1);
    EXPECT_EQ(edit->Text(), "set");
    EXPECT_EQ(VarToStr(edit->EditValue()), "set");
}

TEST_F(TextEditTest, PastingUnderTheMaximumLengthKeepsWhatFollows)
{
    // Ctrl+V, the editor's own paste message, and code setting the selection.
    for (int path = 0; path < 3; ++path) {
        SCOPED_TRACE(path);
        StyledTextEdit* edit = NewEdit("abcd");
        // Four of five characters are taken, so one is free. "xyz" is cut to "x" and put in at
        // position 2, giving "abxcd" with the caret at 3. It is the pasted text that gets
        // shortened, and "cd" survives.
        edit->Properties()->SetMaxLength(5);
        Focus(edit);
        edit->SetSelection(2, 0);
        quelvo::ctl::SetClipboardText(nullptr, "xyz");
        if (path == 0)
            KeyWith(VK_CONTROL, 'V');
        else if (path == 1)
            SendMessageA(edit->Handle(), WM_PASTE, 0, 0);
        else
            edit->SetSelText("xyz");
        Pump();
        EXPECT_EQ(edit->Text(), "abxcd");
        EXPECT_EQ(edit->CursorPos(), 3);
    }
}

// An empty clipboard holds no text: pasting it, by key or by call, leaves
// the selection where it was.
TEST_F(TextEditTest, AnEmptyClipboardPastesNothing)
{
    for (int path = 0; path < 2; ++path) {
        SCOPED_TRACE(path);
        StyledTextEdit* edit = NewEdit("abcd");
        Focus(edit);
        // Selects "bc". Were the empty text pasted like any other, it would replace the selection
        // and leave "ad".
        edit->SetSelection(1, 2);
        quelvo::ctl::SetClipboardText(nullptr, "");
        if (path == 0)
            KeyWith(VK_CONTROL, 'V');
        else
            edit->PasteFromClipboard();
        Pump();
        EXPECT_EQ(edit->Text(), "abcd");
        EXPECT_EQ(edit->SelStart(), 1);
        EXPECT_EQ(edit->SelLength(), 2);
    }
}

TEST_F(TextEditTest, NothingIsPastedIntoAFullEditor)
{
    StyledTextEdit* edit = NewEdit("abcde");
    edit->Properties()->SetMaxLength(5);
    Focus(edit);
    // Caret at the end with nothing selected: five of five characters are taken and nothing would
    // be freed, so the answer is false.
    edit->SetSelection(5, 0);
    std::string text;
    int cursor = -1;
    EXPECT_FALSE(edit->CanChangeSelText("x", text, cursor));
    // The two selected characters will be replaced, so they count as free: 5 - 5 + 2 = 2. "xyz" is
    // cut to "xy", "cde" follows, and the cursor lands after the new text at 2. ASSERT is used
    // below because text and cursor have a meaning only when the call succeeds.
    edit->SetSelection(0, 2);
    ASSERT_TRUE(edit->CanChangeSelText("xyz", text, cursor));
    EXPECT_EQ(text, "xycde") << "the selection's room takes part of it";
    EXPECT_EQ(cursor, 2);
}

TEST_F(TextEditTest, TheMaximumLengthCountsCharacters)
{
    StyledTextEdit* edit = NewEdit();
    edit->Properties()->SetMaxLength(2);
    Focus(edit);
    // Three characters, six bytes. With a limit of 2, two whole characters (four bytes) must
    // remain; a limit counted in bytes would leave one.
    quelvo::ctl::SetClipboardText(nullptr, "\xC3\xA4\xC3\xA4\xC3\xA4");
    KeyWith(VK_CONTROL, 'V');
    EXPECT_EQ(edit->Text(), "\xC3\xA4\xC3\xA4");
    // Starts the second route from an empty editor, since a full one would take nothing.
    edit->SetEditValue(Variant(std::string()));
    edit->SetSelText("\xC3\xA4\xC3\xA4\xC3\xA4");
    EXPECT_EQ(edit->Text(), "\xC3\xA4\xC3\xA4");
}

TEST_F(TextEditTest, ClipboardKeysReachTheEditor)
{
    // 0 for a key: the cut message itself, as a read-only editor takes no
    // editing key at all.
    struct Case {
        int modifier, key;
        const char* text;
        const char* clipboard;
        bool readOnly;
    } cases[] = {
        {VK_CONTROL, 'V', "abPcd", "P", false},
        {VK_SHIFT, VK_INSERT, "abPcd", "P", false},
        {VK_CONTROL, 'X', "abd", "c", false},
        {VK_SHIFT, VK_DELETE, "abd", "c", false},
        {0, 0, "abcd", "c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StyledTextEdit* edit = NewEdit("abcd");
        edit->Properties()->SetReadOnly(c.readOnly);
        Focus(edit);
        // For the paste rows this is the text to insert. For the cut rows it is old content that
        // the cut has to replace with "c".
        quelvo::ctl::SetClipboardText(nullptr, "P");
        // The expected clipboard text also tells which kind of row it is: "c" means a cut, so the
        // character at position 2 is selected; "P" means a paste, so only the caret is placed
        // there.
        edit->SetSelection(2, c.clipboard[0] == 'c' ? 1 : 0);
        int changes = 0;
        // Connected after the selection is set, so just the key or message is counted. An editable
        // row expects exactly one change; the read-only row still copies "c" to the clipboard but
        // changes neither the text nor the modified flag.
        edit->Properties()->OnChange = TNotifyEvent::FromFunction([&](TObject*) { ++changes; });
        if (c.key)
            KeyWith(c.modifier, c.key);
        else
            SendMessageA(Inner(edit)->Handle(), WM_CUT, 0, 0);
        Pump();
        EXPECT_EQ(edit->Text(), c.text);
        EXPECT_EQ(quelvo::ctl::ClipboardText(), c.clipboard);
        EXPECT_EQ(changes, c.readOnly ? 0 : 1);
        EXPECT_EQ(edit->ModifiedAfterEnter(), !c.readOnly);
    }
}

TEST_F(TextEditTest, EnterAndTabNeverReachTheEditWindow)
{
    StyledTextEdit* edit = NewEdit("ab");
    Focus(edit);
    // Baseline for the beeps. The second Enter is checked against the same number as the first,
    // which proves that it added none.
    const unsigned beeps = Screen().BeepCount();
    Key(VK_RETURN);
    EXPECT_EQ(Screen().BeepCount(), beeps + 1) << "a stand-alone editor beeps on Enter by default";
    edit->SetBeepOnEnter(false);
    Key(VK_RETURN);
    EXPECT_EQ(Screen().BeepCount(), beeps + 1);
    EXPECT_EQ(edit->Text(), "ab");
    // Sent straight to the inner window, past any handling the Tab key gets on its way there, so
    // it is the inner edit itself that must drop the character.
    SendMessageA(Inner(edit)->Handle(), WM_CHAR, '\t', 0);
    EXPECT_EQ(edit->Text(), "ab") << "no tab is typed";
}

TEST_F(TextEditTest, InnerEditBoundsLockNests)
{
    StyledTextEdit* edit = NewEdit("ab");
    TcxCustomInnerTextEdit* inner = Inner(edit);
    const RECT before = inner->BoundsRect();
    // The lock is a counter. Two locks make 2, and one unlock leaves 1, so both attempts to set
    // the bounds so far are ignored. The next two unlocks reach 0 and stay there, and the lock
    // after them makes 1 again. Had the counter gone to -1, that lock would bring it back to 0 and
    // the 5 pixel width would be taken.
    inner->LockBounds(true);
    inner->LockBounds(true);
    inner->SetBounds(0, 0, 5, 5);
    inner->LockBounds(false);
    inner->SetBounds(0, 0, 5, 5);
    EXPECT_EQ(inner->Width(), before.right - before.left) << "one lock is still held";
    inner->LockBounds(false);
    inner->LockBounds(false);
    inner->LockBounds(true);
    inner->SetBounds(0, 0, 5, 5);
    EXPECT_EQ(inner->Width(), before.right - before.left) << "an unlock at zero stays at zero";
    inner->LockBounds(false);
    // With the count back at 0 the inner edit accepts bounds again.
    inner->SetBounds(1, 2, 30, 16);
    EXPECT_EQ(inner->Left(), 1);
}

TEST_F(TextEditTest, ACaseOnlyChangeIsNoChange)
{
    StyledTextEdit* edit = NewEdit("abc");
    Focus(edit);
    IcxInnerTextEdit* inner = edit->InnerTextEdit();
    TcxCustomInnerTextEditPrevState state;
    // Snapshot of the text and selection to compare with later; the inner edit holds "abc" at this
    // point.
    SaveTextEditState(inner, true, state);
    edit->SetEditValue(Variant(std::string("ABC")));
    // Setting a value may move the selection, which would count as a difference of its own.
    // Putting the saved selection back leaves the text as the one thing that can differ: "ABC"
    // against "abc" is no change, "abd" is.
    inner->SetSelStart(state.PrevSelStart);
    inner->SetSelLength(state.PrevSelLength);
    EXPECT_FALSE(CheckTextEditState(inner, state));
    edit->SetEditValue(Variant(std::string("abd")));
    inner->SetSelStart(state.PrevSelStart);
    inner->SetSelLength(state.PrevSelLength);
    EXPECT_TRUE(CheckTextEditState(inner, state));
}

TEST_F(TextEditTest, AStrayValidationMessageChangesNothing)
{
    StyledTextEdit* edit = NewEdit("abc");
    // Sent, not posted, so the handler has run by the time the macro looks for an exception. The
    // parameter is a number this test has connected with nothing.
    EXPECT_NO_THROW(SendMessageA(edit->Handle(), CM_EDITVALIDATIONERROR, 12345, 0));
    EXPECT_EQ(edit->Text(), "abc");
}

TEST_F(TextEditTest, TheTextShowsInTheSamePlaceUnfocusedAndFocused)
{
    StyledTextEdit* edit = NewEdit("ab");
    StyledTextEdit* other = NewEdit();
    const COLORREF ink = Distinct(COLOR_WINDOWTEXT);
    // Hides the inner edit so that the first measurement sees the text as the editor's view paints
    // it.
    edit->SetHideInnerEdit(true);
    Pump();
    const RECT unfocused = Ink(edit, ink);
    // Ink returns -1 when it finds nothing; without this check two blank editors would compare as
    // equal.
    ASSERT_GE(unfocused.left, 0);
    edit->SetHideInnerEdit(false);
    Focus(edit);
    ASSERT_TRUE(edit->IsEditClass()) << "the inner edit paints a focused editor";
    // Entering selects the whole text, which would then be drawn in the selection's colours and
    // not in the window text colour being measured. An empty selection at the end brings the
    // normal colour back.
    edit->SetSelection(2, 0);
    Pump();
    const RECT focused = Ink(edit, ink);
    EXPECT_EQ(focused.left, unfocused.left);
    EXPECT_EQ(focused.top, unfocused.top);
    EXPECT_EQ(focused.right, unfocused.right);
    edit->SetSelection(0, 2);
    Pump();
    const RECT selection = Ink(edit, Distinct(COLOR_HIGHLIGHT));
    EXPECT_LE(selection.left, unfocused.left) << "the selection shows in the highlight colour";
    EXPECT_GE(selection.right, unfocused.right);
    Focus(other);
}

// While the inner edit shows, it alone paints the text: the container
// paints neither the text nor a focus rectangle under it.
TEST_F(TextEditTest, TheContainerLeavesTheTextToAShownInnerEdit)
{
    StyledTextEdit* edit = NewEdit("abcdef", taRightJustify);
    StyledTextEdit* other = NewEdit();
    // Fetches the view info anew at each use, so the checks before, during and after the focus
    // read the current state.
    auto info = [&] { return static_cast<TcxCustomTextEditViewInfo*>(edit->ViewInfo()); };
    EXPECT_FALSE(info()->IsEditClass) << "unfocused and right-aligned: the view paints";
    Focus(edit);
    ASSERT_TRUE(edit->IsEditClass());
    EXPECT_TRUE(info()->IsEditClass);
    // What lies under the inner edit: the container's own painting.
    ShowWindow(Inner(edit)->Handle(), SW_HIDE);
    // Hiding the inner window uncovers the area below it, and the repaint fills it with what the
    // container draws while it still counts as an edit class. Any text or focus rectangle there
    // would otherwise stay unseen.
    edit->Invalidate();
    Pump();
    const std::uint32_t background = Rgb(Distinct(COLOR_WINDOW));
    const RECT client = info()->ClientRect;
    // Each comparison adds 1 for a pixel that differs from the background and 0 for one that
    // matches, so a single stray pixel fails the test.
    int stray = 0;
    for (int y = client.top; y < client.bottom; ++y)
        for (int x = client.left; x < client.right; ++x)
            stray += Screen().ClientPixel(edit->Handle(), x, y) != background;
    EXPECT_EQ(stray, 0) << "neither text nor a focus rectangle under the inner edit";
    ShowWindow(Inner(edit)->Handle(), SW_SHOW);
    Focus(other);
    EXPECT_FALSE(info()->IsEditClass);
}

TEST_F(TextEditTest, TheViewInfoCarriesTheEditorsBackgroundAndInnerControlFlags)
{
    struct Case {
        const char* what;
        TcxCustomTextEdit* edit;
        bool flags;
    };
    // One editor has neither trait and the other has both, and a single flag per row stands for
    // both expectations.
    const Case cases[] = {{"a plain editor", NewEdit("a"), false},
                          {"a backed inner control", NewEdit<BackedInnerTextEdit>("a"), true}};
    for (const Case& c : cases) {
        TcxCustomEditViewInfo* info = c.edit->ViewInfo();
        EXPECT_EQ(info->HasBackground, c.flags) << c.what;
        EXPECT_EQ(info->IsContainerInnerControl, c.flags) << c.what;
        EXPECT_FALSE(info->IsDBEditPaintCopyDrawing) << c.what;
    }
}

TEST_F(TextEditTest, ARightAlignedTextEndsTwoPixelsBeforeTheEdge)
{
    StyledTextEdit* edit = NewEdit("ab", taRightJustify);
    NewEdit();
    EXPECT_FALSE(edit->IsEditClass()) << "the view paints an unfocused right-aligned editor";
    const RECT ink = Ink(edit, Distinct(COLOR_WINDOWTEXT));
    const RECT client = edit->ViewInfo()->ClientRect;
    // The last column is client.right - 1, and Ink returns the last inked column itself. The two
    // checks allow client.right - 10 to client.right - 4: with client.right at 148, that is 138 to
    // 144. The range leaves room for blank columns at the right of the last letter.
    EXPECT_LE(ink.right, client.right - 1 - 2 - 1);
    EXPECT_GT(ink.right, client.right - 1 - 2 - 8);
}

TEST_F(TextEditTest, InPlaceEnterIsSilentAndKeysThatChangeNothingReachTheList)
{
    ObjectPtr<TcxInplaceEditList> list = MakeObject<TcxInplaceEditList>();
    ObjectPtr<StyledTextProperties> column = MakeObject<StyledTextProperties>(nullptr);
    // The list supplies an in-place editor for the given properties. No grid is there to place it,
    // so the test sets parent and bounds itself before activating it.
    auto* edit = static_cast<TcxCustomTextEdit*>(list->GetEdit(column.get()));
    ASSERT_TRUE(edit->IsInplace());
    edit->SetParent(form);
    edit->SetBoundsRect(RECT{10, 200, 160, 222});
    std::vector<WORD> afterKeys;
    edit->OnAfterKeyDown = TcxEditKeyEvent::FromFunction([&](TObject*, WORD& key, TShiftState) { afterKeys.push_back(key); });
    edit->SetEditValue(Variant(std::string("ab")));
    // Passed by reference to Activate, which may fill it in. The test owns the result and deletes
    // it at the end; deleting a null pointer does nothing.
    TcxCustomEditData* data = nullptr;
    edit->Activate(data);
    Pump();
    // Puts the caret at 0, whatever selection activating has made, because the arrow key checks
    // below depend on where it starts.
    edit->SetSelection(0, 0);
    const unsigned beeps = Screen().BeepCount();
    Key(VK_RETURN);
    EXPECT_EQ(Screen().BeepCount(), beeps);
    EXPECT_EQ(afterKeys, std::vector<WORD>{VK_RETURN}) << "the list decides what Enter does";
    afterKeys.clear();
    // The caret goes from 0 to 1, so the editor has used the key itself. Of the two Left keys that
    // follow, the first goes back to 0 and the second finds nowhere to go, so VK_LEFT is heard
    // once.
    Key(VK_RIGHT);
    EXPECT_TRUE(afterKeys.empty()) << "the caret moved";
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ(afterKeys, std::vector<WORD>{VK_LEFT}) << "only the key that changed nothing";
    delete data;
}

// In place, which key-downs reach the list, with a form that previews keys
// and takes some of them first.
TEST_F(TextEditTest, InPlaceTheListHearsOnlyKeyDownsNobodyTook)
{
    ObjectPtr<TcxInplaceEditList> list = MakeObject<TcxInplaceEditList>();
    ObjectPtr<StyledTextProperties> column = MakeObject<StyledTextProperties>(nullptr);
    auto* edit = static_cast<TcxCustomTextEdit*>(list->GetEdit(column.get()));
    edit->SetParent(form);
    edit->SetBoundsRect(RECT{10, 200, 160, 222});
    std::vector<WORD> afterKeys;
    edit->OnAfterKeyDown = TcxEditKeyEvent::FromFunction([&](TObject*, WORD& key, TShiftState) { afterKeys.push_back(key); });
    // The key the form is to swallow in the current case; 0 matches no key pressed here, so the
    // form lets everything through.
    WORD formTakes = 0;
    // With key preview on, the form's handler runs before the focused editor's. Setting the key to
    // 0 there marks it as handled, so neither the editor nor the list should hear of it.
    form->SetKeyPreview(true);
    form->OnKeyDown = TKeyEvent::FromFunction([&](TObject*, WORD& key, TShiftState) {
        if (key == formTakes)
            key = 0;
    });
    TcxCustomEditData* data = nullptr;
    edit->Activate(data);
    Pump();
    struct Case {
        WORD key;
        bool formTakesIt;
        std::vector<WORD> heard;
    } cases[] = {
        {VK_UP, false, {VK_UP}},
        {VK_DOWN, true, {}},
        // The character comes after its key-down, which by itself changes
        // nothing; the list lets keys it does not navigate by pass.
        {'A', false, {'A'}},
        {'B', true, {}},
    };
    for (const Case& c : cases) {
        formTakes = c.formTakesIt ? c.key : 0;
        afterKeys.clear();
        Key(c.key);
        Pump();
        EXPECT_EQ(afterKeys, c.heard) << c.key;
    }
    // The handler refers to a local variable, and the form belongs to the fixture and outlives
    // this body, so it is disconnected before that variable goes.
    form->OnKeyDown = {};
    delete data;
}

TEST_F(TextEditTest, OnlyAKindThatAsksStepsThroughItsItemsByKeysAndWheel)
{
    StyledTextEdit* plain = NewEdit();
    Items(plain, {"one", "two", "three"});
    Focus(plain);
    Key(VK_DOWN);
    // The wheel works in screen coordinates, so a point inside the editor is converted first. A
    // negative delta turns the wheel down, towards later items.
    Screen().Wheel(plain->ClientToScreen(POINT{5, 5}), -WHEEL_DELTA);
    Pump();
    EXPECT_EQ(plain->Text(), "") << "a plain editor's items only complete typed text";

    auto* stepping = NewEdit<SteppingTextEdit>();
    Items(stepping, {"one", "two", "three"});
    // Posts each step as it is made, so EditValue can be checked below while the editor still has
    // the focus.
    stepping->Properties()->SetImmediatePost(true);
    int clicks = 0;
    stepping->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++clicks; });
    Focus(stepping);
    Key(VK_DOWN);
    EXPECT_EQ(stepping->Text(), "one");
    Key(VK_DOWN);
    EXPECT_EQ(stepping->Text(), "two");
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(VarToStr(stepping->EditValue()), "two") << "posted at once";
    // Only three items exist, so the page is cut short at index 2. That step is the third click;
    // the Down after it cannot move and adds none. Ctrl with Page Up then returns to index 0, and
    // one wheel notch goes on to index 1.
    Key(VK_NEXT);
    EXPECT_EQ(stepping->Text(), "three") << "a page stops at the last item";
    Key(VK_DOWN);
    EXPECT_EQ(clicks, 3) << "no click when the item stays";
    KeyWith(VK_CONTROL, VK_PRIOR);
    EXPECT_EQ(stepping->Text(), "one");
    Screen().Wheel(stepping->ClientToScreen(POINT{5, 5}), -WHEEL_DELTA);
    Pump();
    EXPECT_EQ(stepping->Text(), "two") << "the wheel steps down";
}

} // namespace
namespace {

// A program's text (the Text property, WM_SETTEXT, the editing text) takes
// the editor's case style, as typed text does; the value is the text shown.
TEST_F(TextEditTest, AProgramsTextTakesTheCaseStyle)
{
    // The three routes by which a program can set the text, wrapped alike so that each one runs
    // through the same cases.
    const struct {
        const char* name;
        std::function<void(TcxTextEdit*, const char*)> set;
    } ways[] = {
        {"Text", [](TcxTextEdit* e, const char* t) { e->SetText(t); }},
        {"WM_SETTEXT", [](TcxTextEdit* e, const char* t) { e->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t)); }},
        {"editing text", [](TcxTextEdit* e, const char* t) { e->SetEditingText(t); }},
    };
    // The last character of the text is not an ASCII letter and is expected back unchanged in both
    // case styles; only the three ASCII letters change.
    const struct {
        TEditCharCase charCase;
        const char* shown;
    } cases[] = {{ecNormal, "aBc\xC3\xA4"}, {ecUpperCase, "ABC\xC3\xA4"}, {ecLowerCase, "abc\xC3\xA4"}};
    // Three routes, three case styles and two focus states make 18 combinations. Each gets a new
    // editor, so no text or case style carries over from the one before.
    for (const auto& w : ways)
        for (const auto& c : cases)
            for (const bool focused : {false, true}) {
                SCOPED_TRACE(std::string(w.name) + ", " + c.shown + (focused ? ", focused" : ""));
                auto* edit = NewEdit<TcxTextEdit>();
                edit->Properties()->SetCharCase(c.charCase);
                if (focused)
                    Focus(edit);
                w.set(edit, "aBc\xC3\xA4");
                Pump();
                // Read from the inner window itself, so the test also catches a text that was
                // converted in the editor but not in the window the user types into.
                char inner[32] = {};
                ::GetWindowTextA(Inner(edit)->Handle(), inner, sizeof inner);
                EXPECT_EQ(edit->Text(), c.shown);
                EXPECT_STREQ(inner, c.shown);
                EXPECT_EQ(VarToStr(edit->EditValue()), c.shown);
            }
}

}  // namespace
