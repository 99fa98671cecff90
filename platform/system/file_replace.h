#pragma once
// Saving a whole file so that a failed or interrupted save never leaves
// half a file behind, and never writes anywhere but at the path itself.

#include <string>
#include <string_view>

namespace quelvo::sys {

// What a save may replace at its path.
enum class Replacing {
    // Only a regular file of its own (or nothing): a link (symbolic or
    // hard), a pipe, a device or a socket there is refused and left as it
    // is.
    RegularFileOnly,
    // Whatever stands there, when the user agreed: the entry itself is
    // replaced, never the file a link points to. A folder stays refused.
    WhateverIsThere,
};

// Writes content to a new temporary file beside the path, flushes it to
// disk and renames it over the path. The new file keeps the mode of the
// regular file it replaces (else 0666 less the umask). A link is never
// followed. False, with the path untouched, no temporary file left, errno
// set and why (when given) saying why in words, when any step fails.
bool ReplaceFileContents(const std::string& path, std::string_view content, std::string* why = nullptr,
                         Replacing replacing = Replacing::RegularFileOnly);

}  // namespace quelvo::sys
