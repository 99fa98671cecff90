#pragma once
// Settings, records and log files that must be regular files. They are
// opened without blocking and without ever opening anything else: a named
// pipe, a device or a folder put in their place is refused at once, before
// it is opened for reading or writing, and a link in their place is
// refused where the caller says so.

#include <cstddef>
#include <string>
#include <sys/types.h>

#include "platform/system/unique_fd.h"

namespace quelvo::sys {

// Whether a symbolic link standing at the path itself is followed.
enum class Links { Follow, Refuse };

struct RegularFileRead {
    bool ok = false;
    bool missing = false;  // there is no such file
    std::string error;     // why it could not be read; empty when ok
};

// Reads the whole file into contents; refuses anything but a regular file
// and files larger than limit bytes.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& contents,
                                Links links = Links::Follow);

struct RegularFileOpen {
    UniqueFd fd;
    std::string error;     // why it was not opened; empty when it was
    bool refused = false;  // something other than a regular file stands there
};

// Opens the regular file at the path for reading and writing, making it
// with the mode when missing. A link at the path is refused, never
// followed, and a pipe, device or folder is never opened. A file with other
// names is opened: what it may be used for is the caller's to judge.
RegularFileOpen OpenOrMakeRegularFile(const std::string& path, mode_t mode);

// Appends data to a regular file, creating it (0666 less the umask) when
// missing. A link at the path is refused, never followed, and never makes
// the file it points to; so is a file with more than one name (a hard
// link). False when it is not a regular file of its own or cannot be
// written, with why (when given) saying why in words.
bool AppendToRegularFile(const std::string& path, const std::string& data, std::string* why = nullptr);

// Empties a regular file, or creates it empty when missing, as the append
// above; false with why (when given) saying why in words.
bool EmptyRegularFile(const std::string& path, std::string* why = nullptr);

// What a regular file with more than one name is called in messages.
std::string HardLinkText(unsigned long links);

// What a file's mode says it is: "a regular file", "a symbolic link",
// "a named pipe", "a device", "a folder" or "a socket".
const char* FileKindName(unsigned mode);

// Whether anything stands at the path, a dangling link included.
bool EntryExists(const std::string& path);

}  // namespace quelvo::sys
