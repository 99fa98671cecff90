// The texts of /proc the sampler reads (a process's stat line and the
// newest id of loadavg): whatever the bytes, reading never fails; a stat
// line read gives a name that fits its field, and a newest id is never
// below -1.

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/system/linux_proc.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = quelvo::fuzz::Text(data, size);
    quelvo::sys::ProcStat stat;
    if (quelvo::sys::ParseProcStat(text, stat) && strnlen(stat.comm, sizeof(stat.comm)) == sizeof(stat.comm))
        std::abort();
    quelvo::sys::ParseProcStat(text, stat, quelvo::sys::kSampleFields);
    if (quelvo::sys::ParseNewestId(text) < -1) std::abort();
    return 0;
}
