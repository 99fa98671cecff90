// Retrieval order, filters, quitting, timers on the manual clock, broadcast,
// registered messages, loop sources and termination signals.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "tests/platform/windows/win_fixture.h"

#include <algorithm>

#include "platform/graphics/uxtheme.h"
#include "platform/graphics/winuserdraw.h"

using namespace wintest;
using QueueLog = std::vector<std::string>;

namespace {

// Checks in which order the window layer hands out messages and what else its loop serves. A test
// typically makes windows with Make, posts, sends or simulates input through Screen(), then
// retrieves messages or pumps the loop and compares names, either straight from the queue or from
// the log that Rec() keeps for the windows. Time is advanced by hand, so timer results depend on
// the steps alone. The timer tests share one global log, which has to be cleared before a new
// expectation. Later tests cover pipes as loop sources, signals raised in the process, and theme
// and colour broadcasts.
class Queue : public WinTest {};

// Removes messages until none is left and returns their names in retrieval order. With dispatch
// off, a WM_PAINT would stay pending, because it goes away by painting and not by being retrieved.
std::vector<std::string> Drain(bool dispatch = true)
{
    std::vector<std::string> out;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        out.push_back(MessageName(m.message));
        // WM_QUIT belongs to no window, so it is recorded but not dispatched.
        if (m.message == WM_QUIT) break;
        if (dispatch) DispatchMessageA(&m);
        // Bounds the loop when a message keeps coming back, such as a paint that nobody validates:
        // it stops once 51 names are collected.
        if (out.size() > 50) break;
    }
    return out;
}

TEST_F(Queue, PostedBeforeInputBeforePaintBeforeTimers)
{
    HWND w = Make("w", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    // Uses up what showing the window left behind, so its first paint does not mix into the
    // drained list.
    Pump();
    SetTimer(w, 1, 50, nullptr);
    // 60 ms is past the 50 ms period, so the timer is due before anything is retrieved and still
    // has to come last.
    clock_.Advance(60);
    InvalidateRect(w, nullptr, FALSE);
    // The click happens before both posts, which shows that the kind of message decides the order
    // and not the time of arrival.
    Screen().ButtonDown({10, 10});
    PostMessageA(w, WM_USER, 0, 0);
    PostMessageA(w, WM_APP, 0, 0);
    EXPECT_EQ(Drain(), (QueueLog{"WM_USER", "WM_APP", "WM_LBUTTONDOWN", "WM_PAINT", "WM_TIMER"}));
}

TEST_F(Queue, FiltersAndNoRemove)
{
    HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
    HWND b = Make("b", WS_POPUP, 0, 0, 10, 10);
    HWND ac = Make("ac", WS_CHILD, 0, 0, 5, 5, a, 1);
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostMessageA(b, WM_USER + 2, 0, 0);
    PostMessageA(ac, WM_USER + 3, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 4, 0, 0);
    MSG m;
    struct Case {
        HWND hwnd;
        UINT min, max;
        UINT flags;
        UINT expected;  // 0 = none
    };
    // The rows share one queue and run in order. The first four peek without removing, so all four
    // messages are still there for the fifth. A handle of -1 selects messages posted to the thread
    // and not to a window. The fourth row finds nothing because WM_USER + 2 was posted to b, not
    // to a or its child.
    const Case cases[] = {
        {b, 0, 0, PM_NOREMOVE, WM_USER + 2},
        {nullptr, WM_USER + 3, WM_USER + 4, PM_NOREMOVE, WM_USER + 3},
        {reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE, WM_USER + 4},
        {a, WM_USER + 2, WM_USER + 2, PM_NOREMOVE, 0},
        {a, 0, 0, PM_REMOVE, WM_USER + 1},
        {a, 0, 0, PM_REMOVE, WM_USER + 3},  // children count for their parent
        {a, 0, 0, PM_REMOVE, 0},
        {nullptr, 0, 0, PM_REMOVE, WM_USER + 2},
        {nullptr, 0, 0, PM_REMOVE, WM_USER + 4},
        {nullptr, 0, 0, PM_REMOVE, 0},
    };
    for (const Case& c : cases) {
        BOOL got = PeekMessageA(&m, c.hwnd, c.min, c.max, c.flags);
        EXPECT_EQ(got != FALSE, c.expected != 0) << c.expected;
        if (got) {
            EXPECT_EQ(m.message, c.expected);
        }
    }
}

TEST_F(Queue, QuitComesAfterPostedMessagesAndEndsGetMessage)
{
    HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
    // Quit is requested first, yet the message posted after it is retrieved before it, and the key
    // press does not get in between.
    PostQuitMessage(3);
    PostMessageA(w, WM_USER, 0, 0);
    Screen().KeyDown('A');
    MSG m;
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), FALSE);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    // An error gives -1, which is not FALSE. A loop therefore has to test for a result greater
    // than 0, or it would go on with a message that was not filled in.
    EXPECT_EQ(GetMessageA(&m, reinterpret_cast<HWND>(0x1234), 0, 0), -1) << "an invalid window filter";
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST_F(Queue, SendIsSynchronousAndReentrant)
{
    // On WM_USER the window sends on to the handle in wParam and adds 1 to the answer. So a asks
    // b, b answers 10, and the outer send returns 11, all before SendMessageA comes back.
    struct Relay {
        static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == WM_USER) return SendMessageA(reinterpret_cast<HWND>(w), WM_USER + 1, 0, 0) + 1;
            if (m == WM_USER + 1) return 10;
            return DefWindowProcA(h, m, w, l);
        }
    };
    HWND a = Make("a", WS_POPUP, 0, 0, 10, 10);
    HWND b = Make("b", WS_POPUP, 0, 0, 10, 10);
    SetWindowLongA(a, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Relay::Proc));
    SetWindowLongA(b, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Relay::Proc));
    EXPECT_EQ(SendMessageA(a, WM_USER, reinterpret_cast<WPARAM>(b), 0), 11);
    EXPECT_TRUE(SendNotifyMessageA(b, WM_USER + 1, 0, 0));
    EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_NOREMOVE)) << "a notification to our own window is sent";
}

// Shared by the two timer procedures below, which are plain functions and have no other way to
// reach a test's locals.
std::vector<std::string> gTimerLog;

LRESULT TimerProcWindow(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_TIMER) {
        gTimerLog.push_back("timer " + std::to_string(w));
        if (w == 3) KillTimer(h, 3);  // killing inside its own handler
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

// Logs whether the id is at least 0x7FF0, as "proc 1" or "proc 0", so the expected text does not
// depend on the exact id that SetTimer chose.
void CALLBACK_ThreadTimer(HWND, UINT, UINT_PTR id, DWORD) { gTimerLog.push_back("proc " + std::to_string(id >= 0x7FF0)); }

TEST_F(Queue, TimersCoalesceFireInDueOrderAndMayBeKilledInTheirHandler)
{
    gTimerLog.clear();
    HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
    SetWindowLongA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&TimerProcWindow));
    EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 1u);
    EXPECT_EQ(SetTimer(w, 2, 250, nullptr), 2u);
    EXPECT_EQ(SetTimer(w, 3, 30, nullptr), 3u);
    // Without a window the requested id is not used: SetTimer picks one and returns it, and the
    // ticks go to the procedure.
    UINT_PTR thread = SetTimer(nullptr, 0, 400, CALLBACK_ThreadTimer);
    EXPECT_NE(thread, 0u);
    struct Step {
        std::uint64_t advance;
        QueueLog fired;
    };
    // Elapsed time runs 20, 30, 100, 1100, 1199, 1200. At 30 timer 3 fires and kills itself. At
    // 1100 the timers due at 200, 250 and 400 fire once each, however many periods were missed.
    // Timer 1 is then due again at 1200, so 99 ms bring nothing and one more brings it.
    const Step steps[] = {
        {20, {}},
        {10, {"timer 3"}},
        {70, {"timer 1"}},
        {1000, {"timer 1", "timer 2", "proc 1"}},  // late: once each, in due order
        {99, {}},
        {1, {"timer 1"}},
    };
    for (const Step& s : steps) {
        gTimerLog.clear();
        Advance(s.advance);
        EXPECT_EQ(gTimerLog, s.fired) << s.advance;
    }
    EXPECT_FALSE(KillTimer(w, 3)) << "already gone";
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_EQ(SetTimer(w, 2, 10, nullptr), 2u) << "same id replaces";
    gTimerLog.clear();
    Advance(10);
    EXPECT_EQ(gTimerLog, QueueLog{"timer 2"});
    DestroyWindow(w);
    gTimerLog.clear();
    // Timer 2 would have been due many times over, but it went with its window. The thread timer
    // belongs to no window and goes on.
    Advance(1000);
    EXPECT_EQ(gTimerLog, QueueLog{"proc 1"}) << "a destroyed window's timers are gone";
    EXPECT_EQ(SetTimer(reinterpret_cast<HWND>(0x42), 1, 10, nullptr), 0u);
}

TEST_F(Queue, DispatchCallsOnlyRegisteredTimerProcedures)
{
    gTimerLog.clear();
    MSG forged;
    forged.message = WM_TIMER;
    forged.wParam = 5;
    // The procedure travels in lParam, but this test set no timer with it, so dispatching must not
    // call it.
    forged.lParam = reinterpret_cast<LPARAM>(&CALLBACK_ThreadTimer);
    DispatchMessageA(&forged);
    EXPECT_TRUE(gTimerLog.empty());
}

TEST_F(Queue, BroadcastReachesEveryTopLevelWindowOnly)
{
    Make("shown", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    HWND hidden = Make("hidden", WS_POPUP, 0, 0, 10, 10);
    Make("child", WS_CHILD, 0, 0, 1, 1, hidden, 1);
    // A message-only window has no place among the top-level windows and must be missing from the
    // results, as must the child.
    CreateWindowExA(0, "rec", "msgonly", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    for (UINT msg : {WM_SYSCOLORCHANGE, WM_THEMECHANGED}) {
        Rec().Clear();
        EXPECT_EQ(SendMessageA(HWND_BROADCAST, msg, 0, 0), 1);
        EXPECT_EQ(Rec().Only({MessageName(msg)}), (QueueLog{"hidden " + MessageName(msg), "shown " + MessageName(msg)}));
    }
    Rec().Clear();
    // A posted broadcast is queued for the windows, so it shows up in the log after the loop has
    // run.
    EXPECT_TRUE(PostMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0));
    Pump();
    EXPECT_EQ(Rec().Only({"WM_SETTINGCHANGE"}), (QueueLog{"hidden WM_SETTINGCHANGE", "shown WM_SETTINGCHANGE"}));
}

TEST_F(Queue, RegisteredMessages)
{
    UINT a = RegisterWindowMessageA("TaskbarCreated");
    // 0xC000 to 0xFFFF is the range Windows keeps for registered messages, which keeps them apart
    // from WM_USER and WM_APP numbers.
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageA("taskbarcreated"), a);
    UINT b = RegisterWindowMessageA("Another");
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

TEST_F(Queue, LoopSourcesWakeTheLoopAndMayPost)
{
    HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    int id = quelvo::win::AddLoopSource(fds[0], [&] {
        char c;
        // The byte has to be read here. Left in the pipe, it would keep the descriptor readable
        // and the source would be served again.
        if (read(fds[0], &c, 1) == 1) ++calls;
        PostMessageA(w, WM_APP + 7, 0, 0);
    });
    ASSERT_GT(id, 0);
    EXPECT_EQ(quelvo::win::AddLoopSource(-1, [] {}), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    MSG m;
    // Nothing is queued yet, so the call has to wait on the pipe, run the source and return the
    // message that the source posted.
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_APP + 7);
    EXPECT_EQ(calls, 1);
    // The callback refers to locals of this test, so it is removed before they go away. The byte
    // written next stays unread.
    quelvo::win::RemoveLoopSource(id);
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(calls, 1);
    close(fds[0]);
    close(fds[1]);
}

// A client library reads input from its descriptor into a queue of its own
// while it waits for a reply: the descriptor shows nothing, yet the source
// has input, and the loop must serve it rather than wait on the descriptor.
TEST_F(Queue, ALoopSourceWithInputAlreadyReadIsServedWithoutWaiting)
{
    HWND w = Make("w", WS_POPUP, 0, 0, 10, 10);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string queued;
    // Stops as soon as one byte is queued. The pipe blocks when empty, so a further read with "3"
    // already taken would hang the test.
    const auto readInto = [&] {
        char c;
        while (queued.empty() && read(fds[0], &c, 1) == 1) queued += c;
    };
    int id = quelvo::win::AddLoopSource(
        fds[0],
        [&] {
            readInto();
            // The digit becomes the message number: '3' - '0' is 3, hence WM_APP + 3.
            for (char c : queued) PostMessageA(w, WM_APP + static_cast<UINT>(c - '0'), 0, 0);
            queued.clear();
        },
        [&] { return !queued.empty(); });
    ASSERT_EQ(write(fds[1], "3", 1), 1);
    readInto();  // as a round trip of the library does
    ASSERT_EQ(queued, "3");
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_APP + 3u);
    EXPECT_TRUE(queued.empty());
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "served once";
    quelvo::win::RemoveLoopSource(id);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(Queue, TerminationSignalsCloseTheWindowsCleanly)
{
    quelvo::win::InstallCloseOnSignals();
    HWND a = Make("a", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    HWND b = Make("b", WS_POPUP, 0, 0, 10, 10);
    Rec().answers["b"].byMessage[WM_CLOSE] = 0;  // b keeps itself open
    Rec().Clear();
    ASSERT_EQ(raise(SIGTERM), 0);
    Pump();
    // The signal turns into WM_CLOSE for hidden windows too. Default handling then destroys a,
    // while b's own answer of 0 ends the matter there.
    EXPECT_EQ(Rec().Only({"WM_CLOSE", "WM_DESTROY"}), (QueueLog{"b WM_CLOSE", "a WM_CLOSE", "a WM_DESTROY"}));
    EXPECT_FALSE(IsWindow(a));
    EXPECT_TRUE(IsWindow(b));
}

TEST_F(Queue, QuitAndUserSignalsCloseTooAndBrokenPipesEndNothing)
{
    quelvo::win::InstallCloseOnSignals();
    for (const int sig : {SIGQUIT, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(sig);
        HWND window = Make("w", WS_POPUP, 0, 0, 10, 10);
        ASSERT_EQ(raise(sig), 0);
        Pump();
        EXPECT_FALSE(IsWindow(window));
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    errno = 0;
    // With no reader left this raises SIGPIPE, whose default action ends the process. Getting
    // EPIPE back shows that the signal no longer does so.
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
}

}  // namespace

namespace {

TEST_F(Queue, ThemeChangesReachEveryTopLevelWindow)
{
    HWND shown = Make("shown", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50);
    Make("hidden", WS_POPUP, 0, 0, 0, 0);
    Make("child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, shown);
    Rec().Clear();
    quelvo::gfx::SetThemeActive(false);
    quelvo::gfx::SetThemeActive(true);
    quelvo::gfx::SetThemeName("luna.msstyles", "NormalColor");
    char file[64] = "", color[64] = "";
    EXPECT_EQ(GetCurrentThemeName(file, 64, color, 64, nullptr, 0), 0);
    EXPECT_STREQ(file, "luna.msstyles");
    EXPECT_STREQ(color, "NormalColor");
    quelvo::gfx::SetThemeName("Flat.theme", "Normal");
    const auto seen = Rec().Only({"WM_THEMECHANGED"});
    // Two switches of the active state and two theme names make four changes, each told once.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "shown WM_THEMECHANGED"), 4);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "hidden WM_THEMECHANGED"), 4);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "child WM_THEMECHANGED"), 0);
}

TEST_F(Queue, ColourChangesReachEveryTopLevelWindowOncePerCall)
{
    HWND shown = Make("shown", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50);
    Make("hidden", WS_POPUP, 0, 0, 0, 0);
    Make("child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, shown);
    Rec().Clear();
    INT elements[] = {COLOR_WINDOW, COLOR_BTNFACE};
    COLORREF values[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
    SetSysColors(2, elements, values);
    auto seen = Rec().Only({"WM_SYSCOLORCHANGE"});
    // Sorted because the order of the windows does not matter here, just that each is told once
    // although two colours changed.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"hidden WM_SYSCOLORCHANGE", "shown WM_SYSCOLORCHANGE"}));
    Rec().Clear();
    quelvo::gfx::ResetSysColors();
    EXPECT_EQ(Rec().Only({"WM_SYSCOLORCHANGE"}).size(), 2u);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
}

}  // namespace
