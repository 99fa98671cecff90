// Dialogs from templates, their keys and focus, buttons, statics and
// message boxes, driven by synthetic input.
#include <cstring>
#include <map>

#include "ctl_fixture.h"

namespace ctltest {
namespace {

constexpr int kAboutId = 108;
constexpr int kStatusText = 1010;

quelvo::ctl::DialogTemplate AboutTemplate()
{
    quelvo::ctl::DialogTemplate t;
    t.caption = "About";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    t.cx = 250;
    t.cy = 82;
    // Each item gives class, text, id, style, extended style, then x, y, width and height in
    // dialog units.
    t.items = {
        {"BUTTON", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 193, 7, 50, 14},
        {"STATIC", "Current Operation:", kStatusText, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 16, 7, 173, 69},
    };
    return t;
}

// What AboutProc saw from inside the dialog. The dialog is gone when the modal call returns, so
// the tests read these copies instead.
struct AboutRun {
    std::string textSeen;
    RECT client{};
    RECT mapped{};
    bool ownerEnabledInside = true;
    HWND owner = nullptr;
};
AboutRun gAbout;

// On WM_INITDIALOG it writes the status text, reads it back and measures the client area while the
// controls exist; TRUE lets the dialog manager set the first focus. OK and Cancel end the dialog
// with their own id as the result, and FALSE leaves other messages to the default handling.
INT_PTR AboutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, kStatusText, "Quelvo\r\n\r\n\r\nIdle");
        char buf[64];
        GetDlgItemTextA(dialog, kStatusText, buf, sizeof buf);
        gAbout.textSeen = buf;
        GetClientRect(dialog, &gAbout.client);
        // The size from AboutTemplate, in dialog units; MapDialogRect turns it into pixels in
        // place, using this dialog's font.
        gAbout.mapped = RECT{0, 0, 250, 82};
        MapDialogRect(dialog, &gAbout.mapped);
        if (gAbout.owner) gAbout.ownerEnabledInside = IsWindowEnabled(gAbout.owner) != FALSE;
        return TRUE;
    }
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The suite of the tests that need no more than the plain fixture.
using CtlDialogTest = CtlTest;

class DialogTest : public CtlTest {
protected:
    void SetUp() override
    {
        CtlTest::SetUp();
        // The record is global and outlives a test, so each one starts from an empty record with
        // no owner.
        gAbout = AboutRun{};
        quelvo::ctl::RegisterDialogTemplate(nullptr, kAboutId, AboutTemplate());
    }
};

// Enter presses the default OK button. Escape gives IDCANCEL although the template has no Cancel
// button. Space presses OK because it is the only tab stop and so has the focus.
TEST_F(DialogTest, AboutDialogAnswersEnterAndEscape)
{
    struct Case {
        int key;
        INT_PTR expected;
    } cases[] = {{VK_RETURN, IDOK}, {VK_ESCAPE, IDCANCEL}, {VK_SPACE, IDOK}};
    for (const Case& c : cases) {
        Screen().PressKey(c.key);  // waits in the queue for the dialog
        EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kAboutId), nullptr, AboutProc, 0), c.expected);
        EXPECT_EQ(gAbout.textSeen, "Quelvo\r\n\r\n\r\nIdle");
        // A template's width and height describe the client area, so 250 by 82 units converted to
        // pixels must match it exactly, with the caption and frame outside.
        EXPECT_EQ(gAbout.client.right, gAbout.mapped.right);
        EXPECT_EQ(gAbout.client.bottom, gAbout.mapped.bottom);
        EXPECT_GT(gAbout.mapped.right, 250);  // dialog units are wider than pixels
        // "#32770" is the system's window class for dialogs: none may be left once the modal call
        // has returned.
        EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
    }
}

TEST_F(DialogTest, OwnerIsDisabledWhileTheDialogRuns)
{
    gAbout.owner = host_;
    bool enabledInIdle = true;
    // Runs inside the dialog's modal loop, the only time the owner can be seen disabled. It must
    // also press Enter, as nothing else ends the dialog.
    H().idle.push_back([&] {
        enabledInIdle = IsWindowEnabled(host_) != FALSE;
        Screen().PressKey(VK_RETURN);
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kAboutId), host_, AboutProc, 0), IDOK);
    EXPECT_FALSE(enabledInIdle);
    EXPECT_TRUE(IsWindowEnabled(host_));
    EXPECT_GE(H().Count(WM_ENTERIDLE), 1);
}

TEST_F(DialogTest, TemplatesThatCannotBeShownGiveMinusOne)
{
    // An id and a name that were never registered; -1 is the failure result, distinct from the ids
    // the dialog procedure ends with.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, AboutProc, 0), -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, "NoSuchDialog", nullptr, AboutProc, 0), -1);
    quelvo::ctl::DialogTemplate bad = AboutTemplate();
    bad.cx = -5;
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &bad, nullptr, AboutProc, 0), -1);
    quelvo::ctl::DialogTemplate unknownClass = AboutTemplate();
    // Added behind two valid items, so the check for leftover windows below also covers a dialog
    // that fails because of one bad control.
    unknownClass.items.push_back({"NoSuchClass", "", 5, WS_CHILD, 0, 0, 0, 10, 10});
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &unknownClass, nullptr, AboutProc, 0), -1);
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, nullptr, nullptr, AboutProc, 0), -1);
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
    // Nobody could answer on the headless display of a program.
    quelvo::ctl::AllowModalOnHeadlessDisplay(false);
    // With modal loops disallowed each call must return at once with its own failure value: -1 for
    // a dialog, 0 for a message box, FALSE for a menu.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kAboutId), nullptr, AboutProc, 0), -1);
    EXPECT_EQ(MessageBoxA(host_, "text", "caption", MB_OK), 0);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "item");
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, host_, nullptr));
    DestroyMenu(menu);
    EXPECT_EQ(FindWindowA("#32770", nullptr), nullptr);
    // Allowed again, since the named dialog below has to run its modal loop.
    quelvo::ctl::AllowModalOnHeadlessDisplay(true);
    // Named templates are found whatever the case.
    quelvo::ctl::RegisterDialogTemplate(nullptr, "Settings", AboutTemplate());
    // Queued beforehand; the dialog reads it once its loop starts.
    Screen().PressKey(VK_RETURN);
    EXPECT_EQ(DialogBoxParamA(nullptr, "SETTINGS", nullptr, AboutProc, 0), IDOK);
}

// A form with push buttons, check boxes and a radio group.
enum { kApply = 10, kCheck = 11, kThree = 12, kRadioA = 13, kRadioB = 14, kRadioC = 15, kLabel = 16, kPlain = 17 };

// The item order is the tab order, and the tests depend on it. WS_GROUP on "Radio A" opens the
// radio group and the one on "Apply" closes it, which keeps the arrow keys among the three radios.
// Two mnemonics are shared on purpose of the tests below: C by "Check" and "Radio C", A by "Radio
// A" and "Apply". The label stands right before "Check", so its letter leads there.
quelvo::ctl::DialogTemplate FormTemplate()
{
    quelvo::ctl::DialogTemplate t;
    t.caption = "Form";
    // Adds to the template's default style, where AboutTemplate replaces it.
    t.style |= DS_CENTER;
    t.cx = 200;
    t.cy = 140;
    DWORD child = WS_CHILD | WS_VISIBLE;
    t.items = {
        {"STATIC", "&Label", kLabel, child | SS_LEFT, 0, 5, 5, 40, 10},
        {"BUTTON", "&Check", kCheck, child | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 50, 5, 60, 12},
        {"BUTTON", "&Three", kThree, child | WS_TABSTOP | BS_AUTO3STATE, 0, 50, 20, 60, 12},
        {"BUTTON", "Radio &A", kRadioA, child | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 5, 40, 60, 12},
        {"BUTTON", "Radio &B", kRadioB, child | BS_AUTORADIOBUTTON, 0, 5, 55, 60, 12},
        {"BUTTON", "Radio &C", kRadioC, child | BS_AUTORADIOBUTTON, 0, 5, 70, 60, 12},
        {"BUTTON", "&Apply", kApply, child | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 0, 5, 100, 50, 14},
        {"BUTTON", "Plain", kPlain, child | WS_TABSTOP | BS_PUSHBUTTON, 0, 60, 100, 50, 14},
        {"BUTTON", "OK", IDOK, child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 90, 120, 50, 14},
        {"BUTTON", "Cancel", IDCANCEL, child | WS_TABSTOP | BS_PUSHBUTTON, 0, 145, 120, 50, 14},
    };
    return t;
}

// Filled by FormProc; the check states are written only when OK or Cancel ends the form.
struct FormLog {
    std::vector<int> clicked;  // BN_CLICKED ids in order
    std::map<int, UINT> checks;
};
FormLog gForm;

// Logs the id of each click command, the closing one included. Escape also arrives here, as
// IDCANCEL with a notification code equal to BN_CLICKED (0), so a form closed by Escape has
// IDCANCEL as its last entry.
INT_PTR FormProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        gForm.clicked.push_back(id);
        if (id == IDOK || id == IDCANCEL) {
            // Read before EndDialog, because a modal dialog's controls no longer exist when the
            // test gets control back.
            for (int c : {kCheck, kThree, kRadioA, kRadioB, kRadioC}) gForm.checks[c] = IsDlgButtonChecked(dialog, c);
            EndDialog(dialog, id);
        }
        return TRUE;
    }
    return FALSE;
}

// Runs the form with a script of actions. The helpers below don't act when called: they return
// closures that Run queues and the form's modal loop triggers one at a time, each after the input
// of the previous one has been worked off.
class FormTest : public CtlTest {
protected:
    void SetUp() override
    {
        CtlTest::SetUp();
        gForm = FormLog{};
        form_ = FormTemplate();
    }
    // Runs the form; after each action the focused control's id is noted.
    INT_PTR Run(const std::vector<std::function<void()>>& actions)
    {
        for (const auto& a : actions)
            H().idle.push_back([this, a] {
                // Noted before the action runs, so entry 0 is the initial focus and entry n shows
                // the effect of the first n actions. The action that closes the form adds no entry
                // after itself.
                focus_.push_back(GetDlgCtrlID(GetFocus()));
                a();
            });
        // The owner must be host_: WM_ENTERIDLE goes to the owner, and its procedure is what runs
        // the queue. The script has to end the form, or this call doesn't return.
        return DialogBoxIndirectParamA(nullptr, &form_, host_, FormProc, 0);
    }
    std::function<void()> Key(int vk)
    {
        return [this, vk] { Screen().PressKey(vk); };
    }
    // Shift stays down around the key, which makes Tab go backwards.
    std::function<void()> ShiftKey(int vk)
    {
        return [this, vk] {
            Screen().KeyDown(VK_SHIFT);
            Screen().PressKey(vk);
            Screen().KeyUp(VK_SHIFT);
        };
    }
    // Keeps only the pointer, so the text must live until the action runs; string literals do.
    std::function<void()> Type(const char* text)
    {
        return [this, text] { Screen().TypeText(text); };
    }
    std::function<void()> ClickItem(int id)
    {
        return [this, id] {
            // Looked up when the action runs, since the form doesn't exist yet while the script is
            // being put together.
            HWND item = GetDlgItem(FindWindowA("#32770", nullptr), id);
            RECT r;
            GetWindowRect(item, &r);
            // Just inside the left edge at half height: for a control with top 40 and bottom 60
            // that is y = 50.
            Screen().Click(POINT{r.left + 3, (r.top + r.bottom) / 2});
            // Moves the clock on, so that a following click on the same control isn't taken for a
            // double click.
            clock_.Advance(600);
        };
    }

    quelvo::ctl::DialogTemplate form_;
    std::vector<int> focus_;
};

TEST_F(FormTest, TabOrderAndFocusFromInitDialog)
{
    // Six actions give six entries. Three Tabs go from Check over Three and Radio A to Apply,
    // skipping Radio B and C; the fourth reaches Plain, Shift+Tab returns to Apply, and that is
    // noted before Escape closes the form.
    EXPECT_EQ(Run({Key(VK_TAB), Key(VK_TAB), Key(VK_TAB), Key(VK_TAB), ShiftKey(VK_TAB), Key(VK_ESCAPE)}), IDCANCEL);
    // The first tab stop has the focus after WM_INITDIALOG returned TRUE;
    // the radio group is one stop; Tab wraps from Cancel.
    EXPECT_EQ(focus_, (std::vector<int>{kCheck, kThree, kRadioA, kApply, kPlain, kApply}));
}

TEST_F(FormTest, EnterPressesTheDefaultOrTheFocusedButton)
{
    // The focus starts on a check box, which doesn't answer Enter itself, so the default button OK
    // does.
    EXPECT_EQ(Run({Key(VK_RETURN)}), IDOK);
    EXPECT_EQ(gForm.clicked, std::vector<int>{IDOK});

    gForm = FormLog{};
    focus_.clear();
    // Focus on "Plain" then Enter: the focused push button answers.
    EXPECT_EQ(Run({ClickItem(kPlain), Key(VK_RETURN), Key(VK_TAB), Key(VK_RETURN)}), IDOK);
    // The click gives the first Plain and Enter the second; Tab then moves on to OK, where Enter
    // gives the last entry and ends the form.
    EXPECT_EQ(gForm.clicked, (std::vector<int>{kPlain, kPlain, IDOK}));
    // DM_SETDEFID moves the default.
    gForm = FormLog{};
    H().idle.push_back([] {
        HWND d = FindWindowA("#32770", nullptr);
        SendMessageA(d, DM_SETDEFID, IDCANCEL, 0);
        // Only the low word holds the id; the high word carries a flag saying that there is a
        // default.
        EXPECT_EQ(LOWORD(SendMessageA(d, DM_GETDEFID, 0, 0)), IDCANCEL);
        // Moving the default also swaps the button styles, so the old button stops looking like
        // the default.
        EXPECT_EQ(GetWindowLongA(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
        EXPECT_EQ(GetWindowLongA(GetDlgItem(d, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        // Away from the push buttons: a focused one would answer Enter itself and hide which
        // button is the default.
        SetFocus(GetDlgItem(d, kCheck));
    });
    // A second action, so the key is pressed only after the new default and focus are in place.
    H().idle.push_back([this] { Screen().PressKey(VK_RETURN); });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &form_, host_, FormProc, 0), IDCANCEL);
}

TEST_F(FormTest, FocusedPushButtonLooksDefault)
{
    auto type = [](int id) {
        // The button type shares the style word with other flags; the mask leaves the type alone
        // for comparison.
        return GetWindowLongA(GetDlgItem(FindWindowA("#32770", nullptr), id), GWL_STYLE) & BS_TYPEMASK;
    };
    std::vector<std::pair<DWORD, DWORD>> seen;  // (Plain, OK) after each step
    auto note = [&] { seen.emplace_back(type(kPlain), type(IDOK)); };
    // Each action first notes the result of the previous focus change and then makes the next one.
    // The three notes thus show the focus on Check, on Plain and on Check again: the default look
    // goes from OK to Plain and back.
    H().idle.push_back([&] {
        note();
        SetFocus(GetDlgItem(FindWindowA("#32770", nullptr), kPlain));
    });
    H().idle.push_back([&] {
        note();
        SetFocus(GetDlgItem(FindWindowA("#32770", nullptr), kCheck));
    });
    H().idle.push_back([&] {
        note();
        Screen().PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &form_, host_, FormProc, 0), IDCANCEL);
    EXPECT_EQ(seen, (std::vector<std::pair<DWORD, DWORD>>{{BS_PUSHBUTTON, BS_DEFPUSHBUTTON},
                                                          {BS_DEFPUSHBUTTON, BS_PUSHBUTTON},
                                                          {BS_PUSHBUTTON, BS_DEFPUSHBUTTON}}));
}

TEST_F(FormTest, ButtonsByMouseSpaceArrowsAndMnemonics)
{
    struct Case {
        const char* name;
        std::vector<std::function<void()>> actions;
        // Only the controls listed are compared; the others may have any state.
        std::map<int, UINT> checks;
    };
    // Three clicks take the check box 0, 1, 0, 1, and two take the three-state box 0, 1, 2
    // (BST_INDETERMINATE). The letters "tb" work without Alt because the focused check box takes
    // no characters: T checks Three, B checks Radio B.
    std::vector<Case> cases = {
        {"click toggles", {ClickItem(kCheck), ClickItem(kCheck), ClickItem(kCheck), Key(VK_ESCAPE)},
         {{kCheck, 1}, {kThree, 0}, {kRadioA, 0}}},
        {"three states cycle", {ClickItem(kThree), ClickItem(kThree), Key(VK_ESCAPE)}, {{kThree, BST_INDETERMINATE}}},
        {"space on the focused box", {Key(VK_SPACE), Key(VK_ESCAPE)}, {{kCheck, 1}}},
        {"radio group is exclusive", {ClickItem(kRadioA), ClickItem(kRadioC), Key(VK_ESCAPE)},
         {{kRadioA, 0}, {kRadioB, 0}, {kRadioC, 1}}},
        {"arrows move and check within the group", {ClickItem(kRadioA), Key(VK_DOWN), Key(VK_ESCAPE)},
         {{kRadioA, 0}, {kRadioB, 1}}},
        {"mnemonic letters", {Type("tb"), Key(VK_ESCAPE)}, {{kThree, 1}, {kRadioB, 1}, {kCheck, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gForm = FormLog{};
        EXPECT_EQ(Run(c.actions), IDCANCEL);
        for (auto [id, v] : c.checks) EXPECT_EQ(gForm.checks[id], v) << id;
        // Actions that were not reached must not run in the next case's form.
        H().idle.clear();
    }
}

// The keys a dialog answers for itself behave alike in the modal loop and
// in a modeless dialog whose program loop calls IsDialogMessageA.
TEST_F(FormTest, DialogKeysModalAndModeless)
{
    // Alt is held around the key, so the letter comes as a system key, which reaches the mnemonics
    // wherever the focus is.
    auto alt = [this](int vk) -> std::function<void()> {
        return [this, vk] {
            Screen().KeyDown(VK_MENU);
            Screen().PressKey(vk);
            Screen().KeyUp(VK_MENU);
        };
    };
    struct Case {
        const char* name;
        std::vector<std::function<void()>> actions;
        std::vector<int> clicked;
        int focus;  // 0 when the dialog ended before it could be seen
        std::map<int, UINT> checks;
    };
    // The focus starts on Check. A letter that one control carries presses it; a shared one only
    // moves the focus to the next match, so "c" goes to Radio C, and Alt+A twice goes to Radio A
    // and then Apply. The label can't take the focus, so Alt+L from Radio A lands on Check, the
    // stop after the label. Four Tabs reach Plain, where Enter presses Plain; one Tab reaches
    // Three, where Enter falls to OK.
    std::vector<Case> cases = {
        {"alt and a letter presses a check box", {alt('T')}, {kThree}, kThree, {{kThree, 1}, {kCheck, 0}}},
        {"plain letters where the focus takes none", {Type("tb")}, {kThree, kRadioB}, kRadioB,
         {{kThree, 1}, {kRadioB, 1}}},
        {"mnemonics ignore case", {Type("T")}, {kThree}, kThree, {{kThree, 1}}},
        {"a letter shared by a box and a radio", {Type("c")}, {}, kRadioC, {{kCheck, 0}, {kRadioC, 0}}},
        {"a label hands the focus to the next stop", {Key(VK_TAB), Key(VK_TAB), alt('L')}, {}, kCheck, {{kCheck, 0}}},
        {"a shared mnemonic only moves the focus", {alt('A'), alt('A')}, {}, kApply, {{kRadioA, 0}}},
        {"letters no control carries do nothing", {Type("z9"), alt('Q')}, {}, kCheck, {{kCheck, 0}}},
        {"enter on a focused push button", {Key(VK_TAB), Key(VK_TAB), Key(VK_TAB), Key(VK_TAB), Key(VK_RETURN)},
         {kPlain}, kPlain, {}},
        {"enter elsewhere presses the default", {Key(VK_TAB), Key(VK_RETURN)}, {IDOK}, 0, {{kThree, 0}}},
    };
    for (bool modeless : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (modeless ? " (modeless)" : " (modal)"));
            gForm = FormLog{};
            // An action left from the previous case refers to locals of a finished loop pass and
            // must not run.
            H().idle.clear();
            int focus = 0;
            std::map<int, UINT> checks;
            if (modeless) {
                HWND d = CreateDialogIndirectParamA(nullptr, &form_, host_, FormProc, 0);
                ASSERT_NE(d, nullptr);
                ShowWindow(d, SW_SHOW);
                SetActiveWindow(d);
                // Same start as in the modal run, as the expected results count the Tabs from the
                // check box.
                SetFocus(GetDlgItem(d, kCheck));
                for (const auto& action : c.actions) {
                    action();
                    // The program's own loop: the dialog sees its messages first.
                    MSG msg;
                    // Empties the queue after each action, so the next one meets the finished
                    // effect of the last. A message the dialog has taken must not be dispatched
                    // again, or its key would act twice.
                    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                        if (!IsDialogMessageA(d, &msg)) {
                            TranslateMessage(&msg);
                            DispatchMessageA(&msg);
                        }
                    }
                }
                if (c.focus) focus = GetDlgCtrlID(GetFocus());
                // Read here while the controls exist; nothing in this run presses Escape, so the
                // states can't be taken from FormProc's log as in the modal run.
                for (int id : {kCheck, kThree, kRadioA, kRadioB, kRadioC}) checks[id] = IsDlgButtonChecked(d, id);
                DestroyWindow(d);
            } else {
                std::vector<std::function<void()>> actions = c.actions;
                // Closes the form after the case's own actions and notes the focus just before.
                // When a case ends the form itself, this is never reached and the focus stays 0.
                actions.push_back([&] {
                    focus = GetDlgCtrlID(GetFocus());
                    Screen().PressKey(VK_ESCAPE);
                });
                INT_PTR ended = Run(actions);
                // A case without an expected focus has ended by its own Enter, with IDOK; the
                // others end by the added Escape.
                EXPECT_EQ(ended, c.focus ? IDCANCEL : IDOK);
                if (ended == IDCANCEL) {
                    ASSERT_FALSE(gForm.clicked.empty());
                    // Removes the IDCANCEL logged for the added Escape, which the modeless run
                    // doesn't have, so one expected list serves both.
                    gForm.clicked.pop_back();
                }
                checks = gForm.checks;
            }
            EXPECT_EQ(gForm.clicked, c.clicked);
            if (c.focus) {
                EXPECT_EQ(focus, c.focus);
            }
            for (auto [id, v] : c.checks) EXPECT_EQ(checks[id], v) << id;
        }
    }
}

// Calls the item functions directly on a modeless form, which needs no loop and no scripted input.
TEST_F(FormTest, ItemHelpers)
{
    HWND d = CreateDialogIndirectParamA(nullptr, &form_, host_, FormProc, 0);
    ASSERT_NE(d, nullptr);
    // A failed conversion gives 0 as well as a false flag. Spaces around the number are accepted,
    // trailing letters are not, and a minus sign needs the signed reading. The limits are those of
    // 32 bits: 4294967295 is the largest unsigned value, while 2147483648 is one more than the
    // largest signed one.
    struct IntCase {
        const char* text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    } cases[] = {
        {"42", FALSE, TRUE, 42},          {" -7 ", TRUE, TRUE, static_cast<UINT>(-7)}, {"-7", FALSE, FALSE, 0},
        {"12a", TRUE, FALSE, 0},          {"", TRUE, FALSE, 0},                        {"99999999999", FALSE, FALSE, 0},
        {"4294967295", FALSE, TRUE, 4294967295u}, {"2147483648", TRUE, FALSE, 0},
    };
    for (const IntCase& c : cases) {
        SetDlgItemTextA(d, kLabel, c.text);
        // Neither TRUE nor FALSE, so the check below also proves that the call wrote the flag.
        BOOL ok = 2;
        EXPECT_EQ(GetDlgItemInt(d, kLabel, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    SetDlgItemInt(d, kLabel, static_cast<UINT>(-12), TRUE);
    char buf[8];
    // The count leaves out the terminating zero: "-12" gives 3.
    EXPECT_EQ(GetDlgItemTextA(d, kLabel, buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "-12");
    EXPECT_EQ(GetDlgItemTextA(d, 4242, buf, sizeof buf), 0u);
    // The buffer still held "-12", so an empty string shows that a missing item clears it.
    EXPECT_STREQ(buf, "");
    // Checks the one radio and clears the others in the id range from first to last.
    EXPECT_TRUE(CheckRadioButton(d, kRadioA, kRadioC, kRadioB));
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioB), 1u);
    EXPECT_EQ(IsDlgButtonChecked(d, kRadioA), 0u);
    EXPECT_TRUE(CheckDlgButton(d, kThree, BST_INDETERMINATE));
    EXPECT_EQ(SendDlgItemMessageA(d, kThree, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_EQ(SendDlgItemMessageA(d, kCheck, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);
    EXPECT_EQ(SendDlgItemMessageA(d, IDOK, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(SendDlgItemMessageA(d, kLabel, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    EXPECT_NE(GetDialogBaseUnits(), 0);
    RECT r{0, 0, 4, 8};
    EXPECT_FALSE(MapDialogRect(host_, &r));  // not a dialog
    EXPECT_TRUE(EndDialog(d, 3));
    EXPECT_TRUE(IsWindow(d));  // a modeless dialog stays until destroyed
    DestroyWindow(d);
}

// The keys are queued before each box opens and are read by its modal loop. Escape answers OK when
// that is the only button, and Cancel where there is one.
TEST_F(CtlDialogTest, MessageBoxAnswers)
{
    struct Case {
        UINT type;
        std::vector<int> keys;  // letters typed as characters
        int expected;
    } cases[] = {
        {MB_OK, {VK_RETURN}, IDOK},
        {MB_OK | MB_ICONINFORMATION, {VK_ESCAPE}, IDOK},
        {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
        {MB_OKCANCEL, {VK_TAB, VK_RETURN}, IDCANCEL},
        {MB_YESNO, {VK_RETURN}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
        {MB_YESNO, {VK_ESCAPE, 'N'}, IDNO},  // Escape does nothing without Cancel
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {VK_RETURN}, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON4, {VK_RETURN}, IDCANCEL},  // beyond the last: the last
        {MB_YESNOCANCEL, {'Y'}, IDYES},
        {MB_RETRYCANCEL, {VK_RETURN}, IDRETRY},
        {MB_ABORTRETRYIGNORE, {'I'}, IDIGNORE},
    };
    for (const Case& c : cases) {
        for (int k : c.keys) {
            // Capitals in the table stand for typed letters and are sent in lower case: 'N' is 78,
            // plus 32 gives 110, 'n'. Return (13), Escape (27) and Tab (9) lie outside the range
            // from 65 to 90 and go as plain keys.
            if (k >= 'A' && k <= 'Z') Screen().TypeText(std::string(1, static_cast<char>(k + 32)));
            else Screen().PressKey(k);
        }
        EXPECT_EQ(MessageBoxA(host_, "Something happened.\nAnother line.", "Quelvo", c.type), c.expected)
            << c.type;
        EXPECT_TRUE(IsWindowEnabled(host_));
    }
}

TEST_F(CtlDialogTest, MessageBoxHasAnIconOnlyWhenAskedFor)
{
    struct Case {
        UINT icon;
        bool shown;
    } cases[] = {{MB_ICONERROR, true}, {MB_ICONWARNING, true}, {MB_ICONQUESTION, true}, {MB_ICONINFORMATION, true}, {0, false}};
    for (const Case& c : cases) {
        bool hasIcon = false;
        RECT icon{}, text{};
        // The box exists only while MessageBoxA runs, so its rectangles are copied out here and
        // compared after it has closed.
        H().idle.push_back([&] {
            HWND box = FindWindowA("#32770", nullptr);
            HWND i = GetDlgItem(box, 0xFFFE);
            hasIcon = i != nullptr;
            if (i) GetWindowRect(i, &icon);
            GetWindowRect(GetDlgItem(box, 0xFFFF), &text);
            Screen().PressKey(VK_RETURN);
        });
        EXPECT_EQ(MessageBoxA(host_, "Text", "Caption", MB_OK | c.icon), IDOK);
        EXPECT_EQ(hasIcon, c.shown) << c.icon;
        if (c.shown) {
            EXPECT_LE(icon.right, text.left);  // the text stands beside the icon
        }
    }
}

// A short text under a long title: the box is as wide as the title needs
// in the caption font, so the window manager need not cut it.
TEST_F(CtlDialogTest, MessageBoxIsWideEnoughForItsTitle)
{
    NONCLIENTMETRICSA metrics{};
    // The call checks the structure's size, so it has to be set first.
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
    HDC dc = GetDC(nullptr);
    // The text is measured with the font selected into the device context; the old one is kept to
    // be put back.
    HGDIOBJ old = SelectObject(dc, font);
    for (const char* title : {"Quelvo", "Quelvo Configuration GUI", "Quelvo Configuration GUI: a title longer than any text"}) {
        SIZE text{};
        GetTextExtentPoint32A(dc, title, static_cast<int>(std::strlen(title)), &text);
        RECT box{};
        H().idle.push_back([&] {
            GetWindowRect(FindWindowA("#32770", nullptr), &box);
            Screen().PressKey(VK_RETURN);
        });
        EXPECT_EQ(MessageBoxA(host_, "Not found.", title, MB_OK | MB_ICONWARNING), IDOK);
        // Beyond the title itself the box must leave three caption heights: with a title 200
        // pixels wide and a caption 20 high, at least 260.
        EXPECT_GE(box.right - box.left, text.cx + 3 * GetSystemMetrics(SM_CYCAPTION)) << title;
    }
    // A font can't be deleted while it is selected, so the old one goes back first.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
}

// Without SS_NOTIFY a static answers the hit test as transparent, and the click goes to the window
// beneath; so of two clicks only the one on control 22 is reported.
TEST_F(CtlDialogTest, StaticPassesClicksUnlessNotify)
{
    HWND quiet = MakeChild("STATIC", "quiet", SS_LEFT, 10, 10, 80, 20, 21);
    HWND loud = MakeChild("STATIC", "loud", SS_LEFT | SS_NOTIFY, 10, 40, 80, 20, 22);
    ASSERT_TRUE(quiet && loud);
    Click(quiet, 5, 5);
    Click(loud, 5, 5);
    EXPECT_EQ(H().Commands(STN_CLICKED), std::vector<WORD>{22});
    EXPECT_EQ(SendMessageA(quiet, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    // The text is painted in the parent's colours for statics.
    H().log.clear();
    // Forces a repaint, during which the static asks its parent for colours; the log was emptied
    // first so that only this repaint counts.
    InvalidateRect(quiet, nullptr, TRUE);
    Pump();
    EXPECT_GE(H().Count(WM_CTLCOLORSTATIC), 1);
}

}  // namespace
}  // namespace ctltest
