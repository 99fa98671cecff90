/*
 * Drives the tray icon, its menu and its balloons end to end over a session bus, with a fake panel
 * watcher and a fake notification server at the far end. A panel call reaches the program's loop,
 * comes to the test window as a callback message, and what the window does goes back as a reply or
 * a signal. The window procedure and the tests share one TrayWindowState, reached through g_state.
 * Both ends mostly run on the same thread, so a test has to wait through a Pump that serves them
 * all.
 */
#include "FakeDesktop.h"

#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/shellapi.h"
#include "platform/desktop/traymenu.h"
#include "platform/controls/winctl.h"
#include "platform/system/clock.h"
#include "platform/system/scope_guard.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/wingdi.h"
#include "platform/windows/loop.h"
#include "platform/windows/winuser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace quelvo::desktop {
namespace {

using testing::FakeNotificationServer;
using testing::FakeWatcher;
using testing::Pump;
using testing::ReceivedNotification;

constexpr UINT kTrayNotify = 0x8001;
constexpr UINT kIconId = 255;

struct Seen {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// What the window of a tray program does with its icon, reduced to what the
// shell services see.
struct TrayWindowState {
    std::vector<Seen> messages;
    NOTIFYICONDATAA record{};
    std::vector<MenuItem> menu;
    // One entry for each right click: true when the menu went to the panel, false when none was
    // built or the export was refused. Its size therefore counts the openings.
    std::vector<bool> menuTaken;
    bool trackPopup = false; // build the menu as the tray does, through TrackPopupMenu
    bool noMenu = false;     // build no menu at all
    // A test writes FALSE here to ask for the early add, and the window procedure overwrites it
    // with the result; -1 leaves WM_CREATE alone.
    BOOL addedOnCreate = -1; // result of NIM_ADD from WM_CREATE, when asked for
    UINT taskbarCreated = 0;
    int readds = 0;
};
// A window procedure has no parameter for test data, so it finds the running fixture through this
// pointer. While it is null, messages only get the default handling.
TrayWindowState* g_state = nullptr;

// Logs the messages of interest first and acts on them afterwards, so a test can see a message
// even when the reaction to it fails. Every message still ends in DefWindowProcA, which lets
// WM_CREATE succeed.
LRESULT TrayWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_state != nullptr) {
        if (msg == WM_CREATE && g_state->addedOnCreate == FALSE) {
            // The stored record can't know the new handle yet, because CreateWindowExA has not
            // returned; the copy takes the one that came with the message.
            NOTIFYICONDATAA record = g_state->record;
            record.hWnd = hwnd;
            g_state->addedOnCreate = Shell_NotifyIconA(NIM_ADD, &record);
        }
        if (msg == g_state->taskbarCreated || msg == kTrayNotify || msg == WM_COMMAND)
            g_state->messages.push_back({msg, wParam, lParam});
        if (msg == g_state->taskbarCreated) {
            // This message tells programs that the taskbar is new and has none of their icons, so
            // the icon is added again. The counter goes up whatever the add returns.
            ++g_state->readds;
            Shell_NotifyIconA(NIM_ADD, &g_state->record);
        }
        // The callback carries the mouse message itself in lParam. The three branches exclude each
        // other, with noMenu ahead of trackPopup, so one right click leaves one entry in
        // menuTaken.
        if (msg == kTrayNotify && lParam == WM_RBUTTONUP && g_state->noMenu) {
            g_state->menuTaken.push_back(false);
        } else if (msg == kTrayNotify && lParam == WM_RBUTTONUP && g_state->trackPopup) {
            HMENU menu = CreatePopupMenu();
            AppendMenuA(menu, MF_STRING | MF_CHECKED, 404, "&Enabled");
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, 101, "&Exit");
            // TPM_RETURNCMD makes the result the chosen command instead of a success flag. A menu
            // that went to the panel gives 0 here, as its choice comes later as WM_COMMAND, so 0
            // is recorded as taken.
            const BOOL chosen = TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr);
            DestroyMenu(menu);
            g_state->menuTaken.push_back(chosen == 0);
        } else if (msg == kTrayNotify && lParam == WM_RBUTTONUP) {
            g_state->menuTaken.push_back(ExportTrayMenu(hwnd, g_state->menu));
        }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Clears the whole field first, so a shorter text is terminated and nothing of an older one
// remains behind it. A text as long as the field or longer is cut to the field's size and then has
// no terminator.
void CopyField(char* field, std::size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Gives each test a window, an icon and a filled record, but starts neither fake: whether and when
// a panel or a notification server appears is part of what the tests vary. Tests change state_
// before the step that reads it.
class ShellNotifyIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
        // Window lists and sockets of this test stay in a folder of its own.
        win::ResetWindowManager();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a literal.
        char folder[] = "/tmp/quelvo-desktoptest-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        win::SetRuntimeFolder(folder_);
        // Has to come before CreateWindowExA, which delivers WM_CREATE to the window procedure
        // before it returns.
        g_state = &state_;
        WNDCLASSA wc;
        wc.lpfnWndProc = &TrayWindowProc;
        wc.lpszClassName = "QuelvoShellTestWindow";
        RegisterClassA(&wc);
        hwnd_ = CreateWindowExA(0, "QuelvoShellTestWindow", "tray", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(hwnd_, nullptr);
        state_.taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
        state_.record.hWnd = hwnd_;
        state_.record.uID = kIconId;
        // Only fields named by a flag count. NIF_INFO is left out, so the plain record raises no
        // balloon, and the tests that want one set the flag on a copy.
        state_.record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        state_.record.uCallbackMessage = kTrayNotify;
        // The record only borrows the icon; icon_ is the handle TearDown destroys, even when a
        // test puts another one into a record.
        state_.record.hIcon = icon_ = MakeIcon();
        CopyField(state_.record.szTip, sizeof state_.record.szTip, "Quelvo");
        // After command and label the three flags are separator, checked and enabled. The entries
        // match the menu the window procedure builds for trackPopup: a ticked 404, a separator and
        // 101.
        state_.menu = {{404, "&Enabled", false, true, true, {}}, {0, "", true, false, true, {}},
                       {101, "&Exit", false, false, true, {}}};
    }

    void TearDown() override
    {
        // The services stop first, while the icon and both fakes still exist. g_state is cleared
        // only after the window manager is reset, so a message sent during the reset still finds
        // the state.
        ShutdownDesktopServices();
        if (icon_ != nullptr)
            DestroyIcon(icon_);
        watcher_.reset();
        server_.reset();
        win::ResetWindowManager();
        g_state = nullptr;
        // With an error code remove_all reports a failed removal there instead of throwing out of
        // TearDown.
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
        win::SetRuntimeFolder("");
    }

    // 16 x 16: opaque red with a transparent left column (from the mask).
    static HICON MakeIcon()
    {
        gfx::Picture picture;
        picture.width = 16;
        picture.height = 16;
        // The alpha byte is 0 in all 256 pixels, so the mask decides what is transparent. A mask
        // row of 16 pixels takes 2 bytes, which is why the loop below steps by row * 2.
        picture.pixels.assign(256, 0x00FF0000);
        HBITMAP color = gfx::CreateBitmapFromPicture(picture);
        std::vector<std::uint8_t> maskBits(16 * 2, 0);
        for (int row = 0; row < 16; ++row)
            maskBits[row * 2] = 0x80; // leftmost pixel transparent
        HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits.data());
        ICONINFO info;
        info.hbmColor = color;
        info.hbmMask = mask;
        HICON icon = CreateIconIndirect(&info);
        DeleteObject(color);
        DeleteObject(mask);
        return icon;
    }

    // Serves the window layer's loop (and with it the program's bus
    // connection) and the fakes.
    Pump LoopPump()
    {
        // Made anew for each wait, because it takes in only the fakes that exist at that moment.
        // It is given pointers to their connections, so a fake must not be reset while a pump that
        // knows it is still in use.
        Pump pump;
        pump.AddWork([] {
            MSG msg;
            // Empties the whole queue in each round; dispatching is what runs TrayWindowProc, so
            // the window sees nothing while nobody pumps.
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        });
        if (watcher_)
            pump.Add(&watcher_->Connection());
        if (server_)
            pump.Add(&server_->Connection());
        return pump;
    }

    // Returns as soon as the condition holds, and false when the limit runs out first. A condition
    // that is already true proves nothing about what may still arrive; tests that expect silence
    // call Settle as well.
    bool PumpUntil(const std::function<bool()>& condition, int limitMs = 5000)
    {
        return LoopPump().Until(condition, std::chrono::milliseconds(limitMs));
    }
    // The condition never holds, so this always pumps for the full 150 ms and gives an unwanted
    // message the chance to show up.
    void Settle() { PumpUntil([] { return false; }, 150); }

    // A new watcher is built before the old one is destroyed, so a test that restarts the panel
    // resets watcher_ first. EXPECT is used because the ASSERT macros can't return from a function
    // that has a result.
    FakeWatcher& StartWatcher()
    {
        watcher_ = std::make_unique<FakeWatcher>();
        EXPECT_TRUE(watcher_->Ok());
        return *watcher_;
    }

    FakeNotificationServer& StartServer(std::vector<std::string> capabilities = {"body"})
    {
        server_ = std::make_unique<FakeNotificationServer>(std::move(capabilities));
        EXPECT_TRUE(server_->Ok());
        return *server_;
    }

    std::vector<Seen> Callbacks(LPARAM mouse) const
    {
        std::vector<Seen> out;
        for (const Seen& s : state_.messages) {
            if (s.msg == kTrayNotify && s.lParam == mouse)
                out.push_back(s);
        }
        return out;
    }

    // Takes the latest registration, and gives an empty string while there is none. A watcher must
    // have been started, since the pointer is not checked.
    std::string ItemService() const
    {
        return watcher_->Registrations().empty() ? std::string() : watcher_->Registrations().back().service;
    }

    // A method call from the panel to the item, answered through the loop.
    MessagePtr PanelCall(const std::string& path, const std::string& interface, const std::string& member,
                         const std::function<int(sd_bus_message*)>& append)
    {
        // The caller and the item that answers share this thread. A call that simply blocked would
        // wait for a reply nobody could send, so the pump serves both ends until it is there.
        Pump pump = LoopPump();
        return testing::Call(pump, watcher_->Connection(), ItemService(), path, interface, member, append);
    }

    MessagePtr ItemProperty(const std::string& name)
    {
        Pump pump = LoopPump();
        return testing::GetProperty(pump, watcher_->Connection(), ItemService(), kItemPath, kItemInterface, name);
    }

    // Adds the icon, and the panel opens its menu: the window builds the
    // menu, which goes to the panel instead of a popup of its own.
    void OpenMenuFromPanel()
    {
        // The ASSERT macros leave only this method, not the test that calls it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        FakeWatcher& watcher = StartWatcher();
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &state_.record));
        ASSERT_TRUE(PumpUntil([&] { return !watcher.Registrations().empty(); }));
        // Id 0 is the root of the menu, so this asks for the whole menu and not for one submenu.
        MessagePtr shown = PanelCall(kMenuPath, "com.canonical.dbusmenu", "AboutToShow",
                                     [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
        ASSERT_TRUE(shown);
        ASSERT_TRUE(PumpUntil([&] { return watcher.Count("LayoutUpdated") == 1; }));
        ASSERT_EQ(state_.menuTaken.size(), 1u);
        EXPECT_TRUE(state_.menuTaken[0]);
    }

    std::string ToolTipTitle()
    {
        MessagePtr tip = ItemProperty("ToolTip");
        if (!tip)
            return "<none>";
        const char* title = nullptr;
        sd_bus_message_enter_container(tip.get(), SD_BUS_TYPE_STRUCT, "sa(iiay)ss");
        // The structure starts with an icon name and a list of pixmaps, and the title comes third.
        // The first two are skipped to reach it.
        sd_bus_message_skip(tip.get(), "sa(iiay)");
        sd_bus_message_read(tip.get(), "s", &title);
        // The title points into the message, which is released on return; the conversion to
        // std::string copies it before that. The bracketed texts keep a failed read apart from an
        // empty title.
        return title != nullptr ? title : "<error>";
    }

    std::string folder_;
    TrayWindowState state_;
    HWND hwnd_ = nullptr;
    HICON icon_ = nullptr;
    std::unique_ptr<FakeWatcher> watcher_;
    std::unique_ptr<FakeNotificationServer> server_;
};

TEST_F(ShellNotifyIconTest, AddShowsTheIconWithItsTipAndPixels)
{
    FakeWatcher& watcher = StartWatcher();
    NameTrayIcon(icon_, "quelvo-watching");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &state_.record));
    ASSERT_TRUE(PumpUntil([&] { return !watcher.Registrations().empty(); }));
    EXPECT_EQ(ToolTipTitle(), "Quelvo");

    MessagePtr name = ItemProperty("IconName");
    ASSERT_TRUE(name);
    const char* text = nullptr;
    sd_bus_message_read(name.get(), "s", &text);
    EXPECT_STREQ(text, "quelvo-watching");

    MessagePtr pixmap = ItemProperty("IconPixmap");
    ASSERT_TRUE(pixmap);
    // ItemProperty leaves the message at the value itself, so the array can be entered without
    // opening a variant first.
    ASSERT_GT(sd_bus_message_enter_container(pixmap.get(), SD_BUS_TYPE_ARRAY, "(iiay)"), 0);
    ASSERT_GT(sd_bus_message_enter_container(pixmap.get(), SD_BUS_TYPE_STRUCT, "iiay"), 0);
    int width = 0;
    int height = 0;
    const void* data = nullptr;
    size_t size = 0;
    sd_bus_message_read(pixmap.get(), "ii", &width, &height);
    sd_bus_message_read_array(pixmap.get(), 'y', &data, &size);
    ASSERT_EQ(width, 16);
    ASSERT_EQ(height, 16);
    ASSERT_EQ(size, 16u * 16u * 4u);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    EXPECT_EQ(bytes[0], 0x00) << "masked pixel is transparent";
    // Bytes 4 to 7 are the second pixel, sent in the order alpha, red, green, blue. The source
    // value 0x00FF0000 had no alpha; the clear mask bit made it opaque, hence FF FF 00 00.
    EXPECT_EQ((std::vector<std::uint8_t>(bytes + 4, bytes + 8)), (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x00}));

    // Adding the same icon twice fails as it does on Windows.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &state_.record));
}

TEST_F(ShellNotifyIconTest, IconAddedWhileTheWindowIsBeingCreated)
{
    FakeWatcher& watcher = StartWatcher();
    DestroyWindow(hwnd_);
    // FALSE is the request for the early add, not an expected result. The add has to work for a
    // window that is still inside CreateWindowExA.
    state_.addedOnCreate = FALSE;
    hwnd_ = CreateWindowExA(0, "QuelvoShellTestWindow", "tray", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    EXPECT_EQ(state_.addedOnCreate, TRUE);
    ASSERT_TRUE(PumpUntil([&] { return !watcher.Registrations().empty(); }));
}

TEST_F(ShellNotifyIconTest, ModifyChangesTipAndIconAndDeleteRemovesTheItem)
{
    FakeWatcher& watcher = StartWatcher();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &state_.record));
    ASSERT_TRUE(PumpUntil([&] { return !watcher.Registrations().empty(); }));

    NOTIFYICONDATAA tip = state_.record;
    tip.uFlags = NIF_ICON | NIF_TIP;
    // A full field without terminator, ending in a cut character.
    std::memset(tip.szTip, 'x', sizeof tip.szTip);
    // 0xC3 opens a two-byte UTF-8 character whose second byte did not fit. Strings on the bus must
    // be valid UTF-8, so the stray byte is dropped and the title is one byte shorter than the
    // field.
    tip.szTip[sizeof tip.szTip - 1] = '\xC3';
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &tip));
    ASSERT_TRUE(PumpUntil([&] { return watcher.Count("NewToolTip") >= 2 && watcher.Count("NewIcon") >= 2; }));
    EXPECT_EQ(ToolTipTitle(), std::string(sizeof tip.szTip - 1, 'x'));

    // Noted before the delete, to ask for its owner afterwards. No pumping happens in between, so
    // giving up the name can't be left to a later round of the loop.
    const std::string service = ItemService();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &state_.record));
    EXPECT_FALSE(watcher.Connection().NameHasOwner(service));
    // With the record gone a second delete has nothing to act on, and a modify does not bring the
    // icon back.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &state_.record));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &tip));
}

TEST_F(ShellNotifyIconTest, PanelClicksArriveAsTheCallbackMessage)
{
    FakeWatcher& watcher = StartWatcher();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &state_.record));
    ASSERT_TRUE(PumpUntil([&] { return !watcher.Registrations().empty(); }));
    // Activate arrives as WM_LBUTTONDBLCLK, ContextMenu as WM_RBUTTONUP and SecondaryActivate as
    // WM_MBUTTONUP. The two integers are the pointer position.
    for (const char* member : {"Activate", "ContextMenu", "SecondaryActivate"}) {
        MessagePtr reply = PanelCall(kItemPath, kItemInterface, member,
                                     [](sd_bus_message* m) { return sd_bus_message_append(m, "ii", 5, 5); });
        ASSERT_TRUE(reply) << member;
    }
    // SecondaryActivate was called last, so its message is the one to wait for; the other two are
    // then checked without waiting.
    ASSERT_TRUE(PumpUntil([&] { return Callbacks(WM_MBUTTONUP).size() == 1; }));
    ASSERT_EQ(Callbacks(WM_LBUTTONDBLCLK).size(), 1u);
    EXPECT_EQ(Callbacks(WM_LBUTTONDBLCLK)[0].wParam, kIconId);
    ASSERT_EQ(Callbacks(WM_RBUTTONUP).size(), 1u);
    // Asked for a context menu of its own: the program shows it itself.
    ASSERT_EQ(state_.menuTaken.size(), 1u);
    EXPECT_FALSE(state_.menuTaken[0]);
}

// Panels send an activation for each click, two for a double click: the
// second within the desktop's double-click time completes the first and
// does nothing more; a third starts over, as on Windows, and one after the
// time acts on its own.
TEST_F(ShellNotifyIconTest, ADoubleClickInThePanelActsOnce)
{
    // The double-click time outlives this test, so the guard puts it back even when an ASSERT
    // leaves early. The old value is captured before the next line changes it.
    const sys::ScopeGuard restore([before = GetDoubleClickTime()] { SetDoubleClickTime(before); });
    SetDoubleClickTime(321);  // as the desktop's settings give it
    // This clock moves only through Advance, so the real time spent pumping does not count towards
    // the double-click time.
    sys::ManualClock clock(10000);
    const sys::ClockScope scope(clock);
    {
        FakeWatcher& watcher = StartWatcher();
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &state_.record));
        ASSERT_TRUE(PumpUntil([&] { return !watcher.Registrations().empty(); }));
        struct Step {
            std::uint64_t afterMs;
            std::size_t acted;  // activations that reached the window so far
            const char* what;
        };
        // Each time counts from the step before, so the clicks fall at 10000, 10100, 10200, 10521,
        // 10843 and 11165. The fourth is exactly 321 ms after the third and still completes it.
        // The last comes 322 ms after the fifth, one too late, and acts by itself.
        const Step steps[] = {
            {0, 1, "a first click acts at once"},
            {100, 1, "the second click of a double click"},
            {100, 2, "a third click starts over"},
            {321, 2, "its second, at the very end of the time"},
            {322, 3, "a click after the time"},
            {322, 4, "and another after that"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            clock.Advance(step.afterMs);
            ASSERT_TRUE(PanelCall(kItemPath, kItemInterface, "Activate",
                                  [](sd_bus_message* m) { return sd_bus_message_append(m, "ii", 5, 5); }));
            // When the click should do nothing, the expected count is already reached and this
            // returns early. Settle then gives a wrong extra activation time to arrive before the
            // exact comparison.
            PumpUntil([&] { return Callbacks(WM_LBUTTONDBLCLK).size() >= step.acted; }, 2000);
            Settle();
            EXPECT_EQ(Callbacks(WM_LBUTTONDBLCLK).size(), step.acted);
        }
    }
}

TEST_F(ShellNotifyIconTest, MenuOpenedInThePanelIsExportedAndItsChoiceIsACommand)
{
    ASSERT_NO_FATAL_FAILURE(OpenMenuFromPanel());

    // Items are numbered in order from 1: the exit item is the third.
    MessagePtr clicked = PanelCall(kMenuPath, "com.canonical.dbusmenu", "Event", [](sd_bus_message* m) {
        // The arguments are item id, event name, a variant with data and a timestamp. The variant
        // takes two values here, its type "s" and an empty string.
        return sd_bus_message_append(m, "isvu", 3, "clicked", "s", "", 0u);
    });
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(PumpUntil([&] {
        return std::any_of(state_.messages.begin(), state_.messages.end(),
                           [](const Seen& s) { return s.msg == WM_COMMAND; });
    }));
    const auto command = std::find_if(state_.messages.begin(), state_.messages.end(),
                                      [](const Seen& s) { return s.msg == WM_COMMAND; });
    // A menu choice has the command in the low word, 0 in the high word and no control handle in
    // lParam. The command is the program's own 101, not the panel's item number 3.
    EXPECT_EQ(LOWORD(command->wParam), 101);
    EXPECT_EQ(HIWORD(command->wParam), 0);
    EXPECT_EQ(command->lParam, 0);

    // A window without an icon keeps its menus to itself.
    EXPECT_FALSE(ExportTrayMenu(nullptr, state_.menu));
}

TEST_F(ShellNotifyIconTest, TrackPopupMenuOfTheTrayWindowGoesToThePanel)
{
    state_.trackPopup = true;
    ASSERT_NO_FATAL_FAILURE(OpenMenuFromPanel());

    MessagePtr label = PanelCall(kMenuPath, "com.canonical.dbusmenu", "GetProperty", [](sd_bus_message* m) {
        // Item 1 is the entry the window appended with MF_CHECKED, so its tick has to come through
        // as a toggle-state of 1.
        return sd_bus_message_append(m, "is", 1, "toggle-state");
    });
    ASSERT_TRUE(label);
    std::int32_t checked = 0;
    // Unlike ItemProperty, a plain call hands over the reply with its variant still closed, so the
    // read names "v" and then the type inside.
    ASSERT_GE(sd_bus_message_read(label.get(), "v", "i", &checked), 0);
    EXPECT_EQ(checked, 1);
    MessagePtr clicked = PanelCall(kMenuPath, "com.canonical.dbusmenu", "Event", [](sd_bus_message* m) {
        return sd_bus_message_append(m, "isvu", 3, "clicked", "s", "", 0u);
    });
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(PumpUntil([&] {
        return std::any_of(state_.messages.begin(), state_.messages.end(),
                           [](const Seen& s) { return s.msg == WM_COMMAND && LOWORD(s.wParam) == 101; });
    }));
}

// The window builds its menu at every opening; the panel hears of a new
// layout only when the menu really changed, so it never rebuilds a menu
// that is opening under the pointer.
TEST_F(ShellNotifyIconTest, ReopeningAnUnchangedMenuSendsNoLayoutChange)
{
    ASSERT_NO_FATAL_FAILURE(OpenMenuFromPanel());
    const auto open = [&] {
        MessagePtr shown = PanelCall(kMenuPath, "com.canonical.dbusmenu", "AboutToShow",
                                     [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
        // Stays at -1 when there is no reply or an error, so neither can pass for an answer. It is
        // an int because sd-bus stores a boolean through an int pointer, and a bool would be too
        // small.
        int needUpdate = -1;
        if (shown && !sd_bus_message_is_method_error(shown.get(), nullptr))
            sd_bus_message_read(shown.get(), "b", &needUpdate);
        return needUpdate;
    };
    std::vector<int> answers;
    for (int i = 0; i < 41; ++i)
        answers.push_back(open());
    Settle();
    // All 41 answers must be 0, meaning that no update is needed. Together with the opening in
    // OpenMenuFromPanel the window has then built its menu 42 times for a single LayoutUpdated.
    EXPECT_EQ(answers, std::vector<int>(41, 0));
    EXPECT_EQ(watcher_->Count("LayoutUpdated"), 1);
    EXPECT_EQ(state_.menuTaken.size(), 42u) << "the window built the menu at every opening";

    // A changed item is a new layout, announced once.
    state_.menu[0].checked = false;
    // The window exports state_.menu again at each opening, so the removed tick is noticed during
    // this call and answered with 1. The next opening finds the same menu and answers 0.
    EXPECT_EQ(open(), 1);
    ASSERT_TRUE(PumpUntil([&] { return watcher_->Count("LayoutUpdated") == 2; }));
    EXPECT_EQ(open(), 0);
    Settle();
    EXPECT_EQ(watcher_->Count("LayoutUpdated"), 2);
}

TEST_F(ShellNotifyIconTest, PanelIsAnsweredEvenWhenNoMenuIsBuilt)
{
    state_.noMenu = true;
    FakeWatcher& watcher = StartWatcher();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &state_.record));
    ASSERT_TRUE(PumpUntil([&] { return !watcher.Registrations().empty(); }));
    MessagePtr shown = PanelCall(kMenuPath, "com.canonical.dbusmenu", "AboutToShow",
                                 [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 0); });
    ASSERT_TRUE(shown);
    // Starts at 1, so the expected 0 can only come from the reply.
    int needUpdate = 1;
    ASSERT_GE(sd_bus_message_read(shown.get(), "b", &needUpdate), 0);
    EXPECT_EQ(needUpdate, 0);
    EXPECT_EQ(state_.menuTaken.size(), 1u);
}

TEST_F(ShellNotifyIconTest, BalloonsBecomeNotificationsReplacingTheLastOne)
{
    StartWatcher();
    FakeNotificationServer& server = StartServer({"body", "body-markup"});
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &state_.record));

    struct BalloonCase {
        DWORD flags;
        UINT timeout;
        const char* expectedIcon;
        std::int32_t expectedTimeout;
    };
    // Timeouts below 10000 are raised to it, so 1000 and 0 both become 10000, while 15000 stays as
    // it is. The warning also carries NIIF_NOSOUND, which must not disturb the choice of its icon.
    const BalloonCase cases[] = {
        {NIIF_INFO, 1000, "dialog-information", 10000},
        {NIIF_WARNING | NIIF_NOSOUND, 15000, "dialog-warning", 15000},
        {NIIF_ERROR, 0, "dialog-error", 10000},
        {NIIF_NONE, 10000, "", 10000},
        {NIIF_USER, 10000, "quelvo-busy", 10000},
    };
    NameTrayIcon(icon_, "quelvo-busy");
    std::uint32_t firstId = 0;
    for (const BalloonCase& c : cases) {
        NOTIFYICONDATAA balloon = state_.record;
        balloon.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
        CopyField(balloon.szInfoTitle, sizeof balloon.szInfoTitle, "Lowering Process Priority ");
        CopyField(balloon.szInfo, sizeof balloon.szInfo, "a<b>.exe");
        balloon.dwInfoFlags = c.flags;
        balloon.uTimeout = c.timeout;
        // Counted before the call, so the wait below is for exactly one more notification and not
        // for one of an earlier case.
        const std::size_t before = server.Received().size();
        ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &balloon));
        ASSERT_TRUE(PumpUntil([&] { return server.Received().size() == before + 1; })) << c.expectedIcon;
        const ReceivedNotification n = server.Received().back();
        EXPECT_EQ(n.appName, "Quelvo");
        EXPECT_EQ(n.summary, "Lowering Process Priority ");
        // This server announces body-markup, so the angle brackets have to be escaped or it would
        // read them as a tag. The summary is plain text and keeps even its trailing space.
        EXPECT_EQ(n.body, "a&lt;b&gt;.exe");
        EXPECT_EQ(n.icon, c.expectedIcon);
        EXPECT_EQ(n.timeoutMs, c.expectedTimeout);
        // Only a balloon showing the program's own icon carries its pixels.
        EXPECT_EQ(n.image.empty(), c.flags != NIIF_USER);
        // The first balloon gives the id that each later one has to replace, so at most one stays
        // on screen. That same id must be the one closed at the end.
        if (firstId == 0)
            firstId = n.id;
        else
            EXPECT_EQ(n.replacesId, firstId);
        Settle();
    }

    // An empty text takes the balloon down; so does deleting the icon.
    NOTIFYICONDATAA hide = state_.record;
    // The record started zeroed and szInfo was never filled, so NIF_INFO now announces an empty
    // text.
    hide.uFlags = NIF_INFO;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &hide));
    ASSERT_TRUE(PumpUntil([&] { return server.Closed().size() == 1; }));
    EXPECT_EQ(server.Closed()[0], firstId);
}

// The program ends right after its last balloon (the restore events of
// its close-down), before the server even named it: the balloon is taken
// down all the same, and so is one of an icon never deleted.
TEST_F(ShellNotifyIconTest, ClosingDownWithdrawsTheLastBalloons)
{
    StartWatcher();
    FakeNotificationServer& server = StartServer();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &state_.record));
    NOTIFYICONDATAA balloon = state_.record;
    balloon.uFlags = NIF_INFO;
    CopyField(balloon.szInfoTitle, sizeof balloon.szInfoTitle, "Lowering Process Priority ");
    CopyField(balloon.szInfo, sizeof balloon.szInfo, "burner");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &balloon));
    ASSERT_TRUE(PumpUntil([&] { return server.Received().size() == 1; }));
    // Lets the server's reply with the id of the first balloon arrive, so only the later ones are
    // still unnamed when the program ends.
    Settle();

    // A second icon (its record kept though the bus carries one item)
    // whose balloon is on its way when the program ends.
    NOTIFYICONDATAA other = balloon;
    other.uID = kIconId + 1;
    Shell_NotifyIconA(NIM_ADD, &other);
    CopyField(balloon.szInfoTitle, sizeof balloon.szInfoTitle, "Restoring Process Priority");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &balloon));
    CopyField(other.szInfoTitle, sizeof other.szInfoTitle, "Restoring Process Priority");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &other));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &state_.record));

    // The server answers from a thread of its own while the program ends.
    std::thread serving([&server] {
        // ShutdownDesktopServices keeps the main thread busy, so the server needs a thread to
        // answer from. The pump holds the server's connection alone, as LoopPump would run the
        // window's loop on the wrong thread. The limit lets join return even when nothing gets
        // closed.
        Pump pump;
        pump.Add(&server.Connection());
        pump.Until([&] { return server.Closed().size() >= 2; }, std::chrono::seconds(5));
    });
    ShutdownDesktopServices();
    // The server's lists are read below without a lock, so its thread has to be finished first.
    serving.join();
    ASSERT_EQ(server.Received().size(), 3u);
    std::vector<std::uint32_t> shown;
    for (const ReceivedNotification& n : server.Received())
        shown.push_back(n.id);
    std::vector<std::uint32_t> closed = server.Closed();
    std::sort(closed.begin(), closed.end());
    std::sort(shown.begin(), shown.end());
    // A replacing balloon keeps the id of the one it replaces, so ids can repeat in the received
    // list. std::unique drops only neighbours, hence the sort before it. Each id left must have
    // been closed exactly once.
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    EXPECT_EQ(closed, shown);
}

TEST_F(ShellNotifyIconTest, LateWatcherGetsTheIconAfterTaskbarCreated)
{
    FakeNotificationServer& server = StartServer();
    // The add fails without a watcher, but the record is kept; the balloon below relies on it.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &state_.record));
    // Without a panel, balloons still reach the notification service.
    NOTIFYICONDATAA balloon = state_.record;
    balloon.uFlags = NIF_INFO;
    CopyField(balloon.szInfoTitle, sizeof balloon.szInfoTitle, "Starting Up");
    CopyField(balloon.szInfo, sizeof balloon.szInfo, "hello world!");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &balloon));
    ASSERT_TRUE(PumpUntil([&] { return server.Received().size() == 1; }));

    // The new watcher makes the program announce TaskbarCreated, and the window answers with a
    // second NIM_ADD. That add is what fills the registrations.
    FakeWatcher& watcher = StartWatcher();
    ASSERT_TRUE(PumpUntil([&] { return !watcher.Registrations().empty(); }));
    EXPECT_EQ(state_.readds, 1);
    EXPECT_EQ(ToolTipTitle(), "Quelvo");

    // A restarted panel: the icon is added once more.
    watcher_.reset();
    FakeWatcher& second = StartWatcher();
    ASSERT_TRUE(PumpUntil([&] { return !second.Registrations().empty(); }));
    EXPECT_EQ(state_.readds, 2);
}

TEST_F(ShellNotifyIconTest, HostileRecordsAreRefused)
{
    StartWatcher();
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
    NOTIFYICONDATAA noWindow = state_.record;
    noWindow.hWnd = reinterpret_cast<HWND>(0x7777);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &noWindow));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &noWindow));
    // 0x99 is none of the known NIM_ commands, and a valid record does not make up for it.
    EXPECT_FALSE(Shell_NotifyIconA(0x99, &state_.record));
    // An icon handle that is none: the item shows without pixels.
    NOTIFYICONDATAA badIcon = state_.record;
    badIcon.hIcon = reinterpret_cast<HICON>(0x1234);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &badIcon));
    // The window goes without deleting its icon: the icon goes with it.
    DestroyWindow(hwnd_);
    // The record was added just above, so only the end of its window can make this fail.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &badIcon));
    Settle();
}

TEST_F(ShellNotifyIconTest, NoBusAtAllLeavesTheProgramRunning)
{
    // Copied into a string, because the pointer getenv returns may no longer be valid once setenv
    // has changed the variable.
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quelvo-bus", 1);
    // Drops what the services hold, so that the next call connects anew and meets the changed
    // address.
    ShutdownDesktopServices();
    NOTIFYICONDATAA balloon = state_.record;
    balloon.uFlags = NIF_INFO;
    CopyField(balloon.szInfo, sizeof balloon.szInfo, "hello world!");
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &state_.record));
    // The record stays, so the program's later calls keep their meaning.
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &balloon));
    EXPECT_FALSE(ExportTrayMenu(hwnd_, state_.menu));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &state_.record));
    Settle();
    // Clears the services again before the address is restored, so nothing from the unreachable
    // bus stays in use.
    ShutdownDesktopServices();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

TEST_F(ShellNotifyIconTest, BusThatGoesAwayStopsBeingServed)
{
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A bus of its own, since killing the session bus would take it away from the other tests too.
    testing::PrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    ShutdownDesktopServices();
    // Started only after the address has changed, so the watcher and the program meet on the
    // private bus.
    FakeWatcher& watcher = StartWatcher();
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &state_.record));
    ASSERT_TRUE(PumpUntil([&] { return !watcher.Registrations().empty(); }));
    // The watcher goes before its bus does, so the later pumps serve the program's loop alone and
    // no dead connection of a fake.
    watcher_.reset();
    bus.Kill();
    Settle();
    // The loop goes on, and so do the program's calls.
    NOTIFYICONDATAA tip = state_.record;
    tip.uFlags = NIF_TIP | NIF_INFO;
    CopyField(tip.szInfo, sizeof tip.szInfo, "x");
    // The record outlives the bus, so a change to it still succeeds although neither tip nor
    // balloon can be sent.
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &tip));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &state_.record));
    Settle();
    ShutdownDesktopServices();
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

} // namespace
} // namespace quelvo::desktop
