// Window classes, the window tree, placement, coordinates and window data.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/graphics/uxtheme.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/windows/wm_state.h"

namespace quelvo::win::detail {

// The desktop is just this handle value, with no Window created for it here, so functions that
// accept it compare against the constant instead of relying on Find.
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x10010));

std::vector<std::unique_ptr<Window>>& Graveyard() { return S().graveyard; }

// FreeWindow parks dead windows in the graveyard instead of deleting them, because callers further
// up the stack may still hold a Window pointer. They are released here once the send counter is
// back at zero.
void FreeGraveyard()
{
    if (S().inSend == 0) Graveyard().clear();
}

namespace {

bool SameName(const std::string& a, LPCSTR b) { return strcasecmp(a.c_str(), b) == 0; }

// Integer atoms become text such as "#49152", so atoms and ordinary names can share the same
// string fields and comparisons. Class registration and window properties both use this form.
std::string AtomName(LPCSTR name)
{
    if (IS_INTRESOURCE(name)) {
        std::string atom(1, '#');
        atom += std::to_string(reinterpret_cast<std::uintptr_t>(name));
        return atom;
    }
    return name ? std::string(name) : std::string();
}

// Searches what is registered right now and does not run the class providers; FindClass adds that
// step. An atom is compared by number, a string without regard to case.
std::shared_ptr<WindowClass> FindRegisteredClass(LPCSTR name)
{
    if (!name) return nullptr;
    for (const auto& c : S().classes) {
        if (IS_INTRESOURCE(name)) {
            if (c->atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))) return c;
        } else if (SameName(c->name, name)) {
            return c;
        }
    }
    return nullptr;
}

// Deferred class registrations. Entries before index ran have been called and the rest are
// pending, so resetting ran to zero makes every provider due again.
struct ClassProviders {
    std::vector<std::function<void()>> providers;
    std::size_t ran = 0;  // how many have run since the last reset
    bool running = false;
};

ClassProviders& Providers()
{
    // A function-local static is built on first use, so AddClassProvider works even when it is
    // called during static initialisation of another source file.
    static ClassProviders p;
    return p;
}

// Looks up a class and, on a miss, runs the pending providers before looking once more. Built this
// way, provider classes cost nothing until a name is asked for that nobody has registered yet.
std::shared_ptr<WindowClass> FindClass(LPCSTR name)
{
    if (auto c = FindRegisteredClass(name)) return c;
    ClassProviders& p = Providers();
    // While a provider is running, a nested lookup that misses gets null back instead of entering
    // the loop a second time.
    if (p.running || p.ran == p.providers.size()) return nullptr;
    p.running = true;
    while (p.ran < p.providers.size()) {
        // The provider is copied and ran advanced before the call, since a provider may itself add
        // another and make the vector reallocate. The loop condition reads the size again on each
        // pass, so such additions run in the same sweep.
        auto provider = p.providers[p.ran++];
        provider();
    }
    p.running = false;
    return FindRegisteredClass(name);
}

// Picks the list that holds w from its current parent and messageOnly fields. Both must therefore
// still have their old values when a window is unlinked; SetParent relies on this order. Index 0
// of a list is the top of the z-order.
std::vector<Window*>& SiblingList(Window* w)
{
    if (w->parent) return w->parent->children;
    if (w->messageOnly) return S().messageOnly;
    return S().topLevels;
}

// Takes w out of its sibling list and out of creationOrder. Child and message-only windows are not
// added to the latter, and for them that erase simply finds nothing.
void Unlink(Window* w)
{
    auto& list = SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    auto& order = S().creationOrder;
    order.erase(std::remove(order.begin(), order.end(), w), order.end());
}

bool IsTopmost(const Window* w) { return (w->exStyle & WS_EX_TOPMOST) != 0; }

// Places w in its sibling list: first among its band (topmost windows lead
// the top-level list).
void PlaceOnTop(Window* w)
{
    auto& list = SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    auto pos = list.begin();
    // An ordinary top-level window stops below the topmost band. With T1, T2, A, B in the list and
    // T1 and T2 topmost, raising B gives T1, T2, B, A.
    if (!w->parent && !w->messageOnly && !IsTopmost(w))
        while (pos != list.end() && IsTopmost(*pos)) ++pos;
    list.insert(pos, w);
}

// Mirror of PlaceOnTop: a topmost top-level window sinks only to the end of its own band. Lowering
// T1 in T1, T2, A gives T2, T1, A when T1 and T2 are topmost.
void PlaceAtBottom(Window* w)
{
    auto& list = SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    auto pos = list.end();
    if (!w->parent && IsTopmost(w))
        pos = std::find_if(list.begin(), list.end(), [](Window* o) { return !IsTopmost(o); });
    list.insert(pos, w);
}

// Puts w directly below another window. If that window is w itself or is not in the same sibling
// list, the order stays as it was.
void PlaceAfter(Window* w, Window* after)
{
    auto& list = SiblingList(w);
    if (after == w) return;
    auto found = std::find(list.begin(), list.end(), after);
    if (found == list.end()) return;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    // The erase may have shifted the elements, which invalidates the earlier iterator, so the
    // position is searched again.
    found = std::find(list.begin(), list.end(), after);
    list.insert(found + 1, w);
}

// Owned windows stay above their owner.
void RaiseOwned(Window* owner)
{
    // Owners are stored as top-level windows, so a child has nothing to raise.
    if (owner->parent) return;
    std::vector<Window*> owned;
    for (Window* t : S().topLevels)
        if (t->owner == owner) owned.push_back(t);
    // The owned windows were collected first because PlaceOnTop reorders the list being read.
    // Going backwards keeps their relative order: for P above Q, Q is raised first and P then
    // lands above it.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        // An ordinary window cannot be lifted above a topmost owner, so it keeps its place. The
        // recursion still visits it, to raise the windows it owns in turn.
        if (IsTopmost(*it) || !IsTopmost(owner)) PlaceOnTop(*it);
        RaiseOwned(*it);
    }
}

// Turns the insert-after argument of SetWindowPos into a list position. The special values are
// tested before Find because they are not handles of real windows.
void ApplyZOrder(Window* w, HWND after, bool withOwned)
{
    if (after == HWND_TOPMOST) {
        // The topmost bit has to change before the placement, since PlaceOnTop reads it to choose
        // the band.
        w->exStyle |= WS_EX_TOPMOST;
        PlaceOnTop(w);
    } else if (after == HWND_NOTOPMOST) {
        w->exStyle &= ~WS_EX_TOPMOST;
        PlaceOnTop(w);
    } else if (after == HWND_TOP) {
        PlaceOnTop(w);
    } else if (after == HWND_BOTTOM) {
        // A top-level window sent to the bottom gives up its topmost status; otherwise
        // PlaceAtBottom would stop it at the end of the topmost band.
        if (!w->parent) w->exStyle &= ~WS_EX_TOPMOST;
        PlaceAtBottom(w);
    } else if (Window* a = Find(after)) {
        // Only siblings can be ordered against each other. This branch returns early, so placing a
        // window behind a given one does not raise its owned windows.
        if (a->parent == w->parent) PlaceAfter(w, a);
        return;
    }
    if (withOwned) RaiseOwned(w);
}

// Gives the cascade offset used for both x and y of a window with a default position: 26, 52, 78
// and so on up to 208, after which the ninth window starts again at 26.
int DefaultPosition()
{
    static int next = 0;
    int v = 26 * (1 + (next++ % 8));
    return v;
}

// Tells the parent about the creation or destruction of a child, with the event in the low word
// and the child's id in the high word. The parent's code runs during the call and may destroy w,
// so callers look the handle up again afterwards.
void SendParentNotify(Window* w, UINT event)
{
    if (!w->parent || (w->exStyle & WS_EX_NOPARENTNOTIFY) || !(w->style & WS_CHILD)) return;
    Deliver(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(event), static_cast<WORD>(w->id)),
            reinterpret_cast<LPARAM>(w->handle));
}

// First of the two destruction passes: WM_DESTROY goes to the window and then down to its
// children, while all of them still exist. FreeWindow makes the second pass from the children up.
void SendDestroy(Window* w)
{
    HWND hwnd = w->handle;
    if (S().capture == w) ReleaseCaptureOf(w);
    if (S().focus == w) S().focus = nullptr;
    Deliver(w, WM_DESTROY, 0, 0);
    // The handler may already have removed the window, in which case there is nothing left to
    // walk.
    if (!Find(hwnd)) return;
    // Handles are collected instead of pointers because each delivery can destroy siblings or
    // alter the child list; Find then filters out those that are gone.
    std::vector<HWND> kids;
    for (Window* c : w->children) kids.push_back(c->handle);
    for (HWND k : kids)
        if (Window* c = Find(k)) SendDestroy(c);
}

// Second destruction pass: frees the children first, sends WM_NCDESTROY as the window's last
// message of the sequence, and then takes the window out of the shared state. The order keeps the
// parent alive while its children unlink themselves from it.
void FreeWindow(Window* w)
{
    std::vector<HWND> kids;
    for (Window* c : w->children) kids.push_back(c->handle);
    for (HWND k : kids)
        if (Window* c = Find(k)) FreeWindow(c);
    HWND hwnd = w->handle;
    Deliver(w, WM_NCDESTROY, 0, 0);
    w = Find(hwnd);
    if (!w) return;
    bool wasTopLevel = !w->parent && !w->messageOnly;
    if (wasTopLevel) quelvo::win::Display().WindowDestroyed(hwnd);
    ForgetWindow(w);
    KillTimersOf(hwnd);
    // Unlink needs the parent pointer and the messageOnly flag to find the right list, so both are
    // left untouched up to here.
    Unlink(w);
    w->destroyed = true;
    auto& map = S().windows;
    auto it = map.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it != map.end()) {
        // Ownership moves to the graveyard, so w leaves the handle map at once while pointers on
        // the call stack stay valid until FreeGraveyard clears it.
        Graveyard().push_back(std::move(it->second));
        map.erase(it);
    }
    // Published last, when the window has left both the lists and the handle map.
    if (wasTopLevel) PublishWindows();
}

LRESULT SendNcCalcSize(Window* w, const RECT& newWindow, const RECT& oldWindow, const RECT& oldClient,
                       RECT& client)
{
    // The first rectangle goes in as the proposed window rectangle and comes back as the client
    // rectangle chosen by the window procedure. The other two carry the old window and client
    // rectangles. The handler may destroy w, so callers must look the handle up again.
    NCCALCSIZE_PARAMS params;
    params.rgrc[0] = newWindow;
    params.rgrc[1] = oldWindow;
    params.rgrc[2] = oldClient;
    HWND hwnd = w->handle;
    LRESULT r = Deliver(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    (void)hwnd;
    client = params.rgrc[0];
    // A window smaller than its frame can yield an inverted rectangle. It is collapsed to zero
    // width or height so that later size calculations do not go negative.
    if (client.right < client.left) client.right = client.left;
    if (client.bottom < client.top) client.bottom = client.top;
    return r;
}

}  // namespace

// Computes how much the frame takes from each side. If the sizing frame were 4, the client edge 2
// and the caption 19, a sizable captioned window with a client edge would get 6 on the left, right
// and bottom and 25 on top.
RECT NonClientInsets(DWORD style, DWORD exStyle, bool child)
{
    int edge = 0;
    if (style & WS_THICKFRAME) edge = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        edge = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER) edge = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE) edge += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE) edge += GetSystemMetrics(SM_CXBORDER);
    RECT r{edge, edge, edge, edge};
    // Children get no caption height, even when both caption bits are set.
    if ((style & WS_CAPTION) == WS_CAPTION && !child)
        r.top += (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return r;
}

void EnsureSurface(Window* w)
{
    // Only top-level windows own a surface; a child draws within that of its top-level window, and
    // message-only windows are not shown.
    if (w->parent || w->messageOnly) return;
    // A window may be larger than anything we would allocate for it: the
    // surface is capped and drawing beyond it is clipped away.
    constexpr int kMaxSide = 8192;
    constexpr long long kMaxPixels = 4096LL * 4096LL;
    int width = std::clamp(static_cast<int>(w->window.right - w->window.left), 0, kMaxSide);
    int height = std::clamp(static_cast<int>(w->window.bottom - w->window.top), 0, kMaxSide);
    // Caps the total area after each side has been capped. A request for 8192 by 8192 exceeds
    // 16,777,216 pixels, so the height drops to 16777216 / 8192 = 2048. The lower bound of 1 keeps
    // the divisor from being zero.
    if (static_cast<long long>(width) * height > kMaxPixels) height = static_cast<int>(kMaxPixels / std::max(width, 1));
    if (!w->surface) w->surface = std::make_unique<gfx::Surface>();
    gfx::Surface& s = *w->surface;
    const int quarters = Display().DeviceQuarters();
    // With the same size and scale the pixels are kept. Any other case resizes the surface and
    // fills it white, so the window has to be painted again.
    if (s.Width() == width && s.Height() == height && s.FineMap().quarters == quarters) return;
    s.Resize(width, height);
    s.SetFineScale(quarters);
    s.Fill(0x00FFFFFF);
}

MINMAXINFO DefaultMinMaxInfo()
{
    MINMAXINFO mmi;
    mmi.ptMaxSize = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXSCREEN) + 12, GetSystemMetrics(SM_CYSCREEN) + 12};
    return mmi;
}

// Starts from the defaults and lets the window edit them through WM_GETMINMAXINFO. A handle that
// is no longer valid yields the plain defaults.
MINMAXINFO TrackLimits(HWND hwnd)
{
    MINMAXINFO mmi = DefaultMinMaxInfo();
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    return mmi;
}

}  // namespace quelvo::win::detail

using namespace quelvo::win::detail;

// ---- classes ------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 ||
        wc->cbWndExtra > 40960) {
        SetLastError(87);  // invalid parameter
        return 0;
    }
    // An atom is a small integer in pointer form and must not be dereferenced, hence the test
    // before the first character is read.
    if (!IS_INTRESOURCE(wc->lpszClassName) && wc->lpszClassName[0] == '\0') {
        SetLastError(87);
        return 0;
    }
    // Uses the plain lookup on purpose: FindClass would start the providers, and they register
    // classes themselves. A program that registers a name first keeps it, and a provider asking
    // for the same name later gets this error.
    if (FindRegisteredClass(wc->lpszClassName)) {
        SetLastError(1410);  // class already exists
        return 0;
    }
    // The class is shared between the class list and its windows, so a window that still refers to
    // it keeps it alive after it leaves the list.
    auto c = std::make_shared<WindowClass>();
    c->name = AtomName(wc->lpszClassName);
    c->atom = S().nextAtom++;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->clsExtra = wc->cbClsExtra;
    c->wndExtra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->smallIcon = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    S().classes.push_back(c);
    return c->atom;
}

// Copies the older structure into the extended one so that both entry points share the checks of
// RegisterClassExA. The null test is needed here because the fields are read before that call.
ATOM RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc) return 0;
    WNDCLASSEXA ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassExA(&ex);
}

// Removes a class unless a live window still uses it. The lookup goes through FindClass, so a
// provider class that has not been registered yet is brought in first and then removed.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    auto c = FindClass(className);
    if (!c) return FALSE;
    for (const auto& [h, w] : S().windows)
        if (!w->destroyed && w->cls == c) {
            SetLastError(1412);  // class has windows
            return FALSE;
        }
    auto& cl = S().classes;
    cl.erase(std::remove(cl.begin(), cl.end(), c), cl.end());
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* out)
{
    auto c = FindClass(className);
    if (!c || !out) return FALSE;
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = c->clsExtra;
    out->cbWndExtra = c->wndExtra;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    // The caller gets its own name pointer back, so the field is valid as long as the string or
    // atom that was passed in.
    out->lpszClassName = className;
    return TRUE;
}

namespace {
// Copies as much as fits and terminates the result. The return value excludes the terminator:
// "Button" with a size of 4 stores "But" and returns 3. A missing buffer or a size below 1 writes
// nothing.
int CopyText(const std::string& text, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    int n = std::min(static_cast<int>(text.size()), size - 1);
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}
}  // namespace

// Windows of this process are answered from the tree; otherwise the details published by another
// process are used, if that window still exists.
int GetClassNameA(HWND hwnd, LPSTR buffer, int size)
{
    if (Window* w = Find(hwnd)) return CopyText(w->cls->name, buffer, size);
    RemoteWindow r;
    if (RemoteWindowExists(hwnd, &r)) return CopyText(r.className, buffer, size);
    return 0;
}

ULONG_PTR GetClassLongA(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
    case GCL_STYLE: return w->cls->style;
    case GCL_HCURSOR: return reinterpret_cast<ULONG_PTR>(w->cls->cursor);
    case GCL_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->background);
    case GCL_WNDPROC: return reinterpret_cast<ULONG_PTR>(w->cls->proc);
    default: return 0;
    }
}

// Changes the shared class, so the effect reaches all windows that read the value from it. An
// unsupported index changes nothing and returns 0.
ULONG_PTR SetClassLongA(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    ULONG_PTR old = GetClassLongA(hwnd, index);
    switch (index) {
    case GCL_STYLE: w->cls->style = static_cast<UINT>(value); break;
    case GCL_HCURSOR: w->cls->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCL_HBRBACKGROUND: w->cls->background = reinterpret_cast<HBRUSH>(value); break;
    // Existing windows keep their procedure, because creation copies it into each window; only
    // windows created later pick up the new one.
    case GCL_WNDPROC: w->cls->proc = reinterpret_cast<WNDPROC>(value); break;
    default: return 0;
    }
    return old;
}

// ---- creation and destruction -------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // Creation runs in a fixed order: checks, defaults, insertion into the tree, then the messages
    // from WM_NCCREATE to WM_MOVE, and finally showing. Each message runs program code that may
    // destroy the window, so the handle is looked up again before w is used further.
    auto cls = FindClass(className);
    if (!cls) {
        SetLastError(1407);  // cannot find window class
        return nullptr;
    }
    bool messageOnly = parent == HWND_MESSAGE;
    Window* parentW = nullptr;
    if (parent && !messageOnly && parent != kDesktop) {
        parentW = Find(parent);
        if (!parentW) {
            SetLastError(1400);  // invalid window handle
            return nullptr;
        }
    }
    // Message-only takes precedence: a window created under HWND_MESSAGE is not a child even with
    // WS_CHILD set.
    bool child = (style & WS_CHILD) != 0 && !messageOnly;
    if (child && !parentW) {
        SetLastError(1406);  // a top-level window cannot be a child
        return nullptr;
    }
    auto owned = std::make_unique<Window>();
    Window* w = owned.get();
    w->handle = NewHandle();
    w->cls = cls;
    w->proc = cls->proc;
    w->instance = instance;
    w->exStyle = exStyle;
    // Visibility is held back until the end, so that ShowWindow sees a real change from hidden to
    // shown and sends the matching messages.
    w->style = style & ~WS_VISIBLE;
    w->messageOnly = messageOnly;
    if (!child && !messageOnly && !(style & WS_POPUP)) {
        // Overlapped windows always carry a caption and clip their siblings.
        w->style |= WS_CAPTION | WS_CLIPSIBLINGS;
        w->exStyle |= WS_EX_WINDOWEDGE;
    }
    if (child) {
        w->parent = parentW;
        // For a child window the menu argument carries the control id that GetDlgItem searches
        // for.
        w->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (parentW) {
        // The owner is stored as a top-level window, so passing a control as parent makes the
        // window containing that control the owner.
        w->owner = TopLevelOf(parentW);
    }
    w->text = windowName ? windowName : "";
    // Rounds the extra bytes up to whole units of eight: 10 bytes give (10 + 7) / 8 = 2 units.
    // Access is still limited by the class's exact byte count, in ExtraSlot.
    w->extra.assign(static_cast<std::size_t>((cls->wndExtra + 7) / 8), 0);
    // A default x makes y default too, and one call supplies both so the windows cascade along a
    // diagonal. A child with a default x falls through to 0, 0 below.
    if (!child && x == CW_USEDEFAULT) x = y = DefaultPosition();
    // A default width replaces the height as well, even if the caller gave one. A default height
    // alone becomes 0 further down.
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : 640;
        height = child ? 0 : 480;
    }
    if (x == CW_USEDEFAULT) x = y = 0;
    if (height == CW_USEDEFAULT) height = 0;
    width = std::max(0, width);
    height = std::max(0, height);
    w->window = {x, y, x + width, y + height};
    // Until WM_NCCALCSIZE has been answered the client area equals the whole window, so code
    // called by the earlier messages finds a defined rectangle.
    w->client = w->window;

    HWND hwnd = w->handle;
    // The window enters the handle map before its first message, since handlers call back with the
    // new handle and Find must know it. The map owns the object from here on; w stays a plain
    // pointer to it.
    S().windows.emplace(reinterpret_cast<std::uintptr_t>(hwnd), std::move(owned));
    if (child) {
        // A new child goes to the end of the list, below its existing siblings, while a new
        // top-level window is placed on top of its band.
        parentW->children.push_back(w);
    } else if (messageOnly) {
        S().messageOnly.push_back(w);
    } else {
        PlaceOnTop(w);
        S().creationOrder.push_back(w);
        EnsureSurface(w);
    }

    // Handlers see the caller's original styles, including WS_VISIBLE, but the resolved position
    // and size. The two string pointers belong to the caller.
    CREATESTRUCTA cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    if (!child && !messageOnly && (w->style & (WS_THICKFRAME | WS_CAPTION))) {
        MINMAXINFO mmi = DefaultMinMaxInfo();
        Deliver(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!(w = Find(hwnd))) return nullptr;
    }
    // A zero answer refuses the window. It is freed directly, so it receives WM_NCDESTROY but no
    // WM_DESTROY, unlike a refusal from WM_CREATE, which goes through DestroyWindow.
    if (!Deliver(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if ((w = Find(hwnd))) FreeWindow(w);
        SetLastError(1400);
        return nullptr;
    }
    if (!(w = Find(hwnd))) return nullptr;
    RECT client;
    SendNcCalcSize(w, w->window, w->window, w->window, client);
    if (!(w = Find(hwnd))) return nullptr;
    w->client = client;
    if (Deliver(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!(w = Find(hwnd))) return nullptr;
    w->created = true;
    Deliver(w, WM_SIZE, SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(w->client.right - w->client.left),
                       static_cast<WORD>(w->client.bottom - w->client.top)));
    if (!(w = Find(hwnd))) return nullptr;
    POINT origin{w->client.left, w->client.top};
    Deliver(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
    if (!(w = Find(hwnd))) return nullptr;
    SendParentNotify(w, WM_CREATE);
    if (!(w = Find(hwnd))) return nullptr;
    // Top-level windows are made known outside the process once their creation messages have
    // succeeded.
    if (!w->parent && !messageOnly) {
        PublishWindows();
        EnsureIpc();
        InstallSignalsOnFirstWindow();
    }
    // Tests the caller's style, because the copy in the window had its visible bit removed.
    if (style & WS_VISIBLE) {
        if (style & WS_MAXIMIZE) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        else ShowWindow(hwnd, SW_SHOW);
    }
    // Showing runs handlers too, so the handle is returned only if the window outlived them.
    return Find(hwnd) ? hwnd : nullptr;
}

// Destroys a window in stages: notify the parent, hide, destroy owned windows, hand on activation
// and focus, then send WM_DESTROY downwards and free upwards. After each stage that runs program
// code the handle is looked up again, and a window that is already gone counts as success.
BOOL DestroyWindow(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w) {
        SetLastError(IsRemote(hwnd) ? 5 : 1400);  // access denied / invalid handle
        return FALSE;
    }
    // A handler that calls DestroyWindow for the same window during these stages gets success at
    // once instead of starting the sequence again.
    if (w->destroying) return TRUE;
    w->destroying = true;
    bool child = w->parent != nullptr;
    SendParentNotify(w, WM_DESTROY);
    if (!(w = Find(hwnd))) return TRUE;
    if (w->style & WS_VISIBLE) {
        if (child) ShowWindow(hwnd, SW_HIDE);
        else
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
    if (!(w = Find(hwnd))) return TRUE;
    if (!child) {
        // Owned windows go down with their owner. Their handles are collected first because each
        // destruction changes the top-level list.
        std::vector<HWND> owned;
        for (Window* t : S().topLevels)
            if (t->owner == w) owned.push_back(t->handle);
        for (HWND o : owned) DestroyWindow(o);
        if (!(w = Find(hwnd))) return TRUE;
        if (S().active == w) ActivateOtherWindow(w);
        if (!(w = Find(hwnd))) return TRUE;
    }
    // Focus inside the dying subtree moves to the parent, or is cleared for a window without one,
    // so that it does not point at a freed window.
    if (S().focus && (S().focus == w || IsDescendant(w, S().focus))) {
        Window* keep = w->parent;
        if (keep && Find(keep->handle)) SetFocus(keep->handle);
        else S().focus = nullptr;
    }
    if (!(w = Find(hwnd))) return TRUE;
    SendDestroy(w);
    if ((w = Find(hwnd))) FreeWindow(w);
    return TRUE;
}

// ---- tree queries ---------------------------------------------------------

BOOL IsWindow(HWND hwnd)
{
    if (hwnd == kDesktop) return TRUE;
    if (Find(hwnd)) return TRUE;
    if (IsRemote(hwnd)) return RemoteWindowExists(hwnd, nullptr) ? TRUE : FALSE;
    return FALSE;
}

// Climbs from the direct parent, so a window is not its own child. The climb ends at the first
// ancestor without WS_CHILD, unless that ancestor is the window asked about.
BOOL IsChild(HWND parent, HWND hwnd)
{
    Window* p = Find(parent);
    Window* w = Find(hwnd);
    if (!p || !w) return FALSE;
    for (Window* a = w->parent; a && (a->style & WS_CHILD || a == p); a = a->parent)
        if (a == p) return TRUE;
    return FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    if (Window* w = Find(hwnd)) return IsVisibleDeep(w) ? TRUE : FALSE;
    RemoteWindow r;
    if (RemoteWindowExists(hwnd, &r)) return r.visible ? TRUE : FALSE;
    return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = Find(hwnd);
    // Looks at the window's own bit, so a control in a disabled dialog still reports as enabled.
    // The conditional applies to the whole expression, which makes an unknown handle return FALSE.
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// The result depends on style: a child reports its parent, a popup its owner, and an overlapped
// window nothing even when it has an owner.
HWND GetParent(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    if (w->style & WS_CHILD) return w->parent ? w->parent->handle : nullptr;
    if ((w->style & WS_POPUP) && w->owner) return w->owner->handle;
    return nullptr;
}

// Moves a window to another place in the tree. Its style bits and rectangle are not converted, so
// the same numbers are read relative to the new parent afterwards.
HWND SetParent(HWND child, HWND newParent)
{
    Window* w = Find(child);
    if (!w) return nullptr;
    Window* np = nullptr;
    if (newParent && newParent != kDesktop && newParent != HWND_MESSAGE) {
        np = Find(newParent);
        // Accepting the window itself or one of its descendants as parent would close a loop in
        // the tree, and walks up the parents would not end.
        if (!np || np == w || IsDescendant(w, np)) {
            SetLastError(87);
            return nullptr;
        }
    }
    HWND old = w->parent ? w->parent->handle : kDesktop;
    bool visible = (w->style & WS_VISIBLE) != 0;
    // The exposed area must be marked now, while the rectangle still refers to the old parent.
    if (w->parent) InvalidateExposed(w->parent, w->window);
    bool wasTop = !w->parent && !w->messageOnly;
    // Must come before the parent and messageOnly fields change, because Unlink uses them to
    // select the old list.
    Unlink(w);
    w->parent = np;
    w->messageOnly = newParent == HWND_MESSAGE;
    if (np) {
        // The window arrives on top of its new siblings and gives up its own surface, since it now
        // draws within its top-level window.
        np->children.insert(np->children.begin(), w);
        w->surface.reset();
    } else if (w->messageOnly) {
        S().messageOnly.push_back(w);
    } else {
        PlaceOnTop(w);
        S().creationOrder.push_back(w);
        EnsureSurface(w);
    }
    if (visible) InvalidateWindow(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    if (wasTop || (!np && !w->messageOnly)) PublishWindows();
    return old;
}

HWND GetDesktopWindow() { return kDesktop; }

HWND GetTopWindow(HWND hwnd)
{
    if (!hwnd || hwnd == kDesktop) return S().topLevels.empty() ? nullptr : S().topLevels.front()->handle;
    Window* w = Find(hwnd);
    if (!w || w->children.empty()) return nullptr;
    return w->children.front()->handle;
}

// Sibling lists run from top to bottom, so "next" means the window below and "previous" the one
// above.
HWND GetWindow(HWND hwnd, UINT cmd)
{
    Window* w = Find(hwnd);
    if (!w) {
        if (hwnd == kDesktop && cmd == GW_CHILD) return GetTopWindow(nullptr);
        return nullptr;
    }
    auto& list = SiblingList(w);
    auto it = std::find(list.begin(), list.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST: return list.empty() ? nullptr : list.front()->handle;
    case GW_HWNDLAST: return list.empty() ? nullptr : list.back()->handle;
    case GW_HWNDNEXT:
        if (it == list.end() || it + 1 == list.end()) return nullptr;
        return (*(it + 1))->handle;
    case GW_HWNDPREV:
        if (it == list.end() || it == list.begin()) return nullptr;
        return (*(it - 1))->handle;
    case GW_OWNER: return w->owner ? w->owner->handle : nullptr;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front()->handle;
    // Picks the uppermost owned window that is both visible and enabled.
    case GW_ENABLEDPOPUP:
        for (Window* t : S().topLevels)
            if (t->owner == w && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED)) return t->handle;
        return nullptr;
    default: return nullptr;
    }
}

HWND GetAncestor(HWND hwnd, UINT flags)
{
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    switch (flags) {
    // A top-level window reports the desktop as its parent, while a message-only window has none.
    case GA_PARENT: return w->parent ? w->parent->handle : (w->messageOnly ? nullptr : kDesktop);
    case GA_ROOT: return TopLevelOf(w)->handle;
    case GA_ROOTOWNER: {
        Window* r = TopLevelOf(w);
        while (r->owner) r = r->owner;
        return r->handle;
    }
    default: return nullptr;
    }
}

// Searches the direct children and not deeper levels. With duplicate ids the one highest in the
// z-order wins.
HWND GetDlgItem(HWND dialog, int id)
{
    Window* d = Find(dialog);
    if (!d) return nullptr;
    for (Window* c : d->children)
        if (static_cast<int>(c->id) == id) return c->handle;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* w = Find(hwnd);
    return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

// ---- showing, enabling, placing ---------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd)
{
    // Translates the command into SetWindowPos flags plus style changes and lets that function do
    // the work. The return value tells whether the window was visible before, not whether the call
    // succeeded.
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (w->messageOnly) return FALSE;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    bool child = (w->style & WS_CHILD) != 0;
    bool show = cmd != SW_HIDE;
    UINT flags = SWP_NOSIZE | SWP_NOMOVE;
    RECT target = w->window;
    bool resize = false;
    switch (cmd) {
    case SW_HIDE:
        if (!wasVisible) return FALSE;
        flags |= SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
        // Both commands leave activation alone; SW_SHOWNA additionally keeps the z-order.
        if (cmd == SW_SHOWNA) flags |= SWP_NOZORDER;
        break;
    case SW_SHOWMINNOACTIVE:
        flags |= SWP_SHOWWINDOW | SWP_NOACTIVATE;
        // The minimize and maximize bits are set before SetWindowPos, because DefWindowPosChanged
        // reads them to choose the kind it reports in WM_SIZE.
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        break;
    case SW_SHOWMAXIMIZED: {
        flags |= SWP_SHOWWINDOW;
        RECT area{};
        // A maximized child fills its parent's client area, in the parent's coordinates.
        if (w->parent) GetClientRect(w->parent->handle, &area);
        else {
            // The work area of the monitor showing the window: off the desktop's panels.
            MONITORINFO info;
            if (GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) area = info.rcWork;
            else SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        }
        target = area;
        // The normal rectangle is saved on the first maximize only. Repeating the command would
        // otherwise overwrite it with the maximized rectangle, and restoring would have no effect.
        if (!(w->style & WS_MAXIMIZE)) w->restored = w->window;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        resize = true;
        break;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        flags |= SWP_SHOWWINDOW | (cmd == SW_MINIMIZE ? SWP_NOACTIVATE : 0);
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        break;
    default:
        flags |= SWP_SHOWWINDOW;
        // Read before the style bits are cleared on the next step. Plain SW_SHOW keeps a minimized
        // or maximized state as it is.
        if ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) && (w->style & WS_MAXIMIZE)) {
            target = w->restored;
            resize = true;
        }
        if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        break;
    }
    // Showing or hiding a child neither activates it nor changes its place among its siblings.
    if (child) flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    // WM_SHOWWINDOW is sent on a real change, and before the visible bit changes in SetWindowPos.
    if (show != wasVisible) {
        Deliver(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!(w = Find(hwnd))) return wasVisible ? TRUE : FALSE;
    }
    if (resize) flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
    SetWindowPos(hwnd, HWND_TOP, target.left, target.top, target.right - target.left, target.bottom - target.top,
                 flags);
    if (!(w = Find(hwnd))) return wasVisible ? TRUE : FALSE;
    if (!show && child && S().focus && (S().focus == w || IsDescendant(w, S().focus))) {
        // A window of a program being deactivated must not pull the
        // activation back by taking the focus.
        if (TopLevelOf(w) == S().active) SetFocus(w->parent->handle);
        else SetFocusTo(w->parent);
    }
    if ((cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE) && S().active == w)
        ActivateOtherWindow(w);
    return wasVisible ? TRUE : FALSE;
}

// Switches the disabled bit and returns whether the window was disabled before. A call that
// changes nothing sends no message.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        Deliver(w, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        // WM_CANCELMODE goes out while the window is still enabled, so that it can end a running
        // mode such as mouse capture.
        Deliver(w, WM_CANCELMODE, 0, 0);
        if (!(w = Find(hwnd))) return FALSE;
        w->style |= WS_DISABLED;
        // A disabled window must not hold the keyboard focus, and neither may anything inside it.
        if (S().focus && (S().focus == w || IsDescendant(w, S().focus))) SetFocus(nullptr);
        if (!(w = Find(hwnd))) return FALSE;
        Deliver(w, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled ? TRUE : FALSE;
}

namespace {
// Private marks added to the flags of WM_WINDOWPOSCHANGED. They tell DefWindowPosChanged that the
// client area kept its size or position, so WM_SIZE or WM_MOVE can be left out.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;
}  // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // Central routine for moving, sizing, stacking, showing and hiding. It asks the window through
    // WM_WINDOWPOSCHANGING, computes the new rectangles, commits them, repaints and activates as
    // needed, and then reports the result.
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    // Requests to show a visible window or hide a hidden one are dropped, so the show and hide
    // flags further down stand for actual changes.
    if ((flags & SWP_SHOWWINDOW) && wasVisible) flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !wasVisible) flags &= ~SWP_HIDEWINDOW;
    if (w->messageOnly) flags &= ~(SWP_SHOWWINDOW | SWP_HIDEWINDOW);
    if (insertAfter == hwnd) flags |= SWP_NOZORDER;
    WINDOWPOS wp;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    // Ignored coordinates are replaced by the current ones, so the handler sees real values
    // instead of whatever the caller passed.
    wp.x = (flags & SWP_NOMOVE) ? w->window.left : x;
    wp.y = (flags & SWP_NOMOVE) ? w->window.top : y;
    wp.cx = (flags & SWP_NOSIZE) ? w->window.right - w->window.left : cx;
    wp.cy = (flags & SWP_NOSIZE) ? w->window.bottom - w->window.top : cy;
    wp.flags = flags;
    if (!(flags & SWP_NOSENDCHANGING)) {
        Deliver(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!(w = Find(hwnd))) return FALSE;
        // The handler may have altered the position, the size and the flags, so everything that
        // follows works from the structure.
        flags = wp.flags;
    }
    int newCx = std::max(0, wp.cx);
    int newCy = std::max(0, wp.cy);
    RECT oldWindow = w->window;
    RECT oldClient = w->client;
    RECT newWindow{wp.x, wp.y, wp.x + newCx, wp.y + newCy};
    // The no-move flag wins over a position the handler changed without clearing it; the size
    // below is treated the same way.
    if (flags & SWP_NOMOVE) newWindow = RectOffset(newWindow, oldWindow.left - newWindow.left, oldWindow.top - newWindow.top);
    if (flags & SWP_NOSIZE) {
        newWindow.right = newWindow.left + (oldWindow.right - oldWindow.left);
        newWindow.bottom = newWindow.top + (oldWindow.bottom - oldWindow.top);
    }
    bool moved = newWindow.left != oldWindow.left || newWindow.top != oldWindow.top;
    bool sized = (newWindow.right - newWindow.left) != (oldWindow.right - oldWindow.left) ||
                 (newWindow.bottom - newWindow.top) != (oldWindow.bottom - oldWindow.top);
    // The client area normally travels with the window. Moving a window from 10,10 to 20,15 shifts
    // a client corner at 14,30 to 24,35. The frame is calculated anew only on a size change or on
    // explicit request.
    RECT newClient = RectOffset(oldClient, newWindow.left - oldWindow.left, newWindow.top - oldWindow.top);
    if (sized || (flags & SWP_FRAMECHANGED)) {
        SendNcCalcSize(w, newWindow, oldWindow, oldClient, newClient);
        if (!(w = Find(hwnd))) return FALSE;
    }
    w->window = newWindow;
    w->client = newClient;
    bool clientMoved = newClient.left != oldClient.left || newClient.top != oldClient.top;
    bool clientSized = (newClient.right - newClient.left) != (oldClient.right - oldClient.left) ||
                       (newClient.bottom - newClient.top) != (oldClient.bottom - oldClient.top);
    bool restacked = false;
    if (!(flags & SWP_NOZORDER)) {
        // The list is copied, not referenced, so that the comparison afterwards shows whether the
        // order really changed.
        auto before = w->parent ? w->parent->children : S().topLevels;
        ApplyZOrder(w, wp.hwndInsertAfter, !(flags & SWP_NOOWNERZORDER));
        restacked = before != (w->parent ? w->parent->children : S().topLevels);
    }
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    // The surface must have the new size before the invalidation below leads to drawing.
    if (sized) EnsureSurface(w);
    bool nowVisible = (w->style & WS_VISIBLE) != 0;
    if (!(flags & SWP_NOREDRAW)) {
        // A top-level window keeps its own surface: moving or restacking it
        // shows the same pixels elsewhere, nothing to repaint.
        bool sharesSurface = w->parent != nullptr;
        if (nowVisible && (sized || (flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) || (sharesSurface && (moved || restacked))))
            InvalidateWindow(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        // A visible child that moved, changed size or disappeared uncovers part of its parent, so
        // the parent is repainted where the child used to be.
        if (w->parent && IsVisibleDeep(w->parent) && ((wasVisible && (moved || sized)) || (flags & SWP_HIDEWINDOW)))
            InvalidateExposed(w->parent, oldWindow);
    }
    // Hiding the active top-level window passes activation to another one, so input does not stay
    // with an invisible window.
    if ((flags & SWP_HIDEWINDOW) && !w->parent) {
        if (S().active == w) ActivateOtherWindow(w);
        if (!(w = Find(hwnd))) return TRUE;
    }
    if (!(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) && !w->messageOnly && (w->style & WS_VISIBLE) &&
        !(w->exStyle & WS_EX_NOACTIVATE)) {
        ActivateWindow(w, false, true);
        if (!(w = Find(hwnd))) return TRUE;
    }
    NotifyDisplay(TopLevelOf(w));
    if ((flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) && !w->parent && !w->messageOnly) PublishWindows();
    // The final message describes what really happened: actual coordinates, plus flags for each
    // part that did not change, even if the caller had asked for it.
    WINDOWPOS done = wp;
    done.x = newWindow.left;
    done.y = newWindow.top;
    done.cx = newWindow.right - newWindow.left;
    done.cy = newWindow.bottom - newWindow.top;
    done.flags = flags;
    if (!clientMoved) done.flags |= kNoClientMove;
    if (!clientSized) done.flags |= kNoClientSize;
    if (!moved) done.flags |= SWP_NOMOVE;
    if (!sized) done.flags |= SWP_NOSIZE;
    Deliver(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    return TRUE;
}

// DefWindowProc's answer to WM_WINDOWPOSCHANGED.
void quelvo::win::detail::DefWindowPosChanged(HWND hwnd, const WINDOWPOS* wp)
{
    // WM_MOVE and WM_SIZE are produced here rather than in SetWindowPos, so a window procedure
    // that swallows WM_WINDOWPOSCHANGED does not receive them. Both describe the client area, not
    // the outer frame.
    Window* w = Find(hwnd);
    if (!w || !wp) return;
    if (!(wp->flags & kNoClientMove))
        Deliver(w, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->client.left), static_cast<WORD>(w->client.top)));
    if (!(w = Find(hwnd))) return;
    if (!(wp->flags & kNoClientSize)) {
        WPARAM kind = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
        Deliver(w, WM_SIZE, kind,
                MAKELPARAM(static_cast<WORD>(w->client.right - w->client.left),
                           static_cast<WORD>(w->client.bottom - w->client.top)));
    }
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Activation is not suppressed here, so this can also activate a top-level window.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// ---- coordinates ---------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    if (!rect) return FALSE;
    if (hwnd == kDesktop) {
        *rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    *rect = ScreenWindowRect(w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    if (!rect) return FALSE;
    // The desktop has no frame, so its client and window rectangles are the same.
    if (hwnd == kDesktop) return GetWindowRect(hwnd, rect);
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    *rect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

namespace {
// Gives the screen position of a client area's top left corner. Null and the desktop both count as
// the screen itself, which MapWindowPoints needs.
bool OriginOf(HWND hwnd, POINT& origin)
{
    if (!hwnd || hwnd == kDesktop) {
        origin = {0, 0};
        return true;
    }
    Window* w = Find(hwnd);
    if (!w) return false;
    origin = ClientOrigin(w);
    return true;
}
}  // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT pt)
{
    POINT o;
    // Null is refused separately because OriginOf accepts it as the screen.
    if (!pt || !OriginOf(hwnd, o) || !hwnd) return FALSE;
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt)
{
    POINT o;
    if (!pt || !OriginOf(hwnd, o) || !hwnd) return FALSE;
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

// Shifts points by the difference of the two origins. From a window at 100,50 to one at 30,20 the
// shift is 70,30, so point 5,5 becomes 75,35. The shift is also returned, x in the low word and y
// in the high word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    POINT a, b;
    if (!OriginOf(from, a) || !OriginOf(to, b)) {
        // Zero is also a valid result for windows with the same origin, so the error code marks
        // the failure.
        SetLastError(1400);
        return 0;
    }
    int dx = a.x - b.x;
    int dy = a.y - b.y;
    // A null array is allowed; the caller then just gets the shift.
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace {
// A shape region narrows the window's rectangle. It is stored relative to the window's top left
// corner, so the screen point is converted before the test.
bool ContainsScreenPoint(const Window* w, POINT pt)
{
    RECT r = ScreenWindowRect(w);
    if (!PtInRect(&r, pt)) return false;
    if (!w->shapeRegion) return true;
    return PtInRegion(w->shapeRegion, pt.x - r.left, pt.y - r.top) != FALSE;
}

// Deepest visible, enabled child containing pt; windows answering
// HTTRANSPARENT are passed over in favour of those beneath.
Window* HitChild(Window* w, POINT pt, std::vector<Window*>& skip)
{
    RECT cr = ScreenClientRect(w);
    // A point on the frame belongs to w itself, since children live in the client area.
    if (!PtInRect(&cr, pt)) return w;
    for (Window* c : w->children) {
        if (!(c->style & WS_VISIBLE) || !ContainsScreenPoint(c, pt)) continue;
        if (std::find(skip.begin(), skip.end(), c) != skip.end()) continue;
        // A disabled child does not take the hit; its parent receives it instead.
        if (c->style & WS_DISABLED) return w;
        return HitChild(c, pt, skip);
    }
    return w;
}
}  // namespace

namespace quelvo::win::detail {
// Window under a screen point and its hit-test code (sent WM_NCHITTEST).
Window* HitTestPoint(POINT pt, LRESULT& hit)
{
    // Windows that answered HTTRANSPARENT collect here, and each round searches again from the top
    // without them. The pointers serve for comparison and are not dereferenced, because a handler
    // may have destroyed a window in the meantime. The number of rounds is bounded in case windows
    // keep being skipped or recreated.
    std::vector<Window*> skip;
    for (int guard = 0; guard < 64; ++guard) {
        Window* found = nullptr;
        for (Window* t : S().topLevels) {
            if (!(t->style & WS_VISIBLE) || !ContainsScreenPoint(t, pt)) continue;
            if (std::find(skip.begin(), skip.end(), t) != skip.end()) continue;
            found = (t->style & WS_DISABLED) ? t : HitChild(t, pt, skip);
            break;
        }
        if (!found) {
            hit = HTNOWHERE;
            return nullptr;
        }
        // Disabled windows are not asked through WM_NCHITTEST; the caller gets the window together
        // with an error code.
        if (found->style & WS_DISABLED) {
            hit = HTERROR;
            return found;
        }
        HWND h = found->handle;
        hit = Deliver(found, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
        // The window was destroyed while answering, so the search starts over with the current
        // tree.
        if (!Find(h)) continue;
        if (hit != HTTRANSPARENT) return found;
        skip.push_back(found);
    }
    hit = HTNOWHERE;
    return nullptr;
}
}  // namespace quelvo::win::detail

HWND WindowFromPoint(POINT pt)
{
    LRESULT hit;
    Window* w = HitTestPoint(pt, hit);
    return w ? w->handle : nullptr;
}

// Tests the direct children from top to bottom without sending messages, unlike HitTestPoint. The
// point is relative to the parent's client area: outside it the result is null, and inside it
// without a match the parent itself.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags)
{
    Window* p = Find(parent);
    if (!p) return nullptr;
    RECT r{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    if (!PtInRect(&r, pt)) return nullptr;
    POINT screen = pt;
    POINT o = ClientOrigin(p);
    screen.x += o.x;
    screen.y += o.y;
    for (Window* c : p->children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT)) continue;
        if (ContainsScreenPoint(c, screen)) return c->handle;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) { return ChildWindowFromPointEx(parent, pt, CWP_ALL); }

// ---- window data ---------------------------------------------------------

namespace {
// Checks that a value lies wholly within the class's extra bytes. With 8 bytes and a 4-byte value,
// index 4 fits (4 + 4 = 8) but index 6 does not (6 + 4 = 10). Negative indexes are refused first,
// as the conversion to unsigned would turn them into huge values.
bool ExtraSlot(Window* w, int index, std::size_t bytes, unsigned char*& at)
{
    if (index < 0 || static_cast<std::size_t>(index) + bytes > static_cast<std::size_t>(w->cls->wndExtra)) return false;
    at = reinterpret_cast<unsigned char*>(w->extra.data()) + index;
    return true;
}

// Changes one of the two style fields and returns its earlier value. WM_STYLECHANGING comes first
// and may edit the proposed value; WM_STYLECHANGED follows the change.
LONG_PTR ChangeStyle(Window* w, int which, DWORD value)
{
    DWORD& field = which == GWL_STYLE ? w->style : w->exStyle;
    DWORD old = field;
    STYLESTRUCT ss{old, value};
    HWND hwnd = w->handle;
    Deliver(w, WM_STYLECHANGING, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(&ss));
    if (!(w = Find(hwnd))) return static_cast<LONG_PTR>(static_cast<LONG>(old));
    DWORD& target = which == GWL_STYLE ? w->style : w->exStyle;
    // The topmost bit survives unchanged, because it must agree with the window's place in the
    // z-order. ApplyZOrder changes the two together.
    DWORD keep = which == GWL_EXSTYLE ? (target & WS_EX_TOPMOST) : 0;
    target = which == GWL_EXSTYLE ? ((ss.styleNew & ~WS_EX_TOPMOST) | keep) : ss.styleNew;
    // The handler of the first message could have overwritten the old value, so it is put back
    // before the second one.
    ss.styleOld = old;
    Deliver(w, WM_STYLECHANGED, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(&ss));
    return static_cast<LONG_PTR>(static_cast<LONG>(old));
}
}  // namespace

LONG_PTR GetWindowLongA(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w) {
        SetLastError(1400);
        return 0;
    }
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWL_ID: return w->id;
    case GWL_USERDATA: return w->userData;
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
        // The parent takes precedence, and the owner is reported when there is none.
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : w->owner ? w->owner->handle : nullptr);
    default: {
        unsigned char* at = nullptr;
        if (!ExtraSlot(w, index, sizeof(LONG), at)) {
            SetLastError(1413);  // invalid index
            return 0;
        }
        LONG v;
        // The index need not be a multiple of the value's size, so the bytes are copied rather
        // than read through a cast pointer.
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    }
}

LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = Find(hwnd);
    if (!w) {
        SetLastError(IsRemote(hwnd) ? 5 : 1400);
        return 0;
    }
    // The old value is read through the getter before anything changes, and it is what most of the
    // cases below return.
    LONG_PTR old = GetWindowLongA(hwnd, index);
    switch (index) {
    case GWL_WNDPROC:
        // A window without a procedure could not answer messages, so null is refused and the
        // current one stays.
        if (!value) return 0;
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWL_STYLE: return ChangeStyle(w, GWL_STYLE, static_cast<DWORD>(value));
    case GWL_EXSTYLE: return ChangeStyle(w, GWL_EXSTYLE, static_cast<DWORD>(value));
    case GWL_ID: w->id = value; return old;
    case GWL_USERDATA: w->userData = value; return old;
    case GWL_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWL_HWNDPARENT:
        // Despite the index name this changes the owner, and has no effect on a window with a
        // parent. A window cannot own itself, as the walk along owners in GetAncestor would then
        // not end.
        if (!w->parent) {
            Window* o = Find(reinterpret_cast<HWND>(value));
            w->owner = o && o != w ? TopLevelOf(o) : nullptr;
        }
        return old;
    default: {
        unsigned char* at = nullptr;
        if (!ExtraSlot(w, index, sizeof(LONG), at)) {
            SetLastError(1413);
            return 0;
        }
        LONG v = static_cast<LONG>(value);
        std::memcpy(at, &v, sizeof v);
        return old;
    }
    }
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    // Negative indexes name the standard fields and share the code of the LONG variant. Offsets
    // from zero up address pointer-sized values in the extra bytes.
    if (index < 0) return GetWindowLongA(hwnd, index);
    unsigned char* at = nullptr;
    if (!ExtraSlot(w, index, sizeof(LONG_PTR), at)) return 0;
    LONG_PTR v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    if (index < 0) return SetWindowLongA(hwnd, index, value);
    unsigned char* at = nullptr;
    if (!ExtraSlot(w, index, sizeof(LONG_PTR), at)) return 0;
    LONG_PTR old;
    std::memcpy(&old, at, sizeof old);
    std::memcpy(at, &value, sizeof value);
    return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!proc) return 0;
    // The counter stays raised while the procedure runs, so FreeGraveyard cannot release windows
    // that this call chain may still refer to.
    ++S().inSend;
    LRESULT r = proc(hwnd, msg, wParam, lParam);
    --S().inSend;
    return r;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    if (IsRemote(hwnd)) {
        SetLastError(5);
        return FALSE;
    }
    // The text is set through a message, so the window procedure can react to it or refuse;
    // DefSetText does the default work. Null is passed on as an empty string.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    // Terminated up front, so a window that does not answer WM_GETTEXT leaves an empty string and
    // not old buffer content.
    buffer[0] = '\0';
    if (Find(hwnd)) return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
    RemoteWindow r;
    if (RemoteWindowExists(hwnd, &r)) return CopyText(r.title, buffer, size);
    return 0;
}

int GetWindowTextLengthA(HWND hwnd)
{
    if (Find(hwnd)) return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
    RemoteWindow r;
    if (RemoteWindowExists(hwnd, &r)) return static_cast<int>(r.title.size());
    return 0;
}

namespace quelvo::win::detail {
// DefWindowProc's WM_SETTEXT / WM_GETTEXT.
LRESULT DefSetText(Window* w, LPCSTR text)
{
    w->text = text ? text : "";
    // Titles of top-level windows can be read from other processes, so a change has to be
    // published again.
    if (!w->parent && !w->messageOnly) PublishWindows();
    if ((w->style & WS_CAPTION) == WS_CAPTION) InvalidateFrame(w);
    return TRUE;
}

LRESULT DefGetText(Window* w, WPARAM size, LPSTR buffer) { return CopyText(w->text, buffer, static_cast<int>(size)); }
}  // namespace quelvo::win::detail

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data)
{
    Window* w = Find(hwnd);
    if (!w || !name) return FALSE;
    std::string key = AtomName(name);
    // Names are compared without regard to case and an existing entry is overwritten, which keeps
    // one entry per name.
    for (auto& [k, v] : w->props)
        if (strcasecmp(k.c_str(), key.c_str()) == 0) {
            v = data;
            return TRUE;
        }
    w->props.emplace_back(key, data);
    return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name)
{
    Window* w = Find(hwnd);
    if (!w || !name) return nullptr;
    std::string key = AtomName(name);
    for (auto& [k, v] : w->props)
        if (strcasecmp(k.c_str(), key.c_str()) == 0) return v;
    return nullptr;
}

// Removes the entry and hands the stored value back without freeing it, so whatever it refers to
// remains the caller's business.
HANDLE RemovePropA(HWND hwnd, LPCSTR name)
{
    Window* w = Find(hwnd);
    if (!w || !name) return nullptr;
    std::string key = AtomName(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (strcasecmp(it->first.c_str(), key.c_str()) == 0) {
            HANDLE v = it->second;
            w->props.erase(it);
            return v;
        }
    return nullptr;
}

// ---- finding and enumerating --------------------------------------------

namespace {
// A null argument matches anything. Class names ignore case, while titles must be identical.
bool Matches(const std::string& cls, const std::string& title, LPCSTR className, LPCSTR windowName)
{
    if (className) {
        if (IS_INTRESOURCE(className)) {
            // An atom may be the class's own "#number" name or stand for a class registered under
            // a string, so the second case is resolved through the class table.
            if (AtomName(className) != cls) {
                auto c = FindClass(className);
                if (!c || c->name != cls) return false;
            }
        } else if (strcasecmp(cls.c_str(), className) != 0) {
            return false;
        }
    }
    if (windowName && title != windowName) return false;
    return true;
}
}  // namespace

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName)
{
    std::vector<Window*> list;
    if (parent == HWND_MESSAGE) list = S().messageOnly;
    else if (!parent || parent == kDesktop) list = S().topLevels;
    else if (Window* p = Find(parent)) list = p->children;
    else return nullptr;
    // Without a starting window the search accepts from the first entry. Otherwise entries are
    // skipped up to and including childAfter, which lets a caller step through all matches by
    // passing the last result.
    bool passed = childAfter == nullptr;
    for (Window* w : list) {
        if (!passed) {
            passed = w->handle == childAfter;
            continue;
        }
        if (Matches(w->cls->name, w->text, className, windowName)) return w->handle;
    }
    // Other processes contribute top-level windows only, so a search below a particular parent
    // ends here.
    if (parent && parent != kDesktop) return nullptr;
    if (!passed && childAfter && !IsRemote(childAfter)) return nullptr;
    for (const RemoteWindow& r : RemoteWindows()) {
        // If childAfter was one of our own windows, it has been passed already and the foreign
        // list is searched from its start. If it is foreign, skipping continues here.
        if (!passed) {
            passed = r.hwnd == childAfter;
            continue;
        }
        if (Matches(r.className, r.title, className, windowName)) return r.hwnd;
    }
    return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) { return FindWindowExA(nullptr, nullptr, className, windowName); }

namespace {

// Theme switches and colour changes of the drawing layer reach every
// top-level window of the program, hidden utility windows included.
void BroadcastToTopLevels(UINT msg)
{
    // Handlers may create or destroy windows while the message goes round, so it works from a
    // copied list of handles and checks each one before sending.
    std::vector<HWND> all;
    for (Window* w : S().topLevels) all.push_back(w->handle);
    for (HWND h : all)
        if (Find(h)) SendMessageA(h, msg, 0, 0);
}

// The constant exists for its initialiser, which connects the two listeners to the drawing layer
// when the program starts.
[[maybe_unused]] const bool kDrawingListeners = [] {
    quelvo::gfx::SetThemeChangeListener([] { BroadcastToTopLevels(WM_THEMECHANGED); });
    quelvo::gfx::SetSysColorChangeListener([] { BroadcastToTopLevels(WM_SYSCOLORCHANGE); });
    return true;
}();

}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param)
{
    if (!proc) return FALSE;
    std::vector<HWND> all;
    for (Window* w : S().topLevels) all.push_back(w->handle);
    for (const RemoteWindow& r : RemoteWindows()) all.push_back(r.hwnd);
    // The callback may destroy windows, so our own are checked again just before their turn.
    // Returning zero from the callback ends the enumeration.
    for (HWND h : all) {
        if (!IsRemote(h) && !Find(h)) continue;
        if (!proc(h, param)) break;
    }
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param)
{
    Window* p = Find(parent);
    if (!p || !proc) return FALSE;
    std::vector<HWND> all;
    // Collects the whole subtree with each window before its own children. The handles are
    // gathered before the first callback, since callbacks may change the tree.
    std::function<void(Window*)> walk = [&](Window* w) {
        for (Window* c : w->children) {
            all.push_back(c->handle);
            walk(c);
        }
    };
    walk(p);
    for (HWND h : all) {
        if (!Find(h)) continue;
        if (!proc(h, param)) break;
    }
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    auto v = reinterpret_cast<std::uintptr_t>(hwnd);
    // The upper 32 bits of a handle hold the process id: 0x0000123400000005 belongs to process
    // 0x1234, which is 4660.
    DWORD pid = static_cast<DWORD>(v >> 32);
    bool valid = Find(hwnd) != nullptr || (pid != 0 && pid != OwnPid() && RemoteWindowExists(hwnd, nullptr));
    if (!valid) {
        if (processId) *processId = 0;
        SetLastError(1400);
        return 0;
    }
    if (processId) *processId = pid;
    return pid;  // one user-interface thread per process
}

// ---- window regions ---------------------------------------------------------

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw)
{
    Window* w = Find(hwnd);
    if (!w) return 0;
    // The parent is invalidated over the full rectangle, as a new shape can uncover areas that the
    // old one hid.
    if (w->parent) InvalidateExposed(w->parent, w->window);
    // The previous region is released here. Passing null as the new one gives the window back its
    // plain rectangular outline.
    if (w->shapeRegion) DeleteObject(w->shapeRegion);
    w->shapeRegion = region;  // the window owns it from now on
    if (redraw) InvalidateWindow(w, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    NotifyDisplay(TopLevelOf(w));
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region)
{
    Window* w = Find(hwnd);
    if (!w || !region || !w->shapeRegion) return RGN_ERROR;
    // The shape is copied into the caller's region, so the window keeps its own and the caller may
    // delete the copy.
    return CombineRgn(region, w->shapeRegion, nullptr, RGN_COPY);
}

namespace quelvo::win {

// Stores the function without calling it; FindClass runs it on the next failed lookup, even if
// earlier providers have already run.
void AddClassProvider(std::function<void()> registerClasses)
{
    if (registerClasses) Providers().providers.push_back(std::move(registerClasses));
}

}  // namespace quelvo::win

namespace quelvo::win {
// Brings the window's state in line with a maximize change without moving it or going through
// SetWindowPos. It returns early if the state already agrees, so a repeated report sends no second
// WM_SIZE.
void MaximizedByDisplay(HWND hwnd, bool maximized)
{
    Window* w = Find(hwnd);
    if (!w || w->parent || w->messageOnly || ((w->style & WS_MAXIMIZE) != 0) == maximized) return;
    if (maximized) {
        // Keeps the normal rectangle so that a later restore through ShowWindow has a target. A
        // minimized window is left out and retains what was saved before.
        if (!(w->style & WS_MINIMIZE)) w->restored = w->window;
        w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    } else {
        w->style &= ~WS_MAXIMIZE;
    }
    RECT c{};
    GetClientRect(hwnd, &c);
    Deliver(w, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
            MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
}
}  // namespace quelvo::win

namespace quelvo::win::detail {
// Makes all providers due again, so the next lookup that misses registers their classes anew. The
// class list itself is not touched here.
void ForgetRegisteredClasses() { Providers().ran = 0; }
}  // namespace quelvo::win::detail
