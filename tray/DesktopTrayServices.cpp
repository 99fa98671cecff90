/*
 * Connects the tray to the desktop: it passes icon messages to the shell, loads icons, shows and
 * publishes the menu, and opens the About box. The popup and the published menu are both built
 * from the item list by the same helper, so they can't differ in content. The About dialog is
 * registered when first needed, and its text travels as a pointer through the dialog's start
 * parameter. A shared window handle tells whether the box is already open.
 */
#include "tray/DesktopTrayServices.h"

#include <memory>
#include <set>

#include "platform/controls/winctl.h"
#include "platform/desktop/MenuReader.h"
#include "platform/desktop/shellapi.h"
#include "platform/desktop/traymenu.h"
#include "platform/graphics/wingdi.h"
#include "tray/ProgramIcon.h"
#include "tray/TrayArtwork.h"

namespace quelvo::tray {

namespace {

struct MenuDeleter {
    void operator()(HMENU menu) const { DestroyMenu(menu); }
};
using OwnedMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

// Returns an empty owner if no menu could be created, which callers must check. Each item's id
// becomes the command that the owner window receives.
OwnedMenu BuildMenu(const std::vector<TrayMenuItem>& items)
{
    OwnedMenu menu(CreatePopupMenu());
    if (!menu)
        return menu;
    for (const TrayMenuItem& item : items) {
        if (item.IsSeparator())
            AppendMenuA(menu.get(), MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuA(menu.get(), MF_STRING | (item.checked ? MF_CHECKED : 0), item.id, item.text.c_str());
    }
    return menu;
}

// The About box while it is open: a second About brings it forward instead.
HWND gOpenAbout = nullptr;

INT_PTR TrackedAboutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Set when the box starts and cleared with WM_NCDESTROY, the last message a window gets, so
    // the handle covers its whole life.
    if (msg == WM_INITDIALOG)
        gOpenAbout = dialog;
    else if (msg == WM_NCDESTROY && gOpenAbout == dialog)
        gOpenAbout = nullptr;
    return AboutDlgProc(dialog, msg, wParam, lParam);
}

}  // namespace

INT_PTR AboutDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // The text is read only during this message, so the pointer need not stay valid
        // afterwards.
        const auto* text = reinterpret_cast<const std::string*>(lParam);
        SetDlgItemTextA(dialog, kAboutText, text != nullptr ? text->c_str() : "");
        return TRUE;
    }
    case WM_COMMAND:
        // IDCANCEL counts although the box has no such button: the dialog manager sends it for the
        // Escape key.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void RegisterAboutDialog(HINSTANCE instance)
{
    static std::set<HINSTANCE> registered;
    // Inserting fails for an instance already in the set, so each one is registered once.
    if (!registered.insert(instance).second)
        return;
    quelvo::ctl::DialogTemplate about;
    about.caption = "About";
    about.fontFace = "MS Shell Dlg";
    about.pointSize = 8;
    about.style |= DS_CENTER;
    about.cx = 250;
    about.cy = 82;
    about.items.push_back({"BUTTON", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 193, 7, 50, 14});
    // The caption is a placeholder that WM_INITDIALOG replaces with the real text. The text ends
    // at 16 + 173 = 189, just left of the button at 193.
    about.items.push_back({"STATIC", "Current Operation:", kAboutText, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 16, 7, 173, 69});
    quelvo::ctl::RegisterDialogTemplate(instance, kAboutDialog, std::move(about));
}

BOOL DesktopTrayServices::NotifyIcon(DWORD message, NOTIFYICONDATAA& data)
{
    return Shell_NotifyIconA(message, &data);
}

HICON DesktopTrayServices::LoadTrayIcon(int id)
{
    // Without a base icon there is no handle to attach the pictures to.
    const HICON icon = IconAtSize(id, kIconSize);
    if (icon == nullptr)
        return nullptr;
    std::vector<quelvo::desktop::IconImage> pictures;
    for (const int size : kIconSizes)
        pictures.push_back({size, size, TrayIconPixels(id, size)});
    quelvo::desktop::SetTrayIconPictures(icon, std::move(pictures));
    return icon;
}

void DesktopTrayServices::DestroyTrayIcon(HICON icon)
{
    // The pictures are filed under the handle, so they go while it is still valid; a later icon
    // might get the same value.
    quelvo::desktop::SetTrayIconPictures(icon, {});
    DestroyIcon(icon);
}

void DesktopTrayServices::TrackMenu(HWND owner, const std::vector<TrayMenuItem>& items)
{
    const OwnedMenu menu = BuildMenu(items);
    if (!menu)
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    // A popup menu of a window that is not in front would not close on a click elsewhere. If the
    // owner has an open popup such as a dialog, that one is brought forward.
    SetForegroundWindow(GetLastActivePopup(owner));
    // Returns once the menu has closed, so it can be destroyed afterwards. The choice reaches the
    // owner as WM_COMMAND.
    TrackPopupMenu(menu.get(), TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, owner, nullptr);
}

void DesktopTrayServices::PublishMenu(HWND owner, const std::vector<TrayMenuItem>& items)
{
    // Read back from a real menu, so panels see exactly what the popup shows.
    const OwnedMenu menu = BuildMenu(items);
    if (menu)
        quelvo::desktop::PublishTrayMenu(owner, quelvo::desktop::ReadMenu(menu.get()));
}

INT_PTR DesktopTrayServices::ShowAbout(HINSTANCE instance, const std::string& text)
{
    if (gOpenAbout != nullptr && IsWindow(gOpenAbout)) {
        if (IsIconic(gOpenAbout))
            ShowWindow(gOpenAbout, SW_RESTORE);
        SetForegroundWindow(gOpenAbout);
        // 0 tells that no new box was opened; one that was closed returns its button's id, IDOK or
        // IDCANCEL.
        return 0;
    }
    RegisterAboutDialog(instance);
    // The call blocks until the box is closed, so the reference to the text stays valid for it.
    return DialogBoxParamA(instance, MAKEINTRESOURCEA(kAboutDialog), nullptr, &TrackedAboutProc,
                           reinterpret_cast<LPARAM>(&text));
}

}  // namespace quelvo::tray
