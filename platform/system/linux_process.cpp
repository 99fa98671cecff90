#include "platform/system/linux_process.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/system/file_replace.h"
#include "platform/system/linux_proc.h"
#include "platform/system/priority_map.h"
#include "platform/system/regular_file.h"
#include "platform/system/unique_fd.h"
#include "platform/system/winbase.h"

namespace quelvo::sys {
namespace {

constexpr int kCapSysNice = 23;
// A process that keeps starting threads cannot hold the walk forever.
constexpr int kMaxThreadWalks = 64;
// A record lists what one program lowered: far less than this.
constexpr std::size_t kMaxJournalSize = 4u << 20;

int PidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int PidfdSendSignal(int pidfd, int signal)
{
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// A process descriptor turns readable once its process has ended.
bool StillRunning(int pidfd)
{
    pollfd entry{pidfd, POLLIN, 0};
    int result = 0;
    do {
        result = poll(&entry, 1, 0);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

// Asked at every open that may set a class (a name look-up opens with
// every right): one system call rather than reading a file.
bool HaveCapSysNice()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[kCapSysNice / 32].effective >> (kCapSysNice % 32)) & 1u;
}

// Real and effective user ids of a process.
bool ProcessUids(pid_t pid, uid_t& real, uid_t& effective)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
    std::string status;
    if (!ReadSmallFile(path, status)) return false;
    const std::size_t at = status.find("\nUid:");
    if (at == std::string::npos) return false;
    unsigned long r = 0;
    unsigned long e = 0;
    if (std::sscanf(status.c_str() + at + 5, "%lu %lu", &r, &e) != 2) return false;
    real = static_cast<uid_t>(r);
    effective = static_cast<uid_t>(e);
    return true;
}

// The thread group (process) a task id belongs to; 0 when unknown.
pid_t ThreadGroupOf(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/status", static_cast<int>(pid));
    std::string status;
    if (!ReadSmallFile(path, status)) return 0;
    const std::size_t at = status.find("\nTgid:");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(status.c_str() + at + 6));
}

// The soft RLIMIT_NICE of a process (the lowest nice it may be given is
// 20 - limit); RLIM_INFINITY when unlimited.
rlim_t NiceLimit(pid_t pid)
{
    rlimit limit{};
    if (prlimit(pid, RLIMIT_NICE, nullptr, &limit) == 0) return limit.rlim_cur;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/limits", static_cast<int>(pid));
    std::string text;
    if (!ReadSmallFile(path, text)) return 0;
    const std::size_t at = text.find("Max nice priority");
    if (at == std::string::npos) return 0;
    char soft[32] = {};
    if (std::sscanf(text.c_str() + at + 17, "%31s", soft) != 1) return 0;
    if (std::strcmp(soft, "unlimited") == 0) return RLIM_INFINITY;
    return static_cast<rlim_t>(std::strtoull(soft, nullptr, 10));
}

std::vector<pid_t> ThreadsOf(pid_t pid)
{
    std::vector<pid_t> tids;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/task", static_cast<int>(pid));
    DIR* dir = opendir(path);
    if (dir == nullptr) return tids;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') tids.push_back(std::atoi(entry->d_name));
    }
    closedir(dir);
    return tids;
}

bool ThreadNice(pid_t tid, int& nice)
{
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (value == -1 && errno != 0) return false;
    nice = value;
    return true;
}

// ---- Autogroups ----

bool AutogroupEnabled()
{
    std::string text;
    return ReadSmallFile("/proc/sys/kernel/sched_autogroup_enabled", text) && !text.empty() && text[0] == '1';
}

// "/autogroup-123 nice 0": the group's name and nice value.
bool ReadAutogroup(pid_t pid, std::string& group, int& nice)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/autogroup", static_cast<int>(pid));
    std::string text;
    if (!ReadSmallFile(path, text)) return false;
    char name[64] = {};
    if (std::sscanf(text.c_str(), "%63s nice %d", name, &nice) != 2) return false;
    group = name;
    return true;
}

bool AloneInAutogroup(pid_t pid, const std::string& group)
{
    bool alone = true;
    ForEachProcEntry([&](pid_t other) {
        if (!alone || other == pid) return;
        std::string otherGroup;
        int otherNice = 0;
        if (ReadAutogroup(other, otherGroup, otherNice) && otherGroup == group) alone = false;
    });
    return alone;
}

bool WriteAutogroupNice(pid_t pid, int nice)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/autogroup", static_cast<int>(pid));
    FILE* file = std::fopen(path, "we");
    if (file == nullptr) return false;
    const bool ok = std::fprintf(file, "%d", nice) > 0;
    return std::fclose(file) == 0 && ok;
}

// ---- Remembered priorities ----

struct SavedPriority {
    DWORD originalClass = 0;
    DWORD setClass = 0;  // the class given last, while it differs from the original
    std::map<pid_t, int> threadNice;
    std::optional<int> autogroupNice;
};

using PriorityKey = std::pair<pid_t, std::uint64_t>;  // id and start time

// The first line of every record this program writes: an empty file is
// never one it left.
constexpr std::string_view kJournalHeader = "# Processes lowered by QuelvoTray, given back by its next run";

// The journal's form: the header, then one process a line,
// "pid start set-class original-class autogroup-nice|- tid:nice...".
std::string JournalText(const std::map<PriorityKey, SavedPriority>& byProcess)
{
    std::string text(kJournalHeader);
    text += '\n';
    for (const auto& [key, saved] : byProcess) {
        text += std::to_string(key.first) + ' ' + std::to_string(key.second) + ' ' + std::to_string(saved.setClass) +
                ' ' + std::to_string(saved.originalClass) + ' ' +
                (saved.autogroupNice ? std::to_string(*saved.autogroupNice) : std::string("-"));
        for (const auto& [tid, nice] : saved.threadNice)
            text += ' ' + std::to_string(tid) + ':' + std::to_string(nice);
        text += '\n';
    }
    return text;
}

// One journal line; false for anything not written by JournalText.
bool ParseJournalLine(const std::string& line, PriorityKey& key, SavedPriority& saved)
{
    std::istringstream in(line);
    long long pid = 0;
    std::string autogroup;
    if (!(in >> pid >> key.second >> saved.setClass >> saved.originalClass >> autogroup)) return false;
    if (pid <= 0 || pid > INT_MAX) return false;
    key.first = static_cast<pid_t>(pid);
    if (autogroup != "-") {
        char* end = nullptr;
        const long nice = std::strtol(autogroup.c_str(), &end, 10);
        if (*end != '\0' || nice < -20 || nice > 19) return false;
        saved.autogroupNice = static_cast<int>(nice);
    }
    for (std::string pair; in >> pair;) {
        int tid = 0;
        int nice = 0;
        char tail = 0;
        if (std::sscanf(pair.c_str(), "%d:%d%c", &tid, &nice, &tail) != 2 || tid <= 0 || nice < -20 || nice > 19)
            return false;
        saved.threadNice[tid] = nice;
    }
    return true;
}

using Journal = std::map<PriorityKey, SavedPriority>;

// The entries of a record's text, each line as ParseJournalLine reads it;
// lines this program never writes are counted in unreadable, not trusted.
Journal ParseJournal(const std::string& text, int& unreadable)
{
    Journal entries;
    std::istringstream lines(text);
    bool first = true;
    for (std::string line; std::getline(lines, line);) {
        // Records of earlier versions have no header.
        if (std::exchange(first, false) && line == kJournalHeader) continue;
        PriorityKey key;
        SavedPriority saved;
        if (ParseJournalLine(line, key, saved))
            entries[key] = saved;
        else
            ++unreadable;
    }
    return entries;
}

// The folder part of a record's path, and its name there.
std::string FolderPart(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}
std::string NamePart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

struct PriorityMemory {
    std::mutex mutex;
    std::map<PriorityKey, SavedPriority> byProcess;
    // A record is kept: a change it cannot hold is not made.
    bool kept = false;
    std::string journal;  // the file kept up to date; "" while there is none
    // The folder the record is kept in, as it was when the record went
    // there: written only through it, and only while its path still names
    // it (invalid: no such check).
    UniqueFd folder;
    std::string notKept;  // why the record could not be written last time; "" when it was
    // Marks this program's lock as held by a run (see AdoptLinuxPriorityJournal).
    std::function<bool()> markHeld;
    bool marked = false;

    // Forgets processes that have gone.
    void Prune()
    {
        std::erase_if(byProcess, [](const auto& entry) {
            ProcStat stat;
            return !ReadProcStat(entry.first.first, stat) || stat.startTicks != entry.first.second;
        });
    }

    // Whether the record's path still leads to the folder it was kept in:
    // a folder replaced by a link (or by another folder, or removed) is
    // not where this run's record is, and never written through. why says
    // what stands there instead.
    bool FolderInPlace(std::string* why = nullptr) const
    {
        if (!folder.Valid()) return true;
        const std::string path = FolderPart(journal);
        struct stat now{};
        struct stat held{};
        if (lstat(path.c_str(), &now) != 0) {
            if (why != nullptr) *why = "its folder " + path + " is gone";
            return false;
        }
        if (fstat(folder.Get(), &held) == 0 && S_ISDIR(now.st_mode) && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino)
            return true;
        if (why != nullptr)
            *why = "its folder " + path + " is " +
                   (S_ISDIR(now.st_mode) ? std::string("another folder now") : FileKindName(now.st_mode) + std::string(" now"));
        return false;
    }

    // Whether the record stands where a later run looks for it.
    bool InPlace() const { return !journal.empty() && FolderInPlace() && EntryExists(journal); }

    // Rewritten whole and atomically after every change, so that whatever
    // ends this program, the file tells what it had lowered. False, with
    // notKept saying why, when it could not be.
    bool Write()
    {
        if (!kept) return true;
        if (journal.empty()) return false;  // notKept said why when it was adopted
        std::string why;
        if (!marked) marked = !markHeld || markHeld();
        if (!marked) {
            why = std::string("its lock cannot be marked held: ") + std::strerror(errno);
        } else if (FolderInPlace(&why)) {
            // Through the folder held: whatever its path names by the time
            // the file is renamed into place is never written through.
            const std::string through = folder.Valid()
                                            ? "/proc/self/fd/" + std::to_string(folder.Get()) + "/" + NamePart(journal)
                                            : journal;
            ReplaceFileContents(through, JournalText(byProcess), &why);
        }
        notKept = why.empty() ? std::string() : "the record of lowered processes " + journal + " cannot be written (" + why + ")";
        return notKept.empty();
    }
};

PriorityMemory& Memory()
{
    static PriorityMemory memory;
    return memory;
}

// Sets every thread, walking the task list again until no new thread
// appears. niceOf gives the value for a thread.
template <class NiceOf>
DWORD SetAllThreads(pid_t pid, NiceOf&& niceOf)
{
    std::set<pid_t> done;
    DWORD error = ERROR_SUCCESS;
    for (int walk = 0; walk < kMaxThreadWalks; ++walk) {
        bool found = false;
        for (const pid_t tid : ThreadsOf(pid)) {
            if (!done.insert(tid).second) continue;
            found = true;
            if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceOf(tid)) != 0 && errno != ESRCH) {
                error = ERROR_ACCESS_DENIED;
            }
        }
        if (!found) return done.empty() ? ERROR_INVALID_HANDLE : error;
    }
    return error;
}

// A thread's policy and nice value: in one call where the kernel has it, in
// two where it has not or a filter refuses it.
bool ReadScheduling(pid_t tid, int& policy, int& nice)
{
    if (ReadSchedulingAttributes(tid, policy, nice)) return true;
    if (errno != ENOSYS && errno != EPERM) return false;
    policy = sched_getscheduler(tid);
    return policy >= 0 && ThreadNice(tid, nice);
}

// The class a process has now, by its main thread's policy and nice value.
DWORD ClassOf(pid_t pid, const ProcStat& stat) { return ClassOfScheduling(sched_getscheduler(pid), stat.nice); }

// Gives every thread its saved nice value back (threads started since get
// the main thread's).
DWORD RestoreSaved(pid_t pid, const SavedPriority& saved)
{
    const auto mainNice = saved.threadNice.find(pid);
    const int fallback = mainNice != saved.threadNice.end() ? mainNice->second : NiceOfClass(saved.originalClass);
    const DWORD error = SetAllThreads(pid, [&saved, fallback](pid_t tid) {
        const auto found = saved.threadNice.find(tid);
        return found != saved.threadNice.end() ? found->second : fallback;
    });
    if (saved.autogroupNice) WriteAutogroupNice(pid, *saved.autogroupNice);
    return error;
}

// ---- The handle ----

constexpr DWORD kAlwaysGranted =
    PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ | READ_CONTROL;

// The rights asked for that this program may not have over the process.
DWORD DeniedRights(pid_t pid, const ProcStat& stat, DWORD access);

class LinuxProcessHandle final : public ProcessHandleState {
public:
    // undecided: every right was asked for, and those that need a check are
    // checked when first wanted (a name look-up never wants them). Without
    // a process descriptor, one is made when a signal or a wait wants it;
    // readStat, when given, reads the stat file (through the sampler's kept
    // descriptor where it has one).
    // folder, when given, is the process's own /proc folder.
    LinuxProcessHandle(pid_t pid, DWORD access, std::uint64_t startTicks, UniqueFd pidfd, bool undecided,
                       StatRead readStat = {}, std::shared_ptr<const UniqueFd> folder = {})
        : ProcessHandleState(static_cast<DWORD>(pid), access), startTicks_(startTicks), pidfd_(std::move(pidfd)),
          undecided_(undecided), readStat_(std::move(readStat)), folder_(std::move(folder))
    {
    }

    bool Holds(DWORD anyOfRights) override
    {
        if (undecided_ && (anyOfRights & Access() & kAlwaysGranted) == 0) {
            undecided_ = false;
            // One that has ended keeps its rights: whatever is asked of it fails.
            ProcStat stat;
            if (Running(stat)) Withdraw(DeniedRights(Id(), stat, Access()));
        }
        return ProcessHandleState::Holds(anyOfRights);
    }

    DWORD ImagePath(std::string& path) override
    {
        // Through the process's own folder nothing is read once it has gone.
        if (folder_) {
            path = ReadExecutablePathAt(folder_->Get());
            if (!path.empty()) return ERROR_SUCCESS;
        } else {
            path = ReadExecutablePath(Id());
            // Checked after the link was read: the process opened was there
            // all along only if it still is (an id is not reused while it
            // runs). The kernel's newest id cannot tell instead: a privileged
            // program may hand out an id below it (as checkpoint-restore
            // tools do).
            if (!path.empty()) return Alive() ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
        }
        ProcStat stat;
        if (!Running(stat)) return ERROR_INVALID_HANDLE;
        path = stat.comm;
        return ERROR_SUCCESS;
    }

    DWORD PriorityClass(DWORD& priorityClass) override
    {
        ProcStat stat;
        if (!Running(stat)) return ERROR_INVALID_HANDLE;
        priorityClass = ClassOf(Id(), stat);
        return ERROR_SUCCESS;
    }

    DWORD SetPriorityClass(DWORD priorityClass) override
    {
        DWORD current = 0;
        if (const DWORD error = PriorityClass(current); error != ERROR_SUCCESS) return error;
        PriorityMemory& memory = Memory();
        std::lock_guard lock(memory.mutex);
        const auto key = std::make_pair(Id(), startTicks_);
        auto it = memory.byProcess.find(key);
        const bool known = it != memory.byProcess.end();
        if (!known) {
            if (priorityClass == current) return ERROR_SUCCESS;
            memory.Prune();
            it = memory.byProcess.emplace(key, Remember(current)).first;
        }
        SavedPriority& saved = it->second;
        DWORD error = ERROR_SUCCESS;
        if (priorityClass == saved.originalClass) {
            // Needs no record: one left saying otherwise finds the process
            // changed since, and leaves it alone.
            error = RestoreSaved(Id(), saved);
            if (error == ERROR_SUCCESS) memory.byProcess.erase(it);
            memory.Write();
        } else {
            // On record before it is done: ended in between, the next run
            // finds the process not at that class and leaves it alone. A
            // class the record cannot hold is not given at all.
            const DWORD recorded = saved.setClass;
            saved.setClass = priorityClass;
            if (!memory.Write()) {
                if (known)
                    saved.setClass = recorded;
                else
                    memory.byProcess.erase(it);
                return ERROR_WRITE_FAULT;
            }
            const int nice = NiceOfClass(priorityClass);
            error = SetAllThreads(Id(), [nice](pid_t) { return nice; });
            if (saved.autogroupNice) WriteAutogroupNice(Id(), nice);
        }
        ProcStat stat;
        if (!Running(stat)) return ERROR_INVALID_HANDLE;
        return error;
    }

    DWORD Terminate(UINT exitCode) override
    {
        const DWORD error = Signal(SIGKILL);
        if (error == ERROR_SUCCESS) terminatedWith_ = exitCode;
        return error;
    }

    DWORD RequestClose() override { return Signal(SIGTERM); }

    DWORD Wait(DWORD milliseconds, bool& ended) override
    {
        ProcStat stat;
        MakePidfd();
        if (pidfd_.Valid()) {
            pollfd entry{pidfd_.Get(), POLLIN, 0};
            const int timeout = milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, INT_MAX));
            int result = 0;
            do {
                result = poll(&entry, 1, timeout);
            } while (result < 0 && errno == EINTR);
            if (result < 0) return ERROR_INVALID_HANDLE;
            ended = result > 0;
            return ERROR_SUCCESS;
        }
        // Without a process descriptor: look every few milliseconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (true) {
            if (!Running(stat)) {
                ended = true;
                return ERROR_SUCCESS;
            }
            if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
                ended = false;
                return ERROR_SUCCESS;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    DWORD ExitCode(DWORD& exitCode) override
    {
        ProcStat stat;
        const bool same = ReadProcStat(Id(), stat) && stat.startTicks == startTicks_;
        if (same && !IsZombie(stat)) {
            exitCode = STILL_ACTIVE;
            return ERROR_SUCCESS;
        }
        if (terminatedWith_) {
            exitCode = *terminatedWith_;
        } else if (same && stat.exitCode >= 0) {
            // A wait status: the exit status, or 128 + the signal.
            const int status = stat.exitCode;
            exitCode = (status & 0x7F) == 0 ? static_cast<DWORD>((status >> 8) & 0xFF)
                                            : static_cast<DWORD>(128 + (status & 0x7F));
        } else {
            exitCode = 0;  // reaped by its parent: the status is gone
        }
        return ERROR_SUCCESS;
    }

private:
    // Through the pidfd where there is one, so a reused id is never hit.
    DWORD Signal(int signal)
    {
        ProcStat stat;
        MakePidfd();
        if (!Running(stat)) return ERROR_ACCESS_DENIED;  // it has ended already
        const int result = pidfd_.Valid() ? PidfdSendSignal(pidfd_.Get(), signal) : kill(Id(), signal);
        return result == 0 ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    }

    pid_t Id() const { return static_cast<pid_t>(Pid()); }

    // The process opened is still there and has not ended.
    bool Running(ProcStat& stat) const
    {
        bool held = false;
        const bool read = readStat_ ? readStat_(Id(), stat, held) : ReadProcStat(Id(), stat);
        return read && stat.startTicks == startTicks_ && !IsZombie(stat);
    }

    // A handle opened without a process descriptor gets one, once: made for
    // whatever has the id now, it is kept only when the process opened is
    // still running after it was made, and so is the one it names.
    void MakePidfd()
    {
        if (pidfd_.Valid() || !readStat_ || pidfdTried_) return;
        pidfdTried_ = true;
        UniqueFd pidfd(PidfdOpen(Id()));
        ProcStat stat;
        if (pidfd.Valid() && Running(stat)) pidfd_ = std::move(pidfd);
    }

    // The same without reading the stat file where the process descriptor
    // can tell.
    bool Alive() const
    {
        if (pidfd_.Valid()) return StillRunning(pidfd_.Get());
        ProcStat stat;
        return Running(stat);
    }

    SavedPriority Remember(DWORD current) const
    {
        SavedPriority saved;
        saved.originalClass = current;
        for (const pid_t tid : ThreadsOf(Id())) {
            int nice = 0;
            if (ThreadNice(tid, nice)) saved.threadNice[tid] = nice;
        }
        if (AutogroupEnabled()) {
            std::string group;
            int nice = 0;
            if (ReadAutogroup(Id(), group, nice) && AloneInAutogroup(Id(), group)) saved.autogroupNice = nice;
        }
        return saved;
    }

    std::uint64_t startTicks_ = 0;
    UniqueFd pidfd_;
    bool undecided_ = false;
    StatRead readStat_;
    std::shared_ptr<const UniqueFd> folder_;
    bool pidfdTried_ = false;
    std::optional<DWORD> terminatedWith_;
};

// Whether the priority could be lowered and later put back: the same user
// (or CAP_SYS_NICE), and a nice limit that allows the most favourable nice
// the process's threads have now.
bool MaySetAndRestore(pid_t pid, const ProcStat& stat)
{
    if (HaveCapSysNice()) return true;
    uid_t real = 0;
    uid_t effective = 0;
    if (!ProcessUids(pid, real, effective)) return false;
    const uid_t self = geteuid();
    if (real != self && effective != self) return false;
    long lowestNice = stat.nice;
    for (const pid_t tid : ThreadsOf(pid)) {
        int nice = 0;
        if (ThreadNice(tid, nice) && nice < lowestNice) lowestNice = nice;
    }
    const rlim_t limit = NiceLimit(pid);
    return limit == RLIM_INFINITY || static_cast<long long>(limit) >= 20 - lowestNice;
}

bool MaySignal(pid_t pid) { return kill(pid, 0) == 0; }

DWORD DeniedRights(pid_t pid, const ProcStat& stat, DWORD access)
{
    DWORD denied = 0;
    if ((access & PROCESS_SET_INFORMATION) != 0 && !MaySetAndRestore(pid, stat)) denied |= PROCESS_SET_INFORMATION;
    if ((access & ~(kAlwaysGranted | PROCESS_SET_INFORMATION)) != 0 && !MaySignal(pid))
        denied |= access & ~(kAlwaysGranted | PROCESS_SET_INFORMATION);
    return denied;
}

// Whether a process no longer holds what this program set: another class,
// or another nice value within the same class (reniced from 19 to 16, say)
// on its main thread or on any thread that was set.
bool ChangedSinceSet(pid_t pid, const ProcStat& stat, const SavedPriority& saved)
{
    if (ClassOf(pid, stat) != saved.setClass) return true;
    const int set = NiceOfClass(saved.setClass);
    if (stat.nice != set) return true;
    for (const pid_t tid : ThreadsOf(pid)) {
        int nice = 0;
        if (saved.threadNice.contains(tid) && ThreadNice(tid, nice) && nice != set) return true;
    }
    return false;
}

}  // namespace

std::string SetAsideUnusable(const std::string& path)
{
    for (int n = 1; n <= 9; ++n) {
        const std::string aside = path + ".unusable" + (n == 1 ? std::string() : "." + std::to_string(n));
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) return {};
    }
    return {};
}

JournalAdoption AdoptLinuxPriorityJournal(const std::string& path, bool afterAbruptEnd,
                                          std::function<bool()> markHeld, UniqueFd folder)
{
    PriorityMemory& memory = Memory();
    std::lock_guard lock(memory.mutex);
    JournalAdoption result;
    std::string text;
    // Only the file this program writes: a link is not followed.
    const RegularFileRead read = ReadRegularFile(path, kMaxJournalSize, text, Links::Refuse);
    std::string problem = read.ok || read.missing ? std::string() : read.error;
    // Nor is a file with other names: it would be written through.
    struct stat st{};
    if (read.ok && lstat(path.c_str(), &st) == 0 && st.st_nlink > 1) problem = HardLinkText(st.st_nlink);
    int unreadable = 0;
    for (const auto& [key, saved] : ParseJournal(problem.empty() ? text : std::string(), unreadable)) {
        // Handled here or never: the entry is forgotten either way.
        memory.byProcess.erase(key);
        ProcStat stat;
        if (!ReadProcStat(key.first, stat) || stat.startTicks != key.second || IsZombie(stat)) continue;
        // Changed by someone else since it was lowered: theirs now.
        if (ChangedSinceSet(key.first, stat, saved)) continue;
        if (RestoreSaved(key.first, saved) == ERROR_SUCCESS) ++result.restored;
    }
    if (unreadable > 0)
        problem = std::to_string(unreadable) + (unreadable == 1 ? " line" : " lines") + " not of this program";
    bool keep = true;
    if (!problem.empty()) {
        // Kept for the user to read: what it lists may still be lowered.
        const std::string aside = SetAsideUnusable(path);
        keep = !aside.empty();
        result.problem = "the record of lowered processes " + path + " cannot be used (" + problem + "); " +
                         (keep ? "it is kept as " + aside : "it is left as it is and nothing is recorded this run") +
                         ": processes it lists may stay lowered";
    } else if (read.ok && text.empty()) {
        // Every record written begins with its header: this one was
        // emptied by someone else after a run that did not end the regular
        // way (which removes it).
        result.problem = "the record of lowered processes " + path +
                         " is empty, though the last run did not end the regular way: processes it lowered may "
                         "stay lowered";
    } else if (read.missing && afterAbruptEnd) {
        // Only the end of a run removes the record; this one was removed by
        // someone else after the run before this one was killed or crashed.
        result.problem = "the record of lowered processes " + path +
                         " is gone, though the last run was killed or crashed: processes it lowered may stay lowered";
    }
    memory.kept = true;
    memory.markHeld = std::move(markHeld);
    memory.marked = false;
    memory.journal = keep ? path : std::string();
    memory.folder = std::move(folder);
    if (!keep) memory.notKept = "the record of lowered processes " + path + " cannot be used nor moved aside";
    memory.Write();
    result.notKept = memory.notKept;
    return result;
}

JournalAdoption KeepNoLinuxPriorityJournal(const std::string& why)
{
    PriorityMemory& memory = Memory();
    std::lock_guard lock(memory.mutex);
    memory.kept = true;
    memory.journal.clear();
    memory.folder.Reset();
    memory.notKept = "no record of lowered processes can be kept: " + why;
    JournalAdoption result;
    result.restored = -1;
    result.notKept = memory.notKept;
    return result;
}

std::string RetryLinuxPriorityJournal()
{
    PriorityMemory& memory = Memory();
    std::lock_guard lock(memory.mutex);
    // A record removed meanwhile (or its folder, or one whose folder is no
    // longer at its place) is written again at once: what it lists must
    // outlast a kill of this run.
    if (!memory.kept || (memory.notKept.empty() && memory.InPlace())) return {};
    memory.Write();
    return memory.notKept;
}

void MoveLinuxPriorityJournal(const std::string& path, UniqueFd folder)
{
    PriorityMemory& memory = Memory();
    std::lock_guard lock(memory.mutex);
    if (!memory.kept) return;
    memory.journal = path;
    memory.folder = std::move(folder);
}

void DropLinuxPriorityJournal(const std::string& why)
{
    PriorityMemory& memory = Memory();
    std::lock_guard lock(memory.mutex);
    if (!memory.kept) return;
    memory.journal.clear();
    memory.folder.Reset();
    memory.notKept = why;
}

bool LinuxPriorityJournalInPlace()
{
    PriorityMemory& memory = Memory();
    std::lock_guard lock(memory.mutex);
    return !memory.kept || memory.InPlace();
}

int ReadPriorityJournalText(const std::string& text, std::string& written)
{
    int unreadable = 0;
    written = JournalText(ParseJournal(text, unreadable));
    return unreadable;
}

void CloseLinuxPriorityJournal()
{
    PriorityMemory& memory = Memory();
    std::lock_guard lock(memory.mutex);
    // Removed only where this run kept it: never through a folder that
    // became a link, nor another run's in a folder put in its place.
    if (!memory.journal.empty() && memory.FolderInPlace()) {
        if (memory.folder.Valid())
            unlinkat(memory.folder.Get(), NamePart(memory.journal).c_str(), 0);
        else
            unlink(memory.journal.c_str());
    }
    memory.journal.clear();
    memory.folder.Reset();
    memory.kept = false;
    memory.notKept.clear();
    memory.markHeld = nullptr;
}

// The same class as a handle's read, by the main thread's policy and nice
// value, in one system call and without a file: the process list reads it
// for every row at every tick. It is meant for the ids the process listing
// gives; unlike a handle, the id of a thread reads that thread, and a
// process that has ended but was not yet waited for reads its last class.
DWORD ReadLinuxPriorityClass(DWORD pidValue, DWORD& priorityClass)
{
    if (pidValue == 0 || pidValue > static_cast<DWORD>(INT_MAX)) return ERROR_INVALID_PARAMETER;
    int policy = 0;
    int nice = 0;
    if (!ReadScheduling(static_cast<pid_t>(pidValue), policy, nice)) return ERROR_INVALID_PARAMETER;
    priorityClass = ClassOfScheduling(policy, nice);
    return ERROR_SUCCESS;
}

DWORD OpenLinuxProcess(DWORD pidValue, DWORD access, std::unique_ptr<ProcessHandleState>& handle,
                       const StatRead& readStat, const SampledStat& sampled)
{
    if (pidValue == 0 || pidValue > static_cast<DWORD>(INT_MAX)) return ERROR_INVALID_PARAMETER;
    const auto pid = static_cast<pid_t>(pidValue);
    // A name look-up asks for every right on each new process the sample
    // found: the sample's own reading stands for the process, which the
    // handle checks is still there whenever it is used.
    const bool everything = (access & PROCESS_ALL_ACCESS) == PROCESS_ALL_ACCESS;
    std::uint64_t sampledStart = 0;
    char sampledState = '?';
    std::shared_ptr<const UniqueFd> folder;
    if (everything && readStat && sampled && sampled(pid, sampledStart, sampledState, folder)) {
        ProcStat state;
        state.state = sampledState;
        if (IsZombie(state)) return ERROR_INVALID_PARAMETER;
        handle = std::make_unique<LinuxProcessHandle>(pid, access, sampledStart, UniqueFd(), true, readStat,
                                                      std::move(folder));
        return ERROR_SUCCESS;
    }
    // The descriptor names whatever process has the id now, and is only
    // given for a process id (/proc answers for thread ids too).
    UniqueFd pidfd(PidfdOpen(pid));
    ProcStat stat;
    bool held = false;
    const bool read = readStat ? readStat(pid, stat, held) : ReadProcStat(pid, stat);
    if (!read || IsZombie(stat)) return ERROR_INVALID_PARAMETER;
    if (pidfd.Valid()) {
        // Read from the process that had the id before the descriptor was
        // made, or still running after the read: the stat is its own.
        if (!held && !StillRunning(pidfd.Get())) return ERROR_INVALID_PARAMETER;
    } else if (ThreadGroupOf(pid) != pid) {
        return ERROR_INVALID_PARAMETER;
    }

    // A request for every right asks for what may be had: the rights that
    // cannot be granted are left out of the handle instead of failing it,
    // when they are first wanted.
    if (!everything && DeniedRights(pid, stat, access) != 0) return ERROR_ACCESS_DENIED;

    if (!pidfd.Valid()) {
        // Without a descriptor: the id may have passed to another process
        // meanwhile; its start time tells.
        ProcStat again;
        if (!ReadProcStat(pid, again) || again.startTicks != stat.startTicks) return ERROR_INVALID_PARAMETER;
    }
    handle =
        std::make_unique<LinuxProcessHandle>(pid, access, stat.startTicks, std::move(pidfd), everything, readStat);
    return ERROR_SUCCESS;
}

}  // namespace quelvo::sys
