/*
 * Fetches one object's performance data through the registry into a reused buffer and turns it
 * into per-process records. QueryData fills block_ and sets size_ and perfTime100nSec_; FindLayout
 * then locates the object and its counter offsets, and VisitInstances steps through the instances
 * with them. WalkBlock joins those two steps and drops adjacent repeats, while ForEachProcess puts
 * a fresh query in front. ProcessIds walks the last block again, so it depends on an earlier
 * query.
 */
#include "engine/CPerfCounters.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/ProcessWatcher.h"
#include "platform/system/perfdata.h"
#include "platform/system/registry.h"

namespace {

// The block never grows beyond this: a larger answer is not performance data.
constexpr DWORD kMaxBlockSize = 256u * 1024u * 1024u;

template <typename T>
bool ReadAt(const BYTE* block, std::uint64_t limit, std::uint64_t offset, T& out)
{
    // The first test must precede the subtraction, which is unsigned and would wrap. With limit
    // 100 and offset 98, two bytes remain, so a four-byte read is refused.
    if (offset > limit || limit - offset < sizeof(T))
        return false;
    // Copied rather than cast, because the offsets come from the data and need not be aligned for
    // T.
    std::memcpy(&out, block + offset, sizeof(T));
    return true;
}

// firstInstance and objectEnd count from the start of the block; the three counter offsets count
// from the start of each instance's counter block.
struct Layout {
    std::uint64_t firstInstance = 0;
    std::uint64_t objectEnd = 0;
    LONG instances = 0;
    DWORD idOffset = 0;
    DWORD valueOffset = 0;
    bool hasStart = false;
    DWORD startOffset = 0;
};

// Finds the object and its counters; false when anything is missing or
// lies outside the data.
bool FindLayout(const BYTE* block, DWORD size, DWORD objectIndex, DWORD counterIndex, Layout& layout)
{
    PERF_DATA_BLOCK header;
    if (!ReadAt(block, size, 0, header))
        return false;
    std::uint64_t offset = header.HeaderLength;
    PERF_OBJECT_TYPE object;
    bool found = false;
    for (DWORD i = 0; i < header.NumObjectTypes; ++i) {
        if (!ReadAt(block, size, offset, object))
            return false;
        if (object.ObjectNameTitleIndex == objectIndex) {
            found = true;
            break;
        }
        // A zero length would leave the offset on this same object for the rest of the loop.
        if (object.TotalByteLength == 0)
            return false;
        offset += object.TotalByteLength;
    }
    if (!found || object.TotalByteLength < sizeof(PERF_OBJECT_TYPE) || offset + object.TotalByteLength > size)
        return false;
    // From here on reads are bounded by the object's end, not the block's, so a bad length cannot
    // reach into the next object.
    layout.objectEnd = offset + object.TotalByteLength;

    bool hasId = false;
    bool hasValue = false;
    std::uint64_t counter = offset + object.HeaderLength;
    for (LONG j = 0; j < object.NumCounters; ++j) {
        PERF_COUNTER_DEFINITION def;
        if (!ReadAt(block, layout.objectEnd, counter, def) || def.ByteLength == 0)
            return false;
        // The first definition of an index wins, and one definition fills only one role. Asking
        // for kElapsedTime itself therefore fills the value, and startTime stays 0 unless a second
        // such definition follows.
        if (def.CounterNameTitleIndex == CPerfCounters::kIdProcess && !hasId) {
            hasId = true;
            layout.idOffset = def.CounterOffset;
        } else if (def.CounterNameTitleIndex == counterIndex && !hasValue) {
            hasValue = true;
            layout.valueOffset = def.CounterOffset;
        } else if (def.CounterNameTitleIndex == CPerfCounters::kElapsedTime && !layout.hasStart) {
            layout.hasStart = true;
            layout.startOffset = def.CounterOffset;
        }
        counter += def.ByteLength;
    }
    // The id and the value are required, but the start time is optional.
    if (!hasId || !hasValue || object.NumInstances == PERF_NO_INSTANCES || object.NumInstances <= 0)
        return false;
    layout.instances = object.NumInstances;
    layout.firstInstance = offset + object.DefinitionLength;
    return true;
}

// The bytes of an instance's name without its terminating zero; empty when
// the name does not lie inside the instance record.
std::string_view InstanceName(const BYTE* record, const PERF_INSTANCE_DEFINITION& instance)
{
    // Widened before adding, so that two large 32-bit fields cannot wrap to a small end.
    const std::uint64_t end = static_cast<std::uint64_t>(instance.NameOffset) + instance.NameLength;
    if (instance.NameLength < sizeof(char16_t) || instance.NameOffset < sizeof(instance) || end > instance.ByteLength)
        return {};
    // NameLength includes the two-byte terminator: a length of 10 gives a view of 8 bytes, or four
    // UTF-16 units.
    return {reinterpret_cast<const char*>(record + instance.NameOffset), instance.NameLength - sizeof(char16_t)};
}

// Visits every instance; false as soon as one does not fit in the object.
template <typename Visit>
bool VisitInstances(const BYTE* block, const Layout& layout, Visit&& visit)
{
    std::uint64_t offset = layout.firstInstance;
    for (LONG i = 0; i < layout.instances; ++i) {
        PERF_INSTANCE_DEFINITION instance;
        if (!ReadAt(block, layout.objectEnd, offset, instance) || instance.ByteLength < sizeof(instance))
            return false;
        const std::uint64_t counters = offset + instance.ByteLength;
        PERF_COUNTER_BLOCK counterBlock;
        if (!ReadAt(block, layout.objectEnd, counters, counterBlock) || counterBlock.ByteLength < sizeof(counterBlock))
            return false;
        const std::uint64_t end = counters + counterBlock.ByteLength;
        if (end > layout.objectEnd)
            return false;
        CPerfCounters::Instance item;
        item.name = InstanceName(block + offset, instance);
        // Bounded by this instance's own counter block, so a large counter offset fails instead of
        // reading the next instance's numbers.
        if (!ReadAt(block, end, counters + layout.idOffset, item.processId) ||
            !ReadAt(block, end, counters + layout.valueOffset, item.value))
            return false;
        if (layout.hasStart && !ReadAt(block, end, counters + layout.startOffset, item.startTime))
            return false;
        visit(item);
        offset = end;
    }
    return true;
}

} // namespace

DWORD CPerfCounters::QueryData(DWORD objectIndex)
{
    if (block_.empty())
        block_.resize(kStartSize);
    const std::string valueName = std::to_string(objectIndex);
    // Cleared before the query, so that a failure leaves no time or size of the previous block;
    // ProcessIds then reports nothing.
    perfTime100nSec_ = 0;
    size_ = 0;
    for (;;) {
        std::fill(block_.begin(), block_.end(), BYTE{0});
        DWORD size = static_cast<DWORD>(block_.size());
        const LONG result = RegQueryValueExA(HKEY_PERFORMANCE_DATA, valueName.c_str(), nullptr, nullptr,
                                             block_.data(), &size);
        if (result == static_cast<LONG>(ERROR_MORE_DATA)) {
            // Grow by at least one step even when the size was left as given.
            const std::uint64_t wanted =
                std::max<std::uint64_t>(size, block_.size()) + kGrowthStep;
            if (wanted > kMaxBlockSize)
                return 0;
            block_.resize(static_cast<std::size_t>(wanted));
            continue;
        }
        if (result != static_cast<LONG>(ERROR_SUCCESS))
            return 0;
        // The reported size is held to the buffer's own, because the walkers use it as their read
        // limit.
        size = std::min<DWORD>(size, static_cast<DWORD>(block_.size()));
        PERF_DATA_BLOCK header;
        if (ReadAt(block_.data(), size, 0, header))
            perfTime100nSec_ = header.PerfTime100nSec.QuadPart;
        size_ = size;
        return size;
    }
}

int CPerfCounters::WalkBlock(const BYTE* block, DWORD size, DWORD objectIndex, DWORD counterIndex,
                             const InstanceHandler& handler)
{
    Layout layout;
    if (block == nullptr || !FindLayout(block, size, objectIndex, counterIndex, layout))
        return 0;
    // Check every instance before reporting any, so a damaged block is a
    // failed sample as a whole rather than half of one.
    if (!VisitInstances(block, layout, [](const Instance&) {}))
        return 0;
    // Without this flag a first instance with id 0 would equal the initial previous and be
    // skipped.
    bool first = true;
    DWORD previous = 0;
    VisitInstances(block, layout, [&](const Instance& item) {
        // Only neighbours are compared: ids 4, 4, 8, 4 reach the handler as 4, 8, 4, while the
        // return value is still 4 instances walked.
        if (first || item.processId != previous)
            handler(item);
        first = false;
        previous = item.processId;
    });
    return layout.instances;
}

bool CPerfCounters::ProcessIds(DWORD objectIndex, DWORD counterIndex, std::vector<DWORD>& ids) const
{
    ids.clear();
    // Only reads the block, so a handler running inside ForEachProcess may call it without
    // disturbing the walk.
    return WalkBlock(block_.data(), size_, objectIndex, counterIndex,
                     [&ids](const Instance& item) { ids.push_back(item.processId); }) > 0;
}

int CPerfCounters::ForEachProcess(DWORD objectIndex, DWORD counterIndex, const InstanceHandler& handler)
{
    // The query must finish before block_.data() is taken, since growing the buffer can move it.
    const DWORD size = QueryData(objectIndex);
    return WalkBlock(block_.data(), size, objectIndex, counterIndex, handler);
}

int CPerfCounters::ForEachProcess(DWORD objectIndex, DWORD counterIndex, ProcessWatcher& watcher)
{
    return ForEachProcess(objectIndex, counterIndex, [&watcher](const Instance& item) {
        watcher.UpdateProcessCpu(item.processId, item.value, item.startTime, item.name);
    });
}
