// The tray's About box on a real X server (a private Xvfb), read back with
// the X client library as a window manager reads it.

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/winctl.h"
#include "platform/windows/app_icons.h"
#include "platform/windows/loop.h"
#include "platform/windows/x11/x11_display.h"
#include "tests/platform/windows/x11/xvfb_server.h"
#include "tray/DesktopTrayServices.h"
#include "tray/ProgramIcon.h"
#include "tray/TrayArtwork.h"

namespace {

using namespace quelvo::tray;

// Reads a whole window property as longs. A property that is missing, or whose items are not 32
// bits wide, gives an empty vector, which the callers' comparisons then report.
std::vector<long> PropertyLongs(Display* dpy, ::Window w, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    // The length is counted in 32-bit units, so 1 << 20 allows 4 MiB; any type is accepted and the
    // property is left in place.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1 << 20, False, AnyPropertyType, &type, &format,
                           &n, &after, &data) == Success &&
        data) {
        // Xlib hands over 32-bit items as an array of long, whatever the width of long, so the
        // cast is right only for this format.
        if (format == 32)
            out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
        XFree(data);
    }
    return out;
}

TEST(TrayOnX11, TheAboutBoxIsADialogWithTheProgramsIcon)
{
    x11test::XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    quelvo::win::ResetWindowManager();
    char pattern[] = "/tmp/quelvo-trayx11-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    quelvo::win::SetRuntimeFolder(pattern);
    auto display = quelvo::win::x11::X11Display::Open(server.Name(), &error);
    ASSERT_NE(display, nullptr) << error;
    // The plain pointer is taken before the move empties the owner; it is usable as long as the
    // window manager holds the display.
    quelvo::win::x11::X11Display* x = display.get();
    quelvo::win::SetDisplay(std::move(display));
    // A second connection sees only what has reached the server, not what the program merely keeps
    // in memory.
    Display* other = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(other, nullptr);

    UseProgramIcons();
    const HINSTANCE instance = nullptr;
    RegisterAboutDialog(instance);
    const std::string text = "Quelvo v2.00.15";
    const HWND about = CreateDialogParamA(instance, MAKEINTRESOURCEA(kAboutDialog), nullptr, &AboutDlgProc,
                                          reinterpret_cast<LPARAM>(&text));
    ASSERT_NE(about, nullptr);
    ShowWindow(about, SW_SHOW);
    // Pushes the waiting requests out before the other connection asks for their results.
    x->Flush();
    const ::Window xid = x->XWindowOf(about);
    ASSERT_NE(xid, 0u);

    EXPECT_EQ(PropertyLongs(other, xid, "_NET_WM_WINDOW_TYPE"),
              std::vector<long>{static_cast<long>(XInternAtom(other, "_NET_WM_WINDOW_TYPE_DIALOG", False))});
    const std::vector<long> motif = PropertyLongs(other, xid, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    // These are bits of the functions word, motif[1]. The decorations word, motif[2], has minimise
    // and maximise two places higher, 32 and 64, hence the shifts below.
    constexpr long kMinimize = 8, kMaximize = 16, kClose = 32;
    EXPECT_EQ(motif[1] & (kMinimize | kMaximize | kClose), kClose) << "no minimise or maximise";
    EXPECT_EQ(motif[2] & (kMinimize << 2 | kMaximize << 2), 0) << "no such buttons";

    // Every size of the watching icon, each the artwork itself.
    const std::vector<long> icons = PropertyLongs(other, xid, "_NET_WM_ICON");
    std::vector<int> sizes;
    // The property is a run of pictures, each a width, a height and then its pixels: the 16 x 16
    // one takes 2 + 256 = 258 entries, so the 22 x 22 one starts at index 258.
    for (std::size_t at = 0; at + 1 < icons.size();) {
        const int w = static_cast<int>(icons[at]), h = static_cast<int>(icons[at + 1]);
        ASSERT_EQ(w, h);
        // Keeps the pixel loop inside the property if a picture is cut short.
        ASSERT_LE(at + 2 + static_cast<std::size_t>(w * h), icons.size());
        const std::vector<std::uint32_t> artwork = TrayIconPixels(kIconEnabled, w);
        int differing = 0;
        for (int i = 0; i < w * h; ++i) {
            const auto shown = static_cast<std::uint32_t>(icons[at + 2 + static_cast<std::size_t>(i)]);
            // Differences in opaque pixels are counted, so a wrong picture gives one failure per
            // size rather than one per pixel.
            differing += (artwork[static_cast<std::size_t>(i)] >> 24) != 0 && shown != artwork[static_cast<std::size_t>(i)];
        }
        EXPECT_EQ(differing, 0) << w;
        sizes.push_back(w);
        at += 2 + static_cast<std::size_t>(w * h);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64}));

    // The dialog goes while its display is still up, and the window manager is reset before the
    // server object leaves scope and ends.
    DestroyWindow(about);
    quelvo::win::SetApplicationIcons({});
    XCloseDisplay(other);
    quelvo::win::ResetWindowManager();
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
}

}  // namespace
