#include "platform/system/file_replace.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system/fd_io.h"
#include "platform/system/regular_file.h"

namespace quelvo::sys {
namespace {

std::string Folder(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The default for new files under the current umask.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool Fail(int error, const std::string& text, std::string* why)
{
    if (why != nullptr) *why = text;
    errno = error;
    return false;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::string_view content, std::string* why, Replacing replacing)
{
    if (path.empty()) return Fail(EINVAL, std::strerror(EINVAL), why);
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    const bool regular = exists && S_ISREG(st.st_mode);
    // A folder is refused by the rename below, in words of its own.
    if (exists && !regular && !S_ISDIR(st.st_mode) && replacing == Replacing::RegularFileOnly)
        return Fail(S_ISLNK(st.st_mode) ? ELOOP : EINVAL,
                    std::string("it is ") + FileKindName(st.st_mode) + ", not a regular file", why);
    // Its other names would keep the old contents: replaced only when agreed.
    if (regular && st.st_nlink > 1 && replacing == Replacing::RegularFileOnly)
        return Fail(EMLINK, "it is " + HardLinkText(st.st_nlink) + ", not a file of its own", why);
    std::string temp = Folder(path) + "/.Quelvo-save-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Fail(errno, std::strerror(errno), why);
    bool ok = ::fchmod(fd, regular ? st.st_mode & 07777 : NewFileMode()) == 0;
    ok = ok && WriteFully(fd, content.data(), content.size()) == content.size();
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // A rename replaces the entry itself: whatever was put there since it
    // was looked at, a link included, is never written through.
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        const int reason = errno;
        ::unlink(temp.c_str());
        return Fail(reason, std::strerror(reason), why);
    }
    if (why != nullptr) why->clear();
    return true;
}

}  // namespace quelvo::sys
