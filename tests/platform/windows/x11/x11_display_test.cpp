// The X11 display against a private Xvfb: windows as X windows, presented
// pixels, input from the XTEST extension, window-manager requests, the
// clipboard and dropped files, with a second connection playing the other
// programs on the desktop.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/graphics/bitmaps.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/wingdi.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/controls/winctl.h"
#include "platform/windows/app_icons.h"
#include "platform/windows/loop.h"
#include "platform/desktop/clipboard/desktop_clipboard.h"
#include "platform/windows/x11/dropfiles.h"
#include "tests/platform/windows/x11/xdnd_source.h"
#include "platform/windows/x11/layered.h"
#include "platform/windows/x11/x11_display.h"
#include "platform/windows/x11/x11_keys.h"
#include "tests/platform/windows/x11/test_icons.h"
#include "tests/platform/windows/x11/xvfb_server.h"

namespace {

using quelvo::win::x11::X11Display;

// Null until the environment's SetUp has started the server, and null again from its TearDown on.
// The fixture asserts on it first, so a machine where the server cannot start fails with the
// stored reason instead of a null access. It borrows the object held in server_, so nothing else
// may delete it.
x11test::XvfbServer* gServer = nullptr;

// Starts one private server for the whole run, not one per test, and hands it to the fixture
// through gServer. googletest calls SetUp before the first test and TearDown after the last.
class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // It has to come before any other Xlib call in the process. The frame test also needs it:
        // its helper thread uses the fixture's own connection.
        XInitThreads();  // the clipboard test serves from a second thread
        // The tests choose the desktop's scale themselves.
        for (const char* name : {"QUELVO_SCALE", "GDK_SCALE", "QT_SCALE_FACTOR"}) unsetenv(name);
        server_ = std::make_unique<x11test::XvfbServer>();
        std::string error;
        // A failed start leaves gServer null and keeps the reason in error_; the tests then report
        // it one by one instead of the run stopping here.
        if (server_->Start(&error)) gServer = server_.get();
        else error_ = error;
    }
    void TearDown() override
    {
        // Cleared before the object goes, so the borrowed pointer never refers to a destroyed
        // server.
        gServer = nullptr;
        server_.reset();
    }
    // Static because the fixture has no pointer to the environment object and prints this text in
    // its first assertion.
    static std::string error_;

private:
    std::unique_ptr<x11test::XvfbServer> server_;
};
std::string XvfbEnvironment::error_;

// The initializer runs while the program's statics are set up, before the tests are started, which
// is when googletest wants environments registered. googletest takes ownership of the object and
// deletes it; the variable is here to give the call a place to run.
const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// One message as it reached RecordingProc. The parameters are stored as raw values, not what they
// point at: the lParam of WM_GETMINMAXINFO, for one, is a pointer that is good during the call
// alone, so a test may read packed numbers from the log but must not follow pointers.
struct Received {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
// Messages in the order the procedure was entered, so a message that causes others stands before
// them. OpenDisplay empties it, and tests empty it again between steps so that waits and counts do
// not see older messages.
std::vector<Received> gLog;
// Paths from WM_DROPFILES, in the order the drop lists them. SetUp empties it for each test.
std::vector<std::string> gDropped;
// Where the last drop landed, in client pixels of the window that got WM_DROPFILES.
POINT gDropPoint{};
// Colour of the next paint, put back by SetUp. A change shows once a window is invalidated and
// painted. A COLORREF has red in its lowest byte while the server's pixels have it highest, so
// this value is 0xA06020 here and is compared as 0x2060A0 when read back from the screen.
COLORREF gFill = RGB(0x20, 0x60, 0xA0);
// Track sizes the windows answer WM_GETMINMAXINFO with (0: the default).
POINT gMinTrack{0, 0};
// The x value alone decides whether a limit is applied: with x at 0 the default stays, even if y
// is set.
POINT gMaxTrack{0, 0};

// Logs first and handles afterwards, so a message is in the log even when its handling destroys
// the window. The other window procedures of these tests pass on to it whatever they do not handle
// themselves, which is why Messages works for their windows too.
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    gLog.push_back({hwnd, msg, wParam, lParam});
    switch (msg) {
    case WM_PAINT: {
        // A pattern that shows any shift or swap of the presented pixels.
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint must enclose the drawing: they mark the window as painted.
        // Without them WM_PAINT would keep coming and the inner loop of PumpUntil would not run
        // dry.
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r{};
        GetClientRect(hwnd, &r);
        HBRUSH fill = CreateSolidBrush(gFill);
        FillRect(dc, &r, fill);
        DeleteObject(fill);
        // Eight bands of 7 x 30 pixels, each 9 further right and 5 further down than the last, so
        // two columns of fill show between neighbours. Band 3 covers columns 27 to 33 and rows 15
        // to 44 in RGB(90, 195, 231). Other tests compute pixel positions and colours from these
        // numbers, so a change here must be made there too.
        for (int i = 0; i < 8; ++i) {
            RECT band{i * 9, i * 5, i * 9 + 7, i * 5 + 30};
            HBRUSH b = CreateSolidBrush(RGB(i * 30, 255 - i * 20, (i * 77) & 0xFF));
            FillRect(dc, &band, b);
            DeleteObject(b);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    // Nonzero says the background is dealt with; WM_PAINT fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_GETMINMAXINFO: {
        // The structure arrives filled with the defaults, so a field that is not written keeps its
        // default limit.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (gMinTrack.x > 0) info->ptMinTrackSize = gMinTrack;
        if (gMaxTrack.x > 0) info->ptMaxTrackSize = gMaxTrack;
        return 0;
    }
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wParam);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT n = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            // A path longer than 255 bytes would be cut; the dropped names in these tests are far
            // shorter.
            char path[256];
            DragQueryFileA(drop, i, path, sizeof path);
            gDropped.emplace_back(path);
        }
        // The point must be read before DragFinish, which frees the drop and makes the handle
        // useless.
        DragQueryPoint(drop, &gDropPoint);
        DragFinish(drop);
        return 0;
    }
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Holds the two sides of each test: x_ is the display under test, and other_ is a separate
// connection that plays the window manager, the user and other programs. The server gives no order
// between requests of two connections, so tests flush or sync one side and then wait for a
// condition with PumpUntil rather than expect an effect at once.
class X11DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // other_ before using it.
        ASSERT_NE(gServer, nullptr) << "no X server for the X11 tests: " << XvfbEnvironment::error_;
        quelvo::win::ResetWindowManager();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/quelvo-x11test-XXXXXX";
        folder_ = mkdtemp(tmpl);
        quelvo::win::SetRuntimeFolder(folder_);
        other_ = XOpenDisplay(gServer->Name().c_str());
        ASSERT_NE(other_, nullptr);
        root_ = DefaultRootWindow(other_);
        // An ASSERT that fails inside the helper leaves the helper alone, not its caller; tests
        // that call it again therefore check x_ themselves afterwards.
        OpenDisplay();
        gDropped.clear();
        gFill = RGB(0x20, 0x60, 0xA0);
    }

    // A fresh window layer on our own connection, with the recording class.
    void OpenDisplay()
    {
        // Drops the windows and the display of an earlier call, so that tests can reopen the
        // connection under other settings. Window classes have to be registered again after it, as
        // is done below for x11rec and in the scaled tests for their own classes.
        quelvo::win::ResetWindowManager();
        std::string error;
        auto display = X11Display::Open(gServer->Name(), &error);
        ASSERT_NE(display, nullptr) << error;
        // The window layer owns the display after the move, so the raw pointer is taken first. It
        // goes stale as soon as another display is set or the layer is reset; code that does
        // either has to set x_ again.
        x_ = display.get();
        quelvo::win::SetDisplay(std::move(display));
        WNDCLASSA wc{};
        // Without this class style the second of two quick clicks would come as another
        // WM_LBUTTONDOWN, and the double-click check in the pointer test would fail.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "x11rec";
        ASSERT_NE(RegisterClassA(&wc), 0);
        gLog.clear();
    }

    void TearDown() override
    {
        // Our side closes first, while the second connection and the runtime folder still exist.
        quelvo::win::ResetWindowManager();  // closes our connection and its windows
        x_ = nullptr;
        if (other_) {
            // A test may leave the focus on the root or on a window that has just gone.
            // PointerRoot lets the focus follow the pointer again, so the next test does not start
            // from that leftover.
            XSetInputFocus(other_, PointerRoot, RevertToPointerRoot, CurrentTime);
            XCloseDisplay(other_);
        }
        // With an error code remove_all reports failure through it instead of throwing out of
        // TearDown.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        quelvo::win::SetRuntimeFolder("");
    }

    // Runs our message loop (and the X connection) until pred holds.
    bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
    {
        // Each round empties the message queue, then tests the predicate, then the deadline, so
        // the predicate is tested at least once even with a timeout of 0. The steady clock keeps
        // the wait right if the system time is changed.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            // No call into the display: its events and presents must come
            // through the message loop alone, as in a program.
            if (pred()) return true;
            // A timeout is just a false result; the caller has to wrap the call in ASSERT or
            // EXPECT for it to count as a failure.
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Runs the loop for a full 150 ms, since its predicate never holds. It serves where there is
    // no condition to wait for: to let queued events arrive, to let paints reach the screen, or to
    // show that nothing more happens. The flush at the end sends out requests still held in our
    // connection's buffer.
    void Settle()
    {
        PumpUntil([] { return false; }, 150);
        x_->Flush();
    }

    // The size is that of the whole window including any frame, and the class is x11rec, so the
    // window paints the band pattern and logs its messages. Children take client coordinates of
    // the parent.
    HWND Make(const char* title, DWORD style, int x, int y, int w, int h, HWND parent = nullptr, DWORD ex = 0)
    {
        return CreateWindowExA(ex, "x11rec", title, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    }

    ::Window XOf(HWND hwnd) const { return static_cast<::Window>(x_->XWindowOf(hwnd)); }

    // Asks the server over the second connection, so it reports what is really mapped and not what
    // our side believes. A window without an X window has id 0 and is answered without a request.
    bool Viewable(::Window w)
    {
        XWindowAttributes wa{};
        return w && XGetWindowAttributes(other_, w, &wa) && wa.map_state == IsViewable;
    }

    // Empties the controls' clipboard and puts one block there.
    static void PutOnClipboard(UINT format, const void* data, std::size_t size)
    {
        // The memory has to be movable and is written between lock and unlock. Once
        // SetClipboardData has succeeded the clipboard owns the block, so it is not freed here.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
        std::memcpy(GlobalLock(mem), data, size);
        GlobalUnlock(mem);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        ASSERT_NE(SetClipboardData(format, mem), nullptr);
        CloseClipboard();
    }

    bool WaitViewable(HWND hwnd)
    {
        // The id is looked up anew in each round, because a window may get its X window only while
        // the loop runs.
        return PumpUntil([&] { return Viewable(XOf(hwnd)); });
    }

    // Gives the bytes of an 8-bit property, and an empty string if it is missing or has another
    // format. The length 1024 counts 4-byte units, so at most 4096 bytes are read. The result is
    // built from the item count and not up to a NUL, so the image test can read binary data
    // through it.
    std::string PropertyText(::Window w, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty(other_, w, XInternAtom(other_, name, False), 0, 1024, False, AnyPropertyType, &type,
                               &format, &n, &after, &data) == Success &&
            data) {
            if (format == 8) out.assign(reinterpret_cast<char*>(data), n);
            XFree(data);
        }
        return out;
    }

    // Xlib hands out 32-bit property items as an array of long, 8 bytes each on a 64-bit system,
    // so they must be read through a long pointer. Colours read this way are cut back to 32 bits
    // before they are compared. At most 1024 items come back, and none for a missing property.
    std::vector<long> PropertyLongs(::Window w, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> out;
        if (XGetWindowProperty(other_, w, XInternAtom(other_, name, False), 0, 1024, False, AnyPropertyType, &type,
                               &format, &n, &after, &data) == Success &&
            data) {
            if (format == 32) out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
            XFree(data);
        }
        return out;
    }

    // With False the atom is made if the server does not know the name yet, so the result can go
    // straight into requests. Atoms belong to the server, so both connections see the same number
    // for a name.
    Atom Atom_(const char* name) { return XInternAtom(other_, name, False); }

    // The attributes give a position relative to the parent, so the window's corner is translated
    // to the root instead; that also holds under a window manager that puts windows into frames.
    // The result is in device pixels, which differ from the window layer's pixels on a scaled
    // desktop.
    RECT XGeometry(::Window w)
    {
        XWindowAttributes wa{};
        XGetWindowAttributes(other_, w, &wa);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(other_, w, root_, 0, 0, &x, &y, &child);
        return RECT{x, y, x + wa.width, y + wa.height};
    }

    // Copies the matches in log order, so the result stays good while the log grows or is cleared.
    // A null window matches messages of every window.
    std::vector<Received> Messages(UINT msg, HWND hwnd = nullptr) const
    {
        std::vector<Received> out;
        for (const Received& r : gLog)
            if (r.msg == msg && (!hwnd || r.hwnd == hwnd)) out.push_back(r);
        return out;
    }

    // Screen point of a client point.
    POINT ScreenPoint(HWND hwnd, int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }

    // Presses a key by its code. The spare keys need this, as FakeKey goes through the key symbol
    // and expects the keyboard mapping to contain it.
    void PressKeycode(::KeyCode code)
    {
        XTestFakeKeyEvent(other_, code, True, CurrentTime);
        XTestFakeKeyEvent(other_, code, False, CurrentTime);
        XFlush(other_);
    }

    void FakeKey(KeySym sym, bool shift = false)
    {
        ::KeyCode shiftCode = XKeysymToKeycode(other_, XK_Shift_L);
        ::KeyCode code = XKeysymToKeycode(other_, sym);
        // Key code 0 means that no key of the server's keyboard produces the symbol.
        ASSERT_NE(code, 0) << "no key for symbol " << sym;
        // Shift goes down and up as a key of its own, so one shifted character yields two
        // WM_KEYDOWN and two WM_KEYUP messages.
        if (shift) XTestFakeKeyEvent(other_, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(other_, code, True, CurrentTime);
        XTestFakeKeyEvent(other_, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(other_, shiftCode, False, CurrentTime);
        XFlush(other_);
    }

    // Key codes without any symbol, to map characters onto.
    std::vector<::KeyCode> SpareKeycodes(std::size_t count)
    {
        int minCode = 0, maxCode = 0;
        XDisplayKeycodes(other_, &minCode, &maxCode);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(other_, static_cast<::KeyCode>(minCode), maxCode - minCode + 1, &per);
        std::vector<::KeyCode> out;
        // Searches from the highest code down and may return fewer codes than asked for, so
        // callers check the size. The map is one row of `per` symbols per key: with a lowest code
        // of 8 and 7 symbols each, key 10 has entries 14 to 20. A key is spare if its whole row is
        // empty.
        for (int c = maxCode; c >= minCode && out.size() < count; --c) {
            bool empty = true;
            for (int i = 0; i < per; ++i)
                if (map[(c - minCode) * per + i] != NoSymbol) empty = false;
            if (empty) out.push_back(static_cast<::KeyCode>(c));
        }
        XFree(map);
        return out;
    }

    std::string Chars(HWND hwnd) const
    {
        // One byte per WM_CHAR, so a character outside ASCII appears as its UTF-8 bytes: two
        // messages make one accented letter.
        std::string s;
        for (const Received& r : Messages(WM_CHAR, hwnd)) s += static_cast<char>(r.wParam);
        return s;
    }

    // Borrowed from the window layer, which deletes the display; null when a test has gone on
    // without an X11 display.
    X11Display* x_ = nullptr;
    Display* other_ = nullptr;
    ::Window root_ = 0;
    std::string folder_;
};

// Compares what the second connection sees of each window with what the window layer says about
// it. All the windows are alive together, because owners, stacking and hiding depend on one
// another.
TEST_F(X11DisplayTest, TopLevelWindowsBecomeXWindowsOfTheirKind)
{
    HWND main = Make("Quelvo main \xE2\x9C\x93", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 320, 240);
    HWND hidden = Make("hidden", WS_OVERLAPPEDWINDOW, 10, 10, 100, 100);
    HWND dialog = Make("dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 150, 120, 200, 150, main);
    HWND popup = Make("popup", WS_POPUP | WS_BORDER | WS_VISIBLE, 500, 300, 120, 90, main, WS_EX_TOOLWINDOW);
    HWND tool = Make("tool", WS_POPUP | WS_CAPTION | WS_VISIBLE, 600, 50, 100, 80, nullptr, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, 5, 5, 50, 50, main);
    ASSERT_TRUE(main && hidden && dialog && popup && tool && child);
    ASSERT_TRUE(WaitViewable(main));
    ASSERT_TRUE(WaitViewable(popup));
    ::Window xmain = XOf(main);

    EXPECT_EQ(XOf(hidden), 0u) << "hidden windows are never created on the server";
    EXPECT_EQ(XOf(child), 0u) << "children stay ours";
    EXPECT_EQ(PropertyText(xmain, "_NET_WM_NAME"), "Quelvo main \xE2\x9C\x93");
    std::vector<long> pid = PropertyLongs(xmain, "_NET_WM_PID");
    // Checked fatally because the next line indexes the vector.
    ASSERT_EQ(pid.size(), 1u);
    EXPECT_EQ(pid[0], static_cast<long>(getpid()));
    XClassHint cls{};
    ASSERT_TRUE(XGetClassHint(other_, xmain, &cls));
    EXPECT_STREQ(cls.res_class, "Quelvo");
    // XGetClassHint allocates the two strings separately, so each is freed by itself.
    XFree(cls.res_name);
    XFree(cls.res_class);

    // A framed window shows its inside; the desktop draws the frame.
    RECT client{};
    GetClientRect(main, &client);
    POINT origin = ScreenPoint(main, 0, 0);
    RECT g = XGeometry(xmain);
    EXPECT_EQ(g.left, origin.x);
    EXPECT_EQ(g.top, origin.y);
    EXPECT_EQ(g.right - g.left, client.right);
    EXPECT_EQ(g.bottom - g.top, client.bottom);

    ::Window transient = 0;
    ASSERT_TRUE(XGetTransientForHint(other_, XOf(dialog), &transient));
    EXPECT_EQ(transient, xmain);
    EXPECT_EQ(PropertyLongs(XOf(dialog), "_NET_WM_WINDOW_TYPE"), std::vector<long>{static_cast<long>(Atom_("_NET_WM_WINDOW_TYPE_DIALOG"))});

    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(other_, XOf(popup), &wa));
    EXPECT_TRUE(wa.override_redirect) << "popups place themselves";
    RECT pr{};
    GetWindowRect(popup, &pr);
    EXPECT_EQ(XGeometry(XOf(popup)).left, pr.left);
    EXPECT_EQ(wa.width, pr.right - pr.left) << "a popup shows its own border";

    // A child taken off its parent (a drop-down that leaves the focus with
    // its owner) is shown on its own, placed by us and never focused.
    HWND loose = Make("loose child", WS_CHILD | WS_BORDER | WS_VISIBLE, 40, 40, 70, 30, main);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(XOf(loose), 0u);
    SetParent(loose, nullptr);
    // SWP_NOSIZE makes the two zeros no size at all: the window keeps the 70 x 30 it was made
    // with, which the width check below relies on.
    SetWindowPos(loose, HWND_TOP, 640, 400, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ASSERT_TRUE(WaitViewable(loose));
    XWindowAttributes looseAttributes{};
    ASSERT_TRUE(XGetWindowAttributes(other_, XOf(loose), &looseAttributes));
    EXPECT_TRUE(looseAttributes.override_redirect);
    EXPECT_EQ(XGeometry(XOf(loose)).left, 640);
    EXPECT_EQ(looseAttributes.width, 70);
    XWMHints* looseHints = XGetWMHints(other_, XOf(loose));
    ASSERT_NE(looseHints, nullptr);
    EXPECT_FALSE(looseHints->input) << "the keyboard stays with the owner";
    XFree(looseHints);
    DestroyWindow(loose);

    std::vector<long> states = PropertyLongs(XOf(tool), "_NET_WM_STATE");
    // The state property is a list, so the atom is searched for at any position.
    EXPECT_NE(std::find(states.begin(), states.end(), static_cast<long>(Atom_("_NET_WM_STATE_ABOVE"))), states.end());
    EXPECT_EQ(PropertyLongs(XOf(tool), "_NET_WM_WINDOW_TYPE"), std::vector<long>{static_cast<long>(Atom_("_NET_WM_WINDOW_TYPE_UTILITY"))});

    SetWindowTextA(main, "renamed");
    ASSERT_TRUE(PumpUntil([&] { return PropertyText(xmain, "_NET_WM_NAME") == "renamed"; }));

    // A dialog the user cannot size keeps the size the program gives it.
    SetWindowPos(dialog, nullptr, 0, 0, 260, 180, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT dc{};
    GetClientRect(dialog, &dc);
    XSizeHints hints{};
    long supplied = 0;
    // Equal smallest and largest sizes are how a client tells an X window manager that a window
    // cannot be sized. The hints are polled, since they are rewritten when the new size is synced.
    ASSERT_TRUE(PumpUntil([&] {
        return XGetWMNormalHints(other_, XOf(dialog), &hints, &supplied) && hints.min_width == dc.right &&
               hints.max_height == dc.bottom;
    }));

    // Absurd sizes and places are cut to what the protocol can say.
    HWND huge = Make("huge", WS_POPUP | WS_VISIBLE, -100000, 50, 100000, 40000, main, WS_EX_TOOLWINDOW);
    ASSERT_NE(huge, nullptr);
    ASSERT_TRUE(WaitViewable(huge));
    XWindowAttributes hugeAttributes{};
    ASSERT_TRUE(XGetWindowAttributes(other_, XOf(huge), &hugeAttributes));
    // X positions are signed 16-bit numbers, so -100000 ends at the lowest of them. The sizes
    // 100000 and 40000 both come out at the display's own limit of 16384.
    EXPECT_EQ(hugeAttributes.x, -32768);
    EXPECT_EQ(hugeAttributes.width, 16384);
    EXPECT_EQ(hugeAttributes.height, 16384);
    DestroyWindow(huge);

    // Two popups: the one brought to the top of ours is on top on the server.
    HWND second = Make("second popup", WS_POPUP | WS_VISIBLE, 520, 320, 60, 60, main, WS_EX_TOOLWINDOW);
    ASSERT_TRUE(WaitViewable(second));
    // XQueryTree lists the children of the root from bottom to top, so the higher index is the
    // upper window. Indexes start at -1, and the result is false if either window is missing from
    // the list. It works on the ids directly because these popups are children of the root.
    auto stackedAbove = [&](::Window upper, ::Window lower) {
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(other_, root_, &rootReturn, &parent, &children, &count);
        int upperAt = -1, lowerAt = -1;
        for (unsigned i = 0; i < count; ++i) {
            if (children[i] == upper) upperAt = static_cast<int>(i);
            if (children[i] == lower) lowerAt = static_cast<int>(i);
        }
        if (children) XFree(children);
        return upperAt > lowerAt && lowerAt >= 0;  // bottom to top
    };
    EXPECT_TRUE(stackedAbove(XOf(second), XOf(popup)));
    SetWindowPos(popup, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] { return stackedAbove(XOf(popup), XOf(second)); }));

    ShowWindow(popup, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return !Viewable(XOf(popup)); }));
    ::Window xdialog = XOf(dialog);
    // The X id was saved just before, because the window layer forgets it together with the window
    // and the last check still needs it.
    DestroyWindow(dialog);
    Settle();
    EXPECT_EQ(XOf(dialog), 0u);
    EXPECT_FALSE(XGetWindowAttributes(other_, xdialog, &wa)) << "the X window went with it";
}

// Dialog boxes are announced as dialogs even without an owner, and the
// window manager offers only the buttons the style has.
TEST_F(X11DisplayTest, ASizableWindowKeepsItsTrackSizesAgainstTheWindowManager)
{
    // Set before the window is made, so its first WM_GETMINMAXINFO already carries the limits.
    gMinTrack = {300, 200};
    gMaxTrack = {500, 400};
    // Puts the limits back on every way out, also when a failed ASSERT returns early. They are
    // globals, and windows of later tests would otherwise be held to them.
    struct Reset {
        ~Reset() { gMinTrack = gMaxTrack = {0, 0}; }
    } reset;
    HWND w = Make("limits", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 350, 250);
    ASSERT_TRUE(WaitViewable(w));
    Settle();
    RECT outer{}, client{};
    GetWindowRect(w, &outer);
    GetClientRect(w, &client);
    // The X window is the client part: the hints are the limits less our frame.
    const int frameX = (outer.right - outer.left) - client.right;
    // The limits speak of the whole window and the hints of the client part. If the frame took 8
    // pixels of the width, the hints would run from 292 to 492 for limits of 300 to 500.
    const int frameY = (outer.bottom - outer.top) - client.bottom;
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(other_, XOf(w), &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 300 - frameX);
    EXPECT_EQ(hints.min_height, 200 - frameY);
    EXPECT_EQ(hints.max_width, 500 - frameX);
    EXPECT_EQ(hints.max_height, 400 - frameY);
    // A window manager asking for less or more gets the nearest size allowed.
    struct Case {
        unsigned width, height;
        int expectedWidth, expectedHeight;
    };
    // The first two numbers size the X window, so they are client sizes; the expected ones are
    // outer sizes. 100 x 80 is below the minimum and ends at 300 x 200, 900 x 700 is above the
    // maximum and ends at 500 x 400, and 360 x 260 is kept, with the frame added to it.
    for (const Case& c : {Case{100, 80, 300, 200}, Case{900, 700, 500, 400}, Case{360, 260, 360 + frameX, 260 + frameY}}) {
        XResizeWindow(other_, XOf(w), c.width, c.height);
        XFlush(other_);
        EXPECT_TRUE(PumpUntil([&] {
            RECT r{};
            GetWindowRect(w, &r);
            const RECT g = XGeometry(XOf(w));
            // Both sides have to settle on the same size. If our side alone were limited, the X
            // window would stay at the size the window manager asked for and show an area that we
            // do not paint.
            return r.right - r.left == c.expectedWidth && r.bottom - r.top == c.expectedHeight &&
                   g.right - g.left == c.expectedWidth - frameX && g.bottom - g.top == c.expectedHeight - frameY;
        })) << c.width << " x " << c.height;
    }
}

TEST_F(X11DisplayTest, DialogsAndTheButtonsTheWindowManagerOffers)
{
    constexpr DWORD kModalFrame = 0x80;  // DS_MODALFRAME
    // Bits of the functions field in the Motif hints, which X window managers read to choose the
    // frame's buttons.
    constexpr long kFnMinimize = 8, kFnMaximize = 16, kFnClose = 32, kFnResize = 2;
    struct Case {
        const char* title;
        DWORD style;
        DWORD ex;
        const char* type;
        long functions;  // of resize, minimize, maximize, close
    };
    // The main window expects 2 + 8 + 16 + 32 = 58, the dialog with a minimize box 8 + 32 = 40.
    // Without WS_SYSMENU not even the close function is offered, so the last case expects 0.
    const Case cases[] = {
        {"main", WS_OVERLAPPEDWINDOW, 0, "_NET_WM_WINDOW_TYPE_NORMAL", kFnResize | kFnMinimize | kFnMaximize | kFnClose},
        {"modal frame", WS_POPUP | WS_CAPTION | WS_SYSMENU | kModalFrame, 0, "_NET_WM_WINDOW_TYPE_DIALOG", kFnClose},
        {"dialog frame", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_EX_DLGMODALFRAME,
         "_NET_WM_WINDOW_TYPE_DIALOG", kFnMinimize | kFnClose},
        {"no system menu", WS_CAPTION, 0, "_NET_WM_WINDOW_TYPE_NORMAL", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        HWND hwnd = Make(c.title, c.style | WS_VISIBLE, 100, 100, 200, 120, nullptr, c.ex);
        ASSERT_TRUE(WaitViewable(hwnd));
        EXPECT_EQ(PropertyLongs(XOf(hwnd), "_NET_WM_WINDOW_TYPE"), std::vector<long>{static_cast<long>(Atom_(c.type))});
        std::vector<long> motif = PropertyLongs(XOf(hwnd), "_MOTIF_WM_HINTS");
        // The property has five items: flags, functions, decorations, input mode and status. The
        // fatal check guards the indexing below.
        ASSERT_EQ(motif.size(), 5u);
        EXPECT_EQ(motif[0] & 3, 3) << "functions and decorations given";
        // The mask leaves out functions this test says nothing about, such as moving.
        EXPECT_EQ(motif[1] & (kFnResize | kFnMinimize | kFnMaximize | kFnClose), c.functions);
        DestroyWindow(hwnd);
    }
    // A style changed later is followed.
    HWND later = Make("later", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, 200, 120);
    ASSERT_TRUE(WaitViewable(later));
    // Writing the style alone changes just the stored value; the SetWindowPos with
    // SWP_FRAMECHANGED after it makes the layer take up the new frame.
    SetWindowLongA(later, GWL_STYLE, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_VISIBLE);
    SetWindowPos(later, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    ASSERT_TRUE(PumpUntil([&] {
        std::vector<long> motif = PropertyLongs(XOf(later), "_MOTIF_WM_HINTS");
        return motif.size() == 5 && (motif[1] & kFnMaximize);
    }));
}

// Windows whose class has no icon show the program's, in all its sizes;
// an icon given with WM_SETICON takes over.
TEST_F(X11DisplayTest, WindowsShowTheProgramsIconOrTheirOwn)
{
    // Opaque pixels of one colour, so a single pixel read back tells whose icon is shown: the
    // program's small one is red and the window's own is blue.
    const std::uint32_t red[4] = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    const std::uint32_t blue[4] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    HICON small = x11test::MakeTestIcon(red, nullptr);
    quelvo::gfx::Picture picture;
    picture.width = picture.height = 4;
    picture.pixels.assign(16, 0xFF00FF00);
    HBITMAP colour = quelvo::gfx::CreateBitmapFromPicture(picture);
    // Rows of a 1-bit bitmap are padded to 2 bytes, so four rows take 8 bytes. A zero bit lets the
    // colour pixel show.
    const unsigned char noMask[8] = {};
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, noMask);
    ICONINFO info;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON large = CreateIconIndirect(&info);
    DeleteObject(colour);
    DeleteObject(mask);
    quelvo::win::SetApplicationIcons({small, large});
    DestroyIcon(small);  // copies are kept
    DestroyIcon(large);

    // Walks the property image by image: width, height, then width times height pixels. For the
    // two program icons it reads 2 at item 0, steps by 2 + 4 to item 6, reads 4, steps by 2 + 16
    // to item 24 and stops at the end, giving {2, 4}.
    auto sizes = [&](HWND hwnd) {
        std::vector<long> data = PropertyLongs(XOf(hwnd), "_NET_WM_ICON");
        std::vector<long> out;
        for (std::size_t at = 0; at + 1 < data.size(); at += 2 + static_cast<std::size_t>(data[at] * data[at + 1]))
            out.push_back(data[at]);
        return out;
    };
    HWND dialog = Make("About", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 100, 200, 120);
    ASSERT_TRUE(WaitViewable(dialog));
    EXPECT_EQ(sizes(dialog), (std::vector<long>{2, 4}));

    HICON own = x11test::MakeTestIcon(blue, nullptr);
    // WM_SETICON answers with the icon set before it: none here, and our own icon when it is taken
    // away below. Taking it away brings the program's icons back.
    EXPECT_EQ(SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(own)), 0);
    EXPECT_EQ(SendMessageA(dialog, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(own));
    ASSERT_TRUE(PumpUntil([&] { return sizes(dialog) == std::vector<long>{2}; }));
    // Items 0 and 1 are width and height, so item 2 is the first pixel.
    EXPECT_EQ(static_cast<std::uint32_t>(PropertyLongs(XOf(dialog), "_NET_WM_ICON")[2]), 0xFF0000FFu);
    EXPECT_EQ(SendMessageA(dialog, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(own));
    ASSERT_TRUE(PumpUntil([&] { return sizes(dialog) == std::vector<long>{2, 4}; }));
    DestroyWindow(dialog);
    // The window does not take over an icon given with WM_SETICON, so the test destroys it, after
    // the window that used it.
    DestroyIcon(own);
    // The program's icons are global to the window layer; the empty list keeps them off the
    // windows of later tests.
    quelvo::win::SetApplicationIcons({});
}

TEST_F(X11DisplayTest, TheScreenShowsWhatWeDrew)
{
    HWND main = Make("shot", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 260, 200);
    HWND popup = Make("popup", WS_POPUP | WS_VISIBLE, 400, 100, 90, 70, main, WS_EX_TOOLWINDOW);
    ASSERT_TRUE(WaitViewable(main) && WaitViewable(popup));
    // Viewable says that the server has mapped the window, not that its pixels have been presented
    // yet.
    Settle();
    for (HWND hwnd : {main, popup}) {
        ::Window w = XOf(hwnd);
        RECT g = XGeometry(w);
        int width = g.right - g.left, height = g.bottom - g.top;
        XImage* img = XGetImage(other_, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        const quelvo::gfx::Surface* s = quelvo::win::TopLevelSurface(hwnd);
        ASSERT_NE(s, nullptr);
        RECT wr{};
        GetWindowRect(hwnd, &wr);
        // The surface covers the whole window with its frame, while the X window of a framed
        // window shows the client part alone, so the two are shifted against each other. For the
        // borderless popup both offsets are 0.
        int ox = g.left - wr.left, oy = g.top - wr.top;
        int mismatches = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((XGetPixel(img, x, y) & 0xFFFFFF) != (s->At(x + ox, y + oy) & 0xFFFFFF)) ++mismatches;
        EXPECT_EQ(mismatches, 0);
        // Comparing the two images would also succeed if both were blank, so one pixel is checked
        // against the known fill. The bands end at column 69 and row 64, which leaves this corner
        // of either window plain.
        EXPECT_EQ(XGetPixel(img, width - 2, height - 2) & 0xFFFFFF, 0x2060A0u) << "the fill reached the screen";
        XDestroyImage(img);
    }
    // A window partly off the screen shows its visible part right.
    HWND edge = Make("edge", WS_POPUP | WS_VISIBLE, -30, 300, 90, 70, main, WS_EX_TOOLWINDOW);
    ASSERT_TRUE(WaitViewable(edge));
    Settle();
    // XGetImage fails for an area outside the screen. The window starts at -30, so its first 30
    // columns are left out, and column 0 of the image is column 30 of the surface.
    XImage* part = XGetImage(other_, XOf(edge), 30, 0, 60, 70, AllPlanes, ZPixmap);
    ASSERT_NE(part, nullptr);
    const quelvo::gfx::Surface* es = quelvo::win::TopLevelSurface(edge);
    int wrong = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 60; ++x)
            if ((XGetPixel(part, x, y) & 0xFFFFFF) != (es->At(x + 30, y) & 0xFFFFFF)) ++wrong;
    EXPECT_EQ(wrong, 0);
    XDestroyImage(part);

    // A repaint is presented by itself.
    gFill = RGB(0xFF, 0x80, 0x00);
    // Nothing is flushed or updated by hand: the message loop in PumpUntil has to paint and
    // present the change alone.
    InvalidateRect(main, nullptr, TRUE);
    ::Window w = XOf(main);
    ASSERT_TRUE(PumpUntil([&] {
        RECT g = XGeometry(w);
        // Reads a single pixel near the lower right corner, outside the bands. Each round fetches
        // a new image and must destroy it.
        XImage* img = XGetImage(other_, w, g.right - g.left - 3, g.bottom - g.top - 3, 1, 1, AllPlanes, ZPixmap);
        bool orange = img && (XGetPixel(img, 0, 0) & 0xFFFFFF) == 0xFF8000u;
        if (img) XDestroyImage(img);
        return orange;
    }));
}

// The server copies a shared image when it comes to our request: on a busy
// machine that is after we drew the next frame, unless the next frame waits,
// and the screen shows the two torn. Another program holding the server
// stands for the busy machine.
TEST_F(X11DisplayTest, AFrameIsNotDrawnOverTheOneTheServerHasYetToShow)
{
    int major = 0, minor = 0;
    Bool pixmaps = False;
    // Without shared memory there is no image that the server could read late, so there is nothing
    // to test.
    if (!XShmQueryVersion(other_, &major, &minor, &pixmaps)) GTEST_SKIP() << "the server shares no memory";
    HWND main = Make("frames", WS_POPUP | WS_VISIBLE, 40, 40, 120, 90);
    ASSERT_TRUE(WaitViewable(main));
    Settle();
    // UpdateWindow paints at once and Dispatch gives the display its turn, with no wait in
    // between. Two calls therefore follow each other as closely as a program can make them.
    const auto frame = [&](COLORREF fill) {
        gFill = fill;
        InvalidateRect(main, nullptr, TRUE);
        UpdateWindow(main);
        x_->Dispatch();
    };
    // While the server is grabbed it handles requests of the grabbing connection only, so our
    // present requests stay unread. The sync makes sure the grab is in force before the first
    // frame is drawn.
    XGrabServer(other_);
    XSync(other_, False);
    std::atomic<bool> released{false};
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Set before the grab is let go. In the other order the second frame could get through and
        // the check below could run before the flag was set.
        released = true;
        XUngrabServer(other_);
        XFlush(other_);
    });
    // The first frame may be handed over although the server cannot read it yet. The second has to
    // wait until the server has taken the first, which cannot happen before the thread ends the
    // grab after 500 ms.
    frame(RGB(0xFF, 0x80, 0x00));
    frame(RGB(0x00, 0xC0, 0x40));
    EXPECT_TRUE(released) << "the second frame was drawn while the server had yet to take the first";
    // The thread uses the same connection as the fixture, so it is joined before the pixels are
    // read through it.
    holder.join();
    ::Window w = XOf(main);
    EXPECT_TRUE(PumpUntil([&] {
        // Three pixels in from the corner of the 120 x 90 window, outside the bands, so it shows
        // the plain fill of the latest frame.
        XImage* img = XGetImage(other_, w, 117, 87, 1, 1, AllPlanes, ZPixmap);
        bool green = img && (XGetPixel(img, 0, 0) & 0xFFFFFF) == 0x00C040u;
        if (img) XDestroyImage(img);
        return green;
    })) << "the last frame is not shown";
}

// A window whose text is asked for while the display syncs it shows or
// hides another window from its answer, as a form's text property may.
HWND gAnswerChanges = nullptr;
// How AnsweringProc shows or hides the window in gAnswerChanges.
int gAnswerShow = SW_HIDE;

LRESULT AnsweringProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The pointer is taken out before ShowWindow runs, so a further question for the text during
    // that call does not start it again. A null pointer afterwards also tells the test that the
    // question was asked.
    if (msg == WM_GETTEXTLENGTH && gAnswerChanges) {
        HWND other = std::exchange(gAnswerChanges, nullptr);
        ShowWindow(other, gAnswerShow);
    }
    return RecordingProc(hwnd, msg, wParam, lParam);
}

TEST_F(X11DisplayTest, AWindowChangedWhileAnotherIsSyncedReachesTheServer)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = AnsweringProc;
    wc.lpszClassName = "x11answer";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND asked = CreateWindowExA(0, "x11answer", "asked", WS_POPUP | WS_VISIBLE, 40, 40, 80, 60, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND other = Make("other", WS_POPUP | WS_VISIBLE, 200, 40, 80, 60);
    ASSERT_TRUE(WaitViewable(asked));
    ASSERT_TRUE(WaitViewable(other));
    // Hides the other window in the first turn and shows it in the second, so both directions are
    // tried on the same pair. SW_SHOWNA does not activate it.
    for (int show : {SW_HIDE, SW_SHOWNA}) {
        SCOPED_TRACE(show == SW_HIDE ? "hidden" : "shown");
        gAnswerShow = show;
        gAnswerChanges = other;
        SetWindowTextA(asked, show == SW_HIDE ? "asked again" : "asked once more");
        SetWindowPos(asked, nullptr, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // No messages are pumped between the calls above and this check, so the question must have
        // come from within them, in the middle of a sync.
        EXPECT_EQ(gAnswerChanges, nullptr) << "the display never asked the window for its text";
        const bool wantViewable = show != SW_HIDE;
        EXPECT_TRUE(PumpUntil([&] { return Viewable(XOf(other)) == wantViewable; }, 2000))
            << "the change made while the display asked another window is not on the server";
        // If the question never came, the pointer would still be set and would fire at an
        // unrelated moment in the next turn.
        gAnswerChanges = nullptr;
    }
}

TEST_F(X11DisplayTest, WindowRegionsShapeTheXWindow)
{
    HWND main = Make("shaped owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 150);
    HWND popup = Make("shaped", WS_POPUP | WS_VISIBLE, 300, 200, 100, 80, main, WS_EX_TOOLWINDOW);
    ASSERT_TRUE(WaitViewable(popup));
    // Turns the rectangles into text and sorts them, so the comparison does not depend on the
    // order in which the server lists them. A window without a shape of its own gives one
    // rectangle of its full size.
    auto shape = [&](::Window w) {
        int count = 0, ordering = 0;
        std::vector<std::string> out;
        XRectangle* r = XShapeGetRectangles(other_, w, ShapeBounding, &count, &ordering);
        for (int i = 0; i < count; ++i)
            out.push_back(std::to_string(r[i].x) + "," + std::to_string(r[i].y) + " " + std::to_string(r[i].width) + "x" +
                          std::to_string(r[i].height));
        if (r) XFree(r);
        std::sort(out.begin(), out.end());
        return out;
    };
    HRGN region = CreateRectRgn(0, 0, 30, 20);
    // Right and bottom are exclusive: 50,40 to 100,80 is the 50 x 40 rectangle expected below.
    HRGN second = CreateRectRgn(50, 40, 100, 80);
    CombineRgn(region, region, second, RGN_OR);
    DeleteObject(second);
    // The window takes over the region, so it must not be deleted here; the second region was
    // merely copied from by CombineRgn and is.
    SetWindowRgn(popup, region, TRUE);
    std::vector<std::string> want{"0,0 30x20", "50,40 50x40"};
    ASSERT_TRUE(PumpUntil([&] { return shape(XOf(popup)) == want; }));
    SetWindowRgn(popup, nullptr, TRUE);
    want = {"0,0 100x80"};
    ASSERT_TRUE(PumpUntil([&] { return shape(XOf(popup)) == want; })) << "the whole window again";

    // A framed window's region counts from its frame, which the desktop draws.
    RECT wr{}, client{};
    GetWindowRect(main, &wr);
    GetClientRect(main, &client);
    POINT origin = ScreenPoint(main, 0, 0);
    int fx = origin.x - wr.left, fy = origin.y - wr.top;
    // Region coordinates count from the outer corner of the window. Shifted by the frame, the
    // columns fx + 10 to fx + 60 become 10 to 60 of the X window, which is 50 wide.
    SetWindowRgn(main, CreateRectRgn(fx + 10, fy + 5, fx + 60, fy + 45), TRUE);
    want = {"10,5 50x40"};
    ASSERT_TRUE(PumpUntil([&] { return shape(XOf(main)) == want; }));
}

TEST_F(X11DisplayTest, PointerInputReachesTheWindowUnderIt)
{
    HWND main = Make("pointer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 220);
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, 40, 30, 120, 80, main);
    ASSERT_TRUE(WaitViewable(main));
    Settle();
    POINT p = ScreenPoint(child, 17, 23);
    // XTEST events enter the server like those of a real mouse, so they go to whatever window is
    // under the pointer. All are queued in one go, and the wait is for the last of them.
    XTestFakeMotionEvent(other_, DefaultScreen(other_), p.x, p.y, CurrentTime);
    XTestFakeButtonEvent(other_, 1, True, CurrentTime);
    XTestFakeButtonEvent(other_, 1, False, CurrentTime);
    XTestFakeButtonEvent(other_, 1, True, CurrentTime);
    XTestFakeButtonEvent(other_, 1, False, CurrentTime);
    XTestFakeButtonEvent(other_, 3, True, CurrentTime);
    XTestFakeButtonEvent(other_, 3, False, CurrentTime);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(WM_RBUTTONUP, child).empty(); }));
    auto downs = Messages(WM_LBUTTONDOWN, child);
    // Two quick clicks give one press, one double click and two releases, because the double click
    // takes the place of the second press.
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(LOWORD(downs[0].lParam), 17);
    EXPECT_EQ(HIWORD(downs[0].lParam), 23);
    EXPECT_EQ(Messages(WM_LBUTTONDBLCLK, child).size(), 1u) << "the second quick click is a double click";
    EXPECT_EQ(Messages(WM_LBUTTONUP, child).size(), 2u);
    EXPECT_EQ(Messages(WM_RBUTTONDOWN, child).size(), 1u);
    EXPECT_TRUE(Messages(WM_LBUTTONDOWN, main).empty());
    EXPECT_EQ(GetActiveWindow(), main) << "clicking activates";

    // A move queued behind a press stays behind it: the drag starts where
    // the press was and the move comes after it.
    gLog.clear();
    const POINT from = ScreenPoint(child, 30, 30), to = ScreenPoint(child, 60, 50);
    XTestFakeMotionEvent(other_, DefaultScreen(other_), from.x, from.y, CurrentTime);
    XTestFakeButtonEvent(other_, 1, True, CurrentTime);
    XTestFakeMotionEvent(other_, DefaultScreen(other_), to.x, to.y, CurrentTime);
    XTestFakeButtonEvent(other_, 1, False, CurrentTime);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(WM_LBUTTONUP, child).empty(); }));
    // -1 means not found. The press must be found, and a move that is missing fails the last
    // comparison as well, since -1 is not greater than an index.
    std::ptrdiff_t down = -1, moveTo = -1;
    for (std::size_t i = 0; i < gLog.size(); ++i) {
        if (gLog[i].hwnd != child) continue;
        // This press may come soon after the clicks above, so either message counts as the press.
        if (gLog[i].msg == WM_LBUTTONDOWN || gLog[i].msg == WM_LBUTTONDBLCLK) down = static_cast<std::ptrdiff_t>(i);
        if (gLog[i].msg == WM_MOUSEMOVE && LOWORD(gLog[i].lParam) == 60) moveTo = static_cast<std::ptrdiff_t>(i);
    }
    ASSERT_GE(down, 0);
    EXPECT_EQ(LOWORD(gLog[static_cast<std::size_t>(down)].lParam), 30) << "the press is where it happened";
    EXPECT_GT(moveTo, down) << "the move after the press comes after it";

    // The wheel goes to the window with the focus, not simply to the one under the pointer.
    SetFocus(child);
    XTestFakeButtonEvent(other_, 5, True, CurrentTime);
    XTestFakeButtonEvent(other_, 5, False, CurrentTime);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(WM_MOUSEWHEEL, child).empty(); }));
    // Button 5 is one wheel step towards the user. The step is the signed high word: it comes as
    // 0xFF88, and the cast to SHORT turns that into -120.
    EXPECT_EQ(static_cast<SHORT>(HIWORD(Messages(WM_MOUSEWHEEL, child)[0].wParam)), -WHEEL_DELTA);
}

// Windows shown and hidden under a resting pointer move nothing: a list
// dropped down by a key must not take the item under it for the user's.
TEST_F(X11DisplayTest, WindowsShownOrHiddenUnderAStillPointerGetNoMoveUntilItMoves)
{
    HWND main = Make("under", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 220);
    ASSERT_TRUE(WaitViewable(main));
    Settle();
    const POINT rest = ScreenPoint(main, 120, 90);
    XTestFakeMotionEvent(other_, DefaultScreen(other_), rest.x, rest.y, CurrentTime);
    XFlush(other_);
    // The point is taken by value because ScreenToClient overwrites it. LOWORD and HIWORD are
    // unsigned, so this fits points inside the client area, whose coordinates are not negative.
    const auto movedTo = [&](HWND hwnd, POINT to) {
        ScreenToClient(hwnd, &to);
        for (const Received& r : Messages(WM_MOUSEMOVE, hwnd))
            if (LOWORD(r.lParam) == to.x && HIWORD(r.lParam) == to.y) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil([&] { return movedTo(main, rest); })) << "a real move reaches the window";

    // The server has put the pointer in a window, and our side has read
    // all it said about that.
    const auto under = [&](HWND hwnd) {
        const bool there = PumpUntil([&] {
            ::Window rootBack = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(other_, root_, &rootBack, &child, &rx, &ry, &wx, &wy, &mask);
            return child == XOf(hwnd);
        });
        Settle();
        return there;
    };
    // Moves over the border are counted too, as they arrive as a different message.
    const auto moves = [&] { return Messages(WM_MOUSEMOVE).size() + Messages(WM_NCMOUSEMOVE).size(); };
    gLog.clear();
    // Both popups are created hidden at places that cover the resting point, and shown later
    // without activation, so the stacking alone changes under the pointer.
    HWND list = Make("list", WS_POPUP | WS_BORDER, rest.x - 40, rest.y - 20, 120, 90, main, WS_EX_TOOLWINDOW);
    HWND tip = Make("tip", WS_POPUP | WS_BORDER, rest.x - 10, rest.y - 10, 60, 30, main, WS_EX_TOOLWINDOW);
    ShowWindow(list, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(under(list));
    EXPECT_EQ(moves(), 0u) << "a window shown under the pointer";
    ShowWindow(tip, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(under(tip));
    ShowWindow(tip, SW_HIDE);
    ASSERT_TRUE(under(list));
    EXPECT_EQ(moves(), 0u) << "another shown and hidden over it";

    // The user moves: the window under the pointer hears of each move.
    for (const POINT to : {POINT{rest.x + 7, rest.y + 5}, rest}) {
        gLog.clear();
        XTestFakeMotionEvent(other_, DefaultScreen(other_), to.x, to.y, CurrentTime);
        XFlush(other_);
        EXPECT_TRUE(PumpUntil([&] { return movedTo(list, to); })) << "a real move is lost";
    }

    gLog.clear();
    ShowWindow(list, SW_HIDE);
    ASSERT_TRUE(under(main));
    EXPECT_EQ(moves(), 0u) << "a window hidden from under the pointer";
}

TEST_F(X11DisplayTest, TypedKeysBecomeKeyAndCharacterMessages)
{
    HWND main = Make("keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 240, 160);
    HWND child = Make("edit", WS_CHILD | WS_VISIBLE, 10, 10, 100, 30, main);
    ASSERT_TRUE(WaitViewable(main));
    // The child has no X window, so the server's focus is on the main window's X window and the
    // layer passes the keys on to the child.
    SetFocus(child);
    ::Window focus = 0;
    int revert = 0;
    ASSERT_TRUE(PumpUntil([&] {
        XGetInputFocus(other_, &focus, &revert);
        return focus == XOf(main);
    })) << "the active window holds the keyboard";

    FakeKey(XK_h, true);
    FakeKey(XK_i);
    FakeKey(XK_1, true);
    FakeKey(XK_space);
    FakeKey(XK_Left);
    FakeKey(XK_Delete);
    // Six keys and two presses of Shift make eight releases. Waiting for the releases means that
    // the downs and characters before them are in the log.
    ASSERT_TRUE(PumpUntil([&] { return Messages(WM_KEYUP, child).size() >= 8; }));
    EXPECT_EQ(Chars(child), "Hi! ");
    std::vector<WPARAM> keys;
    for (const Received& r : Messages(WM_KEYDOWN, child)) keys.push_back(r.wParam);
    // Key messages carry the key and not the character: h with Shift is the pair VK_SHIFT and 'H',
    // and the exclamation mark is VK_SHIFT and '1'. Left and Delete add no character, so the text
    // stays at four.
    std::vector<WPARAM> want{VK_SHIFT, 'H', 'I', VK_SHIFT, '1', VK_SPACE, VK_LEFT, VK_DELETE};
    EXPECT_EQ(keys, want);
    EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);

    // The keypad types digits under Num Lock and moves without it.
    gLog.clear();
    // The first press comes with Num Lock off and means End, the second with it on and means the
    // digit. Pressing Num Lock again at the end puts it back for the keys typed after this.
    FakeKey(XK_KP_1);
    FakeKey(XK_Num_Lock);
    FakeKey(XK_KP_1);
    FakeKey(XK_Num_Lock);
    ASSERT_TRUE(PumpUntil([&] { return Messages(WM_KEYUP, child).size() >= 4; }));
    keys.clear();
    for (const Received& r : Messages(WM_KEYDOWN, child)) keys.push_back(r.wParam);
    want = {VK_END, VK_NUMLOCK, VK_NUMPAD0 + 1, VK_NUMLOCK};
    EXPECT_EQ(keys, want);
    EXPECT_EQ(Chars(child), "1");

    // A character the layer's keyboard does not have: text only. And a
    // dead key composing with the next one through the input method.
    std::vector<::KeyCode> spare = SpareKeycodes(2);
    ASSERT_EQ(spare.size(), 2u);
    KeySym eacute[2] = {XK_eacute, XK_Eacute};
    // The two characters are mapped onto keys that had no symbol, so no key used elsewhere
    // changes. The Settle below lets our connection read the notice of the new mapping before the
    // keys are pressed.
    XChangeKeyboardMapping(other_, spare[0], 2, eacute, 1);
    KeySym dead[2] = {XK_dead_acute, XK_dead_acute};
    XChangeKeyboardMapping(other_, spare[1], 2, dead, 1);
    XSync(other_, False);
    Settle();
    gLog.clear();
    PressKeycode(spare[0]);
    ASSERT_TRUE(PumpUntil([&] { return Chars(child).size() >= 2; }));
    EXPECT_EQ(Chars(child), "\xC3\xA9") << "UTF-8 bytes, one character message each";
    auto downs = Messages(WM_KEYDOWN, child);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(quelvo::win::x11::kVkPacket));

    gLog.clear();
    // The dead key alone yields no text; the input method holds it until the next key and then
    // delivers the composed letter as two bytes.
    PressKeycode(spare[1]);
    FakeKey(XK_a);
    ASSERT_TRUE(PumpUntil([&] { return Chars(child).size() >= 2; }));
    EXPECT_EQ(Chars(child), "\xC3\xA1") << "dead acute and a make one character";

    // Shift let go while another program had the keyboard is up again.
    ::KeyCode shift = XKeysymToKeycode(other_, XK_Shift_L);
    XTestFakeKeyEvent(other_, shift, True, CurrentTime);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }));
    // Focus on the root means that no window of ours has the keyboard, so the release of Shift
    // that follows is not sent to us. When the focus comes back the display has to take the key
    // state from the server, or Shift would seem held for good.
    XSetInputFocus(other_, root_, RevertToParent, CurrentTime);
    XSync(other_, False);
    ASSERT_TRUE(PumpUntil([] { return GetActiveWindow() == nullptr; }));
    XTestFakeKeyEvent(other_, shift, False, CurrentTime);
    XSetInputFocus(other_, XOf(main), RevertToParent, CurrentTime);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == main; }));
    ASSERT_TRUE(PumpUntil([] { return !(GetAsyncKeyState(VK_SHIFT) & 0x8000); }));
}

TEST_F(X11DisplayTest, WindowManagerRequestsBecomeMessages)
{
    HWND main = Make("wm", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    HWND second = Make("second", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 450, 100, 200, 150);
    ASSERT_TRUE(WaitViewable(main) && WaitViewable(second));
    Settle();

    // Moved and sized by the desktop: the window and its frame follow.
    RECT before{};
    GetWindowRect(main, &before);
    ::Window xmain = XOf(main);
    RECT g = XGeometry(xmain);
    gLog.clear();
    // No window manager runs here, so the server carries the request out directly, and our side
    // learns of it from the event, as it would for a change made by the desktop.
    XMoveResizeWindow(other_, xmain, g.left + 30, g.top + 20, 400, 250);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(WM_SIZE, main).empty(); }));
    RECT after{};
    GetWindowRect(main, &after);
    EXPECT_EQ(after.left, before.left + 30);
    EXPECT_EQ(after.top, before.top + 20);
    RECT client{};
    GetClientRect(main, &client);
    // The size given was that of the X window, so it is the client size, while the position moved
    // the whole window by the same 30 and 20.
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 250);
    EXPECT_EQ(LOWORD(Messages(WM_SIZE, main).back().lParam), 400);

    // Activation given by the desktop, and taken away.
    ASSERT_EQ(GetActiveWindow(), second) << "the last one shown";
    XSetInputFocus(other_, xmain, RevertToParent, CurrentTime);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == main; }));
    ASSERT_FALSE(Messages(WM_ACTIVATE, main).empty());
    EXPECT_EQ(LOWORD(Messages(WM_ACTIVATE, main).back().wParam), WA_ACTIVE);
    // The low word is the activation state; the high word says whether the window is minimized.
    EXPECT_EQ(LOWORD(Messages(WM_ACTIVATE, second).back().wParam), WA_INACTIVE);
    gLog.clear();
    XSetInputFocus(other_, root_, RevertToParent, CurrentTime);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr; }));
    auto app = Messages(WM_ACTIVATEAPP, main);
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(app.back().wParam, static_cast<WPARAM>(FALSE));

    // A modal form without an owner: clicking its disabled main window
    // brings the form back.
    HWND modal = Make("modal", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 200, 200, 200, 120);
    ASSERT_TRUE(WaitViewable(modal));
    // Disabling its main window is what makes the form modal here; the two windows have no owner
    // link that the display could go by.
    EnableWindow(main, FALSE);
    // Waits until our active window and the server's focus agree. Otherwise a late focus change
    // from showing the form could pass for the answer to the next step.
    ASSERT_TRUE(PumpUntil([&] {
        ::Window f = 0;
        int r = 0;
        XGetInputFocus(other_, &f, &r);
        return GetActiveWindow() == modal && f == XOf(modal);
    }));
    // The desktop gives the focus to the disabled window, as a click on it would, and the display
    // has to hand it back to the form.
    XSetInputFocus(other_, xmain, RevertToParent, CurrentTime);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] {
        ::Window f = 0;
        int r = 0;
        XGetInputFocus(other_, &f, &r);
        return f == XOf(modal);
    }));
    EXPECT_EQ(GetActiveWindow(), modal);
    EnableWindow(main, TRUE);
    DestroyWindow(modal);

    // The desktop's ping is answered (else it offers to kill us).
    XSelectInput(other_, root_, SubstructureNotifyMask);
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = xmain;
    ping.xclient.message_type = Atom_("WM_PROTOCOLS");
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(Atom_("_NET_WM_PING"));
    // Stands where the desktop puts a time stamp. The answer repeats the message, so this number
    // tells our reply from other client messages.
    ping.xclient.data.l[1] = 4242;
    ping.xclient.data.l[2] = static_cast<long>(xmain);
    // With no event mask the event goes to the client that created the window, which is our
    // display's connection.
    XSendEvent(other_, xmain, False, NoEventMask, &ping);
    XFlush(other_);
    XEvent pong{};
    ASSERT_TRUE(PumpUntil([&] {
        while (XCheckTypedEvent(other_, ClientMessage, &pong))
            if (pong.xclient.window == root_ && pong.xclient.data.l[1] == 4242) return true;
        return false;
    }));
    // Deselected so that root events do not pile up in the queue of the second connection.
    XSelectInput(other_, root_, NoEventMask);

    // The close button of the frame.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XOf(second);
    ev.xclient.message_type = Atom_("WM_PROTOCOLS");
    ev.xclient.format = 32;
    // A window manager does not destroy the window when its close button is pressed; it sends this
    // message and leaves the decision to the program.
    ev.xclient.data.l[0] = static_cast<long>(Atom_("WM_DELETE_WINDOW"));
    XSendEvent(other_, XOf(second), False, NoEventMask, &ev);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return !Messages(WM_CLOSE, second).empty(); }));
    EXPECT_FALSE(IsWindow(second)) << "the default close destroys";
    EXPECT_TRUE(Messages(WM_CLOSE, main).empty());
}

// Tells a requestor that its conversion was stored in `property` (None:
// refused), as a selection owner does.
void AnswerSelection(Display* d, const XSelectionRequestEvent& req, Atom property)
{
    // The reply repeats selection, target and time, so the requestor can match it to its question.
    // The data has to be in the property before this is sent, since the requestor may read it as
    // soon as the event arrives.
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = property;
    XSendEvent(d, req.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

// Joins a helper thread on every way out of a test.
class Joined {
public:
    template <typename... Args>
    explicit Joined(Args&&... args) : thread_(std::forward<Args>(args)...) {}
    // std::thread copies its arguments, so a pointer passed in must stay good until the join. The
    // tests declare the ClipboardOwner before the Joined: destructors run in reverse order, so the
    // thread has ended before the state goes.
    ~Joined() { thread_.join(); }

private:
    std::thread thread_;
};

// Serves one CLIPBOARD conversion from another program.
struct ClipboardOwner {
    // Set once the server has made the helper the owner; tests wait for it before they read the
    // clipboard.
    std::atomic<bool> owning{false};
    // Set when the data itself has been handed over. A question for the list of types does not
    // count.
    std::atomic<bool> served{false};
};

// Runs on a thread of its own with its own connection, because the reads under test block the main
// thread until an answer comes. It ends after the data has been served once, or after 5 seconds,
// so a test that never asks is held up at the join but does not hang.
void ServeClipboardOnce(const std::string& name, const std::string& type, const std::string& data, ClipboardOwner* state)
{
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return;
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    // The sync comes before the flag, so a test that sees the flag can rely on the server having
    // changed the owner.
    XSync(d, False);
    state->owning = true;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    Atom wanted = XInternAtom(d, type.c_str(), False);
    Atom targets = XInternAtom(d, "TARGETS", False);
    while (std::chrono::steady_clock::now() < end && !state->served) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type != SelectionRequest) continue;
            XSelectionRequestEvent& req = ev.xselectionrequest;
            Atom stored = None;
            // The list of types may be asked for any number of times and does not end the service.
            // A target that is neither the list nor the offered type is refused with None.
            if (req.target == targets) {
                // Format 32 data is passed to Xlib as an array of long-sized items, which Atom is.
                Atom list[2] = {targets, wanted};
                XChangeProperty(d, req.requestor, req.property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(list), 2);
                stored = req.property;
            } else if (req.target == wanted) {
                XChangeProperty(d, req.requestor, req.property, wanted, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
                stored = req.property;
                state->served = true;
            }
            AnswerSelection(d, req, stored);
        }
        // The loop above empties the queue first, because Xlib may already have read events that
        // poll would no longer see on the socket. The 20 ms limit lets the deadline be checked
        // again.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 20);
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

// Serves one UTF8_STRING conversion incrementally, in chunks of `chunk`.
void ServeClipboardIncrementally(const std::string& name, const std::string& data, std::size_t chunk, ClipboardOwner* state)
{
    // Plays the owner of data too large for one property. The first answer has the type INCR and
    // just announces a size; then each time the requestor deletes the property the next piece is
    // written, and an empty piece marks the end.
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return;
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
    XSync(d, False);
    state->owning = true;
    ::Window requestor = 0;
    Atom property = None;
    std::size_t sent = 0;
    bool finished = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end && !finished) {
        while (XPending(d) && !finished) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == SelectionRequest && ev.xselectionrequest.target == utf8 && !requestor) {
                XSelectionRequestEvent& req = ev.xselectionrequest;
                requestor = req.requestor;
                property = req.property;
                // Selected before the answer is sent, otherwise the first deletion could happen
                // unseen and the transfer would stall.
                XSelectInput(d, requestor, PropertyChangeMask);
                long size = static_cast<long>(data.size());
                XChangeProperty(d, requestor, property, XInternAtom(d, "INCR", False), 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                AnswerSelection(d, req, property);
            } else if (ev.type == PropertyNotify && ev.xproperty.window == requestor && ev.xproperty.atom == property &&
                       ev.xproperty.state == PropertyDelete) {
                // Reaches 0 when everything has been sent, which produces the empty final piece.
                // The test's 48890 bytes in pieces of 4096 make eleven full pieces, one of 3834
                // and then the empty one.
                std::size_t n = std::min(chunk, data.size() - sent);
                XChangeProperty(d, requestor, property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data() + sent), static_cast<int>(n));
                XFlush(d);
                sent += n;
                if (n == 0) finished = state->served = true;
            }
        }
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 20);
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

TEST_F(X11DisplayTest, ClipboardTextRoundTripsWithOtherPrograms)
{
    // Ours to another program: it asks, our loop answers.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 line\nnext";
    // The literal above is split before the e because a hex escape takes in every hex digit that
    // follows it.
    ASSERT_TRUE(quelvo::win::x11::SetClipboardText(text));
    ::Window requestor = XCreateSimpleWindow(other_, root_, 0, 0, 1, 1, 0, 0, 0);
    Atom prop = Atom_("TEST_CLIP");
    // The second connection asks for the text and names the property on its own window to put it
    // in. The answer has to come from our loop, so the wait must pump.
    XConvertSelection(other_, Atom_("CLIPBOARD"), Atom_("UTF8_STRING"), prop, requestor, CurrentTime);
    XFlush(other_);
    XEvent ev{};
    ASSERT_TRUE(PumpUntil([&] { return XCheckTypedWindowEvent(other_, requestor, SelectionNotify, &ev); }));
    // A property of None would mean that the request was refused.
    ASSERT_EQ(ev.xselection.property, prop);
    EXPECT_EQ(PropertyText(requestor, "TEST_CLIP"), text);
    std::string back;
    EXPECT_TRUE(quelvo::win::x11::GetClipboardText(back)) << "our own offer reads back without the server";
    EXPECT_EQ(back, text);
    // 0xE9 followed by a space is no valid UTF-8, so the byte is read as the Latin-1 letter and
    // becomes the two bytes C3 A9.
    ASSERT_TRUE(quelvo::win::x11::SetClipboardText("caf\xE9 ok"));
    EXPECT_TRUE(quelvo::win::x11::GetClipboardText(back));
    EXPECT_EQ(back, "caf\xC3\xA9 ok") << "a stray Latin-1 byte goes out as UTF-8";

    // Another program's text and image to us (it takes the selection over).
    XDestroyWindow(other_, requestor);
    {
        ClipboardOwner state;
        Joined owner(ServeClipboardOnce, gServer->Name(), "UTF8_STRING", std::string("from elsewhere \xC3\xA9"), &state);
        ASSERT_TRUE(PumpUntil([&] { return state.owning.load(); }));
        // Lets our side read that it has lost the selection, so the next read goes to the new
        // owner instead of our earlier offer.
        Settle();
        EXPECT_TRUE(quelvo::win::x11::GetClipboardText(back, 3000));
        EXPECT_EQ(back, "from elsewhere \xC3\xA9");
    }
    {
        // Larger data comes in pieces.
        ClipboardOwner state;
        std::string big;
        for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + "\n";
        Joined owner(ServeClipboardIncrementally, gServer->Name(), big, std::size_t{4096}, &state);
        ASSERT_TRUE(PumpUntil([&] { return state.owning.load(); }));
        Settle();
        EXPECT_TRUE(quelvo::win::x11::GetClipboardText(back, 3000));
        EXPECT_EQ(back.size(), big.size());
        EXPECT_EQ(back, big);
    }
    {
        ClipboardOwner state;
        // The length is given because the data contains NUL bytes, where a plain literal would
        // end: 8 bytes of signature, 4 of length and 4 of chunk name. It is no whole picture, and
        // the calls used here just pass the bytes along.
        std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
        Joined owner(ServeClipboardOnce, gServer->Name(), "image/png", png, &state);
        ASSERT_TRUE(PumpUntil([&] { return state.owning.load(); }));
        // The question for the types comes first and leaves the helper running, so the same owner
        // can still hand out the data afterwards.
        std::vector<std::string> types = x_->ClipboardTypes(3000);
        EXPECT_NE(std::find(types.begin(), types.end(), "image/png"), types.end());
        std::string bytes;
        EXPECT_TRUE(x_->ReadClipboard("image/png", bytes, 3000));
        EXPECT_EQ(bytes, png) << "binary data with NUL bytes intact";
    }
}

TEST_F(X11DisplayTest, TheControlsClipboardIsTheDesktops)
{
    ASSERT_TRUE(quelvo::desktop::UseDesktopClipboard());
    const std::string text = "first\r\nsecond";
    // CF_TEXT is ended by a NUL, which has to be part of the block, hence the extra byte.
    PutOnClipboard(CF_TEXT, text.c_str(), text.size() + 1);
    ::Window requestor = XCreateSimpleWindow(other_, root_, 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(other_, Atom_("CLIPBOARD"), Atom_("UTF8_STRING"), Atom_("TEST_CLIP"), requestor, CurrentTime);
    XFlush(other_);
    XEvent ev{};
    ASSERT_TRUE(PumpUntil([&] { return XCheckTypedWindowEvent(other_, requestor, SelectionNotify, &ev); }));
    // Line ends are CR LF on the controls' side and LF on the desktop's: the CR goes on the way
    // out and is put back on the way in, as the second half checks.
    EXPECT_EQ(PropertyText(requestor, "TEST_CLIP"), "first\nsecond");
    XDestroyWindow(other_, requestor);

    // Nothing of ours on the clipboard: the desktop's text is fetched.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying gives up our own offer. Otherwise a read could be answered from the process and
    // would never reach the other program.
    EmptyClipboard();
    CloseClipboard();
    ClipboardOwner state;
    Joined owner(ServeClipboardOnce, gServer->Name(), "UTF8_STRING", std::string("x\ny"), &state);
    ASSERT_TRUE(PumpUntil([&] { return state.owning.load(); }));
    Settle();  // our offer is withdrawn
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "x\r\ny");
    // The backend is global; taking it away keeps later tests from reaching the desktop through
    // the controls' clipboard.
    quelvo::ctl::SetClipboardBackend(nullptr);
}

TEST_F(X11DisplayTest, AnotherProgramTakingTheClipboardReplacesWhatWeHeld)
{
    ASSERT_TRUE(quelvo::desktop::UseDesktopClipboard());
    ASSERT_TRUE(quelvo::ctl::SetClipboardText(nullptr, "ours"));
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "ours");
    {
        ClipboardOwner state;
        Joined owner(ServeClipboardOnce, gServer->Name(), "UTF8_STRING", std::string("theirs"), &state);
        ASSERT_TRUE(PumpUntil([&] { return state.owning.load(); }));
        Settle();  // the selection-clear reaches us
        EXPECT_EQ(quelvo::ctl::ClipboardText(), "theirs");
    }
    {
        // Taken again by another owner while we hold only what we fetched.
        ClipboardOwner state;
        Joined owner(ServeClipboardOnce, gServer->Name(), "UTF8_STRING", std::string("newer"), &state);
        ASSERT_TRUE(PumpUntil([&] { return state.owning.load(); }));
        // No Settle here. After the first foreign owner we no longer own the selection, and the
        // server tells a loss to the previous owner only, so no event announces the new one. The
        // text fetched before must not be given out again.
        EXPECT_EQ(quelvo::ctl::ClipboardText(), "newer");
    }
    ASSERT_TRUE(quelvo::ctl::SetClipboardText(nullptr, "ours again"));
    EXPECT_EQ(quelvo::ctl::ClipboardText(), "ours again") << "our own offer pastes in the process";
    quelvo::ctl::SetClipboardBackend(nullptr);
    // Empties the clipboard so that the text does not carry over into a later test.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

TEST_F(X11DisplayTest, ImagesCrossTheDesktopClipboardBothWays)
{
    ASSERT_TRUE(quelvo::desktop::UseDesktopClipboard());
    // Ours: a 3x2 24-bit DIB, bottom row first, rows padded to 12 bytes.
    const std::vector<std::uint32_t> topDown = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x0A0B0C};
    // The block begins as a zeroed header, which is then filled from h; the pixel rows are
    // appended behind it.
    std::vector<std::uint8_t> dib(sizeof(BITMAPINFOHEADER), 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 3;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::memcpy(dib.data(), &h, sizeof h);
    for (int y = 1; y >= 0; --y) {
        for (int x = 0; x < 3; ++x) {
            std::uint32_t p = topDown[static_cast<std::size_t>(y * 3 + x)];
            // Lowest byte first, which is the blue, green, red order of a 24-bit DIB: 0x102030 is
            // stored as 30 20 10.
            dib.insert(dib.end(), {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p >> 16)});
        }
        // Three pixels take 9 bytes, and rows are padded to a multiple of 4, so 3 zero bytes
        // follow.
        dib.insert(dib.end(), 3, 0);
    }
    PutOnClipboard(CF_DIB, dib.data(), dib.size());

    ::Window requestor = XCreateSimpleWindow(other_, root_, 0, 0, 1, 1, 0, 0, 0);
    for (const char* type : {"image/png", "image/bmp"}) {
        SCOPED_TRACE(type);
        XConvertSelection(other_, Atom_("CLIPBOARD"), Atom_(type), Atom_("TEST_CLIP"), requestor, CurrentTime);
        XFlush(other_);
        XEvent ev{};
        ASSERT_TRUE(PumpUntil([&] { return XCheckTypedWindowEvent(other_, requestor, SelectionNotify, &ev); }));
        ASSERT_EQ(ev.xselection.property, Atom_("TEST_CLIP"));
        std::string bytes = PropertyText(requestor, "TEST_CLIP");
        quelvo::gfx::Picture picture;
        std::string error;
        // The bytes are decoded rather than compared, so the check does not depend on how the
        // image was packed. Both formats have to give the same six pixels from the top row down;
        // the top byte is masked off because it is not part of the colour.
        ASSERT_TRUE(quelvo::gfx::ReadPicture(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), picture, error))
            << error;
        ASSERT_EQ(picture.width, 3);
        ASSERT_EQ(picture.height, 2);
        for (std::size_t i = 0; i < topDown.size(); ++i) EXPECT_EQ(picture.pixels[i] & 0xFFFFFFu, topDown[i]) << i;
    }
    XDestroyWindow(other_, requestor);

    // Theirs: a PNG from another program arrives as CF_DIB.
    quelvo::gfx::Picture theirs;
    theirs.width = 2;
    theirs.height = 1;
    theirs.pixels = {0xFF112233, 0xFF445566};
    std::vector<std::uint8_t> png = quelvo::gfx::WritePng(theirs);
    ClipboardOwner state;
    Joined owner(ServeClipboardOnce, gServer->Name(), "image/png", std::string(png.begin(), png.end()), &state);
    ASSERT_TRUE(PumpUntil([&] { return state.owning.load(); }));
    Settle();  // our offer is withdrawn
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE got = GetClipboardData(CF_DIB);
    ASSERT_NE(got, nullptr);
    std::vector<std::uint8_t> back(GlobalSize(got));
    std::memcpy(back.data(), GlobalLock(got), back.size());
    // The handle stays the property of the clipboard, so the data is copied out and unlocked
    // before the clipboard is closed, and not freed.
    GlobalUnlock(got);
    CloseClipboard();
    // Two pixels of 4 bytes behind the header, with no colour table between.
    ASSERT_EQ(back.size(), sizeof(BITMAPINFOHEADER) + 8);
    BITMAPINFOHEADER bh{};
    std::memcpy(&bh, back.data(), sizeof bh);
    EXPECT_EQ(bh.biWidth, 2);
    EXPECT_EQ(bh.biHeight, 1);
    EXPECT_EQ(bh.biBitCount, 32);
    // The expected bytes are blue, green, red, alpha: 0xFF112233 is stored as 33 22 11 FF.
    const std::uint8_t pixels[] = {0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0xFF};
    for (std::size_t i = 0; i < 8; ++i) {
        if (i % 4 == 3) continue;  // alpha
        EXPECT_EQ(back[sizeof bh + i], pixels[i]) << i;
    }
    quelvo::ctl::SetClipboardBackend(nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

TEST_F(X11DisplayTest, FilesDroppedByAnotherProgramArriveAsDropFiles)
{
    HWND main = Make("drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 80, 80, 300, 200);
    HWND target = Make("target", WS_CHILD | WS_VISIBLE, 150, 20, 120, 100, main);
    ASSERT_TRUE(WaitViewable(main));
    ::Window xmain = XOf(main);
    // The property tells drag sources that a window takes drops. It appears on the top-level X
    // window although the child is what accepts files, because the child has no X window of its
    // own.
    EXPECT_TRUE(PropertyLongs(xmain, "XdndAware").empty()) << "nobody takes files yet";
    DragAcceptFiles(target, TRUE);
    ASSERT_TRUE(PumpUntil([&] { return PropertyLongs(xmain, "XdndAware") == std::vector<long>{5}; }));

    ::Window source = XCreateSimpleWindow(other_, root_, 0, 0, 1, 1, 0, 0, 0);
    // The dragged data is fetched as the content of this selection, so the source has to own it
    // before the drop.
    XSetSelectionOwner(other_, Atom_("XdndSelection"), source, CurrentTime);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        x11test::SendXdndMessage(other_, xmain, source, Atom_(type), l1, l2, l3, l4);
    };
    // While it waits for a message of the given type it also plays the source and answers requests
    // for the file list. That is needed after the drop: the display asks for the list before it
    // reports that it has finished.
    auto reply = [&](const char* type, XEvent& out) {
        return PumpUntil([&] {
            while (XPending(other_)) {
                XNextEvent(other_, &out);
                if (out.type == ClientMessage && out.xclient.message_type == Atom_(type)) return true;
                if (out.type == SelectionRequest) {
                    // The dragged data, as a file manager offers it.
                    const std::string list = "file:///tmp/first%20file.txt\r\nhttp://example.org/x\r\nfile:///etc/hostname\r\n";
                    x11test::AnswerUriListRequest(other_, out.xselectionrequest, list);
                }
            }
            return false;
        });
    };
    long copy = static_cast<long>(Atom_("XdndActionCopy"));
    // The top byte of the second item is the protocol version, 5 as announced by the window, and
    // the low bit 0 says that the types fit into this message. The only type offered is the list
    // of files.
    send("XdndEnter", 5L << 24, static_cast<long>(Atom_("text/uri-list")), 0, 0);

    // Over the main window outside the target: refused.
    POINT outside = ScreenPoint(main, 20, 20);
    // The position is in screen coordinates, x in the high 16 bits and y in the low ones.
    send("XdndPosition", 0, (outside.x << 16) | outside.y, CurrentTime, copy);
    XEvent status{};
    ASSERT_TRUE(reply("XdndStatus", status));
    // Bit 0 of the status tells whether a drop would be taken at this point.
    EXPECT_EQ(status.xclient.data.l[1] & 1, 0);

    POINT inside = ScreenPoint(target, 30, 40);
    send("XdndPosition", 0, (inside.x << 16) | inside.y, CurrentTime, copy);
    ASSERT_TRUE(reply("XdndStatus", status));
    EXPECT_EQ(status.xclient.data.l[1] & 1, 1);
    EXPECT_EQ(status.xclient.data.l[4], copy);

    send("XdndDrop", 0, CurrentTime, 0, 0);
    XEvent finished{};
    ASSERT_TRUE(reply("XdndFinished", finished));
    EXPECT_EQ(finished.xclient.data.l[1] & 1, 1) << "the drop was taken";
    ASSERT_TRUE(PumpUntil([&] { return !gDropped.empty(); }));
    // The escaped space in the first name is decoded, and the entry that is not a file is left
    // out.
    EXPECT_EQ(gDropped, (std::vector<std::string>{"/tmp/first file.txt", "/etc/hostname"}));
    // Counted from the child that accepted the drop, not from the main window.
    EXPECT_EQ(gDropPoint.x, 30);
    EXPECT_EQ(gDropPoint.y, 40);
    EXPECT_EQ(Messages(WM_DROPFILES, target).size(), 1u);
    EXPECT_TRUE(Messages(WM_DROPFILES, main).empty());
    XDestroyWindow(other_, source);
}

TEST_F(X11DisplayTest, LayeredPopupsAreTranslucentAndPopupsHoldThePointerWhileCapturing)
{
    HWND main = Make("owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 150);
    HWND drag = Make("drag image", WS_POPUP, 300, 300, 60, 40, main,
                     WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_TRANSPARENT);
    // Set while the window is still hidden, so its first appearance is already translucent.
    ASSERT_TRUE(SetLayeredWindowAttributes(drag, 0, 200, LWA_ALPHA));
    ShowWindow(drag, SW_SHOWNA);
    ASSERT_TRUE(WaitViewable(drag));
    Settle();
    XWindowAttributes wa{};
    ASSERT_TRUE(XGetWindowAttributes(other_, XOf(drag), &wa));
    EXPECT_TRUE(wa.override_redirect);
    int inputRects = -1, ordering = 0;
    XRectangle* input = XShapeGetRectangles(other_, XOf(drag), ShapeInput, &inputRects, &ordering);
    if (input) XFree(input);
    // An input shape without rectangles lets clicks and moves go to whatever lies below.
    EXPECT_EQ(inputRects, 0) << "the pointer passes through a transparent window";
    XVisualInfo vi{};
    // With a 32-bit visual the alpha is in the pixels themselves; without one the window has to
    // carry the opacity property for a compositor instead.
    if (XMatchVisualInfo(other_, DefaultScreen(other_), 32, TrueColor, &vi)) {
        EXPECT_EQ(wa.depth, 32);
        // Band 0 ends at column 6 and band 1 starts at column 9, so column 8 shows the plain fill.
        XImage* img = XGetImage(other_, XOf(drag), 8, 38, 1, 1, AllPlanes, ZPixmap);  // between the bands
        ASSERT_NE(img, nullptr);
        // The fill 0x2060A0 premultiplied by 200/255, alpha 200.
        EXPECT_EQ(XGetPixel(img, 0, 0) & 0xFFFFFFFF, (200ul << 24) | (0x19ul << 16) | (0x4Bul << 8) | 0x7Dul);
        XDestroyImage(img);
    } else {
        EXPECT_EQ(PropertyLongs(XOf(drag), "_NET_WM_WINDOW_OPACITY").size(), 1u);
    }

    // A menu-like popup with the capture holds the pointer for us.
    HWND menu = Make("menu", WS_POPUP | WS_BORDER | WS_VISIBLE, 120, 120, 80, 100, main, WS_EX_TOOLWINDOW);
    ASSERT_TRUE(WaitViewable(menu));
    SetCapture(menu);
    // The capture becomes a grab on the server while the program retrieves messages, so one is
    // posted to have something to retrieve.
    PostMessageA(menu, WM_NULL, 0, 0);  // the menu's loop retrieves its next message
    // One client cannot ask whether another holds the pointer, so it tries to grab it:
    // AlreadyGrabbed means that we have it. The probe window must be mapped first, or the server
    // would refuse for that reason instead. A grab that succeeds is undone at once, so that it
    // does not stand in our way.
    auto grabbedByUs = [&] {
        ::Window probe = XCreateSimpleWindow(other_, root_, 0, 0, 1, 1, 0, 0, 0);
        XMapWindow(other_, probe);
        XSync(other_, False);
        int r = XGrabPointer(other_, probe, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        if (r == GrabSuccess) XUngrabPointer(other_, CurrentTime);
        XDestroyWindow(other_, probe);
        XSync(other_, False);
        return r == AlreadyGrabbed;
    };
    ASSERT_TRUE(PumpUntil([&] { return grabbedByUs(); }));
    ReleaseCapture();
    ASSERT_TRUE(PumpUntil([&] { return !grabbedByUs(); }));
}

TEST_F(X11DisplayTest, AClearQueuedBeforeWeTookTheClipboardBackIsStale)
{
    ASSERT_TRUE(quelvo::win::x11::SetClipboardText("first"));
    // Our claim has to reach the server before the other program takes the selection, otherwise
    // the order of the two would be open.
    x_->Flush();
    ::Window w = XCreateSimpleWindow(other_, root_, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other_, Atom_("CLIPBOARD"), w, CurrentTime);
    XSync(other_, False);
    // At this point the notice of the loss is waiting unread in our connection. Settle reads it
    // when we are the owner again, and it must not make us drop the new offer.
    ASSERT_TRUE(quelvo::win::x11::SetClipboardText("back")) << "taken back before the clear is read";
    Settle();
    std::string text;
    EXPECT_TRUE(quelvo::win::x11::GetClipboardText(text, 500));
    EXPECT_EQ(text, "back");
    XDestroyWindow(other_, w);
}

TEST_F(X11DisplayTest, ScreenFactsComeFromTheServer)
{
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    RECT work = x_->WorkArea();
    EXPECT_EQ(work.right, 1024);
    EXPECT_EQ(work.bottom, 768);
    // Left, top, width and height, not right and bottom: 24 + 744 gives the bottom of 768.
    long area[4] = {0, 24, 1024, 744};
    XChangeProperty(other_, root_, Atom_("_NET_WORKAREA"), XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
    XSync(other_, False);
    // No messages are pumped between the change and this call, so the value has to be read from
    // the server at the time of asking.
    work = x_->WorkArea();
    EXPECT_EQ(work.top, 24);
    EXPECT_EQ(work.bottom, 768);
    RECT spi{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &spi, 0));
    EXPECT_EQ(spi.top, 24) << "the window layer asks the server";
    MONITORINFO info;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), &info));
    EXPECT_EQ(info.rcWork.top, 24);
    EXPECT_EQ(info.rcMonitor.top, 0);
    HWND main = Make("panels", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    ShowWindow(main, SW_SHOWMAXIMIZED);
    RECT r{};
    GetWindowRect(main, &r);
    EXPECT_EQ(r.top, 24) << "a maximised window keeps off the panel";
    EXPECT_EQ(r.bottom, 768);
    // Takes the panel away again, so nothing opened later is kept off the top 24 rows.
    XDeleteProperty(other_, root_, Atom_("_NET_WORKAREA"));
    XSync(other_, False);
    std::vector<RECT> monitors = x_->Monitors();
    ASSERT_FALSE(monitors.empty());
    EXPECT_EQ(monitors[0].right - monitors[0].left, 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), static_cast<int>(monitors.size()));
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1024);
}

// A desktop scaled to 200 % (Xft.dpi 192) or 150 %: our windows keep their
// sizes in our pixels and are shown at the factor, each pixel of ours a
// block of device pixels at a whole factor; the screen, the pointer and
// the window manager's moves come back in our pixels.
TEST_F(X11DisplayTest, AScaledDesktopShowsOurWindowsAtItsFactorAndMapsInputBack)
{
    struct Case {
        const char* what;
        const char* resources;
        const char* quelvoScale;
        double factor;
    };
    // The second case sets both sources to different values and expects 1.5: the environment
    // variable wins over the resource, which alone would give 2.
    const Case cases[] = {{"Xft.dpi 192", "Xft.antialias:\t1\nXft.dpi:\t192\n", nullptr, 2.0},
                          {"QUELVO_SCALE 1.5", "Xft.dpi:\t192\n", "1.5", 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double f = c.factor;
        // Turns a coordinate of ours into device pixels, with halves rounded away from zero.
        auto device = [f](long v) { return std::lround(v * f); };
        XChangeProperty(other_, root_, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(c.resources), static_cast<int>(std::strlen(c.resources)));
        XSync(other_, False);
        if (c.quelvoScale) setenv("QUELVO_SCALE", c.quelvoScale, 1);
        // The scale is taken when the connection opens, so resource and variable must be set
        // before this and can be removed straight after it. Removing them at once means that a
        // later failure in the loop leaves nothing behind for other tests.
        OpenDisplay();
        unsetenv("QUELVO_SCALE");
        XDeleteProperty(other_, root_, XA_RESOURCE_MANAGER);
        XSync(other_, False);
        ASSERT_NE(x_, nullptr);

        EXPECT_EQ(x_->Scale(), f);
        // At 1.5 the screen of 1024 x 768 device pixels is 683 x 512 of ours.
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), std::lround(1024 / f));
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), std::lround(768 / f));
        HWND main = Make("scaled", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 260, 200);
        HWND child = Make("child", WS_CHILD | WS_VISIBLE, 100, 30, 120, 80, main);
        ASSERT_TRUE(WaitViewable(main));
        Settle();
        RECT client{};
        GetClientRect(main, &client);
        const POINT origin = ScreenPoint(main, 0, 0);
        const RECT g = XGeometry(XOf(main));
        EXPECT_EQ(g.left, device(origin.x));
        EXPECT_EQ(g.top, device(origin.y));
        // The edges are scaled, not the size. At 1.5 a left edge of 41 and a right edge of 300
        // become 62 and 450, which is 388 wide, while scaling the width of 259 itself would give
        // 389.
        EXPECT_EQ(g.right, device(origin.x + client.right));
        EXPECT_EQ(g.bottom, device(origin.y + client.bottom));

        // What the server shows: at 200 % each pixel of ours exactly, as a
        // 2 x 2 block; at 150 % the middle of every band in its colour.
        const int width = g.right - g.left, height = g.bottom - g.top;
        XImage* img = XGetImage(other_, XOf(main), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        const quelvo::gfx::Surface* surface = quelvo::win::TopLevelSurface(main);
        RECT wr{};
        GetWindowRect(main, &wr);
        const int ox = origin.x - wr.left, oy = origin.y - wr.top;
        int wrong = 0;
        // At a whole factor the pixel of ours under device pixel x is simply x / 2, so every pixel
        // can be compared. At 1.5 pixels on an edge may be shared, so just the middle of each band
        // is checked: band 2 at 21,25 is read at device pixel 32,38.
        if (f == 2.0) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if ((XGetPixel(img, x, y) & 0xFFFFFF) != (surface->At(ox + x / 2, oy + y / 2) & 0xFFFFFF)) ++wrong;
        } else {
            for (int i = 0; i < 8; ++i) {
                const long cx = i * 9 + 3, cy = i * 5 + 15;
                const COLORREF band = RGB(i * 30, 255 - i * 20, (i * 77) & 0xFF);
                // COLORREF has red lowest and the server's pixel has it highest, so the parts are
                // put together in the other order.
                const unsigned long want = (GetRValue(band) << 16) | (GetGValue(band) << 8) | GetBValue(band);
                if ((XGetPixel(img, static_cast<int>(device(cx)), static_cast<int>(device(cy))) & 0xFFFFFF) != want) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        XDestroyImage(img);

        // A click lands on the pixel of ours the server shows there.
        const POINT p = ScreenPoint(child, 17, 23);
        XTestFakeMotionEvent(other_, DefaultScreen(other_), static_cast<int>(device(p.x)), static_cast<int>(device(p.y)),
                             CurrentTime);
        XTestFakeButtonEvent(other_, 1, True, CurrentTime);
        XTestFakeButtonEvent(other_, 1, False, CurrentTime);
        XFlush(other_);
        ASSERT_TRUE(PumpUntil([&] { return !Messages(WM_LBUTTONUP, child).empty(); }));
        const auto downs = Messages(WM_LBUTTONDOWN, child);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(LOWORD(downs[0].lParam), 17);
        EXPECT_EQ(HIWORD(downs[0].lParam), 23);
        POINT at{};
        ASSERT_TRUE(GetCursorPos(&at));
        // The pointer position has to come back in our pixels and give the very point that was
        // scaled for the server.
        EXPECT_EQ(at.x, p.x);
        EXPECT_EQ(at.y, p.y);

        // A cursor picture of ours is shown at the factor too.
        const std::uint32_t picture[4] = {0xFFFF0000, 0x80008000, 0x00000000, 0xFF0000FF};
        HICON cursor = x11test::MakeTestIcon(picture, nullptr);
        SetCursor(cursor);
        x_->Flush();
        XFixesCursorImage* shownCursor = XFixesGetCursorImage(other_);
        ASSERT_NE(shownCursor, nullptr);
        EXPECT_EQ(shownCursor->width, device(2));
        EXPECT_EQ(shownCursor->height, device(2));
        XFree(shownCursor);
        // The arrow is set before the icon is destroyed, so the current cursor never refers to a
        // freed picture.
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        DestroyIcon(cursor);

        // The window manager moves the X window: the window follows in our pixels.
        XMoveWindow(other_, XOf(main), static_cast<int>(device(300)), static_cast<int>(device(200)));
        XFlush(other_);
        EXPECT_TRUE(PumpUntil([&] { return ScreenPoint(main, 0, 0).x == 300 && ScreenPoint(main, 0, 0).y == 200; }))
            << "client at " << ScreenPoint(main, 0, 0).x << ", " << ScreenPoint(main, 0, 0).y;
        DestroyWindow(main);
    }
}

// What a window draws on a scaled desktop is drawn at the server's
// resolution, not stretched from 96-dpi pixels: glyph edges fall inside the
// device blocks of our pixels (no 2 x 2 stair-steps at 200 %), a one-pixel
// line is a block of device pixels in its own colour, sharp at 150 % too,
// and a click on a control lands on it.
LRESULT SharpProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT) return RecordingProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ old = SelectObject(dc, font);
    TextOutA(dc, 4, 4, "Hill Configuration", 18);
    // A font must not be deleted while it is selected into the device context.
    SelectObject(dc, old);
    DeleteObject(font);
    MoveToEx(dc, 2, 30, nullptr);
    // LineTo leaves out its end point, so the line covers columns 2 to 149 of row 30.
    LineTo(dc, 150, 30);
    EndPaint(hwnd, &ps);
    return 0;
}

TEST_F(X11DisplayTest, AScaledDesktopGetsTextAndLinesDrawnAtItsResolution)
{
    // The control classes have to exist before a window of class BUTTON can be made.
    quelvo::ctl::InitControls();
    WNDCLASSA wc{};
    wc.lpfnWndProc = SharpProc;
    wc.lpszClassName = "x11sharp";
    ASSERT_NE(RegisterClassA(&wc), 0);
    for (const char* scale : {"2", "1.5"}) {
        SCOPED_TRACE(scale);
        setenv("QUELVO_SCALE", scale, 1);
        OpenDisplay();
        unsetenv("QUELVO_SCALE");
        ASSERT_NE(x_, nullptr);
        // OpenDisplay resets the window layer, so the class is registered again for each turn.
        RegisterClassA(&wc);
        const double f = std::atof(scale);
        // The map is built from the factor in quarters: 8 for 200 % and 6 for 150 %.
        const quelvo::gfx::DeviceMap map{static_cast<int>(f * 4)};
        HWND main = CreateWindowExA(0, "x11sharp", "sharp", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 220, 120, nullptr,
                                    nullptr, nullptr, nullptr);
        HWND button = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 120, 50, 75, 23, main,
                                      reinterpret_cast<HMENU>(7), nullptr, nullptr);
        ASSERT_TRUE(WaitViewable(main));
        Settle();
        const RECT g = XGeometry(XOf(main));
        RECT client{};
        GetClientRect(main, &client);
        EXPECT_NEAR(g.right - g.left, client.right * f, 1.0) << "the window at the desktop's factor";
        EXPECT_NEAR(g.bottom - g.top, client.bottom * f, 1.0);
        XImage* img = XGetImage(other_, XOf(main), 0, 0, static_cast<unsigned>(g.right - g.left),
                                static_cast<unsigned>(g.bottom - g.top), AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        // Device column or row d of the X window belongs to client pixel Ours(d).
        RECT wr{};
        GetWindowRect(main, &wr);
        const POINT origin = ScreenPoint(main, 0, 0);
        const int fx0 = map.Device(origin.x - wr.left), fy0 = map.Device(origin.y - wr.top);
        // Takes a device position counted from the client corner and gives the client pixel it
        // belongs to. It goes through the corner's own device position, because at 1.5 the pixels
        // of ours are not all equally wide and the pattern depends on where the count starts.
        auto ours = [&](int d, int first) { return map.Ours(first + d) - map.Ours(first); };
        auto at = [&](int x, int y) { return XGetPixel(img, x, y) & 0xFFFFFF; };

        int inside = 0, ink = 0;
        for (int y = 0; y < map.Device(20); ++y)
            for (int x = 1; x < map.Device(110); ++x) {
                ink += at(x, y) != 0xFFFFFF ? 1 : 0;
                // Two neighbouring device columns inside the same pixel of ours would be equal if
                // the image had been stretched from our pixels. A difference shows that the glyph
                // was drawn at the device's resolution.
                if (ours(x, fx0) == ours(x - 1, fx0) && at(x, y) != at(x - 1, y)) ++inside;
            }
        EXPECT_GT(ink, 100) << "the caption's text";
        EXPECT_GT(inside, 20) << "glyph edges inside the blocks of our pixels";

        // The line: one pixel of ours tall, every device pixel black or white.
        int black = 0, grey = 0;
        // Column 60 crosses the line but neither the button nor, in the rows looked at, the text.
        const int column = map.Device(60);
        for (int y = map.Device(26); y < map.Device(34); ++y) {
            const unsigned long p = at(column, y);
            grey += p != 0 && p != 0xFFFFFF ? 1 : 0;
            if (p == 0) {
                ++black;
                EXPECT_EQ(ours(y, fy0), 30);
            }
        }
        const int lineRow = origin.y - wr.top + 30;
        // At 1.5 a one-pixel line may cover one or two device rows, depending on where its row
        // falls, so the thickness is worked out from the row's own two edges.
        EXPECT_EQ(black, map.Device(lineRow + 1) - map.Device(lineRow)) << "a one-pixel line";
        EXPECT_TRUE(f != 2.0 || black == 2) << "two device pixels at 200 %";
        EXPECT_EQ(grey, 0) << "no blended pixels along the line";
        XDestroyImage(img);

        // A click in the button's middle presses it.
        RECT br{};
        GetWindowRect(button, &br);
        XTestFakeMotionEvent(other_, DefaultScreen(other_), static_cast<int>(std::lround((br.left + 30) * f)),
                             static_cast<int>(std::lround((br.top + 11) * f)), CurrentTime);
        XTestFakeButtonEvent(other_, 1, True, CurrentTime);
        XTestFakeButtonEvent(other_, 1, False, CurrentTime);
        XFlush(other_);
        EXPECT_TRUE(PumpUntil([&] {
            for (const Received& m : Messages(WM_COMMAND, main))
                if (LOWORD(m.wParam) == 7 && HIWORD(m.wParam) == BN_CLICKED) return true;
            return false;
        })) << "the button was not clicked";
        DestroyWindow(main);
    }
}

// Slants, curves, marks and off-screen drawing on a scaled desktop, read
// from the server: a slanted line steps by device pixels (not by blocks), a
// check mark is one tick, a bar painted in a memory bitmap keeps its text's
// device edges when copied to the window, an icon shows its larger size.
void PaintOffscreenBar(HDC target, int x, int y)
{
    HDC mem = CreateCompatibleDC(target);
    // Made to match the window's context and not the memory one: a new memory context holds a
    // monochrome bitmap, and a bitmap compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(target, 40, 16);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    RECT all{0, 0, 40, 16};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT filled{0, 0, 18, 16};
    FillRect(mem, &filled, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ oldFont = SelectObject(mem, font);
    // Keeps the grey and the white behind the letters, which would otherwise be drawn on a filled
    // box.
    SetBkMode(mem, TRANSPARENT);
    TextOutA(mem, 8, 2, "42%", 3);
    SelectObject(mem, oldFont);
    DeleteObject(font);
    BitBlt(target, x, y, 40, 16, mem, 0, 0, SRCCOPY);
    // The first bitmap is selected back before ours is deleted, as a bitmap in use by a context
    // must not be deleted.
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

// A 16-pixel icon (red frame, white inside) carrying a 32-pixel size (blue
// frame, green inside).
HICON TwoSizeIcon()
{
    // Builds a square icon whose outermost pixel ring is the frame. The bitmaps can go right after
    // CreateIconIndirect, since the icon keeps its own copies.
    auto make = [](int size, std::uint32_t frame, std::uint32_t inside) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels[static_cast<std::size_t>(y) * size + x] =
                    x == 0 || y == 0 || x == size - 1 || y == size - 1 ? frame : inside;
        HBITMAP color = CreateBitmap(size, size, 1, 32, pixels.data());
        HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
        ICONINFO info{};
        info.fIcon = TRUE;
        info.hbmColor = color;
        info.hbmMask = mask;
        HICON icon = CreateIconIndirect(&info);
        DeleteObject(color);
        DeleteObject(mask);
        return icon;
    };
    HICON icon = make(16, 0xFF0000, 0xFFFFFF);
    HICON big = make(32, 0x0000FF, 0x00FF00);
    // The larger icon is destroyed straight after it has been added, and the returned one must be
    // able to show that size without it. The caller destroys the returned icon.
    quelvo::gfx::AddIconSize(icon, big);
    DestroyIcon(big);
    return icon;
}

LRESULT ShapesProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_PAINT) return RecordingProc(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    MoveToEx(dc, 4, 4, nullptr);
    LineTo(dc, 100, 30);
    RECT box{110, 4, 123, 17};
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_FLAT);
    PaintOffscreenBar(dc, 4, 40);
    HICON icon = TwoSizeIcon();
    // Width and height of 0 without DI_DEFAULTSIZE draw the icon at its own size of 16 of our
    // pixels, that is 32 device pixels at 200 %, where the larger size fits exactly.
    DrawIconEx(dc, 150, 10, icon, 0, 0, 0, nullptr, DI_NORMAL);
    DestroyIcon(icon);
    EndPaint(hwnd, &ps);
    return 0;
}

TEST_F(X11DisplayTest, AScaledDesktopGetsSlantsMarksAndOffScreenBarsAtItsResolution)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = ShapesProc;
    wc.lpszClassName = "x11shapes";
    for (const char* scale : {"2", "1.5"}) {
        SCOPED_TRACE(scale);
        setenv("QUELVO_SCALE", scale, 1);
        OpenDisplay();
        unsetenv("QUELVO_SCALE");
        ASSERT_NE(x_, nullptr);
        RegisterClassA(&wc);
        const double f = std::atof(scale);
        const quelvo::gfx::DeviceMap map{static_cast<int>(f * 4)};
        HWND main = CreateWindowExA(0, "x11shapes", "shapes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 100,
                                    nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(WaitViewable(main));
        Settle();
        const RECT g = XGeometry(XOf(main));
        XImage* img = XGetImage(other_, XOf(main), 0, 0, static_cast<unsigned>(g.right - g.left),
                                static_cast<unsigned>(g.bottom - g.top), AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        RECT wr{};
        GetWindowRect(main, &wr);
        const POINT origin = ScreenPoint(main, 0, 0);
        const int ox = origin.x - wr.left, oy = origin.y - wr.top;
        // Device pixels of client pixels on the X window, which shows the
        // window's surface from the client's corner: [dx(x), dx(x + 1)).
        auto dx = [&](int x) { return map.Device(ox + x) - map.Device(ox); };
        auto dy = [&](int y) { return map.Device(oy + y) - map.Device(oy); };
        // XGetPixel does not check its coordinates, so the image must be known to cover all the
        // areas read below.
        ASSERT_GE(img->width, dx(170));
        ASSERT_GE(img->height, dy(60));
        auto at = [&](int x, int y) { return XGetPixel(img, x, y) & 0xFFFFFF; };
        // Per device column of [x0, x1) in client rows [y0, y1): first dark row and count.
        auto columns = [&](int x0, int x1, int y0, int y1) {
            std::vector<std::pair<int, int>> out;
            for (int x = dx(x0); x < dx(x1); ++x) {
                int top = -1, n = 0;
                for (int y = dy(y0); y < dy(y1); ++y)
                    if ((at(x, y) & 0xFF) < 0x80) {
                        if (top < 0) top = y;
                        ++n;
                    }
                out.emplace_back(top, n);
            }
            return out;
        };
        // The largest step between the first dark rows of neighbouring columns; a pair with an
        // empty column is skipped. A shape stretched from our pixels to 200 % would step by 2.
        auto stairs = [](const std::vector<std::pair<int, int>>& cols) {
            int worst = 0;
            for (size_t i = 1; i < cols.size(); ++i)
                if (cols[i].first >= 0 && cols[i - 1].first >= 0)
                    worst = std::max(worst, std::abs(cols[i].first - cols[i - 1].first));
            return worst;
        };

        // Leaves out the columns at both ends of the line, where it may not fill a whole column.
        const auto line = columns(5, 99, 0, 36);
        int thin = 0;
        for (const auto& [top, n] : line) thin += n >= 1 && n <= 2 ? 1 : 0;
        EXPECT_EQ(thin, static_cast<int>(line.size())) << "a line one or two device pixels thick in every column";
        // Exactly 1, because 0 would mean that no step was found at all in a line that falls by 26
        // rows.
        EXPECT_EQ(stairs(line), 1) << "the slant steps one device pixel at a time, not a block";

        const auto tick = columns(113, 120, 5, 16);
        EXPECT_EQ(stairs(tick), 1) << "the check mark steps one device pixel at a time";

        int inside = 0, ink = 0;
        for (int y = dy(40); y < dy(56); ++y)
            for (int x = dx(4) + 1; x < dx(44); ++x) {
                // The ink test asks for pure black, so the grey of the filled part is not counted
                // as text.
                ink += at(x, y) == 0 ? 1 : 0;
                if (map.Ours(x + map.Device(ox)) == map.Ours(x - 1 + map.Device(ox)) && at(x, y) != at(x - 1, y)) ++inside;
            }
        EXPECT_GT(ink, 20) << "the bar's text";
        EXPECT_GT(inside, 20) << "its glyph edges inside the blocks of our pixels";

        // The icon shows its 32-pixel size, its frame one device pixel wide at 200 %.
        EXPECT_EQ(at(dx(158), dy(18)), 0x00FF00u) << "the larger size's inside";
        EXPECT_EQ(at(dx(150), dy(18)), 0x0000FFu) << "the larger size's frame";
        if (f == 2.0) {
            EXPECT_EQ(at(dx(150) + 1, dy(18)), 0x00FF00u) << "a frame of one device pixel";
        }
        XDestroyImage(img);
        DestroyWindow(main);
    }
}

// The focus passing over check boxes and push buttons leaves no dotted
// focus rectangle behind: each shows on the server as it did before it
// had the focus.
TEST_F(X11DisplayTest, TheFocusLeavesNoCuesBehindOnTheScreen)
{
    quelvo::ctl::InitControls();
    HWND main = Make("focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 320, 200);
    std::vector<HWND> controls;
    const struct {
        const char* text;
        DWORD style;
    } kinds[] = {{"Start with Windows", BS_AUTOCHECKBOX}, {"Log File", BS_AUTOCHECKBOX}, {"Set Defaults", BS_PUSHBUTTON},
                 {"OK", BS_DEFPUSHBUTTON}};
    int y = 10;
    for (const auto& kind : kinds) {
        controls.push_back(CreateWindowExA(0, "BUTTON", kind.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind.style, 10, y,
                                           140, 25, main, nullptr, nullptr, nullptr));
        y += 32;
    }
    ASSERT_TRUE(WaitViewable(main));
    Settle();
    // Controls have no X window, so the part of the main window that the control covers is read
    // instead. The pixels come back as one vector, which lets two moments be compared as a whole.
    auto shown = [&](HWND control) {
        POINT o = ScreenPoint(control, 0, 0);
        const RECT g = XGeometry(XOf(main));
        RECT r{};
        GetClientRect(control, &r);
        XImage* img = XGetImage(other_, XOf(main), o.x - g.left, o.y - g.top, static_cast<unsigned>(r.right),
                                static_cast<unsigned>(r.bottom), AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        for (int py = 0; img && py < r.bottom; ++py)
            for (int px = 0; px < r.right; ++px) pixels.push_back(XGetPixel(img, px, py) & 0xFFFFFF);
        if (img) XDestroyImage(img);
        return pixels;
    };
    std::vector<std::vector<unsigned long>> before;
    // Taken before any control gets the focus; these pictures are what the last loop expects to
    // see again.
    for (HWND c : controls) before.push_back(shown(c));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SetFocus(controls[i]);
        Settle();
        // Proves that the focus does change the picture. Without this the comparison at the end
        // would also pass if no cue were ever drawn.
        EXPECT_NE(shown(controls[i]), before[i]) << kinds[i].text << " shows the focus";
    }
    // Gives the focus to the main window itself, so the last control in the row loses it too.
    SetFocus(main);
    Settle();
    for (std::size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(shown(controls[i]), before[i]) << kinds[i].text << " still shows a focus cue";
}

TEST_F(X11DisplayTest, AWindowManagerMaximizesAndRestores)
{
    HWND main = Make("zoom", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    ASSERT_TRUE(WaitViewable(main));
    ::Window w = XOf(main);
    // Writes the state directly, as a window manager does to report what it has done. The size of
    // the X window is not changed, so our side has to go by the property alone.
    auto setState = [&](std::vector<const char*> names) {
        std::vector<Atom> atoms;
        for (const char* n : names) atoms.push_back(Atom_(n));
        XChangeProperty(other_, w, Atom_("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        XFlush(other_);
    };
    // The second connection plays the window manager's part.
    setState({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
    ASSERT_TRUE(PumpUntil([&] { return IsZoomed(main) != FALSE; }));
    setState({"_NET_WM_STATE_MAXIMIZED_VERT"});
    ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(main); })) << "one way only is no maximise";
    // The two directions are found in any order and between other states.
    setState({"_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MAXIMIZED_VERT"});
    ASSERT_TRUE(PumpUntil([&] { return IsZoomed(main) != FALSE; }));
    setState({});
    ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(main); }));
}

TEST_F(X11DisplayTest, TheProgramMovesAndHidesThePointer)
{
    HWND main = Make("pointer", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
    ASSERT_TRUE(WaitViewable(main));
    ASSERT_TRUE(SetCursorPos(150, 160));
    // The move has to be at the server before the other connection asks for the position.
    x_->Flush();
    ::Window rootBack = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    ASSERT_TRUE(XQueryPointer(other_, root_, &rootBack, &child, &rx, &ry, &wx, &wy, &mask));
    EXPECT_EQ(rx, 150);
    EXPECT_EQ(ry, 160);

    int fixesEvent = 0, fixesError = 0;
    ASSERT_TRUE(XFixesQueryExtension(other_, &fixesEvent, &fixesError));
    // Gives 0 for an invisible pointer and -1 if there is no answer. X has no hidden state for the
    // pointer, so it is hidden with a picture of one transparent pixel, which is recognised here.
    auto shownWidth = [&] {
        x_->Flush();
        XFixesCursorImage* shown = XFixesGetCursorImage(other_);
        if (!shown) return -1;
        int width = shown->width == 1 && shown->pixels[0] == 0 ? 0 : shown->width;  // 0: invisible
        XFree(shown);
        return width;
    };
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_GT(shownWidth(), 1);
    // ShowCursor keeps a count that starts at 0 and shows the pointer while it is not negative:
    // FALSE takes it to -1, TRUE back to 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(shownWidth(), 0);
    SetCursor(LoadCursorA(nullptr, IDC_IBEAM));
    EXPECT_EQ(shownWidth(), 0) << "a new shape stays hidden";
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_GT(shownWidth(), 1);
}

TEST_F(X11DisplayTest, AWindowManagerMinimizesAndRestores)
{
    // The second connection plays a minimal window manager.
    XSelectInput(other_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(other_, False);
    auto setState = [&](::Window w, long state) {
        // The two items of the property are the state and the icon window, for which 0 means none.
        long value[2] = {state, 0};
        XChangeProperty(other_, w, Atom_("WM_STATE"), Atom_("WM_STATE"), 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(value), 2);
    };
    auto manage = [&] {
        while (XPending(other_)) {
            XEvent ev;
            XNextEvent(other_, &ev);
            if (ev.type == MapRequest) {
                // The state is written before the window is mapped, so it is already right when
                // the program sees the map.
                setState(ev.xmaprequest.window, NormalState);
                XMapWindow(other_, ev.xmaprequest.window);
            } else if (ev.type == ConfigureRequest) {
                XWindowChanges c{};
                c.x = ev.xconfigurerequest.x;
                c.y = ev.xconfigurerequest.y;
                c.width = ev.xconfigurerequest.width;
                c.height = ev.xconfigurerequest.height;
                // The mask lets position and size through; requests about stacking and borders are
                // dropped, since their values are not copied into c.
                XConfigureWindow(other_, ev.xconfigurerequest.window,
                                 static_cast<unsigned>(ev.xconfigurerequest.value_mask & (CWX | CWY | CWWidth | CWHeight)), &c);
            } else if (ev.type == ClientMessage && ev.xclient.message_type == Atom_("WM_CHANGE_STATE") &&
                       ev.xclient.data.l[0] == IconicState) {
                // This is how a program asks to be minimized: a message to the root, which the
                // manager carries out by setting the state and unmapping the window.
                setState(ev.xclient.window, IconicState);
                XUnmapWindow(other_, ev.xclient.window);
            }
        }
        XFlush(other_);
    };
    HWND main = Make("managed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    ASSERT_TRUE(PumpUntil([&] {
        manage();
        return Viewable(XOf(main));
    }));
    ::Window w = XOf(main);

    // The user minimizes from the desktop, then restores.
    setState(w, IconicState);
    XUnmapWindow(other_, w);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return IsIconic(main) != FALSE; }));
    setState(w, NormalState);
    XMapWindow(other_, w);
    XFlush(other_);
    ASSERT_TRUE(PumpUntil([&] { return !IsIconic(main); }));

    // The program minimizes and restores.
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([&] {
        manage();
        return !Viewable(w);
    }));
    // The program side knows at once that it is minimized; the wait before was for the manager to
    // take the X window away.
    EXPECT_TRUE(IsIconic(main));
    ShowWindow(main, SW_RESTORE);
    ASSERT_TRUE(PumpUntil([&] {
        manage();
        return Viewable(w);
    }));
    EXPECT_FALSE(IsIconic(main));
}

TEST_F(X11DisplayTest, DesktopSettingsIconsAndCursorPictures)
{
    // An XSETTINGS manager with its double-click time and drag threshold.
    ::Window manager = XCreateSimpleWindow(other_, root_, 0, 0, 1, 1, 0, 0, 0);
    // The settings are found through the owner of a selection whose name ends in the screen
    // number.
    std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(other_));
    XSetSelectionOwner(other_, Atom_(selection.c_str()), manager, CurrentTime);
    auto publish = [&](std::uint32_t doubleClick) {
        // The first byte gives the byte order, 0 for lowest byte first, followed by three bytes of
        // padding; u32 writes its numbers accordingly.
        std::string b("\0\0\0\0", 4);
        auto u32 = [&](std::uint32_t v) {
            // Lowest byte first: 321 becomes 41 01 00 00 in hex.
            for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
        };
        auto setting = [&](const std::string& name, std::uint32_t v) {
            // One integer setting: type 0 and a pad byte, the name's length in two bytes, the name
            // padded to a multiple of 4, a serial number and the value. The 19 letters of the
            // first name get one pad byte; the 20 of the second get none, because of the outer
            // remainder. The high length byte is fixed at 0, so names must stay below 256 bytes.
            b += std::string("\0\0", 2);
            b += static_cast<char>(name.size());
            b += '\0';
            b += name;
            b.append((4 - name.size() % 4) % 4, '\0');
            u32(0);
            u32(v);
        };
        // A serial number and the count of settings that follow; the count must match the calls
        // below.
        u32(1);
        u32(2);
        setting("Net/DoubleClickTime", doubleClick);
        setting("Net/DndDragThreshold", 9);
        XChangeProperty(other_, manager, Atom_("_XSETTINGS_SETTINGS"), Atom_("_XSETTINGS_SETTINGS"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(b.data()), static_cast<int>(b.size()));
        XSync(other_, False);
    };
    publish(321);
    // Copied into a string, because the text setlocale returns may be overwritten by the next
    // call.
    std::string locale = std::setlocale(LC_CTYPE, nullptr);
    // Opened after the settings are published, so that they are already there to be read at the
    // start; the second publish then checks that a later change arrives.
    auto display = X11Display::Open(gServer->Name());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), locale) << "the program's locale is its own";
    // The display opened by SetUp goes away in the next call, so the fixture's pointer must move
    // to the new one.
    x_ = display.get();
    quelvo::win::SetDisplay(std::move(display));
    EXPECT_EQ(GetDoubleClickTime(), 321u);
    EXPECT_EQ(x_->DragThreshold(), 9);
    // The threshold of 9 counts to either side, so the box is twice as wide.
    EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 18) << "a box either side of the point";
    publish(654);
    ASSERT_TRUE(PumpUntil([] { return GetDoubleClickTime() == 654u; })) << "changes are followed";

    // A class icon becomes the window's desktop icon.
    const std::uint32_t pixels[4] = {0xFFFF0000, 0x80008000, 0x00000000, 0xFF0000FF};
    HICON icon = x11test::MakeTestIcon(pixels, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "x11icon";
    wc.hIcon = icon;
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND main = CreateWindowExA(0, "x11icon", "icon", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(WaitViewable(main));
    // Width and height, then the pixels row by row. The colours are not multiplied by their alpha
    // here, unlike in the cursor picture below.
    std::vector<std::uint32_t> want{2, 2, 0xFFFF0000, 0x80008000, 0x00000000, 0xFF0000FF};
    std::vector<std::uint32_t> got;
    for (long v : PropertyLongs(XOf(main), "_NET_WM_ICON")) got.push_back(static_cast<std::uint32_t>(v));
    EXPECT_EQ(got, want);

    // A cursor picture of our own is what the desktop shows over the window.
    POINT p = ScreenPoint(main, 50, 50);
    XTestFakeMotionEvent(other_, DefaultScreen(other_), p.x, p.y, CurrentTime);
    XFlush(other_);
    // Waits until our side has read the move, so that the cursor set next belongs to a pointer
    // that is known to be over the window.
    ASSERT_TRUE(PumpUntil([&] {
        POINT c{};
        GetCursorPos(&c);
        return c.x == p.x && c.y == p.y;
    }));
    SetCursor(icon);
    x_->Flush();
    int fixesEvent = 0, fixesError = 0;
    ASSERT_TRUE(XFixesQueryExtension(other_, &fixesEvent, &fixesError));
    XFixesCursorImage* shown = XFixesGetCursorImage(other_);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 2);
    EXPECT_EQ(shown->height, 2);
    // Premultiplied: half-transparent green shows as 0x80004000.
    EXPECT_EQ(static_cast<std::uint32_t>(shown->pixels[1]), 0x80004000u);
    XFree(shown);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    x_->Flush();
    shown = XFixesGetCursorImage(other_);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->width, 2) << "back to the desktop's arrow";
    XFree(shown);
    // The window goes before its class and the class before the icon, so nothing still in use is
    // taken away.
    DestroyWindow(main);
    UnregisterClassA("x11icon", nullptr);
    DestroyIcon(icon);
    XDestroyWindow(other_, manager);
}

TEST_F(X11DisplayTest, ALostServerClosesTheWindowsInsteadOfEndingTheProcess)
{
    // A server of its own, because the test ends it while the shared one has to live on for the
    // other tests.
    auto server = std::make_unique<x11test::XvfbServer>();
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    auto display = X11Display::Open(server->Name());
    ASSERT_NE(display, nullptr);
    x_ = display.get();
    quelvo::win::SetDisplay(std::move(display));
    HWND main = Make("doomed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100);
    // A window that never had an X window has to be closed as well, although no event could ever
    // name it.
    HWND hidden = Make("hidden", WS_OVERLAPPEDWINDOW, 10, 10, 50, 50);
    Settle();
    ASSERT_NE(XOf(main), 0u);
    server.reset();  // the X server goes away
    // The default handling of WM_CLOSE destroys the windows; the counts below check that each was
    // asked exactly once.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(main) && !IsWindow(hidden); }));
    EXPECT_EQ(Messages(WM_CLOSE, main).size(), 1u);
    EXPECT_EQ(Messages(WM_CLOSE, hidden).size(), 1u);
    // The program may go on without a display.
    HWND later = Make("later", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 100, 100);
    ASSERT_NE(later, nullptr);
    Settle();
    SetCursor(LoadCursorA(nullptr, IDC_IBEAM));
    std::string text;
    // Without a connection the read has to fail by itself instead of waiting for an owner that
    // cannot answer.
    EXPECT_FALSE(quelvo::win::x11::GetClipboardText(text, 100));
    EXPECT_EQ(XOf(later), 0u);
}

TEST_F(X11DisplayTest, ProgramsPickTheDesktopByTheirEnvironment)
{
    const char* old = std::getenv("DISPLAY");
    // Copied, because changing the environment may make the pointer from getenv useless.
    std::string saved = old ? old : "";
    struct Case {
        const char* display;  // null: unset
        bool desktop;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {":999", false}, {gServer->Name().c_str(), true}};
    for (const Case& c : cases) {
        // Each turn starts from the invisible screen, so a desktop found in one turn cannot be
        // mistaken for the result of the next. x_ is cleared because the display it pointed to is
        // gone.
        quelvo::win::SetDisplay(std::make_unique<quelvo::win::HeadlessDisplay>());
        x_ = nullptr;
        if (c.display) setenv("DISPLAY", c.display, 1);
        else unsetenv("DISPLAY");
        // An unset, an empty and an unreachable display name all have to report false and leave
        // the invisible screen in place; only the name of the running server gives a desktop.
        EXPECT_EQ(quelvo::win::x11::UseDesktopDisplay(), c.desktop) << (c.display ? c.display : "unset");
        EXPECT_EQ(quelvo::win::x11::CurrentX11Display() != nullptr, c.desktop);
        EXPECT_EQ(dynamic_cast<quelvo::win::HeadlessDisplay*>(&quelvo::win::Display()) != nullptr, !c.desktop)
            << "without a desktop the invisible screen stays";
    }
    // An unset variable is restored as unset and not as an empty one.
    if (old) setenv("DISPLAY", saved.c_str(), 1);
    else unsetenv("DISPLAY");
}

}  // namespace

TEST_F(X11DisplayTest, ABeepRingsTheServersBell)
{
    // Major and minor go in as the version the program was built with and come back as the
    // server's, so they need these starting values.
    int opcode = 0, xkbEvent = 0, xkbError = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(other_, &opcode, &xkbEvent, &xkbError, &major, &minor));
    ASSERT_TRUE(XkbSelectEvents(other_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask));
    // The selection has to be in force before the bell rings, or the event would be missed.
    XSync(other_, False);
    // The loop below does not pump our messages, so the request has to leave our connection within
    // this call.
    MessageBeep(0);
    auto rang = [&] {
        // Waits up to 200 times 10 ms, about 2 seconds, before it gives up.
        for (int i = 0; i < 200; ++i) {
            while (XPending(other_)) {
                XEvent ev;
                XNextEvent(other_, &ev);
                // All events of the keyboard extension share one event number; the second type
                // field tells a bell from the others.
                if (ev.type == xkbEvent && reinterpret_cast<XkbAnyEvent&>(ev).xkb_type == XkbBellNotify) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    EXPECT_TRUE(rang());
}
