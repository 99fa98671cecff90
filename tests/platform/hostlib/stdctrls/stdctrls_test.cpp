// Standard controls on the headless screen: when their change events fire,
// the mask edit's keys and the track bar's keys and mouse.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/visual/actnlist.h"
#include "platform/hostlib/stdctrls/buttons.h"
#include "platform/hostlib/stdctrls/comctrls.h"
#include "platform/hostlib/stdctrls/dbctrls.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/hostlib/stdctrls/listbox.h"
#include "platform/hostlib/stdctrls/richedit.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/graphics/wingdi.h"
#include "platform/windows/winuser.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

using namespace hostlib;
using namespace visualtest;

namespace {

// Gives its tests a shown form with an edit, a mask edit, a check box and a track bar, whose
// change handlers append one word to a shared log. Tests place further controls on the same 320 by
// 200 form, so a control that is to be clicked needs a spot that nothing else covers.
class StdCtrlsTest : public VisualTest {
protected:
    // The change handlers are hooked up last, after the mask, the maximum and the first showing,
    // so that nothing done while building the form reaches the log. A setting added here belongs
    // above them.
    void SetUp() override
    {
        VisualTest::SetUp();
        form = NewForm(320, 200);
        edit = Add<TEdit>(form, "Edit1", 10, 10, 100, 21);
        mask = Add<TMaskEdit>(form, "Mask1", 10, 40, 40, 21);
        // The mask has two digit positions, unfilled ones show as 0 and short text sits at the
        // right: "8" shows as "08" and an empty text as "00".
        mask->SetEditMask("!99;1;0");
        // The limit matches the two positions of the mask. A test that swaps in a longer mask has
        // to change it too, as MaskEditKeys does.
        mask->SetMaxLength(2);
        check = Add<TCheckBox>(form, "Check1", 10, 70, 100, 17);
        track = Add<TTrackBar>(form, "Track1", 10, 100, 200, 45);
        track->SetMax(100);
        form->Show();
        Pump();
        // The handler keeps the pointer to the name, not a copy of the text. That holds because
        // the callers pass string literals, which live as long as the program.
        auto count = [this](const char* name) { return TNotifyEvent::FromFunction([this, name](TObject*) { events.push_back(name); }); };
        edit->OnChange = count("edit");
        mask->OnChange = count("mask");
        check->OnClick = count("check");
        track->OnChange = count("track");
    }

    // Typed text goes to the screen and from there to whichever window has the focus, so the
    // control is focused and the queue emptied first. The second Pump delivers the characters
    // before the caller looks at the result.
    void Type(TWinControl* c, const std::string& text)
    {
        c->SetFocus();
        Pump();
        Screen().TypeText(text);
        Pump();
    }

    // Select all, paste: the text replaced in one change.
    void PasteOver(TCustomEdit* c, const std::string& text)
    {
        // The text stays on the clipboard after the step, so a test that pastes has to put its own
        // text there first.
        Clipboard()->SetAsText(text);
        c->SelectAll();
        c->PasteFromClipboard();
        Pump();
    }

    TForm* form = nullptr;
    TEdit* edit = nullptr;
    TMaskEdit* mask = nullptr;
    TCheckBox* check = nullptr;
    TTrackBar* track = nullptr;
    // The log of changes in the order they came. Table tests empty it before a step and then
    // compare the whole of it, so an extra event fails as surely as a missing one.
    std::vector<std::string> events;
};

}  // namespace

// The steps run in order on the same controls, and each starts from what the one before it left.
// Setting "abc" a second time proves silence only because "abc" is already there, so moving or
// inserting a step changes what its neighbours test.
TEST_F(StdCtrlsTest, WhenChangeEventsFire)
{
    struct Step {
        const char* what;
        std::function<void()> run;
        // Has the same name as the fixture's log. Inside the lambdas of the table, plain events
        // still means the fixture's, since they are written in the test's body and not in this
        // struct.
        std::vector<std::string> events;
        std::function<bool()> check;
    };
    // What counts is the value the control ends up with, not the one passed in. With a maximum of
    // 100, setting 500 moves the track bar from 40 to 100 and raises an event; setting 101 is cut
    // to 100 again and raises none. Lowering the maximum to 60 pulls the position along, which is
    // a change.
    const std::vector<Step> steps = {
        {"edit text set", [&] { edit->SetText("abc"); }, {"edit"}, [&] { return edit->Text() == "abc"; }},
        {"edit same text", [&] { edit->SetText("abc"); }, {}, [&] { return edit->Text() == "abc"; }},
        {"edit typing", [&] {
             // Emptying the edit is a change itself, from "abc" to nothing. Its event is thrown
             // away by the clear, so the two that remain belong to the letters x and y, one for
             // each.
             edit->SetText("");
             events.clear();
             Type(edit, "xy");
         }, {"edit", "edit"}, [&] { return edit->Text() == "xy"; }},
        {"mask text set", [&] { mask->SetText("8"); }, {"mask"}, [&] { return mask->Text() == "08"; }},
        {"mask same shown text", [&] { mask->SetText("08"); }, {}, [&] { return mask->Text() == "08"; }},
        {"mask emptied", [&] { mask->SetText(""); }, {"mask"}, [&] { return mask->Text() == "00"; }},
        {"mask typing", [&] { Type(mask, "7"); }, {"mask"}, [&] { return mask->Text() == "07"; }},
        {"mask refused letter", [&] { Type(mask, "q"); }, {}, [&] { return mask->Text() == "07"; }},
        {"mask pasted as shown", [&] { PasteOver(mask, "42"); }, {"mask"}, [&] { return mask->Text() == "42"; }},
        {"mask pasted short", [&] { PasteOver(mask, "5"); }, {"mask"}, [&] { return mask->Text() == "05"; }},
        {"check set", [&] { check->SetChecked(true); }, {"check"}, [&] { return check->Checked(); }},
        {"check same", [&] { check->SetChecked(true); }, {}, [&] { return check->Checked(); }},
        {"check click", [&] { ClickAt(check); }, {"check"}, [&] { return !check->Checked(); }},
        {"track set", [&] { track->SetPosition(40); }, {"track"}, [&] { return track->Position() == 40; }},
        {"track same", [&] { track->SetPosition(40); }, {}, [&] { return track->Position() == 40; }},
        {"track clamped", [&] { track->SetPosition(500); }, {"track"}, [&] { return track->Position() == 100; }},
        {"track clamped again", [&] { track->SetPosition(101); }, {}, [&] { return track->Position() == 100; }},
        {"track max lowered", [&] { track->SetMax(60); }, {"track"}, [&] { return track->Position() == 60; }},
    };
    for (const Step& s : steps) {
        events.clear();
        s.run();
        // Compares the fixture's log with the step's list, order and number included.
        EXPECT_EQ(events, s.events) << s.what;
        EXPECT_TRUE(s.check()) << s.what;
    }
}

// A change of case or password character makes the window anew: the
// selection, and the end the caret stands at, stay; typing goes on there.
TEST_F(StdCtrlsTest, AWindowMadeAnewKeepsTheSelection)
{
    // Each pair names a property whose change makes a new window, and the loop runs the same
    // checks on both.
    const auto remake = std::vector<std::pair<const char*, std::function<void()>>>{
        {"case", [this] { edit->SetCharCase(ecUpperCase); }},
        {"password", [this] { edit->SetPasswordChar('*'); }},
    };
    for (const auto& [what, change] : remake) {
        // Undoes the property the previous pass changed. With upper case left on, the second pass
        // would not get its "hexo" in small letters.
        edit->SetCharCase(ecNormal);
        edit->SetPasswordChar('\0');
        // Set after the case is back to normal, so the text starts as typed here in both passes.
        edit->SetText("hello");
        edit->SetFocus();
        Pump();
        // The anchor is at 4 and the moving end at 1, so "ell" is selected back to front. A
        // selection restored merely as start and length would lose which end is which.
        SendMessageA(edit->Handle(), EM_SETSEL, 4, 1);  // caret at the start of the selection
        // Kept to prove that a new window really was made. If the old one were still in use, the
        // selection would stay by itself and the checks after it would show nothing.
        HWND before = edit->Handle();
        change();
        Pump();
        EXPECT_NE(edit->Handle(), before) << what;
        EXPECT_EQ(edit->SelStart(), 1) << what;
        EXPECT_EQ(edit->SelLength(), 3) << what;
        EXPECT_EQ(edit->CaretIndex(), 1) << what;
        // The caret goes from 1 to 2 while the anchor stays at 4, leaving "ll" selected: start 2,
        // length 2. Had the ends been swapped, the same key would have stretched the selection to
        // 1 through 5.
        KeyWith(VK_SHIFT, VK_RIGHT);  // moves the caret, not the anchor
        EXPECT_EQ(edit->SelStart(), 2) << what;
        EXPECT_EQ(edit->SelLength(), 2) << what;
        Screen().TypeText("x");
        Pump();
        // The x replaces "ll", so "hello" becomes "hexo". With upper case on, the typed letter
        // arrives as X while the letters already there stay as they were: "heXo". Building a
        // std::string makes this a comparison of text and not of pointers.
        EXPECT_EQ(edit->Text(), what == std::string("case") ? "heXo" : "hexo") << what;
    }
}

TEST_F(StdCtrlsTest, MaskEditKeys)
{
    // One run of the mask edit: the text set by the program, the keys typed with the caret at the
    // right end, and what is shown afterwards.
    struct Case {
        const char* start;
        const char* typed;  // '<' is Backspace
        const char* shown;
    };
    // Digits push in from the right. "123" gives 01, then 12, and the 3 finds no free position. In
    // "a9b" the letters are refused and the 9 lands as 09. Backspace on 45 leaves the 4, which
    // moves right to 04; two more empty the field, and pressing it with nothing left does no harm.
    const Case cases[] = {
        {"", "8", "08"},     {"", "123", "12"}, {"", "a9b", "09"}, {"45", "<", "04"},
        {"45", "<<<", "00"}, {"", "70", "70"},
    };
    for (const Case& c : cases) {
        mask->SetText(c.start);
        mask->SetFocus();
        Pump();
        // Fixes the starting point for the keys, whatever place the previous case and the focus
        // left the caret at.
        mask->SetSelStart(2);  // caret at the end
        // Keys go to the screen one by one and the queue is emptied once after the last, so a case
        // also covers keys that follow each other without a pause.
        for (const char* p = c.typed; *p; ++p) {
            if (*p == '<') Screen().PressKey(VK_BACK);
            else Screen().TypeText(std::string(1, *p));
        }
        Pump();
        EXPECT_EQ(mask->Text(), c.shown) << c.start << " + " << c.typed;
    }
    // Typing over the selected text replaces it.
    mask->SetText("45");
    // With both digits selected, the typed 3 removes 45 and takes the rightmost position, hence 03
    // and not 35 or 43.
    mask->SelectAll();
    Screen().TypeText("3");
    Pump();
    EXPECT_EQ(mask->Text(), "03");
    // Delete removes the character after the caret.
    mask->SetText("45");
    // With the caret in front of the 4, Delete takes the 4 and the 5 stays at the right with a 0
    // before it.
    mask->SetSelStart(0);
    Key(VK_DELETE);
    EXPECT_EQ(mask->Text(), "05");
    // Text arrives as UTF-8 bytes, one character message each: a character
    // fills one position whatever its size.
    mask->SetMaxLength(0);
    // Three free positions with a literal dash before the last. The limit of 2 from the fixture is
    // lifted first because it belongs to the two-digit mask.
    mask->SetEditMask("CC-C");
    mask->SetText("");
    mask->SetSelStart(0);
    // Seven messages for three characters: two bytes, four bytes and one. The cast to unsigned
    // char keeps bytes above 0x7F from turning negative when they are widened to the message
    // parameter.
    for (const char byte : std::string("\u0416\U0001F600x"))
        PostMessageA(mask->Handle(), WM_CHAR, static_cast<unsigned char>(byte), 0);
    Pump();
    // The dash was not among the bytes sent; the mask puts it in before the third character.
    EXPECT_EQ(mask->Text(), "\u0416\U0001F600-x");
}

TEST_F(StdCtrlsTest, TrackBarKeysAndMouse)
{
    // Page Down and Page Up, as well as a click beside the thumb, move by this amount, so the 60
    // and the 10 expected below depend on it.
    track->SetPageSize(10);
    track->SetPosition(50);
    track->SetFocus();
    Pump();
    struct Case {
        int vk;
        int position;
    };
    // Each key starts from the position the one before left. Up goes back and Down goes forward,
    // like Left and Right. At either end the position stays put: Right at 100 gives 100, and Left
    // or Page Up at 0 gives 0.
    const Case cases[] = {{VK_RIGHT, 51}, {VK_LEFT, 50}, {VK_UP, 49}, {VK_DOWN, 50}, {VK_NEXT, 60}, {VK_PRIOR, 50},
                          {VK_END, 100},  {VK_RIGHT, 100}, {VK_HOME, 0}, {VK_LEFT, 0}, {VK_PRIOR, 0}};
    for (const Case& c : cases) {
        Key(c.vk);
        EXPECT_EQ(track->Position(), c.position) << c.vk;
    }
    // The keys raised changes of their own, which would otherwise answer for the mouse in the last
    // check.
    events.clear();
    // A click right of the thumb pages towards it.
    ClickAt(track, 150, 10);
    // The keys ended at 0, so one page of 10 leads to 10 and not to the place clicked.
    EXPECT_EQ(track->Position(), 10);
    // Dragging the thumb to the far end.
    const RECT thumb = track->ThumbRect();
    // The rectangle is read after the page move, because the thumb no longer stands where it stood
    // at 0. The press has to land on the thumb: beside it, the bar would page instead of being
    // dragged.
    const POINT from = track->ClientToScreen(POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
    Screen().ButtonDown(from);
    Screen().MoveMouse(track->ClientToScreen(POINT{400, from.y}));
    Screen().ButtonUp(track->ClientToScreen(POINT{400, from.y}));
    Pump();
    // The drag ran to x 400 on a bar 200 wide, and the position stops at the maximum.
    EXPECT_EQ(track->Position(), 100);
    EXPECT_EQ(events.front(), "track");
}

// ---- drawn controls and the combo box ------------------------------------------------------

namespace {

// Gives its tests a form with three pages, a drop-down list and a status bar. The handlers log the
// index they see at the moment they run, so the log shows the order of events and also whether the
// switch had happened yet.
class ExtCtrlsTest : public VisualTest {
protected:
    void SetUp() override
    {
        VisualTest::SetUp();
        // Comes before the label test reads TLabel objects by class name from form text.
        RegisterStandardControls();
        form = NewForm(400, 300);
        pages = Add<TPageControl>(form, "Pages", 0, 0, 400, 200);
        for (const char* caption : {"Processes", "Configuration", "Log"}) {
            // Joining the page control makes the sheet a page, and the order of joining gives the
            // indexes: 0 for "Processes", 1 for "Configuration", 2 for "Log".
            auto* sheet = CreateObject<TTabSheet>(form);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pages);
        }
        combo = Add<TComboBox>(form, "Combo", 10, 210, 150, 21);
        combo->SetStyle(csDropDownList);
        // No item is chosen afterwards, so the combo box starts at index -1, which the first steps
        // of the event test count on.
        for (const char* item : {"Configuration", "3rd Party Tool", "Toggle Enable"}) combo->Items()->Add(item);
        // The empty position and width do not matter, since the bar aligns itself to the bottom of
        // the form; only the height of 19 is meant.
        status = Add<TStatusBar>(form, "Status", 0, 0, 0, 19);
        status->SetSimplePanel(true);
        form->Show();
        Pump();
        // Runs before the switch, so the logged index is the page being left, while OnChange
        // further down logs the page arrived at. A click from page 0 to page 2 therefore reads
        // "changing 0", "change 2". Writing allow is how a test refuses the move.
        pages->OnChanging = TTabChangingEvent::FromFunction([this](TObject*, bool& allow) {
            events.push_back("changing " + std::to_string(pages->ActivePageIndex()));
            allow = allowChange;
        });
        pages->OnChange = TNotifyEvent::FromFunction([this](TObject*) { events.push_back("change " + std::to_string(pages->ActivePageIndex())); });
        combo->OnChange = TNotifyEvent::FromFunction([this](TObject*) { events.push_back("combo " + std::to_string(combo->ItemIndex())); });
    }

    // Asks the control where the tab is at the time of the call and clicks its middle, so a test
    // does not depend on how wide the captions come out.
    void ClickTab(int index)
    {
        const RECT r = pages->TabRect(index);
        ClickAt(pages, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    TForm* form = nullptr;
    TPageControl* pages = nullptr;
    TComboBox* combo = nullptr;
    TStatusBar* status = nullptr;
    std::vector<std::string> events;
    // Read at each attempted change. A step that turns it off has to turn it on again, since the
    // flag outlasts the step.
    bool allowChange = true;
};

}  // namespace

// The program's own choices are silent and the user's raise events, for the pages as for the combo
// box. The steps build on one another, and after each one both indexes are compared, so a step for
// one control also shows that it left the other alone.
TEST_F(ExtCtrlsTest, PageAndComboEvents)
{
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(pages->ActivePageIndex(), 0);  // the first page shows by default
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<std::string> events;
        int activePage;
        int comboIndex;
    };
    // An index outside the range is not an error but means no choice: page 7 of three gives -1,
    // and so does item 5 of three. A click on the tab already shown raises nothing, not even the
    // question whether the change is allowed.
    const std::vector<Step> steps = {
        {"program picks a page", [&] { pages->SetActivePageIndex(1); }, {}, 1, -1},
        {"program picks no page", [&] { pages->SetActivePageIndex(7); }, {}, -1, -1},
        {"program picks page 0", [&] { pages->SetActivePageIndex(0); }, {}, 0, -1},
        {"user clicks a tab", [&] { ClickTab(2); }, {"changing 0", "change 2"}, 2, -1},
        {"user clicks the shown tab", [&] { ClickTab(2); }, {}, 2, -1},
        {"refused change", [&] {
             // The refusal lasts for this one click. The handler is asked, which logs "changing
             // 2", but OnChange does not follow and page 2 stays.
             allowChange = false;
             ClickTab(1);
             allowChange = true;
         }, {"changing 2"}, 2, -1},
        {"hiding the shown tab moves on quietly", [&] { pages->Pages(2)->SetTabVisible(false); }, {}, 0, -1},
        {"program sets the combo", [&] { combo->SetItemIndex(1); }, {}, 0, 1},
        {"combo outside the list", [&] { combo->SetItemIndex(5); }, {}, 0, -1},
        {"user picks in the combo", [&] {
             // Item 0 is set silently, so the single event comes from the Down key, which moves
             // the choice from 0 to 1.
             combo->SetItemIndex(0);
             combo->SetFocus();
             Pump();
             Key(VK_DOWN);
         }, {"combo 1"}, 0, 1},
    };
    for (const Step& s : steps) {
        events.clear();
        s.run();
        EXPECT_EQ(events, s.events) << s.what;
        EXPECT_EQ(pages->ActivePageIndex(), s.activePage) << s.what;
        EXPECT_EQ(combo->ItemIndex(), s.comboIndex) << s.what;
    }
    // Only the shown page is visible, and it fills the display area.
    for (int i = 0; i < pages->PageCount(); ++i) EXPECT_EQ(pages->Pages(i)->Visible(), i == pages->ActivePageIndex()) << i;
    // The area left for pages once the strip of tabs has taken its share, which is why the page is
    // as wide as it and starts below 0.
    const RECT display = pages->DisplayRect();
    EXPECT_EQ(pages->Pages(0)->Width(), display.right - display.left);
    EXPECT_GT(pages->Pages(0)->Top(), 0);
}

// Declared ahead because the next test measures a caption before the definition further down.
SIZE CaptionSize(TFont* font, const std::string& text);

// A drop-down list drops by a click on its face and by Alt+Down, and its
// window has no scroll bar of its own: the list has one, the field none.
TEST_F(ExtCtrlsTest, TheDropDownListComboDropsByClickAndAltDownAndItsFieldHasNoBar)
{
    combo->SetItemIndex(0);
    // Asks the window anew at every call, so the same lambda serves before and after each key.
    const auto dropped = [&] { return SendMessageA(combo->Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0; };
    EXPECT_EQ(GetWindowLongA(combo->Handle(), GWL_STYLE) & WS_VSCROLL, 0);
    RECT window{}, client{};
    GetWindowRect(combo->Handle(), &window);
    GetClientRect(combo->Handle(), &client);
    // Equal widths mean that neither a border nor a scroll bar takes anything from the client area
    // at the sides.
    EXPECT_EQ(client.right, window.right - window.left) << "no strip beside the field";
    // "Configuration" fits between the field's edge and its button.
    const SIZE text = CaptionSize(combo->Font(), "Configuration");
    // The drop button is reckoned as wide as a vertical scroll bar. The longest kind of text used
    // here has to fit into the rest with a few pixels to spare, or the field would cut it off.
    EXPECT_LE(text.cx + 6, client.right - GetSystemMetrics(SM_CXVSCROLL) - 4);

    // At x 10 of a combo box 150 wide the click is far from the button at the right, so it is the
    // face that opens the list.
    ClickAt(combo, 10, combo->Height() / 2);
    EXPECT_TRUE(dropped()) << "a click on the face";
    // Closes the list again, so that Alt+Down is seen to open it and does not find it open
    // already.
    Key(VK_ESCAPE);
    EXPECT_FALSE(dropped());
    KeyWith(VK_MENU, VK_DOWN);
    EXPECT_TRUE(dropped()) << "Alt+Down";
    // Down moves from item 0 to item 1 in the open list, and Return takes that item and closes the
    // list.
    Key(VK_DOWN);
    Key(VK_RETURN);
    EXPECT_FALSE(dropped());
    EXPECT_EQ(combo->ItemIndex(), 1);
}

TEST_F(ExtCtrlsTest, StatusBarLabelAndGroupBox)
{
    status->SetSimpleText("CPU Smoothing at 80   ");
    // The spaces at the end belong to the text and must come back untrimmed.
    EXPECT_EQ(status->SimpleText(), "CPU Smoothing at 80   ");
    EXPECT_EQ(status->Align(), alBottom);
    // The bar was created at 0, 0, so touching the bottom edge shows that the alignment placed it.
    EXPECT_EQ(status->Top() + status->Height(), form->ClientHeight());
    status->Panels()->Add()->SetText("one");
    EXPECT_EQ(status->Panels()->Count(), 1);

    auto* group = Add<TGroupBox>(form, "Group", 200, 210, 150, 80);
    group->SetCaption(" System Options ");
    auto* inside = Add<TEdit>(group, "Inside", 0, 0, 50, 21);
    // Aligned to the top of the group box, yet not at 0: the group box keeps the room its caption
    // needs out of the area it hands to its children.
    inside->SetAlign(alTop);
    Pump();
    EXPECT_GT(inside->Top(), 0);  // children start below the caption

    auto* label = Add<TLabel>(form, "Label", 10, 240, 10, 10);
    label->SetCaption("&Tool Menu Caption");
    Pump();
    // The label was made 10 wide and 10 high, so a width above 40 can only come from fitting the
    // caption.
    EXPECT_GT(label->Width(), 40);  // sized to the caption
    EXPECT_GT(label->Height(), 5);
    auto* target = Add<TEdit>(form, "Target", 10, 260, 80, 21);
    // Links the label to the edit: Alt with the letter after the ampersand, here T, moves the
    // focus to the linked control instead of the label.
    label->SetFocusControl(target);
    // The focus starts elsewhere, so finding it on the target shows that the key moved it.
    combo->SetFocus();
    Pump();
    KeyWith(VK_MENU, 'T');
    EXPECT_TRUE(target->Focused());
    target->Free();
    // The label keeps a pointer to a control it does not own. It has to drop it when that control
    // is freed, or the next Alt+T would use a dead object.
    EXPECT_EQ(label->FocusControl(), nullptr);
}

// The size a caption takes in a font, asked of the text layer directly.
SIZE CaptionSize(TFont* font, const std::string& text)
{
    // A memory device context is enough for measuring, so this works for labels that have no
    // window. The font's handle belongs to the TFont; the old object is selected back before the
    // context is deleted, and nothing else is released here.
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font->Handle());
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    return size;
}

// A label with AutoSize sizes itself to its caption and font once loaded,
// and again on later changes, with no window yet to draw in; a right-aligned
// one keeps its right edge, a wrapping one its width, one without AutoSize
// its bounds.
TEST_F(ExtCtrlsTest, LabelsFitTheirCaptionFromLoadingOn)
{
    // This form is left unshown, as the labels have to find their size without a window.
    TForm* loaded = NewForm();
    ReadFormResource(loaded, R"(Labels : TForm {
  Plain : TLabel { Left = 8; Top = 8; Width = 300; Caption = "Tool Menu Caption"; }
  Right : TLabel { Left = 100; Top = 30; Width = 200; Alignment = taRightJustify; Caption = "Tool Menu Caption"; }
  Wrapped : TLabel { Left = 8; Top = 50; Width = 300; WordWrap = True; Caption = "Tool Menu Caption"; }
  Fixed : TLabel { Left = 8; Top = 80; Width = 300; Height = 30; AutoSize = False; Caption = "Tool Menu Caption"; }
})", "labels.form");
    // Guards the point of the test: if a window existed by now, the sizes might have come from
    // drawing in it.
    ASSERT_FALSE(loaded->HandleAllocated());
    const auto label = [&](const char* name) { return As<TLabel>(loaded->FindComponent(name)); };
    // Measured with the font the label really has, so the test holds whatever default font is in
    // use.
    const SIZE text = CaptionSize(label("Plain")->Font(), "Tool Menu Caption");
    struct Case {
        const char* name;
        RECT bounds;  // left, top, right, bottom
    };
    // The right-aligned label was given left 100 and width 200, so its right edge of 300 stays and
    // the left edge becomes 300 less the text width. The wrapped one keeps 8 + 300 = 308 and takes
    // the height of one line, as the caption fits. The fixed one keeps 80 + 30 = 110.
    const Case cases[] = {
        {"Plain", {8, 8, 8 + text.cx, 8 + text.cy}},
        {"Right", {300 - text.cx, 30, 300, 30 + text.cy}},
        {"Wrapped", {8, 50, 308, 50 + text.cy}},
        {"Fixed", {8, 80, 308, 110}},
    };
    for (const Case& c : cases) {
        TLabel* l = label(c.name);
        ASSERT_NE(l, nullptr) << c.name;
        const RECT r = l->BoundsRect();
        // The edges are put into vectors because RECT has no comparison of its own, and a failure
        // then prints the numbers.
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom}))
            << c.name;
    }

    TLabel* plain = label("Plain");
    plain->SetCaption("Tool");
    EXPECT_EQ(plain->Width(), CaptionSize(plain->Font(), "Tool").cx) << "a caption change";
    // Changes the size inside the font object instead of assigning a new font, so the label has to
    // hear of changes made within its font.
    plain->Font()->SetSize(plain->Font()->Size() * 2);
    const SIZE large = CaptionSize(plain->Font(), "Tool");
    EXPECT_EQ(plain->Width(), large.cx) << "a font change";
    EXPECT_EQ(plain->Height(), large.cy) << "a font change";
    loaded->Free();
}

// ---- buttons ----------------------------------------------------------------------------------

TEST(ButtonLayoutTest, GlyphAndCaptionPlaces)
{
    // A client area of 75 by 25, with a glyph of 16 by 16, a caption of 30 by 13 and a gap of 4,
    // gives odd leftovers that show how halves are rounded.
    const RECT client{0, 0, 75, 25};
    struct Case {
        TButtonLayout layout;
        int margin;
        RECT glyph;
        RECT text;
    };
    // Margin -1 centres the pair: 16 + 4 + 30 = 50, and (75 - 50) / 2 gives 12 for the glyph and
    // 12 + 16 + 4 = 32 for the text. Margin 2 starts at 2 and puts the text at 22. Stacked, the
    // pair is 33 high in 25, so the glyph on top starts at -4: the overhang is shared out, not
    // clipped.
    const Case cases[] = {
        {blGlyphLeft, -1, {12, 4, 28, 20}, {32, 6, 62, 19}},   {blGlyphRight, -1, {46, 4, 62, 20}, {12, 6, 42, 19}},
        {blGlyphLeft, 2, {2, 4, 18, 20}, {22, 6, 52, 19}},     {blGlyphTop, -1, {29, -4, 45, 12}, {22, 16, 52, 29}},
        {blGlyphBottom, 0, {29, 17, 45, 33}, {22, 0, 52, 13}},
    };
    for (const Case& c : cases) {
        // The last argument is the gap between glyph and caption; the sizes before it are the
        // glyph's and then the caption's.
        const TButtonParts parts = LayoutButton(client, SIZE{16, 16}, SIZE{30, 13}, c.layout, c.margin, 4);
        EXPECT_TRUE(EqualRect(&parts.Glyph, &c.glyph)) << c.layout << " " << parts.Glyph.left << "," << parts.Glyph.top;
        EXPECT_TRUE(EqualRect(&parts.Text, &c.text)) << c.layout << " " << parts.Text.left << "," << parts.Text.top;
    }
    // Without a glyph the caption is centred alone.
    const TButtonParts alone = LayoutButton(client, SIZE{0, 0}, SIZE{30, 13}, blGlyphLeft, -1, 4);
    // (75 - 30) / 2 gives 22. Were the gap still counted with no glyph to separate, the caption
    // would start at 20 or 24.
    EXPECT_EQ(alone.Text.left, 22);
}

TEST_F(StdCtrlsTest, ButtonsClickAndCloseModalForms)
{
    // What a kind brings along in one go: the caption with its accelerator, the modal result, and
    // whether Enter or Escape reaches the button.
    struct KindCase {
        TBitBtnKind kind;
        const char* caption;
        TModalResult result;
        bool isDefault;
        bool isCancel;
    };
    for (const KindCase& k : {KindCase{bkOK, "OK", mrOk, true, false}, KindCase{bkCancel, "Cancel", mrCancel, false, true},
                              KindCase{bkHelp, "&Help", mrNone, false, false}, KindCase{bkYes, "&Yes", mrYes, true, false},
                              KindCase{bkNo, "&No", mrNo, false, true}}) {
        // Has no parent and so no place on the form; the kind alone must set these properties. It
        // is freed at once, which keeps five more default and cancel buttons away from the key
        // tests below.
        auto* b = CreateObject<TBitBtn>(form);
        b->SetKind(k.kind);
        EXPECT_EQ(b->Caption(), k.caption);
        EXPECT_EQ(b->ModalResult(), k.result);
        EXPECT_EQ(b->Default(), k.isDefault);
        EXPECT_EQ(b->Cancel(), k.isCancel);
        b->Free();
    }

    auto* ok = Add<TBitBtn>(form, "Ok", 220, 10, 75, 25);
    ok->SetKind(bkOK);
    auto* help = Add<TBitBtn>(form, "Help", 220, 130, 75, 25);
    help->SetKind(bkHelp);
    // Each drawn button gets its own draw requests.
    Pump();
    EXPECT_NE(GetDlgCtrlID(ok->Handle()), GetDlgCtrlID(help->Handle()));
    auto* cancel = Add<TButton>(form, "Cancel", 220, 40, 75, 25);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    auto* speed = Add<TSpeedButton>(form, "Browse", 220, 70, 23, 22);
    // Separate counters, so that a key or click reaching the wrong button shows up.
    int okClicks = 0, cancelClicks = 0, speedClicks = 0;
    ok->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++okClicks; });
    cancel->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++cancelClicks; });
    speed->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++speedClicks; });
    Pump();

    ClickAt(ok);
    EXPECT_EQ(okClicks, 1);
    // A button with a modal result hands it to its form when clicked, even though this form was
    // not opened as a modal one.
    EXPECT_EQ(form->ModalResult(), mrOk);
    // Reset, so that the next result read is the one the next key produced.
    form->SetModalResult(mrNone);
    // Puts the focus in a plain edit. Escape and Return then have to find the cancel and the
    // default button through the form, since no button is focused to take them itself.
    edit->SetFocus();
    Pump();
    Key(VK_ESCAPE);
    EXPECT_EQ(cancelClicks, 1);
    EXPECT_EQ(form->ModalResult(), mrCancel);
    form->SetModalResult(mrNone);
    Key(VK_RETURN);
    // The second click came from Return: the kind bkOK had made this button the default one.
    EXPECT_EQ(okClicks, 2);
    ClickAt(speed);
    EXPECT_EQ(speedClicks, 1);
    EXPECT_FALSE(speed->Down());  // no group: never stays down

    // Grouped speed buttons: one down at a time.
    auto* a = Add<TSpeedButton>(form, "A", 250, 70, 23, 22);
    auto* b = Add<TSpeedButton>(form, "B", 275, 70, 23, 22);
    // A shared group index other than 0 makes the two exclude each other and lets a click leave a
    // button down, unlike the ungrouped one above.
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    Pump();
    ClickAt(a);
    EXPECT_TRUE(a->Down());
    ClickAt(b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    ClickAt(b);
    EXPECT_TRUE(b->Down());  // the last one stays down without AllowAllUp
}

// ---- log view -----------------------------------------------------------------------------------

TEST_F(StdCtrlsTest, RichEditShowsLogFiles)
{
    // At 40 pixels high the control shows only a few lines, which gives the check on the last
    // lines in view something to prove.
    auto* log = Add<TRichEdit>(form, "Log", 10, 150, 200, 40);
    log->SetReadOnly(true);
    Pump();
    const std::string path = "/tmp/quelvo-richedit-test.log";
    // The file is given as raw bytes, so a case can hold mixed line ends and bytes that are not
    // valid UTF-8; the lines are what the control should list after loading.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    std::string many;
    // Forty numbered lines, many more than fit in the control.
    for (int i = 1; i <= 40; ++i) many += "line " + std::to_string(i) + "\n";
    // A line end of any of the three kinds closes a line, CR LF counts as one, and an end after
    // the last line adds no empty line. Each byte that cannot be decoded becomes one replacement
    // character, EF BF BD, so FF FE gives two of them, and the lone C3 at the end of the text
    // gives one.
    const std::vector<Case> cases = {
        {"LF", "one\ntwo\n", {"one", "two"}},
        {"CR LF", "one\r\ntwo\r\nthree", {"one", "two", "three"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"invalid UTF-8", "ok \xff\xfe end\n\xc3\xa9t\xc3", {"ok \xEF\xBF\xBD\xEF\xBF\xBD end", "\xC3\xA9t\xEF\xBF\xBD"}},
        {"empty", "", {}},
        {"long", many, {}},
    };
    for (const Case& c : cases) {
        {
            // The inner block closes the stream, and so writes out its buffer, before the control
            // opens the file. Binary mode keeps the line ends as the case spells them.
            std::ofstream out(path, std::ios::binary);
            out << c.bytes;
        }
        log->Lines()->LoadFromFile(path);
        // The long case carries no list of lines and is checked after the loop by its count. For
        // that it has to stay last in the table, since the control then still holds it.
        if (std::string(c.what) != "long") {
            std::vector<std::string> lines;
            for (int i = 0; i < log->Lines()->Count(); ++i) lines.push_back(log->Lines()->Get(i));
            EXPECT_EQ(lines, c.lines) << c.what;
        }
        // Past the end stays at the end; the caret's line is shown.
        log->SetSelStart(static_cast<int>(log->Text().size()) + 2);
        log->Perform(EM_SCROLLCARET);
        const std::string text = log->Text();
        // Counts the bytes that do not continue a character, that is those not of the form
        // 10xxxxxx. An accented e of two bytes counts once, as it does in SelStart. The position
        // asked for was beyond the byte length and therefore beyond the character count too.
        const auto characters = std::count_if(text.begin(), text.end(), [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
        EXPECT_EQ(log->SelStart(), static_cast<int>(characters)) << c.what;  // positions count characters
        // No lines exactly when there is no text: an empty file must not leave one empty line
        // behind.
        EXPECT_EQ(log->Lines()->Count() == 0, log->Text().empty()) << c.what;
    }
    EXPECT_EQ(log->Lines()->Count(), 40);
    // With the caret set to the end and scrolled into view, the first visible line of the forty
    // has to lie beyond the thirtieth.
    EXPECT_GT(log->TopLine(), 30);  // the last lines are in view
    std::remove(path.c_str());
}

// ---- memo and radio buttons ---------------------------------------------------------------------

TEST_F(StdCtrlsTest, MemoLinesAndKeys)
{
    auto* memo = Add<TMemo>(form, "Memo", 120, 10, 180, 60);
    auto* ok = Add<TButton>(form, "Ok", 220, 150, 75, 25);
    // Makes Enter a contest between the memo and this button, which the second half of the test
    // decides both ways.
    ok->SetDefault(true);
    int okClicks = 0;
    ok->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++okClicks; });
    Pump();
    memo->Lines()->Add("first");
    memo->Lines()->Add("second");
    EXPECT_EQ(memo->Lines()->Count(), 2);
    // Each added line is closed with CR LF, the last included, and that final break does not count
    // as a third line.
    EXPECT_EQ(memo->Text(), "first\r\nsecond\r\n");
    memo->Lines()->Insert(1, "middle");
    memo->Lines()->Delete(0);
    EXPECT_EQ(memo->Lines()->Get(0), "middle");
    EXPECT_THROW(memo->Lines()->Get(5), EStringListError);

    // Enter types a new line while WantReturns, else it clicks the default button.
    memo->Clear();
    memo->SetFocus();
    Pump();
    Screen().TypeText("a");
    Key(VK_RETURN);
    Screen().TypeText("b");
    Pump();
    // Return between a and b split the text into two lines, and the default button heard nothing
    // of it.
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(okClicks, 0);
    // The same key now passes the memo by: the button is clicked and the text keeps its two lines.
    memo->SetWantReturns(false);
    Key(VK_RETURN);
    EXPECT_EQ(okClicks, 1);
    EXPECT_EQ(memo->Lines()->Count(), 2);
}

TEST_F(StdCtrlsTest, RadioButtonsAreExclusive)
{
    auto* a = Add<TRadioButton>(form, "A", 215, 10, 90, 17);
    auto* b = Add<TRadioButton>(form, "B", 215, 30, 90, 17);
    // Radio buttons exclude one another among the children of one parent, so the button in this
    // group box forms a set of its own.
    auto* group = Add<TGroupBox>(form, "G", 215, 50, 100, 45);
    auto* c = Add<TRadioButton>(group, "C", 5, 20, 80, 17);
    std::vector<std::string> clicks;
    // The handler captures r by value, as the loop variable is gone by the time it runs, and the
    // list of clicks by reference.
    for (TRadioButton* r : {a, b, c}) {
        r->OnClick = TNotifyEvent::FromFunction([&clicks, r](TObject*) { clicks.push_back(r->Name()); });
    }
    Pump();
    a->SetChecked(true);
    c->SetChecked(true);  // another parent: a stays checked
    EXPECT_TRUE(a->Checked());
    ClickAt(b);
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(c->Checked());
    ClickAt(b);  // already checked: nothing
    // Checking by the program raises OnClick as well, hence A and C before the real click on B.
    // Button A losing its check adds no entry, and neither does the second click on B.
    EXPECT_EQ(clicks, (std::vector<std::string>{"A", "C", "B"}));
    // Asks the window too, because the property and the window each hold the state and could drift
    // apart.
    EXPECT_EQ(SendMessageA(a->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

// Checking a radio button makes it a tab stop; a form keeps the TabStop
// the program gave it besides, whichever it holds first.
TEST_F(StdCtrlsTest, AFormKeepsARadioButtonsTabStopBesideItsCheck)
{
    // The form text names its button by class, and the reader has to know that class.
    RegisterClass(TRadioButton::StaticClass());
    // The tab stop of the radio button a form text holds, read afresh.
    const auto readTabStop = [](const std::string& text, bool& checked) {
        // Each call builds its own form from the text and drops it on return, so nothing is
        // carried over from one reading to the next. The results are plain booleans and outlast
        // the form.
        const ObjectPtr<TForm> loaded(CreateObject<TForm>(static_cast<TComponent*>(nullptr)));
        ReadFormResource(loaded.get(), text, "radio.form");
        auto* radio = As<TRadioButton>(loaded->FindComponent("Radio"));
        checked = radio && radio->Checked();
        return radio && radio->TabStop();
    };
    bool read = false;
    // Covers the four combinations of check and tab stop, writing each to text and reading it
    // back.
    for (const bool checked : {false, true})
        for (const bool tabStop : {false, true}) {
            SCOPED_TRACE(std::string(checked ? "checked" : "unchecked") + (tabStop ? ", a tab stop" : ", no tab stop"));
            const ObjectPtr<TForm> source(CreateObject<TForm>(static_cast<TComponent*>(nullptr)));
            source->SetName("Radios");
            auto* radio = Add<TRadioButton>(source.get(), "Radio", 10, 10, 90, 17);
            // The check comes first because checking sets the tab stop; the other way round it
            // would overwrite the false that two of the four combinations ask for.
            radio->SetChecked(checked);
            radio->SetTabStop(tabStop);
            const std::string text = WriteFormResource(source.get());
            EXPECT_EQ(readTabStop(text, read), tabStop) << text;
            EXPECT_EQ(read, checked) << text;
        }
    const std::string radio = "Radios : TForm {\n  Radio : TRadioButton {\n";
    // The same two properties in both orders. If the loader simply applied them as they come, a
    // check read last would turn the tab stop on again.
    for (const char* order : {"    TabStop = False;\n    Checked = True;\n", "    Checked = True;\n    TabStop = False;\n"})
        EXPECT_FALSE(readTabStop(radio + order + "  }\n}\n", read)) << order;
    EXPECT_TRUE(readTabStop(radio + "    Checked = True;\n  }\n}\n", read)) << "Checked alone sets it";
}

// ---- list boxes ----------------------------------------------------------------------------------

TEST_F(StdCtrlsTest, OwnerDrawListMeasuresAndDraws)
{
    // Created without a parent, so that the style and both handlers are in place before SetParent
    // puts the list on the form and the items arrive.
    auto* list = CreateObject<TListBox>(form);
    list->SetStyle(lbOwnerDrawVariable);
    std::vector<int> measured, drawn;
    list->OnMeasureItem = TMeasureItemEvent::FromFunction([&](TWinControl*, int index, int& height) {
        measured.push_back(index);
        // Heights of 10, 20 and 30 put the items at 0 to 10, 10 to 30 and 30 to 60, which the
        // positions tested below rely on.
        height = 10 * (index + 1);
    });
    list->OnDrawItem = TDrawItemEvent::FromFunction([&](TWinControl*, int index, RECT, TOwnerDrawState) { drawn.push_back(index); });
    list->SetBounds(215, 10, 100, 80);
    list->SetParent(form);
    // The three items are added as one update.
    list->Items()->BeginUpdate();
    for (const char* item : {"a", "bb", "ccc"}) list->Items()->Add(item);
    list->Items()->EndUpdate();
    Pump();
    // Measured once for each item and in order; a second round of questions would lengthen the
    // list and fail.
    EXPECT_EQ(measured, (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 3; ++i) {
        const RECT r = list->ItemRect(i);
        EXPECT_EQ(r.bottom - r.top, 10 * (i + 1)) << i;
        // Looks for each index instead of comparing the whole list, since an item may be drawn
        // more than once.
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), i), drawn.end()) << i;
    }
    // Y 15 lies in the second item, which runs from 10 to 30. Y 75 is inside the list, which is 80
    // high, but below the last item's end at 60: with true that is no item, with false the last
    // one.
    EXPECT_EQ(list->ItemAtPos(POINT{5, 15}, true), 1);
    EXPECT_EQ(list->ItemAtPos(POINT{5, 75}, true), -1);  // below the last item
    EXPECT_EQ(list->ItemAtPos(POINT{5, 75}, false), 2);

    // The program's choice raises nothing; the user's raises OnClick.
    int clicks = 0;
    list->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++clicks; });
    list->SetItemIndex(2);
    // An index beyond the items clears the choice instead of keeping item 2.
    list->SetItemIndex(9);
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(clicks, 0);
    ClickAt(list, 5, 15);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(StdCtrlsTest, ListBorderAndTheCanvasOfItsOwnerDrawing)
{
    auto* list = Add<TListBox>(form, "Drawn", 215, 10, 100, 80);
    // The style is changed on a list that is already on the form, unlike in the test before.
    list->SetStyle(lbOwnerDrawFixed);
    // A colour found nowhere else in the list, so a lime pixel later means the list's own
    // background reaches that point.
    list->SetColor(clLime);
    for (const char* item : {"a", "b"}) list->Items()->Add(item);
    std::vector<bool> heldDuringDraw;
    list->OnDrawItem = TDrawItemEvent::FromFunction([&](TWinControl*, int index, RECT r, TOwnerDrawState) {
        // Notes whether the canvas has a device context while the handler runs. It is lent for the
        // drawing and must be taken back afterwards, which is checked once the messages are
        // through.
        heldDuringDraw.push_back(list->Canvas()->HandleAllocated());
        // The brush is changed for item 1 alone. Item 0 is filled with the brush as handed over,
        // which shows what the control prepares for a selected item.
        if (index == 1) list->Canvas()->Brush()->SetColor(clRed);
        list->Canvas()->FillRect(r);
    });
    list->SetItemIndex(0);
    Pump();
    ASSERT_FALSE(heldDuringDraw.empty());
    EXPECT_TRUE(std::all_of(heldDuringDraw.begin(), heldDuringDraw.end(), [](bool held) { return held; }));
    EXPECT_FALSE(list->Canvas()->HandleAllocated()) << "released after drawing";
    const RECT second = list->ItemRect(1);
    // Pixels read from the screen have red in the high byte, so clRed appears as 0xFF0000.
    EXPECT_EQ(Screen().ClientPixel(list->Handle(), second.left + 20, second.top + 2), 0xFF0000u);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // GetSysColor returns red in the lowest byte, the reverse of the screen's pixels, so the three
    // parts are put together in the other order before comparing.
    EXPECT_EQ(Screen().ClientPixel(list->Handle(), 20, 2), (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight))
        << "a selected item's brush starts highlighted";

    // The frame: bsSingle by default, nothing of it with bsNone.
    struct Case {
        TBorderStyle style;
        bool framed;
    };
    for (const Case& c : {Case{bsSingle, true}, Case{bsNone, false}}) {
        list->SetBorderStyle(c.style);
        Pump();
        EXPECT_EQ((GetWindowLongA(list->Handle(), GWL_STYLE) & WS_BORDER) != 0, c.framed) << c.style;
        RECT w{};
        GetWindowRect(list->Handle(), &w);
        // A point on the outermost left column, three pixels above the bottom edge and below the
        // two items. With a frame it is part of the frame; without one the lime background reaches
        // it.
        const bool cornerIsList = Screen().ScreenPixel(w.left, w.bottom - 3) == 0x00FF00u;
        EXPECT_EQ(cornerIsList, !c.framed) << c.style;
    }
}

TEST_F(StdCtrlsTest, VirtualListAsksOnlyForWhatItShows)
{
    auto* list = Add<TListBox>(form, "Virtual", 215, 10, 100, 80);
    // The list stores no texts in this style; it knows a count and asks for a text when it needs
    // one.
    list->SetStyle(lbVirtual);
    int dataCalls = 0;
    list->OnData = TLBGetDataEvent::FromFunction([&](TWinControl*, int index, std::string& text) {
        ++dataCalls;
        text = "Item " + std::to_string(index);
    });
    // The reverse of OnData: takes the number behind "Item " as the index, and gives -1 for a text
    // of another form, which FindItem then reports as not found.
    list->OnDataFind = TLBFindDataEvent::FromFunction([](TWinControl*, const std::string& text, int& result) {
        result = text.rfind("Item ", 0) == 0 ? std::stoi(text.substr(5)) : -1;
    });
    // The two handlers are in place first, as the list may ask for texts from here on.
    list->SetCount(2000);
    Pump();
    EXPECT_EQ(list->Count(), 2000);
    EXPECT_GT(dataCalls, 0);
    EXPECT_LT(dataCalls, 100);  // the visible rows, not every item
    EXPECT_EQ(list->ItemText(1999), "Item 1999");
    EXPECT_EQ(list->FindItem("Item 42"), 42);
    EXPECT_EQ(list->FindItem("zzz"), -1);
    // The last valid index is 1999, so 2000 is the first one out of range.
    EXPECT_THROW(list->ItemText(2000), EListError);
    auto* plain = Add<TListBox>(form, "Plain", 10, 10, 100, 80);
    // Setting a count is meant for the virtual style alone; a list that holds its own items
    // refuses it.
    EXPECT_THROW(plain->SetCount(5), EListError);
}

TEST_F(StdCtrlsTest, TypingSelectsTheFirstItemTheTypedTextStarts)
{
    auto* list = Add<TListBox>(form, "Typed", 215, 10, 100, 80);
    // Index 1 and 2 share "ban", 2 and 4 share "band", and one has a capital letter. The order
    // decides which item wins, and case must not.
    for (const char* item : {"apple", "Banana", "bandana", "cherry", "band"}) list->Items()->Add(item);
    int clicks = 0;
    list->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++clicks; });
    list->SetFocus();
    Pump();
    struct Step {
        const char* keys;
        unsigned pause;
        int index;
    };
    // Quick keys make one text; a pause starts a new one.
    const Step steps[] = {
        {"b", 0, 1}, {"a", 0, 1}, {"nd", 0, 2}, {"\b", 0, 1}, {"c", 600, 3}, {"BANDA", 600, 2}, {"x", 0, 2},
    };
    for (const Step& step : steps) {
        // Moves the test's clock, not real time. Zero keeps the letters in one text; 600 is long
        // enough for the list to start a new one.
        Advance(step.pause);
        for (const char* k = step.keys; *k; ++k) list->Perform(WM_CHAR, static_cast<unsigned char>(*k), 0);
        Pump();
        EXPECT_EQ(list->ItemIndex(), step.index) << step.keys;
    }
    // The changes are to 1, 2 and 1, then to 3, then to 1 and 2 within "BANDA". Letters that leave
    // the same item current raise nothing.
    EXPECT_EQ(clicks, 6) << "once for each item that became current";

    // Without it, the list's own one-letter search runs.
    list->SetAutoComplete(false);
    // Lets the typed text run out, so the b counts as a new search.
    Advance(600);
    list->Perform(WM_CHAR, 'b', 0);
    EXPECT_EQ(list->ItemIndex(), 4) << "the next item starting with b after the current one";
}

TEST_F(StdCtrlsTest, ColumnsShareTheWidthAndTabsStopAtTabWidth)
{
    auto* list = Add<TListBox>(form, "Columns", 10, 10, 200, 100);
    // Without a border the client area is the full 200 wide, and four columns come to exactly 50
    // each.
    list->SetBorderStyle(bsNone);
    list->SetColumns(4);
    for (int i = 0; i < 30; ++i) list->Items()->Add("item " + std::to_string(i));
    Pump();
    const int itemHeight = static_cast<int>(SendMessageA(list->Handle(), LB_GETITEMHEIGHT, 0, 0));
    // Items that fit under one another in a column; a partly visible row does not count.
    const int rows = list->ClientHeight() / itemHeight;
    // With a single row, index 2 * rows + 1 would fall into the fourth column instead of the
    // third, and the expected left edges would no longer hold.
    ASSERT_GE(rows, 2);
    struct Case {
        int width, index, left;
    };
    // A quarter of the client width each, filled top to bottom.
    const Case cases[] = {{200, rows, 50}, {200, 2 * rows + 1, 100}, {120, rows, 30}};
    for (const Case& c : cases) {
        list->SetWidth(c.width);
        Pump();
        EXPECT_EQ(list->ItemRect(c.index).left, c.left) << c.width;
        // The remainder of the index by the number of rows is the item's row within its column.
        EXPECT_EQ(list->ItemRect(c.index).top, c.index % rows * itemHeight) << c.width;
    }
    list->SetColumns(0);
    Pump();
    EXPECT_EQ(list->ItemRect(rows).left, 0) << "one column again";

    auto* tabbed = Add<TListBox>(form, "Tabbed", 215, 10, 100, 40);
    tabbed->SetBorderStyle(bsNone);
    // A face with characters of one known width makes the tab's place a plain number.
    tabbed->Font()->SetName(quelvo::gfx::kFixedTestFace);
    tabbed->Font()->SetHeight(-16);
    // The width counts in quarters of an average character: 20 / 4 = 5 characters of 8 pixels
    // each.
    tabbed->SetTabWidth(20);  // 40 pixels at 8 pixels a character
    tabbed->Items()->Add("A\tB");
    Pump();
    // True if the pixel column x holds anything but white within the 16 rows of the first item.
    auto inkAt = [&](int x) {
        for (int y = 0; y < 16; ++y)
            if (Screen().ClientPixel(tabbed->Handle(), x, y) != 0xFFFFFF) return true;
        return false;
    };
    // Starts to the right of the A, whose cell covers 2 to 9, and looks for the first ink after
    // it, which is the B.
    int first = 12;
    while (first < 150 && !inkAt(first)) ++first;
    // The blank columns in front of the ink of the A, whose cell starts at 2. The B is taken to
    // have the same blank edge.
    int bearing = 0;
    while (bearing < 8 && !inkAt(2 + bearing)) ++bearing;
    // The stop is counted from where the text starts, at 2, and not from the edge of the list.
    EXPECT_EQ(first, 2 + 40 + bearing);
}

TEST_F(StdCtrlsTest, MultiSelectionOperations)
{
    auto* from = Add<TListBox>(form, "From", 215, 10, 100, 80);
    auto* to = Add<TListBox>(form, "To", 215, 100, 100, 80);
    from->SetMultiSelect(true);
    // Only its address matters: it shows that the object attached to an item travels along with
    // the text.
    TObject marker;
    for (const char* item : {"one", "two", "three", "four"}) from->Items()->Add(item);
    from->Items()->PutObject(2, &marker);
    Pump();
    from->SetSelected(0, true);
    from->SetSelected(2, true);
    EXPECT_EQ(from->SelCount(), 2);
    EXPECT_TRUE(from->Selected(2));
    EXPECT_FALSE(from->Selected(1));
    // The selected items leave one list and join the other in their old order, so "three" arrives
    // at index 1, and its object is looked up there.
    from->MoveSelection(to);
    EXPECT_EQ(from->Items()->Text(), "two\nfour\n");
    EXPECT_EQ(to->Items()->Text(), "one\nthree\n");
    EXPECT_EQ(to->Items()->GetObject(1), &marker);
    from->SelectAll();
    EXPECT_EQ(from->SelCount(), 2);
    // Deletes the two that remain, which also leaves the list empty for the copy below.
    from->DeleteSelected();
    EXPECT_EQ(from->Count(), 0);
    // Single selection: the current item is the selection.
    to->SetItemIndex(1);
    to->CopySelection(from);
    EXPECT_EQ(from->Items()->Text(), "three\n");
    // Two items are left in this list, so asking about item 7 throws instead of answering false.
    EXPECT_THROW(to->Selected(7), EListError);
}

TEST_F(StdCtrlsTest, EditSelectionClipboardAndUndo)
{
    // The accented e is two bytes, so counting in bytes would give other results in nearly every
    // step that follows.
    edit->SetText("h\xC3\xA9llo world");
    edit->SetSelStart(1);
    edit->SetSelLength(4);
    // Four characters from position 1 are five bytes; counted in bytes the last letter would be
    // missing.
    EXPECT_EQ(edit->SelText(), "\xC3\xA9llo");  // positions count characters
    edit->CopyToClipboard();
    edit->SelectAll();
    // Replaces the whole text in one step, and one Undo brings the whole of it back.
    edit->SetSelText("x");
    EXPECT_EQ(edit->Text(), "x");
    EXPECT_TRUE(edit->CanUndo());
    edit->Undo();
    EXPECT_EQ(edit->Text(), "h\xC3\xA9llo world");
    edit->SetSelStart(0);
    // Selects the h, which the paste replaces with the copied text: "éllo" comes to stand before
    // "éllo world".
    edit->SetSelLength(1);
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->Text(), "\xC3\xA9llo\xC3\xA9llo world");
    edit->SelectAll();
    edit->CutToClipboard();
    EXPECT_EQ(edit->Text(), "");
    edit->ClearUndo();
    EXPECT_FALSE(edit->CanUndo());
    edit->SetHideSelection(false);
    EXPECT_FALSE(edit->HideSelection());

    // MaxLength limits typing, not the program's text.
    edit->SetMaxLength(3);
    edit->SetText("abcdef");
    EXPECT_EQ(edit->Text(), "abcdef");
    // Removes the six characters, twice the limit, so that the typing below starts with room for
    // three.
    edit->Clear();
    edit->SetFocus();
    Pump();
    Screen().TypeText("wxyz");
    Pump();
    EXPECT_EQ(edit->Text(), "wxy");
}

TEST_F(StdCtrlsTest, EditCaretIndexAndMaxLengthCountCharacters)
{
    // Five two-byte characters fit a limit of five.
    edit->SetMaxLength(5);
    // Six characters, twelve bytes, for a limit of five: the sixth is dropped. Text put in through
    // the selection keeps to the limit, unlike text set with SetText.
    edit->SetSelText("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4");
    EXPECT_EQ(edit->Text(), "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4");
    EXPECT_EQ(edit->CaretIndex(), 5);
    // The caret is the end the user moved, not the selection's start.
    edit->SetSelStart(4);
    edit->SetFocus();
    Pump();
    // Shift stays down over both presses, so the anchor remains at 4 while the caret moves to 2.
    Screen().KeyDown(VK_SHIFT);
    Screen().PressKey(VK_LEFT);
    Screen().PressKey(VK_LEFT);
    Screen().KeyUp(VK_SHIFT);
    Pump();
    EXPECT_EQ(edit->SelStart(), 2);
    EXPECT_EQ(edit->SelLength(), 2);
    EXPECT_EQ(edit->CaretIndex(), 2);
    // Three steps to the right take the caret from 2 across the anchor at 4 to 5. The selection
    // now starts at the anchor, and the caret is at its other end.
    Screen().KeyDown(VK_SHIFT);
    Screen().PressKey(VK_RIGHT);
    Screen().PressKey(VK_RIGHT);
    Screen().PressKey(VK_RIGHT);
    Screen().KeyUp(VK_SHIFT);
    Pump();
    EXPECT_EQ(edit->SelStart(), 4);
    EXPECT_EQ(edit->CaretIndex(), 5);
}

TEST_F(StdCtrlsTest, EnterClicksTheFocusedButtonElseTheDefault)
{
    auto* ok = Add<TButton>(form, "Ok", 220, 10, 75, 25);
    auto* other = Add<TButton>(form, "Other", 220, 40, 75, 25);
    ok->SetDefault(true);
    std::vector<std::string> clicked;
    ok->OnClick = TNotifyEvent::FromFunction([&](TObject*) { clicked.push_back("ok"); });
    other->OnClick = TNotifyEvent::FromFunction([&](TObject*) { clicked.push_back("other"); });
    Pump();
    // An edit has no use for Enter here, so the key goes to the default button.
    edit->SetFocus();
    Pump();
    Key(VK_RETURN);
    other->SetFocus();
    Pump();
    // While another button has the focus it acts as the default one, and the real default button
    // steps back.
    EXPECT_FALSE(ok->IsActive());
    Key(VK_RETURN);
    EXPECT_EQ(clicked, (std::vector<std::string>{"ok", "other"}));
}

TEST_F(StdCtrlsTest, ActionLinksCarryChangesToFollowingClients)
{
    auto action = MakeObject<TAction>(nullptr);
    action->SetCaption("Run");
    // Both captions start out equal, since a client whose value differs from the action's is taken
    // to have gone its own way, as the hint shows further down.
    edit->SetCaption("Run");
    // The link is made by hand and not through the edit's Action, so it belongs to this test and
    // can outlive the action.
    ObjectPtr<TWinControlActionLink> link(CreateObject<TWinControlActionLink>(static_cast<TObject*>(edit)));
    link->SetAction(action.get());
    EXPECT_EQ(action->LinkCount(), 1);
    action->SetCaption("Go");
    EXPECT_EQ(edit->Caption(), "Go");
    action->SetEnabled(false);
    EXPECT_FALSE(edit->Enabled());
    // A client changed on its own no longer follows that property.
    edit->SetHint("mine");
    action->SetHint("theirs");
    EXPECT_EQ(edit->Hint(), "mine");
    EXPECT_TRUE(link->IsCheckedLinked());
    // The result says whether something was run, so a caller can tell a missing handler from a
    // handled click.
    EXPECT_FALSE(link->Execute());  // no handler
    int runs = 0;
    action->OnExecute = TNotifyEvent::FromFunction([&](TObject*) { ++runs; });
    EXPECT_TRUE(link->Execute());
    EXPECT_EQ(runs, 1);
    // The action goes first while the link still points at it. The link must drop the pointer, or
    // its next Execute would use a dead object.
    action.reset();  // the link forgets a freed action
    EXPECT_EQ(link->Action(), nullptr);
}

// Records the image index a client is told.
class TImageLink : public TControlActionLink {
public:
    static TClass StaticClass() { return DefineClass<TImageLink, TControlActionLink>("TImageLink"); }
    TClass ClassType() const override { return StaticClass(); }
    void SetImageIndex(int value) override { shown = value; }
    // Follows only while the base class agrees and the test's switch is on; turning follows off
    // stands for a client that has set its own image.
    bool IsImageIndexLinked() const override { return TControlActionLink::IsImageIndexLinked() && follows; }
    int shown = -1;
    bool follows = true;
};

TEST_F(StdCtrlsTest, ActionListsShareImagesAndActionsCarryAnImageIndex)
{
    auto list = MakeObject<TActionList>(nullptr);
    auto images = MakeObject<TImageList>(nullptr);
    list->SetImages(images.get());
    auto first = MakeObject<TAction>(nullptr);
    auto second = MakeObject<TAction>(nullptr);
    EXPECT_EQ(first->ImageIndex(), -1);
    first->SetActionList(list.get());
    second->SetActionList(list.get());
    // Joining the same list again must neither add the action twice nor move it behind the second:
    // the count stays 2 and index 1 is still second.
    first->SetActionList(list.get());
    ASSERT_EQ(list->ActionCount(), 2);
    EXPECT_EQ(list->Actions(1), second.get());
    EXPECT_EQ(first->ActionList(), list.get());

    ObjectPtr<TImageLink> link(CreateObject<TImageLink>(static_cast<TObject*>(edit)));
    link->SetAction(first.get());
    first->SetImageIndex(3);
    EXPECT_EQ(link->shown, 3);
    link->follows = false;
    first->SetImageIndex(4);
    // The action's own index went on to 4, so the change took place and was merely not passed on.
    EXPECT_EQ(link->shown, 3) << "a client that stopped following keeps its image";
    EXPECT_EQ(first->ImageIndex(), 4);

    // Whichever goes first, the other forgets it.
    second.reset();
    EXPECT_EQ(list->ActionCount(), 1);
    images.reset();
    EXPECT_EQ(list->Images(), nullptr);
    list.reset();
    EXPECT_EQ(first->ActionList(), nullptr);
}

TEST_F(StdCtrlsTest, AMemosCaretIsAColumnAndALineInCharacters)
{
    auto* memo = Add<TMemo>(form, "Memo1", 150, 10, 150, 80);
    // The literal is split after A7 because the d that follows is a hexadecimal digit and would be
    // read as part of the escape.
    memo->SetText("ab\r\n\xC3\xA7" "d\r\nxyz");  // a two-byte letter on the second line
    Pump();
    struct Case {
        POINT set, got;
        int selStart;
    } cases[] = {
        {{0, 0}, {0, 0}, 0},
        {{1, 1}, {1, 1}, 5},
        {{2, 1}, {2, 1}, 6},
        {{9, 9}, {3, 2}, 11},  // kept within the text
        {{-1, -1}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        memo->SetCaretPos(c.set);
        EXPECT_EQ(memo->SelStart(), c.selStart) << c.set.x << "," << c.set.y;
        EXPECT_EQ(memo->SelLength(), 0);
        EXPECT_EQ(memo->CaretPos().x, c.got.x) << c.set.x << "," << c.set.y;
        EXPECT_EQ(memo->CaretPos().y, c.got.y) << c.set.x << "," << c.set.y;
    }
}

// ---- controls following an action ------------------------------------------------------------

TEST_F(StdCtrlsTest, AControlTakesItsActionsStateAndRunsItWithoutOnClick)
{
    auto action = MakeObject<TAction>(nullptr);
    action->SetCaption("&Run");
    action->SetHint("Run it|Runs the thing");
    action->SetEnabled(false);
    int runs = 0;
    action->OnExecute = TNotifyEvent::FromFunction([&](TObject* sender) {
        // The handler is given the action as sender, not the button that was clicked, so one
        // handler can serve several controls.
        EXPECT_EQ(sender, action.get());
        ++runs;
    });
    auto* button = Add<TButton>(form, "Button1", 150, 10, 75, 25);
    // A control carries no link until it is given an action.
    EXPECT_EQ(button->ActionLink(), nullptr);
    button->SetAction(action.get());
    ASSERT_NE(button->ActionLink(), nullptr);
    EXPECT_TRUE(button->ActionLink()->ClassType()->InheritsFrom(TWinControlActionLink::StaticClass()));
    EXPECT_EQ(button->Action(), action.get());
    EXPECT_EQ(button->Caption(), "&Run") << "assigned at run time, the action's state replaces the control's";
    EXPECT_EQ(button->Hint(), "Run it|Runs the thing");
    EXPECT_FALSE(button->Enabled());
    action->SetEnabled(true);
    EXPECT_TRUE(button->Enabled());
    // Visibility is followed too, and it is turned on again because the button has to be clicked
    // next.
    action->SetVisible(false);
    EXPECT_FALSE(button->Visible());
    action->SetVisible(true);

    // A user's click runs the action while the control has no OnClick.
    ClickAt(button);
    Pump();
    EXPECT_EQ(runs, 1);
    button->SetFocus();
    Pump();
    // Space clicks a focused button, so the keyboard path runs the action as the mouse does.
    Key(VK_SPACE);
    Pump();
    EXPECT_EQ(runs, 2);
    int own = 0;
    button->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++own; });
    button->Click();
    EXPECT_EQ(runs, 2) << "OnClick replaces the action";
    EXPECT_EQ(own, 1);

    // Whichever goes first, the other forgets it.
    button->SetAction(nullptr);
    // Letting go of the action is seen from both sides: the control has none and the action counts
    // no link.
    EXPECT_EQ(button->Action(), nullptr);
    EXPECT_EQ(action->LinkCount(), 0);
    button->SetAction(action.get());
    // A control that is freed has to take its link off the action's list, or the next change would
    // be sent to a dead control.
    button->Free();
    EXPECT_EQ(action->LinkCount(), 0);
    auto* other = Add<TButton>(form, "Button2", 150, 40, 75, 25);
    other->SetAction(action.get());
    action.reset();
    EXPECT_EQ(other->Action(), nullptr);
    // The action is gone and this button has no OnClick, so the click must pass quietly.
    other->Click();  // nothing to run, no crash
}

// Counts how often the action's changes reach the control.
class TActionCountingButton : public TButton {
public:
    static TClass StaticClass() { return DefineClass<TActionCountingButton, TButton>("TActionCountingButton"); }
    TClass ClassType() const override { return StaticClass(); }
    std::vector<bool> changes;

protected:
    // Records the call and then passes it on. Without the base class's part the button would not
    // take over the caption that the test compares.
    void ActionChange(TObject* sender, bool checkDefaults) override
    {
        changes.push_back(checkDefaults);
        TButton::ActionChange(sender, checkDefaults);
    }
};

TEST_F(StdCtrlsTest, EveryActionChangeReachesTheControlWhichKeepsWhatItSetItself)
{
    auto action = MakeObject<TAction>(nullptr);
    auto* button = Add<TActionCountingButton>(form, "Button1", 150, 10, 75, 25);
    button->SetAction(action.get());
    // Assigning the action is one call with false, meaning take everything over. Later changes
    // come with true, meaning leave alone what the control has set itself.
    EXPECT_EQ(button->changes, (std::vector<bool>{false}));
    action->SetImageIndex(2);  // no property of the control, still a change
    action->SetCaption("Go");
    EXPECT_EQ(button->changes, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(button->Caption(), "Go");
    // From here on the button's values differ from the action's, and each of the three has to
    // survive a change on the other side.
    button->SetCaption("Mine");
    button->SetHint("my hint");
    button->SetEnabled(false);
    action->SetCaption("Stop");
    action->SetHint("their hint");
    action->SetEnabled(true);
    EXPECT_EQ(button->Caption(), "Mine");
    EXPECT_EQ(button->Hint(), "my hint");
    EXPECT_FALSE(button->Enabled());
}

TEST_F(StdCtrlsTest, AFormResourceKeepsTheControlsOwnCaptionOverItsAction)
{
    // The text names both classes, and the loader has to know them before it can create the
    // objects.
    RegisterClasses({TAction::StaticClass(), TButton::StaticClass()});
    TForm* loaded = NewForm();
    // The reference is declared before the action it names.
    ReadFormResource(loaded, R"(Form2 : TForm {
  Own : TButton {
    Caption = "Own";
    Action = Act;
  }
  Plain : TButton {
    Action = Act;
  }
  Act : TAction {
    Caption = "Act";
    Hint = "acting";
  }
})", "actions.form");
    auto* act = As<TAction>(loaded->FindComponent("Act"));
    auto* own = As<TButton>(loaded->FindComponent("Own"));
    auto* plain = As<TButton>(loaded->FindComponent("Plain"));
    // Stops here if a name was not found, since the lines below use the three pointers.
    ASSERT_TRUE(act && own && plain);
    EXPECT_EQ(own->Action(), act);
    // Property by property: the caption given in the text wins over the action's, while the hint,
    // which the text leaves out, comes from the action.
    EXPECT_EQ(own->Caption(), "Own");
    EXPECT_EQ(own->Hint(), "acting");
    EXPECT_EQ(plain->Caption(), "Act") << "an empty caption is the default";
    const std::string written = WriteFormResource(loaded);
    // The reference is written as the action's name, which is what lets the text be read again.
    EXPECT_NE(written.find("Action = Act"), std::string::npos) << written;
}

TEST_F(StdCtrlsTest, CheckBoxesAndRadioButtonsFollowTheActionsCheckedWithoutAClick)
{
    auto action = MakeObject<TAction>(nullptr);
    action->SetChecked(true);
    int runs = 0;
    action->OnExecute = TNotifyEvent::FromFunction([&](TObject*) { ++runs; });
    // The fixture gave the check box an OnClick, and with one in place a click would not run the
    // action.
    check->OnClick = {};
    auto* radio = Add<TRadioButton>(form, "Radio1", 150, 70, 100, 17);
    auto* sibling = Add<TRadioButton>(form, "Radio2", 150, 90, 100, 17);
    // Checked beforehand, so that the radio button checked through its action has something to
    // uncheck in its group.
    sibling->SetChecked(true);
    for (TWinControl* client : {static_cast<TWinControl*>(check), static_cast<TWinControl*>(radio)})
        client->SetAction(action.get());
    EXPECT_TRUE(check->Checked());
    EXPECT_TRUE(radio->Checked());
    EXPECT_FALSE(sibling->Checked()) << "a radio button checked by its action still unchecks its group";
    EXPECT_EQ(runs, 0) << "following the action is no click";
    action->SetChecked(false);
    EXPECT_FALSE(check->Checked());
    EXPECT_FALSE(radio->Checked());
    EXPECT_EQ(runs, 0);

    // The user's click runs the action once.
    ClickAt(check);
    Pump();
    EXPECT_TRUE(check->Checked());
    EXPECT_EQ(runs, 1);
    // A grayed box no longer follows.
    check->SetAllowGrayed(true);
    // Setting the state counts as a click here, which explains the second run. The box is now
    // neither checked nor unchecked, so it no longer matches the action.
    check->SetState(cbGrayed);
    EXPECT_EQ(runs, 2);
    // The box differs from the action by now, so this change passes it by and the gray state
    // stays.
    action->SetChecked(true);
    EXPECT_EQ(check->State(), cbGrayed);
}

// ---- clicks by position on framed forms ---------------------------------------------------------

TEST_F(StdCtrlsTest, ClicksReachWrappedControlsOnFramedForms)
{
    // The border style decides how far the client area is moved in from the window's corner. A
    // click placed without that shift would miss the controls on some of these forms.
    for (TFormBorderStyle border : {bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow}) {
        SCOPED_TRACE(static_cast<int>(border));
        auto* framed = Application->CreateForm<TForm>();
        framed->SetBorderStyle(border);
        framed->SetCaption("Framed");
        // Away from the screen's corner, so that mixing up screen and client coordinates shows.
        framed->SetBounds(40, 30, 300, 220);
        auto* button = Add<TButton>(framed, "Go", 10, 10, 75, 25);
        auto* box = Add<TCheckBox>(framed, "Box", 10, 45, 100, 17);
        auto* list = Add<TListBox>(framed, "Items", 120, 10, 120, 100);
        for (const char* item : {"one", "two", "three", "four"}) list->Items()->Add(item);
        auto* toggles = Add<TListBox>(framed, "Toggles", 120, 120, 120, 60);
        toggles->SetMultiSelect(true);
        toggles->SetExtendedSelect(false);  // each press toggles its item
        for (const char* item : {"a", "b"}) toggles->Items()->Add(item);
        int clicks = 0, listClicks = 0, listDouble = 0;
        button->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++clicks; });
        list->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++listClicks; });
        list->OnDblClick = TNotifyEvent::FromFunction([&](TObject*) { ++listDouble; });
        framed->Show();
        Pump();

        // The client area starts below the caption bar and inside the frame.
        RECT window{};
        GetWindowRect(framed->Handle(), &window);
        const POINT origin = framed->ClientOrigin();
        POINT expected{0, 0};
        // A second way to the same point, by the window's own mapping, to compare with what the
        // form reports.
        ClientToScreen(framed->Handle(), &expected);
        EXPECT_EQ(origin.x, expected.x);
        EXPECT_EQ(origin.y, expected.y);
        if (border != bsNone) {
            EXPECT_GT(origin.y, window.top);
        }

        // Every wrapped window has an id of its own.
        const int ids[] = {GetDlgCtrlID(button->Handle()), GetDlgCtrlID(box->Handle()), GetDlgCtrlID(list->Handle())};
        EXPECT_NE(ids[0], 0);
        EXPECT_NE(ids[0], ids[1]);
        EXPECT_NE(ids[1], ids[2]);
        EXPECT_NE(ids[0], ids[2]);

        ClickAt(button);
        EXPECT_EQ(clicks, 1);
        ClickAt(box);
        EXPECT_TRUE(box->Checked());
        const int itemHeight = list->ItemRect(0).bottom - list->ItemRect(0).top;
        // Two item heights and two pixels lead into the third item, index 2.
        ClickAt(list, 5, itemHeight * 2 + 2);
        EXPECT_EQ(list->ItemIndex(), 2);
        EXPECT_EQ(listClicks, 1);  // one selection change for one press

        // A real double click on another item: the press selects, the
        // second press is the double click.
        clock_.Advance(1000);
        Screen().DoubleClick(At(list, 5, itemHeight + 2));
        Pump();
        EXPECT_EQ(list->ItemIndex(), 1);
        EXPECT_EQ(listDouble, 1);
        // The first press of the pair moved the choice from 2 to 1 and raised one click; the
        // second press is the double click and adds none.
        EXPECT_EQ(listClicks, 2);

        // The list window sees each press once: a second one would toggle
        // the item back.
        ClickAt(toggles, 5, itemHeight + 2);
        // The item is selected after an odd number of presses, so a press delivered twice would
        // show as not selected.
        EXPECT_TRUE(toggles->Selected(1));
        EXPECT_FALSE(toggles->Selected(0));
        // Freed in each pass, so that the form of one border style does not lie over the next one,
        // which uses the same place.
        framed->Free();
        Pump();
    }
}

namespace {

// Records what the form tells it about the default look.
class TStyleButton : public TButton {
public:
    static TClass StaticClass() { return DefineClass<TStyleButton, TButton>("TStyleButton"); }
    TClass ClassType() const override { return StaticClass(); }
    // Notes the wish and then lets the base class change the window's style, so looks and
    // WindowType can be compared.
    void SetButtonStyle(bool isDefault) override
    {
        looks.push_back(isDefault);
        TButton::SetButtonStyle(isDefault);
    }
    // The low bits of a button's style hold its type, and the mask removes the window styles
    // stored in the same value.
    DWORD WindowType() { return static_cast<DWORD>(GetWindowLongA(Handle(), GWL_STYLE)) & BS_TYPEMASK; }
    std::vector<bool> looks;
};

// Left without a body: TQuiet needs a class name for each base, and a base without its own version
// below fails to link instead of sharing a name.
template <class Base>
const char* QuietName();
template <>
const char* QuietName<TRadioButton>() { return "TQuietRadioButton"; }
template <>
const char* QuietName<TCheckBox>() { return "TQuietCheckBox"; }

// Checks itself the way a control does when no click may follow.
template <class Base>
class TQuiet : public Base {
public:
    static TClass StaticClass() { return DefineClass<TQuiet, Base>(QuietName<Base>()); }
    TClass ClassType() const override { return StaticClass(); }
    // Clicks are turned off just around the check and on again after it, so later changes raise
    // OnClick as usual.
    void CheckQuietly()
    {
        this->SetClicksDisabled(true);
        this->SetChecked(true);
        this->SetClicksDisabled(false);
    }
};

}  // namespace

TEST_F(StdCtrlsTest, TheDefaultLookFollowsTheFocusedButtonElseTheDefaultOne)
{
    auto* ok = Add<TStyleButton>(form, "Ok", 220, 10, 75, 25);
    auto* other = Add<TStyleButton>(form, "Other", 220, 40, 75, 25);
    ok->SetDefault(true);
    Pump();
    struct Step {
        TWinControl* focus;
        bool okLook, otherLook;
    };
    // An edit is no button, so with the focus there the look returns to the form's default button.
    // The last step repeats the first, now coming from ok, to show that the look also moves
    // straight from one button to the other.
    const Step steps[] = {{other, false, true}, {edit, true, false}, {ok, true, false}, {other, false, true}};
    for (const Step& s : steps) {
        s.focus->SetFocus();
        Pump();
        // back() must not be called on an empty vector, so the test stops if a button was told
        // nothing at all.
        ASSERT_FALSE(ok->looks.empty());
        ASSERT_FALSE(other->looks.empty());
        EXPECT_EQ(ok->looks.back(), s.okLook) << s.focus->Name();
        EXPECT_EQ(other->looks.back(), s.otherLook) << s.focus->Name();
        EXPECT_EQ(other->WindowType(), s.otherLook ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) << s.focus->Name();
    }
}

TEST_F(StdCtrlsTest, CheckingWithClicksDisabledRaisesNoClickAndAlignmentMovesTheMark)
{
    auto* radio = Add<TQuiet<TRadioButton>>(form, "Radio", 200, 10, 100, 17);
    auto* box = Add<TQuiet<TCheckBox>>(form, "Box", 200, 40, 100, 17);
    int clicks = 0;
    radio->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++clicks; });
    box->OnClick = TNotifyEvent::FromFunction([&](TObject*) { ++clicks; });
    radio->CheckQuietly();
    box->CheckQuietly();
    EXPECT_TRUE(radio->Checked());
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 0);
    // The boxes were checked in silence; this change runs with clicks enabled again and is the
    // first to be counted.
    box->SetChecked(false);
    EXPECT_EQ(clicks, 1) << "clicks again once enabled";

    EXPECT_EQ(radio->Alignment(), taRightJustify);
    Pump();
    EXPECT_EQ(GetWindowLongA(radio->Handle(), GWL_STYLE) & BS_LEFTTEXT, 0);
    // The side of the mark is part of the window's style, so the change makes a new window, and
    // the check has to be carried over to it.
    radio->SetAlignment(taLeftJustify);
    Pump();
    EXPECT_NE(GetWindowLongA(radio->Handle(), GWL_STYLE) & BS_LEFTTEXT, 0);
    EXPECT_TRUE(radio->Checked()) << "kept across the new window";
    // The mark is drawn at the right edge now: its dot is there.
    const std::uint32_t back = Screen().ClientPixel(radio->Handle(), 50, 8);
    int markRight = 0, markLeft = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 13; ++x) {
            // Compares strips 13 pixels wide at both ends of a control 100 wide: x 87 to 99 on the
            // right, 0 to 12 on the left. Each comparison adds 0 or 1.
            markRight += Screen().ClientPixel(radio->Handle(), 100 - 13 + x, y) != back;
            markLeft += Screen().ClientPixel(radio->Handle(), x, y) != back;
        }
    EXPECT_GT(markRight, 20);
    EXPECT_EQ(markLeft, 0);
}

// A data-aware control mirrors a field's text to the right only when the
// control reads right to left with mirrored alignment and the text would
// otherwise sit at the left.
TEST(DBRightToLeftAlignment, ByTheControlsModeAndTheFieldsAlignment)
{
    ObjectPtr<TControl> control = MakeObject<TControl>(nullptr);
    ObjectPtr<TStringField> field = MakeObject<TStringField>(nullptr);
    struct Case {
        TBiDiMode mode;
        std::optional<TAlignment> field;  // none: no field
        bool mirrored;
    };
    // Of the modes only bdRightToLeft mirrors, and then only for text that would sit at the left;
    // having no field counts as that. Right-aligned and centred text stays where it is.
    const Case cases[] = {
        {bdRightToLeft, std::nullopt, true},
        {bdRightToLeft, taLeftJustify, true},
        {bdRightToLeft, taRightJustify, false},
        {bdRightToLeft, taCenter, false},
        {bdLeftToRight, std::nullopt, false},
        {bdLeftToRight, taLeftJustify, false},
        {bdLeftToRight, taRightJustify, false},
        {bdRightToLeftNoAlign, taLeftJustify, false},
        {bdRightToLeftReadingOnly, taLeftJustify, false},
    };
    for (const Case& c : cases) {
        control->SetBiDiMode(c.mode);
        if (c.field) field->SetAlignment(*c.field);
        // In cases without a field the object keeps the alignment of an earlier case, but it is
        // not passed on, so it cannot affect the answer.
        EXPECT_EQ(DBUseRightToLeftAlignment(*control, c.field ? field.get() : nullptr), c.mirrored)
            << c.mode << " " << (c.field ? static_cast<int>(*c.field) : -1);
    }
}

namespace {

// Three edits in tab order; an exit or enter handler frees one of them or
// the form while the focus moves from the first to the second.
class FocusFreedByHandlerTest : public VisualTest {
protected:
    enum class Victim { Leaving, Entering, Form };
    // The first edit has the focus and the queue is empty before the test sets its handler, so the
    // handler runs for the move under test and not for this one.
    void MakeForm()
    {
        form = NewForm(320, 200);
        first = Add<TEdit>(form, "First", 10, 10, 100, 21);
        second = Add<TEdit>(form, "Second", 10, 40, 100, 21);
        third = Add<TEdit>(form, "Third", 10, 70, 100, 21);
        form->Show();
        Pump();
        first->SetFocus();
        Pump();
    }
    // Each pointer is cleared before Free is called, so nothing that runs during the freeing can
    // reach the object through it. A null pointer afterwards tells the test that the handler ran.
    void FreeNow(Victim victim)
    {
        if (victim == Victim::Leaving) std::exchange(first, nullptr)->Free();
        if (victim == Victim::Entering) std::exchange(second, nullptr)->Free();
        if (victim == Victim::Form) {
            // The three edits go down with the form, so their pointers are cleared along with it.
            first = second = third = nullptr;
            std::exchange(form, nullptr)->Free();
        }
    }
    TForm* form = nullptr;
    TEdit* first = nullptr;
    TEdit* second = nullptr;
    TEdit* third = nullptr;
};

}  // namespace

// Runs twelve combinations: the exit or the enter handler, three victims, and the focus moved by
// Tab or by the program. The two ways of moving it are separate because a key press has more steps
// left to do after the handler returns.
TEST_F(FocusFreedByHandlerTest, NothingRunsOnAfterAnExitOrEnterHandlerFreesAControlOrTheForm)
{
    for (const bool onEnter : {false, true}) {
        for (const Victim victim : {Victim::Leaving, Victim::Entering, Victim::Form}) {
            for (const bool byTab : {true, false}) {
                SCOPED_TRACE(std::string(onEnter ? "enter" : "exit") + " handler frees " +
                             (victim == Victim::Leaving ? "the leaving edit" : victim == Victim::Entering ? "the entered edit" : "the form") +
                             (byTab ? ", Tab" : ", SetFocus"));
                MakeForm();
                // Holds the victim by value. The control it is attached to may be the one it
                // frees, so the freeing happens while that control is still in the middle of its
                // event.
                auto handler = TNotifyEvent::FromFunction([this, victim](TObject*) { FreeNow(victim); });
                (onEnter ? second->OnEnter : first->OnExit) = handler;
                if (byTab) Screen().PressKey(VK_TAB);
                else second->SetFocus();
                Pump();
                // Nothing is left to look at but the focus, which must not stay with a window that
                // is gone. There is no form to free either, hence the continue.
                if (victim == Victim::Form) {
                    EXPECT_EQ(form, nullptr) << "the handler ran";
                    EXPECT_EQ(GetFocus(), nullptr);
                    continue;
                }
                if (victim == Victim::Leaving) {
                    EXPECT_EQ(first, nullptr) << "the handler ran";
                    // Losing the edit being left does not stop the move, as its goal still exists.
                    EXPECT_EQ(form->ActiveControl(), second) << "the focus goes on to the next edit";
                    EXPECT_EQ(GetFocus(), second->Handle());
                } else {
                    EXPECT_EQ(second, nullptr) << "the handler ran";
                    EXPECT_EQ(form->ActiveControl(), nullptr) << "the freed edit's focus goes to no other";
                }
                // The form goes on working.
                third->SetFocus();
                Pump();
                EXPECT_EQ(form->ActiveControl(), third);
                EXPECT_EQ(GetFocus(), third->Handle());
                // Each pass builds its own form and clears the pointer with it, so the next
                // MakeForm starts fresh.
                std::exchange(form, nullptr)->Free();
            }
        }
    }
}

// A new text, set by the program or typed into a mask, reaches the edit's
// OnChange while the window still takes it; the handler frees the edit or
// the form. Nothing runs on in what was freed, and the form left goes on.
TEST_F(VisualTest, ANewTextStopsWhereTheChangeHandlerFreedTheEdit)
{
    // One way for a new text to come about. The caret matters for the typed paths: a digit is
    // typed at the right end, at 2, and Delete needs a character behind the caret, so it starts at
    // 0.
    struct Path {
        const char* name;
        bool masked;
        const char* start;  // with the caret at `caret`
        int caret;
        std::function<void(TCustomEdit&)> change;
    };
    const Path paths[] = {
        {"an edit's text set", false, "", 0, [](TCustomEdit& e) { e.SetText("new"); }},
        {"a mask's text set", true, "45", 0, [](TCustomEdit& e) { e.SetText("7"); }},
        {"a digit typed in a mask", true, "", 2, [this](TCustomEdit&) { Screen().TypeText("7"); }},
        {"Delete in a mask", true, "45", 0, [this](TCustomEdit&) { Screen().PressKey(VK_DELETE); }},
    };
    for (const Path& p : paths) {
        for (const bool freesForm : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (freesForm ? ", the form freed" : ", the edit freed"));
            TForm* form = NewForm(320, 200);
            TCustomEdit* edit = nullptr;
            if (p.masked) {
                // Typed as a mask edit only while it is set up; from there on both kinds are
                // handled through TCustomEdit.
                auto* mask = Add<TMaskEdit>(form, "Mask", 10, 10, 60, 21);
                mask->SetEditMask("!99;1;0");
                mask->SetText(p.start);
                edit = mask;
            } else {
                edit = Add<TEdit>(form, "Edit", 10, 10, 100, 21);
            }
            auto* other = Add<TEdit>(form, "Other", 10, 40, 100, 21);
            form->Show();
            Pump();
            edit->SetFocus();
            Pump();
            edit->SetSelStart(p.caret);
            // The tokens are taken while both objects exist and can be asked after one of them is
            // gone, when the pointers may no longer be used.
            const auto formAlive = form->AliveToken();
            const auto alive = edit->AliveToken();
            int runs = 0;
            // Set after the starting text and the focus, so the single run expected comes from the
            // change itself.
            edit->OnChange = TNotifyEvent::FromFunction(
                [frees = FreeOnFirstRun(runs, freesForm ? static_cast<TObject*>(form) : edit)](TObject*) { frees(); });
            p.change(*edit);
            Pump();
            ExpectFreedOnce(runs, *alive, *formAlive, freesForm, form, other);
            Pump();
        }
    }
}

// A form docked in a panel of another form, or a page put in a page
// control, fills its new parent; its resize handler frees it or the form
// it went to. A page's label that follows the page control's font grows
// as the page takes it, and the label's resize handler does the same. The
// move stops there, and the form left goes on.
TEST_F(VisualTest, PuttingAControlInAParentStopsWhereItsResizeHandlerFreedIt)
{
    // One way of placing a control, split into making it and making its new parent, so that the
    // handler can be set between the two and the move itself is the only thing that can trigger
    // it.
    struct Path {
        const char* name;
        std::function<TWinControl*(TForm& host)> make;  // the control to move, not yet placed
        std::function<TWinControl*(TForm& host)> target;
        // Whose resize handler frees: the moved control's own by default.
        std::function<TControl*(TWinControl& moved)> resized = [](TWinControl& moved) { return &moved; };
    };
    const Path paths[] = {
        {"a form docked",
         [this](TForm&) {
             TForm* docked = NewForm(80, 60);
             docked->Show();
             return docked;
         },
         [this](TForm& host) { return Add<TGroupBox>(&host, "Dock", 0, 0, 200, 150); }},
        {"a page put in a page control",
         [](TForm& host) { return CreateObject<TTabSheet>(static_cast<TComponent*>(&host)); },
         [this](TForm& host) { return Add<TPageControl>(&host, "Pages", 0, 0, 200, 150); }},
        {"a page whose label takes the page control's font",
         [](TForm& host) {
             auto* page = CreateObject<TTabSheet>(static_cast<TComponent*>(&host));
             auto* label = CreateObject<TLabel>(static_cast<TComponent*>(&host));
             label->SetAutoSize(true);
             // The label has AutoSize on and keeps the font of its parent, so entering a parent
             // with a larger font makes it grow.
             label->SetCaption("Label");
             label->SetParent(page);
             return page;
         },
         [this](TForm& host) {
             auto* pages = Add<TPageControl>(&host, "Pages", 0, 0, 200, 150);
             // Much larger than the default, so that the label really changes size when the page
             // goes in.
             pages->Font()->SetSize(24);
             return pages;
         },
         [](TWinControl& moved) { return moved.Controls(0); }},
    };
    for (const Path& p : paths) {
        for (const bool freesHost : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (freesHost ? ", the form freed" : ", the control freed"));
            TForm* host = NewForm(320, 200);
            auto* other = Add<TEdit>(host, "Other", 10, 160, 100, 21);
            TWinControl* target = p.target(*host);
            host->Show();
            Pump();
            TWinControl* moved = p.make(*host);
            // Set before the move, so that the control is stretched to its new parent as soon as
            // it arrives, and that is what raises the resize.
            moved->SetAlign(alClient);
            Pump();
            const auto hostAlive = host->AliveToken();
            const auto alive = moved->AliveToken();
            int runs = 0;
            p.resized(*moved)->OnResize = TNotifyEvent::FromFunction(
                [frees = FreeOnFirstRun(runs, freesHost ? static_cast<TObject*>(host) : moved)](TObject*) { frees(); });
            moved->SetParent(target);
            Pump();
            EXPECT_EQ(runs, 1);
            EXPECT_EQ(*hostAlive, !freesHost);
            // Frees the control if it outlived its host. The token decides, because the pointer
            // alone cannot tell.
            if (*alive) moved->Free();
            if (*hostAlive) {
                // The freed control must be off its parent's list as well, or the parent would go
                // on laying out a dead child.
                EXPECT_EQ(target->ControlCount(), 0);
                ExpectTheFormGoesOn(host, other);
            }
            Pump();
        }
    }
}

// A label fits a new caption or font, a page control lays its pages out
// anew or shows another page in place of one that goes; each reaches an
// application handler (a resize, a page change) that frees a control or
// the form. Nothing runs on in what was freed, the pages left fill the
// page control, and the form left goes on.
TEST_F(VisualTest, FittingOrLayingOutStopsWhereAHandlerFreedAControl)
{
    // The event in which the application frees something; the switch further down attaches the
    // handler to just one of them in a run.
    enum class Hook { LabelResize, FirstPageResize, Changing, Change, ExitFromFirstPage };
    // The values serve as indexes into the list of names and the list of objects below, so the
    // three have to keep the same order.
    enum class Victim { Label, FirstPage, SecondPage, Pages, Form };
    struct Path {
        const char* name;
        Hook hook;
        std::vector<Victim> victims;
        std::function<void(TLabel&, TPageControl&)> act;
        // Brings the label into the state a path needs while it has no handler yet, so that this
        // resize is not counted.
        std::function<void(TLabel&)> prepare = nullptr;  // before the handler is set
    };
    const auto clickTab = [this](TPageControl& pages, int index) {
        const RECT r = pages.TabRect(index);
        Screen().Click(At(&pages, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    };
    // Each path lists the victims that make sense for it, and the loop builds a new form for each
    // pair of path and victim.
    const Path paths[] = {
        {"a label's new caption", Hook::LabelResize, {Victim::Label, Victim::Form},
         [](TLabel& l, TPageControl&) { l.SetCaption("a caption much longer"); }},
        {"a label's new font", Hook::LabelResize, {Victim::Label, Victim::Form},
         [](TLabel& l, TPageControl&) { l.Font()->SetSize(24); }},
        {"a label's accelerator shown as it stands", Hook::LabelResize, {Victim::Label, Victim::Form},
         [](TLabel& l, TPageControl&) { l.SetShowAccelChar(false); }},
        {"a label's word wrap ended", Hook::LabelResize, {Victim::Label, Victim::Form},
         [](TLabel& l, TPageControl&) { l.SetWordWrap(false); },
         [](TLabel& l) {
             // At 8 pixels wide the caption breaks into several lines. Ending the wrap then has to
             // resize the label, which is the event the path needs.
             l.SetWordWrap(true);
             l.SetWidth(8);
         }},
        {"the page control resized", Hook::FirstPageResize, {Victim::FirstPage, Victim::Pages, Victim::Form},
         [](TLabel&, TPageControl& p) { p.SetBounds(0, 0, 260, 140); }},
        {"the page control's tabs restyled", Hook::FirstPageResize, {Victim::FirstPage, Victim::Pages, Victim::Form},
         [](TLabel&, TPageControl& p) { p.SetStyle(tsButtons); }},
        {"the shown page freed, changing", Hook::Changing, {Victim::Pages, Victim::Form},
         [](TLabel&, TPageControl& p) { p.Pages(0)->Free(); }},
        {"the shown page freed, changed", Hook::Change, {Victim::Pages, Victim::Form},
         [](TLabel&, TPageControl& p) { p.Pages(0)->Free(); }},
        {"the shown page taken out, changed", Hook::Change, {Victim::Pages, Victim::Form},
         [](TLabel&, TPageControl& p) { p.Pages(0)->SetPageControl(nullptr); }},
        {"a tab clicked, changing", Hook::Changing, {Victim::SecondPage, Victim::Pages, Victim::Form},
         [clickTab](TLabel&, TPageControl& p) { clickTab(p, 1); }},
        {"a tab clicked, changed", Hook::Change, {Victim::Pages, Victim::Form},
         [clickTab](TLabel&, TPageControl& p) { clickTab(p, 1); }},
        {"a tab clicked, the focus leaving the page", Hook::ExitFromFirstPage,
         {Victim::FirstPage, Victim::SecondPage, Victim::Pages, Victim::Form},
         [clickTab](TLabel&, TPageControl& p) { clickTab(p, 1); }},
        {"another page shown, the focus leaving the page", Hook::ExitFromFirstPage,
         {Victim::FirstPage, Victim::SecondPage, Victim::Pages, Victim::Form},
         [](TLabel&, TPageControl& p) { p.SetActivePageIndex(1); }},
        {"the shown tab hidden, the focus leaving the page", Hook::ExitFromFirstPage,
         {Victim::FirstPage, Victim::SecondPage, Victim::Pages, Victim::Form},
         [](TLabel&, TPageControl& p) { p.Pages(0)->SetTabVisible(false); }},
    };
    const char* const names[] = {"the label", "the first page", "the second page", "the page control", "the form"};
    for (const Path& p : paths) {
        for (const Victim victim : p.victims) {
            SCOPED_TRACE(std::string(p.name) + ", " + names[static_cast<int>(victim)] + " freed");
            TForm* form = NewForm(320, 240);
            auto* label = Add<TLabel>(form, "Label", 10, 200, 40, 15);
            // The ampersand marks the accelerator and is not drawn. Turning the accelerator off
            // shows it as a character and makes the label wider.
            label->SetCaption("a &b");
            auto* pages = Add<TPageControl>(form, "Pages", 0, 0, 200, 150);
            for (const char* caption : {"One", "Two", "Three"}) {
                auto* sheet = CreateObject<TTabSheet>(static_cast<TComponent*>(form));
                sheet->SetCaption(caption);
                sheet->SetPageControl(pages);
            }
            // Sits on the first page and gets the focus below, so that any switch away from that
            // page has to take the focus out of it.
            auto* onPage = Add<TEdit>(pages->Pages(0), "OnPage", 10, 10, 100, 21);
            auto* other = Add<TEdit>(form, "Other", 200, 200, 100, 21);
            if (p.prepare) p.prepare(*label);
            form->Show();
            Pump();
            onPage->SetFocus();
            Pump();
            // In the order of Victim, as the index on the next line comes from its value.
            TObject* const objects[] = {label, pages->Pages(0), pages->Pages(1), pages, form};
            TObject* const freed = objects[static_cast<int>(victim)];
            const auto formAlive = form->AliveToken();
            const auto pagesAlive = pages->AliveToken();
            // The victim is held as a TObject, which suits freeing; the token is a matter of
            // controls, and all five objects are controls.
            const auto freedAlive = static_cast<TControl*>(freed)->AliveToken();
            int runs = 0;
            // Built once and copied into whichever handler the path uses; runs is shared, so a
            // second call would be counted.
            const auto frees = FreeOnFirstRun(runs, freed);
            switch (p.hook) {
            case Hook::LabelResize:
                label->OnResize = TNotifyEvent::FromFunction([frees](TObject*) { frees(); });
                break;
            case Hook::FirstPageResize:
                pages->Pages(0)->OnResize = TNotifyEvent::FromFunction([frees](TObject*) { frees(); });
                break;
            case Hook::Changing:
                pages->OnChanging = TTabChangingEvent::FromFunction([frees](TObject*, bool&) { frees(); });
                break;
            case Hook::Change:
                pages->OnChange = TNotifyEvent::FromFunction([frees](TObject*) { frees(); });
                break;
            case Hook::ExitFromFirstPage:
                onPage->OnExit = TNotifyEvent::FromFunction([frees](TObject*) { frees(); });
                break;
            }
            p.act(*label, *pages);
            Pump();
            EXPECT_EQ(runs, 1);
            EXPECT_FALSE(*freedAlive);
            // The form is gone only when it was the victim. Freeing anything on it must leave it
            // standing.
            EXPECT_EQ(*formAlive, victim != Victim::Form);
            if (*pagesAlive) {
                const RECT display = pages->DisplayRect();
                // Pages that are not shown are checked too: they have to fill the area as well,
                // and only the active one may be visible. An interrupted layout would leave some
                // at their old size.
                for (int i = 0; i < pages->PageCount(); ++i) {
                    TTabSheet* page = pages->Pages(i);
                    EXPECT_EQ(page->Width(), display.right - display.left) << "page " << i;
                    EXPECT_EQ(page->Height(), display.bottom - display.top) << "page " << i;
                    EXPECT_EQ(page->Visible(), page == pages->ActivePage()) << "page " << i;
                }
            }
            if (*formAlive) ExpectTheFormGoesOn(form, other);
            Pump();
        }
    }
}

// A key reaches the application's key handler before the control's own
// handling of it (a mask's typing and Delete, a track bar's arrows, a list's
// typed search); the handler frees the control or the form. Nothing runs on
// in what was freed, and the form left goes on.
TEST_F(VisualTest, AKeyStopsWhereTheKeyHandlerFreedTheControl)
{
    struct Path {
        const char* name;
        std::function<TWinControl*(TForm&)> make;
        // Delete and the arrows produce no character and are seen on key down alone. Digits,
        // letters and Backspace also arrive as characters, so their paths use the key press.
        bool onKeyDown;  // else on the key press
        std::function<void()> act;
    };
    const Path paths[] = {
        {"a digit typed in a mask",
         [this](TForm& f) {
             auto* mask = Add<TMaskEdit>(&f, "Mask", 10, 10, 60, 21);
             mask->SetEditMask("!99;1;0");
             return mask;
         },
         false, [this] { Screen().TypeText("7"); }},
        {"Backspace in a mask",
         [this](TForm& f) {
             auto* mask = Add<TMaskEdit>(&f, "Mask", 10, 10, 60, 21);
             mask->SetEditMask("!99;1;0");
             mask->SetText("45");
             return mask;
         },
         false, [this] { Screen().PressKey(VK_BACK); }},
        {"Delete in a mask",
         [this](TForm& f) {
             auto* mask = Add<TMaskEdit>(&f, "Mask", 10, 10, 60, 21);
             mask->SetEditMask("!99;1;0");
             mask->SetText("45");
             return mask;
         },
         true, [this] { Screen().PressKey(VK_DELETE); }},
        {"an arrow on a track bar",
         [this](TForm& f) { return Add<TTrackBar>(&f, "Track", 10, 10, 200, 45); }, true,
         [this] { Screen().PressKey(VK_RIGHT); }},
        {"a letter typed in a list",
         [this](TForm& f) {
             auto* list = Add<TListBox>(&f, "List", 10, 10, 100, 80);
             // Three different first letters, so the typed b has an item to jump to if the list
             // goes on after the handler.
             for (const char* item : {"alpha", "beta", "gamma"}) list->Items()->Add(item);
             return list;
         },
         false, [this] { Screen().TypeText("b"); }},
    };
    for (const Path& p : paths) {
        for (const bool freesForm : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (freesForm ? ", the form freed" : ", the control freed"));
            TForm* form = NewForm(320, 200);
            TWinControl* control = p.make(*form);
            auto* other = Add<TEdit>(form, "Other", 10, 160, 100, 21);
            form->Show();
            Pump();
            control->SetFocus();
            Pump();
            const auto formAlive = form->AliveToken();
            const auto alive = control->AliveToken();
            int runs = 0;
            // The conversion to TObject is needed because the two branches have different pointer
            // types.
            const auto frees = FreeOnFirstRun(runs, freesForm ? static_cast<TObject*>(form) : control);
            if (p.onKeyDown) control->OnKeyDown = TKeyEvent::FromFunction([frees](TObject*, WORD&, TShiftState) { frees(); });
            else control->OnKeyPress = TKeyPressEvent::FromFunction([frees](TObject*, char&) { frees(); });
            p.act();
            Pump();
            ExpectFreedOnce(runs, *alive, *formAlive, freesForm, form, other);
            Pump();
        }
    }
}

// A press, a release or a click on a track bar or a speed button reaches the
// application's handler (the mouse's, a click's, a track bar's change or its
// taking the focus) before the control's own handling of it; the handler
// frees the control or the form. Nothing runs on in what was freed, and the
// form left goes on.
TEST_F(VisualTest, AMouseButtonStopsWhereTheHandlerFreedTheControl)
{
    enum class Hook { MouseDown, MouseMove, MouseUp, Click, Change, Enter };
    struct Path {
        const char* name;
        bool speedButton;  // else a track bar
        Hook hook;
        std::function<void(TControl&)> act;
    };
    // On a track bar standing at 0 the point lies right of the thumb, so one click pages, takes
    // the focus and raises the mouse events. The speed button is made large enough for the same
    // point to hit it.
    const auto click = [this](TControl& c) { Screen().Click(At(&c, 150, 20)); };
    const auto pressThumb = [this](TControl& c) {
        // The points are taken first: a handler may free the bar on the way.
        const RECT thumb = static_cast<TTrackBar&>(c).ThumbRect();
        const POINT from = At(&c, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
        const POINT to = At(&c, 150, 20);
        // Pressed on the thumb and let go at another place with no move between, so a change of
        // position can only come from the release.
        Screen().ButtonDown(from);
        Pump();
        Screen().ButtonUp(to);
    };
    const auto dragThumb = [this](TControl& c) {
        const RECT thumb = static_cast<TTrackBar&>(c).ThumbRect();
        const POINT from = At(&c, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
        const POINT via = At(&c, 120, 20);
        Screen().ButtonDown(from);
        Pump();
        // Here the position follows the move, and the release is at the same point, so the handler
        // for moves is the one under test.
        Screen().MoveMouse(via);
        Pump();
        Screen().ButtonUp(via);
    };
    const Path paths[] = {
        {"a track bar pressed, its mouse-down handler", false, Hook::MouseDown, click},
        {"a track bar released, its mouse-up handler", false, Hook::MouseUp, click},
        {"a track bar clicked, its click handler", false, Hook::Click, click},
        {"a track bar paged by a press, its change handler", false, Hook::Change, click},
        {"a track bar pressed unfocused, its enter handler", false, Hook::Enter, click},
        {"a track bar's thumb pressed and let go elsewhere, its mouse-up handler", false, Hook::MouseUp, pressThumb},
        {"a track bar's thumb pressed and let go elsewhere, its change handler", false, Hook::Change, pressThumb},
        {"a track bar's thumb dragged, its mouse-move handler", false, Hook::MouseMove, dragThumb},
        {"a speed button pressed, its mouse-down handler", true, Hook::MouseDown, click},
        {"a speed button released, its mouse-up handler", true, Hook::MouseUp, click},
        {"a speed button clicked, its click handler", true, Hook::Click, click},
    };
    for (const Path& p : paths) {
        for (const bool freesForm : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (freesForm ? ", the form freed" : ", the control freed"));
            TForm* form = NewForm(320, 200);
            TControl* control = nullptr;
            if (p.speedButton) {
                auto* button = CreateObject<TSpeedButton>(static_cast<TComponent*>(form));
                // Given the size of 200 by 40 so that the shared click point of 150, 20 falls
                // inside.
                button->SetBounds(10, 10, 200, 40);
                // With a group and AllowAllUp a click changes whether the button is down. That
                // gives it a state of its own to handle besides the handler that may have freed
                // it.
                button->SetGroupIndex(1);
                button->SetAllowAllUp(true);
                button->SetParent(form);
                control = button;
            } else {
                control = Add<TTrackBar>(form, "Track", 10, 10, 200, 45);
            }
            auto* other = Add<TEdit>(form, "Other", 10, 160, 100, 21);
            form->Show();
            Pump();
            // Keeps the focus off the track bar, so that pressing the bar has to fetch it and
            // raise OnEnter.
            other->SetFocus();
            Pump();
            const auto formAlive = form->AliveToken();
            const auto alive = control->AliveToken();
            int runs = 0;
            const auto frees = FreeOnFirstRun(runs, freesForm ? static_cast<TObject*>(form) : control);
            // Press and release handlers have the same signature, so one object serves both hooks.
            const auto onButton = TMouseEvent::FromFunction(
                [frees](TObject*, TMouseButton, TShiftState, int, int) { frees(); });
            switch (p.hook) {
            case Hook::MouseDown: control->OnMouseDown = onButton; break;
            case Hook::MouseMove:
                control->OnMouseMove = TMouseMoveEvent::FromFunction([frees](TObject*, TShiftState, int, int) { frees(); });
                break;
            case Hook::MouseUp: control->OnMouseUp = onButton; break;
            case Hook::Click: control->OnClick = TNotifyEvent::FromFunction([frees](TObject*) { frees(); }); break;
            case Hook::Change:
                // OnChange is the track bar's own event. The cast holds because the table uses
                // this hook and the enter hook for track bars only.
                static_cast<TTrackBar*>(control)->OnChange = TNotifyEvent::FromFunction([frees](TObject*) { frees(); });
                break;
            case Hook::Enter:
                static_cast<TTrackBar*>(control)->OnEnter = TNotifyEvent::FromFunction([frees](TObject*) { frees(); });
                break;
            }
            p.act(*control);
            Pump();
            ExpectFreedOnce(runs, *alive, *formAlive, freesForm, form, other);
            Pump();
        }
    }
}
