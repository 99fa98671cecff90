#include "platform/system/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/system/fd_io.h"
#include "platform/system/unique_fd.h"

namespace quelvo::sys {
namespace {

constexpr int kNoBlock = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

struct Opened {
    UniqueFd fd;
    bool missing = false;
    std::string error;
    bool refused = false;  // something other than a regular file stands there
};

Opened Failed(int error) { return {UniqueFd(), error == ENOENT, std::strerror(error)}; }
Opened Refused(std::string why) { return {UniqueFd(), false, std::move(why), true}; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the regular file at the path. What stands there is looked at first
// through a descriptor that opens nothing (O_PATH), and only when it is a
// regular file is that same file opened, so a pipe or a device is never
// opened, not even one swapped in meanwhile.
Opened OpenRegular(const std::string& path, int flags, Links links)
{
    const int nofollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    const UniqueFd place(open(path.c_str(), O_PATH | O_CLOEXEC | nofollow));
    if (!place.Valid()) {
        const int error = errno;
        // A link to nothing is there all the same: not the usual missing file.
        struct stat entry{};
        if (error == ENOENT && lstat(path.c_str(), &entry) == 0) return Refused("a link to nothing");
        return Failed(error);
    }
    struct stat st{};
    if (fstat(place.Get(), &st) != 0) return Failed(errno);
    if (!S_ISREG(st.st_mode)) return Refused("not a regular file");
    const std::string self = "/proc/self/fd/" + std::to_string(place.Get());
    UniqueFd fd(open(self.c_str(), flags | kNoBlock));
    if (!fd.Valid() && errno == ENOENT) {
        // Without /proc: opened by name, and kept only when it is the file
        // looked at.
        fd = UniqueFd(open(path.c_str(), flags | kNoBlock | nofollow));
        struct stat again{};
        if (fd.Valid() && (fstat(fd.Get(), &again) != 0 || !SameFile(st, again)))
            return {UniqueFd(), false, "replaced while being opened"};
    }
    if (!fd.Valid()) return Failed(errno);
    return {std::move(fd), false, {}};
}

// Opens a regular file, creating it when missing; a link at the path is
// refused, a dangling one included.
Opened OpenOrMake(const std::string& path, int flags, mode_t mode)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        Opened opened = OpenRegular(path, flags, Links::Refuse);
        if (!opened.missing) return opened;
        // O_EXCL: whatever was put there meanwhile is left alone.
        UniqueFd made(open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | kNoBlock, mode));
        if (made.Valid()) return {std::move(made), false, {}};
        if (errno != EEXIST) return Failed(errno);
    }
    return Failed(EEXIST);
}

// As above, for writing: a file with other names (a hard link) is refused
// too, as a write would change it under them.
Opened OpenForWriting(const std::string& path, int flags)
{
    Opened opened = OpenOrMake(path, flags, 0666);
    struct stat st{};
    if (opened.fd.Valid() && fstat(opened.fd.Get(), &st) == 0 && st.st_nlink > 1)
        return Refused(HardLinkText(st.st_nlink));
    return opened;
}

}  // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& contents, Links links)
{
    const Opened opened = OpenRegular(path, O_RDONLY, links);
    if (!opened.fd.Valid()) return {false, opened.missing, opened.error};
    const int fd = opened.fd.Get();
    struct stat st{};
    if (fstat(fd, &st) != 0) return {false, false, std::strerror(errno)};
    if (static_cast<std::size_t>(st.st_size) > limit) return {false, false, "too large"};
    contents.assign(static_cast<std::size_t>(st.st_size), '\0');
    bool failed = false;
    // A file that grew since fstat is read up to the size seen there.
    const std::size_t got = ReadFully(fd, contents.data(), contents.size(), &failed);
    if (failed) return {false, false, std::strerror(errno)};
    contents.resize(got);
    return {true, false, {}};
}

RegularFileOpen OpenOrMakeRegularFile(const std::string& path, mode_t mode)
{
    Opened opened = OpenOrMake(path, O_RDWR, mode);
    return {std::move(opened.fd), std::move(opened.error), opened.refused};
}

bool AppendToRegularFile(const std::string& path, const std::string& data, std::string* why)
{
    const Opened opened = OpenForWriting(path, O_WRONLY | O_APPEND);
    std::string error = opened.error;
    if (opened.fd.Valid() && WriteFully(opened.fd.Get(), data.data(), data.size()) != data.size())
        error = std::strerror(errno);
    if (why != nullptr) *why = error;
    return error.empty();
}

bool EmptyRegularFile(const std::string& path, std::string* why)
{
    const Opened opened = OpenForWriting(path, O_WRONLY);
    std::string error = opened.error;
    if (opened.fd.Valid() && ftruncate(opened.fd.Get(), 0) != 0) error = std::strerror(errno);
    if (why != nullptr) *why = error;
    return error.empty();
}

std::string HardLinkText(unsigned long links)
{
    return "a file with " + std::to_string(links) + " names (a hard link)";
}

const char* FileKindName(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFREG: return "a regular file";
    case S_IFLNK: return "a symbolic link";
    case S_IFIFO: return "a named pipe";
    case S_IFCHR:
    case S_IFBLK: return "a device";
    case S_IFDIR: return "a folder";
    case S_IFSOCK: return "a socket";
    default: return "not a regular file";
    }
}

bool EntryExists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

}  // namespace quelvo::sys
