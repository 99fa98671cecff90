// The configurator's log reader following a log that changes under it as a
// tray, a user or another program changes it: appended to, rewritten in
// place, replaced, deleted, or swapped for a link or a named pipe. After
// every step the view it keeps (what was reloaded, plus what was appended
// since) must end with the file's own last bytes, no update may be larger
// than its limit, and a file that is not a regular one is never read.
// Input: steps of an action byte, a length byte and that many bytes; an
// action with bit 3 set is not followed by a read, so changes add up.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/file_tail.h"
#include "tests/fuzz/harness.h"

namespace {

using quelvo::sys::FileTail;

// Small, so that short inputs reach past it.
constexpr std::size_t kLimit = 100;
// What the reader compares to see that a file only grew.
constexpr std::size_t kCheckedBytes = 64;

enum class Kind { Missing, Regular, Other };

struct Log {
    Log(const quelvo::fuzz::ScratchFile& file, const quelvo::fuzz::ScratchFile& spare) : file(file), spare(spare) {}

    const quelvo::fuzz::ScratchFile& file;
    const quelvo::fuzz::ScratchFile& spare;  // a link's target, a rotation's new file
    std::string content;                     // while the file is a regular one
    Kind kind = Kind::Missing;

    const std::string& Path() const { return file.Path(); }

    void Write(std::string_view bytes, int flags)
    {
        if (kind != Kind::Regular) Remove();
        const int fd = ::open(Path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0600);
        if (fd < 0) std::abort();
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
        ::close(fd);
        content = (flags & O_APPEND ? content : std::string()) + std::string(bytes);
        kind = Kind::Regular;
    }
    // Same file, same size where it fits: only the bytes change.
    void Patch(std::string_view bytes)
    {
        const std::size_t first = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
        const std::size_t at = content.empty() ? 0 : first % content.size();
        const int fd = ::open(Path().c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) std::abort();
        const auto written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (written != static_cast<ssize_t>(bytes.size())) std::abort();
        ::close(fd);
        content.resize(std::max(content.size(), at + bytes.size()));
        content.replace(at, bytes.size(), bytes);
    }
    // A new file renamed over the old one, as a rotation does.
    void Replace(std::string_view bytes)
    {
        if (!spare.Write(bytes) || std::rename(spare.Path().c_str(), Path().c_str()) != 0) std::abort();
        content = bytes;
        kind = Kind::Regular;
    }
    void Remove()
    {
        std::remove(Path().c_str());
        content.clear();
        kind = Kind::Missing;
    }
    void LinkToFile(std::string_view bytes)
    {
        Remove();
        if (!spare.Write(bytes) || ::symlink(spare.Path().c_str(), Path().c_str()) != 0) std::abort();
        kind = Kind::Other;
    }
    void Pipe()
    {
        Remove();
        if (::mkfifo(Path().c_str(), 0600) != 0) std::abort();
        kind = Kind::Other;
    }
};

bool EndsAlike(const std::string& view, const std::string& content)
{
    const std::size_t n = std::min(view.size(), kCheckedBytes);
    return content.size() >= n && view.compare(view.size() - n, n, content, content.size() - n, n) == 0;
}

// One read, judged against what the file is.
void Check(FileTail& tail, const Log& log, std::string& view, bool& known)
{
    using Change = FileTail::Change;
    FileTail::Update update = tail.Read(log.Path());
    if (update.text.size() > kLimit) std::abort();
    const bool regular = log.kind == Kind::Regular;
    switch (update.change) {
    case Change::Missing:
        if (log.kind != Kind::Missing || !update.text.empty()) std::abort();
        known = false;
        return;
    case Change::Unreadable:
        if (regular || !update.text.empty()) std::abort();
        known = false;
        return;
    case Change::None:
        if (!regular || !known || !update.text.empty()) std::abort();
        break;
    case Change::Appended:
        if (!regular || !known) std::abort();
        view += update.text;
        break;
    case Change::Reloaded:
        if (!regular) std::abort();
        view = std::move(update.text);
        known = true;
        break;
    }
    if (!EndsAlike(view, log.content)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const quelvo::fuzz::ScratchFile file("Quelvo.log");
    static const quelvo::fuzz::ScratchFile spare("Quelvo.log.new");
    Log log(file, spare);
    log.Remove();
    FileTail tail(kLimit);
    std::string view;
    bool known = false;
    for (std::size_t at = 0; at + 1 < size;) {
        const std::uint8_t action = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::string_view bytes = quelvo::fuzz::Text(data + at + 2, length);
        at += 2 + length;
        switch (action % 8) {
        case 0: log.Write(bytes, O_APPEND); break;
        case 1: log.Write(bytes, O_TRUNC); break;
        case 2:
            if (log.kind == Kind::Regular) log.Patch(bytes);
            break;
        case 3: log.Replace(bytes); break;
        case 4: log.Remove(); break;
        case 5: log.LinkToFile(bytes); break;
        case 6: log.Pipe(); break;
        default:
            tail.Forget();
            known = false;
            break;
        }
        if ((action & 8) == 0) Check(tail, log, view, known);
    }
    log.Remove();
    return 0;
}
