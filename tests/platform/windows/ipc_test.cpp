// Two real processes exchanging sent and posted window messages through the
// runtime folder.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/system/window_directory.h"
#include "tests/platform/windows/win_fixture.h"

// Starts a helper program beside the test binary and drives its window from here, so that finding,
// sending, posting and refusing are checked across a real process border. Peer launches the helper
// with the runtime folder as argument, learns its window handle from the first line it prints, and
// hands later lines to the tests as proof of what arrived. Where a dead process, another user or a
// foreign window list is needed, the tests fork children or write list files themselves. Messages
// coming back are taken in while the fixture pumps its queue or a send waits.
extern char** environ;

using namespace wintest;

namespace {

// Owns the child process and the read end of its output pipe. A failed start shows as a null
// Hwnd(), so a test asserts on that before it uses the peer.
class Peer {
public:
    explicit Peer(const std::string& folder)
    {
        // Going through /proc/self/exe finds the helper next to the running binary, whatever the
        // working directory is.
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "test_platform_windows_peer";
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end becomes the child's standard output, so what it prints there can be read
        // from out_.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> args{exe.data(), const_cast<char*>(folder.c_str()), nullptr};
        // After a failed spawn the value of pid_ is not to be relied on, and -1 keeps the
        // destructor from signalling or waiting for anything.
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Our copy of the write end has to go: while it is open, read() would not report end of
        // file after the peer exits, and Line would sit out its whole timeout.
        close(fds[1]);
        out_ = fds[0];
        // Blocks until the peer has its window, for at most five seconds; on a timeout the line is
        // empty and hwnd_ stays null.
        std::string ready = Line(5000);
        // The rest of the line is the handle in hexadecimal: "ready 10" gives the handle value 16.
        if (ready.rfind("ready ", 0) == 0)
            hwnd_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(ready.substr(6), nullptr, 16)));
    }
    ~Peer()
    {
        // A peer already collected by Wait must not be signalled again, since its process id may
        // belong to someone else by then. SIGKILL also ends a peer that is stopped.
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    HWND Hwnd() const { return hwnd_; }
    pid_t Pid() const { return pid_; }
    // Next line the peer printed, "" after the timeout.
    std::string Line(int timeoutMs)
    {
        // One deadline covers the whole call, so output dribbling in piece by piece does not
        // extend the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // One read may bring several lines; the surplus stays in buffer_ and is served first
            // by the next call, without touching the pipe.
            auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return "";
            pollfd p{out_, POLLIN, 0};
            // A timeout and an interrupted poll both go round again, and the deadline test above
            // decides whether to give up.
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[256];
            ssize_t n = read(out_, buf, sizeof buf);
            // End of file or an error gives "" at once, so an empty line does not prove that the
            // timeout ran out.
            if (n <= 0) return "";
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Blocks without a time limit, so call it once the peer is known to be leaving. Gives the exit
    // code, or -1 if a signal ended the process.
    int Wait()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    HWND hwnd_ = nullptr;
    std::string buffer_;
    bool waited_ = false;
};

class CrossProcess : public WinTest {
protected:
    // Pumps our own queue (real time passes) until pred or the timeout.
    bool PumpFor(int ms, const std::function<bool()>& pred)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // The queue is pumped before pred is asked, so pred sees what just arrived. With ms at 0
        // the result is false and nothing is pumped.
        while (std::chrono::steady_clock::now() < deadline) {
            Pump();
            if (pred()) return true;
            usleep(5000);
        }
        return false;
    }
};

TEST_F(CrossProcess, AnotherProcessWindowIsFoundAndAnswers)
{
    Peer peer(quelvo::win::RuntimeFolder());
    HWND p = peer.Hwnd();
    ASSERT_NE(p, nullptr);
    HWND mine = Make("mine", WS_POPUP, 0, 0, 10, 10);
    // This answer serves the send-back case below, which expects 43, one more than the 42 given
    // here.
    Rec().answers["mine"].byMessage[WM_APP + 10] = 42;

    // The class is asked for in lower case here and as "PeerClass" further down: the lookup
    // ignores case.
    EXPECT_EQ(FindWindowA("peerclass", "PeerWindow"), p);
    EXPECT_TRUE(IsWindow(p));
    EXPECT_FALSE(IsWindowVisible(p));
    DWORD pid = 0;
    GetWindowThreadProcessId(p, &pid);
    EXPECT_EQ(static_cast<pid_t>(pid), peer.Pid());
    char title[32];
    EXPECT_EQ(GetWindowTextA(p, title, sizeof title), 10);
    EXPECT_STREQ(title, "PeerWindow");
    auto inDirectory = quelvo::sys::WindowsOfProcess(pid);
    EXPECT_EQ(inDirectory, std::vector<HWND>{p}) << "the engine's directory sees it";
    EXPECT_EQ(quelvo::sys::WindowsOfProcess(static_cast<DWORD>(getpid())), std::vector<HWND>{mine});

    struct Case {
        const char* what;
        UINT msg;
        WPARAM w;
        LPARAM l;
        LRESULT expected;
    };
    const Case cases[] = {
        {"reload request", WM_COMMAND, 777, 1, 2},
        {"integer message", WM_APP + 1, 21, 0, 42},
        {"the peer sends back while we wait", WM_APP + 3, reinterpret_cast<WPARAM>(mine), 0, 43},
        {"the peer is told the message came from another process", WM_APP + 5, 0, 0, 1},
        {"a send within the peer is not from elsewhere", WM_APP + 6, 0, 0, 1},
    };
    // A send returns the peer's own result, so 21 comes back as 42. In the send-back case our
    // window has to answer while we are still inside SendMessageA; if the wait did not serve
    // incoming sends, both sides would wait for each other.
    for (const Case& c : cases) EXPECT_EQ(SendMessageA(p, c.msg, c.w, c.l), c.expected) << c.what;
    // Printed while the peer handled the first case and kept in the pipe since then. The lines
    // come out in the order they were printed, so these reads must follow the order of the
    // messages.
    EXPECT_EQ(peer.Line(2000), "command 777 1");
    EXPECT_FALSE(InSendMessage()) << "nothing is being handled here";
    EXPECT_TRUE(PostMessageA(p, WM_APP + 7, 0, 0));
    EXPECT_EQ(peer.Line(2000), "in send 0") << "a posted message is no send";

    EXPECT_EQ(SendMessageA(HWND_BROADCAST, WM_COMMAND, 5, 6), 1);
    EXPECT_EQ(PostMessageA(HWND_BROADCAST, WM_COMMAND, 7, 8), TRUE);
    EXPECT_EQ(peer.Line(2000), "command 5 6") << "a broadcast reaches the other program without waiting for it";
    EXPECT_EQ(peer.Line(2000), "command 7 8");
    // Drops what earlier steps recorded, so that the wait below is satisfied by the peer's answer
    // to this post alone.
    Rec().Clear();
    EXPECT_TRUE(PostMessageA(p, WM_APP + 4, reinterpret_cast<WPARAM>(mine), 0));
    EXPECT_TRUE(PumpFor(3000, [] { return !Rec().Only({"0x32779"}).empty(); }));
}

TEST_F(CrossProcess, PointerMessagesAreRefusedAndSlowPeersTimeOut)
{
    Peer peer(quelvo::win::RuntimeFolder());
    HWND p = peer.Hwnd();
    ASSERT_NE(p, nullptr);
    // Cleared first, so that an error code left by an earlier call cannot pass for the refusal.
    // The text's address would mean nothing in the peer's memory.
    SetLastError(0);
    EXPECT_EQ(SendMessageA(p, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    COPYDATASTRUCT cds;
    EXPECT_EQ(SendMessageA(p, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
    EXPECT_FALSE(PostMessageA(p, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")));
    struct Kind {
        UINT msg;
        LPARAM l;
        bool crosses;
    };
    // What decides is whether lParam may be an address: WM_SETTINGCHANGE is refused with 1 but
    // crosses with 0, while WM_COMMAND with 5 crosses because its value is taken as a plain
    // number.
    const Kind kinds[] = {{WM_TIMER, 1, false},         {WM_PAINT, 0, false},        {WM_SETTINGCHANGE, 1, false},
                          {WM_SETTINGCHANGE, 0, true},  {WM_NULL, 0, true},         {WM_COMMAND, 5, true},
                          {WM_APP + 9, 123, true},      {0xC123, 7, true},           {WM_KEYDOWN, 0, true}};
    for (const Kind& k : kinds) EXPECT_EQ(PostMessageA(p, k.msg, 0, k.l) != FALSE, k.crosses) << k.msg;
    EXPECT_EQ(peer.Line(2000), "command 0 5") << "the posted command arrived; nothing before it";
    EXPECT_FALSE(SetWindowTextA(p, "x"));

    // With 300 ms allowed, the send has to give up between 250 and 1400 ms; the slack absorbs
    // timer rounding and a busy machine.
    quelvo::win::SetCrossProcessSendTimeout(300);
    auto start = std::chrono::steady_clock::now();
    SetLastError(0);
    EXPECT_EQ(SendMessageA(p, WM_APP + 2, 0, 0), 0);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(GetLastError(), 1460u);
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 1400);
    // The longer limit lets the peer finish the slow message before it gets to this one. Its late
    // reply must be matched to the abandoned send; 4 doubled to 8 shows that the right answer was
    // returned.
    quelvo::win::SetCrossProcessSendTimeout(5000);
    EXPECT_EQ(SendMessageA(p, WM_APP + 1, 4, 0), 8) << "the late reply is not mistaken for this one";

    EXPECT_TRUE(PostMessageA(p, WM_CLOSE, 0, 0));
    EXPECT_EQ(peer.Line(5000), "closed");
    // The process must be gone before the window checks below, because its windows stay listed as
    // long as it lives. Afterwards the stale handle has to fail in posts and sends alike.
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_FALSE(IsWindow(p)) << "the list left with the process";
    EXPECT_EQ(FindWindowA("PeerClass", nullptr), nullptr);
    EXPECT_FALSE(PostMessageA(p, WM_APP, 0, 0));
    EXPECT_EQ(SendMessageA(p, WM_APP + 1, 1, 0), 0);
}

// A stopped or hung peer reads nothing: once its queue is full a post that
// must not wait fails at once, as a full message queue refuses a post,
// instead of waiting a second for room. What was queued arrives once it
// runs.
TEST_F(CrossProcess, PostsThatMustNotWaitNeverWaitForAStoppedPeer)
{
    Peer peer(quelvo::win::RuntimeFolder());
    HWND p = peer.Hwnd();
    ASSERT_NE(p, nullptr);
    // Stopped, the peer still exists and its window stays known, but it takes nothing from its
    // queue.
    ASSERT_EQ(kill(peer.Pid(), SIGSTOP), 0);
    int posted = 0;
    bool refused = false;
    long long slowest = 0;
    // The limit of 100000 ends the loop if no post is ever refused; the assertion after it then
    // fails instead of the test hanging.
    while (!refused && posted < 100000) {
        const auto start = std::chrono::steady_clock::now();
        SetLastError(0);
        // lParam counts the posts, so the first one queued carries 0 and is read back below as
        // "command 9 0".
        refused = !quelvo::win::PostWithoutWaiting(p, WM_COMMAND, 9, posted);
        const auto took = std::chrono::steady_clock::now() - start;
        // The refused call is timed as well, since that is the one that would wait for room.
        slowest = std::max<long long>(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        if (!refused) ++posted;
    }
    ASSERT_TRUE(refused) << posted << " posts all queued";
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_GT(posted, 0);
    EXPECT_LT(slowest, 500) << "a post waited for the stopped peer";
    ASSERT_EQ(kill(peer.Pid(), SIGCONT), 0);
    EXPECT_EQ(peer.Line(5000), "command 9 0");
    EXPECT_TRUE(PostMessageA(p, WM_COMMAND, 10, 1)) << "room again once it runs";
}

TEST_F(CrossProcess, ListsOfDeadProcessesAndMalformedListsAreIgnored)
{
    std::string folder = quelvo::win::RuntimeFolder();
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    // Collecting the child makes its id that of a process that is really gone, not of a zombie
    // still present in /proc.
    waitpid(dead, nullptr, 0);
    auto write = [&](pid_t pid, const std::string& body) {
        std::ofstream(folder + "/windows-" + std::to_string(pid) + ".list") << body;
    };
    // A handle holds the process id in its upper 32 bits: process 5 gives "500000010".
    auto handle = [](pid_t pid) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", (static_cast<unsigned long long>(pid) << 32) | 0x10);
        return std::string(hex);
    };
    write(dead, "quelvo-windows 1 " + std::to_string(dead) + " 12345\n" + handle(dead) + "\t1\tGhost\tGone\n");
    pid_t parent = getppid();
    // The parent is alive, but the start time 1 in the header is not its own, as when a process id
    // has been reused.
    write(parent, "quelvo-windows 1 " + std::to_string(parent) + " 1\n" + handle(parent) + "\t1\tGhost\tReused\n");
    write(1, "garbage\n\t\t\t\n");
    EXPECT_EQ(FindWindowA("Ghost", nullptr), nullptr);
    HWND ghost = reinterpret_cast<HWND>((static_cast<std::uintptr_t>(dead) << 32) | 0x10);
    EXPECT_FALSE(IsWindow(ghost));
    EXPECT_FALSE(PostMessageA(ghost, WM_CLOSE, 0, 0));

    // A live process (this one's parent) with a correct start time but a
    // window handle of someone else, and a bad escape, is skipped line by line.
    std::ifstream stat("/proc/" + std::to_string(parent) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or brackets, so counting
    // fields is reliable only after the last closing one.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string field;
    // The first word read is field 3, so after twenty reads the variable holds field 22, the start
    // time of the process.
    for (int i = 3; i <= 22; ++i) rest >> field;
    // Three entries under a valid header: a handle carrying another process id, an unknown escape,
    // and a good one whose escaped tab must come back as a real tab.
    write(parent, "quelvo-windows 1 " + std::to_string(parent) + " " + field + "\n" + handle(dead) + "\t1\tGhost\tForeign\n" +
                      handle(parent) + "\t1\tGhost\tbad\\q\n" + handle(parent) + "\t0\tReal\tOk\\tTab\n");
    EXPECT_EQ(FindWindowA("Ghost", nullptr), nullptr);
    HWND real = FindWindowA("Real", nullptr);
    EXPECT_NE(real, nullptr);
    char title[16];
    GetWindowTextA(real, title, sizeof title);
    EXPECT_STREQ(title, "Ok\tTab");
    // The parent outlives this test, so its list would go on offering the window "Real" to later
    // searches.
    std::filesystem::remove(folder + "/windows-" + std::to_string(parent) + ".list");
}

TEST_F(CrossProcess, PostsFromAnotherUserAreDropped)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    std::string folder = quelvo::win::RuntimeFolder();
    // Folder and socket are opened to everyone, so file permissions cannot stop the other user and
    // the drop must come from the receiving side.
    chmod(folder.c_str(), 0777);
    HWND mine = Make("mine", WS_POPUP, 0, 0, 10, 10);
    std::string sock = folder + "/win-" + std::to_string(getpid()) + ".sock";
    ASSERT_EQ(chmod(sock.c_str(), 0777), 0);
    struct Case {
        const char* what;
        uid_t uid;
        UINT msg;
        bool arrives;
    };
    const Case cases[] = {{"same user", 0, WM_APP + 20, true}, {"another user", 65534, WM_APP + 21, false}};
    for (const Case& c : cases) {
        pid_t child = fork();
        if (child == 0) {
            quelvo::win::SetRuntimeFolder(folder);  // our own socket, not the parent's
            // The group goes first: once the user id is given up, the process may no longer change
            // its group.
            if (c.uid && (setgid(65534) != 0 || setuid(c.uid) != 0)) _exit(3);
            // _exit keeps the child from running the test framework's own shutdown. Exit code 0 is
            // expected for both users: the sender is told the post went out even where the
            // receiver drops it.
            _exit(PostMessageA(mine, c.msg, 1, 2) ? 0 : 4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.what;
        Rec().Clear();
        usleep(100 * 1000);
        Pump();
        EXPECT_EQ(Rec().Only({MessageName(c.msg)}).size(), c.arrives ? 1u : 0u) << c.what;
    }
}

// A range a layer keeps to itself (its messages carry addresses) neither
// arrives from another process, posted or sent, nor leaves for one.
TEST_F(CrossProcess, MessagesKeptInProcessDoNotCross)
{
    std::string folder = quelvo::win::RuntimeFolder();
    HWND mine = Make("mine", WS_POPUP, 0, 0, 10, 10);
    constexpr UINT kKept = WM_APP + 40;
    constexpr UINT kFree = WM_APP + 42;
    // Prepared so that the two outcomes differ: the window itself would answer 9, hence the 0 that
    // the child gets means refusal.
    Rec().answers["mine"].byMessage[kKept + 1] = 9;
    Rec().Clear();
    pid_t child = fork();
    if (child == 0) {
        quelvo::win::SetRuntimeFolder(folder);
        const bool posted = PostMessageA(mine, kKept, 0x1234, 0) && PostMessageA(mine, kFree, 1, 2);
        _exit(posted && SendMessageA(mine, kKept + 1, 0x5678, 0) == 0 ? 0 : 5);
    }
    // Kept after the child forked, so it still sends them; we refuse them.
    quelvo::win::KeepMessagesInProcess(kKept, kKept + 1);
    int status = 0;
    // The child's send waits for us, so we pump while polling for its exit; a plain waitpid would
    // leave it without an answer until its send timed out.
    PumpFor(5000, [&] { return waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the send was answered 0";
    usleep(50 * 1000);
    Pump();
    EXPECT_TRUE(Rec().Only({MessageName(kKept), MessageName(kKept + 1)}).empty());
    EXPECT_EQ(Rec().Only({MessageName(kFree)}).size(), 1u) << "its neighbour still crosses";
    Rec().Clear();
    EXPECT_EQ(SendMessageA(mine, kKept + 1, 0, 0), 9) << "within the process it is an ordinary message";
}

}  // namespace

namespace {

// Reports one made-up window belonging to process 4242, which the real directory would not list.
class ScriptedDirectory : public quelvo::sys::WindowDirectory {
public:
    std::vector<quelvo::sys::TopLevelWindow> TopLevelWindows() override { return {{reinterpret_cast<HWND>(0x77), 4242}}; }
    bool PostMessageTo(HWND, UINT, WPARAM, LPARAM) override { return true; }
    LRESULT SendMessageTo(HWND, UINT, WPARAM, LPARAM) override { return 0; }
};

TEST_F(CrossProcess, AScriptedDirectoryIsLeftInPlace)
{
    ScriptedDirectory fake;
    quelvo::sys::WindowDirectoryScope scope(fake);
    Make("w", WS_POPUP, 0, 0, 10, 10);
    // Must leave the scripted directory in force; had it been replaced, the query below would not
    // find 0x77.
    quelvo::win::InstallWindowDirectory();
    EXPECT_EQ(quelvo::sys::WindowsOfProcess(4242), std::vector<HWND>{reinterpret_cast<HWND>(0x77)});
}

}  // namespace
