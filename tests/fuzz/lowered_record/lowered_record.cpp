// The record of lowered processes the tray keeps, as a later run reads it:
// whatever the bytes, reading never fails, and what was read, written again
// in the record's form, reads back whole and the same.

#include <cstdlib>
#include <string>

#include "platform/system/linux_process.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string written;
    quelvo::sys::ReadPriorityJournalText(std::string(quelvo::fuzz::Text(data, size)), written);
    std::string again;
    if (quelvo::sys::ReadPriorityJournalText(written, again) != 0 || again != written) std::abort();
    return 0;
}
