// Messages another program of the same user posts or sends to the
// configuration window, its controls and an editor's drop-down window:
// each input is a list of records, each written as the datagram another
// program's post or send arrives as, to the configurator's own socket, and
// read there by the window layer as any outside message is. The configurator
// must neither crash nor hang on any of them. Standing in for the other
// program in this process costs no round trip to another one per input.
//
// What a user could do with the window (commands, keys, clicks, closing)
// is left out: it may open a dialog that waits for a person.

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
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
#include "platform/system/unique_fd.h"
#include "platform/windows/loop.h"
#include "platform/windows/winuser.h"
#include "platform/windows/wm_state.h"
#include "tests/fuzz/harness.h"

namespace cfg = quelvo::configurator;

namespace {

// How a record travels: posted or sent as a program would, or as no program
// of ours sends it (a reply nobody waits for, a datagram cut short, one
// with a byte changed: another mark, kind or field).
enum class Way : std::uint8_t { Post, Send, Reply, CutShort, Altered };

struct Record {
    std::uint8_t window = 0;
    Way way = Way::Post;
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
        // Most records travel as programs send them.
        const std::uint8_t how = data[at + 1];
        r.way = (how & 1) != 0 ? Way::Send : Way::Post;
        if ((how & 0x0E) == 0x0E) r.way = static_cast<Way>(static_cast<std::uint8_t>(Way::Reply) + how % 3);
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

private:
    std::string folder_;
    ProcessWatcher watcher_;
};

std::string PacketOf(const Record& r, HWND to)
{
    using quelvo::win::detail::PacketKind;
    const auto wParam = static_cast<WPARAM>(r.wParam);
    const auto lParam = static_cast<LPARAM>(r.lParam);
    switch (r.way) {
    case Way::Post: return quelvo::win::detail::EncodePacket(PacketKind::Post, 0, to, r.message, wParam, lParam);
    case Way::Send: return quelvo::win::detail::EncodePacket(PacketKind::Send, r.wParam, to, r.message, wParam, lParam);
    case Way::Reply: return quelvo::win::detail::EncodePacket(PacketKind::Reply, r.wParam, to, r.message, wParam, lParam);
    case Way::CutShort:
        return quelvo::win::detail::EncodePacket(PacketKind::Post, 0, to, r.message, wParam, lParam).substr(0, r.message % 40);
    case Way::Altered: {
        std::string packet = quelvo::win::detail::EncodePacket(PacketKind::Send, 0, to, r.message, wParam, lParam);
        packet[r.message % packet.size()] ^= static_cast<char>(r.lParam | 1);
        return packet;
    }
    }
    return {};
}

// The other program: a socket of its own, connected to the configurator's.
// What it writes is read by the configurator's message loop; a send is
// served before the next record goes, as its sender waits for the answer.
class Sender {
public:
    Sender()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = quelvo::win::detail::SocketPathFor(static_cast<std::uint32_t>(getpid()));
        if (!fd_.Valid() || path.size() >= sizeof address.sun_path) std::abort();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (connect(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("the configurator's socket");
            std::abort();
        }
    }

    void Deliver(const std::vector<Record>& records, const std::vector<HWND>& windows)
    {
        for (const Record& r : records) {
            if (IsUserAction(r.message)) continue;
            Write(PacketOf(r, windows[r.window % windows.size()]));
            if (r.way == Way::Send) Serve();
        }
        Serve();
    }

private:
    void Write(const std::string& packet)
    {
        // A full queue waits for the configurator to read, as a program's
        // post waits for room.
        while (send(fd_.Get(), packet.data(), packet.size(), MSG_DONTWAIT) < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) std::abort();
            Serve();
        }
    }
    // The configurator's loop runs until it has read everything written to
    // it, its own answers to sends included.
    static void Serve()
    {
        for (;;) {
            pollfd waiting{quelvo::win::detail::IpcSocketFd(), POLLIN, 0};
            if (poll(&waiting, 1, 0) <= 0) break;
            hostlib::Application->ProcessMessages();
        }
        hostlib::Application->ProcessMessages();
    }

    quelvo::sys::UniqueFd fd_{socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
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
        made.sender = new Sender;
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
    setup.sender->Deliver(records, windows);
    return 0;
}
