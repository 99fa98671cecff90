// The Windows-named functions over the scripted fake system, and the
// layer's pure helpers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/command_line.h"
#include "platform/system/fake_system.h"
#include "platform/system/muldiv.h"
#include "platform/system/perf_block.h"
#include "platform/system/priority_map.h"
#include "platform/system/registry_store.h"
#include "platform/system/text_conversion.h"
#include "platform/system/winsys.h"
#include "tests/platform/system/perf_walker.h"

namespace quelvo::sys {
namespace {

// Exercises the Windows-named functions for processes, windows, libraries, time, mutexes, files,
// performance data and the registry, checking return values, error codes and recorded side
// effects. The fixture tests share one pattern: script the fake system, call the functions as a
// program would, then read back what the fake recorded. The last error is shared state that later
// calls can overwrite, so a test reads it straight after the call it belongs to. The plain tests
// at the end, and the calendar test, need no fake system and run tables of inputs through pure
// helpers, picking values on both sides of each limit.
constexpr UINT kWmClose = 0x0010;

// GoogleTest builds a new fixture object for each test, so no process, file or registry value
// carries over from one to the next. The member order matters: scope takes a reference to fake, so
// fake must be declared first, which also makes it outlive scope on destruction.
class FakeSystemTest : public ::testing::Test {
protected:
    FakeSystem fake;
    FakeSystemScope scope{fake};
};

// Keeps a failed open and a failed name lookup apart by returning different marker texts. Nothing
// is called after a failed open, so the caller can still read the last error of OpenProcess. After
// "<failed>" that no longer holds, because CloseHandle has run in between.
std::string BaseNameOf(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process == nullptr) return "<unopened>";
    char name[MAX_PATH] = {};
    // A null module asks for the name of the process's own executable.
    const DWORD length = GetModuleBaseNameA(process, nullptr, name, sizeof(name));
    CloseHandle(process);
    return length == 0 ? "<failed>" : name;
}

TEST_F(FakeSystemTest, ProcessListNamesAndToolhelpAgree)
{
    fake.AddProcess(8, "/usr/bin/explorer.exe");
    fake.AddProcess(300, "/opt/tools/a very long program name.exe").pathReadable = false;

    DWORD pids[4] = {};
    DWORD bytes = 0;
    ASSERT_TRUE(EnumProcesses(pids, sizeof(pids), &bytes));
    // The count is in bytes, not ids: two ids of four bytes each give 8.
    ASSERT_EQ(bytes, 2 * sizeof(DWORD));
    EXPECT_EQ(pids[0], 8u);
    EXPECT_EQ(pids[1], 300u);
    // A buffer that holds one id: filled, and the caller sees it is full.
    ASSERT_TRUE(EnumProcesses(pids, sizeof(DWORD), &bytes));
    // A count equal to the buffer size is the sole hint that ids may have been left out, since the
    // call still succeeds. A caller has to retry with a larger buffer when it sees this.
    EXPECT_EQ(bytes, sizeof(DWORD));

    EXPECT_EQ(BaseNameOf(8), "explorer.exe");
    // An unreadable path falls back to the short name (cut to 15 bytes).
    EXPECT_EQ(BaseNameOf(300), "a very long pro");
    EXPECT_EQ(BaseNameOf(999), "<unopened>");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry;
    // The caller states the structure size before the first call. One byte too few must be
    // refused, so the size is corrected below before the walk begins.
    entry.dwSize = sizeof(entry) - 1;
    EXPECT_FALSE(Process32First(snapshot, &entry));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    entry.dwSize = sizeof(entry);
    std::vector<std::pair<DWORD, std::string>> seen;
    for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry)) {
        seen.emplace_back(entry.th32ProcessID, entry.szExeFile);
    }
    // Process32Next returns false both at the end of the list and on failure, so this error code
    // is what proves that the loop saw the whole snapshot.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    // The snapshot gives process 300 its full name although its path is unreadable, while
    // BaseNameOf gave the 15-byte form. Code that matches processes by name across the two
    // interfaces has to allow for this.
    EXPECT_EQ(seen, (std::vector<std::pair<DWORD, std::string>>{{8, "explorer.exe"},
                                                                  {300, "a very long program name.exe"}}));
    EXPECT_TRUE(CloseHandle(snapshot));
    // Closing releases the handle value itself, so a second close is an error and not a harmless
    // repeat.
    EXPECT_FALSE(CloseHandle(snapshot));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FakeSystemTest, ModuleBuffersAreCutAndTerminated)
{
    fake.AddProcess(12, "/usr/bin/explorer.exe");
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 12);
    ASSERT_NE(process, nullptr);
    HMODULE modules[2] = {};
    DWORD needed = 0;
    ASSERT_TRUE(EnumProcessModules(process, modules, sizeof(modules), &needed));
    EXPECT_EQ(needed, sizeof(HMODULE));
    // Filled with 'x' and no terminator, so the string comparison below can pass only if the call
    // writes the terminator itself.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    // Five bytes hold four characters and the terminator. The result counts the characters alone,
    // so a cut name returns 4 here, not 5.
    EXPECT_EQ(GetModuleFileNameExA(process, modules[0], small, sizeof(small)), 4u);
    EXPECT_STREQ(small, "/usr");
    // With a size of zero there is no room even for a terminator, so the call reports 0
    // characters.
    EXPECT_EQ(GetModuleBaseNameA(process, modules[0], small, 0), 0u);
    // A module value that EnumProcessModules did not hand out for this process. It must be refused
    // as an invalid handle rather than treated as the main module.
    HMODULE foreign = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x1234));
    EXPECT_EQ(GetModuleFileNameExA(process, foreign, small, sizeof(small)), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    CloseHandle(process);
}

TEST_F(FakeSystemTest, AccessRightsAreCheckedPerCall)
{
    FakeProcess& hog = fake.AddProcess(40, "/usr/bin/hog");
    // Makes the fake refuse this one right for process 40. Opening with exactly that right fails
    // at once, while the handles opened further down show what happens when it is left out or
    // asked for among all the others.
    hog.deniedAccess = PROCESS_SET_INFORMATION;
    EXPECT_EQ(OpenProcess(PROCESS_SET_INFORMATION, TRUE, 40), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    HANDLE query = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 40);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(GetPriorityClass(query), NORMAL_PRIORITY_CLASS);
    // The handle was opened for queries alone, so the calls that change or end the process fail
    // although the process exists. The rights are fixed when the handle is opened and are checked
    // again at each use.
    EXPECT_FALSE(SetPriorityClass(query, IDLE_PRIORITY_CLASS));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(TerminateProcess(query, 1));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Waiting needs the SYNCHRONIZE right, which this handle lacks. The result is therefore
    // WAIT_FAILED, not the WAIT_TIMEOUT a running process would give.
    EXPECT_EQ(WaitForSingleObject(query, 0), WAIT_FAILED);
    CloseHandle(query);

    // Asking for every right gets the rest; the refused right fails at use.
    HANDLE everything = OpenProcess(PROCESS_ALL_ACCESS, FALSE, 40);
    ASSERT_NE(everything, nullptr);
    EXPECT_FALSE(SetPriorityClass(everything, IDLE_PRIORITY_CLASS));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A timeout, unlike the failure above, shows two things: the handle did receive the right to
    // wait, and the process is still running.
    EXPECT_EQ(WaitForSingleObject(everything, 0), WAIT_TIMEOUT);
    CloseHandle(everything);
    // Refused changes must leave no trace in the record, or tests that count priority changes
    // would count attempts as well.
    EXPECT_TRUE(fake.priorityChanges.empty());
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FakeSystemTest, PriorityClassesAreValidatedAndRecorded)
{
    fake.AddProcess(50, "/usr/bin/hog");
    HANDLE process = OpenProcess(PROCESS_SET_INFORMATION | PROCESS_QUERY_INFORMATION, TRUE, 50);
    ASSERT_NE(process, nullptr);
    // The value is not one of the priority classes, so it is turned down as a bad parameter even
    // though the handle has the right to set one.
    EXPECT_FALSE(SetPriorityClass(process, 0x1234));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(SetPriorityClass(process, BELOW_NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(GetPriorityClass(process), BELOW_NORMAL_PRIORITY_CLASS);
    // One entry after two calls: the invalid class was not recorded, the accepted one was.
    ASSERT_EQ(fake.priorityChanges.size(), 1u);
    EXPECT_EQ(fake.priorityChanges[0].pid, 50u);
    EXPECT_EQ(fake.priorityChanges[0].priorityClass, BELOW_NORMAL_PRIORITY_CLASS);

    // Scripts a failure at the moment of the change. The handle holds the needed right and the
    // class is valid, so this reaches the error path that the access checks cannot.
    fake.Process(50)->setPriorityFails = true;
    EXPECT_FALSE(SetPriorityClass(process, HIGH_PRIORITY_CLASS));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(process);
}

// A handle stays bound to the process it was opened on, not to the process number. This matters to
// code that keeps handles while numbers are being reused: it must never slow down or end a
// stranger that received the same id.
TEST_F(FakeSystemTest, OldHandleNeverReachesAReusedId)
{
    fake.AddProcess(60, "/usr/bin/first");
    HANDLE old = OpenProcess(PROCESS_ALL_ACCESS, FALSE, 60);
    ASSERT_NE(old, nullptr);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(old, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    // The first process ends with code 7 while its handle is still open, and the id is given out
    // again at once. From here on, old and id 60 refer to different processes.
    fake.EndProcess(60, 7);
    fake.AddProcess(60, "/usr/bin/second");
    EXPECT_FALSE(SetPriorityClass(old, IDLE_PRIORITY_CLASS));
    EXPECT_FALSE(TerminateProcess(old, 1));
    // The wait succeeds because the first process has ended, and the exit code read next is its 7.
    // Had the handle followed the id, the wait would time out and the code would be STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(old, &code));
    EXPECT_EQ(code, 7u);
    // These three checks look at the second process: still running, priority never changed, never
    // terminated. The calls made through the old handle had no effect on it.
    EXPECT_TRUE(fake.Process(60)->alive);
    EXPECT_TRUE(fake.priorityChanges.empty());
    EXPECT_TRUE(fake.terminations.empty());
    CloseHandle(old);
}

TEST_F(FakeSystemTest, WindowsAndMessagesPerProcess)
{
    fake.AddProcess(70, "/opt/QuelvoTray.exe");
    FakeProcess& stubborn = fake.AddProcess(71, "/opt/stubborn");
    // By default a fake process ends when WM_CLOSE is posted to its window, as process 70 shows
    // below. This switch makes process 71 ignore the message.
    stubborn.closesOnWmClose = false;
    const HWND trayWindow = fake.AddWindow(70);
    const HWND first = fake.AddWindow(71);
    const HWND second = fake.AddWindow(71);

    EXPECT_EQ(WindowsOfProcess(71), (std::vector<HWND>{first, second}));
    EXPECT_TRUE(WindowsOfProcess(72).empty());
    EXPECT_EQ(ProcessOfWindow(trayWindow), 70u);

    // A sent message returns an answer, and this hook supplies it: 777 goes in as wParam and 778
    // comes back. Posted messages give no such answer, just whether they were delivered.
    fake.onSend = [](const FakeMessage& m) { return static_cast<LRESULT>(m.wParam + 1); };
    EXPECT_EQ(Windows().SendMessageTo(trayWindow, 0x0111, 777, 1), 778);
    EXPECT_TRUE(Windows().PostMessageTo(first, kWmClose, 0, 0));
    EXPECT_TRUE(fake.Process(71) != nullptr);  // ignores WM_CLOSE
    EXPECT_TRUE(Windows().PostMessageTo(trayWindow, kWmClose, 0, 0));
    // The lookup yields null once the process has ended, so a test must not use its result without
    // a check after something may have closed the process.
    EXPECT_EQ(fake.Process(70), nullptr);
    EXPECT_FALSE(Windows().PostMessageTo(trayWindow, kWmClose, 0, 0));  // gone with its process

    // Four deliveries were tried and three are recorded: one sent and two posted. The last post
    // went to a window that no longer existed and left no entry.
    ASSERT_EQ(fake.messages.size(), 3u);
    EXPECT_TRUE(fake.messages[0].sent);
    EXPECT_EQ(fake.messages[0].pid, 70u);
    EXPECT_EQ(fake.messages[1].window, first);
    EXPECT_FALSE(fake.messages[1].sent);
}

TEST_F(FakeSystemTest, TerminateEndsTheProcessWithItsCode)
{
    fake.AddProcess(80, "/usr/bin/victim");
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, 80);
    ASSERT_NE(process, nullptr);
    // A wait on a running process gives up after its limit, here 3 milliseconds. The same call
    // after termination returns WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(process, 3), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(process, 0));
    EXPECT_EQ(WaitForSingleObject(process, 3), WAIT_OBJECT_0);
    // Starts at STILL_ACTIVE so that the expected 0 has to come from the call. With a start value
    // of 0 the check would pass even if nothing were written.
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(fake.terminations.size(), 1u);
    EXPECT_EQ(fake.terminations[0].pid, 80u);
    CloseHandle(process);
}

TEST_F(FakeSystemTest, LibrariesResolveByNameAndCanGoMissing)
{
    HMODULE psapi = LoadLibraryA("psapi.dll");
    ASSERT_NE(psapi, nullptr);
    // The library name is matched without regard to case, and the ".dll" ending may be left out.
    // Both spellings yield the same handle.
    EXPECT_EQ(LoadLibraryA("PSAPI"), psapi);
    EXPECT_EQ(GetProcAddress(psapi, "EnumProcesses"), reinterpret_cast<FARPROC>(&EnumProcesses));
    // Function names are matched by exact case, unlike library names, so the lower-case spelling
    // is not found.
    EXPECT_EQ(GetProcAddress(psapi, "enumprocesses"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "Process32Next"), reinterpret_cast<FARPROC>(&Process32Next));
    EXPECT_NE(LoadLibraryA("VDMDBG.DLL"), nullptr);
    EXPECT_EQ(LoadLibraryA("NOSUCH.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    // Takes away a library that loaded a moment ago, so code with a fallback for a missing library
    // can be tested. The name is matched without regard to case here too.
    fake.SetLibraryMissing("vdmdbg.dll");
    EXPECT_EQ(LoadLibraryA("VDMDBG.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    // psapi was loaded twice above, once under each spelling, so two releases are due even though
    // both loads returned the same handle.
    EXPECT_TRUE(FreeLibrary(psapi));
    EXPECT_TRUE(FreeLibrary(psapi));
    // An address that belongs to no loaded library must be refused rather than counted as a
    // release.
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&fake)));
}

TEST_F(FakeSystemTest, VersionAndProcessors)
{
    OSVERSIONINFOA info;
    EXPECT_FALSE(GetVersionExA(&info));  // size not set
    // The caller has to fill in the structure size first, because the function uses it to decide
    // whether the structure is one it knows.
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 10u);
    fake.SetProcessorCount(6);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    EXPECT_EQ(system.dwNumberOfProcessors, 6u);
    // One bit for each processor, starting at the lowest: six processors give binary 111111, which
    // is 0x3F.
    EXPECT_EQ(system.dwActiveProcessorMask, 0x3Fu);
}

TEST_F(FakeSystemTest, ClockIsDrivenByHandAndTellsListeners)
{
    // The fake clock starts at 1000 milliseconds and moves only when told to, so times in these
    // tests can be compared exactly.
    EXPECT_EQ(GetTickCount64(), 1000u);
    std::vector<std::uint64_t> told;
    const int id = fake.Clock().AddListener([&told](std::uint64_t now) { told.push_back(now); });
    fake.Clock().Advance(250);
    fake.Clock().Set(0x1'0000'0005ull);
    fake.Clock().RemoveListener(id);
    fake.Clock().Advance(1);
    // The listener receives the new time, not the step: 1000 + 250 gives 1250, then the jump
    // passes its own value. The final step of 1 came after the removal, so it moves the clock but
    // is not reported.
    EXPECT_EQ(told, (std::vector<std::uint64_t>{1250, 0x1'0000'0005ull}));
    EXPECT_EQ(GetTickCount64(), 0x1'0000'0006ull);
    EXPECT_EQ(GetTickCount(), 6u);  // wraps at 32 bits
}

TEST_F(FakeSystemTest, NamedMutexSecondCreatorSeesItExists)
{
    HANDLE first = CreateMutexA(nullptr, FALSE, "Bellwick_Quelvo_Mutex");
    ASSERT_NE(first, nullptr);
    // Creating a mutex succeeds with a valid handle whether or not the name was already in use, so
    // the last error is the one thing that tells the two apart. That is why the first creation
    // must set it to ERROR_SUCCESS instead of leaving an older code in place.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = CreateMutexA(nullptr, FALSE, "Bellwick_Quelvo_Mutex");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(second);
    CloseHandle(first);
    // The name disappears once the last handle to it is closed. A program started later can then
    // count as the first again.
    EXPECT_FALSE(fake.MutexHeld("Bellwick_Quelvo_Mutex"));
    // Plays the part of another program that already has this mutex.
    fake.HoldMutex("other");
    // Asks to own the mutex from the start, but that request has no effect when the name already
    // exists. The handle is valid, yet releasing it fails because this caller never became the
    // owner.
    HANDLE third = CreateMutexA(nullptr, TRUE, "other");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(ReleaseMutex(third));  // never owned
    CloseHandle(third);
}

// Ownership is counted per thread. Creation with TRUE takes the first hold and the wait adds a
// second, so two releases are needed before the mutex is free, and a third one fails.
TEST_F(FakeSystemTest, UnnamedMutexOwnershipIsPerThread)
{
    HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursive
    EXPECT_TRUE(ReleaseMutex(mutex));
    DWORD otherResult = 0;
    // The attempt must come from another thread, since the owner itself would succeed again. One
    // hold is still left at this point, so the zero wait times out. Joining before the check makes
    // sure otherResult has been written.
    std::thread([&] { otherResult = WaitForSingleObject(mutex, 0); }).join();
    EXPECT_EQ(otherResult, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    CloseHandle(mutex);
}

TEST_F(FakeSystemTest, FilesFoldersAndShellCallsAreScripted)
{
    fake.SetSelfPath("/opt/quelvo/QuelvoTray.exe");
    char path[MAX_PATH] = {};
    // The length leaves out the terminator: 12 characters up to the last slash and 14 for the file
    // name.
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof(path)), 26u);
    EXPECT_STREQ(path, "/opt/quelvo/QuelvoTray.exe");
    char tiny[8] = {};
    // When the path does not fit, the result equals the buffer size, 8, and the buffer holds seven
    // characters and a terminator. A result equal to the size therefore means the path was cut.
    EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, sizeof(tiny)), 8u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(tiny, "/opt/qu");

    EXPECT_TRUE(SetCurrentDirectoryA("/opt/quelvo"));
    // The meaning of the result depends on whether the path fits. "/opt/quelvo" has 11 characters:
    // too small a buffer returns 12, with the terminator counted, while success returns 11 without
    // it.
    EXPECT_EQ(GetCurrentDirectoryA(4, tiny), 12u);  // size needed
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(path), path), 11u);
    EXPECT_STREQ(path, "/opt/quelvo");
    EXPECT_EQ(fake.directoryChanges, std::vector<std::string>{"/opt/quelvo"});

    fake.AddFile("C:/Program Files/tool.exe");
    EXPECT_EQ(GetFileAttributesA("C:/Program Files/tool.exe"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA("/no/such/file"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(GetFileAttributesA("/") & FILE_ATTRIBUTE_DIRECTORY, 0u);  // real file system below

    // ShellExecuteA reports through a value disguised as a handle: above 32 means success, and
    // lower values are error codes such as SE_ERR_NOASSOC below.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", "Quelvo.chm", nullptr, nullptr, SW_SHOWNORMAL)), 42);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "print", "Quelvo.chm", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    // The refused "print" call is not recorded, so one entry is left from the two calls.
    ASSERT_EQ(fake.shellCalls.size(), 1u);
    EXPECT_EQ(fake.shellCalls[0].file, "Quelvo.chm");

    STARTUPINFOA startup;
    PROCESS_INFORMATION info;
    // A writable array, because CreateProcessA takes the command line as a non-const pointer and a
    // string literal could not be passed.
    char commandLine[] = "Quelvo.exe /x";
    ASSERT_TRUE(CreateProcessA("Quelvo.exe", commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_NE(info.hProcess, nullptr);
    // A successful start hands over two handles, one for the process and one for its first thread.
    // The caller owns both and has to close each.
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    ASSERT_EQ(fake.createdProcesses.size(), 1u);
    EXPECT_EQ(fake.createdProcesses[0].request.commandLine, "Quelvo.exe /x");
    fake.SetCreateProcessFails(true);
    EXPECT_FALSE(CreateProcessA("Quelvo.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
}

TEST_F(FakeSystemTest, SpecialFolderThroughItemList)
{
    fake.SetSpecialFolder(CSIDL_STARTUP, "/home/u/.config/autostart");
    LPMALLOC allocator = nullptr;
    ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
    LPITEMIDLIST list = nullptr;
    // The folder is not returned as text but as an item list, which a second call turns into a
    // path. The list belongs to the caller and must be given back through the shell's allocator,
    // as done below.
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_STARTUP, &list), S_OK);
    char path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetPathFromIDListA(list, path));
    EXPECT_STREQ(path, "/home/u/.config/autostart");
    allocator->Free(list);
    // No path was scripted for this folder, so the lookup fails. The list must also be reset to
    // null, because the variable still holds the pointer that was just freed.
    EXPECT_NE(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, &list), S_OK);
    EXPECT_EQ(list, nullptr);
    // A failed conversion has to empty the buffer. It still held the autostart path, which a
    // caller that ignores the result would otherwise go on to use.
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    EXPECT_STREQ(path, "");
}

TEST_F(FakeSystemTest, PerformanceBlockCarriesTheScriptedCounters)
{
    fake.AddProcess(100, "/usr/bin/hog.exe");
    // Separates the start times: process 100 was added at 1000 ms and the other two are added at
    // 1500 ms. The start time comparison at the end of the walk relies on this order.
    fake.Clock().Advance(500);
    fake.AddProcess(7, "/sbin/init");
    // The name mixes a two-byte and a four-byte UTF-8 character. The four-byte one becomes a
    // surrogate pair in UTF-16, so the name's length in the block differs from its byte count.
    fake.AddProcess(9, "/usr/bin/caf\xC3\xA9-\xF0\x9F\x98\x80");
    fake.AddCpuTime(100, 1500);

    std::vector<unsigned char> bytes;
    ASSERT_EQ(test::QueryPerfBlock("230", bytes), ERROR_SUCCESS);
    test::WalkedBlock block = test::PerfWalker(bytes).Walk();
    ASSERT_EQ(block.error, "");
    ASSERT_TRUE(block.hasProcessObject);
    // The clock stands at 1000 + 500 = 1500 ms and the block counts in units of 100 nanoseconds,
    // 10000 to the millisecond, which gives 15000000. The processor time of process 100 is
    // converted the same way.
    EXPECT_EQ(block.perfTime100nSec, 1500 * 10000);
    ASSERT_EQ(block.instances.size(), 3u);
    // Instances come in order of process id, 7, 9 and 100, not in the order in which the processes
    // were added.
    EXPECT_EQ(block.instances[0].name, "init");
    EXPECT_EQ(block.instances[0].pid, 7u);
    EXPECT_EQ(block.instances[1].wideName, u"caf\u00E9-\U0001F600");
    EXPECT_EQ(block.instances[2].name, "hog.exe");
    EXPECT_EQ(block.instances[2].processorTime, 1500 * 10000);
    EXPECT_LT(block.instances[2].startTime, block.instances[0].startTime);

    // Too small: ERROR_MORE_DATA with the size needed.
    DWORD size = 16;
    unsigned char small[16] = {};
    EXPECT_EQ(RegQueryValueExA(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    // The size argument works in both directions: it went in as the room available, 16, and comes
    // back as the full size of the block, so the caller can allocate and try again.
    EXPECT_EQ(size, bytes.size());

    fake.SetPerfQueryFails(true);
    size = static_cast<DWORD>(bytes.size());
    EXPECT_NE(RegQueryValueExA(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, bytes.data(), &size), ERROR_SUCCESS);
}

TEST_F(FakeSystemTest, PerformanceObjectFollowsTheQueryAndTheSwitch)
{
    fake.AddProcess(100, "/usr/bin/hog.exe");
    struct Case {
        const char* valueName;
        DWORD disabled;
        bool expectProcesses;
    };
    // The value name is a list of object numbers separated by blanks, or a word such as "Global".
    // "2300" checks that a number is compared whole and not by its beginning. The last two cases
    // use 1 and 5 because both nonzero values must turn the object off.
    for (const Case& c : {Case{"230", 0, true}, Case{"Global", 0, true}, Case{"238 230", 0, true},
                          Case{"238", 0, false}, Case{"Costly", 0, false}, Case{"2300", 0, false},
                          Case{"230", 1, false}, Case{"Global", 5, false}}) {
        // Written before each query, zero included, so that no case depends on the setting left by
        // the one before it.
        fake.Store().SetDword(kRootLocalMachine, kPerfProcKey, kDisablePerfCountersValue, c.disabled);
        std::vector<unsigned char> bytes;
        ASSERT_EQ(test::QueryPerfBlock(c.valueName, bytes), ERROR_SUCCESS);
        const test::WalkedBlock block = test::PerfWalker(bytes).Walk();
        EXPECT_EQ(block.error, "") << c.valueName;
        EXPECT_EQ(block.hasProcessObject, c.expectProcesses) << c.valueName << " disabled " << c.disabled;
        // Leaving the object out is not an error: the query still succeeds and returns a
        // well-formed block that announces zero objects.
        EXPECT_EQ(block.objectCount, c.expectProcesses ? 1u : 0u) << c.valueName;
    }
}

// The block is written straight into the caller's buffer: only once it
// fits, whole, and with nothing of what the buffer held before left in it.
TEST_F(FakeSystemTest, PerformanceBlockFillsTheCallersBufferOnlyWhenItFits)
{
    // Names whose instances have padding after them, and one that has none.
    fake.AddProcess(100, "/usr/bin/hogs");
    fake.AddProcess(5, "/usr/bin/h");
    fake.AddProcess(6, "/usr/bin/caf\xC3\xA9");
    fake.AddProcess(7, "/sbin/a-name-of-fifteen");
    std::vector<unsigned char> bytes;
    ASSERT_EQ(test::QueryPerfBlock("230", bytes), ERROR_SUCCESS);
    const DWORD needed = static_cast<DWORD>(bytes.size());

    struct Case {
        DWORD room;
        bool noBuffer;
        LONG expected;
    };
    // A missing buffer with no room is a plain question about the size and succeeds, while a real
    // buffer with no room is a failed read. The cases at needed - 1 and needed pin the limit to
    // the exact byte.
    for (const Case c : {Case{0, true, ERROR_SUCCESS}, Case{0, false, ERROR_MORE_DATA}, Case{16, false, ERROR_MORE_DATA},
                         Case{needed - 1, false, ERROR_MORE_DATA}, Case{needed, false, ERROR_SUCCESS},
                         Case{needed + 100, false, ERROR_SUCCESS}}) {
        // Larger than any size announced to the call and filled with a known byte, so writes
        // beyond the announced room land in valid memory and can be seen.
        std::vector<unsigned char> buffer(needed + 100, 0xAA);
        DWORD size = c.room;
        DWORD type = 0;
        EXPECT_EQ(RegQueryValueExA(HKEY_PERFORMANCE_DATA, "230", nullptr, &type, c.noBuffer ? nullptr : buffer.data(),
                                   &size),
                  c.expected)
            << c.room;
        EXPECT_EQ(size, needed) << c.room << ": the size needed, or written";
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY)) << c.room;
        const auto firstWritten = std::find_if(buffer.begin(), buffer.end(), [](unsigned char b) { return b != 0xAA; });
        if (c.expected != ERROR_SUCCESS || c.noBuffer) {
            EXPECT_EQ(firstWritten, buffer.end()) << c.room << ": nothing written";
            continue;
        }
        // The header's time of day is the one byte range two queries may
        // differ in; every other byte, padding included, is the block's.
        std::vector<unsigned char> written(buffer.begin(), buffer.begin() + needed);
        EXPECT_TRUE(std::all_of(buffer.begin() + needed, buffer.end(), [](unsigned char b) { return b == 0xAA; }))
            << c.room << ": nothing written past the block";
        // Bytes 36 to 51 are replaced by those of the first query before comparing. That is 16
        // bytes, the size of a SYSTEMTIME with its eight 16-bit fields. The other times in the
        // block follow the fake clock, which does not move here.
        std::copy(bytes.begin() + 36, bytes.begin() + 52, written.begin() + 36);
        EXPECT_EQ(written, bytes) << c.room;
    }
    DWORD size = needed;
    // With a buffer but no size the call cannot know how much it may write, so it must refuse. The
    // type pointer, in contrast, may be null, as the next call shows.
    EXPECT_EQ(RegQueryValueExA(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, bytes.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(HKEY_PERFORMANCE_DATA, "230", nullptr, nullptr, bytes.data(), &size), ERROR_SUCCESS);
}

// The header and the object follow the set of processes from one query to
// the next, and the switch that turns the object off is followed through
// every change of the store and from one store to another.
TEST_F(FakeSystemTest, PerformanceBlockFollowsTheProcessesAndTheSwitchBetweenQueries)
{
    // Returns whether the object was present together with the process ids found, so each stage
    // below is a single comparison. The checks inside are EXPECT and not ASSERT because ASSERT
    // returns without a value, which a lambda with a result does not allow.
    auto query = [](const char* what) {
        std::vector<unsigned char> bytes;
        EXPECT_EQ(test::QueryPerfBlock("230", bytes), ERROR_SUCCESS) << what;
        test::WalkedBlock block = test::PerfWalker(bytes).Walk();
        EXPECT_EQ(block.error, "") << what;
        std::vector<DWORD> pids;
        for (const test::WalkedInstance& instance : block.instances) pids.push_back(instance.pid);
        return std::pair{block.hasProcessObject, pids};
    };
    using Pids = std::vector<DWORD>;
    fake.AddProcess(100, "/usr/bin/hog.exe");
    EXPECT_EQ(query("one"), std::pair(true, Pids{100}));
    fake.AddProcess(7, "/usr/bin/caf\xC3\xA9");
    EXPECT_EQ(query("two"), std::pair(true, Pids{7, 100}));
    fake.EndProcess(100);
    EXPECT_EQ(query("one ended"), std::pair(true, Pids{7}));

    fake.Store().SetDword(kRootLocalMachine, kPerfProcKey, kDisablePerfCountersValue, 1);
    EXPECT_EQ(query("switched off"), std::pair(false, Pids{}));
    // Added while the object is off. It must not show up now, yet it must be there once the switch
    // is removed, which the later list of 7 and 9 confirms.
    fake.AddProcess(9, "/usr/bin/late.exe");
    EXPECT_EQ(query("still off"), std::pair(false, Pids{}));
    {
        // Another system, with a store of its own whose switch is on.
        FakeSystem other;
        other.AddProcess(40, "/usr/bin/other.exe");
        // Makes the other system the current one until the block ends, after which the calls reach
        // fake again. Declared after other so that it is gone before the system it refers to.
        FakeSystemScope otherScope(other);
        EXPECT_EQ(query("other store"), std::pair(true, Pids{40}));
    }
    // The setting has to be read from the store that is current now. Keeping the answer from the
    // other system would wrongly bring the object back.
    EXPECT_EQ(query("back, still off"), std::pair(false, Pids{}));
    // A missing value counts as switched on, the same as zero.
    ASSERT_EQ(fake.Store().DeleteValue(kRootLocalMachine, kPerfProcKey, kDisablePerfCountersValue), ERROR_SUCCESS);
    EXPECT_EQ(query("switch removed"), std::pair(true, Pids{7, 9}));
    // Switched off again first, since deleting the key could prove nothing if the object were
    // already on. Removing the key takes the value with it.
    fake.Store().SetDword(kRootLocalMachine, kPerfProcKey, kDisablePerfCountersValue, 1);
    ASSERT_EQ(fake.Store().DeleteKey(kRootLocalMachine, kPerfProcKey), ERROR_SUCCESS);
    EXPECT_EQ(query("key removed"), std::pair(true, Pids{7, 9}));
}

// The header's time of day, by arithmetic, against the C library's calendar.
TEST(PerformanceBlockTime, SystemTimeIsTheUtcCalendar)
{
    // The dates sit where calendar arithmetic tends to slip. 2000 is a leap year although it ends
    // a century, and 2100 is not, so its March 1 follows February 28. Adding 86399 to a midnight
    // gives the last second of that day: 951782400 + 86399 = 951868799.
    for (const time_t seconds : {time_t{0}, time_t{951782400} /* 2000-02-29 */, time_t{951868799},
                                 time_t{1735689599} /* 2024-12-31 23:59:59 */, time_t{4107542400} /* 2100-03-01 */,
                                 time_t{1798848000} + 86399}) {
        // The nanoseconds amount to 987.654321 ms. The expected 987 shows that the fraction is cut
        // off; rounding would give 988.
        const SYSTEMTIME st = SystemTimeAt(timespec{seconds, 987'654'321});
        tm parts{};
        ASSERT_NE(gmtime_r(&seconds, &parts), nullptr);
        // The C library counts years from 1900 and months from 0, while SYSTEMTIME holds the full
        // year and months from 1. Weekdays need no shift, as both start with Sunday as 0.
        EXPECT_EQ(st.wYear, parts.tm_year + 1900) << seconds;
        EXPECT_EQ(st.wMonth, parts.tm_mon + 1) << seconds;
        EXPECT_EQ(st.wDayOfWeek, parts.tm_wday) << seconds;
        EXPECT_EQ(st.wDay, parts.tm_mday) << seconds;
        EXPECT_EQ(st.wHour, parts.tm_hour) << seconds;
        EXPECT_EQ(st.wMinute, parts.tm_min) << seconds;
        EXPECT_EQ(st.wSecond, parts.tm_sec) << seconds;
        EXPECT_EQ(st.wMilliseconds, 987) << seconds;
    }
}

TEST_F(FakeSystemTest, RegistryKeysAndValues)
{
    HKEY key = nullptr;
    // The path is spelled in mixed case on purpose, since key names are matched without regard to
    // case. The key is already there in a new fake system, but the value that switches the
    // counters off is not.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\PERFPROC\\performance", 0,
                            KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &key),
              ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Disable Performance Counters", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND);
    value = 1;
    ASSERT_EQ(RegSetValueExA(key, "Disable Performance Counters", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                             sizeof(value)),
              ERROR_SUCCESS);
    // A REG_DWORD must be exactly four bytes long. The refused value is not stored either: the
    // enumeration below finds "Text" at index 1 and nothing at index 2.
    EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 2), ERROR_INVALID_PARAMETER);
    // Cleared so that the 1 expected below has to come from the store and not from the earlier
    // assignment.
    value = 0;
    EXPECT_EQ(RegQueryValueExA(key, "DISABLE performance counters", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 1u);
    const char text[] = "hello";
    ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)), ERROR_SUCCESS);
    char small[3] = {};
    size = sizeof(small);
    // "hello" takes six bytes with its terminator and three are offered. The call fails but sets
    // size to 6, so the caller learns how much room to provide.
    EXPECT_EQ(RegQueryValueExA(key, "text", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(text));
    size = 0;
    // Without a data pointer the call is a question about the size. It succeeds even though size
    // went in as 0.
    EXPECT_EQ(RegQueryValueExA(key, "text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof(text));

    char name[64] = {};
    DWORD nameSize = sizeof(name);
    EXPECT_EQ(RegEnumValueA(key, 1, name, &nameSize, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Text");
    // The size goes in as room and comes out as the length of the name, so it has to be reset
    // before each call that uses the buffer again.
    nameSize = sizeof(name);
    EXPECT_EQ(RegEnumValueA(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegDeleteValueA(key, "TEXT"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "TEXT"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Once closed, the handle is refused by further calls, a second close included.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);

    // Read-only keys refuse writes; missing keys are not created by opening.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_SZ, nullptr, 0), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quelvo", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    DWORD disposition = 0;
    // Creates the missing levels in one call, here both "Quelvo" and "Layout". Opening, as tried
    // just before, does not create anything.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quelvo\\Layout", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    nameSize = sizeof(name);
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Quelvo");
    // Deletion does not reach down into sub-keys, so a tree has to be removed from the bottom up:
    // "Layout" first, then "Quelvo".
    EXPECT_EQ(RegDeleteKeyA(key, "Quelvo"), ERROR_ACCESS_DENIED);  // has a sub-key
    EXPECT_EQ(RegDeleteKeyA(key, "Quelvo\\Layout"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(key, "Quelvo"), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(SystemHelpers, SplitParametersOnBlanksAndQuotes)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // Quotes group text but are not kept, and they need not stand at the edge of a word: pre"fix
    // mid"post stays one parameter. An empty pair of quotes yields an empty parameter, whereas a
    // run of blanks yields none. A quote left open runs to the end of the text.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"C:/Program Files/x.exe\" /s", {"C:/Program Files/x.exe", "/s"}},
        {"pre\"fix mid\"post", {"prefix midpost"}},
        {"\"\" x", {"", "x"}},
        {"\"unterminated tail", {"unterminated tail"}},
        {"  lead  trail  ", {"lead", "trail"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitParameters(c.text), c.expected) << c.text;
}

TEST(SystemHelpers, PriorityClassesAndNiceValues)
{
    struct Case {
        long nice;
        DWORD expected;
    };
    // Each class appears with the highest and the lowest nice value that map to it, so a limit
    // moved by one breaks a case. Normal, for example, covers 4 down to -2. A higher nice value
    // means a lower priority.
    const Case cases[] = {{19, IDLE_PRIORITY_CLASS},        {15, IDLE_PRIORITY_CLASS},
                          {14, BELOW_NORMAL_PRIORITY_CLASS}, {5, BELOW_NORMAL_PRIORITY_CLASS},
                          {4, NORMAL_PRIORITY_CLASS},        {-2, NORMAL_PRIORITY_CLASS},
                          {-3, ABOVE_NORMAL_PRIORITY_CLASS}, {-7, ABOVE_NORMAL_PRIORITY_CLASS},
                          {-8, HIGH_PRIORITY_CLASS},         {-15, HIGH_PRIORITY_CLASS},
                          {-16, REALTIME_PRIORITY_CLASS},    {-20, REALTIME_PRIORITY_CLASS}};
    for (const Case& c : cases) EXPECT_EQ(ClassOfNice(c.nice), c.expected) << c.nice;
    for (DWORD priorityClass : {IDLE_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS, NORMAL_PRIORITY_CLASS,
                                ABOVE_NORMAL_PRIORITY_CLASS, HIGH_PRIORITY_CLASS, REALTIME_PRIORITY_CLASS}) {
        // Each class must be given a nice value from its own range, or setting a class and reading
        // it back would report another one. The opposite trip loses detail, since several nice
        // values share a class.
        EXPECT_EQ(ClassOfNice(NiceOfClass(priorityClass)), priorityClass);
    }
}

TEST(SystemHelpers, TextConversionKeepsEveryByte)
{
    struct Case {
        std::string narrow;
        std::u16string wide;
    };
    // Bytes that do not form valid UTF-8 are each widened to the character with the same number,
    // so no input is dropped. The way back is not exact: "bad\xE9" widens to a text ending in
    // U+00E9, which NarrowText writes as two bytes.
    const Case cases[] = {
        {"plain", u"plain"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"bad\xE9", u"bad\u00E9"},          // a stray Latin-1 byte
        {"\xC0\xAF", u"\u00C0\u00AF"},      // overlong form: bytes kept
    };
    for (const Case& c : cases) EXPECT_EQ(WidenText(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(NarrowText(u"caf\u00E9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    // Half of a surrogate pair has no UTF-8 form, so the replacement character U+FFFD is written
    // in its place.
    EXPECT_EQ(NarrowText(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");

    WCHAR wide[8] = {};
    // A length of -1 means the text runs up to its terminator, which is then converted and counted
    // as well: three letters give 4.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide), u"abc");
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    // Ten letters and a terminator need 11 places and there are 8. The result is 0, not the number
    // of characters that would have fitted.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcdefghij", -1, wide, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char narrow[8] = {};
    // One wide character turns into two bytes and the terminator adds a third, so the space needed
    // cannot be taken from the number of characters.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9", -1, narrow, 8, nullptr, nullptr), 3);
    EXPECT_STREQ(narrow, "\xC3\xA9");
}

TEST(SystemHelpers, Utf8StepsRefuseMalformedSequences)
{
    struct Case {
        std::string bytes;
        std::size_t length;  // 0: not a well-formed sequence
        char32_t cp;
    };
    // The good sequences cover each length from one to four bytes, ending with U+10FFFF, the
    // highest code point. F4 90 80 80 would be the next one up and is refused. C0 AF would decode
    // to '/', which has a one-byte form and may not be written any longer.
    const Case cases[] = {
        {"A", 1, U'A'},
        {"\xC3\xA9", 2, U'\u00E9'},
        {"\xE2\x82\xAC", 3, U'\u20AC'},
        {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
        {"\xC0\xAF", 0, 0},          // overlong
        {"\xE0\x80\x80", 0, 0},      // overlong
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
        {"\xE2\x82", 0, 0},          // cut off by the end
        {"\xE2\x41\x41", 0, 0},      // continuation missing
        {"\x80", 0, 0},              // lone continuation
        {"\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        char32_t cp = 0;
        const std::size_t length = DecodeUtf8(c.bytes, 0, cp);
        EXPECT_EQ(length, c.length) << testing::PrintToString(c.bytes);
        // A length of 0 means that no character was decoded, so cp is not examined for the
        // malformed cases.
        if (length == 0) continue;
        EXPECT_EQ(cp, c.cp);
        std::string encoded;
        AppendUtf8(encoded, cp);
        // Encoding the decoded character must give back the same bytes, which checks both helpers
        // against each other.
        EXPECT_EQ(encoded, c.bytes);
    }
    char32_t cp = 0;
    EXPECT_EQ(DecodeUtf8("ab", 2, cp), 0u);  // past the end
}

TEST(SystemHelpers, EscapedTextsRoundTripAndMalformedEscapesAreRefused)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The text with the zero byte is built with an explicit length, because a plain literal would
    // end at that byte. Control characters without a short form, and 0x7F, are written as two
    // upper-case hex digits.
    const Case cases[] = {
        {"plain", "plain"},
        {"a\\b\"c", "a\\\\b\\\"c"},
        {"line\nnext\r\tend", "line\\nnext\\r\\tend"},
        {std::string("\0\x1F\x7F", 3), "\\x00\\x1F\\x7F"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},  // bytes above 127 stay as they are
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeText(c.text), c.escaped);
        std::string back;
        EXPECT_TRUE(UnescapeText(c.escaped, back)) << c.escaped;
        EXPECT_EQ(back, c.text);
    }
    std::string out;
    // Reading is more lenient than writing: both cases of a hex digit are accepted. 0x4A is 'J'.
    EXPECT_TRUE(UnescapeText("\\x4a\\x4A", out));
    EXPECT_EQ(out, "JJ");
    // A backslash must be followed by a known letter, and \x by exactly two hex digits. The last
    // two cases contain a sign and a blank, which general number parsers such as strtol would
    // accept.
    for (const char* bad : {"end\\", "\\q", "\\x4", "\\x", "\\xG0", "\\x-1", "\\x 1"})
        EXPECT_FALSE(UnescapeText(bad, out)) << bad;

    // The refused characters are mostly direct neighbours of the accepted ranges in ASCII, such as
    // '/' before '0' and ':' after '9'. '\xFF' is negative where char is signed, so it must be
    // turned away and not used as an index.
    const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                                           {'/', -1}, {':', -1}, {'@', -1}, {'G', -1}, {'g', -1}, {'\xFF', -1}};
    for (const auto& [c, value] : digits) EXPECT_EQ(HexDigitValue(c), value) << c;
}

TEST(SystemHelpers, AsciiCaseLeavesOtherBytesAlone)
{
    EXPECT_EQ(AsciiLowerCase("Segoe UI 9"), "segoe ui 9");
    EXPECT_EQ(AsciiLowerCase("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // the accented capital stays
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Upper and lower case letters differ by 32 in ASCII, but so do other pairs, such as '@' and
    // the backquote or the second bytes of the two accented letters. Adding 32 or masking that bit
    // without first checking for a letter would make these equal.
    const Case cases[] = {
        {"Software\\Quelvo", "SOFTWARE\\quelvo", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"[", "{", false},  // 0x5B and 0x7B differ by 32 but are no letters
        {"@", "`", false},
        {"\xC3\x89", "\xC3\xA9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameTextIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(SystemHelpers, MulDivAtTheEdgesOfTheIntegerRange)
{
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    struct Case {
        int number, numerator, denominator, expected;
    };
    // The product can need more than 32 bits: the greatest int times 2 is 4294967294, and a
    // quarter of that is 1073741823.5. A result that does not fit is reported as -1, which is also
    // a possible answer: the greatest int divided by the least is just above -1 and rounds to it.
    // The caller cannot tell the two apart from the result.
    const Case cases[] = {
        {kMin, kMin, kMin, kMin},
        {kMax, kMax, kMax, kMax},
        {kMin, 1, -1, -1},  // 2^31 does not fit
        {kMin, -1, 1, -1},
        {kMax, -1, 1, -kMax},
        {kMin, 1, 1, kMin},
        {kMax, 2, 4, kMax / 2 + 1},  // 1073741823.5 rounds away from zero
        {-kMax, 2, 4, -(kMax / 2 + 1)},
        {kMax, 1, kMin, -1},  // just under one, rounded
        {1, 1, kMin, 0},      // far under a half
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

}  // namespace
}  // namespace quelvo::sys
