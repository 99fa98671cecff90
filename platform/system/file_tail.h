#pragma once
// Follows a file that grows at its end, as a log does: each read gives what
// was appended since the last one, never the whole file again, and no more
// than the last `limit` bytes of it. A file that was truncated, rewritten
// or replaced since (emptied, rotated) is read afresh from its tail. Only a
// regular file is read, never through a symbolic link and without blocking.

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace quelvo::sys {

class FileTail {
public:
    enum class Change {
        None,        // nothing new
        Appended,    // text follows what was read before
        Reloaded,    // text replaces what was read before
        Missing,     // there is no such file
        Unreadable,  // a link, a pipe, a device, no right to read...
    };
    struct Update {
        Change change = Change::None;
        std::string text;
    };

    explicit FileTail(std::size_t limit) : limit_(limit) {}

    // What changed since the last read. A reload that starts inside the
    // file begins after the first line end there: no line is shown cut.
    Update Read(const std::string& path);
    // The next read reloads.
    void Forget() { known_ = false; }

private:
    // Whether the bytes that ended the last read are still where they were.
    bool StillFollows(int fd) const;
    // Reads [from, to) into text (what the file still holds of it); it
    // continues the last read or starts anew.
    bool ReadRange(int fd, std::uint64_t from, std::uint64_t to, bool continues, std::string& text);

    std::size_t limit_ = 0;
    bool known_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::uint64_t offset_ = 0;  // bytes of the file read so far
    std::int64_t modified_ = 0; // its time of change then, in ns
    std::string lastBytes_;     // the last few of them
};

}  // namespace quelvo::sys
