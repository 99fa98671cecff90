// The performance-block walker on a random block, and the counter values it
// reports folded into a record's use as a sample does. Only the reader runs:
// nothing here looks at the live system, whose processes would be read for
// every id the block names.
// Input: one byte picking the counter asked for, then the block.

#include <map>
#include <string>

#include "engine/CPerfCounters.h"
#include "engine/ProcessWatcher.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const DWORD counter = data[0] & 1 ? ProcessWatcher::kPerfCounterProcessorTime : CPerfCounters::kElapsedTime;
    // A copy, so that the walker cannot lean on bytes past the block.
    const std::vector<BYTE> block(data + 1, data + size);
    // An id met again later in the block is folded against its earlier
    // value, a second on, as the next watch cycle would fold it.
    std::map<DWORD, ProcessObject> records;
    std::int64_t time = 0;
    CPerfCounters::WalkBlock(block.data(), static_cast<DWORD>(block.size()), ProcessWatcher::kPerfObjectProcess,
                             counter, [&](const CPerfCounters::Instance& instance) {
                                 ProcessObject& record = records[instance.processId];
                                 record.ShortName.assign(instance.name);
                                 record.UpdateCpu(instance.value, time += 10'000'000, 0.8, 2);
                             });
    return 0;
}
