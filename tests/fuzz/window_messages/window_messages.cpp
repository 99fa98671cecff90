// Messages another program of the same user posts or sends to the
// configuration window, its controls and an editor's drop-down window:
// each input is a list of records that a forked sender delivers the way
// another program would (through the published window list). The
// configurator must neither crash nor hang on any of them.
//
// What a user could do with the window (commands, keys, clicks, closing)
// is left out: it may open a dialog that waits for a person.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "components/cxLibrary.h"
#include "components/editors/cxComboBox.h"
#include "configurator/MainFormUnit.h"
#include "engine/ProcessWatcher.h"
#include "platform/hostlib/core/hostlib.h"
#include "platform/hostlib/stdctrls/extctrls.h"
#include "platform/system/registry.h"
#include "platform/windows/loop.h"
#include "platform/windows/winuser.h"
#include "tests/fuzz/harness.h"

namespace cfg = quelvo::configurator;

namespace {

struct Record {
    std::uint8_t window = 0;
    std::uint8_t send = 0;
    std::uint16_t message = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
};
constexpr std::size_t kRecordBytes = 20;
constexpr std::size_t kMaxRecords = 64;

std::vector<Record> Records(const std::uint8_t* data, std::size_t size)
{
    std::vector<Record> out;
    for (std::size_t at = 0; at + kRecordBytes <= size && out.size() < kMaxRecords; at += kRecordBytes) {
        Record r;
        r.window = data[at];
        r.send = data[at + 1] & 1;
        std::memcpy(&r.message, data + at + 2, 2);
        std::memcpy(&r.wParam, data + at + 4, 8);
        std::memcpy(&r.lParam, data + at + 12, 8);
        out.push_back(r);
    }
    return out;
}

bool IsUserAction(UINT msg)
{
    if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) return true;
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) return true;
    switch (msg) {
    case WM_CLOSE:
    case WM_QUIT:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_CONTEXTMENU: return true;
    default: return false;
    }
}

BOOL CollectChild(HWND hwnd, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    return TRUE;
}

BOOL CollectOwn(HWND hwnd, LPARAM list)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != static_cast<DWORD>(getpid())) return TRUE;
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
    EnumChildWindows(hwnd, &CollectChild, list);
    return TRUE;
}

std::vector<HWND> OwnWindows()
{
    std::vector<HWND> list;
    EnumWindows(&CollectOwn, reinterpret_cast<LPARAM>(&list));
    return list;
}

// The configurator as its program starts it, on the invisible screen, in
// private folders, with a combo box whose drop-down window exists.
class Configurator {
public:
    Configurator()
    {
        char pattern[] = "/tmp/quelvo-fuzz-messages-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        folder_ = made;
        unsetenv("DISPLAY");
        setenv("HOME", folder_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        quelvo::win::SetRuntimeFolder(folder_);
        cfg::SetWatcher(&watcher_);
        cfg::SetSetup(cfg::Setup{folder_ + "/", false});
        hostlib::InitHostLibrary();
        hostlib::RegisterStandardControls();
        cfg::RegisterConfiguratorClasses();
        hostlib::InitVisualLibrary();
        cxLibraryInitialize();
        hostlib::Application->Initialize();
        auto* form = hostlib::Application->CreateForm<TMainForm>();
        form->Show();
        auto* combo = hostlib::CreateObject<TcxComboBox>(form);
        combo->SetParent(form);
        combo->Properties()->Items()->Add("one");
        combo->SetDroppedDown(true);
        hostlib::Application->ProcessMessages();
        combo->SetDroppedDown(false);
        hostlib::Application->ProcessMessages();
    }
    ~Configurator()
    {
        hostlib::DoneVisualLibrary();
        cxLibraryFinalize();
        cfg::SetWatcher(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    ProcessWatcher watcher_;
};

void Deliver(const std::vector<Record>& records, const std::vector<HWND>& windows, const std::string& folder)
{
    quelvo::win::SetRuntimeFolder(folder);  // a socket of the sender's own
    quelvo::win::SetCrossProcessSendTimeout(2000);
    for (const Record& r : records) {
        if (IsUserAction(r.message)) continue;
        HWND to = windows[r.window % windows.size()];
        if (r.send)
            SendMessageA(to, r.message, static_cast<WPARAM>(r.wParam), static_cast<LPARAM>(r.lParam));
        else
            PostMessageA(to, r.message, static_cast<WPARAM>(r.wParam), static_cast<LPARAM>(r.lParam));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Ended at exit before the statics it uses (registered after they were
    // made), as the program ends it.
    static Configurator* configurator = [] {
        auto* made = new Configurator;
        // The engine writes to the registry as it ends: its table must be
        // made before the exit handler is registered, to outlast it.
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) ==
            ERROR_SUCCESS)
            RegCloseKey(key);
        std::atexit([] { delete configurator; });
        return made;
    }();
    const std::vector<Record> records = Records(data, size);
    const std::vector<HWND> windows = OwnWindows();
    if (records.empty() || windows.empty()) return 0;
    const pid_t sender = fork();
    if (sender < 0) return 0;
    if (sender == 0) {
        Deliver(records, windows, configurator->Folder());
        _exit(0);
    }
    // Answer the sends while they come; a sender still busy after this long
    // means the configurator hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(sender, &status, WNOHANG) != sender) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "the configurator stopped answering\n");
            std::abort();
        }
        hostlib::Application->ProcessMessages();
        usleep(1000);
    }
    usleep(20 * 1000);
    hostlib::Application->ProcessMessages();
    return 0;
}
