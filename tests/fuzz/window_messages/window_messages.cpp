// Messages another program of the same user posts or sends to the
// configuration window, its controls and an editor's drop-down window:
// each input is a list of records that a sender process delivers the way
// another program would (through the published window list). The
// configurator must neither crash nor hang on any of them. The sender is
// forked once and handed each input through a pipe: a fork of the whole
// configurator per input would cost far more than the input itself.
//
// What a user could do with the window (commands, keys, clicks, closing)
// is left out: it may open a dialog that waits for a person.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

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

void Deliver(const std::vector<Record>& records, const std::vector<HWND>& windows)
{
    for (const Record& r : records) {
        if (IsUserAction(r.message)) continue;
        HWND to = windows[r.window % windows.size()];
        if (r.send)
            SendMessageA(to, r.message, static_cast<WPARAM>(r.wParam), static_cast<LPARAM>(r.lParam));
        else
            PostMessageA(to, r.message, static_cast<WPARAM>(r.wParam), static_cast<LPARAM>(r.lParam));
    }
}

bool ReadAll(int fd, void* data, std::size_t size)
{
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = read(fd, at, size);
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = write(fd, at, size);
        if (put <= 0) return false;
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The other program: forked once, it delivers each batch it is handed and
// answers one byte when done. Its end of the window layer is its own
// (a socket of its own in the same folder).
class Sender {
public:
    explicit Sender(const std::string& folder)
    {
        int toSender[2];
        int fromSender[2];
        if (pipe2(toSender, O_CLOEXEC) != 0 || pipe2(fromSender, O_CLOEXEC) != 0) std::abort();
        pid_ = fork();
        if (pid_ < 0) std::abort();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(toSender[1]);
            close(fromSender[0]);
            Serve(folder, toSender[0], fromSender[1]);
            _exit(0);
        }
        close(toSender[0]);
        close(fromSender[1]);
        batches_ = toSender[1];
        answers_ = fromSender[0];
        // Wakes the loop when the batch is delivered.
        quelvo::win::AddLoopSource(answers_, [this] {
            char done = 0;
            if (!ReadAll(answers_, &done, 1)) {
                std::fprintf(stderr, "the sender ended\n");
                std::abort();
            }
            delivered_ = true;
        });
    }

    // Hands a batch over; the loop serves the configurator until it is
    // delivered, and a sender still busy after this long means the
    // configurator hangs.
    void DeliverAndServe(const std::vector<Record>& records, const std::vector<HWND>& windows)
    {
        const std::uint32_t counts[2] = {static_cast<std::uint32_t>(records.size()),
                                         static_cast<std::uint32_t>(windows.size())};
        delivered_ = false;
        if (!WriteAll(batches_, counts, sizeof counts) ||
            !WriteAll(batches_, records.data(), records.size() * sizeof(Record)) ||
            !WriteAll(batches_, windows.data(), windows.size() * sizeof(HWND)))
            std::abort();
        Watchdog().Arm();
        while (!delivered_) {
            WaitMessage();
            hostlib::Application->ProcessMessages();
        }
        Watchdog().Disarm();
    }

private:
    static void Serve(const std::string& folder, int batches, int answers)
    {
        quelvo::win::SetRuntimeFolder(folder);  // a socket of the sender's own
        quelvo::win::SetCrossProcessSendTimeout(2000);
        for (;;) {
            std::uint32_t counts[2] = {0, 0};
            if (!ReadAll(batches, counts, sizeof counts)) return;
            std::vector<Record> records(counts[0]);
            std::vector<HWND> windows(counts[1]);
            if (!ReadAll(batches, records.data(), records.size() * sizeof(Record)) ||
                !ReadAll(batches, windows.data(), windows.size() * sizeof(HWND)))
                return;
            Deliver(records, windows);
            const char done = 1;
            if (!WriteAll(answers, &done, 1)) return;
        }
    }

    // Ends the run when a batch takes longer than a minute.
    class Timer {
    public:
        Timer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC))
        {
            quelvo::win::AddLoopSource(fd_, [] {
                std::fprintf(stderr, "the configurator stopped answering\n");
                std::abort();
            });
        }
        void Arm() const { Set(60); }
        void Disarm() const { Set(0); }

    private:
        void Set(long seconds) const
        {
            itimerspec when{};
            when.it_value.tv_sec = seconds;
            timerfd_settime(fd_, 0, &when, nullptr);
        }
        int fd_;
    };
    static const Timer& Watchdog()
    {
        static const Timer timer;
        return timer;
    }

    pid_t pid_ = -1;
    int batches_ = -1;
    int answers_ = -1;
    bool delivered_ = false;
};

// The configurator and the sender, made once, before the first input (their
// start is no input's time).
struct Setup {
    Configurator* configurator = nullptr;
    Sender* sender = nullptr;
};

const Setup& Prepared()
{
    static const Setup setup = [] {
        Setup made;
        // Ended at exit before the statics it uses (registered after they
        // were made), as the program ends it.
        made.configurator = new Configurator;
        // The engine writes to the registry as it ends: its table must be
        // made before the exit handler is registered, to outlast it.
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) ==
            ERROR_SUCCESS)
            RegCloseKey(key);
        static Configurator* configurator = made.configurator;
        std::atexit([] { delete configurator; });
        made.sender = new Sender(made.configurator->Folder());
        return made;
    }();
    return setup;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Prepared();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Setup& setup = Prepared();
    const std::vector<Record> records = Records(data, size);
    const std::vector<HWND> windows = OwnWindows();
    if (records.empty() || windows.empty()) return 0;
    setup.sender->DeliverAndServe(records, windows);
    // What was posted last is in the queue by now.
    hostlib::Application->ProcessMessages();
    return 0;
}
