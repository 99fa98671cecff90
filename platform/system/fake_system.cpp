/*
 * Plays a system in memory and records what is done to it. Live processes sit in a map by id;
 * ended ones move to a list, so that handles opened earlier can still read their exit code.
 * Handles find their process through the fake by id and start time, and both they and the mutex
 * objects refer back to it, so they must not outlive it. Time comes from the manual clock, and a
 * sample freezes each process's class until the next one.
 */
#include "platform/system/fake_system.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/system/libraries.h"
#include "platform/system/paths.h"
#include "platform/system/registry_store.h"

namespace quelvo::sys {
namespace {

constexpr UINT kCloseMessage = 0x0010;  // WM_CLOSE

std::string BaseName(const std::string& path)
{
    // A path without a separator is returned whole; one that ends in it gives an empty name.
    const std::size_t cut = path.rfind(kPathSeparator);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Keeps no pointer to the process, only its id and start time, and looks it up again at each call.
// Once the process has ended or its id belongs to another, reading or changing it fails, while
// Wait and ExitCode still answer.
class FakeProcessHandle final : public ProcessHandleState {
public:
    FakeProcessHandle(FakeSystem& fake, const FakeProcess& process, DWORD access)
        : ProcessHandleState(process.pid, access), fake_(fake), startTime_(process.startTime100ns)
    {
    }

    DWORD ImagePath(std::string& path) override
    {
        FakeProcess* process = Live();
        if (process == nullptr) return ERROR_INVALID_HANDLE;
        path = process->pathReadable ? process->path : process->shortName;
        return ERROR_SUCCESS;
    }
    DWORD PriorityClass(DWORD& priorityClass) override
    {
        FakeProcess* process = Live();
        if (process == nullptr) return ERROR_INVALID_HANDLE;
        priorityClass = process->priorityClass;
        return ERROR_SUCCESS;
    }
    DWORD SetPriorityClass(DWORD priorityClass) override
    {
        FakeProcess* process = Live();
        if (process == nullptr) return ERROR_INVALID_HANDLE;
        if (process->setPriorityFails) return ERROR_ACCESS_DENIED;
        // ownClass holds the class from before the first change: normal to idle stores normal,
        // idle to high keeps it, and back to normal clears it. Setting the class the process
        // already has skips this and the journal check, but is still recorded below.
        if (priorityClass != process->priorityClass) {
            if (process->ownClass == 0) process->ownClass = process->priorityClass;
            const bool givenBack = priorityClass == process->ownClass;
            // Leaves before the class and the list of changes are touched.
            if (!givenBack && !fake_.journalNotKept.empty()) return ERROR_WRITE_FAULT;
            if (givenBack) process->ownClass = 0;
        }
        process->priorityClass = priorityClass;
        fake_.priorityChanges.push_back({process->pid, priorityClass});
        return ERROR_SUCCESS;
    }
    DWORD Terminate(UINT exitCode) override
    {
        FakeProcess* process = Live();
        if (process == nullptr) return ERROR_ACCESS_DENIED;  // already ended
        // Recorded before the end: EndProcess erases the map entry, and process points to nothing
        // valid after that.
        fake_.terminations.push_back({process->pid, exitCode});
        fake_.EndProcess(process->pid, exitCode);
        return ERROR_SUCCESS;
    }
    DWORD RequestClose() override
    {
        FakeProcess* process = Live();
        if (process == nullptr) return ERROR_ACCESS_DENIED;  // already ended
        fake_.closeRequests.push_back(process->pid);
        if (process->closesOnRequest) fake_.EndProcess(process->pid, 0);
        return ERROR_SUCCESS;
    }
    DWORD Wait(DWORD, bool& ended) override
    {
        // Does not block, whatever time is given; it only tells whether the process has ended by
        // now.
        ended = Live() == nullptr;
        return ERROR_SUCCESS;
    }
    DWORD ExitCode(DWORD& exitCode) override
    {
        // Searches the ended processes as well, so the code stays readable after the end. A
        // running process gives STILL_ACTIVE, the field's default, and one found nowhere gives 0.
        FakeProcess* process = fake_.FindInstance(Pid(), startTime_);
        exitCode = process != nullptr ? process->exitCode : 0;
        return ERROR_SUCCESS;
    }

private:
    FakeProcess* Live()
    {
        // FindInstance also returns ended processes, hence the check of alive.
        FakeProcess* process = fake_.FindInstance(Pid(), startTime_);
        return process != nullptr && process->alive ? process : nullptr;
    }

    FakeSystem& fake_;
    std::int64_t startTime_ = 0;
};

// Shares the fake's set of names: the name counts as held until this object is destroyed.
class FakeMutex final : public NamedMutexState {
public:
    FakeMutex(std::set<std::string>& names, std::string name) : names_(names), name_(std::move(name)) {}
    ~FakeMutex() override { names_.erase(name_); }

private:
    std::set<std::string>& names_;
    std::string name_;
};

}  // namespace

FakeSystem::FakeSystem() : registry_(std::make_shared<RegistryStore>()) { registry_->AddDefaultKeys(); }

FakeSystem::~FakeSystem() = default;

FakeProcess& FakeSystem::AddProcess(DWORD pid, const std::string& path)
{
    FakeProcess process;
    process.pid = pid;
    process.path = path;
    // Fifteen characters and the terminating zero fill the name of a ProcessSample.
    process.shortName = BaseName(path).substr(0, 15);
    // Start times are unique and grow, so a reused id is a new process.
    lastStart_ = std::max(lastStart_ + 1, clock_.Now100ns());
    // With the clock still at its initial 1000 ms, the first process gets 10000000 and the second
    // 10000001.
    process.startTime100ns = lastStart_;
    // A live process with the same id is overwritten without joining the ended list, so handles to
    // it no longer find their instance.
    auto [it, inserted] = processes_.insert_or_assign(pid, process);
    return it->second;
}

FakeProcess* FakeSystem::Process(DWORD pid)
{
    auto it = processes_.find(pid);
    return it == processes_.end() ? nullptr : &it->second;
}

// The start time tells apart processes that had the same id one after the other. A pointer into
// the ended list holds only until the next process ends, as the list may then move.
FakeProcess* FakeSystem::FindInstance(DWORD pid, std::int64_t startTime)
{
    FakeProcess* live = Process(pid);
    if (live != nullptr && live->startTime100ns == startTime) return live;
    for (FakeProcess& process : ended_) {
        if (process.pid == pid && process.startTime100ns == startTime) return &process;
    }
    return nullptr;
}

void FakeSystem::EndProcess(DWORD pid, DWORD exitCode)
{
    auto it = processes_.find(pid);
    if (it == processes_.end()) return;
    // Set before the copy below, so that the ended record carries the exit code. An id that is not
    // live is ignored.
    it->second.alive = false;
    it->second.exitCode = exitCode;
    ended_.push_back(it->second);
    processes_.erase(it);
    std::erase_if(windows_, [pid](const TopLevelWindow& w) { return w.processId == pid; });
}

void FakeSystem::AddCpuTime(DWORD pid, std::int64_t milliseconds)
{
    // One millisecond is 10000 units of 100 ns; an id that is not live is ignored.
    if (FakeProcess* process = Process(pid)) process->cpuTime100ns += milliseconds * 10000;
}

HWND FakeSystem::AddWindow(DWORD pid)
{
    // Handles run 0x10010, 0x10020 and so on and are not reused, so a removed window's handle
    // stays unknown. The id is not checked against the process list.
    HWND window = reinterpret_cast<HWND>(nextWindow_);
    nextWindow_ += 0x10;
    windows_.push_back({window, pid});
    return window;
}

void FakeSystem::RemoveWindow(HWND window)
{
    std::erase_if(windows_, [window](const TopLevelWindow& w) { return w.window == window; });
}

void FakeSystem::SetLibraryMissing(const std::string& name, bool missing)
{
    // LibraryPresent looks names up in canonical form, so they must be stored that way.
    const std::string canonical = CanonicalLibraryName(name);
    if (missing) {
        missingLibraries_.insert(canonical);
    } else {
        missingLibraries_.erase(canonical);
    }
}

void FakeSystem::AddFile(const std::string& path, DWORD attributes)
{
    files_[path] = attributes;
    // Takes back an earlier RemoveFile of the same path.
    removedFiles_.erase(path);
}

void FakeSystem::RemoveFile(const std::string& path)
{
    files_.erase(path);
    // Remembered, so that FileAttributes does not fall through to a real file at this path.
    removedFiles_.insert(path);
}

void FakeSystem::ClearRecords()
{
    priorityChanges.clear();
    messages.clear();
    terminations.clear();
    shellCalls.clear();
    createdProcesses.clear();
    directoryChanges.clear();
    openedLibraries.clear();
}

bool FakeSystem::LibraryPresent(const std::string& canonicalName)
{
    openedLibraries.push_back(canonicalName);
    return missingLibraries_.count(canonicalName) == 0;
}

DWORD FakeSystem::ListProcesses(std::vector<DWORD>& pids)
{
    ++processListings;
    pids.clear();
    for (const auto& [pid, process] : processes_) pids.push_back(pid);
    return ERROR_SUCCESS;
}

DWORD FakeSystem::SnapshotProcesses(std::vector<ProcessEntry>& entries)
{
    entries.clear();
    for (const auto& [pid, process] : processes_) {
        // The full base name, not the shortened one that a sample carries.
        entries.push_back({pid, process.parentPid, process.threads, BaseName(process.path)});
    }
    return ERROR_SUCCESS;
}

DWORD FakeSystem::OpenProcess(DWORD pid, DWORD access, std::unique_ptr<ProcessHandleState>& handle)
{
    FakeProcess* process = Process(pid);
    if (process == nullptr) return ERROR_INVALID_PARAMETER;
    DWORD granted = access;
    // If only PROCESS_TERMINATE is denied, asking for that right alone is refused, while asking
    // for PROCESS_ALL_ACCESS opens a handle without it, as Holds then shows.
    if ((access & process->deniedAccess) != 0) {
        // As on the real system, a request for every right gets what may be had.
        if ((access & PROCESS_ALL_ACCESS) != PROCESS_ALL_ACCESS) return ERROR_ACCESS_DENIED;
        granted &= ~process->deniedAccess;
    }
    handle = std::make_unique<FakeProcessHandle>(*this, *process, granted);
    return ERROR_SUCCESS;
}

// As a handle opened for queries reads it, refusals included.
DWORD FakeSystem::ReadPriorityClass(DWORD pid, DWORD& priorityClass)
{
    // Also counts reads that fail and those SampledPriorityClass passes on.
    ++priorityReads;
    std::unique_ptr<ProcessHandleState> handle;
    if (const DWORD error = OpenProcess(pid, PROCESS_QUERY_INFORMATION, handle); error != ERROR_SUCCESS) return error;
    return handle->PriorityClass(priorityClass);
}

DWORD FakeSystem::SampleProcesses(std::vector<ProcessSample>& samples, std::int64_t& perfTime100ns,
                                  std::int64_t& now100ns)
{
    // Fails before anything is written, so the classes of the previous sample stay in use.
    if (perfQueryFails_) return ERROR_ACCESS_DENIED;
    perfTime100ns = clock_.Now100ns();
    now100ns = perfTime100ns;
    samples.clear();
    sampledClasses_.clear();
    for (const auto& [pid, process] : processes_) {
        // Class and refusal are frozen together; a change made after this shows in
        // SampledPriorityClass only after the next sample.
        sampledClasses_[pid] = {process.startTime100ns, process.priorityClass,
                                (process.deniedAccess & PROCESS_QUERY_INFORMATION) != 0};
        ProcessSample sample;
        sample.pid = pid;
        sample.cpuTime100ns = process.cpuTime100ns;
        sample.startTime100ns = process.startTime100ns;
        // The sample's name starts zeroed and its last byte is never written, so it stays
        // terminated even when strncpy adds no zero.
        std::strncpy(sample.name, process.shortName.c_str(), sizeof(sample.name) - 1);
        samples.push_back(sample);
    }
    return ERROR_SUCCESS;
}

DWORD FakeSystem::SampledPriorityClass(DWORD pid, DWORD& priorityClass)
{
    const auto sampled = sampledClasses_.find(pid);
    const FakeProcess* process = Process(pid);
    // A process added since the sample, or one that took over a sampled id, is read now; an ended
    // one gets OpenProcess's error from the same path.
    if (sampled == sampledClasses_.end() || process == nullptr ||
        process->startTime100ns != sampled->second.startTime100ns)
        return ReadPriorityClass(pid, priorityClass);
    if (sampled->second.refused) return ERROR_ACCESS_DENIED;
    priorityClass = sampled->second.priorityClass;
    return ERROR_SUCCESS;
}

DWORD FakeSystem::CreateNamedMutex(const std::string& name, std::unique_ptr<NamedMutexState>& mutex,
                                   bool& alreadyExists)
{
    // A held name is still a success: mutex is left as it was, and the caller must look at
    // alreadyExists.
    alreadyExists = mutexes_.count(name) != 0;
    if (!alreadyExists) {
        mutexes_.insert(name);
        mutex = std::make_unique<FakeMutex>(mutexes_, name);
    }
    return ERROR_SUCCESS;
}

DWORD FakeSystem::SetCurrentDirectory(const std::string& path)
{
    directoryChanges.push_back(path);
    currentDirectory_ = path;
    return ERROR_SUCCESS;
}

DWORD FakeSystem::FileAttributes(const std::string& path, DWORD& error)
{
    auto it = files_.find(path);
    // The order is scripted files, then the real file system unless the path was removed. The
    // error is written only when neither has the file.
    if (it != files_.end()) return it->second;
    if (removedFiles_.count(path) == 0) {
        DWORD realError = ERROR_SUCCESS;
        const DWORD attributes = LinuxBackend().FileAttributes(path, realError);
        if (attributes != INVALID_FILE_ATTRIBUTES) return attributes;
    }
    error = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
}

int FakeSystem::ShellExecute(const ShellRequest& request)
{
    shellCalls.push_back(request);
    shellCalls.back().openerEnd = nullptr;  // the caller's, gone after the call
    int ends[2] = {-1, -1};
    // The caller gets an end only for a successful open with a scripted exit status; otherwise its
    // openerEnd is left alone.
    if (request.openerEnd != nullptr && shellResult_ > 32 && openerExit_ >= 0 && pipe2(ends, O_CLOEXEC) == 0) {
        // As the keeper of a real opener writes it: a wait status.
        const int status = (openerExit_ & 0xFF) << 8;
        // Exit status 3 is written as 0x300. The few bytes fit in the empty pipe, so the write
        // needs no reader, and closing this end lets the reader see the end of file after them.
        const bool written = write(ends[1], &status, sizeof(status)) == sizeof(status);
        close(ends[1]);
        *request.openerEnd = UniqueFd(ends[0]);
        if (!written) request.openerEnd->Reset();
    }
    return shellResult_;
}

DWORD FakeSystem::CreateProcess(const CreateProcessRequest& request, DWORD& pid)
{
    if (createProcessFails_) {
        // A failed attempt is recorded with id 0, and the caller's pid is left unset.
        createdProcesses.push_back({request, 0});
        return ERROR_FILE_NOT_FOUND;
    }
    pid = nextCreatedPid_++;
    createdProcesses.push_back({request, pid});
    const std::string& name = request.application.empty() ? request.commandLine : request.application;
    AddProcess(pid, name);
    return ERROR_SUCCESS;
}

std::string FakeSystem::SpecialFolder(int csidl)
{
    auto it = specialFolders_.find(csidl);
    return it == specialFolders_.end() ? std::string() : it->second;
}

std::vector<TopLevelWindow> FakeSystem::TopLevelWindows() { return windows_; }

bool FakeSystem::Deliver(FakeMessage message)
{
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](const TopLevelWindow& w) { return w.window == message.window; });
    if (it == windows_.end()) return false;
    // Copied out now, because a close message below may end the process and remove its windows,
    // which invalidates the iterator.
    message.pid = it->processId;
    messages.push_back(message);
    if (message.message == kCloseMessage) {
        // The process ends before the call returns, for posted and sent messages alike.
        FakeProcess* process = Process(message.pid);
        if (process != nullptr && process->closesOnWmClose) EndProcess(message.pid, 0);
    }
    return true;
}

bool FakeSystem::PostMessageTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Deliver({window, 0, message, wParam, lParam, false});
}

LRESULT FakeSystem::SendMessageTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    FakeMessage record{window, 0, message, wParam, lParam, true};
    if (!Deliver(record)) return 0;
    // Deliver worked on a copy, so only the stored record has the process id. After a close
    // message the process may already be gone when onSend runs.
    return onSend ? onSend(messages.back()) : 0;
}

}  // namespace quelvo::sys
