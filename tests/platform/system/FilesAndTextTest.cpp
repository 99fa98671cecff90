// Desktop entries and the shell-link writer, the runtime folder, and the
// reading of /proc stat lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <pwd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/system/desktop_entry.h"
#include "platform/system/fd_io.h"
#include "platform/system/file_replace.h"
#include "platform/system/linux_proc.h"
#include "platform/system/runtime_folder.h"
#include "platform/system/text_conversion.h"
#include "platform/system/winsys.h"
#include "tests/common/ScopedVariable.h"
#include "tests/common/TempFolder.h"

namespace quelvo::sys {
namespace {

// Checks the system layer mostly through tables of inputs with the exact text, path or number each
// must give. Parsers and formatters are called directly, while links, folders and file writes work
// on real files in temporary folders, whose contents or modes are then read back. Where a test
// needs a folder of another user, it asks on behalf of the next user id instead, so no special
// rights are needed. Tests that depend on environment variables or on the user's id work out the
// expected path at run time.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two layers of escaping meet in the Exec line. Inside quotes a quote, backtick, dollar or
// backslash gets a backslash, and then the rules for string values double every backslash: a quote
// comes out with two backslashes before it, and a single backslash becomes four. Percent signs are
// doubled whether quoted or not, since a single one starts a field code. Arguments keep their own
// quoting and only have their percent signs doubled.
TEST(DesktopEntry, ExecLineQuotingAndEscaping)
{
    struct Case {
        const char* target;
        const char* arguments;
        const char* execLine;
    };
    const Case cases[] = {
        {"/opt/quelvo/QuelvoTray.exe", "", "Exec=/opt/quelvo/QuelvoTray.exe"},
        {"/opt/my apps/Quelvo Tray.exe", "", R"(Exec="/opt/my apps/Quelvo Tray.exe")"},
        {R"(/opt/say "hi"/t)", "", R"(Exec="/opt/say \\"hi\\"/t")"},
        {"/opt/$HOME/t", "", R"(Exec="/opt/\\$HOME/t")"},
        {"/opt/100%/t", "", "Exec=/opt/100%%/t"},
        {"/opt/50% off/t", "", R"(Exec="/opt/50%% off/t")"},
        {R"(/opt/back\slash)", "", R"(Exec="/opt/back\\\\slash")"},
        {"/opt/`cmd`", "", R"(Exec="/opt/\\`cmd\\`")"},
        {"/opt/t", R"(-x "two words" %u)", R"(Exec=/opt/t -x "two words" %%u)"},
        {"/opt/t", R"("")", R"(Exec=/opt/t "")"},
    };
    for (const Case& c : cases) {
        DesktopEntry entry;
        entry.name = "Quelvo";
        entry.target = c.target;
        entry.arguments = c.arguments;
        const std::string text = FormatDesktopEntry(entry);
        // The line ends on both sides make the whole line match, so extra text after the expected
        // value fails too.
        EXPECT_NE(text.find(std::string("\n") + c.execLine + "\n"), std::string::npos)
            << c.target << " gave:\n" << text;
    }
}

TEST(DesktopEntry, StringValuesAreEscaped)
{
    // Only the leading blank needs the escape, as it would otherwise be lost on reading; the blank
    // inside the next string stays as it is.
    EXPECT_EQ(EscapeDesktopString(" lead"), "\\slead");
    EXPECT_EQ(EscapeDesktopString("a\nb\tc\rd\\e f"), "a\\nb\\tc\\rd\\\\e f");
    DesktopEntry entry;
    entry.name = "Quelvo";
    // Left unescaped, the line end would split the comment and turn "lines" into a line of its
    // own.
    entry.comment = "two\nlines";
    entry.target = "/t";
    // Unlike a target in Exec, a working directory with a blank is written without quotes.
    entry.workingDirectory = "/opt/my apps";
    EXPECT_EQ(FormatDesktopEntry(entry),
              "[Desktop Entry]\nType=Application\nName=Quelvo\nComment=two\\nlines\nExec=/t\n"
              "Path=/opt/my apps\nTerminal=false\n");
}

TEST(ShellLink, SavesADesktopEntryAndMakesItsFolder)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // The autostart folder does not exist yet; saving has to make it.
    const std::string linkPath = folder.File("autostart/Quelvo.desktop");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    IShellLinkA* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    link->SetPath("/opt/my apps/$pecial \"q\" 100%/QuelvoTray.exe");
    // An empty description leaves out the Comment line altogether, and the show command below
    // leaves no trace in the saved entry either.
    link->SetDescription("");
    link->SetWorkingDirectory("/opt/my apps");
    link->SetArguments("");
    link->SetShowCmd(SW_SHOW);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    // Save takes its path as UTF-16, while the rest of the test handles bytes.
    const std::u16string wide = WidenText(linkPath);
    EXPECT_EQ(file->Save(wide.c_str(), TRUE), S_OK);
    // The query handed out a reference of its own, so both interfaces are released, and before COM
    // is shut down.
    file->Release();
    link->Release();
    CoUninitialize();

    EXPECT_EQ(ReadFile(linkPath),
              "[Desktop Entry]\nType=Application\nName=Quelvo\n"
              "Exec=\"/opt/my apps/\\\\$pecial \\\\\"q\\\\\" 100%%/QuelvoTray.exe\"\n"
              "Path=/opt/my apps\nTerminal=false\n");
}

TEST(ShellLink, RefusesWhatItDoesNotKnow)
{
    // Starts as a non-null value so that the check for null proves the failed call cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(IID_IMalloc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IMalloc, &object), E_NOINTERFACE);
    IShellLinkA* link = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link)),
              S_OK);
    IPersistFile* file = nullptr;
    ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(file->Save(nullptr, TRUE), E_INVALIDARG);
    // Saving makes missing folders, but none can be made under /proc, so this failure cannot be
    // avoided that way.
    EXPECT_TRUE(FAILED(file->Save(u"/proc/no/such/place.desktop", TRUE)));
    // Room for seven characters and the terminator: "/a/long" is what fits of the longer path, and
    // the cut still counts as success.
    char path[8] = {};
    link->SetPath("/a/long/path");
    EXPECT_EQ(link->GetPath(path, sizeof(path), nullptr, 0), S_OK);
    EXPECT_STREQ(path, "/a/long");
    file->Release();
    link->Release();
}

// The folder a special folder id names; "" when there is none.
std::string SpecialFolder(int id)
{
    LPITEMIDLIST list = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, id, &list) != S_OK) return {};
    char path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListA(list, path));
    // The list belongs to the caller and is freed only after the path has been taken from it.
    CoTaskMemFree(list);
    return path;
}

TEST(StartupFolder, FollowsXdgConfigHomeThenTheHomeOfTheUser)
{
    // The password database is the last source for the home folder. The expected value is looked
    // up the same way, for the effective user, and stays empty if that entry has no absolute path.
    const passwd* entry = getpwuid(geteuid());
    const std::string account = entry != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
    const std::string accountConfig = account.empty() ? "" : account + "/.config/autostart";
    struct Case {
        const char* config;  // XDG_CONFIG_HOME; null = unset
        const char* home;    // HOME; null = unset
        std::string expected;
    };
    // An absolute XDG_CONFIG_HOME wins even without HOME. A relative value counts as unset for
    // either variable, and so does an empty HOME: "relative/ignored" with "/h" gives
    // "/h/.config/autostart".
    const Case cases[] = {{"/cfg", "/h", "/cfg/autostart"},
                          {nullptr, "/h", "/h/.config/autostart"},
                          {"relative/ignored", "/h", "/h/.config/autostart"},
                          {"/cfg", nullptr, "/cfg/autostart"},
                          {nullptr, nullptr, accountConfig},
                          {nullptr, "", accountConfig},
                          {nullptr, "relative", accountConfig}};
    for (const Case& c : cases) {
        // Null pointers are replaced first, because building a string from one is undefined.
        SCOPED_TRACE(std::string(c.config ? c.config : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        const ScopedVariable config("XDG_CONFIG_HOME", c.config);
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(SpecialFolder(CSIDL_STARTUP), c.expected);
    }
}

TEST(RuntimeFolder, CreatedPrivateAndRefusedWhenNotOurs)
{
    TempFolder base;
    const uid_t uid = geteuid();
    RuntimeFolderResult made = RuntimeFolderFor(base.Path(), uid);
    ASSERT_TRUE(made) << made.error;
    EXPECT_EQ(made.path, base.File("quelvo"));
    struct stat st{};
    ASSERT_EQ(stat(made.path.c_str(), &st), 0);
    // Only the owner may enter, whatever the umask of the test run.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chmod(made.path.c_str(), 0777);  // ours but open: tightened
    ASSERT_TRUE(RuntimeFolderFor(base.Path(), uid));
    ASSERT_EQ(stat(made.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone else's folder (as far as the check can tell) is refused.
    RuntimeFolderResult foreign = RuntimeFolderFor(base.Path(), uid + 1);
    EXPECT_FALSE(foreign);
    EXPECT_NE(foreign.error.find("another user"), std::string::npos);

    TempFolder other;
    // A plain file already holds the name, so no folder can be made there.
    std::ofstream(other.File("quelvo")) << "a file";
    EXPECT_FALSE(RuntimeFolderFor(other.Path(), uid));
    ASSERT_EQ(symlink(base.Path().c_str(), (other.File("link")).c_str()), 0);
    // The system follows the link before going up, so this path names the parent of the first test
    // folder, not the folder holding the link.
    EXPECT_FALSE(RuntimeFolderFor(other.File("link/.."), uid + 1));

}

TEST(RuntimeFolder, WithoutTheVariableNoPlaceOthersCanMakeFirstComesBeforeTmp)
{
    const uid_t uid = geteuid();
    const std::string id = std::to_string(uid);
    struct Case {
        const char* what;
        const char* xdg;
        bool runUser;         // the system made a runtime folder for the user
        mode_t runUserMode;
        bool home;
        const char* expected;  // below the test's folder; "" for a refusal
    };
    // The order of preference is the variable, the system's folder for the user, the state folder
    // in the home, and last the shared temporary folder. The shared one carries the user id in its
    // name, since several users may have theirs side by side.
    const Case cases[] = {
        {"the system's folder", "", true, 0700, true, "run/ID/quelvo"},
        {"a relative variable counts as none", "relative", true, 0700, true, "run/ID/quelvo"},
        {"the home folder without it", "", false, 0700, true, "home/.local/state/quelvo/run"},
        {"not the system's folder when others may write it", "", true, 0777, true, "home/.local/state/quelvo/run"},
        {"tmp only without a home", "", false, 0700, false, "tmp/quelvo-ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder base;
        UserPlaces places;
        places.xdgRuntimeDir = c.xdg;
        places.runUser = base.File("run");
        places.tmp = base.File("tmp");
        mkdir(places.tmp.c_str(), 0777);
        // The parent exists in each case, so what varies is only whether the user's own folder
        // stands below it and with what mode.
        mkdir(places.runUser.c_str(), 0755);
        if (c.runUser) {
            mkdir((places.runUser + "/" + id).c_str(), 0700);
            // The umask takes bits away from the mode given to mkdir: with 022, 0777 would become
            // 0755, and the case of a folder open to others would not be tested. chmod sets the
            // mode exactly.
            chmod((places.runUser + "/" + id).c_str(), c.runUserMode);
        }
        if (c.home) {
            places.home = base.File("home");
            mkdir(places.home.c_str(), 0700);
        }
        std::string expected = c.expected;
        // The user id is known only at run time: for id 1000, "run/ID/quelvo" becomes
        // "run/1000/quelvo".
        if (const auto at = expected.find("ID"); at != std::string::npos)
            expected.replace(at, 2, id);
        const RuntimeFolderResult folder = RuntimeFolderFor(places, uid);
        EXPECT_EQ(folder.path, base.File(expected)) << folder.error;
    }

    // The last resort made first by someone else: refused, saying why.
    TempFolder base;
    UserPlaces places;
    // Never created, and neither a variable nor a home is set, so only the temporary folder
    // remains to be tried.
    places.runUser = base.File("run");
    places.tmp = base.Path();
    // Named for the next user id but owned by this one, just as if somebody else had taken the
    // name first.
    mkdir((base.File("quelvo-" + std::to_string(uid + 1))).c_str(), 0700);
    const RuntimeFolderResult squatted = RuntimeFolderFor(places, uid + 1);
    EXPECT_FALSE(squatted);
    EXPECT_NE(squatted.error.find("owned by another user"), std::string::npos) << squatted.error;
}

// A socket's address holds about a hundred bytes: a folder too long for
// the sockets below it is passed over for the next place, and said.
TEST(RuntimeFolder, APathTooLongForASocketIsPassedOverAndSaid)
{
    const uid_t uid = geteuid();
    const std::string id = std::to_string(uid);
    // Longer by itself than the 87 bytes allowed, so any place holding it is too long wherever the
    // test folder lies.
    const std::string deep(180, 'd');
    struct Case {
        const char* what;
        bool longVariable;
        bool runUser;
        bool longHome;
        bool longTmp;
        const char* expected;  // below the test's folder; "" for a refusal
    };
    const Case cases[] = {
        {"the variable's folder fits", false, true, false, false, "xdg/quelvo"},
        {"the system's folder after a long variable", true, true, false, false, "run/ID/quelvo"},
        {"the home folder after a long variable", true, false, false, false, "home/.local/state/quelvo/run"},
        {"tmp after a long variable and a long home", true, false, true, false, "tmp/quelvo-ID"},
        {"refused when no place fits", true, false, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The longest path expected to fit adds 29 bytes, "/home/.local/state/quelvo/run", so the
        // test folder's own path may take at most 58 of the 87.
        TempFolder base;
        UserPlaces places;
        places.xdgRuntimeDir = base.File("xdg");
        if (c.longVariable) places.xdgRuntimeDir += "/" + deep;
        places.runUser = base.File("run");
        places.tmp = c.longTmp ? base.File(deep) : base.File("tmp");
        places.home = c.longHome ? base.File("home/" + deep) : base.File("home");
        // The long folders really exist as well, so they are passed over for their length and not
        // because they are missing.
        for (const std::string& folder : {places.xdgRuntimeDir, places.tmp, places.home, places.runUser})
            std::filesystem::create_directories(folder);
        // Without this folder the system's place is not available, and the search goes on to the
        // home.
        if (c.runUser) mkdir((places.runUser + "/" + id).c_str(), 0700);
        std::string expected = c.expected;
        if (const auto at = expected.find("ID"); at != std::string::npos) expected.replace(at, 2, id);
        const RuntimeFolderResult folder = RuntimeFolderFor(places, uid);
        // The 7 added bytes are "/quelvo": the length reported is that of the folder wanted, not
        // of the variable's value.
        const std::string told = "runtime folder " + places.xdgRuntimeDir + "/quelvo: too long for the address of a socket (" +
                                 std::to_string(places.xdgRuntimeDir.size() + 7) + " bytes, at most 87)";
        if (expected.empty()) {
            EXPECT_FALSE(folder);
            // Only the beginning is compared, because the error may go on to tell about the other
            // places tried.
            EXPECT_EQ(folder.error.rfind(told, 0), 0u) << folder.error;
            continue;
        }
        EXPECT_EQ(folder.path, base.File(expected)) << folder.error;
        EXPECT_LE(folder.path.size(), kMaxRuntimeFolderLength);
        // The whole notice is compared. It names the variable's folder alone, even in the case
        // where a long home was passed over too, and it is empty when the first choice was used.
        EXPECT_EQ(folder.notice, c.longVariable ? told + "; " + folder.path + " is used instead" : "");
    }
}

TEST(RuntimeFolder, StateFolderIsTheSameForEverySession)
{
    TempFolder base;
    const uid_t uid = geteuid();
    UserPlaces places;
    places.home = base.File("home");
    mkdir(places.home.c_str(), 0700);
    // The state folder lies one level above the "run" folder that serves as runtime folder in the
    // home.
    const RuntimeFolderResult state = StateFolderFor(places, uid);
    EXPECT_EQ(state.path, places.home + "/.local/state/quelvo") << state.error;
    places.xdgRuntimeDir = base.File("elsewhere");
    EXPECT_EQ(StateFolderFor(places, uid).path, state.path) << "the runtime folder does not matter";
    // An absolute state variable takes precedence over the home, which is still set here.
    places.xdgStateHome = base.File("state");
    EXPECT_EQ(StateFolderFor(places, uid).path, base.File("state/quelvo"));
    // With neither source left the answer is a refusal, although the runtime folder is still set:
    // there is no falling back to it or to a temporary folder.
    places.xdgStateHome.clear();
    places.home.clear();
    EXPECT_FALSE(StateFolderFor(places, uid));
}

TEST(ProcStat, ParsesTheFieldsItNeeds)
{
    ProcStat stat;
    // The name holds blanks and parentheses, so it ends at the last closing one. Counting on from
    // there, 250 and 50 are fields 14 and 15, the nice value 5 is field 19, the start time 987654
    // is field 22, and the closing 9 is field 52, the exit code.
    const std::string line =
        "1234 (a (weird) name) S 1 1234 1234 0 -1 4194560 100 0 0 0 250 50 0 0 20 5 3 0 987654 1000 200 "
        "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 2 0 0 0 0 0 0 0 0 0 0 0 0 9\n";
    ASSERT_TRUE(ParseProcStat(line, stat));
    EXPECT_EQ(stat.pid, 1234);
    EXPECT_STREQ(stat.comm, "a (weird) name");
    EXPECT_EQ(stat.state, 'S');
    EXPECT_EQ(stat.parentPid, 1);
    EXPECT_EQ(stat.flags, 4194560u);
    EXPECT_EQ(stat.userTicks, 250u);
    EXPECT_EQ(stat.systemTicks, 50u);
    EXPECT_EQ(stat.nice, 5);
    EXPECT_EQ(stat.threads, 3);
    EXPECT_EQ(stat.startTicks, 987654u);
    EXPECT_EQ(stat.exitCode, 9);

    // Empty, without a name, with an unclosed name, with too few fields, and last a line with
    // enough fields whose id is not a number.
    const char* broken[] = {"", "1234", "1234 (name", "1234 (name) S 1", "x (name) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 "
                                                                           "15 16 17 18 19 20"};
    for (const char* text : broken) EXPECT_FALSE(ParseProcStat(text, stat)) << text;

    // This line ends with field 22, the start time, so there is no exit code to read: -1 says so,
    // and the 9 of the first line must not remain.
    ASSERT_TRUE(ParseProcStat("2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 -7 1 0 3", stat));
    EXPECT_TRUE(IsKernelThread(stat));
    EXPECT_EQ(stat.nice, -7);
    EXPECT_EQ(stat.exitCode, -1);
}

TEST(ProcStat, ReadsFieldsByBlanksAndStopsAtTheLastField)
{
    // Field 22 is the start time, which a successful parse must reach: the row that stops at 21
    // fails although its text is complete. The name is cut to 15 bytes, which leaves room for a
    // terminator in 16. In the last row the only closing parenthesis stands before the opening
    // one, so no name can be found.
    const struct {
        const char* text;
        int lastField;
        bool parsed;
        const char* comm;
        long nice;
        std::uint64_t startTicks;
    } cases[] = {
        // Blanks repeated between fields count as one.
        {"7 (a)  S  1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20  -2 1 0  55", 22, true, "a", -2, 55},
        // A line end ends a number; what follows it on the field is ignored.
        {"7 (a) S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 55\n", 22, true, "a", 0, 55},
        {"7 (a) S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 55\nx", 22, true, "a", 0, 55},
        // A name longer than the field keeps its first 15 bytes.
        {"7 (a name of twenty b) S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 9", 22, true, "a name of twent", 0, 9},
        // ')' and '(' inside the name; an empty name.
        {"7 () S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 9", 22, true, "", 0, 9},
        {"7 ()) S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 9", 22, true, ")", 0, 9},
        // The start time read only up to the last field asked for.
        {"7 (a) S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 9", 21, false, "a", 0, 0},
        // A start time that is not a number, or a negative id.
        {"7 (a) S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 9x", 22, false, "a", 0, 0},
        {"-7 (a) S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 9", 22, true, "a", 0, 9},
        {"7x (a) S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 9", 22, false, "", 0, 0},
        {") 7 (a S 1 7 7 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 9", 22, false, "", 0, 0},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps values of an earlier line from passing for parsed ones.
        ProcStat stat;
        EXPECT_EQ(ParseProcStat(c.text, stat, c.lastField), c.parsed) << c.text;
        if (!c.parsed) continue;
        EXPECT_STREQ(stat.comm, c.comm) << c.text;
        EXPECT_EQ(stat.nice, c.nice) << c.text;
        EXPECT_EQ(stat.startTicks, c.startTicks) << c.text;
        // All rows that parse carry 3 and 4 in fields 14 and 15, so a parser that loses count
        // after an odd name or repeated blanks shows up here.
        EXPECT_EQ(stat.userTicks, 3u) << c.text;
        EXPECT_EQ(stat.systemTicks, 4u) << c.text;
    }
}

TEST(LinuxProc, NamesTheFilesOfAProcess)
{
    const struct {
        pid_t pid;
        const char* leaf;
        const char* path;
    } cases[] = {
        {1, "stat", "/proc/1/stat"},
        {0, "exe", "/proc/0/exe"},
        {4194304, "stat", "/proc/4194304/stat"},
        {2147483647, "exe", "/proc/2147483647/exe"},
        {-12, "stat", "/proc/-12/stat"},
        {7, "", "/proc/7/"},
        // A leaf too long for the path is cut, never written past it.
        {2147483647, "a-leaf-far-longer-than-any-file-of-proc-is-ever-named-by-the-kernel",
         "/proc/2147483647/a-leaf-far-longer-than-any-file-of-proc-is-eve"},
    };
    for (const auto& c : cases) {
        // Left uninitialised, so the comparison also relies on the terminator being written. In
        // the row that is cut, 17 bytes of "/proc/2147483647/" and 46 of the leaf make 63, plus
        // the terminator.
        char path[kProcPathSize];
        ProcPath(c.pid, c.leaf, path);
        EXPECT_STREQ(path, c.path);
    }
}

// Clock ticks to 100 ns units, against the exact value by whole seconds
// and remainder, up to where the result no longer fits.
TEST(LinuxProc, TurnsTicksInto100nsUnitsExactly)
{
    // 128 bits hold the product without overflow, where 64 would not for the larger inputs. At 100
    // ticks a second one tick is 100,000 units, and 92'233'720'368'547 is the last count whose
    // result fits in a signed 64-bit number; the next one is skipped below. At 1000 a second the
    // last is 922'337'203'685'477.
    const auto perSecond = static_cast<unsigned __int128>(TicksPerSecond());
    for (const std::uint64_t ticks :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{99}, std::uint64_t{100}, std::uint64_t{123'456'789},
          std::uint64_t{92'233'720'368'547}, std::uint64_t{92'233'720'368'548}, std::uint64_t{922'337'203'685'477}}) {
        const unsigned __int128 exact = static_cast<unsigned __int128>(ticks) * 10'000'000 / perSecond;
        if (exact > static_cast<unsigned __int128>(INT64_MAX)) continue;
        EXPECT_EQ(TicksTo100ns(ticks), static_cast<std::int64_t>(exact)) << ticks;
    }
}

TEST(LinuxProc, ReadsTheNewestIdOfLoadavg)
{
    // The id is the fifth field, so a number alone on the line does not count. Zero is a valid
    // answer, which is why failure is -1. The eleven-digit number is refused as out of range, and
    // "12a45" is not read as 12.
    const struct {
        const char* text;
        long id;
    } cases[] = {
        {"0.52 0.58 0.59 3/512 12345\n", 12345},
        {"0.00 0.00 0.00 1/1 1", 1},
        {"0.00 0.00 0.00 1/1 0\n", 0},
        {"", -1},
        {"\n", -1},
        {"12345", -1},
        {"0.52 0.58 0.59 3/512 -5\n", -1},
        {"0.52 0.58 0.59 3/512 12a45\n", -1},
        {"0.52 0.58 0.59 3/512 99999999999\n", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseNewestId(c.text), c.id) << c.text;
}

TEST(FileReplace, ReplacesWholeFilesKeepingTheirMode)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string file = folder.File("settings.ini");

    ASSERT_TRUE(ReplaceFileContents(file, "first"));
    EXPECT_EQ(ReadFile(file), "first");
    // The umask can be read only by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // A new file gets the usual mode: 0644 under a umask of 022.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);

    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    // The length is given because a plain literal would end at the zero byte, after "sec". The
    // contents must be kept as bytes, not as a C string.
    ASSERT_TRUE(ReplaceFileContents(file, std::string("sec\0ond", 7)));
    EXPECT_EQ(ReadFile(file), std::string("sec\0ond", 7));
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The private mode survives the replacement; falling back to the default for new files would
    // let others read the contents.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Failures leave nothing behind: not the target, not a temporary file.
    EXPECT_FALSE(ReplaceFileContents(folder.File("missing/settings.ini"), "x"));
    EXPECT_FALSE(ReplaceFileContents("", "x"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"settings.ini"}));
}

TEST(FdIo, WholeReadsStopAtTheEndAndReportErrors)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    std::string data(300000, '\0');  // larger than one pipe or read buffer
    // Seven is odd, so the pattern runs through all 256 byte values before repeating, and a piece
    // lost or read twice usually shows in the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    const std::string file = folder.File("data.bin");
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    EXPECT_EQ(WriteFully(out, data.data(), data.size()), data.size());
    close(out);

    const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    // 100 bytes more than the file holds, so the read must end at the end of the file and not at a
    // full buffer.
    std::string back(data.size() + 100, 'x');
    // Starts as true to show that a successful read clears it; the failing read further down
    // starts from false for the same reason.
    bool failed = true;
    EXPECT_EQ(ReadFully(in, back.data(), back.size(), &failed), data.size());  // the end stops it
    EXPECT_FALSE(failed);
    back.resize(data.size());
    EXPECT_EQ(back, data);
    close(in);

    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(WriteFully(ends[1], "abc", 3), 3u);
    // Once the writing end is closed the reader sees the end after three bytes. Left open, it
    // would wait for five more.
    close(ends[1]);
    char small[8] = {};
    EXPECT_EQ(ReadFully(ends[0], small, sizeof small), 3u);
    close(ends[0]);

    failed = false;
    // A failed read returns 0 just as an empty file would; only the flag tells the two apart.
    EXPECT_EQ(ReadFully(-1, small, sizeof small, &failed), 0u);
    EXPECT_TRUE(failed);
    EXPECT_EQ(WriteFully(-1, "abc", 3), 0u);
}

// A user's text counts characters, not bytes: a cut never splits one, and a
// stray byte counts as the one character the conversions make of it.
TEST(Utf8Characters, CountAndCutAtCharacters)
{
    struct Case {
        const char* what;
        std::string text;
        std::size_t count;
        std::size_t cut;  // after 2 characters
        std::size_t second; // bytes of the second character
    };
    // In the row of stray bytes, FF can start no character and D0 lacks its second byte, so each
    // counts as one, as does x. In the row cut short, E2 and 82 likewise count one each after the
    // a. With the euro sign and the emoji, two characters take 3 + 4 = 7 bytes.
    const Case cases[] = {
        {"ascii", "abc", 3, 2, 1},
        {"two-byte letters", "\xD0\x96\xD0\xB8\xD0\xB2", 3, 4, 2},
        {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x98\x80x", 3, 7, 4},
        {"stray bytes", "\xFF\xD0x", 3, 2, 1},
        {"a sequence cut short at the end", "a\xE2\x82", 3, 2, 1},
        {"shorter than the cut", "\xD0\x96", 1, 2, 0},
        {"empty", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8CharacterCount(c.text), c.count) << c.what;
        EXPECT_EQ(Utf8CharactersBytes(c.text, 2), c.cut) << c.what;
        const std::size_t first = Utf8CharacterLength(c.text, 0);
        // With fewer than two characters this position is the end of the text, where the length is
        // 0.
        EXPECT_EQ(Utf8CharacterLength(c.text, first), c.second) << c.what;
        EXPECT_EQ(Utf8CharacterIndex(c.text, c.text.size()), c.count) << c.what;
        // Empty text is left out: its first position is also its end, and the index there is 0.
        if (c.count > 1) {
            EXPECT_EQ(Utf8CharacterIndex(c.text, first), 1u) << c.what;
        }
        const std::u32string characters = Utf8Characters(c.text);
        EXPECT_EQ(characters.size(), c.count) << c.what;
        EXPECT_EQ(Utf8FromCharacters(characters), c.text) << c.what << ": the same bytes come back";
    }
    EXPECT_EQ(Utf8CharactersBytes("abc", 0), 0u);
    EXPECT_EQ(Utf8Characters("\xD0\x96\xF0\x9F\x98\x80"), std::u32string(U"\u0416\U0001F600"));
    // Byte FF becomes DCFF, a lone surrogate value that no valid UTF-8 decodes to, so it cannot be
    // confused with a real character and turns back into the same byte.
    EXPECT_EQ(Utf8Characters("\xFF"), std::u32string(1, U'\xDCFF')) << "a stray byte stands apart";
    EXPECT_EQ(Utf8CharacterIndex("\xD0\x96x", 1), 1u) << "a position inside a character counts it";
}

// Key messages bring a character's bytes one at a time: each whole
// character comes out once, broken sequences never.
TEST(Utf8Characters, KeyBytesMakeWholeCharacters)
{
    const struct {
        const char* what;
        // The row with the stray byte splits its literal in two, since the letter a would
        // otherwise be read as another hex digit of the escape.
        std::string bytes;
        std::string characters;  // those completed, in order, separated by '|'
    } cases[] = {
        {"ascii", "ab", "a|b|"},
        {"two, three and four bytes", "\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80", "\xD0\x96|\xE2\x82\xAC|\xF0\x9F\x98\x80|"},
        {"a stray continuation byte", "\x96" "a", "a|"},
        {"a sequence cut short by another", "\xE2\x82\xD0\x96", "\xD0\x96|"},
        {"a sequence cut short by ascii", "\xE2x", "x|"},
        {"an overlong form", "\xC0\x80", ""},
        {"a surrogate", "\xED\xA0\x80z", "z|"},
    };
    for (const auto& c : cases) {
        // It keeps the bytes of an unfinished character between calls, so each row needs its own.
        Utf8KeyBytes keys;
        std::string out;
        // Add returns true on the byte that completes a character, and only then is the character
        // taken. For E2 82 D0 96, the D0 discards the two bytes waiting and starts anew, and 96
        // completes the letter. The overlong form and the surrogate are dropped whole, without
        // disturbing the z that follows.
        for (const char byte : c.bytes)
            if (keys.Add(byte)) out += keys.Character() + "|";
        EXPECT_EQ(out, c.characters) << c.what;
    }
}

}  // namespace
}  // namespace quelvo::sys
