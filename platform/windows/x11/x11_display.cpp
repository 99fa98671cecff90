// The X11 display: X windows for our top-level windows, presenting, input,
// activation and window-manager requests.
#include "platform/windows/x11/x11_impl.h"

#include <X11/XKBlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/windows/app_icons.h"
#include "platform/windows/loop.h"
#include "platform/windows/wm_state.h"
#include "platform/windows/x11/dropfiles.h"
#include "platform/windows/x11/layered.h"
#include "platform/windows/x11/x11_icons.h"
#include "platform/windows/x11/x11_scale.h"
#include "platform/windows/x11/x11_settings.h"

namespace quelvo::win::x11 {

namespace {

// KeepErrors stores the code here and CreateShmImage reads it: zero it, send the request, XSync,
// then look. X errors arrive later than the call that caused them, so without the sync the check
// would come too early.
int gLastXError = 0;

// The default handler ends the process; a window of another client that
// vanished mid-request is no reason for that.
int KeepErrors(::Display*, XErrorEvent* e)
{
    // Keeps the most recent code alone; whoever wants to test for one must have cleared it first.
    // Xlib ignores the return value.
    gLastXError = e->error_code;
    return 0;
}

// Xlib would end the process; we close our windows instead, so that the
// program ends through its own code (as on SIGHUP). The global handler only
// returns, which lets each connection's exit handler decide: ours closes,
// other connections keep Xlib's ending.
int QuietIoError(::Display*) { return 0; }
// The pointer is the Impl that Open registered with the connection; it stays valid because moving
// the unique_ptr leaves the object itself in place.
void OnIoError(::Display*, void* impl) { static_cast<X11Display::Impl*>(impl)->ConnectionLost(); }

BOOL PostClose(HWND hwnd, LPARAM)
{
    // Posted rather than sent, since ConnectionLost enumerates from inside Xlib's error path: the
    // window procedures run later, from the message loop. TRUE keeps the enumeration going to the
    // next window.
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    return TRUE;
}

// Milliseconds from the steady clock, so that timeouts and the present interval don't jump when
// the wall clock is set. Good for differences, not as a date.
std::uint64_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}


// Present writes its pixels as 0xAARRGGBB words with no conversion per visual, so red, green and
// blue must sit at exactly these masks. A null visual counts as unsuitable.
bool IsTrueColour888(const Visual* v)
{
    return v && v->c_class == TrueColor && v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF;
}

// The display whose X windows follow destroyed windows (one per process).
X11Display::Impl* gHookOwner = nullptr;

// Sees messages sent on this thread before their window procedure does. WM_NCDESTROY is the last
// message a window gets, so its X window goes here, while the handle still names it. The call is
// passed on whatever happened.
LRESULT WatchSent(int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK self = gHookOwner ? gHookOwner->callHook : nullptr;
    if (code == HC_ACTION && gHookOwner) {
        const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (cwp && cwp->message == WM_NCDESTROY) gHookOwner->Forget(cwp->hwnd);
        // Told before or after the change: the grab is checked once idle.
        if (cwp && cwp->message == WM_CAPTURECHANGED) gHookOwner->Wake();
    }
    return CallNextHookEx(self, code, wParam, lParam);
}

// Runs for messages taken from the queue, which is often; CaptureMayHaveChanged returns at once
// when the capture is still the one it saw last.
LRESULT WatchRetrieved(int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK self = gHookOwner ? gHookOwner->getMessageHook : nullptr;
    if (code == HC_ACTION && gHookOwner) gHookOwner->CaptureMayHaveChanged();
    return CallNextHookEx(self, code, wParam, lParam);
}

// The longest side, in our pixels, that SyncWindow gives an X window's geometry before scaling.
constexpr LONG kMaxSide = 16384;

// A dialog box, owned or not: the dialog class, or the dialog frame styles
// (DS_MODALFRAME is the controls layer's name for 0x80).
bool IsDialog(const TopWindow& t)
{
    constexpr DWORD kModalFrame = 0x80;
    // Room for "#32770" and its terminator; a longer class name is cut to 15 characters and so
    // cannot compare equal by accident.
    char cls[16] = {};
    GetClassNameA(t.hwnd, cls, sizeof cls);
    return std::strcmp(cls, "#32770") == 0 || (t.style & kModalFrame) || (t.exStyle & WS_EX_DLGMODALFRAME);
}

// The events every X window of ours asks for. CreateXWindow selects them again together with the
// input method's own, because XSelectInput replaces a mask instead of adding to it.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | PropertyChangeMask;

}  // namespace

// ---- images -------------------------------------------------------------

void PresentImage::Release(::Display* dpy, bool serverGone)
{
    if (!image) return;
    if (usesShm) {
        if (!serverGone) {
            XShmDetach(dpy, &shm);
            // Waits until the server has worked through earlier puts and the detach before our
            // side lets go of the segment.
            XSync(dpy, False);
        }
        shmdt(shm.shmaddr);
    }
    image->data = nullptr;  // the pixels are not Xlib's to free
    XDestroyImage(image);
    image = nullptr;
    usesShm = false;
    // 0 means no put is outstanding, so Present does not wait on the serial of an image that no
    // longer exists.
    putSerial = 0;
    plain.clear();
    shm = XShmSegmentInfo{};
}

namespace {

// A shared-memory image, or null when the server cannot attach it (a
// remote display); errors are checked synchronously once.
XImage* CreateShmImage(::Display* dpy, Visual* visual, int depth, int w, int h, XShmSegmentInfo& shm)
{
    // Makes the header alone, with no pixels yet. The segment's size comes from its
    // bytes_per_line, since Xlib may pad rows beyond four bytes a pixel.
    XImage* img = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                                  static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!img) return nullptr;
    shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(h), IPC_CREAT | 0600);
    if (shm.shmid < 0) {
        XDestroyImage(img);
        return nullptr;
    }
    shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    // shmat reports failure as -1, not null. The data pointer is cleared before XDestroyImage,
    // which must not see that value as memory to free.
    if (shm.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(shm.shmid, IPC_RMID, nullptr);
        img->data = nullptr;
        XDestroyImage(img);
        return nullptr;
    }
    shm.readOnly = False;
    // A refused attach comes back as an X error, not as a return value: clear the code, attach,
    // then let XSync bring in the error before it is tested below.
    gLastXError = 0;
    XShmAttach(dpy, &shm);
    XSync(dpy, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (gLastXError) {
        shmdt(shm.shmaddr);
        img->data = nullptr;
        XDestroyImage(img);
        return nullptr;
    }
    return img;
}

}  // namespace

// ---- the connection -------------------------------------------------------

Atom X11Display::Impl::A(const char* name)
{
    auto it = atoms.find(name);
    if (it != atoms.end()) return it->second;
    Atom a = XInternAtom(dpy, name, False);
    atoms.emplace(name, a);
    return a;
}

// Null for a window that is not ours or whose X window has been destroyed; events can still arrive
// for the latter.
TopWindow* X11Display::Impl::ByXid(::Window xid)
{
    auto it = byXid.find(xid);
    return it == byXid.end() ? nullptr : it->second;
}

X11Display::X11Display(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Connects and sets up the whole display, or returns null with the reason in error, if one was
// given. The order matters: the desktop settings are read before the scale that uses them, and the
// loop sources and hooks come last, when the Impl they point to is ready.
std::unique_ptr<X11Display> X11Display::Open(const std::string& name, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::unique_ptr<X11Display> {
        if (error) *error = why;
        return nullptr;
    };
    const char* env = std::getenv("DISPLAY");
    // A name passed in wins over DISPLAY; an unset and an empty variable are treated alike.
    std::string shown = !name.empty() ? name : (env ? env : "");
    if (shown.empty()) return fail("no X display named (DISPLAY is not set)");
    ::Display* dpy = XOpenDisplay(shown.c_str());
    if (!dpy) return fail("cannot open X display \"" + shown + "\"");
    // One handler for the whole process, not for this connection; CreateShmImage relies on it
    // being in place.
    XSetErrorHandler(&KeepErrors);
    auto impl = std::make_unique<Impl>();
    Impl& m = *impl;
    m.dpy = dpy;
    m.screen = DefaultScreen(dpy);
    m.root = RootWindow(dpy, m.screen);
    m.visual = DefaultVisual(dpy, m.screen);
    m.depth = DefaultDepth(dpy, m.screen);
    if (!IsTrueColour888(m.visual) || (m.depth != 24 && m.depth != 32)) {
        XCloseDisplay(dpy);
        return fail("X display \"" + shown + "\" has no 24-bit true-colour visual");
    }
    XVisualInfo vi{};
    // Needed for translucent popups. Without such a visual argbVisual stays unset, and
    // CreateXWindow falls back on the window opacity property.
    if (XMatchVisualInfo(dpy, m.screen, 32, TrueColor, &vi) && IsTrueColour888(vi.visual)) m.argbVisual = vi.visual;
    // Says that the extension exists, not that attaching works: a remote server may offer it and
    // still refuse. EnsureImage clears the flag on the first failure.
    m.shmAvailable = XShmQueryExtension(dpy) == True;
    // A 1x1 window outside the screen that is not mapped here; it belongs to the connection rather
    // than to one of our top-level windows, and the destructor destroys it.
    m.utility = XCreateSimpleWindow(dpy, m.root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(dpy, m.utility, PropertyChangeMask);
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(dpy, True, &detectable);  // repeats without fake releases
    {
        // The input method works in the user's character locale (composing,
        // input-method servers); the program's own locale is left as it was.
        std::string saved = std::setlocale(LC_CTYPE, nullptr) ? std::setlocale(LC_CTYPE, nullptr) : "C";
        std::setlocale(LC_CTYPE, "");
        // If Xlib cannot work in the user's locale, a plain UTF-8 one is tried; if that fails too,
        // no input method is opened and windows go without an input context.
        if (!XSupportsLocale()) std::setlocale(LC_CTYPE, "C.UTF-8");
        XSetLocaleModifiers("");
        if (XSupportsLocale()) m.im = XOpenIM(dpy, nullptr, nullptr, nullptr);
        std::setlocale(LC_CTYPE, saved.c_str());
    }

    // A window manager that follows the desktop conventions announces itself.
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, m.root, m.A("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type, &format, &n,
                           &after, &data) == Success &&
        data) {
        // The property holds one window when a conforming manager runs. RequestActivation then
        // asks the manager; otherwise it sets the focus itself.
        m.wmPresent = n == 1;
        XFree(data);
    }

    m.ReadDesktopSettings();
    const char* resources = XResourceManagerString(dpy);
    // Must follow ReadDesktopSettings, which fills xsettingsScale (0 when the desktop gives no
    // usable factor).
    m.scale = ChooseScale(ScaleSourcesFromEnvironment(m.xsettingsScale, resources ? resources : ""));
    // Off-screen bitmaps copied to our windows are drawn at the same resolution.
    gfx::SetOffscreenQuarters(static_cast<int>(std::lround(m.scale * 4)));
    XSetIOErrorHandler(&QuietIoError);
    XSetIOErrorExitHandler(dpy, &OnIoError, impl.get());

    // Non-blocking, so that a read with nothing to fetch fails with EAGAIN instead of stalling the
    // loop.
    m.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Impl* self = impl.get();
    // Besides the socket, the loop gets a test for events that Xlib has already read into its own
    // queue: the socket no longer shows those as readable. It is false during a dispatch, when
    // DispatchPending would return at once and the events would stay queued.
    m.xSource = AddLoopSource(
        ConnectionNumber(dpy),
        [self] {
            self->DispatchPending();
            self->Wake();
        },
        [self] { return !self->lost && !self->inDispatch && XQLength(self->dpy) > 0; });
    m.wakeSource = AddLoopSource(m.wakeFd, [self] { self->OnWake(); });
    gHookOwner = self;
    // Both hooks are for this thread, so they follow the windows that live on the thread which
    // opened the display.
    m.callHook = SetWindowsHookExA(WH_CALLWNDPROC, &WatchSent, nullptr, GetCurrentThreadId());
    m.getMessageHook = SetWindowsHookExA(WH_GETMESSAGE, &WatchRetrieved, nullptr, GetCurrentThreadId());
    return std::unique_ptr<X11Display>(new X11Display(std::move(impl)));
}

// Loop sources and hooks go first, so that nothing calls into an Impl being taken apart. Windows
// go before the input method, as their input contexts belong to it, and the connection closes
// after what depends on it.
X11Display::~X11Display()
{
    Impl& m = *impl_;
    // Back to four quarters, which is a scale of 1.
    gfx::SetOffscreenQuarters(4);
    RemoveLoopSource(m.xSource);
    RemoveLoopSource(m.wakeSource);
    UnhookWindowsHookEx(m.callHook);
    UnhookWindowsHookEx(m.getMessageHook);
    // A display opened later may have taken the hooks over; its pointer is left alone.
    if (gHookOwner == &m) gHookOwner = nullptr;
    for (auto& [h, t] : m.windows) m.DestroyXWindow(*t);
    m.windows.clear();
    if (m.im) XCloseIM(m.im);
    // After a lost connection there is no server to free these for; it drops a client's resources
    // itself.
    if (!m.lost) {
        for (auto& [id, c] : m.cursorCache) XFreeCursor(m.dpy, c);
        if (m.customCursor) XFreeCursor(m.dpy, m.customCursor);
        if (m.invisibleCursor) XFreeCursor(m.dpy, m.invisibleCursor);
        XDestroyWindow(m.dpy, m.utility);
    }
    XCloseDisplay(m.dpy);
    if (m.wakeFd >= 0) close(m.wakeFd);
}

// The rectangle starts at 0,0, so after conversion its right and bottom are the width and height
// in our pixels.
SIZE X11Display::ScreenSize() const
{
    const RECT device{0, 0, DisplayWidth(impl_->dpy, impl_->screen), DisplayHeight(impl_->dpy, impl_->screen)};
    const RECT ours = impl_->FromDevice(device);
    return SIZE{ours.right, ours.bottom};
}

double X11Display::Scale() const { return impl_->scale; }

int X11Display::DeviceQuarters() const { return static_cast<int>(std::lround(impl_->scale * 4)); }

POINT X11Display::FromDesktopPixels(POINT pt) const { return impl_->FromDevice(pt.x, pt.y); }

// The area the desktop leaves free of panels, in our pixels. It is the whole screen when the
// connection is lost, the property is missing or malformed, or the rectangle in it is empty.
RECT X11Display::WorkArea() const
{
    Impl& m = *impl_;
    SIZE s = ScreenSize();
    RECT area{0, 0, s.cx, s.cy};
    if (m.lost) return area;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m.dpy, m.root, m.A("_NET_WORKAREA"), 0, 4, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) == Success &&
        data) {
        if (format == 32 && n >= 4) {
            const long* v = reinterpret_cast<const long*>(data);  // format 32 arrives as longs
            // The property gives x, y, width, height, with one set of four per desktop; the first
            // is taken. For example 0, 30, 1920, 1050 becomes the rectangle 0, 30 to 1920, 1080.
            RECT r{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                   static_cast<LONG>(v[1] + v[3])};
            if (Width(r) > 0 && Height(r) > 0) area = m.FromDevice(r);
        }
        XFree(data);
    }
    return area;
}

std::vector<RECT> X11Display::Monitors() const
{
    Impl& m = *impl_;
    std::vector<RECT> out;
    int events = 0, errors = 0;
    if (!m.lost && XRRQueryExtension(m.dpy, &events, &errors)) {
        int count = 0;
        if (XRRMonitorInfo* mons = XRRGetMonitors(m.dpy, m.root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                RECT r = m.FromDevice(RECT{mons[i].x, mons[i].y, mons[i].x + mons[i].width, mons[i].y + mons[i].height});
                if (mons[i].primary) out.insert(out.begin(), r);  // the layer takes the first as primary
                else out.push_back(r);
            }
            XRRFreeMonitors(mons);
        }
    }
    // Without the extension or a monitor from it, the screen counts as one monitor, so callers get
    // at least one rectangle.
    if (out.empty()) {
        SIZE s = ScreenSize();
        out.push_back(RECT{0, 0, s.cx, s.cy});
    }
    return out;
}

// 0 when the window has no X window, for instance because it has not been visible yet.
unsigned long X11Display::XWindowOf(HWND hwnd) const
{
    auto it = impl_->windows.find(hwnd);
    return it == impl_->windows.end() ? 0 : it->second->xid;
}

// Events come first, so that what their handlers mark dirty is presented in the same pass.
void X11Display::Dispatch()
{
    if (impl_->lost) return;
    impl_->DispatchPending();
    impl_->PresentDirty();
}

// Like Dispatch, but returns after the server has carried out what we sent.
void X11Display::Flush()
{
    if (impl_->lost) return;
    impl_->DispatchPending();
    impl_->PresentDirty();
    XSync(impl_->dpy, False);
    // XSync may have read events into Xlib's queue, where the socket no longer announces them; the
    // wake gets them handled.
    if (XQLength(impl_->dpy) > 0) impl_->Wake();
}

// Brings the X window in line with ours. SyncWindow calls into window code, which may change
// windows and come back here: such calls are noted, without duplicates, and worked off by the
// outermost call, so that syncs don't nest.
void X11Display::WindowChanged(HWND hwnd)
{
    Impl& m = *impl_;
    if (m.lost) return;
    if (m.inWindowChanged) {
        if (std::find(m.changedDuringSync.begin(), m.changedDuringSync.end(), hwnd) == m.changedDuringSync.end())
            m.changedDuringSync.push_back(hwnd);
        m.Wake();
        return;
    }
    m.inWindowChanged = true;
    m.SyncWindow(hwnd);
    // A procedure that changes windows each time it is asked could keep this
    // going: what is left after a few rounds waits for the next change.
    for (int round = 0; round < 8 && !m.changedDuringSync.empty() && !m.lost; ++round)
        for (HWND changed : std::exchange(m.changedDuringSync, {})) m.SyncWindow(changed);
    m.inWindowChanged = false;
    m.Wake();
}

void X11Display::CursorChanged(HCURSOR cursor)
{
    Impl& m = *impl_;
    if (impl_->lost) return;
    // 0 for a handle that is not a standard cursor; that is the case CustomCursor takes below.
    WORD id = StandardCursorId(cursor);
    unsigned shape = XC_left_ptr;
    switch (id) {
    case IDC_IBEAM_ID: shape = XC_xterm; break;
    case IDC_WAIT_ID: shape = XC_watch; break;
    case IDC_APPSTARTING_ID: shape = XC_watch; break;
    case IDC_CROSS_ID: shape = XC_crosshair; break;
    case IDC_UPARROW_ID: shape = XC_sb_up_arrow; break;
    case IDC_SIZENWSE_ID: shape = XC_bottom_right_corner; break;
    case IDC_SIZENESW_ID: shape = XC_bottom_left_corner; break;
    case IDC_SIZEWE_ID: shape = XC_sb_h_double_arrow; break;
    case IDC_SIZENS_ID: shape = XC_sb_v_double_arrow; break;
    case IDC_SIZEALL_ID: shape = XC_fleur; break;
    case IDC_NO_ID: shape = XC_X_cursor; break;
    case IDC_HAND_ID: shape = XC_hand2; break;
    case IDC_HELP_ID: shape = XC_question_arrow; break;
    default: break;  // the arrow, and cursor images of our own for now
    }
    Cursor c = 0;
    if (!id) c = m.CustomCursor(cursor);  // our own picture, or none to hide it
    // Reached for standard cursors and for pictures that could not be made; in the latter case
    // shape is still the arrow. Font cursors are cached by shape and kept until the display
    // closes.
    if (!c) {
        auto key = static_cast<int>(shape);
        auto it = m.cursorCache.find(key);
        c = it != m.cursorCache.end() ? it->second : m.cursorCache[key] = XCreateFontCursor(m.dpy, shape);
    }
    if (c == m.cursor) return;
    m.cursor = c;
    // While the pointer is hidden the choice is just remembered; PointerVisible puts it on the
    // windows later.
    if (!m.pointerHidden) m.ShowCursorOnWindows(c);
}

void X11Display::Impl::ShowCursorOnWindows(Cursor c)
{
    for (auto& [h, t] : windows)
        if (t->xid) XDefineCursor(dpy, t->xid, c);
    XFlush(dpy);
}

// The cursor windows should have right now. The invisible one is made on first need and kept; if
// that fails the normal cursor is used, so the pointer stays visible rather than undefined.
Cursor X11Display::Impl::ShownCursor()
{
    if (!pointerHidden) return cursor;
    if (!invisibleCursor) {
        // A 1x1 cursor with an empty mask.
        char bit = 0;
        Pixmap empty = XCreateBitmapFromData(dpy, root, &bit, 1, 1);
        if (!empty) return cursor;
        XColor black{};
        invisibleCursor = XCreatePixmapCursor(dpy, empty, empty, &black, &black, 0, 0);
        XFreePixmap(dpy, empty);
    }
    return invisibleCursor ? invisibleCursor : cursor;
}

void X11Display::PointerMoved(POINT pt)
{
    Impl& m = *impl_;
    if (m.lost) return;
    // Warping takes root coordinates in device pixels, and we hold scaled ones.
    const POINT device = m.ToDevice(pt);
    XWarpPointer(m.dpy, None, m.root, 0, 0, 0, 0, device.x, device.y);
    XFlush(m.dpy);
}

bool X11Display::PointerPosition(POINT& out) const
{
    Impl& m = *impl_;
    if (m.lost) return false;
    // The position from the last events answers without a round trip while the pointer is in one
    // of our windows. Elsewhere no motion reaches us, so the server is asked.
    if (m.pointerIn && m.pointerKnown) {
        out = m.FromDevice(m.pointer.x, m.pointer.y);
        return true;
    }
    ::Window rootReturn = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // False when the pointer is on another screen of the display.
    if (!XQueryPointer(m.dpy, m.root, &rootReturn, &child, &x, &y, &wx, &wy, &mask)) return false;
    out = m.FromDevice(x, y);
    return true;
}

void X11Display::Beep()
{
    Impl& m = *impl_;
    if (m.lost) return;
    XBell(m.dpy, 0);
    XFlush(m.dpy);
}

void X11Display::PointerVisible(bool visible)
{
    Impl& m = *impl_;
    // The server is told of changes alone; a repeated call with the same state costs nothing.
    if (m.lost || m.pointerHidden == !visible) return;
    m.pointerHidden = !visible;
    m.ShowCursorOnWindows(m.ShownCursor());
}

// Builds an X cursor from a cursor handle, or a transparent one for null. Returns 0 when there is
// no picture or Xcursor fails; CursorChanged then shows the arrow. The result is owned by
// customCursor and lives until the next one replaces it.
Cursor X11Display::Impl::CustomCursor(HCURSOR handle)
{
    // Made anew each time: a handle may be destroyed and its value reused.
    ArgbImage image;
    if (handle) {
        image = IconImage(handle);
        if (image.Empty()) return 0;  // not a picture we can read: the arrow
    } else {
        image.width = image.height = 1;  // no cursor: an invisible one
        image.pixels.assign(1, 0);
    }
    // Shown at the desktop's scale, as our windows are: each pixel a block.
    const int width = std::max<LONG>(1, ToDevice(image.width)), height = std::max<LONG>(1, ToDevice(image.height));
    XcursorImage* xi = XcursorImageCreate(width, height);
    if (!xi) return 0;
    // The hotspot is scaled along with the picture and held inside it: X refuses a cursor whose
    // hotspot lies outside.
    xi->xhot = static_cast<XcursorDim>(std::clamp<LONG>(ToDevice(image.hotspot.x), 0, width - 1));
    xi->yhot = static_cast<XcursorDim>(std::clamp<LONG>(ToDevice(image.hotspot.y), 0, height - 1));
    for (int i = 0; i < width * height; ++i) {
        // Finds the source pixel of a device pixel: at scale 1.5, column 47 reads 47 / 1.5 = 31.
        // The limit keeps a size that was rounded up from reading past the last column.
        const int sx = std::min(image.width - 1, static_cast<int>((i % width) / scale));
        const int sy = std::min(image.height - 1, static_cast<int>((i / width) / scale));
        std::uint32_t p = image.pixels[static_cast<std::size_t>(sy * image.width + sx)], a = p >> 24;
        // Xcursor takes premultiplied pixels.
        xi->pixels[i] = (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) | ((((p >> 8) & 0xFF) * a / 255) << 8) |
                        ((p & 0xFF) * a / 255);
    }
    Cursor c = XcursorImageLoadCursor(dpy, xi);
    XcursorImageDestroy(xi);
    // Returns before the old cursor is freed, so a failure leaves customCursor valid.
    if (!c) return 0;
    // The server keeps a freed cursor while windows still show it.
    if (customCursor) XFreeCursor(dpy, customCursor);
    customCursor = c;
    return c;
}

// Takes over the settings the desktop publishes through the XSETTINGS owner of this screen. With
// no owner or an unreadable property, the values from the last reading stay.
void X11Display::Impl::ReadDesktopSettings()
{
    std::string name = "_XSETTINGS_S" + std::to_string(screen);
    ::Window owner = XGetSelectionOwner(dpy, A(name.c_str()));
    // A new owner is watched for changed settings and for its own end; an owner we already know
    // has the mask set.
    if (owner != settingsOwner && owner) XSelectInput(dpy, owner, PropertyChangeMask | StructureNotifyMask);
    settingsOwner = owner;
    if (!owner) return;
    std::string bytes;
    Atom type = 0;
    int format = 0;
    if (!GetProperty(owner, A("_XSETTINGS_SETTINGS"), false, bytes, type, format) || format != 8) return;
    auto values = ParseXSettingsIntegers(bytes);
    // A missing value and one out of range both give 0, which stands for no setting. A
    // double-click time of 20 is dropped, for instance, and the current time stays in force.
    auto take = [&](const char* key, int lo, int hi) {
        auto it = values.find(key);
        return it != values.end() && it->second >= lo && it->second <= hi ? it->second : 0;
    };
    if (int ms = take("Net/DoubleClickTime", 50, 5000)) SetDoubleClickTime(static_cast<UINT>(ms));
    dragThreshold = take("Net/DndDragThreshold", 1, 200);
    doubleClickDistance = take("Net/DoubleClickDistance", 1, 200);
    xsettingsScale = take("Gdk/WindowScalingFactor", 1, 4);
}

int X11Display::DragThreshold() const { return impl_->dragThreshold; }
int X11Display::DoubleClickDistance() const { return impl_->doubleClickDistance; }

// ---- waking the loop ---------------------------------------------------------

void X11Display::Impl::Wake()
{
    if (wakeArmed || wakeFd < 0) return;
    std::uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) == sizeof one) wakeArmed = true;
}

void X11Display::Impl::OnWake()
{
    if (lost) {
        // Just empties the counter, so that the source stops firing; there is no server left to
        // talk to.
        std::uint64_t count = 0;
        if (read(wakeFd, &count, sizeof count) >= 0) wakeArmed = false;
        return;
    }
    DispatchPending();
    // Let pending paints finish first, so that one present shows them all;
    // a window that never validates is still shown now and then.
    if ((GetQueueStatus(QS_PAINT) & QS_PAINT) && SteadyMs() - lastPresentMs < 50) return;
    std::uint64_t count = 0;
    // EAGAIN means that the counter is already empty, which is as good as having read it.
    if (read(wakeFd, &count, sizeof count) < 0 && errno != EAGAIN) return;
    // Disarmed before presenting, so that a Wake from the calls below writes to the counter again
    // instead of being swallowed.
    wakeArmed = false;
    PresentDirty();
    UpdateGrab();
    if (XQLength(dpy) > 0) Wake();  // events Xlib read while we talked to the server
}

// Handles events until Xlib has no more. A handler may run window code that ends up here again;
// the flag makes the inner call return, so that the outer loop stays the one taking events in
// order.
void X11Display::Impl::DispatchPending()
{
    if (inDispatch || lost) return;
    inDispatch = true;
    while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        // The input method sees events first and keeps those it uses for composing; handling them
        // as well would type a key twice.
        if (XFilterEvent(&ev, None)) continue;
        HandleEvent(ev);
    }
    // Left until the queue is empty, so that the check sees the state after the last event of the
    // batch, not one in between.
    if (focusCheckPending) CheckFocus();
    UpdateGrab();
    inDispatch = false;
}

// Waits for an event that match accepts and hands it to the caller unhandled; others are handled
// as usual meanwhile. Returns false after timeoutMs. A negative time counts as 0, which still goes
// through what is pending once.
bool WaitForEvent(X11Display::Impl& m, int timeoutMs, const std::function<bool(const XEvent&)>& match, XEvent& out)
{
    std::uint64_t end = SteadyMs() + static_cast<std::uint64_t>(std::max(0, timeoutMs));
    XFlush(m.dpy);
    for (;;) {
        while (XPending(m.dpy) > 0) {
            XNextEvent(m.dpy, &out);
            if (match(out)) return true;
            if (XFilterEvent(&out, None)) continue;
            m.HandleEvent(out);
        }
        std::uint64_t now = SteadyMs();
        if (now >= end) return false;
        // Xlib's queue was just emptied, so waiting on the socket misses nothing. Slices are 100
        // ms at most: a timeout of 250 polls for 100, 100 and 50 if nothing arrives.
        pollfd p{ConnectionNumber(m.dpy), POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<std::uint64_t>(end - now, 100)));
    }
}

// ---- windows ---------------------------------------------------------------

void X11Display::Impl::SweepDead()
{
    for (auto it = windows.begin(); it != windows.end();) {
        if (IsWindow(it->first)) {
            ++it;
            continue;
        }
        // A handle's value can come back for a new window, which must not pass for one whose
        // activation was already requested.
        if (requestedActive == it->first) requestedActive = nullptr;
        DestroyXWindow(*it->second);
        it = windows.erase(it);
    }
}

// Called from the WM_NCDESTROY hook. The flush takes the window off the screen now, without
// waiting for the loop to send something else.
void X11Display::Impl::Forget(HWND hwnd)
{
    auto it = windows.find(hwnd);
    if (it == windows.end()) return;
    if (requestedActive == hwnd) requestedActive = nullptr;
    DestroyXWindow(*it->second);
    windows.erase(it);
    if (!lost) XFlush(dpy);
}

// Makes the X window match the current state of ours: creates, moves, shapes, maps or unmaps it
// and refreshes its properties. It compares with what TopWindow remembers and sends the
// differences, so it can be called after any change. Children with a parent are ignored, since
// they are drawn within their top-level window.
void X11Display::Impl::SyncWindow(HWND hwnd)
{
    SweepDead();
    if (!IsWindow(hwnd)) return;
    auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    auto ex = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
    // A child without a parent (a drop-down that leaves the focus with its
    // owner) is shown on its own, like a captionless popup.
    const bool child = (style & WS_CHILD) != 0;
    if (child && GetParent(hwnd)) return;
    bool visible = (style & WS_VISIBLE) != 0;
    auto it = windows.find(hwnd);
    if (!visible && it == windows.end()) return;  // hidden windows are never created on the server
    if (!TopLevelSurface(hwnd)) return;           // message-only windows stay ours
    if (it == windows.end()) {
        auto t = std::make_unique<TopWindow>();
        t->hwnd = hwnd;
        it = windows.emplace(hwnd, std::move(t)).first;
    }
    TopWindow& t = *it->second;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; testing for either alone would take a
    // bordered popup for a captioned window.
    bool framed = !child && (style & WS_CAPTION) == WS_CAPTION;
    // Captionless popups bypass the window manager, which would otherwise place them and give them
    // a frame.
    bool overrideRedirect = child || (!framed && (style & WS_POPUP));
    BYTE alpha = WindowAlpha(hwnd);
    bool argb = overrideRedirect && alpha < 255 && argbVisual;
    // The visual is fixed when an X window is created, and the window manager treats managed and
    // unmanaged windows differently from the moment they are mapped. So a popup going from alpha
    // 255 to 200, where an ARGB visual exists, gets a new X window.
    if (t.xid && (t.framed != framed || t.overrideRedirect != overrideRedirect || t.argb != argb)) DestroyXWindow(t);
    t.framed = framed;
    t.overrideRedirect = overrideRedirect;
    t.argb = argb;
    t.alpha = alpha;

    RECT wr{};
    GetWindowRect(hwnd, &wr);
    // The part the desktop's frame replaces. Scroll bars are left out of the style, so their space
    // is not cut off and stays inside the X window.
    RECT ins = framed ? detail::NonClientInsets(style & ~(WS_VSCROLL | WS_HSCROLL), ex, false) : RECT{0, 0, 0, 0};
    // For example, a window from 100,100 to 500,400 with insets 4, 23, 4, 4 gives an X window from
    // 104,123 to 496,396, which is 392 by 273.
    RECT want{wr.left + ins.left, wr.top + ins.top, wr.right - ins.right, wr.bottom - ins.bottom};
    // The protocol's coordinates are 16-bit; a larger window shows its
    // first 16384 pixels each way (as far as our surfaces go anyway).
    want.left = std::clamp<LONG>(want.left, -32768, 32767);
    want.top = std::clamp<LONG>(want.top, -32768, 32767);
    // Measured from the clamped left edge, so the size survives a moved corner. The lower limit of
    // 1 matters too: X refuses windows of zero width or height.
    want.right = want.left + std::clamp<LONG>(want.right - want.left, 1, kMaxSide);
    want.bottom = want.top + std::clamp<LONG>(want.bottom - want.top, 1, kMaxSide);
    t.insets = ins;
    t.style = style;
    t.exStyle = ex;
    bool created = false;
    if (!t.xid) {
        t.geometry = want;
        CreateXWindow(t);
        created = true;
    } else if (!SameRect(want, t.geometry)) {
        t.geometry = want;
        // Hints go first: a fixed-size window has its old size as both minimum and maximum, and
        // the window manager could hold the resize to that.
        if (!t.overrideRedirect) SetSizeHints(t);
        const RECT device = ToDevice(want);
        XMoveResizeWindow(dpy, t.xid, device.left, device.top, static_cast<unsigned>(Width(device)),
                          static_cast<unsigned>(Height(device)));
    }
    // Before mapping, because the window manager reads these when the window is mapped.
    SetProperties(t, created);
    SyncShape(t);
    if (visible && !t.mapped) {
        t.mapped = true;
        if (lastEventTime != CurrentTime && !t.overrideRedirect) {
            // Shown in answer to the user's last input: the desktop may focus it.
            long time = static_cast<long>(lastEventTime);
            XChangeProperty(dpy, t.xid, A("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&time), 1);
        }
        // The serial the map request is about to get. Events carry the serial of the last request
        // the server had processed, so one that predates this mapping can be told from one that
        // follows it.
        t.mapSerial = NextRequest(dpy);
        XMapRaised(dpy, t.xid);
    } else if (!visible && t.mapped) {
        t.mapped = false;
        // PresentDirty skips the window from here on, without waiting for the server to confirm
        // the unmap.
        t.viewable = false;
        XUnmapWindow(dpy, t.xid);
        t.image.Release(dpy);  // a hidden window needs no pixels on the way
        // Lets activation be requested again when the window is next shown.
        if (requestedActive == hwnd) requestedActive = nullptr;
    }
    if (visible && framed) SyncIconic(t, (style & WS_MINIMIZE) != 0);
    // Popups place themselves: the highest of our popups is on top of the desktop.
    if (visible && overrideRedirect && !created && IsTopPopup(hwnd)) XRaiseWindow(dpy, t.xid);
    t.dirty = true;
    // Has no effect until the window is viewable, so a first showing asks for nothing here yet.
    if (visible && framed && GetActiveWindow() == hwnd) RequestActivation(t);
    UpdateGrab();
}

// Walks up our Z order. Framed windows above don't count, since the window manager stacks those,
// nor do popups that are not mapped.
bool X11Display::Impl::IsTopPopup(HWND hwnd)
{
    for (HWND above = GetWindow(hwnd, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        auto it = windows.find(above);
        if (it != windows.end() && it->second->overrideRedirect && it->second->mapped) return false;
    }
    return true;
}

// Passes minimising, restoring and maximising on to the window manager when our style differs from
// what was last requested. The serials are taken just before the requests, as mapSerial is.
void X11Display::Impl::SyncIconic(TopWindow& t, bool minimized)
{
    if (minimized && !t.iconic && t.mapped) {
        t.iconic = true;
        t.iconifySerial = NextRequest(dpy);
        XIconifyWindow(dpy, t.xid, screen);
    } else if (!minimized && t.iconic) {
        t.iconic = false;
        t.mapSerial = NextRequest(dpy);
        XMapWindow(dpy, t.xid);  // mapping again restores an iconified window
    }
    bool maximized = (t.style & WS_MAXIMIZE) != 0;
    if (maximized != t.maximized) {
        t.maximized = maximized;
        t.maximizeSerial = NextRequest(dpy);
        // The desktop has no single maximised state; both directions together make one.
        SetNetState(t, "_NET_WM_STATE_MAXIMIZED_VERT", maximized);
        SetNetState(t, "_NET_WM_STATE_MAXIMIZED_HORZ", maximized);
    }
}

// Gives the X window the outline of our window region. The last rectangles sent are kept, so an
// unchanged region costs no request. A region with no rectangles is still a shape, one that shows
// nothing, and differs from having no region.
void X11Display::Impl::SyncShape(TopWindow& t)
{
    detail::Window* w = detail::Find(t.hwnd);
    bool shaped = w && w->shapeRegion;
    std::vector<RECT> rects;
    if (shaped)
        for (RECT r : gfx::RegionRects(w->shapeRegion))  // window coordinates: ours include the frame
            rects.push_back(ToDevice(RECT{r.left - t.insets.left, r.top - t.insets.top, r.right - t.insets.left, r.bottom - t.insets.top}));
    bool same = shaped == t.shaped && rects.size() == t.shape.size() &&
                std::equal(rects.begin(), rects.end(), t.shape.begin(), SameRect);
    if (same) return;
    t.shaped = shaped;
    t.shape = rects;
    if (!shaped) {
        // Combining with no mask removes the shape, and the window is a full rectangle again.
        XShapeCombineMask(dpy, t.xid, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    std::vector<XRectangle> xr;
    for (const RECT& r : rects) {
        // XRectangle has signed 16-bit positions and unsigned 16-bit lengths; a plain cast would
        // wrap larger values round to the other side.
        auto clampPos = [](LONG v) { return static_cast<short>(std::clamp<LONG>(v, -32768, 32767)); };
        auto clampLen = [](LONG v) { return static_cast<unsigned short>(std::clamp<LONG>(v, 0, 65535)); };
        xr.push_back(XRectangle{clampPos(r.left), clampPos(r.top), clampLen(r.right - r.left), clampLen(r.bottom - r.top)});
    }
    XShapeCombineRectangles(dpy, t.xid, ShapeBounding, 0, 0, xr.data(), static_cast<int>(xr.size()), ShapeSet, Unsorted);
}

// Publishes the window's icons to the desktop. The handles are compared, not the pictures, so
// unchanged handles skip the conversion.
void X11Display::Impl::SetIcon(TopWindow& t)
{
    std::vector<HICON> icons = WindowIcons(t.hwnd);
    if (icons == t.icons) return;
    t.icons = icons;
    // Each picture: width, height, then the pixels, each a CARDINAL (a long
    // to Xlib); the desktop picks the size it shows.
    std::vector<long> data;
    for (HICON icon : icons) {
        ArgbImage image = IconImage(icon);
        if (image.Empty()) continue;
        // A 16x16 icon takes 2 + 256 = 258 entries and a 32x32 one 1026; both together make 1284.
        // Unreadable pictures are left out whole, which keeps the sequence parseable.
        data.push_back(image.width);
        data.push_back(image.height);
        data.insert(data.end(), image.pixels.begin(), image.pixels.end());
    }
    if (data.empty()) {
        XDeleteProperty(dpy, t.xid, A("_NET_WM_ICON"));
        return;
    }
    XChangeProperty(dpy, t.xid, A("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

void X11Display::Impl::SetAllowedActions(TopWindow& t)
{
    // The window manager offers what the style has: no maximise or
    // minimise button without WS_MAXIMIZEBOX / WS_MINIMIZEBOX, no sizing
    // without a sizing frame, no close button without a system menu.
    enum : long { kFunctions = 1, kDecorations = 2 };
    enum : long { kFnResize = 2, kFnMove = 4, kFnMinimize = 8, kFnMaximize = 16, kFnClose = 32 };
    enum : long { kDeBorder = 2, kDeResize = 4, kDeTitle = 8, kDeMenu = 16, kDeMinimize = 32, kDeMaximize = 64 };
    // Example: a style with WS_SYSMENU and WS_MINIMIZEBOX gives functions 4 + 8 + 32 = 44 and
    // decorations 2 + 8 + 16 + 32 = 58.
    long functions = kFnMove, decorations = kDeBorder | kDeTitle;
    if (t.style & WS_THICKFRAME) functions |= kFnResize, decorations |= kDeResize;
    if (t.style & WS_MINIMIZEBOX) functions |= kFnMinimize, decorations |= kDeMinimize;
    if (t.style & WS_MAXIMIZEBOX) functions |= kFnMaximize, decorations |= kDeMaximize;
    if (t.style & WS_SYSMENU) functions |= kFnClose, decorations |= kDeMenu;
    // CreateXWindow sets both to -1, which no style produces, so a new X window gets its hints
    // even if the style is the same as before.
    if (functions == t.motif[0] && decorations == t.motif[1]) return;
    t.motif[0] = functions;
    t.motif[1] = decorations;
    long hints[5] = {kFunctions | kDecorations, functions, decorations, 0, 0};
    Atom motif = A("_MOTIF_WM_HINTS");
    XChangeProperty(dpy, t.xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
}

// Creates the X window from the fields SyncWindow has just filled in and sets what stays with it
// for life. It is not mapped here; SetProperties and SyncShape come before that.
void X11Display::Impl::CreateXWindow(TopWindow& t)
{
    XSetWindowAttributes a{};
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask | CWOverrideRedirect;
    a.background_pixmap = None;  // no server-side clearing before we present
    // Must be given when the visual differs from the root's: the default border is copied from the
    // parent and fails with BadMatch at another depth. The same goes for the colormap below.
    a.border_pixel = 0;
    a.event_mask = kEventMask;
    a.override_redirect = t.overrideRedirect ? True : False;
    Visual* v = visual;
    int d = depth;
    if (t.argb) {
        v = argbVisual;
        d = 32;
        t.colormap = XCreateColormap(dpy, root, v, AllocNone);
        a.colormap = t.colormap;
        mask |= CWColormap;
    }
    if (Cursor shown = ShownCursor()) {
        a.cursor = shown;
        mask |= CWCursor;
    }
    const RECT device = ToDevice(t.geometry);
    t.xid = XCreateWindow(dpy, root, device.left, device.top, static_cast<unsigned>(Width(device)),
                          static_cast<unsigned>(Height(device)), 0, d, InputOutput, v, mask, &a);
    // The entry is held by a unique_ptr in windows, so this pointer survives changes to the map;
    // DestroyXWindow removes it.
    byXid[t.xid] = &t;
    t.gc = XCreateGC(dpy, t.xid, 0, nullptr);
    // The entry may have had another X window before. What it remembers describes that one, so it
    // is reset; otherwise later comparisons would find nothing changed and leave the new window
    // without shape, icons or hints.
    t.mapped = t.viewable = false;
    t.title.clear();
    t.transientFor = 0;
    t.modal = t.above = t.dndAware = t.iconic = t.maximized = t.shaped = false;
    t.shape.clear();
    t.icons.clear();
    t.motif[0] = t.motif[1] = -1;

    if (t.exStyle & WS_EX_TRANSPARENT) {
        // Clicks pass through, to whatever lies below.
        XShapeCombineRectangles(dpy, t.xid, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
    // With WM_DELETE_WINDOW a click on the close button arrives as a message; without it the
    // window manager may cut the whole connection. The ping lets it find out whether we still
    // respond.
    Atom protocols[] = {A("WM_DELETE_WINDOW"), A("_NET_WM_PING")};
    XSetWMProtocols(dpy, t.xid, protocols, 2);
    XClassHint cls{};
    std::string resName = program_invocation_short_name ? program_invocation_short_name : "quelvo";
    std::string resClass = "Quelvo";
    cls.res_name = resName.data();
    cls.res_class = resClass.data();
    XSetClassHint(dpy, t.xid, &cls);
    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, t.xid, A("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    char host[256] = {};
    // A process id means something only together with the machine it belongs to, hence both
    // properties. The last byte of the buffer stays zero, so that a cut name is still terminated.
    if (gethostname(host, sizeof host - 1) == 0) {
        XChangeProperty(dpy, t.xid, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<unsigned char*>(host), static_cast<int>(std::strlen(host)));
    }
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    // Popups don't ask for the keyboard focus, so opening a menu leaves it with the window
    // underneath.
    hints.input = t.overrideRedirect ? False : True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy, t.xid, &hints);
    SetSizeHints(t);

    // The first match counts: a captionless popup before all else, then a tool window even if it
    // has an owner, then owned windows and dialogs.
    const char* kind = "_NET_WM_WINDOW_TYPE_NORMAL";
    if (t.overrideRedirect) kind = t.alpha < 255 ? "_NET_WM_WINDOW_TYPE_DND" : "_NET_WM_WINDOW_TYPE_POPUP_MENU";
    else if (t.exStyle & WS_EX_TOOLWINDOW) kind = "_NET_WM_WINDOW_TYPE_UTILITY";
    else if (GetWindow(t.hwnd, GW_OWNER) || IsDialog(t)) kind = "_NET_WM_WINDOW_TYPE_DIALOG";
    Atom kindAtom = A(kind);
    XChangeProperty(dpy, t.xid, A("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&kindAtom), 1);
    if (t.alpha < 255 && !t.argb) {
        // No translucent visual: the compositor's window opacity instead.
        unsigned long opacity = static_cast<unsigned long>(t.alpha) * 0x01010101ul;
        XChangeProperty(dpy, t.xid, A("_NET_WM_WINDOW_OPACITY"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&opacity), 1);
    }
    if (im && !t.overrideRedirect) {
        t.ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, t.xid, XNFocusWindow,
                         t.xid, nullptr);
        long filter = 0;
        // XGetICValues returns null on success. The input method's events are added to ours, since
        // selecting them alone would switch ours off.
        if (t.ic && !XGetICValues(t.ic, XNFilterEvents, &filter, nullptr)) XSelectInput(dpy, t.xid, kEventMask | filter);
    }
}

void X11Display::Impl::CaptureMayHaveChanged()
{
    HWND capture = GetCapture();
    // Remembering the last capture keeps this cheap enough to run for each retrieved message.
    if (lost || capture == lastCapture) return;
    lastCapture = capture;
    UpdateGrab();
    XFlush(dpy);
    if (XQLength(dpy) > 0) Wake();  // events read while grabbing
}

// Reached through Xlib's exit handler once the connection is broken. The flag is set before
// anything else, so that code reached from here on stops talking to the server; the windows then
// close through their own WM_CLOSE.
void X11Display::Impl::ConnectionLost()
{
    if (lost) return;
    lost = true;
    std::fprintf(stderr, "The connection to the X display broke; closing the windows\n");
    // A broken socket counts as readable for good, and the loop would spin on it. The wake source
    // stays, and OnWake empties it.
    RemoveLoopSource(xSource);
    xSource = 0;
    grabbing = keyboardGrabbed = false;
    EnumWindows(&PostClose, 0);
}

void X11Display::Impl::SetSizeHints(TopWindow& t)
{
    XSizeHints size{};
    // The position is the X window's own, not its frame's: placed where it
    // was when it closed, it opens there again (the desktop's frame goes
    // around it).
    size.flags = PPosition | USPosition | PSize | PWinGravity;
    // Static gravity makes the position refer to the X window itself, wherever the frame's edges
    // end up.
    size.win_gravity = StaticGravity;
    const RECT device = ToDevice(t.geometry);
    size.x = device.left;
    size.y = device.top;
    size.width = Width(device);
    size.height = Height(device);
    if (!(t.style & WS_THICKFRAME)) {
        // Not sizable by the user: the desktop keeps the size we give.
        size.flags |= PMinSize | PMaxSize;
        // Equal minimum and maximum is how a window manager is told that a window cannot be
        // resized. SetSizeHints must therefore run again before our own code changes the size.
        size.min_width = size.max_width = size.width;
        size.min_height = size.max_height = size.height;
    } else if (t.framed) {
        // The window's own limits, for the X window inside our frame.
        const SIZE minimum = MinimumInnerSize(t), maximum = MaximumInnerSize(t);
        size.flags |= PMinSize;
        size.min_width = ToDevice(minimum.cx);
        size.min_height = ToDevice(minimum.cy);
        // A width of 0 is MaximumInnerSize's answer for no limit of its own.
        if (maximum.cx > 0) {
            size.flags |= PMaxSize;
            size.max_width = ToDevice(maximum.cx);
            size.max_height = ToDevice(maximum.cy);
        }
    }
    XSetWMNormalHints(dpy, t.xid, &size);
}

// The limits speak of the outer window, so the frame is taken off: a minimum width of 200 with
// insets of 4 on both sides leaves 192.
SIZE X11Display::Impl::MinimumInnerSize(const TopWindow& t) const
{
    const MINMAXINFO mmi = detail::TrackLimits(t.hwnd);
    return SIZE{std::max<LONG>(1, mmi.ptMinTrackSize.x - t.insets.left - t.insets.right),
                std::max<LONG>(1, mmi.ptMinTrackSize.y - t.insets.top - t.insets.bottom)};
}

SIZE X11Display::Impl::MaximumInnerSize(const TopWindow& t) const
{
    // Only a limit the window sets itself: the system's default follows
    // the screen, which the desktop knows better.
    const MINMAXINFO mmi = detail::TrackLimits(t.hwnd);
    const MINMAXINFO defaults = detail::DefaultMinMaxInfo();
    if (mmi.ptMaxTrackSize.x == defaults.ptMaxTrackSize.x && mmi.ptMaxTrackSize.y == defaults.ptMaxTrackSize.y)
        return SIZE{0, 0};
    const SIZE minimum = MinimumInnerSize(t);
    // Not below the minimum, so that the two hints cannot contradict each other.
    return SIZE{std::max<LONG>(minimum.cx, mmi.ptMaxTrackSize.x - t.insets.left - t.insets.right),
                std::max<LONG>(minimum.cy, mmi.ptMaxTrackSize.y - t.insets.top - t.insets.bottom)};
}

// Destroys the X window and what hangs on it but leaves the entry in windows: SyncWindow may
// create a new X window for it, while the other callers remove it themselves. Does nothing when
// there is no X window.
void X11Display::Impl::DestroyXWindow(TopWindow& t)
{
    if (!t.xid) return;
    if (pointerIn == t.xid) pointerIn = 0;  // where it is now the server tells
    if (lost) {
        // Only what lives on our side is freed; Xlib drops the requests.
        t.image.Release(dpy, true);
        if (t.ic) XDestroyIC(t.ic);
        if (t.gc) XFreeGC(dpy, t.gc);
        byXid.erase(t.xid);
        HWND hwnd = t.hwnd;
        // Resets the entry, with the handle put back because it still sits in the map under that
        // key.
        t = TopWindow{};
        t.hwnd = hwnd;
        return;
    }
    if (t.ic) XDestroyIC(t.ic);
    t.ic = nullptr;
    t.image.Release(dpy);
    if (t.gc) XFreeGC(dpy, t.gc);
    t.gc = nullptr;
    // Taken out before the window is destroyed, so that events still on their way for this id find
    // no entry.
    byXid.erase(t.xid);
    XDestroyWindow(dpy, t.xid);
    if (t.colormap) XFreeColormap(dpy, t.colormap);
    t.colormap = 0;
    t.xid = 0;
    t.mapped = t.viewable = false;
    // The window just removed was the target of the drag in progress, so there is nothing left to
    // drop on.
    if (dnd.target && !ByXid(dnd.target)) dnd = DndState{};
}

// The states currently in the property, or an empty list if it is missing or has another format.
std::vector<Atom> X11Display::Impl::NetStates(const TopWindow& t)
{
    std::string bytes;
    Atom type = 0;
    int format = 0;
    std::vector<Atom> list;
    if (GetProperty(t.xid, A("_NET_WM_STATE"), false, bytes, type, format) && format == 32) {
        const long* v = reinterpret_cast<const long*>(bytes.data());  // format 32 arrives as longs
        // The bytes are counted in longs, not in 32-bit units: where a long has 8 bytes, two atoms
        // arrive as 16.
        for (std::size_t i = 0; i < bytes.size() / sizeof(long); ++i) list.push_back(static_cast<Atom>(v[i]));
    }
    return list;
}

// Switches one window state on or off. Who owns the property depends on mapping: before it we
// write the list ourselves, afterwards the window manager keeps it and has to be asked by message.
void X11Display::Impl::SetNetState(TopWindow& t, const char* state, bool on)
{
    Atom stateAtom = A(state);
    if (!t.mapped) {
        // Before mapping the property itself is read by the window manager.
        std::vector<Atom> list = NetStates(t);
        // Removed first in both cases, so that switching on twice doesn't list the atom twice;
        // states set earlier are kept.
        list.erase(std::remove(list.begin(), list.end(), stateAtom), list.end());
        if (on) list.push_back(stateAtom);
        XChangeProperty(dpy, t.xid, A("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
        return;
    }
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = t.xid;
    ev.xclient.message_type = A("_NET_WM_STATE");
    ev.xclient.format = 32;
    // 1 adds the state and 0 removes it; the 1 further down marks the request as coming from an
    // ordinary application.
    ev.xclient.data.l[0] = on ? 1 : 0;
    ev.xclient.data.l[1] = static_cast<long>(stateAtom);
    ev.xclient.data.l[3] = 1;
    // Sent to the root window with these masks, because that is where the window manager listens.
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// Refreshes what the desktop knows about the window. initial is true for a new X window and sends
// title, modal and topmost state without comparing; otherwise they go out when they differ from
// the last value sent.
void X11Display::Impl::SetProperties(TopWindow& t, bool initial)
{
    int len = GetWindowTextLengthA(t.hwnd);
    std::string title(static_cast<std::size_t>(std::max(0, len)) + 1, '\0');
    // The buffer has one byte more for the terminator, and the string is then cut to what was
    // really copied: "Save" needs 5 bytes and ends up with 4.
    title.resize(static_cast<std::size_t>(std::max(0, GetWindowTextA(t.hwnd, title.data(), len + 1))));
    if (initial || title != t.title) {
        t.title = title;
        auto* bytes = reinterpret_cast<unsigned char*>(title.data());
        int n = static_cast<int>(title.size());
        for (const char* prop : {"_NET_WM_NAME", "WM_NAME", "_NET_WM_ICON_NAME", "WM_ICON_NAME"})
            XChangeProperty(dpy, t.xid, A(prop), A("UTF8_STRING"), 8, PropModeReplace, bytes, n);
    }
    // The window manager does not handle these windows, so icons, owner and states would have no
    // reader; dropping files works without it.
    if (t.overrideRedirect) {
        SetDndAware(t, AcceptsDroppedFiles(t.hwnd));
        return;
    }
    SetIcon(t);
    if (t.framed) SetAllowedActions(t);
    HWND owner = GetWindow(t.hwnd, GW_OWNER);
    auto ownerIt = owner ? windows.find(owner) : windows.end();
    ::Window transientFor = ownerIt != windows.end() ? ownerIt->second->xid : 0;
    if (transientFor != t.transientFor) {
        t.transientFor = transientFor;
        if (transientFor) XSetTransientForHint(dpy, t.xid, transientFor);
        else XDeleteProperty(dpy, t.xid, XA_WM_TRANSIENT_FOR);
    }
    // Our dialogs are modal by disabling their owner, so that is what gets translated for the
    // desktop.
    bool modal = owner && !IsWindowEnabled(owner);
    if (initial || modal != t.modal) {
        t.modal = modal;
        SetNetState(t, "_NET_WM_STATE_MODAL", modal);
    }
    bool above = (t.exStyle & WS_EX_TOPMOST) != 0;
    if (initial || above != t.above) {
        t.above = above;
        SetNetState(t, "_NET_WM_STATE_ABOVE", above);
    }
    if (initial && (owner || (t.exStyle & WS_EX_TOOLWINDOW))) SetNetState(t, "_NET_WM_STATE_SKIP_TASKBAR", true);
    SetDndAware(t, AcceptsDroppedFiles(t.hwnd));
}

// Asks for the focus once per activation, not at each sync. A window that is not yet viewable is
// not noted as requested, so a later sync can still ask; focusing it now would be an X error.
void X11Display::Impl::RequestActivation(TopWindow& t)
{
    if (requestedActive == t.hwnd || !t.viewable) return;
    requestedActive = t.hwnd;
    if (wmPresent) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = t.xid;
        ev.xclient.message_type = A("_NET_ACTIVE_WINDOW");
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 1;  // a normal application
        // The time of the user's last input lets the window manager judge whether the request
        // answers it or would steal the focus.
        ev.xclient.data.l[1] = static_cast<long>(lastEventTime);
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        XSetInputFocus(dpy, t.xid, RevertToParent, CurrentTime);
    }
}

// ---- presenting --------------------------------------------------------------

void X11Display::Impl::PresentDirty()
{
    bool any = false;
    for (auto& [h, t] : windows)
        if (t->dirty && t->viewable && t->xid) {
            Present(*t);
            t->dirty = false;
            any = true;
        }
    if (any) XFlush(dpy);
    // Updated even if nothing was shown; OnWake measures its 50 ms from here.
    lastPresentMs = SteadyMs();
}

namespace {

// Where a device column (or row) takes its pixels from: our pixel `from`,
// blended with the next by `next` / 256 when the factor is not whole.
struct Tap {
    int from = 0;
    std::uint32_t next = 0;
};

// Whole factors repeat each pixel (sharp edges); others blend neighbours,
// so that lines keep an even weight.
std::vector<Tap> Taps(int count, int offset, int origin, double scale)
{
    std::vector<Tap> taps(static_cast<std::size_t>(std::max(0, count)));
    const bool whole = scale == std::floor(scale);
    for (int d = 0; d < count; ++d) {
        if (whole) {
            // At scale 2 with offset 3 and origin 4, device columns 0, 1 and 2 read pixels 5, 6
            // and 6: the offset may begin in the middle of a block.
            taps[static_cast<std::size_t>(d)].from = origin + (d + offset) / static_cast<int>(scale);
            continue;
        }
        // Maps pixel centres to pixel centres. At 1.5 with no offset, column 0 falls before the
        // first centre and is held at 0; column 1 lies at 0.5 and mixes pixels 0 and 1 by 128;
        // column 2 lies at 1.17 and takes pixel 1 with 42 / 256 of pixel 2.
        const double at = std::max(0.0, (d + offset + 0.5) / scale - 0.5);
        const double first = std::floor(at);
        taps[static_cast<std::size_t>(d)] = Tap{origin + static_cast<int>(first), static_cast<std::uint32_t>((at - first) * 256)};
    }
    return taps;
}

// Mixes two pixels channel by channel, with weightB from 0 to 255. Channels of 0 and 255 at weight
// 128 give 255 * 128 >> 8 = 127.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weightB)
{
    if (weightB == 0 || a == b) return a;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * (256 - weightB) + cb * weightB) >> 8) << shift;
    }
    return out;
}

// Our pixel, or 0 where the surface ends.
gfx::Pixel SurfacePixel(const gfx::Surface& s, int x, int y)
{
    return x >= 0 && y >= 0 && x < s.Width() && y < s.Height() ? s.Row(y)[x] : 0;
}

// Blends along the two rows first and then between them. With whole factors both weights are 0,
// and the result is a single pixel.
gfx::Pixel Sample(const gfx::Surface& s, const Tap& col, const Tap& row)
{
    gfx::Pixel top = Blend(SurfacePixel(s, col.from, row.from), SurfacePixel(s, col.from + 1, row.from), col.next);
    if (row.next == 0) return top;
    gfx::Pixel bottom = Blend(SurfacePixel(s, col.from, row.from + 1), SurfacePixel(s, col.from + 1, row.from + 1), col.next);
    return Blend(top, bottom, row.next);
}

}  // namespace

// Makes sure the window has an image of this size and depth, reusing the current one if it fits.
// Shared memory is tried first and plain memory is the fallback; false means that neither could be
// had.
bool X11Display::Impl::EnsureImage(TopWindow& t, int w, int h)
{
    Visual* v = t.argb ? argbVisual : visual;
    int d = t.argb ? 32 : depth;
    PresentImage& pi = t.image;
    if (pi.image && pi.image->width == w && pi.image->height == h && pi.image->depth == d) return true;
    pi.Release(dpy);
    if (shmAvailable) {
        pi.image = CreateShmImage(dpy, v, d, w, h, pi.shm);
        pi.usesShm = pi.image != nullptr;
        // Not tried again on this connection, so a remote display pays for the failed attach once.
        if (!pi.image) shmAvailable = false;  // the server cannot share memory with us
    }
    if (pi.image) return true;
    pi.plain.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    pi.image = XCreateImage(dpy, v, static_cast<unsigned>(d), ZPixmap, 0, pi.plain.data(), static_cast<unsigned>(w),
                            static_cast<unsigned>(h), 32, w * 4);
    if (!pi.image) {
        pi.plain.clear();
        return false;
    }
    // Tells Xlib how our words lie in memory, so that it can swap bytes for a server of the other
    // order.
    pi.image->byte_order = LSBFirst;  // our pixels are host words
    if (std::uint32_t probe = 1; *reinterpret_cast<unsigned char*>(&probe) != 1) pi.image->byte_order = MSBFirst;
    return true;
}

// Copies our surface to the X window, scaled to the device and without the part the desktop's
// frame replaces. It sends the request without flushing; PresentDirty flushes once for all the
// windows it presented.
void X11Display::Impl::Present(TopWindow& t)
{
    gfx::Surface* s = TopLevelSurface(t.hwnd);
    if (!s || s->Empty()) return;
    // Only the part on the screen: what moves into view is exposed and
    // presented then, and images stay screen-sized however large the window.
    const RECT g = ToDevice(t.geometry);
    int screenW = DisplayWidth(dpy, screen), screenH = DisplayHeight(dpy, screen);
    // Device pixels cut off at the left and top. A window at -100 that is 500 wide gives vx = 100
    // and w = 400; one at 1800 on a screen 1920 wide gives vx = 0 and w = 120.
    int vx = std::max<LONG>(0, -g.left), vy = std::max<LONG>(0, -g.top);
    int w = std::min<LONG>(Width(g), screenW - g.left) - vx;
    int h = std::min<LONG>(Height(g), screenH - g.top) - vy;
    if (w <= 0 || h <= 0 || !EnsureImage(t, w, h)) return;
    PresentImage& pi = t.image;
    // The server reads a shared image when it comes to our put, which on a
    // busy machine may be long after we sent it: a frame drawn over it
    // before then shows torn between the two. One round trip lets it read.
    if (pi.usesShm && pi.putSerial && LastKnownRequestProcessed(dpy) < pi.putSerial) XSync(dpy, False);
    // A surface drawn at device resolution shows as it is; one that is not
    // (yet) is stretched.
    const gfx::Surface* fine = s->Fine();
    const gfx::DeviceMap map = s->FineMap();
    // The finer surface must have been drawn for exactly this scale: at 1.5 the map has to say 6
    // quarters.
    const bool sharp = fine && std::lround(scale * 4) == map.quarters;
    const std::vector<Tap> cols = Taps(w, vx, t.insets.left, scale), rows = Taps(h, vy, t.insets.top, scale);
    const int fx0 = map.Device(t.insets.left) + vx, fy0 = map.Device(t.insets.top) + vy;
    std::uint32_t a = t.alpha;
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(pi.image->data + static_cast<std::ptrdiff_t>(y) * pi.image->bytes_per_line);
        const Tap& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < w; ++x) {
            // The limits repeat the last column and row where rounding makes the X window a pixel
            // larger than the finer surface.
            std::uint32_t p = sharp ? SurfacePixel(*fine, std::min(fx0 + x, fine->Width() - 1), std::min(fy0 + y, fine->Height() - 1)) : Sample(*s, cols[static_cast<std::size_t>(x)], row);
            if (t.argb) {
                // Premultiplied, as the compositor expects of 32-bit visuals.
                std::uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
                out[x] = (a << 24) | (r << 16) | (g << 8) | b;
            } else {
                // The top byte is set to opaque, which matters when the default visual is itself
                // 32 bits deep and a compositor would read it as alpha.
                out[x] = p | 0xFF000000u;
            }
        }
    }
    if (pi.usesShm) {
        // Taken just before the put, so that it is that request's own serial; the next Present
        // uses it to tell whether the server has read the image.
        pi.putSerial = NextRequest(dpy);
        // The image holds the visible part alone, so it is read from 0,0 and placed at vx,vy. No
        // completion event is requested; the serial does that job.
        XShmPutImage(dpy, t.xid, t.gc, pi.image, 0, 0, vx, vy, static_cast<unsigned>(w), static_cast<unsigned>(h), False);
    } else {
        XPutImage(dpy, t.xid, t.gc, pi.image, 0, 0, vx, vy, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }
}

// ---- installing ------------------------------------------------------------------

bool UseDesktopDisplay()
{
    const char* env = std::getenv("DISPLAY");
    if (!env || !*env) return false;
    std::string error;
    auto x = X11Display::Open({}, &error);
    if (!x) {
        std::fprintf(stderr, "%s; showing no windows\n", error.c_str());
        return false;
    }
    SetDisplay(std::move(x));
    return true;
}

// Null when the display in use is of another kind, so callers must check.
X11Display* CurrentX11Display() { return dynamic_cast<X11Display*>(&Display()); }

}  // namespace quelvo::win::x11
