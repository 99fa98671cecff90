// Linked into the targets libFuzzer drives (scripts/fuzz), with the linker
// told to route libFuzzer's calls of the entry point here
// (--wrap=LLVMFuzzerTestOneInput): every input runs under the processor-
// time limit, whatever the target. libFuzzer's own -timeout counts wall
// time, so scripts/fuzz keeps it only as a generous guard against an input
// that waits forever.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/cpu_limit.h"

extern "C" int __real_LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int __wrap_LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made on the fuzzing thread by its first input.
    static quelvo::fuzz::CpuLimit limit(std::chrono::seconds(1));
    limit.Start();
    const int result = __real_LLVMFuzzerTestOneInput(data, size);
    limit.Stop();
    return result;
}
