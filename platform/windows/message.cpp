// Message queue, sending and posting, retrieval order, timers, the default
// window procedure, loop sources and termination signals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/system/clock.h"
#include "platform/windows/loop.h"
#include "platform/windows/wm_state.h"

namespace quelvo::win::detail {

// DefWindowProcA hands its longer default actions to these. It has looked the window up first, so
// the ones taking a Window* get one that was found; DefWindowPosChanged gets the handle instead.
LRESULT DefSetText(Window* w, LPCSTR text);
LRESULT DefGetText(Window* w, WPARAM size, LPSTR buffer);
void DefWindowPosChanged(HWND hwnd, const WINDOWPOS* wp);
LRESULT DefNcHitTest(Window* w, POINT screen);
void DefNcPaint(Window* w);
LRESULT DefSetCursor(Window* w, WPARAM wParam, LPARAM lParam);
bool DefEraseBackground(Window* w, HDC dc);
void DefPaint(Window* w);
void DefPrint(Window* w, HDC dc, LPARAM flags);
LRESULT DefSetIcon(Window* w, WPARAM kind, HICON icon);
LRESULT DefGetIcon(Window* w, WPARAM kind);

namespace {

// Milliseconds cut to 32 bits, so message times wrap round after about 49.7 days; compare them by
// unsigned difference, not by size.
DWORD MessageTime() { return static_cast<DWORD>(quelvo::sys::NowMs()); }

// WaitForWork asks this, because a clock set by hand makes the time left until a timer useless as
// a time to sleep.
bool IsManualClock() { return dynamic_cast<quelvo::sys::ManualClock*>(&quelvo::sys::CurrentClock()) != nullptr; }

// Signals arrive on a pipe the loop serves.
int signalPipe[2] = {-1, -1};
bool signalsInstalled = false;

// Runs inside the signal handler, where few calls are permitted; write() is one of them. The
// window list and the queue are therefore left to DrainSignals, which the loop calls once the pipe
// turns readable.
void OnSignal(int sig)
{
    unsigned char b = static_cast<unsigned char>(sig);
    if (signalPipe[1] >= 0) {
        // The pipe does not block. If it is full the byte is lost, which costs nothing: the bytes
        // already waiting wake the loop just as well.
        ssize_t ignored = write(signalPipe[1], &b, 1);
        (void)ignored;
    }
}

// Reads the pipe until it is empty, without looking at which signals came. Three signals that
// arrive before the loop gets here thus make one WM_CLOSE for each top-level window, not three.
void DrainSignals()
{
    unsigned char buf[64];
    bool any = false;
    while (read(signalPipe[0], buf, sizeof buf) > 0) any = true;
    if (!any) return;
    // Posting runs no window procedure, so the list cannot change while it is walked.
    for (Window* w : S().topLevels) PostLocal(w->handle, WM_CLOSE, 0, 0);
}

}  // namespace

// The filter test shared by all stages of retrieval. It reads just the window and the number of
// the message, so callers may pass a probe with nothing else filled in. A min and max of 0 both
// mean no range.
bool MessageMatches(const MSG& m, HWND filter, UINT min, UINT max)
{
    if (min != 0 || max != 0) {
        if (min <= max) {
            if (m.message < min || m.message > max) return false;
        } else if (m.message < min && m.message > max) {
            // With min above max the range wraps round: for min 0x200 and max 0x100, message 0x180
            // is refused while 0x210 and 0x50 pass.
            return false;
        }
    }
    // The handle -1 asks for messages posted to no window at all.
    if (filter == reinterpret_cast<HWND>(-1)) return m.hwnd == nullptr;
    if (!filter) return true;
    if (m.hwnd == filter) return true;
    Window* f = Find(filter);
    Window* w = Find(m.hwnd);
    // A window's filter also lets through messages of the windows inside it. Both must still
    // exist; for a window that is gone, just the equal handle tested above matches.
    return f && w && IsDescendant(f, w);
}

// Appends to this process's own queue without checking the handle; callers do that where it
// matters. A null hwnd makes a message for no window. Time and cursor position are those of the
// posting, not of the later retrieval.
void PostLocal(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = MessageTime();
    m.pt = S().cursorPos;
    S().posted.push_back(m);
}

// Timers put nothing in the queue: their WM_TIMER is made up here when the loop asks. Among the
// due timers that pass the filter the earliest wins, and a tie goes to the lower serial. With an
// interval of 100, a timer due at 1000 but fetched at 1350 gives one message and is next due at
// 1450. Without `remove` the due time stays, so the same timer is found again.
bool NextDueTimer(std::uint64_t now, HWND filter, UINT min, UINT max, MSG& out, bool remove)
{
    MSG probe;
    probe.message = WM_TIMER;
    Timer* best = nullptr;
    for (Timer& t : S().timers) {
        if (t.due > now) continue;
        probe.hwnd = t.hwnd;
        if (!MessageMatches(probe, filter, min, max)) continue;
        if (!best || t.due < best->due || (t.due == best->due && t.serial < best->serial)) best = &t;
    }
    if (!best) return false;
    out = MSG{};
    out.hwnd = best->hwnd;
    out.message = WM_TIMER;
    out.wParam = best->id;
    out.lParam = reinterpret_cast<LPARAM>(best->proc);
    out.time = MessageTime();
    out.pt = S().cursorPos;
    // However late, one message per due timer; the next is a full interval on.
    if (remove) best->due = now + best->interval;
    return true;
}

// Milliseconds until the next timer or mouse hover, 0 when one is overdue and -1 when there is
// none. WaitForWork turns the result into its timeout.
std::int64_t MsUntilNextTimer(std::uint64_t now)
{
    std::int64_t best = -1;
    for (const Timer& t : S().timers) {
        // The comparison comes first because the times are unsigned: subtracting a later now would
        // give a huge wait instead of none.
        std::int64_t d = t.due <= now ? 0 : static_cast<std::int64_t>(t.due - now);
        if (best < 0 || d < best) best = d;
    }
    // A hover that is being tracked must end the wait too, as RetrieveOnce creates WM_MOUSEHOVER
    // when it looks at the clock.
    if (S().trackHwnd && (S().trackFlags & TME_HOVER)) {
        std::int64_t d = S().hoverDue <= now ? 0 : static_cast<std::int64_t>(S().hoverDue - now);
        if (best < 0 || d < best) best = d;
    }
    return best;
}

void KillTimersOf(HWND hwnd)
{
    auto& t = S().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [hwnd](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

// Looks the id up afresh, since a callback served earlier in the same round may have removed this
// source; an unknown id does nothing.
void ServeSource(int id)
{
    auto& sources = S().loopSources;
    auto it = std::find_if(sources.begin(), sources.end(), [&](const LoopSource& s) { return s.id == id; });
    if (it == sources.end()) return;
    auto callback = it->onReadable;  // the callback may remove its own source
    if (callback) callback();
}

// One round of serving: collects the descriptors, waits up to timeoutMs (0 does not wait, -1 waits
// without limit), then calls whoever has input. The lists are copies, so callbacks may add or
// remove sources meanwhile; a source added during the round is first polled in the next one.
void ServeLoopSources(int timeoutMs)
{
    std::vector<pollfd> fds;
    // Runs parallel to fds: the same index gives the descriptor and whom to call for it.
    std::vector<int> ids;  // 0 = ipc socket, -1 = signal pipe
    std::vector<int> buffered;
    for (const LoopSource& s : S().loopSources) {
        fds.push_back({s.fd, POLLIN, 0});
        ids.push_back(s.id);
        if (s.buffered && s.buffered()) buffered.push_back(s.id);
    }
    // Input already read waits for no descriptor.
    if (!buffered.empty()) timeoutMs = 0;
    if (IpcSocketFd() >= 0) {
        fds.push_back({IpcSocketFd(), POLLIN, 0});
        ids.push_back(0);
    }
    if (signalPipe[0] >= 0) {
        fds.push_back({signalPipe[0], POLLIN, 0});
        ids.push_back(-1);
    }
    if (fds.empty()) {
        // With no descriptor to poll the timeout is simply slept. A negative one returns at once,
        // which is why WaitForWork replaces it in that case.
        if (timeoutMs > 0) usleep(static_cast<useconds_t>(timeoutMs) * 1000);
        return;
    }
    // A signal makes poll return -1 even under SA_RESTART. The loop below is then skipped, and the
    // byte written by OnSignal is found in the next round.
    const int n = poll(fds.data(), fds.size(), timeoutMs);
    for (std::size_t i = 0; n > 0 && i < fds.size(); ++i) {
        // A hang-up or an error counts as readable, so that the source's callback gets to read and
        // learn of it.
        const bool ready = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        // A source that is both readable and buffered is served here and struck from the second
        // list, so it does not run twice in one round.
        if (ready) std::erase(buffered, ids[i]);
        if (!ready) continue;
        if (ids[i] == 0) HandleIpcReadable();
        else if (ids[i] == -1) DrainSignals();
        else ServeSource(ids[i]);
    }
    for (int id : buffered) ServeSource(id);
}

// Every signal whose default would end the program without its own
// closing steps, short of SIGKILL and the faults.
constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

// Leaves everything alone as soon as one of the signals has a handler of the program's own, even
// if the others are still at their default. An ignored signal does not count as handled;
// InstallCloseOnSignals deals with it.
void InstallSignalsOnFirstWindow()
{
    if (signalsInstalled) return;
    for (int sig : kCloseSignals) {
        struct sigaction old{};
        sigaction(sig, nullptr, &old);
        if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) return;  // the program handles them itself
    }
    quelvo::win::InstallCloseOnSignals();
}

namespace {

// Both ends belong to the range.
struct MessageRange {
    UINT first = 0;
    UINT last = 0;
};

// Kept across ResetWindowManager: the layers that keep them register once.
std::vector<MessageRange>& KeptRanges()
{
    // Built on first use, so a layer may register its range even from a static initializer in
    // another source file.
    static std::vector<MessageRange> ranges;
    return ranges;
}

bool IsKeptInProcess(UINT msg)
{
    const auto& ranges = KeptRanges();
    return std::any_of(ranges.begin(), ranges.end(), [msg](const MessageRange& r) { return msg >= r.first && msg <= r.last; });
}

}  // namespace

// True means the message must stay in this process. The broadcasts in SendMessageA and
// PostMessageA test it before they pass a message on to other programs' windows.
bool IsPointerMessage(UINT msg, LPARAM lParam)
{
    // Programs' own messages (WM_USER and up, registered ones) are passed
    // as integers, short of the ranges a layer keeps to its own process.
    // Below WM_USER only system messages known to carry no pointer cross:
    // the others (text, structures, DCs, control messages) would be
    // meaningless or dangerous in the receiving process.
    if (IsKeptInProcess(msg)) return true;
    // Registered messages (0xC000 to 0xFFFF) lie above WM_USER as well and leave by this line.
    if (msg >= WM_USER) return false;
    if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) return false;
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return false;
    switch (msg) {
    case WM_NULL:
    case WM_ACTIVATE:
    case WM_ENABLE:
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_QUIT:
    case WM_ENDSESSION:
    case WM_SYSCOLORCHANGE:
    case WM_SHOWWINDOW:
    case WM_ACTIVATEAPP:
    case WM_FONTCHANGE:
    case WM_TIMECHANGE:
    case WM_CANCELMODE:
    case WM_GETTEXTLENGTH:
    case WM_CONTEXTMENU:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
    case WM_THEMECHANGED:
        return false;
    case WM_SETTINGCHANGE:
        return lParam != 0;  // the section name would be a pointer
    default:
        return true;
    }
}

}  // namespace quelvo::win::detail

using namespace quelvo::win::detail;

// A reversed range, or one that starts below WM_USER, is ignored without an error. Registering the
// same pair again adds nothing, so a layer may call this each time it starts; overlapping ranges
// do no harm.
void quelvo::win::KeepMessagesInProcess(UINT first, UINT last)
{
    if (first > last || first < WM_USER) return;
    auto& ranges = KeptRanges();
    const bool known = std::any_of(ranges.begin(), ranges.end(), [&](const MessageRange& r) { return r.first == first && r.last == last; });
    if (!known) ranges.push_back({first, last});
}

// ---- sending and posting ------------------------------------------------

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The handles are copied first and each is looked up again before delivery, because a window
    // procedure may create or destroy top-level windows while the broadcast is under way.
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> all;
        for (Window* w : S().topLevels) all.push_back(w->handle);
        for (HWND h : all)
            if (Window* w = Find(h)) Deliver(w, msg, wParam, lParam);
        // Other programs are told without waiting for them: one that hangs
        // must not hang the sender.
        if (!IsPointerMessage(msg, lParam))
            for (const RemoteWindow& r : RemoteWindows()) RemotePost(r.hwnd, msg, wParam, lParam);
        return 1;
    }
    // A window of this process gets the message by a direct call, ahead of anything queued. Just a
    // handle not found here is tried as another program's.
    if (Window* w = Find(hwnd)) return Deliver(w, msg, wParam, lParam);
    if (IsRemote(hwnd)) {
        bool ok = false;
        return RemoteSend(hwnd, msg, wParam, lParam, ok);
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

// For another program's window this is a post, so the sender does not wait for the handler. For
// windows of this process it works as SendMessageA does, with the handler's result dropped.
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (IsRemote(hwnd)) return RemotePost(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
    if (hwnd != HWND_BROADCAST && !Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SendMessageA(hwnd, msg, wParam, lParam);
    return TRUE;
}

// Fails for a handle that is neither ours nor another program's. A null handle is valid and posts
// to no window; GetMessageA returns such a message, but DispatchMessageA finds no window for it
// and gives 0.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        for (Window* w : S().topLevels) PostLocal(w->handle, msg, wParam, lParam);
        if (!IsPointerMessage(msg, lParam))
            for (const RemoteWindow& r : RemoteWindows()) RemotePost(r.hwnd, msg, wParam, lParam);
        return TRUE;
    }
    if (!hwnd) {
        PostLocal(nullptr, msg, wParam, lParam);
        return TRUE;
    }
    if (Find(hwnd)) {
        PostLocal(hwnd, msg, wParam, lParam);
        return TRUE;
    }
    if (IsRemote(hwnd)) return RemotePost(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Just the calling thread can be addressed; for it this equals PostMessageA with a null
    // window.
    if (threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PostLocal(nullptr, msg, wParam, lParam);
    return TRUE;
}

// Sets a flag instead of queueing a message. RetrieveOnce makes WM_QUIT from it once no posted
// message matches, so what was posted before or after this call is still handled first. A second
// call replaces the exit code.
void PostQuitMessage(int exitCode)
{
    S().quitPending = true;
    S().quitCode = exitCode;
}

BOOL InSendMessage() { return S().handlingSendFromElsewhere ? TRUE : FALSE; }

UINT RegisterWindowMessageA(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names differ by more than letter case or not at all: "MyMsg" and "mymsg" share one number.
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto& reg = S().registeredMessages;
    auto it = reg.find(key);
    if (it != reg.end()) return it->second;
    // Numbers derive from the name, so that every process agrees on them
    // without asking each other.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : key) h = (h ^ c) * 16777619u;
    // The hash (32-bit FNV-1a) is folded into 0xC000 to 0xFFFE, inside the span reserved for
    // registered messages.
    UINT value = 0xC000 + (h % 0x3FFF);
    // If another name already holds the number, the next free one is taken: 0xC005 in use leads to
    // 0xC006, and after 0xFFFF the search goes on at 0xC000.
    for (;;) {
        bool taken = false;
        for (const auto& [k, v] : reg)
            if (v == value) taken = true;
        if (!taken) break;
        value = value == 0xFFFF ? 0xC000 : value + 1;
    }
    reg.emplace(key, value);
    return value;
}

// ---- retrieval -------------------------------------------------------------

namespace {

// One look at everything pending, in a fixed order of rank: posted messages, quit, keyboard and
// mouse input, painting, timers. A later stage is reached when the earlier ones have nothing that
// passes the filter, so a busy queue holds back painting and timers. `out` is written when a
// message is found.
bool RetrieveOnce(MSG& out, HWND filter, UINT min, UINT max, UINT flags)
{
    bool remove = (flags & PM_REMOVE) != 0;
    State& s = S();
    std::uint64_t now = quelvo::sys::NowMs();
    // A hover that has come due becomes an ordinary posted message, even during a peek. Its flag
    // is cleared first so that it fires once; trackHwnd stays set while another tracking flag,
    // such as the one for leaving, remains.
    if (s.trackHwnd && (s.trackFlags & TME_HOVER) && s.hoverDue <= now) {
        HWND h = s.trackHwnd;
        s.trackFlags &= ~TME_HOVER;
        if (!s.trackFlags) s.trackHwnd = nullptr;
        if (Window* w = Find(h)) {
            POINT p = s.cursorPos;
            POINT o = ClientOrigin(w);
            // The position is relative to the client area: a cursor at (150, 90) over a client
            // origin of (100, 50) gives (50, 40).
            PostLocal(h, WM_MOUSEHOVER, 0, MAKELPARAM(static_cast<WORD>(p.x - o.x), static_cast<WORD>(p.y - o.y)));
        }
    }
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
        if (!MessageMatches(*it, filter, min, max)) continue;
        out = *it;
        if (remove) s.posted.erase(it);
        return true;
    }
    if (s.quitPending) {
        MSG q;
        q.message = WM_QUIT;
        // The window filter is left out on purpose, so a loop that reads for one window still
        // learns of the end; a message range can hold WM_QUIT back.
        if (MessageMatches(q, nullptr, min, max)) {
            out = q;
            out.wParam = static_cast<WPARAM>(s.quitCode);
            out.time = MessageTime();
            if (remove) s.quitPending = false;
            return true;
        }
    }
    // Raw input is turned into a message at retrieval, not on arrival. An entry that yields none
    // is dropped if CookInput consumed it or the caller removes messages; a plain peek leaves it
    // in place and goes on to painting.
    while (!s.input.empty()) {
        RawInput raw = s.input.front();
        bool consumed = false;
        MSG m;
        bool got = CookInput(raw, m, remove, consumed);
        if (!got) {
            if (consumed || remove) {
                if (!s.input.empty()) s.input.pop_front();
                continue;
            }
            break;
        }
        // Input that fails the filter stays at the front and ends the search, so later input
        // cannot overtake it.
        if (!MessageMatches(m, filter, min, max)) break;
        // Tested again after CookInput, since popping from an empty queue is undefined behaviour.
        if (remove && !s.input.empty()) s.input.pop_front();
        out = m;
        return true;
    }
    MSG paint;
    paint.message = WM_PAINT;
    // WM_PAINT is not queued either but made up for a window that needs painting. The number is
    // tested first to spare the search when the range rules painting out.
    if (MessageMatches(paint, nullptr, min, max)) {
        if (Window* w = FindWindowToPaint()) {
            paint.hwnd = w->handle;
            if (MessageMatches(paint, filter, min, max)) {
                // Removing the message clears just this mark. Whatever else makes the window need
                // painting is left as it is, so it can be chosen again until that has been dealt
                // with.
                if (remove) w->internalPaint = false;
                out = paint;
                out.time = MessageTime();
                out.pt = s.cursorPos;
                return true;
            }
        }
    }
    return NextDueTimer(now, filter, min, max, out, remove);
}

// Set when the loop has just served its sources, so the next look at the
// queue needs no poll of its own.
bool justServed = false;

// The common path of GetMessageA, PeekMessageA and WaitMessage: serves the sources without
// waiting, then looks once. This is how descriptors keep being served while a program is busy with
// messages and never comes to wait.
bool Retrieve(MSG& out, HWND filter, UINT min, UINT max, UINT flags)
{
    FreeGraveyard();
    if (!justServed) ServeLoopSources(0);
    justServed = false;
    if (!RetrieveOnce(out, filter, min, max, flags)) return false;
    State& s = S();
    // Recorded for GetMessageTime and GetMessagePos, on a peek as well. The hooks come afterwards
    // and get the address of the message, so they may alter what the caller receives.
    s.lastMessageTime = static_cast<LONG>(out.time);
    s.lastMessagePos = MAKELONG(static_cast<WORD>(out.pt.x), static_cast<WORD>(out.pt.y));
    if (HasHooks(WH_GETMESSAGE))
        CallHooks(WH_GETMESSAGE, HC_ACTION, flags & PM_REMOVE, reinterpret_cast<LPARAM>(&out));
    return true;
}

void WaitForWork()
{
    if (IsManualClock()) {
        // Manual time never passes by itself: only descriptors can wake us.
        ServeLoopSources(10);
        return;
    }
    std::int64_t wait = MsUntilNextTimer(quelvo::sys::NowMs());
    // Without a timer the wait has no limit. Otherwise it is cut to a minute, which also keeps the
    // cast in range: for a timer 90 s away GetMessageA wakes after 60 s, finds nothing and waits
    // the remaining 30.
    int timeout = wait < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(wait, 60000));
    // With neither a timer nor a descriptor, ServeLoopSources would return at once and GetMessageA
    // would spin; sleeping 100 ms at a time prevents that.
    if (timeout < 0 && S().loopSources.empty() && IpcSocketFd() < 0 && signalPipe[0] < 0) timeout = 100;
    ServeLoopSources(timeout);
    justServed = true;
}

}  // namespace

// A null msg is allowed: with PM_REMOVE the message is then taken and discarded. WM_QUIT counts as
// a message here and gives TRUE, unlike in GetMessageA.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    MSG m;
    if (!Retrieve(m, hwnd, filterMin, filterMax, removeFlags)) return FALSE;
    if (msg) *msg = m;
    return TRUE;
}

// FALSE stands for WM_QUIT and -1 for a bad argument. Since -1 is true in a condition, a loop
// should test for a result above 0.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg) return -1;
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    for (;;) {
        if (Retrieve(*msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        WaitForWork();
    }
}

// Waits once at most and may return without a message, for instance after a timeout or a source
// that posted nothing. Callers are expected to peek again and come back.
BOOL WaitMessage()
{
    MSG m;
    if (Retrieve(m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    WaitForWork();
    return TRUE;
}

// Reports what is known now and does not serve the loop sources, so input still unread on a
// descriptor does not show.
DWORD GetQueueStatus(UINT flags)
{
    State& s = S();
    DWORD status = 0;
    if (!s.posted.empty()) status |= QS_POSTMESSAGE;
    for (const RawInput& r : s.input) status |= r.isMouse ? (r.mouse.kind == quelvo::win::MouseInput::Kind::Move ? QS_MOUSEMOVE : QS_MOUSEBUTTON) : QS_KEY;
    if (FindWindowToPaint()) status |= QS_PAINT;
    std::uint64_t now = quelvo::sys::NowMs();
    for (const Timer& t : s.timers)
        if (t.due <= now) status |= QS_TIMER;
    return status & flags;
}

DWORD GetMessagePos() { return S().lastMessagePos; }
LONG GetMessageTime() { return S().lastMessageTime; }

char quelvo::win::CharForVirtualKey(int vk, bool shift, bool caps, bool ctrl)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives the control codes 1 to 26: Ctrl+C is 67 - 65 + 1 = 3.
        if (ctrl) return static_cast<char>(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other, so a letter typed with both is lower case. Caps
        // Lock affects nothing but letters.
        bool upper = shift != caps;
        return static_cast<char>(upper ? vk : vk - 'A' + 'a');
    }
    // Ctrl with any other key derives no text, not even for Enter, Tab or Backspace.
    if (ctrl) return 0;
    if (vk >= '0' && vk <= '9') {
        // Indexed by the digit, so the list starts with the character above 0: Shift+2 picks index
        // 2, '@'.
        static const char shifted[] = ")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : static_cast<char>(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return static_cast<char>('0' + vk - VK_NUMPAD0);
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    case 0xC0: return shift ? '~' : '`';
    case 0xDB: return shift ? '{' : '[';
    case 0xDC: return shift ? '|' : '\\';
    case 0xDD: return shift ? '}' : ']';
    case 0xDE: return shift ? '"' : '\'';
    default: return 0;
    }
}

// Takes the modifiers as they stand now (0x80 is held down, 0x01 is toggled on). The character is
// posted, and posted messages are retrieved before input, so it arrives ahead of the next key
// still waiting.
BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    const auto& ks = S().keyState;
    char c = quelvo::win::CharForVirtualKey(static_cast<int>(msg->wParam), (ks[VK_SHIFT] & 0x80) != 0,
                                            (ks[VK_CAPITAL] & 0x01) != 0, (ks[VK_CONTROL] & 0x80) != 0);
    if (!c) return FALSE;
    PostLocal(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, static_cast<unsigned char>(c), msg->lParam);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure registered for this timer is called.
        for (const Timer& t : S().timers)
            if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
                // Copied before the call because the procedure may kill its own timer, which would
                // leave `t` dangling. For the same reason the function returns without going on
                // with the loop.
                TIMERPROC proc = t.proc;
                const HandlingScope posted(false);
                ++S().inSend;
                proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(quelvo::sys::NowMs()));
                --S().inSend;
                return 0;
            }
        // A timer killed or given another procedure after its message was fetched ends here:
        // nothing is called.
        return 0;
    }
    Window* w = Find(msg->hwnd);
    if (!w) return 0;
    // The handler may destroy the window, so `w` is not used after the call; the painting step
    // below looks the handle up again.
    WNDPROC proc = w->proc;
    const HandlingScope posted(false);
    ++S().inSend;
    LRESULT r = proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam)
                     : DefWindowProcA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    --S().inSend;
    if (msg->message == WM_PAINT) {
        // Frame and background still pending after the handler: do them now.
        if ((w = Find(msg->hwnd)) && (w->ncPaintPending || w->erasePending)) {
            RECT r2;
            // The rectangle is not needed; the call is made for its TRUE, which asks for the
            // background to be erased.
            GetUpdateRect(msg->hwnd, &r2, TRUE);
        }
    }
    return r;
}

// ---- timers ------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (hwnd && !Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // An interval of 0 becomes 10 ms, so a timer cannot be due again at every look and crowd the
    // loop.
    elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
    State& s = S();
    if (!hwnd) {
        // Without a window the id passed in counts just when it names an existing timer of this
        // kind. Otherwise a new id is drawn and returned, and KillTimer needs that one.
        auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id && id; });
        if (it == s.timers.end()) {
            Timer t;
            t.id = s.nextThreadTimerId++;
            t.interval = elapse;
            t.proc = proc;
            t.due = quelvo::sys::NowMs() + elapse;
            t.serial = ++s.timerSerial;
            s.timers.push_back(t);
            return t.id;
        }
        it->interval = elapse;
        it->proc = proc;
        it->due = quelvo::sys::NowMs() + elapse;
        return it->id;
    }
    // A window's timer is known by window and id together. Setting it again replaces interval and
    // procedure and restarts the full interval from now.
    auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == s.timers.end()) {
        s.timers.push_back(Timer{});
        it = s.timers.end() - 1;
        it->hwnd = hwnd;
        it->id = id;
    }
    it->interval = elapse;
    it->proc = proc;
    it->due = quelvo::sys::NowMs() + elapse;
    it->serial = ++s.timerSerial;
    // Id 0 is valid for a window but would read as failure, so 1 is returned; the timer is still
    // stored, and must be killed, as 0.
    return id ? id : 1;
}

// As WM_TIMER is made up on retrieval, no message from this timer is left in the queue once its
// entry is gone.
BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto& t = S().timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
    if (it == t.end()) return FALSE;
    t.erase(it);
    return TRUE;
}

// ---- default window procedure -------------------------------------------

namespace {
quelvo::win::DefWindowProcHook gDefHook = nullptr;
}  // namespace

// There is a single hook. A layer that adds its own should keep the returned one and call it for
// what it does not handle; null turns the hook off.
quelvo::win::DefWindowProcHook quelvo::win::SetDefWindowProcHook(DefWindowProcHook hook)
{
    DefWindowProcHook previous = gDefHook;
    gDefHook = hook;
    return previous;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    if (gDefHook) {
        LRESULT result = 0;
        if (gDefHook(hwnd, msg, wParam, lParam, result)) return result;
        // The hook may have destroyed the window even without handling the message, so it is
        // looked up again before the cases below use it.
        if (!(w = Find(hwnd))) return result;
    }
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_NCCALCSIZE: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r) return 0;
        // Shrinks the window rectangle in place to the client area. The maxima keep it from
        // turning inside out: with insets of 4 on each side, 0..100 becomes 4..96, and 0..5
        // becomes the empty 4..4.
        RECT in = NonClientInsets(w->style, w->exStyle, (w->style & WS_CHILD) != 0);
        r->left += in.left;
        r->top += in.top;
        r->right = std::max(r->left, r->right - in.right);
        r->bottom = std::max(r->top, r->bottom - in.bottom);
        return 0;
    }
    // The casts to SHORT keep the sign: screen coordinates can be negative, and 0xFFF6 must be
    // read as -10.
    case WM_NCHITTEST: return DefNcHitTest(w, POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
    case WM_NCPAINT: DefNcPaint(w); return 0;
    case WM_NCACTIVATE:
        if (w->style & WS_CAPTION) InvalidateFrame(w);
        return TRUE;
    case WM_ERASEBKGND: return DefEraseBackground(w, reinterpret_cast<HDC>(wParam)) ? 1 : 0;
    case WM_PAINT: DefPaint(w); return 0;
    case WM_SETTEXT: return DefSetText(w, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT: return DefGetText(w, wParam, reinterpret_cast<LPSTR>(lParam));
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETICON: return DefSetIcon(w, wParam, reinterpret_cast<HICON>(lParam));
    case WM_GETICON: return DefGetIcon(w, wParam);
    case WM_WINDOWPOSCHANGED: DefWindowPosChanged(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam)); return 0;
    case WM_SETCURSOR: return DefSetCursor(w, wParam, lParam);
    case WM_MOUSEACTIVATE:
        if ((w->style & WS_CHILD) && w->parent) {
            // The parent is asked first. Its own default handling asks the next one up, so the
            // outermost window that gives an answer other than 0 decides.
            LRESULT r = SendMessageA(w->parent->handle, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
        return 0;
    case WM_CANCELMODE:
        if (S().capture == w) ReleaseCapture();
        return 0;
    case WM_SYSKEYDOWN:
        // 0x2000 in the high word is bit 29 of lParam, set while Alt is held. The close is posted,
        // so this key press is finished before the window goes.
        if (wParam == static_cast<WPARAM>(VK_F4) && (HIWORD(lParam) & 0x2000)) PostMessageA(hwnd, WM_SYSCOMMAND, 0xF060, 0);
        if (wParam == static_cast<WPARAM>(VK_F10) && (GetKeyState(VK_SHIFT) & 0x8000))
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);  // from the keyboard
        return 0;
    case WM_KEYUP:
        if (wParam == static_cast<WPARAM>(VK_APPS)) SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are used by the system and masked off, so 0xF063 is
        // still a close.
        switch (wParam & 0xFFF0) {
        case 0xF060: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;  // close
        case 0xF020: ShowWindow(hwnd, SW_MINIMIZE); break;       // minimize
        case 0xF030: ShowWindow(hwnd, SW_MAXIMIZE); break;       // maximize
        case 0xF120: ShowWindow(hwnd, SW_RESTORE); break;        // restore
        default: break;
        }
        return 0;
    case WM_NCLBUTTONUP:
        // Closing goes by steps, WM_SYSCOMMAND, then WM_CLOSE, then DestroyWindow, each message
        // through the window's own procedure, so a program can step in at either one.
        if (wParam == static_cast<WPARAM>(HTCLOSE)) SendMessageA(hwnd, WM_SYSCOMMAND, 0xF060, lParam);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == static_cast<WPARAM>(HTCAPTION) && (w->style & WS_MAXIMIZEBOX) && (w->style & WS_THICKFRAME))
            SendMessageA(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? 0xF120 : 0xF030, lParam);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU:
        // A child passes these to its parent, whose default does the same, until a window handles
        // the message or one that is no child ends the chain with 0.
        if ((w->style & WS_CHILD) && w->parent) return SendMessageA(w->parent->handle, msg, wParam, lParam);
        return 0;
    case WM_RBUTTONUP: {
        POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        // WM_CONTEXTMENU carries screen coordinates, while the button message counts from the
        // client area.
        ClientToScreen(hwnd, &p);
        SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
        return 0;
    }
    case WM_SETREDRAW:
        // Just the style bit changes; nothing is repainted here, so the caller invalidates the
        // window after turning drawing back on.
        if (wParam) w->style |= WS_VISIBLE;
        else w->style &= ~WS_VISIBLE;
        return 0;
    case WM_PRINT: DefPrint(w, reinterpret_cast<HDC>(wParam), lParam); return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // The system colours for a control of that kind.
        int back = (msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX) ? COLOR_WINDOW
                   : msg == WM_CTLCOLORSCROLLBAR                          ? COLOR_SCROLLBAR
                                                                          : COLOR_BTNFACE;
        auto dc = reinterpret_cast<HDC>(wParam);
        if (dc) {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, GetSysColor(back == COLOR_SCROLLBAR ? COLOR_WINDOW : back));
        }
        // A system brush, which the receiver must not delete.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
    }
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SHOWWINDOW:
    case WM_GETDLGCODE:
    default: return 0;
    }
}

// ---- loop sources and signals ---------------------------------------------

namespace quelvo::win {

// The descriptor stays the caller's: it is stored as a number, and RemoveLoopSource drops the
// entry without a call to close it. Remove the source before closing the descriptor, or poll keeps
// being asked about a number that is closed or reused.
int AddLoopSource(int fd, std::function<void()> onReadable, std::function<bool()> buffered)
{
    if (fd < 0) return 0;
    LoopSource s;
    s.id = S().nextLoopSource++;
    s.fd = fd;
    s.onReadable = std::move(onReadable);
    s.buffered = std::move(buffered);
    S().loopSources.push_back(std::move(s));
    return S().loopSources.back().id;
}

// May be called from the source's own callback, as ServeSource runs a copy. An unknown id changes
// nothing.
void RemoveLoopSource(int id)
{
    auto& v = S().loopSources;
    v.erase(std::remove_if(v.begin(), v.end(), [id](const LoopSource& s) { return s.id == id; }), v.end());
}

void InstallCloseOnSignals()
{
    if (signalsInstalled) return;
    // The pipe must exist before any handler does. If it cannot be made, the signals keep their
    // old behaviour and a later call tries again.
    if (pipe(signalPipe) != 0) return;
    for (int fd : signalPipe) {
        // Reading must not block, or DrainSignals would hang once the pipe is empty; writing must
        // not, or OnSignal could stall the program. FD_CLOEXEC keeps both ends out of programs
        // started from here.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // System calls that can be restarted go on after a signal instead of failing with EINTR in
    // code that does not expect it.
    sa.sa_flags = SA_RESTART;
    // A write to a closed pipe (standard output of a pipeline that ended)
    // is an error of that write, never the end of the program.
    signal(SIGPIPE, SIG_IGN);
    for (int sig : kCloseSignals) {
        // A signal the starting shell told us to ignore (a background job,
        // nohup) stays ignored; SIGTERM always closes.
        struct sigaction old{};
        if (sig != SIGTERM && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    signalsInstalled = true;
}

}  // namespace quelvo::win
