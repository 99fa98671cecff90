/*
 * Lists processes and windows and reads process names, in one of two ways fixed by the
 * constructor: through PSAPI functions found at run time on the NT platform, through toolhelp
 * snapshots elsewhere. In the first case LoadLibraries has to succeed before EnumerateProcesses or
 * GetProcessName can. The enumerations pass what they find to OnModule or OnWindow_wPid, and a
 * return of 0 stops the walk. CPSAPIT_ProcessWatcher answers those calls either by filling a
 * ProcessWatcher or by searching for one process or window, with its fields saying which.
 */
#include "engine/CPSAPIT.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/ProcessWatcher.h"
#include "engine/ScopedHandle.h"
#include "platform/system/paths.h"
#include "platform/system/psapi.h"
#include "platform/system/toolhelp.h"
#include "platform/system/winbase.h"
#include "platform/system/window_directory.h"

namespace {

constexpr UINT kWmClose = 0x0010;
constexpr DWORD kScanAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
// Paths are not limited to the 260 bytes of the older systems.
constexpr DWORD kFirstPathSize = MAX_PATH;
constexpr DWORD kLongestPath = 65536;

using EnumProcessesFn = BOOL (*)(DWORD*, DWORD, DWORD*);
using EnumProcessModulesFn = BOOL (*)(HANDLE, HMODULE*, DWORD, DWORD*);
using ModuleTextFn = DWORD (*)(HANDLE, HMODULE, LPSTR, DWORD);
using SnapshotFn = HANDLE (*)(DWORD, DWORD);
using ProcessWalkFn = BOOL (*)(HANDLE, LPPROCESSENTRY32);
// As many modules as the list of 4096 bytes the functions were made for.
using ModuleList = std::array<HMODULE, 1024>;

// The cast is unchecked: Fn must match the real signature of the named function. Null comes back
// when the module lacks it.
template <typename Fn>
Fn Bind(HMODULE module, const char* name)
{
    return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

struct ProcessStatusFunctions {
    EnumProcessesFn enumProcesses = nullptr;
    EnumProcessModulesFn enumModules = nullptr;
    ModuleTextFn fileName = nullptr;
    ModuleTextFn baseName = nullptr;

    // All five functions, the VDM one only required.
    bool Bind(HMODULE psapi, HMODULE vdmdbg)
    {
        const bool vdm = GetProcAddress(vdmdbg, "VDMEnumTaskWOWEx") != nullptr;
        enumProcesses = ::Bind<EnumProcessesFn>(psapi, "EnumProcesses");
        fileName = ::Bind<ModuleTextFn>(psapi, "GetModuleFileNameExA");
        baseName = ::Bind<ModuleTextFn>(psapi, "GetModuleBaseNameA");
        enumModules = ::Bind<EnumProcessModulesFn>(psapi, "EnumProcessModules");
        return vdm && enumProcesses && fileName && baseName && enumModules;
    }

    // Every process id, the buffer grown until the list fits.
    bool ProcessIds(std::vector<DWORD>& ids) const
    {
        ids.assign(1024, 0);
        for (;;) {
            DWORD bytes = 0;
            const DWORD size = static_cast<DWORD>(ids.size() * sizeof(DWORD));
            if (!enumProcesses(ids.data(), size, &bytes))
                return false;
            // A list that fills the buffer exactly may have been cut, so only a shorter one is
            // taken as complete: 1024 ids are 4096 bytes, and 4096 reported means another try with
            // room for 2048. Growth ends at 4194304 ids, where the list is taken as it is.
            if (bytes < size || ids.size() >= (1u << 22)) {
                ids.resize(std::min<std::size_t>(bytes / sizeof(DWORD), ids.size()));
                return true;
            }
            ids.assign(ids.size() * 2, 0);
        }
    }

    // The modules of a process, at most the list's size; 0 when none can
    // be read.
    std::size_t Modules(HANDLE process, ModuleList& modules) const
    {
        DWORD needed = 0;
        if (!enumModules(process, modules.data(), static_cast<DWORD>(sizeof(modules)), &needed))
            return 0;
        // The function reports the room all modules would need, which can exceed the list; with
        // 1500 modules only the 1024 filled in may be counted.
        return std::min<std::size_t>(needed / sizeof(HMODULE), modules.size());
    }

    // A module text, the buffer grown until the text fits. The first try
    // is on the stack: a name is read for every process that starts.
    static std::string Text(ModuleTextFn fn, HANDLE process, HMODULE module)
    {
        char first[kFirstPathSize];
        const DWORD length = fn(process, module, first, kFirstPathSize);
        if (length == 0)
            return {};
        // In 260 bytes a length of 259 or more may be a cut text, while up to 258 there was room
        // to spare and the text is whole.
        if (length < kFirstPathSize - 1)
            return std::string(first, length);
        std::vector<char> buffer(kFirstPathSize * 2, '\0');
        for (;;) {
            const DWORD size = static_cast<DWORD>(buffer.size());
            const DWORD grown = fn(process, module, buffer.data(), size);
            if (grown == 0)
                return {};
            // Sizes go 520, 1040 and so on to 66560, the first one past kLongestPath, where the
            // text is accepted even if cut. The smaller of the two lengths keeps the copy inside
            // the buffer.
            if (grown < size - 1 || size >= kLongestPath)
                return std::string(buffer.data(), std::min<DWORD>(grown, size - 1));
            buffer.assign(buffer.size() * 2, '\0');
        }
    }
};

struct ToolhelpFunctions {
    SnapshotFn snapshot = nullptr;
    ProcessWalkFn first = nullptr;
    ProcessWalkFn next = nullptr;

    bool Bind()
    {
        const HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
        snapshot = ::Bind<SnapshotFn>(kernel, "CreateToolhelp32Snapshot");
        first = ::Bind<ProcessWalkFn>(kernel, "Process32First");
        next = ::Bind<ProcessWalkFn>(kernel, "Process32Next");
        return snapshot && first && next;
    }

    // Calls visit(entry) until it returns false or the snapshot ends.
    template <typename Visit>
    bool Walk(Visit&& visit) const
    {
        const HANDLE snap = snapshot(TH32CS_SNAPPROCESS, 0);
        if (snap == INVALID_HANDLE_VALUE || snap == nullptr)
            return false;
        PROCESSENTRY32 entry;
        entry.dwSize = sizeof(entry);
        for (BOOL more = first(snap, &entry); more; more = next(snap, &entry)) {
            entry.szExeFile[sizeof(entry.szExeFile) - 1] = '\0';
            if (!visit(entry))
                break;
        }
        // Reached also when visit stops the walk, which still counts as success; false means that
        // no snapshot could be made.
        CloseHandle(snap);
        return true;
    }
};

} // namespace

struct CPSAPIT::StatusFunctions : ProcessStatusFunctions {};

CPSAPIT::CPSAPIT()
{
    OSVERSIONINFOA info;
    info.dwOSVersionInfoSize = sizeof(info);
    processStatusMode_ = GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// status_ keeps addresses inside PSAPI, so the libraries stay loaded until the object goes.
CPSAPIT::~CPSAPIT()
{
    if (vdmdbg_ != nullptr)
        FreeLibrary(vdmdbg_);
    if (psapi_ != nullptr)
        FreeLibrary(psapi_);
}

bool CPSAPIT::LoadLibraries()
{
    if (!processStatusMode_)
        return true;
    if (psapi_ == nullptr)
        psapi_ = LoadLibraryA("PSAPI.DLL");
    if (vdmdbg_ == nullptr)
        vdmdbg_ = LoadLibraryA("VDMDBG.DLL");
    return psapi_ != nullptr && vdmdbg_ != nullptr;
}

int CPSAPIT::OnModule(const std::string&, DWORD)
{
    return 1;
}

int CPSAPIT::OnWindow_wPid(HWND, LPARAM, DWORD)
{
    return 1;
}

bool CPSAPIT::EnumerateProcesses()
{
    return processStatusMode_ ? EnumerateProcessStatus() : EnumerateToolhelp();
}

bool CPSAPIT::EnumerateToolhelp()
{
    ToolhelpFunctions th;
    if (!th.Bind())
        return false;
    return th.Walk([this](const PROCESSENTRY32& e) { return OnModule(e.szExeFile, e.th32ProcessID) != 0; });
}

bool CPSAPIT::EnumerateProcessStatus()
{
    if (psapi_ == nullptr || vdmdbg_ == nullptr)
        return false;
    ProcessStatusFunctions ps;
    if (!ps.Bind(psapi_, vdmdbg_))
        return false;
    std::vector<DWORD> ids;
    if (!ps.ProcessIds(ids))
        return false;
    ModuleList modules;
    for (const DWORD id : ids) {
        const ScopedProcessHandle process(OpenProcess(kScanAccess, FALSE, id));
        if (!process)
            continue;
        if (ps.Modules(process.get(), modules) == 0)
            continue;
        // The first module listed is the executable itself, so its path stands for the process.
        const std::string path = ProcessStatusFunctions::Text(ps.fileName, process.get(), modules.front());
        if (path.empty())
            continue;
        if (OnModule(path, id) == 0)
            break;
    }
    return true;
}

bool CPSAPIT::EnumerateWindows()
{
    for (const auto& w : quelvo::sys::Windows().TopLevelWindows())
        if (OnWindow_wPid(w.window, 0, w.processId) == 0)
            break;
    return true;
}

// WM_CLOSE only asks: the windows handle it later, and the process may still run when this
// returns.
bool CPSAPIT::CloseWindowsOfPid(DWORD processId)
{
    // A post fails only for a window that went away meanwhile: the walk goes
    // on and still counts as done.
    auto& windows = quelvo::sys::Windows();
    for (const auto& w : windows.TopLevelWindows())
        if (w.processId == processId)
            windows.PostMessageTo(w.window, kWmClose, 0, 0);
    return true;
}

bool CPSAPIT::NameFromToolhelp(DWORD processId, std::string& name)
{
    ToolhelpFunctions th;
    if (!th.Bind())
        return false;
    bool found = false;
    th.Walk([&](const PROCESSENTRY32& e) {
        if (e.th32ProcessID != processId)
            return true;
        name = e.szExeFile;
        found = true;
        return false;
    });
    return found;
}

// On false, "failed0" means the libraries are not loaded, "failed1" that a function is missing and
// "failed2" that no process list could be had; an empty name means the id is not listed or cannot
// be opened. True can come with an empty name when no module gave a text. The toolhelp way sets
// the name only when it finds the id.
bool CPSAPIT::GetProcessName(DWORD processId, std::string& name)
{
    if (!processStatusMode_)
        return NameFromToolhelp(processId, name);
    if (psapi_ == nullptr || vdmdbg_ == nullptr) {
        name = "failed0";
        return false;
    }
    // Bound once and kept: the functions do not move while the libraries
    // stay loaded, and a name is read for every process that starts.
    if (!status_) {
        auto bound = std::make_unique<StatusFunctions>();
        if (!bound->Bind(psapi_, vdmdbg_)) {
            name = "failed1";
            return false;
        }
        // Kept only after every function was found, so a failed bind is tried again on the next
        // call.
        status_ = std::move(bound);
    }
    const ProcessStatusFunctions& ps = *status_;
    if (!batchOpen_ || !batchValid_) {
        // The batch's own lister is asked first; without one, or when it fails, the system is.
        const bool given = batchOpen_ && batchLister_ && batchLister_(listed_);
        if (!given && !ps.ProcessIds(listed_)) {
            name = "failed2";
            return false;
        }
        std::sort(listed_.begin(), listed_.end());
        // Inside a batch the sorted list serves the later calls until EndNameBatch, so a process
        // started after it was taken is not found. Outside one this stays false and the next call
        // lists anew.
        batchValid_ = batchOpen_;
    }
    name.clear();
    if (!std::binary_search(listed_.begin(), listed_.end(), processId))
        return false;
    // Every right is asked for; the platform grants what may be had, which
    // always includes reading the name.
    ScopedProcessHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId));
    if (!process)
        return false;
    ModuleList modules;
    const std::size_t count = ps.Modules(process.get(), modules);
    // The first module with a text wins, its base name before its full path.
    for (std::size_t i = 0; i < count; ++i) {
        const HMODULE module = modules[i];
        name = ProcessStatusFunctions::Text(ps.baseName, process.get(), module);
        if (name.empty())
            name = ProcessStatusFunctions::Text(ps.fileName, process.get(), module);
        if (!name.empty())
            break;
    }
    return true;
}

void CPSAPIT::BeginNameBatch(ProcessLister lister)
{
    batchOpen_ = true;
    batchValid_ = false;
    batchLister_ = std::move(lister);
}

void CPSAPIT::EndNameBatch()
{
    batchOpen_ = false;
    batchValid_ = false;
    batchLister_ = nullptr;
}

std::string CPSAPIT_ProcessWatcher::BaseName(const std::string& path)
{
    const auto separator = path.rfind(quelvo::sys::kPathSeparator);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

int CPSAPIT_ProcessWatcher::OnModule(const std::string& path, DWORD processId)
{
    const std::string base = BaseName(path);
    if (owner_ != nullptr) {
        // Id 0 is no process; a known id is not added twice.
        if (processId != 0 && owner_->FindProcess(processId) == nullptr)
            owner_->AddProcess(processId, base);
        return 1;
    }
    // The match is exact, case included; 0 ends the walk at the first process of that name.
    if (base == wantedName_) {
        processId_ = processId;
        return 0;
    }
    return 1;
}

int CPSAPIT_ProcessWatcher::OnWindow_wPid(HWND window, LPARAM, DWORD processId)
{
    if (processId != processId_)
        return 1;
    foundWindow_ = window;
    return 0;
}

bool CPSAPIT_ProcessWatcher::EnumerateInto(ProcessWatcher& watcher)
{
    owner_ = &watcher;
    const bool ok = EnumerateProcesses();
    // Has to be cleared: with an owner set, OnModule adds processes and never looks for
    // wantedName_, so a later FindPidByName would find nothing.
    owner_ = nullptr;
    return ok;
}

// processId_ is the question here and the answer in FindPidByName, so both set all three fields
// before they walk. Null means that no top-level window of the process was found.
HWND CPSAPIT_ProcessWatcher::FindWindowOfPid(DWORD processId)
{
    wantedName_.clear();
    processId_ = processId;
    foundWindow_ = nullptr;
    EnumerateWindows();
    return foundWindow_;
}

// 0 stands for not found, which a failed enumeration gives as well.
DWORD CPSAPIT_ProcessWatcher::FindPidByName(const std::string& name)
{
    wantedName_ = name;
    processId_ = 0;
    foundWindow_ = nullptr;
    EnumerateProcesses();
    return processId_;
}
