// Control objects, class registration and helpers shared by the controls.
#include "platform/controls/control_base.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/controls/listbox.h"
#include "platform/controls/winctl.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/system/libraries.h"
#include "platform/windows/display.h"
#include "platform/windows/loop.h"

namespace quelvo::ctl::detail {

namespace {

// Written by AllowModalOnHeadlessDisplay and read by ModalUiAvailable; while false, a headless
// display makes modal UI count as unavailable.
bool gModalOnHeadless = false;

// Owners of the control objects. A window dropped without WM_NCDESTROY (a
// reset window manager) leaves its object here until the next attach to a
// window of the same handle. The table outlives static destruction on
// purpose: objects still in it may hold drawing objects whose tables are
// gone by then.
std::unordered_map<HWND, std::unique_ptr<Control>>& Objects()
{
    static auto* objects = new std::unordered_map<HWND, std::unique_ptr<Control>>();
    return *objects;
}

}  // namespace

// The parent gets the control id in the low word and the code in the high word, so id 5 with code
// 1 arrives as 0x00010005. SendMessageA returns only after the parent has handled it. If the
// parent destroys the control there, Dispatch frees this object, so callers must not assume the
// object outlives the call.
void Control::Notify(WORD code) const
{
    HWND parent = GetParent(hwnd_);
    if (!parent) return;
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd_)), code),
                 reinterpret_cast<LPARAM>(hwnd_));
}

// Returns true when the message was consumed; result is left untouched otherwise. Only the font
// handle is stored, so the font must stay valid while the control uses it.
bool Control::FontMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (msg == WM_SETFONT) {
        font_ = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) InvalidateRect(hwnd_, nullptr, TRUE);
        result = 0;
        return true;
    }
    if (msg == WM_GETFONT) {
        result = reinterpret_cast<LRESULT>(font_);
        return true;
    }
    return false;
}

// A brush from the parent is taken as it is, with whatever colours the parent set on dc. Without
// one, text and background colours are set here to match the fallback, which is a plain system
// colour index without the + 1 used for class brushes. The caller must not delete the brush, since
// it belongs to the parent or the system.
HBRUSH Control::ColourBrush(UINT ctlColorMsg, HDC dc, int fallback) const
{
    HWND parent = GetParent(hwnd_);
    HBRUSH brush = nullptr;
    if (parent)
        brush = reinterpret_cast<HBRUSH>(
            SendMessageA(parent, ctlColorMsg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd_)));
    if (!brush) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(fallback));
        brush = GetSysColorBrush(fallback);
    }
    return brush;
}

// Unlike FontMessage, this clears result even when it returns false, so a caller must not keep an
// earlier value in it.
bool Control::PaintMessage(UINT msg, WPARAM wParam, LRESULT& result)
{
    result = 0;
    switch (msg) {
    // Claims the background as erased, which leaves Paint to cover the whole client area.
    case WM_ERASEBKGND: result = 1; return true;
    case WM_PAINT: {
        // A window that paints a subclassed control passes the device
        // context of its own BeginPaint; the update region is spent by then.
        if (wParam) {
            Paint(reinterpret_cast<HDC>(wParam));
            return true;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        if (dc) Paint(dc);
        EndPaint(hwnd_, &ps);
        return true;
    }
    case WM_PRINTCLIENT:
        if (wParam) Paint(reinterpret_cast<HDC>(wParam));
        return true;
    default: return false;
    }
}

// Metrics come from the font selected in the device context, so the control's font is selected for
// the measurement and the old one put back before the release.
int Control::FontHeight() const
{
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, Font());
    int h = LineHeight(dc);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    return h;
}

// The client rectangle starts at 0,0, so shifting it by the mapped origin is enough: a 100 by 20
// client area at screen 300,200 gives 300,200,400,220.
RECT ScreenClientRect(HWND hwnd)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    POINT o{0, 0};
    ClientToScreen(hwnd, &o);
    OffsetRect(&r, o.x, o.y);
    return r;
}

// Reads kControlSlot only; a control attached under a different slot is not found here. The window
// must belong to a class that keeps a Control pointer in that slot.
Control* Lookup(HWND hwnd)
{
    auto* c = reinterpret_cast<Control*>(GetWindowLongPtrA(hwnd, kControlSlot));
    return c;
}

void Attach(HWND hwnd, std::unique_ptr<Control> control, int slot)
{
    // The raw pointer has to be stored before the move below empties control. The table owns the
    // object and the slot merely refers to it; assigning to an existing entry destroys the object
    // left under a reused handle.
    SetWindowLongPtrA(hwnd, slot, reinterpret_cast<LONG_PTR>(control.get()));
    Objects()[hwnd] = std::move(control);
}

LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int slot)
{
    auto* c = reinterpret_cast<Control*>(GetWindowLongPtrA(hwnd, slot));
    // Messages that arrive before Attach, or after the slot was cleared, get default handling.
    if (!c) return DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT r = c->Handle(msg, wParam, lParam);
    // The control handles its last message before it is freed. The table is searched only after
    // Handle returns, as handlers may change it, and c is just compared, so an object attached
    // meanwhile under the same handle survives.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, slot, 0);
        auto it = Objects().find(hwnd);
        if (it != Objects().end() && it->second.get() == c) Objects().erase(it);
    }
    return r;
}

// The casts to SHORT keep the sign: with the mouse captured, a low word of 0xFFFB means x = -5,
// not 65531.
POINT PointFrom(LPARAM lParam)
{
    return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

std::string WindowText(HWND hwnd)
{
    int n = GetWindowTextLengthA(hwnd);
    // One extra byte holds the terminator GetWindowTextA writes; the string is then cut to the
    // count really copied, so "OK" uses a buffer of 3 and ends with length 2.
    std::string s(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    int got = GetWindowTextA(hwnd, s.data(), static_cast<int>(s.size()));
    s.resize(static_cast<std::size_t>(std::max(got, 0)));
    return s;
}

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx): the bytes 61 C3 A9 62
// count as 3.
int CharCount(const std::string& s)
{
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Turns a character index, counted as in CharCount, into a byte position. In 61 C3 A9 62, index 2
// gives offset 3; an index of zero or less gives 0, and one past the end gives the size.
std::size_t ByteOffset(const std::string& s, int index)
{
    if (index <= 0) return 0;
    int n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == index) return i;
            ++n;
        }
    }
    return s.size();
}

int LineHeight(HDC dc)
{
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The result is at least 1, even when the metrics call fails and leaves tm zeroed.
    return std::max<int>(1, tm.tmHeight);
}

// Measures with the font currently selected in dc, so select it first. An ampersand marking a
// mnemonic is counted as an ordinary character.
int TextWidth(HDC dc, const std::string& s)
{
    if (s.empty()) return 0;
    SIZE sz{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &sz);
    return sz.cx;
}

void DrawLabel(HDC dc, const std::string& text, RECT rc, UINT format, bool enabled)
{
    SetBkMode(dc, TRANSPARENT);
    if (!enabled) {
        // Disabled text is drawn twice: a highlight copy one pixel right and down, then the grey
        // text, which must come second to lie on top. The text colour is restored, but the
        // background mode stays TRANSPARENT.
        COLORREF old = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT shadow = rc;
        OffsetRect(&shadow, 1, 1);
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &shadow, format);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
        SetTextColor(dc, old);
        return;
    }
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rc, format);
}

SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP bm{};
    // Values below 0x100, null included, are rejected without asking GDI; a size of 0 by 0 makes
    // DrawBitmap draw nothing.
    if (reinterpret_cast<ULONG_PTR>(bitmap) < 0x100 || !GetObjectA(bitmap, sizeof bm, &bm)) return SIZE{0, 0};
    return SIZE{bm.bmWidth, bm.bmHeight};
}

void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y)
{
    SIZE size = BitmapSize(bitmap);
    if (size.cx <= 0 || size.cy <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(dc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
    // The bitmap must leave the memory context before that is deleted, as a bitmap can be selected
    // into only one context at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
}

char Mnemonic(const std::string& label) { return quelvo::win::MnemonicOf(label); }

bool ModalUiAvailable()
{
    return gModalOnHeadless || !dynamic_cast<quelvo::win::HeadlessDisplay*>(&quelvo::win::Display());
}

// Handles one message and returns false once WM_QUIT is seen. With an empty queue it first reports
// idleness to the owner, then blocks in GetMessageA.
bool PumpOne(HWND idleOwner, UINT idleKind)
{
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (idleOwner && IsWindow(idleOwner)) SendMessageA(idleOwner, WM_ENTERIDLE, idleKind, 0);
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            // WM_QUIT is already off the queue here; posting it again lets the enclosing message
            // loop end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
    } else if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
}

}  // namespace quelvo::ctl::detail

namespace quelvo::ctl {

using namespace detail;

void AllowModalOnHeadlessDisplay(bool allow) { gModalOnHeadless = allow; }

namespace {

void RegisterControlClasses()
{
    WNDCLASSA probe;
    // BUTTON stands for the whole set: if it exists, nothing is registered, which makes repeated
    // calls harmless.
    if (GetClassInfoA(nullptr, "BUTTON", &probe)) return;
    struct Entry {
        const char* name;
        WNDPROC proc;
        UINT style;
        int extra;
        HCURSOR cursor;
        int background;  // system colour + 1, 0 for none
    };
    const Entry entries[] = {
        {"BUTTON", ButtonProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, nullptr, 0},
        {"STATIC", StaticProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, nullptr, 0},
        {"SCROLLBAR", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, nullptr, 0},
        {"EDIT", EditProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, LoadCursorA(nullptr, IDC_IBEAM), 0},
        {"LISTBOX", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, nullptr, 0},
        {"COMBOBOX", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, kControlExtra, nullptr, 0},
        {kComboListClass, ComboListProc, CS_DBLCLKS | CS_SAVEBITS, kControlExtra, nullptr, 0},
        {kMenuClass, MenuWindowProc, CS_SAVEBITS | CS_DROPSHADOW, kControlExtra, nullptr, 0},
        {kDialogClass, DialogClassProc, CS_SAVEBITS | CS_DBLCLKS, DLGWINDOWEXTRA, nullptr, 0},
    };
    for (const Entry& e : entries) {
        WNDCLASSA wc;
        // CS_GLOBALCLASS lets windows be created from these classes under any module's instance
        // handle.
        wc.style = e.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = e.proc;
        wc.cbWndExtra = e.extra;
        wc.hCursor = e.cursor ? e.cursor : LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = e.background ? reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(e.background)) : nullptr;
        wc.lpszClassName = e.name;
        RegisterClassA(&wc);
    }
}

}  // namespace

// May be called repeatedly: the static initialiser installs the class provider and message range
// once, while the other steps run on each call. The final direct call is needed because adding the
// provider is only for later demand.
void InitControls()
{
    InstallStandardScrollBars();
    // Programs bind it by name from "User32.dll" where older systems lack it.
    quelvo::sys::RegisterLibraryFunction("USER32.DLL", "GetScrollBarInfo", reinterpret_cast<FARPROC>(&::GetScrollBarInfo));
    // After the window manager was reset, the classes come back on demand.
    static const bool provided = [] {
        quelvo::win::AddClassProvider(RegisterControlClasses);
        // A combo box and its list name each other by handle.
        quelvo::win::KeepMessagesInProcess(kLbSetCombo, kComboClose);
        return true;
    }();
    (void)provided;
    RegisterControlClasses();
}

}  // namespace quelvo::ctl

void InitCommonControls() { quelvo::ctl::InitControls(); }
