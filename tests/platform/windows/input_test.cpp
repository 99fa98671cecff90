// Focus, activation, capture, mouse and keyboard input, hooks and dialog keys,
// driven through the headless display.
#include "tests/platform/windows/win_fixture.h"

using namespace wintest;
using InputLog = std::vector<std::string>;

namespace {

// Adds nothing to WinTest; it names the suite. The tests share one pattern: build windows with
// Make, clear the recorder, feed input through Screen() or call the API, pump if messages were
// queued, then compare the filtered log. The comparison is exact and ordered, so Rec().Clear() has
// to stand between the setup and the step under test.
class Input : public WinTest {};

// Keeping WM_ACTIVATEAPP in the filter also proves its absence: a switch between two windows of
// the same program must not log it.
const std::set<std::string> kFocus = {"WM_SETFOCUS", "WM_KILLFOCUS", "WM_ACTIVATE", "WM_NCACTIVATE", "WM_ACTIVATEAPP"};

TEST_F(Input, FocusMovesBetweenSiblingsAndIntoChildren)
{
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    HWND a = Make("a", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
    HWND b = Make("b", WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, top, 2);
    HWND bb = Make("bb", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, b, 3);
    struct Step {
        HWND target;
        InputLog expected;
        HWND focus;
    };
    // The steps run in sequence, each starting from the focus the one before left. The first
    // relies on top having taken the focus when it was created visible. Asking again for bb logs
    // nothing, and after the null step the next WM_SETFOCUS names 0 as the previous holder.
    const Step steps[] = {
        {a, {"top WM_KILLFOCUS a", "a WM_SETFOCUS top"}, a},
        {b, {"a WM_KILLFOCUS b", "b WM_SETFOCUS a"}, b},
        {bb, {"b WM_KILLFOCUS bb", "bb WM_SETFOCUS b"}, bb},
        {bb, {}, bb},
        {nullptr, {"bb WM_KILLFOCUS 0"}, nullptr},
        {a, {"a WM_SETFOCUS 0"}, a},
    };
    for (const Step& s : steps) {
        Rec().Clear();
        SetFocus(s.target);
        EXPECT_EQ(Rec().Only(kFocus), s.expected) << Rec().NameOf(s.target);
        EXPECT_EQ(GetFocus(), s.focus);
    }
    // The last step left the focus on a, so this disables the focus window itself, not just some
    // sibling.
    EnableWindow(a, FALSE);
    EXPECT_EQ(GetFocus(), nullptr) << "a disabled window gives the focus up";
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(GetFocus(), nullptr) << "and cannot take it";
}

TEST_F(Input, ActivationBetweenTwoTopLevelWindows)
{
    HWND one = Make("one", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // Created without WS_VISIBLE, so one stays active and the whole switch happens in the
    // ShowWindow call whose messages are logged.
    HWND two = Make("two", WS_POPUP, 200, 0, 100, 100);
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, two, 1);
    EXPECT_EQ(GetActiveWindow(), one);
    Rec().Clear();
    ShowWindow(two, SW_SHOW);
    // The order is the contract here: the losing window hears WM_NCACTIVATE and WM_ACTIVATE first,
    // then the winner, and the focus moves last. The name at the end of an entry is the other
    // window involved.
    EXPECT_EQ(Rec().Only(kFocus), (InputLog{"one WM_NCACTIVATE 0", "one WM_ACTIVATE 0 two", "two WM_NCACTIVATE 1",
                                      "two WM_ACTIVATE 1 one", "one WM_KILLFOCUS two", "two WM_SETFOCUS one"}));
    Rec().Clear();
    SetFocus(child);
    EXPECT_EQ(Rec().Only(kFocus), (InputLog{"two WM_KILLFOCUS child", "child WM_SETFOCUS two"}));
    Rec().Clear();
    EXPECT_EQ(SetActiveWindow(one), two);
    // Activation concerns the top-level windows, but the focus lay on child, so WM_KILLFOCUS goes
    // to child and not to two.
    EXPECT_EQ(Rec().Only(kFocus), (InputLog{"two WM_NCACTIVATE 0", "two WM_ACTIVATE 0 one", "one WM_NCACTIVATE 1",
                                      "one WM_ACTIVATE 1 two", "child WM_KILLFOCUS one", "one WM_SETFOCUS child"}));
    Rec().Clear();
    DestroyWindow(one);
    EXPECT_EQ(GetActiveWindow(), two) << "another window is activated";
    Rec().Clear();
    // No window is left to take over, so this time the program as a whole goes inactive:
    // WM_ACTIVATEAPP 0 is sent, and both the active and the foreground window become null.
    DestroyWindow(two);
    EXPECT_EQ(Rec().Only({"WM_ACTIVATEAPP"}), (InputLog{"two WM_ACTIVATEAPP 0"}));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(Input, LastActivePopupOfAnOwner)
{
    HWND owner = Make("owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND popup = Make("popup", WS_POPUP | WS_VISIBLE, 10, 10, 20, 20, owner);
    EXPECT_EQ(GetLastActivePopup(owner), popup);
    // A hidden popup no longer counts, and the owner is then given as its own last active popup.
    ShowWindow(popup, SW_HIDE);
    EXPECT_EQ(GetLastActivePopup(owner), owner);
}

TEST_F(Input, ClickActivatesAndMouseActivateMayEatTheClick)
{
    HWND one = Make("one", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND two = Make("two", WS_POPUP | WS_VISIBLE, 200, 0, 100, 100);
    HWND inner = Make("inner", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, one, 1);
    ASSERT_EQ(GetActiveWindow(), two);
    Rec().Clear();
    Screen().Click({15, 15});
    Pump();
    // WM_MOUSEACTIVATE climbs from the child to its parent before activation changes, and the
    // button messages follow it. The 2 in WM_ACTIVATE is WA_CLICKACTIVE, where activation by a
    // call gives 1. Inner starts at 10,10 in a window at 0,0, so the screen point 15,15 arrives as
    // 5,5.
    EXPECT_EQ(Rec().Only({"WM_MOUSEACTIVATE", "WM_ACTIVATE", "WM_LBUTTONDOWN", "WM_LBUTTONUP"}),
              (InputLog{"inner WM_MOUSEACTIVATE", "one WM_MOUSEACTIVATE", "two WM_ACTIVATE 0 one", "one WM_ACTIVATE 2 two",
                 "inner WM_LBUTTONDOWN 5,5", "inner WM_LBUTTONUP 5,5"}));
    EXPECT_EQ(GetActiveWindow(), one);

    // This canned answer both refuses activation and drops the press. The release is not part of
    // what is eaten: it still arrives at 250 - 200 = 50, and one stays active.
    Rec().answers["two"].byMessage[WM_MOUSEACTIVATE] = MA_NOACTIVATEANDEAT;
    Rec().Clear();
    Screen().Click({250, 50});
    Pump();
    EXPECT_EQ(Rec().Only({"WM_MOUSEACTIVATE", "WM_ACTIVATE", "WM_LBUTTONDOWN", "WM_LBUTTONUP"}),
              (InputLog{"two WM_MOUSEACTIVATE", "two WM_LBUTTONUP 50,50"}));
    EXPECT_EQ(GetActiveWindow(), one);
    (void)inner;
}

TEST_F(Input, CaptureRoutesTheMouseAndCancelModeEndsIt)
{
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    HWND a = Make("a", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
    HWND b = Make("b", WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, top, 2);
    Rec().Clear();
    EXPECT_EQ(SetCapture(a), nullptr);
    // SetCapture returns the previous holder, and that window is told who took over. The first
    // call had no holder to tell, so the log has a single entry.
    EXPECT_EQ(SetCapture(b), a);
    EXPECT_EQ(Rec().Only({"WM_CAPTURECHANGED"}), (InputLog{"a WM_CAPTURECHANGED b"}));
    Rec().Clear();
    Screen().MoveMouse({10, 10});
    Screen().ButtonDown({10, 10});
    Pump();
    // The pointer is over a, yet b gets both messages. Since b starts at 100,100, the point 10,10
    // becomes 10 - 100 = -90 on each axis; captured coordinates may be negative.
    EXPECT_EQ(Rec().Only({"WM_MOUSEMOVE", "WM_LBUTTONDOWN", "WM_SETCURSOR"}),
              (InputLog{"b WM_MOUSEMOVE -90,-90", "b WM_LBUTTONDOWN -90,-90"}))
        << "captured messages carry the capturing window's client coordinates, without WM_SETCURSOR";
    Rec().Clear();
    // Disabling the capture window cancels its mode first, which gives up the capture, and
    // WM_ENABLE comes last. The release further down then goes by position again, to a.
    EnableWindow(b, FALSE);
    EXPECT_EQ(Rec().Only({"WM_CANCELMODE", "WM_CAPTURECHANGED", "WM_ENABLE"}),
              (InputLog{"b WM_CANCELMODE", "b WM_CAPTURECHANGED 0", "b WM_ENABLE 0"}));
    EXPECT_EQ(GetCapture(), nullptr);
    Rec().Clear();
    Screen().ButtonUp({10, 10});
    Pump();
    EXPECT_EQ(Rec().Only({"WM_LBUTTONUP"}), (InputLog{"a WM_LBUTTONUP 10,10"}));
}

TEST_F(Input, DoubleClicksFollowClassTimeAndDistance)
{
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    HWND dbl = Make("dbl", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, 1);
    HWND plain = Make("plain", WS_CHILD | WS_VISIBLE, 150, 0, 100, 100, top, 2, 0, "plain");
    const std::set<std::string> keep = {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_LBUTTONDBLCLK"};
    struct Case {
        const char* what;
        POINT first, second;
        std::uint64_t gap;
        InputLog expected;
    };
    // One pixel off and 100 ms later still pairs; 501 ms or three pixels makes the second press a
    // plain WM_LBUTTONDOWN. The last case stays within both limits but goes to a window whose
    // class takes no double clicks. That window starts at x = 150, so 160 is logged as 10.
    const Case cases[] = {
        {"double click", {10, 10}, {11, 11}, 100,
         {"dbl WM_LBUTTONDOWN 10,10", "dbl WM_LBUTTONUP 10,10", "dbl WM_LBUTTONDBLCLK 11,11", "dbl WM_LBUTTONUP 11,11"}},
        {"too slow", {10, 10}, {10, 10}, 501,
         {"dbl WM_LBUTTONDOWN 10,10", "dbl WM_LBUTTONUP 10,10", "dbl WM_LBUTTONDOWN 10,10", "dbl WM_LBUTTONUP 10,10"}},
        {"too far", {10, 10}, {13, 10}, 100,
         {"dbl WM_LBUTTONDOWN 10,10", "dbl WM_LBUTTONUP 10,10", "dbl WM_LBUTTONDOWN 13,10", "dbl WM_LBUTTONUP 13,10"}},
        {"class without double clicks", {160, 10}, {160, 10}, 100,
         {"plain WM_LBUTTONDOWN 10,10", "plain WM_LBUTTONUP 10,10", "plain WM_LBUTTONDOWN 10,10", "plain WM_LBUTTONUP 10,10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the wait, a case could pair with its predecessor: "too slow" ends in a single
        // press at 10,10, just where "too far" begins.
        Advance(2000);  // forget earlier clicks
        Rec().Clear();
        Screen().Click(c.first);
        Pump();
        // Moving the manual clock between the two clicks makes the gap exact, whatever the speed
        // of the machine running the test.
        clock_.Advance(c.gap);
        Screen().Click(c.second);
        Pump();
        EXPECT_EQ(Rec().Only(keep), c.expected);
    }
    Advance(2000);
    Rec().Clear();
    // All three clicks share one place and come with no wait between them. The third press must
    // therefore be a plain WM_LBUTTONDOWN because the double click used up the first two, not
    // because time or distance ran out.
    Screen().DoubleClick({20, 20});
    Screen().Click({20, 20});
    Pump();
    EXPECT_EQ(Rec().Only({"WM_LBUTTONDOWN", "WM_LBUTTONDBLCLK"}),
              (InputLog{"dbl WM_LBUTTONDOWN 20,20", "dbl WM_LBUTTONDBLCLK 20,20", "dbl WM_LBUTTONDOWN 20,20"}))
        << "a third click starts over";
    (void)plain;
    (void)dbl;
}

// A hook procedure is a plain function with no user data, so the log, the hook handle and the
// swallow switch have to be globals. gHookLog points at a vector local to the test and must be
// null again before that vector goes away.
std::vector<std::string>* gHookLog = nullptr;
HHOOK gMouseHook = nullptr;
bool gSwallowDowns = false;

// For WH_MOUSE, wParam is the message and lParam points to a MOUSEHOOKSTRUCT whose point is in
// screen coordinates. The event is logged before the swallow check, so a swallowed press would
// still show up in the log.
LRESULT MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* mh = reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && gHookLog)
        gHookLog->push_back(Rec().NameOf(mh->hwnd) + " " + MessageName(static_cast<UINT>(wParam)) + " " +
                            std::to_string(mh->pt.x) + "," + std::to_string(mh->pt.y));
    // A nonzero result keeps the event from its window. Returning here also skips CallNextHookEx,
    // so hooks further down the chain do not see it.
    if (gSwallowDowns && wParam == WM_LBUTTONDOWN) return 1;
    return CallNextHookEx(gMouseHook, code, wParam, lParam);
}

TEST_F(Input, MouseHookSeesEveryEventCapturedOrNotAndMaySwallowIt)
{
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    HWND a = Make("a", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
    std::vector<std::string> log;
    gHookLog = &log;
    gMouseHook = SetWindowsHookExA(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(gMouseHook, nullptr);
    Screen().Click({10, 10});
    Pump();
    // With the capture on a, the click at 200,200 lies far outside its 50 by 50 area, yet the hook
    // is still given a as the target window.
    SetCapture(a);
    Screen().Click({200, 200});
    Pump();
    ReleaseCapture();
    EXPECT_EQ(log, (InputLog{"a WM_MOUSEMOVE 10,10", "a WM_LBUTTONDOWN 10,10", "a WM_LBUTTONUP 10,10",
                      "a WM_MOUSEMOVE 200,200", "a WM_LBUTTONDOWN 200,200", "a WM_LBUTTONUP 200,200"}));
    gSwallowDowns = true;
    Rec().Clear();
    Screen().Click({10, 10});
    Pump();
    // The hook decides event by event, not per click: with the press swallowed, the release still
    // reaches a.
    EXPECT_EQ(Rec().Only({"WM_LBUTTONDOWN", "WM_LBUTTONUP"}), (InputLog{"a WM_LBUTTONUP 10,10"}));
    gSwallowDowns = false;
    EXPECT_TRUE(UnhookWindowsHookEx(gMouseHook));
    // The first call removed the hook and ended the life of the handle, so a second removal must
    // report failure.
    EXPECT_FALSE(UnhookWindowsHookEx(gMouseHook));
    log.clear();
    Screen().Click({10, 10});
    Pump();
    EXPECT_TRUE(log.empty());
    // The vector it points to is about to go out of scope.
    gHookLog = nullptr;
}

HHOOK gCallHook = nullptr;
HHOOK gGetHook = nullptr;
std::vector<std::string> gCalls;

// Sees messages on their way from SendMessage to a window procedure. Only those from WM_USER up
// are logged, as an offset from it, so system messages sent in passing do not disturb the expected
// list.
LRESULT CallHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (cwp->message >= WM_USER) gCalls.push_back("call " + Rec().NameOf(cwp->hwnd) + " " + std::to_string(cwp->message - WM_USER));
    return CallNextHookEx(gCallHook, code, wParam, lParam);
}

LRESULT GetHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* m = reinterpret_cast<MSG*>(lParam);
    // A WH_GETMESSAGE hook may change the message in place, and the program then receives the
    // changed one. The veto applies on removal alone, so a peek still logs "get 2 peek". Once
    // turned into WM_NULL, which is 0, the message also falls below the WM_USER test and logs
    // nothing.
    if (m->message == WM_USER + 2 && wParam == PM_REMOVE) m->message = WM_NULL;  // vetoed
    if (m->message >= WM_USER) gCalls.push_back("get " + std::to_string(m->message - WM_USER) + (wParam == PM_REMOVE ? " remove" : " peek"));
    return CallNextHookEx(gGetHook, code, wParam, lParam);
}

TEST_F(Input, CallWndProcAndGetMessageHooks)
{
    HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
    gCalls.clear();
    gCallHook = SetWindowsHookExA(WH_CALLWNDPROC, CallHook, nullptr, 0);
    gGetHook = SetWindowsHookExA(WH_GETMESSAGE, GetHook, nullptr, 0);
    SendMessageA(w, WM_USER + 1, 0, 0);
    PostMessageA(w, WM_USER + 2, 0, 0);
    PostMessageA(w, WM_USER + 3, 0, 0);
    MSG m;
    // PM_NOREMOVE looks at WM_USER + 2 and leaves it queued, so the hook meets the same message
    // twice: here as a peek, and in Pump as a removal.
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    Rec().Clear();
    Pump();
    // The sent message passes through CallHook alone and the posted ones through GetHook alone.
    // There is no "call w 3", because dispatching a posted message does not run the WH_CALLWNDPROC
    // hook.
    EXPECT_EQ(gCalls, (InputLog{"call w 1", "get 2 peek", "get 3 remove"}));
    // The digits after 0x are decimal in this log: WM_USER is 1024, and 1024 + 3 gives 1027.
    EXPECT_EQ(Rec().Only({"0x1027"}), InputLog{"w 0x1027"}) << "WM_USER + 2 was turned into WM_NULL";
    EXPECT_TRUE(UnhookWindowsHookEx(gCallHook));
    EXPECT_TRUE(UnhookWindowsHookEx(gGetHook));
    // An unknown hook type and a missing procedure are both refused with null, and nothing is
    // installed.
    EXPECT_EQ(SetWindowsHookExA(99, GetHook, nullptr, 0), nullptr);
    EXPECT_EQ(SetWindowsHookExA(WH_MOUSE, nullptr, nullptr, 0), nullptr);
}

TEST_F(Input, KeysBecomeKeyAndCharMessagesForTheFocus)
{
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND edit = Make("edit", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, 1);
    SetFocus(edit);
    const std::set<std::string> keys = {"WM_KEYDOWN", "WM_KEYUP", "WM_CHAR", "WM_SYSKEYDOWN", "WM_SYSKEYUP", "WM_SYSCHAR"};
    struct Case {
        const char* what;
        std::function<void()> input;
        InputLog expected;
    };
    auto& s = Screen();
    // The numbers are virtual key codes, the characters what translation makes of them. "!" is
    // Shift with the 1 key, 49. Ctrl+C gives character 3, from 67 - 64. While Alt is held the keys
    // come as WM_SYS messages, but Alt's own release is a plain WM_KEYUP 18. The left arrow has no
    // character.
    const Case cases[] = {
        {"letter", [&] { s.PressKey('A'); }, {"edit WM_KEYDOWN 65", "edit WM_CHAR a", "edit WM_KEYUP 65"}},
        {"shifted", [&] { s.TypeText("B!"); },
         {"edit WM_KEYDOWN 16", "edit WM_KEYDOWN 66", "edit WM_CHAR B", "edit WM_KEYUP 66", "edit WM_KEYUP 16",
          "edit WM_KEYDOWN 16", "edit WM_KEYDOWN 49", "edit WM_CHAR !", "edit WM_KEYUP 49", "edit WM_KEYUP 16"}},
        {"alt", [&] { s.KeyDown(VK_MENU); s.PressKey('X'); s.KeyUp(VK_MENU); },
         {"edit WM_SYSKEYDOWN 18", "edit WM_SYSKEYDOWN 88", "edit WM_SYSCHAR x", "edit WM_SYSKEYUP 88", "edit WM_KEYUP 18"}},
        {"control", [&] { s.KeyDown(VK_CONTROL); s.PressKey('C'); s.KeyUp(VK_CONTROL); },
         {"edit WM_KEYDOWN 17", "edit WM_KEYDOWN 67", "edit WM_CHAR \x03", "edit WM_KEYUP 67", "edit WM_KEYUP 17"}},
        {"navigation", [&] { s.PressKey(VK_LEFT); }, {"edit WM_KEYDOWN 37", "edit WM_KEYUP 37"}},
    };
    for (const Case& c : cases) {
        Rec().Clear();
        c.input();
        Pump();
        EXPECT_EQ(Rec().Only(keys), c.expected) << c.what;
    }
    // This drops the focus but leaves top active, and the active window is where the keys go next.
    SetFocus(nullptr);
    Rec().Clear();
    s.PressKey('Q');
    Pump();
    EXPECT_EQ(Rec().Only(keys), (InputLog{"top WM_SYSKEYDOWN 81", "top WM_SYSCHAR q", "top WM_SYSKEYUP 81"}))
        << "without a focus, keys reach the active window as system keys";
}

TEST_F(Input, KeyMessageParametersAndKeyState)
{
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(top);
    Screen().KeyDown(VK_SHIFT);
    // The second argument is the repeat count. Two messages are now queued, Shift then Z, and the
    // message state moves on by one key with each PeekMessageA, which is why the reads and the
    // state checks alternate.
    Screen().KeyDown('Z', 3);
    EXPECT_TRUE(GetAsyncKeyState('Z') & 0x8000) << "the physical state changes at once";
    EXPECT_FALSE(GetKeyState('Z') & 0x8000) << "the message state when the message is read";
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.lParam & 0xFFFF, 1);
    EXPECT_FALSE(m.lParam & (1 << 30));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('Z'));
    EXPECT_EQ(m.lParam & 0xFFFF, 3) << "repeat count";
    EXPECT_TRUE(GetKeyState('Z') & 0x8000);
    EXPECT_TRUE(GetKeyState(VK_SHIFT) < 0);
    Screen().KeyUp('Z');
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_KEYUP);
    // Bit 30 tells that the key was down before this message, bit 31 that it is being let go. A
    // release sets both; the first press above had bit 30 clear.
    EXPECT_TRUE(m.lParam & (1 << 30));
    EXPECT_TRUE(m.lParam & (1u << 31));
    BYTE state[256];
    ASSERT_TRUE(GetKeyboardState(state));
    // In the 256-byte table the high bit, 0x80, of a key's entry means held. Shift was pressed and
    // not let go, so its bit is still set.
    EXPECT_EQ(state['Z'] & 0x80, 0);
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0x80);
    // A program may set the state it reads: Shift let go, Ctrl held.
    BYTE changed[256];
    // The change is made on a copy, so that the table read above can be put back at the end.
    std::copy(std::begin(state), std::end(state), changed);
    changed[VK_SHIFT] = 0;
    changed[VK_CONTROL] = 0x80;
    ASSERT_TRUE(SetKeyboardState(changed));
    EXPECT_FALSE(GetKeyState(VK_SHIFT) < 0);
    EXPECT_TRUE(GetKeyState(VK_CONTROL) < 0);
    EXPECT_FALSE(SetKeyboardState(nullptr));
    ASSERT_TRUE(SetKeyboardState(state));
}

// Window procedure for the dialog. DM_GETDEFID is answered from the canned answers, or with 0 when
// a test gave none, which means the dialog names no default button. Everything else goes on to
// RecordingProc and is logged as usual.
LRESULT DialogProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == DM_GETDEFID) return Rec().answers["dlg"].byMessage.count(DM_GETDEFID) ? Rec().answers["dlg"].byMessage[DM_GETDEFID] : 0;
    return RecordingProc(h, m, w, l);
}

// A program's loop around a modeless dialog: the dialog sees each message first.
void PumpThroughDialog(HWND dlg)
{
    MSG m;
    // A message the dialog has taken must not be translated or dispatched as well, or the same key
    // would act twice.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
}

TEST_F(Input, DialogKeysMoveFocusAndPressButtons)
{
    HWND dlg = Make("dlg", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, 0, WS_EX_CONTROLPARENT);
    // Has to be in place before the Return key is tried, since that is when the dialog is asked
    // for its default button.
    SetWindowLongA(dlg, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
    // The order of creation is the tab order. WS_GROUP on r1 opens a group that ends where ok
    // opens the next, so r1 to r4 belong together for the arrow keys.
    HWND e1 = Make("e1", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, dlg, 10);
    HWND skip = Make("skip", WS_CHILD | WS_VISIBLE, 0, 20, 10, 10, dlg, 11);  // no tab stop
    HWND r1 = Make("r1", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, 40, 10, 10, dlg, 12);
    HWND r2 = Make("r2", WS_CHILD | WS_VISIBLE, 0, 50, 10, 10, dlg, 13);
    HWND r3 = Make("r3", WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 60, 10, 10, dlg, 14);
    HWND r4 = Make("r4", WS_CHILD | WS_VISIBLE, 0, 70, 10, 10, dlg, 15);
    HWND ok = Make("ok", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, 90, 10, 10, dlg, IDOK);
    HWND wants = Make("wants", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 110, 10, 10, dlg, 20);
    // Claiming Tab and the arrows means the dialog must leave these keys to the control, so the
    // focus cannot be tabbed out of it.
    Rec().answers["wants"].byMessage[WM_GETDLGCODE] = DLGC_WANTTAB | DLGC_WANTARROWS;
    (void)skip;
    (void)r3;
    SetFocus(e1);
    // All the keys are queued before the dialog reads any. Shift still counts as held when Tab is
    // read, because the message state follows the messages and the release of Shift comes after
    // Tab in the queue.
    auto press = [&](int vk, bool shift = false) {
        if (shift) Screen().KeyDown(VK_SHIFT);
        Screen().PressKey(vk);
        if (shift) Screen().KeyUp(VK_SHIFT);
        PumpThroughDialog(dlg);
    };
    struct Step {
        int vk;
        bool shift;
        HWND focus;
    };
    // From e1, Tab passes skip, which is no tab stop, to r1; then r2 to r4, also without tab
    // stops, to ok; then to wants. There it stays, in both directions, because that control keeps
    // Tab for itself.
    const Step steps[] = {
        {VK_TAB, false, r1},  {VK_TAB, false, ok},    {VK_TAB, false, wants}, {VK_TAB, false, wants},
        {VK_TAB, true, wants}, 
    };
    for (const Step& s : steps) {
        press(s.vk, s.shift);
        EXPECT_EQ(GetFocus(), s.focus) << Rec().NameOf(GetFocus());
    }
    // Since wants does not let go, the focus is moved by hand. Going back from ok passes r4, r3
    // and r2 and lands on r1, the one tab stop of the group.
    SetFocus(ok);
    press(VK_TAB, true);
    EXPECT_EQ(GetFocus(), r1);
    // Arrows stay within the group and need no tab stop. From r1 down to r2, past the disabled r3
    // to r4, round to r1, and up wraps back to r4.
    const Step arrows[] = {{VK_DOWN, false, r2}, {VK_DOWN, false, r4}, {VK_DOWN, false, r1}, {VK_UP, false, r4}};
    for (const Step& s : arrows) {
        press(s.vk);
        EXPECT_EQ(GetFocus(), s.focus) << Rec().NameOf(GetFocus());
    }
    Rec().Clear();
    // With no default button named, Return falls back on IDOK, command 1. Escape gives IDCANCEL,
    // command 2.
    press(VK_RETURN);
    press(VK_ESCAPE);
    // The low word is the id of the default button and the high word marks that there is one, so
    // Return now sends command 77.
    Rec().answers["dlg"].byMessage[DM_GETDEFID] = MAKELONG(77, 0x534B);
    press(VK_RETURN);
    EXPECT_EQ(Rec().Only({"WM_COMMAND", "WM_CHAR"}), (InputLog{"dlg WM_COMMAND 1", "dlg WM_COMMAND 2", "dlg WM_COMMAND 77"}));
    // A message for a window that is neither the dialog nor one of its children is not the
    // dialog's to take; false leaves it to the normal dispatch.
    MSG outside;
    outside.hwnd = Make("other", WS_POPUP, 0, 0, 5, 5);
    outside.message = WM_KEYDOWN;
    EXPECT_FALSE(IsDialogMessageA(dlg, &outside));
}

TEST_F(Input, DialogMnemonicsFromLabelsAndButtons)
{
    HWND dlg = Make("dlg", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, 0, WS_EX_CONTROLPARENT);
    SetWindowLongA(dlg, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
    // One control of the dialog. The code is its answer to WM_GETDLGCODE, from which the dialog
    // learns whether it is a label, takes characters, has text to select or is a button.
    struct Control {
        const char* text;
        DWORD style;
        LRESULT code;
    } controls[] = {
        {"&Name", 0, DLGC_STATIC},
        {"edit", WS_TABSTOP, DLGC_WANTCHARS | DLGC_HASSETSEL},
        {"&Go", WS_TABSTOP, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {"&Keep", WS_TABSTOP, DLGC_BUTTON},
        {"Also &keep", WS_TABSTOP, DLGC_BUTTON},
        {"&Off", WS_TABSTOP | WS_DISABLED, DLGC_BUTTON},
        {"Salt&&&chips", WS_TABSTOP, DLGC_BUTTON},
    };
    std::map<std::string, HWND> by;
    int id = 10;
    // The text serves as window name, as key in the map and as key of the canned answers, so it
    // must be unique. Ids count up from 10 in table order, which makes "&Go" number 12.
    for (const Control& c : controls) {
        by[c.text] = Make(c.text, WS_CHILD | WS_VISIBLE | c.style, 0, id * 10, 10, 10, dlg, id);
        Rec().answers[c.text].byMessage[WM_GETDLGCODE] = c.code;
        ++id;
    }
    // The message numbers in the log are decimal despite the 0x: BM_CLICK is 0xF5, which is 245,
    // and EM_SETSEL is 0xB1, which is 177.
    struct Step {
        bool alt;
        int vk;
        const char* focus;
        InputLog seen;  // clicks (0x245), selections (0x177), characters and commands
    };
    // The focus carries over from step to step, so the order matters. With Alt a mnemonic works
    // from anywhere; without it, only if the focused control takes no characters, which is why the
    // first G goes to the edit and the later one clicks "&Go". A mnemonic with one target clicks
    // it; K has two, so it moves from one to the other. In "Salt&&&chips" the third "&" marks the
    // c.
    const Step steps[] = {
        {false, 'G', "edit", {"edit WM_CHAR g"}},  // the edit takes its letters
        {true, 'G', "&Go", {"&Go 0x245"}},
        {true, 'N', "edit", {"edit 0x177"}},  // a label hands on to the next stop
        {true, 'K', "&Keep", {}},              // shared: the focus only moves...
        {true, 'K', "Also &keep", {}},
        {true, 'K', "&Keep", {}},  // ...and wraps
        {true, 'O', "&Keep", {"&Keep WM_SYSCHAR o"}},  // disabled: not a target
        {false, 'C', "Salt&&&chips", {"Salt&&&chips 0x245"}},  // "&&" is no mnemonic
        {false, 'G', "&Go", {"&Go 0x245"}},  // where the focus takes no letters
        {false, VK_RETURN, "&Go", {"dlg WM_COMMAND 12"}},  // the focused push button
    };
    SetFocus(by["edit"]);
    for (const Step& s : steps) {
        Rec().Clear();
        if (s.alt) Screen().KeyDown(VK_MENU);
        Screen().PressKey(s.vk);
        if (s.alt) Screen().KeyUp(VK_MENU);
        PumpThroughDialog(dlg);
        EXPECT_EQ(Rec().NameOf(GetFocus()), s.focus) << s.vk;
        EXPECT_EQ(Rec().Only({"0x245", "0x177", "WM_CHAR", "WM_SYSCHAR", "WM_COMMAND"}), s.seen) << s.vk;
    }
}

TEST_F(Input, MouseLeaveWheelAndCursor)
{
    HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(quelvo::win::StandardCursorId(hand), IDC_HAND_ID);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    WNDCLASSA wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = hand;
    wc.lpszClassName = "handy";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    HWND h = Make("h", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1, 0, "handy");
    Screen().MoveMouse({10, 10});
    Pump();
    EXPECT_EQ(Screen().CurrentCursor(), hand);
    TRACKMOUSEEVENT tme;
    // Both requests are used up once met. The hover fires after 100 of the 150 ms; the leave fires
    // when the pointer goes to 100,100. Coming back to h without asking again brings neither a
    // second time.
    tme.dwFlags = TME_LEAVE | TME_HOVER;
    tme.hwndTrack = h;
    tme.dwHoverTime = 100;
    ASSERT_TRUE(TrackMouseEvent(&tme));
    Rec().Clear();
    Advance(150);
    EXPECT_EQ(Rec().Only({"WM_MOUSEHOVER", "WM_MOUSELEAVE"}), (InputLog{"h WM_MOUSEHOVER"}));
    Screen().MoveMouse({100, 100});
    Pump();
    Screen().MoveMouse({10, 10});
    Pump();
    EXPECT_EQ(Rec().Only({"WM_MOUSEHOVER", "WM_MOUSELEAVE"}), (InputLog{"h WM_MOUSEHOVER", "h WM_MOUSELEAVE"})) << "once";
    EXPECT_EQ(Screen().CurrentCursor(), hand);
    Screen().MoveMouse({100, 100});
    Pump();
    EXPECT_EQ(Screen().CurrentCursor(), hand) << "a window without a class cursor leaves the shape alone";
}

// The wheel goes to the window under the pointer, never to the keyboard's,
// and unhandled on up the parents; a disabled window (the owner of a modal
// dialog) takes none, and a window holding the capture takes every turn.
TEST_F(Input, TheWheelGoesToTheWindowUnderThePointer)
{
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    HWND field = Make("field", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
    HWND list = Make("list", WS_CHILD | WS_VISIBLE, 0, 100, 200, 150, top, 2);
    HWND off = Make("off", WS_CHILD | WS_VISIBLE | WS_DISABLED, 200, 0, 50, 50, top, 3);
    HWND other = Make("other", WS_POPUP | WS_VISIBLE, 400, 0, 100, 100);
    HWND blocked = Make("blocked", WS_POPUP | WS_VISIBLE | WS_DISABLED, 600, 0, 100, 100);
    struct Case {
        const char* name;
        POINT at;
        HWND capture;
        InputLog expected;
    };
    // A second entry shows the message climbing to the parent after the child left it unhandled.
    // The disabled child at 200,0 is passed over in favour of top, but a disabled top-level window
    // has no one to pass the turn to. In the last case the pointer is over other, and field gets
    // the turn all the same.
    const Case cases[] = {
        {"over the field that has the keyboard", {10, 10}, nullptr, {"field WM_MOUSEWHEEL", "top WM_MOUSEWHEEL"}},
        {"over another child", {50, 150}, nullptr, {"list WM_MOUSEWHEEL", "top WM_MOUSEWHEEL"}},
        {"over the parent between its children", {250, 250}, nullptr, {"top WM_MOUSEWHEEL"}},
        {"over a disabled child", {210, 10}, nullptr, {"top WM_MOUSEWHEEL"}},
        {"over another top-level window, inactive", {450, 50}, nullptr, {"other WM_MOUSEWHEEL"}},
        {"over a disabled top-level window", {650, 50}, nullptr, {}},
        {"over no window of ours", {900, 900}, nullptr, {}},
        {"anywhere while a window holds the capture", {450, 50}, field, {"field WM_MOUSEWHEEL", "top WM_MOUSEWHEEL"}},
    };
    for (const Case& c : cases) {
        // Creating the other visible windows may have moved activation, so each case sets it and
        // the focus afresh. The capture must be released before the next case, or every later turn
        // would go to field.
        SetActiveWindow(top);
        SetFocus(field);
        if (c.capture) SetCapture(c.capture);
        Rec().Clear();
        Screen().Wheel(c.at, -WHEEL_DELTA);
        Pump();
        EXPECT_EQ(Rec().Only({"WM_MOUSEWHEEL"}), c.expected) << c.name;
        if (c.capture) ReleaseCapture();
        EXPECT_EQ(GetFocus(), field) << c.name << ": the wheel moves no focus";
    }
    (void)list, (void)off, (void)other, (void)blocked;
}

}  // namespace

namespace {

HHOOK gKeyHook = nullptr;
// For WH_KEYBOARD, wParam is the virtual key code. Press and release are not told apart, so both
// halves of K are swallowed. No WM_CHAR follows either, as that is made from a key press that
// reaches the message loop.
LRESULT KeyHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == static_cast<WPARAM>('K')) return 1;  // swallowed
    return CallNextHookEx(gKeyHook, code, wParam, lParam);
}

TEST_F(Input, KeyboardHookMaySwallowKeys)
{
    HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    SetFocus(w);
    gKeyHook = SetWindowsHookExA(WH_KEYBOARD, KeyHook, nullptr, 0);
    Rec().Clear();
    Screen().TypeText("jk");
    Pump();
    EXPECT_EQ(Rec().Only({"WM_KEYDOWN", "WM_KEYUP", "WM_CHAR"}), (InputLog{"w WM_KEYDOWN 74", "w WM_CHAR j", "w WM_KEYUP 74"}));
    UnhookWindowsHookEx(gKeyHook);
}

TEST_F(Input, ModalLoopsInsideHandlersKeepDispatching)
{
    // A window procedure that runs a message loop of its own while handling WM_USER, as a modal
    // dialog would. The send does not return until that loop ends; other messages are recorded as
    // usual.
    struct Modal {
        static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == WM_USER) {
                // A modal loop: runs until its timer has fired twice.
                SetTimer(h, 9, 100, nullptr);
                int ticks = 0;
                MSG msg;
                // GetMessageA gives 0 for WM_QUIT and -1 for an error, so "> 0" ends the loop on
                // either instead of spinning.
                while (ticks < 2 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
                    // The window has to be compared as well, because the timer of other runs
                    // through the same loop and must not count as a tick.
                    if (msg.message == WM_TIMER && msg.hwnd == h) ++ticks;
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
                KillTimer(h, 9);
                return ticks;
            }
            return RecordingProc(h, m, w, l);
        }
    };
    // The clock moves on from another window's timer proc while the loop runs.
    static quelvo::sys::ManualClock* clock = nullptr;
    // The timer callback has to convert to a plain function pointer, so its lambda cannot capture
    // anything. A static pointer is how it reaches the fixture's clock.
    clock = &clock_;
    HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50);
    HWND other = Make("other", WS_POPUP, 0, 0, 5, 5);
    SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Modal::Proc));
    // Nothing but this callback moves the clock while the modal loop runs. Each call adds 60 ms,
    // so two calls make 120 and pass the 100 ms of the loop's own timer. Advancing by 10 on the
    // next line makes the first callback due as soon as the loop starts.
    SetTimer(other, 1, 10, [](HWND, UINT, UINT_PTR, DWORD) { clock->Advance(60); });
    clock_.Advance(10);
    // Queued before the send, so the loop inside the handler is what must dispatch it. The
    // recorder is cleared after the click so that the log holds just what is delivered from then
    // on.
    Screen().Click({5, 5});
    Rec().Clear();
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 2);
    EXPECT_FALSE(Rec().Only({"WM_LBUTTONDOWN", "WM_LBUTTONUP"}).empty()) << "input was dispatched inside the modal loop";
}

TEST_F(Input, MessagePositionAndTime)
{
    HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // Set before the move, since the message carries the time of the input. GetMessageTime and
    // GetMessagePos describe the last message read, so they are checked after PeekMessageA.
    clock_.Set(123456);
    Screen().MoveMouse({40, 30});
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageTime(), 123456);
    EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELONG(40, 30)));
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 40);
}

}  // namespace

namespace {

TEST_F(Input, ContextMenuRequestsFromMouseAndKeyboard)
{
    // Placed at 100,100 so that screen and client coordinates differ: the log must show 110,110
    // and not 10,10.
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 100, 100, 100, 100);
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
    SetFocus(child);
    struct Case {
        const char* what;
        std::function<void()> input;
        InputLog expected;
    };
    auto& s = Screen();
    // Requests from the keyboard have no pointer position and carry -1,-1 instead. The child
    // leaves the message unhandled, so it shows up again at the parent.
    const Case cases[] = {
        {"right click", [&] { s.Click({110, 110}, quelvo::win::MouseButton::Right); },
         {"child WM_CONTEXTMENU 110,110", "top WM_CONTEXTMENU 110,110"}},
        {"menu key", [&] { s.PressKey(VK_APPS); }, {"child WM_CONTEXTMENU -1,-1", "top WM_CONTEXTMENU -1,-1"}},
        {"shift F10", [&] { s.KeyDown(VK_SHIFT); s.PressKey(VK_F10); s.KeyUp(VK_SHIFT); },
         {"child WM_CONTEXTMENU -1,-1", "top WM_CONTEXTMENU -1,-1"}},
    };
    for (const Case& c : cases) {
        Rec().Clear();
        c.input();
        Pump();
        EXPECT_EQ(Rec().Only({"WM_CONTEXTMENU"}), c.expected) << c.what;
    }
}

}  // namespace

namespace {

TEST_F(Input, NoActivateWindowsNeverTakeActivation)
{
    HWND main = Make("main", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND tip = Make("tip", WS_POPUP, 200, 200, 50, 50, nullptr, 0, WS_EX_NOACTIVATE | WS_EX_TOPMOST);
    // SW_SHOW normally activates the window it shows; WS_EX_NOACTIVATE has to prevent that here,
    // and again for the click below.
    ShowWindow(tip, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), main);
    Rec().Clear();
    Screen().Click({210, 210});
    Pump();
    EXPECT_EQ(GetActiveWindow(), main);
    // The window is not even asked by WM_MOUSEACTIVATE, but it still gets the press, at 210 - 200
    // = 10.
    EXPECT_EQ(Rec().Only({"WM_MOUSEACTIVATE", "WM_LBUTTONDOWN"}), (InputLog{"tip WM_LBUTTONDOWN 10,10"}));
    EXPECT_EQ(GetTopWindow(nullptr), tip) << "topmost from creation";
}

}  // namespace

namespace {

TEST_F(Input, AnotherProgramTakingTheForegroundDeactivatesOurs)
{
    HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    HWND hidden = Make("hidden", WS_POPUP, 0, 0, 10, 10);
    Rec().Clear();
    // Null stands for a foreground that is no window of ours. WM_ACTIVATEAPP goes to the invisible
    // window too, and WM_ACTIVATE names 0 as the other side. Handing the foreground back to w
    // further down restores both activation and focus.
    quelvo::win::ForegroundChangedByDisplay(nullptr);
    EXPECT_EQ(Rec().Only(kFocus), (InputLog{"w WM_NCACTIVATE 0", "w WM_ACTIVATE 0 0", "hidden WM_ACTIVATEAPP 0",
                                      "w WM_ACTIVATEAPP 0", "w WM_KILLFOCUS 0"}));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    quelvo::win::ForegroundChangedByDisplay(w);
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetFocus(), w);
    (void)hidden;
}

}  // namespace

namespace {

// Doubles as the switch for the procedure below: while it is null, deactivation hides nothing. The
// test sets it just before the foreground change and clears it right after.
HWND gHideOnDeactivate = nullptr;

// Hides the focused child in the middle of the deactivation. That takes the focus away from the
// child, and a focus moving to another window can bring activation with it; top must stay inactive
// regardless. The state is compared by its low word, as the high word of wParam tells whether the
// window is minimized.
LRESULT HideChildOnDeactivate(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && gHideOnDeactivate) ShowWindow(gHideOnDeactivate, SW_HIDE);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(Input, HidingTheFocusedChildWhileTheProgramLosesTheForegroundKeepsItInactive)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = &HideChildOnDeactivate;
    wc.lpszClassName = "hideondeactivate";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, 0, "hideondeactivate");
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
    SetFocus(child);
    ASSERT_EQ(GetActiveWindow(), top);
    gHideOnDeactivate = child;
    quelvo::win::ForegroundChangedByDisplay(nullptr);
    gHideOnDeactivate = nullptr;
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_NE(GetFocus(), child);
}

TEST_F(Input, CaptionButtonsWorkOnTheHeadlessScreen)
{
    HWND w = Make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    Pump();
    Screen().DoubleClick({150, 10});
    Pump();
    EXPECT_TRUE(IsZoomed(w)) << "a double click on the caption maximizes";
    Screen().DoubleClick({150, 10});
    Pump();
    EXPECT_FALSE(IsZoomed(w));
    Rec().Clear();
    // On a window 300 wide, 290,10 is in the close button, while 150,10 above was plain caption.
    // Default handling carries the click on from WM_SYSCOMMAND to WM_CLOSE to WM_DESTROY, so the
    // handle is no longer a window afterwards.
    Screen().Click({290, 10});
    Pump();
    EXPECT_EQ(Rec().Only({"WM_SYSCOMMAND", "WM_CLOSE", "WM_DESTROY"}), (InputLog{"w WM_SYSCOMMAND", "w WM_CLOSE", "w WM_DESTROY"}));
    EXPECT_FALSE(IsWindow(w));
}


// The headless display, noting where the program put the pointer.
class PointerDisplay : public quelvo::win::HeadlessDisplay {
public:
    void PointerMoved(POINT pt) override { moves.push_back(pt); }
    std::vector<POINT> moves;
};

TEST_F(Input, SetCursorPosAndShowCursorReachTheDisplay)
{
    auto owned = std::make_unique<PointerDisplay>();
    // Ownership passes to SetDisplay on the next line, so the test keeps a plain pointer for
    // looking at the display. It is good only while that display stays installed.
    PointerDisplay* display = owned.get();
    quelvo::win::SetDisplay(std::move(owned));
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    Rec().Clear();
    ASSERT_TRUE(SetCursorPos(40, 50));
    Pump();
    ASSERT_EQ(display->moves.size(), 1u);
    EXPECT_EQ(display->moves[0].x, 40);
    EXPECT_EQ(display->moves[0].y, 50);
    POINT pt{};
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 40);
    EXPECT_EQ(Rec().Only({"WM_MOUSEMOVE"}), (InputLog{"top WM_MOUSEMOVE 40,50"}));
    (void)top;

    struct Step {
        BOOL show;
        int count;
        bool shown;
    };
    // The counter starts at 0 and the pointer shows while it is 0 or more: -1, -2, -1, 0, 1, 0.
    // Two hides therefore need two shows. Three calls each way leave the counter at 0, as it was
    // found.
    const Step steps[] = {{FALSE, -1, false}, {FALSE, -2, false}, {TRUE, -1, false}, {TRUE, 0, true}, {TRUE, 1, true}, {FALSE, 0, true}};
    for (const Step& s : steps) {
        EXPECT_EQ(ShowCursor(s.show), s.count);
        EXPECT_EQ(display->PointerShown(), s.shown) << s.count;
    }
}

TEST_F(Input, DoubleClickDistanceFromTheDisplaySettings)
{
    HWND top = Make("top", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
    const std::set<std::string> keep = {"WM_LBUTTONDBLCLK"};
    struct Case {
        int distance;  // 0: not given
        int apart;
        bool doubled;
    };
    // The limit itself still counts: at 5, a second click 5 pixels away doubles and one 6 away
    // does not. With 0 the default applies, under which 2 pixels pair and 3 do not.
    const Case cases[] = {{0, 2, true}, {0, 3, false}, {5, 5, true}, {5, 6, false}};
    for (const Case& c : cases) {
        Screen().SetDoubleClickDistance(c.distance);
        Advance(2000);
        Rec().Clear();
        Screen().Click({100, 100});
        Pump();
        clock_.Advance(50);
        Screen().Click({100 + c.apart, 100});
        Pump();
        EXPECT_EQ(Rec().Only(keep).size(), c.doubled ? 1u : 0u) << c.distance << " apart " << c.apart;
    }
    (void)top;
}

TEST(Beeps, EveryBeepAskedForIsCounted)
{
    // The counter may already have been raised by earlier tests in the same process, so the checks
    // compare against a starting value and not against a fixed number.
    const unsigned before = MessageBeepCount();
    MessageBeep(0);
    MessageBeep(0xFFFFFFFF);
    EXPECT_EQ(MessageBeepCount(), before + 2);
    // The display in use hears each one.
    const unsigned heard = quelvo::win::Headless().BeepCount();
    MessageBeep(0);
    EXPECT_EQ(quelvo::win::Headless().BeepCount(), heard + 1);
}

}  // namespace
