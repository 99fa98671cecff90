// Kernel functions by their Windows names, dispatched to the backend.

#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <unistd.h>

#include "platform/system/backend.h"
#include "platform/system/clock.h"
#include "platform/system/copy_text.h"
#include "platform/system/handle_table.h"
#include "platform/system/text_conversion.h"
#include "platform/system/muldiv.h"
#include "platform/system/winbase.h"

using namespace quelvo::sys;

namespace {

// This value is not in the handle table, so ProcessForHandle and CloseHandle test for it before
// they look anything up.
const HANDLE kCurrentProcessPseudoHandle = INVALID_HANDLE_VALUE;



// Turns an error code into the BOOL convention. On success the last error stays as it was, so
// callers that promise a cleared one set it themselves.
BOOL Result(DWORD error)
{
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// Takes exactly one class; a combination of class flags matches no case and is refused.
bool IsPriorityClass(DWORD value)
{
    switch (value) {
    case IDLE_PRIORITY_CLASS:
    case BELOW_NORMAL_PRIORITY_CLASS:
    case NORMAL_PRIORITY_CLASS:
    case ABOVE_NORMAL_PRIORITY_CLASS:
    case HIGH_PRIORITY_CLASS:
    case REALTIME_PRIORITY_CLASS:
        return true;
    default:
        return false;
    }
}

}  // namespace

namespace quelvo::sys {

// The shared pointer keeps the process state alive for the whole call, even if another thread
// closes the handle meanwhile. A handle of another kind, such as a mutex, fails the cast and
// counts as invalid.
std::shared_ptr<ProcessObject> ProcessForHandle(HANDLE handle, DWORD anyOfRights)
{
    if (handle == kCurrentProcessPseudoHandle) {
        std::unique_ptr<ProcessHandleState> state;
        // The state opened here is not entered in the table; it goes away when the caller drops
        // the pointer, so there is no handle to close.
        const DWORD error = Backend().OpenProcess(Backend().CurrentProcessId(), PROCESS_ALL_ACCESS, state);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return nullptr;
        }
        return std::make_shared<ProcessObject>(std::move(state));
    }
    auto process = LookupHandleAs<ProcessObject>(handle);
    if (!process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!process->State().Holds(anyOfRights)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return process;
}

}  // namespace quelvo::sys

// The caller must fill in dwOSVersionInfoSize first. A larger structure is accepted, but just the
// fields of the basic one are written. The version is a fixed 10.0.19041, whatever system runs
// underneath.
BOOL GetVersionExA(LPOSVERSIONINFOA info)
{
    if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 19041;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = '\0';
    return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO info)
{
    if (info == nullptr) return;
    *info = SYSTEM_INFO{};
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#endif
    const long page = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it fails; 4096 stands in then.
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->dwAllocationGranularity = 65536;
    // One page up, which leaves the page at address zero out of the range.
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(info->dwPageSize));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(0x7FFFFFFEFFFFull));
    const DWORD processors = Backend().ProcessorCount();
    info->dwNumberOfProcessors = processors;
    // One bit for each processor: 4 give 1 << 4 less 1, or 15. Shifting by the full width of the
    // type is undefined, so from 64 processors on, with a 64-bit mask, all bits are set directly.
    info->dwActiveProcessorMask =
        processors >= sizeof(DWORD_PTR) * 8 ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << processors) - 1);
}

// Gives up the table's share of the object. A thread handle from CreateProcessA still holds the
// process object after the process handle is closed.
BOOL CloseHandle(HANDLE handle)
{
    if (handle == kCurrentProcessPseudoHandle) return TRUE;
    if (!RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Tries the handle as a mutex, then as a thread, then as a process. Just the last needs the
// SYNCHRONIZE right, and ProcessForHandle sets the error when none of them fits.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (auto mutex = LookupHandleAs<MutexObject>(handle)) {
        return mutex->Acquire(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    std::shared_ptr<ProcessObject> process;
    // The new pointer leads to the process but shares ownership of the thread object, which in
    // turn owns the process, so both live until the wait is over.
    if (auto thread = LookupHandleAs<ThreadObject>(handle))
        process = std::shared_ptr<ProcessObject>(thread, &thread->Process());
    else
        process = ProcessForHandle(handle, SYNCHRONIZE);
    if (!process) return WAIT_FAILED;
    bool ended = false;
    const DWORD error = process->State().Wait(milliseconds, ended);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return WAIT_FAILED;
    }
    // The wait itself succeeded; ended tells whether the process finished or the time ran out.
    return ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// The rights asked for go to the backend with the new state, and ProcessForHandle checks them at
// each later use of the handle. The inherit flag has no effect.
HANDLE OpenProcess(DWORD desiredAccess, BOOL /*inheritHandle*/, DWORD processId)
{
    if (processId == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::unique_ptr<ProcessHandleState> state;
    const DWORD error = Backend().OpenProcess(processId, desiredAccess, state);
    // Success without a state is treated as a failure too, because ProcessObject dereferences its
    // state unchecked.
    if (error != ERROR_SUCCESS || !state) {
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddHandle(std::make_shared<ProcessObject>(std::move(state)));
}

DWORD GetCurrentProcessId() { return Backend().CurrentProcessId(); }

HANDLE GetCurrentProcess() { return kCurrentProcessPseudoHandle; }

DWORD GetProcessId(HANDLE process)
{
    // All bits set means that any one right will do to learn the id.
    auto object = ProcessForHandle(process, ~DWORD{0});
    return object ? object->State().Pid() : 0;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    if (exitCode == nullptr) return Result(ERROR_INVALID_PARAMETER);
    auto object = ProcessForHandle(process, PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION);
    if (!object) return FALSE;
    return Result(object->State().ExitCode(*exitCode));
}

// A thread object stands for the main thread of its process, so the exit code is that of the
// process. No rights are checked on this path.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    if (exitCode == nullptr) return Result(ERROR_INVALID_PARAMETER);
    auto object = LookupHandleAs<ThreadObject>(thread);
    if (!object) return Result(ERROR_INVALID_HANDLE);
    return Result(object->Process().State().ExitCode(*exitCode));
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    auto object = ProcessForHandle(process, PROCESS_TERMINATE);
    if (!object) return FALSE;
    return Result(object->State().Terminate(exitCode));
}

// Asks for the same right as TerminateProcess, but goes through RequestClose and passes no exit
// code.
BOOL RequestProcessClose(HANDLE process)
{
    auto object = ProcessForHandle(process, PROCESS_TERMINATE);
    if (!object) return FALSE;
    return Result(object->State().RequestClose());
}

// Returns 0 on failure, which is not a priority class, so callers can tell it from an answer.
DWORD GetPriorityClass(HANDLE process)
{
    auto object = ProcessForHandle(process, PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION);
    if (!object) return 0;
    DWORD priorityClass = 0;
    const DWORD error = object->State().PriorityClass(priorityClass);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return priorityClass;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass)
{
    // Checked before the handle: a bad class gives ERROR_INVALID_PARAMETER even when the handle is
    // bad too.
    if (!IsPriorityClass(priorityClass)) return Result(ERROR_INVALID_PARAMETER);
    auto object = ProcessForHandle(process, PROCESS_SET_INFORMATION);
    if (!object) return FALSE;
    return Result(object->State().SetPriorityClass(priorityClass));
}

// Uses the application, command line and directory; the security attributes, inherit flag,
// creation flags, environment and startup information have no effect. Either the application or
// the command line may be missing, but not both.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD, LPVOID, LPCSTR currentDirectory, LPSTARTUPINFOA, LPPROCESS_INFORMATION processInformation)
{
    CreateProcessRequest request;
    // A std::string must not be built from null, so null becomes an empty string here and below.
    request.application = applicationName != nullptr ? applicationName : "";
    request.commandLine = commandLine != nullptr ? commandLine : "";
    request.directory = currentDirectory != nullptr ? currentDirectory : "";
    if (request.application.empty() && request.commandLine.empty()) return Result(ERROR_INVALID_PARAMETER);
    DWORD pid = 0;
    const DWORD error = Backend().CreateProcess(request, pid);
    if (error != ERROR_SUCCESS) return Result(error);
    // A caller that passes null gets no handles, and so has none to close.
    if (processInformation != nullptr) {
        *processInformation = PROCESS_INFORMATION{};
        processInformation->dwProcessId = pid;
        // The main thread goes by the id of its process, as on Linux.
        processInformation->dwThreadId = pid;
        HANDLE handle = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
        // Full access may be refused where less is granted, so a second try asks for what
        // querying, ending and waiting need. SetPriorityClass is then refused on this handle. If
        // this try fails as well, both handles stay null and the call still succeeds, for the
        // process has been created.
        if (handle == nullptr) {
            handle = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
        }
        processInformation->hProcess = handle;
        // The thread object shares the process object instead of opening it again. The caller
        // closes the two handles separately, in either order.
        if (auto process = LookupHandleAs<ProcessObject>(handle))
            processInformation->hThread = AddHandle(std::make_shared<ThreadObject>(std::move(process)));
    }
    // A refused first OpenProcess leaves its error behind, so it is cleared here.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// A null or empty name makes an unnamed mutex, which needs nothing from the backend.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    std::unique_ptr<NamedMutexState> named;
    bool alreadyExists = false;
    if (name != nullptr && name[0] != '\0') {
        const DWORD error = Backend().CreateNamedMutex(name, named, alreadyExists);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return nullptr;
        }
    }
    auto mutex = std::make_shared<MutexObject>(std::move(named));
    // The new mutex is not yet known to any other thread, so a timeout of 0 is enough to take it.
    // When the name already existed, the caller does not become its owner, even if it asked to.
    if (initialOwner && !alreadyExists) mutex->Acquire(0);
    HANDLE handle = AddHandle(std::move(mutex));
    // An existing name still yields a valid handle, and the last error alone tells the caller so.
    // It is therefore written in both cases, and after the other steps, which might change it.
    SetLastError(alreadyExists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE handle)
{
    auto mutex = LookupHandleAs<MutexObject>(handle);
    if (!mutex) return Result(ERROR_INVALID_HANDLE);
    // Release refuses both a mutex that is free and one held by another thread; both give
    // ERROR_NOT_OWNER.
    return mutex->Release() ? TRUE : Result(ERROR_NOT_OWNER);
}

// Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the right span
// across one wrap: from 4294967290 to 4 is 10 ms.
DWORD GetTickCount() { return static_cast<DWORD>(CurrentClock().NowMs()); }
ULONGLONG GetTickCount64() { return CurrentClock().NowMs(); }

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size)
{
    // Every module of this layer lives in the program's own file.
    const std::string path = Backend().SelfExecutablePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const DWORD copied = CopyTextOut(path, fileName, size);
    // A cut path returns size itself, as Windows does, so a caller seeing that value with
    // ERROR_INSUFFICIENT_BUFFER tries again with a larger buffer.
    if (copied < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    SetLastError(ERROR_SUCCESS);
    return copied;
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    if (path == nullptr || path[0] == '\0') return Result(ERROR_INVALID_PARAMETER);
    return Result(Backend().SetCurrentDirectory(path));
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    const std::string path = Backend().CurrentDirectory();
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Too small a buffer is not an error: the result is the size needed, with the terminator. For
    // a path of 5 characters a size of 5 returns 6 and writes nothing, while a size of 6 is
    // enough.
    if (buffer == nullptr || size <= path.size()) return static_cast<DWORD>(path.size() + 1);
    return CopyTextOut(path, buffer, size);
}

DWORD GetFileAttributesA(LPCSTR fileName)
{
    if (fileName == nullptr || fileName[0] == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD error = ERROR_SUCCESS;
    // The backend reports its reason through error, which is passed on just when the attributes
    // are invalid.
    const DWORD attributes = Backend().FileAttributes(fileName, error);
    if (attributes == INVALID_FILE_ATTRIBUTES) SetLastError(error);
    return attributes;
}

// The code page and flags are ignored. Sizes count 16-bit units, so a character outside the basic
// plane takes two. A wideSize of 0 asks for the size needed and writes nothing.
int MultiByteToWideChar(UINT, DWORD, LPCSTR text, int length, WCHAR* wide, int wideSize)
{
    if (text == nullptr || length < -1 || wideSize < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A length of -1 takes in the terminator, so "ab" counts 3 bytes and the result ends in a
    // null. With an explicit length no terminator is added.
    const std::size_t byteCount = length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
    const std::u16string converted = WidenText(std::string_view(text, byteCount));
    // An empty result is an error, since 0 is the failure value; a length of 0 ends here as well.
    if (converted.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (wideSize == 0) return static_cast<int>(converted.size());
    if (wide == nullptr || static_cast<std::size_t>(wideSize) < converted.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, converted.data(), converted.size() * sizeof(WCHAR));
    return static_cast<int>(converted.size());
}

// The reverse of MultiByteToWideChar, with the same rules for -1, for a size of 0 and for a short
// buffer, but with sizes in bytes. The default character is ignored and its use is reported as
// FALSE.
int WideCharToMultiByte(UINT, DWORD, const WCHAR* wide, int length, LPSTR text, int size, LPCSTR, BOOL* usedDefault)
{
    if (wide == nullptr || length < -1 || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::size_t count = 0;
    if (length == -1) {
        while (wide[count] != 0) ++count;
        // Counts the terminator, so that it is converted along with the text.
        ++count;
    } else {
        count = static_cast<std::size_t>(length);
    }
    const std::string converted = NarrowText(std::u16string_view(wide, count));
    if (usedDefault != nullptr) *usedDefault = FALSE;
    if (converted.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (size == 0) return static_cast<int>(converted.size());
    if (text == nullptr || static_cast<std::size_t>(size) < converted.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(text, converted.data(), converted.size());
    return static_cast<int>(converted.size());
}

// Multiplies in 64 bits, so the product cannot overflow before the division, and rounds to the
// nearest whole number with halves away from zero. Failure gives -1, which can also be a true
// result.
int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0) return -1;
    // Both fit in 64 bits with their signs dropped: |product| <= 2^62.
    long long product = static_cast<long long>(number) * numerator;
    long long divisor = denominator;
    // The sign moves to the product, so that the rounding below meets a positive divisor. Negating
    // the smallest int is fine in 64 bits.
    if (divisor < 0) {
        divisor = -divisor;
        product = -product;
    }
    // Adding half the divisor rounds the magnitude: 5 / 2 becomes (5 + 1) / 2 = 3, and 10 / 3
    // becomes (10 + 1) / 3 = 3. With the sign put back afterwards, -5 / 2 gives -3.
    const long long magnitude = ((product < 0 ? -product : product) + divisor / 2) / divisor;
    const long long result = product < 0 ? -magnitude : magnitude;
    // 2147483647 * 2 / 1 is 4294967294, too large for an int, and gives -1.
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(result);
}
