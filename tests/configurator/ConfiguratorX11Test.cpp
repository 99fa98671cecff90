// The real program on a private X server: its window as the desktop sees
// it (title, process, place and size), its tab row drawn, its minimum size
// kept against a window manager that asks for less, and a click on OK that
// ends it and leaves the settings file; a double click on the red tray
// status that starts the tray program beside it and turns the status green;
// the program's icon on its window, its open dialog and its message boxes,
// and the dialogs shown as dialogs over the window; a runtime folder it
// cannot use, which ends it with 1 and says why. As root it runs sealed in
// a pid namespace of its own, so that tray sees nothing but what the test
// starts.
#include "tests/configurator/ConfiguratorX11Fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/system/runtime_folder.h"
#include "tray/TrayArtwork.h"
#include "tray/TrayServices.h"

using namespace configuratortest;

namespace {

TEST_F(ConfiguratorX11, TheWindowShowsKeepsItsMinimumAndClosesOnOk)
{
    Start();
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << "no window mapped";
    EXPECT_EQ(Utf8(w, "_NET_WM_NAME"), "Quelvo Configuration GUI version G9");

    // The X window is the inner part of the 520 x 400 form at 264, 338:
    // the frame is as wide on every side but the top, which adds the caption.
    const Geometry g = GeometryOf(w);
    const int side = g.x - 264;
    const int top = g.y - 338;
    EXPECT_GT(side, 0);
    EXPECT_GT(top, side);
    EXPECT_EQ(g.width, 520 - 2 * side);
    EXPECT_EQ(g.height, 400 - top - side);

    // The tab row: "Processes" unpressed in the page's colour (that of the
    // page below it), "Configuration" pressed in another colour all along
    // its top.
    int longest = 0;
    EXPECT_TRUE(WaitFor([&] {
        const unsigned long face = Pixel(w, 100, 100);
        if (Pixel(w, 6, 4) != face) return false;
        int run = 0;
        longest = 0;
        for (int x = 30; x < 260; ++x) {
            const unsigned long p = Pixel(w, x, 4);
            run = p != face && p == Pixel(w, x - 1, 4) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest > 40;
    }, 10s)) << "no pressed tab drawn; longest run " << longest;

    // The minimum size as the hints say it, and kept when a window manager
    // asks for less.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(dpy_, w, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, g.width - 10);
    EXPECT_EQ(hints.min_height, g.height - 80);
    XResizeWindow(dpy_, w, 300, 200);
    XFlush(dpy_);
    EXPECT_TRUE(WaitFor([&] {
        const Geometry now = GeometryOf(w);
        return now.width == g.width - 10 && now.height == g.height - 80;
    }, 10s)) << "sized " << GeometryOf(w).width << " x " << GeometryOf(w).height;
    XResizeWindow(dpy_, w, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height));
    XFlush(dpy_);
    ASSERT_TRUE(WaitFor([&] { return GeometryOf(w).width == g.width; }, 10s));

    // OK, where the form places it in its client area (the X window): as
    // far from the bottom as designed, in a window 80 pixels taller.
    Click(w, 436 + 36, 238 + 80 + 12);
    EXPECT_EQ(WaitExit(60s), 0);
    EXPECT_EQ(TempFolder::Read(folder_.File("Quelvo.ini")), kEmptyFolderSettings);
}

TEST_F(ConfiguratorX11, ADoubleClickOnTheRedStatusStartsTheTrayAndTurnsItGreen)
{
    if (::geteuid() == 0) {
        ASSERT_TRUE(quelvo::test::live::Sealed()) << "not in a pid namespace of its own";
    }
    fs::copy_file(QUELVO_TRAY, folder_.File("QuelvoTray.exe"));
    fs::permissions(folder_.File("QuelvoTray.exe"), fs::perms::owner_all);
    // Nothing here is busy enough to be lowered.
    std::ofstream(folder_.File("Quelvo.ini")) << "[Settings]\nCpuTriggerHigh=99\nCpuTriggerLow=0\n";
    Start();
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << "no window mapped";
    // The first tick writes "Not Running" in red on the Configuration page.
    Area red;
    ASSERT_TRUE(WaitFor([&] { return (red = Find(w, Reddish)).count > 20; }, 10s)) << "no red status shown";
    EXPECT_LT(red.right - red.left, 120) << "one label's worth of red";

    DoubleClick(w, (red.left + red.right) / 2, (red.top + red.bottom) / 2);
    // Generous bounds: a busy machine may hold the start and the ticks back
    // for seconds.
    EXPECT_TRUE(WaitFor([&] { return !Running("QuelvoTray.exe").empty(); }, 30s)) << "no tray started";
    const auto started = std::chrono::steady_clock::now();
    // Two ticks, and the time the server needs to show the painted label;
    // "Running" is shorter than what it replaces.
    const Area label{red.left - 4, red.top - 4, red.right + 4, red.bottom + 4, 1};
    EXPECT_TRUE(WaitFor([&] { return Find(w, Greenish, label).count > 20 && Find(w, Reddish, label).count == 0; }, 30s))
        << "still not green after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
        << " ms";
    EXPECT_EQ(Running("QuelvoTray.exe").size(), 1u);
}

// Settings it cannot read (random bytes here) stay as they are through
// the ticks and the close, and the log says why.
TEST_F(ConfiguratorX11, SettingsItCannotReadAreKeptThroughTicksAndCloseAndTheLogSaysWhy)
{
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131 + 7) % 256);
    std::ofstream(folder_.File("Quelvo.ini"), std::ios::binary) << garbage;
    Start();
    const Window w = FindWindow();
    ASSERT_NE(w, 0u) << "no window mapped";
    // The red status shows the first tick done, the one that saved before.
    ASSERT_TRUE(WaitFor([&] { return Find(w, Reddish).count > 20; }, 30s)) << "no tick seen";
    Click(w, 436 + 36, 238 + 80 + 12);  // OK, in a window of the first size
    EXPECT_EQ(WaitExit(60s), 0);
    EXPECT_EQ(TempFolder::Read(folder_.File("Quelvo.ini")), garbage);
    EXPECT_NE(TempFolder::Read(folder_.File("Quelvo.log"))
                  .find(" -> Settings not read | " + folder_.File("Quelvo.ini") + " could not be read: "),
              std::string::npos)
        << TempFolder::Read(folder_.File("Quelvo.log"));
}

// The sizes of a window's icon as the desktop reads them, each checked
// against the program's artwork: the same opaque pixels.
std::vector<int> IconSizes(const std::vector<long>& icons)
{
    std::vector<int> sizes;
    for (std::size_t at = 0; at + 1 < icons.size();) {
        const int w = static_cast<int>(icons[at]), h = static_cast<int>(icons[at + 1]);
        if (w != h || at + 2 + static_cast<std::size_t>(w * h) > icons.size()) return {-1};
        const std::vector<std::uint32_t> artwork = quelvo::tray::TrayIconPixels(quelvo::tray::kIconEnabled, w);
        for (int i = 0; i < w * h; ++i) {
            const auto shown = static_cast<std::uint32_t>(icons[at + 2 + static_cast<std::size_t>(i)]);
            if (artwork.empty() || ((artwork[static_cast<std::size_t>(i)] >> 24) != 0 && shown != artwork[static_cast<std::size_t>(i)]))
                return {-2};
        }
        sizes.push_back(w);
        at += 2 + static_cast<std::size_t>(w * h);
    }
    return sizes;
}

// Every window of the program carries its icon in every size: the main
// window, the open dialog and the message box of a help file
// that cannot be opened. The open dialog ("Select Application File", as
// the rule list opens it too) is a dialog over the main window,
// centred on it, without minimise or maximise; the help file missing is
// told in a message box over the window. At 100 % and 200 %.
// Room for the window at 200 % where the form places it.
class DialogsOnAScreen : public ConfiguratorX11 {
protected:
    DialogsOnAScreen() { screen_ = "2048x1536x24"; }
};

TEST_F(DialogsOnAScreen, DialogsAndMessagesAreDialogsOverTheWindowWithTheProgramsIcon)
{
    // Windows that go away while looked at are no error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const std::vector<int> allSizes{16, 22, 24, 32, 48, 64};
    const long dialogType = static_cast<long>(XInternAtom(dpy_, "_NET_WM_WINDOW_TYPE_DIALOG", False));
    // At 200 % the form's places and the frames' differences double.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        environment_ = {{"QUELVO_SCALE", std::to_string(scale)}};
        AtTheDesignSize();
        Start();
        const Window w = FindWindow();
        ASSERT_NE(w, 0u) << "no window mapped";
        EXPECT_EQ(IconSizes(Longs(w, "_NET_WM_ICON")), allSizes) << "the main window";

        // The open dialog of the tool to launch: the folder button beside its
        // path on the Configuration page.
        ASSERT_TRUE(ClickTab(w, 1));
        Click(w, 323 * scale, 86 * scale);
        const Window open = FindWindow("Select Application File", 30s);
        ASSERT_NE(open, 0u) << "no open dialog";
        EXPECT_EQ(Longs(open, "_NET_WM_WINDOW_TYPE"), std::vector<long>{dialogType});
        Window owner = 0;
        EXPECT_TRUE(XGetTransientForHint(dpy_, open, &owner));
        EXPECT_EQ(owner, w);
        const std::vector<long> motif = Longs(open, "_MOTIF_WM_HINTS");
        ASSERT_EQ(motif.size(), 5u);
        constexpr long kMinimize = 8, kMaximize = 16;
        EXPECT_EQ(motif[1] & (kMinimize | kMaximize), 0) << "no minimise or maximise";
        EXPECT_EQ(motif[2] & ((kMinimize | kMaximize) << 2), 0) << "no such buttons";
        EXPECT_EQ(IconSizes(Longs(open, "_NET_WM_ICON")), allSizes) << "the open dialog";
        // Centred on the window (the frames differ by a few pixels at most).
        const Geometry main = GeometryOf(w), dialog = GeometryOf(open);
        EXPECT_NEAR(dialog.x + dialog.width / 2, main.x + main.width / 2, 8 * scale);
        EXPECT_NEAR(dialog.y + dialog.height / 2, main.y + main.height / 2, 8 * scale);
        Key(XK_Escape);
        ASSERT_TRUE(WaitFor([&] { return !Viewable(open); }, 30s)) << "Escape leaves the dialog open";

        // Help, where the form places it; no help file beside the program.
        Click(w, (368 + 32) * scale, (238 + 12) * scale);
        const Window box = FindWindow("Quelvo Configuration GUI", 30s);
        ASSERT_NE(box, 0u) << "a missing help file shows nothing";
        ASSERT_NE(box, w);
        EXPECT_EQ(Longs(box, "_NET_WM_WINDOW_TYPE"), std::vector<long>{dialogType});
        owner = 0;
        EXPECT_TRUE(XGetTransientForHint(dpy_, box, &owner));
        EXPECT_EQ(owner, w);
        EXPECT_EQ(IconSizes(Longs(box, "_NET_WM_ICON")), allSizes) << "the message box";
        Key(XK_Return);
        EXPECT_TRUE(WaitFor([&] { return !Viewable(box); }, 30s)) << "Return leaves the message box open";
        ::kill(pid_, SIGTERM);
        ASSERT_GE(WaitExit(30s), 0) << "the program did not end";
        pid_ = -1;
    }
}

// ---- a runtime folder it cannot use ----------------------------------------------------

class RuntimeFolderRefused;

// What stands where the runtime folder should be, made before the program
// starts; make returns the reason the program must give.
struct Refusal {
    const char* name;
    bool asRootSealed;  // someone else's folder or a mount of the test's own
    std::string (*make)(RuntimeFolderRefused& test);
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RuntimeFolderRefused : public ConfiguratorX11, public testing::WithParamInterface<Refusal> {
public:
    // The folder XDG_RUNTIME_DIR names, and the runtime folder below it.
    std::string Base() const { return private_.File("runtime"); }
    std::string Runtime() const { return Base() + "/quelvo"; }
    std::string Folder(const std::string& name, mode_t mode = 0700) const
    {
        const std::string path = private_.File(name);
        fs::create_directory(path);
        ::chmod(path.c_str(), mode);
        return path;
    }
    void Set(const std::string& name, const std::string& value) { environment_.emplace_back(name, value); }
    // Mounts seen by this sealed test and its children only, taken down
    // when the test ends.
    void Bind(const std::string& from, const std::string& to, bool readOnly = false)
    {
        ASSERT_EQ(::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr), 0) << to << ": " << std::strerror(errno);
        mounts_.push_back(to);
        if (!readOnly) return;
        ASSERT_EQ(::mount(nullptr, to.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << to << ": " << std::strerror(errno);
    }
    void Empty(const std::string& at)
    {
        ASSERT_EQ(::mount("tmpfs", at.c_str(), "tmpfs", 0, "mode=755"), 0) << at << ": " << std::strerror(errno);
        mounts_.push_back(at);
    }

protected:
    void TearDown() override
    {
        ConfiguratorX11::TearDown();
        for (auto at = mounts_.rbegin(); at != mounts_.rend(); ++at) ::umount2(at->c_str(), MNT_DETACH);
    }

private:
    std::vector<std::string> mounts_;
};

std::string Refused(const std::string& folder, const std::string& why) { return "runtime folder " + folder + ": " + why; }

// Every reason the runtime folder is refused for. (Its status unreadable
// right after making it is the one left out: nothing a test can arrange.)
const Refusal kRefusals[] = {
    {"AFolderThatCannotBeMade", false,
     [](RuntimeFolderRefused& t) {
         t.Set("XDG_RUNTIME_DIR", t.Base() + "/gone");
         return Refused(t.Base() + "/gone/quelvo", std::strerror(ENOENT));
     }},
    {"AFileInItsPlace", false,
     [](RuntimeFolderRefused& t) {
         std::ofstream(t.Runtime()) << "a file";
         return Refused(t.Runtime(), "not a folder");
     }},
    {"ALinkToAFolderOfTheUsersOwn", false,
     [](RuntimeFolderRefused& t) {
         fs::create_directory_symlink(t.Folder("elsewhere"), t.Runtime());
         return Refused(t.Runtime(), "not a folder");
     }},
    {"AFolderOfAnotherUser", true,
     [](RuntimeFolderRefused& t) {
         fs::create_directory(t.Runtime());
         EXPECT_EQ(::chown(t.Runtime().c_str(), 65534, 65534), 0);
         return Refused(t.Runtime(), "owned by another user");
     }},
    {"AFolderOpenToOthersOnAReadOnlyDisk", true,
     [](RuntimeFolderRefused& t) {
         fs::create_directory(t.Runtime());
         ::chmod(t.Runtime().c_str(), 0777);
         t.Bind(t.Base(), t.Base(), true);
         return Refused(t.Runtime(), std::string("cannot restrict its mode: ") + std::strerror(EROFS));
     }},
    // Every place too long for a socket's address but the last, which
    // another user made first.
    {"NoPlaceThatFits", true,
     [](RuntimeFolderRefused& t) {
         const std::string longRuntime = t.Base() + "/" + std::string(180, 'r');
         t.Set("XDG_RUNTIME_DIR", longRuntime);
         t.Set("XDG_STATE_HOME", t.Base() + "/" + std::string(180, 's'));
         if (fs::exists("/run/user")) t.Empty("/run/user");
         const std::string last = "/tmp/quelvo-" + std::to_string(::geteuid());
         ::mkdir(last.c_str(), 0700);
         const std::string squatter = t.Folder("squatter");
         EXPECT_EQ(::chown(squatter.c_str(), 65534, 65534), 0);
         t.Bind(squatter, last);
         const std::string first = longRuntime + "/quelvo";
         return Refused(first, "too long for the address of a socket (" + std::to_string(first.size()) +
                                   " bytes, at most " + std::to_string(quelvo::sys::kMaxRuntimeFolderLength) + ")") +
                "; " + Refused(last, "owned by another user");
     }},
};

// A runtime folder refused ends the program before any window with 1,
// saying why on standard error and in the log, as the tray does.
TEST_P(RuntimeFolderRefused, EndsWithOneSayingWhyOnStandardErrorAndInTheLog)
{
    if (GetParam().asRootSealed && (::geteuid() != 0 || !quelvo::test::live::Sealed()))
        GTEST_SKIP() << "needs root in a namespace of its own";
    const std::string reason = GetParam().make(*this);
    ASSERT_FALSE(HasFailure());
    errorFile_ = private_.File("stderr");
    Start();
    EXPECT_EQ(WaitExit(30s), 1);
    EXPECT_EQ(TempFolder::Read(errorFile_), "QuelvoConfigurator: " + reason + "\n");
    const std::string log = TempFolder::Read(folder_.File("Quelvo.log"));
    EXPECT_NE(log.find(" -> Cannot start | " + reason + "\n"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RuntimeFolderRefused, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
