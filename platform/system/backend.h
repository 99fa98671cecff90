#pragma once
// What the Windows-named functions of this layer ask of the operating
// system. The Linux backend is the default; a test installs another one
// (the scripted FakeSystem) for the life of a BackendScope.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/unique_fd.h"
#include "platform/system/winerror.h"
#include "platform/system/wintypes.h"

namespace quelvo::sys {

class RegistryStore;

// One process as the performance data reports it.
struct ProcessSample {
    DWORD pid = 0;
    std::int64_t cpuTime100ns = 0;    // user + system
    std::int64_t startTime100ns = 0;  // since boot
    char name[16] = {};               // short name, zero-terminated
};

// One process as a Toolhelp snapshot reports it.
struct ProcessEntry {
    DWORD pid = 0;
    DWORD parentPid = 0;
    DWORD threads = 0;
    std::string baseName;
};

// What an open process handle holds. Every operation re-checks that the
// process is the one opened (same id and start time); the functions return
// an error code, ERROR_SUCCESS on success.
class ProcessHandleState {
public:
    virtual ~ProcessHandleState() = default;
    ProcessHandleState(const ProcessHandleState&) = delete;
    ProcessHandleState& operator=(const ProcessHandleState&) = delete;

    DWORD Pid() const { return pid_; }
    DWORD Access() const { return access_; }
    // Whether the handle holds any of the rights; a backend may decide a
    // right asked for with every other one only when it is first wanted.
    virtual bool Holds(DWORD anyOfRights) { return (access_ & anyOfRights) != 0; }

    virtual DWORD ImagePath(std::string& path) = 0;
    virtual DWORD PriorityClass(DWORD& priorityClass) = 0;
    virtual DWORD SetPriorityClass(DWORD priorityClass) = 0;
    virtual DWORD Terminate(UINT exitCode) = 0;
    // Asks the process to close on its own (SIGTERM here): what a window's
    // WM_CLOSE is for a program that has no window.
    virtual DWORD RequestClose() = 0;
    // ended := whether the process ended within the time.
    virtual DWORD Wait(DWORD milliseconds, bool& ended) = 0;
    // STILL_ACTIVE while it runs.
    virtual DWORD ExitCode(DWORD& exitCode) = 0;

protected:
    ProcessHandleState(DWORD pid, DWORD access) : pid_(pid), access_(access) {}
    void Withdraw(DWORD rights) { access_ &= ~rights; }

private:
    DWORD pid_ = 0;
    DWORD access_ = 0;
};

// A held named mutex; releasing the object lets the name go.
class NamedMutexState {
public:
    virtual ~NamedMutexState() = default;
};

struct ShellRequest {
    std::string verb;  // "open" when none was given
    std::string file;
    std::string parameters;
    std::string directory;
    int showCommand = 0;
    // Where the end of the desktop's opener is told when the file goes to
    // it (see quelvo::sys::ShellOpen); null: nobody asks.
    UniqueFd* openerEnd = nullptr;
};

struct CreateProcessRequest {
    std::string application;  // may be empty: the first element of the command line
    std::string commandLine;
    std::string directory;
};

// What adopting the record of lowered processes gave.
struct JournalAdoption {
    int restored = 0;     // -1: no record can be kept
    std::string problem;  // why the record found could not be used; "" when it could
    // Why the record cannot be written now ("" when it can): meanwhile
    // every class it would have to hold is refused (ERROR_WRITE_FAULT).
    std::string notKept;
    // Why the program's lock found in the state folder could not be used,
    // and where it went ("" when it could): told along with the record,
    // whose trust rests on the lock.
    std::string lockProblem;
    // The record written so far is no longer where a later run looks for
    // it (its folder became a link, or is gone for good): a run killed now
    // would leave what it lowered lowered, so it gives that back at once.
    bool giveBack = false;
    // Another run took the lock this one held (it was removed, and taken
    // before this one could take it again): this run leaves the record to
    // it, gives back what it lowered and ends. Says so; "" while it holds.
    std::string otherRun;
};

class SystemBackend {
public:
    virtual ~SystemBackend() = default;

    virtual DWORD ProcessorCount() = 0;
    virtual DWORD CurrentProcessId() = 0;
    // canonicalName is upper case with ".DLL" ("PSAPI.DLL").
    virtual bool LibraryPresent(const std::string& canonicalName) = 0;

    virtual DWORD ListProcesses(std::vector<DWORD>& pids) = 0;
    virtual DWORD SnapshotProcesses(std::vector<ProcessEntry>& entries) = 0;
    // ERROR_INVALID_PARAMETER when there is no such process,
    // ERROR_ACCESS_DENIED when a requested right cannot be granted.
    virtual DWORD OpenProcess(DWORD pid, DWORD access, std::unique_ptr<ProcessHandleState>& handle) = 0;
    // The class a process has now, as a handle opened for queries reads it,
    // without opening one: cheap enough to ask for every process at every
    // sample. The errors are OpenProcess's.
    virtual DWORD ReadPriorityClass(DWORD pid, DWORD& priorityClass) = 0;
    // The class the latest sample read for a process it holds (the one that
    // has had the id since), read along with its processor time, or alone
    // for one asked for before; for any other process, and for one whose
    // class the latest sample did not read, read now as ReadPriorityClass
    // does. Meant for the steps of a sample's own cycle and for what shows
    // every process's class at every sample, which would otherwise make one
    // more system call for every process they look at.
    virtual DWORD SampledPriorityClass(DWORD pid, DWORD& priorityClass)
    {
        return ReadPriorityClass(pid, priorityClass);
    }
    // perfTime100ns: the monotonic clock; now100ns: now on the base of the
    // samples' start times.
    virtual DWORD SampleProcesses(std::vector<ProcessSample>& samples, std::int64_t& perfTime100ns,
                                  std::int64_t& now100ns) = 0;

    virtual std::shared_ptr<RegistryStore> Registry() = 0;
    virtual DWORD CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutexState>& mutex,
                                   bool& alreadyExists) = 0;
    // What this program lowers (each process's id, start time, the class
    // given and every thread's nice value before) is kept in a per-user file,
    // rewritten whenever it changes, so a later run gives it back after this
    // one ended without doing so. Adopt restores each process the file
    // lists that still runs with the same start time and still has the class
    // given (one changed by someone else since is left alone), empties the
    // list and keeps the file from then on; the count restored, -1 when no
    // file can be kept. A file that cannot be used (not a regular file,
    // unreadable, too large, lines this program never writes) is moved
    // aside, not lost, and the problem says so, naming both files; so does
    // a file that is missing although the last run of the program that
    // took a named mutex here was killed or crashed (its lock says so).
    // A file that is empty, which no run leaves, is said as well. While
    // the file cannot be written (a full or read-only file system, no state
    // folder), a class other than the process's own before this program
    // changed it is refused with ERROR_WRITE_FAULT and notKept says why;
    // giving a process its class back needs no record.
    // Retry writes the file again while it could not be written (and
    // adopts the one of a state folder that can be used now where none
    // could before); cheap while it can. Close stops keeping it and
    // removes the file.
    virtual JournalAdoption AdoptPriorityJournal() = 0;
    virtual JournalAdoption RetryPriorityJournal() = 0;
    virtual void ClosePriorityJournal() = 0;

    virtual std::string SelfExecutablePath() = 0;
    virtual DWORD SetCurrentDirectory(const std::string& path) = 0;
    virtual std::string CurrentDirectory() = 0;
    // INVALID_FILE_ATTRIBUTES with error set when missing.
    virtual DWORD FileAttributes(const std::string& path, DWORD& error) = 0;

    // Returns the value ShellExecuteA gives back (> 32 on success).
    virtual int ShellExecute(const ShellRequest& request) = 0;
    virtual DWORD CreateProcess(const CreateProcessRequest& request, DWORD& pid) = 0;
    // "" when the folder is unknown.
    virtual std::string SpecialFolder(int csidl) = 0;
};

// The backend in use; the Linux backend unless another is installed.
SystemBackend& Backend();

// The backend's journal of lowered processes, for the programs.
inline JournalAdoption AdoptPriorityJournal() { return Backend().AdoptPriorityJournal(); }
inline JournalAdoption RetryPriorityJournal() { return Backend().RetryPriorityJournal(); }
inline void ClosePriorityJournal() { Backend().ClosePriorityJournal(); }
// The class of a running process read afresh; 0 when it cannot be read.
inline DWORD ReadPriorityClass(DWORD pid)
{
    DWORD priorityClass = 0;
    return Backend().ReadPriorityClass(pid, priorityClass) == ERROR_SUCCESS ? priorityClass : 0;
}
// The class the latest sample read for a process it holds (see
// SystemBackend::SampledPriorityClass); 0 when it cannot be read.
inline DWORD SampledPriorityClass(DWORD pid)
{
    DWORD priorityClass = 0;
    return Backend().SampledPriorityClass(pid, priorityClass) == ERROR_SUCCESS ? priorityClass : 0;
}
// Installs a backend (null = the Linux backend); returns the previous one.
SystemBackend* InstallBackend(SystemBackend* backend);
// The Linux backend itself, whatever is installed.
SystemBackend& LinuxBackend();

class BackendScope {
public:
    explicit BackendScope(SystemBackend& backend) : previous_(InstallBackend(&backend)) {}
    ~BackendScope() { InstallBackend(previous_); }
    BackendScope(const BackendScope&) = delete;
    BackendScope& operator=(const BackendScope&) = delete;

private:
    SystemBackend* previous_ = nullptr;
};

}  // namespace quelvo::sys
