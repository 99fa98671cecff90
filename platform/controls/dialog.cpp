// Dialogs from templates in code, their default procedure and modal loop,
// dialog-item helpers and message boxes.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <optional>

#include "platform/controls/control_base.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/windows/display.h"

namespace quelvo::ctl::detail {

namespace {

// Attach and Dispatch use slot 0 unless told otherwise, and in a dialog that is DWLP_MSGRESULT.
// Each call for a dialog window must therefore pass this slot, or the object pointer and the
// message result would overwrite each other.
constexpr int kDialogSlot = 24;  // after DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER
constexpr DWORD kErrorResourceNotFound = 1814;

// Carries the dialog procedure through CreateWindowExA to WM_NCCREATE. It lives on the creator's
// stack, which is enough because it is read before that call returns.
struct CreateParams {
    DLGPROC proc = nullptr;
};

// State of one dialog window, shared by the window procedure, the modal loop and the functions
// that take a dialog handle. The object dies with its window on WM_NCDESTROY, so code holding a
// Dialog pointer must check IsWindow after anything that can run message handlers.
class Dialog : public Control {
public:
    using Control::Control;
    ~Dialog() override
    {
        if (ownFont_) DeleteObject(ownFont_);
    }
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // With `own` the dialog deletes the font later, as for the font made from a template.
    // WM_SETFONT passes false, so a font supplied by the program stays the program's to delete.
    void SetFont(HFONT font, bool own)
    {
        if (ownFont_) DeleteObject(ownFont_);
        ownFont_ = own ? font : nullptr;
        font_ = font;
    }
    HFONT DialogFont() const { return Font(); }
    // The starting value makes one dialog unit equal one pixel, until CreateFromTemplate stores
    // the real measure for MapDialogRect.
    SIZE base{4, 8};  // dialog base units of the font, in pixels
    bool modal = false;
    // Set by EndDialog and polled by the modal loop; `result` has a meaning only once this is
    // true.
    bool ended = false;
    INT_PTR result = 0;
    // 0 while no default is recorded; DM_GETDEFID then looks through the controls.
    int defId = 0;
    // The control to give the focus back to on activation. It may have been destroyed meanwhile,
    // so its readers check IsWindow and IsChild first.
    HWND savedFocus = nullptr;

private:
    HFONT ownFont_ = nullptr;
};

// The class name is checked before the cast, because another class may keep something else, or
// nothing, at this offset. A longer name is cut to 15 characters and still cannot equal "#32770".
// The way back goes through Control*, the type the slot holds.
Dialog* DialogOf(HWND hwnd)
{
    if (!IsWindow(hwnd)) return nullptr;
    char cls[16]{};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (std::strcmp(cls, kDialogClass) != 0) return nullptr;
    return static_cast<Dialog*>(reinterpret_cast<Control*>(GetWindowLongPtrA(hwnd, kDialogSlot)));
}

HWND FirstTabStop(HWND dialog)
{
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    return first;
}

// Moves the default look from the old button to the new one. Each control is asked through
// WM_GETDLGCODE first, since BM_SETSTYLE would turn a check box or radio button into a push
// button. The id is recorded even if no control has it.
void SetDefaultButton(HWND dialog, Dialog& d, int id)
{
    if (HWND old = GetDlgItem(dialog, d.defId))
        if (SendMessageA(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    d.defId = id;
    if (HWND now = GetDlgItem(dialog, id))
        if (SendMessageA(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)
            SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// The default behaviour, reached when the dialog procedure leaves a message unhandled or calls
// DefDlgProcA itself.
LRESULT Dialog::Handle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_ERASEBKGND: {
        auto dc = reinterpret_cast<HDC>(wParam);
        // Sent to the window itself rather than answered here, so that the dialog procedure can
        // supply its own brush first; otherwise the case below answers.
        HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageA(hwnd_, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd_)));
        RECT rc;
        GetClientRect(hwnd_, &rc);
        FillRect(dc, &rc, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORMSGBOX: {
        auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
        // Closing acts like a click on Cancel and destroys nothing; the dialog procedure decides.
        // The command is sent even without a Cancel button, with a null handle in lParam.
        PostMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd_, IDCANCEL)));
        return 0;
    case DM_GETDEFID: {
        // For a default id of 1 the answer is 0x534B0001. The high word tells a found button from
        // the plain 0 returned at the end.
        if (defId) return MAKELONG(static_cast<WORD>(defId), DC_HASDEFID);
        for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
                return MAKELONG(static_cast<WORD>(GetDlgCtrlID(c)), DC_HASDEFID);
        return 0;
    }
    case DM_SETDEFID: SetDefaultButton(hwnd_, *this, static_cast<int>(wParam)); return TRUE;
    case WM_NEXTDLGCTL: {
        // A nonzero low word of lParam means that wParam is the control's handle. Otherwise wParam
        // gives the direction: 0 for the next tab stop, anything else for the previous one.
        HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                     : GetNextDlgTabItem(hwnd_, GetFocus(), wParam != 0);
        if (target && IsChild(hwnd_, target)) {
            SetFocus(target);
            // Selects the whole text on arrival, so that typing replaces it, in controls that say
            // they understand EM_SETSEL.
            if (SendMessageA(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(target, EM_SETSEL, 0, -1);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && IsChild(hwnd_, f)) savedFocus = f;
        } else {
            HWND f = (savedFocus && IsWindow(savedFocus) && IsChild(hwnd_, savedFocus)) ? savedFocus : FirstTabStop(hwnd_);
            // The focus moves only when it is not already in the dialog, so a control chosen
            // before the activation message keeps it.
            if (f && !IsChild(hwnd_, GetFocus())) SetFocus(f);
        }
        return 0;
    // The dialog window does not hold the focus itself if it has a control to pass it to, as keys
    // would otherwise reach no control.
    case WM_SETFOCUS: {
        HWND f = (savedFocus && IsWindow(savedFocus) && IsChild(hwnd_, savedFocus)) ? savedFocus : FirstTabStop(hwnd_);
        if (f) SetFocus(f);
        return 0;
    }
    case WM_KILLFOCUS: return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(DialogFont());
    case WM_SETFONT: SetFont(reinterpret_cast<HFONT>(wParam), false); return 0;
    default: break;
    }
    return Default(msg, wParam, lParam);
}

// For these messages the procedure's return value is the answer itself, such as a brush handle.
// For the rest it only says "handled", and the answer is read from DWLP_MSGRESULT. The range test
// relies on the WM_CTLCOLOR messages having consecutive numbers.
bool ReturnsDirectly(UINT msg)
{
    return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_COMPAREITEM || msg == WM_VKEYTOITEM ||
           msg == WM_CHARTOITEM || msg == WM_INITDIALOG;
}

// The templates named by resource identifier or name.
std::map<std::pair<HINSTANCE, std::string>, DialogTemplate>& Templates()
{
    // Made on first use, so a template can be registered even from another file's static
    // initialiser. Pointers to entries stay valid while others are added, because a map does not
    // move its elements.
    static std::map<std::pair<HINSTANCE, std::string>, DialogTemplate> templates;
    return templates;
}

// Number 101 becomes "#101", and names are upper-cased so that lookup ignores case. The identifier
// test must come before the text is read, since such a "pointer" is just a small number.
std::string TemplateKey(LPCSTR name)
{
    if (!name) return {};
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    std::string key = name;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

const DialogTemplate* FindTemplate(HINSTANCE instance, LPCSTR name)
{
    auto it = Templates().find({instance, TemplateKey(name)});
    // Templates registered with a null instance serve as a fallback for all instances; one
    // registered for the instance itself wins.
    if (it == Templates().end()) it = Templates().find({nullptr, TemplateKey(name)});
    if (it == Templates().end()) {
        SetLastError(kErrorResourceNotFound);
        return nullptr;
    }
    return &it->second;
}

SIZE BaseUnitsOf(HFONT font)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE sz{};
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32A(dc, kAlphabet, 52, &sz);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The average width of 52 letters, rounded: a total of 338 gives 338 / 26 = 13, then (13 + 1)
    // / 2 = 7. The lower bound of 1 matters because MessageBoxA divides by these values.
    return SIZE{std::max<LONG>(1, (sz.cx / 26 + 1) / 2), std::max<LONG>(1, tm.tmHeight)};
}

// The caller owns the font. The negative height asks for character height without internal
// leading: 8 points at 96 dpi give -MulDiv(8, 96, 72) = -11.
HFONT TemplateFont(const DialogTemplate& t)
{
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    int pt = std::clamp(t.pointSize, 1, 72);
    std::string face = t.fontFace.substr(0, LF_FACESIZE - 1);
    return CreateFontA(-MulDiv(pt, dpi > 0 ? dpi : 96, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       0, 0, 0, 0, face.c_str());
}

// Converts the edges rather than the size, so controls that touch in dialog units also touch in
// pixels. With a base width of 7, an item from 0 to 5 ends at pixel 9 and a neighbour starting at
// 5 begins there.
RECT ToPixels(const SIZE& base, int x, int y, int cx, int cy)
{
    return RECT{MulDiv(x, base.cx, 4), MulDiv(y, base.cy, 8), MulDiv(x + cx, base.cx, 4), MulDiv(y + cy, base.cy, 8)};
}

// Refuses a null template, negative or huge sizes and items without a class. A template with no
// items passes.
bool ValidTemplate(const DialogTemplate* t)
{
    if (!t || t->cx < 0 || t->cy < 0 || t->cx > 10000 || t->cy > 10000) return false;
    return std::all_of(t->items.begin(), t->items.end(), [](const DialogItem& i) {
        return !i.className.empty() && i.cx >= 0 && i.cy >= 0 && i.cx <= 10000 && i.cy <= 10000;
    });
}

// Creates the hidden window, then its controls, then sends WM_INITDIALOG with `param`, and only
// afterwards shows it. Returns null if a step fails or the dialog destroys itself while
// initialising. The units must be known before anything is placed, so the font comes first.
HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param,
                        bool modal)
{
    InitControls();
    if (!ValidTemplate(t)) {
        SetLastError(87);
        return nullptr;
    }
    HFONT font = TemplateFont(*t);
    SIZE base = BaseUnitsOf(font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    // WS_VISIBLE is held back so that the user does not see a half-built dialog; it is looked at
    // again at the end. The DS_ bits removed here are dealt with in this function.
    DWORD style = t->style & ~(WS_VISIBLE | DS_SETFONT | DS_MODALFRAME | DS_CENTER | DS_3DLOOK | DS_CONTROL);
    DWORD exStyle = t->exStyle | ((t->style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0) |
                    ((t->style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
    if (t->style & DS_CONTROL) style |= WS_CHILD;
    if ((t->style & DS_MODALFRAME) && !(style & WS_CHILD)) style |= WS_DLGFRAME;
    RECT client = ToPixels(base, t->x, t->y, t->cx, t->cy);
    RECT frame{0, 0, client.right - client.left, client.bottom - client.top};
    // The template gives the client size, so the frame is added outside it. frame.left and
    // frame.top come out zero or negative, and adding them to the position puts the client corner,
    // not the frame corner, where the template asks.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    int w = frame.right - frame.left, h = frame.bottom - frame.top;
    int x = client.left + frame.left, y = client.top + frame.top;
    // A dialog is owned by a top-level window, even if the caller passed one of its controls. A
    // child dialog keeps the parent it was given.
    if (owner && !(style & WS_CHILD)) owner = GetAncestor(owner, GA_ROOT);
    if ((t->style & DS_CENTER) || (!(style & WS_CHILD) && t->x == 0 && t->y == 0)) {
        RECT area{0, 0, 0, 0};
        SIZE screen = quelvo::win::Display().ScreenSize();
        area.right = screen.cx;
        area.bottom = screen.cy;
        if (owner && !(t->style & DS_CENTER)) GetWindowRect(owner, &area);
        x = area.left + (area.right - area.left - w) / 2;
        y = area.top + (area.bottom - area.top - h) / 2;
        // Keeps the dialog on the screen: with a width of 300 over an owner spanning 900 to 1000,
        // x is 800, and a 1024-pixel screen pulls it back to 724. The inner max keeps the upper
        // bound from falling below 0, which std::clamp does not allow; a dialog too large for the
        // screen starts at 0.
        x = std::clamp(x, 0, std::max(0, static_cast<int>(screen.cx) - w));
        y = std::clamp(y, 0, std::max(0, static_cast<int>(screen.cy) - h));
    } else if (owner && !(style & WS_CHILD)) {
        RECT o;
        GetClientRect(owner, &o);
        POINT p{0, 0};
        ClientToScreen(owner, &p);
        x += p.x;
        y += p.y;
    }
    CreateParams cp;
    cp.proc = proc;
    HWND dialog = CreateWindowExA(exStyle, kDialogClass, t->caption.c_str(), style, x, y, w, h, owner, nullptr,
                                  instance, &cp);
    if (!dialog) {
        // No Dialog object has taken over the font yet, so it is freed here. After SetFont below,
        // destroying the window is enough.
        if (font) DeleteObject(font);
        return nullptr;
    }
    Dialog* d = DialogOf(dialog);
    d->modal = modal;
    d->base = base;
    if (font) d->SetFont(font, true);
    HFONT controlsFont = d->DialogFont();
    for (const DialogItem& item : t->items) {
        RECT r = ToPixels(base, item.x, item.y, item.cx, item.cy);
        HWND c = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                 r.left, r.top, r.right - r.left, r.bottom - r.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
        if (!c) {
            // Takes the controls made so far, the Dialog object and its font along.
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(controlsFont), FALSE);
        // Only the first default button is recorded. The style bits are not proof on their own:
        // SS_CENTER and ES_CENTER are also 1 under this mask, so the control is asked as well.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) && !d->defId)
            d->defId = item.id;
    }
    HWND first = FirstTabStop(dialog);
    // TRUE from the procedure asks for the focus on the first tab stop; FALSE means it has placed
    // the focus itself, and that choice is remembered below.
    LRESULT setFocus = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    // The procedure may have destroyed the dialog, in which case `d` points to a deleted object
    // and must not be used.
    if (!IsWindow(dialog)) return nullptr;
    if (setFocus && first) {
        SetFocus(first);
        d->savedFocus = first;
    } else if (HWND f = GetFocus(); f && IsChild(dialog, f)) {
        d->savedFocus = f;
    }
    if (t->style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
    return dialog;
}

}  // namespace

// Offers each message to the program's dialog procedure first and falls back to the Dialog object.
// The object is attached on WM_NCCREATE before anything else, since both the fallback and DialogOf
// need it.
LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        Attach(hwnd, std::make_unique<Dialog>(hwnd), kDialogSlot);
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        if (cs && cs->lpCreateParams) {
            auto* cp = static_cast<CreateParams*>(cs->lpCreateParams);
            SetWindowLongPtrA(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(cp->proc));
        }
    }
    // Read afresh for each message, so a program can replace the procedure by writing this slot.
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
    if (proc) {
        // Clears the previous answer. Messages sent to the same dialog while the procedure runs
        // pass here too, so a procedure should set DWLP_MSGRESULT last, just before it returns
        // TRUE.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(hwnd, msg, wParam, lParam);
        if (!IsWindow(hwnd)) return handled;
        if (handled) {
            // The object is deleted in Dispatch, so this message must get there even when the
            // procedure claims to have handled it.
            if (msg == WM_NCDESTROY) Dispatch(hwnd, msg, wParam, lParam, kDialogSlot);
            return ReturnsDirectly(msg) ? handled : GetWindowLongPtrA(hwnd, DWLP_MSGRESULT);
        }
    }
    return Dispatch(hwnd, msg, wParam, lParam, kDialogSlot);
}

inline constexpr int kDialogSlotIndex = kDialogSlot;

}  // namespace quelvo::ctl::detail

using namespace quelvo::ctl::detail;
using quelvo::ctl::DialogItem;
using quelvo::ctl::DialogTemplate;
using quelvo::ctl::InitControls;

namespace quelvo::ctl {

// Builds the same "#id" key as TemplateKey does for a numeric name. Registering an id again for
// the same instance replaces the earlier template.
void RegisterDialogTemplate(HINSTANCE instance, int id, DialogTemplate dialog)
{
    Templates()[{instance, "#" + std::to_string(id)}] = std::move(dialog);
}

void RegisterDialogTemplate(HINSTANCE instance, const std::string& name, DialogTemplate dialog)
{
    Templates()[{instance, TemplateKey(name.c_str())}] = std::move(dialog);
}

}  // namespace quelvo::ctl

// Goes straight to the Dialog object and past the dialog procedure, so that procedure can call it
// without being entered again.
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return Dispatch(dialog, msg, wParam, lParam, kDialogSlotIndex);
}

// Creates a modeless dialog: the call returns at once, and the program's own message loop has to
// pass messages through IsDialogMessageA for Tab, Enter and Escape to work.
HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialog, HWND owner, DLGPROC proc, LPARAM param)
{
    return CreateFromTemplate(instance, dialog, owner, proc, param, false);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    const DialogTemplate* t = FindTemplate(instance, templateName);
    return t ? CreateDialogIndirectParamA(instance, t, owner, proc, param) : nullptr;
}

// Creates the dialog, disables the owner's top-level window and runs a message loop until
// EndDialog is called, the window disappears or the program quits. Returns the value given to
// EndDialog, or -1 when the dialog could not run.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialog, HWND owner, DLGPROC proc, LPARAM param)
{
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    // Without a user nobody could end the dialog, and the loop would wait forever.
    if (!ModalUiAvailable()) return -1;
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    // An owner that was already disabled, for instance by an outer modal dialog, must stay so
    // afterwards.
    bool reenable = root && IsWindowEnabled(root);
    HWND hwnd = CreateFromTemplate(instance, dialog, root, proc, param, true);
    if (!hwnd) return -1;
    Dialog* d = DialogOf(hwnd);
    // The owner has not been disabled yet at this point, so there is nothing to restore.
    if (d->ended) {  // ended from WM_INITDIALOG
        INT_PTR r = d->result;
        DestroyWindow(hwnd);
        return r;
    }
    if (reenable) EnableWindow(root, FALSE);
    ShowWindow(hwnd, SW_SHOW);
    SetActiveWindow(hwnd);
    UpdateWindow(hwnd);
    // IsWindow has to come first: the Dialog object goes with the window, so `d` may be read only
    // while the window exists.
    while (IsWindow(hwnd) && !d->ended) {
        MSG msg;
        // An empty queue means the loop is about to wait, so the owner gets one idle notice before
        // GetMessageA blocks.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (root && IsWindow(root) && !(GetWindowLongA(hwnd, GWL_STYLE) & DS_NOIDLEMSG))
                SendMessageA(root, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(hwnd));
            // The owner's idle handler may have ended or destroyed the dialog, so both are checked
            // again before waiting.
            if (!IsWindow(hwnd) || d->ended) break;
            if (!GetMessageA(&msg, nullptr, 0, 0)) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
        } else if (msg.message == WM_QUIT) {
            // The quit message was taken from the queue here, so it is posted again for the outer
            // loop to end as well.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsDialogMessageA(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Stays -1 if the window was destroyed inside the loop, because the stored result went with
    // it. A quit while the dialog is still open counts as IDCANCEL.
    INT_PTR result = -1;
    if (IsWindow(hwnd)) {
        result = d->ended ? d->result : IDCANCEL;
        // The owner is enabled before the dialog is destroyed; a disabled window cannot take the
        // activation, which could then pass to another program's window.
        if (reenable && IsWindow(root)) EnableWindow(root, TRUE);
        if (root && IsWindow(root)) SetActiveWindow(root);
        DestroyWindow(hwnd);
    } else if (reenable && IsWindow(root)) {
        EnableWindow(root, TRUE);
    }
    return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    const DialogTemplate* t = FindTemplate(instance, templateName);
    return t ? DialogBoxIndirectParamA(instance, t, owner, proc, param) : -1;
}

// Only records the result. The modal loop destroys the window later, so a procedure can keep using
// it after this call. A modeless dialog stays visible and is left to its creator to destroy.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    Dialog* d = DialogOf(dialog);
    if (!d) return FALSE;
    d->ended = true;
    d->result = result;
    if (d->modal) ShowWindow(dialog, SW_HIDE);
    PostMessageA(dialog, WM_NULL, 0, 0);  // wakes the modal loop
    return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text ? text : "") : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        // Leaves an empty string rather than stale contents when the control does not exist.
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(std::max(0, GetWindowTextA(item, buffer, size)));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // The same bits read two ways: 0xFFFFFFFF is written as "-1" when signed and as "4294967295"
    // otherwise.
    std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemTextA(dialog, id, text.c_str());
}

// Accepts blanks, an optional sign, digits and trailing blanks, and refuses text with anything
// after that, such as "12x". Failure returns 0, so `translated` is the way to tell it from a real
// zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    if (translated) *translated = FALSE;
    HWND item = GetDlgItem(dialog, id);
    if (!item) return 0;
    std::string text = WindowText(item);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-' && !isSigned) return 0;
        negative = text[i] == '-';
        ++i;
    }
    std::size_t digits = i;
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Stops long input before `v` can overflow. The limit lies above UINT_MAX, so the exact
        // range is still checked at the end.
        if (v > 0x1FFFFFFFFLL) return 0;
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == digits || i != text.size()) return 0;
    if (negative) v = -v;
    if (isSigned ? (v < INT_MIN || v > INT_MAX) : (v > static_cast<long long>(UINT_MAX))) return 0;
    if (translated) *translated = TRUE;
    // A negative value comes back as its unsigned bit pattern, -1 as 0xFFFFFFFF; the caller casts
    // it to int.
    return static_cast<UINT>(static_cast<int64_t>(v));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

// Checks one button of the range and clears the others. Ids without a control are skipped, and a
// `check` outside the range clears them all.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
    bool any = false;
    for (int id = first; id <= last; ++id) {
        HWND item = GetDlgItem(dialog, id);
        if (!item) continue;
        any = true;
        SendMessageA(item, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return any ? TRUE : FALSE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, msg, wParam, lParam) : 0;
}

// Uses the units of this dialog's own font and writes the pixel edges back into `rect`.
BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    Dialog* d = DialogOf(dialog);
    if (!d || !rect) return FALSE;
    *rect = ToPixels(d->base, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return TRUE;
}

// Measures the system font, so it need not match a particular dialog; MapDialogRect does. The
// width is in the low word and the height in the high word.
LONG GetDialogBaseUnits()
{
    SIZE base = BaseUnitsOf(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(base.cx), static_cast<WORD>(base.cy)));
}

// ---- message boxes --------------------------------------------------------------

namespace {

struct BoxButton {
    int id;
    const char* label;
};

// Listed from left to right, each with the id that MessageBoxA returns for it. An unknown type
// gets a lone OK, so the list is never empty, which the index arithmetic in MessageBoxA relies on.
std::vector<BoxButton> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

// The icon's control id, which arrives as wParam of WM_DRAWITEM. The text uses 0xFFFF, and both
// stay clear of the button ids.
constexpr int kBoxIcon = 0xFFFE;

// The message box's icon: a sign drawn in a circle or a triangle.
void DrawBoxIcon(HDC dc, RECT r, UINT kind)
{
    struct Look {
        COLORREF fill;
        COLORREF mark;
        const char* sign;
        bool triangle;
    };
    Look look = kind == MB_ICONHAND         ? Look{RGB(200, 30, 30), RGB(255, 255, 255), "X", false}
                : kind == MB_ICONQUESTION    ? Look{RGB(30, 90, 200), RGB(255, 255, 255), "?", false}
                : kind == MB_ICONEXCLAMATION ? Look{RGB(250, 200, 20), RGB(0, 0, 0), "!", true}
                                             : Look{RGB(30, 90, 200), RGB(255, 255, 255), "i", false};
    HBRUSH brush = CreateSolidBrush(look.fill);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    if (look.triangle) {
        POINT points[3] = {{(r.left + r.right) / 2, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
        Polygon(dc, points, 3);
    } else {
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
    }
    // The sign is two thirds of the icon's height; 32 pixels give a font height of -21.
    HFONT font = CreateFontA(-(r.bottom - r.top) * 2 / 3, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                             0, 0, "Sans");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, look.mark);
    RECT text = r;
    // A triangle is widest at the bottom, so the sign is centred in a rectangle that starts a
    // sixth lower.
    if (look.triangle) text.top += (r.bottom - r.top) / 6;
    DrawTextA(dc, look.sign, -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    // The old objects go back into the DC first, as a GDI object must not be deleted while
    // selected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(font);
    DeleteObject(brush);
}

// Pixels the window manager's title bar needs for a caption: its text in
// the caption font (title fonts run a little wider than ours) and room for
// the bar's icon and buttons.
int TitleBarWidth(const std::string& caption)
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    // With 0 the title simply has no say in the box's width. Otherwise a text 200 pixels wide and
    // a caption height of 20 give 200 * 5 / 4 + 5 * 20 = 350.
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return 0;
    HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE text{};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (font) DeleteObject(font);
    // An icon, up to three buttons and the margins, each about a square of
    // the bar's height.
    return static_cast<int>(text.cx) * 5 / 4 + 5 * GetSystemMetrics(SM_CYCAPTION);
}

INT_PTR MessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);  // the icon kind
        // The default button need not be the first, so the focus is set here and FALSE is returned
        // to keep CreateFromTemplate from moving it.
        HWND def = GetDlgItem(hwnd, LOWORD(SendMessageA(hwnd, DM_GETDEFID, 0, 0)));
        if (def) SetFocus(def);
        return FALSE;
    }
    if (msg == WM_DRAWITEM && wParam == static_cast<WPARAM>(kBoxIcon)) {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        DrawBoxIcon(dis->hDC, dis->rcItem, static_cast<UINT>(GetWindowLongPtrA(hwnd, DWLP_USER)));
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    // A button's id doubles as the box's result. The lookup matters because Escape and closing
    // send IDCANCEL even when there is no such button.
    if (GetDlgItem(hwnd, id) && id != kBoxIcon) {
        EndDialog(hwnd, id);
        return TRUE;
    }
    // Escape or closing without a Cancel button: only a lone OK answers.
    if (id == IDCANCEL && GetDlgItem(hwnd, IDOK) && !GetWindow(GetDlgItem(hwnd, IDOK), GW_HWNDNEXT)) {
        EndDialog(hwnd, IDOK);
        return TRUE;
    }
    // With Yes and No alone, for example, closing has no matching answer; the command is swallowed
    // and the box stays open.
    return TRUE;
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    InitControls();
    if (!ModalUiAvailable()) return 0;
    std::vector<BoxButton> buttons = ButtonsOf(type);
    std::string body = text ? text : "";
    UINT icon = type & MB_ICONMASK;
    DialogTemplate t;
    t.caption = caption ? caption : "Error";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    if (type & MB_TOPMOST) t.exStyle |= WS_EX_TOPMOST;
    // Laid out in the dialog units of the font the box will have.
    HFONT font = TemplateFont(t);
    SIZE base = BaseUnitsOf(font);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE screen = quelvo::win::Display().ScreenSize();
    // Long lines wrap at three fifths of the screen's width, but not below 200 pixels; a
    // 1920-pixel screen allows 1152. DT_CALCRECT then replaces right and bottom with the size
    // needed.
    RECT measure{0, 0, std::max<LONG>(200, screen.cx * 3 / 5), 0};
    DrawTextA(dc, body.c_str(), static_cast<int>(body.size()), &measure, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (font) DeleteObject(font);
    // Turns pixels back into dialog units, the reverse of ToPixels. The 2 extra units make up for
    // rounding, which could otherwise wrap or cut the last word.
    int textW = MulDiv(measure.right, 4, base.cx) + 2;
    int textH = MulDiv(measure.bottom, 8, base.cy) + 2;
    int iconW = icon ? MulDiv(32, 4, base.cx) : 0, iconH = icon ? MulDiv(32, 8, base.cy) : 0;
    int textX = icon ? 7 + iconW + 7 : 10;
    int bodyH = std::max(textH, iconH);
    // Buttons are 50 units wide with gaps of 4, so three need 3 * 50 + 2 * 4 = 158.
    int buttonsW = static_cast<int>(buttons.size()) * 50 + (static_cast<int>(buttons.size()) - 1) * 4;
    // The title must show whole, not only the text.
    t.cx = std::max({textX + textW + 10, buttonsW + 20, MulDiv(TitleBarWidth(t.caption), 4, base.cx)});
    // The body starts at 7 and the buttons at bodyH + 14; they are 14 high, which leaves 10 units
    // below them.
    t.cy = bodyH + 10 + 14 + 14;
    // The statics are added before the buttons, so a lone OK is the last child. MessageBoxProc
    // depends on that order to recognise it.
    if (icon) t.items.push_back(DialogItem{"STATIC", "", kBoxIcon, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 7, 7, iconW, iconH});
    t.items.push_back(DialogItem{"STATIC", body, 0xFFFF, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, textX,
                                 7 + (bodyH - textH) / 2, textW, textH});
    // A default beyond the last button falls back to the last one: MB_DEFBUTTON3 with two buttons
    // gives min(2, 1) = 1.
    std::size_t def = std::min<std::size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    int x = (t.cx - buttonsW) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
        t.items.push_back(DialogItem{"BUTTON", buttons[i].label, buttons[i].id, style, 0, x, bodyH + 14, 50, 14});
        x += 54;
    }
    MessageBeep(icon);
    // `t` is local, which is enough because the call returns only after the box has closed. The
    // icon kind reaches MessageBoxProc as lParam of WM_INITDIALOG.
    return static_cast<int>(DialogBoxIndirectParamA(nullptr, &t, owner, MessageBoxProc, static_cast<LPARAM>(icon)));
}
