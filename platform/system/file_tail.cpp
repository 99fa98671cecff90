/*
 * Remembers where the last read of a file ended, which file it was, its time of change and the
 * bytes just before that point, and compares them with what is there now. If they still fit, Read
 * hands out the bytes past the offset; otherwise it starts again from the tail. ReadRange moves
 * the offset and the checked bytes together, and StillFollows relies on the two matching.
 */
#include "platform/system/file_tail.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/system/unique_fd.h"

namespace quelvo::sys {
namespace {

// Enough to tell a file rewritten in place from one that only grew.
constexpr std::size_t kCheckedBytes = 64;

}  // namespace

FileTail::Update FileTail::Read(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. O_NOFOLLOW makes a link
    // at the end of the path fail the open, which is then reported as Unreadable.
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        known_ = false;
        return {errno == ENOENT ? Change::Missing : Change::Unreadable, {}};
    }
    struct stat st{};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        known_ = false;
        return {Change::Unreadable, {}};
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::int64_t modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // Written to without growing: rewritten in place, read afresh.
    const bool rewritten = size == offset_ && modified != modified_;
    const bool same = known_ && st.st_dev == device_ && st.st_ino == inode_ && size >= offset_ && !rewritten &&
                      StillFollows(fd.Get());
    modified_ = modified;
    if (same && size == offset_) return {};
    Update update;
    // With a limit of 100 and 500 bytes read, a size of 560 gives the 60 new bytes, while a size
    // of 700 exceeds the limit and reloads from 600.
    if (same && size - offset_ <= limit_) {
        update.change = Change::Appended;
        if (!ReadRange(fd.Get(), offset_, size, true, update.text)) return {Change::Unreadable, {}};
        return update;
    }
    update.change = Change::Reloaded;
    const std::uint64_t from = size > limit_ ? size - limit_ : 0;
    if (!ReadRange(fd.Get(), from, size, false, update.text)) return {Change::Unreadable, {}};
    if (from > 0) {
        // The first line may be cut, so it goes, up to and including its line end; without a line
        // end no text is left. ReadRange took lastBytes_ before this cut, so they still match the
        // file.
        const std::size_t lineEnd = update.text.find('\n');
        update.text.erase(0, lineEnd == std::string::npos ? update.text.size() : lineEnd + 1);
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
    known_ = true;
    return update;
}

bool FileTail::StillFollows(int fd) const
{
    // The last read ended with no bytes to compare, as with an empty file.
    if (lastBytes_.empty()) return true;
    std::string now(lastBytes_.size(), '\0');
    const ssize_t got = pread(fd, now.data(), now.size(), static_cast<off_t>(offset_ - lastBytes_.size()));
    return got == static_cast<ssize_t>(now.size()) && now == lastBytes_;
}

bool FileTail::ReadRange(int fd, std::uint64_t from, std::uint64_t to, bool continues, std::string& text)
{
    text.assign(static_cast<std::size_t>(to - from), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            known_ = false;
            return false;
        }
        if (n == 0) break;  // cut short since: the next read finds out
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    offset_ = from + got;
    // The checked bytes end where the read did; appended text may be
    // shorter than they are.
    std::string last = (continues ? lastBytes_ : std::string()) + text.substr(text.size() - std::min(kCheckedBytes, text.size()));
    // With 64 bytes kept and 10 appended, 74 are joined here and the last 64 stay: 54 old ones and
    // the 10 new.
    lastBytes_ = last.substr(last.size() - std::min(kCheckedBytes, last.size()));
    return true;
}

}  // namespace quelvo::sys
