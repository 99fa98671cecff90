// The tray program under faults, on the real kernel: a closed pipe as its
// output, a kill -9 and the next tray, a program that runs another one
// through exec, a named pipe as its settings file, a runtime folder someone
// else made first, two sessions of one user, and a kill rule that names the
// tray itself. Each tray runs in a folder of its own with its own home.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/scope_guard.h"
#include "tests/common/live.h"

namespace {

namespace fs = std::filesystem;
namespace live = quelvo::test::live;
using namespace std::chrono_literals;

fs::path OwnFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

int NiceOf(pid_t pid)
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    return errno == 0 ? nice : 99;
}

using live::WaitFor;

// A child's exit status (128 + signal when killed), or -1 on time out.
int WaitExit(pid_t pid, std::chrono::milliseconds limit)
{
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Running(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Lowers a process whose use passes high % of the machine, at once, and
// never raises it on its own: what gives it back here is what is tested.
std::string SettingsLoweringAbove(int high)
{
    return "[Settings]\nLogging=1\nBalloonTips=0\nCpuTriggerHigh=" + std::to_string(high) +
           "\nCpuTriggerLow=0\nCpuSmoothing=0\nCpuMinInterval=1\n";
}

const std::string kSettings = SettingsLoweringAbove(10);

// One installation of the tray: its folder with the program and settings,
// its own home (so its per-user state is its own), its own runtime folder.
class Installation {
public:
    explicit Installation(const fs::path& under, const std::string& name) : folder_(under / name)
    {
        fs::create_directories(folder_ / "home");
        fs::create_directories(folder_ / "runtime");
        fs::permissions(folder_, fs::perms::owner_all);
        fs::permissions(folder_ / "runtime", fs::perms::owner_all);
        std::error_code ec;
        fs::create_hard_link(OwnFolder() / "QuelvoTray.exe", folder_ / "QuelvoTray.exe", ec);
        if (ec) fs::copy_file(OwnFolder() / "QuelvoTray.exe", folder_ / "QuelvoTray.exe");
        Settings(kSettings);
    }
    void Settings(const std::string& text) const
    {
        std::ofstream(folder_ / "Quelvo.ini.new", std::ios::binary) << text;
        fs::rename(folder_ / "Quelvo.ini.new", folder_ / "Quelvo.ini");
    }
    std::string Log() const { return ReadFile(folder_ / "Quelvo.log"); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
    std::size_t Count(const std::string& text) const
    {
        const std::string log = Log();
        std::size_t count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }
    bool WaitLogged(const std::string& text, std::chrono::milliseconds limit = 10s) const
    {
        return WaitFor([&] { return Logged(text); }, limit);
    }
    const fs::path& Folder() const { return folder_; }
    // The environment of a session of this installation's user.
    std::vector<std::string> Environment(const std::string& runtime = "") const
    {
        std::vector<std::string> env{"HOME=" + (folder_ / "home").string(), "PATH=/usr/bin:/bin",
                                     "ASAN_OPTIONS=detect_leaks=0"};
        env.push_back("XDG_RUNTIME_DIR=" + (runtime.empty() ? (folder_ / "runtime").string() : runtime));
        env.insert(env.end(), more_.begin(), more_.end());
        return env;
    }
    // A variable every later start of the tray gets as well.
    void AddVariable(const std::string& assignment) { more_.push_back(assignment); }

private:
    fs::path folder_;
    std::vector<std::string> more_;
};

// Where a child's standard output and error go; -1: /dev/null.
struct Streams {
    int out = -1;
    int err = -1;
};

class LiveFaults : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "the trays here lower and raise real processes: that needs root";
        // Short, whatever the checkout's path: a tray's sockets lie below its
        // folders here, and a socket's address holds 107 bytes.
        std::string pattern = "/tmp/qtf-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override
    {
        // SIGTERM first: a tray gives back what it lowered on the way out.
        for (const pid_t pid : children_) ::kill(pid, SIGTERM);
        for (const pid_t pid : children_) {
            if (WaitExit(pid, 10s) < 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ec;
        if (!base_.empty()) fs::remove_all(base_, ec);
    }

    pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, Streams streams = {})
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Started from elsewhere: the program must find its own folder.
            if (::chdir("/") != 0) ::_exit(126);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(streams.out >= 0 ? streams.out : null, 1);
            ::dup2(streams.err >= 0 ? streams.err : null, 2);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        children_.push_back(pid);
        return pid;
    }
    pid_t StartTray(const Installation& at, const std::vector<std::string>& env, Streams streams = {})
    {
        return Spawn((at.Folder() / "QuelvoTray.exe").string(), {}, env, streams);
    }
    pid_t StartRunningTray(const Installation& at)
    {
        const std::string started = "Starting Up | hello world!";
        const std::size_t before = at.Count(started);
        const pid_t pid = StartTray(at, at.Environment());
        EXPECT_TRUE(WaitFor([&] { return at.Count(started) > before; }, 60s)) << "tray did not start: " << at.Log();
        return pid;
    }
    // A child that keeps every processor busy; SIGUSR1 makes it idle.
    pid_t StartBurner(const std::vector<std::string>& args = {}, const std::string& program = {})
    {
        return Spawn(program.empty() ? (OwnFolder() / "tray_test_burner").string() : program, args,
                     {"ASAN_OPTIONS=detect_leaks=0"});
    }
    void Forget(pid_t pid) { std::erase(children_, pid); }

    // Starts a tray that lowers above half the share the burner got over
    // the last second, so the decision is reachable however busy the
    // machine is; rules follow the settings. The burner rests while the
    // tray starts: beside its threads a start takes many times longer.
    pid_t StartTrayBesideBurner(const Installation& at, pid_t burner, const std::string& rules = "")
    {
        const live::ShareMeter share(burner);
        std::this_thread::sleep_for(1s);
        threshold_ = std::clamp(static_cast<int>(share.MachinePercent() / 2), 1, 50);
        at.Settings(SettingsLoweringAbove(threshold_) + rules);
        ::kill(burner, SIGUSR1);
        const pid_t tray = StartRunningTray(at);
        ::kill(burner, SIGUSR1);
        return tray;
    }

    // Waits for a tray to lower the burner; when it does not, says what
    // the burner got meanwhile against the threshold.
    void ExpectLowered(pid_t burner, const Installation& by, const std::string& name = "tray_test_burner")
    {
        if (const std::string why = live::WhyChildrenCannotBeLowered(); !why.empty()) GTEST_SKIP() << why;
        const live::ShareMeter share(burner);
        if (WaitFor([&] { return NiceOf(burner) == 19; }, 20s)) {
            // A tray outside this test's pid namespace sees the burner too
            // and may lower it first; ours then has nothing to give back.
            if (!by.WaitLogged(" -> Lowering Process Priority  | " + name + "\n", 5s))
                GTEST_SKIP() << "another program on this machine lowered the burner first";
            return;
        }
        FAIL() << "not lowered: nice " << NiceOf(burner) << " after holding " << share.MachinePercent()
               << " % of the machine against a threshold of " << threshold_ << " %\n"
               << by.Log();
    }

    // Ends a tray as a crash would: it gives nothing back.
    void KillTray(pid_t tray)
    {
        ::kill(tray, SIGKILL);
        EXPECT_EQ(WaitExit(tray, 10s), 128 + SIGKILL);
        Forget(tray);
    }

    // A burner a killed tray left lowered, idle from now on, is given back
    // by the next tray before its first cycle, to where it started.
    void ExpectTheNextTrayGivesBack(const Installation& at, pid_t burner, const std::string& why = "")
    {
        ASSERT_EQ(NiceOf(burner), 19) << why;
        ::kill(burner, SIGUSR1);
        StartRunningTray(at);
        EXPECT_EQ(NiceOf(burner), live::StartingNice());
    }

    fs::path base_;
    int threshold_ = 0;

private:
    std::vector<pid_t> children_;
};

TEST_F(LiveFaults, AClosedPipeAsOutputEndsNothing)
{
    Installation at(base_, "a");
    // Odd lines make the settings reader say so on standard error.
    at.Settings("\x01odd\n" + kSettings + "\x02odd\n");
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ::close(out[0]);
    ::close(err[0]);
    const pid_t tray = StartTray(at, at.Environment(), {out[1], err[1]});
    ::close(out[1]);
    ::close(err[1]);
    EXPECT_TRUE(at.WaitLogged("Starting Up | hello world!", 20s)) << at.Log();
    // Another load and its report, with the pipes still closed.
    ::kill(tray, SIGHUP);  // closes it the regular way: restore, closing line
    EXPECT_EQ(WaitExit(tray, 15s), 0);
    Forget(tray);
    EXPECT_TRUE(at.Logged(" -> Failing on char 1 | ")) << at.Log();
    EXPECT_TRUE(at.Logged("Closing Down | goodbye!")) << at.Log();
}

TEST_F(LiveFaults, TheNextTrayGivesBackWhatAKilledOneLowered)
{
    Installation at(base_, "a");
    const pid_t burner = StartBurner();
    const pid_t first = StartTrayBesideBurner(at, burner);
    ExpectLowered(burner, at);
    if (IsSkipped() || HasFatalFailure()) return;
    KillTray(first);
    ExpectTheNextTrayGivesBack(at, burner, "nothing gives it back without the record");
}

// A user who removes the record after a tray was killed is told, by the
// next tray, that what it lowered may stay lowered.
TEST_F(LiveFaults, TheNextTraySaysWhenAKilledOnesRecordWasRemoved)
{
    Installation at(base_, "a");
    const pid_t first = StartRunningTray(at);
    KillTray(first);
    fs::path record;
    for (const auto& entry : fs::directory_iterator(at.Folder() / "home/.local/state/quelvo"))
        if (entry.path().filename().string().rfind("lowered@", 0) == 0) record = entry.path();
    ASSERT_FALSE(record.empty()) << "a killed tray leaves its record";
    fs::remove(record);
    StartRunningTray(at);
    EXPECT_TRUE(at.WaitLogged(" -> Record unusable | the record of lowered processes " + record.string() +
                              " is gone, though the last run was killed or crashed"))
        << at.Log();
}

TEST_F(LiveFaults, QuitAndUserSignalsRestoreLikeTermination)
{
    for (const int signal : {SIGQUIT, SIGUSR1, SIGUSR2}) {
        SCOPED_TRACE(signal);
        Installation at(base_, "s" + std::to_string(signal));
        const pid_t burner = StartBurner();
        const pid_t tray = StartTrayBesideBurner(at, burner);
        ExpectLowered(burner, at);
        if (IsSkipped() || HasFatalFailure()) return;
        ::kill(tray, signal);
        EXPECT_EQ(WaitExit(tray, 15s), 0);
        Forget(tray);
        EXPECT_EQ(NiceOf(burner), live::StartingNice());
        ::kill(burner, SIGKILL);
    }
}

// The second name begins with the same 15 bytes as the burner's, all of
// its name the kernel keeps: only the program's file tells them apart.
TEST_F(LiveFaults, AProgramRunThroughExecGetsItsOwnNamesRules)
{
    for (const std::string name : {"wrapper", "tray_test_burner.old"}) {
        SCOPED_TRACE(name);
        Installation at(base_, name + "-tray");
        // The burner under another name; on SIGUSR2 it runs the real burner.
        const fs::path wrapper = base_ / name;
        fs::copy_file(OwnFolder() / "tray_test_burner", wrapper);
        const pid_t burner = StartBurner({"exec", (OwnFolder() / "tray_test_burner").string()}, wrapper.string());
        const pid_t tray = StartTrayBesideBurner(at, burner, "[Rules]\nRuleStrings=tray_test_burner?Ignore\n");
        ExpectLowered(burner, at, name);
        if (IsSkipped() || HasFatalFailure()) return;
        ::kill(burner, SIGUSR2);
        EXPECT_TRUE(WaitFor([&] { return NiceOf(burner) == live::StartingNice(); }, 10s)) << "nice " << NiceOf(burner);
        EXPECT_TRUE(at.WaitLogged(" -> Restoring Process Priority | tray_test_burner\n")) << at.Log();
        ::kill(burner, SIGKILL);
        ::kill(tray, SIGTERM);
        EXPECT_EQ(WaitExit(tray, 15s), 0);
        Forget(tray);
    }
}

// A state folder on a full or read-only file system: the tray cannot keep
// its record of lowered processes, so it lowers nothing and says why, once;
// once the folder takes the record again it lowers, and a tray killed then
// leaves nothing lowered behind it for good.
TEST_F(LiveFaults, AStateFolderThatTakesNoRecordLeavesNothingLowered)
{
    if (!live::Sealed()) GTEST_SKIP() << "needs a private mount namespace for its small file system";
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "read-only");
        Installation at(base_, full ? "full" : "read-only");
        const fs::path state = at.Folder() / "state";
        fs::create_directories(state);
        ASSERT_EQ(::mount("tmpfs", state.c_str(), "tmpfs", 0, "size=64k,mode=700"), 0) << std::strerror(errno);
        quelvo::sys::ScopeGuard unmount([&state] { ::umount2(state.c_str(), MNT_DETACH); });
        fs::create_directory(state / "quelvo");
        fs::permissions(state / "quelvo", fs::perms::owner_all);
        at.AddVariable("XDG_STATE_HOME=" + state.string());
        const fs::path filler = state / "filler";
        if (full) {
            std::ofstream fill(filler, std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 64 && fill.write(block.data(), block.size()); ++i) {}
        } else {
            ASSERT_EQ(::mount(nullptr, state.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0)
                << std::strerror(errno);
        }
        const pid_t burner = StartBurner();
        const pid_t first = StartTrayBesideBurner(at, burner);
        EXPECT_TRUE(at.WaitLogged(" -> Not lowering | the record of lowered processes " + state.string() +
                                  "/quelvo/lowered@"))
            << at.Log();
        // Long enough for the burner to be lowered, were the record kept.
        std::this_thread::sleep_for(4s);
        EXPECT_EQ(NiceOf(burner), live::StartingNice()) << at.Log();
        EXPECT_EQ(at.Count(" -> Not lowering | "), 1u) << "said once: " << at.Log();
        // Room again: the tray lowers once it has written its record.
        if (full)
            fs::remove(filler);
        else
            ASSERT_EQ(::mount(nullptr, state.c_str(), nullptr, MS_REMOUNT, "size=64k"), 0) << std::strerror(errno);
        EXPECT_TRUE(at.WaitLogged(" -> Lowering again | ")) << at.Log();
        ExpectLowered(burner, at);
        if (IsSkipped() || HasFatalFailure()) return;
        KillTray(first);
        ::kill(burner, SIGUSR1);  // idle from now on
        const pid_t second = StartRunningTray(at);
        EXPECT_EQ(NiceOf(burner), live::StartingNice());
        ::kill(burner, SIGKILL);
        // Ended before the next case: it would make its state folder again
        // and lower that case's burner.
        ::kill(second, SIGTERM);
        EXPECT_EQ(WaitExit(second, 15s), 0);
        Forget(second);
    }
}

// The state folder of an installation's user.
fs::path StateFolderOf(const Installation& at) { return at.Folder() / "home/.local/state/quelvo"; }

// A file name part as the tray writes the host's name into it.
std::string HostPart()
{
    char host[256] = {};
    ::gethostname(host, sizeof(host) - 1);
    std::string part;
    for (const unsigned char c : std::string(host)) {
        char escaped[4] = {};
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        part += std::isalnum(c) || c == '_' || c == '-' || c == '.' ? std::string(1, static_cast<char>(c)) : escaped;
    }
    return part;
}

// Whether the record of lowered processes lists a process.
bool RecordLists(const Installation& at, pid_t pid)
{
    return ReadFile(StateFolderOf(at) / ("lowered@" + HostPart())).find("\n" + std::to_string(pid) + " ") !=
           std::string::npos;
}

// A second name of the user's own file at the place of the tray's lock:
// the tray neither marks it held nor empties it, but moves it aside, takes
// a lock of its own and says why.
TEST_F(LiveFaults, AHardLinkAtTheLocksPlaceIsSetAsideNotWrittenThrough)
{
    Installation at(base_, "a");
    fs::create_directories(StateFolderOf(at));
    const fs::path mine = base_ / "mine";
    std::ofstream(mine, std::ios::binary) << "the user's own\n";
    const fs::path lock = StateFolderOf(at) / ("mutex.Bellwick_Quelvo_Mutex@" + HostPart());
    fs::create_hard_link(mine, lock);
    const int err = ::open((base_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t tray = StartTray(at, at.Environment(), {-1, err});
    ::close(err);
    EXPECT_TRUE(at.WaitLogged("Starting Up | hello world!", 30s)) << at.Log();
    const std::string told = "the lock " + lock.string() + " cannot be used (a file with 2 names (a hard link)); it is kept as " +
                             lock.string() + ".unusable, and a lock of its own takes its place";
    EXPECT_NE(ReadFile(base_ / "stderr").find("Quelvo: " + told + "\n"), std::string::npos) << ReadFile(base_ / "stderr");
    EXPECT_TRUE(at.WaitLogged(" -> Lock unusable | " + told + "\n")) << at.Log();
    EXPECT_EQ(ReadFile(mine), "the user's own\n");
    EXPECT_EQ(ReadFile(lock), "held\n") << "a lock of its own";
    ::kill(tray, SIGTERM);
    EXPECT_EQ(WaitExit(tray, 15s), 0);
    Forget(tray);
    EXPECT_EQ(ReadFile(mine), "the user's own\n");
    EXPECT_EQ(fs::hard_link_count(mine), 2u) << "its other name kept aside";
}

// A state folder removed while the tray runs, with a process lowered, is
// made again at the next try: the record reappears listing that process,
// so a tray killed then still has it given back by the next one.
TEST_F(LiveFaults, AStateFolderRemovedWhileRunningIsMadeAgainWithTheRecord)
{
    Installation at(base_, "a");
    const pid_t burner = StartBurner();
    const pid_t first = StartTrayBesideBurner(at, burner);
    ExpectLowered(burner, at);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(RecordLists(at, burner));
    fs::remove_all(StateFolderOf(at));
    EXPECT_TRUE(WaitFor([&] { return RecordLists(at, burner); }, 10s)) << "the record is not written again";
    KillTray(first);
    ExpectTheNextTrayGivesBack(at, burner);
    ::kill(burner, SIGKILL);
}

// The lock of the state folder removed by hand while the tray runs is
// taken again at once: a tray of another session then still ends at its
// start, and the one running keeps the record, so that after a kill -9 the
// next tray gives back what it lowered.
TEST_F(LiveFaults, ALockRemovedByHandIsTakenAgainSoATrayOfAnotherSessionEnds)
{
    Installation at(base_, "a");
    const pid_t burner = StartBurner();
    const pid_t first = StartTrayBesideBurner(at, burner);
    ExpectLowered(burner, at);
    if (IsSkipped() || HasFatalFailure()) return;
    const fs::path lock = StateFolderOf(at) / ("mutex.Bellwick_Quelvo_Mutex@" + HostPart());
    ASSERT_EQ(ReadFile(lock), "held\n");
    fs::remove(lock);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(lock) == "held\n"; }, 20s)) << "the lock is not taken again";
    fs::create_directory(base_ / "ssh-runtime");
    fs::permissions(base_ / "ssh-runtime", fs::perms::owner_all);
    const pid_t ssh = StartTray(at, at.Environment((base_ / "ssh-runtime").string()));
    const int ended = WaitExit(ssh, 15s);
    EXPECT_EQ(ended, 0) << "a second tray runs";
    if (ended >= 0) Forget(ssh);
    EXPECT_TRUE(Running(first));
    KillTray(first);
    ExpectTheNextTrayGivesBack(at, burner);
    ::kill(burner, SIGKILL);
}

// A state folder moved elsewhere and replaced by a link to it while the
// tray runs: the record is never written through the link, and as no later
// tray would find it there (each refuses the link), what it lists is given
// back at once and nothing is lowered meanwhile, so a kill -9 leaves nothing
// lowered behind.
TEST_F(LiveFaults, AStateFolderReplacedByALinkIsNotWrittenThroughAndLeavesNothingLowered)
{
    Installation at(base_, "a");
    const pid_t burner = StartBurner();
    const pid_t first = StartTrayBesideBurner(at, burner);
    ExpectLowered(burner, at);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(RecordLists(at, burner));
    const fs::path moved = at.Folder() / "moved-state";
    const fs::path record = moved / ("lowered@" + HostPart());
    fs::rename(StateFolderOf(at), moved);
    fs::create_directory_symlink(moved, StateFolderOf(at));
    const std::string left = ReadFile(record);
    EXPECT_TRUE(WaitFor([&] { return NiceOf(burner) == live::StartingNice(); }, 20s))
        << "left lowered: nice " << NiceOf(burner) << "\n" << at.Log();
    EXPECT_TRUE(at.WaitLogged(" -> Not lowering | the record of lowered processes " + StateFolderOf(at).string() +
                              "/lowered@" + HostPart() + " cannot be written (its folder " +
                              StateFolderOf(at).string() + " is a symbolic link now)"))
        << at.Log();
    std::this_thread::sleep_for(3s);  // the burner burns on: not lowered again
    EXPECT_EQ(NiceOf(burner), live::StartingNice());
    EXPECT_EQ(ReadFile(record), left) << "written through the link";
    KillTray(first);
    EXPECT_EQ(NiceOf(burner), live::StartingNice());
    ::kill(burner, SIGKILL);
}

// An empty settings file, or one of another program, holds no settings:
// the tray says so on standard error, in the configurator's words.
TEST_F(LiveFaults, SettingsThatHoldNoneAreSaid)
{
    for (const std::string text : {"", "[Desktop Entry]\nName=Something else\n"}) {
        SCOPED_TRACE(text);
        Installation at(base_, text.empty() ? "empty" : "foreign");
        at.Settings(text);
        const int err = ::open((base_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const pid_t tray = StartTray(at, at.Environment(), {-1, err});
        ::close(err);
        const std::string told = "Quelvo: Quelvo.ini could not be read: it holds no settings; ";
        EXPECT_TRUE(WaitFor([&] { return ReadFile(base_ / "stderr").find(told) != std::string::npos; }, 30s))
            << ReadFile(base_ / "stderr");
        ::kill(tray, SIGTERM);
        EXPECT_EQ(WaitExit(tray, 15s), 0);
        Forget(tray);
    }
}

// A runtime folder whose path leaves no room for a socket's name in a
// socket address (about a hundred bytes) is passed over for the next place,
// and the tray says so: its socket is there, for the configurator to reach.
TEST_F(LiveFaults, ARuntimeFolderTooLongForASocketIsPassedOverAndSaid)
{
    Installation at(base_, "a");
    const fs::path runtime = at.Folder() / std::string(180 - at.Folder().string().size(), 'r');
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const int err = ::open((base_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t tray = StartTray(at, at.Environment(runtime.string()), {-1, err});
    ::close(err);
    EXPECT_TRUE(at.WaitLogged("Starting Up | hello world!", 30s)) << at.Log();
    const std::string told = "runtime folder " + runtime.string() + "/quelvo: too long for the address of a socket";
    const std::string printed = ReadFile(base_ / "stderr");
    EXPECT_NE(printed.find("Quelvo: " + told), std::string::npos) << printed;
    EXPECT_TRUE(at.WaitLogged(" -> Runtime folder moved | " + told)) << at.Log();
    const std::string instead = " is used instead";
    const std::size_t end = printed.find(instead);
    const std::size_t start = printed.rfind("; ", end);
    ASSERT_NE(end, std::string::npos) << printed;
    const fs::path used = printed.substr(start + 2, end - start - 2);
    EXPECT_TRUE(WaitFor([&] { return fs::exists(used / ("win-" + std::to_string(tray) + ".sock")); }, 10s))
        << used;
    ::kill(tray, SIGTERM);
    EXPECT_EQ(WaitExit(tray, 15s), 0);
    Forget(tray);
}

TEST_F(LiveFaults, ANamedPipeAsSettingsFileIsRefusedAndSignalsServed)
{
    Installation at(base_, "a");
    fs::remove(at.Folder() / "Quelvo.ini");
    ASSERT_EQ(::mkfifo((at.Folder() / "Quelvo.ini").c_str(), 0600), 0);
    const int err = ::open((base_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t tray = StartTray(at, at.Environment(), {-1, err});
    ::close(err);
    const std::string expected = "Quelvo.ini: not a regular file";
    EXPECT_TRUE(WaitFor([&] { return ReadFile(base_ / "stderr").find(expected) != std::string::npos; }, 20s))
        << ReadFile(base_ / "stderr");
    ::kill(tray, SIGTERM);
    EXPECT_EQ(WaitExit(tray, 15s), 0);
    Forget(tray);
}

// The folder right below /tmp that holds path, or path itself when it lies
// elsewhere.
fs::path TopFolderBelowTmp(const fs::path& path)
{
    const fs::path absolute = fs::absolute(path).lexically_normal();
    auto part = absolute.begin();
    if (absolute.root_path() != "/" || ++part == absolute.end() || *part != "tmp") return absolute;
    if (++part == absolute.end()) return absolute;
    return fs::path("/tmp") / *part;
}

TEST_F(LiveFaults, ARuntimeFolderMadeFirstBySomeoneElse)
{
    if (!live::Sealed()) GTEST_SKIP() << "needs a private mount namespace to put its own /tmp in place";
    // Installed before the mounts. The test's folder lies below /tmp, and
    // the build, with the tray's shared libraries, may too: both are kept.
    Installation at(base_, "a");
    std::vector<fs::path> keep{TopFolderBelowTmp(base_)};
    if (const fs::path build = TopFolderBelowTmp(OwnFolder()); build != keep.front()) keep.push_back(build);
    std::vector<int> kept;
    quelvo::sys::ScopeGuard closeKept([&kept] {
        for (const int fd : kept) ::close(fd);
    });
    for (const fs::path& folder : keep) {
        kept.push_back(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(kept.back(), 0) << folder;
    }
    // Our own /tmp and /run/user, seen by this test and its children only,
    // taken down again however the test ends.
    quelvo::sys::ScopeGuard unmount([] {
        ::umount2("/run/user", MNT_DETACH);
        ::umount2("/tmp", MNT_DETACH);
    });
    ASSERT_EQ(::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777"), 0);
    ASSERT_EQ(::mount("tmpfs", "/run/user", "tmpfs", 0, "mode=755"), 0);
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (fs::exists(keep[i])) continue;
        fs::create_directories(keep[i]);
        const std::string source = "/proc/self/fd/" + std::to_string(kept[i]);
        ASSERT_EQ(::mount(source.c_str(), keep[i].c_str(), nullptr, MS_BIND, nullptr), 0);
    }
    const std::string squatted = "/tmp/quelvo-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(squatted.c_str(), 0777), 0);
    ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
    const auto withoutVariable = [](std::vector<std::string> env) {
        std::erase_if(env, [](const std::string& e) { return e.starts_with("XDG_RUNTIME_DIR="); });
        return env;
    };
    // With a home, the squatter's folder is never reached.
    const pid_t tray = StartTray(at, withoutVariable(at.Environment()));
    EXPECT_TRUE(at.WaitLogged("Starting Up | hello world!", 20s)) << at.Log();
    EXPECT_TRUE(fs::is_directory(at.Folder() / "home/.local/state/quelvo/run"));
    ::kill(tray, SIGTERM);
    EXPECT_EQ(WaitExit(tray, 15s), 0);
    Forget(tray);
    // Without one, the tray says why it cannot run and fails.
    std::vector<std::string> homeless = withoutVariable(at.Environment());
    std::erase_if(homeless, [](const std::string& e) { return e.starts_with("HOME="); });
    homeless.push_back("HOME=/proc");
    const int err = ::open((base_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t refused = StartTray(at, homeless, {-1, err});
    ::close(err);
    EXPECT_EQ(WaitExit(refused, 20s), 1);
    Forget(refused);
    EXPECT_NE(ReadFile(base_ / "stderr").find("runtime folder " + squatted + ": owned by another user"),
              std::string::npos)
        << ReadFile(base_ / "stderr");
    EXPECT_TRUE(at.Logged(" -> Cannot start | runtime folder " + squatted)) << at.Log();
}

TEST_F(LiveFaults, OneTrayPerUserWhateverTheRuntimeFolder)
{
    Installation at(base_, "a");
    const pid_t desktop = StartRunningTray(at);
    fs::create_directory(base_ / "ssh-runtime");
    fs::permissions(base_ / "ssh-runtime", fs::perms::owner_all);
    const pid_t ssh = StartTray(at, at.Environment((base_ / "ssh-runtime").string()));
    EXPECT_EQ(WaitExit(ssh, 15s), 0);
    Forget(ssh);
    EXPECT_TRUE(Running(desktop));
}

TEST_F(LiveFaults, AKillRuleNamingTheTrayKillsNoTray)
{
    // Two users' trays, as far as their state goes: separate homes.
    Installation mine(base_, "mine");
    Installation theirs(base_, "theirs");
    const pid_t other = StartRunningTray(theirs);
    mine.Settings(kSettings + "[Rules]\nRuleStrings=QuelvoTray.exe?Force Kill\n");
    const pid_t tray = StartRunningTray(mine);
    std::this_thread::sleep_for(4s);  // past the grace a kill rule gives
    EXPECT_TRUE(Running(other));
    EXPECT_TRUE(Running(tray));
    EXPECT_FALSE(mine.Logged("Killing process")) << mine.Log();
}

}  // namespace
