#pragma once
// Writing the performance data block (see perfdata.h for its layout).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/system/backend.h"
#include "platform/system/perfdata.h"
#include "platform/system/wintypes.h"

namespace quelvo::sys {

struct PerfBlockInput {
    const std::vector<ProcessSample>* samples = nullptr;
    std::int64_t perfTime100ns = 0;  // monotonic, for PerfTime100nSec
    std::int64_t now100ns = 0;       // on the base of the start times
    SYSTEMTIME systemTime;           // UTC
    bool includeProcessObject = true;
    std::u16string_view systemName = u"LOCALHOST";
};

// The block's length in bytes.
std::size_t PerfBlockLength(const PerfBlockInput& input);
// Writes the block, every byte of it padding included, into out, which
// holds at least length bytes, length being PerfBlockLength(input): straight
// into a caller's buffer, so that nothing is built only to be copied.
void WritePerfBlock(const PerfBlockInput& input, std::size_t length, BYTE* out);

// Whether an instance name (its UTF-16 bytes, as the block holds it) may be
// a short name the kernel cut: one whose 8-bit form may be exactly as long
// as the kernel keeps (15 bytes). A program that ran another whose name
// begins with the same 15 bytes keeps such a name.
bool ShortNameMayBeCut(std::string_view utf16Name);

// Whether a performance value name ("230", "Global", "230 232") asks for
// the Process object.
bool PerfQueryWantsProcesses(std::string_view valueName);

// A time of the real-time clock in UTC, as the block's header carries it.
SYSTEMTIME SystemTimeAt(const timespec& time);
SYSTEMTIME UtcSystemTime();

}  // namespace quelvo::sys
