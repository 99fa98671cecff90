// The default backend: the running Linux system.

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/backend.h"
#include "platform/system/command_line.h"
#include "platform/system/fd_io.h"
#include "platform/system/linux_proc.h"
#include "platform/system/linux_process.h"
#include "platform/system/paths.h"
#include "platform/system/priority_map.h"
#include "platform/system/regular_file.h"
#include "platform/system/registry_store.h"
#include "platform/system/runtime_folder.h"
#include "platform/system/shell.h"
#include "platform/system/spawn.h"
#include "platform/system/stat_reader.h"
#include "platform/system/unique_fd.h"
#include "platform/system/winbase.h"

namespace quelvo::sys {
namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeFolder() { return HomeFolderOf(geteuid()); }

// A folder below the home folder; "" without a home, rather than a path
// below the root that is nobody's.
std::string BelowHome(const char* relative)
{
    const std::string home = HomeFolder();
    return home.empty() ? home : home + "/" + relative;
}

// An XDG base folder: the variable when it is an absolute path, else the
// default below the home folder.
std::string XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    std::string value = Environment(variable);
    if (!value.empty() && value.front() == '/') return value;
    return BelowHome(fallbackBelowHome);
}

std::int64_t ClockIn100ns(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 10'000'000 + ts.tv_nsec / 100;
}

// Processes as the system lists them: neither kernel threads nor zombies.
template <class F>
void ForEachUserProcess(F&& f)
{
    ForEachProcEntry([&f](pid_t pid) {
        ProcStat stat;
        if (ReadProcStat(pid, stat) && !IsKernelThread(stat) && !IsZombie(stat)) f(pid, stat);
    });
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t cut = path.rfind(kPathSeparator);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The per-user lock's file says this while a run holds the lock, and is
// emptied when the run lets go of it the regular way: a run that finds it
// still there comes after one that was killed or crashed.
constexpr std::string_view kHeldMark = "held\n";

// Whether the last holder of the lock left it marked held.
bool WasHeld(int fd)
{
    char was[kHeldMark.size() + 1] = {};
    const ssize_t n = pread(fd, was, sizeof was, 0);
    return n == static_cast<ssize_t>(kHeldMark.size()) && std::string_view(was, kHeldMark.size()) == kHeldMark;
}

// Marks the lock held; false (errno set) when the mark cannot be written,
// on a full or read-only file system.
bool MarkHeld(int fd)
{
    if (pwrite(fd, kHeldMark.data(), kHeldMark.size(), 0) != static_cast<ssize_t>(kHeldMark.size())) {
        if (errno == 0) errno = ENOSPC;
        return false;
    }
    return ftruncate(fd, static_cast<off_t>(kHeldMark.size())) == 0;
}

// The per-user lock in the state folder: its file, and whether this run
// holds it (and marked it held). Taken again in its place while the run
// lasts, should it go.
struct UserLock {
    UniqueFd fd;
    bool held = false;
};

class LinuxMutex final : public NamedMutexState {
public:
    LinuxMutex(UniqueFd session, std::shared_ptr<UserLock> user)
        : session_(std::move(session)), user_(std::move(user))
    {
    }
    ~LinuxMutex() override
    {
        if (user_->held && user_->fd.Valid()) (void)ftruncate(user_->fd.Get(), 0);
    }
    LinuxMutex(const LinuxMutex&) = delete;
    LinuxMutex& operator=(const LinuxMutex&) = delete;

private:
    UniqueFd session_;  // closing them drops the locks
    std::shared_ptr<UserLock> user_;
};

// The state folder opened as it stands at its place, never through a link;
// invalid when it cannot be, or is not a folder of this user's.
UniqueFd OpenStateFolder(const std::string& path)
{
    UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (folder.Valid() && (fstat(folder.Get(), &st) != 0 || st.st_uid != geteuid())) folder.Reset();
    return folder;
}

// Whether two entries are one file.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Names may hold any character: keep the harmless ones, escape the rest.
std::string Escaped(const std::string& name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string file;
    for (const unsigned char c : name) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += kHex[c >> 4];
            file += kHex[c & 0xF];
        }
    }
    return file;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// "scheme:..." with a scheme of letters, digits, '+', '-', '.'.
bool LooksLikeUrl(const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return false;
    }
    return std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

std::string MutexFileName(const std::string& name) { return "mutex." + Escaped(name); }

std::string HostName()
{
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) != 0) return "localhost";
    return host;
}

// Locks an open file without waiting; taken tells whether another holder
// has it. ERROR_SUCCESS or why it could not be tried.
DWORD TryLock(int fd, bool& taken)
{
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EWOULDBLOCK) return ErrorFromErrno(errno);
    taken = result != 0;
    return ERROR_SUCCESS;
}

// Takes the lock of one file without waiting: the descriptor holds it;
// taken tells whether another holder has it.
DWORD LockFile(const std::string& path, UniqueFd& fd, bool& taken)
{
    fd = UniqueFd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid()) return ErrorFromErrno(errno);
    return TryLock(fd.Get(), taken);
}

// Takes the per-user lock as LockFile does, but only as a regular file of
// its own: marking it held would write through a second name of another
// file, and a link, pipe or folder is no lock of this program's. What stands
// there instead, unless another run holds it, is moved aside and a lock of
// its own made in its place; problem says what was found and where it went.
// False when no lock could be had.
bool TakeUserLock(const std::string& path, UniqueFd& fd, bool& taken, std::string& problem)
{
    UniqueFd refused;  // held until the new lock is, so no other run takes the place meanwhile
    for (int attempt = 0; attempt < 2; ++attempt) {
        RegularFileOpen opened = OpenOrMakeRegularFile(path, 0600);
        std::string wrong = opened.refused ? opened.error : std::string();
        if (opened.fd.Valid()) {
            struct stat st{};
            if (TryLock(opened.fd.Get(), taken) != ERROR_SUCCESS || fstat(opened.fd.Get(), &st) != 0) return false;
            if (taken || st.st_nlink == 1) {
                fd = std::move(opened.fd);
                return true;
            }
            wrong = HardLinkText(st.st_nlink);
            refused = std::move(opened.fd);
        }
        if (wrong.empty()) return false;
        const std::string aside = SetAsideUnusable(path);
        problem = "the lock " + path + " cannot be used (" + wrong + "); " +
                  (aside.empty() ? "it is left as it is, and only this session's lock keeps a second run away"
                                 : "it is kept as " + aside + ", and a lock of its own takes its place");
        if (aside.empty()) return false;
    }
    return false;
}

std::string InFolder(const std::string& folder, const std::string& file)
{
    if (!file.empty() && file.front() == '/') return file;
    if (folder.empty()) return file;
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

int ShellCode(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS: return 42;
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    default: return SE_ERR_NOASSOC;
    }
}

}  // namespace

// The result of an opener by its exit status, as xdg-open gives it: 0
// opened, 2 nothing there, 3 no program for it, 4 the program failed.
int OpenerCode(int status)
{
    if (!WIFEXITED(status)) return SE_ERR_NOASSOC;
    switch (WEXITSTATUS(status)) {
    case 0: return 42;
    case 2: return SE_ERR_FNF;
    default: return SE_ERR_NOASSOC;
    }
}

int OpenerResult(const UniqueFd& ended)
{
    int status = 0;
    // A keeper gone without a word leaves it as handed on.
    return ReadFully(ended.Get(), &status, sizeof(status)) == sizeof(status) ? OpenerCode(status) : 42;
}

namespace {

class LinuxSystem final : public SystemBackend {
public:
    LinuxSystem() : registry_(std::make_shared<RegistryStore>()) { registry_->AddDefaultKeys(); }

    DWORD ProcessorCount() override
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        return count > 0 ? static_cast<DWORD>(count) : 1;
    }
    DWORD CurrentProcessId() override { return static_cast<DWORD>(getpid()); }
    bool LibraryPresent(const std::string&) override { return true; }

    DWORD ListProcesses(std::vector<DWORD>& pids) override
    {
        pids.clear();
        ForEachUserProcess([&pids](pid_t pid, const ProcStat&) { pids.push_back(static_cast<DWORD>(pid)); });
        return ERROR_SUCCESS;
    }

    DWORD SnapshotProcesses(std::vector<ProcessEntry>& entries) override
    {
        entries.clear();
        ForEachUserProcess([&entries](pid_t pid, const ProcStat& stat) {
            std::string path = ReadExecutablePath(pid);
            entries.push_back({static_cast<DWORD>(pid), static_cast<DWORD>(stat.parentPid),
                               static_cast<DWORD>(stat.threads), path.empty() ? stat.comm : BaseNameOf(path)});
        });
        return ERROR_SUCCESS;
    }

    DWORD OpenProcess(DWORD pid, DWORD access, std::unique_ptr<ProcessHandleState>& handle) override
    {
        // A new process's stat was just read by the sample that reported
        // it: its descriptor is kept, and reads again without a lookup.
        return OpenLinuxProcess(
            pid, access, handle,
            [this](pid_t id, ProcStat& stat, bool& held) {
                const std::lock_guard lock(statMutex_);
                return statReader_.Read(id, stat, held);
            },
            [this](pid_t id, std::uint64_t& startTicks, char& state, std::shared_ptr<const UniqueFd>& folder) {
                const std::lock_guard lock(statMutex_);
                if (!statReader_.Sampled(id, startTicks, state)) return false;
                folder = statReader_.SampledFolder(id);
                return true;
            });
    }

    DWORD ReadPriorityClass(DWORD pid, DWORD& priorityClass) override
    {
        return ReadLinuxPriorityClass(pid, priorityClass);
    }

    DWORD SampledPriorityClass(DWORD pid, DWORD& priorityClass) override
    {
        int policy = 0;
        long nice = 0;
        bool held = false;
        if (pid != 0 && pid <= static_cast<DWORD>(INT_MAX)) {
            const std::lock_guard lock(statMutex_);
            held = statReader_.SampledScheduling(static_cast<pid_t>(pid), policy, nice);
        }
        if (!held) return ReadLinuxPriorityClass(pid, priorityClass);
        priorityClass = ClassOfScheduling(policy, nice);
        return ERROR_SUCCESS;
    }

    DWORD SampleProcesses(std::vector<ProcessSample>& samples, std::int64_t& perfTime100ns,
                          std::int64_t& now100ns) override
    {
        samples.clear();
        perfTime100ns = ClockIn100ns(CLOCK_MONOTONIC);
        now100ns = ClockIn100ns(CLOCK_BOOTTIME);
        // Once a second in the tray: the descriptors stay open between samples.
        const std::lock_guard lock(statMutex_);
        statReader_.ForEach([&samples](pid_t pid, const ProcStat& stat) {
            if (IsKernelThread(stat) || IsZombie(stat)) return;
            ProcessSample& sample = samples.emplace_back();
            sample.pid = static_cast<DWORD>(pid);
            sample.cpuTime100ns = TicksTo100ns(stat.userTicks + stat.systemTicks);
            sample.startTime100ns = TicksTo100ns(stat.startTicks);
            std::memcpy(sample.name, stat.comm, sizeof(sample.name));
        });
        return ERROR_SUCCESS;
    }

    std::shared_ptr<RegistryStore> Registry() override { return registry_; }

    // A named mutex is a lock in the runtime folder (one per session, as the
    // name's scope was) and one in the state folder, named for this machine,
    // so that sessions of the same user with different runtime folders (a
    // desktop and an ssh login) still share it.
    DWORD CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutexState>& mutex,
                           bool& alreadyExists) override
    {
        const std::string file = MutexFileName(name);
        if (file.size() > 240) return ERROR_INVALID_NAME;
        const RuntimeFolderResult folder = RuntimeFolder();
        if (!folder) return ERROR_ACCESS_DENIED;
        UniqueFd session;
        bool sessionTaken = false;
        if (const DWORD error = LockFile(folder.path + "/" + file, session, sessionTaken); error != ERROR_SUCCESS)
            return error;
        auto user = std::make_shared<UserLock>();
        bool userTaken = false;
        const std::string userFile = (file + "@" + Escaped(HostName())).substr(0, 250);
        // Without a usable state folder the session's lock is all there is,
        // until the record finds one (see KeepLockAndFolder). A second run
        // of the session never holds the user's, not even for a moment:
        // the first, taking it again, would take that for another run.
        if (const RuntimeFolderResult state = sessionTaken ? RuntimeFolderResult{} : StateFolder()) {
            if (!TakeUserLock(state.path + "/" + userFile, user->fd, userTaken, lockProblem_)) user->fd.Reset();
        }
        alreadyExists = sessionTaken || userTaken;
        user->held = user->fd.Valid() && !userTaken;
        if (user->held) {
            lastHolderEndedAbruptly_ = WasHeld(user->fd.Get());
            // Marked again by the record of lowered processes until it is.
            MarkHeld(user->fd.Get());
        }
        if (!alreadyExists) {
            heldLock_ = user;
            userLockFile_ = userFile;
        }
        mutex = std::make_unique<LinuxMutex>(std::move(session), std::move(user));
        return ERROR_SUCCESS;
    }

    JournalAdoption AdoptPriorityJournal() override
    {
        const RuntimeFolderResult state = StateFolder();
        UniqueFd folder = state ? OpenStateFolder(state.path) : UniqueFd();
        journalNeedsFolder_ = !folder.Valid();
        JournalAdoption adopted;
        if (folder.Valid()) {
            fstat(folder.Get(), &journalFolder_);
            adopted = AdoptJournalIn(state.path, std::move(folder));
        } else {
            adopted = KeepNoLinuxPriorityJournal(state ? "state folder " + state.path + ": " + std::strerror(errno)
                                                       : state.error);
        }
        adopted.lockProblem = std::exchange(lockProblem_, {});
        return adopted;
    }
    JournalAdoption RetryPriorityJournal() override
    {
        JournalAdoption result;
        if (journalNeedsFolder_) {
            // A state folder that can be used now gets its record adopted,
            // as at the start.
            if (!StateFolder()) {
                result.restored = -1;
                result.notKept = RetryLinuxPriorityJournal();
                return result;
            }
            result = AdoptPriorityJournal();
        }
        // The lock and the folder first: the record is written only where
        // this run holds the lock.
        if (!journalNeedsFolder_) KeepLockAndFolder(result);
        if (result.otherRun.empty()) result.notKept = RetryLinuxPriorityJournal();
        else result.notKept = result.otherRun;
        if (!lockProblem_.empty()) result.lockProblem = std::exchange(lockProblem_, {});
        result.giveBack = !result.notKept.empty() && !LinuxPriorityJournalInPlace();
        return result;
    }
    void ClosePriorityJournal() override
    {
        journalNeedsFolder_ = false;
        CloseLinuxPriorityJournal();
    }

    std::string SelfExecutablePath() override { return ReadExecutablePath(getpid()); }
    DWORD SetCurrentDirectory(const std::string& path) override
    {
        return chdir(path.c_str()) == 0 ? ERROR_SUCCESS : ErrorFromErrno(errno);
    }
    std::string CurrentDirectory() override
    {
        char buffer[PATH_MAX + 1] = {};
        return getcwd(buffer, sizeof(buffer)) != nullptr ? std::string(buffer) : std::string();
    }
    DWORD FileAttributes(const std::string& path, DWORD& error) override
    {
        struct stat st{};
        if (stat(path.c_str(), &st) != 0) {
            error = ErrorFromErrno(errno);
            return INVALID_FILE_ATTRIBUTES;
        }
        DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        if (access(path.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
        const std::size_t slash = path.find_last_of('/');
        const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
        if (nameAt < path.size() && path[nameAt] == '.' && path != "." && path != "..") {
            attributes |= FILE_ATTRIBUTE_HIDDEN;
        }
        return attributes;
    }

    int ShellExecute(const ShellRequest& request) override
    {
        const std::string folder = request.directory.empty() ? CurrentDirectory() : request.directory;
        std::string target = InFolder(folder, request.file);
        if (!Exists(target)) {
            if (LooksLikeUrl(request.file)) return OpenWithDesktop(request.file, request.openerEnd);
            target = FindOnPath(request.file);
            if (target.empty()) return SE_ERR_FNF;
        }
        if (!IsExecutableFile(target)) return OpenWithDesktop(target, request.openerEnd);
        std::vector<std::string> arguments{target};
        for (std::string& parameter : SplitParameters(request.parameters)) arguments.push_back(std::move(parameter));
        pid_t pid = 0;
        return ShellCode(SpawnDetached(target, arguments, request.directory, pid));
    }

    DWORD CreateProcess(const CreateProcessRequest& request, DWORD& pid) override
    {
        std::vector<std::string> arguments = SplitParameters(request.commandLine);
        std::string program = request.application;
        if (program.empty()) {
            if (arguments.empty()) return ERROR_FILE_NOT_FOUND;
            program = arguments.front();
        }
        if (arguments.empty()) arguments.push_back(program);
        const std::string folder = request.directory.empty() ? CurrentDirectory() : request.directory;
        std::string path = InFolder(folder, program);
        if (!Exists(path) && program.find('/') == std::string::npos) path = FindOnPath(program);
        if (path.empty() || !Exists(path)) return ERROR_FILE_NOT_FOUND;
        if (!IsExecutableFile(path)) return ERROR_ACCESS_DENIED;
        pid_t started = 0;
        const DWORD error = SpawnDetached(path, arguments, request.directory, started);
        if (error == ERROR_SUCCESS) pid = static_cast<DWORD>(started);
        return error;
    }

    std::string SpecialFolder(int csidl) override
    {
        switch (csidl) {
        case CSIDL_STARTUP: {
            const std::string config = XdgFolder("XDG_CONFIG_HOME", ".config");
            return config.empty() ? config : config + "/autostart";
        }
        case CSIDL_APPDATA: return XdgFolder("XDG_CONFIG_HOME", ".config");
        case CSIDL_LOCAL_APPDATA: return XdgFolder("XDG_DATA_HOME", ".local/share");
        case CSIDL_PERSONAL: return HomeFolder();
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY: return BelowHome("Desktop");
        default: return {};
        }
    }

private:
    static std::string JournalName() { return "lowered@" + Escaped(HostName()); }

    JournalAdoption AdoptJournalIn(const std::string& path, UniqueFd folder)
    {
        // Process ids belong to this machine, whatever shares the home folder.
        // The lock's mark tells the next run whether this one ended the
        // regular way: until it is written, the record counts as not kept.
        return AdoptLinuxPriorityJournal(path + "/" + JournalName(), std::exchange(lastHolderEndedAbruptly_, false),
                                         [lock = heldLock_] {
                                             const std::shared_ptr<UserLock> user = lock.lock();
                                             return !user || !user->held || MarkHeld(user->fd.Get());
                                         },
                                         std::move(folder));
    }

    // Keeps this run's lock and record where another run of the user's
    // looks for them, whatever happened to them since the last try: a lock
    // removed (or never had) is taken again, a state folder made again (or
    // another put at its place) gets the lock and the record. A folder that
    // became a link, or cannot be used, is left alone: the record says why
    // it cannot be written. When another run took the lock meanwhile,
    // otherRun says so and the record is left to it.
    void KeepLockAndFolder(JournalAdoption& result)
    {
        const std::shared_ptr<UserLock> user = heldLock_.lock();
        if (!user) return;
        const RuntimeFolderResult state = StateFolder();
        struct stat now{};
        if (!state || lstat(state.path.c_str(), &now) != 0) return;
        const std::string lockPath = state.path + "/" + userLockFile_;
        if (!SameFile(now, journalFolder_)) {
            UniqueFd folder = OpenStateFolder(state.path);
            if (!folder.Valid() || !TakeLockAgain(*user, lockPath, result)) return;
            fstat(folder.Get(), &journalFolder_);
            MoveLinuxPriorityJournal(state.path + "/" + JournalName(), std::move(folder));
            return;
        }
        struct stat held{};
        struct stat there{};
        if (user->held && fstat(user->fd.Get(), &held) == 0 && lstat(lockPath.c_str(), &there) == 0 &&
            SameFile(held, there))
            return;
        TakeLockAgain(*user, lockPath, result);
    }

    // Takes the lock at its place for this run, marked held; false when
    // another run holds it there (otherRun says so, and the record is left
    // to that run). A lock that cannot be had at all is tried again later.
    bool TakeLockAgain(UserLock& user, const std::string& path, JournalAdoption& result)
    {
        UniqueFd again;
        bool taken = false;
        std::string problem;
        if (!TakeUserLock(path, again, taken, problem)) {
            // Said once, not at every try.
            if (problem != lastLockProblem_) lockProblem_ = problem;
            lastLockProblem_ = problem;
            return true;
        }
        lastLockProblem_.clear();
        if (!problem.empty()) lockProblem_ = problem;
        if (taken) {
            result.otherRun = "another run of this program took the lock " + path +
                              " this run held: this run ends, and leaves the record of lowered processes to it";
            DropLinuxPriorityJournal(result.otherRun);
            return false;
        }
        user.fd = std::move(again);
        user.held = true;
        MarkHeld(user.fd.Get());
        return true;
    }

    // Documents and addresses go to the desktop's opener, which is never
    // waited for: however long it takes to fail (a busy machine), its end
    // is told on `end` when the caller watches it, and it counts as handed
    // on now.
    static int OpenWithDesktop(const std::string& target, UniqueFd* end)
    {
        const std::string opener = FindOnPath("xdg-open");
        if (opener.empty()) return SE_ERR_NOASSOC;
        pid_t pid = 0;
        UniqueFd ended;
        const DWORD error = SpawnWatched(opener, {opener, target}, {}, pid, ended);
        if (error != ERROR_SUCCESS) return ShellCode(error);
        if (end != nullptr) *end = std::move(ended);
        return 42;
    }

    std::shared_ptr<RegistryStore> registry_;
    std::mutex statMutex_;
    ProcStatReader statReader_;
    // Found when the per-user lock was taken; told to the adoption of the
    // record of lowered processes once.
    bool lastHolderEndedAbruptly_ = false;
    // The per-user lock this run holds, while it does, and its file's name
    // in the state folder.
    std::weak_ptr<UserLock> heldLock_;
    std::string userLockFile_;
    // The state folder the record is kept in, as it was when it went there.
    struct stat journalFolder_{};
    // Why the lock could not be taken again at the last try, once told.
    std::string lastLockProblem_;
    // Why the lock found in the state folder could not be used; told to
    // the adoption of the record once.
    std::string lockProblem_;
    // No state folder could be used for the record of lowered processes.
    bool journalNeedsFolder_ = false;
};

}  // namespace

SystemBackend& LinuxBackend()
{
    static LinuxSystem system;
    return system;
}

}  // namespace quelvo::sys
